// libFuzzer harness of the PDF/A converter: the bytes are opened as a document, converted to
// PDF/A-1b, 2u or 4f (chosen by the first byte) and saved. Only the engine's own errors may
// leave it.
#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 1 || Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  static const TpdfAFlavour kFlavours[] = {TpdfAFlavour::Make(1, u'B'), TpdfAFlavour::Make(2, u'U'),
                                           TpdfAFlavour::Make(4, u'F')};
  try {
    auto doc = TpdfDocument::LoadFromBytes(data);
    (void)PdfAConvert(*doc, kFlavours[Data[0] % 3]);
    (void)doc->SaveToBytes();
  } catch (const Exception&) {
  }
  return 0;
}
