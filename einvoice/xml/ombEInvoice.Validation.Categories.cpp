// VAT category rules (BR-S, BR-Z, BR-E, BR-AE, BR-K, BR-G, BR-O, BR-L, BR-M, BR-B): one
// procedure, the categories differing only in their properties.

#include "einvoice/xml/ombEInvoice.Validation.Checker.h"

#include <QSet>

namespace {

// Checks an invoice against the VAT rules of one category code per call. A table row describes
// what the category demands of rate, identifiers, exemption reason and tax, and CheckCategory
// applies that row to the lines, the document-level allowances and charges, and the breakdown
// entries. Rules that fit no column, such as those for deliveries in K or for mixing O or B with
// other categories, are handled by code at the end. Findings go out through the checker's Require,
// RequireClose and AddError, and one finding does not stop the checks after it.
enum TRateRule { rrPositive, rrZero, rrAbsent, rrNotNegative, rrAny };
// idNone only means that no identifier is demanded; that O forbids them is enforced separately
// through noVatIds.
enum TIds { idSellerVat, idSellerOrRepVat, idNone };
enum TBuyerIds { byNone, byVatOrLegal, byVat };
// exUnchecked matches neither branch of rule 10, so a reason may be present or missing.
enum TExemption { exForbidden, exRequired, exUnchecked };

// CategoryOf fills this by position, so a change in the order of the fields needs the same change
// in every row there.
struct TCategory {
  TRateRule Rate;
  // Completes the German message about a wrong rate; it is UTF-8 and must be converted as such
  // because of the umlauts.
  const char* RateWords;
  TIds Seller;
  TBuyerIds Buyer;
  TExemption Exemption;
  bool ComputesTax;  // S, L, M; the others need zero tax (B is not looked at)
  bool ExactBase;    // taxable amount compared exactly (no tolerance)
};

// Codes are compared exactly, and a code not listed falls through to the last row as well.
TCategory CategoryOf(const QString& C)
{
  if (C == u"S") return {rrPositive, "größer als 0", idSellerVat, byNone, exForbidden, true, false};
  if (C == u"Z") return {rrZero, "0", idSellerVat, byNone, exForbidden, false, true};
  if (C == u"E") return {rrZero, "0", idSellerVat, byNone, exRequired, false, true};
  if (C == u"AE") return {rrZero, "0", idSellerOrRepVat, byVatOrLegal, exRequired, false, true};
  if (C == u"K") return {rrZero, "0", idSellerOrRepVat, byVat, exRequired, false, true};
  if (C == u"G") return {rrZero, "0", idSellerOrRepVat, byNone, exRequired, false, true};
  if (C == u"O") return {rrAbsent, "nicht angegeben", idNone, byNone, exRequired, false, true};
  if (C == u"L" || C == u"M") return {rrNotNegative, "0 oder größer", idSellerVat, byNone, exForbidden, true, false};
  return {rrAny, "", idSellerVat, byNone, exUnchecked, false, true};  // B
}

// An absent rate is not the same as 0: Z accepts 0 and rejects an absent rate, O does the reverse.
bool RateOk(TRateRule ARule, const TeiDecimal& ARate)
{
  switch (ARule) {
    case rrPositive: return ARate.HasValue() && ARate.Sign() > 0;
    case rrZero: return ARate.HasValue() && ARate.Sign() == 0;
    case rrAbsent: return !ARate.HasValue();
    case rrNotNegative: return ARate.HasValue() && ARate.Sign() >= 0;
    case rrAny: return true;
  }
  return true;
}

}  // namespace

// Expects a category the invoice uses: rule 01 is checked without asking, so a code found nowhere
// in the invoice is reported as lacking a breakdown.
void TChecker::CheckCategory(const QString& C)
{
  const TeiInvoice& inv = Inv();
  const TCategory cat = CategoryOf(C);
  const bool isO = C == u"O", isB = C == u"B";
  // Prefix of the rule numbers: for "AE" it is "BR-AE-", and adding "05" gives "BR-AE-05".
  const QString p = QStringLiteral("BR-") + C + QLatin1Char('-');
  const QString words = QString::fromUtf8(cat.RateWords);

  // Depends only on the parties, not on the line, so a missing identifier is reported again for
  // each line, allowance and charge of the category.
  auto idsOk = [&]() {
    bool seller = true;
    if (cat.Seller == idSellerVat)
      seller = SellerVatIdentified();
    else if (cat.Seller == idSellerOrRepVat)
      seller = HasVatId(inv.Seller) || HasVatId(inv.TaxRepresentative);
    bool buyer = true;
    if (cat.Buyer == byVat)
      buyer = HasVatId(inv.Buyer);
    else if (cat.Buyer == byVatOrLegal)
      buyer = HasVatId(inv.Buyer) || !inv.Buyer.LegalRegistration.Value.isEmpty();
    return seller && buyer;
  };
  // The reverse demand for category O: a VAT identifier on any of the three parties breaks it.
  const bool noVatIds = !HasVatId(inv.Seller) && !HasVatId(inv.TaxRepresentative) && !HasVatId(inv.Buyer);
  const QString idsText = QStringLiteral("Für Kategorie %1 fehlen die nötigen USt-Kennungen.").arg(C);
  const QString noIdsText = QStringLiteral("Bei Kategorie O dürfen keine USt-IdNrn. angegeben sein.");

  bool hasBreakdown = false;
  for (const auto& b : inv.VatBreakdown) hasBreakdown = hasBreakdown || b->Category == C;
  Require(hasBreakdown, p + QStringLiteral("01"),
          QStringLiteral("Kategorie %1 wird verwendet, aber es gibt keine USt-Aufschlüsselung dafür.").arg(C),
          QStringLiteral("BG-23"));

  for (size_t i = 0; i < inv.Lines().size(); ++i) {
    const TeiInvoiceLine& l = *inv.Lines()[i];
    if (l.VatCategory != C) continue;
    const QString at = LineLocation(i);
    if (!isO)
      Require(idsOk(), p + QStringLiteral("02"), idsText, QStringLiteral("BT-31"), at);
    else
      Require(noVatIds, QStringLiteral("BR-O-02"), noIdsText, QStringLiteral("BT-31"), at);
    // B has no rate rule, so it is left out here and for allowances and charges.
    if (!isB)
      Require(RateOk(cat.Rate, l.VatRate), p + QStringLiteral("05"),
              QStringLiteral("USt-Satz der Position muss bei Kategorie %1 %2 sein.").arg(C, words), QStringLiteral("BT-152"),
              at);
  }

  // Allowances and charges have the same checks under different numbers: 03 and 06 for an
  // allowance, 04 and 07 for a charge.
  for (const auto& a : inv.AllowanceCharges) {
    if (a->VatCategory != C) continue;
    const bool charge = a->IsCharge;
    if (!isO)
      Require(idsOk(), p + (charge ? QStringLiteral("04") : QStringLiteral("03")), idsText, QStringLiteral("BT-31"));
    else
      Require(noVatIds, charge ? QStringLiteral("BR-O-04") : QStringLiteral("BR-O-03"), noIdsText, QStringLiteral("BT-31"));
    if (!isB)
      Require(RateOk(cat.Rate, a->VatRate), p + (charge ? QStringLiteral("07") : QStringLiteral("06")),
              QStringLiteral("USt-Satz des Zu-/Abschlags muss bei Kategorie %1 %2 sein.").arg(C, words),
              charge ? QStringLiteral("BT-103") : QStringLiteral("BT-96"));
  }

  QSet<QString> seenRates;
  for (size_t n = 0; n < inv.VatBreakdown.size(); ++n) {
    const TeiVatBreakdown& b = *inv.VatBreakdown[n];
    if (b.Category != C) continue;
    // A missing rate shares its key with rate 0.
    const QString key = b.Rate.OrZero().ToString();
    if (seenRates.contains(key)) continue;  // a second entry of the same rate is not checked again
    seenRates.insert(key);
    const QString at = VatLocation(n);
    const TeiDecimal rate = b.Rate.OrZero();

    // Collects what belongs to this category and rate: lines of 100 and 50 at 19, an allowance of
    // 10 and a charge of 5 give 145. For O the rate is ignored, so its entry is compared with
    // everything in the category.
    TeiDecimal sum = TeiDecimal::Zero();
    for (const TeiInvoiceLine* l : SummedLines())
      if (l->VatCategory == C && (isO || l->VatRate.OrZero() == rate)) sum = sum + l->NetAmount.OrZero();
    for (const auto& a : inv.AllowanceCharges) {
      if (a->VatCategory != C || (!isO && a->VatRate.OrZero() != rate)) continue;
      sum = a->IsCharge ? sum + a->Amount.OrZero() : sum - a->Amount.OrZero();
    }
    // The rules of the categories that compute tax go by the entry's rate: without one there is
    // no sum to compare, but no tax either.
    if (b.TaxableAmount.HasValue() && (b.Rate.HasValue() || !cat.ComputesTax)) {
      const QString text =
          QStringLiteral("Bemessungsgrundlage %1 für Kategorie %2 ≠ Summe %3.").arg(b.TaxableAmount.ToString(), C, sum.ToString());
      // The sum is not rounded beforehand, so in an exact category lines adding up to 100.004 do
      // not match a stated 100.00.
      if (cat.ExactBase)
        Require(b.TaxableAmount == sum, p + QStringLiteral("08"), text, QStringLiteral("BT-116"), at);
      else
        RequireClose(b.TaxableAmount, sum, p + QStringLiteral("08"), text, QStringLiteral("BT-116"), at);
    }

    if (cat.ComputesTax) {
      if (!b.Rate.HasValue())
        AddError(p + QStringLiteral("09"), QStringLiteral("Ohne USt-Satz lässt sich der Steuerbetrag für Kategorie %1 nicht bestätigen.").arg(C),
                 QStringLiteral("BT-117"), at);
      else if (b.TaxableAmount.HasValue()) {
        // A base of 200.00 at rate 7 gives 14.00. A missing tax amount is compared as 0 here,
        // whereas BR-CO-17 skips it when a rate is given.
        const TeiDecimal e = (b.TaxableAmount * b.Rate).Divide(TeiDecimal(100), 2);
        RequireClose(b.TaxAmount.OrZero(), e, p + QStringLiteral("09"),
                     QStringLiteral("Steuerbetrag für Kategorie %1 muss %2 sein.").arg(C, e.ToString()), QStringLiteral("BT-117"),
                     at);
      }
    } else if (!isB) {
      // A missing tax amount counts as 0 and passes.
      Require(b.TaxAmount.OrZero().IsZero(), p + QStringLiteral("09"),
              QStringLiteral("Steuerbetrag für Kategorie %1 muss 0 sein.").arg(C), QStringLiteral("BT-117"), at);
    }

    // Text or code alone is enough to count as a reason, both where one is required and where it
    // is forbidden.
    const bool reason = !b.ExemptionReason.isEmpty() || !b.ExemptionCode.isEmpty();
    if (cat.Exemption == exRequired)
      Require(reason, p + QStringLiteral("10"),
              QStringLiteral("Für Kategorie %1 muss ein Befreiungsgrund (Text oder Code) angegeben sein.").arg(C),
              QStringLiteral("BT-120"), at);
    else if (cat.Exemption == exForbidden)
      Require(!reason, p + QStringLiteral("10"),
              QStringLiteral("Für Kategorie %1 darf kein Befreiungsgrund angegeben sein.").arg(C), QStringLiteral("BT-120"),
              at);
  }

  // A date of 0 means not given; the delivery date or either end of the period satisfies rule 11.
  if (C == u"K") {
    Require(inv.ActualDeliveryDate != 0 || inv.PeriodStart != 0 || inv.PeriodEnd != 0, QStringLiteral("BR-K-11"),
            QStringLiteral("Bei innergemeinschaftlicher Lieferung muss Lieferdatum oder Abrechnungszeitraum angegeben sein."),
            QStringLiteral("BT-72"));
    Require(!inv.DeliverToAddress.CountryCode.isEmpty(), QStringLiteral("BR-K-12"),
            QStringLiteral("Bei innergemeinschaftlicher Lieferung muss das Lieferland angegeben sein."), QStringLiteral("BT-80"));
  }
  if (isO) {
    const QStringList used = UsedCategories();
    bool other = false;
    // Gathers the answer first so that several foreign categories still give one finding.
    for (const QString& u : used) other = other || u != u"O";
    if (other)
      AddError(QStringLiteral("BR-O-11"), QStringLiteral("Rechnungen mit Kategorie O dürfen keine anderen USt-Kategorien enthalten."),
               QStringLiteral("BG-23"));
  }
  // Tested only on the call for B, so the forbidden pair is reported from one side.
  if (isB)
    Require(!UsesCategory(QStringLiteral("S")), QStringLiteral("BR-B-02"),
            QStringLiteral("Kategorie B (Split Payment) darf nicht mit S kombiniert werden."), QStringLiteral("BT-151"));
}
