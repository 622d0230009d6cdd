#pragma once
// What a table cell shows at one width, top to bottom: its main image, its text and the markup
// kept as HTML (nested tables, builder columns), at most one piece of each and always in that
// order, each with its height. Also the cell's content height for the row-height solver and the
// placement of the pieces inside a cell's inner rectangle.
//
// Everything that needs the viewer (paragraph and nested-HTML measuring, image sizes, the cell's
// structured HTML, the measure cache) is asked through IHtmlTableCellFlowContext, borrowed for
// one call. Computed flows are kept in one process-wide cache (64 MiB of fragments and keys,
// least recently used out) under its own lock, so any thread may build flows. Nothing raises
// for ordinary input.
#include "html/kernel/FvHtml.Kernel.TableIntrinsic.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

// One vertical piece before placement. Text: the display text (mcfText), the nested HTML
// (mcfNestedHtml), empty for mcfImage.
struct THtmlCellFlowFragment {
  THtmlCellFragmentKind Kind = mcfText;
  QString Text;
  float Height = 0;
  bool operator==(const THtmlCellFlowFragment&) const = default;
};

// A placed piece, in document pixels.
struct THtmlCellContentFragment {
  THtmlCellFragmentKind Kind = mcfText;
  QRectF Rect;
  QString Text;
};

// The viewer's services for cell flows. Bitmaps are borrowed (null: none). Implementations
// must be safe on the threads that build flows and must not raise for ordinary input.
class IHtmlTableCellFlowContext {
public:
  virtual ~IHtmlTableCellFlowContext() = default;
  // A key naming the cell's measurable content at that width (and, below, its loaded bitmap).
  virtual QString MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth) = 0;
  virtual QString MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const QImage* ABitmap) = 0;
  virtual bool TryGetMeasureCacheValue(const QString& AKey, float& AValue) = 0;
  virtual void StoreMeasureCacheValue(const QString& AKey, float AValue) = 0;
  // The cached value under MakeCellHeightKey(ACell, AWidth); on false AKey holds that key. A
  // context that keeps the value beside the cell finds it without writing the key.
  virtual bool TryGetCellHeightValue(const THtmlLayoutCell& ACell, float AWidth, QString& AKey, float& AValue)
  {
    AKey = MakeCellHeightKey(ACell, AWidth);
    return TryGetMeasureCacheValue(AKey, AValue);
  }
  // Stores the value measured under AKey, the key TryGetCellHeightValue gave for ACell at AWidth.
  virtual void StoreCellHeightValue(const THtmlLayoutCell& ACell, float AWidth, const QString& AKey, float AValue)
  {
    (void)ACell;
    (void)AWidth;
    StoreMeasureCacheValue(AKey, AValue);
  }
  // The cell only makes space.
  virtual bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell) = 0;
  // The cell's HTML that is laid out as nested HTML; empty for none.
  virtual QString GetCellStructuredHtml(const THtmlLayoutCell& ACell) = 0;
  virtual bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const QString& AStructuredHtml) = 0;
  // Non-overlapping occurrences of the marker, counting stops at AStopAfter.
  virtual int CountHtmlMarker(const QString& AHtml, const QString& AMarker, int AStopAfter) = 0;
  virtual float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AContentWidth) = 0;
  virtual float ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AContentWidth) = 0;
  virtual float ComputeRenderedImageHeight(const QString& AImageKey, const QImage* ABitmap, float AKnownWidth,
                                           float AKnownHeight, float AContentWidth, bool AConstrainToContent) = 0;
  virtual bool HasMeaningfulWhitespaceNormalizedText(const QString& AText) = 0;
  virtual bool HasMeaningfulCellRuns(const QList<THtmlLayoutRun>& ARuns) = 0;
  virtual float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth) = 0;
  // One text run in the cell's font and colour carrying AText.
  virtual THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const QString& AText) = 0;
  virtual QString BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const QString& AHtml) = 0;
  virtual float MeasureNestedHtmlLayoutHeight(const QString& AHtml, float AWidth) = 0;
};

// The pieces of the cell at AWidth; ABitmap is the cell's loaded image or null. Empty for
// spacer cells. Served from the flow cache when the same key was built before.
QList<THtmlCellFlowFragment> BuildCellFlowFragments(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
                                                    const QString& ADisplayText, float AWidth, const QImage* ABitmap);
// The pieces stacked inside AInnerRect by the cell's vertical alignment, gaps between them.
QList<THtmlCellContentFragment> PlaceCellContentFragments(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
                                                          const QRectF& AInnerRect,
                                                          const QList<THtmlCellFlowFragment>& AFragments);
// 0 between text and text or nested and nested, 1 between text and nested, 4 next to an image.
float FlowFragmentGap(THtmlCellFragmentKind APrevious, THtmlCellFragmentKind ANext);
float FlowFragmentsHeight(const QList<THtmlCellFlowFragment>& AFragments);
// The cell's content height (paddings or inline chrome included) at AWidth, for row heights;
// cached through the context's measure cache.
float MeasureCellFlowHeight(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, float AWidth);
float MeasureCellFlowHeightWithBitmaps(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, float AWidth,
                                       const QImage* ABitmap);
float ResolveCellFlowContentWidth(const THtmlLayoutCell& ACell, float AWidth);
// "<img" plus "<picture" in the lower-cased HTML.
int CountImageMarkers(const QString& AHtml);

// Cell and HTML tests of the flow.
bool IsCollapsedSpacerCell(const THtmlLayoutCell& ACell);
bool IsStructuredBackgroundCell(const THtmlLayoutCell& ACell, const QString& AStructuredHtml);
bool IsImageUrlOnlyRuns(const QList<THtmlLayoutRun>& ARuns, const QString& AUrl);
// ARenderedImageHeight: the image's drawn height, which stands for a height attribute it lacks.
bool IsDirectImageOnlyCell(IHtmlTableCellFlowContext* AContext, const THtmlLayoutCell& ACell, const QString& ADisplayText,
                           const QString& AStructuredHtml, bool ACheckPadding, float ARenderedImageHeight = 0);
bool IsEmptyFlowCell(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
                     const QList<THtmlCellFlowFragment>& AFragments);
bool HasTallerDeclaredHeight(const QString& AHtml, float AImageHeight);
bool HasLargerDeclaredPadding(const QString& AHtml, float ATop, float ABottom);
// AHtml is lower-cased by the caller.
bool HasExplicitFontSizeMarkup(const QString& AHtml);
// The width of a cell side's border: 0 unless the side is in BorderEdges.
float CellBorderSideWidth(const THtmlLayoutCell& ACell, THtmlBorderEdge AEdge);

// The flow cache (process-wide), bounded by what it holds: an entry costs its fragments (64
// each plus 2 per character of its text) and 2 per character of its key. A pass over a document
// of a hundred data tables builds tens of thousands of flows.
inline constexpr int64_t kHtmlCellFlowCacheMaxCost = int64_t(64) << 20;
int64_t FlowFragmentsCost(const QList<THtmlCellFlowFragment>& AFragments);
int64_t CellFlowEntryCost(const QString& AKey, const QList<THtmlCellFlowFragment>& AFragments);
int CellFlowCacheCount();
int64_t CellFlowCacheCost();
bool CellFlowCacheContains(const QString& AKey);
void ClearCellFlowCache();
// "cell-flow|" + height key + "|display=" + MD5 of the display text.
QString MakeCellFlowKey(const QString& AHeightKey, const QString& ADisplayText);
