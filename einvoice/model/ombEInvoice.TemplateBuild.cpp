// Supplier templates learned from a confirmed capture.

#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/model/ombEInvoice.Template.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Learns a supplier template from one confirmed capture: EiTemplateFromExtraction turns the
// identifiers and characteristic lines into markers, then each located field into a rule, then the
// line items into columns and a table top. Markers are gathered first because the seller line and
// long lines go through EiAddMarkerOnce and share one limit. Labels come from EiFindFieldLabel,
// which searches the page around a value and returns text normalised the way EiMatchTemplate later
// compares it. PageOf raises for a page the layout lacks, whereas OnLayout lets fields and cells
// with such a source be skipped.
const TeiPageLayout& PageOf(const TeiDocumentLayout& ALayout, int APage)
{
  if (APage < 0 || size_t(APage) >= ALayout.Pages().size())
    throw Exception(QStringLiteral("Seite %1 gibt es im Layout nicht.").arg(APage + 1));
  return *ALayout.Pages()[size_t(APage)];
}

bool OnLayout(const TeiDocumentLayout& ALayout, const TeiFieldSource& ASource)
{
  // HasValue is tested first; a negative page would turn into a huge size_t and fail the
  // comparison as well.
  return ASource.HasValue() && size_t(ASource.Page) < ALayout.Pages().size();
}

}  // namespace

bool EiIsLabelCandidate(const QString& AText)
{
  if (AText.trimmed().isEmpty()) return false;
  return std::none_of(AText.begin(), AText.end(), [](QChar C) { return C >= u'0' && C <= u'9'; });
}

bool EiIsKnownLabel(const QString& AText)
{
  // Table entries are compared as they stand, so they must already be in this normalised form to
  // be found.
  const QString n = EiNormalizeLabel(AText, false);
  for (const TeiLabel& l : EiFieldLabels())
    if (l.Text == n) return true;
  for (const TeiTotalLabel& l : EiTotalLabels())
    if (l.Text == n) return true;
  return false;
}

void EiAddMarkerOnce(TeiTemplate& ATemplate, const TeiTemplateMarker& AMarker)
{
  // Page and rectangle do not count, so the position of the first marker stays.
  for (const TeiTemplateMarker& m : ATemplate.Markers())
    if (m.Kind == AMarker.Kind && m.Value == AMarker.Value) return;
  ATemplate.Markers().push_back(AMarker);
}

QString EiFindFieldLabel(const TeiDocumentLayout& ALayout, int APage, const TeiRect& AValue)
{
  const TeiPageLayout& page = PageOf(ALayout, APage);
  TeiRect box = AValue;
  // Page coordinates rise upwards, so raising Top extends the search above the value, by at least
  // 15 units (2.5 * 6) even where the median font is tiny.
  box.Left -= 0.4 * page.Width;
  box.Top += 2.5 * std::max(ALayout.MedianFontSize(), 6.0);
  const TeiSegment* best = nullptr;
  double bestScore = 0;
  for (const TeiTextLine* line : page.LinesIn(box))
    for (const TeiSegment& seg : line->Segments) {
      // A segment covering over half the value's width on the same row is the value itself, which
      // may be digit-free text and would otherwise pass as its own label.
      const bool isValue = seg.R.Intersects(AValue) && seg.R.OverlapX(AValue) > AValue.Width() / 2 &&
                           std::abs(seg.R.CenterY() - AValue.CenterY()) < AValue.Height() / 2;
      if (isValue || seg.R.Right > AValue.Right + 2 || !EiIsLabelCandidate(seg.Text)) continue;
      QString text = seg.Text;
      while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
      // Text without a closing colon counts only if the label tables know it, which keeps ordinary
      // words near the value out.
      if (!text.endsWith(u':') && !EiIsKnownLabel(seg.Text)) continue;
      // Vertical distance weighs three times the horizontal gap. A label on the same row ending 60
      // units to the left scores 60; one 15 units above with no gap scores 45 and wins. On a tie
      // the earlier segment stays.
      const double score = 3 * std::abs(seg.R.CenterY() - AValue.CenterY()) + std::max(0.0, AValue.Left - seg.R.Right);
      if (!best || score < bestScore) {
        best = &seg;
        bestScore = score;
      }
    }
  return best ? EiNormalizeLabel(best->Text, false) : QString();
}

std::unique_ptr<TeiTemplate> EiTemplateFromExtraction(const TeiExtractedInvoice& AInvoice, const TeiDocumentLayout& ALayout,
                                                      const QString& AName)
{
  auto t = std::make_unique<TeiTemplate>();
  t->Name = AName;
  t->DecimalComma = AInvoice.DecimalComma;
  t->Language = AInvoice.Language;
  t->DocumentType = AInvoice.Fields[fkDocumentType].IsSet() ? AInvoice.Get(fkDocumentType) : QString();
  t->VatCategory = AInvoice.VatCategory;
  t->VatExemptionReason = AInvoice.VatExemptionReason;

  for (const TeiFieldKey key : {fkSellerVatId, fkIban}) {
    const TeiField& f = AInvoice.Fields[key];
    if (!f.IsSet() || f.Value.isEmpty()) continue;
    TeiTemplateMarker m;
    m.Kind = key == fkSellerVatId ? mkVatId : mkIban;
    m.Value = QString(f.Value).remove(u' ');
    // A typed value without a source still becomes a marker, on page 0 with an empty rectangle;
    // matching by value needs no position.
    m.Page = std::max(0, f.Source.Page);
    if (f.Source.HasValue()) m.R = PageOf(ALayout, f.Source.Page).Normalize(f.Source.R);
    t->Markers().push_back(std::move(m));
  }

  const std::vector<TeiTextLine*> lines = ALayout.AllLines();
  const TeiField& seller = AInvoice.Fields[fkSellerName];
  if (seller.IsSet() && !seller.Value.isEmpty())
    for (const TeiTextLine* line : lines)
      if (line->Text.contains(seller.Value)) {
        // The whole line is stored, not just the name, because text markers are matched against
        // complete lines.
        EiAddMarkerOnce(*t, {mkText, line->Text, line->Page, PageOf(ALayout, line->Page).Normalize(line->R)});
        break;
      }

  if (!ALayout.Pages().empty()) {
    const TeiPageLayout& first = *ALayout.Pages().front();
    for (const TeiTextLine* line : lines) {
      if (line->Page != 0 || line->Text.size() <= 24) continue;
      // Only repeated lines or lines in the lowest 12 percent of the first page qualify, as these
      // tend to carry fixed supplier details.
      if (!line->Repeated && !(line->R.Top < 0.12 * first.Height)) continue;
      // The limit covers all markers: with VAT id, IBAN and seller line present, at most two more
      // are added.
      if (t->Markers().size() >= 5) break;
      EiAddMarkerOnce(*t, {mkText, line->Text, 0, first.Normalize(line->R)});
    }
  }

  for (int k = 0; k < kEiFieldKeyCount; ++k) {
    const TeiField& f = AInvoice.Fields[size_t(k)];
    if (!OnLayout(ALayout, f.Source) || f.Value.isEmpty()) continue;
    const TeiPageLayout& page = PageOf(ALayout, f.Source.Page);
    // The label may be empty; such a rule keeps its region but does not count when labels are
    // matched.
    t->Rules().push_back({TeiFieldKey(k), true, EiFindFieldLabel(ALayout, f.Source.Page, f.Source.R), f.Source.Page, page.Normalize(f.Source.R)});
  }

  std::map<int, TeiRect> boxes;
  double tableTop = -1;
  int tablePage = 0;
  for (const auto& line : AInvoice.Lines()) {
    if (line->Source.HasValue() && tableTop < 0) {
      tablePage = line->Source.Page;
      // Normalised y counts from the top of the page, so Bottom is the smaller number and the
      // upper edge of the first located line item.
      tableTop = PageOf(ALayout, tablePage).Normalize(line->Source.R).Bottom;
    }
    for (int k = 0; k < kEiLineKeyCount; ++k) {
      const TeiFieldSource& s = line->Fields[size_t(k)].Source;
      if (!OnLayout(ALayout, s)) continue;
      const TeiRect r = PageOf(ALayout, s.Page).Normalize(s.R);
      const auto it = boxes.find(k);
      // Normalised boxes can be merged across pages; each column grows to hold its widest cell.
      if (it == boxes.end()) boxes.emplace(k, r);
      else it->second = it->second.Union(r);
    }
  }
  // A unit printed inside the quantity column is no column of its own.
  if (boxes.count(lkUnit) && boxes.count(lkQuantity)) {
    const TeiRect &u = boxes[lkUnit], &q = boxes[lkQuantity];
    // Example: unit 0.30 to 0.34 and quantity 0.25 to 0.33 overlap by 0.03, more than half of
    // 0.04, so the unit is dropped.
    if (std::min(u.Right, q.Right) - std::max(u.Left, q.Left) > u.Width() / 2) boxes.erase(lkUnit);
  }
  for (const auto& [key, box] : boxes) t->Columns().push_back({TeiLineKey(key), box.Left - 0.01, box.Right + 0.01});
  auto& cols = t->Columns();
  if (cols.size() >= 2) {
    std::sort(cols.begin(), cols.end(), [](const TeiTemplateColumn& A, const TeiTemplateColumn& B) { return A.XFrom < B.XFrom; });
    // Needs the sorted order. Neighbours with a gap meet in its middle: ends of 0.20 and 0.26 both
    // become 0.23, so no text falls between columns. Overlapping columns stay as they are.
    for (size_t j = 0; j + 1 < cols.size(); ++j)
      if (cols[j + 1].XFrom > cols[j].XTo) cols[j].XTo = cols[j + 1].XFrom = (cols[j].XTo + cols[j + 1].XFrom) / 2;
    cols.front().XFrom = std::max(0.0, cols.front().XFrom - 0.02);
    cols.back().XTo = std::min(1.0, cols.back().XTo + 0.02);
  }
  t->TableTop = tableTop;
  t->TablePage = tablePage;
  const TeiFieldSource& net = AInvoice.Fields[fkNetTotal].Source;
  if (net.HasValue()) t->TableBottomLabel = EiFindFieldLabel(ALayout, net.Page, net.R);
  return t;
}
