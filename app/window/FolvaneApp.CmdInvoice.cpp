// The main window's "invoice" group: the e-invoice actions on the active document (embedding,
// validating, showing, saving, reporting, converting and rendering its invoice, the capture
// form for a PDF), the automatic capture of a printed invoice and the capture settings.
#include "app/window/FolvaneApp.CmdInvoice.h"

#include "app/commands/FolvaneApp.InvoiceCapture.h"
#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Learn.h"
#include "app/shell/FolvaneApp.LearnShare.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Files.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.Main.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/ribbon/ombRibbon.StatusBar.h"
#include "einvoice/pdf/ombEInvoice.Visual.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSessionManager>
#include <QStandardPaths>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

TfvCaptureFormOpener& CaptureFormOpener()
{
  static TfvCaptureFormOpener opener;
  return opener;
}

TfvCaptureRecognizer& CaptureRecognizer()
{
  static TfvCaptureRecognizer recognizer;
  return recognizer;
}

std::unique_ptr<TeiExtractedInvoice> Recognize(TpdfDocument& APdf, const QString& ASource)
{
  if (const TfvCaptureRecognizer& r = CaptureRecognizer()) return r(APdf, ASource);
  std::unique_ptr<TeiDocumentLayout> layout;
  QString note;
  return FvCaptureInvoice(APdf, ASource, layout, note);
}

QHash<QString, TfvInvoiceAction>& InvoiceActions()
{
  static QHash<QString, TfvInvoiceAction> actions;
  return actions;
}

void RunInvoiceAction(const QString& AAction, TfvMainForm& AForm, TfvDocument* ADoc)
{
  if (const TfvInvoiceAction action = InvoiceActions().value(AAction)) {
    action(AForm, ADoc);
  } else if (AAction == u"batch") {
    AForm.BatchValidateInvoices();
  } else if (AAction == u"sign") {
    AForm.SignInvoiceXml();
  } else if (AAction == u"verifysig") {
    AForm.CheckInvoiceSignature();
  } else {
    throw EfvUnhandledCommand(AAction);
  }
}

// The title with its extension replaced (or added when it has none).
QString WithExtension(const QString& ATitle, const QString& AExt)
{
  return QFileInfo(ATitle).completeBaseName() + AExt;
}

QString Setting(const char* AKey, const QString& ADefault)
{
  return FvSettings().GetString(QString::fromLatin1(AKey), ADefault);
}

}  // namespace

void FvSetCaptureFormOpener(TfvCaptureFormOpener AOpener) { CaptureFormOpener() = std::move(AOpener); }

void FvOpenCaptureForm(TfvDocument& ADoc, const QByteArray& ABytes, const QString& APassword,
                       const TfvCaptureOpenProc& AOpen)
{
  if (const TfvCaptureFormOpener& opener = CaptureFormOpener()) {
    opener(ADoc, ABytes, APassword, AOpen);
    return;
  }
  FvInfo(FvTr("Das Erfassungsformular für E-Rechnungen ist in dieser Ausgabe nicht enthalten."));
}

void FvSetCaptureRecognizer(TfvCaptureRecognizer ARecognizer) { CaptureRecognizer() = std::move(ARecognizer); }

void FvSetInvoiceAction(const QString& AAction, TfvInvoiceAction AHandler)
{
  if (AHandler) InvoiceActions().insert(AAction, std::move(AHandler));
  else InvoiceActions().remove(AAction);
}

// --- The group -------------------------------------------------------------------------------

QPointer<TfvMainForm>& TerminateWindow()
{
  static QPointer<TfvMainForm> window;
  return window;
}

bool FvTerminateQuery()
{
  FvTrace(QStringLiteral("TerminateQuery"));
  TfvMainForm* form = TerminateWindow();
  if (!form || form->Closing()) return true;
  return form->FormCloseQuery();
}

void TfvMainForm::RegisterInvoiceGroups()
{
  RegisterCommandGroup(QStringLiteral("invoice"), [this](const QString& A, const QString&) { CmdInvoice(A); });
  // The newest window answers when the session ends; without interaction nothing can be asked.
  TerminateWindow() = this;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::commitDataRequest, this, [](QSessionManager& AManager) {
      if (!AManager.allowsInteraction()) return;
      if (!FvTerminateQuery()) AManager.cancel();
      AManager.release();
    });
}

void TfvMainForm::CmdInvoice(const QString& AAction)
{
  if (AAction == u"new") {
    InvoiceWizard(nullptr);
    return;
  }
  if (AAction == u"batch" || AAction == u"sign" || AAction == u"verifysig") {
    RunInvoiceAction(AAction, *this, nullptr);
    return;
  }
  TfvDocument& doc = RequireDocument();
  if (AAction == u"edit") {
    if (!doc.Invoice()) throw Exception(FvTr("Das Dokument enthält keine E-Rechnung."));
    InvoiceWizard(doc.Invoice());
    return;
  }
  if (AAction == u"frompdf") {
    if (doc.Kind() != dkPdf || !doc.Pdf()) throw Exception(FvTr("Bitte eine PDF-Rechnung öffnen."));
    if (doc.HasInvoice())
      FvInfo(FvTr("Dieses PDF enthält bereits eine E-Rechnung (ZUGFeRD/Factur-X). Die Erfassung liest nur den sichtbaren Text."));
    const QByteArray bytes = doc.SaveToBytes();
    QPointer<TfvMainForm> self(this);
    FvOpenCaptureForm(doc, bytes, doc.Password(), [self](const QString& AName, const QByteArray& ABytes) {
      if (self) self->OpenBytes(AName, ABytes, QString());
    });
    return;
  }
  if (AAction == u"embed") {
    InvoiceEmbed(doc);
    return;
  }
  if (!doc.HasInvoice()) throw Exception(FvTr("Das Dokument enthält keine lesbare E-Rechnung."));
  if (AAction == u"validate") {
    InvoiceValidate(doc);
  } else if (AAction == u"showxml") {
    const std::unique_ptr<TeiXmlDocument> xml = TeiXmlDocument::Parse(doc.InvoiceXml());
    // The caption names the document only; it is not translated.
    ShowTextPanel(QStringLiteral("XML – ") + doc.Title(), xml->SaveToString(true));
  } else if (AAction == u"savexml") {
    InvoiceSaveXml(doc);
  } else if (AAction == u"report") {
    InvoiceReport(doc);
  } else if (AAction == u"convert") {
    InvoiceConvert(doc);
  } else if (AAction == u"visual") {
    InvoiceVisual(doc);
  }
}

void TfvMainForm::InvoiceEmbed(TfvDocument& ADoc)
{
  QStringList notes;
  QByteArray xml;
  if (ADoc.Kind() == dkInvoiceXml) {
    xml = ADoc.InvoiceXml();
  } else {
    QString file;
    if (!FvOpenFile(FvTr("XML-Rechnung einbetten"), FvFilterXml(), file, false)) return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
      throw Exception(FvTrFmt("Die Datei „%s“ kann nicht gelesen werden.", {file}));
    xml = in.readAll();
  }
  FvEmbedInvoice(ADoc, xml, &notes);
  FDock->ShowPanel(FvSidePanelId(spInvoice));
  if (notes.isEmpty()) FvInfo(FvTr("ZUGFeRD-Rechnung erzeugt (PDF/A-3b). Bitte speichern."));
  else FvInfo(FvTr("ZUGFeRD-Rechnung erzeugt. Hinweise:") + kCrLf + notes.join(kCrLf));
}

void TfvMainForm::InvoiceValidate(TfvDocument& ADoc)
{
  if (ADoc.Kind() == dkInvoiceXml) {
    // Copies: loading replaces the document's own XML.
    const QString name = ADoc.FileName();
    const QByteArray xml = ADoc.InvoiceXml();
    ADoc.LoadInvoiceXml(name, xml);
  } else {
    ADoc.RefreshInvoice();
  }
  ADoc.Changed();
  // The verdict is in the invoice panel: it comes to the front even when another panel of its
  // group was showing.
  ShowPanel(FvSidePanelId(spInvoice));
}

void TfvMainForm::InvoiceSaveXml(TfvDocument& ADoc)
{
  QString proposed = ADoc.Hybrid().FileName;
  if (proposed.isEmpty()) proposed = WithExtension(ADoc.Title(), QStringLiteral(".xml"));
  QString target;
  if (!FvSaveFile(FvTr("XML speichern"), FvFilterXml(), proposed, target)) return;
  FvWriteFileAtomic(target, ADoc.InvoiceXml());
}

void TfvMainForm::InvoiceReport(TfvDocument& ADoc)
{
  const QString proposed = QFileInfo(ADoc.Title()).completeBaseName() + QStringLiteral("-Pruefbericht.html");
  QString target;
  if (!FvSaveFile(FvTr("Prüfbericht speichern"), FvFilterHtml(), proposed, target)) return;
  const bool text = QFileInfo(target).suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0;
  const QString report = text ? FvValidationReport(ADoc) : FvValidationReportHtml(ADoc);
  FvWriteFileAtomic(target, QByteArray("\xEF\xBB\xBF") + report.toUtf8());
}

void TfvMainForm::InvoiceConvert(TfvDocument& ADoc)
{
  QStringList names;
  for (int i = 0; i < EiProfileCount; ++i) names.append(EiProfileInfo(TeiProfile(i)).Name);
  std::vector<TfvField> fields{TfvField::Choice(FvTr("Zielformat"), names, EiProfileInfo(epXRechnungUbl).Name)};
  if (!FvAsk(FvTr("Rechnung umwandeln"), fields)) return;
  const int index = names.indexOf(fields[0].Value);
  const TeiProfile profile = index >= 0 ? TeiProfile(index) : epXRechnungUbl;
  QStringList notes;
  const QByteArray xml = FvConvertInvoice(*ADoc.Invoice(), profile, &notes);
  const QString proposed = QFileInfo(ADoc.Title()).completeBaseName() + u'-' +
                           QString(EiProfileInfo(profile).Country).remove(u'/') + QStringLiteral(".xml");
  QString target;
  if (!FvSaveFile(FvTr("Umgewandelte Rechnung speichern"), FvFilterXml(), proposed, target)) return;
  FvWriteFileAtomic(target, xml);
  if (!notes.isEmpty()) FvInfo(FvTr("Umgewandelt. Hinweise:") + kCrLf + notes.join(kCrLf));
  if (FvConfirm(FvTr("Umgewandelte Rechnung öffnen?"))) OpenFile(target);
}

void TfvMainForm::InvoiceVisual(TfvDocument& ADoc)
{
  const std::unique_ptr<TpdfDocument> pdf = EiRenderInvoice(*ADoc.Invoice());
  const QByteArray bytes = pdf->SaveToBytes();
  OpenBytes(FvTrFmt("Sicht – %s", {WithExtension(ADoc.Title(), QStringLiteral(".pdf"))}), bytes, QString());
}


// --- Automatic capture -----------------------------------------------------------------------

QString TfvMainForm::CaptureInvoice(TfvDocument& ADoc, bool ADialog, const std::function<void()>& AShow)
{
  if (ADoc.Kind() != dkPdf || !ADoc.Pdf()) return {};
  const TeiTarget target = FvCaptureTarget();
  const bool automatic = Setting("erfassen.drucker.auto", QStringLiteral("1")) == u"1";
  TfvCaptureResult result;
  QString written;
  FvBusy(
      FvTr("E-Rechnung aus PDF"),
      [&] {
        const std::unique_ptr<TeiExtractedInvoice> capture = Recognize(*ADoc.Pdf(), ADoc.FileName());
        if (!automatic || capture->HasErrors(target)) return;
        // A capture that breaks a business rule of the target (a missing seller contact for
        // XRechnung is only a warning of the capture) goes to review like one with errors.
        int ruleErrors = 0;
        FvCaptureValidationReport(*capture, target, ruleErrors);
        if (ruleErrors > 0) return;
        capture->Confirmed = true;
        result = FvExportCapturedInvoice(*capture, target, ADoc.SaveToBytes(), ADoc.Password());
        const QString name = FvCaptureOutputName(ADoc.FileName(), capture->Get(fkNumber), result.Ext);
        QDir().mkpath(QFileInfo(name).absolutePath());
        FvWriteFileAtomic(name, result.Bytes);
        written = name;
      },
      true);
  if (!written.isEmpty()) {
    OpenBytes(written, result.Bytes, QString());
    if (result.VisualReplaced)
      FvInfo(FvTr("Hinweis: Das Original-PDF ließ sich nicht als PDF/A-3 übernehmen. Die sichtbare Rechnung wurde "
                  "aus den bestätigten Daten neu erzeugt.") +
             kCrLf + kCrLf + result.Report);
    return written;
  }
  if (!ADialog) return {};
  AShow();
  const QByteArray bytes = ADoc.SaveToBytes();
  QPointer<TfvMainForm> self(this);
  FvOpenCaptureForm(ADoc, bytes, ADoc.Password(), [self](const QString& AName, const QByteArray& ABytes) {
    if (self) self->OpenBytes(AName, ABytes, QString());
  });
  return {};
}

QString TfvMainForm::CaptureInvoiceAuto(std::unique_ptr<TfvDocument>& ADoc, bool ADialog)
{
  if (!ADoc) return {};
  TfvDocument& doc = *ADoc;
  return CaptureInvoice(doc, ADialog, [this, &ADoc] { AddDocTab(std::move(ADoc)); });
}

QString TfvMainForm::CaptureInvoiceAuto(TfvDocument& ADoc, bool ADialog)
{
  return CaptureInvoice(ADoc, ADialog, [this, &ADoc] { ActivateDocument(&ADoc); });
}

void TfvMainForm::CapturePrintedInvoice(std::unique_ptr<TfvDocument>& ADoc)
{
  try {
    CaptureInvoiceAuto(ADoc, true);
  } catch (const Exception& e) {
    // The printed file is gone already: the print stays in a tab instead of being lost.
    if (ADoc) AddDocTab(std::move(ADoc));
    FLastError = e.Message();
    try {
      FvError(e.Message());
    } catch (const Exception&) {
      // A scripted run without a queued answer: the text is kept in LastError.
    }
  }
  ADoc.reset();
}

// --- Capture settings ------------------------------------------------------------------------

void TfvMainForm::ShowInvoiceSettings()
{
  QStringList targets;
  for (const TeiTarget t : {etXRechnungUbl, etXRechnungCii, etZugferd}) targets.append(FvTargetName(t));
  QString folder;
  if (FActive && !FActive->Doc->FileName().isEmpty()) folder = QFileInfo(FActive->Doc->FileName()).absolutePath();
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString yes = FvTr("Ja");
  const QString no = FvTr("Nein");
  std::vector<TfvField> fields{
      TfvField::Choice(FvTr("Zielformat"), targets, FvTargetName(FvCaptureTarget())),
      TfvField::Folder(FvTr("Ausgabeordner (leer = Ordner des Originals)"), Setting("erfassen.ordner", QString()), folder),
      TfvField::Choice(FvTr("Drucker „Folvane E-Rechnung“: ohne Rückfrage erzeugen, wenn alle Angaben erkannt wurden"),
                       {yes, no}, Setting("erfassen.drucker.auto", QStringLiteral("1")) == u"1" ? yes : no),
      TfvField::Text(FvTr("Eigene Firma – Empfänger eingehender Rechnungen (mehrere Namen mit „;“ trennen)"),
                     Setting("erfassen.eigene_firma", QString())),
      TfvField::Choice(FvTr("Aus bestätigten Erfassungen lernen (lokal, verschlüsselt)"), {yes, no},
                       FvLearnEnabled() ? yes : no),
      TfvField::Choice(
          FvTrFmt("Gelerntes anonym mit anderen Folvane-Installationen teilen (nur Gewichte, keine Inhalte; %s)",
                  {FvLearnShareStatus()}),
          {no, yes}, FvLearnShareEnabled() ? yes : no),
      TfvField::Choice(FvTrFmt("Gelerntes zurücksetzen (Stand: %s)", {FvLearnStatus()}), {no, yes}, no),
  };
  if (!FvAsk(FvTr("E-Rechnung aus PDF"), fields)) return;
  for (const TeiTarget t : {etXRechnungUbl, etXRechnungCii, etZugferd})
    if (FvTargetName(t) == fields[0].Value) FvSetCaptureTarget(t);
  TfvSettings& s = FvSettings();
  s.SetString(QStringLiteral("erfassen.ordner"), fields[1].Value.trimmed());
  s.SetString(QStringLiteral("erfassen.drucker.auto"), fields[2].Value == yes ? QStringLiteral("1") : QStringLiteral("0"));
  s.SetString(QStringLiteral("erfassen.eigene_firma"), fields[3].Value.trimmed());
  s.SetString(QStringLiteral("lernen.aktiv"), fields[4].Value == yes ? QStringLiteral("1") : QStringLiteral("0"));
  s.Save();
  FvSetLearnShare(fields[5].Value == yes);
  if (fields[6].Value == yes) {
    FvLearnReset();
    FStatus->SetLeftText(FvTr("Gelerntes zurückgesetzt – Grundmodell wird wieder verwendet."));
  }
}

// --- New-invoice dialog ----------------------------------------------------------------------

namespace {

QString DateText(double ADate)
{
  return ADate > 0 ? FvDateOf(ADate).toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QStringList InvoiceTypes()
{
  return {QStringLiteral("380 – ") + FvTr("Rechnung"), QStringLiteral("381 – ") + FvTr("Gutschrift"),
          QStringLiteral("384 – ") + FvTr("Korrekturrechnung"), QStringLiteral("326 – ") + FvTr("Teilrechnung"),
          QStringLiteral("875 – ") + FvTr("Abschlagsrechnung")};
}

// Not translated: the names of the formats.
const QStringList kOutputs = {QStringLiteral("XRechnung (CII)"), QStringLiteral("XRechnung (UBL)"),
                              QStringLiteral("Peppol BIS Billing"), QStringLiteral("ZUGFeRD / Factur-X (PDF)")};

}  // namespace

std::vector<TfvField> FvPartyFields(const TfvPartyDraft& AParty, bool ASellerExtras)
{
  std::vector<TfvField> f{
      TfvField::Text(FvTr("Name / Firma"), AParty.Name),
      TfvField::Text(FvTr("Straße und Hausnummer"), AParty.Street),
      TfvField::Text(FvTr("Postleitzahl"), AParty.PostCode),
      TfvField::Text(FvTr("Ort (Stadt)"), AParty.City),
      TfvField::Text(FvTr("Land (ISO-Code, z. B. DE)"), AParty.Country),
      TfvField::Text(FvTr("USt-IdNr."), AParty.VatId),
      TfvField::Text(FvTr("E-Mail"), AParty.Email),
      TfvField::Text(FvTr("Elektronische Adresse (E-Mail oder Peppol-ID)"), AParty.ElectronicAddress),
  };
  if (ASellerExtras) {
    f.push_back(TfvField::Text(FvTr("Steuernummer"), AParty.TaxNumber));
    f.push_back(TfvField::Text(FvTr("Ansprechpartner"), AParty.Contact));
    f.push_back(TfvField::Text(FvTr("Telefon"), AParty.Phone));
  }
  return f;
}

void FvPartyFromFields(const std::vector<TfvField>& AFields, bool ASellerExtras, TfvPartyDraft& AParty)
{
  if (AFields.size() < (ASellerExtras ? 11u : 8u)) return;
  AParty.Name = AFields[0].Value;
  AParty.Street = AFields[1].Value;
  AParty.PostCode = AFields[2].Value;
  AParty.City = AFields[3].Value;
  AParty.Country = AFields[4].Value;
  AParty.VatId = AFields[5].Value;
  AParty.Email = AFields[6].Value;
  AParty.ElectronicAddress = AFields[7].Value;
  if (!ASellerExtras) return;
  AParty.TaxNumber = AFields[8].Value;
  AParty.Contact = AFields[9].Value;
  AParty.Phone = AFields[10].Value;
}

void TfvMainForm::InvoiceWizard(const TeiInvoice* AInvoice)
{
  TfvInvoiceDraft d;
  if (AInvoice) {
    d = FvDraftFromInvoice(*AInvoice);
  } else {
    d = TfvInvoiceDraft::Default();
    FvLoadSellerDraft(d);
  }
  const QString yes = FvTr("Ja");
  const QString no = FvTr("Nein");

  const QStringList types = InvoiceTypes();
  QString type = types.front();
  for (const QString& t : types)
    if (t.startsWith(d.TypeCode + u' ')) {
      type = t;
      break;
    }
  std::vector<TfvField> head{
      TfvField::Text(FvTr("Rechnungsnummer"), d.Number),
      TfvField::Text(FvTr("Rechnungsdatum"), DateText(d.IssueDate)),
      TfvField::Text(FvTr("Fällig am"), DateText(d.DueDate)),
      TfvField::Text(FvTr("Leistungsdatum"), DateText(d.DeliveryDate)),
      TfvField::Choice(FvTr("Rechnungsart"), types, type),
      TfvField::Text(FvTr("Währung"), d.Currency),
      TfvField::Text(FvTr("Leitweg-ID bzw. Käuferreferenz"), d.BuyerReference),
      TfvField::Text(FvTr("Bestellnummer"), d.OrderReference),
      TfvField::Memo(FvTr("Bemerkung"), d.Note),
  };
  if (!FvAsk(FvTr("Rechnung (1/4): Kopf"), head)) return;
  d.Number = head[0].Value;
  d.IssueDate = FvParseDraftDate(head[1].Value);
  d.DueDate = FvParseDraftDate(head[2].Value);
  d.DeliveryDate = FvParseDraftDate(head[3].Value);
  d.TypeCode = head[4].Value.left(3);
  d.Currency = head[5].Value;
  d.BuyerReference = head[6].Value;
  d.OrderReference = head[7].Value;
  d.Note = head[8].Value;
  if (d.Number.trimmed().isEmpty()) throw Exception(FvTr("Bitte eine Rechnungsnummer angeben."));
  if (d.IssueDate == 0) throw Exception(FvTr("Bitte ein gültiges Rechnungsdatum angeben (TT.MM.JJJJ)."));

  std::vector<TfvField> seller = FvPartyFields(d.Seller, true);
  seller.push_back(TfvField::Text(FvTr("IBAN"), d.Iban));
  seller.push_back(TfvField::Text(FvTr("BIC"), d.Bic));
  seller.push_back(TfvField::Text(FvTr("Kontoinhaber"), d.AccountName));
  seller.push_back(TfvField::Choice(FvTr("Verkäuferangaben für neue Rechnungen merken"), {no, yes}, yes));
  if (!FvAsk(FvTr("Rechnung (2/4): Verkäufer"), seller)) return;
  FvPartyFromFields(seller, true, d.Seller);
  d.Iban = seller[11].Value;
  d.Bic = seller[12].Value;
  d.AccountName = seller[13].Value;
  if (seller[14].Value == yes) FvSaveSellerDraft(d.Seller, d.Iban, d.Bic, d.AccountName);

  std::vector<TfvField> buyer = FvPartyFields(d.Buyer, false);
  if (!FvAsk(FvTr("Rechnung (3/4): Käufer"), buyer)) return;
  FvPartyFromFields(buyer, false, d.Buyer);
  const QString address = d.Buyer.ElectronicAddress;
  if (!address.isEmpty() && !address.contains(u'@') && !FvPeppolIdValid(address))
    FvInfo(FvTr("Hinweis: Die elektronische Adresse des Käufers ist keine gültige Peppol-ID (Schema:Wert, z. B. "
                "0204:Leitweg-ID)."));

  for (;;) {
    std::vector<TfvField> items{
        TfvField::Memo(FvTr("Positionen (je Zeile: Bezeichnung; Menge; Einheit; Einzelpreis; USt-%)"), d.Lines),
        TfvField::Text(FvTr("Zahlungsbedingungen"), d.PaymentTerms),
        TfvField::Choice(FvTr("Ausgabe"), kOutputs, kOutputs.front()),
    };
    if (!FvAsk(FvTr("Rechnung (4/4): Positionen"), items)) return;
    d.Lines = items[0].Value;
    d.PaymentTerms = items[1].Value;
    const QString problem = FvCheckDraftLines(d.Lines);
    if (!problem.isEmpty()) {
      FvError(problem);
      continue;
    }
    const int index = int(kOutputs.indexOf(items[2].Value));
    const TfvInvoiceOutput output = TfvInvoiceOutput(index);  // none chosen: EN 16931 XML
    QString ext, validation;
    const QByteArray bytes = FvCreateInvoice(d, output, ext, validation);
    const bool pdf = ext == u".pdf";
    QString target;
    if (!FvSaveFile(FvTr("Rechnung speichern"), pdf ? FvFilterPdf() : FvFilterXml(), d.Number + ext, target)) return;
    FvWriteFileAtomic(target, bytes);
    OpenBytes(target, bytes, QString());
    FvInfo(validation);
    return;
  }
}
