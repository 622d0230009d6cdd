/*
 * Decides between the light and the dark palette and supplies the colours and the Qt style sheet
 * that follow from it. FvThemeFromValues turns the setting and the command line into a style,
 * FvThemeSetAktuell makes a style current, and FvThemeEffektiv resolves vsSystem to light or dark
 * whenever a palette is asked for. The FvThemeMap functions carry a colour of either palette over
 * to the one passed in. The current style, the error text and the probe are plain globals without
 * a lock.
 */
#include "app/shell/FolvaneApp.Theme.h"

#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cmath>

namespace {

TfvVisualStyle GStyle = vsSystem;
QString GFehler;
std::function<bool()> GProbe;

// ARole picks the same field out of both palettes, so a colour is recognised whichever theme it
// was made for. All 32 bits must agree: the same colour with another alpha does not match.
bool Matches(uint32_t AColor, uint32_t TfvPalette::*ARole)
{
  return AColor == kFvPaletteHell.*ARole || AColor == kFvPaletteDunkel.*ARole;
}

}  // namespace

QString FvVisualStyleName(TfvVisualStyle AStyle)
{
  switch (AStyle) {
    case vsHell: return QStringLiteral("Hell");  // fvtr
    case vsDunkel: return QStringLiteral("Dunkel");  // fvtr
    default: return QStringLiteral("Automatisch (wie Windows)");  // fvtr
  }
}

// FvThemeFromValues compares the setting and the argument with these strings. Changing one would
// make values already saved fall back to vsSystem.
QString FvVisualStyleValue(TfvVisualStyle AStyle)
{
  switch (AStyle) {
    case vsHell: return QStringLiteral("hell");
    case vsDunkel: return QStringLiteral("dunkel");
    default: return QStringLiteral("system");
  }
}

TfvVisualStyle FvThemeAktuell() { return GStyle; }
void FvThemeSetAktuell(TfvVisualStyle AStyle) { GStyle = AStyle; }
QString FvThemeFehler() { return GFehler; }
void FvThemeSetFehler(const QString& AText) { GFehler = AText; }

bool FvSystemDunkel()
{
  // A probe, when set, replaces the environment entirely. Without one, GTK_THEME "Adwaita:dark"
  // means dark, while "Adwaita" or an unset variable means light.
  if (GProbe) return GProbe();
  return qEnvironmentVariable("GTK_THEME").endsWith(QLatin1String(":dark"), Qt::CaseInsensitive);
}

void FvSetSystemDunkelProbe(std::function<bool()> AProbe) { GProbe = std::move(AProbe); }

// Not cached: with vsSystem the system is asked on every call, so two calls can differ if its
// answer changes in between.
TfvVisualStyle FvThemeEffektiv(TfvVisualStyle AStyle)
{
  if (AStyle != vsSystem) return AStyle;
  return FvSystemDunkel() ? vsDunkel : vsHell;
}

bool FvThemeIstDunkel() { return FvThemeEffektiv(GStyle) == vsDunkel; }

TfvPalette FvPalette(TfvVisualStyle AStyle)
{
  return FvThemeEffektiv(AStyle) == vsDunkel ? kFvPaletteDunkel : kFvPaletteHell;
}

TfvPalette FvPalette() { return FvPalette(GStyle); }

TfvVisualStyle FvThemeFromValues(const QString& ASetting, const QStringList& AArgs)
{
  QString value = ASetting;
  for (const QString& arg : AArgs) {
    // 8 is the length of "--theme=". The last such argument wins and displaces the setting even
    // when its value is unknown: setting "dunkel" with "--theme=xyz" ends as vsSystem.
    if (arg.startsWith(QLatin1String("--theme="), Qt::CaseInsensitive)) value = arg.mid(8);
  }
  for (TfvVisualStyle style : {vsSystem, vsHell, vsDunkel}) {
    if (value.compare(FvVisualStyleValue(style), Qt::CaseInsensitive) == 0) return style;
  }
  // An additional accepted value for the light style; FvVisualStyleValue does not produce it.
  if (value.compare(QLatin1String("ombrel"), Qt::CaseInsensitive) == 0) return vsHell;
  return vsSystem;
}

TfvVisualStyle FvThemeGespeichert()
{
  return FvThemeFromValues(FvSettings().GetString(QStringLiteral("ui.style"), QStringLiteral("system")),
                           FvArguments());
}

// Mixes each of the four bytes, alpha included, from A at T = 0 to B at T = 1. Halves go to the
// even neighbour: 10 and 21 at T = 0.5 give 15.5 and so 16, while 10 and 11 give 10.5 and so 10.
uint32_t FvBlend(uint32_t A, uint32_t B, double T)
{
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = double((A >> shift) & 0xFF);
    const double b = double((B >> shift) & 0xFF);
    const double v = FvRoundHalfEven(a + (b - a) * T);
    // A T outside 0..1 wraps around instead of clamping: 0 and 255 at T = 1.5 give 382, stored as
    // 126. The added 256 is for negative values, whose remainder in C++ is negative: -130 becomes
    // 126.
    const int64_t c = ((int64_t(v) % 256) + 256) % 256;
    result |= uint32_t(c) << shift;
  }
  return result;
}

uint32_t FvGlyphBase() { return FvThemeIstDunkel() ? 0xFFF0F0F0 : 0xFF1F3B5A; }

uint32_t FvGlyphBaseOn(uint32_t ABackground)
{
  const int r = (ABackground >> 16) & 0xFF, g = (ABackground >> 8) & 0xFF, b = ABackground & 0xFF;
  // The sum runs from 0 to 510, so the middle is tested without a fraction. 0x7F7F7F gives 254 and
  // a light glyph, 0x808080 gives 256 and a dark one. Alpha plays no part.
  const int lightness2 = std::max({r, g, b}) + std::min({r, g, b});  // twice the HSL lightness
  return lightness2 < 255 ? 0xFFF0F0F0 : 0xFF1F3B5A;
}

// The first match decides, so the order counts wherever two roles share a colour value. Line and
// frame colours both become Linie here, plain white is treated as Inhalt, and a colour of no
// listed role passes through unchanged.
uint32_t FvThemeMapFill(uint32_t AColor, const TfvPalette& P)
{
  if (Matches(AColor, &TfvPalette::Linie) || Matches(AColor, &TfvPalette::Rahmen)) return P.Linie;
  if (Matches(AColor, &TfvPalette::Sekundaer)) return P.Sekundaer;
  if (Matches(AColor, &TfvPalette::Hinweis)) return P.Hinweis;
  if (Matches(AColor, &TfvPalette::Navigation)) return P.Navigation;
  if (AColor == 0xFFFFFFFF || Matches(AColor, &TfvPalette::Inhalt)) return P.Inhalt;
  if (Matches(AColor, &TfvPalette::Akzent)) return P.Akzent;
  return AColor;
}

// Differs from FvThemeMapLine only in the target: both roles end as Rahmen here, as Linie there.
uint32_t FvThemeMapStroke(uint32_t AColor, const TfvPalette& P)
{
  if (Matches(AColor, &TfvPalette::Linie) || Matches(AColor, &TfvPalette::Rahmen)) return P.Rahmen;
  return AColor;
}

uint32_t FvThemeMapLine(uint32_t AColor, const TfvPalette& P)
{
  if (Matches(AColor, &TfvPalette::Linie) || Matches(AColor, &TfvPalette::Rahmen)) return P.Linie;
  return AColor;
}

uint32_t FvThemeMapText(uint32_t AColor, const TfvPalette& P)
{
  if (Matches(AColor, &TfvPalette::TextGedaempft)) return P.TextGedaempft;
  // Opaque black counts as normal text even if neither palette uses it for that role.
  if (AColor == 0xFF000000 || Matches(AColor, &TfvPalette::Text)) return P.Text;
  if (Matches(AColor, &TfvPalette::Akzent)) return P.Akzent;
  return AColor;
}

// Unlike the other mappings this one lets no unknown colour through: apart from white and the
// accent, everything becomes the text colour.
uint32_t FvThemeMapGlyph(uint32_t AColor, const TfvPalette& P)
{
  if (AColor == 0xFFFFFFFF) return AColor;
  if (Matches(AColor, &TfvPalette::Akzent)) return P.Akzent;
  return P.Text;
}

QString FvColorHex(uint32_t AColor)
{
  // Alpha is masked off and the rest padded to six digits: 0xFF00000A gives "#00000A".
  return QStringLiteral("#%1").arg(AColor & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString FvThemeStyleSheet(const TfvPalette& P)
{
  const auto c = [](uint32_t AColor) { return FvColorHex(AColor); };
  QString s;
  // Has to stay first: a QWidget rule also matches every subclass with the same weight as a rule
  // naming that class, and among equals the later rule wins.
  s += QStringLiteral("QWidget { background-color: %1; color: %2; }\n").arg(c(P.Inhalt), c(P.Text));
  s += QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QDateEdit, QTimeEdit, QSpinBox "
                      "{ background-color: %1; color: %2; border: 1px solid %3; border-radius: 3px; padding: 2px 6px; "
                      "selection-background-color: %4; selection-color: %2; }\n")
           .arg(c(P.Feld), c(P.Text), c(P.Rahmen), c(P.Auswahl));
  s += QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border-color: %1; }\n")
           .arg(c(P.Akzent));
  s += QStringLiteral("QComboBox QAbstractItemView { background-color: %1; color: %2; selection-background-color: %3; }\n")
           .arg(c(P.Feld), c(P.Text), c(P.Auswahl));
  s += QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 4px; "
                      "padding: 4px 14px; }\n")
           .arg(c(P.Sekundaer), c(P.Text), c(P.Rahmen));
  s += QStringLiteral("QPushButton:hover { background-color: %1; }\n").arg(c(P.Hover));
  s += QStringLiteral("QPushButton:pressed, QPushButton:checked { background-color: %1; }\n").arg(c(P.Auswahl));
  // Placed after :hover and :pressed, which weigh the same, so a default button keeps the accent
  // fill in those states too.
  s += QStringLiteral("QPushButton:default { background-color: %1; color: #FFFFFF; border-color: %1; }\n").arg(c(P.Akzent));
  s += QStringLiteral("QPushButton:disabled, QLabel:disabled { color: %1; }\n").arg(c(P.TextGedaempft));
  // Does not undo the muted colour of disabled labels set above, since a selector with a state
  // outweighs one without.
  s += QStringLiteral("QCheckBox, QRadioButton, QLabel { background: transparent; color: %1; }\n").arg(c(P.Text));
  s += QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: 16px; height: 16px; "
                      "border: 1px solid %1; background-color: %2; }\n"
                      "QCheckBox::indicator { border-radius: 3px; } QRadioButton::indicator { border-radius: 8px; }\n"
                      "QCheckBox::indicator:checked, QRadioButton::indicator:checked { background-color: %3; "
                      "border-color: %3; }\n")
           .arg(c(P.Rahmen), c(P.Feld), c(P.Akzent));
  s += QStringLiteral("QScrollBar:vertical { width: 10px; background: %1; }\n").arg(c(P.Sekundaer));
  s += QStringLiteral("QScrollBar:horizontal { height: 10px; background: %1; }\n").arg(c(P.Sekundaer));
  // Names no direction, so it applies to the handles of both scroll bars.
  s += QStringLiteral("QScrollBar::handle { background: %1; border-radius: 4px; }\n").arg(c(P.Rahmen));
  s += QStringLiteral("QToolTip { background-color: %1; color: %2; border: 1px solid %3; }\n")
           .arg(c(P.Hinweis), c(P.Text), c(P.Rahmen));
  s += QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }\n"
                      "QProgressBar::chunk { background: %2; border-radius: 3px; }\n")
           .arg(c(P.Sekundaer), c(P.Akzent));
  return s;
}
