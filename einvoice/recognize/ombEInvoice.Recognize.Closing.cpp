// VAT exemption, supplier memory and the closing checks.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/recognize/ombEInvoice.Calibration.h"
#include "einvoice/recognize/ombEInvoice.Features.h"
#include "einvoice/recognize/ombEInvoice.Recognize.Labels.h"
#include "einvoice/recognize/ombEInvoice.Recognize.Text.h"
#include "einvoice/recognize/ombEInvoice.SupplierMemory.h"
#include "platform/regex/FvRegex.h"

#include <QDate>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

// Up to 40 characters may stand between the number and the law, as in "§ 19 Abs. 1 UStG". The word
// boundary keeps "§ 190" out.
FV_REGEX(ReSmallBusiness, u"(?i)(\u00A7|par\\.?|paragraph)\\s*19\\b.{0,40}UStG")
FV_REGEX(ReSmallBusinessNormalised, u"\\b19 ustg\\b")
FV_REGEX(ReReverseCharge, u"(?i)\u00A7\\s*13\\s*b\\b.{0,20}UStG")


// The exemption category a line's wording gives; empty when none.
QString ExemptionCategory(const QString& ARaw) {
  // Keywords are looked up in the normalised text, the two paragraph patterns with the section
  // sign in the raw line. The first hit wins, so a line naming both § 19 UStG and reverse charge
  // gives "E".
  const QString n = EiNormalizeLabel(ARaw, false);
  if (n.contains(u"kleinunternehmer") || ReSmallBusiness().Contains(ARaw)) return QStringLiteral("E");
  if (ReSmallBusinessNormalised().Contains(n)) return QStringLiteral("E");
  if (n.contains(u"reverse charge") || n.contains(u"steuerschuldnerschaft des leistungsempfaengers") ||
      ReReverseCharge().Contains(ARaw))
    return QStringLiteral("AE");
  if (n.contains(u"innergemeinschaftliche lieferung") || n.contains(u"intra community")) return QStringLiteral("K");
  if (n.contains(u"steuerfreie ausfuhr") || n.contains(u"ausfuhrlieferung") || n.contains(u"export delivery"))
    return QStringLiteral("G");
  if (n.contains(u"nicht steuerbar")) return QStringLiteral("O");
  return {};
}

// The text as a pattern that matches it literally.
QString RegexEscape(const QString& AText) {
  QString out;
  for (const QChar c : AText) {
    // Letters and digits must stay bare, since a backslash could give them a special meaning.
    // "RE-20/5" becomes "RE\-20\/5".
    if (c.unicode() < 128 && !c.isLetterOrNumber() && c != u' ') out += u'\\';
    out += c;
  }
  return out;
}

// Rounds to the nearest integer, halves to the even neighbour.
int RoundEven(double AValue) { return int(std::nearbyint(AValue)); }

}  // namespace

void TRecognizer::RecognizeVatExemption() {
  // A category found earlier is kept, together with its reason.
  if (!FInv->VatCategory.isEmpty()) return;
  const auto& pages = FLayout->Pages();
  for (size_t p = 0; p < std::min<size_t>(2, pages.size()); ++p)
    for (const auto& line : pages[p]->Lines()) {
      // An item's wording must not decide the category of the whole invoice.
      if (IsTableLine(line.get())) continue;
      const QString category = ExemptionCategory(line->Text);
      if (category.isEmpty()) continue;
      // The first matching line on the first two pages settles both category and reason.
      FInv->VatCategory = category;
      FInv->VatExemptionReason = line->Text.trimmed().left(250);
      return;
    }
}

// Locked and manual fields stay as they are. A recognised value equal to memory rises to at least
// 90, and an unset field is filled at 85. A differing value gives way only if it is no identifier
// and its confidence is below 70: a name read at 60 is replaced, a VAT id read at 60 stays.
void TRecognizer::SupplierField(TeiFieldKey AKey, const QString& AValue, bool AIdentifier) {
  if (AValue.isEmpty() || IsLocked(AKey)) return;
  TeiField& field = FInv->Fields[AKey];
  if (field.State == fsManual) return;
  if (field.State == fsRecognized && field.Value.trimmed().compare(AValue, Qt::CaseInsensitive) == 0) {
    field.Confidence = std::max(field.Confidence, 90);
    return;
  }
  if (field.State == fsUnset || (!AIdentifier && field.Confidence < 70))
    FInv->SetRecognized(AKey, AValue, EiNoSource(), QString(), QStringLiteral("supplier"), 85);
}

void TRecognizer::ApplySupplierMemory() {
  if (!EiSupplierStorage()) return;
  TeiSupplierInfo info;
  // The lookup goes by the VAT id and IBAN recognised so far, so both must be read before this
  // step.
  if (!EiFindSupplier(FInv->Get(fkSellerVatId), FInv->Get(fkIban), info)) return;
  // If we are the buyer, an entry with one of our own names cannot be the seller.
  if (FOwnIsBuyer && EiHasOwnPartyName(info.Name)) return;
  SupplierField(fkSellerName, info.Name, false);
  SupplierField(fkSellerStreet, info.Street, false);
  SupplierField(fkSellerPostCode, info.PostCode, false);
  SupplierField(fkSellerCity, info.City, false);
  SupplierField(fkSellerCountry, info.Country, false);
  SupplierField(fkSellerVatId, info.VatId, true);
  SupplierField(fkSellerTaxNumber, info.TaxNumber, true);
  SupplierField(fkSellerEmail, info.Email, true);
  SupplierField(fkSellerPhone, info.Phone, true);
  SupplierField(fkIban, info.Iban, true);
  SupplierField(fkBic, info.Bic, true);
  const QString issue = FInv->Get(fkIssueDate);
  const double issueDate = EiIsoToDate(issue);
  // Remembered terms count only when the invoice gave neither a due date nor payment terms. An
  // issue date of 2018-03-05 with 14 days gives 2018-03-19; 0 days gives the issue date itself,
  // and a negative number means no terms.
  if (info.TermsDays >= 0 && IsUnset(fkDueDate) && IsUnset(fkPaymentTerms) && !IsLocked(fkDueDate) && issueDate > 0)
    FInv->SetRecognized(fkDueDate, EiDateToIso(issueDate + info.TermsDays), EiNoSource(), QString(),
                        QStringLiteral("supplier-terms"), 60);
}

// Lowers confidences or clears fields, and touches recognised values only. The order matters: the
// IBAN is settled before the BIC is compared with it, and the date checks come last because they
// need an issue date.
void TRecognizer::CheckPlausibility() {
  auto& f = FInv->Fields;
  // Takes the smaller of the two, so a cap cannot raise a confidence.
  const auto cap = [&](TeiFieldKey AKey, int ALimit) { f[AKey].Confidence = std::min(f[AKey].Confidence, ALimit); };
  const auto recognised = [&](TeiFieldKey AKey) { return f[AKey].State == fsRecognized; };
  for (const TeiFieldKey key : {fkSellerVatId, fkBuyerVatId})
    if (recognised(key) && (!EiVatIdCheckOk(f[key].Value) || EiIsOddVatId(f[key].Value))) cap(key, 45);
  // An IBAN from the buyer's bank line would send the payment to the wrong account, so it is
  // cleared, and a recognised BIC goes with it.
  if (recognised(fkIban) && !IsLocked(fkIban) && EiIsBuyerBankLine(f[fkIban].SourceText)) {
    f[fkIban] = TeiField::Unset();
    if (recognised(fkBic) && !IsLocked(fkBic)) f[fkBic] = TeiField::Unset();
  }
  // Copied after the step above; a cleared IBAN is then too short and skips the comparison.
  const QString iban = f[fkIban].Value, bic = f[fkBic].Value;
  // Characters 5 and 6 of a BIC are its country, as are the first two of an IBAN. "ABCDDEFF" fits
  // an IBAN starting with DE, but is capped beside one starting with AT.
  if (iban.size() >= 2 && bic.size() >= 6 && recognised(fkBic) &&
      bic.mid(4, 2).compare(iban.left(2), Qt::CaseInsensitive) != 0)
    cap(fkBic, 45);
  const double issue = EiIsoToDate(f[fkIssueDate].Value);
  // The checks below measure against the issue date and are left out without one.
  if (issue <= 0) return;
  if (recognised(fkIssueDate)) {
    const double latest = EiIsoToDate(QDate::currentDate().toString(Qt::ISODate)) + 45;
    // An issue date may lie up to 45 days ahead of today; later ones, and years before 1990, are
    // doubtful.
    if (issue > latest || f[fkIssueDate].Value.trimmed().left(4).toInt() < 1990) cap(fkIssueDate, 35);
  }
  if (recognised(fkDueDate) && !IsLocked(fkDueDate)) {
    const double due = EiIsoToDate(f[fkDueDate].Value);
    // A date printed under a due-date label is the invoice's own word, however odd; one derived
    // from terms or memory before the issue date is a misreading.
    if (due > 0 && due < issue) {
      if (f[fkDueDate].Rule.startsWith(u"label-"))
        cap(fkDueDate, 40);
      else
        f[fkDueDate] = TeiField::Unset();
    }
  }
  if (recognised(fkDeliveryDate)) {
    const double delivery = EiIsoToDate(f[fkDeliveryDate].Value);
    // Counts in both directions, as a delivery may come before or after the invoice.
    if (delivery > 0 && std::abs(delivery - issue) > 400) cap(fkDeliveryDate, 40);
  }
}

void TRecognizer::ConfirmNumber() {
  if (IsLocked(fkNumber)) return;
  TeiField& number = FInv->Fields[fkNumber];
  if (number.State != fsRecognized) return;
  const QString numberKey = EiNumberKey(number.Value);
  // A key of three characters or fewer turns up by chance too easily to confirm anything.
  if (numberKey.size() <= 3) return;
  const QString fileKey = FLayout->FileName.isEmpty() ? QString() : EiNumberKey(QFileInfo(FLayout->FileName).completeBaseName());
  const int before = number.Confidence;
  // A hit in the file name gives a value from 85 to 97: 50 becomes 85, and 80 becomes 97.
  if (!fileKey.isEmpty() && fileKey.contains(numberKey)) number.Confidence = std::clamp(before + 20, 85, 97);
  // The number must stand alone: 4711 is not confirmed by 47112.
  const TFvRegex re(QStringLiteral("(?<![A-Za-z0-9])") + RegexEscape(number.Value.trimmed()) +
                    QStringLiteral("(?![A-Za-z0-9])"));
  const bool hasSource = number.Source.Page >= 0;
  int others = 0;
  for (const TeiTextLine* line : FLayout->AllLines()) {
    // The line the number was read from is no second witness.
    if (hasSource && line->Page == number.Source.Page && line->R.Intersects(number.Source.R)) continue;
    if (re.Contains(line->Text)) ++others;
  }
  if (others > 0) number.Confidence = std::max(number.Confidence, std::min(before + 12, 90));
}

void TRecognizer::DampOcrConfidence() {
  if (!FLayout->FromOcr || FLayout->OcrQuality >= 0.85) return;
  // A quality of 0.68 gives the factor 0.8, so a confidence of 90 drops to 72. The factor does not
  // fall below 0.5.
  const double factor = std::max(0.5, FLayout->OcrQuality / 0.85);
  for (int k = 0; k < kEiFieldKeyCount; ++k) {
    TeiField& field = FInv->Fields[size_t(k)];
    if (field.State == fsRecognized && !IsLocked(TeiFieldKey(k))) field.Confidence = RoundEven(field.Confidence * factor);
  }
}

void TRecognizer::FinishExtraction() {
  for (const auto& line : FInv->Lines())
    if (!line->Fields[lkDescription].IsSet() && line->Note.isEmpty())
      line->Note = QStringLiteral("keine Bezeichnung erkannt");
  FInv->NeedsOcr = !FLayout->HasText();
  if (FInv->NeedsOcr) FInv->TextSource = tsNone;
  FInv->PageCount = int32_t(FLayout->Pages().size());
  // Maps the confidences as they stand now, so later changes to them would go uncalibrated and a
  // second run would calibrate twice.
  if (EiCalibrationLoaded())
    for (int k = 0; k < kEiFieldKeyCount; ++k) {
      TeiField& field = FInv->Fields[size_t(k)];
      if (field.State == fsRecognized && !IsLocked(TeiFieldKey(k)))
        field.Confidence = EiCalibratedConfidence(TeiFieldKey(k), field.Confidence);
    }
  // Strips separators left over from address lines: "Musterstr. 5, " becomes "Musterstr. 5".
  for (const TeiFieldKey key :
       {fkSellerName, fkBuyerName, fkSellerStreet, fkBuyerStreet, fkSellerCity, fkBuyerCity, fkSellerContact}) {
    TeiField& field = FInv->Fields[key];
    if (field.State != fsRecognized || field.Value.isEmpty()) continue;
    qsizetype end = field.Value.size();
    while (end > 0 && (field.Value[end - 1] == u',' || field.Value[end - 1] == u';' || field.Value[end - 1] == u' ')) --end;
    field.Value.truncate(end);
  }
}
