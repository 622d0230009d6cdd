/*
 * Runs the manager through hiding a docked group in an edge strip, showing it as a flyout and
 * pinning it back, then through splitter moves and set widths. Time and mouse position come from
 * the fixture's Clock and Platform, so delays are stepped exactly and nothing waits for real time.
 * Events lists the notifications; tests clear it after their setup so that only the step under
 * test is counted. Expected positions assume a manager of 800 by 600 unless a test resizes it.
 */
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/tests/ombDockManager.ManagerTestSupport.h"

#include <gtest/gtest.h>

namespace {

class DockAutoHideManagerTest : public DockManagerTest {
protected:
  // Three groups side by side: a | doc | c.
  void ThreeColumns()
  {
    Add("doc");
    Add("a", dkLeft);
    Add("c", dkRight);
  }
};

}  // namespace

TEST_F(DockAutoHideManagerTest, AutoHideMovesTheGroupToTheNearestStrip)
{
  Add("doc");
  Add("tools", dkLeft);
  Add("more", dkCenter, "tools");
  // Fixes the width that is to be remembered as the strip item's size, independent of how the
  // layout shared out the space. The group touches the left, top and bottom edges here, and the
  // left strip is expected.
  M->FindGroupControl("tools")->setGeometry(0, 0, 200, 600);
  Events.clear();
  M->AutoHidePanel("tools");
  // Two panels move, but the group is hidden as a whole and reported once.
  EXPECT_EQ(Events, QStringList({"layout"}));
  EXPECT_TRUE(M->IsPanelAutoHidden("tools"));
  EXPECT_TRUE(M->IsPanelAutoHidden("more"));
  EXPECT_EQ(M->Layout().AutoHideItem(dkLeft, 0).Size, 200);
  TombDockAutoHideStrip* strip = M->AutoHideStrip(dkLeft);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->geometry(), QRect(0, 0, 30, 600));
  EXPECT_EQ(strip->Tabs().size(), 2u);
  // The strip takes 30 on the left, which leaves 800 - 30 = 770 for the docked groups.
  EXPECT_EQ(M->MainArrangeRect(), QRectF(30, 0, 770, 600));
  EXPECT_EQ(M->FindGroupControl("doc")->geometry().left(), 30);
}

TEST_F(DockAutoHideManagerTest, BottomGroupGoesToTheBottomStrip)
{
  Add("doc");
  Add("out", dkBottom);
  // The lower edge is at 450 + 150 = 600, so the distance to the bottom is 0 against 100 to the
  // left and right and 450 to the top. For a bottom strip the height is the size that is stored.
  M->FindGroupControl("out")->setGeometry(100, 450, 600, 150);
  M->AutoHidePanel("out");
  ASSERT_TRUE(M->IsPanelAutoHidden("out"));
  EXPECT_EQ(M->Layout().AutoHideCount(dkBottom), 1);
  EXPECT_EQ(M->Layout().AutoHideItem(dkBottom, 0).Size, 150);
}

TEST_F(DockAutoHideManagerTest, FloatingOrFixedGroupsStay)
{
  Add("doc");
  Add("f");
  M->FloatPanel("f", QRectF(100, 100, 300, 200));
  M->AutoHidePanel("f");
  EXPECT_FALSE(M->IsPanelAutoHidden("f"));
  Add("a", dkLeft);
  // One panel that may not be hidden holds back its whole group, including "a", which has no such
  // limit. The flag changes after docking, so Synchronize has to run before the pin is checked.
  Add("b", dkCenter, "a")->CanAutoHide = false;
  M->Synchronize();
  EXPECT_FALSE(M->FindGroupControl("a")->ShowPin());
  M->AutoHidePanel("a");
  EXPECT_FALSE(M->IsPanelAutoHidden("a"));
}

struct TPinCase {
  const char* Name;
  float Size;
  // The stored size divided by the manager's width of 1000, kept within 0.1 and 0.6: 200 gives
  // 0.2, 50 is raised from 0.05 and 900 lowered from 0.9.
  double Fraction;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DockPinTest : public DockAutoHideManagerTest, public testing::WithParamInterface<TPinCase> {};

TEST_P(DockPinTest, FractionFollowsTheStoredSize)
{
  M->resize(1000, 600);  // measured after the group left its strip
  Add("doc");
  Add("side", dkLeft);
  M->AutoHidePanel("side");
  M->Layout().SetAutoHideSize("side", GetParam().Size);
  M->PinPanel("side");
  TombDockTabNode* node = M->Layout().FindTabNode("side");
  ASSERT_NE(node, nullptr);
  EXPECT_NEAR(node->Size(), GetParam().Fraction, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, DockPinTest,
                         testing::Values(TPinCase{"Size200", 200, 0.2}, TPinCase{"Size50", 50, 0.1},
                                         TPinCase{"Size900", 900, 0.6}),
                         [](const testing::TestParamInfo<TPinCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(DockAutoHideManagerTest, FlyoutSlidesInFiveTicks)
{
  Add("doc");
  Add("side", dkLeft);
  M->AutoHidePanel("side");
  M->Layout().SetAutoHideSize("side", 240);
  M->HandleAutoHideClick("side");
  EXPECT_EQ(M->FlyoutPanelId(), QStringLiteral("side"));
  EXPECT_EQ(M->FlyoutControl()->width(), 0);
  // The flyout still has width 0; the point lies inside it once the first tick has widened it, so
  // the mouse does not count as having left.
  Platform.Mouse = QPointF(M->FlyoutControl()->mapToGlobal(QPoint(1, 10)));
  std::vector<int> widths;
  for (int i = 0; i < 5; ++i) {
    Clock.Advance(40);
    widths.push_back(M->FlyoutControl()->width());
  }
  // Each tick of 40 ms adds a fifth of the size: 240 / 5 = 48.
  EXPECT_EQ(widths, std::vector<int>({48, 96, 144, 192, 240}));
  EXPECT_EQ(M->FindPanel("side")->Content()->parentWidget(), M->FlyoutGroup()->ContentHost());
  // A second click on the tab of the open flyout closes it.
  M->HandleAutoHideClick("side");
  EXPECT_TRUE(M->FlyoutPanelId().isEmpty());
  EXPECT_FALSE(M->FlyoutControl()->isVisible());
}

TEST_F(DockAutoHideManagerTest, SmallFlyoutStopsAtItsSize)
{
  Add("doc");
  Add("side", dkLeft);
  M->AutoHidePanel("side");
  M->Layout().SetAutoHideSize("side", 100);
  M->HandleAutoHideClick("side");
  Platform.Mouse = QPointF(M->MainSiteHost()->mapToGlobal(QPoint(10, 10)));
  std::vector<int> widths;
  for (int i = 0; i < 5; ++i) {
    Clock.Advance(40);
    widths.push_back(M->FlyoutControl()->width());
  }
  // A fifth of 100 would be 20, but the step is 24 here; after four steps the width is 96, and the
  // last one is cut to end at 100.
  EXPECT_EQ(widths, std::vector<int>({24, 48, 72, 96, 100}));
}

TEST_F(DockAutoHideManagerTest, LargeFlyoutIsLimitedToNineTenths)
{
  M->resize(630, 600);
  Add("doc");
  Add("side", dkLeft);
  M->AutoHidePanel("side");
  M->Layout().SetAutoHideSize("side", 900);
  M->ShowAutoHidePanel("side");
  // The strip takes 30 of the 630, and nine tenths of the remaining 600 are 540. ShowAutoHidePanel
  // reaches this width without any tick, whereas a click starts sliding from 0.
  EXPECT_EQ(M->FlyoutControl()->width(), 540);
}

TEST_F(DockAutoHideManagerTest, LeavingHidesAfterSevenTenthsUnlessFocusInside)
{
  Add("doc");
  Add("side", dkLeft);
  M->AutoHidePanel("side");
  M->ShowAutoHidePanel("side");
  const QPointF inside = QPointF(M->FlyoutControl()->mapToGlobal(QPoint(20, 20)));
  const QPointF outside = QPointF(M->FlyoutControl()->mapToGlobal(QPoint(500, 20)));
  Platform.Mouse = outside;
  Clock.Advance(600);
  // One tick back inside must restart the countdown. Otherwise the 600 ms before and the 680 ms
  // after would add up to 1280 and the flyout would be gone at the next check.
  Platform.Mouse = inside;
  Clock.Advance(40);
  Platform.Mouse = outside;
  Clock.Advance(680);
  EXPECT_EQ(M->FlyoutPanelId(), QStringLiteral("side"));
  // Now 760 ms outside in one stretch, past the limit of 700. With the flyout closed the timer has
  // to stop as well.
  Clock.Advance(80);
  EXPECT_TRUE(M->FlyoutPanelId().isEmpty());
  EXPECT_FALSE(M->AutoHideTimerActive());
}

TEST_F(DockAutoHideManagerTest, HoverOpensAfterMoreThan349Ms)
{
  Add("doc");
  Add("side", dkLeft);
  M->AutoHidePanel("side");
  Platform.Mouse = QPointF(M->AutoHideStrip(dkLeft)->mapToGlobal(QPoint(10, 10)));
  M->HandleAutoHideHover("side");
  // With ticks of 40 ms the delay is seen at multiples of 40: 320 is still too short, 360 is the
  // first one above 349.
  Clock.Advance(320);
  EXPECT_TRUE(M->FlyoutPanelId().isEmpty());
  Clock.Advance(40);
  EXPECT_EQ(M->FlyoutPanelId(), QStringLiteral("side"));
}

TEST_F(DockAutoHideManagerTest, FlyoutResizeIsClampedAndStored)
{
  Add("doc");
  Add("side", dkLeft);
  M->AutoHidePanel("side");
  M->ShowAutoHidePanel("side");
  Events.clear();
  M->HandleFlyoutResize(20);
  // The request for 20 is raised to 60, and the raised value is also what the layout stores. No
  // "layout" event is expected for it.
  EXPECT_EQ(M->FlyoutControl()->width(), 60);
  EXPECT_EQ(M->Layout().AutoHideItem(dkLeft, 0).Size, 60);
  EXPECT_TRUE(Events.isEmpty());
}

TEST_F(DockAutoHideManagerTest, PinFromTheFlyoutDocksBack)
{
  Add("doc");
  Add("side", dkLeft);
  M->AutoHidePanel("side");
  M->ShowAutoHidePanel("side");
  M->HandlePinClick("AUTOHIDE", "side");
  EXPECT_FALSE(M->IsPanelAutoHidden("side"));
  // Left edge 0 rather than 30 shows that the emptied strip no longer takes up space.
  EXPECT_EQ(M->FindGroupControl("side")->geometry().left(), 0);
  EXPECT_EQ(M->FindPanel("side")->Content()->parentWidget(), M->FindGroupControl("side")->ContentHost());
}

TEST_F(DockAutoHideManagerTest, ClosedAutoHiddenPanelReturnsOnItsStripSide)
{
  Add("doc");
  Add("side", dkRight);
  M->AutoHidePanel("side");
  ASSERT_EQ(M->Layout().AutoHideCount(dkRight), 1);
  M->ShowAutoHidePanel("side");
  AllowClose = true;
  EXPECT_TRUE(M->ClosePanel("side"));
  EXPECT_TRUE(M->FlyoutPanelId().isEmpty());
  M->ShowPanel("side");
  // QRect::right() is left + width - 1, so 799 is the last column of 800: the panel is docked at
  // the right edge and no strip is left beside it.
  EXPECT_EQ(M->FindGroupControl("side")->geometry().right(), 799);
}

TEST_F(DockAutoHideManagerTest, SplitterResetEqualisesNeighbours)
{
  Add("doc");
  Add("a", dkLeft);
  TombDockTabNode* a = M->Layout().FindTabNode("a");
  TombDockSplitNode* split = a->Parent();
  ASSERT_NE(split, nullptr);
  std::vector<float> lengths = M->HandleSplitterBegin(split);
  // The movement counts from the lengths taken at the start of the drag, so 100 - lengths[0] makes
  // the first child exactly 100 wide whatever it was before.
  M->HandleSplitterMove(split, 0, lengths, 100 - lengths[0]);
  M->HandleSplitterEnd(split);
  EXPECT_EQ(M->FindGroupControl("a")->width(), 100);
  M->HandleSplitterReset(split, 0);
  EXPECT_EQ(M->FindGroupControl("a")->width(), M->FindGroupControl("doc")->width());
}

TEST_F(DockAutoHideManagerTest, DockedPanelWidthMovesTheRightSplitter)
{
  ThreeColumns();
  const int aWidth = M->FindGroupControl("a")->width();
  Events.clear();
  EXPECT_TRUE(M->SetDockedPanelWidth("doc", 300));
  EXPECT_EQ(M->FindGroupControl("doc")->width(), 300);
  EXPECT_EQ(M->FindGroupControl("a")->width(), aWidth);
  EXPECT_EQ(Events, QStringList({"layout"}));
  // The last column has no splitter to its right, so the one on its left moves and the outer edge
  // stays at 799.
  EXPECT_TRUE(M->SetDockedPanelWidth("c", 150));
  EXPECT_EQ(M->FindGroupControl("c")->width(), 150);
  EXPECT_EQ(M->FindGroupControl("c")->geometry().right(), 799);
  Events.clear();
  // A difference of 0.3 counts as already reached: the call succeeds but changes nothing and
  // reports no event. A width of 0 is refused.
  EXPECT_TRUE(M->SetDockedPanelWidth("c", 150.3f));
  EXPECT_TRUE(Events.isEmpty());
  EXPECT_FALSE(M->SetDockedPanelWidth("c", 0));
}
