#pragma once
// Column constraints of a table and its width metrics. The table model and the column hints
// become one constraint per column (minimum, max-content, fixed, percent, specified widths,
// floors, flags); the metrics say how wide the table wants to be at an available width, and the
// column resolution gives the width of each column, reusing seed widths that already fit.
// Cells with explicit widths are trusted, presentation tables scale spanning pixel widths down
// a little, large stated-width cells are not measured, columns reached only by spans collapse.
#include "html/kernel/FvHtml.Kernel.TableIntrinsic.h"
#include "html/kernel/FvHtml.Kernel.TableModel.h"
#include "html/kernel/FvHtml.Kernel.TableSolver.h"

struct THtmlTableWidthMetrics {
  float GridMinWidth = 0;
  float GridMaxWidth = 0;
  float IntrinsicPreferredWidth = 0;
  float SoftPreferredWidth = 0;
  float ContentPreferredWidth = 0;
  float MinimumWidth = 0;
  float UsedWidth = 0;
  float ColumnBudget = 0;
  // With percent columns, the widest the grid wants with its spacing, as browsers find it: a
  // column of p percent and max-content w wants a grid of w / p, the other columns want their
  // max-content widths to be what the percentages leave; where they leave nothing, the grid
  // wants the measure width. 0 without percent columns.
  float PercentGridMaxWidth = 0;
};

// While one lives on a thread, the column constraints find the content widths of each cell of a
// table model once per measure width: a table solve builds them several times. A cell is known by
// its place in its model's cell list, which the memo holds on to (a list is never changed in
// place while shared). Only for callers whose contexts all answer alike while it lives (the
// viewer's shared context and its wrappers). Nests (the outermost scope's memo is shared); at most
// 65,536 cells are kept, then the memo starts over.
class THtmlCellWidthsMemoScope {
public:
  THtmlCellWidthsMemoScope();
  ~THtmlCellWidthsMemoScope();
  THtmlCellWidthsMemoScope(const THtmlCellWidthsMemoScope&) = delete;
  THtmlCellWidthsMemoScope& operator=(const THtmlCellWidthsMemoScope&) = delete;

private:
  bool FOwner;
};
// The content widths of the cell ACells[AIndex] through this thread's memo, if any.
THtmlCellContentWidths ModelCellContentWidths(IHtmlTableIntrinsicContext& AContext, const QList<THtmlTableModelCell>& ACells,
                                              qsizetype AIndex, float AAvailableWidth);

// One cell's content widths at one measure width, known by the cell's place in its model.
struct THtmlCellWidthsEntry {
  int32_t Cell = -1;  // index in the model's cell list
  int32_t Row = -1;
  int32_t Column = -1;
  float MeasureWidth = 0;
  THtmlCellContentWidths Widths;
};
// The widths this thread's memo holds for the cells of ACells (none without a memo).
QList<THtmlCellWidthsEntry> MemoizedCellWidths(const QList<THtmlTableModelCell>& ACells);
// Gives this thread's memo AEntries, measured of the same cells in an earlier model of the same
// table, as the widths of the cells of ACells at the same places; the cells of row ASkipRow (the
// edited one; -1 for none) and entries whose place holds another cell are measured anew.
void SeedCellWidths(const QList<THtmlTableModelCell>& ACells, const QList<THtmlCellWidthsEntry>& AEntries,
                    int32_t ASkipRow);
// How many cells' content widths the memo has measured on this thread (each miss counts).
uint64_t MemoMeasuredCellCount();

THtmlColumnConstraints BuildColumnConstraints(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                              const QList<float>& AMinHints, const QList<float>& AMinPercentHints,
                                              const QList<float>& AHints, const QList<float>& APercentHints, bool ALayoutFixed,
                                              bool APresentation, float ATableWidth, float AMeasureWidth);
// Model cells: those with a span below 2 in model order, then the others by ascending span.
QList<int32_t> OrderCellsBySpan(const THtmlTableModel& AModel);
bool HasImageWiderThan(const THtmlLayoutCell& ACell, float AWidth);
float ToBorderBoxWidth(float AWidth, float AChrome, THtmlBoxSizingKind ABoxSizing);

THtmlTableWidthMetrics ComputeTableWidthMetrics(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                                const THtmlLayoutBlock& ABlock, float AAvailableWidth, float AMeasureWidth);
// AFillWidth: the table has a width of its own, which its columns fill as in CSS (fixed-layout
// tables always do); otherwise the columns take the budget of the width metrics.
THtmlColumnWidths ResolveTableColumnWidths(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                           float AAvailableWidth, int32_t AMinimumColumns, const QList<float>& ASeedWidths,
                                           float ACellSpacing, bool ALayoutFixed, bool APresentation, float AMeasureWidth,
                                           bool AFillWidth = false);
float SumWidthsWithSpacing(const THtmlColumnWidths& AWidths, float ACellSpacing);
// See THtmlTableWidthMetrics::PercentGridMaxWidth; AColumns with their percentages normalised.
float PercentGridMaxWidth(const THtmlColumnConstraints& AColumns, float ACellSpacing, float AMeasureWidth);
// The width a fixed-layout table's columns of stated width need with the spacing between all
// columns; the other columns may end at 0. CSS grows a narrower table to this width rather than
// squeeze those columns.
float FixedLayoutColumnsWidth(const THtmlColumnConstraints& AColumns, float ACellSpacing);
bool IsStackedPresentationTable(const THtmlTableModel& AModel);
