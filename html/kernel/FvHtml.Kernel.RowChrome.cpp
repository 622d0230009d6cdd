/*
 * Paints a row's decoration from the bottom up: shadow, colour, image, border, each over the one
 * before. The small predicates settle the implied card look, and the painter asks them rather than
 * the raw fields, so radius, shadow and cell filling agree with each other. Images come from the
 * context's cache or are queued for loading, and the row is painted without them meanwhile.
 */
#include "html/kernel/FvHtml.Kernel.RowChrome.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

bool IsCardLikeSection(THtmlLayoutSectionKind AKind)
{
  return AKind == mlsCta || AKind == mlsSpeaker || AKind == mlsCard;
}

float RowCornerRadius(const THtmlPaintTableRow& ARow)
{
  // A negative radius counts as 0, and a 0 on a card-like row outside a presentation table becomes
  // 4.
  const float R = std::max(0.0f, ARow.BorderRadius);
  if (R == 0 && !ARow.TableIsPresentation && IsCardLikeSection(ARow.SectionKind)) return 4;
  return R;
}

bool RowHasShadow(const THtmlPaintTableRow& ARow)
{
  if (ARow.HasShadow) return true;
  return !ARow.TableIsPresentation && IsCardLikeSection(ARow.SectionKind);
}

bool RowColourFillsCells(const THtmlPaintTableRow& ARow)
{
  // Goes through the resolved radius and shadow, so a card-like row outside a presentation table
  // fails here even with no styles of its own.
  return ARow.BackgroundColor != 0 && RowCornerRadius(ARow) == 0 && !RowHasShadow(ARow) && !(ARow.BorderWidth > 0) &&
         ARow.BackgroundImageKey.trimmed().isEmpty();
}

void PaintTableRowChrome(IHtmlTableRowPaintContext* AContext, QPainter* ACanvas, const QRectF& ARowRect,
                         const THtmlPaintTableRow& ARow, const QRectF& ALayerRect, const QList<QRectF>& ACellBoxes)
{
  if (!AContext || !ACanvas) return;
  const QRectF ImageRect = ALayerRect.width() > 0 && ALayerRect.height() > 0 ? ALayerRect : ARowRect;
  // The radius is held to half the shorter side: a row 6 px high with radius 4 is drawn with 3. An
  // empty rectangle gives 0 and so the square branches.
  const double Radius =
      std::min(double(RowCornerRadius(ARow)), std::max(0.0, std::min(ARowRect.width(), ARowRect.height()) / 2));
  ACanvas->save();
  ACanvas->setOpacity(1);
  // Rounded corners need smooth edges; square rows stay on the pixel grid.
  if (Radius > 0) ACanvas->setRenderHint(QPainter::Antialiasing, true);
  if (RowHasShadow(ARow)) AContext->DrawSoftShadow(ACanvas, ARowRect, float(Radius));
  if (ARow.BackgroundColor != 0 && !ACellBoxes.isEmpty() && RowColourFillsCells(ARow)) {
    // Each cell paints the row's background in its own box.
    ACanvas->setPen(Qt::NoPen);
    // fromRgba keeps the colour's alpha, so a translucent row lets what lies under it show
    // through.
    ACanvas->setBrush(QColor::fromRgba(ARow.BackgroundColor));
    for (const QRectF& Box : ACellBoxes) ACanvas->drawRect(Box);
  } else if (ARow.BackgroundColor != 0) {
    ACanvas->setPen(Qt::NoPen);
    ACanvas->setBrush(QColor::fromRgba(ARow.BackgroundColor));
    if (Radius > 0)
      ACanvas->drawRoundedRect(ARowRect, Radius, Radius);
    else
      ACanvas->drawRect(ARowRect);
  }
  const QString& Key = ARow.BackgroundImageKey;
  // A blocked image is neither looked up nor queued, so painting cannot start a load for it.
  if (!Key.trimmed().isEmpty() && !AContext->IsImageBlocked(Key)) {
    QImage Bitmap;
    // A null bitmap counts as a miss and is queued again.
    if (AContext->TryGetCachedBitmap(Key, Bitmap) && !Bitmap.isNull()) {
      const QRectF Fitted = AContext->FitBitmapRect(
          float(Bitmap.width()), float(Bitmap.height()), ImageRect, ARow.BackgroundSize, ARow.HasBackgroundWidthPercent,
          ARow.HasBackgroundHeightPercent, ARow.BackgroundWidthPercent, ARow.BackgroundHeightPercent,
          ARow.BackgroundWidthPx, ARow.BackgroundHeightPx, ARow.BackgroundPositionX, ARow.BackgroundPositionY,
          ARow.HasBackgroundPositionXPercent, ARow.HasBackgroundPositionYPercent, ARow.HasBackgroundPositionXPx,
          ARow.HasBackgroundPositionYPx, ARow.BackgroundPositionXPercent, ARow.BackgroundPositionYPercent,
          ARow.BackgroundPositionXPx, ARow.BackgroundPositionYPx);
      // The image is fitted to the shared layer but clipped to this row, so neighbouring rows show
      // adjoining parts of one picture.
      AContext->DrawBackgroundBitmapClipped(ACanvas, Bitmap, ARowRect, Fitted, ARow.BackgroundRepeat);
    } else {
      AContext->QueueImageLoad(Key);
    }
  }
  // The pen is centred on the rectangle's edge: a 2 px border lies 1 px inside the row and 1 px
  // outside.
  if (ARow.BorderWidth > 0) {
    QPen Pen(QColor::fromRgba(ARow.BorderColor));
    Pen.setWidthF(ARow.BorderWidth);
    ACanvas->setPen(Pen);
    ACanvas->setBrush(Qt::NoBrush);
    if (Radius > 0)
      ACanvas->drawRoundedRect(ARowRect, Radius, Radius);
    else
      ACanvas->drawRect(ARowRect);
  }
  ACanvas->restore();
}
