// A cell's prepared content box: paddings giving way to one line, side borders moving it in,
// the text rectangle by alignment and indent, and the aligned box of measured content.
#include "html/kernel/FvHtml.Kernel.PreparedCell.h"
#include "html/kernel/tests/FvHtml.Kernel.CellTestContext.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs LayoutCellContent over a table of cells and compares the inner box, the text rectangle and
// the fragments it leaves in the prepared content. Each table entry has a Setup function that
// changes a fresh cell, then the cell rectangle and the expected results; the parameterised test
// applies Setup before the layout and reads the output after it. Two tests outside the table cover
// a cell with a bitmap above its text, and AlignCellContentRect by itself. Rectangles are written
// as x, y, width, height.
struct TPrepareCase {
  const char* Name;
  std::function<void(THtmlLayoutCell&)> Setup;
  QRectF CellRect;
  // The expected return value. When it is false the inner box is still compared, while the text
  // rectangle has to be a default QRectF.
  bool Ok;
  QRectF Inner;
  QRectF Text;
};

const TPrepareCase kCases[] = {
    {"PaddingsGiveWayToOneLine",  // line 19.5, room 10.5: 5.25 each
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("Go");
       C.FontSize = 13;
       C.PaddingTop = C.PaddingBottom = 20;
     },
     QRectF(0, 0, 100, 30), true, QRectF(0, 5.25, 100, 19.5), QRectF(0, 5.25, 100, 19.5)},
    {"UnevenPaddingsKeepTheirRatio",  // line 18, room 22 split 1:3
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("Go");
       // The paddings ask for 40 in a cell 40 high. With 18 kept for the line, 22 is left: a
       // quarter of it, 5.5, goes on top and 16.5 below.
       C.PaddingTop = 10;
       C.PaddingBottom = 30;
     },
     QRectF(0, 0, 100, 40), true, QRectF(0, 5.5, 100, 18), QRectF(0, 5.5, 100, 18)},
    {"CallToActionLineIsTaller",  // 20 x 1.8 = 36: room 4
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("Buy");
       C.FontSize = 20;
       C.SectionKind = mlsCta;
       C.PaddingTop = C.PaddingBottom = 20;
     },
     QRectF(0, 0, 100, 40), true, QRectF(0, 2, 100, 36), QRectF(0, 2, 100, 36)},
    {"LineHeightRaisesTheLine",
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("Go");
       C.LineHeight = 30;
       C.PaddingTop = C.PaddingBottom = 20;
     },
     QRectF(0, 0, 100, 40), true, QRectF(0, 5, 100, 30), QRectF(0, 5, 100, 30)},
    {"PaddingsStayWhileTheCellHoldsThem",  // a 28 px title measured on a 22 px line
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("Title");
       C.FontSize = 28;
       // 10 + 10 out of a height of 42 leaves 22, and both paddings are kept although the font is
       // 28 px.
       C.PaddingTop = C.PaddingBottom = 10;
     },
     QRectF(0, 0, 100, 42), true, QRectF(0, 10, 100, 22), QRectF(0, 10, 100, 22)},
    {"EmptyCellKeepsItsPaddingsAndFails",
     [](THtmlLayoutCell& C) { C.PaddingTop = C.PaddingBottom = 15; },
     QRectF(0, 0, 100, 30), false, QRectF(0, 15, 100, 0), QRectF()},
    {"NoInnerWidth",
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("x");
       // 50 + 50 uses up the width of 100: the inner box sits at x = 50 with no width but keeps
       // its height, and the layout reports failure.
       C.PaddingLeft = C.PaddingRight = 50;
     },
     QRectF(0, 0, 100, 30), false, QRectF(50, 0, 0, 30), QRectF()},
    {"CentredNarrowFlowWidth",  // inner 100 wide, flow at least 40: all of it
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("x");
       C.Align = mtaCenter;
       // The cap leaves 40 of the 100 px free; half of that moves the text from 10 to 30. The
       // inner box is not narrowed by the cap.
       C.MaxWidthPx = 60;
     },
     QRectF(10, 0, 100, 30), true, QRectF(10, 0, 100, 30), QRectF(30, 0, 60, 30)},
    {"RightAlignedWiderFlowStartsAtInnerLeft",  // a 30 px inner box, flow width 40
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("x");
       // Plain right alignment of the 40 px flow would start at 30 - 40 = -10; the text is held at
       // the inner left edge instead.
       C.Align = mtaRight;
     },
     QRectF(0, 0, 30, 30), true, QRectF(0, 0, 30, 30), QRectF(0, 0, 30, 30)},
    {"RightAlignedCappedFlow",
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("x");
       C.Align = mtaRight;
       C.MaxWidthPx = 50;
     },
     QRectF(0, 0, 100, 30), true, QRectF(0, 0, 100, 30), QRectF(50, 0, 50, 30)},
    // Side borders take their room on both sides: the content box lies inside them.
    {"BorderedStartsInsideTheLeftBorder",
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("x");
       C.PaddingLeft = C.PaddingRight = 4;
       // Border 2 plus padding 4 gives 6 on each side, so the width is 100 - 12 = 88; top and
       // bottom lose only the border.
       C.BorderWidth = 2;
       for (const THtmlBorderEdge E : {hbeTop, hbeRight, hbeBottom, hbeLeft}) C.BorderEdges.Include(E);
     },
     QRectF(0, 0, 100, 40), true, QRectF(6, 2, 88, 36), QRectF(6, 2, 88, 36)},
    {"RightAlignedBorderedEndsInsideTheRightBorder",
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("x");
       C.Align = mtaRight;
       C.PaddingLeft = C.PaddingRight = 4;
       C.BorderWidth = 2;
       // Top and bottom edges are not included, so BorderWidth takes nothing off the height, which
       // stays 40.
       C.BorderEdges.Include(hbeRight);
       C.BorderEdges.Include(hbeLeft);
     },
     QRectF(0, 0, 100, 40), true, QRectF(6, 0, 88, 40), QRectF(6, 0, 88, 40)},
    {"CentredBetweenUnevenBorders",
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("x");
       C.Align = mtaCenter;
       // Widths set per side differ, so the box starts at 6 and is 100 - 6 - 2 = 92 wide. Without
       // a cap the centred text fills it.
       C.BorderSideWidths[hbeLeft] = 6;
       C.BorderSideWidths[hbeRight] = 2;
       C.BorderEdges.Include(hbeRight);
       C.BorderEdges.Include(hbeLeft);
     },
     QRectF(0, 0, 100, 40), true, QRectF(6, 0, 92, 40), QRectF(6, 0, 92, 40)},
    {"IndentStopsTwentyBeforeTheRight",
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("x");
       // The indent is limited to 60 - 20 = 40, so 20 px remain for the text.
       C.TextIndent = 50;
     },
     QRectF(0, 0, 60, 30), true, QRectF(0, 0, 60, 30), QRectF(40, 0, 20, 30)},
    {"SmallIndent",
     [](THtmlLayoutCell& C) {
       C.Text = QStringLiteral("x");
       C.TextIndent = 12;
     },
     QRectF(0, 0, 100, 30), true, QRectF(0, 0, 100, 30), QRectF(12, 0, 88, 30)},
};

class PreparedCellCases : public testing::TestWithParam<TPrepareCase> {};

TEST_P(PreparedCellCases, Rectangles)
{
  const TPrepareCase& K = GetParam();
  TTestCellFlowContext Ctx;
  THtmlLayoutCell Cell;
  K.Setup(Cell);
  THtmlPreparedTableCellContent P;
  EXPECT_EQ(LayoutCellContent(Ctx, Cell, Cell.Text, K.CellRect, nullptr, P), K.Ok);
  EXPECT_EQ(P.InnerRect, K.Inner);
  EXPECT_EQ(P.TextRect, K.Text);
  if (K.Ok) {
    // The asserts end the test on a wrong count, before Fragments[0] is read.
    ASSERT_EQ(P.FlowFragments.size(), 1);
    ASSERT_EQ(P.Fragments.size(), 1);
    EXPECT_EQ(P.Fragments[0].Rect.left(), K.Text.left());
    EXPECT_EQ(P.Fragments[0].Rect.right(), K.Text.right());
  } else {
    EXPECT_TRUE(P.Fragments.isEmpty());
  }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Kernel, PreparedCellCases, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PreparedCell, FlowIsBuiltAtTheTextWidthWithTheBitmap)
{
  TTestCellFlowContext Ctx;
  THtmlLayoutCell C;
  C.ImageUrl = QStringLiteral("i.png");
  C.Runs = {TestTextRun(QString(20, u'w'))};  // 160 px: two lines at 100
  C.PaddingLeft = C.PaddingRight = 10;
  QImage Bitmap(30, 44, QImage::Format_ARGB32_Premultiplied);
  THtmlPreparedTableCellContent P;
  ASSERT_TRUE(LayoutCellContent(Ctx, C, QString(), QRectF(0, 0, 120, 200), &Bitmap, P));
  ASSERT_EQ(P.FlowFragments.size(), 2);
  EXPECT_EQ(P.FlowFragments[0].Height, 44);
  EXPECT_EQ(P.FlowFragments[1].Height, 40);
  // The text lies below the image with a gap of 4: 44 + 4 = 48. Its left edge and width come from
  // the paddings: 10 and 120 - 20 = 100.
  EXPECT_EQ(P.Fragments[1].Rect, QRectF(10, 48, 100, 40));
}

TEST(PreparedCell, AlignedBox)
{
  const QRectF R(10, 20, 100, 50);
  EXPECT_EQ(AlignCellContentRect(mtaLeft, R, 40, 10), QRectF(10, 20, 40, 10));
  EXPECT_EQ(AlignCellContentRect(mtaCenter, R, 40, 10), QRectF(40, 20, 40, 10));
  EXPECT_EQ(AlignCellContentRect(mtaRight, R, 40, 10), QRectF(70, 20, 40, 10));
  // Centring would start at 10 - 20 = -10; content wider than the box is held at the box's left
  // edge.
  EXPECT_EQ(AlignCellContentRect(mtaCenter, R, 140, 10), QRectF(10, 20, 140, 10));
  EXPECT_EQ(AlignCellContentRect(mtaRight, R, 140, 10), QRectF(-30, 20, 140, 10));  // may stick out on the left
  // Justified content is placed like left-aligned content, and a height of 80 is not cut to the
  // box's 50.
  EXPECT_EQ(AlignCellContentRect(mtaJustify, R, 40, 80), QRectF(10, 20, 40, 80));
}

}  // namespace
