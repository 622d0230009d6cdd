// The capture case of the main run: the test invoice rendered as a plain PDF is captured
// through the capture routines, the supplier templates, the capture dialog and its export,
// the output-name rules and settings, and the window's automatic capture.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/commands/FolvaneApp.InvoiceCapture.h"
#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Learn.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.InvoiceCaptureForm.h"
#include "app/window/FolvaneApp.Main.h"
#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/pdf/ombEInvoice.Visual.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"
#include "platform/ocr/FvOcr.Tesseract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

QByteArray ReadAll(const QString& APath)
{
  // A file that cannot be opened and an empty one both give an empty array. Where the difference
  // matters, as for the exported files, the case asks QFile::exists first.
  QFile f(APath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& APath, const QByteArray& AData)
{
  // Replaces earlier content of the file. A write that takes fewer bytes than given counts as
  // failure, not only a file that cannot be opened.
  QFile f(APath);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(AData) == AData.size();
}

// A document without an invoice, or with one that has no validation result, counts as not valid,
// so the pointer is tested before it is used.
bool IsValid(const TfvDocument& ADoc) { return ADoc.HasInvoice() && ADoc.Validation() && ADoc.Validation()->IsValid(); }

// The form lives as long as the case, also when a check raises.
struct TFormGuard {
  TfvInvoiceCaptureForm* Form = nullptr;
  ~TFormGuard() { delete Form; }
};

}  // namespace

void FvCaseCapture(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  std::unique_ptr<TeiInvoice> inv = FvSelfTestInvoice();
  const TeiInvoice& I = *inv;

  // Preparation and opening.
  const QString visual = T.OutFile(QStringLiteral("sicht.pdf"));
  WriteAll(visual, EiRenderInvoice(I)->SaveToBytes());
  T.Exec(QStringLiteral("file.openpath:") + visual);
  // Confirms that the PDF carries no embedded invoice. Otherwise the values below could come from
  // its data instead of being recognised on the page.
  T.Check(T.Doc().Kind() == dkPdf && !T.Doc().HasInvoice(), QStringLiteral("PDF ohne eingebettete Rechnung geöffnet"));
  // The reference belongs to the active document and is used again in the last part, so this
  // document has to stay open throughout. Exported files are therefore read into local documents
  // and not opened in the window.
  TpdfDocument& pdf = FvPdfOf(T.Doc());

  // Recognition by the capture routines.
  std::unique_ptr<TeiDocumentLayout> layout;
  QString note;
  std::unique_ptr<TeiExtractedInvoice> x = FvCaptureInvoice(pdf, visual, layout, note);
  // Everything below dereferences both the result and the layout, so the case stops here with the
  // note instead of going on with a null pointer.
  if (!x || !layout) throw EfvSelfTestSetup(QStringLiteral("keine Erkennung: ") + note);
  T.Check(x->Get(fkNumber) == I.Id, QStringLiteral("Rechnungsnummer erkannt: ") + x->Get(fkNumber));
  T.Check(x->Get(fkIssueDate) == EiDateToIso(I.IssueDate), QStringLiteral("Rechnungsdatum erkannt: ") + x->Get(fkIssueDate));
  T.Check(x->Get(fkDocumentType) == u"380", QStringLiteral("Dokumentart"));
  T.Check(x->Lines().size() == I.Lines().size(),
          QStringLiteral("Positionen %1/%2").arg(x->Lines().size()).arg(I.Lines().size()));
  // Compares the amount as a number and not as text, so the way it is written, such as trailing
  // zeros, makes no difference.
  T.Check(x->Fields[fkGrossTotal].Decimal() == I.TaxInclusiveAmount,
          QStringLiteral("Bruttobetrag erkannt: ") + x->Get(fkGrossTotal));
  const TeiFieldSource& source = x->Fields[fkNumber].Source;
  T.Check(source.Page >= 0, QStringLiteral("Fundstelle vorhanden"));
  // A negative page means that no place was found; only a real place can be converted into a view
  // quad and back.
  if (source.Page >= 0) {
    const TpdfQuad q = FvQuadOf(pdf, source);
    // P1 and P3 are opposite corners. P3 greater than P1 on both axes means that the quad has an
    // area and is not a point or a line.
    T.Check(q.P3.X > q.P1.X && q.P3.Y > q.P1.Y, QStringLiteral("Fundstelle als Viereck"));
    const TeiFieldSource back = FvSourceOf(pdf, 0, TpdfRect{q.P1.X, q.P1.Y, q.P3.X, q.P3.Y});
    T.Check(back.Page >= 0, QStringLiteral("Rückweg Ansicht → Fundstelle"));
  }
  for (const TeiIssue& issue : x->Issues(etXRechnungUbl))
    T.Check(!FvIssueText(issue).isEmpty(), QStringLiteral("Hinweistext: ") + issue.Code + u'/' + issue.Detail);
  T.Check(!FvFieldCaption(fkNumber).isEmpty() && !FvLineCaption(lkQuantity).isEmpty() &&
              !FvTargetName(etZugferd).isEmpty() && FvStateText(x->Fields[fkNumber]).contains(u'%'),
          QStringLiteral("Texte"));
  const QString unit = FvUnitChoiceOfCode(QStringLiteral("HUR"));
  T.Check(FvUnitCodeOfChoice(unit) == u"HUR" && FvUnitChoices().size() > 10, QStringLiteral("Einheitenwahl"));
  {
    TeiExtractedInvoice draft;
    // Saves the result as text and loads it into a fresh object, so what is compared can come only
    // from the stored form.
    draft.LoadFromString(x->SaveToString());
    T.Check(draft.Get(fkNumber) == x->Get(fkNumber) && draft.Lines().size() == x->Lines().size(),
            QStringLiteral("Entwurf JSON"));
  }

  // Supplier templates.
  const QString templateName = QStringLiteral("Selbsttest-Lieferant");
  T.Check(FvSaveTemplate(*x, *layout, templateName) == templateName, QStringLiteral("Vorlage gespeichert"));
  // Templates are kept either in a storage object or as JSON files in a folder. The files are
  // looked for only when there is no storage.
  bool stored = FvTemplateStorage() != nullptr;
  if (!stored && QDir(FvTemplateDir()).exists())
    stored = !QDir(FvTemplateDir()).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty();
  T.Check(stored, QStringLiteral("Vorlage abgelegt"));
  {
    QString message;
    // Recognises the same layout a second time. The template must be found from the layout alone,
    // and the message must name it, while the number still comes out right.
    std::unique_ptr<TeiExtractedInvoice> r = FvRecognizeLayout(*layout, visual, message);
    T.Check(message.contains(templateName), QStringLiteral("Vorlage beim nächsten Mal angewandt: ") + message);
    T.Check(r && r->Get(fkNumber) == I.Id, QStringLiteral("Nummer mit Vorlage"));
  }
  // The template would otherwise remain in the store and could take part in the dialog and the
  // automatic capture below, and in later runs.
  if (std::unique_ptr<TeiTemplateStore> store = FvTemplateStore()) store->Delete(x->TemplateId);

  // The capture dialog.
  TFormGuard guard;
  guard.Form = FvShowInvoiceCapture(T.Doc(), ReadAll(visual), QString(), [](const QString&, const QByteArray&) {}, false);
  T.Wait(60);
  TfvInvoiceCaptureForm* form = guard.Form;
  if (!form || !form->Extract()) throw EfvSelfTestSetup(QStringLiteral("Erfassungsdialog nicht geöffnet"));
  T.Check(form->Extract()->Get(fkNumber) == I.Id, QStringLiteral("Dialog zeigt die Nummer"));
  T.Check(!form->TestLineText(0).isEmpty(), QStringLiteral("Positionszeile"));
  const QString state = form->TestStateText(fkNumber);
  T.Check(state.contains(u'%'), QStringLiteral("Zustand „erkannt“ mit Sicherheitsgrad: ") + state);
  std::unique_ptr<TeiDocumentLayout> ocr = FvCaptureOcrLayout(pdf, QStringLiteral("de"));
  // Compares two truth values, so the check holds on systems with and without text recognition: a
  // layout exactly when recognition is available.
  T.Check((ocr != nullptr) == FvOcrAvailable(), QStringLiteral("OCR-Layout nur mit verfügbarer Texterkennung"));
  if (ocr) {
    const QString text = ocr->Text();
    T.Check(!text.isEmpty() && text.contains(I.Id), QStringLiteral("OCR-Layout übernimmt die Textebene"));
  }
  // Refers to the data held by the form, so values set through TestSetField show up in the
  // conditions that follow. It must not be used once the form has been deleted.
  const TeiExtractedInvoice& e = *form->Extract();
  // Sets only fields that recognition left empty. Recognised values stay as they are and go
  // through validation and export.
  auto fill = [&](TeiFieldKey AKey, const QString& AValue) {
    if (e.Get(AKey).isEmpty()) form->TestSetField(AKey, AValue);
  };
  fill(fkBuyerReference, I.BuyerReference);
  fill(fkSellerCountry, I.Seller.Address.CountryCode);
  fill(fkSellerPostCode, I.Seller.Address.PostCode);
  fill(fkSellerCity, I.Seller.Address.City);
  fill(fkBuyerCountry, I.Buyer.Address.CountryCode);
  fill(fkSellerEmail, I.Seller.Contact.Email);
  fill(fkSellerContact, I.Seller.Contact.Name);
  fill(fkSellerPhone, I.Seller.Contact.Phone);
  fill(fkSellerVatId, I.Seller.VatId);
  // Address and scheme belong together and are set as a pair, so an address that was recognised
  // does not get a scheme from elsewhere.
  if (e.Get(fkSellerElectronicAddress).isEmpty()) {
    form->TestSetField(fkSellerElectronicAddress, I.Seller.ElectronicAddress.Value);
    form->TestSetField(fkSellerElectronicScheme, I.Seller.ElectronicAddress.Scheme);
  }
  if (e.Get(fkBuyerElectronicAddress).isEmpty()) {
    form->TestSetField(fkBuyerElectronicAddress, I.Buyer.ElectronicAddress.Value);
    form->TestSetField(fkBuyerElectronicScheme, I.Buyer.ElectronicAddress.Scheme);
  }
  // front() on an empty list is undefined behaviour, so an invoice without credit transfers skips
  // the account.
  if (!I.Payment.CreditTransfers.empty()) fill(fkIban, I.Payment.CreditTransfers.front().AccountId);
  // Name and street are compared with the invoice, not just tested for being empty, so a value
  // that was recognised differently is replaced too.
  if (e.Get(fkSellerName) != I.Seller.Name) form->TestSetField(fkSellerName, I.Seller.Name);
  if (e.Get(fkSellerStreet) != I.Seller.Address.Line1) form->TestSetField(fkSellerStreet, I.Seller.Address.Line1);
  QString errors;
  for (const TeiIssue& issue : e.Issues(etXRechnungUbl))
    if (issue.Severity == isError) errors += FvIssueText(issue) + QStringLiteral(" | ");
  T.Check(form->TestIssueCount(true) == 0, QStringLiteral("keine Fehler vor dem Export: ") + errors);
  // Starts at -1, so a report that never sets the count fails the check for 0 instead of passing.
  int reportErrors = -1;
  const QString report = FvCaptureValidationReport(e, etXRechnungUbl, reportErrors);
  T.Check(!report.isEmpty(), QStringLiteral("Prüfbericht"));
  QString flat = report;
  // The pair "\r\n" has to go before the single "\n". The other way round, "a\r\nb" would become
  // "a\r / b" and keep a stray carriage return in the one-line message.
  flat.replace(QStringLiteral("\r\n"), QStringLiteral(" / ")).replace(u'\n', QStringLiteral(" / "));
  T.Check(reportErrors == 0, QStringLiteral("EN 16931 ohne Fehler: ") + flat);
  // Takes the confirmation back first. The export must then raise an exception; returning normally
  // leaves refused false and fails the check.
  form->TestConfirm(false);
  bool refused = false;
  try {
    form->TestExport(etXRechnungUbl, T.OutFile(QStringLiteral("erfasst-unbestaetigt.xml")));
  } catch (const Exception&) {
    refused = true;
  }
  T.Check(refused, QStringLiteral("Export ohne Bestätigung gesperrt"));
  form->TestConfirm(true);
  const QString xmlOut = T.OutFile(QStringLiteral("erfasst.xml"));
  form->TestExport(etXRechnungUbl, xmlOut);
  T.Check(QFile::exists(xmlOut), QStringLiteral("XRechnung geschrieben"));
  if (QFile::exists(xmlOut)) {
    // Reads the file into a document of its own, so the check rests on what was written and not on
    // what the form still holds.
    TfvDocument read;
    read.LoadInvoiceXml(xmlOut, ReadAll(xmlOut));
    T.Check(IsValid(read), QStringLiteral("erfasste XRechnung gültig: ") + FvValidationReport(read));
    T.Check(read.Invoice() && read.Invoice()->Id == I.Id, QStringLiteral("Nummer übernommen"));
  }
  const QString pdfOut = T.OutFile(QStringLiteral("erfasst.pdf"));
  form->TestExport(etZugferd, pdfOut);
  if (QFile::exists(pdfOut)) {
    TfvDocument read;
    read.LoadPdf(pdfOut, ReadAll(pdfOut), QString());
    T.Check(read.Hybrid().Found && read.Hybrid().PdfAPart == 3,
            QStringLiteral("ZUGFeRD aus dem Original-PDF: XML eingebettet, PDF/A-3"));
    T.Check(IsValid(read), QStringLiteral("eingebettete Rechnung gültig"));
    T.Check(read.Pdf() && PdfAValidatePart(*read.Pdf(), 3).empty(), QStringLiteral("PDF/A ohne Befunde"));
  } else {
    // Records the missing file as a failure under the same text, instead of silently leaving out
    // the checks on its content.
    T.Check(false, QStringLiteral("ZUGFeRD aus dem Original-PDF: XML eingebettet, PDF/A-3"));
  }
  if (!e.Lines().empty()) {
    // The amount goes straight into the data, past the form, so RefreshStates has to follow before
    // the issue count can show that the line no longer adds up.
    form->Extract()->Lines().front()->Fields[lkNetAmount] = TeiField::Manual(QStringLiteral("1"));
    form->RefreshStates();
  }
  T.Check(form->TestIssueCount(true) > 0, QStringLiteral("Widerspruch nach Änderung gemeldet"));
  delete guard.Form;
  // Cleared at once, because the guard deletes its pointer again when the case ends and would
  // otherwise delete the form twice.
  guard.Form = nullptr;

  // Capture settings and output names.
  FvSetCaptureTarget(etZugferd);
  T.Check(FvCaptureTarget() == etZugferd, QStringLiteral("Zielformat gespeichert"));
  // Back to the other format, so that the settings command further down has something to change
  // and its check for etZugferd means something.
  FvSetCaptureTarget(etXRechnungUbl);
  const QString folderKey = QStringLiteral("erfassen.ordner");
  FvSettings().SetString(folderKey, QString());
  // With no folder set, the file goes beside the source. The target is XRechnung at this point,
  // yet the name ends in _ZUGFeRD, so the suffix follows the extension ".pdf".
  const QString n1 = FvCaptureOutputName(visual, QStringLiteral("RE-1"), QStringLiteral(".pdf"));
  T.Check(QFileInfo(n1).fileName().compare(QStringLiteral("sicht_ZUGFeRD.pdf"), Qt::CaseInsensitive) == 0 &&
              QFileInfo(n1).absolutePath() == QFileInfo(visual).absolutePath(),
          QStringLiteral("Ausgabename neben dem Original: ") + n1);
  // Puts a file under the first name, so the second call finds it taken and has to move on to
  // sicht_ZUGFeRD_2.pdf.
  WriteAll(n1, ReadAll(visual));
  const QString n2 = FvCaptureOutputName(visual, QStringLiteral("RE-1"), QStringLiteral(".pdf"));
  T.Check(QFileInfo(n2).fileName().compare(QStringLiteral("sicht_ZUGFeRD_2.pdf"), Qt::CaseInsensitive) == 0,
          QStringLiteral("freier Name bei Namensgleichheit"));
  QFile::remove(n1);
  const QString outFolder = T.OutFile(QStringLiteral("ausgabe-erechnung"));
  FvSettings().SetString(folderKey, outFolder);
  // Without a source file the name comes from the invoice number. The space and the slash in "RE
  // 2024/17" become hyphens; left in, the slash would split the name into a folder and a file.
  const QString n3 = FvCaptureOutputName(QString(), QStringLiteral("RE 2024/17"), QStringLiteral(".xml"));
  T.Check(QFileInfo(n3).absolutePath() == QFileInfo(outFolder).absoluteFilePath() &&
              QFileInfo(n3).fileName() == u"Rechnung-RE-2024-17_XRechnung.xml",
          QStringLiteral("Ausgabeordner aus den Einstellungen, Name aus der Rechnungsnummer: ") + n3);
  FvSettings().SetString(folderKey, QString());
  FvScriptAnswer({FvTargetName(etZugferd), QString(), FvTr(QStringLiteral("Ja"))});
  T.Exec(QStringLiteral("file.invoicesettings"));
  // The fallback "x" tells a stored empty folder from a missing one: if the key were absent, "x"
  // would come back and the check would fail.
  T.Check(FvCaptureTarget() == etZugferd &&
              FvSettings().GetString(QStringLiteral("erfassen.drucker.auto"), QStringLiteral("1")) == u"1" &&
              FvSettings().GetString(folderKey, QStringLiteral("x")).isEmpty(),
          QStringLiteral("Einstellungen „E-Rechnung aus PDF“ übernommen"));

  // Automatic capture.
  FvSetCaptureTarget(etXRechnungUbl);
  std::unique_ptr<TeiDocumentLayout> layout2;
  QString note2;
  // Runs the recognition beforehand to work out what the window should do with this document. The
  // result may differ between systems, so it is not fixed in the test.
  std::unique_ptr<TeiExtractedInvoice> x2 = FvCaptureInvoice(pdf, T.Doc().FileName(), layout2, note2);
  // Incomplete: errors of the capture, or a business rule of the target it breaks.
  int ruleErrors = 0;
  if (x2) FvCaptureValidationReport(*x2, etXRechnungUbl, ruleErrors);
  const bool incomplete = !x2 || x2->HasErrors(etXRechnungUbl) || ruleErrors > 0;
  const QString written = F.CaptureInvoiceAuto(T.Doc(), false);
  // Both outcomes are accepted as long as they agree with the forecast: nothing written when data
  // is missing or a rule is broken, a file name when the invoice is complete.
  T.Check(written.isEmpty() == incomplete, incomplete
                                               ? QStringLiteral("Angaben unvollständig – Prüfdialog statt automatischem Export")
                                               : QStringLiteral("ohne Rückfrage erzeugt: ") + written);
  if (!written.isEmpty())
    T.Check(QFile::exists(written) && written.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive),
            QStringLiteral("XRechnung abgelegt"));
}
