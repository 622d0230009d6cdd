// What writing an invoice as ebInterface and reading it back changes by design; the corpus and
// conversion tests apply it to the invoice they wrote, so a difference that remains is a fault.
#include "einvoice/national/tests/ombEInvoice.National.TestUtil.h"

#include "einvoice/national/ombEInvoice.EbInterface.h"

#include <algorithm>

namespace {

// For values that come back even when the invoice has none: absent turns into 0, and 0.125 into
// 0.13.
TeiDecimal Amount(const TeiDecimal& AValue) { return AValue.OrZero().Round(2); }
// Keeps absent apart from zero, for values that may stay away altogether.
TeiDecimal AmountIfAny(const TeiDecimal& AValue) { return AValue.HasValue() ? AValue.Round(2) : AValue; }
// Four decimals, used for net prices as well as quantities: 1.23456 becomes 1.2346.
TeiDecimal Quantity(const TeiDecimal& AValue) { return AValue.OrZero().Round(4); }

// AOrderReference may refer to the same string as AOrderField, as in the seller's call; the
// assignment then changes nothing.
void Party(TeiParty& P, const QString& AOrderReference, QString& AOrderField)
{
  AOrderField = AOrderReference;
  std::vector<TeiId> ids;
  for (const TeiId& id : P.Identifiers)
    if (!id.Value.isEmpty()) ids.push_back(TeiId::Create(id.Value, id.Scheme));
  P.Identifiers = ids;
  // Only the value of the registration survives; its scheme does not.
  P.LegalRegistration = P.LegalRegistration.Value.isEmpty() ? TeiId() : TeiId::Create(P.LegalRegistration.Value, QString());
  // The writer puts this placeholder where a party has no VAT number, and the reader turns it back
  // into an empty one.
  if (P.VatId == u"00000000") P.VatId.clear();
  P.TaxRegistrationId.clear();
  P.LegalInfo.clear();
  P.ElectronicAddress = TeiId();
  TeiAddress& a = P.Address;
  // Two address lines come back as one. Trimming removes the joining blank when either of them is
  // empty.
  a.Line1 = (a.Line1 + u' ' + a.Line2).trimmed();
  a.Line2.clear();
  a.Line3.clear();
  a.Subdivision.clear();
  if (a.City.isEmpty()) a.City = QStringLiteral("-");
  if (a.PostCode.isEmpty()) a.PostCode = QStringLiteral("-");
}

void ClearParty(TeiParty& P)
{
  TeiParty empty;
  P.Assign(empty);
}

}  // namespace

// Changes the invoice in place. The order of steps matters: some read fields that later steps
// clear or recompute, such as BuyerReference and LineTotal.
void ChangeAsEbInterfaceWrites(TeiInvoice& I)
{
  I.Specification = QStringLiteral("ebinterface:6p1");
  I.BusinessProcess.clear();
  I.TaxCurrencyCode.clear();
  I.TaxPointDate = 0;
  I.VatPointDateCode.clear();
  I.ProjectReference.clear();
  I.ProjectName.clear();
  I.ContractReference.clear();
  I.ReceivingAdviceReference.clear();
  I.TenderOrLotReference.clear();
  I.InvoicedObject = TeiId();
  // Mapping there and back merges codes that share a document type: 875 becomes FinalSettlement
  // and returns as 877, 396 becomes CreditMemo and returns as 381.
  I.TypeCode = EiEbInterfaceTypeCode(EiEbInterfaceDocumentType(I.TypeCode));
  if (I.CurrencyCode.isEmpty()) I.CurrencyCode = QStringLiteral("EUR");
  I.Extensions.clear();
  I.AdditionalDocuments.clear();
  I.ThirdPartyPayments.clear();
  I.TaxTotalInTaxCurrency = TeiDecimal();
  ClearParty(I.Payee);
  ClearParty(I.TaxRepresentative);
  ClearParty(I.ShipFrom);
  ClearParty(I.Invoicer);
  ClearParty(I.Invoicee);

  // A period counts only with both ends. With neither a date nor a full period there is no
  // delivery, and its name, address and despatch advice are lost with it.
  const bool delivery = I.ActualDeliveryDate != 0 || (I.PeriodStart != 0 && I.PeriodEnd != 0);
  if (!delivery) {
    I.DespatchAdviceReference.clear();
    I.PeriodStart = I.PeriodEnd = 0;
    I.DeliverToName.clear();
    I.DeliverToAddress = TeiAddress();
  } else {
    // The actual date wins; a period given beside it is not kept.
    if (I.ActualDeliveryDate != 0) I.PeriodStart = I.PeriodEnd = 0;
    if (I.DeliverToAddress.IsEmpty()) {
      I.DeliverToName.clear();
      I.DeliverToAddress = TeiAddress();
    } else {
      if (I.DeliverToName.isEmpty()) I.DeliverToName = I.Buyer.Name;
      TeiAddress& a = I.DeliverToAddress;
      a.Line2.clear();
      a.Line3.clear();
      a.Subdivision.clear();
      if (a.City.isEmpty()) a.City = QStringLiteral("-");
      if (a.PostCode.isEmpty()) a.PostCode = QStringLiteral("-");
    }
  }
  I.DeliverToLocation = TeiId();

  Party(I.Seller, I.SalesOrderReference, I.SalesOrderReference);
  // BuyerReference stands in when there is no purchase order reference and so comes back as one.
  // This has to run before BuyerReference is cleared below.
  Party(I.Buyer, I.PurchaseOrderReference.isEmpty() ? I.BuyerReference : I.PurchaseOrderReference, I.PurchaseOrderReference);
  I.BuyerReference.clear();

  int number = 0;
  for (auto& l : I.Lines()) {
    // Lines are renumbered from 1 by position, whatever Id they had.
    l->Id = QString::number(++number);
    if (l->ItemName.isEmpty()) l->ItemName = QStringLiteral("-");
    l->ObjectId = TeiId();
    l->AccountingReference.clear();
    l->PeriodStart = l->PeriodEnd = 0;
    l->PriceDiscount = TeiDecimal();
    l->GrossPrice = TeiDecimal();
    l->OriginCountry.clear();
    l->Attributes.clear();
    l->SubLines.clear();
    l->LineStatusCode.clear();
    if (l->StandardItemId.Scheme != u"0160") l->StandardItemId = TeiId();
    std::vector<TeiId> classes;
    for (const TeiId& c : l->Classifications)
      if (!c.Value.isEmpty()) classes.push_back(TeiId::Create(c.Value, c.Scheme));
    l->Classifications = classes;
    // Has to come before the price base, which takes over this unit code.
    if (l->UnitCode.isEmpty()) l->UnitCode = QStringLiteral("C62");
    l->Quantity = Quantity(l->Quantity);
    l->NetPrice = Quantity(l->NetPrice);
    if (l->PriceBaseQuantity.HasValue()) {
      l->PriceBaseQuantity = Quantity(l->PriceBaseQuantity);
      l->PriceBaseUnitCode = l->UnitCode;
    } else {
      l->PriceBaseUnitCode.clear();
    }
    // Reductions come back before surcharges, each group in its old order: charge 1, allowance 1,
    // charge 2 becomes allowance 1, charge 1, charge 2.
    std::stable_partition(l->AllowanceCharges.begin(), l->AllowanceCharges.end(), [](const auto& ac) { return !ac->IsCharge; });
    for (auto& ac : l->AllowanceCharges) {
      ac->BaseAmount = TeiDecimal();
      ac->Percentage = AmountIfAny(ac->Percentage);
      ac->Amount = Amount(ac->Amount);
      ac->ReasonCode.clear();
      ac->VatCategory.clear();
      ac->VatRate = TeiDecimal();
    }
    l->VatRate = Amount(l->VatRate);
    if (l->VatCategory.isEmpty()) l->VatCategory = QStringLiteral("S");
    l->NetAmount = Amount(l->NetAmount);
  }

  std::stable_partition(I.AllowanceCharges.begin(), I.AllowanceCharges.end(), [](const auto& ac) { return !ac->IsCharge; });
  for (auto& ac : I.AllowanceCharges) {
    // A base is kept only beside a percentage. Without its own base the LineTotal the invoice came
    // with is used, since the recomputed one is set only further down: 10 % on a LineTotal of 200
    // gives 200.00.
    ac->BaseAmount = ac->Percentage.HasValue() ? Amount(ac->BaseAmount.HasValue() ? ac->BaseAmount : I.LineTotal) : TeiDecimal();
    ac->Percentage = AmountIfAny(ac->Percentage);
    ac->Amount = Amount(ac->Amount);
    ac->ReasonCode.clear();
    ac->VatRate = Amount(ac->VatRate);
    if (ac->VatCategory.isEmpty()) ac->VatCategory = QStringLiteral("S");
  }
  for (auto& v : I.VatBreakdown) {
    v->TaxableAmount = Amount(v->TaxableAmount);
    v->TaxAmount = Amount(v->TaxAmount);
    v->Rate = Amount(v->Rate);
    // The code survives only as text behind the reason; trimming covers an empty reason.
    v->ExemptionReason = (v->ExemptionReason + (v->ExemptionCode.isEmpty() ? QString() : u' ' + v->ExemptionCode)).trimmed();
    v->ExemptionCode.clear();
    v->DueDateCode.clear();
  }
  I.TaxInclusiveAmount = Amount(I.TaxInclusiveAmount);
  I.PrepaidAmount = AmountIfAny(I.PrepaidAmount);
  I.RoundingAmount = AmountIfAny(I.RoundingAmount);
  I.PayableAmount = Amount(I.PayableAmount);

  TeiPayment& pay = I.Payment;
  // Without a means code no payment method is written, so even existing transfers are lost.
  if (pay.MeansCode.isEmpty()) {
    pay.MeansText.clear();
    pay.RemittanceInfo.clear();
    pay.CreditTransfers.clear();
    pay.CardPan.clear();
    pay.CardHolder.clear();
    pay.MandateId.clear();
    pay.CreditorId.clear();
    pay.DebitedAccount.clear();
  } else if (pay.MeansCode == u"59") {
    pay.RemittanceInfo.clear();
    pay.CreditTransfers.clear();
    pay.CardPan.clear();
    pay.CardHolder.clear();
  } else {
    pay.MandateId.clear();
    pay.CreditorId.clear();
    pay.DebitedAccount.clear();
    // Transfers outrank a card and decide the code: 30 with a transfer comes back as 58.
    if (!pay.CreditTransfers.empty()) {
      pay.MeansCode = QStringLiteral("58");
      pay.RemittanceInfo = pay.RemittanceInfo.left(35);
      pay.CardPan.clear();
      pay.CardHolder.clear();
    } else {
      pay.RemittanceInfo.clear();
      if (!pay.CardPan.isEmpty()) {
        pay.MeansCode = QStringLiteral("48");
      } else {
        pay.MeansCode = QStringLiteral("ZZZ");
        pay.CardHolder.clear();
      }
    }
  }
  std::vector<TeiPaymentTerm> terms;
  for (const TeiPaymentTerm& t : I.PaymentTerms) {
    // A term needs both a percentage and a due date to survive, and then keeps just the four
    // fields copied here.
    if (!t.DiscountPercent.HasValue() || t.DueDate == 0) continue;
    TeiPaymentTerm kept;
    kept.DueDate = t.DueDate;
    kept.DiscountBase = AmountIfAny(t.DiscountBase);
    kept.DiscountPercent = Amount(t.DiscountPercent);
    kept.DiscountAmount = AmountIfAny(t.DiscountAmount);
    terms.push_back(kept);
  }
  I.PaymentTerms = terms;

  QString comment;
  for (const TeiNote& n : I.Notes) {
    if (!comment.isEmpty()) comment += u'\n';
    comment += n.Text;
  }
  I.Notes.clear();
  // Notes are joined and split again at line breaks, so a single note "a\n\nb" becomes two, and
  // the blank line vanishes.
  for (const QString& piece : comment.split(u'\n'))
    if (!piece.isEmpty()) I.AddNote(piece, QString());

  // Totals are summed from the amounts rounded above, not taken from the invoice: lines of 10 and
  // 5 with an allowance of 1 give 15 and 14.
  TeiDecimal lines = TeiDecimal::Zero();
  for (const auto& l : I.Lines()) lines = lines + l->NetAmount;
  I.LineTotal = lines;
  TeiDecimal net = lines;
  // Each stays absent unless an allowance or charge of its kind follows.
  I.AllowanceTotal = I.ChargeTotal = TeiDecimal();
  for (const auto& ac : I.AllowanceCharges) {
    TeiDecimal& total = ac->IsCharge ? I.ChargeTotal : I.AllowanceTotal;
    total = total + ac->Amount;
    net = ac->IsCharge ? net + ac->Amount : net - ac->Amount;
  }
  I.TaxExclusiveAmount = net;
  TeiDecimal tax = TeiDecimal::Zero();
  for (const auto& v : I.VatBreakdown) tax = tax + v->TaxAmount;
  I.TaxTotal = tax;
}

// One warning however many lines have sub-lines. Call it before ChangeAsEbInterfaceWrites, which
// clears them.
QStringList EbInterfaceWarnings(const TeiInvoice& I)
{
  for (const auto& l : I.Lines())
    if (!l->SubLines.empty()) return {QStringLiteral("Unterpositionen werden in ebInterface nicht abgebildet.")};
  return {};
}
