// Typing against Chromium: seeded sequences of text insertion, range replacement, paragraph and
// line breaks, the structural Tab and tab spans, plain-text insertion and deletion over
// clusters, on documents with emoji, tab spans, list items, table cells and block boundaries.
// Before each step the caret (and range end) is marked in a copy of the HTML; Chromium reads
// the marked text (innerText) and derives the expected text from it and the operation alone
// (grapheme clusters by Intl.Segmenter), which must equal its innerText of our HTML after the
// step. After every step the HTML parses back to the same tree.

#include "html/dom/FvHtml.EditorBreaks.h"
#include "html/dom/FvHtml.EditorDelete.h"
#include "html/dom/FvHtml.EditorPlainText.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorReplace.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.EditorTabs.h"
#include "html/dom/FvHtml.Text.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <random>

namespace {

const QChar kStartMark(0xE000), kEndMark(0xE001);

// The tree as text, adjacent texts joined and empty ones left out, as a parse sees it.
QString TreeDump(const THtmlNode* ARoot)
{
  QString Out;
  struct TItem {
    const THtmlNode* Node;
    bool Close;
  };
  std::vector<TItem> Stack{{ARoot, false}};
  bool InText = false;
  while (!Stack.empty()) {
    const TItem It = Stack.back();
    Stack.pop_back();
    const THtmlNode* N = It.Node;
    if (It.Close) {
      Out += QStringLiteral("</%1>").arg(N->TagName);
      InText = false;
      continue;
    }
    if (N->Kind == hnText) {
      if (N->Text.isEmpty()) continue;
      if (!InText) Out += u'|';
      Out += N->Text;
      InText = true;
      continue;
    }
    InText = false;
    if (N->Kind == hnElement) {
      Out += u'<' + N->TagName;
      for (const THtmlAttribute& A : N->Attributes) Out += u' ' + A.Name + u'=' + A.Value;
      Out += u'>';
    } else if (N->Kind != hnDocument) {
      Out += QStringLiteral("{%1:%2}").arg(int(N->Kind)).arg(N->Text);
    }
    Stack.push_back({N, true});
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back({N->Children[I].get(), false});
  }
  return Out;
}

std::vector<int> ClusterBoundaries(const QString& AText)
{
  std::vector<int> Out{0};
  for (int I = 1; I <= AText.size();) {
    NextGraphemeCluster(AText, I);
    Out.push_back(I - 1);
  }
  return Out;
}

THtmlNode* CellOf(THtmlNode* N)
{
  return FindAncestorByTag(N, {u"td", u"th"});
}

// Whether ACell is the last cell of its table (a Tab there adds a row).
bool IsLastCell(THtmlNode* ACell)
{
  THtmlNode* Table = FindAncestorByTag(ACell, {u"table"});
  THtmlNode* Last = nullptr;
  for (THtmlNode* N : EdAllNodes(Table))
    if (N->Kind == hnElement && (N->TagName == u"td" || N->TagName == u"th")) Last = N;
  return Last == ACell;
}

// The HTML with the two marks put at the positions; the document is put back as it was.
QString MarkedHtml(THtmlDomDocument& ADoc, uint64_t AStart, int AStartOffset, uint64_t AEnd, int AEndOffset)
{
  THtmlEditRollback Rollback(ADoc);
  THtmlNode* S = ADoc.FindNodeById(AStart);
  THtmlNode* E = ADoc.FindNodeById(AEnd);
  if (AEnd != AStart || AEndOffset != AStartOffset) {
    SetNodeText(ADoc, E, E->Text.left(AEndOffset) + kEndMark + E->Text.mid(AEndOffset));
  }
  SetNodeText(ADoc, S, S->Text.left(AStartOffset) + kStartMark + S->Text.mid(AStartOffset));
  const QString Out = ADoc.ToHtml();
  Rollback.Restore();
  return Out;
}

// Whether nothing shows before ACaret in its block: no text other than blanks or placeholders,
// no line break, no atom (what the next typed text would follow).
bool StartsItsBlock(THtmlNode* ACaret)
{
  THtmlNode* Block = FindParagraphOrCell(ACaret);
  if (!Block) return false;
  for (THtmlNode* N : EdAllNodes(Block)) {
    if (N == ACaret) return true;
    if (N->Kind == hnText && !FindPlaceholderSpan(N) && !N->Text.trimmed().isEmpty()) return false;
    if (N->Kind == hnElement && (N->TagName == u"br" || N->TagName == u"img")) return false;
  }
  return false;
}

struct TTypingRun {
  QJsonArray Cases;
  int Changed = 0;
};

void RunSequence(const QString& AHtml, unsigned ASeed, int ASteps, TTypingRun& ARun)
{
  static const char* const kPieces[] = {"x", "\xF0\x9F\x98\x80", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
                                        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "e\xCC\x81", "\xE4\xB8\xAD",
                                        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", ""};
  static const char* const kPlain[] = {"ab\ncd", "x\r\n", "\ny\xF0\x9F\x98\x80", "1\xE2\x80\xA9" "2", "k"};
  SCOPED_TRACE(testing::Message() << "seed " << ASeed);
  std::mt19937 Rng(ASeed);
  auto Pick = [&](int N) { return int(Rng() % unsigned(N)); };
  const auto Doc = THtmlDomDocument::Parse(AHtml);
  for (int Step = 0; Step < ASteps; ++Step) {
    std::vector<THtmlNode*> Texts;
    for (THtmlNode* N : EditableTextNodes(*Doc))
      if (!N->Text.isEmpty()) Texts.push_back(N);
    ASSERT_FALSE(Texts.empty()) << "step " << Step << ": " << Doc->ToHtml().toStdString();
    const int Op = Pick(9);
    // The caret never stands inside a tab span: the span is one unit. Deletions may start there.
    std::vector<THtmlNode*> Candidates;
    for (THtmlNode* N : Texts)
      if (Op >= 6 || !FindTabSpan(N)) Candidates.push_back(N);
    if (Candidates.empty()) continue;
    const int K = Pick(int(Candidates.size()));
    THtmlNode* S = Candidates[size_t(K)];
    const std::vector<int> SB = ClusterBoundaries(S->Text);
    int SO = SB[size_t(Pick(int(SB.size())))];
    THtmlNode* E = S;
    int EO = SO;
    QString Kind, Text;
    if (Op == 1) {
      E = Candidates[size_t(std::min(int(Candidates.size()) - 1, K + Pick(3)))];
      if (CellOf(E) != CellOf(S)) E = S;
      const std::vector<int> EB = ClusterBoundaries(E->Text);
      EO = EB[size_t(Pick(int(EB.size())))];
      if (E == S && EO < SO) std::swap(EO, SO);
    }
    const uint64_t SId = S->NodeId, EId = E->NodeId;
    const QString At = QStringLiteral("\"%1\"@%2..\"%3\"@%4").arg(S->Text).arg(SO).arg(E->Text).arg(EO);
    // Marking puts a copy of the tree back: S and E are stale from here on.
    const QString Marked = MarkedHtml(*Doc, SId, SO, EId, EO);
    const uint64_t Revision = Doc->Revision();
    const QString Before = Doc->ToHtml();
    THtmlNode* Caret = nullptr;
    int CaretOffset = 0;
    bool Result = false;
    switch (Op) {
    case 0:
    case 1:
      Kind = Op == 0 ? QStringLiteral("text") : QStringLiteral("replace");
      Text = QString::fromUtf8(kPieces[Pick(int(std::size(kPieces)) - (Op == 0 ? 1 : 0))]);
      Result = ReplaceEditorRangeById(*Doc, SId, SO, EId, EO, Text, Caret, CaretOffset);
      break;
    case 2:
      Kind = QStringLiteral("para");
      Result = InsertParagraphBreakById(*Doc, SId, SO, SId, SO, Caret, CaretOffset);
      break;
    case 3:
      Kind = QStringLiteral("line");
      Result = InsertLineBreakById(*Doc, SId, SO, SId, SO, Caret, CaretOffset);
      break;
    case 4: {
      Kind = QStringLiteral("tab");
      THtmlNode* Cell = CellOf(Doc->FindNodeById(SId));
      if (Cell && IsLastCell(Cell)) continue;  // would add a row
      bool Changed = false;
      const bool Backwards = Pick(2) == 0;
      Result = HandleStructuralTabById(*Doc, SId, SO, Backwards, Caret, CaretOffset, Changed);
      // Tab outside list items and cells is a tab span at the caret, as the viewer makes it.
      if (!Result && !Backwards) {
        Kind = QStringLiteral("tabspan");
        Result = InsertDefaultTabById(*Doc, SId, SO, Caret, CaretOffset);
      }
      break;
    }
    case 5:
      Kind = QStringLiteral("plain");
      Text = QString::fromUtf8(kPlain[Pick(int(std::size(kPlain)))]);
      Result = ReplaceEditorRangeWithPlainTextById(*Doc, SId, SO, SId, SO, Text, THtmlEditorCharacterStyle(), Caret,
                                                   CaretOffset);
      break;
    default:
      Kind = Op % 2 ? QStringLiteral("fwd") : QStringLiteral("back");
      Result = DeleteAtById(*Doc, SId, SO, Op % 2 == 0, Caret, CaretOffset);
      break;
    }
    const QString After = Doc->ToHtml();
    if (!Result) {
      EXPECT_EQ(Doc->Revision(), Revision) << Kind.toStdString() << " failed but changed the document";
      EXPECT_EQ(After, Before);
    } else {
      ++ARun.Changed;
      ASSERT_TRUE(Caret && Doc->IsAttachedNode(Caret)) << Kind.toStdString();
      if (Op == 2) {
        EXPECT_TRUE(StartsItsBlock(Caret)) << "step " << Step << " para of " << Marked.toStdString() << "\n  after: "
                                           << After.toStdString();
      }
    }
    for (const THtmlNode* N : EdAllNodes(Doc->Root())) {
      ASSERT_NE(N->NodeId, 0u) << Kind.toStdString();
      for (const auto& Child : N->Children) ASSERT_EQ(Child->Parent, N);
    }
    EXPECT_EQ(TreeDump(THtmlDomDocument::Parse(After)->Root()), TreeDump(Doc->Root()))
        << "step " << Step << " " << Kind.toStdString() << " of " << Marked.toStdString();
    ARun.Cases.append(QJsonObject{{QStringLiteral("kind"), Kind},
                                  {QStringLiteral("text"), Text},
                                  {QStringLiteral("result"), Result},
                                  {QStringLiteral("at"), At},
                                  {QStringLiteral("marked"), Marked},
                                  {QStringLiteral("after"), After}});
  }
}

TEST(EditorTypingOracle, InnerTextAgainstChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const char* const kTab =
      "<span data-omb-editor-tab=\"1\" data-omb-tab-interval-px=\"48\" "
      "style=\"white-space:pre;tab-size:4;-moz-tab-size:4;mso-tab-count:1\">\t</span>";
  const QString kDocs[] = {
      QString::fromUtf8("<p>one\xF0\x9F\x98\x80two</p><p>th\xF0\x9F\x87\xA9\xF0\x9F\x87\xAAree</p>"
                        "<div>fo<b>ur</b>e\xCC\x81</div>"),
      QString::fromUtf8("<ul><li>a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "b</li><li>cd</li><li>e<i>f</i></li></ul>"
                        "<p>gh</p><ol><li>ij</li></ol>"),
      QString::fromUtf8("<p>x") + QString::fromUtf8(kTab) + QString::fromUtf8("y</p><p>\xE4\xB8\xAD\xE6\x96\x87") +
          QString::fromUtf8(kTab) + QStringLiteral("</p><div>z</div>"),
      QStringLiteral("<table><tr><td>a1</td><td>b2</td></tr><tr><td>c3</td><td><p>d4</p></td></tr></table>"
                     "<p>after</p>"),
      QString::fromUtf8("<h2>ti\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7tle</h2>"
                        "<blockquote><p>q1</p><p>q2\xE2\x9D\xA4\xEF\xB8\x8F</p></blockquote><p>end</p>"),
  };
  TTypingRun Run;
  // A few starting seeds, each found to catch a different fault once.
  for (unsigned Seed : {20261219u, 4242u, 123456u})
    for (const QString& Html : kDocs)
      for (int Round = 0; Round < 16; ++Round) RunSequence(Html, Seed++, 40, Run);
  ASSERT_GT(Run.Changed, Run.Cases.size() / 2) << "most steps must do something";

  const QString Script =
      QStringLiteral("const cases = ") + QString::fromUtf8(QJsonDocument(Run.Cases).toJson(QJsonDocument::Compact)) +
      QStringLiteral(
          ";\nconst seg = new Intl.Segmenter(undefined, {granularity: 'grapheme'});\n"
          "function inner(h){const d=document.createElement('div');d.style.whiteSpace='pre-wrap';d.innerHTML=h;"
          "for(const b of d.querySelectorAll('br'))b.before('\\uE002');"
          "document.body.appendChild(d);const t=d.innerText;d.remove();return t;}\n"
          // Placeholders (U+00A0) are invisible; empty lines and block spacing are not compared.
          "function canon(s){return s.replace(/[\\u00A0\\uE002]/g,'').replace(/\\n+/g,'\\n')"
          ".replace(/\\n*\\t\\n*/g,'\\t')"
          ".replace(/^\\n+|\\n+$/g,'');}\n"
          "for(const c of cases){let m=inner(c.marked);const a=m.indexOf('\\uE000');m=m.replace('\\uE000','');"
          "let b=m.indexOf('\\uE001');if(b<0)b=a;else m=m.replace('\\uE001','');let e=m;\n"
          "if(c.result){switch(c.kind){\n"
          "case 'text':case 'replace':e=m.slice(0,a)+c.text+m.slice(b);break;\n"
          "case 'plain':e=m.slice(0,a)+c.text.replace(/\\r\\n|\\r|\\u2028|\\u2029/g,'\\n')+m.slice(b);break;\n"
          "case 'para':case 'line':e=m.slice(0,a)+'\\n'+m.slice(a);break;\n"
          "case 'tab':break;\n"
          "case 'tabspan':e=m.slice(0,a)+'\\t'+m.slice(a);break;\n"
          // Placeholders (U+00A0) take no caret step: a deletion looks past them. A line break
          // element shows as U+E002 and its own line feed; other line feeds are block breaks.
          "case 'back':{let p=a;while(p>0&&m[p-1]==='\\u00A0')--p;"
          "if(p>1&&m[p-1]==='\\n'&&m[p-2]==='\\uE002'){e=m.slice(0,p-2)+m.slice(p);}"
          "else if(p>0&&m[p-1]==='\\n'){let i=p;while(i>0&&m[i-1]==='\\n')--i;if(i>0&&m[i-1]==='\\uE002')++i;"
          "e=m.slice(0,i)+m.slice(p);}"
          "else{let s=p;for(const g of seg.segment(m.slice(0,p)))s=g.index;e=m.slice(0,s)+m.slice(p);}break;}\n"
          "case 'fwd':{let p=a;while(p<m.length&&m[p]==='\\u00A0')++p;"
          "if(m[p]==='\\uE002'){e=m.slice(0,p)+m.slice(p+2);}"
          "else if(m[p]==='\\n'){let i=p;while(i<m.length&&m[i]==='\\n')++i;e=m.slice(0,p)+m.slice(i);}"
          "else{const it=seg.segment(m.slice(p))[Symbol.iterator]().next();"
          "e=m.slice(0,p)+m.slice(p+(it.done?0:it.value.segment.length));}break;}}}\n"
          "fvOut.push(canon(e));fvOut.push(canon(inner(c.after)));}");
  const QStringList Out = FvTestChromiumRun(QString(), Script);
  ASSERT_EQ(Out.size(), Run.Cases.size() * 2) << "no answer from chromium";
  int Failures = 0;
  for (qsizetype I = 0; I < Run.Cases.size() && Failures < 15; ++I) {
    const QJsonObject C = Run.Cases[I].toObject();
    if (Out[2 * I + 1] == Out[2 * I]) continue;
    ++Failures;
    ADD_FAILURE() << "case " << I << " " << C.value(u"kind").toString().toStdString() << " \""
                  << C.value(u"text").toString().toStdString() << "\" result " << C.value(u"result").toBool() << " at "
                  << C.value(u"at").toString().toStdString()
                  << "\n  expected: " << Out[2 * I].toStdString() << "\n  chromium: " << Out[2 * I + 1].toStdString()
                  << "\n  before: " << C.value(u"marked").toString().toStdString()
                  << "\n  after:  " << C.value(u"after").toString().toStdString();
  }
}

}  // namespace
