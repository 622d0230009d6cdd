// libFuzzer harness of the PDF/A validator: the bytes are opened as a document and validated
// against every flavour and for PDF/UA, and, as text, tested for XMP well-formedness. Only
// errors of the document layer may leave the engine.
#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  (void)XmpIsWellFormed(QString::fromUtf8(data.left(65536)));
  try {
    auto doc = TpdfDocument::LoadFromBytes(data);
    for (const TpdfAFlavour& flavour : PdfAFlavours()) (void)PdfAValidate(*doc, flavour);
    (void)PdfAValidateForUA(*doc);
  } catch (const EpdfError&) {
  }
  return 0;
}
