#pragma once
// ebInterface 6.1 (Austria): the writer turns an invoice model into an ebInterface 6.1 document,
// the reader maps a document of any ebInterface version back.
//
// The writer never refuses an invoice: missing data gets ebInterface's neutral fallbacks
// ("00000000" for a missing VAT number, "-" for town and post code, "C62", "S"), and data the
// format cannot carry is dropped; sub-lines give one German note in the caller's list.
// The reader is lenient: apart from the root test nothing fails; it computes the simple totals
// the format does not carry.
//
// Ownership: returned documents and invoices belong to the caller.
// Errors: EeiXmlError "Keine ebInterface-Datei" for another document; EeiDecimalError on
// decimal overflow. A failed call leaves nothing behind.
// Threads: pure functions; any thread may call them on its own invoice and document.

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QString>
#include <QStringList>
#include <memory>

// The ebInterface 6.1 namespace and the base all ebInterface namespaces share (up to the
// version segment, such as "6p1").
inline const QString EiNsEbInterface61 = QStringLiteral("http://www.ebinterface.at/schema/6p1/");
inline const QString EiNsStemEbInterface = QStringLiteral("http://www.ebinterface.at/schema/");

std::unique_ptr<TeiXmlDocument> EiWriteEbInterface(const TeiInvoice& AInvoice, QStringList* AWarnings);

// Root Invoice in a namespace that begins (case ignored) with the ebInterface base.
bool EiIsEbInterface(const TeiXmlDocument* ADocument);
std::unique_ptr<TeiInvoice> EiReadEbInterface(const TeiXmlDocument& ADocument);

// Code maps between the model and ebInterface. Exact, case-sensitive; every input, the empty
// text included, has an answer.
QString EiEbInterfaceDocumentType(const QString& ATypeCode);  // UNTDID 1001 -> DocumentType
QString EiEbInterfaceTypeCode(const QString& ADocumentType);  // DocumentType -> UNTDID 1001

// Amount text: rounded half away from zero to two decimals, exactly two written (no value
// counts as zero): 1234.50, 0.00, -0.01.
QString EiEbInterfaceAmount(const TeiDecimal& AValue);
// Quantity text: rounded to at most four decimals, trailing zeros dropped but two kept:
// 3.00, 2.125, 1.2346.
QString EiEbInterfaceQuantity(const TeiDecimal& AValue);
