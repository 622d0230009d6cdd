// What writing an invoice in a national format and reading it back changes by design: the
// defaults the writers fill in, the code maps that fold codes together, the cuts to the
// schemas' lengths, and everything the format has no place for. The tests apply it to the
// invoice they wrote, so a difference that remains is a fault.
#include "einvoice/national/tests/ombEInvoice.National.TestUtil.h"

#include "einvoice/model/ombEInvoice.Countries.h"
#include "einvoice/national/ombEInvoice.EbInterface.h"
#include "einvoice/national/ombEInvoice.Facturae.h"
#include "einvoice/national/ombEInvoice.FatturaPA.h"
#include "einvoice/national/ombEInvoice.KSeF.h"
#include "einvoice/national/ombEInvoice.National.h"
#include "einvoice/xml/ombEInvoice.Formats.h"

#include <QSet>
#include <algorithm>

namespace {

// An absent value becomes zero here, while RoundedIfAny keeps it absent. Pick by field: a number
// that comes back even when none was set needs this one, an optional one the other.
TeiDecimal Rounded(const TeiDecimal& AValue, int ADecimals) { return AValue.OrZero().Round(ADecimals); }
TeiDecimal RoundedIfAny(const TeiDecimal& AValue, int ADecimals)
{
  return AValue.HasValue() ? AValue.Round(ADecimals) : AValue;
}

// Empties the party field by field. A caller that wants to keep something must copy it out first,
// as the FatturaPA tax representative does with its VAT id and name.
void ClearParty(TeiParty& AParty)
{
  AParty.Name.clear();
  AParty.TradingName.clear();
  AParty.Identifiers.clear();
  AParty.LegalRegistration = TeiId();
  AParty.VatId.clear();
  AParty.TaxRegistrationId.clear();
  AParty.LegalInfo.clear();
  AParty.ElectronicAddress = TeiId();
  AParty.Address = TeiAddress();
  AParty.Contact = TeiContact();
}

// Fields no national format of these tests carries.
void ClearUncarried(TeiInvoice& AInvoice)
{
  // Both callers run this last, because their own steps still read fields emptied here, such as
  // the price base quantity, the payee name and the exemption codes.
  AInvoice.TaxPointDate = 0;
  AInvoice.VatPointDateCode.clear();
  AInvoice.BuyerReference.clear();
  AInvoice.ProjectName.clear();
  AInvoice.SalesOrderReference.clear();
  AInvoice.TenderOrLotReference.clear();
  AInvoice.InvoicedObject = TeiId();
  AInvoice.BuyerAccountingReference.clear();
  AInvoice.PaymentTermsText.clear();
  AInvoice.BusinessProcess.clear();
  ClearParty(AInvoice.Payee);
  ClearParty(AInvoice.ShipFrom);
  ClearParty(AInvoice.Invoicer);
  ClearParty(AInvoice.Invoicee);
  AInvoice.DeliverToName.clear();
  AInvoice.DeliverToLocation = TeiId();
  AInvoice.DeliverToAddress = TeiAddress();
  AInvoice.PaymentTerms.clear();
  AInvoice.ThirdPartyPayments.clear();
  AInvoice.TaxTotalInTaxCurrency = TeiDecimal();
  TeiPayment& pay = AInvoice.Payment;
  pay.MeansText.clear();
  pay.CardPan.clear();
  pay.CardHolder.clear();
  pay.MandateId.clear();
  pay.CreditorId.clear();
  for (auto& v : AInvoice.VatBreakdown) {
    v->ExemptionCode.clear();
    v->DueDateCode.clear();
  }
  for (auto& ac : AInvoice.AllowanceCharges) {
    ac->BaseAmount = TeiDecimal();
    ac->ReasonCode.clear();
  }
  for (auto& d : AInvoice.AdditionalDocuments) {
    d->TypeCode.clear();
    d->ExternalUri.clear();
  }
  for (auto& l : AInvoice.Lines()) {
    l->ObjectId = TeiId();
    l->AccountingReference.clear();
    l->PriceDiscount = TeiDecimal();
    l->GrossPrice = TeiDecimal();
    l->PriceBaseQuantity = TeiDecimal();
    l->PriceBaseUnitCode.clear();
    l->Classifications.clear();
    l->OriginCountry.clear();
    l->Attributes.clear();
    l->SubLines.clear();
    l->LineStatusCode.clear();
    for (auto& ac : l->AllowanceCharges) {
      ac->BaseAmount = TeiDecimal();
      ac->ReasonCode.clear();
      ac->VatCategory.clear();
      ac->VatRate = TeiDecimal();
    }
  }
}

// Unit price per one unit, as both writers compute it.
TeiDecimal UnitPrice(const TeiInvoiceLine& ALine)
{
  // A price of 10 for a base quantity of 100 becomes 0.1. An absent or zero base quantity leaves
  // the price as it stands, which also avoids a division by zero. The base quantity must therefore
  // still be present when this is called.
  if (ALine.PriceBaseQuantity.HasValue() && !ALine.PriceBaseQuantity.IsZero())
    return ALine.NetPrice.OrZero().Divide(ALine.PriceBaseQuantity, 8);
  return ALine.NetPrice;
}

void DropEmptyDocuments(TeiInvoice& AInvoice)
{
  // A document without embedded content, for example a mere link, disappears. The attachment loops
  // further down then give names and MIME types only to documents that remain.
  auto& docs = AInvoice.AdditionalDocuments;
  docs.erase(std::remove_if(docs.begin(), docs.end(), [](const auto& d) { return d->Content.isEmpty(); }), docs.end());
}

// ---------------------------------------------------------------------------------------------
// FatturaPA

void FatturaPAAddress(TeiAddress& A)
{
  // Taken before the empty country is replaced by IT below. An address with no country and post
  // code 20121 is thus treated as foreign: it ends with country IT, post code 00000 and no
  // subdivision.
  const bool italian = A.CountryCode == u"IT";
  A.Line1 = EiFatturaPAText(A.Line1.isEmpty() ? QStringLiteral("-") : A.Line1, 60);
  A.Line2.clear();
  A.Line3.clear();
  if (!italian || A.PostCode.size() != 5) A.PostCode = QStringLiteral("00000");
  A.City = EiFatturaPAText(A.City.isEmpty() ? QStringLiteral("-") : A.City, 60);
  // Only a two-letter code of an Italian address survives, in upper case: "mi" becomes "MI", while
  // "Milano" is dropped.
  A.Subdivision = italian && A.Subdivision.size() == 2 ? A.Subdivision.toUpper() : QString();
  if (A.CountryCode.isEmpty()) A.CountryCode = QStringLiteral("IT");
}

void FatturaPAContact(TeiContact& C)
{
  // The contact keeps its e-mail address and the first 12 characters of the phone number, but no
  // name.
  C.Name.clear();
  C.Phone = C.Phone.left(12);
}

// Changes the invoice in place. Many steps read a source value that a later step cuts, defaults or
// clears, so moving a block can change the expected result.
void ChangeAsFatturaPAWrites(TeiInvoice& I)
{
  I.Specification = EiProfileInfo(epFatturaPA).Specification;
  I.TaxCurrencyCode.clear();
  I.ProjectReference.clear();
  I.PeriodStart = I.PeriodEnd = 0;
  DropEmptyDocuments(I);

  // Transmission data and the national extensions.
  QString recipient = EiFatturaPAExtension(I, QStringLiteral("IT.CodiceDestinatario"), QString());
  // Without an explicit code, an electronic address of scheme 0201 or 0205 supplies it. Otherwise
  // a buyer with a country other than IT gets XXXXXXX, and an Italian one or one without a country
  // gets 0000000. This has to precede the buyer block, which clears the address and fills in the
  // country.
  if (recipient.isEmpty()) {
    const QString scheme = I.Buyer.ElectronicAddress.Scheme;
    if (scheme == u"0201" || scheme == u"0205") recipient = I.Buyer.ElectronicAddress.Value.toUpper();
    else if (!I.Buyer.Address.CountryCode.isEmpty() && I.Buyer.Address.CountryCode != u"IT") recipient = QStringLiteral("XXXXXXX");
    else recipient = QStringLiteral("0000000");
  }
  // An explicit document type in the extensions wins over the one derived from the type code. The
  // type code is then derived back from it, so codes that share a document type fold into one.
  const QString tipo = EiFatturaPAExtension(I, QStringLiteral("IT.TipoDocumento"), EiFatturaPADocumentType(I.TypeCode));
  I.TypeCode = EiFatturaPATypeCode(tipo);
  // Collectability is kept only if some VAT summary has a rate above zero. Its value is fetched
  // before the entry is removed and defaults to "I"; with only zero rates even an explicit setting
  // is lost.
  bool positiveRate = false;
  for (const auto& v : I.VatBreakdown) positiveRate |= v->Rate.Sign() > 0;
  const QString collectability = EiFatturaPAExtension(I, QStringLiteral("IT.EsigibilitaIVA"), QStringLiteral("I"));
  I.Extensions.remove(QStringLiteral("IT.EsigibilitaIVA"));
  if (positiveRate) I.Extensions.insert(QStringLiteral("IT.EsigibilitaIVA"), collectability);
  // The length of the recipient code decides the format: six characters give FPA12, any other
  // length FPR12, so the seven-character placeholders fall under FPR12.
  I.Extensions.insert(QStringLiteral("IT.Formato"), recipient.size() == 6 ? QStringLiteral("FPA12") : QStringLiteral("FPR12"));
  I.Extensions.insert(QStringLiteral("IT.ProgressivoInvio"),
                      EiFatturaPAExtension(I, QStringLiteral("IT.ProgressivoInvio"), EiFatturaPAAlphanumeric(I.Id).left(10)));
  I.Extensions.insert(QStringLiteral("IT.CodiceDestinatario"), recipient);
  I.Extensions.insert(QStringLiteral("IT.RegimeFiscale"), EiFatturaPAExtension(I, QStringLiteral("IT.RegimeFiscale"), QStringLiteral("RF01")));
  I.Extensions.insert(QStringLiteral("IT.TipoDocumento"), tipo);
  // These two codes survive only together with a purchase order reference.
  if (I.PurchaseOrderReference.isEmpty()) {
    I.Extensions.remove(QStringLiteral("IT.CodiceCUP"));
    I.Extensions.remove(QStringLiteral("IT.CodiceCIG"));
  }
  // Drops foreign extensions and empty values, including defaults inserted just above, so it has
  // to follow the inserts. The loop header does not advance the iterator, because erase already
  // returns the next one.
  for (auto it = I.Extensions.begin(); it != I.Extensions.end();)
    it = it.key().startsWith(u"IT.") && !it.value().isEmpty() ? std::next(it) : I.Extensions.erase(it);

  // Seller.
  TeiParty& s = I.Seller;
  // A seller without a VAT id gets one from country and tax registration, for example "IT" and
  // "01234567890" become "IT01234567890". This must come before the next lines, which clear the
  // registration of a seller outside Italy.
  if (s.VatId.isEmpty()) s.VatId = s.Address.CountryCode + s.TaxRegistrationId;
  s.VatId = s.VatId.left(30);
  if (s.Address.CountryCode != u"IT") s.TaxRegistrationId.clear();
  s.Name = EiFatturaPAText(s.Name, 80);
  s.TradingName.clear();
  s.Identifiers.clear();
  s.LegalRegistration = TeiId();
  s.LegalInfo.clear();
  s.ElectronicAddress = TeiId();
  FatturaPAAddress(s.Address);
  FatturaPAContact(s.Contact);

  // Tax representative.
  TeiParty& r = I.TaxRepresentative;
  // Only the VAT id and the name of the representative remain. Both are copied before ClearParty
  // empties them, and an empty representative stays empty.
  if (!r.IsEmpty()) {
    const QString vat = r.VatId.left(30), name = EiFatturaPAText(r.Name, 80);
    ClearParty(r);
    r.VatId = vat;
    r.Name = name;
  }

  // Buyer.
  TeiParty& b = I.Buyer;
  // The legal registration serves as the tax code. Beside a VAT id it is kept only if it passes
  // the tax code check; without a VAT id it is kept unchecked, since it is then the buyer's only
  // identification.
  QString codiceFiscale = b.LegalRegistration.Value.left(16);
  if (!b.VatId.isEmpty() && !EiFatturaPAIsTaxCode(codiceFiscale)) codiceFiscale.clear();
  b.LegalRegistration = codiceFiscale.isEmpty() ? TeiId() : TeiId::Create(codiceFiscale, QString());
  // With neither number a placeholder is built from the country as given, for example
  // "DE99999999999". The address step further down may fill in an empty country, so the order
  // matters.
  if (b.VatId.isEmpty() && codiceFiscale.isEmpty()) b.VatId = b.Address.CountryCode + QStringLiteral("99999999999");
  b.VatId = b.VatId.left(30);
  b.Name = EiFatturaPAText(b.Name, 80);
  b.TradingName.clear();
  b.Identifiers.clear();
  b.TaxRegistrationId.clear();
  b.LegalInfo.clear();
  b.ElectronicAddress = TeiId();
  // The electronic address is rebuilt from the recipient code, even if that came from the
  // extension: six characters give scheme 0201, seven give 0205. The two placeholders name no real
  // recipient and leave the address empty.
  if ((recipient.size() == 6 || recipient.size() == 7) && recipient != u"0000000" && recipient != u"XXXXXXX")
    b.ElectronicAddress = TeiId::Create(recipient, recipient.size() == 6 ? QStringLiteral("0201") : QStringLiteral("0205"));
  FatturaPAAddress(b.Address);
  b.Contact = TeiContact();

  // Document data and references.
  I.Id = I.Id.left(20);
  // Each note is cut into pieces of 200 characters that become notes of their own: 450 characters
  // give pieces of 200, 200 and 50. An empty note yields no piece and vanishes.
  std::vector<TeiNote> notes;
  for (const TeiNote& n : I.Notes)
    for (qsizetype at = 0; at < n.Text.size(); at += 200) notes.push_back(TeiNote{QString(), EiFatturaPAText(n.Text.mid(at, 200), 200)});
  I.Notes = notes;
  for (auto& ac : I.AllowanceCharges) {
    // The original reason is replaced by a fixed word that depends only on whether the entry is a
    // charge.
    ac->Reason = ac->IsCharge ? QStringLiteral("Maggiorazione") : QStringLiteral("Sconto");
    ac->Percentage = RoundedIfAny(ac->Percentage, 2);
    // The two roundings cannot be merged: 0.0149999999 becomes 0.01500000 at eight decimals and
    // then 0.02, while rounding straight to two decimals gives 0.01.
    ac->Amount = Rounded(ac->Amount, 8).Round(2);
    ac->VatCategory.clear();
    ac->VatRate = TeiDecimal();
  }
  I.PurchaseOrderReference = I.PurchaseOrderReference.left(20);
  I.ContractReference = I.ContractReference.left(20);
  I.ReceivingAdviceReference = I.ReceivingAdviceReference.left(20);
  for (TeiPrecedingInvoice& p : I.PrecedingInvoices) p.Id = p.Id.left(20);
  I.DespatchAdviceReference = I.DespatchAdviceReference.left(20);
  // The delivery date depends on the despatch advice reference: without one the date is lost, and
  // with one a missing date becomes the issue date.
  if (I.DespatchAdviceReference.isEmpty()) I.ActualDeliveryDate = 0;
  else if (I.ActualDeliveryDate == 0) I.ActualDeliveryDate = I.IssueDate;

  // Lines.
  int number = 0;
  for (auto& l : I.Lines()) {
    // The one-based position is passed along with the line's own id, so the counter has to advance
    // for each line, whether or not its id can be used.
    l->Id = EiNationalLineNumber(l->Id, ++number, 9999);
    // Name and description share one text: "Screw" and "M4, zinc" come back as the name "Screw -
    // M4, zinc" with an empty description.
    QString description = l->ItemName;
    if (!l->ItemDescription.isEmpty()) description += QStringLiteral(" - ") + l->ItemDescription;
    l->ItemName = EiFatturaPAText(description, 1000);
    l->ItemDescription.clear();
    l->SellerItemId = l->SellerItemId.left(35);
    l->BuyerItemId = l->BuyerItemId.left(35);
    if (!l->StandardItemId.Value.isEmpty())
      l->StandardItemId = TeiId::Create(l->StandardItemId.Value.left(35), l->StandardItemId.Scheme.left(10));
    else l->StandardItemId = TeiId();
    // Rounded before the allowance loop below, which divides and multiplies by this quantity and
    // has to use the value as written.
    l->Quantity = Rounded(l->Quantity, 8);
    l->UnitCode = l->UnitCode.left(10);
    if (l->UnitCode.isEmpty()) l->UnitCode = QStringLiteral("C62");
    l->NetPrice = Rounded(UnitPrice(*l), 8);
    for (auto& ac : l->AllowanceCharges) {
      ac->Reason = ac->IsCharge ? QStringLiteral("Maggiorazione") : QStringLiteral("Sconto");
      ac->Percentage = RoundedIfAny(ac->Percentage, 2);
      // The amount goes through a value per unit with eight decimals. 10.00 on a quantity of 3
      // becomes 3.33333333, then 9.99999999 and again 10.00; on a quantity of 3000000 it becomes
      // 0.00000333 and comes back as 9.99. With a quantity of zero the product, and so the amount,
      // is zero.
      TeiDecimal perUnit = ac->Amount;
      if (!l->Quantity.IsZero()) perUnit = ac->Amount.OrZero().Divide(l->Quantity.Abs(), 8);
      ac->Amount = (Rounded(perUnit, 8) * l->Quantity.Abs()).Round(2);
    }
    l->NetAmount = Rounded(l->NetAmount, 8).Round(2);
    l->VatRate = Rounded(l->VatRate, 2);
    // Tested after rounding, so a rate of 0.004 counts as zero. A zero rate sends the category
    // through its Natura code and back, with N2.2 where it has none; any other rate makes it "S".
    if (l->VatRate.IsZero()) {
      const QString natura = EiFatturaPANatura(l->VatCategory);
      l->VatCategory = EiFatturaPACategory(natura.isEmpty() ? QStringLiteral("N2.2") : natura);
    } else {
      l->VatCategory = QStringLiteral("S");
    }
    l->Note = EiFatturaPAText(l->Note, 60);
    l->OrderLineReference.clear();
  }

  // VAT summaries.
  for (auto& v : I.VatBreakdown) {
    // Reason and code share one text, so "Reverse charge" and "VATEX-EU-AE" become "Reverse charge
    // VATEX-EU-AE". The trim removes the leading blank when there is only a code.
    QString reason = v->ExemptionReason;
    if (!v->ExemptionCode.isEmpty()) reason += u' ' + v->ExemptionCode;
    v->ExemptionReason = EiFatturaPAText(reason.trimmed(), 100);
    v->ExemptionCode.clear();
    v->Rate = Rounded(v->Rate, 2);
    v->TaxableAmount = Rounded(v->TaxableAmount, 2);
    v->TaxAmount = Rounded(v->TaxAmount, 2);
    QString natura;
    if (v->Rate.IsZero()) {
      natura = EiFatturaPANatura(v->Category);
      if (natura.isEmpty()) natura = QStringLiteral("N2.2");
    }
    v->Category = EiFatturaPACategory(natura);
    // A summary outside category "S" needs some reason, so an empty one is filled from the code,
    // for example "Natura N2.2".
    if (v->Category != u"S" && v->ExemptionReason.isEmpty()) v->ExemptionReason = QStringLiteral("Natura ") + natura;
  }

  // Payment and totals.
  TeiPayment& pay = I.Payment;
  // Payment data exists only with a means code or a due date. Otherwise the block below is emptied
  // and the payable amount is computed from the totals instead of taken from the invoice.
  const bool payment = !pay.MeansCode.isEmpty() || I.DueDate != 0;
  const TeiDecimal written = Rounded(I.PayableAmount, 2);
  if (payment) {
    // Mapping to the payment mode and back folds together the means codes that share a mode.
    pay.MeansCode = EiFatturaPAMeansCode(EiFatturaPAPaymentMode(pay.MeansCode));
    pay.RemittanceInfo = pay.RemittanceInfo.left(60);
    // A payee's name replaces the account holder. The payee itself is cleared at the end, so this
    // is where its name survives.
    for (TeiCreditTransfer& t : pay.CreditTransfers)
      t.AccountName = EiFatturaPAText(I.Payee.IsEmpty() ? t.AccountName : I.Payee.Name, 200);
    pay.CreditTransfers.erase(std::remove_if(pay.CreditTransfers.begin(), pay.CreditTransfers.end(),
                                             [](const TeiCreditTransfer& t) { return t.AccountId.isEmpty(); }),
                              pay.CreditTransfers.end());
  } else {
    pay.MeansCode.clear();
    pay.RemittanceInfo.clear();
    pay.CreditTransfers.clear();
    I.DueDate = 0;
  }
  pay.DebitedAccount.clear();
  I.TaxInclusiveAmount = Rounded(I.TaxInclusiveAmount, 2);
  I.RoundingAmount = RoundedIfAny(I.RoundingAmount, 2);
  // The totals are summed up from lines, summaries and allowances that are already rounded, so
  // this must follow those loops. Stated totals that differ from the sums are replaced.
  TeiDecimal lines = TeiDecimal::Zero(), taxable = TeiDecimal::Zero(), tax = TeiDecimal::Zero();
  for (const auto& l : I.Lines()) lines = lines + l->NetAmount;
  for (const auto& v : I.VatBreakdown) {
    taxable = taxable + v->TaxableAmount;
    tax = tax + v->TaxAmount;
  }
  I.LineTotal = lines;
  // Both totals start absent and gain a value only with a first entry of their kind, so an invoice
  // without charges has no charge total rather than a zero one.
  I.AllowanceTotal = I.ChargeTotal = TeiDecimal();
  for (const auto& ac : I.AllowanceCharges) {
    TeiDecimal& total = ac->IsCharge ? I.ChargeTotal : I.AllowanceTotal;
    total = total + ac->Amount;
  }
  I.TaxExclusiveAmount = taxable;
  I.TaxTotal = tax;
  // What is missing between due and payable counts as prepaid: 119.00 including tax with 100.00
  // payable gives 19.00. Without payment data the payable amount equals the due amount, and the
  // prepaid amount stays absent.
  const TeiDecimal due = I.TaxInclusiveAmount + I.RoundingAmount;
  I.PayableAmount = payment ? written : due;
  I.PrepaidAmount = I.PayableAmount != due ? due - I.PayableAmount : TeiDecimal();

  // Attachments.
  for (auto& d : I.AdditionalDocuments) {
    // Id and file name both end up as this one text. The MIME type has to be derived before that,
    // because the cut to 60 characters can remove the extension.
    const QString name = EiFatturaPAText(d->FileName.isEmpty() ? d->Id : d->FileName, 60);
    d->MimeCode = QStringLiteral("application/") + EiNationalFileExtension(d->FileName).left(10).toLower();
    d->Id = d->FileName = name;
    d->Description = EiFatturaPAText(d->Description, 100);
  }
  ClearUncarried(I);
}

QStringList FatturaPAWarnings(const TeiInvoice& I)
{
  // Needs the invoice as it was before ChangeAsFatturaPAWrites, which drops the sub-lines and
  // link-only documents and gives the buyer a placeholder number. Repeated texts are merged, so
  // several lines with sub-lines give one warning.
  QStringList r;
  if (I.Buyer.VatId.isEmpty() && I.Buyer.LegalRegistration.Value.isEmpty())
    r << QStringLiteral("FatturaPA verlangt USt-IdNr. oder Codice Fiscale des Käufers.");
  for (const auto& l : I.Lines())
    if (!l->SubLines.empty()) r << QStringLiteral("Unterpositionen werden in FatturaPA nicht abgebildet.");
  for (const auto& d : I.AdditionalDocuments)
    if (d->Content.isEmpty()) r << QStringLiteral("Anhänge ohne Inhalt (nur Verweis) werden in FatturaPA nicht abgebildet.");
  if (I.Lines().empty()) r << QStringLiteral("FatturaPA verlangt mindestens eine Position.");
  r.removeDuplicates();
  return r;
}

// ---------------------------------------------------------------------------------------------
// Facturae

QString FacturaeTaxNumber(const TeiParty& P)
{
  // The first non-empty number of VAT id, tax registration and legal registration counts. A
  // Spanish VAT id loses its prefix first, so "ESB12345678" gives "B12345678", and a bare "ES"
  // falls through to the next number. Fewer than three characters become "000".
  QString number = P.VatId;
  if (P.Address.CountryCode == u"ES" && number.startsWith(u"ES", Qt::CaseInsensitive)) number = number.mid(2);
  if (number.isEmpty()) number = P.TaxRegistrationId;
  if (number.isEmpty()) number = P.LegalRegistration.Value;
  return number.size() < 3 ? QStringLiteral("000") : number;
}

void FacturaeParty(TeiParty& P)
{
  // Has to be read first: the steps below may change the country and clear the registrations it is
  // taken from.
  const QString number = FacturaeTaxNumber(P).left(30);
  TeiAddress& a = P.Address;
  if (a.CountryCode == u"ES") {
    a.Line1 = (a.Line1 + u' ' + a.Line2).trimmed().left(80);
    if (a.PostCode.size() != 5) a.PostCode = QStringLiteral("00000");
    // The uncut city stands in for a missing province, so this line has to come before the city is
    // cut.
    a.Subdivision = (a.Subdivision.isEmpty() ? a.City : a.Subdivision).left(20);
    a.City = a.City.left(50);
  } else {
    const QString street = (a.Line1 + u' ' + a.Line2).trimmed();
    a.Line1 = (street.isEmpty() ? QStringLiteral("-") : street).left(80);
    QString province = a.Subdivision.isEmpty() ? (a.City.isEmpty() ? QStringLiteral("-") : a.City) : a.Subdivision;
    // Post code and town share one field abroad and are split again at the first blank if the text
    // starts with a digit. "75001 Paris" is restored, "1012 AB Amsterdam" becomes 1012 and "AB
    // Amsterdam", and "SW1A 1AA London" stays whole as the city with no post code.
    QString town = (a.PostCode + u' ' + a.City).trimmed().left(50);
    a.PostCode.clear();
    const qsizetype blank = town.indexOf(u' ');
    if (blank >= 0 && town[0] >= u'0' && town[0] <= u'9') {
      a.PostCode = town.left(blank);
      town = town.mid(blank + 1);
    }
    a.City = town;
    a.Subdivision = province.left(20) == a.City ? QString() : province.left(20);
    if (EiCountryAlpha3(a.CountryCode).isEmpty()) a.CountryCode = QStringLiteral("ES");
    else a.CountryCode = a.CountryCode.toUpper();
  }
  a.Line2.clear();
  a.Line3.clear();
  // Uses the country after its default was applied, so a party with an unknown country also gets
  // the prefix. "B12345678" becomes "ESB12345678" again, and the placeholder becomes "ES000".
  P.VatId = a.CountryCode == u"ES" && !number.startsWith(u"ES", Qt::CaseInsensitive) ? QStringLiteral("ES") + number : number;
  P.Name = P.Name.left(80);
  P.TradingName = P.TradingName.left(40);
  P.Identifiers.clear();
  P.LegalRegistration = TeiId();
  P.TaxRegistrationId.clear();
  P.LegalInfo.clear();
  P.ElectronicAddress = TeiId();
  if (!P.Contact.IsEmpty()) {
    P.Contact.Phone = P.Contact.Phone.left(15);
    P.Contact.Email = P.Contact.Email.left(60);
    P.Contact.Name = P.Contact.Name.left(40);
  }
}

// Only the rate decides the category, so distinctions among zero-rated categories are lost and
// come back as "E".
QString FacturaeZeroCategory(const TeiDecimal& ARate) { return ARate.IsZero() ? QStringLiteral("E") : QStringLiteral("S"); }

void ChangeAsFacturaeWrites(TeiInvoice& I)
{
  I.Specification = EiProfileInfo(epFacturae).Specification;
  DropEmptyDocuments(I);
  for (auto it = I.Extensions.begin(); it != I.Extensions.end();)
    it = it.key() == u"ES.OficinaContable" || it.key() == u"ES.OrganoGestor" || it.key() == u"ES.UnidadTramitadora"
             ? std::next(it) : I.Extensions.erase(it);
  for (auto& v : I.Extensions) v = v.left(10);
  if (I.TaxCurrencyCode == I.CurrencyCode) I.TaxCurrencyCode.clear();

  FacturaeParty(I.Seller);
  FacturaeParty(I.Buyer);
  ClearParty(I.TaxRepresentative);

  // Credit note codes and 384 fold into 381, all others into 380. The flag is kept because the
  // type code is overwritten at once, while the reference below still depends on it.
  const bool corrective = EiIsCreditNoteCode(I.TypeCode) || I.TypeCode == u"384";
  I.TypeCode = corrective ? QStringLiteral("381") : QStringLiteral("380");
  I.Id = I.Id.left(20);
  // Only the first preceding invoice survives. A corrective invoice keeps its date and 20
  // characters of its number; any other keeps 40 characters but no date.
  if (!I.PrecedingInvoices.empty()) {
    TeiPrecedingInvoice first = I.PrecedingInvoices.front();
    first.Id = first.Id.left(corrective ? 20 : 40);
    if (!corrective) first.IssueDate = 0;
    I.PrecedingInvoices = {first};
  }
  // A period needs both ends; with only one of them it is dropped altogether.
  if (I.PeriodStart == 0 || I.PeriodEnd == 0) I.PeriodStart = I.PeriodEnd = 0;
  I.PurchaseOrderReference = I.PurchaseOrderReference.left(20);
  I.ProjectReference = I.ProjectReference.left(20);
  I.ContractReference = I.ContractReference.left(20);
  I.ReceivingAdviceReference.clear();
  I.DespatchAdviceReference.clear();

  // All notes form one text, and the limit of 2500 characters applies to the whole. Splitting it
  // at line breaks turns a note of two lines into two notes, and blank lines disappear.
  QString description;
  for (const TeiNote& n : I.Notes) {
    if (!description.isEmpty()) description += u'\n';
    description += n.Text;
  }
  I.Notes.clear();
  for (const QString& part : description.left(2500).split(u'\n'))
    if (!part.isEmpty()) I.Notes.push_back(TeiNote{QString(), part});

  // Exemption texts lose their link to a summary and are only collected in order here. The
  // categories set in this loop decide below which summaries can take one.
  QStringList literals;
  for (auto& v : I.VatBreakdown) {
    const QString text = (v->ExemptionReason + u' ' + v->ExemptionCode).trimmed();
    if (!text.isEmpty()) literals << text.left(250);
    v->ExemptionReason.clear();
    v->Rate = Rounded(v->Rate, 2);
    v->TaxableAmount = Rounded(v->TaxableAmount, 2);
    v->TaxAmount = Rounded(v->TaxAmount, 2);
    v->Category = FacturaeZeroCategory(v->Rate);
  }
  // Hands the texts in order to the summaries that are not "S", one each. If only the second of
  // two zero-rated summaries had a text, the first now receives it; texts left over become notes
  // behind those already rebuilt.
  size_t position = 0;
  for (const QString& literal : literals) {
    while (position < I.VatBreakdown.size() && I.VatBreakdown[position]->Category == u"S") ++position;
    if (position < I.VatBreakdown.size()) I.VatBreakdown[position++]->ExemptionReason = literal;
    else I.Notes.push_back(TeiNote{QString(), literal});
  }

  // Document-level allowances and charges: written only under a total that is not zero,
  // allowances before charges.
  std::vector<std::unique_ptr<TeiAllowanceCharge>> kept;
  // Moves the entries into a new list, which leaves null pointers behind for the second pass to
  // skip. Entries whose total is zero are not moved and are destroyed with the old list. The
  // totals are tested here before they are rounded below.
  for (const bool charge : {false, true}) {
    if ((charge ? I.ChargeTotal : I.AllowanceTotal).Sign() == 0) continue;
    for (auto& ac : I.AllowanceCharges)
      if (ac && ac->IsCharge == charge) kept.push_back(std::move(ac));
  }
  I.AllowanceCharges = std::move(kept);
  for (auto& ac : I.AllowanceCharges) {
    if (ac->Reason.isEmpty()) ac->Reason = ac->IsCharge ? QStringLiteral("Cargo") : QStringLiteral("Descuento");
    ac->Reason = ac->Reason.left(2500);
    ac->Percentage = RoundedIfAny(ac->Percentage, 8);
    ac->Amount = Rounded(ac->Amount, 2);
    // Entries take category and rate from the first VAT summary, whatever they had before, so the
    // summaries must already be in their final state.
    ac->VatCategory = I.VatBreakdown.empty() ? QString() : I.VatBreakdown.front()->Category;
    ac->VatRate = I.VatBreakdown.empty() ? TeiDecimal() : I.VatBreakdown.front()->Rate;
  }
  I.LineTotal = Rounded(I.LineTotal, 2);
  // A total of zero comes back as absent, not as 0.00.
  I.AllowanceTotal = I.AllowanceTotal.Sign() ? Rounded(I.AllowanceTotal, 2) : TeiDecimal();
  I.ChargeTotal = I.ChargeTotal.Sign() ? Rounded(I.ChargeTotal, 2) : TeiDecimal();
  I.TaxExclusiveAmount = Rounded(I.TaxExclusiveAmount, 2);
  I.TaxTotal = Rounded(I.TaxTotal, 2);
  I.TaxInclusiveAmount = Rounded(I.TaxInclusiveAmount, 2);
  I.PrepaidAmount = I.PrepaidAmount.Sign() ? Rounded(I.PrepaidAmount, 2) : TeiDecimal();
  I.PayableAmount = Rounded(I.PayableAmount, 2);
  I.RoundingAmount = TeiDecimal();

  int number = 0;
  for (auto& l : I.Lines()) {
    l->Id = EiNationalLineNumber(l->Id, ++number, 999999999);
    l->OrderLineReference = l->OrderLineReference.left(20);
    // Name and description are joined by a line break, cut together and split at the first break.
    // A name "A" and "B" on two lines with description "C" thus comes back as name "A" and
    // description "B" and "C".
    QString text = l->ItemName;
    if (!l->ItemDescription.isEmpty()) text += u'\n' + l->ItemDescription;
    text = text.left(2500);
    const qsizetype lf = text.indexOf(u'\n');
    l->ItemName = lf >= 0 ? text.left(lf) : text;
    l->ItemDescription = lf >= 0 ? text.mid(lf + 1) : QString();
    l->Quantity = l->Quantity.OrZero();
    // The unit code goes through the Facturae unit of measure and back, so codes that share a
    // measure become one.
    l->UnitCode = EiFacturaeUnitCode(EiFacturaeUnitOfMeasure(l->UnitCode));
    l->NetPrice = Rounded(UnitPrice(*l), 8);
    std::vector<std::unique_ptr<TeiAllowanceCharge>> entries;
    // Allowances come before charges here too, but no total decides whether they are kept.
    for (const bool charge : {false, true})
      for (auto& ac : l->AllowanceCharges)
        if (ac && ac->IsCharge == charge) entries.push_back(std::move(ac));
    l->AllowanceCharges = std::move(entries);
    for (auto& ac : l->AllowanceCharges) {
      if (ac->Reason.isEmpty()) ac->Reason = ac->IsCharge ? QStringLiteral("Cargo") : QStringLiteral("Descuento");
      ac->Reason = ac->Reason.left(2500);
      ac->Percentage = RoundedIfAny(ac->Percentage, 8);
      ac->Amount = Rounded(ac->Amount, 8).Round(2);
    }
    l->NetAmount = Rounded(l->NetAmount, 8).Round(2);
    l->VatRate = Rounded(l->VatRate, 2);
    l->VatCategory = FacturaeZeroCategory(l->VatRate);
    if (l->PeriodStart == 0 || l->PeriodEnd == 0) l->PeriodStart = l->PeriodEnd = 0;
    l->Note = l->Note.left(2500);
    l->SellerItemId = l->SellerItemId.left(20);
    l->BuyerItemId.clear();
    l->StandardItemId = TeiId();
  }

  TeiPayment& pay = I.Payment;
  // The means code alone decides whether payment data exists, so a due date without it is lost.
  // With it, a missing due date becomes the issue date.
  if (pay.MeansCode.isEmpty()) {
    pay.RemittanceInfo.clear();
    pay.CreditTransfers.clear();
    pay.DebitedAccount.clear();
    I.DueDate = 0;
  } else {
    if (I.DueDate == 0) I.DueDate = I.IssueDate;
    pay.MeansCode = EiFacturaeMeansCode(EiFacturaePaymentMeans(pay.MeansCode));
    if (!pay.CreditTransfers.empty()) {
      // Copied before the list is replaced, since the reference from front() would not outlive the
      // assignment. Only this first account remains, without its holder's name.
      TeiCreditTransfer first = pay.CreditTransfers.front();
      first.AccountName.clear();
      pay.CreditTransfers = {first};
    }
    pay.RemittanceInfo = pay.RemittanceInfo.left(60);
  }

  static const QStringList kFormats = {"xml", "doc", "gif", "rtf", "pdf", "xls", "jpg", "bmp", "tiff", "html"};
  for (auto& d : I.AdditionalDocuments) {
    // Only the extension of the file name survives, and an unlisted one becomes pdf: "plan.dwg"
    // comes back as "anhang.pdf" with application/pdf, "foto.jpg" as "anhang.jpg" with
    // application/octet-stream.
    QString format = EiNationalFileExtension(d->FileName).left(10).toLower();
    if (!kFormats.contains(format)) format = QStringLiteral("pdf");
    d->Id = d->Description = (d->Description.isEmpty() ? d->Id : d->Description).left(250);
    d->FileName = QStringLiteral("anhang.") + format;
    d->MimeCode = format == u"pdf" ? QStringLiteral("application/pdf") : QStringLiteral("application/octet-stream");
  }
  ClearUncarried(I);
}

QStringList FacturaeWarnings(const TeiInvoice& I)
{
  QStringList r;
  for (const TeiParty* p : {&I.Seller, &I.Buyer}) {
    // Repeats the choice made in FacturaeTaxNumber instead of calling it, because that function
    // returns "000" for a missing number, and its three characters would pass the length test
    // below.
    QString number = p->VatId;
    if (p->Address.CountryCode == u"ES" && number.startsWith(u"ES", Qt::CaseInsensitive)) number = number.mid(2);
    if (number.isEmpty()) number = p->TaxRegistrationId;
    if (number.isEmpty()) number = p->LegalRegistration.Value;
    if (number.size() < 3) r << QStringLiteral("Facturae verlangt eine Steuernummer (TaxIdentificationNumber) für jede Partei.");
  }
  if ((EiIsCreditNoteCode(I.TypeCode) || I.TypeCode == u"384") && I.PrecedingInvoices.empty())
    r << QStringLiteral("Facturae: Korrekturrechnung ohne Bezug auf die ursprüngliche Rechnung (BG-3).");
  // Counts distinct pairs of category and rate. Summaries of "S" at 19 and "S" at 7 make two, so
  // an allowance on document level could belong to either and draws the warning.
  QSet<QString> pairs;
  for (const auto& v : I.VatBreakdown) pairs.insert(v->Category + v->Rate.OrZero().ToString());
  if (!I.AllowanceCharges.empty() && pairs.size() > 1)
    r << QStringLiteral("Facturae ordnet Zu-/Abschläge auf Belegebene keiner Steuerkategorie zu.");
  for (const auto& l : I.Lines())
    if (!l->SubLines.empty()) r << QStringLiteral("Unterpositionen werden in Facturae nicht abgebildet.");
  if (!I.Payment.MeansCode.isEmpty() && I.Payment.CreditTransfers.size() > 1)
    r << QStringLiteral("Facturae: nur ein Empfängerkonto je Zahlungstermin.");
  static const QStringList kFormats = {"xml", "doc", "gif", "rtf", "pdf", "xls", "jpg", "bmp", "tiff", "html"};
  for (const auto& d : I.AdditionalDocuments) {
    const QString format = EiNationalFileExtension(d->FileName).left(10).toLower();
    // Only documents with content are checked, since the others are dropped before a format is
    // assigned.
    if (!d->Content.isEmpty() && !kFormats.contains(format))
      r << QStringLiteral("Facturae: Anhangsformat \"") + format + QStringLiteral("\" nicht vorgesehen, als pdf deklariert.");
  }
  r.removeDuplicates();
  return r;
}

}  // namespace

// Further formats, each in its own file.
void ChangeAsEbInterfaceWrites(TeiInvoice& I);
// These declarations stand outside the unnamed namespace because names inside it have internal
// linkage and could not refer to definitions in another file.
QStringList EbInterfaceWarnings(const TeiInvoice& I);
void ChangeAsKSeFWrites(TeiInvoice& I);
QStringList KSeFWarnings(const TeiInvoice& I);

const std::vector<TNationalFormat>& NationalFormats()
{
  // Built once, on the first call, so the returned reference stays valid and does not depend on
  // the order in which files initialise their globals. The entries are positional: name, sample
  // folders, schema, then the functions to detect, read, write, change and warn. Change and
  // warning functions have to belong to the same format as the writer.
  static const std::vector<TNationalFormat> formats = {
      {"FatturaPA", {"national/fatturapa-gobl", "zugferd-corpus/fatturaPA"}, "national/fatturapa-gobl/schemas/FatturaPA_v1.2.2.xsd",
       EiIsFatturaPA, EiReadFatturaPA, EiWriteFatturaPA, ChangeAsFatturaPAWrites, FatturaPAWarnings},
      {"Facturae", {"national/facturae-gobl"}, "national/facturae-gobl/test/schema/facturaev3_2_2.xsd", EiIsFacturae,
       EiReadFacturae, EiWriteFacturae, ChangeAsFacturaeWrites, FacturaeWarnings},
      NationalIsdoc(),
      NationalFinvoice(),
      NationalOioubl(),
      {"EbInterface", {"national/ebinterface"}, "national/ebinterface/schemas/ebInterface6p1/Invoice.xsd", EiIsEbInterface,
       EiReadEbInterface, EiWriteEbInterface, ChangeAsEbInterfaceWrites, EbInterfaceWarnings},
      {"KSeF", {"national/ksef-fa2-gobl", "national/ksef-fa3-ksefuj/test-fixtures/official-examples"},
       "national/ksef-fa3-ksefuj/packages/validator/src/schemas/schemat.xsd", EiIsKSeF, EiReadKSeF, EiWriteKSeF,
       ChangeAsKSeFWrites, KSeFWarnings},
  };
  return formats;
}
