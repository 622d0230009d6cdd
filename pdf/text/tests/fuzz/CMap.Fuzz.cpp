// libFuzzer harness of the CMap reader: any data parses (only tokenizer errors may leave), every
// code read advances, and the search indexes answer as a scan of the ranges in the order read.
#include "pdf/text/Folvane.CMap.h"

#include "pdf/core/Folvane.Objects.h"

#include <cstdint>
#include <cstdlib>

namespace {

uint32_t ScanCid(const TpdfCMap& ACMap, uint32_t ACode)
{
  if (ACMap.IsIdentity() || ACMap.CidRanges().empty())
    return ACode;
  for (const TpdfCidRange& r : ACMap.CidRanges())
    if (r.Low <= ACode && ACode <= r.High)
      return r.Cid + (ACode - r.Low);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  std::unique_ptr<TpdfCMap> cmap;
  try {
    cmap = TpdfCMap::Parse(data, nullptr);
  } catch (const EpdfError&) {
    return 0;
  }
  int64_t pos = 0;
  for (int n = 0; n < 100000 && pos < data.size(); ++n) {
    int32_t len = 0;
    const uint32_t code = cmap->ReadCode(data, pos, len);
    if (len < 1) std::abort();
    if (cmap->CodeToCid(code) != ScanCid(*cmap, code)) std::abort();
    QString text;
    if (!cmap->CodeToUnicode(code, text) && !text.isEmpty()) std::abort();
    pos += len;
  }
  for (const TpdfCidRange& r : cmap->CidRanges())
    for (uint32_t code : {r.Low, r.High, r.Low - 1, r.High + 1})
      if (cmap->CodeToCid(code) != ScanCid(*cmap, code)) std::abort();
  return 0;
}
