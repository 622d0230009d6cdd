/*
 * Names PDF/A flavours for display, converts documents to a chosen flavour and checks the result.
 * Conversion is followed by a validation that works on a document read back from saved bytes or
 * from the written file, not on the one in memory. FvMakePdfA converts an open document inside a
 * change bracket, while FvCliPdfA works on a plain engine document and reports through its exit
 * code. PDF/A-3b is the default where no flavour is given.
 */
#include "app/commands/FolvaneApp.PdfA.h"

#include "app/commands/FolvaneApp.Cli.h"
#include "app/commands/FolvaneApp.CliCommands.h"
#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.PdfA.Convert.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

QString FvPdfAChoice(const TpdfAFlavour& AFlavour)
{
  // The name has to stay first and be followed by a blank, because FvPdfAFlavourOf reads the
  // flavour back from the first word of this text.
  QString text = AFlavour.Name() + QStringLiteral(" – ");
  switch (AFlavour.Part) {
    case 1: text += QStringLiteral("ISO 19005-1 (PDF 1.4)"); break;
    case 2: text += FvTr("ISO 19005-2 (Transparenz, JPEG 2000, Ebenen)"); break;
    case 3: text += FvTr("ISO 19005-3 (beliebige Anhänge, z. B. ZUGFeRD)"); break;
    default: text += QStringLiteral("ISO 19005-4 (PDF 2.0)"); break;
  }
  // A flavour whose level is none of these letters, such as plain PDF/A-4, gets no suffix.
  const QChar level = AFlavour.Level.toUpper();
  if (level == u'A')
    text += QStringLiteral(", ") + FvTr("barrierefrei (getaggtes PDF nötig)");
  else if (level == u'B')
    text += QStringLiteral(", ") + FvTr("Grundstufe");
  else if (level == u'E')
    text += QStringLiteral(", ") + FvTr("technische Inhalte (3D)");
  else if (level == u'F')
    text += QStringLiteral(", ") + FvTr("mit eingebetteten Dateien");
  else if (level == u'U')
    text += QStringLiteral(", ") + FvTr("mit durchsuchbarem Unicode-Text");
  return text;
}

QStringList FvPdfAChoices()
{
  QStringList list;
  for (const TpdfAFlavour& f : PdfAFlavours()) list.append(FvPdfAChoice(f));
  return list;
}

bool FvPdfAFlavourOf(const QString& AText, TpdfAFlavour& AFlavour)
{
  // A display text carries a description after the name: only its first word counts.
  const QString text = AText.trimmed();
  // "PDF/A-2b – ISO 19005-2 …" is cut to "PDF/A-2b"; text without a blank, such as "2b", is passed
  // on whole.
  const qsizetype blank = text.indexOf(u' ');
  return TpdfAFlavour::TryParse(blank >= 0 ? text.left(blank) : text, AFlavour);
}

TpdfAFlavour FvPdfAFlavourOfDoc(const TfvDocument& ADoc)
{
  TpdfAFlavour flavour;
  // A missing document falls through to the default as well, so this function doesn't throw for
  // it, whereas FvCheckPdfA does.
  if (ADoc.Pdf() && PdfAFlavourOfDocument(*ADoc.Pdf(), flavour)) return flavour;
  return TpdfAFlavour::Make(3, u'B');
}

QString FvCheckPdfA(const TfvDocument& ADoc, const TpdfAFlavour& AFlavour)
{
  if (!ADoc.Pdf()) throw Exception(FvTr(QStringLiteral("Kein Dokument geöffnet.")));
  // The saved bytes may be encrypted like the document itself, so its password is needed to open
  // the copy.
  const std::unique_ptr<TpdfDocument> copy = TpdfDocument::LoadFromBytes(ADoc.Pdf()->SaveToBytes(), ADoc.Password());
  const std::vector<TpdfAIssue> issues = PdfAValidate(*copy, AFlavour);
  if (issues.empty()) return FvTrFmt("Keine Befunde (%s, eigene Prüfung).", {AFlavour.Name()});
  return FvTrFmt("Befunde (%s):", {AFlavour.Name()}) + QStringLiteral("\r\n") + FvTrimEnd(PdfAIssuesText(issues));
}

QString FvCheckPdfA(const TfvDocument& ADoc)
{
  return FvCheckPdfA(ADoc, FvPdfAFlavourOfDoc(ADoc));
}

QString FvMakePdfA(TfvDocument& ADoc, const TpdfAFlavour& AFlavour)
{
  if (FvPdfOf(ADoc).IsEncrypted())
    throw Exception(FvTr("Verschlüsselte Dateien können kein PDF/A werden. Erst das Kennwort entfernen."));
  // The bracket is closed again before the check below, which saves the document and so sees the
  // converted state.
  const QStringList notes = FvInChange(ADoc, [&] { return PdfAConvert(FvPdfOf(ADoc), AFlavour); });
  QString report;
  if (!notes.isEmpty())
    report = FvTr("Hinweise zur Umwandlung:") + QStringLiteral("\r\n- ") + notes.join(QStringLiteral("\r\n- ")) +
             QStringLiteral("\r\n\r\n");
  return report + FvCheckPdfA(ADoc, AFlavour);
}

QString FvMakePdfA(TfvDocument& ADoc)
{
  return FvMakePdfA(ADoc, TpdfAFlavour::Make(3, u'B'));
}

int FvCliPdfA()
{
  TpdfAFlavour flavour = TpdfAFlavour::Make(3, u'B');
  // An empty third argument keeps 3b. An unknown name ends with exit code 2 before any file is
  // read or written.
  if (!FvCliArg(3).isEmpty() && !FvPdfAFlavourOf(FvCliArg(3), flavour)) {
    FvCliOut(FvTrFmt("Unbekannte PDF/A-Variante: %s", {FvCliArg(3)}) + QStringLiteral(" (1a 1b 2a 2b 2u 3a 3b 3u 4 4e 4f)"));
    return 2;
  }
  if (FvCliArg(1).isEmpty() || FvCliArg(2).isEmpty())
    throw Exception(QStringLiteral("Aufruf: --pdfa <ein.pdf> <aus.pdf> [variante]"));
  const std::unique_ptr<TpdfDocument> doc =
      TpdfDocument::LoadFromFile(FvCliArg(1), FvCliOption(QStringLiteral("password")));
  FvCliRequirePages(*doc);
  // PDF/A forbids encryption. The command writes to a separate output path and drops the
  // encryption here, whereas FvMakePdfA refuses such a document.
  if (doc->IsEncrypted()) doc->RemoveEncryption();
  const QStringList notes = PdfAConvert(*doc, flavour);
  doc->SaveToFile(FvCliArg(2));
  FvCliOut(QStringLiteral("geschrieben: ") + FvCliArg(2) + QStringLiteral(" (") + flavour.Name() + QStringLiteral(")"));
  for (const QString& note : notes) FvCliOut(QStringLiteral("Hinweis: ") + note);
  // Validates what actually reached the disk. With findings the output file stays in place and the
  // exit code is 1.
  const std::unique_ptr<TpdfDocument> written = TpdfDocument::LoadFromFile(FvCliArg(2));
  const std::vector<TpdfAIssue> issues = PdfAValidate(*written, flavour);
  if (!issues.empty()) {
    FvCliOut(FvTrimEnd(PdfAIssuesText(issues)));
    return 1;
  }
  FvCliOut(QStringLiteral("Keine Befunde (") + flavour.Name() + QStringLiteral(", eigene Prüfung)."));
  return 0;
}
