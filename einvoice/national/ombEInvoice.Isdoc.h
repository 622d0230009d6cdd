#pragma once
// ISDOC 6.0.2 (Czech Republic): the writer turns an invoice model into an ISDOC invoice, the
// reader maps an ISDOC invoice of any namespace version back. ISDOC has no document-level
// allowances or charges: the writer puts each one on an extra line marked in its Note and the
// reader turns such lines back. The document's UUID travels in the Extensions under "CZ.UUID".
//
// Ownership: returned documents and invoices belong to the caller.
// Errors: EeiXmlError "Keine ISDOC-Datei" for another document; EeiDecimalError on decimal
// overflow. A failed call leaves nothing behind.
// Threads: pure functions; any thread may call them on its own invoice and document.

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QString>
#include <QStringList>
#include <memory>

inline const QString EiNsIsdoc6 = QStringLiteral("http://isdoc.cz/namespace/2013");

std::unique_ptr<TeiXmlDocument> EiWriteIsdoc(const TeiInvoice& AInvoice, QStringList* AWarnings);

// Root Invoice in a namespace that begins (case ignored) with the ISDOC namespace stem.
bool EiIsIsdoc(const TeiXmlDocument* ADocument);
std::unique_ptr<TeiInvoice> EiReadIsdoc(const TeiXmlDocument& ADocument);

// Code maps, exact and case-sensitive; every input, the empty text included, has an answer.
QString EiIsdocDocumentType(const QString& ATypeCode);     // UNTDID 1001 -> DocumentType
QString EiIsdocTypeCode(const QString& ADocumentType);     // DocumentType -> UNTDID 1001
QString EiIsdocPaymentMeans(const QString& AMeansCode);    // UNTDID 4461 -> PaymentMeansCode
QString EiIsdocMeansCode(const QString& APaymentMeans);    // PaymentMeansCode -> UNTDID 4461
// Line1 split into street and building number: the text after the last blank is the number
// when it begins with a digit.
std::pair<QString, QString> EiIsdocStreet(const QString& ALine1);
