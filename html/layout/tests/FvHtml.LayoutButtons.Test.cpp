// Button extraction, one row per rule and per rejection: each fixture is a body whose element
// with id "t" (or data-t="1") is asked, with its parent's style resolved down from the root. The table width
// limits it takes are checked the same way, and the walker and the builder cells are checked
// through BuildHtmlLayout.
#include "html/layout/FvHtml.LayoutButtons.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutTableWidths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The body goes in verbatim between a fixed head and tail, so a fixture can be a bare fragment and
// the parser still sees a whole document.
QString Page(const QString& ABody)
{
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + ABody + QStringLiteral("</body></html>");
}

// Root owns the node tree and Sheet owns the rules. Target points into the tree and
// Context.Stylesheet at the sheet, so neither pointer may be used after the fixture is gone. A
// body without a marked element leaves Target null and ParentStyle at the default, which is why
// the tests assert Target before they use it.
struct TFixture {
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  const THtmlNode* Target = nullptr;
  THtmlResolvedStyle ParentStyle;
  THtmlLayoutBuildContext Context;

  explicit TFixture(const char* ABody)
  {
    const QString html = Page(QString::fromUtf8(ABody));
    Root = ParseHtmlTree(html);
    // Tree and sheet are built from the same text, so style elements and inline styles in a
    // fixture describe the same document. The 800 is the width the sheet is built for.
    Sheet = BuildDocumentStylesheet(html, 800);
    Context.Stylesheet = Sheet.get();
    // Depth-first search with an explicit stack. Children are pushed last to first, so the first
    // child is popped next and the walk runs in document order; the first marked element wins and
    // ends the loop.
    std::vector<const THtmlNode*> stack{Root.get()};
    while (!stack.empty() && !Target) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      // The second marker exists because an id can change the answer under test: HintsNone expects
      // no decoration hints and HintsId, which has an id, expects some. Marking those targets with
      // data-t keeps the marker out of the result.
      if (n->Kind == hnElement && (n->Attr(u"id") == u"t" || n->Attr(u"data-t") == u"1")) Target = n;
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
    }
    // Collects the element ancestors from the parent upwards, inserting each at the front so that
    // the root ends up first. Nodes that are not elements carry no style and are skipped. Target
    // itself stays out, because the functions under test take the parent's style and the node
    // separately.
    std::vector<const THtmlNode*> chain;
    for (const THtmlNode* n = Target ? Target->Parent : nullptr; n; n = n->Parent)
      if (n->Kind == hnElement) chain.insert(chain.begin(), n);
    ParentStyle = DefaultResolvedStyle();
    // Each step feeds the style just resolved in as the parent of the next, so inherited values
    // travel down. Running the chain in the other order would inherit from the wrong element.
    for (const THtmlNode* n : chain) ParentStyle = ResolveNodeStyle(n, ParentStyle, Sheet.get());
  }
};

// A macro rather than a constant, because adjacent string literals join at compile time and the
// fixtures paste it into the middle of a style attribute. The closing semicolon lets more
// declarations follow directly.
#define RED "background-color:#ff0000;"
// Colours are alpha, red, green, blue from the top byte down, so an opaque #0a66c2 in a fixture
// must come back as 0xFF0A66C2.
constexpr TAlphaColor kRed = 0xFFFF0000u, kBlue = 0xFF0A66C2u;

// One extraction and its expected outputs. Text, Href and Shrinks are compared on rejection rows
// too, so those rows hold empty strings and false: a declined element must not leave half-filled
// results behind.
struct TButtonCase {
  const char* Name;
  const char* Body;
  bool Found;
  const char* Text;
  const char* Href;
  bool Shrinks;
  // Since 0 switches the check off, a row cannot assert a fully transparent black background;
  // InlineSpansJoinAsTheyStand, whose link is unpainted, uses 0 for that reason.
  TAlphaColor Background;  // 0: not checked
  float PaddingLeft;       // < 0: not checked
  // Zero is a real expectation here, unlike -1: InlineBlockChipShrinks and
  // NoWidthButtonTableShrinks use 0 in both width fields to assert that the button carries no
  // width at all.
  float WidthPx;           // < 0: not checked
  float WidthPercent;      // < 0: not checked
};

// A 65-character label.
#define LONG_LABEL "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"

// A painted inline link does not shrink by itself: PaintedLinkInParagraph expects false, while a
// link with width:auto or display:inline-block expects true, and a declared 200px turns that back
// to false. The href loses its surrounding spaces. Label parts join according to their display:
// inline spans give "[1]" with nothing between, block spans give "Two lines" with one space, and a
// display:none span adds nothing. When the target is a plain container, as in
// ChildSearchFindsLink, the link below it supplies the label and the text beside it, "intro", is
// left out.
const TButtonCase kButtonCases[] = {
    {"PaintedLinkInParagraph", "<p><a id=t href=' https://x.test/a ' style='" RED "padding:10px 20px;color:#fff'>Buy now</a></p>", true,
     "Buy now", "https://x.test/a", false, kRed, 20, -1, -1},
    {"DecoratedTableLabelTooLong",
     "<table id=t style='border-radius:4px;" RED "'><tr><td><a href=x>" LONG_LABEL "</a></td></tr></table>", false, "", "", false, 0,
     -1, -1, -1},
    {"DecoratedTableTwoLinks",
     "<table id=t style='border-radius:4px;" RED "'><tr><td><a href=x>One</a> <a href=y>Two</a></td></tr></table>", false, "", "",
     false, 0, -1, -1, -1},
    {"BlockLinkWithTwoParagraphs", "<a id=t href=x style='display:block;" RED "'><p>one</p><p>two</p></a>", false, "", "", false, 0, -1,
     -1, -1},
    {"DeclaredWidthAutoShrinks", "<a id=t href=x style='" RED "padding:5px;width:auto'>Go</a>", true, "Go", "x", true, kRed, 5, -1, -1},
    {"DeclaredWidthDoesNotShrink", "<a id=t href=x style='display:inline-block;" RED "width:200px'>Go</a>", true, "Go", "x", false, kRed,
     -1, 200, -1},
    {"InlineBlockChipShrinks", "<a id=t href=x style='display:inline-block;" RED "padding:8px'>Go</a>", true, "Go", "x", true, kRed, 8,
     0, 0},
    {"FullWidthTableGivesPercent",
     "<table width='100%'><tr><td><a id=t href=x style='display:block;" RED "padding:4px'>Go</a></td></tr></table>", true, "Go", "x",
     false, kRed, 4, -1, 100},
    {"RoundedCellFramesPlainLink",
     "<table><tr><td class=btn style='background:#0a66c2;border-radius:4px;padding:12px 24px'><a id=t href=x "
     "style='color:#fff'>Buy</a></td></tr></table>",
     true, "Buy", "x", true, kBlue, -1, -1, -1},
    // A corner radius alone paints nothing: the painted cell around the link gives the colour.
    {"RoundedLinkInPaintedCell",
     "<table class=button><tr><td><table><tr><td style='background:#0a66c2'><a id=t href=x "
     "style='display:inline-block;padding:8px 16px;border-radius:3px;color:#fff'>Mehr lesen</a></td></tr></table></td></tr></table>",
     true, "Mehr lesen", "x", true, kBlue, 16, -1, -1},
    {"SizedPaintedCellIsTheButton",
     "<table style='width:auto'><tr><td width=220 style='background:#0a66c2;border-radius:4px'><a id=t href=x "
     "style='color:#fff;display:inline-block'>Buy</a></td></tr></table>",
     true, "Buy", "x", false, kBlue, -1, 220, -1},
    // A link bordered in its own colour but unpainted keeps the painted cell's colour.
    {"BorderedLinkInPaintedCell",
     "<table><tr><td style='border-radius:6px' bgcolor='#0a66c2'><a id=t href=x style='padding:12px 24px;border:1px solid #0a66c2;"
     "display:inline-block;color:#fff'>Choose a plan</a></td></tr></table>",
     true, "Choose a plan", "x", true, kBlue, 24, -1, -1},
    // A painted chip in the painted cell of a full-width table: the cell shows the table's width.
    {"ChipInPaintedFullWidthCell",
     "<table width='100%' style='border-collapse:separate'><tr><td bgcolor='#0a66c2' style='background:#0a66c2'><a id=t href=x "
     "style='display:inline-block;background:#0a66c2;padding:16px 20px;color:#fff'>Full width</a></td></tr></table>",
     true, "Full width", "x", false, kBlue, 20, -1, 100},
    // In an unpainted full-width table the chip alone shows.
    {"ChipInPlainFullWidthCell",
     "<table width='100%'><tr><td><a id=t href=x style='display:inline-block;" RED "padding:8px'>Go</a></td></tr></table>", true, "Go",
     "x", true, kRed, 8, -1, -1},
    {"NoWidthButtonTableShrinks",
     "<table class=b style='border-radius:5px;" RED "'><tr><td><a id=t href=x>Go</a></td></tr></table>", true, "Go", "x", true, kRed,
     -1, 0, 0},
    {"DefiniteWidthTableKeepsWidth",
     "<table width=200 class=b style='border-radius:5px;" RED "'><tr><td><a id=t href=x style='display:inline-block'>Go</a></td></tr>"
     "</table>",
     true, "Go", "x", false, kRed, -1, 200, -1},
    {"ShapedOneCellTableIsButton",
     "<table id=t style='border:2px solid #000'><tr><td><a href=x style='" RED "padding:6px'>Sign up</a></td></tr></table>", true,
     "Sign up", "x", true, kRed, 6, -1, -1},
    {"HiddenButtonTable",
     "<table id=t class=button style='display:none'><tr><td><a href=x style='" RED "'>Go</a></td></tr></table>", false, "", "", false,
     0, -1, -1, -1},
    {"ButtonElement", "<form><button id=t style='" RED "'>Send</button></form>", true, "Send", "", false, kRed, -1, -1, -1},
    {"InlineSpansJoinAsTheyStand",
     "<table style='border:1px solid #000'><tr><td style='border:1px solid #000'><a id=t href=x><span>[</span>1<span>]</span></a></td>"
     "</tr></table>",
     true, "[1]", "x", true, 0, -1, -1, -1},
    {"BlockSpansPartTheLabel",
     "<p><a id=t href=x style='" RED "padding:3px'><span style='display:block'>Two</span><span style='display:block'>lines</span>"
     "<span style='display:none'>hidden</span></a></p>",
     true, "Two lines", "x", false, kRed, 3, -1, -1},
    {"PlainLinkIsNoButton", "<p><a id=t href=x>Read more</a></p>", false, "", "", false, 0, -1, -1, -1},
    {"CtaClassLink", "<p><a id=t class='cta-main' href=x>Read more</a></p>", true, "Read more", "x", false, 0, -1, -1, -1},
    {"LinkWithImageIsNoButton", "<a id=t href=x style='border:1px solid #000'><img src='a.png' width=10 height=10>Go</a>", false, "", "", false, 0,
     -1, -1, -1},
    {"LinkWithoutHrefIsNoButton", "<a id=t style='border:1px solid #000'>Go</a>", false, "", "", false, 0, -1, -1, -1},
    {"ChildSearchFindsLink", "<div id=t><span>intro</span> <a href=x style='" RED "padding:3px'>Go</a></div>", true, "Go", "x", false,
     kRed, 3, -1, -1},
    {"ChildSearchSkipsWideTable",
     "<div id=t><table><tr><td><a href=x style='" RED "'>Go</a></td><td>a</td><td>b</td></tr></table></div>", false, "", "", false, 0,
     -1, -1, -1},
    {"PercentLinkAroundOneButtonTable",
     "<a id=t class=button href='https://x.test/' style='display:block;width:100%'><table style='" RED "border-radius:6px'><tr><td>"
     "<a href='https://X.test/'>Join</a></td></tr></table></a>",
     true, "Join", "https://x.test/", false, kRed, -1, -1, 100},
};

class LayoutButtonExtractTest : public testing::TestWithParam<TButtonCase> {};
TEST_P(LayoutButtonExtractTest, Extract)
{
  const TButtonCase& c = GetParam();
  TFixture f(c.Body);
  // A fixture whose marker was lost in parsing stops here, before a null node reaches the
  // extraction.
  ASSERT_NE(f.Target, nullptr);
  QString text, href;
  THtmlResolvedStyle style;
  // Starts at true so that a row expecting false, which includes the rejections, passes just when
  // the extraction really wrote the flag. The border test further down starts from false and
  // expects true, covering the other direction.
  bool shrinks = true;
  const bool found = TryExtractButton(f.Context, f.Target, f.ParentStyle, text, href, style, shrinks);
  // A wrong verdict ends the test, since the remaining outputs would then describe a different
  // outcome. A correct rejection goes on to the comparisons below.
  ASSERT_EQ(found, c.Found);
  EXPECT_EQ(text.toStdString(), c.Text);
  EXPECT_EQ(href.toStdString(), c.Href);
  EXPECT_EQ(shrinks, c.Shrinks);
  if (c.Background) {
    EXPECT_EQ(style.BackgroundColor, c.Background);
  }
  if (c.PaddingLeft >= 0) {
    EXPECT_FLOAT_EQ(style.PaddingLeft, c.PaddingLeft);
  }
  if (c.WidthPx >= 0) {
    EXPECT_FLOAT_EQ(style.WidthPx, c.WidthPx);
  }
  if (c.WidthPercent >= 0) {
    EXPECT_FLOAT_EQ(style.WidthPercent, c.WidthPercent);
  }
}
// ValuesIn turns each row into a separate test and the lambda names it after the row, for example
// Layout/LayoutButtonExtractTest.Extract/HiddenButtonTable. GoogleTest needs these names to be
// unique within the suite and free of spaces and punctuation, so a new row needs a fresh one-word
// Name.
INSTANTIATE_TEST_SUITE_P(Layout, LayoutButtonExtractTest, testing::ValuesIn(kButtonCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A painted link keeps the border of its cell when it draws none of its own; its own border wins.
TEST(LayoutButtons, PaintedLinkKeepsItsCellsBorder)
{
  struct TCase {
    const char* Body;
    float Width;
    TAlphaColor Color;
  };
  // Link and cell are both white in both rows, so the border alone shows which source won: 2px
  // blue comes from the cell, 3px red from the link. The first row also shows that a link with its
  // own paint still takes over something from the cell around it.
  const TCase cases[] = {
      {"<table style='border-collapse:separate'><tr><td style='border:2px solid #0a66c2;background:#fff'><a id=t href=x "
       "style='display:inline-block;background:#fff;padding:10px 25px'>Outlined</a></td></tr></table>",
       2, kBlue},
      {"<table style='border-collapse:separate'><tr><td style='border:2px solid #0a66c2;background:#fff'><a id=t href=x "
       "style='display:inline-block;background:#fff;padding:10px 25px;border:3px solid #ff0000'>Outlined</a></td></tr></table>",
       3, kRed},
  };
  // These rows have no names, so every check prints the body to show which one failed. An ASSERT
  // leaves the whole test, and a failure in the first row therefore keeps the second from running.
  for (const TCase& c : cases) {
    TFixture f(c.Body);
    ASSERT_NE(f.Target, nullptr);
    QString text, href;
    THtmlResolvedStyle style;
    bool shrinks = false;
    ASSERT_TRUE(TryExtractButton(f.Context, f.Target, f.ParentStyle, text, href, style, shrinks)) << c.Body;
    EXPECT_TRUE(HasFullBorder(style)) << c.Body;
    EXPECT_FLOAT_EQ(style.BorderWidth, c.Width) << c.Body;
    EXPECT_EQ(style.BorderColor, c.Color) << c.Body;
    EXPECT_EQ(style.BackgroundColor, 0xFFFFFFFFu) << c.Body;
    EXPECT_TRUE(shrinks) << c.Body;
  }
}

// Tells the shared test which function to call, so that four functions of different signatures can
// use one table and one fixture.
enum TPredicate { pButtonTable, pDecorationHints, pLinksTarget, pTableInsideLink };
struct TPredicateCase {
  const char* Name;
  TPredicate Predicate;
  const char* Body;
  bool Expected;
};
// ButtonTableLongText and ButtonTableLayoutShapeSkipsCounts hold the same long label and differ in
// th against td: the td shape is accepted without the length limit. Two rows, three cells or a
// nested table are still refused with td, while role=presentation is accepted without a link. For
// the link target, anchors without href are ignored, and a tree with no link at all answers false
// rather than being true for want of a counterexample.
const TPredicateCase kPredicateCases[] = {
    {"ButtonTableOneLink", pButtonTable, "<table id=t><tr><td><a href=x>Go</a></td></tr></table>", true},
    {"ButtonTableTwoRows", pButtonTable, "<table id=t><tr><td><a href=x>Go</a></td></tr><tr><td>b</td></tr></table>", false},
    {"ButtonTableThreeCells", pButtonTable, "<table id=t><tr><td><a href=x>Go</a></td><td>a</td><td>b</td></tr></table>", false},
    {"ButtonTableNested", pButtonTable, "<table id=t><tr><td><table><tr><td><a href=x>Go</a></td></tr></table></td></tr></table>", false},
    {"ButtonTableImage", pButtonTable, "<table id=t><tr><th><a href=x><img src=a.png>Go</a></th></tr></table>", false},
    {"ButtonTableLongText", pButtonTable, "<table id=t><tr><th><a href=x>" LONG_LABEL "</a></th></tr></table>", false},
    {"ButtonTableLayoutShapeSkipsCounts", pButtonTable, "<table id=t><tr><td><a href=x>" LONG_LABEL "</a></td></tr></table>", true},
    {"ButtonTablePresentationNoLink", pButtonTable, "<table id=t role=presentation><tr><td>text</td></tr></table>", true},
    {"HintsBgcolor", pDecorationHints, "<table data-t=1 bgcolor='#fff'><tr><td>a</td></tr></table>", true},
    {"HintsBoxShadow", pDecorationHints, "<td><div data-t=1 style='Box-Shadow:0 0 1px #000'>a</div></td>", true},
    {"HintsClass", pDecorationHints, "<div><span id=t class=' x '>a</span></div>", true},
    {"HintsNone", pDecorationHints, "<p><span data-t=1 style='color:red'>a</span></p>", false},
    {"HintsId", pDecorationHints, "<p><span data-t=1 id=x>a</span></p>", true},
    {"LinksSameTarget", pLinksTarget, "<div id=t><a href=' HTTPS://x.test/ '>a</a><a>no href</a></div>", true},
    {"LinksOtherTarget", pLinksTarget, "<div id=t><a href='https://x.test/'>a</a><a href='https://y.test/'>b</a></div>", false},
    {"LinksNone", pLinksTarget, "<div id=t>text</div>", false},
    {"InsideLinkOneTable", pTableInsideLink,
     "<a id=t href='https://x.test/' style='display:block;width:100%'><table style='" RED "'><tr><td><a href='https://x.test/'>Join"
     "</a></td></tr></table></a>",
     true},
    {"InsideLinkTwoTables", pTableInsideLink,
     "<a id=t href='https://x.test/' style='display:block;width:100%'><table style='" RED "'><tr><td><a href='https://x.test/'>Join"
     "</a></td></tr></table><table style='" RED "'><tr><td><a href='https://x.test/'>Again</a></td></tr></table></a>",
     false},
    {"InsideLinkWithoutPercentWidth", pTableInsideLink,
     "<a id=t href='https://x.test/' style='display:block'><table style='" RED "'><tr><td><a href='https://x.test/'>Join"
     "</a></td></tr></table></a>",
     false},
};
class LayoutButtonPredicateTest : public testing::TestWithParam<TPredicateCase> {};
TEST_P(LayoutButtonPredicateTest, Answer)
{
  const TPredicateCase& c = GetParam();
  TFixture f(c.Body);
  ASSERT_NE(f.Target, nullptr);
  // Output pointers of FindButtonTableInsideLink. Both start null so that the check on cell below
  // can tell a filled result from an untouched one.
  const THtmlNode *table = nullptr, *cell = nullptr;
  switch (c.Predicate) {
    case pButtonTable: EXPECT_EQ(IsButtonTable(f.Target), c.Expected); break;
    case pDecorationHints: EXPECT_EQ(HasDecorationHints(f.Target), c.Expected); break;
    case pLinksTarget: EXPECT_EQ(AllLinksTarget(f.Target, QStringLiteral("https://x.test/")), c.Expected); break;
    case pTableInsideLink:
      EXPECT_EQ(FindButtonTableInsideLink(f.Target, f.Sheet.get(), table, cell), c.Expected);
      // The cell must be set exactly when the answer is true. With two tables inside the link a
      // candidate does exist, but the refusal has to leave cell null.
      EXPECT_EQ(cell != nullptr, c.Expected);
      break;
  }
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutButtonPredicateTest, testing::ValuesIn(kPredicateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Expected constraints for the table around the target. Unlike TButtonCase there is no "not
// checked" value: a 0 in any width field asserts that no such constraint was reported.
struct TWidthCase {
  const char* Name;
  const char* Body;  // the element with id t is asked
  // False means that nothing constrains the table, and such rows expect 0 in the width fields as
  // well. A table with nothing but a min-width counts as unconstrained.
  bool Answers;
  // The nearest table decides between pixels and percent, and no row has both. A 300px table
  // inside a 100% table reports 300 and no percentage; a 100% table inside a 600px one reports 100
  // percent with 600 as its pixel limit.
  float WidthPx, WidthPercent, MaxWidthPx;
  THtmlTextAlign Align;
  // Centring comes back as two auto margins whether it stems from align on the table, a center
  // element or the align of an enclosing cell. Right alignment wins over margin:0 auto and leaves
  // both flags false.
  bool LeftAuto, RightAuto;
  // Filled by a wrapper whose limit is itself a percentage, such as max-width:80%, which has no
  // pixel value to report. This field and the next have defaults and stand last, so rows that do
  // not need them can stop earlier.
  float MaxWidthPercent = 0;
  float MinWidthPx = 0;
};
// The numbers follow from the box model. ContentBoxMaxWidth: 250 plus 2 x 10 padding plus 2 x 5
// border gives 280, while the same table without content-box stays at 250.
// ContentBoxUnderWrapperLimit: the table's own limit would be 270, but the wrapper's 200 is
// smaller and wins. ContentBoxMinWidth: 200 plus 2 x 10 gives 220. HalfTableInPixelWrapper: 50
// percent of 240 is 120; PercentTableUnderWrapperLimit: 60 percent of 500 is 300.
// PixelWidthBelowMinWidth: the minimum lifts 100 to 200 and is then folded into WidthPx, so
// MinWidthPx is 0.
const TWidthCase kWidthCases[] = {
    {"NoTable", "<p id=t>a</p>", false, 0, 0, 0, mtaAuto, false, false},
    {"FullWidthTable", "<table width='100%'><tr><td id=t>a</td></tr></table>", true, 0, 100, 0, mtaAuto, false, false},
    {"PixelTableInsidePercentTable",
     "<table width='100%'><tr><td><table width=300><tr><td id=t>a</td></tr></table></td></tr></table>", true, 300, 0, 0, mtaAuto,
     false, false},
    {"PercentTableInsidePixelTable",
     "<table width=600><tr><td><table width='100%'><tr><td id=t>a</td></tr></table></td></tr></table>", true, 0, 100, 600, mtaAuto,
     false, false},
    {"CentredTable", "<table align=center width=400><tr><td id=t>a</td></tr></table>", true, 400, 0, 0, mtaCenter, true, true},
    {"RightTableClearsAuto", "<table align=right style='margin:0 auto'><tr><td id=t>a</td></tr></table>", true, 0, 0, 0, mtaRight, false,
     false},
    {"WrapperLimit", "<div style='max-width:500px'><table width='100%'><tr><td id=t>a</td></tr></table></div>", true, 0, 100, 500,
     mtaAuto, false, false},
    {"CentreElementAround", "<center><table><tr><td id=t>a</td></tr></table></center>", true, 0, 0, 0, mtaCenter, true, true},
    {"CellAlignment", "<table><tr><td align=center><table><tr><td id=t>a</td></tr></table></td></tr></table>", true, 0, 0, 0, mtaCenter,
     true, true},
    {"PercentWrapperLimit", "<div style='max-width:80%'><table><tr><td id=t>a</td></tr></table></div>", true, 0, 0, 0, mtaAuto,
     false, false, 80},
    // Under content-box the table's own max-width limits its content box; a wrapper's stays.
    {"ContentBoxMaxWidth",
     "<table style='width:100%;max-width:250px;padding:10px;border:5px solid;box-sizing:content-box'><tr><td id=t>a</td></tr>"
     "</table>",
     true, 0, 100, 280, mtaAuto, false, false},
    {"BorderBoxMaxWidth", "<table style='width:100%;max-width:250px;padding:10px;border:5px solid'><tr><td id=t>a</td></tr></table>",
     true, 0, 100, 250, mtaAuto, false, false},
    {"ContentBoxUnderWrapperLimit",
     "<div style='max-width:200px'><table style='width:100%;max-width:250px;padding:10px;box-sizing:content-box'><tr>"
     "<td id=t>a</td></tr></table></div>",
     true, 0, 100, 200, mtaAuto, false, false},
    // A wrapper's width bounds the container a percentage is taken of: the table gets its share.
    {"HalfTableInPixelWrapper", "<div style='width:240px'><table style='width:50%'><tr><td id=t>a</td></tr></table></div>", true,
     0, 50, 120, mtaAuto, false, false},
    {"PercentTableUnderWrapperLimit", "<div style='max-width:500px'><table width='60%'><tr><td id=t>a</td></tr></table></div>",
     true, 0, 60, 300, mtaAuto, false, false},
    // The table's own minimum beside a width (its content box's under content-box); alone it is left out.
    {"PercentWithMinWidth", "<table style='width:30%;min-width:200px'><tr><td id=t>a</td></tr></table>", true, 0, 30, 0, mtaAuto,
     false, false, 0, 200},
    {"ContentBoxMinWidth",
     "<table style='width:30%;min-width:200px;padding:10px;box-sizing:content-box'><tr><td id=t>a</td></tr></table>", true, 0, 30,
     0, mtaAuto, false, false, 0, 220},
    {"PixelWidthBelowMinWidth", "<table style='width:100px;min-width:200px'><tr><td id=t>a</td></tr></table>", true, 200, 0, 0,
     mtaAuto, false, false},
    {"MinWidthAloneLeftOut", "<table style='min-width:200px'><tr><td id=t>a</td></tr></table>", false, 0, 0, 0, mtaAuto, false,
     false},
    // The wrapper a nested fragment opens with stands for the box it fills.
    {"NestedFragmentWrapperLimitsNothing",
     "<div data-htmlviewer-inherit=1 style='width:100%;max-width:100%'><table><tr><td id=t>a</td></tr></table></div>", false, 0, 0,
     0, mtaAuto, false, false, 0},
};
class LayoutTableWidthTest : public testing::TestWithParam<TWidthCase> {};
TEST_P(LayoutTableWidthTest, Constraints)
{
  const TWidthCase& c = GetParam();
  TFixture f(c.Body);
  ASSERT_NE(f.Target, nullptr);
  THtmlTableWidthConstraints w;
  // The target is the cell or paragraph, not the table, so ParentStyle already includes what the
  // table and its wrappers pass down. The fields are compared after a false answer too, which
  // holds w to its defaults in that case.
  EXPECT_EQ(ResolveTableWidthConstraints(f.Target, f.ParentStyle, f.Sheet.get(), w), c.Answers);
  EXPECT_FLOAT_EQ(w.WidthPx, c.WidthPx);
  EXPECT_FLOAT_EQ(w.WidthPercent, c.WidthPercent);
  EXPECT_FLOAT_EQ(w.MaxWidthPx, c.MaxWidthPx);
  EXPECT_FLOAT_EQ(w.MaxWidthPercent, c.MaxWidthPercent);
  EXPECT_FLOAT_EQ(w.MinWidthPx, c.MinWidthPx);
  EXPECT_EQ(w.Align, c.Align);
  EXPECT_EQ(w.MarginLeftAuto, c.LeftAuto);
  EXPECT_EQ(w.MarginRightAuto, c.RightAuto);
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutTableWidthTest, testing::ValuesIn(kWidthCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The program installs the extraction, so the build reaches it: a link shown as a button becomes
// a call-to-action block, and a call-to-action cell carries the button's chrome.
TEST(LayoutButtons, WalkerAndCellsUseTheExtraction)
{
  // The first link is painted inside a paragraph and should become a block of its own. The second
  // sits in a row with a text cell beside it, so its table is no one-cell card and the button has
  // to survive as a cell with chrome.
  const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(
      Page(QStringLiteral("<p><a href=' https://x.test/send ' style='background-color:#ff0000;padding:6px 14px'><span>Send</span> now</a></p>"
                          "<table role=presentation width='100%'><tr><td>From 10 euros</td><td align=center bgcolor='#0a66c2' "
                          "style='border-radius:4px;padding:12px 24px'><a href=' https://x.test/buy ' "
                          "style='color:#ffffff;text-decoration:none'>Buy now</a></td></tr></table>")),
      800, 0, QString());
  // Both pointers refer into blocks, which is const and lives to the end of the test, so they stay
  // valid after the loop. The first match of each kind is kept.
  const THtmlLayoutBlock* button = nullptr;
  const THtmlLayoutCell* cell = nullptr;
  for (const THtmlLayoutBlock& b : blocks) {
    if (b.Kind == mlbButton && !button) button = &b;
    for (const THtmlLayoutCell& c : b.CellItems)
      if (c.HasInlineChrome && !cell) cell = &c;
  }
  ASSERT_NE(button, nullptr);
  // The span and the text after it join with the space that stands in the source, and the address
  // below has lost its outer spaces.
  EXPECT_EQ(button->MetaText.toStdString(), "Send now");
  EXPECT_EQ(button->MetaUrl.toStdString(), "https://x.test/send");
  EXPECT_EQ(button->SectionKind, mlsCta);
  EXPECT_EQ(button->BackgroundColor, kRed);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->Text.toStdString(), "Buy now");
  EXPECT_EQ(cell->LinkHref.toStdString(), "https://x.test/buy");
  EXPECT_EQ(cell->BackgroundColor, kBlue);
  EXPECT_FLOAT_EQ(cell->BorderRadius, 4);
  // The link declares no padding, so these values come from the cell's "12px 24px": 12 for top and
  // bottom, 24 for left and right.
  EXPECT_FLOAT_EQ(cell->InlineChromePaddingLeft, 24);
  EXPECT_FLOAT_EQ(cell->InlineChromePaddingTop, 12);
}

// A one-cell table around a lone link that the extraction reads as a button becomes one button
// block in the table's place; one row per rule and decline.
struct TCardCase {
  const char* Name;
  const char* Body;
  bool Card;  // one button block and no table row
  // Read for card rows alone; a declined row returns before these are compared, and its false
  // values assert nothing.
  bool InlineBlock, LeftAuto, RightAuto;
};
// FramedTableShrinks and CentredByItsCell use the same inner table; the second adds an outer cell
// with align=center, which must show up as two auto margins on the button. The declined rows each
// carry one obstacle: a pixel width on the cell, text beside the link, or a button class on the
// table.
const TCardCase kCardCases[] = {
    {"PaintedCell",
     "<table role=presentation width='100%'><tr><td bgcolor='#0a66c2' style='border-radius:4px;padding:12px 24px'>"
     "<a href='https://x.test/go' style='color:#fff'>Go now</a></td></tr></table>",
     true, false, false, false},
    {"FramedTableShrinks",
     "<table role=presentation style='border-radius:6px;background:#0a66c2'><tr><td style='padding:10px 20px'>"
     "<a href='https://x.test/go' style='color:#fff'>Go now</a></td></tr></table>",
     true, true, false, false},
    {"CentredByItsCell",
     "<table role=presentation width='100%'><tr><td align=center>"
     "<table role=presentation style='border-radius:6px;background:#0a66c2'><tr><td style='padding:10px 20px'>"
     "<a href='https://x.test/go' style='color:#fff'>Go now</a></td></tr></table></td></tr></table>",
     true, true, true, true},
    {"SizedCellStaysACell",
     "<table role=presentation><tr><td style='background-color:#0a66c2;border-radius:8px;width:200px;padding:14px 0'>"
     "<a href='https://x.test/go' style='color:#fff'>Go now</a></td></tr></table>",
     false, false, false, false},
    {"TextBesideTheLinkStaysACell",
     "<table role=presentation width='100%'><tr><td bgcolor='#0a66c2' style='padding:12px 24px'>"
     "Read: <a href='https://x.test/go' style='color:#fff'>Go now</a></td></tr></table>",
     false, false, false, false},
    {"ButtonClassTableIsNoCard",
     "<table role=presentation class='btn-button'><tr><td bgcolor='#0a66c2' style='padding:12px 24px'>"
     "<a href='https://x.test/go' style='color:#fff'>Go now</a></td></tr></table>",
     false, false, false, false},
};
class LayoutButtonCardTest : public testing::TestWithParam<TCardCase> {};
TEST_P(LayoutButtonCardTest, Card)
{
  const TCardCase& k = GetParam();
  const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(Page(QString::fromUtf8(k.Body)), 600, 0, QString());
  int buttons = 0, rows = 0;
  const THtmlLayoutBlock* button = nullptr;
  for (const THtmlLayoutBlock& b : blocks) {
    // Adds the comparison's bool result, 0 or 1, so rows counts the table row blocks.
    rows += b.Kind == mlbTableRow;
    if (b.Kind == mlbButton) {
      ++buttons;
      button = &b;
    }
  }
  // For a declined table it is enough that no button block appeared; how the table is laid out
  // instead is left open here.
  if (!k.Card) {
    EXPECT_EQ(buttons, 0);
    return;
  }
  ASSERT_EQ(buttons, 1);
  // No table row may remain beside the button. In CentredByItsCell this covers the outer table as
  // well, which has to vanish together with the inner one.
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(button->MetaText.toStdString(), "Go now");
  EXPECT_EQ(button->MetaUrl.toStdString(), "https://x.test/go");
  EXPECT_EQ(button->SectionKind, mlsCta);
  EXPECT_EQ(button->BackgroundColor, kBlue);
  EXPECT_EQ(button->IsInlineBlock, k.InlineBlock);
  // A shrinking button must report no width of either kind, or the table's width would compete
  // with the size taken from the label.
  if (k.InlineBlock) {
    EXPECT_FLOAT_EQ(button->WidthPx, 0);
    EXPECT_FLOAT_EQ(button->WidthPercent, 0);
  }
  EXPECT_EQ(button->MarginLeftAuto, k.LeftAuto);
  EXPECT_EQ(button->MarginRightAuto, k.RightAuto);
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutButtonCardTest, testing::ValuesIn(kCardCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
