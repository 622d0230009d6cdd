// Row chrome: radius and shadow rules of card-like sections, the clamp of the radius, the
// background image laid out over the rows sharing it, blocked remote images, and the colours
// that end up on the canvas.
#include "html/kernel/FvHtml.Kernel.RowChrome.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Paints table rows through PaintTableRowChrome with a fake context and checks what was asked of
// that context and which pixels reached a QImage. The fake answers the questions about remote and
// cached images from fields a test sets beforehand, and stores the fitting, drawing, queueing and
// shadow calls for reading afterwards. It draws nothing itself, so the colours on the canvas come
// from the row painting alone. Records pile up over the life of a context, so a test that paints
// twice clears what it wants to read again.
class TRecordingRowContext : public IHtmlTableRowPaintContext {
public:
  bool Remote = false;
  bool AllowRemote = false;
  QImage Bitmap;
  QStringList Calls;
  QList<QRectF> FitTargets, Clips, Bases;
  // -1 stands for no shadow drawn yet; 0 would not do, as it is also a possible radius.
  float ShadowRadius = -1;

  bool AllowRemoteImages() const override { return AllowRemote; }
  bool IsRemoteUrl(const QString&) const override { return Remote; }
  bool TryGetCachedBitmap(const QString&, QImage& ABitmap) const override
  {
    // A default Bitmap is null and so counts as a cache miss; a test makes the image cached by
    // assigning a bitmap. The URL plays no part.
    ABitmap = Bitmap;
    return !Bitmap.isNull();
  }
  void QueueImageLoad(const QString& AUrl) override { Calls << QStringLiteral("queue:") + AUrl; }
  QRectF FitBitmapRect(float, float, const QRectF& ATargetRect, THtmlBackgroundSizeKind, bool, bool, float, float, float,
                       float, THtmlBackgroundPositionKind, THtmlBackgroundPositionKind, bool, bool, bool, bool, float, float,
                       float, float) const override
  {
    // The interface makes this method const, yet the call has to be recorded. The cast is valid
    // because the tests create their contexts as non-const objects.
    const_cast<TRecordingRowContext*>(this)->FitTargets << ATargetRect;
    // Handing the target back unchanged makes the base rectangle of the later draw call equal to
    // the layer, so both can be compared with the same value.
    return ATargetRect;
  }
  void DrawBackgroundBitmapClipped(QPainter*, const QImage&, const QRectF& AClipRect, const QRectF& ABaseRect,
                                   THtmlBackgroundRepeatKind) override
  {
    Calls << QStringLiteral("image");
    Clips << AClipRect;
    Bases << ABaseRect;
  }
  void DrawSoftShadow(QPainter*, const QRectF&, float ACornerRadius) override
  {
    // Shadows share the Calls list with images and queued loads, so a test comparing the whole
    // list would also notice an unexpected shadow.
    Calls << QStringLiteral("shadow");
    ShadowRadius = ACornerRadius;
  }
};

THtmlPaintTableRow CardRow(bool APresentation)
{
  THtmlPaintTableRow R;
  R.SectionKind = mlsCard;
  R.TableIsPresentation = APresentation;
  return R;
}

TEST(RowChrome, CardSectionsOutsidePresentationTables)
{
  struct TCase {
    const char* Name;
    THtmlLayoutSectionKind Kind;
    bool Presentation;
    // Radius and Shadow are the row's own values. They count even in a presentation table, where
    // the card defaults of radius 4 and a shadow are dropped; a negative radius ends up as 0.
    float Radius;
    bool Shadow;
    float ExpectedRadius;
    bool ExpectedShadow;
  };
  const TCase Cases[] = {
      {"Card", mlsCard, false, 0, false, 4, true},
      {"Speaker", mlsSpeaker, false, 0, false, 4, true},
      {"Cta", mlsCta, false, 0, false, 4, true},
      {"CardInPresentationTable", mlsCard, true, 0, false, 0, false},
      {"Hero", mlsHero, false, 0, false, 0, false},
      {"OwnRadiusAndShadow", mlsNone, true, 7, true, 7, true},
      {"NegativeRadius", mlsNone, false, -3, false, 0, false},
  };
  for (const TCase& K : Cases) {
    THtmlPaintTableRow R;
    R.SectionKind = K.Kind;
    R.TableIsPresentation = K.Presentation;
    R.BorderRadius = K.Radius;
    R.HasShadow = K.Shadow;
    EXPECT_EQ(RowCornerRadius(R), K.ExpectedRadius) << K.Name;
    EXPECT_EQ(RowHasShadow(R), K.ExpectedShadow) << K.Name;
  }
}

TEST(RowChrome, RadiusIsClampedToHalfTheRowHeight)
{
  TRecordingRowContext Ctx;
  THtmlPaintTableRow R;
  R.BorderRadius = 30;
  R.HasShadow = true;
  QImage Canvas(200, 40, QImage::Format_ARGB32_Premultiplied);
  QPainter P(&Canvas);
  // The row is 20 high inside a canvas of 40, so the radius of 30 comes down to 20 / 2 = 10: the
  // row's height counts, not the canvas.
  PaintTableRowChrome(&Ctx, &P, QRectF(0, 10, 200, 20), R, {});
  EXPECT_EQ(Ctx.ShadowRadius, 10);
  // Resetting the record makes sure the next check reads a value from the second call.
  Ctx.ShadowRadius = -1;
  PaintTableRowChrome(&Ctx, &P, QRectF(0, 0, 200, 40), CardRow(false), {});
  EXPECT_EQ(Ctx.ShadowRadius, 4);
}

TEST(RowChrome, SharedBackgroundImageIsFittedOverTheUnion)
{
  TRecordingRowContext Ctx;
  Ctx.Bitmap = QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
  Ctx.Bitmap.fill(Qt::red);
  THtmlPaintTableRow R;
  R.BackgroundImageKey = QStringLiteral("bg.png");
  R.BackgroundLayerSpansTable = true;
  const QRectF Union(0, 0, 300, 90);
  QImage Canvas(300, 90, QImage::Format_ARGB32_Premultiplied);
  QPainter P(&Canvas);
  // Three rows of 30 px fill the 90 px union. Fitting each one against the union, not against
  // itself, makes the picture run on from row to row, while the clip keeps each draw inside its
  // own row.
  for (int I = 0; I < 3; ++I) PaintTableRowChrome(&Ctx, &P, QRectF(0, 30 * I, 300, 30), R, Union);
  EXPECT_EQ(Ctx.FitTargets, QList<QRectF>({Union, Union, Union}));
  EXPECT_EQ(Ctx.Bases, QList<QRectF>({Union, Union, Union}));
  EXPECT_EQ(Ctx.Clips, QList<QRectF>({QRectF(0, 0, 300, 30), QRectF(0, 30, 300, 30), QRectF(0, 60, 300, 30)}));
  // Without a layer the row itself is the layer.
  Ctx.FitTargets.clear();
  // A union without width counts as no layer, even though its height is 90.
  PaintTableRowChrome(&Ctx, &P, QRectF(0, 30, 300, 30), R, QRectF(0, 0, 0, 90));
  EXPECT_EQ(Ctx.FitTargets, QList<QRectF>({QRectF(0, 30, 300, 30)}));
}

TEST(RowChrome, ImagesToLoadAndBlockedImages)
{
  struct TCase {
    const char* Name;
    bool Remote, Allow, Cached;
    const char* Calls;
  };
  const TCase Cases[] = {
      {"LocalNotCachedIsQueued", false, false, false, "queue:bg.png"},
      {"RemoteBlocked", true, false, false, ""},
      {"RemoteBlockedEvenWhenCached", true, false, true, ""},
      {"RemoteAllowedIsQueued", true, true, false, "queue:bg.png"},
      {"Cached", false, false, true, "image"},
  };
  for (const TCase& K : Cases) {
    TRecordingRowContext Ctx;
    Ctx.Remote = K.Remote;
    Ctx.AllowRemote = K.Allow;
    if (K.Cached) {
      Ctx.Bitmap = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
      Ctx.Bitmap.fill(Qt::green);
    }
    THtmlPaintTableRow R;
    R.BackgroundImageKey = QStringLiteral("bg.png");
    R.BackgroundColor = 0xFF2040A0;
    R.BorderWidth = 2;
    R.BorderColor = 0xFFD02020;
    QImage Canvas(100, 40, QImage::Format_ARGB32_Premultiplied);
    Canvas.fill(Qt::white);
    QPainter P(&Canvas);
    PaintTableRowChrome(&Ctx, &P, QRectF(10, 10, 80, 20), R, {});
    P.end();
    // The whole list is compared, so an empty string means that a blocked image is neither queued
    // nor drawn, cached or not.
    EXPECT_EQ(Ctx.Calls.join(u',').toStdString(), K.Calls) << K.Name;
    // Colour and border are painted whatever happens to the image.
    EXPECT_EQ(Canvas.pixel(50, 20), 0xFF2040A0u) << K.Name;
    // The row covers y 10 to 30 and its border is 2 px wide, so y = 10 lies in the border, y = 20
    // in the fill and y = 5 outside the row.
    EXPECT_EQ(Canvas.pixel(50, 10), 0xFFD02020u) << K.Name;
    EXPECT_EQ(Canvas.pixel(50, 5), 0xFFFFFFFFu) << K.Name;
  }
}

TEST(RowChrome, RoundedFillLeavesTheCornersAndNothingWithoutContext)
{
  TRecordingRowContext Ctx;
  THtmlPaintTableRow R;
  R.BackgroundColor = 0xFF008040;
  R.BorderRadius = 10;
  QImage Canvas(100, 40, QImage::Format_ARGB32_Premultiplied);
  Canvas.fill(Qt::white);
  QPainter P(&Canvas);
  P.setRenderHint(QPainter::Antialiasing);
  PaintTableRowChrome(nullptr, &P, QRectF(0, 0, 100, 40), R, {});
  // Without a context nothing is painted, not even the plain colour.
  EXPECT_EQ(Canvas.pixel(50, 20), 0xFFFFFFFFu);
  PaintTableRowChrome(&Ctx, &P, QRectF(0, 0, 100, 40), R, {});
  PaintTableRowChrome(&Ctx, nullptr, QRectF(0, 0, 100, 40), R, {});
  P.end();
  EXPECT_EQ(Canvas.pixel(50, 20), 0xFF008040u);
  // Even with antialiasing the corner pixel is untouched: its nearest point to the arc's centre
  // (10, 10) is (1, 1), about 12.7 away, beyond the radius of 10.
  EXPECT_EQ(Canvas.pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Canvas.pixel(99, 39), 0xFFFFFFFFu);
  EXPECT_EQ(Canvas.pixel(50, 0), 0xFF008040u);
}

// With separated borders each cell paints the row's colour in its own box: the spacing between
// the cells shows what lies under the row. A card row keeps its rounded fill over the whole row.
TEST(RowChrome, PlainRowColourFillsItsCellBoxes)
{
  TRecordingRowContext Ctx;
  THtmlPaintTableRow R;
  R.BackgroundColor = 0xFF2040A0;
  // The boxes leave a gap from x = 48 to 52 between them and a margin of 2 px around them; the
  // pixels at x = 50 and y = 0 test these two places.
  const QList<QRectF> Cells{QRectF(2, 2, 46, 16), QRectF(52, 2, 46, 16)};
  QImage Canvas(100, 20, QImage::Format_ARGB32_Premultiplied);
  Canvas.fill(Qt::white);
  QPainter P(&Canvas);
  PaintTableRowChrome(&Ctx, &P, QRectF(0, 0, 100, 20), R, {}, Cells);
  EXPECT_EQ(Canvas.pixel(25, 10), 0xFF2040A0u);
  EXPECT_EQ(Canvas.pixel(75, 10), 0xFF2040A0u);
  EXPECT_EQ(Canvas.pixel(50, 10), 0xFFFFFFFFu);
  EXPECT_EQ(Canvas.pixel(25, 0), 0xFFFFFFFFu);
  // The canvas is wiped so that colour left by the first row cannot pass for the card's fill.
  Canvas.fill(Qt::white);
  THtmlPaintTableRow Card = CardRow(false);
  Card.BackgroundColor = 0xFF2040A0;
  EXPECT_FALSE(RowColourFillsCells(Card));
  PaintTableRowChrome(&Ctx, &P, QRectF(0, 0, 100, 20), Card, {}, Cells);
  P.end();
  // The same gap pixel that stayed white for the plain row is now coloured, although the same cell
  // boxes were passed.
  EXPECT_EQ(Canvas.pixel(50, 10), 0xFF2040A0u);
}

}  // namespace
