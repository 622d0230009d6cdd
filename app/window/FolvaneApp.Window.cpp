#include "app/window/FolvaneApp.Window.h"

#include "app/window/FolvaneApp.CmdInvoice.h"
#include "app/window/FolvaneApp.InvoiceCaptureForm.h"
#include "app/window/FolvaneApp.ScreenSize.h"

#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Instance.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.BusyWindow.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.Startup.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/ribbon/ombRibbon.BrandFonts.h"
#include "html/binding/FvHtml.ScriptPass.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>

#include <cstdio>
#include <exception>

namespace {

QPointer<TfvMainForm> GMainForm;

// Exceptions that reach the event loop are logged and shown; the program goes on.
class TfvApplication : public QApplication {
public:
  using QApplication::QApplication;

  bool notify(QObject* AReceiver, QEvent* AEvent) override
  {
    try {
      return QApplication::notify(AReceiver, AEvent);
    } catch (const Exception& e) {
      Report(QString::fromLatin1(e.ClassName()), e.Message());
    } catch (const std::exception& e) {
      Report(QStringLiteral("std::exception"), QString::fromLocal8Bit(e.what()));
    }
    return false;
  }

private:
  static void Report(const QString& AClass, const QString& AMessage)
  {
    if (GMainForm) GMainForm->LogException(AClass, AMessage);
    else FvAppendExceptionLog(FvExceptionLogLine(AClass, AMessage));
  }
};

void PrintNote(const QString& AText) { std::fputs((AText + u'\n').toUtf8().constData(), stderr); }

}  // namespace

bool FvDisplayAvailableFor(const QString& APlatform, const QString& ADisplay, const QString& AWayland)
{
  const QString platform = APlatform.section(u':', 0, 0).trimmed().toLower();
  if (platform.isEmpty()) return !ADisplay.isEmpty() || !AWayland.isEmpty();
  if (platform == u"xcb") return !ADisplay.isEmpty();
  if (platform.startsWith(u"wayland")) return !AWayland.isEmpty();
  return true;  // offscreen, minimal, vnc, eglfs, ... need no desktop display
}

bool FvDisplayAvailable()
{
  return FvDisplayAvailableFor(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
                               qEnvironmentVariable("WAYLAND_DISPLAY"));
}

std::pair<QByteArray, QByteArray> FvDisplaySizeEnvironment(int ADisplaySize)
{
  const int v = std::clamp(ADisplaySize, 50, 150);
  if (v == 100) return {};
  if (v > 100) return {QByteArrayLiteral("QT_SCALE_FACTOR"), QByteArray::number(v / 100.0, 'g', 3)};
  return {QByteArrayLiteral("QT_FONT_DPI"), QByteArray::number(int(std::lround(96.0 * v / 100)))};
}

int FvRunWindow(int& AArgc, char** AArgv, const std::function<void(TfvMainForm&)>& AAttach)
{
  if (!FvDisplayAvailable()) {
    FvLanguageInit();
    PrintNote(FvTr(QStringLiteral("Folvane: Für das Programmfenster fehlt eine grafische Anzeige (DISPLAY ist nicht "
                                  "gesetzt). Die Befehle ohne Fenster nennt „folvane --help“.")));
    return 2;
  }
  // The display size of the settings scales the interface; a scale set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR") && qEnvironmentVariableIsEmpty("QT_FONT_DPI")) {
    const auto [name, value] = FvDisplaySizeEnvironment(FvSettings().GetInt(QStringLiteral("ui.anzeige"), 100));
    if (!name.isEmpty()) qputenv(name.constData(), value);
  }
  TfvApplication app(AArgc, AArgv);
  OmbRibbonRegisterBrandFonts(QString());
  FvLanguageInit();
  FvBusyInstallWindow();
  FvThemeInstallDesktopProbe();
  // HTML pages decide device-width media queries by the primary screen.
  FvInstallHtmlScreenSize();
  // HTML layout measures text with the fonts it paints with, not by a character estimate.
  InstallHtmlTextServices();
  // A viewer that switches page scripts on gets the internal engine in its preparation.
  InstallHtmlViewerScriptRuntime();
  // The invoice commands open the capture form of this program.
  FvSetCaptureFormOpener([](TfvDocument& ADoc, const QByteArray& ABytes, const QString& APassword,
                            const TfvCaptureOpenProc& AOpen) { FvShowInvoiceCapture(ADoc, ABytes, APassword, AOpen, true); });
  OmbDockSetBusyProbe([] { return FvBusyActive(); });
  const QStringList args = FvArguments();
  const bool normal = FvStartupWanted(args);
  if (normal) {
    FvStartupShow();
    FvStartupStep(FvTrFmt("%s wird gestartet …", {QStringLiteral("Folvane")}),
                  FvTrFmt("Version %s", {QStringLiteral("1.1.1.12")}), 0.1f);
  }
  int code = 0;
  bool restart = false;
  {
    TfvMainForm form(normal);
    GMainForm = &form;
    FvSetMainWindow(&form);
    if (AAttach) AAttach(form);
    form.show();
    // Start-up checks, the arguments and the receiver of later starts.
    try {
      form.FormShow(args);
    } catch (const Exception& e) {
      form.LogException(QString::fromLatin1(e.ClassName()), e.Message());
    }
    code = app.exec();
    restart = form.RestartAfterClose();
    FvInstance().Shutdown();
    GMainForm = nullptr;
  }
  if (restart) QProcess::startDetached(FvProgramFile(), args);
  return code;
}
