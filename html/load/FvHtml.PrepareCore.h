#pragma once
// The two entries that turn an HTML text (web page, help page, chat message, mail body) into the
// one self-contained document the layout reads: a head with only a UTF-8 declaration and the
// document's style blocks, and a body with the cleaned and repaired content. The standard entry
// runs the script step first and keeps the body's attributes; the lenient one runs no scripts and
// no office clean-up. Also the prepare options and script result records the preparation passes
// around, and the script step itself, which answers for a disabled engine until a script runtime
// is installed. Pure functions of their arguments: any thread.

#include <QString>

#include <functional>

enum THtmlViewerContentProfile : int { hvcpEmail = 0, hvcpGeneric = 1 };
enum THtmlViewerJavaScriptEngine : int { hjseNone = 0, hjseInternal = 1 };

struct THtmlViewerPrepareOptions {
  THtmlViewerContentProfile ContentProfile = hvcpEmail;
  float ViewportWidth = 0;
  float ViewportHeight = 0;
  QString BaseUrl;
  bool EnableJavaScriptEngine = false;
  THtmlViewerJavaScriptEngine JavaScriptEngine = hjseNone;
  int JavaScriptDelayMs = 0;
  QString JavaScriptUserDataRoot;
};

struct THtmlViewerJavaScriptResult {
  bool Applied = false;
  QString EngineName;
  QString DiagnosticText;
  QString OutputHtml;
};

// The viewer's options: mail profile, height 1600, scripts off (internal engine), delay 1200 ms.
THtmlViewerPrepareOptions DefaultHtmlViewerPrepareOptions(float AViewportWidth);

// The internal script runtime: runs the document and gives the resulting HTML and its diagnostic;
// false when it fails. Installed by the script binding; none by default.
using THtmlViewerScriptRuntime =
    std::function<bool(const QString& AHtml, const THtmlViewerPrepareOptions& AOptions, QString& AOutputHtml,
                       QString& ADiagnostic)>;
void SetHtmlViewerScriptRuntime(THtmlViewerScriptRuntime ARuntime);

// The script step. Clears AResult and sets OutputHtml to the input first; true only when the
// internal runtime ran and succeeded (then Applied is true).
bool ApplyHtmlViewerJavaScript(const QString& AHtml, const THtmlViewerPrepareOptions& AOptions,
                               THtmlViewerJavaScriptResult& AResult);

// The standard entry. AResult is cleared on entry and filled only when the script step runs.
// Exceptions of the steps pass to the caller.
QString PrepareGenericHtml(const QString& AHtml, const THtmlViewerPrepareOptions& AOptions,
                           THtmlViewerJavaScriptResult& AResult);
// The fallback entry: no scripts, no office clean-up; AKeepForms is handed to the repair.
QString PrepareGenericHtmlLenient(const QString& AHtml, bool AKeepForms);
