#pragma once
// The self-test: with --selftest the program drives its own main window through scripted
// cases, inside one timer event on the UI thread, and writes a progress file, a result log,
// a JUnit report and a case-to-function mapping. --mapping= alone writes only the mapping,
// before any window exists.
//
// Ownership: one driver per process, owned by this unit (FvSelfTestDriver borrows it). The
// driver borrows the main window. Threads: UI thread only, except where a function says so.

#include "app/document/FolvaneApp.PageTools.h"
#include "pdf/core/Folvane.Geometry.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TfvDocument;
class TfvMainForm;
class TfvPageView;

// A setting-up error of the run (output folder, options): a message for the user, exit code 2.
FV_DECLARE_EXCEPTION(EfvSelfTestSetup, Exception);

// The record of one case.
struct TfvCase {
  QString Name;         // the title
  QString Step;         // the group: "Folvane-Endtest" or "Folvane-Sprachtest"
  QStringList Ids;      // function ids; labels the driver never interprets
  QStringList Failures; // texts of the failed checks, in order
  double Seconds = 0;   // wall-clock run time
};

// The options of a run, read from the command line.
struct TfvSelfTestOptions {
  QString Dir;      // output folder, absolute
  bool DirGiven = false;
  QString JUnit;    // absolute or empty
  QString Data;     // absolute or empty
  QString Mapping;  // absolute or empty
  QString Config;   // as given
  bool AbortOnAv = false;
  bool Wanted = false;  // an argument begins with --selftest

  // Later arguments override earlier ones; the prefixes ignore case; surrounding double quotes
  // are stripped. Relative paths are taken against AStartDir.
  static TfvSelfTestOptions FromArgs(const QStringList& AArgs, const QString& AStartDir);
};

// The default output folder: "Folvane-selftest" in the user's private temporary folder.
QString FvSelfTestDefaultDir();
// The file that marks a folder as written by a run; only such a folder is ever emptied.
inline constexpr const char* kFvSelfTestMarker = ".folvane-selftest";
// Empties (when it holds the marker) or creates the output folder with owner-only
// permissions and writes the marker. Raises EfvSelfTestSetup for a folder that holds other
// files without the marker, or one that cannot be created or written; nothing is deleted then.
void FvSelfTestPrepareDir(const QString& ADir);

// One output folder that a run owns by its marker file: a missing folder is made, a folder
// holding the marker is emptied (the marker last), any other non-empty folder or a file is
// refused. AText words each refusal (the folder's path is ADir; AEntry the entry that stayed)
// and the refusal raises EfvSelfTestSetup with it. AOwnerOnly: the folder's permissions are
// set to its owner alone also when it already existed.
enum TfvMarkedFolderFault { mffNotFolder, mffNotOurs, mffCannotEmpty, mffCannotCreate, mffCannotWrite };
void FvPrepareMarkedFolder(const QString& ADir, const char* AMarker, const QByteArray& AMarkerText, bool AOwnerOnly,
                           const std::function<QString(TfvMarkedFolderFault AFault, const QString& AEntry)>& AText);
// The settings file of a --config= folder must be readable when it exists: raises
// EfvSelfTestSetup for one that is not a JSON object.
void FvSelfTestCheckConfig(const QString& AConfigDir);

class TfvSelfTest {
public:
  // A driver for a run: options read, the output folder must already be prepared
  // (FvSelfTestPrepareDir); switches dialogs to scripted answers and starts the 700 ms timer.
  TfvSelfTest(TfvMainForm* AForm, const TfvSelfTestOptions& AOptions);
  // A driver that only collects cases: no folder touched, no timer.
  static std::unique_ptr<TfvSelfTest> CreateDry();
  ~TfvSelfTest();
  TfvSelfTest(const TfvSelfTest&) = delete;
  TfvSelfTest& operator=(const TfvSelfTest&) = delete;

  // The start timer's handler: the whole run, once the window is visible.
  void Tick();
  // The run order: the environment case, or the main cases (German) or the language case.
  void Run();
  void RunMain();
  void RunLanguage();

  // --- Operations for the cases ---
  void RunCase(const QString& ATitle, const QStringList& AIds, const std::function<void()>& AProc,
               const QString& AGroup);
  void Check(bool AOk, const QString& AText);
  void Exec(const QString& ACommand);
  // Lets the window work for that long (at least one round of events).
  void Wait(int AMs);
  QString OutFile(const QString& AName) const;
  // Raise "kein aktives Dokument" without an active tab.
  TfvDocument& Doc();
  TfvPageView& View();
  void Progress(const QString& AText);
  void Gesture(TfvTool ATool, int32_t APage, const TpdfRect& ARect);
  int32_t AnnotCount(TfvDocument& ADoc);
  // The test PDF written under AName in the output folder and loaded into a new document
  // that no window shows; the caller owns it.
  std::unique_ptr<TfvDocument> LoadTestPdf(const QString& AName);
  void DocChanged() { ++FChangedCount; }
  void AnnotMoved(int32_t APage, int32_t ANum, double ADX, double ADY);
  void AnnotResized(int32_t APage, int32_t ANum, const TpdfRect& ARect);

  // --- Reports ---
  void WriteReports();
  void WriteMapping(const QString& APath) const;
  QByteArray MappingJson() const;
  QByteArray JUnitXml() const;
  QString SummaryLine() const;
  // Attribute text for the JUnit report: &, <, >, " escaped; tab and line breaks kept; the
  // control characters and non-characters XML does not allow are dropped.
  static QString XmlEscape(const QString& AText);
  void SaveLog() const;
  // The eight text-measurement timing lines.
  void LogTextTimings();

  // --- State ---
  TfvMainForm* Form() const { return FFormGuard ? FForm : nullptr; }
  const QString& Dir() const { return FDir; }
  const QString& Data() const { return FData; }
  bool DryRun() const { return FDryRun; }
  int Passed() const { return FPassed; }
  int Failed() const { return FFailed; }
  const std::vector<TfvCase>& Cases() const { return FCases; }
  const QStringList& Log() const { return FLog; }
  QStringList& Log() { return FLog; }
  int ExitCode() const { return FFailed == 0 ? 0 : 1; }
  bool Finished() const { return FFinished; }
  QTimer* StartTimer() const { return FTimer.get(); }

  int32_t FChangedCount = 0;
  TfvDocument* FMoveDoc = nullptr;  // not owned
  int32_t FMoveCount = 0;
  double FMoveDX = 0;
  double FMoveDY = 0;
  TpdfRect FResizeRect;

private:
  TfvSelfTest() = default;
  void EndRun();

  TfvMainForm* FForm = nullptr;
  QPointer<QWidget> FFormGuard;  // FForm while the window lives
  QString FDir;
  QString FJUnit;
  QString FData;
  QString FMapping;
  QString FConfig;
  bool FDryRun = false;
  bool FFinished = false;
  std::unique_ptr<QTimer> FTimer;
  std::unique_ptr<QTimer> FExitTimer;
  std::vector<TfvCase> FCases;
  TfvCase FCur;
  int FPassed = 0;
  int FFailed = 0;
  QStringList FLog;
};


// Called by the window start with the main window before it is shown: reads the switches,
// installs the access-violation stop for --abort-on-av, and with --selftest creates the
// driver. Raises EfvSelfTestSetup when the run cannot be set up.
void FvSelfTestStart(TfvMainForm* AForm);
// The driver of this process, or null.
TfvSelfTest* FvSelfTestDriver();
// Checks what a run needs before any window exists (options, output folder, settings file);
// returns 0 to go on or 2 after printing the reason. Does nothing without --selftest.
int FvSelfTestPrepare(const QStringList& AArgs);
// The start-up mapping mode: true when the process must end with ACode (the mapping was
// written: 0; it could not be written: 2 after a message); false without --mapping= or with
// --selftest.
bool FvSelfTestMapping(const QStringList& AArgs, int& ACode);

// The modal-dialog closer: every 250 ms it looks for a visible form (not the main window)
// whose class name (ignoring case) and caption match the filters (empty: any) and ends its
// modal loop with the wanted result, after the inspect procedure saw it. After 120 ticks
// without a match every modal form is cancelled and Found stays false. The case owns it.
class TfvModalCloser {
public:
  TfvModalCloser(const QString& AClassName, const QString& ACaption, int AResult,
                 std::function<void(QWidget*)> AInspect = {});
  ~TfvModalCloser();
  void Tick();
  bool Found = false;
  int Ticks() const { return FTicks; }
  bool Active() const { return FTimer.isActive(); }

private:
  QTimer FTimer;
  QString FClassName;
  QString FCaption;
  int FResult;
  std::function<void(QWidget*)> FInspect;
  int FTicks = 0;
};
