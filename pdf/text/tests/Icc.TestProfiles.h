#pragma once
// Small ICC profiles built in the tests: a header, a tag table and tag elements in the byte
// layout of ICC.1, so every reader path can be reached and the same bytes can be handed to
// lcms's transicc as an oracle.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace icctest {

inline void U32(QByteArray& A, uint32_t V)
{
  A.append(char(V >> 24)).append(char(V >> 16)).append(char(V >> 8)).append(char(V));
}
inline void U16(QByteArray& A, uint32_t V) { A.append(char(V >> 8)).append(char(V)); }
inline void S15(QByteArray& A, double V) { U32(A, uint32_t(int32_t(std::lround(V * 65536)))); }
inline void Pad4(QByteArray& A)
{
  while (A.size() % 4) A.append('\0');
}
inline uint16_t Q16(double V) { return uint16_t(std::lround(std::clamp(V, 0.0, 1.0) * 65535)); }

struct TTag {
  std::string Sig;
  QByteArray Data;
  // Overrides for damaged tables: offset and size as written (-1 = the real ones).
  int64_t Offset = -1;
  int64_t Size = -1;
};

// Class, colour space and PCS are four characters each ("mntr", "RGB ", "XYZ ").
inline QByteArray Profile(const char* AClass, const char* ASpace, const char* APcs, const std::vector<TTag>& ATags,
                          uint32_t AVersion = 0x02100000)
{
  QByteArray body;
  const int64_t start = 128 + 4 + 12 * int64_t(ATags.size());
  QByteArray table;
  U32(table, uint32_t(ATags.size()));
  for (const TTag& tag : ATags) {
    table.append(tag.Sig.data(), 4);
    U32(table, uint32_t(tag.Offset >= 0 ? tag.Offset : start + body.size()));
    U32(table, uint32_t(tag.Size >= 0 ? tag.Size : tag.Data.size()));
    body.append(tag.Data);
    Pad4(body);
  }
  QByteArray header;
  U32(header, uint32_t(start + body.size()));
  header.append("lcms");
  U32(header, AVersion);
  header.append(AClass, 4).append(ASpace, 4).append(APcs, 4);
  header.append(QByteArray(12, '\0'));
  header.append("acsp").append("APPL");
  header.append(QByteArray(24, '\0'));
  S15(header, 0.9642);
  S15(header, 1.0);
  S15(header, 0.8249);
  header.append(QByteArray(128 - header.size(), '\0'));
  return header + table + body;
}

inline QByteArray Xyz(double X, double Y, double Z)
{
  QByteArray a("XYZ \0\0\0\0", 8);
  S15(a, X);
  S15(a, Y);
  S15(a, Z);
  return a;
}

inline QByteArray CurvGamma(uint16_t AFixed88)
{
  QByteArray a("curv\0\0\0\0", 8);
  U32(a, 1);
  U16(a, AFixed88);
  return a;
}

inline QByteArray CurvIdentity()
{
  QByteArray a("curv\0\0\0\0", 8);
  U32(a, 0);
  return a;
}

inline QByteArray CurvTable(const std::vector<uint16_t>& AValues)
{
  QByteArray a("curv\0\0\0\0", 8);
  U32(a, uint32_t(AValues.size()));
  for (uint16_t v : AValues) U16(a, v);
  return a;
}

inline QByteArray Para(uint16_t AType, const std::vector<double>& AParams)
{
  QByteArray a("para\0\0\0\0", 8);
  U16(a, AType);
  U16(a, 0);
  for (double p : AParams) S15(a, p);
  return a;
}

// The sRGB tone curve as parametric type 3.
inline QByteArray SrgbPara() { return Para(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}); }

inline QByteArray Desc(const QByteArray& AAscii)
{
  QByteArray a("desc\0\0\0\0", 8);
  U32(a, uint32_t(AAscii.size() + 1));
  a.append(AAscii).append('\0');
  a.append(QByteArray(4 + 4 + 2 + 1 + 67, '\0'));
  return a;
}

// Records of (language and country as four characters, text).
inline QByteArray Mluc(const std::vector<std::pair<std::string, QString>>& ARecords)
{
  QByteArray a("mluc\0\0\0\0", 8);
  U32(a, uint32_t(ARecords.size()));
  U32(a, 12);
  const uint32_t offset = 16 + 12 * uint32_t(ARecords.size());
  QByteArray strings;
  for (const auto& [locale, text] : ARecords) {
    a.append(locale.data(), 4);
    U32(a, uint32_t(text.size() * 2));
    U32(a, offset + uint32_t(strings.size()));
    for (QChar c : text) U16(strings, c.unicode());
  }
  return a + strings;
}

// lut16Type: identity 2-entry input and output tables, a grid of AGrid points per input and
// the CLUT from AClut (OutChannels values per point, last input fastest, 0..1).
inline QByteArray Lut16(int AIn, int AOut, int AGrid, const std::vector<double>& AClut,
                        const std::vector<double>& AMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1})
{
  QByteArray a("mft2\0\0\0\0", 8);
  a.append(char(AIn)).append(char(AOut)).append(char(AGrid)).append('\0');
  for (double m : AMatrix) S15(a, m);
  U16(a, 2);
  U16(a, 2);
  for (int i = 0; i < AIn; ++i) {
    U16(a, 0);
    U16(a, 65535);
  }
  for (double v : AClut) U16(a, Q16(v));
  for (int i = 0; i < AOut; ++i) {
    U16(a, 0);
    U16(a, 65535);
  }
  return a;
}

// lut8Type with identity tables (256 entries each).
inline QByteArray Lut8(int AIn, int AOut, int AGrid, const std::vector<double>& AClut)
{
  QByteArray a("mft1\0\0\0\0", 8);
  a.append(char(AIn)).append(char(AOut)).append(char(AGrid)).append('\0');
  for (double m : {1, 0, 0, 0, 1, 0, 0, 0, 1}) S15(a, m);
  for (int i = 0; i < AIn; ++i)
    for (int v = 0; v < 256; ++v) a.append(char(v));
  for (double v : AClut) a.append(char(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
  for (int i = 0; i < AOut; ++i)
    for (int v = 0; v < 256; ++v) a.append(char(v));
  return a;
}

// lutAtoBType / lutBtoAType with identity curves for every set present, an optional matrix
// and an optional 16-bit CLUT.
inline QByteArray LutAB(bool AAtoB, int AIn, int AOut, const std::vector<int>& AGrid,
                        const std::vector<double>& AClut, const std::vector<double>& AMatrix12 = {})
{
  QByteArray a(AAtoB ? "mAB \0\0\0\0" : "mBA \0\0\0\0", 8);
  a.append(char(AIn)).append(char(AOut)).append('\0').append('\0');
  QByteArray rest;
  const uint32_t base = 32;
  auto curves = [&](int ACount) {
    const uint32_t at = base + uint32_t(rest.size());
    for (int i = 0; i < ACount; ++i) {
      rest.append(CurvIdentity());
      Pad4(rest);
    }
    return at;
  };
  const int bCount = AAtoB ? AOut : AIn;
  const int aCount = AAtoB ? AIn : AOut;
  const uint32_t offB = curves(bCount);
  uint32_t offMatrix = 0, offM = 0, offClut = 0, offA = 0;
  if (!AMatrix12.empty()) {
    offMatrix = base + uint32_t(rest.size());
    for (double m : AMatrix12) S15(rest, m);
    offM = curves(bCount);
  }
  if (!AClut.empty()) {
    offClut = base + uint32_t(rest.size());
    QByteArray grid(16, '\0');
    for (size_t i = 0; i < AGrid.size(); ++i) grid[qsizetype(i)] = char(AGrid[i]);
    rest.append(grid);
    rest.append('\2').append(QByteArray(3, '\0'));
    for (double v : AClut) U16(rest, Q16(v));
    Pad4(rest);
    offA = curves(aCount);
  }
  U32(a, offB);
  U32(a, offMatrix);
  U32(a, offM);
  U32(a, offClut);
  U32(a, offA);
  return a + rest;
}

// A matrix/TRC RGB display profile with the sRGB colorants (D50) and the given curves.
inline QByteArray RgbProfile(const QByteArray& ARed, const QByteArray& AGreen, const QByteArray& ABlue,
                             double AMatrixScale = 1)
{
  return Profile("mntr", "RGB ", "XYZ ",
                 {{"desc", Desc("Test RGB")},
                  {"wtpt", Xyz(0.9642, 1, 0.8249)},
                  {"rXYZ", Xyz(0.4360747 * AMatrixScale, 0.2225045 * AMatrixScale, 0.0139322 * AMatrixScale)},
                  {"gXYZ", Xyz(0.3850649 * AMatrixScale, 0.7168786 * AMatrixScale, 0.0971045 * AMatrixScale)},
                  {"bXYZ", Xyz(0.1430804 * AMatrixScale, 0.0606169 * AMatrixScale, 0.7141733 * AMatrixScale)},
                  {"rTRC", ARed},
                  {"gTRC", AGreen},
                  {"bTRC", ABlue}});
}

inline QByteArray GrayProfile(const QByteArray& ACurve)
{
  return Profile("mntr", "GRAY", "XYZ ", {{"desc", Desc("Test Gray")}, {"wtpt", Xyz(0.9642, 1, 0.8249)}, {"kTRC", ACurve}});
}

// A small CMYK printer profile: A2B0 as lut16 (Lab PCS, legacy encoding) and B2A0 as lut16,
// both on 3-point grids. Their CLUT values are affine in the inputs, so every interpolation
// method (multilinear here, tetrahedral in lcms) gives the same colours.
inline QByteArray CmykProfile()
{
  std::vector<double> a2b;
  for (int c = 0; c < 3; ++c)
    for (int m = 0; m < 3; ++m)
      for (int y = 0; y < 3; ++y)
        for (int k = 0; k < 3; ++k) {
          const double cc = c / 2.0, mm = m / 2.0, yy = y / 2.0, kk = k / 2.0;
          const double L = 96 - 20 * cc - 25 * mm - 6 * yy - 45 * kk;
          const double A = 55 * mm - 30 * cc - 5 * yy;
          const double B = 70 * yy - 40 * cc - 10 * mm + 2;
          // Legacy 16-bit Lab: L 0..100 -> 0..0xFF00, a/b -128..127.996 -> 0..0xFFFF.
          a2b.push_back(L / 100 * 65280 / 65535);
          a2b.push_back((A + 128) * 256 / 65535);
          a2b.push_back((B + 128) * 256 / 65535);
        }
  std::vector<double> b2a;
  for (int l = 0; l < 3; ++l)
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        const double q0 = l / 2.0, q1 = a / 2.0, q2 = b / 2.0;
        b2a.push_back(0.3 * (1 - q1) + 0.2 * (1 - q0));
        b2a.push_back(0.4 * q1 + 0.1 * (1 - q0));
        b2a.push_back(0.5 * q2 + 0.1 * (1 - q0));
        b2a.push_back(0.6 * (1 - q0));
      }
  return Profile("prtr", "CMYK", "Lab ",
                 {{"desc", Desc("Test CMYK")},
                  {"wtpt", Xyz(0.9642, 1, 0.8249)},
                  {"A2B0", Lut16(4, 3, 3, a2b)},
                  {"B2A0", Lut16(3, 4, 3, b2a)}});
}

}  // namespace icctest
