#pragma once
// FatturaPA 1.2 (Italy): the writer turns an invoice model into a FatturaElettronica document
// with one body, the reader maps the first body of such a document (any schema version) back.
// Italian values without a model field travel in the invoice's Extensions under "IT." keys
// ("IT.CodiceDestinatario", "IT.ProgressivoInvio", "IT.PECDestinatario", "IT.RegimeFiscale",
// "IT.TipoDocumento", "IT.CodiceCUP", "IT.CodiceCIG", "IT.EsigibilitaIVA", and "IT.Formato"
// from the reader), so a read invoice is written back with its national data.
//
// The writer never refuses an invoice: missing data gets FatturaPA's neutral defaults, and
// data it cannot carry is dropped with one German note each in the caller's list.
// The reader is lenient: apart from the root test nothing fails; it completes the totals the
// format does not carry from the amounts it has.
//
// Ownership: returned documents and invoices belong to the caller.
// Errors: EeiXmlError "Keine FatturaPA-Datei" for another document; EeiDecimalError on decimal
// overflow. A failed call leaves nothing behind.
// Threads: pure functions; any thread may call them on its own invoice and document.

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QString>
#include <QStringList>
#include <memory>

std::unique_ptr<TeiXmlDocument> EiWriteFatturaPA(const TeiInvoice& AInvoice, QStringList* AWarnings);

// Root FatturaElettronica in a namespace that begins (case ignored) with the FatturaPA stem.
bool EiIsFatturaPA(const TeiXmlDocument* ADocument);
std::unique_ptr<TeiInvoice> EiReadFatturaPA(const TeiXmlDocument& ADocument);

// Code maps between the model's code lists and FatturaPA's. Exact, case-sensitive; every
// input, the empty text included, has an answer.
QString EiFatturaPADocumentType(const QString& ATypeCode);  // UNTDID 1001 -> TipoDocumento
QString EiFatturaPATypeCode(const QString& ATipoDocumento);  // TipoDocumento -> UNTDID 1001
QString EiFatturaPAPaymentMode(const QString& AMeansCode);   // UNTDID 4461 -> ModalitaPagamento
QString EiFatturaPAMeansCode(const QString& AModalita);      // ModalitaPagamento -> UNTDID 4461
QString EiFatturaPANatura(const QString& ACategory);         // UNCL 5305 -> Natura, or empty
QString EiFatturaPACategory(const QString& ANatura);         // Natura (may be empty) -> UNCL 5305

// Amount text with exactly two decimals (no value counts as zero).
QString EiFatturaPAAmount(const TeiDecimal& AValue);
// Quantities, prices and line amounts: up to eight decimals, at least two.
QString EiFatturaPAPrice(const TeiDecimal& AValue);
// Latin-1 text for FatturaPA's string types: typographic dashes, quotes, the ellipsis and the
// euro sign replaced by ASCII, tabs and line breaks by blanks, anything else outside Latin-1 by
// "?"; then cut to AMaxLength characters.
QString EiFatturaPAText(const QString& AText, int AMaxLength);
// The ASCII letters and digits of the text; "1" when none.
QString EiFatturaPAAlphanumeric(const QString& AText);
// True for a text of the Italian tax code's form: 11 to 16 capitals A-Z and digits.
bool EiFatturaPAIsTaxCode(const QString& AText);
// EiNationalExtension under its FatturaPA name.
QString EiFatturaPAExtension(const TeiInvoice& AInvoice, const QString& AKey, const QString& ADefault);
