// Finvoice 3.0: value forms, the writer and the reader. No namespace anywhere; elements stand
// in the order of the Finvoice 3.0 message.
#include "einvoice/national/ombEInvoice.Finvoice.h"

#include "einvoice/model/ombEInvoice.Countries.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.Formats.h"

namespace {
// Namespace argument of each element the writer creates; the reader does not use it, because it
// compares local names only.
const QString kNoNs;
// Written to SellerAccountID and EpiAccountID when nothing is left of an account id once its
// blanks are removed, so neither element is missing or empty.
const QString kPlaceholderAccount = QStringLiteral("FI0000000000000000");

// Turns the decimal point into Finvoice's comma, "1234.50" into "1234,50". Only the first dot is
// replaced, and a text without one comes back unchanged.
QString Comma(QString AText)
{
  const qsizetype dot = AText.indexOf(u'.');
  if (dot >= 0) AText[dot] = u',';
  return AText;
}
// Removes U+0020 only, as in an IBAN printed in groups of four; tabs and no-break spaces stay.
QString NoBlanks(QString AText) { return AText.remove(u' '); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Value forms and references

QString EiFinvoiceAmount(const TeiDecimal& AValue) { return Comma(AValue.OrZero().Round(2).ToString(2)); }
// Rounds to five places where an amount rounds to two, so small prices per piece keep their
// digits. A missing price counts as zero.
QString EiFinvoiceUnitPrice(const TeiDecimal& AValue) { return Comma(AValue.OrZero().Round(5).ToString(2)); }
// Rounds to three places. A missing value comes out as zero, so callers with an optional
// percentage must test HasValue before they write it.
QString EiFinvoicePercent(const TeiDecimal& AValue) { return Comma(AValue.OrZero().Round(3).ToString()); }
// The one value form that does not round: the quantity goes out with the digits it has.
QString EiFinvoiceQuantity(const TeiDecimal& AValue) { return Comma(AValue.OrZero().ToString()); }

// Counterpart of the value forms above: "-100,00" is parsed as "-100.00". A text that already has
// a decimal point and no comma passes through, so both notations are read.
TeiDecimal EiFinvoiceDecimal(const QString& AText)
{
  QString text = AText.trimmed();
  const qsizetype comma = text.indexOf(u',');
  if (comma >= 0) text[comma] = u'.';
  return EiDecimalOf(text);
}

// The UN code wins whenever it is present, even beside a differing Finvoice code. Without it INV02
// gives 381, and everything else, a missing code included, gives 380.
QString EiFinvoiceTypeCode(const QString& AInvoiceTypeCode, const QString& AInvoiceTypeCodeUN)
{
  if (!AInvoiceTypeCodeUN.isEmpty()) return AInvoiceTypeCodeUN;
  return AInvoiceTypeCode == u"INV02" ? QStringLiteral("381") : QStringLiteral("380");
}

// Builds an ISO 11649 creditor reference: "RF", two check digits, then at most 21 capitals and
// digits, 25 characters in all. "INV 1" becomes body "INV1"; with I=18, N=23, V=31, R=27, F=15 the
// number 1823311271500 leaves 51 modulo 97, and 98 - 51 gives "RF47INV1".
QString EiCreditorReference(const QString& AText)
{
  QString body;
  // Upper-casing comes first so that small letters survive the filter. Skipped characters do not
  // count towards the 21; whatever follows the 21st accepted one is dropped.
  for (const QChar c : AText.toUpper())
    if (body.size() < 21 && ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))) body += c;
  // A text without a usable character still needs a body; "0" yields the reference "RF040".
  if (body.isEmpty()) body = QStringLiteral("0");
  int remainder = 0;
  // The standard computes the check over the body followed by "RF" and two zeros. Taking the
  // remainder after each digit keeps the value below 970, so a number of up to 48 digits never has
  // to fit into an int.
  for (const QChar c : body + QStringLiteral("RF00")) {
    // Letters count as two digits, A as 10 up to Z as 35, and the inner loop feeds them in one by
    // one.
    const QString digits = c.isDigit() ? QString(c) : QString::number(c.unicode() - u'A' + 10);
    for (const QChar d : digits) remainder = (remainder * 10 + (d.unicode() - u'0')) % 97;
  }
  // The remainder lies between 0 and 96, so the check number lies between 2 and 98 and needs a
  // leading zero below 10.
  return QStringLiteral("RF%1%2").arg(98 - remainder, 2, 10, QLatin1Char('0')).arg(body);
}

// Returns one of three forms, on which WriteEpi relies: empty, a text starting with "RF", or 2 to
// 20 digits. "12345" stays as it is, while the single digit "7" is too short and becomes "RF097".
// Check digits of references that pass through are not verified.
QString EiFinvoicePaymentReference(const QString& ARemittanceInfo)
{
  if (ARemittanceInfo.isEmpty() || ARemittanceInfo.startsWith(u"RF")) return ARemittanceInfo;
  bool digits = ARemittanceInfo.size() >= 2 && ARemittanceInfo.size() <= 20;
  for (const QChar c : ARemittanceInfo) digits = digits && c >= u'0' && c <= u'9';
  return digits ? ARemittanceInfo : EiCreditorReference(ARemittanceInfo);
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// Serves a single call: Run creates the document and the Write methods append to it. Nothing is
// sorted afterwards, so the order of the calls and of the statements inside them is the element
// order of the message.
class TFinvoiceWriter {
public:
  TFinvoiceWriter(const TeiInvoice& AInvoice, QStringList* AWarnings) : FInv(AInvoice), FWarnings(AWarnings) {}
  std::unique_ptr<TeiXmlDocument> Run();

private:
  // Borrowed, not copied; the invoice has to outlive the writer, which exists only within the one
  // expression in EiWriteFinvoice.
  const TeiInvoice& FInv;
  QStringList* FWarnings;

  void Warn(const QString& AText) { EiAddNote(FWarnings, AText); }
  static TeiXmlNode* Add(TeiXmlNode* AParent, const char* AName) { return AParent->Add(kNoNs, QString::fromLatin1(AName)); }
  // Left out when empty; cut to ALimit characters when ALimit is not 0.
  static TeiXmlNode* Text(TeiXmlNode* AParent, const char* AName, const QString& AText, int ALimit = 0)
  {
    // Because an empty text leaves the element out, callers that chain SetAttr to the result first
    // make sure that the text cannot be empty. Keep that up when adding such a call.
    return AParent->AddText(kNoNs, QString::fromLatin1(AName), ALimit ? AText.left(ALimit) : AText);
  }
  // Writes the element in any case, a missing value as zero, in the invoice's currency. Use
  // AmountIfAny where a zero would claim something the invoice does not say.
  TeiXmlNode* Amount(TeiXmlNode* AParent, const char* AName, const TeiDecimal& AValue) const
  {
    TeiXmlNode* n = Text(AParent, AName, EiFinvoiceAmount(AValue));
    n->SetAttr(QStringLiteral("AmountCurrencyIdentifier"), FInv.CurrencyCode);
    return n;
  }
  // Keeps "not given" apart from zero: no value, no element.
  void AmountIfAny(TeiXmlNode* AParent, const char* AName, const TeiDecimal& AValue) const
  {
    if (AValue.HasValue()) Amount(AParent, AName, AValue);
  }
  void UnitPrice(TeiXmlNode* AParent, const char* AName, const TeiDecimal& AValue) const
  {
    Text(AParent, AName, EiFinvoiceUnitPrice(AValue))->SetAttr(QStringLiteral("AmountCurrencyIdentifier"), FInv.CurrencyCode);
  }
  // Writes a zero for a missing value, which is wanted for the VAT rates; optional percentages are
  // tested by the caller.
  static void Percent(TeiXmlNode* AParent, const char* AName, const TeiDecimal& AValue)
  {
    Text(AParent, AName, EiFinvoicePercent(AValue));
  }
  // Zero stands for "no date" in the model, and the element is then left out. Other dates are
  // written compactly, 31 January 2024 as "20240131", with the matching Format attribute.
  static void Date(TeiXmlNode* AParent, const char* AName, double ADate)
  {
    if (ADate == 0) return;
    Text(AParent, AName, EiDateToCompact(ADate))->SetAttr(QStringLiteral("Format"), QStringLiteral("CCYYMMDD"));
  }
  static void Postal(TeiXmlNode* AParent, const QString& APrefix, const TeiAddress& AAddress);
  void WriteParty(TeiXmlNode* ARoot, bool ABuyer);
  void WriteAllowanceCharge(TeiXmlNode* AParent, const TeiAllowanceCharge& AEntry);
  void WriteRow(TeiXmlNode* ARoot, const TeiInvoiceLine& ALine);
  void WriteDetails(TeiXmlNode* ARoot);
  void WriteEpi(TeiXmlNode* ARoot);
};

// Street, town and post code are written for each address, so missing ones get fillers: "--" for
// the street, and "--" or "00" for a town or post code shorter than two characters. The reader
// takes these fillers over as ordinary text.
void TFinvoiceWriter::Postal(TeiXmlNode* AParent, const QString& APrefix, const TeiAddress& AAddress)
{
  TeiXmlNode* p = AParent->Add(kNoNs, APrefix + QStringLiteral("PostalAddressDetails"));
  // Both address lines share one element; the trim removes the joining blank when one of them is
  // empty. The reader puts the joined text into Line1 and does not split it again.
  const QString street = (AAddress.Line1 + u' ' + AAddress.Line2).trimmed();
  p->AddText(kNoNs, APrefix + QStringLiteral("StreetName"), (street.isEmpty() ? QStringLiteral("--") : street).left(35));
  p->AddText(kNoNs, APrefix + QStringLiteral("TownName"), (AAddress.City.size() < 2 ? QStringLiteral("--") : AAddress.City).left(35));
  p->AddText(kNoNs, APrefix + QStringLiteral("PostCodeIdentifier"),
             (AAddress.PostCode.size() < 2 ? QStringLiteral("00") : AAddress.PostCode).left(35));
  Text(p, "CountryCode", AAddress.CountryCode);
  Text(p, "CountryName", EiCountryName(AAddress.CountryCode), 35);
}

// Seller and buyer share one layout and differ in the name prefix. Contact name and communication
// details are children of the root, next to the party element and not inside it; ReadParty looks
// for them there.
void TFinvoiceWriter::WriteParty(TeiXmlNode* ARoot, bool ABuyer)
{
  const TeiParty& party = ABuyer ? FInv.Buyer : FInv.Seller;
  const QString prefix = ABuyer ? QStringLiteral("Buyer") : QStringLiteral("Seller");
  // Returns a temporary byte array, so constData() is valid only until the end of the statement
  // that calls it. That is enough here because Add and Text convert the name at once; do not keep
  // the pointer in a variable.
  auto name = [&](const char* ARest) { return (prefix + QLatin1StringView(ARest)).toLatin1(); };
  TeiXmlNode* d = Add(ARoot, name("PartyDetails").constData());
  Text(d, name("PartyIdentifier").constData(), party.LegalRegistration.Value, 35);
  Text(d, name("OrganisationName").constData(), party.Name, 70);
  if (!ABuyer) Text(d, "SellerOrganisationTradingName", party.TradingName, 70);
  Text(d, name("OrganisationTaxCode").constData(), party.VatId);
  Postal(d, prefix, party.Address);
  Text(ARoot, name("ContactPersonName").constData(), party.Contact.Name, 70);
  // Tested beforehand so that a party without phone and email gets no empty element.
  if (!party.Contact.Phone.isEmpty() || !party.Contact.Email.isEmpty()) {
    TeiXmlNode* c = Add(ARoot, name("CommunicationDetails").constData());
    Text(c, name("PhoneNumberIdentifier").constData(), party.Contact.Phone, 35);
    Text(c, name("EmailaddressIdentifier").constData(), party.Contact.Email, 70);
  }
  // What follows, legal information and accounts, exists for the seller only.
  if (ABuyer) return;
  const auto& transfers = FInv.Payment.CreditTransfers;
  if (party.LegalInfo.isEmpty() && transfers.empty()) return;
  TeiXmlNode* info = Add(ARoot, "SellerInformationDetails");
  Text(info, "SellerAdditionalLegalInfo", party.LegalInfo, 512);
  // All credit transfers are listed here, while WriteEpi uses the first one alone.
  for (const TeiCreditTransfer& t : transfers) {
    TeiXmlNode* a = Add(info, "SellerAccountDetails");
    const QString account = NoBlanks(t.AccountId);
    Text(a, "SellerAccountID", account.isEmpty() ? kPlaceholderAccount : account)
        ->SetAttr(QStringLiteral("IdentificationSchemeName"), QStringLiteral("IBAN"));
    // A BIC has at least 8 characters; anything shorter is left out.
    if (t.ServiceProviderId.size() >= 8)
      Text(a, "SellerBic", t.ServiceProviderId)->SetAttr(QStringLiteral("IdentificationSchemeName"), QStringLiteral("BIC"));
  }
}

// Discounts and charges differ in the element name and in where the reason goes: FreeText for a
// discount, ReasonText for a charge. ReadAllowanceCharge makes the same distinction, so change
// both together.
void TFinvoiceWriter::WriteAllowanceCharge(TeiXmlNode* AParent, const TeiAllowanceCharge& AEntry)
{
  TeiXmlNode* d = Add(AParent, AEntry.IsCharge ? "ChargeDetails" : "DiscountDetails");
  Text(d, AEntry.IsCharge ? "ReasonText" : "FreeText", AEntry.Reason, 70);
  Text(d, "ReasonCode", AEntry.ReasonCode);
  if (AEntry.Percentage.HasValue()) Percent(d, "Percent", AEntry.Percentage);
  Amount(d, "Amount", AEntry.Amount);
  AmountIfAny(d, "BaseAmount", AEntry.BaseAmount);
  Text(d, "VatCategoryCode", AEntry.VatCategory);
  Percent(d, "VatRatePercent", AEntry.VatRate);
}

void TFinvoiceWriter::WriteDetails(TeiXmlNode* ARoot)
{
  TeiXmlNode* d = Add(ARoot, "InvoiceDetails");
  // One test decides both the Finvoice code and the Finnish type text. The exact code goes into
  // InvoiceTypeCodeUN, which the reader prefers, so a 384 is read back as 384 and not reduced to
  // 380 or 381.
  const bool credit = EiIsCreditNoteCode(FInv.TypeCode);
  Text(d, "InvoiceTypeCode", credit ? QStringLiteral("INV02") : QStringLiteral("INV01"));
  Text(d, "InvoiceTypeCodeUN", FInv.TypeCode);
  Text(d, "InvoiceTypeText", credit ? QStringLiteral("HYVITYSLASKU") : QStringLiteral("LASKU"));
  Text(d, "OriginCode", QStringLiteral("Original"));
  Text(d, "InvoiceNumber", FInv.Id, 20);
  Date(d, "InvoiceDate", FInv.IssueDate);
  // Only the first preceding invoice is written; the emptiness test also protects the calls to
  // front().
  if (!FInv.PrecedingInvoices.empty()) {
    Text(d, "OriginalInvoiceNumber", FInv.PrecedingInvoices.front().Id, 20);
    Date(d, "OriginalInvoiceDate", FInv.PrecedingInvoices.front().IssueDate);
  }
  Date(d, "InvoicingPeriodStartDate", FInv.PeriodStart);
  Date(d, "InvoicingPeriodEndDate", FInv.PeriodEnd);
  Text(d, "SellerReferenceIdentifier", FInv.SalesOrderReference, 70);
  Text(d, "OrderIdentifier", FInv.PurchaseOrderReference, 70);
  Text(d, "AgreementIdentifier", FInv.ContractReference, 70);
  Text(d, "BuyerReferenceIdentifier", FInv.BuyerReference, 70);
  Text(d, "ProjectReferenceIdentifier", FInv.ProjectReference, 70);
  // The main totals are written even when they have no value, then as zero; discounts, charges,
  // rounding and prepaid amount appear only when the invoice has them. All are taken from the
  // model, none is added up here.
  Amount(d, "RowsTotalVatExcludedAmount", FInv.LineTotal);
  AmountIfAny(d, "DiscountsTotalVatExcludedAmount", FInv.AllowanceTotal);
  AmountIfAny(d, "ChargesTotalVatExcludedAmount", FInv.ChargeTotal);
  Amount(d, "InvoiceTotalVatExcludedAmount", FInv.TaxExclusiveAmount);
  Amount(d, "InvoiceTotalVatAmount", FInv.TaxTotal);
  Amount(d, "InvoiceTotalVatIncludedAmount", FInv.TaxInclusiveAmount);
  AmountIfAny(d, "InvoiceTotalRoundoffAmount", FInv.RoundingAmount);
  AmountIfAny(d, "InvoicePaidAmount", FInv.PrepaidAmount);
  for (const auto& v : FInv.VatBreakdown) {
    TeiXmlNode* s = Add(d, "VatSpecificationDetails");
    Amount(s, "VatBaseAmount", v->TaxableAmount);
    Percent(s, "VatRatePercent", v->Rate);
    Text(s, "VatCode", v->Category);
    Amount(s, "VatRateAmount", v->TaxAmount);
    Text(s, "VatFreeText", v->ExemptionReason, 70);
    Text(s, "VatExemptionReasonCode", v->ExemptionCode);
  }
  // Only the note's text is carried, one element per note and at most 512 characters of it.
  for (const TeiNote& n : FInv.Notes) Text(d, "InvoiceFreeText", n.Text, 512);
  // Either of the two values is enough for the element; Text and Date leave out the one that is
  // missing.
  if (FInv.DueDate != 0 || !FInv.PaymentTermsText.isEmpty()) {
    TeiXmlNode* t = Add(d, "PaymentTermsDetails");
    Text(t, "PaymentTermsFreeText", FInv.PaymentTermsText, 70);
    Date(t, "InvoiceDueDate", FInv.DueDate);
  }
  // Two passes put all discounts before the first charge, whatever their order in the model;
  // within each kind the order is kept. A list of charge, discount is therefore read back as
  // discount, charge.
  for (const bool charge : {false, true})
    for (const auto& ac : FInv.AllowanceCharges)
      if (ac->IsCharge == charge) WriteAllowanceCharge(d, *ac);
}

void TFinvoiceWriter::WriteRow(TeiXmlNode* ARoot, const TeiInvoiceLine& ALine)
{
  TeiXmlNode* r = Add(ARoot, "InvoiceRow");
  Text(r, "ArticleIdentifier", ALine.SellerItemId, 35);
  Text(r, "ArticleName", ALine.ItemName, 100);
  Text(r, "ArticleDescription", ALine.ItemDescription, 512);
  Text(r, "BuyerArticleIdentifier", ALine.BuyerItemId, 35);
  // Only an id with scheme 0160 goes into EanCode, and ReadRow assigns the same scheme again.
  if (ALine.StandardItemId.Scheme == u"0160") Text(r, "EanCode", ALine.StandardItemId.Value);
  Text(r, "InvoicedQuantity", EiFinvoiceQuantity(ALine.Quantity))->SetAttr(QStringLiteral("QuantityUnitCodeUN"), ALine.UnitCode);
  Date(r, "StartDate", ALine.PeriodStart);
  Date(r, "EndDate", ALine.PeriodEnd);
  // The discount is written only together with the gross price it is taken from; the net price
  // follows in any case.
  if (ALine.GrossPrice.HasValue()) {
    UnitPrice(r, "UnitPriceAmount", ALine.GrossPrice);
    if (ALine.PriceDiscount.HasValue()) UnitPrice(r, "UnitPriceDiscountAmount", ALine.PriceDiscount);
  }
  UnitPrice(r, "UnitPriceNetAmount", ALine.NetPrice);
  if (ALine.PriceBaseQuantity.HasValue())
    Text(r, "UnitPriceBaseQuantity", EiFinvoiceQuantity(ALine.PriceBaseQuantity))
        ->SetAttr(QStringLiteral("QuantityUnitCodeUN"), ALine.PriceBaseUnitCode);
  // Carries the reference to the order line, not the line's own id. That id is not written; the
  // reader numbers the rows anew.
  Text(r, "RowIdentifier", ALine.OrderLineReference, 70);
  Text(r, "RowFreeText", ALine.Note, 512);
  int allowances = 0;
  for (const auto& ac : ALine.AllowanceCharges) {
    // The discount elements stand directly in the row, so there is room for one. Charges leave the
    // condition before the increment and are not counted: discount, charge, discount counts 2,
    // writes the first and leads to the note below.
    if (ac->IsCharge || ++allowances > 1) continue;
    if (ac->Percentage.HasValue()) Percent(r, "RowDiscountPercent", ac->Percentage);
    Amount(r, "RowDiscountAmount", ac->Amount);
    AmountIfAny(r, "RowDiscountBaseAmount", ac->BaseAmount);
    Text(r, "RowDiscountTypeCode", ac->ReasonCode);
    Text(r, "RowDiscountTypeText", ac->Reason, 35);
  }
  if (allowances > 1) Warn(QStringLiteral("Finvoice: je Position nur ein Rabatt; weitere sind nur im Positionsbetrag enthalten."));
  // Charges get their own pass because they follow the discount elements, and an element of their
  // own each, so any number fits.
  for (const auto& ac : ALine.AllowanceCharges) {
    if (!ac->IsCharge) continue;
    TeiXmlNode* c = Add(r, "RowChargeDetails");
    Text(c, "ReasonText", ac->Reason, 70);
    Text(c, "ReasonCode", ac->ReasonCode);
    if (ac->Percentage.HasValue()) Percent(c, "Percent", ac->Percentage);
    Amount(c, "Amount", ac->Amount);
    AmountIfAny(c, "BaseAmount", ac->BaseAmount);
  }
  Percent(r, "RowVatRatePercent", ALine.VatRate);
  Text(r, "RowVatCode", ALine.VatCategory);
  const TeiDecimal net = ALine.NetAmount.OrZero();
  // The model has no VAT amount per line, so it is computed and rounded for each row: 99.99 at
  // 25.5 percent is 25.49745, written as 25,50, which makes RowAmount 125,49. Rows rounded one by
  // one may add up to some cents more or less than the invoice's VAT total.
  const TeiDecimal vat = (net * ALine.VatRate.OrZero()).Divide(TeiDecimal(100), 2);
  Amount(r, "RowVatAmount", vat);
  Amount(r, "RowVatExcludedAmount", net);
  Amount(r, "RowAmount", net + vat);
  if (!ALine.SubLines.empty()) Warn(QStringLiteral("Unterpositionen werden in dieser Fassung nicht als SubInvoiceRow geschrieben."));
}

void TFinvoiceWriter::WriteEpi(TeiXmlNode* ARoot)
{
  const TeiPayment& pay = FInv.Payment;
  TeiXmlNode* epi = Add(ARoot, "EpiDetails");
  TeiXmlNode* ident = Add(epi, "EpiIdentificationDetails");
  Date(ident, "EpiDate", FInv.IssueDate);
  // Keeps only ASCII letters, digits, hyphen, dot and underscore, so "2024/001 A" becomes
  // "2024001A". Cutting to 35 characters comes after this, and an id without any such character
  // gives "0".
  QString reference;
  for (const QChar c : FInv.Id)
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'_')
      reference += c;
  Text(ident, "EpiReference", reference.isEmpty() ? QStringLiteral("0") : reference, 35);
  TeiXmlNode* parties = Add(epi, "EpiPartyDetails");
  TeiXmlNode* bfi = Add(parties, "EpiBfiPartyDetails");
  // The payment part has room for one account, that of the first credit transfer; the pointer is
  // null when there is none, and the uses below depend on that test.
  const TeiCreditTransfer* first = pay.CreditTransfers.empty() ? nullptr : &pay.CreditTransfers.front();
  if (first && first->ServiceProviderId.size() >= 8)
    Text(bfi, "EpiBfiIdentifier", first->ServiceProviderId)->SetAttr(QStringLiteral("IdentificationSchemeName"), QStringLiteral("BIC"));
  TeiXmlNode* beneficiary = Add(parties, "EpiBeneficiaryPartyDetails");
  // A payee named separately receives the money, otherwise the seller does.
  Text(beneficiary, "EpiNameAddressDetails", FInv.Payee.Name.isEmpty() ? FInv.Seller.Name : FInv.Payee.Name, 35);
  QString account = first ? NoBlanks(first->AccountId) : QString();
  // The note is given only when there is no credit transfer at all, not for one whose account id
  // is blank.
  if (!first) Warn(QStringLiteral("Finvoice verlangt ein Empfängerkonto (EpiAccountID)."));
  // An account id of blanks alone gets the placeholder too, so the required element is there.
  if (account.isEmpty()) account = kPlaceholderAccount;
  Text(beneficiary, "EpiAccountID", account)->SetAttr(QStringLiteral("IdentificationSchemeName"), QStringLiteral("IBAN"));
  TeiXmlNode* instr = Add(epi, "EpiPaymentInstructionDetails");
  // Beyond the empty text, the result either starts with "RF" or consists of digits, so the prefix
  // test is enough to choose between the schemes ISO and SPY.
  const QString ref = EiFinvoicePaymentReference(pay.RemittanceInfo);
  if (!ref.isEmpty())
    Text(instr, "EpiRemittanceInfoIdentifier", ref)
        ->SetAttr(QStringLiteral("IdentificationSchemeName"), ref.startsWith(u"RF") ? QStringLiteral("ISO") : QStringLiteral("SPY"));
  Amount(instr, "EpiInstructedAmount", FInv.PayableAmount);
  Text(instr, "EpiCharge", QStringLiteral("SHA"))->SetAttr(QStringLiteral("ChargeOption"), QStringLiteral("SHA"));
  // Falls back to the issue date so that the payment date is present without a due date. The
  // reader consults this element only when InvoiceDueDate gave no date.
  Date(instr, "EpiDateOptionDate", FInv.DueDate != 0 ? FInv.DueDate : FInv.IssueDate);
  Text(instr, "EpiPaymentMeansCode", pay.MeansCode);
}

// Fixes the sequence of the top-level elements: parties, delivery, details, card, direct debit,
// rows and payment part. The unique_ptr frees the half-built document if a step throws.
std::unique_ptr<TeiXmlDocument> TFinvoiceWriter::Run()
{
  auto doc = std::make_unique<TeiXmlDocument>();
  TeiXmlNode* root = doc->CreateRoot(kNoNs, QStringLiteral("Finvoice"));
  root->SetAttr(QStringLiteral("Version"), QStringLiteral("3.0"));
  WriteParty(root, false);
  WriteParty(root, true);
  if (FInv.ActualDeliveryDate != 0 || (FInv.PeriodStart != 0 && FInv.PeriodEnd != 0))
    Date(Add(root, "DeliveryDetails"), "DeliveryDate", FInv.ActualDeliveryDate);
  WriteDetails(root);
  const TeiPayment& pay = FInv.Payment;
  if (!pay.CardPan.isEmpty()) {
    TeiXmlNode* c = Add(root, "PaymentCardInfo");
    Text(c, "PrimaryAccountNumber", pay.CardPan);
    Text(c, "CardHolderName", pay.CardHolder);
  }
  // The mandate id decides about the whole element; creditor id and debited account are not
  // written without it.
  if (!pay.MandateId.isEmpty()) {
    TeiXmlNode* d = Add(root, "DirectDebitInfo");
    Text(d, "MandateReference", pay.MandateId);
    Text(d, "CreditorIdentifier", pay.CreditorId);
    if (!pay.DebitedAccount.isEmpty())
      Text(d, "DebitedAccountID", pay.DebitedAccount)->SetAttr(QStringLiteral("IdentificationSchemeName"), QStringLiteral("IBAN"));
  }
  // Rows keep the order of the lines, from which the reader derives the line ids.
  for (const auto& l : FInv.Lines()) WriteRow(root, *l);
  WriteEpi(root);
  return doc;
}

}  // namespace

// The temporary writer ends with this statement; the document does not refer to it and passes to
// the caller.
std::unique_ptr<TeiXmlDocument> EiWriteFinvoice(const TeiInvoice& AInvoice, QStringList* AWarnings)
{
  return TFinvoiceWriter(AInvoice, AWarnings).Run();
}

// ---------------------------------------------------------------------------------------------
// Reader

bool EiIsFinvoice(const TeiXmlDocument* ADocument)
{
  // The order of the tests lets a null document and one without a root answer false. Neither
  // namespace nor version is looked at, so other Finvoice versions are accepted too.
  return ADocument && ADocument->Root() && ADocument->Root()->LocalName() == u"Finvoice";
}

namespace {

// Look-ups without namespace among the direct children; a missing parent finds nothing.
const TeiXmlNode* Find(const TeiXmlNode* ANode, const char* AName)
{
  if (!ANode) return nullptr;
  // The first match in document order wins; names are compared exactly, and deeper levels are not
  // searched.
  for (const auto& c : ANode->Children())
    if (c->LocalName() == QLatin1StringView(AName)) return c.get();
  return nullptr;
}
// Matches in document order. The pointers belong to the document and are valid only as long as its
// nodes are.
std::vector<const TeiXmlNode*> All(const TeiXmlNode* ANode, const char* AName)
{
  std::vector<const TeiXmlNode*> r;
  if (ANode)
    for (const auto& c : ANode->Children())
      if (c->LocalName() == QLatin1StringView(AName)) r.push_back(c.get());
  return r;
}
// A missing element and an empty one both give an empty text. This lets the reader chain look-ups
// through absent parents without testing each step.
QString Get(const TeiXmlNode* ANode, const char* AName)
{
  const TeiXmlNode* n = Find(ANode, AName);
  return n ? n->Text() : QString();
}
TeiDecimal Dec(const TeiXmlNode* ANode, const char* AName) { return EiFinvoiceDecimal(Get(ANode, AName)); }
double Date(const TeiXmlNode* ANode, const char* AName) { return EiIsoToDate(Get(ANode, AName)); }

// Mirror of WriteParty and Postal, with the same prefix scheme. Absent elements simply leave their
// fields empty.
void ReadParty(const TeiXmlNode* ARoot, bool ABuyer, TeiParty& AParty)
{
  const QString prefix = ABuyer ? QStringLiteral("Buyer") : QStringLiteral("Seller");
  auto name = [&](const char* ARest) { return (prefix + QLatin1StringView(ARest)).toLatin1(); };
  const TeiXmlNode* d = Find(ARoot, name("PartyDetails").constData());
  const QString id = Get(d, name("PartyIdentifier").constData());
  // The registration is only set for an id that is present; its scheme stays empty because the
  // file gives none.
  if (!id.isEmpty()) AParty.LegalRegistration = TeiId::Create(id, QString());
  AParty.Name = Get(d, name("OrganisationName").constData());
  if (!ABuyer) AParty.TradingName = Get(d, "SellerOrganisationTradingName");
  AParty.VatId = Get(d, name("OrganisationTaxCode").constData());
  const TeiXmlNode* a = Find(d, name("PostalAddressDetails").constData());
  AParty.Address.Line1 = Get(a, name("StreetName").constData());
  AParty.Address.City = Get(a, name("TownName").constData());
  AParty.Address.PostCode = Get(a, name("PostCodeIdentifier").constData());
  AParty.Address.Subdivision = Get(a, name("CountrySubdivision").constData());
  AParty.Address.CountryCode = Get(a, "CountryCode");
  AParty.Contact.Name = Get(ARoot, name("ContactPersonName").constData());
  const TeiXmlNode* c = Find(ARoot, name("CommunicationDetails").constData());
  AParty.Contact.Phone = Get(c, name("PhoneNumberIdentifier").constData());
  AParty.Contact.Email = Get(c, name("EmailaddressIdentifier").constData());
}

void ReadAllowanceCharge(const TeiXmlNode* ANode, bool ACharge, TeiInvoice& AInv)
{
  TeiAllowanceCharge* ac = AInv.AddAllowanceCharge(ACharge);
  ac->Reason = Get(ANode, ACharge ? "ReasonText" : "FreeText");
  ac->ReasonCode = Get(ANode, "ReasonCode");
  ac->Percentage = Dec(ANode, "Percent");
  ac->Amount = Dec(ANode, "Amount");
  ac->BaseAmount = Dec(ANode, "BaseAmount");
  ac->VatCategory = Get(ANode, "VatCategoryCode");
  ac->VatRate = Dec(ANode, "VatRatePercent");
}

// ANumber, counted from 1 by Read, becomes the line id, since RowIdentifier holds the order line
// reference.
void ReadRow(const TeiXmlNode* ARow, int ANumber, TeiInvoice& AInv)
{
  TeiInvoiceLine* l = AInv.AddLine();
  l->Id = QString::number(ANumber);
  l->SellerItemId = Get(ARow, "ArticleIdentifier");
  l->ItemName = Get(ARow, "ArticleName");
  l->ItemDescription = Get(ARow, "ArticleDescription");
  l->BuyerItemId = Get(ARow, "BuyerArticleIdentifier");
  const QString ean = Get(ARow, "EanCode");
  if (!ean.isEmpty()) l->StandardItemId = TeiId::Create(ean, QStringLiteral("0160"));
  // Older Finvoice writers give the row's quantity as delivered only; it is then the billed one
  // (a credit note's "-2" of "-100,00").
  const TeiXmlNode* q = Find(ARow, "InvoicedQuantity");
  if (!q) q = Find(ARow, "DeliveredQuantity");
  if (q) {
    l->Quantity = EiFinvoiceDecimal(q->Text());
    l->UnitCode = q->Attr(QStringLiteral("QuantityUnitCodeUN"));
  }
  l->PeriodStart = Date(ARow, "StartDate");
  l->PeriodEnd = Date(ARow, "EndDate");
  l->GrossPrice = Dec(ARow, "UnitPriceAmount");
  l->PriceDiscount = Dec(ARow, "UnitPriceDiscountAmount");
  l->NetPrice = Dec(ARow, "UnitPriceNetAmount");
  if (const TeiXmlNode* b = Find(ARow, "UnitPriceBaseQuantity")) {
    l->PriceBaseQuantity = EiFinvoiceDecimal(b->Text());
    l->PriceBaseUnitCode = b->Attr(QStringLiteral("QuantityUnitCodeUN"));
  }
  l->OrderLineReference = Get(ARow, "RowIdentifier");
  l->Note = Get(ARow, "RowFreeText");
  // The amount decides whether there is a discount; a percentage or reason without it is ignored.
  if (!Get(ARow, "RowDiscountAmount").isEmpty()) {
    auto ac = std::make_unique<TeiAllowanceCharge>();
    ac->Percentage = Dec(ARow, "RowDiscountPercent");
    ac->Amount = Dec(ARow, "RowDiscountAmount");
    ac->BaseAmount = Dec(ARow, "RowDiscountBaseAmount");
    ac->ReasonCode = Get(ARow, "RowDiscountTypeCode");
    ac->Reason = Get(ARow, "RowDiscountTypeText");
    l->AllowanceCharges.push_back(std::move(ac));
  }
  // Charges are appended after the discount, the same order in which WriteRow puts them out.
  for (const TeiXmlNode* c : All(ARow, "RowChargeDetails")) {
    auto ac = std::make_unique<TeiAllowanceCharge>();
    ac->IsCharge = true;
    ac->Reason = Get(c, "ReasonText");
    ac->ReasonCode = Get(c, "ReasonCode");
    ac->Percentage = Dec(c, "Percent");
    ac->Amount = Dec(c, "Amount");
    ac->BaseAmount = Dec(c, "BaseAmount");
    l->AllowanceCharges.push_back(std::move(ac));
  }
  l->VatRate = Dec(ARow, "RowVatRatePercent");
  l->VatCategory = Get(ARow, "RowVatCode");
  // RowVatAmount and RowAmount are not read: the model has no field for them, and WriteRow
  // computes them again from net amount and rate.
  l->NetAmount = Dec(ARow, "RowVatExcludedAmount");
}

// ADetails may be null when the file has no InvoiceDetails: the look-ups then find nothing, the
// lists stay empty and the type code becomes 380.
void ReadDetails(const TeiXmlNode* ADetails, TeiInvoice& AInv)
{
  const TeiXmlNode* d = ADetails;
  AInv.TypeCode = EiFinvoiceTypeCode(Get(d, "InvoiceTypeCode"), Get(d, "InvoiceTypeCodeUN"));
  AInv.Id = Get(d, "InvoiceNumber");
  AInv.IssueDate = Date(d, "InvoiceDate");
  const QString original = Get(d, "OriginalInvoiceNumber");
  if (!original.isEmpty()) AInv.PrecedingInvoices.push_back(TeiPrecedingInvoice{original, Date(d, "OriginalInvoiceDate")});
  AInv.PeriodStart = Date(d, "InvoicingPeriodStartDate");
  AInv.PeriodEnd = Date(d, "InvoicingPeriodEndDate");
  AInv.SalesOrderReference = Get(d, "SellerReferenceIdentifier");
  AInv.PurchaseOrderReference = Get(d, "OrderIdentifier");
  AInv.ContractReference = Get(d, "AgreementIdentifier");
  AInv.BuyerReference = Get(d, "BuyerReferenceIdentifier");
  AInv.ProjectReference = Get(d, "ProjectReferenceIdentifier");
  AInv.LineTotal = Dec(d, "RowsTotalVatExcludedAmount");
  AInv.AllowanceTotal = Dec(d, "DiscountsTotalVatExcludedAmount");
  AInv.ChargeTotal = Dec(d, "ChargesTotalVatExcludedAmount");
  AInv.TaxExclusiveAmount = Dec(d, "InvoiceTotalVatExcludedAmount");
  AInv.TaxTotal = Dec(d, "InvoiceTotalVatAmount");
  AInv.TaxInclusiveAmount = Dec(d, "InvoiceTotalVatIncludedAmount");
  AInv.RoundingAmount = Dec(d, "InvoiceTotalRoundoffAmount");
  AInv.PrepaidAmount = Dec(d, "InvoicePaidAmount");
  for (const TeiXmlNode* s : All(d, "VatSpecificationDetails")) {
    TeiVatBreakdown* v = AInv.AddVat();
    v->TaxableAmount = Dec(s, "VatBaseAmount");
    v->Rate = Dec(s, "VatRatePercent");
    v->Category = Get(s, "VatCode");
    v->TaxAmount = Dec(s, "VatRateAmount");
    v->ExemptionReason = Get(s, "VatFreeText");
    v->ExemptionCode = Get(s, "VatExemptionReasonCode");
  }
  for (const TeiXmlNode* n : All(d, "InvoiceFreeText")) AInv.AddNote(n->Text(), QString());
  const TeiXmlNode* terms = Find(d, "PaymentTermsDetails");
  AInv.PaymentTermsText = Get(terms, "PaymentTermsFreeText");
  // May stay 0; Read then tries the date in the payment part, and so has to call this function
  // first.
  AInv.DueDate = Date(terms, "InvoiceDueDate");
  for (const TeiXmlNode* a : All(d, "DiscountDetails")) ReadAllowanceCharge(a, false, AInv);
  for (const TeiXmlNode* c : All(d, "ChargeDetails")) ReadAllowanceCharge(c, true, AInv);
}

// Fills the invoice in an order that matters at the end: the payment part only completes what the
// seller's accounts and the invoice details left open, so it has to come after both.
void Read(const TeiXmlNode* ARoot, TeiInvoice& AInv)
{
  // Records format and version of the source, for example "finvoice:3.0".
  AInv.Specification = QStringLiteral("finvoice:") + ARoot->Attr(QStringLiteral("Version"));
  ReadParty(ARoot, false, AInv.Seller);
  ReadParty(ARoot, true, AInv.Buyer);
  TeiPayment& pay = AInv.Payment;
  const TeiXmlNode* info = Find(ARoot, "SellerInformationDetails");
  AInv.Seller.LegalInfo = Get(info, "SellerAdditionalLegalInfo");
  for (const TeiXmlNode* a : All(info, "SellerAccountDetails"))
    pay.CreditTransfers.push_back(TeiCreditTransfer{Get(a, "SellerAccountID"), Get(a, "SellerAccountName"), Get(a, "SellerBic")});
  AInv.ActualDeliveryDate = Date(Find(ARoot, "DeliveryDetails"), "DeliveryDate");
  ReadDetails(Find(ARoot, "InvoiceDetails"), AInv);
  const TeiXmlNode* card = Find(ARoot, "PaymentCardInfo");
  pay.CardPan = Get(card, "PrimaryAccountNumber");
  pay.CardHolder = Get(card, "CardHolderName");
  const TeiXmlNode* debit = Find(ARoot, "DirectDebitInfo");
  pay.MandateId = Get(debit, "MandateReference");
  pay.CreditorId = Get(debit, "CreditorIdentifier");
  pay.DebitedAccount = Get(debit, "DebitedAccountID");
  int number = 0;
  for (const TeiXmlNode* r : All(ARoot, "InvoiceRow")) ReadRow(r, ++number, AInv);
  const TeiXmlNode* epi = Find(ARoot, "EpiDetails");
  if (const TeiXmlNode* instr = Find(epi, "EpiPaymentInstructionDetails")) {
    pay.RemittanceInfo = Get(instr, "EpiRemittanceInfoIdentifier");
    AInv.PayableAmount = Dec(instr, "EpiInstructedAmount");
    // InvoiceDueDate takes precedence; the payment date fills in only when it is missing.
    if (AInv.DueDate == 0) AInv.DueDate = Date(instr, "EpiDateOptionDate");
    pay.MeansCode = Get(instr, "EpiPaymentMeansCode");
  }
  const TeiXmlNode* parties = Find(epi, "EpiPartyDetails");
  // The beneficiary's account is used only if SellerInformationDetails listed none. Otherwise the
  // writer's first account, which stands in both places, would come back twice.
  if (const TeiXmlNode* b = Find(parties, "EpiBeneficiaryPartyDetails"); b && pay.CreditTransfers.empty())
    pay.CreditTransfers.push_back(
        TeiCreditTransfer{Get(b, "EpiAccountID"), QString(), Get(Find(parties, "EpiBfiPartyDetails"), "EpiBfiIdentifier")});
  // Has to stay last, as it needs both the means code and the final list of accounts: with an
  // account but no code the payment counts as a transfer, code 58.
  if (pay.MeansCode.isEmpty() && !pay.CreditTransfers.empty()) pay.MeansCode = QStringLiteral("58");
}

}  // namespace

std::unique_ptr<TeiInvoice> EiReadFinvoice(const TeiXmlDocument& ADocument)
{
  // The root test is the only check made here, and it comes before anything is created. If a later
  // conversion throws, the unique_ptr releases the partly filled invoice.
  if (!EiIsFinvoice(&ADocument)) throw EeiXmlError(QStringLiteral("Keine Finvoice-Datei"));
  auto invoice = std::make_unique<TeiInvoice>();
  Read(ADocument.Root(), *invoice);
  return invoice;
}
