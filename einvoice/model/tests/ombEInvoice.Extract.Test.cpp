// The capture result: fields, corrections, recomputed totals, checks, mapping to an invoice
// and drafts.
#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "platform/testing/FvTestUtil.h"

#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The milliseconds are not zero, so a time stamp that lost them would no longer compare equal.
const QDateTime kT0(QDate(2026, 3, 1), QTime(9, 30, 15, 123));

// A capture whose clock is fixed and ticks one second per reading, with a fixed case locale.
std::unique_ptr<TeiExtractedInvoice> NewCapture(const QLocale& ALocale = QLocale(QLocale::German, QLocale::Germany))
{
  auto c = std::make_unique<TeiExtractedInvoice>();
  // The counter is shared, so copies of the clock function go on from one count. The first reading
  // gives kT0, the second one second later, and a test can tell from the stamp how often the clock
  // was read.
  auto tick = std::make_shared<int>(0);
  c->Clock = [tick] { return kT0.addSecs((*tick)++); };
  c->CaseLocale = ALocale;
  return c;
}

// A manual field is not subject to the confidence check, so captures built from these values raise
// no "uncertain" warnings.
TeiField Value(const QString& AText) { return TeiField::Manual(AText); }

// A null rate or net amount leaves the field unset, which is not the same as setting it to empty
// text. The capture owns the line; the pointer returned is for further changes.
TeiExtractedLine* AddLine(TeiExtractedInvoice& C, const char* ADescription, const char* AQuantity, const char* APrice,
                          const char* ARate, const char* ANet = nullptr)
{
  TeiExtractedLine* line = C.AddLine();
  line->Fields[lkDescription] = Value(QString::fromUtf8(ADescription));
  line->Fields[lkQuantity] = Value(QString::fromUtf8(AQuantity));
  line->Fields[lkUnit] = Value(QStringLiteral("C62"));
  line->Fields[lkUnitPrice] = Value(QString::fromUtf8(APrice));
  if (ARate) line->Fields[lkVatRate] = Value(QString::fromUtf8(ARate));
  if (ANet) line->Fields[lkNetAmount] = Value(QString::fromUtf8(ANet));
  return line;
}

// A capture that passes every check for every target: one line 2 x 50 at 19 %.
void FillComplete(TeiExtractedInvoice& C)
{
  // The amounts belong together: 2 x 50 is 100.00 net, 19 % of it is 19.00, and the gross and
  // payable amounts are 119. Changing one of them brings mismatch issues into the cases built on
  // this capture.
  const std::pair<TeiFieldKey, const char*> values[] = {
      {fkDocumentType, "380"}, {fkNumber, "R-1"}, {fkIssueDate, "2026-02-27"}, {fkCurrency, "EUR"},
      {fkBuyerReference, "04011000-12345-34"}, {fkIban, "DE02 1203 0000 0000 2020 51"}, {fkSellerName, "Lieferant GmbH"},
      {fkSellerPostCode, "10115"}, {fkSellerCity, "Berlin"}, {fkSellerCountry, "DE"}, {fkSellerVatId, "DE123456789"},
      {fkSellerEmail, "rechnung@lieferant.de"}, {fkSellerPhone, "+49 30 1234"}, {fkSellerContact, "Frau Muster"},
      {fkSellerElectronicAddress, "rechnung@lieferant.de"}, {fkBuyerName, "Kunde AG"}, {fkBuyerPostCode, "80331"},
      {fkBuyerCity, "München"}, {fkBuyerCountry, "DE"}, {fkBuyerElectronicAddress, "0204:991-12345-67"},
      {fkNetTotal, "100.00"}, {fkTaxTotal, "19.00"}, {fkGrossTotal, "119.00"}, {fkPayable, "119"},
  };
  for (const auto& [key, text] : values) C.Fields[key] = Value(QString::fromUtf8(text));
  AddLine(C, "Beratung", "2", "50", "19", "100.00");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fields and keys

// Insert, delete and swap keep the other lines and ignore indexes outside the list.
TEST(EiCaptureLines, InsertDeleteAndSwap)
{
  TeiExtractedInvoice c;
  AddLine(c, "A", "1", "1", nullptr);
  AddLine(c, "C", "1", "1", nullptr);
  const auto names = [&] {
    QStringList out;
    for (const auto& l : c.Lines()) out << l->Description();
    return out.join(u',');
  };
  // Insert moves an index outside the list to its nearest end: 99 appends "D" to three lines, and
  // -3 puts "0" in front. Swap and delete do nothing with such an index.
  c.InsertLine(1)->Fields[lkDescription] = Value(QStringLiteral("B"));
  c.InsertLine(99)->Fields[lkDescription] = Value(QStringLiteral("D"));
  c.InsertLine(-3)->Fields[lkDescription] = Value(QStringLiteral("0"));
  EXPECT_EQ(names(), QStringLiteral("0,A,B,C,D"));
  c.SwapLines(0, 4);
  // With five lines, index 5 is just past the end, so only the swap of 0 and 4 takes effect.
  c.SwapLines(0, 5);
  c.SwapLines(-1, 0);
  EXPECT_EQ(names(), QStringLiteral("D,A,B,C,0"));
  c.DeleteLine(4);
  // The first call removed the last line, so index 4 is now outside the list and the second call
  // changes nothing.
  c.DeleteLine(4);
  c.DeleteLine(-1);
  EXPECT_EQ(names(), QStringLiteral("D,A,B,C"));
}

TEST(EiCaptureFields, GetDecimalAndKeys)
{
  TeiExtractedInvoice c;
  EXPECT_EQ(c.Get(fkNumber), QString());
  c.SetRecognized(fkNumber, QString(), EiNoSource(), QStringLiteral("Nr."), QStringLiteral("label"), 80);
  EXPECT_EQ(c.Get(fkNumber), QString());
  // Amounts are stored in invariant form, with a decimal point and no grouping. The display form
  // "1.234,50" is kept as text but has no decimal value. SetRecognized also limits the confidence
  // of 140 to 100.
  c.SetRecognized(fkGrossTotal, QStringLiteral("1.234,50"), EiNoSource(), {}, {}, 140);
  EXPECT_TRUE(c.Fields[fkGrossTotal].Decimal().IsEmpty());
  EXPECT_EQ(c.Fields[fkGrossTotal].Confidence, 100);
  // The factory leaves the rule empty; it is SetManual on the capture that writes "manual".
  EXPECT_EQ(TeiField::Manual(QStringLiteral("x")).Rule, QString());
  // The date is read only from a field that has been set. Here the text is a valid date but the
  // state is not, so the result is 0.
  TeiField unset;
  unset.Value = QStringLiteral("2026-01-02");
  EXPECT_EQ(unset.DateValue(), 0);
  EXPECT_TRUE(c.Modified.isValid());
  EXPECT_EQ(c.TextSource, tsNone);
  EXPECT_TRUE(c.DecimalComma);

  TeiFieldKey key;
  EXPECT_TRUE(EiFieldKeyOfName(QStringLiteral("sellerElectronicScheme"), key));
  EXPECT_EQ(key, fkSellerElectronicScheme);
  // Key names are case-sensitive and start in lower case.
  EXPECT_FALSE(EiFieldKeyOfName(QStringLiteral("Number"), key));
  EXPECT_EQ(EiFieldKeyName(fkPayable), QStringLiteral("payable"));
  EXPECT_EQ(EiLineKeyLabel(lkVatRate), QStringLiteral("USt-%"));
  // The category follows the value of the rate and not its text: any form of zero gives "Z", a
  // positive rate such as 7 gives "S", and no rate gives no category.
  EXPECT_EQ(EiVatCategoryOfRate(EiDecimalOf(QStringLiteral("0.00"))), QStringLiteral("Z"));
  EXPECT_EQ(EiVatCategoryOfRate(EiDecimalOf(QStringLiteral("7"))), QStringLiteral("S"));
  EXPECT_EQ(EiVatCategoryOfRate(TeiDecimal()), QString());
}

struct TAmountCase { const char* Name; const char* Amount; const char* Text; };
// The display form has two decimals, a comma and points between groups of three, and it rounds
// 0.005 up to 0,01. An empty amount stays blank instead of showing 0,00.
const TAmountCase kAmountCases[] = {
    {"Millions", "1234567.5", "1.234.567,50"}, {"NegativeCents", "-0.5", "-0,50"},     {"Whole", "12", "12,00"},
    {"Thousand", "-1000", "-1.000,00"},        {"RoundsHalfUp", "0.005", "0,01"},      {"Empty", "", ""},
};
class EiFormatAmountTest : public testing::TestWithParam<TAmountCase> {};
TEST_P(EiFormatAmountTest, GermanDisplayForm)
{
  EXPECT_EQ(EiFormatAmount(EiDecimalOf(QString::fromUtf8(GetParam().Amount))), QString::fromUtf8(GetParam().Text));
}
INSTANTIATE_TEST_SUITE_P(Capture, EiFormatAmountTest, testing::ValuesIn(kAmountCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiCaptureFields, SetManualKeepsThePlaceOnlyWhileTheValueStillOccurs)
{
  auto c = NewCapture();
  const TeiFieldSource place = EiSource(0, {0.1, 0.1, 0.3, 0.12});
  c->SetRecognized(fkNumber, QStringLiteral("4711"), place, QStringLiteral("Rechnung Nr. 4711"), QStringLiteral("label"), 90);
  // The blanks stay in the stored value but are ignored in the search for it in the source text,
  // so "4711" is still found in "Rechnung Nr. 4711" and the place is kept.
  c->SetManual(fkNumber, QStringLiteral(" 4711 "));
  EXPECT_EQ(c->Fields[fkNumber].Source, place);
  EXPECT_EQ(c->Fields[fkNumber].Value, QStringLiteral(" 4711 "));
  EXPECT_EQ(c->Fields[fkNumber].Rule, QStringLiteral("manual"));
  EXPECT_EQ(c->Fields[fkNumber].Confidence, 100);
  // Equal to the first clock reading, so SetRecognized above did not take one.
  EXPECT_EQ(c->Modified, kT0);
  c->SetManual(fkNumber, QStringLiteral(" 4711 "));  // unchanged: no new stamp
  EXPECT_EQ(c->Modified, kT0);
  c->SetManual(fkNumber, QStringLiteral("RECHNUNG NR"));  // found again in another case
  EXPECT_EQ(c->Fields[fkNumber].Source, place);
  c->SetManual(fkNumber, QStringLiteral("4712"));
  // "4712" does not occur in the recognised text, so the place and the source text would point at
  // something else and are both dropped.
  EXPECT_FALSE(c->Fields[fkNumber].Source.HasValue());
  EXPECT_EQ(c->Fields[fkNumber].SourceText, QString());
  // Three real changes read the clock three times, at 0, 1 and 2 seconds. Had the unchanged value
  // been stamped as well, this would be 3.
  EXPECT_EQ(c->Modified, kT0.addSecs(2));
}

// Lower-casing follows the locale the capture is given: under Turkish rules "I" lowers to a
// dotless i, so a correction typed in lower case no longer matches the printed capitals.
TEST(EiCaptureFields, SetManualLowerCasesWithTheGivenLocale)
{
  const TeiFieldSource place = EiSource(0, {0.1, 0.1, 0.3, 0.12});
  for (const auto& [locale, kept] : {std::pair{QLocale(QLocale::German, QLocale::Germany), true},
                                     std::pair{QLocale(QLocale::Turkish, QLocale::Turkey), false}}) {
    auto c = NewCapture(locale);
    c->SetRecognized(fkSellerCity, QStringLiteral("ISTANBUL"), place, QStringLiteral("ISTANBUL"), {}, 90);
    c->SetManual(fkSellerCity, QStringLiteral("istanbul"));
    EXPECT_EQ(c->Fields[fkSellerCity].Source.HasValue(), kept) << locale.name().toStdString();
  }
}

// ---------------------------------------------------------------------------------------------
// Recomputed totals

struct TNetCase { const char* Name; const char* Quantity; const char* Price; const char* Base; const char* Discount; const char* Charge; const char* Net; };
// Net is quantity times price, divided by the base quantity, less the discount, plus the charge.
// For 250 pieces at 12.50 per 100 that is 31.25. A discount is always subtracted, whatever its
// sign, so -1 turns 29.97 into 28.97; a charge keeps its sign. A base quantity of 0 is ignored
// rather than divided by. Without a readable quantity and price the result is empty, not zero.
const TNetCase kNetCases[] = {
    {"Plain", "3", "9.99", nullptr, nullptr, nullptr, "29.97"},
    {"DiscountSignIgnored", "3", "9.99", nullptr, "-1", nullptr, "28.97"},
    {"ChargeSignKept", "3", "9.99", nullptr, nullptr, "-1", "28.97"},
    {"BaseQuantity", "250", "12.50", "100", nullptr, nullptr, "31.25"},
    {"BaseZeroIgnored", "2", "1.255", "0", nullptr, nullptr, "2.51"},
    {"NoQuantity", nullptr, "9.99", nullptr, nullptr, nullptr, ""},
    {"PriceNotInvariant", "1", "9,99", nullptr, nullptr, nullptr, ""},
};
class EiComputedNetTest : public testing::TestWithParam<TNetCase> {};
TEST_P(EiComputedNetTest, FromTheColumns)
{
  TeiExtractedLine line;
  const auto set = [&](TeiLineKey AKey, const char* AText) {
    // A null column stays unset, which is how the rows tell a missing value from a zero.
    if (AText) line.Fields[AKey] = TeiField::Manual(QString::fromUtf8(AText));
  };
  set(lkQuantity, GetParam().Quantity);
  set(lkUnitPrice, GetParam().Price);
  set(lkBaseQuantity, GetParam().Base);
  set(lkDiscount, GetParam().Discount);
  set(lkCharge, GetParam().Charge);
  EXPECT_EQ(EiDecimalText(line.ComputedNet()), QString::fromUtf8(GetParam().Net));
}
INSTANTIATE_TEST_SUITE_P(Capture, EiComputedNetTest, testing::ValuesIn(kNetCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiCaptureTotals, TaxSharesOneBasePerRateAndPayableWithoutLines)
{
  // "19" and "19.00" fall into the same VAT group, and the allowance lowers its base: 100 + 100 -
  // 10 = 190, of which 19 % is 36.1, so 226.1 is payable.
  TeiExtractedInvoice c;
  AddLine(c, "A", "1", "100", "19");
  AddLine(c, "B", "1", "100", "19.00");
  TeiExtractedAllowance allowance;
  allowance.Amount = Value(QStringLiteral("10"));
  allowance.VatRate = Value(QStringLiteral("19"));
  c.Allowances().push_back(allowance);
  EXPECT_EQ(EiDecimalText(c.ComputedTaxTotal()), QStringLiteral("36.1"));
  EXPECT_EQ(EiDecimalText(c.ComputedNetTotal()), QStringLiteral("190"));
  EXPECT_EQ(EiDecimalText(c.ComputedPayable()), QStringLiteral("226.1"));

  // Without lines the line total is a zero that has a value, so the payable amount can still be
  // worked out: 0 - 50 + 0.01 = -49.99.
  TeiExtractedInvoice empty;
  empty.Fields[fkPrepaid] = Value(QStringLiteral("50"));
  empty.Fields[fkRounding] = Value(QStringLiteral("0.01"));
  EXPECT_TRUE(empty.ComputedLineTotal().HasValue());
  EXPECT_EQ(EiDecimalText(empty.ComputedPayable()), QStringLiteral("-49.99"));
}

// ---------------------------------------------------------------------------------------------
// Checks

namespace {

// One issue as "severity code detail field|line args": short enough to list expected orders.
std::string Describe(const TeiIssue& I)
{
  // The detail may be empty, and its separating blank stays: the OCR warning reads "W ocr " and an
  // unsupported type has two blanks before its field. The expected strings must keep them.
  QString s = QStringLiteral("%1 %2 %3").arg(I.Severity == isError ? QStringLiteral("E") : QStringLiteral("W")).arg(I.Code, I.Detail);
  if (I.HasField) s += u' ' + EiFieldKeyName(I.Field);
  // A line index of -1 marks an issue about the whole document. Other indexes are printed counting
  // from zero.
  if (I.Line >= 0) s += QStringLiteral(" line%1").arg(I.Line);
  if (!I.Args.isEmpty()) s += QStringLiteral(" [") + I.Args.join(u'|') + u']';
  return s.toStdString();
}

std::vector<std::string> DescribeAll(const std::vector<TeiIssue>& AIssues)
{
  std::vector<std::string> r;
  for (const TeiIssue& i : AIssues) r.push_back(Describe(i));
  return r;
}

}  // namespace

TEST(EiCaptureIssues, EmptyCaptureListsEveryCheckInOrder)
{
  TeiExtractedInvoice c;
  // Order is part of what is checked, since the lists are compared element by element. These
  // twelve are expected for each target, ahead of the address checks and those that depend on the
  // target.
  const std::vector<std::string> common = {
      "E missing field documentType", "E missing field number", "E missing field issueDate",
      "E missing field currency", "E missing field sellerName", "E missing field sellerCountry",
      "E missing field buyerName", "E missing field buyerCountry", "E missing field netTotal",
      "E missing field grossTotal", "E missing field payable", "E missing sellerTaxOrVat sellerVatId"};
  std::vector<std::string> xr = common;
  // For XRechnung an incomplete seller address is an error; in the ZUGFeRD list below it is only a
  // warning. The buyer address is a warning in both.
  for (const char* s : {"E missing sellerAddress sellerCity", "W missing buyerAddress buyerCity",
                        "E missing xrBuyerRef buyerReference", "E missing xrSellerEmail sellerEmail",
                        "W missing xrSellerContact sellerContact", "W missing xrSellerPhone sellerPhone",
                        "W missing xrSellerElectronic sellerElectronicAddress",
                        "W missing xrBuyerElectronic buyerElectronicAddress", "E missing xrPayment iban",
                        "E missing noLines"})
    xr.push_back(s);
  std::vector<std::string> zugferd = common;
  for (const char* s : {"W missing sellerAddress sellerCity", "W missing buyerAddress buyerCity", "E missing noLines"})
    zugferd.push_back(s);
  EXPECT_EQ(DescribeAll(c.Issues(etXRechnungUbl)), xr);
  EXPECT_EQ(DescribeAll(c.Issues(etXRechnungCii)), xr);
  EXPECT_EQ(DescribeAll(c.Issues(etZugferd)), zugferd);
  const auto issues = c.Issues(etXRechnungCii);
  EXPECT_EQ(issues[0].Text, QStringLiteral("Dokumentart fehlt (Rechnung oder Gutschrift)."));
  EXPECT_EQ(issues[1].Text, QStringLiteral("Rechnungsnummer fehlt."));
  // Index 12 is the first entry after the twelve common ones. The wording depends on the target
  // too: only XRechnung names the rule numbers.
  EXPECT_EQ(issues[12].Text, QStringLiteral("Verkäufer: Anschrift unvollständig (PLZ, Ort; BR-DE-3/4)."));
  EXPECT_EQ(c.Issues(etZugferd)[12].Text, QStringLiteral("Verkäufer: Anschrift unvollständig (PLZ, Ort)."));
  EXPECT_EQ(issues.back().Line, -1);
  EXPECT_FALSE(issues.back().HasField);

  // The OCR warning goes ahead of the missing fields, so the user reads the cause before its
  // effects.
  c.NeedsOcr = true;
  const auto ocr = c.Issues(etZugferd);
  EXPECT_EQ(Describe(ocr[0]), "W ocr ");
  EXPECT_EQ(Describe(ocr[1]), "E missing field documentType");
  // Category AE needs an exemption reason, and that issue is placed even before the OCR warning.
  c.VatCategory = QStringLiteral("AE");
  EXPECT_EQ(Describe(c.Issues(etZugferd)[0]), "E missing vatExemptionReason taxTotal");
  EXPECT_EQ(Describe(c.Issues(etZugferd)[1]), "W ocr ");
  EXPECT_EQ(c.Issues(etZugferd)[1].Text,
            QStringLiteral("Das Dokument enthält keine Textebene. Texterkennung (OCR) oder manuelle Erfassung nötig."));
}

struct TIssueCase {
  const char* Name;
  std::function<void(TeiExtractedInvoice&)> Change;  // applied to the complete capture
  TeiTarget Target;
  std::vector<std::string> Expected;  // every issue, in order
  const char* FirstText;              // the first issue's text, when given
};

// Many rows sit on a boundary: confidence 59 warns and 60 does not, a net total of 100.004 passes
// against 100.00 while 100.01 fails. A text that is no amount gives one format issue and no
// mismatch on top. A wrong line net carries on into the totals: with 99.99 the tax is 18.9981,
// rounded to 19.00, so the tax total still fits, but net is expected as 99.99 and gross and
// payable as 118.99.
const TIssueCase kIssueCases[] = {
    {"CompleteHasNone", [](TeiExtractedInvoice&) {}, etXRechnungUbl, {}, nullptr},
    {"PartialInvoiceUnsupported", [](TeiExtractedInvoice& C) { C.Fields[fkDocumentType] = Value(QStringLiteral("326")); },
     etZugferd, {"E unsupported  documentType [326]"},
     "Dokumentart 326 wird nicht unterstützt (nur Rechnung 380 und Gutschrift 381). Anzahlungs-, Schluss- und "
     "Korrekturrechnungen bitte manuell behandeln."},
    {"SelfBilledSupported", [](TeiExtractedInvoice& C) { C.Fields[fkDocumentType] = Value(QStringLiteral("389")); },
     etXRechnungUbl, {}, nullptr},
    {"CorrectedInvoiceUnsupported", [](TeiExtractedInvoice& C) { C.Fields[fkDocumentType] = Value(QStringLiteral("384")); },
     etXRechnungCii, {"E unsupported  documentType [384]"}, nullptr},
    {"Confidence59Uncertain",
     [](TeiExtractedInvoice& C) {
       // The order reference is optional, so the warning about its confidence stands alone without
       // a "missing" issue.
       C.SetRecognized(fkOrderReference, QStringLiteral("B-7"), EiNoSource(), QStringLiteral("Best. B-7"), {}, 59);
     },
     etZugferd, {"W uncertain field orderReference [Best. B-7|59]"}, "Bestellnummer: unsicher erkannt („Best. B-7“, 59 %)."},
    {"Confidence60Certain",
     [](TeiExtractedInvoice& C) { C.SetRecognized(fkOrderReference, QStringLiteral("B-7"), EiNoSource(), {}, {}, 60); },
     etZugferd, {}, nullptr},
    {"ManualLowConfidenceCertain",
     [](TeiExtractedInvoice& C) {
       C.Fields[fkOrderReference] = Value(QStringLiteral("B-7"));
       // Lowered on purpose after the field was set by hand: the manual state decides, not the
       // number.
       C.Fields[fkOrderReference].Confidence = 10;
     }, etZugferd, {}, nullptr},
    {"RequiredSetButEmptyOnlyMissing",
     [](TeiExtractedInvoice& C) { C.SetRecognized(fkNumber, QString(), EiNoSource(), {}, {}, 10); }, etZugferd,
     {"E missing field number"}, "Rechnungsnummer fehlt."},
    {"GrossWithCommaIsFormatNotMismatch",
     [](TeiExtractedInvoice& C) { C.Fields[fkGrossTotal] = Value(QStringLiteral("119,00")); }, etZugferd,
     {"E format amount grossTotal"}, "Bruttobetrag: kein gültiger Betrag."},
    {"BadDate", [](TeiExtractedInvoice& C) { C.Fields[fkDueDate] = Value(QStringLiteral("31.02.2026")); }, etZugferd,
     {"E format date dueDate"}, "Fällig am: kein gültiges Datum (JJJJ-MM-TT)."},
    {"NetWithinRounding", [](TeiExtractedInvoice& C) { C.Fields[fkNetTotal] = Value(QStringLiteral("100.004")); },
     etZugferd, {}, nullptr},
    {"NetMismatch", [](TeiExtractedInvoice& C) { C.Fields[fkNetTotal] = Value(QStringLiteral("100.01")); }, etZugferd,
     {"E mismatch total netTotal [100,01|100,00]"}, "Nettobetrag: erkannt 100,01, berechnet 100,00."},
    {"ExemptionReasonBlank",
     [](TeiExtractedInvoice& C) {
       // The totals remain valid because the line still has its own rate of 19 %. The reason
       // consists of blanks only, which counts as missing.
       C.VatCategory = QStringLiteral("E");
       C.VatExemptionReason = QStringLiteral("   ");
     },
     etZugferd, {"E missing vatExemptionReason taxTotal"}, "Steuerbefreiung: Befreiungsgrund fehlt (z. B. „Kleinunternehmer gemäß § 19 UStG“)."},
    {"CategoryZNeedsNoReason", [](TeiExtractedInvoice& C) { C.VatCategory = QStringLiteral("Z"); }, etZugferd, {}, nullptr},
    {"ShortVatId",
     [](TeiExtractedInvoice& C) { C.Fields[fkSellerVatId] = Value(QStringLiteral("DE1")); }, etZugferd,
     {"E format vatShort sellerVatId"}, "Verkäufer: USt-IdNr. ist zu kurz."},
    {"LineChecksCountFromOne",
     [](TeiExtractedInvoice& C) {
       // This becomes the second line: index 1 in the issue, "Position 2" in the text for the
       // user. The quantity "2,5" is reported twice, as missing because it yields no number and as
       // badly formatted. The unreadable net amount adds nothing to the line total, so the
       // document totals still agree.
       TeiExtractedLine* l = C.AddLine();
       l->Uncertain = true;
       l->Note = QStringLiteral("Spalten verschoben");
       l->Fields[lkQuantity] = Value(QStringLiteral("2,5"));
       l->Fields[lkNetAmount] = Value(QStringLiteral("x"));
     },
     etZugferd,
     {"W uncertain line line1 [Spalten verschoben]", "E missing description line1", "E missing quantity line1",
      "E missing unit line1", "E missing price line1", "E missing vatRate line1", "E format notNumber line1 [quantity]",
      "E format notNumber line1 [netAmount]"},
     "Position 2: Zuordnung unsicher – Spalten verschoben."},
    {"LineNetMismatch",
     [](TeiExtractedInvoice& C) { C.Lines()[0]->Fields[lkNetAmount] = Value(QStringLiteral("99.99")); }, etZugferd,
     {"E mismatch line line0 [99,99|100,00]", "E mismatch total netTotal [100,00|99,99]",
      "E mismatch total grossTotal [119,00|118,99]", "E mismatch total payable [119,00|118,99]"},
     "Position 1: Netto erkannt 99,99, berechnet 100,00 (Menge × Preis)."},
    {"CategorySetLinesNeedNoRate",
     [](TeiExtractedInvoice& C) {
       // A category for the whole capture stands in for the rate the line lacks, so no missing
       // rate is reported. Tax then comes to 0, and the tax, gross and payable totals have to
       // change with it to avoid mismatches.
       C.VatCategory = QStringLiteral("E");
       C.VatExemptionReason = QStringLiteral("Steuerfrei");
       C.Lines()[0]->Fields[lkVatRate] = TeiField();
       C.Fields[fkTaxTotal] = Value(QStringLiteral("0"));
       C.Fields[fkGrossTotal] = Value(QStringLiteral("100"));
       C.Fields[fkPayable] = Value(QStringLiteral("100"));
     },
     etXRechnungCii, {}, nullptr},
};
class EiCaptureIssueTest : public testing::TestWithParam<TIssueCase> {};

TEST_P(EiCaptureIssueTest, ListsTheIssuesInOrder)
{
  TeiExtractedInvoice c;
  FillComplete(c);
  GetParam().Change(c);
  const auto issues = c.Issues(GetParam().Target);
  EXPECT_EQ(DescribeAll(issues), GetParam().Expected);
  if (GetParam().FirstText && !issues.empty()) {
    EXPECT_EQ(issues[0].Text, QString::fromUtf8(GetParam().FirstText));
  }
  // HasErrors has to agree with the severities in the list: warnings alone must not count as
  // errors.
  bool error = false;
  for (const TeiIssue& i : issues) error = error || i.Severity == isError;
  EXPECT_EQ(c.HasErrors(GetParam().Target), error);
}
INSTANTIATE_TEST_SUITE_P(Capture, EiCaptureIssueTest, testing::ValuesIn(kIssueCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Mapping to an invoice

TEST(EiCaptureToInvoice, HeaderPartiesPaymentAndNote)
{
  TeiExtractedInvoice c;
  FillComplete(c);
  // Codes typed in lower case must come out in upper case, both here and in the buyer's country
  // below.
  c.Fields[fkCurrency] = Value(QStringLiteral("eur"));
  // A document type that is set but empty falls back to 380, an ordinary invoice.
  c.Fields[fkDocumentType] = Value(QString());
  c.Fields[fkPaymentMeans] = Value(QStringLiteral("30"));
  c.Fields[fkCustomerNumber] = Value(QStringLiteral("K-9"));
  c.Fields[fkBuyerCountry] = Value(QStringLiteral("de"));
  const auto inv = c.ToInvoice(etXRechnungCii);
  EXPECT_EQ(inv->CurrencyCode, QStringLiteral("EUR"));
  EXPECT_EQ(inv->TypeCode, QStringLiteral("380"));
  EXPECT_EQ(inv->IssueDate, EiIsoToDate(QStringLiteral("2026-02-27")));
  EXPECT_EQ(inv->Specification, QStringLiteral("urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"));
  EXPECT_EQ(inv->BusinessProcess, QStringLiteral("urn:fdc:peppol.eu:2017:poacc:billing:01:1.0"));
  EXPECT_EQ(inv->Payment.MeansCode, QStringLiteral("30"));
  ASSERT_EQ(inv->Payment.CreditTransfers.size(), 1u);
  // The blanks typed into the account number are removed.
  EXPECT_EQ(inv->Payment.CreditTransfers[0].AccountId, QStringLiteral("DE02120300000000202051"));
  // A value that looks like an e-mail address gets the scheme "EM". One with a scheme in front is
  // split at the colon, so "0204:991-12345-67" becomes scheme 0204 and value 991-12345-67.
  EXPECT_EQ(inv->Seller.ElectronicAddress.Scheme, QStringLiteral("EM"));
  EXPECT_EQ(inv->Seller.ElectronicAddress.Value, QStringLiteral("rechnung@lieferant.de"));
  EXPECT_EQ(inv->Buyer.ElectronicAddress.Scheme, QStringLiteral("0204"));
  EXPECT_EQ(inv->Buyer.ElectronicAddress.Value, QStringLiteral("991-12345-67"));
  EXPECT_EQ(inv->Buyer.Address.CountryCode, QStringLiteral("DE"));
  // The customer number has no field of its own in the invoice and travels as an identifier of the
  // buyer.
  ASSERT_EQ(inv->Buyer.Identifiers.size(), 1u);
  EXPECT_EQ(inv->Buyer.Identifiers[0].Value, QStringLiteral("K-9"));
  EXPECT_EQ(inv->Seller.Contact.Name, QStringLiteral("Frau Muster"));
  ASSERT_EQ(inv->Notes.size(), 1u);
  EXPECT_EQ(inv->Notes[0].Text, QStringLiteral("Daten aus dem PDF-Dokument übernommen und vom Benutzer geprüft (Folvane)."));
  EXPECT_EQ(EiDecimalText(inv->PayableAmount), QStringLiteral("119"));

  // Neither an e-mail address nor a scheme and value: no scheme can be derived, so the address is
  // left out of the invoice.
  c.Fields[fkSellerElectronicAddress] = Value(QStringLiteral("12345"));
  const auto zugferd = c.ToInvoice(etZugferd);
  EXPECT_TRUE(zugferd->Seller.ElectronicAddress.IsEmpty());
  EXPECT_EQ(zugferd->Specification, QStringLiteral("urn:cen.eu:en16931:2017"));
  EXPECT_EQ(zugferd->BusinessProcess, QString());
}

TEST(EiCaptureToInvoice, LinesSignsAllowancesAndExemption)
{
  TeiExtractedInvoice c;
  FillComplete(c);
  // EN 16931 does not allow a negative net price, so the sign moves to the quantity: 2 x -5
  // becomes -2 x 5, and the net amount remains -10.
  AddLine(c, "Gutschrift", "2", "-5", "19");
  TeiExtractedLine* noQuantity = AddLine(c, "Ohne Menge", "", "-5", "19", "-5");
  // AddLine has set the quantity to an empty text; this makes it truly unset. With no quantity to
  // take the sign, the price stays at -5.
  noQuantity->Fields[lkQuantity] = TeiField();
  TeiExtractedLine* discounted = AddLine(c, "Rabattiert", "1", "10", nullptr);
  // The sign of the discount is dropped and it becomes an allowance of 3. A charge of 0 produces
  // no entry, so one allowance remains and the line comes to 10 - 3 = 7.
  discounted->Fields[lkDiscount] = Value(QStringLiteral("-3"));
  discounted->Fields[lkCharge] = Value(QStringLiteral("0"));
  // A base quantity needs a unit, which is taken from the line.
  discounted->Fields[lkBaseQuantity] = Value(QStringLiteral("1"));
  // The category applies only to the line without a rate of its own; the lines at 19 % stay in
  // category S.
  c.VatCategory = QStringLiteral("E");
  c.VatExemptionReason = QStringLiteral("Steuerfrei nach § 4");
  const auto inv = c.ToInvoice(etZugferd);
  const auto& lines = inv->Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1]->Id, QStringLiteral("2"));
  EXPECT_EQ(EiDecimalText(lines[1]->Quantity), QStringLiteral("-2"));
  EXPECT_EQ(EiDecimalText(lines[1]->NetPrice), QStringLiteral("5"));
  EXPECT_EQ(EiDecimalText(lines[1]->NetAmount), QStringLiteral("-10"));
  EXPECT_EQ(EiDecimalText(lines[2]->NetPrice), QStringLiteral("-5"));
  ASSERT_EQ(lines[3]->AllowanceCharges.size(), 1u);
  EXPECT_FALSE(lines[3]->AllowanceCharges[0]->IsCharge);
  EXPECT_EQ(lines[3]->AllowanceCharges[0]->Amount.ToString(), QStringLiteral("3"));
  EXPECT_EQ(lines[3]->AllowanceCharges[0]->Reason, QStringLiteral("Rabatt"));
  EXPECT_EQ(lines[3]->PriceBaseUnitCode, QStringLiteral("C62"));
  EXPECT_EQ(lines[3]->VatCategory, QStringLiteral("E"));
  // An exempt line carries an explicit rate of zero rather than none.
  EXPECT_TRUE(lines[3]->VatRate.HasValue() && lines[3]->VatRate.IsZero());
  EXPECT_EQ(lines[0]->VatCategory, QStringLiteral("S"));
  // Without this flag the loop would pass unnoticed if the breakdown had no exempt group at all.
  bool exempt = false;
  for (const auto& v : inv->VatBreakdown)
    if (v->Category == u"E") {
      exempt = true;
      EXPECT_EQ(v->ExemptionReason, QStringLiteral("Steuerfrei nach § 4"));
      EXPECT_EQ(EiDecimalText(v->TaxableAmount), QStringLiteral("7"));
    }
  EXPECT_TRUE(exempt);

  // A recognised VAT line of the same category without a reason keeps the user's reason.
  TeiExtractedTax exemptLine;
  // Has the same category and rate as the group formed from the lines, so the two must merge: a
  // second group, or one that lost the reason, fails the checks below.
  exemptLine.Rate = Value(QStringLiteral("0"));
  exemptLine.Category = QStringLiteral("E");
  c.Taxes().push_back(exemptLine);
  const auto withTaxLine = c.ToInvoice(etZugferd);
  int exemptGroups = 0;
  for (const auto& v : withTaxLine->VatBreakdown)
    if (v->Category == u"E") {
      ++exemptGroups;
      EXPECT_EQ(v->ExemptionReason, QStringLiteral("Steuerfrei nach § 4"));
    }
  EXPECT_EQ(exemptGroups, 1);

  // Outside the scope of VAT a line carries no rate (a zero rate breaks BR-O-05).
  c.VatCategory = QStringLiteral("O");
  const auto outside = c.ToInvoice(etZugferd);
  EXPECT_EQ(outside->Lines()[3]->VatCategory, QStringLiteral("O"));
  EXPECT_TRUE(outside->Lines()[3]->VatRate.IsEmpty());

  c.VatCategory = QStringLiteral("S");
  const auto standard = c.ToInvoice(etZugferd);
  // The recognised VAT line with category E is still in the capture, but no group may come from
  // it, because no line of the invoice uses that category any more.
  for (const auto& v : standard->VatBreakdown) EXPECT_NE(v->Category, QStringLiteral("E"));
}

// ---------------------------------------------------------------------------------------------
// Drafts

namespace {

// A capture with something in every part of the draft.
std::unique_ptr<TeiExtractedInvoice> RichCapture()
{
  auto c = NewCapture();
  FillComplete(*c);
  // The only header field with a place, a rule and a source text, which makes it the one to look
  // at for the full form of a field in the draft.
  c->SetRecognized(fkOrderReference, QStringLiteral("B-7"), EiSource(1, {0.5, 0.25, 0.75, 0.3}), QStringLiteral("Best. B-7"),
                   QStringLiteral("label"), 73);
  c->SourceFile = QStringLiteral("/tmp/rechnung ä.pdf");
  c->PageCount = 3;
  // The text source and the decimal comma below differ from their defaults of tsNone and true, so
  // a member lost on saving or loading cannot go unnoticed.
  c->TextSource = tsOcr;
  c->NeedsOcr = true;
  c->Language = QStringLiteral("de");
  c->DecimalComma = false;
  c->TemplateId = QStringLiteral("t-1");
  c->TemplateName = QStringLiteral("Lieferant");
  c->Confirmed = true;
  c->VatCategory = QStringLiteral("S");
  c->VatExemptionReason = QStringLiteral("keiner");
  // Far from kT0, which is what a draft without a time stamp would get from the test clock on
  // loading.
  c->Modified = QDateTime(QDate(2026, 2, 27), QTime(23, 59, 58, 7));
  TeiExtractedLine* line = c->Lines()[0].get();
  line->Fields[lkPosition] = TeiField::Recognized(QStringLiteral("1"), EiSource(0, {0.1, 0.5, 0.2, 0.52}),
                                                  QStringLiteral("1"), QStringLiteral("column"), 55);
  line->Source = EiSource(0, {0.05, 0.5, 0.95, 0.52});
  line->Uncertain = true;
  line->Note = QStringLiteral("Spalten unsicher");
  // The tax amount here and the VAT rate of the charge below are left unset, to see how unset
  // fields inside list entries are written.
  TeiExtractedTax tax;
  tax.Rate = Value(QStringLiteral("19"));
  tax.Taxable = TeiField::Recognized(QStringLiteral("100.00"), EiSource(0, {0.6, 0.8, 0.7, 0.82}), QStringLiteral("100,00"),
                                     QStringLiteral("vat"), 88);
  tax.Category = QStringLiteral("S");
  tax.ExemptionReason = QStringLiteral("-");
  c->Taxes().push_back(tax);
  TeiExtractedAllowance charge;
  charge.IsCharge = true;
  charge.Amount = Value(QStringLiteral("4.5"));
  charge.Reason = QStringLiteral("Fracht");
  c->Allowances().push_back(charge);
  return c;
}

void ExpectSameCapture(const TeiExtractedInvoice& A, const TeiExtractedInvoice& B)
{
  // Compares whole fields, including state, place, source text, rule and confidence, and names the
  // key in a failure.
  for (int k = 0; k < kEiFieldKeyCount; ++k) EXPECT_EQ(A.Fields[k], B.Fields[k]) << EiFieldKeyName(TeiFieldKey(k)).toStdString();
  EXPECT_EQ(A.SourceFile, B.SourceFile);
  EXPECT_EQ(A.PageCount, B.PageCount);
  EXPECT_EQ(A.TextSource, B.TextSource);
  EXPECT_EQ(A.NeedsOcr, B.NeedsOcr);
  EXPECT_EQ(A.Language, B.Language);
  EXPECT_EQ(A.DecimalComma, B.DecimalComma);
  EXPECT_EQ(A.TemplateId, B.TemplateId);
  EXPECT_EQ(A.TemplateName, B.TemplateName);
  EXPECT_EQ(A.Confirmed, B.Confirmed);
  EXPECT_EQ(A.VatCategory, B.VatCategory);
  EXPECT_EQ(A.VatExemptionReason, B.VatExemptionReason);
  EXPECT_EQ(A.Modified, B.Modified);
  // Ends the comparison when the sizes differ, because the loop below uses one index for both
  // lists.
  ASSERT_EQ(A.Lines().size(), B.Lines().size());
  for (size_t i = 0; i < A.Lines().size(); ++i) {
    EXPECT_EQ(A.Lines()[i]->Fields, B.Lines()[i]->Fields);
    EXPECT_EQ(A.Lines()[i]->Source, B.Lines()[i]->Source);
    EXPECT_EQ(A.Lines()[i]->Uncertain, B.Lines()[i]->Uncertain);
    EXPECT_EQ(A.Lines()[i]->Note, B.Lines()[i]->Note);
  }
  EXPECT_EQ(A.Taxes(), B.Taxes());
  EXPECT_EQ(A.Allowances(), B.Allowances());
}

}  // namespace

TEST(EiCaptureDraft, SavingAndLoadingKeepsEverything)
{
  const auto c = RichCapture();
  const QString text = c->SaveToString();
  auto back = NewCapture();
  back->LoadFromString(text);
  ExpectSameCapture(*c, *back);
  // Saving the loaded copy must give the same text again, which also catches differences that
  // ExpectSameCapture does not compare.
  EXPECT_EQ(back->SaveToString(), text);
  // Drafts are indented by two blanks, and neither slashes nor letters outside ASCII are escaped.
  EXPECT_TRUE(text.contains(QStringLiteral("\n  \"sourceFile\": \"/tmp/rechnung ä.pdf\",\n")));
}

TEST(EiCaptureDraft, MemberOrderAsJqSeesIt)
{
  if (!FvTestHaveTool(QStringLiteral("jq"))) FV_TEST_MISSING("jq missing");
  const auto c = RichCapture();
  const QByteArray draft = c->SaveToString().toUtf8();
  // Runs a jq filter on the draft and returns its compact output. The filters use keys_unsorted
  // because plain keys would sort the names and hide the order in the document.
  const auto keys = [&](const char* AFilter) {
    const TFvToolResult r = FvTestRunTool(QStringLiteral("jq"), {QStringLiteral("-c"), QString::fromUtf8(AFilter)}, draft);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    return r.Stdout.trimmed().toStdString();
  };
  EXPECT_EQ(keys("keys_unsorted"),
            R"(["schema","sourceFile","pageCount","textSource","needsOcr","language","decimalComma","templateId",)"
            R"("templateName","confirmed","vatCategory","vatExemptionReason","modified","fields","lines","taxes","allowances"])");
  // Only fields that are set are written: the payment means, for one, are unset in this capture
  // and do not appear.
  EXPECT_EQ(keys(".fields | keys_unsorted"),
            R"(["documentType","number","issueDate","currency","buyerReference","orderReference","iban","sellerName",)"
            R"("sellerPostCode","sellerCity","sellerCountry","sellerVatId","sellerEmail","sellerPhone","sellerContact",)"
            R"("sellerElectronicAddress","buyerName","buyerPostCode","buyerCity","buyerCountry","buyerElectronicAddress",)"
            R"("netTotal","taxTotal","grossTotal","payable"])");
  EXPECT_EQ(keys(".fields.orderReference | keys_unsorted"), R"(["value","state","page","box","sourceText","rule","confidence"])");
  // A field without a place, source text or rule leaves those members out and keeps only value,
  // state and confidence.
  EXPECT_EQ(keys(".fields.number | keys_unsorted"), R"(["value","state","confidence"])");
  EXPECT_EQ(keys(".lines[0] | keys_unsorted"),
            R"(["position","description","quantity","unit","unitPrice","vatRate","netAmount","source","uncertain","note"])");
  EXPECT_EQ(keys(".taxes[0] | keys_unsorted"), R"(["rate","taxable","tax","category","exemptionReason"])");
  EXPECT_EQ(keys(".allowances[0] | keys_unsorted"), R"(["isCharge","amount","reason","vatRate"])");
  // Inside a list entry an unset field is still written, as an empty value with state 0, unlike
  // the header fields.
  EXPECT_EQ(keys(".allowances[0].vatRate"), R"({"value":"","state":0,"confidence":0})");
  // Local time with milliseconds and its offset.
  EXPECT_EQ(keys(R"(.modified | test("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}[-+][0-9]{2}:[0-9]{2}$"))"), "true");
  EXPECT_EQ(keys(".fields.orderReference.box"), "[0.5,0.25,0.75,0.3]");
}

TEST(EiCaptureDraft, EmptyCaptureAndReadingDefaults)
{
  TeiExtractedInvoice empty;
  const TFvJsonValue json = empty.ToJson();
  // The members are present even when they hold nothing: an empty object for the fields and empty
  // arrays for the lists.
  EXPECT_EQ(json.Find(QStringLiteral("fields"))->Members().size(), 0u);
  EXPECT_EQ(json.Find(QStringLiteral("lines"))->Count(), 0);
  EXPECT_TRUE(json.Find(QStringLiteral("taxes"))->IsArray());

  auto c = NewCapture();
  // Odd but readable input is tolerated. Text source 9 is read as tsOcr and state 7 as fsManual,
  // while a confidence of 250 is taken over as it is. The box [5,6,1,2] has its corners put in
  // order as 1,2,5,6; a box with three numbers gives no place, but the value is kept. The unknown
  // key "Number" is skipped and does not overwrite "number".
  c->LoadFromString(QStringLiteral(R"({"schema":"ombEInvoice-extraction/1","textSource":9,
    "fields":{"number":{"value":"7","state":7,"confidence":250,"page":2,"box":[5,6,1,2]},
              "iban":{"value":"X","state":1,"page":0,"box":[1,2,3]},"Number":{"value":"no"}}})"));
  EXPECT_TRUE(c->DecimalComma);
  // The draft has no time stamp, so the first reading of the test clock is used.
  EXPECT_EQ(c->Modified, kT0);  // the loading time
  EXPECT_EQ(c->TextSource, tsOcr);
  EXPECT_EQ(c->Fields[fkNumber].State, fsManual);
  EXPECT_EQ(c->Fields[fkNumber].Confidence, 250);
  EXPECT_EQ(c->Fields[fkNumber].Source, EiSource(2, {1, 2, 5, 6}));
  EXPECT_FALSE(c->Fields[fkIban].Source.HasValue());
  EXPECT_EQ(c->Get(fkIban), QStringLiteral("X"));
}

struct TBadDraftCase { const char* Name; const char* Text; const char* Message; };
// A null message means that only an exception is required, not its wording. The last two drafts
// fail late: one at its second line, after a good first one, the other inside the box of a tax
// entry. They show whether values already read have reached the open capture.
const TBadDraftCase kBadDrafts[] = {
    {"NotJson", "{", "Kein gültiger Rechnungsentwurf (JSON)."},
    {"NotAnObject", "[1]", "Kein gültiger Rechnungsentwurf (JSON)."},
    {"OtherVersion", R"({"schema":"ombEInvoice-extraction/2"})", "Unbekanntes Entwurfsformat: ombEInvoice-extraction/2"},
    {"NoSchema", R"({"lines":[]})", "Unbekanntes Entwurfsformat: "},
    {"LineNotObject", R"({"schema":"ombEInvoice-extraction/1","fields":{},"lines":[{},3]})", nullptr},
    {"BoxNotNumber", R"({"schema":"ombEInvoice-extraction/1","taxes":[{"rate":{"value":"1","box":[1,2,3,"x"]}}]})", nullptr},
};
class EiBadDraftTest : public testing::TestWithParam<TBadDraftCase> {};

// A draft that cannot be read leaves the open capture exactly as it was.
TEST_P(EiBadDraftTest, LeavesTheCaptureAsItWas)
{
  const auto c = RichCapture();
  const QString before = c->SaveToString();
  try {
    c->LoadFromString(QString::fromUtf8(GetParam().Text));
    // Records the failure without leaving the test, so the comparison at the end still runs.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    if (GetParam().Message) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().Message));
    }
  }
  // The saved text covers the time stamp as well, so a failed load must not mark the capture as
  // modified either.
  EXPECT_EQ(c->SaveToString(), before);
}
INSTANTIATE_TEST_SUITE_P(Capture, EiBadDraftTest, testing::ValuesIn(kBadDrafts),
                         [](const auto& I) { return std::string(I.param.Name); });
