// The busy-dialog case (one dialog per operation, worker and main thread, progress, errors,
// keys locked, opening, saving and converting in the window, a 400-page file) and the case of
// conversions made as a copy beside the source.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Main.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Progress.h"
#include "pdf/text/Folvane.Text.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QThread>

#include <atomic>

namespace {

// The flags the work of a busy operation notes; written by the worker, read after FvBusy.
struct TfvBusyFlags {
  // Each flag starts false, so a callback that never ran fails its check instead of passing
  // unnoticed. Finished, KeySwallowed and NotInWorker are expected to be set on the main thread,
  // the first by the closing callback and the other two by work started with the main-thread
  // argument.
  std::atomic<bool> Active{false}, Visible{false}, InWorker{false}, NestedActive{false}, Finished{false},
      KeySwallowed{false}, NotInWorker{false};
};

}  // namespace

// Builds the PDF in memory, one A4 page with a single line of text per pass. The page number in
// the text counts from 1, so the first of 400 pages reads "Seite 1 von 400".
QByteArray FvSelfTestLargePdf(int APages)
{
  TpdfDocument pdf;
  TpdfWriterFonts fonts;
  TpdfWriterFont* font = fonts.System(QStringLiteral("Helvetica"));
  for (int i = 0; i < APages; ++i) {
    TpdfPage* page = pdf.InsertPage(i, TpdfRect::Create(0, 0, 595.28, 841.89));
    TpdfCanvas canvas(&fonts, page);
    canvas.SetFont(font, 14);
    canvas.Text(72, 770, QStringLiteral("Große Datei – Seite %1 von %2").arg(i + 1).arg(APages));
    canvas.Finish();
  }
  // The order matters: each canvas is finished before the next page begins, the shared fonts once
  // after the last page has drawn with them, and only then are the bytes saved.
  fonts.Finish();
  return pdf.SaveToBytes();
}

namespace {

// Gives an empty string both when the page has no text object and when its text is only white
// space. The copy case reads empty as "the text has become outlines".
QString FirstPageText(TfvDocument& ADoc)
{
  TpdfPageText* text = ADoc.PageText(0);
  return text ? text->Text().trimmed() : QString();
}

bool SameFile(const QString& A, const QString& B)
{
  // Compares the paths as text after making both absolute. A relative name therefore matches its
  // absolute form, but a symbolic link to the same file does not; neither file has to exist.
  return QFileInfo(A).absoluteFilePath() == QFileInfo(B).absoluteFilePath();
}

// The window's option "Bei Umwandlungen eine Kopie anlegen" in the backstage.
QCheckBox* ConvertCopyCheck(TfvMainForm& F)
{
  // The box is looked up by its translated caption, so the search follows the language of the
  // window. If the caption in the backstage changes, this must change with it, or the caller gets
  // nullptr.
  const QString caption = FvTr("Bei Umwandlungen eine Kopie anlegen");
  for (QCheckBox* box : F.findChildren<QCheckBox*>())
    if (box->text() == caption) return box;
  return nullptr;
}

// Converts text to outlines on the active document; the question and the report take one
// queued entry each.
void TextPaths(TfvSelfTest& T)
{
  // Both entries must be queued before the command runs, and in this order, because the dialogs
  // that take them come up while Exec is still working.
  FvScriptAnswer({QStringLiteral("ja")});
  FvScriptAnswer({});
  T.Exec(QStringLiteral("prepress.textpaths"));
}

}  // namespace

void FvCaseBusy(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  // The counter also holds the operations that ran before this case, so the checks compare
  // differences: one more than n0 means exactly one new dialog.
  const int n0 = FvBusyShownCount();
  TfvBusyFlags flags;
  // The arguments are the title, the work, whether the work runs on the main thread, and a closing
  // callback. The lambdas hold references to flags on this stack, which relies on FvBusy returning
  // only after both have run; the checks right below need the same.
  FvBusy(
      QStringLiteral("Testvorgang"),
      [&flags] {
        flags.Active = FvBusyActive();
        flags.Visible = FvBusyDialogVisible();
        flags.InWorker = FvBusyInWorkerThread();
        for (int i = 0; i < 10; ++i) {
          PdfProgress(i, 10);
          QThread::msleep(20);
        }
        // The loop ends at 9 of 10, that is 90 %. Without this last report the check for a maximum
        // of 100 % would fail.
        PdfProgress(10, 10);
        // The inner operation has to join the running one: it sees the busy state, but adds no
        // second dialog and leaves the outer title in place, which the count and title checks
        // below prove.
        FvBusy(QStringLiteral("innen"), [&flags] { flags.NestedActive = FvBusyActive(); });
        // This stays the last step of the work, because the check below expects its text as the
        // last one shown. Its 1 of 2 does not lower the recorded percentage, which is a maximum.
        FvBusyStep(1, 2, QStringLiteral("Datei 1 von 2"));
      },
      false,
      [&flags] { flags.Finished = FvBusyActive() && FvBusyDialogVisible() && !FvBusyInWorkerThread(); });
  T.Check(flags.Active && flags.NestedActive, QStringLiteral("während der Arbeit aktiv, auch verschachtelt"));
  T.Check(flags.Visible, QStringLiteral("Dialog sichtbar, bevor die Arbeit beginnt"));
  T.Check(flags.InWorker, QStringLiteral("Arbeit läuft im Hintergrund-Thread"));
  T.Check(flags.Finished, QStringLiteral("Abschluss im Hauptthread unter demselben Dialog"));
  T.Check(!FvBusyActive(), QStringLiteral("danach nicht mehr aktiv"));
  T.Check(FvBusyShownCount() == n0 + 1, QStringLiteral("genau ein Dialog (verschachtelt ohne zweiten)"));
  T.Check(FvBusyLastTitle() == u"Testvorgang", QStringLiteral("Titel: ") + FvBusyLastTitle());
  T.Check(FvBusyMaxPercent() == 100, QString::asprintf("Fortschritt bis 100 %% (%d)", FvBusyMaxPercent()));
  T.Check(FvBusyLastText() == u"Datei 1 von 2", QStringLiteral("eigener Schritttext: ") + FvBusyLastText());
  // A hook left set would send the progress of later PDF work to an operation that has already
  // ended.
  T.Check(!PdfProgressHook, QStringLiteral("Empfänger wieder abgemeldet"));

  bool passedOn = false;
  try {
    // The exception must cross from the work to the caller with its class and message intact. If
    // FvBusy swallowed it, passedOn would stay false and the check would fail.
    FvBusy(QStringLiteral("Fehler"), [] { throw Exception(QStringLiteral("Testfehler")); });
  } catch (const Exception& e) {
    passedOn = QString::fromLatin1(e.ClassName()) == u"Exception" && e.Message() == u"Testfehler";
  }
  T.Check(passedOn && !FvBusyActive(), QStringLiteral("Ausnahme weitergereicht, Dialog geschlossen"));

  // Ctrl+0 runs a command when the window is free; under a busy operation it must not.
  const bool keyHasCommand = !FvDefaultCommandForKey(Qt::Key_0, Qt::ControlModifier).isEmpty();
  // This work touches widgets and sends events, which Qt allows on the main thread only, hence the
  // last argument true. sendEvent delivers at once, so the length of the log can be compared
  // directly afterwards.
  FvBusy(
      QStringLiteral("Sperre"),
      [&flags, &F] {
        flags.NotInWorker = !FvBusyInWorkerThread();
        const qsizetype before = F.CommandLog().size();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_0, Qt::ControlModifier);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &F;
        QApplication::sendEvent(target, &key);
        flags.KeySwallowed = F.CommandLog().size() == before;
      },
      true);
  T.Check(keyHasCommand && flags.KeySwallowed && flags.NotInWorker,
          QStringLiteral("Tasten während der Arbeit gesperrt (Arbeit im Hauptthread)"));

  const QString progressPdf = T.OutFile(QStringLiteral("fortschritt.pdf"));
  const int n1 = FvBusyShownCount();
  FvWriteSelfTestPdf(progressPdf);
  T.Exec(QStringLiteral("file.openpath:") + progressPdf);
  T.Check(FvBusyShownCount() == n1 + 1 && FvBusyLastTitle() == FvTr(QStringLiteral("Öffnen")),
          QStringLiteral("Öffnen zeigt den Fortschrittsdialog: ") + FvBusyLastTitle());
  T.Check(FvBusyMaxPercent() == 100, QString::asprintf("Öffnen meldet Seitenfortschritt (%d %%)", FvBusyMaxPercent()));
  T.Check(FvBusyLastText() == FvTr(QStringLiteral("Ansicht wird aufgebaut …")),
          QStringLiteral("Ansicht wird noch unter dem Dialog aufgebaut: ") + FvBusyLastText());

  const QString large = T.OutFile(QStringLiteral("gross.pdf"));
  FvWriteFileAtomic(large, FvSelfTestLargePdf(400));
  const int n2 = FvBusyShownCount();
  QElapsedTimer watch;
  watch.start();
  T.Exec(QStringLiteral("file.openpath:") + large);
  const qint64 ms = watch.elapsed();
  // The time is logged; the benchmarks measure it against a peer.
  T.Log() << QString::asprintf("  Öffnen 400 Seiten %lld ms", static_cast<long long>(ms));
  T.Check(T.Doc().Pdf() && T.Doc().Pdf()->PageCount() == 400, QStringLiteral("400 Seiten geöffnet"));
  T.Check(FvBusyShownCount() == n2 + 1,
          QString::asprintf("ein Dialog für Lesen, Laden und Ansicht (%d)", FvBusyShownCount() - n2));
  T.Check(FvBusyMaxPercent() == 100, QString::asprintf("Seitenfortschritt der großen Datei (%d %%)", FvBusyMaxPercent()));
  T.Exec(QStringLiteral("file.close"));

  T.Exec(QStringLiteral("file.openpath:") + progressPdf);
  // Taken after the opening, whose own dialog would otherwise be counted together with the one for
  // saving.
  const int n3 = FvBusyShownCount();
  T.Doc().SetModified(true);
  T.Exec(QStringLiteral("file.save"));
  T.Check(FvBusyShownCount() == n3 + 1 && FvBusyLastTitle() == FvTr(QStringLiteral("Speichern")),
          QStringLiteral("Speichern zeigt den Fortschrittsdialog: ") + FvBusyLastTitle());

  const int n4 = FvBusyShownCount();
  TextPaths(T);
  // The question and the report answered by the script do not count as busy dialogs; only the
  // conversion itself raises the counter.
  T.Check(FvBusyShownCount() == n4 + 1, QStringLiteral("Schriften in Pfade zeigt den Fortschrittsdialog"));
  T.Check(FvBusyLastTitle() == FvTr(QStringLiteral("Schriften in Pfade umwandeln")),
          QStringLiteral("Titel des Vorgangs: ") + FvBusyLastTitle());
  T.Check(FvBusyMaxPercent() == 100, QString::asprintf("Seitenfortschritt gemeldet (%d %%)", FvBusyMaxPercent()));
  // The conversion may have made a copy in a tab of its own: close what this case opened.
  while (F.TabCount() > 0 && F.ActiveTab() && F.ActiveTab()->Doc) {
    const QString name = F.ActiveTab()->Doc->FileName();
    if (!name.contains(QLatin1String("fortschritt"))) break;
    T.Doc().SetModified(false);
    T.Exec(QStringLiteral("file.close"));
  }
}

// Three conversions run on one source: two with the option on, which must leave the source alone,
// and one with it off, which changes the source itself. The last must stay last, since afterwards
// the source has no text left to compare.
void FvCaseConvertCopy(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  QCheckBox* option = ConvertCopyCheck(F);
  T.Check(option != nullptr, QStringLiteral("Option „Kopie anlegen“ vorhanden"));
  if (!option) return;
  // QCheckBox signals a change only when its state really changes. Going through false first makes
  // sure that true is a change, and so gets stored, whatever the box showed before.
  option->setChecked(false);
  option->setChecked(true);
  T.Check(FvSettings().GetString(QStringLiteral("umwandeln.kopie"), QString()) == u"1",
          QStringLiteral("Option eingeschaltet gespeichert"));

  const QString source = T.OutFile(QStringLiteral("kopie.pdf"));
  const QString stem = source.left(source.size() - 4);
  FvWriteSelfTestPdf(source);
  // Copies left from an earlier run would shift the names: with kopie_paths.pdf already there, the
  // first copy would become kopie_paths_2.pdf and the name check would fail.
  QFile::remove(stem + QStringLiteral("_paths.pdf"));
  QFile::remove(stem + QStringLiteral("_paths_2.pdf"));
  T.Exec(QStringLiteral("file.openpath:") + source);
  // Taken before the conversion, because afterwards T.Doc() is the copy. The pointer is used to
  // the end of the case, so the tab of the source must stay open until then.
  TfvDocument* orig = &T.Doc();
  const int n = F.TabCount();

  TextPaths(T);
  T.Check(F.TabCount() == n + 1, QStringLiteral("Kopie als neue Registerkarte"));
  T.Check(SameFile(T.Doc().FileName(), stem + QStringLiteral("_paths.pdf")),
          QStringLiteral("Kopie heißt Name_paths.pdf: ") + T.Doc().FileName());
  T.Check(QFile::exists(stem + QStringLiteral("_paths.pdf")) && !T.Doc().Modified(),
          QStringLiteral("Kopie neben dem Original gespeichert"));
  T.Check(FirstPageText(T.Doc()).isEmpty(), QStringLiteral("Kopie umgewandelt"));
  T.Check(!FirstPageText(*orig).isEmpty(), QStringLiteral("Original unverändert"));

  // The copy is the active document after the first conversion, so the source has to be brought
  // back before it is converted a second time.
  F.ActivateDocument(orig);
  TextPaths(T);
  T.Check(SameFile(T.Doc().FileName(), stem + QStringLiteral("_paths_2.pdf")),
          QStringLiteral("vorhandene Kopie bleibt, neuer Name _paths_2: ") + T.Doc().FileName());
  // Two closes for the two copies; the source stays open for the pass without the option.
  T.Exec(QStringLiteral("file.close"));
  T.Exec(QStringLiteral("file.close"));

  // The same detour as above the other way round: true first, so that switching off is a real
  // change and "0" gets stored.
  option->setChecked(true);
  option->setChecked(false);
  T.Check(FvSettings().GetString(QStringLiteral("umwandeln.kopie"), QString()) == u"0",
          QStringLiteral("Option ausgeschaltet gespeichert"));
  F.ActivateDocument(orig);
  const int m = F.TabCount();
  TextPaths(T);
  // Without a copy the tab count and the document object stay the same, and the empty page text
  // shows that the conversion took place in the source itself.
  T.Check(F.TabCount() == m && &T.Doc() == orig && FirstPageText(*orig).isEmpty(),
          QStringLiteral("ohne Option: Dokument selbst umgewandelt"));
  orig->SetModified(false);
  T.Exec(QStringLiteral("file.close"));
}
