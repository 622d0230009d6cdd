// The rasteriser against rsvg-convert, and the contact sheet of the icons the program names.

#include "controls/icons/ombRibbon.GlyphData.h"
#include "controls/icons/ombRibbon.Glyphs.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One comparison: which icon to draw, at what pixel size and in which two colours. A colour of 0
// skips that replacement, so the authored colour stays. Non-zero colours in the table are opaque,
// because the text handed to rsvg-convert carries only #RRGGBB and would lose any alpha.
struct TOracleCase {
  const char* Name;
  // Full registry key in the form ZRSVG_set__name, looked up as it stands.
  const char* Key;
  int Width, Height;
  TAlphaColor Accent, Base;
};

// Each row covers a different kind of source drawing. Width and Height should keep the proportions
// of the icon's canvas, as 50x48 does for 25x24: our rasteriser fits uniformly and centres, while
// rsvg-convert is given both sides without its keep-aspect option.
const TOracleCase kOracleCases[] = {
    {"Filled24", "ZRSVG_RibbonIconsColor__document_pdf", 48, 48, 0xFF2D6BC4, 0xFF1F2933},
    {"Filled24Small", "ZRSVG_RibbonIconsColor__zoom_in", 16, 16, 0, 0xFF1F2933},
    {"Filled20", "ZRSVG_RibbonIconsColor__balcony", 40, 40, 0, 0xFF802020},
    {"Canvas25x24", "ZRSVG_RibbonIconsColor__mail_rewind", 50, 48, 0, 0xFF1F2933},
    {"MulticolourGradients", "ZRSVG_RibbonIconsColor__arrow_square", 48, 48, 0xFF2D6BC4, 0xFF1F2933},
    {"MulticolourRadial", "ZRSVG_RibbonIconsColor__wifi", 48, 48, 0, 0},
    {"QuickAccessOutline", "ZRSVG_QuickAccessColor__Save", 48, 48, 0xFFC42D2D, 0xFF1F2933},
    {"QuickAccessWhite", "ZRSVG_QuickAccessWhite__ARROW_HOOK_UP_LEFT", 32, 32, 0, 0},
    {"DrawnOutline", "ZRSVG_RibbonIconsColor__print_thin", 48, 48, 0xFF2D6BC4, 0xFF1F2933},
    {"SignalOutline", "ZRSVG_RibbonIconsColor__Delete", 48, 48, 0xFF2D6BC4, 0xFF1F2933},
    {"NestedOffsetGroups", "ZRSVG_RibbonIconsColor__forward_thin", 48, 48, 0xFF2D6BC4, 0xFF1F2933},
    {"WhiteFilled", "ZRSVG_RibbonIconsWhite__search", 48, 48, 0xFF2D6BC4, 0xFF1F2933},
};

class GlyphOracleTest : public testing::TestWithParam<TOracleCase> {};

}  // namespace

// Tolerance: anti-aliased edges differ between the two renderers, so per channel of the
// premultiplied pixels the mean difference must stay within 2 (of 255) and at most 1 % of the
// pixels may differ by more than 64 in any channel.
TEST_P(GlyphOracleTest, MatchesRsvgConvert) {
  const TOracleCase& c = GetParam();
  FV_REQUIRE_TOOL("rsvg-convert");
  const QString svg = GetGlyphSvg(QString::fromLatin1(c.Key));
  ASSERT_FALSE(svg.isEmpty());
  const auto ours = RasterizeSvg(svg, c.Width, c.Height, c.Accent, c.Base);
  ASSERT_TRUE(ours);
  // rsvg-convert knows nothing of base and accent, so the colours are written into the text first.
  // What is compared here is therefore the drawing; the text rewrites have expected results of
  // their own in SvgRewriteTest.
  const QString recoloured = CleanSvgText(ReplaceSvgCurrentColor(ReplaceSvgBaseColor(svg, c.Base), c.Accent));
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/in.svg"), recoloured.toUtf8()));
  const TFvToolResult r = FvTestRunTool(QStringLiteral("rsvg-convert"),
                                        {QStringLiteral("-w"), QString::number(c.Width), QStringLiteral("-h"),
                                         QString::number(c.Height), QStringLiteral("-o"), dir + QStringLiteral("/out.png"),
                                         dir + QStringLiteral("/in.svg")});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  QImage theirs(dir + QStringLiteral("/out.png"));
  // The pixel loop reads both images at the same coordinates, so a different size has to stop the
  // test here. An unreadable PNG gives a null image and stops here too.
  ASSERT_EQ(theirs.size(), QSize(c.Width, c.Height));
  // Premultiplying turns the colour of fully transparent pixels to zero, so a colour hidden under
  // alpha 0 cannot count as a difference.
  theirs = theirs.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage mine = ours->convertToFormat(QImage::Format_ARGB32_Premultiplied);
  double sum = 0;
  int far = 0, visible = 0;
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < c.Width; ++x) {
      const QRgb a = mine.pixel(x, y), b = theirs.pixel(x, y);
      const int d[4] = {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                        std::abs(qAlpha(a) - qAlpha(b))};
      sum += d[0] + d[1] + d[2] + d[3];
      // A pixel counts once, however many of its channels are far off.
      far += std::max({d[0], d[1], d[2], d[3]}) > 64;
      visible += qAlpha(b) > 0;
    }
  // Kept as double so that the limits below are not truncated. For 48x48 there are 2304 pixels: at
  // least 116 must be visible, at most 23 may be far off, and the channel differences may add up
  // to 18432.
  const double pixels = double(c.Width) * c.Height;
  // Two empty images would agree perfectly, so the reference has to show something before
  // agreement means anything.
  EXPECT_GT(visible, pixels / 20) << "the oracle drew (almost) nothing";
  EXPECT_LE(sum / (pixels * 4), 2.0);
  EXPECT_LE(far, pixels / 100);
}

INSTANTIATE_TEST_SUITE_P(Icons, GlyphOracleTest, testing::ValuesIn(kOracleCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Draws every icon that a window, panel or help page names, coloured on light and white on
// dark, into ribbon-icons.png in the build folder, for a person to look at.
TEST(GlyphContactSheet, IconsNamedByTheProgram) {
  QFile catalogue(QStringLiteral(FV_SOURCE_DIR "/tools/icons/catalogue.txt"));
  ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
  QStringList named;
  // A catalogue line counts when " asked" is the last thing on it; the icon name is the text
  // before the first blank.
  for (const QByteArray& line : catalogue.readAll().split('\n'))
    if (line.endsWith(" asked")) named << QString::fromLatin1(line.left(line.indexOf(' ')));
  // Catches a change in the catalogue's format, which would otherwise yield an empty sheet and no
  // missing icons.
  ASSERT_GT(named.size(), 100);
  // Rounds the rows up: 101 names need (101 + 15) / 16 = 7 rows.
  const int cell = 40, columns = 16, rows = int((named.size() + columns - 1) / columns);
  // Two halves of 640 pixels with a gap of 8 between them, light on the left and dark on the
  // right.
  QImage sheet(columns * cell * 2 + 8, rows * cell, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(0xFF, 0xFF, 0xFF));
  QPainter painter(&sheet);
  painter.fillRect(QRect(columns * cell + 8, 0, columns * cell, rows * cell), QColor(0x20, 0x24, 0x2B));
  QStringList missing;
  for (int i = 0; i < named.size(); ++i) {
    // A 32 pixel icon in a 40 pixel cell leaves a margin of 4. Icon 17 lands in column 1, row 1,
    // at (44, 44).
    const QPoint at((i % columns) * cell + 4, (i / columns) * cell + 4);
    const QImage* light = GlyphBitmapSquare(named[i], {QStringLiteral("RibbonIconsColor")}, 32, 0xFF2D6BC4, 0xFF1F2933);
    const QImage* dark = GlyphBitmapSquare(named[i], {QStringLiteral("RibbonIconsWhite")}, 32, 0xFF6CB4FF, 0xFFE8ECF0);
    // An icon absent from either set counts as missing. Names are collected instead of failing at
    // once, so one run lists them all and the sheet is still drawn, with a pink square in the
    // light half.
    if (!light || !dark) {
      missing << named[i];
      painter.fillRect(QRect(at, QSize(32, 32)), QColor(0xFF, 0xD0, 0xD0));
      continue;
    }
    painter.drawImage(at, *light);
    painter.drawImage(at + QPoint(columns * cell + 8, 0), *dark);
  }
  painter.end();
  const QString path = QStringLiteral(FV_BINARY_DIR "/controls/icons/ribbon-icons.png");
  // Saved before the check for missing icons, so the sheet can be looked at when that check fails.
  ASSERT_TRUE(sheet.save(path));
  // Every icon the program names is drawn: from the package, or by the project.
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();
}
