// Scene items painted into small QImages: an image from the shared cache in its rectangle, in a
// frame and above its caption band; the placeholder each unloaded or blocked image gets, and
// which loads are queued; container background, border, clamped radius and shadow; nested HTML
// placed, clipped and its failure logged; rule thickness; table rows and cells outside the
// visible area (200 px margin) skipped; a background shared by spanning rows; the deferred
// content bars; the row-height solvers.
#include "html/dom/FvHtml.RegexPool.h"
#include "html/scene/FvHtml.Scene.BoxPaint.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ImageItems.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.Viewport.h"
#include "html/viewer/paint/FvHtml.Viewer.ItemPainter.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// A viewer showing (0, 0, 800, 600) whose bitmaps are the shared cache's.
class TTestViewport final : public IHtmlSceneViewport {
public:
  // Lets a test act as if the items were painted into a layer's bitmap, in which case table parts
  // outside the view are not skipped.
  bool LayerBitmap = false;
  bool Remote = false;
  // The interface makes queueing a const call, so the list has to be mutable to record it. Tests
  // compare the whole list, which also catches a key that is queued twice.
  mutable QStringList Queued;
  // The action to run in place of nested HTML. It may record the rectangle, draw, or throw; left
  // empty, nested content draws nothing.
  std::function<void(QPainter&, const QRectF&, const QString&)> Nested;

  bool IsPaintingLayerBitmap() const override { return LayerBitmap; }
  QRectF PaintVisibleRect(float AMargin) const override
  {
    // A margin of 200 turns the view into x -200 to 1000 and y -200 to 800, and the table tests
    // place their rows around that lower edge.
    return QRectF(0, 0, 800, 600).adjusted(-AMargin, -AMargin, AMargin, AMargin);
  }
  bool AllowRemoteImages() const override { return Remote; }
  bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const override
  {
    // The leading colons select the free function of the image cache. Without them the name would
    // find this method itself, which would call itself without end.
    return ::TryGetCachedBitmap(AUrl, ABitmap);
  }
  void QueueImageLoad(const QString& AUrl, bool) const override { Queued.append(AUrl); }
  float DocumentViewportWidth() const override { return 800; }
  bool FastLayoutPassActive() const override { return false; }
  const THtmlViewportImageState* ImageState() const override { return nullptr; }
  void DrawNestedHtml(QPainter& ACanvas, const QRectF& ARect, const QString& AHtml) const override
  {
    if (Nested) Nested(ACanvas, ARect, AHtml);
  }
  float MeasureNestedHtmlHeight(const QString&, float) const override { return 0; }
  void CollectNestedSceneProbes(const QString&, const QRectF&, QList<THtmlSceneProbe>&, QList<THtmlSceneProbe>&,
                                int) const override
  {
  }
};

// Collects the component log's texts for as long as the object lives. The hook holds a pointer to
// this object, so the destructor has to take it out again, or a later log call would write to a
// list that is gone.
class TLogLines {
public:
  TLogLines()
  {
    SetComponentLogHook([this](const QString&, const QString& AText) { Lines << AText; }, [] { return true; });
  }
  ~TLogLines() { SetComponentLogHook(nullptr, nullptr); }
  QStringList Lines;
};

constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGreen = 0xFF00FF00u;
constexpr QRgb kBlue = 0xFF0000FFu;

QImage WhiteCanvas(int AWidth, int AHeight)
{
  QImage Image(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
  Image.fill(kWhite);
  return Image;
}

QImage Solid(int AWidth, int AHeight, QRgb AColor)
{
  QImage Image(AWidth, AHeight, QImage::Format_ARGB32);
  Image.fill(AColor);
  return Image;
}

// AViewport may be null; some tests depend on that to see how items are painted without one.
QImage Paint(const THtmlPaintItem& AItem, const IHtmlSceneViewport* AViewport, int AWidth = 120, int AHeight = 100)
{
  QImage Canvas = WhiteCanvas(AWidth, AHeight);
  QPainter Painter(&Canvas);
  PaintSceneItem(AViewport, &Painter, AItem);
  return Canvas;
}

// The drawing runs on the same white canvas and with a painter in its default state, as in Paint.
// That is what allows the two images to be compared for exact equality.
QImage Reference(int AWidth, int AHeight, const std::function<void(QPainter*)>& ADraw)
{
  QImage Canvas = WhiteCanvas(AWidth, AHeight);
  QPainter Painter(&Canvas);
  ADraw(&Painter);
  return Canvas;
}

QRgb At(const QImage& AImage, int AX, int AY) { return AImage.pixel(AX, AY); }

// Alpha counts like the colours here, unlike a comparison of the visible colour alone. A wider
// tolerance serves for antialiased text.
bool Near(QRgb A, QRgb B, int ATolerance = 2)
{
  return std::abs(qRed(A) - qRed(B)) <= ATolerance && std::abs(qGreen(A) - qGreen(B)) <= ATolerance &&
         std::abs(qBlue(A) - qBlue(B)) <= ATolerance && std::abs(qAlpha(A) - qAlpha(B)) <= ATolerance;
}

// The image cache is shared by the whole process, so it is reset before and after each test. A
// bitmap left by one test could otherwise take the place of a placeholder in the next.
class ItemPainterTest : public testing::Test {
protected:
  void SetUp() override { ResetImageCacheForTests(); }
  void TearDown() override { ResetImageCacheForTests(); }
  TTestViewport FViewport;
};

// The key is also the address of the image: the painter looks it up in the cache and, when it is
// missing, queues it or blocks it.
THtmlPaintItem ImageItem(const QString& AKey, const QRectF& ARect)
{
  THtmlPaintItem I;
  I.Kind = mpiImage;
  I.ImageKey = AKey;
  I.Rect = ARect;
  return I;
}

// ---- Images ----

TEST_F(ItemPainterTest, CachedImageWithoutFrameFillsItsRectangle)
{
  StoreDecodedImage(QStringLiteral("pic.png"), Solid(20, 10, kRed), false);
  // The rectangle covers x 10 to 50 and y 10 to 30, so (49, 29) is its last pixel and (50, 30) the
  // first one outside. The 20 x 10 picture is scaled up to fill it.
  const QImage Out = Paint(ImageItem(QStringLiteral("pic.png"), QRectF(10, 10, 40, 20)), &FViewport);
  EXPECT_EQ(At(Out, 10, 10), kRed);
  EXPECT_EQ(At(Out, 49, 29), kRed);
  EXPECT_EQ(At(Out, 9, 9), kWhite);
  EXPECT_EQ(At(Out, 50, 30), kWhite);
  // A picture found in the cache must not be loaded again.
  EXPECT_TRUE(FViewport.Queued.isEmpty());
}

TEST_F(ItemPainterTest, FramedImageSitsInsideThePaddingAndAboveTheCaptionBand)
{
  StoreDecodedImage(QStringLiteral("pic.png"), Solid(20, 10, kRed), false);
  THtmlPaintItem Framed = ImageItem(QStringLiteral("pic.png"), QRectF(10, 10, 80, 60));
  // In this test a fill colour is what gives the image its frame. The padding is 8 px, which
  // leaves the picture x 18 to 82 and y 18 to 62.
  Framed.FillColor = 0xFF00FF00u;
  const QImage Fill = Paint(Framed, &FViewport);
  EXPECT_EQ(At(Fill, 13, 40), kGreen);  // frame padding
  EXPECT_EQ(At(Fill, 18, 18), kRed);
  EXPECT_EQ(At(Fill, 81, 61), kRed);
  EXPECT_EQ(At(Fill, 82, 62), kGreen);

  // A small captioned item still keeps 16 px of picture: content 18..34 though 50 - 34 < 18.
  THtmlPaintItem Captioned = ImageItem(QStringLiteral("pic.png"), QRectF(10, 10, 80, 40));
  // The blanks around the caption are there on purpose, as authors' attributes often carry them.
  Captioned.ImageCaption = QStringLiteral("  Bildunterschrift ");
  const QImage Cap = Paint(Captioned, &FViewport);
  // Column 80 is the first one right of the caption's text band, so no letter can change the
  // pixels read here, although the band and the picture overlap in height.
  EXPECT_EQ(At(Cap, 80, 18), kRed);
  EXPECT_EQ(At(Cap, 80, 33), kRed);
  EXPECT_EQ(At(Cap, 80, 34), kWhite);
  // The caption's colour appears in its band (left + 10 .. right - 10, bottom - 28 .. bottom - 6).
  bool CaptionInk = false;
  // One matching pixel is enough. The tolerance of 24 admits letter edges that are blended with
  // what lies below them.
  for (int y = 22; y < 44; ++y)
    for (int x = 20; x < 80; ++x) CaptionInk |= Near(At(Cap, x, y), 0xFF39424Eu, 24);
  EXPECT_TRUE(CaptionInk);
}

// Three ways to stand in for a picture: a small icon, the alternative text or a loading note, and
// a box for an image that may not be loaded.
enum TPlaceholderKind { hpkIcon, hpkFallback, hpkBlockedBox };

// The test builds its expected picture from Kind and Text, and its expected queue from Key and
// Queued.
struct TPlaceholderCase {
  const char* Name;
  const char* Key;
  const char* Alt;
  bool AllowRemote;
  TPlaceholderKind Kind;
  const char* Text;  // what the fallback or box says
  bool Queued;
};

// Three choices are covered. Blanks around the alternative text are removed. An address counts as
// remote with http or https in any case, and also when it starts with two slashes. Alternative
// text, where there is some, replaces the standard wording in the fallback and in the blocked box
// alike.
const TPlaceholderCase kPlaceholderCases[] = {
    {"LocalWithoutAlt", "missing.png", "", false, hpkIcon, "", true},
    {"LocalWithAlt", "missing.png", " Logo ", false, hpkFallback, "Logo", true},
    {"RemoteAllowedLoading", "https://example.org/a.png", "", true, hpkFallback, "[Bild wird geladen]", true},
    {"RemoteAllowedWithAlt", "http://example.org/a.png", "Banner", true, hpkFallback, "Banner", true},
    {"RemoteBlocked", "https://example.org/a.png", "", false, hpkBlockedBox, "[Externes Bild blockiert]", false},
    {"RemoteBlockedWithAlt", "HTTPS://example.org/a.png", "Banner", false, hpkBlockedBox, "Banner", false},
    {"ProtocolRelativeBlocked", "//cdn.example.org/x.png", "", false, hpkBlockedBox, "[Externes Bild blockiert]",
     false},
};

// The fixture already derives from testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ItemPainterPlaceholderTest : public ItemPainterTest, public testing::WithParamInterface<TPlaceholderCase> {};

TEST_P(ItemPainterPlaceholderTest, ChoosesThePlaceholderAndQueuesOnlyAllowedLoads)
{
  const TPlaceholderCase& C = GetParam();
  FViewport.Remote = C.AllowRemote;
  THtmlPaintItem Item = ImageItem(QString::fromLatin1(C.Key), QRectF(10, 10, 200, 60));
  Item.ImageAlt = QString::fromLatin1(C.Alt);
  // The fallback draws its text in the item's own colour and size, so both are set here and handed
  // on to the reference below.
  Item.FontColor = 0xFF202020u;
  Item.FontSize = 14;
  const QImage Out = Paint(Item, &FViewport, 240, 90);
  const QString Text = QString::fromLatin1(C.Text);
  // The reference calls the drawing function that the painter is expected to choose. The test is
  // thus about the choice and the arguments, not about how a placeholder looks.
  const QImage Expected = Reference(240, 90, [&](QPainter* P) {
    switch (C.Kind) {
      case hpkIcon: DrawMissingImageIcon(P, Item.Rect); break;
      case hpkFallback: DrawBrowserImageFallback(P, Item.Rect, Text, Item.FontColor, Item.FontSize, QString()); break;
      case hpkBlockedBox: DrawImagePlaceholder(P, Item.Rect, Text); break;
    }
  });
  EXPECT_TRUE(Out == Expected);
  // A blocked image must leave the queue empty: showing the placeholder is not enough if the
  // request still goes out.
  EXPECT_EQ(FViewport.Queued, C.Queued ? QStringList{QString::fromLatin1(C.Key)} : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Viewer, ItemPainterPlaceholderTest, testing::ValuesIn(kPlaceholderCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(ItemPainterTest, WithoutViewportNothingIsQueuedAndRemoteIsBlocked)
{
  StoreDecodedImage(QStringLiteral("pic.png"), Solid(20, 10, kRed), false);
  // No viewport: no bitmap either, the local icon shows.
  const QImage Local = Paint(ImageItem(QStringLiteral("pic.png"), QRectF(10, 10, 40, 20)), nullptr);
  // The picture is in the cache, yet the pixel is not red: bitmaps are looked up through the
  // viewport, and there is none.
  EXPECT_EQ(At(Local, 30, 28), kWhite);
  const QImage Remote = Paint(ImageItem(QStringLiteral("https://h/x.png"), QRectF(10, 10, 200, 60)), nullptr, 240, 90);
  EXPECT_TRUE(Remote == Reference(240, 90, [](QPainter* P) {
    DrawImagePlaceholder(P, QRectF(10, 10, 200, 60), QStringLiteral("[Externes Bild blockiert]"));
  }));
}

// ---- Containers ----

THtmlPaintItem Container(const QRectF& ARect)
{
  THtmlPaintItem I;
  I.Kind = mpiContainer;
  I.Rect = ARect;
  // The fill is opaque, so the colour can be compared exactly wherever the box covers the page or
  // its shadow.
  I.FillColor = 0xFF3366CCu;
  return I;
}

TEST_F(ItemPainterTest, ContainerBackgroundBorderAndShadow)
{
  THtmlPaintItem Item = Container(QRectF(20, 20, 80, 50));
  // The box covers x 20 to 100 and y 20 to 70. The 4 px border lies inside it, so x = 21 and y =
  // 68 are red while y = 71 is already page.
  Item.StrokeColor = kRed;
  Item.StrokeThickness = 4;
  const QImage Plain = Paint(Item, &FViewport);
  EXPECT_EQ(At(Plain, 60, 45), 0xFF3366CCu);
  EXPECT_EQ(At(Plain, 21, 45), kRed);
  EXPECT_EQ(At(Plain, 60, 68), kRed);
  EXPECT_EQ(At(Plain, 60, 71), kWhite);

  Item.HasShadow = true;
  const QImage Shadowed = Paint(Item, &FViewport);
  // One pixel right and two down of the box.
  EXPECT_NE(At(Shadowed, 60, 71), kWhite);
  EXPECT_NE(At(Shadowed, 100, 50), kWhite);
  EXPECT_EQ(At(Shadowed, 60, 73), kWhite);
  // The shadow lies under the box and must not darken its background.
  EXPECT_EQ(At(Shadowed, 60, 45), 0xFF3366CCu);
}

TEST_F(ItemPainterTest, ContainerRadiusIsAtMostHalfTheShorterSide)
{
  // 100 x 60 with a radius of 1000: circular corners of 30, not ellipses of 50 x 30.
  THtmlPaintItem Item = Container(QRectF(10, 10, 100, 60));
  Item.CornerRadius = 1000;
  const QImage Out = Paint(Item, &FViewport);
  // The pixel's centre (14.5, 26.5) is about 28.9 from (40, 40), inside the circle. For an ellipse
  // of 50 x 30 about (60, 40) the sum is 0.83 + 0.20 = 1.03, just outside, so this pixel tells the
  // two shapes apart.
  EXPECT_EQ(At(Out, 14, 26), 0xFF3366CCu);  // inside the circle of radius 30 about (40, 40)
  EXPECT_EQ(At(Out, 11, 11), kWhite);
  EXPECT_EQ(At(Out, 60, 11), 0xFF3366CCu);
}

TEST_F(ItemPainterTest, ContainerBackgroundImageAndBlockedRemoteBackground)
{
  StoreDecodedImage(QStringLiteral("bg.png"), Solid(10, 10, kGreen), false);
  THtmlPaintItem Item = Container(QRectF(10, 10, 40, 40));
  // The key has blanks around it and still finds the bitmap stored as "bg.png".
  Item.BackgroundImageKey = QStringLiteral(" bg.png ");
  Item.BackgroundRepeat = mbrNoRepeat;
  const QImage Out = Paint(Item, &FViewport);
  // Without repetition the 10 x 10 picture covers x and y 10 to 20; beyond it the fill colour
  // shows.
  EXPECT_EQ(At(Out, 12, 12), kGreen);
  EXPECT_EQ(At(Out, 30, 30), 0xFF3366CCu);

  // The remote background is neither drawn nor queued, since the viewport does not allow remote
  // images. The local one that is missing is queued, so the list ends up with that single key.
  Item.BackgroundImageKey = QStringLiteral("https://h/bg.png");
  Paint(Item, &FViewport);
  Item.BackgroundImageKey = QStringLiteral("later.png");
  Paint(Item, &FViewport);
  EXPECT_EQ(FViewport.Queued, QStringList{QStringLiteral("later.png")});
}

TEST_F(ItemPainterTest, NestedHtmlIsPlacedAndClippedToTheContentBox)
{
  THtmlPaintItem Item = Container(QRectF(20, 20, 80, 60));
  Item.PaddingLeft = Item.PaddingTop = Item.PaddingRight = Item.PaddingBottom = 5;
  Item.NestedHtml = QStringLiteral("<p>x</p>");
  Item.NestedVisualHeight = 20;
  Item.VerticalAlign = mvaMiddle;
  Item.NestedContentOffsetY = 3;
  QList<QRectF> Rects;
  FViewport.Nested = [&](QPainter& P, const QRectF& R, const QString&) {
    Rects.append(R);
    // The nested content deliberately paints 15 px beyond its rectangle on each side, here x 10 to
    // 110, which is more than the box. How much of it remains shows where it was clipped.
    P.fillRect(R.adjusted(-15, -15, 15, 15), QColor(kGreen));
  };
  const QImage Open = Paint(Item, &FViewport);
  ASSERT_EQ(Rects.size(), 1);
  // Content 25..95 x 25..75; 20 px tall in the middle, 3 px lower.
  EXPECT_EQ(Rects[0], QRectF(25, 43, 70, 20));
  EXPECT_EQ(At(Open, 12, 50), kGreen);

  // The clip is the content box, not the border box: x = 22 lies in the padding and keeps the fill
  // colour, while x = 26 is content.
  Item.OverflowHidden = true;
  const QImage Clipped = Paint(Item, &FViewport);
  EXPECT_EQ(At(Clipped, 12, 50), kWhite);
  EXPECT_EQ(At(Clipped, 22, 50), 0xFF3366CCu);
  EXPECT_EQ(At(Clipped, 26, 50), kGreen);

  Rects.clear();
  // HTML made of blanks alone counts as empty, and the viewport is not called for it.
  Item.NestedHtml = QStringLiteral("  \n");
  Paint(Item, &FViewport);
  Item.NestedHtml = QStringLiteral("<p>x</p>");
  // Left and right padding of 40 use up the whole width of 80. The nested content is skipped then,
  // instead of being laid out in a width of zero.
  Item.PaddingLeft = Item.PaddingRight = 40;  // no content width left
  Paint(Item, &FViewport);
  EXPECT_TRUE(Rects.isEmpty());
}

TEST_F(ItemPainterTest, FailingNestedHtmlKeepsTheBoxAndLogsOnce)
{
  THtmlPaintItem Item = Container(QRectF(20, 20, 80, 50));
  Item.StrokeColor = kRed;
  Item.StrokeThickness = 4;
  Item.NestedHtml = QStringLiteral("<div>broken</div>");
  // An exception from nested content must stay inside the painter, so that one broken cell or box
  // does not stop the rest of the page.
  FViewport.Nested = [](QPainter&, const QRectF&, const QString&) { throw Exception(QStringLiteral("kaputt")); };
  // The hook must be in place before the item is painted, and the object must live until the lines
  // have been read.
  TLogLines Log;
  QImage Out;
  EXPECT_NO_THROW(Out = Paint(Item, &FViewport));
  EXPECT_EQ(At(Out, 60, 45), 0xFF3366CCu);
  EXPECT_EQ(At(Out, 21, 45), kRed);
  const QStringList Failures = Log.Lines.filter(QStringLiteral("draw-container"));
  ASSERT_EQ(Failures.size(), 1);
  // The rectangle in the line is the content box: 80 - 2 * 4 = 72 by 50 - 2 * 4 = 42, the box less
  // its border.
  EXPECT_EQ(Failures[0], QStringLiteral("draw-container nested-html failed rect=72x42 html=%1 err=Exception: kaputt")
                             .arg(NestedHtmlLogDigest(Item.NestedHtml)));
  // The log names the HTML by a digest of twelve characters, which keeps a long or private text
  // out of the line.
  EXPECT_EQ(NestedHtmlLogDigest(Item.NestedHtml).size(), 12);
}

// ---- Rules ----

struct TRuleCase {
  const char* Name;
  float Thickness;
  double Covered;  // rows' worth of ink in one column
};

// Thicknesses below one pixel, 0 included, are drawn as one pixel; larger ones keep their
// fraction.
const TRuleCase kRuleCases[] = {
    {"NoThicknessDrawsOnePixel", 0, 1},
    {"Hairline", 0.25f, 1},
    {"OnePixel", 1, 1},
    {"ThreePixels", 3, 3},
    {"FractionalWidth", 6.5f, 6.5},
};

class ItemPainterRuleTest : public ItemPainterTest, public testing::WithParamInterface<TRuleCase> {};

TEST_P(ItemPainterRuleTest, LineAlongTheTopEdge)
{
  const TRuleCase& C = GetParam();
  THtmlPaintItem Item;
  Item.Kind = mpiRule;
  // The height of 30 is given to show that it has no effect: the line follows the top edge at y =
  // 40 and does not fill the rectangle.
  Item.Rect = QRectF(10, 40, 80, 30);
  Item.StrokeColor = 0xFF000000u;
  Item.StrokeThickness = C.Thickness;
  const QImage Out = Paint(Item, &FViewport);
  double Ink = 0;
  // Each pixel adds its share of black, so partly covered rows count as fractions. A line of 6.5
  // px about y = 40 runs from 36.75 to 43.25: six full rows and two quarters.
  for (int y = 0; y < Out.height(); ++y) Ink += (255 - qGreen(At(Out, 50, y))) / 255.0;
  EXPECT_NEAR(Ink, C.Covered, 0.05);
  // Centred on the top edge; nothing beyond the ends.
  EXPECT_NE(At(Out, 50, 39), kWhite);
  EXPECT_EQ(At(Out, 50, 45), kWhite);
  EXPECT_EQ(At(Out, 5, 40), kWhite);
  EXPECT_EQ(At(Out, 92, 40), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Viewer, ItemPainterRuleTest, testing::ValuesIn(kRuleCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- Tables ----

// Three rows (blue) at x 0..40 and three cells (green) at x 50..90, at y 0, 790 and 830.
THtmlPaintItem ThreeRowTable()
{
  THtmlPaintItem I;
  I.Kind = mpiTableGroup;
  I.Rect = QRectF(0, 0, 100, 860);
  // With a view of 600 px and a margin of 200 the limit is y = 800. The row at 790 still reaches
  // into it, the one at 830 does not.
  for (const double y : {0.0, 790.0, 830.0}) {
    THtmlPaintTableRow Row;
    Row.BackgroundColor = kBlue;
    I.TableRows.append(Row);
    I.TableRowRects.append(QRectF(0, y, 40, 20));
    THtmlLayoutCell Cell;
    Cell.BackgroundColor = kGreen;
    // The cell's text is empty, but the entry has to exist: cells are described by several lists
    // that share one index.
    I.Cells.append(QString());
    I.CellItems.append(Cell);
    I.CellRects.append(QRectF(50, y, 40, 20));
    THtmlPaintTableCellMeta Meta;
    // The size is read before the entry is appended, so it is the index of the new cell: 0, 1 and
    // 2.
    Meta.RowIndex = Meta.LastRowIndex = Meta.CellIndex = int32_t(I.TableCells.size());
    I.TableCells.append(Meta);
  }
  return I;
}

// ThirdPainted is about the row and cell at y 830, the ones beyond the margin.
struct TTableCase {
  const char* Name;
  bool HasViewport;
  bool LayerBitmap;
  bool ThirdPainted;
};

const TTableCase kTableCases[] = {
    {"SkipsBeyondTheMargin", true, false, false},
    {"LayerBitmapPaintsAll", true, true, true},
    {"WithoutViewportPaintsAll", false, false, true},
};

class ItemPainterTableTest : public ItemPainterTest, public testing::WithParamInterface<TTableCase> {};

TEST_P(ItemPainterTableTest, RowsAndCellsOutsideTheVisibleAreaAreSkipped)
{
  const TTableCase& C = GetParam();
  FViewport.LayerBitmap = C.LayerBitmap;
  // Whole table groups and single table rows take the same test, since both must skip by the same
  // rule.
  for (const THtmlPaintItemKind Kind : {mpiTableGroup, mpiTableRow}) {
    THtmlPaintItem Item = ThreeRowTable();
    Item.Kind = Kind;
    // The canvas is as tall as the table, so a part that is missing was skipped by the painter and
    // not cut off by the image.
    const QImage Out = Paint(Item, C.HasViewport ? &FViewport : nullptr, 100, 860);
    EXPECT_EQ(At(Out, 20, 10), kBlue);
    EXPECT_EQ(At(Out, 70, 10), kGreen);
    // 790 overlaps the 200 px margin below the 600 px view.
    EXPECT_EQ(At(Out, 20, 800), kBlue);
    EXPECT_EQ(At(Out, 70, 800), kGreen);
    EXPECT_EQ(At(Out, 20, 840), C.ThirdPainted ? kBlue : kWhite);
    EXPECT_EQ(At(Out, 70, 840), C.ThirdPainted ? kGreen : kWhite);
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, ItemPainterTableTest, testing::ValuesIn(kTableCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The table's own border is drawn per side at the edge of its box, under its cells.
TEST_F(ItemPainterTest, TableOwnBorderPerSideUnderItsCells)
{
  THtmlPaintItem Item;
  Item.Kind = mpiTableRow;
  Item.Rect = QRectF(10, 10, 100, 60);
  Item.StrokeThickness = 6;
  // The sides run top, right, bottom, left. Each has its own width, and the 6 in StrokeThickness
  // must not be used for the top and bottom.
  Item.StrokeSideWidths = {3, 0, 2, 6};
  Item.StrokeSideColors = {kRed, kRed, kBlue, kRed};
  // The right side is left out of the set and has width 0, so nothing may be drawn there even
  // though it has a colour.
  for (const THtmlBorderEdge E : {hbeTop, hbeBottom, hbeLeft}) Item.StrokeEdges.Include(E);
  THtmlLayoutCell Cell;
  Cell.BackgroundColor = kGreen;
  Item.Cells.append(QString());
  Item.CellItems.append(Cell);
  Item.CellRects.append(QRectF(5, 30, 40, 20));  // reaches over the left border
  Item.TableCells.append(THtmlPaintTableCellMeta());
  const QImage Out = Paint(Item, nullptr, 120, 80);
  // The top border covers y 10 to 13, the bottom one y 68 to 70 and the left one x 10 to 16; the
  // samples lie inside these bands.
  EXPECT_TRUE(Near(At(Out, 60, 11), kRed));    // top
  EXPECT_TRUE(Near(At(Out, 60, 69), kBlue));   // bottom
  EXPECT_TRUE(Near(At(Out, 13, 20), kRed));    // left, 6 px
  EXPECT_EQ(At(Out, 17, 20), kWhite);          // inside the left border
  EXPECT_EQ(At(Out, 60, 40), kWhite);          // the box itself is not filled
  EXPECT_EQ(At(Out, 108, 40), kWhite);         // no right border
  EXPECT_EQ(At(Out, 12, 40), kGreen);          // the cell lies over the border
  EXPECT_EQ(At(Out, 60, 8), kWhite);           // nothing outside the box
}

// A row's colour lies under its cells; with separated borders and spacing the gaps between the
// cells show the table below (py-modindex's caption rows in Chromium). Without spacing the row is
// filled whole.
TEST_F(ItemPainterTest, RowColourLeavesTheCellSpacing)
{
  for (const float Spacing : {4.0f, 0.0f}) {
    THtmlPaintItem Item;
    Item.Kind = mpiTableGroup;
    Item.Rect = QRectF(0, 0, 100, 20);
    Item.TableCellSpacing = Spacing;
    THtmlPaintTableRow Row;
    Row.BackgroundColor = kBlue;
    Item.TableRows.append(Row);
    Item.TableRowRects.append(QRectF(0, 0, 100, 20));
    // The cells cover x 2 to 48 and x 52 to 98, y 2 to 18. So x = 50 is in the gap between them
    // and y = 0 in the gap above. They have no colour of their own, which lets the row's blue show
    // through.
    for (const double x : {2.0, 52.0}) {
      Item.Cells.append(QString());
      Item.CellItems.append(THtmlLayoutCell());
      Item.CellRects.append(QRectF(x, 2, 46, 16));
      Item.TableCells.append(THtmlPaintTableCellMeta());
    }
    const QImage Out = Paint(Item, nullptr, 100, 20);
    EXPECT_EQ(At(Out, 25, 10), kBlue) << Spacing;
    EXPECT_EQ(At(Out, 75, 10), kBlue) << Spacing;
    // With spacing the row's colour is confined to its cells. Without it the same gap is blue,
    // since the row is then filled as one rectangle.
    EXPECT_EQ(At(Out, 50, 10), Spacing > 0 ? kWhite : kBlue) << Spacing;
    EXPECT_EQ(At(Out, 25, 0), Spacing > 0 ? kWhite : kBlue) << Spacing;
  }
}

TEST_F(ItemPainterTest, TableIndexesMissingFromAParallelArrayAreNotPainted)
{
  THtmlPaintItem Item = ThreeRowTable();
  // The third row loses its rectangle and the third cell its text, so index 2 is no longer
  // complete. The painter must leave such an index out instead of reading past the end of the
  // shorter list.
  Item.TableRowRects.removeLast();
  Item.Cells.removeLast();
  Item.TableRowPaintOrder = {2, 1, 0};  // a full order is taken as it is; its bad entries skipped
  Item.CellPaintOrder = {7, -1};        // too short: the painter sorts its own
  // Nothing is skipped for being out of view in this mode, so what is missing at y = 840 is
  // missing because of the incomplete lists.
  FViewport.LayerBitmap = true;
  const QImage Out = Paint(Item, &FViewport, 100, 860);
  EXPECT_EQ(At(Out, 20, 10), kBlue);
  EXPECT_EQ(At(Out, 20, 840), kWhite);
  EXPECT_EQ(At(Out, 70, 10), kGreen);
  EXPECT_EQ(At(Out, 70, 800), kGreen);
  EXPECT_EQ(At(Out, 70, 840), kWhite);
}

TEST_F(ItemPainterTest, RowsSharingASpanningBackgroundDrawItOverTheirUnion)
{
  // Top half blue, bottom half green; drawn once from the union's corner it shows green in row 2.
  QImage Band = Solid(40, 40, kBlue);
  // The temporary painter ends with this statement, so the bitmap is finished before it is stored.
  QPainter(&Band).fillRect(0, 20, 40, 20, QColor(kGreen));
  // Cache keys keep their case; the rows' keys match without it.
  StoreDecodedImage(QStringLiteral("band.png"), Band, false);
  StoreDecodedImage(QStringLiteral("BAND.PNG"), Band, false);
  for (const bool Spans : {true, false}) {
    THtmlPaintItem Item;
    Item.Kind = mpiTableGroup;
    Item.Rect = QRectF(0, 0, 40, 40);
    // The two rows differ in the case of their key. They must still be seen as sharing one
    // background, or each would draw it from its own corner.
    for (const char* Key : {"band.png", "BAND.PNG"}) {
      THtmlPaintTableRow Row;
      Row.BackgroundImageKey = QString::fromLatin1(Key);
      Row.BackgroundRepeat = mbrNoRepeat;
      Row.BackgroundLayerSpansTable = Spans;
      Item.TableRows.append(Row);
    }
    Item.TableRowRects = {QRectF(0, 0, 40, 20), QRectF(0, 20, 40, 20)};
    const QImage Out = Paint(Item, &FViewport, 40, 40);
    EXPECT_EQ(At(Out, 20, 10), kBlue) << Spans;
    // A shared background starts at y = 0 and reaches its green half at y = 20, so row 2 is green.
    // A row of its own starts the picture again at y = 20 and shows the blue top half.
    EXPECT_EQ(At(Out, 20, 30), Spans ? kGreen : kBlue) << Spans;
  }
}

// ---- Deferred content ----

struct TBarsCase {
  // The numbers are worked out by hand for each rectangle; the test derives the place of every bar
  // from them.
  const char* Name;
  QRectF Rect;
  int Bars;
  QPointF FirstBarCorner;
  double BarHeight;
  double Gap;
  double Usable;
};

const TBarsCase kBarsCases[] = {
    // x = 12, t = 12, h = 8, g = 6.4, u = 176.
    {"Three", QRectF(10, 20, 200, 100), 3, QPointF(22, 32), 8, 6.4, 176},
    // x = 6, t = 6, h = 6, g = 4.8: 30 px is below t + 2h + g + 8 = 30.8.
    {"One", QRectF(0, 0, 100, 30), 1, QPointF(6, 6), 6, 4.8, 88},
    // 40 px: two bars (needs 30.8), not three (needs 43.6 with t = 6, h = 6, g = 4.8).
    {"Two", QRectF(0, 0, 100, 40), 2, QPointF(6, 6), 6, 4.8, 88},
    {"Empty", QRectF(0, 0, 100, 0), 0, QPointF(), 0, 0, 0},
};

class DeferredPlaceholderTest : public testing::TestWithParam<TBarsCase> {};

// The bars are 88, 72 and 58 percent of the usable width. In the first case bar 0 ends at 22 +
// 0.88 * 176 = 176.88, so x = 174 must be grey and x = 178 clear.
TEST_P(DeferredPlaceholderTest, GreyBarsOfFallingWidthAndAlpha)
{
  const TBarsCase& C = GetParam();
  QImage Canvas(240, 140, QImage::Format_ARGB32_Premultiplied);
  // On a transparent canvas a pixel's alpha is the bar's own alpha, with no page colour mixed in.
  Canvas.fill(Qt::transparent);
  {
    // The painter has a scope of its own so that it is finished before the pixels are read.
    QPainter P(&Canvas);
    PaintDeferredContentPlaceholder(&P, C.Rect);
  }
  // A rectangle without height draws nothing, which is checked for each pixel, since there is no
  // bar position to look at.
  if (C.Bars == 0) {
    for (int y = 0; y < Canvas.height(); ++y)
      for (int x = 0; x < Canvas.width(); ++x) ASSERT_EQ(qAlpha(Canvas.pixel(x, y)), 0);
    return;
  }
  const int Alphas[3] = {0x1E, 0x16, 0x12};
  const double Widths[3] = {0.88, 0.72, 0.58};
  for (int b = 0; b < 3; ++b) {
    // Each bar starts one bar height and one gap below the last. In the first case bar 1 starts at
    // 32 + 8 + 6.4 = 46.4 and is read at y = 50.
    const double Top = C.FirstBarCorner.y() + b * (C.BarHeight + C.Gap);
    const int Middle = int(Top + C.BarHeight / 2);
    const int Inside = int(C.FirstBarCorner.x() + Widths[b] * C.Usable) - 2;
    const int Beyond = int(C.FirstBarCorner.x() + Widths[b] * C.Usable) + 2;
    if (b < C.Bars) {
      EXPECT_NEAR(qAlpha(Canvas.pixel(int(C.FirstBarCorner.x()) + 4, Middle)), Alphas[b], 1) << "bar " << b;
      EXPECT_NEAR(qAlpha(Canvas.pixel(Inside, Middle)), Alphas[b], 1) << "bar " << b;
      EXPECT_EQ(qAlpha(Canvas.pixel(Beyond, Middle)), 0) << "bar " << b;
      EXPECT_EQ(qAlpha(Canvas.pixel(int(C.FirstBarCorner.x()) - 2, Middle)), 0) << "bar " << b;
    } else if (Middle < Canvas.height()) {
      EXPECT_EQ(qAlpha(Canvas.pixel(int(C.FirstBarCorner.x()) + 4, Middle)), 0) << "bar " << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, DeferredPlaceholderTest, testing::ValuesIn(kBarsCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- Hostile geometry ----

TEST_F(ItemPainterTest, NonFiniteAndHugeGeometryPaintsWithoutHarm)
{
  StoreDecodedImage(QStringLiteral("pic.png"), Solid(20, 10, kRed), false);
  // The rectangles below are not numbers, infinite, far larger than a canvas can hold, or negative
  // in size. Each is combined with each kind of item.
  const double Inf = std::numeric_limits<double>::infinity(), NaN = std::numeric_limits<double>::quiet_NaN();
  const QRectF Rects[] = {QRectF(NaN, 0, 10, 10), QRectF(0, 0, Inf, 10), QRectF(-Inf, -Inf, Inf, Inf),
                          QRectF(-1e9, -1e9, 2e9, 2e9), QRectF(5, 5, -10, -10)};
  // The nested content passes its rectangle on to the bars, so that values derived from a bad box
  // reach a second piece of drawing code.
  FViewport.Nested = [](QPainter& P, const QRectF& R, const QString&) { PaintDeferredContentPlaceholder(&P, R); };
  for (const THtmlPaintItemKind Kind : {mpiText, mpiRule, mpiImage, mpiTableRow, mpiTableGroup, mpiContainer}) {
    for (const QRectF& R : Rects) {
      // Every item gets the table's lists, a picture, a caption, a border and nested HTML, so
      // whichever kind it is, the painter has something to work on.
      THtmlPaintItem Item = ThreeRowTable();
      Item.Kind = Kind;
      Item.Rect = R;
      Item.ImageKey = QStringLiteral("pic.png");
      Item.ImageCaption = QStringLiteral("c");
      Item.StrokeColor = kRed;
      Item.StrokeThickness = 2;
      Item.NestedHtml = QStringLiteral("<p>x</p>");
      // The first row and the first cell take the bad rectangle as well, while the others stay
      // usable.
      Item.TableRowRects[0] = Item.CellRects[0] = R;
      Paint(Item, &FViewport, 20, 20);
    }
  }
  QImage Canvas = WhiteCanvas(20, 20);
  QPainter P(&Canvas);
  // No pixel is checked in this test: it passes when the calls return without a crash, an
  // exception or an endless loop.
  for (const QRectF& R : Rects) PaintDeferredContentPlaceholder(&P, R);
}

// ---- Row heights ----

TEST_F(ItemPainterTest, RowHeightSolversClearTheirOutputsAndSeeCachedBitmapsOnlyThroughTheViewport)
{
  THtmlLayoutCell Cell;
  Cell.ImageUrl = QStringLiteral("tall.png");
  // Spans of one keep the cell to its own row and column, so the height comes from the picture and
  // not from sharing between rows.
  Cell.ColSpan = Cell.RowSpan = 1;
  THtmlLayoutBlock Row;
  Row.Kind = mlbTableRow;
  Row.CellItems = {Cell};
  const QList<THtmlLayoutBlock> Rows = {Row, Row};

  // The outputs are filled beforehand. A solver that appended to them, or returned early for an
  // empty table without clearing, would leave these values behind.
  QList<float> Heights = {1, 2, 3, 4};
  QList<THtmlPaintTableRowSpanAdjustment> Adjustments(3);
  SolveMeasuredTableRowHeights({}, {100}, 0, Heights, Adjustments);
  EXPECT_TRUE(Heights.isEmpty());
  EXPECT_TRUE(Adjustments.isEmpty());

  StoreDecodedImage(QStringLiteral("tall.png"), Solid(50, 300, kRed), false);
  QList<float> Viewer, Measured;
  // This solver can ask the viewport for the bitmap and so learns that the picture is 300 px tall.
  // The other one takes no viewport, and for it the number of rows is all that is compared.
  SolveViewerTableRowHeights(&FViewport, Rows, {100}, 0, Viewer, Adjustments);
  SolveMeasuredTableRowHeights(Rows, {100}, 0, Measured, Adjustments);
  ASSERT_EQ(Viewer.size(), 2);
  ASSERT_EQ(Measured.size(), 2);
  // A lower bound is enough to show that the bitmap's height was used; the exact row height is
  // left open.
  EXPECT_GE(Viewer[0], 300.0f);
}

}  // namespace
