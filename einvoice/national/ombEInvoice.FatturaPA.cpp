// FatturaPA 1.2: code maps and value rules, the writer and the reader. Elements follow the order
// of the FatturaPA 1.2.2 schema; they are unqualified, only the root is in the namespace.
#include "einvoice/national/ombEInvoice.FatturaPA.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/national/ombEInvoice.National.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"

#include <utility>

// ---------------------------------------------------------------------------------------------
// Code maps and value rules

namespace {

using TCodePair = std::pair<const char16_t*, const char16_t*>;

// Finds a key by linear search and exact comparison, so case counts and the first of two rows with
// the same key would win. The template parameter takes the table's length from the array itself,
// so a row can be added without adjusting a count. An unknown or empty key gives the default,
// which the public functions below choose for each map.
template <size_t N>
QString EiLookUp(const TCodePair (&ATable)[N], const QString& AKey, const char16_t* ADefault)
{
  for (const TCodePair& row : ATable)
    if (AKey == QStringView(row.first)) return QString::fromUtf16(row.second);
  return QString::fromUtf16(ADefault);
}

// Several type codes share TD01, so this map cannot be inverted: 384 is written as TD01, and TD01
// maps back to 380. The reader keeps the original TipoDocumento in an extension to make up for
// that.
const TCodePair kDocumentTypes[] = {
    {u"380", u"TD01"}, {u"386", u"TD02"}, {u"381", u"TD04"}, {u"383", u"TD05"},
    {u"384", u"TD01"}, {u"389", u"TD01"}, {u"326", u"TD01"}, {u"875", u"TD01"},
};
// TD01 and every other type not listed here become 380 through the default of the function using
// this table. TD02 and TD03 both give 386, and 386 is written as TD02.
const TCodePair kTypeCodes[] = {
    {u"TD04", u"381"}, {u"TD02", u"386"}, {u"TD03", u"386"}, {u"TD05", u"383"},
};
// Many to one: 30, 31, 42 and 58 all become MP05, which is also the default for codes not listed
// here.
const TCodePair kPaymentModes[] = {
    {u"10", u"MP01"}, {u"20", u"MP02"}, {u"30", u"MP05"}, {u"31", u"MP05"}, {u"58", u"MP05"}, {u"42", u"MP05"},
    {u"48", u"MP08"}, {u"54", u"MP08"}, {u"55", u"MP08"}, {u"59", u"MP19"}, {u"49", u"MP16"},
};
// MP05 has no row because the default already answers it with 58, so means code 30 comes back as
// 58 after writing and reading. MP19, MP20 and MP21 all read as 59, which is written again as
// MP19.
const TCodePair kMeansCodes[] = {
    {u"MP01", u"10"}, {u"MP02", u"20"}, {u"MP08", u"48"}, {u"MP19", u"59"},
    {u"MP20", u"59"}, {u"MP21", u"59"}, {u"MP16", u"49"},
};
const TCodePair kNatura[] = {
    {u"E", u"N4"}, {u"O", u"N2.2"}, {u"G", u"N3.1"}, {u"K", u"N3.2"}, {u"Z", u"N3.6"}, {u"AE", u"N6.9"},
};

}  // namespace

QString EiFatturaPADocumentType(const QString& ATypeCode) { return EiLookUp(kDocumentTypes, ATypeCode, u"TD01"); }
QString EiFatturaPATypeCode(const QString& ATipoDocumento) { return EiLookUp(kTypeCodes, ATipoDocumento, u"380"); }
QString EiFatturaPAPaymentMode(const QString& AMeansCode) { return EiLookUp(kPaymentModes, AMeansCode, u"MP05"); }
QString EiFatturaPAMeansCode(const QString& AModalita) { return EiLookUp(kMeansCodes, AModalita, u"58"); }
// A category without a row, such as S, gives an empty text. WriteLine and WriteSummary test for
// that and put N2.2 in its place when the rate is zero.
QString EiFatturaPANatura(const QString& ACategory) { return EiLookUp(kNatura, ACategory, u""); }

// Compares by prefix so that subcodes are covered without listing them: N6.1 and N6.9 both give
// AE. A missing Natura means an ordinarily taxed position, hence S for the empty text.
QString EiFatturaPACategory(const QString& ANatura)
{
  if (ANatura.isEmpty()) return QStringLiteral("S");
  if (ANatura.startsWith(u"N4")) return QStringLiteral("E");
  // N3.1 and N3.2 must be tested before the general N3 below, otherwise both would end up as Z and
  // the export and intra-community categories would be lost.
  if (ANatura.startsWith(u"N3.1")) return QStringLiteral("G");
  if (ANatura.startsWith(u"N3.2")) return QStringLiteral("K");
  if (ANatura.startsWith(u"N3") || ANatura.startsWith(u"N5")) return QStringLiteral("Z");
  if (ANatura.startsWith(u"N6")) return QStringLiteral("AE");
  // Takes the rest, among them N1, N2.1, N2.2 and N7.
  return QStringLiteral("O");
}

QString EiFatturaPAAmount(const TeiDecimal& AValue) { return EiNationalAmount(AValue); }

QString EiFatturaPAPrice(const TeiDecimal& AValue) { return EiNationalFineAmount(AValue, 8, 2); }

// Reduces a text to the characters of Basic Latin and Latin-1 that can be printed. Typographic
// dashes, quotes, the ellipsis and the euro sign get a plain spelling, anything else becomes a
// question mark. Replacing comes first and cutting last, because a replacement may be longer than
// its source: "5 €" turns into the five characters "5 EUR", and a limit of 4 leaves "5 EU".
QString EiFatturaPAText(const QString& AText, int AMaxLength)
{
  QString r;
  r.reserve(AText.size());
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText[i];
    const char16_t u = c.unicode();
    // Tabs and line breaks are replaced by a space each, so words on separate lines stay apart.
    // They must be caught before the range test, which would send them to the question mark like
    // other control characters.
    if (u == u'\t' || u == u'\n' || u == u'\r') r += u' ';
    else if ((u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0xFF)) r += c;
    else if (u == 0x2013 || u == 0x2014 || u == 0x2212) r += u'-';
    else if (u == 0x2018 || u == 0x2019 || u == 0x201A) r += u'\'';
    else if (u == 0x201C || u == 0x201D || u == 0x201E) r += u'"';
    else if (u == 0x2026) r += QStringLiteral("...");
    else if (u == 0x20AC) r += QStringLiteral("EUR");
    else {
      // An emoji therefore gives one question mark and not two; a surrogate without its partner
      // also gives one.
      r += u'?';
      // A character beyond U+FFFF is one character, held in two code units.
      if (c.isHighSurrogate() && i + 1 < AText.size() && AText[i + 1].isLowSurrogate()) ++i;
    }
  }
  // QString::left returns the whole text for a negative length, so the limit is raised to zero to
  // make a negative one give an empty text.
  return r.left(std::max(AMaxLength, 0));
}

// Keeps ASCII letters and digits only, so accented letters are dropped and not transcribed:
// "RE-2024/17" becomes "RE202417". If nothing remains the answer is "1", so the result is never
// empty and can stand as a transmission number.
QString EiFatturaPAAlphanumeric(const QString& AText)
{
  QString r;
  for (const QChar c : AText)
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) r += c;
  return r.isEmpty() ? QStringLiteral("1") : r;
}

// Tests the form only: 11 to 16 characters, all upper-case ASCII letters or digits, without any
// check digit. This keeps other register entries out of CodiceFiscale: "HRB 1234567" has 11
// characters but fails because of the space.
bool EiFatturaPAIsTaxCode(const QString& AText)
{
  if (AText.size() < 11 || AText.size() > 16) return false;
  for (const QChar c : AText)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
  return true;
}

QString EiFatturaPAExtension(const TeiInvoice& AInvoice, const QString& AKey, const QString& ADefault)
{
  return EiNationalExtension(AInvoice, AKey, ADefault);
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// The writer's Add and Text and the reader's Find, FindAll and Text all pass this one namespace,
// so both sides agree on how the elements below the root are named.
const QString kNoNs;

TeiXmlNode* Add(TeiXmlNode* AParent, const QString& AName) { return AParent->Add(kNoNs, AName); }
TeiXmlNode* Text(TeiXmlNode* AParent, const QString& AName, const QString& AText)
{
  return AParent->AddText(kNoNs, AName, AText);
}

// One object per call: it carries the invoice and the warnings list.
class TFatturaPAWriter {
public:
  TFatturaPAWriter(const TeiInvoice& AInvoice, QStringList* AWarnings) : FInv(AInvoice), FWarnings(AWarnings) {}
  std::unique_ptr<TeiXmlDocument> Run();

private:
  // The invoice is held by reference and the list as a bare pointer; neither is owned, and both
  // must outlive the writer object.
  const TeiInvoice& FInv;
  QStringList* FWarnings;

  void Warn(const QString& AText) { EiAddNote(FWarnings, AText); }
  QString Extension(const char* AKey, const QString& ADefault = QString()) const
  {
    return EiFatturaPAExtension(FInv, QString::fromLatin1(AKey), ADefault);
  }
  static void WriteFiscalId(TeiXmlNode* AParent, const QString& AFiscalId);
  static void WriteContacts(TeiXmlNode* AParent, const QString& AName, const TeiContact& AContact);
  static void WriteSede(TeiXmlNode* AParent, const TeiAddress& AAddress);
  void WriteHeader(TeiXmlNode* ARoot);
  void WriteGeneralData(TeiXmlNode* ABody);
  void WriteLine(TeiXmlNode* AParent, const TeiInvoiceLine& ALine, int ANumber);
  void WriteSummary(TeiXmlNode* AParent, const TeiVatBreakdown& AVat);
  void WritePayment(TeiXmlNode* ABody);
  void WriteAttachments(TeiXmlNode* ABody);
};

// Splits an identifier after its two-letter country prefix and limits the rest to 28 characters:
// "DE123456789" gives IdPaese "DE" and IdCodice "123456789". Callers must therefore pass the
// prefix along. FiscalIdOf in the reader joins the two parts again.
void TFatturaPAWriter::WriteFiscalId(TeiXmlNode* AParent, const QString& AFiscalId)
{
  TeiXmlNode* id = Add(AParent, QStringLiteral("IdFiscaleIVA"));
  Text(id, QStringLiteral("IdPaese"), AFiscalId.left(2));
  Text(id, QStringLiteral("IdCodice"), AFiscalId.mid(2, 28));
}

void TFatturaPAWriter::WriteContacts(TeiXmlNode* AParent, const QString& AName, const TeiContact& AContact)
{
  // Leaves before the parent element is created, so no contact block without content appears.
  if (AContact.Phone.isEmpty() && AContact.Email.isEmpty()) return;
  TeiXmlNode* c = Add(AParent, AName);
  Text(c, QStringLiteral("Telefono"), AContact.Phone.left(12));
  Text(c, QStringLiteral("Email"), AContact.Email);
}

// Writes the address for both seller and buyer. Street and town get a dash when they are missing,
// so these elements are present with some text in each address.
void TFatturaPAWriter::WriteSede(TeiXmlNode* AParent, const TeiAddress& AAddress)
{
  const bool italian = AAddress.CountryCode == u"IT";
  TeiXmlNode* s = Add(AParent, QStringLiteral("Sede"));
  Text(s, QStringLiteral("Indirizzo"), EiFatturaPAText(AAddress.Line1.isEmpty() ? QStringLiteral("-") : AAddress.Line1, 60));
  // The postcode is used only for an Italian address with exactly five characters. A German
  // "10115" is thus written as "00000".
  Text(s, QStringLiteral("CAP"), italian && AAddress.PostCode.size() == 5 ? AAddress.PostCode : QStringLiteral("00000"));
  Text(s, QStringLiteral("Comune"), EiFatturaPAText(AAddress.City.isEmpty() ? QStringLiteral("-") : AAddress.City, 60));
  // Needs a two-letter Italian code: "rm" is written as "RM", while a spelled-out province is left
  // out.
  if (italian && AAddress.Subdivision.size() == 2) Text(s, QStringLiteral("Provincia"), AAddress.Subdivision.toUpper());
  Text(s, QStringLiteral("Nazione"), AAddress.CountryCode.isEmpty() ? QStringLiteral("IT") : AAddress.CountryCode);
}

void TFatturaPAWriter::WriteHeader(TeiXmlNode* ARoot)
{
  const TeiParty& seller = FInv.Seller;
  const TeiParty& buyer = FInv.Buyer;
  // Without a VAT id the identifier is composed from country and tax registration, for example
  // "IT" and "01234567890". The result has the same shape as a VAT id, so the split after two
  // characters below and in WriteFiscalId works for both.
  const QString sellerFiscalId =
      !seller.VatId.isEmpty() ? seller.VatId : seller.Address.CountryCode + seller.TaxRegistrationId;

  // The recipient is settled in steps: an explicit extension wins, then an electronic address with
  // scheme 0201 or 0205, then a filler that depends on whether the buyer's country is foreign. A
  // buyer without a country counts as domestic here and gets the zeros.
  QString recipient = Extension("IT.CodiceDestinatario");
  if (recipient.isEmpty()) {
    const QString scheme = buyer.ElectronicAddress.Scheme;
    if (scheme == u"0201" || scheme == u"0205") recipient = buyer.ElectronicAddress.Value.toUpper();
    else if (!buyer.Address.CountryCode.isEmpty() && buyer.Address.CountryCode != u"IT") recipient = QStringLiteral("XXXXXXX");
    else recipient = QStringLiteral("0000000");
  }
  // The length of the recipient code alone decides the format: six characters give FPA12, any
  // other length FPR12. The value goes into both the root's attribute and FormatoTrasmissione,
  // which have to match, so derive it just once.
  const QString format = recipient.size() == 6 ? QStringLiteral("FPA12") : QStringLiteral("FPR12");
  ARoot->SetAttr(QStringLiteral("versione"), format);
  // The default is cut to ten characters after the other signs are removed, so separators in the
  // invoice number do not use up any of the ten places.
  const QString sending = Extension("IT.ProgressivoInvio", EiFatturaPAAlphanumeric(FInv.Id).left(10));

  TeiXmlNode* header = Add(ARoot, QStringLiteral("FatturaElettronicaHeader"));
  TeiXmlNode* transmission = Add(header, QStringLiteral("DatiTrasmissione"));
  TeiXmlNode* sender = Add(transmission, QStringLiteral("IdTrasmittente"));
  Text(sender, QStringLiteral("IdPaese"), sellerFiscalId.left(2));
  Text(sender, QStringLiteral("IdCodice"), sellerFiscalId.mid(2, 28));
  Text(transmission, QStringLiteral("ProgressivoInvio"), sending);
  Text(transmission, QStringLiteral("FormatoTrasmissione"), format);
  Text(transmission, QStringLiteral("CodiceDestinatario"), recipient);
  WriteContacts(transmission, QStringLiteral("ContattiTrasmittente"), seller.Contact);
  Text(transmission, QStringLiteral("PECDestinatario"), Extension("IT.PECDestinatario"));

  TeiXmlNode* supplier = Add(header, QStringLiteral("CedentePrestatore"));
  TeiXmlNode* supplierData = Add(supplier, QStringLiteral("DatiAnagrafici"));
  WriteFiscalId(supplierData, sellerFiscalId);
  // For a foreign seller the registration number is not repeated here; if that seller has no VAT
  // id, the number is already part of the fiscal id above.
  if (seller.Address.CountryCode == u"IT") Text(supplierData, QStringLiteral("CodiceFiscale"), seller.TaxRegistrationId);
  Text(Add(supplierData, QStringLiteral("Anagrafica")), QStringLiteral("Denominazione"), EiFatturaPAText(seller.Name, 80));
  Text(supplierData, QStringLiteral("RegimeFiscale"), Extension("IT.RegimeFiscale", QStringLiteral("RF01")));
  WriteSede(supplier, seller.Address);
  WriteContacts(supplier, QStringLiteral("Contatti"), seller.Contact);

  if (!FInv.TaxRepresentative.IsEmpty()) {
    TeiXmlNode* data = Add(Add(header, QStringLiteral("RappresentanteFiscale")), QStringLiteral("DatiAnagrafici"));
    WriteFiscalId(data, FInv.TaxRepresentative.VatId);
    Text(Add(data, QStringLiteral("Anagrafica")), QStringLiteral("Denominazione"), EiFatturaPAText(FInv.TaxRepresentative.Name, 80));
  }

  TeiXmlNode* customer = Add(header, QStringLiteral("CessionarioCommittente"));
  TeiXmlNode* customerData = Add(customer, QStringLiteral("DatiAnagrafici"));
  // The reader stores a buyer's CodiceFiscale in LegalRegistration, and this takes it from there
  // again. That field may also hold a register number of another kind, which is why the form is
  // tested when a VAT id is present.
  const QString codiceFiscale = buyer.LegalRegistration.Value.left(16);
  if (!buyer.VatId.isEmpty()) {
    WriteFiscalId(customerData, buyer.VatId);
    // Both identifications may stand together; a read tax code would otherwise be lost.
    if (EiFatturaPAIsTaxCode(codiceFiscale)) Text(customerData, QStringLiteral("CodiceFiscale"), codiceFiscale);
  } else if (!codiceFiscale.isEmpty()) {
    // Here the registration is the buyer's only identification, so it is written without the form
    // test.
    Text(customerData, QStringLiteral("CodiceFiscale"), codiceFiscale);
  } else {
    WriteFiscalId(customerData, buyer.Address.CountryCode + QStringLiteral("99999999999"));
    Warn(QStringLiteral("FatturaPA verlangt USt-IdNr. oder Codice Fiscale des Käufers."));
  }
  Text(Add(customerData, QStringLiteral("Anagrafica")), QStringLiteral("Denominazione"), EiFatturaPAText(buyer.Name, 80));
  WriteSede(customer, buyer.Address);
}

void TFatturaPAWriter::WriteGeneralData(TeiXmlNode* ABody)
{
  TeiXmlNode* general = Add(ABody, QStringLiteral("DatiGenerali"));
  TeiXmlNode* doc = Add(general, QStringLiteral("DatiGeneraliDocumento"));
  // A document type kept in the extension takes precedence over TypeCode. Whoever changes TypeCode
  // on an invoice that was read from FatturaPA must also change or remove IT.TipoDocumento, or the
  // old type is written.
  Text(doc, QStringLiteral("TipoDocumento"), Extension("IT.TipoDocumento", EiFatturaPADocumentType(FInv.TypeCode)));
  Text(doc, QStringLiteral("Divisa"), FInv.CurrencyCode);
  Text(doc, QStringLiteral("Data"), EiDateToIso(FInv.IssueDate));
  Text(doc, QStringLiteral("Numero"), FInv.Id.left(20));
  // Amounts at document level are written in full, unlike those of a line, which are converted to
  // one unit. The reader mirrors this by passing an empty factor.
  for (const auto& ac : FInv.AllowanceCharges) {
    TeiXmlNode* s = Add(doc, QStringLiteral("ScontoMaggiorazione"));
    Text(s, QStringLiteral("Tipo"), ac->IsCharge ? QStringLiteral("MG") : QStringLiteral("SC"));
    if (ac->Percentage.HasValue()) Text(s, QStringLiteral("Percentuale"), EiFatturaPAAmount(ac->Percentage));
    Text(s, QStringLiteral("Importo"), EiFatturaPAPrice(ac->Amount));
  }
  Text(doc, QStringLiteral("ImportoTotaleDocumento"), EiFatturaPAAmount(FInv.TaxInclusiveAmount));
  if (FInv.RoundingAmount.HasValue()) Text(doc, QStringLiteral("Arrotondamento"), EiFatturaPAAmount(FInv.RoundingAmount));
  // Long notes are spread over several Causale elements: 450 plain characters give pieces of 200,
  // 200 and 50. The reader makes a separate note of each, so one long note comes back as three. An
  // empty note produces no element.
  for (const TeiNote& note : FInv.Notes)
    for (qsizetype at = 0; at < note.Text.size(); at += 200)
      Text(doc, QStringLiteral("Causale"), EiFatturaPAText(note.Text.mid(at, 200), 200));

  // Creates a reference element only when there is a number and hands it back so that the caller
  // can add children. The null for an empty number is what lets the order branch below skip its
  // children as well.
  auto reference = [&](const char* AName, const QString& AId) -> TeiXmlNode* {
    if (AId.isEmpty()) return nullptr;
    TeiXmlNode* r = Add(general, QString::fromLatin1(AName));
    Text(r, QStringLiteral("IdDocumento"), AId.left(20));
    return r;
  };
  // CUP and CIG hang below the order element, so they are written only if the invoice has a
  // purchase order reference.
  if (TeiXmlNode* order = reference("DatiOrdineAcquisto", FInv.PurchaseOrderReference)) {
    Text(order, QStringLiteral("CodiceCUP"), Extension("IT.CodiceCUP"));
    Text(order, QStringLiteral("CodiceCIG"), Extension("IT.CodiceCIG"));
  }
  reference("DatiContratto", FInv.ContractReference);
  reference("DatiRicezione", FInv.ReceivingAdviceReference);
  for (const TeiPrecedingInvoice& p : FInv.PrecedingInvoices) {
    TeiXmlNode* r = Add(general, QStringLiteral("DatiFattureCollegate"));
    Text(r, QStringLiteral("IdDocumento"), p.Id.left(20));
    Text(r, QStringLiteral("Data"), EiDateToIso(p.IssueDate));
  }
  if (!FInv.DespatchAdviceReference.isEmpty()) {
    TeiXmlNode* ddt = Add(general, QStringLiteral("DatiDDT"));
    Text(ddt, QStringLiteral("NumeroDDT"), FInv.DespatchAdviceReference.left(20));
    // A date of 0 means "not set". The issue date then takes its place, and the reader will report
    // that date as the actual delivery date.
    Text(ddt, QStringLiteral("DataDDT"), EiDateToIso(FInv.ActualDeliveryDate != 0 ? FInv.ActualDeliveryDate : FInv.IssueDate));
  }
}

void TFatturaPAWriter::WriteLine(TeiXmlNode* AParent, const TeiInvoiceLine& ALine, int ANumber)
{
  TeiXmlNode* l = Add(AParent, QStringLiteral("DettaglioLinee"));
  Text(l, QStringLiteral("NumeroLinea"), EiNationalLineNumber(ALine.Id, ANumber, 9999));
  // Adds one code element per identifier. The type text is what ReadLine uses to sort the value
  // back into the right field, so both places must change together.
  auto article = [&](const QString& AType, const QString& AValue) {
    TeiXmlNode* a = Add(l, QStringLiteral("CodiceArticolo"));
    Text(a, QStringLiteral("CodiceTipo"), AType);
    Text(a, QStringLiteral("CodiceValore"), AValue.left(35));
  };
  if (!ALine.SellerItemId.isEmpty()) article(QStringLiteral("SA"), ALine.SellerItemId);
  // Scheme 0160 is written as EAN; any other scheme is carried inside the type text, for example
  // 0088 as "SID0088", from which the reader removes the first three characters.
  if (!ALine.StandardItemId.Value.isEmpty())
    article(ALine.StandardItemId.Scheme == u"0160" ? QStringLiteral("EAN") : QStringLiteral("SID") + ALine.StandardItemId.Scheme,
            ALine.StandardItemId.Value);
  // The reader takes every other code type as the buyer's item id; without this it would be lost.
  if (!ALine.BuyerItemId.isEmpty()) article(QStringLiteral("CODICE CLIENTE"), ALine.BuyerItemId);
  // Name and description share one element, joined by a dash. The reader cannot separate them and
  // puts the whole text into ItemName.
  QString description = ALine.ItemName;
  if (!ALine.ItemDescription.isEmpty()) description += QStringLiteral(" - ") + ALine.ItemDescription;
  Text(l, QStringLiteral("Descrizione"), EiFatturaPAText(description, 1000));
  Text(l, QStringLiteral("Quantita"), EiFatturaPAPrice(ALine.Quantity));
  Text(l, QStringLiteral("UnitaMisura"), ALine.UnitCode.left(10));
  Text(l, QStringLiteral("DataInizioPeriodo"), EiDateToIso(ALine.PeriodStart));
  Text(l, QStringLiteral("DataFinePeriodo"), EiDateToIso(ALine.PeriodEnd));
  // The price is brought to a single unit, because no base quantity is written: 250.00 per 100
  // pieces becomes 2.50. A missing or zero base quantity leaves the price as it is and avoids a
  // division by zero.
  TeiDecimal price = ALine.NetPrice;
  if (ALine.PriceBaseQuantity.HasValue() && !ALine.PriceBaseQuantity.IsZero())
    price = ALine.NetPrice.OrZero().Divide(ALine.PriceBaseQuantity, 8);
  Text(l, QStringLiteral("PrezzoUnitario"), EiFatturaPAPrice(price));
  for (const auto& ac : ALine.AllowanceCharges) {
    TeiXmlNode* s = Add(l, QStringLiteral("ScontoMaggiorazione"));
    Text(s, QStringLiteral("Tipo"), ac->IsCharge ? QStringLiteral("MG") : QStringLiteral("SC"));
    if (ac->Percentage.HasValue()) Text(s, QStringLiteral("Percentuale"), EiFatturaPAAmount(ac->Percentage));
    TeiDecimal amount = ac->Amount;
    // The line's amount is turned into an amount per unit, which ReadLine multiplies out again.
    // The absolute quantity keeps the sign of the amount on returned goods: 8.00 on a quantity of
    // -4 is written as 2.00. For 10.00 on 3 pieces the eight decimals matter: 3.33333333 times 3,
    // rounded to two places, gives 10.00 again.
    if (ALine.Quantity.HasValue() && !ALine.Quantity.IsZero()) amount = ac->Amount.OrZero().Divide(ALine.Quantity.Abs(), 8);
    Text(s, QStringLiteral("Importo"), EiFatturaPAPrice(amount));
  }
  Text(l, QStringLiteral("PrezzoTotale"), EiFatturaPAPrice(ALine.NetAmount));
  Text(l, QStringLiteral("AliquotaIVA"), EiFatturaPAAmount(ALine.VatRate));
  // Natura belongs to a zero rate only. Its absence is meaningful, since the reader takes a line
  // without it as category S. A zero-rated line whose category has no row gets N2.2 and reads back
  // as O.
  if (ALine.VatRate.IsZero()) {
    const QString natura = EiFatturaPANatura(ALine.VatCategory);
    Text(l, QStringLiteral("Natura"), natura.isEmpty() ? QStringLiteral("N2.2") : natura);
  }
  if (!ALine.Note.isEmpty()) {
    TeiXmlNode* other = Add(l, QStringLiteral("AltriDatiGestionali"));
    Text(other, QStringLiteral("TipoDato"), QStringLiteral("NOTA"));
    Text(other, QStringLiteral("RiferimentoTesto"), EiFatturaPAText(ALine.Note, 60));
  }
  if (!ALine.SubLines.empty()) Warn(QStringLiteral("Unterpositionen werden in FatturaPA nicht abgebildet."));
}

void TFatturaPAWriter::WriteSummary(TeiXmlNode* AParent, const TeiVatBreakdown& AVat)
{
  TeiXmlNode* s = Add(AParent, QStringLiteral("DatiRiepilogo"));
  Text(s, QStringLiteral("AliquotaIVA"), EiFatturaPAAmount(AVat.Rate));
  if (AVat.Rate.IsZero()) {
    const QString natura = EiFatturaPANatura(AVat.Category);
    Text(s, QStringLiteral("Natura"), natura.isEmpty() ? QStringLiteral("N2.2") : natura);
  }
  Text(s, QStringLiteral("ImponibileImporto"), EiFatturaPAAmount(AVat.TaxableAmount));
  Text(s, QStringLiteral("Imposta"), EiFatturaPAAmount(AVat.TaxAmount));
  // The extension holds one value for the whole invoice, so each breakdown with a positive rate
  // gets the same one, "I" if none is set.
  if (AVat.Rate.Sign() > 0) Text(s, QStringLiteral("EsigibilitaIVA"), Extension("IT.EsigibilitaIVA", QStringLiteral("I")));
  // Reason and code end up in one text, and trimming removes the leading blank when there is only
  // a code. The reader returns the combined text as ExemptionReason.
  QString reference = AVat.ExemptionReason;
  if (!AVat.ExemptionCode.isEmpty()) reference += u' ' + AVat.ExemptionCode;
  Text(s, QStringLiteral("RiferimentoNormativo"), EiFatturaPAText(reference.trimmed(), 100));
}

void TFatturaPAWriter::WritePayment(TeiXmlNode* ABody)
{
  const TeiPayment& pay = FInv.Payment;
  // A due date alone is enough for a payment block; the mode is then MP05, the default for an
  // empty means code.
  if (pay.MeansCode.isEmpty() && FInv.DueDate == 0) return;
  TeiXmlNode* data = Add(ABody, QStringLiteral("DatiPagamento"));
  Text(data, QStringLiteral("CondizioniPagamento"), QStringLiteral("TP02"));
  const bool payee = !FInv.Payee.IsEmpty();
  // Writes one payment entry. The account may be null, in which case the entry has neither IBAN
  // nor BIC; mode, due date and remittance text are the same in every entry.
  auto detail = [&](const QString& ABeneficiary, const QString& AAmount, const TeiCreditTransfer* AAccount) {
    TeiXmlNode* d = Add(data, QStringLiteral("DettaglioPagamento"));
    Text(d, QStringLiteral("Beneficiario"), EiFatturaPAText(ABeneficiary, 200));
    Text(d, QStringLiteral("ModalitaPagamento"), EiFatturaPAPaymentMode(pay.MeansCode));
    Text(d, QStringLiteral("DataScadenzaPagamento"), EiDateToIso(FInv.DueDate));
    Text(d, QStringLiteral("ImportoPagamento"), AAmount);
    if (AAccount) {
      Text(d, QStringLiteral("IBAN"), AAccount->AccountId);
      Text(d, QStringLiteral("BIC"), AAccount->ServiceProviderId);
    }
    Text(d, QStringLiteral("CodicePagamento"), pay.RemittanceInfo.left(60));
  };
  if (pay.CreditTransfers.empty()) {
    detail(payee ? FInv.Payee.Name : QString(), EiFatturaPAAmount(FInv.PayableAmount), nullptr);
    return;
  }
  bool first = true;
  // The accounts are alternatives for one payment, so the full amount stands in the first entry
  // only. With 1190.00 and two accounts the entries show 1190.00 and 0.00, and their sum remains
  // the payable amount. A separate payee replaces the account name as beneficiary in all of them.
  for (const TeiCreditTransfer& account : pay.CreditTransfers) {
    detail(payee ? FInv.Payee.Name : account.AccountName,
           first ? EiFatturaPAAmount(FInv.PayableAmount) : QStringLiteral("0.00"), &account);
    first = false;
  }
}

void TFatturaPAWriter::WriteAttachments(TeiXmlNode* ABody)
{
  for (const auto& doc : FInv.AdditionalDocuments) {
    // The format embeds the file itself, so a document that is only a reference is noted and
    // skipped, and the loop goes on with the next one.
    if (doc->Content.isEmpty()) {
      Warn(QStringLiteral("Anhänge ohne Inhalt (nur Verweis) werden in FatturaPA nicht abgebildet."));
      continue;
    }
    TeiXmlNode* a = Add(ABody, QStringLiteral("Allegati"));
    Text(a, QStringLiteral("NomeAttachment"), EiFatturaPAText(doc->FileName.isEmpty() ? doc->Id : doc->FileName, 60));
    Text(a, QStringLiteral("FormatoAttachment"), EiNationalFileExtension(doc->FileName).left(10).toUpper());
    Text(a, QStringLiteral("DescrizioneAttachment"), EiFatturaPAText(doc->Description, 100));
    Text(a, QStringLiteral("Attachment"), EiNationalBase64(doc->Content));
  }
}

// Builds the tree from top to bottom. Each step appends its elements at the end, so the sequence
// of calls is the sequence in the file: all lines come before the VAT summaries, and attachments
// follow the payment data. An invoice without lines still yields a document, with a note.
std::unique_ptr<TeiXmlDocument> TFatturaPAWriter::Run()
{
  auto doc = std::make_unique<TeiXmlDocument>();
  doc->DeclarePrefix(QStringLiteral("p"), EiNsFatturaPA12);
  TeiXmlNode* root = doc->CreateRoot(EiNsFatturaPA12, QStringLiteral("FatturaElettronica"));
  WriteHeader(root);
  TeiXmlNode* body = Add(root, QStringLiteral("FatturaElettronicaBody"));
  WriteGeneralData(body);
  TeiXmlNode* goods = Add(body, QStringLiteral("DatiBeniServizi"));
  int number = 0;
  for (const auto& line : FInv.Lines()) WriteLine(goods, *line, ++number);
  for (const auto& vat : FInv.VatBreakdown) WriteSummary(goods, *vat);
  WritePayment(body);
  WriteAttachments(body);
  if (FInv.Lines().empty()) Warn(QStringLiteral("FatturaPA verlangt mindestens eine Position."));
  return doc;
}

}  // namespace

std::unique_ptr<TeiXmlDocument> EiWriteFatturaPA(const TeiInvoice& AInvoice, QStringList* AWarnings)
{
  // The temporary writer lives until the end of this statement, so the reference and pointer it
  // holds stay valid throughout Run.
  return TFatturaPAWriter(AInvoice, AWarnings).Run();
}

// ---------------------------------------------------------------------------------------------
// Reader

bool EiIsFatturaPA(const TeiXmlDocument* ADocument)
{
  // A null document or one without a root is answered with false. Otherwise the root's name and
  // the beginning of its namespace decide; the versione attribute is not looked at.
  const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
  return root && root->LocalName() == u"FatturaElettronica" &&
         root->NamespaceURI().startsWith(EiNsStemFatturaPA, Qt::CaseInsensitive);
}

namespace {

TeiXmlNode* Find(const TeiXmlNode* ANode, const char* AName) { return EiXmlFind(ANode, kNoNs, QString::fromLatin1(AName)); }
std::vector<TeiXmlNode*> FindAll(const TeiXmlNode* ANode, const char* AName)
{
  return EiXmlFindAll(ANode, kNoNs, QString::fromLatin1(AName));
}
// Reading counterpart of the writer's Text, told apart by its two arguments. Number and Date build
// on it.
QString Text(const TeiXmlNode* ANode, const char* AName) { return EiXmlChildText(ANode, kNoNs, QString::fromLatin1(AName)); }
TeiDecimal Number(const TeiXmlNode* ANode, const char* AName) { return EiDecimalOf(Text(ANode, AName)); }
double Date(const TeiXmlNode* ANode, const char* AName) { return EiIsoToDate(Text(ANode, AName)); }

QString FiscalIdOf(const TeiXmlNode* AIdFiscale)
{
  return AIdFiscale ? Text(AIdFiscale, "IdPaese") + Text(AIdFiscale, "IdCodice") : QString();
}

QString NameOf(const TeiXmlNode* AAnagrafica)
{
  const QString name = Text(AAnagrafica, "Denominazione");
  if (!name.isEmpty()) return name;
  // Natural persons have first name and surname in place of a company name. Trimming removes the
  // extra blank if one of the two is absent.
  return (Text(AAnagrafica, "Nome") + u' ' + Text(AAnagrafica, "Cognome")).trimmed();
}

void ReadSede(const TeiXmlNode* ASede, TeiAddress& AAddress)
{
  if (!ASede) return;
  // The house number may stand in an element of its own; it is appended to the street because the
  // writer uses only Indirizzo.
  AAddress.Line1 = (Text(ASede, "Indirizzo") + u' ' + Text(ASede, "NumeroCivico")).trimmed();
  AAddress.PostCode = Text(ASede, "CAP");
  AAddress.City = Text(ASede, "Comune");
  AAddress.Subdivision = Text(ASede, "Provincia");
  AAddress.CountryCode = Text(ASede, "Nazione");
}

// Used for the document and for lines. A line passes its quantity as the factor to turn the amount
// per unit into a line amount; the document passes an empty factor, which leaves the amount
// unscaled. Rounding comes after the multiplication, so the fractions of a unit amount are not
// lost too early. The reason is a fixed word chosen by the type.
void ReadAllowanceCharge(const TeiXmlNode* AElement, TeiAllowanceCharge& AEntry, const TeiDecimal& AFactor)
{
  AEntry.IsCharge = Text(AElement, "Tipo") == u"MG";
  AEntry.Percentage = Number(AElement, "Percentuale");
  TeiDecimal amount = Number(AElement, "Importo");
  if (amount.HasValue() && AFactor.HasValue()) amount = amount * AFactor;
  AEntry.Amount = amount.Round(2);
  AEntry.Reason = AEntry.IsCharge ? QStringLiteral("Maggiorazione") : QStringLiteral("Sconto");
}

void ReadLine(const TeiXmlNode* AElement, TeiInvoice& AInvoice)
{
  TeiInvoiceLine& line = *AInvoice.AddLine();
  line.Id = Text(AElement, "NumeroLinea");
  // If two codes of the same kind occur, the later one replaces the earlier. Types other than SA,
  // EAN and those beginning with SID all go to the buyer's item id.
  for (const TeiXmlNode* code : FindAll(AElement, "CodiceArticolo")) {
    const QString type = Text(code, "CodiceTipo");
    const QString value = Text(code, "CodiceValore");
    if (type == u"SA") line.SellerItemId = value;
    else if (type == u"EAN") line.StandardItemId = TeiId::Create(value, QStringLiteral("0160"));
    else if (type.startsWith(u"SID")) line.StandardItemId = TeiId::Create(value, type.mid(3, 10));
    else line.BuyerItemId = value;
  }
  line.ItemName = Text(AElement, "Descrizione");
  line.Quantity = Number(AElement, "Quantita");
  // A line without a quantity counts as one piece. This must be settled before the allowances are
  // read further down, because their amounts are multiplied by the quantity.
  if (!line.Quantity.HasValue()) line.Quantity = TeiDecimal::FromInt(1);
  line.UnitCode = Text(AElement, "UnitaMisura");
  if (line.UnitCode.isEmpty()) line.UnitCode = QStringLiteral("C62");
  line.PeriodStart = Date(AElement, "DataInizioPeriodo");
  line.PeriodEnd = Date(AElement, "DataFinePeriodo");
  line.NetPrice = Number(AElement, "PrezzoUnitario");
  for (const TeiXmlNode* s : FindAll(AElement, "ScontoMaggiorazione")) {
    auto entry = std::make_unique<TeiAllowanceCharge>();
    ReadAllowanceCharge(s, *entry, line.Quantity.Abs());
    line.AllowanceCharges.push_back(std::move(entry));
  }
  // Line totals can carry more than two decimals in the file. They are rounded here, so
  // CompleteTotals adds up rounded amounts: 33.333 enters the sum as 33.33.
  line.NetAmount = Number(AElement, "PrezzoTotale").Round(2);
  line.VatRate = Number(AElement, "AliquotaIVA");
  line.VatCategory = EiFatturaPACategory(Text(AElement, "Natura"));
  // Only entries marked NOTA are taken, as the writer marks them; of several, the last one stays.
  for (const TeiXmlNode* other : FindAll(AElement, "AltriDatiGestionali"))
    if (Text(other, "TipoDato") == u"NOTA") line.Note = Text(other, "RiferimentoTesto");
}

void ReadSummary(const TeiXmlNode* AElement, TeiInvoice& AInvoice)
{
  TeiVatBreakdown& vat = *AInvoice.AddVat();
  const QString natura = Text(AElement, "Natura");
  vat.Rate = Number(AElement, "AliquotaIVA");
  vat.Category = EiFatturaPACategory(natura);
  vat.TaxableAmount = Number(AElement, "ImponibileImporto");
  vat.TaxAmount = Number(AElement, "Imposta");
  vat.ExemptionReason = Text(AElement, "RiferimentoNormativo");
  // A category other than S should not be left without a reason, so the Natura code itself serves
  // as one, for example "Natura N6.9".
  if (vat.Category != u"S" && vat.ExemptionReason.isEmpty()) vat.ExemptionReason = QStringLiteral("Natura ") + natura;
  const QString due = Text(AElement, "EsigibilitaIVA");
  // All summaries share one key, so the last one with a value determines what the writer later
  // uses for every positive rate.
  if (!due.isEmpty()) AInvoice.Extensions.insert(QStringLiteral("IT.EsigibilitaIVA"), due);
}

void ReadPayment(const TeiXmlNode* AData, TeiInvoice& AInvoice)
{
  if (!AData) return;
  TeiPayment& pay = AInvoice.Payment;
  // Values for the whole invoice are gathered from all entries by different rules: the means code
  // comes from the last entry, the due date from the first that has one, the remittance text from
  // the last that is not empty. Each entry with an IBAN adds an account.
  for (const TeiXmlNode* d : FindAll(AData, "DettaglioPagamento")) {
    pay.MeansCode = EiFatturaPAMeansCode(Text(d, "ModalitaPagamento"));
    if (AInvoice.DueDate == 0) AInvoice.DueDate = Date(d, "DataScadenzaPagamento");
    const QString code = Text(d, "CodicePagamento");
    if (!code.isEmpty()) pay.RemittanceInfo = code;
    const QString iban = Text(d, "IBAN");
    if (!iban.isEmpty()) pay.CreditTransfers.push_back(TeiCreditTransfer{iban, Text(d, "Beneficiario"), Text(d, "BIC")});
    const QString amount = Text(d, "ImportoPagamento");
    if (!AInvoice.PayableAmount.HasValue() && !amount.isEmpty()) AInvoice.PayableAmount = EiDecimalOf(amount);
  }
}

// Derives the totals that the file does not state as such. It needs the lines, allowances, VAT
// summaries and payment to be read already, so it runs last. Net and tax totals come from the VAT
// summaries, not from the lines.
void CompleteTotals(TeiInvoice& AInvoice)
{
  TeiDecimal lines = TeiDecimal::Zero();
  for (const auto& l : AInvoice.Lines()) lines = lines + l->NetAmount;
  AInvoice.LineTotal = lines;
  for (const auto& ac : AInvoice.AllowanceCharges) {
    TeiDecimal& total = ac->IsCharge ? AInvoice.ChargeTotal : AInvoice.AllowanceTotal;
    total = total + ac->Amount;
  }
  TeiDecimal taxable = TeiDecimal::Zero(), tax = TeiDecimal::Zero();
  for (const auto& v : AInvoice.VatBreakdown) {
    taxable = taxable + v->TaxableAmount;
    tax = tax + v->TaxAmount;
  }
  AInvoice.TaxExclusiveAmount = taxable;
  AInvoice.TaxTotal = tax;
  // A total stated in the file has priority; the sum of net and tax is only a substitute.
  if (!AInvoice.TaxInclusiveAmount.HasValue()) AInvoice.TaxInclusiveAmount = taxable + tax;
  const TeiDecimal due = AInvoice.TaxInclusiveAmount + AInvoice.RoundingAmount;
  // The payment data may already have set the payable amount. Only if it did not, the full amount
  // due is used, and then the comparison below finds no difference and no prepayment.
  if (!AInvoice.PayableAmount.HasValue()) AInvoice.PayableAmount = due;
  // The difference is taken as already paid: 119.00 due and 100.00 payable give 19.00 prepaid.
  if (AInvoice.PayableAmount != due) AInvoice.PrepaidAmount = due - AInvoice.PayableAmount;
}

}  // namespace

std::unique_ptr<TeiInvoice> EiReadFatturaPA(const TeiXmlDocument& ADocument)
{
  if (!EiIsFatturaPA(&ADocument)) throw EeiXmlError(QStringLiteral("Keine FatturaPA-Datei"));
  const TeiXmlNode* root = ADocument.Root();
  // The invoice is held by a unique_ptr from the start, so an exception during reading releases
  // the half-filled object.
  auto inv = std::make_unique<TeiInvoice>();
  inv->Specification = EiProfileInfo(epFatturaPA).Specification;
  // With AAlways the key is inserted even if its value is empty, so its presence says nothing
  // about the file; the optional keys appear only with content.
  auto extension = [&](const char* AKey, const QString& AValue, bool AAlways) {
    if (AAlways || !AValue.isEmpty()) inv->Extensions.insert(QString::fromLatin1(AKey), AValue);
  };
  extension("IT.Formato", root->Attr(QStringLiteral("versione")), true);

  const TeiXmlNode* header = Find(root, "FatturaElettronicaHeader");
  const TeiXmlNode* transmission = Find(header, "DatiTrasmissione");
  const QString recipient = Text(transmission, "CodiceDestinatario");
  extension("IT.ProgressivoInvio", Text(transmission, "ProgressivoInvio"), true);
  extension("IT.CodiceDestinatario", recipient, true);
  extension("IT.PECDestinatario", Text(transmission, "PECDestinatario"), false);
  // The two fillers are no real addresses and are kept out of the buyer's data, while the
  // extension above still preserves them for writing. Six characters give scheme 0201 and seven
  // give 0205, the same two schemes WriteHeader accepts.
  if ((recipient.size() == 6 || recipient.size() == 7) && recipient != u"0000000" && recipient != u"XXXXXXX")
    inv->Buyer.ElectronicAddress = TeiId::Create(recipient, recipient.size() == 6 ? QStringLiteral("0201") : QStringLiteral("0205"));

  const TeiXmlNode* supplier = Find(header, "CedentePrestatore");
  const TeiXmlNode* supplierData = Find(supplier, "DatiAnagrafici");
  inv->Seller.VatId = FiscalIdOf(Find(supplierData, "IdFiscaleIVA"));
  inv->Seller.TaxRegistrationId = Text(supplierData, "CodiceFiscale");
  inv->Seller.Name = NameOf(Find(supplierData, "Anagrafica"));
  extension("IT.RegimeFiscale", Text(supplierData, "RegimeFiscale"), true);
  ReadSede(Find(supplier, "Sede"), inv->Seller.Address);
  if (const TeiXmlNode* contacts = Find(supplier, "Contatti")) {
    inv->Seller.Contact.Phone = Text(contacts, "Telefono");
    inv->Seller.Contact.Email = Text(contacts, "Email");
  }

  if (const TeiXmlNode* repData = Find(Find(header, "RappresentanteFiscale"), "DatiAnagrafici")) {
    inv->TaxRepresentative.VatId = FiscalIdOf(Find(repData, "IdFiscaleIVA"));
    inv->TaxRepresentative.Name = NameOf(Find(repData, "Anagrafica"));
  }

  const TeiXmlNode* customer = Find(header, "CessionarioCommittente");
  const TeiXmlNode* customerData = Find(customer, "DatiAnagrafici");
  inv->Buyer.VatId = FiscalIdOf(Find(customerData, "IdFiscaleIVA"));
  const QString codiceFiscale = Text(customerData, "CodiceFiscale");
  // The tax code is stored without a scheme; WriteHeader picks it up from this field again.
  if (!codiceFiscale.isEmpty()) inv->Buyer.LegalRegistration = TeiId::Create(codiceFiscale, QString());
  inv->Buyer.Name = NameOf(Find(customerData, "Anagrafica"));
  ReadSede(Find(customer, "Sede"), inv->Buyer.Address);

  // A FatturaPA file can carry several bodies under one header; a single one is turned into the
  // invoice.
  const TeiXmlNode* body = Find(root, "FatturaElettronicaBody");
  const TeiXmlNode* general = Find(body, "DatiGenerali");
  const TeiXmlNode* doc = Find(general, "DatiGeneraliDocumento");
  const QString documentType = Text(doc, "TipoDocumento");
  // Keeps the exact type next to the coarser code below. TD24, for instance, becomes type code 380
  // but is written as TD24 again.
  extension("IT.TipoDocumento", documentType, true);
  inv->TypeCode = EiFatturaPATypeCode(documentType);
  inv->CurrencyCode = Text(doc, "Divisa");
  inv->IssueDate = Date(doc, "Data");
  inv->Id = Text(doc, "Numero");
  // The false passed here is provisional, since ReadAllowanceCharge sets IsCharge from Tipo.
  for (const TeiXmlNode* s : FindAll(doc, "ScontoMaggiorazione"))
    ReadAllowanceCharge(s, *inv->AddAllowanceCharge(false), TeiDecimal::Empty());
  inv->TaxInclusiveAmount = Number(doc, "ImportoTotaleDocumento");
  inv->RoundingAmount = Number(doc, "Arrotondamento");
  for (const TeiXmlNode* c : FindAll(doc, "Causale")) inv->AddNote(c->Text(), QString());

  if (const TeiXmlNode* order = Find(general, "DatiOrdineAcquisto")) {
    inv->PurchaseOrderReference = Text(order, "IdDocumento");
    extension("IT.CodiceCUP", Text(order, "CodiceCUP"), false);
    extension("IT.CodiceCIG", Text(order, "CodiceCIG"), false);
  }
  inv->ContractReference = Text(Find(general, "DatiContratto"), "IdDocumento");
  inv->ReceivingAdviceReference = Text(Find(general, "DatiRicezione"), "IdDocumento");
  for (const TeiXmlNode* p : FindAll(general, "DatiFattureCollegate"))
    inv->PrecedingInvoices.push_back(TeiPrecedingInvoice{Text(p, "IdDocumento"), Date(p, "Data")});
  if (const TeiXmlNode* ddt = Find(general, "DatiDDT")) {
    inv->DespatchAdviceReference = Text(ddt, "NumeroDDT");
    inv->ActualDeliveryDate = Date(ddt, "DataDDT");
  }

  const TeiXmlNode* goods = Find(body, "DatiBeniServizi");
  for (const TeiXmlNode* l : FindAll(goods, "DettaglioLinee")) ReadLine(l, *inv);
  for (const TeiXmlNode* s : FindAll(goods, "DatiRiepilogo")) ReadSummary(s, *inv);
  // Must come before CompleteTotals, which fills the payable amount only if no payment entry has
  // supplied it.
  ReadPayment(Find(body, "DatiPagamento"), *inv);
  for (const TeiXmlNode* a : FindAll(body, "Allegati")) {
    TeiDocumentReference& d = *inv->AddDocument();
    // The format has one name per attachment, so it serves as both id and file name.
    d.Id = d.FileName = Text(a, "NomeAttachment");
    d.Description = Text(a, "DescrizioneAttachment");
    d.Content = EiNationalDecodeBase64(Text(a, "Attachment"));
    // The media type is formed from the stated format: "PDF" becomes "application/pdf".
    d.MimeCode = QStringLiteral("application/") + Text(a, "FormatoAttachment").toLower();
  }
  CompleteTotals(*inv);
  return inv;
}
