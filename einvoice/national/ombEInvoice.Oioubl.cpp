// OIOUBL 2.1: code maps and the rewriting of a UBL 2.1 document in both directions.
#include "einvoice/national/ombEInvoice.Oioubl.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"

#include <QSet>
#include <QUuid>

namespace {

// Country codes of national VAT numbers with their EAS codes (DK is not among them).
const std::pair<const char*, const char*> kVatTable[] = {
    {"AD", "9922"}, {"AL", "9923"}, {"AT", "9914"}, {"BA", "9924"}, {"BE", "9925"}, {"BG", "9926"}, {"CH", "9927"},
    {"CY", "9928"}, {"CZ", "9929"}, {"DE", "9930"}, {"EE", "9931"}, {"ES", "9920"}, {"FI", "0213"}, {"GB", "9932"},
    {"GR", "9933"}, {"HR", "9934"}, {"HU", "9910"}, {"IE", "9935"}, {"IT", "0211"}, {"LI", "9936"}, {"LT", "9937"},
    {"LU", "9938"}, {"LV", "9939"}, {"MC", "9940"}, {"ME", "9941"}, {"MK", "9942"}, {"MT", "9943"}, {"NL", "9944"},
    {"PL", "9945"}, {"PT", "9946"}, {"RO", "9947"}, {"RS", "9948"}, {"SI", "9949"}, {"SK", "9950"}, {"SM", "9951"},
};

// The comparison is case-sensitive, so callers pass capitals. An empty result also serves as the
// test that a country has no entry, as in EiOioublVatScheme.
QString VatTableEas(const QString& ACountry)
{
  for (const auto& [country, eas] : kVatTable)
    if (ACountry == QLatin1StringView(country)) return QString::fromLatin1(eas);
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Code maps

QString EiOioublTaxCategory(const QString& ACategory)
{
  // Only S and AE survive the round trip. Every other code, such as E, Z or O, collapses into
  // ZeroRated and is read back as Z.
  if (ACategory == u"S") return QStringLiteral("StandardRated");
  if (ACategory == u"AE") return QStringLiteral("ReverseCharge");
  return QStringLiteral("ZeroRated");
}

QString EiOioublCategoryOf(const QString& AOioublCategory)
{
  if (AOioublCategory == u"StandardRated") return QStringLiteral("S");
  if (AOioublCategory == u"ReverseCharge") return QStringLiteral("AE");
  if (AOioublCategory == u"ZeroRated") return QStringLiteral("Z");
  // An unknown text passes through unchanged, so a document that already carries the one-letter
  // codes keeps them.
  return AOioublCategory;
}

// Normalises a Danish number and validates it at once: "dk 12 34 56 78" and "12345678" both give
// "DK12345678". Only blanks are removed, so "12-34-56-78" has eleven characters and fails. Callers
// use the empty result as "not a valid number".
QString EiOioublCvr(const QString& AText)
{
  QString text = AText;
  text.remove(u' ');
  if (text.startsWith(u"DK", Qt::CaseInsensitive)) text = text.mid(2);
  if (text.size() != 8) return {};
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return {};
  return QStringLiteral("DK") + text;
}

QString EiOioublVatScheme(const QString& AVatId)
{
  const QString country = AVatId.left(2).toUpper();
  // A DK prefix without exactly eight digits is not accepted here. As DK has no table entry, such
  // an id ends up as EU:VAT.
  if (country == u"DK" && !EiOioublCvr(AVatId).isEmpty()) return QStringLiteral("DK:CVR");
  if (!VatTableEas(country).isEmpty()) return country + QStringLiteral(":VAT");
  return QStringLiteral("EU:VAT");
}

QString EiOioublScheme(const QString& AEas, const QString& AValue, const QString& ACountry)
{
  if (AEas == u"0088") return QStringLiteral("GLN");
  // A 0184 value that is not a valid number matches none of the later tests either and yields the
  // empty result, which makes the caller choose a fallback.
  if (AEas == u"0184" && !EiOioublCvr(AValue).isEmpty()) return QStringLiteral("DK:CVR");
  if (AEas == u"0198") return QStringLiteral("DK:SE");
  if (AEas == u"0096") return QStringLiteral("DK:P");
  if (AEas == u"0060") return QStringLiteral("DUNS");
  // For codes that start with 9 the scheme comes from the value's own prefix, not from the code:
  // "DE123456789" of a German party gives DE:VAT. A value that lacks the party's country prefix
  // gives no scheme.
  if (AEas.size() == 4 && AEas.startsWith(u'9') && !ACountry.isEmpty() && AValue.startsWith(ACountry))
    return EiOioublVatScheme(AValue);
  return {};
}

// Reverse of EiOioublScheme. AValue is both input and output: for DK:CVR the "DK" prefix is cut
// off, so "DK12345678" becomes "12345678" with code 0184. For the other schemes the value stays as
// it is.
QString EiOioublEas(const QString& AScheme, QString& AValue)
{
  if (AScheme == u"GLN") return QStringLiteral("0088");
  if (AScheme == u"DK:CVR") {
    if (AValue.startsWith(u"DK", Qt::CaseInsensitive)) AValue = AValue.mid(2);
    return QStringLiteral("0184");
  }
  if (AScheme == u"DK:SE") return QStringLiteral("0198");
  if (AScheme == u"DK:P") return QStringLiteral("0096");
  if (AScheme == u"DUNS") return QStringLiteral("0060");
  // Six characters means a two-letter country plus ":VAT", so DE:VAT gives 9930. EU:VAT also has
  // this form but no table entry, and therefore gives an empty code.
  if (AScheme.size() == 6 && AScheme.endsWith(u":VAT")) return VatTableEas(AScheme.left(2));
  if (AScheme == u"ZZZ") return {};
  // Any other scheme is kept, so codes that are already EAS codes survive reading.
  return AScheme;
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// The element names that Make places in the aggregate namespace; any other name goes into the
// basic one. A new aggregate built with Make must be added here, or it is written in the wrong
// namespace.
const char* const kAggregates[] = {"PaymentTerms", "PrepaidPayment", "PartyName", "Contact", "TaxTotal", "TaxSubtotal",
                                   "TaxCategory", "TaxScheme"};

// Matches the local name only, whatever the namespace, and returns the first hit. A null node is
// accepted and gives null, which lets calls be nested along a path without a check at each level.
TeiXmlNode* Child(const TeiXmlNode* ANode, const char* AName)
{
  if (!ANode) return nullptr;
  for (const auto& c : ANode->Children())
    if (c->LocalName() == QLatin1StringView(AName)) return c.get();
  return nullptr;
}
// The result is a separate list of pointers, so callers may remove or insert children of ANode
// while they loop over it.
std::vector<TeiXmlNode*> Children(const TeiXmlNode* ANode, const char* AName)
{
  std::vector<TeiXmlNode*> r;
  if (ANode)
    for (const auto& c : ANode->Children())
      if (c->LocalName() == QLatin1StringView(AName)) r.push_back(c.get());
  return r;
}
std::unique_ptr<TeiXmlNode> Make(const char* AName, const QString& AText = QString())
{
  bool aggregate = false;
  for (const char* a : kAggregates) aggregate |= qstrcmp(a, AName) == 0;
  auto node = std::make_unique<TeiXmlNode>(aggregate ? EiNsUblCac : EiNsUblCbc, QString::fromLatin1(AName));
  node->SetText(AText);
  return node;
}
// Index right after the last child named one of ANames; 0 when there is none.
int After(const TeiXmlNode* AParent, std::initializer_list<const char*> ANames)
{
  // The whole child list is scanned and the last hit wins, whatever the order of ANames: for
  // children ID, Note, Note, IssueDate and the names ID and Note the result is 3.
  int at = 0;
  for (int i = 0; i < AParent->Count(); ++i)
    for (const char* n : ANames)
      if (AParent->GetChild(i)->LocalName() == QLatin1StringView(n)) at = i + 1;
  return at;
}
// Ownership moves to AParent; the returned pointer is for further editing only. If none of the
// names occurs, the node becomes the first child, so ANames must list all elements that may
// precede it.
TeiXmlNode* InsertAfter(TeiXmlNode* AParent, std::initializer_list<const char*> ANames, std::unique_ptr<TeiXmlNode> ANode)
{
  return AParent->InsertNode(After(AParent, ANames), std::move(ANode));
}
void RemoveAll(TeiXmlNode* AParent, const char* AName)
{
  for (TeiXmlNode* c : Children(AParent, AName)) AParent->RemoveChild(c);
}
// Pads but does not round: 12.5 becomes 12.50, while 1.234 keeps its three decimals.
QString AtLeast2(const TeiDecimal& AValue) { return AValue.OrZero().ToString(2); }

// Edits a finished UBL document in place instead of building its own. Run has the general UBL
// writer produce the tree, and the helpers then translate codes and add or drop elements. The
// invoice is held by reference and must outlive the object.
class TOioublWriter {
public:
  TOioublWriter(const TeiInvoice& AInvoice, QStringList* AWarnings) : FInv(AInvoice), FWarnings(AWarnings) {}
  std::unique_ptr<TeiXmlDocument> Run();

private:
  const TeiInvoice& FInv;
  QStringList* FWarnings;

  void Warn(const QString& AText) { EiAddNote(FWarnings, AText); }
  // A negative index appends, so with the default the order of the calls is the order of the
  // elements. The parent owns the node that is returned.
  TeiXmlNode* AmountNode(const char* AName, const TeiDecimal& AValue, TeiXmlNode* AParent, int AIndex = -1) const
  {
    auto node = Make(AName, AtLeast2(AValue));
    node->SetAttr(QStringLiteral("currencyID"), FInv.CurrencyCode);
    return AIndex < 0 ? AParent->AddNode(std::move(node)) : AParent->InsertNode(AIndex, std::move(node));
  }
  static void Address(TeiXmlNode* AAddress);
  static void TaxScheme(TeiXmlNode* AScheme);
  static void TaxCategory(TeiXmlNode* ACategory);
  void Party(TeiXmlNode* AParty, const TeiParty& AModel, bool ABuyer);
  void Line(TeiXmlNode* ALine);
};

void TOioublWriter::Address(TeiXmlNode* AAddress)
{
  if (!AAddress) return;
  auto format = Make("AddressFormatCode", QStringLiteral("StructuredLax"));
  format->SetAttr(QStringLiteral("listAgencyID"), QStringLiteral("320"));
  format->SetAttr(QStringLiteral("listID"), QStringLiteral("urn:oioubl:codelist:addressformatcode-1.1"));
  AAddress->InsertNode(0, std::move(format));
  TeiXmlNode* line = Child(AAddress, "AddressLine");
  if (!line) return;
  // The text is copied before the line is removed. It joins the additional street, "Hof 2" and
  // "Eingang B" giving "Hof 2, Eingang B", or becomes that element if there is none.
  const QString text = Child(line, "Line") ? Child(line, "Line")->Text() : QString();
  if (TeiXmlNode* additional = Child(AAddress, "AdditionalStreetName"))
    additional->SetText(additional->Text() + QStringLiteral(", ") + text);
  else
    InsertAfter(AAddress, {"AddressFormatCode", "Postbox", "StreetName"}, Make("AdditionalStreetName", text));
  AAddress->RemoveChild(line);
}

// Overwrites the scheme's ID, so a check for "VAT" has to happen before this call, as Party does.
void TOioublWriter::TaxScheme(TeiXmlNode* AScheme)
{
  if (!AScheme) return;
  if (TeiXmlNode* id = Child(AScheme, "ID")) {
    id->SetText(QStringLiteral("63"));
    id->SetAttr(QStringLiteral("schemeAgencyID"), QStringLiteral("320"));
    id->SetAttr(QStringLiteral("schemeID"), QStringLiteral("urn:oioubl:id:taxschemeid-1.1"));
  }
  if (!Child(AScheme, "Name")) InsertAfter(AScheme, {"ID"}, Make("Name", QStringLiteral("Moms")));
}

// Must run exactly once per category. The ID is replaced by its OIOUBL name, and a second run
// would not recognise "StandardRated" and would turn it into "ZeroRated".
void TOioublWriter::TaxCategory(TeiXmlNode* ACategory)
{
  if (!ACategory) return;
  if (TeiXmlNode* id = Child(ACategory, "ID")) {
    id->SetText(EiOioublTaxCategory(id->Text()));
    id->SetAttr(QStringLiteral("schemeAgencyID"), QStringLiteral("320"));
    id->SetAttr(QStringLiteral("schemeID"), QStringLiteral("urn:oioubl:id:taxcategoryid-1.1"));
  }
  RemoveAll(ACategory, "TaxExemptionReasonCode");
  TaxScheme(Child(ACategory, "TaxScheme"));
}

void TOioublWriter::Party(TeiXmlNode* AParty, const TeiParty& AModel, bool ABuyer)
{
  if (!AParty) return;
  const QString country = AModel.Address.CountryCode;
  if (TeiXmlNode* endpoint = Child(AParty, "EndpointID")) {
    const QString eas = endpoint->Attr(QStringLiteral("schemeID"));
    QString scheme = EiOioublScheme(eas, endpoint->Text(), country);
    // The Danish number is written with its prefix: "12345678" under 0184 becomes "DK12345678".
    // EiOioublEas takes the prefix off again on reading.
    if (scheme == u"DK:CVR" && eas == u"0184") endpoint->SetText(EiOioublCvr(endpoint->Text()));
    // Without a matching scheme the VAT id replaces the endpoint value, since a scheme can be
    // derived from it. Only when that is missing too does the original value stay, labelled
    // DK:CVR, and the caller gets a note.
    if (scheme.isEmpty()) {
      if (!AModel.VatId.isEmpty()) {
        scheme = EiOioublVatScheme(AModel.VatId);
        endpoint->SetText(AModel.VatId);
      } else {
        scheme = QStringLiteral("DK:CVR");
        Warn(QStringLiteral("OIOUBL: Endpunkt ohne passendes Schema."));
      }
    }
    endpoint->SetAttr(QStringLiteral("schemeID"), scheme);
    endpoint->SetAttr(QStringLiteral("schemeAgencyID"), QStringLiteral("9"));
  }
  for (TeiXmlNode* pi : Children(AParty, "PartyIdentification"))
    if (TeiXmlNode* id = Child(pi, "ID")) {
      const QString scheme = EiOioublScheme(id->Attr(QStringLiteral("schemeID")), id->Text(), country);
      // ZZZ marks an identifier without a known scheme; EiOioublEas maps it back to an empty one.
      id->SetAttr(QStringLiteral("schemeID"), scheme.isEmpty() ? QStringLiteral("ZZZ") : scheme);
    }
  if (!Child(AParty, "PartyName")) {
    auto name = Make("PartyName");
    name->AddNode(Make("Name", AModel.Name));
    InsertAfter(AParty, {"EndpointID", "PartyIdentification"}, std::move(name));
  }
  Address(Child(AParty, "PostalAddress"));
  for (TeiXmlNode* ts : Children(AParty, "PartyTaxScheme")) {
    TeiXmlNode* scheme = Child(ts, "TaxScheme");
    // Only VAT registrations are kept. The test relies on the ID still being "VAT", so it must
    // precede the TaxScheme call below, which changes it.
    if (!scheme || !Child(scheme, "ID") || Child(scheme, "ID")->Text() != u"VAT") {
      AParty->RemoveChild(ts);
      continue;
    }
    if (TeiXmlNode* company = Child(ts, "CompanyID"))
      company->SetAttr(QStringLiteral("schemeID"),
                       EiOioublCvr(company->Text()).isEmpty() ? QStringLiteral("ZZZ") : QStringLiteral("DK:SE"));
    TaxScheme(scheme);
  }
  if (TeiXmlNode* legal = Child(AParty, "PartyLegalEntity")) {
    if (TeiXmlNode* company = Child(legal, "CompanyID")) {
      const QString cvr = EiOioublCvr(company->Text());
      // Both conditions count: eight digits alone may be a foreign register number, so a party
      // outside DK keeps its text and gets ZZZ.
      if (country == u"DK" && !cvr.isEmpty()) {
        company->SetText(cvr);
        company->SetAttr(QStringLiteral("schemeID"), QStringLiteral("DK:CVR"));
      } else {
        company->SetAttr(QStringLiteral("schemeID"), QStringLiteral("ZZZ"));
      }
    }
    RemoveAll(legal, "CompanyLegalForm");
  }
  // The buyer reference travels as the ID of the buyer's contact, which is created if absent and
  // filled with "n/a" when the invoice has no reference. Index 0 puts the ID before the contact's
  // other fields.
  if (ABuyer) {
    TeiXmlNode* contact = Child(AParty, "Contact");
    if (!contact) contact = AParty->AddNode(Make("Contact"));
    contact->InsertNode(0, Make("ID", FInv.BuyerReference.isEmpty() ? QStringLiteral("n/a") : FInv.BuyerReference));
  }
}

void TOioublWriter::Line(TeiXmlNode* ALine)
{
  // Amount and quantity are taken from the XML, not the model, so the derived price and tax agree
  // with the figures written in this line.
  const TeiDecimal amount = EiDecimalOf(Child(ALine, "LineExtensionAmount") ? Child(ALine, "LineExtensionAmount")->Text() : QString());
  TeiXmlNode* quantityNode = Child(ALine, "InvoicedQuantity");
  if (!quantityNode) quantityNode = Child(ALine, "CreditedQuantity");
  const TeiDecimal quantity = EiDecimalOf(quantityNode ? quantityNode->Text() : QString());
  TeiXmlNode* price = Child(ALine, "Price");
  // The line amount stays and the price is recalculated to match it. Amount 90 for quantity 200
  // with a price per 100 gives 90 * 100 / 200 = 45.0000. A zero quantity allows no division, so
  // the price is then left alone.
  if (Child(ALine, "AllowanceCharge")) {
    RemoveAll(ALine, "AllowanceCharge");
    TeiDecimal base = EiDecimalOf(Child(price, "BaseQuantity") ? Child(price, "BaseQuantity")->Text() : QString());
    // A price without a base quantity applies to one unit.
    if (!base.HasValue()) base = TeiDecimal(1);
    if (!quantity.IsZero())
      if (TeiXmlNode* priceAmount = Child(price, "PriceAmount"))
        priceAmount->SetText((amount.OrZero() * base).Divide(quantity, 4).ToString(4));
    // The price's own allowance explains the old net price and would contradict the new one.
    if (price) RemoveAll(price, "AllowanceCharge");
    Warn(QStringLiteral("OIOUBL: Positionsrabatte wurden in den Preis eingerechnet."));
  }
  TeiXmlNode* item = Child(ALine, "Item");
  TeiXmlNode* classified = Child(item, "ClassifiedTaxCategory");
  const QString percentText = Child(classified, "Percent") ? Child(classified, "Percent")->Text() : QString();
  // A category without a percentage, as an exempt one may be, counts as rate 0. An amount of 200
  // at 25 gives a line tax of 200 * 25 / 100 = 50.00.
  const TeiDecimal rate = EiDecimalOf(percentText).OrZero();
  const TeiDecimal tax = (amount.OrZero() * rate).Divide(TeiDecimal(100), 2);
  auto total = Make("TaxTotal");
  AmountNode("TaxAmount", tax, total.get());
  TeiXmlNode* sub = total->AddNode(Make("TaxSubtotal"));
  AmountNode("TaxableAmount", amount, sub);
  AmountNode("TaxAmount", tax, sub);
  TeiXmlNode* category = sub->AddNode(Make("TaxCategory"));
  // Copies the still untranslated UBL code, which TaxCategory translates for this node a few lines
  // below. The item's own category must therefore be translated only afterwards.
  category->AddNode(Make("ID", Child(classified, "ID") ? Child(classified, "ID")->Text() : QString()));
  category->AddNode(Make("Percent", percentText.isEmpty() ? rate.ToString() : percentText));
  category->AddNode(Make("TaxScheme"))->AddNode(Make("ID", QStringLiteral("VAT")));
  TaxCategory(category);
  // The names are the elements that may stand before TaxTotal in a line; Item and Price have to
  // follow it.
  InsertAfter(ALine, {"ID", "Note", "InvoicedQuantity", "CreditedQuantity", "LineExtensionAmount", "AccountingCost", "InvoicePeriod",
                      "OrderLineReference", "DocumentReference", "AllowanceCharge"},
              std::move(total));
  RemoveAll(item, "OriginCountry");
  TaxCategory(classified);
  // Collects the sub-lines of both document kinds, so Line needs no flag for invoice or credit
  // note. They are dropped without changing the parent's amounts, with one note per line that had
  // them.
  const std::vector<TeiXmlNode*> subLines = [&] {
    std::vector<TeiXmlNode*> r = Children(ALine, "SubInvoiceLine");
    for (TeiXmlNode* s : Children(ALine, "SubCreditNoteLine")) r.push_back(s);
    return r;
  }();
  for (TeiXmlNode* s : subLines) ALine->RemoveChild(s);
  if (!subLines.empty()) Warn(QStringLiteral("OIOUBL: Unterpositionen werden nicht abgebildet."));
}

std::unique_ptr<TeiXmlDocument> TOioublWriter::Run()
{
  // Selects the root the UBL writer creates and, further down, the matching names of the type code
  // and the lines.
  const bool credit = EiIsCreditNoteCode(FInv.TypeCode);
  const TeiWriteIdentifiers ids{QStringLiteral("OIOUBL-2.1"), QStringLiteral("Procurement-BilSim-1.0")};
  std::unique_ptr<TeiXmlDocument> doc = EiWriteUblDocument(FInv, credit, &ids);
  TeiXmlNode* root = doc->Root();

  // Goes in first so that it heads the document; a newly made CustomizationID can then take index
  // 1 right behind it.
  root->InsertNode(0, Make("UBLVersionID", QStringLiteral("2.1")));
  TeiXmlNode* customization = Child(root, "CustomizationID");
  if (!customization) customization = root->InsertNode(1, Make("CustomizationID"));
  customization->SetText(QStringLiteral("OIOUBL-2.1"));
  TeiXmlNode* profile = Child(root, "ProfileID");
  if (!profile) profile = root->InsertNode(root->IndexOfChild(customization) + 1, Make("ProfileID"));
  profile->SetText(QStringLiteral("Procurement-BilSim-1.0"));
  profile->SetAttr(QStringLiteral("schemeAgencyID"), QStringLiteral("320"));
  profile->SetAttr(QStringLiteral("schemeID"), QStringLiteral("urn:oioubl:id:profileid-1.2"));
  if (TeiXmlNode* id = Child(root, "ID")) {
    const int at = root->IndexOfChild(id) + 1;
    root->InsertNode(at, Make("CopyIndicator", QStringLiteral("false")));
    // The UUID is random, so writing the same invoice twice gives two different documents.
    root->InsertNode(at + 1, Make("UUID", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
  }
  if (TeiXmlNode* type = Child(root, credit ? "CreditNoteTypeCode" : "InvoiceTypeCode")) {
    type->SetAttr(QStringLiteral("listAgencyID"), QStringLiteral("320"));
    type->SetAttr(QStringLiteral("listID"), QStringLiteral("urn:oioubl:codelist:invoicetypecode-1.1"));
  }
  for (TeiXmlNode* note : Children(root, "Note")) note->SetAttr(QStringLiteral("languageID"), QStringLiteral("de"));
  for (TeiXmlNode* ref : Children(root, "AdditionalDocumentReference"))
    if (!Child(ref, "DocumentTypeCode") && !Child(ref, "DocumentType"))
      InsertAfter(ref, {"ID"}, Make("DocumentType", QStringLiteral("Bilag")));

  // Party returns at once on null, so a document without one of these nodes needs no check here.
  Party(Child(Child(root, "AccountingSupplierParty"), "Party"), FInv.Seller, false);
  Party(Child(Child(root, "AccountingCustomerParty"), "Party"), FInv.Buyer, true);
  if (TeiXmlNode* payee = Child(root, "PayeeParty")) {
    // The payee's identifiers are all marked ZZZ without trying the scheme mapping used for seller
    // and buyer, so their original schemes are not kept.
    for (TeiXmlNode* pi : Children(payee, "PartyIdentification"))
      if (TeiXmlNode* id = Child(pi, "ID")) id->SetAttr(QStringLiteral("schemeID"), QStringLiteral("ZZZ"));
    if (TeiXmlNode* company = Child(Child(payee, "PartyLegalEntity"), "CompanyID"))
      company->SetAttr(QStringLiteral("schemeID"), QStringLiteral("ZZZ"));
  }
  if (TeiXmlNode* rep = Child(root, "TaxRepresentativeParty")) {
    Address(Child(rep, "PostalAddress"));
    for (TeiXmlNode* ts : Children(rep, "PartyTaxScheme")) {
      if (TeiXmlNode* company = Child(ts, "CompanyID")) company->SetAttr(QStringLiteral("schemeID"), QStringLiteral("ZZZ"));
      TaxScheme(Child(ts, "TaxScheme"));
    }
  }
  Address(Child(Child(Child(root, "Delivery"), "DeliveryLocation"), "Address"));

  TeiXmlNode* terms = Child(root, "PaymentTerms");
  // After everything that precedes it in the schema: a credit note without delivery and
  // payment means must not get it in front of its header.
  if (!terms)
    terms = InsertAfter(root,
                        {"UBLVersionID", "CustomizationID", "ProfileID", "ID", "CopyIndicator", "UUID", "IssueDate", "IssueTime", "DueDate",
                         "InvoiceTypeCode", "CreditNoteTypeCode", "Note", "TaxPointDate", "DocumentCurrencyCode", "TaxCurrencyCode",
                         "AccountingCost", "BuyerReference", "InvoicePeriod", "DiscrepancyResponse", "OrderReference", "BillingReference",
                         "DespatchDocumentReference", "ReceiptDocumentReference", "ContractDocumentReference",
                         "AdditionalDocumentReference", "ProjectReference", "AccountingSupplierParty", "AccountingCustomerParty",
                         "PayeeParty", "TaxRepresentativeParty", "Delivery", "DeliveryTerms", "PaymentMeans"},
                        Make("PaymentTerms"));
  // Appended last, so it follows whatever the UBL writer already put into the payment terms.
  AmountNode("Amount", FInv.PayableAmount, terms);
  // UBL has no PrepaidPayment in a credit note, hence the test. The ID "Forudbetaling" is the mark
  // by which EiReadOioubl recognises this entry and removes it; both places must use the same
  // text.
  if (!credit && FInv.PrepaidAmount.Sign() != 0) {
    auto prepaid = Make("PrepaidPayment");
    prepaid->AddNode(Make("ID", QStringLiteral("Forudbetaling")));
    AmountNode("PaidAmount", FInv.PrepaidAmount, prepaid.get());
    root->InsertNode(root->IndexOfChild(terms) + 1, std::move(prepaid));
  }

  for (TeiXmlNode* ac : Children(root, "AllowanceCharge")) {
    if (TeiXmlNode* factor = Child(ac, "MultiplierFactorNumeric"))
      factor->SetText(EiDecimalOf(factor->Text()).OrZero().Divide(TeiDecimal(100), 4).ToString(4));
    TaxCategory(Child(ac, "TaxCategory"));
  }
  // The total tax is summed from the header's subtotals. Tax totals inside the lines are not
  // children of the root and so are not counted, which keeps their rounding out of the sum.
  TeiDecimal tax = TeiDecimal::Zero();
  for (TeiXmlNode* total : Children(root, "TaxTotal")) {
    QSet<QString> seen;
    for (TeiXmlNode* sub : Children(total, "TaxSubtotal")) {
      if (TeiXmlNode* amount = Child(sub, "TaxAmount")) tax = tax + EiDecimalOf(amount->Text()).OrZero();
      TeiXmlNode* category = Child(sub, "TaxCategory");
      TaxCategory(category);
      const QString id = Child(category, "ID") ? Child(category, "ID")->Text() : QString();
      // The comparison uses the translated ID, so it must follow TaxCategory. Two standard rates
      // such as 25 and 12 collide, and so do E and Z, which have both become ZeroRated.
      if (seen.contains(id)) Warn(QStringLiteral("OIOUBL: mehrere Steuersätze in einer Kategorie sind nicht zulässig (F-LIB315)."));
      seen.insert(id);
    }
  }
  // In OIOUBL this field holds the tax, not the net amount: 1000 net with 250 tax is written as
  // 250.00. The reader has to compute the net amount anew.
  if (TeiXmlNode* exclusive = Child(Child(root, "LegalMonetaryTotal"), "TaxExclusiveAmount")) exclusive->SetText(AtLeast2(tax));
  for (TeiXmlNode* line : Children(root, credit ? "CreditNoteLine" : "InvoiceLine")) Line(line);
  return doc;
}

void MapId(TeiId& AId)
{
  if (AId.Value.isEmpty() && AId.Scheme.isEmpty()) return;
  QString value = AId.Value;
  // A statement of its own, because EiOioublEas may shorten value, which must have happened before
  // Create reads it.
  const QString scheme = EiOioublEas(AId.Scheme, value);
  AId = TeiId::Create(value, scheme);
}

void MapParty(TeiParty& AParty)
{
  MapId(AParty.ElectronicAddress);
  for (TeiId& id : AParty.Identifiers) MapId(id);
  MapId(AParty.LegalRegistration);
  // A number that was read only as a tax registration is moved to the VAT id, and the old field is
  // cleared so it does not appear twice. If a VAT id is present, both stay as read.
  if (AParty.VatId.isEmpty() && !AParty.TaxRegistrationId.isEmpty()) {
    AParty.VatId = AParty.TaxRegistrationId;
    AParty.TaxRegistrationId.clear();
  }
}

}  // namespace

std::unique_ptr<TeiXmlDocument> EiWriteOioubl(const TeiInvoice& AInvoice, QStringList* AWarnings)
{
  // The writer object lives only for this expression, so its reference to the invoice cannot
  // dangle.
  return TOioublWriter(AInvoice, AWarnings).Run();
}

// ---------------------------------------------------------------------------------------------
// Reader

std::unique_ptr<TeiInvoice> EiReadOioubl(const TeiXmlDocument& ADocument)
{
  // The general UBL reader does the parsing; what follows turns the OIOUBL codes, fractions and
  // totals in its result back into the model's meaning.
  std::unique_ptr<TeiInvoice> inv = EiReadUbl(ADocument);
  for (auto& v : inv->VatBreakdown) {
    v->Category = EiOioublCategoryOf(v->Category);
    // A zero-rated group cannot have a rate, so one that does, for example 25, is taken as
    // standard-rated.
    if (v->Category == u"Z" && v->Rate.Sign() != 0) v->Category = QStringLiteral("S");
  }
  for (auto& l : inv->Lines()) l->VatCategory = EiOioublCategoryOf(l->VatCategory);
  for (auto& ac : inv->AllowanceCharges) {
    ac->VatCategory = EiOioublCategoryOf(ac->VatCategory);
    // Turns the fraction back into a percentage, 0.1 into 10. A missing percentage stays missing
    // instead of becoming 0.
    if (ac->Percentage.HasValue()) ac->Percentage = ac->Percentage * TeiDecimal(100);
  }
  for (TeiParty* p : {&inv->Seller, &inv->Buyer, &inv->Payee, &inv->TaxRepresentative}) MapParty(*p);
  // The value read from the document is the tax, so the net amount is rebuilt from the totals,
  // missing ones counting as zero: 1000 - 100 + 50 = 950.
  inv->TaxExclusiveAmount = inv->LineTotal.OrZero() - inv->AllowanceTotal.OrZero() + inv->ChargeTotal.OrZero();
  inv->Extensions.insert(QStringLiteral("DK.Profile"), inv->BusinessProcess);
  // The prepaid payment the writer adds for the prepaid amount is no third-party payment.
  auto& payments = inv->ThirdPartyPayments;
  for (auto it = payments.begin(); it != payments.end(); ++it)
    if (it->TypeId == u"Forudbetaling" && it->Description.isEmpty() && it->Amount == inv->PrepaidAmount) {
      payments.erase(it);
      // At most one entry is removed, and the loop must stop here because erase has invalidated
      // the iterator.
      break;
    }
  return inv;
}
