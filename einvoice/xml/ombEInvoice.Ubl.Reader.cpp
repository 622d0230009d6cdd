// UBL 2.1 reader: the reverse of the writer in ombEInvoice.Ubl.cpp, with the same element
// names. Every lookup is among the direct children of a node; a missing element gives empty
// text, and lookups below a missing aggregate find nothing.
#include "einvoice/xml/ombEInvoice.Ubl.h"

#include "einvoice/model/ombEInvoice.Util.h"

namespace {

// ANode may be null, so calls can be nested without a test between them: Cac(Cac(root,
// "Delivery"), "DeliveryLocation") ends in null when either level is missing.
TeiXmlNode* Cac(const TeiXmlNode* ANode, const QString& AName) { return EiXmlFind(ANode, EiNsUblCac, AName); }
std::vector<TeiXmlNode*> CacAll(const TeiXmlNode* ANode, const QString& AName)
{
  return EiXmlFindAll(ANode, EiNsUblCac, AName);
}
// Used directly, not through CbcText, where the caller also needs an attribute or must tell a
// missing element from an empty one.
TeiXmlNode* Cbc(const TeiXmlNode* ANode, const QString& AName) { return EiXmlFind(ANode, EiNsUblCbc, AName); }
QString CbcText(const TeiXmlNode* ANode, const QString& AName) { return EiXmlChildText(ANode, EiNsUblCbc, AName); }
// A result of 0 counts as "no date" in this reader: ReadPaymentMeans tests DueDate against it
// before filling in another one.
double CbcDate(const TeiXmlNode* ANode, const QString& AName) { return EiIsoToDate(CbcText(ANode, AName)); }
TeiDecimal CbcDecimal(const TeiXmlNode* ANode, const QString& AName) { return EiDecimalOf(CbcText(ANode, AName)); }

// The element's text with the scheme from the named attribute; empty for a missing element.
TeiId EiReadUblId(const TeiXmlNode* AElement, const QString& AAttribute)
{
  // AElement is dereferenced below, so the test for a missing element has to stand here; CbcId
  // passes on its lookup result unchecked.
  if (!AElement) return TeiId();
  return TeiId::Create(AElement->Text(), AElement->Attr(AAttribute));
}

// Covers identifiers whose scheme is in schemeID. Item classifications keep theirs in listID and
// are therefore read by hand in EiReadUblLine.
TeiId CbcId(const TeiXmlNode* ANode, const QString& AName)
{
  return EiReadUblId(Cbc(ANode, AName), QStringLiteral("schemeID"));
}

void EiReadUblAddress(const TeiXmlNode* ANode, TeiAddress& AAddress)
{
  // Callers pass the lookup result as it comes. With no address element AAddress keeps the values
  // it had, instead of being overwritten with empty texts.
  if (!ANode) return;
  AAddress.Line1 = CbcText(ANode, QStringLiteral("StreetName"));
  AAddress.Line2 = CbcText(ANode, QStringLiteral("AdditionalStreetName"));
  // The third line and the country code each sit one aggregate deeper than the other parts, which
  // is why these two need a Cac step first.
  AAddress.Line3 = CbcText(Cac(ANode, QStringLiteral("AddressLine")), QStringLiteral("Line"));
  AAddress.City = CbcText(ANode, QStringLiteral("CityName"));
  AAddress.PostCode = CbcText(ANode, QStringLiteral("PostalZone"));
  AAddress.Subdivision = CbcText(ANode, QStringLiteral("CountrySubentity"));
  AAddress.CountryCode = CbcText(Cac(ANode, QStringLiteral("Country")), QStringLiteral("IdentificationCode"));
}

// The comparison ignores case, so a schemeID of "sepa" marks a creditor id just as "SEPA" does.
bool IsSepa(const QString& AScheme) { return AScheme.compare(u"SEPA", Qt::CaseInsensitive) == 0; }

// AInvoice is given for the seller only: its SEPA identification is the creditor id.
void EiReadUblParty(const TeiXmlNode* ANode, TeiParty& AParty, TeiInvoice* AInvoice)
{
  if (!ANode) return;
  AParty.ElectronicAddress = CbcId(ANode, QStringLiteral("EndpointID"));
  for (const TeiXmlNode* pi : CacAll(ANode, QStringLiteral("PartyIdentification"))) {
    const TeiId id = CbcId(pi, QStringLiteral("ID"));
    // For the buyer AInvoice is null, so an identifier with the SEPA scheme stays an ordinary
    // identifier. For the seller it goes to the payment data and is kept out of Identifiers,
    // otherwise the writer would put it out twice.
    if (AInvoice && IsSepa(id.Scheme)) AInvoice->Payment.CreditorId = id.Value;
    else if (!id.Value.isEmpty()) AParty.Identifiers.push_back(id);
  }
  AParty.TradingName = CbcText(Cac(ANode, QStringLiteral("PartyName")), QStringLiteral("Name"));
  EiReadUblAddress(Cac(ANode, QStringLiteral("PostalAddress")), AParty.Address);
  // A party can have one entry per tax scheme. The scheme ID decides the field: exactly "VAT"
  // gives the VAT id, anything else, such as the writer's "FC" or a missing scheme, gives the tax
  // registration. If two entries share a kind, the later one stands.
  for (const TeiXmlNode* ts : CacAll(ANode, QStringLiteral("PartyTaxScheme"))) {
    if (CbcText(Cac(ts, QStringLiteral("TaxScheme")), QStringLiteral("ID")) == u"VAT")
      AParty.VatId = CbcText(ts, QStringLiteral("CompanyID"));
    else
      AParty.TaxRegistrationId = CbcText(ts, QStringLiteral("CompanyID"));
  }
  // The party's Name is the registered name from here, while PartyName above gives the trading
  // name. Without a legal entity Name keeps its earlier value, and the trading name is not used in
  // its place.
  if (const TeiXmlNode* le = Cac(ANode, QStringLiteral("PartyLegalEntity"))) {
    AParty.Name = CbcText(le, QStringLiteral("RegistrationName"));
    AParty.LegalRegistration = CbcId(le, QStringLiteral("CompanyID"));
    AParty.LegalInfo = CbcText(le, QStringLiteral("CompanyLegalForm"));
  }
  if (const TeiXmlNode* c = Cac(ANode, QStringLiteral("Contact"))) {
    AParty.Contact.Name = CbcText(c, QStringLiteral("Name"));
    AParty.Contact.Phone = CbcText(c, QStringLiteral("Telephone"));
    AParty.Contact.Email = CbcText(c, QStringLiteral("ElectronicMail"));
  }
}

// Serves both levels: EiReadUblLine calls it for line entries and EiReadUbl for document entries.
// It fills an entry the caller has already placed in its list.
void EiReadUblAllowanceCharge(const TeiXmlNode* ANode, TeiAllowanceCharge& AEntry)
{
  // Only the text "true", in whatever case, makes the entry a charge; a missing indicator leaves
  // it an allowance.
  AEntry.IsCharge = CbcText(ANode, QStringLiteral("ChargeIndicator")).compare(u"true", Qt::CaseInsensitive) == 0;
  AEntry.ReasonCode = CbcText(ANode, QStringLiteral("AllowanceChargeReasonCode"));
  AEntry.Reason = CbcText(ANode, QStringLiteral("AllowanceChargeReason"));
  AEntry.Percentage = CbcDecimal(ANode, QStringLiteral("MultiplierFactorNumeric"));
  AEntry.Amount = CbcDecimal(ANode, QStringLiteral("Amount"));
  AEntry.BaseAmount = CbcDecimal(ANode, QStringLiteral("BaseAmount"));
  // A line entry may come without a tax category; its VAT category and rate then keep the values
  // of the new entry.
  if (const TeiXmlNode* t = Cac(ANode, QStringLiteral("TaxCategory"))) {
    AEntry.VatCategory = CbcText(t, QStringLiteral("ID"));
    AEntry.VatRate = CbcDecimal(t, QStringLiteral("Percent"));
  }
}

// Recursion follows the nesting of sub-lines, which the parser's depth limit bounds.
void EiReadUblLine(const TeiXmlNode* ANode, TeiInvoiceLine& ALine)
{
  ALine.Id = CbcText(ANode, QStringLiteral("ID"));
  ALine.Note = CbcText(ANode, QStringLiteral("Note"));
  // The element name depends on the form. Trying both spares passing the form down through the
  // recursion. The node itself is kept because the unit is an attribute on it.
  const TeiXmlNode* q = Cbc(ANode, QStringLiteral("InvoicedQuantity"));
  if (!q) q = Cbc(ANode, QStringLiteral("CreditedQuantity"));
  if (q) {
    ALine.Quantity = EiDecimalOf(q->Text());
    ALine.UnitCode = q->Attr(QStringLiteral("unitCode"));
  }
  ALine.NetAmount = CbcDecimal(ANode, QStringLiteral("LineExtensionAmount"));
  ALine.AccountingReference = CbcText(ANode, QStringLiteral("AccountingCost"));
  if (const TeiXmlNode* p = Cac(ANode, QStringLiteral("InvoicePeriod"))) {
    ALine.PeriodStart = CbcDate(p, QStringLiteral("StartDate"));
    ALine.PeriodEnd = CbcDate(p, QStringLiteral("EndDate"));
  }
  ALine.OrderLineReference = CbcText(Cac(ANode, QStringLiteral("OrderLineReference")), QStringLiteral("LineID"));
  // A reference with code 130 replaces whatever was found before; one with another code counts
  // only while ObjectId is still empty. With references A (no code) and B (130), A is taken first
  // and then replaced by B; in the order B, A, B stays.
  for (const TeiXmlNode* r : CacAll(ANode, QStringLiteral("DocumentReference")))
    if (CbcText(r, QStringLiteral("DocumentTypeCode")) == u"130" || ALine.ObjectId.IsEmpty())
      ALine.ObjectId = CbcId(r, QStringLiteral("ID"));
  // The entry is put in the list first and then filled in place, so the line owns it from the
  // start, even if reading should throw.
  for (const TeiXmlNode* a : CacAll(ANode, QStringLiteral("AllowanceCharge"))) {
    ALine.AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
    EiReadUblAllowanceCharge(a, *ALine.AllowanceCharges.back());
  }
  // Name, item ids, classifications, VAT and attributes all hang below Item, so a line without
  // that element keeps its initial values for them.
  if (const TeiXmlNode* item = Cac(ANode, QStringLiteral("Item"))) {
    ALine.ItemDescription = CbcText(item, QStringLiteral("Description"));
    ALine.ItemName = CbcText(item, QStringLiteral("Name"));
    ALine.BuyerItemId = CbcText(Cac(item, QStringLiteral("BuyersItemIdentification")), QStringLiteral("ID"));
    ALine.SellerItemId = CbcText(Cac(item, QStringLiteral("SellersItemIdentification")), QStringLiteral("ID"));
    ALine.StandardItemId = CbcId(Cac(item, QStringLiteral("StandardItemIdentification")), QStringLiteral("ID"));
    ALine.OriginCountry = CbcText(Cac(item, QStringLiteral("OriginCountry")), QStringLiteral("IdentificationCode"));
    for (const TeiXmlNode* c : CacAll(item, QStringLiteral("CommodityClassification")))
      if (const TeiXmlNode* code = Cbc(c, QStringLiteral("ItemClassificationCode"))) {
        // Classifications name their scheme in listID and its version in listVersionID, which
        // CbcId does not read.
        TeiId id = TeiId::Create(code->Text(), code->Attr(QStringLiteral("listID")));
        id.SchemeVersion = code->Attr(QStringLiteral("listVersionID"));
        ALine.Classifications.push_back(std::move(id));
      }
    // The line's own VAT category is here, below Item; the TaxCategory inside an AllowanceCharge
    // belongs to that entry alone.
    if (const TeiXmlNode* t = Cac(item, QStringLiteral("ClassifiedTaxCategory"))) {
      ALine.VatCategory = CbcText(t, QStringLiteral("ID"));
      ALine.VatRate = CbcDecimal(t, QStringLiteral("Percent"));
    }
    for (const TeiXmlNode* p : CacAll(item, QStringLiteral("AdditionalItemProperty")))
      ALine.Attributes.push_back(TeiItemAttribute{CbcText(p, QStringLiteral("Name")), CbcText(p, QStringLiteral("Value"))});
  }
  // The prices are taken as given and not checked against each other. PriceAmount 8 with an
  // allowance of Amount 2 and BaseAmount 10 gives net price 8, discount 2 and gross price 10.
  if (const TeiXmlNode* price = Cac(ANode, QStringLiteral("Price"))) {
    ALine.NetPrice = CbcDecimal(price, QStringLiteral("PriceAmount"));
    if (const TeiXmlNode* bq = Cbc(price, QStringLiteral("BaseQuantity"))) {
      ALine.PriceBaseQuantity = EiDecimalOf(bq->Text());
      ALine.PriceBaseUnitCode = bq->Attr(QStringLiteral("unitCode"));
    }
    // This allowance describes the unit price and goes to PriceDiscount and GrossPrice. It is a
    // child of Price, so the loop over the line's own AllowanceCharge children does not see it.
    if (const TeiXmlNode* ac = Cac(price, QStringLiteral("AllowanceCharge"))) {
      ALine.PriceDiscount = CbcDecimal(ac, QStringLiteral("Amount"));
      ALine.GrossPrice = CbcDecimal(ac, QStringLiteral("BaseAmount"));
    }
  }
  // As with the quantity, both names are tried instead of asking for the form. Sub-lines keep
  // document order within each name.
  for (const QString& name : {QStringLiteral("SubInvoiceLine"), QStringLiteral("SubCreditNoteLine")})
    for (const TeiXmlNode* sub : CacAll(ANode, name)) {
      // The new line is owned by its parent before the recursion fills it, so each level only ever
      // writes to its own line and the sub-lines below it.
      ALine.SubLines.push_back(std::make_unique<TeiInvoiceLine>());
      EiReadUblLine(sub, *ALine.SubLines.back());
    }
}

// Sorts the references by type code: 130 is the invoiced object, 50 in a credit note is the
// project, and the rest become additional documents. ACredit matters for code 50 only, since an
// invoice has its own ProjectReference element.
void ReadDocumentReferences(const TeiXmlNode* ARoot, bool ACredit, TeiInvoice& AInv)
{
  for (const TeiXmlNode* r : CacAll(ARoot, QStringLiteral("AdditionalDocumentReference"))) {
    const QString code = CbcText(r, QStringLiteral("DocumentTypeCode"));
    // The writer marks the invoiced object with this code. The continue keeps it from also
    // appearing among the additional documents.
    if (code == u"130") {
      AInv.InvoicedObject = CbcId(r, QStringLiteral("ID"));
      continue;
    }
    // In an invoice a reference with code 50 fails this test and is kept as an ordinary document
    // with its code.
    if (code == u"50" && ACredit) {
      AInv.ProjectReference = CbcText(r, QStringLiteral("ID"));
      continue;
    }
    TeiDocumentReference* d = AInv.AddDocument();
    d->Id = CbcText(r, QStringLiteral("ID"));
    // An absent code is kept as empty text. The writer leaves out 916, so such a document comes
    // back from UBL without a type code.
    d->TypeCode = code;
    d->Description = CbcText(r, QStringLiteral("DocumentDescription"));
    const TeiXmlNode* att = Cac(r, QStringLiteral("Attachment"));
    // Without an attachment the entry still stays in the list, with its id, code and description.
    if (!att) continue;
    // MIME type and file name are read whatever the decoding gave, so an attachment named without
    // usable content still keeps them. The external link below is read independently, as both may
    // be present.
    if (const TeiXmlNode* bin = Cbc(att, QStringLiteral("EmbeddedDocumentBinaryObject"))) {
      EiDecodeBase64(bin->Text(), d->Content);  // malformed text leaves no content
      d->MimeCode = bin->Attr(QStringLiteral("mimeCode"));
      d->FileName = bin->Attr(QStringLiteral("filename"));
    }
    d->ExternalUri = CbcText(Cac(att, QStringLiteral("ExternalReference")), QStringLiteral("URI"));
  }
}

void ReadPayee(const TeiXmlNode* ANode, TeiInvoice& AInv)
{
  if (!ANode) return;
  for (const TeiXmlNode* pi : CacAll(ANode, QStringLiteral("PartyIdentification"))) {
    const TeiId id = CbcId(pi, QStringLiteral("ID"));
    // This runs after the seller was read, so a creditor id given at the payee replaces one given
    // at the seller. The writer puts it at the payee whenever there is one.
    if (IsSepa(id.Scheme)) AInv.Payment.CreditorId = id.Value;
    else AInv.Payee.Identifiers.push_back(id);
  }
  AInv.Payee.Name = CbcText(Cac(ANode, QStringLiteral("PartyName")), QStringLiteral("Name"));
  AInv.Payee.LegalRegistration = CbcId(Cac(ANode, QStringLiteral("PartyLegalEntity")), QStringLiteral("CompanyID"));
}

// Folds all payment means into the single Payment of the invoice. The writer repeats the element
// once per account, so two elements with one account each give two credit transfers, while code,
// remittance text, card and mandate exist once and a later value replaces an earlier one.
void ReadPaymentMeans(const TeiXmlNode* ARoot, TeiInvoice& AInv)
{
  TeiPayment& pay = AInv.Payment;
  for (const TeiXmlNode* m : CacAll(ARoot, QStringLiteral("PaymentMeans"))) {
    // The text stands once (UBL-SR-46), not necessarily on the last payment means.
    if (const TeiXmlNode* code = Cbc(m, QStringLiteral("PaymentMeansCode"))) {
      pay.MeansCode = code->Text();
      const QString text = code->Attr(QStringLiteral("name"));
      if (!text.isEmpty()) pay.MeansText = text;
    }
    // A due date at document level has priority, and after it the first date found here. Credit
    // notes from the writer carry the date only in this place, so EiReadUbl must have read DueDate
    // before this call.
    if (AInv.DueDate == 0) AInv.DueDate = CbcDate(m, QStringLiteral("PaymentDueDate"));
    // Only a text that is present is taken over, so a later payment means without PaymentID does
    // not wipe an earlier one.
    const QString remittance = CbcText(m, QStringLiteral("PaymentID"));
    if (!remittance.isEmpty()) pay.RemittanceInfo = remittance;
    if (const TeiXmlNode* card = Cac(m, QStringLiteral("CardAccount"))) {
      pay.CardPan = CbcText(card, QStringLiteral("PrimaryAccountNumberID"));
      pay.CardHolder = CbcText(card, QStringLiteral("HolderName"));
    }
    if (const TeiXmlNode* acc = Cac(m, QStringLiteral("PayeeFinancialAccount")))
      pay.CreditTransfers.push_back(TeiCreditTransfer{
          CbcText(acc, QStringLiteral("ID")), CbcText(acc, QStringLiteral("Name")),
          CbcText(Cac(acc, QStringLiteral("FinancialInstitutionBranch")), QStringLiteral("ID"))});
    // The debited account lies inside the mandate element. The writer therefore creates a mandate
    // even when only the account is known, and MandateId may be empty here.
    if (const TeiXmlNode* mandate = Cac(m, QStringLiteral("PaymentMandate"))) {
      pay.MandateId = CbcText(mandate, QStringLiteral("ID"));
      pay.DebitedAccount = CbcText(Cac(mandate, QStringLiteral("PayerFinancialAccount")), QStringLiteral("ID"));
    }
  }
}

// A total without subtotals in a tax currency other than the document's is the tax total in
// tax currency; every other total is the main one (a later one overwrites the amount and adds
// its subtotals to the same breakdown).
void ReadTaxTotals(const TeiXmlNode* ARoot, TeiInvoice& AInv)
{
  // CurrencyCode and TaxCurrencyCode must already be set, because they decide which total is
  // which.
  for (const TeiXmlNode* t : CacAll(ARoot, QStringLiteral("TaxTotal"))) {
    const TeiXmlNode* amount = Cbc(t, QStringLiteral("TaxAmount"));
    // A total without an amount is passed over together with its subtotals.
    if (!amount) continue;
    const std::vector<TeiXmlNode*> subtotals = CacAll(t, QStringLiteral("TaxSubtotal"));
    const QString currency = amount->Attr(QStringLiteral("currencyID"));
    // With document currency EUR and tax currency SEK, a total in SEK without subtotals is the one
    // in tax currency, and a total in EUR is the main one. If both codes are EUR, the last
    // condition keeps the total as the main one.
    const bool main = !subtotals.empty() || AInv.TaxCurrencyCode.isEmpty() || currency != AInv.TaxCurrencyCode ||
                      currency == AInv.CurrencyCode;
    if (!main) {
      AInv.TaxTotalInTaxCurrency = EiDecimalOf(amount->Text());
      continue;
    }
    AInv.TaxTotal = EiDecimalOf(amount->Text());
    for (const TeiXmlNode* s : subtotals) {
      // AddVat puts the new entry in the invoice's breakdown and the code fills it through the
      // pointer. Without a TaxCategory the entry remains, with its amounts alone.
      TeiVatBreakdown* v = AInv.AddVat();
      v->TaxableAmount = CbcDecimal(s, QStringLiteral("TaxableAmount"));
      v->TaxAmount = CbcDecimal(s, QStringLiteral("TaxAmount"));
      if (const TeiXmlNode* c = Cac(s, QStringLiteral("TaxCategory"))) {
        v->Category = CbcText(c, QStringLiteral("ID"));
        v->Rate = CbcDecimal(c, QStringLiteral("Percent"));
        v->ExemptionCode = CbcText(c, QStringLiteral("TaxExemptionReasonCode"));
        v->ExemptionReason = CbcText(c, QStringLiteral("TaxExemptionReason"));
      }
    }
  }
}

void ReadMonetaryTotal(const TeiXmlNode* ANode, TeiInvoice& AInv)
{
  // Without the element the totals of the new invoice stay untouched.
  if (!ANode) return;
  // The totals are taken from the document as written; nothing is added up from lines, allowances
  // or taxes, so a mismatch in the source is preserved.
  AInv.LineTotal = CbcDecimal(ANode, QStringLiteral("LineExtensionAmount"));
  AInv.TaxExclusiveAmount = CbcDecimal(ANode, QStringLiteral("TaxExclusiveAmount"));
  AInv.TaxInclusiveAmount = CbcDecimal(ANode, QStringLiteral("TaxInclusiveAmount"));
  AInv.AllowanceTotal = CbcDecimal(ANode, QStringLiteral("AllowanceTotalAmount"));
  AInv.ChargeTotal = CbcDecimal(ANode, QStringLiteral("ChargeTotalAmount"));
  AInv.PrepaidAmount = CbcDecimal(ANode, QStringLiteral("PrepaidAmount"));
  AInv.RoundingAmount = CbcDecimal(ANode, QStringLiteral("PayableRoundingAmount"));
  AInv.PayableAmount = CbcDecimal(ANode, QStringLiteral("PayableAmount"));
}

}  // namespace

// A null document and a document without a root both give false, so it can be called on the result
// of a failed parse.
bool EiIsUbl(const TeiXmlDocument* ADocument)
{
  const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
  if (!root) return false;
  // Name and namespace must match as a pair: an "Invoice" root from another namespace, or one in
  // the credit-note namespace, is refused. The prefix used in the document plays no part.
  return (root->LocalName() == u"Invoice" && root->NamespaceURI() == EiNsUblInvoice) ||
         (root->LocalName() == u"CreditNote" && root->NamespaceURI() == EiNsUblCreditNote);
}

std::unique_ptr<TeiInvoice> EiReadUbl(const TeiXmlDocument& ADocument)
{
  // This test comes first because the code below uses the root without checking it for null.
  if (!EiIsUbl(&ADocument)) throw EeiXmlError(QStringLiteral("Kein UBL-Rechnungsdokument (Invoice/CreditNote)"));
  const TeiXmlNode* root = ADocument.Root();
  // The name alone settles the form, since EiIsUbl has already tied each name to its namespace.
  const bool credit = root->LocalName() == u"CreditNote";
  auto inv = std::make_unique<TeiInvoice>();

  inv->Specification = CbcText(root, QStringLiteral("CustomizationID"));
  inv->BusinessProcess = CbcText(root, QStringLiteral("ProfileID"));
  inv->Id = CbcText(root, QStringLiteral("ID"));
  inv->IssueDate = CbcDate(root, QStringLiteral("IssueDate"));
  inv->DueDate = CbcDate(root, QStringLiteral("DueDate"));
  inv->TypeCode = CbcText(root, credit ? QStringLiteral("CreditNoteTypeCode") : QStringLiteral("InvoiceTypeCode"));
  for (const TeiXmlNode* n : EiXmlFindAll(root, EiNsUblCbc, QStringLiteral("Note"))) {
    QString code, text;
    // EiSplitNote hands back the code first and the text second, while AddNote takes the text
    // first. All are strings, so the compiler would not notice a swap.
    EiSplitNote(n->Text(), code, text);
    inv->AddNote(text, code);
  }
  inv->TaxPointDate = CbcDate(root, QStringLiteral("TaxPointDate"));
  // Both currency codes have to be read before ReadTaxTotals, which compares the totals with them.
  inv->CurrencyCode = CbcText(root, QStringLiteral("DocumentCurrencyCode"));
  inv->TaxCurrencyCode = CbcText(root, QStringLiteral("TaxCurrencyCode"));
  inv->BuyerAccountingReference = CbcText(root, QStringLiteral("AccountingCost"));
  inv->BuyerReference = CbcText(root, QStringLiteral("BuyerReference"));
  if (const TeiXmlNode* p = Cac(root, QStringLiteral("InvoicePeriod"))) {
    inv->PeriodStart = CbcDate(p, QStringLiteral("StartDate"));
    inv->PeriodEnd = CbcDate(p, QStringLiteral("EndDate"));
    inv->VatPointDateCode = CbcText(p, QStringLiteral("DescriptionCode"));
  }
  if (const TeiXmlNode* o = Cac(root, QStringLiteral("OrderReference"))) {
    inv->PurchaseOrderReference = CbcText(o, QStringLiteral("ID"));
    // "NA" is what the writer puts in when only a sales order is known. It is removed so that it
    // does not pass for a real order number.
    if (inv->PurchaseOrderReference == u"NA") inv->PurchaseOrderReference.clear();
    inv->SalesOrderReference = CbcText(o, QStringLiteral("SalesOrderID"));
  }
  for (const TeiXmlNode* b : CacAll(root, QStringLiteral("BillingReference")))
    if (const TeiXmlNode* r = Cac(b, QStringLiteral("InvoiceDocumentReference")))
      inv->PrecedingInvoices.push_back(TeiPrecedingInvoice{CbcText(r, QStringLiteral("ID")), CbcDate(r, QStringLiteral("IssueDate"))});
  // Looks up an aggregate below the root and gives its ID. If the aggregate is missing the result
  // is empty text.
  auto refId = [&](const QString& AName) { return CbcText(Cac(root, AName), QStringLiteral("ID")); };
  inv->DespatchAdviceReference = refId(QStringLiteral("DespatchDocumentReference"));
  inv->ReceivingAdviceReference = refId(QStringLiteral("ReceiptDocumentReference"));
  inv->TenderOrLotReference = refId(QStringLiteral("OriginatorDocumentReference"));
  inv->ContractReference = refId(QStringLiteral("ContractDocumentReference"));
  // This must precede ReadDocumentReferences. In a credit note the project comes from a reference
  // with code 50, and reading the missing element afterwards would overwrite it with empty text.
  inv->ProjectReference = refId(QStringLiteral("ProjectReference"));
  ReadDocumentReferences(root, credit, *inv);

  // Only the seller gets the invoice, so only there does a SEPA identifier become the creditor id.
  // The payee follows after the seller so that its creditor id prevails.
  EiReadUblParty(Cac(Cac(root, QStringLiteral("AccountingSupplierParty")), QStringLiteral("Party")), inv->Seller, inv.get());
  EiReadUblParty(Cac(Cac(root, QStringLiteral("AccountingCustomerParty")), QStringLiteral("Party")), inv->Buyer, nullptr);
  ReadPayee(Cac(root, QStringLiteral("PayeeParty")), *inv);
  if (const TeiXmlNode* rep = Cac(root, QStringLiteral("TaxRepresentativeParty"))) {
    inv->TaxRepresentative.Name = CbcText(Cac(rep, QStringLiteral("PartyName")), QStringLiteral("Name"));
    EiReadUblAddress(Cac(rep, QStringLiteral("PostalAddress")), inv->TaxRepresentative.Address);
    // The tax scheme is not looked at here: whatever CompanyID is found counts as the VAT id.
    inv->TaxRepresentative.VatId = CbcText(Cac(rep, QStringLiteral("PartyTaxScheme")), QStringLiteral("CompanyID"));
  }
  if (const TeiXmlNode* d = Cac(root, QStringLiteral("Delivery"))) {
    inv->ActualDeliveryDate = CbcDate(d, QStringLiteral("ActualDeliveryDate"));
    if (const TeiXmlNode* l = Cac(d, QStringLiteral("DeliveryLocation"))) {
      inv->DeliverToLocation = CbcId(l, QStringLiteral("ID"));
      EiReadUblAddress(Cac(l, QStringLiteral("Address")), inv->DeliverToAddress);
    }
    inv->DeliverToName = CbcText(Cac(Cac(d, QStringLiteral("DeliveryParty")), QStringLiteral("PartyName")), QStringLiteral("Name"));
  }
  // Needs DueDate from above, since it fills in the date only when that is still 0.
  ReadPaymentMeans(root, *inv);
  inv->PaymentTermsText = CbcText(Cac(root, QStringLiteral("PaymentTerms")), QStringLiteral("Note"));
  for (const TeiXmlNode* p : CacAll(root, QStringLiteral("PrepaidPayment")))
    inv->ThirdPartyPayments.push_back(TeiThirdPartyPayment{CbcText(p, QStringLiteral("ID")), CbcDecimal(p, QStringLiteral("PaidAmount")),
                                                           CbcText(p, QStringLiteral("InstructionID"))});
  // The false is only a starting value: EiReadUblAllowanceCharge sets IsCharge from the
  // ChargeIndicator straight after.
  for (const TeiXmlNode* a : CacAll(root, QStringLiteral("AllowanceCharge")))
    EiReadUblAllowanceCharge(a, *inv->AddAllowanceCharge(false));
  ReadTaxTotals(root, *inv);
  ReadMonetaryTotal(Cac(root, QStringLiteral("LegalMonetaryTotal")), *inv);
  // Both line names are looked for whatever the form. Each line is placed in the invoice first and
  // then filled together with its sub-lines.
  for (const QString& name : {QStringLiteral("InvoiceLine"), QStringLiteral("CreditNoteLine")})
    for (const TeiXmlNode* l : CacAll(root, name)) {
      inv->Lines().push_back(std::make_unique<TeiInvoiceLine>());
      EiReadUblLine(l, *inv->Lines().back());
    }
  return inv;
}
