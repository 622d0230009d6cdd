// Building a document layout's lines, words and segments from positioned text pieces.

#include "einvoice/model/ombEInvoice.Layout.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// A line while its pieces are being gathered. Baseline is the mean over its pieces, whereas
// FontSize stays that of the first piece. Slot is the line's own entry in the baseline index, so
// exactly that entry can be replaced when the mean moves; multimap iterators survive changes to
// other entries.
struct TLineAcc {
  std::vector<const TeiTextItem*> Items;
  double Baseline = 0;
  double FontSize = 0;
  TeiRect R;
  size_t Order = 0;  // creation order: the tie-break between equally near lines
  std::multimap<double, TLineAcc*>::iterator Slot;
};

bool Finite(const TeiRect& R) noexcept
{
  return std::isfinite(R.Left) && std::isfinite(R.Bottom) && std::isfinite(R.Right) && std::isfinite(R.Top);
}

bool AtOrBelowBlank(QChar C) noexcept { return C.unicode() <= 0x20; }

QString TrimLow(const QString& AText)
{
  qsizetype b = 0, e = AText.size();
  while (b < e && AtOrBelowBlank(AText[b])) ++b;
  while (e > b && AtOrBelowBlank(AText[e - 1])) --e;
  return AText.mid(b, e - b);
}

// Two words of one size that the line joined although their baselines lie apart by more than
// a third of that size: cells of a form row set at different heights ("Invoice date" beside a
// value half a line lower). They start separate segments; a raised or lowered word of a
// smaller size (an index, a footnote mark) stays in its segment.
bool AnotherCellsHeight(const TeiTextWord& A, double ABaseline, const TeiTextWord& B, double BBaseline) noexcept
{
  if (!(A.FontSize > 0) || !(B.FontSize > 0)) return false;
  const double size = std::max(A.FontSize, B.FontSize);
  // With sizes 10 and 8 the difference 2 exceeds 1.5, so the smaller word counts as an index or
  // mark. With 10 and 9 the heights decide, and baselines more than 3.5 apart separate the words.
  if (std::abs(A.FontSize - B.FontSize) > 0.15 * size) return false;
  return std::abs(ABaseline - BBaseline) > 0.35 * size;
}

}  // namespace

void TeiDocumentLayout::Build(const std::vector<TeiTextItem>& AItems)
{
  // Pieces with NaN or infinite geometry cannot be ordered; an unusable size counts as unknown.
  std::vector<TeiTextItem> items;
  items.reserve(AItems.size());
  std::vector<double> sizes;
  for (const TeiTextItem& item : AItems) {
    if (TrimLow(item.Text).isEmpty() || !Finite(item.R) || !std::isfinite(item.Baseline)) continue;
    items.push_back(item);
    if (!std::isfinite(items.back().FontSize)) items.back().FontSize = 0;
    if (items.back().FontSize > 0) sizes.push_back(items.back().FontSize);
  }
  std::sort(sizes.begin(), sizes.end());
  // For an even count this is the upper of the two middle values: 8, 10, 12, 14 gives 12. Each
  // piece with a known size counts once, whatever its length.
  FMedianFontSize = sizes.empty() ? 10 : sizes[sizes.size() / 2];

  QHash<int, std::vector<const TeiTextItem*>> byPage;
  // Pointers into items are taken only after the vector is complete, since growth would move its
  // elements.
  for (const TeiTextItem& item : items) byPage[item.Page].push_back(&item);
  for (const auto& page : FPages) {
    // Pages that receive no pieces are emptied too, and line pointers lent before this call become
    // invalid. Pieces whose page number matches no page are left out.
    page->Lines().clear();
    const auto it = byPage.find(page->Index);
    if (it != byPage.end()) BuildPage(*page, *it);
  }
  FlagRepeatedLines();
}

void TeiDocumentLayout::BuildPage(TeiPageLayout& APage, std::vector<const TeiTextItem*>& AItems)
{
  // Top to bottom, then left to right, as y grows upward. The comparison needs finite numbers,
  // which Build ensures beforehand.
  std::sort(AItems.begin(), AItems.end(), [](const TeiTextItem* A, const TeiTextItem* B) {
    if (A->Baseline != B->Baseline) return A->Baseline > B->Baseline;
    return A->R.Left < B->R.Left;
  });

  // Lines kept ordered by baseline: a piece is compared only with the lines within reach of
  // it, not with every line of the page.
  std::vector<std::unique_ptr<TLineAcc>> accs;
  std::multimap<double, TLineAcc*> byBaseline;
  double largestAccSize = 0;
  for (const TeiTextItem* item : AItems) {
    // The search window must be at least as wide as the loosest test below, which is 2 * t. Using
    // the largest line size so far guarantees that: with lines up to 12 and a piece of 8, the
    // reach is 8.4.
    const double reach = 2 * 0.35 * std::max({largestAccSize, item->FontSize, 4.0});
    TLineAcc* choice = nullptr;
    double best = std::numeric_limits<double>::max();
    for (auto it = byBaseline.lower_bound(item->Baseline - reach);
         it != byBaseline.end() && it->first <= item->Baseline + reach; ++it) {
      TLineAcc* acc = it->second;
      const double t = std::max({acc->FontSize, item->FontSize, 4.0}) * 0.35;
      const double d = std::abs(acc->Baseline - item->Baseline);
      const double overlap = item->R.OverlapY(acc->R);
      // A near baseline is enough by itself; up to twice that distance is accepted if the boxes
      // also share over 60 percent of the smaller height. At size 10, t is 3.5, so a mark raised
      // by 6 joins only through the overlap.
      const bool candidate = d <= t || (overlap > 0.6 * std::min(item->R.Height(), acc->R.Height()) && d <= 2 * t);
      if (!candidate) continue;
      if (d < best || (d == best && choice && acc->Order < choice->Order)) {
        best = d;
        choice = acc;
      }
    }
    if (!choice) {
      auto acc = std::make_unique<TLineAcc>();
      acc->Items.push_back(item);
      acc->Baseline = item->Baseline;
      acc->FontSize = item->FontSize;
      acc->R = item->R;
      acc->Order = accs.size();
      acc->Slot = byBaseline.emplace(acc->Baseline, acc.get());
      largestAccSize = std::max(largestAccSize, acc->FontSize);
      accs.push_back(std::move(acc));
      continue;
    }
    choice->Items.push_back(item);
    choice->R = choice->R.Union(item->R);
    const double n = double(choice->Items.size());
    // Running mean: two pieces at 100 and a third at 97 give (100 * 2 + 97) / 3 = 99. The index
    // entry must then be replaced, because a multimap key cannot be changed in place and later
    // searches rely on it.
    choice->Baseline = (choice->Baseline * (n - 1) + item->Baseline) / n;
    byBaseline.erase(choice->Slot);
    choice->Slot = byBaseline.emplace(choice->Baseline, choice);
  }

  // Means shift as pieces join, so creation order need not be top to bottom any more; this sort
  // fixes the final line order and thus each Index.
  std::sort(accs.begin(), accs.end(), [](const auto& A, const auto& B) { return A->Baseline > B->Baseline; });
  for (const auto& acc : accs) {
    // Pieces arrived by baseline first, but the joining below looks only at the last word and
    // therefore needs them strictly from left to right.
    std::sort(acc->Items.begin(), acc->Items.end(),
              [](const TeiTextItem* A, const TeiTextItem* B) { return A->R.Left < B->R.Left; });
    auto line = std::make_unique<TeiTextLine>();
    std::vector<double> baselines;  // per word, the baseline of its first piece
    for (const TeiTextItem* item : acc->Items) {
      // Largest gap within a word: 1.2 at size 10, and 0.48 when the size is unknown. Overlapping
      // pieces have a negative gap and pass as well.
      const double g = std::max(item->FontSize, 4.0) * 0.12;
      if (!line->Words.empty()) {
        TeiTextWord& last = line->Words.back();
        if (item->R.Left - last.R.Right <= g && !item->Text.startsWith(u' ') && !last.Text.endsWith(u' ')) {
          last.Text += item->Text;
          last.R = last.R.Union(item->R);
          last.Bold = last.Bold && item->Bold;
          continue;
        }
      }
      const QString text = TrimLow(item->Text);
      if (text.isEmpty()) continue;
      line->Words.push_back({text, item->R, item->FontSize, item->Bold});
      // Pushed only together with a new word, so baselines and Words share their indexes; the
      // segment test below depends on that.
      baselines.push_back(item->Baseline);
    }
    if (line->Words.empty()) continue;
    line->Page = APage.Index;
    line->Baseline = acc->Baseline;
    line->R = acc->R;
    line->Bold = std::all_of(line->Words.begin(), line->Words.end(), [](const TeiTextWord& W) { return W.Bold; });
    QHash<int64_t, int> counts;
    int bestCount = 0;
    int64_t bestKey = 0;
    for (const TeiTextWord& word : line->Words) {
      int64_t key = 0;
      if (!FvTryToInt(word.FontSize * 2, key, true)) continue;
      const int count = ++counts[key];
      // The strict comparison keeps the size that reached the highest count first: 10, 8, 8, 10
      // yields 8. If no size converts, the line's size stays 0.
      if (count > bestCount) {
        bestCount = count;
        bestKey = key;
      }
    }
    line->FontSize = double(bestKey) / 2;
    for (int j = 0; j < int(line->Words.size()); ++j) {
      const TeiTextWord& word = line->Words[size_t(j)];
      // Widest gap inside a segment, 9 units at size 10; a word starting 10 units after the
      // segment's end opens a new one.
      const double s = std::max({word.FontSize, line->FontSize, 4.0}) * 0.9;
      // An existing segment implies j >= 1, which makes the accesses at j - 1 valid.
      if (!line->Segments.empty() && word.R.Left - line->Segments.back().R.Right <= s &&
          !AnotherCellsHeight(line->Words[size_t(j - 1)], baselines[size_t(j - 1)], word, baselines[size_t(j)])) {
        TeiSegment& seg = line->Segments.back();
        seg.Text += u' ' + word.Text;
        seg.R = seg.R.Union(word.R);
        seg.LastWord = j;
      } else {
        line->Segments.push_back({word.Text, word.R, j, j});
      }
    }
    QStringList texts;
    for (const TeiSegment& seg : line->Segments) texts << seg.Text;
    line->Text = texts.join(QStringLiteral("  "));
    line->Index = int(APage.Lines().size());
    APage.Lines().push_back(std::move(line));
  }
}

void TeiDocumentLayout::FlagRepeatedLines()
{
  if (FPages.size() <= 1) return;
  QHash<QString, QSet<int>> pagesOfKey;
  const auto keyOf = [](const TeiPageLayout& APage, const TeiTextLine& ALine, QString& AKey) {
    // The vertical position is part of the key, in bands of a fiftieth of the page height (16
    // units on a page 800 high), so equal text at clearly different heights is not taken for a
    // running header or footer.
    int64_t band = 0;
    if (!(APage.Height > 0) || !FvTryToInt(ALine.Baseline / APage.Height * 50, band, true)) return false;
    AKey = EiRepeatKeyText(ALine.Text) + u'|' + QString::number(band);
    return true;
  };
  QString key;
  for (const auto& page : FPages)
    for (const auto& line : page->Lines())
      if (keyOf(*page, *line, key)) pagesOfKey[key].insert(page->Index);
  // A second pass is needed because the first occurrence cannot know of later pages. keyOf has to
  // succeed before the lookup, as key otherwise still holds the previous line's text. Pages are
  // counted, so a line repeated within one page is not flagged.
  for (const auto& page : FPages)
    for (const auto& line : page->Lines()) line->Repeated = keyOf(*page, *line, key) && pagesOfKey.value(key).size() > 1;
}

QString EiRepeatKeyText(const QString& AText)
{
  // Lower-casing follows the default locale, so keys to be compared must be made under the same
  // one.
  const QString lower = QLocale().toLower(AText);
  QString out;
  out.reserve(lower.size());
  bool pendingBlank = false;
  for (const QChar c : lower) {
    if (AtOrBelowBlank(c)) {
      pendingBlank = !out.isEmpty();
      continue;
    }
    if (pendingBlank) out += u' ';
    pendingBlank = false;
    // Each digit gives its own mark, so "Seite 9" and "Seite 10" have different keys.
    out += (c >= u'0' && c <= u'9') ? QChar(u'#') : c;
  }
  return out;
}
