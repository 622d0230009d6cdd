/*
 * Tests the tab strip on two levels: the pure layout functions with plain numbers, then a real tab
 * group under a fake manager that records calls. The group displays what Sync hands it from a
 * layout node and reports clicks and drags to the manager instead of changing the node itself. A
 * test that wants a change to take effect must therefore alter the node and sync again. Painting
 * is checked by single pixels, and PNGs are written along the way.
 */
#include "controls/dock/widgets/ombDockManager.TabGroup.h"
#include "controls/dock/widgets/tests/ombDockWidgets.TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

struct TStripCase {
  const char* Name;
  std::vector<float> Widths;
  // Includes the margin of 2 on both sides, so a width of 404 leaves 400 for tabs.
  float ControlWidth;
  int Active;
  std::vector<float> Shown;  // widths of the shown tabs in order, 0 for hidden
  bool Overflow;
  int FirstVisible;
};
class DockTabStripTest : public testing::TestWithParam<TStripCase> {};
TEST_P(DockTabStripTest, ShrinksAndOverflows)
{
  const TStripCase& c = GetParam();
  // No tab has a close button here and nothing is reserved for a pin, so the widths alone decide.
  const TombDockTabStrip strip =
      DockLayoutTabStrip(c.Widths, std::vector<bool>(c.Widths.size(), false), c.ControlWidth, 30, 48, 0, c.Active, 0);
  std::vector<float> shown;
  for (const QRectF& r : strip.TabRects) shown.push_back(float(r.width()));
  EXPECT_EQ(shown, c.Shown);
  EXPECT_EQ(strip.Overflow, c.Overflow);
  EXPECT_EQ(strip.FirstVisible, c.FirstVisible);
}
// Tabs first shrink in proportion: 400 into 300 turns 100 into 75. None goes below 48, and if they
// still do not fit, the overflow button takes 24. Ten tabs of 48 in 300 have 272 left, enough for
// five. The tabs that remain visible then share the room in proportion to their natural widths,
// rounded down and never wider than natural: in 150 there are 122 left, so 120 and 105 get 65 and
// 56. With the eighth tab active the strip scrolls just far enough to show it last.
const TStripCase kStripCases[] = {
    {"Fits", {100, 120, 180}, 404, 0, {100, 120, 180}, false, 0},
    {"Shrinks", {100, 120, 180}, 304, 0, {75, 90, 135}, false, 0},
    {"TenMinimumTabs", std::vector<float>(10, 48), 300, 0, {48, 48, 48, 48, 48, 0, 0, 0, 0, 0}, true, 0},
    {"TenMinimumTabsEighthActive", std::vector<float>(10, 48), 300, 7, {0, 0, 0, 48, 48, 48, 48, 48, 0, 0}, true, 3},
    {"ShrunkMinimumsStillOverflow", {200, 48, 48}, 200, 0, {172, 0, 0}, true, 0},
    {"VisibleTabsTakeTheRoomLeftBack", {120, 105, 100}, 150, 0, {65, 56, 0}, true, 0},
    {"VisibleTabsShareTheRoomLeft", {100, 100, 100, 100, 100}, 204, 1, {58, 58, 58, 0, 0}, true, 0},
    {"Empty", {}, 300, -1, {}, false, 0},
};
// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Dock, DockTabStripTest, testing::ValuesIn(kStripCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DockTabStrip, OverflowButtonAndCloseButtonsSitWhereExpected)
{
  const TombDockTabStrip strip = DockLayoutTabStrip(std::vector<float>(10, 48), std::vector<bool>(10, true), 300, 30,
                                                    48, 0, 0, 0);
  // The button is 24 wide and ends 2 before the right edge of 300.
  EXPECT_EQ(strip.OverflowRect, QRectF(QPointF(274, 2), QPointF(298, 30)));
  EXPECT_EQ(strip.TabRects[0], QRectF(QPointF(2, 3), QPointF(50, 30)));
  // The close button is 16 square, ends 5 before the tab's right edge at 50 and is centred between
  // 3 and 30, at 16.5.
  EXPECT_EQ(strip.CloseRects[0], QRectF(QPointF(29, 8.5), QPointF(45, 24.5)));
  // Reserving 22 for the pin still leaves room for a single tab of 100. A tab that cannot be
  // closed gets an empty close rectangle.
  const TombDockTabStrip pinned = DockLayoutTabStrip({100}, {false}, 300, 30, 48, 22, 0, 0);
  EXPECT_FALSE(pinned.Overflow);
  EXPECT_TRUE(pinned.CloseRects[0].isEmpty());
}

TEST(DockTabStrip, TabWidthAddsIconAndCloseAndClampsMinimumFirst)
{
  // Padding adds 20 and the sum is rounded up: 70.2 becomes 71. Icon and close button together add
  // another 42 in the next line.
  EXPECT_EQ(DockTabWidth(50.2f, false, false, 48, 240), 71);
  EXPECT_EQ(DockTabWidth(50, true, true, 48, 240), 112);
  EXPECT_EQ(DockTabWidth(10, false, false, 48, 240), 48);
  EXPECT_EQ(DockTabWidth(500, false, false, 48, 240), 240);
  // With a maximum below the minimum, a tab under the minimum gets the minimum, 48. A wider one is
  // cut to the maximum, 40.
  EXPECT_EQ(DockTabWidth(10, false, false, 48, 40), 48);
  EXPECT_EQ(DockTabWidth(100, false, false, 48, 40), 40);
}

TEST(DockCaptionWidth, TheMapIsEmptiedAtTwoThousandEntries)
{
  // Other tests may have measured captions already.
  for (int i = DockCaptionWidthCacheSize(); i < 2000; ++i) DockCaptionWidth("", 12, QString("cap %1").arg(i));
  EXPECT_EQ(DockCaptionWidthCacheSize(), 2000);
  // One new caption beyond the limit empties the whole map first and is then stored, which leaves
  // exactly one entry.
  DockCaptionWidth("", 12, "cap 2000");
  EXPECT_EQ(DockCaptionWidthCacheSize(), 1);
}

class DockTabGroupTest : public testing::Test {
protected:
  TFakeDockManager Manager;
  TombDockTabGroup* Group = nullptr;
  TombDockTabNode Node{"g1"};

  void SetUp() override
  {
    Manager.resize(600, 400);
    Group = new TombDockTabGroup(&Manager, &Manager);
    Group->setGeometry(0, 0, 404, 200);
    // Matches the id of Node, so the group is drawn as the active one until a test clears it.
    Manager.ActiveGroup = "g1";
  }
  // Appends to the node, so a second call in the same test adds to the earlier tabs. AActive
  // counts over all of them.
  void Tabs(const QStringList& AIds, int AActive)
  {
    for (const QString& id : AIds) {
      // Panels a test has already added keep their caption and flags.
      if (!Manager.FindPanel(id)) Manager.AddPanel(id, id);
      Node.Insert(-1, id);
    }
    Node.SetActiveIndex(AActive);
    Group->Sync(Node);
  }
  QPointF CentreOf(const QString& AId) { return Group->TabRectOf(AId).center(); }
};

TEST_F(DockTabGroupTest, SyncShowsTheActiveContentInTheContentArea)
{
  Tabs({"a", "b"}, 1);
  QWidget* a = Manager.FindPanel("a")->Content();
  QWidget* b = Manager.FindPanel("b")->Content();
  EXPECT_EQ(a->parentWidget(), Group->ContentHost());
  // isHidden reads the widget's own flag, whereas isVisible would also depend on its ancestors
  // being shown.
  EXPECT_TRUE(a->isHidden());
  EXPECT_FALSE(b->isHidden());
  // In the 404 x 200 group one pixel stays free left, right and below, and 32 above: 1 + 402 + 1 =
  // 404 and 32 + 167 + 1 = 200.
  EXPECT_EQ(Group->ContentHost()->geometry(), QRect(1, 32, 402, 167));
  EXPECT_EQ(b->geometry(), QRect(0, 0, 402, 167));
}

TEST_F(DockTabGroupTest, SinglePanelWithoutHeaderFillsTheGroup)
{
  Manager.AddPanel("solo", "Solo")->SetShowHeader(false);
  Tabs({"solo"}, 0);
  EXPECT_FALSE(Group->HeaderShown());
  EXPECT_TRUE(Group->HeaderRect().isEmpty());
  EXPECT_EQ(Group->ContentHost()->geometry(), QRect(0, 0, 404, 200));
  // "solo" is still in the node, so there are two tabs now. The header returns although the active
  // panel does not want one.
  Tabs({"other"}, 0);
  EXPECT_TRUE(Group->HeaderShown());
  EXPECT_EQ(Group->ContentHost()->geometry(), QRect(1, 32, 402, 167));
}

TEST_F(DockTabGroupTest, ClickActivatesCloseNeedsReleaseOverTheButton)
{
  Tabs({"a", "b"}, 0);
  // Aims left of the centre to stay clear of the close button at the tab's right end.
  SendMouse(Group, QEvent::MouseButtonPress, CentreOf("b") - QPointF(20, 0));
  SendMouse(Group, QEvent::MouseButtonRelease, CentreOf("b") - QPointF(20, 0));
  const QPointF close = Group->CloseRectOf("a").center();
  SendMouse(Group, QEvent::MouseButtonPress, close);
  // Releasing elsewhere abandons the close, so only the second press and release on the button
  // count. Pressing the button does not activate its tab.
  SendMouse(Group, QEvent::MouseButtonRelease, QPointF(390, 100));
  SendMouse(Group, QEvent::MouseButtonPress, close);
  SendMouse(Group, QEvent::MouseButtonRelease, close);
  // The empty part of the strip right of the tabs reports the group rather than a panel.
  SendMouse(Group, QEvent::MouseButtonPress, QPointF(395, 15));
  EXPECT_EQ(Manager.Calls, QStringList({"activate b", "close a", "group g1"}));
}

TEST_F(DockTabGroupTest, MiddleClickClosesOnlyClosablePanels)
{
  Tabs({"a", "b"}, 0);
  Manager.FindPanel("b")->SetCanClose(false);
  Group->InvalidateTabs();
  // A middle press acts at once, without waiting for the release.
  SendMouse(Group, QEvent::MouseButtonPress, CentreOf("b"), Qt::MiddleButton);
  SendMouse(Group, QEvent::MouseButtonPress, CentreOf("a"), Qt::MiddleButton);
  EXPECT_EQ(Manager.Calls, QStringList({"close a"}));
}

TEST_F(DockTabGroupTest, DragStartsAtFivePixelsAndEscapeCancelsIt)
{
  Tabs({"a"}, 0);
  const QPointF down = CentreOf("a") - QPointF(15, 0);
  SendMouse(Group, QEvent::MouseButtonPress, down);
  SendMouse(Group, QEvent::MouseMove, down + QPointF(0, 4));
  EXPECT_EQ(Group->DragState(), tdsPending);
  // An offset of (3, 4) is exactly 5 pixels long, while the 4 before it was still too short.
  SendMouse(Group, QEvent::MouseMove, down + QPointF(3, 4));
  EXPECT_EQ(Group->DragState(), tdsDock);
  SendMouse(Group, QEvent::MouseMove, down + QPointF(30, 40));
  SendKey(Group, Qt::Key_Escape);
  EXPECT_EQ(Group->DragState(), tdsNone);
  // The move that starts the drag reports only its beginning. The single dragmove comes from the
  // move after it.
  EXPECT_EQ(Manager.Calls, QStringList({"activate a", "dragbegin a", "dragmove", "dragend 0,0 cancel"}));
}

TEST_F(DockTabGroupTest, AlongTheStripReordersThenLeavingTheBandDocks)
{
  Tabs({"a", "b", "c"}, 0);
  // Plays the real manager's part: it applies the new order to the node and syncs. Without it the
  // group would keep its old order.
  Manager.OnReorder = [&](const QString& AId, int AIndex) {
    Node.Move(Node.IndexOf(AId), AIndex);
    Group->Sync(Node);
  };
  const QPointF down = CentreOf("a") - QPointF(15, 0);
  SendMouse(Group, QEvent::MouseButtonPress, down);
  SendMouse(Group, QEvent::MouseMove, down + QPointF(6, 0));
  EXPECT_EQ(Group->DragState(), tdsReorder);
  SendMouse(Group, QEvent::MouseMove, QPointF(CentreOf("c").x(), down.y()));
  EXPECT_EQ(Group->PanelIds(), QStringList({"b", "c", "a"}));
  // The strip is 30 high, and 19 below it is already outside the band that keeps a reorder going.
  // CentreOf is asked again because the tab has moved.
  SendMouse(Group, QEvent::MouseMove, QPointF(CentreOf("a").x(), 30 + 19));
  EXPECT_EQ(Group->DragState(), tdsDock);
  SendMouse(Group, QEvent::MouseButtonRelease, QPointF(100, 100));
  EXPECT_EQ(Manager.Calls.first(), "activate a");
  EXPECT_EQ(Manager.Calls[1], "reorder a 2");
  EXPECT_EQ(Manager.Calls[2], "dragbegin a");
  EXPECT_TRUE(Manager.Calls.last().endsWith("drop"));
}

TEST_F(DockTabGroupTest, PanelThatCannotMoveEndsThePress)
{
  Tabs({"a"}, 0);
  Manager.FindPanel("a")->CanMove = false;
  const QPointF down = CentreOf("a") - QPointF(15, 0);
  SendMouse(Group, QEvent::MouseButtonPress, down);
  // Well past the 5 pixels, yet the press is dropped instead of becoming a drag.
  SendMouse(Group, QEvent::MouseMove, down + QPointF(0, 30));
  EXPECT_EQ(Group->DragState(), tdsNone);
}

TEST_F(DockTabGroupTest, DoubleClickAndPinReportToTheManager)
{
  Tabs({"a", "b"}, 1);
  Group->SetShowPin(true);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, CentreOf("a") - QPointF(15, 0), QPointF(), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Group, &dbl);
  SendMouse(Group, QEvent::MouseButtonPress, Group->PinRect().center());
  // The pin call carries the group and its active panel, and the double click on "a" does not
  // activate it.
  EXPECT_EQ(Manager.Calls, QStringList({"double a", "pin g1 b"}));
}

TEST_F(DockTabGroupTest, OverflowMenuListsEveryTabAndActivates)
{
  QStringList ids;
  for (int i = 0; i < 10; ++i) ids << QString("p%1").arg(i);
  Group->setGeometry(0, 0, 300, 200);
  Tabs(ids, 7);
  EXPECT_TRUE(Group->Overflow());
  // The first visible tab leaves room for the active one; how many fit depends on the captions.
  const int first = Group->FirstVisible();
  EXPECT_GE(first, 3);
  EXPECT_LE(first, 7);
  QMenu* menu = Group->OverflowMenu();
  ASSERT_EQ(menu->actions().size(), 10);
  // Menu entries follow the node's order and include hidden tabs, so index 7 is the active panel
  // and index 2 one that is scrolled out of view.
  EXPECT_TRUE(menu->actions()[7]->isChecked());
  EXPECT_FALSE(menu->actions()[2]->isChecked());
  menu->actions()[2]->trigger();
  EXPECT_EQ(Manager.Calls, QStringList({"activate p2"}));
  // Positions are in terms of the node, not of what is visible: the left edge gives the first
  // visible index, and past the last tab gives the full count of 10.
  EXPECT_EQ(Group->InsertIndexAt(QPointF(0, 10)), first);
  EXPECT_EQ(Group->InsertIndexAt(QPointF(299, 10)), 10);
  // The mark is 3 wide and centred on the tab's left edge at x = 2.
  EXPECT_EQ(Group->InsertMarkRect(first), QRectF(QPointF(0.5, 3), QPointF(3.5, 30)));
}

// Many long captions in a narrow group: every tab shown keeps the ends of its caption around
// the ellipsis (never a bare "…"), the rest scroll, and hovering shows the whole caption.
TEST_F(DockTabGroupTest, SqueezedTabsKeepTheEndsOfTheirCaptions)
{
  QStringList ids;
  for (int i = 0; i < 8; ++i) {
    ids << QString("doc%1").arg(i);
    Manager.AddPanel(ids.back(), QString("Rechnung_2024_%1_final.pdf").arg(i));
  }
  Group->setGeometry(0, 0, 420, 200);
  Tabs(ids, 0);
  const TombDockTheme& theme = Manager.GetTheme();
  // The narrowest tab allowed is one that fits three characters on either side of the ellipsis.
  // The limits 0 and 1000 keep the clamping out of this figure.
  const float least = DockTabWidth(DockCaptionWidth(theme.FontFamily(), theme.FontSize(), "Rec\u2026pdf"), false,
                                   false, 0, 1000);
  int shown = 0;
  for (const QString& id : ids) {
    const QRectF r = Group->TabRectOf(id);
    // Tabs scrolled out of view have an empty rectangle. The count checked after the loop makes
    // sure that some tabs were really measured.
    if (r.isEmpty()) continue;
    ++shown;
    EXPECT_GE(r.width(), least) << id.toStdString();
  }
  EXPECT_GE(shown, 2);
  EXPECT_TRUE(Group->Overflow());
  QMouseEvent move(QEvent::MouseMove, CentreOf("doc0"), CentreOf("doc0"), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Group, &move);
  EXPECT_EQ(Group->toolTip(), "Rechnung_2024_0_final.pdf");
}

// Pixel of a grabbed group in its own coordinates.
QRgb PixelAt(QWidget* AWidget, int AX, int AY)
{
  // Renders the widget anew on each call, so no paint event has to run first. Widget and image
  // coordinates agree only at a device pixel ratio of 1.
  return AWidget->grab().toImage().pixel(AX, AY);
}

TEST_F(DockTabGroupTest, PaintsAccentsAndWritesPngs)
{
  Manager.AddPanel("search", "Suche");
  Manager.AddPanel("thumbs", "Seitenminiaturen");
  Manager.AddPanel("bookmarks", "Lesezeichen mit einem sehr langen Titel");
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(0xFFD04020);
  Manager.FindPanel("thumbs")->SetIcon(icon);
  Tabs({"search", "thumbs", "bookmarks"}, 1);
  Group->SetShowPin(true);
  // Still valid for the second half of the test, since neither the active group nor the accent
  // changes the tab widths.
  const QRectF active = Group->TabRectOf("thumbs");
  // Active tab of the active group: the accent fill; accent line below the strip.
  EXPECT_EQ(PixelAt(Group, int(active.right()) - 3, 6), Manager.ThemeObject.Accent());
  // Row 31 lies between the strip, 30 high, and the content, which starts at 32.
  EXPECT_EQ(PixelAt(Group, 200, 31), Manager.ThemeObject.Accent());
  EXPECT_EQ(PixelAt(Group, 200, 100), Manager.ThemeObject.ContentBackground());
  ASSERT_TRUE(Group->grab().save(DockPngPath("tabgroup-active")));

  // Inactive group with a panel accent: header at 16 %, active tab at 24 %.
  Manager.ActiveGroup.clear();
  Manager.FindPanel("thumbs")->SetAccentColor(0xFF2D4B73);
  Group->update();
  const TombDockColor header = BlendColor(0xFFEEF1F5, 0xFF2D4B73, 0.16);
  // Row 1 is above the tabs, which begin at 3, so only the header's own fill is found there.
  EXPECT_EQ(PixelAt(Group, 398 - 22, 1), header);
  EXPECT_EQ(PixelAt(Group, int(active.right()) - 3, 6), BlendColor(0xFFEEF1F5, 0xFF2D4B73, 0.24));
  ASSERT_TRUE(Group->grab().save(DockPngPath("tabgroup-inactive-accent")));

  Manager.ThemeObject.SetMode(tmDark);
  Manager.ActiveGroup = "g1";
  Group->setGeometry(0, 0, 300, 120);
  Group->SetPinIsFlyout(true);
  for (int i = 0; i < 8; ++i) Manager.AddPanel(QString("x%1").arg(i), QString("Tab %1").arg(i));
  // The node already holds three tabs, so it now has eleven, and index 9 is "x6".
  Tabs({"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7"}, 9);
  EXPECT_TRUE(Group->Overflow());
  ASSERT_TRUE(Group->grab().save(DockPngPath("tabgroup-dark-overflow")));
}

}  // namespace
