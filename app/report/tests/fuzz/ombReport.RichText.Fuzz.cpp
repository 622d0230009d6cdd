// libFuzzer harness of the rich-text reader: any text must leave the builder's style stack as
// it was found, keep the tag depth within its cap and give runs with sane sizes.
#include "app/report/ombReport.Rendering.Skia.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ACondition)
{
  if (!ACondition) std::abort();
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  TRichStyle base;
  base.Size = 12;
  TzrParagraphBuilder builder(base);
  ZrAddRichText(builder, base, text, 1.5);
  Check(builder.Depth() == 0);
  for (const TzrTextRun& run : builder.Runs()) {
    Check(!run.Text.isEmpty());
    Check(std::isfinite(run.Style.Size) && run.Style.Size >= 0 && run.Style.Size <= 100000);
  }
  const QString decoded = ZrDecodeEntities(text);
  Check(decoded.size() <= text.size() + 1);
  TzrColor color = 0;
  (void)ZrParseCssColor(text, color);
  return 0;
}
