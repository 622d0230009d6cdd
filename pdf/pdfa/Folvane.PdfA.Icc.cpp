/*
 * Builds ICC profiles in memory as big-endian bytes and judges from a profile's header whether it
 * suits a PDF/A part. The colour conversions fill curves and lookup tables, the tag builders wrap
 * those in type signatures, and the assembly code puts header, tag table and padded tag data
 * together. Grey and CMYK go through IccBuildProfile, while sRGB computes its own offsets. In both
 * cases the header is written first with size zero, and the size is patched in after the last tag.
 * The same white point and matrix feed the header, the tags and the conversions, so a change to
 * them alters all three together.
 */
#include "pdf/pdfa/Folvane.PdfA.Icc.h"

#include "pdf/text/Folvane.Cmyk.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cmath>

namespace {

// The rows of kM sum to 0.96422, 1.0 and 0.82521, close to this white, so sRGB white converts to L
// 100 with a and b within about 0.03 of zero. A new matrix needs a matching white, or greys take
// on a tint.
constexpr double kWhiteX = 0.9642;
constexpr double kWhiteY = 1.0;
constexpr double kWhiteZ = 0.8249;
// sRGB to XYZ, adapted to D50.
constexpr double kM[3][3] = {{0.4360747, 0.3850649, 0.1430804},
                             {0.2225045, 0.7168786, 0.0606169},
                             {0.0139322, 0.0971045, 0.7141733}};
// LabF switches from cube root to straight line here. kKappa times kEpsilon is 8, so at the switch
// both branches give (8 + 16) / 116 = 0.2069 and the curve has no jump.
constexpr double kEpsilon = 0.008856451679035631;
constexpr double kKappa = 903.2962962962963;

// Most significant byte first, as ICC requires: 0x02100000 becomes 02 10 00 00. The shifts make
// the result independent of the machine's byte order.
void PutU32(QByteArray& AData, uint32_t AValue)
{
  AData.append(static_cast<char>(AValue >> 24));
  AData.append(static_cast<char>(AValue >> 16));
  AData.append(static_cast<char>(AValue >> 8));
  AData.append(static_cast<char>(AValue));
}

void PutU16(QByteArray& AData, uint32_t AValue)
{
  AData.append(static_cast<char>(AValue >> 8));
  AData.append(static_cast<char>(AValue));
}

uint32_t S15Of(double AValue)
{
  return static_cast<uint32_t>(static_cast<int64_t>(FvRoundHalfEven(AValue * 65536.0)));
}

uint8_t ByteOf(double AValue)
{
  return static_cast<uint8_t>(FvRoundHalfEven(std::clamp(AValue, 0.0, 1.0) * 255.0));
}

// The 128-byte header with size 0; the caller patches the size.
template <class TWriter> void WriteHeader(TWriter& AOut, const char* AClass, const char* ASpace, const char* APcs)
{
  AOut.U32(0);
  AOut.U32(0);
  // Version 2.1. The first of these bytes lands at offset 8, where PdfIccProfileAllowed reads the
  // major version.
  AOut.U32(0x02100000);
  AOut.Sig(AClass);
  AOut.Sig(ASpace);
  AOut.Sig(APcs);
  // A constant creation time instead of the clock keeps two builds of a profile byte for byte
  // equal.
  for (const uint32_t v : {2026u, 1u, 1u, 0u, 0u, 0u}) AOut.U16(v);
  AOut.Sig("acsp");
  for (int32_t i = 0; i < 6; ++i) AOut.U32(0);  // platform, flags, manufacturer, model, attributes (8)
  AOut.U32(0);                                  // perceptual
  AOut.S15(kWhiteX);
  AOut.S15(kWhiteY);
  AOut.S15(kWhiteZ);
  // These 48 bytes bring the header from 80 to 128 bytes. The data offsets in IccBuildProfile and
  // PdfSrgbIccProfile start from 132, this length plus the tag count, so a field added or dropped
  // here shifts every tag away from its offset.
  for (int32_t i = 0; i < 12; ++i) AOut.U32(0);  // creator, profile ID, reserved
}

// Converts the RGB triples of the CMYK table to Lab bytes without reordering them, so the table
// itself must run with the last ink changing fastest, as lut8 reads it. The caller declares 9 grid
// points for 4 inks, which calls for 9 * 9 * 9 * 9 * 3 = 19,683 bytes. A triple of 255, 255, 255
// becomes 255, 128, 128.
QByteArray CmykA2BClut()
{
  QByteArray clut;
  clut.reserve(kPdfCmykTableSize);
  for (int32_t i = 0; i < kPdfCmykTableSize; i += 3) {
    double l = 0, a = 0, b = 0;
    SrgbToLab(kPdfCmykTable[i] / 255.0, kPdfCmykTable[i + 1] / 255.0, kPdfCmykTable[i + 2] / 255.0, l, a, b);
    for (int32_t ch = 0; ch < 3; ++ch) clut.append(static_cast<char>(LabToByte(l, a, b, ch)));
  }
  return clut;
}

QByteArray CmykB2AClut()
{
  QByteArray clut;
  clut.reserve(17 * 17 * 17 * 4);
  // L is the slowest and b the fastest axis, the order lut8 prescribes for its inputs; swapping
  // loops would exchange the axes. 17 * 17 * 17 nodes with four inks make 19,652 bytes.
  for (int32_t iL = 0; iL <= 16; ++iL)
    for (int32_t ia = 0; ia <= 16; ++ia)
      for (int32_t ib = 0; ib <= 16; ++ib) {
        double r = 0, g = 0, b = 0;
        // Node 0 stands for a or b = -128 and node 16 for 127, matching the byte encoding in
        // LabToByte. Node 8 is therefore -0.5, so exact neutral lies between two nodes.
        LabToSrgb(iL / 16.0 * 100.0, ia / 16.0 * 255.0 - 128.0, ib / 16.0 * 255.0 - 128.0, r, g, b);
        // All the grey goes into black, leaving at least one of the other inks at zero. RGB 0.8,
        // 0.4, 0.2 gives k = 0.2, c = 0, m = 0.4 / 0.8 = 0.5 and y = 0.6 / 0.8 = 0.75.
        const double k = 1.0 - std::max({r, g, b});
        double c = 0, m = 0, y = 0;
        // Full black would divide by zero; its three colour inks stay at 0.
        if (k < 1.0) {
          c = (1.0 - r - k) / (1.0 - k);
          m = (1.0 - g - k) / (1.0 - k);
          y = (1.0 - b - k) / (1.0 - k);
        }
        for (const double v : {c, m, y, k}) clut.append(static_cast<char>(ByteOf(v)));
      }
  return clut;
}

const QByteArray kCopyright = QByteArrayLiteral("No copyright, use freely");

}  // namespace

// --- writers -------------------------------------------------------------------------------

void TIcc::U8(uint32_t AValue) { Data.append(static_cast<char>(AValue)); }
void TIcc::U16(uint32_t AValue) { PutU16(Data, AValue); }
void TIcc::U32(uint32_t AValue) { PutU32(Data, AValue); }
// Copies exactly four bytes and looks for no terminator, so the pointer must have four readable
// bytes and short signatures need their trailing blank, as in "XYZ ".
void TIcc::Sig(const char* ASig) { Data.append(ASig, 4); }
void TIcc::S15(double AValue) { PutU32(Data, S15Of(AValue)); }
void TIcc::Zero(int32_t ACount) { Data.append(ACount, '\0'); }

void TIccWriter::U16(uint32_t AValue) { PutU16(Data, AValue); }
void TIccWriter::U32(uint32_t AValue) { PutU32(Data, AValue); }
void TIccWriter::Sig(const char* ASig) { Data.append(ASig, 4); }
void TIccWriter::S15(double AValue) { PutU32(Data, S15Of(AValue)); }
void TIccWriter::Pad4()
{
  while (Data.size() % 4 != 0) Data.append('\0');
}
// Overwrites bytes already present, so APos + 3 must lie inside Data. It serves to fill in the
// profile size once the last tag is appended.
void TIccWriter::PutU32At(int32_t APos, uint32_t AValue)
{
  Data[APos] = static_cast<char>(AValue >> 24);
  Data[APos + 1] = static_cast<char>(AValue >> 16);
  Data[APos + 2] = static_cast<char>(AValue >> 8);
  Data[APos + 3] = static_cast<char>(AValue);
}

// --- colour conversions --------------------------------------------------------------------

double SrgbToLinear(double AValue)
{
  // No clamping here, so callers keep AValue in 0..1. An input of 0.5 decodes to about 0.214.
  return AValue <= 0.04045 ? AValue / 12.92 : std::pow((AValue + 0.055) / 1.055, 2.4);
}

// The clamp comes first because many nodes of the Lab grid lie outside the sRGB gamut; they are
// cut to the nearest limit channel by channel.
double LinearToSrgb(double AValue)
{
  const double v = std::clamp(AValue, 0.0, 1.0);
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

double LabF(double AT) { return AT > kEpsilon ? std::cbrt(AT) : (kKappa * AT + 16.0) / 116.0; }

// Tests the cube against the same threshold LabF applies to its input, so both functions change
// branch at the same point and undo each other. 0.5 gives 0.125; values below 16 / 116 give a
// small negative result, which LinearToSrgb later cuts to 0.
double LabFInverse(double AT)
{
  const double t3 = AT * AT * AT;
  return t3 > kEpsilon ? t3 : (116.0 * AT - 16.0) / kKappa;
}

// Decodes to linear light, goes to XYZ and scales by the white point. For a grey the three scaled
// values nearly agree, so the differences behind a and b vanish. L depends on Y alone.
void SrgbToLab(double AR, double AG, double AB, double& AL, double& Aa, double& Ab)
{
  const double r = SrgbToLinear(AR), g = SrgbToLinear(AG), b = SrgbToLinear(AB);
  const double x = kM[0][0] * r + kM[0][1] * g + kM[0][2] * b;
  const double y = kM[1][0] * r + kM[1][1] * g + kM[1][2] * b;
  const double z = kM[2][0] * r + kM[2][1] * g + kM[2][2] * b;
  const double fy = LabF(y / kWhiteY);
  AL = 116.0 * fy - 16.0;
  Aa = 500.0 * (LabF(x / kWhiteX) - fy);
  Ab = 200.0 * (fy - LabF(z / kWhiteZ));
}

void LabToSrgb(double AL, double Aa, double Ab, double& AR, double& AG, double& AB)
{
  const double fy = (AL + 16.0) / 116.0;
  const double fx = fy + Aa / 500.0;
  const double fz = fy - Ab / 200.0;
  const double x = kWhiteX * LabFInverse(fx), y = kWhiteY * LabFInverse(fy), z = kWhiteZ * LabFInverse(fz);
  // M⁻¹ as adjugate over determinant.
  const auto& m = kM;
  // The inverse is derived from kM on each call, so it follows the matrix without a second table
  // to maintain. The determinant below reuses the first column of this adjugate.
  const double adj[3][3] = {{m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
                             m[0][1] * m[1][2] - m[0][2] * m[1][1]},
                            {m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
                             m[0][2] * m[1][0] - m[0][0] * m[1][2]},
                            {m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
                             m[0][0] * m[1][1] - m[0][1] * m[1][0]}};
  const double det = m[0][0] * adj[0][0] + m[0][1] * adj[1][0] + m[0][2] * adj[2][0];
  AR = LinearToSrgb((adj[0][0] * x + adj[0][1] * y + adj[0][2] * z) / det);
  AG = LinearToSrgb((adj[1][0] * x + adj[1][1] * y + adj[1][2] * z) / det);
  AB = LinearToSrgb((adj[2][0] * x + adj[2][1] * y + adj[2][2] * z) / det);
}

// L is stretched from 0..100 to 0..255, while a and b are shifted by 128: L 50 gives 127.5 and
// rounds to 128, a = 0 gives 128. Any channel other than 0 and 1 is taken as b.
uint8_t LabToByte(double AL, double Aa, double Ab, int32_t AChannel)
{
  double v = 0;
  if (AChannel == 0)
    v = std::clamp(AL, 0.0, 100.0) * 255.0 / 100.0;
  else if (AChannel == 1)
    v = std::clamp(Aa + 128.0, 0.0, 255.0);
  else
    v = std::clamp(Ab + 128.0, 0.0, 255.0);
  return static_cast<uint8_t>(FvRoundHalfEven(v));
}

// --- tag elements --------------------------------------------------------------------------

QByteArray IccDescTag(const QByteArray& AText)
{
  TIcc t;
  t.Sig("desc");
  t.U32(0);
  // The count includes the closing zero byte, so a 17-character text stores 18.
  t.U32(static_cast<uint32_t>(AText.size() + 1));
  t.Data.append(AText);
  t.U8(0);
  // From here on come the empty Unicode and ScriptCode descriptions. They must be present even
  // without text, and the last field has a fixed 67 bytes.
  t.U32(0);
  t.U32(0);
  t.U16(0);
  t.U8(0);
  t.Zero(67);
  return t.Data;
}

QByteArray IccTextTag(const QByteArray& AText)
{
  TIcc t;
  t.Sig("text");
  t.U32(0);
  t.Data.append(AText);
  t.U8(0);
  return t.Data;
}

QByteArray IccXyzTag(double AX, double AY, double AZ)
{
  TIcc t;
  t.Sig("XYZ ");
  t.U32(0);
  t.S15(AX);
  t.S15(AY);
  t.S15(AZ);
  return t.Data;
}

// ACount must be at least 2, since sample i is taken at i / (ACount - 1). The first entry is then
// 0 and the last 65535.
QByteArray IccCurveTag(int32_t ACount)
{
  TIcc t;
  t.Sig("curv");
  t.U32(0);
  t.U32(static_cast<uint32_t>(ACount));
  for (int32_t i = 0; i < ACount; ++i)
    t.U16(static_cast<uint32_t>(FvRoundHalfEven(SrgbToLinear(double(i) / (ACount - 1)) * 65535.0)));
  return t.Data;
}

// AClut is appended as it stands and must hold AGridPoints to the power AInputs, times AOutputs,
// bytes; a reader finds the output tables behind it by that product.
QByteArray IccLut8Tag(int32_t AInputs, int32_t AOutputs, int32_t AGridPoints, const QByteArray& AClut)
{
  TIcc t;
  t.Sig("mft1");
  t.U32(0);
  t.U8(AInputs);
  t.U8(AOutputs);
  t.U8(AGridPoints);
  t.U8(0);
  // Indices 0, 4 and 8 are the diagonal of the 3 x 3 matrix.
  for (int32_t i = 0; i < 9; ++i) t.S15(i % 4 == 0 ? 1.0 : 0.0);
  for (int32_t c = 0; c < AInputs; ++c)
    for (int32_t v = 0; v < 256; ++v) t.U8(v);
  t.Data.append(AClut);
  for (int32_t c = 0; c < AOutputs; ++c)
    for (int32_t v = 0; v < 256; ++v) t.U8(v);
  return t.Data;
}

QByteArray IccBuildProfile(const char* AClass, const char* AColorSpace, const char* APcs,
                           const std::vector<QByteArray>& ASigs, const std::vector<QByteArray>& ATags)
{
  TIcc p;
  WriteHeader(p, AClass, AColorSpace, APcs);
  // With lists of unequal length, the surplus entries of the longer one are dropped.
  const int32_t n = static_cast<int32_t>(std::min(ASigs.size(), ATags.size()));
  p.U32(static_cast<uint32_t>(n));
  // 128 header bytes, 4 for the tag count and 12 per table entry: four tags put the first data at
  // 180. The result is a multiple of four, so padding the area alone keeps the offsets aligned.
  const int32_t dataStart = 132 + 12 * n;
  QByteArray area;
  std::vector<int32_t> offsets(n);
  for (int32_t i = 0; i < n; ++i) {
    offsets[i] = -1;
    // An equal earlier tag already has its final offset, even if it shares one itself, so copying
    // it is enough and the data are stored once.
    for (int32_t j = 0; j < i; ++j)
      if (ATags[j] == ATags[i]) {
        offsets[i] = offsets[j];
        break;
      }
    if (offsets[i] >= 0) continue;
    offsets[i] = dataStart + static_cast<int32_t>(area.size());
    area.append(ATags[i]);
    while (area.size() % 4 != 0) area.append('\0');
  }
  for (int32_t i = 0; i < n; ++i) {
    p.Sig(ASigs[i].constData());
    p.U32(static_cast<uint32_t>(offsets[i]));
    // The table records the length without padding; the padding counts only towards the offsets
    // and the profile size.
    p.U32(static_cast<uint32_t>(ATags[i].size()));
  }
  p.Data.append(area);
  const uint32_t size = static_cast<uint32_t>(p.Data.size());
  for (int32_t i = 0; i < 4; ++i) p.Data[i] = static_cast<char>(size >> (24 - 8 * i));
  return p.Data;
}

// --- the three profiles --------------------------------------------------------------------

QByteArray PdfSrgbIccProfile()
{
  const QByteArray elements[7] = {IccDescTag("sRGB IEC61966-2.1"),
                                  IccTextTag(kCopyright),
                                  IccXyzTag(kWhiteX, kWhiteY, kWhiteZ),
                                  IccXyzTag(kM[0][0], kM[1][0], kM[2][0]),
                                  IccXyzTag(kM[0][1], kM[1][1], kM[2][1]),
                                  IccXyzTag(kM[0][2], kM[1][2], kM[2][2]),
                                  IccCurveTag(1024)};
  // Nine tags on seven elements: the three curves share the last one.
  const char* sigs[9] = {"desc", "cprt", "wtpt", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"};
  const int32_t element[9] = {0, 1, 2, 3, 4, 5, 6, 6, 6};
  int32_t offsets[7];
  int32_t pos = 132 + 12 * 9;
  for (int32_t i = 0; i < 7; ++i) {
    offsets[i] = pos;
    // Rounds up to four exactly as Pad4 does when the elements are written below, 33 to 36 for
    // instance. If the two differed, the table would point into the wrong data.
    pos += (static_cast<int32_t>(elements[i].size()) + 3) / 4 * 4;
  }
  TIccWriter w;
  WriteHeader(w, "mntr", "RGB ", "XYZ ");
  w.U32(9);
  for (int32_t i = 0; i < 9; ++i) {
    w.Sig(sigs[i]);
    w.U32(static_cast<uint32_t>(offsets[element[i]]));
    w.U32(static_cast<uint32_t>(elements[element[i]].size()));
  }
  for (const QByteArray& e : elements) {
    w.Data.append(e);
    w.Pad4();
  }
  w.PutU32At(0, static_cast<uint32_t>(w.Data.size()));
  return w.Data;
}

QByteArray PdfGrayIccProfile()
{
  return IccBuildProfile("mntr", "GRAY", "XYZ ", {"desc", "cprt", "wtpt", "kTRC"},
                         {IccDescTag("Folvane Gray (sRGB gamma)"), IccTextTag(kCopyright),
                          IccXyzTag(kWhiteX, kWhiteY, kWhiteZ), IccCurveTag(256)});
}

QByteArray PdfCmykIccProfile()
{
  // The grid sizes 9 and 17 must match the tables made by CmykA2BClut and CmykB2AClut. A2B0 leads
  // from ink to Lab, B2A0 back.
  return IccBuildProfile("prtr", "CMYK", "Lab ", {"desc", "cprt", "wtpt", "A2B0", "B2A0"},
                         {IccDescTag("Folvane CMYK (generic)"), IccTextTag(kCopyright),
                          IccXyzTag(kWhiteX, kWhiteY, kWhiteZ), IccLut8Tag(4, 3, 9, CmykA2BClut()),
                          IccLut8Tag(3, 4, 17, CmykB2AClut())});
}

// Reads the header fields at offsets 8, 12 and 16 and nothing beyond the header. AColorSpace is
// set before the verdict, so a refused profile still reports its space.
bool PdfIccProfileAllowed(const QByteArray& AData, int32_t APart, bool AOutputIntent, QString& AColorSpace)
{
  AColorSpace.clear();
  if (AData.size() < 128) return false;
  const QByteArray cls = AData.mid(12, 4);
  const QByteArray space = AData.mid(16, 4);
  AColorSpace = QString::fromLatin1(space);
  bool classOk = cls == "prtr" || cls == "mntr";
  bool spaceOk = space == "RGB " || space == "CMYK" || space == "GRAY";
  if (!AOutputIntent) {
    classOk = classOk || cls == "scnr" || cls == "spac";
    spaceOk = spaceOk || space == "Lab ";
  }
  // The cast keeps a byte of 0x80 or more large; as a negative char it would pass the version
  // limits.
  const int32_t major = static_cast<uint8_t>(AData[8]);
  const bool versionOk = APart == 1 ? major < 3 : major < 5;
  return classOk && spaceOk && versionOk;
}
