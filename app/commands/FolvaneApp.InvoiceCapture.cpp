/*
 * Turns an ordinary PDF invoice into extracted data and, once that is confirmed, into e-invoice
 * bytes. FvCaptureInvoice builds the layout and hands it to FvRecognizeLayout, which picks a
 * template, sets the recognizer's process-wide inputs and runs it. FvExportCapturedInvoice checks
 * issues, confirmation and business rules, in that order, before it writes XML or a hybrid PDF.
 * Templates and learners come from the learning store, and flags kept for the process stop
 * migration and calibration from running on every capture.
 */
#include "app/commands/FolvaneApp.InvoiceCapture.h"

#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Learn.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "einvoice/pdf/ombEInvoice.HybridPdf.h"
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "einvoice/recognize/ombEInvoice.Calibration.h"
#include "einvoice/recognize/ombEInvoice.FieldSources.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "einvoice/recognize/ombEInvoice.SupplierMemory.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/ocr/FolvaneApp.Ocr.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

namespace {

// Touched only by the UI thread or the headless command's main thread.
bool GTemplatesMigrated = false;
// Written by FvAutoTemplate: the text of a failed save, emptied by the next successful one.
QString GTemplateLastError;

const QString kCrLf = QStringLiteral("\r\n");

// The learning store's parts the capture uses; nil while learning is unavailable (no library,
// store locked by another process, learning switched off).
struct TCaptureLearning {
  std::shared_ptr<IeiTemplateStorage> Templates;
  std::shared_ptr<IolLearner> Parties;
  std::shared_ptr<IolLearner> Fields;
  std::shared_ptr<IolLearner> Columns;
};

// Fetched anew on each call instead of being kept, so a store that appears or goes away takes
// effect with the next capture.
TCaptureLearning CaptureLearning()
{
  return {FvTemplateStorage(), FvLearner(QStringLiteral("parteien")), FvLearner(QStringLiteral("felder")),
          FvLearner(QStringLiteral("spalten"))};
}

bool GCalibrationLoaded = false;
QString GCalibrationVersion;

// Loaded once per version of the store's calibration document; a broken one leaves the table
// empty, so confidences stay as computed.
void EnsureCalibration()
{
  const QString version = FvLearnOmbAiVersion(QStringLiteral("kalibrierung"));
  if (GCalibrationLoaded && version == GCalibrationVersion) return;
  // Version and flag are set before loading, so a document that fails to load is not parsed again
  // until its version changes.
  GCalibrationVersion = version;
  GCalibrationLoaded = true;
  try {
    QString text = FvLearnOmbAiDocument(QStringLiteral("kalibrierung"));
    // A store without a calibration document falls back to the one built in as a resource.
    if (text.isEmpty()) text = FvResourceText(QStringLiteral("LERN_KALIBRIERUNG"));
    EiLoadCalibration(text);
  } catch (const std::exception&) {
    EiLoadCalibration(QString());
  }
}

// The null pointer matters: it takes back a storage that an earlier capture set while learning was
// still on.
void UseSupplierMemory() { EiSetSupplierStorage(FvLearnEnabled() ? FvSupplierStorage() : nullptr); }

}  // namespace

// ----- capture workflow

QStringList FvOwnPartyNames()
{
  const QString value = FvSettings().GetString(QStringLiteral("erfassen.eigene_firma"), QString()).trimmed();
  QStringList names;
  for (const QString& piece : value.split(QRegularExpression(QStringLiteral("[;\\n]")))) {
    const QString name = piece.trimmed();
    if (!name.isEmpty()) names << name;
  }
  return names;
}

void FvApplyOwnParty() { EiSetOwnPartyNames(FvOwnPartyNames()); }

QString FvTemplateDir() { return QDir(FvSettings().Directory()).filePath(QStringLiteral("rechnungsvorlagen")); }

std::unique_ptr<TeiTemplateStore> FvTemplateStore()
{
  auto store = std::make_unique<TeiTemplateStore>(FvTemplateDir(), CaptureLearning().Templates);
  // Without a storage the flag stays false, so the migration remains due and runs once a later
  // call finds the storage available.
  if (store->Storage() && !GTemplatesMigrated) {
    // Set first: a migration that fails is not tried again in this process.
    GTemplatesMigrated = true;
    try {
      store->MigrateFiles();
    } catch (const Exception&) {
    }
  }
  return store;
}

std::unique_ptr<TeiExtractedInvoice> FvRecognizeLayout(TeiDocumentLayout& ALayout, const QString& ASource, QString& ANote)
{
  ANote.clear();
  const std::unique_ptr<TeiTemplateStore> store = FvTemplateStore();
  TeiTemplateMatch match;
  std::unique_ptr<TeiTemplate> tmpl = store->FindBest(ALayout, match);
  // A template that was found but does not apply is dropped, and recognition runs without one. The
  // user is told only when a changed layout is the cause.
  if (tmpl && !match.Applicable) {
    if (match.LayoutChanged)
      ANote = FvTrFmt("Vorlage „%s“ erkannt, aber das Layout hat sich geändert – sie wurde nicht angewandt.", {tmpl->Name});
    tmpl.reset();
  }
  // Own names, calibration and supplier storage are not parameters of EiRecognize but state it
  // finds in place, so these calls have to come before it.
  FvApplyOwnParty();
  EnsureCalibration();
  ALayout.FileName = ASource;
  UseSupplierMemory();
  const TCaptureLearning learning = CaptureLearning();
  std::unique_ptr<TeiExtractedInvoice> inv = EiRecognize(ALayout, tmpl.get(), learning.Parties, learning.Fields, learning.Columns);
  // Set only after recognition has returned, so a run that raises never claims an applied
  // template. It cannot overwrite the note above, since that branch has reset tmpl.
  if (tmpl) ANote = FvTrFmt("Belegvorlage „%s“ (Version %d) angewandt.", {tmpl->Name, tmpl->Version});
  inv->SourceFile = ASource;
  return inv;
}

std::unique_ptr<TeiExtractedInvoice> FvCaptureInvoice(TpdfDocument& ADocument, const QString& ASource,
                                                      std::unique_ptr<TeiDocumentLayout>& ALayout, QString& ANote)
{
  ALayout = EiLayoutOfDocument(&ADocument);
  try {
    return FvRecognizeLayout(*ALayout, ASource, ANote);
  } catch (...) {
    ALayout.reset();
    throw;
  }
}

std::unique_ptr<TeiDocumentLayout> FvCaptureOcrLayout(TpdfDocument& ADocument, const QString& ALanguage)
{
  if (!FvOcrAvailable()) return nullptr;
  // Passed both to the engine and to the layout, which have to agree on the resolution; change it
  // here, not at one of the uses.
  constexpr int32_t kDpi = 300;
  return EiLayoutOfOcr(&ADocument, FvOcrEngine(kFvOcrTimeoutMs, kFvOcrMaxImageDimension, kDpi), FvOcrRaster(ADocument),
                       ALanguage, kDpi, true);
}

QString FvSaveTemplate(TeiExtractedInvoice& AInvoice, const TeiDocumentLayout& ALayout, const QString& AName)
{
  std::unique_ptr<TeiTemplate> t = EiTemplateFromExtraction(AInvoice, ALayout, AName);
  const std::unique_ptr<TeiTemplateStore> store = FvTemplateStore();
  // Taking over id, version and creation date turns the new template into an update of the stored
  // one. The loop does not stop at a hit, so among several templates of that name the last one
  // listed is used.
  for (const std::unique_ptr<TeiTemplate>& stored : store->List())
    if (stored->Name.compare(AName, Qt::CaseInsensitive) == 0) {
      t->Id = stored->Id;
      t->Version = stored->Version;
      t->Created = stored->Created;
    }
  store->Save(*t);
  // The invoice is linked after the save, so a save that raises leaves its earlier template
  // reference untouched.
  AInvoice.TemplateId = t->Id;
  AInvoice.TemplateName = t->Name;
  return t->Name;
}

QString FvAutoTemplate(TeiExtractedInvoice* AInvoice, const TeiDocumentLayout* ALayout)
{
  // Data nobody has confirmed must not become a template, since later recognitions would build on
  // it.
  if (!AInvoice || !ALayout || !AInvoice->Confirmed) return QString();
  QString name = AInvoice->TemplateName;
  if (name.isEmpty()) name = AInvoice->Get(fkSellerName).trimmed();
  if (name.isEmpty()) name = AInvoice->Get(fkSellerVatId).trimmed();
  if (name.isEmpty()) return QString();
  // Building and saving share this block: a failure ends as stored text and an empty name, and the
  // caller's own work goes on.
  try {
    // Values typed by hand get their places on the page first, so the template learns them.
    EiFindFieldSources(ALayout, AInvoice);
    const QString stored = FvSaveTemplate(*AInvoice, *ALayout, name);
    GTemplateLastError.clear();
    return stored;
  } catch (const std::exception& e) {
    GTemplateLastError = QString::fromUtf8(e.what());
    return QString();
  }
}

QString FvTemplateLastError() { return GTemplateLastError; }

// Converts the source's layout rectangle to PDF coordinates and lists its corners
// counter-clockwise from the bottom left. Left 50, bottom 700, right 150 and top 712 give
// (50,700), (150,700), (150,712), (50,712).
TpdfQuad FvQuadOf(TpdfDocument& ADocument, const TeiFieldSource& ASource)
{
  const TpdfRect r = EiPdfRectOfLayout(&ADocument, ASource.Page, ASource.R);
  TpdfQuad q;
  q.P1 = {r.Left, r.Bottom};
  q.P2 = {r.Right, r.Bottom};
  q.P3 = {r.Right, r.Top};
  q.P4 = {r.Left, r.Top};
  return q;
}

// The way back from FvQuadOf: a rectangle in PDF coordinates becomes a source in layout
// coordinates of the same page.
TeiFieldSource FvSourceOf(TpdfDocument& ADocument, int APage, const TpdfRect& ARect)
{
  return EiSource(APage, EiLayoutRectOfPdf(&ADocument, APage, ARect));
}

// ----- export and output naming

bool FvCheckHybrid(const QByteArray& ABytes, QString& AReason)
{
  AReason.clear();
  // The finished bytes are loaded again, so the check judges what will be stored and not the
  // document object that produced it.
  const std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(ABytes);
  const std::vector<TpdfAIssue> findings = PdfAValidatePart(*doc, 3);
  const TeiHybridInfo info = EiReadHybridInfo(*doc);
  if (!findings.empty())
    AReason = findings.front().Rule() + u' ' + findings.front().Message;
  else if (!info.Found)
    AReason = FvTr("XML nicht eingebettet");
  return findings.empty() && info.Found && info.PdfAPart == 3;
}

namespace {

// Path separators and colons become dashes before the tail is looked at: "RE/17.xml" with ".pdf"
// turns into "RE-17", then "RE-17.pdf".
QString SuggestedName(const QString& ANumber, const QString& AExt)
{
  QString name = ANumber.isEmpty() ? QStringLiteral("Rechnung") : ANumber;
  name.replace(u'/', u'-').replace(u'\\', u'-').replace(u':', u'-');
  // An extension-like tail goes; one of digits only is part of the number ("RE-2024.17").
  static const QRegularExpression kExt(QStringLiteral("\\.[A-Za-z0-9]*[A-Za-z][A-Za-z0-9]*$"));
  name.remove(kExt);
  return name + AExt;
}

}  // namespace

TfvCaptureResult FvExportCapturedInvoice(const TeiExtractedInvoice& AInvoice, TeiTarget ATarget,
                                         const QByteArray& ACapturedPdf, const QString& APassword)
{
  FvRegisterInvoiceFormats();
  TfvCaptureResult result;
  // All error issues are collected before raising, so the user sees the whole list at once.
  QString blocking;
  for (const TeiIssue& issue : AInvoice.Issues(ATarget))
    if (issue.Severity == isError) blocking += QStringLiteral("– ") + FvIssueText(issue) + kCrLf;
  if (!blocking.isEmpty()) throw Exception(FvTr("Der Export ist gesperrt, bis diese Punkte behoben sind:") + kCrLf + blocking);
  if (!AInvoice.Confirmed)
    throw Exception(FvTr("Bitte die Daten prüfen und die Bestätigung setzen, bevor die E-Rechnung erzeugt wird."));

  const std::unique_ptr<TeiInvoice> invoice = AInvoice.ToInvoice(ATarget);
  {
    const std::unique_ptr<TeiValidationResult> validation = EiValidateInvoice(*invoice);
    if (validation->ErrorCount() > 0)
      throw Exception(FvTr("Die Rechnung verstößt gegen Geschäftsregeln der EN 16931:") + kCrLf + validation->Report());
    // The report is kept for a valid invoice too; the writers' warnings are appended to it at the
    // end.
    result.Report = validation->Report();
  }
  QStringList warnings;
  if (ATarget == etXRechnungUbl || ATarget == etXRechnungCii) {
    result.Bytes = EiWriteInvoiceBytes(*invoice, ATarget == etXRechnungUbl ? epXRechnungUbl : epXRechnungCii, &warnings);
    result.Ext = QStringLiteral(".xml");
  } else {
    result.Ext = QStringLiteral(".pdf");
    // Becomes true only when the captured PDF, with the invoice attached, passes FvCheckHybrid.
    // Encryption, a load error or a failed check each leave a warning and lead to the generated
    // PDF below.
    bool used = false;
    if (!ACapturedPdf.isEmpty()) {
      try {
        const std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(ACapturedPdf, APassword);
        if (doc->IsEncrypted()) {
          warnings << FvTr("Das Original-PDF ist verschlüsselt und kann nicht als ZUGFeRD-Träger dienen.");
        } else {
          EiAttachInvoice(*doc, *invoice, hfFacturX, &warnings);
          result.Bytes = doc->SaveToBytes();
          QString reason;
          used = FvCheckHybrid(result.Bytes, reason);
          if (!used) warnings << FvTrFmt("Das Original-PDF ließ sich nicht als PDF/A-3 übernehmen (%s).", {reason});
        }
      } catch (const Exception& e) {
        warnings << FvTrFmt("Das Original-PDF ließ sich nicht als PDF/A-3 übernehmen (%s).", {e.Message()});
      }
    }
    if (!used) {
      // Replaces whatever bytes a rejected attempt left in the result.
      result.Bytes = EiHybridPdf(*invoice, hfFacturX, &warnings);
      result.VisualReplaced = true;
      QString reason;
      // No further carrier is left to try at this point, so a failed check raises instead of
      // adding a warning.
      if (!FvCheckHybrid(result.Bytes, reason))
        throw Exception(FvTrFmt("Die ZUGFeRD-Datei besteht die PDF/A-3-Prüfung nicht: %s", {reason}));
      warnings << FvTr("Hinweis: Die sichtbare Rechnung wurde aus den bestätigten Daten neu erzeugt; das Original-PDF ist nicht enthalten.");
    }
  }
  if (!warnings.isEmpty()) result.Report += kCrLf + warnings.join(kCrLf) + kCrLf;
  result.SuggestedName = SuggestedName(invoice->Id, result.Ext);
  return result;
}

// Runs the business rules only; extraction issues and the confirmation, which the export also
// demands, are not looked at here.
QString FvCaptureValidationReport(const TeiExtractedInvoice& AInvoice, TeiTarget ATarget, int& AErrorCount)
{
  const std::unique_ptr<TeiInvoice> invoice = AInvoice.ToInvoice(ATarget);
  const std::unique_ptr<TeiValidationResult> validation = EiValidateInvoice(*invoice);
  AErrorCount = validation->ErrorCount();
  return validation->Report();
}

TeiTarget FvCaptureTarget()
{
  // Clamping keeps a stray setting within the three targets: 7 becomes 2 and -1 becomes 0. The
  // enum's number is what is stored, so renumbering TeiTarget would change the meaning of saved
  // settings.
  return TeiTarget(std::clamp(FvSettings().GetInt(QStringLiteral("erfassen.ziel"), 2), 0, 2));
}

void FvSetCaptureTarget(TeiTarget ATarget) { FvSettings().SetInt(QStringLiteral("erfassen.ziel"), int32_t(ATarget)); }

QString FvCaptureOutputName(const QString& ACapturedFile, const QString& ANumber, const QString& AExt)
{
  QString folder = FvSettings().GetString(QStringLiteral("erfassen.ordner"), QString()).trimmed();
  // A configured folder that is missing is created; if that fails it counts as not configured and
  // the next choice applies.
  if (!folder.isEmpty() && !QDir(folder).exists() && !QDir().mkpath(folder)) folder.clear();
  if (folder.isEmpty() && !ACapturedFile.isEmpty() && QFileInfo(ACapturedFile).absoluteDir().exists())
    folder = QFileInfo(ACapturedFile).absolutePath();
  if (folder.isEmpty()) {
    folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("Folvane/E-Rechnungen"));
    QDir().mkpath(folder);
  }
  // Only the last extension goes: "re.2024.pdf" gives "re.2024".
  QString base = ACapturedFile.isEmpty() ? QString() : QFileInfo(ACapturedFile).completeBaseName();
  if (base.isEmpty()) {
    QString number = ANumber.trimmed();
    // Characters no file system takes, blanks and dots.
    static const QRegularExpression kBad(QStringLiteral("[<>:\"/\\\\|?*\\x00-\\x1F .]"));
    // Each bad character becomes one dash, so number "RE 2024/17" leads to the base
    // "Rechnung-RE-2024-17".
    number.replace(kBad, QStringLiteral("-"));
    base = number.isEmpty() ? QStringLiteral("Rechnung") : QStringLiteral("Rechnung-") + number;
  }
  const QString suffix = AExt.compare(QStringLiteral(".pdf"), Qt::CaseInsensitive) == 0 ? QStringLiteral("_ZUGFeRD")
                                                                                       : QStringLiteral("_XRechnung");
  const QDir dir(folder);
  QString path = dir.filePath(base + suffix + AExt);
  // Counting starts at 2 because the plain name is the first: after "a_ZUGFeRD.pdf" comes
  // "a_ZUGFeRD_2.pdf".
  for (int n = 2; QFileInfo::exists(path); ++n) path = dir.filePath(base + suffix + u'_' + QString::number(n) + AExt);
  return path;
}
