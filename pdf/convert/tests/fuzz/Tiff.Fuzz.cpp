// libFuzzer harness of the TIFF reader: the bytes are read as TIFF and every page becomes a
// picture page of a new document, which is saved. Only the engine's errors may leave it.
#include "pdf/convert/Folvane.ImagePages.h"
#include "pdf/convert/Folvane.Tiff.h"
#include "pdf/core/Folvane.Document.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    TpdfDocument doc;
    PdfAppendImages(doc, {data}, 1);
    (void)doc.SaveToBytes();
  } catch (const EpdfError&) {
  }
  return 0;
}
