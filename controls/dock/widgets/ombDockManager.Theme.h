#pragma once
// The colours and metrics every dock control paints with. The manager owns one theme and its
// controls read it on every paint; UI thread only, no locks. Changes are announced through
// OnChange, once per BeginUpdate/EndUpdate bracket.

#include <QString>
#include <cstdint>
#include <functional>

using TombDockColor = uint32_t;  // ARGB

enum TombDockThemeMode : uint8_t { tmAutomatic, tmLight, tmDark, tmCustom };

struct TombDockPalette {
  TombDockColor Accent, Header, Content, Surface, Border, Line, Text, TextMuted, Selection, Hover, AccentText;
  static TombDockPalette Light();
  static TombDockPalette Dark();
};

// T clamped to 0..1; each channel the nearest integer (halves to even) to a + (b - a) * T.
TombDockColor BlendColor(TombDockColor A, TombDockColor B, double T);
TombDockColor ColorWithAlpha(TombDockColor C, uint8_t AAlpha);

class TombDockTheme {
public:
  TombDockTheme();
  TombDockTheme(const TombDockTheme&) = delete;
  TombDockTheme& operator=(const TombDockTheme&) = delete;

  // Copies mode, colours, metrics and font in one bracket: one change announced.
  void Assign(const TombDockTheme& ASource);
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  // Switches to tmCustom and derives all sixteen colours from the palette.
  void ApplyPalette(const TombDockPalette& APalette);
  // Re-applies the palette of an automatic mode so that tmAutomatic follows the system.
  void Refresh();
  bool IsDark() const;
  // The system reports a dark appearance. Tests may replace the probe.
  static bool SystemIsDark();
  static void SetSystemIsDarkProbe(std::function<bool()> AProbe);

  TombDockThemeMode Mode() const { return FMode; }
  void SetMode(TombDockThemeMode AMode);

#define FV_DOCK_COLOR(Name) \
  TombDockColor Name() const { return F##Name; } \
  void Set##Name(TombDockColor AValue) { if (F##Name != AValue) { F##Name = AValue; Changed(); } }
  FV_DOCK_COLOR(Accent)
  FV_DOCK_COLOR(AccentText)
  FV_DOCK_COLOR(Background)
  FV_DOCK_COLOR(HeaderBackground)
  FV_DOCK_COLOR(ContentBackground)
  FV_DOCK_COLOR(Border)
  FV_DOCK_COLOR(TabText)
  FV_DOCK_COLOR(TabInactiveText)
  FV_DOCK_COLOR(TabHover)
  FV_DOCK_COLOR(TabActiveInactiveGroup)
  FV_DOCK_COLOR(Splitter)
  FV_DOCK_COLOR(SplitterHover)
  FV_DOCK_COLOR(IndicatorBackground)
  FV_DOCK_COLOR(IndicatorBorder)
  FV_DOCK_COLOR(IndicatorGlyph)
  FV_DOCK_COLOR(PreviewFill)
#undef FV_DOCK_COLOR

  float TabHeight() const { return FTabHeight; }
  float TabMinWidth() const { return FTabMinWidth; }
  float TabMaxWidth() const { return FTabMaxWidth; }
  float SplitterSize() const { return FSplitterSize; }
  const QString& FontFamily() const { return FFontFamily; }
  float FontSize() const { return FFontSize; }
  // Each raised to its floor first: 18, 24, the current minimum width, 2, 6.
  void SetTabHeight(float AValue);
  void SetTabMinWidth(float AValue);
  void SetTabMaxWidth(float AValue);
  void SetSplitterSize(float AValue);
  void SetFontFamily(const QString& AValue);
  void SetFontSize(float AValue);

  std::function<void(TombDockTheme&)> OnChange;

private:
  void Changed();
  void SetMetric(float& AField, float AValue, float AFloor);

  TombDockThemeMode FMode = tmCustom;
  TombDockColor FAccent = 0, FAccentText = 0, FBackground = 0, FHeaderBackground = 0, FContentBackground = 0,
                FBorder = 0, FTabText = 0, FTabInactiveText = 0, FTabHover = 0, FTabActiveInactiveGroup = 0,
                FSplitter = 0, FSplitterHover = 0, FIndicatorBackground = 0, FIndicatorBorder = 0,
                FIndicatorGlyph = 0, FPreviewFill = 0;
  float FTabHeight = 30, FTabMinWidth = 48, FTabMaxWidth = 240, FSplitterSize = 3;
  QString FFontFamily;
  float FFontSize = 12;
  int FUpdateCount = 0;
  bool FChanged = false;
};
