// libFuzzer harness of the HTML import: the bytes are decoded, set onto pages of a new document
// without a base folder (so no local file is read), and the document is saved. Only the
// engine's errors may leave it.
#include "pdf/convert/Folvane.Html.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    TpdfDocument doc;
    PdfImportHtml(doc, HtmlBytesToString(data), QString());
    (void)doc.SaveToBytes();
  } catch (const EpdfError&) {
  }
  return 0;
}
