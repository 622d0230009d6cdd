// ebInterface 6.1: code maps and value rules, the writer and the reader. Every element is in the
// document's one namespace; attributes carry none.
#include "einvoice/national/ombEInvoice.EbInterface.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/national/ombEInvoice.National.h"
#include "einvoice/xml/ombEInvoice.Formats.h"

// ---------------------------------------------------------------------------------------------
// Code maps and value rules

QString EiEbInterfaceDocumentType(const QString& ATypeCode)
{
  // Several codes share one document type, so a round trip does not keep all of them: 396 is
  // written as "CreditMemo" and comes back as 381, 875 is written as "FinalSettlement" and comes
  // back as 877. A code that is not listed, or an empty one, ends as "Invoice".
  if (ATypeCode == u"381" || ATypeCode == u"396" || ATypeCode == u"532") return QStringLiteral("CreditMemo");
  if (ATypeCode == u"386") return QStringLiteral("InvoiceForAdvancePayment");
  if (ATypeCode == u"389") return QStringLiteral("SelfBilling");
  if (ATypeCode == u"875" || ATypeCode == u"877") return QStringLiteral("FinalSettlement");
  if (ATypeCode == u"326") return QStringLiteral("InvoiceForPartialDelivery");
  if (ATypeCode == u"383") return QStringLiteral("SubsequentDebit");
  return QStringLiteral("Invoice");
}

// The way back, with one fixed code for each document type. "SubsequentCredit" is accepted here
// although the writer does not produce it. An unknown or missing type gives 380.
QString EiEbInterfaceTypeCode(const QString& ADocumentType)
{
  if (ADocumentType == u"CreditMemo" || ADocumentType == u"SubsequentCredit") return QStringLiteral("381");
  if (ADocumentType == u"InvoiceForAdvancePayment") return QStringLiteral("386");
  if (ADocumentType == u"SelfBilling") return QStringLiteral("389");
  if (ADocumentType == u"FinalSettlement") return QStringLiteral("877");
  if (ADocumentType == u"InvoiceForPartialDelivery") return QStringLiteral("326");
  if (ADocumentType == u"SubsequentDebit") return QStringLiteral("383");
  return QStringLiteral("380");
}

QString EiEbInterfaceAmount(const TeiDecimal& AValue) { return EiNationalAmount(AValue); }

// Used for unit prices and base quantities as well as for quantities; money amounts and
// percentages go through EiEbInterfaceAmount.
QString EiEbInterfaceQuantity(const TeiDecimal& AValue) { return EiNationalFineAmount(AValue, 4, 2); }

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// Tells the user that sub-lines are not represented in the target format. WriteLine adds it to the
// warnings.
const QString kSubLineWarning = QStringLiteral("Unterpositionen werden in ebInterface nicht abgebildet.");

// Puts the element into the document's namespace, so the calls below name just the local name.
TeiXmlNode* Add(TeiXmlNode* AParent, const char* AName) { return AParent->Add(EiNsEbInterface61, QString::fromLatin1(AName)); }
// Returns the node so that an attribute can be attached to it. Where the text is optional, callers
// check the result before using it.
TeiXmlNode* Text(TeiXmlNode* AParent, const char* AName, const QString& AText)
{
  return AParent->AddText(EiNsEbInterface61, QString::fromLatin1(AName), AText);
}
// Replaces an empty text only; a text of blanks is kept as it is.
QString Or(const QString& AText, const char* AFallback) { return AText.isEmpty() ? QString::fromLatin1(AFallback) : AText; }

// Country is required in every address; without a code it stays empty and without attribute,
// which the schema allows and which reads back as no code.
void WriteCountry(TeiXmlNode* AAddress, const QString& ACode)
{
  // Built with Add and SetText instead of Text, because the element has to be there even when the
  // code is empty.
  TeiXmlNode* c = Add(AAddress, "Country");
  c->SetText(ACode);
  if (!ACode.isEmpty()) c->SetAttr(QStringLiteral("CountryCode"), ACode);
}

// Serves lines and document-level allowances and charges, whose callers pass just base, rate and
// category. The tax amount is therefore calculated here: 100.00 at 19 % gives 1900.00 / 100 =
// 19.00, to two decimals. A missing base or rate counts as zero. The totals by rate in Run do not
// use this and write the amounts from the model.
void WriteTaxItem(TeiXmlNode* AParent, const TeiDecimal& ATaxable, const TeiDecimal& ARate, const QString& ACategory)
{
  TeiXmlNode* t = Add(AParent, "TaxItem");
  Text(t, "TaxableAmount", EiEbInterfaceAmount(ATaxable));
  Text(t, "TaxPercent", EiEbInterfaceAmount(ARate))->SetAttr(QStringLiteral("TaxCategoryCode"), Or(ACategory, "S"));
  Text(t, "TaxAmount", EiEbInterfaceAmount((ATaxable.OrZero() * ARate.OrZero()).Divide(TeiDecimal::FromInt(100), 2)));
}

// Writes the content shared by biller and recipient into an element the caller has created. Which
// order number belongs to the party is the caller's decision; the rest comes from AParty.
void WriteParty(TeiXmlNode* AElement, const TeiParty& AParty, const QString& AOrderReference)
{
  // Eight zeros stand for "no VAT number", since the element is written in any case. ReadParty
  // turns exactly this text back into an empty number, so both places have to use the same one.
  Text(AElement, "VATIdentificationNumber", Or(AParty.VatId, "00000000"));
  auto further = [&](const QString& AValue, const QString& AType) {
    // An identifier without value is left out: its attribute would stand on nothing.
    if (AValue.isEmpty()) return;
    Text(AElement, "FurtherIdentification", AValue)->SetAttr(QStringLiteral("IdentificationType"), AType);
  };
  // Scheme 0088 is written as "GLN", an empty scheme as "Other", and another scheme under its own
  // name. ReadParty reverses this, so a change of the mapping has to be made in both methods.
  for (const TeiId& id : AParty.Identifiers)
    further(id.Value, id.Scheme == u"0088" ? QStringLiteral("GLN") : Or(id.Scheme, "Other"));
  // The type "FN" marks the legal registration among the other identifiers. Its scheme is not
  // written, so it reads back without one.
  further(AParty.LegalRegistration.Value, QStringLiteral("FN"));
  // The check comes before Add, so that no empty OrderReference element is created.
  if (!AOrderReference.isEmpty()) Text(Add(AElement, "OrderReference"), "OrderID", AOrderReference);
  TeiXmlNode* a = Add(AElement, "Address");
  Text(a, "Name", AParty.Name);
  Text(a, "TradingName", AParty.TradingName);
  // The format has one street element for both lines: "Hauptplatz 1" and "Stiege 2" become
  // "Hauptplatz 1 Stiege 2" and read back as a single first line. The trimming removes the
  // separating blank when one of the two is empty.
  Text(a, "Street", (AParty.Address.Line1 + u' ' + AParty.Address.Line2).trimmed());
  Text(a, "Town", Or(AParty.Address.City, "-"));
  Text(a, "ZIP", Or(AParty.Address.PostCode, "-"));
  WriteCountry(a, AParty.Address.CountryCode);
  Text(a, "Phone", AParty.Contact.Phone);
  Text(a, "Email", AParty.Contact.Email);
  // Phone and e-mail are already in the address and are repeated here for the named contact.
  // ReadParty takes them from the address and takes just the name from this element, so a party
  // without contact name still keeps both.
  if (!AParty.Contact.Name.isEmpty()) {
    TeiXmlNode* c = Add(AElement, "Contact");
    Text(c, "Name", AParty.Contact.Name);
    Text(c, "Phone", AParty.Contact.Phone);
    Text(c, "Email", AParty.Contact.Email);
  }
}

// Writes one invoice. Run creates the document and calls the other methods in between, at the
// point where their elements belong, and WriteParty and WriteTaxItem above do the parts that need
// nothing but their arguments.
class TEbInterfaceWriter {
public:
  TEbInterfaceWriter(const TeiInvoice& AInvoice, QStringList* AWarnings) : FInv(AInvoice), FWarnings(AWarnings) {}
  std::unique_ptr<TeiXmlDocument> Run();

private:
  // Reference to the caller's invoice, which has to live until Run has returned; it is not
  // changed.
  const TeiInvoice& FInv;
  // Not owned; it is just handed on to EiAddNote.
  QStringList* FWarnings;

  void WriteDelivery(TeiXmlNode* ARoot);
  void WriteLine(TeiXmlNode* AList, const TeiInvoiceLine& ALine, int ANumber);
  void WriteAllowanceCharges(TeiXmlNode* ARoot);
  void WritePayment(TeiXmlNode* ARoot);
};

// Delivery is written when there is a delivery date or a complete period. Without either, the
// delivery note number and the delivery address are not written.
void TEbInterfaceWriter::WriteDelivery(TeiXmlNode* ARoot)
{
  // The date value 0 means "not set". A period with only one end does not count, as the element
  // below needs both.
  const bool period = FInv.PeriodStart != 0 && FInv.PeriodEnd != 0;
  if (FInv.ActualDeliveryDate == 0 && !period) return;
  TeiXmlNode* d = Add(ARoot, "Delivery");
  Text(d, "DeliveryID", FInv.DespatchAdviceReference);
  // The actual date takes precedence. If the invoice has a date and a period, the period does not
  // appear in the document.
  if (FInv.ActualDeliveryDate != 0) {
    Text(d, "Date", EiDateToIso(FInv.ActualDeliveryDate));
  } else {
    TeiXmlNode* p = Add(d, "Period");
    Text(p, "FromDate", EiDateToIso(FInv.PeriodStart));
    Text(p, "ToDate", EiDateToIso(FInv.PeriodEnd));
  }
  const TeiAddress& address = FInv.DeliverToAddress;
  if (!address.IsEmpty()) {
    TeiXmlNode* a = Add(d, "Address");
    // The address needs a name, so the buyer's name stands in when no recipient of the delivery is
    // given.
    Text(a, "Name", FInv.DeliverToName.isEmpty() ? FInv.Buyer.Name : FInv.DeliverToName);
    Text(a, "Street", address.Line1);
    Text(a, "Town", Or(address.City, "-"));
    Text(a, "ZIP", Or(address.PostCode, "-"));
    WriteCountry(a, address.CountryCode);
  }
}

// Writes one ListLineItem. The position number is the running number from Run and not the Id of
// the line, so a line with the Id "A7" in second place is written, and read back, as "2".
void TEbInterfaceWriter::WriteLine(TeiXmlNode* AList, const TeiInvoiceLine& ALine, int ANumber)
{
  TeiXmlNode* l = Add(AList, "ListLineItem");
  Text(l, "PositionNumber", QString::number(ANumber));
  // Description is required; a line without item name gets "-" like town and post code.
  Text(l, "Description", Or(ALine.ItemName, "-"));
  // The second Description holds the longer text. ReadLine tells the two apart by their order
  // alone, which is another reason why the first has to be there even without an item name.
  Text(l, "Description", ALine.ItemDescription);
  // Lines often have no article number, so the attribute is set just when Text has returned a
  // node.
  auto article = [&](const QString& AValue, const char* AType) {
    if (TeiXmlNode* a = Text(l, "ArticleNumber", AValue)) a->SetAttr(QStringLiteral("ArticleNumberType"), QString::fromLatin1(AType));
  };
  article(ALine.SellerItemId, "BillersArticleNumber");
  article(ALine.BuyerItemId, "InvoiceRecipientsArticleNumber");
  // A standard number with a scheme other than 0160 is left out, since the type "GTIN" would be
  // wrong for it. ReadLine sets 0160 again for this type.
  if (ALine.StandardItemId.Scheme == u"0160") article(ALine.StandardItemId.Value, "GTIN");
  Text(l, "Quantity", EiEbInterfaceQuantity(ALine.Quantity))->SetAttr(QStringLiteral("Unit"), Or(ALine.UnitCode, "C62"));
  // The node is kept because the base quantity is an attribute of the price, not an element of its
  // own.
  TeiXmlNode* price = Text(l, "UnitPrice", EiEbInterfaceQuantity(ALine.NetPrice));
  if (ALine.PriceBaseQuantity.HasValue())
    price->SetAttr(QStringLiteral("BaseQuantity"), EiEbInterfaceQuantity(ALine.PriceBaseQuantity));
  if (!ALine.AllowanceCharges.empty()) {
    // The line amount before allowances and charges, used below for those that have no base of
    // their own. With a quantity of 200 and a price of 50.00 for every 100 pieces it is 200 x
    // 50.00 / 100 = 100.00.
    TeiDecimal base = ALine.Quantity.OrZero() * ALine.NetPrice.OrZero();
    // A base quantity of zero is treated like a missing one, which avoids a division by zero. The
    // price then applies to a single unit.
    base = ALine.PriceBaseQuantity.HasValue() && !ALine.PriceBaseQuantity.IsZero() ? base.Divide(ALine.PriceBaseQuantity, 2)
                                                                                   : base.Round(2);
    TeiXmlNode* details = Add(l, "ReductionAndSurchargeListLineItemDetails");
    // Keeps the order of the model. ReadLine collects reductions first and surcharges second, so a
    // mixed list comes back grouped.
    for (const auto& ac : ALine.AllowanceCharges) {
      TeiXmlNode* e = Add(details, ac->IsCharge ? "SurchargeListLineItem" : "ReductionListLineItem");
      Text(e, "BaseAmount", EiEbInterfaceAmount(ac->BaseAmount.HasValue() ? ac->BaseAmount : base));
      if (ac->Percentage.HasValue()) Text(e, "Percentage", EiEbInterfaceAmount(ac->Percentage));
      Text(e, "Amount", EiEbInterfaceAmount(ac->Amount));
      Text(e, "Comment", ac->Reason);
    }
  }
  // Both elements depend on the line reference: an order number alone is not repeated at each
  // line.
  if (!ALine.OrderLineReference.isEmpty()) {
    TeiXmlNode* o = Add(l, "InvoiceRecipientsOrderReference");
    // OrderID is required there; without an order number "-" keeps the line reference.
    const QString order = FInv.PurchaseOrderReference.isEmpty() ? FInv.BuyerReference : FInv.PurchaseOrderReference;
    Text(o, "OrderID", Or(order, "-"));
    Text(o, "OrderPositionNumber", ALine.OrderLineReference);
  }
  // The value is the text and the scheme goes into the attribute; an entry for which Text returns
  // no node is skipped.
  for (const TeiId& c : ALine.Classifications)
    if (TeiXmlNode* e = Text(l, "Classification", c.Value)) e->SetAttr(QStringLiteral("ClassificationSchema"), c.Scheme);
  Text(l, "AdditionalInformation", ALine.Note);
  // The net amount of the line is the taxable amount, so the tax of a line is calculated from the
  // value after its allowances and charges.
  WriteTaxItem(l, ALine.NetAmount, ALine.VatRate, ALine.VatCategory);
  Text(l, "LineItemAmount", EiEbInterfaceAmount(ALine.NetAmount));
  // The line itself is written in full; just its sub-lines are missing from the document, and the
  // warning says so.
  if (!ALine.SubLines.empty()) EiAddNote(FWarnings, kSubLineWarning);
}

// Allowances and charges of the whole invoice. Those of a line are written by WriteLine into its
// own details element.
void TEbInterfaceWriter::WriteAllowanceCharges(TeiXmlNode* ARoot)
{
  if (FInv.AllowanceCharges.empty()) return;
  TeiXmlNode* details = Add(ARoot, "ReductionAndSurchargeDetails");
  // Two passes over the same list, so all reductions come before the surcharges whatever their
  // order in the model. A surcharge X followed by a reduction Y is written as Y, X.
  for (const bool charges : {false, true})
    for (const auto& ac : FInv.AllowanceCharges) {
      if (ac->IsCharge != charges) continue;
      TeiXmlNode* e = Add(details, charges ? "Surcharge" : "Reduction");
      // Without a base of its own, the sum of the lines is taken as base. Run in the reader drops
      // this base again when there is no percentage.
      Text(e, "BaseAmount", EiEbInterfaceAmount(ac->BaseAmount.HasValue() ? ac->BaseAmount : FInv.LineTotal));
      if (ac->Percentage.HasValue()) Text(e, "Percentage", EiEbInterfaceAmount(ac->Percentage));
      Text(e, "Amount", EiEbInterfaceAmount(ac->Amount));
      Text(e, "Comment", ac->Reason);
      WriteTaxItem(e, ac->Amount, ac->VatRate, ac->VatCategory);
    }
}

// Writes two independent elements: how to pay, which needs a means code, and the conditions, which
// need a due date, a term or a text. Without a means code no bank account is written, even if the
// model has one.
void TEbInterfaceWriter::WritePayment(TeiXmlNode* ARoot)
{
  const TeiPayment& pay = FInv.Payment;
  if (!pay.MeansCode.isEmpty()) {
    TeiXmlNode* m = Add(ARoot, "PaymentMethod");
    Text(m, "Comment", pay.MeansText);
    // The branches exclude each other, so one kind of payment is written even when the model has
    // data for several. Code 59 decides for direct debit; after that the available data counts,
    // accounts before card.
    if (pay.MeansCode == u"59") {
      TeiXmlNode* s = Add(m, "SEPADirectDebit");
      Text(s, "Type", QStringLiteral("B2B"));
      Text(s, "IBAN", pay.DebitedAccount);
      Text(s, "CreditorID", pay.CreditorId);
      Text(s, "MandateReference", pay.MandateId);
    } else if (!pay.CreditTransfers.empty()) {
      TeiXmlNode* u = Add(m, "UniversalBankTransaction");
      for (const TeiCreditTransfer& t : pay.CreditTransfers) {
        TeiXmlNode* a = Add(u, "BeneficiaryAccount");
        Text(a, "BIC", t.ServiceProviderId);
        Text(a, "IBAN", t.AccountId);
        Text(a, "BankAccountOwner", t.AccountName);
      }
      // Cuts the reference after 35 characters; the rest is not written anywhere else.
      Text(u, "PaymentReference", pay.RemittanceInfo.left(35));
    } else if (!pay.CardPan.isEmpty()) {
      TeiXmlNode* c = Add(m, "PaymentCard");
      Text(c, "PrimaryAccountNumber", pay.CardPan);
      Text(c, "CardHolderName", pay.CardHolder);
    } else {
      // Reached when a means code exists but neither accounts nor a card number. The code itself
      // is not written, so the reader returns its general code "ZZZ".
      Add(m, "OtherPayment");
    }
  }
  if (FInv.DueDate == 0 && FInv.PaymentTerms.empty() && FInv.PaymentTermsText.isEmpty()) return;
  TeiXmlNode* c = Add(ARoot, "PaymentConditions");
  Text(c, "DueDate", EiDateToIso(FInv.DueDate));
  for (const TeiPaymentTerm& t : FInv.PaymentTerms) {
    // A discount needs a percentage and a date. Terms without one of them, such as a mere due date
    // or a penalty, are passed over.
    if (!t.DiscountPercent.HasValue() || t.DueDate == 0) continue;
    TeiXmlNode* d = Add(c, "Discount");
    Text(d, "PaymentDate", EiDateToIso(t.DueDate));
    if (t.DiscountBase.HasValue()) Text(d, "BaseAmount", EiEbInterfaceAmount(t.DiscountBase));
    Text(d, "Percentage", EiEbInterfaceAmount(t.DiscountPercent));
    if (t.DiscountAmount.HasValue()) Text(d, "Amount", EiEbInterfaceAmount(t.DiscountAmount));
  }
  Text(c, "Comment", FInv.PaymentTermsText);
}

// The order of the calls is the order of the elements in the document, so a new element has to be
// inserted at its place in the sequence and not at the end.
std::unique_ptr<TeiXmlDocument> TEbInterfaceWriter::Run()
{
  auto doc = std::make_unique<TeiXmlDocument>();
  // An empty prefix makes this the default namespace, so the elements are written without prefix.
  doc->DeclarePrefix(QString(), EiNsEbInterface61);
  TeiXmlNode* root = doc->CreateRoot(EiNsEbInterface61, QStringLiteral("Invoice"));
  root->SetAttr(QStringLiteral("GeneratingSystem"), QStringLiteral("ombEInvoice"));
  root->SetAttr(QStringLiteral("DocumentType"), EiEbInterfaceDocumentType(FInv.TypeCode));
  // The attribute is required; versions before 3.0 had no currency and meant euro.
  root->SetAttr(QStringLiteral("InvoiceCurrency"), Or(FInv.CurrencyCode, "EUR"));
  Text(root, "InvoiceNumber", FInv.Id);
  Text(root, "InvoiceDate", EiDateToIso(FInv.IssueDate));
  // Credit notes name the first preceding invoice as the cancelled one; for other invoices the
  // element is left out.
  if (EiIsCreditNoteCode(FInv.TypeCode) && !FInv.PrecedingInvoices.empty()) {
    const TeiPrecedingInvoice& first = FInv.PrecedingInvoices.front();
    TeiXmlNode* c = Add(root, "CancelledOriginalDocument");
    Text(c, "InvoiceNumber", first.Id);
    // If the date of the earlier invoice is unknown, the date of this invoice is used so that the
    // element gets a value.
    Text(c, "InvoiceDate", EiDateToIso(first.IssueDate != 0 ? first.IssueDate : FInv.IssueDate));
  }
  // Lists all preceding invoices, including the one already written as cancelled. The reader
  // prefers this list and looks at the cancelled document just when it is empty, so the first does
  // not come back twice.
  for (const TeiPrecedingInvoice& p : FInv.PrecedingInvoices) {
    TeiXmlNode* r = Add(root, "RelatedDocument");
    Text(r, "InvoiceNumber", p.Id);
    Text(r, "InvoiceDate", EiDateToIso(p.IssueDate));
  }
  WriteDelivery(root);
  WriteParty(Add(root, "Biller"), FInv.Seller, FInv.SalesOrderReference);
  TeiXmlNode* recipient = Add(root, "InvoiceRecipient");
  // The purchase order number goes first, then the buyer reference. Both end in the same element,
  // and the reader puts it into PurchaseOrderReference.
  WriteParty(recipient, FInv.Buyer,
             FInv.PurchaseOrderReference.isEmpty() ? FInv.BuyerReference : FInv.PurchaseOrderReference);
  Text(recipient, "AccountingArea", FInv.BuyerAccountingReference);
  TeiXmlNode* list = Add(Add(root, "Details"), "ItemList");
  // Increased before use, so positions start at 1 and have no gaps.
  int number = 0;
  for (const auto& line : FInv.Lines()) WriteLine(list, *line, ++number);
  WriteAllowanceCharges(root);
  // The element is written even if the breakdown is empty.
  TeiXmlNode* tax = Add(root, "Tax");
  for (const auto& v : FInv.VatBreakdown) {
    TeiXmlNode* t = Add(tax, "TaxItem");
    Text(t, "TaxableAmount", EiEbInterfaceAmount(v->TaxableAmount));
    Text(t, "TaxPercent", EiEbInterfaceAmount(v->Rate))->SetAttr(QStringLiteral("TaxCategoryCode"), v->Category);
    Text(t, "TaxAmount", EiEbInterfaceAmount(v->TaxAmount));
    QString comment = v->ExemptionReason;
    // Reason and code share one comment: "Reverse charge" and a code become one text with a blank
    // between them. If there is just a code, the leading blank is trimmed below. The reader leaves
    // the joined text in ExemptionReason.
    if (!v->ExemptionCode.isEmpty()) comment += u' ' + v->ExemptionCode;
    Text(t, "Comment", comment.trimmed());
  }
  Text(root, "TotalGrossAmount", EiEbInterfaceAmount(FInv.TaxInclusiveAmount));
  // Prepaid and rounding amounts appear just when the model has a value, whereas the gross and
  // payable totals are always passed on.
  if (FInv.PrepaidAmount.HasValue()) Text(root, "PrepaidAmount", EiEbInterfaceAmount(FInv.PrepaidAmount));
  if (FInv.RoundingAmount.HasValue()) Text(root, "RoundingAmount", EiEbInterfaceAmount(FInv.RoundingAmount));
  Text(root, "PayableAmount", EiEbInterfaceAmount(FInv.PayableAmount));
  WritePayment(root);
  QString comment;
  for (const TeiNote& note : FInv.Notes) {
    // Notes are joined with line breaks, which the reader uses to split them again. A note that
    // contains a line break itself therefore comes back as two. Subject codes are not written.
    if (!comment.isEmpty()) comment += u'\n';
    comment += note.Text;
  }
  Text(root, "Comment", comment);
  return doc;
}

}  // namespace

std::unique_ptr<TeiXmlDocument> EiWriteEbInterface(const TeiInvoice& AInvoice, QStringList* AWarnings)
{
  return TEbInterfaceWriter(AInvoice, AWarnings).Run();
}

// ---------------------------------------------------------------------------------------------
// Reader

bool EiIsEbInterface(const TeiXmlDocument* ADocument)
{
  // A null document and a document without root both give false, so callers need no check of their
  // own.
  const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
  // Tests just the beginning of the namespace, so documents of other versions are recognised too
  // and not merely the one the writer produces.
  return root && root->LocalName() == u"Invoice" && root->NamespaceURI().startsWith(EiNsStemEbInterface, Qt::CaseInsensitive);
}

namespace {

// Look-ups in the root's namespace, which every element of the document shares.
class TEbInterfaceReader {
public:
  // Fills the invoice passed in, which is expected to be new: lists are appended to, not replaced.
  TEbInterfaceReader(const QString& ANamespace, TeiInvoice& AInvoice) : FNs(ANamespace), FInv(AInvoice) {}
  void Run(const TeiXmlNode* ARoot);

private:
  // The namespace of the document being read, which may belong to another version than the
  // writer's. A fixed constant here would find no elements in such documents.
  const QString FNs;
  TeiInvoice& FInv;

  // Calls are often nested, with the result of one Find as the node for the next look-up. An
  // optional element that is absent thus reaches these helpers as a null node.
  TeiXmlNode* Find(const TeiXmlNode* ANode, const char* AName) const { return EiXmlFind(ANode, FNs, QString::fromLatin1(AName)); }
  std::vector<TeiXmlNode*> FindAll(const TeiXmlNode* ANode, const char* AName) const
  {
    return EiXmlFindAll(ANode, FNs, QString::fromLatin1(AName));
  }
  QString Text(const TeiXmlNode* ANode, const char* AName) const { return EiXmlChildText(ANode, FNs, QString::fromLatin1(AName)); }
  TeiDecimal Number(const TeiXmlNode* ANode, const char* AName) const { return EiDecimalOf(Text(ANode, AName)); }
  double Date(const TeiXmlNode* ANode, const char* AName) const { return EiIsoToDate(Text(ANode, AName)); }
  // Versions before 5.0 qualify their attributes with the document's namespace; reading those
  // too keeps currency, document type, units and codes of such documents.
  QString Attr(const TeiXmlNode* ANode, const char* AName) const
  {
    const QString name = QString::fromLatin1(AName);
    if (!ANode) return QString();
    // The attribute without namespace takes precedence; the qualified form is tried just when the
    // plain one is missing. A null node has already given an empty text.
    return ANode->HasAttr(name) ? ANode->Attr(name) : ANode->Attr(FNs, name);
  }
  // Takes the code from the attribute alone. The text of the element may be a country name and is
  // not used as code.
  QString CountryOf(const TeiXmlNode* AAddress) const { return Attr(Find(AAddress, "Country"), "CountryCode"); }
  // The category attribute of a tax item's TaxPercent, and the rate.
  void ReadTax(const TeiXmlNode* ATaxItem, TeiDecimal& ARate, QString& ACategory) const
  {
    ARate = Number(ATaxItem, "TaxPercent");
    ACategory = Attr(Find(ATaxItem, "TaxPercent"), "TaxCategoryCode");
  }

  void ReadParty(const TeiXmlNode* AElement, TeiParty& AParty, QString& AOrderReference) const;
  void ReadLine(const TeiXmlNode* AElement);
  void ReadPayment(const TeiXmlNode* AMethod);
  void CompleteTotals();
};

// Counterpart of WriteParty. The order number is handed back separately, because it belongs to the
// invoice and means something different for biller and recipient.
void TEbInterfaceReader::ReadParty(const TeiXmlNode* AElement, TeiParty& AParty, QString& AOrderReference) const
{
  // An absent party leaves both the party and the order reference untouched.
  if (!AElement) return;
  AParty.VatId = Text(AElement, "VATIdentificationNumber");
  // Removes the placeholder that WriteParty writes for a missing number, so it does not pass for a
  // real one.
  if (AParty.VatId == u"00000000") AParty.VatId.clear();
  for (const TeiXmlNode* f : FindAll(AElement, "FurtherIdentification")) {
    const QString type = Attr(f, "IdentificationType");
    // The legal registration is a single value, so a second "FN" entry would replace the first.
    // The other types are collected in the list.
    if (type == u"FN") AParty.LegalRegistration = TeiId::Create(f->Text(), QString());
    else if (type == u"GLN") AParty.Identifiers.push_back(TeiId::Create(f->Text(), QStringLiteral("0088")));
    else if (type == u"Other") AParty.Identifiers.push_back(TeiId::Create(f->Text(), QString()));
    else AParty.Identifiers.push_back(TeiId::Create(f->Text(), type));
  }
  AOrderReference = Text(Find(AElement, "OrderReference"), "OrderID");
  if (const TeiXmlNode* a = Find(AElement, "Address")) {
    AParty.Name = Text(a, "Name");
    AParty.TradingName = Text(a, "TradingName");
    AParty.Address.Line1 = Text(a, "Street");
    AParty.Address.City = Text(a, "Town");
    AParty.Address.PostCode = Text(a, "ZIP");
    if (Find(a, "Country")) AParty.Address.CountryCode = CountryOf(a);
    AParty.Contact.Phone = Text(a, "Phone");
    AParty.Contact.Email = Text(a, "Email");
  }
  // Phone and e-mail of the contact are not read here, as the address above has supplied them.
  AParty.Contact.Name = Text(Find(AElement, "Contact"), "Name");
}

// Appends one line to the invoice and fills it from a ListLineItem. The calls from Run follow the
// document, so the order of the lines is kept.
void TEbInterfaceReader::ReadLine(const TeiXmlNode* AElement)
{
  TeiInvoiceLine& line = *FInv.AddLine();
  line.Id = Text(AElement, "PositionNumber");
  // The new line is already in the list, so its size is the 1-based position: the first line
  // without a number gets "1".
  if (line.Id.isEmpty()) line.Id = QString::number(FInv.Lines().size());
  const std::vector<TeiXmlNode*> descriptions = FindAll(AElement, "Description");
  // Told apart by position, as written: the first description is the name, the second the longer
  // text. Further ones are not taken over.
  if (descriptions.size() > 0) line.ItemName = descriptions[0]->Text();
  if (descriptions.size() > 1) line.ItemDescription = descriptions[1]->Text();
  // Every type other than the two named ones counts as the seller's number, also an unknown or
  // missing one. If several entries fall to the same field, the last one stays.
  for (const TeiXmlNode* a : FindAll(AElement, "ArticleNumber")) {
    const QString type = Attr(a, "ArticleNumberType");
    if (type == u"InvoiceRecipientsArticleNumber") line.BuyerItemId = a->Text();
    else if (type == u"GTIN") line.StandardItemId = TeiId::Create(a->Text(), QStringLiteral("0160"));
    else line.SellerItemId = a->Text();
  }
  const TeiXmlNode* quantity = Find(AElement, "Quantity");
  line.Quantity = Number(AElement, "Quantity");
  line.UnitCode = Attr(quantity, "Unit");
  line.NetPrice = Number(AElement, "UnitPrice");
  const QString baseQuantity = Attr(Find(AElement, "UnitPrice"), "BaseQuantity");
  if (!baseQuantity.isEmpty()) {
    line.PriceBaseQuantity = EiDecimalOf(baseQuantity);
    // The attribute has no unit of its own, so the base quantity is taken to be in the unit of the
    // line.
    line.PriceBaseUnitCode = line.UnitCode;
  }
  const TeiXmlNode* details = Find(AElement, "ReductionAndSurchargeListLineItemDetails");
  for (const bool charges : {false, true})
    for (const TeiXmlNode* e : FindAll(details, charges ? "SurchargeListLineItem" : "ReductionListLineItem")) {
      // The base amount is not taken over here. The writer puts a calculated base into the element
      // when the model has none, and the reader could not tell it from a given one.
      auto ac = std::make_unique<TeiAllowanceCharge>();
      ac->IsCharge = charges;
      ac->Percentage = Number(e, "Percentage");
      ac->Amount = Number(e, "Amount");
      ac->Reason = Text(e, "Comment");
      line.AllowanceCharges.push_back(std::move(ac));
    }
  line.OrderLineReference = Text(Find(AElement, "InvoiceRecipientsOrderReference"), "OrderPositionNumber");
  for (const TeiXmlNode* c : FindAll(AElement, "Classification"))
    line.Classifications.push_back(TeiId::Create(c->Text(), Attr(c, "ClassificationSchema")));
  line.Note = Text(AElement, "AdditionalInformation");
  // Takes rate and category; the tax amount of the line has no place in the model and is passed
  // over.
  if (const TeiXmlNode* t = Find(AElement, "TaxItem")) ReadTax(t, line.VatRate, line.VatCategory);
  line.NetAmount = Number(AElement, "LineItemAmount");
}

// The format has no means code, so it is derived from the kind of element found: 59 for direct
// debit, 58 for bank transfer, 48 for card. An invoice written with accounts under another code
// therefore reads back as 58. If several kinds are present, the last one checked sets the code,
// while the data of all of them is kept.
void TEbInterfaceReader::ReadPayment(const TeiXmlNode* AMethod)
{
  if (!AMethod) return;
  TeiPayment& pay = FInv.Payment;
  pay.MeansText = Text(AMethod, "Comment");
  if (const TeiXmlNode* s = Find(AMethod, "SEPADirectDebit")) {
    pay.DebitedAccount = Text(s, "IBAN");
    pay.CreditorId = Text(s, "CreditorID");
    pay.MandateId = Text(s, "MandateReference");
    pay.MeansCode = QStringLiteral("59");
  }
  if (const TeiXmlNode* u = Find(AMethod, "UniversalBankTransaction")) {
    for (const TeiXmlNode* a : FindAll(u, "BeneficiaryAccount")) {
      QString account = Text(a, "IBAN");
      // Falls back to the plain account number for accounts given without IBAN.
      if (account.isEmpty()) account = Text(a, "BankAccountNr");
      // The braces fill the structure by position: account, owner, bank. Reordering its members
      // would mix up the values without an error, as all three are texts.
      pay.CreditTransfers.push_back(TeiCreditTransfer{account, Text(a, "BankAccountOwner"), Text(a, "BIC")});
    }
    pay.RemittanceInfo = Text(u, "PaymentReference");
    pay.MeansCode = QStringLiteral("58");
  }
  if (const TeiXmlNode* c = Find(AMethod, "PaymentCard")) {
    pay.CardPan = Text(c, "PrimaryAccountNumber");
    pay.CardHolder = Text(c, "CardHolderName");
    pay.MeansCode = QStringLiteral("48");
  }
  // The general code is used just when none of the elements above has set a more exact one.
  if (Find(AMethod, "OtherPayment") && pay.MeansCode.isEmpty()) pay.MeansCode = QStringLiteral("ZZZ");
}

// Calculates the sums that Run does not read from the document. Lines of 100.00 and 50.00 with a
// reduction of 10.00 and a surcharge of 5.00 give a line total of 150.00, an allowance total of
// 10.00, a charge total of 5.00 and a net of 145.00. Gross and payable amount are left as read, so
// a document whose totals do not add up still shows this in the model.
void TEbInterfaceReader::CompleteTotals()
{
  TeiDecimal lines = TeiDecimal::Zero();
  for (const auto& l : FInv.Lines()) lines = lines + l->NetAmount.OrZero();
  FInv.LineTotal = lines;
  TeiDecimal net = lines;
  for (const auto& ac : FInv.AllowanceCharges) {
    const TeiDecimal amount = ac->Amount.OrZero();
    // Picks the total by reference, so the addition below changes the invoice itself. OrZero
    // starts an empty total at zero; without any entry of a kind its total stays untouched.
    TeiDecimal& total = ac->IsCharge ? FInv.ChargeTotal : FInv.AllowanceTotal;
    total = total.OrZero() + amount;
    net = ac->IsCharge ? net + amount : net - amount;
  }
  FInv.TaxExclusiveAmount = net;
  TeiDecimal tax = TeiDecimal::Zero();
  // Uses the tax amounts of the breakdown and not those of the lines, whose separate rounding
  // could give a different sum.
  for (const auto& v : FInv.VatBreakdown) tax = tax + v->TaxAmount.OrZero();
  FInv.TaxTotal = tax;
}

// Reads the document from top to bottom and calculates the missing totals at the end. Look-ups go
// by name, so the order of the elements in the document does not matter except among repeated
// ones.
void TEbInterfaceReader::Run(const TeiXmlNode* ARoot)
{
  // The three characters behind the common beginning of the namespace identify the version and are
  // appended to the specification, so the model shows which one was read.
  FInv.Specification = QStringLiteral("ebinterface:") + ARoot->NamespaceURI().mid(EiNsStemEbInterface.size(), 3);
  FInv.TypeCode = EiEbInterfaceTypeCode(Attr(ARoot, "DocumentType"));
  FInv.CurrencyCode = Attr(ARoot, "InvoiceCurrency");
  FInv.Id = Text(ARoot, "InvoiceNumber");
  FInv.IssueDate = Date(ARoot, "InvoiceDate");
  for (const TeiXmlNode* r : FindAll(ARoot, "RelatedDocument"))
    FInv.PrecedingInvoices.push_back(TeiPrecedingInvoice{Text(r, "InvoiceNumber"), Date(r, "InvoiceDate")});
  // Used just when no related document was found; otherwise the cancelled invoice, which the
  // writer lists in both places, would be entered twice.
  if (FInv.PrecedingInvoices.empty())
    if (const TeiXmlNode* c = Find(ARoot, "CancelledOriginalDocument"))
      FInv.PrecedingInvoices.push_back(TeiPrecedingInvoice{Text(c, "InvoiceNumber"), Date(c, "InvoiceDate")});

  if (const TeiXmlNode* d = Find(ARoot, "Delivery")) {
    FInv.DespatchAdviceReference = Text(d, "DeliveryID");
    FInv.ActualDeliveryDate = Date(d, "Date");
    // Read independently of the date, so a document that has both fills both.
    if (const TeiXmlNode* p = Find(d, "Period")) {
      FInv.PeriodStart = Date(p, "FromDate");
      FInv.PeriodEnd = Date(p, "ToDate");
    }
    if (const TeiXmlNode* a = Find(d, "Address")) {
      FInv.DeliverToName = Text(a, "Name");
      FInv.DeliverToAddress.Line1 = Text(a, "Street");
      FInv.DeliverToAddress.City = Text(a, "Town");
      FInv.DeliverToAddress.PostCode = Text(a, "ZIP");
      if (Find(a, "Country")) FInv.DeliverToAddress.CountryCode = CountryOf(a);
    }
  }
  ReadParty(Find(ARoot, "Biller"), FInv.Seller, FInv.SalesOrderReference);
  const TeiXmlNode* recipient = Find(ARoot, "InvoiceRecipient");
  ReadParty(recipient, FInv.Buyer, FInv.PurchaseOrderReference);
  FInv.BuyerAccountingReference = Text(recipient, "AccountingArea");

  // A document can contain several item lists. Their lines are put one after the other into the
  // single list of the invoice, so the grouping is lost but the order is kept.
  for (const TeiXmlNode* list : FindAll(Find(ARoot, "Details"), "ItemList"))
    for (const TeiXmlNode* item : FindAll(list, "ListLineItem")) ReadLine(item);

  const TeiXmlNode* details = Find(ARoot, "ReductionAndSurchargeDetails");
  for (const bool charges : {false, true})
    for (const TeiXmlNode* e : FindAll(details, charges ? "Surcharge" : "Reduction")) {
      TeiAllowanceCharge& ac = *FInv.AddAllowanceCharge(charges);
      ac.BaseAmount = Number(e, "BaseAmount");
      ac.Percentage = Number(e, "Percentage");
      ac.Amount = Number(e, "Amount");
      ac.Reason = Text(e, "Comment");
      if (const TeiXmlNode* t = Find(e, "TaxItem")) ReadTax(t, ac.VatRate, ac.VatCategory);
      // A base says nothing without a percentage, and the writer fills it with the line total when
      // the model has none. A reduction of 10.00 written with the base 100.00 but without
      // percentage thus comes back as it was, without base. The percentage has to be read before
      // this check.
      if (!ac.Percentage.HasValue()) ac.BaseAmount = TeiDecimal();
    }
  for (const TeiXmlNode* t : FindAll(Find(ARoot, "Tax"), "TaxItem")) {
    TeiVatBreakdown& v = *FInv.AddVat();
    v.TaxableAmount = Number(t, "TaxableAmount");
    ReadTax(t, v.Rate, v.Category);
    v.TaxAmount = Number(t, "TaxAmount");
    // The comment holds reason and code as one text; it is not split, so ExemptionCode stays
    // unset.
    v.ExemptionReason = Text(t, "Comment");
  }
  FInv.TaxInclusiveAmount = Number(ARoot, "TotalGrossAmount");
  FInv.PrepaidAmount = Number(ARoot, "PrepaidAmount");
  FInv.RoundingAmount = Number(ARoot, "RoundingAmount");
  FInv.PayableAmount = Number(ARoot, "PayableAmount");
  ReadPayment(Find(ARoot, "PaymentMethod"));
  if (const TeiXmlNode* c = Find(ARoot, "PaymentConditions")) {
    FInv.DueDate = Date(c, "DueDate");
    FInv.PaymentTermsText = Text(c, "Comment");
    for (const TeiXmlNode* d : FindAll(c, "Discount")) {
      TeiPaymentTerm term;
      // The date until which the discount applies is kept as the due date of the term, as
      // WritePayment expects it.
      term.DueDate = Date(d, "PaymentDate");
      term.DiscountBase = Number(d, "BaseAmount");
      term.DiscountPercent = Number(d, "Percentage");
      term.DiscountAmount = Number(d, "Amount");
      FInv.PaymentTerms.push_back(term);
    }
  }
  // Reverses the joining in the writer. Empty pieces are dropped, so a missing comment or a blank
  // line creates no note.
  for (const QString& piece : Text(ARoot, "Comment").split(u'\n'))
    if (!piece.isEmpty()) FInv.AddNote(piece, QString());
  // Has to come last, since it adds up the lines, allowances, charges and tax entries read above.
  CompleteTotals();
}

}  // namespace

// Throws EeiXmlError for a document that is not ebInterface, instead of returning an empty
// invoice. On success the caller owns the result, which holds no reference to the document's
// reader.
std::unique_ptr<TeiInvoice> EiReadEbInterface(const TeiXmlDocument& ADocument)
{
  // This check also guarantees that there is a root, which the lines below use without testing it.
  if (!EiIsEbInterface(&ADocument)) throw EeiXmlError(QStringLiteral("Keine ebInterface-Datei"));
  // Held by the unique_ptr from the start, so the invoice is released if reading throws.
  auto inv = std::make_unique<TeiInvoice>();
  TEbInterfaceReader(ADocument.Root()->NamespaceURI(), *inv).Run(ADocument.Root());
  return inv;
}
