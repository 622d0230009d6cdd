#pragma once
// The readable rendering of an invoice: a German, letter-style A4 PDF with header, line table,
// totals with the VAT breakdown, payment, notes and delivery address, a footer on every page.
// It is the visible part of hybrid invoices and the view of XML invoices.
//
// Ownership: the returned document belongs to the caller; it is not saved. The invoice is only
// read. Errors: EpdfError when a font file cannot be read or no font is installed; nothing
// partial is returned. Threads: any thread, one rendering per call.

#include "einvoice/model/ombEInvoice.Decimal.h"

#include <QString>
#include <memory>

class TeiInvoice;
class TpdfDocument;

struct TeiVisualOptions {
  QString FontFile;      // regular text; empty: the installed "Helvetica"
  QString BoldFontFile;  // empty: FontFile when that is set, else the installed bold "Helvetica"
  QString Title;         // header and metadata title; empty: the document type name

  static TeiVisualOptions Default() { return {}; }
};

std::unique_ptr<TpdfDocument> EiRenderInvoice(const TeiInvoice& AInvoice);
std::unique_ptr<TpdfDocument> EiRenderInvoiceWith(const TeiInvoice& AInvoice, const TeiVisualOptions& AOptions);

// "Stk", "Std", "kg", … for UN/ECE Rec. 20 codes; any other code is returned unchanged.
QString EiUnitName(const QString& ACode);
// "Rechnung", "Gutschrift", …; an unknown code gives "Rechnung (<code>)".
QString EiDocumentTypeName(const QString& ACode);

// German number form: thousands grouped with ".", decimal comma, at least AMinDecimals
// decimals. A text that is no number comes back unchanged.
QString EiVisualNumber(const QString& AText, int AMinDecimals);
// Empty for a decimal without value.
QString EiVisualAmount(const TeiDecimal& AValue, int AMinDecimals);
// "dd.mm.yyyy"; empty for a date that is not set.
QString EiVisualDate(double ADate);
