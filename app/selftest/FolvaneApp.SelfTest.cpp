/*
 * Drives the running program through a list of test cases and ends the process with an exit code.
 * FvSelfTestPrepare checks the arguments and empties the output folder; FvSelfTestStart then
 * creates the driver, whose timer waits for a visible main window and starts the run once. Cases
 * pass through RunCase, where Check collects failures in the current case, and EndRun writes the
 * reports and schedules the exit. A dry driver walks the same code but only records the cases.
 * TfvModalCloser works beside it, ending dialogs that would otherwise block a case.
 */
#include "app/selftest/FolvaneApp.SelfTest.h"

#include "app/selftest/FolvaneApp.SelfTestDiag.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.FormClass.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "controls/icons/ombRibbon.Glyphs.h"
#include "controls/ribbon/ombRibbon.Types.h"
#include "pdf/annot/Folvane.Annotations.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <cstdlib>
#include <exception>

namespace {

// Owns the one driver of the process; it stays empty unless the arguments ask for a self test.
std::unique_ptr<TfvSelfTest> GDriver;

// Removes quotes at both ends independently, so an unpaired quote goes too.
QString StripQuotes(QString AValue)
{
  while (AValue.startsWith(u'"')) AValue.remove(0, 1);
  while (AValue.endsWith(u'"')) AValue.chop(1);
  return AValue;
}

QString Absolute(const QString& APath, const QString& AStartDir)
{
  // An empty path means "not given" and must stay empty; resolved, it would turn into the start
  // folder.
  if (APath.isEmpty()) return APath;
  return QDir::cleanPath(QDir(AStartDir).absoluteFilePath(APath));
}

// Appends one line "%8d ms  text" and CR LF; errors are ignored, so a full disk never stops a run.
void AppendProgress(const QString& ADir, const QString& AText)
{
  if (ADir.isEmpty()) return;
  // The file is opened and closed for each line, so the lines written before a crash or a hard
  // exit are already in it.
  QFile file(ADir + QStringLiteral("/progress.txt"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  file.write((QString::asprintf("%8lld ms  ", static_cast<long long>(FvElapsedMs())) + AText).toUtf8() + "\r\n");
}

const QString kMainGroup = QStringLiteral("Folvane-Endtest");

}  // namespace

// --- Options and output folder ---------------------------------------------------------------

TfvSelfTestOptions TfvSelfTestOptions::FromArgs(const QStringList& AArgs, const QString& AStartDir)
{
  TfvSelfTestOptions o;
  QString dir;
  for (const QString& a : AArgs) {
    // Matches the prefix without regard to case and stores the rest without its quotes: --JUNIT="a
    // b.xml" yields a b.xml. When an option is repeated, the last one wins.
    auto value = [&](const char* APrefix, QString& ATarget) {
      const QLatin1String prefix(APrefix);
      if (!a.startsWith(prefix, Qt::CaseInsensitive)) return false;
      ATarget = StripQuotes(a.mid(prefix.size()));
      return true;
    };
    // A prefix match, so that both the bare switch and the form with "=" turn the self test on.
    if (a.startsWith(QLatin1String("--selftest"), Qt::CaseInsensitive)) o.Wanted = true;
    if (a.compare(QLatin1String("--abort-on-av"), Qt::CaseInsensitive) == 0) o.AbortOnAv = true;
    // "--selftest=" with nothing behind it counts as no folder given, and the default folder is
    // used.
    if (value("--selftest=", dir)) o.DirGiven = !dir.isEmpty();
    value("--junit=", o.JUnit);
    value("--data=", o.Data);
    value("--mapping=", o.Mapping);
    value("--config=", o.Config);
  }
  o.Dir = o.DirGiven ? Absolute(dir, AStartDir) : FvSelfTestDefaultDir();
  // Config is not resolved here: FvSelfTestPrepare and Run only test whether it is empty, and the
  // settings folder comes from FvSettingsFolder.
  o.JUnit = Absolute(o.JUnit, AStartDir);
  o.Data = Absolute(o.Data, AStartDir);
  o.Mapping = Absolute(o.Mapping, AStartDir);
  return o;
}

QString FvSelfTestDefaultDir()
{
  const QString base = FvUserTempDir();
  return (base.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache/Folvane") : base) +
         QStringLiteral("/Folvane-selftest");
}

// The marker file is the proof that a folder may be emptied. A folder with entries but no marker
// is refused before anything is deleted; an empty or new one is accepted and gets its marker at
// the end. Faults are thrown as EfvSelfTestSetup, worded by the caller through AText.
void FvPrepareMarkedFolder(const QString& ADir, const char* AMarker, const QByteArray& AMarkerText, bool AOwnerOnly,
                           const std::function<QString(TfvMarkedFolderFault AFault, const QString& AEntry)>& AText)
{
  const QFileInfo info(ADir);
  const QString marker = ADir + u'/' + QLatin1String(AMarker);
  if (info.exists() && !info.isDir()) throw EfvSelfTestSetup(AText(mffNotFolder, QString()));
  QDir dir(ADir);
  if (info.exists()) {
    const auto filter = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    // The filter includes hidden and system entries, so a folder that merely looks empty is
    // refused as well.
    if (!dir.isEmpty(filter) && !QFileInfo::exists(marker)) throw EfvSelfTestSetup(AText(mffNotOurs, QString()));
    // Only what an earlier run wrote: every entry, the marker last.
    for (const QFileInfo& e : dir.entryInfoList(filter)) {
      // The marker outlives the emptying. If a deletion fails halfway, the next run still
      // recognises the folder as its own.
      if (e.fileName() == QLatin1String(AMarker)) continue;
      // A link to a folder is removed as a link; only real folders are deleted with their
      // contents, so nothing outside ADir is touched through a link.
      const bool ok = e.isDir() && !e.isSymLink() ? QDir(e.filePath()).removeRecursively() : QFile::remove(e.filePath());
      if (!ok) throw EfvSelfTestSetup(AText(mffCannotEmpty, e.fileName()));
    }
    // AOwnerOnly matters only for a folder that already existed; a new one is restricted to its
    // owner in any case.
    if (AOwnerOnly) QFile::setPermissions(ADir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  } else {
    if (!QDir().mkpath(ADir)) throw EfvSelfTestSetup(AText(mffCannotCreate, QString()));
    // A folder of its own: nobody else reads what the run writes.
    QFile::setPermissions(ADir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QFile file(marker);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(AMarkerText) < 0)
    throw EfvSelfTestSetup(AText(mffCannotWrite, QString()));
}

void FvSelfTestPrepareDir(const QString& ADir)
{
  FvPrepareMarkedFolder(ADir, kFvSelfTestMarker, "Folvane --selftest\n", true, [&](TfvMarkedFolderFault AFault, const QString& AEntry) {
    switch (AFault) {
    case mffNotOurs:
      return FvTrFmt("Der Ausgabeordner „%s“ ist nicht leer und stammt nicht aus einem Selbsttest; "
                     "er wird nicht geleert. Bitte einen leeren oder neuen Ordner angeben.",
                     {ADir});
    case mffCannotEmpty: return FvTrFmt("Der Ausgabeordner „%s“ lässt sich nicht leeren (%s).", {ADir, AEntry});
    case mffCannotWrite: return FvTrFmt("In den Ausgabeordner „%s“ kann nicht geschrieben werden.", {ADir});
    case mffNotFolder:
    case mffCannotCreate: break;
    }
    // Shared by the two faults that break out of the switch: the path is not a folder, or it could
    // not be created.
    return FvTrFmt("Der Ausgabeordner „%s“ lässt sich nicht anlegen.", {ADir});
  });
}

void FvSelfTestCheckConfig(const QString& AConfigDir)
{
  const QString name = AConfigDir + QStringLiteral("/settings.json");
  QFile file(name);
  // A missing file is accepted; only one that exists must be readable and hold a JSON object.
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly))
    throw EfvSelfTestSetup(FvTrFmt("Die Einstellungsdatei „%s“ lässt sich nicht lesen.", {name}));
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  // Valid JSON with an array at the top is refused too.
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    throw EfvSelfTestSetup(FvTrFmt("Die Einstellungsdatei „%s“ ist beschädigt; der Selbsttest läuft nur mit "
                                   "lesbaren Einstellungen.", {name}));
}

// Returns 0 both when no self test is wanted and when the folder is ready, and 2 after writing the
// reason to stderr. The checks that change nothing come first and the emptying last, so a wrong
// argument leaves the previous run's output in place.
int FvSelfTestPrepare(const QStringList& AArgs)
{
  const TfvSelfTestOptions o = TfvSelfTestOptions::FromArgs(AArgs, FvStartDir());
  if (!o.Wanted) return 0;
  try {
    if (!o.Config.isEmpty()) FvSelfTestCheckConfig(FvSettingsFolder(AArgs, FvStartDir(), QString()));
    // The mapping is written at the end; its folder is checked before anything is emptied.
    if (!o.Mapping.isEmpty()) {
      const QString folder = QFileInfo(o.Mapping).absolutePath();
      // The output folder itself need not exist yet, since it is created below; any other folder
      // for the mapping must. Both paths are cleaned, so that different spellings of the same
      // folder compare equal.
      if (QDir::cleanPath(folder) != QDir::cleanPath(o.Dir) && !QFileInfo(folder).isDir())
        throw EfvSelfTestSetup(FvTrFmt("Zuordnung nicht geschrieben: %s", {FvTrFmt("Ordner „%s“ nicht gefunden.", {folder})}));
    }
    FvSelfTestPrepareDir(o.Dir);
  } catch (const Exception& e) {
    std::fputs((e.Message() + u'\n').toUtf8().constData(), stderr);
    return 2;
  }
  return 0;
}

// --- Driver ------------------------------------------------------------------------------------

TfvSelfTest::TfvSelfTest(TfvMainForm* AForm, const TfvSelfTestOptions& AOptions)
    : FForm(AForm), FDir(AOptions.Dir), FJUnit(AOptions.JUnit), FData(AOptions.Data), FMapping(AOptions.Mapping),
      FConfig(AOptions.Config)
{
  FFormGuard = static_cast<QWidget*>(AForm);
  // From here on every question of the program takes its answer from the queue.
  FvScriptCancel();
  FvScriptClear();
  FTimer = std::make_unique<QTimer>();
  FTimer->setInterval(700);
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Tick(); });
  FTimer->start();
}

// Sets up neither form nor timer. With FDryRun set, Run goes through both suites and RunCase
// records titles and ids without calling the procedures.
std::unique_ptr<TfvSelfTest> TfvSelfTest::CreateDry()
{
  std::unique_ptr<TfvSelfTest> t(new TfvSelfTest());
  t->FDryRun = true;
  t->FDir = FvSelfTestDefaultDir();
  return t;
}

TfvSelfTest::~TfvSelfTest() = default;

void TfvSelfTest::Tick()
{
  if (!Form()) {
    FForm = dynamic_cast<TfvMainForm*>(FvMainWindow());
    FFormGuard = static_cast<QWidget*>(FForm);
  }
  if (!Form() || !FForm->isVisible()) return;
  // Stopped before the run, because Wait processes events and a further timeout would start a
  // second run inside the first.
  if (FTimer) FTimer->stop();
  FForm->AddStartupLogLine(QString::asprintf("%6lld ms  ", static_cast<long long>(FvElapsedMs())) +
                           QStringLiteral("Selbsttest beginnt"));
  FLog << QStringLiteral("Start:");
  FLog << FForm->StartupLog();
  LogTextTimings();
  try {
    Run();
  } catch (...) {
    // Even an exception that leaves Run gets its reports and its scheduled exit before it travels
    // on.
    EndRun();
    throw;
  }
  EndRun();
}

void TfvSelfTest::EndRun()
{
  try {
    WriteReports();
  } catch (const Exception& e) {
    // The JUnit file could not be written: the run still ends, and the log says why.
    FLog << QStringLiteral("Bericht nicht geschrieben: ") + e.Message();
    SaveLog();
    ++FFailed;
  }
  // Asked for after the reports, so that a failed report is already counted in FFailed.
  const int code = ExitCode();
  FFinished = true;
  if (Form()) {
    // No document may still count as changed when the main window is closed below.
    for (int i = 0; i < FForm->TabCount(); ++i)
      if (TfvDocument* doc = FForm->Tab(i)->Doc.get()) doc->SetModified(false);
  }
  Progress(QStringLiteral("Application.Terminate"));
  // The sink gets a copy of the folder instead of the driver, so it does not depend on the
  // driver's lifetime.
  const QString dir = FDir;
  FvSetTraceSink([dir](const QString& ALine) { AppendProgress(dir, ALine); });
  // Queued, so the exit runs from the event loop after the current call has returned, not in the
  // middle of it.
  QMetaObject::invokeMethod(
      qApp,
      [code] {
        FvTrace(QStringLiteral("Application.Terminate"));
        QCoreApplication::exit(code);
        if (QWidget* w = FvMainWindow()) w->close();
      },
      Qt::QueuedConnection);
  // If the event loop is still running after five seconds, for example because a nested loop holds
  // it, the process ends at once with the same code. _Exit runs no destructors and flushes no
  // streams.
  FExitTimer = std::make_unique<QTimer>();
  FExitTimer->setSingleShot(true);
  FExitTimer->setInterval(5000);
  QObject::connect(FExitTimer.get(), &QTimer::timeout, [code] {
    FvTrace(QStringLiteral("Rückfall: Prozess wird beendet"));
    std::_Exit(code);
  });
  FExitTimer->start();
}

void TfvSelfTest::Run()
{
  // Without a test configuration the run would work on the user's own settings, so it records one
  // failed case and stops before the first setting is written.
  if (!FDryRun && FConfig.isEmpty()) {
    RunCase(QStringLiteral("Testumgebung"), {},
            [this] {
              Check(false, QStringLiteral("Selbsttest nur mit --config=<Testordner> (Einstellungen sonst im "
                                          "Benutzerprofil)"));
            },
            kMainGroup);
    return;
  }
  if (!FDryRun) FvSettings().SetString(QStringLiteral("umwandeln.kopie"), QStringLiteral("0"));
  const QString lang = FDryRun ? QString() : FvLanguageCurrent();
  // A real run takes exactly one branch, chosen by the current language; a dry run takes both, so
  // its list holds the cases of either.
  if (FDryRun || lang == u"de") RunMain();
  if (FDryRun || lang != u"de") RunLanguage();
}

void TfvSelfTest::RunCase(const QString& ATitle, const QStringList& AIds, const std::function<void()>& AProc,
                          const QString& AGroup)
{
  // Check writes into FCur, so it must be set before the procedure runs; the finished copy goes to
  // FCases afterwards.
  FCur = TfvCase{ATitle, AGroup, AIds, {}, 0};
  if (FDryRun) {
    FCases.push_back(FCur);
    return;
  }
  FLog << ATitle;
  // Written before the case starts, so after a hang or crash the progress file names the case that
  // was running.
  Progress(ATitle);
  QElapsedTimer clock;
  clock.start();
  // Answers left over from an earlier case must not reach this one's questions; the queue is
  // cleared again after the procedure for the same reason.
  FvScriptClear();
  FvScriptMessages().clear();
  try {
    AProc();
  } catch (const Exception& e) {
    // An exception counts as one more failure beside those already noted. Types not caught here
    // pass through to Tick and end the run.
    Check(false, QStringLiteral("Ausnahme ") + QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + e.Message());
  } catch (const std::exception& e) {
    // A library's own exception (no memory, no thread) fails this case; the run goes on.
    Check(false, QStringLiteral("Ausnahme: ") + QString::fromLocal8Bit(e.what()));
  }
  FvScriptClear();
  FCur.Seconds = double(clock.nsecsElapsed()) / 1e9;
  FCases.push_back(FCur);
  FLog << QString::asprintf("  (%.1f s)", FCur.Seconds);
  // Saved after each case, so a crash later on does not lose the results so far.
  SaveLog();
}

// AText states what should hold, so behind the error mark in the log it reads as the expectation
// that was not met. Passed checks are only counted.
void TfvSelfTest::Check(bool AOk, const QString& AText)
{
  if (AOk) {
    ++FPassed;
    return;
  }
  ++FFailed;
  FCur.Failures << AText;
  FLog << QStringLiteral("  FEHLER: ") + AText;
}

void TfvSelfTest::Exec(const QString& ACommand)
{
  if (!Form()) throw EfvSelfTestSetup(QStringLiteral("kein Hauptfenster"));
  FForm->ClearLastError();
  Progress(QStringLiteral("  > ") + ACommand);
  const int64_t t0 = FvElapsedMs();
  FForm->ExecuteCommand(ACommand);
  const int64_t ms = FvElapsedMs() - t0;
  // Slowness is logged together with the cache figures but is not a failure.
  if (ms > 1000)
    FLog << QStringLiteral("  langsam: %1 (%2 ms)   [%3; %4]").arg(ACommand).arg(ms).arg(TextCacheStats(), GlyphRasterStats());
  // The short wait lets work the command has queued run first, so an error it reports is still
  // seen by the check.
  Wait(30);
  Check(FForm->LastError().isEmpty(), ACommand + QStringLiteral(" ohne Fehler (") + FForm->LastError() + u')');
}

void TfvSelfTest::Wait(int AMs)
{
  QElapsedTimer clock;
  clock.start();
  // The body runs at least once, so Wait(0) still delivers pending events.
  do {
    QApplication::processEvents(QEventLoop::AllEvents);
    // processEvents leaves out objects whose deleteLater was called in an outer event loop level.
    // Sending these events explicitly frees them during the run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (clock.elapsed() >= AMs) break;
    QThread::msleep(5);
  } while (clock.elapsed() < AMs);
}

QString TfvSelfTest::OutFile(const QString& AName) const { return QDir(FDir).filePath(AName); }

// The reference belongs to the active tab and must be fetched anew after a command that opens,
// closes or switches tabs.
TfvDocument& TfvSelfTest::Doc()
{
  TfvDocTab* tab = Form() ? FForm->ActiveTab() : nullptr;
  if (!tab || !tab->Doc) throw EfvSelfTestSetup(QStringLiteral("kein aktives Dokument"));
  return *tab->Doc;
}

TfvPageView& TfvSelfTest::View()
{
  TfvDocTab* tab = Form() ? FForm->ActiveTab() : nullptr;
  if (!tab || !tab->View) throw EfvSelfTestSetup(QStringLiteral("kein aktives Dokument"));
  return *tab->View;
}

void TfvSelfTest::Progress(const QString& AText)
{
  if (!FDryRun) AppendProgress(FDir, AText);
}

// Hands the view's handler a finished gesture, without mouse events. It clears the last error but
// does not check it, so unlike Exec it leaves the verdict to the caller.
void TfvSelfTest::Gesture(TfvTool ATool, int32_t APage, const TpdfRect& ARect)
{
  TfvPageView& view = View();
  TfvToolGesture g;
  g.Tool = ATool;
  g.PageIndex = APage;
  g.Rect = ARect;
  g.FromPt = TpdfPoint{ARect.Left, ARect.Top};
  g.ToPt = TpdfPoint{ARect.Right, ARect.Bottom};
  // One stroke with three points, rising to the middle of the top edge and back: a rectangle from
  // x 100 to 200 has its peak at x 150.
  g.Strokes = {{TpdfPoint{ARect.Left, ARect.Bottom}, TpdfPoint{(ARect.Left + ARect.Right) / 2, ARect.Top},
                TpdfPoint{ARect.Right, ARect.Bottom}}};
  // These tools work on text lines, so the whole page is selected and ARect does not narrow the
  // choice. GoToPage comes first because SelectAllOnPage takes no page number. Lines and text are
  // copied before the selection is cleared.
  if (ATool == ntHighlight || ATool == ntUnderline || ATool == ntStrikeOut) {
    view.GoToPage(APage);
    view.SelectAllOnPage();
    g.Lines = view.SelectionLines();
    g.SelectedText = view.SelectedText();
    view.ClearSelection();
  }
  FForm->ClearLastError();
  const int64_t t0 = FvElapsedMs();
  if (view.OnGesture) view.OnGesture(g);
  const int64_t ms = FvElapsedMs() - t0;
  if (ms > 1000) FLog << QStringLiteral("  langsam: Geste %1 (%2 ms)").arg(int(ATool)).arg(ms);
  Wait(30);
}

// Leaves out links, form fields and popups: a page with a highlight, its popup and a link counts
// as 1. Without a loaded PDF the result is 0.
int32_t TfvSelfTest::AnnotCount(TfvDocument& ADoc)
{
  int32_t n = 0;
  TpdfDocument* pdf = ADoc.Pdf();
  if (!pdf) return 0;
  for (int32_t p = 0; p < pdf->PageCount(); ++p)
    for (const TpdfAnnotation& a : PdfReadAnnotations(*pdf, p))
      if (a.Kind != akLink && a.Kind != akWidget && a.Kind != akPopup) ++n;
  return n;
}

// Notes the move for the test to compare and applies it only when FMoveDoc is set.
void TfvSelfTest::AnnotMoved(int32_t APage, int32_t ANum, double ADX, double ADY)
{
  ++FMoveCount;
  FMoveDX = ADX;
  FMoveDY = ADY;
  if (FMoveDoc) FvMoveAnnotation(*FMoveDoc, APage, ANum, ADX, ADY);
}

void TfvSelfTest::AnnotResized(int32_t APage, int32_t ANum, const TpdfRect& ARect)
{
  // Shares its counter with AnnotMoved, so one move and one resize give 2.
  ++FMoveCount;
  FResizeRect = ARect;
  if (FMoveDoc) FvResizeAnnotation(*FMoveDoc, APage, ANum, ARect);
}

// --- Start ---------------------------------------------------------------------------------------

void FvSelfTestStart(TfvMainForm* AForm)
{
  const QStringList args = FvArguments();
  const TfvSelfTestOptions o = TfvSelfTestOptions::FromArgs(args, FvStartDir());
  // Comes before the test of Wanted, so the switch also works in a normal start.
  if (o.AbortOnAv) FvInstallAbortOnAccessViolation();
  if (!o.Wanted) return;
  GDriver = std::make_unique<TfvSelfTest>(AForm, o);
}

TfvSelfTest* FvSelfTestDriver() { return GDriver.get(); }

// --- Modal closer ----------------------------------------------------------------------------

TfvModalCloser::TfvModalCloser(const QString& AClassName, const QString& ACaption, int AResult,
                               std::function<void(QWidget*)> AInspect)
    : FClassName(AClassName), FCaption(ACaption), FResult(AResult), FInspect(std::move(AInspect))
{
  // The closer must exist before the dialog opens, since opening a modal dialog blocks the caller;
  // the dialog's own event loop then delivers these timeouts.
  FTimer.setInterval(250);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
  FTimer.start();
}

TfvModalCloser::~TfvModalCloser() = default;

void TfvModalCloser::Tick()
{
  ++FTicks;
  QWidget* main = FvMainWindow();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w == main) continue;
    // An empty class name or caption matches any window. The class is compared without regard to
    // case, the caption exactly.
    if (!FClassName.isEmpty() && FvFormClassName(w).compare(FClassName, Qt::CaseInsensitive) != 0) continue;
    if (!FCaption.isEmpty() && w->windowTitle() != FCaption) continue;
    // Stopped before the inspection, which may process events and would otherwise be entered
    // again. One closer therefore handles one window.
    FTimer.stop();
    Found = true;
    try {
      if (FInspect) FInspect(w);
    } catch (...) {
      // The dialog is ended even when the inspection throws; otherwise its loop would go on
      // blocking the run.
      FvEndModal(w, FResult);
      throw;
    }
    FvEndModal(w, FResult);
    return;
  }
  // Gives up on tick 121, after about 30 seconds at 250 ms each, without setting Found. The modal
  // windows still open are ended, so that the run cannot hang on them.
  if (FTicks > 120) {
    FTimer.stop();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != main && w->isModal() && w->isVisible()) FvEndModal(w, 2);
  }
}
