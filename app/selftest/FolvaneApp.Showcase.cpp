/*
 * Walks the main window through a fixed script and saves a PNG at each stage, with a text list of
 * pictures and errors beside them. FvShowcasePrepare readies the output folder and reports failure
 * as an exit code; FvShowcaseStart then creates the single TfvShowcase. Its timer polls through
 * Tick until the window is visible, after which Run plays the script once and EndRun saves the
 * list, closes the tabs and ends the process. The steps share FList and FErrors, and dialogs are
 * answered from the script queue, so an answer has to be queued before the command or gesture that
 * asks for it.
 */
#include "app/selftest/FolvaneApp.Showcase.h"

#include "app/selftest/FolvaneApp.SelfTest.h"

#include "app/commands/FolvaneApp.Annotate.h"
#include "app/commands/FolvaneApp.PdfA.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/panels/FolvaneApp.Panels.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.HelpChatDialog.h"
#include "app/window/FolvaneApp.InvoiceCaptureForm.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "pdf/pdfa/Folvane.PdfA.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace {

// Keeps the run alive after FvShowcaseStart returns, since the timer's lambda refers to the
// object. While it is set, further calls of FvShowcaseStart do nothing.
std::unique_ptr<TfvShowcase> GShowcase;

// Removes every leading and trailing quote, paired or not. A value made of quotes alone becomes
// empty, which FvShowcaseDir treats as no folder given.
QString StripQuotes(QString AValue)
{
  while (AValue.startsWith(u'"')) AValue.remove(0, 1);
  while (AValue.endsWith(u'"')) AValue.chop(1);
  return AValue;
}

// Matches by prefix, so a switch with a value appended counts too. A self-test takes precedence:
// both FvShowcasePrepare and FvShowcaseStart then do nothing.
bool SelfTestWanted(const QStringList& AArgs)
{
  return std::any_of(AArgs.begin(), AArgs.end(),
                     [](const QString& A) { return A.startsWith(QLatin1String("--selftest"), Qt::CaseInsensitive); });
}

// Compares the whole argument, ignoring case; with any other theme value the run starts light. Run
// also uses the result to pick the opposite theme for its last picture.
bool DarkStart()
{
  const QStringList args = FvArguments();
  return std::any_of(args.begin(), args.end(),
                     [](const QString& A) { return A.compare(QLatin1String("--theme=dunkel"), Qt::CaseInsensitive) == 0; });
}

// Null when the form has no such panel or when it is not a TfvPanel, so callers must check.
TfvPanel* Panel(TfvMainForm& AForm, TfvSidePanelKind AKind) { return dynamic_cast<TfvPanel*>(AForm.SidePanel(AKind)); }

void RefreshPanel(TfvMainForm& AForm, TfvSidePanelKind AKind)
{
  if (TfvPanel* p = Panel(AForm, AKind)) p->Refresh(true);
}

}  // namespace

// --- Switches and folder -----------------------------------------------------------------------

bool FvShowcaseWanted(const QStringList& AArgs)
{
  // A prefix match accepts the switch with or without a folder; FvShowcaseDir reads a folder only
  // from the form with an equals sign.
  return std::any_of(AArgs.begin(), AArgs.end(),
                     [](const QString& A) { return A.startsWith(QLatin1String("--screenshots"), Qt::CaseInsensitive); });
}

bool FvShowcaseWanted() { return FvShowcaseWanted(FvArguments()); }

QString FvShowcaseDefaultDir()
{
  const QString base = FvUserTempDir();
  return (base.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache/Folvane") : base) +
         QStringLiteral("/Folvane-screenshots");
}

// The last switch wins, even when its value is empty, and an empty result selects the default
// folder. A relative path is resolved against AStartDir: with /work and the value "out/../shots"
// in quotes, the result is /work/shots. An absolute path ignores AStartDir.
QString FvShowcaseDir(const QStringList& AArgs, const QString& AStartDir)
{
  QString dir;
  const QLatin1String prefix("--screenshots=");
  for (const QString& a : AArgs)
    if (a.startsWith(prefix, Qt::CaseInsensitive)) dir = StripQuotes(a.mid(prefix.size()));
  if (dir.isEmpty()) return FvShowcaseDefaultDir();
  return QDir::cleanPath(QDir(AStartDir).absoluteFilePath(dir));
}

void FvShowcasePrepareDir(const QString& ADir)
{
  // The callback only words the message for each fault. mffCannotWrite leaves the switch and takes
  // the text after it, which also serves any value without a case, so the lambda returns a message
  // on every path.
  FvPrepareMarkedFolder(ADir, kFvShowcaseMarker, "Folvane --screenshots\n", false, [&](TfvMarkedFolderFault AFault, const QString& AEntry) {
    switch (AFault) {
    case mffNotFolder: return FvTrFmt("„%s“ ist eine Datei und kein Ordner für die Bildschirmfotos.", {ADir});
    case mffNotOurs:
      return FvTrFmt("Der Ordner „%s“ ist nicht leer und stammt nicht von den Bildschirmfotos; er wird "
                     "nicht geleert. Bitte einen leeren oder neuen Ordner angeben.",
                     {ADir});
    case mffCannotEmpty: return FvTrFmt("Der Ordner „%s“ lässt sich nicht leeren (%s).", {ADir, AEntry});
    case mffCannotCreate: return FvTrFmt("Der Ordner „%s“ lässt sich nicht anlegen.", {ADir});
    case mffCannotWrite: break;
    }
    return FvTrFmt("In den Ordner „%s“ kann nicht geschrieben werden.", {ADir});
  });
}

// Returns 0 both when the folder is ready and when no showcase is wanted, so 0 does not mean that
// one will run. A folder problem goes to stderr as UTF-8 and yields 2.
int FvShowcasePrepare(const QStringList& AArgs)
{
  if (!FvShowcaseWanted(AArgs) || SelfTestWanted(AArgs)) return 0;
  try {
    FvShowcasePrepareDir(FvShowcaseDir(AArgs, FvStartDir()));
  } catch (const Exception& e) {
    std::fputs((e.Message() + u'\n').toUtf8().constData(), stderr);
    return 2;
  }
  return 0;
}

void FvShowcaseStart(TfvMainForm* AForm)
{
  const QStringList args = FvArguments();
  // The self-test drives the same window; one driver at a time.
  if (!FvShowcaseWanted(args) || SelfTestWanted(args) || GShowcase) return;
  // The folder is worked out by the same function as in FvShowcasePrepare; both calls need the
  // same arguments and start folder, or the pictures would go to a folder that was not prepared.
  GShowcase = std::make_unique<TfvShowcase>(AForm, FvShowcaseDir(args, FvStartDir()));
}

// --- The showcase --------------------------------------------------------------------------------

TfvShowcase::TfvShowcase(TfvMainForm* AForm, const QString& ADir) : FForm(AForm), FDir(ADir)
{
  FFormGuard = static_cast<QWidget*>(AForm);
  QDir().mkpath(FDir);
  // From here on every question of the program takes its answer from the queue.
  FvScriptCancel();
  FvScriptClear();
  FTimer = std::make_unique<QTimer>();
  // Ticks repeat every 700 ms until the window is visible; Tick then stops the timer itself.
  FTimer->setInterval(700);
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Tick(); });
  FTimer->start();
}

// Builds an instance without a timer, so nothing runs until the caller calls a method. It neither
// creates the folder nor resets the answer queue, and with FWaits false Wait returns at once,
// which also skips the thumbnail polling in Settle.
std::unique_ptr<TfvShowcase> TfvShowcase::CreateForTest(TfvMainForm* AForm, const QString& ADir)
{
  std::unique_ptr<TfvShowcase> s(new TfvShowcase());
  s->FForm = AForm;
  s->FFormGuard = static_cast<QWidget*>(AForm);
  s->FDir = ADir;
  s->FWaits = false;
  return s;
}

TfvShowcase::~TfvShowcase() = default;

void TfvShowcase::Tick()
{
  // The window may be missing or have been replaced since construction, so the current main window
  // is looked up again. If there is none yet, the next tick tries again.
  if (!Form()) {
    FForm = dynamic_cast<TfvMainForm*>(FvMainWindow());
    FFormGuard = static_cast<QWidget*>(FForm);
  }
  if (!Form() || !FForm->isVisible()) return;
  // Must come before Run: the script processes events in Wait, and a timer still running would
  // enter Tick again in the middle of the script.
  if (FTimer) FTimer->stop();
  try {
    Run();
  } catch (const Exception& e) {
    // An exception ends the script but not the shutdown: it is counted and listed, and EndRun
    // still follows, so the pictures taken so far keep their list.
    ++FErrors;
    FList << QStringLiteral("FEHLER Ausnahme ") + QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + e.Message();
  } catch (const std::exception& e) {
    ++FErrors;
    FList << QStringLiteral("FEHLER Ausnahme ") + QString::fromLatin1(typeid(e).name()) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(e.what());
  }
  EndRun();
}

void TfvShowcase::SaveList() const
{
  // The list starts with the UTF-8 byte order mark and uses CRLF line ends. Picture lines and
  // errors stand in the order in which they occurred.
  QByteArray bytes = "\xEF\xBB\xBF";
  for (const QString& line : FList) bytes += line.toUtf8() + "\r\n";
  FvWriteFileAtomic(OutFile(QStringLiteral("screenshots.txt")), bytes);
}

void TfvShowcase::EndRun()
{
  try {
    SaveList();
  } catch (const Exception&) {
    // The exit code still tells; a full disk must not keep the process alive.
  }
  // Taken before the tabs are closed and copied into both lambdas below, so nothing that happens
  // during closing changes the reported result.
  const int code = ExitCode();
  FFinished = true;
  if (Form()) {
    // The guard bounds the loop in case file.close leaves a tab open: with three tabs it makes at
    // most four passes.
    for (int guard = FForm->TabCount(); FForm->TabCount() > 0 && guard >= 0; --guard) {
      // Clearing the modified mark first means that file.close finds no unsaved changes to ask
      // about.
      if (TfvDocument* doc = FForm->Tab(0)->Doc.get()) doc->SetModified(false);
      FForm->SelectTab(FForm->Tab(0));
      FForm->ExecuteCommand(QStringLiteral("file.close"));
    }
  }
  // Queued, so it runs only after the current timer handler has returned to the event loop.
  QMetaObject::invokeMethod(
      qApp,
      [code] {
        // exit comes before close, because closing the last window can make Qt quit by itself with
        // code 0 and lose this one.
        QCoreApplication::exit(code);
        if (QWidget* w = FvMainWindow()) w->close();
      },
      Qt::QueuedConnection);
  // Fallback for a shutdown that hangs while events are still processed: after five seconds _Exit
  // ends the process with the same code, without running destructors or exit handlers.
  FExitTimer = std::make_unique<QTimer>();
  FExitTimer->setSingleShot(true);
  FExitTimer->setInterval(5000);
  QObject::connect(FExitTimer.get(), &QTimer::timeout, [code] { std::_Exit(code); });
  FExitTimer->start();
}

QString TfvShowcase::OutFile(const QString& AName) const { return QDir(FDir).filePath(AName); }

// Raises instead of returning null, so a script step without a document stops the run. Fetch the
// view anew for each step, because the active tab changes as files open and close.
TfvPageView& TfvShowcase::View()
{
  TfvDocTab* tab = Form() ? FForm->ActiveTab() : nullptr;
  if (!tab || !tab->View) throw EfvSelfTestSetup(QStringLiteral("kein aktives Dokument"));
  return *tab->View;
}

// Keeps the window alive for about AMs milliseconds while the script blocks its timer handler.
// Events are processed at least once, even for 0, and the short sleep keeps the loop from using a
// full core.
void TfvShowcase::Wait(int AMs)
{
  if (!FWaits) return;
  QElapsedTimer clock;
  clock.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents);
    // Objects released with deleteLater would otherwise linger, since the whole script runs inside
    // one handler and processEvents does not reliably deliver these deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (clock.elapsed() >= AMs) break;
    QThread::msleep(5);
  } while (clock.elapsed() < AMs);
}

// Runs one command and records its error without stopping the script; only a missing window
// raises. The old error is cleared first so that it is not charged to this command, and the wait
// comes before the check so that errors from queued work are seen too.
void TfvShowcase::Exec(const QString& ACommand)
{
  if (!Form()) throw EfvSelfTestSetup(QStringLiteral("kein Hauptfenster"));
  FForm->ClearLastError();
  FForm->ExecuteCommand(ACommand);
  Wait(60);
  if (!FForm->LastError().isEmpty()) {
    ++FErrors;
    FList << QStringLiteral("FEHLER ") + ACommand + QStringLiteral(": ") + FForm->LastError();
  }
}

void TfvShowcase::SelectTab(const QString& ACaption)
{
  if (TOmbRibbon* ribbon = Form() ? FForm->Ribbon() : nullptr) {
    // The script names pages in German while the ribbon may show translated captions, so either
    // spelling matches. Without a match the active page stays as it is and no error is recorded.
    const QString translated = FvTr(ACaption);
    for (int i = 0; i < ribbon->PageCount(); ++i) {
      const QString caption = ribbon->PageByIndex(i)->Caption();
      if (caption.compare(ACaption, Qt::CaseInsensitive) == 0 || caption.compare(translated, Qt::CaseInsensitive) == 0) {
        ribbon->SetActivePageIndex(i);
        break;
      }
    }
  }
  Wait(80);
}

void TfvShowcase::ShowPanel(const QString& AId, bool AShow)
{
  TombDockManager* dock = Form() ? FForm->Dock() : nullptr;
  if (!dock) throw EfvSelfTestSetup(QStringLiteral("kein Hauptfenster"));
  // The command is sent only when the state differs from the one wanted, so asking twice for the
  // same state does not flip the panel back.
  if (dock->IsPanelVisible(AId) != AShow) Exec(QStringLiteral("view.panel:") + AId);
  // An auto-hidden panel's flyout closes before the picture is taken: it is pinned instead.
  if (AShow && dock->IsPanelAutoHidden(AId)) dock->PinPanel(AId);
  if (AShow) dock->ActivatePanel(AId);
  Wait(60);
}

// Brings the window to rest before a picture. The thumbnail loop waits at most 60 times 50 ms, or
// 3 s, and the fixed pauses add 1.7 s, so a picture may take about 4.7 s plus rendering.
void TfvShowcase::Settle()
{
  if (!Form()) return;
  if (FForm->ActiveTab() && FForm->ActiveTab()->View) FForm->ActiveTab()->View->RenderVisibleNow();
  auto* thumbs = dynamic_cast<TfvThumbPanel*>(FForm->SidePanel(spThumbs));
  // Thumbnails render in the background; the first one shows they have begun to arrive.
  for (int i = 0; i < 60 && FWaits && FForm->ActiveTab() && thumbs && FForm->Dock() &&
                  FForm->Dock()->IsPanelVisible(QStringLiteral("thumbs")) && thumbs->RenderedCount() == 0;
       ++i)
    Wait(50);
  Wait(1500);
  // Rendered a second time because events handled during the wait may have changed the layout or
  // the visible pages.
  if (FForm->ActiveTab() && FForm->ActiveTab()->View) FForm->ActiveTab()->View->RenderVisibleNow();
  Wait(200);
}

// AForm must not be null. The widget is grabbed directly, so other windows lying over it do not
// show. The PNG is encoded in memory first, so a failed encoding leaves no partial file behind.
void TfvShowcase::SaveShot(QWidget* AForm, const QString& AName, const QString& ACaption)
{
  const QString file = AName + QStringLiteral(".png");
  const QImage image = AForm->grab(QRect(QPoint(0, 0), AForm->size())).toImage();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw Exception(FvTrFmt("Bildschirmfoto „%s“ lässt sich nicht speichern.", {file}));
  FvWriteFileAtomic(OutFile(file), png);
  // The size listed is in image pixels, not widget units: at a device pixel ratio of 2, a 1440 by
  // 900 window is listed as 2880x1800.
  FList << QString::asprintf("%s\t%dx%d\t%s", file.toUtf8().constData(), image.width(), image.height(),
                             ACaption.toUtf8().constData());
}

void TfvShowcase::Snap(const QString& AName, const QString& ACaption)
{
  Settle();
  if (!Form()) throw EfvSelfTestSetup(QStringLiteral("kein Hauptfenster"));
  SaveShot(FForm, AName, ACaption);
}

// A missing window is counted and listed here, and the script goes on, whereas Snap raises without
// the main window. AReason replaces the general text when the caller knows the cause.
void TfvShowcase::SnapForm(QWidget* AForm, const QString& AName, const QString& ACaption, const QString& AReason)
{
  Settle();
  if (!AForm) {
    ++FErrors;
    FList << QStringLiteral("FEHLER ") + AName + QStringLiteral(".png: ") +
                 (AReason.isEmpty() ? FvTr("Fenster nicht vorhanden") : AReason);
    return;
  }
  SaveShot(AForm, AName, ACaption);
}

// Hands a finished gesture to the view's handler without any mouse input. All shape fields are
// filled whatever the tool; without a handler nothing happens.
void TfvShowcase::Gesture(TfvTool ATool, int32_t APage, const TpdfRect& ARect, const std::vector<TpdfRect>& ALines)
{
  TfvPageView& view = View();
  TfvToolGesture g;
  g.Tool = ATool;
  g.PageIndex = APage;
  g.Rect = ARect;
  g.FromPt = TpdfPoint{ARect.Left, ARect.Top};
  g.ToPt = TpdfPoint{ARect.Right, ARect.Bottom};
  // One stroke of three points, rising from the lower left to the middle of the top edge and down
  // again. With Left 380 and Right 530 the peak lies at x 455.
  g.Strokes = {{TpdfPoint{ARect.Left, ARect.Bottom}, TpdfPoint{(ARect.Left + ARect.Right) / 2, ARect.Top},
                TpdfPoint{ARect.Right, ARect.Bottom}}};
  g.Lines = ALines;
  FForm->ClearLastError();
  if (view.OnGesture) view.OnGesture(g);
  Wait(60);
}

// --- The script ----------------------------------------------------------------------------------

void TfvShowcase::Run()
{
  // Tick has checked that the form exists and is visible before calling this.
  TfvMainForm& F = *Form();
  const bool dark = DarkStart();
  const QString report = OutFile(QStringLiteral("Projektbericht-Q3-2026.pdf"));
  const QString xml = OutFile(QStringLiteral("Rechnung-RE-2026-10418.xml"));
  const QString zugferd = OutFile(QStringLiteral("Rechnung-RE-2026-10418.pdf"));
  // The input documents are generated into the output folder, so the script needs no files from
  // elsewhere.
  FvShowcaseWriteReport(report);
  FvShowcaseWriteInvoiceXml(xml);
  FvSetDefaultAuthor(QStringLiteral("Katrin Vogel"));
  // Leaves a maximized or full-screen state first; otherwise the fixed size might not take effect
  // and the pictures would differ in size.
  F.showNormal();
  F.setGeometry(40, 30, 1440, 900);
  Exec(dark ? QStringLiteral("view.theme:dunkel") : QStringLiteral("view.theme:hell"));
  Exec(QStringLiteral("view.resetlayout"));
  Wait(300);

  // The hybrid invoice, made and saved by the program itself.
  Exec(QStringLiteral("file.openpath:") + xml);
  // Here information boxes take an answer from the queue too.
  FvScriptAnswer({QStringLiteral("OK")});
  Exec(QStringLiteral("invoice.embed"));
  // The save dialog takes this path from the queue. The file written here is the one opened again
  // for the invoice pictures, so a failed save shows up there too.
  FvScriptAnswer({zugferd});
  Exec(QStringLiteral("file.saveas"));
  // Closes every tab so that the start page can be pictured, with the same bound on passes as in
  // EndRun.
  for (int guard = F.TabCount(); F.TabCount() > 0 && guard >= 0; --guard) {
    if (TfvDocument* doc = F.Tab(0)->Doc.get()) doc->SetModified(false);
    F.SelectTab(F.Tab(0));
    Exec(QStringLiteral("file.close"));
  }
  // Once opened, the report is among the recent documents of the start page.
  Exec(QStringLiteral("file.openpath:") + report);
  Exec(QStringLiteral("file.close"));
  SelectTab(QStringLiteral("Start"));
  Snap(QStringLiteral("start"), QStringLiteral("Startseite mit Schnellstart und zuletzt geöffneten Dokumenten"));

  Exec(QStringLiteral("file.openpath:") + report);
  ShowPanel(QStringLiteral("thumbs"), true);
  ShowPanel(QStringLiteral("properties"), true);
  Exec(QStringLiteral("view.fitwidth"));
  SelectTab(QStringLiteral("Start"));
  Snap(QStringLiteral("viewer"), QStringLiteral("Projektbericht in Seitenbreite mit Miniaturen"));

  ShowPanel(QStringLiteral("outline"), true);
  Exec(QStringLiteral("view.fitpage"));
  Snap(QStringLiteral("outline"), QStringLiteral("Lesezeichen und ganze Seite"));

  Exec(QStringLiteral("view.fitwidth"));
  F.SearchEdit()->setText(QStringLiteral("Fassade"));
  Exec(QStringLiteral("search.go"));
  Snap(QStringLiteral("search"), QStringLiteral("Suche mit hervorgehobenen Treffern"));
  // Empties the search again so that no highlighted hits appear in the later pictures.
  F.SearchEdit()->setText(QString());
  Exec(QStringLiteral("search.go"));
  View().ClearSearch();
  Exec(QStringLiteral("view.first"));

  // The five annotations of the first page.
  Exec(QStringLiteral("color:gelb"));
  // The text line to mark travels in ALines; the 1 by 1 rectangle merely fills the other fields.
  Gesture(ntHighlight, 0, TpdfRect::Create(0, 0, 1, 1), {FvShowcaseSubtitleLine()});
  FvScriptAnswer({QStringLiteral("Bitte die Energiebilanz im Lenkungskreis vorstellen.")});
  Gesture(ntNote, 0, TpdfRect::Create(520, 690, 540, 710), {});
  Exec(QStringLiteral("color:rot"));
  Gesture(ntEllipse, 0, TpdfRect::Create(380, 455, 530, 545), {});
  // One answer with two entries, the second empty; it has to be queued before the gesture that
  // uses it.
  FvScriptAnswer({QStringLiteral("GEPRÜFT"), QString()});
  Exec(QStringLiteral("color:gruen"));
  Gesture(ntStamp, 0, TpdfRect::Create(380, 560, 530, 600), {});
  Exec(QStringLiteral("color:blau"));
  FvScriptAnswer({QStringLiteral("Juni: Lieferverzug Fassade")});
  Gesture(ntFreeText, 0, TpdfRect::Create(345, 392, 535, 414), {});
  ShowPanel(QStringLiteral("annotations"), true);
  RefreshPanel(F, spAnnotations);
  ShowPanel(QStringLiteral("thumbs"), true);
  SelectTab(QStringLiteral("Kommentieren"));
  Snap(QStringLiteral("annotate"), QStringLiteral("Anmerkungen: Hervorhebung, Notiz, Stempel, Form und Textfeld"));

  SelectTab(QStringLiteral("Seiten"));
  ShowPanel(QStringLiteral("thumbs"), true);
  Exec(QStringLiteral("view.fitpage"));
  if (auto* thumbs = dynamic_cast<TfvThumbPanel*>(F.SidePanel(spThumbs))) thumbs->SelectPage(1, false);
  Exec(QStringLiteral("view.page:2"));
  Snap(QStringLiteral("pages"), QStringLiteral("Seiten drehen, verschieben, einfügen, herausziehen und teilen"));

  // The four values are separated by tabs, so the comma in the last one stays part of its text.
  Exec(QStringLiteral("doc.metadata:Projektbericht Q3/2026\tMusterbau Planungsgesellschaft\tNeubau Bürohaus\tBericht, Bau"));
  // Two separate answers, used in this order: first the PDF/A choice for part 2, level B, then the
  // confirmation of the message that follows.
  FvScriptAnswer({FvPdfAChoice(TpdfAFlavour::Make(2, u'B'))});
  FvScriptAnswer({QStringLiteral("OK")});
  Exec(QStringLiteral("doc.pdfa"));
  ShowPanel(QStringLiteral("properties"), true);
  RefreshPanel(F, spProperties);
  SelectTab(QStringLiteral("Dokument"));
  Snap(QStringLiteral("properties"), QStringLiteral("Eigenschaften, Kennwortschutz und PDF/A"));
  // The changes are dropped on purpose: with the mark cleared, file.close has no reason to ask,
  // and no answer is queued for such a question.
  if (TfvDocTab* tab = F.ActiveTab(); tab && tab->Doc) tab->Doc->SetModified(false);
  Exec(QStringLiteral("file.close"));

  // The hybrid invoice, its embedded XML and the XML file itself.
  Exec(QStringLiteral("file.openpath:") + zugferd);
  ShowPanel(QStringLiteral("invoice"), true);
  RefreshPanel(F, spInvoice);
  Exec(QStringLiteral("view.fitwidth"));
  SelectTab(QStringLiteral("E-Rechnung"));
  Exec(QStringLiteral("invoice.validate"));
  if (F.Dock()->IsPanelAutoHidden(QStringLiteral("invoice"))) F.Dock()->PinPanel(QStringLiteral("invoice"));
  // Shown and refreshed again because the validation ran after the first refresh; the width is
  // then fitted anew, as pinning the panel can change the space left for the page.
  ShowPanel(QStringLiteral("invoice"), true);
  RefreshPanel(F, spInvoice);
  Exec(QStringLiteral("view.fitwidth"));
  Snap(QStringLiteral("einvoice"), QStringLiteral("ZUGFeRD-Rechnung: Sichtdarstellung und Prüfergebnis"));
  Exec(QStringLiteral("invoice.showxml"));
  Wait(300);
  Snap(QStringLiteral("xml"), QStringLiteral("XML der eingebetteten Rechnung"));
  Exec(QStringLiteral("file.openpath:") + xml);
  SelectTab(QStringLiteral("E-Rechnung"));
  Snap(QStringLiteral("xrechnung"), QStringLiteral("XRechnung als XML geöffnet und lesbar dargestellt"));

  // The capture form for the printout.
  const QString printout = OutFile(QStringLiteral("Rechnung-RE-2026-10418-Ausdruck.pdf"));
  const QByteArray bytes = FvShowcaseWriteInvoicePrintout(printout);
  Exec(QStringLiteral("file.openpath:") + printout);
  {
    // Owned by this block, so the capture window is gone before the chat window is opened.
    std::unique_ptr<TfvInvoiceCaptureForm> form;
    QString reason;
    try {
      TfvDocTab* tab = F.ActiveTab();
      if (!tab || !tab->Doc) throw EfvSelfTestSetup(QStringLiteral("kein aktives Dokument"));
      form.reset(FvShowInvoiceCapture(*tab->Doc, bytes, QString(), [](const QString&, const QByteArray&) {}, false));
    } catch (const Exception& e) {
      // A failure to open the form is kept as text instead of ending the script; SnapForm then
      // receives null and lists this reason.
      reason = e.Message();
    }
    Wait(1500);
    SnapForm(form.get(), QStringLiteral("capture"),
             QStringLiteral("Aus PDF erfassen: erkannte Felder mit Fundstelle und Sicherheit, rote Rahmen = prüfen"),
             reason);
  }

  // Lumio after four questions.
  Wait(200);
  FvShowHelpChat(QStringLiteral("start"), TfvHelpCommandProc());
  Wait(300);
  const char* const kQuestions[] = {"Wie bist du aufgebaut?", "Hilfst du bei neuen Erkennungen?", "Wie geht es dir?", "gut"};
  for (const char* q : kQuestions) {
    FvHelpChatTestAsk(QString::fromUtf8(q));
    // Compares pointers, not text, which works because q is copied from the same array. The first
    // three questions wait 200 ms each and the last 400 ms, before the longer pause below.
    Wait(q == kQuestions[3] ? 400 : 200);
  }
  Wait(2500);
  QWidget* chat = FvHelpChatWindow();
  // The scroll information is read while the arguments are built, so it describes the chat before
  // SnapForm settles the window.
  SnapForm(chat, QStringLiteral("Lumio"),
           QStringLiteral("Lumio: Gespräch über sich selbst, das Neueste unten [") + FvHelpChatScrollInfo() + u']');
  // Only after the picture, since the chat pointer must not be used once the chat has been shut
  // down.
  FvHelpChatShutdown();
  Wait(200);

  // The same document in the other theme.
  Exec(QStringLiteral("file.openpath:") + report);
  ShowPanel(QStringLiteral("properties"), true);
  SelectTab(QStringLiteral("Ansicht"));
  Exec(dark ? QStringLiteral("view.theme:hell") : QStringLiteral("view.theme:dunkel"));
  Wait(300);
  // The file is named after the theme it shows, not the one the run started in: a dark start
  // produces light.png.
  Snap(dark ? QStringLiteral("light") : QStringLiteral("dark"), QStringLiteral("Dasselbe Dokument im anderen Design"));
  // Returns to the theme the run began with.
  Exec(dark ? QStringLiteral("view.theme:dunkel") : QStringLiteral("view.theme:hell"));
}
