/*
 * Paints one text item and collects the rectangles where its text and images can be found again.
 * Painting runs from the back to the front: shadow, background, background image and border, then
 * an optional clip and the text on top, all between one save and restore of the painter. Pictures
 * come from the context's cache, and a missing background image is queued for loading while
 * painting goes on without it. Probe collection touches neither painter nor context: it merges the
 * laid-out tokens, splits plain left-to-right text into words, and drops entries with nothing to
 * show or almost no area.
 */
#include "html/scene/FvHtml.Scene.TextItem.h"

#include "html/css/FvHtml.CssGradients.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"
#include "html/scene/FvHtml.Scene.BoxPaint.h"
#include "html/scene/FvHtml.Scene.ImageDraw.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// How far glyphs may reach out of a clipping text item, above and below.
constexpr double kClipOverhang = 3;

// Grows the item's top and bottom to take in the drawn glyphs, but by no more than the overhang.
// An item from 0 to 20 with text drawn from -5 to 22 is clipped from -3 to 22. Left and right stay
// the item's own edges.
QRectF TextItemClipRect(const THtmlPaintItem& AItem)
{
  const QRectF& R = AItem.Rect;
  double Top = R.top(), Bottom = R.bottom();
  for (const THtmlTextLayoutToken& T : AItem.TextTokens) {
    if (T.Kind != mlrText) continue;
    const QRectF D = ComputeTextDrawRect(T);
    Top = std::min(Top, D.top());
    Bottom = std::max(Bottom, D.bottom());
  }
  Top = std::max(Top, R.top() - kClipOverhang);
  Bottom = std::min(Bottom, R.bottom() + kClipOverhang);
  return QRectF(R.left(), Top, R.width(), Bottom - Top);
}

double ProbeArea(const QRectF& ARect) { return ARect.width() * ARect.height(); }

}  // namespace

void PaintTextItemTokens(IHtmlTextPaintItemDrawContext* AContext, QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  if (!AContext || !ACanvas || AItem.VisibilityHidden) return;
  const QRectF& Rect = AItem.Rect;
  ACanvas->save();
  // A negative radius becomes 0 and a large one is held to half the shorter side: 30 on a box of
  // 100 x 20 becomes 10.
  const float Radius = float(std::min(std::max(0.0, double(AItem.CornerRadius)),
                                      std::max(0.0, std::min(Rect.width(), Rect.height()) / 2)));
  if (AItem.HasShadow)
    DrawItemShadow(ACanvas, AItem, Rect, Radius, [&] { AContext->DrawSoftShadow(ACanvas, Rect, Radius); });
  PaintBoxBackground(ACanvas, Rect, AItem.FillColor, AItem.HasLinearGradient, AItem.LinearGradientAngleDeg,
                     AItem.LinearGradientStops, Radius);
  const QString& Key = AItem.BackgroundImageKey;
  if (!Key.trimmed().isEmpty() && !AContext->IsImageBlocked(Key)) {
    QImage Bitmap;
    if (AContext->TryGetCachedBitmap(Key, Bitmap) && !Bitmap.isNull()) {
      const QRectF Fitted = AContext->FitBitmapRect(
          float(Bitmap.width()), float(Bitmap.height()), Rect, AItem.BackgroundSize, AItem.HasBackgroundWidthPercent,
          AItem.HasBackgroundHeightPercent, AItem.BackgroundWidthPercent, AItem.BackgroundHeightPercent,
          AItem.BackgroundWidthPx, AItem.BackgroundHeightPx, AItem.BackgroundPositionX, AItem.BackgroundPositionY,
          AItem.HasBackgroundPositionXPercent, AItem.HasBackgroundPositionYPercent, AItem.HasBackgroundPositionXPx,
          AItem.HasBackgroundPositionYPx, AItem.BackgroundPositionXPercent, AItem.BackgroundPositionYPercent,
          AItem.BackgroundPositionXPx, AItem.BackgroundPositionYPx);
      AContext->DrawBackgroundBitmapClipped(ACanvas, Bitmap, Rect, Fitted, AItem.BackgroundRepeat);
    } else {
      AContext->QueueImageLoad(Key);
    }
  }
  if (AItem.StrokeThickness > 0)
    PaintBoxBorder(ACanvas, Rect, AItem.StrokeColor, AItem.StrokeThickness, Radius, AItem.StrokeEdges,
                   AItem.StrokeSideWidths, AItem.StrokeSideColors, AItem.StrokeDashed);
  // The clip is set only after the box is painted, since the shadow and border would be cut by it
  // too. It narrows a clip the caller already set, and the final restore removes it.
  if (AItem.OverflowHidden) ACanvas->setClipRect(TextItemClipRect(AItem), Qt::IntersectClip);
  if (AItem.TextTokens.empty()) {
    QRectF Box = Rect;
    if (AItem.TextIndent != 0) {
      const double Left = Rect.left() + AItem.TextIndent;
      // A positive indent leaves 12 units of width where the box has them: in a box from 0 to 100
      // an indent of 95 starts the text at 88. A box narrower than 12 starts at its own left edge.
      // A negative indent may reach out to the left without limit.
      Box.setLeft(AItem.TextIndent > 0 ? std::max(Rect.left(), std::min(Left, Rect.right() - 12)) : Left);
    }
    DrawTextRun(ACanvas, Box, AItem.Text, AItem.FontSize, AItem.FontStyles, AItem.FontFamily, 0, AItem.FontColor, false,
                mtdAuto);
    if (AItem.StrikeThrough) DrawStrikeLine(ACanvas, Box, AItem.FontColor, AItem.FontSize);
  } else if (IsLinearGradientImage(AItem.ListMarkerImageKey)) {
    // A gradient marker is painted here, not looked up as a picture.
    std::vector<THtmlTextLayoutToken> Tokens = AItem.TextTokens;
    // The zero source node is part of the match, so a picture of the content that happens to have
    // the same key is not taken for the marker.
    const auto Marker = std::find_if(Tokens.begin(), Tokens.end(), [&](const THtmlTextLayoutToken& T) {
      return T.Kind == mlrImage && T.SourceNodeId == 0 && T.Object().ImageKey == AItem.ListMarkerImageKey;
    });
    if (Marker != Tokens.end()) {
      float Angle = 180;
      QList<THtmlLinearGradientStop> Stops;
      if (ParseCssLinearGradient(AItem.ListMarkerImageKey, Angle, Stops) && AContext->IsRectVisible(Marker->Rect))
        PaintBoxBackground(ACanvas, Marker->Rect, 0, true, Angle, Stops, 0);
      // The marker goes even when its gradient did not parse or it is off screen; otherwise the
      // token drawing would treat the gradient text as a picture's key.
      Tokens.erase(Marker);
    }
    DrawTextTokens(AContext, ACanvas, Tokens);
  } else {
    DrawTextTokens(AContext, ACanvas, AItem.TextTokens);
  }
  ACanvas->restore();
}

bool HasVisibleProbeText(const QString& AText)
{
  for (const QChar C : AText) {
    const char16_t U = C.unicode();
    if (U == 0xA0 || U == u'\r' || U == u'\n' || U == u'\t') continue;
    if (!C.isSpace()) return true;
  }
  return false;
}

void AddTextProbe(QList<THtmlSceneProbe>& AProbes, const QString& AText, const QString& AUrl, const QRectF& ARect)
{
  // The negated comparison also turns away an area that is not a number. A box of 0.2 x 0.2 has an
  // area of 0.04 and gives no probe.
  if (!HasVisibleProbeText(AText) || !(ProbeArea(ARect) > 0.05)) return;
  THtmlSceneProbe P;
  P.Rect = ARect;
  P.Text = AText;
  P.Url = AUrl;
  AProbes.append(P);
}

void AddTokenTextProbes(QList<THtmlSceneProbe>& AProbes, const THtmlTextLayoutToken& AToken)
{
  const QString& Text = AToken.Text;
  // Reordered (right-to-left) pieces stay whole; so does a long one, whose prefixes would be
  // measured over and over.
  constexpr qsizetype kMaxSplitPiece = 512;
  const auto NonSpace = [](QChar C) { return !C.isSpace(); };
  // First and Last bound the text without its outer spaces: " ab cd " gives 1 and 6. Only a space
  // between them makes the piece worth splitting.
  const qsizetype First = std::find_if(Text.begin(), Text.end(), NonSpace) - Text.begin();
  const qsizetype Last = Text.size() - (std::find_if(Text.rbegin(), Text.rend(), NonSpace) - Text.rbegin());
  const bool Words = Text.size() <= kMaxSplitPiece && AToken.BidiLevel == 0 && !Text.isRightToLeft() && First < Last &&
                     std::any_of(Text.begin() + First, Text.begin() + Last, [](QChar C) { return C.isSpace(); });
  const auto Width = [&](QStringView S) {
    return double(HtmlTextMeasure().MeasureShapedTextWidth(S, AToken.FontSize, AToken.FontStyles, AToken.FontFamily,
                                                             AToken.LetterSpacing, mtdLtr));
  };
  // Zero stands both for "do not split" and for text that measures no width, so the division for
  // the scale below never sees a zero.
  const double Total = Words ? Width(Text) : 0;
  if (!(Total > 0)) {
    AddTextProbe(AProbes, Text, AToken.LinkHref, AToken.Rect);
    return;
  }
  // Measured widths scaled to the drawn piece's.
  const double Scale = AToken.Rect.width() / Total;
  const QRectF& R = AToken.Rect;
  // For " ab cd " the first round takes " ab", the space at 3 is skipped, and the second round
  // takes "cd " because its end reaches Last.
  for (qsizetype I = 0; I < Text.size();) {
    if (I > 0 && Text[I].isSpace()) {
      ++I;
      continue;
    }
    // The first word keeps the spaces before it and the last the spaces after it, as the piece
    // has them.
    qsizetype End = I == 0 ? First : I;
    while (End < Text.size() && !Text[End].isSpace()) ++End;
    if (End >= Last) End = Text.size();
    // The offset is the width of the whole text before the word, not a sum of word widths, so the
    // spaces between words count.
    const double Left = R.left() + Width(QStringView(Text).left(I)) * Scale;
    AddTextProbe(AProbes, Text.mid(I, End - I), AToken.LinkHref,
                 QRectF(Left, R.top(), Width(QStringView(Text).mid(I, End - I)) * Scale, R.height()));
    I = End;
  }
}

void AddSceneProbe(QList<THtmlSceneProbe>& AProbes, const QString& AImageAlt, const QString& AImageCaption,
                   const QString& AImageKey, const QString& AUrl, const QRectF& ARect)
{
  const QString Joined = AImageAlt + u' ' + AImageCaption + u' ' + AImageKey + u' ' + AUrl;
  // The joining blanks vanish in the trim, so this is empty only when all four strings are blank.
  if (Joined.trimmed().isEmpty() || !(ProbeArea(ARect) > 0.05)) return;
  THtmlSceneProbe P;
  P.Rect = ARect;
  P.ImageAlt = AImageAlt;
  P.ImageCaption = AImageCaption;
  P.ImageKey = AImageKey;
  P.Url = AUrl;
  AProbes.append(P);
}

void CollectTextItemProbes(const THtmlPaintItem& AItem, QList<THtmlSceneProbe>& ATextProbes,
                           QList<THtmlSceneProbe>& AImageProbes)
{
  if (AItem.TextTokens.empty()) {
    AddTextProbe(ATextProbes, AItem.Text, AItem.Url, AItem.Rect);
    return;
  }
  for (const THtmlTextLayoutToken& T : MergeTextPaintTokens(AItem.TextTokens)) {
    if (T.Kind != mlrImage) AddTokenTextProbes(ATextProbes, T);
    // A painted gradient marker is no picture to open or save.
    else if (!IsLinearGradientImage(T.Object().ImageKey))
      AddSceneProbe(AImageProbes, T.Object().ImageAlt, QString(), T.Object().ImageKey, T.LinkHref, T.Rect);
  }
}
