#pragma once
// Hybrid invoices: PDF files that carry the invoice as an embedded XML file (ZUGFeRD 2.x,
// Factur-X, XRechnung in a PDF; ZUGFeRD 1.0 read only). The reading side: the conformance
// level of a specification identifier, the XMP extension fragment, and finding and reading the
// embedded invoice with its XMP data.
//
// Ownership: EiInvoiceFromPdf returns an invoice the caller owns. Errors: reading raises no
// error of its own; parser and reader errors of a malformed embedded file pass to the caller.
// Threads: as the document.

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "pdf/core/Folvane.Document.h"

#include <QByteArray>
#include <QString>
#include <memory>

enum TeiHybridFlavour : uint8_t { hfFacturX = 0, hfZugferd2 = 1, hfZugferd1 = 2 };

struct TeiHybridInfo {
  bool Found = false;   // an invoice attachment was chosen and its data read
  QString FileName;
  QByteArray Xml;
  QString XmpNamespace;  // the hybrid XMP namespace found in the packet, else empty
  QString XmpConformance;
  QString XmpVersion;
  QString XmpDocumentType;
  QString Relationship;  // AFRelationship name; empty when the file specification has none
  bool InNameTree = false;  // the chosen attachment is listed in /Names /EmbeddedFiles
  int32_t PdfAPart = 0;
  QString PdfAConformance;
};

// "MINIMUM", "BASIC WL", "BASIC", "EXTENDED", "XRECHNUNG", "COMFORT" or "EN 16931".
QString EiHybridConformance(const QString& ASpecification);
// The two rdf:Description elements (extension schema and property values) for the XMP packet.
QString EiHybridXmpSchema(const QString& ANamespace, const QString& APrefix, const QString& AFileName,
                          const QString& AVersion, const QString& ALevel);
// The invoice attachment (known names first, else the first ".xml"), its data and the XMP data.
TeiHybridInfo EiReadHybridInfo(TpdfDocument& ADocument);
// The invoice read from the embedded XML (CII, UBL or ZUGFeRD 1.0); nullptr when there is no
// invoice attachment or its syntax is none of these.
std::unique_ptr<TeiInvoice> EiInvoiceFromPdf(TpdfDocument& ADocument, TeiHybridInfo& AInfo);

// The container checks of a hybrid invoice, added to AResult: the XMP ConformanceLevel is one
// of the profile names and agrees with the invoice's specification identifier (PDF-XMP-1,
// PDF-XMP-2), the XMP packet is well-formed (PDF-XMP-3), the invoice is reachable through
// /Names /EmbeddedFiles and not only through /AF (PDF-EF-1), the cross-reference table needed
// no repair (PDF-FILE-1) and the page tree is intact (PDF-FILE-2). Never raises.
void EiAddHybridFindings(TpdfDocument& ADocument, const TeiHybridInfo& AInfo, const QString& ASpecification,
                         TeiValidationResult& AResult);
