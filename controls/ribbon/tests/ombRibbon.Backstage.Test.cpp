/*
 * Checks a ribbon window's backstage on live widgets: the geometry of menu column and pages in the
 * classic and the Mac look, page picking by mouse, the way back, and the exit through the window's
 * close event. TWindow builds ribbon, backstage and five sections; tests set options, open the
 * backstage with ToggleBackstage and send clicks at points inside known rectangles. Rectangles can
 * be asked for while the backstage is still closed, so ItemRows never opens it.
 */
#include "controls/ribbon/ombRibbon.Backstage.h"

#include "controls/ribbon/ombRibbon.BackstageSection.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Both events go straight to the widget without hit testing, so it need not be shown. The release
// names no held button, as Qt reports once the left one is up.
void Click(QWidget* AWidget, QPointF APos)
{
  QMouseEvent press(QEvent::MouseButtonPress, APos, AWidget->mapToGlobal(APos), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(AWidget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, APos, AWidget->mapToGlobal(APos), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(AWidget, &release);
}

// A window with a ribbon that owns a backstage of five pages.
struct TWindow : QWidget {
  // The window deletes both as its children. Passing this is valid here because the QWidget base
  // is built before the members.
  TOmbRibbon* Ribbon = new TOmbRibbon(this);
  TOmbRibbonBackstage* Backstage = new TOmbRibbonBackstage(this);
  int CloseQueries = 0;
  bool Refuse = true;
  // ABottom is how many of the last items stand at the foot of the column: with 3 of five, items 2
  // to 4 go there and 0 and 1 stay under the back button.
  explicit TWindow(bool AMac, int ABottom = 3)
  {
    resize(900, 600);
    Ribbon->setGeometry(0, 0, 900, 120);
    Ribbon->SetBackstage(Backstage);
    if (AMac) Ribbon->SetPresentationMode(rpmMacToolbar);
    // The empty third caption brings up the fallback text: ItemText(2) gives "Seite 3", the index
    // plus one.
    const char* names[] = {"Informationen", "Neu", "", "Optionen", "Konto"};
    for (const char* n : names) {
      auto* s = new TOmbRibbonBackstageSection(Backstage);
      s->SetCaption(QString::fromUtf8(n));
    }
    Backstage->SetBottomMenuItemCount(ABottom);
    show();
  }
  void closeEvent(QCloseEvent* AEvent) override
  {
    // Counted before the decision, so refused closes count too; an ignored event leaves the window
    // open.
    ++CloseQueries;
    if (Refuse) AEvent->ignore();
  }
};

QRectF Row(float ATop, float AMw, float AHeight) { return QRectF(0, ATop, AMw, AHeight); }

}  // namespace

TEST(RibbonBackstage, FillsItsWindowAndShowsOnlyTheActivePage)
{
  TWindow w(false);
  w.show();
  EXPECT_EQ(w.Backstage->geometry(), QRect(0, 0, 900, 600));
  EXPECT_FALSE(w.Backstage->isVisible());
  w.Ribbon->ToggleBackstage();
  EXPECT_TRUE(w.Backstage->isVisible());
  EXPECT_EQ(w.Backstage->ActiveIndex(), 0);
  EXPECT_TRUE(w.Backstage->SectionAt(0)->isVisible());
  EXPECT_FALSE(w.Backstage->SectionAt(1)->isVisible());
  EXPECT_EQ(w.Backstage->SectionAt(0)->geometry(), QRect(220, 0, 680, 600));
  w.Backstage->SetActiveIndex(9);
  EXPECT_EQ(w.Backstage->ActiveIndex(), 4);
  w.Backstage->SectionAt(1)->show();  // by hand: undone
  EXPECT_FALSE(w.Backstage->SectionAt(1)->isVisible());
  EXPECT_TRUE(w.Backstage->SectionAt(4)->isVisible());
  EXPECT_EQ(w.Backstage->ItemText(2), "Seite 3");
  w.resize(1000, 700);
  EXPECT_EQ(w.Backstage->SectionAt(4)->geometry(), QRect(220, 0, 780, 700));
}

// Rows are 48 high, so three bottom rows span 144; the button takes 48 below them and its
// separator 24 more. In order with both, item 2 starts 144 + 48 + 24 = 216 above the lower edge
// and item 4 two rows further down, at 120.
struct TClassicCase {
  const char* Name;
  bool Reverse, ButtonVisible, Separator;
  float Item2, Item4;  // top of rows 2 and 4, below the height (H - value)
};
class RibbonBackstageClassicTest : public testing::TestWithParam<TClassicCase> {};

TEST_P(RibbonBackstageClassicTest, ItemRows)
{
  const TClassicCase& c = GetParam();
  TWindow w(false);
  auto* b = w.Backstage;
  b->SetBottomMenuReverseOrder(c.Reverse);
  b->SetBottomButtonVisible(c.ButtonVisible);
  b->SetBottomButtonSeparator(c.Separator);
  EXPECT_FALSE(b->MacStyleActive());
  EXPECT_EQ(b->BackButtonRect(), QRectF(0, 34, 220, 54));
  EXPECT_EQ(b->ItemRect(0), Row(88, 220, 48));
  EXPECT_EQ(b->ItemRect(1), Row(136, 220, 48));
  EXPECT_EQ(b->ItemRect(2), Row(600 - c.Item2, 220, 48));
  EXPECT_EQ(b->ItemRect(4), Row(600 - c.Item4, 220, 48));
  EXPECT_EQ(b->ContentRect(), QRectF(220, 0, 680, 600));
}

// Reversing swaps the two values. A hidden button still reserves its 48, but the separator's 24
// drop out, so the last row gets the same 96 and 192 as the one without separator.
const TClassicCase kClassicCases[] = {
  {"InOrderWithSeparator", false, true, true, 216, 120},
  {"ReversedWithSeparator", true, true, true, 120, 216},
  {"ReversedNoSeparator", true, true, false, 96, 192},
  {"ReversedButtonHiddenKeepsBand", true, false, true, 96, 192},
};
INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonBackstageClassicTest, testing::ValuesIn(kClassicCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RibbonBackstage, MacStyleGeometry)
{
  TWindow w(true);
  auto* b = w.Backstage;
  b->SetBottomButtonVisible(true);
  EXPECT_TRUE(b->MacStyleActive());
  EXPECT_EQ(b->MacTitleInset(), 0);
  EXPECT_EQ(b->BackButtonRect(), QRectF(10, 10, 30, 30));
  // Rows here are 30 high at a pitch of 32. Item 4 ends 42 - 30 = 12 above the lower edge, and
  // item 2 starts two pitches higher, at 42 + 64 = 106.
  EXPECT_EQ(b->ItemRect(0), QRectF(10, 52, 200, 30));
  EXPECT_EQ(b->ItemRect(1), QRectF(10, 84, 200, 30));
  EXPECT_EQ(b->ItemRect(4), QRectF(10, 600 - 42, 200, 30));
  EXPECT_EQ(b->ItemRect(2), QRectF(10, 600 - 106, 200, 30));
  // No bottom button in this look: a click there picks the row, nothing closes.
  w.show();
  w.Ribbon->ToggleBackstage();
  Click(b, {100, 590});
  EXPECT_EQ(w.CloseQueries, 0);
  EXPECT_TRUE(b->isVisible());
}

TEST(RibbonBackstage, BottomCountBeyondItemsAndLimits)
{
  // With a bottom count above the five items, item 4 sits where counting from the top puts it: 88
  // + 192 = 280.
  TWindow w(false, 9);
  EXPECT_EQ(w.Backstage->ItemRect(4), Row(88 + 4 * 48, 220, 48));
  w.Backstage->SetBottomMenuItemCount(-1);
  EXPECT_EQ(w.Backstage->BottomMenuItemCount(), 0);
  w.Backstage->SetMenuWidth(100);
  EXPECT_EQ(w.Backstage->MenuWidth(), 160);
  TOmbRibbonBackstage plain;
  plain.SetItems({"Öffnen", "", "Drucken"});
  EXPECT_EQ(plain.ItemCount(), 3);
  EXPECT_EQ(plain.ItemText(1), "");
  plain.SetItems({});
  EXPECT_EQ(plain.ActiveIndex(), -1);
}

TEST(RibbonBackstage, ClicksPickPagesGoBackAndExitThroughClose)
{
  TWindow w(false);
  auto* b = w.Backstage;
  b->SetBottomButtonVisible(true);
  b->SetBottomButtonMode(bbmExit);
  int clicked = -1;
  QString text;
  b->OnItemClick = [&](TOmbRibbonBackstage*, int AIndex, const QString& AText) { clicked = AIndex, text = AText; };
  w.show();
  w.Ribbon->ToggleBackstage();
  // Row 1 covers y 136 to 184. Further down, 590 falls in the bottom button, the last 48 of 600,
  // and 60 in the back button, 34 to 88.
  Click(b, {50, 150});
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(text, "Neu");
  EXPECT_EQ(b->ActiveIndex(), 1);
  Click(b, {50, 590});  // Beenden: the window's close query runs and may refuse
  EXPECT_EQ(w.CloseQueries, 1);
  EXPECT_TRUE(w.isVisible());
  clicked = -1;
  Click(b, {50, 60});  // back
  EXPECT_FALSE(b->isVisible());
  EXPECT_EQ(clicked, -1);
  EXPECT_EQ(b->ActiveIndex(), 1);
}

TEST(RibbonBackstage, ActionTileClampsAndClicks)
{
  TOmbRibbonBackstageAction a;
  EXPECT_EQ(a.geometry(), QRect(0, 0, 650, 86));
  a.SetTileWidth(50);
  EXPECT_EQ(a.TileWidth(), 80);
  // TileWidth stays at its minimum of 80, but the tile's rectangle is cut to the control's 60.
  a.resize(60, 86);
  EXPECT_EQ(a.TileRect(), QRectF(0, 0, 60, 86));
  int clicks = 0;
  a.OnClick = [&](TOmbRibbonBackstageAction*) { ++clicks; };
  Click(&a, {10, 10});
  EXPECT_EQ(clicks, 1);
  // QWidget drops mouse events while disabled, even ones sent to it directly.
  a.setEnabled(false);
  Click(&a, {10, 10});
  EXPECT_EQ(clicks, 1);
}

TEST(RibbonBackstage, PaintsBothLooks)
{
  for (bool mac : {false, true}) {
    TWindow w(mac);
    w.Backstage->SetBottomButtonVisible(true);
    w.Backstage->SetBottomButtonSeparator(true);
    w.Backstage->SetBottomButtonMode(bbmExit);
    w.Backstage->SectionAt(0)->SetGlyph("Open");
    auto* tile = new TOmbRibbonBackstageAction(w.Backstage->SectionAt(0));
    tile->setGeometry(24, 24, 600, 86);
    tile->SetCaption("Öffnen");
    tile->SetGlyph("Open");
    tile->SetHeading("Dokument öffnen");
    tile->SetDescription("Eine PDF-Datei oder E-Rechnung von der Festplatte öffnen.");
    w.show();
    w.Ribbon->ToggleBackstage();
    QImage img(900, 600, QImage::Format_ARGB32);
    w.Backstage->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    img.save(QString(FV_BINARY_DIR "/ribbon-backstage-%1.png").arg(mac ? "mac" : "classic"));
    // This point is bare column in both looks: classic rows leave y 184 to 384 free, and Mac rows
    // start at x 10.
    const QRgb column = img.pixel(5, 300);
    EXPECT_EQ(column, mac ? 0xFFE9E9ECu : OmbColor(w.Ribbon->ButtonAccentColor()).rgba());
  }
}
