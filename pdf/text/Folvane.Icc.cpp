/*
 * Parses an ICC profile into curves, a matrix and lookup tables, and converts colours between
 * device values and D50 XYZ with them. The constructor reads everything through TIccReader, which
 * raises on a read past the end, and Load turns such a failure into nullptr. Afterwards ToXYZ and
 * FromXYZ pick one of three models: matrix with curves, lookup table, or a single grey curve.
 * Lookup tables work on values scaled to 0..1, so PcsToXyz and XyzToPcs translate between that
 * scale and real XYZ, by way of Lab when the profile connects through Lab.
 */
#include "pdf/text/Folvane.Icc.h"

#include "platform/rtl/FvRtl.Exception.h"
#include "platform/rtl/FvRtl.Format.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDelta = 6.0 / 29.0;

[[noreturn]] void RaiseEnd() { throw Exception(QStringLiteral("ICC: unerwartetes Ende.")); }

// Big-endian readers over the whole profile; every read past its end raises.
class TIccReader {
public:
  // Borrows the bytes, so the array must outlive the reader and stay unchanged meanwhile.
  explicit TIccReader(const QByteArray& AData)
    : FBytes(reinterpret_cast<const uint8_t*>(AData.constData())), FSize(AData.size())
  {
  }

  int64_t Size() const { return FSize; }
  void Need(int64_t AOffset, int64_t ACount) const
  {
    // Comparing with FSize - AOffset avoids a sum that could overflow. With 10 bytes, offset 8 and
    // count 4, 4 > 2 raises.
    if (AOffset < 0 || ACount < 0 || AOffset > FSize || ACount > FSize - AOffset) RaiseEnd();
  }
  uint8_t Byte(int64_t AOffset) const
  {
    Need(AOffset, 1);
    return FBytes[AOffset];
  }
  uint16_t U16(int64_t AOffset) const
  {
    Need(AOffset, 2);
    return uint16_t((FBytes[AOffset] << 8) | FBytes[AOffset + 1]);
  }
  uint32_t U32(int64_t AOffset) const
  {
    Need(AOffset, 4);
    return (uint32_t(FBytes[AOffset]) << 24) | (uint32_t(FBytes[AOffset + 1]) << 16) |
           (uint32_t(FBytes[AOffset + 2]) << 8) | uint32_t(FBytes[AOffset + 3]);
  }
  // Signed 16.16 fixed point: 0x00018000 is 1.5 and 0xFFFF0000 is -1.
  double S15(int64_t AOffset) const { return double(int32_t(U32(AOffset))) / 65536.0; }
  // Four characters; the empty text where fewer than four bytes remain.
  QString Sig(int64_t AOffset) const
  {
    if (AOffset < 0 || AOffset > FSize - 4) return QString();
    return QString::fromLatin1(reinterpret_cast<const char*>(FBytes + AOffset), 4);
  }

private:
  const uint8_t* FBytes;
  int64_t FSize;
};

double Clamp01(double V)
{
  if (!(V > 0)) return 0;  // also NaN
  return V > 1 ? 1 : V;
}

// Powers of the parametric curves: a base that is not positive gives 0, so no negative base
// meets a fractional exponent.
double SafePow(double ABase, double AExp) { return ABase > 0 ? std::pow(ABase, AExp) : 0.0; }

// Cube root with a straight line near zero. Both branches give 6/29 at the switch point (2/29 +
// 4/29), so the function has no jump there.
double LabF(double T) { return T > kDelta * kDelta * kDelta ? std::cbrt(T) : T / (3 * kDelta * kDelta) + 4.0 / 29.0; }

void ApplyCurves(const std::vector<TpdfIccCurve>& ACurves, std::vector<double>& AValues)
{
  // Values without a curve pass unchanged; an empty curve set therefore means identity.
  const size_t n = std::min(ACurves.size(), AValues.size());
  for (size_t i = 0; i < n; ++i) AValues[i] = ACurves[i].Eval(AValues[i]);
}

[[noreturn]] void RaiseTooBig() { throw Exception(QStringLiteral("ICC: Tabelle zu groß.")); }

// Product of the grid sizes times the output count, checked against the cap.
int64_t ClutValueCount(const std::vector<int32_t>& AGrid, int32_t AOutChannels)
{
  int64_t count = AOutChannels;
  for (int32_t g : AGrid) {
    count *= g;
    // Testing after each factor keeps the product far from 64-bit overflow, as the grid sizes come
    // from single bytes. A grid size of 0 makes the count 0, and the table then stays empty.
    if (count > kPdfIccMaxClutValues) RaiseTooBig();
  }
  return count;
}

// Cofactors divided by the determinant, row by row. AInv is written only on success.
bool Invert3(const std::array<double, 9>& M, std::array<double, 9>& AInv)
{
  const double c00 = M[4] * M[8] - M[5] * M[7];
  const double c01 = M[5] * M[6] - M[3] * M[8];
  const double c02 = M[3] * M[7] - M[4] * M[6];
  const double det = M[0] * c00 + M[1] * c01 + M[2] * c02;
  // The negated comparison also rejects a NaN determinant.
  if (!(std::fabs(det) >= 1e-12)) return false;
  AInv = {c00 / det, (M[2] * M[7] - M[1] * M[8]) / det, (M[1] * M[5] - M[2] * M[4]) / det,
          c01 / det, (M[0] * M[8] - M[2] * M[6]) / det, (M[2] * M[3] - M[0] * M[5]) / det,
          c02 / det, (M[1] * M[6] - M[0] * M[7]) / det, (M[0] * M[4] - M[1] * M[3]) / det};
  return true;
}

}  // namespace

// --- Lab ------------------------------------------------------------------------------------

double PdfLabInverseF(double T) { return T > kDelta ? T * T * T : (T - 4.0 / 29.0) * 3 * kDelta * kDelta; }

// Y needs no division because the white point has Y = 1. That white gives fy = 1, hence L = 100
// and A = B = 0.
void PdfXyzToLab(const TpdfXYZ& AXyz, double& L, double& A, double& B)
{
  const double fy = LabF(AXyz.Y);
  L = 116 * fy - 16;
  A = 500 * (LabF(AXyz.X / kPdfD50X) - fy);
  B = 200 * (fy - LabF(AXyz.Z / kPdfD50Z));
}

TpdfXYZ PdfLabToXyz(double L, double A, double B)
{
  const double fy = (L + 16) / 116;
  return {kPdfD50X * PdfLabInverseF(fy + A / 500), PdfLabInverseF(fy), kPdfD50Z * PdfLabInverseF(fy - B / 200)};
}

// --- Curves ---------------------------------------------------------------------------------

double TpdfIccCurve::Eval(double V) const
{
  // Callers may pass any number: out-of-range input is pulled to 0..1 first, which also keeps the
  // table index below in bounds.
  V = Clamp01(V);
  const double g = Params[0], a = Params[1], b = Params[2], c = Params[3], d = Params[4], e = Params[5],
               f = Params[6];
  switch (ParaType) {
    case -1: {
      // A positive Gamma takes precedence over the table, so a curve that is to use its table must
      // have Gamma 0.
      if (Gamma > 0) return std::pow(V, Gamma);
      const size_t n = Table.size();
      if (n == 0) return V;
      if (n == 1) return Table[0];
      // Linear interpolation. With 5 entries and V = 0.6, p is 2.4, so the result lies 0.4 of the
      // way from entry 2 to entry 3. At V = 1 the index is held at n - 2 with fraction 1, so i + 1
      // stays valid.
      const double p = V * double(n - 1);
      const size_t i = std::min(size_t(p), n - 2);
      return Table[i] + (Table[i + 1] - Table[i]) * (p - double(i));
    }
    case 0: return Clamp01(SafePow(V, g));
    // With a = 0 the threshold -b/a is infinite: the curve is b^g where b > 0, else 0 (plus c).
    case 1:
      if (a == 0) return Clamp01(SafePow(b, g));
      return Clamp01(V >= -b / a ? SafePow(a * V + b, g) : 0.0);
    case 2:
      if (a == 0) return Clamp01(SafePow(b, g) + c);
      return Clamp01(V >= -b / a ? SafePow(a * V + b, g) + c : c);
    // Power part from d upwards, straight line below it. The sRGB curve has this form: g = 2.4, a
    // = 0.9479, b = 0.0521 turn V = 0.5 into about 0.214.
    case 3: return Clamp01(V >= d ? SafePow(a * V + b, g) : c * V);
    case 4: return Clamp01(V >= d ? SafePow(a * V + b, g) + e : c * V + f);
    default: return V;
  }
}

// A plain gamma is inverted exactly; other curves by bisection, which expects a curve that runs in
// one direction. Comparing the two ends tells whether it rises or falls.
double TpdfIccCurve::Inverse(double V) const
{
  V = Clamp01(V);
  if (ParaType == -1 && Gamma > 0) return std::pow(V, 1 / Gamma);
  const bool rising = Eval(1) >= Eval(0);
  double lo = 0, hi = 1;
  // Forty halvings narrow the interval to about 1e-12.
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    const double y = Eval(mid);
    if (rising ? V <= y : V > y)
      hi = mid;
    else
      lo = mid;
  }
  return (lo + hi) / 2;
}

// --- Lookup tables --------------------------------------------------------------------------

std::vector<double> TpdfIccLut::Eval(std::span<const double> AIn) const
{
  std::vector<double> v(size_t(std::max(InChannels, 0)));
  // Missing inputs count as 0 and extra ones are dropped, so v has exactly InChannels values.
  for (size_t i = 0; i < v.size(); ++i) v[i] = Clamp01(i < AIn.size() ? AIn[i] : 0.0);

  auto matrix = [this, &v](bool AOffsets) {
    // Collects the results in r first, since every row needs the old values of v. The offsets are
    // applied for kinds 1 and 2 but not for kind 0, whose table stores nine numbers only.
    if (!HasMatrix || v.size() != 3) return;
    double r[3];
    for (int i = 0; i < 3; ++i)
      r[i] = Clamp01(Matrix[3 * i] * v[0] + Matrix[3 * i + 1] * v[1] + Matrix[3 * i + 2] * v[2] +
                     (AOffsets ? Matrix[9 + i] : 0.0));
    v.assign(r, r + 3);
  };
  auto clut = [this, &v]() {
    // Without a grid the values pass through and their number does not change; with one, v ends up
    // with OutChannels values.
    if (Clut.empty()) return;
    // Cell of every input; only inputs with a fraction open two corners.
    int64_t base = 0, stride = 1;
    int64_t steps[kPdfIccMaxChannels];
    double fracs[kPdfIccMaxChannels];
    int activeCount = 0;
    // The last input varies fastest, so strides build up from the end. With Grid {2, 3} they are 3
    // and 1; the inputs (1, 0.25) then blend entries 3 and 4 with weight 0.5 each.
    for (int i = InChannels - 1; i >= 0; --i) {
      const int32_t s = Grid[size_t(i)];
      int64_t cell = 0;
      double frac = 0;
      if (s > 1) {
        const double p = Clamp01(size_t(i) < v.size() ? v[size_t(i)] : 0.0) * double(s - 1);
        // Holding the cell at s - 2 guarantees an upper neighbour; an input of 1 becomes the last
        // cell with fraction 1.
        cell = std::min<int64_t>(int64_t(p), s - 2);
        frac = p - double(cell);
      }
      base += cell * stride;
      // An input exactly on a grid point needs no upper corner, which halves the number of corners
      // to visit.
      if (frac != 0) {
        steps[activeCount] = stride;
        fracs[activeCount++] = frac;
      }
      stride *= std::max(s, 1);
    }
    const size_t outs = size_t(OutChannels);
    std::vector<double> r(outs, 0.0);
    const uint32_t corners = 1u << activeCount;
    // Bit k of c selects the upper or lower corner of active input k. The weight is the product of
    // the chosen fractions, and all weights add up to 1.
    for (uint32_t c = 0; c < corners; ++c) {
      double w = 1;
      int64_t index = base;
      for (int k = 0; k < activeCount; ++k) {
        if (c & (1u << k)) {
          w *= fracs[k];
          index += steps[k];
        } else {
          w *= 1 - fracs[k];
        }
      }
      if (w == 0) continue;
      const size_t at = size_t(index) * outs;
      for (size_t o = 0; o < outs && at + o < Clut.size(); ++o) r[o] += w * Clut[at + o];
    }
    v = std::move(r);
  };

  // The order of the stages belongs to the table type and must not be changed: kind 2 runs the
  // stages of kind 1 in reverse, and kind 0 has no middle curves.
  switch (Kind) {
    case 0:
      matrix(false);
      ApplyCurves(InCurves, v);
      clut();
      ApplyCurves(OutCurves, v);
      break;
    case 1:
      ApplyCurves(InCurves, v);
      clut();
      ApplyCurves(MCurves, v);
      matrix(true);
      ApplyCurves(OutCurves, v);
      break;
    default:
      ApplyCurves(InCurves, v);
      matrix(true);
      ApplyCurves(MCurves, v);
      clut();
      ApplyCurves(OutCurves, v);
      break;
  }
  return v;
}

// --- Profile --------------------------------------------------------------------------------

TpdfIccProfile::TpdfIccProfile(QByteArray AData) : FData(std::move(AData))
{
  const TIccReader r(FData);
  // 132 bytes are the 128-byte header plus the tag count, so FindTag can read that count without a
  // further check.
  if (r.Size() < 132 || r.Sig(36) != QLatin1StringView("acsp")) throw Exception(QStringLiteral("Kein ICC-Profil."));
  FClass = r.Sig(12);
  FColorSpace = r.Sig(16);
  FPcs = r.Sig(20);
  // Every colour space other than these two is treated as having three channels.
  if (FColorSpace == QLatin1StringView("GRAY"))
    FChannels = 1;
  else if (FColorSpace == QLatin1StringView("CMYK"))
    FChannels = 4;
  else
    FChannels = 3;

  const TTag a2b = FindTag("A2B0");
  if (a2b.Found) {
    // A damaged lookup table is only dropped, so that the matrix or grey model can still serve.
    // The curves further down are not guarded: a failure there leaves the constructor and the
    // whole profile is refused.
    try {
      FA2B = ReadLut(a2b.Offset, false);
    } catch (const Exception&) {
      FA2B.reset();
    }
  }
  const TTag b2a = FindTag("B2A0");
  if (b2a.Found) {
    try {
      FB2A = ReadLut(b2a.Offset, true);
    } catch (const Exception&) {
      FB2A.reset();
    }
  }

  if (FindTag("rXYZ").Found && FindTag("rTRC").Found) {
    // Set in advance and cleared again if one of the six tags is missing, so a partial set is not
    // used.
    FHasMatrixTrc = true;
    static const char* const kXyz[3] = {"rXYZ", "gXYZ", "bXYZ"};
    static const char* const kTrc[3] = {"rTRC", "gTRC", "bTRC"};
    for (int c = 0; c < 3; ++c) {
      const TTag xyz = FindTag(kXyz[c]);
      if (xyz.Found) {
        // Each tag fills one column, with X, Y and Z in rows 0, 1 and 2. The first 8 bytes of the
        // tag hold its type and a reserved field.
        FMatrix[size_t(c)] = r.S15(int64_t(xyz.Offset) + 8);
        FMatrix[size_t(3 + c)] = r.S15(int64_t(xyz.Offset) + 12);
        FMatrix[size_t(6 + c)] = r.S15(int64_t(xyz.Offset) + 16);
      } else {
        FHasMatrixTrc = false;
      }
      const TTag trc = FindTag(kTrc[c]);
      if (trc.Found) {
        int64_t len = 0;
        ReadCurve(trc.Offset, FTrc[size_t(c)], len);
      } else {
        FHasMatrixTrc = false;
      }
    }
  }

  const TTag gray = FindTag("kTRC");
  if (gray.Found) {
    int64_t len = 0;
    ReadCurve(gray.Offset, FGrayTrc, len);
    FHasGray = true;
  }
}

TpdfIccProfile::~TpdfIccProfile() = default;

std::unique_ptr<TpdfIccProfile> TpdfIccProfile::Load(const QByteArray& AData)
{
  std::unique_ptr<TpdfIccProfile> profile;
  try {
    profile = std::make_unique<TpdfIccProfile>(AData);
  } catch (const Exception&) {
    return nullptr;
  }
  // A profile that parses but offers no usable conversion is refused as well.
  if (!profile->Usable()) return nullptr;
  return profile;
}

TpdfIccProfile::TTag TpdfIccProfile::FindTag(const char* ASignature) const
{
  const TIccReader r(FData);
  const QLatin1StringView wanted(ASignature);
  const uint32_t count = r.U32(128);
  // Entries beyond the end of the data are not examined, so a huge count costs nothing.
  for (int64_t i = 0; i < int64_t(count); ++i) {
    const int64_t entry = 132 + 12 * i;
    if (entry + 12 > r.Size()) break;
    // The first entry with the signature decides: if its range is bad, Found is false and later
    // duplicates are not tried.
    if (r.Sig(entry) != wanted) continue;
    TTag tag;
    tag.Offset = r.U32(entry + 4);
    tag.Size = r.U32(entry + 8);
    // Both numbers are 32 bits wide and are added as 64 bits, so the sum cannot wrap.
    tag.Found = tag.Offset >= 1 && int64_t(tag.Offset) + int64_t(tag.Size) <= r.Size();
    return tag;
  }
  return TTag();
}

void TpdfIccProfile::ReadCurve(int64_t AOffset, TpdfIccCurve& ACurve, int64_t& ALength) const
{
  const TIccReader r(FData);
  ACurve = TpdfIccCurve();
  // Zero lets Eval reach the table; the branches for no entry or one entry set a gamma instead.
  ACurve.Gamma = 0;
  const QString sig = r.Sig(AOffset);
  if (sig == QLatin1StringView("curv")) {
    const int64_t n = r.U32(AOffset + 8);
    if (n == 0) {
      ACurve.Gamma = 1;
    } else if (n == 1) {
      // A single entry is an 8.8 fixed-point gamma, not a table value: 0x0233 is 563 / 256, about
      // 2.2.
      ACurve.Gamma = r.U16(AOffset + 12) / 256.0;
    } else {
      // Checked before the resize, so a huge count in a short profile raises instead of allocating
      // memory.
      r.Need(AOffset + 12, 2 * n);
      ACurve.Table.resize(size_t(n));
      for (int64_t i = 0; i < n; ++i) ACurve.Table[size_t(i)] = r.U16(AOffset + 12 + 2 * i) / 65535.0;
    }
    ALength = 12 + 2 * n;
  } else if (sig == QLatin1StringView("para")) {
    const uint16_t type = r.U16(AOffset + 8);
    if (type > 4) throw Exception(QStringLiteral("ICC: unbekannte para-Kurve."));
    // Number of parameters for types 0 to 4, stored in the order g, a, b, c, d, e, f that Eval
    // unpacks.
    static const int kCounts[5] = {1, 3, 4, 5, 7};
    ACurve.ParaType = type;
    for (int i = 0; i < kCounts[type]; ++i) ACurve.Params[size_t(i)] = r.S15(AOffset + 12 + 4 * i);
    ALength = 12 + 4 * kCounts[type];
  } else {
    throw Exception(FvFormat("ICC: Kurventyp %s.", {sig}));
  }
}

void TpdfIccProfile::ReadCurveSet(int64_t AOffset, int32_t ACount, std::vector<TpdfIccCurve>& ACurves) const
{
  ACurves.resize(size_t(ACount));
  for (int32_t i = 0; i < ACount; ++i) {
    int64_t len = 0;
    ReadCurve(AOffset, ACurves[size_t(i)], len);
    // The curves lie one after the other, each padded to a multiple of 4 bytes: a length of 14
    // moves on by 16. ReadCurve must therefore report the exact length.
    AOffset += (len + 3) / 4 * 4;
  }
}

std::unique_ptr<TpdfIccLut> TpdfIccProfile::ReadLut(int64_t AOffset, bool APcsToDevice) const
{
  const TIccReader r(FData);
  const QString sig = r.Sig(AOffset);
  auto lut = std::make_unique<TpdfIccLut>();
  const bool lut8 = sig == QLatin1StringView("mft1");
  const bool lut16 = sig == QLatin1StringView("mft2");
  const bool atob = sig == QLatin1StringView("mAB ");
  const bool btoa = sig == QLatin1StringView("mBA ");
  if (!lut8 && !lut16 && !atob && !btoa) throw Exception(FvFormat("ICC: LUT-Typ %s.", {sig}));
  lut->InChannels = r.Byte(AOffset + 8);
  lut->OutChannels = r.Byte(AOffset + 9);
  // Eval keeps its steps and fractions in arrays of kPdfIccMaxChannels entries, so this limit must
  // hold before a table is used.
  if (lut->InChannels > kPdfIccMaxChannels || lut->OutChannels > kPdfIccMaxChannels) RaiseTooBig();
  const size_t in = size_t(lut->InChannels), out = size_t(lut->OutChannels);

  if (lut8 || lut16) {
    lut->Kind = 0;
    const int32_t g = r.Byte(AOffset + 10);
    lut->Grid.assign(in, g);
    for (int i = 0; i < 9; ++i) lut->Matrix[size_t(i)] = r.S15(AOffset + 12 + 4 * i);
    // The matrix acts on XYZ input, so it applies only when the table starts from an XYZ
    // connection space.
    lut->HasMatrix = APcsToDevice && FPcs == QLatin1StringView("XYZ ");
    // The 16-bit type stores Lab with L = 100 at 65280 instead of 65535; PcsToXyz and XyzToPcs
    // need this flag to scale correctly.
    lut->LegacyLab = lut16;
    const int64_t inEntries = lut8 ? 256 : r.U16(AOffset + 48);
    const int64_t outEntries = lut8 ? 256 : r.U16(AOffset + 50);
    const int64_t width = lut8 ? 1 : 2;
    const double scale = lut8 ? 255.0 : 65535.0;
    int64_t pos = AOffset + (lut8 ? 48 : 52);
    auto value = [&](int64_t AAt) { return (lut8 ? r.Byte(AAt) : r.U16(AAt)) / scale; };
    auto readTables = [&](size_t ACount, int64_t AEntries, std::vector<TpdfIccCurve>& ACurves) {
      r.Need(pos, int64_t(ACount) * AEntries * width);
      ACurves.resize(ACount);
      for (TpdfIccCurve& curve : ACurves) {
        curve.Gamma = 0;
        curve.Table.resize(size_t(AEntries));
        for (int64_t i = 0; i < AEntries; ++i, pos += width) curve.Table[size_t(i)] = value(pos);
      }
    };
    // pos moves on through input tables, grid values and output tables, so these three reads must
    // stay in this order.
    readTables(in, inEntries, lut->InCurves);
    const int64_t clutCount = ClutValueCount(lut->Grid, lut->OutChannels);
    r.Need(pos, clutCount * width);
    lut->Clut.resize(size_t(clutCount));
    for (int64_t i = 0; i < clutCount; ++i, pos += width) lut->Clut[size_t(i)] = value(pos);
    readTables(out, outEntries, lut->OutCurves);
  } else {
    lut->Kind = atob ? 1 : 2;
    const uint32_t offB = r.U32(AOffset + 12), offMatrix = r.U32(AOffset + 16), offM = r.U32(AOffset + 20),
                   offClut = r.U32(AOffset + 24), offA = r.U32(AOffset + 28);
    auto curves = [&](uint32_t AOff, size_t ACount, std::vector<TpdfIccCurve>& ACurves) {
      // Offsets count from the start of the tag, and 0 means that the stage is absent.
      if (AOff != 0) ReadCurveSet(AOffset + AOff, int32_t(ACount), ACurves);
    };
    // Curves on the input side of the grid need one per input, those on the output side one per
    // output; the two directions mirror each other.
    if (atob) {
      curves(offA, in, lut->InCurves);
      curves(offM, out, lut->MCurves);
      curves(offB, out, lut->OutCurves);
    } else {
      curves(offB, in, lut->InCurves);
      curves(offM, in, lut->MCurves);
      curves(offA, out, lut->OutCurves);
    }
    if (offMatrix != 0) {
      // Nine matrix values followed by the three offsets.
      for (int i = 0; i < 12; ++i) lut->Matrix[size_t(i)] = r.S15(AOffset + offMatrix + 4 * i);
      lut->HasMatrix = true;
    }
    if (offClut != 0) {
      const int64_t at = AOffset + offClut;
      lut->Grid.resize(in);
      for (size_t i = 0; i < in; ++i) lut->Grid[i] = r.Byte(at + int64_t(i));
      // The grid sizes occupy a field of 16 bytes, then comes the sample width and, from byte 20,
      // the samples. A width other than 2 is read as single bytes.
      const bool wide = r.Byte(at + 16) == 2;
      const int64_t count = ClutValueCount(lut->Grid, lut->OutChannels);
      r.Need(at + 20, count * (wide ? 2 : 1));
      lut->Clut.resize(size_t(count));
      for (int64_t i = 0; i < count; ++i)
        lut->Clut[size_t(i)] = wide ? r.U16(at + 20 + 2 * i) / 65535.0 : r.Byte(at + 20 + i) / 255.0;
    }
  }
  // A device-to-PCS table must deliver the three PCS values.
  if (!APcsToDevice && lut->OutChannels < 3) throw Exception(FvFormat("ICC: LUT-Typ %s.", {sig}));
  return lut;
}

TpdfXYZ TpdfIccProfile::PcsToXyz(const std::vector<double>& AValues, bool ALegacyLab) const
{
  const double q0 = AValues.size() > 0 ? AValues[0] : 0.0;
  const double q1 = AValues.size() > 1 ? AValues[1] : 0.0;
  const double q2 = AValues.size() > 2 ? AValues[2] : 0.0;
  if (FPcs != QLatin1StringView("Lab ")) {
    // XYZ is stored with 1.0 at 32768, so full scale means just under 2.
    const double k = 65535.0 / 32768.0;
    return {q0 * k, q1 * k, q2 * k};
  }
  // In this encoding a and b are zero at code 32768: 32768 / 256 - 128 = 0.
  if (ALegacyLab)
    return PdfLabToXyz(q0 * 65535.0 / 65280.0 * 100, q1 * 65535.0 / 256 - 128, q2 * 65535.0 / 256 - 128);
  return PdfLabToXyz(q0 * 100, q1 * 255 - 128, q2 * 255 - 128);
}

// The inverse of PcsToXyz; both must use the same flag for a given table. AOut needs room for
// three values. Results outside 0..1 may remain, as the lookup table clamps its inputs.
void TpdfIccProfile::XyzToPcs(const TpdfXYZ& AXyz, bool ALegacyLab, double* AOut) const
{
  if (FPcs != QLatin1StringView("Lab ")) {
    const double k = 32768.0 / 65535.0;
    AOut[0] = AXyz.X * k;
    AOut[1] = AXyz.Y * k;
    AOut[2] = AXyz.Z * k;
    return;
  }
  double L, a, b;
  PdfXyzToLab(AXyz, L, a, b);
  if (ALegacyLab) {
    AOut[0] = L / 100 * 65280.0 / 65535.0;
    AOut[1] = Clamp01((a + 128) * 256 / 65535.0);
    AOut[2] = Clamp01((b + 128) * 256 / 65535.0);
  } else {
    AOut[0] = L / 100;
    AOut[1] = (a + 128) / 255;
    AOut[2] = (b + 128) / 255;
  }
}

TpdfXYZ TpdfIccProfile::ToXYZ(std::span<const double> AIn) const
{
  auto in = [&AIn](size_t I) { return I < AIn.size() ? AIn[I] : 0.0; };
  // For RGB the matrix model is preferred to a lookup table, the opposite of FromXYZ.
  if (FHasMatrixTrc && FColorSpace == QLatin1StringView("RGB ")) {
    const double c[3] = {FTrc[0].Eval(in(0)), FTrc[1].Eval(in(1)), FTrc[2].Eval(in(2))};
    return {FMatrix[0] * c[0] + FMatrix[1] * c[1] + FMatrix[2] * c[2],
            FMatrix[3] * c[0] + FMatrix[4] * c[1] + FMatrix[5] * c[2],
            FMatrix[6] * c[0] + FMatrix[7] * c[1] + FMatrix[8] * c[2]};
  }
  if (FA2B) return PcsToXyz(FA2B->Eval(AIn), FA2B->LegacyLab);
  if (FHasGray) {
    const double y = FGrayTrc.Eval(in(0));
    // Scales the D50 white by the curve value, so every grey stays neutral.
    return {kPdfD50X * y, y, kPdfD50Z * y};
  }
  throw Exception(QStringLiteral("ICC: keine Umrechnung zum Verbindungsraum."));
}

bool TpdfIccProfile::FromXYZ(const TpdfXYZ& AXyz, std::vector<double>& AOut) const
{
  // Cleared first, so AOut is empty whenever the result is false, also for a matrix that cannot be
  // inverted.
  AOut.clear();
  if (FB2A) {
    double q[3];
    XyzToPcs(AXyz, FB2A->LegacyLab, q);
    AOut = FB2A->Eval(std::span<const double>(q, 3));
    return true;
  }
  if (FHasMatrixTrc && FColorSpace == QLatin1StringView("RGB ")) {
    std::array<double, 9> inv;
    if (!Invert3(FMatrix, inv)) return false;
    AOut.resize(3);
    for (size_t i = 0; i < 3; ++i) {
      const double lin = inv[3 * i] * AXyz.X + inv[3 * i + 1] * AXyz.Y + inv[3 * i + 2] * AXyz.Z;
      // Colours outside the gamut give linear values below 0 or above 1; they are clamped before
      // the curve is inverted.
      AOut[i] = FTrc[i].Inverse(Clamp01(lin));
    }
    return true;
  }
  if (FHasGray) {
    AOut.assign(1, FGrayTrc.Inverse(Clamp01(AXyz.Y)));
    return true;
  }
  return false;
}

bool TpdfIccProfile::CanFromXYZ() const
{
  // Looks only at which models exist. FromXYZ can still return false if the matrix has no inverse.
  return FB2A || (FHasMatrixTrc && FColorSpace == QLatin1StringView("RGB ")) || FHasGray;
}

bool TpdfIccProfile::IsSRgbLike() const
{
  // Judges by results rather than by names or tags: it converts a few test colours and compares
  // them. If ToXYZ finds no model for the colour space and raises, the answer is false.
  try {
    auto near = [](double A, double B) { return std::fabs(A - B) <= 0.02; };
    if (FHasGray) {
      const double half[1] = {0.5}, one[1] = {1};
      const double y = ToXYZ(half).Y;
      // Mid grey in sRGB has Y of about 0.214; a gamma of 2.2 gives 0.218 and passes, 1.8 gives
      // 0.287 and fails.
      return y >= 0.19 && y <= 0.24 && near(ToXYZ(one).Y, 1);
    }
    if (FHasMatrixTrc && FChannels == 3) {
      // X, Y and Z of the sRGB red, green and blue primaries, adapted to D50.
      static const double kPrimaries[3][3] = {
          {0.436, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}};
      for (int c = 0; c < 3; ++c) {
        double in[3] = {0, 0, 0};
        in[c] = 1;
        const TpdfXYZ xyz = ToXYZ(in);
        if (!near(xyz.X, kPrimaries[c][0]) || !near(xyz.Y, kPrimaries[c][1]) || !near(xyz.Z, kPrimaries[c][2]))
          return false;
      }
      const double grey[3] = {0.5, 0.5, 0.5};
      const double y = ToXYZ(grey).Y;
      return y >= 0.19 && y <= 0.24;
    }
    return false;
  } catch (const Exception&) {
    return false;
  }
}

QString TpdfIccProfile::Description() const
{
  const TTag tag = FindTag("desc");
  if (!tag.Found) return QString();
  const TIccReader r(FData);
  const int64_t at = tag.Offset;
  const QString type = r.Sig(at);
  if (type == QLatin1StringView("desc")) {
    const int64_t n = r.U32(at + 8);
    if (n < 2) return QString();
    // The stored count includes the closing zero byte, hence n - 1. A text running past the end of
    // the profile raises.
    r.Need(at + 12, n - 1);
    return QString::fromLatin1(FData.constData() + at + 12, qsizetype(n - 1));
  }
  if (type == QLatin1StringView("mluc")) {
    // Length in bytes and offset of the first record; the offset counts from the start of the tag.
    // The text is big-endian UTF-16, and an odd last byte is dropped: 7 bytes give 3 units.
    const int64_t len = r.U32(at + 20);
    const int64_t off = r.U32(at + 24);
    const int64_t units = len / 2;
    r.Need(at + off, units * 2);
    QString text(qsizetype(units), Qt::Uninitialized);
    for (int64_t i = 0; i < units; ++i) text[qsizetype(i)] = QChar(r.U16(at + off + 2 * i));
    return text;
  }
  return QString();
}
