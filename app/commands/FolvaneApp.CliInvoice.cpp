// The e-invoice commands: validation of one invoice or a folder, conversion into another
// profile and embedding into a PDF. They link no drawing, printing or image code, so the core
// program runs them without loading Qt Gui.

#include "app/commands/FolvaneApp.CliCommands.h"

#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/commands/FolvaneApp.PdfA.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QFile>
#include <QFileInfo>

namespace {

// UTF-8 with a byte-order mark, replaced atomically; raises with the system's reason.
void WriteUtf8Bom(const QString& AFileName, const QString& AText)
{
  FvWriteFileAtomic(AFileName, QByteArray("\xEF\xBB\xBF") + AText.toUtf8());
}

}  // namespace

int FvCliValidate()
{
  // The report needs the invoice, not its rendered pages.
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(FvCliArg(1), false);
  const QString report = FvValidationReport(*doc);
  FvCliOut(FvTrimEnd(report));
  const QString reportFile = FvCliOption(QStringLiteral("report"));
  if (!reportFile.isEmpty()) {
    const bool text = QFileInfo(reportFile).suffix().compare(u"txt", Qt::CaseInsensitive) == 0;
    WriteUtf8Bom(reportFile, text ? report : FvValidationReportHtml(*doc));
  }
  return doc->HasInvoice() && doc->Validation() && doc->Validation()->IsValid() ? 0 : 1;
}

int FvCliConvert()
{
  TeiProfile profile;
  if (!EiProfileOfName(FvCliArg(3), profile)) {
    FvCliOut(FvTrFmt("Unbekanntes Profil: %s", {FvCliArg(3)}));
    return 2;
  }
  // The conversion needs the invoice, not its rendered pages.
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(FvCliArg(1), false);
  if (!doc->HasInvoice()) {
    FvCliOut(FvTrFmt("Keine E-Rechnung: %s", {FvCliArg(1)}));
    return 1;
  }
  QStringList notes;
  const QByteArray xml = FvConvertInvoice(*doc->Invoice(), profile, &notes);
  return FvCliWriteConverted(FvCliArg(2), EiProfileInfo(profile).Name, xml, notes);
}

int FvCliWriteConverted(const QString& AFileName, const QString& AProfileName, const QByteArray& AXml,
                        const QStringList& ANotes)
{
  FvWriteFileAtomic(AFileName, AXml);
  FvCliOut(QStringLiteral("geschrieben: ") + AFileName + QStringLiteral(" (") + AProfileName + QStringLiteral(")"));
  if (!ANotes.isEmpty()) FvCliOut(QStringLiteral("Hinweise:\r\n") + FvTrimEnd(ANotes.join(QStringLiteral("\r\n"))));
  // The written file stays for inspection; a schema fault of our own output is a failure.
  const QString schemaReport = FvSchemaCheckOfWritten(AXml);
  if (!schemaReport.isEmpty()) {
    FvCliOut(FvTrFmt("Die geschriebene Datei verletzt ihr XML-Schema: %s", {AFileName}));
    FvCliOut(FvTrimEnd(schemaReport));
    return 1;
  }
  return 0;
}

int FvCliZugferd()
{
  if (FvCliArg(1).isEmpty() || FvCliArg(2).isEmpty() || FvCliArg(3).isEmpty())
    throw Exception(QStringLiteral("Aufruf: --zugferd <ein.pdf> <rechnung.xml> <aus.pdf>"));
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(FvCliArg(1));
  QFile xmlFile(FvCliArg(2));
  if (!xmlFile.open(QIODevice::ReadOnly))
    throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht öffnen: %s", {FvCliArg(2), xmlFile.errorString()}));
  const QByteArray xml = xmlFile.readAll();
  QStringList notes;
  FvEmbedInvoice(*doc, xml, &notes);
  doc->SaveTo(FvCliArg(3), false);
  FvCliOut(QStringLiteral("geschrieben: ") + FvCliArg(3));
  if (!notes.isEmpty()) FvCliOut(QStringLiteral("Hinweise:\r\n") + FvTrimEnd(notes.join(QStringLiteral("\r\n"))));
  FvCliOut(FvCheckPdfA(*doc));
  if (doc->HasInvoice() && doc->Validation() && doc->Validation()->IsValid()) return 0;
  FvCliOut(FvTrimEnd(FvValidationReport(*doc)));
  return 1;
}

int FvCliInvoiceFolder()
{
  int valid = 0, count = 0;
  FvCliOut(FvTrimEnd(FvBatchValidateInvoices(FvCliArg(1), true, valid, count)));
  return valid == count ? 0 : 1;
}
