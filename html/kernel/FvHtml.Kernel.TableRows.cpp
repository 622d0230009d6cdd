#include "html/kernel/FvHtml.Kernel.TableRows.h"

#include <algorithm>

namespace {

struct TRowSpanMeasure {
  int32_t StartRow = 0;
  int32_t SpanRows = 0;
  float DesiredHeight = 0;
};

bool StartsRowSpan(const THtmlLayoutBlock& ARow)
{
  for (const THtmlLayoutCell& c : ARow.CellItems)
    if (!c.IsSpanContinuation && c.RowSpan > 1) return true;
  return false;
}

QString DistributeExtraHeight(QList<float>& AHeights, const QList<THtmlLayoutBlock>& ARows, int32_t AStart, int32_t ACount,
                              float AExtra)
{
  if (AExtra <= 0 || ACount <= 0) return QStringLiteral("none");
  QList<int32_t> originating, nonEmpty;
  double total = 0;
  for (int32_t r = AStart; r < AStart + ACount; ++r) {
    if (r > AStart && StartsRowSpan(ARows[r])) originating.append(r);
    if (AHeights[r] > 0) {
      nonEmpty.append(r);
      total += AHeights[r];
    }
  }
  // Every share but the last is computed; the last row takes the rest, so the shares sum to the
  // extra height exactly.
  const auto spread = [&](const QList<int32_t>& ARowsOf, auto AShare) {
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
  if (!nonEmpty.isEmpty() && total > 0) {
    const QList<float> before = AHeights;
    spread(nonEmpty, [&](int32_t r) { return float(AExtra * before[r] / total); });
    return QStringLiteral("proportional-nonempty");
  }
  AHeights[AStart + ACount - 1] += AExtra;
  return QStringLiteral("last-row");
}

}  // namespace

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
  const float rowSpacing = ARowSpacing >= 0 ? ARowSpacing : ASpacing;
  const int32_t n = int32_t(ARows.size());
  ARowHeights = QList<float>(n, 0);
  AAdjustments.clear();
  for (int32_t r = 0; r < n; ++r) {
    const THtmlLayoutBlock& row = ARows[r];
    float h = std::max(0.0f, row.HeightPx);
    if (row.PaddingTop > 0 || row.PaddingBottom > 0) h = std::max(h, row.PaddingTop + row.PaddingBottom);
    if (row.HasMaxHeightPx && row.MaxHeightPx > 0) h = std::min(h, row.MaxHeightPx);
    ARowHeights[r] = h;
  }
  QList<TRowSpanMeasure> spans;
  for (int32_t r = 0; r < n; ++r)
    for (const THtmlLayoutCell& cell : ARows[r].CellItems) {
      const float width = std::max(24.0f, SpanColumnsWidth(AColumnWidths, cell.ColumnIndex, std::max(1, cell.ColSpan), ASpacing));
      const float height = AMeasure.MeasureCellHeight(cell, width);
      if (cell.IsSpanContinuation) continue;
      if (cell.RowSpan > 1) {
        const int32_t rows = std::min(cell.RowSpan, n - r);
        if (rows >= 2 && height > 0) spans.append({r, rows, height});
        continue;
      }
      ARowHeights[r] = std::max(ARowHeights[r], height);
    }
  // A later span sees the height an earlier one added.
  for (const TRowSpanMeasure& span : spans) {
    double current = std::max(0.0f, rowSpacing) * double(span.SpanRows - 1);
    for (int32_t r = span.StartRow; r < span.StartRow + span.SpanRows; ++r) current += ARowHeights[r];
    if (!(current < span.DesiredHeight)) continue;
    const float added = float(span.DesiredHeight - current);
    const QString mode = DistributeExtraHeight(ARowHeights, ARows, span.StartRow, span.SpanRows, added);
    AAdjustments.append({span.StartRow, span.SpanRows, span.DesiredHeight, float(current), added, mode});
  }
}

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
    if (i + 1 == n) {
      ARowHeights[i] = float(base + (missing - given));
      break;
    }
    const double share = sum > 0 ? base / sum * missing : missing / double(n);
    ARowHeights[i] = float(base + share);
    given += share;
  }
}
