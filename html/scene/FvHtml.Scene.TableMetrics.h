#pragma once
// What the viewer knows about a table before it solves it: the group metrics of every run of one
// TableKey (widths and height all runs need), their process-wide cache under a key that digests
// the table's rows and the width, and the small routines around the kernel's width code (the
// kernel's model, constraints and solver are the only width algorithm; these only call it with
// the viewer's shared intrinsic context and the 1200 px measure width).
//
// The cache keeps 256 entries (oldest inserted out, first value wins) under its own lock, held
// for one look-up or one store; any thread may use everything here. Beside it a second cache
// keeps the content widths of the cells of a table's rows, which no available width changes, so
// a table laid out at a new width does not measure its cells again. Nothing raises for ordinary
// input; hostile sizes are clamped (96 columns at most, see ClampTableColumnCount).
#include "html/kernel/FvHtml.Kernel.CellFlow.h"
#include "html/kernel/FvHtml.Kernel.TableChrome.h"
#include "html/kernel/FvHtml.Kernel.TableConstraints.h"
#include "html/kernel/FvHtml.Kernel.TableModel.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.Signatures.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

struct THtmlTableGroupMetrics {
  float GridMinWidth = 0;
  float IntrinsicPreferredWidth = 0;
  float SoftPreferredWidth = 0;
  float ContentPreferredWidth = 0;
  float PreferredWidth = 0;
  float PreferredHeight = 0;
  int32_t ColumnCount = 0;
  QList<float> ColumnWidths;
  THtmlTableModel Model;
  // The content widths measured of Model's cells: a solve taking Model measures none again.
  QList<THtmlCellWidthsEntry> CellWidths;
  // The rows' cell lists Model's cells were built of or, for a cached Model whose sources are
  // other lists, whose metrics key found it, held: their cells measure-sign as the model's, so a
  // solve of the same rows signs the rows' own (pinned) cells. The cache keeps the lists the model
  // was built of (bounded with its entries: a table's cell arrays, their texts shared).
  QList<QList<THtmlLayoutCell>> ModelSources;
  // Model's cells are ModelSources' cells: built of those rows in this pass, or found in
  // the cache for the very lists it was built of. Only in a pass's map.
  bool ModelOfSources = false;
};

// TableKey of a run's first row (exact) to its group metrics; owned by the caller.
using THtmlTableGroupMetricsMap = QHash<QString, THtmlTableGroupMetrics>;

// The measure width of table and nested-HTML measurements.
inline constexpr float kHtmlTableMeasureWidth = 1200;
inline constexpr int kHtmlTableMetricsCacheLimit = 256;
// What the cell widths cache holds (keys and entries), in bytes, at most.
inline constexpr int64_t kHtmlTableCellWidthsCacheBytes = int64_t(8) << 20;

// Asks the memory for the rows' cells, their texts, first runs and pins in one sweep: a table's
// solve reads its cells many times, and each first read would wait for memory in turn. Changes
// nothing.
void PrefetchTableRows(const QList<THtmlLayoutBlock>& ARows);

// ---- Key and cache ----

// 32 lower-case hex digits of MD5 over the rows' text signature; empty for no rows. ARows are the
// consecutive row blocks of one table, the first carrying the table's fields.
QString TableMetricsSignature(const QList<THtmlLayoutBlock>& ARows);
// "table-metrics|<signature>|w=<width x100>" and, when the rows may show images,
// "|img=<this thread's image generation>".
QString TableMetricsKey(const QList<THtmlLayoutBlock>& ARows, float AAvailableWidth);
// The text that TableMetricsSignature digests (for tests and diagnostics).
QString TableMetricsSignatureText(const QList<THtmlLayoutBlock>& ARows);

bool TryGetTableGroupMetrics(const QString& AKey, THtmlTableGroupMetrics& AMetrics);
// An existing key keeps its first value; past 256 keys the oldest inserted leaves.
void StoreTableGroupMetrics(const QString& AKey, const THtmlTableGroupMetrics& AMetrics);
int TableGroupMetricsCacheCount();
void ClearTableGroupMetricsCache();

// "table-cell-widths|<signature>" with the image suffix of TableMetricsKey: no width.
QString TableCellWidthsKey(const QList<THtmlLayoutBlock>& ARows);
bool TryGetTableCellWidths(const QString& AKey, QList<THtmlCellWidthsEntry>& AWidths);
// An existing key keeps its first value; past kHtmlTableCellWidthsCacheBytes the oldest
// inserted leave, and a font set or font chooser change empties the cache.
void StoreTableCellWidths(const QString& AKey, const QList<THtmlCellWidthsEntry>& AWidths);
int64_t TableCellWidthsCacheBytes();
int TableCellWidthsCacheCount();
void ClearTableCellWidthsCache();

// ---- Entries into the kernel's width code ----

// While one lives on a thread, the width routines below measure each distinct text (font, size,
// styles, letter spacing) once: the kernel builds a table's column constraints several times per
// solve, and each cell's content widths once (see THtmlCellWidthsMemoScope). Nests (the outermost
// scope's memo is shared); at most 65,536 texts are kept, then the memo starts over. A scene build
// holds one for the whole build; every solve holds one itself.
class THtmlTableMeasureScope {
public:
  THtmlTableMeasureScope();
  ~THtmlTableMeasureScope();
  THtmlTableMeasureScope(const THtmlTableMeasureScope&) = delete;
  THtmlTableMeasureScope& operator=(const THtmlTableMeasureScope&) = delete;

private:
  bool FOwner;
  THtmlSignatureMemoScope FSignatures;  // the cells are signed several times per solve too
  THtmlCellWidthsMemoScope FCellWidths;  // and their content widths taken as often
  // The cells' paragraphs share a word memo where no scene build holds one.
  std::optional<THtmlSceneTextMemoScope> FText;
};

THtmlTableWidthMetrics ComputeViewerTableWidthMetrics(const THtmlTableModel& AModel, const THtmlLayoutBlock& ABlock,
                                                      float AAvailableWidth);
QList<float> ResolveViewerTableColumnWidths(const THtmlTableModel& AModel, float AAvailableWidth, int32_t AMinimumColumns,
                                            const QList<float>& ASeedWidths, float ACellSpacing, bool ALayoutFixed,
                                            bool APresentation, bool AFillWidth = false);
float CellMinContentWidth(const THtmlLayoutCell& ACell);
// The same of the cell ACells[AIndex], through the thread's cell widths memo: a solve asks it of
// cells its column constraints have measured.
float CellMinContentWidth(const QList<THtmlTableModelCell>& ACells, qsizetype AIndex);
float CellPreferredWidth(const THtmlLayoutCell& ACell);
QList<THtmlPaintTableRow> BuildViewerPaintTableRows(const QList<THtmlLayoutBlock>& ARows);
QRectF OffsetRowRect(const QRectF& ARect, const THtmlLayoutBlock& ARowBlock);

// ---- Column-width arrays ----

// ACount raised to what every cell reaches (max(0, ColumnIndex) + max(1, ColSpan)), in 1..96.
int32_t RowCellsColumnCount(const QList<THtmlLayoutCell>& ACells, int32_t ACount);
void MaxColumnWidthsInto(QList<float>& ATarget, const QList<float>& ASource);
QList<float> ScaleColumnWidths(const QList<float>& AWidths, float ATotal);
QList<float> BlendColumnWidths(const QList<float>& A, const QList<float>& B, float AT);
QString ColumnWidthsText(const QList<float>& AWidths);

// ---- Width tests ----

bool IsSeededGroupMetrics(const THtmlTableGroupMetrics& AMetrics);
float TablePreferredWidth(const THtmlTableWidthMetrics& AWidthMetrics, const THtmlTableGroupMetrics& AGroupMetrics,
                          bool AAllowGroup);
float TablePercentCoverage(const THtmlLayoutBlock& ABlock);
bool IsAutoWidthPresentationTable(const THtmlLayoutBlock& ABlock, float ACoverage);

// ---- Automatic group metrics ----

// Group metrics of every table key of the blocks at an available width. With AForce false a run
// that the single-column fast path solves gets no entry (ACellFlow, borrowed, may be null: see
// IsSingleColumnStackTable). Reads and fills the shared cache.
THtmlTableGroupMetricsMap BuildTableGroupMetrics(const QList<THtmlLayoutBlock>& ABlocks, float AAvailableWidth,
                                                 bool AForce, IHtmlTableCellFlowContext* ACellFlow = nullptr);
// Folds one run (its rows, model and first row) into a group's metrics; fields only grow.
void AccumulateTableGroupMetrics(THtmlTableGroupMetrics& AMetrics, const QList<THtmlLayoutBlock>& ARows,
                                 const THtmlTableModel& AModel, const THtmlLayoutBlock& AFirstRow, float AAvailableWidth);
float ComputeTablePreferredWidth(const THtmlLayoutBlock& AFirstRow, const THtmlTableWidthMetrics& AWidthMetrics,
                                 const THtmlTableGroupMetrics& ASeed, bool AHasSeed, float AAvailableWidth);
float ClampTablePreferredWidth(const THtmlLayoutBlock& ABlock, float AAvailableWidth, float AMinimumWidth,
                               float AContentWidth);
// In 1..96.
int32_t EffectiveTableColumnCount(const THtmlLayoutBlock& ABlock);
THtmlLayoutBlock CopyBlockWithoutWidthLimits(const THtmlLayoutBlock& ABlock);
