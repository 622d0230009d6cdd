// Facturae 3.2.2: code maps, the writer and the reader. Elements follow the order of the
// Facturae 3.2.2 schema; they are unqualified, only the root is in the namespace.
#include "einvoice/national/ombEInvoice.Facturae.h"

#include "einvoice/model/ombEInvoice.Countries.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/national/ombEInvoice.National.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"

#include <QSet>

// ---------------------------------------------------------------------------------------------
// Code maps

QString EiFacturaePaymentMeans(const QString& AMeansCode)
{
  // Several model codes share one Facturae code, so the round trip is not exact: "49" and "59"
  // both become "02", which EiFacturaeMeansCode turns back into "59". A code outside the list, and
  // the empty text too, gives "04": "30" is written as "04" and read back as "58".
  if (AMeansCode == u"10") return QStringLiteral("01");
  if (AMeansCode == u"49" || AMeansCode == u"59") return QStringLiteral("02");
  if (AMeansCode == u"20") return QStringLiteral("11");
  if (AMeansCode == u"48" || AMeansCode == u"54" || AMeansCode == u"55") return QStringLiteral("19");
  if (AMeansCode == u"97") return QStringLiteral("14");
  return QStringLiteral("04");
}

// Each branch picks one representative of the group that EiFacturaePaymentMeans folds together, so
// writing the result again gives a code of the same group. Change the two maps together, or a
// document that is read and written again changes its payment means.
QString EiFacturaeMeansCode(const QString& APaymentMeans)
{
  if (APaymentMeans == u"01") return QStringLiteral("10");
  if (APaymentMeans == u"02") return QStringLiteral("59");
  // "16" and "17" are accepted on reading although the writer does not produce them. Both end as
  // "20", which is written again as "11".
  if (APaymentMeans == u"11" || APaymentMeans == u"16" || APaymentMeans == u"17") return QStringLiteral("20");
  if (APaymentMeans == u"19") return QStringLiteral("48");
  if (APaymentMeans == u"14") return QStringLiteral("97");
  return QStringLiteral("58");
}

// Five unit codes collapse into "01", and a unit without a branch of its own becomes "05". Both
// come back as "C62": "MTR" is written as "05" and read as "C62", while "HUR", "KGM" and "LTR"
// survive the round trip.
QString EiFacturaeUnitOfMeasure(const QString& AUnitCode)
{
  if (AUnitCode == u"C62" || AUnitCode == u"H87" || AUnitCode == u"EA" || AUnitCode == u"XPP" || AUnitCode == u"PCE")
    return QStringLiteral("01");
  if (AUnitCode == u"HUR") return QStringLiteral("02");
  if (AUnitCode == u"KGM") return QStringLiteral("03");
  if (AUnitCode == u"LTR") return QStringLiteral("04");
  return QStringLiteral("05");
}

QString EiFacturaeUnitCode(const QString& AUnitOfMeasure)
{
  if (AUnitOfMeasure == u"02") return QStringLiteral("HUR");
  if (AUnitOfMeasure == u"03") return QStringLiteral("KGM");
  if (AUnitOfMeasure == u"04") return QStringLiteral("LTR");
  // This answer covers "01", "05", unknown values and a missing element alike, so a line read from
  // a document has a unit code in every case.
  return QStringLiteral("C62");
}

// The comparison is exact and expects upper-case two-letter codes. "ES" gives "R", "FR" gives "U",
// and "GB", "es" or an empty country give "E". Greece is listed as "GR", so the VAT prefix "EL"
// would not match.
QString EiFacturaeResidenceType(const QString& ACountryCode)
{
  // Spain is left out on purpose of the lookup, as it has its own answer above the loop. A change
  // in EU membership means editing this list and nothing else in the function.
  static const char* const kEu[] = {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "FI", "FR", "GR", "HR", "HU",
                                    "IE", "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK"};
  if (ACountryCode == u"ES") return QStringLiteral("R");
  for (const char* c : kEu)
    if (ACountryCode == QLatin1StringView(c)) return QStringLiteral("U");
  return QStringLiteral("E");
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// Children are created and looked up with this empty namespace. Passing the root's namespace
// instead would qualify the elements, and the reader's lookups below would no longer find them.
const QString kNoNs;

TeiXmlNode* Add(TeiXmlNode* AParent, const char* AName) { return AParent->Add(kNoNs, QString::fromLatin1(AName)); }
// Returns the new node, like Add. The reader defines a second Text further down with two
// parameters and a const node; the argument count decides which one a call means, so keep the
// signatures distinct.
TeiXmlNode* Text(TeiXmlNode* AParent, const char* AName, const QString& AText)
{
  return AParent->AddText(kNoNs, QString::fromLatin1(AName), AText);
}
// Three number styles are in use: Amount for document totals, tax rates and tax amounts, Fine for
// prices, percentages and the other line amounts, and Plain for the quantity. Switching a field to
// another style changes the decimals that land in the document.
QString Amount(const TeiDecimal& AValue) { return EiNationalAmount(AValue); }
QString Fine(const TeiDecimal& AValue) { return EiNationalFineAmount(AValue, 8, 0); }
// OrZero turns a decimal without a value into zero first, so a missing quantity is written as a
// zero and a missing VAT rate counts as rate zero in the comparison in WriteTotals.
QString Plain(const TeiDecimal& AValue) { return AValue.OrZero().ToString(); }
bool NotZero(const TeiDecimal& AValue) { return AValue.Sign() != 0; }

// Extensions keys of the buyer's administrative centres with their role codes, in writing order.
const std::pair<const char*, const char*> kCentres[] = {
    {"ES.OficinaContable", "01"},
    {"ES.OrganoGestor", "02"},
    {"ES.UnidadTramitadora", "03"},
};

// One object per call: it carries the invoice and the warnings list.
class TFacturaeWriter {
public:
  TFacturaeWriter(const TeiInvoice& AInvoice, QStringList* AWarnings) : FInv(AInvoice), FWarnings(AWarnings) {}
  std::unique_ptr<TeiXmlDocument> Run();

private:
  // A reference, not a copy: the invoice has to outlive the writer. EiWriteFacturae meets this by
  // creating the object and calling Run in a single expression.
  const TeiInvoice& FInv;
  QStringList* FWarnings;

  void Warn(const QString& AText) { EiAddNote(FWarnings, AText); }
  QString TaxNumber(const TeiParty& AParty);
  // ABuyer switches on the administrative centres. They are taken from the invoice's Extensions,
  // not from the party, so writing them for the seller too would repeat the buyer's codes there.
  void WriteParty(TeiXmlNode* AParent, const char* AName, const TeiParty& AParty, bool ABuyer);
  static void WriteSpanishAddress(TeiXmlNode* AParent, const TeiAddress& AAddress);
  static void WriteOverseasAddress(TeiXmlNode* AParent, const TeiAddress& AAddress);
  void WriteHeader(TeiXmlNode* AInvoice);
  void WriteIssueData(TeiXmlNode* AInvoice);
  void WriteTotals(TeiXmlNode* AInvoice);
  void WriteLine(TeiXmlNode* AItems, const TeiInvoiceLine& ALine, int ANumber);
  void WritePayment(TeiXmlNode* AInvoice);
  void WriteAdditionalData(TeiXmlNode* AInvoice);
};

// Takes the first id that is not empty: VAT id, then tax registration, then legal registration. A
// Spanish party's "ES" prefix is cut off, so "ESB12345678" becomes "B12345678"; a VAT id of just
// "ES" is empty after the cut and falls through to the next id. For other countries the prefix
// stays.
QString TFacturaeWriter::TaxNumber(const TeiParty& AParty)
{
  QString number = AParty.VatId;
  if (AParty.Address.CountryCode == u"ES" && number.startsWith(u"ES", Qt::CaseInsensitive)) number = number.mid(2);
  if (number.isEmpty()) number = AParty.TaxRegistrationId;
  if (number.isEmpty()) number = AParty.LegalRegistration.Value;
  // The length test runs after the fallbacks and looks at the chosen id alone. A VAT id of two
  // characters is therefore replaced by "000" with a warning, even if a longer registration number
  // exists.
  if (number.size() < 3) {
    Warn(QStringLiteral("Facturae verlangt eine Steuernummer (TaxIdentificationNumber) für jede Partei."));
    number = QStringLiteral("000");
  }
  return number;
}

void TFacturaeWriter::WriteSpanishAddress(TeiXmlNode* AParent, const TeiAddress& AAddress)
{
  TeiXmlNode* a = Add(AParent, "AddressInSpain");
  // Trimming removes the joining blank when one of the two lines is empty. The lines are merged
  // for good: the reader puts the whole text into Line1.
  Text(a, "Address", (AAddress.Line1 + u' ' + AAddress.Line2).trimmed().left(80));
  // Anything but exactly five characters is replaced, so "8001" is written as "00000" and not
  // padded to "08001". The characters themselves are not checked for being digits.
  Text(a, "PostCode", AAddress.PostCode.size() == 5 ? AAddress.PostCode : QStringLiteral("00000"));
  Text(a, "Town", AAddress.City.left(50));
  // Without a subdivision the town stands in for the province, cut to 20 characters, while Town
  // itself may hold 50.
  Text(a, "Province", (AAddress.Subdivision.isEmpty() ? AAddress.City : AAddress.Subdivision).left(20));
  Text(a, "CountryCode", QStringLiteral("ESP"));
}

void TFacturaeWriter::WriteOverseasAddress(TeiXmlNode* AParent, const TeiAddress& AAddress)
{
  TeiXmlNode* a = Add(AParent, "OverseasAddress");
  const QString street = (AAddress.Line1 + u' ' + AAddress.Line2).trimmed();
  Text(a, "Address", (street.isEmpty() ? QStringLiteral("-") : street).left(80));
  // Post code and town share one element here, such as "1010 Wien". ReadParty splits them again,
  // but only when the text begins with a digit.
  Text(a, "PostCodeAndTown", (AAddress.PostCode + u' ' + AAddress.City).trimmed().left(50));
  // Province falls back to the city and then to "-". The reader recognises the city fallback by
  // comparing the two texts and clears the subdivision again.
  QString province = AAddress.Subdivision;
  if (province.isEmpty()) province = AAddress.City;
  if (province.isEmpty()) province = QStringLiteral("-");
  Text(a, "Province", province.left(20));
  const QString alpha3 = EiCountryAlpha3(AAddress.CountryCode);
  Text(a, "CountryCode", alpha3.isEmpty() ? QStringLiteral("ESP") : alpha3);
}

// Every party is written as a LegalEntity, which is why the person type is the fixed "J"; the
// Individual form is understood by the reader only. The country decides between the two address
// forms, and an exact "ES" is needed for the Spanish one.
void TFacturaeWriter::WriteParty(TeiXmlNode* AParent, const char* AName, const TeiParty& AParty, bool ABuyer)
{
  TeiXmlNode* p = Add(AParent, AName);
  TeiXmlNode* tax = Add(p, "TaxIdentification");
  Text(tax, "PersonTypeCode", QStringLiteral("J"));
  Text(tax, "ResidenceTypeCode", EiFacturaeResidenceType(AParty.Address.CountryCode));
  Text(tax, "TaxIdentificationNumber", TaxNumber(AParty).left(30));
  if (ABuyer) {
    TeiXmlNode* centres = nullptr;
    for (const auto& [key, role] : kCentres) {
      if (!FInv.Extensions.contains(QString::fromLatin1(key))) continue;
      // The container is created with the first centre found, so a buyer without any of the three
      // Extensions keys gets no empty AdministrativeCentres element.
      if (!centres) centres = Add(p, "AdministrativeCentres");
      TeiXmlNode* c = Add(centres, "AdministrativeCentre");
      Text(c, "CentreCode", FInv.Extensions.value(QString::fromLatin1(key)).left(10));
      Text(c, "RoleTypeCode", QString::fromLatin1(role));
      // The centres have no address of their own in the model, so each one repeats the buyer's
      // address.
      const TeiAddress& address = AParty.Address;
      TeiXmlNode* a = Add(c, "AddressInSpain");
      Text(a, "Address", (address.Line1.isEmpty() ? QStringLiteral("-") : address.Line1).left(80));
      Text(a, "PostCode", address.PostCode.size() == 5 ? address.PostCode : QStringLiteral("00000"));
      Text(a, "Town", (address.City.isEmpty() ? QStringLiteral("-") : address.City).left(50));
      Text(a, "Province", (address.Subdivision.isEmpty() ? address.City : address.Subdivision).left(20));
      Text(a, "CountryCode", QStringLiteral("ESP"));
    }
  }
  TeiXmlNode* entity = Add(p, "LegalEntity");
  Text(entity, "CorporateName", AParty.Name.left(80));
  Text(entity, "TradeName", AParty.TradingName.left(40));
  if (AParty.Address.CountryCode == u"ES") WriteSpanishAddress(entity, AParty.Address);
  else WriteOverseasAddress(entity, AParty.Address);
  if (!AParty.Contact.IsEmpty()) {
    TeiXmlNode* c = Add(entity, "ContactDetails");
    Text(c, "Telephone", AParty.Contact.Phone.left(15));
    Text(c, "ElectronicMail", AParty.Contact.Email.left(60));
    Text(c, "ContactPersons", AParty.Contact.Name.left(40));
  }
}

// Credit note codes and "384" make a corrective invoice of class "OR", which needs the Corrective
// block; everything else is "OO" and ends after the class. The reader has only the class to go by
// and turns "OR" into "381", so a "384" does not come back as such.
void TFacturaeWriter::WriteHeader(TeiXmlNode* AInvoice)
{
  TeiXmlNode* header = Add(AInvoice, "InvoiceHeader");
  Text(header, "InvoiceNumber", FInv.Id.left(20));
  Text(header, "InvoiceDocumentType", QStringLiteral("FC"));
  const bool corrective = EiIsCreditNoteCode(FInv.TypeCode) || FInv.TypeCode == u"384";
  Text(header, "InvoiceClass", corrective ? QStringLiteral("OR") : QStringLiteral("OO"));
  if (!corrective) return;
  // Only the first preceding invoice fits into the block. The pointer stays null when there is
  // none, and both later uses test it, since front() on an empty list is undefined.
  const TeiPrecedingInvoice* preceding = FInv.PrecedingInvoices.empty() ? nullptr : &FInv.PrecedingInvoices.front();
  TeiXmlNode* c = Add(header, "Corrective");
  if (preceding) Text(c, "InvoiceNumber", preceding->Id.left(20));
  else Warn(QStringLiteral("Facturae: Korrekturrechnung ohne Bezug auf die ursprüngliche Rechnung (BG-3)."));
  Text(c, "ReasonCode", QStringLiteral("16"));
  Text(c, "ReasonDescription", QStringLiteral("Base imponible"));
  TeiXmlNode* period = Add(c, "TaxPeriod");
  // Zero means no date. Each end falls back to the issue date on its own: with a period start of 1
  // March, no end and an issue date of 31 March, the tax period runs from 1 to 31 March.
  Text(period, "StartDate", EiDateToIso(FInv.PeriodStart != 0 ? FInv.PeriodStart : FInv.IssueDate));
  Text(period, "EndDate", EiDateToIso(FInv.PeriodEnd != 0 ? FInv.PeriodEnd : FInv.IssueDate));
  Text(c, "CorrectionMethod", QStringLiteral("02"));
  Text(c, "CorrectionMethodDescription", QStringLiteral("Rectificación por diferencias"));
  if (preceding && preceding->IssueDate != 0) Text(c, "InvoiceIssueDate", EiDateToIso(preceding->IssueDate));
}

void TFacturaeWriter::WriteIssueData(TeiXmlNode* AInvoice)
{
  TeiXmlNode* data = Add(AInvoice, "InvoiceIssueData");
  Text(data, "IssueDate", EiDateToIso(FInv.IssueDate));
  Text(data, "OperationDate", EiDateToIso(FInv.ActualDeliveryDate));
  // Unlike the tax period of a corrective invoice, this one has no fallback: with just one end set
  // the period is left out.
  if (FInv.PeriodStart != 0 && FInv.PeriodEnd != 0) {
    TeiXmlNode* period = Add(data, "InvoicingPeriod");
    Text(period, "StartDate", EiDateToIso(FInv.PeriodStart));
    Text(period, "EndDate", EiDateToIso(FInv.PeriodEnd));
  }
  Text(data, "InvoiceCurrencyCode", FInv.CurrencyCode);
  // The tax currency is written even when the invoice has none of its own, repeating the invoice
  // currency. The reader undoes this by ignoring a tax currency equal to the invoice currency.
  Text(data, "TaxCurrencyCode", FInv.TaxCurrencyCode.isEmpty() ? FInv.CurrencyCode : FInv.TaxCurrencyCode);
  Text(data, "LanguageName", QStringLiteral("es"));
  // All notes go into one text, joined by line feeds, and are split at line feeds on reading. A
  // note that holds a line break itself comes back as several notes, and text beyond 2500
  // characters is cut off.
  QString description;
  for (const TeiNote& note : FInv.Notes) {
    if (!description.isEmpty()) description += u'\n';
    description += note.Text;
  }
  Text(data, "InvoiceDescription", description.left(2500));
  Text(data, "ReceiverTransactionReference", FInv.PurchaseOrderReference.left(20));
  Text(data, "FileReference", FInv.ProjectReference.left(20));
  Text(data, "ReceiverContractReference", FInv.ContractReference.left(20));
}

void TFacturaeWriter::WriteTotals(TeiXmlNode* AInvoice)
{
  TeiXmlNode* totals = Add(AInvoice, "InvoiceTotals");
  Text(totals, "TotalGrossAmount", Amount(FInv.LineTotal));
  // Collects the distinct pairs of category and rate. Document-level entries carry no tax category
  // in Facturae, which matters only if there is more than one pair: with 21 % and 10 % in the
  // breakdown it is open which rate a discount belongs to, so the caller is warned.
  QSet<QString> pairs;
  for (const auto& v : FInv.VatBreakdown) pairs.insert(v->Category + Plain(v->Rate));
  if (!FInv.AllowanceCharges.empty() && pairs.size() > 1)
    Warn(QStringLiteral("Facturae ordnet Zu-/Abschläge auf Belegebene keiner Steuerkategorie zu."));
  // Writes one list, discounts or surcharges, choosing the element names by ACharge. Entries of
  // the other kind are skipped, so each entry lands in exactly one of the two lists. An empty
  // reason gets a Spanish default word.
  auto entries = [&](bool ACharge) {
    TeiXmlNode* list = Add(totals, ACharge ? "GeneralSurcharges" : "GeneralDiscounts");
    for (const auto& ac : FInv.AllowanceCharges) {
      if (ac->IsCharge != ACharge) continue;
      TeiXmlNode* e = Add(list, ACharge ? "Charge" : "Discount");
      const QString reason = ac->Reason.isEmpty() ? (ACharge ? QStringLiteral("Cargo") : QStringLiteral("Descuento")) : ac->Reason;
      Text(e, ACharge ? "ChargeReason" : "DiscountReason", reason.left(2500));
      if (ac->Percentage.HasValue()) Text(e, ACharge ? "ChargeRate" : "DiscountRate", Fine(ac->Percentage));
      Text(e, ACharge ? "ChargeAmount" : "DiscountAmount", Amount(ac->Amount));
    }
  };
  // The model's totals decide whether the lists appear, not the entries themselves. Both lists
  // have to come before both sums, which is why the same conditions are tested twice.
  if (NotZero(FInv.AllowanceTotal)) entries(false);
  if (NotZero(FInv.ChargeTotal)) entries(true);
  if (NotZero(FInv.AllowanceTotal)) Text(totals, "TotalGeneralDiscounts", Amount(FInv.AllowanceTotal));
  if (NotZero(FInv.ChargeTotal)) Text(totals, "TotalGeneralSurcharges", Amount(FInv.ChargeTotal));
  Text(totals, "TotalGrossAmountBeforeTaxes", Amount(FInv.TaxExclusiveAmount));
  Text(totals, "TotalTaxOutputs", Amount(FInv.TaxTotal));
  Text(totals, "TotalTaxesWithheld", QStringLiteral("0.00"));
  Text(totals, "InvoiceTotal", Amount(FInv.TaxInclusiveAmount));
  if (NotZero(FInv.PrepaidAmount)) {
    TeiXmlNode* p = Add(Add(totals, "PaymentsOnAccount"), "PaymentOnAccount");
    // The prepaid sum is written as a single payment, and the invoice's issue date stands in for
    // the payment date.
    Text(p, "PaymentOnAccountDate", EiDateToIso(FInv.IssueDate));
    Text(p, "PaymentOnAccountAmount", Amount(FInv.PrepaidAmount));
  }
  // Total with tax less prepayments: 121.00 with 21.00 prepaid leaves 100.00. Run writes the same
  // difference into the batch header, so a change here belongs there too. The executable amount
  // below is taken from the model and not calculated.
  Text(totals, "TotalOutstandingAmount", Amount(FInv.TaxInclusiveAmount - FInv.PrepaidAmount));
  if (NotZero(FInv.PrepaidAmount)) Text(totals, "TotalPaymentsOnAccount", Amount(FInv.PrepaidAmount));
  Text(totals, "TotalExecutableAmount", Amount(FInv.PayableAmount));
}

// Writes one line with prices per single unit and amounts before and after the line's discounts
// and charges. ANumber is the line's position, counted from 1 by Run.
void TFacturaeWriter::WriteLine(TeiXmlNode* AItems, const TeiInvoiceLine& ALine, int ANumber)
{
  TeiXmlNode* l = Add(AItems, "InvoiceLine");
  Text(l, "ReceiverTransactionReference", ALine.OrderLineReference.left(20));
  Text(l, "SequenceNumber", EiNationalLineNumber(ALine.Id, ANumber, 999999999));
  // The name comes first and the description follows after a line feed. ReadLine cuts at the first
  // line feed, so this order and separator are what lets both fields come back.
  QString description = ALine.ItemName;
  if (!ALine.ItemDescription.isEmpty()) description += u'\n' + ALine.ItemDescription;
  Text(l, "ItemDescription", description.left(2500));
  Text(l, "Quantity", Plain(ALine.Quantity));
  Text(l, "UnitOfMeasure", EiFacturaeUnitOfMeasure(ALine.UnitCode));
  TeiDecimal price = ALine.NetPrice;
  // The model's price may apply to several units, whereas the element holds the price of one: 120
  // for a base quantity of 100 becomes 1.2. The zero test prevents a division by zero; with no
  // base quantity the price is used as it is.
  if (ALine.PriceBaseQuantity.HasValue() && !ALine.PriceBaseQuantity.IsZero())
    price = ALine.NetPrice.OrZero().Divide(ALine.PriceBaseQuantity, 8);
  Text(l, "UnitPriceWithoutTax", Fine(price));
  // Works back from the net amount to the cost before discounts and charges, by adding discounts
  // and taking off charges: net 95 with a discount of 10 and a charge of 5 gives 95 + 10 - 5 =
  // 100.
  TeiDecimal cost = ALine.NetAmount.OrZero();
  for (const auto& ac : ALine.AllowanceCharges) cost = ac->IsCharge ? cost - ac->Amount : cost + ac->Amount;
  Text(l, "TotalCost", Fine(cost));
  TeiXmlNode* discounts = nullptr;
  TeiXmlNode* charges = nullptr;
  // Two passes over the same list keep all discounts ahead of all charges, whatever their order in
  // the model. Each container is created with its first entry, so no empty one is written.
  for (const auto& ac : ALine.AllowanceCharges) {
    if (ac->IsCharge) continue;
    if (!discounts) discounts = Add(l, "DiscountsAndRebates");
    TeiXmlNode* d = Add(discounts, "Discount");
    Text(d, "DiscountReason", (ac->Reason.isEmpty() ? QStringLiteral("Descuento") : ac->Reason).left(2500));
    if (ac->Percentage.HasValue()) Text(d, "DiscountRate", Fine(ac->Percentage));
    Text(d, "DiscountAmount", Fine(ac->Amount));
  }
  for (const auto& ac : ALine.AllowanceCharges) {
    if (!ac->IsCharge) continue;
    if (!charges) charges = Add(l, "Charges");
    TeiXmlNode* c = Add(charges, "Charge");
    Text(c, "ChargeReason", (ac->Reason.isEmpty() ? QStringLiteral("Cargo") : ac->Reason).left(2500));
    if (ac->Percentage.HasValue()) Text(c, "ChargeRate", Fine(ac->Percentage));
    Text(c, "ChargeAmount", Fine(ac->Amount));
  }
  // Despite its name this element takes the net amount, after discounts and charges; the sum
  // before them is TotalCost above. ReadLine takes the line's net amount from here.
  Text(l, "GrossAmount", Fine(ALine.NetAmount));
  TeiXmlNode* tax = Add(Add(l, "TaxesOutputs"), "Tax");
  Text(tax, "TaxTypeCode", QStringLiteral("01"));
  Text(tax, "TaxRate", Amount(ALine.VatRate));
  Text(Add(tax, "TaxableBase"), "TotalAmount", Amount(ALine.NetAmount));
  // The tax is calculated for the line alone and rounded to two decimals, so the lines need not
  // add up to the document's tax. Three lines of 0.12 at 21 % give 0.03 each, 0.09 together, while
  // 0.36 at 21 % gives 0.08.
  Text(Add(tax, "TaxAmount"), "TotalAmount", Amount((ALine.NetAmount.OrZero() * ALine.VatRate.OrZero()).Divide(100, 2)));
  if (ALine.PeriodStart != 0 && ALine.PeriodEnd != 0) {
    TeiXmlNode* period = Add(l, "LineItemPeriod");
    Text(period, "StartDate", EiDateToIso(ALine.PeriodStart));
    Text(period, "EndDate", EiDateToIso(ALine.PeriodEnd));
  }
  Text(l, "AdditionalLineItemInformation", ALine.Note.left(2500));
  Text(l, "ArticleCode", ALine.SellerItemId.left(20));
  if (!ALine.SubLines.empty()) Warn(QStringLiteral("Unterpositionen werden in Facturae nicht abgebildet."));
}

// Writes a single installment over the whole payable amount. Without a means code the complete
// block is left out, including the due date and the accounts.
void TFacturaeWriter::WritePayment(TeiXmlNode* AInvoice)
{
  const TeiPayment& pay = FInv.Payment;
  if (pay.MeansCode.isEmpty()) return;
  TeiXmlNode* i = Add(Add(AInvoice, "PaymentDetails"), "Installment");
  // With no due date the issue date is written. Reading the document back then yields a due date
  // equal to the issue date.
  Text(i, "InstallmentDueDate", EiDateToIso(FInv.DueDate != 0 ? FInv.DueDate : FInv.IssueDate));
  Text(i, "InstallmentAmount", Amount(FInv.PayableAmount));
  Text(i, "PaymentMeans", EiFacturaePaymentMeans(pay.MeansCode));
  // Only the first account is written; further ones are dropped with a warning.
  if (!pay.CreditTransfers.empty()) {
    TeiXmlNode* account = Add(i, "AccountToBeCredited");
    Text(account, "IBAN", pay.CreditTransfers.front().AccountId);
    Text(account, "BIC", pay.CreditTransfers.front().ServiceProviderId);
    if (pay.CreditTransfers.size() > 1) Warn(QStringLiteral("Facturae: nur ein Empfängerkonto je Zahlungstermin."));
  }
  Text(i, "PaymentReconciliationReference", pay.RemittanceInfo.left(60));
  if (!pay.DebitedAccount.isEmpty()) Text(Add(i, "AccountToBeDebited"), "IBAN", pay.DebitedAccount);
}

void TFacturaeWriter::WriteAdditionalData(TeiXmlNode* AInvoice)
{
  if (FInv.PrecedingInvoices.empty() && FInv.AdditionalDocuments.empty()) return;
  TeiXmlNode* data = Add(AInvoice, "AdditionalData");
  if (!FInv.PrecedingInvoices.empty()) Text(data, "RelatedInvoice", FInv.PrecedingInvoices.front().Id.left(40));
  static const QStringList kFormats = {"xml", "doc", "gif", "rtf", "pdf", "xls", "jpg", "bmp", "tiff", "html"};
  TeiXmlNode* related = nullptr;
  for (const auto& doc : FInv.AdditionalDocuments) {
    // A document without content is a mere reference and has nothing to embed, so it is skipped
    // without a note.
    if (doc->Content.isEmpty()) continue;
    if (!related) related = Add(data, "RelatedDocuments");
    TeiXmlNode* a = Add(related, "Attachment");
    QString format = EiNationalFileExtension(doc->FileName).left(10).toLower();
    // The extension is lowered before the comparison, so "PDF" matches. One that is not in the
    // list, such as "csv", is declared as pdf; the content goes out unchanged and the warning
    // names the real extension.
    if (!kFormats.contains(format)) {
      Warn(QStringLiteral("Facturae: Anhangsformat \"") + format + QStringLiteral("\" nicht vorgesehen, als pdf deklariert."));
      format = QStringLiteral("pdf");
    }
    Text(a, "AttachmentCompressionAlgorithm", QStringLiteral("NONE"));
    Text(a, "AttachmentFormat", format);
    Text(a, "AttachmentEncoding", QStringLiteral("BASE64"));
    Text(a, "AttachmentDescription", (doc->Description.isEmpty() ? doc->Id : doc->Description).left(250));
    Text(a, "AttachmentData", EiNationalBase64(doc->Content));
  }
}

// Builds the document from top to bottom. The calls follow the schema's order of elements, since
// nodes are added one after the other: tax sums before totals, then items, payment, legal texts
// and additional data. Moving a call moves its element.
std::unique_ptr<TeiXmlDocument> TFacturaeWriter::Run()
{
  auto doc = std::make_unique<TeiXmlDocument>();
  doc->DeclarePrefix(QStringLiteral("fe"), EiNsFacturae322);
  TeiXmlNode* root = doc->CreateRoot(EiNsFacturae322, QStringLiteral("Facturae"));

  TeiXmlNode* file = Add(root, "FileHeader");
  Text(file, "SchemaVersion", QStringLiteral("3.2.2"));
  Text(file, "Modality", QStringLiteral("I"));
  Text(file, "InvoiceIssuerType", QStringLiteral("EM"));
  TeiXmlNode* batch = Add(file, "Batch");
  // Seller number and invoice number joined identify the batch: "B12345678" and "2024-17" give
  // "B123456782024-17". The number comes from TaxNumber, so the "000" placeholder can appear here
  // as well.
  Text(batch, "BatchIdentifier", (TaxNumber(FInv.Seller) + FInv.Id).left(70));
  Text(batch, "InvoicesCount", QStringLiteral("1"));
  Text(Add(batch, "TotalInvoicesAmount"), "TotalAmount", Amount(FInv.TaxInclusiveAmount));
  Text(Add(batch, "TotalOutstandingAmount"), "TotalAmount", Amount(FInv.TaxInclusiveAmount - FInv.PrepaidAmount));
  Text(Add(batch, "TotalExecutableAmount"), "TotalAmount", Amount(FInv.PayableAmount));
  Text(batch, "InvoiceCurrencyCode", FInv.CurrencyCode);

  TeiXmlNode* parties = Add(root, "Parties");
  WriteParty(parties, "SellerParty", FInv.Seller, false);
  WriteParty(parties, "BuyerParty", FInv.Buyer, true);

  TeiXmlNode* invoice = Add(Add(root, "Invoices"), "Invoice");
  WriteHeader(invoice);
  WriteIssueData(invoice);
  TeiXmlNode* taxes = Add(invoice, "TaxesOutputs");
  for (const auto& v : FInv.VatBreakdown) {
    TeiXmlNode* tax = Add(taxes, "Tax");
    Text(tax, "TaxTypeCode", QStringLiteral("01"));
    Text(tax, "TaxRate", Amount(v->Rate));
    Text(Add(tax, "TaxableBase"), "TotalAmount", Amount(v->TaxableAmount));
    Text(Add(tax, "TaxAmount"), "TotalAmount", Amount(v->TaxAmount));
  }
  WriteTotals(invoice);
  TeiXmlNode* items = Add(invoice, "Items");
  int number = 0;
  for (const auto& line : FInv.Lines()) WriteLine(items, *line, ++number);
  WritePayment(invoice);
  TeiXmlNode* literals = nullptr;
  // One legal text per tax group that has a reason or a code, in breakdown order. The text holds
  // no link to its group, so the reader has to assign the texts by position. Reason and code are
  // merged and come back together as the reason.
  for (const auto& v : FInv.VatBreakdown) {
    const QString text = (v->ExemptionReason + u' ' + v->ExemptionCode).trimmed();
    if (text.isEmpty()) continue;
    if (!literals) literals = Add(invoice, "LegalLiterals");
    Text(literals, "LegalReference", text.left(250));
  }
  WriteAdditionalData(invoice);
  return doc;
}

}  // namespace

std::unique_ptr<TeiXmlDocument> EiWriteFacturae(const TeiInvoice& AInvoice, QStringList* AWarnings)
{
  return TFacturaeWriter(AInvoice, AWarnings).Run();
}

// ---------------------------------------------------------------------------------------------
// Reader

bool EiIsFacturae(const TeiXmlDocument* ADocument)
{
  // A null document or one without a root gives false. The namespace is compared by its beginning
  // and without regard to case, so other versions below the same base pass as well, while the root
  // name has to match exactly.
  const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
  return root && root->LocalName() == u"Facturae" && root->NamespaceURI().startsWith(EiNsStemFacturae, Qt::CaseInsensitive);
}

namespace {

// The reader nests these lookups without checking the steps between, as in Find(Find(root,
// "Invoices"), "Invoice"). The helpers underneath must therefore accept a null node, or a document
// lacking an optional block could not be read.
TeiXmlNode* Find(const TeiXmlNode* ANode, const char* AName) { return EiXmlFind(ANode, kNoNs, QString::fromLatin1(AName)); }
std::vector<TeiXmlNode*> FindAll(const TeiXmlNode* ANode, const char* AName)
{
  return EiXmlFindAll(ANode, kNoNs, QString::fromLatin1(AName));
}
QString Text(const TeiXmlNode* ANode, const char* AName) { return EiXmlChildText(ANode, kNoNs, QString::fromLatin1(AName)); }
TeiDecimal Number(const TeiXmlNode* ANode, const char* AName) { return EiDecimalOf(Text(ANode, AName)); }
double Date(const TeiXmlNode* ANode, const char* AName) { return EiIsoToDate(Text(ANode, AName)); }
// The reader takes only the rate from a Tax element, so the category is derived from it: 0 gives
// "E", 21 gives "S". Any other category the writer was given is not recovered.
QString ZeroRateCategory(const TeiDecimal& ARate) { return ARate.IsZero() ? QStringLiteral("E") : QStringLiteral("S"); }

// Fills one party; a missing element leaves it as it is. The invoice is passed as well because the
// codes of the administrative centres are kept in its Extensions and not in the party.
void ReadParty(const TeiXmlNode* AElement, TeiParty& AParty, TeiInvoice& AInvoice)
{
  if (!AElement) return;
  const QString number = Text(Find(AElement, "TaxIdentification"), "TaxIdentificationNumber");
  const TeiXmlNode* holder = Find(AElement, "LegalEntity");
  if (holder) {
    AParty.Name = Text(holder, "CorporateName");
    AParty.TradingName = Text(holder, "TradeName");
  } else {
    // A natural person has the name in three parts. They are joined with blanks, and trimming
    // removes the blank left behind by a missing second surname. The address and contact are then
    // read from this element instead of LegalEntity.
    holder = Find(AElement, "Individual");
    AParty.Name = QStringList{Text(holder, "Name"), Text(holder, "FirstSurname"), Text(holder, "SecondSurname")}
                      .join(u' ')
                      .trimmed();
  }
  TeiAddress& address = AParty.Address;
  if (const TeiXmlNode* a = Find(holder, "AddressInSpain")) {
    address.Line1 = Text(a, "Address");
    address.PostCode = Text(a, "PostCode");
    address.City = Text(a, "Town");
    address.Subdivision = Text(a, "Province");
    address.CountryCode = QStringLiteral("ES");
  } else if (const TeiXmlNode* o = Find(holder, "OverseasAddress")) {
    address.Line1 = Text(o, "Address");
    address.City = Text(o, "PostCodeAndTown");
    const qsizetype blank = address.City.indexOf(u' ');
    // Splits at the first blank when the text starts with a digit: "1010 Wien" becomes post code
    // "1010" and city "Wien". "SW1A 1AA London" starts with a letter and stays whole in the city.
    // Testing for the blank first also ensures that there is a first character to look at.
    if (blank >= 0 && address.City[0] >= u'0' && address.City[0] <= u'9') {
      address.PostCode = address.City.left(blank);
      address.City = address.City.mid(blank + 1);
    }
    address.Subdivision = Text(o, "Province");
    // Takes back the writer's fallback of using the city as province. This needs the city without
    // its post code, so it has to follow the split above.
    if (address.Subdivision == address.City) address.Subdivision.clear();
    address.CountryCode = EiCountryAlpha2(Text(o, "CountryCode"));
  }
  if (const TeiXmlNode* c = Find(holder, "ContactDetails")) {
    AParty.Contact.Phone = Text(c, "Telephone");
    AParty.Contact.Email = Text(c, "ElectronicMail");
    AParty.Contact.Name = Text(c, "ContactPersons");
  }
  // Puts back the "ES" that TaxNumber removed, so "B12345678" becomes "ESB12345678"; a number that
  // already has it is left alone. The country decides, so the address must have been read before.
  // Whichever id the writer chose, it is read as the VAT id.
  AParty.VatId = address.CountryCode == u"ES" && !number.startsWith(u"ES", Qt::CaseInsensitive) ? QStringLiteral("ES") + number
                                                                                                 : number;
  // Only the three roles in kCentres are taken over, and a centre with another role is ignored.
  // Using the table in both directions keeps the writer and the reader in step.
  for (const TeiXmlNode* centre : FindAll(Find(AElement, "AdministrativeCentres"), "AdministrativeCentre")) {
    const QString role = Text(centre, "RoleTypeCode");
    for (const auto& [key, code] : kCentres)
      if (role == QLatin1StringView(code)) AInvoice.Extensions.insert(QString::fromLatin1(key), Text(centre, "CentreCode"));
  }
}

// Reads a discount or a charge with one piece of code by building the names, "Discount" + "Rate"
// or "Charge" + "Rate". IsCharge must be set before the call, as it selects the prefix. ARound is
// true for line entries, whose amounts can have more than two decimals: 3.33333 becomes 3.33.
void ReadAllowanceCharge(const TeiXmlNode* AElement, TeiAllowanceCharge& AEntry, bool ARound)
{
  const char* prefix = AEntry.IsCharge ? "Charge" : "Discount";
  auto name = [&](const char* ASuffix) { return QByteArray(prefix) + ASuffix; };
  AEntry.Reason = Text(AElement, name("Reason").constData());
  AEntry.Percentage = Number(AElement, name("Rate").constData());
  AEntry.Amount = Number(AElement, name("Amount").constData());
  if (ARound) AEntry.Amount = AEntry.Amount.Round(2);
}

void ReadLine(const TeiXmlNode* AElement, int AIndex, TeiInvoice& AInvoice)
{
  TeiInvoiceLine& line = *AInvoice.AddLine();
  line.Id = Text(AElement, "SequenceNumber");
  // A line without a sequence number gets its position in the document, counted from 1.
  if (line.Id.isEmpty()) line.Id = QString::number(AIndex);
  line.OrderLineReference = Text(AElement, "ReceiverTransactionReference");
  const QString description = Text(AElement, "ItemDescription");
  const qsizetype lf = description.indexOf(u'\n');
  if (lf >= 0) {
    line.ItemName = description.left(lf);
    line.ItemDescription = description.mid(lf + 1);
  } else {
    line.ItemName = description;
  }
  line.Quantity = Number(AElement, "Quantity");
  line.UnitCode = EiFacturaeUnitCode(Text(AElement, "UnitOfMeasure"));
  // This is already the price of one unit, so no base quantity is set. The writer divided by it,
  // and a price of 120 per 100 comes back as 1.2 per unit.
  line.NetPrice = Number(AElement, "UnitPriceWithoutTax");
  // Discounts are read first and charges second, matching the order in the document. A mixed order
  // in the original model is not restored.
  for (const bool charge : {false, true})
    for (const TeiXmlNode* e : FindAll(Find(AElement, charge ? "Charges" : "DiscountsAndRebates"), charge ? "Charge" : "Discount")) {
      auto entry = std::make_unique<TeiAllowanceCharge>();
      entry->IsCharge = charge;
      ReadAllowanceCharge(e, *entry, true);
      line.AllowanceCharges.push_back(std::move(entry));
    }
  // The document may give more decimals here, as the writer itself uses the fine format, so the
  // amount is rounded to two for the model.
  line.NetAmount = Number(AElement, "GrossAmount").Round(2);
  // Only the first tax of a line is considered, because the model's line has one rate.
  line.VatRate = Number(Find(Find(AElement, "TaxesOutputs"), "Tax"), "TaxRate");
  line.VatCategory = ZeroRateCategory(line.VatRate);
  if (const TeiXmlNode* period = Find(AElement, "LineItemPeriod")) {
    line.PeriodStart = Date(period, "StartDate");
    line.PeriodEnd = Date(period, "EndDate");
  }
  line.Note = Text(AElement, "AdditionalLineItemInformation");
  line.SellerItemId = Text(AElement, "ArticleCode");
}

// Reads one installment into the invoice's payment. A null pointer means there was no payment
// block and leaves payment and due date untouched.
void ReadPayment(const TeiXmlNode* AInstallment, TeiInvoice& AInvoice)
{
  if (!AInstallment) return;
  TeiPayment& pay = AInvoice.Payment;
  AInvoice.DueDate = Date(AInstallment, "InstallmentDueDate");
  pay.MeansCode = EiFacturaeMeansCode(Text(AInstallment, "PaymentMeans"));
  if (const TeiXmlNode* account = Find(AInstallment, "AccountToBeCredited")) {
    QString id = Text(account, "IBAN");
    // Documents may name the account by a plain number instead of an IBAN; the number then takes
    // its place as the account id.
    if (id.isEmpty()) id = Text(account, "AccountNumber");
    pay.CreditTransfers.push_back(TeiCreditTransfer{id, QString(), Text(account, "BIC")});
  }
  pay.RemittanceInfo = Text(AInstallment, "PaymentReconciliationReference");
  pay.DebitedAccount = Text(Find(AInstallment, "AccountToBeDebited"), "IBAN");
}

}  // namespace

// The root test comes first and is the one place here that throws by itself. The invoice is held
// by a unique_ptr from the start, so an exception from a later call frees it.
std::unique_ptr<TeiInvoice> EiReadFacturae(const TeiXmlDocument& ADocument)
{
  if (!EiIsFacturae(&ADocument)) throw EeiXmlError(QStringLiteral("Keine Facturae-Datei"));
  const TeiXmlNode* root = ADocument.Root();
  auto inv = std::make_unique<TeiInvoice>();
  inv->Specification = EiProfileInfo(epFacturae).Specification;
  // The batch currency is a first value; the invoice's own currency replaces it further down if it
  // is given. Only the first invoice of a batch is read.
  inv->CurrencyCode = Text(Find(Find(root, "FileHeader"), "Batch"), "InvoiceCurrencyCode");
  const TeiXmlNode* parties = Find(root, "Parties");
  ReadParty(Find(parties, "SellerParty"), inv->Seller, *inv);
  ReadParty(Find(parties, "BuyerParty"), inv->Buyer, *inv);

  const TeiXmlNode* invoice = Find(Find(root, "Invoices"), "Invoice");
  const TeiXmlNode* header = Find(invoice, "InvoiceHeader");
  // Series and number are joined without a separator: "A-" and "17" give "A-17". The writer puts
  // the whole id into the number, so its own documents need no series.
  inv->Id = Text(header, "InvoiceSeriesCode") + Text(header, "InvoiceNumber");
  if (Text(header, "InvoiceClass") == u"OR") {
    inv->TypeCode = QStringLiteral("381");
    const TeiXmlNode* corrective = Find(header, "Corrective");
    const QString number = Text(corrective, "InvoiceNumber");
    // A corrective block without a number adds no preceding invoice, which leaves room for the
    // related invoice read near the end.
    if (!number.isEmpty())
      inv->PrecedingInvoices.push_back(
          TeiPrecedingInvoice{Text(corrective, "InvoiceSeriesCode") + number, Date(corrective, "InvoiceIssueDate")});
  } else {
    inv->TypeCode = QStringLiteral("380");
  }

  const TeiXmlNode* issue = Find(invoice, "InvoiceIssueData");
  inv->IssueDate = Date(issue, "IssueDate");
  inv->ActualDeliveryDate = Date(issue, "OperationDate");
  if (const TeiXmlNode* period = Find(issue, "InvoicingPeriod")) {
    inv->PeriodStart = Date(period, "StartDate");
    inv->PeriodEnd = Date(period, "EndDate");
  }
  const QString currency = Text(issue, "InvoiceCurrencyCode");
  if (!currency.isEmpty()) inv->CurrencyCode = currency;
  const QString taxCurrency = Text(issue, "TaxCurrencyCode");
  // Compared after the invoice currency is final; doing it earlier would measure against the batch
  // currency. An equal tax currency adds nothing and stays empty in the model.
  if (!taxCurrency.isEmpty() && taxCurrency != inv->CurrencyCode) inv->TaxCurrencyCode = taxCurrency;
  // Reverses the writer's joining of notes. Empty parts are skipped, so blank lines or a missing
  // description do not create empty notes.
  for (const QString& part : Text(issue, "InvoiceDescription").split(u'\n'))
    if (!part.isEmpty()) inv->AddNote(part, QString());
  inv->PurchaseOrderReference = Text(issue, "ReceiverTransactionReference");
  inv->ProjectReference = Text(issue, "FileReference");
  inv->ContractReference = Text(issue, "ReceiverContractReference");

  for (const TeiXmlNode* tax : FindAll(Find(invoice, "TaxesOutputs"), "Tax")) {
    TeiVatBreakdown& vat = *inv->AddVat();
    vat.Rate = Number(tax, "TaxRate");
    vat.TaxableAmount = Number(Find(tax, "TaxableBase"), "TotalAmount");
    vat.TaxAmount = Number(Find(tax, "TaxAmount"), "TotalAmount");
    vat.Category = ZeroRateCategory(vat.Rate);
  }

  const TeiXmlNode* totals = Find(invoice, "InvoiceTotals");
  inv->LineTotal = Number(totals, "TotalGrossAmount");
  // Amounts at document level are taken as they stand, without the rounding used for lines.
  for (const bool charge : {false, true})
    for (const TeiXmlNode* e : FindAll(Find(totals, charge ? "GeneralSurcharges" : "GeneralDiscounts"), charge ? "Charge" : "Discount"))
      ReadAllowanceCharge(e, *inv->AddAllowanceCharge(charge), false);
  inv->AllowanceTotal = Number(totals, "TotalGeneralDiscounts");
  inv->ChargeTotal = Number(totals, "TotalGeneralSurcharges");
  inv->TaxExclusiveAmount = Number(totals, "TotalGrossAmountBeforeTaxes");
  inv->TaxTotal = Number(totals, "TotalTaxOutputs");
  inv->TaxInclusiveAmount = Number(totals, "InvoiceTotal");
  inv->PrepaidAmount = Number(totals, "TotalPaymentsOnAccount");
  inv->PayableAmount = Number(totals, "TotalExecutableAmount");
  // The entries carry no tax data, so all of them get the category and rate of the first tax
  // group; with groups of 21 % and 10 % in that order, each entry gets 21 %. This must follow the
  // reading of both lists, and the test guards front() against an empty breakdown.
  if (!inv->VatBreakdown.empty())
    for (const auto& ac : inv->AllowanceCharges) {
      ac->VatCategory = inv->VatBreakdown.front()->Category;
      ac->VatRate = inv->VatBreakdown.front()->Rate;
    }

  int index = 0;
  for (const TeiXmlNode* l : FindAll(Find(invoice, "Items"), "InvoiceLine")) ReadLine(l, ++index, *inv);
  // Further installments are not read; the model's payment takes one due date and one means code.
  ReadPayment(Find(Find(invoice, "PaymentDetails"), "Installment"), *inv);

  // Hands the legal texts in order to the tax groups that are not "S". With the groups "S" and "E"
  // and two texts, the first goes to the "E" group at index 1 and the second finds no group left
  // and becomes a note. The size test in the loop has to come before the access to the element.
  size_t position = 0;
  for (const TeiXmlNode* literal : FindAll(Find(invoice, "LegalLiterals"), "LegalReference")) {
    while (position < inv->VatBreakdown.size() && inv->VatBreakdown[position]->Category == u"S") ++position;
    if (position < inv->VatBreakdown.size()) inv->VatBreakdown[position++]->ExemptionReason = literal->Text();
    else inv->AddNote(literal->Text(), QString());
  }

  if (const TeiXmlNode* additional = Find(invoice, "AdditionalData")) {
    const QString related = Text(additional, "RelatedInvoice");
    // The writer names the preceding invoice both here and in the corrective block. The one from
    // the corrective block wins, as it can have a date; without this test the same invoice would
    // be listed twice.
    if (!related.isEmpty() && inv->PrecedingInvoices.empty()) inv->PrecedingInvoices.push_back(TeiPrecedingInvoice{related, 0});
    for (const TeiXmlNode* a : FindAll(Find(additional, "RelatedDocuments"), "Attachment")) {
      TeiDocumentReference& d = *inv->AddDocument();
      const QString format = Text(a, "AttachmentFormat");
      // The writer puts the description, or failing that the id, into one element, so both fields
      // get the same text here.
      d.Description = d.Id = Text(a, "AttachmentDescription");
      // The original file name is not read from the document, so one is made from the format:
      // "pdf" gives "anhang.pdf". Several attachments of one format share the same name, so it
      // cannot serve as a key.
      d.FileName = QStringLiteral("anhang.") + format;
      d.MimeCode = format == u"pdf" ? QStringLiteral("application/pdf") : QStringLiteral("application/octet-stream");
      d.Content = EiNationalDecodeBase64(Text(a, "AttachmentData"));
    }
  }
  return inv;
}
