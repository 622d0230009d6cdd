// libFuzzer harness of the ICC profile reader: any bytes either fail with the reader's own
// exception or give a profile whose conversions, description, sRGB test and sampled tables run
// to the end; device values from the reverse direction stay within 0..1 after sampling.
#include "pdf/text/Folvane.Icc.h"
#include "pdf/text/Folvane.IccTransform.h"

#include "platform/rtl/FvRtl.Exception.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 18)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  std::unique_ptr<TpdfIccProfile> profile;
  try {
    profile = std::make_unique<TpdfIccProfile>(data);
  } catch (const Exception&) {
    return 0;
  }
  const bool usable = TpdfIccProfile::Load(data) != nullptr;
  if (usable != profile->Usable()) std::abort();
  try {
    (void)profile->Description();
  } catch (const Exception&) {
  }
  (void)profile->IsSRgbLike();
  static const double kPoints[3][4] = {{0, 0, 0, 0}, {0.25, 0.5, 0.75, 1}, {1, 1, 1, 1}};
  for (const auto& p : kPoints) {
    try {
      const TpdfXYZ xyz = profile->ToXYZ(std::span<const double>(p, size_t(profile->Channels())));
      std::vector<double> back;
      if (profile->FromXYZ(xyz, back) != profile->CanFromXYZ() && !profile->HasMatrixTrc()) std::abort();
    } catch (const Exception&) {
    }
  }
  if (!usable) return 0;
  // The forward table of grey profiles (256 points; the larger grids only repeat ToXYZ).
  if (profile->Channels() == 1) {
    try {
      const TpdfIccTransform forward(*profile);
      double r, g, b;
      forward.ToSRGB(std::span<const double>(kPoints[1], 4), r, g, b);
      if (std::isnan(r) || std::isnan(g) || std::isnan(b)) std::abort();
    } catch (const Exception&) {
    }
  }
  if (profile->CanFromXYZ()) {
    const TpdfIccReverse reverse(*profile);
    std::vector<double> out;
    reverse.FromSRGB(0.3, 0.6, 0.9, out);
    if (out.size() != size_t(reverse.Channels())) std::abort();
    for (double v : out)
      if (!(v >= -1e-6 && v <= 1 + 1e-6)) std::abort();
  }
  return 0;
}
