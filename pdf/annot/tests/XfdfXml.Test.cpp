// The comment exchange's XML reader: a table of texts against the tree they give (printed in a
// compact form), entity decoding, and the depth bound on hostile nesting.
#include "pdf/annot/Folvane.XfdfXml.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace {

// name{attr=value,...}"text"[children] with attributes sorted by name.
QString Dump(const TXNode& N)
{
  QString s = N.Name;
  // Sorting makes the printed form independent of the order in which the container hands out its
  // keys, so the expected strings can be fixed text.
  QStringList keys = N.Attrs.keys();
  std::sort(keys.begin(), keys.end());
  if (!keys.isEmpty()) {
    QStringList parts;
    for (const QString& k : keys) parts << k + u'=' + N.Attrs.value(k);
    s += u'{' + parts.join(u',') + u'}';
  }
  if (!N.Text.isEmpty()) s += u'"' + N.Text + u'"';
  if (!N.Children.empty()) {
    QStringList parts;
    // This recursion goes as deep as the tree, which suits the small trees of the table; the deep
    // nesting test walks its tree with a loop instead.
    for (const auto& c : N.Children) parts << Dump(*c);
    s += u'[' + parts.join(u' ') + u']';
  }
  return s;
}

// Xml is read as UTF-8 and Tree is the expected Dump output. Name becomes part of the test's name,
// so it must be unique in the table and use only characters googletest accepts there.
struct TParseCase {
  const char* Name;
  const char* Xml;
  const char* Tree;
};

// The outermost node is "#root", which also takes text and elements that stand outside any
// element. In "<a><b></c>x</a>" the wrong end tag closes b, so x becomes text of a and b stays
// empty.
const TParseCase kParseCases[] = {
    {"Empty", "", "#root"},
    {"PrologSkipped", "<?xml version=\"1.0\"?><!-- c --><!DOCTYPE x><a/>", "#root[a]"},
    {"SingleQuotesAndNoBlank", "<a x='1'y=\"2\"/>", "#root[a{x=1,y=2}]"},
    {"PrefixDropped", "<x:text xml:space=\"preserve\"/>", "#root[text{xml:space=preserve}]"},
    {"TextJoinedAroundChild", "<a>one<b/>two</a>", "#root[a\"onetwo\"[b]]"},
    {"WrongEndTagClosesInnermost", "<a><b></c>x</a>", "#root[a\"x\"[b]]"},
    {"UnmatchedEndAtRoot", "</a>t<b/>", "#root\"t\"[b]"},
    {"TextBeforeFirstTag", "lead<a/>", "#root\"lead\"[a]"},
    {"TagWithoutCloseStops", "<a><b x=\"1\"", "#root[a]"},
    {"CdataKept", "<a><![CDATA[x < y & z]]></a>", "#root[a\"x < y & z\"]"},
    {"CdataUnterminated", "<a><![CDATA[rest", "#root[a\"rest\"]"},
    {"CommentUnterminated", "<a/><!-- never closed <b/>", "#root[a]"},
    {"AttributeEntities", "<a t=\"&lt;&amp;&quot;&apos;&gt;\"/>", "#root[a{t=<&\"'>}]"},
    {"RepeatedAttributeKeepsLast", "<a x=\"1\" x=\"2\"/>", "#root[a{x=2}]"},
    {"EmptyAttributeNameIgnored", "<a =\"1\" y=\"2\"/>", "#root[a{y=2}]"},
    {"OpenAtEnd", "<a><b>t", "#root[a[b\"t\"]]"},
};

class XfdfParse : public testing::TestWithParam<TParseCase> {};

TEST_P(XfdfParse, GivesTree)
{
  const auto root = XfdfParseXml(QString::fromUtf8(GetParam().Xml));
  EXPECT_EQ(Dump(*root).toStdString(), GetParam().Tree);
}

INSTANTIATE_TEST_SUITE_P(Xml, XfdfParse, testing::ValuesIn(kParseCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// UTF-16 literals let a row state the exact code units, such as the surrogate pair expected for
// U+1F600. Both strings end at their first zero unit.
struct TEntityCase {
  const char* Name;
  const char16_t* Input;
  const char16_t* Output;
};

// Decoding is a single pass, so "&amp;lt;" stops at "&lt;". Each numeric reference without a
// usable character gives one blank, hence two blanks for the rows with two references, while an
// unknown name gives nothing.
const TEntityCase kEntityCases[] = {
    {"OneLevelOnly", u"&amp;lt;", u"&lt;"},
    {"DecimalAndHex", u"&#65;&#x41;", u"AA"},
    {"AboveBmpAsPair", u"&#x1F600;", u"\U0001F600"},
    {"UnknownVanishes", u"a&nbsp;b", u"ab"},
    {"UnterminatedSwallowsRest", u"a&amp b c", u"a"},
    {"UnreadableNumberBlank", u"&#xZZ;&#;", u"  "},
    {"BeyondUnicodeBlank", u"&#x110000;&#xFFFFFFFF;", u"  "},
    {"SurrogateBlank", u"&#xD800;&#57343;", u"  "},
    {"ZeroBlank", u"&#0;", u" "},
    {"SignNotANumber", u"&#-65;&#+65;", u"  "},
};

class XfdfEntities : public testing::TestWithParam<TEntityCase> {};

TEST_P(XfdfEntities, Decode)
{
  EXPECT_EQ(XfdfDecodeEntities(QString::fromUtf16(GetParam().Input)), QString::fromUtf16(GetParam().Output));
}

INSTANTIATE_TEST_SUITE_P(Xml, XfdfEntities, testing::ValuesIn(kEntityCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(XfdfXml, ChildIgnoresCaseAttrDoesNot)
{
  const auto root = XfdfParseXml(QStringLiteral("<XFDF><Annots Page=\"1\"/></XFDF>"));
  const TXNode* annots = root->Child(QStringLiteral("xfdf"))->Child(QStringLiteral("annots"));
  // The pointer is dereferenced right after this, so the test has to stop here on null.
  ASSERT_NE(annots, nullptr);
  EXPECT_EQ(annots->Attr(QStringLiteral("Page")), QStringLiteral("1"));
  EXPECT_TRUE(annots->Attr(QStringLiteral("page")).isEmpty());
  EXPECT_EQ(root->Child(QStringLiteral("none")), nullptr);
}

// A million nested elements: the tree stops at the bound, text and later siblings land in the
// deepest kept element and its parents, and freeing the tree ends normally (also under ASan).
TEST(XfdfXml, DeepNestingIsBounded)
{
  const int n = 1000000;
  QString xml;
  // Each level takes 3 characters for the start tag and 4 for the end tag; the 64 cover "deep" and
  // "<after/>".
  xml.reserve(n * 7 + 64);
  for (int i = 0; i < n; ++i) xml += QStringLiteral("<a>");
  xml += QStringLiteral("deep");
  for (int i = 0; i < n; ++i) xml += QStringLiteral("</a>");
  xml += QStringLiteral("<after/>");
  const auto root = XfdfParseXml(xml);
  int depth = 0;
  const TXNode* node = root.get();
  // Following the first child leads down the nest, since "after" is the root's second child. The
  // root itself is not counted.
  while (!node->Children.empty()) {
    node = node->Children.front().get();
    ++depth;
  }
  EXPECT_EQ(depth, kXfdfMaxDepth);
  EXPECT_EQ(node->Text, QStringLiteral("deep"));
  // A fatal check, because the next line indexes the second child.
  ASSERT_EQ(root->Children.size(), 2u);  // the ignored end tags closed nothing kept too early
  EXPECT_EQ(root->Children[1]->Name, QStringLiteral("after"));
}

}  // namespace
