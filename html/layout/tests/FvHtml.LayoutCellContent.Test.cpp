// The cell questions of the builder, one row per rule and per rejection: each fixture is a body
// whose element with id "t" is asked, with its style resolved down from the root.
#include "html/layout/FvHtml.LayoutCellContent.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the yes/no answers, and some measured heights and widths, that the layout code gives
// about a cell's content. The fixture turns a body fragment into a node tree, a stylesheet and a
// resolved style for the element marked t, in that order, because the style needs the other two.
// The parameterised tests build one fixture per row, ask their question of it and compare the
// answer. Target points into the tree that Root owns, so a fixture has to live as long as its node
// is used.
struct TFixture {
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  // Borrowed from Root. It stays null when no element has the id; the ancestor chain is then empty
  // and Style is left at the default.
  const THtmlNode* Target = nullptr;
  THtmlResolvedStyle Style;

  explicit TFixture(const char* ABody)
  {
    const QString html = QStringLiteral("<!doctype html><html><head></head><body>") + QString::fromUtf8(ABody) + QStringLiteral("</body></html>");
    Root = ParseHtmlTree(html);
    Sheet = BuildDocumentStylesheet(html, 800);
    std::vector<const THtmlNode*> stack{Root.get()};
    while (!stack.empty() && !Target) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      if (n->Kind == hnElement && n->Attr(u"id") == u"t") Target = n;
      // Pushed last to first so that the first child is popped next and the walk follows document
      // order. With a repeated id, the earliest element is therefore the one asked.
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
    }
    std::vector<const THtmlNode*> chain;
    for (const THtmlNode* n = Target; n; n = n->Parent)
      if (n->Kind == hnElement) chain.insert(chain.begin(), n);
    Style = DefaultResolvedStyle();
    // Each step takes the parent's result as its inherited style, so the chain has to run from the
    // root down. The last step leaves the target's own style.
    for (const THtmlNode* n : chain) Style = ResolveNodeStyle(n, Style, Sheet.get());
  }
};

// Selects the function that the test's switch calls. The first four questions need the resolved
// style and the sheet, the last four the node alone.
enum TQuestion { qBesideTables, qNonImage, qImageOnly, qSpacerBox, qSingleImageTable, qBuilderColumn, qFullWidthChain, qButtonContainer };

struct TCellCase {
  const char* Name;
  TQuestion Question;
  const char* Body;
  bool Expected;
};

// Many rows sit in pairs around a limit. Text beside a single image may have 24 characters; one
// letter more, 25, is refused. A 20px div counts as content beside an image, an empty div does
// not. For a span, a padding declaration makes a spacer even at 0, while a lone line break does so
// only for the div. The full-width row passes because the inner cell is alone in its table and the
// outer one spans both columns; an outer cell with a neighbour fails.
const TCellCase kCellCases[] = {
    {"NestedTableOnlyHasNothingBeside", qBesideTables, "<table><tr><td id=t><table><tr><td>inner text</td></tr></table></td></tr></table>", false},
    {"WordBesideNestedTable", qBesideTables, "<table><tr><td id=t><table><tr><td>inner</td></tr></table> word</td></tr></table>", true},
    {"HiddenParagraphOnly", qBesideTables, "<table><tr><td id=t><p style='display:none'>gone</p></td></tr></table>", false},
    {"HeadElementsPassedOver", qBesideTables, "<table><tr><td id=t><style>p{}</style><table><tr><td>x</td></tr></table></td></tr></table>", false},
    {"LinkedImageIsBeside", qBesideTables, "<table><tr><td id=t><a href='/x'><img src='a.png'></a></td></tr></table>", true},
    {"LinkedImageIsImageOnly", qNonImage, "<table><tr><td id=t><a href='/x'><img src='a.png'></a></td></tr></table>", false},
    {"ImageAndSpacerDiv", qNonImage, "<table><tr><td id=t><img src='a.png'><div style='height:20px'></div></td></tr></table>", true},
    {"ImageAndEmptyDiv", qNonImage, "<table><tr><td id=t><img src='a.png'><div></div></td></tr></table>", false},
    {"TextBesideImage", qNonImage, "<table><tr><td id=t><img src='a.png'> caption</td></tr></table>", true},
    {"EmptyDivIsNoSpacer", qSpacerBox, "<div id=t></div>", false},
    {"DivWithBreakIsSpacer", qSpacerBox, "<div id=t><br></div>", true},
    {"DivWithNoBreakSpaceIsSpacer", qSpacerBox, "<div id=t>&nbsp;</div>", true},
    {"SpanWithBackgroundIsSpacer", qSpacerBox, "<span id=t style='background-color:#f00'></span>", true},
    {"SpanWithBreakIsNoSpacer", qSpacerBox, "<span id=t><br></span>", false},
    {"PaddingDeclarationIsSpacer", qSpacerBox, "<span id=t style='padding:0'></span>", true},
    {"RuleIsSpacer", qSpacerBox, "<hr id=t>", true},
    {"SingleImageTableWith24Chars", qSingleImageTable, "<table id=t><tr><td><img src='a.png'>abcdefghijklmnopqrstuvwx</td></tr></table>", true},
    {"SingleImageTableWith25Chars", qSingleImageTable, "<table id=t><tr><td><img src='a.png'>abcdefghijklmnopqrstuvwxy</td></tr></table>", false},
    {"SingleImageTableTextInParagraph", qSingleImageTable, "<table id=t><tr><td><img src='a.png'><p>short</p></td></tr></table>", false},
    {"SingleImageTableSecondRow", qSingleImageTable, "<table id=t><tr><td><img src='a.png'></td></tr><tr><td></td></tr></table>", false},
    {"SingleImageTableTwoImages", qSingleImageTable, "<table id=t><tr><td><img src='a.png'><img src='b.png'></td></tr></table>", false},
    {"LinkWithTwoImages", qImageOnly, "<a id=t href='/x'><img src='a.png'><img src='b.png'></a>", true},
    {"LinkWithImageAndWord", qImageOnly, "<a id=t href='/x'><img src='a.png'> word</a>", false},
    {"LinkWithNothingVisible", qImageOnly, "<a id=t href='/x'><img src='a.png' style='display:none'></a>", false},
    {"ParagraphIsNeverImageOnly", qImageOnly, "<p id=t><img src='a.png'></p>", false},
    {"ImageTableIsImageOnly", qImageOnly, "<table id=t><tr><td><img src='a.png'></td></tr></table>", true},
    {"UnlayerRowClass", qBuilderColumn, "<table><tr><td id=t class='u-row'>x</td></tr></table>", true},
    {"UnlayerColumnAlone", qBuilderColumn, "<table><tr><td id=t class='u-col'>x</td></tr></table>", false},
    {"UnlayerColumnAfterOtherClass", qBuilderColumn, "<table><tr><td id=t class='x u-col'>x</td></tr></table>", true},
    {"MjmlColumnBelow", qBuilderColumn, "<table><tr><td id=t><div class='mj-column-per-100'>x</div></td></tr></table>", true},
    {"FullWidthChain", qFullWidthChain,
     "<table><tr><td colspan=2><table><tr><td id=t>x</td></tr></table></td></tr><tr><td>a</td><td>b</td></tr></table>", true},
    {"NarrowOuterCell", qFullWidthChain,
     "<table><tr><td><table><tr><td id=t>x</td></tr></table></td><td>b</td></tr></table>", false},
    {"ButtonWrapperAncestor", qButtonContainer, "<div class='Button-Wrapper'><table><tr><td id=t>x</td></tr></table></div>", true},
    {"NoButtonContainer", qButtonContainer, "<div class='wrapper'><table><tr><td id=t>x</td></tr></table></div>", false},
};

class LayoutCellContentTest : public testing::TestWithParam<TCellCase> {};
TEST_P(LayoutCellContentTest, Answers)
{
  const TCellCase& c = GetParam();
  const TFixture f(c.Body);
  // Has to end the test here. Several of these functions answer false for a null node, so a
  // mistyped id could let a row that expects false pass without asking anything.
  ASSERT_NE(f.Target, nullptr);
  THtmlCssStylesheet* sheet = f.Sheet.get();
  bool answer = false;
  // Each question needs its case here. Without one, answer keeps its initial false and a row
  // expecting false would still pass.
  switch (c.Question) {
  case qBesideTables: answer = HasContentBesideTables(f.Target, f.Style, sheet); break;
  case qNonImage: answer = HasNonImageContent(f.Target, f.Style, sheet); break;
  case qImageOnly: answer = IsImageOnlyContent(f.Target, f.Style, sheet); break;
  case qSpacerBox: answer = IsSpacerBox(f.Target, f.Style, sheet); break;
  case qSingleImageTable: answer = IsSingleImageTable(f.Target); break;
  case qBuilderColumn: answer = HasBuilderColumnClass(f.Target); break;
  case qFullWidthChain: answer = SpansFullWidthChain(f.Target); break;
  case qButtonContainer: answer = InButtonContainer(f.Target); break;
  }
  EXPECT_EQ(answer, c.Expected);
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutCellContentTest, testing::ValuesIn(kCellCases), [](const auto& I) { return std::string(I.param.Name); });

// Pins the null contract: given no node and no sheet, these functions return false instead of
// dereferencing, so a lookup that found nothing may be passed on.
TEST(LayoutCellContent, AbsentNodeAnswersFalse)
{
  const THtmlResolvedStyle s = DefaultResolvedStyle();
  EXPECT_FALSE(HasContentBesideTables(nullptr, s, nullptr));
  EXPECT_FALSE(HasNonImageContent(nullptr, s, nullptr));
  EXPECT_FALSE(HasImageDescendant(nullptr));
  EXPECT_FALSE(IsSingleImageTable(nullptr));
  EXPECT_FALSE(IsImageOnlyContent(nullptr, s, nullptr));
  EXPECT_FALSE(IsSpacerBox(nullptr, s, nullptr));
  float a = 0, b = 0;
  EXPECT_FALSE(IsButtonCell(nullptr, s, nullptr, a, b));
}

struct TButtonCase {
  const char* Name;
  const char* Body;
  bool Expected;
  // Pixels of blank lines before and after the link. Compared only when Expected is true; refused
  // rows carry 0 as a filler.
  float Above, Below;
};
// Blank lines beside the link turn into heights. With a 14px font, the no-break space and its line
// break give 14 x 1.2 = 16.8px above, and the break after the link gives the same below; an
// explicit line-height of 30px is taken as it is. The button-container row is accepted with two
// links to one target, but /A and /a count as two targets. The refused long label has 70
// characters.
const TButtonCase kButtons[] = {
    {"OneShortLink", "<table><tr><td id=t><a href='/go'>Read more</a></td></tr></table>", true, 0, 0},
    {"BlankLinesAroundLink",
     "<table><tr><td id=t style='font-size:14px'>&nbsp;<br><a href='/go'>Read more</a><br></td></tr></table>", true, 16.8f, 16.8f},
    {"LineHeightMeasured", "<table><tr><td id=t style='line-height:30px'><a href='/go'>Go</a><br></td></tr></table>", true, 0, 30},
    {"TwoTargets", "<table><tr><td id=t><a href='/a'>A</a> <a href='/b'>B</a></td></tr></table>", false, 0, 0},
    {"SameTargetDifferentCase", "<table><tr><td id=t><a href='/A'>A</a><a href='/a'>B</a></td></tr></table>", false, 0, 0},
    {"WordsOutsideLink", "<table><tr><td id=t>Click <a href='/go'>here</a></td></tr></table>", false, 0, 0},
    {"ImageInCell", "<table><tr><td id=t><a href='/go'><img src='a.png'></a></td></tr></table>", false, 0, 0},
    {"LabelTooLong",
     "<table><tr><td id=t><a href='/go'>aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffffffffff gggg</a></td></tr></table>", false, 0, 0},
    {"NoLink", "<table><tr><td id=t>plain</td></tr></table>", false, 0, 0},
    {"TwoLinkTablesInButtonContainer",
     "<table class='button-container'><tr><td id=t><table><tr><td><a href='/go' style='width:100%'>Go</a></td></tr></table>"
     "<table><tr><td><a href='/go'>Go</a></td></tr></table></td></tr></table>",
     true, 0, 0},
};
class LayoutButtonCellTest : public testing::TestWithParam<TButtonCase> {};
TEST_P(LayoutButtonCellTest, Answers)
{
  const TButtonCase& c = GetParam();
  const TFixture f(c.Body);
  ASSERT_NE(f.Target, nullptr);
  // No accepted row expects -1, so an accepted cell whose heights were never written fails below.
  float above = -1, below = -1;
  EXPECT_EQ(IsButtonCell(f.Target, f.Style, f.Sheet.get(), above, below), c.Expected);
  if (c.Expected) {
    EXPECT_NEAR(above, c.Above, 0.01);
    EXPECT_NEAR(below, c.Below, 0.01);
  }
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutButtonCellTest, testing::ValuesIn(kButtons), [](const auto& I) { return std::string(I.param.Name); });

struct TAlignCase {
  const char* Name;
  const char* Body;
  bool Expected;
  THtmlTextAlign Align;
};
// Only visible blocks with content have a vote: the empty right-aligned paragraph and the hidden
// one change nothing. A nested table is not entered, so left outside and right inside still gives
// left. Centre beside right makes the answer false, and so does a paragraph that declares no
// alignment.
const TAlignCase kAligns[] = {
    {"AllCentred", "<table><tr><td id=t><p style='text-align:center'>a</p><div style='text-align:center'>b</div></td></tr></table>", true, mtaCenter},
    {"EmptyParagraphIgnored",
     "<table><tr><td id=t><p style='text-align:center'>a</p><p style='text-align:right'></p><p style='text-align:center'>c</p></td></tr></table>",
     true, mtaCenter},
    {"Disagreement", "<table><tr><td id=t><p style='text-align:center'>a</p><p style='text-align:right'>b</p></td></tr></table>", false, mtaAuto},
    {"NestedTableNotEntered",
     "<table><tr><td id=t><p style='text-align:left'>a</p><table><tr><td><p style='text-align:right'>b</p></td></tr></table></td></tr></table>",
     true, mtaLeft},
    {"InlineChildCounts", "<table><tr><td id=t><div style='text-align:right'><span>x</span></div></td></tr></table>", true, mtaRight},
    {"HiddenNotConsidered",
     "<table><tr><td id=t><p style='text-align:left'>a</p><p style='display:none;text-align:right'>b</p></td></tr></table>", true, mtaLeft},
    {"NoAlignedBlock", "<table><tr><td id=t><p>a</p></td></tr></table>", false, mtaAuto},
};
class LayoutUniformAlignTest : public testing::TestWithParam<TAlignCase> {};
TEST_P(LayoutUniformAlignTest, Answers)
{
  const TAlignCase& c = GetParam();
  const TFixture f(c.Body);
  ASSERT_NE(f.Target, nullptr);
  // Seeded with mtaJustify, which no row expects, so returning true without setting the alignment
  // is caught below.
  THtmlTextAlign align = mtaJustify;
  EXPECT_EQ(UniformBlockAlignment(f.Target, f.Style, f.Sheet.get(), align), c.Expected);
  if (c.Expected) {
    EXPECT_EQ(align, c.Align);
  }
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutUniformAlignTest, testing::ValuesIn(kAligns), [](const auto& I) { return std::string(I.param.Name); });

struct TSpacerCase {
  const char* Name;
  const char* Body;
  float Height;  // 0: not a spacer cell
};
// The tallest box counts, not the sum: 10px around 30px gives 30. Only descendants are measured,
// so the cell's own 40px yields to the 20px div inside it. A letter or an image refuses the cell
// although its div has a height. The class is matched as a whole word, so rio-spacers does not
// pass for rio-spacer.
const TSpacerCase kSpacers[] = {
    {"TallestDescendant", "<table><tr><td id=t class='rio-spacer'><div style='height:10px'><div style='height:30px'></div></div></td></tr></table>", 30},
    {"OwnHeightDoesNotCount", "<table><tr><td id=t class='rio-spacer' style='height:40px'><div style='height:20px'></div></td></tr></table>", 20},
    {"HiddenSkipped", "<table><tr><td id=t class='rio-spacer'><div style='display:none;height:50px'></div></td></tr></table>", 0},
    {"TextRefuses", "<table><tr><td id=t class='rio-spacer'><div style='height:20px'>x</div></td></tr></table>", 0},
    {"NoBreakSpaceIsBlank", "<table><tr><td id=t class='rio-spacer'><div style='height:20px'>&nbsp;</div></td></tr></table>", 20},
    {"ImageRefuses", "<table><tr><td id=t class='rio-spacer'><div style='height:20px'><img src='a.png'></div></td></tr></table>", 0},
    {"ClassWordOnly", "<table><tr><td id=t class='rio-spacers'><div style='height:20px'></div></td></tr></table>", 0},
};
class LayoutSpacerCellTest : public testing::TestWithParam<TSpacerCase> {};
TEST_P(LayoutSpacerCellTest, Height)
{
  const TSpacerCase& c = GetParam();
  const TFixture f(c.Body);
  ASSERT_NE(f.Target, nullptr);
  float height = -1;
  EXPECT_EQ(SpacerCellHeight(f.Target, f.Style, f.Sheet.get(), height), c.Height > 0);
  // Checked for refused rows too, unlike the outputs in the button and alignment tests: height
  // starts at -1, so a refusal has to write 0.
  EXPECT_FLOAT_EQ(height, c.Height);
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutSpacerCellTest, testing::ValuesIn(kSpacers), [](const auto& I) { return std::string(I.param.Name); });

TEST(LayoutCellContent, LinkSurfaceAndTargets)
{
  const TFixture f("<table><tr><td id=t><a href='/a'>plain</a><a href='/b' style='background-color:#00f'>b</a></td></tr></table>");
  ASSERT_NE(f.Target, nullptr);
  // The target is compared trimmed and without regard to case, so /B between spaces finds the link
  // to /b, which has the background. IsButtonCell is stricter and keeps /A and /a apart.
  EXPECT_TRUE(LinkHasOwnSurface(f.Target, QStringLiteral(" /B "), f.Sheet.get()));
  EXPECT_FALSE(LinkHasOwnSurface(f.Target, QStringLiteral("/a"), f.Sheet.get()));
  EXPECT_TRUE(LinkHasOwnSurface(f.Target, QString(), f.Sheet.get()));
  int count = 0;
  bool percent = true;
  // Two different targets make the answer false, yet both outputs are still filled in. They start
  // at 0 and true, so the checks below fail if they are left alone.
  EXPECT_FALSE(CollectLinkTarget(f.Target, f.Sheet.get(), count, percent));
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(percent);
  EXPECT_EQ(TextOutsideLinks(f.Target), QString());
}

TEST(LayoutCellContent, BorderSideWidth)
{
  THtmlResolvedStyle s = DefaultResolvedStyle();
  s.BorderEdges.Include(hbeTop);
  s.BorderWidth = 3;
  EXPECT_FLOAT_EQ(BorderSideWidth(s, hbeLeft), 0);
  EXPECT_FLOAT_EQ(BorderSideWidth(s, hbeTop), 3);
  // A width set for one side wins over the common one: 5 instead of 3. Until here the top side had
  // none of its own and fell back to BorderWidth.
  s.BorderSideWidths[hbeTop] = 5;
  EXPECT_FLOAT_EQ(BorderSideWidth(s, hbeTop), 5);
  s.BorderSideWidths[hbeTop] = -2;
  // With the side width and the common width both negative, the result is 0 and not a negative
  // border.
  s.BorderWidth = -1;
  EXPECT_FLOAT_EQ(BorderSideWidth(s, hbeTop), 0);
}

}  // namespace
