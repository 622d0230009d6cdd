// TeiInvoice::Calculate: missing line and allowance/charge amounts, the VAT breakdown grouped
// by category and rate, and the document totals.

#include "einvoice/model/ombEInvoice.Model.h"

#include <QHash>

namespace {

// The VAT groups of one call, in the order of their first appearance. The entries are owned
// here until they replace the invoice's breakdown, so an error mid-way frees them.
class TeiVatGroups {
public:
  TeiVatBreakdown* Lookup(const QString& ACategory, const TeiDecimal& ARate)
  {
    // The shortest text of the rate: 19, 19.0 and 19.00 share a group, an empty rate the one of 0.
    const QString key = ACategory + QLatin1Char('|') + ARate.OrZero().ToString();
    if (const auto it = FIndex.constFind(key); it != FIndex.constEnd()) return FEntries[*it].get();
    auto entry = std::make_unique<TeiVatBreakdown>();
    entry->Category = ACategory;
    if (ARate.HasValue()) entry->Rate = ARate;
    else if (ACategory == u"O") entry->Rate = TeiDecimal::Zero();
    entry->TaxableAmount = TeiDecimal::Zero();
    FIndex.insert(key, FEntries.size());
    FEntries.push_back(std::move(entry));
    return FEntries.back().get();
  }

  std::vector<std::unique_ptr<TeiVatBreakdown>>& Entries() { return FEntries; }

private:
  QHash<QString, size_t> FIndex;
  std::vector<std::unique_ptr<TeiVatBreakdown>> FEntries;
};

}  // namespace

void TeiInvoice::Calculate()
{
  TeiVatGroups groups;
  TeiDecimal lineSum = TeiDecimal::Zero();
  TeiDecimal allowanceSum = TeiDecimal::Zero();
  TeiDecimal chargeSum = TeiDecimal::Zero();
  TeiDecimal taxSum = TeiDecimal::Zero();

  // Lines (sub-lines do not count). A net amount already present is kept as it is.
  for (const auto& line : FLines) {
    if (line->NetAmount.IsEmpty() && line->Quantity.HasValue() && line->NetPrice.HasValue()) {
      const TeiDecimal p = line->Quantity * line->NetPrice;
      TeiDecimal net = line->PriceBaseQuantity.HasValue() && !line->PriceBaseQuantity.IsZero()
                           ? p.Divide(line->PriceBaseQuantity, 2)
                           : p.Round(2);
      for (const auto& ac : line->AllowanceCharges)
        net = ac->IsCharge ? net + ac->Amount : net - ac->Amount;
      line->NetAmount = net;
    }
    lineSum = lineSum + line->NetAmount;
    TeiVatBreakdown* group = groups.Lookup(line->VatCategory, line->VatRate);
    group->TaxableAmount = group->TaxableAmount + line->NetAmount;
  }

  // Document-level allowances and charges.
  for (const auto& ac : AllowanceCharges) {
    if (ac->Amount.IsEmpty() && ac->BaseAmount.HasValue() && ac->Percentage.HasValue())
      ac->Amount = (ac->BaseAmount * ac->Percentage).Divide(100, 2);
    TeiVatBreakdown* group = groups.Lookup(ac->VatCategory, ac->VatRate);
    if (ac->IsCharge) {
      chargeSum = chargeSum + ac->Amount;
      group->TaxableAmount = group->TaxableAmount + ac->Amount;
    } else {
      allowanceSum = allowanceSum + ac->Amount;
      group->TaxableAmount = group->TaxableAmount - ac->Amount;
    }
  }

  // Exemption reasons and date codes survive from the previous breakdown; the last match wins.
  for (const auto& old : VatBreakdown) {
    const TeiDecimal oldRate = old->Rate.OrZero();
    for (const auto& group : groups.Entries()) {
      if (group->Category == old->Category && group->Rate.OrZero() == oldRate) {
        group->ExemptionReason = old->ExemptionReason;
        group->ExemptionCode = old->ExemptionCode;
        group->DueDateCode = old->DueDateCode;
      }
    }
  }

  VatBreakdown.clear();
  for (auto& group : groups.Entries()) {
    group->TaxableAmount = group->TaxableAmount.Round(2);
    group->TaxAmount = (group->TaxableAmount * group->Rate.OrZero()).Divide(100, 2);
    taxSum = taxSum + group->TaxAmount;
    VatBreakdown.push_back(std::move(group));
  }

  LineTotal = lineSum.Round(2);
  if (!AllowanceCharges.empty()) {
    AllowanceTotal = allowanceSum.Round(2);
    ChargeTotal = chargeSum.Round(2);
  }
  TaxExclusiveAmount = LineTotal - allowanceSum.Round(2) + chargeSum.Round(2);
  TaxTotal = taxSum;
  TaxInclusiveAmount = TaxExclusiveAmount + TaxTotal;
  TeiDecimal payable = TaxInclusiveAmount - PrepaidAmount + RoundingAmount;
  for (const TeiThirdPartyPayment& payment : ThirdPartyPayments) payable = payable + payment.Amount;
  PayableAmount = payable;
}
