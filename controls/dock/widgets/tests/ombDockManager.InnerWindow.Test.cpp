/*
 * Tests the floating windows of the dock system: the inner window that lives inside the manager,
 * the separate top-level window and the ghost shown while dragging. The inner window decides by
 * HitAt what a press means, moves or resizes itself during a drag, and tells its owner through
 * callbacks, which the fixture logs in Events. ClampRect and FitRect hold the limits for its
 * position and size and are tested without a window. The top-level window does not close by itself
 * but passes the wish on.
 */
#include "controls/dock/widgets/ombDockManager.InnerWindow.h"
#include "controls/dock/widgets/ombDockManager.Site.h"
#include "controls/dock/widgets/tests/ombDockWidgets.TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The window is 300 x 200 at (100, 100) in a parent of 1000 x 800. The hit points are relative to
// the window, the expected geometries to the parent.
class DockInnerWindowTest : public testing::Test {
protected:
  TFakeDockManager Manager;
  TombDockInnerWindow* Window = nullptr;
  QStringList Events;

  void SetUp() override
  {
    Manager.resize(1000, 800);
    Window = new TombDockInnerWindow(&Manager, &Manager, "f1");
    Window->setGeometry(100, 100, 300, 200);
    Window->SetCaption("Suche");
    Window->OnCloseRequest = [&](TombDockInnerWindow&) { Events << "close"; };
    Window->OnDockRequest = [&](TombDockInnerWindow&) { Events << "dock"; };
    Window->OnBoundsChanged = [&](TombDockInnerWindow&) { Events << "bounds"; };
    Window->OnActivated = [&](TombDockInnerWindow&) { Events << "activated"; };
  }
};

TEST_F(DockInnerWindowTest, CaptionAndButtonsSitWhereExpected)
{
  EXPECT_EQ(Window->CaptionHeight(), 32);
  // The border is 4 wide, so the caption runs from 4 to 300 - 4 = 296. Buttons are 24 square with
  // a gap of 2: close covers 268..292, dock 242..266.
  EXPECT_EQ(Window->CaptionRect(), QRectF(QPointF(4, 4), QPointF(296, 32)));
  EXPECT_EQ(Window->CloseButtonRect(), QRectF(QPointF(268, 6), QPointF(292, 30)));
  EXPECT_EQ(Window->DockButtonRect(), QRectF(QPointF(242, 6), QPointF(266, 30)));
  // The caption height is derived from the theme's tab height, 18 + 8 = 26, and follows a change
  // without the window being rebuilt.
  Manager.ThemeObject.SetTabHeight(18);
  EXPECT_EQ(Window->CaptionHeight(), 26);
}

struct THitCase {
  const char* Name;
  QPointF Point;
  TombDockInnerHit Hit;
};
class DockInnerHitTest : public DockInnerWindowTest, public testing::WithParamInterface<THitCase> {};
TEST_P(DockInnerHitTest, FindsThePartUnderThePoint)
{
  EXPECT_EQ(Window->HitAt(GetParam().Point), GetParam().Hit);
}
// Edges are 4 wide and come before the caption. A corner reaches 12 along both sides, so (11, 2)
// is the corner and (12, 2) the top edge; at the bottom it begins at 200 - 12 = 188. Right and
// bottom limits are exclusive, so x = 300 is already outside.
const THitCase kHitCases[] = {
    {"TopLeftCorner", {2, 10}, ihTopLeft},      {"LeftEdge", {2, 20}, ihLeft},
    {"TopLeftAlongTop", {11, 2}, ihTopLeft},    {"TopEdge", {12, 2}, ihTop},
    {"TopRight", {296, 11}, ihTopRight},        {"RightEdge", {296, 12}, ihRight},
    {"BottomLeft", {3, 188}, ihBottomLeft},     {"BottomRight", {299, 199}, ihBottomRight},
    {"BottomEdge", {150, 196}, ihBottom},       {"Caption", {50, 20}, ihCaption},
    {"Close", {280, 18}, ihClose},              {"Dock", {250, 18}, ihDock},
    {"Body", {150, 100}, ihNone},               {"OutsideRight", {300, 100}, ihNone},
    {"OutsideAbove", {10, -1}, ihNone},
};
INSTANTIATE_TEST_SUITE_P(Dock, DockInnerHitTest, testing::ValuesIn(kHitCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TClampCase {
  const char* Name;
  QRectF Rect;
  QRectF Area;
  float Caption;
  bool Fit;
  QRectF Expected;
};
class DockInnerClampTest : public testing::TestWithParam<TClampCase> {};
TEST_P(DockInnerClampTest, KeepsTheWindowReachable)
{
  const TClampCase& c = GetParam();
  // Clamping keeps part of the window in reach, fitting moves all of it inside. FitRect takes no
  // caption height, so its cases pass 0.
  const QRectF r = c.Fit ? TombDockInnerWindow::FitRect(c.Rect, c.Area)
                         : TombDockInnerWindow::ClampRect(c.Rect, c.Area, c.Caption);
  EXPECT_EQ(r, c.Expected);
}
// The size is settled first, at least 160 x 100 even if the area is smaller. Then 80 of the width
// must stay inside: 990 comes back to 1000 - 80 = 920, and -300 to 80 - 200 = -120. The whole
// caption must stay above the bottom, 800 - 32 = 768. With an empty area the position is left
// alone. If fitting cannot satisfy both sides, left and top win.
const TClampCase kClampCases[] = {
    {"GrowsToTheMinimum", {10, 10, 50, 50}, {0, 0, 1000, 800}, 32, false, {10, 10, 160, 100}},
    {"MinimumBeatsASmallArea", {10, 10, 50, 50}, {0, 0, 120, 80}, 32, false, {10, 10, 160, 100}},
    {"NoAreaOnlySizes", {-500, -500, 50, 500}, {}, 32, false, {-500, -500, 160, 500}},
    {"BelowTheBottomComesUp", {100, 900, 200, 200}, {0, 0, 1000, 800}, 32, false, {100, 768, 200, 200}},
    {"AboveTheTopComesDown", {100, -50, 200, 200}, {0, 0, 1000, 800}, 32, false, {100, 0, 200, 200}},
    {"FarRightComesBack", {990, 100, 200, 200}, {0, 0, 1000, 800}, 32, false, {920, 100, 200, 200}},
    {"FarLeftComesBack", {-300, 100, 200, 200}, {0, 0, 1000, 800}, 32, false, {-120, 100, 200, 200}},
    {"LargerThanTheAreaShrinks", {0, 0, 2000, 2000}, {0, 0, 1000, 800}, 32, false, {0, 0, 1000, 800}},
    {"FitMovesWhollyInside", {900, 700, 200, 200}, {0, 0, 1000, 800}, 0, true, {800, 600, 200, 200}},
    {"FitLeftTopWin", {50, 50, 50, 50}, {0, 0, 120, 80}, 0, true, {0, 0, 160, 100}},
};
INSTANTIATE_TEST_SUITE_P(Dock, DockInnerClampTest, testing::ValuesIn(kClampCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(DockInnerWindowTest, CloseFiresOnlyWhenReleasedOverTheCloseButton)
{
  const QPointF close = Window->CloseButtonRect().center();
  SendMouse(Window, QEvent::MouseButtonPress, close);
  SendMouse(Window, QEvent::MouseButtonRelease, close);
  SendMouse(Window, QEvent::MouseButtonPress, close);
  // Released over a different button than the one pressed, so neither request fires; the press
  // alone still activates the window.
  SendMouse(Window, QEvent::MouseButtonRelease, Window->DockButtonRect().center());
  const QPointF dock = Window->DockButtonRect().center();
  SendMouse(Window, QEvent::MouseButtonPress, dock);
  SendMouse(Window, QEvent::MouseButtonRelease, dock);
  EXPECT_EQ(Events, QStringList({"activated", "close", "activated", "activated", "dock"}));
}

TEST_F(DockInnerWindowTest, CaptionDragStopsAtTheParentsTopAndReportsBounds)
{
  SendMouse(Window, QEvent::MouseButtonPress, QPointF(50, 20));
  EXPECT_TRUE(Window->IsDragging());
  // The pointer moves by (30, -200). From (100, 100) that would be (130, -100), and the top is
  // held at 0 so that the caption stays reachable.
  SendMouse(Window, QEvent::MouseMove, QPointF(80, -180));
  EXPECT_EQ(Window->geometry(), QRect(130, 0, 300, 200));
  SendMouse(Window, QEvent::MouseButtonRelease, QPointF(50, 20));
  // The whole drag is reported with one bounds event, not one per move.
  EXPECT_EQ(Events, QStringList({"activated", "bounds"}));
}

TEST_F(DockInnerWindowTest, EdgesStopAtTheMinimumAndAtTheParentsBorder)
{
  // Left edge dragged 250 right: the window keeps 160 of width.
  SendMouse(Window, QEvent::MouseButtonPress, QPointF(1, 100));
  SendMouse(Window, QEvent::MouseMove, QPointF(251, 100));
  // The right edge stays at 100 + 300 = 400 while the left one moves, so the minimum width of 160
  // stops it at 240.
  EXPECT_EQ(Window->geometry(), QRect(240, 100, 160, 200));
  // Ends the first drag; the geometry is then set anew so that the second one starts from the
  // known place.
  SendMouse(Window, QEvent::MouseButtonRelease, QPointF(251, 100));
  // Bottom-right corner dragged far out: stops at the parent's right and bottom.
  Window->setGeometry(100, 100, 300, 200);
  SendMouse(Window, QEvent::MouseButtonPress, QPointF(299, 199));
  SendMouse(Window, QEvent::MouseMove, QPointF(2000, 2000));
  // The top left stays fixed, leaving 1000 - 100 = 900 by 800 - 100 = 700 up to the parent's
  // border.
  EXPECT_EQ(Window->geometry(), QRect(100, 100, 900, 700));
  SendMouse(Window, QEvent::MouseButtonRelease, QPointF(2000, 2000));
}

TEST_F(DockInnerWindowTest, DoubleClickOnTheCaptionAsksToDock)
{
  SendMouse(Window, QEvent::MouseMove, QPointF(50, 20));
  // Sent without a press before it, so the activation in the log comes from the double-click
  // itself.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(50, 20), Window->mapToGlobal(QPointF(50, 20)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Window, &dbl);
  // A double-click also holds the button down, but must not begin a caption drag.
  EXPECT_FALSE(Window->IsDragging());
  EXPECT_EQ(Events, QStringList({"activated", "dock"}));
}

TEST_F(DockInnerWindowTest, ClampToParentAndPngs)
{
  Window->setGeometry(950, 100, 300, 200);
  Window->ClampToParent();
  EXPECT_EQ(Window->geometry(), QRect(920, 100, 300, 200));
  Window->setGeometry(0, 0, 300, 200);
  Window->SetActive(true);
  // A move with no press before it is enough to make the button hot, so the picture shows the
  // highlighted state.
  SendMouse(Window, QEvent::MouseMove, Window->CloseButtonRect().center());
  EXPECT_EQ(Window->Hot(), ihClose);
  ASSERT_TRUE(Window->grab().save(DockPngPath("inner-window-active")));
  Window->SetActive(false);
  ASSERT_TRUE(Window->grab().save(DockPngPath("inner-window-inactive")));
}

TEST(DockSite, FloatingWindowAsksTheManagerBeforeClosing)
{
  TFakeDockManager manager;
  TombDockFloatingWindow window(&manager, "f1");
  int requests = 0;
  window.OnCloseRequest = [&](TombDockFloatingWindow&) { ++requests; };
  window.SetScreenBounds(QRectF(10.5, 20, 300.5, 200));
  // Fractions are rounded to whole pixels with halves going to the even neighbour: 10.5 becomes 10
  // and 300.5 becomes 300. The ghost test below shows the other direction, 11.5 to 12.
  EXPECT_EQ(window.ScreenBounds(), QRectF(10, 20, 300, 200));
  window.show();
  // QWidget::close() returns false when the close event is refused. The window stays open and the
  // owner gets one request to decide on.
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(requests, 1);
  // Emptied so that the entry looked for comes from this resize and not from the earlier bounds or
  // from showing the window.
  manager.Calls.clear();
  window.resize(400, 300);
  QApplication::processEvents();
  EXPECT_TRUE(manager.Calls.contains("siteresized f1"));
  // The way for the owner to close it for real: no request is raised, and a later close() is no
  // longer refused, so the count stays at 1.
  window.ForceClose();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.close());
  EXPECT_EQ(requests, 1);
}

TEST(DockSite, GhostShowsAndHides)
{
  TFakeDockManager manager;
  TombDockGhostWindow ghost(&manager);
  ghost.ShowAt(QRectF(10.5, 11.5, 200, 150));
  EXPECT_TRUE(ghost.isVisible());
  EXPECT_EQ(ghost.geometry(), QRect(10, 12, 200, 150));
  QImage image(200, 150, QImage::Format_ARGB32);
  // The ghost paints translucent colours, so a white base gives the brightness checks a fixed
  // starting point.
  image.fill(0xFFFFFFFF);
  ghost.View()->render(&image);
  // Title band in the accent over white; below it the lighter preview fill.
  EXPECT_LT(qRed(image.pixel(100, 15)), 140);
  EXPECT_GT(qRed(image.pixel(100, 100)), 140);
  ASSERT_TRUE(image.save(DockPngPath("ghost")));
  ghost.HideGhost();
  EXPECT_FALSE(ghost.isVisible());
}

}  // namespace
