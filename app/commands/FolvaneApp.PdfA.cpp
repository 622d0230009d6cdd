#include "app/commands/FolvaneApp.PdfA.h"

#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

bool FvPdfAFlavourOf(const QString& AText, TpdfAFlavour& AFlavour)
{
  // A display text carries a description after the name: only its first word counts.
  const QString text = AText.trimmed();
  const qsizetype blank = text.indexOf(u' ');
  return TpdfAFlavour::TryParse(blank >= 0 ? text.left(blank) : text, AFlavour);
}

TpdfAFlavour FvPdfAFlavourOfDoc(const TfvDocument& ADoc)
{
  TpdfAFlavour flavour;
  if (ADoc.Pdf() && PdfAFlavourOfDocument(*ADoc.Pdf(), flavour)) return flavour;
  return TpdfAFlavour::Make(3, u'B');
}

QString FvCheckPdfA(const TfvDocument& ADoc, const TpdfAFlavour& AFlavour)
{
  if (!ADoc.Pdf()) throw Exception(FvTr(QStringLiteral("Kein Dokument geöffnet.")));
  const std::unique_ptr<TpdfDocument> copy = TpdfDocument::LoadFromBytes(ADoc.Pdf()->SaveToBytes(), ADoc.Password());
  const std::vector<TpdfAIssue> issues = PdfAValidate(*copy, AFlavour);
  if (issues.empty()) return FvTrFmt("Keine Befunde (%s, eigene Prüfung).", {AFlavour.Name()});
  return FvTrFmt("Befunde (%s):", {AFlavour.Name()}) + QStringLiteral("\r\n") + FvTrimEnd(PdfAIssuesText(issues));
}

QString FvCheckPdfA(const TfvDocument& ADoc)
{
  return FvCheckPdfA(ADoc, FvPdfAFlavourOfDoc(ADoc));
}
