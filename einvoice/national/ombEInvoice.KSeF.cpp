// KSeF FA(3): code maps and value rules, the writer and the reader. Every element is in the
// document's one namespace.
#include "einvoice/national/ombEInvoice.KSeF.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/national/ombEInvoice.National.h"
#include "einvoice/xml/ombEInvoice.Formats.h"

#include <QDateTime>
#include <map>

// ---------------------------------------------------------------------------------------------
// Code maps and value rules

QString EiKSeFAmount(const TeiDecimal& AValue) { return EiNationalFineAmount(AValue, 2, 0); }
// Eight places, against two for amounts and six for quantities. WriteLine divides a net price by
// its base quantity to the same eight places, so both limits have to change together.
QString EiKSeFPrice(const TeiDecimal& AValue) { return EiNationalFineAmount(AValue, 8, 0); }
QString EiKSeFQuantity(const TeiDecimal& AValue) { return EiNationalFineAmount(AValue, 6, 0); }

// Exact and case-sensitive. Greece is listed under both GR and EL, so either spelling passes. An
// empty code is no member, so a buyer without a country is not treated as a foreign EU buyer.
bool EiIsEuMember(const QString& ACountryCode)
{
  static const QStringList kMembers = {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI",
                                       "FR", "GR", "HR", "HU", "IE", "IT", "LT", "LU", "LV", "MT",
                                       "NL", "PL", "PT", "RO", "SE", "SI", "SK", "EL"};
  return kMembers.contains(ACountryCode);
}

namespace {

// Gives a rate one text form so that rates can be compared as strings. The summary index and the
// rate code both rely on it: a rate has to come out as "23" to match their lists.
QString RateText(const TeiDecimal& ARate) { return EiNationalFineAmount(ARate, 18, 0); }

}  // namespace

// Picks the suffix of the P_13_ and P_14_ fields an amount belongs to. It is a text because some
// suffixes are not plain numbers ("6_1"). Neighbouring rates share an index: 23 and 22 both give
// "1", 8 and 7 both give "2". The buyer flag matters for AE alone. There is an answer for each
// input, so callers need no check.
QString EiKSeFSummaryIndex(const QString& ACategory, const TeiDecimal& ARate, bool AForeignEuBuyer)
{
  if (ACategory == u"S") {
    const QString rate = RateText(ARate);
    if (rate == u"23" || rate == u"22") return QStringLiteral("1");
    if (rate == u"8" || rate == u"7") return QStringLiteral("2");
    if (rate == u"5") return QStringLiteral("3");
    if (rate == u"4" || rate == u"3") return QStringLiteral("4");
    // A standard rate outside the lists above, 19 for example, is collected here.
    return QStringLiteral("5");
  }
  if (ACategory == u"Z") return QStringLiteral("6_1");
  if (ACategory == u"K") return QStringLiteral("6_2");
  if (ACategory == u"G") return QStringLiteral("6_3");
  if (ACategory == u"E") return QStringLiteral("7");
  if (ACategory == u"O") return QStringLiteral("8");
  if (ACategory == u"AE") return AForeignEuBuyer ? QStringLiteral("9") : QStringLiteral("10");
  // An unknown category shares index 5 with the unlisted standard rates, so its tax amount is
  // written as well as its taxable amount.
  return QStringLiteral("5");
}

// Gives the P_12 code of a line. An empty result means that no code fits, and WriteLine then
// writes the bare rate to P_12_XII: S with 23 gives "23", S with 19 gives the empty text. The
// buyer flag has to be the one used for the summary index, so that an AE line marked "np II" is
// summed under 9 and one marked "oo" under 10.
QString EiKSeFRateCode(const QString& ACategory, const TeiDecimal& ARate, bool AForeignEuBuyer)
{
  if (ACategory == u"S") {
    static const QStringList kRates = {"23", "22", "8", "7", "5", "4", "3"};
    const QString rate = RateText(ARate);
    return kRates.contains(rate) ? rate : QString();
  }
  if (ACategory == u"Z") return QStringLiteral("0 KR");
  if (ACategory == u"K") return QStringLiteral("0 WDT");
  if (ACategory == u"G") return QStringLiteral("0 EX");
  if (ACategory == u"E") return QStringLiteral("zw");
  if (ACategory == u"AE") return AForeignEuBuyer ? QStringLiteral("np II") : QStringLiteral("oo");
  if (ACategory == u"O") return QStringLiteral("np I");
  return QString();
}

// Inverse of EiKSeFRateCode; both output parameters are overwritten in either branch. A code
// missing from the map is parsed as the number of a standard rate, so "8" gives S with rate 8.
// "oo" and "np II" both become AE.
void EiKSeFCategoryOfRateCode(const QString& ACode, QString& ACategory, TeiDecimal& ARate)
{
  static const std::map<QString, QString> kCodes = {{"0 KR", "Z"}, {"0 WDT", "K"}, {"0 EX", "G"}, {"zw", "E"},
                                                    {"oo", "AE"},  {"np II", "AE"}, {"np I", "O"}};
  const auto it = kCodes.find(ACode);
  if (it != kCodes.end()) {
    ACategory = it->second;
    ARate = TeiDecimal::Zero();
  } else {
    ACategory = QStringLiteral("S");
    ARate = EiDecimalOf(ACode);
  }
}

// The PL prefix goes before the test for emptiness, so a VAT id consisting of "PL" alone still
// falls back to the tax registration id. Separators are removed last and hence from either source:
// "PL 123-456-78-90" becomes "1234567890". The length is left to the caller.
QString EiKSeFNip(const TeiParty& AParty)
{
  QString nip = AParty.VatId;
  if (nip.startsWith(u"PL", Qt::CaseInsensitive)) nip = nip.mid(2);
  if (nip.isEmpty()) nip = AParty.TaxRegistrationId;
  nip.remove(u'-').remove(u' ');
  return nip;
}

// Recovers the rate behind a summary field, which holds amounts but no rate. Index 1 may mean 23
// or 22; if the first matching line has 22, the result is 22, and without a matching line the
// default is used. The lines must therefore be in the invoice before this is called.
TeiDecimal EiKSeFRateOfIndex(const TeiInvoice& AInvoice, const QString& AIndex, const QString& ADefaultRate)
{
  for (const auto& l : AInvoice.Lines())
    if (l->VatCategory == u"S" && EiKSeFSummaryIndex(QStringLiteral("S"), l->VatRate, false) == AIndex) return l->VatRate;
  return EiDecimalOf(ADefaultRate);
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// These two lists fix the order in which the summary fields are written. Walking the map in
// WriteSummaries instead would follow text order and put "10" between "1" and "2". Indices in this
// first list get a taxable and a tax field, those in the second a taxable field only.
const char* const kRateIndices[] = {"1", "2", "3", "4", "5"};
const char* const kZeroIndices[] = {"6_1", "6_2", "6_3", "7", "8", "9", "10"};
// Writer and reader share this key, so an exchange rate read from a document is written again with
// the invoice.
const QString kExchangeRateKey = QStringLiteral("PL.KursWaluty");
// Length of one Wartosc entry, used both as the step and as the size of each piece when notes are
// split.
constexpr qsizetype kNoteLength = 256;

TeiXmlNode* Add(TeiXmlNode* AParent, const char* AName) { return AParent->Add(EiNsKSeFFa3, QString::fromLatin1(AName)); }
// For names put together at run time, such as "P_13_" plus an index; the overload below takes the
// literal ones.
TeiXmlNode* Text(TeiXmlNode* AParent, const QString& AName, const QString& AText)
{
  return AParent->AddText(EiNsKSeFFa3, AName, AText);
}
TeiXmlNode* Text(TeiXmlNode* AParent, const char* AName, const QString& AText)
{
  return Text(AParent, QString::fromLatin1(AName), AText);
}

// Serves one invoice and one Run call. It keeps a reference to the invoice, which must outlive it.
// Each Write method appends to the node it is given, so the order of the calls is the order of the
// elements in the document.
class TKSeFWriter {
public:
  TKSeFWriter(const TeiInvoice& AInvoice, QStringList* AWarnings) : FInv(AInvoice), FWarnings(AWarnings) {}
  std::unique_ptr<TeiXmlDocument> Run();

private:
  const TeiInvoice& FInv;
  QStringList* FWarnings;
  // Set at the start of Run, before any Write method. Buyer identification, summaries, annotations
  // and line codes all depend on it and must see the same value.
  bool FForeignEu = false;

  // The warning texts contain umlauts, hence the conversion from UTF-8 and not from Latin-1 as for
  // element names.
  void Warn(const char* AText) { EiAddNote(FWarnings, QString::fromUtf8(AText)); }
  static void WriteAddress(TeiXmlNode* AParent, const TeiParty& AParty);
  void WriteSeller(TeiXmlNode* ARoot);
  void WriteBuyer(TeiXmlNode* ARoot);
  void WriteSummaries(TeiXmlNode* AFa);
  void WriteAnnotations(TeiXmlNode* AFa);
  void WriteKind(TeiXmlNode* AFa);
  void WriteLine(TeiXmlNode* AFa, const TeiInvoiceLine& ALine, int ANumber);
  void WriteSettlement(TeiXmlNode* AFa);
  void WritePayment(TeiXmlNode* AFa);
};

// Serves seller and buyer alike, so a missing country code becomes PL for either of them.
void TKSeFWriter::WriteAddress(TeiXmlNode* AParent, const TeiParty& AParty)
{
  const TeiAddress& a = AParty.Address;
  TeiXmlNode* e = Add(AParent, "Adres");
  Text(e, "KodKraju", a.CountryCode.isEmpty() ? QStringLiteral("PL") : a.CountryCode);
  // Both address lines share one field. Trimming removes the joining blank when one of them is
  // missing, and a dash stands in when both are.
  const QString line1 = (a.Line1 + u' ' + a.Line2).trimmed();
  Text(e, "AdresL1", (line1.isEmpty() ? QStringLiteral("-") : line1).left(512));
  // Post code and city become one text such as "00-001 Warszawa", which ReadAddressAndContact
  // splits again at the first blank.
  Text(e, "AdresL2", (a.PostCode + u' ' + a.City).trimmed().left(512));
  const TeiContact& c = AParty.Contact;
  // Avoids a contact element without content.
  if (c.Email.isEmpty() && c.Phone.isEmpty()) return;
  TeiXmlNode* k = Add(AParent, "DaneKontaktowe");
  Text(k, "Email", c.Email);
  Text(k, "Telefon", c.Phone.left(16));
}

void TKSeFWriter::WriteSeller(TeiXmlNode* ARoot)
{
  const TeiParty& seller = FInv.Seller;
  TeiXmlNode* p = Add(ARoot, "Podmiot1");
  // Depends on the VAT id itself: a NIP that comes from the tax registration id alone gets no
  // prefix element.
  if (seller.VatId.startsWith(u"PL", Qt::CaseInsensitive)) Text(p, "PrefiksPodatnika", QStringLiteral("PL"));
  TeiXmlNode* id = Add(p, "DaneIdentyfikacyjne");
  const QString nip = EiKSeFNip(seller);
  Text(id, "NIP", nip);
  Text(id, "Nazwa", seller.Name.left(512));
  // A NIP of another length is still written; the warning is how the caller learns of it.
  if (nip.size() != 10) Warn("KSeF verlangt die zehnstellige NIP des Verkäufers.");
  WriteAddress(p, seller);
}

// Identifies the buyer in exactly one of four ways, tried in this order: Polish NIP, EU VAT
// number, other identifier, or the statement that there is none. FForeignEu must be set before.
void TKSeFWriter::WriteBuyer(TeiXmlNode* ARoot)
{
  const TeiParty& buyer = FInv.Buyer;
  const QString country = buyer.Address.CountryCode;
  TeiXmlNode* p = Add(ARoot, "Podmiot2");
  TeiXmlNode* id = Add(p, "DaneIdentyfikacyjne");
  const QString nip = EiKSeFNip(buyer);
  if (country == u"PL" || (country.isEmpty() && !nip.isEmpty())) {
    Text(id, "NIP", nip);
  } else if (FForeignEu && !buyer.VatId.isEmpty()) {
    // The VAT id is split into its two-letter prefix and the rest: "DE123456789" gives KodUE "DE"
    // and NrVatUE "123456789". The reader joins the two again.
    QString prefix = buyer.VatId.left(2);
    // Greek VAT numbers carry EL, while the ISO country code is GR.
    if (prefix == u"GR") prefix = QStringLiteral("EL");
    Text(id, "KodUE", prefix);
    Text(id, "NrVatUE", buyer.VatId.mid(2, 30));
  } else if (!buyer.VatId.isEmpty() || !buyer.LegalRegistration.Value.isEmpty()) {
    Text(id, "KodKraju", country);
    // The VAT id takes precedence over the legal registration. The reader stores NrID as the legal
    // registration, whichever of the two it came from.
    Text(id, "NrID", buyer.VatId.isEmpty() ? buyer.LegalRegistration.Value : buyer.VatId);
  } else {
    Text(id, "BrakID", QStringLiteral("1"));
  }
  Text(id, "Nazwa", buyer.Name.left(512));
  WriteAddress(p, buyer);
  Text(p, "NrKlienta", buyer.FirstIdentifier().Value);
  // JST and GV are constants here and do not depend on the invoice.
  Text(p, "JST", QStringLiteral("2"));
  Text(p, "GV", QStringLiteral("2"));
}

// Adds up the VAT breakdown by summary index before anything is written, because several entries
// can share one field. 100.00 at 23 % and 50.00 at 22 % give P_13_1 = 150.00 and P_14_1 = 23.00 +
// 11.00 = 34.00.
void TKSeFWriter::WriteSummaries(TeiXmlNode* AFa)
{
  // Per index, first is the taxable amount and second the tax.
  std::map<QString, std::pair<TeiDecimal, TeiDecimal>> sums;
  for (const auto& v : FInv.VatBreakdown) {
    // try_emplace creates the pair for a new index and otherwise returns the one already there, so
    // earlier sums are kept. The zeros are explicit because a TeiDecimal can also be without a
    // value.
    auto& sum = sums.try_emplace(EiKSeFSummaryIndex(v->Category, v->Rate, FForeignEu), TeiDecimal::Zero(), TeiDecimal::Zero())
                    .first->second;
    sum.first = sum.first + v->TaxableAmount;
    sum.second = sum.second + v->TaxAmount;
  }
  const bool foreign = FInv.CurrencyCode != u"PLN";
  const bool hasRate = FInv.Extensions.contains(kExchangeRateKey);
  // Without an exchange rate the invoice is still written, but the P_14_ fields ending in W are
  // left out.
  if (foreign && !hasRate)
    Warn("KSeF: bei Fremdwährung muss der Steuerbetrag in PLN angegeben werden (Kurs PL.KursWaluty fehlt).");
  for (const char* index : kRateIndices) {
    const auto it = sums.find(QString::fromLatin1(index));
    if (it == sums.end()) continue;
    Text(AFa, QStringLiteral("P_13_") + it->first, EiKSeFAmount(it->second.first));
    Text(AFa, QStringLiteral("P_14_") + it->first, EiKSeFAmount(it->second.second));
    // The W field repeats the tax in PLN: 23.00 at a rate of 4.2567 is 97.9041 and is rounded to
    // 97.90. Index 5 has no such field.
    if (foreign && it->first != u"5" && hasRate)
      Text(AFa, QStringLiteral("P_14_") + it->first + u'W',
           EiKSeFAmount((it->second.second * EiDecimalOf(FInv.Extensions.value(kExchangeRateKey))).Round(2)));
  }
  // Tax amounts summed under these indices are not written; the reader sets the tax of such
  // entries to zero.
  for (const char* index : kZeroIndices) {
    const auto it = sums.find(QString::fromLatin1(index));
    if (it != sums.end()) Text(AFa, QStringLiteral("P_13_") + it->first, EiKSeFAmount(it->second.first));
  }
}

// Two facts come from the VAT breakdown, reverse charge and exemption. They are gathered first
// because the elements below have a fixed order. In the P_ fields chosen by a condition, "1" means
// yes and "2" no.
void TKSeFWriter::WriteAnnotations(TeiXmlNode* AFa)
{
  bool reverseCharge = false, exempt = false;
  QStringList exemptions;
  for (const auto& v : FInv.VatBreakdown) {
    if (v->Category == u"AE") reverseCharge = true;
    if (v->Category == u"E") {
      exempt = true;
      exemptions << v->ExemptionReason;
    }
  }
  TeiXmlNode* a = Add(AFa, "Adnotacje");
  Text(a, "P_16", QStringLiteral("2"));
  // 389 is the UNTDID 1001 code for a self-billed invoice. WriteKind gives such an invoice the
  // ordinary kind VAT, so this field is what marks it.
  Text(a, "P_17", FInv.TypeCode == u"389" ? QStringLiteral("1") : QStringLiteral("2"));
  // With a buyer in another EU country the flag stays at "2"; the reverse charge then shows in
  // summary index 9 and the line code "np II".
  Text(a, "P_18", reverseCharge && !FForeignEu ? QStringLiteral("1") : QStringLiteral("2"));
  Text(a, "P_18A", QStringLiteral("2"));
  TeiXmlNode* z = Add(a, "Zwolnienie");
  if (exempt) {
    Text(z, "P_19", QStringLiteral("1"));
    // One field has to hold the reasons of all exempt entries, so they are joined and cut to 256
    // characters. Trimming turns a list of empty reasons into the empty text, which selects the
    // default below.
    const QString reasons = exemptions.join(u' ').trimmed().left(256);
    Text(z, "P_19A", reasons.isEmpty() ? QStringLiteral("art. 43 ust. 1 ustawy o VAT") : reasons);
  } else {
    // Without an exempt entry the element states the absence explicitly and is not left empty.
    Text(z, "P_19N", QStringLiteral("1"));
  }
  Text(Add(a, "NoweSrodkiTransportu"), "P_22N", QStringLiteral("1"));
  Text(a, "P_23", QStringLiteral("2"));
  Text(Add(a, "PMarzy"), "P_PMarzyN", QStringLiteral("1"));
}

// Credit note codes and 384 become a correction (KOR), any other type an ordinary invoice (VAT).
// The reader turns KOR into 381, so a 384 does not keep its code on a round trip.
void TKSeFWriter::WriteKind(TeiXmlNode* AFa)
{
  const bool correction = EiIsCreditNoteCode(FInv.TypeCode) || FInv.TypeCode == u"384";
  if (!correction) {
    if (FInv.TypeCode == u"386") Warn("KSeF: Vorauszahlungsrechnungen (ZAL) brauchen Bestelldaten; als VAT geschrieben.");
    Text(AFa, "RodzajFaktury", QStringLiteral("VAT"));
    return;
  }
  Text(AFa, "RodzajFaktury", QStringLiteral("KOR"));
  Text(AFa, "PrzyczynaKorekty", QStringLiteral("Korekta"));
  Text(AFa, "TypKorekty", QStringLiteral("1"));
  // With an empty list the loop below writes no reference at all, hence the warning.
  if (FInv.PrecedingInvoices.empty()) Warn("KSeF: Korrektur ohne Bezug auf die ursprüngliche Rechnung (BG-3).");
  for (const TeiPrecedingInvoice& p : FInv.PrecedingInvoices) {
    TeiXmlNode* d = Add(AFa, "DaneFaKorygowanej");
    // A date of 0 means not set; the issue date of the correction itself then takes its place.
    Text(d, "DataWystFaKorygowanej", EiDateToIso(p.IssueDate != 0 ? p.IssueDate : FInv.IssueDate));
    Text(d, "NrFaKorygowanej", p.Id);
    Text(d, "NrKSeFN", QStringLiteral("1"));
  }
}

// Writes one FaWiersz. ANumber is the running number from Run and replaces the line's own id, so
// reading the document back yields ids 1, 2, 3 and so on.
void TKSeFWriter::WriteLine(TeiXmlNode* AFa, const TeiInvoiceLine& ALine, int ANumber)
{
  TeiXmlNode* w = Add(AFa, "FaWiersz");
  Text(w, "NrWierszaFa", QString::number(ANumber));
  Text(w, "P_6A", EiDateToIso(ALine.PeriodEnd));
  // Name and description share P_7, joined by " - ". The reader puts the whole text into the item
  // name.
  QString name = ALine.ItemName;
  if (!ALine.ItemDescription.isEmpty()) name += QStringLiteral(" - ") + ALine.ItemDescription;
  Text(w, "P_7", name.trimmed().left(512));
  Text(w, "Indeks", ALine.SellerItemId.left(50));
  // 0160 is the scheme code for GTIN; an identifier of another scheme is left out.
  if (ALine.StandardItemId.Scheme == u"0160") Text(w, "GTIN", ALine.StandardItemId.Value.left(20));
  Text(w, "P_8A", ALine.UnitCode);
  Text(w, "P_8B", EiKSeFQuantity(ALine.Quantity));
  TeiDecimal price = ALine.NetPrice;
  // P_9A is the price of one unit. A net price of 250 for a base quantity of 100 gives 2.5.
  // Without a base quantity the price already refers to one unit, and the test for zero prevents a
  // division by zero.
  if (ALine.PriceBaseQuantity.HasValue() && !ALine.PriceBaseQuantity.IsZero())
    price = ALine.NetPrice.OrZero().Divide(ALine.PriceBaseQuantity, 8);
  Text(w, "P_9A", EiKSeFPrice(price));
  // Nets all allowances and charges of the line into one figure: an allowance of 10.00 and a
  // charge of 3.00 give 7.00. A surplus of charges makes it negative, which ReadLine turns back
  // into a charge. If they cancel out, P_10 is omitted.
  TeiDecimal discount = TeiDecimal::Zero();
  for (const auto& ac : ALine.AllowanceCharges) discount = ac->IsCharge ? discount - ac->Amount : discount + ac->Amount;
  if (!discount.IsZero()) Text(w, "P_10", EiKSeFPrice(discount));
  Text(w, "P_11", EiKSeFAmount(ALine.NetAmount));
  // Exactly one of P_12 and P_12_XII is written; the reader takes the presence of P_12 as the sign
  // which one applies.
  const QString code = EiKSeFRateCode(ALine.VatCategory, ALine.VatRate, FForeignEu);
  if (!code.isEmpty()) Text(w, "P_12", code);
  else Text(w, "P_12_XII", RateText(ALine.VatRate));
  if (!ALine.SubLines.empty()) Warn("Unterpositionen werden in KSeF nicht abgebildet.");
}

// Explains the step from the invoice total to the amount due. Rounding up is an addition; rounding
// down has to join the prepaid amount as a deduction. Total 100.00, prepaid 30.00 and rounding
// -0.02 give a deduction of 30.02 and 69.98 to pay. The reader takes the two sums as rounding and
// prepaid amount.
void TKSeFWriter::WriteSettlement(TeiXmlNode* AFa)
{
  // OrZero lets a missing amount count as zero, so the tests and sums below need no further
  // checks.
  const TeiDecimal prepaid = FInv.PrepaidAmount.OrZero(), rounding = FInv.RoundingAmount.OrZero();
  if (prepaid.IsZero() && rounding.IsZero()) return;
  TeiXmlNode* r = Add(AFa, "Rozliczenie");
  if (rounding.Sign() > 0) {
    TeiXmlNode* o = Add(r, "Obciazenia");
    Text(o, "Kwota", EiKSeFAmount(rounding));
    Text(o, "Powod", QStringLiteral("Zaokrąglenie"));
    Text(r, "SumaObciazen", EiKSeFAmount(rounding));
  }
  if (!prepaid.IsZero() || rounding.Sign() < 0) {
    const TeiDecimal amount = rounding.Sign() < 0 ? prepaid + rounding.Abs() : prepaid;
    TeiXmlNode* o = Add(r, "Odliczenia");
    Text(o, "Kwota", EiKSeFAmount(amount));
    Text(o, "Powod", QStringLiteral("Zapłacono"));
    Text(r, "SumaOdliczen", EiKSeFAmount(amount));
  }
  // Taken from the model, not calculated from the sums above.
  Text(r, "DoZaplaty", EiKSeFAmount(FInv.PayableAmount));
}

void TKSeFWriter::WritePayment(TeiXmlNode* AFa)
{
  const TeiPayment& pay = FInv.Payment;
  if (pay.MeansCode.isEmpty() && FInv.DueDate == 0) return;
  TeiXmlNode* p = Add(AFa, "Platnosc");
  if (FInv.DueDate != 0) Text(Add(p, "TerminPlatnosci"), "Termin", EiDateToIso(FInv.DueDate));
  const QString& m = pay.MeansCode;
  if (!m.isEmpty()) {
    // Form 6 is the default for means codes not listed: 30 and 58 both end up here. Cash (10), the
    // card codes (48, 54, 55) and cheque (20) have forms of their own. As several codes share a
    // form, the reader can return just one of them: 54 comes back as 48, 30 as 58.
    QString form = QStringLiteral("6");
    if (m == u"10") form = QStringLiteral("1");
    else if (m == u"48" || m == u"54" || m == u"55") form = QStringLiteral("2");
    else if (m == u"20") form = QStringLiteral("4");
    Text(p, "FormaPlatnosci", form);
  }
  for (const TeiCreditTransfer& t : pay.CreditTransfers) {
    // NrRB is required; an account without number is nothing to pay into.
    if (QString(t.AccountId).remove(u' ').isEmpty()) continue;
    TeiXmlNode* b = Add(p, "RachunekBankowy");
    Text(b, "NrRB", QString(t.AccountId).remove(u' '));
    Text(b, "SWIFT", t.ServiceProviderId);
    Text(b, "NazwaBanku", t.AccountName);
  }
}

// Builds the whole document from top to bottom; moving a call moves its elements. The caller
// receives the finished document.
std::unique_ptr<TeiXmlDocument> TKSeFWriter::Run()
{
  // Has to come first, since the methods called below read it. Poland is an EU member too and is
  // excluded by name.
  FForeignEu = EiIsEuMember(FInv.Buyer.Address.CountryCode) && FInv.Buyer.Address.CountryCode != u"PL";
  auto doc = std::make_unique<TeiXmlDocument>();
  // An empty prefix makes the KSeF namespace the default one, so elements are written without a
  // prefix.
  doc->DeclarePrefix(QString(), EiNsKSeFFa3);
  TeiXmlNode* root = doc->CreateRoot(EiNsKSeFFa3, QStringLiteral("Faktura"));

  TeiXmlNode* header = Add(root, "Naglowek");
  TeiXmlNode* form = Text(header, "KodFormularza", QStringLiteral("FA"));
  form->SetAttr(QStringLiteral("kodSystemowy"), QStringLiteral("FA (3)"));
  form->SetAttr(QStringLiteral("wersjaSchemy"), QStringLiteral("1-0E"));
  Text(header, "WariantFormularza", QStringLiteral("3"));
  // The current time in UTC, so writing the same invoice twice gives documents that differ here.
  Text(header, "DataWytworzeniaFa", QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
  Text(header, "SystemInfo", QStringLiteral("ombEInvoice"));
  WriteSeller(root);
  WriteBuyer(root);

  TeiXmlNode* fa = Add(root, "Fa");
  Text(fa, "KodWaluty", FInv.CurrencyCode);
  Text(fa, "P_1", EiDateToIso(FInv.IssueDate));
  Text(fa, "P_1M", FInv.Seller.Address.City);
  Text(fa, "P_2", FInv.Id);
  Text(fa, "WZ", FInv.DespatchAdviceReference);
  // A delivery date takes precedence over the invoicing period, and a period needs both ends. With
  // a start date alone neither element is written.
  if (FInv.ActualDeliveryDate != 0) {
    Text(fa, "P_6", EiDateToIso(FInv.ActualDeliveryDate));
  } else if (FInv.PeriodStart != 0 && FInv.PeriodEnd != 0) {
    TeiXmlNode* period = Add(fa, "OkresFa");
    Text(period, "P_6_Od", EiDateToIso(FInv.PeriodStart));
    Text(period, "P_6_Do", EiDateToIso(FInv.PeriodEnd));
  }
  WriteSummaries(fa);
  // The total comes from the model and is not added up from the summaries just written.
  Text(fa, "P_15", EiKSeFAmount(FInv.TaxInclusiveAmount));
  if (FInv.Extensions.contains(kExchangeRateKey)) Text(fa, "KursWalutyZ", FInv.Extensions.value(kExchangeRateKey));
  WriteAnnotations(fa);
  WriteKind(fa);
  // Wartosc holds at most 256 characters; a longer note goes into several entries, not lost.
  for (const TeiNote& note : FInv.Notes)
    for (qsizetype at = 0; at == 0 || at < note.Text.size(); at += kNoteLength) {
      // The condition at == 0 lets an empty note through once, so it still yields an entry. A note
      // of 600 characters gives pieces of 256, 256 and 88, which the reader returns as three
      // notes.
      TeiXmlNode* d = Add(fa, "DodatkowyOpis");
      // "Uwagi" stands for a note without subject code; the reader maps it back to an empty code.
      Text(d, "Klucz", note.SubjectCode.isEmpty() ? QStringLiteral("Uwagi") : note.SubjectCode);
      Text(d, "Wartosc", note.Text.mid(at, kNoteLength));
    }
  int number = 0;
  for (const auto& line : FInv.Lines()) WriteLine(fa, *line, ++number);
  WriteSettlement(fa);
  WritePayment(fa);
  // The outer test and the two inner ones keep containers without content out of the document.
  if (!FInv.ContractReference.isEmpty() || !FInv.PurchaseOrderReference.isEmpty()) {
    TeiXmlNode* t = Add(fa, "WarunkiTransakcji");
    if (!FInv.ContractReference.isEmpty()) Text(Add(t, "Umowy"), "NrUmowy", FInv.ContractReference);
    if (!FInv.PurchaseOrderReference.isEmpty()) Text(Add(t, "Zamowienia"), "NrZamowienia", FInv.PurchaseOrderReference);
  }
  if (!FInv.Seller.LegalInfo.isEmpty()) Text(Add(Add(root, "Stopka"), "Informacje"), "StopkaFaktury", FInv.Seller.LegalInfo);
  return doc;
}

}  // namespace

// The writer lives only for this call, so its reference to the invoice ends with it. AWarnings is
// the list that receives the texts passed to Warn.
std::unique_ptr<TeiXmlDocument> EiWriteKSeF(const TeiInvoice& AInvoice, QStringList* AWarnings)
{
  return TKSeFWriter(AInvoice, AWarnings).Run();
}

// ---------------------------------------------------------------------------------------------
// Reader

bool EiIsKSeF(const TeiXmlDocument* ADocument)
{
  // Accepts a null document and one without a root. The local name must match exactly, while the
  // namespace need only begin with the stem, which admits other schema versions.
  const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
  return root && root->LocalName() == u"Faktura" && root->NamespaceURI().startsWith(EiNsStemKSeF, Qt::CaseInsensitive);
}

namespace {

// Fills a new invoice from the document. It looks elements up in the namespace found at the root,
// not in the writer's constant, so every version that EiIsKSeF accepts can be read.
class TKSeFReader {
public:
  TKSeFReader(const QString& ANamespace, TeiInvoice& AInvoice) : FNs(ANamespace), FInv(AInvoice) {}
  void Run(const TeiXmlNode* ARoot);

private:
  const QString FNs;
  // Belongs to the caller and must outlive the reader.
  TeiInvoice& FInv;

  // Results are passed on without a check, as in Find(Find(ARoot, "Stopka"), "Informacje"), so
  // this code depends on the lookups accepting a null node.
  TeiXmlNode* Find(const TeiXmlNode* ANode, const QString& AName) const { return EiXmlFind(ANode, FNs, AName); }
  TeiXmlNode* Find(const TeiXmlNode* ANode, const char* AName) const { return Find(ANode, QString::fromLatin1(AName)); }
  std::vector<TeiXmlNode*> FindAll(const TeiXmlNode* ANode, const char* AName) const
  {
    return EiXmlFindAll(ANode, FNs, QString::fromLatin1(AName));
  }
  QString Text(const TeiXmlNode* ANode, const QString& AName) const { return EiXmlChildText(ANode, FNs, AName); }
  QString Text(const TeiXmlNode* ANode, const char* AName) const { return Text(ANode, QString::fromLatin1(AName)); }
  TeiDecimal Number(const TeiXmlNode* ANode, const char* AName) const { return EiDecimalOf(Text(ANode, AName)); }
  double Date(const TeiXmlNode* ANode, const char* AName) const { return EiIsoToDate(Text(ANode, AName)); }

  void ReadAddressAndContact(const TeiXmlNode* APodmiot, TeiParty& AParty) const;
  void ReadLine(const TeiXmlNode* AElement);
  void ReadSummaries(const TeiXmlNode* AFa);
  void CompleteTotals(const TeiXmlNode* AFa);
};

void TKSeFReader::ReadAddressAndContact(const TeiXmlNode* APodmiot, TeiParty& AParty) const
{
  if (const TeiXmlNode* a = Find(APodmiot, "Adres")) {
    AParty.Address.CountryCode = Text(a, "KodKraju");
    AParty.Address.Line1 = Text(a, "AdresL1");
    const QString line2 = Text(a, "AdresL2");
    const qsizetype blank = line2.indexOf(u' ');
    // A leading digit is taken as the sign of a post code: "00-001 Warszawa" gives "00-001" and
    // "Warszawa". Text that starts otherwise or has no blank goes to the city as a whole.
    if (blank >= 0 && !line2.isEmpty() && line2[0] >= u'0' && line2[0] <= u'9') {
      AParty.Address.PostCode = line2.left(blank);
      AParty.Address.City = line2.mid(blank + 1);
    } else {
      AParty.Address.City = line2;
    }
  }
  if (const TeiXmlNode* c = Find(APodmiot, "DaneKontaktowe")) {
    AParty.Contact.Email = Text(c, "Email");
    AParty.Contact.Phone = Text(c, "Telefon");
  }
}

// Appends one line to the invoice. All lines have to be read before ReadSummaries, which takes
// rates from them, and before CompleteTotals, which adds them up.
void TKSeFReader::ReadLine(const TeiXmlNode* AElement)
{
  TeiInvoiceLine& line = *FInv.AddLine();
  line.Id = Text(AElement, "NrWierszaFa");
  line.PeriodEnd = Date(AElement, "P_6A");
  line.ItemName = Text(AElement, "P_7");
  line.SellerItemId = Text(AElement, "Indeks");
  const QString gtin = Text(AElement, "GTIN");
  if (!gtin.isEmpty()) line.StandardItemId = TeiId::Create(gtin, QStringLiteral("0160"));
  line.UnitCode = Text(AElement, "P_8A");
  line.Quantity = Number(AElement, "P_8B");
  // P_9A is already the price of one unit, so the base quantity stays unset.
  line.NetPrice = Number(AElement, "P_9A");
  const QString discount = Text(AElement, "P_10");
  if (!discount.isEmpty()) {
    const TeiDecimal value = EiDecimalOf(discount);
    auto ac = std::make_unique<TeiAllowanceCharge>();
    // The sign decides the kind and the amount is stored without it: "7.00" becomes an allowance
    // of 7.00, "-3.00" a charge of 3.00.
    ac->IsCharge = value.Sign() < 0;
    ac->Amount = value.Abs().Round(2);
    ac->Reason = ac->IsCharge ? QStringLiteral("Narzut") : QStringLiteral("Rabat");
    line.AllowanceCharges.push_back(std::move(ac));
  }
  line.NetAmount = Number(AElement, "P_11");
  const QString code = Text(AElement, "P_12");
  if (!code.isEmpty()) {
    EiKSeFCategoryOfRateCode(code, line.VatCategory, line.VatRate);
  } else {
    line.VatCategory = QStringLiteral("S");
    line.VatRate = Number(AElement, "P_12_XII");
  }
}

// Rebuilds the VAT breakdown from the summary fields, one entry per field present. Standard rates
// come first, then the untaxed categories. CompleteTotals relies on this order when it takes the
// first entry.
void TKSeFReader::ReadSummaries(const TeiXmlNode* AFa)
{
  // Rates by index for documents in which no line shows the rate; index 1 then gets 23.
  static const char* const kDefaults[] = {"23", "8", "5", "4", "4"};
  for (int i = 0; i < 5; ++i) {
    const QString index = QString::number(i + 1);
    const TeiDecimal rate = EiKSeFRateOfIndex(FInv, index, QString::fromLatin1(kDefaults[i]));
    const QString taxable = Text(AFa, QStringLiteral("P_13_") + index);
    if (taxable.isEmpty()) continue;
    TeiVatBreakdown& v = *FInv.AddVat();
    v.Category = QStringLiteral("S");
    v.Rate = rate;
    v.TaxableAmount = EiDecimalOf(taxable);
    // The element itself is looked up so that a missing tax field can be told apart and counted as
    // zero.
    const TeiXmlNode* tax = Find(AFa, QStringLiteral("P_14_") + index);
    v.TaxAmount = tax ? EiDecimalOf(tax->Text()) : TeiDecimal::Zero();
  }
  struct TZeroField {
    const char* Field;
    const char* Category;
    // False leaves the rate without a value, which is not the same as a rate of zero; category O
    // has none.
    bool HasRate;
  };
  // Fields 9 and 10 both map to AE, so a document with both gets two AE entries.
  static const TZeroField kFields[] = {{"P_13_6_1", "Z", true}, {"P_13_6_2", "K", true}, {"P_13_6_3", "G", true},
                                       {"P_13_7", "E", true},   {"P_13_8", "O", false},  {"P_13_9", "AE", true},
                                       {"P_13_10", "AE", true}};
  for (const TZeroField& f : kFields) {
    const QString taxable = Text(AFa, f.Field);
    if (taxable.isEmpty()) continue;
    TeiVatBreakdown& v = *FInv.AddVat();
    v.TaxableAmount = EiDecimalOf(taxable);
    v.TaxAmount = TeiDecimal::Zero();
    v.Category = QString::fromLatin1(f.Category);
    if (f.HasRate) v.Rate = TeiDecimal::Zero();
  }
  const TeiXmlNode* exemption = Find(Find(AFa, "Adnotacje"), "Zwolnienie");
  if (Text(exemption, "P_19") == u"1") {
    // The reason may stand in any of three fields; joining them finds it without asking which one
    // was used.
    const QString reason = Text(exemption, "P_19A") + Text(exemption, "P_19B") + Text(exemption, "P_19C");
    for (const auto& v : FInv.VatBreakdown)
      if (v->Category == u"E") v->ExemptionReason = reason;
  }
  // Entries outside category S that are still without a reason get a generated one, "KSeF P_13
  // (K)" for category K.
  for (const auto& v : FInv.VatBreakdown)
    if (v->Category != u"S" && v->ExemptionReason.isEmpty()) v->ExemptionReason = QStringLiteral("KSeF P_13 (") + v->Category + u')';
}

// Derives the totals that the reader has no field for from the lines and the breakdown. Both must
// be complete, and TaxInclusiveAmount must be set, before this runs.
void TKSeFReader::CompleteTotals(const TeiXmlNode* AFa)
{
  TeiDecimal lines = TeiDecimal::Zero();
  for (const auto& l : FInv.Lines()) lines = lines + l->NetAmount;
  FInv.LineTotal = lines;
  TeiDecimal taxable = TeiDecimal::Zero(), tax = TeiDecimal::Zero();
  for (const auto& v : FInv.VatBreakdown) {
    taxable = taxable + v->TaxableAmount;
    tax = tax + v->TaxAmount;
  }
  FInv.TaxExclusiveAmount = taxable;
  FInv.TaxTotal = tax;
  // A difference between lines and taxable amounts must come from a discount or surcharge on the
  // whole invoice, so one is added to make the totals agree. Lines of 100.00 and a taxable amount
  // of 95.00 give an allowance of 5.00.
  if (taxable != lines) {
    const bool charge = taxable > lines;
    TeiAllowanceCharge& ac = *FInv.AddAllowanceCharge(charge);
    ac.Reason = charge ? QStringLiteral("Narzut") : QStringLiteral("Rabat");
    ac.Amount = (taxable - lines).Abs();
    // The document does not say which VAT category the difference belongs to, so the first entry
    // supplies it. With no breakdown, category and rate stay unset.
    if (!FInv.VatBreakdown.empty()) {
      ac.VatCategory = FInv.VatBreakdown.front()->Category;
      ac.VatRate = FInv.VatBreakdown.front()->Rate;
    }
    (charge ? FInv.ChargeTotal : FInv.AllowanceTotal) = ac.Amount;
  }
  // Default for invoices without settlement; DoZaplaty, if present, replaces it below.
  FInv.PayableAmount = FInv.TaxInclusiveAmount;
  if (const TeiXmlNode* r = Find(AFa, "Rozliczenie")) {
    const QString due = Text(r, "DoZaplaty"), prepaid = Text(r, "SumaOdliczen"), rounding = Text(r, "SumaObciazen");
    if (!due.isEmpty()) FInv.PayableAmount = EiDecimalOf(due);
    if (!prepaid.isEmpty()) FInv.PrepaidAmount = EiDecimalOf(prepaid);
    if (!rounding.isEmpty()) FInv.RoundingAmount = EiDecimalOf(rounding);
  }
}

// Parties and header data can be read in any order, but the end is fixed: lines, then summaries,
// then P_15, then CompleteTotals, each using what came before.
void TKSeFReader::Run(const TeiXmlNode* ARoot)
{
  FInv.Specification = QStringLiteral("ksef:FA(3)");
  const TeiXmlNode* seller = Find(ARoot, "Podmiot1");
  const TeiXmlNode* sellerId = Find(seller, "DaneIdentyfikacyjne");
  // Without a NIP the seller has no VAT id, not a bare "PL".
  const QString sellerNip = Text(sellerId, "NIP");
  if (!sellerNip.isEmpty()) FInv.Seller.VatId = QStringLiteral("PL") + sellerNip;
  FInv.Seller.Name = Text(sellerId, "Nazwa");
  ReadAddressAndContact(seller, FInv.Seller);

  const TeiXmlNode* buyer = Find(ARoot, "Podmiot2");
  const TeiXmlNode* buyerId = Find(buyer, "DaneIdentyfikacyjne");
  // The first identifier found wins, in the order NIP, EU VAT number, other id. The first two
  // become a VAT id with its prefix restored, the last a legal registration without scheme.
  const QString nip = Text(buyerId, "NIP"), euVat = Text(buyerId, "NrVatUE"), otherId = Text(buyerId, "NrID");
  if (!nip.isEmpty()) FInv.Buyer.VatId = QStringLiteral("PL") + nip;
  else if (!euVat.isEmpty()) FInv.Buyer.VatId = Text(buyerId, "KodUE") + euVat;
  else if (!otherId.isEmpty()) FInv.Buyer.LegalRegistration = TeiId::Create(otherId, QString());
  FInv.Buyer.Name = Text(buyerId, "Nazwa");
  ReadAddressAndContact(buyer, FInv.Buyer);
  const QString customer = Text(buyer, "NrKlienta");
  if (!customer.isEmpty()) FInv.Buyer.Identifiers.push_back(TeiId::Create(customer, QString()));

  const TeiXmlNode* fa = Find(ARoot, "Fa");
  FInv.CurrencyCode = Text(fa, "KodWaluty");
  FInv.IssueDate = Date(fa, "P_1");
  FInv.Id = Text(fa, "P_2");
  FInv.DespatchAdviceReference = Text(fa, "WZ");
  FInv.ActualDeliveryDate = Date(fa, "P_6");
  if (const TeiXmlNode* period = Find(fa, "OkresFa")) {
    FInv.PeriodStart = Date(period, "P_6_Od");
    FInv.PeriodEnd = Date(period, "P_6_Do");
  }
  const QString exchangeRate = Text(fa, "KursWalutyZ");
  if (!exchangeRate.isEmpty()) FInv.Extensions.insert(kExchangeRateKey, exchangeRate);
  const QString kind = Text(fa, "RodzajFaktury");
  // KOR and ZAL become 381 and 386; every other kind, a missing one included, becomes 380.
  FInv.TypeCode = kind == u"KOR" ? QStringLiteral("381") : kind == u"ZAL" ? QStringLiteral("386") : QStringLiteral("380");
  for (const TeiXmlNode* d : FindAll(fa, "DaneFaKorygowanej"))
    FInv.PrecedingInvoices.push_back(TeiPrecedingInvoice{Text(d, "NrFaKorygowanej"), Date(d, "DataWystFaKorygowanej")});
  for (const TeiXmlNode* d : FindAll(fa, "DodatkowyOpis")) {
    const QString key = Text(d, "Klucz");
    FInv.AddNote(Text(d, "Wartosc"), key == u"Uwagi" ? QString() : key);
  }
  for (const TeiXmlNode* w : FindAll(fa, "FaWiersz")) ReadLine(w);
  ReadSummaries(fa);
  // CompleteTotals copies this into the payable amount, so it has to be read first.
  FInv.TaxInclusiveAmount = Number(fa, "P_15");
  if (const TeiXmlNode* p = Find(fa, "Platnosc")) {
    FInv.DueDate = Date(Find(p, "TerminPlatnosci"), "Termin");
    // Inverse of the mapping in WritePayment. A form not listed becomes ZZZ, the UNTDID 4461 code
    // for a mutually defined means; a missing form leaves the means code as it is.
    const QString form = Text(p, "FormaPlatnosci");
    if (form == u"1") FInv.Payment.MeansCode = QStringLiteral("10");
    else if (form == u"2") FInv.Payment.MeansCode = QStringLiteral("48");
    else if (form == u"4") FInv.Payment.MeansCode = QStringLiteral("20");
    else if (form == u"6") FInv.Payment.MeansCode = QStringLiteral("58");
    else if (!form.isEmpty()) FInv.Payment.MeansCode = QStringLiteral("ZZZ");
    for (const TeiXmlNode* b : FindAll(p, "RachunekBankowy"))
      FInv.Payment.CreditTransfers.push_back(TeiCreditTransfer{Text(b, "NrRB"), Text(b, "NazwaBanku"), Text(b, "SWIFT")});
  }
  if (const TeiXmlNode* t = Find(fa, "WarunkiTransakcji")) {
    FInv.ContractReference = Text(Find(t, "Umowy"), "NrUmowy");
    FInv.PurchaseOrderReference = Text(Find(t, "Zamowienia"), "NrZamowienia");
  }
  FInv.Seller.LegalInfo = Text(Find(Find(ARoot, "Stopka"), "Informacje"), "StopkaFaktury");
  CompleteTotals(fa);
}

}  // namespace

// Throws EeiXmlError for any other document. Past that check the root is known to exist, so it is
// used without a further test. If reading throws, the partly filled invoice is released with its
// unique_ptr.
std::unique_ptr<TeiInvoice> EiReadKSeF(const TeiXmlDocument& ADocument)
{
  if (!EiIsKSeF(&ADocument)) throw EeiXmlError(QStringLiteral("Keine KSeF-Rechnung (Faktura)"));
  auto inv = std::make_unique<TeiInvoice>();
  TKSeFReader(ADocument.Root()->NamespaceURI(), *inv).Run(ADocument.Root());
  return inv;
}
