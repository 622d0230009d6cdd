/*
 * Checks a dock theme's colours, metrics and change notices through its public setters and
 * getters. Tests about system darkness install a fixed probe first, so their results don't depend
 * on the desktop they run on. The notice tests count OnChange calls in a local variable, which
 * makes the number of announcements part of the contract. The last test covers the free colour
 * functions, with inputs chosen to tell one rounding rule from another.
 */
#include "controls/dock/widgets/ombDockManager.Theme.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// The probe is static and so shared by every theme in the process. Clearing it in the destructor
// keeps one test's answer from leaking into the next, even when the test returns early.
struct TProbeReset {
  TProbeReset(bool ADark) { TombDockTheme::SetSystemIsDarkProbe([ADark] { return ADark; }); }
  ~TProbeReset() { TombDockTheme::SetSystemIsDarkProbe(nullptr); }
};

TEST(DockTheme, AutomaticFollowsTheSystemAndDefaultsHold)
{
  {
    // The inner block matters: this probe's destructor must run before the dark probe is installed
    // below, otherwise its reset would wipe out the new one.
    TProbeReset probe(false);
    TombDockTheme theme;
    EXPECT_EQ(theme.Mode(), tmAutomatic);
    EXPECT_EQ(theme.Background(), 0xFFD9DEE5u);
    EXPECT_EQ(theme.SplitterHover(), 0xFF6C9BC1u);
    EXPECT_EQ(theme.IndicatorBackground(), 0xFFFFFFFFu);
    EXPECT_EQ(theme.PreviewFill(), 0x551264A3u);
    EXPECT_EQ(theme.TabHeight(), 30);
    EXPECT_EQ(theme.TabMaxWidth(), 240);
    EXPECT_EQ(theme.FontSize(), 12);
  }
  TProbeReset probe(true);
  TombDockTheme theme;
  EXPECT_EQ(theme.Mode(), tmAutomatic);
  EXPECT_EQ(theme.HeaderBackground(), 0xFF4A4A4Au);
}

TEST(DockTheme, DarkModeRaisesTwoChangesAndLoadsTheDarkColours)
{
  TProbeReset probe(false);
  TombDockTheme theme;
  int changes = 0;
  theme.OnChange = [&](TombDockTheme&) { ++changes; };
  theme.SetMode(tmDark);
  // A mode switch announces twice, whereas a plain setter or ApplyPalette announces once, so a
  // handler has to tolerate being called again for one switch.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(theme.Mode(), tmDark);
  // Both arrays are paired by index and the loop below runs to a literal 16. Adding a colour means
  // extending both lists at the same position, and the limit too.
  const TombDockColor expected[] = {0xFF1F5C8A, 0xFFFFFFFF, 0xFF3C3C3C, 0xFF4A4A4A, 0xFFDCDCDC, 0xFF5E5E5E,
                                    0xFFF2F2F2, 0xFFC8C8C8, 0xFF575757, 0xFF5A5F66, 0xFF3C3C3C, 0xFF2C4E67,
                                    0xFF3F3F3F, 0xFF5E5E5E, 0xFF1F5C8A, 0x551F5C8A};
  const TombDockColor actual[] = {theme.Accent(), theme.AccentText(), theme.Background(), theme.HeaderBackground(),
                                  theme.ContentBackground(), theme.Border(), theme.TabText(), theme.TabInactiveText(),
                                  theme.TabHover(), theme.TabActiveInactiveGroup(), theme.Splitter(),
                                  theme.SplitterHover(), theme.IndicatorBackground(), theme.IndicatorBorder(),
                                  theme.IndicatorGlyph(), theme.PreviewFill()};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(actual[i], expected[i]) << "colour " << i;
  // Setting the mode that is already held must stay silent.
  theme.SetMode(tmDark);
  EXPECT_EQ(changes, 2);
}

// Member pointers let one test body serve any float metric: Value goes into Set, and Stored is
// what Get must return afterwards.
struct TMetricCase {
  const char* Name;
  void (TombDockTheme::*Set)(float);
  float (TombDockTheme::*Get)() const;
  float Value;
  float Stored;
};
class DockThemeMetricTest : public testing::TestWithParam<TMetricCase> {};
TEST_P(DockThemeMetricTest, IsRaisedToItsFloor)
{
  TombDockTheme theme;
  (theme.*GetParam().Set)(GetParam().Value);
  EXPECT_EQ((theme.*GetParam().Get)(), GetParam().Stored);
}
// Pairs such as 10 giving 18 and 40 staying 40 show a lower limit at work without disturbing
// larger values. Each row starts from a new theme, so rows can't influence one another.
const TMetricCase kMetricCases[] = {
    {"TabHeight10", &TombDockTheme::SetTabHeight, &TombDockTheme::TabHeight, 10, 18},
    {"TabHeight40", &TombDockTheme::SetTabHeight, &TombDockTheme::TabHeight, 40, 40},
    {"FontSize4", &TombDockTheme::SetFontSize, &TombDockTheme::FontSize, 4, 6},
    {"MaxBelowMin", &TombDockTheme::SetTabMaxWidth, &TombDockTheme::TabMaxWidth, 30, 48},
    {"MinWidth10", &TombDockTheme::SetTabMinWidth, &TombDockTheme::TabMinWidth, 10, 24},
    {"Splitter1", &TombDockTheme::SetSplitterSize, &TombDockTheme::SplitterSize, 1, 2},
};
// The name becomes part of the GoogleTest case name, so it must be unique within the table and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Dock, DockThemeMetricTest, testing::ValuesIn(kMetricCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DockTheme, ChangesAreAnnouncedOncePerValueAndPerBracket)
{
  TombDockTheme theme;
  int changes = 0;
  theme.OnChange = [&](TombDockTheme&) { ++changes; };
  theme.SetAccent(0xFF112233);
  theme.SetAccent(0xFF112233);
  EXPECT_EQ(changes, 1);
  // NaN is unequal even to itself, so the repeated call still counts as a new value and the total
  // goes from 1 to 3.
  theme.SetTabHeight(NAN);
  theme.SetTabHeight(NAN);
  EXPECT_EQ(changes, 3);
  // Three setters inside the bracket are held back and produce a single notice at EndUpdate,
  // taking the total from 3 to 4.
  theme.BeginUpdate();
  theme.SetBorder(1);
  theme.SetFontFamily("Sans");
  theme.SetTabMinWidth(60);
  EXPECT_EQ(changes, 3);
  theme.EndUpdate();
  EXPECT_EQ(changes, 4);
  // Lowering the minimum leaves the maximum alone; raising it does not raise the maximum.
  theme.SetTabMaxWidth(100);
  theme.SetTabMinWidth(30);
  EXPECT_EQ(theme.TabMaxWidth(), 100);
  theme.SetTabMinWidth(150);
  EXPECT_EQ(theme.TabMaxWidth(), 100);
}

TEST(DockTheme, PaletteMakesItCustomAndRefreshThenKeepsIt)
{
  TombDockTheme theme;
  TombDockPalette palette = TombDockPalette::Light();
  // 0x80 grey is the lightness at which a header still counts as light; the 0x7F grey used further
  // down is one step darker and flips IsDark.
  palette.Header = 0xFF808080;
  int changes = 0;
  theme.OnChange = [&](TombDockTheme&) { ++changes; };
  theme.ApplyPalette(palette);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(theme.Mode(), tmCustom);
  EXPECT_FALSE(theme.IsDark());
  EXPECT_EQ(theme.IndicatorBackground(), 0xFFFFFFFFu);
  // Refresh must neither reload built-in colours over a custom palette nor announce anything.
  theme.Refresh();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(theme.HeaderBackground(), 0xFF808080u);
  palette.Header = 0xFF7F7F7F;
  theme.ApplyPalette(palette);
  EXPECT_TRUE(theme.IsDark());
  // With a dark header the indicator background is no longer white but the header colour moved 15
  // percent towards black.
  EXPECT_EQ(theme.IndicatorBackground(), BlendColor(0xFF7F7F7F, 0xFF000000, 0.15));
}

TEST(DockTheme, AssignCopiesEverythingWithOneChange)
{
  TombDockTheme source, target;
  source.SetMode(tmDark);
  source.SetFontFamily("Serif");
  source.SetTabHeight(40);
  int changes = 0;
  // The handler sits on the target only, and the mode, font and tab height all differ, yet one
  // notice is expected for the whole copy.
  target.OnChange = [&](TombDockTheme&) { ++changes; };
  target.Assign(source);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(target.Mode(), tmDark);
  EXPECT_EQ(target.HeaderBackground(), 0xFF4A4A4Au);
  EXPECT_EQ(target.FontFamily(), "Serif");
  EXPECT_EQ(target.TabHeight(), 40);
}

TEST(DockTheme, BlendRoundsHalvesToEvenAndClamps)
{
  // One half goes to 0 and one and a half goes to 2, in each of the four bytes including alpha.
  // Rounding halves up would give 1 in the first case.
  EXPECT_EQ(BlendColor(0x00000000, 0x01010101, 0.5), 0x00000000u);
  EXPECT_EQ(BlendColor(0x00000000, 0x03030303, 0.5), 0x02020202u);
  // Amounts outside 0 to 1 act like the nearer end: 2.0 yields the second colour, -1 the first.
  EXPECT_EQ(BlendColor(0xFF000000, 0xFFFFFFFF, 2.0), 0xFFFFFFFFu);
  EXPECT_EQ(BlendColor(0xFF102030, 0xFFFFFFFF, -1), 0xFF102030u);
  EXPECT_EQ(ColorWithAlpha(0xFF1264A3, 85), 0x551264A3u);
}

}  // namespace
