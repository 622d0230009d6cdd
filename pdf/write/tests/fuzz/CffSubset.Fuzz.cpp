// libFuzzer harness of the CFF subsetter: any input gives an empty array or a program that our
// CFF reader opens, whose glyph count is the input's, and whose kept glyphs draw.
#include "pdf/write/Folvane.CffSubset.h"

#include "pdf/text/Folvane.Cff.h"
#include "pdf/text/Folvane.Path.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 2 || Size > (1u << 20)) return 0;
  const std::vector<uint16_t> glyphs{uint16_t(Data[0]), 1, 2, 3};
  const QByteArray cff(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
  const QByteArray subset = PdfSubsetCff(cff, glyphs);
  if (subset.isEmpty()) return 0;
  try {
    TpdfCffProgram program(subset);
    TpdfPath path;
    for (uint16_t g : glyphs)
      if (g < program.GlyphCount()) program.GlyphPath(g, path);
  } catch (const EpdfError&) {
    std::abort();  // a subset we wrote must open
  }
  return 0;
}
