// ISDOC 6.0.2: code maps, the writer and the reader. Every element is in the ISDOC namespace,
// declared as the default namespace of the root.
#include "einvoice/national/ombEInvoice.Isdoc.h"

#include "einvoice/model/ombEInvoice.Countries.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.Formats.h"

#include <QUuid>

namespace {
// Converts invoices between the program's model and an ISDOC XML tree, in both directions. For
// writing, EiWriteIsdoc hands one invoice to a TIsdocWriter, whose Run builds the tree from the
// top down and reports some losses to the warnings list. For reading, EiReadIsdoc checks the root,
// then a TIsdocReader bound to the root's own namespace fills a new invoice. Document-level
// allowances and charges travel as marked invoice lines, so the line code on both sides must agree
// on the mark. The code maps fold several codes into one, so a round trip can change codes.
const QString kNsStem = QStringLiteral("http://isdoc.cz/namespace/");
// Prefix of the Note that tells an allowance or charge from a real line. The writer may add a
// colon and the reason code, and the reader matches by prefix, so a changed text would turn
// entries in existing files into ordinary lines.
const QString kAllowanceChargeMark = QStringLiteral("ombEInvoice:AllowanceCharge");
}  // namespace

// ---------------------------------------------------------------------------------------------
// Code maps

QString EiIsdocDocumentType(const QString& ATypeCode)
{
  // Tested first, so every code EiIsCreditNoteCode accepts becomes "2". Codes matching no test, an
  // empty one included, fall through to "1".
  if (EiIsCreditNoteCode(ATypeCode)) return QStringLiteral("2");
  if (ATypeCode == u"383") return QStringLiteral("3");
  if (ATypeCode == u"386") return QStringLiteral("4");
  return QStringLiteral("1");
}

// Not an exact inverse of EiIsdocDocumentType: all credit note codes come back as 381, and "5" is
// read as 386, which would be written again as "4". Unknown or empty types give 380.
QString EiIsdocTypeCode(const QString& ADocumentType)
{
  if (ADocumentType == u"2") return QStringLiteral("381");
  if (ADocumentType == u"3") return QStringLiteral("383");
  if (ADocumentType == u"4" || ADocumentType == u"5") return QStringLiteral("386");
  return QStringLiteral("380");
}

// Codes in the list pass unchanged, 54 and 55 merge into 48, and 59 becomes 49. Anything else ends
// as 42, so 30 and 58 can no longer be told apart in the file.
QString EiIsdocPaymentMeans(const QString& AMeansCode)
{
  static const char* const kSame[] = {"10", "20", "31", "48", "49", "97"};
  for (const char* c : kSame)
    if (AMeansCode == QLatin1StringView(c)) return AMeansCode;
  if (AMeansCode == u"54" || AMeansCode == u"55") return QStringLiteral("48");
  if (AMeansCode == u"59") return QStringLiteral("49");
  return QStringLiteral("42");
}

// Picks one model code for each merged ISDOC code: a 30 written as 42 returns as 58. Because 49
// maps to 59 it is missing from the list below, unlike in EiIsdocPaymentMeans. Unknown or empty
// input gives ZZZ, which the writer would turn into 42.
QString EiIsdocMeansCode(const QString& APaymentMeans)
{
  if (APaymentMeans == u"42") return QStringLiteral("58");
  if (APaymentMeans == u"49") return QStringLiteral("59");
  static const char* const kSame[] = {"10", "20", "31", "48", "97"};
  for (const char* c : kSame)
    if (APaymentMeans == QLatin1StringView(c)) return APaymentMeans;
  return QStringLiteral("ZZZ");
}

// Splits at the last blank, and only when a digit follows it: "Long Street 12a" gives "Long
// Street" and "12a". "Long Street 12 a" stays whole with an empty number, since its last word
// starts with a letter. Trimming first keeps a trailing blank from being taken for the split
// point.
std::pair<QString, QString> EiIsdocStreet(const QString& ALine1)
{
  const QString line = ALine1.trimmed();
  const qsizetype blank = line.lastIndexOf(u' ');
  if (blank >= 0 && blank + 1 < line.size() && line[blank + 1] >= u'0' && line[blank + 1] <= u'9')
    return {line.left(blank), line.mid(blank + 1)};
  return {line, QString()};
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// Amount, Price and Plain write a missing value as zero, so they suit fields that must hold a
// number. Where absence matters, the caller has to test HasValue first, as Run does for the
// rounding amount.
QString Amount(const TeiDecimal& AValue) { return AValue.OrZero().Round(2).ToString(); }
QString Price(const TeiDecimal& AValue) { return AValue.OrZero().Round(4).ToString(); }
QString Plain(const TeiDecimal& AValue) { return AValue.OrZero().ToString(); }
// Only E and O count as not applicable. The reader sees just this flag and the rate, so at a zero
// rate O comes back as E, and other categories come back as Z.
QString Applicable(const QString& ACategory)
{
  return ACategory == u"E" || ACategory == u"O" ? QStringLiteral("false") : QStringLiteral("true");
}

// Keeps a reference to the invoice and the caller's list pointer, so both must outlive the writer.
// EiWriteIsdoc uses it as a temporary for a single Run.
class TIsdocWriter {
public:
  TIsdocWriter(const TeiInvoice& AInvoice, QStringList* AWarnings) : FInv(AInvoice), FWarnings(AWarnings) {}
  std::unique_ptr<TeiXmlDocument> Run();

private:
  const TeiInvoice& FInv;
  QStringList* FWarnings;

  void Warn(const QString& AText) { EiAddNote(FWarnings, AText); }
  static TeiXmlNode* Add(TeiXmlNode* AParent, const char* AName) { return AParent->Add(EiNsIsdoc6, QString::fromLatin1(AName)); }
  static TeiXmlNode* Text(TeiXmlNode* AParent, const char* AName, const QString& AText)
  {
    return AParent->AddText(EiNsIsdoc6, QString::fromLatin1(AName), AText);
  }
  // Written even when the text is empty.
  static TeiXmlNode* Required(TeiXmlNode* AParent, const char* AName, const QString& AText)
  {
    // Creates the node first and sets the text afterwards, so the element exists whatever the text
    // is. Returning the node lets callers chain an attribute, as the quantity does with unitCode.
    TeiXmlNode* node = Add(AParent, AName);
    node->SetText(AText);
    return node;
  }
  static void WriteParty(TeiXmlNode* AParent, const TeiParty& AParty);
  static void WriteAddress(TeiXmlNode* AParty, const TeiAddress& AAddress);
  static void WriteAmounts(TeiXmlNode* ALine, const TeiDecimal& ANet, const TeiDecimal& APrice, const TeiDecimal& ARate,
                           const QString& ACategory);
  void WriteLine(TeiXmlNode* ALines, const TeiInvoiceLine& ALine, int ANumber);
  void WriteAllowanceCharge(TeiXmlNode* ALines, const TeiAllowanceCharge& AEntry, int ANumber);
  void WritePayment(TeiXmlNode* ARoot);
};

void TIsdocWriter::WriteAddress(TeiXmlNode* AParty, const TeiAddress& AAddress)
{
  TeiXmlNode* a = Add(AParty, "PostalAddress");
  // Street and number are split here and joined again with a blank by ReadAddress. The country
  // name is looked up from the code and is not read back.
  const auto [street, number] = EiIsdocStreet(AAddress.Line1);
  Required(a, "StreetName", street);
  Required(a, "BuildingNumber", number);
  Required(a, "CityName", AAddress.City);
  Required(a, "PostalZone", AAddress.PostCode);
  TeiXmlNode* country = Add(a, "Country");
  Required(country, "IdentificationCode", AAddress.CountryCode);
  Required(country, "Name", EiCountryName(AAddress.CountryCode));
}

void TIsdocWriter::WriteParty(TeiXmlNode* AParent, const TeiParty& AParty)
{
  TeiXmlNode* p = Add(AParent, "Party");
  // The legal registration wins, and the first other identifier only fills in when it is empty.
  // The reader stores whatever it finds here as the legal registration, so a fallback identifier
  // changes its role on a round trip.
  const QString id = AParty.LegalRegistration.Value.isEmpty() ? AParty.FirstIdentifier().Value : AParty.LegalRegistration.Value;
  Required(Add(p, "PartyIdentification"), "ID", id);
  Text(Add(p, "PartyName"), "Name", AParty.Name);
  WriteAddress(p, AParty.Address);
  if (!AParty.VatId.isEmpty()) {
    TeiXmlNode* scheme = Add(p, "PartyTaxScheme");
    Text(scheme, "CompanyID", AParty.VatId);
    Text(scheme, "TaxScheme", QStringLiteral("VAT"));
  }
  if (!AParty.Contact.IsEmpty()) {
    TeiXmlNode* c = Add(p, "Contact");
    Text(c, "Name", AParty.Contact.Name);
    Text(c, "Telephone", AParty.Contact.Phone);
    Text(c, "ElectronicMail", AParty.Contact.Email);
  }
}

void TIsdocWriter::WriteAmounts(TeiXmlNode* ALine, const TeiDecimal& ANet, const TeiDecimal& APrice,
                                const TeiDecimal& ARate, const QString& ACategory)
{
  // The tax is worked out per line and rounded to 2 decimals: net 100 at 21 percent gives tax 21
  // and 121 inclusive. The inclusive unit price comes from the unit price, not from the line
  // total, so a price of 10 gives 12.1, and quantity times that price may differ from the
  // inclusive amount by rounding.
  const TeiDecimal net = ANet.OrZero(), rate = ARate.OrZero();
  const TeiDecimal tax = (net * rate).Divide(TeiDecimal(100), 2);
  Text(ALine, "LineExtensionAmount", Amount(net));
  Text(ALine, "LineExtensionAmountTaxInclusive", Amount(net + tax));
  Text(ALine, "LineExtensionTaxAmount", Amount(tax));
  Text(ALine, "UnitPrice", Price(APrice));
  Text(ALine, "UnitPriceTaxInclusive", Price((APrice.OrZero() * (TeiDecimal(100) + rate)).Divide(TeiDecimal(100), 4)));
  TeiXmlNode* cat = Add(ALine, "ClassifiedTaxCategory");
  Text(cat, "Percent", Plain(rate));
  Text(cat, "VATCalculationMethod", QStringLiteral("0"));
  Text(cat, "VATApplicable", Applicable(ACategory));
}

void TIsdocWriter::WriteLine(TeiXmlNode* ALines, const TeiInvoiceLine& ALine, int ANumber)
{
  // The ID is the running number passed in, not the line's own Id. It therefore stays unique when
  // allowances are appended after the lines.
  TeiXmlNode* l = Add(ALines, "InvoiceLine");
  Text(l, "ID", QString::number(ANumber));
  // The "O1" points to the OrderReference that Run creates only when the invoice has a purchase
  // order reference. Without the second condition the line would refer to an id that is not in the
  // document.
  if (!ALine.OrderLineReference.isEmpty() && !FInv.PurchaseOrderReference.isEmpty()) {
    TeiXmlNode* ref = Add(l, "OrderReference");
    ref->SetAttr(QStringLiteral("ref"), QStringLiteral("O1"));
    Text(ref, "LineID", ALine.OrderLineReference);
  }
  Required(l, "InvoicedQuantity", Plain(ALine.Quantity))->SetAttr(QStringLiteral("unitCode"), ALine.UnitCode);
  TeiDecimal price = ALine.NetPrice.OrZero();
  // Brings the price down to a single unit: 25 per 100 pieces becomes 0.25. A missing or zero base
  // quantity leaves the net price as it is and avoids a division by zero.
  if (ALine.PriceBaseQuantity.HasValue() && !ALine.PriceBaseQuantity.IsZero())
    price = ALine.NetPrice.OrZero().Divide(ALine.PriceBaseQuantity, 4);
  if (!ALine.AllowanceCharges.empty()) {
    Warn(QStringLiteral("Positionsrabatte werden in ISDOC in den Einheitspreis eingerechnet."));
    // The net amount already contains the line's allowances and charges, so dividing it by the
    // quantity spreads them over the units: net 90 for 4 pieces gives 22.5. This replaces the
    // price worked out above, which stays when the quantity is zero.
    if (!ALine.Quantity.IsZero()) price = ALine.NetAmount.OrZero().Divide(ALine.Quantity.Abs(), 4);
  }
  if (!ALine.SubLines.empty()) Warn(QStringLiteral("Unterpositionen werden in ISDOC nicht abgebildet."));
  WriteAmounts(l, ALine.NetAmount, price, ALine.VatRate, ALine.VatCategory);
  Text(l, "Note", ALine.Note);
  TeiXmlNode* item = Add(l, "Item");
  // Name and description share one element, parted by a line feed, and ReadLine splits at the
  // first one. With an empty name the trim removes the leading line feed, so the description is
  // then read back as the name.
  QString description = ALine.ItemName;
  if (!ALine.ItemDescription.isEmpty()) description += u'\n' + ALine.ItemDescription;
  Text(item, "Description", description.trimmed());
  // Only the value is written, without its scheme. The reader puts a fixed scheme in its place.
  if (!ALine.StandardItemId.Value.isEmpty()) Text(Add(item, "CatalogueItemIdentification"), "ID", ALine.StandardItemId.Value);
  if (!ALine.SellerItemId.isEmpty()) Text(Add(item, "SellersItemIdentification"), "ID", ALine.SellerItemId);
  if (!ALine.BuyerItemId.isEmpty()) Text(Add(item, "BuyersItemIdentification"), "ID", ALine.BuyerItemId);
}

void TIsdocWriter::WriteAllowanceCharge(TeiXmlNode* ALines, const TeiAllowanceCharge& AEntry, int ANumber)
{
  TeiXmlNode* l = Add(ALines, "InvoiceLine");
  Text(l, "ID", QString::number(ANumber));
  Required(l, "InvoicedQuantity", QStringLiteral("1"))->SetAttr(QStringLiteral("unitCode"), QStringLiteral("C62"));
  // The sign carries the kind of entry: an allowance of 10 becomes a line of -10, a charge of 10 a
  // line of 10. Quantity 1 lets the same figure serve as net amount and unit price.
  const TeiDecimal amount = AEntry.IsCharge ? AEntry.Amount.OrZero() : AEntry.Amount.OrZero().Negate();
  WriteAmounts(l, amount, amount, AEntry.VatRate, AEntry.VatCategory);
  // With reason code 95 the note reads "ombEInvoice:AllowanceCharge:95"; without a code it is the
  // mark alone. ReadLine relies on exactly this form.
  QString note = kAllowanceChargeMark;
  if (!AEntry.ReasonCode.isEmpty()) note += u':' + AEntry.ReasonCode;
  Text(l, "Note", note);
  QString reason = AEntry.Reason;
  // The default word gives the line a description. On reading it becomes the entry's reason, as if
  // it had been entered.
  if (reason.isEmpty()) reason = AEntry.IsCharge ? QStringLiteral("Zuschlag") : QStringLiteral("Abschlag");
  Text(Add(l, "Item"), "Description", reason);
}

void TIsdocWriter::WritePayment(TeiXmlNode* ARoot)
{
  const TeiPayment& pay = FInv.Payment;
  // Without a means code the whole payment block is left out, bank details and due date included.
  if (pay.MeansCode.isEmpty()) return;
  TeiXmlNode* p = Add(Add(ARoot, "PaymentMeans"), "Payment");
  Text(p, "PaidAmount", Amount(FInv.PayableAmount));
  Text(p, "PaymentMeansCode", EiIsdocPaymentMeans(pay.MeansCode));
  // The due date sits inside Details, which is written only with a bank account. A missing account
  // therefore ends the block here, with a warning if a due date is lost.
  if (pay.CreditTransfers.empty()) {
    if (FInv.DueDate != 0) Warn(QStringLiteral("ISDOC: Fälligkeit nur zusammen mit Bankverbindung darstellbar."));
    return;
  }
  // Only the first credit transfer is written; further ones are left out.
  const TeiCreditTransfer& t = pay.CreditTransfers.front();
  TeiXmlNode* d = Add(p, "Details");
  // Falls back to the issue date so that the element is filled. ReadPayment takes the bank details
  // only when it finds this element, and would then return the issue date as the due date.
  Text(d, "PaymentDueDate", EiDateToIso(FInv.DueDate != 0 ? FInv.DueDate : FInv.IssueDate));
  Required(d, "ID", t.AccountId);
  Required(d, "BankCode", QString());
  Required(d, "Name", t.AccountName);
  Required(d, "IBAN", t.AccountId);
  Required(d, "BIC", t.ServiceProviderId);
  // Takes the first 10 digits of the remittance text and drops everything else: "Invoice
  // 2024-00123" becomes "202400123". The original text cannot be recovered on reading.
  QString symbol;
  for (const QChar c : pay.RemittanceInfo)
    if (c >= u'0' && c <= u'9' && symbol.size() < 10) symbol += c;
  Text(d, "VariableSymbol", symbol);
}

// Elements land in the document in the order of these calls, so a moved block changes the message.
// The ids O1, D1, P1 and C1 are fixed here; WriteLine depends on O1.
std::unique_ptr<TeiXmlDocument> TIsdocWriter::Run()
{
  auto doc = std::make_unique<TeiXmlDocument>();
  doc->DeclarePrefix(QString(), EiNsIsdoc6);
  TeiXmlNode* root = doc->CreateRoot(EiNsIsdoc6, QStringLiteral("Invoice"));
  root->SetAttr(QStringLiteral("version"), QStringLiteral("6.0.2"));
  Text(root, "DocumentType", EiIsdocDocumentType(FInv.TypeCode));
  Text(root, "ID", FInv.Id);
  // The reader stores the document's UUID under the same key, so an invoice that was read keeps
  // its identity when written again. Without it each call draws a new random one, and two writes
  // of the same invoice differ.
  QString uuid = FInv.Extensions.value(QStringLiteral("CZ.UUID"));
  if (uuid.isEmpty()) uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  Text(root, "UUID", uuid);
  Text(root, "IssueDate", EiDateToIso(FInv.IssueDate));
  // First choice is the tax point date, then the delivery date, then the issue date; 0 stands for
  // no date.
  double taxPoint = FInv.TaxPointDate != 0 ? FInv.TaxPointDate : FInv.ActualDeliveryDate;
  if (taxPoint == 0) taxPoint = FInv.IssueDate;
  Text(root, "TaxPointDate", EiDateToIso(taxPoint));
  Text(root, "VATApplicable", FInv.Seller.VatId.isEmpty() ? QStringLiteral("false") : QStringLiteral("true"));
  Required(root, "ElectronicPossibilityAgreementReference", QString());
  QString notes;
  // Notes are joined with line feeds and the reader makes one note of each non-empty line, so a
  // note of two lines comes back as two notes.
  for (const TeiNote& n : FInv.Notes) {
    if (!notes.isEmpty()) notes += u'\n';
    notes += n.Text;
  }
  Text(root, "Note", notes);
  Text(root, "LocalCurrencyCode", FInv.CurrencyCode);
  // The invoice currency is written as the local currency, so both rates are 1 and no amount is
  // converted.
  Text(root, "CurrRate", QStringLiteral("1"));
  Text(root, "RefCurrRate", QStringLiteral("1"));
  WriteParty(Add(root, "AccountingSupplierParty"), FInv.Seller);
  WriteParty(Add(root, "AccountingCustomerParty"), FInv.Buyer);
  if (!FInv.PurchaseOrderReference.isEmpty()) {
    TeiXmlNode* o = Add(Add(root, "OrderReferences"), "OrderReference");
    o->SetAttr(QStringLiteral("id"), QStringLiteral("O1"));
    // Repeats the purchase order number when there is no sales order. The reader compares the two
    // ids and drops the repeated one.
    Text(o, "SalesOrderID", FInv.SalesOrderReference.isEmpty() ? FInv.PurchaseOrderReference : FInv.SalesOrderReference);
    Text(o, "ExternalOrderID", FInv.PurchaseOrderReference);
  }
  if (!FInv.DespatchAdviceReference.isEmpty()) {
    TeiXmlNode* d = Add(Add(root, "DeliveryNoteReferences"), "DeliveryNoteReference");
    d->SetAttr(QStringLiteral("id"), QStringLiteral("D1"));
    Text(d, "ID", FInv.DespatchAdviceReference);
  }
  if (!FInv.PrecedingInvoices.empty()) {
    TeiXmlNode* refs = Add(root, "OriginalDocumentReferences");
    int n = 0;
    for (const TeiPrecedingInvoice& p : FInv.PrecedingInvoices) {
      TeiXmlNode* r = Add(refs, "OriginalDocumentReference");
      r->SetAttr(QStringLiteral("id"), QStringLiteral("P") + QString::number(++n));
      Text(r, "ID", p.Id);
      Text(r, "IssueDate", EiDateToIso(p.IssueDate));
    }
  }
  if (!FInv.ContractReference.isEmpty()) {
    TeiXmlNode* c = Add(Add(root, "ContractReferences"), "ContractReference");
    c->SetAttr(QStringLiteral("id"), QStringLiteral("C1"));
    Text(c, "ID", FInv.ContractReference);
    Text(c, "IssueDate", EiDateToIso(FInv.IssueDate));
  }
  if (!FInv.DeliverToAddress.IsEmpty()) {
    TeiXmlNode* p = Add(Add(root, "Delivery"), "Party");
    Required(Add(p, "PartyIdentification"), "ID", QString());
    Text(Add(p, "PartyName"), "Name", FInv.DeliverToName.isEmpty() ? FInv.Buyer.Name : FInv.DeliverToName);
    WriteAddress(p, FInv.DeliverToAddress);
  }
  TeiXmlNode* lines = Add(root, "InvoiceLines");
  // One counter serves both loops, so IDs do not repeat: after three lines the first allowance or
  // charge gets 4.
  int number = 0;
  for (const auto& l : FInv.Lines()) WriteLine(lines, *l, ++number);
  for (const auto& ac : FInv.AllowanceCharges) WriteAllowanceCharge(lines, *ac, ++number);
  TeiXmlNode* taxTotal = Add(root, "TaxTotal");
  for (const auto& v : FInv.VatBreakdown) {
    TeiXmlNode* s = Add(taxTotal, "TaxSubTotal");
    const QString inclusive = Amount(v->TaxableAmount.OrZero() + v->TaxAmount.OrZero());
    Text(s, "TaxableAmount", Amount(v->TaxableAmount));
    Text(s, "TaxAmount", Amount(v->TaxAmount));
    Text(s, "TaxInclusiveAmount", inclusive);
    // No tax is treated as already claimed on deposits, so these amounts are 0 and the differences
    // below equal the full amounts. The totals further down follow the same rule, and prepayments
    // appear only as PaidDepositsAmount.
    Text(s, "AlreadyClaimedTaxableAmount", QStringLiteral("0"));
    Text(s, "AlreadyClaimedTaxAmount", QStringLiteral("0"));
    Text(s, "AlreadyClaimedTaxInclusiveAmount", QStringLiteral("0"));
    Text(s, "DifferenceTaxableAmount", Amount(v->TaxableAmount));
    Text(s, "DifferenceTaxAmount", Amount(v->TaxAmount));
    Text(s, "DifferenceTaxInclusiveAmount", inclusive);
    TeiXmlNode* cat = Add(s, "TaxCategory");
    Text(cat, "Percent", Plain(v->Rate));
    Text(cat, "VATApplicable", Applicable(v->Category));
  }
  Text(taxTotal, "TaxAmount", Amount(FInv.TaxTotal));
  TeiXmlNode* m = Add(root, "LegalMonetaryTotal");
  Text(m, "TaxExclusiveAmount", Amount(FInv.TaxExclusiveAmount));
  Text(m, "TaxInclusiveAmount", Amount(FInv.TaxInclusiveAmount));
  Text(m, "AlreadyClaimedTaxExclusiveAmount", QStringLiteral("0"));
  Text(m, "AlreadyClaimedTaxInclusiveAmount", QStringLiteral("0"));
  Text(m, "DifferenceTaxExclusiveAmount", Amount(FInv.TaxExclusiveAmount));
  Text(m, "DifferenceTaxInclusiveAmount", Amount(FInv.TaxInclusiveAmount));
  if (FInv.RoundingAmount.HasValue()) Text(m, "PayableRoundingAmount", Amount(FInv.RoundingAmount));
  Text(m, "PaidDepositsAmount", Amount(FInv.PrepaidAmount));
  Text(m, "PayableAmount", Amount(FInv.PayableAmount));
  WritePayment(root);
  return doc;
}

}  // namespace

std::unique_ptr<TeiXmlDocument> EiWriteIsdoc(const TeiInvoice& AInvoice, QStringList* AWarnings)
{
  return TIsdocWriter(AInvoice, AWarnings).Run();
}

// ---------------------------------------------------------------------------------------------
// Reader

bool EiIsIsdoc(const TeiXmlDocument* ADocument)
{
  // A null document and a document without a root both give false. The namespace is compared by
  // its stem, so any version suffix is accepted.
  const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
  return root && root->LocalName() == u"Invoice" && root->NamespaceURI().startsWith(kNsStem, Qt::CaseInsensitive);
}

namespace {

// Searches in the exact namespace of the document's root, so files whose namespace has another
// version suffix are read by the same code. It holds no other state; results go straight into the
// invoice passed in.
class TIsdocReader {
public:
  explicit TIsdocReader(const QString& ANs) : FNs(ANs) {}
  void Run(const TeiXmlNode* ARoot, TeiInvoice& AInv) const;

private:
  QString FNs;

  // Find, Get and All accept a null node and answer with null, an empty text or an empty list.
  // Nested lookups such as Get(Find(x, "Country"), "IdentificationCode") therefore need no checks
  // of their own.
  const TeiXmlNode* Find(const TeiXmlNode* ANode, const char* AName) const
  {
    return ANode ? ANode->Find(FNs, QString::fromLatin1(AName)) : nullptr;
  }
  QString Get(const TeiXmlNode* ANode, const char* AName) const
  {
    const TeiXmlNode* n = Find(ANode, AName);
    return n ? n->Text() : QString();
  }
  std::vector<TeiXmlNode*> All(const TeiXmlNode* ANode, const char* AName) const
  {
    return ANode ? ANode->FindAll(FNs, QString::fromLatin1(AName)) : std::vector<TeiXmlNode*>();
  }
  TeiDecimal Dec(const TeiXmlNode* ANode, const char* AName) const { return EiDecimalOf(Get(ANode, AName)); }
  // The category is derived, since ISDOC lines carry only rate and flag: a positive rate gives S,
  // otherwise "false" gives E and all else Z. A missing category element thus also gives Z.
  QString Category(const TeiXmlNode* ACategory) const
  {
    if (Dec(ACategory, "Percent").Sign() > 0) return QStringLiteral("S");
    return Get(ACategory, "VATApplicable") == u"false" ? QStringLiteral("E") : QStringLiteral("Z");
  }
  void ReadAddress(const TeiXmlNode* AAddress, TeiAddress& AResult) const
  {
    // The trim removes the blank left over when either street or number is missing.
    AResult.Line1 = (Get(AAddress, "StreetName") + u' ' + Get(AAddress, "BuildingNumber")).trimmed();
    AResult.City = Get(AAddress, "CityName");
    AResult.PostCode = Get(AAddress, "PostalZone");
    AResult.CountryCode = Get(Find(AAddress, "Country"), "IdentificationCode");
  }
  void ReadParty(const TeiXmlNode* AParent, TeiParty& AParty) const;
  void ReadLine(const TeiXmlNode* ALine, TeiInvoice& AInv) const;
  void ReadPayment(const TeiXmlNode* ARoot, TeiInvoice& AInv) const;
};

void TIsdocReader::ReadParty(const TeiXmlNode* AParent, TeiParty& AParty) const
{
  const TeiXmlNode* p = Find(AParent, "Party");
  if (!p) return;
  const QString id = Get(Find(p, "PartyIdentification"), "ID");
  if (!id.isEmpty()) AParty.LegalRegistration = TeiId::Create(id, QString());
  AParty.Name = Get(Find(p, "PartyName"), "Name");
  ReadAddress(Find(p, "PostalAddress"), AParty.Address);
  // When several VAT schemes are present, the last one wins; other tax schemes are ignored.
  for (const TeiXmlNode* s : All(p, "PartyTaxScheme"))
    if (Get(s, "TaxScheme") == u"VAT") AParty.VatId = Get(s, "CompanyID");
  if (const TeiXmlNode* c = Find(p, "Contact")) {
    AParty.Contact.Name = Get(c, "Name");
    AParty.Contact.Phone = Get(c, "Telephone");
    AParty.Contact.Email = Get(c, "ElectronicMail");
  }
}

void TIsdocReader::ReadLine(const TeiXmlNode* ALine, TeiInvoice& AInv) const
{
  const QString note = Get(ALine, "Note");
  const TeiXmlNode* category = Find(ALine, "ClassifiedTaxCategory");
  const TeiXmlNode* item = Find(ALine, "Item");
  // Marked lines become document-level entries and return before AddLine, which keeps them out of
  // the line total that Run sums up later.
  if (note.startsWith(kAllowanceChargeMark)) {
    const TeiDecimal amount = Dec(ALine, "LineExtensionAmount");
    // A positive amount means charge, anything else allowance, and the sign is then removed: -10
    // becomes an allowance of 10. A missing amount stays missing rather than turning into zero.
    TeiAllowanceCharge* ac = AInv.AddAllowanceCharge(amount.Sign() > 0);
    ac->Amount = amount.HasValue() ? amount.Abs() : amount;
    ac->Reason = Get(item, "Description");
    // Skips the mark and the colon after it. The mark alone, or with nothing behind the colon,
    // leaves the reason code empty.
    if (note.size() > kAllowanceChargeMark.size() + 1) ac->ReasonCode = note.mid(kAllowanceChargeMark.size() + 1);
    ac->VatRate = Dec(category, "Percent");
    ac->VatCategory = Category(category);
    return;
  }
  TeiInvoiceLine* l = AInv.AddLine();
  l->Id = Get(ALine, "ID");
  l->OrderLineReference = Get(Find(ALine, "OrderReference"), "LineID");
  if (const TeiXmlNode* q = Find(ALine, "InvoicedQuantity")) {
    l->Quantity = EiDecimalOf(q->Text());
    l->UnitCode = q->Attr(QStringLiteral("unitCode"));
  } else {
    // Applies only when the quantity element is absent; a present one is taken as it stands. The
    // unit falls back to C62 in both cases.
    l->Quantity = TeiDecimal(1);
  }
  if (l->UnitCode.isEmpty()) l->UnitCode = QStringLiteral("C62");
  l->NetAmount = Dec(ALine, "LineExtensionAmount");
  l->NetPrice = Dec(ALine, "UnitPrice");
  l->VatRate = Dec(category, "Percent");
  l->VatCategory = Category(category);
  l->Note = note;
  if (item) {
    const QString description = Get(item, "Description");
    const qsizetype lf = description.indexOf(u'\n');
    l->ItemName = lf >= 0 ? description.left(lf) : description;
    if (lf >= 0) l->ItemDescription = description.mid(lf + 1);
    const QString standard = Get(Find(item, "CatalogueItemIdentification"), "ID");
    if (!standard.isEmpty()) l->StandardItemId = TeiId::Create(standard, QStringLiteral("0160"));
    l->SellerItemId = Get(Find(item, "SellersItemIdentification"), "ID");
    l->BuyerItemId = Get(Find(item, "BuyersItemIdentification"), "ID");
  }
}

void TIsdocReader::ReadPayment(const TeiXmlNode* ARoot, TeiInvoice& AInv) const
{
  const TeiXmlNode* p = Find(Find(ARoot, "PaymentMeans"), "Payment");
  if (!p) return;
  AInv.Payment.MeansCode = EiIsdocMeansCode(Get(p, "PaymentMeansCode"));
  const TeiXmlNode* d = Find(p, "Details");
  const TeiXmlNode* due = Find(d, "PaymentDueDate");
  // Also covers a missing Details, because Find passes null through. The means code is kept, but
  // no credit transfer is added.
  if (!due) return;
  AInv.DueDate = EiIsoToDate(due->Text());
  TeiCreditTransfer t;
  t.AccountId = Get(d, "IBAN");
  // The writer puts the account into both elements; files with an empty IBAN still yield the
  // account from ID.
  if (t.AccountId.isEmpty()) t.AccountId = Get(d, "ID");
  t.AccountName = Get(d, "Name");
  t.ServiceProviderId = Get(d, "BIC");
  AInv.Payment.CreditTransfers.push_back(t);
  AInv.Payment.RemittanceInfo = Get(d, "VariableSymbol");
}

void TIsdocReader::Run(const TeiXmlNode* ARoot, TeiInvoice& AInv) const
{
  AInv.Specification = QStringLiteral("isdoc:") + ARoot->Attr(QStringLiteral("version"));
  AInv.TypeCode = EiIsdocTypeCode(Get(ARoot, "DocumentType"));
  AInv.Id = Get(ARoot, "ID");
  AInv.Extensions.insert(QStringLiteral("CZ.UUID"), Get(ARoot, "UUID"));
  AInv.IssueDate = EiIsoToDate(Get(ARoot, "IssueDate"));
  AInv.TaxPointDate = EiIsoToDate(Get(ARoot, "TaxPointDate"));
  // Undoes the writer's fallback, so a tax point equal to the issue date is read as not given.
  if (AInv.TaxPointDate == AInv.IssueDate) AInv.TaxPointDate = 0;
  for (const QString& part : Get(ARoot, "Note").split(u'\n'))
    if (!part.isEmpty()) AInv.AddNote(part, QString());
  AInv.CurrencyCode = Get(ARoot, "LocalCurrencyCode");
  const QString foreign = Get(ARoot, "ForeignCurrencyCode");
  if (!foreign.isEmpty()) AInv.CurrencyCode = foreign;
  ReadParty(Find(ARoot, "AccountingSupplierParty"), AInv.Seller);
  ReadParty(Find(ARoot, "AccountingCustomerParty"), AInv.Buyer);

  if (const TeiXmlNode* o = Find(Find(ARoot, "OrderReferences"), "OrderReference")) {
    AInv.PurchaseOrderReference = Get(o, "ExternalOrderID");
    const QString sales = Get(o, "SalesOrderID");
    // Equal ids mean the writer repeated the purchase order, so the sales order stays empty. If
    // only a sales order id is present, it fills both references.
    if (sales != AInv.PurchaseOrderReference) AInv.SalesOrderReference = sales;
    if (AInv.PurchaseOrderReference.isEmpty()) AInv.PurchaseOrderReference = sales;
  }
  AInv.DespatchAdviceReference = Get(Find(Find(ARoot, "DeliveryNoteReferences"), "DeliveryNoteReference"), "ID");
  for (const TeiXmlNode* r : All(Find(ARoot, "OriginalDocumentReferences"), "OriginalDocumentReference"))
    AInv.PrecedingInvoices.push_back(TeiPrecedingInvoice{Get(r, "ID"), EiIsoToDate(Get(r, "IssueDate"))});
  AInv.ContractReference = Get(Find(Find(ARoot, "ContractReferences"), "ContractReference"), "ID");
  if (const TeiXmlNode* d = Find(Find(ARoot, "Delivery"), "Party")) {
    AInv.DeliverToName = Get(Find(d, "PartyName"), "Name");
    ReadAddress(Find(d, "PostalAddress"), AInv.DeliverToAddress);
  }

  for (const TeiXmlNode* l : All(Find(ARoot, "InvoiceLines"), "InvoiceLine")) ReadLine(l, AInv);

  const TeiXmlNode* taxTotal = Find(ARoot, "TaxTotal");
  TeiDecimal rateTax = TeiDecimal::Zero();
  bool claimed = false;
  for (const TeiXmlNode* s : All(taxTotal, "TaxSubTotal")) {
    const TeiDecimal already = Dec(s, "AlreadyClaimedTaxAmount");
    // A single subtotal with a non-zero claimed tax switches the source of the VAT total. With tax
    // 210, of which 100 is already claimed, a document total of 110 is passed over and 210 is
    // kept.
    claimed = claimed || (already.HasValue() && !already.IsZero());
    TeiVatBreakdown* v = AInv.AddVat();
    const TeiXmlNode* cat = Find(s, "TaxCategory");
    v->TaxableAmount = Dec(s, "TaxableAmount");
    v->TaxAmount = Dec(s, "TaxAmount");
    v->Rate = Dec(cat, "Percent");
    v->Category = Category(cat);
    // Fills in a fixed reason for E and Z, as none is read from the document.
    if (v->Category != u"S") v->ExemptionReason = QStringLiteral("ISDOC: ohne Steuer");
    rateTax = rateTax + v->TaxAmount.OrZero();
  }
  // ISDOC's total is the tax left after deposits already taxed; the invoice's VAT total is the
  // sum over the rates, which its gross amount holds.
  AInv.TaxTotal = claimed ? rateTax : Dec(taxTotal, "TaxAmount");
  const TeiXmlNode* m = Find(ARoot, "LegalMonetaryTotal");
  AInv.TaxExclusiveAmount = Dec(m, "TaxExclusiveAmount");
  AInv.TaxInclusiveAmount = Dec(m, "TaxInclusiveAmount");
  AInv.RoundingAmount = Dec(m, "PayableRoundingAmount");
  AInv.PrepaidAmount = Dec(m, "PaidDepositsAmount");
  // The writer puts 0 here even when nothing was prepaid, so zero is read back as no value.
  if (AInv.PrepaidAmount.IsZero()) AInv.PrepaidAmount = TeiDecimal();
  AInv.PayableAmount = Dec(m, "PayableAmount");

  // Needs the lines and allowances read above. Lines of 100 and 50 with an allowance of 10 give a
  // line total of 150 and an allowance total of 10. A total without entries is left untouched.
  AInv.LineTotal = TeiDecimal::Zero();
  for (const auto& l : AInv.Lines()) AInv.LineTotal = AInv.LineTotal + l->NetAmount.OrZero();
  for (const auto& ac : AInv.AllowanceCharges) {
    TeiDecimal& total = ac->IsCharge ? AInv.ChargeTotal : AInv.AllowanceTotal;
    total = total.OrZero() + ac->Amount.OrZero();
  }
  ReadPayment(ARoot, AInv);
}

}  // namespace

std::unique_ptr<TeiInvoice> EiReadIsdoc(const TeiXmlDocument& ADocument)
{
  // The check also guarantees a root, which the calls below use without testing. It throws before
  // an invoice exists, and a later exception frees the invoice through its unique_ptr.
  if (!EiIsIsdoc(&ADocument)) throw EeiXmlError(QStringLiteral("Keine ISDOC-Datei"));
  auto invoice = std::make_unique<TeiInvoice>();
  TIsdocReader(ADocument.Root()->NamespaceURI()).Run(ADocument.Root(), *invoice);
  return invoice;
}
