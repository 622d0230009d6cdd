// The saving cases of the main run: save as and incremental save, password protection, and
// PDF/A conversion, checks and copies. They leave "offen.pdf" and the PDF/A copies in the
// output folder for later cases.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"

#include "app/commands/FolvaneApp.PdfA.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.Main.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"
#include "pdf/pdfa/Folvane.PdfA.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Information boxes take a scripted answer of their own and record their text.
void AnswerInfo() { FvScriptAnswer({QStringLiteral("OK")}); }

// Recorded texts pile up until the list is cleared, so a case clears it before the command whose
// message it wants to check.
QString Messages() { return FvScriptMessages().join(QStringLiteral(" | ")); }

QByteArray ReadAll(const QString& APath)
{
  QFile f(APath);
  // A file that can't be opened gives an empty array, the same as an empty file; where that
  // matters, the caller tests isEmpty() as well.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The test password: six lower-case letters, known to every reader of the run's files.
const QString kPassword = QStringLiteral("lurchs");

}  // namespace

// Answers are queued before the command that asks for them, here and in the cases below, since the
// command takes them while it runs. The case saves under a new name, grows the document by a page
// and saves again in place.
void FvCaseSave(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  const int32_t n = T.AnnotCount(T.Doc());
  const QString saved = T.OutFile(QStringLiteral("gespeichert.pdf"));
  FvScriptAnswer({saved});
  T.Exec(QStringLiteral("file.saveas"));
  T.Check(QFile::exists(saved), QStringLiteral("gespeichert"));
  T.Check(!T.Doc().Modified(), QStringLiteral("nicht mehr geändert"));
  // The size after the first save is the baseline for the incremental save below.
  const qint64 s1 = QFileInfo(saved).size();
  // The first revision as written, for outside readers to compare with the grown file.
  QFile::remove(T.OutFile(QStringLiteral("gespeichert-erste.pdf")));
  // QFile::copy doesn't overwrite, hence the removal of an older copy just before.
  QFile::copy(saved, T.OutFile(QStringLiteral("gespeichert-erste.pdf")));
  T.Exec(QStringLiteral("page.insertblank"));
  T.Exec(QStringLiteral("file.save"));
  // An incremental save leaves the old bytes in place and adds the changes behind them, so the
  // file has to grow.
  T.Check(QFileInfo(saved).size() > s1, QStringLiteral("inkrementell angehängt"));
  // No document has -1 pages, so a file that fails to load is logged and then fails the page count
  // check.
  int32_t pages = -1;
  try {
    pages = TpdfDocument::LoadFromFile(saved)->PageCount();
  } catch (const Exception& e) {
    T.Log() << QStringLiteral("  gespeicherte Datei nicht lesbar: ") + e.Message();
  }
  T.Check(T.Doc().Pdf() && pages == T.Doc().Pdf()->PageCount(), QStringLiteral("Seitenzahl nach dem Speichern"));
  T.Check(T.AnnotCount(T.Doc()) == n, QStringLiteral("Anmerkungen erhalten"));
}

void FvCasePassword(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  // One call holds the answers to one prompt with several fields: the password, its repetition, an
  // empty field and the permission choice. The information box after it takes its answer from the
  // next call.
  FvScriptAnswer({kPassword, kPassword, QString(), QStringLiteral("Lesen und drucken")});
  AnswerInfo();
  T.Exec(QStringLiteral("doc.encrypt"));
  const QString locked = T.OutFile(QStringLiteral("geschuetzt.pdf"));
  FvScriptAnswer({locked});
  T.Exec(QStringLiteral("file.saveas"));
  // Judged on the raw bytes of the saved file, as the document in memory is already open and asks
  // for nothing.
  T.Check(PdfNeedsPassword(ReadAll(locked)), QStringLiteral("Datei verlangt ein Kennwort"));
  // The document has to be closed so that the next open reads the locked file and runs into the
  // prompt.
  T.Exec(QStringLiteral("file.close"));
  // The first prompt gets a wrong password; the error box, then the second prompt follow.
  FvScriptAnswer({QStringLiteral("falsch")});
  AnswerInfo();
  FvScriptAnswer({kPassword});
  // Cleared just before the open, so the message found below comes from the wrong attempt here.
  FvScriptMessages().clear();
  T.Exec(QStringLiteral("file.openpath:") + locked);
  TfvDocTab* tab = F.ActiveTab();
  // Each pointer is tested before the next one is followed. IsEncrypted() stays true after the
  // right password: opening a document doesn't remove its protection.
  T.Check(tab && tab->Doc && tab->Doc->Pdf() && tab->Doc->Pdf()->IsEncrypted() && tab->Doc->Pdf()->PageCount() > 0,
          QStringLiteral("mit Kennwort geöffnet (nach falschem Versuch)"));
  T.Check(Messages().contains(QStringLiteral("Kennwort ist falsch")), QStringLiteral("falsches Kennwort gemeldet"));
  AnswerInfo();
  T.Exec(QStringLiteral("doc.decrypt"));
  T.Check(T.Doc().Pdf() && !T.Doc().Pdf()->IsEncrypted(), QStringLiteral("Kennwortschutz entfernt"));
  const QString open = T.OutFile(QStringLiteral("offen.pdf"));
  FvScriptAnswer({open});
  T.Exec(QStringLiteral("file.saveas"));
  const QByteArray bytes = ReadAll(open);
  // The decrypt command changed the document in memory; this proves that the new file is free of
  // the password too. The test for empty bytes keeps an unreadable file from counting as
  // unprotected.
  T.Check(!bytes.isEmpty() && !PdfNeedsPassword(bytes), QStringLiteral("ohne Kennwort gespeichert"));
}

void FvCasePdfA(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  T.Check(FvPdfAChoices().size() == 11, QStringLiteral("elf PDF/A-Varianten zur Auswahl"));
  FvScriptMessages().clear();
  // Level 3 with conformance B is the PDF/A-3b that the messages below have to name.
  FvScriptAnswer({FvPdfAChoice(TpdfAFlavour::Make(3, u'B'))});
  AnswerInfo();
  T.Exec(QStringLiteral("doc.pdfa"));
  T.Check(Messages().contains(QStringLiteral("Keine Befunde (PDF/A-3b")), QStringLiteral("PDF/A-3b ohne Befunde: ") + Messages());
  FvScriptMessages().clear();
  AnswerInfo();
  T.Exec(QStringLiteral("doc.pdfacheck"));
  T.Check(Messages().contains(QStringLiteral("Keine Befunde (PDF/A-3b")), QStringLiteral("Prüfung nach Metadaten: PDF/A-3b"));
  for (const char* code : {"2u", "1b", "4"}) {
    TpdfAFlavour flavour;
    if (!TpdfAFlavour::TryParse(QString::fromLatin1(code), flavour)) {
      // Without a flavour there is nothing to save or validate, so the failure is recorded and the
      // loop goes on.
      T.Check(false, QStringLiteral("PDF/A-Variante lesbar: ") + QString::fromLatin1(code));
      continue;
    }
    const QString name = flavour.Name();
    const QString copy = T.OutFile(QStringLiteral("archiv-") + flavour.Code() + QStringLiteral(".pdf"));
    // Removed first, so that the file found after the command was written by this run.
    QFile::remove(copy);
    // Three prompts in a fixed order: the flavour, the target file, then the information box with
    // the findings.
    FvScriptAnswer({FvPdfAChoice(flavour)});
    FvScriptAnswer({copy});
    AnswerInfo();
    FvScriptMessages().clear();
    T.Exec(QStringLiteral("file.savepdfa"));
    const bool exists = QFile::exists(copy);
    T.Check(exists, QStringLiteral("Kopie als ") + name + QStringLiteral(" gespeichert"));
    T.Check(Messages().contains(QStringLiteral("Keine Befunde (") + name),
            name + QStringLiteral(" ohne Befunde: ") + Messages());
    if (!exists) continue;
    try {
      std::unique_ptr<TpdfDocument> pdf = TpdfDocument::LoadFromFile(copy);
      TpdfAFlavour found;
      // The copy is read back from disk: first its metadata has to name the flavour, then a full
      // validation against the requested flavour has to return an empty list.
      T.Check(PdfAFlavourOfDocument(*pdf, found) && found.Code() == flavour.Code(),
              QStringLiteral("Metadaten nennen ") + name);
      T.Check(PdfAValidate(*pdf, flavour).empty(), name + QStringLiteral(" nach dem Laden ohne Befunde"));
    } catch (const Exception& e) {
      T.Check(false, name + QStringLiteral(" nicht lesbar: ") + e.Message());
    }
  }
  // A cancel is queued like an answer and meets the flavour prompt, so the command also runs once
  // without a choice.
  FvScriptCancel();
  T.Exec(QStringLiteral("file.savepdfa"));
}
