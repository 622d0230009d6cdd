// libFuzzer harness of the Word import: the bytes are read as a DOCX package and set onto pages
// of a new document, which is saved. Only the engines' errors may leave it.
#include "pdf/convert/Folvane.Docx.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "platform/zip/FvZip.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    TpdfDocument doc;
    PdfImportDocx(doc, data);
    (void)doc.SaveToBytes();
  } catch (const EpdfError&) {
  } catch (const EzipError&) {
  }
  return 0;
}
