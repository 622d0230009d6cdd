#pragma once
// The update dialog: the offered version in the brand band, and, because the package manager
// installs the program here, "Downloadseite öffnen" (through FvOpenExternalUrl) and "Später"
// in place of an install button. The release notes are never shown.
//
// FvUpdateStartupCheck asks the update service at most daily, off the UI thread, and shows
// the dialog for an offer that passes every check (FvUpdateOfferShowable).
//
// UI thread only, except the service call of the start-up check.

#include "app/shell/FolvaneApp.Update.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TfvUpdateForm : public QDialog {
public:
  explicit TfvUpdateForm(const TOmbRegUpdateInfo& AInfo, QWidget* AParent = nullptr);

  bool Started() const { return FStarted; }
  QPushButton* DownloadPageButton() const { return FInstall; }
  QPushButton* LaterButton() const { return FLater; }
  QLabel* StatusLabel() const { return FStatus; }
  // Bounds of every visible text and button against the client area; empty when sound.
  QString LayoutProblems() const;

private:
  TOmbRegUpdateInfo FInfo;
  QLabel* FStatus = nullptr;
  QProgressBar* FProgress = nullptr;
  QPushButton* FInstall = nullptr;
  QPushButton* FLater = nullptr;
  bool FStarted = false;
};

bool FvShowUpdateDialog(const TOmbRegUpdateInfo& AInfo);
QString FvUpdateDialogLayoutProblems();
// Once per normal start: when an update host is configured and a check is due, asks the
// service in the background and shows a showable offer.
void FvUpdateStartupCheck(QWidget* AParent);
