#pragma once
// The light and dark styles: the 13 palette colours the program's own drawing uses, the
// choice between automatic, light and dark, and the Qt style sheet generated from a palette
// for the standard widgets. Applying a style to the widgets is the window library's part.
//
// Threads: UI thread. Nothing here raises.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

enum TfvVisualStyle { vsSystem = 0, vsHell = 1, vsDunkel = 2 };

struct TfvPalette {
  uint32_t Akzent, Kopf, Inhalt, Feld, Navigation, Sekundaer, Rahmen, Linie, Text, TextGedaempft, Auswahl, Hover,
      Hinweis;
  bool operator==(const TfvPalette&) const = default;
};

inline constexpr TfvPalette kFvPaletteHell{0xFF1264A3, 0xFF1264A3, 0xFFFFFFFF, 0xFFFAFCFE, 0xFFE6EEF7,
                                           0xFFEEF3F8, 0xFFBFD0E2, 0xFFD7E2EE, 0xFF14263B, 0xFF5B7391,
                                           0xFFCFE3F7, 0xFFE4EFFA, 0xFFFFF2C8};
inline constexpr TfvPalette kFvPaletteDunkel{0xFF1F5C8A, 0xFF2E2E2E, 0xFFDCDCDC, 0xFFF3F3F3, 0xFF8A8A8A,
                                             0xFFCFCFCF, 0xFF9A9A9A, 0xFFB8B8B8, 0xFF1F1F1F, 0xFF4A4A4A,
                                             0xFFB9B9B9, 0xFFC8C8C8, 0xFFE8DFA8};

// A control that paints itself in palette colours recolours itself here.
class IfvThemeClient {
public:
  virtual ~IfvThemeClient() = default;
  virtual void ApplyTheme(const TfvPalette& APalette) = 0;
};

QString FvVisualStyleName(TfvVisualStyle AStyle);   // "Automatisch (wie Windows)", "Hell", "Dunkel"
QString FvVisualStyleValue(TfvVisualStyle AStyle);  // "system", "hell", "dunkel"

TfvVisualStyle FvThemeAktuell();
void FvThemeSetAktuell(TfvVisualStyle AStyle);
// Failure text of the last activation; empty after a success.
QString FvThemeFehler();
void FvThemeSetFehler(const QString& AText);

// Whether the desktop asks for dark applications. The window library installs a probe of the
// desktop's colour scheme; without one, GTK_THEME ending in ":dark" counts.
bool FvSystemDunkel();
void FvSetSystemDunkelProbe(std::function<bool()> AProbe);

TfvVisualStyle FvThemeEffektiv(TfvVisualStyle AStyle);
bool FvThemeIstDunkel();
TfvPalette FvPalette(TfvVisualStyle AStyle);
TfvPalette FvPalette();

// The style to start with: the setting "ui.style" (default "system"), replaced by the last
// --theme= argument; "ombrel" means light, anything unknown automatic.
TfvVisualStyle FvThemeGespeichert();
TfvVisualStyle FvThemeFromValues(const QString& ASetting, const QStringList& AArgs);

// Channel-wise mix a + (b - a) * T, halves to even.
uint32_t FvBlend(uint32_t A, uint32_t B, double T);
// Base colour of monochrome icons.
uint32_t FvGlyphBase();
// The base colour of icons drawn on ABackground: light on dark grounds, dark on light ones.
uint32_t FvGlyphBaseOn(uint32_t ABackground);

// The style sheet of the standard widgets in the palette's colours.
QString FvThemeStyleSheet(const TfvPalette& APalette);

// Recolouring of colours drawn in palette colours: each recognises the colours of both
// palettes, so a second pass or a switch back maps onto the new palette.
uint32_t FvThemeMapFill(uint32_t AColor, const TfvPalette& APalette);   // surfaces
uint32_t FvThemeMapStroke(uint32_t AColor, const TfvPalette& APalette); // frames of surfaces
uint32_t FvThemeMapLine(uint32_t AColor, const TfvPalette& APalette);   // separator lines
uint32_t FvThemeMapText(uint32_t AColor, const TfvPalette& APalette);   // label text
uint32_t FvThemeMapGlyph(uint32_t AColor, const TfvPalette& APalette);  // fixed icon colours

// "#RRGGBB" of an ARGB colour (opacity dropped); for style sheets.
QString FvColorHex(uint32_t AColor);
