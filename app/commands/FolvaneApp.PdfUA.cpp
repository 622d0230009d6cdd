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
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include <memory>

QString FvCheckPdfUA(const TfvDocument& ADoc)
{
  if (!ADoc.Pdf()) throw Exception(FvTr(QStringLiteral("Kein Dokument geöffnet.")));
  const std::unique_ptr<TpdfDocument> copy = TpdfDocument::LoadFromBytes(ADoc.Pdf()->SaveToBytes(), ADoc.Password());
  int32_t part = 0;
  PdfUAPartOf(*copy, part);
  if (part != 2) part = 1;
  const std::vector<TpdfAIssue> issues = part == 2 ? PdfUA2Validate(*copy) : PdfUAValidate(*copy);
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
