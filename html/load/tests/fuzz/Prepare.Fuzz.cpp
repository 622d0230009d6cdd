// libFuzzer harness of the text steps of document preparation: the bytes (UTF-8, lone
// surrogates and NULs as they come) go through the repair for both profiles, the office
// clean-up, the fallback document, the reflow, the plain-text documents and the hint scan with a
// base taken from the first line. Nothing may raise.
#include "html/load/FvHtml.PreloadHints.h"
#include "html/load/FvHtml.PrepareText.h"
#include "html/load/FvHtml.Repair.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QString Html = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  (void)RepairHtml(Html, false);
  (void)RepairHtml(Html, true);
  (void)StripOfficeHtml(Html);
  (void)BuildFallbackTextDocument(Html);
  (void)ExtractBodyInnerHtml(Html);
  (void)HeadHtmlWithCharset(Html);
  if (IsFlattenedTextFragment(Html)) (void)ReflowFlattenedText(Html);
  (void)PlainTextToMailHtmlDocument(Html);
  const QString Base = Size % 2 ? QStringLiteral("http://example.com/a/b.html") : Html.section(u'\n', 0, 0).left(200);
  try {
    (void)DiscoverPreloadHints(Html, Base);
    (void)ResolveBrowserUrl(Base, Html.left(200));
  } catch (const EHtmlUriError&) {
    // A base that cannot be parsed is the documented answer.
  }
  (void)IsSameDocumentUrl(Base, Html.left(200));
  return 0;
}
