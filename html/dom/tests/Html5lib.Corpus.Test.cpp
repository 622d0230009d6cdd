// The html5lib test suite (staged in the corpus): tree-construction cases through the parser's
// tree printer (the one fvhtml prints with) and tokenizer cases through the tokenizer. Prints
// the pass rates and the misses; at least 99 % must pass.

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/dom/FvHtml.Tokenizer.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Runs the suite's case files through the parser and the tokenizer and compares printed trees or
// JSON token lists with the expected ones. ReadDat turns a .dat file into TTreeCase records for
// the tree tests; Tokenize shapes the tokenizer's callbacks like the suite's JSON output. The two
// pass-rate tests collect their misses and judge the rate at the end, after a minimum case count
// that an absent corpus can't reach. Further tests check round trips and attribute skipping, and
// the last ones run the built fvhtml program.
struct TTreeCase {
  QString File;
  // Counted from 1 and pointing at the "#data" heading, so that a reported miss can be found in
  // the file.
  int Line = 0;
  QString Data;
  // Context element of a fragment case, such as "svg path"; empty means that Data is a whole
  // document.
  QString Fragment;
  bool ScriptOn = false;
  bool ScriptOff = false;
  QString Expected;
};

// Reads the .dat format: "#data", "#errors", optional "#new-errors", "#document-fragment",
// "#script-on"/"#script-off", "#document"; cases are separated by a blank line.
std::vector<TTreeCase> ReadDat(const QString& APath)
{
  QFile F(APath);
  std::vector<TTreeCase> Cases;
  // A file that can't be opened yields no cases instead of an error; the callers' minimum totals
  // are what notice a missing corpus.
  if (!F.open(QIODevice::ReadOnly)) return Cases;
  const QStringList Lines = QString::fromUtf8(F.readAll()).split(u'\n');
  QString Section;
  TTreeCase Cur;
  QStringList Data, Doc;
  // Stores the case gathered so far. Section is still empty at the first "#data", when there is
  // nothing to store yet.
  auto Flush = [&]() {
    if (Section.isEmpty()) return;
    Cur.Data = Data.join(u'\n');
    while (!Doc.isEmpty() && Doc.last().isEmpty()) Doc.removeLast();
    // The blank separator lines were dropped just above, and one line feed is put back so that the
    // text ends as the tree printer's does: "| <html>" and "" give "| <html>\n".
    Cur.Expected = Doc.join(u'\n') + u'\n';
    Cases.push_back(Cur);
    // A fresh record keeps the fragment context and script flags of one case from leaking into the
    // next.
    Cur = TTreeCase{};
    Data.clear();
    Doc.clear();
  };
  for (int I = 0; I < Lines.size(); ++I) {
    const QString& L = Lines[I];
    // A new case can begin at the top of the file or after an expected tree. Elsewhere a "#data"
    // line isn't a heading, so in a case's input it stays input.
    if (L == u"#data" && (Section.isEmpty() || Section == u"#document")) {
      Flush();
      Section = L;
      Cur.File = QFileInfo(APath).fileName();
      Cur.Line = I + 1;
      continue;
    }
    // Inside "#document" these headings aren't recognised, because a text node in the expected
    // tree may run over several lines and one of them may start with "#".
    if (L.startsWith(u'#') && Section != u"#document" &&
        (L == u"#errors" || L == u"#new-errors" || L == u"#document-fragment" || L == u"#script-on" ||
         L == u"#script-off" || L == u"#document")) {
      Section = L;
      if (L == u"#script-on") Cur.ScriptOn = true;
      if (L == u"#script-off") Cur.ScriptOff = true;
      continue;
    }
    // Lines under the error headings and the script flags match no branch and are dropped, so the
    // parse errors a case lists are not checked.
    if (Section == u"#data") Data << L;
    else if (Section == u"#document-fragment") Cur.Fragment = L.trimmed();
    else if (Section == u"#document") Doc << L;
  }
  // The last case has no "#data" after it to store it.
  Flush();
  return Cases;
}

QString RunTreeCase(const TTreeCase& C)
{
  // Fragment picks the entry point: with "svg path" the data is parsed as if inside that element,
  // and without a context it becomes a full document.
  const std::unique_ptr<THtmlNode> Root =
      C.Fragment.isEmpty() ? ParseHtmlNodes(C.Data, true) : ParseHtmlFragment(C.Data, C.Fragment, true);
  return HtmlTreeToTestFormat(*Root);
}

TEST(Html5libCorpus, TreeConstruction)
{
  const QDir Dir(FvTestCorpusDir() + QStringLiteral("/html5lib-tests/tree-construction"));
  int Total = 0, Passed = 0;
  QStringList Misses;
  for (const QString& Name : Dir.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
    for (const TTreeCase& C : ReadDat(Dir.filePath(Name))) {
      // Left out before counting, so these cases neither raise nor lower the rate.
      if (C.ScriptOn) continue;
      ++Total;
      const QString Got = RunTreeCase(C);
      if (Got == C.Expected) ++Passed;
      else Misses << QStringLiteral("%1:%2 %3").arg(C.File).arg(C.Line).arg(C.Data.left(60).replace(u'\n', u' '));
    }
  }
  // Has to be an ASSERT: it also keeps the division below from meeting a total of zero.
  ASSERT_GT(Total, 1000);
  const double Rate = 100.0 * Passed / Total;
  std::printf("html5lib tree-construction: %d of %d cases (%.2f %%)\n", Passed, Total, Rate);
  for (const QString& M : Misses) std::printf("  miss %s\n", qPrintable(M));
  // At 1500 cases, 15 misses give exactly 99.0 and still pass; a sixteenth fails the test.
  EXPECT_GE(Rate, 99.0);
}

// Every tree-construction case whose pre, textarea or listing starts with a line feed (which the
// parser drops once after the start tag) writes HTML that parses back to the expected tree, both
// from the source it keeps and rebuilt from the fields.
TEST(Html5libCorpus, LeadingLineFeedOfPreRoundTrips)
{
  const QDir Dir(FvTestCorpusDir() + QStringLiteral("/html5lib-tests/tree-construction"));
  int Total = 0;
  for (const QString& Name : Dir.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
    for (const TTreeCase& C : ReadDat(Dir.filePath(Name))) {
      if (C.ScriptOn || !C.Fragment.isEmpty()) continue;
      const std::unique_ptr<THtmlNode> Root = ParseHtmlNodes(C.Data, true);
      // A case that already parses differently is a miss of the test above; here it would blur
      // whether the parser or the writer is at fault.
      if (HtmlTreeToTestFormat(*Root) != C.Expected) continue;
      bool Leading = false;
      // All borrows its pointers from Root and is used again below to mark the nodes, so the tree
      // must keep its shape until then.
      std::vector<THtmlNode*> All, Stack{Root.get()};
      while (!Stack.empty()) {
        THtmlNode* N = Stack.back();
        Stack.pop_back();
        All.push_back(N);
        // A line feed still in the tree means the source had two: "<pre>\n\nx" parses to "\nx".
        // Written back with a single one, it would be dropped on the next parse and leave "x".
        if (N->Kind == hnElement && N->Namespace == hnsHtml &&
            (N->TagName == u"pre" || N->TagName == u"textarea" || N->TagName == u"listing") && !N->Children.empty() &&
            N->Children[0]->Kind == hnText && N->Children[0]->Text.startsWith(u'\n'))
          Leading = true;
        for (const auto& Child : N->Children) Stack.push_back(Child.get());
      }
      if (!Leading) continue;
      ++Total;
      const QString Kept = NodeToHtml(Root.get());
      EXPECT_EQ(HtmlTreeToTestFormat(*ParseHtmlNodes(Kept, true)), C.Expected) << C.File.toStdString() << ":" << C.Line
                                                                               << " " << Kept.toStdString();
      // Marks each node as changed so that the writer has to rebuild its tags and text. The flags
      // stay set, so this must follow the first NodeToHtml call.
      for (THtmlNode* N : All) N->SyntaxModified = true;
      const QString Rebuilt = NodeToHtml(Root.get());
      EXPECT_EQ(HtmlTreeToTestFormat(*ParseHtmlNodes(Rebuilt, true)), C.Expected) << C.File.toStdString() << ":"
                                                                                  << C.Line << " " << Rebuilt.toStdString();
    }
  }
  // Without a minimum the test would pass even if no case ever reached the checks.
  EXPECT_GE(Total, 3) << "the corpus has such cases";
}

// --- tokenizer ------------------------------------------------------------------------------

QString Unescape(const QString& S)
{
  // "doubleEscaped" cases write lone surrogates and the like as \uXXXX.
  QString R;
  for (qsizetype I = 0; I < S.size(); ++I) {
    // I + 5 is the last hex digit and must lie inside the string: six characters starting at 0
    // pass with 5 < 6, while a cut-off escape of five is copied as it stands.
    if (S[I] == u'\\' && I + 5 < S.size() + 0 && S[I + 1] == u'u') {
      bool Ok = false;
      const ushort V = S.mid(I + 2, 4).toUShort(&Ok, 16);
      // Skips five here and one more in the loop header, the six characters of the escape. If the
      // digits aren't hex, the backslash is copied and scanning goes on with the "u".
      if (Ok) { R.append(QChar(V)); I += 5; continue; }
    }
    R.append(S[I]);
  }
  return R;
}

// Rebuilds the value recursively, since escapes may sit at any depth of an expected token. Object
// keys are unescaped too, because they are attribute names; booleans, numbers and null pass
// through unchanged.
QJsonValue Unescaped(const QJsonValue& V)
{
  if (V.isString()) return Unescape(V.toString());
  if (V.isArray()) {
    QJsonArray A;
    for (const QJsonValue& E : V.toArray()) A.append(Unescaped(E));
    return A;
  }
  if (V.isObject()) {
    QJsonObject O;
    const QJsonObject In = V.toObject();
    for (auto It = In.begin(); It != In.end(); ++It) O.insert(Unescape(It.key()), Unescaped(It.value()));
    return O;
  }
  return V;
}

THtmlTokenizerState StateOf(const QString& AName)
{
  if (AName == u"PLAINTEXT state") return htsPlainText;
  if (AName == u"RCDATA state") return htsRcData;
  if (AName == u"RAWTEXT state") return htsRawText;
  if (AName == u"Script data state") return htsScriptData;
  if (AName == u"CDATA section state") return htsCDataSection;
  // Covers "Data state" and any name not listed above.
  return htsData;
}

QJsonArray Tokenize(const QString& AInput, THtmlTokenizerState AState, const QString& ALastStartTag)
{
  QJsonArray Out;
  QString Pending;
  bool HavePending = false;
  // The suite expects neighbouring characters as one token, while the tokenizer may hand them over
  // in several pieces of three types. They gather in Pending until a token of another type, or the
  // end of the run, writes them out.
  auto FlushText = [&]() {
    if (HavePending) Out.append(QJsonArray{QStringLiteral("Character"), Pending});
    Pending.clear();
    HavePending = false;
  };
  THtmlTokenizer Tok(AInput, [&](THtmlToken& T) {
    switch (T.Type) {
    case htCharacters:
    case htWhitespace:
    case htNull:
      Pending += T.Data;
      HavePending = true;
      return;
    default: break;
    }
    // Comes before the token itself is appended, so that text keeps its place: "a<b>" gives
    // Character, then StartTag. A type with no branch below flushes the text and adds nothing
    // else.
    FlushText();
    if (T.Type == htStartTag) {
      QJsonObject Attrs;
      // An object compares by key, so the order in which attributes arrive doesn't matter here.
      for (const THtmlAttribute& A : T.Attributes) Attrs.insert(A.Name, A.Value);
      QJsonArray E{QStringLiteral("StartTag"), T.Name, Attrs};
      // The fourth element exists just for self-closing tags; appending false for the others would
      // make the arrays unequal.
      if (T.SelfClosing) E.append(true);
      Out.append(E);
    } else if (T.Type == htEndTag) {
      Out.append(QJsonArray{QStringLiteral("EndTag"), T.Name});
    } else if (T.Type == htComment) {
      Out.append(QJsonArray{QStringLiteral("Comment"), T.Data});
    } else if (T.Type == htDoctype) {
      // A missing name or id must become JSON null, which differs from an empty string. The last
      // element says whether the doctype is correct, hence the negation of ForceQuirks.
      Out.append(QJsonArray{QStringLiteral("DOCTYPE"), T.HasName ? QJsonValue(T.Name) : QJsonValue(),
                            T.HasPublicId ? QJsonValue(T.PublicId) : QJsonValue(),
                            T.HasSystemId ? QJsonValue(T.SystemId) : QJsonValue(), !T.ForceQuirks});
    }
  });
  Tok.SetState(AState);
  // In RCDATA, RAWTEXT and script data an end tag counts only if it matches the last start tag;
  // with "title" set, "</title>" ends the text and "</b>" stays part of it.
  if (!ALastStartTag.isEmpty()) Tok.SetLastStartTag(ALastStartTag);
  Tok.Run();
  // Text at the end of the input may have no later token to flush it.
  FlushText();
  return Out;
}

TEST(Html5libCorpus, Tokenizer)
{
  const QDir Dir(FvTestCorpusDir() + QStringLiteral("/html5lib-tests/tokenizer"));
  int Total = 0, Passed = 0;
  QStringList Misses;
  for (const QString& Name : Dir.entryList({QStringLiteral("*.test")}, QDir::Files, QDir::Name)) {
    QFile F(Dir.filePath(Name));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QJsonObject Root = QJsonDocument::fromJson(F.readAll()).object();
    // "xmlViolationTests" are for a tokenizer that coerces to XML, which a browser's is not.
    const QJsonArray Tests = Root.value(u"tests").toArray();
    for (const QJsonValue& V : Tests) {
      const QJsonObject T = V.toObject();
      const bool Double = T.value(u"doubleEscaped").toBool();
      const QString Input = Double ? Unescape(T.value(u"input").toString()) : T.value(u"input").toString();
      QJsonArray Expected = T.value(u"output").toArray();
      // The expected output is escaped in the same way as the input, so both must be decoded or
      // neither would match.
      if (Double) Expected = Unescaped(Expected).toArray();
      QStringList States;
      for (const QJsonValue& S : T.value(u"initialStates").toArray()) States << S.toString();
      if (States.isEmpty()) States << QStringLiteral("Data state");
      for (const QString& S : States) {
        // Each starting state counts as a case of its own, so a test with two initial states adds
        // 2 to the total.
        ++Total;
        const QJsonArray Got = Tokenize(Input, StateOf(S), T.value(u"lastStartTag").toString());
        if (Got == Expected) ++Passed;
        else Misses << QStringLiteral("%1 [%2] %3").arg(Name, S, T.value(u"description").toString());
      }
    }
  }
  ASSERT_GT(Total, 1000);
  const double Rate = 100.0 * Passed / Total;
  std::printf("html5lib tokenizer: %d of %d cases (%.2f %%)\n", Passed, Total, Rate);
  for (const QString& M : Misses) std::printf("  miss %s\n", qPrintable(M));
  EXPECT_GE(Rate, 99.0);
}

// A tokenizer that skips attributes hands on the same tokens, spans and states, only without
// attribute lists: the corpus inputs, and values with references, line breaks and NULs.
TEST(Html5libCorpus, TokenizerSkippingAttributesKeepsTheSpans)
{
  // Renders each token as one line, so that both runs can be compared as string lists and a
  // difference shows the token's type, name and span.
  const auto Spans = [](const QString& AInput, THtmlTokenizerState AState, bool ASkip) {
    QStringList Out;
    THtmlTokenizer Tok(AInput, [&](THtmlToken& T) {
      // Adds a line that the run without skipping can't have, so a skipping tokenizer that still
      // hands on attributes fails the comparison.
      if (ASkip && T.Type == htStartTag && !T.Attributes.empty()) Out << QStringLiteral("attributes kept");
      Out << QStringLiteral("%1 %2 %3-%4 %5 %6").arg(int(T.Type)).arg(T.Name).arg(T.Start).arg(T.End)
                 .arg(T.Type == htStartTag && T.SelfClosing).arg(T.Type == htStartTag ? QString() : T.Data);
    });
    Tok.SetState(AState);
    Tok.SetSkipAttributes(ASkip);
    Tok.Run();
    return Out;
  };
  QStringList Inputs = {QStringLiteral("<a href=\"x?a=1&amp;b=2&c\" title='&lt;\r\n' x=&amp;y>t</a>"),
                        QStringLiteral("<p a=1 a=2 b = \"\0\" c='>'/><br/ ><img src=a&b alt=\"\"/>"),
                        QStringLiteral("<td class=\"a\r\n>b\" &=x><style x=\"&\">p{}</style>&amp;")};
  const QDir Dir(FvTestCorpusDir() + QStringLiteral("/html5lib-tests/tokenizer"));
  for (const QString& Name : Dir.entryList({QStringLiteral("*.test")}, QDir::Files, QDir::Name)) {
    QFile F(Dir.filePath(Name));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    for (const QJsonValue& V : QJsonDocument::fromJson(F.readAll()).object().value(u"tests").toArray()) {
      const QJsonObject T = V.toObject();
      Inputs << (T.value(u"doubleEscaped").toBool() ? Unescape(T.value(u"input").toString()) : T.value(u"input").toString());
    }
  }
  // The handwritten inputs are just three, so this fails when the corpus files are absent.
  ASSERT_GT(Inputs.size(), 1000);
  for (const QString& I : Inputs)
    for (const THtmlTokenizerState S : {htsData, htsRcData, htsScriptData})
      ASSERT_EQ(Spans(I, S, true), Spans(I, S, false)) << qPrintable(I);
}

// fvhtml prints the same tree: one fragment case and one document through the command.
TEST(Html5libCorpus, FvhtmlCommandPrintsTheTree)
{
  const QString Tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(Tool)) FV_TEST_MISSING("fvhtml not built at " << Tool.toStdString());
  struct TRun { QStringList Args; QByteArray Input; QByteArray Expected; };
  // In the first run "</p>" closes the paragraph while b is still open, so the parser opens a
  // second b for "c". In the second, the svg context puts circle in the svg namespace, where "/>"
  // really closes it and "x" becomes its sibling.
  const TRun Runs[] = {
      {{QStringLiteral("tree")}, "<p>a<b>b</p>c",
       "| <html>\n|   <head>\n|   <body>\n|     <p>\n|       \"a\"\n|       <b>\n|         \"b\"\n|     <b>\n|       \"c\"\n"},
      {{QStringLiteral("tree"), QStringLiteral("--fragment"), QStringLiteral("svg path")}, "<circle/>x",
       "| <svg circle>\n| \"x\"\n"},
  };
  for (const TRun& R : Runs) {
    QProcess P;
    P.start(Tool, R.Args);
    ASSERT_TRUE(P.waitForStarted());
    P.write(R.Input);
    // Gives the program the end of its input; one that reads to the end would otherwise wait until
    // waitForFinished times out.
    P.closeWriteChannel();
    ASSERT_TRUE(P.waitForFinished());
    EXPECT_EQ(P.exitCode(), 0);
    EXPECT_EQ(P.readAllStandardOutput(), R.Expected) << R.Input.constData();
  }
}

}  // namespace

namespace {

TEST(FvhtmlCommand, SelectPrintsPaths)
{
  const QString Tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(Tool)) FV_TEST_MISSING("fvhtml not built at " << Tool.toStdString());
  const QString Path = FvTestTempDir() + QStringLiteral("/select.html");
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write("<ul><li>a<li class=x>b</ul><p class=x>");
  // Closing flushes the buffered bytes, so that the separate process finds the whole page on disk.
  F.close();
  QProcess P;
  P.start(Tool, {QStringLiteral("select"), QStringLiteral(".x"), Path});
  ASSERT_TRUE(P.waitForFinished());
  EXPECT_EQ(P.exitCode(), 0);
  // The index counts all element siblings, not those of the same name: body is [2] after the
  // implied head, and p is [2] after ul.
  EXPECT_EQ(P.readAllStandardOutput(), QByteArray("/html[1]/body[2]/ul[1]/li[2]\n/html[1]/body[2]/p[2]\n"));
}

}  // namespace
