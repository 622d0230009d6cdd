// EN 16931 presence and consistency rules (BR-01 … BR-65 and the BR-CO rules about presence).

#include "einvoice/xml/ombEInvoice.Validation.Checker.h"

namespace {

// A date of 0 means "not given", so a period open at either end is in order, and so is one that
// starts and ends on the same day. Start 45010 with end 45000 is not.
bool PeriodInOrder(double AStart, double AEnd) { return AStart == 0 || AEnd == 0 || AStart <= AEnd; }

}  // namespace

// Walks header, parties, lines, document allowances and charges, VAT breakdown and payment, and
// hands each condition to Req in the sense "this must hold". The method has no early return, so
// later rules are judged even after many faults. Rules on optional groups stand behind an if that
// asks whether the group is used; without it an invoice that leaves the group out would be
// reported.
void TChecker::CheckCore()
{
  const TeiInvoice& inv = Inv();

  Req(!inv.Specification.isEmpty(), "BR-01", "Die Spezifikationskennung muss angegeben sein.", "BT-24");
  Req(!inv.Id.isEmpty(), "BR-02", "Die Rechnungsnummer muss angegeben sein.", "BT-1");
  Req(inv.IssueDate != 0, "BR-03", "Das Rechnungsdatum muss angegeben sein.", "BT-2");
  Req(!inv.TypeCode.isEmpty(), "BR-04", "Der Rechnungstyp muss angegeben sein.", "BT-3");
  Req(!inv.CurrencyCode.isEmpty(), "BR-05", "Die Rechnungswährung muss angegeben sein.", "BT-5");
  Req(!inv.Seller.Name.isEmpty(), "BR-06", "Der Name des Verkäufers muss angegeben sein.", "BT-27");
  Req(!inv.Buyer.Name.isEmpty(), "BR-07", "Der Name des Käufers muss angegeben sein.", "BT-44");
  // The country code is asked for on its own and not only inside a filled address, so a seller
  // without an address gets BR-08 and BR-09 together. The buyer's pair works the same way.
  Req(!inv.Seller.Address.IsEmpty(), "BR-08", "Die Anschrift des Verkäufers muss angegeben sein.", "BG-5");
  Req(!inv.Seller.Address.CountryCode.isEmpty(), "BR-09", "Der Ländercode des Verkäufers muss angegeben sein.",
      "BT-40");
  Req(!inv.Buyer.Address.IsEmpty(), "BR-10", "Die Anschrift des Käufers muss angegeben sein.", "BG-8");
  Req(!inv.Buyer.Address.CountryCode.isEmpty(), "BR-11", "Der Ländercode des Käufers muss angegeben sein.", "BT-55");
  // HasValue tells a missing amount from a stated zero: a total of 0.00 satisfies these four
  // rules.
  Req(inv.LineTotal.HasValue(), "BR-12", "Die Summe der Positionsnettobeträge muss angegeben sein.", "BT-106");
  Req(inv.TaxExclusiveAmount.HasValue(), "BR-13", "Der Gesamtbetrag ohne USt muss angegeben sein.", "BT-109");
  Req(inv.TaxInclusiveAmount.HasValue(), "BR-14", "Der Gesamtbetrag mit USt muss angegeben sein.", "BT-112");
  Req(inv.PayableAmount.HasValue(), "BR-15", "Der fällige Betrag muss angegeben sein.", "BT-115");
  Req(!inv.Lines().empty(), "BR-16", "Die Rechnung muss mindestens eine Position enthalten.", "BG-25");
  // The payee is optional, but once anything of it is filled its name is required.
  if (!inv.Payee.IsEmpty())
    Req(!inv.Payee.Name.isEmpty(), "BR-17", "Der Name des Zahlungsempfängers muss angegeben sein.", "BT-59");
  const TeiParty& rep = inv.TaxRepresentative;
  if (!rep.IsEmpty()) {
    Req(!rep.Name.isEmpty(), "BR-18", "Der Name des Steuervertreters muss angegeben sein.", "BT-62");
    Req(!rep.Address.IsEmpty(), "BR-19", "Die Anschrift des Steuervertreters muss angegeben sein.", "BG-12");
    Req(!rep.Address.CountryCode.isEmpty(), "BR-20", "Der Ländercode des Steuervertreters muss angegeben sein.",
        "BT-69");
    Req(!rep.VatId.isEmpty(), "BR-56", "Die USt-IdNr. des Steuervertreters muss angegeben sein.", "BT-63");
  }

  // Counted by index because LineLocation needs it. The walk takes Lines() and not SummedLines(),
  // so SetSumSubLines has no influence on these rules.
  for (size_t i = 0; i < inv.Lines().size(); ++i) {
    const TeiInvoiceLine& l = *inv.Lines()[i];
    const QString at = LineLocation(i);
    Req(!l.Id.isEmpty(), "BR-21", "Jede Position braucht eine Kennung.", "BT-126", at);
    Req(l.Quantity.HasValue(), "BR-22", "Jede Position braucht eine Menge.", "BT-129", at);
    Req(!l.UnitCode.isEmpty(), "BR-23", "Jede Position braucht eine Mengeneinheit.", "BT-130", at);
    Req(l.NetAmount.HasValue(), "BR-24", "Jede Position braucht einen Nettobetrag.", "BT-131", at);
    Req(!l.ItemName.isEmpty(), "BR-25", "Jede Position braucht eine Artikelbezeichnung.", "BT-153", at);
    Req(l.NetPrice.HasValue(), "BR-26", "Jede Position braucht einen Nettopreis.", "BT-146", at);
    // OrZero turns a missing price into 0, which passes; the missing net price is reported by
    // BR-26 alone, and a missing gross price is no fault.
    Req(l.NetPrice.OrZero().Sign() >= 0, "BR-27", "Der Nettopreis darf nicht negativ sein.", "BT-146", at);
    Req(l.GrossPrice.OrZero().Sign() >= 0, "BR-28", "Der Bruttopreis darf nicht negativ sein.", "BT-148", at);
    Req(PeriodInOrder(l.PeriodStart, l.PeriodEnd), "BR-30", "Das Ende des Positionszeitraums liegt vor dem Beginn.",
        "BG-26", at);
    Req(!l.VatCategory.isEmpty(), "BR-CO-04", "Jede Position braucht eine USt-Kategorie.", "BT-151", at);
    for (const auto& ac : l.AllowanceCharges) {
      // Text or code is enough. If both are empty, a single allowance or charge yields two
      // findings, for instance BR-44 and BR-CO-24.
      const bool reason = !ac->Reason.isEmpty() || !ac->ReasonCode.isEmpty();
      if (ac->IsCharge) {
        Req(ac->Amount.HasValue(), "BR-43", "Ein Positionszuschlag braucht einen Betrag.", "BT-141", at);
        Req(reason, "BR-44", "Ein Positionszuschlag braucht einen Grund oder Grundcode.", "BT-144", at);
        // The official rules ask the same once more under a rule of their own.
        Req(reason, "BR-CO-24", "Ein Positionszuschlag braucht einen Grund oder Grundcode.", "BT-144", at);
      } else {
        Req(ac->Amount.HasValue(), "BR-41", "Ein Positionsabschlag braucht einen Betrag.", "BT-136", at);
        Req(reason, "BR-42", "Ein Positionsabschlag braucht einen Grund oder Grundcode.", "BT-139", at);
        Req(reason, "BR-CO-23", "Ein Positionsabschlag braucht einen Grund oder Grundcode.", "BT-139", at);
      }
    }
    // Name and value are tested in one condition, so an attribute lacking both gives one finding.
    for (const TeiItemAttribute& a : l.Attributes)
      Req(!a.Name.isEmpty() && !a.Value.isEmpty(), "BR-54", "Artikeleigenschaften brauchen Name und Wert.", "BG-32",
          at);
    // The scheme is asked for only when there is an identifier to qualify; the classifications
    // below are tested without that question.
    if (!l.StandardItemId.Value.isEmpty())
      Req(!l.StandardItemId.Scheme.isEmpty(), "BR-64", "Die Artikelkennung braucht eine Schema-Kennung.", "BT-157-1",
          at);
    for (const TeiId& c : l.Classifications)
      Req(!c.Scheme.isEmpty(), "BR-65", "Die Artikelklassifikation braucht eine Schema-Kennung.", "BT-158-1", at);
  }

  Req(PeriodInOrder(inv.PeriodStart, inv.PeriodEnd), "BR-29",
      "Das Ende des Abrechnungszeitraums liegt vor dem Beginn.", "BG-14");
  for (const auto& ac : inv.AllowanceCharges) {
    // Unlike the line's allowances and charges, those of the document must name a VAT category
    // themselves, since they belong to no line that could supply one.
    const bool reason = !ac->Reason.isEmpty() || !ac->ReasonCode.isEmpty();
    if (ac->IsCharge) {
      Req(ac->Amount.HasValue(), "BR-36", "Ein Zuschlag auf Belegebene braucht einen Betrag.", "BT-99");
      Req(!ac->VatCategory.isEmpty(), "BR-37", "Ein Zuschlag auf Belegebene braucht eine USt-Kategorie.", "BT-102");
      Req(reason, "BR-38", "Ein Zuschlag braucht einen Grund oder Grundcode.", "BT-104");
      Req(reason, "BR-CO-22", "Ein Zuschlag braucht einen Grund oder Grundcode.", "BT-104");
    } else {
      Req(ac->Amount.HasValue(), "BR-31", "Ein Abschlag auf Belegebene braucht einen Betrag.", "BT-92");
      Req(!ac->VatCategory.isEmpty(), "BR-32", "Ein Abschlag auf Belegebene braucht eine USt-Kategorie.", "BT-95");
      Req(reason, "BR-33", "Ein Abschlag braucht einen Grund oder Grundcode.", "BT-97");
      Req(reason, "BR-CO-21", "Ein Abschlag braucht einen Grund oder Grundcode.", "BT-97");
    }
  }

  for (size_t n = 0; n < inv.VatBreakdown.size(); ++n) {
    const TeiVatBreakdown& b = *inv.VatBreakdown[n];
    const QString at = VatLocation(n);
    Req(b.TaxableAmount.HasValue(), "BR-45", "Die Steuerbemessungsgrundlage muss angegeben sein.", "BT-116", at);
    Req(b.TaxAmount.HasValue(), "BR-46", "Der Steuerbetrag muss angegeben sein.", "BT-117", at);
    Req(!b.Category.isEmpty(), "BR-47", "Die USt-Kategorie muss angegeben sein.", "BT-118", at);
    // Category "O" is outside the scope of VAT and has no rate. An empty category is not "O", so
    // an entry with neither category nor rate gets BR-47 and BR-48. A stated rate of 0 satisfies
    // the rule.
    if (b.Category != u"O")
      Req(b.Rate.HasValue(), "BR-48", "Der USt-Satz muss angegeben sein (außer Kategorie O).", "BT-119", at);
  }

  const TeiPayment& pay = inv.Payment;
  // Any of these details shows that payment instructions exist, and those need the code that says
  // how to pay.
  if (!pay.MeansText.isEmpty() || !pay.CreditTransfers.empty() || !pay.CardPan.isEmpty() ||
      !pay.MandateId.isEmpty() || !pay.DebitedAccount.isEmpty())
    Req(!pay.MeansCode.isEmpty(), "BR-49", "Die Zahlungsart muss angegeben sein.", "BT-81");
  // Judges the transfers that are there; BR-61 below covers codes 30 and 58 with no transfer at
  // all.
  for (const TeiCreditTransfer& t : pay.CreditTransfers)
    Req(!t.AccountId.isEmpty(), "BR-50", "Bei Überweisung muss die Kontokennung angegeben sein.", "BT-84");
  // A card holder alone triggers the rule too, and the empty number then fails with size 0. The
  // size counts characters: "1234" passes, "123" does not.
  if (!pay.CardPan.isEmpty() || !pay.CardHolder.isEmpty())
    Req(pay.CardPan.size() >= 4, "BR-51", "Bei Kartenzahlung müssen die letzten 4–6 Ziffern angegeben sein.", "BT-87");
  for (const auto& d : inv.AdditionalDocuments)
    Req(!d->Id.isEmpty(), "BR-52", "Jeder zusätzliche Beleg braucht eine Kennung.", "BT-122");
  // A tax currency equal to the invoice currency has its total in TaxTotal, as the official rule
  // finds it among the tax totals.
  if (!inv.TaxCurrencyCode.isEmpty())
    Req(inv.TaxTotalInTaxCurrency.HasValue() || (inv.TaxCurrencyCode == inv.CurrencyCode && inv.TaxTotal.HasValue()), "BR-53",
        "Bei abweichender Steuerwährung muss der Steuerbetrag in dieser Währung angegeben sein.", "BT-111");
  for (const TeiPrecedingInvoice& p : inv.PrecedingInvoices)
    Req(!p.Id.isEmpty(), "BR-55", "Jede vorherige Rechnung braucht eine Kennung.", "BT-25");
  // Delivery address is optional; one that is given must at least name its country.
  if (!inv.DeliverToAddress.IsEmpty())
    Req(!inv.DeliverToAddress.CountryCode.isEmpty(), "BR-57", "Die Lieferanschrift braucht einen Ländercode.", "BT-80");
  if (pay.MeansCode == u"30" || pay.MeansCode == u"58")
    Req(!pay.CreditTransfers.empty(), "BR-61",
        "Bei Überweisung (Code 30/58) muss die Kontokennung des Zahlungsempfängers angegeben sein.", "BT-84");
  // An electronic address can't be resolved without its scheme. That the address exists at all is
  // not required here, but by CheckPeppol.
  if (!inv.Seller.ElectronicAddress.Value.isEmpty())
    Req(!inv.Seller.ElectronicAddress.Scheme.isEmpty(), "BR-62",
        "Die elektronische Adresse des Verkäufers braucht eine Schema-Kennung.", "BT-34-1");
  if (!inv.Buyer.ElectronicAddress.Value.isEmpty())
    Req(!inv.Buyer.ElectronicAddress.Scheme.isEmpty(), "BR-63",
        "Die elektronische Adresse des Käufers braucht eine Schema-Kennung.", "BT-49-1");
  // The condition negates "both given", so either one alone or neither passes.
  Req(!(inv.TaxPointDate != 0 && !inv.VatPointDateCode.isEmpty()), "BR-CO-03",
      "Steuerdatum (BT-7) und Steuerdatumscode (BT-8) schließen sich aus.", "BT-7");
  // One text serves seller, buyer and tax representative; the term tells them apart. By the prefix
  // rule "DE123456789" passes, while "123456789" and a bare "DE" fail. Missing identifiers are
  // skipped here.
  const char* prefixText = "Die USt-IdNr. muss mit einem Ländercode beginnen.";
  if (!inv.Seller.VatId.isEmpty())
    Req(VatIdHasCountryPrefix(inv.Seller.VatId), "BR-CO-09", prefixText, "BT-31");
  if (!inv.Buyer.VatId.isEmpty()) Req(VatIdHasCountryPrefix(inv.Buyer.VatId), "BR-CO-09", prefixText, "BT-48");
  if (!rep.VatId.isEmpty()) Req(VatIdHasCountryPrefix(rep.VatId), "BR-CO-09", prefixText, "BT-63");
  // The breakdown loop above says nothing when there are no entries, so the empty list needs this
  // rule of its own.
  Req(!inv.VatBreakdown.empty(), "BR-CO-18", "Die Rechnung braucht mindestens eine USt-Aufschlüsselung.", "BG-23");
  // Credit notes are exempt, as the official unit tests state.
  if (inv.PayableAmount.OrZero().Sign() > 0 && inv.Kind() != ikCreditNote)
    Req(inv.DueDate != 0 || !inv.PaymentTermsText.isEmpty(), "BR-CO-25",
        "Bei positivem Zahlbetrag muss ein Fälligkeitsdatum oder eine Zahlungsbedingung angegeben sein.", "BT-9");
  // One of the three is enough, for example a register number without any VAT identifier.
  Req(!inv.Seller.Identifiers.empty() || !inv.Seller.LegalRegistration.Value.isEmpty() || !inv.Seller.VatId.isEmpty(),
      "BR-CO-26", "Der Verkäufer muss über Kennung, Registernummer oder USt-IdNr. identifizierbar sein.", "BT-29");
}
