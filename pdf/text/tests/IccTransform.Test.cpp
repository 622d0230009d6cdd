#include "pdf/text/Folvane.IccTransform.h"

#include "pdf/text/tests/Icc.TestProfiles.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

using namespace icctest;

namespace {

QByteArray Srgb() { return RgbProfile(SrgbPara(), SrgbPara(), SrgbPara()); }

// --- Colorimetry helpers --------------------------------------------------------------------

TEST(PdfSrgb, EncodingAndXyz)
{
  EXPECT_NEAR(PdfSrgbEncode(0.5), 0.735357, 1e-6);
  EXPECT_NEAR(PdfSrgbDecode(PdfSrgbEncode(0.2)), 0.2, 1e-12);
  EXPECT_NEAR(PdfSrgbDecode(0.04), 0.04 / 12.92, 1e-15);
  // White and black of D50 map to sRGB white and black; sRGB white goes back to D50.
  double r, g, b;
  PdfXyzToSrgb({0.9642, 1, 0.8249}, r, g, b);
  EXPECT_NEAR(r, 1, 1e-3);
  EXPECT_NEAR(g, 1, 1e-3);
  EXPECT_NEAR(b, 1, 1e-3);
  PdfXyzToSrgb({0, 0, 0}, r, g, b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  PdfXyzToSrgb({2, 2, 2}, r, g, b);  // beyond white: clamped before encoding
  EXPECT_DOUBLE_EQ(g, 1);
  const TpdfXYZ w = PdfSrgbToXyz(1, 1, 1);
  EXPECT_NEAR(w.X, 0.9642, 1e-3);
  EXPECT_NEAR(w.Y, 1, 1e-3);
  EXPECT_NEAR(w.Z, 0.8249, 1e-3);
}

// --- Forward and reverse tables -------------------------------------------------------------

TEST(PdfIccTransform, GridsAndInterpolation)
{
  // A grey profile with a table curve that steps at one grid point shows the grid of 256
  // points: 0.5 lies halfway between points 127 and 128.
  const TpdfIccProfile gray(GrayProfile(CurvGamma(0x0100)));
  const TpdfIccTransform t(gray);
  EXPECT_EQ(t.Grid(), 256);
  EXPECT_EQ(t.Profile(), &gray);
  double r127, g, b, r128, r;
  const double p127[1] = {127 / 255.0}, p128[1] = {128 / 255.0}, half[1] = {0.5};
  t.ToSRGB(p127, r127, g, b);
  t.ToSRGB(p128, r128, g, b);
  t.ToSRGB(half, r, g, b);
  EXPECT_NEAR(r, (r127 + r128) / 2, 1e-7);
  EXPECT_NE(r127, r128);

  EXPECT_EQ(TpdfIccTransform(TpdfIccProfile(Srgb())).Grid(), 33);
  EXPECT_EQ(TpdfIccTransform(TpdfIccProfile(CmykProfile())).Grid(), 17);

  // Inputs are clamped, missing ones count as 0.
  const TpdfIccTransform rgb(std::make_unique<TpdfIccProfile>(Srgb()));
  double r1, g1, b1, r2, g2, b2;
  const double over[3] = {2, -1, 0.5}, clamped[3] = {1, 0, 0.5}, shortIn[1] = {1}, padded[3] = {1, 0, 0};
  rgb.ToSRGB(over, r1, g1, b1);
  rgb.ToSRGB(clamped, r2, g2, b2);
  EXPECT_EQ(r1, r2);
  EXPECT_EQ(b1, b2);
  rgb.ToSRGB(shortIn, r1, g1, b1);
  rgb.ToSRGB(padded, r2, g2, b2);
  EXPECT_EQ(g1, g2);
}

TEST(PdfIccTransform, WhiteStaysWhite)
{
  // CMYK: paper white snaps to exactly (1, 1, 1); the reverse maps sRGB white to no ink.
  const TpdfIccProfile cmyk(CmykProfile());
  const TpdfIccTransform forward(cmyk);
  double r, g, b;
  const double paper[4] = {0, 0, 0, 0};
  forward.ToSRGB(paper, r, g, b);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(b, 1);
  const TpdfIccReverse reverse(cmyk);
  EXPECT_EQ(reverse.Channels(), 4);
  std::vector<double> ink;
  reverse.FromSRGB(1, 1, 1, ink);
  EXPECT_EQ(ink, (std::vector<double>{0, 0, 0, 0}));

  // RGB: the last grid point is white.
  const TpdfIccTransform rgb(std::make_unique<TpdfIccProfile>(Srgb()));
  const double one[3] = {1, 1, 1};
  rgb.ToSRGB(one, r, g, b);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(b, 1);

  // A dark "white" is left as it is.
  const TpdfIccTransform dim(std::make_unique<TpdfIccProfile>(RgbProfile(SrgbPara(), SrgbPara(), SrgbPara(), 0.3)));
  dim.ToSRGB(one, r, g, b);
  EXPECT_LT(r, 0.8);
}

TEST(PdfIccReverse, Failures)
{
  const std::unique_ptr<TpdfIccProfile> onlyA2B =
      TpdfIccProfile::Load(Profile("prtr", "CMYK", "Lab ", {{"A2B0", Lut16(4, 3, 2, std::vector<double>(48, 0.5))}}));
  ASSERT_TRUE(onlyA2B);
  try {
    TpdfIccReverse reverse(*onlyA2B);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("ICC: Profil ohne Rückrichtung."));
  }

  // A singular colorant matrix gives no values: zeros only.
  const TpdfIccReverse singular(std::make_unique<TpdfIccProfile>(RgbProfile(SrgbPara(), SrgbPara(), SrgbPara(), 0)));
  for (const double v : {0.0, 0.3, 1.0}) {
    std::vector<double> zeros;
    singular.FromSRGB(v, 0.5, 1 - v, zeros);
    EXPECT_EQ(zeros, (std::vector<double>{0, 0, 0}));
  }

  // sRGB through an sRGB-like profile comes back as itself; inputs are clamped.
  const TpdfIccReverse same(std::make_unique<TpdfIccProfile>(Srgb()));
  std::vector<double> out;
  same.FromSRGB(0.25, 0.5, 2, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NEAR(out[0], 0.25, 0.01);
  EXPECT_NEAR(out[1], 0.5, 0.01);
  EXPECT_NEAR(out[2], 1, 0.01);
}

// --- The cache ------------------------------------------------------------------------------

TEST(PdfIccCache, KeysSharingAndLimits)
{
  EXPECT_EQ(PdfIccCacheKey(QByteArray()), QStringLiteral("CBF29CE484222325-0"));
  EXPECT_EQ(PdfIccCacheKey(QByteArray("a")), QStringLiteral("AF63DC4C8601EC8C-1"));
  EXPECT_EQ(PdfIccCacheKey(QByteArray("foobar")), QStringLiteral("85944171F73967E8-6"));

  PdfIccCacheClear();
  const QByteArray srgb = Srgb();
  const auto a = PdfGetIccTransform(srgb);
  const auto b = PdfGetIccTransform(srgb);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());

  // A broken profile is parsed once and remembered as unusable.
  const int64_t builds = PdfIccCacheBuilds();
  EXPECT_FALSE(PdfGetIccTransform(QByteArray("not a profile")));
  EXPECT_FALSE(PdfGetIccTransform(QByteArray("not a profile")));
  EXPECT_EQ(PdfIccCacheBuilds(), builds + 1);
  // A usable profile whose table cannot be built (matrix/TRC tags in a grey profile) too.
  EXPECT_FALSE(PdfGetIccTransform(Profile("mntr", "GRAY", "XYZ ",
                                          {{"rXYZ", Xyz(0.4, 0.2, 0)}, {"gXYZ", Xyz(0.4, 0.7, 0.1)},
                                           {"bXYZ", Xyz(0.1, 0.1, 0.7)}, {"rTRC", CurvIdentity()},
                                           {"gTRC", CurvIdentity()}, {"bTRC", CurvIdentity()}})));

  // 65 entries are kept; the next different one empties the cache first.
  PdfIccCacheClear();
  for (int i = 0; i < 65; ++i) PdfGetIccTransform(QByteArray("junk ") + QByteArray::number(i));
  EXPECT_EQ(PdfIccCacheCount(), 65);
  PdfGetIccTransform(QByteArray("one more"));
  EXPECT_EQ(PdfIccCacheCount(), 1);

  // Emptying the cache does not free a transform that is still held.
  PdfIccCacheClear();
  double r, g, bb;
  const double in[3] = {1, 0, 0};
  a->ToSRGB(in, r, g, bb);
  EXPECT_NEAR(r, 1, 0.01);
}

TEST(PdfIccCache, ConcurrentRequestsShareOneTransform)
{
  PdfIccCacheClear();
  const QByteArray cmyk = CmykProfile();
  std::vector<std::shared_ptr<const TpdfIccTransform>> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&got, &cmyk, i] { got[i] = PdfGetIccTransform(cmyk); });
  for (std::thread& t : threads) t.join();
  for (const auto& t : got) {
    ASSERT_TRUE(t);
    EXPECT_EQ(t.get(), got[0].get());
  }
  EXPECT_EQ(PdfIccCacheCount(), 1);
}

// --- Against lcms (transicc) ----------------------------------------------------------------

// Runs transicc over the input lines and returns its numbers, one row per line.
std::vector<std::vector<double>> Transicc(const QStringList& AArgs, const QList<std::vector<double>>& AInputs)
{
  QByteArray input;
  for (const std::vector<double>& row : AInputs) {
    for (double v : row) input += QByteArray::number(v, 'f', 4) + ' ';
    input += '\n';
  }
  const TFvToolResult r = FvTestRunTool(QStringLiteral("transicc"), QStringList{QStringLiteral("-n")} + AArgs, input);
  std::vector<std::vector<double>> rows;
  if (r.ExitCode != 0) return rows;
  for (const QByteArray& line : r.Stdout.split('\n')) {
    std::vector<double> row;
    for (const QByteArray& word : line.simplified().split(' ')) {
      bool ok = false;
      const double v = word.toDouble(&ok);
      if (ok) row.push_back(v);
    }
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// Device values on a grid per channel: 21 levels for grey, 6 for RGB, 4 for CMYK, or the
// levels given.
QList<std::vector<double>> Samples(int AChannels, std::vector<double> ALevels = {})
{
  const std::vector<double> levels = !ALevels.empty() ? ALevels
                                     : AChannels == 1   ? std::vector<double>{0,    0.05, 0.1,  0.15, 0.2,  0.25, 0.3,
                                                                            0.35, 0.4,  0.45, 0.5,  0.55, 0.6,  0.65,
                                                                            0.7,  0.75, 0.8,  0.85, 0.9,  0.95, 1}
                                     : AChannels == 3 ? std::vector<double>{0, 0.1, 0.35, 0.6, 0.85, 1}
                                                      : std::vector<double>{0, 0.35, 0.7, 1};
  QList<std::vector<double>> out;
  int total = 1;
  for (int c = 0; c < AChannels; ++c) total *= int(levels.size());
  for (int i = 0; i < total; ++i) {
    std::vector<double> v;
    for (int c = 0, rest = i; c < AChannels; ++c, rest /= int(levels.size())) v.push_back(levels[size_t(rest) % levels.size()]);
    out.push_back(v);
  }
  return out;
}

QList<std::vector<double>> Scaled(const QList<std::vector<double>>& ASamples, double AScale)
{
  QList<std::vector<double>> out;
  for (std::vector<double> s : ASamples) {
    for (double& v : s) v *= AScale;
    out.push_back(s);
  }
  return out;
}

// transicc takes device values 0..255 for grey and RGB, 0..100 for CMYK.
double DeviceScale(int AChannels) { return AChannels == 4 ? 100 : 255; }

// Relative colorimetric in lcms reads the same perceptual tables as we do when a profile has
// no A2B1/B2A1 (the perceptual intent of lcms would add its own black point scaling).
const QString kIntent = QStringLiteral("-t1");

// Device values to CIELAB: our ToXYZ against lcms, as the largest colour difference (dE 1976).
double LabDifference(const QString& APath, const TpdfIccProfile& AProfile, const std::vector<double>& ALevels = {})
{
  const QList<std::vector<double>> samples = Samples(AProfile.Channels(), ALevels);
  const auto rows = Transicc({kIntent, QStringLiteral("-i") + APath, QStringLiteral("-o*Lab")},
                             Scaled(samples, DeviceScale(AProfile.Channels())));
  EXPECT_EQ(rows.size(), size_t(samples.size()));
  if (rows.size() != size_t(samples.size())) return 1e9;
  double worst = 0;
  for (qsizetype i = 0; i < samples.size(); ++i) {
    double L, a, b;
    PdfXyzToLab(AProfile.ToXYZ(samples[i]), L, a, b);
    const std::vector<double>& want = rows[size_t(i)];
    worst = std::max(worst, std::hypot(L - want[0], a - want[1], b - want[2]));
  }
  return worst;
}

// CIELAB to device values: our FromXYZ against lcms, as the largest difference of a value.
double ReverseDifference(const QString& APath, const TpdfIccProfile& AProfile)
{
  QList<std::vector<double>> labs;
  for (double L : {5.0, 30.0, 55.0, 80.0, 98.0})
    for (double a : {-40.0, 0.0, 35.0})
      for (double b : {-45.0, 0.0, 50.0}) labs.push_back({L, a, b});
  const auto rows = Transicc({kIntent, QStringLiteral("-i*Lab"), QStringLiteral("-o") + APath}, labs);
  EXPECT_EQ(rows.size(), size_t(labs.size()));
  if (rows.size() != size_t(labs.size())) return 1e9;
  double worst = 0;
  std::vector<double> out;
  for (qsizetype i = 0; i < labs.size(); ++i) {
    if (!AProfile.FromXYZ(PdfLabToXyz(labs[i][0], labs[i][1], labs[i][2]), out)) return 1e9;
    // Our way back clamps to the device range; lcms leaves colours outside the gamut unbounded.
    for (size_t c = 0; c < out.size(); ++c)
      worst = std::max(worst, std::fabs(out[c] - std::clamp(rows[size_t(i)][c] / DeviceScale(AProfile.Channels()), 0.0, 1.0)));
  }
  return worst;
}

// The whole way to sRGB for profiles inside the sRGB gamut (outside it, clipping before and
// after interpolation differ by design).
double SrgbDifference(const QString& APath, const TpdfIccProfile& AProfile)
{
  const QList<std::vector<double>> samples = Samples(AProfile.Channels());
  const auto rows = Transicc({QStringLiteral("-s"), kIntent, QStringLiteral("-i") + APath, QStringLiteral("-o*sRGB")},
                             Scaled(samples, DeviceScale(AProfile.Channels())));
  EXPECT_EQ(rows.size(), size_t(samples.size()));
  if (rows.size() != size_t(samples.size())) return 1e9;
  const TpdfIccTransform t(AProfile);
  double worst = 0;
  for (qsizetype i = 0; i < samples.size(); ++i) {
    double rgb[3];
    t.ToSRGB(samples[i], rgb[0], rgb[1], rgb[2]);
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(rgb[c] - rows[size_t(i)][size_t(c)] / 255));
  }
  return worst;
}

// Profiles built here, in every tag layout the reader knows, through both engines. Their
// tables are affine in each cell, so lcms's tetrahedral interpolation and our multilinear one
// agree: within 0.05 dE towards the connection space and 0.002 of full scale back from it.
TEST(PdfIccOracle, BuiltProfilesAgainstTransicc)
{
  FV_REQUIRE_TOOL("transicc");
  const QString dir = FvTestTempDir();
  std::vector<double> corners;
  for (int r = 0; r < 2; ++r)
    for (int g = 0; g < 2; ++g)
      for (int b = 0; b < 2; ++b) corners.insert(corners.end(), {0.2 + 0.6 * r, 0.1 + 0.5 * g, 0.15 + 0.6 * b});
  std::vector<double> labCorners;
  for (int r = 0; r < 2; ++r)
    for (int g = 0; g < 2; ++g)
      for (int b = 0; b < 2; ++b)
        labCorners.insert(labCorners.end(),
                          {0.3 + 0.6 * g, (128 + 40 * r - 20 * b) / 255.0, (128 + 30 * g - 50 * b) / 255.0});
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"srgb-para", Srgb()},
      {"gamma-tables", RgbProfile(CurvGamma(0x01CD), CurvTable({0, 3000, 12000, 30000, 65535}), CurvGamma(0x0100))},
      {"gray-22", GrayProfile(CurvGamma(0x0233))},
      {"gray-table", GrayProfile(CurvTable({0, 9000, 40000, 65535}))},
      {"cmyk-lut16-lab", CmykProfile()},
      {"rgb-lutatob-xyz",
       Profile("scnr", "RGB ", "XYZ ", {{"A2B0", LutAB(true, 3, 3, {2, 2, 2}, corners)}}, 0x04200000)},
      {"rgb-lutatob-lab",
       Profile("scnr", "RGB ", "Lab ", {{"A2B0", LutAB(true, 3, 3, {2, 2, 2}, labCorners)}}, 0x04200000)},
      {"rgb-lut8-lab", Profile("scnr", "RGB ", "Lab ", {{"A2B0", Lut8(3, 3, 2, labCorners)}})},
  };
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    const QString path = dir + QStringLiteral("/") + QLatin1String(name) + QStringLiteral(".icc");
    ASSERT_TRUE(FvTestWriteFile(path, data));
    const TpdfIccProfile profile(data);
    EXPECT_LE(LabDifference(path, profile), 0.05);
    if (profile.CanFromXYZ()) {
      EXPECT_LE(ReverseDifference(path, profile), 0.002);
    }
  }
  // Profiles inside the sRGB gamut, all the way to sRGB through our sampled table: within 0.004
  // (1 of 255).
  for (const char* name : {"srgb-para", "gray-22", "gray-table"}) {
    SCOPED_TRACE(name);
    const QString path = dir + QStringLiteral("/") + QLatin1String(name) + QStringLiteral(".icc");
    EXPECT_LE(SrgbDifference(path, TpdfIccProfile(FvTestReadFile(path))), 0.004);
  }
}

// The sampled tables against the profile itself: the grid reproduces the direct conversions
// (away from paper white, which is snapped) within 0.015; the way back is the profile's own.
TEST(PdfIccTransform, TablesFollowTheProfile)
{
  for (const QByteArray& data : {Srgb(), CmykProfile(), GrayProfile(CurvTable({0, 9000, 40000, 65535}))}) {
    const TpdfIccProfile profile(data);
    const TpdfIccTransform forward(profile);
    double worst = 0;
    for (const std::vector<double>& s : Samples(profile.Channels())) {
      if (std::all_of(s.begin(), s.end(), [&](double V) { return V == (profile.Channels() == 4 ? 0 : 1); }))
        continue;
      double r, g, b, r2, g2, b2;
      forward.ToSRGB(s, r, g, b);
      PdfXyzToSrgb(profile.ToXYZ(s), r2, g2, b2);
      worst = std::max({worst, std::fabs(r - r2), std::fabs(g - g2), std::fabs(b - b2)});
    }
    EXPECT_LE(worst, 0.015) << profile.ColorSpace().toStdString();

    const TpdfIccReverse reverse(profile);
    worst = 0;
    std::vector<double> ours, direct;
    for (const std::vector<double>& s : Samples(3)) {
      if (s == std::vector<double>{1, 1, 1}) continue;
      reverse.FromSRGB(s[0], s[1], s[2], ours);
      ASSERT_TRUE(profile.FromXYZ(PdfSrgbToXyz(s[0], s[1], s[2]), direct));
      for (size_t c = 0; c < ours.size(); ++c) worst = std::max(worst, std::fabs(ours[c] - std::clamp(direct[c], 0.0, 1.0)));
    }
    EXPECT_LE(worst, 1e-9) << profile.ColorSpace().toStdString();
  }
}

// Profiles installed on the machine (Ghostscript's from the ghostscript package of the test
// tools; icc-profiles-free and colord's when present). Matrix/TRC and grey profiles agree
// within 0.05 dE. Inside the cells of a 4-D lookup table lcms interpolates tetrahedrally and we
// multilinearly: within 0.5 dE for Ghostscript's fine default CMYK table; its coarse and
// strongly curved PostScript CMYK table is compared on its own grid points (and back from the
// connection space, between its grid points, within 0.05).
TEST(PdfIccOracle, InstalledProfilesAgainstTransicc)
{
  FV_REQUIRE_TOOL("transicc");
  struct TCase {
    const char* Path;
    double LabTolerance;
    double ReverseTolerance;
    bool SrgbLike;
    std::vector<double> Levels;
  };
  const TCase cases[] = {
      {"/usr/share/color/icc/ghostscript/srgb.icc", 0.05, 0.002, true, {}},
      {"/usr/share/color/icc/ghostscript/a98.icc", 0.05, 0.002, false, {}},
      {"/usr/share/color/icc/ghostscript/default_gray.icc", 0.05, 0.002, true, {}},
      {"/usr/share/color/icc/ghostscript/default_cmyk.icc", 0.5, 0.002, false, {}},
      {"/usr/share/color/icc/ghostscript/ps_cmyk.icc", 0.05, 0.05, false, {0, 0.25, 0.5, 0.75, 1}},
      {"/usr/share/color/icc/sRGB.icc", 0.05, 0.002, true, {}},
      {"/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", 0.05, 0.002, false, {}},
      {"/usr/share/color/icc/colord/ProPhotoRGB.icc", 0.05, 0.002, false, {}},
  };
  int tried = 0;
  for (const TCase& c : cases) {
    const QString path = QString::fromUtf8(c.Path);
    const QByteArray data = FvTestReadFile(path);
    if (data.isEmpty()) continue;
    SCOPED_TRACE(c.Path);
    ++tried;
    const std::unique_ptr<TpdfIccProfile> profile = TpdfIccProfile::Load(data);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->IsSRgbLike(), c.SrgbLike);
    EXPECT_LE(LabDifference(path, *profile, c.Levels), c.LabTolerance);
    if (profile->CanFromXYZ()) {
      EXPECT_LE(ReverseDifference(path, *profile), c.ReverseTolerance);
    }
  }
  if (tried == 0) FV_TEST_MISSING("no ICC profiles installed");
}

}  // namespace

namespace {

// Answers remembered per thread belong to their transform: a new transform (maybe at the
// address of a freed one) never gets another profile's values, and a repeat gives the same.
TEST(PdfIccReverse, RememberedAnswersStayWithTheirTransform)
{
  std::vector<double> first, again, other;
  {
    const TpdfIccReverse cmyk(std::make_unique<TpdfIccProfile>(CmykProfile()));
    cmyk.FromSRGB(0.2, 0.4, 0.6, first);
    cmyk.FromSRGB(0.2, 0.4, 0.6, again);
    EXPECT_EQ(first, again);
    ASSERT_EQ(first.size(), 4u);
  }
  const TpdfIccReverse rgb(std::make_unique<TpdfIccProfile>(Srgb()));
  rgb.FromSRGB(0.2, 0.4, 0.6, other);
  ASSERT_EQ(other.size(), 3u);
  EXPECT_NEAR(other[0], 0.2, 0.01);
  EXPECT_NEAR(other[2], 0.6, 0.01);
}

}  // namespace
