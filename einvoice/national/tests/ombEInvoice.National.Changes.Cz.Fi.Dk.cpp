// What writing an invoice as ISDOC, Finvoice or OIOUBL and reading it back changes by design
// (see ombEInvoice.National.Changes.cpp for the idea): the tests apply it to the invoice they
// wrote, so a difference that remains is a fault.
#include "einvoice/national/tests/ombEInvoice.National.TestUtil.h"

#include "einvoice/national/ombEInvoice.Finvoice.h"
#include "einvoice/national/ombEInvoice.Isdoc.h"
#include "einvoice/national/ombEInvoice.Oioubl.h"
#include "einvoice/xml/ombEInvoice.Formats.h"

#include <QSet>
#include <algorithm>

namespace {

// For amounts the format writes in any case: an absent value reads back as 0. RIfAny is for
// optional ones, where absent stays absent. Choosing the wrong one shows up as a difference
// between absent and zero.
TeiDecimal R(const TeiDecimal& AValue, int ADecimals) { return AValue.OrZero().Round(ADecimals); }
TeiDecimal RIfAny(const TeiDecimal& AValue, int ADecimals) { return AValue.HasValue() ? AValue.Round(ADecimals) : AValue; }

// Keeps only the fields the caller names again afterwards.
void Strip(TeiParty& AParty)
{
  // What a caller wants to keep from these fields has to be copied out before the call:
  // FinvoiceParty saves the trading name and the legal text, IsdocParty reads the first
  // identifier.
  AParty.TradingName.clear();
  AParty.Identifiers.clear();
  AParty.TaxRegistrationId.clear();
  AParty.LegalInfo.clear();
  AParty.ElectronicAddress = TeiId();
}

// For parties that do not survive at all, such as the payee; it adds to Strip the fields that
// seller and buyer may keep.
void Clear(TeiParty& AParty)
{
  Strip(AParty);
  AParty.Name.clear();
  AParty.LegalRegistration = TeiId();
  AParty.VatId.clear();
  AParty.Address = TeiAddress();
  AParty.Contact = TeiContact();
}

// Fields neither ISDOC nor Finvoice carries.
void ClearCommon(TeiInvoice& I)
{
  // Both callers run this first, so the code after it sees the invoice with these fields already
  // empty. A field that one of the two formats learns to carry must move from here into the
  // function of the other.
  I.TaxCurrencyCode.clear();
  I.VatPointDateCode.clear();
  I.ProjectName.clear();
  I.ReceivingAdviceReference.clear();
  I.TenderOrLotReference.clear();
  I.InvoicedObject = TeiId();
  I.BuyerAccountingReference.clear();
  I.BusinessProcess.clear();
  for (TeiParty* p : {&I.Payee, &I.TaxRepresentative, &I.ShipFrom, &I.Invoicer, &I.Invoicee}) Clear(*p);
  I.DeliverToLocation = TeiId();
  I.PaymentTerms.clear();
  I.ThirdPartyPayments.clear();
  I.TaxTotalInTaxCurrency = TeiDecimal();
  I.AdditionalDocuments.clear();
  I.Payment.MeansText.clear();
  // Sub-lines go here, which is why the warning functions have to see the invoice as it was
  // before.
  for (auto& l : I.Lines()) {
    l->ObjectId = TeiId();
    l->AccountingReference.clear();
    l->Classifications.clear();
    l->OriginCountry.clear();
    l->Attributes.clear();
    l->SubLines.clear();
    l->LineStatusCode.clear();
  }
}

// The line ids are replaced by 1, 2, 3 and so on, in list order; ids such as "A-10" do not come
// back.
void Renumber(TeiInvoice& I)
{
  int n = 0;
  for (auto& l : I.Lines()) l->Id = QString::number(++n);
}

// ---------------------------------------------------------------------------------------------
// ISDOC

QString IsdocCategory(const TeiDecimal& ARate, const QString& ACategory)
{
  // The callers replace an absent rate by zero before they call, so a missing rate is handled as
  // zero-rated and not as standard.
  if (ARate.Sign() > 0) return QStringLiteral("S");
  return ACategory == u"E" || ACategory == u"O" ? QStringLiteral("E") : QStringLiteral("Z");
}

void IsdocParty(TeiParty& P)
{
  // Falls back to the first identifier when there is no legal registration. It has to be read
  // before Strip, which empties the identifiers. The scheme is lost either way.
  const QString id = P.LegalRegistration.Value.isEmpty() ? P.FirstIdentifier().Value : P.LegalRegistration.Value;
  P.LegalRegistration = id.isEmpty() ? TeiId() : TeiId::Create(id, QString());
  Strip(P);
  P.Address.Line1 = P.Address.Line1.trimmed();
  P.Address.Line2.clear();
  P.Address.Line3.clear();
  P.Address.Subdivision.clear();
}

void ChangeAsIsdocWrites(TeiInvoice& I)
{
  ClearCommon(I);
  I.Specification = QStringLiteral("isdoc:6.0.2");
  // Goes through both maps, to the document type and back, so type codes that share one document
  // type come out as the single code which that type reads as.
  I.TypeCode = EiIsdocTypeCode(EiIsdocDocumentType(I.TypeCode));
  // The one extension that survives; it is taken out before the map is cleared and put back if it
  // was set.
  const QString uuid = I.Extensions.value(QStringLiteral("CZ.UUID"));
  I.Extensions.clear();
  if (!uuid.isEmpty()) I.Extensions.insert(QStringLiteral("CZ.UUID"), uuid);
  // Order matters in these three steps: the delivery date serves as a substitute for the tax
  // point, a tax point equal to the issue date then counts as not stated, and the delivery date
  // itself is cleared last. With no tax point and a delivery on the day of issue, none of the two
  // is left.
  if (I.TaxPointDate == 0) I.TaxPointDate = I.ActualDeliveryDate;
  if (I.TaxPointDate == I.IssueDate) I.TaxPointDate = 0;
  I.ActualDeliveryDate = 0;
  QString notes;
  // The notes are joined into one text and split again at line feeds, so their borders shift:
  // "a\nb" and "c" come back as three notes. Subject codes and empty lines are lost.
  for (const TeiNote& n : I.Notes) notes += (notes.isEmpty() ? QString() : QStringLiteral("\n")) + n.Text;
  I.Notes.clear();
  for (const QString& part : notes.split(u'\n'))
    if (!part.isEmpty()) I.Notes.push_back(TeiNote{QString(), part});
  IsdocParty(I.Seller);
  IsdocParty(I.Buyer);
  // A sales order reference survives beside a purchase order reference that differs from it; alone
  // or equal to it, it is gone.
  if (I.PurchaseOrderReference.isEmpty() || I.SalesOrderReference == I.PurchaseOrderReference) I.SalesOrderReference.clear();
  I.BuyerReference.clear();
  I.ProjectReference.clear();
  I.PaymentTermsText.clear();
  I.PeriodStart = I.PeriodEnd = 0;
  // The delivery depends on its address: without one the name is dropped as well, and with one a
  // missing name is filled with the buyer's.
  if (I.DeliverToAddress.IsEmpty()) {
    I.DeliverToName.clear();
    I.DeliverToAddress = TeiAddress();
  } else {
    if (I.DeliverToName.isEmpty()) I.DeliverToName = I.Buyer.Name;
    TeiAddress& a = I.DeliverToAddress;
    a.Line1 = a.Line1.trimmed();
    a.Line2.clear();
    a.Line3.clear();
    a.Subdivision.clear();
  }

  Renumber(I);
  for (auto& l : I.Lines()) {
    // The line reference points to the order named in the header and has nothing to refer to
    // without it.
    if (I.PurchaseOrderReference.isEmpty()) l->OrderLineReference.clear();
    l->Quantity = l->Quantity.OrZero();
    if (l->UnitCode.isEmpty()) l->UnitCode = QStringLiteral("C62");
    TeiDecimal price = l->NetPrice.OrZero();
    // Brings the price down to one unit: 10 per 4 units becomes 2.5.
    if (l->PriceBaseQuantity.HasValue() && !l->PriceBaseQuantity.IsZero()) price = l->NetPrice.OrZero().Divide(l->PriceBaseQuantity, 4);
    // Overrides the price found so far, since line discounts are folded into it: quantity 2 at 10
    // with 1 off has a net amount of 19 and a price of 9.5. It needs the net amount before the
    // rounding below and the allowances before they are cleared.
    if (!l->AllowanceCharges.empty() && !l->Quantity.IsZero()) price = l->NetAmount.OrZero().Divide(l->Quantity.Abs(), 4);
    l->NetPrice = price.Round(4);
    l->NetAmount = R(l->NetAmount, 2);
    l->VatRate = l->VatRate.OrZero();
    // Uses the rate after the line above has replaced an absent one.
    l->VatCategory = IsdocCategory(l->VatRate, l->VatCategory);
    // Name and description travel as one text that is cut at its first line feed. A name "A\nB"
    // with the description "C" returns as the name "A" and the description "B\nC"; if the name is
    // empty, the first line of the description takes its place.
    QString text = l->ItemName;
    if (!l->ItemDescription.isEmpty()) text += u'\n' + l->ItemDescription;
    text = text.trimmed();
    const qsizetype lf = text.indexOf(u'\n');
    l->ItemName = lf >= 0 ? text.left(lf) : text;
    l->ItemDescription = lf >= 0 ? text.mid(lf + 1) : QString();
    // The scheme of the item number is not carried; whatever it was, it reads back as 0160.
    if (!l->StandardItemId.Value.isEmpty()) l->StandardItemId = TeiId::Create(l->StandardItemId.Value, QStringLiteral("0160"));
    else l->StandardItemId = TeiId();
    l->AllowanceCharges.clear();
    l->GrossPrice = l->PriceDiscount = l->PriceBaseQuantity = TeiDecimal();
    l->PriceBaseUnitCode.clear();
    l->PeriodStart = l->PeriodEnd = 0;
  }
  // Start as absent, so an invoice without document-level entries ends up with no totals instead
  // of zeros; the loop then adds up the rounded amounts.
  I.AllowanceTotal = I.ChargeTotal = TeiDecimal();
  for (auto& ac : I.AllowanceCharges) {
    const TeiDecimal amount = R(ac->Amount, 2);
    // A charge stays one if its rounded amount is above zero: a charge of -5 turns into an
    // allowance of 5.
    ac->IsCharge = ac->IsCharge && amount.Sign() > 0;
    ac->Amount = amount.Abs();
    // The default text depends on the kind settled two lines above, so a charge turned into an
    // allowance gets "Abschlag".
    if (ac->Reason.isEmpty()) ac->Reason = ac->IsCharge ? QStringLiteral("Zuschlag") : QStringLiteral("Abschlag");
    ac->BaseAmount = ac->Percentage = TeiDecimal();
    ac->VatRate = ac->VatRate.OrZero();
    ac->VatCategory = IsdocCategory(ac->VatRate, ac->VatCategory);
    TeiDecimal& total = ac->IsCharge ? I.ChargeTotal : I.AllowanceTotal;
    total = total.OrZero() + ac->Amount;
  }
  // The sum of the rounded line amounts and not the stated total: two lines of 1.004 give 1.00 +
  // 1.00 = 2.00, where the total may have said 2.01.
  I.LineTotal = TeiDecimal::Zero();
  for (const auto& l : I.Lines()) I.LineTotal = I.LineTotal + l->NetAmount;
  for (auto& v : I.VatBreakdown) {
    v->TaxableAmount = R(v->TaxableAmount, 2);
    v->TaxAmount = R(v->TaxAmount, 2);
    v->Rate = v->Rate.OrZero();
    v->Category = IsdocCategory(v->Rate, v->Category);
    // Each category other than S gets this fixed text, and the original reason is lost.
    v->ExemptionReason = v->Category == u"S" ? QString() : QStringLiteral("ISDOC: ohne Steuer");
    v->ExemptionCode.clear();
    v->DueDateCode.clear();
  }
  I.TaxTotal = R(I.TaxTotal, 2);
  I.TaxExclusiveAmount = R(I.TaxExclusiveAmount, 2);
  I.TaxInclusiveAmount = R(I.TaxInclusiveAmount, 2);
  I.RoundingAmount = RIfAny(I.RoundingAmount, 2);
  // A prepaid amount that rounds to zero cannot be told from none and reads back as absent, while
  // the other totals here read back as 0.00.
  I.PrepaidAmount = R(I.PrepaidAmount, 2).IsZero() ? TeiDecimal() : R(I.PrepaidAmount, 2);
  I.PayableAmount = R(I.PayableAmount, 2);

  TeiPayment& pay = I.Payment;
  pay.CardPan.clear();
  pay.CardHolder.clear();
  pay.MandateId.clear();
  pay.CreditorId.clear();
  pay.DebitedAccount.clear();
  // Means code and account are both needed for payment details. If either is missing, the due date
  // goes too, because it is carried along with the account.
  if (pay.MeansCode.isEmpty() || pay.CreditTransfers.empty()) {
    pay.CreditTransfers.clear();
    pay.RemittanceInfo.clear();
    I.DueDate = 0;
  }
  if (!pay.MeansCode.isEmpty()) pay.MeansCode = EiIsdocMeansCode(EiIsdocPaymentMeans(pay.MeansCode));
  if (!pay.CreditTransfers.empty()) {
    // One account is carried, the first. The due date beside it is mandatory, hence the issue date
    // as a substitute.
    pay.CreditTransfers.resize(1);
    if (I.DueDate == 0) I.DueDate = I.IssueDate;
    QString symbol;
    // The reference shrinks to its first ten digits: "INV-2024/17" becomes "202417". The test
    // against 128 is needed because isDigit also accepts the digits of other scripts.
    for (const QChar c : pay.RemittanceInfo)
      if (c.isDigit() && c.unicode() < 128 && symbol.size() < 10) symbol += c;
    pay.RemittanceInfo = symbol;
  }
}

// Must be given the invoice before ChangeAsIsdocWrites, which clears the allowances, the sub-lines
// and perhaps the due date that are looked at here.
QStringList IsdocWarnings(const TeiInvoice& I)
{
  QStringList r;
  for (const auto& l : I.Lines()) {
    if (!l->AllowanceCharges.empty()) r << QStringLiteral("Positionsrabatte werden in ISDOC in den Einheitspreis eingerechnet.");
    if (!l->SubLines.empty()) r << QStringLiteral("Unterpositionen werden in ISDOC nicht abgebildet.");
  }
  if (!I.Payment.MeansCode.isEmpty() && I.Payment.CreditTransfers.empty() && I.DueDate != 0)
    r << QStringLiteral("ISDOC: Fälligkeit nur zusammen mit Bankverbindung darstellbar.");
  // The line loop adds the same text once per line concerned, but the writer's message is expected
  // once.
  r.removeDuplicates();
  return r;
}

// ---------------------------------------------------------------------------------------------
// Finvoice

void FinvoiceParty(TeiParty& P, bool ABuyer)
{
  // The lengths in this function are limits of the format: longer text is cut without a warning.
  // Cutting happens here before Strip runs for the three values that are to be kept or rebuilt.
  const QString id = P.LegalRegistration.Value.left(35);
  P.LegalRegistration = id.isEmpty() ? TeiId() : TeiId::Create(id, QString());
  // Trading name and legal text are carried for the seller and not for the buyer.
  const QString trading = ABuyer ? QString() : P.TradingName.left(70);
  const QString legalInfo = ABuyer ? QString() : P.LegalInfo.left(512);
  Strip(P);
  P.TradingName = trading;
  P.LegalInfo = legalInfo;
  P.Name = P.Name.left(70);
  TeiAddress& a = P.Address;
  // Two address lines become one, cut at 35 characters. An address with no street, city or post
  // code still comes back with "--", "--" and "00", as these fields may not be empty; a city or
  // post code of one character is replaced as well.
  const QString street = (a.Line1 + u' ' + a.Line2).trimmed();
  a.Line1 = (street.isEmpty() ? QStringLiteral("--") : street).left(35);
  a.Line2.clear();
  a.Line3.clear();
  a.City = (a.City.size() < 2 ? QStringLiteral("--") : a.City).left(35);
  a.PostCode = (a.PostCode.size() < 2 ? QStringLiteral("00") : a.PostCode).left(35);
  a.Subdivision.clear();
  P.Contact.Name = P.Contact.Name.left(70);
  P.Contact.Phone = P.Contact.Phone.left(35);
  P.Contact.Email = P.Contact.Email.left(70);
}

// Serves both levels: at line level the entry loses its own VAT category and rate, at document
// level the rate stays and an absent one becomes zero.
void FinvoiceAllowanceCharge(TeiAllowanceCharge& A, int AReasonLimit, bool ALine)
{
  A.Reason = A.Reason.left(AReasonLimit);
  A.Percentage = RIfAny(A.Percentage, 3);
  A.Amount = R(A.Amount, 2);
  A.BaseAmount = RIfAny(A.BaseAmount, 2);
  if (ALine) {
    A.VatCategory.clear();
    A.VatRate = TeiDecimal();
  } else {
    A.VatRate = R(A.VatRate, 3);
  }
}

void ChangeAsFinvoiceWrites(TeiInvoice& I)
{
  ClearCommon(I);
  I.Specification = QStringLiteral("finvoice:3.0");
  I.Extensions.clear();
  I.CurrencyCode = QStringLiteral("EUR");  // only in attributes, which the reader does not read
  I.TaxPointDate = 0;
  I.DespatchAdviceReference.clear();
  I.DeliverToName.clear();
  I.DeliverToAddress = TeiAddress();
  FinvoiceParty(I.Seller, false);
  FinvoiceParty(I.Buyer, true);
  I.Id = I.Id.left(20);
  if (!I.PrecedingInvoices.empty()) {
    // A copy, because the assignment below replaces the list that the element belongs to. Further
    // preceding invoices are lost.
    TeiPrecedingInvoice first = I.PrecedingInvoices.front();
    first.Id = first.Id.left(20);
    I.PrecedingInvoices = {first};
  }
  for (QString* s : {&I.SalesOrderReference, &I.PurchaseOrderReference, &I.ContractReference, &I.BuyerReference,
                     &I.ProjectReference, &I.PaymentTermsText})
    *s = s->left(70);
  I.LineTotal = R(I.LineTotal, 2);
  // Allowance, charge, rounding and prepaid totals may be absent and stay so; the totals around
  // them are written in any case and become 0 when missing.
  I.AllowanceTotal = RIfAny(I.AllowanceTotal, 2);
  I.ChargeTotal = RIfAny(I.ChargeTotal, 2);
  I.TaxExclusiveAmount = R(I.TaxExclusiveAmount, 2);
  I.TaxTotal = R(I.TaxTotal, 2);
  I.TaxInclusiveAmount = R(I.TaxInclusiveAmount, 2);
  I.RoundingAmount = RIfAny(I.RoundingAmount, 2);
  I.PrepaidAmount = RIfAny(I.PrepaidAmount, 2);
  I.PayableAmount = R(I.PayableAmount, 2);
  for (auto& v : I.VatBreakdown) {
    v->TaxableAmount = R(v->TaxableAmount, 2);
    v->TaxAmount = R(v->TaxAmount, 2);
    v->Rate = R(v->Rate, 3);
    v->ExemptionReason = v->ExemptionReason.left(70);
    v->DueDateCode.clear();
  }
  std::vector<TeiNote> notes;
  // Each note stays a note of its own, cut at 512 characters, without its subject code; empty ones
  // are dropped.
  for (const TeiNote& n : I.Notes)
    if (!n.Text.isEmpty()) notes.push_back(TeiNote{QString(), n.Text.left(512)});
  I.Notes = notes;
  if (I.DueDate == 0) I.DueDate = I.IssueDate;
  // Allowances are written before charges. The stable version keeps the order within each group,
  // so charge 1, allowance 1, charge 2 becomes allowance 1, charge 1, charge 2.
  std::stable_partition(I.AllowanceCharges.begin(), I.AllowanceCharges.end(), [](const auto& ac) { return !ac->IsCharge; });
  for (auto& ac : I.AllowanceCharges) FinvoiceAllowanceCharge(*ac, 70, false);

  TeiPayment& pay = I.Payment;
  // The card holder depends on a card number, and creditor id and debited account depend on a
  // mandate; without it they have no place to go.
  if (pay.CardPan.isEmpty()) pay.CardHolder.clear();
  if (pay.MandateId.isEmpty()) {
    pay.CreditorId.clear();
    pay.DebitedAccount.clear();
  }
  for (TeiCreditTransfer& t : pay.CreditTransfers) {
    t.AccountId.remove(u' ');
    // An account is mandatory, so a blank one gets a placeholder. A bank code below eight
    // characters is dropped, not filled up.
    if (t.AccountId.isEmpty()) t.AccountId = QStringLiteral("FI0000000000000000");
    t.AccountName.clear();
    if (t.ServiceProviderId.size() < 8) t.ServiceProviderId.clear();
  }
  // With no transfer at all the placeholder creates one, so the list read back has one entry where
  // the original had none. FinvoiceWarnings expects the warning for exactly this case.
  if (pay.CreditTransfers.empty()) pay.CreditTransfers.push_back(TeiCreditTransfer{QStringLiteral("FI0000000000000000"), {}, {}});
  if (pay.MeansCode.isEmpty()) pay.MeansCode = QStringLiteral("58");
  // Uses the writer's own conversion, so this line checks that the reference survives reading and
  // not that the conversion is right.
  pay.RemittanceInfo = EiFinvoicePaymentReference(pay.RemittanceInfo);

  Renumber(I);
  for (auto& l : I.Lines()) {
    l->SellerItemId = l->SellerItemId.left(35);
    l->ItemName = l->ItemName.left(100);
    l->ItemDescription = l->ItemDescription.left(512);
    l->BuyerItemId = l->BuyerItemId.left(35);
    // Item numbers under a scheme other than 0160 are dropped, whereas ISDOC relabels them.
    if (l->StandardItemId.Scheme != u"0160") l->StandardItemId = TeiId();
    l->Quantity = l->Quantity.OrZero();
    // The discount is tied to the gross price and means nothing without it.
    if (l->GrossPrice.HasValue()) {
      l->GrossPrice = l->GrossPrice.Round(5);
      l->PriceDiscount = RIfAny(l->PriceDiscount, 5);
    } else {
      l->PriceDiscount = TeiDecimal();
    }
    l->NetPrice = R(l->NetPrice, 5);
    if (!l->PriceBaseQuantity.HasValue()) l->PriceBaseUnitCode.clear();
    l->OrderLineReference = l->OrderLineReference.left(70);
    l->Note = l->Note.left(512);
    std::vector<std::unique_ptr<TeiAllowanceCharge>> kept;
    // Keeps the first allowance and drops the others, then appends the charges. Taken entries are
    // left behind as null pointers, which is why the second loop tests ac before using it.
    for (auto& ac : l->AllowanceCharges)
      if (!ac->IsCharge && kept.empty()) kept.push_back(std::move(ac));
    for (auto& ac : l->AllowanceCharges)
      if (ac && ac->IsCharge) kept.push_back(std::move(ac));
    l->AllowanceCharges = std::move(kept);
    for (auto& ac : l->AllowanceCharges) FinvoiceAllowanceCharge(*ac, ac->IsCharge ? 70 : 35, true);
    l->VatRate = R(l->VatRate, 3);
    // The net amount is rounded but not recalculated, so it still includes the allowances dropped
    // above.
    l->NetAmount = R(l->NetAmount, 2);
  }
}

// Needs the invoice before ChangeAsFinvoiceWrites, which cuts the allowances to one, removes the
// sub-lines and adds a placeholder account.
QStringList FinvoiceWarnings(const TeiInvoice& I)
{
  QStringList r;
  for (const auto& l : I.Lines()) {
    if (std::count_if(l->AllowanceCharges.begin(), l->AllowanceCharges.end(), [](const auto& ac) { return !ac->IsCharge; }) > 1)
      r << QStringLiteral("Finvoice: je Position nur ein Rabatt; weitere sind nur im Positionsbetrag enthalten.");
    if (!l->SubLines.empty()) r << QStringLiteral("Unterpositionen werden in dieser Fassung nicht als SubInvoiceRow geschrieben.");
  }
  if (I.Payment.CreditTransfers.empty()) r << QStringLiteral("Finvoice verlangt ein Empfängerkonto (EpiAccountID).");
  r.removeDuplicates();
  return r;
}

// ---------------------------------------------------------------------------------------------
// OIOUBL

bool IsOioubl(const TeiXmlDocument* ADocument) { return EiDetectSyntax(ADocument) == esOioubl; }

// Through both maps and back, so categories that share one OIOUBL code merge. An empty category is
// left empty and not mapped to a default.
QString OioublCategory(const QString& ACategory)
{
  return ACategory.isEmpty() ? ACategory : EiOioublCategoryOf(EiOioublTaxCategory(ACategory));
}

// An identifier as the writer's scheme map and the reader's map leave it.
TeiId OioublId(const TeiId& AId, const QString& ACountry)
{
  if (AId.Value.isEmpty()) return AId;
  // The country helps to choose the scheme, so the same identifier can end up differently for a
  // Danish and a foreign party. If none fits, ZZZ is used.
  QString scheme = EiOioublScheme(AId.Scheme, AId.Value, ACountry);
  if (scheme.isEmpty()) scheme = QStringLiteral("ZZZ");
  QString value = AId.Value;
  scheme = EiOioublEas(scheme, value);
  return TeiId::Create(value, scheme);
}

void OioublAddress(TeiAddress& A)
{
  // The third line is appended to the second: "Floor 2" and "Door 5" become "Floor 2, Door 5".
  // Without a third line the address stays as it is.
  if (A.Line3.isEmpty()) return;
  A.Line2 = A.Line2.isEmpty() ? A.Line3 : A.Line2 + QStringLiteral(", ") + A.Line3;
  A.Line3.clear();
}

void OioublParty(TeiParty& P, bool ABuyer, TeiInvoice& I)
{
  const QString country = P.Address.CountryCode;
  TeiId& e = P.ElectronicAddress;
  if (e.Value.isEmpty()) e = TeiId();  // no endpoint element without a value
  else {
    // The endpoint needs a scheme. If its own does not map to one, the VAT id replaces both scheme
    // and value; without a VAT id the value stays and is labelled DK:CVR, which is the case
    // OioublWarnings reports.
    QString scheme = EiOioublScheme(e.Scheme, e.Value, country);
    QString value = scheme == u"DK:CVR" && e.Scheme == u"0184" ? EiOioublCvr(e.Value) : e.Value;
    if (scheme.isEmpty()) {
      if (!P.VatId.isEmpty()) {
        scheme = EiOioublVatScheme(P.VatId);
        value = P.VatId;
      } else {
        scheme = QStringLiteral("DK:CVR");
      }
    }
    scheme = EiOioublEas(scheme, value);
    e = TeiId::Create(value, scheme);
  }
  for (TeiId& id : P.Identifiers) id = OioublId(id, country);
  if (!P.LegalRegistration.Value.isEmpty()) {
    // A Danish registration that yields a CVR number is stored without its first two characters
    // and under 0184; any other keeps its value and loses the scheme.
    const QString cvr = EiOioublCvr(P.LegalRegistration.Value);
    P.LegalRegistration = country == u"DK" && !cvr.isEmpty() ? TeiId::Create(cvr.mid(2), QStringLiteral("0184"))
                                                             : TeiId::Create(P.LegalRegistration.Value, QString());
  }
  P.TaxRegistrationId.clear();
  P.LegalInfo.clear();
  // The party name fills a missing trading name, so the field does not come back empty when there
  // is a name.
  if (P.TradingName.isEmpty()) P.TradingName = P.Name;
  OioublAddress(P.Address);
  (void)ABuyer;
  (void)I;
}

void ChangeAsOioublWrites(TeiInvoice& I)
{
  I.Specification = QStringLiteral("OIOUBL-2.1");
  I.BusinessProcess = QStringLiteral("Procurement-BilSim-1.0");
  I.Extensions.insert(QStringLiteral("DK.Profile"), I.BusinessProcess);
  // The SEPA creditor id travels as an identifier of the payee, or of the seller without one;
  // its scheme becomes ZZZ, which reads back as no scheme.
  if (!I.Payment.CreditorId.isEmpty()) {
    // Has to run before OioublParty, so that an id given to the seller is mapped like the seller's
    // other identifiers.
    TeiParty& holder = I.Payee.IsEmpty() ? I.Seller : I.Payee;
    // A payee keeps one identifier of its own, so the list is cut before the creditor id is added;
    // the other way round, the new id could be the one cut off.
    if (&holder == &I.Payee && I.Payee.Identifiers.size() > 1) I.Payee.Identifiers.resize(1);
    holder.Identifiers.push_back(TeiId::Create(I.Payment.CreditorId, QStringLiteral("ZZZ")));
    I.Payment.CreditorId.clear();
  }
  OioublParty(I.Seller, false, I);
  OioublParty(I.Buyer, true, I);
  // What UBL itself does not carry back.
  I.ProjectName.clear();
  I.TaxTotal = I.TaxTotal.OrZero();
  for (auto& d : I.AdditionalDocuments)
    if (d->TypeCode == u"916") d->TypeCode.clear();
  for (TeiId& id : I.Payee.Identifiers) id = TeiId::Create(id.Value, QString());
  if (!I.Payee.LegalRegistration.Value.isEmpty()) I.Payee.LegalRegistration.Scheme.clear();
  OioublAddress(I.TaxRepresentative.Address);
  OioublAddress(I.DeliverToAddress);
  for (auto& v : I.VatBreakdown) {
    v->Category = OioublCategory(v->Category);
    // Corrects the result of the mapping above: a category that came back as Z but has a rate
    // other than zero counts as S.
    if (v->Category == u"Z" && v->Rate.Sign() != 0) v->Category = QStringLiteral("S");
    v->ExemptionCode.clear();
  }
  for (auto& ac : I.AllowanceCharges) {
    if (!ac->VatCategory.isEmpty()) ac->VatCategory = OioublCategory(ac->VatCategory);
    // The percentage travels as a factor with four decimals, which leaves two for the percentage:
    // 33.333 becomes 0.3333 and then 33.33.
    if (ac->Percentage.HasValue()) ac->Percentage = ac->Percentage.Divide(TeiDecimal(100), 4) * TeiDecimal(100);
  }
  for (auto& l : I.Lines()) {
    l->VatCategory = OioublCategory(l->VatCategory);
    l->OriginCountry.clear();
    l->SubLines.clear();
    if (l->GrossPrice.HasValue()) l->PriceDiscount = l->PriceDiscount.OrZero();
    // Line discounts are folded into the price: a net amount of 19 for quantity 2 with base
    // quantity 1 gives 9.5. With quantity zero the price stays as it was, and gross price and
    // discount are cleared in both cases.
    if (!l->AllowanceCharges.empty()) {
      l->AllowanceCharges.clear();
      const TeiDecimal base = l->PriceBaseQuantity.HasValue() ? l->PriceBaseQuantity : TeiDecimal(1);
      if (!l->Quantity.IsZero()) l->NetPrice = (l->NetAmount.OrZero() * base).Divide(l->Quantity, 4);
      l->GrossPrice = l->PriceDiscount = TeiDecimal();
    }
  }
  // Derived from the other totals, with absent ones as zero: 100 - 10 + 5 = 95. A different stated
  // amount does not come back.
  I.TaxExclusiveAmount = I.LineTotal.OrZero() - I.AllowanceTotal.OrZero() + I.ChargeTotal.OrZero();
}

// Takes the invoice before ChangeAsOioublWrites, since that rewrites the endpoints and clears line
// allowances and sub-lines.
QStringList OioublWarnings(const TeiInvoice& I)
{
  QStringList r;
  for (const TeiParty* p : {&I.Seller, &I.Buyer}) {
    const TeiId& e = p->ElectronicAddress;
    if (!e.Value.isEmpty() && p->VatId.isEmpty() && EiOioublScheme(e.Scheme, e.Value, p->Address.CountryCode).isEmpty())
      r << QStringLiteral("OIOUBL: Endpunkt ohne passendes Schema.");
  }
  QSet<QString> categories;
  for (const auto& v : I.VatBreakdown) {
    // Compares the mapped codes, so two entries at 25 and 12 percent clash, and so do two
    // different categories that map to the same code. The first one sets the code, the second
    // triggers the warning.
    const QString c = EiOioublTaxCategory(v->Category);
    if (categories.contains(c)) r << QStringLiteral("OIOUBL: mehrere Steuersätze in einer Kategorie sind nicht zulässig (F-LIB315).");
    categories.insert(c);
  }
  for (const auto& l : I.Lines()) {
    if (!l->AllowanceCharges.empty()) r << QStringLiteral("OIOUBL: Positionsrabatte wurden in den Preis eingerechnet.");
    if (!l->SubLines.empty()) r << QStringLiteral("OIOUBL: Unterpositionen werden nicht abgebildet.");
  }
  r.removeDuplicates();
  return r;
}

}  // namespace

// The corpus holds the 6.0.1 schema only; 6.0.2 keeps its namespace and its version pattern
// admits "6.0.2", so the written documents are checked against it.
TNationalFormat NationalIsdoc()
{
  // The members are filled by position, so a new one in TNationalFormat must go at the end or be
  // added in each of these functions. The null skips the slot that OIOUBL uses for its credit note
  // schema.
  return {"ISDOC", {"national/isdoc"}, "national/isdoc/xsd/isdoc-invoice-6.0.1.xsd", EiIsIsdoc, EiReadIsdoc, EiWriteIsdoc,
          ChangeAsIsdocWrites, IsdocWarnings, nullptr, "CZ.UUID"};
}

TNationalFormat NationalFinvoice()
{
  // Null in the third place means that there is no schema for this format.
  return {"Finvoice", {"national/finvoice-gobl"}, nullptr, EiIsFinvoice, EiReadFinvoice, EiWriteFinvoice,
          ChangeAsFinvoiceWrites, FinvoiceWarnings};
}

TNationalFormat NationalOioubl()
{
  // Two schemas, because UBL has separate document types for invoice and credit note; both are
  // taken from the ISDOC directory.
  return {"OIOUBL", {"national/oioubl-gobl"}, "national/isdoc/xsd/maindoc/UBL-Invoice-2.1.xsd", IsOioubl, EiReadOioubl,
          EiWriteOioubl, ChangeAsOioublWrites, OioublWarnings, "national/isdoc/xsd/maindoc/UBL-CreditNote-2.1.xsd"};
}
