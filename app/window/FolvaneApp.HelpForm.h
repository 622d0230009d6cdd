#pragma once
// The help window: the topic list with a search box, the prepared page in the HTML viewer,
// back, forward and online buttons. One window per process, created by the first FvShowHelp,
// hidden (with history, filter and bounds) when closed and freed by FvHelpShutdown from the
// main window's destructor. Bounds live in "hilfe.links/oben/breite/hoehe".
//
// F1 in the program's dialogs opens the help at the dialog's topic (TfvHelpKeys, through one
// application event filter that FvHelpInstall sets up).
//
// UI thread only. Nothing raises except what the link opener raises for a link it refuses.

#include "app/shell/FolvaneApp.Theme.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QCloseEvent;
class QKeyEvent;
class QLineEdit;
class QListWidget;
class QPushButton;
class THtmlViewer;

class TfvHelpForm : public QWidget, public IfvThemeClient {
public:
  TfvHelpForm();
  ~TfvHelpForm() override;

  // The shown page again in the theme's colours.
  void ApplyTheme(const TfvPalette& APalette) override;

  // Shows a topic (or "start" when it has no page) and, when asked, records it in the history
  // (entries after the shown one are dropped; the last entry is not repeated).
  void Navigate(const QString& AId, bool AAddHistory);
  void GoBack();
  void GoForward();
  // A link of the page: "hilfe:<topic>" navigates, web and mail addresses open outside,
  // anything else does nothing.
  void LinkActivate(const QString& AAddress);
  // The topic list of the filter (trimmed; matched against titles and search texts).
  void FillList(const QString& AFilter);
  // Stores the bounds when the window is in its normal state and saves the settings file.
  void SaveBounds();
  // The window's own keys: Escape, Alt+Left, Alt+Right and F1. True when the key was taken.
  bool FormKeyDown(const QKeyEvent& AEvent);

  const QString& Current() const { return FCurrent; }
  const QStringList& History() const { return FHistory; }
  int Pos() const { return FPos; }
  // Ids of the listed topics in order; the id of the selected one (empty without selection).
  QStringList ListedIds() const;
  QString SelectedId() const;
  // The HTML last handed to the viewer; empty while the viewer shows its message.
  const QString& ShownHtml() const { return FShownHtml; }
  THtmlViewer* Viewer() const { return FViewer; }
  QLineEdit* Search() const { return FSearch; }
  QListWidget* List() const { return FList; }
  QPushButton* BackButton() const { return FBack; }
  QPushButton* ForwardButton() const { return FForward; }
  QPushButton* OnlineButton() const { return FOnline; }

protected:
  void closeEvent(QCloseEvent* AEvent) override;

private:
  void PlaceWindow();
  void ShowTopic(const QString& AId);
  void UpdateButtons();
  void ListChange();
  void OnlineClick();

  THtmlViewer* FViewer = nullptr;
  QLineEdit* FSearch = nullptr;
  QListWidget* FList = nullptr;
  QPushButton* FBack = nullptr;
  QPushButton* FForward = nullptr;
  QPushButton* FOnline = nullptr;
  QStringList FHistory;
  int FPos = -1;
  QString FCurrent;
  bool FFilling = false;
  QString FShownHtml;
};

// Shows the help window at a topic ("start" when empty or without page), creating it first.
void FvShowHelp(const QString& ATopic);
// Stores the bounds and frees the help window when there is one.
void FvHelpShutdown();
// The timing of the last FvShowHelp and the viewer's paint figures; empty before the first.
QString FvHelpTrace();
// The help window, or null before the first FvShowHelp and after FvHelpShutdown.
TfvHelpForm* FvHelpForm();
// The online manual's address; empty when the build names no site (the button is hidden).
QString FvHelpOnlineAddress();

struct TfvHelpKeys {
  // A key-down handler for dialogs: only F1 (Qt::Key_F1) acts. It consumes the key (AKey
  // becomes 0) and opens the help at the topic of the sender's window caption, "start" when
  // the caption names none. Other keys pass unchanged.
  static void FormKeyDown(QObject* ASender, int& AKey, QChar AKeyChar, Qt::KeyboardModifiers AShift);
};

// Installs, once per process, the application filter that hands F1 in the program's dialogs to
// TfvHelpKeys::FormKeyDown and the help window's keys to the help window, and points the help
// chat's "open topic" links at FvShowHelp. The main window calls it.
void FvHelpInstall();
