/*
 * Settles table row heights in two passes and can then stretch them to a target. Rows first grow
 * to their own declared height and to their single-row cells, measured at the width of the columns
 * they span. Spanning cells are collected meanwhile, sorted, and each spreads the height its rows
 * still lack. Every spread changes the heights the next span reads, so the sort order affects the
 * result. StretchRowHeights is a separate step over finished heights.
 */
#include "html/kernel/FvHtml.Kernel.TableRows.h"

#include <algorithm>

namespace {

struct TRowSpanMeasure {
  int32_t StartRow = 0;
  // Already cut at the table's end, and at least 2.
  int32_t SpanRows = 0;
  float DesiredHeight = 0;
};

// The order browsers spread spans in: over the same rows the taller first, a span inside another
// before it, otherwise the one that starts higher.
bool SpreadsBefore(const TRowSpanMeasure& A, const TRowSpanMeasure& B)
{
  // Equal ranges lie inside each other, so they have to be settled by height before this test is
  // used. Rows 1 to 2 lie inside rows 0 to 3, as 1 >= 0 and 3 <= 4.
  const auto Inside = [](const TRowSpanMeasure& X, const TRowSpanMeasure& Y) {
    return X.StartRow >= Y.StartRow && X.StartRow + X.SpanRows <= Y.StartRow + Y.SpanRows;
  };
  if (A.StartRow == B.StartRow && A.SpanRows == B.SpanRows) return A.DesiredHeight > B.DesiredHeight;
  if (Inside(A, B)) return true;
  if (Inside(B, A)) return false;
  return A.StartRow < B.StartRow;
}

// A span of 5 starting at row 3 of 5 counts as 2; zero or less counts as 1.
int32_t EffectiveRowSpan(const THtmlLayoutCell& ACell, int32_t ARow, int32_t ARowCount)
{
  return std::min(std::max(1, ACell.RowSpan), ARowCount - ARow);
}

// What the spreading asks of every row, found once per table.
struct TRowKinds {
  // Both are indexed by table row.
  QList<bool> StartsSpan, Constrained;
};

bool StartsRowSpan(const QList<THtmlLayoutBlock>& ARows, int32_t ARow)
{
  for (const THtmlLayoutCell& c : ARows[ARow].CellItems)
    if (!c.IsSpanContinuation && EffectiveRowSpan(c, ARow, int32_t(ARows.size())) > 1) return true;
  return false;
}

// A row with a height of its own, or a single-row cell with one (a minimum height alone does not
// count), takes a spanning cell's extra height only after the other rows.
bool IsConstrainedRow(const QList<THtmlLayoutBlock>& ARows, int32_t ARow)
{
  const THtmlLayoutBlock& row = ARows[ARow];
  if (row.HeightPx > 0) return true;
  // A cell 40 high with a minimum of 40 does not constrain its row; with a minimum of 30 it does.
  for (const THtmlLayoutCell& c : row.CellItems)
    if (!c.IsSpanContinuation && EffectiveRowSpan(c, ARow, int32_t(ARows.size())) <= 1 && c.HeightPx > 0 &&
        c.HeightPx > c.MinHeightPx)
      return true;
  return false;
}

TRowKinds KindsOf(const QList<THtmlLayoutBlock>& ARows)
{
  TRowKinds k;
  for (int32_t r = 0; r < int32_t(ARows.size()); ++r) {
    k.StartsSpan.append(StartsRowSpan(ARows, r));
    k.Constrained.append(IsConstrainedRow(ARows, r));
  }
  return k;
}

// Tries groups of rows in turn: those where a further span starts, then non-empty unconstrained
// ones, then the non-empty constrained ones, and finally the last row. The returned name tells
// which group took the height.
QString DistributeExtraHeight(QList<float>& AHeights, const TRowKinds& AKinds, int32_t AStart, int32_t ACount, float AExtra)
{
  if (AExtra <= 0 || ACount <= 0) return QStringLiteral("none");
  QList<int32_t> originating, free, nonEmpty;
  double freeTotal = 0, total = 0;
  for (int32_t r = AStart; r < AStart + ACount; ++r) {
    // The first row is left out, because the span being spread starts there itself.
    if (r > AStart && AKinds.StartsSpan[r]) originating.append(r);
    if (AHeights[r] > 0) {
      nonEmpty.append(r);
      total += AHeights[r];
      if (!AKinds.Constrained[r]) {
        free.append(r);
        freeTotal += AHeights[r];
      }
    }
  }
  // Every share but the last is computed; the last row takes the rest, so the shares sum to the
  // extra height exactly.
  const auto spread = [&](const QList<int32_t>& ARowsOf, auto AShare) {
    // The list must not be empty, which the callers check first.
    float given = 0;
    for (qsizetype i = 0; i + 1 < ARowsOf.size(); ++i) {
      const float share = AShare(ARowsOf[i]);
      AHeights[ARowsOf[i]] += share;
      given += share;
    }
    AHeights[ARowsOf.back()] += AExtra - given;
  };
  if (!originating.isEmpty()) {
    const float each = AExtra / float(originating.size());
    spread(originating, [each](int32_t) { return each; });
    return QStringLiteral("originating-rows");
  }
  // Shares follow the heights before spreading: free rows of 20 and 40 with 30 extra get 10 and
  // 20, ending at 30 and 60.
  const QList<float> before = AHeights;
  if (!free.isEmpty() && freeTotal > 0) {
    spread(free, [&](int32_t r) { return float(AExtra * before[r] / freeTotal); });
    return QStringLiteral("proportional-nonempty");
  }
  // With no free row left, all the non-empty rows here are constrained.
  if (!nonEmpty.isEmpty() && total > 0) {
    spread(nonEmpty, [&](int32_t r) { return float(AExtra * before[r] / total); });
    return QStringLiteral("proportional-constrained");
  }
  AHeights[AStart + ACount - 1] += AExtra;
  return QStringLiteral("last-row");
}

}  // namespace

// Spacing counts between the spanned columns: widths 50, 60, 70 from column 1 with span 2 and
// spacing 4 give 60 + 70 + 4 = 134.
float SpanColumnsWidth(const QList<float>& AColumnWidths, int32_t AFirstColumn, int32_t ASpan, float ASpacing)
{
  const int32_t span = std::max(1, ASpan);
  double sum = 0;
  for (int64_t c = std::max(0, AFirstColumn); c < int64_t(AFirstColumn) + span && c < AColumnWidths.size(); ++c)
    sum += AColumnWidths[qsizetype(c)];
  if (span >= 2) sum += double(span - 1) * std::max(0.0f, ASpacing);
  return float(sum);
}

void SolveTableRowHeights(IHtmlTableCellHeightMeasure& AMeasure, const QList<THtmlLayoutBlock>& ARows,
                          const QList<float>& AColumnWidths, float ASpacing, QList<float>& ARowHeights,
                          QList<THtmlPaintTableRowSpanAdjustment>& AAdjustments, float ARowSpacing)
{
  // A negative ARowSpacing means the rows use the column spacing.
  const float rowSpacing = ARowSpacing >= 0 ? ARowSpacing : ASpacing;
  const int32_t n = int32_t(ARows.size());
  ARowHeights = QList<float>(n, 0);
  AAdjustments.clear();
  for (int32_t r = 0; r < n; ++r) {
    const THtmlLayoutBlock& row = ARows[r];
    float h = std::max(0.0f, row.HeightPx);
    if (row.PaddingTop > 0 || row.PaddingBottom > 0) h = std::max(h, row.PaddingTop + row.PaddingBottom);
    // The maximum caps the starting height alone. A row of 50 with a maximum of 30 starts at 30,
    // and a cell 45 high still raises it to 45.
    if (row.HasMaxHeightPx && row.MaxHeightPx > 0) h = std::min(h, row.MaxHeightPx);
    ARowHeights[r] = h;
  }
  QList<TRowSpanMeasure> spans;
  for (int32_t r = 0; r < n; ++r)
    for (const THtmlLayoutCell& cell : ARows[r].CellItems) {
      const float width = std::max(24.0f, SpanColumnsWidth(AColumnWidths, cell.ColumnIndex, std::max(1, cell.ColSpan), ASpacing));
      const float height = AMeasure.MeasureCellHeight(cell, width);
      if (cell.IsSpanContinuation) continue;
      // Spanning cells wait until every single-row height is known, since just the shortfall is
      // spread.
      if (cell.RowSpan > 1) {
        const int32_t rows = std::min(cell.RowSpan, n - r);
        if (rows >= 2 && height > 0) spans.append({r, rows, height});
        continue;
      }
      ARowHeights[r] = std::max(ARowHeights[r], height);
    }
  // A later span sees the height an earlier one added.
  std::stable_sort(spans.begin(), spans.end(), SpreadsBefore);
  const TRowKinds kinds = spans.isEmpty() ? TRowKinds() : KindsOf(ARows);
  for (const TRowSpanMeasure& span : spans) {
    // The gaps between the spanned rows count as height: three rows of 20 with spacing 2 make 64,
    // so a cell wanting 100 adds 36.
    double current = std::max(0.0f, rowSpacing) * double(span.SpanRows - 1);
    for (int32_t r = span.StartRow; r < span.StartRow + span.SpanRows; ++r) current += ARowHeights[r];
    if (!(current < span.DesiredHeight)) continue;
    const float added = float(span.DesiredHeight - current);
    const QString mode = DistributeExtraHeight(ARowHeights, kinds, span.StartRow, span.SpanRows, added);
    AAdjustments.append({span.StartRow, span.SpanRows, span.DesiredHeight, float(current), added, mode});
  }
}

// Grows rows in proportion to their height and never shrinks them. Heights of 30 and 60 with
// spacing 5 and target 140 lack 45, and become 45 and 90.
void StretchRowHeights(float ATargetHeight, float ASpacing, QList<float>& ARowHeights)
{
  const qsizetype n = ARowHeights.size();
  if (ATargetHeight <= 0 || n == 0) return;
  double sum = 0;
  for (float h : ARowHeights) sum += std::max(0.0f, h);
  const double missing = ATargetHeight - sum - double(std::max(0.0f, ASpacing)) * double(n - 1);
  if (missing <= 0) return;
  double given = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const float base = std::max(0.0f, ARowHeights[i]);
    // The last row takes what remains, so rounding in the shares does not build up into a missed
    // target.
    if (i + 1 == n) {
      ARowHeights[i] = float(base + (missing - given));
      break;
    }
    // When all rows are empty there is no proportion to follow, so they share equally.
    const double share = sum > 0 ? base / sum * missing : missing / double(n);
    ARowHeights[i] = float(base + share);
    given += share;
  }
}
