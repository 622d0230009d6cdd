#pragma once
// OASIS UBL 2.1 in its EN 16931 binding: the writer turns an invoice model into an Invoice-2
// document (or a CreditNote-2 document for credit notes), the reader maps such a document back
// into a new model. Both work on the model unchanged: no validation, no calculation, no
// defaults; the reader keeps the totals of its file.
//
// Ownership: every returned document or invoice belongs to the caller.
// Errors: the reader raises EeiXmlError for a document that is no UBL invoice or credit note;
// inside one, unparsable numbers, dates and Base64 give empty values. The writer raises no
// errors of its own. A failed call leaves nothing behind.
// Threads: pure functions; any thread may call them on its own invoice and document.

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QString>
#include <memory>

// Writes the credit-note form when the invoice's type code is a credit-note code, else the
// invoice form. AIds, when given, are written as CustomizationID and ProfileID instead of the
// invoice's own. Data UBL cannot carry is dropped with a German note in ANotes (may be nullptr).
std::unique_ptr<TeiXmlDocument> EiWriteUbl(const TeiInvoice& AInvoice, const TeiWriteIdentifiers* AIds = nullptr,
                                           QStringList* ANotes = nullptr);
// Writes the form asked for; the national UBL variants start from this tree and change it.
std::unique_ptr<TeiXmlDocument> EiWriteUblDocument(const TeiInvoice& AInvoice, bool ACredit,
                                                   const TeiWriteIdentifiers* AIds = nullptr, QStringList* ANotes = nullptr);

// True for a root "Invoice" in the Invoice-2 namespace or "CreditNote" in the CreditNote-2
// namespace (exact, case-sensitive); false for nullptr or a document without root.
bool EiIsUbl(const TeiXmlDocument* ADocument);
// A new invoice from a UBL document; EeiXmlError "Kein UBL-Rechnungsdokument
// (Invoice/CreditNote)" when EiIsUbl is false.
std::unique_ptr<TeiInvoice> EiReadUbl(const TeiXmlDocument& ADocument);

// Registers the UBL reader and writer with the format registry. Called once at start-up,
// before the first read or write.
void EiRegisterUblFormat();
