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
