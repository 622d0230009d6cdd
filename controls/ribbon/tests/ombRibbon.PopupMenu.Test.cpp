#include "controls/ribbon/ombRibbon.Caption.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/tests/ombRibbon.TestInput.h"

#include <gtest/gtest.h>

namespace {

TOmbRibbonButton* AddItem(QWidget* AMenu, const QString& ACaption)
{
  auto* b = new TOmbRibbonButton(AMenu);
  b->SetCaption(ACaption);
  return b;
}

TEST(RibbonPopupMenu, StacksItems)
{
  TOmbRibbonPopupMenu menu;
  menu.UpdateLayout();
  EXPECT_EQ(menu.height(), 36);  // no item
  std::vector<TOmbRibbonButton*> items;
  for (const char* c : {"Als PDF/A", "Als Bild", "Als Text"}) items.push_back(AddItem(&menu, QString::fromUtf8(c)));
  items[1]->SetLayout(blLarge);
  const int ys[] = {6, 36, 66};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i]->geometry(), QRect(6, ys[i], 188, 28)) << i;
    EXPECT_EQ(items[i]->Layout(), blSmall);
  }
  EXPECT_EQ(menu.height(), 100);
  menu.SetItemHeight(10);
  EXPECT_FLOAT_EQ(menu.ItemHeight(), 22);
}

// A form with a group holding a button that opens menu A; an item of A opens sub-menu B; C is
// an unrelated menu of the same owner.
class RibbonMenuChainTest : public testing::Test {
protected:
  void SetUp() override
  {
    Form.resize(600, 400);
    Group = new TOmbRibbonGroup(&Form);
    Group->setGeometry(10, 10, 200, 92);
    Opener = new TOmbRibbonMenuButton(Group);
    Opener->SetCaption(QStringLiteral("Exportieren"));
    Opener->SetLayout(blLarge);
    A = new TOmbRibbonPopupMenu(&Form);
    First = AddItem(A, QStringLiteral("Als PDF/A"));
    First->SetTagString(QStringLiteral("export.pdfa"));
    First->OnClick = [this](TOmbRibbonButton* ASender) { Commands << ASender->TagString(); };
    SubOpener = new TOmbRibbonMenuButton(A);
    SubOpener->SetCaption(QStringLiteral("Weitere"));
    B = new TOmbRibbonPopupMenu(&Form);
    AddItem(B, QStringLiteral("Als Bild"));
    SubOpener->SetDropDownControl(B);
    Opener->SetDropDownControl(A);
    C = new TOmbRibbonPopupMenu(&Form);
    AddItem(C, QStringLiteral("Andere"));
    Form.show();
  }

  bool Open(const TOmbRibbonPopupMenu* M) const { return !M->isHidden(); }

  QWidget Form;
  TOmbRibbonGroup* Group = nullptr;
  TOmbRibbonMenuButton* Opener = nullptr;
  TOmbRibbonMenuButton* SubOpener = nullptr;
  TOmbRibbonButton* First = nullptr;
  TOmbRibbonPopupMenu *A = nullptr, *B = nullptr, *C = nullptr;
  QStringList Commands;
};

TEST_F(RibbonMenuChainTest, OutsideClickClosesTheChain)
{
  Click(Opener);
  ASSERT_TRUE(Open(A));
  EXPECT_EQ(A->Opener(), Opener);
  EXPECT_EQ(A->HookedForm(), &Form);
  EXPECT_TRUE(Opener->IsOpen());
  // Placed 2 below the button, at its left edge.
  EXPECT_EQ(A->pos(), Opener->mapTo(&Form, QPoint(0, Opener->height() + 2)));
  Click(SubOpener);
  ASSERT_TRUE(Open(B));
  EXPECT_TRUE(Open(A));  // opening a sub-menu keeps its parent
  ClickAt(&Form, {590, 390}, Qt::RightButton);
  EXPECT_TRUE(Open(A) && Open(B));  // other buttons never close
  ClickAt(&Form, {590, 390});
  EXPECT_FALSE(Open(A));
  EXPECT_FALSE(Open(B));
  EXPECT_EQ(A->HookedForm(), nullptr);
  EXPECT_FALSE(Opener->IsOpen());
  // A press on a widget of the form (not only the form itself) counts as outside.
  Click(Opener);
  ASSERT_TRUE(Open(A));
  ClickAt(Group, {150, 50});
  EXPECT_FALSE(Open(A));
}

TEST_F(RibbonMenuChainTest, SecondClickOnTheOpenerClosesAndItemsCloseTheChain)
{
  Click(Opener);
  Click(Opener);
  EXPECT_FALSE(Open(A));
  Click(Opener);
  Click(SubOpener);
  Click(SubOpener);  // its own sub-menu closes, the menu stays
  EXPECT_FALSE(Open(B));
  EXPECT_TRUE(Open(A));
  Click(SubOpener);
  Click(ChildrenOf<TOmbRibbonButton>(B).first());
  EXPECT_FALSE(Open(B));
  EXPECT_FALSE(Open(A));  // the whole chain

  A->SetCloseOnExecute(false);
  Click(Opener);
  Click(First);
  EXPECT_EQ(Commands, QStringList{"export.pdfa"});
  EXPECT_TRUE(Open(A));
}

TEST_F(RibbonMenuChainTest, UnrelatedMenuClosesOthersUnlessAutoCloseIsOff)
{
  Click(Opener);
  C->SetAutoClose(false);
  C->OpenFromControl(Group, 300, 20);
  EXPECT_TRUE(Open(A));
  C->CloseMenu(false);
  C->SetAutoClose(true);
  C->OpenFromControl(Group, 300, 20);
  EXPECT_FALSE(Open(A));
  EXPECT_TRUE(Open(C));
  C->CloseMenu(true);
  // OpenAt hooks nothing and always closes unrelated menus.
  Click(Opener);
  C->OpenAt(300, 20);
  EXPECT_FALSE(Open(A));
  EXPECT_EQ(C->HookedForm(), nullptr);
}

TEST_F(RibbonMenuChainTest, SplitButtonMainPartRunsTheFirstItem)
{
  Opener->SetSplitButton(true);
  Opener->resize(70, 84);
  ClickAt(Opener, {35, 10});  // main part
  EXPECT_EQ(Commands, QStringList{"export.pdfa"});
  EXPECT_FALSE(Open(A));
  ClickAt(Opener, {35, 80});  // arrow part
  EXPECT_TRUE(Open(A));
  A->CloseMenu(true);
  Opener->ExecuteCommand(true);  // asked for the drop-down: opens instead of running
  EXPECT_TRUE(Open(A));
  EXPECT_EQ(Commands.size(), 1);
  A->CloseMenu(true);
  First->OnClick = nullptr;  // without a handler the main part opens the menu
  ClickAt(Opener, {35, 10});
  EXPECT_TRUE(Open(A));
}

TEST_F(RibbonMenuChainTest, MenuButtonMetrics)
{
  EXPECT_GE(Opener->PreferredWidth(), 60);
  Opener->SetCaption(QStringLiteral("Dokumenteigenschaftenverwaltung"));
  EXPECT_GE(Opener->PreferredWidth(), std::ceil(MultiLineTextWidth(Opener->Caption(), 0, -1, 9) + 28 + 6));
  Opener->SetLayout(blSmall);
  Opener->SetShowCaption(false);
  EXPECT_FLOAT_EQ(Opener->PreferredWidth(), 27);  // 24 + 3, above 26
  Opener->resize(27, 24);
  EXPECT_EQ(Opener->ArrowCenter(), QPointF(21, 12));
  // A large one-line caption puts the arrow at the bottom centre.
  Opener->SetLayout(blLarge);
  Opener->SetShowCaption(true);
  Opener->SetCaption(QStringLiteral("PDF"));
  Opener->resize(60, 84);
  EXPECT_EQ(Opener->ArrowCenter(), QPointF(30, 84 - 3.75));
  Opener->SetCaption(QStringLiteral("Speichern|unter"));
  EXPECT_LT(Opener->ArrowCenter().y(), 84 - 3.75);
}

TEST(RibbonPopupMenu, FillFollowsTheFaceColour)
{
  TOmbRibbon ribbon;
  TOmbRibbonPopupMenu menu(&ribbon);
  auto render = [&] {
    QImage img(menu.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    menu.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img.pixel(menu.width() / 2, menu.height() / 2);
  };
  ribbon.SetFaceColor(0xFF202020);
  EXPECT_EQ(render(), 0xFF202020u);
  ribbon.SetFaceColor(0xFFF3F3F3);
  EXPECT_EQ(render(), 0xFFFFFFFFu);
}

}  // namespace
