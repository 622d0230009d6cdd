#pragma once
// Text parsers of the invoice capture: the one normalisation through which printed labels,
// block words and page text are compared, the address-block words, amounts in national
// styles, percentages and VAT rates, and dates with month names in seven languages.
//
// Pure functions on strings: nothing raises for bad text (false, an empty text or an empty
// decimal). The patterns are compiled once, on first use; any thread may call.

#include "einvoice/model/ombEInvoice.Decimal.h"
#include "einvoice/model/ombEInvoice.Extract.h"

#include <QString>
#include <QStringList>
#include <vector>

// The comparable form of a label or of a line of page text: case folded the same way in
// every locale, umlauts and sharp s spelled out, punctuation as single blanks, trimmed;
// with AFoldAccents also other accents removed.
QString EiNormalizeLabel(const QString& AText, bool AFoldAccents);

// The label tables: printed labels of header fields, line-item columns and total lines in
// seven languages, normalised; each text also folded when folding changes it. Built once on
// first use, then read-only and shared by every thread; callers never change them.
struct TeiLabel {
  TeiFieldKey Key;
  QString Text;
  QString Lang;  // de, en, fr, es, it, nl, pl
  int32_t Weight;
};

enum TeiColumnRole : uint8_t {
  crNone, crPosition, crDescription, crQuantity, crUnit, crUnitPrice, crDiscount, crVat, crAmount, crArticle, crIgnore
};

struct TeiColumnLabel {
  TeiColumnRole Role;
  QString Text;
  QString Lang;
};

enum TeiTotalKind : uint8_t { tkNet, tkTax, tkGross, tkPayable, tkPrepaid, tkRounding, tkAllowance, tkCharge, tkSubtotal };

struct TeiTotalLabel {
  TeiTotalKind Kind;
  QString Text;
  QString Lang;
  int32_t Weight;
};

const std::vector<TeiLabel>& EiFieldLabels();
const std::vector<TeiColumnLabel>& EiColumnLabels();
const std::vector<TeiTotalLabel>& EiTotalLabels();

// Words that open an address block, normalised without accent folding; a new list per call.
QStringList EiBuyerBlockWords();
QStringList EiDeliveryBlockWords();
QStringList EiSellerBlockWords();

enum TeiDecimalStyle : uint8_t { dsAuto, dsComma, dsPoint };

// The text without currency signs and codes, no-break spaces as blanks, trimmed.
QString EiStripCurrency(const QString& AText);
// Whether the stripped text is a plain amount.
bool EiLooksLikeAmount(const QString& AText);
// The amount in the text under the decimal style; AValue is empty unless the result is true.
bool EiParseAmount(const QString& AText, TeiDecimalStyle AStyle, TeiDecimal& AValue);
bool EiParseAmountWithComma(const QString& AText, bool ADecimalComma, TeiDecimal& AValue);
// A digit followed, after optional blanks, by a percent sign.
bool EiHasPercent(const QString& AText);
// The first VAT rate of the text ("19 %", "MwSt. 19"); ARate is empty unless true.
bool EiFindVatRate(const QString& AText, TeiDecimal& ARate);
// The decimal style the lines' amounts vote for; dsAuto on a tie.
TeiDecimalStyle EiGuessDecimalStyle(const QStringList& ALines);

// Month 1 to 12 of a name or abbreviation in German, English, French, Spanish, Italian, Dutch
// or Polish (genitive); 0 when none.
int EiMonthOfName(const QString& AName);
// The month names of a language ("de", "en", "fr", "es", "it", "nl", "pl"), normalised and
// accent-folded; empty for another code.
QStringList EiMonthNames(const QString& ALang);
// "yyyy-mm-dd" of a numeric or month-name date between 1990 and 2100; AIso is empty unless
// the result is true. AMonthFirst reads d/m/y slash dates as m/d/y.
bool EiParseDate(const QString& AText, bool AMonthFirst, QString& AIso);
// Day-first, then month-first; AIso is left unchanged on failure.
bool EiParseDateText(const QString& AText, QString& AIso);
// Whether the trimmed text has the shape of a date (not checked to exist).
bool EiLooksLikeDate(const QString& AText);
