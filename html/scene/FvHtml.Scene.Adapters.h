#pragma once
// The objects through which the kernel's text and table routines reach the viewer: text
// metrics, table-cell chrome, intrinsic widths, cell heights and, per viewport, visibility,
// bitmaps, image loads and drawing. They hold no widget and no state of their own.
//
// Shared adapters (SharedTextLayoutMetrics ...) exist once per process, are created on first
// use (once, whichever threads ask at the same time) and are used from every thread that lays
// out or measures; ReleaseSharedSceneAdapters frees them at program end, when no thread uses
// them any more. Per-viewport adapters are made for one call by the painter or measurer that
// needs them and borrow their viewport (null: "without a viewport", see
// FvHtml.Scene.Viewport.h). Nothing here raises on its own; failures of the routines forwarded
// to pass through.
#include "html/kernel/FvHtml.Kernel.CellFlow.h"
#include "html/kernel/FvHtml.Kernel.CellRender.h"
#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/kernel/FvHtml.Kernel.RowChrome.h"
#include "html/kernel/FvHtml.Kernel.TableChrome.h"
#include "html/kernel/FvHtml.Kernel.TableIntrinsic.h"
#include "html/kernel/FvHtml.Kernel.TableRows.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/scene/FvHtml.Scene.Placement.h"
#include "html/scene/FvHtml.Scene.TextItem.h"
#include "html/scene/FvHtml.Scene.Viewport.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

// ---- Measuring and image sizes (any thread) ----

// A text's width on one line, base direction from its content, through the engine's measure.
float MeasureTextWidthForViewer(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                                float ALetterSpacing);
// The height of a text wrapped at AWidth (10000: one line).
float MeasureTextHeightForViewer(const QString& AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
                                 const QString& AFontFamily);
// The widest piece a line break cannot split: blanks, tabs and line ends separate pieces, and a
// piece ends after "#", "&", "-", "/", "=", "?" or "\"; bidi controls are ignored.
float MeasureLongestTokenWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                               float ALetterSpacing);
// Completes an inline image's size from its natural size (aspect ratio kept); two missing sides
// give 16 x 16, one copies the other; both clamped to 1..32768.
void ResolveInlineImageDimensions(const QString& AImageKey, float AWidthHint, float AHeightHint, float& AWidth,
                                  float& AHeight);
// The drawn size of an image from its natural size (0: unknown), the size the HTML gives (0:
// none) and the content width, optionally held inside the content width.
void ResolveRenderedImageDimensions(float ANaturalWidth, float ANaturalHeight, float AKnownWidth, float AKnownHeight,
                                    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight);
// The same with the bitmap's size as natural size (its source's size when it was scaled down).
void ComputeBitmapImageDimensions(const QImage& ABitmap, float AKnownWidth, float AKnownHeight, float AContentWidth,
                                  bool AConstrainToContent, float& AWidth, float& AHeight);
// With a bitmap as ComputeBitmapImageDimensions, else from the registered natural size of the key.
void ComputeRenderedImageDimensions(const QString& AImageKey, const QImage& ABitmap, float AKnownWidth, float AKnownHeight,
                                    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight);
float ComputeRenderedImageHeight(const QString& AImageKey, const QImage& ABitmap, float AKnownWidth, float AKnownHeight,
                                 float AContentWidth, bool AConstrainToContent);

// A visible character once no-break spaces, tabs and line breaks count as blanks.
bool HasMeaningfulWhitespaceNormalizedText(const QString& AText);
// Non-overlapping occurrences of the marker in AHtml, ASCII letters compared without case,
// counting stops at AStopAfter; 0 for empty arguments or AStopAfter <= 0.
int CountHtmlMarker(const QString& AHtml, const QString& AMarker, int AStopAfter);

// The collapsible margin at the start (end) of a nested document: the first (last) block that
// is not hidden, absolutely positioned or floating decides; a table row or a cleared block has
// none.
void ComputeLeadingCollapsibleMargin(const QList<THtmlLayoutBlock>& ABlocks, bool& AHasMargin, float& AMargin);
void ComputeTrailingCollapsibleMargin(const QList<THtmlLayoutBlock>& ABlocks, bool& AHasMargin, float& AMargin);

// ---- Shared adapters ----

class TViewerTextLayoutMetrics final : public IHtmlTextLayoutMetrics {
public:
  float MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                         float ALetterSpacing) const override;
  float MeasureTextHeight(const QString& AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
                          const QString& AFontFamily) const override;
  float MeasureNormalLineHeight(const QString& ASample, float AFontSize, THtmlFontStyles AStyles,
                                const QString& AFontFamily) const override;
  THtmlFontExtent MeasureFontExtent(const QString& ASample, float AFontSize, THtmlFontStyles AStyles,
                                    const QString& AFontFamily) const override;
  // The nesting viewport's document width when above 0, else this thread's layout width
  // (ThreadCssWidth) when above 0, else 0.
  float GetDocumentViewportWidth() const override;
  void ResolveInlineImageDimensions(const QString& AImageKey, float AWidthHint, float AHeightHint, float& AWidth,
                                    float& AHeight) const override;
};

class TViewerTableCellChromeContext final : public IHtmlTableCellChromeContext {
public:
  QString BuildCellPlainText(const THtmlLayoutCell& ACell) override;
  bool HasMeaningfulWhitespaceNormalizedText(const QString& AText) override;
  bool IsCompactActionCell(const THtmlLayoutCell& ACell) override;
  bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) override;
  float MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                         float ALetterSpacing) override;
};

class TViewerTableIntrinsicContext final : public IHtmlTableIntrinsicContext {
public:
  void ResolveInlineImageDimensions(const QString& AImageKey, float AWidthHint, float AHeightHint, float& AResolvedWidth,
                                    float& AResolvedHeight) override;
  float MeasureLongestTokenWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                                 float ALetterSpacing) override;
  float MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                         float ALetterSpacing) override;
  QString GetCellStructuredHtml(const THtmlLayoutCell& ACell) override;
  bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const QString& AStructuredHtml) override;
  QString BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const QString& AHtml) override;
  QString PrepareNestedHtmlWithEmbeddedStyles(const QString& AHtml) override;
  void ExtractNestedHtmlIntrinsicWidths(const QString& AHtml, float& AMinWidth, float& APreferredWidth) override;
  float ExtractNestedTableStatedWidth(const QString& APrepared, const QString& AHtml) override;
  bool HtmlHasComplexIntrinsicLayoutStructure(const QString& AHtml) override;
  void ExtractIntrinsicInlineHtmlMetrics(const QString& AHtml, QString& AText, float& AMinWidth,
                                         float& APreferredWidth) override;
  bool HasMeaningfulWhitespaceNormalizedText(const QString& AText) override;
  QString BuildCellPlainText(const THtmlLayoutCell& ACell) override;
  bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) override;
  bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell, const QString& AStructuredHtml) override;
  bool IsCompactActionCell(const THtmlLayoutCell& ACell) override;
};

// The cell flow's services over the scene's cell routines, for any interface that extends the
// flow interface (the flow context itself and the cell render context). Cell height keys end in
// "|deferred=1" while the thread's viewport runs its fast first layout pass, so heights measured
// then are never reused by the exact pass.
template <typename TBase>
class TViewerCellFlowServices : public TBase {
public:
  using TBase::TBase;
  QString MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth) override;
  QString MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const QImage* ABitmap) override;
  bool TryGetMeasureCacheValue(const QString& AKey, float& AValue) override;
  void StoreMeasureCacheValue(const QString& AKey, float AValue) override;
  bool TryGetCellHeightValue(const THtmlLayoutCell& ACell, float AWidth, QString& AKey, float& AValue) override;
  void StoreCellHeightValue(const THtmlLayoutCell& ACell, float AWidth, const QString& AKey, float AValue) override;
  bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell) override;
  QString GetCellStructuredHtml(const THtmlLayoutCell& ACell) override;
  bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const QString& AStructuredHtml) override;
  int CountHtmlMarker(const QString& AHtml, const QString& AMarker, int AStopAfter) override;
  float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AContentWidth) override;
  float ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AContentWidth) override;
  float ComputeRenderedImageHeight(const QString& AImageKey, const QImage* ABitmap, float AKnownWidth, float AKnownHeight,
                                   float AContentWidth, bool AConstrainToContent) override;
  bool HasMeaningfulWhitespaceNormalizedText(const QString& AText) override;
  bool HasMeaningfulCellRuns(const QList<THtmlLayoutRun>& ARuns) override;
  float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth) override;
  THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const QString& AText) override;
  QString BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const QString& AHtml) override;
  // Through the thread's viewport when it has one, else measured without.
  float MeasureNestedHtmlLayoutHeight(const QString& AHtml, float AWidth) override;
};

class TViewerTableCellFlowContext final : public TViewerCellFlowServices<IHtmlTableCellFlowContext> {};

// List markers and nested-HTML widths for block placement.
class TViewerBlockPlacementContext final : public IHtmlBlockPlacementContext {
public:
  float MeasureMarkerTextWidth(const QString& AText, float AFontSize, bool ABold, bool AItalic, bool AUnderline,
                               const QString& AFontFamily, float ALetterSpacing) override;
  // The nested HTML's minimum intrinsic width; 0 for a block without nested HTML.
  float NestedHtmlMinimumWidth(const THtmlLayoutBlock& ABlock) override;
};

// Borrowed references to the process-wide instances.
IHtmlTextLayoutMetrics& SharedTextLayoutMetrics();
IHtmlTableCellFlowContext& SharedTableCellFlowContext();
IHtmlTableCellChromeContext& SharedTableCellChromeContext();
IHtmlTableIntrinsicContext& SharedTableIntrinsicContext();
IHtmlBlockPlacementContext& SharedBlockPlacementContext();
// Program end only: frees the shared instances (a later call creates them anew).
void ReleaseSharedSceneAdapters();

// ---- Per-viewport adapters ----

// What every viewport-bound adapter answers the same way: visibility, bitmaps, loads and the
// remote-image switch. Without a viewport: everything visible, no bitmap, no load, no remote
// images.
class THtmlViewportImageAccess {
public:
  explicit THtmlViewportImageAccess(const IHtmlSceneViewport* AViewport) : FViewer(AViewport) {}
  const IHtmlSceneViewport* Viewer() const { return FViewer; }
  // Overlap with the visible area inflated by 200 px; rectangles that only touch it are not
  // visible. Everything is while a layer bitmap is painted.
  bool IsRectVisible(const QRectF& ARect) const;
  bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const;
  void QueueImageLoad(const QString& AUrl) const;
  // Nothing serves its scheme, or the viewport's fetch of it failed.
  bool IsImageBroken(const QString& AUrl) const;
  bool AllowRemoteImages() const;
  // The viewport refuses the URL (without a viewport: a remote one).
  bool IsImageBlocked(const QString& AUrl) const;
  static bool IsRemoteUrl(const QString& AUrl);

private:
  const IHtmlSceneViewport* FViewer;
};

// Cell heights for the row-height solver: with the cell's image cached in the viewport the
// bitmap form of the measure, else the plain one.
class TViewerTableCellHeightMeasure final : public IHtmlTableCellHeightMeasure {
public:
  explicit TViewerTableCellHeightMeasure(const IHtmlSceneViewport* AViewer) : FAccess(AViewer) {}
  float MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) override;

private:
  THtmlViewportImageAccess FAccess;
};

// The measure that never looks at cached bitmaps.
class TMeasuredTableCellHeightMeasure final : public IHtmlTableCellHeightMeasure {
public:
  float MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) override;
};

// The image and drawing services every painting interface declares alike (TBase declares
// them): remote-image switch, bitmaps and loads through the viewport, fitting and drawing
// through the scene's image routines. Instantiated for the three painting interfaces below.
template <typename TBase>
class TViewerImagePaintServices : public TBase {
public:
  explicit TViewerImagePaintServices(const IHtmlSceneViewport* AViewer) : FAccess(AViewer) {}
  bool AllowRemoteImages() const override;
  bool IsRemoteUrl(const QString& AUrl) const override;
  bool IsImageBlocked(const QString& AUrl) const override;
  bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const override;
  void QueueImageLoad(const QString& AUrl) override;
  QRectF FitBitmapRect(float ABitmapWidth, float ABitmapHeight, const QRectF& ATargetRect, THtmlBackgroundSizeKind ASize,
                       bool AHasSizeWPct, bool AHasSizeHPct, float ASizeWPct, float ASizeHPct, float ASizeWPx, float ASizeHPx,
                       THtmlBackgroundPositionKind APosX, THtmlBackgroundPositionKind APosY, bool AHasPosXPct,
                       bool AHasPosYPct, bool AHasPosXPx, bool AHasPosYPx, float APosXPct, float APosYPct, float APosXPx,
                       float APosYPx) const override;
  void DrawBackgroundBitmapClipped(QPainter* ACanvas, const QImage& ABitmap, const QRectF& AClipRect, const QRectF& ABaseRect,
                                   THtmlBackgroundRepeatKind ARepeat) override;
  void DrawSoftShadow(QPainter* ACanvas, const QRectF& ARect, float ACornerRadius) override;

protected:
  THtmlViewportImageAccess FAccess;
};

// A text item's painting services for one viewport.
class TViewerTextPaintItemDrawContext final : public TViewerImagePaintServices<IHtmlTextPaintItemDrawContext> {
public:
  using TViewerImagePaintServices::TViewerImagePaintServices;
  bool IsRectVisible(const QRectF& ARect) const override;
  bool IsImageBroken(const QString& AUrl) const override;
};

// A table row's painting services for one viewport.
class TViewerTableRowPaintContext final : public TViewerImagePaintServices<IHtmlTableRowPaintContext> {
public:
  using TViewerImagePaintServices::TViewerImagePaintServices;
};

// A table cell's painting services for one viewport: the flow questions answered as the shared
// flow context answers them, the plain-text and compact-button questions by the shared chrome
// context; it is also the cell's token draw context. Nested HTML is drawn and probed through
// the viewport.
class TViewerTableCellRenderContext final
    : public TViewerCellFlowServices<TViewerImagePaintServices<IHtmlTableCellRenderContext>>,
      public IHtmlTextTokenDrawContext {
public:
  explicit TViewerTableCellRenderContext(const IHtmlSceneViewport* AViewer);

  // Token drawing shares the bitmaps and loads of the cell.
  bool IsRectVisible(const QRectF& ARect) const override;
  bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const override;
  void QueueImageLoad(const QString& AUrl) override;
  bool IsImageBroken(const QString& AUrl) const override;
  void DrawImagePlaceholder(QPainter* ACanvas, const QRectF& ARect, const QString& AMessage) override;
  void DrawBrowserImageFallback(QPainter* ACanvas, const QRectF& ARect, const QString& AAltText, TAlphaColor AFontColor,
                                float AFontSize, const QString& AFontFamily) override;
  void DrawMissingImageIcon(QPainter* ACanvas, const QRectF& ARect) override;
  // Without a viewport nothing is drawn or collected.
  void DrawNestedHtml(QPainter* ACanvas, const QRectF& ARect, const QString& AHtml) override;
  void CollectNestedSceneProbes(const QString& AHtml, const QRectF& ARect, QList<THtmlSceneProbe>& ATextProbes,
                                QList<THtmlSceneProbe>& AImageProbes, int ADepth) override;
  void ComputeRenderedImageDimensions(const QImage* ABitmap, float AKnownWidth, float AKnownHeight, float AContentWidth,
                                      bool AConstrainToContent, float& AWidth, float& AHeight) override;
  std::vector<THtmlTextLayoutToken> BuildCellParagraphTokens(const THtmlLayoutCell& ACell, const QRectF& ARect,
                                                             float& ATotalHeight) override;
  std::vector<THtmlTextLayoutToken> BuildExportTextTokens(const std::vector<THtmlTextLayoutToken>& ATokens) override;
  QString BuildCellPlainText(const THtmlLayoutCell& ACell) override;
  bool IsCompactActionCell(const THtmlLayoutCell& ACell) override;
  bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) override;
  float MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                         float ALetterSpacing) override;
  IHtmlTextTokenDrawContext* TokenDrawContext() override { return this; }
  IHtmlTableCellChromeContext* ChromeContext() override { return &FChrome; }

private:
  IHtmlTableCellChromeContext& FChrome;  // shared
};

// Owned by the caller, for one paint call; AViewport may be null.
std::unique_ptr<IHtmlTextPaintItemDrawContext> CreateTextPaintItemDrawContext(const IHtmlSceneViewport* AViewport);
std::unique_ptr<IHtmlTableRowPaintContext> CreateTableRowPaintContext(const IHtmlSceneViewport* AViewport);
std::unique_ptr<IHtmlTableCellRenderContext> CreateTableCellRenderContext(const IHtmlSceneViewport* AViewport);
