/*
 * Builds and runs a single reusable help window: a filterable topic list beside an HTML page, with
 * back and forward history, plus the F1 routing that opens it. FvShowHelp creates or reuses the
 * window, and a topic from there, the list or a page link goes through Navigate, which updates the
 * history, and ShowTopic, which loads the page. Closing only hides the window, so its history
 * stays until FvHelpShutdown deletes it. While a modal dialog runs, the window is temporarily made
 * that dialog's child. FvHelpInstall must run before F1 in dialogs or the window's own keys reach
 * this code.
 */
#include "app/window/FolvaneApp.HelpForm.h"

#include "app/help/FolvaneApp.Help.h"
#include "app/help/FolvaneApp.HelpCaption.h"
#include "app/help/FolvaneApp.HelpProvider.h"
#include "app/shell/FolvaneApp.ExternalUrl.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.FormClass.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#ifndef FV_HELP_ONLINE_SITE
#define FV_HELP_ONLINE_SITE ""
#endif

namespace {

// Both limits serve twice: as the window's minimum size and as the test whether a stored size is
// usable.
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 420;

// A QPointer turns null by itself when the window is deleted, so the tests of GHelp stay valid and
// the next FvShowHelp creates a new window.
QPointer<TfvHelpForm> GHelp;
// Timing text written at the end of each FvShowHelp and read by FvHelpTrace.
QString GTrace;

bool StartsWithCi(const QString& AText, const char* APrefix)
{
  return AText.startsWith(QLatin1StringView(APrefix), Qt::CaseInsensitive);
}

// True when some part of the rectangle lies on a screen.
bool OnSomeScreen(const QRect& ARect)
{
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->geometry().intersects(ARect)) return true;
  return false;
}

QPushButton* ToolButton(QWidget* AParent, QHBoxLayout* ABar, const QString& AText, int AWidth)
{
  auto* button = new QPushButton(AText, AParent);
  button->setFixedWidth(FvTextButtonWidth(button, AWidth));
  // Reached with Tab but not focused by a click, so clicking Back leaves the keyboard focus where
  // it was.
  button->setFocusPolicy(Qt::TabFocus);
  ABar->addWidget(button);
  return button;
}

}  // namespace

TfvHelpForm::TfvHelpForm() : QWidget(nullptr, Qt::Window)
{
  FvSetFormClass(this, "TfvHelpForm");
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(FvTr("Folvane-Hilfe"));
  setMinimumSize(kMinWidth, kMinHeight);
  // Must come before the splitter is set up, because its initial sizes are computed from width().
  PlaceWindow();

  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);

  auto* toolbar = new QWidget(this);
  toolbar->setFixedHeight(46);
  auto* bar = new QHBoxLayout(toolbar);
  bar->setContentsMargins(12, 8, 0, 8);
  bar->setSpacing(8);
  FBack = ToolButton(toolbar, bar, FvTr("Zurück"), 96);
  FForward = ToolButton(toolbar, bar, FvTr("Vor"), 96);
  FOnline = ToolButton(toolbar, bar, FvTr("Online ansehen"), 150);
  FOnline->setVisible(!FvHelpOnlineAddress().isEmpty());
  bar->addStretch(1);
  connect(FBack, &QPushButton::clicked, this, [this] { GoBack(); });
  connect(FForward, &QPushButton::clicked, this, [this] { GoForward(); });
  connect(FOnline, &QPushButton::clicked, this, [this] { OnlineClick(); });
  box->addWidget(toolbar);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setHandleWidth(6);
  splitter->setChildrenCollapsible(false);
  auto* left = new QWidget(splitter);
  auto* leftBox = new QVBoxLayout(left);
  leftBox->setContentsMargins(12, 0, 6, 12);
  leftBox->setSpacing(8);
  FSearch = new QLineEdit(left);
  FSearch->setFixedHeight(28);
  FSearch->setPlaceholderText(FvTr("Hilfe durchsuchen …"));
  FSearch->setClearButtonEnabled(true);
  connect(FSearch, &QLineEdit::textEdited, this, [this](const QString& AText) { FillList(AText); });
  leftBox->addWidget(FSearch);
  FList = new QListWidget(left);
  FList->setUniformItemSizes(true);
  connect(FList, &QListWidget::itemSelectionChanged, this, [this] { ListChange(); });
  leftBox->addWidget(FList, 1);

  auto* right = new QWidget(splitter);
  auto* rightBox = new QVBoxLayout(right);
  rightBox->setContentsMargins(6, 0, 12, 12);
  FViewer = new THtmlViewer(right);
  FViewer->SetAllowRemoteImages(false);
  FViewer->SetEnableJavaScriptEngine(false);
  // Not inside the viewer's own event: the link may load another page into it.
  FViewer->SetOnLinkActivate([this](QObject*, const THtmlViewerLinkActivation& ALink) {
    // The address is copied because the call runs later, when the activation object may be gone.
    // With this window as the context object, Qt drops the queued call if the window is destroyed
    // first.
    const QString href = ALink.Href;
    QMetaObject::invokeMethod(this, [this, href] { LinkActivate(href); }, Qt::QueuedConnection);
  });
  rightBox->addWidget(FViewer);
  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  left->setMinimumWidth(160);
  // 290 for the list plus the 6 pixel handle make the 296: a width of 1100 leaves 804 for the
  // page. The lower bound of 1 keeps the size positive.
  splitter->setSizes({290, std::max(1, width() - 296)});
  box->addWidget(splitter, 1);

  FvThemeAufObjektAnwenden(this);
  // Runs before anything was navigated, so FCurrent is empty, FPos is -1 and both history buttons
  // start disabled.
  FillList(QString());
  UpdateButtons();
}

TfvHelpForm::~TfvHelpForm() = default;

void TfvHelpForm::PlaceWindow()
{
  TfvSettings& s = FvSettings();
  const int w = s.GetInt(QStringLiteral("hilfe.breite"), 1100);
  const int h = s.GetInt(QStringLiteral("hilfe.hoehe"), 760);
  // A missing position reads as -1 and leads to centring below.
  const int l = s.GetInt(QStringLiteral("hilfe.links"), -1);
  const int t = s.GetInt(QStringLiteral("hilfe.oben"), -1);
  // A stored place on a monitor that is gone would open the window out of reach.
  if (l < 0 || t < 0 || w < kMinWidth || h < kMinHeight || !OnSomeScreen(QRect(l, t, w, h))) {
    // Sizes under the minimum are raised: a stored 500 x 760 opens as 640 x 760.
    resize(std::max(kMinWidth, w), std::max(kMinHeight, h));
    FvCenterOverMain(this);
  } else {
    setGeometry(l, t, w, h);
  }
}

void TfvHelpForm::FillList(const QString& AFilter)
{
  // Clearing and refilling change the selection; while this flag is set ListChange ignores that,
  // so typing in the search box does not navigate.
  FFilling = true;
  FList->setUpdatesEnabled(false);
  FList->clear();
  const QString filter = AFilter.trimmed().toLower();
  for (const TfvHelpTopic& topic : FvHelpTopics()) {
    // A topic stays when either its title or its search text contains the filter, both compared in
    // lower case. " Druck " is looked up as "druck", and a blank filter lists every topic.
    if (!filter.isEmpty() && !topic.Titel.toLower().contains(filter) &&
        !FvHelpFindSearchText(topic.Id).toLower().contains(filter))
      continue;
    auto* item = new QListWidgetItem(topic.Titel, FList);
    item->setData(Qt::UserRole, topic.Id);
    item->setSizeHint(QSize(0, 30));
    // Marks the shown topic again after the rebuild, if the filter still lets it through.
    if (topic.Id == FCurrent) item->setSelected(true);
  }
  FList->setUpdatesEnabled(true);
  FFilling = false;
}

QStringList TfvHelpForm::ListedIds() const
{
  QStringList ids;
  for (int i = 0; i < FList->count(); ++i) ids.append(FList->item(i)->data(Qt::UserRole).toString());
  return ids;
}

QString TfvHelpForm::SelectedId() const
{
  const QList<QListWidgetItem*> selected = FList->selectedItems();
  return selected.isEmpty() ? QString() : selected.front()->data(Qt::UserRole).toString();
}

void TfvHelpForm::ListChange()
{
  if (FFilling) return;
  const QString id = SelectedId();
  // Selecting the topic already shown neither reloads it nor touches the history.
  if (!id.isEmpty() && id != FCurrent) Navigate(id, true);
}

void TfvHelpForm::Navigate(const QString& AId, bool AAddHistory)
{
  QString page;
  // Only the existence of the page matters here; ShowTopic fetches it again. The history therefore
  // records "start" rather than an id without a page.
  const QString id = FvHelpFindPage(AId, page) ? AId : QStringLiteral("start");
  if (AAddHistory) {
    while (FHistory.size() > FPos + 1) FHistory.removeLast();
    // With history start, a, b and the position on a, navigating to c drops b and gives start, a,
    // c with FPos 2. Navigating to a instead also drops b, but appends nothing and leaves FPos at
    // 1.
    if (FHistory.isEmpty() || FHistory.last() != id) FHistory.append(id);
    FPos = int(FHistory.size()) - 1;
  }
  ShowTopic(id);
  UpdateButtons();
}

void TfvHelpForm::ShowTopic(const QString& AId)
{
  FCurrent = AId;
  QString page;
  if (FvHelpFindPage(AId, page)) {
    FShownHtml = FvHelpPrepareHtml(page);
    FViewer->LoadHtml(FShownHtml);
  } else {
    // The empty text tells ApplyTheme that a message is showing and there is no page to prepare
    // again.
    FShownHtml.clear();
    FViewer->ShowLoading(FvTr("Zu diesem Thema gibt es noch keine Hilfe."));
  }
  // Making the row current raises the selection signal; the flag keeps that from coming back
  // through ListChange as a new navigation.
  FFilling = true;
  for (int i = 0; i < FList->count(); ++i)
    if (FList->item(i)->data(Qt::UserRole).toString() == AId) {
      FList->setCurrentItem(FList->item(i));
      FList->scrollToItem(FList->item(i));
      break;
    }
  FFilling = false;
}

void TfvHelpForm::ApplyTheme(const TfvPalette&)
{
  QString page;
  if (FShownHtml.isEmpty() || !FvHelpFindPage(FCurrent, page)) return;
  const QString html = FvHelpPrepareHtml(page);
  // Loads again only if the new palette really changed the prepared HTML.
  if (html == FShownHtml) return;
  FShownHtml = html;
  FViewer->LoadHtml(FShownHtml);
}

void TfvHelpForm::UpdateButtons()
{
  // With three entries, position 0 enables only Forward, 1 both and 2 only Back. FPos is -1 before
  // the first recorded navigation, which disables both.
  FBack->setEnabled(FPos > 0);
  FForward->setEnabled(FPos >= 0 && FPos < FHistory.size() - 1);
}

void TfvHelpForm::GoBack()
{
  // Back and forward move FPos and call ShowTopic directly, because Navigate would cut off the
  // entries after the position.
  if (FPos <= 0) return;
  --FPos;
  ShowTopic(FHistory.at(FPos));
  UpdateButtons();
}

void TfvHelpForm::GoForward()
{
  // With an empty history this compares -1 with -1 and returns; it relies on size() being signed.
  if (FPos >= FHistory.size() - 1) return;
  ++FPos;
  ShowTopic(FHistory.at(FPos));
  UpdateButtons();
}

void TfvHelpForm::OnlineClick()
{
  const QString address = FvHelpOnlineAddress();
  if (!address.isEmpty()) FvOpenExternalUrl(address);
}

void TfvHelpForm::LinkActivate(const QString& AAddress)
{
  const QString address = AAddress.trimmed();
  // The prefix is matched without regard to case and its 6 characters are cut off, so
  // "HILFE:druck" navigates to "druck".
  if (StartsWithCi(address, "hilfe:")) Navigate(address.mid(6), true);
  else if (StartsWithCi(address, "https://") || StartsWithCi(address, "http://") || StartsWithCi(address, "mailto:"))
    FvOpenExternalUrl(address);
}

bool TfvHelpForm::FormKeyDown(const QKeyEvent& AEvent)
{
  const int key = AEvent.key();
  const bool alt = AEvent.modifiers() & Qt::AltModifier;
  // close() arrives in closeEvent, so Escape saves the bounds and hides the window as well.
  if (key == Qt::Key_Escape) close();
  else if (alt && key == Qt::Key_Left) GoBack();
  else if (alt && key == Qt::Key_Right) GoForward();
  else if (key != Qt::Key_F1) return false;
  return true;
}

void TfvHelpForm::closeEvent(QCloseEvent* AEvent)
{
  SaveBounds();
  hide();
  AEvent->ignore();  // hidden, not freed
}

void TfvHelpForm::SaveBounds()
{
  // A maximised or minimised geometry would replace the normal bounds, so nothing is stored in
  // those states.
  if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  const QRect r = geometry();
  TfvSettings& s = FvSettings();
  s.SetInt(QStringLiteral("hilfe.links"), r.left());
  s.SetInt(QStringLiteral("hilfe.oben"), r.top());
  s.SetInt(QStringLiteral("hilfe.breite"), r.width());
  s.SetInt(QStringLiteral("hilfe.hoehe"), r.height());
  s.Save();
}

// --- Entry points ------------------------------------------------------------------------------

QString FvHelpOnlineAddress()
{
  const QString site = QStringLiteral(FV_HELP_ONLINE_SITE);
  if (site.isEmpty()) return {};
  // One trailing slash is removed so that the joined path does not get two.
  return (site.endsWith(u'/') ? site.chopped(1) : site) + QStringLiteral("/folvane/handbuch/");
}

TfvHelpForm* FvHelpForm() { return GHelp.data(); }

namespace {

// A window opened while a modal dialog runs takes no input unless it belongs to that dialog:
// the help window is lent to the dialog and taken back when the dialog goes.
class TfvHelpLender : public QObject {
public:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override
  {
    // Acts only if the hidden widget is still the parent. If the window has since been lent to a
    // second dialog, hiding the first one changes nothing.
    if (AEvent->type() == QEvent::Hide && GHelp && GHelp->parentWidget() == AWatched) {
      AWatched->removeEventFilter(this);
      // Detached while the dialog merely hides; as a child the window would be deleted together
      // with the dialog.
      Move(nullptr);
    }
    return false;
  }
  void Lend(QWidget* AModal)
  {
    if (GHelp->parentWidget() == AModal) return;
    Move(AModal);
    AModal->installEventFilter(this);
  }

private:
  static void Move(QWidget* AParent)
  {
    // setParent hides a widget, so the bounds and visibility are noted first and restored
    // afterwards. Qt::Window keeps it a separate window despite the parent.
    const QRect bounds = GHelp->geometry();
    const bool visible = GHelp->isVisible();
    GHelp->setParent(AParent, Qt::Window);
    GHelp->setGeometry(bounds);
    if (visible) GHelp->show();
  }
};

TfvHelpLender& Lender()
{
  static TfvHelpLender* lender = new TfvHelpLender;
  return *lender;
}

}  // namespace

void FvShowHelp(const QString& ATopic)
{
  QElapsedTimer clock;
  clock.start();
  if (!GHelp) GHelp = new TfvHelpForm();
  // A dialog that is itself a child of the help window is left out, since lending to it would make
  // the window a descendant of itself.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != GHelp && !GHelp->isAncestorOf(modal))
    Lender().Lend(modal);
  const qint64 created = clock.elapsed();
  GHelp->show();
  GHelp->raise();
  GHelp->activateWindow();
  const qint64 shown = clock.elapsed();
  GHelp->Navigate(ATopic.isEmpty() ? QStringLiteral("start") : ATopic, true);
  const qint64 navigated = clock.elapsed();
  // The clock values are cumulative, so differences give each phase: 40, 65 and 90 are reported as
  // 40, 25 and 25 ms.
  GTrace = FvFormat("Fenster %d ms, Zeigen %d ms, Seite %d ms",
                    {int64_t(created), int64_t(shown - created), int64_t(navigated - shown)});
}

void FvHelpShutdown()
{
  if (!GHelp) return;
  // Has to precede the delete, as it reads the live window's geometry.
  GHelp->SaveBounds();
  delete GHelp.data();
}

QString FvHelpTrace()
{
  QString trace = GTrace;
  if (GHelp && GHelp->Viewer() && GHelp->Viewer()->Viewport()) {
    const THtmlViewerViewport* v = GHelp->Viewer()->Viewport();
    trace += FvFormat(" | Betrachter: Szene %d ms, Elemente %d ms, Vorzeichnen %d ms, Ebenen %d ms, Malen %d× %d ms | %s",
                      {v->LastSceneKernelMs(), v->LastSceneItemsMs(), v->LastPrePaintMs(), v->LastBuildPaintLayersMs(),
                       int64_t(v->LivePaintCount()), int64_t(v->LivePaintTotalUs() / 1000), v->LastLoadTrace().left(600)});
  }
  return trace;
}

void TfvHelpKeys::FormKeyDown(QObject* ASender, int& AKey, QChar, Qt::KeyboardModifiers)
{
  if (AKey != Qt::Key_F1) return;
  AKey = 0;
  QString topic;
  // A null sender or one that is not a widget leaves the topic empty, which opens "start".
  if (ASender && ASender->isWidgetType()) topic = FvHelpTopicForCaption(static_cast<QWidget*>(ASender)->window()->windowTitle());
  FvShowHelp(topic.isEmpty() ? QStringLiteral("start") : topic);
}

namespace {

class TfvHelpKeyFilter : public QObject {
public:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override
  {
    if (AEvent->type() != QEvent::KeyPress || !AWatched->isWidgetType()) return false;
    auto* key = static_cast<QKeyEvent*>(AEvent);
    QWidget* window = static_cast<QWidget*>(AWatched)->window();
    // Tested before the dialog check because the help window is no QDialog. Keys it takes, such as
    // Escape typed in the search box, do not reach the focused widget.
    if (auto* help = dynamic_cast<TfvHelpForm*>(window)) return help->FormKeyDown(*key);
    if (key->key() != Qt::Key_F1 || !qobject_cast<QDialog*>(window)) return false;
    // The chat window answers F1 itself.
    if (FvFormClassName(window).startsWith(QLatin1StringView("TfvHelpChat"))) return false;
    int code = key->key();
    const QString text = key->text();
    TfvHelpKeys::FormKeyDown(window, code, text.isEmpty() ? QChar() : text.front(), key->modifiers());
    // The handler sets the code to 0 when it took the key; returning true then stops the event.
    return code == 0;
  }
};

}  // namespace

void FvHelpInstall()
{
  static TfvHelpKeyFilter* filter = nullptr;
  // A second call does nothing. Without an application object the pointer stays null, so a later
  // call can still install the filter.
  if (filter || !qApp) return;
  filter = new TfvHelpKeyFilter;
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
  FvHelpSetOpenTopicHandler([](const QString& ATopic) { FvShowHelp(ATopic); });
}
