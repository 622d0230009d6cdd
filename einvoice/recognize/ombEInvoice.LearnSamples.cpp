// Learning samples of a confirmed capture.

#include "einvoice/recognize/ombEInvoice.LearnSamples.h"

#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "platform/regex/FvRegex.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A recognizer that runs only the steps the samples need and lends their results.
class TSampleRecognizer : public TRecognizer {
public:
  // The steps get an empty capture of their own to work on, so the confirmed capture plays no part
  // in what they find.
  explicit TSampleRecognizer(const TeiDocumentLayout& ALayout) : TRecognizer(&ALayout, nullptr, nullptr, nullptr) {
    FInv = std::make_unique<TeiExtractedInvoice>();
  }
  // Call this before asking for the table header, the cells or InTable, which rest on its results.
  void RunTableStep() {
    DetectLanguage();
    RecognizeTable();
  }
  void RunBlocks() { BuildBlocks(); }
  const std::vector<TBlock>& Blocks() const { return FBlocks; }
  // May be null after the table step; EiColumnSamples tests for that before it uses the cells.
  const TeiTextLine* TableHeader() const { return FTableHeader; }
  const std::vector<THeaderCell>& TableCells() const { return FTableCells; }
  bool InTable(const TeiTextLine* ALine) const { return IsTableLine(ALine); }
  static QString ClassName(TeiColumnRole ARole) { return ColumnClassName(ARole); }
  std::vector<QStringList> Samples(const TeiTextLine& AHeader, const std::vector<THeaderCell>& ACells) const {
    return ColumnSamples(AHeader, ACells);
  }
  static double Height(const TeiTextLine& ALine) { return LineHeight(ALine); }
};








// A party region: the union of the sources of the first listed key's page.
struct TRegion {
  int Page = -1;
  TeiRect R;
};

// The first key that is set and placed fixes the page, so the order of AKeys matters. With the
// name on page 0 and the street on page 1, the region is the name's alone. Page stays -1 when no
// key has a place.
TRegion RegionOf(const TeiExtractedInvoice& AInv, std::initializer_list<TeiFieldKey> AKeys) {
  TRegion r;
  for (const TeiFieldKey key : AKeys) {
    const TeiField& f = AInv.Fields[key];
    if (!f.IsSet() || !f.Source.HasValue()) continue;
    if (r.Page < 0) {
      r.Page = f.Source.Page;
      r.R = f.Source.R;
    } else if (f.Source.Page == r.Page) {
      r.R = r.R.Union(f.Source.R);
    }
  }
  return r;
}

// The share is taken of the region, not of the block, so a large block around a small address
// still matches. A region of 100 x 40 points needs an overlap of 2000.
bool HalfCovers(const TeiRect& ABlock, const TeiRect& ARegion) {
  // An empty region would turn the test below into 0 >= 0 and claim blocks that do not touch it.
  if (ARegion.Width() <= 0 || ARegion.Height() <= 0) return false;
  return ABlock.OverlapX(ARegion) * ABlock.OverlapY(ARegion) >= 0.5 * ARegion.Width() * ARegion.Height();
}

// Negative sides count as 0, so an inverted rectangle has no area.
double Area(const TeiRect& R) { return std::max(0.0, R.Width()) * std::max(0.0, R.Height()); }

// Common entry test of the three sample builders; they return an empty list when it fails.
bool Usable(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction) {
  return ALayout && AExtraction && !ALayout->Pages().empty() && ALayout->HasText();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Feature stand-ins: the learner features topic brings the full extractors; these are the one
// place to point at them.

// ---------------------------------------------------------------------------------------------
// Samples

std::vector<TeiLearnSample> EiPartySamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction) {
  std::vector<TeiLearnSample> out;
  if (!Usable(ALayout, AExtraction)) return out;
  const TRegion seller = RegionOf(*AExtraction, {fkSellerName, fkSellerStreet, fkSellerPostCode, fkSellerCity});
  const TRegion buyer = RegionOf(*AExtraction, {fkBuyerName, fkBuyerStreet, fkBuyerPostCode, fkBuyerCity});
  // With neither party placed, each block would be labelled "sonst" and the real addresses would
  // be taught as something else.
  if (seller.Page < 0 && buyer.Page < 0) return out;
  TSampleRecognizer rec(*ALayout);
  rec.RunTableStep();
  rec.RunBlocks();
  const TeiPageLayout& first = *ALayout->Pages().front();
  for (const TRecognizer::TBlock& block : rec.Blocks()) {
    // Only blocks of the first page become samples, which is why that page's size serves for all
    // of them.
    if (block.Page != 0) continue;
    TeiLearnSample s;
    s.Features = EiBlockFeatures(rec.LearnBlockOf(block), first.Width, first.Height, ALayout->MedianFontSize());
    // The seller is tested first, so a block that covers half of both regions counts as the
    // seller's.
    if (seller.Page == block.Page && HalfCovers(block.R, seller.R))
      s.ClassName = u"verkaeufer"_s;
    else if (buyer.Page == block.Page && HalfCovers(block.R, buyer.R))
      s.ClassName = u"kaeufer"_s;
    else
      s.ClassName = u"sonst"_s;
    out.push_back(std::move(s));
  }
  return out;
}

namespace {

// The pairs point into the layout and are valid only as long as it lives. The table step must have
// run on ARec, or table lines could not be told apart.
std::vector<std::pair<const TeiTextLine*, int>> FieldSegments(const TeiDocumentLayout& ALayout,
                                                              const TSampleRecognizer& ARec) {
  std::vector<std::pair<const TeiTextLine*, int>> out;
  for (const auto& page : ALayout.Pages()) {
    // Page indexes start at 0, so this takes the first two pages.
    if (page->Index > 1) break;
    for (const auto& line : page->Lines()) {
      if (ARec.InTable(line.get())) continue;
      for (size_t i = 0; i < line->Segments.size(); ++i)
        if (EiHasDigit(line->Segments[i].Text)) out.push_back({line.get(), int(i)});
    }
  }
  return out;
}

}  // namespace

// Runs the same table step and the same selection as EiFieldSamples, so pair n belongs to sample n
// whenever that function returns samples. Change the selection in FieldSegments, not here, to keep
// the two in step.
std::vector<std::pair<const TeiTextLine*, int>> EiFieldSampleSegments(const TeiDocumentLayout* ALayout) {
  if (!ALayout || ALayout->Pages().empty() || !ALayout->HasText()) return {};
  TSampleRecognizer rec(*ALayout);
  rec.RunTableStep();
  return FieldSegments(*ALayout, rec);
}

std::vector<TeiLearnSample> EiFieldSamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction) {
  std::vector<TeiLearnSample> out;
  if (!Usable(ALayout, AExtraction)) return out;
  const auto& keys = EiLearnedFieldKeys();
  // Without one placed field there is nothing to label, and the whole page would be taught as
  // "sonst".
  const bool placed = std::any_of(keys.begin(), keys.end(), [&](TeiFieldKey k) {
    const TeiField& f = AExtraction->Fields[k];
    return f.IsSet() && f.Source.HasValue();
  });
  if (!placed) return out;
  TSampleRecognizer rec(*ALayout);
  rec.RunTableStep();
  for (const auto& [line, index] : FieldSegments(*ALayout, rec)) {
    const TeiRect g = line->Segments[size_t(index)].R;
    TeiLearnSample s;
    s.ClassName = u"sonst"_s;
    for (const TeiFieldKey key : keys) {
      const TeiField& f = AExtraction->Fields[key];
      if (!f.IsSet() || f.Source.Page != line->Page) continue;
      const double overlap = std::max(0.0, g.OverlapX(f.Source.R)) * std::max(0.0, g.OverlapY(f.Source.R));
      // Measured against the smaller rectangle, so a single word's place matches the wide segment
      // around it. For a segment of 200 x 10 and a source of 40 x 10, an overlap of 200 is enough.
      // The test for more than 0 keeps empty rectangles from matching.
      if (overlap > 0 && overlap >= 0.5 * std::min(Area(g), Area(f.Source.R))) {
        s.ClassName = EiFieldClassName(key);
        // If several fields lie in one segment, the first in key order names it.
        break;
      }
    }
    const TeiPageLayout& page = *ALayout->Pages()[size_t(line->Page)];
    s.Features = EiSegmentFeatures(rec.LearnSegmentOf(*line, index), page.Width, page.Height,
                                         ALayout->MedianFontSize());
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<TeiLearnSample> EiColumnSamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction,
                                            bool AAugment) {
  std::vector<TeiLearnSample> out;
  if (!Usable(ALayout, AExtraction) || AExtraction->Lines().empty()) return out;
  TSampleRecognizer rec(*ALayout);
  rec.RunTableStep();
  const TeiTextLine* header = rec.TableHeader();
  const auto& cells = rec.TableCells();
  if (!header || cells.size() < 2) return out;
  const std::vector<QStringList> texts = rec.Samples(*header, cells);
  // At least 1, since the column starts are divided by it below.
  const double span = std::max(1.0, cells.back().R.Right - cells.front().R.Left);
  for (size_t c = 0; c < cells.size(); ++c) {
    // Columns meet halfway between neighbouring header cells: cells at 50..100 and 140..200 share
    // the border 120. The lower border belongs to the column and the upper one does not, so a
    // value votes for one column at most. The last column is open to the right.
    const double from = c == 0 ? 0 : (cells[c - 1].R.Right + cells[c].R.Left) / 2;
    const double to = c + 1 == cells.size() ? 1e300 : (cells[c].R.Right + cells[c + 1].R.Left) / 2;
    std::array<int, TRecognizer::kColumnRoleCount> votes{};
    for (const auto& line : AExtraction->Lines())
      for (int k = 0; k < kEiLineKeyCount; ++k) {
        const TeiField& f = line->Fields[size_t(k)];
        const TeiColumnRole role = EiColumnRoleOfLineKey(TeiLineKey(k));
        // Values on other pages do not vote, because the borders come from the header of this
        // page.
        if (!f.IsSet() || f.Source.Page != header->Page || role == crNone) continue;
        const double x = f.Source.R.CenterX();
        if (x >= from && x < to) ++votes[role];
      }
    int role = 0;
    // Only a higher count replaces the leader, so a tie goes to the lower role number.
    for (int r = 1; r < TRecognizer::kColumnRoleCount; ++r)
      if (votes[size_t(r)] > votes[size_t(role)]) role = r;
    if (votes[size_t(role)] == 0) {
      // A column without a confirmed value is taught as ignored only if its texts hold a digit; a
      // column of plain words gives no sample.
      if (std::none_of(texts[c].begin(), texts[c].end(), [](const QString& t) { return EiHasDigit(t); })) continue;
      role = crIgnore;
    }
    const double x = (cells[c].R.Left - cells.front().R.Left) / span;
    const bool last = c + 1 == cells.size();
    const QString cls = rec.ClassName(TeiColumnRole(role));
    out.push_back({EiColumnFeatures(cells[c].Text, texts[c], x, last), cls});
    if (!AAugment) continue;
    out.push_back({EiColumnFeatures(QString(), texts[c], x, last), cls});
    // With two texts or fewer this would merely repeat the first sample.
    if (texts[c].size() >= 3) out.push_back({EiColumnFeatures(cells[c].Text, texts[c].mid(0, 2), x, last), cls});
  }
  return out;
}
