#include "html/kernel/FvHtml.Kernel.TextDraw.h"

#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QString TabLeaderPattern(THtmlEditorTabLeader ALeader)
{
  switch (ALeader) {
    case hetlDots: return QStringLiteral(". ");
    case hetlDashes: return QStringLiteral("-");
    case hetlUnderline: return QStringLiteral("_");
    case hetlMiddleDot: return QStringLiteral("\u00B7 ");
    case hetlNone: break;
  }
  return QString();
}

// A tab may span a whole page; a leader never needs more patterns than this.
constexpr int kMaxLeaderPatterns = 4096;

}  // namespace

QString BuildTabLeaderText(THtmlEditorTabLeader ALeader, float AWidth, float AFontSize, THtmlFontStyles AStyles,
                           const QString& AFontFamily)
{
  const QString Pattern = TabLeaderPattern(ALeader);
  if (!(AWidth >= 1) || Pattern.isEmpty()) return QString();
  const THtmlQtTextMeasure& Measure = HtmlTextMeasure();
  const float Unit = Measure.MeasureShapedTextWidth(Pattern, AFontSize, AStyles, AFontFamily, 0, mtdLtr);
  if (!(Unit > 0.1f)) return QString();
  const double N = std::floor(double(AWidth) / Unit);
  if (!(N > 0)) return QString();
  QString Text = Pattern.repeated(qsizetype(std::min(N, double(kMaxLeaderPatterns))));
  while (!Text.isEmpty() &&
         Measure.MeasureShapedTextWidth(Text, AFontSize, AStyles, AFontFamily, 0, mtdLtr) > AWidth + 0.05f)
    Text.chop(Pattern.size());
  return Text;
}

void DrawTabLeader(QPainter* ACanvas, const THtmlTextLayoutToken& AToken)
{
  if (!ACanvas) return;
  const QString Leader = BuildTabLeaderText(AToken.TabLeader, float(AToken.Rect.width()), AToken.FontSize,
                                            AToken.FontStyles, AToken.FontFamily);
  if (Leader.isEmpty()) return;
  ACanvas->save();
  ACanvas->setClipRect(AToken.Rect, Qt::IntersectClip);
  DrawTextRun(ACanvas, AToken.Rect, Leader, AToken.FontSize, AToken.FontStyles,
              ResolveFontFamilyForText(AToken.FontFamily, Leader), 0, AToken.FontColor, false, mtdLtr);
  ACanvas->restore();
}

void DrawRoundedBitmap(QPainter* ACanvas, const QImage& ABitmap, const QRectF& ADest, float ARadius)
{
  if (!ACanvas || ABitmap.isNull() || !(ADest.width() > 0) || !(ADest.height() > 0)) return;
  const double W = ADest.width(), H = ADest.height();
  double R = std::min(std::max(0.0, double(ARadius)), std::min(W, H) / 2);
  ACanvas->save();
  ACanvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (!(R > 0.01)) {
    ACanvas->drawImage(ADest, ABitmap);
    ACanvas->restore();
    return;
  }
  // Cut at the destination's pixel size, at most 4096 px a side (a larger destination is cut at
  // that size and stretched), so hostile sizes stay bounded.
  constexpr double kMaxSide = 4096;
  const int PW = int(std::clamp(std::ceil(W), 1.0, kMaxSide));
  const int PH = int(std::clamp(std::ceil(H), 1.0, kMaxSide));
  // Straight alpha, so a pixel cut away keeps its colour.
  QImage Mask(PW, PH, QImage::Format_ARGB32);
  Mask.fill(Qt::transparent);
  {
    QPainter P(&Mask);
    P.setCompositionMode(QPainter::CompositionMode_Source);
    P.drawImage(QRectF(0, 0, PW, PH), ABitmap);
  }
  R = std::min(R, std::min(PW, PH) / 2.0);
  const double R2 = R * R;
  for (int Y = 0; Y < PH; ++Y) {
    const double CY = Y + 0.5;
    const bool Top = CY < R, Bottom = CY > PH - R;
    if (!Top && !Bottom) continue;
    QRgb* Line = reinterpret_cast<QRgb*>(Mask.scanLine(Y));
    const double DY = Top ? R - CY : CY - (PH - R);
    for (int X = 0; X < PW; ++X) {
      const double CX = X + 0.5;
      const bool Left = CX < R, Right = CX > PW - R;
      if (!Left && !Right) continue;
      const double DX = Left ? R - CX : CX - (PW - R);
      if (DX * DX + DY * DY > R2) Line[X] &= 0x00FFFFFFu;
    }
  }
  ACanvas->drawImage(ADest, Mask);
  ACanvas->restore();
}

void DrawTextTokens(IHtmlTextTokenDrawContext* AContext, QPainter* ACanvas,
                    const std::vector<THtmlTextLayoutToken>& ATokens)
{
  if (!ACanvas) return;
  for (const THtmlTextLayoutToken& T : ATokens) {
    if (AContext && !AContext->IsRectVisible(T.Rect)) continue;
    if (T.IsEditorPlaceholder || T.Kind == mlrFormControl) continue;
    if (T.Kind == mlrImage) {
      if (!AContext) continue;
      QImage Bitmap;
      if (AContext->TryGetCachedBitmap(T.ImageKey, Bitmap) && !Bitmap.isNull())
        DrawRoundedBitmap(ACanvas, Bitmap, T.Rect, T.ImageBorderRadius);
      else
        AContext->QueueImageLoad(T.ImageKey);
      continue;
    }
    if ((T.BackgroundColor >> 24) != 0) ACanvas->fillRect(T.Rect, QColor::fromRgba(T.BackgroundColor));
    if (T.IsTabStop) {
      DrawTabLeader(ACanvas, T);
    } else if (!T.IsCollapsibleWhitespace && !T.Text.isEmpty()) {
      SetCanvasTextFont(ACanvas, T.FontSize, T.FontStyles, ResolveFontFamilyForText(T.FontFamily, T.Text), T.FontColor);
      DrawTextToken(ACanvas, T);
    }
  }
}
