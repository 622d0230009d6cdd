// The accessibility check of the document commands and its command-line form.
#include "app/commands/FolvaneApp.PdfUA.h"

#include "app/commands/FolvaneApp.Cli.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/commands/FolvaneApp.CliCommands.h"
#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.PdfUA2Validate.h"
#include "pdf/structure/Folvane.PdfUAValidate.h"
#include "pdf/structure/Folvane.Tagger.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include <memory>

QString FvCheckPdfUA(const TfvDocument& ADoc)
{
  if (!ADoc.Pdf()) throw Exception(FvTr(QStringLiteral("Kein Dokument geöffnet.")));
  // Saving to bytes and loading them again checks the state a saved file would have; the password
  // is passed along for documents that are saved encrypted.
  const std::unique_ptr<TpdfDocument> copy = TpdfDocument::LoadFromBytes(ADoc.Pdf()->SaveToBytes(), ADoc.Password());
  // A document without a PDF/UA claim leaves or yields something other than 2 and is checked
  // against part 1, as is one that claims part 1.
  int32_t part = 0;
  PdfUAPartOf(*copy, part);
  if (part != 2) part = 1;
  const std::vector<TpdfAIssue> issues = part == 2 ? PdfUA2Validate(*copy) : PdfUAValidate(*copy);
  // FvCliPdfUA and FvCliMakePdfUA derive their exit codes from the opening words "Keine Befunde",
  // so a change of this wording must be made there too.
  if (issues.empty()) return FvTrFmt("Keine Befunde (PDF/UA-%d, eigene Prüfung).", {part});
  return FvTrFmt("Befunde (PDF/UA-%d, Barrierefreiheit):", {part}) + QStringLiteral("\r\n") + FvTrimEnd(PdfAIssuesText(issues));
}

int FvCliPdfUA()
{
  if (FvCliArg(1).isEmpty()) throw Exception(QStringLiteral("Aufruf: --pdfua <datei.pdf>"));
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(FvCliArg(1));
  const QString text = FvCheckPdfUA(*doc);
  FvCliOut(text);
  return text.startsWith(FvTr(QStringLiteral("Keine Befunde"))) ? 0 : 1;
}

QString FvMakePdfUA(TfvDocument& ADoc, const QString& ALang, const QString& ATitle)
{
  if (!ADoc.Pdf()) throw Exception(FvTr(QStringLiteral("Kein Dokument geöffnet.")));
  TpdfAutoTagOptions options = TpdfAutoTagOptions::Default();
  options.Lang = ALang;
  options.Title = ATitle;
  QStringList notes;
  {
    // A failure inside still closes the change, so its undo step stays.
    struct TEnd {
      // Closes the change when the enclosing block ends, on the normal path as well as on an
      // exception from the tagger.
      TfvDocument& D;
      ~TEnd() { D.EndChange(); }
    };
    ADoc.BeginChange();
    // Created after BeginChange, so EndChange runs only for a change that was really begun. The
    // block ends before FvCheckPdfUA saves the document for its check.
    const TEnd end{ADoc};
    notes = PdfAutoTag(*ADoc.Pdf(), options);
  }
  QString result;
  if (!notes.isEmpty())
    result = FvTr(QStringLiteral("Hinweise:")) + QStringLiteral("\r\n- ") + notes.join(QStringLiteral("\r\n- ")) +
             QStringLiteral("\r\n\r\n");
  return result + FvCheckPdfUA(ADoc);
}

int FvCliMakePdfUA()
{
  if (FvCliArg(1).isEmpty() || FvCliArg(2).isEmpty())
    throw Exception(QStringLiteral("Aufruf: --barrierefrei <ein.pdf> <aus.pdf> [sprache]"));
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(FvCliArg(1));
  // Only an absent language gets the default; a given one is passed to the tagger as it stands.
  const QString lang = FvCliArg(3).isEmpty() ? QStringLiteral("de-DE") : FvCliArg(3);
  const QString text = FvMakePdfUA(*doc, lang, QString());
  doc->SaveTo(FvCliArg(2), false);
  FvCliOut(QStringLiteral("geschrieben: ") + FvCliArg(2));
  FvCliOut(text);
  // The check runs a second time because the text above may start with the tagger's notes, so its
  // opening words don't tell whether there were findings.
  return FvCheckPdfUA(*doc).startsWith(FvTr(QStringLiteral("Keine Befunde"))) ? 0 : 1;
}
