// The capture form's side actions: drafts, supplier templates, OCR and the recognition report.
#include "app/window/FolvaneApp.InvoiceCaptureForm.h"

#include "app/commands/FolvaneApp.InvoiceCapture.h"
#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/ocr/FolvaneApp.Ocr.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Three actions give the form a new extract: loading a draft, applying a template and running OCR.
// Each builds it completely first and then hands it to ReplaceExtract, which refills the widgets,
// so a cancelled dialog leaves the current data alone. Only OCR also exchanges the page layout
// kept in FLayout, from which templates are saved and applied. Saving a draft, saving a template
// and reporting read the current state. The free functions need no window and work on their
// arguments alone.
QString DraftFilter() { return FvTr("Rechnungsentwürfe") + QStringLiteral(" (*.json)|*.json"); }

}  // namespace

// Takes ownership and destroys the former extract, so references into its fields or lines end
// here. AExtract must not be null, because FillFields reads it at once.
void TfvInvoiceCaptureForm::ReplaceExtract(std::unique_ptr<TeiExtractedInvoice> AExtract)
{
  FExtract = std::move(AExtract);
  FillFields();
}

void TfvInvoiceCaptureForm::SaveDraft()
{
  const QString proposed = FvCaptureDraftName(FFileName);
  QString name;
  if (!FvSaveFile(FvTr("Entwurf speichern"), DraftFilter(), proposed, name)) return;
  FExtract->Modified = QDateTime::currentDateTime();
  QFile file(name);
  const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + FExtract->SaveToString().toUtf8();
  // A short write counts as failure. QFile buffers, so a full disk may show only at flush, which
  // is therefore part of the test.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
    throw Exception(FvTrFmt("Die Datei „%s“ konnte nicht geschrieben werden.", {name}));
  SetStatus(FvTrFmt("Entwurf gespeichert: %s", {QFileInfo(name).fileName()}));
}

void TfvInvoiceCaptureForm::LoadDraft()
{
  QString name;
  if (!FvOpenFile(FvTr("Entwurf laden"), DraftFilter(), name, false)) return;
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) throw Exception(FvTrFmt("Die Datei „%s“ konnte nicht gelesen werden.", {name}));
  // Drafts are small; anything far larger is no draft of ours.
  if (file.size() > 64 * 1024 * 1024) throw Exception(FvTrFmt("Die Datei „%s“ ist zu groß.", {name}));
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  // Parsed into an object of its own: if LoadFromString throws, FExtract and the widgets stay as
  // they were.
  auto loaded = std::make_unique<TeiExtractedInvoice>();
  loaded->LoadFromString(QString::fromUtf8(bytes));
  ReplaceExtract(std::move(loaded));
  SetStatus(FvTrFmt("Entwurf geladen: %s", {QFileInfo(name).fileName()}));
}

void TfvInvoiceCaptureForm::SaveTemplate()
{
  if (!FLayout) return;
  QString name = FExtract->Get(fkSellerName);
  if (!FvAskText(FvTr("Belegvorlage speichern"), FvTr("Name der Vorlage (meist der Absender)"), name, false)) return;
  name = name.trimmed();
  if (name.isEmpty()) return;
  const QString saved = FvSaveTemplate(*FExtract, *FLayout, name);
  SetStatus(FvTrFmt("Vorlage „%s“ gespeichert. Sie wird bei künftigen Belegen dieses Absenders angewandt.", {saved}));
}

void TfvInvoiceCaptureForm::ManageTemplates()
{
  // The store must outlive the dialogs, since Delete is called on it below, and the list must
  // outlive the reference to the chosen template.
  const std::unique_ptr<TeiTemplateStore> store = FvTemplateStore();
  const std::vector<std::unique_ptr<TeiTemplate>> list = store->List();
  if (list.empty()) {
    FvInfo(FvTr("Es sind noch keine Belegvorlagen gespeichert. Nach einer Korrektur lässt sich die Erkennung mit "
                "„Vorlage speichern“ merken."));
    return;
  }
  QStringList entries;
  for (const auto& t : list)
    entries << QStringLiteral("%1 (v%2, %3)").arg(t->Name).arg(t->Version).arg(t->Modified.toString(QStringLiteral("yyyy-MM-dd")));
  const QString apply = FvTr("Auf dieses Dokument anwenden");
  std::vector<TfvField> fields = {TfvField::Choice(FvTr("Vorlage"), entries, entries.front()),
                                  TfvField::Choice(FvTr("Aktion"), {apply, FvTr("Löschen")}, apply)};
  if (!FvAsk(FvTr("Belegvorlagen"), fields)) return;
  // The dialog gives back the chosen text. Entries were built in list order, so the position in
  // entries is also the position in list.
  const int i = int(entries.indexOf(fields[0].Value));
  if (i < 0) return;
  const TeiTemplate& chosen = *list[size_t(i)];
  if (fields[1].Value == FvTr("Löschen")) {
    if (FvConfirm(FvTrFmt("Vorlage „%s“ löschen?", {chosen.Name}))) store->Delete(chosen.Id);
    return;
  }
  // Deleting works without a layout, applying does not, hence the test comes only here.
  if (!FLayout) return;
  FvApplyOwnParty();
  // Recognition starts again from the stored layout, and its result replaces the whole extract,
  // including values typed by hand. A null result keeps the current one.
  std::unique_ptr<TeiExtractedInvoice> result = EiRecognize(*FLayout, &chosen, nullptr, nullptr, nullptr);
  if (!result) return;
  // EiRecognize is given only the layout, so the file name has to be added here.
  result->SourceFile = FFileName;
  ReplaceExtract(std::move(result));
  SetStatus(FvTrFmt("Vorlage „%s“ angewandt.", {chosen.Name}));
}

void TfvInvoiceCaptureForm::RunOcr()
{
  const QStringList languages = FvCaptureOcrChoices(FvOcrLanguages());
  std::vector<TfvField> fields = {TfvField::Choice(FvTr("Sprache"), languages, languages.front())};
  if (!FvAsk(FvTr("Text erkennen (OCR)"), fields)) return;
  std::unique_ptr<TeiDocumentLayout> layout;
  FvBusy(FvTr("Text erkennen (OCR)"), [&] { layout = FvCaptureOcrLayout(*FDoc->Pdf(), fields[0].Value); }, true);
  if (!layout) {
    FvInfo(FvTr("Auf diesem Rechner ist keine Texterkennung verfügbar."));
    return;
  }
  ApplyLayout(std::move(layout));
}

// ALayout must not be null. Recognition runs before either member changes, so an exception leaves
// the old layout and extract together.
void TfvInvoiceCaptureForm::ApplyLayout(std::unique_ptr<TeiDocumentLayout> ALayout)
{
  QString note;
  std::unique_ptr<TeiExtractedInvoice> result = FvRecognizeLayout(*ALayout, FFileName, note);
  FLayout = std::move(ALayout);
  ReplaceExtract(std::move(result));
  if (!note.isEmpty()) SetStatus(note);
  // Set after ReplaceExtract, because only then does FExtract point to the new result.
  FExtract->TextSource = tsOcr;
  FExtract->NeedsOcr = false;
  SetStatus(FvTrFmt("Texterkennung abgeschlossen: %d Positionen erkannt. Bitte alle Angaben prüfen.",
                    {int(FExtract->Lines().size())}));
  // FillFields refreshed before the two OCR flags were set, so the issues are built again. If
  // errors remain, their count replaces the status text just set.
  RefreshStates();
}

TfvCaptureReport FvBuildCaptureReport(const TeiExtractedInvoice& AExtract, TeiTarget ATarget, const QByteArray& AOriginal,
                                      const QString& AFileName, int APages, bool ATextLayer)
{
  const QString crlf = QStringLiteral("\r\n");
  const QString name = QFileInfo(AFileName).fileName();
  TfvCaptureReport r;
  QString d = FvTrFmt("Rechnung „%s“ wird nicht vollständig erkannt.", {name}) + crlf;
  QStringList codes;
  for (const TeiIssue& issue : AExtract.Issues(ATarget)) {
    d += QStringLiteral("- ") + FvIssueText(issue) + crlf;
    // Code "A" with detail "B" becomes "A/B"; without a detail the code stands alone.
    codes << (issue.Detail.isEmpty() ? issue.Code : issue.Code + u'/' + issue.Detail);
  }
  d += crlf + FvTr("Bitte beschreiben Sie Aufbau und Beschriftungen der Rechnung (Absender, Sprache, Besonderheiten):") + crlf;
  // A file of exactly the limit is still attached.
  const bool tooLarge = AOriginal.size() > kFvReportAttachmentLimit;
  if (tooLarge) d += crlf + FvTr("(Die PDF ist größer als 10 MB und wird nicht angehängt.)") + crlf;
  int recognized = 0, unset = 0;
  // Fields in another state, such as fsManual, enter neither count, so the two need not add up to
  // the number of fields.
  for (const TeiField& f : AExtract.Fields) {
    if (f.State == fsRecognized) ++recognized;
    if (f.State == fsUnset) ++unset;
  }
  r.Description = d;
  r.Subject = FvTrFmt("Erkennung verbessern: %s", {name});
  r.AttachmentName = name.isEmpty() ? QStringLiteral("rechnung.pdf") : name;
  if (!tooLarge) r.Attachment = AOriginal;
  // The joined issue codes are cut at 400 characters, which may split the last one.
  r.Context = {{QStringLiteral("feature"), QStringLiteral("invoice.frompdf")},
               {QStringLiteral("pages"), QString::number(APages)},
               {QStringLiteral("text_layer"), ATextLayer ? QStringLiteral("yes") : QStringLiteral("no")},
               {QStringLiteral("fields_recognized"), QString::number(recognized)},
               {QStringLiteral("fields_unset"), QString::number(unset)},
               {QStringLiteral("lines"), QString::number(AExtract.Lines().size())},
               {QStringLiteral("issues"), codes.join(u' ').left(400)},
               {QStringLiteral("template"), AExtract.TemplateId}};
  return r;
}

QString FvCaptureDraftName(const QString& AFileName)
{
  // Drops the folder and the last suffix only: "a.b.pdf" gives "a.b.rechnungsentwurf.json".
  return QFileInfo(AFileName).completeBaseName() + QStringLiteral(".rechnungsentwurf.json");
}

QStringList FvCaptureOcrChoices(const QStringList& AInstalled)
{
  // The result has at least one entry, which RunOcr needs for languages.front().
  return AInstalled.isEmpty() ? QStringList{QStringLiteral("de")} : AInstalled;
}

TfvCaptureReport TfvInvoiceCaptureForm::BuildReport()
{
  RefreshStates();
  const int pages = FDoc->Pdf() ? FDoc->Pdf()->PageCount() : 0;
  return FvBuildCaptureReport(*FExtract, Target(), FOriginal, FFileName, pages, FLayout && FLayout->HasText());
}

void TfvInvoiceCaptureForm::SendReport()
{
  const TfvCaptureReport r = BuildReport();
  // The constructor sets OnReport to open the feedback dialog; with an empty callback nothing
  // happens.
  if (OnReport) OnReport(r);
}
