#include "pdf/xml/Folvane.MiniXml.h"

#include "pdf/core/Folvane.Objects.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// One line per element start and end and per text stretch, attributes sorted, namespace
// declarations left out (canonical output drops redundant ones), adjacent text merged.
struct TCanon {
  QStringList Lines;
  QString Pending;
  void Flush() {
    if (!Pending.isEmpty()) Lines << QStringLiteral("T ") + Pending;
    Pending.clear();
  }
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

bool IsNsDecl(const QString& AName) {
  return AName == QLatin1String("xmlns") || AName.startsWith(QLatin1String("xmlns:"));
}

QStringList OurCanon(const TpdfXmlNode& ARoot) {
  TCanon c;
  std::vector<std::pair<const TpdfXmlNode*, size_t>> stack;
  auto open = [&](const TpdfXmlNode* n) {
    std::vector<std::pair<QString, QString>> attrs;
    for (qsizetype i = 0; i < n->FAttrNames.size(); ++i) {
      if (IsNsDecl(n->FAttrNames[i])) continue;
      // A parser normalises literal blanks of attribute values; ours keeps them as written.
      QString v = n->FAttrValues[i];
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
    auto& [n, i] = stack.back();
    if (i >= n->FChildren.size()) {
      c.End();
      stack.pop_back();
      continue;
    }
    const TpdfXmlNode* ch = n->FChildren[i++].get();
    if (ch->IsText) {
      QString t = ch->Text;
      t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
      c.Pending += t;
    } else
      open(ch);
  }
  return c.Lines;
}

QStringList ToolCanon(const QByteArray& AC14n) {
  TCanon c;
  QXmlStreamReader r(AC14n);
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
        c.Pending += r.text().toString();
        break;
      default:
        break;
    }
  }
  return c.Lines;
}

struct TParseCase {
  const char* Name;
  const char* Xml;
  bool Keep;
  const char* Expected;  // canonical lines joined by "|"
};

class MiniXmlParse : public ::testing::TestWithParam<TParseCase> {};

TEST_P(MiniXmlParse, GivesTree) {
  const TParseCase& c = GetParam();
  const auto root = PdfXmlParse(QString::fromUtf8(c.Xml), c.Keep);
  EXPECT_EQ(OurCanon(*root).join(QLatin1Char('|')).toStdString(), std::string(c.Expected));
  EXPECT_EQ(root->Parent, nullptr);
}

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

TEST(MiniXml, SurrogatePairAndOutOfRange) {
  EXPECT_EQ(XmlUnescape(QStringLiteral("&#x1F600;")), QString::fromUtf8("\U0001F600"));
  EXPECT_EQ(XmlUnescape(QStringLiteral("&#xZZ;")), QStringLiteral("?"));
  EXPECT_EQ(XmlUnescape(QStringLiteral("&#999999999;")), QString(QChar(char16_t(0xFFFD))));
  EXPECT_EQ(XmlUnescape(QStringLiteral("a&b")), QStringLiteral("a&b"));
  EXPECT_EQ(XmlUnescape(QStringLiteral("&nbsp;")), QString(QChar(char16_t(0xA0))));
}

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
  EXPECT_EQ(root->AttrLocal(QStringLiteral("w")), QStringLiteral("u"));
  EXPECT_EQ(root->AttrLocal(QStringLiteral("id")), QStringLiteral("1"));
  EXPECT_EQ(root->Attr(QStringLiteral("id")), QStringLiteral("2"));
  EXPECT_EQ(root->Attr(QStringLiteral("none"), QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_TRUE(root->HasAttr(QStringLiteral("w:id")));
  EXPECT_FALSE(root->HasAttr(QStringLiteral("ID")));
  EXPECT_EQ(root->ChildrenOf(QStringLiteral("p")).size(), 2u);
  EXPECT_EQ(root->Elements().size(), 3u);
  EXPECT_EQ(root->Child(QStringLiteral("q"))->Parent, root.get());
  EXPECT_EQ(root->Find(QStringLiteral("t"))->InnerText(), QStringLiteral("c"));
  EXPECT_EQ(root->Find(QStringLiteral("doc")), nullptr);
  EXPECT_EQ(root->InnerText(), QStringLiteral("abc"));
}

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
  const QString dir = QStringLiteral(FV_CORPUS_DIR);
  if (!QDir(dir).exists()) FV_TEST_MISSING("corpus missing");
  int compared = 0;
  QDirIterator it(dir, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Entities declared in a document type and non-UTF-8 files are outside this reader's reach.
    if (bytes.contains("<!ENTITY") || bytes.contains("<!DOCTYPE")) continue;
    const QByteArray head = bytes.left(100).toLower();
    if (head.contains("encoding=") && !head.contains("utf-8")) continue;
    const TFvToolResult r = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--c14n"), QStringLiteral("--nonet"), path});
    if (r.ExitCode != 0) continue;  // not well-formed: no oracle
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const auto root = PdfXmlParse(text, true);
    const QStringList ours = OurCanon(*root), tool = ToolCanon(r.Stdout);
    qsizetype i = 0;
    while (i < ours.size() && i < tool.size() && ours[i] == tool[i]) ++i;
    if (i < ours.size() || i < tool.size())
      ADD_FAILURE() << path.toStdString() << " line " << i << ": ours " << ours.value(i).toStdString() << " | xmllint "
                    << tool.value(i).toStdString();
    ++compared;
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
