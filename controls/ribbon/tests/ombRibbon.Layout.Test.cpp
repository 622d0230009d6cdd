/*
 * Checks the resize handles that TOmbRibbonLayout lays along the edges of a frameless window:
 * where they sit, when they show and how long they live. Two parameterised suites build a bare
 * form with a frame as its child, set up one case, show the form and then read the handles. The
 * handles are children of the form, not of the frame, so they work with the frame at zero size but
 * have to be removed by it. A last test covers that removal and the colours taken from a styler.
 */
#include "controls/ribbon/ombRibbon.Layout.h"

#include "controls/ribbon/ombRibbon.Styler.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

struct TFrameCase {
  const char* Name;
  float Thickness;
  QRect Left, Right, Bottom, BottomRight, TopLeft;
};
class RibbonLayoutHandlesTest : public testing::TestWithParam<TFrameCase> {};

}  // namespace

TEST_P(RibbonLayoutHandlesTest, PlacedOnTheWindowEdges)
{
  const TFrameCase& c = GetParam();
  QWidget form(nullptr, Qt::FramelessWindowHint);
  form.resize(1000, 700);
  auto* frame = new TOmbRibbonLayout(&form);
  frame->setGeometry(0, 0, 0, 0);  // the frame itself unseen; its handles act
  frame->SetResizeBorderThickness(c.Thickness);
  form.show();
  EXPECT_EQ(frame->Handle(zreLeft)->geometry(), c.Left);
  EXPECT_EQ(frame->Handle(zreRight)->geometry(), c.Right);
  EXPECT_EQ(frame->Handle(zreBottom)->geometry(), c.Bottom);
  EXPECT_EQ(frame->Handle(zreBottomRight)->geometry(), c.BottomRight);
  EXPECT_EQ(frame->Handle(zreTopLeft)->geometry(), c.TopLeft);
  EXPECT_EQ(frame->Handle(zreLeft)->parentWidget(), &form);
  EXPECT_TRUE(frame->Handle(zreTopRight)->isVisible());
  EXPECT_EQ(form.childAt(999, 699), frame->Handle(zreBottomRight));  // corner above edge
}

// For the 1000 x 700 form, thickness 12 puts the right handle at x = 1000 - 12 = 988 and the 15
// wide corner at 985, 685. Edges span the whole side and overlap the corners. A thickness of 1 is
// raised to 3, while its corners stay at 10 as for thickness 6.
const TFrameCase kFrameCases[] = {
  {"Six", 6, {0, 0, 6, 700}, {994, 0, 6, 700}, {0, 694, 1000, 6}, {990, 690, 10, 10}, {0, 0, 10, 10}},
  {"Twelve", 12, {0, 0, 12, 700}, {988, 0, 12, 700}, {0, 688, 1000, 12}, {985, 685, 15, 15}, {0, 0, 15, 15}},
  {"OneBecomesThree", 1, {0, 0, 3, 700}, {997, 0, 3, 700}, {0, 697, 1000, 3}, {990, 690, 10, 10}, {0, 0, 10, 10}},
};
INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonLayoutHandlesTest, testing::ValuesIn(kFrameCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TVisibleCase {
  const char* Name;
  bool Frameless, Maximised, Enabled, Visible;
};
class RibbonLayoutVisibilityTest : public testing::TestWithParam<TVisibleCase> {};

TEST_P(RibbonLayoutVisibilityTest, HandlesShownOnlyWhenResizable)
{
  const TVisibleCase& c = GetParam();
  QWidget form(nullptr, c.Frameless ? Qt::FramelessWindowHint : Qt::Window);
  form.resize(600, 400);
  auto* frame = new TOmbRibbonLayout(&form);
  frame->SetEnableFormResize(c.Enabled);
  form.show();
  if (c.Maximised) SetRibbonFormWindowState(&form, Qt::WindowMaximized);
  QApplication::processEvents();
  frame->RefreshWindowState();
  for (int e = zreLeft; e <= zreBottomRight; ++e)
    EXPECT_EQ(frame->Handle(TOmbRibbonResizeEdge(e))->isVisible(), c.Visible) << e;
  // Going back to normal must bring the handles back without a RefreshWindowState call: the frame
  // has to notice the change itself once the events are processed.
  if (c.Maximised) {
    SetRibbonFormWindowState(&form, Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_EQ(frame->Handle(zreLeft)->isVisible(), c.Frameless && c.Enabled);
  }
}

const TVisibleCase kVisibleCases[] = {
  {"FramelessNormal", true, false, true, true},
  {"FramelessMaximised", true, true, true, false},
  {"Framed", false, false, true, false},
  {"ResizeOff", true, false, false, false},
};
INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonLayoutVisibilityTest, testing::ValuesIn(kVisibleCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RibbonLayout, HandlesGoWithTheFrameAndColoursFollowTheStyler)
{
  QWidget form(nullptr, Qt::FramelessWindowHint);
  auto* frame = new TOmbRibbonLayout(&form);
  // A QPointer turns null when its object dies, so it can still be asked after the delete; a plain
  // pointer would dangle.
  QPointer<TOmbRibbonResizeHandle> h = frame->Handle(zreTop);
  TOmbRibbonStyler styler;
  styler.SetStyle(zrsStyle2026Gray);
  frame->SetStyleManager(&styler);
  EXPECT_EQ(frame->SurfaceColor(), styler.SurfaceColor());
  EXPECT_EQ(frame->BorderColor(), styler.BorderColor());
  delete frame;
  EXPECT_TRUE(h.isNull());
}
