// Applying a supplier template: its field rules, header data and table columns.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Features.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Cuts from the end only: "Hauptstr. 5 ,;" becomes "Hauptstr. 5", commas inside the text stay, and
// a text made of separators alone comes back empty.
QString WithoutTrailingSeparators(QString AText) {
  while (!AText.isEmpty() && (AText.endsWith(u',') || AText.endsWith(u';') || AText.endsWith(u' ')))
    AText.chop(1);
  return AText;
}

}  // namespace

// A base quantity and a charge have no column of their own and come out as crNone, as does a key
// outside the list. ApplyTemplateColumns still keeps such a column with its bounds.
TeiColumnRole EiColumnRoleOfLineKey(TeiLineKey AKey) {
  switch (AKey) {
    case lkPosition: return crPosition;
    case lkDescription: return crDescription;
    case lkQuantity: return crQuantity;
    case lkUnit: return crUnit;
    case lkUnitPrice: return crUnitPrice;
    case lkDiscount: return crDiscount;
    case lkVatRate: return crVat;
    case lkNetAmount: return crAmount;
    case lkBaseQuantity:
    case lkCharge: break;
  }
  return crNone;
}

// Fills and locks the fields the template has regions for. It stores the match in FTemplateMatch,
// which ApplyTemplateColumns asks again, so this must run first. When the template does not apply,
// the invoice stays as it was.
void TRecognizer::ApplyTemplateRules() {
  FTemplateMatch = EiMatchTemplate(*FTemplate, *FLayout);
  if (!FTemplateMatch.Applicable) return;

  FInv->TemplateId = FTemplate->Id;
  FInv->TemplateName = FTemplate->Name;
  if (!FTemplate->VatCategory.isEmpty()) {
    FInv->VatCategory = FTemplate->VatCategory;
    FInv->VatExemptionReason = FTemplate->VatExemptionReason;
  }
  // Set before the rules and kept for later steps: the totals code parses its amounts with FStyle.
  FStyle = FTemplate->DecimalComma ? dsComma : dsPoint;
  FInv->DecimalComma = FTemplate->DecimalComma;
  FUsDates = FTemplate->UsDates;

  const auto& pages = FLayout->Pages();
  for (const TeiTemplateFieldRule& rule : FTemplate->Rules()) {
    if (!rule.Enabled || rule.Page < 0 || size_t(rule.Page) >= pages.size() || rule.Region.Left >= rule.Region.Right)
      continue;
    const TeiPageLayout& page = *pages[size_t(rule.Page)];
    // The rule's region is turned into page units, then widened a little so that words touching
    // its edge still count. Top is the larger value, as y grows upwards.
    TeiRect region = page.Denormalize(rule.Region);
    region.Left -= 2;
    region.Right += 2;
    region.Bottom -= 1;
    region.Top += 1;
    const QString text = page.TextIn(region);
    if (text.trimmed().isEmpty()) continue;
    const QString first = text.section(u"\r\n"_s, 0, 0).trimmed();
    QString value;
    switch (rule.Key) {
      case fkSellerCountry:
      case fkBuyerCountry:
        value = EiCountryCodeOfName(first);
        if (value.isEmpty()) value = EiCountryOfPostCodePrefix(first);
        // With neither a country name nor a post code prefix the rule is dropped and the field
        // stays unlocked for the other steps.
        if (value.isEmpty()) continue;
        break;
      case fkSellerPostCode:
      case fkSellerCity:
      case fkBuyerPostCode:
      case fkBuyerCity: {
        QString postCode, city;
        if (!EiParsePostCodeCity(first, postCode, city)) continue;
        value = (rule.Key == fkSellerPostCode || rule.Key == fkBuyerPostCode) ? postCode : city;
        break;
      }
      case fkPaymentTerms:
      case fkSellerName:
      case fkSellerStreet:
      case fkSellerContact:
      case fkBuyerName:
      case fkBuyerStreet:
        value = WithoutTrailingSeparators(first);
        break;
      default:
        if (!ParseFieldValue(rule.Key, first, value)) continue;
        break;
    }
    TeiRect source;
    bool any = false;
    // The source is the union of the words whose centres lie inside. The flag keeps an empty start
    // rectangle out of that union.
    for (const TeiTextLine* line : page.LinesIn(region)) {
      for (const TeiTextWord& word : line->Words) {
        if (!region.Contains(word.R.CenterX(), word.R.CenterY())) continue;
        source = any ? source.Union(word.R) : word.R;
        any = true;
      }
    }
    if (!any) source = region;
    FInv->SetRecognized(rule.Key, value, EiSource(rule.Page, source), first, u"template"_s, 90);
    // Later steps test this lock and leave the field alone.
    FLocked.set(rule.Key);
  }
}

// All or nothing: an early return leaves FColumns and FColumnsPreset as they were.
void TRecognizer::ApplyTemplateColumns() {
  if (!FTemplateMatch.Applicable || FTemplate->Columns().size() <= 1 || FTemplate->TableTop < 0) return;
  const double width = FLayout->Pages().empty() ? 0 : FLayout->Pages().front()->Width;
  std::vector<TColumn> columns;
  for (const TeiTemplateColumn& c : FTemplate->Columns()) {
    TColumn column;
    column.Role = EiColumnRoleOfLineKey(c.Key);
    // Template bounds are fractions of the first page's width.
    column.XFrom = c.XFrom * width;
    column.XTo = c.XTo * width;
    const bool numeric = column.Role == crQuantity || column.Role == crUnitPrice || column.Role == crDiscount ||
                         column.Role == crVat || column.Role == crAmount;
    // A number column this wide was learned from a broken table: trust none of them.
    if (numeric && c.XTo - c.XFrom > 0.22) return;
    columns.push_back(column);
  }
  // Runs backwards because erasing shifts the columns behind. With a quantity at 100..130, a unit
  // at 110..140 overlaps by 20, over half its width, so the quantity grows to 100..140; a unit at
  // 120..150 is dropped without widening it.
  for (size_t u = columns.size(); u-- > 0;) {
    if (columns[u].Role != crUnit) continue;
    for (size_t q = 0; q < columns.size(); ++q) {
      if (q == u || columns[q].Role != crQuantity) continue;
      const double overlap =
          std::min(columns[q].XTo, columns[u].XTo) - std::max(columns[q].XFrom, columns[u].XFrom);
      if (overlap <= 0.5) continue;
      if (overlap > 0.5 * (columns[u].XTo - columns[u].XFrom)) {
        columns[q].XFrom = std::min(columns[q].XFrom, columns[u].XFrom);
        columns[q].XTo = std::max(columns[q].XTo, columns[u].XTo);
      }
      columns.erase(columns.begin() + qsizetype(u));
      break;
    }
  }
  FColumns = std::move(columns);
  FColumnsPreset = true;
}
