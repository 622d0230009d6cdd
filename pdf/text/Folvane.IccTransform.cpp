/*
 * Converts colours between device values and sRGB, with D50 XYZ as the meeting point of both
 * directions. The forward transform asks the profile once per grid point while it is built; later
 * lookups only interpolate in that table. The reverse transform has no table: it runs the profile
 * for each new colour and remembers recent answers in a memo owned by the calling thread. Forward
 * transforms are shared through a mutex-guarded map keyed by the profile's bytes, which also
 * remembers profiles that gave no transform.
 */
#include "pdf/text/Folvane.IccTransform.h"

#include "platform/rtl/FvRtl.Exception.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

using TMatrix3 = double[3][3];

// Bradford adaptation D50 to D65, XYZ (D65) to linear sRGB, and back.
constexpr TMatrix3 kM1 = {{0.9555766, -0.0230393, 0.0631636},
                          {-0.0282895, 1.0099416, 0.0210077},
                          {0.0122982, -0.0204830, 1.3299098}};
constexpr TMatrix3 kM2 = {{3.2404542, -1.5371385, -0.4985314},
                          {-0.9692660, 1.8760108, 0.0415560},
                          {0.0556434, -0.2040259, 1.0572252}};
// kM3 undoes kM2 and kM4 undoes kM1, up to rounding. Change them in pairs, or a colour sent to XYZ
// and back drifts.
constexpr TMatrix3 kM3 = {{0.4124564, 0.3575761, 0.1804375},
                          {0.2126729, 0.7151522, 0.0721750},
                          {0.0193339, 0.1191920, 0.9503041}};
constexpr TMatrix3 kM4 = {{1.0478112, 0.0228866, -0.0501270},
                          {0.0295424, 0.9904844, -0.0170491},
                          {-0.0092345, 0.0150436, 0.7521316}};

// AOut must not overlap AIn: each output is written before the next row reads all three inputs
// again.
void Apply(const TMatrix3& M, const double* AIn, double* AOut)
{
  for (int i = 0; i < 3; ++i) AOut[i] = M[i][0] * AIn[0] + M[i][1] * AIn[1] + M[i][2] * AIn[2];
}

// Turning NaN and negative zero into plain 0 matters to the callers: the grid cell cast needs a
// finite number, and the memo hashes raw bits but compares values.
double Clamp01(double V)
{
  if (!(V > 0)) return 0;  // also NaN
  return V > 1 ? 1 : V;
}

[[noreturn]] void RaiseNoReverse() { throw Exception(QStringLiteral("ICC: Profil ohne Rückrichtung.")); }

}  // namespace

// The straight part near black also takes negative input, which would give NaN in the power
// branch. Example: 0.5 encodes to about 0.735.
double PdfSrgbEncode(double V) { return V <= 0.0031308 ? 12.92 * V : 1.055 * std::pow(V, 1 / 2.4) - 0.055; }

double PdfSrgbDecode(double V) { return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4); }

void PdfXyzToSrgb(const TpdfXYZ& AXyz, double& R, double& G, double& B)
{
  const double xyz[3] = {AXyz.X, AXyz.Y, AXyz.Z};
  double d65[3], lin[3];
  // Adaptation comes first because kM2 expects D65. The D50 white (0.9642, 1, 0.8249) becomes
  // about (0.9504, 1, 1.0884), which kM2 maps to nearly (1, 1, 1).
  Apply(kM1, xyz, d65);
  Apply(kM2, d65, lin);
  R = PdfSrgbEncode(Clamp01(lin[0]));
  G = PdfSrgbEncode(Clamp01(lin[1]));
  B = PdfSrgbEncode(Clamp01(lin[2]));
}

TpdfXYZ PdfSrgbToXyz(double R, double G, double B)
{
  const double lin[3] = {PdfSrgbDecode(R), PdfSrgbDecode(G), PdfSrgbDecode(B)};
  double d65[3], d50[3];
  Apply(kM3, lin, d65);
  Apply(kM4, d65, d50);
  return {d50[0], d50[1], d50[2]};
}

// --- Forward transform ----------------------------------------------------------------------

TpdfIccTransform::TpdfIccTransform(std::unique_ptr<TpdfIccProfile> AProfile)
  : FOwned(std::move(AProfile)), FProfile(FOwned.get())
{
  // FOwned is declared before FProfile, so the pointer is already set here. If Build raises, the
  // members are destroyed and an owned profile goes with them.
  Build();
}

TpdfIccTransform::TpdfIccTransform(const TpdfIccProfile& AProfile) : FProfile(&AProfile) { Build(); }

void TpdfIccTransform::Build()
{
  if (!FProfile) throw EInternalError(QStringLiteral("ICC-Transformation ohne Profil."));
  const int32_t channels = FProfile->Channels();
  // The grid gets coarser as channels are added to bound the table: 256 points for one channel,
  // 33^3 = 35937 for three, 17^4 = 83521 for four.
  FGrid = channels == 1 ? 256 : channels == 3 ? 33 : 17;
  int64_t points = 1;
  for (int32_t c = 0; c < channels; ++c) points *= FGrid;
  FTable.resize(size_t(points) * 3);
  double values[4] = {0, 0, 0, 0};
  const double step = 1.0 / double(FGrid - 1);
  for (int64_t i = 0; i < points; ++i) {
    int64_t rest = i;
    // Reads i as a number in base FGrid with the last channel as lowest digit. With three
    // channels, i = 34 gives digits 0, 1, 1 and so the values 0, 1/32, 1/32. ToSRGB builds its
    // strides in the same order.
    for (int32_t c = channels - 1; c >= 0; --c) {
      values[c] = double(rest % FGrid) * step;
      rest /= FGrid;
    }
    double r, g, b;
    PdfXyzToSrgb(FProfile->ToXYZ(std::span<const double>(values, size_t(channels))), r, g, b);
    FTable[size_t(3 * i)] = float(r);
    FTable[size_t(3 * i + 1)] = float(g);
    FTable[size_t(3 * i + 2)] = float(b);
  }
  // Paper or display white within reach is made exact, so white stays white.
  const int64_t white = FProfile->ColorSpace() == QLatin1StringView("CMYK") ? 0 : points - 1;
  // For CMYK white is no ink, the first point; otherwise it is all channels full, the last point.
  // A darker or strongly tinted white, with any component at 0.8 or below, is kept as sampled.
  float* w = FTable.data() + 3 * white;
  if (w[0] > 0.8f && w[1] > 0.8f && w[2] > 0.8f) w[0] = w[1] = w[2] = 1.0f;
}

void TpdfIccTransform::ToSRGB(std::span<const double> AIn, double& R, double& G, double& B) const
{
  const int32_t channels = FProfile->Channels();
  int64_t base = 0, stride = 1;
  int64_t steps[4];
  double fracs[4];
  int active = 0;
  for (int32_t j = channels - 1; j >= 0; --j) {
    const double v = Clamp01(size_t(j) < AIn.size() ? AIn[size_t(j)] : 0.0) * double(FGrid - 1);
    // The cap keeps the upper neighbour inside the table. With 256 points, input 1 gives cell 254
    // and fraction 1, so the full weight falls on entry 255.
    const int64_t cell = std::min<int64_t>(int64_t(v), FGrid - 2);
    const double frac = v - double(cell);
    base += cell * stride;
    // A channel exactly on a grid line needs no neighbour, and leaving it out halves the corners
    // to visit.
    if (frac != 0) {
      steps[active] = stride;
      fracs[active++] = frac;
    }
    stride *= FGrid;
  }
  double sum[3] = {0, 0, 0};
  // Each bit of c picks the lower or upper neighbour of one active channel, and the weights sum to
  // 1. A grey input of 0.5 lies at 127.5, so entries 127 and 128 count half each.
  for (uint32_t c = 0; c < (1u << active); ++c) {
    double wgt = 1;
    int64_t index = base;
    for (int k = 0; k < active; ++k) {
      if (c & (1u << k)) {
        wgt *= fracs[k];
        index += steps[k];
      } else {
        wgt *= 1 - fracs[k];
      }
    }
    if (wgt == 0) continue;
    const float* p = FTable.data() + 3 * index;
    sum[0] += wgt * p[0];
    sum[1] += wgt * p[1];
    sum[2] += wgt * p[2];
  }
  R = sum[0];
  G = sum[1];
  B = sum[2];
}

// --- Reverse transform ----------------------------------------------------------------------

TpdfIccReverse::TpdfIccReverse(std::unique_ptr<TpdfIccProfile> AProfile)
  : FOwned(std::move(AProfile)), FProfile(FOwned.get())
{
  Build();
}

TpdfIccReverse::TpdfIccReverse(const TpdfIccProfile& AProfile) : FProfile(&AProfile) { Build(); }

void TpdfIccReverse::Build()
{
  if (!FProfile) throw EInternalError(QStringLiteral("ICC-Transformation ohne Profil."));
  FChannels = FProfile->Channels();
  if (!FProfile->CanFromXYZ()) RaiseNoReverse();
  FPaperWhite = FProfile->ColorSpace() == QLatin1StringView("CMYK");
  static std::atomic<uint64_t> serial{0};
  // Serials start at 1 and are not reused, so a new transform at a freed address cannot pick up
  // old answers, and a fresh memo slot with serial 0 matches none.
  FSerial = ++serial;
}

namespace {

// Recent answers of this thread: plate rendering asks for the same pixel colour four times
// and flat areas repeat it. Keyed by the transform's serial, never by its address.
struct TReverseMemo {
  uint64_t Serial = 0;
  double In[3] = {0, 0, 0};
  double Out[kPdfIccMaxChannels] = {};
};
constexpr size_t kReverseMemoSize = 4096;
thread_local std::vector<TReverseMemo> GReverseMemo;

size_t MemoSlot(uint64_t ASerial, double R, double G, double B)
{
  uint64_t h = ASerial * 0x9E3779B97F4A7C15ull;
  for (const double v : {R, G, B}) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    h = (h ^ bits) * 0x100000001B3ull;
    // Simple values such as 0.5 have only zero low bits, and the slot is taken from the low 12
    // bits, so the high bits are folded down.
    h ^= h >> 29;
  }
  return size_t(h % kReverseMemoSize);
}

}  // namespace

void TpdfIccReverse::FromSRGB(double R, double G, double B, std::vector<double>& AOut) const
{
  R = Clamp01(R);
  G = Clamp01(G);
  B = Clamp01(B);
  const size_t n = size_t(FChannels);
  // White stays unprinted paper, whatever the table's paper simulation says.
  if (FPaperWhite && R == 1 && G == 1 && B == 1) {
    AOut.assign(n, 0.0);
    return;
  }
  if (GReverseMemo.empty()) GReverseMemo.resize(kReverseMemoSize);
  // Different colours may share a slot; the newer one overwrites the older, and the full
  // comparison below detects the mismatch.
  TReverseMemo& memo = GReverseMemo[MemoSlot(FSerial, R, G, B)];
  if (memo.Serial == FSerial && memo.In[0] == R && memo.In[1] == G && memo.In[2] == B) {
    AOut.assign(memo.Out, memo.Out + n);
    return;
  }
  // Evaluated through the profile itself: a table sampled in sRGB cannot follow the kinks of
  // a printer table's black generation and gamut mapping (lcms stays within 1/255 this way).
  if (!FProfile->FromXYZ(PdfSrgbToXyz(R, G, B), AOut)) AOut.clear();
  // After a failed conversion AOut is empty, so this yields zeros. The clamped result is what gets
  // stored, so a hit and a miss give the same values.
  AOut.resize(n, 0.0);
  for (double& v : AOut) v = Clamp01(v);
  if (n <= size_t(kPdfIccMaxChannels)) {
    memo.Serial = FSerial;
    memo.In[0] = R;
    memo.In[1] = G;
    memo.In[2] = B;
    std::copy(AOut.begin(), AOut.end(), memo.Out);
  }
}

// --- Cache ----------------------------------------------------------------------------------

namespace {

struct TIccCache {
  std::mutex Lock;
  QHash<QString, std::shared_ptr<const TpdfIccTransform>> Map;
  // Atomic because it is raised outside Lock.
  std::atomic<int64_t> Builds{0};
};

TIccCache& Cache()
{
  static TIccCache cache;
  return cache;
}

constexpr qsizetype kIccCacheMax = 64;

}  // namespace

QString PdfIccCacheKey(const QByteArray& AData)
{
  uint64_t h = 0xCBF29CE484222325ull;
  for (const char c : AData) {
    h ^= uint8_t(c);
    h *= 0x100000001B3ull;
  }
  // Empty data leaves the start value unchanged and gives "CBF29CE484222325-0".
  return QStringLiteral("%1-%2").arg(h, 16, 16, QLatin1Char('0')).toUpper().arg(AData.size());
}

std::shared_ptr<const TpdfIccTransform> PdfGetIccTransform(const QByteArray& AData)
{
  TIccCache& cache = Cache();
  const QString key = PdfIccCacheKey(AData);
  {
    std::scoped_lock lock(cache.Lock);
    const auto it = cache.Map.constFind(key);
    if (it != cache.Map.constEnd()) return it.value();
  }
  // Parsed and sampled outside the lock; a concurrent builder of the same key may win.
  std::shared_ptr<const TpdfIccTransform> built;
  // Counts attempts, including those that fail or lose the race to another thread.
  ++cache.Builds;
  try {
    if (std::unique_ptr<TpdfIccProfile> profile = TpdfIccProfile::Load(AData))
      built = std::make_shared<const TpdfIccTransform>(std::move(profile));
  } catch (const Exception&) {
    built.reset();
  }
  std::scoped_lock lock(cache.Lock);
  // The whole map is dropped once it holds more than 64 entries, so it can reach 65. A null result
  // is inserted like any other.
  if (cache.Map.size() > kIccCacheMax) cache.Map.clear();
  const auto it = cache.Map.constFind(key);
  if (it != cache.Map.constEnd()) return it.value();
  cache.Map.insert(key, built);
  return built;
}

int32_t PdfIccCacheCount()
{
  std::scoped_lock lock(Cache().Lock);
  return int32_t(Cache().Map.size());
}

int64_t PdfIccCacheBuilds() { return Cache().Builds.load(); }

void PdfIccCacheClear()
{
  std::scoped_lock lock(Cache().Lock);
  Cache().Map.clear();
}
