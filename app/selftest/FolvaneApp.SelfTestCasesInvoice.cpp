// The form and e-invoice cases of the main run: filling and flattening a form, opening,
// checking, showing and converting the test invoice, making and reading ZUGFeRD files, and
// comparing the visible invoice with the embedded XML.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/panels/FolvaneApp.Panels.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/ribbon/ombRibbon.StatusBar.h"
#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/pdf/ombEInvoice.Consistency.h"
#include "einvoice/pdf/ombEInvoice.HybridPdf.h"
#include "einvoice/pdf/ombEInvoice.Visual.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/forms/Folvane.Fields.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"
#include "pdf/text/Folvane.Text.h"

#include <QDir>
#include <QFile>

namespace {

// Drives the form and invoice commands as a user would, then checks the documents, panels and
// files that result. Commands that open dialogs take their answers from a script, so the answers
// must be given before the command runs and in the order in which its dialogs appear; AnswerInfo
// supplies the OK for a message box. Saved results are mostly loaded again into a document of
// their own, so the checks see what is in the file and not what the open tab holds. The ZUGFeRD
// case expects the invoice XML and an open PDF to exist on disk already.
void AnswerInfo() { FvScriptAnswer({QStringLiteral("OK")}); }

// A file that cannot be opened gives the same empty array as an empty file. The callers therefore
// test for existence before they read.
QByteArray ReadAll(const QString& APath)
{
  QFile f(APath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held and returns true only if the write took every byte. The file closes
// when the function returns, so it can be opened by a command straight afterwards.
bool WriteAll(const QString& APath, const QByteArray& AData)
{
  QFile f(APath);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(AData) == AData.size();
}

// A document without an invoice, or one that has not been validated, counts as not valid. The
// order protects the last step, which uses the validation pointer.
bool IsValid(const TfvDocument& ADoc) { return ADoc.HasInvoice() && ADoc.Validation() && ADoc.Validation()->IsValid(); }

// Refreshes the panel before handing it out, so its status text belongs to the document that is
// active now. The cases therefore call this anew after each change of document and keep no
// pointer. A missing panel or one of another type ends in an exception, since nothing could be
// checked without it.
TfvInvoicePanel* InvoicePanel(TfvMainForm& AForm)
{
  auto* panel = dynamic_cast<TfvInvoicePanel*>(AForm.SidePanel(spInvoice));
  if (!panel) throw EfvSelfTestSetup(QStringLiteral("kein Seitenfenster E-Rechnung"));
  panel->Refresh(true);
  return panel;
}

// The sample person whose name the form case writes.
const QString kSampleName = QStringLiteral("Erika Mustermann");

}  // namespace

// Fills three fields through the page view's callback, reads them back from the PDF, then flattens
// the form and looks for the name in the page text. Without a data folder holding form.pdf the
// case logs a skip and records no failure.
void FvCaseForm(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  const QString form = T.Data().isEmpty() ? QString() : QDir(T.Data()).filePath(QStringLiteral("form.pdf"));
  if (form.isEmpty() || !QFile::exists(form)) {
    T.Log() << QStringLiteral("  übersprungen: kein --data mit form.pdf");
    return;
  }
  T.Exec(QStringLiteral("file.openpath:") + form);
  TfvPageView& view = T.View();
  // An empty callback would throw when called. If it is not set, no field changes and the count
  // below reports it.
  if (view.OnField) {
    view.OnField(QStringLiteral("kunde.name"), kSampleName, false);
    // The check box is set by the last argument and has no text; the other two fields are set by
    // their text.
    view.OnField(QStringLiteral("agb"), QString(), true);
    view.OnField(QStringLiteral("land"), QStringLiteral("AT"), false);
  }
  T.Wait(60);
  int set = 0;
  if (TpdfDocument* pdf = T.Doc().Pdf()) {
    // Reads from the PDF itself, so a value that had reached only the view would not be counted.
    for (const TpdfField& f : PdfReadFields(*pdf)) {
      if ((f.FullName == u"kunde.name" && f.Value == kSampleName) || (f.FullName == u"agb" && f.Checked()) ||
          (f.FullName == u"land" && f.Value == u"AT"))
        ++set;
    }
  }
  // Exactly 3 is required: a value that was not taken gives 2, and a field name that occurs twice
  // with the right value gives 4.
  T.Check(set == 3, QStringLiteral("3 Felder gesetzt (%1)").arg(set));
  // A filled copy for outside readers, before the fields are flattened.
  if (T.Doc().Pdf()) WriteAll(T.OutFile(QStringLiteral("formular-ausgefuellt.pdf")), T.Doc().Pdf()->SaveToBytes());
  // Answers the question that flattening asks, so it must be ready before the command.
  FvScriptAnswer({QStringLiteral("ja")});
  T.Exec(QStringLiteral("doc.flatten"));
  T.Check(T.Doc().Pdf() && !PdfHasFormFields(*T.Doc().Pdf()), QStringLiteral("Felder fixiert"));
  // With the fields gone, the name can be found only if its appearance was written into the page
  // content.
  TpdfPageText* text = T.Doc().PageText(0);
  T.Check(text && text->Text().contains(kSampleName), QStringLiteral("Wert steht im Seiteninhalt"));
  // Clears the changed mark so that closing has no unsaved changes to ask about.
  T.Doc().SetModified(false);
  T.Exec(QStringLiteral("file.close"));
}

// Takes one XML invoice through opening, validation, the XML view, conversion, report, copy and
// visual PDF. It writes the invoice file itself first, and it leaves its tabs open at the end.
void FvCaseInvoiceXml(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  FvWriteSelfTestInvoiceXml(C.LXml);
  // Counted before opening, because earlier cases may have left tabs open; only the difference of
  // one matters.
  const int n = F.TabCount();
  T.Exec(QStringLiteral("file.openpath:") + C.LXml);
  T.Check(F.TabCount() == n + 1, QStringLiteral("XML-Rechnung geöffnet"));
  // Refers to the document of the tab that is active now. Later steps ask T.Doc() again, since a
  // command can make another tab active.
  TfvDocument& doc = T.Doc();
  T.Check(doc.Kind() == dkInvoiceXml && doc.HasInvoice(), QStringLiteral("als Rechnung erkannt"));
  T.Check(IsValid(doc), QStringLiteral("gültig: ") + FvValidationReport(doc));
  T.Check(doc.Pdf() && doc.Pdf()->PageCount() > 0, QStringLiteral("Sichtdarstellung erzeugt"));
  const QString status = InvoicePanel(F)->StatusText();
  T.Check(status.startsWith(QStringLiteral("Gültig")), QStringLiteral("Panel zeigt gültig: ") + status);
  const QString centre = F.StatusBar() ? F.StatusBar()->CenterText() : QString();
  T.Check(centre.contains(QStringLiteral("gültig")), QStringLiteral("Statusleiste: ") + centre);
  T.Exec(QStringLiteral("invoice.validate"));
  // The XML view opens as one more dock panel, so the number before the command is needed for
  // comparison.
  const int panels = F.Dock() ? F.Dock()->PanelCount() : 0;
  T.Exec(QStringLiteral("invoice.showxml"));
  T.Check(F.Dock() && F.Dock()->PanelCount() == panels + 1, QStringLiteral("XML-Ansicht geöffnet"));
  const QString cii = T.OutFile(QStringLiteral("rechnung-cii.xml"));
  QStringList notes;
  // A trial conversion that only collects the notes. The command shows an extra box when there are
  // notes, so the number of scripted answers depends on the result.
  if (T.Doc().Invoice()) FvConvertInvoice(*T.Doc().Invoice(), epFacturXEN16931, &notes);
  // The answers follow the order of the dialogs: profile, target file, the notes box if there is
  // one, and the closing question. A missing or surplus answer would shift those after it onto the
  // wrong dialog.
  FvScriptAnswer({EiProfileInfo(epFacturXEN16931).Name});
  FvScriptAnswer({cii});
  if (!notes.isEmpty()) AnswerInfo();  // the conversion's notes come in a box of their own
  FvScriptAnswer({QStringLiteral("nein")});
  T.Exec(QStringLiteral("invoice.convert"));
  T.Check(QFile::exists(cii), QStringLiteral("umgewandelt"));
  if (QFile::exists(cii)) {
    // Loads the written file into a document of its own, apart from the tabs, so the source
    // invoice stays active for the report and the copy that follow.
    TfvDocument converted;
    converted.LoadInvoiceXml(cii, ReadAll(cii));
    T.Check(converted.InvoiceSyntax() == esCii, QStringLiteral("Ziel ist CII"));
    T.Check(IsValid(converted), QStringLiteral("umgewandelte Rechnung gültig"));
  }
  const QString report = T.OutFile(QStringLiteral("bericht.html"));
  FvScriptAnswer({report});
  T.Exec(QStringLiteral("invoice.report"));
  T.Check(QFile::exists(report) && QString::fromUtf8(ReadAll(report)).contains(QStringLiteral("Gültig")),
          QStringLiteral("Prüfbericht (HTML)"));
  const QString copy = T.OutFile(QStringLiteral("rechnung-kopie.xml"));
  FvScriptAnswer({copy});
  T.Exec(QStringLiteral("invoice.savexml"));
  T.Check(QFile::exists(copy), QStringLiteral("XML gespeichert"));
  // The rendered invoice opens in a tab of its own, so the active document must now be a PDF and
  // no longer the XML.
  T.Exec(QStringLiteral("invoice.visual"));
  T.Check(F.ActiveTab() && F.ActiveTab()->Doc && F.ActiveTab()->Doc->Kind() == dkPdf,
          QStringLiteral("Sichtdarstellung als PDF geöffnet"));
}

// Makes a hybrid PDF in two ways: from an active XML invoice, and by putting the XML into a PDF
// that is already open. Both use the same command, which asks for different things depending on
// the active document.
void FvCaseZugferd(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  T.Exec(QStringLiteral("file.openpath:") + C.LXml);
  T.Check(T.Doc().Kind() == dkInvoiceXml, QStringLiteral("XML-Rechnung aktiv"));
  // With the invoice itself active there is no file to choose, so only the message box needs an
  // answer.
  AnswerInfo();
  T.Exec(QStringLiteral("invoice.embed"));
  const QString zugferd = T.OutFile(QStringLiteral("zugferd.pdf"));
  FvScriptAnswer({zugferd});
  T.Exec(QStringLiteral("file.saveas"));
  T.Check(QFile::exists(zugferd), QStringLiteral("ZUGFeRD gespeichert"));
  if (QFile::exists(zugferd)) {
    TfvDocument doc;
    // Checks the saved file from its bytes, so the embedding, the syntax and the PDF/A part are
    // those another reader would find.
    doc.LoadPdf(zugferd, ReadAll(zugferd), QString());
    T.Check(doc.Hybrid().Found, QStringLiteral("Rechnung eingebettet"));
    T.Check(IsValid(doc), QStringLiteral("eingebettete Rechnung gültig"));
    T.Check(doc.InvoiceSyntax() == esCii, QStringLiteral("als CII eingebettet"));
    // ZUGFeRD builds on PDF/A-3, the part of the standard that allows attached files of any type,
    // such as the XML.
    T.Check(doc.Hybrid().PdfAPart == 3, QStringLiteral("PDF/A-3"));
    // The validator returns a list of findings, so empty is the good result.
    T.Check(doc.Pdf() && PdfAValidatePart(*doc.Pdf(), 3).empty(), QStringLiteral("PDF/A ohne Befunde"));
  }
  // This PDF is expected in the output folder; the case does not create it.
  T.Exec(QStringLiteral("file.openpath:") + T.OutFile(QStringLiteral("offen.pdf")));
  // Here the command first asks for the XML file and only then shows its message, so the path must
  // come before the OK.
  FvScriptAnswer({C.LXml});
  AnswerInfo();
  T.Exec(QStringLiteral("invoice.embed"));
  T.Check(IsValid(T.Doc()), QStringLiteral("in vorhandenes PDF eingebettet"));
  T.Check(InvoicePanel(F)->StatusText().startsWith(QStringLiteral("Gültig")), QStringLiteral("Panel zeigt die Rechnung"));
}

// Compares a PDF whose page and XML come from the same invoice with one whose page shows i1 while
// the XML holds i2. The first must give no differences and the second several, in the comparison
// itself, in the panel and in both reports.
void FvCaseConsistency(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  // Two separate objects with the same content, so changing i2 later leaves i1 as the reference.
  std::unique_ptr<TeiInvoice> i1 = FvSelfTestInvoice();
  std::unique_ptr<TeiInvoice> i2 = FvSelfTestInvoice();
  const QString match = T.OutFile(QStringLiteral("passt.pdf"));
  WriteAll(match, EiHybridPdf(*i1, hfFacturX, nullptr));
  T.Exec(QStringLiteral("file.openpath:") + match);
  // Checked is tested together with the differences, because a comparison that never ran would
  // also report none.
  const TeiConsistencyReport same = T.Doc().Consistency();
  T.Check(T.Doc().Hybrid().Found && same.Checked, QStringLiteral("hybride PDF prüfbar"));
  T.Check(same.Differences() == 0,
          QStringLiteral("keine Abweichung: ") + FvConsistencyLines(same).join(QStringLiteral(" | ")));
  const QString summary = FvConsistencySummary(same);
  T.Check(summary.contains(QStringLiteral("stimmen überein")), summary);
  T.Check(!InvoicePanel(F)->StatusText().contains(QStringLiteral("weicht ab")), QStringLiteral("Panel ohne Abweichung"));
  T.Doc().SetModified(false);
  T.Exec(QStringLiteral("file.close"));

  // Appending to the number keeps the original as its beginning: "R1" would become "R1-X", and the
  // comparison must still see them as different.
  i2->Id = i1->Id + QStringLiteral("-X");
  // A missing amount counts as zero, so the sum always exists: 119.00 would become 219.00, and no
  // amount would become 100.
  i2->PayableAmount = i1->PayableAmount.OrZero() + TeiDecimal(100);
  // Moves the gross total along with the amount due, so the two totals in the XML still agree with
  // each other.
  i2->TaxInclusiveAmount = i2->PayableAmount;
  // Draws the page from i1 and attaches the data of i2, which creates the mismatch that a normal
  // embedding would not have.
  std::unique_ptr<TpdfDocument> visual = EiRenderInvoice(*i1);
  EiAttachInvoice(*visual, *i2, hfFacturX, nullptr);
  const QString differing = T.OutFile(QStringLiteral("abweichend.pdf"));
  WriteAll(differing, visual->SaveToBytes());
  T.Exec(QStringLiteral("file.openpath:") + differing);
  T.Check(T.Doc().Hybrid().Found, QStringLiteral("XML eingebettet"));
  const TeiConsistencyReport other = T.Doc().Consistency();
  const QStringList lines = FvConsistencyLines(other);
  // The number and the amount were both changed, so a single difference would mean that one of
  // them was missed.
  T.Check(other.Differences() > 1, QStringLiteral("Nummer und Betrag weichen ab (%1): %2")
                                       .arg(other.Differences())
                                       .arg(lines.join(QStringLiteral(" | "))));
  const QString status = InvoicePanel(F)->StatusText();
  T.Check(status.contains(QStringLiteral("weicht ab")), QStringLiteral("Panel: ") + status);
  const QString report = FvValidationReport(T.Doc());
  // The report must quote the number from the XML, which appears nowhere on the page; a general
  // remark about a difference is not enough.
  T.Check(report.contains(QStringLiteral("Abweichung")) && report.contains(i2->Id),
          QStringLiteral("Prüfbericht nennt die Abweichung"));
  T.Check(FvValidationReportHtml(T.Doc()).contains(QStringLiteral("Sichtdarstellung")),
          QStringLiteral("HTML-Bericht mit Abgleich"));
  T.Doc().SetModified(false);
  T.Exec(QStringLiteral("file.close"));
}
