#pragma once
// The column width solver: from one constraint per column and the width left for the columns,
// the used width of every column. Automatic layout interpolates between sizing guesses of
// increasing width (minimum, percent, specified, partial growth, near max, max) whose sums
// bracket the available width, with growth weights tuned for mail layouts and phantom columns
// that take nothing; a fixed branch serves table-layout: fixed. Also the spreading of spanning
// cells' widths over the columns they cover. Pure functions: any thread.
#include "html/kernel/FvHtml.Kernel.TableModel.h"

#include <QList>

struct THtmlTableColumnConstraint {
  float MinWidth = 0;
  float MaxContentWidth = 0;
  float FixedWidth = 0;
  float PercentWidth = 0;  // 0..100 after normalising
  float SpecifiedWidth = 0;
  float IntrinsicPercentWidth = 0;
  // A lower shrink floor, used when above 0 and below the default one.
  float LayoutMinWidthFloor = 0;
  bool HasFixedWidth = false;
  bool Seeded = false;    // an explicit width or hint reached the column
  bool IsPhantom = false;  // exists only through spans
  // The widest the column's own cells want, before any percentage is taken of a table width
  // (MaxContentWidth counts those too): what a percent column asks its table to be.
  float ContentMaxWidth = 0;
  // The widest of the narrowest its own single-column cells' contents can be laid out, before
  // stated cell widths raise MinWidth: what the column cannot be squeezed below.
  float ContentMinWidth = 0;
};

using THtmlColumnConstraints = QList<THtmlTableColumnConstraint>;
using THtmlColumnWidths = QList<float>;

// -1 phantom, 3 fixed, 1 percent, 2 specified, 0 automatic.
int ColumnConstraintKind(const THtmlTableColumnConstraint& AColumn);
float ColumnShrinkFloor(const THtmlTableColumnConstraint& AColumn, float ADefaultFloor);
float ColumnGrowthWeight(const THtmlTableColumnConstraint& AColumn, bool ATowardMax);

THtmlColumnWidths SolveTableColumnWidths(const THtmlColumnConstraints& AConstraints, float AAvailableWidth, bool ALayoutFixed);
float SumPositiveWidths(const THtmlColumnWidths& AWidths);
// Percentages over 100 in all: each in column order keeps at most what is left of 100.
void NormalizeColumnPercents(THtmlColumnConstraints& AConstraints, float AAvailableWidth);
void BuildColumnSizingGuesses(const THtmlColumnConstraints& AConstraints, float AAvailableWidth, bool ALayoutFixed,
                              THtmlColumnWidths& AMinGuess, THtmlColumnWidths& APercentGuess,
                              THtmlColumnWidths& ASpecifiedGuess, THtmlColumnWidths& AMaxGuess);
void BuildPreferredGuess(const THtmlColumnConstraints& AConstraints, const THtmlColumnWidths& ABase,
                         THtmlColumnWidths& APreferred);
void BuildPartialGrowthGuess(const THtmlColumnConstraints& AConstraints, const THtmlColumnWidths& AMinGuess,
                             const THtmlColumnWidths& APercentGuess, const THtmlColumnWidths& ASpecifiedGuess,
                             THtmlColumnWidths& AGrowth);
void BuildNearMaxGuess(const THtmlColumnConstraints& AConstraints, const THtmlColumnWidths& AGrowth,
                       const THtmlColumnWidths& AMaxGuess, THtmlColumnWidths& ANearMax);

// ---- Spanning cells ----
// 3 fixed, 2 specified, 1 percent, 0 automatic (phantom and seeded columns alike).
int ColumnSpanTier(const THtmlTableColumnConstraint& AColumn);
float ColumnTierWidth(const THtmlTableColumnConstraint& AColumn, int ATier);
void RaiseColumnTierWidth(THtmlTableColumnConstraint& AColumn, int ATier, float AValue);
// Tier 0 minimum, 1 percent, 2 specified, 3 max-content; the width goes first to the least
// constrained columns of the span.
void DistributeSpanWidth(THtmlColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan, float AWidth, int ATier);
void DistributeSpanPercent(THtmlColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan, float APercent,
                           float ATableWidth);
// An explicit pixel width spread evenly (fixed layout).
void DistributeSpanFixedWidth(THtmlColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan, float AWidth,
                              bool AMaxMode, bool ASetFixed);
// The row fixed layout takes its widths from: the first head row, else the first body row, else
// row 0; -1 without rows.
int32_t ReferenceRowIndex(const THtmlTableModel& AModel);
int32_t ResolveTableColumnCount(const THtmlTableModel& AModel, int32_t AMinimumCount);
bool TryGetCellWidthPx(const THtmlLayoutCell& ACell, float& APx);
bool TryGetCellWidthPercent(const THtmlLayoutCell& ACell, float& APercent);
