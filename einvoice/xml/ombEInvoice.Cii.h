#pragma once
// UN/CEFACT Cross Industry Invoice D16B: the writer (one for every Factur-X / ZUGFeRD 2.x
// profile and XRechnung CII, kept inside a profile by its scope) and the reader (every profile
// alike: it takes what is there and ignores the rest).
//
// The writer writes the model unchanged: no calculation, validation or defaults. Data the
// scope cannot carry is left out with one German note each in the caller's list.
// The reader never computes totals; the invoice keeps those of its file.
//
// Ownership: returned documents and invoices belong to the caller.
// Errors: EeiXmlError "Kein CII-Rechnungsdokument (CrossIndustryInvoice)" for a document that is
// not CII; inside a CII document nothing fails (unparsable numbers and dates give empty values).
// Threads: any thread; nothing shared besides the read-only allow-lists.

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QString>
#include <QStringList>
#include <memory>

// What a written document may contain. csFull has no restriction; each later level allows
// every level from csMinimum up to itself.
enum TeiCiiScope : int { csFull, csMinimum, csBasicWL, csBasic, csEN16931, csExtended };

// Scope for writing an invoice with this specification identifier: the Factur-X profile
// markers (":minimum", ":basicwl", ":basic", ":extended", case ignored) or exactly the EN 16931
// identifier; anything else (XRechnung, Peppol, empty) is csFull.
TeiCiiScope EiCiiScopeOf(const QString& ASpecification);

// Writes the invoice as a CII document in the scope; ANotes may be nullptr.
std::unique_ptr<TeiXmlDocument> EiWriteCii(const TeiInvoice& AInvoice, TeiCiiScope AScope, QStringList* ANotes);
// The same with AIds written as the specification and process identifiers.
std::unique_ptr<TeiXmlDocument> EiWriteCii(const TeiInvoice& AInvoice, TeiCiiScope AScope, QStringList* ANotes,
                                           const TeiWriteIdentifiers& AIds);

// Root CrossIndustryInvoice in the CII D16B namespace.
bool EiIsCii(const TeiXmlDocument* ADocument);
std::unique_ptr<TeiInvoice> EiReadCii(const TeiXmlDocument& ADocument);

// VAT point date code of the model (UNTDID 2005: 3, 35, 432) to CII's DueDateTypeCode
// (UNTDID 2475: 5, 29, 72) and back; other codes pass unchanged.
QString EiCiiVatDateCode(const QString& ACode);
QString EiCiiVatDateCodeBack(const QString& ACode);
// At least 15 characters, two capitals A-Z, then two digits.
bool EiLooksLikeIban(const QString& AText);

// Registers the CII reader and writer and the ZUGFeRD 1.0 reader (ombEInvoice.Zugferd1.h) with
// the format registry.
// Called once at start-up, before the first read or write.
void EiRegisterCiiFormats();
