// Cell content flows: which pieces a cell shows, their heights and placement, the content height
// for row heights, the HTML tests behind the direct-image decision, and the flow cache's limits.
#include "html/dom/FvHtml.RegexPool.h"
#include "html/kernel/FvHtml.Kernel.CellFlow.h"
#include "html/kernel/tests/FvHtml.Kernel.CellTestContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

// Names the pieces in flow order, joined by commas, so a case table can state a whole flow as one
// string. Any kind that is neither image nor text reads as "nested", and a flow without pieces
// gives the empty string.
QString Kinds(const QList<THtmlCellFlowFragment>& AFlow)
{
  QStringList Out;
  for (const THtmlCellFlowFragment& F : AFlow) Out << (F.Kind == mcfImage ? "img" : F.Kind == mcfText ? "text" : "nested");
  return Out.join(u',');
}

// Log lines of the engine's hook while the object lives.
struct TLogCapture {
  // Each entry is the category, a space and the text, so a test can check the category by the
  // start of the line.
  QStringList Lines;
  // The hook keeps a pointer to this object, so the object must stay where it was built until its
  // destructor has run.
  TLogCapture()
  {
    SetComponentLogHook([this](const QString& ACategory, const QString& AText) { Lines << ACategory + u' ' + AText; },
                        [] { return true; });
  }
  // Clears the hook instead of putting an earlier one back, so two captures must not overlap: the
  // end of the inner one would silence the outer one.
  ~TLogCapture() { SetComponentLogHook(nullptr, nullptr); }
};

// The smallest cell that still has a run: one no-break space with a font size and line height of 1
// in a presentation table. By itself it collapses to no pieces. The cases below add ContentHtml to
// it to find out which markup turns it into content.
THtmlLayoutCell PresentationSpacer()
{
  THtmlLayoutCell C;
  C.TableIsPresentation = true;
  C.FontSize = 1;
  THtmlLayoutRun R = TestTextRun(QStringLiteral("\u00a0"));
  R.FontSize = 1;
  R.LineHeight = 1;
  C.Runs = {R};
  return C;
}

// One row of the piece tests. Cell is a function, so each row builds its cell when its test runs
// and can start from PresentationSpacer. Kinds uses the notation of Kinds(), with "" for a cell
// that shows nothing.
struct TFlowCase {
  const char* Name;
  std::function<THtmlLayoutCell()> Cell;
  bool PreferStructured;
  const char* Kinds;
  float Height;
  const char* LogPart;  // a log line must contain it; nullptr: none asked
};

// In the test context a text line is 20 high and a nested piece 50, whatever its HTML says.
// ImageTextNested therefore comes to 100 + 4 + 20 + 1 + 50 = 175, where 4 and 1 are the gaps
// between the pieces.
const TFlowCase kFlowCases[] = {
    {"CollapsedPresentationSpacer", PresentationSpacer, false, "", 0, nullptr},
    {"SpacerWithFontSizeMarkupIsContent",
     [] {
       THtmlLayoutCell C = PresentationSpacer();
       C.ContentHtml = QStringLiteral("<span style=\"font-size:14px\">Hi</span>");
       return C;
     },
     false, "nested", 50, nullptr},
    // A box of a set height holds the spacer's row open; a line height alone does not.
    {"SpacerWithBoxOfSetHeightIsContent",
     [] {
       THtmlLayoutCell C = PresentationSpacer();
       C.ContentHtml = QStringLiteral("<div style=\"height:30px;line-height:30px\">&#8202;</div>");
       return C;
     },
     false, "nested", 50, nullptr},
    {"SpacerWithLineHeightOnlyCollapses",
     [] {
       THtmlLayoutCell C = PresentationSpacer();
       C.ContentHtml = QStringLiteral("<div style=\"line-height:30px\">&#8202;</div>");
       return C;
     },
     false, "", 0, nullptr},
    {"ExplicitSpacer",
     [] {
       // A height without content makes no piece, so the flow is 0 high. The 10 shows up only in
       // the measured cell height, which ExplicitSpacerHeightWins checks.
       THtmlLayoutCell C;
       C.HeightPx = 10;
       return C;
     },
     false, "", 0, nullptr},
    {"PlainTextTrimmed",
     [] {
       THtmlLayoutCell C;
       C.Text = QStringLiteral("  Hello world ");
       return C;
     },
     false, "text", 20, nullptr},
    {"ImageTextNested",
     [] {
       THtmlLayoutCell C;
       C.ImageUrl = QStringLiteral("hero.png");
       C.ImageHeight = 100;
       C.Runs = {TestTextRun(QStringLiteral("Caption"))};
       C.NestedHtml = QStringLiteral("<table><tr><td>x</td></tr></table>");
       return C;
     },
     false, "img,text,nested", 175, nullptr},
    {"ImageInsideNestedTablePreferStructured",
     [] {
       // The picture and the text both occur inside the nested table. With PreferStructured set
       // only the table is laid out, otherwise the same content would show twice.
       THtmlLayoutCell C;
       C.ImageUrl = QStringLiteral("pic.png");
       C.Runs = {TestTextRun(QStringLiteral("Text"))};
       C.NestedHtml = QStringLiteral("<table><tr><td><img src=\"pic.png\"><p>Text</p></td></tr></table>");
       return C;
     },
     true, "nested", 50, "structured-image-flow directOnly=False preferStructured=True runs=1 matchingRuns=False"},
    {"LinkedImageOnlySuppressesStructured",
     [] {
       THtmlLayoutCell C;
       C.ImageUrl = QStringLiteral("pic.png");
       C.ImageHeight = 60;
       THtmlLayoutRun R;
       R.Kind = mlrImage;
       // The blanks and capitals are deliberate: the run must still count as the cell's own
       // picture, since image addresses are compared trimmed and without regard to case.
       R.ImageUrl = QStringLiteral(" PIC.png ");
       C.Runs = {R};
       // This string is 59 characters long and the expected log line names that length, so an edit
       // here must change htmlLen too. One trailing line break still leaves the cell a direct
       // image.
       C.ContentHtml = QStringLiteral("<a href=\"https://x\"><img src=\"pic.png\" height=\"60\"></a><br>");
       return C;
     },
     false, "img", 60, "cell-flow suppress structured image htmlLen=59 image=pic.png"},
    // The structured HTML that holds the picture lays it out: the picture is not stacked again
    // above it.
    {"TwoImagesNeverDirect",
     [] {
       THtmlLayoutCell C;
       C.ImageUrl = QStringLiteral("pic.png");
       // The second tag is in capitals, so the count of pictures has to ignore case to see two of
       // them.
       C.ContentHtml = QStringLiteral("<a href=\"#\"><img src=\"pic.png\"><IMG src=\"b.png\"></a>");
       return C;
     },
     false, "nested", 50, "directOnly=False"},
    {"TallerDeclaredHeightNotDirect",
     [] {
       THtmlLayoutCell C;
       C.ImageUrl = QStringLiteral("pic.png");
       C.ImageHeight = 40;
       // The box declares 120 against a picture of 40. Drawn directly, the cell would lose the 80
       // px of room around the picture, so the structured HTML keeps the job.
       C.ContentHtml = QStringLiteral("<div style=\"height:120px\"><img src=\"pic.png\" height=\"40\"></div>");
       return C;
     },
     false, "nested", 50, "directOnly=False"},
    // A picture sized by its width alone: its drawn height (80 here) stands for the attribute.
    {"DrawnHeightNotTaller",
     [] {
       THtmlLayoutCell C;
       C.ImageUrl = QStringLiteral("pic.png");
       C.ContentHtml = QStringLiteral("<div style=\"height:80px\"><a href=\"#\"><img src=\"pic.png\" width=\"20\"></a></div>");
       return C;
     },
     false, "img", 80, "cell-flow suppress structured image"},
    // An icon's coloured square behind a clear picture is the structured HTML's to draw.
    {"IconSquareNotDirect",
     [] {
       THtmlLayoutCell C;
       C.ImageUrl = QStringLiteral("pic.png");
       // The declared 20px is below the 80 at which the same picture is drawn in the case above,
       // so the height test is not what turns this cell away; the table's background is.
       C.ContentHtml = QStringLiteral("<table style=\"background:#3b5998;width:20px\"><tr><td style=\"height:20px\">"
                                      "<a href=\"#\"><img src=\"pic.png\" width=\"20\"></a></td></tr></table>");
       return C;
     },
     false, "nested", 50, "directOnly=False"},
};

class CellFlowCases : public testing::TestWithParam<TFlowCase> {};

// Builds each cell's flow at a width of 200 and checks its pieces, height and log line, then
// builds it again to prove that the cache answers.
TEST_P(CellFlowCases, PiecesAndHeight)
{
  const TFlowCase& K = GetParam();
  TTestCellFlowContext Ctx;
  Ctx.PreferStructured = K.PreferStructured;
  const THtmlLayoutCell Cell = K.Cell();
  // Must be in place before the build, because the decision about the picture is logged while the
  // fragments are made.
  TLogCapture Log;
  const QList<THtmlCellFlowFragment> Flow = BuildCellFlowFragments(Ctx, Cell, Cell.Text, 200, nullptr);
  EXPECT_EQ(Kinds(Flow).toStdString(), K.Kinds);
  EXPECT_FLOAT_EQ(FlowFragmentsHeight(Flow), K.Height);
  if (K.LogPart) {
    bool Found = false;
    for (const QString& L : Log.Lines) Found |= L.startsWith(QLatin1String("MAILHTML ")) && L.contains(QLatin1String(K.LogPart));
    EXPECT_TRUE(Found) << Log.Lines.join(u'\n').toStdString();
  }
  // A second build is served from the cache: nothing is measured again.
  const int Measured = Ctx.ParagraphMeasures + Ctx.NestedMeasures;
  // The cell, display text and width must be the same as in the first build, or the key would
  // differ and the flow would be measured anew.
  EXPECT_EQ(BuildCellFlowFragments(Ctx, Cell, Cell.Text, 200, nullptr), Flow);
  EXPECT_EQ(Ctx.ParagraphMeasures + Ctx.NestedMeasures, Measured);
}

// The row names become test names, so they must be unique and made of letters and digits only, as
// GoogleTest asks.
INSTANTIATE_TEST_SUITE_P(Kernel, CellFlowCases, testing::ValuesIn(kFlowCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(CellFlow, PlainTextIsMeasuredAsOneRunOfTheTrimmedText)
{
  TTestCellFlowContext Ctx;
  THtmlLayoutCell C;
  C.Text = QString(30, u'x');  // 240 px of text: two lines at 200, one at 300
  EXPECT_FLOAT_EQ(FlowFragmentsHeight(BuildCellFlowFragments(Ctx, C, C.Text, 200, nullptr)), 40);
  EXPECT_FLOAT_EQ(FlowFragmentsHeight(BuildCellFlowFragments(Ctx, C, C.Text, 300, nullptr)), 20);
  // A display text without content falls back to the cell's own text.
  const QList<THtmlCellFlowFragment> Flow = BuildCellFlowFragments(Ctx, C, QStringLiteral(" \u00a0"), 300, nullptr);
  // Stops the test here if there is no piece, because the next line indexes the list.
  ASSERT_EQ(Flow.size(), 1);
  EXPECT_EQ(Flow[0].Text, C.Text);
}

// An image has a gap of 4 to the text or nested piece beside it, text and nested HTML have 1
// between them, and two neighbours of the same kind, text or nested, touch. Gaps count only
// between pieces, so an empty flow is 0 high and not one gap.
TEST(CellFlow, GapsBetweenPieces)
{
  EXPECT_EQ(FlowFragmentGap(mcfText, mcfText), 0);
  EXPECT_EQ(FlowFragmentGap(mcfNestedHtml, mcfNestedHtml), 0);
  EXPECT_EQ(FlowFragmentGap(mcfText, mcfNestedHtml), 1);
  EXPECT_EQ(FlowFragmentGap(mcfNestedHtml, mcfText), 1);
  EXPECT_EQ(FlowFragmentGap(mcfImage, mcfText), 4);
  EXPECT_EQ(FlowFragmentGap(mcfNestedHtml, mcfImage), 4);
  EXPECT_FLOAT_EQ(FlowFragmentsHeight({{mcfImage, {}, 100}, {mcfText, {}, 20}, {mcfNestedHtml, {}, 50}}), 175);
  EXPECT_FLOAT_EQ(FlowFragmentsHeight({}), 0);
}

// The available width is first held to a maximum and a floor. An ordinary cell turns 10 into 40,
// and 300 into its MaxWidthPx of 120. A presentation cell turns 10 into 24 and leaves 300 alone,
// although MaxWidthPx is still set.
TEST(CellFlow, ContentWidth)
{
  THtmlLayoutCell C;
  EXPECT_FLOAT_EQ(ResolveCellFlowContentWidth(C, 10), 40);
  C.MaxWidthPx = 120;
  EXPECT_FLOAT_EQ(ResolveCellFlowContentWidth(C, 300), 120);
  C.TableIsPresentation = true;  // no max-width cap, lower floor
  EXPECT_FLOAT_EQ(ResolveCellFlowContentWidth(C, 10), 24);
  EXPECT_FLOAT_EQ(ResolveCellFlowContentWidth(C, 300), 300);
}

TEST(CellFlow, PlacementByVerticalAlignment)
{
  TTestCellFlowContext Ctx;
  // A flow written by hand, so the placement is tested without any measuring: 100 + a gap of 4 +
  // 20 = 124.
  const QList<THtmlCellFlowFragment> Flow = {{mcfImage, {}, 100}, {mcfText, QStringLiteral("t"), 20}};
  const QRectF Inner(10, 0, 100, 200);  // 124 of content, 76 free
  struct TCase {
    const char* Name;
    THtmlVerticalAlign Align;
    int RowSpan;
    bool Presentation;
    QString Nested;
    double FirstTop;
  };
  // Of the 76 free pixels the top alignment puts none above the first piece, the middle half (38)
  // and the bottom all 76. The last three rows show that a middle-aligned cell moves to the top
  // when it spans rows, is in a presentation table and has nested HTML. Without the HTML it is
  // centred as usual, and bottom alignment is kept in any case.
  const TCase Cases[] = {
      {"Top", mvaTop, 1, false, {}, 0},
      {"Middle", mvaMiddle, 1, false, {}, 38},
      {"Bottom", mvaBottom, 1, false, {}, 76},
      {"RowSpanningStructuredPresentationCellStaysAtTop", mvaMiddle, 2, true, QStringLiteral("<table></table>"), 0},
      {"RowSpanningStructuredBottomStillBottom", mvaBottom, 2, true, QStringLiteral("<table></table>"), 76},
      {"RowSpanningWithoutHtmlIsCentred", mvaMiddle, 2, true, {}, 38},
  };
  for (const TCase& K : Cases) {
    THtmlLayoutCell C;
    C.VerticalAlign = K.Align;
    C.RowSpan = K.RowSpan;
    C.TableIsPresentation = K.Presentation;
    C.NestedHtml = K.Nested;
    const QList<THtmlCellContentFragment> Placed = PlaceCellContentFragments(Ctx, C, Inner, Flow);
    ASSERT_EQ(Placed.size(), 2) << K.Name;
    EXPECT_EQ(Placed[0].Rect, QRectF(10, K.FirstTop, 100, 100)) << K.Name;
    // The text starts 104 below the picture's top: 100 of picture and the gap of 4. Both pieces
    // take the full inner width.
    EXPECT_EQ(Placed[1].Rect, QRectF(10, K.FirstTop + 104, 100, 20)) << K.Name;
    EXPECT_EQ(Placed[1].Text, QStringLiteral("t")) << K.Name;
  }
  // Pieces taller than the box are cut at its bottom; a piece that starts below it keeps its
  // top, so painters can skip it.
  const QList<THtmlCellContentFragment> Cut =
      PlaceCellContentFragments(Ctx, THtmlLayoutCell{}, QRectF(0, 0, 50, 102), Flow);
  // The picture ends at 100, inside the box of 102, and is left whole.
  EXPECT_EQ(Cut[0].Rect.bottom(), 100);
  EXPECT_EQ(Cut[1].Rect.top(), 104);
  // The text would run from 104 to 124. Its bottom is cut to 102 while its top stays, so the
  // rectangle has a height of -2. Code that uses such rectangles must expect a negative height.
  EXPECT_EQ(Cut[1].Rect.bottom(), 102);
}

// One row of the height tests. BitmapForm selects MeasureCellFlowHeightWithBitmaps, whose answer
// for an empty cell differs from that of MeasureCellFlowHeight.
struct TMeasureCase {
  const char* Name;
  std::function<THtmlLayoutCell()> Cell;
  bool BitmapForm;
  float Expected;
};

// A cell whose text fits on one line at the width of 200 used by these tests, so its content is 20
// high and everything above that comes from paddings, borders or declared heights.
THtmlLayoutCell TextCell(bool APresentation, float ATop, float ABottom)
{
  THtmlLayoutCell C;
  C.Text = QStringLiteral("One line");
  C.TableIsPresentation = APresentation;
  C.PaddingTop = ATop;
  C.PaddingBottom = ABottom;
  return C;
}

// Expected values are written as sums to show their parts. A spacer takes the larger of its height
// and its paddings: 10 against 4 + 4 gives 10, while 5 against 4 + 4 gives 8. A percentage is
// taken of the width, so 5 % of 200 adds 10 to the line of 20.
const TMeasureCase kMeasureCases[] = {
    {"ExplicitSpacerHeightWins", [] { THtmlLayoutCell C; C.HeightPx = 10; C.PaddingTop = C.PaddingBottom = 4; return C; },
     false, 10},
    {"ExplicitSpacerPaddingsWin", [] { THtmlLayoutCell C; C.HeightPx = 5; C.PaddingTop = C.PaddingBottom = 4; return C; },
     false, 8},
    {"CollapsedSpacer", PresentationSpacer, false, 0},
    // The browsers' default 1 px a side is the layout's padding; a cell without any gets none.
    {"OneLineWithoutPaddingGetsNone", [] { return TextCell(false, 0, 0); }, false, 20},
    {"OneLineDefaultPadding", [] { return TextCell(false, 1, 1); }, false, 20 + 2},
    {"OneLinePaddedOutsidePresentation", [] { return TextCell(false, 5, 7); }, false, 20 + 12},
    {"CellBordersCount",
     [] {
       THtmlLayoutCell C = TextCell(false, 4, 4);
       C.BorderWidth = 1;
       C.BorderEdges.Include(hbeTop);
       C.BorderEdges.Include(hbeBottom);
       // A width set for one side replaces BorderWidth there: the top border counts 1 and the
       // bottom one 3.
       C.BorderSideWidths[hbeBottom] = 3;
       return C;
     },
     false, 20 + 8 + 1 + 3},
    {"OneLineInPresentationTable", [] { return TextCell(true, 5, 7); }, false, 20 + 12},
    {"DeclaredHeightIsAFloor", [] { THtmlLayoutCell C = TextCell(false, 0, 0); C.HeightPx = 50; return C; }, false, 50},
    {"PercentPaddingResolvedAgainstWidth",
     [] { THtmlLayoutCell C = TextCell(false, 0, 0); C.PaddingTopPercent = 5; return C; }, false, 20 + 10},
    {"EmptyCell", [] { return THtmlLayoutCell{}; }, false, 0},
    {"EmptyCellWithBackgroundAndPadding",
     [] { THtmlLayoutCell C; C.BackgroundColor = 0xFFEEEEEE; C.PaddingTop = C.PaddingBottom = 3; return C; }, false, 6},
    {"EmptyCellWithLineHeight", [] { THtmlLayoutCell C; C.LineHeight = 18; C.BackgroundColor = 0xFFEEEEEE; return C; },
     false, 18},
    {"EmptyBitmapFormAtLeastTwenty", [] { THtmlLayoutCell C; C.BackgroundColor = 0xFFEEEEEE; return C; }, true, 20},
    {"EmptyBitmapFormInPresentationTable",
     [] { THtmlLayoutCell C; C.BackgroundColor = 0xFFEEEEEE; C.TableIsPresentation = true; return C; }, true, 0},
    {"InlineChromeCountsInsetsPaddingsAndBorders",
     [] {
       // The sum is 20 of text, 2 + 2 of outer insets, 6 + 6 of chrome paddings and 1 + 3 of
       // borders, 40 in all. If the cell paddings of 30 leaked in, the result would be 60 larger.
       THtmlLayoutCell C = TextCell(false, 30, 30);  // cell paddings do not count with inline chrome
       C.HasInlineChrome = true;
       C.InlineChromeOuterInsetTop = C.InlineChromeOuterInsetBottom = 2;
       C.InlineChromePaddingTop = C.InlineChromePaddingBottom = 6;
       C.BorderWidth = 1;
       C.BorderEdges.Include(hbeTop);
       C.BorderEdges.Include(hbeBottom);
       C.BorderSideWidths[hbeBottom] = 3;
       return C;
     },
     false, 20 + 4 + 12 + 1 + 3},
    {"InlineChromeDeclaredHeight",
     [] {
       THtmlLayoutCell C = TextCell(false, 0, 0);
       C.HasInlineChrome = true;
       // The inset lies outside the declared height: the 60 covers the text of 20, and the 5 comes
       // on top of it.
       C.InlineChromeOuterInsetTop = 5;
       C.HeightPx = 60;
       return C;
     },
     false, 5 + 60},
    {"SingleImageTakesLineHeight",
     [] {
       THtmlLayoutCell C;
       C.ImageUrl = QStringLiteral("i.png");
       C.ImageHeight = 10;
       // The picture of 10 is lower than the line, so the line height of 30 counts, and the top
       // padding of 2 makes it 32.
       C.LineHeight = 30;
       C.PaddingTop = 2;
       return C;
     },
     false, 32},
};

class CellFlowMeasure : public testing::TestWithParam<TMeasureCase> {};

// The call is made twice with the same context, so a height that is stored in another form than it
// is returned would fail on the second call.
TEST_P(CellFlowMeasure, ContentHeight)
{
  const TMeasureCase& K = GetParam();
  TTestCellFlowContext Ctx;
  const THtmlLayoutCell Cell = K.Cell();
  const float H = K.BitmapForm ? MeasureCellFlowHeightWithBitmaps(Ctx, Cell, 200, nullptr)
                               : MeasureCellFlowHeight(Ctx, Cell, 200);
  EXPECT_FLOAT_EQ(H, K.Expected);
  // Whatever was stored is what a second call answers.
  EXPECT_FLOAT_EQ(K.BitmapForm ? MeasureCellFlowHeightWithBitmaps(Ctx, Cell, 200, nullptr) : MeasureCellFlowHeight(Ctx, Cell, 200),
                  K.Expected);
}

INSTANTIATE_TEST_SUITE_P(Kernel, CellFlowMeasure, testing::ValuesIn(kMeasureCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(CellFlow, MeasuredHeightsComeFromTheContextCache)
{
  TTestCellFlowContext Ctx;
  const THtmlLayoutCell Cell = TextCell(false, 0, 0);
  // Plants a height that measuring could not give, since this text is 20 high. Getting 77 back,
  // with no paragraph measured, proves that the stored value was used. The key must be made for
  // the same cell and width as the call.
  Ctx.Measures.insert(Ctx.MakeCellHeightKey(Cell, 200), 77);
  EXPECT_FLOAT_EQ(MeasureCellFlowHeight(Ctx, Cell, 200), 77);
  EXPECT_EQ(Ctx.ParagraphMeasures, 0);
  // Spacers are answered without the cache.
  THtmlLayoutCell Spacer;
  Spacer.HeightPx = 9;
  // A wrong height planted on purpose: an answer of 1 would mean that the cache was asked before
  // the spacer rule.
  Ctx.Measures.insert(Ctx.MakeCellHeightKey(Spacer, 200), 1);
  EXPECT_FLOAT_EQ(MeasureCellFlowHeight(Ctx, Spacer, 200), 9);
}

// One row for three different HTML tests. Test picks the function, and the limits it is called
// with are the same for all rows of that number.
struct THtmlTestCase {
  const char* Name;
  int Test;  // 0 taller height (image 40), 1 larger padding (10, 10), 2 font-size markup
  const char* Html;
  bool Expected;
};

// A declared size must exceed the limit by more than a rounding difference: against 40, 41px is
// taller and 40.4px is not; against 10, 11px is larger and 10.4px is not. In the padding shorthand
// the third value is the bottom, so "4px 0px 12px" compares 12 with 10. With a bare 0 in second
// place the reading ends there and the 12px is never compared.
const THtmlTestCase kHtmlCases[] = {
    {"HeightAttribute", 0, "<td height=\"120\">", true},
    {"HeightAttributeUnquotedPx", 0, "<td height=120px >", true},
    {"ImageHeightIgnored", 0, "<img height=\"300\" src=\"a\">", false},
    {"StyleHeightAbove", 0, "<div style=\"height:41px\">", true},
    {"StyleHeightWithinHalfPixel", 0, "<div style=\"height:40.4px\">", false},
    {"LineHeightIsNotHeight", 0, "<div style=\"line-height:60px\">", false},
    {"TinyHeight", 0, "<td height=\"1\">", false},
    {"BlankForHeight", 0, "   ", false},
    {"PaddingTopLarger", 1, "<td style=\"padding-top:20px\">", true},
    {"PaddingBottomCaseInsensitive", 1, "<td style=\"PADDING-BOTTOM:11px\">", true},
    {"PaddingShorthandEqual", 1, "<td style=\"padding:10px 5px\">", false},
    {"PaddingShorthandThirdValueIsBottom", 1, "<td style=\"padding:4px 0px 12px\">", true},
    {"PaddingShorthandStopsAtAValueWithoutUnit", 1, "<td style=\"padding:4px 0 12px\">", false},
    {"PaddingWithinHalfPixel", 1, "<td style=\"padding:10.4px\">", false},
    {"FontTagSize", 2, "<font size=\"1\">", true},
    {"FontSizeOnePixel", 2, "<span style=\"font-size:1px\">", false},
    {"FontSizeTwoPixels", 2, "<span style=\"font-size:2px\">", true},
    {"FontShorthand", 2, "<p style=\"font:bold 12px arial\">", true},
    {"FontSizeTenthEm", 2, "<span style=\"font-size:0.1em\">", false},
    {"FontSizeFifthEm", 2, "<span style=\"font-size:0.2em\">", true},
    {"FontSizeTenPercent", 2, "<span style=\"font-size:10%\">", false},
    {"FontSizeKeyword", 2, "<span style=\"font-size: small\">", true},
    {"FontSizeZeroOnly", 2, "<span style=\"font-size:0\">", false},
};

class CellFlowHtmlTests : public testing::TestWithParam<THtmlTestCase> {};

TEST_P(CellFlowHtmlTests, Decides)
{
  const THtmlTestCase& K = GetParam();
  const QString Html = QString::fromUtf8(K.Html);
  // Every number other than 0 and 1 ends in the font-size test, so a new kind of test needs its
  // own branch here.
  const bool Got = K.Test == 0 ? HasTallerDeclaredHeight(Html, 40)
                   : K.Test == 1 ? HasLargerDeclaredPadding(Html, 10, 10)
                                 : HasExplicitFontSizeMarkup(Html);
  EXPECT_EQ(Got, K.Expected);
}

INSTANTIATE_TEST_SUITE_P(Kernel, CellFlowHtmlTests, testing::ValuesIn(kHtmlCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Blank text runs are ignored, but a word or a second, different picture makes the runs more than
// the one image. At least one matching image run is required, and a blank address matches nothing.
TEST(CellFlow, ImageRunsAndMarkers)
{
  THtmlLayoutRun Image;
  Image.Kind = mlrImage;
  Image.ImageUrl = QStringLiteral("A.png");
  const THtmlLayoutRun Blank = TestTextRun(QStringLiteral("  ")), Word = TestTextRun(QStringLiteral("x"));
  THtmlLayoutRun Other = Image;
  Other.ImageUrl = QStringLiteral("b.png");
  EXPECT_TRUE(IsImageUrlOnlyRuns({Blank, Image}, QStringLiteral(" a.PNG")));
  EXPECT_FALSE(IsImageUrlOnlyRuns({Image, Word}, QStringLiteral("a.png")));
  EXPECT_FALSE(IsImageUrlOnlyRuns({Image, Other}, QStringLiteral("a.png")));
  EXPECT_FALSE(IsImageUrlOnlyRuns({Blank}, QStringLiteral("a.png")));
  EXPECT_FALSE(IsImageUrlOnlyRuns({Image}, QStringLiteral(" ")));
  // The count goes by the beginning of a tag: "<IMG", "<picture", "<img" and even "<imgx" each add
  // one, which makes four.
  EXPECT_EQ(CountImageMarkers(QStringLiteral("<IMG a><picture><img b><imgx>")), 4);
  EXPECT_EQ(CountImageMarkers(QString()), 0);
}

// Starts from a linked picture that qualifies and then changes one thing at a time: no context,
// display text, two line breaks, a heading, a background image, or HTML without the cell's
// picture. Each of these must refuse the direct image.
TEST(CellFlow, DirectImageNeedsAContextAndOneImage)
{
  TTestCellFlowContext Ctx;
  THtmlLayoutCell C;
  C.ImageUrl = QStringLiteral("pic.png");
  const QString One = QStringLiteral("<a href=\"#\"><img src=\"pic.png\"></a>");
  EXPECT_TRUE(IsDirectImageOnlyCell(&Ctx, C, {}, One, false));
  EXPECT_FALSE(IsDirectImageOnlyCell(nullptr, C, {}, One, false));
  EXPECT_FALSE(IsDirectImageOnlyCell(&Ctx, C, QStringLiteral("Text"), One, false));
  EXPECT_FALSE(IsDirectImageOnlyCell(&Ctx, C, {}, One + QStringLiteral("<br><br>"), false));
  EXPECT_FALSE(IsDirectImageOnlyCell(&Ctx, C, {}, One + QStringLiteral("<h2>T</h2>"), false));
  EXPECT_FALSE(IsDirectImageOnlyCell(&Ctx, C, {}, One + QStringLiteral("<div style=\"background-image:url(x)\">"), false));
  EXPECT_FALSE(IsDirectImageOnlyCell(&Ctx, C, {}, QStringLiteral("<img src=\"other.png\">"), false));
  // The same HTML with a padding of 30px passes or fails by the last argument alone: declared
  // padding counts against the direct image only when the flag is true.
  EXPECT_TRUE(IsDirectImageOnlyCell(&Ctx, C, {}, One + QStringLiteral("<div style=\"padding:30px\">"), false));
  EXPECT_FALSE(IsDirectImageOnlyCell(&Ctx, C, {}, One + QStringLiteral("<div style=\"padding:30px\">"), true));
}

TEST(CellFlow, CostlyFlowsAreNotCached)
{
  // Replaces the nested HTML that the context supplies, so a short NestedHtml yields a very large
  // piece. Its cost is 2 * 33554433 + 64 = 67108930, just above the 67108864 checked below.
  struct THugeNested : TTestCellFlowContext {
    QString BuildCellInheritedNestedHtml(const THtmlLayoutCell&, const QString&) override
    {
      return QString(33554433, u'x');  // 2 per character: just over 64 MiB
    }
  } Ctx;
  THtmlLayoutCell C;
  C.NestedHtml = QStringLiteral("<table></table>");
  // The cache is shared by all tests in the process, so the test compares counts before and after
  // and does not expect zero.
  const int Before = CellFlowCacheCount();
  const QList<THtmlCellFlowFragment> Flow = BuildCellFlowFragments(Ctx, C, C.Text, 200, nullptr);
  ASSERT_EQ(Flow.size(), 1);
  EXPECT_GT(FlowFragmentsCost(Flow), 67108864);
  EXPECT_EQ(CellFlowCacheCount(), Before);
  // An empty flow costs 1 and not 0, so that storing it still counts. A piece costs 64 plus 2 per
  // character: 64 + 2 * 3 = 70.
  EXPECT_EQ(FlowFragmentsCost({}), 1);
  EXPECT_EQ(FlowFragmentsCost({{mcfText, QStringLiteral("abc"), 1}}), 70);
}

// Fills the cache to the last flow that fits, adds one more, and checks that exactly the flow
// unused for longest has gone. It relies on an empty cache and on all flows costing the same.
TEST(CellFlow, CacheEvictsTheLeastRecentlyUsedFlow)
{
  ClearCellFlowCache();
  TTestCellFlowContext Ctx;
  // Texts of 32 Ki characters: about a thousand flows fill the cache's bytes.
  const auto CellNo = [](int I) {
    THtmlLayoutCell C;
    // The number is padded to five digits so that every text has the same length. Otherwise cell
    // 10 would cost more than cell 9 and Fit would not be exact.
    C.Text = QString(32768, u'w') + QStringLiteral(" cell %1").arg(I, 5, 10, QChar(u'0'));
    return C;
  };
  // Has to use the context and the width of 100 that the builds use, or the lookups would ask for
  // keys that were never stored.
  const auto KeyOf = [&](int I) { return MakeCellFlowKey(Ctx.MakeCellHeightKey(CellNo(I), 100), CellNo(I).Text); };
  // The height can be given as 0 because the cost counts pieces and characters, not heights.
  const auto CostOf = [&](int I) { return CellFlowEntryCost(KeyOf(I), {{mcfText, CellNo(I).Text, 0}}); };
  const int Fit = int(kHtmlCellFlowCacheMaxCost / CostOf(0));
  // Cells 0, 1 and 2 must be in the cache together for the checks below to mean anything.
  ASSERT_GT(Fit, 2);
  BuildCellFlowFragments(Ctx, CellNo(0), CellNo(0).Text, 100, nullptr);
  BuildCellFlowFragments(Ctx, CellNo(1), CellNo(1).Text, 100, nullptr);
  BuildCellFlowFragments(Ctx, CellNo(0), CellNo(0).Text, 100, nullptr);  // a hit: 0 is now the newest
  for (int I = 2; I < Fit; ++I) BuildCellFlowFragments(Ctx, CellNo(I), CellNo(I).Text, 100, nullptr);
  EXPECT_EQ(CellFlowCacheCount(), Fit);
  // This lookup must not count as a use. If it did, flow 1 would become the newest and the next
  // build would push out another one.
  EXPECT_TRUE(CellFlowCacheContains(KeyOf(1)));
  BuildCellFlowFragments(Ctx, CellNo(Fit), CellNo(Fit).Text, 100, nullptr);  // past the bytes: 1 leaves
  EXPECT_EQ(CellFlowCacheCount(), Fit);
  EXPECT_TRUE(CellFlowCacheContains(KeyOf(0)));
  EXPECT_FALSE(CellFlowCacheContains(KeyOf(1)));
  EXPECT_TRUE(CellFlowCacheContains(KeyOf(2)));
  // Adds up cells 0 to Fit without the evicted 1, so the stored total must match to the byte: an
  // eviction has to give back exactly what the insertion added.
  int64_t Cost = 0;
  for (int I = 0; I <= Fit; ++I)
    if (I != 1) Cost += CostOf(I);
  EXPECT_EQ(CellFlowCacheCost(), Cost);
  EXPECT_LE(CellFlowCacheCost(), kHtmlCellFlowCacheMaxCost);
  ClearCellFlowCache();
  EXPECT_EQ(CellFlowCacheCount(), 0);
  EXPECT_EQ(CellFlowCacheCost(), 0);
}

// The key is charged at 2 per character on top of the fragments: "k12" adds 6 to the 1 of an empty
// flow. In the second line the text costs 70, the picture without text 64 and the key 2.
TEST(CellFlow, EntryCostCountsFragmentsAndKey)
{
  EXPECT_EQ(CellFlowEntryCost(QStringLiteral("k12"), {}), 1 + 6);
  EXPECT_EQ(CellFlowEntryCost(QStringLiteral("k"), {{mcfText, QStringLiteral("abc"), 1}, {mcfImage, {}, 2}}), 70 + 64 + 2);
}

// The height key goes in unchanged, with its own bars, and the display text only as a digest of
// fixed length. The exact spelling matters because other tests work out entry costs from the
// length of the key.
TEST(CellFlow, FlowKeyNamesHeightKeyAndDisplayDigest)
{
  EXPECT_EQ(MakeCellFlowKey(QStringLiteral("cell-height|x|w=100"), QStringLiteral("abc")),
            QStringLiteral("cell-flow|cell-height|x|w=100|display=900150983cd24fb0d6963f7d28e17f72"));
}

}  // namespace

namespace {

// Very long text without breaks and tens of thousands of unclosed tags and attributes must still
// produce a flow and a height. The checks are loose because the point is that the calls return.
TEST(CellFlow, HostileHtmlAndTextEndWithoutFault)
{
  TTestCellFlowContext Ctx;
  THtmlLayoutCell C;
  C.ImageUrl = QStringLiteral("pic.png");
  C.Text = QString(1 << 20, u'w');  // 1 MB without a break
  C.ContentHtml = QStringLiteral("<img src=\"pic.png\">") + QStringLiteral("<div style=\"height:").repeated(40000) +
                  QStringLiteral("padding:1px ").repeated(20000);
  const QList<THtmlCellFlowFragment> Flow = BuildCellFlowFragments(Ctx, C, C.Text, 200, nullptr);
  // No "img" is expected although ImageUrl is set: the structured HTML holds the picture, so it is
  // not stacked a second time.
  EXPECT_EQ(Kinds(Flow), QStringLiteral("text,nested"));
  EXPECT_GT(MeasureCellFlowHeight(Ctx, C, 200), 0);
  // "font:" that is followed only by more of the same gives no size, however often it is repeated.
  EXPECT_FALSE(HasExplicitFontSizeMarkup(QStringLiteral("font:").repeated(100000)));
}

// Four threads build and look up flows in the one shared cache at the same time; its count and
// cost must agree with its limit afterwards.
TEST(CellFlow, CacheStaysWithinItsLimitsUnderConcurrentBuilders)
{
  ClearCellFlowCache();
  // 1,600 flows of 24 Ki characters each: about 80 MiB, past the bound.
  const QString Filler(24576, u'w');
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([T, &Filler] {
      // Each thread has its own context because the contexts count their measurements; only the
      // cache is shared.
      TTestCellFlowContext Ctx;
      for (int I = 0; I < 600; ++I) {
        THtmlLayoutCell C;
        // The number wraps at 400, so each thread makes 400 different flows and its last 200
        // builds ask again for the first 200. Lookups of old entries thus mix with insertions and
        // evictions.
        C.Text = Filler + QStringLiteral(" thread %1 cell %2").arg(T).arg(I % 400, 3, 10, QChar(u'0'));
        BuildCellFlowFragments(Ctx, C, C.Text, 100, nullptr);
      }
    });
  // All threads must have ended before the counts are read, and before Filler, which they hold by
  // reference, goes out of scope.
  for (std::thread& T : Threads) T.join();
  THtmlLayoutCell One;
  One.Text = Filler + QStringLiteral(" thread 0 cell 000");
  TTestCellFlowContext Ctx;
  const int64_t Each = CellFlowEntryCost(MakeCellFlowKey(Ctx.MakeCellHeightKey(One, 100), One.Text), {{mcfText, One.Text, 0}});
  // Each thread's context salts its keys: entries differ by a few bytes.
  EXPECT_LT(CellFlowCacheCount(), 1600);
  // The extra 64 allows for those longer keys, so the lower limit holds even if every entry is a
  // little dearer than the sample.
  EXPECT_GE(CellFlowCacheCount(), int(kHtmlCellFlowCacheMaxCost / (Each + 64)));
  EXPECT_LE(CellFlowCacheCost(), kHtmlCellFlowCacheMaxCost);
  // Eviction should remove only what is needed, so a cache that has overflowed stays nearly full,
  // within two entries of the limit. Clearing everything on overflow would fail here.
  EXPECT_GT(CellFlowCacheCost(), kHtmlCellFlowCacheMaxCost - 2 * Each);
  ClearCellFlowCache();
}

}  // namespace
