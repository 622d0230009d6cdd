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

// ---------------------------------------------------------------------------------------------
// Identifiers. Every finder clears its output first and leaves it empty without a hit.

// An EU, Swiss or British VAT id in compact form ("DE 123 456 789" gives "DE123456789"); no
// check digits tested.
bool EiFindVatId(const QString& AText, QString& AVatId);
// False only when the id's country has a check-digit rule, the number part is all digits of
// the rule's length and its check digits are wrong.
bool EiVatIdCheckOk(const QString& AVatId);
// ISO 13616 mod-97 check of a compact upper-case IBAN of 15 to 34 characters.
bool EiIbanCheckOk(const QString& AIban);
// The first IBAN-shaped group of the upper-cased text that passes the check, without blanks.
bool EiFindIban(const QString& AText, QString& AIban);
// A BIC of 8 or 11 characters: after a BIC/SWIFT label first, then bare.
bool EiFindBic(const QString& AText, QString& ABic);
bool EiFindEmail(const QString& AText, QString& AEmail);
// A German tax number in slash notation or 10 to 13 digits.
bool EiFindTaxNumber(const QString& AText, QString& ATaxNumber);

// ---------------------------------------------------------------------------------------------
// Addresses and countries. Codes are ISO 3166-1 alpha-2.

// The code of a name already normalised without folding; empty when unknown.
QString EiCountryNameLookup(const QString& ANormalizedName);
// A country name in one of the covered languages, or a short code.
QString EiCountryCodeOfName(const QString& AName);
// "D", "AUT", "UK"…; a two-letter text not in the list passes unchanged.
QString EiCountryOfShortCode(const QString& ACode);
// The country of a letter prefix before the postcode ("D-12345 Berlin" gives DE).
QString EiCountryOfPostCodePrefix(const QString& ALine);
// The whole line is a postcode-and-city line; both outputs are cleared first.
bool EiParsePostCodeCity(const QString& ALine, QString& APostCode, QString& ACity);
// A postcode-and-city pair somewhere in the text.
bool EiFindPostCodeCity(const QString& AText, QString& APostCode, QString& ACity);
bool EiLooksLikeStreet(const QString& ALine);
bool EiLooksLikeStreetNumber(const QString& ALine);

// ---------------------------------------------------------------------------------------------
// Units, currencies, document types and text repair.

// The UN/ECE Rec. 20 code of a unit word ("Stk." gives C62); empty when unknown.
QString EiUnitCode(const QString& AWord);
// The ISO 4217 code a text names or shows by sign; empty when none.
QString EiDetectCurrency(const QString& AText);
// "380", "381", "384", "unsupported:" and the trimmed title for documents that are no
// invoice, or empty.
QString EiDocumentTypeOfTitle(const QString& ATitle);
// Runs of three or more single letters joined into words ("R E C H N U N G").
QString EiJoinSpacedLetters(const QString& AText);
// The characters separated by single blanks.
QString EiSpaceLetters(const QString& AText);
// Letters that OCR read in place of digits inside mostly numeric words, repaired.
QString EiFixOcrDigits(const QString& AText);
