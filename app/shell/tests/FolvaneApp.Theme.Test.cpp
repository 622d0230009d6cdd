/*
 * Checks the colour arithmetic, the choice of palette and the start-up rules as plain functions,
 * without opening a window. The palette depends on two process-wide inputs, the current style and
 * the probe for a dark desktop; the test of the automatic style sets both and takes the probe out
 * at the end. Recolouring is checked by putting in colours of one palette and expecting those of
 * the other.
 */
#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.Theme.h"

#include <QSvgRenderer>
#include <gtest/gtest.h>

struct TStyleCase {
  const char* Name;
  const char* Setting;
  QStringList Args;
  TfvVisualStyle Expected;
};

class FvThemeStartTest : public testing::TestWithParam<TStyleCase> {};

TEST_P(FvThemeStartTest, StartingStyle)
{
  EXPECT_EQ(FvThemeFromValues(GetParam().Setting, GetParam().Args), GetParam().Expected);
}

// Both the stored word and the switch are compared without regard to case, and a word that is not
// known falls back to vsSystem.
INSTANTIATE_TEST_SUITE_P(Shell, FvThemeStartTest,
                         testing::Values(TStyleCase{"CapitalDunkel", "Dunkel", {}, vsDunkel},
                                         TStyleCase{"OmbrelIsLight", "ombrel", {}, vsHell},
                                         TStyleCase{"UnknownIsAutomatic", "blau", {}, vsSystem},
                                         TStyleCase{"SwitchOverridesSetting", "dunkel", {"--THEME=hell"}, vsHell},
                                         TStyleCase{"LastSwitchWins", "", {"--theme=hell", "--theme=dunkel"}, vsDunkel}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvTheme, AutomaticFollowsTheDesktop)
{
  FvSetSystemDunkelProbe([] { return true; });
  FvThemeSetAktuell(vsSystem);
  EXPECT_TRUE(FvThemeIstDunkel());
  EXPECT_EQ(FvPalette(), kFvPaletteDunkel);
  EXPECT_EQ(FvGlyphBase(), 0xFFF0F0F0u);
  // The probe alone is replaced and the style stays vsSystem, so the palette has to follow without
  // another call of FvThemeSetAktuell.
  FvSetSystemDunkelProbe([] { return false; });
  EXPECT_EQ(FvPalette(), kFvPaletteHell);
  EXPECT_EQ(FvPalette(vsDunkel), kFvPaletteDunkel);
  FvSetSystemDunkelProbe({});
}

TEST(FvTheme, BlendRoundsHalvesToEven)
{
  EXPECT_EQ(FvBlend(0xFF000000, 0xFFFFFFFF, 0.5), 0xFF808080u);  // 127.5 -> 128
  // This row tells the two ways of rounding apart: away from zero, 0.5 would become 1, while 127.5
  // gives 128 either way.
  EXPECT_EQ(FvBlend(0xFF000000, 0xFF020202, 0.25), 0xFF000000u);  // 0.5 -> 0
  EXPECT_EQ(FvBlend(0x00102030, 0xFF102030, 1.0), 0xFF102030u);
}

TEST(FvTheme, RecolouringRecognisesBothPalettes)
{
  const TfvPalette& D = kFvPaletteDunkel;
  // A light frame colour used as a fill becomes the dark line colour; as a stroke the dark frame.
  EXPECT_EQ(FvThemeMapFill(0xFFBFD0E2, D), 0xFFB8B8B8u);
  EXPECT_EQ(FvThemeMapStroke(0xFFBFD0E2, D), 0xFF9A9A9Au);
  EXPECT_EQ(FvThemeMapFill(0xFFFFFFFF, D), D.Inhalt);
  // A colour of neither palette passes unchanged, so drawings with colours of their own keep them.
  EXPECT_EQ(FvThemeMapFill(0xFF123456, D), 0xFF123456u);
  EXPECT_EQ(FvThemeMapText(0xFF000000, D), D.Text);
  EXPECT_EQ(FvThemeMapText(kFvPaletteHell.TextGedaempft, D), D.TextGedaempft);
  // A glyph colour of 0 takes the text colour, but white stays white here, although the same white
  // used as a fill becomes Inhalt above.
  EXPECT_EQ(FvThemeMapGlyph(0, D), D.Text);
  EXPECT_EQ(FvThemeMapGlyph(0xFFFFFFFF, D), 0xFFFFFFFFu);
  // Switching back maps onto the light palette again.
  EXPECT_EQ(FvThemeMapFill(FvThemeMapFill(kFvPaletteHell.Navigation, D), kFvPaletteHell), kFvPaletteHell.Navigation);
}

TEST(FvTheme, StyleSheetCarriesThePalette)
{
  const QString sheet = FvThemeStyleSheet(kFvPaletteDunkel);
  EXPECT_TRUE(sheet.contains("#DCDCDC"));  // Inhalt
  EXPECT_TRUE(sheet.contains("#1F5C8A"));  // Akzent
  EXPECT_FALSE(sheet.contains("#FFFFFF;") && sheet.contains("background-color: #FFFFFF"));
}

TEST(FvBranding, TitleLineAndLogo)
{
  EXPECT_TRUE(FvTitleBaseFor(2026).endsWith("2026 Ombrel Software GmbH"));
  EXPECT_EQ(FvTitleBaseFor(2026), QString::fromUtf8("Folvane · © 2026 Ombrel Software GmbH"));
  QSvgRenderer logo(FvLogoSvgSource().toUtf8());
  EXPECT_TRUE(logo.isValid());
  EXPECT_EQ(logo.defaultSize(), QSize(256, 256));
}

TEST(FvBranding, StartupRules)
{
  EXPECT_FALSE(FvStartupWanted({"--SELFTEST"}));
  EXPECT_FALSE(FvStartupWanted({"a.pdf", "--screenshots=x"}));
  EXPECT_TRUE(FvStartupWanted({"a.pdf"}));
  TfvStartupProgress p;
  // Progress is held between 0 and 1 and does not go back: after 0.6 a call with 0.4 still answers
  // 0.6.
  EXPECT_FLOAT_EQ(p.Set(-0.2f), 0.0f);
  EXPECT_FLOAT_EQ(p.Set(0.6f), 0.6f);
  EXPECT_FLOAT_EQ(p.Set(0.4f), 0.6f);
  EXPECT_FLOAT_EQ(p.Set(1.7f), 1.0f);
  EXPECT_EQ(FvStartupCloseDelay(3000), 1200);
  EXPECT_EQ(FvStartupCloseDelay(500), 2000);
  QStringList lines;
  // No sink is set yet, so this line is dropped and must not be delivered later to the sink that
  // follows.
  FvTrace("ungehört");
  FvSetTraceSink([&](const QString& ALine) { lines.append(ALine); });
  FvTrace("gehört");
  FvSetTraceSink({});
  EXPECT_EQ(lines, QStringList({"gehört"}));
}
