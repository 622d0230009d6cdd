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
// to pass through. The table-cell flow, cell render and row paint contexts join when the kernel
// declares their interfaces.
#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/kernel/FvHtml.Kernel.TableChrome.h"
#include "html/kernel/FvHtml.Kernel.TableIntrinsic.h"
#include "html/kernel/FvHtml.Kernel.TableRows.h"
#include "html/layout/FvHtml.LayoutModel.h"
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
// Non-overlapping occurrences of the lower-cased marker in AHtml (case-sensitive: callers pass
// lower-cased HTML), counting stops at AStopAfter; 0 for empty arguments or AStopAfter <= 0.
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
  bool HtmlHasComplexIntrinsicLayoutStructure(const QString& AHtml) override;
  void ExtractIntrinsicInlineHtmlMetrics(const QString& AHtml, QString& AText, float& AMinWidth,
                                         float& APreferredWidth) override;
  bool HasMeaningfulWhitespaceNormalizedText(const QString& AText) override;
  QString BuildCellPlainText(const THtmlLayoutCell& ACell) override;
  bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) override;
  bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell, const QString& AStructuredHtml) override;
  bool IsCompactActionCell(const THtmlLayoutCell& ACell) override;
};

// Borrowed references to the process-wide instances.
IHtmlTextLayoutMetrics& SharedTextLayoutMetrics();
IHtmlTableCellChromeContext& SharedTableCellChromeContext();
IHtmlTableIntrinsicContext& SharedTableIntrinsicContext();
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
  bool AllowRemoteImages() const;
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

// A text item's painting services for one viewport; images and drawing forward to the scene's
// image fitting and drawing routines.
class TViewerTextPaintItemDrawContext final : public IHtmlTextPaintItemDrawContext {
public:
  explicit TViewerTextPaintItemDrawContext(const IHtmlSceneViewport* AViewer) : FAccess(AViewer) {}
  bool IsRectVisible(const QRectF& ARect) const override;
  bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const override;
  void QueueImageLoad(const QString& AUrl) override;
  bool AllowRemoteImages() const override;
  bool IsRemoteUrl(const QString& AUrl) const override;
  QRectF FitBitmapRect(float ABitmapWidth, float ABitmapHeight, const QRectF& ATargetRect, THtmlBackgroundSizeKind ASize,
                       bool AHasSizeWPct, bool AHasSizeHPct, float ASizeWPct, float ASizeHPct, float ASizeWPx, float ASizeHPx,
                       THtmlBackgroundPositionKind APosX, THtmlBackgroundPositionKind APosY, bool AHasPosXPct,
                       bool AHasPosYPct, bool AHasPosXPx, bool AHasPosYPx, float APosXPct, float APosYPct, float APosXPx,
                       float APosYPx) const override;
  void DrawBackgroundBitmapClipped(QPainter* ACanvas, const QImage& ABitmap, const QRectF& AClipRect, const QRectF& ABaseRect,
                                   THtmlBackgroundRepeatKind ARepeat) override;
  void DrawSoftShadow(QPainter* ACanvas, const QRectF& ARect, float ACornerRadius) override;

private:
  THtmlViewportImageAccess FAccess;
};

// Owned by the caller, for one paint call; AViewport may be null.
std::unique_ptr<IHtmlTextPaintItemDrawContext> CreateTextPaintItemDrawContext(const IHtmlSceneViewport* AViewport);
