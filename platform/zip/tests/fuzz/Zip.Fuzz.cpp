// libFuzzer harness of the ZIP reader: every entry of the archive is read under small caps.
// Only EzipError may leave it.
#include "platform/zip/FvZip.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    TzipLimits limits;
    limits.MaxEntrySize = 16 * 1024 * 1024;
    limits.MaxTotalSize = 64 * 1024 * 1024;
    TzipReader zip(data, limits);
    for (int32_t i = 0; i < zip.Count(); ++i) {
      try {
        (void)zip.Read(i);
      } catch (const EzipError&) {
      }
    }
  } catch (const EzipError&) {
  }
  return 0;
}
