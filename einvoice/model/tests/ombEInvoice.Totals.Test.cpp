/*
 * Builds invoices in memory, runs Calculate on them and compares line nets, document totals and
 * VAT breakdown with expected values. Small builders fill lines, allowances and charges from
 * decimal text and leave a number empty when they get a null pointer, so a case controls what
 * Calculate has to work out. One table holds short cases compared as text including the scale; a
 * second compares computed decimals with totals read from example XML files. Single tests cover
 * exemption data, overflow and stored amounts. Calculate writes its results into the invoice it
 * reads, so each test fills a fresh invoice first and inspects it afterwards.
 */
#include "einvoice/model/ombEInvoice.Model.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>

namespace {

std::string NameOf(const char* AName) { return AName; }

TeiDecimal D(const char16_t* AText) { return TeiDecimal::Parse(QStringView(AText)); }

// The value at its own scale ("3.00" stays "3.00"); "-" for no value.
std::string Raw(const TeiDecimal& A)
{
  // Printing at FScale keeps trailing zeros, so "100" and "100.00" are different results here. The
  // cases rely on this to pin the scale as well as the value.
  return A.HasValue() ? A.ToString(A.FScale).toStdString() : std::string("-");
}

// "S 19: 100.01 -> 19.00; E 0: ..." in breakdown order.
std::string Breakdown(const TeiInvoice& AInvoice)
{
  std::string out;
  // Groups are joined in stored order, so a case also fails when the groups are right but their
  // order has changed.
  for (const auto& v : AInvoice.VatBreakdown) {
    if (!out.empty()) out += "; ";
    out += v->Category.toStdString() + " " + Raw(v->Rate) + ": " + Raw(v->TaxableAmount) + " -> " +
           Raw(v->TaxAmount);
  }
  return out;
}

TeiInvoiceLine* AddLine(TeiInvoice& AInvoice, const char16_t* AQuantity, const char16_t* APrice,
                        const char16_t* ACategory, const char16_t* ARate)
{
  // A null quantity, price or rate leaves the field empty, which is not the same as zero: without
  // a price, the net amount is still empty after Calculate.
  TeiInvoiceLine* line = AInvoice.AddLine();
  if (AQuantity) line->Quantity = D(AQuantity);
  if (APrice) line->NetPrice = D(APrice);
  line->VatCategory = QString::fromUtf16(ACategory);
  if (ARate) line->VatRate = D(ARate);
  return line;
}

TeiInvoiceLine* AddNetLine(TeiInvoice& AInvoice, const char16_t* ANet, const char16_t* ACategory,
                           const char16_t* ARate)
{
  // The line gets neither quantity nor price, so the preset net amount is the sole source of its
  // total.
  TeiInvoiceLine* line = AddLine(AInvoice, nullptr, nullptr, ACategory, ARate);
  line->NetAmount = D(ANet);
  return line;
}

TeiAllowanceCharge* AddAc(std::vector<std::unique_ptr<TeiAllowanceCharge>>& AList, bool ACharge,
                          const char16_t* AAmount)
{
  // The list owns the entry. Since it holds unique_ptr, the returned raw pointer stays valid when
  // later entries make the vector grow.
  AList.push_back(std::make_unique<TeiAllowanceCharge>());
  AList.back()->IsCharge = ACharge;
  if (AAmount) AList.back()->Amount = D(AAmount);
  return AList.back().get();
}

// ---- Calculate on hand-made invoices ---------------------------------------------------------

struct TCalcCase {
  // The expected members are texts as Raw and Breakdown print them, so "-" stands for a value that
  // stays empty and "0" for a computed zero. FirstLineNet is also "-" for an invoice without
  // lines.
  const char* Name;
  std::function<void(TeiInvoice&)> Fill;
  const char* FirstLineNet;
  const char* LineTotal;
  const char* AllowanceTotal;
  const char* ChargeTotal;
  const char* TaxExclusive;
  const char* TaxTotal;
  const char* TaxInclusive;
  const char* Payable;
  const char* Breakdown;
};
class EiCalculateTest : public testing::TestWithParam<TCalcCase> {};

// Amounts are rounded to two places, half away from zero, but shorter results keep their scale: 3
// x 33.335 = 100.005 gives 100.01, 3 x 9.99 / 10 = 2.997 gives 3.00, and 4 x 25 stays 100. The VAT
// of a group has two places, so 7 % of 100 is 7.00. A base quantity of 0 is ignored instead of
// dividing by it: 3 x 9.99 = 29.97. Without lines there is no group, and the tax total is a plain
// 0.
const TCalcCase kCalcCases[] = {
  {"QuantityTimesPriceRounds",
   [](TeiInvoice& I) { AddLine(I, u"3", u"33.335", u"S", u"19"); },
   "100.01", "100.01", "-", "-", "100.01", "19.00", "119.01", "119.01", "S 19: 100.01 -> 19.00"},
  {"PriceBaseQuantity",
   [](TeiInvoice& I) { AddLine(I, u"3", u"9.99", u"S", u"19")->PriceBaseQuantity = 10; },
   "3.00", "3.00", "-", "-", "3.00", "0.57", "3.57", "3.57", "S 19: 3.00 -> 0.57"},
  {"PriceBaseQuantityZeroIgnored",
   [](TeiInvoice& I) { AddLine(I, u"3", u"9.99", u"S", u"19")->PriceBaseQuantity = 0; },
   "29.97", "29.97", "-", "-", "29.97", "5.69", "35.66", "35.66", "S 19: 29.97 -> 5.69"},
  {"WholeAmountsKeepScale",
   [](TeiInvoice& I) { AddLine(I, u"4", u"25", u"S", u"7"); },
   "100", "100", "-", "-", "100", "7.00", "107.00", "107.00", "S 7: 100 -> 7.00"},
  {"LineChargesAndAllowances",
   [](TeiInvoice& I) {
     // 2 x 10 = 20, plus 5, minus 1.5, minus 0 gives 23.5; 19 % of that is 4.465, which rounds to
     // 4.47. Line entries change the net amount but leave the document's allowance and charge
     // totals empty.
     TeiInvoiceLine* l = AddLine(I, u"2", u"10", u"S", u"19");
     AddAc(l->AllowanceCharges, true, u"5");
     AddAc(l->AllowanceCharges, false, u"1.5");
     AddAc(l->AllowanceCharges, false, nullptr)->Percentage = 50;  // no amount: counts as zero
   },
   "23.5", "23.5", "-", "-", "23.5", "4.47", "27.97", "27.97", "S 19: 23.5 -> 4.47"},
  {"PresentNetAmountKept",
   [](TeiInvoice& I) {
     TeiInvoiceLine* l = AddLine(I, u"2", u"10", u"S", u"19");
     // Without this value the line would come to 2 x 10 + 5 = 25. The expected 20 shows that a
     // present net amount wins over quantity, price and line charges.
     l->NetAmount = 20;
     AddAc(l->AllowanceCharges, true, u"5");
   },
   "20", "20", "-", "-", "20", "3.80", "23.80", "23.80", "S 19: 20 -> 3.80"},
  {"QuantityWithoutPriceStaysEmpty",
   [](TeiInvoice& I) { AddLine(I, u"2", nullptr, u"S", u"19"); },
   "-", "0", "-", "-", "0", "0.00", "0.00", "0.00", "S 19: 0 -> 0.00"},
  {"DocumentAllowanceFromPercentage",
   [](TeiInvoice& I) {
     AddNetLine(I, u"200", u"S", u"19");
     TeiAllowanceCharge* a = I.AddAllowanceCharge(false);
     // No Amount is set, so it has to come from 200 x 2.5 / 100 = 5.00. One document-level entry
     // is enough to have both totals written, hence the charge total "0" and not "-". The
     // allowance lowers the group to 195.00 before VAT is taken, which gives 37.05.
     a->BaseAmount = 200;
     a->Percentage = D(u"2.5");
     a->VatCategory = QStringLiteral("S");
     a->VatRate = 19;
   },
   "200", "200", "5.00", "0", "195.00", "37.05", "232.05", "232.05", "S 19: 195.00 -> 37.05"},
  {"DocumentChargeOpensGroupAfterLines",
   [](TeiInvoice& I) {
     AddNetLine(I, u"100", u"S", u"19");
     TeiAllowanceCharge* c = I.AddAllowanceCharge(true);
     // The amount is rounded before it is summed, so 10.01 appears in the charge total and in the
     // taxable amount. No line has rate 7, so the charge opens its own group: 7 % of 10.01 is
     // 0.7007, rounded to 0.70, and the tax total is 19.00 + 0.70 = 19.70.
     c->Amount = D(u"10.005");
     c->VatCategory = QStringLiteral("S");
     c->VatRate = 7;
   },
   "100", "100", "0", "10.01", "110.01", "19.70", "129.71", "129.71",
   "S 19: 100 -> 19.00; S 7: 10.01 -> 0.70"},
  {"EqualRatesShareGroup",
   [](TeiInvoice& I) {
     // Rates are matched by value and not by scale. The group shows the rate of the line that
     // opened it, hence "S 19.00" for both lines.
     AddNetLine(I, u"10", u"S", nullptr)->VatRate = TeiDecimal::Create(1900, 2);  // 19.00
     AddNetLine(I, u"20", u"S", u"19");
   },
   "10", "30", "-", "-", "30", "5.70", "35.70", "35.70", "S 19.00: 30 -> 5.70"},
  {"EmptyRateJoinsZeroRate",
   [](TeiInvoice& I) {
     // An empty rate matches zero when groups are formed, and the group keeps the empty rate of
     // its first line, printed as "-". Category O differs: the next case expects rate 0 although
     // its line has none.
     AddNetLine(I, u"10", u"S", nullptr);
     AddNetLine(I, u"5", u"S", u"0");
   },
   "10", "15", "-", "-", "15", "0.00", "15.00", "15.00", "S -: 15 -> 0.00"},
  {"CategoryOutOfScopeGetsZeroRate",
   [](TeiInvoice& I) { AddNetLine(I, u"50", u"O", nullptr); },
   "50", "50", "-", "-", "50", "0.00", "50.00", "50.00", "O 0: 50 -> 0.00"},
  {"SameRateOtherCategorySeparate",
   [](TeiInvoice& I) {
     // Category and rate together form the group key. Groups follow the first line that needs
     // them, so Z stays ahead of E.
     AddNetLine(I, u"10", u"Z", u"0");
     AddNetLine(I, u"10", u"E", u"0");
   },
   "10", "20", "-", "-", "20", "0.00", "20.00", "20.00", "Z 0: 10 -> 0.00; E 0: 10 -> 0.00"},
  {"TaxPerGroupRoundsHalfAway",
   [](TeiInvoice& I) {
     // Rounding halves upwards would turn -0.005 into 0.00 and leave a tax total of 0.01. Rounding
     // away from zero makes the two groups cancel to 0.00.
     AddNetLine(I, u"0.05", u"S", u"10");  // 0.005 -> 0.01
     AddNetLine(I, u"-0.05", u"AE", u"10");  // -0.005 -> -0.01
   },
   "0.05", "0.00", "-", "-", "0.00", "0.00", "0.00", "0.00",
   "S 10: 0.05 -> 0.01; AE 10: -0.05 -> -0.01"},
  {"SubLinesDoNotCount",
   [](TeiInvoice& I) {
     TeiInvoiceLine* l = AddNetLine(I, u"10", u"S", u"19");
     // A sub-line with its own net amount and category must neither raise the line total above 10
     // nor open a Z group.
     l->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
     l->SubLines.back()->NetAmount = 999;
     l->SubLines.back()->VatCategory = QStringLiteral("Z");
   },
   "10", "10", "-", "-", "10", "1.90", "11.90", "11.90", "S 19: 10 -> 1.90"},
  {"PayableWithPrepaidRoundingAndThirdParty",
   [](TeiInvoice& I) {
     AddNetLine(I, u"1000", u"S", u"19");
     // Payable is 1190.00 - 100 + 0.01 + 50 = 1140.01: the prepaid amount is subtracted, while the
     // rounding amount and third-party payments are added.
     I.PrepaidAmount = 100;
     I.RoundingAmount = D(u"0.01");
     I.ThirdPartyPayments.push_back(TeiThirdPartyPayment{QStringLiteral("Gutschein"), 50, QString()});
   },
   "1000", "1000", "-", "-", "1000", "190.00", "1190.00", "1140.01", "S 19: 1000 -> 190.00"},
  {"TotalsWithoutDocumentLevelEntriesKept",
   [](TeiInvoice& I) {
     AddNetLine(I, u"10", u"S", u"19");
     // The invoice has no allowance entry, so Calculate does not overwrite the 3. It does not
     // subtract it either: the tax-exclusive amount stays 10.
     I.AllowanceTotal = 3;  // as read from a file
   },
   "10", "10", "3", "-", "10", "1.90", "11.90", "11.90", "S 19: 10 -> 1.90"},
  {"NoLines",
   [](TeiInvoice&) {},
   "-", "0", "-", "-", "0", "0", "0", "0", ""},
  {"CreditQuantities",
   [](TeiInvoice& I) { AddLine(I, u"-1", u"3.96", u"S", u"15"); },
   "-3.96", "-3.96", "-", "-", "-3.96", "-0.59", "-4.55", "-4.55", "S 15: -3.96 -> -0.59"},
};

TEST_P(EiCalculateTest, Totals)
{
  const TCalcCase& c = GetParam();
  TeiInvoice inv;
  c.Fill(inv);
  inv.Calculate();
  EXPECT_EQ(inv.Lines().empty() ? std::string("-") : Raw(inv.Lines()[0]->NetAmount), c.FirstLineNet);
  EXPECT_EQ(Raw(inv.LineTotal), c.LineTotal);
  EXPECT_EQ(Raw(inv.AllowanceTotal), c.AllowanceTotal);
  EXPECT_EQ(Raw(inv.ChargeTotal), c.ChargeTotal);
  EXPECT_EQ(Raw(inv.TaxExclusiveAmount), c.TaxExclusive);
  EXPECT_EQ(Raw(inv.TaxTotal), c.TaxTotal);
  EXPECT_EQ(Raw(inv.TaxInclusiveAmount), c.TaxInclusive);
  EXPECT_EQ(Raw(inv.PayableAmount), c.Payable);
  EXPECT_EQ(Breakdown(inv), c.Breakdown);

  // A second run over its own result changes nothing.
  const std::string first = Breakdown(inv) + Raw(inv.PayableAmount);
  // By now line nets, entry amounts and breakdown are filled in, so this run takes stored results
  // as its input. It would reveal line charges applied twice, or groups appended to the old ones
  // instead of replacing them.
  inv.Calculate();
  EXPECT_EQ(Breakdown(inv) + Raw(inv.PayableAmount), first);
}
// The case name becomes part of the test name, so GoogleTest needs it to be unique in the table
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Model, EiCalculateTest, testing::ValuesIn(kCalcCases),
                         [](const auto& I) { return NameOf(I.param.Name); });

TEST(EiCalculate, KeepsExemptionDataOfMatchingGroups)
{
  TeiInvoice inv;
  AddNetLine(inv, u"100", u"E", u"0");
  AddNetLine(inv, u"50", u"S", u"19");
  TeiVatBreakdown* old = inv.AddVat();
  old->Category = QStringLiteral("E");
  old->Rate = TeiDecimal::Create(0, 2);
  old->ExemptionReason = QStringLiteral("Steuerfrei nach § 4 UStG");
  old->ExemptionCode = QStringLiteral("VATEX-EU-132");
  old->DueDateCode = QStringLiteral("29");
  // Its rate is left empty and still matches the E group at rate 0, because empty counts as zero
  // here too.
  TeiVatBreakdown* later = inv.AddVat();  // the last match wins
  later->Category = QStringLiteral("E");
  later->ExemptionReason = QStringLiteral("Letzter Grund");
  // No line uses category K, so there is no new group to take over this reason and the entry
  // disappears.
  TeiVatBreakdown* gone = inv.AddVat();
  gone->Category = QStringLiteral("K");
  gone->Rate = 0;
  gone->ExemptionReason = QStringLiteral("Innergemeinschaftlich");

  inv.Calculate();
  ASSERT_EQ(inv.VatBreakdown.size(), 2u);
  EXPECT_EQ(inv.VatBreakdown[0]->Category, QStringLiteral("E"));
  EXPECT_EQ(inv.VatBreakdown[0]->ExemptionReason, QStringLiteral("Letzter Grund"));
  // The winning entry supplies the exemption data as a whole: the code of the earlier entry must
  // not end up beside the reason of the later one.
  EXPECT_TRUE(inv.VatBreakdown[0]->ExemptionCode.isEmpty());
  EXPECT_EQ(inv.VatBreakdown[1]->Category, QStringLiteral("S"));
  EXPECT_TRUE(inv.VatBreakdown[1]->ExemptionReason.isEmpty());
}

TEST(EiCalculate, OverflowRaisesAndKeepsWhatWasComputed)
{
  TeiInvoice inv;
  AddLine(inv, u"3", u"2", u"S", u"19");
  // The quantity is the largest signed 64-bit integer, so its double no longer fits that range.
  AddLine(inv, u"9223372036854775807", u"2", u"S", u"19");
  TeiVatBreakdown* old = inv.AddVat();
  old->Category = QStringLiteral("S");
  EXPECT_THROW(inv.Calculate(), EeiDecimalError);
  // Calculate does not roll back. The line before the failing one keeps its new net amount, the
  // failing line stays empty and the payable amount is never reached, so a caller that catches the
  // error holds a partly calculated invoice.
  EXPECT_EQ(Raw(inv.Lines()[0]->NetAmount), "6");
  EXPECT_TRUE(inv.Lines()[1]->NetAmount.IsEmpty());
  EXPECT_EQ(inv.VatBreakdown.size(), 1u);  // raised before the breakdown was rebuilt
  EXPECT_TRUE(inv.PayableAmount.IsEmpty());
}

// ---- EN 16931 example invoices ----------------------------------------------------------------
// Each invoice is built by hand from the example file, with what a reader would take from it
// (lines, allowances/charges, prepaid amount, exemption reasons). Calculate must reproduce the
// totals that the file itself states.

struct TStated {
  // The text includes the opening bracket and may include an attribute, which is how the two UBL
  // tax totals in DKK and EUR are told apart.
  const char* Element;  // element whose text in the file is the expected total
  std::function<TeiDecimal(const TeiInvoice&)> Get;
};

struct TExampleCase {
  const char* Name;
  const char* File;  // below the corpus folder
  std::function<void(TeiInvoice&)> Fill;
  std::vector<TStated> Stated;
  const char* Breakdown;  // shortest texts, from the file's VAT breakdown
};
class EiEn16931ExampleTest : public testing::TestWithParam<TExampleCase> {};

// CII example 4: three lines with quantity and net price only, two VAT rates.
void FillCiiExample4(TeiInvoice& I)
{
  // The lines come to 1000 + 500 at 25 % and 2500 at 12 %, so VAT is 375 + 300 = 675 and the
  // tax-inclusive amount 4000 + 675 = 4675.
  I.Id = QStringLiteral("TOSL108");
  I.CurrencyCode = QStringLiteral("DKK");
  AddLine(I, u"1000", u"1", u"S", u"25")->SellerItemId = QStringLiteral("JB007");
  AddLine(I, u"100", u"5", u"S", u"25")->SellerItemId = QStringLiteral("JB008");
  AddLine(I, u"500", u"5", u"S", u"12")->SellerItemId = QStringLiteral("JB009");
}

// CII example 2: line net amounts as stated, credits, an exempt line with its reason, a
// document allowance and charge, and a prepaid amount.
void FillCiiExample2(TeiInvoice& I)
{
  I.CurrencyCode = QStringLiteral("NOK");
  TeiInvoiceLine* l1 = AddNetLine(I, u"1273", u"S", u"25");
  l1->Quantity = 1;
  l1->NetPrice = 1273;
  // This allowance and the charge below cancel out, and the net amount is preset anyway, so
  // neither affects the sums.
  AddAc(l1->AllowanceCharges, false, u"12")->Reason = QStringLiteral("Damage");
  AddAc(l1->AllowanceCharges, true, u"12")->Reason = QStringLiteral("Testing");
  AddNetLine(I, u"-3.96", u"S", u"15")->Quantity = -1;
  AddNetLine(I, u"4.96", u"S", u"15")->Quantity = 2;
  AddNetLine(I, u"-25", u"E", u"0")->Quantity = -1;
  // The 25 % group is 1273 + 187.5 = 1460.5, as the document allowance and charge of 100 cancel
  // within it. Its VAT of 365.125 rounds to 365.13. The 15 % group is -3.96 + 4.96 = 1.
  AddNetLine(I, u"187.5", u"S", u"25")->Quantity = 250;
  TeiAllowanceCharge* a = I.AddAllowanceCharge(false);
  a->Amount = 100;
  a->ReasonCode = QStringLiteral("95");
  a->Reason = QStringLiteral("Promotion discount");
  a->VatCategory = QStringLiteral("S");
  a->VatRate = 25;
  TeiAllowanceCharge* c = I.AddAllowanceCharge(true);
  c->Amount = 100;
  c->Reason = QStringLiteral("Freight");
  c->VatCategory = QStringLiteral("S");
  c->VatRate = 25;
  // This entry carries no amounts. It is there to hand its reason to the E group that Calculate
  // builds, so it must exist before the call.
  TeiVatBreakdown* e = I.AddVat();
  e->Category = QStringLiteral("E");
  e->Rate = 0;
  e->ExemptionReason = QStringLiteral("Exempt New Means of Transport");
  I.PrepaidAmount = 1000;
}

// UBL example 5: document allowance and charge given as 10 % of 1500 (amounts left for
// Calculate), a line with a gross price and price discount, line allowance and charge, a VAT
// currency total and a prepaid amount.
void FillUblExample5(TeiInvoice& I)
{
  I.Id = QStringLiteral("TOSL110");
  I.CurrencyCode = QStringLiteral("DKK");
  I.TaxCurrencyCode = QStringLiteral("EUR");
  TeiInvoiceLine* l1 = AddLine(I, u"1000", u"1.00", u"S", u"25");
  l1->PriceBaseQuantity = 1;
  // The net price of 1.00 already equals 1.10 - 0.10. Taking the discount off again would give a
  // line of 900 instead of 1000.
  l1->GrossPrice = D(u"1.10");
  l1->PriceDiscount = D(u"0.10");
  TeiAllowanceCharge* la = AddAc(l1->AllowanceCharges, false, u"100.00");
  la->BaseAmount = D(u"1000.00");
  la->Percentage = 10;
  TeiAllowanceCharge* lc = AddAc(l1->AllowanceCharges, true, u"100.00");
  lc->BaseAmount = D(u"1000.00");
  lc->Percentage = 10;
  AddLine(I, u"100", u"5.00", u"S", u"25");
  AddLine(I, u"500", u"5.00", u"S", u"12");
  // The allowance goes in first, so it is entry 0 of AllowanceCharges and the charge is entry 1;
  // ComputedAllowanceAmountIsStored reads them by position. Each comes to 1500.00 x 10 / 100 =
  // 150.00, and they cancel in the 25 % group.
  for (bool charge : {false, true}) {
    TeiAllowanceCharge* d = I.AddAllowanceCharge(charge);
    d->BaseAmount = D(u"1500.00");
    d->Percentage = 10;
    d->VatCategory = QStringLiteral("S");
    d->VatRate = 25;
  }
  // This total is an input. Comparing it with the file after Calculate shows that the call leaves
  // it unchanged.
  I.TaxTotalInTaxCurrency = D(u"628.62");
  I.PrepaidAmount = D(u"2337.50");
}

TeiDecimal LineTotalOf(const TeiInvoice& I) { return I.LineTotal; }
TeiDecimal AllowanceTotalOf(const TeiInvoice& I) { return I.AllowanceTotal; }
TeiDecimal ChargeTotalOf(const TeiInvoice& I) { return I.ChargeTotal; }
TeiDecimal TaxExclusiveOf(const TeiInvoice& I) { return I.TaxExclusiveAmount; }
TeiDecimal TaxTotalOf(const TeiInvoice& I) { return I.TaxTotal; }
TeiDecimal TaxInclusiveOf(const TeiInvoice& I) { return I.TaxInclusiveAmount; }
TeiDecimal PayableOf(const TeiInvoice& I) { return I.PayableAmount; }
TeiDecimal TaxInTaxCurrencyOf(const TeiInvoice& I) { return I.TaxTotalInTaxCurrency; }

// Keep this above kExampleCases: namespace-scope objects of one source file are initialized in
// order of definition, and the case table copies this list while it is being built.
const std::vector<TStated> kCiiTotals = {
  {"<ram:LineTotalAmount", LineTotalOf},       {"<ram:TaxBasisTotalAmount", TaxExclusiveOf},
  {"<ram:TaxTotalAmount", TaxTotalOf},         {"<ram:GrandTotalAmount", TaxInclusiveOf},
  {"<ram:DuePayableAmount", PayableOf},
};

// Both lists are taken by value, so extending the base does not alter the shared kCiiTotals.
std::vector<TStated> With(std::vector<TStated> ABase, std::vector<TStated> AMore)
{
  ABase.insert(ABase.end(), AMore.begin(), AMore.end());
  return ABase;
}

const TExampleCase kExampleCases[] = {
  {"CiiExample4", "en16931-cen/cii/examples/CII_example4.xml", FillCiiExample4, kCiiTotals,
   "S 25: 1500 -> 375; S 12: 2500 -> 300"},
  {"CiiExample2", "en16931-cen/cii/examples/CII_example2.xml", FillCiiExample2,
   With(kCiiTotals, {{"<ram:AllowanceTotalAmount", AllowanceTotalOf},
                     {"<ram:ChargeTotalAmount", ChargeTotalOf},
                     {"<ram:TotalPrepaidAmount", [](const TeiInvoice& I) { return I.PrepaidAmount; }}}),
   "S 25: 1460.5 -> 365.13; S 15: 1 -> 0.15; E 0: -25 -> 0"},
  {"UblExample5", "en16931-cen/ubl/examples/ubl-tc434-example5.xml", FillUblExample5,
   {{"<cbc:LineExtensionAmount", LineTotalOf},   {"<cbc:TaxExclusiveAmount", TaxExclusiveOf},
    {"<cbc:TaxInclusiveAmount", TaxInclusiveOf}, {"<cbc:AllowanceTotalAmount", AllowanceTotalOf},
    {"<cbc:ChargeTotalAmount", ChargeTotalOf},   {"<cbc:PayableAmount", PayableOf},
    {"<cbc:TaxAmount currencyID=\"DKK\"", TaxTotalOf},
    {"<cbc:TaxAmount currencyID=\"EUR\"", TaxInTaxCurrencyOf}},
   "S 25: 1500 -> 375; S 12: 2500 -> 300"},
};

// Text of the first element that opens with AOpen ("<ram:GrandTotalAmount",
// "<cbc:TaxAmount currencyID=\"EUR\""). CII states the document totals after the lines, which
// use the same element names, so the search starts at the header summation there; UBL puts
// its document totals before the lines.
QString StatedText(const QString& AXml, const QString& AOpen)
{
  // The lookahead demands a blank or a closing bracket right after AOpen, so a longer element name
  // with the same beginning does not match. Remaining attributes are then skipped, and the group
  // captures the text up to the next opening bracket.
  const QRegularExpression re(QRegularExpression::escape(AOpen) + QStringLiteral("(?=[\\s>])[^>]*>([^<]*)<"));
  // In UBL text this name is not found and the result is -1, which the next line turns into a
  // search from the start.
  const qsizetype header = AXml.indexOf(QStringLiteral("SpecifiedTradeSettlementHeaderMonetarySummation"));
  const QRegularExpressionMatch m = re.match(AXml, header < 0 ? 0 : header);
  // Not found gives an empty text, which the calling test reports with the element's name.
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

TEST_P(EiEn16931ExampleTest, CalculateGivesPublishedTotals)
{
  const TExampleCase& c = GetParam();
  const QString path = FvTestCorpusDir() + QLatin1Char('/') + QString::fromLatin1(c.File);
  const QString xml = QString::fromUtf8(FvTestReadFile(path));
  if (xml.isEmpty()) FV_TEST_MISSING("corpus file missing: " << path.toStdString());

  TeiInvoice inv;
  c.Fill(inv);
  inv.Calculate();
  for (const TStated& s : c.Stated) {
    const QString text = StatedText(xml, QString::fromLatin1(s.Element));
    // Without a number there is nothing to compare, so the test stops here. A wrong total further
    // down is merely recorded, and the remaining totals are still checked.
    ASSERT_FALSE(text.isEmpty()) << s.Element;
    TeiDecimal stated;
    ASSERT_TRUE(TeiDecimal::TryParse(text, stated)) << s.Element << ": " << text.toStdString();
    const TeiDecimal ours = s.Get(inv);
    EXPECT_TRUE(ours == stated) << s.Element << ": file " << text.toStdString() << ", computed "
                                << ours.ToString().toStdString();
  }

  // Breakdown() does not fit here: it prints at the stored scale, such as "375.00", while this
  // table holds the shortest form "375".
  std::string breakdown;
  for (const auto& v : inv.VatBreakdown) {
    if (!breakdown.empty()) breakdown += "; ";
    breakdown += v->Category.toStdString() + " " + v->Rate.ToString().toStdString() + ": " +
                 v->TaxableAmount.ToString().toStdString() + " -> " + v->TaxAmount.ToString().toStdString();
  }
  EXPECT_EQ(breakdown, c.Breakdown);
}
INSTANTIATE_TEST_SUITE_P(Model, EiEn16931ExampleTest, testing::ValuesIn(kExampleCases),
                         [](const auto& I) { return NameOf(I.param.Name); });

TEST(EiCalculate, ExemptionReasonOfExampleSurvives)
{
  TeiInvoice inv;
  FillCiiExample2(inv);
  inv.Calculate();
  // The size must hold before index 2 is read. Groups follow the lines, S 25, S 15, E 0, so the
  // exempt group is the third.
  ASSERT_EQ(inv.VatBreakdown.size(), 3u);
  EXPECT_EQ(inv.VatBreakdown[2]->ExemptionReason, QStringLiteral("Exempt New Means of Transport"));
}

TEST(EiCalculate, ComputedAllowanceAmountIsStored)
{
  TeiInvoice inv;
  FillUblExample5(inv);
  inv.Calculate();
  // The entry came with base amount and percentage alone. Calculate writes the amount back into
  // it, so the entry and the totals agree.
  EXPECT_EQ(Raw(inv.AllowanceCharges[0]->Amount), "150.00");
  EXPECT_EQ(Raw(inv.AllowanceCharges[1]->Amount), "150.00");
  EXPECT_EQ(Raw(inv.Lines()[0]->NetAmount), "1000.00");
}

}  // namespace
