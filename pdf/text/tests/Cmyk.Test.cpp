/*
 * Tests the conversions between CMYK and RGB, a few colour helpers, and the plate mode in which a
 * colour space's ToRGB gives the amount of one ink as grey instead of a colour. The conversions
 * run over tables of named cases, with separate tests for the raw lookup table and for the route
 * through an ICC profile. The plate tests depend on per-thread state that PdfBeginPlate sets and
 * PdfEndPlate clears. A plate left open would turn the conversions of later tests on the same
 * thread grey, so the tests end their plates before they return.
 */
#include "pdf/text/Folvane.Cmyk.h"

#include "pdf/text/Folvane.ColorSpace.h"
#include "pdf/text/Folvane.IccTransform.h"
#include "pdf/text/tests/Icc.TestProfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

void ExpectRgb(const TpdfRGB& AGot, double R, double G, double B, double ATolerance = 1e-9)
{
  // The checks are non-fatal, so one call reports each channel that is off and the test goes on to
  // its remaining steps, including any PdfEndPlate.
  EXPECT_NEAR(AGot.R, R, ATolerance);
  EXPECT_NEAR(AGot.G, G, ATolerance);
  EXPECT_NEAR(AGot.B, B, ATolerance);
}

// --- CMYK to RGB ----------------------------------------------------------------------------

struct TCmykCase {
  const char* Name;
  double C, M, Y, K;
  double R, G, B;  // 0..255
};

class PdfCmykToRgbTable : public testing::TestWithParam<TCmykCase> {};

TEST_P(PdfCmykToRgbTable, Converts)
{
  const TCmykCase& c = GetParam();
  ExpectRgb(PdfCmykToRgb(c.C, c.M, c.Y, c.K), c.R / 255, c.G / 255, c.B / 255);
}

// Expected colours are in 0..255 and are divided by 255 in the test. Inputs at multiples of 1/8
// fall on grid points of the table. HalfGridStep lies midway between two of them and pins linear
// interpolation: paper (255, 255, 255) and EighthCyan (218, 241, 252) average to (236.5, 248,
// 253.5). ClampedInputs must give the Magenta row, as -1 becomes 0 and 2 becomes 1, and a NaN
// component counts as 0.
const TCmykCase kCmykCases[] = {
    {"PaperWhite", 0, 0, 0, 0, 255, 255, 255},
    {"Cyan", 1, 0, 0, 0, 0, 173, 239},
    {"Magenta", 0, 1, 0, 0, 236, 0, 139},
    {"Yellow", 0, 0, 1, 0, 255, 241, 0},
    {"Black", 0, 0, 0, 1, 34, 31, 31},
    {"HalfBlack", 0, 0, 0, 0.5, 147, 149, 151},
    {"EighthCyan", 0.125, 0, 0, 0, 218, 241, 252},
    {"Red", 0, 1, 1, 0, 237, 28, 36},
    {"Green", 1, 0, 1, 0, 0, 165, 80},
    {"Blue", 1, 1, 0, 0, 46, 48, 146},
    {"ThreeInks", 1, 1, 1, 0, 54, 54, 57},
    {"RichBlack", 0.625, 0.375, 0.375, 1, 0, 0, 0},
    {"AllInks", 1, 1, 1, 1, 0, 0, 0},
    {"HalfGridStep", 0.0625, 0, 0, 0, 236.5, 248, 253.5},
    {"ClampedInputs", -1, 2, 0, 0, 236, 0, 139},
    {"NaNCountsAsNone", std::nan(""), 0, 0, 0, 255, 255, 255},
};

// Google Test builds each test's name from Name, so names must be unique within a table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cmyk, PdfCmykToRgbTable, testing::ValuesIn(kCmykCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfCmykTable, MoreInkNeverBrightens)
{
  // Luminance of the table's colours: more black never adds light; more of a chromatic ink
  // only where clipping to the sRGB gamut moves the hue (a few thousandths at most).
  auto lum = [](const uint8_t* P) {
    // Undoes the sRGB transfer curve, because the luminance weights below apply to linear light
    // and not to the stored bytes.
    auto lin = [](uint8_t V) {
      const double c = V / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(P[0]) + 0.7152 * lin(P[1]) + 0.0722 * lin(P[2]);
  };
  // Largest brightening seen for a step in C, M, Y and K. Starting at 0 means that steps which
  // darken leave no trace, so the limit of 0.0 for black demands that not one black step
  // brightens.
  double worst[4] = {0, 0, 0, 0};
  for (int i = 0; i < 6561; ++i) {
    // The table has 9 grid points per ink, 9^4 = 6561 entries of 3 bytes, with K varying fastest.
    // Entry 730 is {1, 0, 0, 1}: 1 * 729 + 1. Adding an ink's stride moves one grid step in that
    // ink alone. At index 8 there is no further step, and adding the stride would land in another
    // row or past the end of the table.
    const int idx[4] = {i / 729, i / 81 % 9, i / 9 % 9, i % 9};
    static const int kStride[4] = {729, 81, 9, 1};
    for (int d = 0; d < 4; ++d)
      if (idx[d] < 8)
        worst[d] = std::max(worst[d], lum(kPdfCmykTable + 3 * (i + kStride[d])) - lum(kPdfCmykTable + 3 * i));
  }
  EXPECT_LE(worst[0], 0.01);
  EXPECT_LE(worst[1], 0.01);
  EXPECT_LE(worst[2], 0.01);
  EXPECT_LE(worst[3], 0.0);
}

// --- RGB to CMYK ----------------------------------------------------------------------------

struct TRgbCase {
  const char* Name;
  double R, G, B;
  double C, M, Y, K;
};

class PdfRgbToCmykTable : public testing::TestWithParam<TRgbCase> {};

TEST_P(PdfRgbToCmykTable, Complement)
{
  const TRgbCase& c = GetParam();
  double cc, m, y, k;
  // Without a reverse transform K is 1 minus the largest channel and the other inks are scaled by
  // what K leaves. DarkRed (0.5, 0, 0) has K = 0.5 and M = (1 - 0 - 0.5) / 0.5 = 1. Pure black
  // would divide by zero there, and the table fixes its C, M and Y at 0.
  PdfRgbToCmyk(c.R, c.G, c.B, nullptr, cc, m, y, k);
  EXPECT_NEAR(cc, c.C, 1e-12);
  EXPECT_NEAR(m, c.M, 1e-12);
  EXPECT_NEAR(y, c.Y, 1e-12);
  EXPECT_NEAR(k, c.K, 1e-12);
}

const TRgbCase kRgbCases[] = {
    {"Grey", 0.5, 0.5, 0.5, 0, 0, 0, 0.5},
    {"White", 1, 1, 1, 0, 0, 0, 0},
    {"Black", 0, 0, 0, 0, 0, 0, 1},
    {"Orange", 1, 0.5, 0, 0, 0.5, 1, 0},
    {"DarkRed", 0.5, 0, 0, 0, 1, 1, 0.5},
    {"Clamped", 2, -1, 1, 0, 1, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cmyk, PdfRgbToCmykTable, testing::ValuesIn(kRgbCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfRgbToCmyk, ThroughAnOutputProfile)
{
  double c, m, y, k;
  // A reverse transform of 3 channels is ignored: the complement is used.
  const TpdfIccReverse rgb(std::make_unique<TpdfIccProfile>(
      icctest::RgbProfile(icctest::SrgbPara(), icctest::SrgbPara(), icctest::SrgbPara())));
  PdfRgbToCmyk(0.5, 0.5, 0.5, &rgb, c, m, y, k);
  EXPECT_DOUBLE_EQ(k, 0.5);
  EXPECT_DOUBLE_EQ(c, 0);
  // A CMYK reverse transform gives its own values.
  const TpdfIccReverse cmyk(std::make_unique<TpdfIccProfile>(icctest::CmykProfile()));
  std::vector<double> want;
  cmyk.FromSRGB(0.2, 0.5, 0.7, want);
  PdfRgbToCmyk(0.2, 0.5, 0.7, &cmyk, c, m, y, k);
  // Compared exactly, since the transform's output has to be handed on unchanged; white must come
  // out as no ink at all, without a rounding residue.
  EXPECT_EQ(std::vector<double>({c, m, y, k}), want);
  PdfRgbToCmyk(1, 1, 1, &cmyk, c, m, y, k);
  EXPECT_EQ(std::vector<double>({c, m, y, k}), std::vector<double>({0, 0, 0, 0}));
}

TEST(PdfCmykHelpers, LinearToSrgbAndInkNames)
{
  // One value for each branch of the sRGB curve: 0.5 takes the power branch, while 0.003 is in the
  // linear part and gives 0.003 * 12.92 = 0.03876. Input outside 0..1 is clamped.
  EXPECT_NEAR(PdfLinearToSrgb(0.5), 0.73536, 1e-5);
  EXPECT_NEAR(PdfLinearToSrgb(0.003), 0.03876, 1e-12);
  EXPECT_EQ(PdfLinearToSrgb(-1), 0);
  EXPECT_DOUBLE_EQ(PdfLinearToSrgb(2), 1);
  EXPECT_EQ(PdfProcessInkIndex(QStringLiteral("Cyan")), 0);
  EXPECT_EQ(PdfProcessInkIndex(QStringLiteral("Magenta")), 1);
  EXPECT_EQ(PdfProcessInkIndex(QStringLiteral("Yellow")), 2);
  EXPECT_EQ(PdfProcessInkIndex(QStringLiteral("Black")), 3);
  EXPECT_EQ(PdfProcessInkIndex(QStringLiteral("cyan")), -1);
  EXPECT_EQ(PdfProcessInkIndex(QStringLiteral("PANTONE 185 C")), -1);
  EXPECT_TRUE(PdfIsProcessInk(QStringLiteral("Yellow")));
  EXPECT_FALSE(PdfIsProcessInk(QStringLiteral("None")));
}

// --- Separation plates ----------------------------------------------------------------------

TEST(PdfPlate, StateIsPerThread)
{
  // Starts as true so that the test fails unless the thread really stores false. The join makes
  // the value readable here without a lock.
  bool activeOnNewThread = true;
  std::thread([&] {
    activeOnNewThread = PdfPlateActive();
    PdfEndPlate();  // without a begin: stays inactive
    activeOnNewThread = activeOnNewThread || PdfPlateActive();
  }).join();
  EXPECT_FALSE(activeOnNewThread);

  const std::unique_ptr<TpdfColorSpace> cmyk = TpdfColorSpace::CMYK();
  const double comps[4] = {0, 0.6, 0, 0};
  PdfBeginPlate(QStringLiteral("Magenta"), false, nullptr);
  EXPECT_TRUE(PdfPlateActive());
  EXPECT_EQ(PdfPlateInk(), QStringLiteral("Magenta"));
  // The plate shows paper as 1 and full ink as 0, so 0.6 magenta becomes the grey 1 - 0.6 = 0.4.
  ExpectRgb(cmyk->ToRGB(comps), 0.4, 0.4, 0.4);

  // Another thread converts in colour meanwhile, and can render a plate of its own.
  TpdfRGB other, otherPlate;
  std::thread([&] {
    other = cmyk->ToRGB(comps);
    PdfBeginPlate(QStringLiteral("Cyan"), false, nullptr);
    otherPlate = cmyk->ToRGB(comps);
    PdfEndPlate();
  }).join();
  // Computed while this thread's Magenta plate is still active and yet expected to be a colour:
  // plate mode acts in ToRGB, not in PdfCmykToRgb.
  const TpdfRGB colour = PdfCmykToRgb(0, 0.6, 0, 0);
  ExpectRgb(other, colour.R, colour.G, colour.B);
  ExpectRgb(otherPlate, 1, 1, 1);
  ExpectRgb(cmyk->ToRGB(comps), 0.4, 0.4, 0.4);

  // A second begin replaces the plate; the end leaves colour.
  PdfBeginPlate(QStringLiteral("Cyan"), false, nullptr);
  ExpectRgb(cmyk->ToRGB(comps), 1, 1, 1);
  PdfEndPlate();
  EXPECT_FALSE(PdfPlateActive());
  EXPECT_EQ(PdfPlateOutput(), nullptr);
  ExpectRgb(cmyk->ToRGB(comps), other.R, other.G, other.B);
}

TEST(PdfPlate, LongInkNamesAreCut)
{
  // 300 ASCII characters are compared through their first 255.
  const QString longName = QString(300, QLatin1Char('S'));
  PdfBeginPlate(longName, false, nullptr);
  EXPECT_EQ(PdfPlateInk(), QString(255, QLatin1Char('S')));
  TpdfArray sep;
  sep.AddName(QStringLiteral("Separation")).Add(std::make_unique<TpdfName>(QString(255, QLatin1Char('S'))));
  sep.AddName(QStringLiteral("DeviceGray"));
  const std::unique_ptr<TpdfColorSpace> space = TpdfColorSpace::Load(nullptr, &sep, nullptr);
  const double tint[1] = {0.8};
  // The space's name has 255 characters and the requested one had 300, so they match only because
  // the plate's name was cut. A mismatch would leave the plate without ink and give 1 instead of 1
  // - 0.8 = 0.2.
  ExpectRgb(space->ToRGB(tint), 0.2, 0.2, 0.2, 1e-12);
  PdfEndPlate();

  // A cut never splits a character: 200 two-byte characters keep 127 (254 bytes).
  PdfBeginPlate(QString(200, QChar(0xE4)), false, nullptr);
  // The limit counts UTF-8 bytes: 127 characters take 254, and a 128th would need byte 256.
  EXPECT_EQ(PdfPlateInk(), QString(127, QChar(0xE4)));
  PdfEndPlate();
}

TEST(PdfPlate, OverprintSimulationPerThread)
{
  const std::unique_ptr<TpdfColorSpace> cmyk = TpdfColorSpace::CMYK();
  const double noCyan[4] = {0, 0.5, 0, 0};
  EXPECT_FALSE(PdfPlateExcludes(cmyk.get(), noCyan, 1));  // not in plate mode

  PdfBeginPlate(QStringLiteral("Cyan"), false, nullptr);
  // With overprint mode 1 a CMYK colour whose cyan is 0 leaves the Cyan plate alone; with mode 0
  // the same colour is painted and knocks out what lies below.
  EXPECT_TRUE(PdfPlateExcludes(cmyk.get(), noCyan, 1));
  EXPECT_FALSE(PdfPlateExcludes(cmyk.get(), noCyan, 0));
  EXPECT_FALSE(PdfPlateExcludes(nullptr, noCyan, 1));

  PdfSetPlateOverprint(false);
  EXPECT_FALSE(PdfPlateExcludes(cmyk.get(), noCyan, 1));
  bool otherExcludes = false;
  std::thread([&] {
    PdfBeginPlate(QStringLiteral("Cyan"), false, nullptr);
    otherExcludes = PdfPlateExcludes(cmyk.get(), noCyan, 1);
    PdfEndPlate();
  }).join();
  EXPECT_TRUE(otherExcludes);

  // Ending the plate does not switch simulation back on.
  PdfEndPlate();
  PdfBeginPlate(QStringLiteral("Cyan"), false, nullptr);
  EXPECT_FALSE(PdfPlateExcludes(cmyk.get(), noCyan, 1));
  // The switch belongs to the thread and outlives the plate, so it has to be turned back on here,
  // or later tests on this thread would see nothing excluded.
  PdfSetPlateOverprint(true);
  EXPECT_TRUE(PdfPlateExcludes(cmyk.get(), noCyan, 1));
  PdfEndPlate();
}

TEST(PdfPlate, OutputTransformForRgbInks)
{
  const TpdfIccReverse output(std::make_unique<TpdfIccProfile>(icctest::CmykProfile()));
  const std::unique_ptr<TpdfColorSpace> rgb = TpdfColorSpace::RGB();
  const double colour[3] = {0.2, 0.5, 0.7};
  std::vector<double> want;
  output.FromSRGB(0.2, 0.5, 0.7, want);
  // The plate keeps the caller's pointer, as the next check shows, so the transform must outlive
  // the plate.
  PdfBeginPlate(QStringLiteral("Black"), true, &output);
  EXPECT_EQ(PdfPlateOutput(), &output);
  EXPECT_TRUE(PdfPlateSpotsToProcess());
  ExpectRgb(rgb->ToRGB(colour), 1 - want[3], 1 - want[3], 1 - want[3], 1e-12);
  PdfEndPlate();
}

}  // namespace
