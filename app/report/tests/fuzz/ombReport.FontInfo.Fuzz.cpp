// libFuzzer harness of the font probe: any bytes give an answer without reading outside them,
// and a family found is never empty.
#include "app/report/ombReport.Core.FontInfo.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const QByteArray bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  TzrFontInfo info;
  if (ZrReadFontInfo(bytes, info) && info.Family.isEmpty()) std::abort();
  QString message;
  if (!ZrCheckFontEmbedding(info, message) && message.isEmpty()) std::abort();
  return 0;
}
