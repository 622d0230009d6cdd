// The CII reader: every profile alike, whatever elements are present.
#include "einvoice/xml/ombEInvoice.Cii.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"

#include <QHash>

// Deepest nesting of sub-lines (lines naming a parent line) that a document may build; real
// invoices use two or three levels, and the model's owners free sub-lines recursively.
static constexpr int kEiCiiMaxSubLineDepth = 64;

// A null document and a document without a root both give false, so callers can pass whatever a
// parse produced. Name and namespace must both match; the prefix used in the file plays no part.
bool EiIsCii(const TeiXmlDocument* ADocument)
{
  const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
  return root && root->LocalName() == u"CrossIndustryInvoice" && root->NamespaceURI() == EiNsCiiRsm;
}

namespace {

// Lookups below the root are in the ram namespace and accept a missing node.
TeiXmlNode* Find(const TeiXmlNode* ANode, const QString& AName) { return EiXmlFind(ANode, EiNsCiiRam, AName); }
// The result holds plain pointers to nodes of the tree, so it may not outlive the document it was
// collected from.
std::vector<TeiXmlNode*> FindAll(const TeiXmlNode* ANode, const QString& AName)
{
  return EiXmlFindAll(ANode, EiNsCiiRam, AName);
}
// Readers below assign the result straight to model fields, so an element that is absent
// overwrites whatever the field held before.
QString Text(const TeiXmlNode* ANode, const QString& AName) { return EiXmlChildText(ANode, EiNsCiiRam, AName); }
// The value goes through EiDecimalOf and stays a TeiDecimal, which can also hold no value. The
// writer depends on that distinction: it tests HasValue to decide whether an optional amount is
// written at all.
TeiDecimal Number(const TeiXmlNode* ANode, const QString& AName) { return EiDecimalOf(Text(ANode, AName)); }

// A null node gives a default-constructed identifier. Callers use this to pass the result of Find
// directly, and an assignment from it then resets the target.
TeiId IdOf(const TeiXmlNode* ANode)
{
  TeiId id;
  if (ANode) {
    id.Value = ANode->Text();
    id.Scheme = ANode->Attr(QStringLiteral("schemeID"));
  }
  return id;
}

// Date below AElement: the first of udt DateTimeString, udt DateString, qdt DateTimeString.
double EiCiiDateOf(const TeiXmlNode* AElement)
{
  // Zero stands for "no date" throughout the reader and the writer; both compare date fields with
  // 0 before using them.
  if (!AElement) return 0;
  // The three spellings belong to different parents. The writer, for example, puts a udt
  // DateTimeString below IssueDateTime, a udt DateString below TaxPointDate and a qdt
  // DateTimeString below FormattedIssueDateTime. Trying them in turn lets one function serve all
  // of these.
  const TeiXmlNode* s = AElement->Find(EiNsCiiUdt, QStringLiteral("DateTimeString"));
  if (!s) s = AElement->Find(EiNsCiiUdt, QStringLiteral("DateString"));
  if (!s) s = AElement->Find(EiNsCiiQdt, QStringLiteral("DateTimeString"));
  return s ? EiIsoToDate(s->Text()) : 0;
}

double DateOf(const TeiXmlNode* ANode, const QString& AName) { return EiCiiDateOf(Find(ANode, AName)); }

// Only the text "true", in any letter case, makes an entry a charge. An entry without an indicator
// is therefore taken as an allowance.
bool EiCiiIsCharge(const TeiXmlNode* AElement)
{
  return EiXmlChildText(Find(AElement, QStringLiteral("ChargeIndicator")), EiNsCiiUdt, QStringLiteral("Indicator"))
             .compare(u"true", Qt::CaseInsensitive) == 0;
}

// A null element leaves AAddress as it was, while an element that is present replaces all the
// fields, with empty text for those it lacks.
void EiCiiReadAddress(const TeiXmlNode* AElement, TeiAddress& AAddress)
{
  if (!AElement) return;
  AAddress.PostCode = Text(AElement, QStringLiteral("PostcodeCode"));
  AAddress.Line1 = Text(AElement, QStringLiteral("LineOne"));
  AAddress.Line2 = Text(AElement, QStringLiteral("LineTwo"));
  AAddress.Line3 = Text(AElement, QStringLiteral("LineThree"));
  AAddress.City = Text(AElement, QStringLiteral("CityName"));
  AAddress.CountryCode = Text(AElement, QStringLiteral("CountryID"));
  AAddress.Subdivision = Text(AElement, QStringLiteral("CountrySubDivisionName"));
}

// Shared by all the party roles except the ship-to party, which Delivery stores in separate
// fields. Identifiers are appended and not replaced, so AParty should be freshly constructed. With
// a null element the party stays untouched and thus empty, which the writer later tests with
// IsEmpty.
void EiCiiReadParty(const TeiXmlNode* AElement, TeiParty& AParty)
{
  if (!AElement) return;
  // Plain and global identifiers end up in one list, plain ones first. The element name is not
  // kept; the writer decides between ID and GlobalID by whether Scheme is empty.
  for (const TeiXmlNode* id : FindAll(AElement, QStringLiteral("ID"))) AParty.Identifiers.push_back(IdOf(id));
  for (const TeiXmlNode* id : FindAll(AElement, QStringLiteral("GlobalID"))) AParty.Identifiers.push_back(IdOf(id));
  AParty.Name = Text(AElement, QStringLiteral("Name"));
  AParty.LegalInfo = Text(AElement, QStringLiteral("Description"));
  if (const TeiXmlNode* org = Find(AElement, QStringLiteral("SpecifiedLegalOrganization"))) {
    AParty.LegalRegistration = IdOf(Find(org, QStringLiteral("ID")));
    AParty.TradingName = Text(org, QStringLiteral("TradingBusinessName"));
  }
  if (const TeiXmlNode* contact = Find(AElement, QStringLiteral("DefinedTradeContact"))) {
    AParty.Contact.Name = Text(contact, QStringLiteral("PersonName"));
    // A contact may name a department instead of a person. The department is used only if there is
    // no person name, so a document giving both loses the department here.
    if (AParty.Contact.Name.isEmpty()) AParty.Contact.Name = Text(contact, QStringLiteral("DepartmentName"));
    AParty.Contact.Phone =
        Text(Find(contact, QStringLiteral("TelephoneUniversalCommunication")), QStringLiteral("CompleteNumber"));
    AParty.Contact.Email = Text(Find(contact, QStringLiteral("EmailURIUniversalCommunication")), QStringLiteral("URIID"));
  }
  EiCiiReadAddress(Find(AElement, QStringLiteral("PostalTradeAddress")), AParty.Address);
  // The inner Find may return null and the outer one accepts that, so a single test covers both a
  // missing communication element and a missing URIID.
  if (const TeiXmlNode* uri = Find(Find(AElement, QStringLiteral("URIUniversalCommunication")), QStringLiteral("URIID")))
    AParty.ElectronicAddress = IdOf(uri);
  // The element repeats, once per kind of registration, and the schemeID tells the kinds apart.
  // With an entry "VA" and an entry "FC", the first fills VatId and VatIdScheme and the second
  // TaxRegistrationId. If two entries are of the same kind, the later one wins.
  for (const TeiXmlNode* reg : FindAll(AElement, QStringLiteral("SpecifiedTaxRegistration"))) {
    const TeiXmlNode* id = Find(reg, QStringLiteral("ID"));
    if (!id) continue;
    if (id->Attr(QStringLiteral("schemeID")) == u"FC")
      AParty.TaxRegistrationId = id->Text();
    else {
      // Every scheme other than FC lands here, also an absent one, so the scheme is stored beside
      // the value to keep that visible.
      AParty.VatId = id->Text();
      AParty.VatIdScheme = id->Attr(QStringLiteral("schemeID"));
    }
  }
}

// Also used by Settlement for entries of the whole invoice. It fills just what both levels have in
// common; the caller sets the charge flag beforehand, and Settlement adds the VAT category and
// rate afterwards.
void ReadLineAllowanceCharge(const TeiXmlNode* AElement, TeiAllowanceCharge& AEntry)
{
  AEntry.Percentage = Number(AElement, QStringLiteral("CalculationPercent"));
  AEntry.BaseAmount = Number(AElement, QStringLiteral("BasisAmount"));
  AEntry.Amount = Number(AElement, QStringLiteral("ActualAmount"));
  AEntry.ReasonCode = Text(AElement, QStringLiteral("ReasonCode"));
  AEntry.Reason = Text(AElement, QStringLiteral("Reason"));
}

// Reads one line item; returns its parent line identifier (empty for an ordinary line).
QString EiCiiReadLine(const TeiXmlNode* AElement, TeiInvoiceLine& ALine)
{
  // If this element is absent, doc is null and the lookups below yield empty text, so the line is
  // read with an empty Id and counts as an ordinary line.
  const TeiXmlNode* doc = Find(AElement, QStringLiteral("AssociatedDocumentLineDocument"));
  ALine.Id = Text(doc, QStringLiteral("LineID"));
  // The parent is handed back and not stored in ALine, because the link between lines is expressed
  // by ownership in SubLines. TCiiReader::Lines turns the identifier into that link.
  const QString parentId = Text(doc, QStringLiteral("ParentLineID"));
  ALine.LineStatusCode = Text(doc, QStringLiteral("LineStatusReasonCode"));
  ALine.Note = Text(Find(doc, QStringLiteral("IncludedNote")), QStringLiteral("Content"));

  if (const TeiXmlNode* product = Find(AElement, QStringLiteral("SpecifiedTradeProduct"))) {
    if (const TeiXmlNode* g = Find(product, QStringLiteral("GlobalID"))) ALine.StandardItemId = IdOf(g);
    ALine.SellerItemId = Text(product, QStringLiteral("SellerAssignedID"));
    ALine.BuyerItemId = Text(product, QStringLiteral("BuyerAssignedID"));
    ALine.ItemName = Text(product, QStringLiteral("Name"));
    ALine.ItemDescription = Text(product, QStringLiteral("Description"));
    // In the pair, the element's Description is the attribute's name and its Value the attribute's
    // value; the writer maps them back the same way.
    for (const TeiXmlNode* c : FindAll(product, QStringLiteral("ApplicableProductCharacteristic")))
      ALine.Attributes.push_back({Text(c, QStringLiteral("Description")), Text(c, QStringLiteral("Value"))});
    for (const TeiXmlNode* c : FindAll(product, QStringLiteral("DesignatedProductClassification"))) {
      const TeiXmlNode* code = Find(c, QStringLiteral("ClassCode"));
      // An entry without a ClassCode has nothing to identify and is dropped. Otherwise the code
      // becomes Value, listID the Scheme and listVersionID the SchemeVersion.
      if (!code) continue;
      TeiId id = TeiId::Create(code->Text(), code->Attr(QStringLiteral("listID")));
      id.SchemeVersion = code->Attr(QStringLiteral("listVersionID"));
      ALine.Classifications.push_back(id);
    }
    ALine.OriginCountry = Text(Find(product, QStringLiteral("OriginTradeCountry")), QStringLiteral("ID"));
  }

  if (const TeiXmlNode* agreement = Find(AElement, QStringLiteral("SpecifiedLineTradeAgreement"))) {
    ALine.OrderLineReference = Text(Find(agreement, QStringLiteral("BuyerOrderReferencedDocument")), QStringLiteral("LineID"));
    // Gross price comes before net price on purpose: both blocks write the same two price base
    // fields, and the later block wins.
    if (const TeiXmlNode* gross = Find(agreement, QStringLiteral("GrossPriceProductTradePrice"))) {
      ALine.GrossPrice = Number(gross, QStringLiteral("ChargeAmount"));
      // The discount sits inside the gross price, so a line without a gross price has no
      // PriceDiscount either.
      ALine.PriceDiscount = Number(Find(gross, QStringLiteral("AppliedTradeAllowanceCharge")), QStringLiteral("ActualAmount"));
      if (const TeiXmlNode* q = Find(gross, QStringLiteral("BasisQuantity"))) {
        ALine.PriceBaseQuantity = EiDecimalOf(q->Text());
        ALine.PriceBaseUnitCode = q->Attr(QStringLiteral("unitCode"));
      }
    }
    if (const TeiXmlNode* net = Find(agreement, QStringLiteral("NetPriceProductTradePrice"))) {
      ALine.NetPrice = Number(net, QStringLiteral("ChargeAmount"));
      // This replaces a base quantity taken from the gross price. With a gross base of 100 and a
      // net base of 10, the line keeps 10; if the net price names no base, the 100 from the gross
      // price stays.
      if (const TeiXmlNode* q = Find(net, QStringLiteral("BasisQuantity"))) {
        ALine.PriceBaseQuantity = EiDecimalOf(q->Text());
        ALine.PriceBaseUnitCode = q->Attr(QStringLiteral("unitCode"));
      }
    }
  }

  // Quantity and unit are set together or not at all. The nested Find covers a line without a
  // delivery element.
  if (const TeiXmlNode* q = Find(Find(AElement, QStringLiteral("SpecifiedLineTradeDelivery")), QStringLiteral("BilledQuantity"))) {
    ALine.Quantity = EiDecimalOf(q->Text());
    ALine.UnitCode = q->Attr(QStringLiteral("unitCode"));
  }

  if (const TeiXmlNode* settlement = Find(AElement, QStringLiteral("SpecifiedLineTradeSettlement"))) {
    // The tax and period nodes may be null; the lookups then give empty text, and for the period
    // the date 0.
    const TeiXmlNode* tax = Find(settlement, QStringLiteral("ApplicableTradeTax"));
    ALine.VatCategory = Text(tax, QStringLiteral("CategoryCode"));
    ALine.VatRate = Number(tax, QStringLiteral("RateApplicablePercent"));
    const TeiXmlNode* period = Find(settlement, QStringLiteral("BillingSpecifiedPeriod"));
    ALine.PeriodStart = DateOf(period, QStringLiteral("StartDateTime"));
    ALine.PeriodEnd = DateOf(period, QStringLiteral("EndDateTime"));
    for (const TeiXmlNode* e : FindAll(settlement, QStringLiteral("SpecifiedTradeAllowanceCharge"))) {
      // The line owns its entries through unique pointers. The charge flag is set here because
      // ReadLineAllowanceCharge does not look at the indicator.
      auto ac = std::make_unique<TeiAllowanceCharge>();
      ac->IsCharge = EiCiiIsCharge(e);
      ReadLineAllowanceCharge(e, *ac);
      ALine.AllowanceCharges.push_back(std::move(ac));
    }
    ALine.NetAmount =
        Number(Find(settlement, QStringLiteral("SpecifiedTradeSettlementLineMonetarySummation")), QStringLiteral("LineTotalAmount"));
    // Of the referenced documents of a line, just those with type code 130 are used, as the line's
    // object identifier. If several carry that code, the last one remains.
    for (const TeiXmlNode* r : FindAll(settlement, QStringLiteral("AdditionalReferencedDocument")))
      if (Text(r, QStringLiteral("TypeCode")) == u"130")
        ALine.ObjectId = TeiId::Create(Text(r, QStringLiteral("IssuerAssignedID")), Text(r, QStringLiteral("ReferenceTypeCode")));
    ALine.AccountingReference =
        Text(Find(settlement, QStringLiteral("ReceivableSpecifiedTradeAccountingAccount")), QStringLiteral("ID"));
  }
  return parentId;
}

// Fills one invoice from one tree. It keeps a reference and owns nothing, so the invoice must
// outlive it. Lists are appended to, and several fields are set only while still empty, so Run is
// meant for a new invoice, once.
class TCiiReader {
public:
  explicit TCiiReader(TeiInvoice& AInvoice) : FInv(AInvoice) {}
  void Run(const TeiXmlNode* ARoot);

private:
  TeiInvoice& FInv;

  // These follow the children of the trade transaction. Each takes a node that may be null, since
  // Run passes on the results of Find unchecked.
  void Lines(const TeiXmlNode* ATransaction);
  void Agreement(const TeiXmlNode* AAgreement);
  void Delivery(const TeiXmlNode* ADelivery);
  void Settlement(const TeiXmlNode* ASettlement);
  void PaymentTerms(const TeiXmlNode* ASettlement);
  void Summation(const TeiXmlNode* ASummation);
};

// ARoot must not be null; EiReadCii has checked this through EiIsCii. The sections below the root
// are looked up directly because they are in the rsm namespace, while the helpers above search
// ram.
void TCiiReader::Run(const TeiXmlNode* ARoot)
{
  const TeiXmlNode* context = ARoot->Find(EiNsCiiRsm, QStringLiteral("ExchangedDocumentContext"));
  FInv.BusinessProcess =
      Text(Find(context, QStringLiteral("BusinessProcessSpecifiedDocumentContextParameter")), QStringLiteral("ID"));
  FInv.Specification = Text(Find(context, QStringLiteral("GuidelineSpecifiedDocumentContextParameter")), QStringLiteral("ID"));

  const TeiXmlNode* document = ARoot->Find(EiNsCiiRsm, QStringLiteral("ExchangedDocument"));
  FInv.Id = Text(document, QStringLiteral("ID"));
  FInv.TypeCode = Text(document, QStringLiteral("TypeCode"));
  FInv.IssueDate = DateOf(document, QStringLiteral("IssueDateTime"));
  // Notes are appended in document order, each with its optional subject code.
  for (const TeiXmlNode* n : FindAll(document, QStringLiteral("IncludedNote")))
    FInv.AddNote(Text(n, QStringLiteral("Content")), Text(n, QStringLiteral("SubjectCode")));

  const TeiXmlNode* transaction = ARoot->Find(EiNsCiiRsm, QStringLiteral("SupplyChainTradeTransaction"));
  // The transaction may be null, in which case its sections are null too and the invoice just
  // keeps empty values for them.
  Lines(transaction);
  Agreement(Find(transaction, QStringLiteral("ApplicableHeaderTradeAgreement")));
  Delivery(Find(transaction, QStringLiteral("ApplicableHeaderTradeDelivery")));
  Settlement(Find(transaction, QStringLiteral("ApplicableHeaderTradeSettlement")));
}

// Rebuilds the hierarchy from the flat list of items in one pass. Items 1, 1.1 with parent 1, and
// 1.1.1 with parent 1.1 get depths 0, 1 and 2, and only item 1 goes into the invoice's own list. A
// parent has to come before its sub-lines: a line naming an identifier not yet read becomes an
// ordinary line. As a line can attach only to one already placed, no cycle can form.
void TCiiReader::Lines(const TeiXmlNode* ATransaction)
{
  struct TKnown {
    // A borrowed pointer. It stays valid while the lists grow, because the vectors move the unique
    // pointers and not the lines they own.
    TeiInvoiceLine* Line;
    int Depth;  // 0 for a line of the invoice
  };
  QHash<QString, TKnown> known;
  for (const TeiXmlNode* item : FindAll(ATransaction, QStringLiteral("IncludedSupplyChainTradeLineItem"))) {
    auto line = std::make_unique<TeiInvoiceLine>();
    const QString parentId = EiCiiReadLine(item, *line);
    // The address is taken before the unique pointer is moved away, as it is needed again for the
    // map below.
    TeiInvoiceLine* added = line.get();
    int depth = 0;
    // An empty parent identifier skips the lookup, so an ordinary line cannot attach to an earlier
    // line that happens to have an empty Id.
    const auto parent = parentId.isEmpty() ? known.cend() : known.constFind(parentId);
    if (parent != known.cend()) {
      depth = parent->Depth + 1;
      // The parent's depth is known, so the check needs no walk up the tree. Depth 64 is still
      // accepted and 65 throws. It runs before the move, because the message reads line->Id.
      if (depth > kEiCiiMaxSubLineDepth)
        throw EeiXmlError(QStringLiteral("CII: Unterpositionen mehr als %1 Ebenen tief verschachtelt (Position %2)")
                              .arg(kEiCiiMaxSubLineDepth)
                              .arg(line->Id));
      // The parent iterator is used up here, before the insert below, which may rehash the map and
      // invalidate it.
      parent->Line->SubLines.push_back(std::move(line));
    } else {
      FInv.Lines().push_back(std::move(line));
    }
    // With a duplicate identifier the newer line replaces the older one in the map, so sub-lines
    // that follow attach to the most recent line of that name. The older line stays in the
    // invoice.
    known.insert(added->Id, {added, depth});
  }
}

// There is no early return for a null node: the lookups accept it, and the text fields assigned
// directly become empty.
void TCiiReader::Agreement(const TeiXmlNode* AAgreement)
{
  FInv.BuyerReference = Text(AAgreement, QStringLiteral("BuyerReference"));
  EiCiiReadParty(Find(AAgreement, QStringLiteral("SellerTradeParty")), FInv.Seller);
  EiCiiReadParty(Find(AAgreement, QStringLiteral("BuyerTradeParty")), FInv.Buyer);
  EiCiiReadParty(Find(AAgreement, QStringLiteral("SellerTaxRepresentativeTradeParty")), FInv.TaxRepresentative);
  FInv.SalesOrderReference =
      Text(Find(AAgreement, QStringLiteral("SellerOrderReferencedDocument")), QStringLiteral("IssuerAssignedID"));
  FInv.PurchaseOrderReference =
      Text(Find(AAgreement, QStringLiteral("BuyerOrderReferencedDocument")), QStringLiteral("IssuerAssignedID"));
  FInv.ContractReference =
      Text(Find(AAgreement, QStringLiteral("ContractReferencedDocument")), QStringLiteral("IssuerAssignedID"));
  // One element type carries three things, told apart by the type code: 50 is the tender or lot,
  // 130 the invoiced object, and anything else, also no code, is a supporting document. The first
  // two have one field each, so a repeated one overwrites the earlier; supporting documents
  // accumulate.
  for (const TeiXmlNode* r : FindAll(AAgreement, QStringLiteral("AdditionalReferencedDocument"))) {
    const QString type = Text(r, QStringLiteral("TypeCode"));
    const QString id = Text(r, QStringLiteral("IssuerAssignedID"));
    if (type == u"50") {
      FInv.TenderOrLotReference = id;
    } else if (type == u"130") {
      FInv.InvoicedObject = TeiId::Create(id, Text(r, QStringLiteral("ReferenceTypeCode")));
    } else {
      // The invoice creates and keeps the entry; d merely points to it so that it can be filled in
      // place.
      TeiDocumentReference* d = FInv.AddDocument();
      d->Id = id;
      d->TypeCode = type;
      d->ExternalUri = Text(r, QStringLiteral("URIID"));
      d->Description = Text(r, QStringLiteral("Name"));
      if (const TeiXmlNode* bin = Find(r, QStringLiteral("AttachmentBinaryObject"))) {
        EiDecodeBase64(bin->Text(), d->Content);  // malformed text leaves no content
        d->MimeCode = bin->Attr(QStringLiteral("mimeCode"));
        d->FileName = bin->Attr(QStringLiteral("filename"));
      }
    }
  }
  if (const TeiXmlNode* project = Find(AAgreement, QStringLiteral("SpecifiedProcuringProject"))) {
    FInv.ProjectReference = Text(project, QStringLiteral("ID"));
    FInv.ProjectName = Text(project, QStringLiteral("Name"));
  }
}

void TCiiReader::Delivery(const TeiXmlNode* ADelivery)
{
  if (!ADelivery) return;
  if (const TeiXmlNode* shipTo = Find(ADelivery, QStringLiteral("ShipToTradeParty"))) {
    const TeiXmlNode* id = Find(shipTo, QStringLiteral("ID"));
    // A plain ID is preferred and GlobalID is the fallback; if both exist, the global one is not
    // kept. IdOf accepts null, so neither being there gives an empty identifier.
    FInv.DeliverToLocation = IdOf(id ? id : Find(shipTo, QStringLiteral("GlobalID")));
    FInv.DeliverToName = Text(shipTo, QStringLiteral("Name"));
    EiCiiReadAddress(Find(shipTo, QStringLiteral("PostalTradeAddress")), FInv.DeliverToAddress);
  }
  EiCiiReadParty(Find(ADelivery, QStringLiteral("ShipFromTradeParty")), FInv.ShipFrom);
  FInv.ActualDeliveryDate =
      DateOf(Find(ADelivery, QStringLiteral("ActualDeliverySupplyChainEvent")), QStringLiteral("OccurrenceDateTime"));
  FInv.DespatchAdviceReference =
      Text(Find(ADelivery, QStringLiteral("DespatchAdviceReferencedDocument")), QStringLiteral("IssuerAssignedID"));
  FInv.ReceivingAdviceReference =
      Text(Find(ADelivery, QStringLiteral("ReceivingAdviceReferencedDocument")), QStringLiteral("IssuerAssignedID"));
}

// The currency codes are stored early because Summation, called further down, compares against
// them. Moving that call above them would put a tax total in the tax currency into the wrong
// field.
void TCiiReader::Settlement(const TeiXmlNode* ASettlement)
{
  if (!ASettlement) return;
  TeiPayment& pay = FInv.Payment;
  pay.CreditorId = Text(ASettlement, QStringLiteral("CreditorReferenceID"));
  pay.RemittanceInfo = Text(ASettlement, QStringLiteral("PaymentReference"));
  FInv.TaxCurrencyCode = Text(ASettlement, QStringLiteral("TaxCurrencyCode"));
  FInv.CurrencyCode = Text(ASettlement, QStringLiteral("InvoiceCurrencyCode"));
  EiCiiReadParty(Find(ASettlement, QStringLiteral("InvoicerTradeParty")), FInv.Invoicer);
  EiCiiReadParty(Find(ASettlement, QStringLiteral("InvoiceeTradeParty")), FInv.Invoicee);
  EiCiiReadParty(Find(ASettlement, QStringLiteral("PayeeTradeParty")), FInv.Payee);

  // A document repeats this element for each account, while the model has one payment with a list
  // of transfers. Two elements with the same code and different accounts give one MeansCode and
  // two CreditTransfers. For the single fields the last element counts, but an empty information
  // text does not erase an earlier one.
  for (const TeiXmlNode* means : FindAll(ASettlement, QStringLiteral("SpecifiedTradeSettlementPaymentMeans"))) {
    pay.MeansCode = Text(means, QStringLiteral("TypeCode"));
    const QString info = Text(means, QStringLiteral("Information"));
    if (!info.isEmpty()) pay.MeansText = info;
    if (const TeiXmlNode* card = Find(means, QStringLiteral("ApplicableTradeSettlementFinancialCard"))) {
      pay.CardPan = Text(card, QStringLiteral("ID"));
      pay.CardHolder = Text(card, QStringLiteral("CardholderName"));
    }
    if (const TeiXmlNode* debtor = Find(means, QStringLiteral("PayerPartyDebtorFinancialAccount")))
      pay.DebitedAccount = Text(debtor, QStringLiteral("IBANID"));
    if (const TeiXmlNode* account = Find(means, QStringLiteral("PayeePartyCreditorFinancialAccount"))) {
      TeiCreditTransfer t;
      t.AccountId = Text(account, QStringLiteral("IBANID"));
      // An IBAN is preferred; the proprietary number is used if there is none. The model keeps one
      // field for both, and the writer looks at the form of the value to pick the element again.
      if (t.AccountId.isEmpty()) t.AccountId = Text(account, QStringLiteral("ProprietaryID"));
      t.AccountName = Text(account, QStringLiteral("AccountName"));
      // The bank identifier is a sibling of the account, not a child, hence the lookup in means.
      t.ServiceProviderId =
          Text(Find(means, QStringLiteral("PayeeSpecifiedCreditorFinancialInstitution")), QStringLiteral("BICID"));
      pay.CreditTransfers.push_back(t);
    }
  }

  for (const TeiXmlNode* tax : FindAll(ASettlement, QStringLiteral("ApplicableTradeTax"))) {
    TeiVatBreakdown* v = FInv.AddVat();
    v->TaxAmount = Number(tax, QStringLiteral("CalculatedAmount"));
    v->ExemptionReason = Text(tax, QStringLiteral("ExemptionReason"));
    v->TaxableAmount = Number(tax, QStringLiteral("BasisAmount"));
    v->Category = Text(tax, QStringLiteral("CategoryCode"));
    v->ExemptionCode = Text(tax, QStringLiteral("ExemptionReasonCode"));
    // The model has one tax point date for the invoice, while the document gives it per breakdown.
    // The first breakdown with a date wins.
    if (FInv.TaxPointDate == 0) FInv.TaxPointDate = DateOf(tax, QStringLiteral("TaxPointDate"));
    v->DueDateCode = EiCiiVatDateCodeBack(Text(tax, QStringLiteral("DueDateTypeCode")));
    // The first code found becomes the invoice's common code, and the loop below clears it from
    // the entries that share it. Codes A, A and B leave A on the invoice, nothing on the first two
    // entries and B on the third. The writer fills an empty entry from the invoice again.
    if (FInv.VatPointDateCode.isEmpty() && !v->DueDateCode.isEmpty()) FInv.VatPointDateCode = v->DueDateCode;
    v->Rate = Number(tax, QStringLiteral("RateApplicablePercent"));
  }
  // The common code stays on the invoice only.
  for (const auto& v : FInv.VatBreakdown)
    if (v->DueDateCode == FInv.VatPointDateCode) v->DueDateCode.clear();

  if (const TeiXmlNode* period = Find(ASettlement, QStringLiteral("BillingSpecifiedPeriod"))) {
    FInv.PeriodStart = DateOf(period, QStringLiteral("StartDateTime"));
    FInv.PeriodEnd = DateOf(period, QStringLiteral("EndDateTime"));
  }

  for (const TeiXmlNode* e : FindAll(ASettlement, QStringLiteral("SpecifiedTradeAllowanceCharge"))) {
    // The kind is fixed on creation, so the indicator has to be evaluated before the entry exists.
    TeiAllowanceCharge* ac = FInv.AddAllowanceCharge(EiCiiIsCharge(e));
    ReadLineAllowanceCharge(e, *ac);
    const TeiXmlNode* tax = Find(e, QStringLiteral("CategoryTradeTax"));
    ac->VatCategory = Text(tax, QStringLiteral("CategoryCode"));
    ac->VatRate = Number(tax, QStringLiteral("RateApplicablePercent"));
  }
  // Logistics service charges have no indicator of their own and join the list as charges. They
  // give neither a percentage nor a base amount, so those fields keep their initial state.
  for (const TeiXmlNode* e : FindAll(ASettlement, QStringLiteral("SpecifiedLogisticsServiceCharge"))) {
    TeiAllowanceCharge* ac = FInv.AddAllowanceCharge(true);
    ac->Amount = Number(e, QStringLiteral("AppliedAmount"));
    ac->Reason = Text(e, QStringLiteral("Description"));
    const TeiXmlNode* tax = Find(e, QStringLiteral("AppliedTradeTax"));
    ac->VatCategory = Text(tax, QStringLiteral("CategoryCode"));
    ac->VatRate = Number(tax, QStringLiteral("RateApplicablePercent"));
  }

  PaymentTerms(ASettlement);
  Summation(Find(ASettlement, QStringLiteral("SpecifiedTradeSettlementHeaderMonetarySummation")));

  // All references are kept here, although the writer puts out just the first.
  for (const TeiXmlNode* r : FindAll(ASettlement, QStringLiteral("InvoiceReferencedDocument")))
    FInv.PrecedingInvoices.push_back(
        {Text(r, QStringLiteral("IssuerAssignedID")), DateOf(r, QStringLiteral("FormattedIssueDateTime"))});
  FInv.BuyerAccountingReference =
      Text(Find(ASettlement, QStringLiteral("ReceivableSpecifiedTradeAccountingAccount")), QStringLiteral("ID"));
}

// Splits the repeated terms into the invoice's own text and due date and a list of further terms.
// With "30 days net" followed by "3 % within 10 days", the first fills PaymentTermsText and
// DueDate, and the second becomes one list entry with its discount.
void TCiiReader::PaymentTerms(const TeiXmlNode* ASettlement)
{
  bool first = true;
  for (const TeiXmlNode* e : FindAll(ASettlement, QStringLiteral("SpecifiedTradePaymentTerms"))) {
    const TeiXmlNode* discount = Find(e, QStringLiteral("ApplicableTradePaymentDiscountTerms"));
    const QString description = Text(e, QStringLiteral("Description"));
    const double due = DateOf(e, QStringLiteral("DueDateDateTime"));
    // A first entry without a discount is consumed completely by the invoice fields and is not
    // repeated in the list. Later entries go to the list even without a discount.
    if (first && !discount) {
      FInv.PaymentTermsText = description;
      FInv.DueDate = due;
      const QString mandate = Text(e, QStringLiteral("DirectDebitMandateID"));
      if (!mandate.isEmpty()) FInv.Payment.MandateId = mandate;
      first = false;
      continue;
    }
    TeiPaymentTerm term;
    term.Description = description;
    term.DueDate = due;
    // Reached when the very first entry has a discount. It goes to the list, but its text and date
    // are also copied to the invoice fields, so that these are not left blank.
    if (first) {
      if (FInv.PaymentTermsText.isEmpty()) FInv.PaymentTermsText = description;
      if (FInv.DueDate == 0) FInv.DueDate = due;
      first = false;
    }
    if (discount) {
      bool ok = false;
      // Text that is not a whole number gives 0 days, which the writer treats as "no period" and
      // leaves out.
      const int days = Text(discount, QStringLiteral("BasisPeriodMeasure")).trimmed().toInt(&ok);
      term.DiscountDays = ok ? days : 0;
      term.DiscountBase = Number(discount, QStringLiteral("BasisAmount"));
      term.DiscountPercent = Number(discount, QStringLiteral("CalculationPercent"));
      term.DiscountAmount = Number(discount, QStringLiteral("ActualDiscountAmount"));
    }
    FInv.PaymentTerms.push_back(term);
  }
}

void TCiiReader::Summation(const TeiXmlNode* ASummation)
{
  if (!ASummation) return;
  FInv.LineTotal = Number(ASummation, QStringLiteral("LineTotalAmount"));
  FInv.ChargeTotal = Number(ASummation, QStringLiteral("ChargeTotalAmount"));
  FInv.AllowanceTotal = Number(ASummation, QStringLiteral("AllowanceTotalAmount"));
  FInv.TaxExclusiveAmount = Number(ASummation, QStringLiteral("TaxBasisTotalAmount"));
  // The total may occur twice, in different currencies. With invoice currency EUR and tax currency
  // SEK, the amount marked SEK goes to TaxTotalInTaxCurrency and the one marked EUR to TaxTotal.
  // An amount without a currency, or with both codes equal, counts as TaxTotal.
  for (const TeiXmlNode* t : FindAll(ASummation, QStringLiteral("TaxTotalAmount"))) {
    const QString currency = t->Attr(QStringLiteral("currencyID"));
    if (!FInv.TaxCurrencyCode.isEmpty() && currency == FInv.TaxCurrencyCode && currency != FInv.CurrencyCode)
      FInv.TaxTotalInTaxCurrency = EiDecimalOf(t->Text());
    else
      FInv.TaxTotal = EiDecimalOf(t->Text());
  }
  FInv.RoundingAmount = Number(ASummation, QStringLiteral("RoundingAmount"));
  FInv.TaxInclusiveAmount = Number(ASummation, QStringLiteral("GrandTotalAmount"));
  FInv.PrepaidAmount = Number(ASummation, QStringLiteral("TotalPrepaidAmount"));
  FInv.PayableAmount = Number(ASummation, QStringLiteral("DuePayableAmount"));
}

}  // namespace

std::unique_ptr<TeiInvoice> EiReadCii(const TeiXmlDocument& ADocument)
{
  // The check also guarantees a root, which Run dereferences without a test of its own.
  if (!EiIsCii(&ADocument)) throw EeiXmlError(QStringLiteral("Kein CII-Rechnungsdokument (CrossIndustryInvoice)"));
  // The invoice is owned here until it is returned, so an exception from Run, such as for
  // sub-lines nested too deeply, releases what was read so far.
  auto invoice = std::make_unique<TeiInvoice>();
  TCiiReader(*invoice).Run(ADocument.Root());
  return invoice;
}
