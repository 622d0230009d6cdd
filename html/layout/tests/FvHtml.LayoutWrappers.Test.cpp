// Wrapper tables and pass-through wrappers, one row per rule and per rejection: each fixture is
// a body whose element with id "t" is asked, with its style resolved down from the root. The
// walk through them is judged by BuildHtmlLayout, and by Chromium's innerText of the same pages.
#include "html/layout/FvHtml.LayoutWrappers.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutSerialize.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// simplified() trims both ends and turns each run of whitespace, line breaks included, into one
// space, so comparisons through it see words and their order but not spacing.
QString Normalised(const QString& AText) { return AText.simplified(); }

// The body is pasted in as it stands, with no escaping, so a fixture must be valid body markup.
// The doctype matters because without it HTML rules put the page in quirks mode, where tables take
// fewer inherited styles.
QString Page(const QString& ABody)
{
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + ABody + QStringLiteral("</body></html>");
}

// Target is a raw pointer into the tree that Root owns, so it and any cell found below it are
// valid only while the fixture lives. A body without id "t" leaves Target null and Style at the
// defaults, which is why each test asserts Target before it asks anything.
struct TFixture {
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  const THtmlNode* Target = nullptr;
  THtmlResolvedStyle Style;

  explicit TFixture(const QString& ABody)
  {
    const QString html = Page(ABody);
    Root = ParseHtmlTree(html);
    // The sheet is built from the same string as the tree, so rules and nodes belong to the same
    // document.
    Sheet = BuildDocumentStylesheet(html, 800);
    // A depth-first walk with its own stack instead of recursion. It ends as soon as Target is
    // set, so the first match in document order wins when an id is repeated.
    std::vector<const THtmlNode*> stack{Root.get()};
    while (!stack.empty() && !Target) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      if (n->Kind == hnElement && n->Attr(u"id") == u"t") Target = n;
      // Children go on in reverse because the stack hands back the last one pushed: for children
      // a, b, c the push order c, b, a makes a the next node visited.
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
    }
    // The walk goes up from the target, and inserting at the front turns that into root-first
    // order. Nodes that are not elements, such as the document node, are left out.
    std::vector<const THtmlNode*> chain;
    for (const THtmlNode* n = Target; n; n = n->Parent)
      if (n->Kind == hnElement) chain.insert(chain.begin(), n);
    Style = DefaultResolvedStyle();
    // Style holds the parent's result when it is passed in and the node's own result afterwards.
    // The chain must therefore run from the root down, or inherited values would come from the
    // wrong element.
    for (const THtmlNode* n : chain) Style = ResolveNodeStyle(n, Style, Sheet.get());
  }
};

// Picks the function a row is put to. A new value needs its own case in the switch of the Answers
// test, or answer stays false and rows that expect false pass without asking anything.
enum TQuestion { qCentering, qPassThrough, qUnwrappable, qSingleColumn, qBodyLevel, qMediaCard };

// Name becomes part of the test's name, so it must be unique within the table and hold only
// letters, digits and underscores.
struct TWrapperCase {
  const char* Name;
  TQuestion Question;
  const char* Body;
  bool Expected;
};

// A macro and not a constant, because the rows rely on the compiler joining adjacent string
// literals.
#define INNER "<table role=\"presentation\"><tr><td>inner content</td></tr></table>"
// The tag is left open on purpose: a row goes on with either "><tr>" or further attributes such as
// bgcolor, and must supply the closing bracket itself.
#define WIDE_CENTRED "<table id=t role=\"presentation\" width=\"100%\" align=\"center\""

// Most rejections change one thing in a fixture that is otherwise accepted, so a failing row
// points at its rule. For example, the white band on a white page is looked through, while the
// same band inside a #ddd div, where it would be visible, is kept. When adding a rejection, keep
// the rest of the fixture acceptable, or it may be refused for another reason.
const TWrapperCase kWrapperCases[] = {
    {"CentringFullWidthAroundTable", qCentering, WIDE_CENTRED "><tr><td>" INNER "</td></tr></table>", true},
    {"CentringWhiteBandOnWhite", qCentering, WIDE_CENTRED " bgcolor=\"#ffffff\"><tr><td>" INNER "</td></tr></table>", true},
    {"CentringGreyBandKept", qCentering, WIDE_CENTRED " bgcolor=\"#eeeeee\"><tr><td>" INNER "</td></tr></table>", false},
    {"CentringWhiteBandOnGreyKept", qCentering,
     "<div style=\"background:#ddd\">" WIDE_CENTRED " bgcolor=\"#ffffff\"><tr><td>" INNER "</td></tr></table></div>", false},
    {"CentringNotCentred", qCentering, "<table id=t role=\"presentation\" width=\"100%\"><tr><td>" INNER "</td></tr></table>", false},
    {"CentringButtonClass", qCentering,
     "<table id=t role=\"presentation\" class=\"mybuttonwrap\" width=\"100%\" align=\"center\"><tr><td>" INNER "</td></tr></table>",
     false},
    {"CentringPaddedTableKept", qCentering, WIDE_CENTRED " style=\"padding:10px\"><tr><td>" INNER "</td></tr></table>", false},
    {"CentringBorderedCellKept", qCentering, WIDE_CENTRED "><tr><td style=\"border:1px solid #000\">" INNER "</td></tr></table>",
     false},
    {"CentringTwoCellsKept", qCentering, WIDE_CENTRED "><tr><td>" INNER "</td><td>x</td></tr></table>", false},
    {"CentringHiddenCell", qCentering, WIDE_CENTRED "><tr><td style=\"display:none\">" INNER "</td></tr></table>", false},
    {"CentringNoTableNoMedia", qCentering, WIDE_CENTRED "><tr><td><p>just text</p></td></tr></table>", false},
    {"CentringSizedMediaCard", qCentering,
     "<div><p>before</p><table id=t role=\"presentation\" width=\"300\" style=\"width:300px\" align=\"center\"><tr><td>"
     "<img src=\"a.png\" width=\"300\"></td></tr></table></div>",
     true},
    {"PassThroughPlainDiv", qPassThrough, "<div id=t>" INNER "</div>", true},
    {"PassThroughPaddedDivKept", qPassThrough, "<div id=t style=\"padding:10px\">" INNER "</div>", false},
    {"PassThroughBuilderRowWithColour", qPassThrough, "<div id=t class=\"u-row\" style=\"display:table;background:#eee\">" INNER "</div>",
     true},
    {"PassThroughDirectTextKept", qPassThrough, "<div id=t>words " INNER "</div>", false},
    {"PassThroughNoTable", qPassThrough, "<div id=t><p>para</p></div>", false},
    {"PassThroughSizedKept", qPassThrough, "<section id=t style=\"max-width:600px\">" INNER "</section>", false},
    {"PassThroughSpanIsNoWrapper", qPassThrough, "<span id=t>" INNER "</span>", false},
    {"UnwrappableAroundTable", qUnwrappable, "<table id=t><tr><td>" INNER "</td></tr></table>", true},
    {"UnwrappableMjmlColumn", qUnwrappable, "<table id=t class=\"mj-column-per-100\"><tr><td><p>text</p></td></tr></table>", true},
    {"UnwrappableButtonKept", qUnwrappable, "<table id=t class=\"btn-button\"><tr><td>" INNER "</td></tr></table>", false},
    {"UnwrappableTwoColumnGridKept", qUnwrappable,
     "<table id=t><tr><td><table><tr><td><img src=\"a.png\"><a href=\"/a\">a</a></td><td><img src=\"b.png\"><a href=\"/b\">b</a></td>"
     "</tr></table></td></tr></table>",
     false},
    {"SingleColumnWrapperClass", qSingleColumn, "<table id=t class=\"wrapper\"><tr><td><p>a</p></td></tr><tr><td><p>b</p></td></tr></table>",
     true},
    {"SingleColumnTwoColumnsKept", qSingleColumn, "<table id=t class=\"wrapper\"><tr><td>a</td><td>b</td></tr></table>", false},
    {"UnwrappableStylingBlockCell", qUnwrappable, "<table id=t><tr><td class=\"stylingblock-content-wrapper\">words</td></tr></table>", true},
    {"UnwrappableHiddenCell", qUnwrappable, "<table id=t><tr><td style=\"display:none\">" INNER "</td></tr></table>", false},
    {"UnwrappableHeaderCellKept", qUnwrappable, "<table id=t><tr><th>just some words</th></tr></table>", false},
    {"SingleColumnButtonKept", qSingleColumn, "<table id=t class=\"wrapper button\"><tr><td><p>a</p></td></tr></table>", false},
    {"SingleColumnBandedKept", qSingleColumn,
     "<table id=t class=\"wrapper\"><tr><td bgcolor=\"#eeeeee\"><p>a</p></td></tr><tr><td><p>b</p></td></tr>"
     "<tr><td bgcolor=\"#dddddd\"><p>c</p></td></tr><tr><td bgcolor=\"#cccccc\"><p>d</p></td></tr></table>",
     false},
    {"SingleColumnHeaderCellKept", qSingleColumn, "<table id=t><tr><th>words only</th></tr></table>", false},
    {"PassThroughBuilderColumnCell", qPassThrough, "<div id=t class=\"u-col\" style=\"display:table-cell;padding:4px\">" INNER "</div>",
     true},
    {"BodyLevelFourDivs", qBodyLevel, "<div><div><div><div><table id=t><tr><td>x</td></tr></table></div></div></div></div>", true},
    {"BodyLevelFiveDivs", qBodyLevel, "<div><div><div><div><div><table id=t><tr><td>x</td></tr></table></div></div></div></div></div>",
     false},
    {"BodyLevelDivWithSibling", qBodyLevel, "<div><p>side</p><table id=t><tr><td>x</td></tr></table></div>", false},
    {"MediaCardCentredImage", qMediaCard,
     "<table id=t role=\"presentation\" width=\"300\" align=\"center\"><tr><td><img src=\"a.png\"></td></tr></table>", true},
    {"MediaCardWithParagraphKept", qMediaCard,
     "<table id=t role=\"presentation\" width=\"300\" align=\"center\"><tr><td><img src=\"a.png\"><p>caption</p></td></tr></table>",
     false},
    {"MediaCardUncentredKept", qMediaCard, "<table id=t role=\"presentation\" width=\"300\"><tr><td><img src=\"a.png\"></td></tr></table>",
     false},
};

class LayoutWrapperTest : public testing::TestWithParam<TWrapperCase> {};

TEST_P(LayoutWrapperTest, Answers)
{
  const TWrapperCase& c = GetParam();
  const TFixture f(QString::fromUtf8(c.Body));
  ASSERT_NE(f.Target, nullptr);
  // These two are filled through reference parameters by the centring and the unwrappable
  // questions only; for the other four, cell stays null.
  const THtmlNode* cell = nullptr;
  THtmlResolvedStyle out;
  bool answer = false;
  // All the functions get the style resolved down from the root, so inherited values and
  // attributes such as align count as they would on a full page.
  switch (c.Question) {
    case qCentering: answer = TryUnwrapCenteringTable(f.Target, f.Style, f.Sheet.get(), cell, out); break;
    case qPassThrough: answer = IsPassThroughSectionWrapper(f.Target, f.Style); break;
    case qUnwrappable: answer = IsUnwrappableCellTable(f.Target, f.Style, f.Sheet.get(), cell, out); break;
    case qSingleColumn: answer = IsSingleColumnWrapperTable(f.Target, f.Style, f.Sheet.get()); break;
    case qBodyLevel: answer = IsBodyLevelTable(f.Target); break;
    case qMediaCard: answer = IsCenteredMediaCardTable(f.Target, f.Style, f.Sheet.get()); break;
  }
  EXPECT_EQ(answer, c.Expected);
  // A yes must also name the cell whose content replaces the table. After a no the value of cell
  // is not looked at, so nothing here fixes what a refusal leaves in it.
  if (answer && (c.Question == qCentering || c.Question == qUnwrappable)) {
    EXPECT_TRUE(cell && cell->IsElement(u"td"));
  }
}

// The row's name replaces the default index, giving names such as
// Layout/LayoutWrapperTest.Answers/CentringNotCentred that can be used in a test filter and
// survive reordering of the table.
INSTANTIATE_TEST_SUITE_P(Layout, LayoutWrapperTest, testing::ValuesIn(kWrapperCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Expected is alpha, red, green, blue from the high byte down, so an opaque #00ff00 is 0xFF00FF00.
// 0 stands for no backdrop found.
struct TBackdropCase {
  const char* Name;
  const char* Body;
  TAlphaColor Expected;
};

// The rows fix the search order going up. A coloured cell inside a rounded card answers with its
// own green before the card is reached, and a card with rounded corners alone gives 0, not its
// blue. A coloured span is passed over, so the red div behind it is the answer.
const TBackdropCase kBackdropCases[] = {
    {"NoneAbove", "<div><p id=t>x</p></div>", 0},
    {"CellInsideRoundedCard", "<div style=\"background:#0000ff;border-radius:8px\"><table><tr><td bgcolor=\"#00ff00\"><p id=t>x</p></td></tr></table></div>",
     0xFF00FF00u},
    {"OnlyRoundedCard", "<div style=\"background:#0000ff;border-radius:8px\"><p id=t>x</p></div>", 0},
    {"NearestWins", "<div style=\"background:#ff0000\"><section style=\"background:#00ff00\"><p id=t>x</p></section></div>", 0xFF00FF00u},
    {"SpanIsNoBackdrop", "<div style=\"background:#ff0000\"><span style=\"background:#00ff00\"><b id=t>x</b></span></div>", 0xFFFF0000u},
};

class LayoutBackdropTest : public testing::TestWithParam<TBackdropCase> {};

TEST_P(LayoutBackdropTest, Colour)
{
  const TFixture f(QString::fromUtf8(GetParam().Body));
  ASSERT_NE(f.Target, nullptr);
  // Only the node and the sheet are passed, not the fixture's style: the colours asked for belong
  // to the ancestors.
  EXPECT_EQ(InheritedBackdropColor(f.Target, f.Sheet.get()), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Layout, LayoutBackdropTest, testing::ValuesIn(kBackdropCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(LayoutWrappers, MergeFoldsTheWrapperIntoTheContent)
{
  // Outer is the wrapper and inner the content. The numbers are picked so that different ways of
  // combining two values give different results wherever both sides set one.
  THtmlResolvedStyle outer = DefaultResolvedStyle(), inner = DefaultResolvedStyle(), out;
  outer.WidthPx = 600;
  outer.Opacity = inner.Opacity = 0.5f;
  outer.MarginTop = 10;
  inner.MarginTop = 5;
  outer.BackgroundColor = 0xFF112233u;
  outer.BorderRadius = 4;
  inner.BorderRadius = 6;
  outer.TextAlign = mtaCenter;
  outer.PaddingLeft = 7;
  inner.PaddingLeft = 3;
  outer.MarginLeftAuto = true;
  // Two filters of 0.75 add up to 1.5, and the expected value is 1, so this pair tests the upper
  // limit; smaller values would leave it untested.
  outer.FilterGrayscale = inner.FilterGrayscale = 0.75f;
  outer.TransformOriginX = 10;
  inner.FontColor = 0xFF00FF00u;
  MergeWrapperStyle(out, outer, inner);
  EXPECT_EQ(out.WidthPx, 600);
  // The width of 600 comes from the wrapper, whose padding is not carried over, so it has to be
  // read as a border box: the content's own padding then sits inside the 600 and does not widen
  // it.
  EXPECT_EQ(out.BoxSizingKind, mbxBorderBox);
  // Opacities multiply, 0.5 times 0.5, as they do for one translucent box inside another.
  EXPECT_FLOAT_EQ(out.Opacity, 0.25f);
  // Margins add up, 10 plus 5, because both boxes pushed the content down.
  EXPECT_EQ(out.MarginTop, 15);
  EXPECT_EQ(out.BackgroundColor, 0xFF112233u);
  EXPECT_EQ(out.BorderRadius, 6);
  EXPECT_EQ(out.TextAlign, mtaCenter);
  // The content's padding wins: 3, and neither the wrapper's 7 nor the sum of 10.
  EXPECT_EQ(out.PaddingLeft, 3);
  EXPECT_TRUE(out.MarginLeftAuto);
  // Only the left side was set to auto, so this shows that the two sides are carried over
  // separately.
  EXPECT_FALSE(out.MarginRightAuto);
  EXPECT_FLOAT_EQ(out.FilterGrayscale, 1);
  EXPECT_EQ(out.TransformOriginX, 10);
  EXPECT_EQ(out.FontColor, 0xFF00FF00u);
  // A content width of its own stays, and so does its box sizing.
  inner.WidthPx = 200;
  // The same out is used again, still holding 600 and border box from the first merge. Expecting
  // 200 and content box therefore also shows that a merge leaves no old width or box sizing
  // behind.
  MergeWrapperStyle(out, outer, inner);
  EXPECT_EQ(out.WidthPx, 200);
  EXPECT_EQ(out.BoxSizingKind, mbxContentBox);
}

// The centring wrapper gives no table row of its own: the content's rows take its place.
const char* const kCentringPage = "<table role=\"presentation\" width=\"100%\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
                                  "<table role=\"presentation\"><tr><td>left words</td><td>right words</td></tr></table></td></tr></table>";

TEST(LayoutWrappers, WalkLooksThroughTheCentringTable)
{
  const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(Page(QString::fromUtf8(kCentringPage)), 600, 0, QString());
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].Kind, mlbTableRow);
  // Two cells identify the row as the content's own. The wrapper's row has a single cell, so a
  // wrapper that was kept would fail here.
  ASSERT_EQ(blocks[0].CellItems.size(), 2);
  EXPECT_EQ(blocks[0].CellItems[0].Text, QStringLiteral("left words"));
  EXPECT_EQ(blocks[0].CellItems[1].Text, QStringLiteral("right words"));
}

TEST(LayoutWrappers, WalkPassesThroughThePlainDiv)
{
  const QList<THtmlLayoutBlock> blocks =
      BuildHtmlLayout(Page(QStringLiteral("<div><table><tr><td>a1</td><td>b1</td></tr></table></div><p>after</p>")), 600, 0, QString());
  // One block for the row and one for the paragraph: the div adds none of its own.
  ASSERT_EQ(blocks.size(), 2);
  EXPECT_EQ(blocks[0].Kind, mlbTableRow);
  EXPECT_EQ(blocks[1].Kind, mlbParagraph);
}

// Far more nested wrapper tables than the parser keeps open (it places the deeper ones side by
// side): bounded, and the text arrives once, in a cell or in the nested HTML it carries.
TEST(LayoutWrappers, DeepWrapperTablesAreBounded)
{
  // Deep enough that work or stack use growing badly with the nesting would show up as a hang or a
  // crash, before any expectation is reached.
  const int n = 10000;
  const QString open = QStringLiteral("<table role=\"presentation\" width=\"100%\" align=\"center\"><tr><td>");
  const QString close = QStringLiteral("</td></tr></table>");
  const QString html = Page(open.repeated(n) + QStringLiteral("<p>deep text</p>") + close.repeated(n));
  const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(html, 600, 0, QString());
  const QString needle = QStringLiteral("deep text");
  // Counts each place the text can end up. A total of 0 means it was lost, 2 or more that some
  // level passed it on twice.
  int found = 0;
  for (const THtmlLayoutBlock& b : blocks) {
    found += HtmlLayoutBlockText(b).count(needle) + b.NestedHtml.count(needle);
    // One form per cell, tried in the order Text, NestedHtml, ContentHtml, since a cell holding
    // the same words in two forms would otherwise be counted twice.
    for (const THtmlLayoutCell& c : b.CellItems)
      found += !c.Text.isEmpty() ? c.Text.count(needle) : !c.NestedHtml.isEmpty() ? c.NestedHtml.count(needle) : c.ContentHtml.count(needle);
  }
  EXPECT_EQ(found, 1);
  // A small fixed limit, unrelated to n: the 10000 levels must not leave a block each.
  EXPECT_LT(blocks.size(), 64);
}


// A chain of centring tables, each with text beside the next and no table of columns below:
// every one but the innermost (which holds no table) is looked through, so each level's text
// arrives once as a paragraph of its own and the innermost stays a row.
TEST(LayoutWrappers, NestedCentringChainIsLookedThroughAtEveryLevel)
{
  // The nesting has to stay shallow enough for the parser to keep every level open, because the
  // test expects exactly one block for each level.
  const int n = 40;
  const QString open = QStringLiteral("<table role=\"presentation\" width=\"100%\" align=\"center\"><tr><td><p>") +
                       QStringLiteral("<span>level words</span> ").repeated(24) + QStringLiteral("</p>");
  const QString close = QStringLiteral("</td></tr></table>");
  const QList<THtmlLayoutBlock> blocks =
      BuildHtmlLayout(Page(open.repeated(n) + QStringLiteral("<p>inner words</p>") + close.repeated(n)), 600, 0, QString());
  // The 40 blocks are 39 paragraphs, one per table looked through, and the row of the innermost
  // table.
  ASSERT_EQ(blocks.size(), n);
  // Stops one short of n, since the last block is the row checked after the loop.
  for (int i = 0; i + 1 < n; ++i) {
    EXPECT_EQ(blocks[i].Kind, mlbParagraph) << i;
    // Exactly 24 means the level's text is complete and that no text of the level above or below
    // was folded into the same block.
    EXPECT_EQ(HtmlLayoutBlockText(blocks[i]).count(QStringLiteral("level words")), 24) << i;
  }
  EXPECT_EQ(blocks.back().Kind, mlbTableRow);
  ASSERT_EQ(blocks.back().CellItems.size(), 1);
  // The innermost cell, alone in its row, keeps its two paragraphs and the space between them as HTML.
  EXPECT_TRUE(blocks.back().CellItems[0].ContentHtml.contains(QStringLiteral("inner words")));
}

// A table whose HTML is far longer than one container may carry.
QString LongTable()
{
  QString rows;
  // arg() replaces both places marked %1, so i = 7 gives "row 7 of the long table" and "second
  // cell 7". The count of 420 and the last row's number, 419, are repeated in the tests below and
  // must change together with this loop.
  for (int i = 0; i < 420; ++i) rows += QStringLiteral("<tr><td>row %1 of the long table</td><td>second cell %1</td></tr>").arg(i);
  return QStringLiteral("<table role=\"presentation\">") + rows + QStringLiteral("</table>");
}

// LongContent chooses between the long table and a single short row, because the split depends on
// the size of the content as well as on the wrapper's style.
struct TSplitCase {
  const char* Name;
  const char* Style;  // the wrapper's style attribute
  bool LongContent;
  float Top, Bottom;  // the spacers' heights, 0 for none; both 0: no split
};

// One row per rule and rejection of the split.
const TSplitCase kSplitCases[] = {
    {"TopAndBottom", "padding:24px 0 16px", true, 24, 16},
    {"TopOnly", "padding-top:30px", true, 30, 0},
    {"BottomOnlyWithMargin", "padding-bottom:12px;margin:0 20px", true, 0, 12},
    {"ShortContentIsAContainer", "padding:24px 0", false, 0, 0},
    {"SidePaddingKept", "padding:24px 8px", true, 0, 0},
    {"PaintedKept", "padding:24px 0;background-color:#eeeeee", true, 0, 0},
    {"BorderKept", "padding:24px 0;border:1px solid #000", true, 0, 0},
    {"TooMuchPaddingKept", "padding:240px 0 10px", true, 0, 0},
};

class LayoutLargePaddedTest : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(LayoutLargePaddedTest, SplitsIntoSpacersAndContent)
{
  const TSplitCase& k = GetParam();
  const QString content = k.LongContent ? LongTable() : QStringLiteral("<table role=\"presentation\"><tr><td>short one</td></tr></table>");
  // The paragraphs on either side give the wrapper known neighbours, so the spacers can be checked
  // by position and not only by number.
  const QList<THtmlLayoutBlock> blocks =
      BuildHtmlLayout(Page(QStringLiteral("<p>before</p><div style=\"") + QString::fromUtf8(k.Style) + QStringLiteral("\">") + content +
                           QStringLiteral("</div><p>after</p>")),
                      600, 0, QString());
  // Fatal, because first(), last() and the index arithmetic below need blocks to work on.
  ASSERT_GE(blocks.size(), 3);
  EXPECT_EQ(HtmlLayoutBlockText(blocks.first()), QStringLiteral("before"));
  EXPECT_EQ(HtmlLayoutBlockText(blocks.last()), QStringLiteral("after"));
  // Spacers: empty containers of the padding's height, under paths that box nothing after them.
  std::vector<std::pair<qsizetype, float>> spacers;
  int containers = 0, rows = 0;
  for (qsizetype i = 0; i < blocks.size(); ++i) {
    const THtmlLayoutBlock& b = blocks[i];
    rows += b.Kind == mlbTableRow;
    if (b.Kind != mlbContainer) continue;
    ++containers;
    // An empty container alone is not enough: the path must also have a step starting with
    // "padding-", which sets a spacer apart from another container without content. The index is
    // kept along with the height for the position checks.
    if (b.NestedHtml.isEmpty() && b.SourceNodePath.contains(QStringLiteral("/padding-"))) spacers.emplace_back(i, b.HeightPx);
  }
  const bool split = k.Top > 0 || k.Bottom > 0;
  // For the rejections only the absence of spacers is checked, not the shape in which the wrapper
  // is kept.
  if (!split) {
    EXPECT_TRUE(spacers.empty());
    return;
  }
  EXPECT_EQ(rows, 420);
  // Every container is a spacer, so none of the long content is still carried as nested HTML in a
  // container.
  EXPECT_EQ(containers, int(spacers.size()));
  // One spacer for each side with padding: a side of 0 must not leave a spacer of no height. For
  // TopOnly this is 1 + 0.
  ASSERT_EQ(spacers.size(), size_t(k.Top > 0) + size_t(k.Bottom > 0));
  if (k.Top > 0) {
    // Index 0 is the paragraph "before", so the top spacer comes directly ahead of the content.
    EXPECT_EQ(spacers.front().first, 1);
    EXPECT_FLOAT_EQ(spacers.front().second, k.Top);
  }
  if (k.Bottom > 0) {
    // The last index is the paragraph "after", so the bottom spacer is the one just before it.
    // With both spacers and the 420 rows that makes 424 blocks, and the index is 422.
    EXPECT_EQ(spacers.back().first, blocks.size() - 2);
    EXPECT_FLOAT_EQ(spacers.back().second, k.Bottom);
  }
  for (const auto& [index, height] : spacers) {
    const QString path = blocks[index].SourceNodePath;
    // A later block whose path continued a spacer's path would count as lying inside it. The slash
    // is added so that a path which merely begins with the same letters does not match.
    for (qsizetype j = index + 1; j < blocks.size(); ++j) EXPECT_FALSE(blocks[j].SourceNodePath.startsWith(path + u'/')) << k.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutLargePaddedTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The split keeps the wrapper's side margins on its content.
TEST(LayoutWrappers, SplitContentKeepsTheSideMargins)
{
  const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(
      Page(QStringLiteral("<div style=\"padding:10px 0;margin:0 40px\">") + LongTable() + QStringLiteral("</div>")), 600, 0, QString());
  int rows = 0;
  for (const THtmlLayoutBlock& b : blocks)
    if (b.Kind == mlbTableRow) {
      // Counted so that the margin checks cannot pass by never running; the total is compared
      // after the loop.
      ++rows;
      // 8 of them are the body's.
      EXPECT_FLOAT_EQ(b.MarginLeft, 48);
      // The same sum as on the left: 40 from the wrapper and 8 from the body.
      EXPECT_FLOAT_EQ(b.MarginRight, 48);
    }
  EXPECT_EQ(rows, 420);
}

// Nested padded wrappers around a long table: at most two spacers per wrapper and every row
// once; far deeper than the parser keeps open (it flattens the rest), bounded, the text once.
TEST(LayoutWrappers, DeepPaddedWrappersAreBounded)
{
  // The smaller depth is one at which every row must still arrive as a block; the larger one tests
  // the limits.
  for (const int n : {200, 3000}) {
    const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(
        Page(QStringLiteral("<div style=\"padding:10px 0\">").repeated(n) + LongTable() + QStringLiteral("</div>").repeated(n)), 600, 0,
        QString());
    int rows = 0, spacers = 0, last = 0;
    // The last row is the one looked for, since it is the first to go missing if content is cut
    // off at the end.
    const QString needle = QStringLiteral("row 419 of the long table");
    for (const THtmlLayoutBlock& b : blocks) {
      rows += b.Kind == mlbTableRow;
      // Told apart by empty content alone, without looking at the path, so any other empty
      // container would count against the limit too.
      spacers += b.Kind == mlbContainer && b.NestedHtml.isEmpty();
      last += HtmlLayoutBlockText(b).count(needle) + b.NestedHtml.count(needle);
      for (const THtmlLayoutCell& c : b.CellItems) last += c.Text.count(needle);
    }
    EXPECT_EQ(last, 1) << n;
    // The limit is 400 spacers for 200 wrappers and 6000 for 3000.
    EXPECT_LE(spacers, 2 * n) << n;
    // Spacers, rows and a few blocks to spare: 828 for 200 wrappers, 6428 for 3000. Growth faster
    // than the nesting depth would break it.
    EXPECT_LE(blocks.size(), 2 * n + 420 + 8) << n;
    // At the greater depth the table may arrive in another shape, so the number of rows is not
    // fixed there; the single copy of the last row and the limits still are.
    if (n == 200) {
      EXPECT_EQ(rows, 420);
    }
  }
}

// The text the page shows: blocks and cells, and the nested HTML they carry laid out again at
// the same width, as the scene does.
QString OurText(const QString& AHtml, int AWidth, int ADepth = 0)
{
  // Depths 0 to 8 are laid out and anything deeper adds nothing. This ends the recursion if nested
  // HTML keeps producing more of itself, and the text left out then shows up as a mismatch.
  if (ADepth > 8) return {};
  QString text;
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(AHtml, float(AWidth), 0, QString())) {
    // The space keeps the words of neighbouring blocks apart; surplus ones are removed by the
    // normalising at the end.
    text += HtmlLayoutBlockText(b) + u' ';
    if (!b.NestedHtml.trimmed().isEmpty()) text += OurText(b.NestedHtml, AWidth, ADepth + 1) + u' ';
    for (const THtmlLayoutCell& c : b.CellItems) {
      // A continuation slot adds nothing, whatever it carries, so the text of a spanning cell is
      // taken from the cell itself only.
      if (c.IsSpanContinuation) continue;
      // The first form that is not blank is used and the others are ignored, or text held in two
      // forms would appear twice. The forms that are HTML go back through the layout.
      if (!c.Text.trimmed().isEmpty()) text += c.Text + u' ';
      else if (!c.NestedHtml.trimmed().isEmpty()) text += OurText(c.NestedHtml, AWidth, ADepth + 1) + u' ';
      else if (!c.ContentHtml.trimmed().isEmpty()) text += OurText(c.ContentHtml, AWidth, ADepth + 1) + u' ';
    }
  }
  return Normalised(text);
}

// Wrappers the walk looks through, in the shapes mail builders write them.
const std::pair<const char*, const char*> kOraclePages[] = {
    {"CentringAroundColumns", kCentringPage},
    {"CentringAroundCard",
     "<center><table role=\"presentation\" width=\"100%\" align=\"center\"><tr><td align=\"center\">"
     "<table role=\"presentation\" width=\"480\" style=\"width:480px\"><tr><td><h2>Title</h2><p>Body text of the card.</p></td></tr>"
     "</table></td></tr></table></center>"},
    {"PassThroughSections",
     "<div><div><table role=\"presentation\"><tr><td>one</td><td>two</td></tr></table></div></div>"
     "<div class=\"u-row\" style=\"display:table;width:100%\"><table role=\"presentation\"><tr><td>three</td></tr></table></div>"},
    {"SingleColumnWrapper",
     "<table class=\"wrapper\" width=\"100%\"><tr><td><p>first para</p></td></tr><tr><td><p>second para</p></td></tr></table>"},
    {"MjmlColumn",
     "<div style=\"max-width:600px;margin:0 auto\"><table class=\"mj-column-per-100\" role=\"presentation\" width=\"100%\"><tr><td>"
     "<table role=\"presentation\"><tr><td><p>mjml words</p><a href=\"https://x.test/\">link text</a></td></tr></table>"
     "</td></tr></table></div>"},
};

// Nothing lost or doubled: the blocks' text equals Chromium's innerText at both widths.
TEST(LayoutWrappersOracle, UnwrappedTextEqualsInnerText)
{
  // Owned names and bodies, because the fixed pages are literals while the padded one is put
  // together at run time.
  std::vector<std::pair<std::string, QString>> pages;
  for (const auto& [name, body] : kOraclePages) pages.emplace_back(name, QString::fromUtf8(body));
  pages.emplace_back("LargePaddedWrapper", QStringLiteral("<p>before</p><div style=\"padding:24px 0 16px\">") + LongTable() +
                                               QStringLiteral("</div><p>after</p>"));
  // Both widths are needed because the layout is built for a given width, and text could go
  // missing at one of them only.
  for (const int width : {600, 320})
    for (const auto& [name, body] : pages) {
      const QStringList chromium = FvTestChromiumRun(body, QStringLiteral("fvOut.push(document.body.innerText);"), width);
      // An empty list means there is no reference to compare with, and first() needs at least one
      // entry.
      if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
      // Both sides are normalised, so innerText's line breaks and tabs between cells match the
      // single spaces used here. Order and number of words still count.
      EXPECT_EQ(OurText(Page(body), width).toStdString(), Normalised(chromium.first()).toStdString()) << name << " at " << width;
    }
}

// The box the unwrapped content carries, as CSS: what decides its left edge and width.
QString BoxCss(const THtmlResolvedStyle& S)
{
  QString css;
  // Fixed notation with two decimals, because the default format can switch to an exponent. 280
  // becomes "280.00px", with a point whatever the locale.
  auto px = [](float AValue) { return QString::number(AValue, 'f', 2) + QStringLiteral("px"); };
  // A width in pixels takes precedence over a percentage, and 0 or less means not set. With
  // neither, no width is written and the div fills its parent.
  if (S.WidthPx > 0) css += QStringLiteral("width:") + px(S.WidthPx) + u';';
  else if (S.WidthPercent > 0) css += QStringLiteral("width:") + QString::number(S.WidthPercent) + QStringLiteral("%;");
  if (S.MaxWidthPx > 0) css += QStringLiteral("max-width:") + px(S.MaxWidthPx) + u';';
  // Auto replaces the number, since a CSS margin is one or the other; with both sides auto the box
  // is centred. Top and bottom margins are left out because they affect neither the left edge nor
  // the width.
  css += QStringLiteral("margin-left:") + (S.MarginLeftAuto ? QStringLiteral("auto") : px(S.MarginLeft)) + u';';
  css += QStringLiteral("margin-right:") + (S.MarginRightAuto ? QStringLiteral("auto") : px(S.MarginRight)) + u';';
  // CSS order: top, right, bottom, left. All four are filled in one call, so none is taken for a
  // place marker of the next.
  css += QStringLiteral("padding:%1 %2 %3 %4;").arg(px(S.PaddingTop), px(S.PaddingRight), px(S.PaddingBottom), px(S.PaddingLeft));
  // Without it padding would be added to the width: 300 px with 10 px on each side would take up
  // 320.
  if (S.BoxSizingKind == mbxBorderBox) css += QStringLiteral("box-sizing:border-box;");
  return css;
}

// Centring tables, each the whole body, around content with id "c".
const std::pair<const char*, const char*> kGeometryPages[] = {
    {"FullWidthAroundColumns",
     "<table id=t role=\"presentation\" width=\"100%\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
     "<table id=c role=\"presentation\"><tr><td>left words</td><td>right words</td></tr></table></td></tr></table>"},
    {"FullWidthAroundSizedTable",
     "<table id=t role=\"presentation\" width=\"100%\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
     "<table id=c role=\"presentation\" width=\"280\" style=\"width:280px\"><tr><td>sized words</td></tr></table></td></tr></table>"},
    {"SizedMediaCard",
     "<table id=t role=\"presentation\" width=\"300\" style=\"width:300px\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\">"
     "<tr><td><img id=c src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" width=\"300\" height=\"40\" style=\"display:block\"></td></tr>"
     "</table>"},
};

// Single-column wrapper tables, each the whole body with id "t", around content with id "c":
// the walk makes each one container block.
// Known: the block is known to move the content (reported with its gap, not failed).
struct TSingleColumnPage {
  const char* Name;
  const char* Body;
  // Null means the edges must agree. A text turns the strict comparison into a check that the
  // difference still exists.
  const char* Known = nullptr;
};
// The second row gives no note, so Known stays null and the page is held to the strict comparison.
const TSingleColumnPage kSingleColumnPages[] = {
    {"PaddedWrapperAroundFullWidthTable",
     "<table id=t class=\"wrapper\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px 20px\">"
     "<table id=c role=\"presentation\" width=\"100%\"><tr><td>wrapped words</td></tr></table></td></tr></table>",
     "the block takes the cell's padding, which its nested table keeps too"},
    {"SizedCentredColumn",
     "<table id=t role=\"presentation\" width=\"480\" align=\"center\" style=\"width:480px\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
     "<td style=\"padding:0 12px\"><table id=c role=\"presentation\" width=\"100%\"><tr><td>column words</td></tr></table>"
     "<p>second paragraph</p></td></tr></table>"},
};

// Pass-through wrappers, each the whole body with id "t", around content with id "c": the walk
// looks through them.
const std::pair<const char*, const char*> kPassThroughPages[] = {
    {"BareDivs",
     "<div id=t><div><table id=c role=\"presentation\" width=\"100%\"><tr><td>one</td><td>two</td></tr></table></div></div>"},
    {"SectionAroundSizedTable",
     "<section id=t><table id=c role=\"presentation\" width=\"400\"><tr><td>sized words</td></tr></table></section>"},
    {"BuilderRowShownAsTable",
     "<div id=t class=\"u-row\" style=\"display:table;width:100%\"><table id=c role=\"presentation\"><tr><td>three words here</td></tr>"
     "</table></div>"},
};

// The box of a container block, as CSS: its width is the border box.
QString BlockBoxCss(const THtmlLayoutBlock& B)
{
  // Differs from BoxCss in that it reads a finished block, whose margins may include insets of the
  // boxes around it and which may have a border.
  QString css;
  auto px = [](float AValue) { return QString::number(AValue, 'f', 2) + QStringLiteral("px"); };
  if (B.WidthPx > 0) css += QStringLiteral("width:") + px(B.WidthPx) + u';';
  else if (B.WidthPercent > 0) css += QStringLiteral("width:") + QString::number(B.WidthPercent) + QStringLiteral("%;");
  if (B.MaxWidthPx > 0) css += QStringLiteral("max-width:") + px(B.MaxWidthPx) + u';';
  // The sides of the boxes around it (the body's margin) are Chromium's own here.
  css += QStringLiteral("margin-left:") + (B.MarginLeftAuto ? QStringLiteral("auto") : px(B.MarginLeft - B.FoldedInsetLeft)) + u';';
  // A margin of 48 with 8 folded in from outside is written as 40. The test page has a body margin
  // of its own, so leaving the 8 in would count it twice.
  css += QStringLiteral("margin-right:") + (B.MarginRightAuto ? QStringLiteral("auto") : px(B.MarginRight - B.FoldedInsetRight)) + u';';
  css += QStringLiteral("padding:%1 %2 %3 %4;").arg(px(B.PaddingTop), px(B.PaddingRight), px(B.PaddingBottom), px(B.PaddingLeft));
  // A transparent border takes the same room as the real one, and its colour has no bearing on the
  // edges that are measured.
  if (B.BorderWidth > 0) css += QStringLiteral("border:") + px(B.BorderWidth) + QStringLiteral(" solid transparent;");
  return css + QStringLiteral("box-sizing:border-box;");
}

// Unwrapping keeps the content where Chromium lays it out in the original: the content inside
// a box with the merged style (centring tables), the container block's box and nested HTML
// (single-column wrappers) or the wrapper's children alone (pass-through wrappers) has the same
// left edge and width, at 600 and 320 px.
TEST(LayoutWrappersOracle, UnwrappedBoxKeepsTheContentsEdges)
{
  // One string per page, left edge and width joined by a bar. An unwrapped page without an element
  // of id "c" would make the script fail on null.
  const QString script =
      QStringLiteral("const r = document.getElementById('c').getBoundingClientRect(); fvOut.push(r.left + '|' + r.width);");
  // Headless Chromium makes no window narrower than 500 px: a narrower one is a body of that
  // content width.
  const auto at = [](const QString& ABody, int AWidth) {
    // For 320 this gives a div of 304 px: the default body margin of 8 px on each side is taken
    // off. 600 is passed through unchanged.
    return AWidth < 500 ? QStringLiteral("<div style='width:%1px'>").arg(AWidth - 16) + ABody + QStringLiteral("</div>") : ABody;
  };
  // Renders the original and the unwrapped body under the same conditions and compares the element
  // "c" in both. The last argument is left out for pages that must agree.
  const auto compare = [&](const char* AName, const QString& AOriginal, const QString& AUnwrapped, int AWidth, const char* AKnown = nullptr) {
    const QStringList original = FvTestChromiumRun(at(AOriginal, AWidth), script, AWidth);
    const QStringList ours = FvTestChromiumRun(at(AUnwrapped, AWidth), script, AWidth);
    if (original.isEmpty() || ours.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
    if (AKnown) {
      // Field 0 is the left edge and everything from field 1 on is the width. The sign is ours
      // minus original, so a positive left means that our content starts further to the right.
      const double left = ours.first().section(u'|', 0, 0).toDouble() - original.first().section(u'|', 0, 0).toDouble();
      const double width = ours.first().section(u'|', 1).toDouble() - original.first().section(u'|', 1).toDouble();
      std::printf("known difference on %s at %d (%s): left %+.0f px, width %+.0f px\n", AName, AWidth, AKnown, left, width);
      // Fails once the difference is gone, so a note cannot outlive its cause. Absolute values
      // keep opposite shifts from cancelling: +20 and -40 give 60.
      EXPECT_GT(std::abs(left) + std::abs(width), 1.0) << AName << " at " << AWidth << " now agrees; drop its note";
      return;
    }
    // One pixel of tolerance leaves room for rounding and fractions; the failure message includes
    // the unwrapped HTML so the page can be rebuilt by hand.
    EXPECT_NEAR(original.first().section(u'|', 0, 0).toDouble(), ours.first().section(u'|', 0, 0).toDouble(), 1.0)
        << AName << " left at " << AWidth << ": " << AUnwrapped.toStdString();
    EXPECT_NEAR(original.first().section(u'|', 1).toDouble(), ours.first().section(u'|', 1).toDouble(), 1.0)
        << AName << " width at " << AWidth << ": " << AUnwrapped.toStdString();
  };
  for (const auto& [name, body] : kGeometryPages) {
    const TFixture f{QString::fromUtf8(body)};
    ASSERT_NE(f.Target, nullptr) << name;
    // Filled by the call below and used as the root for serialising, so a refusal has to end the
    // test before it gets there.
    const THtmlNode* cell = nullptr;
    THtmlResolvedStyle merged;
    ASSERT_TRUE(TryUnwrapCenteringTable(f.Target, f.Style, f.Sheet.get(), cell, merged)) << name;
    // The merged style goes onto a div that stands in for the wrapper table, and the cell's
    // children go inside it. The element "c" must survive serialising with its id, as the script
    // looks it up.
    const QString unwrapped = QStringLiteral("<div style=\"") + BoxCss(merged) + QStringLiteral("\">") +
                              SerializeVisibleChildrenHtml(cell, merged, f.Sheet.get()) + QStringLiteral("</div>");
    // The unwrapped HTML does not depend on the width, so it is built once and measured at both.
    for (const int width : {600, 320}) compare(name, QString::fromUtf8(body), unwrapped, width);
  }
  for (const auto& [name, body, known] : kSingleColumnPages) {
    const TFixture f{QString::fromUtf8(body)};
    ASSERT_NE(f.Target, nullptr) << name;
    ASSERT_TRUE(IsSingleColumnWrapperTable(f.Target, f.Style, f.Sheet.get())) << name;
    // Here the layout has to be built anew for each width, since the block's box and nested HTML
    // come out of BuildHtmlLayout.
    for (const int width : {600, 320}) {
      QString unwrapped;
      // The block is found by the id in its nested HTML. The fixtures write id=c without quotes,
      // so the search relies on the serialised form, which quotes the value. If several blocks
      // matched, the last would be used.
      for (const THtmlLayoutBlock& b : BuildHtmlLayout(Page(QString::fromUtf8(body)), float(width), 0, QString()))
        if (b.Kind == mlbContainer && b.NestedHtml.contains(QStringLiteral("id=\"c\"")))
          unwrapped = QStringLiteral("<div style=\"") + BlockBoxCss(b) + QStringLiteral("\">") + b.NestedHtml + QStringLiteral("</div>");
      // Fatal, because an empty page has no element "c" to measure.
      ASSERT_FALSE(unwrapped.isEmpty()) << name << " at " << width << ": no container block holds the content";
      compare(name, QString::fromUtf8(body), unwrapped, width, known);
    }
  }
  for (const auto& [name, body] : kPassThroughPages) {
    const TFixture f{QString::fromUtf8(body)};
    ASSERT_NE(f.Target, nullptr) << name;
    ASSERT_TRUE(IsPassThroughSectionWrapper(f.Target, f.Style)) << name;
    // Only the children are written, without a box around them: a pass-through wrapper must have
    // no effect on its content's edges, so dropping it altogether has to give the same result.
    const QString unwrapped = SerializeVisibleChildrenHtml(f.Target, f.Style, f.Sheet.get());
    for (const int width : {600, 320}) compare(name, QString::fromUtf8(body), unwrapped, width);
  }
}

}  // namespace
