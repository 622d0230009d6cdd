// Factur-X MINIMUM and BASIC WL profile checks, NLCIUS and CIUS-RO rules.

#include "einvoice/xml/ombEInvoice.Validation.Checker.h"

namespace {

// The scheme must match exactly. The value is tested after TrimControls, so an identifier with
// scheme 0106 whose value trims down to nothing still counts as missing.
bool NlKvkOrOin(const TeiId& AId) { return (AId.Scheme == u"0106" || AId.Scheme == u"0190") && !TChecker::TrimControls(AId.Value).isEmpty(); }

// Looks at the first address line, city and postcode only. The test is for empty strings, so a
// field holding just a blank counts as filled.
bool NlAddressComplete(const TeiAddress& A) { return !A.Line1.isEmpty() && !A.City.isEmpty() && !A.PostCode.isEmpty(); }

// Ignores case, so "nl" matches too. An empty country code does not match, which is how callers
// skip parties that are not given.
bool IsNl(const QString& ACountry) { return ACountry.compare(u"NL", Qt::CaseInsensitive) == 0; }

}  // namespace

// Expects pfMinimum or pfBasicWL: any other value would be labelled BASIC WL in the info text, yet
// would not get the calculation check. Each Req call stands alone, so one missing field does not
// stop the later checks.
void TChecker::CheckProfile(TProfile AProfile)
{
  const TeiInvoice& inv = Inv();
  // Added unconditionally, so even an invoice that meets every rule below carries this notice.
  AddInfo(QStringLiteral("FX-PROFILE"),
          QStringLiteral("Profil ") + (AProfile == pfMinimum ? QStringLiteral("MINIMUM") : QStringLiteral("BASIC WL")) +
              QStringLiteral(": keine vollständige Rechnung nach EN 16931 (in Deutschland nicht als E-Rechnung zulässig)."),
          QStringLiteral("BT-24"));
  Req(!inv.Id.isEmpty(), "BR-02", "Die Rechnungsnummer muss angegeben sein.", "BT-1");
  // A date of 0 stands for "not given".
  Req(inv.IssueDate != 0, "BR-03", "Das Rechnungsdatum muss angegeben sein.", "BT-2");
  Req(!inv.TypeCode.isEmpty(), "BR-04", "Der Rechnungstyp muss angegeben sein.", "BT-3");
  Req(!inv.CurrencyCode.isEmpty(), "BR-05", "Die Rechnungswährung muss angegeben sein.", "BT-5");
  Req(!inv.Seller.Name.isEmpty(), "BR-06", "Der Name des Verkäufers muss angegeben sein.", "BT-27");
  Req(!inv.Buyer.Name.isEmpty(), "BR-07", "Der Name des Käufers muss angegeben sein.", "BT-44");
  Req(!inv.Seller.Address.CountryCode.isEmpty(), "BR-09", "Der Ländercode des Verkäufers muss angegeben sein.", "BT-40");
  // The three totals are tested for presence, not size: an amount of 0.00 that is present
  // satisfies the rule.
  Req(inv.TaxExclusiveAmount.HasValue(), "BR-13", "Der Gesamtbetrag ohne USt muss angegeben sein.", "BT-109");
  Req(inv.TaxInclusiveAmount.HasValue(), "BR-14", "Der Gesamtbetrag mit USt muss angegeben sein.", "BT-112");
  Req(inv.PayableAmount.HasValue(), "BR-15", "Der fällige Betrag muss angegeben sein.", "BT-115");
  // Reversed compared with the checks above: here the invoice must not contain something, namely
  // lines.
  Req(inv.Lines().empty(), "FX-SCH-A-000", "Im Profil MINIMUM/BASIC WL sind keine Positionen erlaubt.", "BG-25");
  // MINIMUM stops at the presence checks; only BASIC WL has its amounts checked as well.
  if (AProfile == pfBasicWL) CheckCalculation();
}

// Mind the opposite polarity of the helpers: Req takes the condition that must hold, while Warn
// takes the condition that triggers the message. Swapping one for the other without negating the
// condition inverts the rule.
void TChecker::CheckNlCius()
{
  const TeiInvoice& inv = Inv();

  // Must stay ahead of the country test below, because it applies whatever the seller's country.
  // It runs per line: three lines with an order line reference and no order number fail three
  // times, each with its own location.
  for (size_t i = 0; i < inv.Lines().size(); ++i)
    if (!inv.Lines()[i]->OrderLineReference.isEmpty())
      Req(!inv.PurchaseOrderReference.isEmpty(), "BR-NL-13", "Bei Bestellpositionsverweis muss die Bestellnummer angegeben sein.",
          "BT-13", LineLocation(i));
  // Everything after this point applies to Dutch sellers only.
  if (!IsNl(inv.Seller.Address.CountryCode)) return;

  Req(NlKvkOrOin(inv.Seller.LegalRegistration), "BR-NL-1", "Ein niederländischer Verkäufer muss eine KvK- oder OIN-Nummer angeben.",
      "BT-30");
  // Either reference is enough; if both are missing, the finding is attached to BT-10.
  Req(!inv.BuyerReference.isEmpty() || !inv.PurchaseOrderReference.isEmpty(), "BR-NL-2",
      "Käuferreferenz oder Bestellnummer muss angegeben sein.", "BT-10");
  Req(NlAddressComplete(inv.Seller.Address), "BR-NL-3", "Die Anschrift des Verkäufers braucht Straße, Ort und PLZ.", "BG-5");
  // These rules need both parties to be Dutch, since a foreign seller has already returned above.
  if (IsNl(inv.Buyer.Address.CountryCode)) {
    Req(NlAddressComplete(inv.Buyer.Address), "BR-NL-4", "Die Anschrift des Käufers braucht Straße, Ort und PLZ.", "BG-8");
    Req(NlKvkOrOin(inv.Buyer.LegalRegistration), "BR-NL-10",
        "Ein niederländischer Käufer muss als Kennung eine KvK- oder OIN-Nummer haben.", "BT-47");
  }
  // Without a tax representative the country is empty, so no address is demanded.
  if (IsNl(inv.TaxRepresentative.Address.CountryCode))
    Req(NlAddressComplete(inv.TaxRepresentative.Address), "BR-NL-5", "Die Anschrift des Steuervertreters braucht Straße, Ort und PLZ.",
        "BG-12");
  const QString& t = inv.TypeCode;
  Req(t == u"380" || t == u"381" || t == u"384" || t == u"389", "BR-NL-7", "Rechnungsart muss 380, 381, 384 oder 389 sein.", "BT-3");
  // Only 384 needs a preceding invoice here; a 381 without one passes this rule.
  if (t == u"384")
    Req(!inv.PrecedingInvoices.empty(), "BR-NL-9", "Eine korrigierte Rechnung muss auf die Rechnung verweisen.", "BG-3");
  const TeiPayment& pay = inv.Payment;
  // OrZero turns a missing amount into zero, so an absent, zero or negative payable amount needs
  // no payment means. A type 380 invoice with 119.00 due does.
  if (!EiIsCreditNoteCode(t) && inv.PayableAmount.OrZero().Sign() > 0)
    Req(!pay.MeansCode.isEmpty(), "BR-NL-11", "Die Zahlungsart muss angegeben sein.", "BG-16");
  // An empty code is left to BR-NL-11, so it is not also reported as an invalid value.
  if (!pay.MeansCode.isEmpty()) {
    const QString& m = pay.MeansCode;
    Req(m == u"30" || m == u"48" || m == u"49" || m == u"57" || m == u"58" || m == u"59", "BR-NL-12",
        "Zahlungsart muss 30, 48, 49, 57, 58 oder 59 sein.", "BT-81");
    Warn(!pay.MeansText.isEmpty(), "BR-NL-29", "Ein Text zur Zahlungsart wird nicht empfohlen.", "BT-82");
    for (const TeiCreditTransfer& ct : pay.CreditTransfers) {
      Warn(!ct.AccountName.isEmpty(), "BR-NL-30", "Ein Kontoname wird nicht empfohlen.", "BT-85");
      // The provider identifier is warned about only with codes 58 and 59; with 30, for example,
      // it passes silently.
      Warn(!ct.ServiceProviderId.isEmpty() && (m == u"58" || m == u"59"), "BR-NL-31",
           "Eine Kennung des Zahlungsdienstleisters wird nicht empfohlen.", "BT-86");
    }
  }
  Warn(!inv.TaxCurrencyCode.isEmpty(), "BR-NL-19", "Eine Steuerwährung wird nicht empfohlen.", "BT-6");
  // Narrower than the warning before it. Invoice currency EUR with tax currency USD and a tax
  // total gives both warnings; with EUR for both, only BR-NL-19 appears.
  Warn(!inv.TaxCurrencyCode.isEmpty() && inv.TaxTotalInTaxCurrency.HasValue() && inv.TaxCurrencyCode != inv.CurrencyCode,
       "BR-NL-33", "Ein Steuerbetrag in Buchungswährung wird nicht empfohlen.", "BT-111");
  Warn(inv.TaxPointDate != 0, "BR-NL-20", "Ein Steuerdatum wird nicht empfohlen und ignoriert.", "BT-7");
  Warn(!inv.VatPointDateCode.isEmpty(), "BR-NL-21", "Ein Code für das Steuerdatum wird nicht empfohlen und ignoriert.", "BT-8");
  for (const TeiPrecedingInvoice& p : inv.PrecedingInvoices)
    Warn(p.IssueDate != 0, "BR-NL-24", "Das Datum der vorausgegangenen Rechnung wird nicht empfohlen.", "BT-26");
  Warn(!inv.Seller.TaxRegistrationId.isEmpty(), "BR-NL-25", "Eine Steuernummer des Verkäufers wird nicht empfohlen.", "BT-32");
  Warn(!inv.Seller.LegalInfo.isEmpty(), "BR-NL-26", "Zusätzliche rechtliche Angaben des Verkäufers werden nicht empfohlen.", "BT-33");
  Warn(!inv.Seller.Address.Line3.isEmpty(), "BR-NL-27-1", "Adresszeile 3 des Verkäufers wird nicht empfohlen.", "BT-162");
  Warn(!inv.Buyer.Address.Line3.isEmpty(), "BR-NL-27-2", "Adresszeile 3 des Käufers wird nicht empfohlen.", "BT-163");
  Warn(!inv.TaxRepresentative.Address.Line3.isEmpty(), "BR-NL-27-3", "Adresszeile 3 des Steuervertreters wird nicht empfohlen.",
       "BT-164");
  Warn(!inv.DeliverToAddress.Line3.isEmpty(), "BR-NL-27-4", "Adresszeile 3 der Lieferanschrift wird nicht empfohlen.", "BT-165");
  Warn(!inv.Seller.Address.Subdivision.isEmpty(), "BR-NL-28-1", "Eine Region des Verkäufers wird nicht empfohlen.", "BT-39");
  Warn(!inv.Buyer.Address.Subdivision.isEmpty(), "BR-NL-28-2", "Eine Region des Käufers wird nicht empfohlen.", "BT-54");
  Warn(!inv.TaxRepresentative.Address.Subdivision.isEmpty(), "BR-NL-28-3", "Eine Region des Steuervertreters wird nicht empfohlen.",
       "BT-68");
  Warn(!inv.DeliverToAddress.Subdivision.isEmpty(), "BR-NL-28-4", "Eine Region der Lieferanschrift wird nicht empfohlen.", "BT-79");
  // Both texts are shared by the document-level loop and the line-level loop below.
  const char* chargeText = "Ein Zuschlagsgrund-Code wird nicht empfohlen.";
  const char* allowanceText = "Ein Abschlagsgrund-Code wird nicht empfohlen.";
  for (const auto& a : inv.AllowanceCharges) {
    // Only the reason code matters here; an entry without one is skipped whatever its amount.
    if (a->ReasonCode.isEmpty()) continue;
    if (a->IsCharge)
      Warn(true, "BR-NL-34", chargeText, "BT-105");
    else
      Warn(true, "BR-NL-32-1", allowanceText, "BT-98");
  }
  // Selects the rule number for line allowances only: BR-NL-32-3 on credit notes, otherwise
  // BR-NL-32-2. Charges use BR-NL-34 in both cases and at both levels.
  const bool credit = EiIsCreditNoteCode(t);
  for (size_t i = 0; i < inv.Lines().size(); ++i)
    for (const auto& a : inv.Lines()[i]->AllowanceCharges) {
      if (a->ReasonCode.isEmpty()) continue;
      if (a->IsCharge)
        Warn(true, "BR-NL-34", chargeText, "BT-105", LineLocation(i));
      else
        Warn(true, credit ? "BR-NL-32-3" : "BR-NL-32-2", allowanceText, "BT-98", LineLocation(i));
    }
  for (const auto& b : inv.VatBreakdown)
    Warn(!b->ExemptionCode.isEmpty(), "BR-NL-35", "Ein Code für den Befreiungsgrund wird nicht empfohlen.", "BT-121");
}

// The county rules depend on each party's own country, so a Romanian buyer is checked even when
// the seller is foreign.
void TChecker::CheckCiusRo()
{
  const TeiInvoice& inv = Inv();
  if (inv.Seller.Address.CountryCode == u"RO")
    Require(!inv.Seller.Address.Subdivision.isEmpty(), QStringLiteral("BR-RO-110"),
            QStringLiteral("Ein rumänischer Verkäufer muss den Kreis angeben."), QStringLiteral("BT-39"));
  if (inv.Buyer.Address.CountryCode == u"RO")
    Require(!inv.Buyer.Address.Subdivision.isEmpty(), QStringLiteral("BR-RO-111"),
            QStringLiteral("Ein rumänischer Käufer muss den Kreis angeben."), QStringLiteral("BT-54"));
  // Applies regardless of country. The size counts UTF-16 units: 200 passes, 201 fails, and an
  // empty number passes this length rule.
  Require(inv.Id.size() <= 200, QStringLiteral("BR-RO-L001"), QStringLiteral("Die Rechnungsnummer ist zu lang."),
          QStringLiteral("BT-1"));
}
