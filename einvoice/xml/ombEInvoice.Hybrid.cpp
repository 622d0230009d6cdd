// Hybrid invoices: conformance levels, the XMP extension fragment and reading the embedded XML.

#include "einvoice/xml/ombEInvoice.Hybrid.h"

#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "einvoice/xml/ombEInvoice.Xml.h"
#include "einvoice/xml/ombEInvoice.Zugferd1.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "pdf/pdfa/Folvane.Metadata.h"

#include <unordered_set>

namespace {

// Works on PDF files that carry an invoice as embedded XML: it derives conformance levels, builds
// the XMP fragment, extracts and reads the attachment, and checks the container. EiReadHybridInfo
// gathers the attachment and the metadata into a TeiHybridInfo, which EiInvoiceFromPdf fills for
// its caller before parsing the XML. The caller can then pass that record, together with the
// invoice's specification identifier, to EiAddHybridFindings. That method compares the two and
// inspects the PDF itself, including a walk through its page tree.
QString WithoutUrn(const QString& AId) { return (AId.startsWith(u"urn:") ? AId.mid(4) : AId).toLower(); }

}  // namespace

// Searches for known identifiers as substrings, so a prefix such as
// "urn:cen.eu:en16931:2017#compliant#" does not matter: followed by "urn:factur-x.eu:1p0:basic" it
// gives "BASIC". Both sides are in lower case, so any new fragment must be too.
QString EiHybridConformance(const QString& ASpecification)
{
  const QString s = ASpecification.toLower();
  // The table below cuts this at its last underscore, leaving "xeinkauf.de:kosit:xrechnung", so
  // that XRechnung identifiers of other versions match as well.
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
  // Anything unmatched, including an empty identifier, counts as the core profile.
  return QStringLiteral("EN 16931");
}

// PDF/A requires properties outside its predefined schemas to be described in the file itself. The
// first element therefore declares the four properties and the second gives their values. Both use
// the same namespace and prefix, which must agree for the declaration to apply.
QString EiHybridXmpSchema(const QString& ANamespace, const QString& APrefix, const QString& AFileName,
                          const QString& AVersion, const QString& ALevel)
{
  // These names must match those passed to prop below; a property written without a declaration
  // here would break PDF/A conformance.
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
    // The arguments are substituted in one pass, so a "%1" inside a value is not replaced again.
    // With prefix "fx" and version "1.0" this yields <fx:Version>1.0</fx:Version>.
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
  // The names form the outer loop, so their order decides and not the order of the attachments:
  // with "ZUGFeRD-invoice.xml" listed before "factur-x.xml", the latter is still chosen.
  for (const char* name : {"factur-x.xml", "xrechnung.xml", "zugferd-invoice.xml", "ZUGFeRD-invoice.xml"}) {
    for (const TpdfAttachment& a : list)
      if (a.FileName.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0) {
        chosen = &a;
        break;
      }
    if (chosen) break;
  }
  // Without a known name the first attachment ending in ".xml" is taken, which need not be an
  // invoice; EiInvoiceFromPdf finds that out from the root element.
  if (!chosen)
    for (const TpdfAttachment& a : list)
      if (a.FileName.endsWith(u".xml", Qt::CaseInsensitive)) {
        chosen = &a;
        break;
      }
  if (chosen) {
    info.FileName = chosen->FileName;
    // FileName is set even if the data cannot be read, so callers must test Found and not the
    // name.
    info.Found = PdfAttachmentData(ADocument, chosen->FileName, info.Xml);
    if (chosen->HasRelationship) info.Relationship = PdfAFRelationshipName(chosen->Relationship);
    info.InNameTree = chosen->InNameTree;
  }

  const QString xmp = TpdfMetadata::XmpOf(ADocument);
  // The XMP data is collected even when no attachment was found. Each field is filled separately,
  // with "fx" taking precedence and "zf" supplying only what is still empty, so one result can mix
  // values of both prefixes.
  for (const char* prefix : {"fx", "zf"}) {
    const QString p = QLatin1StringView(prefix);
    if (info.XmpConformance.isEmpty()) info.XmpConformance = TpdfMetadata::XmpValue(xmp, p + QStringLiteral(":ConformanceLevel"));
    if (info.XmpVersion.isEmpty()) info.XmpVersion = TpdfMetadata::XmpValue(xmp, p + QStringLiteral(":Version"));
    if (info.XmpDocumentType.isEmpty()) info.XmpDocumentType = TpdfMetadata::XmpValue(xmp, p + QStringLiteral(":DocumentType"));
  }
  // A plain text search of the packet, independent of the prefix in use. If several namespaces
  // occur, the first in this order is reported.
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
  // Filled before parsing, so the caller has the attachment and XMP data even when the result is
  // nullptr or the parser throws.
  AInfo = EiReadHybridInfo(ADocument);
  if (!AInfo.Found) return nullptr;
  const auto xml = TeiXmlDocument::Parse(AInfo.Xml);
  if (EiIsCii(xml.get())) return EiReadCii(*xml);
  if (EiIsUbl(xml.get())) return EiReadUbl(*xml);
  if (EiIsZugferd1(xml.get())) return EiReadZugferd1(*xml);
  return nullptr;
}

namespace {

// Pages reached from the tree's root, or -1 when a node is no page or page-tree node, a node
// repeats, or the nesting is deeper than any real file needs.
int64_t CountTreePages(TpdfDocument& ADoc, TpdfObject* ANode, std::unordered_set<const TpdfDict*>& AVisited, int ADepth)
{
  TpdfDict* node = PdfResolveDict(ADoc, ANode);
  // The visited set ends cycles in /Kids and also rejects a page listed twice, which would
  // otherwise be counted twice. The depth limit bounds the recursion on long chains of distinct
  // nodes.
  if (!node || ADepth > 64 || !AVisited.insert(node).second) return -1;
  if (node->IsType(u"Page")) return 1;
  if (!node->IsType(u"Pages")) return -1;
  TpdfArray* kids = PdfDictArray(ADoc, node, "Kids");
  // A missing /Kids is an error, whereas an empty array merely contributes 0 pages.
  if (!kids) return -1;
  int64_t n = 0;
  for (int32_t i = 0; i < kids->Count(); ++i) {
    const int64_t k = CountTreePages(ADoc, kids->GetItem(i), AVisited, ADepth + 1);
    // Passes the failure up at once; adding the -1 to the sum would turn a broken branch into a
    // plausible but wrong count.
    if (k < 0) return -1;
    n += k;
  }
  return n;
}

// The profile a hybrid's XMP must name for the specification identifier, in every generation's
// words (Factur-X, ZUGFeRD 2.0 and 1.0); COMFORT is written as EN 16931.
QString ExpectedLevel(const QString& ASpecification)
{
  const QString s = ASpecification.toLower();
  // Short markers suffice here because only the profile word matters, not the generation.
  // "basicwl" has to be tested before ":basic", which it contains when preceded by a colon.
  // ZUGFeRD 1.0's "…:1p0:comfort" matches no marker and falls through to "EN 16931".
  if (s.contains(u"extended")) return QStringLiteral("EXTENDED");
  if (s.contains(u"basicwl")) return QStringLiteral("BASIC WL");
  if (s.contains(u"minimum")) return QStringLiteral("MINIMUM");
  if (s.contains(u":basic")) return QStringLiteral("BASIC");
  if (s.contains(u"xrechnung")) return QStringLiteral("XRECHNUNG");
  return QStringLiteral("EN 16931");
}

// Compares the pages actually reached with the /Count of the root node; the counts of nested nodes
// are not compared.
bool PageTreeIntact(TpdfDocument& ADoc)
{
  TpdfDict* catalog = ADoc.Catalog();
  TpdfDict* root = catalog ? PdfDictDict(ADoc, catalog, "Pages") : nullptr;
  if (!root) return false;
  std::unordered_set<const TpdfDict*> visited;
  const int64_t pages = CountTreePages(ADoc, catalog->Get("Pages"), visited, 0);
  // The test for pages > 0 is needed beside the comparison: a failed walk and a missing /Count
  // both give -1 and would otherwise count as equal. It also rejects a tree with no pages.
  return pages > 0 && pages == root->IntValue("Count", -1);
}

}  // namespace

void EiAddHybridFindings(TpdfDocument& ADocument, const TeiHybridInfo& AInfo, const QString& ASpecification,
                         TeiValidationResult& AResult)
{
  // A damaged PDF can throw in any of the checks. Findings added up to that point stay in AResult,
  // and the handler at the end adds one more.
  try {
    const QString level = AInfo.XmpConformance.trimmed();
    static const QStringList kLevels = {QStringLiteral("MINIMUM"), QStringLiteral("BASIC WL"), QStringLiteral("BASIC"),
                                        QStringLiteral("EN 16931"), QStringLiteral("COMFORT"), QStringLiteral("EXTENDED"),
                                        QStringLiteral("XRECHNUNG")};
    // The level is judged in three exclusive steps, so a missing or unknown name gives PDF-XMP-1
    // and is not reported again as a mismatch. The comparison is case-sensitive: "Basic" is not a
    // profile name.
    if (level.isEmpty()) {
      AResult.Add(QStringLiteral("PDF-XMP-1"), svError,
                  QStringLiteral("Die XMP-Metadaten nennen kein ConformanceLevel des Rechnungsstandards."), QString(), QString());
    } else if (!kLevels.contains(level)) {
      AResult.Add(QStringLiteral("PDF-XMP-1"), svError,
                  QStringLiteral("Das XMP-ConformanceLevel „%1“ ist kein Profilname (MINIMUM, BASIC WL, BASIC, EN 16931, "
                                 "EXTENDED, XRECHNUNG).").arg(level),
                  QString(), QString());
    } else {
      // COMFORT is ZUGFeRD's older name of EN 16931; an XRechnung may also call itself EN 16931.
      const auto same = [](const QString& A) { return A == u"COMFORT" ? QStringLiteral("EN 16931") : A; };
      const QString expected = ExpectedLevel(ASpecification);
      // Level "COMFORT" agrees with the plain EN 16931 identifier because both sides are
      // normalised. The XRechnung exception works in one direction only: level "XRECHNUNG" on an
      // invoice whose identifier is plain EN 16931 is still a mismatch.
      const bool agrees = same(level) == same(expected) || (expected == u"XRECHNUNG" && level == u"EN 16931");
      if (!agrees)
        AResult.Add(QStringLiteral("PDF-XMP-2"), svError,
                    QStringLiteral("Das XMP-ConformanceLevel „%1“ passt nicht zur Rechnung (Profil %2 laut BT-24).").arg(level, expected),
                    QStringLiteral("BT-24"), QString());
    }
    const QString xmp = TpdfMetadata::XmpOf(ADocument);
    if (!xmp.trimmed().isEmpty()) {
      // Parsed only to see whether it succeeds; the document is discarded. The inner handler turns
      // a parse error into a finding, so the attachment and file checks below still run.
      try {
        TeiXmlDocument::ParseString(xmp);
      } catch (const EeiXmlError& e) {
        AResult.Add(QStringLiteral("PDF-XMP-3"), svError, QStringLiteral("Die XMP-Metadaten sind kein wohlgeformtes XML: ") + e.Message(),
                    QString(), QString());
      }
    }
    // Without a readable attachment, InNameTree says nothing about an invoice, so the check is
    // skipped.
    if (AInfo.Found && !AInfo.InNameTree)
      AResult.Add(QStringLiteral("PDF-EF-1"), svError,
                  QStringLiteral("Die Rechnung „%1“ ist nur über /AF erreichbar, nicht über /Names /EmbeddedFiles.").arg(AInfo.FileName),
                  QString(), QString());
    if (ADocument.Repaired())
      AResult.Add(QStringLiteral("PDF-FILE-1"), svError,
                  QStringLiteral("Die PDF-Datei ist beschädigt: Ihre Querverweise mussten repariert werden."), QString(), QString());
    if (!PageTreeIntact(ADocument))
      AResult.Add(QStringLiteral("PDF-FILE-2"), svError, QStringLiteral("Die PDF-Datei ist beschädigt: Ihr Seitenbaum ist fehlerhaft."),
                  QString(), QString());
  } catch (const std::exception&) {
    // Reached when a check threw, so the checks after that point did not run, and the absence of
    // their findings does not mean they passed.
    AResult.Add(QStringLiteral("PDF-FILE-1"), svError, QStringLiteral("Die PDF-Datei ist beschädigt und lässt sich nicht vollständig lesen."),
                QString(), QString());
  }
}
