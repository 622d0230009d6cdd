#pragma once
// The feedback dialog (bug report, idea, wish) and the crash report: subject, description, the
// context that will be sent (shown read-only before sending), an optional attachment, and the
// hand-over to the support service (FolvaneApp.Feedback.h) with the case number shown.
//
// UI thread only. Nothing raises to the caller; failed sends keep the dialog open.

#include "app/shell/FolvaneApp.Feedback.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfvFeedbackForm : public QDialog {
public:
  TfvFeedbackForm(TfvFeedbackKind AKind, const QString& ACaption, const QString& AIntro, const QString& ASubject,
                  const QString& ADescription, const QString& AContext, const QString& AAttachName = {},
                  const QByteArray& AAttachment = {});
  ~TfvFeedbackForm() override;

  const TOmbRegSupportResult& LastResult() const { return FLastResult; }
  bool Sent() const { return FSent; }
  QString Context() const { return FContext; }
  QString Intro() const;
  QString Hint() const;
  QCheckBox* AttachBox() const { return FAttachBox; }
  QLineEdit* TitleEdit() const { return FTitleEdit; }
  QPlainTextEdit* TextEdit() const { return FText; }
  QPushButton* SendButton() const { return FSend; }

  void TestSetTexts(const QString& ASubject, const QString& ADescription);
  bool TestCanSend() const;
  // Submits at once (as the send button does, without its information box).
  bool TestSend();

private:
  // Sends the report; in the background under the busy window, or at once for tests.
  bool Submit(bool AInBackground);
  void UpdateSend();
  void SendClicked();

  TfvFeedbackKind FKind;
  QLabel* FIntro = nullptr;
  QLineEdit* FTitleEdit = nullptr;
  QPlainTextEdit* FText = nullptr;
  QLabel* FHint = nullptr;
  QPushButton* FSend = nullptr;
  QString FContext;
  bool FSent = false;
  TOmbRegSupportResult FLastResult;
  QString FAttachName;
  QString FAttachType;
  QByteArray FAttachment;
  QCheckBox* FAttachBox = nullptr;
};

bool FvShowFeedbackDialog(TfvFeedbackKind AKind, const QString& ASubject, const QString& ADescription,
                          const QString& AContext, bool AModal, const QString& AAttachName = {},
                          const QByteArray& AAttachment = {});
void FvShowCrashDialog(const QString& AClassName, const QString& AMessage, bool AModal);
TfvFeedbackForm* FvFeedbackDialog();

// Tests: runs a modal dialog in place of exec (the answer is the dialog's result); empty
// restores exec.
using TfvFeedbackRunner = std::function<int(TfvFeedbackForm& AForm)>;
void FvSetFeedbackRunner(TfvFeedbackRunner ARunner);
