#pragma once
// The headless side of the standard dialogs: the fields an ask dialog shows, the file
// filters, and the queue of scripted answers with which the self-test runs the program
// unattended. Once an answer or a cancel has been queued, every dialog takes the next queued
// entry instead of opening a window, and information and error messages are recorded.
// The scripted meaning of an entry for each dialog is given here, so the window library and
// its tests share one definition.
//
// Threads: UI thread only. FvScriptNext raises EfvScriptError when the queue is empty.

#include "platform/rtl/FvRtl.Exception.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

FV_DECLARE_EXCEPTION(EfvScriptError, Exception);

enum TfvFieldKind { fkText, fkPassword, fkMemo, fkChoice, fkFolder };

struct TfvField {
  QString Caption;
  QString Value;
  TfvFieldKind Kind = fkText;
  QStringList Choices;  // a choice's items; a folder field: the default folder

  static TfvField Text(const QString& ACaption, const QString& AValue);
  static TfvField Password(const QString& ACaption);
  static TfvField Memo(const QString& ACaption, const QString& AValue);
  static TfvField Choice(const QString& ACaption, const QStringList& AChoices, const QString& AValue);
  static TfvField Folder(const QString& ACaption, const QString& AValue, const QString& ADefault);
};

struct TScriptEntry {
  bool Cancel = false;
  QStringList Values;
};

void FvScriptAnswer(const QStringList& AValues);
void FvScriptCancel();
void FvScriptClear();  // empties the queue; scripted mode stays
bool FvScriptActive();
// An entry is queued (the one dialog that still opens in scripted mode asks this first).
bool FvScriptPending();
QStringList& FvScriptMessages();
// False outside scripted mode; else the next entry. Raises when none is queued.
bool FvScriptNext(TScriptEntry& AEntry);
// Leaves scripted mode and forgets queue and messages (tests only).
void FvScriptResetForTests();

// Under a test runner, a modal dialog without a scripted answer must not wait for a person: the
// runner installs this hook, and every dialog that would open calls it with its title and text
// instead and counts as cancelled. Empty (the program): dialogs open.
using TfvUnscriptedDialogHook = std::function<void(const QString& ATitle, const QString& AText)>;
void FvSetUnscriptedDialogHook(TfvUnscriptedDialogHook AHook);
// The hook to call before a dialog opens, or null: the dialog opens (no hook installed, or a
// TfvDialogDrivenByTest is alive).
const TfvUnscriptedDialogHook* FvUnscriptedDialogHook();
// For its lifetime, dialogs open even under a hook: a test that answers a dialog itself (through
// QApplication::activeModalWidget) holds one. UI thread.
class TfvDialogDrivenByTest {
public:
  TfvDialogDrivenByTest();
  ~TfvDialogDrivenByTest();
  TfvDialogDrivenByTest(const TfvDialogDrivenByTest&) = delete;
  TfvDialogDrivenByTest& operator=(const TfvDialogDrivenByTest&) = delete;
};

// A dialog's modal result.
enum TfvModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };

// What a scripted entry means for each dialog.
bool FvScriptedAsk(const TScriptEntry& AEntry, std::vector<TfvField>& AFields);
bool FvScriptedOpenFile(const TScriptEntry& AEntry, QString& AFiles);
bool FvScriptedSaveFile(const TScriptEntry& AEntry, QString& AFileName);
bool FvScriptedSelectFolder(const TScriptEntry& AEntry, QString& AFolder);
bool FvScriptedPickColor(const TScriptEntry& AEntry, uint32_t& AColor);
bool FvScriptedConfirm(const TScriptEntry& AEntry);
TfvModalResult FvScriptedConfirmCancel(const TScriptEntry& AEntry);
bool FvScriptedConfirmQuit(const TScriptEntry& AEntry, bool& ADontAskAgain);

// "#RRGGBB" text (any number of leading "#") as an opaque colour; nothing when it does not
// read as hexadecimal.
std::optional<uint32_t> FvParseHexColor(const QString& AText);

// The save dialog's answer: the chosen name, with the proposal's extension when it has none.
QString FvSaveFileResult(const QString& AChosen, const QString& AProposed);

// File filters, translated: "description|patterns|description|patterns…".
QString FvFilterPdf();
QString FvFilterOpen();
QString FvFilterXml();
QString FvFilterImage();
QString FvFilterAll();
QString FvFilterHtml();
// A filter in Qt's form: "description (*.a *.b);;…".
QString FvFilterToQt(const QString& AFilter);
