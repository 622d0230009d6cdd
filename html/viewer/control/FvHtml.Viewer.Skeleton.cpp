// The document skeleton: a fixed figure of rounded bars and image tiles in a centred column,
// shown while a document is prepared. Only the viewport's width and the number of image
// placeholders change it.
#include "html/scene/FvHtml.Scene.ImageItems.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const QColor kBarColor(0xE3, 0xE8, 0xEE);
const QColor kTileColor(0xF1, 0xF4, 0xF7);
const QColor kTileFrameColor(0xD8, 0xDE, 0xE6);

class TSkeletonPainter {
public:
  TSkeletonPainter(QPainter& APainter, float AViewportWidth) : FPainter(APainter)
  {
    // The bars' width is the viewport less 32, held between 220 and 600, then centred with a left
    // edge of at least 16. At 800 it is 600 from x = 100; at 400 it is 368 from x = 16; at 200 it
    // stays 220 and runs past the right edge.
    FWidth = std::min(600.0f, std::max(220.0f, AViewportWidth - 32));
    FLeft = std::max(16.0f, (AViewportWidth - FWidth) / 2);
  }

  // Draws at the running height FY and then moves FY past the bar and a gap of 10, so the order of
  // the calls is the order on screen.
  void Bar(float AFraction, float AHeight)
  {
    FillRounded(QRectF(FLeft, FY, FWidth * AFraction, AHeight), kBarColor, AHeight * 0.35f);
    FY += AHeight + 10;
  }

  // Draws where it is told and leaves FY alone, so two tiles can stand side by side; the caller
  // moves on with Skip.
  void Tile(const QRectF& ARect, float AIconSize)
  {
    FillRounded(ARect, kTileColor, 3);
    FPainter.setPen(QPen(kTileFrameColor, 1));
    FPainter.setBrush(Qt::NoBrush);
    FPainter.drawRoundedRect(ARect, 3, 3);
    const QPointF Centre = ARect.center();
    DrawMissingImageIcon(&FPainter, QRectF(Centre.x() - AIconSize / 2, Centre.y() - AIconSize / 2, AIconSize, AIconSize));
  }

  void Skip(float ADy) { FY += ADy; }
  float Y() const { return FY; }
  float Left() const { return FLeft; }
  float Width() const { return FWidth; }

private:
  void FillRounded(const QRectF& ARect, const QColor& AColor, float ARadius)
  {
    FPainter.setPen(Qt::NoPen);
    FPainter.setBrush(AColor);
    FPainter.drawRoundedRect(ARect, ARadius, ARadius);
  }

  QPainter& FPainter;
  float FWidth = 0;
  float FLeft = 0;
  float FY = 22;
};

}  // namespace

void THtmlViewerViewport::PaintDocumentSkeleton(QPainter* ACanvas) const
{
  if (!ACanvas) return;
  ACanvas->save();
  ACanvas->setRenderHint(QPainter::Antialiasing, true);
  ACanvas->setOpacity(1);
  TSkeletonPainter P(*ACanvas, float(width()));
  const int Count = std::clamp(FSkeletonImagePlaceholderCount, 0, 4);
  P.Bar(0.58f, 17);
  P.Bar(0.34f, 10);
  P.Skip(8);
  if (Count > 0) {
    // 29 % of the width, held between 110 and 190: 174 at width 600, 110 at 368.
    const float H = std::min(190.0f, std::max(110.0f, P.Width() * 0.29f));
    P.Tile(QRectF(P.Left(), P.Y(), P.Width(), H), 34);
    P.Skip(H + 18);
  }
  P.Bar(0.92f, 12);
  P.Bar(0.78f, 12);
  P.Bar(0.86f, 12);
  if (Count >= 2) {
    P.Skip(8);
    const float T = (P.Width() - 12) / 2;
    const float H2 = std::min(120.0f, std::max(78.0f, T * 0.55f));
    // A count of 2 adds one half-width tile below the wide one; 3 and 4 both add two.
    const int Tiles = std::min(Count - 2, 1) + 1;
    for (int K = 0; K < Tiles; ++K) P.Tile(QRectF(P.Left() + K * (T + 12), P.Y(), T, H2), 30);
    P.Skip(H2 + 16);
    P.Bar(0.64f, 12);
  }
  ACanvas->restore();
}
