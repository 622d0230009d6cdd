/*
 * Draws one table cell with a painter and, on a separate path, records the texts, images and links
 * a cell shows with their rectangles. Both paths copy the cell and hand the copy to
 * PlanTableCellPaint first, so they work from the same paint rectangle and display text. Painting
 * then goes from back to front: chrome, collapsed outer border, clip, content. Collecting lays the
 * content out again without drawing and walks its fragments, passing nested HTML on one level
 * deeper. No state is kept here between calls; bitmaps come from the context's cache.
 */
#include "html/scene/FvHtml.Scene.CellPaint.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/scene/FvHtml.Scene.BoxPaint.h"
#include "html/scene/FvHtml.Scene.TextItem.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

bool IsBlank(const QString& AText)
{
  return AText.trimmed().isEmpty();
}

void PaintCellBackgroundImage(IHtmlTableCellRenderContext& AContext, QPainter* ACanvas, const THtmlLayoutCell& C,
                              const QRectF& ARect)
{
  const QString& Url = C.BackgroundImageUrl;
  // Tested before the cache lookup, so a blocked address is neither drawn nor queued for loading.
  if (IsBlank(Url) || AContext.IsImageBlocked(Url)) return;
  QImage Bitmap;
  if (!AContext.TryGetCachedBitmap(Url, Bitmap) || Bitmap.isNull()) {
    // This paint goes on without the image; it can show only in a later paint that finds it in the
    // cache.
    AContext.QueueImageLoad(Url);
    return;
  }
  const QRectF Fitted = AContext.FitBitmapRect(
      float(Bitmap.width()), float(Bitmap.height()), ARect, C.BackgroundSize, C.HasBackgroundWidthPercent,
      C.HasBackgroundHeightPercent, C.BackgroundWidthPercent, C.BackgroundHeightPercent, C.BackgroundWidthPx,
      C.BackgroundHeightPx, C.BackgroundPositionX, C.BackgroundPositionY, C.HasBackgroundPositionXPercent,
      C.HasBackgroundPositionYPercent, C.HasBackgroundPositionXPx, C.HasBackgroundPositionYPx,
      C.BackgroundPositionXPercent, C.BackgroundPositionYPercent, C.BackgroundPositionXPx, C.BackgroundPositionYPx);
  AContext.DrawBackgroundBitmapClipped(ACanvas, Bitmap, ARect, Fitted, C.BackgroundRepeat);
}

// A collapsed edge cell's part of the table's border, outside its snapped box, each side solid in
// its segment's colour; the sides before and after reach over the corners.
void PaintCollapsedOuterBorder(QPainter* ACanvas, const THtmlLayoutCell& C, const QRectF& ARect)
{
  const THtmlBorderSideWidths& W = C.CollapsedOuterWidths;
  if (!std::any_of(W.begin(), W.end(), [](float V) { return V > 0; })) return;
  // NaN and infinity count as 0 and other widths are held to 0 to 10000, so a broken width cannot
  // spoil the strips below.
  const auto Part = [&](THtmlBorderEdge AEdge) { return std::isfinite(W[AEdge]) ? double(std::clamp(W[AEdge], 0.0f, 1e4f)) : 0.0; };
  const double T = Part(hbeTop), R = Part(hbeRight), B = Part(hbeBottom), L = Part(hbeLeft);
  const QRectF Box = SnapBoxToDevicePixels(ACanvas, ARect);
  // Indexed by THtmlBorderEdge, so the order must stay top, right, bottom, left. With a box from
  // (10,10) to (110,40), a top part of 2 and a left part of 3, the top strip runs from (7,8) to
  // (110,10) and the left one from (7,8) to (10,40). Both hold the corner; the left, filled last,
  // owns it.
  const QRectF Sides[4] = {
      QRectF(QPointF(Box.left() - L, Box.top() - T), QPointF(Box.right() + R, Box.top())),
      QRectF(QPointF(Box.right(), Box.top() - T), QPointF(Box.right() + R, Box.bottom() + B)),
      QRectF(QPointF(Box.left() - L, Box.bottom()), QPointF(Box.right() + R, Box.bottom() + B)),
      QRectF(QPointF(Box.left() - L, Box.top() - T), QPointF(Box.left(), Box.bottom() + B)),
  };
  ACanvas->save();
  ACanvas->setRenderHint(QPainter::Antialiasing, true);
  for (const THtmlBorderEdge E : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
    // A segment colour of 0 means none was set, and the cell's own border colour stands in.
    const TAlphaColor Colour = C.CollapsedOuterColors[E] != 0 ? C.CollapsedOuterColors[E] : C.BorderColor;
    if (Part(E) > 0 && HtmlColorVisible(Colour)) ACanvas->fillRect(Sides[E], QColor::fromRgba(Colour));
  }
  ACanvas->restore();
}

// A cell with neither colour nor gradient gets no shadow but still its background image and
// border. The overflow clip is not set yet, so it does not cut the chrome.
void PaintCellChrome(IHtmlTableCellRenderContext& AContext, QPainter* ACanvas, const THtmlLayoutCell& C, bool ACollapse,
                     const THtmlPaintTableCellMeta& AMeta, const QRectF& APaintRect)
{
  // Collapsed, the cells tile the table on whole pixels as the browsers paint them: borders meeting
  // between two pixels would show as grey half-pixel lines.
  const QRectF ARect = ACollapse ? SnapBoxToDevicePixels(ACanvas, APaintRect) : APaintRect;
  // At most half the shorter side: a radius of 50 on a 200 x 30 cell becomes 15.
  const float Radius =
      std::min(std::max(0.0f, C.BorderRadius), float(std::max(0.0, std::min(ARect.width(), ARect.height()) / 2)));
  if (C.BackgroundColor != 0 || C.HasLinearGradient) {
    // Logs cells meant to be at most 4.5 px high but painted over 4 px higher: a 2 px cell is
    // logged at 7 px, not at 6.
    if (ComponentLogEnabled() && C.HeightPx > 0 && C.HeightPx <= 4.5f && ARect.height() > C.HeightPx + 4)
      ComponentLog(QStringLiteral("MAILHTML"),
                   QString::asprintf("thin-bg-cell paint rect=%.2fx%.2f cellH=%.2f row=%d col=%d span=%d bg=%.8x "
                                     "text=\"%s\" nested=%d content=%d runs=%d",
                                     ARect.width(), ARect.height(), double(C.HeightPx), AMeta.RowIndex, AMeta.ColumnIndex,
                                     std::max(1, AMeta.ColSpan), unsigned(C.BackgroundColor),
                                     C.Text.trimmed().left(40).toUtf8().constData(), int(C.NestedHtml.trimmed().size()),
                                     int(C.ContentHtml.trimmed().size()), int(C.Runs.size())));
    // Only a box with a fill casts a shadow.
    if (C.HasShadow) AContext.DrawSoftShadow(ACanvas, ARect, Radius);
    PaintBoxBackground(ACanvas, ARect, C.BackgroundColor, C.HasLinearGradient, C.LinearGradientAngleDeg,
                       C.LinearGradientStops, Radius);
  }
  PaintCellBackgroundImage(AContext, ACanvas, C, ARect);
  // A width of 0 is ruled out before the collapsed minimum of half a pixel applies, so that
  // minimum thickens thin borders but never creates one.
  if (C.BorderWidth > 0 && !BorderMatchesBackground(C)) {
    // Collapsed, the cell holds its half of each shared border; the neighbour draws the other.
    const float Thickness = ACollapse ? std::max(0.5f, C.BorderWidth) : C.BorderWidth;
    // A divider is a single line along the cell's top; its edge flags, side widths and radius play
    // no part.
    if (C.IsDivider) {
      ACanvas->save();
      QPen Pen(QColor::fromRgba(C.BorderColor));
      Pen.setWidthF(Thickness);
      Pen.setCapStyle(Qt::FlatCap);
      ACanvas->setPen(Pen);
      // A pen is centred on its path, so the line moves down by half its thickness to stay inside:
      // at top 100 with thickness 2 it covers 100 to 102.
      const double Y = ARect.top() + Thickness / 2.0;
      ACanvas->drawLine(QPointF(ARect.left(), Y), QPointF(ARect.right(), Y));
      ACanvas->restore();
    } else {
      PaintBoxBorder(ACanvas, ARect, C.BorderColor, Thickness, Radius, C.BorderEdges, C.BorderSideWidths,
                     C.BorderSideColors, C.BorderDashed);
    }
  }
}

}  // namespace

void PaintTableCell(IHtmlTableCellRenderContext* AContext, QPainter* ACanvas, const QRectF& ACellRect,
                    const QString& ACellText, const THtmlLayoutCell& ACell, bool ABorderCollapse,
                    const THtmlPaintTableCellMeta& AMeta, int32_t ACellIndex, const QList<QRectF>& AAllRects,
                    const QList<THtmlPaintTableCellMeta>& AAllMetas, const QList<THtmlLayoutCell>& AAllCells)
{
  if (!AContext || !ACanvas || ACell.VisibilityHidden) return;
  ACanvas->save();
  // Every later step reads this copy, which the plan also received, and not ACell.
  THtmlLayoutCell Cell = ACell;
  const THtmlCellPaintPlan Plan =
      PlanTableCellPaint(*AContext, ACellRect, ACellText, Cell, AMeta, ACellIndex, AAllRects, AAllMetas, AAllCells);
  PaintCellChrome(*AContext, ACanvas, Cell, ABorderCollapse, AMeta, Plan.PaintRect);
  // Drawn before the overflow clip because it lies outside the cell's box, where the clip could
  // cut it off.
  if (ABorderCollapse) PaintCollapsedOuterBorder(ACanvas, Cell, ACellRect);
  // A span continuation gets chrome but no content; CollectTableCellProbes skips such cells to
  // match.
  if (!Cell.IsSpanContinuation) {
    if (Cell.OverflowHidden) ACanvas->setClipRect(Plan.PaintRect, Qt::IntersectClip);
    PaintTableCellContent(*AContext, ACanvas, Cell, Plan, ACellRect);
  }
  ACanvas->restore();
}

void CollectTableCellProbes(IHtmlTableCellRenderContext* AContext, const THtmlPaintItem& AItem,
                            QList<THtmlSceneProbe>& ATextProbes, QList<THtmlSceneProbe>& AImageProbes, int ADepth)
{
  if (!AContext) return;
  // The shortest of the three lists sets the limit, so 5 cells with 3 metas give 3 rounds. Cells
  // is left out because a missing text falls back to the cell's own.
  const qsizetype Count = std::min({AItem.CellItems.size(), AItem.CellRects.size(), AItem.TableCells.size()});
  for (qsizetype I = 0; I < Count; ++I) {
    THtmlLayoutCell Cell = AItem.CellItems[I];
    if (Cell.VisibilityHidden || Cell.IsSpanContinuation) continue;
    const QString CellText = I < AItem.Cells.size() ? AItem.Cells[I] : Cell.Text;
    const THtmlCellPaintPlan Plan = PlanTableCellPaint(*AContext, AItem.CellRects[I], CellText, Cell, AItem.TableCells[I],
                                                       int32_t(I), AItem.CellRects, AItem.TableCells, AItem.CellItems);
    QImage Bitmap;
    const bool HaveBitmap =
        !IsBlank(Cell.ImageUrl) && AContext->TryGetCachedBitmap(Cell.ImageUrl, Bitmap) && !Bitmap.isNull();
    // Points into this round's Bitmap, so it must not be kept beyond the round; null stands for an
    // image not in the cache.
    const QImage* BitmapOrNull = HaveBitmap ? &Bitmap : nullptr;
    THtmlPreparedTableCellContent Prepared;
    if (!LayoutCellContent(*AContext, Cell, Plan.DisplayText, Plan.PaintRect, BitmapOrNull, Prepared)) continue;
    // A button's label is recorded word by word, and the fragments are then skipped so that it is
    // not recorded twice.
    if (Plan.IsCompactButton && AContext->HasMeaningfulWhitespaceNormalizedText(Plan.DisplayText)) {
      for (const THtmlCompactLabelWord& W : CompactCellLabelWords(Prepared.InnerRect, Plan.DisplayText.trimmed(), Cell))
        AddTextProbe(ATextProbes, W.Text, Cell.LinkHref, W.Rect);
      continue;
    }
    const bool RunsMeaningful = AContext->HasMeaningfulCellRuns(Cell.Runs);
    for (const THtmlCellContentFragment& F : Prepared.Fragments) {
      // Written as negations so that NaN sizes are dropped along with empty ones.
      if (!(F.Rect.width() > 0) || !(F.Rect.height() > 0)) continue;
      if (F.Kind == mcfImage) {
        AddSceneProbe(AImageProbes, Cell.ImageAlt, QString(), Cell.ImageUrl, Cell.LinkHref,
                      ResolveCellImageRect(*AContext, Cell, F.Rect, BitmapOrNull));
      } else if (F.Kind == mcfNestedHtml) {
        if (!IsBlank(F.Text)) AContext->CollectNestedSceneProbes(F.Text, F.Rect, ATextProbes, AImageProbes, ADepth + 1);
      } else if (RunsMeaningful || AContext->HasMeaningfulWhitespaceNormalizedText(F.Text)) {
        // Text without meaningful runs is wrapped in a run of its own, so both cases go through
        // the same token layout below.
        const THtmlLayoutCell Source = RunsMeaningful ? Cell : CellWithPlainTextRun(*AContext, Cell, F.Text);
        float Total = 0;
        const std::vector<THtmlTextLayoutToken> Tokens =
            AContext->BuildExportTextTokens(AContext->BuildCellParagraphTokens(Source, F.Rect, Total));
        // Without tokens there are no finer rectangles, so the whole fragment becomes one probe.
        if (Tokens.empty()) {
          AddTextProbe(ATextProbes, CellPlainTextForProbe(*AContext, Cell, F.Text), Cell.LinkHref, F.Rect);
          continue;
        }
        for (const THtmlTextLayoutToken& T : Tokens) {
          // An image inside the text carries its token's own link, while an image fragment above
          // uses the cell's.
          if (T.Kind == mlrImage)
            AddSceneProbe(AImageProbes, T.Object().ImageAlt, QString(), T.Object().ImageKey, T.LinkHref, T.Rect);
          else
            AddTokenTextProbes(ATextProbes, T);
        }
      } else {
        AddTextProbe(ATextProbes, CellPlainTextForProbe(*AContext, Cell, F.Text), Cell.LinkHref, F.Rect);
      }
    }
  }
}
