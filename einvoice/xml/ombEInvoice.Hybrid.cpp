// Hybrid invoices: conformance levels, the XMP extension fragment and reading the embedded XML.

#include "einvoice/xml/ombEInvoice.Hybrid.h"

#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "einvoice/xml/ombEInvoice.Xml.h"
#include "einvoice/xml/ombEInvoice.Zugferd1.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "pdf/pdfa/Folvane.Metadata.h"

namespace {

QString WithoutUrn(const QString& AId) { return (AId.startsWith(u"urn:") ? AId.mid(4) : AId).toLower(); }

}  // namespace

QString EiHybridConformance(const QString& ASpecification)
{
  const QString s = ASpecification.toLower();
  const QString xrechnung = WithoutUrn(EiSpecXRechnung30);
  const struct {
    QString Fragment;
    const char* Level;
  } tests[] = {
      {WithoutUrn(EiSpecFacturXMinimum), "MINIMUM"},
      {WithoutUrn(EiSpecFacturXBasicWL), "BASIC WL"},  // before BASIC: it contains it
      {WithoutUrn(EiSpecFacturXBasic), "BASIC"},
      {WithoutUrn(EiSpecFacturXExtended), "EXTENDED"},
      {xrechnung.left(xrechnung.lastIndexOf(u'_')), "XRECHNUNG"},
      {QStringLiteral("ferd:crossindustrydocument:invoice:1p0:comfort"), "COMFORT"},
      {QStringLiteral("ferd:crossindustrydocument:invoice:1p0:extended"), "EXTENDED"},
      {QStringLiteral("ferd:crossindustrydocument:invoice:1p0:basic"), "BASIC"},
  };
  if (s.contains(WithoutUrn(EiSpecZugferd2Minimum))) return QStringLiteral("MINIMUM");
  if (s.contains(WithoutUrn(EiSpecZugferd2BasicWL))) return QStringLiteral("BASIC WL");
  for (const auto& t : tests)
    if (s.contains(t.Fragment)) return QString::fromLatin1(t.Level);
  return QStringLiteral("EN 16931");
}

QString EiHybridXmpSchema(const QString& ANamespace, const QString& APrefix, const QString& AFileName,
                          const QString& AVersion, const QString& ALevel)
{
  static const char* const kProperties[4][2] = {
      {"DocumentFileName", "The name of the embedded XML document"},
      {"DocumentType", "The type of the hybrid document in capital letters, e.g. INVOICE or ORDER"},
      {"Version", "The actual version of the standard applying to the embedded XML document"},
      {"ConformanceLevel", "The conformance level of the embedded XML document"},
  };
  QString s = QStringLiteral(
      "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
      "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">"
      "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
      "<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>");
  s += QStringLiteral("<pdfaSchema:namespaceURI>") + ANamespace + QStringLiteral("</pdfaSchema:namespaceURI>");
  s += QStringLiteral("<pdfaSchema:prefix>") + APrefix + QStringLiteral("</pdfaSchema:prefix>");
  s += QStringLiteral("<pdfaSchema:property><rdf:Seq>");
  for (const auto& p : kProperties)
    s += QStringLiteral("<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>%1</pdfaProperty:name>"
                        "<pdfaProperty:valueType>Text</pdfaProperty:valueType><pdfaProperty:category>external</pdfaProperty:category>"
                        "<pdfaProperty:description>%2</pdfaProperty:description></rdf:li>")
             .arg(QLatin1StringView(p[0]), QLatin1StringView(p[1]));
  s += QStringLiteral("</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>");
  s += QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:%1=\"%2\">").arg(APrefix, ANamespace);
  auto prop = [&](const char* AName, const QString& AValue) {
    s += QStringLiteral("<%1:%2>%3</%1:%2>").arg(APrefix, QLatin1StringView(AName), AValue);
  };
  prop("DocumentType", QStringLiteral("INVOICE"));
  prop("DocumentFileName", AFileName);
  prop("Version", AVersion);
  prop("ConformanceLevel", ALevel);
  s += QStringLiteral("</rdf:Description>");
  return s;
}

TeiHybridInfo EiReadHybridInfo(TpdfDocument& ADocument)
{
  TeiHybridInfo info;
  const std::vector<TpdfAttachment> list = PdfReadAttachments(ADocument);
  const TpdfAttachment* chosen = nullptr;
  for (const char* name : {"factur-x.xml", "xrechnung.xml", "zugferd-invoice.xml", "ZUGFeRD-invoice.xml"}) {
    for (const TpdfAttachment& a : list)
      if (a.FileName.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0) {
        chosen = &a;
        break;
      }
    if (chosen) break;
  }
  if (!chosen)
    for (const TpdfAttachment& a : list)
      if (a.FileName.endsWith(u".xml", Qt::CaseInsensitive)) {
        chosen = &a;
        break;
      }
  if (chosen) {
    info.FileName = chosen->FileName;
    info.Found = PdfAttachmentData(ADocument, chosen->FileName, info.Xml);
    if (chosen->HasRelationship) info.Relationship = PdfAFRelationshipName(chosen->Relationship);
  }

  const QString xmp = TpdfMetadata::XmpOf(ADocument);
  for (const char* prefix : {"fx", "zf"}) {
    const QString p = QLatin1StringView(prefix);
    if (info.XmpConformance.isEmpty()) info.XmpConformance = TpdfMetadata::XmpValue(xmp, p + QStringLiteral(":ConformanceLevel"));
    if (info.XmpVersion.isEmpty()) info.XmpVersion = TpdfMetadata::XmpValue(xmp, p + QStringLiteral(":Version"));
    if (info.XmpDocumentType.isEmpty()) info.XmpDocumentType = TpdfMetadata::XmpValue(xmp, p + QStringLiteral(":DocumentType"));
  }
  for (const QString& ns : {EiXmpNsFacturX, EiXmpNsZugferd2, EiXmpNsZugferd1})
    if (xmp.contains(ns)) {
      info.XmpNamespace = ns;
      break;
    }
  TpdfMetadata meta;
  meta.Load(ADocument);
  info.PdfAPart = meta.PdfAPart;
  info.PdfAConformance = meta.PdfAConformance;
  return info;
}

std::unique_ptr<TeiInvoice> EiInvoiceFromPdf(TpdfDocument& ADocument, TeiHybridInfo& AInfo)
{
  AInfo = EiReadHybridInfo(ADocument);
  if (!AInfo.Found) return nullptr;
  const auto xml = TeiXmlDocument::Parse(AInfo.Xml);
  if (EiIsCii(xml.get())) return EiReadCii(*xml);
  if (EiIsUbl(xml.get())) return EiReadUbl(*xml);
  if (EiIsZugferd1(xml.get())) return EiReadZugferd1(*xml);
  return nullptr;
}
