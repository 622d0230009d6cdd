// libFuzzer harness of the layout builder: the bytes (UTF-8) are laid out as one document at
// two widths. Nothing may raise, and the output stays within the grid clamps.
#include "html/layout/FvHtml.LayoutBuilder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QString Html = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  for (const float Width : {320.0f, 1200.0f}) {
    const QList<THtmlLayoutBlock> Blocks = BuildHtmlLayout(Html, Width, 0, QString());
    for (const THtmlLayoutBlock& B : Blocks) {
      if (B.TableGridSlots.size() > 96 || B.TableColumnCount > 96) std::abort();
      for (const THtmlLayoutCell& C : B.CellItems)
        if (C.ColSpan < 1 || C.ColSpan > 96 || C.RowSpan < 1 || C.RowSpan > 128) std::abort();
    }
    (void)HtmlLayoutBlocksJson(Blocks);
  }
  return 0;
}
