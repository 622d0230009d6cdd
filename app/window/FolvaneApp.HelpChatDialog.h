#pragma once
// The help chat window: TOmbHelpChatFrame, the reusable part (an HTML viewer with the chat page,
// an input line with the ask button, and a timer that keeps the view pinned to the newest turn
// while the page's layout settles), and TfvHelpChatDialog, the one window around it, bound to the
// shared conversation FvHelpConversation, the chat style and the help pages' preparation, with
// its bounds kept in "hilfechat.links/oben/breite/hoehe". Also the window's entry points.
//
// The frame borrows its conversation; the unit owns the one window (created by FvShowHelpChat,
// hidden on close, freed by FvHelpChatShutdown). UI thread only. Nothing here raises except
// what the conversation's product or a command passes through.

#include "app/help/ombHelp.Conversation.h"
#include "app/shell/FolvaneApp.Theme.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class THtmlViewer;
class THtmlViewerClock;
class THtmlViewerTimer;

// Page HTML in, prepared page HTML out.
using TOmbHelpPrepareHtmlEvent = std::function<QString(const QString& AHtml)>;
// Runs the command id the user chose in the chat (for example "view.zoomin").
using TfvHelpCommandProc = std::function<void(const QString& ACommandId)>;

class TOmbHelpChatFrame : public QWidget, public IfvThemeClient {
public:
  static constexpr int kScrollIntervalMs = 40;

  // AClock (borrowed, must outlive the frame) runs the scroll timer; null: Qt timers.
  explicit TOmbHelpChatFrame(QWidget* AParent = nullptr, THtmlViewerClock* AClock = nullptr);
  ~TOmbHelpChatFrame() override;

  TOmbHelpConversation* Conversation() const { return FConversation; }
  void SetConversation(TOmbHelpConversation* AValue) { FConversation = AValue; }
  const QString& Css() const { return FCss; }
  void SetCss(const QString& AValue) { FCss = AValue; }
  const QString& HeadHtml() const { return FHeadHtml; }
  void SetHeadHtml(const QString& AValue) { FHeadHtml = AValue; }
  const TOmbHelpPrepareHtmlEvent& OnPrepareHtml() const { return FOnPrepareHtml; }
  void SetOnPrepareHtml(TOmbHelpPrepareHtmlEvent AValue) { FOnPrepareHtml = std::move(AValue); }

  // Remote images and scripts off, no deferred first paint, links to ViewerLinkActivate.
  void SetupViewer();
  // The conversation's texts for the ask button and the input's prompt, where not empty.
  void ApplyTexts();
  // Submits the question unchanged and renders; nothing without a conversation.
  void AskQuestion(const QString& AQuestion);
  // The input's trimmed text, when not blank: the input is emptied and the text asked.
  void AskFromInput();
  void FocusInput();
  // Resets the conversation, empties the input and stops the scroll timer.
  void ResetChat();
  // The conversation's turns as one page into the viewer, then pinned to the end.
  void Render();
  void ScrollToEnd();
  // One tick of the scroll timer (its routine; tests call it directly).
  void ScrollTimerTimer();
  void StopScrollTimer();
  bool ScrollTimerActive() const;
  // A loaded page again when its preparation changed with the theme.
  void ApplyTheme(const TfvPalette& APalette) override;
  // A link of the page: re-rendered when the conversation handled it.
  void ViewerLinkActivate(const QString& AHref);
  // The newest turn is in view (false when nothing is loaded or nothing needs scrolling).
  bool AtEnd() const;
  // "Inhalt …, Bounds …, Fenster …, Position …, Ticks …", or "kein Verlauf" with nothing loaded.
  QString ScrollInfo() const;

  THtmlViewer* Viewer() const { return FViewer; }
  QLineEdit* InputEdit() const { return FInputEdit; }
  QPushButton* AskButton() const { return FAskButton; }
  bool HasScrollTimer() const { return FScrollTimer != nullptr; }
  int ScrollTicks() const { return FScrollTicks; }
  // Every page loaded into the viewer counts one.
  int RenderCount() const { return FRenderCount; }
  const QString& LastPageHtml() const { return FLastPageHtml; }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  bool HasDocument() const;
  float ContentHeight() const;

  QWidget* FBottomBar = nullptr;
  QLineEdit* FInputEdit = nullptr;
  QPushButton* FAskButton = nullptr;
  THtmlViewer* FViewer = nullptr;
  std::unique_ptr<THtmlViewerTimer> FScrollTimer;
  TOmbHelpConversation* FConversation = nullptr;
  QString FCss;
  QString FHeadHtml;
  TOmbHelpPrepareHtmlEvent FOnPrepareHtml;
  int32_t FScrollTicks = 0;
  int32_t FScrollStable = 0;
  float FScrollHeight = -1;
  int FRenderCount = 0;
  QString FLastPageHtml;
};

class TfvHelpChatDialog : public QDialog {
public:
  static constexpr int kMinWidth = 420;
  static constexpr int kMinHeight = 360;

  // Placed from the settings (centred on the main window without a stored position, or when the
  // stored rectangle lies on no screen) and bound to the shared conversation.
  explicit TfvHelpChatDialog(QWidget* AParent = nullptr, THtmlViewerClock* AClock = nullptr);

  TOmbHelpChatFrame* ChatFrame() const { return FChatFrame; }
  // Stores the bounds and saves the settings while the window is neither maximised nor minimised.
  void SaveBounds();

  // Closing hides: the bounds are saved and the chat starts afresh next time.
  void reject() override;

protected:
  void closeEvent(QCloseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  TOmbHelpChatFrame* FChatFrame = nullptr;
};

// Opens (creating it on first use) the chat window: command links run through AProc (an empty
// one makes them do nothing), the conversation greets for the context topic while it has no
// turns, then the page is rendered, the window shown, raised and the input focused.
void FvShowHelpChat(const QString& AContextTopic, TfvHelpCommandProc AProc);
// Asks as if typed and sent; nothing without the window.
void FvHelpChatTestAsk(const QString& AQuestion);
// The window (borrowed) or null.
TfvHelpChatDialog* FvHelpChatWindow();
bool FvHelpChatAtEnd();
// The frame's ScrollInfo, or "kein Chat" without the window.
QString FvHelpChatScrollInfo();
// Saves the bounds and frees the window (when it exists), then frees the shared conversation.
void FvHelpChatShutdown();
