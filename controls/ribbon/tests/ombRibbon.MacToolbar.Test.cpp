/*
 * Tests TOmbRibbonMacToolbar, which shows the commands of a ribbon page in one row and moves what
 * does not fit into a popup. The page's buttons and groups are read into entries with a rectangle
 * and an overflow flag; clicks and arrow keys work on these entries, and a click runs the source
 * behind one. A typical test builds a page, sizes the bar, calls RefreshCommands and inspects the
 * entries. RefreshTick is the periodic path: with the popup open it updates the copies, and it
 * refills a row that a destroyed button has emptied.
 */
#include "controls/ribbon/ombRibbon.MacToolbar.h"

#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.MacTheme.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.WindowSupport.h"
#include "controls/ribbon/tests/ombRibbon.TestInput.h"

#include <QKeyEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A group that offers itself as a command through the interface. The toolbar gives it one entry
// although it holds no buttons, and a click hands it the widget that opened it.
class TCompactGroup : public TOmbRibbonGroup, public IOmbRibbonCompactCommand {
public:
  using TOmbRibbonGroup::TOmbRibbonGroup;
  QString CompactCommandCaption() const override { return "Schnell|schritte"; }
  void ExecuteCompactCommand(QWidget* AOpener) override { LastOpener = AOpener; }
  QWidget* LastOpener = nullptr;
};

TOmbRibbonButton* AddButton(QWidget* AGroup, const QString& ACaption, bool AShowCaption = false)
{
  auto* b = new TOmbRibbonButton(AGroup);
  b->SetCaption(ACaption);
  b->SetShowCaption(AShowCaption);
  return b;
}

// A page of groups with N icon-only buttons (36 wide each on the toolbar).
struct TPageFixture {
  // Form is declared first and so destroyed last; it owns the page and the bar, while Groups holds
  // plain pointers.
  QWidget Form;
  TOmbRibbonPage* Page = new TOmbRibbonPage(&Form);
  TOmbRibbonMacToolbar* Bar = new TOmbRibbonMacToolbar(&Form);
  std::vector<TOmbRibbonGroup*> Groups;
  TPageFixture(std::initializer_list<int> AButtons)
  {
    // The commands are presented by the bar, not by the page. With the page hidden, isVisible() is
    // false for all its groups and buttons, so the bar has to go by their own hidden state.
    Page->hide();
    int g = 0;
    for (int n : AButtons) {
      auto* group = new TOmbRibbonGroup(Page);
      group->SetCaption(QString("G%1").arg(++g));
      for (int i = 0; i < n; ++i) AddButton(group, QString("B%1.%2").arg(g).arg(i));
      Groups.push_back(group);
    }
    // Set last, when the groups exist, because setting the page already fills the row.
    Bar->SetSourcePage(Page);
  }
  // The groups whose entries moved to the popup, as "G1 G3".
  QString OverflowGroups() const
  {
    QStringList out;
    // A group counts as soon as one of its entries has moved, and is named once. The names follow
    // the order of the entries, not the order in which they moved.
    for (const auto& e : Bar->Entries())
      if (e.Overflow && !out.contains(e.Group->Caption())) out << e.Group->Caption();
    return out.join(' ');
  }
};

}  // namespace

TEST(MacToolbar, CaptionCleaning)
{
  EXPECT_EQ(TOmbRibbonMacToolbar::CleanToolbarCaption("  Neue|Seite "), "Neue Seite");
  // A CR LF pair counts as one break and gives one space, not two.
  EXPECT_EQ(TOmbRibbonMacToolbar::CleanToolbarCaption("A\r\nB\nC\rD"), "A B C D");
}

struct TCommandWidthCase {
  const char* Name;
  const char* Caption;
  bool ShowCaption, Glyph, DropDown;
  const char* Badge;
  float Extra;  // added to the caption width + 18 before rounding; -1: the fixed 36
};

class MacToolbarWidthTest : public testing::TestWithParam<TCommandWidthCase> {};

TEST_P(MacToolbarWidthTest, CommandWidth)
{
  const TCommandWidthCase& c = GetParam();
  // Declared before the button so that it outlives the button pointing to it.
  TOmbRibbonPopupMenu menu;
  TOmbRibbonButton b;
  b.SetCaption(c.Caption);
  b.SetShowCaption(c.ShowCaption);
  if (c.Glyph) b.SetGlyph("save");
  if (c.DropDown) b.SetDropDownControl(&menu);
  b.SetBadge(c.Badge);
  float expected = 36;
  if (c.Extra >= 0) {
    expected = MeasureWidthCached(TOmbRibbonMacToolbar::CleanToolbarCaption(c.Caption), 12, 0, 0, 0) + 18 + c.Extra;
    // The badge width is rounded up by itself before it is added, then the sum is rounded again. A
    // caption of 60.4 with an icon (23) and a badge of 10.2 gives 60.4 + 18 + 23 + 11 + 12 =
    // 124.4, so 125.
    if (*c.Badge) expected += std::ceil(MeasureWidthCached(c.Badge, 8, 0, 0, 0)) + 12;
    expected = std::max(42.0f, std::ceil(expected));
  }
  EXPECT_EQ(TOmbRibbonMacToolbar::CommandWidth(&b), expected);
}

// A glyph does not widen an entry without a visible caption, which stays at 36. Beside a caption
// it adds 23, and a drop-down arrow adds 11.
const TCommandWidthCase kCommandWidthCases[] = {
    {"CaptionHidden", "Speichern", false, true, false, "", -1},
    {"EmptyCaption", "", true, true, false, "", -1},
    {"CaptionOnly", "Speichern unter", true, false, false, "", 0},
    {"ShortCaptionAtLeast42", "A", true, false, false, "", 0},
    {"WithIcon", "Speichern", true, true, false, "", 23},
    {"WithDropDown", "Ansicht", true, false, true, "", 11},
    {"WithBadge", "Kommentare", true, true, false, "12", 23},
    {"BrokenCaptionOnOneLine", "Neue|Seite", true, false, false, "", 0},
};
INSTANTIATE_TEST_SUITE_P(Ribbon, MacToolbarWidthTest, testing::ValuesIn(kCommandWidthCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(MacToolbar, NullButtonIs36)
{
  EXPECT_EQ(TOmbRibbonMacToolbar::CommandWidth(nullptr), 36);
}

struct TOverflowCase {
  const char* Name;
  int Width;
  int Priority1, Priority2, Priority3;  // PriorityID of the three groups (0: their order)
  int Direct;
  const char* OverflowGroups;
};

class MacToolbarOverflowTest : public testing::TestWithParam<TOverflowCase> {};

// Three groups of two 36-wide commands: 16 + 6 x 39 + 2 x 9 = 268 in one row.
TEST_P(MacToolbarOverflowTest, GroupsThenCommandsMoveToThePopup)
{
  const TOverflowCase& c = GetParam();
  TPageFixture f({2, 2, 2});
  f.Groups[0]->SetPriorityID(c.Priority1);
  f.Groups[1]->SetPriorityID(c.Priority2);
  f.Groups[2]->SetPriorityID(c.Priority3);
  f.Bar->resize(c.Width, 52);
  // Qt holds back the resize event of a hidden widget until it is shown, so the new width is
  // applied by hand.
  f.Bar->RefreshCommands();
  EXPECT_EQ(f.Bar->DirectCommandCount(), c.Direct);
  EXPECT_EQ(f.OverflowGroups(), c.OverflowGroups);
  EXPECT_EQ(f.Bar->OverflowRect().isEmpty(), f.Bar->OverflowCommandCount() == 0);
  if (f.Bar->OverflowCommandCount() > 0) {
    // 38 is the room kept for the overflow button beside the remaining commands. The limit stops
    // at 54 because an empty row of 16 plus this 38 cannot get any narrower.
    EXPECT_LE(f.Bar->ContentWidth() + 38, std::max(54, c.Width));
    EXPECT_EQ(f.Bar->OverflowRect().right(), std::max(8, c.Width - 8));
  }
}

// At 267, one short of the full row, G3 goes and 16 + 4 x 39 + 9 + 38 = 219 fits. At 200 it does
// not, so G2 follows: 16 + 2 x 39 + 38 = 132. At 100 the last group gives up a single command: 16
// + 39 + 38 = 93. A higher PriorityID moves out first, so 5 beats the plain order of the other
// groups, and of two equal 4s the later group goes.
const TOverflowCase kOverflowCases[] = {
    {"AllFit", 300, 0, 0, 0, 6, ""},
    {"ExactlyFits", 268, 0, 0, 0, 6, ""},
    {"RightmostGroupFirst", 267, 0, 0, 0, 4, "G3"},
    {"TwoGroups", 200, 0, 0, 0, 2, "G2 G3"},
    {"LastGroupLosesSingleCommands", 100, 0, 0, 0, 1, "G1 G2 G3"},
    {"NarrowerThan54RowEndsEmpty", 40, 0, 0, 0, 0, "G1 G2 G3"},
    {"HigherPriorityIdFirst", 267, 5, 0, 0, 4, "G1"},
    {"EqualPriorityLaterGroupFirst", 267, 4, 4, 1, 4, "G2"},
};
INSTANTIATE_TEST_SUITE_P(Ribbon, MacToolbarOverflowTest, testing::ValuesIn(kOverflowCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(MacToolbar, RowLayoutAndHiddenEntries)
{
  TPageFixture f({2, 1});
  // Drops the first button of G1, which leaves each of the two fixture groups with one entry.
  f.Groups[0]->findChildren<QWidget*>().first()->hide();
  auto* hidden = new TOmbRibbonGroup(f.Page);  // neither shown nor hidden by overflow: skipped
  AddButton(hidden, "X");
  hidden->hide();
  auto* compacted = new TOmbRibbonGroup(f.Page);  // hidden by the page's compaction: kept
  AddButton(compacted, "Y");
  compacted->hide();
  compacted->SetOverflowHidden(true);
  f.Bar->resize(600, 52);
  f.Bar->RefreshCommands();
  ASSERT_EQ(f.Bar->Entries().size(), 3u);
  EXPECT_EQ(f.Bar->Entries()[0].CommandRect, QRectF(8, 7, 36, 38));
  // A command takes 36 plus a gap of 3, and a change of group adds 9, so the second entry starts
  // at 8 + 39 + 9 = 56. Its height of 38 is centred in 52, hence the 7.
  EXPECT_EQ(f.Bar->Entries()[1].CommandRect, QRectF(8 + 39 + 9, 7, 36, 38));
  EXPECT_EQ(f.Bar->Entries()[2].GroupOrder, 3);
}

TEST(MacToolbar, CompactGroupIsOneEntryWithArrow)
{
  QWidget form;
  auto* page = new TOmbRibbonPage(&form);
  auto* group = new TCompactGroup(page);
  auto* bar = new TOmbRibbonMacToolbar(&form);
  bar->resize(400, 52);
  // The width is set beforehand, so this call alone fills the row and no RefreshCommands is
  // needed.
  bar->SetSourcePage(page);
  ASSERT_EQ(bar->Entries().size(), 1u);
  const auto& e = bar->Entries()[0];
  EXPECT_EQ(bar->EntryCaption(e), "Schnell schritte");
  EXPECT_EQ(bar->EntryWidth(e),
            std::max(58.0f, std::ceil(MeasureWidthCached("Schnell schritte", 12, 0, 0, 0) + 32)));
  ClickAt(bar, e.CommandRect.center());
  EXPECT_EQ(group->LastOpener, bar);
}

TEST(MacToolbar, ClicksRunCommandsAndSplitButtonsChooseByPosition)
{
  TPageFixture f({0});
  int main = 0, item = 0, disabled = 0;
  TOmbRibbonButton* plain = AddButton(f.Groups[0], "Drucken");
  plain->OnClick = [&](TOmbRibbonButton*) { ++main; };
  TOmbRibbonButton* off = AddButton(f.Groups[0], "Aus");
  off->OnClick = [&](TOmbRibbonButton*) { ++disabled; };
  off->setEnabled(false);
  // The split button gets no OnClick of its own, so its main part has to run the first item of the
  // menu.
  TOmbRibbonButton* split = AddButton(f.Groups[0], "Einfügen", true);
  auto* menu = new TOmbRibbonPopupMenu(&f.Form);
  menu->hide();
  AddButton(menu, "Text", true)->OnClick = [&](TOmbRibbonButton*) { ++item; };
  split->SetDropDownControl(menu);
  split->SetSplitButton(true);
  f.Bar->resize(600, 52);
  f.Form.resize(700, 400);
  f.Form.show();
  f.Bar->RefreshCommands();
  ASSERT_EQ(f.Bar->Entries().size(), 3u);
  ClickAt(f.Bar, f.Bar->Entries()[0].CommandRect.center());
  EXPECT_EQ(main, 1);
  // A disabled button keeps its place in the row, but a click on it must not reach its handler.
  ClickAt(f.Bar, f.Bar->Entries()[1].CommandRect.center());
  EXPECT_EQ(disabled, 0);
  // The next two clicks sit on either side of the border 15 from the right edge. The first must
  // run the item and leave the menu closed, the second must open the menu without running
  // anything.
  const QRectF r = f.Bar->Entries()[2].CommandRect;
  ClickAt(f.Bar, {r.right() - 16, r.center().y()});  // main part: the menu's first item
  EXPECT_EQ(item, 1);
  EXPECT_TRUE(menu->isHidden());
  ClickAt(f.Bar, {r.right() - 15, r.center().y()});  // arrow zone opens the drop-down
  EXPECT_FALSE(menu->isHidden());
  EXPECT_EQ(item, 1);
}

struct TKeyCase {
  const char* Name;
  int Width;  // 120: one direct entry and overflow; 600: three direct, no overflow
  std::vector<int> Keys;
  int Expected;
};

class MacToolbarKeyTest : public testing::TestWithParam<TKeyCase> {};

TEST_P(MacToolbarKeyTest, ArrowWalk)
{
  const TKeyCase& c = GetParam();
  TPageFixture f({1, 1, 1});
  f.Bar->resize(c.Width, 52);
  f.Bar->RefreshCommands();
  for (int key : c.Keys) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(f.Bar, &e);
    // QWidget's default handler ignores a key press, so an accepted event shows that the bar used
    // the key and did not pass it on to its parent.
    EXPECT_TRUE(e.isAccepted());
  }
  EXPECT_EQ(f.Bar->KeyboardIndex(), c.Expected);
}

// The index is that of an entry, or -2 for the button that opens the overflow popup. At 120 the
// full row would need 16 + 3 x 39 + 2 x 9 = 151; with only G1 left it is 55 + 38 = 93, so entry 0
// is direct while 1 and 2 are skipped. Moving right then runs 0, -2, 0, and at 600 it runs 0, 1,
// 2, 0.
const TKeyCase kKeyCases[] = {
    {"RightFromNoneTakesFirst", 600, {Qt::Key_Right}, 0},
    {"LeftFromNoneTakesLastWithoutOverflow", 600, {Qt::Key_Left}, 2},
    {"RightWrapsToFirstWithoutOverflow", 600, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, 0},
    {"LeftFromNoneTakesMoreButton", 120, {Qt::Key_Left}, -2},
    {"AfterLastDirectComesMoreButton", 120, {Qt::Key_Right, Qt::Key_Right}, -2},
    {"MoreButtonWrapsToFirst", 120, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, 0},
    {"LeftFromMoreSkipsOverflowEntries", 120, {Qt::Key_Left, Qt::Key_Left}, 0},
};
INSTANTIATE_TEST_SUITE_P(Ribbon, MacToolbarKeyTest, testing::ValuesIn(kKeyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(MacToolbar, OverflowPopupCopiesRunTheirSources)
{
  TPageFixture f({1, 1, 1});
  int clicks = 0;
  auto* last = dynamic_cast<TOmbRibbonButton*>(f.Groups[2]->children().first());
  last->OnClick = [&](TOmbRibbonButton*) { ++clicks; };
  last->SetCaption("Sehr|lang");
  f.Form.resize(400, 300);
  f.Bar->resize(120, 52);
  f.Form.show();
  f.Bar->RefreshCommands();
  ASSERT_EQ(f.Bar->OverflowCommandCount(), 2);
  ClickAt(f.Bar, f.Bar->OverflowRect().center());
  ASSERT_TRUE(f.Bar->OverflowOpen());
  const auto copies = ChildrenOf<TOmbRibbonButton>(f.Bar->OverflowPopup());
  // The copies keep the order of the overflowed entries: 0 comes from G2 and 1 from G3. A copy
  // shows its caption, on one line, even though the source button hides it.
  ASSERT_EQ(copies.size(), 2);
  EXPECT_EQ(copies[1]->Caption(), "Sehr lang");
  EXPECT_TRUE(copies[1]->ShowCaption());
  EXPECT_GE(f.Bar->OverflowPopup()->width(), 240);
  last->setEnabled(false);
  f.Bar->RefreshTick();  // while open only the copies follow
  EXPECT_FALSE(copies[1]->isEnabled());
  last->setEnabled(true);
  f.Bar->RefreshTick();
  copies[1]->Click();
  EXPECT_EQ(clicks, 1);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(f.Bar, &esc);
  EXPECT_FALSE(f.Bar->OverflowOpen());
}

TEST(MacToolbar, DestroyedButtonEmptiesRowUntilNextTick)
{
  TPageFixture f({2, 1});
  f.Bar->resize(600, 52);
  f.Bar->RefreshCommands();
  ASSERT_EQ(f.Bar->Entries().size(), 3u);
  // The row must empty at once and not wait for the tick: an entry left behind would refer to a
  // dead button if a click came in between.
  delete f.Groups[0]->children().first();
  EXPECT_TRUE(f.Bar->Entries().empty());
  f.Bar->RefreshTick();
  EXPECT_EQ(f.Bar->Entries().size(), 2u);
  // Unlike a destroyed button, which needs a tick to refill the row, a change of page takes effect
  // within the call.
  f.Bar->SetSourcePage(nullptr);
  EXPECT_TRUE(f.Bar->Entries().empty());
}

TEST(MacToolbar, BackgroundDoubleClickMaximisesAndNextClickStillCounts)
{
  TPageFixture f({1});
  int clicks = 0;
  dynamic_cast<TOmbRibbonButton*>(f.Groups[0]->children().first())->OnClick = [&](TOmbRibbonButton*) { ++clicks; };
  // Set before show(), because changing the window flags hides a window that is already visible.
  f.Form.setWindowFlag(Qt::FramelessWindowHint);
  f.Form.setGeometry(50, 50, 600, 400);
  f.Bar->resize(600, 52);
  f.Form.show();
  f.Bar->RefreshCommands();
  // The only command ends at 8 + 36 = 44, so x = 400 is plain background.
  const QPointF bg(400, 20);
  SendMouse(f.Bar, QEvent::MouseButtonPress, bg);
  SendMouse(f.Bar, QEvent::MouseButtonRelease, bg);
  // Qt delivers the second press of a double click as this event, followed by its own release. The
  // state left by that sequence must not swallow the next ordinary click on a command.
  SendMouse(f.Bar, QEvent::MouseButtonDblClick, bg);
  SendMouse(f.Bar, QEvent::MouseButtonRelease, bg);
  EXPECT_TRUE(IsRibbonFormMaximized(&f.Form));
  ClickAt(f.Bar, f.Bar->Entries()[0].CommandRect.center());
  EXPECT_EQ(clicks, 1);
}

TEST(MacToolbar, PaintsBothThemes)
{
  QImage sheet(620, 120, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int y = 4;
  for (TOmbRibbonMacTheme theme : {rmtLight, rmtDark}) {
    TPageFixture f({0, 0});
    TOmbRibbonButton* a = AddButton(f.Groups[0], "Öffnen", true);
    a->SetGlyph("folder_open");
    TOmbRibbonButton* b = AddButton(f.Groups[0], "Kommentare", true);
    b->SetBadge("3");
    b->SetChecked(true);
    AddButton(f.Groups[1], "Drucken", true)->SetGlyph("print");
    for (int i = 0; i < 4; ++i) AddButton(f.Groups[1], "Seite", true);
    f.Bar->SetTheme(theme);
    f.Bar->resize(610, 52);
    f.Bar->RefreshCommands();
    QImage img(f.Bar->size(), QImage::Format_ARGB32);
    f.Bar->render(&img);
    // This point lies above the commands, which start at y = 7, and right of the overflow button,
    // which ends 8 before the edge, so the plain surface shows there. rgb() has full alpha, so the
    // background must also be opaque.
    EXPECT_EQ(img.pixel(f.Bar->width() - 2, 3), OmbColor(OmbRibbonMacPalette(theme).Surface).rgb());
    p.drawImage(4, y, img);
    // Bars 52 high with a step of 58 leave a gap of 6; the second runs from 62 to 114, inside the
    // sheet's 120.
    y += 58;
  }
  // The painter has to finish before the image it draws on is saved. The picture is for looking at
  // and is not compared with anything.
  p.end();
  sheet.save(FV_BINARY_DIR "/mac-toolbar.png");
}

TEST(MacToolbar, RibbonShowsItBelowTheCaptionInMacPresentation)
{
  QWidget form;
  auto* ribbon = new TOmbRibbon(&form);
  ribbon->resize(800, 166);
  auto* page = new TOmbRibbonPage(ribbon);
  page->SetCaption("Start");
  auto* group = new TOmbRibbonGroup(page);
  AddButton(group, "Öffnen", true);
  ribbon->RefreshPages();
  form.show();
  TOmbRibbonMacToolbar* bar = ribbon->MacToolbar();
  ASSERT_NE(bar, nullptr);
  // The bar exists in the default presentation too; switching the mode shows or hides it.
  EXPECT_TRUE(bar->isHidden());
  ribbon->SetPresentationMode(rpmMacToolbar);
  EXPECT_FALSE(bar->isHidden());
  // The bar runs from 8 to 8 + 754 = 762, which leaves 38 free at the right of the 800 wide
  // ribbon.
  EXPECT_EQ(bar->geometry(), QRect(8, int(ribbon->CaptionHeight()), 800 - 38 - 8, 52));
  EXPECT_EQ(bar->SourcePage(), page);
  EXPECT_EQ(bar->DirectCommandCount(), 1);
  QImage img(ribbon->size(), QImage::Format_ARGB32);
  ribbon->render(&img);
  img.save(FV_BINARY_DIR "/mac-toolbar-ribbon.png");
  // Collapsing hides the bar even though the presentation mode stays the same.
  ribbon->Collapse();
  EXPECT_TRUE(bar->isHidden());
  ribbon->Expand();
  ribbon->SetPresentationMode(rpmClassic);
  EXPECT_TRUE(bar->isHidden());
}
