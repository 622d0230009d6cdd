// libFuzzer harness of the outline and annotation readers: the bytes are opened as a document,
// its outline is read, written back and read again, and every page's annotations are read.
// Only errors of the document layer may leave the engine.
#include "pdf/annot/Folvane.Annotations.h"
#include "pdf/navigate/Folvane.Outline.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    auto doc = TpdfDocument::LoadFromBytes(data);
    auto outline = PdfReadOutline(*doc);
    const TpdfPageMap pages(*doc);
    const int32_t count = std::min<int32_t>(doc->PageCount(), 2000);
    for (int32_t p = 0; p < count; ++p) (void)PdfReadAnnotations(*doc, p, pages);
    PdfWriteOutline(*doc, outline.get());
    (void)PdfReadOutline(*doc);
  } catch (const EpdfError&) {
  }
  return 0;
}
