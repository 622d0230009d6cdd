// Image dependencies of HTML, runs and cells, and the small style and tag readers under them.

#include "html/scene/FvHtml.Scene.ImageRefs.h"

#include <gtest/gtest.h>

namespace {

// One piece of HTML, the image address asked about, and how strongly the HTML depends on that
// image.
struct THtmlCase {
  const char* Name;
  const char* Html;
  const char* Url;
  THtmlImageDependency Expected;
};

// A width and a height that are both fixed make a late image a mere repaint; otherwise its size
// can move the layout. In StyleWidthZeroBeatsAttribute the style's 0 wins over the attribute's 600
// and counts as no width, so the answer is relayout. Addresses are compared after decoding
// entities (&amp; against &) and, for the style background, without regard to case.
const THtmlCase kHtml[] = {
    {"PercentAndAutoIsRelayout", "<p><img src=\"a.png\" style=\"width:50%;height:auto\"></p>", "a.png", hidRelayout},
    {"SizedAttributesRepaint", "<img width=\"600\" height=\"300\" src='a.png'>", "a.png", hidRepaint},
    {"StyleWidthZeroBeatsAttribute", "<img style=\"width:0\" width=\"600\" height=\"300\" src=a.png>", "a.png", hidRelayout},
    {"EncodedSrcMatches", "<img src=\"a.png?x=1&amp;y=2\" width=1 height=1>", "a.png?x=1&y=2", hidRepaint},
    {"SrcsetMentionCounts", "<img srcset=\"b.png 1x, a.png 2x\">", "a.png", hidRelayout},
    {"OtherImageNone", "<img src=\"b.png\">", "a.png", hidNone},
    {"BackgroundAttributeRepaints", "<td background=\"x.jpg\">", "x.jpg", hidRepaint},
    {"BackgroundStyleRepaints", "<div style=\"background: #fff url('X.JPG') no-repeat\">", "x.jpg", hidRepaint},
    {"UnclosedTagStops", "<img src=\"a.png\"", "a.png", hidNone},
};

class ImageDependency : public testing::TestWithParam<THtmlCase> {};

TEST_P(ImageDependency, OfHtml)
{
  EXPECT_EQ(HtmlImageDependency(QString::fromLatin1(GetParam().Html), QString::fromLatin1(GetParam().Url)), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Scene, ImageDependency, testing::ValuesIn(kHtml),
                         [](const testing::TestParamInfo<THtmlCase>& I) { return std::string(I.param.Name); });

TEST(ImageDependencyCells, OverflowSizesAndBackgrounds)
{
  // The nested image has no size and would need a relayout, but a cell that hides its overflow
  // lowers that to a repaint.
  THtmlLayoutCell cell;
  cell.NestedHtml = QStringLiteral("<img src=\"a.png\">");
  EXPECT_EQ(CellImageDependency(cell, QStringLiteral("a.png")), hidRelayout);
  cell.OverflowHidden = true;
  EXPECT_EQ(CellImageDependency(cell, QStringLiteral("a.png")), hidRepaint);

  // The cell uses one address both as its image and as its background. Without a height the image
  // asks for relayout, which outweighs the background's repaint; with 100 x 50 both ask only for a
  // repaint. The upper-case address must match as well.
  THtmlLayoutCell own;
  own.ImageUrl = QStringLiteral("a.png");
  own.ImageWidth = 100;
  own.BackgroundImageUrl = QStringLiteral("a.png");
  EXPECT_EQ(CellImageDependency(own, QStringLiteral("A.PNG")), hidRelayout);
  own.ImageHeight = 50;
  EXPECT_EQ(CellImageDependency(own, QStringLiteral("a.png")), hidRepaint);

  THtmlLayoutRun run;
  run.Kind = mlrImage;
  run.ImageUrl = QStringLiteral("r.png");
  EXPECT_EQ(RunImageDependency(run, QStringLiteral("r.png")), hidRelayout);
  // Clipping lowers a relayout to a repaint; the next line shows that without clipping the value
  // passes through unchanged.
  EXPECT_EQ(ClipImageDependency(hidRelayout, true), hidRepaint);
  EXPECT_EQ(ClipImageDependency(hidRepaint, false), hidRepaint);
}

TEST(ImageDependencyCells, QuickTests)
{
  EXPECT_TRUE(HtmlMayReferenceImages(QStringLiteral("<div STYLE=\"BACKGROUND-IMAGE:x\">")));
  EXPECT_FALSE(HtmlMayReferenceImages(QStringLiteral("<p>plain</p>")));
  // Each word anywhere, in any case as Qt's case folding compares (U+017F and U+212A fold to s
  // and k), and nothing for a word cut short at the end or broken by another character.
  const struct {
    // UTF-16 literals, because U+017F and U+212A cannot be written in Latin-1.
    const char16_t* Html;
    bool Images;
  } kScans[] = {{u"<IMG src=a>", true},      {u"x<Picture>", true},          {u"<\u017Fvg/>", true},
                {u"<CanVas", true},           {u"<video", true},              {u"<td background=a>", true},
                {u"BACKGROUND-IMAGE", true},  {u"bac\u212Aground=x", true},  {u"a{b:URL(x)}", true},
                {u"<im", false},              {u"<i mg>", false},             {u"background:red", false},
                {u"backgroundimage", false},  {u"url ()", false},             {u"", false},
                {u"<", false},                {u"<svgx", true},               {u"ur", false}};
  // A hit needs no word end, so "<svgx" counts, but every character of the word must be present:
  // "ur" and "url ()" do not. For background the continuation decides: "background=" and
  // "background-image" count, "background:red" does not.
  for (const auto& c : kScans) {
    const QString html = QString::fromUtf16(c.Html);
    EXPECT_EQ(HtmlMayReferenceImages(html), c.Images) << html.toStdString();
  }
  THtmlLayoutBlock block;
  THtmlLayoutCell cell;
  // HTML held in a cell's ContentHtml is enough to make its block count. The list on the next line
  // stores a copy of the cell, so the cell must be filled before it.
  cell.ContentHtml = QStringLiteral("<svg></svg>");
  block.CellItems = {cell};
  EXPECT_TRUE(BlocksHaveImageContent({block}));
  block.CellItems.clear();
  THtmlLayoutRun run;
  run.Kind = mlrImage;
  run.ImageUrl = QStringLiteral("own.png");
  block.Runs = {run};  // a block's own runs are not looked at
  EXPECT_FALSE(BlocksHaveImageContent({block}));
}

TEST(SceneStyleReaders, DeclarationsLengthsAttributes)
{
  // max-width stands first so that a search for the bare text "width" would be caught returning
  // 10px. The property name matches in any case and the blanks around the value are removed.
  EXPECT_EQ(StyleDeclarationValue(QStringLiteral("max-width:10px; WIDTH : 50% ;"), QStringLiteral("width")), QStringLiteral("50%"));
  EXPECT_TRUE(StyleDeclarationValue(QStringLiteral("color:red"), QStringLiteral("width")).isEmpty());
  // The unit is dropped, so 50% and 50px both give 50 and a caller has to look at the text to tell
  // them apart. Negative, empty and keyword values give 0, and a comma is read as a decimal point.
  for (const auto& [value, expected] : {std::pair{"50%", 50.0f}, std::pair{"12px", 12.0f}, std::pair{"-5px", 0.0f},
                                        std::pair{"AUTO", 0.0f}, std::pair{"1,5em", 1.5f}, std::pair{"", 0.0f}})
    EXPECT_FLOAT_EQ(ParsePositiveCssLength(QString::fromLatin1(value)), expected) << value;
  EXPECT_EQ(TagAttributeValue(QStringLiteral("<img SRC= 'A b.png' >"), QStringLiteral("src")), QStringLiteral("A b.png"));
  EXPECT_EQ(TagAttributeValue(QStringLiteral("<img src=a.png width=3>"), QStringLiteral("src")), QStringLiteral("a.png"));
  EXPECT_EQ(TagAttributeValue(QStringLiteral("<img data-src=x src=y>"), QStringLiteral("src")), QStringLiteral("x"));
  EXPECT_TRUE(TagAttributeValue(QStringLiteral("<img src =a>"), QStringLiteral("src")).isEmpty());
  // A quoted value without its closing quote runs to the end of the text.
  EXPECT_EQ(TagAttributeValue(QStringLiteral("<img alt=\"open"), QStringLiteral("alt")), QStringLiteral("open"));
}

}  // namespace
