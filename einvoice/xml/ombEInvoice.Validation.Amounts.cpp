// Calculation rules (BR-CO-10 … BR-CO-17) and the two-decimal limit of amounts (BR-DEC).

#include "einvoice/xml/ombEInvoice.Validation.Checker.h"

// Compares the totals stated in the invoice with sums formed from its parts, then looks for
// amounts with more than two decimals. The two methods run independently and only report findings;
// neither changes the invoice. The calculation follows the chain from line sum through allowances,
// charges and tax to the payable amount, and each later step starts from the stated totals, not
// the recomputed ones. A single wrong total is therefore not carried on silently as a corrected
// value.
void TChecker::CheckCalculation()
{
  const TeiInvoice& inv = Inv();

  // Rounding happens once, after adding: lines of 10.004 and 10.004 give 20.008 and so 20.01,
  // where rounding each line first would give 20.00. A line without a net amount counts as 0.
  TeiDecimal lines = TeiDecimal::Zero();
  for (const TeiInvoiceLine* l : SummedLines()) lines = lines + l->NetAmount.OrZero();
  lines = lines.Round(2);
  // An absent total or an invoice without lines skips this comparison.
  if (inv.LineTotal.HasValue() && !inv.Lines().empty())
    Require(inv.LineTotal == lines, QStringLiteral("BR-CO-10"),
            QStringLiteral("Summe der Positionsnettobeträge %1 ≠ %2.").arg(inv.LineTotal.ToString(), lines.ToString()),
            QStringLiteral("BT-106"));

  // The flags record that an entry exists, which the sums can't show: they are also 0 when there
  // are no entries.
  TeiDecimal allowances = TeiDecimal::Zero(), charges = TeiDecimal::Zero();
  bool anyAllowance = false, anyCharge = false;
  for (const auto& ac : inv.AllowanceCharges) {
    if (ac->IsCharge) {
      charges = charges + ac->Amount.OrZero();
      anyCharge = true;
    } else {
      allowances = allowances + ac->Amount.OrZero();
      anyAllowance = true;
    }
  }
  allowances = allowances.Round(2);
  charges = charges.Round(2);
  // Runs when either side is present, with an absent total read as 0. An allowance of 5.00 without
  // a stated total fails (0 against 5.00), as does a stated total of 5.00 without any allowance.
  if (inv.AllowanceTotal.HasValue() || anyAllowance)
    Require(inv.AllowanceTotal.OrZero() == allowances, QStringLiteral("BR-CO-11"),
            QStringLiteral("Summe der Abschläge stimmt nicht."), QStringLiteral("BT-107"));
  if (inv.ChargeTotal.HasValue() || anyCharge)
    Require(inv.ChargeTotal.OrZero() == charges, QStringLiteral("BR-CO-12"),
            QStringLiteral("Summe der Zuschläge stimmt nicht."), QStringLiteral("BT-108"));

  // Uses the stated totals, absent ones as 0: 100.00 − 10.00 + 5.00 must give 95.00.
  if (inv.TaxExclusiveAmount.HasValue())
    Require(inv.TaxExclusiveAmount ==
                (inv.LineTotal.OrZero() - inv.AllowanceTotal.OrZero() + inv.ChargeTotal.OrZero()).Round(2),
            QStringLiteral("BR-CO-13"), QStringLiteral("Gesamtbetrag ohne USt ≠ Positionssumme − Abschläge + Zuschläge."),
            QStringLiteral("BT-109"));

  // Adds the stated tax of each breakdown entry, whatever its category; whether each tax fits its
  // base is decided in the loop further down.
  TeiDecimal tax = TeiDecimal::Zero();
  for (const auto& b : inv.VatBreakdown) tax = tax + b->TaxAmount.OrZero();
  tax = tax.Round(2);
  if (inv.TaxTotal.HasValue())
    Require(inv.TaxTotal == tax, QStringLiteral("BR-CO-14"),
            QStringLiteral("USt-Gesamtbetrag %1 ≠ Summe der Steuerbeträge %2.").arg(inv.TaxTotal.ToString(), tax.ToString()),
            QStringLiteral("BT-110"));

  if (inv.TaxInclusiveAmount.HasValue())
    Require(inv.TaxInclusiveAmount == (inv.TaxExclusiveAmount.OrZero() + inv.TaxTotal.OrZero()).Round(2),
            QStringLiteral("BR-CO-15"), QStringLiteral("Gesamtbetrag mit USt ≠ Betrag ohne USt + USt."),
            QStringLiteral("BT-112"));

  // Also under the XRechnung extension: its BR-DEX-09 counts payments by other parties as well,
  // but the CEN rules, which judge extension invoices too, still ask this.
  if (inv.PayableAmount.HasValue())
    Require(inv.PayableAmount ==
                (inv.TaxInclusiveAmount.OrZero() - inv.PrepaidAmount.OrZero() + inv.RoundingAmount.OrZero()).Round(2),
            QStringLiteral("BR-CO-16"), QStringLiteral("Fälliger Betrag ≠ Betrag mit USt − Vorauszahlung + Rundung."),
            QStringLiteral("BT-115"));

  for (size_t n = 0; n < inv.VatBreakdown.size(); ++n) {
    const TeiVatBreakdown& b = *inv.VatBreakdown[n];
    // Without a rate only a tax that rounds to nothing (half up, as the official rule rounds) agrees.
    if (!b.Rate.HasValue()) {
      // The accepted range is lopsided because half up moves 0.5 to 1 but −0.5 to 0: −0.50 and
      // 0.49 pass, 0.50 and −0.51 fail. A missing tax amount fails too.
      const TeiDecimal half = TeiDecimal::Create(5, 1);
      if (!b.TaxAmount.HasValue() || b.TaxAmount >= half || b.TaxAmount < half.Negate())
        AddError(QStringLiteral("BR-CO-17"), QStringLiteral("Steuerbetrag ohne USt-Satz muss 0 sein."), QStringLiteral("BT-117"),
                 VatLocation(n));
      continue;
    }
    // With a rate present, a missing base or tax leaves nothing to compare, so the entry passes
    // here.
    if (!b.TaxableAmount.HasValue() || !b.TaxAmount.HasValue()) continue;
    // Multiplies before dividing, so the only rounding is the one to two decimals: 199.99 × 19 =
    // 3799.81, divided by 100 gives 38.00.
    const TeiDecimal expected = (b.TaxableAmount * b.Rate).Divide(TeiDecimal(100), 2);
    RequireClose(b.TaxAmount, expected, QStringLiteral("BR-CO-17"),
                 QStringLiteral("Steuerbetrag %1 ≠ Bemessungsgrundlage × Satz = %2.")
                     .arg(b.TaxAmount.ToString(), expected.ToString()),
                 QStringLiteral("BT-117"), VatLocation(n));
  }
}

void TChecker::CheckDecimals()
{
  const TeiInvoice& inv = Inv();
  // Absent values pass. The location stays empty for document-level amounts; breakdown entries and
  // lines pass their own.
  auto two = [this](const TeiDecimal& AValue, const char* ARule, const char* ATerm, const QString& ALocation = QString()) {
    if (AValue.HasValue() && AValue.Decimals() > 2)
      AddError(QString::fromLatin1(ARule),
               QStringLiteral("Höchstens zwei Nachkommastellen erlaubt (") + AValue.ToString() + QStringLiteral(")."),
               QString::fromLatin1(ATerm), ALocation);
  };

  for (const auto& ac : inv.AllowanceCharges) {
    if (ac->IsCharge) {
      two(ac->Amount, "BR-DEC-05", "BT-99");
      two(ac->BaseAmount, "BR-DEC-06", "BT-100");
    } else {
      two(ac->Amount, "BR-DEC-01", "BT-92");
      two(ac->BaseAmount, "BR-DEC-02", "BT-93");
    }
  }
  two(inv.LineTotal, "BR-DEC-09", "BT-106");
  two(inv.AllowanceTotal, "BR-DEC-10", "BT-107");
  two(inv.ChargeTotal, "BR-DEC-11", "BT-108");
  two(inv.TaxExclusiveAmount, "BR-DEC-12", "BT-109");
  two(inv.TaxTotal, "BR-DEC-13", "BT-110");
  two(inv.TaxInclusiveAmount, "BR-DEC-14", "BT-112");
  two(inv.TaxTotalInTaxCurrency, "BR-DEC-15", "BT-111");
  two(inv.PrepaidAmount, "BR-DEC-16", "BT-113");
  two(inv.RoundingAmount, "BR-DEC-17", "BT-114");
  two(inv.PayableAmount, "BR-DEC-18", "BT-115");
  for (size_t n = 0; n < inv.VatBreakdown.size(); ++n) {
    two(inv.VatBreakdown[n]->TaxableAmount, "BR-DEC-19", "BT-116", VatLocation(n));
    two(inv.VatBreakdown[n]->TaxAmount, "BR-DEC-20", "BT-117", VatLocation(n));
  }
  // Goes through all lines, not just those from SummedLines() that enter the line total.
  for (size_t i = 0; i < inv.Lines().size(); ++i) {
    const TeiInvoiceLine& l = *inv.Lines()[i];
    const QString at = LineLocation(i);
    two(l.NetAmount, "BR-DEC-23", "BT-131", at);
    for (const auto& ac : l.AllowanceCharges) {
      if (ac->IsCharge) {
        two(ac->Amount, "BR-DEC-27", "BT-141", at);
        two(ac->BaseAmount, "BR-DEC-28", "BT-142", at);
      } else {
        two(ac->Amount, "BR-DEC-24", "BT-136", at);
        two(ac->BaseAmount, "BR-DEC-25", "BT-137", at);
      }
    }
  }
}
