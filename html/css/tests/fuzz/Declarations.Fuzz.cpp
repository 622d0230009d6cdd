// libFuzzer harness of declaration blocks: the bytes (UTF-8) are applied as one block to a
// fresh record and to one that already holds custom properties, in each phase, and the
// record's var() references are resolved. Nothing may raise.
#include "html/css/FvHtml.CssDeclarations.h"
#include "html/css/FvHtml.CssValues.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QString Block = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  for (const int Phase : {int(cssPhaseNormal), int(cssPhaseImportant), int(cssPhaseAll)}) {
    THtmlResolvedStyle Fresh;
    ApplyCssDeclarations(Fresh, Block, Size % 2 ? 0 : 800, 600, Phase);
    THtmlResolvedStyle Seeded;
    SetCustomProperty(Seeded, u"--a", u"var(--b, 2px)");
    SetCustomProperty(Seeded, u"--b", u"calc(1em + 10%)");
    ApplyCssDeclarations(Seeded, Block, 800, 600, Phase);
    (void)ResolveCssVarReferences(Block, Seeded);
  }
  return 0;
}
