#pragma once
// Finvoice 3.0 (the Finnish banks' e-invoice message): the writer turns an invoice model into a
// Finvoice message without namespace, the reader maps a Finvoice message back. Numbers are
// written with a decimal comma, dates as CCYYMMDD. A payment reference that is neither an RF
// reference nor digits alone is replaced by the ISO 11649 creditor reference formed from it.
//
// Ownership: returned documents and invoices belong to the caller.
// Errors: EeiXmlError "Keine Finvoice-Datei" for another document; EeiDecimalError on decimal
// overflow. A failed call leaves nothing behind.
// Threads: pure functions; any thread may call them on its own invoice and document.

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QString>
#include <QStringList>
#include <memory>

std::unique_ptr<TeiXmlDocument> EiWriteFinvoice(const TeiInvoice& AInvoice, QStringList* AWarnings);

// Root named Finvoice, in any namespace.
bool EiIsFinvoice(const TeiXmlDocument* ADocument);
std::unique_ptr<TeiInvoice> EiReadFinvoice(const TeiXmlDocument& ADocument);

// ISO 11649 creditor reference "RFnn" + body of the text's letters and digits (upper-cased,
// at most 21; "0" when none). Never fails.
QString EiCreditorReference(const QString& AText);
// The reference the writer puts into EpiRemittanceInfoIdentifier: unchanged when it begins
// with "RF" or is 2 to 20 digits, else its creditor reference; empty stays empty.
QString EiFinvoicePaymentReference(const QString& ARemittanceInfo);

// Text forms with a decimal comma (no value counting as zero).
QString EiFinvoiceAmount(const TeiDecimal& AValue);     // 2 decimals exactly
QString EiFinvoiceUnitPrice(const TeiDecimal& AValue);  // at most 5, at least 2 decimals
QString EiFinvoicePercent(const TeiDecimal& AValue);    // at most 3 decimals, no trailing zeros
QString EiFinvoiceQuantity(const TeiDecimal& AValue);   // unrounded, no trailing zeros
// The number of a text: blanks around it trimmed, the first "," read as decimal point.
TeiDecimal EiFinvoiceDecimal(const QString& AText);
// InvoiceTypeCodeUN when given, else "381" for "INV02" and "380" for anything else.
QString EiFinvoiceTypeCode(const QString& AInvoiceTypeCode, const QString& AInvoiceTypeCodeUN);
