/*
 * Turns a palette into the colours a theme paints with and tells a listener when something has
 * changed. A setter that alters a value ends in Changed, which calls OnChange at once or, inside a
 * BeginUpdate bracket, leaves a mark for the outermost EndUpdate. SetMode picks the light or dark
 * palette, asking SystemIsDark for tmAutomatic, and hands it to ApplyPalette, which works through
 * the same setters. The probe behind SystemIsDark is shared by all themes of the process.
 */
#include "controls/dock/widgets/ombDockManager.Theme.h"

#include "platform/rtl/FvRtl.Math.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace {
std::function<bool()>& SystemProbe()
{
  static std::function<bool()> probe;
  return probe;
}
}  // namespace

TombDockPalette TombDockPalette::Light()
{
  return {0xFF1264A3, 0xFFEEF1F5, 0xFFFFFFFF, 0xFFD9DEE5, 0xFFC4CBD4, 0xFFD5DAE1,
          0xFF1F1F1F, 0xFF5A6270, 0xFFDCE8F4, 0xFFE1E7EF, 0xFFFFFFFF};
}

TombDockPalette TombDockPalette::Dark()
{
  return {0xFF1F5C8A, 0xFF4A4A4A, 0xFFDCDCDC, 0xFF3C3C3C, 0xFF5E5E5E, 0xFF666666,
          0xFFF2F2F2, 0xFFC8C8C8, 0xFF5A5F66, 0xFF575757, 0xFFFFFFFF};
}

TombDockColor BlendColor(TombDockColor A, TombDockColor B, double T)
{
  if (!(T >= 0)) T = 0;  // NaN too
  T = std::min(T, 1.0);
  TombDockColor r = 0;
  // Alpha is blended like the colour channels. A channel of 74 blended towards 0 with T 0.15 gives
  // 62.9 and is stored as 63.
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = (A >> shift) & 0xFF, b = (B >> shift) & 0xFF;
    const auto v = TombDockColor(std::clamp(FvRoundHalfEven(a + (b - a) * T), 0.0, 255.0));
    r |= v << shift;
  }
  return r;
}

TombDockColor ColorWithAlpha(TombDockColor C, uint8_t AAlpha)
{
  return (C & 0x00FFFFFFu) | (TombDockColor(AAlpha) << 24);
}

TombDockTheme::TombDockTheme()
{
  // FMode starts as tmCustom, so this call is not taken for a repeat and fills in the colours,
  // which are 0 until then.
  SetMode(tmAutomatic);
}

void TombDockTheme::Assign(const TombDockTheme& ASource)
{
  if (&ASource == this) return;
  BeginUpdate();
  FMode = ASource.FMode;
  FAccent = ASource.FAccent;
  FAccentText = ASource.FAccentText;
  FBackground = ASource.FBackground;
  FHeaderBackground = ASource.FHeaderBackground;
  FContentBackground = ASource.FContentBackground;
  FBorder = ASource.FBorder;
  FTabText = ASource.FTabText;
  FTabInactiveText = ASource.FTabInactiveText;
  FTabHover = ASource.FTabHover;
  FTabActiveInactiveGroup = ASource.FTabActiveInactiveGroup;
  FSplitter = ASource.FSplitter;
  FSplitterHover = ASource.FSplitterHover;
  FIndicatorBackground = ASource.FIndicatorBackground;
  FIndicatorBorder = ASource.FIndicatorBorder;
  FIndicatorGlyph = ASource.FIndicatorGlyph;
  FPreviewFill = ASource.FPreviewFill;
  FTabHeight = ASource.FTabHeight;
  FTabMinWidth = ASource.FTabMinWidth;
  FTabMaxWidth = ASource.FTabMaxWidth;
  FSplitterSize = ASource.FSplitterSize;
  FFontFamily = ASource.FFontFamily;
  FFontSize = ASource.FFontSize;
  // Called without comparing values, so copying an identical theme also announces a change. If the
  // caller has a bracket open, the announcement waits for that one to close.
  Changed();
  EndUpdate();
}

void TombDockTheme::EndUpdate()
{
  if (FUpdateCount <= 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0 && FChanged) {
    // Cleared before the call, so that a bracket opened by the listener itself starts without a
    // pending change.
    FChanged = false;
    if (OnChange) OnChange(*this);
  }
}

void TombDockTheme::Changed()
{
  if (FUpdateCount > 0) {
    FChanged = true;
    return;
  }
  if (OnChange) OnChange(*this);
}

void TombDockTheme::ApplyPalette(const TombDockPalette& P)
{
  BeginUpdate();
  // For tmCustom SetMode only stores the mode, so this does not lead back into ApplyPalette.
  SetMode(tmCustom);
  SetAccent(P.Accent);
  SetAccentText(P.AccentText);
  SetBackground(P.Surface);
  SetHeaderBackground(P.Header);
  SetContentBackground(P.Content);
  SetBorder(P.Border);
  SetTabText(P.Text);
  SetTabInactiveText(P.TextMuted);
  SetTabHover(P.Hover);
  SetTabActiveInactiveGroup(P.Selection);
  SetSplitter(P.Surface);
  SetSplitterHover(BlendColor(P.Surface, P.Accent, 0.55));
  // IsDark judges by FHeaderBackground, so the header colour must already be set above. The dark
  // palette's header has brightness 74 and counts as dark, the light one's has 240.
  SetIndicatorBackground(IsDark() ? BlendColor(P.Header, 0xFF000000, 0.15) : 0xFFFFFFFF);
  SetIndicatorBorder(P.Border);
  SetIndicatorGlyph(P.Accent);
  SetPreviewFill(ColorWithAlpha(P.Accent, 85));
  EndUpdate();
}

void TombDockTheme::SetMode(TombDockThemeMode AMode)
{
  if (AMode == FMode) return;
  if (AMode == tmCustom) {
    FMode = AMode;
    Changed();
    return;
  }
  const bool dark = AMode == tmDark || (AMode == tmAutomatic && SystemIsDark());
  ApplyPalette(dark ? TombDockPalette::Dark() : TombDockPalette::Light());
  // ApplyPalette has left FMode at tmCustom, so the requested mode can only be stored after it.
  FMode = AMode;
  Changed();
}

void TombDockTheme::Refresh()
{
  if (FMode == tmCustom) return;
  const TombDockThemeMode old = FMode;
  // Without this SetMode would see an unchanged mode and return at once. tmLight and tmDark are
  // applied afresh too, which overwrites colours set singly in the meantime.
  FMode = tmCustom;
  SetMode(old);
}

bool TombDockTheme::IsDark() const
{
  const int r = (FHeaderBackground >> 16) & 0xFF, g = (FHeaderBackground >> 8) & 0xFF, b = FHeaderBackground & 0xFF;
  return (299 * r + 587 * g + 114 * b) / 1000 < 128;
}

bool TombDockTheme::SystemIsDark()
{
  if (SystemProbe()) return SystemProbe()();
  // Qt 6.4 has no colour-scheme query; the platform theme's window colour tells the same.
  if (!qGuiApp) return false;
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// An empty function brings back the query through Qt. Existing themes keep their colours until
// their next Refresh or change of mode.
void TombDockTheme::SetSystemIsDarkProbe(std::function<bool()> AProbe)
{
  SystemProbe() = std::move(AProbe);
}

void TombDockTheme::SetMetric(float& AField, float AValue, float AFloor)
{
  // Raised before the comparison: SetTabHeight(10) stores 18, and a following SetTabHeight(12)
  // also becomes 18 and announces nothing.
  if (AValue < AFloor) AValue = AFloor;
  // NaN never compares equal, so it always counts as a change.
  if (AField == AValue) return;
  AField = AValue;
  Changed();
}

void TombDockTheme::SetTabHeight(float AValue) { SetMetric(FTabHeight, AValue, 18); }
void TombDockTheme::SetTabMinWidth(float AValue) { SetMetric(FTabMinWidth, AValue, 24); }
void TombDockTheme::SetTabMaxWidth(float AValue) { SetMetric(FTabMaxWidth, AValue, FTabMinWidth); }
void TombDockTheme::SetSplitterSize(float AValue) { SetMetric(FSplitterSize, AValue, 2); }
void TombDockTheme::SetFontSize(float AValue) { SetMetric(FFontSize, AValue, 6); }

void TombDockTheme::SetFontFamily(const QString& AValue)
{
  if (FFontFamily == AValue) return;
  FFontFamily = AValue;
  Changed();
}
