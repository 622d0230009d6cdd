#pragma once
// The screenshot showcase: with --screenshots the program writes its own sample documents,
// drives its main window through a fixed script of commands, panels, ribbon pages and tool
// gestures, saves 13 screenshots as PNG files and the list "screenshots.txt", and ends with
// exit code 0 when nothing failed, else 1.
//
// The folder is the one after --screenshots= or "Folvane-screenshots" in the user's private
// temporary folder. Like the self-test's, it is emptied only when it holds the showcase's own
// marker; a non-empty folder without it is refused before any window exists (exit code 2).
//
// Ownership: one showcase per process, owned by this unit and kept until the process ends; it
// borrows the main window. Threads: UI thread only.

#include "app/document/FolvaneApp.PageTools.h"
#include "pdf/core/Folvane.Geometry.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class TeiInvoice;
class TfvMainForm;
class TfvPageView;

// The file that marks a folder as written by the showcase; only such a folder is emptied.
inline constexpr const char* kFvShowcaseMarker = ".folvane-screenshots";

// True when some argument begins with "--screenshots" (ignoring case).
bool FvShowcaseWanted();
bool FvShowcaseWanted(const QStringList& AArgs);
// The folder of a run: the last "--screenshots=" argument (double quotes trimmed, relative to
// AStartDir), else the default folder; absolute.
QString FvShowcaseDir(const QStringList& AArgs, const QString& AStartDir);
QString FvShowcaseDefaultDir();
// Empties (when it holds the marker) or creates the folder with owner-only permissions and
// writes the marker. Raises EfvSelfTestSetup for a folder holding other files without the
// marker, a path that is a file, or a folder that cannot be made or written; nothing is
// deleted then.
void FvShowcasePrepareDir(const QString& ADir);
// Before any window exists: 0 to go on, or 2 after printing the reason. Does nothing without
// the switch or when the self-test runs.
int FvShowcasePrepare(const QStringList& AArgs);
// Called by the window start after the self-test's start: with the switch (and no self-test)
// creates the showcase for AForm.
void FvShowcaseStart(TfvMainForm* AForm);

// The sample documents. The report: four A4 pages with a frame, key figures, a bar chart, a
// milestone table, cost bars, open points and a four-entry outline. Raise the writer's errors.
QByteArray FvShowcaseReportBytes();
void FvShowcaseWriteReport(const QString& APath);
// The rectangle of the report's subtitle line on page 1 (PDF points), measured with its font.
TpdfRect FvShowcaseSubtitleLine();
// The sample invoice (XRechnung 3.0, four lines, calculated); the caller owns it.
std::unique_ptr<TeiInvoice> FvShowcaseInvoice();
// The invoice as XRechnung UBL, written to APath.
void FvShowcaseWriteInvoiceXml(const QString& APath);
// The invoice's visual PDF, written to APath and returned.
QByteArray FvShowcaseWriteInvoicePrintout(const QString& APath);

class TfvShowcase {
public:
  // Switches dialogs to scripted answers and starts the 700 ms start timer; ADir must be
  // prepared (FvShowcasePrepareDir).
  TfvShowcase(TfvMainForm* AForm, const QString& ADir);
  // A showcase without timer and without waiting, for tests of its steps.
  static std::unique_ptr<TfvShowcase> CreateForTest(TfvMainForm* AForm, const QString& ADir);
  ~TfvShowcase();
  TfvShowcase(const TfvShowcase&) = delete;
  TfvShowcase& operator=(const TfvShowcase&) = delete;

  // The start timer's handler: once the window is visible, the run, the list and the exit.
  void Tick();
  // The script; raises what a step raises (the rest of the script is then skipped).
  void Run();

  // --- Steps ---
  QString OutFile(const QString& AName) const;
  TfvPageView& View();  // raises "kein aktives Dokument"
  void Wait(int AMs);
  void Exec(const QString& ACommand);
  void SelectTab(const QString& ACaption);
  void ShowPanel(const QString& AId, bool AShow);
  void Settle();
  void Snap(const QString& AName, const QString& ACaption);
  // A missing form counts a failure and adds "FEHLER <name>.png: " and AReason (or a general
  // reason) to the list.
  void SnapForm(QWidget* AForm, const QString& AName, const QString& ACaption, const QString& AReason = {});
  void Gesture(TfvTool ATool, int32_t APage, const TpdfRect& ARect, const std::vector<TpdfRect>& ALines);

  // --- State ---
  const QString& Dir() const { return FDir; }
  const QStringList& List() const { return FList; }
  int Errors() const { return FErrors; }
  int ExitCode() const { return FErrors > 0 ? 1 : 0; }
  bool Finished() const { return FFinished; }
  // "screenshots.txt": UTF-8 with BOM, CR LF line ends; raises when it cannot be written.
  void SaveList() const;

private:
  TfvShowcase() = default;
  TfvMainForm* Form() const { return FFormGuard ? FForm : nullptr; }
  void SaveShot(QWidget* AForm, const QString& AName, const QString& ACaption);
  void EndRun();

  TfvMainForm* FForm = nullptr;
  QPointer<QWidget> FFormGuard;  // FForm while the window lives
  QString FDir;
  std::unique_ptr<QTimer> FTimer;
  std::unique_ptr<QTimer> FExitTimer;
  QStringList FList;
  int FErrors = 0;
  bool FWaits = true;
  bool FFinished = false;
};
