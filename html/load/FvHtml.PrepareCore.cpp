#include "html/load/FvHtml.PrepareCore.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/load/FvHtml.PrepareText.h"
#include "html/load/FvHtml.PrimaryContent.h"
#include "html/load/FvHtml.Repair.h"

#include <mutex>

namespace {

std::mutex GRuntimeLock;
THtmlViewerScriptRuntime GRuntime;

const QString& DocumentHead()
{
  static const QString S = QStringLiteral("<html><head><meta charset=\"utf-8\">");
  return S;
}

// The attributes of the first body start tag, trimmed; empty without one.
QString BodyAttributes(const QString& AHtml)
{
  const TFvRegexMatch M = CachedRegExMatch(AHtml, QStringLiteral("(?is)<body\\b([^>]*)>"));
  return M.Start >= 0 ? TrimControlText(M.Group(AHtml, 1)) : QString();
}

// The page opens with a doctype that the parser reads as no quirks (or limited quirks).
bool OpensInStandardsMode(const QString& AHtml)
{
  const TFvRegexMatch M = CachedRegExMatch(AHtml, QStringLiteral("(?is)^\\s*(<!doctype\\b[^>]*>)"));
  if (M.Start < 0) return false;
  const std::unique_ptr<THtmlNode> Root = ParseHtmlTree(M.Group(AHtml, 1));
  return Root && Root->QuirksMode != hqQuirks;
}

// Whether AText holds AChar ACount times or more (each found by the quick character search).
bool HoldsAtLeast(const QString& AText, QChar AChar, int ACount)
{
  qsizetype At = -1;
  for (int I = 0; I < ACount; ++I)
    if ((At = AText.indexOf(AChar, At + 1)) < 0) return false;
  return true;
}

// The frame keeps the page's mode: a page written for standards mode lays its tables out so.
QString Frame(bool AStandards, const QString& AStyles, const QString& ABodyAttributes, const QString& AContent)
{
  QString Out = AStandards ? QStringLiteral("<!doctype html>") : QString();
  Out += DocumentHead();
  Out += AStyles;
  Out += QLatin1String("</head><body");
  if (!ABodyAttributes.isEmpty()) Out += u' ', Out += ABodyAttributes;
  Out += u'>';
  Out += AContent;
  Out += QLatin1String("</body></html>");
  return Out;
}

}  // namespace

THtmlViewerPrepareOptions DefaultHtmlViewerPrepareOptions(float AViewportWidth)
{
  THtmlViewerPrepareOptions O;
  O.ContentProfile = hvcpEmail;
  O.ViewportWidth = AViewportWidth;
  O.ViewportHeight = 1600.0f;
  O.EnableJavaScriptEngine = false;
  O.JavaScriptEngine = hjseInternal;
  O.JavaScriptDelayMs = 1200;
  return O;
}

void SetHtmlViewerScriptRuntime(THtmlViewerScriptRuntime ARuntime)
{
  const std::scoped_lock Guard(GRuntimeLock);
  GRuntime = std::move(ARuntime);
}

bool ApplyHtmlViewerJavaScript(const QString& AHtml, const THtmlViewerPrepareOptions& AOptions,
                               THtmlViewerJavaScriptResult& AResult)
{
  AResult = THtmlViewerJavaScriptResult();
  AResult.OutputHtml = AHtml;
  if (TrimControlText(AHtml).isEmpty()) return false;
  if (!AOptions.EnableJavaScriptEngine) {
    AResult.DiagnosticText = QStringLiteral("JavaScript engine disabled");
    return false;
  }
  if (AOptions.JavaScriptEngine == hjseNone) {
    AResult.DiagnosticText = QStringLiteral("No JavaScript engine selected");
    return false;
  }
  if (AOptions.JavaScriptEngine != hjseInternal) {
    AResult.DiagnosticText = QStringLiteral("Unsupported JavaScript engine");
    return false;
  }
  AResult.EngineName = QStringLiteral("Internal");
  THtmlViewerScriptRuntime Runtime;
  {
    const std::scoped_lock Guard(GRuntimeLock);
    Runtime = GRuntime;
  }
  if (!Runtime) {
    AResult.DiagnosticText = QStringLiteral("JavaScript engine not installed");
    return false;
  }
  QString Output, Diagnostic;
  if (!Runtime(AHtml, AOptions, Output, Diagnostic)) {
    AResult.DiagnosticText = Diagnostic;
    return false;
  }
  AResult.Applied = true;
  AResult.OutputHtml = Output;
  AResult.DiagnosticText = Diagnostic;
  return true;
}

QString PrepareGenericHtml(const QString& AHtml, const THtmlViewerPrepareOptions& AOptions,
                           THtmlViewerJavaScriptResult& AResult)
{
  AResult = THtmlViewerJavaScriptResult();
  QString T = TrimSanitizedText(AHtml);
  if (T.isEmpty()) return PlainTextToHtmlDocument(QString());
  if (IsPlainText(T)) return PlainTextToMailHtmlDocument(T);

  if (ApplyHtmlViewerJavaScript(T, AOptions, AResult) && AResult.Applied) T = AResult.OutputHtml;

  const bool Standards = OpensInStandardsMode(T);
  const QString Attributes = BodyAttributes(T);
  const QString Styles = ExtractStyleBlocks(T);
  T = StripOfficeHtml(T);
  const QString Repaired = RepairHtml(T, AOptions.ContentProfile == hvcpGeneric);
  T = SanitizeUtf16Text(Repaired);
  if (IsFlattenedTextFragment(T)) return PlainTextToHtmlDocument(ReflowFlattenedText(T));

  // The first pass needs eight question marks at least. The repair ends with the second: on its
  // text, untouched since, it would change nothing.
  if (HoldsAtLeast(T, u'?', 8)) T = CachedRegExReplace(T, QStringLiteral("(?is)(?:\\?\\s*){8,}"), QStringLiteral(" "));
  if (!T.isSharedWith(Repaired)) T = FoldWhiteSpaceOutsidePreformatted(T);
  return Frame(Standards, Styles, Attributes, T);
}

QString PrepareGenericHtmlLenient(const QString& AHtml, bool AKeepForms)
{
  const QString Input = TrimControlText(SanitizeUtf16Text(AHtml));
  if (Input.isEmpty()) return PlainTextToHtmlDocument(QString());
  if (IsPlainText(Input)) return PlainTextToMailHtmlDocument(Input);

  // The repair drops the body tag, so its attributes are taken from the input, as the standard
  // entry does.
  const QString Attributes = BodyAttributes(Input);
  const QString T = RepairHtml(Input, AKeepForms);
  const QString Styles = ExtractStyleBlocks(T);
  QString Content = SanitizeUtf16Text(ExtractBodyInnerHtml(T));
  const QString Primary = SanitizeUtf16Text(ExtractPrimaryContent(T));
  if (!TrimControlText(Primary).isEmpty()) Content = Primary;
  if (TrimControlText(Content).isEmpty()) Content = T;
  return Frame(OpensInStandardsMode(Input), Styles, Attributes, Content);
}
