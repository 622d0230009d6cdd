#pragma once
// Facturae 3.2.2 (Spain): the writer turns an invoice model into a Facturae document holding
// one invoice in a batch issued by the seller (unsigned: signing is a later, separate step);
// the reader maps the first invoice of a Facturae document of any 3.x version back. Spanish
// public-sector routing codes travel in the invoice's Extensions under "ES.OficinaContable",
// "ES.OrganoGestor" and "ES.UnidadTramitadora" (the administrative centres of the buyer).
//
// The writer copies the invoice's totals (it computes only the differences and quotients the
// format asks for) and drops what Facturae cannot carry with one German note each. The reader
// takes the totals of its file and computes nothing.
//
// Ownership: returned documents and invoices belong to the caller.
// Errors: EeiXmlError "Keine Facturae-Datei" for another document; EeiDecimalError on decimal
// overflow. A failed call leaves nothing behind.
// Threads: pure functions; any thread may call them on its own invoice and document.

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QString>
#include <QStringList>
#include <memory>

std::unique_ptr<TeiXmlDocument> EiWriteFacturae(const TeiInvoice& AInvoice, QStringList* AWarnings);

// Root Facturae in a namespace that begins (case ignored) with the Facturae stem.
bool EiIsFacturae(const TeiXmlDocument* ADocument);
std::unique_ptr<TeiInvoice> EiReadFacturae(const TeiXmlDocument& ADocument);

// Code maps, exact and case-sensitive; every input, the empty text included, has an answer.
QString EiFacturaePaymentMeans(const QString& AMeansCode);  // UNTDID 4461 -> PaymentMeans
QString EiFacturaeMeansCode(const QString& APaymentMeans);  // PaymentMeans -> UNTDID 4461
QString EiFacturaeUnitOfMeasure(const QString& AUnitCode);  // UN/ECE Rec. 20 -> UnitOfMeasure
QString EiFacturaeUnitCode(const QString& AUnitOfMeasure);  // UnitOfMeasure -> UN/ECE Rec. 20
// "R" for Spain, "U" for another EU member state, "E" otherwise (upper-case codes, exact).
QString EiFacturaeResidenceType(const QString& ACountryCode);
