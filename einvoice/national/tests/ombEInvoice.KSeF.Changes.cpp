// What writing an invoice as KSeF FA(3) and reading it back changes by design; the corpus and
// conversion tests apply it to the invoice they wrote, so a difference that remains is a fault.
#include "einvoice/national/tests/ombEInvoice.National.TestUtil.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/national/ombEInvoice.KSeF.h"

#include <map>

namespace {

// An unset value becomes 0, so the result always has a value, rounded to two decimals.
TeiDecimal Amount(const TeiDecimal& AValue) { return AValue.OrZero().Round(2); }

void ClearParty(TeiParty& P)
{
  TeiParty empty;
  P.Assign(empty);
}

// The party as the KSeF address and contact blocks carry it.
void AddressAndContact(TeiParty& P)
{
  // Fills an empty country with PL, so callers that need the original country must read it before
  // calling this.
  TeiAddress& a = P.Address;
  if (a.CountryCode.isEmpty()) a.CountryCode = QStringLiteral("PL");
  const QString line1 = (a.Line1 + u' ' + a.Line2).trimmed();
  // The address line can't stay empty, so a dash stands in for it.
  a.Line1 = (line1.isEmpty() ? QStringLiteral("-") : line1).left(512);
  a.Line2.clear();
  a.Line3.clear();
  a.Subdivision.clear();
  // Post code and city share one line and are parted again at the first blank, but only if the
  // line starts with a digit. "00-001 Warszawa" comes back as it was, "1012 AB Amsterdam" becomes
  // "1012" and "AB Amsterdam", and "SW1A 1AA London" ends up wholly in City.
  const QString line2 = (a.PostCode + u' ' + a.City).trimmed().left(512);
  const qsizetype blank = line2.indexOf(u' ');
  // Testing blank first also protects line2[0], since an empty line has no blank.
  if (blank >= 0 && line2[0] >= u'0' && line2[0] <= u'9') {
    a.PostCode = line2.left(blank);
    a.City = line2.mid(blank + 1);
  } else {
    a.PostCode.clear();
    a.City = line2;
  }
  P.Contact.Name.clear();
  P.Contact.Phone = P.Contact.Phone.left(16);
  P.TradingName.clear();
  P.TaxRegistrationId.clear();
  P.ElectronicAddress = TeiId();
}

}  // namespace

// Works in place, so the order matters: values that later steps need are copied before they are
// cleared, and the totals come after the lines and the breakdown they are summed from.
void ChangeAsKSeFWrites(TeiInvoice& I)
{
  // Read before the buyer's empty country can turn into PL. Both the line rates and the breakdown
  // depend on it.
  const bool foreignEu = EiIsEuMember(I.Buyer.Address.CountryCode) && I.Buyer.Address.CountryCode != u"PL";
  I.Specification = QStringLiteral("ksef:FA(3)");
  I.BusinessProcess.clear();
  I.TaxCurrencyCode.clear();
  I.TaxPointDate = 0;
  I.VatPointDateCode.clear();
  I.DueDate = I.Payment.MeansCode.isEmpty() && I.DueDate == 0 ? 0 : I.DueDate;
  I.BuyerReference.clear();
  I.ProjectReference.clear();
  I.ProjectName.clear();
  I.SalesOrderReference.clear();
  I.ReceivingAdviceReference.clear();
  I.TenderOrLotReference.clear();
  I.InvoicedObject = TeiId();
  I.BuyerAccountingReference.clear();
  I.PaymentTermsText.clear();
  I.PaymentTerms.clear();
  I.ThirdPartyPayments.clear();
  I.AdditionalDocuments.clear();
  I.TaxTotalInTaxCurrency = TeiDecimal();
  I.DeliverToName.clear();
  I.DeliverToLocation = TeiId();
  I.DeliverToAddress = TeiAddress();
  ClearParty(I.Payee);
  ClearParty(I.TaxRepresentative);
  ClearParty(I.ShipFrom);
  ClearParty(I.Invoicer);
  ClearParty(I.Invoicee);
  // Of the extensions only a non-empty exchange rate survives, so it is saved across the clear.
  const QString rate = I.Extensions.value(QStringLiteral("PL.KursWaluty"));
  I.Extensions.clear();
  if (!rate.isEmpty()) I.Extensions.insert(QStringLiteral("PL.KursWaluty"), rate);

  // Just two type codes remain: credit notes and 384 end as 381, everything else, such as 386, as
  // 380. Only corrections keep their preceding invoices.
  const bool correction = EiIsCreditNoteCode(I.TypeCode) || I.TypeCode == u"384";
  I.TypeCode = correction ? QStringLiteral("381") : QStringLiteral("380");
  if (!correction) I.PrecedingInvoices.clear();
  for (TeiPrecedingInvoice& p : I.PrecedingInvoices)
    if (p.IssueDate == 0) p.IssueDate = I.IssueDate;
  // The period survives only if both ends are set and there is no delivery date, which takes
  // precedence.
  if (I.ActualDeliveryDate != 0 || I.PeriodStart == 0 || I.PeriodEnd == 0) I.PeriodStart = I.PeriodEnd = 0;
  std::vector<TeiNote> notes;
  // Long notes are cut into pieces of 256 characters, so 600 become 256, 256 and 88. The at == 0
  // test lets an empty note through as one empty piece.
  for (const TeiNote& n : I.Notes)
    for (qsizetype at = 0; at == 0 || at < n.Text.size(); at += 256)
      notes.push_back(TeiNote{n.SubjectCode == u"Uwagi" ? QString() : n.SubjectCode, n.Text.mid(at, 256)});
  I.Notes = notes;

  TeiParty& s = I.Seller;
  // Taken from the party before its VAT id and identifiers are overwritten.
  const QString sellerNip = EiKSeFNip(s);
  s.VatId = sellerNip.isEmpty() ? QString() : QStringLiteral("PL") + sellerNip;
  s.Name = s.Name.left(512);
  s.Identifiers.clear();
  s.LegalRegistration = TeiId();
  AddressAndContact(s);

  TeiParty& b = I.Buyer;
  const QString country = b.Address.CountryCode;
  const QString nip = EiKSeFNip(b);
  const QString vat = b.VatId, legal = b.LegalRegistration.Value;
  b.VatId.clear();
  b.LegalRegistration = TeiId();
  // A buyer without a country counts as Polish if a NIP is found. Other EU buyers keep their VAT
  // id, and for the rest the VAT id, or failing that the legal registration, ends up as a
  // registration without a scheme.
  if (country == u"PL" || (country.isEmpty() && !nip.isEmpty())) {
    if (!nip.isEmpty()) b.VatId = QStringLiteral("PL") + nip;
  } else if (foreignEu && !vat.isEmpty()) {
    // The Greek prefix changes, so "GR123456789" becomes "EL123456789". At most 30 characters
    // follow the prefix.
    b.VatId = (vat.left(2) == u"GR" ? QStringLiteral("EL") : vat.left(2)) + vat.mid(2, 30);
  } else if (!vat.isEmpty() || !legal.isEmpty()) {
    b.LegalRegistration = TeiId::Create(vat.isEmpty() ? legal : vat, QString());
  }
  b.Name = b.Name.left(512);
  const QString customer = b.FirstIdentifier().Value;
  b.Identifiers.clear();
  if (!customer.isEmpty()) b.Identifiers.push_back(TeiId::Create(customer, QString()));
  b.LegalInfo.clear();
  AddressAndContact(b);

  int number = 0;
  for (auto& l : I.Lines()) {
    // The original line ids are lost; lines count from 1 in their order.
    l->Id = QString::number(++number);
    l->Note.clear();
    l->ObjectId = TeiId();
    l->OrderLineReference.clear();
    l->AccountingReference.clear();
    l->PeriodStart = 0;
    // The description has no field of its own and is appended to the name, so it must be read
    // before it is cleared.
    QString name = l->ItemName;
    if (!l->ItemDescription.isEmpty()) name += QStringLiteral(" - ") + l->ItemDescription;
    l->ItemName = name.trimmed().left(512);
    l->ItemDescription.clear();
    l->SellerItemId = l->SellerItemId.left(50);
    l->BuyerItemId.clear();
    l->StandardItemId = l->StandardItemId.Scheme == u"0160" ? TeiId::Create(l->StandardItemId.Value.left(20), QStringLiteral("0160")) : TeiId();
    l->Classifications.clear();
    l->OriginCountry.clear();
    l->Attributes.clear();
    l->SubLines.clear();
    l->LineStatusCode.clear();
    l->Quantity = l->Quantity.OrZero().Round(6);
    TeiDecimal price = l->NetPrice;
    // The price is brought down to one unit: 250 per 100 becomes 2.5. An unset or zero base
    // quantity leaves it as it is and avoids dividing by zero.
    if (l->PriceBaseQuantity.HasValue() && !l->PriceBaseQuantity.IsZero()) price = l->NetPrice.OrZero().Divide(l->PriceBaseQuantity, 8);
    l->NetPrice = price.OrZero().Round(8);
    l->PriceDiscount = l->GrossPrice = l->PriceBaseQuantity = TeiDecimal();
    l->PriceBaseUnitCode.clear();
    TeiDecimal discount = TeiDecimal::Zero();
    // Allowances count up and charges down, leaving one net entry. An allowance of 10 and a charge
    // of 4 give a Rabat of 6; swapped, they give a Narzut of 6.
    for (const auto& ac : l->AllowanceCharges) discount = ac->IsCharge ? discount - ac->Amount : discount + ac->Amount;
    l->AllowanceCharges.clear();
    if (!discount.IsZero()) {
      auto ac = std::make_unique<TeiAllowanceCharge>();
      ac->IsCharge = discount.Sign() < 0;
      ac->Amount = discount.Round(8).Abs().Round(2);
      ac->Reason = ac->IsCharge ? QStringLiteral("Narzut") : QStringLiteral("Rabat");
      l->AllowanceCharges.push_back(std::move(ac));
    }
    l->NetAmount = Amount(l->NetAmount);
    const QString code = EiKSeFRateCode(l->VatCategory, l->VatRate, foreignEu);
    // With a rate code, category and rate are replaced by what that code reads back as. Without
    // one, the line becomes S and keeps its own rate.
    if (!code.isEmpty()) {
      EiKSeFCategoryOfRateCode(code, l->VatCategory, l->VatRate);
    } else {
      l->VatCategory = QStringLiteral("S");
      l->VatRate = EiDecimalOf(l->VatRate.OrZero().Round(18).ToString(0));
    }
  }

  // The breakdown folds into the summary fields, read back in their fixed order.
  std::map<QString, std::pair<TeiDecimal, TeiDecimal>> sums;
  QStringList exemptions;
  for (const auto& v : I.VatBreakdown) {
    // try_emplace starts a pair at zero only for a new index, so rows with the same index add up:
    // 100 and 50 become one row of 150.
    auto& sum = sums.try_emplace(EiKSeFSummaryIndex(v->Category, v->Rate, foreignEu), TeiDecimal::Zero(), TeiDecimal::Zero()).first->second;
    sum.first = sum.first + v->TaxableAmount;
    sum.second = sum.second + v->TaxAmount;
    if (v->Category == u"E") exemptions << v->ExemptionReason;
  }
  QString exemptReasons = exemptions.join(u' ').trimmed().left(256);
  if (exemptReasons.isEmpty()) exemptReasons = QStringLiteral("art. 43 ust. 1 ustawy o VAT");
  I.VatBreakdown.clear();
  static const char* const kDefaults[] = {"23", "8", "5", "4", "4"};
  // Indexes 1 to 5 pair with kDefaults by position, so index 2 goes with "8". An index without a
  // sum makes no row.
  for (int i = 0; i < 5; ++i) {
    const auto it = sums.find(QString::number(i + 1));
    if (it == sums.end()) continue;
    TeiVatBreakdown& v = *I.AddVat();
    v.Category = QStringLiteral("S");
    v.Rate = EiKSeFRateOfIndex(I, it->first, QString::fromLatin1(kDefaults[i]));
    v.TaxableAmount = Amount(it->second.first);
    v.TaxAmount = Amount(it->second.second);
  }
  static const std::pair<const char*, const char*> kZero[] = {{"6_1", "Z"}, {"6_2", "K"}, {"6_3", "G"}, {"7", "E"},
                                                               {"8", "O"},   {"9", "AE"},  {"10", "AE"}};
  // These rows follow the taxed ones, in table order, and their tax is set to zero whatever was
  // summed. Indexes 9 and 10 both give AE, so two AE rows can result. Category O gets no rate.
  for (const auto& [index, category] : kZero) {
    const auto it = sums.find(QString::fromLatin1(index));
    if (it == sums.end()) continue;
    TeiVatBreakdown& v = *I.AddVat();
    v.Category = QString::fromLatin1(category);
    if (v.Category != u"O") v.Rate = TeiDecimal::Zero();
    v.TaxableAmount = Amount(it->second.first);
    v.TaxAmount = TeiDecimal::Zero();
    v.ExemptionReason = v.Category == u"E" ? exemptReasons : QStringLiteral("KSeF P_13 (") + v.Category + u')';
  }

  I.TaxInclusiveAmount = Amount(I.TaxInclusiveAmount);
  TeiDecimal lines = TeiDecimal::Zero();
  for (const auto& l : I.Lines()) lines = lines + l->NetAmount;
  // Summed from net amounts already rounded to two decimals, not from the invoice's former total.
  I.LineTotal = lines;
  TeiDecimal taxable = TeiDecimal::Zero(), tax = TeiDecimal::Zero();
  for (const auto& v : I.VatBreakdown) {
    taxable = taxable + v->TaxableAmount;
    tax = tax + v->TaxAmount;
  }
  I.TaxExclusiveAmount = taxable;
  I.TaxTotal = tax;
  I.AllowanceCharges.clear();
  I.AllowanceTotal = I.ChargeTotal = TeiDecimal();
  // Document allowances are not kept one by one; they are inferred from the gap between breakdown
  // and lines. Lines of 100 against a taxable 95 give a Rabat of 5, against 103 a Narzut of 3.
  // Category and rate come from the first breakdown row.
  if (taxable != lines) {
    const bool charge = taxable > lines;
    TeiAllowanceCharge& ac = *I.AddAllowanceCharge(charge);
    ac.Reason = charge ? QStringLiteral("Narzut") : QStringLiteral("Rabat");
    ac.Amount = (taxable - lines).Abs();
    if (!I.VatBreakdown.empty()) {
      ac.VatCategory = I.VatBreakdown.front()->Category;
      ac.VatRate = I.VatBreakdown.front()->Rate;
    }
    (charge ? I.ChargeTotal : I.AllowanceTotal) = ac.Amount;
  }
  const TeiDecimal prepaid = I.PrepaidAmount.OrZero(), rounding = I.RoundingAmount.OrZero();
  const TeiDecimal payable = I.PayableAmount;
  I.PrepaidAmount = I.RoundingAmount = TeiDecimal();
  I.PayableAmount = I.TaxInclusiveAmount;
  // Without prepayment or rounding the payable amount equals the total with tax, and only
  // otherwise is the stated one kept.
  if (!prepaid.IsZero() || !rounding.IsZero()) {
    I.PayableAmount = Amount(payable);
    if (rounding.Sign() > 0) I.RoundingAmount = Amount(rounding);
    // Negative rounding is added to the prepayment: 20 prepaid with a rounding of -0.03 gives
    // 20.03 and no rounding.
    if (!prepaid.IsZero() || rounding.Sign() < 0) I.PrepaidAmount = Amount(rounding.Sign() < 0 ? prepaid + rounding.Abs() : prepaid);
  }

  TeiPayment& pay = I.Payment;
  // Copied because the code is rewritten next, while the test for a payment block still needs to
  // know whether one was given.
  const QString m = pay.MeansCode;
  if (!m.isEmpty()) {
    if (m == u"10" || m == u"20") pay.MeansCode = m;
    else if (m == u"48" || m == u"54" || m == u"55") pay.MeansCode = QStringLiteral("48");
    else pay.MeansCode = QStringLiteral("58");
  }
  // Without a means code or due date there is no payment block, and the credit transfers go with
  // it. Accounts that consist only of blanks are dropped too.
  const bool platnosc = !m.isEmpty() || I.DueDate != 0;
  std::vector<TeiCreditTransfer> transfers;
  if (platnosc)
    for (const TeiCreditTransfer& t : pay.CreditTransfers)
      if (!QString(t.AccountId).remove(u' ').isEmpty())
        transfers.push_back(TeiCreditTransfer{QString(t.AccountId).remove(u' '), t.AccountName, t.ServiceProviderId});
  pay.CreditTransfers = transfers;
  pay.MeansText.clear();
  pay.RemittanceInfo.clear();
  pay.CardPan.clear();
  pay.CardHolder.clear();
  pay.MandateId.clear();
  pay.CreditorId.clear();
  pay.DebitedAccount.clear();
}

// Needs the invoice as it was before ChangeAsKSeFWrites, which clears the sub-lines and replaces
// type code 386, both of which are tested here. The texts are added in a fixed order.
QStringList KSeFWarnings(const TeiInvoice& I)
{
  QStringList r;
  if (EiKSeFNip(I.Seller).size() != 10) r << QStringLiteral("KSeF verlangt die zehnstellige NIP des Verkäufers.");
  // The presence of the key is enough here; its value isn't looked at.
  if (I.CurrencyCode != u"PLN" && !I.Extensions.contains(QStringLiteral("PL.KursWaluty")))
    r << QStringLiteral("KSeF: bei Fremdwährung muss der Steuerbetrag in PLN angegeben werden (Kurs PL.KursWaluty fehlt).");
  // The same test for a correction as in ChangeAsKSeFWrites, so the two have to change together.
  const bool correction = EiIsCreditNoteCode(I.TypeCode) || I.TypeCode == u"384";
  if (correction && I.PrecedingInvoices.empty()) r << QStringLiteral("KSeF: Korrektur ohne Bezug auf die ursprüngliche Rechnung (BG-3).");
  if (I.TypeCode == u"386") r << QStringLiteral("KSeF: Vorauszahlungsrechnungen (ZAL) brauchen Bestelldaten; als VAT geschrieben.");
  // Stops at the first line with sub-lines, so the warning appears once however many there are.
  for (const auto& l : I.Lines())
    if (!l->SubLines.empty()) {
      r << QStringLiteral("Unterpositionen werden in KSeF nicht abgebildet.");
      break;
    }
  return r;
}
