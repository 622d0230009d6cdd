// The program's entry routine. It decides what this start becomes: a headless command run
// (the runner does the whole job and sets the exit code), a hand-over to the running instance,
// or the window application. The decision comes first, so a headless command never creates the
// widget application and runs without a display.
//
// Built with FV_COMMAND_ENTRY it is the command program: it runs the headless commands and
// hands every other start to the window program beside it (same process, same arguments). It
// links neither Qt Widgets nor the window's libraries, so a command does not load them.
// Built with FV_CORE_ENTRY as well it is the core program: it runs only the commands that need
// no drawing (FvCliCoreCommands) and hands every other start to the command program. It links
// no drawing, printing or image code, so it does not load Qt Gui and the libraries below it.

#include "app/commands/FolvaneApp.Cli.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "pdf/core/Folvane.Filters.h"
#include "platform/rtl/FvRtl.Exception.h"
#if defined(FV_CORE_ENTRY)
#include "app/commands/FolvaneApp.CliCommands.h"
#else
#include "app/report/ombReport.Printing.Cups.h"
#include "app/shell/FolvaneApp.Printer.h"
#include "pdf/render/Folvane.Render.Skia.h"
#endif
#if !defined(FV_COMMAND_ENTRY)
#include "app/panels/FolvaneApp.Panels.h"
#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.Showcase.h"
#include "app/shell/FolvaneApp.Instance.h"
#include "app/window/FolvaneApp.CmdMedia.h"
#include "app/window/FolvaneApp.Window.h"
#endif

#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#if defined(FV_COMMAND_ENTRY)
#include <unistd.h>
#endif

namespace {

void PrintError(const QString& AText)
{
  std::fputs((AText + u'\n').toUtf8().constData(), stderr);
}

// Last resort for an error nothing else handled: the user's exception log and a line on stderr.
int Unhandled(const QString& AClassName, const QString& AMessage)
{
  FvAppendExceptionLog(FvExceptionLogLine(AClassName, AMessage));
  PrintError(FvTrFmt("Fehler: %s", {AMessage}));
  return 1;
}

// A finished command ends here without the static destructors of the program and its libraries:
// they only free memory the system takes back anyway, and running them pages in megabytes of code.
// Every handler has closed its files and the command's application is gone by now.
// A sanitizer build keeps the normal end, where its leak check runs.
int EndCommand(int ACode)
{
#if !defined(__SANITIZE_ADDRESS__)
  std::fflush(nullptr);
  std::_Exit(ACode);
#endif
  return ACode;
}

int64_t ImageCeilingSetting()
{
  return int64_t(FvSettings().GetInt(QStringLiteral("pdf.bildgrenze.mb"), int32_t(kPdfDefaultMaxImageDecodedSize >> 20)))
         << 20;
}

#if defined(FV_COMMAND_ENTRY)
// Replaces this process by the program that takes every start this one does not (the window
// program, or for the core program the command program) with the same arguments; returns only
// on failure.
int RunNextProgram(char** argv)
{
  // Beside this program file only, never in a folder the caller chose (such as the current one).
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  const QByteArray program = (QFileInfo(self).absolutePath() + QStringLiteral("/" FV_NEXT_PROGRAM)).toLocal8Bit();
  std::fflush(nullptr);
  if (!self.isEmpty()) ::execv(program.constData(), argv);
  const int error = self.isEmpty() ? ENOENT : errno;
  PrintError(FvTrFmt("Fehler: %s", {QString::fromLocal8Bit(program) + QStringLiteral(": ") +
                                        QString::fromLocal8Bit(std::strerror(error))}));
  return 1;
}

// The mapping run of the self-test comes before any command, as in the window program.
bool AsksForMapping(const QStringList& AArgs)
{
  for (const QString& a : AArgs)
    if (a.startsWith(QLatin1String("--mapping="), Qt::CaseInsensitive)) return true;
  return false;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
  QStringList args;
  for (int i = 1; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
  FvSetArguments(args);
#if defined(FV_COMMAND_ENTRY)
  if (AsksForMapping(args)) return RunNextProgram(argv);
#else
  // --mapping= without --selftest: the case-to-function mapping, before anything else starts.
  if (int code = 0; FvSelfTestMapping(args, code)) return code;
#endif
#if !defined(FV_CORE_ENTRY)
  // Image decoding for every renderer the program makes.
  PdfSkiaInstall();
  // "--druckerwache": the printer hand-over watcher, without a window.
  FvCliSetPrinterWatch(FvPrinterWatch);
#endif
  // The ceiling of one decoded image (MB), a setting: huge scans may need more than the default.
  // The core program reads it when an image is first decoded: most of its commands decode
  // none, and reading the settings would be a good part of a short command's start.
#if defined(FV_CORE_ENTRY)
  PdfSetMaxImageDecodedSizeProvider(&ImageCeilingSetting);
#else
  PdfSetMaxImageDecodedSize(ImageCeilingSetting());
#endif
#if !defined(FV_CORE_ENTRY)
  ZrRegisterPrintBackend(ZrCupsPrintBackend());
#endif

  try {
    int code = 0;
#if defined(FV_CORE_ENTRY)
    if (FvRunCliTable(FvCliCoreCommands(), code)) return EndCommand(code);
#else
    if (FvRunCli(code)) return EndCommand(code);
#endif
#if defined(FV_COMMAND_ENTRY)
    return RunNextProgram(argv);
#else
    // A self-test run checks its output folder and settings before any window exists.
    if (const int setup = FvSelfTestPrepare(args); setup != 0) return setup;
    // So does the screenshot showcase.
    if (const int setup = FvShowcasePrepare(args); setup != 0) return setup;
    // A running instance takes over the documents and switches of this start.
    if (FvForwardToRunningInstance()) return 0;
    FvUseSidePanels();
    FvUseSystemScanner();
    return FvRunWindow(argc, argv, [](TfvMainForm& AForm) {
      FvSelfTestStart(&AForm);
      FvShowcaseStart(&AForm);
    });
#endif
  } catch (const Exception& e) {
    return Unhandled(QString::fromLatin1(e.ClassName()), e.Message());
  } catch (const std::exception& e) {
    return Unhandled(QStringLiteral("std::exception"), QString::fromLocal8Bit(e.what()));
  }
}
