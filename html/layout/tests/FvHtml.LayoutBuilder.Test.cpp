// The document walk: which elements become which blocks, the runs they carry, list markers,
// standalone blocks, the body's insets, the recogniser hooks and the measuring seam.
#include "html/layout/FvHtml.LayoutBuilder.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDefaults.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/css/FvHtml.CssSheet.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

QList<THtmlLayoutBlock> Build(const QString& ABody, float AWidth = 800)
{
  return BuildHtmlLayout("<!doctype html><html><body>" + ABody + "</body></html>", AWidth, 0, QString());
}

// The text shown: the document's text with generated text in its place.
QString ShownText(const THtmlLayoutBlock& ABlock)
{
  QString t;
  for (const THtmlLayoutRun& r : ABlock.Runs)
    if (r.Kind == mlrText) t += r.Text;
  return t;
}

QString Kinds(const QList<THtmlLayoutBlock>& ABlocks)
{
  QStringList out;
  for (const THtmlLayoutBlock& b : ABlocks) out << QString::fromLatin1(HtmlLayoutBlockKindName(b.Kind)) + u':' + ShownText(b);
  return out.join(u" / ");
}

struct TWalkCase {
  const char* Name;
  const char* Body;
  const char16_t* Expected;  // kind:text of every block, joined by " / "
};
const TWalkCase kWalks[] = {
    {"HeadingsAndParagraphs", "<h2>Title</h2><p>One <b>two</b></p>", u"heading:Title / paragraph:One two"},
    {"HiddenSubtree", "<p>a</p><div style='display:none'><p>b</p></div>", u"paragraph:a"},
    {"EmptyLinkSkipped", "<p>x<a href='/y'>  </a></p>", u"paragraph:x"},
    {"QuoteAndPre", "<blockquote>q</blockquote><pre>a\n\tb</pre>", u"quote:q / preformatted:a\r\n\tb"},
    // A highlighter writes a line's indent as a span of its own after the break: pre keeps it.
    {"PreIndentInItsOwnSpan", "<pre><span>a</span>\n<span>    </span><span>b</span>\n<span> </span><img src=x.png><span>  </span>c</pre>",
     u"preformatted:a\r\n    b\r\n   c"},
    {"RuleAndBreak", "<p>a<br>b</p><hr>", u"paragraph:a\r\nb / rule:"},
    {"LooseInlineContent", "x <i>y</i><div>z</div>w", u"paragraph:x y / paragraph:z / paragraph:w"},
    {"ParagraphInListItem", "<ul><li><p>a</p><p>b</p></li></ul>", u"paragraph:\u2022 a / paragraph:b"},
    {"ParagraphAfterTextInListItem", "<ul><li>a<p>b</p></li></ul>", u"listItem:\u2022 a / paragraph:b"},
    // An outside marker goes to the first line of an item's first block; where no block's line
    // can take it, the item keeps a block of its own for it.
    {"ItemStartingWithADiv", "<ol><li><div>a</div><div>b</div></li></ol>", u"paragraph:1. a / paragraph:b"},
    {"ItemStartingWithAnEmptyInline", "<ul><li><span></span> <div>a</div></li></ul>", u"paragraph:\u2022 a"},
    {"InsideMarkerKeepsItsLine", "<ul style='list-style-position:inside'><li><p>a</p></li></ul>", u"listItem:\u2022  / paragraph:a"},
    {"ItemStartingWithAnEmptyDiv", "<ol><li><div></div>a</li><li><div></div><div>b</div></li></ol>", u"paragraph:1. a / paragraph:2. b"},
    {"ItemStartingWithAnEmptyParagraph", "<ul><li><p></p>a</li></ul>", u"listItem:\u2022 a"},
    {"ItemStartingWithATable", "<ol><li><table><tr><td>c</td></tr></table></li></ol>", u"listItem:1.  / tableRow:"},
    {"ItemStartingWithANestedList", "<ol><li><div><ul><li>x</li></ul></div></li></ol>", u"listItem:1.  / listItem:\u2022 x"},
    // A float opening an item goes in before it; the item's line keeps its marker and its text.
    {"ItemOpeningWithFloats",
     "<ul><li><span style='float:right'>r</span>a</li>"
     "<li><img style='float:left' src='a.png'><span style='float:left'>f</span>b</li></ul>",
     u"paragraph:r / listItem:\u2022 a / image: / paragraph:f / listItem:\u2022 b"},
    {"ItemOpeningWithAFloatThenABlock", "<ol><li><img style='float:left' src='a.png'><div>a</div></li></ol>",
     u"image: / paragraph:1. a"},
    {"ItemWithABoxOfItsOwn", "<ol><li style='background:#eee'><div>a</div></li></ol>", u"container: / paragraph:1. a"},
    {"EmptyParagraphSkipped", "<p> </p><p>x</p>", u"paragraph:x"},
    {"OfficeEmptyParagraphKept", "<p class=MsoNormal>&nbsp;</p>", u"paragraph:\u00A0"},
    {"ImageAloneIsBlock", "<div><img src='a.png' alt='A'></div>", u"image:"},
    {"ImageWithTextIsRun", "<p>see <img src='a.png'> here</p>", u"paragraph:see  here"},
    {"ImageWithoutSourceGivesAlt", "<p><img alt='Logo'></p>", u"paragraph:Logo"},
    // A scheme no fetch serves makes a broken picture: its alt text on the paragraph's line.
    // Served schemes and drive letters keep their picture blocks.
    {"UnservedSchemeGivesAlt", "<p><img src='bild:a.svg' alt='Logo'></p>", u"paragraph:Logo"},
    {"ServedSchemesStayPictures",
     "<div><img src='https://e.org/a.png' alt='A'></div><div><img src='C:/a.png' alt='A'></div><div><img src='cid:p1' alt='A'></div>",
     u"image: / image: / image:"},
    {"ImageButtonClass", "<div><img class='big-button' src='b.png'></div>", u"button:"},
    {"LinkButtonWithSurface", "<p><a href='/go' style='display:inline-block;padding:8px;background:#f00'>Go</a></p>", u"button:"},
    {"LinkWithoutSurfaceIsText", "<p><a href='/go' style='display:inline-block'>Go</a></p>", u"paragraph:Go"},
    {"TextTransformUpper", "<p style='text-transform:uppercase'>abc</p>", u"paragraph:ABC"},
    {"SimpleFlexShell", "<div style='display:flex'><div>a</div><div>b</div></div>", u"container: / paragraph:a / paragraph:b"},
    // Generated content: the strings of ::before and ::after (one colon too) stand around the
    // element's children; none, display:none and what is not a string show nothing.
    {"GeneratedAfterInlineTitle",
     "<style>p.t{display:inline}p.t:after{content:':'}</style><p class=t>See also</p><p>x</p>",
     u"paragraph:See also: / paragraph:x"},
    {"GeneratedBeforeAndAfter", "<style>.q::before{content:'\\201C'}.q::after{content:\"\\201D\" '.'}</style><p class=q>hi</p>",
     u"paragraph:\u201Chi\u201D."},
    {"GeneratedByTheWinningRule",
     "<style>#n::after{content:none} p::after{content:'!'} p.b::after{content:'?'} p::after{color:red}</style>"
     "<p id=n>a</p><p class=b>b</p><p>c</p>",
     u"paragraph:a / paragraph:b? / paragraph:c!"},
    {"GeneratedHiddenOrNotAString",
     "<style>.h::after{content:'x';display:none}.c::after{content:counter(x)}.e::after{content:' & co'}</style>"
     "<p class=h>a</p><p class=c>b</p><p class=e>d</p>",
     u"paragraph:a / paragraph:b / paragraph:d & co"},
};
class LayoutWalkTest : public testing::TestWithParam<TWalkCase> {};
TEST_P(LayoutWalkTest, Blocks)
{
  EXPECT_EQ(Kinds(Build(QString::fromUtf8(GetParam().Body))), QString::fromUtf16(GetParam().Expected));
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutWalkTest, testing::ValuesIn(kWalks), [](const auto& I) { return std::string(I.param.Name); });

struct TMarkerCase {
  const char* Name;
  const char* List;
  const char16_t* Expected;
};
const TMarkerCase kMarkers[] = {
    {"Reversed", "<ol reversed><li>a<li>b<li>c</ol>", u"3. |2. |1. "},
    {"ReversedStart", "<ol reversed start=10><li>a<li>b<li>c</ol>", u"10. |9. |8. "},
    {"ValueRestarts", "<ol><li>a<li value=7>b<li>c<li>d</ol>", u"1. |7. |8. |9. "},
    {"ValueRestartsReversed", "<ol reversed><li>a<li value=7>b<li>c</ol>", u"3. |7. |6. "},
    {"AlphaType", "<ol type=a start=26><li>a<li>b</ol>", u"z. |aa. "},
    {"RomanStyle", "<ol style='list-style-type: upper-roman' start=3999><li>a<li>b</ol>", u"MMMCMXCIX. |4000. "},
    {"LeadingZero", "<ol style='list-style-type: decimal-leading-zero' start=-3><li>a<li>b</ol>", u"-03. |-02. "},
    // The count stops at the int limits, as in browsers, instead of wrapping to the other sign.
    {"StartAtIntMaximum", "<ol start=2147483647><li>a<li>b</ol>", u"2147483647. |2147483647. "},
    {"ReversedAtIntMinimum", "<ol reversed start=-2147483648><li>a<li>b</ol>", u"-2147483648. |-2147483648. "},
    {"ValueAtIntMaximum", "<ol><li value=2147483647>a<li>b</ol>", u"2147483647. |2147483647. "},
    {"Bullets", "<ul><li>a</ul><ul style='list-style-type:square'><li>b</ul><ul style='list-style-type:none'><li>c</ul>", u"\u2022 |\u25AA |"},
    {"ItemInDiv", "<div><li>a</li></div>", u"\u2022 "},
};
class ListMarkerTest : public testing::TestWithParam<TMarkerCase> {};
TEST_P(ListMarkerTest, Markers)
{
  QStringList markers;
  for (const THtmlLayoutBlock& b : Build(QString::fromUtf8(GetParam().List)))
    if (b.Kind == mlbListItem || !b.ListMarkerText.isEmpty()) markers << b.ListMarkerText;
  EXPECT_EQ(markers.join(u'|'), QString::fromUtf16(GetParam().Expected));
}
INSTANTIATE_TEST_SUITE_P(Layout, ListMarkerTest, testing::ValuesIn(kMarkers), [](const auto& I) { return std::string(I.param.Name); });

TEST(LayoutLists, NumberWordsAndInsets)
{
  EXPECT_EQ(AlphaListNumber(1, false), QStringLiteral("a"));
  EXPECT_EQ(AlphaListNumber(702, false), QStringLiteral("zz"));
  EXPECT_EQ(AlphaListNumber(703, true), QStringLiteral("AAA"));
  EXPECT_EQ(AlphaListNumber(0, true), QStringLiteral("0"));
  EXPECT_EQ(RomanListNumber(1994, false), QStringLiteral("mcmxciv"));
  EXPECT_EQ(RomanListNumber(-2, true), QStringLiteral("-2"));
  const auto blocks = Build("<ul style='padding-left:40px;border:1px solid;margin:0 5px'><li>a</li></ul><div><li>b</li></div>");
  ASSERT_EQ(blocks.size(), 2);
  EXPECT_FLOAT_EQ(blocks[0].ListContentInset, 41);
  EXPECT_EQ(blocks[0].Runs.first().Text, QStringLiteral("\u2022 "));
  EXPECT_EQ(blocks[0].Runs.first().SourceNodeId, 0u);
  EXPECT_FLOAT_EQ(blocks[1].ListContentInset, 0);
  // The list's side margins, border and right padding reach the item; the body's 8 px too.
  EXPECT_FLOAT_EQ(blocks[0].MarginLeft, 5 + 8);
  EXPECT_FLOAT_EQ(blocks[0].MarginRight, 5 + 1 + 8);
}

TEST(LayoutLists, TheMarkerStaysARunOfItsOwnBeforeTextWithLineBreaks)
{
  // Source text whose white space the walk folds has no source id, as the marker has none; the
  // two must still not merge, or the marker cannot hang outside the line.
  const auto blocks = Build("<ul><li><p>one</p></li><li><p>two\nlines</p></li><li>loose\ntext</li></ul>");
  ASSERT_EQ(blocks.size(), 3);
  for (const THtmlLayoutBlock& b : blocks) {
    ASSERT_FALSE(b.Runs.isEmpty());
    EXPECT_EQ(b.Runs.first().Text, b.ListMarkerText) << qPrintable(HtmlLayoutBlockText(b));
  }
}

TEST(LayoutLists, TheItemsColourFillsItsBoxNotTheMarker)
{
  // The marker hangs outside the item's box: painted with the item's colour behind it, it stood
  // on a patch of that colour left of the box.
  const auto blocks = Build("<ul><li style='background:#fc0'>one</li></ul><ol><li style='background:#0cf'>two</li></ol>"
                            "<ul style='list-style-position:inside'><li style='background:#f0c'>three</li></ul>");
  ASSERT_EQ(blocks.size(), 3);
  for (const THtmlLayoutBlock& b : blocks) {
    EXPECT_NE(b.BackgroundColor, 0u) << qPrintable(HtmlLayoutBlockText(b));
    ASSERT_FALSE(b.Runs.isEmpty());
    EXPECT_EQ(b.Runs.first().Text, b.ListMarkerText);
    EXPECT_EQ(b.Runs.first().BackgroundColor, 0u) << qPrintable(HtmlLayoutBlockText(b));
  }
}

TEST(LayoutLists, BlocksInsideItemsStartPastTheMarkerColumn)
{
  // A block inside an item's block: past the marker column, within the item (the body's 8 px
  // reach it through the item).
  auto blocks = Build("<ul><li>lead<div>inner</div></li></ul>");
  ASSERT_EQ(Kinds(blocks), QStringLiteral("listItem:\u2022 lead / paragraph:inner"));
  EXPECT_FLOAT_EQ(blocks[0].MarginLeft, 8);
  EXPECT_FLOAT_EQ(blocks[1].MarginLeft, 40);
  // An item without a block of its own (no marker, a paragraph first) still insets its blocks by
  // the list's margin and padding and its own padding.
  blocks = Build("<ul style='list-style:none;margin-left:5px'><li style='padding-left:3px'><p>solo</p></li></ul><p>after</p>");
  ASSERT_EQ(Kinds(blocks), QStringLiteral("paragraph:solo / paragraph:after"));
  EXPECT_FLOAT_EQ(blocks[0].MarginLeft, 8 + 5 + 40 + 3);
  EXPECT_FLOAT_EQ(blocks[1].MarginLeft, 8);
}

TEST(LayoutLists, InsideMarkersFromTheStyleAttribute)
{
  const auto blocks = Build("<ol style='list-style-position:inside'><li>a</li></ol><ul style='list-style: square inside'>"
                            "<li style='list-style-position:outside'>b</li><li>c</li></ul><ul><li>d</li></ul>");
  ASSERT_EQ(blocks.size(), 4);
  EXPECT_TRUE(blocks[0].ListMarkerInside);
  EXPECT_FALSE(blocks[1].ListMarkerInside);
  EXPECT_TRUE(blocks[2].ListMarkerInside);
  EXPECT_FALSE(blocks[3].ListMarkerInside);
}

TEST(LayoutLists, InsideMarkersFromStyleSheetsAndInheritance)
{
  // Each case: the style rules, the body, whether each item's marker stands inside.
  const struct {
    const char* Sheet;
    const char* Body;
    std::vector<bool> Inside;
  } kCases[] = {
      {"ol{list-style-position:inside}", "<ol><li>a</li></ol><ul><li>b</li></ul>", {true, false}},
      {".in{list-style-position:inside}", "<ul class=in><li>a</li><li style='list-style-position:outside'>b</li></ul>", {true, false}},
      {"ul{list-style:square inside}", "<ul><li>a</li></ul>", {true}},
      {".in{list-style-position:inside} ul.sh{list-style:circle}", "<ul class='in sh'><li>a</li></ul>", {false}},
      {"div{list-style-position:inside}", "<div><ul><li>a</li><li style='list-style:disc'>b</li></ul></div>", {true, false}},
      {"li{list-style-position:inside}", "<ul style='list-style-position:outside'><li>a</li></ul>", {true}},
      {"ul{list-style-position:inside} li{list-style-position:inherit}", "<ul><li>a</li></ul>", {true}},
      {"ul{list-style-position:inside}", "<ul style='list-style-position:sideways'><li>a</li></ul>", {true}},
      {"ul{list-style-position:inside}", "<ul style='list-style:square 3px'><li>a</li></ul>", {true}},
  };
  for (const auto& c : kCases) {
    const auto blocks = Build(QStringLiteral("<style>%1</style>%2").arg(QString::fromUtf8(c.Sheet), QString::fromUtf8(c.Body)));
    std::vector<bool> inside;
    for (const THtmlLayoutBlock& b : blocks) inside.push_back(b.ListMarkerInside);
    EXPECT_EQ(inside, c.Inside) << c.Sheet << " " << c.Body;
  }
}

TEST(LayoutLists, MarkerImageGoesWithTheMarker)
{
  // Each case: the body and each block's kind, text and marker image; the marker text stays as
  // the fallback, and a held marker takes its image to the first block's line.
  const struct {
    const char* Body;
    const char* Kinds;
    std::vector<QString> Images;
    bool ImageOnly = false;  // no type: the disc only stands in for the image
  } kCases[] = {
      {"<ul style='list-style-image:url(dot.png)'><li>a</li><li style='list-style-image:none'>b</li></ul>",
       "listItem:\u2022 a / listItem:\u2022 b", {"dot.png", ""}},
      {"<ol style='list-style:url(data:image/png;base64,iVBO) inside'><li>a</li></ol>", "listItem:\u2022 a", {"data:image/png;base64,iVBO"}},
      {"<ul style='list-style-image:url(dot.png)'><li><p>para</p></li></ul>", "paragraph:\u2022 para", {"dot.png"}},
      {"<ol style='list-style:none url(dot.png)'><li>a</li></ol>", "listItem:\u2022 a", {"dot.png"}, true},
      {"<ul style='list-style-type:none;list-style-image:url(dot.png)'><li><p>para</p></li></ul>", "paragraph:\u2022 para", {"dot.png"},
       true},
  };
  for (const auto& c : kCases) {
    const auto blocks = Build(QString::fromUtf8(c.Body));
    EXPECT_EQ(Kinds(blocks), QString::fromUtf8(c.Kinds)) << c.Body;
    std::vector<QString> images;
    for (const THtmlLayoutBlock& b : blocks) {
      images.push_back(b.ListMarkerImageUrl);
      EXPECT_EQ(b.ListMarkerImageOnly, c.ImageOnly) << c.Body;
    }
    EXPECT_EQ(images, c.Images) << c.Body;
  }
}

TEST(LayoutLists, ShorthandSetsTheTypeItDoesNotName)
{
  // As in browsers: "list-style: inside" gives an ordered list discs, "none" no marker.
  EXPECT_EQ(Kinds(Build("<ol style='list-style:inside'><li>a</li></ol><ol style='list-style:none inside'><li>b</li></ol>"
                        "<ol style='list-style:lower-greek'><li>c</li></ol>")),
            QStringLiteral("listItem:\u2022 a / listItem:b / listItem:1. c"));
}

TEST(LayoutRuns, SourceMappingAndMerging)
{
  const auto blocks = Build("<p>&amp;amp;</p><p>a  b<i>c</i></p>");
  ASSERT_EQ(blocks.size(), 2);
  ASSERT_EQ(blocks[0].Runs.size(), 1);
  EXPECT_EQ(blocks[0].Runs[0].Text, QStringLiteral("&"));
  EXPECT_NE(blocks[0].Runs[0].SourceNodeId, 0u);
  EXPECT_EQ(blocks[0].Runs[0].SourceTextLength, 1);
  // Collapsed text loses its mapping; the italic piece keeps its own run.
  ASSERT_EQ(blocks[1].Runs.size(), 2);
  EXPECT_EQ(blocks[1].Runs[0].SourceNodeId, 0u);
  EXPECT_TRUE(blocks[1].Runs[1].Italic);
  EXPECT_FALSE(blocks[1].Runs[0].Italic);
}

TEST(LayoutRuns, GeneratedTextTakesTheStyleOfEveryMatchingRule)
{
  // The colour comes from a rule without content, the weight from the element, important wins.
  const auto blocks = Build("<style>p.t::after{content:':';color:#00f !important} p::after{color:#f00;font-style:italic}"
                            "</style><p class=t style='font-weight:bold'>a</p>");
  ASSERT_EQ(blocks.size(), 1);
  ASSERT_EQ(blocks[0].Runs.size(), 2);
  const THtmlLayoutRun& colon = blocks[0].Runs[1];
  EXPECT_EQ(colon.Text, QStringLiteral(":"));
  EXPECT_EQ(colon.FontColor | 0xFF000000u, 0xFF0000FFu);
  EXPECT_TRUE(colon.Italic);
  EXPECT_TRUE(colon.Bold);
  EXPECT_FALSE(blocks[0].Runs[0].Italic);
  // Generated text maps to no source text and is no part of the document's text (innerText).
  EXPECT_EQ(colon.SourceNodeId, 0u);
  EXPECT_TRUE(colon.IsGenerated);
  EXPECT_FALSE(blocks[0].Runs[0].IsGenerated);
  EXPECT_EQ(HtmlLayoutBlockText(blocks[0]), QStringLiteral("a"));
}

TEST(LayoutRuns, GeneratedTextIsABoxOfItsOwn)
{
  // Its padding, colour and radius make a box round its text, its margin room beside it; the
  // paragraph's own sides and colour are not its.
  const auto blocks = Build("<style>p.n::before{content:'Note';background:#fc0;padding:2px 6px;margin-right:6px;"
                            "border-radius:3px} p.n{padding:9px;background:#eee;border:1px solid red}</style><p class=n>a</p>");
  ASSERT_EQ(blocks.size(), 1);
  ASSERT_GE(blocks[0].Runs.size(), 2);
  const THtmlLayoutRun& note = blocks[0].Runs[0];
  EXPECT_EQ(note.Text, QStringLiteral("Note"));
  ASSERT_EQ(note.InlineBoxes.size(), 2);
  // The room of the margin outside, then the painted box.
  EXPECT_FLOAT_EQ(note.InlineBoxes[0].PaddingRight, 6);
  EXPECT_EQ(note.InlineBoxes[0].BackgroundColor, 0u);
  const THtmlInlineBoxChrome& box = note.InlineBoxes[1];
  EXPECT_FLOAT_EQ(box.PaddingLeft, 6);
  EXPECT_FLOAT_EQ(box.PaddingRight, 6);
  EXPECT_FLOAT_EQ(box.PaddingTop, 2);
  EXPECT_FLOAT_EQ(box.BorderRadius, 3);
  EXPECT_EQ(box.BackgroundColor | 0xFF000000u, 0xFFFFCC00u);
  EXPECT_TRUE(box.Starts && box.Ends);
  EXPECT_TRUE(blocks[0].Runs[1].InlineBoxes.isEmpty());
}

// A list item's first paragraph takes the held marker as a run ahead of its own: a padded box
// that opens the paragraph still starts at its first run, where the marker did not go.
TEST(LayoutRuns, PaddedBoxAfterHeldMarkerStarts)
{
  const auto blocks = Build("<ul><li><p><code style='padding:0 3px;background:#eee'>x</code>: y</p></li></ul>");
  ASSERT_EQ(blocks.size(), 1);
  ASSERT_GE(blocks[0].Runs.size(), 3);
  EXPECT_EQ(blocks[0].Runs[0].Text, blocks[0].ListMarkerText);
  const THtmlLayoutRun& code = blocks[0].Runs[1];
  ASSERT_EQ(code.Text, QStringLiteral("x"));
  ASSERT_EQ(code.InlineBoxes.size(), 1);
  EXPECT_TRUE(code.InlineBoxes[0].Starts);
  EXPECT_TRUE(code.InlineBoxes[0].Ends);
}

// A picture as generated content: positioned, it is an image block inside its empty box (the
// box a block of its own, the picture's path one below it); in the flow, a picture on the line
// that is no part of the text. Content that is no single picture shows nothing.
TEST(LayoutRuns, GeneratedPicturesArePlacedInTheirBox)
{
  const auto blocks = Build("<style>.s{position:relative;border:1px solid #aaa;height:30px}"
                            ".s::after{content:url('caret.svg');position:absolute;top:7px;right:0;width:15px;height:15px}"
                            ".i::before{content:url(\"icon one.png\") / 'icon';width:12px;height:10px}"
                            ".n::after{content:url(a.png) url(b.png)}</style><div class=s></div><p class=i>Go <b class=n>on</b></p>");
  ASSERT_EQ(blocks.size(), 3);
  EXPECT_EQ(blocks[0].Kind, mlbContainer);
  EXPECT_FLOAT_EQ(blocks[0].HeightPx, 30);
  const THtmlLayoutBlock& caret = blocks[1];
  EXPECT_EQ(caret.Kind, mlbImage);
  EXPECT_EQ(caret.MetaUrl, QStringLiteral("caret.svg"));
  EXPECT_EQ(caret.PositionKind, mpAbsolute);
  EXPECT_TRUE(caret.HasPositionRight && caret.HasPositionTop);
  EXPECT_FLOAT_EQ(caret.PositionTopPx, 7);
  EXPECT_FLOAT_EQ(caret.WidthPx, 15);
  EXPECT_EQ(caret.ParentNodePath, blocks[0].SourceNodePath);
  EXPECT_EQ(caret.SourceNodePath, blocks[0].SourceNodePath + QStringLiteral("/::after"));
  EXPECT_TRUE(caret.IsGeneratedImage);
  EXPECT_FALSE(blocks[0].IsGeneratedImage);
  const THtmlLayoutBlock& line = blocks[2];
  ASSERT_GE(line.Runs.size(), 2);
  EXPECT_EQ(line.Runs[0].Kind, mlrImage);
  EXPECT_EQ(line.Runs[0].ImageUrl, QStringLiteral("icon one.png"));
  EXPECT_FLOAT_EQ(line.Runs[0].ImageWidth, 12);
  EXPECT_FLOAT_EQ(line.Runs[0].ImageHeight, 10);
  EXPECT_TRUE(line.Runs[0].IsGenerated);
  for (qsizetype i = 1; i < line.Runs.size(); ++i) EXPECT_NE(line.Runs[i].Kind, mlrImage) << i;
  EXPECT_EQ(HtmlLayoutBlockText(line), QStringLiteral("Go on"));
}

// A picture alone in a block: where the block sets a height (or a least height), the picture is
// a run on that block's line and the block keeps the height; otherwise a block of its own, as
// are pictures that are blocks, floats or positioned themselves.
TEST(LayoutRuns, PictureAloneInABlockOfSetHeight)
{
  const struct {
    const char* Name;
    const char* Html;
    bool OnLine;
    float Height, MinHeight;
  } cases[] = {
      {"Height", "<div style='height:60px'><img src=a.png width=30 height=30></div>", true, 60, 0},
      {"MinHeight", "<div style='min-height:50px'><img src=a.png width=30 height=30></div>", true, 0, 50},
      {"NoHeight", "<div><img src=a.png width=30 height=30></div>", false, 0, 0},
      {"BlockPicture", "<div style='height:60px'><img src=a.png width=30 height=30 style='display:block'></div>", false, 0, 0},
      {"FloatedPicture", "<div style='height:60px'><img src=a.png width=30 height=30 style='float:left'></div>", false, 0, 0},
      {"InlineParent", "<div style='height:60px'><a href=x><img src=a.png width=30 height=30></a></div>", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto blocks = Build(c.Html);
    ASSERT_FALSE(blocks.isEmpty());
    const THtmlLayoutBlock& b = blocks[0];
    if (!c.OnLine) {
      EXPECT_EQ(b.Kind, mlbImage);
      continue;
    }
    EXPECT_EQ(b.Kind, mlbParagraph);
    EXPECT_FLOAT_EQ(b.HeightPx, c.Height);
    EXPECT_FLOAT_EQ(b.MinHeightPx, c.MinHeight);
    ASSERT_EQ(b.Runs.size(), 2);
    // The strut that keeps the line's descent is no part of the text.
    EXPECT_TRUE(b.Runs[0].IsGenerated);
    EXPECT_EQ(b.Runs[1].Kind, mlrImage);
    EXPECT_EQ(b.Runs[1].ImageUrl, QStringLiteral("a.png"));
    EXPECT_FALSE(b.Runs[1].IsGenerated);
    EXPECT_EQ(HtmlLayoutBlockText(b), QString());
  }
}

// A flex box of one child that neither paints nor has sides gives its place to the child, but
// not where it has a height of its own: it stays a box around the child, which it places.
TEST(LayoutRuns, FlexBoxOfOneChildKeepsItsHeight)
{
  const struct {
    const char* Name;
    const char* Html;
    bool Box;
    float Height, MinHeight;
  } cases[] = {
      {"Height", "<div style='display:flex;height:50px'><img src=a.png width=30 height=30></div>", true, 50, 0},
      {"MinHeight", "<div style='display:flex;min-height:40px'><div>one</div></div>", true, 0, 40},
      {"NoHeight", "<div style='display:flex'><div>one</div></div>", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto blocks = Build(c.Html);
    ASSERT_FALSE(blocks.isEmpty());
    if (!c.Box) {
      EXPECT_NE(blocks[0].Kind, mlbContainer);
      continue;
    }
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].Kind, mlbContainer);
    EXPECT_TRUE(blocks[0].IsFlexContainer);
    EXPECT_FLOAT_EQ(blocks[0].HeightPx, c.Height);
    EXPECT_FLOAT_EQ(blocks[0].MinHeightPx, c.MinHeight);
    // The child lies inside the box.
    EXPECT_TRUE(blocks[1].SourceNodePath.startsWith(blocks[0].SourceNodePath + u'/')) << blocks[1].SourceNodePath.toStdString();
  }
}

const THtmlNode* FindElement(const THtmlNode* ANode, QStringView ATag)
{
  if (ANode->Kind == hnElement && ANode->TagName == ATag) return ANode;
  for (const auto& c : ANode->Children)
    if (const THtmlNode* f = FindElement(c.get(), ATag)) return f;
  return nullptr;
}

// The sheet's side of generated content, here because the declaration oracle of the style tests
// judges every declaration they hold as one the record reads, and content is none of those.
TEST(LayoutGeneratedContent, RulesAndTheirStrings)
{
  const struct {
    const char* Selector;
    bool Split;
    const char* Element;
    bool After;
  } selectors[] = {{"p.t:after", true, "p.t", true},         {"P::BEFORE", true, "P", false},
                   {"::after", true, "*", true},              {"div > ::after", true, "div > *", true},
                   {"div ::before", true, "div *", false},    {"a:hover::after", true, "a:hover", true},
                   {"p.after", false, "", false},             {"a:hover", false, "", false}};
  for (const auto& r : selectors) {
    QString element;
    bool after = false;
    EXPECT_EQ(SplitGeneratedSelector(QString::fromLatin1(r.Selector), element, after), r.Split) << r.Selector;
    if (!r.Split) continue;
    EXPECT_EQ(element, QString::fromLatin1(r.Element)) << r.Selector;
    EXPECT_EQ(after, r.After) << r.Selector;
  }
  const struct {
    const char16_t* Block;
    bool Found;
    const char16_t* Text;
  } blocks[] = {{u"content: \"a\" 'b'", true, u"ab"},
                {u"content:'\\201C x'", true, u"\u201Cx"},
                {u"content:\"\\\"q\\\";\"; color: red", true, u"\"q\";"},
                {u"content: none", true, u""},
                {u"content: counter(x)", true, u""},
                {u"content: ':'; CONTENT: \"x\" !important", true, u"x"},
                {u"color: red; background: url('a;b')", false, u""}};
  for (const auto& r : blocks) {
    QString text = QStringLiteral("unset");
    EXPECT_EQ(ReadCssContentStrings(r.Block, text), r.Found) << QString::fromUtf16(r.Block).toStdString();
    if (r.Found) {
      EXPECT_EQ(text, QString::fromUtf16(r.Text)) << QString::fromUtf16(r.Block).toStdString();
    }
  }

  // Matching rules by specificity then source order; a sheet whose strings are all empty (the
  // clearing ::after of floats) generates nothing, so the walk asks no element.
  THtmlCssStylesheet sheet;
  ParseStylesheetText(THtmlCssBuildContext{&sheet, 800, 800, 0},
                      u".x::after { content: '' } p.t:after { content: ':' } p::after { color: red } .y::before { content: '' }");
  EXPECT_TRUE(sheet.MayGenerateContent(true));
  EXPECT_FALSE(sheet.MayGenerateContent(false));
  const auto doc = ParseHtmlDocument("<p class='t x'>a</p><div class=t>b</div>");
  const THtmlNode* p = FindElement(doc->Root(), u"p");
  const THtmlNode* div = FindElement(doc->Root(), u"div");
  ASSERT_TRUE(p && div);
  const QList<const THtmlCssGeneratedRule*> rules = sheet.MatchGeneratedRules(p, true);
  QStringList elements;
  for (const THtmlCssGeneratedRule* r : rules) elements << r->Element;
  EXPECT_EQ(elements, QStringList({"p", ".x", "p.t"}));
  EXPECT_TRUE(sheet.MatchGeneratedRules(div, true).isEmpty());
  EXPECT_TRUE(sheet.MatchGeneratedRules(p, false).isEmpty());
}

// An inline element's margins are the padding of a box around its runs that paints nothing,
// so they take their exact width; an empty element keeps its room as spacing.
TEST(LayoutRuns, IndentRunsFromInlineMargins)
{
  const auto blocks = Build("<p style='font-size:16px'>a<span style='margin-left:40px;margin-right:1px'>b</span></p>");
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(HtmlLayoutBlockText(blocks[0]), QStringLiteral("ab"));
  const THtmlLayoutRun& b = blocks[0].Runs.last();
  ASSERT_EQ(b.Text, QStringLiteral("b"));
  ASSERT_EQ(b.InlineBoxes.size(), 1);
  EXPECT_FLOAT_EQ(b.InlineBoxes[0].PaddingLeft, 40);
  EXPECT_FLOAT_EQ(b.InlineBoxes[0].PaddingRight, 1);
  EXPECT_TRUE(b.InlineBoxes[0].Starts);
  EXPECT_TRUE(b.InlineBoxes[0].Ends);
  EXPECT_EQ(b.InlineBoxes[0].BackgroundColor >> 24, 0u);
  const auto empty = Build("<p style='font-size:16px'>a<span style='margin-left:40px;margin-right:1px'></span>b</p>");
  ASSERT_EQ(empty.size(), 1);
  EXPECT_EQ(HtmlLayoutBlockText(empty[0]), QStringLiteral("a\u2003\u2003\u2009\u2009\u2009b"));
}

TEST(LayoutRuns, SpaceAfterImageOnly)
{
  const auto blocks = Build("<p>x<img src='i.png'> <b>y</b></p>");
  ASSERT_EQ(blocks.size(), 1);
  ASSERT_EQ(blocks[0].Runs.size(), 4);
  EXPECT_EQ(blocks[0].Runs[1].Kind, mlrImage);
  EXPECT_EQ(blocks[0].Runs[2].Text, QStringLiteral(" "));
}

class TFixedAdvance : public IHtmlTextMeasurer {
public:
  float MeasureTextWidth(const QString& AText, float, bool, bool, const QString&, float) const override { return 10.0f * float(AText.size()); }
};

TEST(LayoutRuns, FormControlsMeasuredThroughTheSeam)
{
  const QString body = QStringLiteral("<p><input type=submit value=Send style='padding:0 4px;border:1px solid;font-size:16px'> "
                                      "<input type=text style='width:100px;height:20px;padding:2px;border:0'><input type=hidden value=z></p>");
  auto controls = [&] {
    QList<THtmlLayoutRun> out;
    for (const THtmlLayoutBlock& b : Build(body))
      for (const THtmlLayoutRun& r : b.Runs)
        if (r.Kind == mlrFormControl) out << r;
    return out;
  };
  const QList<THtmlLayoutRun> estimated = controls();
  TFixedAdvance measurer;
  SetHtmlTextMeasurer(&measurer);
  const QList<THtmlLayoutRun> measured = controls();
  SetHtmlTextMeasurer(nullptr);
  ASSERT_EQ(measured.size(), 2);
  ASSERT_EQ(estimated.size(), 2);
  const THtmlLayoutRun& send = measured[0];
  const float inset = send.FormControlPaddingLeft + send.FormControlPaddingRight + 2 * send.FormControlBorderWidth;
  EXPECT_EQ(send.FormControlKind, hfckSubmit);
  EXPECT_FLOAT_EQ(send.FormControlWidth, 40 + inset);
  EXPECT_FLOAT_EQ(estimated[0].FormControlWidth, 4 * 16 * 0.55f + inset + 12);
  EXPECT_EQ(measured[1].FormControlKind, hfckText);
  EXPECT_FLOAT_EQ(measured[1].FormControlWidth, 104);
  EXPECT_FLOAT_EQ(measured[1].FormControlHeight, 24);
}

// An unstyled push button or text field is drawn with a 1 px ring in its 2 px border box, as
// Chromium draws it; a border or background of the page's own keeps the full border painted.
TEST(LayoutRuns, UnstyledPushButtonPaintsAThinRing)
{
  auto control = [](const char* AHtml) {
    for (const THtmlLayoutBlock& b : Build(QString::fromUtf8(AHtml)))
      for (const THtmlLayoutRun& r : b.Runs)
        if (r.Kind == mlrFormControl) return r;
    return THtmlLayoutRun{};
  };
  // A styled box loses the built-in round corners too (Chromium draws the Go button of the
  // python docs square); a radius the page gives stays.
  const struct {
    const char* Html;
    float Painted;
    float Radius;
  } cases[] = {
      {"<p><button>Save</button></p>", 1, 2},
      {"<p><input type=submit value=Go></p>", 1, 2},
      {"<p><input type=reset value=Go style='padding:4px 12px'></p>", 1, 2},
      {"<p><button style='border-width:2px'>Save</button></p>", 2, 0},
      {"<p><button style='border-color:red'>Save</button></p>", 2, 0},
      {"<p><button style='background:#f0f0f0'>Save</button></p>", 2, 0},
      {"<p><button style='border:3px solid'>Save</button></p>", 3, 0},
      {"<p><button style='border:1px solid;border-radius:5px'>Save</button></p>", 1, 5},
      {"<style>.b{border:1px solid #a9a9a9;border-radius:2px}</style><p><input type=submit class=b value=Go></p>", 1, 2},
      {"<style>.b{border:1px solid #a9a9a9}</style><p><input type=submit class=b value=Go></p>", 1, 0},
      {"<p><input type=text value=Ada></p>", 1, 2},
      {"<p><input type=password></p>", 1, 2},
      {"<p><input type=text value=Ada style='background:#efefef'></p>", 2, 0},
      {"<p><input type=text value=Ada style='border-color:#333'></p>", 2, 0},
      {"<p><input type=checkbox></p>", 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Html);
    const THtmlLayoutRun r = control(c.Html);
    ASSERT_EQ(r.Kind, mlrFormControl);
    EXPECT_FLOAT_EQ(r.FormControlBorderWidth, c.Painted);
    EXPECT_FLOAT_EQ(r.FormControlBorderRadius, c.Radius);
  }
  // Sides the page colours each on its own keep their colours; one colour leaves them unset.
  const THtmlBorderSideColors none{};
  const THtmlBorderSideColors leftOnly{0, 0, 0, 0xFFA9A9A9u};
  const struct {
    const char* Html;
    THtmlBorderSideColors Sides;
  } sideCases[] = {
      {"<p><input type=submit value=Go style='border:1px solid transparent;border-left-color:#a9a9a9'></p>", leftOnly},
      {"<style>.b{border:1px solid transparent}.b{border-left-color:#a9a9a9}</style><p><input type=submit class=b value=Go></p>", leftOnly},
      {"<p><input type=submit value=Go style='border:1px solid #a9a9a9'></p>", {0xFFA9A9A9u, 0xFFA9A9A9u, 0xFFA9A9A9u, 0xFFA9A9A9u}},
      {"<p><input type=submit value=Go></p>", none},
  };
  for (const auto& c : sideCases) EXPECT_EQ(control(c.Html).FormControlBorderSideColors, c.Sides) << c.Html;
  // Only the paint thins: the box keeps the size a 2 px border gives it.
  const THtmlLayoutRun plain = control("<p><button>Save</button></p>");
  const THtmlLayoutRun bordered = control("<p><button style='border-width:2px'>Save</button></p>");
  EXPECT_FLOAT_EQ(plain.FormControlWidth, bordered.FormControlWidth);
  EXPECT_FLOAT_EQ(plain.FormControlHeight, bordered.FormControlHeight);
  // Chromium's text field of 20 characters in the default face, and of 1 and 40.
  for (const auto& [html, width] : {std::pair{"<p><input type=text></p>", 185.0f}, {"<p><input size=1></p>", 33.0f}, {"<p><input size=40></p>", 345.0f}})
    EXPECT_FLOAT_EQ(control(html).FormControlWidth, width) << html;
}

// Inline-block links of a set size side by side in a cell (a row of score buttons) stay in the
// cell's runs, each its own link: the room beside its label is padding where the box's
// text-align puts the label, and its margins are a box of their own that paints nothing.
TEST(LayoutRuns, SizedInlineBlockLinksKeepTheirBoxes)
{
  const QString box = QStringLiteral("display:inline-block;height:40px;line-height:40px;margin:0 3px;background:#eef;font-size:15px;");
  const QString body = QStringLiteral("<table><tr><td align=center><a href='/1' style='%1width:40px'>1</a>"
                                      "<a href='/2' style='%1width:60px;text-align:right'>22</a></td></tr></table>")
                           .arg(box);
  TFixedAdvance measurer;
  SetHtmlTextMeasurer(&measurer);
  const QList<THtmlLayoutBlock> blocks = Build(body);
  SetHtmlTextMeasurer(nullptr);
  ASSERT_EQ(blocks.size(), 1);
  ASSERT_EQ(blocks[0].CellItems.size(), 1);
  QList<THtmlLayoutRun> links;
  for (const THtmlLayoutRun& r : blocks[0].CellItems[0].Runs)
    if (!r.LinkHref.isEmpty()) links << r;
  ASSERT_EQ(links.size(), 2) << HtmlLayoutBlocksJson(blocks).toStdString();
  const struct {
    const char16_t* Text;
    float Left, Right;
  } kExpected[] = {{u"1", 15, 15}, {u"22", 40, 0}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(links[i].Text, QString::fromUtf16(kExpected[i].Text));
    ASSERT_EQ(links[i].InlineBoxes.size(), 2) << i;
    const THtmlInlineBoxChrome& margins = links[i].InlineBoxes[0];
    const THtmlInlineBoxChrome& chrome = links[i].InlineBoxes[1];
    EXPECT_FLOAT_EQ(margins.PaddingLeft, 3);
    EXPECT_FLOAT_EQ(margins.PaddingRight, 3);
    EXPECT_EQ(margins.BackgroundColor, 0u);
    EXPECT_NE(chrome.BackgroundColor, 0u);
    EXPECT_FLOAT_EQ(chrome.PaddingLeft, kExpected[i].Left) << i;
    EXPECT_FLOAT_EQ(chrome.PaddingRight, kExpected[i].Right) << i;
    EXPECT_FLOAT_EQ(chrome.PaddingBottom, 0) << i;
  }
}

// Text under visibility: hidden leaves room of its measured width and nothing to see or
// follow, its words as no-break spaces (one a glyph under this measurer) and its spaces kept;
// a visible child of a hidden element shows.
struct THiddenCase {
  const char* Name;
  const char* Body;
  const char16_t* Expected;  // the block's text
  int Links;                 // runs with a link
};
const THiddenCase kHidden[] = {
    {"HiddenHeadingLink", "<h2 style='font-size:20px'>Title<a href='#t' style='visibility:hidden'>\u00B6</a></h2>", u"Title\u00A0", 0},
    {"VisibleChildShows", "<p style='font-size:16px'>a <span style='visibility:hidden'>secret <b style='visibility:visible'>shown</b></span> b</p>",
     u"a \u00A0\u00A0\u00A0\u00A0\u00A0\u00A0 shown b", 0},
    {"CollapseIsHiddenToo", "<p style='font-size:10px'><a href='/x' style='visibility:collapse'>ab</a>c</p>", u"\u00A0\u00A0c", 0},
    {"HiddenListItemAndMarker", "<ul style='font-size:16px'><li style='visibility:hidden'>x</li></ul>", u"\u00A0 \u00A0", 0},
    {"VisibleLinkKept", "<p><a href='/x'>ab</a></p>", u"ab", 1},
};
class LayoutHiddenTextTest : public testing::TestWithParam<THiddenCase> {};
TEST_P(LayoutHiddenTextTest, RoomWithoutText)
{
  TFixedAdvance measurer;
  SetHtmlTextMeasurer(&measurer);
  const auto blocks = Build(QString::fromUtf8(GetParam().Body));
  SetHtmlTextMeasurer(nullptr);
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(HtmlLayoutBlockText(blocks[0]), QString::fromUtf16(GetParam().Expected));
  int links = 0;
  for (const THtmlLayoutRun& r : blocks[0].Runs) links += r.LinkHref.isEmpty() ? 0 : 1;
  EXPECT_EQ(links, GetParam().Links);
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutHiddenTextTest, testing::ValuesIn(kHidden), [](const auto& I) { return std::string(I.param.Name); });

// The blocks' JSON, written a block at a time, is the text one JSON document of the whole array
// prints (Qt's own writer judges): the developer command streams it piece by piece.
TEST(LayoutBlocksJson, PiecesMakeTheWholeDocument)
{
  for (const char* body : {"", "<p>a</p>", "<h1>t</h1><ul><li>i</li></ul><p><a href=\"x\">l</a></p>",
                           "<table><tr><td colspan=2>\"q\" \\ \u00e9</td></tr><tr><td><a href=\"\">I</a></td><td><img src=i.png></td></tr></table>"}) {
    const QList<THtmlLayoutBlock> blocks = Build(QString::fromUtf8(body));
    QByteArray pieces;
    WriteHtmlLayoutBlocksJson(blocks, [&](const QByteArray& APiece) { pieces += APiece; });
    const QJsonDocument whole(QJsonDocument::fromJson(pieces).array());
    EXPECT_EQ(pieces, whole.toJson(QJsonDocument::Indented)) << body;
    EXPECT_EQ(whole.array().size(), blocks.size()) << body;
    EXPECT_EQ(HtmlLayoutBlocksJson(blocks), QString::fromUtf8(pieces)) << body;
  }
}

// An anchor's target as its runs and cells carry it: an empty or blank href links to the page
// itself, as in browsers (Chromium's a[href] holds it); no href is no link.
struct TAnchorCase {
  const char* Name;
  const char* Body;
  QString Expected;  // the first text run's link, and the cell's for a table
};
const TAnchorCase kAnchors[] = {
    {"EmptyHref", "<p><a href=\"\">Index</a></p>", kHtmlSelfLinkHref.toString()},
    {"BlankHref", "<p><a href=\" \t\">Index</a></p>", kHtmlSelfLinkHref.toString()},
    {"NoHref", "<p><a>Index</a></p>", QString()},
    {"OwnHref", "<p><a href=\"genindex.html\">Index</a></p>", QStringLiteral("genindex.html")},
    {"EmptyHrefInCell", "<table><tr><td><a href=\"\">Index</a></td><td>b</td></tr></table>", kHtmlSelfLinkHref.toString()},
    {"EmptyHrefAroundCellImage", "<table><tr><td><a href=\"\"><img src=\"i.png\" width=9 height=9></a></td><td>b</td></tr></table>",
     kHtmlSelfLinkHref.toString()},
};
class LayoutAnchorTest : public testing::TestWithParam<TAnchorCase> {};
TEST_P(LayoutAnchorTest, TargetOfTheLink)
{
  const auto blocks = Build(QString::fromUtf8(GetParam().Body));
  ASSERT_EQ(blocks.size(), 1) << HtmlLayoutBlocksJson(blocks).toStdString();
  const THtmlLayoutBlock& b = blocks[0];
  if (b.Kind == mlbTableRow) {
    ASSERT_EQ(b.CellItems.size(), 2);
    EXPECT_EQ(b.CellItems[0].LinkHref, GetParam().Expected) << HtmlLayoutBlocksJson(blocks).toStdString();
    for (const THtmlLayoutRun& r : b.CellItems[0].Runs) EXPECT_EQ(r.LinkHref, GetParam().Expected);
    return;
  }
  ASSERT_FALSE(b.Runs.isEmpty());
  EXPECT_EQ(b.Runs[0].LinkHref, GetParam().Expected);
  const QJsonArray hrefs = QJsonDocument::fromJson(HtmlLayoutBlocksJson(blocks).toUtf8()).array().at(0)[QStringLiteral("href")].toArray();
  EXPECT_EQ(hrefs.isEmpty() ? QString() : hrefs.at(0).toString(), GetParam().Expected);
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutAnchorTest, testing::ValuesIn(kAnchors), [](const auto& I) { return std::string(I.param.Name); });

// A pre block stands 1em apart from what is around it, also from a heading without margins,
// and the em is its own font size.
TEST(LayoutBlocks, PreformattedKeepsItsEmMargins)
{
  // A bare monospace face sets the text at 13 px, as in Chromium.
  for (const auto& [style, em] : {std::pair{"", 13.0f}, std::pair{"pre{font-size:20px}", 20.0f}}) {
    const auto blocks = Build(QStringLiteral("<style>%1 h3{margin:0}</style><p style='margin:0'>x</p><pre>a</pre><h3>b</h3>")
                                  .arg(QString::fromLatin1(style)));
    ASSERT_EQ(blocks.size(), 3) << style;
    EXPECT_EQ(blocks[1].Kind, mlbPreformatted) << style;
    EXPECT_FLOAT_EQ(blocks[1].MarginTop, em) << style;
    EXPECT_FLOAT_EQ(blocks[1].MarginBottom, em) << style;
  }
}

TEST(LayoutBlocks, StandaloneImageWidths)
{
  const auto blocks = Build("<div><img src='a.png' width=300></div><div><img src='a.png' width=300 style='width:min-content'></div>"
                            "<div><img class=button src='a.png' width=300></div>");
  ASSERT_EQ(blocks.size(), 3);
  EXPECT_EQ(blocks[0].Kind, mlbImage);
  EXPECT_FLOAT_EQ(blocks[0].WidthPx, 300);
  EXPECT_FLOAT_EQ(blocks[0].MaxWidthPx, 0);
  EXPECT_EQ(blocks[0].MetaUrl, QStringLiteral("a.png"));
  EXPECT_FLOAT_EQ(blocks[1].WidthPx, 0);
  EXPECT_EQ(blocks[2].Kind, mlbButton);
  EXPECT_EQ(blocks[2].SectionKind, mlsCta);
  EXPECT_FLOAT_EQ(blocks[2].MaxWidthPx, 300);
}

TEST(LayoutBlocks, FinishingFlagsAndPaths)
{
  const auto blocks = Build("<p>a</p><p class=MsoNormal>b</p><div>c</div>"
                            "<div style='position:absolute;left:50%;transform:translate(-50%,-50%)'>d</div>"
                            "<div style='position:absolute;left:50%;top:50%;transform:translate(-50%,-50%)'>e</div>");
  ASSERT_EQ(blocks.size(), 5);
  EXPECT_TRUE(blocks[0].AllowAdjacentParagraphMarginCollapse);
  EXPECT_FALSE(blocks[1].AllowAdjacentParagraphMarginCollapse);
  EXPECT_FALSE(blocks[2].AllowAdjacentParagraphMarginCollapse);
  EXPECT_TRUE(blocks[3].PositionCenterX);
  EXPECT_FALSE(blocks[3].PositionCenterY);
  EXPECT_TRUE(blocks[4].PositionCenterX && blocks[4].PositionCenterY);
  // The lean tree keeps no doctype; the implied head comes before the body.
  EXPECT_EQ(blocks[0].SourceNodePath, QStringLiteral("html[0]/body[1]/p[0]"));
  EXPECT_EQ(blocks[0].ParentNodePath, QStringLiteral("html[0]/body[1]"));
  EXPECT_EQ(blocks[0].FormattingContextPath, blocks[0].SourceNodePath);
}

TEST(LayoutBody, InsetsFoldIntoBlocks)
{
  const QString p = QStringLiteral("<p style='margin:16px 0;font-size:16px'>x</p>");
  const auto quirks = BuildHtmlLayout("<html><body>" + p + "</body></html>", 800, 0, QString());
  const auto standards = BuildHtmlLayout("<!doctype html><html><body>" + p + "</body></html>", 800, 0, QString());
  ASSERT_EQ(quirks.size(), 1);
  EXPECT_FLOAT_EQ(quirks[0].MarginTop, 8);
  EXPECT_FLOAT_EQ(standards[0].MarginTop, 16);
  EXPECT_FLOAT_EQ(standards[0].MarginLeft, 8);
  // The body's 8 px below collapse with the paragraph's 16, as they do above.
  EXPECT_FLOAT_EQ(standards[0].MarginBottom, 16);
  EXPECT_FLOAT_EQ(quirks[0].MarginBottom, 16);
  const auto centred = BuildHtmlLayout("<!doctype html><body style='margin:0 auto;width:600px'><p>a</p><div><p>b</p></div></body>",
                                       1000, 0, QString());
  ASSERT_EQ(centred.size(), 2);
  EXPECT_FLOAT_EQ(centred[0].MarginLeft, 200);
  EXPECT_FLOAT_EQ(centred[0].MarginRight, 200);
  EXPECT_TRUE(BuildHtmlLayout(QString(), 800, 0, QString()).isEmpty());
}

// An element holding blocks only has no block of its own: its sides reach the blocks inside.
// (Asides here: a padded or painted div is a newsletter container, laid out from its HTML.)
TEST(LayoutBlockOnlyContainers, SidesReachTheBlocksInside)
{
  const auto blocks = BuildHtmlLayout(
      "<!doctype html><body style='margin:0'><p style='margin:0 0 10px'>a</p>"
      "<aside style='margin:30px 20px 30px 0;padding:4px 10px 6px'><p style='margin:5px 0'>b</p>"
      "<p style='margin:5px 0'>c</p></aside><p style='margin:0'>d</p>"
      "<div style='width:300px'><p style='margin:0 0 0 20px'>e</p></div></body>",
      800, 0, QString());
  ASSERT_EQ(Kinds(blocks), QStringLiteral("paragraph:a / paragraph:b / paragraph:c / paragraph:d / paragraph:e"));
  // The element's margins collapse with its neighbours'; its padding and border stay inside.
  EXPECT_FLOAT_EQ(blocks[0].MarginBottom, 30);
  EXPECT_FLOAT_EQ(blocks[1].MarginTop, 5 + 4);
  EXPECT_FLOAT_EQ(blocks[2].MarginBottom, 5 + 6);
  EXPECT_FLOAT_EQ(blocks[3].MarginTop, 30);
  for (int i : {1, 2}) {
    EXPECT_FLOAT_EQ(blocks[i].MarginLeft, 0 + 10);
    EXPECT_FLOAT_EQ(blocks[i].MarginRight, 20 + 10);
  }
  EXPECT_FLOAT_EQ(blocks[3].MarginLeft, 0);
  // A width reaches the blocks inside as a bound of their boxes.
  EXPECT_FLOAT_EQ(blocks[4].MarginLeft, 20);
  EXPECT_FLOAT_EQ(blocks[4].MaxWidthPx, 300 - 20);
}

// A box that fades, filters, moves, casts a shadow, paints a picture, takes a fixed height,
// clips or paints a colour or border keeps a container block: the blocks inside follow it, keep
// their own sides and lie within its element.
TEST(LayoutBlockOnlyContainers, PaintedBoxKeepsAContainerBlock)
{
  struct TCase {
    const char* Name;
    const char* Style;
  };
  const TCase cases[] = {
      {"Opacity", "opacity:.5;background:#fc0;padding:8px"}, {"Filter", "filter:blur(2px)"},
      {"Transform", "transform:translate(5px,5px)"},        {"Shadow", "box-shadow:0 0 4px #000"},
      {"FixedHeight", "height:120px"},                      {"Gradient", "background:linear-gradient(#fff,#000)"},
  };
  for (const TCase& c : cases) {
    const auto blocks = Build(QStringLiteral("<aside style='%1'><p style='margin:5px 0'>a</p><p style='margin:5px 0'>b</p></aside><p>c</p>")
                                  .arg(QLatin1String(c.Style)));
    ASSERT_EQ(Kinds(blocks), QStringLiteral("container: / paragraph:a / paragraph:b / paragraph:c")) << c.Name;
    for (int i : {1, 2}) {
      EXPECT_TRUE(blocks[i].SourceNodePath.startsWith(blocks[0].SourceNodePath + u'/')) << c.Name;
      EXPECT_EQ(blocks[i].ParentNodePath, blocks[0].SourceNodePath) << c.Name;
      EXPECT_FLOAT_EQ(blocks[i].MarginLeft, 0) << c.Name;
      EXPECT_FLOAT_EQ(blocks[i].MarginTop, 5) << c.Name;
      EXPECT_EQ(blocks[i].PositionKind, mpStatic) << c.Name;
    }
  }
  // A faded flex row is laid out as its flex table: the container carries the fade and the table.
  const auto flex = Build("<aside style='display:flex;opacity:.8;padding:8px'><p style='margin:5px 0'>a</p><p style='margin:5px 0'>b</p></aside><p>c</p>");
  ASSERT_EQ(Kinds(flex), QStringLiteral("container: / paragraph:c"));
  EXPECT_FLOAT_EQ(flex[0].Opacity, 0.8f);
  EXPECT_TRUE(flex[0].NestedHtml.startsWith(QStringLiteral("<table role=\"presentation\""))) << flex[0].NestedHtml.toStdString();
  EXPECT_LT(flex[0].NestedHtml.indexOf(QStringLiteral(">a</p>")), flex[0].NestedHtml.indexOf(QStringLiteral(">b</p>")));
  // So does a box that clips its content or paints a plain colour or border round boxes (folded,
  // nothing painted them); relatively positioned, its colour goes with the fold's blocks instead.
  const TCase painted[] = {{"Clip", "overflow:hidden"},
                           {"Colour", "background:#eee"},
                           {"Border", "border:2px solid #000"},
                           {"BorderTop", "border-top:2px solid #000"}};
  for (const TCase& c : painted) {
    const auto blocks = Build(QStringLiteral("<aside style='%1'><div><p>a</p></div><p>b</p></aside><p>c</p>").arg(QLatin1String(c.Style)));
    ASSERT_EQ(Kinds(blocks), QStringLiteral("container: / paragraph:a / paragraph:b / paragraph:c")) << c.Name;
    for (int i : {1, 2}) EXPECT_TRUE(blocks[i].SourceNodePath.startsWith(blocks[0].SourceNodePath + u'/')) << c.Name;
  }
  const auto relative = Build("<aside style='position:relative;background:#eee'><div><p>a</p></div><p>b</p></aside><p>c</p>");
  ASSERT_EQ(Kinds(relative), QStringLiteral("paragraph:a / paragraph:b / paragraph:c"));
  EXPECT_EQ(relative[0].FoldedBoxBlocks, 2);
  EXPECT_EQ(relative[0].FoldedBoxColor, 0xFFEEEEEEu);
  // Margins and padding alone reach the blocks inside as before.
  EXPECT_EQ(Kinds(Build("<aside style='padding:8px;margin:4px'><p>a</p></aside>")), QStringLiteral("paragraph:a"));
  // A plain colour or border round them is painted by a nested document of the box, whatever the
  // sectioning or quoting tag (folded, nothing painted it).
  for (const char* tag : {"aside", "nav", "blockquote", "footer"}) {
    const auto painted =
        Build(QStringLiteral("<%1 style='padding:8px;margin:4px;background:#eee;border:1px solid'><p>a</p><ul><li>b</li></ul></%1><p>c</p>")
                  .arg(QLatin1String(tag)));
    ASSERT_EQ(Kinds(painted), QStringLiteral("container: / paragraph:c")) << tag;
    EXPECT_EQ(painted[0].BackgroundColor, 0xFFEEEEEEu) << tag;
    EXPECT_TRUE(painted[0].NestedHtml.contains(QStringLiteral(">a</p>"))) << painted[0].NestedHtml.toStdString();
  }
}

// A coloured rounded box holding paragraphs (a chat bubble) keeps a container block carrying its
// colour and radius, whether a sheet rule or the style attribute gives them.
TEST(LayoutBlockOnlyContainers, RoundedColouredBoxKeepsItsPaint)
{
  struct TCase {
    const char* Name;
    const char* Body;
    int Container;  // index of the block that paints the box
    const char16_t* Kinds;
  };
  const char* sheet = "<style>.q{background:#2a6fdb;color:#fff;padding:8px;border-radius:12px}</style>";
  const TCase cases[] = {
      {"SheetRule", "<div class=q><p>Frage</p></div>", 0, u"container: / paragraph:Frage"},
      {"StyleAttribute", "<div style='background:#2a6fdb;padding:8px;border-radius:12px'><p>Frage</p></div>", 0,
       u"container: / paragraph:Frage"},
      {"NestedInPlainDivs", "<div><div><div class=q><p>a</p><p>b</p></div></div></div>", 0,
       u"container: / paragraph:a / paragraph:b"},
      {"NestedDivsInside", "<div class=q><div><div><p>a</p></div></div></div>", 0, u"container: / paragraph:a"},
  };
  for (const TCase& c : cases) {
    const auto blocks = Build(QLatin1String(sheet) + QLatin1String(c.Body));
    ASSERT_EQ(Kinds(blocks), QString::fromUtf16(c.Kinds)) << c.Name;
    EXPECT_EQ(blocks[c.Container].BackgroundColor, 0xFF2A6FDBu) << c.Name;
    EXPECT_FLOAT_EQ(blocks[c.Container].BorderRadius, 12) << c.Name;
    for (qsizetype i = c.Container + 1; i < blocks.size(); ++i)
      EXPECT_TRUE(blocks[i].SourceNodePath.startsWith(blocks[c.Container].SourceNodePath + u'/')) << c.Name;
  }
}

// A picture floated among a paragraph's text becomes a float block before the paragraph; the
// paragraph's top margin and clearance move to it, so the text starts beside it.
TEST(LayoutFloats, FloatedPictureInTextBecomesAFloatBlock)
{
  const QString img = QStringLiteral("<img src='data:image/gif;base64,R0lGODlhAQABAAAAACw=' width='96' height='64' style='float:left'>");
  const auto blocks = Build("<style>.c{clear:both}</style><p style='margin:12px 0'>" + img + "beside</p><p class='c'>" + img +
                            "also</p><p>x <img src='data:image/gif;base64,R0lGODlhAQABAAAAACw=' width='9'> y</p>");
  ASSERT_EQ(Kinds(blocks), QStringLiteral("image: / paragraph:beside / image: / paragraph:also / paragraph:x  y"));
  EXPECT_EQ(blocks[0].FloatKind, mfLeft);
  EXPECT_FLOAT_EQ(blocks[0].LeadingFlowMargin, 12);
  EXPECT_FLOAT_EQ(blocks[0].MetaWidth, 96);
  // The paragraph keeps only the body's margin: the first block in the flow takes it, the float not.
  EXPECT_FLOAT_EQ(blocks[0].MarginTop, 0);
  EXPECT_FLOAT_EQ(blocks[1].MarginTop, 8);
  EXPECT_FLOAT_EQ(blocks[1].MarginBottom, 12);
  EXPECT_EQ(blocks[2].ClearKind, mcBoth);
  EXPECT_EQ(blocks[3].ClearKind, mcNone);
  // A picture that does not float stays in the line.
  ASSERT_EQ(blocks[4].Runs.size(), 3);
  EXPECT_EQ(blocks[4].Runs[1].Kind, mlrImage);
}

// A picture floated inside a paragraph's text does not split it: the float goes in before the
// whole paragraph and counts the runs before it; a float opening a text block with side margins
// stands inside them. A float of text after text still splits it, keeping the reading order.
TEST(LayoutFloats, FloatInsideTextKeepsTheParagraphWhole)
{
  const QString img = QStringLiteral("<img src='data:image/gif;base64,R0lGODlhAQABAAAAACw=' width='80' height='60' ");
  const auto blocks = Build("<p>some " + img + "align='right'> more " + img + "style='float:left'> end</p>" +
                            "<div style='margin-left:40px;padding-left:4px'><span style='float:left'>[1]</span>note</div>"
                            "<p>a <span style='float:left'>f</span> b</p>");
  ASSERT_EQ(Kinds(blocks).toStdString(),
            "image: / image: / paragraph:some more end / paragraph:[1] / paragraph:note / paragraph:a  / paragraph:f / paragraph: b");
  EXPECT_EQ(blocks[0].FloatKind, mfRight);
  EXPECT_EQ(blocks[0].FloatLineAnchor, 1);
  EXPECT_EQ(blocks[1].FloatKind, mfLeft);
  EXPECT_EQ(blocks[1].FloatLineAnchor, 2);
  EXPECT_EQ(blocks[2].Runs.size(), 3);
  EXPECT_EQ(blocks[3].FloatLineAnchor, 0);
  EXPECT_FLOAT_EQ(blocks[3].MarginLeft, 8 + 40 + 4);
  EXPECT_FLOAT_EQ(blocks[3].FoldedInsetLeft, 8 + 40 + 4);
  EXPECT_FLOAT_EQ(blocks[4].MarginLeft, 8 + 40);
}

TEST(LayoutBlockOnlyContainers, NestedBlocksAreNotInsetTwice)
{
  // The item has a block of its own; the list inside it is placed within that block, past the
  // outer item's marker column but without the div's margin again.
  const auto blocks = Build("<div style='margin-left:30px'><ul><li>a<ul><li>b</li></ul></li></ul></div>");
  ASSERT_EQ(blocks.size(), 2);
  EXPECT_FLOAT_EQ(blocks[0].MarginLeft, 8 + 30);
  EXPECT_FLOAT_EQ(blocks[1].MarginLeft, 40);
  EXPECT_FLOAT_EQ(blocks[1].ListContentInset, 40);
}

TEST(LayoutBlockOnlyContainers, PositionedBoxKeepsItsBlocksOutOfTheFlow)
{
  const auto blocks =
      Build("<div style='position:fixed;top:0;left:-310px;width:300px'><h3>Menu</h3><p>one</p></div><p>body text</p>");
  ASSERT_EQ(Kinds(blocks), QStringLiteral("container: / heading:Menu / paragraph:one / paragraph:body text"));
  for (int i : {0, 1, 2}) EXPECT_EQ(blocks[i].PositionKind, mpAbsolute) << i;
  EXPECT_EQ(blocks[3].PositionKind, mpStatic);
  EXPECT_TRUE(blocks[0].HasPositionLeft);
  EXPECT_FLOAT_EQ(blocks[0].PositionLeftPx, -310);
}

TEST(LayoutHooks, DeclinedByDefaultAndTakenWhenInstalled)
{
  const QString body = QStringLiteral("<blockquote><p>a</p></blockquote>");
  EXPECT_EQ(Kinds(Build(body)), QStringLiteral("paragraph:a"));
  int calls = 0;
  SetHtmlLayoutHook(lhpBlockQuoteContainer, [&](THtmlLayoutHookCall& ACall) {
    ++calls;
    if (!ACall.Node->IsElement(u"blockquote")) return false;
    THtmlLayoutBlock b;
    b.Kind = mlbContainer;
    b.NestedHtml = QStringLiteral("<p>a</p>");
    ACall.Context.Blocks.append(b);
    return true;
  });
  const auto blocks = Build(body);
  SetHtmlLayoutHook(lhpBlockQuoteContainer, nullptr);
  EXPECT_GE(calls, 1);
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].Kind, mlbContainer);
  const QJsonArray json = QJsonDocument::fromJson(HtmlLayoutBlocksJson(blocks).toUtf8()).array();
  EXPECT_EQ(json[0].toObject().value("nestedHtml").toString(), QStringLiteral("<p>a</p>"));
}

// A hook that asks and the block the walk then makes see the same section kind.
TEST(LayoutHooks, SeeTheElementsSectionKind)
{
  QList<THtmlLayoutSectionKind> seen;
  SetHtmlLayoutHook(lhpBlockQuoteContainer, [&](THtmlLayoutHookCall& ACall) {
    if (ACall.Node->IsElement(u"blockquote")) seen.append(ACall.SectionKind());
    return false;
  });
  const auto blocks = Build(QStringLiteral("<blockquote class=site-footer>a</blockquote><blockquote>b</blockquote>"));
  SetHtmlLayoutHook(lhpBlockQuoteContainer, nullptr);
  EXPECT_EQ(seen, (QList<THtmlLayoutSectionKind>{mlsFooter, mlsNone}));
  ASSERT_EQ(blocks.size(), 2);
  EXPECT_EQ(blocks[0].SectionKind, mlsFooter);
  EXPECT_EQ(blocks[1].SectionKind, mlsNone);
  // Without a hook asking first.
  EXPECT_EQ(Build(QStringLiteral("<p>Click to unsubscribe</p>")).value(0).SectionKind, mlsFooter);
}

TEST(LayoutJson, KindsTextMarkersAndLinks)
{
  const QJsonArray json = QJsonDocument::fromJson(HtmlLayoutBlocksJson(Build("<ol start=4><li><a href='/a'>x</a> <a href='/b'>y</a></li></ol>"
                                                                             "<p><a href='/c' style='display:inline-block;padding:2px'>Go</a></p>"))
                                                      .toUtf8())
                              .array();
  ASSERT_EQ(json.size(), 2);
  const QJsonObject item = json[0].toObject();
  EXPECT_EQ(item.value("kind").toString(), QStringLiteral("listItem"));
  EXPECT_EQ(item.value("marker").toString(), QStringLiteral("4. "));
  EXPECT_EQ(item.value("text").toString(), QStringLiteral("4. x y"));
  EXPECT_EQ(item.value("href").toArray(), (QJsonArray{"/a", "/b"}));
  EXPECT_EQ(json[1].toObject().value("kind").toString(), QStringLiteral("button"));
  EXPECT_EQ(json[1].toObject().value("href").toArray(), (QJsonArray{"/c"}));
}

// The developer command prints the blocks of a file: kinds, texts, markers, links and the cells
// of table rows, with the HTML a cell lays out as a nested document (here its nested tables).
TEST(LayoutJson, FvhtmlBlocksCommand)
{
  const QString tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(tool)) FV_TEST_MISSING("fvhtml not built");
  const QString page = FvTestTempDir() + QStringLiteral("/blocks.html");
  ASSERT_TRUE(FvTestWriteFile(page, "<!doctype html><html><body><h1>Title</h1><ol start=3><li>item <a href='/i'>link</a></li></ol>"
                                    "<table><tr><td rowspan=2>a</td><td colspan=2><img src='c.png' alt=''></td></tr>"
                                    "<tr><td><a href='/d'>d</a></td><td>e</td></tr></table>"
                                    "<table><tr><td><table class=\"row header\"><tr><th><table><tr><th><h1>Heading words</h1></th></tr></table>"
                                    "</th></tr></table><table class=\"row\"><tr><th><table><tr><th><p>Column</p></th></tr></table></th></tr></table>"
                                    "</td></tr></table></body></html>"));
  const TFvToolResult run = FvTestRunTool(tool, {QStringLiteral("blocks"), QStringLiteral("--width"), QStringLiteral("600"), page});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
  QJsonParseError error;
  const QJsonArray blocks = QJsonDocument::fromJson(run.Stdout, &error).array();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  // The command prints what the builder gives for the same text.
  EXPECT_EQ(QJsonDocument(blocks), QJsonDocument::fromJson(HtmlLayoutBlocksJson(BuildHtmlLayout(QString::fromUtf8(FvTestReadFile(page)), 600, 0,
                                                                                                                QString()))
                                                                       .toUtf8()));
  ASSERT_EQ(blocks.size(), 5) << run.Stdout.toStdString();
  EXPECT_EQ(blocks[0].toObject().value("kind").toString(), QStringLiteral("heading"));
  EXPECT_EQ(blocks[0].toObject().value("text").toString(), QStringLiteral("Title"));
  const QJsonObject item = blocks[1].toObject();
  EXPECT_EQ(item.value("kind").toString(), QStringLiteral("listItem"));
  EXPECT_EQ(item.value("marker").toString(), QStringLiteral("3. "));
  EXPECT_EQ(item.value("href").toArray(), (QJsonArray{"/i"}));
  const QJsonArray first = blocks[2].toObject().value("cells").toArray(), second = blocks[3].toObject().value("cells").toArray();
  EXPECT_EQ(blocks[2].toObject().value("kind").toString(), QStringLiteral("tableRow"));
  ASSERT_EQ(first.size(), 2);
  EXPECT_EQ(first[0].toObject().value("text").toString(), QStringLiteral("a"));
  EXPECT_EQ(first[0].toObject().value("rowSpan").toInt(), 2);
  EXPECT_EQ(first[1].toObject().value("colSpan").toInt(), 2);
  EXPECT_EQ(first[1].toObject().value("image").toString(), QStringLiteral("c.png"));
  // The second row: the span from above, then its own cells.
  ASSERT_EQ(second.size(), 3);
  EXPECT_TRUE(second[0].toObject().value("spanContinuation").toBool());
  EXPECT_EQ(second[1].toObject().value("href").toString(), QStringLiteral("/d"));
  EXPECT_EQ(second[2].toObject().value("text").toString(), QStringLiteral("e"));
  const QJsonObject nested = blocks[4].toObject().value("cells").toArray().at(0).toObject();
  EXPECT_TRUE(nested.value("html").toString().contains(QStringLiteral("Heading words"))) << run.Stdout.toStdString();
  EXPECT_TRUE(nested.value("html").toString().contains(QStringLiteral("Column")));
  EXPECT_EQ(FvTestRunTool(tool, {QStringLiteral("blocks"), page}).ExitCode, 2);
}

// Follows a node path ("tag[index]/...") from the root; null when a step does not fit.
const THtmlNode* ResolvePath(const THtmlNode* ARoot, const QString& APath)
{
  const THtmlNode* n = ARoot;
  for (const QString& step : APath.split(u'/')) {
    const qsizetype open = step.indexOf(u'[');
    const int index = step.mid(open + 1, step.size() - open - 2).toInt();
    if (!n || index < 0 || size_t(index) >= n->Children.size()) return nullptr;
    n = n->Children[size_t(index)].get();
    if (n->Kind == hnElement ? n->TagName.toLower() != step.left(open) : !step.left(open).isEmpty()) return nullptr;
  }
  return n;
}

TEST(LayoutPaths, EveryBlockResolvesInTheTreeOfTheSameText)
{
  const QString html = QStringLiteral("<!doctype html><body><h1>T</h1><ul><li>a<ol><li>b</li></ol></li></ul><table><tr><td>c</td></tr></table>"
                                      "<div><p>d <b>e</b></p><img src=x.png></div><hr><pre>f</pre></body>");
  const auto blocks = BuildHtmlLayout(html, 800, 0, QString());
  const auto root = ParseHtmlTree(html);
  ASSERT_EQ(blocks.size(), 8);
  for (const THtmlLayoutBlock& b : blocks) {
    const THtmlNode* node = ResolvePath(root.get(), b.SourceNodePath);
    ASSERT_TRUE(node) << b.SourceNodePath.toStdString();
    EXPECT_EQ(b.SourceNodeId, NodeSourceId(node)) << b.SourceNodePath.toStdString();
    EXPECT_NE(b.SourceNodeId, 0u);
    EXPECT_EQ(ResolvePath(root.get(), b.ParentNodePath), node->Parent);
    for (const THtmlLayoutRun& r : b.Runs) {
      if (r.SourceNodeId == 0) continue;
      bool found = false;
      std::function<void(const THtmlNode*)> walk = [&](const THtmlNode* n) {
        found = found || NodeSourceId(n) == r.SourceNodeId;
        for (const auto& c : n->Children) walk(c.get());
      };
      walk(root.get());
      EXPECT_TRUE(found) << r.Text.toStdString();
    }
  }
}

// Lists too long for a plain scan, read once or hashed, asked in order and past gaps of
// children that make no block: every block still names its own element.
TEST(LayoutPaths, BlocksOfLongChildListsResolve)
{
  for (const auto& [count, gap] : {std::pair{20, 0}, std::pair{20, 12}, std::pair{300, 0}, std::pair{300, 12}}) {
    QString html = QStringLiteral("<!doctype html><body><div>");
    for (int i = 0; i < count; ++i) {
      html += QStringLiteral("<p>%1</p>").arg(i);
      for (int k = 0; k < gap; ++k) html += QStringLiteral("<span></span>");
    }
    html += QStringLiteral("</div></body>");
    const auto blocks = BuildHtmlLayout(html, 800, 0, QString());
    const auto root = ParseHtmlTree(html);
    ASSERT_EQ(blocks.size(), count) << count << " " << gap;
    for (int i = 0; i < count; ++i) {
      const THtmlNode* node = ResolvePath(root.get(), blocks[i].SourceNodePath);
      ASSERT_TRUE(node) << blocks[i].SourceNodePath.toStdString();
      EXPECT_EQ(NodePlainText(node), QString::number(i)) << blocks[i].SourceNodePath.toStdString();
      EXPECT_EQ(blocks[i].SourceNodeId, NodeSourceId(node)) << blocks[i].SourceNodePath.toStdString();
    }
  }
}

// A text's source id comes from the marker comment just before it, in a short child list and
// in a long one, with blanks around the comment or the number and the marker in capitals; a text
// with an element between it and the comment keeps its own id.
TEST(LayoutPaths, TextSourceIdsFromTheirMarkerComments)
{
  const QString kMarkers[] = {QStringLiteral("ombmail-layout-text-source-id=%1"), QStringLiteral("\u00A0ombmail-layout-text-source-id= %1\u00A0"),
                              QStringLiteral(" OMBMAIL-LAYOUT-TEXT-SOURCE-ID=%1 "), QStringLiteral("ombmail-layout-text-source-id=\u2003%1")};
  for (const int count : {3, 40}) {
    QString html = QStringLiteral("<p>");
    for (int i = 0; i < count; ++i) {
      html += QStringLiteral("<!--%1-->").arg(kMarkers[i % std::size(kMarkers)].arg(1000 + i));
      if (i % 5 == 4) html += QStringLiteral("<i></i>");
      html += QStringLiteral("t%1<br>").arg(i);
    }
    html += QStringLiteral("</p>");
    const auto blocks = Build(html);
    ASSERT_EQ(blocks.size(), 1) << count;
    int seen = 0;
    for (const THtmlLayoutRun& r : blocks[0].Runs) {
      if (r.Kind != mlrText || !r.Text.trimmed().startsWith(u't')) continue;
      const int i = r.Text.trimmed().mid(1).toInt();
      if (i % 5 == 4) EXPECT_LT(r.SourceNodeId, 1000u) << count << " " << i;
      else EXPECT_EQ(r.SourceNodeId, uint64_t(1000 + i)) << count << " " << i;
      ++seen;
    }
    EXPECT_EQ(seen, count);
  }
}

// Within a build the probe's facts are kept per subtree: every element's kind comes out as the
// probe finds it outside a build, across many subtrees, clean and not, deep and shallow.
TEST(LayoutSectionKind, BuildAgreesWithTheProbeAlone)
{
  QString html = QStringLiteral("<!doctype html><html><body>");
  for (int i = 0; i < 150; ++i) {
    const int depth = i % 6;
    QString inner = i % 7 == 3 ? QStringLiteral("see unsubscribe") : i % 13 == 5 ? QStringLiteral("our TEAM") : QStringLiteral("plain words %1").arg(i);
    if (i % 17 == 8) inner = QString(300, u'x') + QStringLiteral(" unsubscribe");
    // The probe reads no table below: the word is the cell's, not the element's.
    if (i % 19 == 9) inner = QStringLiteral("x<table><tr><td>unsubscribe</td></tr></table>");
    for (int d = 0; d < depth; ++d) inner = QStringLiteral("<span>w%1 %2</span>").arg(d).arg(inner);
    html += QStringLiteral("<div>%1</div>").arg(inner);
  }
  html += QStringLiteral("</body></html>");
  const auto blocks = BuildHtmlLayout(html, 800, 0, QString());
  const auto root = ParseHtmlTree(html);
  ASSERT_GE(blocks.size(), 150);
  QList<THtmlLayoutSectionKind> kinds;
  for (const THtmlLayoutBlock& b : blocks) {
    if (b.SourceNodePath.isEmpty()) continue;  // loose text beside a table: no element of its own
    const THtmlNode* node = ResolvePath(root.get(), b.SourceNodePath);
    ASSERT_TRUE(node) << b.SourceNodePath.toStdString();
    EXPECT_EQ(b.SectionKind, DetectSectionKind(node, THtmlResolvedStyle())) << b.SourceNodePath.toStdString();
    kinds.append(b.SectionKind);
  }
  EXPECT_TRUE(kinds.contains(mlsFooter) && kinds.contains(mlsSpeaker) && kinds.contains(mlsNone));
}

}  // namespace

struct TSectionCase {
  const char* Name;
  const char* Html;  // the body's first child is probed
  bool Painted;
  THtmlLayoutSectionKind Kind;
};
const TSectionCase kSections[] = {
    {"FooterWordInText", "<div>Click to Unsubscribe</div>", false, mlsFooter},
    {"FooterWordInClass", "<div class='Site-Footer'>x</div>", false, mlsFooter},
    {"FooterWordsWithASpace", "<div>your email preferences</div>", false, mlsFooter},
    {"SpeakerBeforeCta", "<div class=cta>our team</div>", false, mlsSpeaker},
    {"CtaWordAloneIsNone", "<div>register now</div>", false, mlsNone},
    {"CtaWithButtonName", "<div class=button>Register</div>", false, mlsCta},
    {"CtaWithLink", "<a href=/x>Webinar</a>", false, mlsCta},
    {"ButtonInTextIsNoName", "<div>register button</div>", false, mlsNone},
    {"HeroWordsInTextOnly", "<div>hero banner</div>", false, mlsNone},
    {"HeroInUpperCaseClass", "<div class=HERO>x</div>", false, mlsHero},
    {"CardNeedsPaint", "<div class=card>x</div>", false, mlsNone},
    {"CardWithPaint", "<div class=card>x</div>", true, mlsCard},
    {"CardWordInTextOnly", "<div>card</div>", true, mlsNone},
    {"WordAtTheTextEnd", "<div>see youtube</div>", false, mlsFooter},
    {"WordCutByTheEnd", "<div>see youtub</div>", false, mlsNone},
    {"WordWithTheKelvinSign", "<div>Lin\u212AedIn</div>", false, mlsFooter},  // lower-cases to an ASCII k
    // The probed text: each element's parts joined by one space, an empty part keeping its own.
    {"WordsJoinedAcrossElements", "<div><span><b>email</b></span><i>preferences</i></div>", false, mlsFooter},
    {"AnEmptyElementKeepsItsSpace", "<div><b>email</b><i></i><i>preferences</i></div>", false, mlsNone},
    {"LeadingEmptyElementsAddNothing", "<div><i></i><i></i><b>unsubscribe</b></div>", false, mlsFooter},
    // A word right after a letter pair that starts none ("tt"), and capitals with and without
    // other than ASCII letters in the text.
    {"WordAfterAPairOfNoWord", "<div>xtteam</div>", false, mlsSpeaker},
    // The speaker words hold no person names: a name, even with a title beside it, is no speaker.
    {"PersonNameIsNone", "<div>Maria Schmidt</div>", false, mlsNone},
    {"PersonNameWithTitleIsNone", "<div class=bio>Dr. Jane Doe, Chief Architect</div>", false, mlsNone},
    {"UpperCaseAsciiText", "<div>UNSUBSCRIBE</div>", false, mlsFooter},
    {"UpperCaseTextBesideUmlaut", "<div>\u00C4 UNSUBSCRIBE</div>", false, mlsFooter},
    {"UpperCaseTextBeforeUmlaut", "<div>UNSUBSCRIBE \u00C4</div>", false, mlsFooter},
    {"UpperCaseTextBetweenOtherLetters", "<div>\u00B6\u201C UNSUBSCRIBE \U00010400\u00C4 FOOTER</div>", false, mlsFooter},
    // Full case mapping: a dotted capital I lowers to i and a combining dot, no longer the word.
    {"DottedCapitalIInsideTheWord", "<div>UNSUBSCR\u0130BE</div>", false, mlsNone},
    // What the probe reads of the subtree: its text, not tables, sheets or names below it.
    {"RowOfPlainCells", "<table><tr><td>r1c0</td><td>r1c1</td></tr></table>", true, mlsNone},
    {"WordInALaterCell", "<table><tr><td>r1c0</td><td>Unsubscribe</td></tr></table>", false, mlsFooter},
    {"WordsAcrossCells", "<table><tr><td>EMAIL</td><td>preferences</td></tr></table>", false, mlsFooter},
    {"WordInANestedTable", "<div>x<table><tr><td>unsubscribe</td></tr></table></div>", false, mlsNone},
    {"WordInASheetBelow", "<div><style>.footer{}</style>x</div>", false, mlsNone},
    {"WordInANameBelow", "<div><span class=footer>x</span></div>", false, mlsNone},
    {"WordInTheDataWidgetType", "<div data-widget-type=Linked_Image>x</div>", false, mlsHero},
};

// Texts longer than the probe's 256 characters, or behind more than its 512 nodes.
struct TSectionBudgetCase {
  const char* Name;
  QString Html;
  THtmlLayoutSectionKind Kind;
};
const TSectionBudgetCase kSectionBudgets[] = {
    {"WordWithinTheBudget", QStringLiteral("<div>%1 unsubscribe</div>").arg(QString(244, u'x')), mlsFooter},
    {"WordCutByTheBudget", QStringLiteral("<div>%1 unsubscribe</div>").arg(QString(245, u'x')), mlsNone},
    {"BudgetSharedAcrossElements", QStringLiteral("<div><p>%1</p><p>unsubscribe</p></div>").arg(QString(246, u'x')), mlsNone},
    {"BudgetSharedToTheLastLetter", QStringLiteral("<div><p>%1</p><p>unsubscribe</p></div>").arg(QString(245, u'x')), mlsFooter},
    {"BudgetLeftForALaterElement", QStringLiteral("<div><p>%1</p><p>unsubscribe</p></div>").arg(QString(245, u' ')), mlsFooter},
    {"WordWithinTheVisits", QStringLiteral("<div>%1unsubscribe</div>").arg(QStringLiteral("<i></i>").repeated(500)), mlsFooter},
    {"WordBehindTheVisits", QStringLiteral("<div>%1unsubscribe</div>").arg(QStringLiteral("<i></i>").repeated(520)), mlsNone},
};

class LayoutSectionKindTest : public testing::TestWithParam<TSectionCase> {};

TEST_P(LayoutSectionKindTest, WordsInNamesAndText)
{
  const auto root = ParseHtmlTree(QString::fromUtf8(GetParam().Html));
  const THtmlNode* body = ResolvePath(root.get(), QStringLiteral("html[0]/body[1]"));
  ASSERT_TRUE(body && !body->Children.empty());
  THtmlResolvedStyle style;
  if (GetParam().Painted) style.BackgroundColor = 0xFFFF0000;
  EXPECT_EQ(DetectSectionKind(body->Children.front().get(), style), GetParam().Kind);
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutSectionKindTest, testing::ValuesIn(kSections),
                         [](const auto& I) { return std::string(I.param.Name); });

// Without a word a picture alone makes a hero; a word still goes first.
TEST(LayoutSectionKind, PictureWithAndWithoutWords)
{
  THtmlResolvedStyle style;
  style.BackgroundImageUrl = QStringLiteral("bg.png");
  for (const auto& [html, kind] : {std::pair{"<div>r1c0</div>", mlsHero}, std::pair{"<div>unsubscribe</div>", mlsFooter}}) {
    const auto root = ParseHtmlTree(QString::fromUtf8(html));
    const THtmlNode* body = ResolvePath(root.get(), QStringLiteral("html[0]/body[1]"));
    ASSERT_TRUE(body && !body->Children.empty());
    EXPECT_EQ(DetectSectionKind(body->Children.front().get(), style), kind) << html;
  }
}

class LayoutSectionBudgetTest : public testing::TestWithParam<TSectionBudgetCase> {};

TEST_P(LayoutSectionBudgetTest, ProbesTheFirstCharactersAndNodes)
{
  const auto root = ParseHtmlTree(GetParam().Html);
  const THtmlNode* body = ResolvePath(root.get(), QStringLiteral("html[0]/body[1]"));
  ASSERT_TRUE(body && !body->Children.empty());
  EXPECT_EQ(DetectSectionKind(body->Children.front().get(), THtmlResolvedStyle()), GetParam().Kind);
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutSectionBudgetTest, testing::ValuesIn(kSectionBudgets),
                         [](const auto& I) { return std::string(I.param.Name); });

// A build started inside another (the HTML of a cell, measured while its table is walked) hands
// the outer build its computed styles back, so the rest of the outer walk reads them again.
TEST(LayoutBuilder, ANestedBuildHandsTheOuterStyleMapBack)
{
  THtmlComputedStyleMap outer;
  SetThreadComputedStyleMap(&outer);
  struct TReset {
    ~TReset() { SetThreadComputedStyleMap(nullptr); }
  } reset;
  const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(QStringLiteral("<p>inner</p>"), 400, 400, QString());
  EXPECT_FALSE(blocks.isEmpty());
  EXPECT_EQ(ThreadComputedStyleMap(), &outer);
}

// A space after a space collapses into it across element boundaries, as browsers show it; the
// run that loses its first space still maps onto its own text, one character in.
TEST(LayoutText, SpaceAfterSpaceCollapsesAcrossElements)
{
  const struct {
    const char* Html;
    const char* Kinds;
  } rows[] = {
      {"<p>a <b> b</b></p>", "paragraph:a b"},
      {"<p>a <b> b </b> c</p>", "paragraph:a b c"},
      {"<p>a<b> b</b></p>", "paragraph:a b"},
      {"<p>a <img src='data:image/gif;base64,R0lGODlhAQABAAAAACw=' width='9'> b</p>", "paragraph:a  b"},  // the picture stands between
      {"<pre>a <b> b</b></pre>", "preformatted:a  b"},
      {"<p>a <span style='white-space:pre'> b</span></p>", "paragraph:a  b"},
  };
  for (const auto& r : rows) EXPECT_EQ(Kinds(Build(QString::fromUtf8(r.Html))).toStdString(), r.Kinds) << r.Html;
  const auto blocks = Build("<p>a <b> bold</b></p>");
  ASSERT_EQ(blocks.size(), 1);
  ASSERT_EQ(blocks[0].Runs.size(), 2);
  EXPECT_EQ(blocks[0].Runs[1].Text, QStringLiteral("bold"));
  EXPECT_EQ(blocks[0].Runs[1].SourceTextOffset, 1);
  EXPECT_EQ(blocks[0].Runs[1].SourceTextLength, 4);
}

// A reset leaves the pending block fresh, whatever it held and whether the flush appended it:
// a reset restores the fresh block's bytes, which must own nothing (the sanitized build checks).
TEST(LayoutBuilder, AResetPendingBlockIsFreshAfterEveryFlush)
{
  THtmlLayoutBuildContext C;
  ResetPendingParagraph(C);
  const THtmlLayoutBlock fresh = C.PendingBlock;
  for (int round = 0; round < 4; ++round) {
    C.PendingBlock.LinkHref = QStringLiteral("https://example.com/%1").arg(round);
    C.PendingBlock.TableColumnHints = {1.0f, float(round)};
    C.PendingBlock.MarginTop = 5;
    C.PendingBlock.FontColor = 0xFF112233u;
    const bool appended = round % 2 == 0;
    if (appended) {
      THtmlLayoutRun run;
      run.Text = QStringLiteral("x");
      C.PendingRuns.append(run);
    }
    FlushPendingParagraph(C);
    EXPECT_TRUE(C.PendingBlock == fresh) << round;
    EXPECT_TRUE(C.PendingRuns.isEmpty()) << round;
  }
  ASSERT_EQ(C.Blocks.size(), 2);
  EXPECT_EQ(C.Blocks[1].LinkHref, QStringLiteral("https://example.com/2"));
  EXPECT_EQ(C.Blocks[1].TableColumnHints, (QList<float>{1.0f, 2.0f}));
  ASSERT_EQ(C.Blocks[1].Runs.size(), 1);
  EXPECT_EQ(C.Blocks[1].Runs[0].Text, QStringLiteral("x"));
}
