#pragma once
// The two fixed colour sets of the macOS-style presentation. Pure functions; any thread.

#include "controls/ribbon/ombRibbon.Types.h"

struct TOmbRibbonMacPalette {
  TAlphaColor Surface = 0;
  TAlphaColor Border = 0;
  TAlphaColor Text = 0;
  TAlphaColor MutedText = 0;
  TAlphaColor HoverFill = 0;
  TAlphaColor PressedFill = 0;
  TAlphaColor CheckedFill = 0;
  TAlphaColor Accent = 0;
  friend bool operator==(const TOmbRibbonMacPalette&, const TOmbRibbonMacPalette&) = default;
};

// No platform appearance is consulted here: always false, so rmtSystem means light.
bool OmbRibbonSystemIsDark() noexcept;
// Never rmtSystem.
TOmbRibbonMacTheme OmbRibbonResolveMacTheme(TOmbRibbonMacTheme ATheme) noexcept;
TOmbRibbonMacPalette OmbRibbonMacPalette(TOmbRibbonMacTheme ATheme) noexcept;
