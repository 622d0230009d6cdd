// The small XML reader: the tree of hand-made cases, malformed inputs, lookups, deep nesting,
// and every corpus file and every XML part of packages LibreOffice writes in canonical form,
// byte for byte against xmllint --c14n.
#include "pdf/xml/Folvane.MiniXml.h"

#include "pdf/core/Folvane.Objects.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// One line per element start and end and per text stretch, attributes sorted, namespace
// declarations left out (canonical output drops redundant ones), adjacent text merged.
struct TCanon {
  QStringList Lines;
  // Character data gathered since the last tag. The reader can split one stretch over several
  // nodes, at a CDATA section or a dropped comment, while the tool reports it differently, so the
  // text becomes a line only in Flush.
  QString Pending;
  // Empty text gives no line at all, so an element with an empty text node compares equal to one
  // with no child.
  void Flush() {
    if (!Pending.isEmpty()) Lines << QStringLiteral("T ") + Pending;
    Pending.clear();
  }
  // Takes the attributes by value because it sorts them: their order carries no meaning in XML and
  // may differ between the two sides. Text before the tag has to be flushed first, or it would
  // land inside the new element.
  void Start(const QString& AName, std::vector<std::pair<QString, QString>> AAttrs) {
    Flush();
    std::sort(AAttrs.begin(), AAttrs.end());
    QString l = QStringLiteral("S ") + AName;
    for (const auto& [n, v] : AAttrs) l += QStringLiteral(" %1=[%2]").arg(n, v);
    Lines << l;
  }
  void End() {
    Flush();
    Lines << QStringLiteral("E");
  }
};

// The colon belongs to the test, so an ordinary attribute such as "xmlnsfoo" is not mistaken for a
// declaration.
bool IsNsDecl(const QString& AName) {
  return AName == QLatin1String("xmlns") || AName.startsWith(QLatin1String("xmlns:"));
}

// Flattens the tree into the lines of TCanon, which ToolCanon also fills from the other side. The
// walk uses its own stack rather than recursion, so nesting depth costs heap and not call stack.
QStringList OurCanon(const TpdfXmlNode& ARoot) {
  TCanon c;
  // Each entry holds a node and the index of its next unvisited child; an entry stays until that
  // index reaches the child count, and only then is the "E" line written.
  std::vector<std::pair<const TpdfXmlNode*, size_t>> stack;
  auto open = [&](const TpdfXmlNode* n) {
    std::vector<std::pair<QString, QString>> attrs;
    for (qsizetype i = 0; i < n->FAttrNames.size(); ++i) {
      if (IsNsDecl(n->FAttrNames[i])) continue;
      // A parser normalises literal blanks of attribute values; ours keeps them as written.
      QString v = n->FAttrValues[i];
      // Goes before the single characters: a CR LF pair must become one blank, while the loop
      // below on its own would make two of it.
      v.replace(QLatin1String("\r\n"), QLatin1String(" "));
      for (QChar& ch : v)
        if (ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) ch = QLatin1Char(' ');
      attrs.emplace_back(n->FAttrNames[i], v);
    }
    c.Start(n->Name, attrs);
    stack.emplace_back(n, 0);
  };
  open(&ARoot);
  while (!stack.empty()) {
    // These are references into the top of the stack. A push inside open can move the entries, so
    // the index is advanced before open is called and neither name is used after it in the same
    // round.
    auto& [n, i] = stack.back();
    if (i >= n->FChildren.size()) {
      c.End();
      stack.pop_back();
      continue;
    }
    const TpdfXmlNode* ch = n->FChildren[i++].get();
    if (ch->IsText) {
      QString t = ch->Text;
      // XML parsers hand on a literal CR LF as a single LF, so the tool's side has only the LF.
      t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
      c.Pending += t;
    } else
      open(ch);
  }
  return c.Lines;
}

// Reads the tool's output with Qt's stream reader into the same line format. When that reader
// meets an error it counts as being at its end, so the lines gathered up to there are returned and
// empty input gives an empty list.
QStringList ToolCanon(const QByteArray& AC14n) {
  TCanon c;
  QXmlStreamReader r(AC14n);
  // With namespace processing off, names keep their prefix as written and declarations show up
  // among the attributes, which matches the tree on our side; the loop below then leaves the
  // declarations out, as OurCanon does.
  r.setNamespaceProcessing(false);
  while (!r.atEnd()) {
    switch (r.readNext()) {
      case QXmlStreamReader::StartElement: {
        std::vector<std::pair<QString, QString>> attrs;
        for (const auto& a : r.attributes())
          if (!IsNsDecl(a.qualifiedName().toString())) attrs.emplace_back(a.qualifiedName().toString(), a.value().toString());
        c.Start(r.qualifiedName().toString(), attrs);
        break;
      }
      case QXmlStreamReader::EndElement:
        c.End();
        break;
      case QXmlStreamReader::Characters:
        // Appended and not assigned, because the stream reader may deliver one stretch of text in
        // several pieces.
        c.Pending += r.text().toString();
        break;
      default:
        break;
    }
  }
  return c.Lines;
}

// One row of the table below. Name becomes the suffix of the test name, so it must be unique and
// made of letters, digits and underscores.
struct TParseCase {
  const char* Name;
  const char* Xml;
  bool Keep;
  const char* Expected;  // canonical lines joined by "|"
};

class MiniXmlParse : public ::testing::TestWithParam<TParseCase> {};

// Compares the joined lines as one string, so a failure shows the whole tree at once. The root
// must also have no parent, which code climbing towards the top relies on to stop.
TEST_P(MiniXmlParse, GivesTree) {
  const TParseCase& c = GetParam();
  const auto root = PdfXmlParse(QString::fromUtf8(c.Xml), c.Keep);
  EXPECT_EQ(OurCanon(*root).join(QLatin1Char('|')).toStdString(), std::string(c.Expected));
  EXPECT_EQ(root->Parent, nullptr);
}

// The rows pin down how malformed input is read. In ClosingNameIgnored, "</c>" closes the open
// "b", so "u" becomes text of "a". In UnquotedValue the slash belongs to the value, giving "<2/",
// and the element is ended by the end of the text. In BlanksKept the "T" is followed by two
// blanks, one from the line format and one from the document.
INSTANTIATE_TEST_SUITE_P(
    Cases, MiniXmlParse,
    ::testing::Values(
        TParseCase{"EmptyElementQuotedGt", R"(<a x="1>2" y='z'/>)", false, "S a x=[1>2] y=[z]|E"},
        TParseCase{"ClosingNameIgnored", "<a><b>t</c>u</a>", false, "S a|S b|T t|E|T u|E"},
        TParseCase{"DeclarationsSkippedTrailingDropped",
                   "<?xml version=\"1.0\"?><!DOCTYPE a><a>x</a>tail<b/>", false, "S a|T x|E"},
        TParseCase{"BlanksDropped", "<a> <b/> </a>", false, "S a|S b|E|E"},
        TParseCase{"BlanksKept", "<a> <b/></a>", true, "S a|T  |S b|E|E"},
        TParseCase{"CdataRaw", "<a><![CDATA[&amp;]]>&amp;</a>", false, "S a|T &amp;&|E"},
        TParseCase{"NumericReferences", "<a>&#65;&#x42;&#X43;&copy;&abcdefghijk;</a>", false,
                   "S a|T ABC&copy;&abcdefghijk;|E"},
        TParseCase{"UnterminatedComment", "<a>text<!-- open", false, "S a|T text|E"},
        TParseCase{"UnterminatedCdataRunsToEnd", "<a><![CDATA[x<y", false, "S a|T x<y|E"},
        TParseCase{"MissingGtRunsToEnd", "<a><b c=\"1\"", false, "S a|S b c=[1]|E|E"},
        TParseCase{"AttributeWithoutValue", "<a checked x = 'v'/>", false, "S a checked=[] x=[v]|E"},
        TParseCase{"UnquotedValue", "<a x=1 y=&lt;2/>", false, "S a x=[1] y=[<2/]|E"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A code point above 0xFFFF must come out as two UTF-16 units, so U+1F600 is compared with the
// decoded pair. Digits that cannot be read give "?", a number beyond Unicode gives U+FFFD, and an
// ampersand that starts no reference stays as it is.
TEST(MiniXml, SurrogatePairAndOutOfRange) {
  EXPECT_EQ(XmlUnescape(QStringLiteral("&#x1F600;")), QString::fromUtf8("\U0001F600"));
  EXPECT_EQ(XmlUnescape(QStringLiteral("&#xZZ;")), QStringLiteral("?"));
  EXPECT_EQ(XmlUnescape(QStringLiteral("&#999999999;")), QString(QChar(char16_t(0xFFFD))));
  EXPECT_EQ(XmlUnescape(QStringLiteral("a&b")), QStringLiteral("a&b"));
  EXPECT_EQ(XmlUnescape(QStringLiteral("&nbsp;")), QString(QChar(char16_t(0xA0))));
}

// Covers empty text, text without markup, and a comment plus a processing instruction, none of
// which is an element. The message is compared word for word, so rewording it means changing this
// test too. An exception of another type is not caught here and fails the test.
TEST(MiniXml, NoRootRaises) {
  for (const char* s : {"", "just text", "<!-- c --> <?pi?>"}) {
    try {
      PdfXmlParse(QString::fromUtf8(s), false);
      ADD_FAILURE() << s;
    } catch (const EpdfError& E) {
      EXPECT_EQ(E.Message(), QStringLiteral("XML ohne Wurzelelement."));
    }
  }
}

TEST(MiniXml, Lookups) {
  const auto root = PdfXmlParse(QStringLiteral(R"(<w:doc xmlns:w="u" w:id="1" id="2">)"
                                               R"(<w:p>a<w:r>b</w:r></w:p><x:p/><w:q><w:t>c</w:t></w:q></w:doc>)"),
                                false);
  EXPECT_EQ(root->LocalName(), QStringLiteral("doc"));
  // A declaration is an ordinary attribute to the lookups: "xmlns:w" has the local name "w", so
  // its URI is found.
  EXPECT_EQ(root->AttrLocal(QStringLiteral("w")), QStringLiteral("u"));
  // Two attributes share the local name "id". The lookup by local name returns the first in
  // document order, "w:id" with "1"; the lookup by written name in the next line needs an exact
  // match and returns "2".
  EXPECT_EQ(root->AttrLocal(QStringLiteral("id")), QStringLiteral("1"));
  EXPECT_EQ(root->Attr(QStringLiteral("id")), QStringLiteral("2"));
  EXPECT_EQ(root->Attr(QStringLiteral("none"), QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_TRUE(root->HasAttr(QStringLiteral("w:id")));
  EXPECT_FALSE(root->HasAttr(QStringLiteral("ID")));
  // Counts "w:p" and "x:p" alike. The prefix "x" is never declared, which does not matter as the
  // reader resolves no namespaces.
  EXPECT_EQ(root->ChildrenOf(QStringLiteral("p")).size(), 2u);
  EXPECT_EQ(root->Elements().size(), 3u);
  EXPECT_EQ(root->Child(QStringLiteral("q"))->Parent, root.get());
  EXPECT_EQ(root->Find(QStringLiteral("t"))->InnerText(), QStringLiteral("c"));
  // The root is itself called "doc", so the null result shows that the search starts below the
  // node it is called on.
  EXPECT_EQ(root->Find(QStringLiteral("doc")), nullptr);
  EXPECT_EQ(root->InnerText(), QStringLiteral("abc"));
}

// Builds a million nested elements, about seven million characters. Parsing, InnerText, Find and
// the destructor at the end of the test must all get by without one call frame per level; a
// recursive version of any of them would probably overflow the stack here. Searching for "b",
// which does not occur, forces Find through the whole tree.
TEST(MiniXml, DeepNestingNeedsNoStack) {
  const int depth = 1000000;
  QString s = QStringLiteral("<a>").repeated(depth) + QStringLiteral("x") + QStringLiteral("</a>").repeated(depth);
  const auto root = PdfXmlParse(s, false);
  EXPECT_EQ(root->InnerText(), QStringLiteral("x"));
  EXPECT_EQ(root->Find(QStringLiteral("b")), nullptr);
}

// Every well-formed XML file of the corpus: our tree against xmllint's canonical form.
TEST(MiniXml, CorpusMatchesCanonicalForm) {
  FV_REQUIRE_TOOL("xmllint");
  const QString dir = FvTestCorpusDir();
  if (!QDir(dir).exists()) FV_TEST_MISSING("corpus missing");
  // Counts files that really reached the comparison. Without the check at the end, a corpus whose
  // files were all skipped would pass unnoticed.
  int compared = 0;
  QDirIterator it(dir, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Entities declared in a document type and non-UTF-8 files are outside this reader's reach.
    if (bytes.contains("<!ENTITY") || bytes.contains("<!DOCTYPE")) continue;
    // The encoding is named in the XML declaration at the start of the file, so a short lower-case
    // prefix is enough, and "UTF-8" is recognised in either case. A file that names no encoding is
    // taken as UTF-8.
    const QByteArray head = bytes.left(100).toLower();
    if (head.contains("encoding=") && !head.contains("utf-8")) continue;
    // The --nonet option keeps xmllint from fetching anything over the network, so the result does
    // not depend on a connection.
    const TFvToolResult r = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--c14n"), QStringLiteral("--nonet"), path});
    if (r.ExitCode != 0) continue;  // not well-formed: no oracle
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    // Whitespace is kept because the canonical form keeps the blanks between elements; dropping
    // them would make each indented file differ.
    const auto root = PdfXmlParse(text, true);
    QStringList tool = ToolCanon(r.Stdout);
    // A well-formed document always has an element: an empty answer of xmllint (seen on a loaded
    // machine) is asked for again rather than taken as the oracle.
    if (tool.isEmpty())
      tool = ToolCanon(FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--c14n"), QStringLiteral("--nonet"), path}).Stdout);
    const QStringList ours = OurCanon(*root);
    // Walks to the first differing line. If one list is a prefix of the other, the index stops at
    // the shorter length and the check below still reports it; value() then gives an empty string
    // for the side that has ended.
    qsizetype i = 0;
    while (i < ours.size() && i < tool.size() && ours[i] == tool[i]) ++i;
    if (i < ours.size() || i < tool.size())
      ADD_FAILURE() << path.toStdString() << " line " << i << ": ours " << ours.value(i).toStdString() << " | xmllint "
                    << tool.value(i).toStdString();
    ++compared;
  }
  EXPECT_GT(compared, 100);
}

// --- Canonical XML of our tree, byte for byte against xmllint --c14n ------------------------

// Canonical XML 1.0 of our tree: namespace declarations first (default, then by prefix) where
// they change what is in scope, then attributes by namespace URI and local name, the text and
// attribute escapes of the canonical form, empty elements as start and end tag. Walked with a
// stack, as the reader itself.
QByteArray OurC14n(const TpdfXmlNode& ARoot)
{
  // Text escapes ">" but leaves quotes alone; attribute values do the reverse. Line ends are
  // reduced first, so a CR that is still there afterwards stands alone and is written as a
  // character reference.
  auto escapeText = [](const QString& AText) {
    QString t = AText;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QString o;
    for (const QChar ch : t) {
      switch (ch.unicode()) {
        case '&': o += QLatin1String("&amp;"); break;
        case '<': o += QLatin1String("&lt;"); break;
        case '>': o += QLatin1String("&gt;"); break;
        case '\r': o += QLatin1String("&#xD;"); break;
        default: o += ch;
      }
    }
    return o;
  };
  auto escapeAttr = [](const QString& AValue) {
    // A parser normalises literal blanks of attribute values; ours keeps them as written.
    QString v = AValue;
    // As in OurCanon, the pair is replaced first so that CR LF yields one blank and not two.
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    QString o;
    for (const QChar ch : v) {
      switch (ch.unicode()) {
        case '&': o += QLatin1String("&amp;"); break;
        case '<': o += QLatin1String("&lt;"); break;
        case '"': o += QLatin1String("&quot;"); break;
        case '\t':
        case '\n':
        case '\r': o += QLatin1Char(' '); break;
        default: o += ch;
      }
    }
    return o;
  };
  using TScope = std::map<QString, QString>;  // prefix ("" default) -> URI, as rendered
  QString out;
  // A node, its next child and the namespaces in scope for its content. Each frame has a scope of
  // its own, so declarations end with their element when the frame is popped.
  struct TFrame {
    const TpdfXmlNode* Node;
    size_t Next;
    TScope Scope;
  };
  std::vector<TFrame> stack;
  auto open = [&](const TpdfXmlNode* N, const TScope& AParent) {
    // Copied at the start because AParent refers to the frame on top of the stack, which the push
    // at the end may move. AParent must not be read after that push.
    TScope scope = AParent;
    // The map sorts by prefix, and the empty prefix of the default namespace comes before the
    // others, which is the order the canonical form asks for.
    std::map<QString, QString> decls;  // rendered declarations, by prefix
    std::vector<std::tuple<QString, QString, QString>> attrs;  // URI, local name, "name=value"
    // Declarations are gathered in a pass of their own, since an attribute may use a prefix
    // declared after it in the same tag, as in <a p:x="1" xmlns:p="u">. With a single pass the URI
    // of p:x would still be unknown when its sort key is built.
    for (qsizetype i = 0; i < N->FAttrNames.size(); ++i) {
      const QString& name = N->FAttrNames[i];
      if (IsNsDecl(name)) {
        // Six is the length of "xmlns:", so "xmlns:w" gives "w"; the default declaration is stored
        // under the empty prefix.
        const QString prefix = name == QLatin1String("xmlns") ? QString() : name.mid(6);
        const QString uri = N->FAttrValues[i];
        const auto it = scope.find(prefix);
        // A declaration that repeats what is already in scope is not written. With nothing in
        // scope, xmlns="" changes nothing and counts as a repeat; below an element with xmlns="u"
        // it differs from "u" and is written.
        const bool same = it != scope.end() ? it->second == uri : (prefix.isEmpty() && uri.isEmpty());
        if (!same) decls[prefix] = uri;
        scope[prefix] = uri;
      }
    }
    for (qsizetype i = 0; i < N->FAttrNames.size(); ++i) {
      const QString& name = N->FAttrNames[i];
      if (IsNsDecl(name)) continue;
      const qsizetype colon = name.indexOf(QLatin1Char(':'));
      QString uri;
      if (colon > 0) {
        const QString prefix = name.left(colon);
        // The prefix "xml" is bound by the standard and needs no declaration, so it would not be
        // found in the scope.
        uri = prefix == QLatin1String("xml") ? QStringLiteral("http://www.w3.org/XML/1998/namespace") : scope[prefix];
      }
      attrs.emplace_back(uri, colon > 0 ? name.mid(colon + 1) : name,
                         name + QLatin1String("=\"") + escapeAttr(N->FAttrValues[i]) + QLatin1Char('"'));
    }
    // Sorts by URI first, then local name. With p bound to "u", the attributes p:a and b come out
    // as b, p:a: an attribute without a prefix has no namespace, and its empty URI sorts first.
    std::sort(attrs.begin(), attrs.end());
    out += QLatin1Char('<') + N->Name;
    for (const auto& [prefix, uri] : decls)
      out += (prefix.isEmpty() ? QStringLiteral(" xmlns") : QStringLiteral(" xmlns:") + prefix) + QLatin1String("=\"") +
             escapeAttr(uri) + QLatin1Char('"');
    for (const auto& a : attrs) out += QLatin1Char(' ') + std::get<2>(a);
    out += QLatin1Char('>');
    stack.push_back({N, 0, std::move(scope)});
  };
  open(&ARoot, TScope{});
  while (!stack.empty()) {
    TFrame& f = stack.back();
    // The end tag is written even when there were no children, so <a/> comes out as <a></a>.
    if (f.Next >= f.Node->FChildren.size()) {
      out += QLatin1String("</") + f.Node->Name + QLatin1Char('>');
      stack.pop_back();
      continue;
    }
    const TpdfXmlNode* ch = f.Node->FChildren[f.Next++].get();
    if (ch->IsText)
      out += escapeText(ch->Text);
    else
      open(ch, f.Scope);
  }
  return out.toUtf8();
}

struct TOfficeCase {
  const char* Name;
  const char* Source;  // file name of the source written below
  const char* Target;  // soffice --convert-to
};

class MiniXmlLibreOffice : public ::testing::TestWithParam<TOfficeCase> {};

// A small flat ODF text (heading, escapes, umlauts, tab, list, table, link, frame) and a CSV
// sheet, which LibreOffice turns into packages.
const char* const kFlatOdt =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text>
<text:h text:outline-level="1">Rechnung &amp; Lieferschein</text:h>
<text:p>Preis &lt; 5 € "zitiert" und 'einfach' &gt; äöü ß<text:tab/>Tab  zwei  Blanks</text:p>
<text:p><text:a xlink:type="simple" xlink:href="https://example.org/?a=1&amp;b=&quot;2&quot;">Verweis</text:a></text:p>
<text:list><text:list-item><text:p>Eins</text:p></text:list-item><text:list-item><text:p>Zwei</text:p></text:list-item></text:list>
<table:table table:name="T"><table:table-column table:number-columns-repeated="2"/><table:table-row>)"
    R"(<table:table-cell><text:p>A1</text:p></table:table-cell><table:table-cell><text:p>B1 &lt;&gt;</text:p></table:table-cell>)"
    R"(</table:table-row></table:table>
</office:text></office:body></office:document>
)";
// Holds a quoted comma, a euro sign, an ampersand and angle brackets, so the sheet parts contain
// separators, non-ASCII text and escapes.
const char* const kCsv = "Artikel,Menge,Preis\n\"Schrauben, verzinkt\",100,\"4,50 €\"\nMuttern & Scheiben,<20>,0.5\n";

TEST_P(MiniXmlLibreOffice, PartsMatchCanonicalForm)
{
  FV_REQUIRE_TOOL("soffice");
  FV_REQUIRE_TOOL("unzip");
  FV_REQUIRE_TOOL("xmllint");
  const TOfficeCase& c = GetParam();
  // Each case works in a directory named after it, so cases that share a source file do not
  // overwrite each other's packages or unpacked parts.
  const QString dir = FvTestTempDir() + QStringLiteral("/lo-") + QLatin1String(c.Name);
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/parts")));
  const QString source = dir + QStringLiteral("/") + QLatin1String(c.Source);
  ASSERT_TRUE(FvTestWriteFile(source, QByteArray(source.endsWith(QLatin1String(".csv")) ? kCsv : kFlatOdt)));
  // The profile lies inside the case's own directory, which keeps the run apart from the user's
  // settings and from another running LibreOffice instance.
  const TFvToolResult conv = FvTestRunTool(
      QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/profile"),
                                  QStringLiteral("--headless"), QStringLiteral("--convert-to"), QLatin1String(c.Target),
                                  QStringLiteral("--outdir"), dir, source});
  // Rebuilds the name LibreOffice gives its output: "brief.fodt" with target "odt" becomes
  // "brief.odt". Only the part of the target before a colon is the extension; a filter name could
  // follow it.
  const QString package = dir + QStringLiteral("/") + QFileInfo(source).completeBaseName() + QLatin1Char('.') +
                          QString::fromLatin1(c.Target).section(QLatin1Char(':'), 0, 0);
  ASSERT_TRUE(QFile::exists(package)) << conv.Stdout.toStdString() << conv.Stderr.toStdString();
  // The -o option overwrites without asking, so parts left from an earlier run cannot stop unzip
  // at a prompt.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("unzip"), {QStringLiteral("-o"), QStringLiteral("-q"), package, QStringLiteral("-d"),
                                                   dir + QStringLiteral("/parts")})
                .ExitCode,
            0);
  int compared = 0;
  // Relationship and RDF files are XML under other extensions, so they are picked up by name as
  // well.
  QDirIterator it(dir + QStringLiteral("/parts"), {QStringLiteral("*.xml"), QStringLiteral("*.rels"), QStringLiteral("*.rdf")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    SCOPED_TRACE(path.toStdString());
    const TFvToolResult tool = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--c14n"), QStringLiteral("--nonet"), path});
    // Fatal here, while the corpus tests skip such a file: each part comes from LibreOffice and is
    // expected to be well-formed.
    ASSERT_EQ(tool.ExitCode, 0) << tool.Stderr.toStdString();
    QString text = QString::fromUtf8(FvTestReadFile(path));
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const QByteArray ours = OurC14n(*PdfXmlParse(text, true));
    if (ours != tool.Stdout) {
      qsizetype i = 0;
      while (i < ours.size() && i < tool.Stdout.size() && ours[i] == tool.Stdout[i]) ++i;
      // Shows up to 120 bytes starting 60 before the difference. The start is held at zero, so a
      // difference at byte 20 shows bytes 0 to 119.
      ADD_FAILURE() << "first difference at byte " << i << ": ours …" << ours.mid(std::max<qsizetype>(0, i - 60), 120).toStdString()
                    << "\n xmllint …" << tool.Stdout.mid(std::max<qsizetype>(0, i - 60), 120).toStdString();
    }
    ++compared;
  }
  // content, styles, meta, settings, manifest (ODF); document, styles and the rest (OOXML).
  EXPECT_GE(compared, 5);
}

INSTANTIATE_TEST_SUITE_P(Office, MiniXmlLibreOffice,
                         ::testing::Values(TOfficeCase{"Odt", "brief.fodt", "odt"}, TOfficeCase{"Docx", "brief.fodt", "docx"},
                                           TOfficeCase{"Ods", "liste.csv", "ods"}, TOfficeCase{"Xlsx", "liste.csv", "xlsx"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The corpus byte for byte in canonical form (files with comments or processing instructions
// aside: xmllint keeps them, our reader drops them).
TEST(MiniXml, CorpusCanonicalBytes) {
  FV_REQUIRE_TOOL("xmllint");
  const QString dir = FvTestCorpusDir();
  if (!QDir(dir).exists()) FV_TEST_MISSING("corpus missing");
  int compared = 0;
  QDirIterator it(dir, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QByteArray bytes = FvTestReadFile(path);
    // Comments are looked for in the source bytes, before the tool is run, because they would
    // appear in its output and not in our tree.
    if (bytes.contains("<!ENTITY") || bytes.contains("<!DOCTYPE") || bytes.contains("<!--")) continue;
    const QByteArray head = bytes.left(100).toLower();
    if (head.contains("encoding=") && !head.contains("utf-8")) continue;
    const TFvToolResult r = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--c14n"), QStringLiteral("--nonet"), path});
    if (r.ExitCode != 0) continue;  // not well-formed: no oracle
    // The canonical form has no XML declaration and writes "<" in text and attributes as "&lt;",
    // so "<?" in the output can only begin a processing instruction.
    if (r.Stdout.contains("<?")) continue;
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const QByteArray ours = OurC14n(*PdfXmlParse(text, true));
    if (ours != r.Stdout) {
      qsizetype i = 0;
      while (i < ours.size() && i < r.Stdout.size() && ours[i] == r.Stdout[i]) ++i;
      ADD_FAILURE() << path.toStdString() << " byte " << i << ": ours …" << ours.mid(std::max<qsizetype>(0, i - 60), 120).toStdString()
                    << "\n xmllint …" << r.Stdout.mid(std::max<qsizetype>(0, i - 60), 120).toStdString();
    }
    ++compared;
  }
  std::printf("compared %d files\n", compared);
  // Guards against a run in which the filters above skipped nearly everything.
  EXPECT_GT(compared, 100);
}

}  // namespace
