// libFuzzer harness of the field detection: the bytes are opened as a document and fields are
// proposed for its first pages. Only errors of the document layer may leave the engine.
#include "pdf/forms/Folvane.FieldDetect.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    auto doc = TpdfDocument::LoadFromBytes(data);
    for (int32_t p = 0; p < std::min(doc->PageCount(), 4); ++p) (void)PdfDetectFormFields(*doc, p);
  } catch (const EpdfError&) {
  }
  return 0;
}
