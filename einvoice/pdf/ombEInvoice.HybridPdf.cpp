// Making hybrid invoices: embedding the XML, the XMP properties and the PDF/A-3B conversion.

#include "einvoice/pdf/ombEInvoice.HybridPdf.h"

#include "einvoice/pdf/ombEInvoice.Visual.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Xml.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "pdf/pdfa/Folvane.PdfA.Convert.h"
#include "pdf/pdfa/Folvane.PdfA.h"

// The XML bytes are stored as given, and ALevel is not checked against them; the caller must pass
// a level that fits.
void EiEmbedXml(TpdfDocument& ADocument, const QByteArray& AXml, const QString& ALevel, TeiHybridFlavour AFlavour)
{
  QString fileName;
  QString ns;
  QString prefix;
  switch (AFlavour) {
    case hfZugferd2:
      fileName = QStringLiteral("zugferd-invoice.xml");
      ns = EiXmpNsZugferd2;
      prefix = QStringLiteral("zf");
      break;
    case hfZugferd1:
      fileName = QStringLiteral("ZUGFeRD-invoice.xml");
      ns = EiXmpNsZugferd1;
      prefix = QStringLiteral("zf");
      break;
    default:
      // For this flavour the level decides the file name, and that same name is used for the
      // attachment and in the XMP properties, which have to agree.
      fileName = ALevel == QLatin1String("XRECHNUNG") ? QStringLiteral("xrechnung.xml") : QStringLiteral("factur-x.xml");
      ns = EiXmpNsFacturX;
      prefix = QStringLiteral("fx");
      break;
  }
  const QString version = QStringLiteral("1.0");
  // MINIMUM and BASIC WL carry no invoice lines and so are no full equivalent of the visible
  // invoice; they are marked as data, the other levels as an alternative.
  const TpdfAFRelationship relationship =
      ALevel == QLatin1String("MINIMUM") || ALevel == QLatin1String("BASIC WL") ? afrData : afrAlternative;

  // A file that already is a hybrid keeps one invoice: an attachment under another known name
  // would be found first by readers and contradict the new one.
  for (const TpdfAttachment& a : PdfReadAttachments(ADocument))
    for (const char* known : {"factur-x.xml", "xrechnung.xml", "zugferd-invoice.xml"})
      if (a.FileName.compare(QLatin1String(known), Qt::CaseInsensitive) == 0 && a.FileName != fileName)
        PdfRemoveAttachment(ADocument, a.FileName);

  // The loop above leaves an attachment with exactly this name in place and passes it to this
  // call.
  PdfAddAttachment(ADocument, fileName, AXml, QStringLiteral("text/xml"),
                   QStringLiteral("Rechnung als XML (") + ALevel + QLatin1Char(')'), relationship, true);
  TpdfAOptions options = TpdfAOptions::Default();
  options.Part = 3;
  options.Conformance = QStringLiteral("B");
  options.XmpExtra = EiHybridXmpSchema(ns, prefix, fileName, version, ALevel);
  options.Producer = QStringLiteral("ombEInvoice (Folvane)");
  // Conversion comes last, so that it works on the document with the XML already attached. Part 3
  // is needed because it is the PDF/A part that admits XML attachments.
  PdfAConvertWithOptions(ADocument, options);
}

void EiAttachInvoice(TpdfDocument& ADocument, const TeiInvoice& AInvoice, TeiHybridFlavour AFlavour,
                     QStringList* ANotes)
{
  if (AFlavour == hfZugferd1)
    throw EeiXmlError(QStringLiteral("ZUGFeRD 1.0 wird nur gelesen; zum Erzeugen ZUGFeRD 2.x/Factur-X verwenden."));
  // Level and CII scope both derive from the same specification, so the XMP entry and the XML
  // content describe one profile.
  const QString level = EiHybridConformance(AInvoice.Specification);
  // The XML is complete before the document is touched; if the writer throws, the PDF is
  // unchanged.
  const QByteArray xml = EiWriteCii(AInvoice, EiCiiScopeOf(AInvoice.Specification), ANotes)->SaveToBytes(true);
  EiEmbedXml(ADocument, xml, level, AFlavour);
}

QByteArray EiHybridPdf(const TeiInvoice& AInvoice, TeiHybridFlavour AFlavour, QStringList* ANotes)
{
  // The rendered document belongs to this function and is freed on an exception as well.
  const std::unique_ptr<TpdfDocument> doc = EiRenderInvoice(AInvoice);
  EiAttachInvoice(*doc, AInvoice, AFlavour, ANotes);
  return doc->SaveToBytes();
}
