/*
 * Checks the tool bar, its buttons, its theme and the way a band reports to its host. Layout tests
 * compare widths worked out from fixed paddings, glyph tests render a button and count pixels in
 * the accent colour, and interaction tests send mouse and key events straight to the widgets. A
 * recording host turns each callback into a line of text, so a whole drag can be compared as one
 * list, including its order. Two tests also save a picture to the build directory for viewing.
 */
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

// Fills the whole glyph rectangle. The width tests only need a glyph to be there, not a particular
// shape.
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
  // The menu bar gets its width before the buttons are added, so the test can see that adding them
  // leaves it alone.
  if (c.Style == tbbMenuBar) bar.resize(500, 28);
  // The glyph is set after the button was added, so the bar has to lay itself out again at that
  // point for the width to be right.
  for (int i = 0; i < c.Buttons; ++i) bar.AddButton("Knopf", nullptr)->SetOnPaintGlyph(Glyph);
  EXPECT_EQ(bar.width(), c.Width < 0 ? 500 : c.Width);
}

// A button takes 26 pixels plus 1 of spacing, the ends take 3 each and the grip adds 8. Two
// buttons without a grip give 3 + 2 * 27 + 3 = 60, with a grip 68, and one button with a grip 41.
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
  // The sign selects the branch in the test: -26 demands a width of exactly 26, while 16 demands
  // the caption's width plus 16.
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
    // Measured with the theme's own font and rounded up, so the expectation holds whichever font
    // is installed.
    const float text = std::ceil(float(QFontMetricsF(bar.Theme()->Font()).horizontalAdvance(QString::fromUtf8(c.Caption))));
    EXPECT_FLOAT_EQ(b->PreferredWidth(), text + c.ExtraOverText);
  }
}

// An arrow adds 13: a menu button with only a glyph needs 26 + 13 = 39. Showing a caption beside
// the glyph removes the menu arrow, and the extra is then 16 of padding, 16 of glyph and 5 between
// glyph and text. A caption appears without a glyph even when ShowCaption is off, since the button
// would be blank otherwise.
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
  // A new theme is already automatic, so this is no change and must not call back.
  t.SetMode(ttmAutomatic);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(t.IsDark());
  t.SetMode(ttmDark);
  EXPECT_TRUE(t.IsDark());
  t.SetMode(ttmCustom);
  // Switching to custom keeps the palette that was active, here the dark one, as the starting
  // point.
  EXPECT_EQ(t.Palette(), TombToolBarPalette::Dark());
  EXPECT_EQ(changes, 2);
  // Values that are too small are raised to a minimum, not rejected: 5 becomes 12, a grip of 0
  // becomes 4 and a spacing of -1 becomes 0.
  t.SetButtonSize(5);
  EXPECT_EQ(t.ButtonSize(), 12);
  t.SetGripWidth(0);
  EXPECT_EQ(t.GripWidth(), 4);
  t.SetBandSpacing(-1);
  EXPECT_EQ(t.BandSpacing(), 0);
  const TAlphaColor b = ToolBarBlend(0xFFCFE0F2, 0xFF1264A3, 0.28f);
  // Channels are rounded to the nearest value: 219.88 becomes 220, which is DC, where cutting off
  // would give DB.
  EXPECT_EQ(b, 0xFF9ABDDCu);  // per channel 0.72 a + 0.28 b: 154.08, 189.28, 219.88
}

TEST(ToolBar, CheckGroupsDropDownAndHiddenChildren)
{
  TombToolBar bar;
  int clicks = 0;
  auto* a = bar.AddButton("", [&](TombToolButton*) { ++clicks; }, tbsCheck, "A");
  auto* b = bar.AddButton("", [&](TombToolButton*) { ++clicks; }, tbsCheck, "B");
  // An equal group index makes the two buttons exclude each other.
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
  // The third click changed no state, but the handler still ran.
  EXPECT_EQ(clicks, 3);
  auto* d = bar.AddButton("", [&](TombToolButton*) { ++clicks; }, tbsDropDown, "Zoom");
  int drops = 0;
  d->OnDropDown = [&](TombToolButton*) { ++drops; };
  // Five pixels from the right edge lies in the arrow part, which calls OnDropDown instead of the
  // click handler. The click at x = 5 below hits the caption part and does the reverse.
  Click(d, {d->width() - 5.0, 5});
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(clicks, 3);
  Click(d, {5, 5});
  EXPECT_EQ(clicks, 4);
  const int before = bar.width();
  b->hide();
  bar.ArrangeContent();
  // A hidden button gives up its own width and the one pixel of spacing that goes with it.
  EXPECT_EQ(bar.width(), before - int(b->PreferredWidth()) - 1);
  QWidget* tall = new QWidget;
  tall->resize(40, 60);
  bar.AddControl(tall, 50);
  // The control asks for a height of 60 and is cut down to the 26 a button has, one pixel below
  // the top.
  EXPECT_EQ(tall->geometry().height(), 26);
  EXPECT_EQ(tall->geometry().top(), 1);
  bar.SetShowCaptions(true);
  EXPECT_TRUE(a->ShowCaption());
  // The setting applies to buttons already there and also to those added later.
  EXPECT_TRUE(bar.AddButton("", nullptr)->ShowCaption());
  QImage img(bar.size(), QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  bar.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  img.save(FV_BINARY_DIR "/toolbar.png");
}

namespace {

// Records what a band reports to its host.
class TRecordingHost : public QWidget, public IombToolBarHost {
public:
  // One entry per callback in the order of arrival. Points are written as the bar passes them,
  // which shows the coordinate system it uses.
  QStringList Log;
  // Changing this notifies nobody; the bar asks through Locked() and notices at its next layout.
  bool IsLocked = false;
  void DragBegin(TombToolBar*, const QPointF& P) override { Log << QString("begin %1,%2").arg(P.x()).arg(P.y()); }
  void DragMove(TombToolBar*, const QPointF& P) override { Log << QString("move %1,%2").arg(P.x()).arg(P.y()); }
  void DragEnd(TombToolBar*, bool ACancelled) override { Log << (ACancelled ? "cancel" : "end"); }
  void BarChanged(TombToolBar*) override { Log << "changed"; }
  void ContextMenu(const QPointF&) override { Log << "menu"; }
  bool Locked() const override { return IsLocked; }
};

// A move names no changed button but keeps AButton held, as in a real drag; on release nothing is
// held any more.
void Mouse(QWidget* AWidget, QEvent::Type AType, QPointF APos, Qt::MouseButton AButton = Qt::LeftButton)
{
  const Qt::MouseButtons held = AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(AButton);
  QMouseEvent e(AType, APos, AWidget->mapToGlobal(APos), AType == QEvent::MouseMove ? Qt::NoButton : AButton, held,
                Qt::NoModifier);
  QApplication::sendEvent(AWidget, &e);
}

QImage Paint(QWidget* AWidget)
{
  QImage img(AWidget->size(), QImage::Format_ARGB32);
  // The white ground keeps uncovered pixels from being uninitialised memory and well away from the
  // accent colour.
  img.fill(Qt::white);
  AWidget->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// Pixels close to the colour.
int CountColour(const QImage& AImage, TAlphaColor AColor)
{
  const QColor c = OmbColor(AColor);
  int n = 0;
  for (int y = 0; y < AImage.height(); ++y)
    for (int x = 0; x < AImage.width(); ++x) {
      const QColor p = AImage.pixelColor(x, y);
      // The comparison binds more loosely than the sums, so each pixel adds 1 or 0. The three
      // channel differences together must stay below 30, which accepts slight smoothing but not
      // half-covered edges.
      n += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 30;
    }
  return n;
}

enum TGlyphSource { gsNone, gsStrokedPath, gsFilledPath, gsBadPath, gsImage, gsImageOutOfRange };

struct TGlyphCase {
  const char* Name;
  TGlyphSource Source;
  bool HasGlyph;
  // A range instead of an exact count, because smoothing decides how many edge pixels come close
  // enough to the accent colour.
  int MinAccentPixels;  // in a 26 x 26 button with a 16-pixel glyph square
  int MaxAccentPixels;
};

class ToolButtonGlyphTest : public testing::TestWithParam<TGlyphCase> {};

}  // namespace

TEST_P(ToolButtonGlyphTest, SourceDecidesGlyph)
{
  const TGlyphCase& c = GetParam();
  TombToolBar bar;
  bar.Theme()->SetMode(ttmLight);
  TombToolImageList images;
  QImage square(32, 32, QImage::Format_ARGB32);
  // Painted in the accent colour so that the same pixel count works for image glyphs and path
  // glyphs.
  square.fill(OmbColor(TombToolBarPalette::Light().Accent));
  images.Add(QIcon(QPixmap::fromImage(square)));
  TombToolButton* b = bar.AddButton("Knopf", nullptr);
  switch (c.Source) {
  case gsStrokedPath: b->SetGlyphPath("M4 12.75 H20"); break;  // 16 units on a pixel row, 1.7 wide
  case gsFilledPath:
    b->SetGlyphPath("M4 4 H20 V20 H4 Z");
    b->SetGlyphStroke(false);
    break;
  case gsBadPath: b->SetGlyphPath("M4 4 Q"); break;
  case gsImage: b->SetImages(&images), b->SetImageIndex(0); break;
  case gsImageOutOfRange: b->SetImages(&images), b->SetImageIndex(1); break;
  case gsNone: break;
  }
  EXPECT_EQ(b->HasGlyph(), c.HasGlyph);
  EXPECT_EQ(b->PreferredWidth(), c.HasGlyph ? 26 : std::ceil(QFontMetricsF(bar.Theme()->Font()).horizontalAdvance("")) + 26);
  const int accent = CountColour(Paint(b), TombToolBarPalette::Light().Accent);
  EXPECT_GE(accent, c.MinAccentPixels);
  EXPECT_LE(accent, c.MaxAccentPixels);
}

// The filled path is 16 units at 2/3, so 10.7 pixels a side and about 114 in area; 121 is a full
// 11 x 11. An image fills the whole glyph square, 16 x 16 = 256. An unreadable path or an index
// outside the list counts as no glyph and paints nothing.
const TGlyphCase kGlyphCases[] = {
    {"NoGlyph", gsNone, false, 0, 0},
    // 16 units at scale 2/3 and a stroke of 1.13: about 11 x 1 pixels of full colour.
    {"StrokedPathScaledToSquare", gsStrokedPath, true, 8, 20},
    {"FilledPathFillsTwoThirds", gsFilledPath, true, 90, 121},
    {"InvalidPathIsNoGlyph", gsBadPath, false, 0, 0},
    {"ImageListEntry", gsImage, true, 250, 256},
    {"ImageIndexOutsideList", gsImageOutOfRange, false, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(ToolBar, ToolButtonGlyphTest, testing::ValuesIn(kGlyphCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ToolButton, StrokeWidthScalesAndNeverFallsBelowOnePixel)
{
  TombToolButton b;
  EXPECT_NEAR(b.EffectiveStrokeWidth(16), 1.7 * 16 / 24, 1e-5);
  // Scaling alone would give 1.7 * 8 / 24 = 0.57, so the lower limit of one pixel applies.
  EXPECT_EQ(b.EffectiveStrokeWidth(8), 1);
  b.SetGlyphViewBox(0);
  // A view box of 0 or a negative stroke width brings back the default instead of being stored.
  EXPECT_EQ(b.GlyphViewBox(), 24);
  b.SetGlyphStrokeWidth(-1);
  EXPECT_FLOAT_EQ(b.GlyphStrokeWidth(), 1.7f);
}

TEST(ToolBar, GripDragReportsToHostAndEscapeCancels)
{
  TRecordingHost host;
  auto* bar = new TombToolBar(&host);
  // The offset shows up in the log: the press at (5, 10) in the bar is reported as (105, 30) in
  // the host.
  bar->move(100, 20);
  bar->AddButton("Knopf", nullptr)->SetOnPaintGlyph(Glyph);
  // Building the bar may already have reported changes, and the comparison below needs the drag
  // alone.
  host.Log.clear();
  Mouse(bar, QEvent::MouseButtonPress, {5, 10});
  EXPECT_TRUE(bar->IsDragPending());
  Mouse(bar, QEvent::MouseMove, {8, 10});  // 3 away: not yet
  EXPECT_FALSE(bar->IsDragging());
  // Four pixels from the press start the drag. The host is told the point of the press first and
  // then the current one, so this single event writes both "begin 105,30" and "move 109,30".
  Mouse(bar, QEvent::MouseMove, {9, 10});
  EXPECT_TRUE(bar->IsDragging());
  EXPECT_EQ(bar->cursor().shape(), Qt::SizeAllCursor);
  Mouse(bar, QEvent::MouseMove, {40, 15});
  Mouse(bar, QEvent::MouseButtonRelease, {40, 15});
  EXPECT_EQ(host.Log, QStringList({"begin 105,30", "move 109,30", "move 140,35", "end"}));

  host.Log.clear();
  Mouse(bar, QEvent::MouseButtonPress, {5, 10});
  Mouse(bar, QEvent::MouseMove, {20, 10});
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent straight to the bar, so the test does not depend on keyboard focus.
  QApplication::sendEvent(bar, &esc);
  EXPECT_TRUE(esc.isAccepted());
  EXPECT_FALSE(bar->IsDragging());
  // The drag is already over, so this release must not add an "end" after the "cancel".
  Mouse(bar, QEvent::MouseButtonRelease, {20, 10});
  EXPECT_EQ(host.Log, QStringList({"begin 105,30", "move 120,30", "cancel"}));

  host.Log.clear();
  Mouse(bar, QEvent::MouseButtonPress, {30, 10});  // beside the grip: no drag
  Mouse(bar, QEvent::MouseMove, {60, 10});
  Mouse(bar, QEvent::MouseButtonRelease, {60, 10});
  Mouse(bar, QEvent::MouseButtonPress, {30, 10}, Qt::RightButton);
  EXPECT_EQ(host.Log, QStringList({"menu"}));
}

TEST(ToolBar, WithoutHostTheGripDoesNotDrag)
{
  // The bar has no parent that could act as host, so even the press on the grip leaves no pending
  // drag.
  TombToolBar bar;
  Mouse(&bar, QEvent::MouseButtonPress, {5, 10});
  Mouse(&bar, QEvent::MouseMove, {30, 10});
  EXPECT_FALSE(bar.IsDragging());
  EXPECT_FALSE(bar.IsDragPending());
}

TEST(ToolBar, LockedHostHidesGripAndChangesAreReported)
{
  TRecordingHost host;
  auto* bar = new TombToolBar(&host);
  bar->AddButton("Knopf", nullptr)->SetOnPaintGlyph(Glyph);
  EXPECT_EQ(bar->width(), 41);
  host.IsLocked = true;
  host.Log.clear();
  // The new lock state takes effect with this layout: the grip goes and its 8 pixels with it, 41 -
  // 8 = 33.
  bar->ArrangeContent();
  EXPECT_FALSE(bar->GripVisible());
  EXPECT_EQ(bar->width(), 33);  // ceiling(3 + 27 + 3)
  EXPECT_EQ(host.Log, QStringList({"changed"}));
  Mouse(bar, QEvent::MouseButtonPress, {2, 10});
  EXPECT_FALSE(bar->IsDragPending());
  // Qt sends a hide event only to a widget that was visible, so the host has to be shown before
  // the bar is hidden.
  host.show();
  host.Log.clear();
  bar->hide();
  EXPECT_EQ(host.Log, QStringList({"changed"}));
}

TEST(ToolBar, PathGlyphsOnLightAndDarkBands)
{
  QImage sheet(200, 70, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int y = 4;
  // The bands are drawn at y = 4 and y = 38 on one sheet, and each gets a new bar so that no state
  // carries over between the modes.
  for (TombToolBarThemeMode mode : {ttmLight, ttmDark}) {
    TombToolBar bar;
    bar.Theme()->SetMode(mode);
    bar.AddButton("M4 6h16M4 12h16M4 18h16", "Liste", nullptr);
    bar.AddButton("M12 3a9 9 0 1 0 .01 0z", "Kreis", nullptr)->SetGlyphStroke(true);
    bar.AddSeparator();
    bar.AddButton("M5 12l5 5 9-10", "Haken", nullptr, tbsCheck, "Fertig")->SetShowCaption(true);
    bar.AddButton("M4 4h16v16h-16z", "Menü", nullptr, tbsMenu);
    const QImage img = Paint(&bar);
    EXPECT_GT(CountColour(img, bar.Theme()->Accent()), 8);
    // This point near the right end lies beside the buttons, so it has to show exactly the band's
    // own background.
    EXPECT_EQ(img.pixel(bar.width() - 3, 14), OmbColor(bar.Theme()->Header()).rgb());
    p.drawImage(4, y, img);
    y += 34;
  }
  p.end();
  sheet.save(FV_BINARY_DIR "/toolbar-glyphs.png");
}
