// The main window's shell: the first show with its start-up checks (legal terms first, then
// learning data, default program and what's new), start arguments and forwarded starts,
// dropped files, the window state kept in the settings, the closing questions, the "view"
// command group with reading mode, presentation and split view, the help topic, the about box
// and section dialogs, and the backstage's information page.
#include "app/window/FolvaneApp.Main.h"

#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Instance.h"
#include "app/shell/FolvaneApp.Learn.h"
#include "app/shell/FolvaneApp.LearnFetch.h"
#include "app/shell/FolvaneApp.LearnShare.h"
#include "app/window/FolvaneApp.UpdateForm.h"
#include "app/shell/FolvaneApp.MacMenuInfo.h"
#include "app/shell/FolvaneApp.Printer.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.Speech.h"
#include "app/shell/FolvaneApp.WhatsNew.h"
#include "pdf/text/Folvane.Text.h"
#include "app/window/FolvaneApp.About.h"
#include "app/window/FolvaneApp.DefaultAppForm.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.HelpForm.h"
#include "app/window/FolvaneApp.LegalForm.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.Startup.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.BackstageSection.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.StatusBar.h"
#include "controls/ribbon/ombRibbon.WindowSupport.h"
#include "controls/ribbon/ombToolBar.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QApplication>

#include <algorithm>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Takes the prefix as Latin-1, so switch names passed in here have to stay within that range. Case
// is ignored: "--BEFEHL=" matches "--befehl=".
bool StartsWithCi(const QString& AText, const char* APrefix)
{
  return AText.startsWith(QLatin1StringView(APrefix), Qt::CaseInsensitive);
}

// Builds one fixed-position text label for the information page. The parent owns it, so callers
// keep the pointer just long enough to set a name or font. The size is in pixels because the
// bounds are fixed pixel rectangles too, and long translations wrap inside them. The transparent
// background lets the section or card colour show through.
QLabel* InfoLabel(QWidget* AParent, const QRect& ABounds, int ASize, uint32_t AColor, const QString& AText,
                  bool ABold = false, Qt::Alignment AAlign = Qt::AlignLeft | Qt::AlignVCenter)
{
  auto* label = new QLabel(AText, AParent);
  label->setGeometry(ABounds);
  label->setWordWrap(true);
  label->setAlignment(AAlign);
  QFont f = label->font();
  f.setPixelSize(ASize);
  f.setBold(ABold);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(FvColorHex(AColor)));
  return label;
}

}  // namespace

// --- First show and start arguments ------------------------------------------------------------

void TfvMainForm::Delay(int AMs, std::function<void()> AStep)
{
  // When FDelay is set it takes over the whole scheduling and the step's lifetime is in its hands.
  // Otherwise the timer uses the form as context, so a step still waiting when the form is
  // destroyed is dropped and its captured "this" is not used.
  if (FDelay) {
    FDelay(AMs, std::move(AStep));
    return;
  }
  QTimer::singleShot(AMs, this, std::move(AStep));
}

// Runs the start in a fixed order: queue the finishing step, start the state timer, run the
// checks, work through the arguments, then listen for forwarded starts. FStartArgsRunning spans
// the checks and the arguments, and FinishStartup reads it.
void TfvMainForm::FormShow(const QStringList& AArgs)
{
  StartupLogLine(QStringLiteral("FormShow"));
  // Opening a file may run a nested loop: the finishing step waits until the arguments are done.
  FStartArgsRunning = true;
  QMetaObject::invokeMethod(this, [this] { FinishStartup(); }, Qt::QueuedConnection);
  // The timer exists once per form and only in a normal start; other starts leave the stored
  // window state alone.
  if (FNormalStart && !FStateTimer) {
    FStateTimer = new QTimer(this);
    FStateTimer->setInterval(1000);
    connect(FStateTimer, &QTimer::timeout, this, [this] {
      // A tick during a ribbon resize is skipped, because the bounds are still changing. The next
      // tick, a second later, picks up the result.
      if (!IsRibbonResizeActive(this)) SaveWindowState();
    });
    FStateTimer->start();
  }
  StartupChecks();
  try {
    HandleStartArgs(AArgs);
  } catch (...) {
    // Without this reset an exception from an argument would leave the flag set, and FinishStartup
    // would queue itself again without end.
    FStartArgsRunning = false;
    throw;
  }
  FStartArgsRunning = false;
  // Listening begins after this start's own arguments are done, so a forwarded start cannot cut in
  // between them.
  if (FNormalStart) FvInstanceListen([this](const QStringList& A) { ReceiveForwardedArgs(A); });
}

// Can run twice in one start: the first pass stops at the legal terms and arms the timer, and
// LegalTimerTick calls it again after acceptance. Everything below the first block therefore waits
// for the terms in a normal start. Other starts skip straight to the what's new check.
void TfvMainForm::StartupChecks()
{
  if (FNormalStart && FvLegalNeedsAcceptance()) {
    // The remaining checks run once the terms are accepted.
    if (!FLegalTimer) {
      FLegalTimer = new QTimer(this);
      // The short wait hands control back to FormShow first, so the terms dialog opens from the
      // event loop and not from inside the show.
      FLegalTimer->setInterval(50);
      connect(FLegalTimer, &QTimer::timeout, this, [this] { LegalTimerTick(); });
    }
    FLegalTimer->start();
    return;
  }
  if (FNormalStart) {
    FvLearnShareInstallFetcher();
    FvLearnFetchDaily();
    FvUpdateStartupCheck(this);
    FvDefaultAppStartupCheck(this);
    // Off the UI thread: asking CUPS for its queues may take a moment.
    QThreadPool::globalInstance()->start([] { FvPrinterStartWatcher(); });
  }
  FvWhatsNewStartupCheck(this);
}

void TfvMainForm::LegalTimerTick()
{
  // The timer repeats every 50 ms and the dialog below waits for an answer. Left running, it would
  // tick again while the terms are still open and show them a second time.
  if (FLegalTimer) FLegalTimer->stop();
  FvStartupHideNow();
  if (FvShowLegal(true, ldLicense)) {
    // Kept at once: a start that ends before the next save must not ask again.
    FvSettings().Save();
    StartupChecks();
    return;
  }
  FvInfo(FvTr("Ohne Zustimmung zu den Lizenz- und Nutzungsbedingungen kann Folvane nicht verwendet werden. Folvane "
              "wird beendet."));
  // The program has said that it ends: the quit question must not keep it open.
  FQuitConfirmed = true;
  // Goes through closeEvent like any other close. The quit question is skipped, but each open tab
  // is still asked about saving and can still refuse.
  close();
}

// Completes the start once the arguments are through: it opens the legal texts if asked for, then
// builds the closing status text from the files HandleStartArgs opened. A form that is already
// closing gets none of this.
void TfvMainForm::FinishStartup()
{
  if (FClosing) return;
  if (FStartArgsRunning) {
    // Reached when an argument runs a nested event loop that delivers this call too early. Queuing
    // it again repeats the test until HandleStartArgs has returned.
    QMetaObject::invokeMethod(this, [this] { FinishStartup(); }, Qt::QueuedConnection);
    return;
  }
  FvRememberMeasureFont();
  if (FvFindSwitch(FvArguments(), QStringLiteral("-rechtstexte"))) {
    Delay(0, [] {
      FvStartupHideNow();
      FvShowLegal(false, ldLicense);
    });
  }
  // One opened file is named, several are counted, none gives the start page. Opening a.pdf alone
  // reports its name; a.pdf and b.pdf together report 2 documents.
  if (FStartupOpened.size() == 1) FStartupFinishText = FvTrFmt("%s geöffnet", {FStartupOpened.front()});
  else if (FStartupOpened.size() > 1) FStartupFinishText = FvTrFmt("%d Dokumente geöffnet", {int(FStartupOpened.size())});
  else FStartupFinishText = FvTr("Startseite");
  FStartupOpened.clear();
  if (FNormalStart) FvStartupFinish(FStartupFinishText);
}

// Handles the arguments in order, both for this start and for forwarded ones. Anything that needs
// a finished window is put off through Delay, while files are opened at once. An argument naming a
// file that does not exist is passed over silently, but a printed file that exists and cannot be
// read throws and ends the loop, leaving the later arguments undone.
void TfvMainForm::HandleStartArgs(const QStringList& AArgs)
{
  for (const QString& arg : AArgs) {
    // Splits at the first "=", so further ones stay in the value: "--befehl=a=b" gives "a=b".
    // Without "=" indexOf returns -1 and mid(0) yields the whole argument, which is why the
    // branches for bare switches do not use it.
    const QString rest = arg.mid(arg.indexOf(u'=') + 1);
    if (arg.compare(QLatin1StringView("--farbwahl"), Qt::CaseInsensitive) == 0) {
      Delay(800, [] {
        // A starting colour for the dialog; the picked value is dropped when the step ends.
        uint32_t color = 0xFF7F25C6;
        FvPickColor(FvTr("Weitere Farben"), color);
      });
    } else if (StartsWithCi(arg, "--gedruckt-rechnung=") || StartsWithCi(arg, "--gedruckt=")) {
      // The two switches cannot be confused, since "--gedruckt=" includes the equals sign and so
      // does not match the start of "--gedruckt-rechnung=".
      const bool invoice = StartsWithCi(arg, "--gedruckt-rechnung=");
      if (!QFileInfo(rest).isFile()) continue;
      QFile file(rest);
      if (!file.open(QIODevice::ReadOnly)) throw Exception(FvTrFmt("Die Datei „%s“ kann nicht gelesen werden.", {rest}));
      auto doc = std::make_unique<TfvDocument>();
      doc->LoadConverted(invoice ? FvTr("Gedruckte Rechnung") : FvTr("Gedrucktes Dokument"), file.readAll());
      file.close();
      // Only now, with the document read and loaded, the printed file may go; and only one
      // that the printer left in the hand-over folder, never a file named elsewhere.
      if (!invoice) AddDocTab(std::move(doc));
      if (FvPrinterHandoverFile(rest)) QFile::remove(rest);
      if (invoice) {
        // A std::function must be copyable and a unique_ptr is not, so the document travels in a
        // shared_ptr around it. It stays alive until the delayed step has run, and is freed with
        // the step if that never happens. A printed document that is no invoice has already moved
        // into its tab by now.
        auto held = std::make_shared<std::unique_ptr<TfvDocument>>(std::move(doc));
        Delay(300, [this, held] { CapturePrintedInvoice(*held); });
      }
    } else if (StartsWithCi(arg, "--macmenuinfo=")) {
      // Written twice, 4 and 12 seconds after the argument is handled, to two different names, so
      // the second result does not replace the first.
      Delay(4000, [rest] { FvWriteMacMenuInfo(rest); });
      Delay(12000, [rest] { FvWriteMacMenuInfo(FvMacMenuInfoSecondName(rest)); });
    } else if (arg.compare(QLatin1StringView("--hilfe"), Qt::CaseInsensitive) == 0 || StartsWithCi(arg, "--hilfe=")) {
      // A bare "--hilfe" has no value and rest would be the switch itself, hence the explicit test
      // for "=" and the fallback topic.
      const QString topic = arg.contains(u'=') ? rest : QStringLiteral("start");
      Delay(500, [topic] {
        FvStartupHideNow();
        FvShowHelp(topic);
      });
    } else if (StartsWithCi(arg, "--befehl=")) {
      Delay(4000, [this, rest] { ExecuteCommand(rest); });
    } else if (!arg.startsWith(QLatin1StringView("--")) && !arg.isEmpty()) {
      // A relative name is resolved against the start folder and not the current directory. An
      // absolute one is taken as it is, because QFileInfo then ignores the folder.
      const QString path = QFileInfo(QDir(FvStartDir()), arg).absoluteFilePath();
      if (!QFileInfo(path).isFile()) continue;
      FvStartupHideNow();
      ExecuteCommand(QStringLiteral("file.openpath:") + path);
      // Feeds the status text in FinishStartup, which counts the entries and clears the list.
      FStartupOpened.append(QFileInfo(path).fileName());
    }
  }
}

// Takes the arguments of another start of the program. When idle they are handled at once; during
// a busy operation they are collected and a timer retries, so that no file is opened in the middle
// of that operation.
void TfvMainForm::ReceiveForwardedArgs(const QStringList& AArgs)
{
  const QStringList args = FvInstanceFilterForwarded(AArgs);
  if (!FvBusyActive()) {
    BringToFront();
    HandleStartArgs(args);
    return;
  }
  // Several starts during one busy phase end up in a single flat list, in order of arrival, and
  // are handled in one go.
  FPendingArgs.append(args);
  if (!FPendingTimer) {
    FPendingTimer = new QTimer(this);
    FPendingTimer->setInterval(300);
    connect(FPendingTimer, &QTimer::timeout, this, [this] {
      if (FvBusyActive()) return;
      // Stopping the timer and emptying the list come before the handling, because opening a file
      // may run a nested event loop. Arguments that arrive during it go into the fresh list and
      // start the timer again, so they are neither lost nor handled twice.
      FPendingTimer->stop();
      const QStringList taken = std::exchange(FPendingArgs, {});
      if (taken.isEmpty()) return;
      BringToFront();
      HandleStartArgs(taken);
    });
  }
  // On a running timer this begins the 300 ms anew, so the arguments wait at least that long after
  // the latest start.
  FPendingTimer->start();
}

void TfvMainForm::BringToFront()
{
  // Clears just the minimized bit, so a window that was maximized before comes back maximized.
  if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

// The one filter for both the drag feedback and the drop, so the cursor promises what the drop
// will open. Data that is null or has no URLs gives an empty list, and web addresses are skipped.
// Only the last suffix counts, in any case: "Rechnung.PDF" passes and "rechnung.pdf.p7m" passes as
// p7m. The isFile test keeps out a folder named like a document.
QStringList TfvMainForm::AcceptedDropFiles(const QMimeData* AData)
{
  QStringList files;
  if (!AData || !AData->hasUrls()) return files;
  for (const QUrl& url : AData->urls()) {
    if (!url.isLocalFile()) continue;
    const QString name = url.toLocalFile();
    const QString ext = QFileInfo(name).suffix().toLower();
    if ((ext == u"pdf" || ext == u"xml" || ext == u"xsig" || ext == u"p7m") && QFileInfo(name).isFile())
      files.append(name);
  }
  return files;
}

// One acceptable file among those dragged is enough for the copy action; DragDrop later leaves the
// others out.
Qt::DropAction TfvMainForm::DragOver(const QMimeData* AData)
{
  return AcceptedDropFiles(AData).isEmpty() ? Qt::IgnoreAction : Qt::CopyAction;
}

void TfvMainForm::DragDrop(const QMimeData* AData)
{
  // Opening a document during a busy operation is ruled out here; unlike forwarded arguments,
  // dropped files are not kept for later.
  if (FvBusyActive()) return;
  for (const QString& name : AcceptedDropFiles(AData)) ExecuteCommand(QStringLiteral("file.openpath:") + name);
}

void TfvMainForm::dragEnterEvent(QDragEnterEvent* AEvent)
{
  // Data without URLs, such as dragged text, is left to the base class in all three drag handlers.
  if (!AEvent->mimeData()->hasUrls()) return QWidget::dragEnterEvent(AEvent);
  const Qt::DropAction action = DragOver(AEvent->mimeData());
  if (action == Qt::IgnoreAction) {
    AEvent->ignore();
    return;
  }
  AEvent->setDropAction(action);
  AEvent->accept();
}

void TfvMainForm::dragMoveEvent(QDragMoveEvent* AEvent)
{
  if (!AEvent->mimeData()->hasUrls()) return QWidget::dragMoveEvent(AEvent);
  if (DragOver(AEvent->mimeData()) == Qt::IgnoreAction) AEvent->ignore();
  else AEvent->acceptProposedAction();
}

void TfvMainForm::dropEvent(QDropEvent* AEvent)
{
  if (!AEvent->mimeData()->hasUrls()) return QWidget::dropEvent(AEvent);
  AEvent->acceptProposedAction();
  DragDrop(AEvent->mimeData());
}

// --- Window state and closing ----------------------------------------------------------------

void TfvMainForm::RestorePlacement()
{
  // Each value falls back to its default on its own: a bad one never stops the start.
  TfvSettings& s = FvSettings();
  // The default 0 fails the size test below, so a first start without stored values leaves the
  // position alone and goes on to the maximized default.
  const int w = s.GetInt(QStringLiteral("fenster.breite"), 0);
  const int h = s.GetInt(QStringLiteral("fenster.hoehe"), 0);
  if (w >= 640 && h >= 480) {
    const int l = s.GetInt(QStringLiteral("fenster.links"), 0);
    const int t = s.GetInt(QStringLiteral("fenster.oben"), 0);
    // Tests a strip where the caption is, not the whole window, so the user can still grab it
    // after a monitor was removed. With left 100, top 50 and width 1200 it runs from x 140 to 1260
    // and y 50 to 80. The 40 pixels off each end keep a mere corner on screen from counting.
    const QRect caption(QPoint(l + 40, t), QPoint(l + w - 40, t + 30));
    bool onScreen = false;
    for (QScreen* screen : QGuiApplication::screens()) onScreen = onScreen || screen->availableGeometry().intersects(caption);
    if (onScreen) {
      setGeometry(l, t, w, h);
      // Set here as well because SaveWindowState does not update it while the window is maximized.
      // A session that stays maximized would otherwise lose the normal size stored before.
      FNormalBounds = QRect(l, t, w, h);
    }
  }
  // Comes after setGeometry, so the stored bounds are what the window returns to when it is
  // restored. Without a stored value the window starts maximized.
  if (s.GetString(QStringLiteral("fenster.maximiert"), QStringLiteral("1")) == u"1")
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
  else
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
}

void TfvMainForm::RestoreLayout()
{
  TfvSettings& s = FvSettings();
  FRibbon->SetExpanded(s.GetString(QStringLiteral("fenster.menueband"), QStringLiteral("1")) == u"1");
  const QString layout = s.GetString(QStringLiteral("fenster.layout"), QString());
  // Nothing stored yet: the current panel arrangement stays and FLayoutRestored is left untouched.
  if (layout.isEmpty()) return;
  try {
    FDock->LoadLayoutFromString(layout);
    FLayoutRestored = true;
  } catch (const Exception&) {
    // A layout that fails to load may have been applied in part, so the default arrangement is
    // rebuilt, not just kept. Both handlers do the same for the two exception types.
    FLayoutRestored = false;
    ResetLayout();
  } catch (const std::exception&) {
    FLayoutRestored = false;
    ResetLayout();
  }
}

// Called every second by the timer and once more from FormCloseQuery. That last call has to come
// before closeEvent sets FClosing, as the function does nothing from then on. Errors end in the
// log, since a message box from a timer would come up again and again.
void TfvMainForm::SaveWindowState()
{
  if (FClosing || !FDock || !FRibbon) return;
  try {
    const Qt::WindowStates state = windowState();
    const bool maximized = (state & Qt::WindowMaximized) || IsRibbonFormMaximized(this);
    // Normal bounds are taken only from a window that is neither minimized, maximized nor full
    // screen. In those states the last normal size is kept and saved.
    if (!(state & (Qt::WindowMinimized | Qt::WindowFullScreen)) && !maximized) FNormalBounds = geometry();
    TfvSettings& s = FvSettings();
    QString max;
    // A minimized window says nothing about how it should open next time, so the stored value is
    // carried on.
    if (state & Qt::WindowMinimized) max = s.GetString(QStringLiteral("fenster.maximiert"), QStringLiteral("1"));
    else max = maximized ? QStringLiteral("1") : QStringLiteral("0");
    const QString ribbon = FRibbon->Expanded() ? QStringLiteral("1") : QStringLiteral("0");
    const QString layout = FDock->SaveLayoutToString();
    // One string holding everything that is saved, to tell cheaply whether anything changed. A
    // window at 100, 50 of size 1200 by 800, not maximized and with the ribbon open, gives
    // "100|50|1200|800|0|1|" followed by the layout.
    const QString signature = QString::asprintf("%d|%d|%d|%d|", FNormalBounds.left(), FNormalBounds.top(),
                                                FNormalBounds.width(), FNormalBounds.height()) +
                              max + u'|' + ribbon + u'|' + layout;
    if (signature == FStateLast) return;
    // Remembered before the write, so a failing save is logged once for this state and not every
    // second. The next attempt from here comes with the next change.
    FStateLast = signature;
    // RestorePlacement rejects narrower windows, so the last usable bounds stay in the settings.
    if (FNormalBounds.width() >= 640) {
      s.SetInt(QStringLiteral("fenster.links"), FNormalBounds.left());
      s.SetInt(QStringLiteral("fenster.oben"), FNormalBounds.top());
      s.SetInt(QStringLiteral("fenster.breite"), FNormalBounds.width());
      s.SetInt(QStringLiteral("fenster.hoehe"), FNormalBounds.height());
    }
    s.SetString(QStringLiteral("fenster.maximiert"), max);
    s.SetString(QStringLiteral("fenster.menueband"), ribbon);
    s.SetString(QStringLiteral("fenster.layout"), layout);
    // Caught a few lines below and logged; it does not leave this function.
    if (!s.Save()) throw Exception(FvTr("Die Einstellungen konnten nicht gespeichert werden."));
  } catch (const Exception& e) {
    FvAppendExceptionLog(QStringLiteral("Fensterzustand: ") + QString::fromLatin1(e.ClassName()) +
                         QStringLiteral(": ") + e.Message());
  }
}

// Decides whether the window may close: no while busy or blocked, then the general quit question,
// then one save query per tab. Returning false at any point keeps the window open.
bool TfvMainForm::FormCloseQuery()
{
  StartupLogLine(QStringLiteral("FormCloseQuery"));
  if (FvBusyActive() || FvUiBlocked()) return false;
  TfvSettings& s = FvSettings();
  // The question guards against losing work: with every document saved there is nothing to ask.
  const bool unsaved = std::any_of(FTabs.cbegin(), FTabs.cend(), [](const auto& T) { return T->Doc->Modified(); });
  // The question is left out when quitting is already confirmed, when the program restarts itself,
  // outside a normal start, and when the user has switched it off. Unsaved tabs are still asked
  // about one by one below.
  if (!FQuitConfirmed && !FRestartAfterClose && FNormalStart && unsaved &&
      s.GetString(QStringLiteral("app.beenden.fragen"), QStringLiteral("1")) == u"1") {
    bool dontAsk = false;
    if (!FvConfirmQuit(QStringLiteral("Folvane"), dontAsk)) {
      StartupLogLine(QStringLiteral("FormCloseQuery: Beenden abgebrochen"));
      return false;
    }
    // Reached only after the user agreed to quit; the tick is discarded together with a cancelled
    // question. The check box in the options is updated so that it matches the stored value.
    if (dontAsk) {
      s.SetString(QStringLiteral("app.beenden.fragen"), QStringLiteral("0"));
      s.Save();
      if (FAskOnQuitCheck) FAskOnQuitCheck->setChecked(false);
    }
  }
  FQuitConfirmed = true;
  for (const auto& tab : FTabs) {
    if (!QuerySaveTab(tab.get())) {
      StartupLogLine(QStringLiteral("FormCloseQuery: abgelehnt (") + tab->Doc->Title() + u')');
      // Taken back so that the next attempt to close asks again; otherwise one refused tab would
      // switch the quit question off for the rest of the session.
      FQuitConfirmed = false;
      return false;
    }
  }
  if (FNormalStart) SaveWindowState();
  StartupLogLine(QStringLiteral("FormCloseQuery: ok"));
  return true;
}

void TfvMainForm::closeEvent(QCloseEvent* AEvent)
{
  if (!FormCloseQuery()) {
    AEvent->ignore();
    return;
  }
  // Set only once closing is certain. From here on SaveWindowState and a queued FinishStartup
  // return at once.
  FClosing = true;
  if (FStateTimer) FStateTimer->stop();
  // The presentation is a top-level window without a parent and would otherwise stay on the screen
  // after the main window is gone.
  if (FPresent) FPresent->close();
  QWidget::closeEvent(AEvent);
}

// --- "view" ------------------------------------------------------------------------------------

void TfvMainForm::CmdView(const QString& AAction, const QString& AArgument)
{
  if (AAction == u"reading") {
    SetReadingMode(!FReading);
  } else if (AAction == u"fullscreen") {
    // Reading mode is set to match the new full screen state, not toggled, so the two cannot drift
    // apart if reading mode was already on. Only the full screen bit changes, which lets a
    // maximized window return to maximized.
    const bool on = !(windowState() & Qt::WindowFullScreen);
    setWindowState(on ? windowState() | Qt::WindowFullScreen : windowState() & ~Qt::WindowFullScreen);
    SetReadingMode(on);
  } else if (AAction == u"present") {
    StartPresentation();
  } else if (AAction == u"split") {
    ToggleSplitView();
  } else if (AAction == u"single" || AAction == u"twopage" || AAction == u"cover") {
    // The first flag means two pages side by side, the second the cover variant: "single" gives
    // false/false, "twopage" true/false and "cover" true/true.
    RequireView().SetTwoPage(AAction != u"single", AAction == u"cover");
    FvSettings().SetString(QStringLiteral("view.pages"), AAction);
    FvSettings().Save();
  } else if (AAction == u"panel") {
    if (!FDock->FindPanel(AArgument)) throw Exception(FvTrFmt("Unbekannter Befehl \"%s\".", {QStringLiteral("view.panel:") + AArgument}));
    TombDockPanel* active = FDock->ActivePanel();
    // A panel closes only if it is both visible and active. One that is visible but not active is
    // brought forward first, and a second call then closes it.
    if (FDock->IsPanelVisible(AArgument) && active && active->Id() == AArgument) {
      FDock->ClosePanel(AArgument);
    } else {
      FDock->ShowPanel(AArgument);
      FDock->ActivatePanel(AArgument);
    }
  } else if (AAction == u"resetlayout") {
    ResetLayout();
  } else if (AAction == u"speakstop") {
    FvStopSpeaking();
  } else if (AAction == u"speak") {
    if (!FvSpeechAvailable()) throw Exception(FvTr("Keine Sprachausgabe des Systems gefunden."));
    TfvPageView& v = RequireView();
    // The selected text when there is one, else the text of the current page.
    QString text = v.SelectedText();
    // CurrentPage can be negative, and PageText may return null; in both cases the text stays as
    // the selection left it.
    if (text.trimmed().isEmpty() && FActive->Doc->Pdf() && v.CurrentPage() >= 0)
      if (const TpdfPageText* page = FActive->Doc->PageText(v.CurrentPage())) text = page->Text();
    FvSpeak(text);
  } else if (AAction == u"theme") {
    // Any argument other than "hell" and "dunkel", including an empty one, selects the system
    // style.
    SwitchVisualStyle(AArgument == u"hell" ? vsHell : AArgument == u"dunkel" ? vsDunkel : vsSystem, true);
  } else {
    // FActive is used below without a check of its own, so RequireView must stay in front of it.
    TfvPageView& v = RequireView();
    const int32_t pages = FActive->Doc->Pdf() ? FActive->Doc->Pdf()->PageCount() : 0;
    // Left turns add 270 because % gives negative results for negative numbers: from 0 the view
    // goes to 270, from 90 to 360 % 360 = 0. Stepping to the previous or next page stops at the
    // ends. An action that matches nothing here just refreshes the status bar.
    if (AAction == u"zoomin") v.ZoomIn();
    else if (AAction == u"zoomout") v.ZoomOut();
    else if (AAction == u"zoom100") v.SetZoom(1);
    else if (AAction == u"fitwidth") v.SetZoomMode(zmFitWidth);
    else if (AAction == u"fitpage") v.SetZoomMode(zmFitPage);
    else if (AAction == u"rotateleft") v.SetRotation((v.Rotation() + 270) % 360);
    else if (AAction == u"rotateright") v.SetRotation((v.Rotation() + 90) % 360);
    else if (AAction == u"first") v.GoToPage(0);
    else if (AAction == u"last") v.GoToPage(pages - 1);
    else if (AAction == u"prev") v.GoToPage(std::max(0, v.CurrentPage() - 1));
    else if (AAction == u"next") v.GoToPage(std::min(pages - 1, v.CurrentPage() + 1));
    else if (AAction == u"page") {
      bool ok = false;
      const int n = AArgument.trimmed().toInt(&ok);
      // Users count pages from 1 and the view from 0, so "5" goes to index 4. Text that is not a
      // number leads to the first page.
      v.GoToPage(ok ? n - 1 : 0);
    }
    UpdateStatus();
  }
}

// Hides or shows the bars around the document and lays out the rest again. It sets the state given
// and can be called repeatedly; toggling is done by CmdView.
void TfvMainForm::SetReadingMode(bool AOn)
{
  FReading = AOn;
  const std::initializer_list<QWidget*> bars = {FRibbon, FLine, FBar, FStatus};
  for (QWidget* w : bars)
    if (w) w->setVisible(!AOn);
  // Needs the new visibility of the bars, so it has to follow the loop.
  ArrangeContent();
  if (FActive) {
    // The focus may have been in a bar that is now hidden, so the page view takes it and the
    // keyboard keeps working on the document.
    FDock->ActivatePanel(FActive->Id);
    FActive->View->setFocus();
  }
}

TfvPageView* TfvMainForm::SplitView() const { return FSplitView; }

TfvPageView* TfvMainForm::PresentationView() const
{
  // FPresent decides whether there is a presentation; without it the view pointer is not handed
  // out.
  return FPresent ? FPresentView.data() : nullptr;
}

void TfvMainForm::StartPresentation()
{
  TfvDocument& doc = RequireDocument();
  // A presentation still around is deleted first, together with its view, so there is one at most.
  if (FPresent) delete FPresent.data();
  auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
  // Closing merely hides the window. PresentKeyDown deletes it afterwards, from the event loop.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setObjectName(QStringLiteral("presentation"));
  window->setAutoFillBackground(true);
  QPalette pal = window->palette();
  pal.setColor(QPalette::Window, Qt::black);
  window->setPalette(pal);
  auto* box = new QVBoxLayout(window);
  box->setContentsMargins(0, 0, 0, 0);
  auto* view = new TfvPageView(window);
  TfvPalette black = FvPalette();
  // Overrides a copy of the palette, so the surroundings of the page turn black here while the
  // main window keeps its colours.
  black.Navigation = black.Text = 0xFF000000;
  view->ApplyTheme(black);
  box->addWidget(view);
  view->SetDocument(&doc);
  view->SetZoomMode(zmFitPage);
  const int32_t page = FActive->View->CurrentPage();
  view->GoToPage(page);
  FPresent = window;
  FPresentView = view;
  // Full screen arrives after showing: each new size fits the page again and shows it whole.
  struct TRefit : QObject {
    TfvPageView* View;
    explicit TRefit(TfvPageView* AView) : QObject(AView), View(AView) {}
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
      if (AEvent->type() == QEvent::Resize) {
        // An event filter runs before the view handles the resize. The page is therefore noted
        // now, before the new size can shift it, and GoToPage is queued so that it runs with the
        // new size in place. If the view is destroyed meanwhile, the queued call is dropped.
        const int32_t current = View->CurrentPage();
        QMetaObject::invokeMethod(View, [v = View, current] { v->GoToPage(current); }, Qt::QueuedConnection);
      }
      return false;
    }
  };
  view->installEventFilter(new TRefit(view));
  window->showFullScreen();
  view->setFocus();
}

// Returns true when the key was used for the presentation. Without a presentation showing a PDF,
// all keys are left to the caller.
bool TfvMainForm::PresentKeyDown(QKeyEvent* AEvent)
{
  TfvPageView* view = PresentationView();
  if (!view || !view->Document() || !view->Document()->Pdf()) return false;
  const int32_t pages = view->Document()->Pdf()->PageCount();
  switch (AEvent->key()) {
    case Qt::Key_Escape: {
      // The key event may still be on its way through the presentation's own widgets, so the
      // window is closed now and deleted later. The guarded copy becomes null if StartPresentation
      // has deleted this window in between, and a newer presentation is left alone.
      QPointer<QWidget> present = FPresent;
      FPresent->close();
      QMetaObject::invokeMethod(
          this,
          [this, present] {
            if (present) {
              if (FPresent == present) FPresent = nullptr;
              delete present.data();
            }
          },
          Qt::QueuedConnection);
      return true;
    }
    case Qt::Key_PageDown:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Space:
      // Stays on the last page at the end: with 10 pages and index 9 it is min(9, 10) = 9. Going
      // back stops at 0 in the same way.
      view->GoToPage(std::min(pages - 1, view->CurrentPage() + 1));
      return true;
    case Qt::Key_PageUp:
    case Qt::Key_Left:
    case Qt::Key_Up:
      view->GoToPage(std::max(0, view->CurrentPage() - 1));
      return true;
    default:
      return false;
  }
}

// A visible split view is removed and that is all. One whose panel was merely closed still exists
// in the dock; it is cleared away and a fresh one is opened for the active document, so the
// command does what the user sees as switching on.
void TfvMainForm::ToggleSplitView()
{
  if (!FSplitId.isEmpty() && FDock->FindPanel(FSplitId)) {
    const bool shown = FDock->IsPanelVisible(FSplitId);
    // Detaches the document before the panel goes, so the view no longer refers to it while it is
    // being taken down.
    if (FSplitView) FSplitView->SetDocument(nullptr);
    FDock->RemovePanel(FSplitId);
    FSplitId.clear();
    if (shown) return;
  }
  if (!FActive) return;
  auto* view = new TfvPageView(this);
  // Both views share the one document, which the tab keeps owning; the split view just holds a
  // pointer to it.
  view->SetDocument(FActive->Doc.get());
  view->ApplyTheme(FvPalette());
  // Derived from the tab's own id, so the panel's id shows which document it belongs to.
  FSplitId = FActive->Id + QStringLiteral("-split");
  FSplitView = view;
  TombDockPanel* panel = FDock->AddPanel(FSplitId, view, FActive->Doc->Title() + QStringLiteral(" (2)"), dkRight,
                                         FActive->Id);
  panel->OwnsContent = true;
  view->GoToPage(FActive->View->CurrentPage());
}

QString TfvMainForm::ContextHelpTopic() const
{
  // Shown to the user, not on screen: the answer does not depend on the window being mapped.
  if (FBackstage && !FBackstage->isHidden()) {
    // The first section not hidden and carrying an object name gives the topic directly, so those
    // names double as help topics. The information page, for example, answers with "datenschutz".
    for (int i = 0; i < FBackstage->SectionCount(); ++i) {
      TOmbRibbonBackstageSection* section = FBackstage->SectionAt(i);
      if (section && !section->isHidden() && !section->objectName().isEmpty()) return section->objectName();
    }
    return QStringLiteral("start");
  }
  // Maps panel ids to help topics. An active panel that is not listed, such as a document tab,
  // falls through to the ribbon page.
  static const std::pair<const char*, const char*> kPanels[] = {
      {"thumbs", "seiten"},           {"outline", "lesezeichen"},       {"tags", "barrierefreiheit"},
      {"attachments", "anhaenge"},    {"annotations", "kommentieren"}, {"invoice", "erechnung-pruefen"},
      {"properties", "eigenschaften"}};
  if (FDock) {
    if (TombDockPanel* active = const_cast<TombDockManager*>(FDock)->ActivePanel()) {
      for (const auto& [id, topic] : kPanels)
        if (active->Id() == QLatin1StringView(id)) return QString::fromLatin1(topic);
    }
  }
  static const char* const kPageCaptions[] = {
      "Start",  // fvtr
      "Kommentieren",  // fvtr
      "Bearbeiten",  // fvtr
      "Seiten",  // fvtr
      "Dokument",  // fvtr
      "E-Rechnung",  // fvtr
      "Ansicht",  // fvtr
  };
  // Matched to the captions above by position, so both lists need the same length and order:
  // "E-Rechnung" at index 5 leads to "erechnung". The captions are translated before the
  // comparison, because the ribbon shows them in the user's language.
  static const char* const kPageTopics[] = {"oberflaeche", "kommentieren", "bearbeiten", "seiten",
                                            "eigenschaften", "erechnung", "navigieren"};
  if (FRibbon && FRibbon->ActivePageIndex() >= 0 && FRibbon->ActivePageIndex() < FRibbon->PageCount()) {
    const QString caption = FRibbon->PageByIndex(FRibbon->ActivePageIndex())->Caption();
    for (size_t i = 0; i < std::size(kPageCaptions); ++i)
      if (caption.compare(FvTr(QString::fromUtf8(kPageCaptions[i])), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(kPageTopics[i]);
  }
  return QStringLiteral("start");
}

std::function<void(const QString&)> TfvMainForm::CommandProc()
{
  // The returned function may outlive the form in a dialog; the guarded pointer turns a late
  // command into nothing.
  QPointer<TfvMainForm> self = this;
  return [self](const QString& ACommand) {
    if (self) self->ExecuteCommand(ACommand);
  };
}

void TfvMainForm::RibbonAboutClick() { FvShowAbout(CommandProc()); }

void TfvMainForm::RibbonMacSectionClick(TOmbRibbonBackstageSection* ASection, bool& AHandled)
{
  // Without a section AHandled keeps its value, and the caller can go on with its own handling.
  if (!ASection) return;
  AHandled = true;
  // The options section gets a different dialog title; the others use their caption unchanged. The
  // comparison uses the translated word, as the caption is translated too.
  const QString title = ASection->Caption() == FvTr("Optionen") ? FvTr("Einstellungen") : ASection->Caption();
  FvShowBackstageSectionDialog(ASection, title, false, CommandProc());
}

// --- Information page --------------------------------------------------------------------------

void TfvMainForm::BuildInfoSection()
{
  const TfvProvider provider = FvProvider();
  const TfvPalette p = FvPalette();
  auto* section = new TOmbRibbonBackstageSection(FBackstage);
  section->SetCaption(FvTr("Info"));
  // ContextHelpTopic returns this name as the help topic, so changing it changes what help opens
  // on this page.
  section->setObjectName(QStringLiteral("datenschutz"));
  section->SetGlyph(QStringLiteral("info"));
  FvUseGlyph(QStringLiteral("info"));
  section->setAutoFillBackground(true);
  QPalette pal = section->palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(p.Inhalt));
  section->setPalette(pal);

  QLabel* product = InfoLabel(section, {40, 34, 540, 52}, 30, p.Text, QStringLiteral("Folvane"));
  // Starts from the label's own font, so the size InfoLabel set is kept and just the family
  // changes.
  QFont brand = product->font();
  brand.setFamily(QStringLiteral("Ombrel Sans"));
  product->setFont(brand);
  product->setObjectName(QStringLiteral("info.product"));
  InfoLabel(section, {44, 96, 440, 30}, 18, p.Akzent, FvTr("Produktinformationen"))->setObjectName("info.heading");
  InfoLabel(section, {44, 128, 720, 44}, 13, p.Text,
            FvTr("Folvane – PDF-Betrachter und -Editor mit E-Rechnungs-Werkzeugen (XRechnung, ZUGFeRD/Factur-X, "
                 "Peppol, PDF/A) für Windows, macOS und Linux."))
      ->setObjectName("info.description");
  auto* card = new QWidget(section);
  card->setObjectName(QStringLiteral("info.card"));
  card->setGeometry(44, 180, 720, 44);
  // The dot in the object name has to be escaped, or the style sheet would read ".card" as a
  // class. Selecting by name also keeps the border off the labels inside the card.
  card->setStyleSheet(QStringLiteral("#info\\.card{background:%1;border:1px solid %2;border-radius:4px;}")
                          .arg(FvColorHex(FvBlend(p.Inhalt, p.Akzent, 0.06)), FvColorHex(p.Rahmen)));
  InfoLabel(card, {16, 0, 260, 44}, 13, p.TextGedaempft, FvTr("Aktuell installierte Version"))
      ->setObjectName("info.versionlabel");
  InfoLabel(card, {300, 0, 400, 44}, 16, p.Akzent, QStringLiteral("Folvane 1.1.1.12"), true,
            Qt::AlignRight | Qt::AlignVCenter)
      ->setObjectName("info.version");
  InfoLabel(section, {44, 236, 720, 26}, 15, p.Akzent, FvTr("Lizenz"))->setObjectName("info.licenseheading");
  InfoLabel(section, {44, 262, 720, 44}, 12, p.Text,
            FvTr("Die Nutzung von Folvane richtet sich nach den Lizenz- und Nutzungsbedingungen, denen Sie beim "
                 "ersten Start zugestimmt haben."))
      ->setObjectName("info.terms");
  InfoLabel(section, {44, 340, 720, 26}, 15, p.Akzent, FvTr("Anbieter"))->setObjectName("info.providerheading");
  // Five lines: company, address, mail, managing director, and register with VAT number. The label
  // below is 104 pixels high and aligned to the top, since InfoLabel's default would centre the
  // block vertically.
  const QString block = FvCompanyName() + QStringLiteral("\r\n") + provider.Street +
                        QStringLiteral(", ") + FvTr("Deutschland") + QStringLiteral("\r\n") + FvTr("E-Mail") +
                        QStringLiteral(": ") + provider.Mail + QStringLiteral("\r\n") +
                        FvTr("Vertreten durch den Geschäftsführer") + u' ' + provider.Director +
                        QStringLiteral("\r\n") + FvTr("Registergericht") + QStringLiteral(": ") +
                        provider.Register + QStringLiteral(" · ") + FvTr("USt-IdNr.") +
                        QStringLiteral(": ") + provider.VatId;
  InfoLabel(section, {44, 366, 720, 104}, 12, p.Text, block, false, Qt::AlignLeft | Qt::AlignTop)
      ->setObjectName("info.provider");

  // One row of the list below; Y is the top edge within the section and Command the text that the
  // action carries.
  struct TTile {
    int Y;
    QString Caption, Heading, Glyph, Command, Description;
  };
  // Rows are 70 pixels apart and 64 high, which leaves a gap of 6: the first spans 482 to 546 and
  // the next begins at 552. A new row has to keep this step.
  const TTile tiles[] = {
      {482, FvTr("Lizenzbedingungen und AGB"), FvTr("Lizenz- und Nutzungsbedingungen, AGB"),
       QStringLiteral("document_text"), QStringLiteral("file.legal"),
       FvTr("Die Bedingungen, denen Sie zugestimmt haben; maßgeblich ist die deutsche Fassung.")},
      {552, FvTr("Lizenzhinweise"), FvTr("Hinweise zu Drittkomponenten"), QStringLiteral("document_text"),
       QStringLiteral("file.notices"), FvTr("Die Lizenztexte der Komponenten, die mit Folvane geliefert werden.")},
      {622, FvTr("Datenschutz"), FvTr("Datenschutzerklärung"), QStringLiteral("shield_checkmark"),
       QStringLiteral("file.url:") + provider.Site + QStringLiteral("/datenschutz/"),
       FvTr("Welche technischen Daten Folvane an den Anbieter sendet; Dokumente verlassen den Rechner nur, wenn "
            "Sie eines einreichen.")},
      {692, FvTr("Impressum"), FvTr("Impressum") + u' ' + FvCompanyName(), QStringLiteral("info"),
       QStringLiteral("file.url:") + provider.Site + QStringLiteral("/impressum/"),
       FvTr("Vollständige Anbieterkennzeichnung auf der Website.")},
      {762, FvTr("Folvane im Web"), FvTr("Produktseite und Handbuch"), QStringLiteral("globe"),
       QStringLiteral("file.url:") + provider.Site + QStringLiteral("/folvane/"),
       FvTr("Downloads, Handbuch und Neuigkeiten zu Folvane.")},
      {832, FvTr("Hilfe (F1)"), FvTr("Folvane-Hilfe öffnen"), QStringLiteral("question_circle"),
       QStringLiteral("file.help"), FvTr("Anleitungen zu allen Funktionen – auch ohne Internetverbindung.")},
  };
  for (const TTile& t : tiles) {
    TOmbRibbonBackstageAction* a = AddBackstageAction(section, t.Y, t.Caption, t.Glyph, t.Description, t.Command);
    // Places the action in the same left edge and width as the texts and the card above, replacing
    // whatever bounds it was created with.
    a->setGeometry(44, t.Y, 720, 64);
    a->SetHeading(t.Heading);
  }
}
