/*
 * Lays out real groups, pages and quick access bars and compares their geometry with values worked
 * out from margins, gaps and button sizes. The page tests run with a timer fired by hand, so a
 * deferred layout happens exactly when the test asks for it. Groups of fixed width show which
 * group a page hides; real groups with large buttons show how a page folds them first and unfolds
 * them again. The bar tests cover both of its places, in the header and below the tabs.
 */
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Caption.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.QuickAccessBar.h"
#include "controls/ribbon/ombRibbon.Timer.h"
#include "controls/ribbon/tests/ombRibbon.TestInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The parent widget owns the button, so callers keep the raw pointer just for their checks and
// never delete it.
TOmbRibbonButton* AddButton(QWidget* AParent, const QString& ACaption, TOmbRibbonButtonLayout ALayout = blSmall)
{
  auto* b = new TOmbRibbonButton(AParent);
  b->SetCaption(ACaption);
  b->SetLayout(ALayout);
  return b;
}

// ---- group ----

TEST(RibbonGroup, SmallButtonsStackInColumnsOfThree)
{
  TOmbRibbonGroup group;
  group.resize(300, 92);
  std::vector<TOmbRibbonButton*> b;
  for (const char* c : {"A", "B", "C", "D"}) b.push_back(AddButton(&group, QString::fromLatin1(c)));
  const QRectF r = group.ContentRect();
  // Three rows share the content height less 10, rounded down and at least 18 each. A content
  // height of 70 would give (70 - 10) / 3 = 20.
  const int h = int(std::max(18.0, std::floor((r.height() - 10) / 3)));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b[size_t(i)]->x(), int(r.left() + 2)) << i;
    EXPECT_EQ(b[size_t(i)]->y(), int(r.top() + 8 + i * h)) << i;
    EXPECT_EQ(b[size_t(i)]->width(), 34);
  }
  // The fourth button starts a second column: the left margin of 2, one button of 34 and a gap of
  // 3 put it 39 to the right of the content edge.
  EXPECT_EQ(b[3]->x(), int(r.left() + 2 + 34 + 3));
  EXPECT_EQ(b[3]->y(), int(r.top() + 8));
}

TEST(RibbonGroup, SeparatorClosesTheColumn)
{
  TOmbRibbonGroup group;
  group.resize(300, 92);
  auto* first = AddButton(&group, QStringLiteral("A"));
  auto* sep = new TOmbRibbonSeparator(&group);
  auto* second = AddButton(&group, QStringLiteral("B"));
  group.UpdateLayout();
  // The separator ends the first column although that holds one button, so the next button starts
  // again in the top row instead of below the first.
  EXPECT_EQ(sep->x(), first->x() + 34 + 3);
  EXPECT_EQ(sep->width(), 8);
  EXPECT_EQ(second->x(), sep->x() + 8 + 3);
  EXPECT_EQ(second->y(), first->y());
  // Widths: 4 + (34 + 3) + (5 + 3) + (34 + 3) - 3 + 4 = 87.
  EXPECT_FLOAT_EQ(group.PreferredWidth(), 87);
  // The narrower separator is expected right after the switch, with no UpdateLayout call from the
  // test.
  group.SetCompact(true);
  EXPECT_EQ(sep->width(), 3);
}

struct TGroupWidthCase { const char* Name; const char* Caption; bool Compact; bool Options; };
const TGroupWidthCase kGroupWidthCases[] = {
  {"Empty", "", false, false},
  {"EmptyCompact", "", true, false},
  {"LongCaption", "Zwischenablage und Formatierung der Seiten", false, false},
  {"LongCaptionWithOptions", "Zwischenablage und Formatierung der Seiten", false, true},
};
class RibbonGroupWidthTest : public testing::TestWithParam<TGroupWidthCase> {};

TEST_P(RibbonGroupWidthTest, PreferredWidth)
{
  const TGroupWidthCase& c = GetParam();
  TOmbRibbonGroup group;
  group.SetCaption(QString::fromUtf8(c.Caption));
  group.SetCompact(c.Compact);
  group.SetOptionButtonVisible(c.Options);
  const float content = (c.Options ? 12.0f + 4 : 4);  // no children: x = 4, plus the option button
  // The widest of three demands wins: the minimum of 80, the content, and the caption with 10 of
  // padding plus 12 for a visible option button. An empty caption asks for 10, so 80 stands.
  float expected = std::max({80.0f, content, std::ceil(MultiLineTextWidth(group.Caption(), 0, -1, 8) + 10 + (c.Options ? 12 : 0))});
  // Compact mode takes off 32 but stops at 52: the empty group would come to 80 - 32 = 48 and is
  // raised to 52.
  if (c.Compact) expected = std::max(52.0f, expected - 32);
  EXPECT_FLOAT_EQ(group.PreferredWidth(), expected);
  // Makes sure the long captions really exceed the minimum. If they did not, the comparison above
  // would pass on 80 and say nothing about the caption.
  if (c.Caption[0]) {
    EXPECT_GT(group.PreferredWidth(), 80);
  }
}

INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonGroupWidthTest, testing::ValuesIn(kGroupWidthCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RibbonGroup, PriorityAndOptionButton)
{
  TOmbRibbonGroup group;
  // A negative priority is stored as 0, which stands for not set. EffectivePriority then returns
  // its argument as the fallback, here 3, while a set priority such as 7 overrides it.
  group.SetPriorityID(-5);
  EXPECT_EQ(group.PriorityID(), 0);
  EXPECT_EQ(group.EffectivePriority(3), 3);
  group.SetPriorityID(7);
  EXPECT_EQ(group.EffectivePriority(3), 7);

  group.resize(120, 92);
  // The button is 9 wide and 12 high, 5 from the right edge (120 - 115) and 2 from the bottom (92
  // - 90).
  EXPECT_EQ(group.OptionButtonRect(), QRectF(QPointF(106, 78), QPointF(115, 90)));
  int clicks = 0;
  group.OnOptionClick = [&](TOmbRibbonGroup*) { ++clicks; };
  ClickAt(&group, {110, 85});
  EXPECT_EQ(clicks, 0);  // the option button is hidden
  group.SetOptionButtonVisible(true);
  ClickAt(&group, {110, 85});
  // x = 100 lies left of the button, which starts at 106, and the click after it uses the right
  // mouse button. Neither counts, which leaves one click.
  ClickAt(&group, {100, 85});
  ClickAt(&group, {110, 85}, Qt::RightButton);
  EXPECT_EQ(clicks, 1);
}

// ---- page ----

class TFixedGroup : public TOmbRibbonGroup {
public:
  TFixedGroup(QWidget* AParent, float AWidth, int APriority = 0) : TOmbRibbonGroup(AParent), FWidth(AWidth)
  {
    SetPriorityID(APriority);
  }
  // The width stays the same whatever size the group is given, so folding it gains no room and the
  // page has to hide groups to make the rest fit. It also keeps fonts out of the arithmetic.
  float PreferredWidth() const override { return FWidth; }

private:
  float FWidth;
};

// A timer the test fires by hand.
class TManualTimer : public IOmbRibbonTimer {
public:
  // Lists the live timers, since each one adds itself when built and removes itself when
  // destroyed. This is how a test reaches the timer that a page got from the factory.
  static inline std::vector<TManualTimer*> Timers;
  TManualTimer() { Timers.push_back(this); }
  ~TManualTimer() override { std::erase(Timers, this); }
  // Stores the callback without running it. Starts counts each call, even on a running timer, so
  // an unwanted restart shows up in the count.
  void Start(int AIntervalMs, std::function<void()> ACallback) override
  {
    Interval = AIntervalMs;
    Callback = std::move(ACallback);
    Active = true;
    ++Starts;
  }
  void Stop() override { Active = false; }
  bool IsActive() const override { return Active; }
  // Active drops before the callback runs, so the callback finds the timer already stopped, as
  // with a single-shot timer that has expired.
  void Fire()
  {
    Active = false;
    if (Callback) Callback();
  }
  int Interval = 0, Starts = 0;
  bool Active = false;
  std::function<void()> Callback;
};

class RibbonPageTest : public testing::Test {
protected:
  // The factory is set before the test body runs, so pages built there get the hand-fired timer.
  void SetUp() override
  {
    SetOmbRibbonTimerFactory([] { return std::make_unique<TManualTimer>(); });
  }
  // Takes the factory out again, because the bar tests further down also build a page and are not
  // meant to run on the manual timer.
  void TearDown() override { SetOmbRibbonTimerFactory({}); }
};

struct TPriorityCase { const char* Name; std::vector<int> Priorities; int PageWidth; std::vector<bool> Shown; };
// A page needs 6 + 252 for each shown group of 250: one takes 258, two take 510, three take 762.
// At 600 one of three must go, while 762 is an exact fit. The highest priority number goes first,
// and among equals the later group. Unset groups go from the right, but after one with a large
// number such as 9. At 100 even one group is too wide, yet the first stays.
const TPriorityCase kPriorityCases[] = {
  {"ByPositionFromTheRight", {0, 0, 0}, 600, {true, true, false}},
  {"AllFit", {0, 0, 0}, 762, {true, true, true}},
  {"HighPriorityGoesFirst", {5, 1}, 400, {false, true}},
  {"EqualPrioritiesLaterGoes", {2, 2, 1}, 600, {true, false, true}},
  {"LargePriorityBeforeUnset", {9, 0, 0}, 600, {false, true, true}},
  {"OneAlwaysStays", {0, 0}, 100, {true, false}},
};
class RibbonPagePriorityTest : public RibbonPageTest, public testing::WithParamInterface<TPriorityCase> {};

TEST_P(RibbonPagePriorityTest, HidesByPriority)
{
  const TPriorityCase& c = GetParam();
  TOmbRibbonPage page;
  std::vector<TFixedGroup*> groups;
  for (int p : c.Priorities) groups.push_back(new TFixedGroup(&page, 250, p));
  page.resize(c.PageWidth, 96);
  page.UpdateLayout();
  int x = 4;
  for (size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(!groups[i]->isHidden(), c.Shown[i]) << i;
    EXPECT_EQ(groups[i]->OverflowHidden(), !c.Shown[i]) << i;
    // A hidden group takes no room, so x does not advance and the next shown group moves up into
    // its place.
    if (!c.Shown[i]) continue;
    EXPECT_EQ(groups[i]->geometry(), QRect(x, 0, 250, 95)) << i;
    x += 252;
  }
}

INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonPagePriorityTest, testing::ValuesIn(kPriorityCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(RibbonPageTest, HiddenGroupsComeBackAndOwnerHiddenOnesStayOut)
{
  TOmbRibbonPage page;
  auto* a = new TFixedGroup(&page, 250);
  auto* b = new TFixedGroup(&page, 250);
  auto* c = new TFixedGroup(&page, 250);
  page.resize(600, 96);
  page.UpdateLayout();
  EXPECT_TRUE(c->OverflowHidden());
  page.resize(900, 96);
  page.UpdateLayout();
  EXPECT_FALSE(c->OverflowHidden());
  EXPECT_FALSE(c->isHidden());
  EXPECT_EQ(c->x(), 4 + 252 * 2);
  b->hide();  // by its owner, not by the overflow
  page.UpdateLayout();
  EXPECT_TRUE(b->isHidden());
  EXPECT_EQ(c->x(), 4 + 252);
  // The group hidden by its owner is left out of the sum: 6 + 2 * 252 = 510. That fits into 900,
  // so ScrollBy has nowhere to go and the offset stays 0.
  EXPECT_FLOAT_EQ(page.ContentWidth(), 6 + 2 * 252);
  page.ScrollBy(50);
  EXPECT_FLOAT_EQ(page.ScrollOffset(), 0);
  EXPECT_FALSE(page.NeedsScrolling());
  (void)a;
}

TEST_F(RibbonPageTest, WidthChangesWaitForTheTimerHeightChangesDoNot)
{
  QWidget window;
  auto* page = new TOmbRibbonPage(&window);
  new TFixedGroup(page, 250);
  new TFixedGroup(page, 250);
  page->setGeometry(0, 0, 600, 96);
  // Qt delivers resize events at once to visible widgets but holds them back for hidden ones, so
  // the window is shown before any layout is counted.
  window.show();
  page->UpdateLayout();
  // An assertion that ends the test, because front() on an empty list would be undefined.
  ASSERT_EQ(TManualTimer::Timers.size(), 1u);
  TManualTimer* timer = TManualTimer::Timers.front();
  int count = page->LayoutCount();

  page->resize(600, 120);  // height only: at once
  EXPECT_EQ(page->LayoutCount(), count + 1);
  EXPECT_FALSE(timer->Active);

  count = page->LayoutCount();
  page->resize(300, 120);
  page->resize(280, 120);  // a running timer is not restarted
  EXPECT_EQ(page->LayoutCount(), count);
  EXPECT_TRUE(page->DeferredLayoutPending());
  EXPECT_EQ(timer->Starts, 1);
  EXPECT_EQ(timer->Interval, 32);
  // The two width changes share this one layout, and it uses the latest width of 280.
  timer->Fire();
  EXPECT_EQ(page->LayoutCount(), count + 1);
  // The page's children are just the two groups, which the cast to QWidget in the loop below
  // relies on.
  EXPECT_EQ(page->children().size(), 2u);
  // At 280 only one group fits.
  int shown = 0;
  for (QObject* o : page->children()) shown += !static_cast<QWidget*>(o)->isHidden();
  // Two groups would need 510 and one needs 258, so 280 has room for one.
  EXPECT_EQ(shown, 1);
  // EnsureLaidOut runs only when the width moved since.
  count = page->LayoutCount();
  page->EnsureLaidOut();
  EXPECT_EQ(page->LayoutCount(), count);
}

// A narrow page folds groups before it hides any: the least important group's large buttons
// become small, then whole groups become one drop-down button; every command stays reachable,
// and widening the page brings everything back in its old order.
TEST_F(RibbonPageTest, NarrowPagesFoldGroupsAndKeepEveryCommand)
{
  QWidget window;
  window.resize(4000, 400);
  auto* page = new TOmbRibbonPage(&window);
  std::vector<TOmbRibbonGroup*> groups;
  std::vector<std::vector<TOmbRibbonButton*>> buttons(4);
  int clicks = 0;
  for (int g = 0; g < 4; ++g) {
    auto* group = new TOmbRibbonGroup(page);
    group->SetCaption(QStringLiteral("Gruppe %1").arg(g));
    for (int b = 0; b < 6; ++b) {
      auto* button = new TOmbRibbonButton(group);
      button->SetCaption(QStringLiteral("Befehl %1.%2").arg(g).arg(b));
      button->SetLayout(blLarge);
      button->SetTagString(QStringLiteral("cmd.%1.%2").arg(g).arg(b));
      button->OnClick = [&clicks](TOmbRibbonButton*) { ++clicks; };
      buttons[size_t(g)].push_back(button);
    }
    groups.push_back(group);
  }
  page->setGeometry(0, 0, 4000, 96);
  window.show();
  page->UpdateLayout();
  for (TOmbRibbonGroup* g : groups) EXPECT_EQ(g->Size(), gsLarge);
  // The width at which everything is still large. Later steps are set relative to it, so they hold
  // for any font. Rounding up keeps full + 10 wide enough.
  const int full = int(std::ceil(page->ContentWidth()));

  // A little too narrow: only the last group shows its buttons small.
  page->resize(full - 20, 96);
  // Called by hand, since a width change alone would wait for the timer, which this test never
  // fires.
  page->UpdateLayout();
  EXPECT_EQ(groups[3]->Size(), gsSmall);
  for (int g = 0; g < 3; ++g) EXPECT_EQ(groups[size_t(g)]->Size(), gsLarge) << g;
  for (TOmbRibbonButton* b : buttons[3]) EXPECT_EQ(b->Layout(), blSmall);

  // All small still fits a little narrower; the drop-downs come only after that.
  page->resize(int(4 * groups[0]->PreferredWidth()), 96);
  page->UpdateLayout();
  for (TOmbRibbonGroup* g : groups) EXPECT_NE(g->Size(), gsPopup);

  // Very narrow: groups fold into drop-downs from the right, none is hidden.
  page->resize(380, 96);
  page->UpdateLayout();
  EXPECT_EQ(groups[3]->Size(), gsPopup);
  EXPECT_LE(page->ContentWidth(), 380.0f);
  for (size_t g = 0; g < groups.size(); ++g) {
    EXPECT_FALSE(groups[g]->OverflowHidden()) << g;
    EXPECT_FALSE(groups[g]->isHidden()) << g;
    for (TOmbRibbonButton* b : buttons[g]) {
      // The buttons of a folded group are hidden, not deleted. Those of an unfolded group must be
      // visible and lie fully inside it.
      if (groups[g]->Size() == gsPopup) EXPECT_TRUE(b->isHidden()) << g;
      else EXPECT_TRUE(b->isVisible() && groups[g]->rect().contains(b->geometry())) << g;
    }
  }
  TOmbRibbonGroup* folded = groups[3];
  ASSERT_TRUE(folded->FoldButton());
  EXPECT_TRUE(folded->FoldButton()->isVisible());
  EXPECT_EQ(folded->FoldButton()->Caption(), "Gruppe 3");

  // The drop-down holds the group's commands; choosing one runs it and closes the menu.
  folded->FoldButton()->ShowDropDown();
  TOmbRibbonPopupMenu* menu = folded->FoldMenu();
  ASSERT_TRUE(menu && menu->isVisible());
  for (TOmbRibbonButton* b : buttons[3]) {
    // The menu takes over the group's own buttons instead of copies, so their click handlers and
    // the pointers kept in this test stay valid.
    EXPECT_EQ(b->parentWidget(), menu);
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(menu->rect().contains(b->geometry()));
  }
  page->UpdateLayout();  // a layout while the menu is open leaves it alone
  EXPECT_EQ(folded->Size(), gsPopup);
  EXPECT_EQ(buttons[3][1]->parentWidget(), menu);
  buttons[3][1]->Click();
  EXPECT_EQ(clicks, 1);
  menu->CloseMenu(false);
  // Runs pending events first, so that work queued while closing is finished before the parents
  // are checked.
  QCoreApplication::processEvents();
  for (TOmbRibbonButton* b : buttons[3]) {
    EXPECT_EQ(b->parentWidget(), folded);
    // The buttons are back in their group but stay hidden, because the group itself is still
    // folded.
    EXPECT_TRUE(b->isHidden());
  }

  // Wide again: everything large and in its old order.
  page->resize(full + 10, 96);
  page->UpdateLayout();
  for (size_t g = 0; g < groups.size(); ++g) {
    EXPECT_EQ(groups[g]->Size(), gsLarge) << g;
    // The group may keep its fold button for the next time, as long as it is not visible.
    EXPECT_FALSE(groups[g]->FoldButton() && groups[g]->FoldButton()->isVisible()) << g;
    int lastX = -1;
    for (TOmbRibbonButton* b : buttons[g]) {
      EXPECT_EQ(b->Layout(), blLarge);
      EXPECT_TRUE(b->isVisible());
      // Large buttons stand side by side, one to a column, so strictly rising x values prove the
      // old order.
      EXPECT_GT(b->x(), lastX) << b->Caption().toStdString();
      lastX = b->x();
    }
  }
}

// ---- quick access bar ----

TEST(RibbonQuickAccessBar, LaysOutIconButtons)
{
  TOmbRibbon ribbon;
  auto* bar = new TOmbRibbonQuickAccessBar(&ribbon);
  EXPECT_FLOAT_EQ(bar->PreferredWidth(), 42);
  bar->resize(bar->width(), 30);
  std::vector<TOmbRibbonButton*> buttons;
  // The buttons are added as large ones with captions on purpose: the bar must turn them into
  // small icons without captions.
  for (const char* c : {"Speichern", "Rückgängig", "Wiederholen"}) buttons.push_back(AddButton(bar, QString::fromUtf8(c), blLarge));
  EXPECT_EQ(bar->width(), 90);
  // Each button takes 24 plus a gap of 4, so the positions start at 3 and advance by 28. At a
  // height of 30 the 3 above and below centre the button.
  const int xs[] = {3, 31, 59};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(buttons[i]->geometry(), QRect(xs[i], 3, 24, 24)) << i;
    EXPECT_EQ(buttons[i]->Layout(), blSmall);
    EXPECT_FALSE(buttons[i]->ShowCaption());
    EXPECT_FLOAT_EQ(buttons[i]->GlyphSize(), 20);
  }
  ribbon.SetShowQATBelow(true);
  bar->UpdateLayout();
  EXPECT_EQ(buttons[0]->y(), 2);
}

// A bar whose colour equals the header colour counts as having no colour of its own. The pixel
// checked lies on the left edge at half height, where a border would run, and must show the plain
// bar colour although a border colour is set.
TEST(RibbonQuickAccessBar, HeaderBarWithoutOwnColourHasNoBorder)
{
  TOmbRibbon ribbon;
  auto* bar = new TOmbRibbonQuickAccessBar(&ribbon);
  ribbon.SetHeaderColor(0xFF102030);
  ribbon.SetQATColor(0xFF102030);
  ribbon.SetQATBorderColor(0xFFFF0000);
  QImage img(bar->size(), QImage::Format_ARGB32);
  img.fill(Qt::white);
  bar->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(img.pixel(0, bar->height() / 2), 0xFF102030u);
  ribbon.SetQATColor(0xFF405060);
  img.fill(Qt::white);
  bar->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(qRed(img.pixel(0, bar->height() / 2)), 0xFF);
}

}  // namespace

namespace {

TEST(RibbonQuickAccessBar, RibbonPlacesItInTheHeaderOrBelowTheTabs)
{
  TOmbRibbon ribbon;
  ribbon.resize(900, ribbon.height());
  // Gives the ribbon a first tab, so that TabRect(0) can be compared before and after the bar is
  // added.
  new TOmbRibbonPage(&ribbon);
  ribbon.UpdateLayout();
  const QRectF tabBefore = ribbon.TabRect(0);
  const float heightBefore = float(ribbon.height());
  auto* bar = new TOmbRibbonQuickAccessBar(&ribbon);
  for (int i = 0; i < 3; ++i) new TOmbRibbonButton(bar);
  ribbon.UpdateLayout();
  EXPECT_EQ(ribbon.QuickAccessBar(), bar);
  EXPECT_EQ(bar->geometry(), QRect(8, 2, 90, 28));
  EXPECT_EQ(ribbon.QATRect(), QRectF(QPointF(8, 2), QPointF(98, 30)));
  // The bar ends at 8 + 90 = 98, and the caption text starts 8 further on.
  EXPECT_DOUBLE_EQ(ribbon.CaptionTextRect().left(), 98 + 8);
  EXPECT_FLOAT_EQ(ribbon.QATHeaderOffset(), 1);
  EXPECT_DOUBLE_EQ(ribbon.TabRect(0).top(), tabBefore.top() + 1);
  EXPECT_FLOAT_EQ(float(ribbon.height()), heightBefore);  // the remembered expanded height holds

  ribbon.SetShowQATBelow(true);
  EXPECT_FLOAT_EQ(ribbon.QATHeaderOffset(), 0);
  // The ribbon gives it the full width; its own layout then shrinks it to what it needs.
  EXPECT_EQ(bar->geometry(), QRect(8, int(ribbon.CaptionHeight() + ribbon.TabHeight() + 2), 90, 28));
  // The 6 is the gap of 2 above the bar plus 4 below it. The collapsed height further down adds up
  // the same parts: 2 + 28 + 4.
  EXPECT_DOUBLE_EQ(ribbon.PageAreaRect().top(), ribbon.CaptionHeight() + ribbon.TabHeight() + 28 + 6);
  ribbon.SetExpanded(false);
  EXPECT_EQ(ribbon.height(), int(ribbon.CaptionHeight() + ribbon.TabHeight() + 2 + 28 + 4));
  // The ribbon must notice that its bar is gone. If it kept the pointer, its next layout would use
  // a deleted widget.
  delete bar;
  EXPECT_EQ(ribbon.QuickAccessBar(), nullptr);
  EXPECT_TRUE(ribbon.QATRect().isNull());
}

}  // namespace
