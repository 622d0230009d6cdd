/*
 * Drives the quick-steps group, its popup menus and its management dialog, and checks geometry,
 * captions and saved order. AddStep derives nearly every text of a step from its caption, so later
 * tests can predict each field, and Captions reads the order back. The dialog tests install a
 * runner callback that takes the place of a modal loop: Template.Execute hands it the dialog, the
 * callback edits and clicks, and its return value is the dialog result. The runner is set through
 * a free function and is not part of the fixture, so the fixture has to clear it after each test.
 */
#include "controls/ribbon/ombRibbon.DialogTemplate.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.QuickSteps.h"
#include "controls/ribbon/tests/ombRibbon.TestInput.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The caption "A" gives the description "A beschreibt" and the shortcut "Strg+Umschalt+A". The
// save test relies on this to prove that a moved step takes its texts along. The secondary action
// is the same for each step and cannot tell two steps apart.
void AddStep(TOmbRibbonQuickStepsGroup& AGroup, const QString& ACaption, const QString& AGlyph = {})
{
  TOmbRibbonQuickStepItem* s = AGroup.QuickSteps().Add();
  s->SetCaption(ACaption);
  s->SetGlyph(AGlyph);
  s->SetDescription(ACaption + QStringLiteral(" beschreibt"));
  s->SetPrimaryAction(QStringLiteral("Verschieben nach ") + ACaption);
  s->SetSecondaryAction(QStringLiteral("Als gelesen markieren"));
  s->SetShortcutText(QStringLiteral("Strg+Umschalt+") + ACaption.left(1));
  s->SetQuickInfo(QStringLiteral("Info zu ") + ACaption);
}

QStringList Captions(const TOmbRibbonQuickStepsGroup& AGroup)
{
  QStringList l;
  for (int i = 0; i < AGroup.QuickSteps().Count(); ++i) l << AGroup.QuickSteps().Item(i)->Caption();
  return l;
}

TEST(RibbonQuickSteps, WidthsAndColumns)
{
  TOmbRibbonQuickStepsGroup group;
  EXPECT_TRUE(group.OptionButtonVisible());
  // An empty group still has a width: 70, or 67 when compact.
  EXPECT_FLOAT_EQ(group.PreferredWidth(), 70);
  group.SetCompact(true);
  EXPECT_FLOAT_EQ(group.PreferredWidth(), 67);
  group.SetCompact(false);
  // Three steps fill a column from top to bottom, so the fourth, index 3, starts a second column
  // at the height of the first step.
  for (const char* c : {"An Team", "Erledigt", "Antworten", "Ab"}) AddStep(group, QString::fromUtf8(c));
  EXPECT_EQ(group.ColumnCount(), 2);
  group.resize(300, 92);
  const QRectF r3 = group.QuickStepItemRect(3), r0 = group.QuickStepItemRect(0);
  EXPECT_DOUBLE_EQ(r3.top(), r0.top());
  EXPECT_DOUBLE_EQ(r3.left(), r0.left() + group.QuickStepColumnWidth(0) + 4);
  EXPECT_DOUBLE_EQ(group.QuickStepItemRect(2).top(), r0.top() + 2 * (group.ContentRect().height() - 6) / 3);
  // The two column widths, the gap of 4 between them and a fixed 32 are summed first and rounded
  // up once at the end.
  EXPECT_FLOAT_EQ(group.PreferredWidth(),
                  std::ceil(group.QuickStepColumnWidth(0) + 4 + group.QuickStepColumnWidth(1) + 8 + 4 + 20));
  // A short caption is raised to 38 with and without a glyph.
  EXPECT_FLOAT_EQ(group.QuickStepItemWidth(3), 38);
  group.QuickSteps().Item(3)->SetGlyph(QStringLiteral("mail"));
  // A glyph adds 26 to the measured text width. The minimum of 38 still holds, so the expected
  // value takes the larger of the two.
  EXPECT_FLOAT_EQ(group.QuickStepItemWidth(3), std::max(38.0f, std::ceil(MeasureWidthCached(QStringLiteral("Ab"), 0, 0, 0, 0) + 26)));
  // Index 9 lies past the four steps and yields the minimum width instead of failing.
  EXPECT_FLOAT_EQ(group.QuickStepItemWidth(9), 38);
}

// Start is set before the menus are built and Value after, so Changes says whether the second call
// alone dropped them.
struct TPopupWidthCase { const char* Name; float Start; float Value; float Stored; bool Changes; };
// A width of 100 is raised to 140, but -5 becomes 0 and not 140, so the minimum applies to
// positive widths only. 140.005 differs from 140 by just 0.005, which counts as no change: the old
// value and the menus both stay.
const TPopupWidthCase kPopupWidthCases[] = {
  {"RaisedTo140", 0, 100, 140, true},
  {"NegativeIsZero", 140, -5, 0, true},
  {"TinyChangeIgnored", 140, 140.005f, 140, false},
  {"WideKept", 0, 260, 260, true},
};
class RibbonQuickStepsPopupWidthTest : public testing::TestWithParam<TPopupWidthCase> {};

TEST_P(RibbonQuickStepsPopupWidthTest, Stored)
{
  const TPopupWidthCase& c = GetParam();
  QWidget host;
  auto* group = new TOmbRibbonQuickStepsGroup(&host);
  group->SetPopupWidth(c.Start);
  // Builds the menus without opening them. Without this step the menu pointer would be null before
  // the second width is set, and a null pointer afterwards would prove nothing.
  group->EnsureQuickStepMenus();
  ASSERT_NE(group->PopupMenu(), nullptr);
  group->SetPopupWidth(c.Value);
  EXPECT_FLOAT_EQ(group->PopupWidth(), c.Stored);
  EXPECT_EQ(group->PopupMenu() == nullptr, c.Changes);  // a change drops the menus
}

// The lambda turns Name into the test's suffix. GoogleTest needs these to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonQuickStepsPopupWidthTest, testing::ValuesIn(kPopupWidthCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RibbonQuickSteps, MenuListsEveryStepAndRebuildsAfterAChange)
{
  QWidget form;
  form.resize(800, 400);
  auto* page = new TOmbRibbonPage(&form);
  page->setGeometry(0, 0, 800, 96);
  auto* group = new TOmbRibbonQuickStepsGroup(page);
  for (int i = 0; i < 8; ++i) AddStep(*group, QStringLiteral("Schritt %1").arg(i + 1), i == 0 ? QStringLiteral("mail") : QString());
  form.show();
  page->UpdateLayout();
  // Six of the eight steps fit in the group; the menu below must still list all eight.
  EXPECT_EQ(group->ShownCount(), 6);
  // The arrow opens the menu 4 left of the arrow zone and 1 below it, on the form.
  const QRectF zone = group->QuickStepArrowRect();
  ClickAt(group, zone.center());
  TOmbRibbonPopupMenu* menu = group->PopupMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->isHidden());
  EXPECT_EQ(menu->parentWidget(), &form);
  // The menu is a child of the form, so its position is in form coordinates and the arrow zone has
  // to be mapped from the group first.
  EXPECT_EQ(menu->pos(), group->mapTo(&form, QPointF(zone.left() - 4, zone.bottom() + 1)).toPoint());
  const QList<TOmbRibbonButton*> items = ChildrenOf<TOmbRibbonButton>(menu);
  ASSERT_EQ(items.size(), 10);  // eight steps, new step, manage
  // Tag carries the step's index, so the eighth entry holds 7.
  EXPECT_EQ(items[7]->property("Tag").toInt(), 7);
  EXPECT_EQ(items[8]->Caption(), QStringLiteral("Neuer QuickStep"));
  EXPECT_EQ(items[9]->Caption(), QStringLiteral("QuickSteps verwalten..."));
  EXPECT_GE(menu->width(), 140);
  // The new-step entry opens the templates, written with their umlauts.
  Click(items[8]);
  ASSERT_NE(group->NewPopupMenu(), nullptr);
  EXPECT_FALSE(group->NewPopupMenu()->isHidden());
  QStringList templates;
  for (TOmbRibbonButton* t : ChildrenOf<TOmbRibbonButton>(group->NewPopupMenu())) templates << t->Caption();
  EXPECT_EQ(templates, (QStringList{"Benutzerdefiniert", "Mit Verschieben", "Mit Antworten und Löschen"}));
  // Changing a step's text drops the menus; the next arrow click shows the new text.
  QPointer<TOmbRibbonPopupMenu> old = menu;
  // The QPointer turns null only when the menu object is destroyed. No events are processed in
  // between, so the setter itself must delete the menu. The raw pointers in menu and items are
  // dangling from here on.
  group->QuickSteps().Item(0)->SetCaption(QStringLiteral("Neu benannt"));
  EXPECT_TRUE(old.isNull());
  ClickAt(group, group->QuickStepArrowRect().center());  // the group's width followed the caption
  ASSERT_NE(group->PopupMenu(), nullptr);
  EXPECT_EQ(ChildrenOf<TOmbRibbonButton>(group->PopupMenu()).first()->Caption(), QStringLiteral("Neu benannt"));
}

TEST(RibbonQuickSteps, ClickingAStepOnlyShowsThePressedLook)
{
  TOmbRibbonQuickStepsGroup group;
  AddStep(group, QStringLiteral("Erledigt"));
  group.resize(120, 92);
  const QPointF p = group.QuickStepItemRect(0).center();
  SendMouse(&group, QEvent::MouseMove, p);
  EXPECT_EQ(group.HoverItemIndex(), 0);
  SendMouse(&group, QEvent::MouseButtonPress, p);
  EXPECT_EQ(group.PressedItemIndex(), 0);
  SendMouse(&group, QEvent::MouseButtonRelease, p);
  // Both the pressed and the hover index use -1 for none. The release clears the first, leaving
  // the widget clears the second.
  EXPECT_EQ(group.PressedItemIndex(), -1);
  EXPECT_EQ(group.PopupMenu(), nullptr);
  // The step has a primary action text, yet a full click neither opens a menu nor alters the list.
  EXPECT_EQ(Captions(group), QStringList{"Erledigt"});
  Leave(&group);
  EXPECT_EQ(group.HoverItemIndex(), -1);
}

TEST(RibbonQuickSteps, CompactCommand)
{
  QWidget form;
  auto* group = new TOmbRibbonQuickStepsGroup(&form);
  EXPECT_EQ(group->CompactCommandCaption(), QStringLiteral("Quick Steps"));
  group->SetCaption(QStringLiteral("Schnellschritte"));
  EXPECT_EQ(group->CompactCommandCaption(), QStringLiteral("Schnellschritte"));
  // Without an opener there is nothing to place the menu against, so none is created.
  group->ExecuteCompactCommand(nullptr);
  EXPECT_EQ(group->PopupMenu(), nullptr);
  auto* opener = new QWidget(&form);
  opener->setGeometry(20, 30, 40, 20);
  group->ExecuteCompactCommand(opener);
  ASSERT_NE(group->PopupMenu(), nullptr);
  // The opener ends at y 30 + 20 = 50. The menu opens 2 below that, at 52, with its left edge on
  // the opener's 20.
  EXPECT_EQ(group->PopupMenu()->pos(), QPoint(20, 52));
}

// ---- the management dialog ----

class RibbonQuickStepsDialogTest : public testing::Test {
protected:
  void SetUp() override
  {
    for (const char* c : {"A", "B", "C"}) AddStep(Group, QString::fromLatin1(c));
    Template.SetDialogKind(rdkQuickSteps);
    Group.SetOptionsDialog(&Template);
  }
  // The callbacks capture locals of the test by reference, so a runner left installed would reach
  // into a finished test.
  void TearDown() override { SetOmbRibbonDialogRunner({}); }

  // Declared before Template and so destroyed after it. The group is still alive when the template
  // it points to goes away.
  TOmbRibbonQuickStepsGroup Group;
  TOmbRibbonDialogTemplate Template;
};

TEST_F(RibbonQuickStepsDialogTest, TemplateShowsOnlyForQuickStepsGroups)
{
  int runs = 0;
  QString title;
  SetOmbRibbonDialogRunner([&](QDialog* D) {
    ++runs;
    title = D->windowTitle();
    // The dialog is rejected, yet Execute returns true below: its result says that a dialog was
    // run, not that it was accepted.
    return int(QDialog::Rejected);
  });
  EXPECT_EQ(Template.Title(), QStringLiteral("QuickSteps verwalten"));
  TOmbRibbonGroup plain;
  // Neither a plain group nor a template without a dialog kind reaches the runner, so the count is
  // still 0 after both calls.
  EXPECT_FALSE(Template.Execute(&plain));
  TOmbRibbonDialogTemplate none;
  EXPECT_FALSE(none.Execute(&Group));
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(Template.Execute(&Group));
  EXPECT_EQ(title, QStringLiteral("QuickSteps verwalten"));
  TOmbRibbonDialogTemplate titled;
  titled.SetTitle(QStringLiteral("Eigene Schritte"));
  // The title is set before the kind here, so choosing a kind must not overwrite a title that is
  // already there.
  titled.SetDialogKind(rdkQuickSteps);
  EXPECT_EQ(titled.Title(), QStringLiteral("Eigene Schritte"));
  // The group's option button runs its dialog.
  Group.resize(200, 92);
  ClickAt(&Group, Group.OptionButtonRect().center());
  // One run from Execute and one from the option button.
  EXPECT_EQ(runs, 2);
}

TEST_F(RibbonQuickStepsDialogTest, MovingAndOkSaveTheNewOrderWithAllTexts)
{
  SetOmbRibbonDialogRunner([&](QDialog* D) {
    auto* dialog = static_cast<TOmbRibbonQuickStepsDialogForm*>(D);
    QListWidget* list = dialog->ItemsList();
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_FALSE(dialog->MoveUpButton()->isEnabled());
    // A disabled button ignores click(), so the method is called directly to test its own limit at
    // the top of the list.
    dialog->MoveSelectedQuickStep(-1);  // first up: nothing
    list->setCurrentRow(1);
    EXPECT_EQ(dialog->DetailText(0), QStringLiteral("B beschreibt"));
    // The first click turns A, B, C into B, A, C and the selection follows B to row 0. That
    // disables the button, so the second click does nothing.
    dialog->MoveUpButton()->click();
    dialog->MoveUpButton()->click();  // B now first
    list->setCurrentRow(2);
    EXPECT_FALSE(dialog->MoveDownButton()->isEnabled());
    dialog->MoveSelectedQuickStep(1);  // last down: nothing
    list->setCurrentRow(1);
    // Row 1 is A by now. Moving it down gives B, C, A, and the selection follows it to row 2.
    dialog->MoveDownButton()->click();  // A after C
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("A"));
    EXPECT_EQ(dialog->DetailText(4), QStringLiteral("Info zu A"));
    EXPECT_EQ(Captions(Group), (QStringList{"A", "B", "C"}));  // untouched until OK
    dialog->OkButton()->click();
    return dialog->result();
  });
  EXPECT_TRUE(Template.Execute(&Group));
  EXPECT_EQ(Captions(Group), (QStringList{"B", "C", "A"}));
  const TOmbRibbonQuickStepItem* a = Group.QuickSteps().Item(2);
  EXPECT_EQ(a->Description(), QStringLiteral("A beschreibt"));
  EXPECT_EQ(a->PrimaryAction(), QStringLiteral("Verschieben nach A"));
  EXPECT_EQ(a->SecondaryAction(), QStringLiteral("Als gelesen markieren"));
  EXPECT_EQ(a->ShortcutText(), QStringLiteral("Strg+Umschalt+A"));
  EXPECT_EQ(a->QuickInfo(), QStringLiteral("Info zu A"));
}

TEST_F(RibbonQuickStepsDialogTest, CancelAndChangedCountLeaveTheGroup)
{
  SetOmbRibbonDialogRunner([&](QDialog* D) {
    auto* dialog = static_cast<TOmbRibbonQuickStepsDialogForm*>(D);
    dialog->ItemsList()->setCurrentRow(1);
    dialog->MoveUpButton()->click();
    dialog->CancelButton()->click();
    return dialog->result();
  });
  Template.Execute(&Group);
  EXPECT_EQ(Captions(Group), (QStringList{"A", "B", "C"}));
  SetOmbRibbonDialogRunner([&](QDialog* D) {
    auto* dialog = static_cast<TOmbRibbonQuickStepsDialogForm*>(D);
    dialog->ItemsList()->setCurrentRow(1);
    dialog->MoveUpButton()->click();
    // The dialog still holds three steps while the group has two. OK then saves nothing: the
    // result is A, B, not the moved order B, A.
    Group.QuickSteps().Delete(2);  // behind the dialog's back
    dialog->OkButton()->click();
    return dialog->result();
  });
  Template.Execute(&Group);
  EXPECT_EQ(Captions(Group), (QStringList{"A", "B"}));
}

TEST_F(RibbonQuickStepsDialogTest, OneStepDisablesBothMoves)
{
  // Deleting from the back keeps the lower index valid; 2 and then 1 leaves A.
  Group.QuickSteps().Delete(2);
  Group.QuickSteps().Delete(1);
  TOmbRibbonQuickStepsDialogForm dialog(nullptr, &Group, OmbQuickStepsDialogTitle());
  EXPECT_EQ(dialog.ItemsList()->currentRow(), 0);
  EXPECT_FALSE(dialog.MoveUpButton()->isEnabled());
  EXPECT_FALSE(dialog.MoveDownButton()->isEnabled());
  EXPECT_EQ(dialog.size(), QSize(560, 420));
  QStringList texts;
  for (QPushButton* b : dialog.findChildren<QPushButton*>()) texts << b->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Auf Standard zurücksetzen")));
  // A freed dialog template is forgotten by the group.
  { TOmbRibbonDialogTemplate gone; Group.SetOptionsDialog(&gone); }
  EXPECT_EQ(Group.OptionsDialog(), nullptr);
}

TEST_F(RibbonQuickStepsDialogTest, ManageEntryClosesTheMenusAndRunsTheDialog)
{
  QWidget form;
  Group.setParent(&form);
  int runs = 0;
  // The counter doubles as the dialog result; the first run returns 1, the value of
  // QDialog::Accepted.
  SetOmbRibbonDialogRunner([&](QDialog*) { return ++runs; });
  form.show();
  Group.ExecuteCompactCommand(&form);
  ASSERT_NE(Group.PopupMenu(), nullptr);
  auto items = ChildrenOf<TOmbRibbonButton>(Group.PopupMenu());
  Click(items.last());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(Group.PopupMenu() == nullptr || Group.PopupMenu()->isHidden());
  // The group is a member of the fixture, not a heap object. It must leave the form before the
  // form's destructor deletes its children.
  Group.setParent(nullptr);
}

}  // namespace
