// Page places for values typed by hand.

#include "einvoice/recognize/ombEInvoice.FieldSources.h"

#include "einvoice/recognize/ombEInvoice.Recognize.h"

using namespace Qt::StringLiterals;

namespace {

// A recognizer used only for its value parser, in the capture's decimal style.
class TSourceRecognizer : public TRecognizer {
public:
  // Only the layout is passed on; the other three collaborators stay null, so use this class for
  // parsing values, not for a full recognition run.
  TSourceRecognizer(const TeiDocumentLayout& ALayout, bool ADecimalComma)
      : TRecognizer(&ALayout, nullptr, nullptr, nullptr) {
    // The style comes from the capture because no recognition step runs here to work it out.
    FStyle = ADecimalComma ? dsComma : dsPoint;
  }
  TeiDecimalStyle Style() const { return FStyle; }
};

// APostCode is set on each call, also to false; the result is true for post code and city keys
// alike.
bool IsPostCodeOrCity(TeiFieldKey AKey, bool& APostCode) {
  APostCode = AKey == fkSellerPostCode || AKey == fkBuyerPostCode;
  return APostCode || AKey == fkSellerCity || AKey == fkBuyerCity;
}

bool IsParsedKey(TeiFieldKey AKey) {
  switch (AKey) {
    case fkIssueDate: case fkDeliveryDate: case fkPeriodStart: case fkPeriodEnd: case fkDueDate:
    case fkNetTotal: case fkAllowanceTotal: case fkChargeTotal: case fkTaxTotal: case fkGrossTotal:
    case fkPrepaid: case fkRounding: case fkPayable:
      return true;
    default:
      return false;
  }
}

// Gives 3 for a match, 2 for free text that merely contains the value and 0 for no match.
// ANormalValue must be the normalised form of AValue; it is used for free text alone.
int ScoreSegment(TSourceRecognizer& ARec, TeiFieldKey AKey, const QString& AText, const QString& AValue,
                 const QString& ANormalValue) {
  bool postCode = false;
  if (IsPostCodeOrCity(AKey, postCode)) {
    QString pc, city;
    // A segment that does not parse as post code and city scores 0, even if the wanted value
    // stands in it.
    if (!EiParsePostCodeCity(AText, pc, city)) return 0;
    if (postCode) return pc == AValue ? 3 : 0;
    return city.compare(AValue, Qt::CaseInsensitive) == 0 ? 3 : 0;
  }
  if (IsParsedKey(AKey)) {
    QString parsed;
    // The page text is parsed and then compared as a string with the stored value, so a date
    // printed in another notation can still match.
    return ARec.ParseFieldValue(AKey, AText, parsed) && parsed == AValue ? 3 : 0;
  }
  const QString n = EiNormalizeLabel(AText, false);
  if (n == ANormalValue) return 3;
  // Short values must match whole: "AG" would otherwise be found inside "Lagerstrasse".
  return ANormalValue.size() > 3 && n.contains(ANormalValue) ? 2 : 0;
}

}  // namespace

int EiFindFieldSources(const TeiDocumentLayout* ALayout, TeiExtractedInvoice* AExtraction) {
  if (!ALayout || !AExtraction) return 0;
  TSourceRecognizer rec(*ALayout, AExtraction->DecimalComma);
  int count = 0;
  for (int k = 0; k < kEiFieldKeyCount; ++k) {
    const auto key = TeiFieldKey(k);
    TeiField& field = AExtraction->Fields[size_t(k)];
    // A place that is already known is kept.
    if (field.Source.Page >= 0 || !field.IsSet() || field.Value.trimmed().isEmpty() || key == fkDocumentType ||
        key == fkCurrency || key == fkSellerCountry || key == fkBuyerCountry)
      continue;
    const QString v = field.Value.trimmed();
    const QString nv = EiNormalizeLabel(v, false);
    int best = 0, ties = 0, bestPage = -1;
    TeiRect bestRect;
    QString bestText;
    for (const auto& page : ALayout->Pages()) {
      if (page->Index > 2) break;
      for (const auto& line : page->Lines())
        for (const TeiSegment& seg : line->Segments) {
          const QString t = seg.Text.trimmed();
          if (t.isEmpty()) continue;
          const int score = ScoreSegment(rec, key, t, v, nv);
          if (score <= 0) continue;
          // A better score restarts the tie count, while an equal one keeps the earlier place.
          // Scores of 2, 2 and 3 end with best 3 and ties 1.
          if (score > best) {
            best = score;
            ties = 1;
            bestPage = page->Index;
            bestRect = seg.R;
            bestText = t;
          } else if (score == best) {
            ++ties;
          }
        }
    }
    if (best == 0) continue;
    // An invoice number, date or amount found equally well in two places stays without a source.
    // Names, streets and cities take the first of the best hits.
    if (ties > 1 && (key == fkNumber || IsParsedKey(key))) continue;
    field.Source = EiSource(bestPage, bestRect);
    field.SourceText = bestText;
    ++count;
  }

  for (const auto& holder : AExtraction->Lines()) {
    TeiExtractedLine& line = *holder;
    const int pageIndex = line.Source.Page;
    // The page number serves as an index below, so lines without a place or beyond the layout are
    // left out.
    if (pageIndex < 0 || pageIndex >= int(ALayout->Pages().size())) continue;
    const TeiPageLayout& page = *ALayout->Pages()[size_t(pageIndex)];
    const TeiRect region = line.Source.R;
    for (const TeiLineKey key : {lkQuantity, lkUnitPrice, lkNetAmount, lkVatRate, lkDiscount}) {
      TeiField& field = line.Fields[key];
      TeiDecimal want;
      if (field.Source.Page >= 0 || !field.IsSet() || !TeiDecimal::TryParse(field.Value, want)) continue;
      std::vector<const TeiTextWord*> found;
      for (const TeiTextLine* l : page.LinesIn(region))
        for (const TeiTextWord& w : l->Words) {
          // A text line may reach beyond the item's region; the centre test drops words that
          // belong to its surroundings.
          if (!region.Contains(w.R.CenterX(), w.R.CenterY())) continue;
          QString text = w.Text;
          if (text.endsWith(u'%')) text.chop(1);
          TeiDecimal value;
          // Numbers are compared, not spellings: "1.234,50" in comma style equals a stored
          // 1234.50.
          if (EiParseAmount(text, rec.Style(), value) && value == want) found.push_back(&w);
        }
      if (found.empty()) continue;
      // With quantity 1, unit price and net amount may both read 50,00. The first hit then goes to
      // the unit price and the last to the net amount.
      const TeiTextWord& w = key == lkNetAmount ? *found.back() : *found.front();
      field.Source = EiSource(pageIndex, w.R);
      field.SourceText = w.Text;
      ++count;
    }
  }
  return count;
}
