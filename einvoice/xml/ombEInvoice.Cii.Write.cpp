// The CII writer: one element tree for every profile, elements of richer levels skipped while
// building, then the tree pruned to the profile's allow-list.
#include "einvoice/xml/ombEInvoice.Cii.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.CiiProfiles.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"

#include <utility>
#include <vector>

namespace {

// Run stores its arguments in the members, and the building methods work from these, so none of
// the non-static ones may be called before it. Elements are appended in the order the calls are
// made, and the CII schema prescribes sequences; regrouping statements in the methods below can
// therefore make a document invalid even though its content is the same.
class TCiiWriter {
public:
  std::unique_ptr<TeiXmlDocument> Run(const TeiInvoice& AInvoice, TeiCiiScope AScope, QStringList* AWarnings,
                                      const TeiWriteIdentifiers& AIds);

private:
  // Borrowed for the duration of Run; the writer neither owns nor changes the invoice.
  const TeiInvoice* FInv = nullptr;
  TeiWriteIdentifiers FIds;
  TeiCiiScope FScope = csFull;
  QStringList* FWarnings = nullptr;

  // True if the chosen profile is at least as rich as ALevel, which relies on the enum listing the
  // profiles from poorest to richest. For EN 16931, a test for csBasicWL passes and one for
  // csExtended fails. csFull is handled apart and passes any test.
  bool Allows(TeiCiiScope ALevel) const { return FScope == csFull || FScope >= ALevel; }
  void Note(const QString& AText) { EiAddNote(FWarnings, AText); }

  // Element builders; the ram namespace unless told otherwise.
  static TeiXmlNode* Add(TeiXmlNode* AParent, const QString& AName) { return AParent->Add(EiNsCiiRam, AName); }
  // Hands back what AddText returns. Callers that may pass empty text check it for null before
  // setting an attribute; those that chain a call directly have made sure beforehand that there is
  // a value.
  static TeiXmlNode* Text(TeiXmlNode* AParent, const QString& AName, const QString& AText)
  {
    return AParent->AddText(EiNsCiiRam, AName, AText);
  }
  // The scheme is an attribute of the element, so it is set only if the element was created, and
  // an empty scheme leaves no empty attribute behind.
  static void Id(TeiXmlNode* AParent, const QString& AName, const TeiId& AId)
  {
    if (TeiXmlNode* n = Text(AParent, AName, AId.Value); n && !AId.Scheme.isEmpty())
      n->SetAttr(QStringLiteral("schemeID"), AId.Scheme);
  }
  // Monetary totals are written with two decimals. Unit prices go through Price instead, which
  // sets no such limit, because a price like 0.0375 would lose its meaning at two places.
  static TeiXmlNode* Amount(TeiXmlNode* AParent, const QString& AName, const TeiDecimal& AValue)
  {
    return Text(AParent, AName, AValue.ToString(2));
  }
  static void Price(TeiXmlNode* AParent, const QString& AName, const TeiDecimal& AValue)
  {
    Text(AParent, AName, AValue.ToString());
  }
  // For percentages and quantities. AllowanceCharge and Line also pass percentages and rates here
  // without testing them for a value first.
  static TeiXmlNode* Number(TeiXmlNode* AParent, const QString& AName, const TeiDecimal& AValue)
  {
    return Text(AParent, AName, EiDecimalText(AValue));
  }
  // The date-string element (udt, or qdt where told) with format 102 below a new AName element.
  static void Date(TeiXmlNode* AParent, const QString& AName, double ADate,
                   const QString& AStringName = QStringLiteral("DateTimeString"), const QString& ANs = EiNsCiiUdt)
  {
    // The element is added first and given its text afterwards, so it exists even if the date text
    // is empty. Callers with an optional date have to test it for 0 themselves; Document relies on
    // the element staying.
    TeiXmlNode* s = Add(AParent, AName)->Add(ANs, AStringName);
    s->SetText(EiDateToCompact(ADate));
    s->SetAttr(QStringLiteral("format"), QStringLiteral("102"));
  }
  // The text is written in lower case, and EiCiiIsCharge on the reading side looks for just this
  // word.
  static void Indicator(TeiXmlNode* AParent, bool AValue)
  {
    Add(AParent, QStringLiteral("ChargeIndicator"))
        ->AddText(EiNsCiiUdt, QStringLiteral("Indicator"), AValue ? QStringLiteral("true") : QStringLiteral("false"));
  }

  void Context(TeiXmlNode* ARoot);
  void Document(TeiXmlNode* ARoot);
  void Agreement(TeiXmlNode* ATransaction);
  void Delivery(TeiXmlNode* ATransaction);
  void Settlement(TeiXmlNode* ATransaction);
  void Summation(TeiXmlNode* ASettlement);
  void Party(TeiXmlNode* AParent, const QString& AName, const TeiParty& AParty, bool AFull);
  static void Address(TeiXmlNode* AParent, const QString& AName, const TeiAddress& AAddress);
  void PaymentMeans(TeiXmlNode* ASettlement, const TeiCreditTransfer* ATransfer);
  // ADocumentLevel is true for entries of the invoice and false for those of a line; it decides
  // about the VAT block.
  void AllowanceCharge(TeiXmlNode* AParent, const TeiAllowanceCharge& AEntry, bool ADocumentLevel);
  void Lines(TeiXmlNode* ATransaction);
  void Line(TeiXmlNode* ATransaction, const TeiInvoiceLine& ALine, const QString& AParentId, bool ASubLine);
  static void PriceBasis(TeiXmlNode* APrice, const TeiInvoiceLine& ALine);
};

std::unique_ptr<TeiXmlDocument> TCiiWriter::Run(const TeiInvoice& AInvoice, TeiCiiScope AScope,
                                                QStringList* AWarnings, const TeiWriteIdentifiers& AIds)
{
  // All state is set anew before anything is built, so nothing from an earlier run carries over.
  FInv = &AInvoice;
  FIds = AIds;
  FScope = AScope;
  FWarnings = AWarnings;

  auto doc = std::make_unique<TeiXmlDocument>();
  doc->DeclarePrefix(QStringLiteral("rsm"), EiNsCiiRsm);
  doc->DeclarePrefix(QStringLiteral("qdt"), EiNsCiiQdt);
  doc->DeclarePrefix(QStringLiteral("ram"), EiNsCiiRam);
  doc->DeclarePrefix(QStringLiteral("udt"), EiNsCiiUdt);
  TeiXmlNode* root = doc->CreateRoot(EiNsCiiRsm, QStringLiteral("CrossIndustryInvoice"));
  Context(root);
  Document(root);
  TeiXmlNode* transaction = root->Add(EiNsCiiRsm, QStringLiteral("SupplyChainTradeTransaction"));
  // Lines start with the BASIC profile; MINIMUM and BASIC WL describe an invoice by its header and
  // totals. They come first in the transaction, ahead of the three header sections.
  if (Allows(csBasic)) Lines(transaction);
  Agreement(transaction);
  Delivery(transaction);
  Settlement(transaction);

  // The following two checks report content that the tree has no place for. They change nothing in
  // the document.
  if (!FInv->ThirdPartyPayments.empty())
    Note(QStringLiteral("Drittzahlungen (BG-DEX-09) gibt es nur in XRechnung UBL; sie wurden weggelassen."));
  // Goes together with Settlement, which writes PrecedingInvoices.front() and ignores the rest.
  if (FInv->PrecedingInvoices.size() > 1)
    Note(QStringLiteral("CII erlaubt nur eine vorherige Rechnung (BG-3); weitere wurden weggelassen."));
  // Pruning needs the finished tree, so it comes last. The level is counted from MINIMUM as 0,
  // which ties the allow-list's numbering to the order of the enum. csFull is no such level and
  // keeps the whole tree.
  if (FScope != csFull) EiCiiPruneScope(root, int(FScope) - int(csMinimum), FWarnings);
  return doc;
}

// Both identifiers come from FIds and not from the invoice, so that a caller can write a document
// under a different specification than the one stored in the model. The process is optional, while
// the guideline element is added in any case.
void TCiiWriter::Context(TeiXmlNode* ARoot)
{
  TeiXmlNode* context = ARoot->Add(EiNsCiiRsm, QStringLiteral("ExchangedDocumentContext"));
  if (!FIds.BusinessProcess.isEmpty())
    Text(Add(context, QStringLiteral("BusinessProcessSpecifiedDocumentContextParameter")), QStringLiteral("ID"),
         FIds.BusinessProcess);
  Text(Add(context, QStringLiteral("GuidelineSpecifiedDocumentContextParameter")), QStringLiteral("ID"),
       FIds.Specification);
}

void TCiiWriter::Document(TeiXmlNode* ARoot)
{
  TeiXmlNode* document = ARoot->Add(EiNsCiiRsm, QStringLiteral("ExchangedDocument"));
  Text(document, QStringLiteral("ID"), FInv->Id);
  Text(document, QStringLiteral("TypeCode"), FInv->TypeCode);
  // Without an issue date the mandatory element stays, with an empty date string.
  Date(document, QStringLiteral("IssueDateTime"), FInv->IssueDate);
  // MINIMUM has no notes, so the element ends after the issue date.
  if (!Allows(csBasicWL)) return;
  for (const TeiNote& n : FInv->Notes) {
    TeiXmlNode* note = Add(document, QStringLiteral("IncludedNote"));
    Text(note, QStringLiteral("Content"), n.Text);
    Text(note, QStringLiteral("SubjectCode"), n.SubjectCode);
  }
}

// The section element is created unconditionally, even if nothing in the invoice fills it, and the
// same holds for the delivery and settlement sections.
void TCiiWriter::Agreement(TeiXmlNode* ATransaction)
{
  TeiXmlNode* agreement = Add(ATransaction, QStringLiteral("ApplicableHeaderTradeAgreement"));
  Text(agreement, QStringLiteral("BuyerReference"), FInv->BuyerReference);
  Party(agreement, QStringLiteral("SellerTradeParty"), FInv->Seller, true);
  Party(agreement, QStringLiteral("BuyerTradeParty"), FInv->Buyer, true);
  // The representative is built by hand instead of through Party, which limits it to name, address
  // and VAT identifier. Contact or identifiers stored in the model are not written for this role.
  if (Allows(csBasicWL) && !FInv->TaxRepresentative.IsEmpty()) {
    const TeiParty& rep = FInv->TaxRepresentative;
    TeiXmlNode* p = Add(agreement, QStringLiteral("SellerTaxRepresentativeTradeParty"));
    Text(p, QStringLiteral("Name"), rep.Name);
    Address(p, QStringLiteral("PostalTradeAddress"), rep.Address);
    if (!rep.VatId.isEmpty())
      Id(Add(p, QStringLiteral("SpecifiedTaxRegistration")), QStringLiteral("ID"),
         TeiId::Create(rep.VatId, QStringLiteral("VA")));
  }
  if (Allows(csEN16931) && !FInv->SalesOrderReference.isEmpty())
    Text(Add(agreement, QStringLiteral("SellerOrderReferencedDocument")), QStringLiteral("IssuerAssignedID"),
         FInv->SalesOrderReference);
  // Unlike its neighbours this reference has no profile test, as it is already part of MINIMUM.
  if (!FInv->PurchaseOrderReference.isEmpty())
    Text(Add(agreement, QStringLiteral("BuyerOrderReferencedDocument")), QStringLiteral("IssuerAssignedID"),
         FInv->PurchaseOrderReference);
  if (Allows(csBasicWL) && !FInv->ContractReference.isEmpty())
    Text(Add(agreement, QStringLiteral("ContractReferencedDocument")), QStringLiteral("IssuerAssignedID"),
         FInv->ContractReference);
  // All that follows, documents, tender, invoiced object and project, begins with EN 16931.
  if (!Allows(csEN16931)) return;
  for (const auto& d : FInv->AdditionalDocuments) {
    TeiXmlNode* r = Add(agreement, QStringLiteral("AdditionalReferencedDocument"));
    Text(r, QStringLiteral("IssuerAssignedID"), d->Id);
    Text(r, QStringLiteral("URIID"), d->ExternalUri);
    // Supporting documents without a type code get 916. The codes 50 and 130 are used for the
    // tender and the invoiced object below, and the reader sorts the three apart by exactly these
    // values.
    Text(r, QStringLiteral("TypeCode"), d->TypeCode.isEmpty() ? QStringLiteral("916") : d->TypeCode);
    Text(r, QStringLiteral("Name"), d->Description);
    if (!d->Content.isEmpty()) {
      // The content is not empty here, so the element exists and its attributes can be set without
      // a check. Base64 consists of ASCII characters, which makes the Latin-1 conversion lossless.
      TeiXmlNode* bin = Text(r, QStringLiteral("AttachmentBinaryObject"), QString::fromLatin1(d->Content.toBase64()));
      bin->SetAttr(QStringLiteral("mimeCode"), d->MimeCode);
      bin->SetAttr(QStringLiteral("filename"), d->FileName);
    }
  }
  if (!FInv->TenderOrLotReference.isEmpty()) {
    TeiXmlNode* r = Add(agreement, QStringLiteral("AdditionalReferencedDocument"));
    Text(r, QStringLiteral("IssuerAssignedID"), FInv->TenderOrLotReference);
    Text(r, QStringLiteral("TypeCode"), QStringLiteral("50"));
  }
  // The scheme of the identifier travels in its own ReferenceTypeCode element here, not in a
  // schemeID attribute; the reader takes it from there.
  if (!FInv->InvoicedObject.IsEmpty()) {
    TeiXmlNode* r = Add(agreement, QStringLiteral("AdditionalReferencedDocument"));
    Text(r, QStringLiteral("IssuerAssignedID"), FInv->InvoicedObject.Value);
    Text(r, QStringLiteral("TypeCode"), QStringLiteral("130"));
    Text(r, QStringLiteral("ReferenceTypeCode"), FInv->InvoicedObject.Scheme);
  }
  if (!FInv->ProjectReference.isEmpty()) {
    TeiXmlNode* p = Add(agreement, QStringLiteral("SpecifiedProcuringProject"));
    Text(p, QStringLiteral("ID"), FInv->ProjectReference);
    // A project is written with a name in any case. If the model has only the reference, a fixed
    // text stands in, and reading the document back will then give that text as ProjectName.
    Text(p, QStringLiteral("Name"),
         FInv->ProjectName.isEmpty() ? QStringLiteral("Project reference") : FInv->ProjectName);
  }
}

void TCiiWriter::Delivery(TeiXmlNode* ATransaction)
{
  TeiXmlNode* delivery = Add(ATransaction, QStringLiteral("ApplicableHeaderTradeDelivery"));
  // Any one of the three pieces is enough for a ship-to party; the helpers then decide what is
  // written inside it.
  if (Allows(csBasicWL) &&
      (!FInv->DeliverToName.isEmpty() || !FInv->DeliverToLocation.IsEmpty() || !FInv->DeliverToAddress.IsEmpty())) {
    TeiXmlNode* shipTo = Add(delivery, QStringLiteral("ShipToTradeParty"));
    const TeiId& location = FInv->DeliverToLocation;
    // The location goes out either as GlobalID with its scheme or as a plain ID, not as both. This
    // fits the reader, which takes the first of the two it finds.
    if (!location.Scheme.isEmpty())
      Id(shipTo, QStringLiteral("GlobalID"), location);
    else
      Text(shipTo, QStringLiteral("ID"), location.Value);
    Text(shipTo, QStringLiteral("Name"), FInv->DeliverToName);
    Address(shipTo, QStringLiteral("PostalTradeAddress"), FInv->DeliverToAddress);
  }
  // The final false asks for the short form of a party, without legal text, contact and electronic
  // address.
  if (Allows(csExtended) && !FInv->ShipFrom.IsEmpty())
    Party(delivery, QStringLiteral("ShipFromTradeParty"), FInv->ShipFrom, false);
  if (Allows(csBasicWL) && FInv->ActualDeliveryDate != 0)
    Date(Add(delivery, QStringLiteral("ActualDeliverySupplyChainEvent")), QStringLiteral("OccurrenceDateTime"),
         FInv->ActualDeliveryDate);
  if (Allows(csBasicWL) && !FInv->DespatchAdviceReference.isEmpty())
    Text(Add(delivery, QStringLiteral("DespatchAdviceReferencedDocument")), QStringLiteral("IssuerAssignedID"),
         FInv->DespatchAdviceReference);
  if (Allows(csEN16931) && !FInv->ReceivingAdviceReference.isEmpty())
    Text(Add(delivery, QStringLiteral("ReceivingAdviceReferencedDocument")), QStringLiteral("IssuerAssignedID"),
         FInv->ReceivingAdviceReference);
}

void TCiiWriter::Settlement(TeiXmlNode* ATransaction)
{
  TeiXmlNode* settlement = Add(ATransaction, QStringLiteral("ApplicableHeaderTradeSettlement"));
  const TeiPayment& pay = FInv->Payment;
  if (Allows(csBasicWL)) {
    Text(settlement, QStringLiteral("CreditorReferenceID"), pay.CreditorId);
    Text(settlement, QStringLiteral("PaymentReference"), pay.RemittanceInfo);
    Text(settlement, QStringLiteral("TaxCurrencyCode"), FInv->TaxCurrencyCode);
  }
  // The invoice currency is needed at every level, whereas the tax currency above it starts with
  // BASIC WL. The two conditions are separate because the codes have to appear in this order.
  Text(settlement, QStringLiteral("InvoiceCurrencyCode"), FInv->CurrencyCode);
  if (Allows(csExtended) && !FInv->Invoicer.IsEmpty())
    Party(settlement, QStringLiteral("InvoicerTradeParty"), FInv->Invoicer, false);
  if (Allows(csExtended) && !FInv->Invoicee.IsEmpty())
    Party(settlement, QStringLiteral("InvoiceeTradeParty"), FInv->Invoicee, false);

  // The payee takes a reduced form with identifiers, name and legal registration. Its address,
  // contact and tax numbers are not written even if the model has them.
  if (Allows(csBasicWL) && !FInv->Payee.IsEmpty()) {
    const TeiParty& payee = FInv->Payee;
    TeiXmlNode* p = Add(settlement, QStringLiteral("PayeeTradeParty"));
    // IDs before GlobalIDs, as for every other party: the schema allows no other order.
    for (const TeiId& id : payee.Identifiers)
      if (id.Scheme.isEmpty()) Text(p, QStringLiteral("ID"), id.Value);
    for (const TeiId& id : payee.Identifiers)
      if (!id.Scheme.isEmpty()) Id(p, QStringLiteral("GlobalID"), id);
    Text(p, QStringLiteral("Name"), payee.Name);
    if (!payee.LegalRegistration.IsEmpty())
      Id(Add(p, QStringLiteral("SpecifiedLegalOrganization")), QStringLiteral("ID"), payee.LegalRegistration);
  }

  // Without a means code no payment element is written, not even for existing transfers. With a
  // code there is one element per transfer, each repeating the code and the common details; with
  // no transfers there is a single element, so that the code is not lost.
  if (Allows(csBasicWL) && !pay.MeansCode.isEmpty()) {
    if (pay.CreditTransfers.empty())
      PaymentMeans(settlement, nullptr);
    else
      for (const TeiCreditTransfer& t : pay.CreditTransfers) PaymentMeans(settlement, &t);
  }

  if (Allows(csBasicWL)) {
    bool first = true;
    for (const auto& v : FInv->VatBreakdown) {
      TeiXmlNode* tax = Add(settlement, QStringLiteral("ApplicableTradeTax"));
      // Tax and basis are written for each breakdown even if the model has no value; OrZero turns
      // that into 0.
      Amount(tax, QStringLiteral("CalculatedAmount"), v->TaxAmount.OrZero());
      Text(tax, QStringLiteral("TypeCode"), QStringLiteral("VAT"));
      Text(tax, QStringLiteral("ExemptionReason"), v->ExemptionReason);
      Amount(tax, QStringLiteral("BasisAmount"), v->TaxableAmount.OrZero());
      Text(tax, QStringLiteral("CategoryCode"), v->Category);
      Text(tax, QStringLiteral("ExemptionReasonCode"), v->ExemptionCode);
      // The date belongs to the invoice as a whole and is put on the first breakdown only. The
      // reader takes the first date it meets, which brings it back to the same field.
      if (first && FInv->TaxPointDate != 0)
        Date(tax, QStringLiteral("TaxPointDate"), FInv->TaxPointDate, QStringLiteral("DateString"));
      // An entry's own code has priority over the invoice's common one, which undoes the clearing
      // done by the reader. EiCiiVatDateCode translates to the values used in CII; the reader
      // calls its counterpart, EiCiiVatDateCodeBack.
      Text(tax, QStringLiteral("DueDateTypeCode"),
           EiCiiVatDateCode(v->DueDateCode.isEmpty() ? FInv->VatPointDateCode : v->DueDateCode));
      Number(tax, QStringLiteral("RateApplicablePercent"), v->Rate);
      first = false;
    }
    // One date is enough to write the period; each side is then tested again, because Date would
    // otherwise leave an element with an unset date.
    if (FInv->PeriodStart != 0 || FInv->PeriodEnd != 0) {
      TeiXmlNode* period = Add(settlement, QStringLiteral("BillingSpecifiedPeriod"));
      if (FInv->PeriodStart != 0) Date(period, QStringLiteral("StartDateTime"), FInv->PeriodStart);
      if (FInv->PeriodEnd != 0) Date(period, QStringLiteral("EndDateTime"), FInv->PeriodEnd);
    }
    for (const auto& ac : FInv->AllowanceCharges) AllowanceCharge(settlement, *ac, true);
    // The mandate has its place inside the payment terms, so it alone is reason enough to write
    // them, even without a text or a due date.
    if (!FInv->PaymentTermsText.isEmpty() || FInv->DueDate != 0 || !pay.MandateId.isEmpty()) {
      TeiXmlNode* terms = Add(settlement, QStringLiteral("SpecifiedTradePaymentTerms"));
      Text(terms, QStringLiteral("Description"), FInv->PaymentTermsText);
      if (FInv->DueDate != 0) Date(terms, QStringLiteral("DueDateDateTime"), FInv->DueDate);
      Text(terms, QStringLiteral("DirectDebitMandateID"), pay.MandateId);
    }
  }
  if (Allows(csExtended)) {
    // The further terms have to follow the invoice's own entry, since the reader assigns a first
    // entry without a discount to PaymentTermsText and DueDate. The order within the list is kept.
    for (const TeiPaymentTerm& t : FInv->PaymentTerms) {
      TeiXmlNode* terms = Add(settlement, QStringLiteral("SpecifiedTradePaymentTerms"));
      Text(terms, QStringLiteral("Description"), t.Description);
      if (t.DueDate != 0) Date(terms, QStringLiteral("DueDateDateTime"), t.DueDate);
      // The percentage decides whether there is a discount block; days, base and amount are
      // written only as additions to it.
      if (t.DiscountPercent.HasValue()) {
        TeiXmlNode* discount = Add(terms, QStringLiteral("ApplicableTradePaymentDiscountTerms"));
        // Zero days means that no period is known, which is also what the reader stores for
        // unreadable text.
        if (t.DiscountDays > 0)
          Text(discount, QStringLiteral("BasisPeriodMeasure"), QString::number(t.DiscountDays))
              ->SetAttr(QStringLiteral("unitCode"), QStringLiteral("DAY"));
        if (t.DiscountBase.HasValue()) Amount(discount, QStringLiteral("BasisAmount"), t.DiscountBase);
        Number(discount, QStringLiteral("CalculationPercent"), t.DiscountPercent);
        if (t.DiscountAmount.HasValue()) Amount(discount, QStringLiteral("ActualDiscountAmount"), t.DiscountAmount);
      }
    }
  }

  // The totals sit between the payment terms and the references in the schema sequence, which is
  // why this call is not at the end.
  Summation(settlement);

  if (Allows(csBasicWL) && !FInv->PrecedingInvoices.empty()) {
    const TeiPrecedingInvoice& p = FInv->PrecedingInvoices.front();
    TeiXmlNode* r = Add(settlement, QStringLiteral("InvoiceReferencedDocument"));
    Text(r, QStringLiteral("IssuerAssignedID"), p.Id);
    // This date uses the qdt namespace, unlike the other dates in the document; the reader tries
    // it as its third choice.
    if (p.IssueDate != 0) Date(r, QStringLiteral("FormattedIssueDateTime"), p.IssueDate, QStringLiteral("DateTimeString"), EiNsCiiQdt);
  }
  if (Allows(csBasicWL) && !FInv->BuyerAccountingReference.isEmpty())
    Text(Add(settlement, QStringLiteral("ReceivableSpecifiedTradeAccountingAccount")), QStringLiteral("ID"),
         FInv->BuyerAccountingReference);
}

// Totals that a profile requires are written with OrZero, so a missing value appears as 0.
// Optional ones are tested with HasValue and left out, which keeps "not stated" distinct from a
// stated zero.
void TCiiWriter::Summation(TeiXmlNode* ASettlement)
{
  TeiXmlNode* sum = Add(ASettlement, QStringLiteral("SpecifiedTradeSettlementHeaderMonetarySummation"));
  if (Allows(csBasicWL)) {
    Amount(sum, QStringLiteral("LineTotalAmount"), FInv->LineTotal.OrZero());
    if (FInv->ChargeTotal.HasValue()) Amount(sum, QStringLiteral("ChargeTotalAmount"), FInv->ChargeTotal);
    if (FInv->AllowanceTotal.HasValue()) Amount(sum, QStringLiteral("AllowanceTotalAmount"), FInv->AllowanceTotal);
  }
  Amount(sum, QStringLiteral("TaxBasisTotalAmount"), FInv->TaxExclusiveAmount.OrZero());
  // The tax total can be written twice, and the currencyID is what tells the two apart on reading.
  // The second one needs a tax currency code, as it would be ambiguous without one.
  if (FInv->TaxTotal.HasValue())
    Amount(sum, QStringLiteral("TaxTotalAmount"), FInv->TaxTotal)->SetAttr(QStringLiteral("currencyID"), FInv->CurrencyCode);
  if (FInv->TaxTotalInTaxCurrency.HasValue() && !FInv->TaxCurrencyCode.isEmpty())
    Amount(sum, QStringLiteral("TaxTotalAmount"), FInv->TaxTotalInTaxCurrency)
        ->SetAttr(QStringLiteral("currencyID"), FInv->TaxCurrencyCode);
  if (Allows(csEN16931) && FInv->RoundingAmount.HasValue())
    Amount(sum, QStringLiteral("RoundingAmount"), FInv->RoundingAmount);
  Amount(sum, QStringLiteral("GrandTotalAmount"), FInv->TaxInclusiveAmount.OrZero());
  if (Allows(csBasicWL) && FInv->PrepaidAmount.HasValue())
    Amount(sum, QStringLiteral("TotalPrepaidAmount"), FInv->PrepaidAmount);
  Amount(sum, QStringLiteral("DuePayableAmount"), FInv->PayableAmount.OrZero());
}

// AFull is true for seller and buyer and false for the ship-from, invoicer and invoicee parties.
// It adds the legal text, the contact and the electronic address, each still subject to its
// profile test.
void TCiiWriter::Party(TeiXmlNode* AParent, const QString& AName, const TeiParty& AParty, bool AFull)
{
  TeiXmlNode* p = Add(AParent, AName);
  if (Allows(csBasicWL)) {
    // Two passes over one list put all plain IDs ahead of the global ones. A list with a global,
    // then a plain identifier is thus written in reverse, as the schema sequence demands.
    for (const TeiId& id : AParty.Identifiers)
      if (id.Scheme.isEmpty()) Text(p, QStringLiteral("ID"), id.Value);
    for (const TeiId& id : AParty.Identifiers)
      if (!id.Scheme.isEmpty()) Id(p, QStringLiteral("GlobalID"), id);
  }
  Text(p, QStringLiteral("Name"), AParty.Name);
  if (Allows(csEN16931) && AFull) Text(p, QStringLiteral("Description"), AParty.LegalInfo);
  // The organisation element serves two purposes, registration and trading name. A trading name
  // alone justifies it just for a full party from EN 16931 on, because otherwise the element could
  // stay empty.
  if (!AParty.LegalRegistration.IsEmpty() || (AFull && !AParty.TradingName.isEmpty() && Allows(csEN16931))) {
    TeiXmlNode* org = Add(p, QStringLiteral("SpecifiedLegalOrganization"));
    Id(org, QStringLiteral("ID"), AParty.LegalRegistration);
    if (Allows(csEN16931)) Text(org, QStringLiteral("TradingBusinessName"), AParty.TradingName);
  }
  if (Allows(csEN16931) && AFull && !AParty.Contact.IsEmpty()) {
    TeiXmlNode* c = Add(p, QStringLiteral("DefinedTradeContact"));
    Text(c, QStringLiteral("PersonName"), AParty.Contact.Name);
    if (!AParty.Contact.Phone.isEmpty())
      Text(Add(c, QStringLiteral("TelephoneUniversalCommunication")), QStringLiteral("CompleteNumber"),
           AParty.Contact.Phone);
    if (!AParty.Contact.Email.isEmpty())
      Text(Add(c, QStringLiteral("EmailURIUniversalCommunication")), QStringLiteral("URIID"), AParty.Contact.Email);
  }
  // MINIMUM keeps the country of seller and buyer; the schema allows both.
  if (Allows(csBasicWL) || (FScope == csMinimum && AFull))
    Address(p, QStringLiteral("PostalTradeAddress"), AParty.Address);
  if (Allows(csBasicWL) && AFull && !AParty.ElectronicAddress.IsEmpty())
    Id(Add(p, QStringLiteral("URIUniversalCommunication")), QStringLiteral("URIID"), AParty.ElectronicAddress);
  // The scheme is fixed to VA here; VatIdScheme, which the reader fills, is not consulted.
  if (!AParty.VatId.isEmpty())
    Id(Add(p, QStringLiteral("SpecifiedTaxRegistration")), QStringLiteral("ID"),
       TeiId::Create(AParty.VatId, QStringLiteral("VA")));
  // The tax number is limited to the seller, recognised by the element name passed in. The literal
  // must match the one in Agreement, or the number would silently disappear.
  if (!AParty.TaxRegistrationId.isEmpty() && AName == u"SellerTradeParty")
    Id(Add(p, QStringLiteral("SpecifiedTaxRegistration")), QStringLiteral("ID"),
       TeiId::Create(AParty.TaxRegistrationId, QStringLiteral("FC")));
}

// An empty address leaves no element at all. Postcode first and city after the street lines is the
// order of the schema.
void TCiiWriter::Address(TeiXmlNode* AParent, const QString& AName, const TeiAddress& AAddress)
{
  if (AAddress.IsEmpty()) return;
  TeiXmlNode* a = Add(AParent, AName);
  Text(a, QStringLiteral("PostcodeCode"), AAddress.PostCode);
  Text(a, QStringLiteral("LineOne"), AAddress.Line1);
  Text(a, QStringLiteral("LineTwo"), AAddress.Line2);
  Text(a, QStringLiteral("LineThree"), AAddress.Line3);
  Text(a, QStringLiteral("CityName"), AAddress.City);
  Text(a, QStringLiteral("CountryID"), AAddress.CountryCode);
  Text(a, QStringLiteral("CountrySubDivisionName"), AAddress.Subdivision);
}

// ATransfer is null if the invoice has no transfers. Code, text, card and debited account are the
// same for each call, so they are repeated with every transfer.
void TCiiWriter::PaymentMeans(TeiXmlNode* ASettlement, const TeiCreditTransfer* ATransfer)
{
  const TeiPayment& pay = FInv->Payment;
  TeiXmlNode* means = Add(ASettlement, QStringLiteral("SpecifiedTradeSettlementPaymentMeans"));
  Text(means, QStringLiteral("TypeCode"), pay.MeansCode);
  if (Allows(csEN16931)) Text(means, QStringLiteral("Information"), pay.MeansText);
  if (Allows(csEN16931) && !pay.CardPan.isEmpty()) {
    TeiXmlNode* card = Add(means, QStringLiteral("ApplicableTradeSettlementFinancialCard"));
    Text(card, QStringLiteral("ID"), pay.CardPan);
    Text(card, QStringLiteral("CardholderName"), pay.CardHolder);
  }
  if (!pay.DebitedAccount.isEmpty())
    Text(Add(means, QStringLiteral("PayerPartyDebtorFinancialAccount")), QStringLiteral("IBANID"), pay.DebitedAccount);
  // Without an account number the transfer has nothing to add; its name and bank are dropped with
  // it.
  if (!ATransfer || ATransfer->AccountId.isEmpty()) return;
  const bool iban = EiLooksLikeIban(ATransfer->AccountId);
  TeiXmlNode* account = Add(means, QStringLiteral("PayeePartyCreditorFinancialAccount"));
  // The kind of account is tested twice because the name goes between the two possible elements:
  // IBANID, AccountName, ProprietaryID. Joining the tests into one if/else would break that
  // sequence for one of the cases.
  if (iban) Text(account, QStringLiteral("IBANID"), ATransfer->AccountId);
  if (Allows(csEN16931)) Text(account, QStringLiteral("AccountName"), ATransfer->AccountName);
  if (!iban) Text(account, QStringLiteral("ProprietaryID"), ATransfer->AccountId);
  if (Allows(csEN16931) && !ATransfer->ServiceProviderId.isEmpty())
    Text(Add(means, QStringLiteral("PayeeSpecifiedCreditorFinancialInstitution")), QStringLiteral("BICID"),
         ATransfer->ServiceProviderId);
}

// Serves the invoice and its lines alike. Base and amount are optional and left out without a
// value.
void TCiiWriter::AllowanceCharge(TeiXmlNode* AParent, const TeiAllowanceCharge& AEntry, bool ADocumentLevel)
{
  TeiXmlNode* ac = Add(AParent, QStringLiteral("SpecifiedTradeAllowanceCharge"));
  Indicator(ac, AEntry.IsCharge);
  Number(ac, QStringLiteral("CalculationPercent"), AEntry.Percentage);
  if (AEntry.BaseAmount.HasValue()) Amount(ac, QStringLiteral("BasisAmount"), AEntry.BaseAmount);
  if (AEntry.Amount.HasValue()) Amount(ac, QStringLiteral("ActualAmount"), AEntry.Amount);
  Text(ac, QStringLiteral("ReasonCode"), AEntry.ReasonCode);
  Text(ac, QStringLiteral("Reason"), AEntry.Reason);
  // A line already states its VAT category in its own tax element, so its entries carry none. An
  // entry of the invoice needs one to be assigned to a breakdown.
  if (!ADocumentLevel) return;
  TeiXmlNode* tax = Add(ac, QStringLiteral("CategoryTradeTax"));
  Text(tax, QStringLiteral("TypeCode"), QStringLiteral("VAT"));
  Text(tax, QStringLiteral("CategoryCode"), AEntry.VatCategory);
  Number(tax, QStringLiteral("RateApplicablePercent"), AEntry.VatRate);
}

void TCiiWriter::Lines(TeiXmlNode* ATransaction)
{
  // Sub-lines only in EXTENDED, depth first after their parent; walked with an explicit stack
  // so that a deep hierarchy cannot exhaust the call stack.
  const bool subLines = FScope == csExtended;
  struct TPending {
    const TeiInvoiceLine* Line;
    QString ParentId;
    // Kept apart from ParentId, because a parent may have an empty Id and its sub-lines must still
    // be recognised as such.
    bool IsSub;
  };
  std::vector<TPending> stack;
  for (auto it = FInv->Lines().rbegin(); it != FInv->Lines().rend(); ++it) stack.push_back({it->get(), QString(), false});
  while (!stack.empty()) {
    // The entry is taken out before the pop, because the pushes at the end of the loop may
    // reallocate the vector and a reference into it would dangle.
    const TPending p = std::move(stack.back());
    stack.pop_back();
    // Writing a line before its sub-lines is a condition for reading them back: TCiiReader::Lines
    // attaches a line only to a parent it has already seen.
    Line(ATransaction, *p.Line, p.ParentId, p.IsSub);
    if (p.Line->SubLines.empty()) continue;
    // The flag compares FScope with csExtended directly, so csFull writes no sub-lines either,
    // although Allows(csExtended) would be true for it. There is one note per ordinary line that
    // has sub-lines; deeper levels are not visited.
    if (!subLines) {
      Note(QStringLiteral("Unterpositionen (Position ") + p.Line->Id +
           QStringLiteral(") sind in CII nur im Profil EXTENDED möglich und wurden weggelassen."));
      continue;
    }
    for (auto it = p.Line->SubLines.rbegin(); it != p.Line->SubLines.rend(); ++it)
      stack.push_back({it->get(), p.Line->Id, true});
  }
}

// Called for the gross and the net price, which thereby state the same base. The model holds just
// one, and the reader lets the net price's base prevail. The value is tested first, so the element
// exists when its unit is set.
void TCiiWriter::PriceBasis(TeiXmlNode* APrice, const TeiInvoiceLine& ALine)
{
  if (!ALine.PriceBaseQuantity.HasValue()) return;
  Number(APrice, QStringLiteral("BasisQuantity"), ALine.PriceBaseQuantity)
      ->SetAttr(QStringLiteral("unitCode"), ALine.PriceBaseUnitCode);
}

// Writes one item with all its details and, apart from the status code, makes no profile tests of
// its own. What BASIC does not have is removed afterwards by the pruning in Run.
void TCiiWriter::Line(TeiXmlNode* ATransaction, const TeiInvoiceLine& ALine, const QString& AParentId, bool ASubLine)
{
  TeiXmlNode* item = Add(ATransaction, QStringLiteral("IncludedSupplyChainTradeLineItem"));

  TeiXmlNode* doc = Add(item, QStringLiteral("AssociatedDocumentLineDocument"));
  Text(doc, QStringLiteral("LineID"), ALine.Id);
  if (ASubLine) Text(doc, QStringLiteral("ParentLineID"), AParentId);
  // The status follows from the hierarchy and not from the LineStatusCode in the model. A line
  // with sub-lines is GROUP, even if it is a sub-line itself; a sub-line without any is DETAIL; an
  // ordinary line without sub-lines gets no status. So for 1, 1.1 and 1.1.1 nested in each other,
  // the codes are GROUP, GROUP, DETAIL.
  if (!ALine.SubLines.empty() && FScope == csExtended)
    Text(doc, QStringLiteral("LineStatusReasonCode"), QStringLiteral("GROUP"));
  else if (ASubLine)
    Text(doc, QStringLiteral("LineStatusReasonCode"), QStringLiteral("DETAIL"));
  if (!ALine.Note.isEmpty()) Text(Add(doc, QStringLiteral("IncludedNote")), QStringLiteral("Content"), ALine.Note);

  TeiXmlNode* product = Add(item, QStringLiteral("SpecifiedTradeProduct"));
  Id(product, QStringLiteral("GlobalID"), ALine.StandardItemId);
  Text(product, QStringLiteral("SellerAssignedID"), ALine.SellerItemId);
  Text(product, QStringLiteral("BuyerAssignedID"), ALine.BuyerItemId);
  Text(product, QStringLiteral("Name"), ALine.ItemName);
  Text(product, QStringLiteral("Description"), ALine.ItemDescription);
  for (const TeiItemAttribute& a : ALine.Attributes) {
    TeiXmlNode* c = Add(product, QStringLiteral("ApplicableProductCharacteristic"));
    Text(c, QStringLiteral("Description"), a.Name);
    Text(c, QStringLiteral("Value"), a.Value);
  }
  for (const TeiId& c : ALine.Classifications) {
    TeiXmlNode* code = Text(Add(product, QStringLiteral("DesignatedProductClassification")), QStringLiteral("ClassCode"), c.Value);
    // An empty code yields no element to carry the list attributes, hence the check before they
    // are set.
    if (!code) continue;
    if (!c.Scheme.isEmpty()) code->SetAttr(QStringLiteral("listID"), c.Scheme);
    if (!c.SchemeVersion.isEmpty()) code->SetAttr(QStringLiteral("listVersionID"), c.SchemeVersion);
  }
  if (!ALine.OriginCountry.isEmpty())
    Text(Add(product, QStringLiteral("OriginTradeCountry")), QStringLiteral("ID"), ALine.OriginCountry);

  TeiXmlNode* agreement = Add(item, QStringLiteral("SpecifiedLineTradeAgreement"));
  if (!ALine.OrderLineReference.isEmpty())
    Text(Add(agreement, QStringLiteral("BuyerOrderReferencedDocument")), QStringLiteral("LineID"),
         ALine.OrderLineReference);
  // The gross price is optional, and the discount is written inside it, so a discount on a line
  // without a gross price is not written.
  if (ALine.GrossPrice.HasValue()) {
    TeiXmlNode* gross = Add(agreement, QStringLiteral("GrossPriceProductTradePrice"));
    Price(gross, QStringLiteral("ChargeAmount"), ALine.GrossPrice);
    PriceBasis(gross, ALine);
    if (ALine.PriceDiscount.HasValue()) {
      TeiXmlNode* discount = Add(gross, QStringLiteral("AppliedTradeAllowanceCharge"));
      // The amount is a reduction of the gross price, so the indicator is fixed to false.
      Indicator(discount, false);
      Price(discount, QStringLiteral("ActualAmount"), ALine.PriceDiscount);
    }
  }
  // The net price is required in a line, so it is written with 0 if the model has none.
  TeiXmlNode* net = Add(agreement, QStringLiteral("NetPriceProductTradePrice"));
  Price(net, QStringLiteral("ChargeAmount"), ALine.NetPrice.OrZero());
  PriceBasis(net, ALine);

  // OrZero ensures that there is a number to write, so the unit can be set on the result without a
  // null check.
  TeiXmlNode* quantity = Number(Add(item, QStringLiteral("SpecifiedLineTradeDelivery")), QStringLiteral("BilledQuantity"),
                                ALine.Quantity.OrZero());
  if (!ALine.UnitCode.isEmpty()) quantity->SetAttr(QStringLiteral("unitCode"), ALine.UnitCode);

  TeiXmlNode* settlement = Add(item, QStringLiteral("SpecifiedLineTradeSettlement"));
  TeiXmlNode* tax = Add(settlement, QStringLiteral("ApplicableTradeTax"));
  Text(tax, QStringLiteral("TypeCode"), QStringLiteral("VAT"));
  Text(tax, QStringLiteral("CategoryCode"), ALine.VatCategory);
  Number(tax, QStringLiteral("RateApplicablePercent"), ALine.VatRate);
  if (ALine.PeriodStart != 0 || ALine.PeriodEnd != 0) {
    TeiXmlNode* period = Add(settlement, QStringLiteral("BillingSpecifiedPeriod"));
    if (ALine.PeriodStart != 0) Date(period, QStringLiteral("StartDateTime"), ALine.PeriodStart);
    if (ALine.PeriodEnd != 0) Date(period, QStringLiteral("EndDateTime"), ALine.PeriodEnd);
  }
  // The false leaves out the VAT block, as the line's category and rate were written just above.
  for (const auto& ac : ALine.AllowanceCharges) AllowanceCharge(settlement, *ac, false);
  Amount(Add(settlement, QStringLiteral("SpecifiedTradeSettlementLineMonetarySummation")),
         QStringLiteral("LineTotalAmount"), ALine.NetAmount.OrZero());
  // Type code 130 is what EiCiiReadLine looks for to recognise the object identifier, and
  // ReferenceTypeCode carries its scheme.
  if (!ALine.ObjectId.IsEmpty()) {
    TeiXmlNode* r = Add(settlement, QStringLiteral("AdditionalReferencedDocument"));
    Text(r, QStringLiteral("IssuerAssignedID"), ALine.ObjectId.Value);
    Text(r, QStringLiteral("TypeCode"), QStringLiteral("130"));
    Text(r, QStringLiteral("ReferenceTypeCode"), ALine.ObjectId.Scheme);
  }
  if (!ALine.AccountingReference.isEmpty())
    Text(Add(settlement, QStringLiteral("ReceivableSpecifiedTradeAccountingAccount")), QStringLiteral("ID"),
         ALine.AccountingReference);
}

}  // namespace

// Uses the identifiers stored in the invoice. Specification comes first in the braces and
// BusinessProcess second; both are texts, so swapping them would still compile.
std::unique_ptr<TeiXmlDocument> EiWriteCii(const TeiInvoice& AInvoice, TeiCiiScope AScope, QStringList* ANotes)
{
  return EiWriteCii(AInvoice, AScope, ANotes, TeiWriteIdentifiers{AInvoice.Specification, AInvoice.BusinessProcess});
}

std::unique_ptr<TeiXmlDocument> EiWriteCii(const TeiInvoice& AInvoice, TeiCiiScope AScope, QStringList* ANotes,
                                           const TeiWriteIdentifiers& AIds)
{
  // A new writer for each call keeps calls independent of each other, and its borrowed pointers to
  // the invoice and the notes end with it.
  TCiiWriter writer;
  return writer.Run(AInvoice, AScope, ANotes, AIds);
}
