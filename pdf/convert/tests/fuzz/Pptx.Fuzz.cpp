// libFuzzer harness of the presentation import: the bytes are read as a PPTX package and its
// slides drawn into a new document, which is saved. Only the engine's errors may leave it.
#include "pdf/convert/Folvane.Pptx.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/zip/FvZip.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    TpdfDocument doc;
    PdfImportPptx(doc, data);
    (void)doc.SaveToBytes();
  } catch (const EpdfError&) {
  } catch (const EzipError&) {
  }
  return 0;
}
