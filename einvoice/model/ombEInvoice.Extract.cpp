/*
 * Holds the captured invoice in memory and computes totals from it. Values stay as text with a
 * state and a place on the page, and are parsed into decimals or dates each time they are needed.
 * Recognition and the user write to the same fields, and the later write wins. The totals build on
 * each other, from line net through net, tax and gross to the payable amount, and they come from
 * lines and allowances, not from the captured totals. An empty decimal means unknown and is kept
 * apart from zero throughout.
 */
#include "einvoice/model/ombEInvoice.Extract.h"

#include "einvoice/model/ombEInvoice.Util.h"

#include <QMap>
#include <algorithm>

namespace {

// Name is the identifier stored in drafts, Label the German text for display. A label can be
// reworded freely, a name cannot. The tables are indexed by the enum value, so a new key must go
// in at the same position in both the enum and the table.
struct TKeyInfo {
  const char* Name;
  const char* Label;
};

// Draft name and label of each header field, in key order.
const TKeyInfo kFieldKeys[kEiFieldKeyCount] = {
    {"documentType", "Dokumentart"},
    {"number", "Rechnungsnummer"},
    {"issueDate", "Rechnungsdatum"},
    {"currency", "Währung"},
    {"buyerReference", "Käuferreferenz / Leitweg-ID"},
    {"orderReference", "Bestellnummer"},
    {"customerNumber", "Kundennummer"},
    {"deliveryDate", "Liefer-/Leistungsdatum"},
    {"periodStart", "Leistungszeitraum von"},
    {"periodEnd", "Leistungszeitraum bis"},
    {"dueDate", "Fällig am"},
    {"paymentTerms", "Zahlungsbedingungen"},
    {"paymentMeans", "Zahlungsart (Code)"},
    {"iban", "IBAN"},
    {"bic", "BIC"},
    {"accountName", "Kontoinhaber"},
    {"sellerName", "Verkäufer: Name"},
    {"sellerStreet", "Verkäufer: Straße"},
    {"sellerPostCode", "Verkäufer: PLZ"},
    {"sellerCity", "Verkäufer: Ort"},
    {"sellerCountry", "Verkäufer: Land"},
    {"sellerVatId", "Verkäufer: USt-IdNr."},
    {"sellerTaxNumber", "Verkäufer: Steuernummer"},
    {"sellerEmail", "Verkäufer: E-Mail"},
    {"sellerPhone", "Verkäufer: Telefon"},
    {"sellerContact", "Verkäufer: Ansprechpartner"},
    {"sellerElectronicAddress", "Verkäufer: elektronische Adresse"},
    {"sellerElectronicScheme", "Verkäufer: Adress-Schema"},
    {"buyerName", "Käufer: Name"},
    {"buyerStreet", "Käufer: Straße"},
    {"buyerPostCode", "Käufer: PLZ"},
    {"buyerCity", "Käufer: Ort"},
    {"buyerCountry", "Käufer: Land"},
    {"buyerVatId", "Käufer: USt-IdNr."},
    {"buyerEmail", "Käufer: E-Mail"},
    {"buyerElectronicAddress", "Käufer: elektronische Adresse"},
    {"buyerElectronicScheme", "Käufer: Adress-Schema"},
    {"netTotal", "Nettobetrag"},
    {"allowanceTotal", "Summe Abschläge"},
    {"chargeTotal", "Summe Zuschläge"},
    {"taxTotal", "Umsatzsteuer"},
    {"grossTotal", "Bruttobetrag"},
    {"prepaid", "Anzahlung"},
    {"rounding", "Rundung"},
    {"payable", "Zahlbetrag"},
};

// Must follow the order of TeiLineKey, just as the table above follows TeiFieldKey.
const TKeyInfo kLineKeys[kEiLineKeyCount] = {
    {"position", "Pos."},          {"description", "Bezeichnung"}, {"quantity", "Menge"},
    {"unit", "Einheit"},           {"unitPrice", "Einzelpreis"},   {"baseQuantity", "Preisbasis"},
    {"discount", "Abschlag"},      {"charge", "Zuschlag"},         {"vatRate", "USt-%"},
    {"netAmount", "Netto"},
};

}  // namespace

// The key is used directly as an index, so it must be a real key below kEiFieldKeyCount, not the
// count itself. The three functions below work the same way.
QString EiFieldKeyName(TeiFieldKey AKey) { return QString::fromUtf8(kFieldKeys[AKey].Name); }
QString EiFieldKeyLabel(TeiFieldKey AKey) { return QString::fromUtf8(kFieldKeys[AKey].Label); }
QString EiLineKeyName(TeiLineKey AKey) { return QString::fromUtf8(kLineKeys[AKey].Name); }
QString EiLineKeyLabel(TeiLineKey AKey) { return QString::fromUtf8(kLineKeys[AKey].Label); }

// Reverse of EiFieldKeyName. The comparison is case-sensitive, and AKey is left untouched when the
// result is false.
bool EiFieldKeyOfName(const QString& AName, TeiFieldKey& AKey)
{
  for (int k = 0; k < kEiFieldKeyCount; ++k)
    if (AName == QLatin1StringView(kFieldKeys[k].Name)) {
      AKey = TeiFieldKey(k);
      return true;
    }
  return false;
}

TeiFieldSource EiNoSource() noexcept { return {}; }
TeiFieldSource EiSource(int APage, const TeiRect& ARect) noexcept { return {APage, ARect}; }

// An unknown rate gives an empty category, 0 gives Z and anything else, such as 7 or 19, gives S.
// Other categories cannot be derived from a rate, which is why ApplyCategory lets the capture
// supply them.
QString EiVatCategoryOfRate(const TeiDecimal& ARate)
{
  if (ARate.IsEmpty()) return {};
  return ARate.IsZero() ? QStringLiteral("Z") : QStringLiteral("S");
}

QString EiFormatAmount(const TeiDecimal& AAmount)
{
  if (AAmount.IsEmpty()) return {};
  // Fixing the scale at 2 guarantees a dot with two digits after it, which the split below depends
  // on. So -1234567.5 becomes -1234567.50 and ends as -1.234.567,50.
  QString text = AAmount.WithScale(2).ToString(2);
  const bool negative = text.startsWith(u'-');
  // The sign has to go before grouping. Counted as a digit, it would turn -123 into -.123.
  if (negative) text.remove(0, 1);
  const qsizetype dot = text.indexOf(u'.');
  const QString digits = text.left(dot), cents = text.mid(dot + 1);
  QString grouped;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // A dot goes in wherever the number of digits still to come is a multiple of three: for
    // 1234567 that is before the 2 and before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += u'.';
    grouped += digits[i];
  }
  return (negative ? QStringLiteral("-") : QString()) + grouped + u',' + cents;
}

// An unset field gives an empty decimal, not zero, so callers can tell a missing amount from a
// captured 0.
TeiDecimal TeiField::Decimal() const { return IsSet() ? EiDecimalOf(Value) : TeiDecimal(); }
// Here 0 stands for no date.
double TeiField::DateValue() const { return IsSet() ? EiIsoToDate(Value) : 0; }

// Builds a field without place, source text or rule. SetManual, by contrast, edits an existing
// field and may keep its place.
TeiField TeiField::Manual(const QString& AValue)
{
  TeiField f;
  f.Value = AValue;
  f.State = fsManual;
  f.Confidence = 100;
  return f;
}

TeiField TeiField::Recognized(const QString& AValue, const TeiFieldSource& ASource, const QString& ASourceText,
                              const QString& ARule, int AConfidence)
{
  TeiField f;
  f.Value = AValue;
  f.State = fsRecognized;
  f.Source = ASource;
  f.SourceText = ASourceText;
  f.Rule = ARule;
  // Keeps the confidence in the range 0 to 100, so a rule that scores 130 is stored as 100.
  f.Confidence = std::clamp(AConfidence, 0, 100);
  return f;
}

void TeiExtractedLine::Assign(const TeiExtractedLine& ASource)
{
  Fields = ASource.Fields;
  Source = ASource.Source;
  Uncertain = ASource.Uncertain;
  Note = ASource.Note;
}

// Quantity times price, divided by the price base, less the discount and plus the charge. With
// quantity 250, price 4.00, base 100 and discount 1.50 this is 1000 / 100 = 10.00, then 8.50. If
// quantity or price is missing the result is empty, not zero.
TeiDecimal TeiExtractedLine::ComputedNet() const
{
  const TeiDecimal q = Fields[lkQuantity].Decimal(), p = Fields[lkUnitPrice].Decimal();
  if (q.IsEmpty() || p.IsEmpty()) return {};
  const TeiDecimal b = Fields[lkBaseQuantity].Decimal();
  // A missing or zero base counts as no base, which also avoids a division by zero. The product is
  // not rounded before the division, so small unit prices keep their precision.
  TeiDecimal n = b.IsEmpty() || b.IsZero() ? (q * p).Round(2) : (q * p).Divide(b, 2);
  const TeiDecimal discount = Fields[lkDiscount].Decimal(), charge = Fields[lkCharge].Decimal();
  if (discount.HasValue()) n = n - discount.Abs();
  if (charge.HasValue()) n = n + charge;
  return n.Round(2);
}

TeiExtractedInvoice::TeiExtractedInvoice() : Modified(QDateTime::currentDateTime()) {}

// Each line is a separate heap object, so the returned pointer stays valid while other lines are
// added, inserted or swapped. It ends with DeleteLine for that line or with Assign. The capture
// keeps ownership.
TeiExtractedLine* TeiExtractedInvoice::AddLine()
{
  FLines.push_back(std::make_unique<TeiExtractedLine>());
  return FLines.back().get();
}

TeiExtractedLine* TeiExtractedInvoice::InsertLine(int AIndex)
{
  // An index out of range is moved to the nearest end: -1 inserts at the front, and anything past
  // the last line appends.
  const int at = std::clamp(AIndex, 0, int(FLines.size()));
  return FLines.insert(FLines.begin() + at, std::make_unique<TeiExtractedLine>())->get();
}

void TeiExtractedInvoice::DeleteLine(int AIndex)
{
  // An index out of range is ignored, and so are such indexes in SwapLines.
  if (AIndex >= 0 && AIndex < int(FLines.size())) FLines.erase(FLines.begin() + AIndex);
}

void TeiExtractedInvoice::SwapLines(int A, int B)
{
  const int n = int(FLines.size());
  if (A >= 0 && A < n && B >= 0 && B < n) std::swap(FLines[A], FLines[B]);
}

QString TeiExtractedInvoice::Get(TeiFieldKey AKey) const
{
  // Hides the text of a field that is not set, so callers need only test for an empty string.
  return Fields[AKey].IsSet() ? Fields[AKey].Value : QString();
}

void TeiExtractedInvoice::SetManual(TeiFieldKey AKey, const QString& AValue)
{
  TeiField& f = Fields[AKey];
  // Entering the same manual value again does not touch Modified. A recognised field does go on,
  // even with an equal value, because the user's confirmation turns it into a manual one.
  if (f.State == fsManual && f.Value == AValue) return;
  const QString trimmed = AValue.trimmed();
  // The place on the page stays only while it still shows the value, ignoring case and outer
  // spaces. With source text "Nr. RE-100", entering re-100 keeps the place and RE-200 drops it.
  // Clearing the value keeps it too.
  if (f.Source.HasValue() && !trimmed.isEmpty() &&
      !CaseLocale.toLower(f.SourceText).contains(CaseLocale.toLower(trimmed))) {
    f.Source = EiNoSource();
    f.SourceText.clear();
  }
  f.Value = AValue;
  f.State = fsManual;
  f.Confidence = 100;
  f.Rule = QStringLiteral("manual");
  Modified = Now();
}

// Replaces the entire field, a manual one included, and leaves Modified alone. Code that must
// preserve the user's entries has to check the state before calling.
void TeiExtractedInvoice::SetRecognized(TeiFieldKey AKey, const QString& AValue, const TeiFieldSource& ASource,
                                        const QString& ASourceText, const QString& ARule, int AConfidence)
{
  Fields[AKey] = TeiField::Recognized(AValue, ASource, ASourceText, ARule, AConfidence);
}

void TeiExtractedInvoice::Assign(const TeiExtractedInvoice& ASource)
{
  // Without this check, copying a capture onto itself would clear the very lines it is about to
  // read.
  if (&ASource == this) return;
  Fields = ASource.Fields;
  SourceFile = ASource.SourceFile;
  PageCount = ASource.PageCount;
  TextSource = ASource.TextSource;
  NeedsOcr = ASource.NeedsOcr;
  Language = ASource.Language;
  DecimalComma = ASource.DecimalComma;
  TemplateId = ASource.TemplateId;
  TemplateName = ASource.TemplateName;
  VatCategory = ASource.VatCategory;
  VatExemptionReason = ASource.VatExemptionReason;
  Confirmed = ASource.Confirmed;
  Modified = ASource.Modified;
  FLines.clear();
  // Lines are owned through pointers and so are copied one by one into new objects. Later edits to
  // one capture do not reach the other.
  for (const auto& line : ASource.FLines) AddLine()->Assign(*line);
  FTaxes = ASource.FTaxes;
  FAllowances = ASource.FAllowances;
}

TeiDecimal TeiExtractedInvoice::LineNet(const TeiExtractedLine& ALine) const
{
  const TeiDecimal net = ALine.Fields[lkNetAmount].Decimal();
  return net.HasValue() ? net : ALine.ComputedNet();
}

TeiDecimal TeiExtractedInvoice::ComputedLineTotal() const
{
  TeiDecimal total = TeiDecimal::Zero();
  for (const auto& line : FLines) {
    const TeiDecimal net = LineNet(*line);
    // A line whose net amount is neither captured nor computable is passed over. The total is
    // therefore 0 for a capture without lines, never empty.
    if (net.HasValue()) total = total + net;
  }
  return total.Round(2);
}

TeiDecimal TeiExtractedInvoice::ComputedAllowanceTotal() const
{
  TeiDecimal total = TeiDecimal::Zero();
  for (const TeiExtractedAllowance& a : FAllowances) {
    const TeiDecimal amount = a.Amount.Decimal();
    // The sign is dropped because documents print deductions both as 10.00 and as -10.00; IsCharge
    // alone decides which of the two totals an entry counts in.
    if (!a.IsCharge && amount.HasValue()) total = total + amount.Abs();
  }
  return total.Round(2);
}

TeiDecimal TeiExtractedInvoice::ComputedChargeTotal() const
{
  TeiDecimal total = TeiDecimal::Zero();
  for (const TeiExtractedAllowance& a : FAllowances) {
    const TeiDecimal amount = a.Amount.Decimal();
    if (a.IsCharge && amount.HasValue()) total = total + amount.Abs();
  }
  return total.Round(2);
}

TeiDecimal TeiExtractedInvoice::ComputedNetTotal() const
{
  // For example, lines of 100.00, an allowance of 10.00 and a charge of 5.00 give 95.00.
  return (ComputedLineTotal() - ComputedAllowanceTotal() + ComputedChargeTotal()).Round(2);
}

TeiDecimal TeiExtractedInvoice::ComputedTaxTotal() const
{
  // One base per rate, keyed by the rate's shortest text so that 19 and 19.00 meet.
  QMap<QString, std::pair<TeiDecimal, TeiDecimal>> bases;  // key -> (first rate, base)
  const auto add = [&](const TeiDecimal& AAmount, const TeiDecimal& ARate) {
    // An amount without a rate adds nothing to the tax, although it still counts in the net total.
    if (AAmount.IsEmpty() || ARate.IsEmpty()) return;
    auto& entry = bases[ARate.ToString()];
    if (entry.first.IsEmpty()) entry.first = ARate;
    entry.second = entry.second + AAmount;
  };
  for (const auto& line : FLines) add(LineNet(*line), line->VatRate());
  for (const TeiExtractedAllowance& a : FAllowances) {
    const TeiDecimal amount = a.Amount.Decimal();
    if (amount.IsEmpty()) continue;
    // Allowances lower the base of their own rate and charges raise it. Lines of 100.00 at 19 and
    // 50.00 at 7 with an allowance of 10.00 at 19 give bases of 90.00 and 50.00, so the tax is
    // 17.10 + 3.50 = 20.60.
    add(a.IsCharge ? amount.Abs() : amount.Abs().Negate(), a.VatRate.Decimal());
  }
  TeiDecimal total = TeiDecimal::Zero();
  // Tax is rounded once per rate on the summed base, not per line, so many small lines do not pile
  // up rounding differences. Iterating a QMap yields its values, so rate and base are the stored
  // pair, not key and value.
  for (const auto& [rate, base] : bases) total = total + (base.Round(2) * rate).Divide(TeiDecimal::FromInt(100), 2);
  return total.Round(2);
}

TeiDecimal TeiExtractedInvoice::ComputedGrossTotal() const { return (ComputedNetTotal() + ComputedTaxTotal()).Round(2); }

// Prepaid is subtracted and rounding is added with its own sign: 119.00 gross, 19.00 prepaid and
// 0.02 rounding give 100.02. Either one is skipped when it is missing.
TeiDecimal TeiExtractedInvoice::ComputedPayable() const
{
  TeiDecimal payable = ComputedGrossTotal();
  const TeiDecimal prepaid = Fields[fkPrepaid].Decimal(), rounding = Fields[fkRounding].Decimal();
  if (prepaid.HasValue()) payable = payable - prepaid;
  if (rounding.HasValue()) payable = payable + rounding;
  return payable.Round(2);
}
