#include "html/viewer/paint/FvHtml.Viewer.ItemPainter.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/kernel/FvHtml.Kernel.RowChrome.h"
#include "html/kernel/FvHtml.Kernel.TableChrome.h"
#include "html/kernel/FvHtml.Kernel.TextDraw.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.BoxPaint.h"
#include "html/scene/FvHtml.Scene.CellPaint.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ImageDraw.h"
#include "html/scene/FvHtml.Scene.ImageItems.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.LayerJson.h"
#include "html/scene/FvHtml.Scene.TextItem.h"
#include "html/scene/FvHtml.Scene.Viewport.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

const QString kLogCategory = QStringLiteral("MAILHTML");
const QString kImageLoadingText = QStringLiteral("[Bild wird geladen]");
const QString kImageBlockedText = QStringLiteral("[Externes Bild blockiert]");
constexpr TAlphaColor kCaptionColor = 0xFF39424Eu;
constexpr float kCaptionFontSize = 12;
constexpr float kImageFrameRadius = 6;
constexpr float kImageFramePadding = 8;
// Extra pixels asked for around the visible rect when a table decides which rows and cells to
// skip.
constexpr float kTableVisibleMargin = 200;

// Restores the canvas however the scope ends, so a painter that raises leaves no saved state.
class TCanvasStateScope {
public:
  // ACanvas must not be null. Copying is deleted because a second scope on the same save would
  // restore twice and unbalance the painter's state stack.
  explicit TCanvasStateScope(QPainter* ACanvas) : FCanvas(ACanvas) { FCanvas->save(); }
  ~TCanvasStateScope() { FCanvas->restore(); }
  TCanvasStateScope(const TCanvasStateScope&) = delete;
  TCanvasStateScope& operator=(const TCanvasStateScope&) = delete;

private:
  QPainter* FCanvas;
};

float StrokeWidthOf(const THtmlPaintItem& AItem)
{
  return std::isfinite(AItem.StrokeThickness) ? std::max(1.0f, AItem.StrokeThickness) : 1.0f;
}

// The corner radius of containers and tables: never more than half the shorter side.
float BoxCornerRadius(const THtmlPaintItem& AItem)
{
  // A 40 x 10 box with radius 8 has a half side of 5 and so gets 5. A negative or non-finite
  // radius, or a rect of negative size, gives 0.
  const float Radius = std::isfinite(AItem.CornerRadius) ? std::max(0.0f, AItem.CornerRadius) : 0.0f;
  const float Half = std::max(0.0f, float(std::min(AItem.Rect.width(), AItem.Rect.height())) * 0.5f);
  return std::min(Radius, Half);
}

// Without a viewport nothing is allowed, as the adapters answer.
bool Blocked(const IHtmlSceneViewport* AViewport, const QString& AKey)
{
  // With no viewport only the URL decides: a remote one counts as blocked, any other key does not.
  // The later QueueLoad then does nothing for lack of a viewport.
  return AViewport ? AViewport->IsImageBlocked(AKey) : IsRemoteImageUrl(AKey);
}

bool CachedBitmap(const IHtmlSceneViewport* AViewport, const QString& AKey, QImage& ABitmap)
{
  // Cleared first, so the early return cannot leave the caller with a picture from before. A hit
  // whose bitmap is null counts as a miss, which sends the caller on to loading.
  ABitmap = QImage();
  if (!AViewport || AKey.trimmed().isEmpty()) return false;
  return AViewport->TryGetCachedBitmap(AKey, ABitmap) && !ABitmap.isNull();
}

void QueueLoad(const IHtmlSceneViewport* AViewport, const QString& AKey)
{
  // A blank key is dropped here, so callers may pass an item's key without testing it.
  if (AViewport && !AKey.trimmed().isEmpty()) AViewport->QueueImageLoad(AKey, false);
}

// The rounded frame of an image: background, then its outline.
void DrawImageFrame(QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  PaintBoxBackground(ACanvas, AItem.Rect, AItem.FillColor, AItem.HasLinearGradient, AItem.LinearGradientAngleDeg,
                     AItem.LinearGradientStops, kImageFrameRadius);
  // Written as !(x > 0) so that a NaN size is turned away along with zero and negative ones. The
  // background above has been painted by then.
  if (!HtmlColorVisible(AItem.StrokeColor) || !(AItem.Rect.width() > 0) || !(AItem.Rect.height() > 0)) return;
  const TCanvasStateScope State(ACanvas);
  ACanvas->setRenderHint(QPainter::Antialiasing, true);
  ACanvas->setOpacity(1);
  ACanvas->setPen(QPen(QColor::fromRgba(AItem.StrokeColor), StrokeWidthOf(AItem)));
  ACanvas->setBrush(Qt::NoBrush);
  ACanvas->drawRoundedRect(AItem.Rect, kImageFrameRadius, kImageFrameRadius);
}

void DrawImageCaption(QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  const QRectF& R = AItem.Rect;
  // The band is 22 px high and ends 6 px above the item's bottom. PaintImageItem normally ends the
  // picture 34 px above the bottom, so in an item from 0 to 100 the picture stops at 66 and the
  // caption runs from 72 to 94. The two offsets must change together.
  const QRectF Band(QPointF(R.left() + 10, R.bottom() - 28), QPointF(R.right() - 10, R.bottom() - 6));
  if (!(Band.width() > 0) || !(Band.height() > 0)) return;
  const TCanvasStateScope State(ACanvas);
  ACanvas->setOpacity(1);
  SetCanvasTextFont(ACanvas, kCaptionFontSize, 0, QString(), kCaptionColor);
  ACanvas->drawText(Band, int(Qt::AlignLeading | Qt::AlignTop | Qt::TextSingleLine), AItem.ImageCaption);
}

bool RowOrCellVisible(const IHtmlSceneViewport* AViewport, const QRectF& AVisible, const QRectF& ARect)
{
  // The viewport test comes first because without one AVisible is an empty rect that would hide
  // everything. While a layer bitmap is painted nothing is skipped either.
  return !AViewport || AViewport->IsPaintingLayerBitmap() || RectsOverlap(ARect, AVisible);
}

// The given order when it covers every index, else 0 .. n - 1 sorted by ASort; indexes out of
// range are dropped later.
template <typename TSort>
QList<int32_t> PaintOrderOf(const QList<int32_t>& AGiven, qsizetype ACount, TSort ASort)
{
  // Only the length is compared. The entries are taken as they stand, so the loops that use the
  // order must check each index themselves.
  if (AGiven.size() == ACount) return AGiven;
  QList<int32_t> Order;
  Order.reserve(ACount);
  for (qsizetype i = 0; i < ACount; ++i) Order.append(int32_t(i));
  ASort(Order);
  return Order;
}

// A row whose background layer spans the table lays its image out over all rows sharing it.
QRectF RowBackgroundRect(const THtmlPaintItem& AItem, int32_t ARow)
{
  // ARow must be valid in both TableRows and TableRowRects; the row loop checks that before it
  // calls. The rows that share the image need not be neighbours: if rows 0 and 2 name it, the
  // result reaches from one to the other and each of them places the image in that same rect.
  const THtmlPaintTableRow& Row = AItem.TableRows[ARow];
  QRectF Result = AItem.TableRowRects[ARow];
  if (!Row.BackgroundLayerSpansTable || Row.BackgroundImageKey.trimmed().isEmpty()) return Result;
  const qsizetype Count = std::min(AItem.TableRows.size(), AItem.TableRowRects.size());
  for (qsizetype j = 0; j < Count; ++j) {
    const THtmlPaintTableRow& Other = AItem.TableRows[j];
    if (Other.BackgroundLayerSpansTable &&
        Other.BackgroundImageKey.compare(Row.BackgroundImageKey, Qt::CaseInsensitive) == 0)
      Result = UnionNonEmptyRects(Result, AItem.TableRowRects[j]);
  }
  return Result;
}

// Paints from back to front: table ground, table border, all rows, then all cells. Rows and cells
// stay in separate loops so that a later row's background cannot cover a cell that spans down into
// it.
void PaintTableItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  const QRectF Visible = AViewport ? AViewport->PaintVisibleRect(kTableVisibleMargin) : QRectF();
  if (HtmlColorVisible(AItem.FillColor))
    PaintBoxBackground(ACanvas, AItem.Rect, AItem.FillColor, false, 0, {}, BoxCornerRadius(AItem));
  // The table's own border lies under its rows and cells, as CSS paints a block's border. Collapsed,
  // its edge cells draw it along their sides, where they have one.
  const bool CellsHoldBorder =
      AItem.TableBorderCollapse && std::any_of(AItem.CellItems.cbegin(), AItem.CellItems.cend(), [](const THtmlLayoutCell& C) {
        // One side wider than 0 on one cell is enough: the table's own border is then left out as
        // a whole, so it is not drawn a second time under the cells.
        return std::any_of(C.CollapsedOuterWidths.begin(), C.CollapsedOuterWidths.end(), [](float W) { return W > 0; });
      });
  if (AItem.StrokeThickness > 0 && !AItem.StrokeEdges.IsEmpty() && !CellsHoldBorder)
    PaintBoxBorder(ACanvas, AItem.Rect, AItem.StrokeColor, AItem.StrokeThickness, BoxCornerRadius(AItem), AItem.StrokeEdges,
                   AItem.StrokeSideWidths, AItem.StrokeSideColors, AItem.StrokeDashed);

  const QList<int32_t> RowOrder = PaintOrderOf(AItem.TableRowPaintOrder, AItem.TableRows.size(),
                                               [&](QList<int32_t>& O) { SortRowPaintOrder(AItem.TableRows, O); });
  const std::unique_ptr<IHtmlTableRowPaintContext> RowContext = CreateTableRowPaintContext(AViewport);
  // With separated borders a row's background lies under its cells only, not the spacing between
  // them (without spacing the cells tile the row).
  QList<QList<QRectF>> CellBoxes;
  // In the other cases CellBoxes stays empty, and the row loop below then hands over an empty list
  // for each row.
  if (!AItem.TableBorderCollapse && AItem.TableCellSpacing > 0) {
    CellBoxes.resize(AItem.TableRows.size());
    const qsizetype Count = std::min(AItem.TableCells.size(), AItem.CellRects.size());
    for (qsizetype k = 0; k < Count; ++k) {
      const THtmlPaintTableCellMeta& M = AItem.TableCells[k];
      // Continuation entries of a span are skipped, so a spanning cell adds its rect once, to the
      // row it starts in. The row index is checked before it is used on TableRows.
      if (!M.IsSpanContinuation && M.RowIndex >= 0 && M.RowIndex < CellBoxes.size() && RowColourFillsCells(AItem.TableRows[M.RowIndex]))
        CellBoxes[M.RowIndex].append(AItem.CellRects[k]);
    }
  }
  for (const int32_t i : RowOrder) {
    // A given paint order may hold any number, and TableRowRects may be shorter than TableRows, so
    // both bounds are tested before the row is read.
    if (i < 0 || i >= AItem.TableRows.size() || i >= AItem.TableRowRects.size()) continue;
    const QRectF& RowRect = AItem.TableRowRects[i];
    if (!RowOrCellVisible(AViewport, Visible, RowRect)) continue;
    const TCanvasStateScope State(ACanvas);
    // RowRect is the row's own box, while the rect after the row data may span several rows. Only
    // the image is laid out over the larger one.
    PaintTableRowChrome(RowContext.get(), ACanvas, RowRect, AItem.TableRows[i], RowBackgroundRect(AItem, i),
                        i < CellBoxes.size() ? CellBoxes[i] : QList<QRectF>());
  }

  const QList<int32_t> CellOrder = PaintOrderOf(AItem.CellPaintOrder, AItem.CellItems.size(),
                                                [&](QList<int32_t>& O) { SortCellPaintOrder(AItem.CellItems, O); });
  const std::unique_ptr<IHtmlTableCellRenderContext> CellContext = CreateTableCellRenderContext(AViewport);
  for (const int32_t k : CellOrder) {
    // The four cell lists are parallel and share the index k; a cell missing from one of them is
    // skipped.
    if (k < 0 || k >= AItem.CellRects.size() || k >= AItem.Cells.size() || k >= AItem.CellItems.size() ||
        k >= AItem.TableCells.size())
      continue;
    if (!RowOrCellVisible(AViewport, Visible, AItem.CellRects[k])) continue;
    // The full rect, meta and item lists go along with k, so that the cell painter can look at the
    // cell's neighbours.
    PaintTableCell(CellContext.get(), ACanvas, AItem.CellRects[k], AItem.Cells[k], AItem.CellItems[k],
                   AItem.TableBorderCollapse, AItem.TableCells[k], k, AItem.CellRects, AItem.TableCells,
                   AItem.CellItems);
  }
}

void PaintContainerNestedHtml(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  if (AItem.NestedHtml.trimmed().isEmpty()) return;
  const QRectF Content = PaintItemContentRect(AItem);
  if (!(Content.width() > 0)) return;
  // The nested document is first aligned by its own height inside the content box and then moved
  // by the offset. R can therefore reach beyond Content, which is why the clip below uses Content
  // and not R.
  const QRectF R = AlignRectVertically(Content, AItem.NestedVisualHeight, AItem.VerticalAlign)
                       .translated(0, AItem.NestedContentOffsetY);
  if (!(R.height() > 0)) return;
  if (!AViewport) return;  // nested documents are drawn through a viewport only
  try {
    // Without hidden overflow the document may run past the box and is drawn even when the content
    // height is 0. With hidden overflow a box of no height draws nothing.
    if (!AItem.OverflowHidden) {
      AViewport->DrawNestedHtml(*ACanvas, R, AItem.NestedHtml);
    } else if (Content.height() > 0) {
      const TCanvasStateScope State(ACanvas);
      ACanvas->setClipRect(Content, Qt::IntersectClip);
      AViewport->DrawNestedHtml(*ACanvas, R, AItem.NestedHtml);
    }
  } catch (const std::exception& E) {
    // A failing nested document is logged and dropped, and the rest of the scene still paints. The
    // state scope has already restored the clip when this runs. Only std::exception is caught;
    // anything else passes on to the caller.
    QString Class, Message;
    DescribePaintFailure(E, Class, Message);
    ComponentLog(kLogCategory, QString::asprintf("draw-container nested-html failed rect=%.0fx%.0f html=%s err=%s: %s",
                                                 R.width(), R.height(),
                                                 qUtf8Printable(NestedHtmlLogDigest(AItem.NestedHtml)),
                                                 qUtf8Printable(Class), qUtf8Printable(Message)));
  }
}

}  // namespace

// Form controls are not singled out here; the nested draw host offers them to the viewport before
// it calls this. A kind without a case paints nothing.
void PaintSceneItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  switch (AItem.Kind) {
    case mpiText: PaintTextItem(AViewport, ACanvas, AItem); break;
    case mpiRule: PaintRuleItem(AViewport, ACanvas, AItem); break;
    case mpiImage: PaintImageItem(AViewport, ACanvas, AItem); break;
    case mpiTableRow: PaintTableRowItem(AViewport, ACanvas, AItem); break;
    case mpiTableGroup: PaintTableGroupItem(AViewport, ACanvas, AItem); break;
    case mpiContainer: PaintContainerItem(AViewport, ACanvas, AItem); break;
  }
}

void PaintTextItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  if (!ACanvas) return;
  // Form controls get their own painter with the form controls; until then their tokens show.
  const std::unique_ptr<IHtmlTextPaintItemDrawContext> Context = CreateTextPaintItemDrawContext(AViewport);
  PaintTextItemTokens(Context.get(), ACanvas, AItem);
}

void PaintRuleItem(const IHtmlSceneViewport*, QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  if (!ACanvas) return;
  const QRectF& R = AItem.Rect;
  // One side with a width is enough to make the rule a box, even when its fill is invisible. The
  // border itself still needs StrokeThickness above 0.
  const bool Sides = std::any_of(AItem.StrokeSideWidths.begin(), AItem.StrokeSideWidths.end(), [](float W) { return W > 0; });
  if (R.height() > 0 && (HtmlColorVisible(AItem.FillColor) || Sides)) {
    // A rule with a box of its own paints as a box, on whole pixels as browsers snap thin boxes.
    const double Top = std::round(R.top());
    // The bottom is kept at least 1 px below the top. A rule from 10.6 to 11.2 rounds to 11 on
    // both edges and would vanish; it is painted from 11 to 12 instead.
    const QRectF S(QPointF(std::round(R.left()), Top), QPointF(std::round(R.right()), std::max(Top + 1, std::round(R.bottom()))));
    PaintBoxBackground(ACanvas, S, AItem.FillColor, AItem.HasLinearGradient, AItem.LinearGradientAngleDeg,
                       AItem.LinearGradientStops, 0);
    if (AItem.StrokeThickness > 0)
      PaintBoxBorder(ACanvas, S, AItem.StrokeColor, AItem.StrokeThickness, 0, AItem.StrokeEdges, AItem.StrokeSideWidths,
                     AItem.StrokeSideColors, AItem.StrokeDashed);
    return;
  }
  if (!HtmlColorVisible(AItem.StrokeColor)) return;
  // The plain line uses only the left, right and top edges, so only these must be finite. The
  // height does not matter here and may be 0.
  if (!std::isfinite(R.left()) || !std::isfinite(R.right()) || !std::isfinite(R.top())) return;
  const TCanvasStateScope State(ACanvas);
  ACanvas->setRenderHint(QPainter::Antialiasing, true);
  ACanvas->setOpacity(1);
  QPen Pen(QColor::fromRgba(AItem.StrokeColor), StrokeWidthOf(AItem));
  // Qt's default square cap would lengthen the line by half the pen width at both ends; a flat cap
  // ends it at the rect's edges.
  Pen.setCapStyle(Qt::FlatCap);
  ACanvas->setPen(Pen);
  ACanvas->drawLine(QPointF(R.left(), R.top()), QPointF(R.right(), R.top()));
}

// The branches run in a fixed order: cached picture, generated picture, broken picture without alt
// text, picture still to load, blocked picture. The border and the caption come after them and are
// drawn whichever branch was taken.
void PaintImageItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  if (!ACanvas) return;
  const bool Remote = IsRemoteImageUrl(AItem.ImageKey);
  const QString Alt = AItem.ImageAlt.trimmed();
  const QString Caption = AItem.ImageCaption.trimmed();
  // A border of the page's own is drawn as the page asks, around the picture; the drawn frame
  // is for captions and grounds only.
  const bool Bordered = AItem.StrokeThickness > 0;
  const bool Framed = !Caption.isEmpty() || AItem.FillColor != 0 || AItem.HasLinearGradient;

  QImage Bitmap;
  if (CachedBitmap(AViewport, AItem.ImageKey, Bitmap)) {
    // The frame's padding, where there is a frame, replaces this content rect, so a picture with
    // both a border and a frame is placed by the padding alone.
    QRectF Content = Bordered ? PaintItemContentRect(AItem) : AItem.Rect;
    if (Framed) {
      DrawImageFrame(ACanvas, AItem);
      Content = AItem.Rect.adjusted(kImageFramePadding, kImageFramePadding, -kImageFramePadding, -kImageFramePadding);
      // Leaves room for the caption, but keeps the picture area at least 16 px high. In an item 30
      // px high the area runs from 8 to 24, since 30 - 34 would put its bottom above its top.
      if (!Caption.isEmpty()) Content.setBottom(std::max(Content.top() + 16, AItem.Rect.bottom() - 34));
    }
    const QRectF Dest = FitItemObjectRect(AItem, Bitmap.width(), Bitmap.height(), Content, AItem.ImageWidthHint,
                                          AItem.ImageHeightHint);
    if (Dest.width() > 0 && Dest.height() > 0 && std::isfinite(Dest.left()) && std::isfinite(Dest.top())) {
      const TCanvasStateScope State(ACanvas);
      // The fitted rect may be larger than the content area, so the picture is cut there and does
      // not run over the padding or the caption.
      ACanvas->setClipRect(Content, Qt::IntersectClip);
      ACanvas->setOpacity(1);
      ACanvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
      ACanvas->drawImage(Dest, Bitmap);
    }
  } else if (AItem.ImageIsGenerated) {
    // A generated picture shows nothing until it is there, and nothing when it cannot be.
    if (!THtmlViewportImageAccess(AViewport).IsImageBroken(AItem.ImageKey) && !Blocked(AViewport, AItem.ImageKey))
      QueueLoad(AViewport, AItem.ImageKey);
  } else if (Alt.isEmpty() && THtmlViewportImageAccess(AViewport).IsImageBroken(AItem.ImageKey)) {
    // Reached only without alt text. A broken picture that has some goes on to the branches below,
    // where the text is shown in its place.
    DrawBrokenImage(ACanvas, AItem.Rect);
  } else if (!Blocked(AViewport, AItem.ImageKey)) {
    QueueLoad(AViewport, AItem.ImageKey);
    // Alt text wins whenever there is some. Without it a remote picture shows the loading text and
    // any other key the missing-image icon.
    if (!Remote && Alt.isEmpty())
      DrawMissingImageIcon(ACanvas, AItem.Rect);
    else
      DrawBrowserImageFallback(ACanvas, AItem.Rect, Alt.isEmpty() ? kImageLoadingText : Alt, AItem.FontColor,
                               AItem.FontSize, AItem.FontFamily);
  } else {
    DrawImageFrame(ACanvas, AItem);
    DrawImagePlaceholder(ACanvas, AItem.Rect, Alt.isEmpty() ? kImageBlockedText : Alt);
  }
  if (Bordered)
    PaintBoxBorder(ACanvas, AItem.Rect, AItem.StrokeColor, AItem.StrokeThickness, BoxCornerRadius(AItem), AItem.StrokeEdges,
                   AItem.StrokeSideWidths, AItem.StrokeSideColors, AItem.StrokeDashed);
  if (!Caption.isEmpty()) DrawImageCaption(ACanvas, AItem);
}

// The order of the layers matters: shadow, fill or gradient, background picture, border, nested
// document. Each lies over the ones before it.
void PaintContainerItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  if (!ACanvas) return;
  const float Radius = BoxCornerRadius(AItem);
  if (AItem.HasShadow) DrawItemShadow(ACanvas, AItem, AItem.Rect, Radius, [&] { DrawSoftShadow(ACanvas, AItem.Rect, Radius); });
  PaintBoxBackground(ACanvas, AItem.Rect, AItem.FillColor, AItem.HasLinearGradient, AItem.LinearGradientAngleDeg,
                     AItem.LinearGradientStops, Radius);

  const QString BackgroundKey = AItem.BackgroundImageKey.trimmed();
  // The trimmed key is used for the blank and blocking tests, the key as given for cache and
  // loading. A blocked or not yet cached background leaves just the fill visible; no placeholder
  // is drawn.
  if (!BackgroundKey.isEmpty() && !Blocked(AViewport, BackgroundKey)) {
    QImage Bitmap;
    if (CachedBitmap(AViewport, AItem.BackgroundImageKey, Bitmap)) {
      const QRectF Placed = FitItemBackgroundRect(AItem, Bitmap.width(), Bitmap.height(), AItem.Rect);
      DrawBackgroundBitmapClipped(ACanvas, Bitmap, AItem.Rect, Placed, AItem.BackgroundRepeat);
    } else {
      QueueLoad(AViewport, AItem.BackgroundImageKey);
    }
  }

  if (AItem.StrokeThickness > 0)
    PaintBoxBorder(ACanvas, AItem.Rect, AItem.StrokeColor, AItem.StrokeThickness, Radius, AItem.StrokeEdges,
                   AItem.StrokeSideWidths, AItem.StrokeSideColors, AItem.StrokeDashed);

  PaintContainerNestedHtml(AViewport, ACanvas, AItem);
}

// A single row is painted as a table group, from the same TableRows and cell lists.
void PaintTableRowItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  PaintTableGroupItem(AViewport, ACanvas, AItem);
}

void PaintTableGroupItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  if (!ACanvas) return;
  PaintTableItem(AViewport, ACanvas, AItem);
}

// Draws one to three grey bars like lines of text, sized from the rect and each fainter and
// shorter than the last. For 400 x 100 the inset is 18, the top margin 12, the bar height 8, the
// gap 6.4 and the usable width 364, so the first bar is about 320 wide.
void PaintDeferredContentPlaceholder(QPainter* ACanvas, const QRectF& ARect)
{
  if (!ACanvas || !(ARect.width() > 0) || !(ARect.height() > 0)) return;
  if (!std::isfinite(ARect.left()) || !std::isfinite(ARect.top()) || !std::isfinite(ARect.width()) ||
      !std::isfinite(ARect.height()))
    return;
  const float W = float(ARect.width()), H = float(ARect.height());
  const float X = std::min(18.0f, std::max(6.0f, 0.06f * W));
  const float T = std::min(18.0f, std::max(6.0f, 0.12f * H));
  const float Bar = std::min(14.0f, std::max(6.0f, 0.08f * H));
  const float Gap = std::max(4.0f, 0.8f * Bar);
  const float Usable = std::max(24.0f, W - 2 * X);
  const float Radius = 0.35f * Bar;

  const TCanvasStateScope State(ACanvas);
  ACanvas->setRenderHint(QPainter::Antialiasing, true);
  ACanvas->setOpacity(1);
  ACanvas->setPen(Qt::NoPen);
  const auto Fill = [&](float ATop, float AFactor, TAlphaColor AColor) {
    ACanvas->setBrush(QColor::fromRgba(AColor));
    ACanvas->drawRoundedRect(QRectF(ARect.left() + X, ATop, AFactor * Usable, Bar), Radius, Radius);
  };
  const float Top1 = float(ARect.top()) + T;
  Fill(Top1, 0.88f, 0x1E000000u);
  // A further bar is drawn only if it fits with some room below it: 8 px for the second, 10 px for
  // the third. At height 40 the margin and bar are 6 and the gap 4.8, so the second needs 30.8 and
  // is drawn, while the third needs 43.6 and is left out.
  if (H >= T + 2 * Bar + Gap + 8) Fill(Top1 + Bar + Gap, 0.72f, 0x16000000u);
  if (H >= T + 3 * Bar + 2 * Gap + 10) Fill(Top1 + 2 * (Bar + Gap), 0.58f, 0x12000000u);
}

// Measures cell heights through the viewport. Both result lists are emptied before solving, so
// ARowHeights must not be the same list as AColumnWidths.
void SolveViewerTableRowHeights(const IHtmlSceneViewport* AViewport, const QList<THtmlLayoutBlock>& ARows,
                                const QList<float>& AColumnWidths, float ACellSpacing, QList<float>& ARowHeights,
                                QList<THtmlPaintTableRowSpanAdjustment>& ASpanAdjustments)
{
  ARowHeights.clear();
  ASpanAdjustments.clear();
  TViewerTableCellHeightMeasure Measure(AViewport);
  SolveTableRowHeights(Measure, ARows, AColumnWidths, ACellSpacing, ARowHeights, ASpanAdjustments);
}

// The same solving without a viewport, for callers that have none; only the cell measure differs.
void SolveMeasuredTableRowHeights(const QList<THtmlLayoutBlock>& ARows, const QList<float>& AColumnWidths,
                                  float ACellSpacing, QList<float>& ARowHeights,
                                  QList<THtmlPaintTableRowSpanAdjustment>& ASpanAdjustments)
{
  ARowHeights.clear();
  ASpanAdjustments.clear();
  TMeasuredTableCellHeightMeasure Measure;
  SolveTableRowHeights(Measure, ARows, AColumnWidths, ACellSpacing, ARowHeights, ASpanAdjustments);
}

// ---- Nested HTML with these painters ----

bool THtmlViewerNestedDrawHost::PaintingLayerBitmap() const { return !FViewport || FViewport->IsPaintingLayerBitmap(); }

QRectF THtmlViewerNestedDrawHost::PaintVisibleRect(float AMargin) const
{
  return FViewport ? FViewport->PaintVisibleRect(AMargin) : QRectF();
}

void THtmlViewerNestedDrawHost::PaintSceneItem(QPainter* ACanvas, const THtmlPaintItem& AItem) const
{
  // The viewport gets the first chance at a form control. If it answers false, or there is no
  // viewport, the control is painted as an ordinary item of its kind.
  if (AItem.FormControlKind != hfckNone && FViewport && FViewport->PaintFormControlItem(ACanvas, AItem)) return;
  ::PaintSceneItem(FViewport, ACanvas, AItem);
}

// The leading :: picks the free function. Without it the call would find this method, which takes
// the same arguments, and recurse without end.
void THtmlViewerNestedDrawHost::PaintDeferredContentPlaceholder(QPainter* ACanvas, const QRectF& ARect) const
{
  ::PaintDeferredContentPlaceholder(ACanvas, ARect);
}

void DrawViewerNestedHtml(const IHtmlSceneViewport* AViewport, const THtmlViewerNestedDrawFlags& AFlags,
                          QPainter* ACanvas, const QRectF& ARect, const QString& AHtml)
{
  // The host lives on the stack for this one call and keeps the viewport pointer, which may be
  // null; its methods test for that.
  const THtmlViewerNestedDrawHost Host(AViewport, AFlags);
  DrawNestedHtml(Host, ACanvas, ARect, AHtml);
}
