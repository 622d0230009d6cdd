#pragma once
// KSeF (Poland): the writer turns an invoice model into a structured invoice of logical
// structure FA(3); the reader maps a Faktura of any schema version of the family (FA(2), FA(3))
// back. VAT data lives in numbered summary fields (P_13_x, P_14_x), filled from and read into
// the model's VAT breakdown.
//
// The writer never refuses an invoice: special procedures the model cannot express are declared
// as not applying, and what KSeF needs but the invoice lacks gives one German note each in the
// caller's list. The exchange rate to PLN travels in the Extensions key "PL.KursWaluty".
// The reader is lenient: apart from the root test nothing fails.
//
// Ownership: returned documents and invoices belong to the caller.
// Errors: EeiXmlError "Keine KSeF-Rechnung (Faktura)" for another document; EeiDecimalError on
// decimal overflow. A failed call leaves nothing behind.
// Threads: pure functions; any thread may call them on its own invoice and document.

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QString>
#include <QStringList>
#include <memory>

// The FA(3) namespace and the stem shared by all namespaces of the Polish template repository.
inline const QString EiNsKSeFFa3 = QStringLiteral("http://crd.gov.pl/wzor/2025/06/25/13775/");
inline const QString EiNsStemKSeF = QStringLiteral("http://crd.gov.pl/wzor/");

std::unique_ptr<TeiXmlDocument> EiWriteKSeF(const TeiInvoice& AInvoice, QStringList* AWarnings);

// Root Faktura in a namespace that begins (case ignored) with the KSeF stem.
bool EiIsKSeF(const TeiXmlDocument* ADocument);
std::unique_ptr<TeiInvoice> EiReadKSeF(const TeiXmlDocument& ADocument);

// Number texts: rounded half away from zero to 2, 8 or 6 decimals, trailing zeros and a bare
// decimal point removed (12.5, 12, 0); no value counts as zero.
QString EiKSeFAmount(const TeiDecimal& AValue);
QString EiKSeFPrice(const TeiDecimal& AValue);
QString EiKSeFQuantity(const TeiDecimal& AValue);
// The 27 EU member states' codes and "EL" (Greece's VAT prefix); case-sensitive.
bool EiIsEuMember(const QString& ACountryCode);
// The suffix of the summary fields P_13_ and P_14_ for a VAT category (UNCL 5305) and rate.
QString EiKSeFSummaryIndex(const QString& ACategory, const TeiDecimal& ARate, bool AForeignEuBuyer);
// The P_12 rate code for a VAT category and rate; empty when KSeF has none for them.
QString EiKSeFRateCode(const QString& ACategory, const TeiDecimal& ARate, bool AForeignEuBuyer);
// Category and rate of a P_12 code; any other text is a standard rate with the code as number.
void EiKSeFCategoryOfRateCode(const QString& ACode, QString& ACategory, TeiDecimal& ARate);
// The party's Polish tax number: its VAT id without "PL" (or else its tax registration id),
// dashes and blanks removed.
QString EiKSeFNip(const TeiParty& AParty);
// The invoice's VAT rate for a summary index: that of the first standard-rated line that falls
// under it, else the default rate text.
TeiDecimal EiKSeFRateOfIndex(const TeiInvoice& AInvoice, const QString& AIndex, const QString& ADefaultRate);
