/*
 * Fixed light and dark colour sets and the functions that pick one; a theme other than light or
 * dark resolves through the system check.
 */
#include "controls/ribbon/ombRibbon.MacTheme.h"

namespace {
// The values follow the member order of TOmbRibbonMacPalette, so reordering its members would
// silently shift the colours.
constexpr TOmbRibbonMacPalette kLight{0xFFF4F4F5, 0xFFD1D1D3, 0xFF252528, 0xFF717176,
                                      0xFFE8E8EA, 0xFFDCDCE0, 0xFFDDE7F5, 0xFF3276D2};
constexpr TOmbRibbonMacPalette kDark{0xFF28282A, 0xFF4A4A4D, 0xFFF5F5F7, 0xFFA9A9AE,
                                     0xFF3A3A3D, 0xFF48484C, 0xFF454B56, 0xFF78A9FF};
}  // namespace

bool OmbRibbonSystemIsDark() noexcept { return false; }

TOmbRibbonMacTheme OmbRibbonResolveMacTheme(TOmbRibbonMacTheme ATheme) noexcept
{
  if (ATheme == rmtLight || ATheme == rmtDark) return ATheme;
  return OmbRibbonSystemIsDark() ? rmtDark : rmtLight;
}

TOmbRibbonMacPalette OmbRibbonMacPalette(TOmbRibbonMacTheme ATheme) noexcept
{
  return OmbRibbonResolveMacTheme(ATheme) == rmtDark ? kDark : kLight;
}
