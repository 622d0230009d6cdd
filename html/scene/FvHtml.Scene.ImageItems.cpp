#include "html/scene/FvHtml.Scene.ImageItems.h"

#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.Placement.h"
#include "html/scene/FvHtml.Scene.Viewport.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// Upper bound for either side of the picture, before borders are added, so an absurd size cannot
// produce an unbounded rectangle.
constexpr float kMaxImageSide = 32768;

// NaN and infinities become the fallback, and huge values are cut to ten million either way. Block
// values go through here before arithmetic because one NaN would spread into the rectangle and
// make the comparisons below false.
float Finite(float AValue, float AFallback = 0)
{
  if (!std::isfinite(AValue)) return AFallback;
  return std::clamp(AValue, -1.0e7f, 1.0e7f);
}

// For sizes: a negative, NaN or infinite value becomes 0, which the code below reads as "not
// given".
float Pos(float AValue) { return std::max(0.0f, Finite(AValue)); }

// Where an image narrower than its span sits inside it, from the block's auto margins and
// alignment; AFallback when neither asks for a side.
float AlignedLeft(const THtmlLayoutBlock& B, float ASpanLeft, float ASpanWidth, float AWidth, float AFallback)
{
  // Never negative, so an image wider than its span starts at the span's left edge instead of
  // moving out to the left. Auto margins are tested before text alignment and win over it.
  const float Free = std::max(0.0f, ASpanWidth - AWidth);
  if (B.MarginLeftAuto && B.MarginRightAuto) return ASpanLeft + Free * 0.5f;
  if (B.MarginLeftAuto) return ASpanLeft + Free;
  if (B.TextAlign == mtaCenter) return ASpanLeft + Free * 0.5f;
  if (B.TextAlign == mtaRight) return ASpanLeft + Free;
  return AFallback;
}

// Leaves its pen and an empty brush set on the painter. Callers save and restore around it, and
// the icon draws its cross with the pen left here.
void StrokeRounded(QPainter* ACanvas, const QRectF& ARect, TAlphaColor AColor, float ARadius)
{
  ACanvas->setPen(QPen(QColor::fromRgba(AColor), 1));
  ACanvas->setBrush(Qt::NoBrush);
  ACanvas->drawRoundedRect(ARect, ARadius, ARadius);
}

}  // namespace

// Fills AItem from scratch, so nothing of its former content survives. AViewport may be null: then
// there is no cached bitmap and no viewport cap on percentage widths. AFlowBottom receives the
// bottom of the box plus any space kept below it.
void BuildImagePaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& B, float ATop, float ALeft, float AWidth,
                         bool ARootScene, const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel,
                         int ABlockIndex, float& AFlowBottom)
{
  AItem = THtmlPaintItem();
  AItem.Opacity = 1;
  ATop = Finite(ATop);
  ALeft = Finite(ALeft);
  AWidth = Pos(AWidth);
  const bool P = B.TableIsPresentation;
  // The border goes around the picture: the box is that much wider and taller. A border-box
  // size holds the border, and the picture gets what is left.
  const float EdgeL = LayoutBlockBorderSide(B, hbeLeft), EdgeT = LayoutBlockBorderSide(B, hbeTop);
  const float EdgeR = LayoutBlockBorderSide(B, hbeRight), EdgeB = LayoutBlockBorderSide(B, hbeBottom);
  const bool BorderBox = B.BoxSizingKind == mbxBorderBox;
  // With border-box, a width of 100 and 2 px borders on both sides leaves 96 for the picture. A
  // size of 0 means unset and must stay 0; a set one keeps at least 1 px.
  auto Content = [&](float ASize, float ABorders) { return BorderBox && ASize > 0 ? std::max(1.0f, ASize - ABorders) : ASize; };
  const float MetaW = Content(Finite(B.MetaWidth), EdgeL + EdgeR), MetaH = Content(Finite(B.MetaHeight), EdgeT + EdgeB);
  // An icon has no alt text, a stated width of at most 48 and a height that is unset or at most
  // 48. It escapes the larger minimum sizes used for other images.
  const bool Icon = B.MetaText.trimmed().isEmpty() && MetaW > 0 && MetaW <= 48 && (MetaH <= 0 || MetaH <= 48);
  // 0 stands for no ratio; the lower limits keep the division away from zero.
  const float Ratio = (B.HasAspectRatio && B.AspectRatioWidth > 0.001f && B.AspectRatioHeight > 0.001f)
                          ? Finite(B.AspectRatioWidth / B.AspectRatioHeight)
                          : 0.0f;

  float X = 0, W = 0, CW = 0;
  ResolveBlockInlinePlacement(B, ALeft, AWidth, AKernel, ABlockIndex, X, W, CW);
  X = Finite(X);
  W = Pos(W);
  CW = Pos(CW);
  QRectF BR, BC;
  const bool HasKernel = TryGetBlockFragmentRects(AKernel, ABlockIndex, BR, BC) && std::isfinite(BR.height()) &&
                         std::isfinite(BR.width());

  const float FloorW = Icon ? 1 : (P ? 24 : 80);
  const float FloorH = Icon ? 1 : (P ? 24 : 40);
  const float SpanW = std::max(FloorW, W - Pos(B.PaddingLeft) - Pos(B.PaddingRight));
  float MW = std::max(FloorH, CW);
  const float ViewportW = AViewport ? Finite(AViewport->DocumentViewportWidth()) : 0.0f;
  if (B.WidthPercent > 0 && ViewportW > 0) MW = std::min(MW, ViewportW);

  // Order of preference for the width: a percentage, then the attribute, then a pixel width. The
  // first and last use MW, the limited available width, not the raw CSS value. A missing height
  // follows from the ratio: 320 wide at 16:9 gives 180.
  float HW = B.WidthPercent > 0 ? MW : 0.0f;
  if (HW <= 0) HW = MetaW;
  if (HW <= 0 && B.WidthPx > 0) HW = MW;
  float HH = MetaH;
  if (HH <= 0 && Ratio > 0 && HW > 0) HH = HW / Ratio;

  QImage Bitmap;
  const bool HasBitmap = AViewport && AViewport->TryGetCachedBitmap(B.MetaUrl, Bitmap) && !Bitmap.isNull();
  QSizeF NaturalSize;
  // During a scene build this reads the thread's snapshot if one is installed, so a size can be
  // known here although no bitmap is cached.
  const bool Natural = TryGetImageNaturalSize(B.MetaUrl, NaturalSize);
  const bool Constrained = B.WidthPercent > 0 || B.MaxWidthPx > 0 || B.MaxWidthPercent > 0;

  float RW = 0, RH = 0;
  ComputeRenderedImageDimensions(B.MetaUrl, Bitmap, HW, HH, MW, Constrained, RW, RH);
  RW = Pos(RW);
  RH = Pos(RH);
  const float MaxH = Finite(B.MaxHeightPx);
  if (B.HasMaxHeightPx && MaxH > 0 && RH > MaxH) {
    // The width must be scaled before RH is overwritten: 800 x 600 with a maximum height of 300
    // becomes 400 x 300. With an explicit pixel height the width stays as it is.
    if (B.HeightPx <= 0 && RH > 0) RW = RW * MaxH / RH;
    RH = MaxH;
  }
  // A rendered height alone is not enough: it must rest on a bitmap, a natural size, an attribute
  // or a ratio. Otherwise the height is treated as provisional further down.
  const bool SizeKnown = RH > 0.5f && (HasBitmap || Natural || MetaW > 0 || HH > 0 || Ratio > 0);

  float IW = SpanW, IX = X;
  // A hero image keeps the full span; others shrink to their rendered width and are aligned with
  // their borders counted in.
  if (B.SectionKind != mlsHero && RW > 0 && RW < SpanW - 0.01f) {
    IW = std::min(SpanW, RW);
    IX = AlignedLeft(B, X, SpanW, IW + EdgeL + EdgeR, X);
  }
  // Without a width limit the image may run past its span, as it keeps its rendered width.
  if (!Constrained && RW > IW + 0.01f) IW = RW;
  // Static, unfloated blocks with a layout fragment are aligned again, now across the whole AWidth
  // from ALeft, replacing the position found within the span.
  if (HasKernel && B.PositionKind == mpStatic && B.FloatKind == mfNone && IW + EdgeL + EdgeR < AWidth - 0.01f) {
    const float Free = std::max(0.0f, AWidth - IW - EdgeL - EdgeR);
    if ((B.MarginLeftAuto && B.MarginRightAuto) || B.TextAlign == mtaCenter)
      IX = ALeft + Free * 0.5f;
    else if (B.MarginLeftAuto || B.TextAlign == mtaRight)
      IX = ALeft + Free;
  }

  float H0 = RH;
  // The fragment's height counts only while the real size is unknown; otherwise it could stretch a
  // picture whose height is settled.
  if (HasKernel && BR.height() > 0 && !SizeKnown) H0 = std::max(H0, float(BR.height()));
  float H = 0;
  // The first matching case wins, so the order matters: a 100 x 130 image has a ratio of 1.3,
  // counts as tall and gets at least 160 px even though its size is known.
  if (Icon) {
    H = std::clamp(H0, 1.0f, kMaxImageSide);
    IW = std::max(1.0f, IW);
  } else if (P && B.SectionKind != mlsHero && B.SectionKind != mlsCard) {
    // Uses RH, not H0, so the fragment's height has no say for images in presentation tables.
    H = std::clamp(RH, 24.0f, kMaxImageSide);
  } else if (MetaH > 480 || (MetaW > 0 && MetaH > 0 && MetaH / MetaW > 1.2f)) {
    H = std::min(kMaxImageSide, std::max(160.0f, H0));  // tall banners
  } else if (B.SectionKind == mlsHero) {
    H = std::min(kMaxImageSide, std::max(220.0f, H0));
  } else if (SizeKnown) {
    H = std::clamp(H0, 1.0f, kMaxImageSide);
  } else {
    // Not loaded yet: the placeholder height until the natural size arrives.
    H = std::min(kMaxImageSide, std::max(ARootScene ? 80.0f : 72.0f, H0));
  }
  // From here on IW is the width of the whole box, borders included.
  IW = std::min(IW, kMaxImageSide) + EdgeL + EdgeR;
  float Bottom = ATop + H;
  // A pixel height can only enlarge the box here. Borders come off in Content and return on the
  // next line, so a border-box height of 100 stays 100 in total.
  if (B.HeightPx > 0) Bottom = std::max(Bottom, ATop + std::min(kMaxImageSide, Content(Pos(B.HeightPx), EdgeT + EdgeB)));
  Bottom += EdgeT + EdgeB;
  // Alone on a line, on its baseline: the strut's part above the baseline is the line's least
  // height over it, and its descent stays below.
  float Below = -1;
  if (B.ImageOnBaseline && B.FontSize > 0) {
    const THtmlFontStyles Styles((B.Bold ? hfsBold : 0) | (B.Italic ? hfsItalic : 0));
    const float Line =
        Finite(B.LineHeight) > 0 ? Finite(B.LineHeight) : HtmlNormalLineHeight(QStringLiteral("Mg"), B.FontSize, Styles, B.FontFamily);
    Below = HtmlStrutBelowBaseline(B.FontSize, Styles, B.FontFamily, Line);
    // With a line of 24, 5 of it below the baseline, and a box 10 high, the drop is 24 - 5 - 10 =
    // 9. Top and bottom move together, so the height is unchanged.
    const float Drop = std::max(0.0f, Line - Below - (Bottom - ATop));
    ATop += Drop;
    Bottom += Drop;
  }
  AItem.Rect = QRectF(QPointF(IX, ATop), QPointF(IX + IW, Bottom));

  AItem.Kind = mpiImage;
  AItem.SourceNodeId = B.SourceNodeId;
  AItem.FontColor = B.FontColor;
  AItem.FontSize = B.FontSize;
  AItem.FontFamily = B.FontFamily;
  AItem.Url = B.LinkHref;
  AItem.ImageKey = B.MetaUrl;
  AItem.ImageWidthHint = HW;
  AItem.ImageHeightHint = HH;
  AItem.ImageAlt = B.MetaText.trimmed();
  AItem.ImageIsGenerated = B.IsGeneratedImage;
  AItem.ObjectFit = B.ObjectFit;
  AItem.ObjectPositionX = B.ObjectPositionX;
  AItem.ObjectPositionY = B.ObjectPositionY;
  AItem.HasObjectPositionXPercent = B.HasObjectPositionXPercent;
  AItem.HasObjectPositionYPercent = B.HasObjectPositionYPercent;
  AItem.HasObjectPositionXPx = B.HasObjectPositionXPx;
  AItem.HasObjectPositionYPx = B.HasObjectPositionYPx;
  AItem.ObjectPositionXPercent = B.ObjectPositionXPercent;
  AItem.ObjectPositionYPercent = B.ObjectPositionYPercent;
  AItem.ObjectPositionXPx = B.ObjectPositionXPx;
  AItem.ObjectPositionYPx = B.ObjectPositionYPx;
  AItem.CornerRadius = std::max(0.0f, Finite(B.BorderRadius));
  // Hero and card images get a shadow even if the block asks for none, except in presentation
  // tables.
  AItem.HasShadow = B.HasShadow || (!P && (B.SectionKind == mlsHero || B.SectionKind == mlsCard));
  // Rounded corners imply clipping, whatever the block's overflow says.
  AItem.OverflowHidden = B.OverflowHidden || AItem.CornerRadius > 0.01f;
  AItem.VisibilityHidden = B.VisibilityHidden;
  AItem.Opacity = B.Opacity;
  CopyBlockEffects(AItem, B);
  CopyBlockBackground(AItem, B);
  if (EdgeL + EdgeT + EdgeR + EdgeB > 0) CopyBlockStroke(AItem, B);
  AItem.FloatKind = B.FloatKind;
  AItem.PositionKind = B.PositionKind;
  AItem.ZIndex = B.ZIndex;
  ApplyBlockClipPath(AItem, B);
  // Below stays -1 unless the baseline case ran, so 0 is still a valid descent. In the example
  // above, a top of 0 gives a bottom of 19 and a flow bottom of 24, the full line.
  if (Below >= 0) AFlowBottom = float(AItem.Rect.bottom()) + Below;
  else AFlowBottom = float(AItem.Rect.bottom()) + ((Icon && ARootScene) ? 2.0f : 0.0f);
}

// The icon is inset by 6 px and at most 22 px per side. A rectangle under 22 px in either
// direction leaves less than 10 px and draws nothing.
void DrawMissingImageIcon(QPainter* ACanvas, const QRectF& ARect)
{
  if (!ACanvas) return;
  const qreal L = ARect.left() + 6, T = ARect.top() + 6;
  const qreal R = std::min(ARect.right() - 6, ARect.left() + 28), Bm = std::min(ARect.bottom() - 6, ARect.top() + 28);
  if (R - L < 10 || Bm - T < 10) return;
  const QRectF Box(QPointF(L, T), QPointF(R, Bm));
  ACanvas->save();
  ACanvas->setRenderHint(QPainter::Antialiasing, true);
  StrokeRounded(ACanvas, Box, 0xFFB7C0CCu, 2);
  ACanvas->drawLine(QPointF(L + 2, T + 2), QPointF(R - 2, Bm - 2));
  ACanvas->drawLine(QPointF(L + 2, Bm - 2), QPointF(R - 2, T + 2));
  ACanvas->restore();
}

void DrawImagePlaceholder(QPainter* ACanvas, const QRectF& ARect, const QString& AMessage)
{
  if (!ACanvas) return;
  ACanvas->save();
  ACanvas->setRenderHint(QPainter::Antialiasing, true);
  QPainterPath Path;
  Path.addRoundedRect(ARect, 2, 2);
  ACanvas->fillPath(Path, QColor::fromRgba(0xFFF6F8FAu));
  StrokeRounded(ACanvas, ARect, 0xFFD0D7DEu, 2);
  const QRectF Inner = ARect.adjusted(6, 6, -6, -6);
  // Goes negative for a tiny rectangle, which the test below turns into no icon, leaving the
  // message the full inner area.
  const qreal S = std::min<qreal>({22, Inner.width(), Inner.height()});
  QRectF Message = Inner;
  if (S >= 10) {
    // The extra 6 px on the right and bottom offset the icon's own inset, so the box comes out
    // exactly S wide and high.
    DrawMissingImageIcon(ACanvas, QRectF(ARect.topLeft(), QPointF(Inner.left() + S + 6, Inner.top() + S + 6)));
    Message.setLeft(Inner.left() + S + 6);
  }
  if (Message.width() > 0 && Message.height() > 0 && !AMessage.isEmpty()) {
    SetCanvasTextFont(ACanvas, 12, 0, QString(), 0xFF6E7781u);
    ACanvas->drawText(Message, int(Qt::AlignLeading | Qt::AlignTop | Qt::TextWordWrap), AMessage);
  }
  ACanvas->restore();
}

void DrawBrowserImageFallback(QPainter* ACanvas, const QRectF& ARect, const QString& AAltText, TAlphaColor AFontColor,
                              float AFontSize, const QString& AFontFamily)
{
  if (!ACanvas || ARect.width() <= 0 || ARect.height() <= 0) return;
  // Growing the rectangle by 6 px cancels the icon's inset, so it sits flush in the corner: a 16 x
  // 16 box gets a 16 x 16 icon. It is drawn even when there is no alt text.
  DrawMissingImageIcon(ACanvas, QRectF(QPointF(ARect.left() - 6, ARect.top() - 6),
                                       QPointF(std::min(ARect.right() + 6, ARect.left() + 28),
                                               std::min(ARect.bottom() + 6, ARect.top() + 28))));
  const QString Alt = AAltText.trimmed();
  if (Alt.isEmpty()) return;
  QRectF Text = ARect;
  Text.setLeft(std::min(ARect.right(), ARect.left() + 18));
  // A fully transparent font colour counts as unset and becomes opaque black, and an unusable size
  // becomes 16, so the alt text still shows.
  const TAlphaColor Color = (AFontColor >> 24) == 0 ? 0xFF000000u : AFontColor;
  const float Size = AFontSize > 0 && std::isfinite(AFontSize) ? AFontSize : 16.0f;
  ACanvas->save();
  SetCanvasTextFont(ACanvas, Size, 0, ResolveFontFamilyForText(AFontFamily, Alt), Color);
  ACanvas->drawText(Text, int(Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine), Alt);
  ACanvas->restore();
}
