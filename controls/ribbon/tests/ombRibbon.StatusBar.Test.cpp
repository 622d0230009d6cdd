/*
 * Checks where the status bar puts its texts and progress bar, how it takes colours from an accent
 * or a styler, and when its resize handles show. The layout tests call ComputeLayout on a bar
 * without a window and compare the returned rectangles. The handle tests need a real frameless
 * window, because the handles follow its state. The paint tests render into an image and sample
 * pixels at places taken from the layout or fixed by the bar's size.
 */
#include "controls/ribbon/ombRibbon.StatusBar.h"

#include "controls/ribbon/ombRibbon.Styler.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Given to both ComputeLayout and Width, so that the layout and the expected text widths use the
// same font size.
constexpr float kFont = 9;
float Width(const QString& AText) { return std::ceil(MeasureWidthCached(AText, kFont, 0, 0, 0)); }

std::unique_ptr<TOmbRibbonStatusBar> Bar(int AWidth)
{
  auto bar = std::make_unique<TOmbRibbonStatusBar>();
  bar->resize(AWidth, 28);
  return bar;
}

// A frameless window with the bar along its bottom.
struct TFramelessForm {
  // Must stay ahead of Bar, whose initialiser takes the form as parent. The form also deletes the
  // bar.
  QWidget Form{nullptr, Qt::FramelessWindowHint};
  TOmbRibbonStatusBar* Bar = new TOmbRibbonStatusBar(&Form);
  TFramelessForm()
  {
    Form.setGeometry(40, 30, 640, 400);
    Bar->setGeometry(0, 372, 640, 28);
    Form.show();
  }
};

}  // namespace

TEST(RibbonStatusBar, DefaultsAndLeftTextAlone)
{
  auto bar = Bar(800);
  EXPECT_EQ(bar->LeftText(), "Bereit");
  bar->SetShowSizeGrip(false);
  const TOmbStatusBarLayout L = bar->ComputeLayout(kFont);
  // The right side keeps 70 free even without a right text. The left text therefore runs from 10
  // to 800 - 70 - 10 = 720.
  EXPECT_FLOAT_EQ(L.Right, 70);
  EXPECT_EQ(L.LeftText, QRectF(10, 0, 710, 28));
  EXPECT_TRUE(L.Bar.isEmpty());
  EXPECT_TRUE(L.RightText.isEmpty());
}

struct TProgressCase {
  const char* Name;
  int Width;
  float Value, Max;
  const char* Text;
  const char* Label;
  float BarWidth;
};
class RibbonStatusBarProgressTest : public testing::TestWithParam<TProgressCase> {};

TEST_P(RibbonStatusBarProgressTest, LabelAndBarWidth)
{
  const TProgressCase& c = GetParam();
  auto bar = Bar(c.Width);
  bar->SetShowSizeGrip(false);
  bar->SetProgressVisible(true);
  // The maximum goes first because the value is held to it: 500 against 100 ends as 100%.
  bar->SetProgressMax(c.Max);
  bar->SetProgressValue(c.Value);
  bar->SetProgressText(QString::fromUtf8(c.Text));
  const TOmbStatusBarLayout L = bar->ComputeLayout(kFont);
  EXPECT_EQ(L.ProgressLabel, QString::fromUtf8(c.Label));
  EXPECT_FLOAT_EQ(L.Bar.width(), c.BarWidth);
  EXPECT_FLOAT_EQ(L.Bar.right(), L.ProgressText.left() - 8);
  EXPECT_FLOAT_EQ(L.ProgressText.right(), c.Width - 10);
}

// The bar takes a fifth of the width, kept between 120 and 150: 1000 gives 200 and is cut to 150,
// 400 gives 80 and is raised to 120, 700 gives exactly 140. Percentages round to the nearest
// number and a half goes to the even one, so 12.5 shows as 12%.
const TProgressCase kProgressCases[] = {
  {"WideCapsAt150", 1000, 37.4f, 100, "", "37%", 150},
  {"NarrowFloorAt120", 400, 37.4f, 100, "", "37%", 120},
  {"HalfGoesToEven", 1000, 12.5f, 100, "", "12%", 150},
  {"FullAfterClamp", 700, 500, 100, "", "100%", 140},
  {"OwnTextReplacesPercent", 700, 10, 100, "Seite 3 von 9", "Seite 3 von 9", 140},
};
INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonStatusBarProgressTest, testing::ValuesIn(kProgressCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RibbonStatusBar, ReservesForShortRightAndCentreTexts)
{
  auto bar = Bar(900);
  bar->SetShowSizeGrip(false);
  bar->SetRightText("a");
  bar->SetCenterText("ab");
  // Both texts must be narrow enough to fall below the minimums of 40 and 120. With a wider font
  // the expected numbers would not apply, so the test stops here.
  ASSERT_LT(Width("a") + 12, 40);
  ASSERT_LT(Width("ab") + 20, 120);
  const TOmbStatusBarLayout L = bar->ComputeLayout(kFont);
  EXPECT_FLOAT_EQ(L.RightText.width(), 40);
  EXPECT_FLOAT_EQ(L.RightText.right(), 890);
  EXPECT_FLOAT_EQ(L.CenterText.width(), 130);  // 120 plus the 10 gap before the right part
  EXPECT_FLOAT_EQ(L.LeftText.right(), 900 - 70 - 120 - 10);
}

TEST(RibbonStatusBar, ProgressHeightFitsTheBar)
{
  auto bar = Bar(800);
  bar->SetProgressVisible(true);
  bar->SetProgressHeight(30);
  // The layout limits the bar to 24, which is 4 less than the status bar's 28. The lower limit of
  // 4 already shows in the getter.
  EXPECT_FLOAT_EQ(bar->ComputeLayout(kFont).Bar.height(), 24);
  bar->SetProgressHeight(1);
  EXPECT_FLOAT_EQ(bar->ProgressHeight(), 4);
}

TEST(RibbonStatusBar, AccentMovesFollowersOnly)
{
  auto bar = Bar(400);
  // Setting the grip to this value does not detach it from the accent; it moves with the next
  // accent change. The green progress fill differs from it and stays.
  bar->SetGripColor(0xFF2D4B73);
  bar->SetProgressFillColor(0xFF00FF00);
  bar->SetAccentColor(0xFFAA0000);
  EXPECT_EQ(bar->GripColor(), 0xFFAA0000u);
  EXPECT_EQ(bar->SizeGripHandle()->GripColor(), 0xFFAA0000u);
  EXPECT_EQ(bar->TopBorderColor(), 0xFFAA0000u);
  EXPECT_EQ(bar->ProgressFillColor(), 0xFF00FF00u);
}

TEST(RibbonStatusBar, TakesStylerColoursAndDropsAGoneStyler)
{
  auto styler = std::make_unique<TOmbRibbonStyler>();
  styler->SetStyle(zrsStyle2026Black);
  auto bar = Bar(400);
  bar->SetStyleManager(styler.get());
  EXPECT_EQ(bar->BarColor(), styler->StatusBarColor());
  EXPECT_EQ(bar->GripColor(), styler->StatusBarAccentColor());
  EXPECT_FLOAT_EQ(bar->TopBorderThickness(), styler->StatusBarTopBorderThickness());
  styler->SetStatusBarColor(0xFF102030);
  EXPECT_EQ(bar->BarColor(), 0xFF102030u);
  styler.reset();
  EXPECT_EQ(bar->StyleManager(), nullptr);
  QImage img(400, 28, QImage::Format_ARGB32);
  bar->render(&img);  // paints with its own colours, no dangling styler
}

TEST(RibbonStatusBar, NoTopBorderPutsTheLineAtTheTop)
{
  auto bar = Bar(300);
  bar->SetTopBorderThickness(0);
  bar->SetBarColor(0xFFFFFFFF);
  bar->SetBorderColor(0xFF000000);
  QImage img(300, 28, QImage::Format_ARGB32);
  // Red shows up wherever the bar paints nothing. Its red channel is 255, so an unpainted top row
  // would fail the first check below.
  img.fill(Qt::red);
  bar->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  img.save(FV_BINARY_DIR "/ribbon-statusbar-notop.png");
  EXPECT_LT(qRed(img.pixel(5, 0)), 0xF0);  // separator line across y 0.5
  EXPECT_EQ(img.pixel(299, 2), 0xFFFFFFFFu);
}

TEST(RibbonStatusBar, HandlesFollowTheWindowState)
{
  TFramelessForm f;
  EXPECT_TRUE(f.Bar->BottomResizeHandle()->isVisible());
  EXPECT_TRUE(f.Bar->SizeGripHandle()->isVisible());
  // The grip is a square of the bar's height at the right end, from x 612. The bottom handle is a
  // strip 5 high over the full width, from y 23.
  EXPECT_EQ(f.Bar->SizeGripHandle()->geometry(), QRect(640 - 28, 0, 28, 28));
  EXPECT_EQ(f.Bar->BottomResizeHandle()->geometry(), QRect(0, 23, 640, 5));

  SetRibbonFormWindowState(&f.Form, Qt::WindowMaximized);
  // The state change has to be delivered before the bar reads the window state again.
  QApplication::processEvents();
  f.Bar->RefreshWindowState();
  EXPECT_FALSE(f.Bar->BottomResizeHandle()->isVisible());
  EXPECT_FALSE(f.Bar->SizeGripHandle()->isVisible());

  SetRibbonFormWindowState(&f.Form, Qt::WindowNoState);
  QApplication::processEvents();
  f.Bar->RefreshWindowState();
  EXPECT_TRUE(f.Bar->BottomResizeHandle()->isVisible());
  EXPECT_EQ(f.Form.geometry(), QRect(40, 30, 640, 400));

  // The two switches differ: hiding the grip leaves the bottom handle in place, while turning off
  // form resizing removes that one too.
  f.Bar->SetShowSizeGrip(false);
  EXPECT_TRUE(f.Bar->BottomResizeHandle()->isVisible());
  EXPECT_FALSE(f.Bar->SizeGripHandle()->isVisible());
  f.Bar->SetEnableFormResize(false);
  EXPECT_FALSE(f.Bar->BottomResizeHandle()->isVisible());
}

TEST(RibbonStatusBar, LaterChildStaysBelowTheHandles)
{
  TFramelessForm f;
  // Qt stacks a new child above its older siblings, and this one covers the whole bar. childAt
  // returns the topmost widget, so the bar has to bring its handles back to the front.
  auto* w = new QWidget(f.Bar);
  w->setGeometry(0, 0, 640, 28);
  w->show();
  EXPECT_EQ(f.Bar->childAt(320, 26), f.Bar->BottomResizeHandle());
  EXPECT_EQ(f.Bar->childAt(630, 10), f.Bar->SizeGripHandle());
}

TEST(RibbonStatusBar, PaintsTextsProgressAndGrip)
{
  TFramelessForm f;
  f.Bar->SetLeftText("Seite 3 von 12");
  f.Bar->SetCenterText("Rechnung_2026-0042.pdf");
  f.Bar->SetRightText("100 %");
  f.Bar->SetProgressVisible(true);
  f.Bar->SetProgressValue(60);
  QImage img(640, 28, QImage::Format_ARGB32);
  f.Bar->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  img.save(FV_BINARY_DIR "/ribbon-statusbar.png");
  const TOmbStatusBarLayout L = f.Bar->ComputeLayout();
  const QPoint inFill = QPointF(L.Filled.left() + L.Filled.width() / 2, L.Filled.center().y()).toPoint();
  // Sampled 6 inside the right end of the bar, beyond the filled part, while the other point is
  // the middle of the fill.
  const QPoint inTrack = QPointF(L.Bar.right() - 6, L.Bar.center().y()).toPoint();
  EXPECT_EQ(img.pixel(inFill), f.Bar->ProgressFillColor());
  EXPECT_EQ(img.pixel(inTrack), f.Bar->ProgressBackColor());
  EXPECT_LT(L.Bar.right(), 640 - 28);  // left of the grip
  EXPECT_LT(qRed(img.pixel(612 + 25, 20)), 0xC0);  // a grip stroke
}
