#pragma once
// OIOUBL 2.1 (Denmark): the writer lets the UBL writer write the invoice and rewrites that
// document in place into OIOUBL (header identifiers, Danish identifier schemes, OIOUBL tax
// categories and tax scheme, structured addresses, payment terms with amount, line tax totals
// and the OIOUBL meaning of TaxExclusiveAmount: the total tax). The reader reads an OIOUBL
// document with the UBL reader and undoes the OIOUBL codes, so the model holds EN 16931 values.
//
// Ownership: returned documents and invoices belong to the caller.
// Errors: what the UBL writer, the UBL reader and the decimal arithmetic raise. A failed call
// leaves nothing behind.
// Threads: pure functions; any thread may call them on its own invoice and document.

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QString>
#include <QStringList>
#include <memory>

std::unique_ptr<TeiXmlDocument> EiWriteOioubl(const TeiInvoice& AInvoice, QStringList* AWarnings);
std::unique_ptr<TeiInvoice> EiReadOioubl(const TeiXmlDocument& ADocument);

// EN 16931 tax category -> OIOUBL ("S" StandardRated, "AE" ReverseCharge, else ZeroRated).
QString EiOioublTaxCategory(const QString& ACategory);
// OIOUBL tax category -> EN 16931; an unknown value stays.
QString EiOioublCategoryOf(const QString& AOioublCategory);
// The normalised Danish CVR number ("DK" and 8 digits) of a text, or empty when it is none:
// blanks removed, a leading "DK" in any case removed, then exactly 8 ASCII digits.
QString EiOioublCvr(const QString& AText);
// OIOUBL scheme of a VAT identifier: "DK:CVR", a table country followed by ":VAT", or "EU:VAT".
QString EiOioublVatScheme(const QString& AVatId);
// EAS code -> OIOUBL scheme for an identifier of a party of country ACountry; empty when
// nothing fits.
QString EiOioublScheme(const QString& AEas, const QString& AValue, const QString& ACountry);
// OIOUBL scheme -> EAS code; AValue loses a leading "DK" for "DK:CVR".
QString EiOioublEas(const QString& AScheme, QString& AValue);
