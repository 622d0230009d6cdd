/*
 * Carries the current palette into widgets, the ribbon, the dock and the tool bars, and helps
 * place dialogs and size buttons. FvThemeAnwenden switches the style, sets the application style
 * sheet and then sends each top-level window through FvThemeAufObjektAnwenden, which walks the
 * widget tree, evens out control heights and calls ApplyTheme on the widgets that implement
 * IfvThemeClient. The ribbon, dock and tool bar functions are not part of that walk; their callers
 * fetch or apply those colours separately.
 */
#include "app/window/FolvaneApp.ThemeWidgets.h"

#include "app/shell/FolvaneApp.Settings.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.Styler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimeEdit>

#include <algorithm>

namespace {

// Becomes null when the window is destroyed; FvCenterOverMain then falls back to the screen.
QPointer<QWidget> GMainWindow;

bool IsInputField(const QWidget* AWidget)
{
  // QDateEdit and QTimeEdit both derive from QDateTimeEdit, so the last cast covers them.
  return qobject_cast<const QLineEdit*>(AWidget) || qobject_cast<const QComboBox*>(AWidget) ||
         qobject_cast<const QDateTimeEdit*>(AWidget);
}

// Brings input fields of 22 to 40 pixels to 28 and push buttons of 28 to 42 pixels to 32. Heights
// outside these bands count as deliberate and stay. A control already at its target is skipped, so
// repeated theme changes do not shift it.
void AdjustMetrics(QWidget* AWidget)
{
  const bool laidOut = AWidget->parentWidget() && AWidget->parentWidget()->layout() &&
                       AWidget->parentWidget()->layout()->indexOf(AWidget) >= 0;
  const int h = AWidget->height();
  if (IsInputField(AWidget)) {
    if (h >= 22 && h <= 40 && h != 28) {
      // A free field keeps its vertical middle: 36 high at y = 10 moves to y = 14, and the middle
      // stays at 28. A field in a layout keeps its y, since the layout decides the position.
      const int top = laidOut ? AWidget->y() : AWidget->y() + (h - 28) / 2;
      AWidget->setGeometry(AWidget->x(), top, AWidget->width(), 28);
    }
  } else if (qobject_cast<QPushButton*>(AWidget)) {
    if (h >= 28 && h <= 42 && h != 32) AWidget->resize(AWidget->width(), 32);
  }
}

// Handles the parent before its children. The loop runs over the live child list, so ApplyTheme of
// a child must not add or remove siblings.
void Visit(QWidget* AWidget, const TfvPalette& APalette)
{
  AdjustMetrics(AWidget);
  if (auto* client = dynamic_cast<IfvThemeClient*>(AWidget)) {
    client->ApplyTheme(APalette);
  }
  for (QObject* child : AWidget->children()) {
    // Dialogs owned by a widget are windows of their own. FvThemeAnwenden reaches them through the
    // top-level list, and descending here would treat them twice.
    if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) Visit(w, APalette);
  }
}

}  // namespace

bool FvThemeAnwenden(TfvVisualStyle AStyle, bool AStore)
{
  // The style is switched before the check for an application, so a false result still leaves the
  // new style current, but with nothing repainted or stored.
  FvThemeSetAktuell(AStyle);
  FvThemeSetFehler(QString());
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    FvThemeSetFehler(QStringLiteral("Style-Daten fehlen"));
    return false;
  }
  app->setStyleSheet(FvThemeStyleSheet(FvPalette()));
  for (QWidget* w : QApplication::topLevelWidgets()) FvThemeAufObjektAnwenden(w);
  if (AStore) {
    FvSettings().SetString(QStringLiteral("ui.style"), FvVisualStyleValue(AStyle));
    FvSettings().Save();
  }
  return true;
}

void FvThemeAufObjektAnwenden(QWidget* ARoot)
{
  if (!ARoot) return;
  const TfvPalette p = FvPalette();
  // Only windows get a background of their own; for a child widget as root just the walk below
  // applies. The palette is copied first so that its other roles survive.
  if (ARoot->isWindow()) {
    QPalette pal = ARoot->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(p.Inhalt));
    pal.setColor(QPalette::WindowText, QColor::fromRgba(p.Text));
    ARoot->setPalette(pal);
    ARoot->setAutoFillBackground(true);
  }
  Visit(ARoot, p);
  ARoot->update();
}

// Either argument may be null or of another type; that half is then skipped.
void FvThemeRibbon(QObject* AStyler, QObject* ARibbon)
{
  const TfvPalette p = FvPalette();
  const bool dark = FvThemeIstDunkel();
  if (auto* styler = dynamic_cast<TOmbRibbonStyler*>(AStyler)) {
    if (dark) {
      // The preset is chosen before the single colours, which are meant to lie on top of it; keep
      // this order in both branches.
      styler->SetStyle(zrsStyle2026Black);
      styler->SetStyle(zrsCustom);
      styler->SetFaceColor(0xFF3C3C3C);
      styler->SetButtonColor(0xFF3C3C3C);
      styler->SetButtonHotColor(0xFF505050);
      styler->SetButtonCheckedColor(0xFF5C5C5C);
      styler->SetButtonPressedColor(0xFF6A6A6A);
      styler->SetBorderColor(0xFF585858);
      styler->SetTextColor(0xFFF4F4F4);
      styler->SetMutedTextColor(0xFFD6D6D6);
      styler->SetGlyphBaseColor(0xFFF0F0F0);
      styler->SetStatusBarColor(0xFF3C3C3C);
      styler->SetStatusBarBorderColor(0xFF5A5A5A);
    } else {
      styler->SetStyle(zrsStyle2026White);
      // Alpha 0 makes the face fully transparent, whereas the dark branch paints it in an opaque
      // grey.
      styler->SetFaceColor(0x00000000);
      styler->SetButtonHotColor(0xFFDCEAF8);
      styler->SetButtonCheckedColor(0xFFC7DDF3);
      styler->SetButtonPressedColor(0xFFADCBEB);
      styler->SetBorderColor(0xFFC9D8E8);
      styler->SetTextColor(p.Text);
      styler->SetMutedTextColor(p.TextGedaempft);
      styler->SetGlyphBaseColor(0xFF1F3B5A);
      styler->SetStatusBarColor(0xFFEAF0F7);
      styler->SetStatusBarBorderColor(p.Rahmen);
    }
    styler->SetHeaderColor(p.Kopf);
    styler->SetQATColor(p.Kopf);
    styler->SetQATButtonColor(p.Kopf);
    styler->SetQATBorderColor(p.Kopf);
    styler->SetQATButtonCheckedColor(p.Akzent);
    styler->SetQATButtonHotColor(p.Akzent);
    styler->SetQATButtonPressedColor(p.Akzent);
    styler->SetQATButtonAccentColor(0xFFFFFFFF);
    // FvToolBarPalette repeats this lighter blue and several of the dark greys above as literals;
    // change them in both places or the bars no longer match.
    styler->SetButtonAccentColor(dark ? 0xFF4F9EE3 : p.Akzent);
    styler->SetStatusBarAccentColor(p.Akzent);
    styler->SetStatusBarTopBorderColor(p.Akzent);
    styler->SetSurfaceColor(p.Sekundaer);
  }
  if (auto* ribbon = dynamic_cast<TOmbRibbon*>(ARibbon)) {
    ribbon->SetUseStyleGlyphColors(true);
    ribbon->SetHeaderTextColor(0xFFFFFFFF);
    switch (FvThemeAktuell()) {
      case vsHell: ribbon->SetMacTheme(rmtLight); break;
      case vsDunkel: ribbon->SetMacTheme(rmtDark); break;
      // Any style other than light and dark lets the ribbon follow the system.
      default: ribbon->SetMacTheme(rmtSystem); break;
    }
  }
}

TombDockPalette FvDockPalette()
{
  const TfvPalette p = FvPalette();
  TombDockPalette d;
  d.Accent = p.Akzent;
  d.Header = p.Sekundaer;
  d.Content = p.Inhalt;
  d.Surface = p.Navigation;
  d.Border = p.Rahmen;
  d.Line = p.Linie;
  d.Text = p.Text;
  d.TextMuted = p.TextGedaempft;
  d.Selection = p.Auswahl;
  d.Hover = p.Hover;
  d.AccentText = 0xFFFFFFFF;
  return d;
}

// Content and AccentText hold for both modes. Accent is replaced in dark mode, where the palette's
// own accent serves as the selection colour instead.
TombToolBarPalette FvToolBarPalette()
{
  const TfvPalette p = FvPalette();
  TombToolBarPalette t;
  t.Accent = p.Akzent;
  t.Content = p.Feld;
  t.AccentText = 0xFFFFFFFF;
  if (FvThemeIstDunkel()) {
    // The ribbon's dark chrome (its colours in the theme's table), so the bar joins the ribbon.
    t.Accent = 0xFF4F9EE3;
    t.Header = 0xFF4A4A4A;
    t.Surface = 0xFF3C3C3C;
    t.Border = 0xFF585858;
    t.Line = 0xFF5A5A5A;
    t.Text = 0xFFF4F4F4;
    t.TextMuted = 0xFFD6D6D6;
    t.Selection = p.Akzent;
    t.Hover = 0xFF505050;
  } else {
    t.Header = p.Sekundaer;
    t.Surface = p.Sekundaer;
    t.Border = p.Rahmen;
    t.Line = p.Linie;
    t.Text = p.Text;
    t.TextMuted = p.TextGedaempft;
    t.Selection = p.Auswahl;
    t.Hover = p.Hover;
  }
  return t;
}

QString FvChromeStyleSheet(TAlphaColor AText)
{
  // ".QWidget" matches only widgets whose class is QWidget itself, which is what the
  // self-painted controls without a meta-object of their own report.
  return QStringLiteral(".QWidget { background: transparent; }\n"
                        "QLabel { background: transparent; color: %1; }\n")
      .arg(FvColorHex(AText));
}

void FvThemeInstallDesktopProbe()
{
  // Evaluated anew on each call. A GTK_THEME such as "Adwaita:dark" decides at once; otherwise the
  // desktop counts as dark when its window colour is darker than its text.
  // FvThemeAufObjektAnwenden sets palettes per window, so it does not alter the application
  // palette read here.
  FvSetSystemDunkelProbe([] {
    if (qEnvironmentVariable("GTK_THEME").endsWith(QLatin1String(":dark"), Qt::CaseInsensitive)) return true;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QPalette pal = QGuiApplication::palette();
    return pal.color(QPalette::Window).lightness() < pal.color(QPalette::WindowText).lightness();
  });
}

QWidget* FvMainWindow() { return GMainWindow; }
void FvSetMainWindow(QWidget* AWindow) { GMainWindow = AWindow; }

// ADialog must not be null and should already have its final size. A hidden or missing main window
// means the middle of the primary screen, and without a screen the dialog stays where it is. Over
// a main window at (100, 50) of 1200 x 800, a 400 x 300 dialog goes to (500, 300).
void FvCenterOverMain(QWidget* ADialog)
{
  const QWidget* main = FvMainWindow();
  QRect area;
  if (main && main->isVisible()) {
    area = main->frameGeometry();
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  } else {
    return;
  }
  ADialog->move(area.left() + (area.width() - ADialog->width()) / 2, area.top() + (area.height() - ADialog->height()) / 2);
}

int FvTextButtonWidth(const QWidget* AButton, int ADesigned)
{
  // From the text alone: a style's minimum button width (Fusion's 80 px) must not widen small
  // buttons such as "PDF".
  const auto* button = qobject_cast<const QAbstractButton*>(AButton);
  if (!button) return ADesigned;
  const QStyle* style = AButton->style();
  const int text = AButton->fontMetrics().horizontalAdvance(button->text());
  // Margin and frame count on both sides, plus 2 spare pixels. With a margin of 4 and a frame of 1
  // that is 12, so a 30 pixel text needs 42: a designed 36 grows to 42, a designed 60 stays.
  const int frame = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, AButton) +
                         style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, AButton)) + 2;
  return std::max(ADesigned, text + frame);
}
