/*
 * Feeds short markup strings to ZrAddRichText and compares the runs gathered in a
 * TzrParagraphBuilder with expected text. Describe flattens the runs into one string, so a table
 * row can state the input and the whole result side by side. Separate tests cover the builder's
 * style stack and the colour parser. The last group feeds very large inputs and checks that the
 * result stays exactly predictable.
 */
#include "app/report/ombReport.Rendering.Skia.h"

#include <gtest/gtest.h>

namespace {

// Runs written as "text|flags size colour" joined by " / "; flags are b, i, u, s or "-".
std::string Describe(const std::vector<TzrTextRun>& ARuns)
{
  std::string out;
  for (const TzrTextRun& r : ARuns) {
    if (!out.empty()) out += " / ";
    QString flags;
    if (r.Style.Bold) flags += u'b';
    if (r.Style.Italic) flags += u'i';
    if (r.Style.Underline) flags += u'u';
    if (r.Style.Strike) flags += u's';
    if (flags.isEmpty()) flags = QStringLiteral("-");
    // A line break inside a run becomes the two characters backslash and n, which is why the
    // expected strings write it with a doubled backslash.
    QString text = r.Text;
    text.replace(u'\n', QStringLiteral("\\n"));
    // The size prints in its shortest form, so 24 gives "24" and 12.5 gives "12.5". The colour is
    // padded with zeros to eight hex digits, alpha first. The blank before the family is added
    // only when there is one, so runs without a family end right after the colour.
    out += QStringLiteral("%1|%2 %3 %4%5")
             .arg(text, flags)
             .arg(double(r.Style.Size))
             .arg(r.Style.Color, 8, 16, QChar(u'0'))
             .arg(r.Style.Family.isEmpty() ? QString() : u' ' + r.Style.Family)
             .toStdString();
  }
  return out;
}

// Name becomes part of the test's name, so it must be unique in the table and hold only letters,
// digits or underscores. Input is read as UTF-8.
struct TRichCase {
  const char* Name;
  const char* Input;
  const char* Expected;
};

// Base: 10 px, black, no family; factor 2 (points to pixels).
const TRichCase kRichCases[] = {
  {"Plain", "Hallo Welt", "Hallo Welt|- 10 ff000000"},
  {"ClosingBoldEndsInnerItalic", "a<b>b<i>c</b>d", "a|- 10 ff000000 / b|b 10 ff000000 / c|bi 10 ff000000 / d|- 10 ff000000"},
  {"StrayClosingIgnored", "a</i>b", "ab|- 10 ff000000"},
  {"UnknownTagDroppedTextKept", "<table>x</table>", "x|- 10 ff000000"},
  {"StrongEmAliases", "<strong>a</strong><em>b</em>", "a|b 10 ff000000 / b|i 10 ff000000"},
  {"StrikeAliases", "<del>a</strike>b<s>c</del>", "a|s 10 ff000000 / b|- 10 ff000000 / c|s 10 ff000000"},
  {"Underline", "<u>a</u>", "a|u 10 ff000000"},
  {"TwoParagraphs", "<p>a</p><p>b</p>", "a\\nb|- 10 ff000000"},
  {"BrForms", "a<BR/>b</br>c<br >d", "a\\nb\\nc\\nd|- 10 ff000000"},
  {"LineBreaksInTextAreBlanks", "a\r\nb\nc", "a b c|- 10 ff000000"},
  {"FontSizeAndColour", "<font size=\"12pt\" color=\"#f00\">r</font>", "r|- 24 ffff0000"},
  {"FontSizeCommaAndFace", "<font size=7,5 face='Courier New'>x</font>", "x|- 15 ff000000 Courier New"},
  {"FontSizeUpperPtRefused", "<font size=12PT>x</font>", "x|- 10 ff000000"},
  {"SpanWeightAndNamedColour", "<span style=\"font-weight: 700; color: teal\">t</span>", "t|b 10 ff008080"},
  {"SpanBolderIsNotBold", "<b><span style=\"font-weight:bolder\">t</span></b>", "t|- 10 ff000000"},
  {"SpanSizeStyleDecoration", "<span style=\"font-size:9pt;font-style:italic;text-decoration:underline line-through\">t</span>",
   "t|ius 18 ff000000"},
  {"SpanFamilyQuotesRemoved", "<span style=\"font-family: 'DejaVu Sans'\">t</span>", "t|- 10 ff000000 DejaVu Sans"},
  {"SpanBadColourKeeps", "<span style=\"color:#12\">t</span>", "t|- 10 ff000000"},
  {"SupSmallerNoShift", "x<sup>2</sup>", "x|- 10 ff000000 / 2|- 7 ff000000"},
  {"Big", "<big>B</big>", "B|- 12.5 ff000000"},
  {"UnclosedLessThanShownAsText", "a <b c", "a <b c|- 10 ff000000"},
  {"EscapedTagIsText", "&lt;b&gt;x&lt;/b&gt;", "<b>x</b>|- 10 ff000000"},
  {"NumericReferences", "&#65;&#x41;&#X41;", "AAA|- 10 ff000000"},
  {"NamedReferences", "&amp;&quot;&apos;&nbsp;&euro;&AMP;", "&\"'\u00a0\u20ac&|- 10 ff000000"},
  {"UnknownReferenceKept", "&bogus;", "&bogus;|- 10 ff000000"},
  {"AmpersandTooFarFromSemicolon", "&abcdefghijk;", "&abcdefghijk;|- 10 ff000000"},
  {"ReferenceOutsideUnicode", "&#99999999;&#xD800;&#0;&#-5;", "\ufffd\ufffd\ufffd\ufffd|- 10 ff000000"},
  {"AstralReference", "&#x1F600;", "\U0001F600|- 10 ff000000"},
  {"UnterminatedFontAtEnd", "x<font color=", "x<font color=|- 10 ff000000"},
  {"QuotedValueRunsToEnd", "<font color=\"red>x", "x|- 10 ffff0000"},
};

class RichTextTest : public testing::TestWithParam<TRichCase> {};

TEST_P(RichTextTest, Runs)
{
  TRichStyle base;
  base.Size = 10;
  TzrParagraphBuilder builder(base);
  // The factor 2 applies to sizes given in the markup, not to the base: "12pt" gives 24 and "7,5"
  // gives 15, while untagged text stays at 10. The sup and big rows scale the base instead, to 7
  // and 12.5.
  ZrAddRichText(builder, base, QString::fromUtf8(GetParam().Input), 2.0);
  EXPECT_EQ(Describe(builder.Runs()), GetParam().Expected);
  // Rows that never close their tag, such as QuotedValueRunsToEnd, must also leave no style on the
  // stack.
  EXPECT_EQ(builder.Depth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Report, RichTextTest, testing::ValuesIn(kRichCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RichText, BuilderStackLeftAsFound)
{
  TRichStyle base;
  base.Size = 10;
  TzrParagraphBuilder builder(base);
  TRichStyle outer = base;
  outer.Bold = true;
  builder.PushStyle(outer);
  // Three tags stay open at the end of the text. The call must pop those three and no more: depth
  // 1 and Bold show that the caller's style survived, and the missing Italic that the tag's style
  // is gone.
  ZrAddRichText(builder, base, QStringLiteral("<i><u><b>x"), 1.0);
  EXPECT_EQ(builder.Depth(), 1);
  EXPECT_TRUE(builder.Current().Bold);
  EXPECT_FALSE(builder.Current().Italic);
}

TEST(RichText, CssColours)
{
  // The start value equals none of the expected colours, so a parser that reports success without
  // writing fails here. "#ABC" doubles each digit to AABBCC and gets the opaque alpha FF.
  TzrColor c = 1;
  EXPECT_TRUE(ZrParseCssColor(QStringLiteral(" #ABC "), c));
  EXPECT_EQ(c, 0xFFAABBCCu);
  EXPECT_TRUE(ZrParseCssColor(QStringLiteral("Fuchsia"), c));
  EXPECT_EQ(c, 0xFFFF00FFu);
  // A refused colour must leave the target untouched, so 7 has to survive the three calls below.
  c = 7;
  EXPECT_FALSE(ZrParseCssColor(QStringLiteral("#abcd"), c));
  EXPECT_FALSE(ZrParseCssColor(QStringLiteral("rgb(1,2,3)"), c));
  EXPECT_FALSE(ZrParseCssColor(QStringLiteral("#ggg"), c));
  EXPECT_EQ(c, 7u);
}

TEST(RichTextHostile, DeepNestingCappedAndShownAsText)
{
  QString text;
  for (int i = 0; i < 100000; ++i) text += QStringLiteral("<b>");
  text += QStringLiteral("x");
  TRichStyle base;
  base.Size = 10;
  TzrParagraphBuilder builder(base);
  ZrAddRichText(builder, base, text, 1.0);
  EXPECT_EQ(builder.Depth(), 0);
  // ASSERT rather than EXPECT, because the lines below index the first run.
  ASSERT_EQ(builder.Runs().size(), 1u);
  EXPECT_TRUE(builder.Runs()[0].Style.Bold);
  // Tags beyond the depth cap stay in the text at three characters each, and the final "x" adds
  // one. A cap of 100, for instance, would give 99900 * 3 + 1 = 299701.
  EXPECT_EQ(builder.Runs()[0].Text.size(), (100000 - kZrRichTextMaxDepth) * 3 + 1);
}

TEST(RichTextHostile, MegabyteOfBadReferences)
{
  QString text;
  const QString one = QStringLiteral("&#99999999;");
  // One reference has 11 characters, so 95325 of them fit into 1048576, and the expected text is
  // that many replacement characters.
  text.reserve(1 << 20);
  while (text.size() + one.size() <= (1 << 20)) text += one;
  TRichStyle base;
  base.Size = 10;
  TzrParagraphBuilder builder(base);
  ZrAddRichText(builder, base, text, 1.0);
  ASSERT_EQ(builder.Runs().size(), 1u);
  EXPECT_EQ(builder.Runs()[0].Text, QString(text.size() / one.size(), QChar(0xFFFD)));
}

TEST(RichTextHostile, ManyAmpersandsWithoutSemicolonStayLinear)
{
  const QString text(1 << 20, u'&');
  // The assertion compares text only. A decoder that searched to the end of the text from each
  // ampersand would need about 2^39 steps, which would show as a run that hardly ends.
  EXPECT_EQ(ZrDecodeEntities(text), text);
}

}  // namespace
