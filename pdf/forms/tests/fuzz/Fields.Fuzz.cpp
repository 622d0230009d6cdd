// libFuzzer harness of the field reader: the bytes are opened as a document and its field list
// is read. Only errors of the document layer may leave the engine.
#include "pdf/forms/Folvane.Fields.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    auto doc = TpdfDocument::LoadFromBytes(data);
    (void)PdfHasFormFields(*doc);
    (void)PdfReadFields(*doc);
  } catch (const EpdfError&) {
  }
  return 0;
}
