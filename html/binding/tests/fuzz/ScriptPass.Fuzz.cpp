// libFuzzer harness of the static script pass and the script discovery: the bytes are a page
// (UTF-8). The pass must answer with one of its fixed diagnostics, give back the page unchanged
// whenever it reports no change, and give a page that parses again; the same page loaded into an
// event runtime through the page-script host must leave every listener on a node of the page or
// the window. Nothing may raise.
#include "html/binding/FvHtml.ScriptHost.h"
#include "html/binding/FvHtml.ScriptPass.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ACondition)
{
  if (!ACondition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize > 1 << 16) return 0;
  const QString page = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
  THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(800);
  options.EnableJavaScriptEngine = true;
  QString out, diagnostic;
  const bool applied = ApplyInternalJavaScriptRuntime(page, options, out, diagnostic);
  if (applied) {
    Check(diagnostic.startsWith(QLatin1String("Internal JS runtime applied ")));
    Check(THtmlDomDocument::Parse(out) != nullptr);
  } else {
    Check(out == page);
    Check(diagnostic == QLatin1String("Internal JS runtime found no script blocks") ||
          diagnostic == QLatin1String("Internal JS runtime found no supported DOM mutations"));
  }

  const std::unique_ptr<THtmlDomDocument> doc = THtmlDomDocument::Parse(page);
  THtmlViewerJavaScriptEventRuntime runtime(&HtmlPageScriptHost());
  runtime.LoadDocument(page, doc->Root());
  for (const auto& l : runtime.Listeners()) {
    Check(l->TargetNodeId != 0);
    Check(l->TargetNodeId == WindowNodeId || doc->FindNodeById(l->TargetNodeId) != nullptr);
  }
  return 0;
}
