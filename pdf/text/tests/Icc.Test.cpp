/*
 * Checks ICC profile reading and colour conversion against values worked out by hand, using small
 * profiles assembled in memory. Profile bytes go through the TpdfIccProfile constructor, which
 * raises on malformed data, or through Load, which answers null when no usable conversion results.
 * Two parameter tables drive the parsing and tone curve checks; the later tests cover lookup
 * tables, both conversion directions, descriptions and the Lab formulas. The test cases share no
 * mutable state, so they can run in any order.
 */
#include "pdf/text/Folvane.Icc.h"

#include "pdf/text/tests/Icc.TestProfiles.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <functional>
#include <string>

using namespace icctest;

namespace {

// Turns the constructor's outcome into a comparable string. Success gives a null QString, which
// compares equal to the empty string that the table uses for "no error".
QString CreateError(const QByteArray& AData)
{
  try {
    TpdfIccProfile profile(AData);
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

QByteArray Srgb() { return RgbProfile(SrgbPara(), SrgbPara(), SrgbPara()); }

// --- Parsing: what raises, what is usable ---------------------------------------------------

struct TParseCase {
  const char* Name;
  // A function rather than finished bytes, so each profile is built inside its own test run.
  std::function<QByteArray()> Build;
  const char* Error;  // message of Create, "" when it succeeds
  // Whether Load returns a profile. This is separate from Error: a well-formed header without any
  // conversion tags constructs silently, yet Load returns null.
  bool Usable;
};

class PdfIccParse : public testing::TestWithParam<TParseCase> {};

TEST_P(PdfIccParse, CreateAndLoad)
{
  const TParseCase& c = GetParam();
  const QByteArray data = c.Build();
  EXPECT_EQ(CreateError(data), QString::fromUtf8(c.Error));
  // Load has to report broken data as null too; an exception escaping here would fail the case
  // even where the constructor is expected to raise.
  EXPECT_EQ(TpdfIccProfile::Load(data) != nullptr, c.Usable);
}

QByteArray WithAcsp(int ASize)
{
  // ASize must be at least 40, so that the signature at bytes 36 to 39 overwrites zeros and the
  // length stays exactly ASize.
  QByteArray a(ASize, '\0');
  a.replace(36, 4, "acsp");
  return a;
}

// The shortest accepted input is 132 bytes: a 128-byte header plus the 4-byte tag count, hence the
// pair of 131 and 132. The all-zero case has the full length, so only the signature can be the
// reason for its rejection. With 132 bytes the count reads as 0, which is no error but leaves
// nothing to convert with.
const TParseCase kParseCases[] = {
    {"Only131Bytes", [] { return WithAcsp(131); }, "Kein ICC-Profil.", false},
    {"NoAcspAt36", [] { return QByteArray(132, '\0'); }, "Kein ICC-Profil.", false},
    {"HeaderWithoutTags", [] { return WithAcsp(132); }, "", false},
    {"SrgbLikeMatrixTrc", [] { return Srgb(); }, "", true},
    {"GreenParaType5", [] { return RgbProfile(SrgbPara(), Para(5, {1, 1, 1, 1, 1, 1, 1}), SrgbPara()); },
     "ICC: unbekannte para-Kurve.", false},
    {"UnknownCurveType", [] { return RgbProfile(QByteArray("sf32\0\0\0\0\0\0\0\0", 12), SrgbPara(), SrgbPara()); },
     "ICC: Kurventyp sf32.", false},
    {"CurveTableBeyondData",
     [] {
       // Bytes 8 to 11 hold the entry count, high byte first, so changing byte 11 turns 2 into
       // 200. The curve would then need 400 bytes where 4 exist, and kTRC is the last tag in the
       // profile, so no later data can fill the gap.
       QByteArray curve = CurvTable({0, 65535});
       curve[11] = char(200);  // claims 200 entries, holds 2
       return GrayProfile(curve);
     },
     "ICC: unerwartetes Ende.", false},
    {"A2BOfUnknownTypeKeepsMatrixTrc",
     [] {
       // An unreadable A2B0 must not spoil the rest: the colorants and curves alone still make the
       // profile usable.
       return Profile("mntr", "RGB ", "XYZ ",
                      {{"rXYZ", Xyz(0.436, 0.2225, 0.0139)},
                       {"gXYZ", Xyz(0.3851, 0.7169, 0.0971)},
                       {"bXYZ", Xyz(0.1431, 0.0606, 0.7141)},
                       {"rTRC", SrgbPara()},
                       {"gTRC", SrgbPara()},
                       {"bTRC", SrgbPara()},
                       {"A2B0", QByteArray("XXXX\0\0\0\0\3\3\0\0", 12)}});
     },
     "", true},
    {"OnlyA2B",
     [] { return Profile("prtr", "CMYK", "Lab ", {{"A2B0", Lut16(4, 3, 2, std::vector<double>(48, 0.5))}}); }, "",
     true},
    {"A2BWithTwoOutputsDropped",
     [] { return Profile("prtr", "CMYK", "Lab ", {{"A2B0", Lut16(4, 2, 2, std::vector<double>(32, 0.5))}}); }, "",
     false},
    {"A2BGridBeyondDataDropped",
     [] {
       QByteArray lut = Lut16(4, 3, 2, std::vector<double>(48, 0.5));
       // Byte 10 is the number of grid points per input. 17^4 is 83521 points, with 3 outputs of 2
       // bytes each 501126 bytes, against the 96 present. Unlike a bad curve, a bad table raises
       // nothing; it is dropped, and here no other conversion remains.
       lut[10] = char(17);  // 17^4 grid points claimed
       return Profile("prtr", "CMYK", "Lab ", {{"A2B0", lut}});
     },
     "", false},
    {"A2BTooManyChannelsDropped",
     [] {
       QByteArray lut = Lut16(4, 3, 2, std::vector<double>(48, 0.5));
       // Byte 8 is the number of input channels, raised from 4 to 16.
       lut[8] = char(16);
       return Profile("prtr", "CMYK", "Lab ", {{"A2B0", lut}});
     },
     "", false},
    {"MissingBlueColorant",
     [] {
       // Three curves and two colorants are not enough: the matrix needs all three columns, and an
       // incomplete set counts as no conversion, not as an error.
       return Profile("mntr", "RGB ", "XYZ ",
                      {{"rXYZ", Xyz(0.436, 0.2225, 0.0139)},
                       {"gXYZ", Xyz(0.3851, 0.7169, 0.0971)},
                       {"rTRC", SrgbPara()},
                       {"gTRC", SrgbPara()},
                       {"bTRC", SrgbPara()}});
     },
     "", false},
    {"TagReachingBeyondDataIsAbsent",
     [] {
       // Offset -1 keeps the real position and only the size is false. A tag that does not fit
       // into the data is treated as missing, so the constructor stays silent.
       return Profile("mntr", "GRAY", "XYZ ", {{"kTRC", CurvGamma(0x0233), -1, 100000}});
     },
     "", false},
    {"TagAtOffsetZeroIsAbsent", [] { return Profile("mntr", "GRAY", "XYZ ", {{"kTRC", CurvGamma(0x0233), 0, -1}}); },
     "", false},
    {"FirstEntryOfASignatureDecides",
     [] {
       // The offset is far outside the data while the size, 14, is the true one. The intact second
       // kTRC must not be used as a substitute, otherwise the profile would become usable.
       TTag broken{"kTRC", CurvGamma(0x0233), 0x7FFFFFF0, 14};
       return Profile("mntr", "GRAY", "XYZ ", {broken, {"kTRC", CurvGamma(0x0233)}});
     },
     "", false},
    {"HugeTagCountReadsWhatIsThere",
     [] {
       QByteArray p = GrayProfile(CurvGamma(0x0233));
       // Overwrites the tag count right after the 128-byte header. The three real entries still
       // come first, so kTRC is found despite the absurd count.
       p.replace(128, 4, QByteArray("\xff\xff\xff\xff", 4));
       return p;
     },
     "", true},
};

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Icc, PdfIccParse, testing::ValuesIn(kParseCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfIcc, HeaderFields)
{
  TpdfIccProfile rgb(Srgb());
  // Signatures keep their padding blank; comparing with "RGB" would fail.
  EXPECT_EQ(rgb.ColorSpace(), QStringLiteral("RGB "));
  EXPECT_EQ(rgb.Pcs(), QStringLiteral("XYZ "));
  EXPECT_EQ(rgb.DeviceClass(), QStringLiteral("mntr"));
  EXPECT_EQ(rgb.Channels(), 3);
  EXPECT_EQ(TpdfIccProfile(GrayProfile(CurvIdentity())).Channels(), 1);
  EXPECT_EQ(TpdfIccProfile(CmykProfile()).Channels(), 4);
  // There are no tags at all here, so the channel count can only come from the colour space in the
  // header. The constructor is used because Load would return null.
  EXPECT_EQ(TpdfIccProfile(Profile("scnr", "YCbr", "XYZ ", {})).Channels(), 3);
}

// --- Tone curves, seen through a grey profile (Y = curve value) -----------------------------

struct TCurveCase {
  const char* Name;
  QByteArray Curve;
  // May lie outside 0..1, to check that inputs are clamped.
  double In;
  double Expected;
};

class PdfIccCurve : public testing::TestWithParam<TCurveCase> {};

TEST_P(PdfIccCurve, Eval)
{
  const TCurveCase& c = GetParam();
  const std::unique_ptr<TpdfIccProfile> p = TpdfIccProfile::Load(GrayProfile(c.Curve));
  ASSERT_TRUE(p);
  const double in[1] = {c.In};
  const TpdfXYZ xyz = p->ToXYZ(in);
  // A grey value scales the D50 white, so Y is the curve result itself and X and Z follow in
  // proportion: a result of 0.25 gives X 0.24105 and Z 0.20623.
  EXPECT_NEAR(xyz.Y, c.Expected, 1e-4);
  EXPECT_NEAR(xyz.X, 0.9642 * c.Expected, 1e-4);
  EXPECT_NEAR(xyz.Z, 0.8249 * c.Expected, 1e-4);
}

// Worked values: gamma 0x0233 is 563/256 = 2.19921875. In the three-point table 0.25 falls halfway
// between 0 and 20000. Type 1 gives (0.6 - 0.2)^2 = 0.16 and is 0 below its break at 0.2; with
// slope 0 that break would be a division by zero, so the power part applies everywhere. The
// negative base is -0.5 + 0.2 = -0.3, whose root is not a number, and must yield 0. Type 4 gives
// 0.3 + 0.1 + 0.05 = 0.45 above 0.5, and 0.2 * 0.4 + 0.01 = 0.09 below.
const TCurveCase kCurveCases[] = {
    {"CurvCountZeroIsIdentity", CurvIdentity(), 0.3, 0.3},
    {"CurvCountOneIsPower", CurvGamma(0x0233), 0.5, std::pow(0.5, 2.19921875)},
    {"CurvZeroGammaIsIdentity", CurvGamma(0), 0.3, 0.3},
    {"CurvTableLinear", CurvTable({0, 65535}), 0.25, 0.25},
    {"CurvTableInterpolates", CurvTable({0, 20000, 65535}), 0.25, 10000 / 65535.0},
    {"CurvTableEnd", CurvTable({0, 20000, 65535}), 1, 1},
    {"InputClamped", CurvTable({0, 20000, 65535}), 7, 1},
    {"NegativeInputClamped", CurvGamma(0x0100), -2, 0},
    {"ParaType0", Para(0, {2}), 0.5, 0.25},
    {"ParaType1Above", Para(1, {2, 1, -0.2}), 0.6, 0.16},
    {"ParaType1Below", Para(1, {2, 1, -0.2}), 0.1, 0},
    {"ParaType1SlopeZero", Para(1, {2, 0, 0.5}), 0.1, 0.25},
    {"ParaType2", Para(2, {1, 1, -0.2, 0.1}), 0.5, 0.4},
    {"ParaType2Below", Para(2, {1, 1, -0.2, 0.1}), 0.1, 0.1},
    {"ParaType2SlopeZeroNegativeOffset", Para(2, {1, 0, -0.5, 0.3}), 0.9, 0.3},
    {"ParaType3Srgb", SrgbPara(), 0.5, 0.21404},
    {"ParaType3Linear", SrgbPara(), 0.02, 0.02 / 12.92},
    {"ParaType3NegativeBase", Para(3, {0.5, -1, 0.2, 0, 0}), 0.5, 0},
    {"ParaType4", Para(4, {1, 0.5, 0.1, 0.2, 0.5, 0.05, 0.01}), 0.6, 0.45},
    {"ParaType4Below", Para(4, {1, 0.5, 0.1, 0.2, 0.5, 0.05, 0.01}), 0.4, 0.09},
    {"ParaResultClamped", Para(4, {1, 0.5, 0.1, 0.2, 0.5, 3, 0.01}), 0.6, 1},
};

INSTANTIATE_TEST_SUITE_P(Icc, PdfIccCurve, testing::ValuesIn(kCurveCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfIccCurveInverse, TablePointsWithinBisectionPrecision)
{
  TpdfIccCurve rising;
  // With Gamma at 0 the table, or below the parametric type, supplies the values.
  rising.Gamma = 0;
  rising.Table = {0, 0.05, 0.3, 0.31, 0.9, 1};
  // Six points are spaced 1/5 apart, so the value 0.3 at index 2 must lead back to 0.4. The uneven
  // steps include a nearly flat one, 0.3 to 0.31, where a coarse search would miss the position.
  for (size_t i = 0; i < rising.Table.size(); ++i)
    EXPECT_NEAR(rising.Inverse(rising.Table[i]), double(i) / 5, std::ldexp(1.0, -40)) << i;

  TpdfIccCurve falling;
  falling.Gamma = 0;
  falling.Table = {1, 0.6, 0};
  // The search has to notice that the table falls: 0.6 sits at index 1 of 0..2, which is 0.5.
  EXPECT_NEAR(falling.Inverse(0.6), 0.5, std::ldexp(1.0, -40));

  TpdfIccCurve power;
  power.Gamma = 2;
  EXPECT_DOUBLE_EQ(power.Inverse(0.25), 0.5);
  EXPECT_DOUBLE_EQ(power.Inverse(4), 1);  // clamped

  TpdfIccCurve para;
  para.Gamma = 0;
  para.ParaType = 0;
  para.Params[0] = 2;
  EXPECT_NEAR(para.Inverse(0.25), 0.5, 1e-11);
}

// --- Lookup tables --------------------------------------------------------------------------

TEST(PdfIccLut, ReadAndEvaluateEveryKind)
{
  // A 2-point grid RGB -> XYZ whose CLUT holds the corner positions: the table is trilinear in
  // its inputs, so the output equals the input (in the 1/65535 encoding steps of the CLUT).
  std::vector<double> corners;
  // The blue loop is innermost because the last input varies fastest in the table. Each of the 8
  // points stores its own coordinates, 24 values in all.
  for (int r = 0; r < 2; ++r)
    for (int g = 0; g < 2; ++g)
      for (int b = 0; b < 2; ++b) corners.insert(corners.end(), {double(r), double(g), double(b)});
  // Three different values, so that swapped channels show up as wrong results.
  const double in[3] = {0.2, 0.5, 0.9};

  for (const auto& [name, lut] : std::vector<std::pair<const char*, QByteArray>>{
           {"lut16", Lut16(3, 3, 2, corners)},
           {"lut8", Lut8(3, 3, 2, corners)},
           {"lutAtoB", LutAB(true, 3, 3, {2, 2, 2}, corners)},
           {"lutAtoBMatrix", LutAB(true, 3, 3, {2, 2, 2}, corners, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})}}) {
    SCOPED_TRACE(name);
    TpdfIccProfile p(Profile("scnr", "RGB ", "XYZ ", {{"A2B0", lut}}));
    ASSERT_TRUE(p.A2B());
    const std::vector<double> out = p.A2B()->Eval(in);
    ASSERT_EQ(out.size(), 3u);
    // The std::string makes this a comparison of text instead of pointers. lut8 stores its values
    // in steps of 1/255, about 0.004, hence the wider tolerance.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[size_t(i)], in[i], name == std::string("lut8") ? 0.01 : 1e-4);
  }

  // Kinds and the matrix rule of lut16: the matrix applies only PCS to device with an XYZ PCS.
  TpdfIccProfile xyzPcs(Profile("mntr", "RGB ", "XYZ ",
                                {{"A2B0", Lut16(3, 3, 2, corners, {0, 0, 0, 0, 0, 0, 0, 0, 0})},
                                 {"B2A0", Lut16(3, 3, 2, corners, {0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5})}}));
  ASSERT_TRUE(xyzPcs.A2B() && xyzPcs.B2A());
  // The matrix in A2B0 is all zeros, so applying it by mistake would wipe out every colour.
  EXPECT_FALSE(xyzPcs.A2B()->HasMatrix);
  EXPECT_TRUE(xyzPcs.B2A()->HasMatrix);
  // The flag follows the table type, not the PCS: it is set for lut16 although this profile
  // connects through XYZ.
  EXPECT_TRUE(xyzPcs.A2B()->LegacyLab);
  // The halving matrix takes 0.9 to 0.45, which proves that it is really applied.
  EXPECT_NEAR(xyzPcs.B2A()->Eval(in)[2], 0.45, 1e-4);
  TpdfIccProfile labPcs(Profile("mntr", "RGB ", "Lab ", {{"B2A0", Lut16(3, 3, 2, corners, {0, 0, 0, 0, 0, 0, 0, 0, 0})}}));
  EXPECT_FALSE(labPcs.B2A()->HasMatrix);

  TpdfIccProfile ab(Profile("mntr", "RGB ", "XYZ ", {{"A2B0", LutAB(true, 3, 3, {2, 2, 2}, corners)},
                                                       {"B2A0", LutAB(false, 3, 3, {2, 2, 2}, corners)}}));
  // Kind tells the two directions of the newer table type apart: 1 from device to PCS, 2 back from
  // it.
  EXPECT_EQ(ab.A2B()->Kind, 1);
  EXPECT_EQ(ab.B2A()->Kind, 2);
  EXPECT_FALSE(ab.A2B()->LegacyLab);
  EXPECT_EQ(ab.A2B()->Grid, (std::vector<int32_t>{2, 2, 2}));

  // Matrix with offsets in an lutAtoB table, each result clamped.
  TpdfIccProfile offsets(Profile("scnr", "RGB ", "XYZ ",
                                 {{"A2B0", LutAB(true, 3, 3, {}, {}, {0.5, 0, 0, 0, 1, 0, 0, 0, 2, 0.1, 0, 0})}}));
  const std::vector<double> o = offsets.A2B()->Eval(in);
  // There is no grid in this table, only curves and matrix: 0.5 * 0.2 + 0.1 = 0.2, then 0.5
  // unchanged, and 2 * 0.9 = 1.8 cut to 1.
  EXPECT_NEAR(o[0], 0.2, 1e-4);
  EXPECT_NEAR(o[1], 0.5, 1e-4);
  EXPECT_NEAR(o[2], 1, 1e-4);
}

TEST(PdfIccLut, CornerOrderLastInputFastest)
{
  // One output; grid point value = its number / 7.
  std::vector<double> clut;
  for (int i = 0; i < 8; ++i) clut.push_back(i / 7.0);
  TpdfIccLut lut;
  lut.InChannels = 3;
  lut.OutChannels = 1;
  // The product of the grid sizes times OutChannels has to match the length of Clut, here 8 * 1.
  lut.Grid = {2, 2, 2};
  lut.Clut = clut;
  const double lastOnly[3] = {0, 0, 1}, firstOnly[3] = {1, 0, 0};
  // The number of a point is 4 * first + 2 * second + third, so the last input alone reaches point
  // 1 and the first alone point 4.
  EXPECT_NEAR(lut.Eval(lastOnly)[0], 1 / 7.0, 1e-12);
  EXPECT_NEAR(lut.Eval(firstOnly)[0], 4 / 7.0, 1e-12);
  const double missing[1] = {1};
  EXPECT_NEAR(lut.Eval(missing)[0], 4 / 7.0, 1e-12);  // missing inputs count as 0
}

// --- Conversions ----------------------------------------------------------------------------

TEST(PdfIccConvert, ToXyzRulesAndPcsEncodings)
{
  // Matrix/TRC: white is the sum of the colorants (the published sRGB colorants meet D50
  // within 4e-4).
  TpdfIccProfile rgb(Srgb());
  const double white[3] = {1, 1, 1};
  const TpdfXYZ w = rgb.ToXYZ(white);
  EXPECT_NEAR(w.X, 0.9642, 4e-4);
  EXPECT_NEAR(w.Y, 1.0, 4e-4);
  // The Z colorants add up to 0.82521, about 3.1e-4 from the D50 value, so a tighter tolerance
  // would fail.
  EXPECT_NEAR(w.Z, 0.8249, 4e-4);

  // PCS encodings of an lutAtoB table whose output is a constant (2-point grid, one value).
  auto constant = [](const char* APcs, bool ALegacy, double Q0, double Q1, double Q2) {
    std::vector<double> clut;
    // Both grid points hold the same values, so the input of 0.5 has no influence on the result.
    for (int i = 0; i < 2; ++i) clut.insert(clut.end(), {Q0, Q1, Q2});
    const QByteArray lut = ALegacy ? Lut16(1, 3, 2, clut) : LutAB(true, 1, 3, {2}, clut);
    TpdfIccProfile p(Profile("scnr", "GRAY", APcs, {{"A2B0", lut}}));
    const double in[1] = {0.5};
    return p.ToXYZ(in);
  };
  const TpdfXYZ xyz = constant("XYZ ", false, 0.5, 0.25, 0.125);
  // Full scale in the XYZ encoding is 65535/32768, just under 2, so a stored 0.5 means about 1.0.
  EXPECT_NEAR(xyz.X, 0.5 * 65535 / 32768, 1e-4);
  EXPECT_NEAR(xyz.Y, 0.25 * 65535 / 32768, 1e-4);
  // Lab 100/0/0 is the D50 white in both encodings.
  const TpdfXYZ labWhite = constant("Lab ", false, 1, 128 / 255.0, 128 / 255.0);
  // In this encoding a and b are value * 255 - 128, so 128/255 is exactly 0.
  EXPECT_NEAR(labWhite.X, 0.9642, 2e-4);
  EXPECT_NEAR(labWhite.Y, 1, 2e-4);
  EXPECT_NEAR(labWhite.Z, 0.8249, 2e-4);
  // The legacy encoding puts L = 100 at 65280, not 65535, and a = b = 0 at 32768. Reading it with
  // the newer scale would make white slightly too dark.
  const TpdfXYZ legacyWhite = constant("Lab ", true, 65280 / 65535.0, 32768 / 65535.0, 32768 / 65535.0);
  EXPECT_NEAR(legacyWhite.X, 0.9642, 2e-4);
  EXPECT_NEAR(legacyWhite.Y, 1, 2e-4);
  EXPECT_NEAR(legacyWhite.Z, 0.8249, 2e-4);

  // A profile without any forward direction raises.
  TpdfIccProfile none(WithAcsp(132));
  try {
    none.ToXYZ(white);
    // FAIL leaves the test; without it a call that does not raise would pass unnoticed.
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("ICC: keine Umrechnung zum Verbindungsraum."));
  }
}

TEST(PdfIccConvert, FromXyzDirections)
{
  std::vector<double> out;
  // Matrix/TRC round trip.
  TpdfIccProfile rgb(Srgb());
  const double in[3] = {0.2, 0.6, 0.9};
  ASSERT_TRUE(rgb.FromXYZ(rgb.ToXYZ(in), out));
  ASSERT_EQ(out.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[size_t(i)], in[i], 1e-6);
  EXPECT_TRUE(rgb.CanFromXYZ());

  // Singular colorant matrix: no way back.
  TpdfIccProfile singular(RgbProfile(SrgbPara(), SrgbPara(), SrgbPara(), 0));
  // CanFromXYZ only says that the tags for a way back are there. The zero colorants cannot be
  // inverted, so callers must also check the result of FromXYZ.
  EXPECT_TRUE(singular.CanFromXYZ());
  EXPECT_FALSE(singular.FromXYZ({0.5, 0.5, 0.5}, out));
  // The vector still held three values from the round trip above; a failed call has to clear them.
  EXPECT_TRUE(out.empty());

  // Grey: the inverse curve of Y.
  TpdfIccProfile gray(GrayProfile(CurvGamma(0x0200)));
  // Only Y counts: the gamma is 2, so 0.25 gives 0.5 whatever X and Z are.
  ASSERT_TRUE(gray.FromXYZ({0.2, 0.25, 0.2}, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0], 0.5, 1e-9);

  // Only A2B0: usable, but no way back.
  const std::unique_ptr<TpdfIccProfile> onlyA2B =
      TpdfIccProfile::Load(Profile("prtr", "CMYK", "Lab ", {{"A2B0", Lut16(4, 3, 2, std::vector<double>(48, 0.5))}}));
  ASSERT_TRUE(onlyA2B);
  EXPECT_FALSE(onlyA2B->CanFromXYZ());
  EXPECT_FALSE(onlyA2B->FromXYZ({0.5, 0.5, 0.5}, out));

  // B2A0 wins over the matrix/TRC set on the way back; the matrix wins on the way there.
  std::vector<double> constant(8 * 3, 0.25);
  TpdfIccProfile both(Profile("mntr", "RGB ", "XYZ ",
                              {{"rXYZ", Xyz(0.4361, 0.2225, 0.0139)},
                               {"gXYZ", Xyz(0.3851, 0.7169, 0.0971)},
                               {"bXYZ", Xyz(0.1431, 0.0606, 0.7141)},
                               {"rTRC", CurvIdentity()},
                               {"gTRC", CurvIdentity()},
                               {"bTRC", CurvIdentity()},
                               {"A2B0", Lut16(3, 3, 2, constant)},
                               {"B2A0", Lut16(3, 3, 2, constant)}}));
  ASSERT_TRUE(both.FromXYZ({0.3, 0.3, 0.3}, out));
  // Every point of B2A0 holds 0.25, so this result shows that the table was used.
  EXPECT_NEAR(out[0], 0.25, 1e-4);
  // The matrix gives 0.0445 + 0.43014 + 0.05454 = 0.52918, while A2B0 would give about 0.5, well
  // outside the tolerance.
  EXPECT_NEAR(both.ToXYZ(in).Y, 0.2225 * 0.2 + 0.7169 * 0.6 + 0.0606 * 0.9, 1e-4);
}

TEST(PdfIccConvert, SrgbLikeness)
{
  EXPECT_TRUE(TpdfIccProfile(GrayProfile(CurvGamma(0x0233))).IsSRgbLike());   // Y(0.5) about 0.218
  EXPECT_FALSE(TpdfIccProfile(GrayProfile(CurvIdentity())).IsSRgbLike());      // Y(0.5) = 0.5
  EXPECT_TRUE(TpdfIccProfile(Srgb()).IsSRgbLike());
  EXPECT_FALSE(TpdfIccProfile(RgbProfile(CurvIdentity(), CurvIdentity(), CurvIdentity())).IsSRgbLike());
  // The curves match sRGB, but with colorants scaled by 0.8 white reaches only Y = 0.8.
  EXPECT_FALSE(TpdfIccProfile(RgbProfile(SrgbPara(), SrgbPara(), SrgbPara(), 0.8)).IsSRgbLike());
  EXPECT_FALSE(TpdfIccProfile(CmykProfile()).IsSRgbLike());
  // Matrix/TRC tags in a profile whose colour space is not RGB: ToXYZ raises inside the test.
  EXPECT_FALSE(TpdfIccProfile(Profile("mntr", "GRAY", "XYZ ",
                                      {{"rXYZ", Xyz(0.436, 0.2225, 0.0139)},
                                       {"gXYZ", Xyz(0.3851, 0.7169, 0.0971)},
                                       {"bXYZ", Xyz(0.1431, 0.0606, 0.7141)},
                                       {"rTRC", SrgbPara()},
                                       {"gTRC", SrgbPara()},
                                       {"bTRC", SrgbPara()}}))
                   .IsSRgbLike());
}

TEST(PdfIccDescription, TextTypes)
{
  EXPECT_EQ(TpdfIccProfile(Srgb()).Description(), QStringLiteral("Test RGB"));
  // The single byte FC must come back as ü, so the text cannot be read as UTF-8, where that byte
  // is invalid.
  EXPECT_EQ(TpdfIccProfile(Profile("mntr", "GRAY", "XYZ ", {{"desc", Desc("Gr\xfc" "n")}})).Description(),
            QStringLiteral("Grün"));
  EXPECT_EQ(TpdfIccProfile(Profile("mntr", "GRAY", "XYZ ",
                                   {{"desc", Mluc({{"deDE", QStringLiteral("Graustufen für Druck")},
                                                   {"enUS", QStringLiteral("Greyscale for print")}})}}))
                .Description(),
            QStringLiteral("Graustufen für Druck"));
  EXPECT_EQ(TpdfIccProfile(WithAcsp(132)).Description(), QString());
  // A description tag of a type that holds no text gives an empty string, not an error.
  EXPECT_EQ(TpdfIccProfile(Profile("mntr", "GRAY", "XYZ ", {{"desc", Xyz(1, 1, 1)}})).Description(), QString());

  // A text that lies beyond the data raises to the caller.
  QByteArray mluc = Mluc({{"deDE", QStringLiteral("abc")}});
  // The first record starts at byte 16 with its locale; its length is in bytes 20 to 23, so the
  // low byte changes from 6 to 127.
  mluc[23] = char(0x7f);  // the first record claims 127 bytes
  // Stands outside the try block because construction must succeed: the text is checked only when
  // Description is called.
  TpdfIccProfile broken(Profile("mntr", "GRAY", "XYZ ", {{"desc", mluc}}));
  try {
    broken.Description();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("ICC: unerwartetes Ende."));
  }
}

TEST(PdfIccLab, RoundTrip)
{
  double L, a, b;
  PdfXyzToLab({0.9642, 1, 0.8249}, L, a, b);
  EXPECT_NEAR(L, 100, 1e-9);
  EXPECT_NEAR(a, 0, 1e-9);
  EXPECT_NEAR(b, 0, 1e-9);
  // The second colour is so dark that all three ratios to white lie below about 0.00886, where Lab
  // uses its linear part; the other two use the cube root. Both branches must invert each other to
  // 1e-12.
  for (const TpdfXYZ x : {TpdfXYZ{0.2, 0.1, 0.05}, TpdfXYZ{0.001, 0.002, 0.003}, TpdfXYZ{0.5, 0.7, 0.9}}) {
    PdfXyzToLab(x, L, a, b);
    const TpdfXYZ back = PdfLabToXyz(L, a, b);
    EXPECT_NEAR(back.X, x.X, 1e-12);
    EXPECT_NEAR(back.Y, x.Y, 1e-12);
    EXPECT_NEAR(back.Z, x.Z, 1e-12);
  }
}

}  // namespace
