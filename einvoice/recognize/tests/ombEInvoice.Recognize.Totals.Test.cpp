// Totals and tax lines, free line items and gross-to-net conversion on small synthetic pages.
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/recognize/tests/ombEInvoice.Recognize.StepFixture.h"

#include <array>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Opens single steps of the recognizer to the tests, which run them without the steps that come
// before in a whole recognition. What those would have left behind is put in by hand through
// Preset, AddLine and the helpers below.
class TTotalsRecognizer : public TStepRecognizer {
public:
  using TStepRecognizer::TStepRecognizer;
  using TRecognizer::ConvertGrossLines;
  using TRecognizer::RecognizeFreeLines;
  using TRecognizer::RecognizeTotals;
  // The one VAT rate that applies to the whole invoice, as RecognizeTotals settles it. It stays
  // empty when the tax lines name two rates.
  const TeiDecimal& SingleRate() const { return FSingleRate; }
  // Stands in for a run of RecognizeTotals where a test calls ConvertGrossLines alone.
  void SetSingleRate(const TeiDecimal& ARate) { FSingleRate = ARate; }
  // The page lines already taken as item rows. Tests add to it to mark where the table stands on
  // the page, and RecognizeFreeLines adds the rows it accepts.
  std::vector<TeiTextLine*>& RowLines() { return FRowLines; }
  // Makes the line an address block with a street, taken as the buyer's.
  void AddBuyerBlock(TeiTextLine* ALine) {
    // The block keeps a pointer to the line, which the layout owns, so the layout must outlive the
    // recognizer. The text and the rectangle are copied beside it, and HasStreet marks the block
    // as an address.
    TBlock b;
    b.Page = ALine->Page;
    b.Lines = {ALine};
    b.Texts = {ALine->Text};
    b.Rects = {ALine->R};
    b.R = ALine->R;
    b.HasStreet = true;
    FBlocks.push_back(b);
  }
};

// A totals line: its label at x 300 (long labels further left) and its amount at x 480, one
// per row from y 400 down.
std::vector<TTextPiece> TotalsLines(const std::vector<std::pair<const char*, const char*>>& ARows, double AY = 400,
                                    double ALabelX = 300) {
  // AY is a copy and serves as the running height: three rows from 400 stand at 400, 386 and 372.
  // A label so long that it would reach the amount at 480 needs a smaller ALabelX, such as the 100
  // that the tax line tests pass.
  std::vector<TTextPiece> pieces;
  for (const auto& [label, amount] : ARows) {
    pieces.push_back({0, QString::fromUtf8(label), ALabelX, AY});
    if (*amount) pieces.push_back({0, QString::fromUtf8(amount), 480, AY});
    AY -= 14;
  }
  return pieces;
}

// One expected field. Both confidence limits are inclusive, so 55, 55 asks for exactly 55 and 0,
// 100 leaves the confidence open. With an empty Value the rule and the limits are not looked at,
// since the test only checks that the field is unset.
struct TExpect {
  TeiFieldKey Key;
  const char* Value;  // empty: unset
  const char* Rule;   // empty: not checked
  int MinConfidence;
  int MaxConfidence;
};

// Rows are printed from top to bottom in the order given, and fields that Expect does not name are
// not checked.
struct TTotalsCase {
  const char* Name;
  std::vector<std::pair<const char*, const char*>> Rows;
  std::vector<TExpect> Expect;
};

// The cases cover totals read by their label and totals worked out from the others. With net 100
// and gross 119 the tax is 19; with gross -8.79 and tax -1.12 the net is -7.67. A difference is no
// tax when it runs against the sign of the net (90 against 100) or is too large a share of it (50
// on 100).
class TotalsTest : public testing::TestWithParam<TTotalsCase> {};

// The confidence tells how a value was reached. One worked out from two others gets 55. Net, tax
// and gross that add up, 100 + 19 = 119, rise to at least 92; with a gross of 120 they do not, and
// net and gross drop to 55 or less. An amount under an unknown label may then complete the sum:
// 119 beside "Summe der Posten" replaces the labelled 120.
const TTotalsCase kTotalsCases[] = {
    {"NetLabelExact", {{"Nettobetrag", "100,00"}}, {{fkNetTotal, "100", "total:Nettobetrag", 75, 75}}},
    {"NetLabelWithGrossWord", {{"Nettobetrag brutto", "100,00"}}, {{fkNetTotal, "", "", 0, 100}}},
    {"CashDiscountIsNoTotal", {{"Skontobetrag", "2,00"}}, {{fkNetTotal, "", "", 0, 100}, {fkTaxTotal, "", "", 0, 100}}},
    {"GrossMinusNet",
     {{"Nettobetrag", "100,00"}, {"Gesamtbetrag", "119,00"}},
     {{fkTaxTotal, "19", "gross-minus-net", 55, 55}, {fkPayable, "119", "gross-as-payable", 55, 55}}},
    // A correction printed with a minus throughout: a negative tax between a negative net and
    // gross, a negative net below a negative gross; a gross below its net is no tax.
    {"NegativeGrossMinusNet",
     {{"Rechnungssumme ohne USt.", "-7,67"}, {"Bruttosumme", "-8,79"}},
     {{fkTaxTotal, "-1.12", "gross-minus-net", 55, 55}}},
    {"NegativeGrossMinusTax",
     {{"Steuerbetrag", "-1,12"}, {"Bruttosumme", "-8,79"}},
     {{fkNetTotal, "-7.67", "gross-minus-tax", 55, 55}}},
    {"GrossBelowNetIsNoTax", {{"Nettobetrag", "100,00"}, {"Gesamtbetrag", "90,00"}}, {{fkTaxTotal, "", "", 0, 100}}},
    {"TaxOverThirtyPercentNotDerived", {{"Nettobetrag", "100,00"}, {"Gesamtbetrag", "150,00"}}, {{fkTaxTotal, "", "", 0, 100}}},
    {"NetPlusTax",
     {{"Nettobetrag", "100,00"}, {"MwSt", "19,00"}},
     {{fkGrossTotal, "119", "net-plus-tax", 55, 55}, {fkPayable, "119", "gross-as-payable", 55, 55}}},
    {"ConsistentTotalsRaised",
     {{"Nettobetrag", "100,00"}, {"MwSt", "19,00"}, {"Gesamtbetrag", "119,00"}},
     {{fkNetTotal, "100", "", 92, 100}, {fkTaxTotal, "19", "", 92, 100}, {fkGrossTotal, "119", "", 92, 100},
      {fkPayable, "119", "gross-as-payable", 80, 80}}},
    {"InconsistentTotalsCapped",
     {{"Nettobetrag", "100,00"}, {"MwSt", "19,00"}, {"Gesamtbetrag", "120,00"}},
     {{fkNetTotal, "100", "", 0, 55}, {fkGrossTotal, "120", "", 0, 55}}},
    {"TaxFreeEqualTotals",
     {{"Nettobetrag", "100,00"}, {"Gesamtbetrag", "100,00"}},
     {{fkTaxTotal, "0", "gross-minus-net", 55, 55}}},
    // A printed zero tax total is the tax, even where net and gross disagree (a simplified
    // invoice giving only its gross); it caps their confidence.
    {"PrintedZeroTaxIsTheTax",
     {{"Net total", "0,00"}, {"Total VAT", "0,00"}, {"Total incl. VAT", "450,00"}},
     {{fkTaxTotal, "0", "total:Total VAT", 0, 100}, {fkGrossTotal, "450", "", 0, 55}}},
    {"TwoTaxLinesSum",
     {{"MwSt 19 %", "19,00"}, {"MwSt 7 %", "7,00"}},
     {{fkTaxTotal, "26", "tax-lines-sum", 80, 80}}},
    {"PayableAsGross", {{"Zahlbetrag", "50,00"}}, {{fkGrossTotal, "50", "payable-as-gross", 60, 60}}},
    {"UnlabelledAmountCompletesTriple",
     {{"Nettobetrag", "100,00"}, {"Summe der Posten", "119,00"}, {"MwSt", "19,00"}, {"Gesamtbetrag", "120,00"}},
     {{fkGrossTotal, "119", "consistency:Summe der Posten", 92, 92}}},
    // A general sum word takes the side of the tax its qualifier names.
    {"SumWithoutTaxIsNet",
     {{"Rechnungssumme ohne USt.", "100,00"}, {"Steuerbetrag", "19,00"}, {"Bruttosumme", "119,00"}},
     {{fkNetTotal, "100", "", 92, 100}, {fkGrossTotal, "119", "", 92, 100}}},
    {"SumNetExclusiveIsNet",
     {{"Zwischensumme", "110,00"}, {"Rechnungssumme Netto (exkl. USt.)", "100,00"}, {"Summe Umsatzsteuer", "19,00"},
      {"Rechnungssumme Brutto (inkl. USt.)", "119,00"}},
     {{fkNetTotal, "100", "", 92, 100}, {fkTaxTotal, "19", "", 92, 100}, {fkGrossTotal, "119", "", 92, 100}}},
    {"SumOfTaxIsTax",
     {{"Summe Umsatzsteuer", "19,00"}, {"Gesamtbetrag", "119,00"}},
     {{fkTaxTotal, "19", "", 0, 100}, {fkGrossTotal, "119", "", 0, 100}, {fkNetTotal, "100", "gross-minus-tax", 55, 55}}},
    // What the gross total exceeds the sum due by was paid before.
    {"PayableBelowGrossLeavesPrepaid",
     {{"Total HT", "530,75"}, {"Total TTC", "530,75"}, {"Solde à payer", "383,75"}},
     {{fkPrepaid, "147", "gross-minus-payable", 55, 55}, {fkPayable, "383.75", "total:Solde à payer", 0, 100}}},
    {"PayableCentsBelowGrossLeavesNoPrepaid",
     {{"Nettobetrag", "100,00"}, {"MwSt", "19,00"}, {"Gesamtbetrag", "119,00"}, {"Zahlbetrag", "118,99"}},
     {{fkPrepaid, "", "", 0, 100}}},
    {"PayableAboveGrossLeavesNoPrepaid",
     {{"Gesamtbetrag", "119,00"}, {"Zahlbetrag", "571,04"}},
     {{fkPrepaid, "", "", 0, 100}, {fkRounding, "", "", 0, 100}}},
    // A sum due a few cents off the gross total is that total rounded.
    {"PayableCentsAboveGrossIsRounding",
     {{"Nettobetrag", "314,86"}, {"MwSt", "22,04"}, {"Gesamtbetrag", "336,90"}, {"Zahlbetrag", "336,91"}},
     {{fkRounding, "0.01", "payable-minus-gross", 55, 55}, {fkPayable, "336.91", "total:Zahlbetrag", 0, 100},
      {fkPrepaid, "", "", 0, 100}}},
    {"PayableCentsBelowGrossIsNegativeRounding",
     {{"Gesamtbetrag", "119,02"}, {"Zahlbetrag", "119,00"}},
     {{fkRounding, "-0.02", "payable-minus-gross", 55, 55}, {fkPrepaid, "", "", 0, 100}}},
    // Labels of printed invoices beyond the design tables.
    {"FrenchTotalTaxesIsTax",
     {{"Total HT", "624,90"}, {"Total taxes", "46,25"}, {"Total TTC", "671,15"}},
     {{fkTaxTotal, "46.25", "total:Total taxes", 92, 100}}},
    // A tax word before a general sum word names the tax.
    {"TaxWordBeforeSumWordIsTax",
     {{"Net total:", "496,00 €"}, {"VAT total:", "75,04 €"}, {"Due payable:", "571,04 €"}},
     {{fkTaxTotal, "75.04", "", 0, 100}, {fkNetTotal, "496", "", 0, 100}}},
    {"GermanTaxWordBeforeSumWordIsTax",
     {{"Nettobetrag", "100,00"}, {"MwSt. Summe", "19,00"}, {"Gesamtbetrag", "119,00"}},
     {{fkTaxTotal, "19", "", 92, 100}, {fkGrossTotal, "119", "", 92, 100}}},
    {"TaxWordBeforeGrossWordStaysGross",
     {{"Nettobetrag", "100,00"}, {"MwSt", "19,00"}, {"MwSt inkl. Summe", "119,00"}},
     {{fkGrossTotal, "119", "", 0, 100}}},
    {"ResidualIsPayable",
     {{"Net total", "2,076.76"}, {"Tax Total", "0.00"}, {"Total", "2,076.76"}, {"Residual", "1,453.76"}},
     {{fkPayable, "1453.76", "total:Residual", 75, 100}}},
};

// Runs the totals step alone on a page that holds nothing but the rows of the case. No document
// type is preset, so printed minus signs stay in the values.
TEST_P(TotalsTest, ReadsTheTotals) {
  const TTotalsCase& c = GetParam();
  const auto layout = LayoutOfPieces(TotalsLines(c.Rows));
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  // A sum due is weighed against the gross total. 530.75 less 383.75 leaves 147 as prepaid, while
  // 336.91 against 336.90 is a rounding of 0.01. One cent below a gross that net and tax confirm
  // is no prepayment, and 571.04 against 119 is neither of the two.
  for (const TExpect& e : c.Expect) {
    const TeiField& f = r.Field(e.Key);
    SCOPED_TRACE(EiFieldKeyName(e.Key).toStdString());
    // An empty expectation means that the field must not be set at all; a zero is written as "0"
    // and goes through the checks below.
    if (!*e.Value) {
      EXPECT_FALSE(f.IsSet()) << f.Value.toStdString();
      continue;
    }
    ASSERT_TRUE(f.IsSet());
    // Both sides are compared as numbers. The expectations are written with a decimal point
    // whatever the page prints: "2,076.76" and "100,00" stand for 2076.76 and 100.
    EXPECT_EQ(f.Decimal(), EiDecimalOf(QString::fromUtf8(e.Value))) << f.Value.toStdString();
    if (*e.Rule) {
      EXPECT_EQ(f.Rule, QString::fromUtf8(e.Rule));
    }
    EXPECT_GE(f.Confidence, e.MinConfidence);
    EXPECT_LE(f.Confidence, e.MaxConfidence);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TotalsTest, testing::ValuesIn(kTotalsCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The row at 400 holds a payment to the left of the total's label. The amount has to be taken from
// the right of "Solde à payer", so 383.75 and not the 147.00 printed before it, which is what had
// been paid of the 530.75.
TEST(TotalsLines, TotalBesideAPaymentRowIsRead) {
  const auto layout = LayoutOfPieces({{0, "Total TTC", 380, 414},
                                      {0, "530,75 €", 480, 414},
                                      {0, "Vir SEPA", 60, 400},
                                      {0, "31/10/2017", 150, 400},
                                      {0, "147,00 €", 250, 400},
                                      {0, "Solde à payer", 380, 400},
                                      {0, "383,75 €", 480, 400}});
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  EXPECT_EQ(r.Value(fkGrossTotal), "530.75");
  EXPECT_EQ(r.Value(fkPayable), "383.75");
}

// Label and amount in one run, the amount followed by a currency code the amount parser knows.
TEST(TotalsLines, InlineAmountWithCurrencyCode) {
  const auto layout = LayoutOfPieces({{0, "Summe netto 1700,00 DKK", 380, 414},
                                      {0, "MwSt. gesamt 305,00 DKK", 380, 400},
                                      {0, "Gesamtbetrag 2005,00 DKK", 380, 386}});
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  EXPECT_EQ(r.Value(fkNetTotal), "1700");
  EXPECT_EQ(r.Value(fkTaxTotal), "305");
  EXPECT_EQ(r.Value(fkGrossTotal), "2005");
}

// Label and amount in one run, the amount grouped by blanks: the label's last digits are the
// amount's thousands ("Net à payer 3 790,89 EUR", the gross less a withholding). A label that
// ends on digits before an amount of fewer than three whole digits keeps them, and is no total.
TEST(TotalsLines, InlineAmountGroupedByBlanks) {
  // The first digits stand apart from the rest, so "3" has to move from the label to the amount: 3
  // 589,26 is 3589.26, and with the tax of 697.74 it gives the gross of 4287. In "Acompte 2 45,00"
  // the 2 is followed by two digits only and can be no group of thousands.
  const auto layout = LayoutOfPieces({{0, "Total HT 3 589,26 EUR", 380, 428},
                                      {0, "Total TVA 697,74 EUR", 380, 414},
                                      {0, "Total TTC 4 287,00 EUR", 380, 400},
                                      {0, "Net à payer 3 790,89 EUR", 380, 386},
                                      {0, "Acompte 2 45,00 EUR", 380, 372}});
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  EXPECT_EQ(r.Value(fkNetTotal), "3589.26");
  EXPECT_EQ(r.Value(fkTaxTotal), "697.74");
  EXPECT_EQ(r.Value(fkGrossTotal), "4287");
  EXPECT_EQ(r.Value(fkPayable), "3790.89");
  // The rule names the label without the digit that went to the amount.
  EXPECT_EQ(r.Field(fkPayable).Rule, "total:Net à payer");
  // The prepaid amount may still be worked out from gross and payable, 4287 less 3790.89, so the
  // test does not ask for an unset field. It only rules out that the value was read from the
  // "Acompte" line.
  EXPECT_FALSE(r.Field(fkPrepaid).Rule.startsWith(u"total:"_s)) << r.Value(fkPrepaid).toStdString();
  // With a minus before its first group.
  const auto negative = LayoutOfPieces({{0, "Total HT", 380, 428},
                                        {0, "-625 743,54 DKK", 480, 428},
                                        {0, "Total TVA -156 435,89 DKK", 380, 414},
                                        {0, "Total TTC -782 179,43 DKK", 380, 400}});
  // The minus belongs to the whole number and not to its first group alone: -625743.54 and
  // -156435.89 add up to -782179.43. Without a preset document type the signs are kept.
  TTotalsRecognizer n(*negative);
  n.RecognizeTotals();
  EXPECT_EQ(n.Value(fkTaxTotal), "-156435.89");
  EXPECT_EQ(n.Value(fkGrossTotal), "-782179.43");
}

// A tax line whose base and tax were set so close they make one run: the rate and base of its
// label, checked against each other; a percent line of no tax word, or one whose amounts do not
// fit the rate, stays none.
TEST(TotalsLines, TaxLineRunTogetherWithItsBase) {
  // The last line of numbers reads as base and tax because they fit the rate: 25 % of 625743.54 is
  // 156435.89 to the cent. Both carry a minus, and both keep it.
  const auto layout = LayoutOfPieces({{0, "Nettobetrag", 380, 428},
                                      {0, "-625.743,54 DKK", 480, 428},
                                      {0, "USt 25 % (S) auf -625.743,54 -156.435,89 DKK", 380, 414},
                                      {0, "Gesamtbetrag", 380, 400},
                                      {0, "-782.179,43 DKK", 480, 400}});
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  EXPECT_EQ(r.Value(fkTaxTotal), "-156435.89");
  ASSERT_EQ(r.Inv().Taxes().size(), 1u);
  EXPECT_EQ(r.Inv().Taxes()[0].Rate.Decimal(), TeiDecimal(25));
  EXPECT_EQ(r.Inv().Taxes()[0].Taxable.Decimal(), EiDecimalOf(QStringLiteral("-625743.54")));
  // Each of the two lines fails one condition. 10 % of 1000 is indeed 100, but "Rabatt" is no tax
  // word; "USt" is one, but 25 % of 1000 is 250 and not 200. Only the list of tax lines is
  // checked, as a tax total may still follow from net and gross.
  for (const char* line : {"Rabatt 10 % auf 1.000,00 100,00 EUR", "USt 25 % (S) auf 1.000,00 200,00 EUR"}) {
    const auto other = LayoutOfPieces({{0, "Nettobetrag", 380, 428},
                                       {0, "1.000,00 EUR", 480, 428},
                                       {0, line, 380, 414},
                                       {0, "Gesamtbetrag", 380, 400},
                                       {0, "1.200,00 EUR", 480, 400}});
    TTotalsRecognizer o(*other);
    o.RecognizeTotals();
    EXPECT_TRUE(o.Inv().Taxes().empty()) << line;
  }
}

// A total as the last cell of a footer line: only that cell's words are its label.
TEST(TotalsLines, TotalInTheLastCellOfAFooterLine) {
  // The e-mail address and the telephone number share the line with the total, and their digits
  // and words must reach neither the amount nor the rule.
  const auto layout = LayoutOfPieces({{0, "Gesamtbetrag", 380, 414},
                                      {0, "336,90", 480, 414},
                                      {0, "Weber KG · Tel. 0123 45678 · E-Mail info@weber.de", 40, 400},
                                      {0, "Zahlbetrag 336,91 EUR", 380, 400}});
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  EXPECT_EQ(r.Value(fkGrossTotal), "336.9");
  EXPECT_EQ(r.Value(fkPayable), "336.91");
  EXPECT_EQ(r.Field(fkPayable).Rule, "total:Zahlbetrag");
  // The rounding is the difference of the two totals, 336.91 less 336.90, so it comes out right
  // only when both were read to the cent.
  EXPECT_EQ(r.Value(fkRounding), "0.01");
}

TEST(TotalsLines, TotalLabelAfterTheLastDotOfAFooterLine) {
  // The part before the last dot holds a tax word of its own, "Steuernummer", and long runs of
  // digits. Were the whole line the label, 119.00 could be taken for a tax, so the rule is checked
  // to name "Gesamtbetrag" alone.
  const auto layout = LayoutOfPieces({{0, "Nettobetrag", 380, 428},
                                      {0, "100,00", 480, 428},
                                      {0, "Weber KG · Steuernummer 123/456/789 · IBAN DE79000000001234567890 · Gesamtbetrag", 40, 414},
                                      {0, "119,00", 480, 414}});
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  EXPECT_EQ(r.Value(fkGrossTotal), "119");
  EXPECT_EQ(r.Field(fkGrossTotal).Rule, "total:Gesamtbetrag");
}

// Totals under a row of labels: one row per tax rate closed by their sum, or a single row.
struct TLabelRowCase {
  // Rows holds the cells as printed, with a decimal comma. Net, Tax and Gross are the totals
  // expected from them, with a decimal point.
  const char* Name;
  std::vector<std::array<const char*, 3>> Rows;  // net, tax, gross
  const char* Net;
  const char* Tax;
  const char* Gross;
};

class TotalsBelowLabels : public testing::TestWithParam<TLabelRowCase> {};

const TLabelRowCase kLabelRowCases[] = {
    {"SumRowBelowRateRows",
     {{"321,40", "61,07", "382,47"}, {"127,59", "8,93", "136,52"}, {"448,99", "70,00", "518,99"}},
     "448.99", "70", "518.99"},
    {"SingleRow", {{"100,00", "19,00", "119,00"}}, "100", "19", "119"},
    // Two rows are no rates with their sum; the first is read as before.
    {"TwoRowsKeepTheFirst", {{"100,00", "19,00", "119,00"}, {"50,00", "9,50", "59,50"}}, "100", "19", "119"},
};

TEST_P(TotalsBelowLabels, ReadsTheSumRow) {
  // The cells start 5 units right of their labels and carry no words, so the column position is
  // all that ties an amount to its label.
  const TLabelRowCase& c = GetParam();
  std::vector<TTextPiece> pieces = {{0, "Nettobetrag", 250, 400}, {0, "MwSt-Betrag", 350, 400}, {0, "Endbetrag", 450, 400}};
  double y = 386;
  for (const auto& row : c.Rows) {
    pieces.push_back({0, QString::fromUtf8(row[0]), 255, y});
    pieces.push_back({0, QString::fromUtf8(row[1]), 355, y});
    pieces.push_back({0, QString::fromUtf8(row[2]), 455, y});
    y -= 14;
  }
  const auto layout = LayoutOfPieces(pieces);
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  EXPECT_EQ(r.Field(fkNetTotal).Decimal(), EiDecimalOf(QString::fromLatin1(c.Net)));
  EXPECT_EQ(r.Field(fkTaxTotal).Decimal(), EiDecimalOf(QString::fromLatin1(c.Tax)));
  EXPECT_EQ(r.Field(fkGrossTotal).Decimal(), EiDecimalOf(QString::fromLatin1(c.Gross)));
}

INSTANTIATE_TEST_SUITE_P(Cases, TotalsBelowLabels, testing::ValuesIn(kLabelRowCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A credit note printed with minus signs gives the credited amounts; an invoice keeps them, and
// so does a credit note whose item prints a negative quantity ("-20 Stk  200,00  -4.000,00").
TEST(TotalsLines, CreditNoteDropsThePrintedMinus) {
  // The third entry packs two things into one string: the part before the blank is the document
  // type, the part after it the quantity of an item line.
  for (const char* type : {"381", "380", "381 -20"}) {
    SCOPED_TRACE(type);
    const auto layout = LayoutOfPieces(TotalsLines({{"Total HT", "-100,00"}, {"Total TVA", "-20,00"}, {"Total TTC", "-120,00"}}));
    TTotalsRecognizer r(*layout);
    const QString kind = QString::fromLatin1(type);
    // The type has to be known before RecognizeTotals runs, since it decides whether the minus is
    // dropped.
    r.Preset(fkDocumentType, kind.section(u' ', 0, 0), QStringLiteral("heading"));
    // An item that prints its own negative quantity shows that the minus signs carry meaning on
    // this page. The line is in place before the totals are read, and they then stay negative in
    // spite of the type 381.
    if (kind.contains(u' ')) {
      TeiExtractedLine* line = r.Inv().AddLine();
      line->Fields[lkQuantity] = TeiField::Manual(kind.section(u' ', 1, 1));
      line->Fields[lkNetAmount] = TeiField::Manual(QStringLiteral("-100"));
    }
    r.RecognizeTotals();
    // True for the plain credit note only; "381 -20" compares unequal and expects the printed
    // signs.
    const bool credit = kind == u"381"_s;
    EXPECT_EQ(r.Field(fkNetTotal).Decimal(), EiDecimalOf(QString::fromLatin1(credit ? "100" : "-100")));
    EXPECT_EQ(r.Field(fkTaxTotal).Decimal(), EiDecimalOf(QString::fromLatin1(credit ? "20" : "-20")));
    EXPECT_EQ(r.Field(fkGrossTotal).Decimal(), EiDecimalOf(QString::fromLatin1(credit ? "120" : "-120")));
    // No sum due is printed. The payable amount follows the gross total and has to take the sign
    // that the gross ends up with.
    EXPECT_EQ(r.Field(fkPayable).Decimal(), EiDecimalOf(QString::fromLatin1(credit ? "120" : "-120")));
  }
}

// Rows under the labels that each open with their rate and have no sum below: the total of
// each column is their sum.
TEST(TotalsBelowLabels, RateRowsWithoutTheirSumAddUp) {
  // The two rows give 160 + 336 = 496 net and 11.20 + 63.84 = 75.04 tax. There is no gross column,
  // but net and tax together make 571.04, the same as the printed sum due. The rate in the first
  // cell is what shows the rows to be parts of a total.
  const auto layout = LayoutOfPieces({{0, "VAT", 60, 400},
                                      {0, "Net amount", 250, 400},
                                      {0, "VAT amount", 350, 400},
                                      {0, "7%", 60, 386},
                                      {0, "160,00 €", 255, 386},
                                      {0, "11,20 €", 355, 386},
                                      {0, "19%", 60, 372},
                                      {0, "336,00 €", 255, 372},
                                      {0, "63,84 €", 355, 372},
                                      {0, "Due payable:", 60, 340},
                                      {0, "571,04 €", 200, 340}});
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  EXPECT_EQ(r.Field(fkNetTotal).Decimal(), EiDecimalOf(QStringLiteral("496")));
  EXPECT_EQ(r.Field(fkTaxTotal).Decimal(), EiDecimalOf(QStringLiteral("75.04")));
  EXPECT_EQ(r.Field(fkGrossTotal).Decimal(), EiDecimalOf(QStringLiteral("571.04")));
}

// A credit note's tax lines printed with a minus give the credited tax.
TEST(TotalsLines, CreditNoteTaxLinesDropThePrintedMinus) {
  // The labels hold rate and base, and each base at its rate gives the tax beside it: 20 % of
  // 20.48 is 4.10 and 5.5 % of 198 is 10.89. The sign has to go from base, tax and totals alike,
  // or the tax lines would no longer add up to the total of 14.99.
  const auto layout = LayoutOfPieces(TotalsLines({{"Total HT", "-218,48 €"},
                                                  {"TVA collectée (vente) 20,0% -20,48 €", "-4,10 €"},
                                                  {"TVA collectée (vente) 5,5% -198,00 €", "-10,89 €"},
                                                  {"Total TTC", "-233,47 €"}},
                                                 400, 100));
  TTotalsRecognizer r(*layout);
  r.Preset(fkDocumentType, QStringLiteral("381"), QStringLiteral("heading"));
  r.RecognizeTotals();
  ASSERT_EQ(r.Inv().Taxes().size(), 2u);
  EXPECT_EQ(r.Inv().Taxes()[0].Tax.Decimal(), EiDecimalOf(QStringLiteral("4.1")));
  EXPECT_EQ(r.Inv().Taxes()[1].Tax.Decimal(), EiDecimalOf(QStringLiteral("10.89")));
  EXPECT_EQ(r.Inv().Taxes()[1].Taxable.Decimal(), EiDecimalOf(QStringLiteral("198")));
  EXPECT_EQ(r.Field(fkTaxTotal).Decimal(), EiDecimalOf(QStringLiteral("14.99")));
  EXPECT_EQ(r.Field(fkNetTotal).Decimal(), EiDecimalOf(QStringLiteral("218.48")));
}

// One printed line and the tax line expected from it. An empty Rate means that no tax line may be
// recorded, and then the fields after it are not looked at.
struct TTaxLineCase {
  const char* Name;
  const char* Label;
  const char* Amount;
  const char* Rate;     // empty: no tax line
  const char* Taxable;  // empty: unset
  const char* TaxableRule;
  const char* Tax;
};

// A base inside the label is believed only when it fits. For "MwSt 19 % 100,00" a tax of 19 does
// and one of 25 does not, and then the whole line is dropped, not just its base. TaxableRule tells
// the two forms apart: "tax-line" for a base after "auf", "tax-row" for a bare pair of amounts.
class TaxLineTest : public testing::TestWithParam<TTaxLineCase> {};

// Signs matter as much as numbers. 7 % of 115.30 is 8.07, yet a positive base beside -8.07 makes
// no pair, while -20.48 and -4.10 do. The last case fits by its numbers too, 10 % of 1500 being
// 150, and is refused for want of a tax word.
const TTaxLineCase kTaxLineCases[] = {
    {"BaseAfterAuf", "19 % MwSt auf 100,00", "19,00", "19", "100", "tax-line", "19"},
    {"PairInLabel", "MwSt 19 % 100,00", "19,00", "19", "100", "tax-row", "19"},
    {"PairThatDoesNotFit", "MwSt 19 % 100,00", "25,00", "", "", "", ""},
    {"RateOnly", "Umsatzsteuer 7 %", "7,00", "7", "", "", "7"},
    {"FrenchTaxWordWithBase", "TVA collectée (vente) 20,0% 81,90 €", "16,38 €", "20", "81.9", "tax-row", "16.38"},
    // A credit note prints base and tax with a minus, an allowance on a base mixes the signs.
    {"MinusPairInLabel", "TVA collectée (vente) 20,0% -20,48 €", "-4,10 €", "20", "-20.48", "tax-row", "-4.1"},
    {"MinusBaseAfterAuf", "USt 25 % (S) auf -625.743,54", "-156.435,89", "25", "-625743.54", "tax-line", "-156435.89"},
    {"AllowanceBaseIsNoPair", "Abschlag Sondernachlass 115,30 7 % UST (S)", "-8,07", "", "", "", ""},
    // Run together with the end of a footer line: the words after its last dot.
    {"TaxLabelAfterAFooterDot", "Weber & Sohn KG · Tel. 0123 45678 · Fax 0123 45679 · BIC VAT 19 %", "19,00",
     "19", "", "", "19"},
    // "customer" holds no tax word.
    {"TaxLettersInsideAWord", "Abschlag: Loyal customer (10 % von 1.500,00)", "-150,00", "", "", "", ""},
};

// The page holds this one line and no net or gross total, so the tax line has to be accepted on
// its own evidence.
TEST_P(TaxLineTest, RecordsTheBreakdown) {
  const TTaxLineCase& c = GetParam();
  const auto layout = LayoutOfPieces(TotalsLines({{c.Label, c.Amount}}, 400, 100));
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  const auto& taxes = r.Inv().Taxes();
  if (!*c.Rate) {
    EXPECT_TRUE(taxes.empty());
    return;
  }
  ASSERT_EQ(taxes.size(), 1u);
  EXPECT_EQ(taxes[0].Rate.Decimal(), EiDecimalOf(QString::fromUtf8(c.Rate)));
  EXPECT_EQ(taxes[0].Tax.Decimal(), EiDecimalOf(QString::fromUtf8(c.Tax)));
  EXPECT_EQ(taxes[0].Category, QStringLiteral("S"));
  if (*c.Taxable) {
    EXPECT_EQ(taxes[0].Taxable.Decimal(), EiDecimalOf(QString::fromUtf8(c.Taxable)));
    EXPECT_EQ(taxes[0].Taxable.Rule, QString::fromUtf8(c.TaxableRule));
  } else {
    // A line that names only its rate leaves the base unset; it is not worked out backwards from
    // the tax.
    EXPECT_FALSE(taxes[0].Taxable.IsSet());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TaxLineTest, testing::ValuesIn(kTaxLineCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Cells set right in columns whose headings are set left: the rate stands right of "USt. %",
// before the next heading.
TEST(TaxTable, RightSetCellsUnderLeftSetHeadings) {
  // A column reaches from the left edge of its heading to that of the next. The rate "7" at 455 is
  // closer to "USt.-Betrag" at 472 than to "USt. %" at 402, so going by the nearest heading would
  // put it in the wrong column. The rows check out: 7 % of 113.03 is 7.91 and 19 % of 64.46 is
  // 12.25.
  const auto layout = LayoutOfPieces({{0, "Art (Kategorie)", 50, 500},
                                      {0, "Steuerbasisbetrag", 278, 500},
                                      {0, "USt. %", 402, 500},
                                      {0, "USt.-Betrag", 472, 500},
                                      {0, "VAT (S)", 50, 486},
                                      {0, "113,03", 342, 486},
                                      {0, "7", 455, 486},
                                      {0, "7,91", 522, 486},
                                      {0, "VAT (S)", 50, 472},
                                      {0, "64,46", 348, 472},
                                      {0, "19", 450, 472},
                                      {0, "12,25", 516, 472}});
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  ASSERT_EQ(r.Inv().Taxes().size(), 2u);
  EXPECT_EQ(r.Inv().Taxes()[0].Rate.Decimal(), TeiDecimal(7));
  EXPECT_EQ(r.Inv().Taxes()[1].Taxable.Decimal(), EiDecimalOf(QStringLiteral("64.46")));
  EXPECT_EQ(r.Field(fkTaxTotal).Decimal(), EiDecimalOf(QStringLiteral("20.16")));
}

// An allowance's or a charge's row that names the rate it is taxed at is no tax line, whether
// its words and the rate share a cell or the rate stands in a cell of its own.
TEST(TotalsLines, AllowanceRowsWithARateAreNoTaxLines) {
  // Each entry is a page of a single row. The cell "7 % UST (S)" with an amount to its right looks
  // just like a tax line, so the words in the first cell have to be taken into account, even when
  // they run on without a blank.
  const std::vector<std::vector<TTextPiece>> rows = {
      {{0, "Abschlag", 60, 400}, {0, "7 % UST (S)", 330, 400}, {0, "0,02", 480, 400}},
      {{0, "Abschlag 2,00% Basisbetrag:", 60, 400}, {0, "19 % UST (S)", 330, 400}, {0, "0,10", 480, 400}},
      {{0, "Zuschlag", 60, 400}, {0, "19 % MwSt", 330, 400}, {0, "5,00", 480, 400}},
      {{0, "Abschlag 19 % UST (S)", 300, 400}, {0, "0,05", 480, 400}},
      // Words OCR ran together.
      {{0, "Abschlag2,00% Basisbetrag:", 60, 400}, {0, "7% UST (S)", 330, 400}, {0, "0,06", 480, 400}},
      {{0, "AbschlagBasisbetrag: -5,00,", 60, 400}, {0, "19 % UST (S)", 330, 400}, {0, "0,05", 480, 400}},
  };
  for (const auto& pieces : rows) {
    const auto layout = LayoutOfPieces(pieces);
    TTotalsRecognizer r(*layout);
    r.RecognizeTotals();
    EXPECT_TRUE(r.Inv().Taxes().empty()) << layout->AllLines().front()->Text.toStdString();
    // The tax total can be summed from tax lines, so a row wrongly taken as one would show up here
    // as well.
    EXPECT_FALSE(r.Field(fkTaxTotal).IsSet()) << layout->AllLines().front()->Text.toStdString();
  }
  // The tax line itself, with the same cells, is still read.
  const auto layout = LayoutOfPieces({{0, "Umsatzsteuer", 60, 400}, {0, "7 % UST (S)", 330, 400}, {0, "0,70", 480, 400}});
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  ASSERT_EQ(r.Inv().Taxes().size(), 1u);
  EXPECT_EQ(r.Inv().Taxes()[0].Rate.Decimal(), TeiDecimal(7));
}

// A tax breakdown set as a table whose rows print the rate without a percent sign: each row
// under the heading's columns is a tax line while its base at its rate gives its tax.
struct TTaxTableCase {
  // Rows and Expected list their values in different orders: base, rate, tax as printed, but rate,
  // base, tax as recorded. An empty base in Expected means that the tax line came from a label and
  // not from the table.
  const char* Name;
  std::vector<TTextPiece> Extra;  // lines besides the table
  std::vector<std::array<const char*, 3>> Rows;  // base, rate, tax
  std::vector<std::array<const char*, 3>> Expected;  // rate, base, tax of the tax lines
  const char* TaxTotal;  // empty: unset
  // The two headings have defaults, so only a case with other heading words needs to give them.
  const char* BaseHeading = "Basisbetrag";
  const char* TaxHeading = "Steuerbetrag";
};

// A row is taken when its base at its rate gives its tax: -4.85 at 19 % is -0.92 and -2.82 at 7 %
// is -0.20, together -1.12. With 25.00 on a base of 100 the first row fails, and the second is not
// read either although 7 % of 50 is 3.50.
class TaxTableTest : public testing::TestWithParam<TTaxTableCase> {};

// In the last case the lines at 300 and 286 already give both rates. Adding the table's rows to
// them would double the tax total from 22.50 to 45.
const TTaxTableCase kTaxTableCases[] = {
    {"CreditNoteRows", {}, {{"-4,85", "19", "-0,92"}, {"-2,82", "7", "-0,20"}},
     {{"19", "-4.85", "-0.92"}, {"7", "-2.82", "-0.2"}}, "-1.12"},
    {"RowsWithDecimalRates", {}, {{"100,00", "19,00", "19,00"}, {"50,00", "7,00", "3,50"}},
     {{"19", "100", "19"}, {"7", "50", "3.5"}}, "22.5"},
    {"OtherHeadingWords", {}, {{"113,03", "7", "7,91"}, {"64,46", "19", "12,25"}},
     {{"7", "113.03", "7.91"}, {"19", "64.46", "12.25"}}, "20.16", "Steuerbasisbetrag", "USt.-Betrag"},
    // A row whose base at its rate does not give its tax ends the table.
    {"RowThatDoesNotAddUp", {}, {{"100,00", "19", "25,00"}, {"50,00", "7", "3,50"}}, {}, ""},
    {"SecondRowThatDoesNotAddUp", {}, {{"100,00", "19", "19,00"}, {"50,00", "7", "9,50"}},
     {{"19", "100", "19"}}, "19"},
    // Rates already read as tax lines: the table repeats them and adds nothing.
    {"RatesReadAsTaxLines",
     {{0, "MwSt 19 %", 300, 300}, {0, "19,00", 480, 300}, {0, "MwSt 7 %", 300, 286}, {0, "3,50", 480, 286}},
     {{"100,00", "19", "19,00"}, {"50,00", "7", "3,50"}}, {{"19", "", "19"}, {"7", "", "3.5"}}, "22.5"},
};

TEST_P(TaxTableTest, ReadsTheRowsUnderTheHeading) {
  const TTaxTableCase& c = GetParam();
  std::vector<TTextPiece> pieces = {{0, "Art (Kategorie)", 40, 500},
                                    {0, QString::fromUtf8(c.BaseHeading), 260, 500},
                                    {0, "USt. %", 380, 500},
                                    {0, QString::fromUtf8(c.TaxHeading), 470, 500}};
  double y = 486;
  // The cells start 5 to 20 units right of their headings, and the rate is printed as a bare
  // number, so only the column tells it from an amount.
  for (const auto& [base, rate, tax] : c.Rows) {
    pieces.push_back({0, u"Umsatzsteuer (S)"_s, 40, y});
    pieces.push_back({0, QString::fromUtf8(base), 270, y});
    pieces.push_back({0, QString::fromUtf8(rate), 385, y});
    pieces.push_back({0, QString::fromUtf8(tax), 490, y});
    y -= 14;
  }
  for (const TTextPiece& p : c.Extra) pieces.push_back(p);
  const auto layout = LayoutOfPieces(pieces);
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  const auto& taxes = r.Inv().Taxes();
  ASSERT_EQ(taxes.size(), c.Expected.size());
  for (size_t i = 0; i < taxes.size(); ++i) {
    // The names follow the order of Expected, which is not the one used for the printed rows
    // above.
    const auto& [rate, base, tax] = c.Expected[i];
    EXPECT_EQ(taxes[i].Rate.Decimal(), EiDecimalOf(QString::fromUtf8(rate))) << i;
    EXPECT_EQ(taxes[i].Tax.Decimal(), EiDecimalOf(QString::fromUtf8(tax))) << i;
    EXPECT_EQ(taxes[i].Category, QStringLiteral("S")) << i;
    if (*base) {
      EXPECT_EQ(taxes[i].Taxable.Decimal(), EiDecimalOf(QString::fromUtf8(base))) << i;
      EXPECT_EQ(taxes[i].Tax.Rule, QStringLiteral("tax-table")) << i;
    } else {
      // Tax lines read from labels come with their own rule and without a base, which shows that
      // the table has not filled them up afterwards.
      EXPECT_EQ(taxes[i].Tax.Rule, QStringLiteral("tax-line")) << i;
    }
  }
  if (*c.TaxTotal)
    EXPECT_EQ(r.Field(fkTaxTotal).Decimal(), EiDecimalOf(QString::fromUtf8(c.TaxTotal)));
  else
    EXPECT_FALSE(r.Field(fkTaxTotal).IsSet());
}

INSTANTIATE_TEST_SUITE_P(Cases, TaxTableTest, testing::ValuesIn(kTaxTableCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// With one tax line its rate holds for the whole invoice, and so it is passed on to what has no
// rate yet. The printed discount of -10,00 becomes an allowance of 10: the direction is in
// IsCharge, and the amount has no sign.
TEST(TotalsLines, SingleTaxRateGoesToLinesAndAllowances) {
  const auto layout = LayoutOfPieces(TotalsLines({{"Rabatt", "-10,00"}, {"Nettobetrag", "90,00"}, {"MwSt 19 %", "17,10"}}));
  TTotalsRecognizer r(*layout);
  TeiExtractedLine* rated = r.Inv().AddLine();
  // A rate that an item already has must not be overwritten, even when it differs from the only
  // tax line.
  rated->Fields[lkVatRate] = TeiField::Recognized(QStringLiteral("7"), EiNoSource(), {}, QStringLiteral("x"), 80);
  TeiExtractedLine* plain = r.Inv().AddLine();
  r.RecognizeTotals();
  EXPECT_EQ(r.SingleRate(), TeiDecimal(19));
  EXPECT_EQ(rated->Fields[lkVatRate].Value, QStringLiteral("7"));
  EXPECT_EQ(plain->Fields[lkVatRate].Value, QStringLiteral("19"));
  EXPECT_EQ(plain->Fields[lkVatRate].Rule, QStringLiteral("single-rate"));
  ASSERT_EQ(r.Inv().Allowances().size(), 1u);
  const TeiExtractedAllowance& a = r.Inv().Allowances()[0];
  EXPECT_FALSE(a.IsCharge);
  EXPECT_EQ(a.Amount.Decimal(), TeiDecimal(10));
  EXPECT_EQ(a.Reason, QStringLiteral("Rabatt"));
  EXPECT_EQ(a.VatRate.Value, QStringLiteral("19"));
}

// Amounts between the table and the net total under reasons no label table knows are allowances
// (printed negative) and charges, but only when they make the line sum reach the net total.
struct TReconcileCase {
  // Net is the only thing that varies. The item of 100, the charge of 25 and the allowance of 5
  // make 120, so both are recorded for a net total of 120 and neither for 130.
  const char* Name;
  const char* Net;
  QStringList Expected;  // "C|amount|reason" or "A|amount|reason"
};

class TotalsReconcile : public testing::TestWithParam<TReconcileCase> {};

TEST_P(TotalsReconcile, ReadsUnlabelledAllowancesThatAddUp) {
  const TReconcileCase& c = GetParam();
  std::vector<TTextPiece> pieces = {{0, u"Artikel A"_s, 60, 430}, {0, u"100,00"_s, 480, 430}};
  for (const TTextPiece& p :
       TotalsLines({{"Lieferpauschale", "25,00"}, {"Sonderrabatt", "-5,00"}, {"Nettobetrag", c.Net}, {"MwSt 19 %", "22,80"}}))
    pieces.push_back(p);
  const auto layout = LayoutOfPieces(pieces);
  TTotalsRecognizer r(*layout);
  // The item row marks where the table ends, since only amounts between it and the net total are
  // candidates. LineWith gives a const pointer while the list holds plain ones; the layout's lines
  // are not const themselves.
  r.RowLines().push_back(const_cast<TeiTextLine*>(LineWith(*layout, u"Artikel A"_s)));
  // This is the line sum that the candidates are added to. Without an item amount there would be
  // nothing to compare with the net total.
  r.Inv().AddLine()->Fields[lkNetAmount] = TeiField::Recognized(u"100"_s, EiNoSource(), {}, u"table"_s, 80);
  r.RecognizeTotals();
  QStringList found;
  for (const TeiExtractedAllowance& a : r.Inv().Allowances())
    found << (a.IsCharge ? u"C|"_s : u"A|"_s) + a.Amount.Value + u'|' + a.Reason;
  EXPECT_EQ(found, c.Expected);
}

const TReconcileCase kReconcileCases[] = {
    {"AddUpToTheNetTotal", "120,00", {u"C|25|Lieferpauschale"_s, u"A|5|Sonderrabatt"_s}},
    {"DoNotAddUp", "130,00", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TotalsReconcile, testing::ValuesIn(kReconcileCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Allowance and charge rows that name their rate ("Abschlag Sondernachlass  115,30  7 % UST (S)
// -8,07") are allowances and charges with that rate when they make the line sum reach the net
// total; a row of a credit note whose signs do not add up is left out.
struct TRatedAllowanceCase {
  // Lines and Net are printed on the page as given; the item's amount is also set from Lines, so
  // that the page and the item agree.
  const char* Name;
  const char* Lines;  // the line sum
  const char* Net;
  QStringList Expected;  // "C|amount|rate|reason" or "A|amount|rate|reason"
};

// 100 less 1 plus 5.80 gives 104.80, so both rows are kept. 106.80 is what comes out when the
// allowance is added instead of taken off, and it must not pass. With a line sum of -100 the same
// two amounts give -95.20 and miss -104.80.
class RatedAllowances : public testing::TestWithParam<TRatedAllowanceCase> {};

TEST_P(RatedAllowances, AreKeptWhenTheyReachTheNetTotal) {
  const TRatedAllowanceCase& c = GetParam();
  // Each row holds two amounts, a base at 200 and the allowance or charge itself at 480. Only the
  // right one may be used in the sum.
  std::vector<TTextPiece> pieces = {{0, u"Artikel A"_s, 60, 460}, {0, QString::fromUtf8(c.Lines), 480, 460},
                                    {0, u"Abschlag Sondernachlass"_s, 60, 420}, {0, u"10,00"_s, 200, 420},
                                    {0, u"19 % UST (S)"_s, 330, 420}, {0, u"-1,00"_s, 480, 420},
                                    {0, u"Zuschlag Versandkosten"_s, 60, 406}, {0, u"115,30"_s, 200, 406},
                                    {0, u"7 % UST (S)"_s, 330, 406}, {0, u"5,80"_s, 480, 406},
                                    {0, u"Rechnungssumme ohne USt."_s, 300, 380}, {0, QString::fromUtf8(c.Net), 480, 380}};
  const auto layout = LayoutOfPieces(pieces);
  TTotalsRecognizer r(*layout);
  r.RowLines().push_back(const_cast<TeiTextLine*>(LineWith(*layout, u"Artikel A"_s)));
  // The comma is replaced by a point first, because the text goes straight to EiDecimalOf and not
  // through the reading of the page.
  r.Inv().AddLine()->Fields[lkNetAmount] =
      TeiField::Recognized(EiDecimalOf(QString::fromUtf8(c.Lines).replace(u',', u'.')).ToString(), EiNoSource(), {},
                           u"table"_s, 80);
  r.RecognizeTotals();
  QStringList found;
  for (const TeiExtractedAllowance& a : r.Inv().Allowances())
    found << (a.IsCharge ? u"C|"_s : u"A|"_s) + a.Amount.Value + u'|' + a.VatRate.Value + u'|' + a.Reason;
  EXPECT_EQ(found, c.Expected);
  // The rows carry a rate and a tax word, yet they must not turn into tax lines, not even when
  // they were left out as allowances.
  EXPECT_TRUE(r.Inv().Taxes().empty());
}

const TRatedAllowanceCase kRatedAllowanceCases[] = {
    {"AddUpToTheNetTotal", "100,00", "104,80",
     {u"A|1|19|Abschlag Sondernachlass"_s, u"C|5.8|7|Zuschlag Versandkosten"_s}},
    {"DoNotAddUp", "100,00", "106,80", {}},
    {"NegativeLinesDoNotAddUp", "-100,00", "-104,80", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RatedAllowances, testing::ValuesIn(kRatedAllowanceCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The item has no amount, so nothing tells which of the two rates it belongs to. It must stay
// without one, and no single rate may be set for the invoice.
TEST(TotalsLines, RatesOfTwoTaxLinesStayOffTheLines) {
  const auto layout = LayoutOfPieces(TotalsLines({{"MwSt 19 %", "19,00"}, {"MwSt 7 %", "7,00"}}));
  TTotalsRecognizer r(*layout);
  TeiExtractedLine* line = r.Inv().AddLine();
  r.RecognizeTotals();
  EXPECT_FALSE(line->Fields[lkVatRate].IsSet());
  EXPECT_TRUE(r.SingleRate().IsEmpty());
}

// Lines without rates on an invoice of two: the one assignment whose taxes give the total.
TEST(TotalsLines, RatesOfTwoTaxLinesGoToTheLinesThatAddUp) {
  // With items of 100 and 50 only one assignment gives the tax of 22.50: 19 % of 100 and 7 % of
  // 50. The other way round gives 16.50. With two items of 100 both ways give 26, so neither is
  // chosen and the rates stay empty.
  const struct {
    const char* Name;
    const char* SecondAmount;
    const char* SecondTax;
    const char* First;  // the rates given, empty: none
    const char* Second;
  } cases[] = {{"unique", "50", "3,50", "19", "7"}, {"two ways", "100", "7,00", "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto layout = LayoutOfPieces(TotalsLines({{"MwSt 19 %", "19,00"}, {"MwSt 7 %", c.SecondTax}}));
    TTotalsRecognizer r(*layout);
    TeiExtractedLine* first = r.Inv().AddLine();
    first->Fields[lkNetAmount] = TeiField::Recognized(QStringLiteral("100"), EiNoSource(), {}, QStringLiteral("x"), 80);
    TeiExtractedLine* second = r.Inv().AddLine();
    second->Fields[lkNetAmount] = TeiField::Recognized(QString::fromUtf8(c.SecondAmount), EiNoSource(), {}, QStringLiteral("x"), 80);
    r.RecognizeTotals();
    EXPECT_EQ(first->Fields[lkVatRate].Value, QString::fromUtf8(c.First));
    EXPECT_EQ(second->Fields[lkVatRate].Value, QString::fromUtf8(c.Second));
    if (*c.First) {
      EXPECT_EQ(first->Fields[lkVatRate].Rule, QStringLiteral("tax-total-rates"));
    }
  }
}

// No rate is printed here. It follows from the tax of 7 on a net of 100 and is handed to the item
// under a rule of its own, which keeps it apart from a rate that was read.
TEST(TotalsLines, RateDerivedFromNetAndTax) {
  const auto layout = LayoutOfPieces(TotalsLines({{"Nettobetrag", "100,00"}, {"MwSt", "7,00"}}));
  TTotalsRecognizer r(*layout);
  TeiExtractedLine* line = r.Inv().AddLine();
  r.RecognizeTotals();
  EXPECT_EQ(r.SingleRate(), TeiDecimal(7));
  EXPECT_EQ(line->Fields[lkVatRate].Decimal(), TeiDecimal(7));
  EXPECT_EQ(line->Fields[lkVatRate].Rule, QStringLiteral("derived-rate"));
}

// Equal net and gross leave a tax of 0, and the items get the rate 0 as a value. That is not the
// same as a rate left unset because it could not be found.
TEST(TotalsLines, TaxFreeInvoiceGivesRateZero) {
  const auto layout = LayoutOfPieces(TotalsLines({{"Nettobetrag", "100,00"}, {"Gesamtbetrag", "100,00"}}));
  TTotalsRecognizer r(*layout);
  TeiExtractedLine* line = r.Inv().AddLine();
  r.RecognizeTotals();
  EXPECT_EQ(line->Fields[lkVatRate].Value, QStringLiteral("0"));
  EXPECT_EQ(line->Fields[lkVatRate].Rule, QStringLiteral("tax-free"));
  EXPECT_EQ(line->Fields[lkVatRate].Confidence, 70);
}

TEST(TotalsLines, LockedKeyIsNeverWritten) {
  const auto layout = LayoutOfPieces(TotalsLines({{"Nettobetrag", "100,00"}, {"MwSt", "19,00"}}));
  // FLocked is out of reach for the test itself, so a local class sets the bits that a template's
  // rules would set in a whole run.
  class TLocking : public TTotalsRecognizer {
  public:
    using TTotalsRecognizer::TTotalsRecognizer;
    void Lock(TeiFieldKey AKey) { FLocked.set(AKey); }
  } r(*layout);
  // The two keys cover both ways of writing a total. The net is printed under its label, and the
  // gross would be worked out as 100 + 19 = 119. The tax is not locked and shows that the step did
  // run.
  r.Lock(fkNetTotal);
  r.Lock(fkGrossTotal);
  r.RecognizeTotals();
  EXPECT_FALSE(r.Field(fkNetTotal).IsSet());
  EXPECT_FALSE(r.Field(fkGrossTotal).IsSet());
  EXPECT_EQ(r.Field(fkTaxTotal).Decimal(), TeiDecimal(19));
}

// ---------------------------------------------------------------------------------------------
// Free line items

// Item rows from y 600 down (description at 60, numbers at 300 and 380, amount at 480), then
// the net total at y 300.
std::unique_ptr<TeiDocumentLayout> FreeLayout(const std::vector<std::vector<const char*>>& AItems, const char* ANet) {
  // The first text of an item is its description and the last its amount; what lies between goes
  // to 300, 380 and so on. An item therefore needs at least two texts.
  std::vector<TTextPiece> pieces;
  double y = 600;
  for (const auto& item : AItems) {
    pieces.push_back({0, QString::fromUtf8(item[0]), 60, y});
    for (size_t i = 1; i + 1 < item.size(); ++i) pieces.push_back({0, QString::fromUtf8(item[i]), 220 + 80 * double(i), y});
    pieces.push_back({0, QString::fromUtf8(item.back()), 480, y});
    y -= 12;
  }
  pieces.push_back({0, QStringLiteral("Nettobetrag"), 300, 250});
  pieces.push_back({0, QString::fromUtf8(ANet), 480, 250});
  return LayoutOfPieces(pieces);
}

TEST(FreeLines, LinesThatAddUpToTheNetTotal) {
  const auto layout = FreeLayout({{"Beratung Projekt", "3", "12,50", "37,50"}, {"Reisekosten", "62,50 €"}}, "100,00");
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  r.RecognizeFreeLines();
  const auto& lines = r.Inv().Lines();
  ASSERT_EQ(lines.size(), 2u);
  const TeiExtractedLine& a = *lines[0];
  EXPECT_EQ(a.Description(), QStringLiteral("Beratung Projekt"));
  EXPECT_EQ(a.Fields[lkNetAmount].Decimal(), EiDecimalOf(QStringLiteral("37.5")));
  // The two numbers are taken as quantity and price because 3 times 12.50 gives the row's amount
  // of 37.50.
  EXPECT_EQ(a.Fields[lkQuantity].Decimal(), TeiDecimal(3));
  EXPECT_EQ(a.Fields[lkUnitPrice].Decimal(), EiDecimalOf(QStringLiteral("12.5")));
  EXPECT_EQ(a.Fields[lkQuantity].Rule, QStringLiteral("free-line"));
  EXPECT_TRUE(a.Uncertain);
  EXPECT_EQ(a.Note, QStringLiteral("Position ohne Tabellenkopf erkannt"));
  const TeiExtractedLine& b = *lines[1];
  // A row with no numbers but its amount counts as one piece, so that quantity times price still
  // gives the amount: 1 times 62.50.
  EXPECT_EQ(b.Fields[lkQuantity].Value, QStringLiteral("1"));
  EXPECT_EQ(b.Fields[lkUnit].Value, QStringLiteral("C62"));
  EXPECT_EQ(b.Fields[lkUnitPrice].Decimal(), EiDecimalOf(QStringLiteral("62.5")));
  EXPECT_EQ(b.Fields[lkUnitPrice].Rule, QStringLiteral("lump-sum"));
  // Accepted rows are noted as item rows too, just as a table's would be.
  EXPECT_EQ(r.RowLines().size(), 2u);
}

// A cell of a percent alone is the line's rate, never a number of its quantity or price; a
// percent inside the description is none.
TEST(FreeLines, PercentCellIsTheLinesRate) {
  // With "6 %" set aside as the rate, the first row has only the number 2 left beside its amount
  // of 100. That is no pair of quantity and price, so the row is priced as a lump sum.
  const auto layout =
      FreeLayout({{"Zeitung (Sonderpreis 10%)", "2", "6 %", "100,00"}, {"Lebensmittel", "50,00", "12%", "50,00"}}, "150,00");
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  r.RecognizeFreeLines();
  const auto& lines = r.Inv().Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->Fields[lkVatRate].Decimal(), TeiDecimal(6));
  EXPECT_EQ(lines[0]->Fields[lkVatRate].Rule, QStringLiteral("free-line"));
  EXPECT_EQ(lines[0]->Fields[lkUnitPrice].Rule, QStringLiteral("lump-sum"));
  EXPECT_EQ(lines[1]->Fields[lkVatRate].Decimal(), TeiDecimal(12));
  EXPECT_EQ(lines[0]->Description(), QStringLiteral("Zeitung (Sonderpreis 10%)"));
  // The same description without a percent cell: the 10% in its text is part of the words, and the
  // rate has to stay unset.
  const auto none = FreeLayout({{"Zeitung (Sonderpreis 10%)", "100,00"}}, "100,00");
  TTotalsRecognizer n(*none);
  n.RecognizeTotals();
  n.RecognizeFreeLines();
  ASSERT_EQ(n.Inv().Lines().size(), 1u);
  EXPECT_FALSE(n.Inv().Lines()[0]->Fields[lkVatRate].IsSet());
}

// 37.50 + 62.49 is 99.99. The sum has to match to the cent, since it is the only evidence that
// these rows are items at all.
TEST(FreeLines, OneCentShortGivesNoLines) {
  const auto layout = FreeLayout({{"Beratung Projekt", "37,50"}, {"Reisekosten", "62,49"}}, "100,00");
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  r.RecognizeFreeLines();
  EXPECT_TRUE(r.Inv().Lines().empty());
}

TEST(FreeLines, FortyOneLinesGiveNoLines) {
  std::vector<std::vector<const char*>> items(41, {"Schraube", "1,00"});
  const auto layout = FreeLayout(items, "41,00");
  TTotalsRecognizer r(*layout);
  r.RecognizeTotals();
  r.RecognizeFreeLines();
  EXPECT_TRUE(r.Inv().Lines().empty());
}

TEST(FreeLines, AddressAndHeaderFieldLinesAreNoItems) {
  // Without the exclusions the three amounts would add up to the total.
  const auto layout =
      FreeLayout({{"Hauptstrasse", "10,00"}, {"Kundennummer", "20,00"}, {"Reisekosten", "70,00"}}, "100,00");
  TTotalsRecognizer r(*layout);
  // Two different exclusions are at work. The first row belongs to an address block, the second is
  // the source line of a field that was already read. What is left is 70 of the 100, so not even
  // "Reisekosten" becomes an item.
  r.AddBuyerBlock(const_cast<TeiTextLine*>(LineWith(*layout, QStringLiteral("Hauptstrasse"))));
  r.Preset(fkCustomerNumber, QStringLiteral("20"), QStringLiteral("label-right:x"), 80,
           LineWith(*layout, QStringLiteral("Kundennummer")));
  r.RecognizeTotals();
  r.RecognizeFreeLines();
  EXPECT_TRUE(r.Inv().Lines().empty());
}

// ---------------------------------------------------------------------------------------------
// Gross line amounts to net

struct TGrossLine {
  // The texts go into the fields as they are, so they are written with a decimal point and not as
  // a page would print them.
  const char* Amount;
  const char* Rate;  // empty: none
  const char* Price;
};

// The amount gets a real source rectangle so that a test can see whether the conversion keeps it.
// All fields start with the rule "table", which makes a converted value tell itself apart by its
// rule.
void AddLines(TTotalsRecognizer& ARec, const std::vector<TGrossLine>& ALines) {
  for (const TGrossLine& g : ALines) {
    TeiExtractedLine* l = ARec.Inv().AddLine();
    l->Fields[lkNetAmount] = TeiField::Recognized(QString::fromUtf8(g.Amount), EiSource(0, TeiRect::Create(400, 500, 450, 510)),
                                                  QStringLiteral("row"), QStringLiteral("table"), 80);
    if (*g.Rate) l->Fields[lkVatRate] = TeiField::Recognized(QString::fromUtf8(g.Rate), EiNoSource(), {}, QStringLiteral("table"), 80);
    if (*g.Price) l->Fields[lkUnitPrice] = TeiField::Recognized(QString::fromUtf8(g.Price), EiNoSource(), {}, QStringLiteral("table"), 80);
  }
}

// ConvertGrossLines works on the fields and items that the tests set. The page has one word and no
// amounts, so nothing on it can get in the way.
std::unique_ptr<TeiDocumentLayout> EmptyPage() { return LayoutOfPieces({{0, QStringLiteral("Rechnung"), 50, 700}}); }

TEST(GrossLines, GrossAmountsBecomeNet) {
  const auto layout = EmptyPage();
  TTotalsRecognizer r(*layout);
  AddLines(r, {{"119.00", "19", "119"}, {"59.50", "19", ""}});
  r.Preset(fkNetTotal, QStringLiteral("150.00"));
  r.Preset(fkGrossTotal, QStringLiteral("178.50"));
  r.ConvertGrossLines();
  const auto& lines = r.Inv().Lines();
  EXPECT_EQ(lines[0]->Fields[lkNetAmount].Decimal(), TeiDecimal(100));
  EXPECT_EQ(lines[1]->Fields[lkNetAmount].Decimal(), TeiDecimal(50));
  EXPECT_EQ(lines[0]->Fields[lkNetAmount].Rule, QStringLiteral("gross-line"));
  EXPECT_EQ(lines[0]->Fields[lkNetAmount].Confidence, 65);
  // The converted amount still points to the place where the gross amount was printed.
  EXPECT_EQ(lines[0]->Fields[lkNetAmount].Source, EiSource(0, TeiRect::Create(400, 500, 450, 510)));
  // The unit price was gross as well and goes down from 119 to 100 along with the amount.
  EXPECT_EQ(lines[0]->Fields[lkUnitPrice].Decimal(), TeiDecimal(100));
  EXPECT_EQ(lines[0]->Fields[lkUnitPrice].Rule, QStringLiteral("gross-line"));
  EXPECT_EQ(lines[1]->Note, QStringLiteral("Bruttobetrag in Netto umgerechnet"));
}

TEST(GrossLines, RoundingDifferenceGoesToTheLargestLine) {
  // 10.00 / 1.19 = 8.40 three times gives 25.20; the net total says 25.21.
  const auto layout = EmptyPage();
  TTotalsRecognizer r(*layout);
  // Rounded one by one the net amounts are 8.40, 8.41 and 8.40, together 25.21. The preset net
  // total is 25.22, and the missing cent goes to the line of 10.01, which becomes 8.42.
  AddLines(r, {{"10.00", "19", ""}, {"10.01", "19", ""}, {"10.00", "19", ""}});
  r.Preset(fkNetTotal, QStringLiteral("25.22"));
  r.Preset(fkGrossTotal, QStringLiteral("30.01"));
  r.ConvertGrossLines();
  const auto& lines = r.Inv().Lines();
  EXPECT_EQ(lines[0]->Fields[lkNetAmount].Decimal(), EiDecimalOf(QStringLiteral("8.40")));
  EXPECT_EQ(lines[1]->Fields[lkNetAmount].Decimal(), EiDecimalOf(QStringLiteral("8.42")));
  EXPECT_EQ(lines[2]->Fields[lkNetAmount].Decimal(), EiDecimalOf(QStringLiteral("8.40")));
}

// SingleRate would be used for lines without a rate of their own; when it is empty such a line
// cannot be converted.
struct TUnchangedCase {
  const char* Name;
  std::vector<TGrossLine> Lines;
  const char* Net;
  const char* Gross;
  const char* SingleRate;  // empty: none
};

// The conversion is all or nothing. One line without a rate keeps the other from being converted
// too, and amounts that come to 150 net are left as printed when the net total says 140. The same
// goes for a sum of 169 that misses the gross of 178.50.
class GrossLinesUnchanged : public testing::TestWithParam<TUnchangedCase> {};

// In the second case 100.00 equals the net total and lies within two cents of the gross total. The
// lines may then well be net already, and they are not touched.
const TUnchangedCase kUnchangedCases[] = {
    {"AlreadyNet", {{"100.00", "19", ""}, {"50.00", "19", ""}}, "150.00", "178.50", ""},
    {"WithinToleranceOfBoth", {{"100.00", "0", ""}}, "100.00", "100.02", ""},
    {"LineWithoutRate", {{"119.00", "19", ""}, {"59.50", "", ""}}, "150.00", "178.50", ""},
    {"NetBeyondTolerance", {{"119.00", "19", ""}, {"59.50", "19", ""}}, "140.00", "178.50", ""},
    {"GrossNotReached", {{"119.00", "19", ""}, {"50.00", "19", ""}}, "150.00", "178.50", ""},
};

TEST_P(GrossLinesUnchanged, LeavesTheLinesAlone) {
  const TUnchangedCase& c = GetParam();
  const auto layout = EmptyPage();
  TTotalsRecognizer r(*layout);
  AddLines(r, c.Lines);
  if (*c.SingleRate) r.SetSingleRate(EiDecimalOf(QString::fromUtf8(c.SingleRate)));
  r.Preset(fkNetTotal, QString::fromUtf8(c.Net));
  r.Preset(fkGrossTotal, QString::fromUtf8(c.Gross));
  r.ConvertGrossLines();
  for (size_t i = 0; i < c.Lines.size(); ++i) {
    // The value is compared as text, so even a mere rewriting of "100.00" as "100" would fail.
    EXPECT_EQ(r.Inv().Lines()[i]->Fields[lkNetAmount].Value, QString::fromUtf8(c.Lines[i].Amount));
    EXPECT_EQ(r.Inv().Lines()[i]->Fields[lkNetAmount].Rule, QStringLiteral("table"));
    EXPECT_TRUE(r.Inv().Lines()[i]->Note.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GrossLinesUnchanged, testing::ValuesIn(kUnchangedCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Two things stand in here. The single rate replaces the rate that the line lacks, 107 / 1.07 =
// 100, and the payable amount serves as the gross total, which is not set.
TEST(GrossLines, SingleRateStandsInForMissingLineRates) {
  const auto layout = EmptyPage();
  TTotalsRecognizer r(*layout);
  AddLines(r, {{"107.00", "", ""}});
  r.SetSingleRate(TeiDecimal(7));
  r.Preset(fkNetTotal, QStringLiteral("100.00"));
  r.Preset(fkPayable, QStringLiteral("107.00"));
  r.ConvertGrossLines();
  EXPECT_EQ(r.Inv().Lines()[0]->Fields[lkNetAmount].Decimal(), TeiDecimal(100));
}

}  // namespace
