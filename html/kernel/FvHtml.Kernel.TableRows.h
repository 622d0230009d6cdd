#pragma once
// Row heights of a laid-out table: every cell measured at the width of the columns it spans,
// single-row cells raising their rows, then each row-spanning cell that is taller than its rows
// spreading the missing height over them, in the order and by the rules browsers use. Pure apart from the measure it is given.
#include "html/layout/FvHtml.LayoutModel.h"

#include <QList>
#include <QString>

// The height of a cell's content laid out at a width, in px; supplied by the viewer per solve.
class IHtmlTableCellHeightMeasure {
public:
  virtual ~IHtmlTableCellHeightMeasure() = default;
  virtual float MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) = 0;
};

struct THtmlPaintTableRowSpanAdjustment {
  int32_t StartRow = 0;
  int32_t SpanRows = 0;
  float DesiredHeight = 0;
  float CurrentSpanHeight = 0;  // spacing included
  float AddedHeight = 0;
  // "originating-rows", "proportional-nonempty" (rows without a height of their own),
  // "proportional-constrained" (every row that has a height) or "last-row"
  QString DistributionMode;
};

// ASpacing lies between columns, ARowSpacing between rows (negative: ASpacing).
void SolveTableRowHeights(IHtmlTableCellHeightMeasure& AMeasure, const QList<THtmlLayoutBlock>& ARows,
                          const QList<float>& AColumnWidths, float ASpacing, QList<float>& ARowHeights,
                          QList<THtmlPaintTableRowSpanAdjustment>& AAdjustments, float ARowSpacing = -1);
// Columns cut off at the end still count their spacing.
float SpanColumnsWidth(const QList<float>& AColumnWidths, int32_t AFirstColumn, int32_t ASpan, float ASpacing);
// Grows the rows so that with their spacing they fill the target; never shrinks them.
void StretchRowHeights(float ATargetHeight, float ASpacing, QList<float>& ARowHeights);
