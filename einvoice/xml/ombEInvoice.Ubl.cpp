// UBL 2.1 writer. The reader is in ombEInvoice.Ubl.Reader.cpp. Elements follow the order of
// the UBL 2.1 schemas, which differs between the invoice and the credit-note form.
#include "einvoice/xml/ombEInvoice.Ubl.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.Formats.h"

namespace {

// The least number of decimals handed to ToString for amounts. WriteAmount does not round, so it
// is no upper limit.
constexpr int kAmountDecimals = 2;
// Prices get no padding, so that a unit price shows just the decimals it has.
constexpr int kPriceDecimals = 0;

// One object per call: it only carries the invoice, the form and the document currency.
class TUblWriter {
public:
  std::unique_ptr<TeiXmlDocument> Run(const TeiInvoice& AInvoice, bool ACredit, const TeiWriteIdentifiers& AIds,
                                      QStringList* ANotes);

private:
  // Not owned. Run sets it before anything else is called, and the invoice must live until Run
  // returns.
  const TeiInvoice* FInv = nullptr;
  TeiWriteIdentifiers FIds;
  bool FCredit = false;
  // The currency WriteAmount puts on an amount when the caller names none.
  QString FCur;
  // Collects messages about data that was dropped or filled in. It is only passed on to EiAddNote
  // and is not used directly here.
  QStringList* FNotes = nullptr;

  // Returns the new element so that attributes can be set. The result can be null when there is
  // nothing to write, so callers test it where the text may be empty.
  static TeiXmlNode* AddBasic(TeiXmlNode* AParent, const QString& AName, const QString& AText)
  {
    return AParent->AddText(EiNsUblCbc, AName, AText);
  }
  // Unlike AddBasic it looks at no content. Callers test their values first where an empty wrapper
  // element must not appear.
  static TeiXmlNode* AddAggregate(TeiXmlNode* AParent, const QString& AName) { return AParent->Add(EiNsUblCac, AName); }
  static void AddId(TeiXmlNode* AParent, const QString& AName, const TeiId& AId);
  static void AddTaxScheme(TeiXmlNode* AParent, const QString& ACode);
  static void AddReference(TeiXmlNode* AParent, const QString& AName, const QString& AValue);
  static void AddDate(TeiXmlNode* AParent, const QString& AName, double ADate)
  {
    AddBasic(AParent, AName, EiDateToIso(ADate));
  }
  // For percentages and quantities, which carry no currency; money goes through WriteAmount.
  static void AddNumber(TeiXmlNode* AParent, const QString& AName, const TeiDecimal& AValue)
  {
    AddBasic(AParent, AName, EiDecimalText(AValue));
  }
  void WriteAmount(TeiXmlNode* AParent, const QString& AName, const TeiDecimal& AValue, int AMinDecimals,
                   const QString& ACurrency = QString());
  void WriteAddress(TeiXmlNode* AParent, const QString& AName, const TeiAddress& AAddress);
  // ASellerRule lets the party carry the SEPA creditor id. AOneIdentifier limits it to one
  // ordinary identifier and reports the others as notes.
  void WriteParty(TeiXmlNode* AParent, const TeiParty& AParty, bool ASellerRule, bool AOneIdentifier = false);
  void WritePayee(TeiXmlNode* ARoot);
  void WriteTaxRepresentative(TeiXmlNode* ARoot);
  void WriteDelivery(TeiXmlNode* ARoot);
  void WriteAllowanceCharge(TeiXmlNode* AParent, const TeiAllowanceCharge& AEntry);
  // AAccount is null when there is no credit transfer to describe.
  void WritePaymentMeans(TeiXmlNode* ARoot, const TeiCreditTransfer* AAccount);
  void WriteSupportingDocument(TeiXmlNode* ARoot, const TeiDocumentReference& ADoc);
  void WriteTaxTotals(TeiXmlNode* ARoot);
  void WriteMonetaryTotal(TeiXmlNode* ARoot);
  // ANumber is the position among the siblings, starting at 1, and is written only for a line that
  // has no Id.
  void WriteLine(TeiXmlNode* AParent, const TeiInvoiceLine& ALine, const QString& AName, int ANumber);
};

void TUblWriter::AddId(TeiXmlNode* AParent, const QString& AName, const TeiId& AId)
{
  TeiXmlNode* n = AddBasic(AParent, AName, AId.Value);
  // With an empty value there may be no element to carry the scheme, and a scheme on its own would
  // identify nothing.
  if (n && !AId.Scheme.isEmpty()) n->SetAttr(QStringLiteral("schemeID"), AId.Scheme);
}

void TUblWriter::AddTaxScheme(TeiXmlNode* AParent, const QString& ACode)
{
  AddBasic(AddAggregate(AParent, QStringLiteral("TaxScheme")), QStringLiteral("ID"), ACode);
}

void TUblWriter::AddReference(TeiXmlNode* AParent, const QString& AName, const QString& AValue)
{
  // The test has to come before AddAggregate, otherwise an unset reference would leave an empty
  // wrapper in the document.
  if (AValue.isEmpty()) return;
  AddBasic(AddAggregate(AParent, AName), QStringLiteral("ID"), AValue);
}

void TUblWriter::WriteAmount(TeiXmlNode* AParent, const QString& AName, const TeiDecimal& AValue, int AMinDecimals,
                             const QString& ACurrency)
{
  // Empty and zero differ: a zero amount is written, an unset one is left out. Callers pass
  // OrZero() where the element must be present in any case.
  if (AValue.IsEmpty()) return;
  TeiXmlNode* n = AParent->Add(EiNsUblCbc, AName);
  n->SetText(AValue.ToString(AMinDecimals));
  // The currency is set on every amount. Only the tax total in tax currency passes its own; the
  // rest take the document currency.
  n->SetAttr(QStringLiteral("currencyID"), ACurrency.isEmpty() ? FCur : ACurrency);
}

void TUblWriter::WriteAddress(TeiXmlNode* AParent, const QString& AName, const TeiAddress& AAddress)
{
  // An address without content gives no element, so callers need no test of their own.
  if (AAddress.IsEmpty()) return;
  TeiXmlNode* a = AddAggregate(AParent, AName);
  AddBasic(a, QStringLiteral("StreetName"), AAddress.Line1);
  AddBasic(a, QStringLiteral("AdditionalStreetName"), AAddress.Line2);
  AddBasic(a, QStringLiteral("CityName"), AAddress.City);
  AddBasic(a, QStringLiteral("PostalZone"), AAddress.PostCode);
  AddBasic(a, QStringLiteral("CountrySubentity"), AAddress.Subdivision);
  // AddressLine and Country come last because of the element order, although Line3 belongs with
  // the first two lines. The reader finds children by name and does not depend on this order.
  if (!AAddress.Line3.isEmpty()) AddBasic(AddAggregate(a, QStringLiteral("AddressLine")), QStringLiteral("Line"), AAddress.Line3);
  if (!AAddress.CountryCode.isEmpty())
    AddBasic(AddAggregate(a, QStringLiteral("Country")), QStringLiteral("IdentificationCode"), AAddress.CountryCode);
}

void TUblWriter::WriteParty(TeiXmlNode* AParent, const TeiParty& AParty, bool ASellerRule, bool AOneIdentifier)
{
  // The Party element is written even for a party without data, because the caller has already
  // created the element around it.
  TeiXmlNode* p = AddAggregate(AParent, QStringLiteral("Party"));
  AddId(p, QStringLiteral("EndpointID"), AParty.ElectronicAddress);
  // UBL allows the buyer one identifier (UBL-SR-16); CII may carry an ID and a global ID, and
  // UBL has no other place for the second.
  size_t written = 0;
  // The counter covers only identifiers really written, so an empty one does not use up the
  // buyer's single place. For the values "", "A" and "B", A is written and B is dropped with a
  // note.
  for (const TeiId& id : AParty.Identifiers) {
    if (id.Value.isEmpty()) continue;
    if (AOneIdentifier && written == 1) {
      EiAddNote(FNotes, QStringLiteral("Weitere Kennung des Käufers „%1“ entfällt: UBL erlaubt nur eine (BT-46).").arg(id.Value));
      continue;
    }
    // Each identifier gets its own PartyIdentification; several IDs are not gathered under one.
    AddId(AddAggregate(p, QStringLiteral("PartyIdentification")), QStringLiteral("ID"), id);
    ++written;
  }
  // The SEPA creditor id belongs to whoever receives the money: the payee when there is one.
  if (ASellerRule && !FInv->Payment.CreditorId.isEmpty() && FInv->Payee.IsEmpty())
    AddId(AddAggregate(p, QStringLiteral("PartyIdentification")), QStringLiteral("ID"),
          TeiId::Create(FInv->Payment.CreditorId, QStringLiteral("SEPA")));
  // The trading name only. The party's actual name goes to RegistrationName below, and the reader
  // splits them the same way.
  if (!AParty.TradingName.isEmpty()) AddBasic(AddAggregate(p, QStringLiteral("PartyName")), QStringLiteral("Name"), AParty.TradingName);
  WriteAddress(p, QStringLiteral("PostalAddress"), AParty.Address);
  // The VAT id and the tax registration use the same element and differ only in the scheme ID. The
  // reader tells them apart by "VAT", so the scheme must be written with each.
  if (!AParty.VatId.isEmpty()) {
    TeiXmlNode* t = AddAggregate(p, QStringLiteral("PartyTaxScheme"));
    AddBasic(t, QStringLiteral("CompanyID"), AParty.VatId);
    AddTaxScheme(t, QStringLiteral("VAT"));
  }
  if (!AParty.TaxRegistrationId.isEmpty()) {
    TeiXmlNode* t = AddAggregate(p, QStringLiteral("PartyTaxScheme"));
    AddBasic(t, QStringLiteral("CompanyID"), AParty.TaxRegistrationId);
    AddTaxScheme(t, QStringLiteral("FC"));
  }
  // Written without a test because it carries the party's name; registration id and legal form are
  // added to it where known.
  TeiXmlNode* legal = AddAggregate(p, QStringLiteral("PartyLegalEntity"));
  AddBasic(legal, QStringLiteral("RegistrationName"), AParty.Name);
  AddId(legal, QStringLiteral("CompanyID"), AParty.LegalRegistration);
  AddBasic(legal, QStringLiteral("CompanyLegalForm"), AParty.LegalInfo);
  if (!AParty.Contact.IsEmpty()) {
    TeiXmlNode* c = AddAggregate(p, QStringLiteral("Contact"));
    AddBasic(c, QStringLiteral("Name"), AParty.Contact.Name);
    AddBasic(c, QStringLiteral("Telephone"), AParty.Contact.Phone);
    AddBasic(c, QStringLiteral("ElectronicMail"), AParty.Contact.Email);
  }
}

void TUblWriter::WritePayee(TeiXmlNode* ARoot)
{
  const TeiParty& payee = FInv->Payee;
  // With no payee nothing is written here, and WriteParty puts the creditor id at the seller
  // instead.
  if (payee.IsEmpty()) return;
  TeiXmlNode* p = AddAggregate(ARoot, QStringLiteral("PayeeParty"));
  // Only the first identifier of the payee is written.
  if (!payee.Identifiers.empty())
    AddId(AddAggregate(p, QStringLiteral("PartyIdentification")), QStringLiteral("ID"), payee.Identifiers.front());
  // The counterpart of the seller rule in WriteParty: that one asks for an empty payee and this
  // code for a filled one, so the creditor id appears in exactly one of the two places. The two
  // conditions must be changed together.
  if (!FInv->Payment.CreditorId.isEmpty())
    AddId(AddAggregate(p, QStringLiteral("PartyIdentification")), QStringLiteral("ID"),
          TeiId::Create(FInv->Payment.CreditorId, QStringLiteral("SEPA")));
  AddBasic(AddAggregate(p, QStringLiteral("PartyName")), QStringLiteral("Name"), payee.Name);
  if (!payee.LegalRegistration.IsEmpty())
    AddId(AddAggregate(p, QStringLiteral("PartyLegalEntity")), QStringLiteral("CompanyID"), payee.LegalRegistration);
}

void TUblWriter::WriteTaxRepresentative(TeiXmlNode* ARoot)
{
  const TeiParty& rep = FInv->TaxRepresentative;
  if (rep.IsEmpty()) return;
  TeiXmlNode* p = AddAggregate(ARoot, QStringLiteral("TaxRepresentativeParty"));
  AddBasic(AddAggregate(p, QStringLiteral("PartyName")), QStringLiteral("Name"), rep.Name);
  WriteAddress(p, QStringLiteral("PostalAddress"), rep.Address);
  // Written whenever there is a representative, since the VAT id is what this party is named for.
  TeiXmlNode* t = AddAggregate(p, QStringLiteral("PartyTaxScheme"));
  AddBasic(t, QStringLiteral("CompanyID"), rep.VatId);
  AddTaxScheme(t, QStringLiteral("VAT"));
}

void TUblWriter::WriteDelivery(TeiXmlNode* ARoot)
{
  const TeiInvoice& inv = *FInv;
  const bool hasLocation = !inv.DeliverToLocation.IsEmpty() || !inv.DeliverToAddress.IsEmpty();
  // A date of 0 means none. Any one of date, name or place is enough for the Delivery element;
  // with none of them it is left out.
  if (inv.ActualDeliveryDate == 0 && inv.DeliverToName.isEmpty() && !hasLocation) return;
  TeiXmlNode* d = AddAggregate(ARoot, QStringLiteral("Delivery"));
  AddDate(d, QStringLiteral("ActualDeliveryDate"), inv.ActualDeliveryDate);
  // The location may consist of an id, an address or both. AddId and WriteAddress each cope with
  // their part being empty.
  if (hasLocation) {
    TeiXmlNode* l = AddAggregate(d, QStringLiteral("DeliveryLocation"));
    AddId(l, QStringLiteral("ID"), inv.DeliverToLocation);
    WriteAddress(l, QStringLiteral("Address"), inv.DeliverToAddress);
  }
  if (!inv.DeliverToName.isEmpty())
    AddBasic(AddAggregate(AddAggregate(d, QStringLiteral("DeliveryParty")), QStringLiteral("PartyName")), QStringLiteral("Name"),
             inv.DeliverToName);
}

// Used for the document and for lines. The children follow a fixed order, with the amounts after
// the reason and before the tax category.
void TUblWriter::WriteAllowanceCharge(TeiXmlNode* AParent, const TeiAllowanceCharge& AEntry)
{
  TeiXmlNode* a = AddAggregate(AParent, QStringLiteral("AllowanceCharge"));
  // The indicator is written for both cases, because the reader takes everything but "true" for an
  // allowance.
  AddBasic(a, QStringLiteral("ChargeIndicator"), AEntry.IsCharge ? QStringLiteral("true") : QStringLiteral("false"));
  AddBasic(a, QStringLiteral("AllowanceChargeReasonCode"), AEntry.ReasonCode);
  AddBasic(a, QStringLiteral("AllowanceChargeReason"), AEntry.Reason);
  AddNumber(a, QStringLiteral("MultiplierFactorNumeric"), AEntry.Percentage);
  WriteAmount(a, QStringLiteral("Amount"), AEntry.Amount, kAmountDecimals);
  WriteAmount(a, QStringLiteral("BaseAmount"), AEntry.BaseAmount, kAmountDecimals);
  // Line-level entries carry a category only where the source had one (OIOUBL writes it).
  if (!AEntry.VatCategory.isEmpty()) {
    TeiXmlNode* t = AddAggregate(a, QStringLiteral("TaxCategory"));
    AddBasic(t, QStringLiteral("ID"), AEntry.VatCategory);
    AddNumber(t, QStringLiteral("Percent"), AEntry.VatRate);
    AddTaxScheme(t, QStringLiteral("VAT"));
  }
}

void TUblWriter::WritePaymentMeans(TeiXmlNode* ARoot, const TeiCreditTransfer* AAccount)
{
  const TeiPayment& pay = FInv->Payment;
  // This must be asked before the new element is added; afterwards Find would always succeed and
  // no payment means would get the text.
  const bool first = !ARoot->Find(EiNsUblCac, QStringLiteral("PaymentMeans"));
  TeiXmlNode* m = AddAggregate(ARoot, QStringLiteral("PaymentMeans"));
  TeiXmlNode* code = AddBasic(m, QStringLiteral("PaymentMeansCode"), pay.MeansCode);
  // The text stands once, on the first payment means (UBL-SR-46).
  if (code && first && !pay.MeansText.isEmpty()) code->SetAttr(QStringLiteral("name"), pay.MeansText);
  // The credit-note form gets no due date at document level, so the date travels here. For an
  // invoice Run has already written it as DueDate.
  if (FCredit) AddDate(m, QStringLiteral("PaymentDueDate"), FInv->DueDate);
  AddBasic(m, QStringLiteral("PaymentID"), pay.RemittanceInfo);
  if (!pay.CardPan.isEmpty()) {
    TeiXmlNode* c = AddAggregate(m, QStringLiteral("CardAccount"));
    AddBasic(c, QStringLiteral("PrimaryAccountNumberID"), pay.CardPan);
    // A fixed filler, as the model has no card network to offer. The reader does not read this
    // element.
    AddBasic(c, QStringLiteral("NetworkID"), QStringLiteral("NA"));
    AddBasic(c, QStringLiteral("HolderName"), pay.CardHolder);
  }
  // AAccount is null for means without a transfer. An account without an id is left out
  // altogether, even if it has a name.
  if (AAccount && !AAccount->AccountId.isEmpty()) {
    TeiXmlNode* a = AddAggregate(m, QStringLiteral("PayeeFinancialAccount"));
    AddBasic(a, QStringLiteral("ID"), AAccount->AccountId);
    AddBasic(a, QStringLiteral("Name"), AAccount->AccountName);
    if (!AAccount->ServiceProviderId.isEmpty())
      AddBasic(AddAggregate(a, QStringLiteral("FinancialInstitutionBranch")), QStringLiteral("ID"), AAccount->ServiceProviderId);
  }
  // The debited account has its place inside the mandate, so either value alone is enough to
  // create the element.
  if (!pay.MandateId.isEmpty() || !pay.DebitedAccount.isEmpty()) {
    TeiXmlNode* d = AddAggregate(m, QStringLiteral("PaymentMandate"));
    AddBasic(d, QStringLiteral("ID"), pay.MandateId);
    if (!pay.DebitedAccount.isEmpty())
      AddBasic(AddAggregate(d, QStringLiteral("PayerFinancialAccount")), QStringLiteral("ID"), pay.DebitedAccount);
  }
}

void TUblWriter::WriteSupportingDocument(TeiXmlNode* ARoot, const TeiDocumentReference& ADoc)
{
  TeiXmlNode* r = AddAggregate(ARoot, QStringLiteral("AdditionalDocumentReference"));
  AddBasic(r, QStringLiteral("ID"), ADoc.Id);
  // 916 is CII's code for a supporting document; UBL marks those by leaving the code out.
  if (ADoc.TypeCode != u"916") AddBasic(r, QStringLiteral("DocumentTypeCode"), ADoc.TypeCode);
  AddBasic(r, QStringLiteral("DocumentDescription"), ADoc.Description);
  // An attachment named without content keeps its name and type.
  const bool embedded = !ADoc.Content.isEmpty() || !ADoc.MimeCode.isEmpty() || !ADoc.FileName.isEmpty();
  // Returns before Attachment is created, so a mere reference does not get an empty one.
  if (!embedded && ADoc.ExternalUri.isEmpty()) return;
  TeiXmlNode* a = AddAggregate(r, QStringLiteral("Attachment"));
  // Content and external link do not exclude each other; a document with both gets both below the
  // same Attachment.
  if (embedded) {
    TeiXmlNode* b = a->Add(EiNsUblCbc, QStringLiteral("EmbeddedDocumentBinaryObject"));
    b->SetText(QString::fromLatin1(ADoc.Content.toBase64()));  // Qt writes no line breaks
    b->SetAttr(QStringLiteral("mimeCode"), ADoc.MimeCode);  // required by the schema
    if (!ADoc.FileName.isEmpty()) b->SetAttr(QStringLiteral("filename"), ADoc.FileName);
  }
  if (!ADoc.ExternalUri.isEmpty())
    AddBasic(AddAggregate(a, QStringLiteral("ExternalReference")), QStringLiteral("URI"), ADoc.ExternalUri);
}

void TUblWriter::WriteTaxTotals(TeiXmlNode* ARoot)
{
  const TeiInvoice& inv = *FInv;
  TeiXmlNode* t = AddAggregate(ARoot, QStringLiteral("TaxTotal"));
  // The main total always appears, with zero when none is set, and holds the whole VAT breakdown.
  WriteAmount(t, QStringLiteral("TaxAmount"), inv.TaxTotal.OrZero(), kAmountDecimals);
  for (const auto& v : inv.VatBreakdown) {
    TeiXmlNode* s = AddAggregate(t, QStringLiteral("TaxSubtotal"));
    // The taxable amount is left out when unset, while the tax amount of a subtotal falls back to
    // zero.
    WriteAmount(s, QStringLiteral("TaxableAmount"), v->TaxableAmount, kAmountDecimals);
    WriteAmount(s, QStringLiteral("TaxAmount"), v->TaxAmount.OrZero(), kAmountDecimals);
    TeiXmlNode* c = AddAggregate(s, QStringLiteral("TaxCategory"));
    AddBasic(c, QStringLiteral("ID"), v->Category);
    AddNumber(c, QStringLiteral("Percent"), v->Rate);
    AddBasic(c, QStringLiteral("TaxExemptionReasonCode"), v->ExemptionCode);
    AddBasic(c, QStringLiteral("TaxExemptionReason"), v->ExemptionReason);
    AddTaxScheme(c, QStringLiteral("VAT"));
  }
  // The second total is written in the tax currency and without subtotals, because that is how
  // ReadTaxTotals recognises it. For an invoice in EUR with tax currency SEK the first total
  // carries EUR and this one SEK. Without a tax currency code there would be no currency to give
  // it.
  if (inv.TaxTotalInTaxCurrency.HasValue() && !inv.TaxCurrencyCode.isEmpty())
    WriteAmount(AddAggregate(ARoot, QStringLiteral("TaxTotal")), QStringLiteral("TaxAmount"), inv.TaxTotalInTaxCurrency,
                kAmountDecimals, inv.TaxCurrencyCode);
}

void TUblWriter::WriteMonetaryTotal(TeiXmlNode* ARoot)
{
  const TeiInvoice& inv = *FInv;
  TeiXmlNode* m = AddAggregate(ARoot, QStringLiteral("LegalMonetaryTotal"));
  // Line, tax-exclusive, tax-inclusive and payable amounts are written even when unset, as zero.
  // The four between them are optional and vanish when empty; a zero that was explicitly set is
  // still written.
  WriteAmount(m, QStringLiteral("LineExtensionAmount"), inv.LineTotal.OrZero(), kAmountDecimals);
  WriteAmount(m, QStringLiteral("TaxExclusiveAmount"), inv.TaxExclusiveAmount.OrZero(), kAmountDecimals);
  WriteAmount(m, QStringLiteral("TaxInclusiveAmount"), inv.TaxInclusiveAmount.OrZero(), kAmountDecimals);
  WriteAmount(m, QStringLiteral("AllowanceTotalAmount"), inv.AllowanceTotal, kAmountDecimals);
  WriteAmount(m, QStringLiteral("ChargeTotalAmount"), inv.ChargeTotal, kAmountDecimals);
  WriteAmount(m, QStringLiteral("PrepaidAmount"), inv.PrepaidAmount, kAmountDecimals);
  WriteAmount(m, QStringLiteral("PayableRoundingAmount"), inv.RoundingAmount, kAmountDecimals);
  WriteAmount(m, QStringLiteral("PayableAmount"), inv.PayableAmount.OrZero(), kAmountDecimals);
}

void TUblWriter::WriteLine(TeiXmlNode* AParent, const TeiInvoiceLine& ALine, const QString& AName, int ANumber)
{
  TeiXmlNode* l = AddAggregate(AParent, AName);
  // The schema asks every line for an ID first; ZUGFeRD 1.0 BASIC lines carry none.
  if (ALine.Id.isEmpty()) {
    // The number counts all siblings, not just those without an id: if the first line is "A" and
    // the second has none, the second gets "2".
    AddBasic(l, QStringLiteral("ID"), QString::number(ANumber));
    EiAddNote(FNotes, QStringLiteral("Positionen ohne Kennung erhalten ihre laufende Nummer (BT-126)."));
  } else {
    AddBasic(l, QStringLiteral("ID"), ALine.Id);
  }
  AddBasic(l, QStringLiteral("Note"), ALine.Note);
  // The element is named after the form, while the reader accepts either name.
  if (ALine.Quantity.HasValue()) {
    TeiXmlNode* q = AddBasic(l, FCredit ? QStringLiteral("CreditedQuantity") : QStringLiteral("InvoicedQuantity"),
                             EiDecimalText(ALine.Quantity));
    if (!ALine.UnitCode.isEmpty()) q->SetAttr(QStringLiteral("unitCode"), ALine.UnitCode);
  }
  // LineExtensionAmount is mandatory in UBL; a line without it (ZUGFeRD 1.0 allows that) gets
  // quantity times net price, or zero.
  TeiDecimal net = ALine.NetAmount;
  if (net.IsEmpty()) {
    net = ALine.Quantity.IsEmpty() || ALine.NetPrice.IsEmpty() ? TeiDecimal::Zero() : (ALine.Quantity * ALine.NetPrice).Round(2);
    EiAddNote(FNotes, QStringLiteral("Nettobetrag fehlender Positionen aus Menge und Preis gebildet (BT-131)."));
  }
  WriteAmount(l, QStringLiteral("LineExtensionAmount"), net, kAmountDecimals);
  AddBasic(l, QStringLiteral("AccountingCost"), ALine.AccountingReference);
  // One of the two dates is enough for the period; 0 stands for a date that is not known.
  if (ALine.PeriodStart != 0 || ALine.PeriodEnd != 0) {
    TeiXmlNode* p = AddAggregate(l, QStringLiteral("InvoicePeriod"));
    AddDate(p, QStringLiteral("StartDate"), ALine.PeriodStart);
    AddDate(p, QStringLiteral("EndDate"), ALine.PeriodEnd);
  }
  if (!ALine.OrderLineReference.isEmpty())
    AddBasic(AddAggregate(l, QStringLiteral("OrderLineReference")), QStringLiteral("LineID"), ALine.OrderLineReference);
  // Code 130 marks the reference as the invoiced object, which lets the reader prefer it to other
  // references on the line.
  if (!ALine.ObjectId.Value.isEmpty()) {
    TeiXmlNode* r = AddAggregate(l, QStringLiteral("DocumentReference"));
    AddId(r, QStringLiteral("ID"), ALine.ObjectId);
    AddBasic(r, QStringLiteral("DocumentTypeCode"), QStringLiteral("130"));
  }
  // Allowances and charges of the line stand before Item. The discount on the unit price is a
  // separate matter and goes below Price.
  for (const auto& ac : ALine.AllowanceCharges) WriteAllowanceCharge(l, *ac);

  // Every line gets an Item, whatever it contains. Description comes before Name because of the
  // element order.
  TeiXmlNode* item = AddAggregate(l, QStringLiteral("Item"));
  AddBasic(item, QStringLiteral("Description"), ALine.ItemDescription);
  AddBasic(item, QStringLiteral("Name"), ALine.ItemName);
  if (!ALine.BuyerItemId.isEmpty())
    AddBasic(AddAggregate(item, QStringLiteral("BuyersItemIdentification")), QStringLiteral("ID"), ALine.BuyerItemId);
  if (!ALine.SellerItemId.isEmpty())
    AddBasic(AddAggregate(item, QStringLiteral("SellersItemIdentification")), QStringLiteral("ID"), ALine.SellerItemId);
  if (!ALine.StandardItemId.Value.isEmpty())
    AddId(AddAggregate(item, QStringLiteral("StandardItemIdentification")), QStringLiteral("ID"), ALine.StandardItemId);
  if (!ALine.OriginCountry.isEmpty())
    AddBasic(AddAggregate(item, QStringLiteral("OriginCountry")), QStringLiteral("IdentificationCode"), ALine.OriginCountry);
  // AddId is no help here, since a classification names its scheme in listID and has a version as
  // well.
  for (const TeiId& c : ALine.Classifications) {
    TeiXmlNode* code = AddBasic(AddAggregate(item, QStringLiteral("CommodityClassification")),
                                QStringLiteral("ItemClassificationCode"), c.Value);
    // Without a code there is no element for the two attributes.
    if (!code) continue;
    if (!c.Scheme.isEmpty()) code->SetAttr(QStringLiteral("listID"), c.Scheme);
    if (!c.SchemeVersion.isEmpty()) code->SetAttr(QStringLiteral("listVersionID"), c.SchemeVersion);
  }
  // The rate is written only together with a category, which it needs to have a meaning.
  if (!ALine.VatCategory.isEmpty()) {
    TeiXmlNode* t = AddAggregate(item, QStringLiteral("ClassifiedTaxCategory"));
    AddBasic(t, QStringLiteral("ID"), ALine.VatCategory);
    AddNumber(t, QStringLiteral("Percent"), ALine.VatRate);
    AddTaxScheme(t, QStringLiteral("VAT"));
  }
  for (const TeiItemAttribute& a : ALine.Attributes) {
    TeiXmlNode* p = AddAggregate(item, QStringLiteral("AdditionalItemProperty"));
    AddBasic(p, QStringLiteral("Name"), a.Name);
    AddBasic(p, QStringLiteral("Value"), a.Value);
  }

  // The net price leads the block. Base quantity, discount and gross price are details of it and
  // are written only when it is there.
  if (ALine.NetPrice.HasValue()) {
    TeiXmlNode* price = AddAggregate(l, QStringLiteral("Price"));
    WriteAmount(price, QStringLiteral("PriceAmount"), ALine.NetPrice, kPriceDecimals);
    // The quantity the price refers to: a price of 12 with a base quantity of 100 means 12 per 100
    // units.
    if (ALine.PriceBaseQuantity.HasValue()) {
      TeiXmlNode* q = AddBasic(price, QStringLiteral("BaseQuantity"), EiDecimalText(ALine.PriceBaseQuantity));
      if (!ALine.PriceBaseUnitCode.isEmpty()) q->SetAttr(QStringLiteral("unitCode"), ALine.PriceBaseUnitCode);
    }
    // The price allowance holds the discount as Amount and the gross price as BaseAmount, which is
    // how the reader takes them back. With a gross price of 10 and no discount it says Amount 0
    // and BaseAmount 10.
    if (ALine.PriceDiscount.HasValue() || ALine.GrossPrice.HasValue()) {
      TeiXmlNode* a = AddAggregate(price, QStringLiteral("AllowanceCharge"));
      // Always an allowance, as the model knows only a discount on the price and no surcharge.
      AddBasic(a, QStringLiteral("ChargeIndicator"), QStringLiteral("false"));
      WriteAmount(a, QStringLiteral("Amount"), ALine.PriceDiscount.OrZero(), kPriceDecimals);
      WriteAmount(a, QStringLiteral("BaseAmount"), ALine.GrossPrice, kPriceDecimals);
    }
  }

  const QString subName = FCredit ? QStringLiteral("SubCreditNoteLine") : QStringLiteral("SubInvoiceLine");
  // Numbering starts afresh below each line, so generated ids are unique only among siblings.
  int subNumber = 0;
  // Sub-lines go through the same method and so get the same fallbacks and notes. They come last
  // in the line, after Price.
  for (const auto& sub : ALine.SubLines) WriteLine(l, *sub, subName, ++subNumber);
}

std::unique_ptr<TeiXmlDocument> TUblWriter::Run(const TeiInvoice& AInvoice, bool ACredit, const TeiWriteIdentifiers& AIds,
                                                QStringList* ANotes)
{
  // The fields are set before any element is written, since every method below relies on them.
  FNotes = ANotes;
  FInv = &AInvoice;
  FIds = AIds;
  FCredit = ACredit;
  FCur = AInvoice.CurrencyCode;
  const TeiInvoice& inv = AInvoice;

  auto doc = std::make_unique<TeiXmlDocument>();
  // The namespace follows the form just as the root name does; EiIsUbl accepts only the matching
  // pair.
  const QString& rootNs = FCredit ? EiNsUblCreditNote : EiNsUblInvoice;
  // The root namespace gets the empty prefix, so Invoice or CreditNote stands without one, while
  // the two component namespaces use cac and cbc.
  doc->DeclarePrefix(QString(), rootNs);
  doc->DeclarePrefix(QStringLiteral("cac"), EiNsUblCac);
  doc->DeclarePrefix(QStringLiteral("cbc"), EiNsUblCbc);
  TeiXmlNode* root = doc->CreateRoot(rootNs, FCredit ? QStringLiteral("CreditNote") : QStringLiteral("Invoice"));

  // These two come from the identifiers passed in and not from the invoice, so the same invoice
  // can be written under another specification without changing it.
  AddBasic(root, QStringLiteral("CustomizationID"), FIds.Specification);
  AddBasic(root, QStringLiteral("ProfileID"), FIds.BusinessProcess);
  AddBasic(root, QStringLiteral("ID"), inv.Id);
  AddDate(root, QStringLiteral("IssueDate"), inv.IssueDate);
  // The order differs by form: a credit note has the tax point date before the type code, an
  // invoice has it after the notes. A credit note gets no DueDate here; WritePaymentMeans writes
  // it instead.
  if (FCredit) {
    AddDate(root, QStringLiteral("TaxPointDate"), inv.TaxPointDate);
    AddBasic(root, QStringLiteral("CreditNoteTypeCode"), inv.TypeCode);
  } else {
    AddDate(root, QStringLiteral("DueDate"), inv.DueDate);
    AddBasic(root, QStringLiteral("InvoiceTypeCode"), inv.TypeCode);
  }
  // The subject code is joined into the note text, because the Note element is plain text. The
  // reader separates the two again with EiSplitNote.
  for (const TeiNote& n : inv.Notes) AddBasic(root, QStringLiteral("Note"), EiJoinNote(n.SubjectCode, n.Text));
  if (!FCredit) AddDate(root, QStringLiteral("TaxPointDate"), inv.TaxPointDate);
  AddBasic(root, QStringLiteral("DocumentCurrencyCode"), inv.CurrencyCode);
  AddBasic(root, QStringLiteral("TaxCurrencyCode"), inv.TaxCurrencyCode);
  AddBasic(root, QStringLiteral("AccountingCost"), inv.BuyerAccountingReference);
  AddBasic(root, QStringLiteral("BuyerReference"), inv.BuyerReference);
  // The code for the VAT point date shares this element with the period, so it alone is reason
  // enough to write it.
  if (inv.PeriodStart != 0 || inv.PeriodEnd != 0 || !inv.VatPointDateCode.isEmpty()) {
    TeiXmlNode* p = AddAggregate(root, QStringLiteral("InvoicePeriod"));
    AddDate(p, QStringLiteral("StartDate"), inv.PeriodStart);
    AddDate(p, QStringLiteral("EndDate"), inv.PeriodEnd);
    AddBasic(p, QStringLiteral("DescriptionCode"), inv.VatPointDateCode);
  }
  if (!inv.PurchaseOrderReference.isEmpty() || !inv.SalesOrderReference.isEmpty()) {
    TeiXmlNode* o = AddAggregate(root, QStringLiteral("OrderReference"));
    // The order id is mandatory in UBL; "NA" stands in when only the sales order is known.
    AddBasic(o, QStringLiteral("ID"), inv.PurchaseOrderReference.isEmpty() ? QStringLiteral("NA") : inv.PurchaseOrderReference);
    AddBasic(o, QStringLiteral("SalesOrderID"), inv.SalesOrderReference);
  }
  for (const TeiPrecedingInvoice& p : inv.PrecedingInvoices) {
    // Each preceding invoice gets its own BillingReference, since the reader takes one invoice
    // reference from each.
    TeiXmlNode* r = AddAggregate(AddAggregate(root, QStringLiteral("BillingReference")), QStringLiteral("InvoiceDocumentReference"));
    AddBasic(r, QStringLiteral("ID"), p.Id);
    AddDate(r, QStringLiteral("IssueDate"), p.IssueDate);
  }
  AddReference(root, QStringLiteral("DespatchDocumentReference"), inv.DespatchAdviceReference);
  AddReference(root, QStringLiteral("ReceiptDocumentReference"), inv.ReceivingAdviceReference);
  // The originator reference stands before the contract in an invoice but after the additional
  // documents in a credit note, hence the two separate calls.
  if (!FCredit) AddReference(root, QStringLiteral("OriginatorDocumentReference"), inv.TenderOrLotReference);
  AddReference(root, QStringLiteral("ContractDocumentReference"), inv.ContractReference);
  // Shares its element name with the supporting documents; only code 130 keeps the two apart when
  // reading.
  if (!inv.InvoicedObject.Value.isEmpty()) {
    TeiXmlNode* r = AddAggregate(root, QStringLiteral("AdditionalDocumentReference"));
    AddId(r, QStringLiteral("ID"), inv.InvoicedObject);
    AddBasic(r, QStringLiteral("DocumentTypeCode"), QStringLiteral("130"));
  }
  // A credit note has no ProjectReference element; code 50 carries it there.
  if (FCredit && !inv.ProjectReference.isEmpty()) {
    TeiXmlNode* r = AddAggregate(root, QStringLiteral("AdditionalDocumentReference"));
    AddBasic(r, QStringLiteral("ID"), inv.ProjectReference);
    AddBasic(r, QStringLiteral("DocumentTypeCode"), QStringLiteral("50"));
  }
  for (const auto& d : inv.AdditionalDocuments) WriteSupportingDocument(root, *d);
  if (FCredit) AddReference(root, QStringLiteral("OriginatorDocumentReference"), inv.TenderOrLotReference);
  else AddReference(root, QStringLiteral("ProjectReference"), inv.ProjectReference);

  // Only the seller may carry the creditor id, and only the buyer is held to one identifier. Both
  // parties are written even when they are empty.
  WriteParty(AddAggregate(root, QStringLiteral("AccountingSupplierParty")), inv.Seller, true);
  WriteParty(AddAggregate(root, QStringLiteral("AccountingCustomerParty")), inv.Buyer, false, true);
  WritePayee(root);
  WriteTaxRepresentative(root);
  WriteDelivery(root);
  // Everything in PaymentMeans depends on the means code; without one the element is not written
  // at all.
  if (!inv.Payment.MeansCode.isEmpty()) {
    // Each account needs its own element, so three transfers give three with the same code and
    // remittance text. Without a transfer one is still written, so that card, mandate or the bare
    // code are not lost.
    if (inv.Payment.CreditTransfers.empty()) WritePaymentMeans(root, nullptr);
    for (const TeiCreditTransfer& t : inv.Payment.CreditTransfers) WritePaymentMeans(root, &t);
  }
  if (!inv.PaymentTermsText.isEmpty()) AddBasic(AddAggregate(root, QStringLiteral("PaymentTerms")), QStringLiteral("Note"), inv.PaymentTermsText);
  // Third-party payments are written in the invoice form only.
  if (!FCredit)
    for (const TeiThirdPartyPayment& p : inv.ThirdPartyPayments) {
      TeiXmlNode* n = AddAggregate(root, QStringLiteral("PrepaidPayment"));
      AddBasic(n, QStringLiteral("ID"), p.TypeId);
      WriteAmount(n, QStringLiteral("PaidAmount"), p.Amount, kAmountDecimals);
      AddBasic(n, QStringLiteral("InstructionID"), p.Description);
    }
  for (const auto& ac : inv.AllowanceCharges) WriteAllowanceCharge(root, *ac);
  WriteTaxTotals(root);
  WriteMonetaryTotal(root);
  const QString lineName = FCredit ? QStringLiteral("CreditNoteLine") : QStringLiteral("InvoiceLine");
  // The counter rises for every line, including those with an id of their own, so a generated
  // number matches the line's position.
  int number = 0;
  for (const auto& line : inv.Lines()) WriteLine(root, *line, lineName, ++number);
  return doc;
}

}  // namespace

std::unique_ptr<TeiXmlDocument> EiWriteUblDocument(const TeiInvoice& AInvoice, bool ACredit,
                                                   const TeiWriteIdentifiers* AIds, QStringList* ANotes)
{
  // A new writer for each call, so no state passes from one document to the next. The document
  // returned belongs to the caller, and the writer's pointer to the invoice ends with this
  // function.
  TUblWriter writer;
  // With no identifiers given, the invoice's own specification and business process are written.
  return writer.Run(AInvoice, ACredit, AIds ? *AIds : TeiWriteIdentifiers{AInvoice.Specification, AInvoice.BusinessProcess},
                    ANotes);
}

std::unique_ptr<TeiXmlDocument> EiWriteUbl(const TeiInvoice& AInvoice, const TeiWriteIdentifiers* AIds, QStringList* ANotes)
{
  // The invoice's kind chooses the form. A caller that wants a particular form regardless of it
  // uses EiWriteUblDocument directly.
  return EiWriteUblDocument(AInvoice, AInvoice.Kind() == ikCreditNote, AIds, ANotes);
}

// Makes reader and writer available under esUbl in the format registry; it has to run before UBL
// is asked for there.
void EiRegisterUblFormat()
{
  // The lambda adapts the signature: the registry hands over the identifiers by reference,
  // EiWriteUbl takes a pointer. That pointer is never null, so on this path the fallback to the
  // invoice's own identifiers does not apply.
  EiRegisterFormat(esUbl, EiReadUbl, [](const TeiInvoice& AInvoice, const TeiWriteIdentifiers& AIds, QStringList* ANotes) {
    return EiWriteUbl(AInvoice, &AIds, ANotes);
  });
}
