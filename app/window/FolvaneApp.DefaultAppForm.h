#pragma once
// The window side of "Folvane as default PDF program": the question dialog, the one-time
// question after a normal start, and "set as default" with its messages. The desktop work
// itself (desktop entry, icon, xdg-mime) is in the shell library.
//
// UI thread only. Nothing here raises; failures are shown as error messages.

#include <QDialog>
#include <QPointer>
#include <QSizeF>
#include <QTimer>

class QCheckBox;
class QLabel;
class QPushButton;

class TfvDefaultAppForm : public QDialog {
public:
  explicit TfvDefaultAppForm(QWidget* AOwner = nullptr);
  // Places the question, the check box and the two buttons; the width grows with the texts.
  void Relayout();
  QLabel* Text() const { return FText; }
  QCheckBox* Check() const { return FCheck; }
  QPushButton* Yes() const { return FYes; }
  QPushButton* No() const { return FNo; }

private:
  QLabel* FText;
  QCheckBox* FCheck;
  QPushButton* FYes;
  QPushButton* FNo;
};

// Width and height of a text laid out in the font (wrapped at AMaxWidth when AWrap); the
// height is limited to 100000.
QSizeF FvMeasureText(const QString& AText, const QFont& AFont, double AMaxWidth, bool AWrap);

// Shows the question (a queued scripted entry answers it instead); true for "Als Standard
// festlegen"; ADontAsk: "Nicht mehr fragen".
bool FvAskDefaultPdfApp(bool& ADontAsk);
// Builds, themes and lays out the dialog unseen and lists its layout faults; empty when none.
QString FvDefaultAppDialogLayoutProblems();
// Makes Folvane the default; a failure shows its reason, success a message when AAnnounce.
bool FvMakeDefaultPdfAppWithMessage(bool AAnnounce);

// Asks once, when the start-up screen is gone, the window shows and no modal dialog is open;
// gives up silently after ten minutes. Frees itself.
class TfvDefaultAppStarter : public QObject {
public:
  static TfvDefaultAppStarter* CreateFor(QWidget* AMainForm);
  // One 400 ms tick (tests call it instead of waiting).
  void Tick();
  void Finish(bool AAsk);
  bool Finished() const noexcept { return FFinished; }
  int Waited() const noexcept { return FWaited; }
  // Runs the question (queued by Finish).
  void QuestionStep();

private:
  explicit TfvDefaultAppStarter(QWidget* AMainForm);
  QPointer<QWidget> FMainForm;
  QTimer FTimer;
  int FWaited = 0;
  bool FFinished = false;
};

// The start-up question for a normal start: checks the association without blocking and, only
// when another program is the default, starts the starter.
void FvDefaultAppStartupCheck(QWidget* AForm);
