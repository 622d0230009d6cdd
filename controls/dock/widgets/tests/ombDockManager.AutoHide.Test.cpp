/*
 * Checks the auto-hide strip and the flyout as single widgets, without a real manager. Both are
 * given a TFakeDockManager, whose Calls list shows as text what the widgets asked of it. The tests
 * set geometry directly, send mouse events and compare rectangles or that list, so an extra
 * request fails a test just as a missing one does.
 */
#include "controls/dock/widgets/ombDockManager.AutoHide.h"
#include "controls/dock/widgets/tests/ombDockWidgets.TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// A caption whose measured width is wanted: the strip's own measure decides the expected spans.
float Len(const QString& ACaption)
{
  // Family and size must be those the strip measures with, or the expected rectangles drift apart
  // from the real ones. The 20 is the room a tab adds to its rounded-up caption.
  return std::ceil(DockAutoHideCaptionWidth("", 12, ACaption)) + 20;
}

TEST(DockAutoHide, TabsOfOneGroupStayTogether)
{
  TFakeDockManager manager;
  manager.resize(600, 400);
  TombDockAutoHideStrip strip(&manager, &manager, dkBottom);
  strip.setGeometry(0, 376, 600, 24);
  strip.SetTabs({{"a", "Suche", "g1", {}}, {"b", "Lesezeichen", "g1", {}}, {"c", "Ebenen", "g2", {}}});
  const auto& tabs = strip.Tabs();
  const float a = Len("Suche"), b = Len("Lesezeichen"), c = Len("Ebenen");
  EXPECT_EQ(tabs[0].Rect, QRectF(6, 0, a, 24));
  EXPECT_EQ(tabs[1].Rect, QRectF(6 + a + 2, 0, b, 24));
  // The first tab starts at 6 and 2 separates neighbours; a change of group adds another 10, so
  // this gap is 12 wide.
  EXPECT_EQ(tabs[2].Rect, QRectF(6 + a + 2 + b + 2 + 10, 0, c, 24));
  // The id was given as "c", so the lookup has to ignore case.
  EXPECT_EQ(strip.TabRectOf("C"), tabs[2].Rect);
  EXPECT_EQ(strip.TabAt(QPointF(6, 0)), 0);
  // The left edge belongs to the tab but the right edge does not: 6 + a already lies in the gap.
  EXPECT_EQ(strip.TabAt(QPointF(6 + a, 0)), -1);
}

TEST(DockAutoHide, VerticalStripStacksTabsAndReportsHoverOnce)
{
  TFakeDockManager manager;
  manager.resize(600, 400);
  auto* strip = new TombDockAutoHideStrip(&manager, &manager, dkLeft);
  strip->setGeometry(0, 0, 24, 400);
  strip->SetTabs({{"a", "Suche", "g1", {}}, {"b", "Miniaturen", "g2", {}}});
  EXPECT_EQ(strip->Tabs()[0].Rect.width(), 24);
  const QPointF inA = strip->Tabs()[0].Rect.center();
  SendMouse(strip, QEvent::MouseMove, inA);
  // Still inside the first tab, so no second "ahhover a" may appear in Calls. Leaving the strip is
  // reported as a hover with an empty id.
  SendMouse(strip, QEvent::MouseMove, inA + QPointF(1, 3));
  SendMouse(strip, QEvent::MouseButtonPress, inA);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(strip, &leave);
  EXPECT_EQ(manager.Calls, QStringList({"ahhover a", "ahclick a", "ahhover "}));
  strip->SetActivePanel("b");
  // Only the saving is checked here; the picture is not compared with anything.
  ASSERT_TRUE(strip->grab().save(DockPngPath("autohide-left")));
  auto* bottom = new TombDockAutoHideStrip(&manager, &manager, dkBottom);
  bottom->setGeometry(0, 0, 400, 24);
  bottom->SetTabs({{"a", "Suche", "g1", {}}, {"b", "Miniaturen", "g1", {}}, {"c", "Ebenen", "g2", {}}});
  bottom->SetActivePanel("a");
  ASSERT_TRUE(bottom->grab().save(DockPngPath("autohide-bottom")));
}

struct TFlyoutCase {
  const char* Name;
  TombDockPosition Side;
  QPointF Press;
  QPointF Move;
  // The depth the flyout should ask for, starting from 240; a negative value means that no request
  // is expected.
  float Asked;
};
class DockFlyoutTest : public testing::TestWithParam<TFlyoutCase> {};
TEST_P(DockFlyoutTest, GripAsksForTheDepthMeasuredOutwards)
{
  const TFlyoutCase& c = GetParam();
  TFakeDockManager manager;
  manager.resize(800, 600);
  auto* flyout = new TombDockFlyout(&manager, &manager);
  flyout->SetSide(c.Side);
  flyout->setGeometry(0, 0, 240, 240);
  SendMouse(flyout, QEvent::MouseButtonPress, c.Press);
  SendMouse(flyout, QEvent::MouseMove, c.Press + c.Move);
  // The release must not ask again, since Calls is compared as a whole and holds one entry for the
  // move.
  SendMouse(flyout, QEvent::MouseButtonRelease, c.Press + c.Move);
  EXPECT_FALSE(flyout->IsResizing());
  if (c.Asked < 0) EXPECT_TRUE(manager.Calls.isEmpty());
  else EXPECT_EQ(manager.Calls, QStringList({QString("flyoutresize %1").arg(c.Asked)}));
}
// The grip lies on the edge facing away from the docked side, so the sign of the movement depends
// on the side. On the right, 30 to the left gives 240 + 30 = 270; on top, 40 upwards gives 240 -
// 40 = 200. Movement along the edge, such as the 7 in the second case, does not count.
const TFlyoutCase kFlyoutCases[] = {
    {"RightDraggedLeft", dkRight, {2, 100}, {-30, 0}, 270},
    {"LeftDraggedRight", dkLeft, {238, 100}, {25, 7}, 265},
    {"TopDraggedUp", dkTop, {100, 237}, {0, -40}, 200},
    {"BottomDraggedUp", dkBottom, {100, 1}, {0, -10}, 250},
    {"PressOutsideTheGrip", dkRight, {100, 100}, {-30, 0}, -1},
};
INSTANTIATE_TEST_SUITE_P(Dock, DockFlyoutTest, testing::ValuesIn(kFlyoutCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DockAutoHide, FlyoutContentLeavesTheGrip)
{
  TFakeDockManager manager;
  TombDockFlyout flyout(&manager, &manager);
  flyout.resize(240, 300);
  flyout.SetSide(dkRight);
  // The grip takes 5 from the inner edge: the left one for a right flyout, the lower one for a top
  // flyout, where 300 - 5 leaves 295.
  EXPECT_EQ(flyout.ContentRect(), QRectF(5, 0, 235, 300));
  flyout.SetSide(dkTop);
  EXPECT_EQ(flyout.ContentRect(), QRectF(0, 0, 240, 295));
}

}  // namespace
