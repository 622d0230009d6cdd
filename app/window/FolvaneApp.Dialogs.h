#pragma once
// The standard dialogs every window uses instead of its own message boxes. Each first takes
// a scripted answer when the self-test has queued answers (no window opens then; FvInfo and
// FvError record their texts), except FvShowText, which always shows. Callers pass translated
// texts; the dialogs translate their own captions and buttons. While a dialog is open,
// FvUiBlocked is true.
//
// UI thread only. In scripted mode an empty queue raises EfvScriptError.

#include "app/shell/FolvaneApp.DialogScript.h"

#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QLabel;

bool FvAsk(const QString& ATitle, std::vector<TfvField>& AFields);
bool FvAskText(const QString& ATitle, const QString& ACaption, QString& AValue, bool AMultiLine);
void FvShowText(const QString& ATitle, const QString& AText);
bool FvOpenFile(const QString& ATitle, const QString& AFilter, QString& AFiles, bool AMultiSelect);
bool FvSaveFile(const QString& ATitle, const QString& AFilter, const QString& AProposed, QString& AFileName);
// The folder a save dialog opens in when the proposed name has none: the active document's
// folder (the main window keeps it current); empty for the process's working folder.
void FvSetDocumentFolder(const QString& AFolder);
// A proposed bare file name placed in that folder when it exists; anything else unchanged.
QString FvProposedSavePath(const QString& AProposed);
bool FvSelectFolder(const QString& ATitle, QString& AFolder);
bool FvPickColor(const QString& ATitle, uint32_t& AColor);
bool FvConfirm(const QString& AText);
TfvModalResult FvConfirmCancel(const QString& AText);
bool FvConfirmQuit(const QString& AProduct, bool& ADontAskAgain);
void FvInfo(const QString& AText);
void FvError(const QString& AText);
// Asks for the user PIN of a security token; empty when the user cancels. Any thread: from
// another thread (a signature made under the busy service) the question is asked on the UI
// thread while the caller waits.
QString FvAskTokenPin(const QString& ATokenLabel);
// Makes FvAskTokenPin the token layer's PIN prompt; the main window does this when it is made.
void FvInstallTokenPinPrompt();

// Every modal dialog of the window opens here: marks it for FvUiBlocked and, under a test
// runner's unscripted-dialog hook, reports its title and text there instead of opening
// (QDialog::Rejected).
int FvExecModal(QDialog& ADialog);

// The dialogs' forms, built but not shown (the routines above show them modally).
class TfvAskForm : public QDialog {
public:
  TfvAskForm(const QString& ATitle, const std::vector<TfvField>& AFields);
  // Writes the controls' values back into the fields, in order.
  void WriteBack(std::vector<TfvField>& AFields) const;
  const std::vector<QWidget*>& Editors() const { return FEditors; }

private:
  std::vector<QWidget*> FEditors;
};

std::unique_ptr<QDialog> FvBuildTextWindow(const QString& ATitle, const QString& AText);

class TfvColorPickLink;
class TfvColorDialog : public QDialog {
public:
  TfvColorDialog(const QString& ATitle, uint32_t AColor);
  TfvColorPickLink* Link() const { return FLink; }

private:
  TfvColorPickLink* FLink;
};

// Couples the colour area, the hue bar with its thumb, the preview and the hex field.
class TfvColorPickLink : public QObject {
public:
  TfvColorPickLink(QWidget* AQuad, QWidget* ABar, QWidget* AThumb, QWidget* APreview, QLineEdit* AHex,
                   QObject* AOwner);
  uint32_t Color() const;
  void SetColor(uint32_t AColor);
  void SetHue(double AHue);
  void QuadChange();
  void BarDown(double AX);
  void BarMove(double AX);
  void BarUp();
  void HexChange();

  double Hue() const { return FHue; }
  double Saturation() const { return FSat; }
  double Luminance() const { return FLum; }
  void SetQuad(double ASat, double ALum);  // a pick in the colour area
  QWidget* Thumb() const { return FThumb; }
  QLineEdit* Hex() const { return FHex; }

private:
  QWidget* FQuad;
  QWidget* FBar;
  QWidget* FThumb;
  QWidget* FPreview;
  QLineEdit* FHex;
  bool FDragging = false;
  bool FUpdating = false;
  double FHue = 0, FSat = 1, FLum = 0.5;
};

class TfvQuitForm : public QDialog {
public:
  explicit TfvQuitForm(const QString& AProduct);
  QCheckBox* DontAsk() const { return FDontAsk; }

private:
  QCheckBox* FDontAsk;
};
