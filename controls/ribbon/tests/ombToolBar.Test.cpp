#include "controls/ribbon/ombToolBar.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace {

void Click(QWidget* AWidget, QPointF APos)
{
  QMouseEvent press(QEvent::MouseButtonPress, APos, AWidget->mapToGlobal(APos), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, APos, AWidget->mapToGlobal(APos), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &release);
}

void Glyph(TombToolButton*, QPainter* ACanvas, QRectF& ARect, TAlphaColor AColor, float)
{
  ACanvas->fillRect(ARect, OmbColor(AColor));
}

struct TWidthCase {
  const char* Name;
  bool Grip;
  TombToolBarStyle Style;
  int Buttons;
  int Width;  // -1: kept as it was
};
class ToolBarWidthTest : public testing::TestWithParam<TWidthCase> {};

}  // namespace

TEST_P(ToolBarWidthTest, ContentWidth)
{
  const TWidthCase& c = GetParam();
  TombToolBar bar;
  bar.SetShowGrip(c.Grip);
  bar.SetBarStyle(c.Style);
  if (c.Style == tbbMenuBar) bar.resize(500, 28);
  for (int i = 0; i < c.Buttons; ++i) bar.AddButton("Knopf", nullptr)->SetOnPaintGlyph(Glyph);
  EXPECT_EQ(bar.width(), c.Width < 0 ? 500 : c.Width);
}

const TWidthCase kWidthCases[] = {
  {"BandWithGrip", true, tbbBand, 2, 68},
  {"BandWithoutGrip", false, tbbBand, 2, 60},
  {"OneButtonWithGrip", true, tbbBand, 1, 41},
  {"MenuBarKeepsWidth", true, tbbMenuBar, 2, -1},
};
INSTANTIATE_TEST_SUITE_P(ToolBar, ToolBarWidthTest, testing::ValuesIn(kWidthCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TButtonCase {
  const char* Name;
  TombToolButtonStyle Style;
  bool Glyph, ShowCaption;
  const char* Caption;
  bool Arrow;
  float ExtraOverText;  // width minus the caption's measured width; < 0: fixed width -value
};
class ToolButtonWidthTest : public testing::TestWithParam<TButtonCase> {};

TEST_P(ToolButtonWidthTest, PreferredWidth)
{
  const TButtonCase& c = GetParam();
  TombToolBar bar;
  TombToolButton* b = bar.AddButton("", nullptr, c.Style, QString::fromUtf8(c.Caption));
  b->SetShowCaption(c.ShowCaption);
  if (c.Glyph) b->SetOnPaintGlyph(Glyph);
  EXPECT_EQ(b->HasArrow(), c.Arrow);
  if (c.ExtraOverText < 0) {
    EXPECT_FLOAT_EQ(b->PreferredWidth(), -c.ExtraOverText);
  } else {
    const float text = std::ceil(float(QFontMetricsF(bar.Theme()->Font()).horizontalAdvance(QString::fromUtf8(c.Caption))));
    EXPECT_FLOAT_EQ(b->PreferredWidth(), text + c.ExtraOverText);
  }
}

const TButtonCase kButtonCases[] = {
  {"GlyphOnly", tbsButton, true, false, "Suchen", false, -26},
  {"MenuGlyphOnlyHasArrow", tbsMenu, true, false, "", true, -39},
  {"MenuGlyphAndCaptionNoArrow", tbsMenu, true, true, "Ansicht", false, 16 + 16 + 5},
  {"CaptionWithoutGlyphAlwaysShown", tbsButton, false, false, "Weiter", false, 16},
  {"DropDownCaption", tbsDropDown, false, false, "Zoom", true, 16 + 13},
  {"Separator", tbsSeparator, false, false, "", false, -9},
};
INSTANTIATE_TEST_SUITE_P(ToolBar, ToolButtonWidthTest, testing::ValuesIn(kButtonCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ToolBarTheme, ModesMinimaBlendAndDarkness)
{
  TombToolBarTheme t;
  int changes = 0;
  t.OnChange = [&] { ++changes; };
  t.SetMode(ttmAutomatic);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(t.IsDark());
  t.SetMode(ttmDark);
  EXPECT_TRUE(t.IsDark());
  t.SetMode(ttmCustom);
  EXPECT_EQ(t.Palette(), TombToolBarPalette::Dark());
  EXPECT_EQ(changes, 2);
  t.SetButtonSize(5);
  EXPECT_EQ(t.ButtonSize(), 12);
  t.SetGripWidth(0);
  EXPECT_EQ(t.GripWidth(), 4);
  t.SetBandSpacing(-1);
  EXPECT_EQ(t.BandSpacing(), 0);
  const TAlphaColor b = ToolBarBlend(0xFFCFE0F2, 0xFF1264A3, 0.28f);
  EXPECT_EQ(b, 0xFF9ABDDCu);  // per channel 0.72 a + 0.28 b: 154.08, 189.28, 219.88
}

TEST(ToolBar, CheckGroupsDropDownAndHiddenChildren)
{
  TombToolBar bar;
  int clicks = 0;
  auto* a = bar.AddButton("", [&](TombToolButton*) { ++clicks; }, tbsCheck, "A");
  auto* b = bar.AddButton("", [&](TombToolButton*) { ++clicks; }, tbsCheck, "B");
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  bar.show();
  Click(a, {5, 5});
  EXPECT_TRUE(a->Down());
  Click(b, {5, 5});
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  Click(b, {5, 5});
  EXPECT_TRUE(b->Down());  // no all-up in the group
  EXPECT_EQ(clicks, 3);
  auto* d = bar.AddButton("", [&](TombToolButton*) { ++clicks; }, tbsDropDown, "Zoom");
  int drops = 0;
  d->OnDropDown = [&](TombToolButton*) { ++drops; };
  Click(d, {d->width() - 5.0, 5});
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(clicks, 3);
  Click(d, {5, 5});
  EXPECT_EQ(clicks, 4);
  const int before = bar.width();
  b->hide();
  bar.ArrangeContent();
  EXPECT_EQ(bar.width(), before - int(b->PreferredWidth()) - 1);
  QWidget* tall = new QWidget;
  tall->resize(40, 60);
  bar.AddControl(tall, 50);
  EXPECT_EQ(tall->geometry().height(), 26);
  EXPECT_EQ(tall->geometry().top(), 1);
  bar.SetShowCaptions(true);
  EXPECT_TRUE(a->ShowCaption());
  EXPECT_TRUE(bar.AddButton("", nullptr)->ShowCaption());
  QImage img(bar.size(), QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  bar.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  img.save(FV_BINARY_DIR "/toolbar.png");
}
