// libFuzzer harness of the accessibility validators: the bytes are opened as a document and
// validated against PDF/UA-1 and PDF/UA-2. Only errors of the document layer may leave the engine.
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.PdfUA2Validate.h"
#include "pdf/structure/Folvane.PdfUAValidate.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 22)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    auto doc = TpdfDocument::LoadFromBytes(data);
    (void)PdfUAValidate(*doc);
    (void)PdfUA2Validate(*doc);
  } catch (const EpdfError&) {
  }
  return 0;
}
