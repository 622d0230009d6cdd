// The built-in ICC profiles: their layout, curves and tables, the profile check, and how
// outside colour engines (LittleCMS's transicc, Argyll's iccdump) read them.
#include "pdf/pdfa/Folvane.PdfA.Icc.h"

#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "pdf/text/Folvane.Cmyk.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The built-in profiles are checked from the inside and from the outside. The first tests read
// bytes at fixed offsets, using U32At and U16At for the big-endian numbers of the ICC format, and
// compare header, tag table, curves and lookup tables with known values. PdfIccProfileAllowed is
// fed artificial headers, and the colour functions are tried on single colours. The oracle tests
// write the profiles to disk, let iccdump or transicc read them, and compare colours by their
// distance in Lab, because rounding rules out exact equality there.
uint32_t U32At(const QByteArray& AData, int32_t APos)
{
  // The step through uint8_t is needed where char is signed: the byte 0xD3 would otherwise widen
  // to 0xFFFFFFD3 and overwrite the higher bytes in the OR.
  return (uint32_t(uint8_t(AData[APos])) << 24) | (uint32_t(uint8_t(AData[APos + 1])) << 16) |
         (uint32_t(uint8_t(AData[APos + 2])) << 8) | uint32_t(uint8_t(AData[APos + 3]));
}

uint32_t U16At(const QByteArray& AData, int32_t APos)
{
  return (uint32_t(uint8_t(AData[APos])) << 8) | uint32_t(uint8_t(AData[APos + 1]));
}

// Offset counts from the start of the profile. Size leaves out padding: cprt at 348 with 33 bytes
// ends at 381, and the next tag starts at 384.
struct TTagEntry { const char* Sig; uint32_t Offset; uint32_t Size; };
// Build is a function and not finished data, so that the test can call it twice and compare the
// results.
struct TProfileCase {
  const char* Name;
  QByteArray (*Build)();
  const char* Class;
  const char* Space;
  const char* Pcs;
  int32_t Total;
  std::vector<TTagEntry> Tags;
};

class PdfIccProfileTest : public testing::TestWithParam<TProfileCase> {};

TEST_P(PdfIccProfileTest, HeaderAndTagTable)
{
  const TProfileCase& c = GetParam();
  const QByteArray p = c.Build();
  // Asserted first, because the reads below use fixed positions and rely on the full length.
  ASSERT_EQ(p.size(), c.Total);
  EXPECT_EQ(p, c.Build()) << "two builds differ";
  EXPECT_EQ(U32At(p, 0), uint32_t(c.Total));
  // The version is packed as major byte, then minor and fix digit: 0x02100000 is 2.1.0, the text
  // that iccdump shows.
  EXPECT_EQ(U32At(p, 8), 0x02100000u);
  EXPECT_EQ(p.mid(12, 4), QByteArray(c.Class));
  EXPECT_EQ(p.mid(16, 4), QByteArray(c.Space));
  EXPECT_EQ(p.mid(20, 4), QByteArray(c.Pcs));
  const uint32_t date[6] = {2026, 1, 1, 0, 0, 0};
  // The creation date is a constant and not the current time, without which two builds could
  // differ. It is stored as six 16-bit numbers.
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(U16At(p, 24 + 2 * i), date[i]);
  EXPECT_EQ(p.mid(36, 4), QByteArray("acsp"));
  // The D50 white point as fixed-point numbers with 16 fraction bits: 0xF6D6 / 65536 = 0.9642,
  // then 1.0, then 0xD32D / 65536 = 0.8249.
  EXPECT_EQ(U32At(p, 68), 0x0000F6D6u);
  EXPECT_EQ(U32At(p, 72), 0x00010000u);
  EXPECT_EQ(U32At(p, 76), 0x0000D32Du);
  ASSERT_EQ(U32At(p, 128), c.Tags.size());
  for (size_t i = 0; i < c.Tags.size(); ++i) {
    // The tag count occupies bytes 128 to 131, so entries start at 132 and take 12 bytes each:
    // signature, offset, size. The second one is at 144.
    const int32_t at = 132 + 12 * int32_t(i);
    EXPECT_EQ(p.mid(at, 4), QByteArray(c.Tags[i].Sig)) << i;
    EXPECT_EQ(U32At(p, at + 4), c.Tags[i].Offset) << c.Tags[i].Sig;
    EXPECT_EQ(U32At(p, at + 8), c.Tags[i].Size) << c.Tags[i].Sig;
  }
}

// The first offset follows from the number of tags: nine entries give 132 + 9 * 12 = 240 for Srgb.
// Its three TRC tags share one curve at 464, stored once, and the last tag ends at the total, 464
// + 2060 = 2524. A change in the length of any text moves the offsets behind it.
const TProfileCase kProfiles[] = {
    {"Srgb", PdfSrgbIccProfile, "mntr", "RGB ", "XYZ ", 2524,
     {{"desc", 240, 108}, {"cprt", 348, 33}, {"wtpt", 384, 20}, {"rXYZ", 404, 20}, {"gXYZ", 424, 20},
      {"bXYZ", 444, 20}, {"rTRC", 464, 2060}, {"gTRC", 464, 2060}, {"bTRC", 464, 2060}}},
    {"Gray", PdfGrayIccProfile, "mntr", "GRAY", "XYZ ", 876,
     {{"desc", 180, 116}, {"cprt", 296, 33}, {"wtpt", 332, 20}, {"kTRC", 352, 524}}},
    {"Cmyk", PdfCmykIccProfile, "prtr", "CMYK", "Lab ", 43380,
     {{"desc", 192, 113}, {"cprt", 308, 33}, {"wtpt", 344, 20}, {"A2B0", 364, 21523}, {"B2A0", 21888, 21492}}},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfIccProfileTest, testing::ValuesIn(kProfiles),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfIccTags, CurvesSampleTheSrgbDecoding)
{
  const QByteArray c256 = IccCurveTag(256);
  const QByteArray c1024 = IccCurveTag(1024);
  // A curve tag has 12 bytes of head, then two bytes per sample.
  ASSERT_EQ(c256.size(), 12 + 512);
  ASSERT_EQ(c1024.size(), 12 + 2048);
  // The first samples lie on the straight part of the sRGB curve: for 256 samples, 65535 / 255 /
  // 12.92 = 19.9 per step, rounded to 20, 40, 60. With 1024 samples a step is about 4.96.
  const uint32_t head256[] = {0, 20, 40, 60, 80, 99};
  const uint32_t head1024[] = {0, 5, 10, 15, 20, 25};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(U16At(c256, 12 + 2 * i), head256[i]) << i;
    EXPECT_EQ(U16At(c1024, 12 + 2 * i), head1024[i]) << i;
  }
  EXPECT_EQ(U16At(c256, 12 + 2 * 255), 65535u);
  EXPECT_EQ(U16At(c1024, 12 + 2 * 1023), 65535u);
  // A point on the power part of the curve: 512 / 1023 = 0.5005 decodes to about 0.2145, and times
  // 65535 that is 14057.
  EXPECT_EQ(U16At(c1024, 12 + 2 * 512), 14057u);
}

TEST(PdfIccTags, TextElementsAndLutLength)
{
  EXPECT_EQ(IccDescTag("abc").size(), 3 + 91);
  // The length is given explicitly because the literal contains zero bytes, at which it would
  // otherwise be cut off.
  EXPECT_EQ(IccTextTag("abc"), QByteArray("text\0\0\0\0abc\0", 12));
  // Skips the type signature and the reserved bytes. In the fixed-point format 1.0 is 00 01 00 00,
  // and -1.0 is FF FF 00 00 in two's complement.
  EXPECT_EQ(IccXyzTag(1.0, 0.0, -1.0).mid(8), QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00\xFF\xFF\x00\x00", 12));
  // 48 bytes of head, 256 for each of the 3 input and 4 output tables, and a grid of 2 * 2 * 2
  // points with 4 bytes each, which is 32.
  EXPECT_EQ(IccLut8Tag(3, 4, 2, QByteArray(2 * 2 * 2 * 4, 'x')).size(), 48 + 256 * 7 + 32);
}

TEST(PdfIccTags, CmykReverseTableRemovesGreyIntoBlack)
{
  const QByteArray p = PdfCmykIccProfile();
  // The grid of the B2A0 tag, which starts at 21888: past the 48 bytes of head and the three input
  // tables of 256 bytes.
  const int32_t clut = 21888 + 48 + 256 * 3;
  auto entry = [&](int32_t AL) {
    // The grid has 17 points per axis, with L varying slowest and four ink bytes per point. Index
    // 8 is the middle of 0 to 16, so a and b stay about neutral and AL moves along the grey axis.
    const int32_t at = clut + ((AL * 17 + 8) * 17 + 8) * 4;
    return QByteArray(p.constData() + at, 4);
  };
  EXPECT_EQ(entry(16), QByteArray("\x01\x00\x00\x00", 4));
  // Middle grey is almost all black ink: K is 0x87, or 135 of 255, while cyan, magenta and yellow
  // stay at 4 or below. White, above, is nearly free of ink.
  EXPECT_EQ(entry(8), QByteArray("\x04\x01\x00\x87", 4));
}

// Intent selects whether the profile is judged for an output intent or for a colour space.
// OutSpace is what the call must leave in its output argument, also when it refuses the profile.
struct TAllowedCase { const char* Name; int32_t Size; const char* Class; const char* Space; int32_t Version;
                      int32_t Part; bool Intent; bool Allowed; const char* OutSpace; };
class PdfIccAllowedTest : public testing::TestWithParam<TAllowedCase> {};
TEST_P(PdfIccAllowedTest, JudgesClassSpaceAndVersion)
{
  const TAllowedCase& c = GetParam();
  QByteArray data(c.Size, '\0');
  // Protects the writes below from data that is too small. The 127-byte case is still filled in,
  // so it is refused for its length and not for missing fields.
  if (c.Size >= 20) {
    data.replace(12, 4, c.Class);
    data.replace(16, 4, c.Space);
    data[8] = char(c.Version);
  }
  // The stale value proves that the argument is overwritten in every case, even with an empty
  // string when the data is too short.
  QString space = QStringLiteral("stale");
  EXPECT_EQ(PdfIccProfileAllowed(data, c.Part, c.Intent, space), c.Allowed);
  EXPECT_EQ(space, QString::fromLatin1(c.OutSpace));
}
// Neighbouring rows mostly differ in one thing: version 4 is refused for part 1 and allowed for
// part 2, and a scanner or Lab profile is allowed for a colour space but not for an output intent.
const TAllowedCase kAllowed[] = {
    {"TooShort", 127, "mntr", "RGB ", 2, 2, false, false, ""},
    {"MinimalRgbPart1", 128, "mntr", "RGB ", 2, 1, true, true, "RGB "},
    {"MinimalRgbPart4", 128, "mntr", "RGB ", 2, 4, true, true, "RGB "},
    {"V4Part1", 128, "prtr", "CMYK", 4, 1, true, false, "CMYK"},
    {"V4Part2", 128, "prtr", "CMYK", 4, 2, true, true, "CMYK"},
    {"V5Part4", 128, "prtr", "CMYK", 5, 4, false, false, "CMYK"},
    {"ScannerIntent", 128, "scnr", "RGB ", 2, 2, true, false, "RGB "},
    {"ScannerSpace", 128, "scnr", "RGB ", 2, 2, false, true, "RGB "},
    {"ColourSpaceClassSpace", 128, "spac", "GRAY", 2, 3, false, true, "GRAY"},
    {"LabIntent", 128, "mntr", "Lab ", 2, 2, true, false, "Lab "},
    {"LabSpace", 128, "mntr", "Lab ", 2, 2, false, true, "Lab "},
    {"LinkClass", 128, "link", "RGB ", 2, 2, false, false, "RGB "},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfIccAllowedTest, testing::ValuesIn(kAllowed),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfIccColour, LabRoundTripAndEncoding)
{
  double l = 0, a = 0, b = 0;
  SrgbToLab(1, 1, 1, l, a, b);
  EXPECT_NEAR(l, 100, 1e-3);
  EXPECT_NEAR(a, 0, 0.01);
  EXPECT_NEAR(b, 0, 0.05);  // the matrix rows miss the D50 white by 2e-4
  // A colour inside the sRGB range has to survive the way to Lab and back almost exactly.
  SrgbToLab(0.2, 0.5, 0.8, l, a, b);
  double r = 0, g = 0, bl = 0;
  LabToSrgb(l, a, b, r, g, bl);
  EXPECT_NEAR(r, 0.2, 1e-6);
  EXPECT_NEAR(g, 0.5, 1e-6);
  EXPECT_NEAR(bl, 0.8, 1e-6);
  EXPECT_EQ(LabToByte(50, 0, 0, 0), 128);   // 127.5 ties to even
  // Values out of range are clamped, not wrapped: L 120 gives 255, a -200 gives 0, b 200 gives
  // 255. The last argument selects L, a or b.
  EXPECT_EQ(LabToByte(120, -200, 200, 0), 255);
  EXPECT_EQ(LabToByte(120, -200, 200, 1), 0);
  EXPECT_EQ(LabToByte(120, -200, 200, 2), 255);
}

// ---------------------------------------------------------------- outside colour engines

QString WriteProfile(const char* AName, const QByteArray& AData)
{
  // The callers pass a different file name for each profile and test, so one does not overwrite
  // another's file. A failed write is recorded, but the path is still returned.
  const QString path = FvTestTempDir() + u'/' + QLatin1String(AName);
  EXPECT_TRUE(FvTestWriteFile(path, AData));
  return path;
}

// transicc's answers, one triple or quadruple per input line.
std::vector<std::vector<double>> Transicc(const QStringList& AArgs, const QByteArray& AInput)
{
  // The -n switch asks for terse output, which leaves lines of bare numbers to parse.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("transicc"), AArgs + QStringList{QStringLiteral("-n")}, AInput);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  std::vector<std::vector<double>> out;
  for (const QByteArray& line : r.Stdout.split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    std::vector<double> values;
    bool ok = true;
    for (const QByteArray& p : parts) values.push_back(p.toDouble(&ok));
    // Drops lines with fewer than three values, such as the empty piece after the last line break.
    // Rows carry no index, so callers must compare the row count before pairing them with their
    // inputs.
    if (ok && values.size() >= 3) out.push_back(values);
  }
  return out;
}

// The plain Euclidean distance in Lab between two sRGB colours, whose channels run from 0 to 1.
double DeltaE(double AR1, double AG1, double AB1, double AR2, double AG2, double AB2)
{
  double l1, a1, b1, l2, a2, b2;
  SrgbToLab(AR1, AG1, AB1, l1, a1, b1);
  SrgbToLab(AR2, AG2, AB2, l2, a2, b2);
  return std::sqrt((l1 - l2) * (l1 - l2) + (a1 - a2) * (a1 - a2) + (b1 - b2) * (b1 - b2));
}

TEST(PdfIccOracle, IccdumpReadsEveryProfile)
{
  FV_REQUIRE_TOOL("iccdump");
  const std::pair<const char*, QByteArray> profiles[] = {
      {"fv-srgb.icc", PdfSrgbIccProfile()}, {"fv-gray.icc", PdfGrayIccProfile()}, {"fv-cmyk.icc", PdfCmykIccProfile()}};
  for (const auto& [name, data] : profiles) {
    const TFvToolResult r = FvTestRunTool(QStringLiteral("iccdump"), {QStringLiteral("-v3"), WriteProfile(name, data)});
    EXPECT_EQ(r.ExitCode, 0) << name << r.Stderr.toStdString();
    // Complaints are looked for in the listing too, as the exit code alone need not reflect them.
    EXPECT_FALSE(r.Stdout.contains("Warning") || r.Stdout.contains("Error")) << name;
    EXPECT_TRUE(r.Stdout.contains("Version      = 2.1.0")) << name;
  }
}

TEST(PdfIccOracle, CmykGridThroughTransiccMatchesOurConversion)
{
  FV_REQUIRE_TOOL("transicc");
  const QString cmyk = WriteProfile("fv-grid-cmyk.icc", PdfCmykIccProfile());
  const QString srgb = WriteProfile("fv-grid-srgb.icc", PdfSrgbIccProfile());
  QByteArray input;
  std::vector<std::array<double, 4>> points;
  // Five steps per ink give 5 * 5 * 5 * 5 = 625 points, including both ends of each ink.
  for (int32_t c = 0; c <= 4; ++c)
    for (int32_t m = 0; m <= 4; ++m)
      for (int32_t y = 0; y <= 4; ++y)
        for (int32_t k = 0; k <= 4; ++k) {
          // Our conversion takes ink from 0 to 1 and transicc takes percent, so step 1 is 0.25
          // here and 25 in the input line. Both lists must be filled in the same order.
          points.push_back({c / 4.0, m / 4.0, y / 4.0, k / 4.0});
          input += QByteArray::number(c * 25) + ' ' + QByteArray::number(m * 25) + ' ' + QByteArray::number(y * 25) +
                   ' ' + QByteArray::number(k * 25) + '\n';
        }
  // Relative colorimetric keeps LittleCMS from any perceptual remapping of the table.
  const auto out = Transicc({QStringLiteral("-t1"), QStringLiteral("-i"), cmyk, QStringLiteral("-o"), srgb}, input);
  ASSERT_EQ(out.size(), points.size());
  double worst = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const TpdfRGB ours = PdfCmykToRgb(points[i][0], points[i][1], points[i][2], points[i][3]);
    // transicc answers in RGB from 0 to 255, hence the division before the comparison.
    worst = std::max(worst, DeltaE(ours.R, ours.G, ours.B, out[i][0] / 255, out[i][1] / 255, out[i][2] / 255));
  }
  // ΔE*ab; the lut8 Lab encoding quantises L to 0.4 and a, b to 1 (measured worst 0.7).
  EXPECT_LT(worst, 1.5);
}

TEST(PdfIccOracle, SrgbAgreesWithFreeSrgbProfile)
{
  FV_REQUIRE_TOOL("transicc");
  const QString reference = QStringLiteral("/usr/share/color/icc/sRGB.icc");
  if (!QFile::exists(reference)) FV_TEST_MISSING("icc-profiles-free missing");
  const QString ours = WriteProfile("fv-cmp-srgb.icc", PdfSrgbIccProfile());
  QByteArray input;
  std::vector<std::array<int32_t, 3>> colours;
  // Steps of 51 reach 255 exactly, giving six values per channel and 216 colours with black and
  // white among them.
  for (int32_t r = 0; r <= 255; r += 51)
    for (int32_t g = 0; g <= 255; g += 51)
      for (int32_t b = 0; b <= 255; b += 51) {
        colours.push_back({r, g, b});
        input += QByteArray::number(r) + ' ' + QByteArray::number(g) + ' ' + QByteArray::number(b) + '\n';
      }
  // Both runs end in transicc's built-in Lab space, so the source profile is the only difference
  // between them.
  const auto mine = Transicc({QStringLiteral("-t1"), QStringLiteral("-i"), ours, QStringLiteral("-o"), QStringLiteral("*Lab")}, input);
  const auto theirs = Transicc({QStringLiteral("-t1"), QStringLiteral("-i"), reference, QStringLiteral("-o"), QStringLiteral("*Lab")}, input);
  ASSERT_EQ(mine.size(), colours.size());
  ASSERT_EQ(theirs.size(), colours.size());
  double worst = 0;
  for (size_t i = 0; i < colours.size(); ++i) {
    // The values are Lab already, so they are subtracted directly; DeltaE expects sRGB.
    const double dl = mine[i][0] - theirs[i][0], da = mine[i][1] - theirs[i][1], db = mine[i][2] - theirs[i][2];
    worst = std::max(worst, std::sqrt(dl * dl + da * da + db * db));
  }
  // ΔE*ab; the two differ in curve sampling and matrix rounding only (measured worst 0.05).
  EXPECT_LT(worst, 0.5);
}

}  // namespace
