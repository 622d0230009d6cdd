#pragma once
// The dialog of the legal texts: the licence and usage terms and the general terms as one page
// with a tab link for each, in acceptance mode (no close button, "Akzeptieren"/"Ablehnen" and
// the acceptance note) or in read mode ("Schließen"). The texts and the acceptance record are
// the headless unit FolvaneApp.Legal.
//
// UI thread only. FvShowLegal raises only EfvScriptError of an empty scripted queue.

#include "app/shell/FolvaneApp.Legal.h"

#include <QDialog>
#include <QUrl>
#include <functional>

class QPushButton;
class THtmlViewer;

class TfvLegalForm : public QDialog {
public:
  TfvLegalForm(bool AAccept, TfvLegalDoc ADoc);
  void ShowDoc(TfvLegalDoc ADoc);
  // A link of the page (the viewer's OnLinkActivate): the tab links switch the document
  // (queued), https and mailto links open outside, every other link does nothing.
  void LinkActivate(const QString& ALink);

  TfvLegalDoc Doc() const { return FDoc; }
  const QString& LastHtml() const { return FLastHtml; }
  THtmlViewer* Viewer() const { return FViewer; }
  QPushButton* AcceptButton() const { return FAcceptBtn; }
  QPushButton* DeclineButton() const { return FDeclineBtn; }

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  THtmlViewer* FViewer = nullptr;
  QWidget* FBottom = nullptr;
  QPushButton* FAcceptBtn = nullptr;
  QPushButton* FDeclineBtn = nullptr;
  TfvLegalDoc FDoc = ldLicense;
  bool FAccept = false;
  QString FLastHtml;
};

// Shows the dialog modally; true when closed with the first button. In acceptance mode that
// records the acceptance first. In scripted mode the next entry answers (a cancel declines).
bool FvShowLegal(bool AAccept, TfvLegalDoc ADoc);

// The self-check of texts and dialog: empty when every language has both documents and the
// dialog shows both tab links and both buttons.
QString FvLegalDialogProblems();
