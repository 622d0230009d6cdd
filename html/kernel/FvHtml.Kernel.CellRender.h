#pragma once
// The content half of painting a table cell: its prepared pieces (FvHtml.Kernel.PreparedCell.h)
// drawn in order (image, text, nested HTML) with placeholders for images not shown yet, the label
// of a compact call-to-action cell, and the small cell rules the painter and the probe walk share.
// The cell's chrome (shadow, background, border) and the probe walk need the scene's box painters
// and records, so PaintTableCell and CollectTableCellProbes live in html/scene
// (FvHtml.Scene.CellPaint.h) and call in here.
//
// The viewer's services come through IHtmlTableCellRenderContext, borrowed for one call. A null
// context or canvas draws nothing; nothing raises; the thread that owns the canvas calls.
#include "html/kernel/FvHtml.Kernel.CellFlow.h"
#include "html/kernel/FvHtml.Kernel.Paragraph.h"
#include "html/kernel/FvHtml.Kernel.PreparedCell.h"
#include "html/kernel/FvHtml.Kernel.TableChrome.h"
#include "html/kernel/FvHtml.Kernel.TextDraw.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;
struct THtmlSceneProbe;  // html/scene/FvHtml.Scene.Model.h; only named here, never used

class IHtmlTableCellRenderContext : public IHtmlTableCellFlowContext {
public:
  virtual bool AllowRemoteImages() const = 0;
  virtual bool IsRemoteUrl(const QString& AUrl) const = 0;
  // Neither loaded nor drawn from the cache; the blocked placeholder stands in.
  virtual bool IsImageBlocked(const QString& AUrl) const { return IsRemoteUrl(AUrl) && !AllowRemoteImages(); }
  // A decoded bitmap for the URL when the viewer holds one (an implicitly shared copy).
  virtual bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const = 0;
  // The cell is repainted when the image arrives.
  virtual void QueueImageLoad(const QString& AUrl) = 0;
  virtual QRectF FitBitmapRect(float ABitmapWidth, float ABitmapHeight, const QRectF& ATargetRect,
                               THtmlBackgroundSizeKind ASize, bool AHasSizeWPct, bool AHasSizeHPct, float ASizeWPct,
                               float ASizeHPct, float ASizeWPx, float ASizeHPx, THtmlBackgroundPositionKind APosX,
                               THtmlBackgroundPositionKind APosY, bool AHasPosXPct, bool AHasPosYPct, bool AHasPosXPx,
                               bool AHasPosYPx, float APosXPct, float APosYPct, float APosXPx, float APosYPx) const = 0;
  virtual void DrawBackgroundBitmapClipped(QPainter* ACanvas, const QImage& ABitmap, const QRectF& AClipRect,
                                           const QRectF& ABaseRect, THtmlBackgroundRepeatKind ARepeat) = 0;
  virtual void DrawSoftShadow(QPainter* ACanvas, const QRectF& ARect, float ACornerRadius) = 0;
  virtual void DrawImagePlaceholder(QPainter* ACanvas, const QRectF& ARect, const QString& AMessage) = 0;
  virtual void DrawBrowserImageFallback(QPainter* ACanvas, const QRectF& ARect, const QString& AAltText,
                                        TAlphaColor AFontColor, float AFontSize, const QString& AFontFamily) = 0;
  virtual void DrawMissingImageIcon(QPainter* ACanvas, const QRectF& ARect) = 0;
  virtual void DrawNestedHtml(QPainter* ACanvas, const QRectF& ARect, const QString& AHtml) = 0;
  // Appends the probes of nested HTML placed at ARect.
  virtual void CollectNestedSceneProbes(const QString& AHtml, const QRectF& ARect, QList<THtmlSceneProbe>& ATextProbes,
                                        QList<THtmlSceneProbe>& AImageProbes, int ADepth) = 0;
  // ABitmap null: the size from the registered natural size or the known sizes alone.
  virtual void ComputeRenderedImageDimensions(const QImage* ABitmap, float AKnownWidth, float AKnownHeight,
                                              float AContentWidth, bool AConstrainToContent, float& AWidth,
                                              float& AHeight) = 0;
  virtual std::vector<THtmlTextLayoutToken> BuildCellParagraphTokens(const THtmlLayoutCell& ACell, const QRectF& ARect,
                                                                     float& ATotalHeight) = 0;
  virtual std::vector<THtmlTextLayoutToken> BuildExportTextTokens(const std::vector<THtmlTextLayoutToken>& ATokens) = 0;
  virtual QString BuildCellPlainText(const THtmlLayoutCell& ACell) = 0;
  virtual bool IsCompactActionCell(const THtmlLayoutCell& ACell) = 0;
  virtual bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) = 0;
  virtual float MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                                 float ALetterSpacing) = 0;
  // The interfaces the same object answers for token drawing and compact-button decisions;
  // null when it has none (tokens then draw without images, no cell is a compact button).
  virtual IHtmlTextTokenDrawContext* TokenDrawContext() = 0;
  virtual IHtmlTableCellChromeContext* ChromeContext() = 0;
};

// Trimmed, stripped of leading and trailing LF, CR, U+2028 and U+2029, trimmed again.
QString TrimCellLineBreaks(const QString& AText);
// Scales the box down to AMaxHeight (aspect kept) when both are positive and the box is taller.
void ScaleDownToMaxHeight(float AMaxHeight, float& AWidth, float& AHeight);
// Qt::AlignHCenter, Qt::AlignTrailing or Qt::AlignLeading for the cell's alignment.
int CellCanvasTextAlign(const THtmlLayoutCell& ACell);
// The cell's font colour, replaced by that of the last run with visible text and a set colour.
TAlphaColor CellTextColor(const THtmlLayoutCell& ACell);
// A rounded border drawn in the background's own colour on every shown side: nothing to stroke.
bool BorderMatchesBackground(const THtmlLayoutCell& ACell);
// The cell's runs laid out into ARect and drawn when they have height.
void DrawCellParagraphs(IHtmlTableCellRenderContext& AContext, QPainter* ACanvas, const QRectF& ARect,
                        const THtmlLayoutCell& ACell);
QString CellPlainTextForProbe(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell,
                              const QString& AFallback);
// The cell as a single plain run of AText (no Text of its own): how text without meaningful
// runs is laid out.
THtmlLayoutCell CellWithPlainTextRun(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell,
                                     const QString& AText);
// Where an image piece of width AFragmentRect draws its image (ABitmap null: not loaded).
QRectF ResolveCellImageRect(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell,
                            const QRectF& AFragmentRect, const QImage* ABitmap);

// A cell's display text and paint rectangle after the compact-button decision. ACell gets the
// button's paddings and no wrapping when it is one.
struct THtmlCellPaintPlan {
  QString DisplayText;
  QRectF PaintRect;
  bool IsCompactButton = false;
};
THtmlCellPaintPlan PlanTableCellPaint(IHtmlTableCellRenderContext& AContext, const QRectF& ACellRect,
                                      const QString& ACellText, THtmlLayoutCell& ACell,
                                      const THtmlPaintTableCellMeta& AMeta, int32_t ACellIndex,
                                      const QList<QRectF>& AAllRects, const QList<THtmlPaintTableCellMeta>& AAllMetas,
                                      const QList<THtmlLayoutCell>& AAllCells);

// The content after the chrome: prepares the cell in the plan's paint rectangle and
// draws the compact label or the pieces. False when the preparation failed (nothing drawn).
bool PaintTableCellContent(IHtmlTableCellRenderContext& AContext, QPainter* ACanvas, const THtmlLayoutCell& ACell,
                           const THtmlCellPaintPlan& APlan, const QRectF& ACellRect);
// The label of a compact button: one line, vertically centred in ARect.
void DrawCompactCellLabel(QPainter* ACanvas, const QRectF& ARect, const QString& AText, const THtmlLayoutCell& ACell);
// The words of that label where DrawCompactCellLabel puts them (at 96 dpi), each with its box
// on the line; a right-to-left label, or one of over 512 characters, is one piece.
struct THtmlCompactLabelWord {
  QString Text;
  QRectF Rect;
};
QList<THtmlCompactLabelWord> CompactCellLabelWords(const QRectF& ARect, const QString& AText, const THtmlLayoutCell& ACell);
