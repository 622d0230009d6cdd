/*
 * Shows the help conversation as an HTML page above an input line, in a single window that is
 * reused. A typed question or a clicked link goes to the shared conversation, and Render then
 * builds the whole page anew from its turns. Each Render also starts a timer that keeps scrolling
 * to the end until the page height has settled. Closing saves the bounds, resets the chat and only
 * hides the window; FvHelpChatShutdown deletes it and must run while the application object still
 * exists.
 */
#include "app/window/FolvaneApp.HelpChatDialog.h"

#include "app/help/FolvaneApp.HelpProvider.h"
#include "app/help/ombHelp.Renderer.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.FormClass.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- Frame ----------------------------------------------------------------------------------

TOmbHelpChatFrame::TOmbHelpChatFrame(QWidget* AParent, THtmlViewerClock* AClock) : QWidget(AParent)
{
  resize(560, 680);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);

  FViewer = new THtmlViewer(this);
  FViewer->setObjectName(QStringLiteral("Viewer"));
  auto* viewerBox = new QVBoxLayout;
  viewerBox->setContentsMargins(12, 10, 12, 0);
  viewerBox->addWidget(FViewer);
  box->addLayout(viewerBox, 1);

  FBottomBar = new QWidget(this);
  FBottomBar->setFixedHeight(48);
  auto* bar = new QHBoxLayout(FBottomBar);
  bar->setContentsMargins(12, 8, 12, 10);
  bar->setSpacing(0);
  FInputEdit = new QLineEdit(FBottomBar);
  FInputEdit->setObjectName(QStringLiteral("InputEdit"));
  FInputEdit->setFixedHeight(30);
  FInputEdit->setPlaceholderText(FvTr("Wie mache ich …?"));
  FInputEdit->installEventFilter(this);
  bar->addWidget(FInputEdit, 1);
  bar->addSpacing(8);
  FAskButton = new QPushButton(FvTr("Fragen"), FBottomBar);
  FAskButton->setObjectName(QStringLiteral("AskButton"));
  FAskButton->setFixedSize(90, 30);
  // Enter belongs to the input; a default button would ask a second time.
  FAskButton->setAutoDefault(false);
  FAskButton->setDefault(false);
  bar->addWidget(FAskButton);
  box->addWidget(FBottomBar);
  setTabOrder(FInputEdit, FAskButton);
  connect(FAskButton, &QPushButton::clicked, this, [this] { AskFromInput(); });

  THtmlViewerClock& clock = AClock ? *AClock : DefaultHtmlViewerClock();
  // The callback uses this frame, so the destructor has to stop the timer.
  FScrollTimer = clock.CreateTimer(kScrollIntervalMs, [this] { ScrollTimerTimer(); });
  SetupViewer();
}

TOmbHelpChatFrame::~TOmbHelpChatFrame()
{
  if (FScrollTimer) FScrollTimer->Stop();
}

void TOmbHelpChatFrame::SetupViewer()
{
  if (!FViewer) return;
  // The page is shown without remote images and without script; links reach the program only
  // through the callback below.
  FViewer->SetAllowRemoteImages(false);
  FViewer->SetEnableJavaScriptEngine(false);
  FViewer->SetPreferDeferredFirstPaint(false);
  // The queued call runs later, when the frame may be gone. The QPointer is null then and the link
  // is dropped.
  QPointer<TOmbHelpChatFrame> self = this;
  FViewer->SetOnLinkActivate([self](QObject*, const THtmlViewerLinkActivation& ALink) {
    // Not inside the viewer's own pointer event: the answer replaces the page under it, and a
    // command may open a modal window.
    const QString href = ALink.Href;
    QMetaObject::invokeMethod(
        self.data(), [self, href] {
          if (self) self->ViewerLinkActivate(href);
        },
        Qt::QueuedConnection);
  });
}

// Empty texts leave the captions from the constructor. Needs SetConversation first, otherwise
// nothing happens.
void TOmbHelpChatFrame::ApplyTexts()
{
  if (!FConversation) return;
  const QString ask = FConversation->Text(TOmbHelpText::ztAskButton);
  if (!ask.isEmpty()) FAskButton->setText(ask);
  const QString prompt = FConversation->Text(TOmbHelpText::ztInputPrompt);
  if (!prompt.isEmpty()) FInputEdit->setPlaceholderText(prompt);
}

// Submits the text as it is; trimming and the check for an empty question are done in AskFromInput
// only.
void TOmbHelpChatFrame::AskQuestion(const QString& AQuestion)
{
  if (!FConversation) return;
  FConversation->Submit(AQuestion);
  Render();
}

void TOmbHelpChatFrame::AskFromInput()
{
  const QString question = FInputEdit->text().trimmed();
  if (question.isEmpty()) return;
  FInputEdit->clear();
  AskQuestion(question);
}

void TOmbHelpChatFrame::FocusInput()
{
  // A hidden input is skipped, so callers must show the window before asking for the focus.
  if (FInputEdit->isEnabled() && FInputEdit->isVisible()) FInputEdit->setFocus(Qt::OtherFocusReason);
}

// Does not render: the viewer keeps the old page until FvShowHelpChat renders again, which it does
// before showing the window.
void TOmbHelpChatFrame::ResetChat()
{
  if (FConversation) FConversation->Reset();
  FInputEdit->clear();
  StopScrollTimer();
}

void TOmbHelpChatFrame::Render()
{
  if (!FConversation) return;
  QString page = ChatPageHtml(FHeadHtml, FCss, FConversation->Turns());
  if (FOnPrepareHtml) page = FOnPrepareHtml(page);
  // The viewer lays the page out at its width: a window not shown yet has its layout pending.
  if (QWidget* top = window(); top && top->layout()) top->layout()->activate();
  // Stored after the prepare hook has run, because ApplyTheme compares finished pages.
  FLastPageHtml = page;
  ++FRenderCount;
  FViewer->LoadHtml(page);
  FScrollTicks = 0;
  FScrollStable = 0;
  // No real height is within 0.5 of -1, so the first tick always counts as a change.
  FScrollHeight = -1;
  ScrollToEnd();
  FScrollTimer->Start();
}

// Ignores the palette itself: it rebuilds the page and reloads only if the result differs, so an
// unchanged page keeps its scroll position.
void TOmbHelpChatFrame::ApplyTheme(const TfvPalette&)
{
  if (!FConversation || FLastPageHtml.isEmpty()) return;
  QString page = ChatPageHtml(FHeadHtml, FCss, FConversation->Turns());
  if (FOnPrepareHtml) page = FOnPrepareHtml(page);
  if (page != FLastPageHtml) Render();
}

bool TOmbHelpChatFrame::HasDocument() const
{
  const THtmlViewerViewport* port = FViewer ? FViewer->Viewport() : nullptr;
  return port && !port->DocumentHtml().isEmpty();
}

// The padding sum is rounded to whole pixels: a document of 500 with 10.3 above and below gives
// 521. The viewport must exist; callers check that first.
float TOmbHelpChatFrame::ContentHeight() const
{
  // The scroll range's content: the canvas with the padding above and below it.
  const THtmlViewerViewport* port = FViewer->Viewport();
  const QMarginsF padding = port->ContentPadding();
  return port->GetDocumentHeight() + float(std::lround(padding.top() + padding.bottom()));
}

void TOmbHelpChatFrame::ScrollToEnd()
{
  THtmlViewerViewport* port = FViewer ? FViewer->Viewport() : nullptr;
  if (!port) return;
  // A content of 900 in a view of 600 scrolls to 300. A content shorter than the view would give a
  // negative position and stays at 0.
  port->SetScrollPositionY(std::max(0.0f, ContentHeight() - port->ViewportControlHeight()));
}

void TOmbHelpChatFrame::ScrollTimerTimer()
{
  ++FScrollTicks;
  ScrollToEnd();
  if (FViewer && FViewer->Viewport()) {
    const float height = ContentHeight();
    // Counts ticks in a row without a change of half a pixel or more; a single change starts the
    // count again.
    if (std::fabs(height - FScrollHeight) >= 0.5f) FScrollStable = 0;
    else ++FScrollStable;
    FScrollHeight = height;
  }
  // Stops at tick 50 at the earliest and needs 12 stable ticks. A last change at tick 45 ends it
  // at tick 57; a height that never settles ends it at tick 151.
  if ((FScrollTicks > 49 && FScrollStable > 11) || FScrollTicks > 150) StopScrollTimer();
}

void TOmbHelpChatFrame::StopScrollTimer()
{
  if (FScrollTimer) FScrollTimer->Stop();
}

bool TOmbHelpChatFrame::ScrollTimerActive() const { return FScrollTimer && FScrollTimer->Active(); }

void TOmbHelpChatFrame::ViewerLinkActivate(const QString& AHref)
{
  // Links the conversation does not handle leave the page and its scroll position alone.
  if (FConversation && FConversation->HandleLink(AHref)) Render();
}

// Also false when there is hardly anything to scroll: the content must exceed the view by more
// than 20. With content 1000 and view 600, position 396 counts as the end and 395 does not.
bool TOmbHelpChatFrame::AtEnd() const
{
  if (!HasDocument()) return false;
  const THtmlViewerViewport* port = FViewer->Viewport();
  const float content = ContentHeight();
  const float view = port->ViewportControlHeight();
  const float position = port->ScrollPositionY();
  if (content <= view + 20) return false;
  if (position <= 0) return false;
  return position + view >= content - 4;
}

QString TOmbHelpChatFrame::ScrollInfo() const
{
  if (!HasDocument()) return QStringLiteral("kein Verlauf");
  const THtmlViewerViewport* port = FViewer->Viewport();
  return QString::asprintf("Inhalt %.0f, Bounds %.0f, Fenster %.0f, Position %.0f, Ticks %d",
                           double(port->GetDocumentHeight()), double(ContentHeight()),
                           double(port->ViewportControlHeight()), double(port->ScrollPositionY()), int(FScrollTicks));
}

bool TOmbHelpChatFrame::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AWatched == FInputEdit && AEvent->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(AEvent)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      AskFromInput();
      // Consumes the key, so neither the line edit nor the dialog handles Enter as well.
      return true;
    }
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

// ---- Window ---------------------------------------------------------------------------------

namespace {

// The constructor reads these keys and SaveBounds writes them. Renaming one loses the stored
// value, and the default applies.
const QString kLeft = QStringLiteral("hilfechat.links");
const QString kTop = QStringLiteral("hilfechat.oben");
const QString kWidth = QStringLiteral("hilfechat.breite");
const QString kHeight = QStringLiteral("hilfechat.hoehe");

// Any overlap is enough, even a narrow strip at a screen's edge.
bool OnSomeScreen(const QRect& ARect)
{
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->geometry().intersects(ARect)) return true;
  return false;
}

}  // namespace

TfvHelpChatDialog::TfvHelpChatDialog(QWidget* AParent, THtmlViewerClock* AClock) : QDialog(AParent)
{
  FvSetFormClass(this, "TfvHelpChatDialog");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(FvTr("Folvane fragen"));
  setMinimumSize(kMinWidth, kMinHeight);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  FChatFrame = new TOmbHelpChatFrame(this, AClock);
  box->addWidget(FChatFrame);

  TfvSettings& s = FvSettings();
  // A stored size below the minimum is raised to it. The -1 defaults for the place mean that none
  // is stored, and the window is then centred.
  const int w = std::max(kMinWidth, int(s.GetInt(kWidth, 560)));
  const int h = std::max(kMinHeight, int(s.GetInt(kHeight, 680)));
  const int l = s.GetInt(kLeft, -1);
  const int t = s.GetInt(kTop, -1);
  // A stored place on a screen that is gone (a removed monitor) would open out of reach.
  if (l < 0 || t < 0 || !OnSomeScreen(QRect(l, t, w, h))) {
    resize(w, h);
    FvCenterOverMain(this);
  } else {
    setGeometry(l, t, w, h);
  }

  TOmbHelpConversation& chat = FvHelpConversation();
  // Must come before ApplyTexts, which does nothing without a conversation. No page is built here;
  // FvShowHelpChat renders the first one.
  FChatFrame->SetConversation(&chat);
  FChatFrame->SetCss(FvHelpChatCss());
  FChatFrame->SetHeadHtml(FvHelpChatHead());
  FChatFrame->SetOnPrepareHtml([](const QString& AHtml) { return FvHelpPrepareHtml(AHtml); });
  FChatFrame->ApplyTexts();
  FvThemeAufObjektAnwenden(this);
}

void TfvHelpChatDialog::SaveBounds()
{
  // Keeps the last normal bounds when the window is minimized, maximized or full screen.
  if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  const QRect r = geometry();
  TfvSettings& s = FvSettings();
  s.SetInt(kLeft, r.left());
  s.SetInt(kTop, r.top());
  s.SetInt(kWidth, r.width());
  s.SetInt(kHeight, r.height());
  s.Save();
}

// Goes through close() so that closeEvent saves the bounds and resets the chat.
void TfvHelpChatDialog::reject() { close(); }

// Does not call QDialog::closeEvent, which would call reject() on a visible dialog and so lead
// back to close().
void TfvHelpChatDialog::closeEvent(QCloseEvent* AEvent)
{
  SaveBounds();
  FChatFrame->ResetChat();
  AEvent->accept();  // hides; the window stays for the next opening
}

void TfvHelpChatDialog::keyPressEvent(QKeyEvent* AEvent)
{
  if (AEvent->key() == Qt::Key_Escape) {
    AEvent->accept();
    close();
    return;
  }
  QDialog::keyPressEvent(AEvent);
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {

// Freed by FvHelpChatShutdown only: a window must not outlive the application object, so it is
// never left to the static destructors.
QPointer<TfvHelpChatDialog> GWindow;

}  // namespace

void FvShowHelpChat(const QString& AContextTopic, TfvHelpCommandProc AProc)
{
  if (!GWindow) GWindow = new TfvHelpChatDialog();
  TfvHelpChatDialog* window = GWindow.data();
  TOmbHelpConversation& chat = FvHelpConversation();
  TOmbHelpChatFrame* frame = window->ChatFrame();
  frame->SetConversation(&chat);  // the shared one may have been freed and made anew
  // Only ids the conversation offered itself reach this (it checks every "cmd:" link).
  chat.OnExecuteCommand = [proc = std::move(AProc)](const QString& ACommandId) {
    // Each opening replaces the handler, so the latest caller's one is used; with an empty one,
    // commands are ignored.
    if (proc) proc(ACommandId);
  };
  // Greet comes before Render so that the page already contains the greeting, and the focus comes
  // last because it needs a visible input.
  chat.Greet(AContextTopic);
  frame->Render();
  window->show();
  window->raise();
  window->activateWindow();
  frame->FocusInput();
}

void FvHelpChatTestAsk(const QString& AQuestion)
{
  // Without a window the question is dropped.
  if (GWindow) GWindow->ChatFrame()->AskQuestion(AQuestion);
}

TfvHelpChatDialog* FvHelpChatWindow() { return GWindow.data(); }

bool FvHelpChatAtEnd() { return GWindow && GWindow->ChatFrame()->AtEnd(); }

QString FvHelpChatScrollInfo()
{
  return GWindow ? GWindow->ChatFrame()->ScrollInfo() : QStringLiteral("kein Chat");
}

void FvHelpChatShutdown()
{
  if (TfvHelpChatDialog* window = GWindow.data()) {
    // Cleared first, so the entry points find no window while it is being deleted.
    GWindow = nullptr;
    // Deleting a window sends no close event, so the bounds are saved here.
    window->SaveBounds();
    window->ChatFrame()->StopScrollTimer();
    delete window;
  }
  // Freed after the window, because the frame holds a plain pointer to the conversation. Runs even
  // if the window was never opened.
  FvHelpConversationFree();
}
