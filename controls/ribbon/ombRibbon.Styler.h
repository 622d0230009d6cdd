#pragma once
// One colour set for the whole window chrome (ribbon, status bar, frame), with five styles.
// For each named style the colours last used with it are remembered in memory, so switching
// styles is reversible while the program runs. Every accepted change is pushed to the ribbon
// first, then to the registered clients, newest first.
//
// Ribbon and clients are watched, not owned (QPointer): a destroyed one is dropped. UI thread
// only; nothing raises.

#include "controls/ribbon/ombRibbon.Types.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <vector>

class TOmbRibbon;

class TOmbRibbonStyler : public QObject {
public:
  explicit TOmbRibbonStyler(QObject* AParent = nullptr);
  ~TOmbRibbonStyler() override;

  TOmbRibbonStyle Style() const noexcept { return FStyle; }
  void SetStyle(TOmbRibbonStyle AValue);
  TOmbRibbon* Ribbon() const noexcept { return FRibbon; }
  void SetRibbon(TOmbRibbon* AValue);
  // Loads a palette (the stored one of a named style, else the built-in one) and resets the
  // face colour; changes neither Style nor pushes.
  void ApplyPreset(TOmbRibbonStyle AStyle);
  void RegisterClient(QObject* AClient);
  void UnregisterClient(QObject* AClient);
  // The current values as one record.
  const TOmbRibbonStylePalette& Values() const noexcept { return FValues; }

#define OMB_STYLER_COLOUR(Name)                                          \
  TAlphaColor Name() const noexcept { return FValues.Name; }             \
  void Set##Name(TAlphaColor AValue) { SetValue(&TOmbRibbonStylePalette::Name, AValue); }
  OMB_STYLER_COLOUR(ButtonAccentColor)
  OMB_STYLER_COLOUR(BorderColor)
  OMB_STYLER_COLOUR(ButtonCheckedColor)
  OMB_STYLER_COLOUR(ButtonColor)
  OMB_STYLER_COLOUR(ButtonHotColor)
  OMB_STYLER_COLOUR(ButtonPressedColor)
  OMB_STYLER_COLOUR(GlyphBaseColor)
  OMB_STYLER_COLOUR(HeaderColor)
  OMB_STYLER_COLOUR(MutedTextColor)
  OMB_STYLER_COLOUR(QATColor)
  OMB_STYLER_COLOUR(QATButtonAccentColor)
  OMB_STYLER_COLOUR(QATButtonColor)
  OMB_STYLER_COLOUR(QATButtonCheckedColor)
  OMB_STYLER_COLOUR(QATButtonHotColor)
  OMB_STYLER_COLOUR(QATButtonPressedColor)
  OMB_STYLER_COLOUR(QATBorderColor)
  OMB_STYLER_COLOUR(StatusBarAccentColor)
  OMB_STYLER_COLOUR(StatusBarBorderColor)
  OMB_STYLER_COLOUR(StatusBarColor)
  OMB_STYLER_COLOUR(StatusBarTopBorderColor)
  OMB_STYLER_COLOUR(SurfaceColor)
  OMB_STYLER_COLOUR(TextColor)
#undef OMB_STYLER_COLOUR
  TAlphaColor GlyphColor() const noexcept { return FValues.GlyphBaseColor; }
  void SetGlyphColor(TAlphaColor AValue) { SetGlyphBaseColor(AValue); }
  float StatusBarTopBorderThickness() const noexcept { return FValues.StatusBarTopBorderThickness; }
  void SetStatusBarTopBorderThickness(float AValue);
  TAlphaColor FaceColor() const noexcept { return FFaceColor; }
  void SetFaceColor(TAlphaColor AValue);

  // Pushes the current values to the ribbon, then to the clients newest first.
  void PushToAll();

private:
  void SetValue(TAlphaColor TOmbRibbonStylePalette::*AField, TAlphaColor AValue);
  void StoreCurrent();
  static void PushTo(QObject* AObject, TOmbRibbonStyler* AStyler);

  TOmbRibbonStylePalette FValues;
  TAlphaColor FFaceColor = 0;
  TOmbRibbonStyle FStyle = zrsStyle2026White;
  QPointer<TOmbRibbon> FRibbon;
  std::vector<QPointer<QObject>> FClients;
  std::array<TOmbRibbonStylePalette, 5> FStored{};
  std::array<bool, 5> FStoredValid{};
};
