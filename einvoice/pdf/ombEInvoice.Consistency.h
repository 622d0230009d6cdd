#pragma once
// Does the visible invoice show what its XML says? The main values of an invoice (number,
// dates, parties, VAT id, IBAN, totals, line amounts) are searched on the page text in the
// forms people print them (grouping, decimal comma, "-" for zero cents, month names in several
// languages) and compared with what recognition read from the pages.
//
// Pure functions over the invoice, the layout and the PDF; nothing raises for ordinary input
// (missing data gives a report with Checked false). Any thread with its own objects.

#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Layout.h"
#include "einvoice/model/ombEInvoice.Model.h"

#include <QString>
#include <QStringList>
#include <vector>

class TpdfDocument;

enum TeiConsistencyState : uint8_t { csSame, csDifferent, csNotShown };

struct TeiConsistencyItem {
  TeiFieldKey Key = fkNumber;
  int32_t LineIndex = -1;  // -1: a document value; else the 0-based invoice line
  TeiConsistencyState State = csNotShown;
  QString XmlValue;
  QString PdfValue;
  TeiFieldSource Source;
};

struct TeiConsistencyReport {
  bool Checked = false;
  std::vector<TeiConsistencyItem> Items;  // document values first, then line amounts

  int Count(TeiConsistencyState AState) const;
  int Differences() const { return Count(csDifferent); }
  int NotShown() const { return Count(csNotShown); }
};

// The layout of the document's pages compared without an extraction.
TeiConsistencyReport EiCheckConsistency(TpdfDocument& ADocument, const TeiInvoice* AInvoice);
// AExtraction nil: recognition runs on the layout (no template, no learners).
TeiConsistencyReport EiCompareWithLayout(const TeiInvoice* AInvoice, const TeiDocumentLayout* ALayout,
                                         const TeiExtractedInvoice* AExtraction);

// ----- the comparable forms

// The invoice value of a compared key as text ("2024-03-05", "1234.50", IBANs joined by "|").
QString EiTruthText(const TeiInvoice* AInvoice, TeiFieldKey AKey);
// Tolerant equality of a recognised value and an invoice value.
bool EiTruthSame(TeiFieldKey AKey, const QString& APdfValue, const QString& AXmlValue);
// Whether the page text (compact and letters-only forms) shows the value.
bool EiFoundInText(TeiFieldKey AKey, const QString& AValue, const QString& ACompact, const QString& ALetters);
QString EiTruthAmount(const TeiDecimal& AValue);
QString EiTruthDate(double ADate);
QString EiTruthLetters(const QString& AText);
QString EiSearchLetters(const QString& AText);
// Lower case without blanks and spaces; line breaks stay (one per run).
QString EiCompactText(const QString& AText);
QString EiGroupThousands(const QString& ADigits, const QString& ASeparator);
QStringList EiAmountForms(const QString& AAmount);
QStringList EiDateForms(const QString& AIsoDate);
QStringList EiSearchForms(TeiFieldKey AKey, const QString& AValue);
