// A checked capture becomes an invoice: fields to model fields, derived codes, line
// allowances and charges, exemption reasons carried into Calculate.
#include "einvoice/model/ombEInvoice.Extract.h"

namespace {

// The identifiers the format registry gives its XRechnung 3.0 and EN 16931 profiles; the
// capture tests compare them with the registry's.
const QString kSpecEN16931 = QStringLiteral("urn:cen.eu:en16931:2017");
const QString kSpecXRechnung30 = QStringLiteral("urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0");
const QString kProcessPeppolBilling = QStringLiteral("urn:fdc:peppol.eu:2017:poacc:billing:01:1.0");

// Copies one party's captured fields into the model, and the keys passed in decide whether this is
// the seller or the buyer. ToInvoice calls it once for each. Fields that are not set arrive as
// empty strings, because Get returns those for them.
void FillParty(const TeiExtractedInvoice& ACapture, TeiParty& AParty, TeiFieldKey AName, TeiFieldKey AStreet,
               TeiFieldKey APostCode, TeiFieldKey ACity, TeiFieldKey ACountry, TeiFieldKey AVatId, TeiFieldKey AEmail,
               TeiFieldKey AAddress, TeiFieldKey AScheme)
{
  AParty.Name = ACapture.Get(AName);
  AParty.Address.Line1 = ACapture.Get(AStreet);
  AParty.Address.PostCode = ACapture.Get(APostCode);
  AParty.Address.City = ACapture.Get(ACity);
  AParty.Address.CountryCode = ACapture.Get(ACountry).toUpper();
  AParty.VatId = ACapture.Get(AVatId);
  AParty.Contact.Email = ACapture.Get(AEmail);
  const QString address = ACapture.Get(AAddress);
  // With no electronic address captured, AParty.ElectronicAddress keeps its initial state. The
  // e-mail address copied above is not used as a substitute.
  if (address.isEmpty()) return;
  QString scheme = ACapture.Get(AScheme);
  if (scheme.isEmpty()) {
    // The scheme is derived only when none was captured. The test for @ comes first, so an address
    // of the form EM:name@host gets EM from the first branch. Without an @, 0204:991-1 gives 0204,
    // the part before the first colon.
    if (address.contains(u'@'))
      scheme = QStringLiteral("EM");
    else if (address.contains(u':'))
      scheme = address.left(address.indexOf(u':'));
  }
  // An address with neither an @ nor a colon, and no captured scheme, has no known scheme, so it
  // is left out of the invoice.
  if (scheme.isEmpty()) return;
  QString value = address;
  // The scheme is stored separately, so its prefix must not stay in the value: 0204:991-1 with
  // scheme 0204 becomes 991-1. The comparison is case-sensitive, and an address without the prefix
  // passes unchanged.
  if (value.startsWith(scheme + u':')) value.remove(0, scheme.size() + 1);
  AParty.ElectronicAddress = TeiId::Create(value, scheme);
}

// The capture's own category replaces the derived one where the rate is missing or zero.
// Outside the scope of VAT (O) an item carries no rate at all: a zero rate there would make
// the invoice break the EN 16931 rules for that category.
void ApplyCategory(const QString& ACaptureCategory, TeiDecimal& ARate, QString& ACategory)
{
  // A rate above zero keeps the S derived here, even if the capture names a category. With
  // category E, a line at 19 stays S at 19, while a line at 0 becomes E at 0.
  ACategory = EiVatCategoryOfRate(ARate);
  if (!ACaptureCategory.isEmpty() && (ARate.IsEmpty() || ARate.IsZero())) {
    ARate = ACaptureCategory == u"O" ? TeiDecimal() : TeiDecimal::Zero();
    ACategory = ACaptureCategory;
  }
}

}  // namespace

// Builds a new invoice and leaves the capture unchanged. The caller owns the result. Calculate
// runs at the end because it works on the lines, allowances, VAT entries and amounts filled in
// before it.
std::unique_ptr<TeiInvoice> TeiExtractedInvoice::ToInvoice(TeiTarget ATarget) const
{
  auto inv = std::make_unique<TeiInvoice>();
  if (ATarget == etZugferd) {
    inv->Specification = kSpecEN16931;
  } else {
    inv->Specification = kSpecXRechnung30;
    inv->BusinessProcess = kProcessPeppolBilling;
  }

  inv->Id = Get(fkNumber);
  inv->IssueDate = Fields[fkIssueDate].DateValue();
  // Document type and currency are assigned only when captured, so an empty field does not
  // overwrite the value that a new TeiInvoice starts with.
  if (!Get(fkDocumentType).isEmpty()) inv->TypeCode = Get(fkDocumentType);
  if (!Get(fkCurrency).isEmpty()) inv->CurrencyCode = Get(fkCurrency).toUpper();
  inv->BuyerReference = Get(fkBuyerReference);
  inv->PurchaseOrderReference = Get(fkOrderReference);
  inv->ActualDeliveryDate = Fields[fkDeliveryDate].DateValue();
  inv->PeriodStart = Fields[fkPeriodStart].DateValue();
  inv->PeriodEnd = Fields[fkPeriodEnd].DateValue();
  inv->DueDate = Fields[fkDueDate].DateValue();
  inv->PaymentTermsText = Get(fkPaymentTerms);

  FillParty(*this, inv->Seller, fkSellerName, fkSellerStreet, fkSellerPostCode, fkSellerCity, fkSellerCountry,
            fkSellerVatId, fkSellerEmail, fkSellerElectronicAddress, fkSellerElectronicScheme);
  FillParty(*this, inv->Buyer, fkBuyerName, fkBuyerStreet, fkBuyerPostCode, fkBuyerCity, fkBuyerCountry, fkBuyerVatId,
            fkBuyerEmail, fkBuyerElectronicAddress, fkBuyerElectronicScheme);
  inv->Seller.TaxRegistrationId = Get(fkSellerTaxNumber);
  inv->Seller.Contact.Name = Get(fkSellerContact);
  inv->Seller.Contact.Phone = Get(fkSellerPhone);
  if (!Get(fkCustomerNumber).isEmpty()) inv->Buyer.Identifiers.push_back(TeiId::Create(Get(fkCustomerNumber), QString()));

  if (!Get(fkIban).isEmpty()) {
    // An IBAN presets the means code to 58. A captured code is applied after this block and
    // replaces it, so the two steps must stay in this order.
    inv->Payment.MeansCode = QStringLiteral("58");
    TeiCreditTransfer transfer;
    // Get returns a copy, so removing the spaces changes the transfer's account number and not the
    // captured text.
    transfer.AccountId = Get(fkIban).remove(u' ');
    transfer.AccountName = Get(fkAccountName);
    transfer.ServiceProviderId = Get(fkBic);
    inv->Payment.CreditTransfers.push_back(transfer);
  }
  if (!Get(fkPaymentMeans).isEmpty()) inv->Payment.MeansCode = Get(fkPaymentMeans);

  for (const auto& captured : FLines) {
    TeiInvoiceLine* line = inv->AddLine();
    line->ItemName = captured->Description();
    TeiDecimal q = captured->Fields[lkQuantity].Decimal(), p = captured->Fields[lkUnitPrice].Decimal();
    // EN 16931 does not allow a negative item net price, so the sign moves to the quantity: 2 at
    // -5.00 becomes -2 at 5.00, and the product stays -10.00. Without a quantity there is nothing
    // to take the sign, and the price is left as captured.
    if (p.HasValue() && p.Sign() < 0 && q.HasValue()) {
      q = q.Negate();
      p = p.Negate();
    }
    line->Quantity = q;
    line->NetPrice = p;
    line->UnitCode = captured->Fields[lkUnit].Value;
    line->PriceBaseQuantity = captured->Fields[lkBaseQuantity].Decimal();
    // The price base is given in the line's own unit, since the capture has no separate unit for
    // it.
    if (line->PriceBaseQuantity.HasValue()) line->PriceBaseUnitCode = line->UnitCode;
    const TeiDecimal discount = captured->Fields[lkDiscount].Decimal(), charge = captured->Fields[lkCharge].Decimal();
    // A line can yield an allowance, a charge, both or neither. The amount is stored without its
    // sign, since IsCharge gives the direction: a discount captured as -5 becomes an allowance of
    // 5.00.
    for (const auto& [amount, isCharge] : {std::pair{discount, false}, std::pair{charge, true}}) {
      if (amount.IsEmpty() || amount.IsZero()) continue;
      auto ac = std::make_unique<TeiAllowanceCharge>();
      ac->IsCharge = isCharge;
      ac->Amount = amount.Abs().Round(2);
      ac->Reason = isCharge ? QStringLiteral("Zuschlag") : QStringLiteral("Rabatt");
      line->AllowanceCharges.push_back(std::move(ac));
    }
    line->VatRate = captured->VatRate();
    ApplyCategory(VatCategory, line->VatRate, line->VatCategory);
    line->NetAmount = captured->Fields[lkNetAmount].Decimal();
    // A captured net amount wins, and the computed one only fills a gap. LineNet applies the same
    // rule, so the totals computed on the capture start from the same line amounts.
    if (line->NetAmount.IsEmpty()) line->NetAmount = captured->ComputedNet();
  }

  for (const TeiExtractedAllowance& captured : FAllowances) {
    TeiAllowanceCharge* ac = inv->AddAllowanceCharge(captured.IsCharge);
    const TeiDecimal amount = captured.Amount.Decimal();
    if (amount.HasValue()) ac->Amount = amount.Abs().Round(2);
    ac->Reason = captured.Reason;
    ac->VatRate = captured.VatRate.Decimal();
    ApplyCategory(VatCategory, ac->VatRate, ac->VatCategory);
  }

  // The category chosen for the whole capture gets its own VAT entry so that its exemption reason
  // is present when Calculate runs. Category O is left without a rate, matching what ApplyCategory
  // does to the items.
  if (!VatCategory.isEmpty() && VatCategory != u"S") {
    TeiVatBreakdown* vat = inv->AddVat();
    vat->Category = VatCategory;
    if (VatCategory != u"O") vat->Rate = TeiDecimal::Zero();
    vat->ExemptionReason = VatExemptionReason;
  }
  for (const TeiExtractedTax& tax : FTaxes) {
    // Recognised VAT lines with category S or Z, or with none, are not carried over; this loop is
    // there for the categories that may need an exemption reason.
    if (tax.Category.isEmpty() || tax.Category == u"S" || tax.Category == u"Z") continue;
    TeiVatBreakdown* vat = inv->AddVat();
    vat->Category = tax.Category;
    vat->Rate = tax.Rate.Decimal();
    // Calculate keeps the last matching reason: a recognised VAT line without one must not
    // wipe out the reason the user gave for the same category.
    vat->ExemptionReason = tax.ExemptionReason.isEmpty() && tax.Category == VatCategory ? VatExemptionReason : tax.ExemptionReason;
    vat->TaxableAmount = tax.Taxable.Decimal();
    vat->TaxAmount = tax.Tax.Decimal();
  }

  inv->PrepaidAmount = Fields[fkPrepaid].Decimal();
  inv->RoundingAmount = Fields[fkRounding].Decimal();
  inv->AddNote(QStringLiteral("Daten aus dem PDF-Dokument übernommen und vom Benutzer geprüft (Folvane)."), QString());
  inv->Calculate();
  return inv;
}
