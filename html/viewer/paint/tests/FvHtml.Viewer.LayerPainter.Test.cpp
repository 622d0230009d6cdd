// Painting paint layers: the direct path without layers, which layers get bitmaps, compositing
// with opacity, clip, transform and effects, group layers, band bitmaps of a tall page, the guards
// that log and skip a failed paint, and hostile layer trees (deep nesting, cycles, many large
// layers) that must stay bounded.
#include "html/viewer/paint/FvHtml.Viewer.LayerPainter.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/scene/FvHtml.Scene.Viewport.h"
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"
#include "html/viewer/paint/FvHtml.Viewer.ItemPainter.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

// Gives a neutral answer to each query: no cached image, no remote images, empty rectangles, no
// nested content. What the tests see on the canvas therefore comes from the layer painter and the
// host, and the stub's address serves to check which viewport was current during a paint.
class TStubSceneViewport : public IHtmlSceneViewport {
public:
  bool IsPaintingLayerBitmap() const override { return false; }
  QRectF PaintVisibleRect(float) const override { return QRectF(); }
  bool AllowRemoteImages() const override { return false; }
  // Resets the output even though it reports a miss, so a caller's earlier image cannot pass for a
  // cached one.
  bool TryGetCachedBitmap(const QString&, QImage& ABitmap) const override
  {
    ABitmap = QImage();
    return false;
  }
  void QueueImageLoad(const QString&, bool) const override {}
  float DocumentViewportWidth() const override { return 800; }
  bool FastLayoutPassActive() const override { return false; }
  const THtmlViewportImageState* ImageState() const override { return nullptr; }
  void DrawNestedHtml(QPainter&, const QRectF&, const QString&) const override {}
  float MeasureNestedHtmlHeight(const QString&, float) const override { return 0; }
  void CollectNestedSceneProbes(const QString&, const QRectF&, QList<THtmlSceneProbe>&, QList<THtmlSceneProbe>&,
                                int) const override
  {
  }
};

// Fills each item's rectangle with its fill colour and records what it saw. Items whose text is
// "throw" raise the program's error, "throw-int" something else.
class TTestPaintHost : public IHtmlViewerPaintHost {
public:
  // A copy of the host's state at the moment an item is painted. It has to be taken then, because
  // the painter puts the flags back before the test can look: Host.Painting is expected to be
  // false again after a paint whose call recorded true.
  struct TCall {
    QRectF Rect;
    bool PaintingLayerBitmap;
    bool HasOverride;
    QRectF Override;
    const IHtmlSceneViewport* NestingViewport;
    QString NestingStyles;
  };

  // The painter's limits for tall layers follow this height: at 600 the threshold is expected to
  // be 1024, at 900 it is 1300.
  float Height = 600;
  bool EditableValue = false;
  bool Snapshot = false;
  QString Styles = QStringLiteral("p{color:red}");
  TStubSceneViewport Viewport;
  // This flag and the override below are written by the painter through the setters. They are
  // working state of a single paint and must be off again when it ends, also when it ends with an
  // exception.
  bool Painting = false;
  bool HasOverride = false;
  QRectF Override;
  std::vector<TCall> Calls;

  float ViewportControlHeight() const override { return Height; }
  bool Editable() const override { return EditableValue; }
  bool CaptureSnapshotMode() const override { return Snapshot; }
  QString EmbeddedStylesText() const override { return Styles; }
  const IHtmlSceneViewport* SceneViewport() const override { return &Viewport; }
  bool PaintingLayerBitmap() const override { return Painting; }
  void SetPaintingLayerBitmap(bool AValue) override { Painting = AValue; }
  bool HasPaintVisibleRectOverride() const override { return HasOverride; }
  QRectF PaintVisibleRectOverride() const override { return Override; }
  void SetPaintVisibleRectOverride(bool AHas, const QRectF& ARect) override
  {
    HasOverride = AHas;
    Override = ARect;
  }
  // The call is recorded before the item may throw, so a failed item still counts in Calls. The
  // viewport and styles of the thread are read here as well, since they are only set for the
  // duration of a render.
  void PaintSceneItem(QPainter* ACanvas, const THtmlPaintItem& AItem) override
  {
    Calls.push_back({AItem.Rect, Painting, HasOverride, Override, ThreadViewport(), ThreadEmbeddedStyles()});
    if (AItem.Text == QLatin1String("throw")) throw EInternalError(QStringLiteral("kaputt"));
    if (AItem.Text == QLatin1String("throw-int")) throw 42;
    ACanvas->fillRect(AItem.Rect, QColor::fromRgba(AItem.FillColor));
  }
};

// The colours are fully opaque, so they survive a premultiplied image unchanged and can be
// compared exactly wherever no blending takes place.
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kWhite = 0xFFFFFFFFu;

// Makes an item of the plainest kind, mpiRule, which the log text of a failed item shows as
// kind=1. The rectangle is in document coordinates.
THtmlPaintItem Box(const QRectF& ARect, QRgb AColor, const QString& AText = QString())
{
  THtmlPaintItem item;
  item.Kind = mpiRule;
  item.Rect = ARect;
  item.FillColor = AColor;
  item.Text = AText;
  return item;
}

// AItems holds indexes into State.Items, and AParent is an index into State.PaintLayers. The value
// -1 means no parent and, for ClipNodeIndex, no clip.
THtmlPaintLayer Layer(const QRectF& ABounds, QList<int32_t> AItems, int32_t AParent = -1)
{
  THtmlPaintLayer layer;
  layer.Bounds = ABounds;
  layer.ItemIndexes = std::move(AItems);
  layer.ParentLayerIndex = AParent;
  layer.ClipNodeIndex = -1;
  return layer;
}

// A group owns no items, only child layers. The tree is linked both ways, so a test that lists a
// child here must also give that child this group as its parent.
THtmlPaintLayer Group(const QRectF& ABounds, QList<int32_t> AChildren, int32_t AParent = -1)
{
  THtmlPaintLayer layer = Layer(ABounds, {}, AParent);
  layer.IsGroupLayer = true;
  layer.ChildLayerIndexes = std::move(AChildren);
  return layer;
}

// Returns the position of the appended node, which is the value a layer's ClipNodeIndex needs.
int32_t AddClipNode(THtmlViewerSceneState& AState, const QRectF& AClip)
{
  THtmlClipPropertyNode node;
  node.HasCombinedClipRect = true;
  node.CombinedClipRect = AClip;
  AState.ClipNodes.append(node);
  return int32_t(AState.ClipNodes.size() - 1);
}

// Compares the colour channels and ignores alpha. The tolerance absorbs rounding when blending in
// 8 bits: half of 255 is 127.5 and may come out as 127 or 128.
bool Near(QRgb A, QRgb B, int ATolerance = 2)
{
  return std::abs(qRed(A) - qRed(B)) <= ATolerance && std::abs(qGreen(A) - qGreen(B)) <= ATolerance &&
         std::abs(qBlue(A) - qBlue(B)) <= ATolerance;
}

std::string Hex(QRgb AColor) { return QString::number(AColor, 16).toStdString(); }

class LayerPainterTest : public testing::Test {
protected:
  void SetUp() override
  {
    // Joins category and text in the form the expected messages have, such as "MAILHTML: paint
    // fallback item failed ...".
    SetComponentLogHook([this](const QString& ACategory, const QString& AText) { Log.push_back(ACategory + ": " + AText); },
                        nullptr);
  }
  // The hook captures this fixture, so it must be removed before the fixture and its Log are
  // destroyed.
  void TearDown() override { SetComponentLogHook(nullptr, nullptr); }

  // Paints onto a white canvas of AWidth × AHeight and returns it.
  QImage Paint(const QRectF& AVisible, const QPointF& AOffset = QPointF(), int AWidth = 100, int AHeight = 100)
  {
    QImage canvas(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(kWhite);
    QPainter p(&canvas);
    Painter.PaintLayersToCanvas(&p, AVisible, AOffset);
    // Checked after each paint made through this helper: whatever clips and transforms the layers
    // needed, the caller must get its painter back without them.
    EXPECT_FALSE(p.hasClipping());
    EXPECT_TRUE(p.worldTransform().isIdentity());
    // Painting has to end before the image is handed out, since a QPainter must not stay active on
    // an image that is moved or destroyed.
    p.end();
    return canvas;
  }

  // State and Host must be declared before Painter, because members are built in this order and
  // Painter is constructed from both. Tests fill them afterwards, and Painter works on the changed
  // values.
  THtmlViewerSceneState State;
  TTestPaintHost Host;
  THtmlLayerPainter Painter{State, Host};
  std::vector<QString> Log;
};

const QRectF kView(0, 0, 100, 100);

// ---- Without layers ----

TEST_F(LayerPainterTest, WithoutLayersPaintsVisibleItemsInOrderAndSkipsAFailedOne)
{
  // The fourth item starts at y = 500, below the visible 100 rows, so it gets no call. The second
  // one throws after being recorded, which makes three calls in all.
  State.Items = {Box(QRectF(0, 0, 10, 10), kRed), Box(QRectF(20, 0, 10, 10), kRed, "throw"),
                 Box(QRectF(40, 0, 10, 10), kBlue), Box(QRectF(0, 500, 10, 10), kBlue)};
  const QImage img = Paint(kView, QPointF(5, 5));
  ASSERT_EQ(Host.Calls.size(), 3u);
  EXPECT_EQ(Host.Calls[0].Rect, QRectF(5, 5, 10, 10));
  EXPECT_EQ(Host.Calls[1].Rect, QRectF(25, 5, 10, 10));
  EXPECT_EQ(Host.Calls[2].Rect, QRectF(45, 5, 10, 10));
  // The third item moves by the offset to x 45 to 55 and y 5 to 15, so this pixel proves that
  // painting went on after the failure before it.
  EXPECT_EQ(img.pixel(47, 7), kBlue);
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0], "MAILHTML: paint fallback item failed idx=1 kind=1 err=EInternalError: kaputt");
}

TEST_F(LayerPainterTest, FailuresOfOtherKindsReachTheCaller)
{
  // An int is not one of the program's errors. The guard that logs and skips a failed item must
  // let it through instead of hiding it.
  State.Items = {Box(QRectF(0, 0, 10, 10), kRed, "throw-int")};
  QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&canvas);
  EXPECT_THROW(Painter.PaintLayersToCanvas(&p, kView, QPointF()), int);
}

// ---- Which layers use bitmaps ----

struct TUsesBitmapCase {
  const char* Name;
  QSizeF Size;
  bool Editable, Snapshot;
  const char* NestedHtml;  // null: a plain item
  bool Expected;
};

// The limits are 8192 px a side and 8192 × 1024 = 8,388,608 px in area, both after rounding up:
// 8191.2 becomes 8192 and fits, 8192.01 becomes 8193 and does not. At 800 × 1025 the area is far
// below the limit, so there only the nested document decides: over 1024 px high it rules out a
// bitmap, unless a snapshot is being captured or the nested text is blank.
const TUsesBitmapCase kUsesBitmapCases[] = {
    {"LargestArea", QSizeF(8192, 1024), false, false, nullptr, true},
    {"OneRowTooMany", QSizeF(8192, 1025), false, false, nullptr, false},
    {"OneColumnTooWide", QSizeF(8193, 1), false, false, nullptr, false},
    {"TallerThanASide", QSizeF(1, 8193), false, false, nullptr, false},
    {"FractionsRoundUp", QSizeF(8191.2, 1024), false, false, nullptr, true},
    {"FractionPastTheSide", QSizeF(8192.01, 10), false, false, nullptr, false},
    {"EditableNever", QSizeF(100, 100), true, false, nullptr, false},
    {"EditableSnapshot", QSizeF(100, 100), true, true, nullptr, true},
    {"TallNestedDocument", QSizeF(800, 1025), false, false, "<p>x</p>", false},
    {"TallNestedDocumentSnapshot", QSizeF(800, 1025), false, true, "<p>x</p>", true},
    {"TallBlankNested", QSizeF(800, 1025), false, false, "  \n", true},
    {"NestedNotTall", QSizeF(800, 1024), false, false, "<p>x</p>", true},
};

class LayerUsesBitmap : public testing::TestWithParam<TUsesBitmapCase> {};

TEST_P(LayerUsesBitmap, Answer)
{
  const TUsesBitmapCase& c = GetParam();
  THtmlViewerSceneState state;
  TTestPaintHost host;
  host.EditableValue = c.Editable;
  host.Snapshot = c.Snapshot;
  THtmlPaintItem item = Box(QRectF(0, 0, 10, 10), kRed);
  if (c.NestedHtml) {
    item.Kind = mpiContainer;
    item.NestedHtml = QString::fromUtf8(c.NestedHtml);
  }
  state.Items = {item};
  // The origin is not zero, which shows that the size of the layer counts and not its right or
  // bottom edge.
  state.PaintLayers = {Layer(QRectF(QPointF(3, 4), c.Size), {0})};
  const THtmlLayerPainter painter(state, host);
  EXPECT_EQ(painter.LayerUsesBitmap(0), c.Expected);
  // There is just one layer, so 1 and -1 lie outside the list. Both must be answered with false.
  EXPECT_FALSE(painter.LayerUsesBitmap(1));
  EXPECT_FALSE(painter.LayerUsesBitmap(-1));
}

INSTANTIATE_TEST_SUITE_P(Viewer, LayerUsesBitmap, testing::ValuesIn(kUsesBitmapCases),
                         [](const testing::TestParamInfo<TUsesBitmapCase>& I) { return std::string(I.param.Name); });

// ---- Bitmap layers ----

TEST_F(LayerPainterTest, BitmapLayerCompositesWithOpacityAndIsReusedUntilDirty)
{
  State.Items = {Box(QRectF(10, 10, 20, 20), kRed)};
  State.PaintLayers = {Layer(QRectF(10, 10, 20, 20), {0})};
  State.PaintLayers[0].CompositeOpacity = 0.5f;
  QImage img = Paint(kView, QPointF(5, 5));
  // Red at half opacity over white leaves red at 255 and brings green and blue to about 128. The
  // pixel (20, 20) is document point (15, 15), inside the layer.
  EXPECT_TRUE(Near(img.pixel(20, 20), qRgb(255, 128, 128))) << Hex(img.pixel(20, 20));
  // The offset moves the layer's corner from (10, 10) to (15, 15), so this is the last pixel
  // outside it.
  EXPECT_EQ(img.pixel(14, 14), kWhite);
  ASSERT_EQ(Host.Calls.size(), 1u);
  // Rendered into the bitmap at its own origin, everything visible, in this viewport's context.
  EXPECT_EQ(Host.Calls[0].Rect, QRectF(0, 0, 20, 20));
  EXPECT_TRUE(Host.Calls[0].PaintingLayerBitmap);
  EXPECT_EQ(Host.Calls[0].NestingViewport, &Host.Viewport);
  EXPECT_EQ(Host.Calls[0].NestingStyles, Host.Styles);
  EXPECT_FALSE(Host.Painting);
  EXPECT_EQ(ThreadViewport(), nullptr);
  EXPECT_EQ(State.PaintLayers[0].Bitmap.size(), QSize(20, 20));
  // Rendering clears the flag, and the next paint relies on that to reuse the bitmap.
  EXPECT_FALSE(State.PaintLayers[0].Dirty);

  Paint(kView, QPointF(5, 5));
  EXPECT_EQ(Host.Calls.size(), 1u);  // clean: composited again without rendering
  InvalidatePaintLayerChain(State, 0);
  Paint(kView, QPointF(5, 5));
  EXPECT_EQ(Host.Calls.size(), 2u);

  // An item grown past its layer enlarges the bounds and the bitmap.
  State.Items[0].Rect = QRectF(10, 10, 30, 20);
  img = Paint(kView, QPointF(5, 5));
  // Nothing marked the layer dirty here; finding that its item outgrew the bounds is enough to
  // render it again.
  EXPECT_EQ(Host.Calls.size(), 3u);
  EXPECT_EQ(State.PaintLayers[0].Bounds, QRectF(10, 10, 30, 20));
  EXPECT_EQ(State.PaintLayers[0].Bitmap.size(), QSize(30, 20));
  // Column 42 is document x 37, past the old right edge at 30 and inside the new one at 40.
  EXPECT_TRUE(Near(img.pixel(42, 20), qRgb(255, 128, 128))) << Hex(img.pixel(42, 20));
}

TEST_F(LayerPainterTest, RenderLayerBitmapFreesTheBitmapOfALayerThatNoLongerUsesOne)
{
  State.Items = {Box(QRectF(0, 0, 10, 10), kRed)};
  State.PaintLayers = {Layer(QRectF(0, 0, 10, 10), {0})};
  Painter.RenderLayerBitmap(0);
  EXPECT_FALSE(State.PaintLayers[0].Bitmap.isNull());
  // The count is in pixels, 10 × 10, and must follow each bitmap made or freed.
  EXPECT_EQ(Painter.HeldBitmapPixels(), 100);
  Host.EditableValue = true;
  // The document has become editable, so LayerUsesBitmap now says no. The call then drops the old
  // bitmap and takes its pixels off the count.
  Painter.RenderLayerBitmap(0);
  EXPECT_TRUE(State.PaintLayers[0].Bitmap.isNull());
  EXPECT_EQ(Painter.HeldBitmapPixels(), 0);
}

struct TModeCase {
  const char* Name;
  bool Editable;  // editable documents paint every layer directly
};
const TModeCase kModes[] = {{"Bitmap", false}, {"Direct", true}};

// Each test on this fixture runs once with bitmaps and once painting directly, so what it expects
// holds for both paths unless it looks at Editable itself.
class LayerPaintModes : public LayerPainterTest, public testing::WithParamInterface<TModeCase> {};

TEST_P(LayerPaintModes, ZeroOpacityPaintsNothing)
{
  Host.EditableValue = GetParam().Editable;
  State.Items = {Box(QRectF(0, 0, 50, 50), kRed)};
  State.PaintLayers = {Layer(QRectF(0, 0, 50, 50), {0})};
  // A direct paint ignores partial opacity, but zero must still hide the layer there instead of
  // showing it at full strength.
  State.PaintLayers[0].CompositeOpacity = 0;
  const QImage img = Paint(kView);
  EXPECT_EQ(img.pixel(10, 10), kWhite);
}

TEST_P(LayerPaintModes, ClipsOfTheLayer)
{
  Host.EditableValue = GetParam().Editable;
  State.Items = {Box(QRectF(0, 0, 20, 20), kRed), Box(QRectF(40, 0, 20, 20), kRed), Box(QRectF(0, 40, 20, 20), kRed)};
  State.PaintLayers = {Layer(QRectF(0, 0, 20, 20), {0}), Layer(QRectF(40, 0, 20, 20), {1}),
                       Layer(QRectF(0, 40, 20, 20), {2})};
  State.PaintLayers[0].ClipNodeIndex = AddClipNode(State, QRectF(-0.4, -0.4, 20.8, 20.8));  // contains the layer
  State.PaintLayers[1].ClipNodeIndex = AddClipNode(State, QRectF(40, 0, 10, 20));           // the left half
  State.PaintLayers[2].ClipNodeIndex = AddClipNode(State, QRectF(0, 40, 20, 0));            // empty
  QRectF clip;
  // This clip reaches from -0.4 to 20.4 and so contains the whole layer. It is reported as no
  // clip, which spares the painter from setting one.
  EXPECT_FALSE(Painter.TryGetEffectiveLayerClip(0, clip));
  EXPECT_TRUE(Painter.TryGetEffectiveLayerClip(1, clip));
  const QImage img = Paint(kView, QPointF(2, 3));
  EXPECT_EQ(img.pixel(2, 3), kRed);
  // The last pixel of the layer, which covers x 2 to 22 and y 3 to 23 after the offset: the clip
  // with fractional edges must not shave it off.
  EXPECT_EQ(img.pixel(21, 22), kRed);
  EXPECT_EQ(img.pixel(45, 5), kRed);
  // The item reaches to x = 62 on the canvas, but the clip ends at 40 + 10 + 2 = 52.
  EXPECT_EQ(img.pixel(55, 5), kWhite);
  // An empty clip hides the layer; it must not be taken for a missing one.
  EXPECT_EQ(img.pixel(10, 50), kWhite);
}

TEST_P(LayerPaintModes, TransformActsOnDocumentCoordinates)
{
  Host.EditableValue = GetParam().Editable;
  State.Items = {Box(QRectF(10, 10, 10, 10), kRed)};
  State.PaintLayers = {Layer(QRectF(10, 10, 10, 10), {0})};
  State.PaintLayers[0].RelativeTransformMatrix = QTransform::fromScale(2, 2);  // (10, 10) goes to (20, 20)
  const QImage img = Paint(kView, QPointF(5, 5));
  // Scaling comes first and the offset after it: 10 to 20 becomes 20 to 40 and then 25 to 45.
  // Moving first would start the box at 30, and scaling about the layer's own corner would start
  // it at 15, which the pixel (16, 16) rules out.
  EXPECT_EQ(img.pixel(26, 26), kRed);
  EXPECT_EQ(img.pixel(44, 44), kRed);
  EXPECT_EQ(img.pixel(24, 24), kWhite);
  EXPECT_EQ(img.pixel(46, 46), kWhite);
  EXPECT_EQ(img.pixel(16, 16), kWhite);
}

TEST_P(LayerPaintModes, EffectsOnlyWithABitmap)
{
  const bool direct = GetParam().Editable;
  Host.EditableValue = direct;
  State.Items = {Box(QRectF(0, 0, 20, 20), kRed), Box(QRectF(40, 0, 20, 20), kRed)};
  State.PaintLayers = {Layer(QRectF(0, 0, 20, 20), {0}), Layer(QRectF(40, 0, 20, 20), {1})};
  State.PaintLayers[0].LocalGrayscale = 1;
  State.PaintLayers[1].HasRoundedClip = true;
  // A radius of 10 on a 20 px square leaves a circle, so the corner (40, 0) is cut away and the
  // centre (50, 10) stays.
  State.PaintLayers[1].CornerRadius = 10;
  const QImage img = Paint(kView);
  // Pure red has a brightness of about 0.3 × 255, expected here as 76 in all three channels.
  EXPECT_EQ(img.pixel(10, 10), direct ? kRed : qRgb(76, 76, 76)) << Hex(img.pixel(10, 10));
  EXPECT_EQ(img.pixel(40, 0), direct ? kRed : kWhite);
  EXPECT_EQ(img.pixel(50, 10), kRed);
}

TEST_P(LayerPaintModes, DirectLayerFailureIsLoggedAndTheNextLayerPaints)
{
  // Without a bitmap (editable, or too wide for one) the failure is caught at the direct paint.
  Host.EditableValue = GetParam().Editable;
  State.Items = {Box(QRectF(0, 0, 10, 10), kRed, "throw"), Box(QRectF(20, 0, 10, 10), kBlue)};
  // At 9000 px the first layer exceeds the 8192 px side, so it is painted directly in both modes
  // and both give the same log text.
  State.PaintLayers = {Layer(QRectF(0, 0, 9000, 10), {0}), Layer(QRectF(20, 0, 10, 10), {1})};
  State.PaintLayers[0].ChunkIndex = 7;
  // With a clip and a transform the exception leaves while the canvas state is changed, so the
  // restoring must also happen on the way out of a failure.
  State.PaintLayers[0].ClipNodeIndex = AddClipNode(State, QRectF(0, 0, 50, 10));
  State.PaintLayers[0].RelativeTransformMatrix = QTransform::fromTranslate(1, 0);
  const QImage img = Paint(kView);  // also checks that clip and transform were restored
  EXPECT_EQ(img.pixel(25, 5), kBlue);
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0], "MAILHTML: direct paint layer failed idx=0 chunk=7 err=EInternalError: kaputt");
}

INSTANTIATE_TEST_SUITE_P(Viewer, LayerPaintModes, testing::ValuesIn(kModes),
                         [](const testing::TestParamInfo<TModeCase>& I) { return std::string(I.param.Name); });

TEST_F(LayerPainterTest, AFailureWhileRenderingABitmapEndsThePaintAndRestoresTheContext)
{
  // This layer is small enough for a bitmap. Its error is not caught and logged as in a direct
  // paint but reaches the caller, and no half-painted bitmap is composited.
  State.Items = {Box(QRectF(0, 0, 10, 10), kRed, "throw")};
  State.PaintLayers = {Layer(QRectF(0, 0, 10, 10), {0})};
  QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&canvas);
  EXPECT_THROW(Painter.PaintLayersToCanvas(&p, kView, QPointF()), EInternalError);
  EXPECT_TRUE(Host.Calls[0].PaintingLayerBitmap);
  // The exception left while this flag was on, as the recorded call shows. It must be off again,
  // and the thread's viewport cleared, or later paints would run in the wrong context.
  EXPECT_FALSE(Host.Painting);
  EXPECT_EQ(ThreadViewport(), nullptr);
  EXPECT_TRUE(Log.empty());
}

struct TDirectSizeCase {
  const char* Name;
  // Each size breaks one limit: 8193 is one column over the side, and 4096 × 2049 = 8,392,704 is
  // 4096 px over the area of 8,388,608.
  QSizeF Size;
};
// Opacity and grayscale are lost: the layer is painted straight onto the canvas.
const TDirectSizeCase kDirectSizes[] = {{"WiderThanASide", QSizeF(8193, 4)},
                                        {"MorePixelsThanAllowed", QSizeF(4096, 2049)}};

class LargeLayer : public LayerPainterTest, public testing::WithParamInterface<TDirectSizeCase> {};

TEST_P(LargeLayer, PaintsDirectlyWithoutABitmap)
{
  State.Items = {Box(QRectF(0, 0, 10, 10), kRed)};
  State.PaintLayers = {Layer(QRectF(QPointF(0, 0), GetParam().Size), {0})};
  State.PaintLayers[0].CompositeOpacity = 0.5f;
  // The effect matters for the layer 2049 px high: it is tall enough for a band bitmap, but a band
  // cannot carry effects, so no bitmap of either kind may remain.
  State.PaintLayers[0].LocalGrayscale = 1;
  const QImage img = Paint(kView);
  EXPECT_EQ(img.pixel(5, 5), kRed);
  EXPECT_TRUE(State.PaintLayers[0].Bitmap.isNull());
  EXPECT_TRUE(State.PaintLayers[0].ViewportBitmap.isNull());
  EXPECT_EQ(Painter.HeldBitmapPixels(), 0);
}

INSTANTIATE_TEST_SUITE_P(Viewer, LargeLayer, testing::ValuesIn(kDirectSizes),
                         [](const testing::TestParamInfo<TDirectSizeCase>& I) { return std::string(I.param.Name); });

// ---- Group layers ----

TEST_F(LayerPainterTest, GroupCompositesItsChildrenAndRendersAgainForADirtyChild)
{
  State.Items = {Box(QRectF(0, 0, 20, 20), kRed), Box(QRectF(20, 0, 20, 20), kBlue)};
  State.PaintLayers = {Group(QRectF(0, 0, 40, 20), {1, 2}), Layer(QRectF(0, 0, 20, 20), {0}, 0),
                       Layer(QRectF(20, 0, 20, 20), {1}, 0)};
  State.PaintLayers[0].CompositeOpacity = 0.5f;
  // The blue child moves to rows 10 to 30. The group's bitmap is only 20 rows high, so rows 10 to
  // 20 of it show, and (25, 15) lies there.
  State.PaintLayers[2].RelativeTransformMatrix = QTransform::fromTranslate(0, 10);
  QImage img = Paint(kView);
  // The opacity belongs to the group and is applied once, when its finished bitmap goes onto the
  // canvas.
  EXPECT_TRUE(Near(img.pixel(5, 5), qRgb(255, 128, 128))) << Hex(img.pixel(5, 5));
  EXPECT_EQ(img.pixel(25, 5), kWhite);  // moved down by its transform
  EXPECT_TRUE(Near(img.pixel(25, 15), qRgb(128, 128, 255))) << Hex(img.pixel(25, 15));
  // One call for each child's item; the group only puts the bitmaps of its children together.
  EXPECT_EQ(Host.Calls.size(), 2u);

  State.PaintLayers[2].Dirty = true;  // only the child: the group follows it
  img = Paint(kView);
  EXPECT_EQ(Host.Calls.size(), 3u);
  // The red sibling was not painted again. The rectangle starts at zero because the child renders
  // at its own origin, and its transform is applied when the group composites it.
  EXPECT_EQ(Host.Calls.back().Rect, QRectF(0, 0, 20, 20));
  EXPECT_FALSE(State.PaintLayers[0].Dirty);

  // A child that cannot have a bitmap is missing from its group's bitmap.
  State.PaintLayers[2].Bounds = QRectF(20, 0, 8200, 20);
  State.PaintLayers[2].Dirty = true;
  img = Paint(kView);
  EXPECT_TRUE(State.PaintLayers[2].Bitmap.isNull());
  EXPECT_EQ(img.pixel(25, 15), kWhite);
  EXPECT_TRUE(Near(img.pixel(5, 5), qRgb(255, 128, 128)));
}

TEST_F(LayerPainterTest, ChildClipsInsideAGroup)
{
  State.Items = {Box(QRectF(10, 10, 20, 20), kRed)};
  State.PaintLayers = {Group(QRectF(10, 10, 40, 40), {1}), Layer(QRectF(10, 10, 20, 20), {0}, 0)};
  // The clip is in document coordinates and the group's bitmap starts at (10, 10), so it has to be
  // shifted to rows 0 to 5 there. On the canvas, row 12 is then inside and row 16 outside.
  State.PaintLayers[1].ClipNodeIndex = AddClipNode(State, QRectF(10, 10, 20, 5));
  const QImage img = Paint(kView);
  EXPECT_EQ(img.pixel(15, 12), kRed);
  EXPECT_EQ(img.pixel(15, 16), kWhite);
}

// ---- Layers that start between pixels ----

struct TBetweenPixelsCase {
  const char* Name;
  QRectF Group;  // empty: the layer stands alone
  QRectF Layer;
  QRectF Item;
  QPointF Offset;
};

// A heading's default margin puts the first block of a page 21.44 px down; the layer's bitmap
// must not carry what it holds onto other rows than painting it straight onto the page would.
const TBetweenPixelsCase kBetweenPixels[] = {
    {"TopBetweenRows", QRectF(), QRectF(0, 21.44, 40, 20), QRectF(5, 30.6, 20, 7.5), QPointF()},
    {"LeftBetweenColumns", QRectF(), QRectF(10.7, 3, 30, 30), QRectF(12.4, 5, 9.3, 10), QPointF()},
    {"BothAndABandOffset", QRectF(), QRectF(3.8, 21.44, 40, 40), QRectF(4.6, 30.6, 20, 7.5), QPointF(0, -7)},
    {"ChildOfAGroup", QRectF(0.3, 0.6, 60, 60), QRectF(10.44, 21.44, 30, 30), QRectF(12.5, 30.6, 10, 10.4), QPointF()},
};

// GoogleTest finds this function by its name and uses it to show a case in messages; otherwise it
// would print the raw bytes of the struct.
void PrintTo(const TBetweenPixelsCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class LayerBetweenPixels : public LayerPainterTest, public testing::WithParamInterface<TBetweenPixelsCase> {};

TEST_P(LayerBetweenPixels, PaintsOnTheRowsOfADirectPaint)
{
  const TBetweenPixelsCase& c = GetParam();
  State.Items = {Box(c.Item, kRed)};
  // The reference is painted first, while State has no layers, so both images come from the same
  // item, offset and canvas size.
  const QImage direct = Paint(kView, c.Offset);
  ASSERT_TRUE(State.PaintLayers.isEmpty());
  if (c.Group.isEmpty()) {
    State.PaintLayers = {Layer(c.Layer, {0})};
  } else {
    State.PaintLayers = {Group(c.Group, {1}), Layer(c.Layer, {0}, 0)};
  }
  const QImage layered = Paint(kView, c.Offset);
  // Makes sure the second image really went through a bitmap; otherwise the loop would compare two
  // direct paints and prove nothing.
  ASSERT_FALSE(State.PaintLayers[0].Bitmap.isNull());
  // In the first case the item is 30.6 − 21.44 = 9.16 px below the layer's top. Rounding the two
  // separately gives row 21 + 9 = 30, while the direct paint rounds 30.6 to row 31, so one
  // comparison per pixel reveals the shift.
  for (int y = 0; y < direct.height(); ++y)
    for (int x = 0; x < direct.width(); ++x)
      ASSERT_EQ(layered.pixel(x, y), direct.pixel(x, y)) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Viewer, LayerBetweenPixels, testing::ValuesIn(kBetweenPixels),
                         [](const testing::TestParamInfo<TBetweenPixelsCase>& I) { return std::string(I.param.Name); });

// ---- Tall layers and band bitmaps ----

TEST_F(LayerPainterTest, TallnessStartsOneUnitAboveTheThreshold)
{
  State.Items = {Box(QRectF(0, 0, 10, 10), kRed)};
  State.PaintLayers = {Layer(QRectF(0, 0, 100, 1024), {0})};
  EXPECT_FLOAT_EQ(Painter.TallLayerThreshold(), 1024);
  EXPECT_FALSE(Painter.RenderLayerViewportBitmap(0, kView));
  State.PaintLayers[0].Bounds.setHeight(1025);
  EXPECT_TRUE(Painter.RenderLayerViewportBitmap(0, kView));
  // A larger viewport raises the threshold to 1300, and the layer of 1025 px that was tall a
  // moment ago no longer is.
  Host.Height = 900;
  EXPECT_FLOAT_EQ(Painter.TallLayerThreshold(), 1300);
  // Marked dirty so that the band rendered just before cannot be the reason for the answer.
  State.PaintLayers[0].Dirty = true;
  EXPECT_FALSE(Painter.RenderLayerViewportBitmap(0, kView));
  // Never with effects only a whole bitmap could carry, nor in an editable document.
  State.PaintLayers[0].Bounds.setHeight(5000);
  State.PaintLayers[0].LocalBlurPx = 2;
  EXPECT_FALSE(Painter.RenderLayerViewportBitmap(0, kView));
  State.PaintLayers[0].LocalBlurPx = 0;
  // The blur is gone and the height is 5000, so only the editable document can make this call
  // return false.
  Host.EditableValue = true;
  EXPECT_FALSE(Painter.RenderLayerViewportBitmap(0, kView));
}

TEST_F(LayerPainterTest, TallPagePaintsThroughBandsBoundedByTheViewport)
{
  // 300 stripes of 100 px, red and blue by turns, in one layer 800 × 30,000 px.
  QList<int32_t> indexes;
  for (int k = 0; k < 300; ++k) {
    // Stripe k covers rows 100k to 100k + 100, so the colour expected at a document row follows
    // from whether row / 100 is odd.
    State.Items.append(Box(QRectF(0, 100 * k, 800, 100), k % 2 ? kBlue : kRed));
    indexes.append(k);
  }
  State.PaintLayers = {Layer(QRectF(0, 0, 800, 30000), indexes)};
  for (const float height : {600.0f, 300.0f}) {
    Host.Height = height;
    // The expected upper limit of a band: 3 × 600 = 1800 for the larger viewport, and 1536 for the
    // smaller, since 3 × 300 = 900 is less.
    const int band = int(std::max(1536.0f, 3 * height));
    int renders = 0;
    QRectF lastBand;
    for (int y = 0; y + int(height) <= 30000; y += 100) {
      Host.Calls.clear();
      // The visible area is wider than any page and reaches 200 px above and below the viewport.
      // At y = 0 it starts at -200, which is why it is cut to the layer's bounds before the band
      // is checked against it.
      const QRectF visible(-100000, y - 200, 200000, height + 400);
      const QImage img = Paint(visible, QPointF(0, -y), 800, int(height));
      const THtmlPaintLayer& layer = State.PaintLayers[0];
      // 800 × 30,000 is 24 million pixels, far too many for a whole bitmap, so only the band may
      // exist.
      ASSERT_TRUE(layer.Bitmap.isNull());
      ASSERT_FALSE(layer.ViewportBitmap.isNull());
      ASSERT_LE(layer.ViewportBitmap.height(), band) << y;
      // The memory held depends on the band and not on the height of the page.
      ASSERT_LE(Painter.HeldBitmapPixels(), int64_t(800) * band) << y;
      ASSERT_TRUE(RectContainsRect(layer.ViewportBitmapBounds, QRectF(0, y - 200, 800, height + 400).intersected(layer.Bounds), 0.5f));
      // A changed band area is the sign of a new render. If it is unchanged, the items must not
      // have been asked to paint at all.
      if (layer.ViewportBitmapBounds != lastBand) {
        ++renders;
        lastBand = layer.ViewportBitmapBounds;
        // The band is painted with the override on, in its own coordinates, and only the
        // stripes it covers are painted: the whole band the first time, later the rows it
        // newly covers with their margin.
        ASSERT_FALSE(Host.Calls.empty());
        EXPECT_TRUE(Host.Calls[0].HasOverride);
        if (renders == 1)
          EXPECT_EQ(Host.Calls[0].Override, QRectF(0, 0, 800, lastBand.height()));
        else
          EXPECT_TRUE(RectContainsRect(QRectF(0, 0, 800, lastBand.height()), Host.Calls[0].Override, 0.5f));
        // The first render may cover the whole band, hence the + 1; later ones must cover strictly
        // less, which shows that rows still valid were kept.
        EXPECT_LT(Host.Calls[0].Override.height(), renders == 1 ? lastBand.height() + 1 : lastBand.height());
        // The stripes are 100 px high, so a band of 1800 px holds 18 of them; two more are allowed
        // for stripes cut at its edges.
        EXPECT_LE(Host.Calls.size(), size_t(band / 100 + 2));
      } else {
        ASSERT_TRUE(Host.Calls.empty()) << y;  // reused
      }
      EXPECT_FALSE(Host.HasOverride);
      // Looks at the first and last row of the viewport, the middle, and row 99, the last one
      // before a stripe changes. A part of the band kept at the wrong place would show there.
      for (const int row : {0, 99, int(height) / 2, int(height) - 1}) {
        const int stripe = (y + row) / 100;
        ASSERT_EQ(img.pixel(400, row), stripe % 2 ? kBlue : kRed) << y << " row " << row;
      }
    }
    std::printf("band %d px for a viewport of %g px: %d renders over %d scroll steps\n", band, height, renders,
                (30000 - int(height)) / 100 + 1);
    // The loop makes 295 or 298 scroll steps, so fewer than 150 renders means that most steps
    // reused the band.
    EXPECT_LT(renders, 300 / 2) << height;
    // The lower limit follows from covering the page: 30,000 / 1800 is 16 in whole numbers and
    // 30,000 / 1536 is 19, so fewer renders would mean that rows were missed.
    EXPECT_GT(renders, 300 * 100 / band - 1) << height;
  }
}

TEST_F(LayerPainterTest, AVisibleAreaTallerThanABandIsPaintedDirectly)
{
  // A whole-document capture of a 30,000 px layer: no band could hold it.
  State.Items = {Box(QRectF(0, 0, 100, 100), kRed), Box(QRectF(0, 29900, 100, 100), kBlue)};
  State.PaintLayers = {Layer(QRectF(0, 0, 800, 30000), {0, 1})};
  QImage canvas(10, 30000, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(kWhite);
  {
    // The inner block ends the painter before the pixels are read. Ten columns are enough, as only
    // the rows matter here.
    QPainter p(&canvas);
    Painter.PaintLayersToCanvas(&p, QRectF(-100000, 0, 200000, 30000), QPointF());
  }
  EXPECT_EQ(canvas.pixel(5, 50), kRed);
  EXPECT_EQ(canvas.pixel(5, 29950), kBlue);
  EXPECT_TRUE(State.PaintLayers[0].ViewportBitmap.isNull());
}

TEST_F(LayerPainterTest, AFailedBandRenderEndsThePaintAndIsNotReused)
{
  // The second item lies at row 4000, beyond a band around the top of the page, so it must not be
  // painted in either attempt.
  State.Items = {Box(QRectF(0, 0, 100, 100), kRed, "throw"), Box(QRectF(0, 4000, 100, 100), kBlue)};
  State.PaintLayers = {Layer(QRectF(0, 0, 2000, 5000), {0, 1})};  // too many pixels for a whole bitmap
  QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&canvas);
    EXPECT_THROW(Painter.PaintLayersToCanvas(&p, kView, QPointF()), EInternalError);
  }
  EXPECT_FALSE(Host.HasOverride);
  // Empty bounds mark the band as holding nothing valid. Without that the next paint could take
  // the unfinished bitmap for a finished one.
  EXPECT_TRUE(State.PaintLayers[0].ViewportBitmapBounds.isEmpty());
  State.Items[0].Text.clear();
  const QImage img = Paint(kView);
  EXPECT_EQ(img.pixel(50, 50), kRed);
  // One call is from the failed attempt and one from the repeat.
  EXPECT_EQ(Host.Calls.size(), 2u);  // rendered again, the band without the far item
  EXPECT_FALSE(State.PaintLayers[0].ViewportBitmap.isNull());
}

// ---- Hostile layer trees ----

TEST_P(LayerPaintModes, TenThousandNestedGroupsStayBounded)
{
  Host.EditableValue = GetParam().Editable;
  const int depth = 10000;
  State.Items = {Box(QRectF(10, 10, 30, 30), kRed)};
  for (int i = 0; i < depth; ++i) {
    // Layer i has i + 1 as its child and i − 1 as its parent, so the first group gets -1 and is
    // the root. The last one points to the layer appended after the loop.
    THtmlPaintLayer g = Group(QRectF(0, 0, 50, 50), {i + 1}, i - 1);
    g.ClipNodeIndex = AddClipNode(State, QRectF(0, 0, 45, 45));
    // Ten of the levels shift by 0.001 px, 0.01 px in total. The transforms have to be carried
    // down the tree, yet the box stays on its pixels.
    g.RelativeTransformMatrix = i % 1000 == 999 ? QTransform::fromTranslate(0.001, 0) : QTransform();
    State.PaintLayers.append(g);
  }
  State.PaintLayers.append(Layer(QRectF(10, 10, 30, 30), {0}, depth - 1));
  const QImage img = Paint(kView);
  // The clips end at 45 and the box at 40, so no level cuts it, and it must still arrive from ten
  // thousand levels down.
  EXPECT_EQ(img.pixel(20, 20), kRed);
  EXPECT_EQ(Host.Calls.size(), 1u);
  int withBitmap = 0;
  for (const THtmlPaintLayer& layer : State.PaintLayers) withBitmap += layer.Bitmap.isNull() ? 0 : 1;
  // Group bitmaps nest up to the limit; the levels below are painted into the deepest one.
  EXPECT_EQ(withBitmap, GetParam().Editable ? 0 : kHtmlLayerBitmapMaxNesting);
}

TEST_P(LayerPaintModes, CyclesAndSharedChildrenArePaintedOnce)
{
  Host.EditableValue = GetParam().Editable;
  State.Items = {Box(QRectF(0, 0, 10, 10), kRed)};
  // 0 -> 1 -> {0, 2, 2}: a cycle back to the root and a child listed twice.
  State.PaintLayers = {Group(QRectF(0, 0, 20, 20), {1}), Group(QRectF(0, 0, 20, 20), {0, 2, 2}, 0),
                       Layer(QRectF(0, 0, 10, 10), {0}, 1)};
  const QImage img = Paint(kView);
  EXPECT_EQ(img.pixel(5, 5), kRed);
  // A single call shows both that the way back to the root ends and that a child listed twice is
  // not painted twice.
  EXPECT_EQ(Host.Calls.size(), 1u);
}

TEST_F(LayerPainterTest, BitmapsOfAllLayersStayWithinTheBudget)
{
  // Twelve layers of 4 M pixels: the budget holds eight; the others are painted directly.
  const int count = 12;
  for (int i = 0; i < count; ++i) {
    State.Items.append(Box(QRectF(i * 8, 0, 8, 8), i % 2 ? kBlue : kRed));
    // The layers overlap almost completely but each holds just one 8 px column, so all twelve
    // colours stay visible side by side within the 100 px view.
    State.PaintLayers.append(Layer(QRectF(i * 8, 0, 2048, 2048), {i}));
  }
  QImage img = Paint(kView);
  EXPECT_LE(Painter.HeldBitmapPixels(), kHtmlLayerBitmapPixelBudget);
  int withBitmap = 0;
  for (const THtmlPaintLayer& layer : State.PaintLayers) withBitmap += layer.Bitmap.isNull() ? 0 : 1;
  // 2048 × 2048 is 4,194,304 px, and eight of these make 33,554,432. The ninth would exceed the
  // budget.
  EXPECT_EQ(withBitmap, 8);
  for (int i = 0; i < count; ++i) EXPECT_EQ(img.pixel(i * 8 + 4, 4), i % 2 ? kBlue : kRed) << i;

  // Out of sight, they give their bitmaps back before other layers need them.
  State.Items.append(Box(QRectF(0, 10000, 8, 8), kBlue));
  State.PaintLayers.append(Layer(QRectF(0, 10000, 2048, 2048), {count}));
  // The view now shows only the new layer. The budget was filled by the eight earlier bitmaps, so
  // at least one has to go before this layer can have its own.
  img = Paint(QRectF(0, 10000, 100, 100), QPointF(0, -10000));
  EXPECT_EQ(img.pixel(4, 4), kBlue);
  EXPECT_FALSE(State.PaintLayers[count].Bitmap.isNull());
  // Exactly one bitmap is left, so all eight were released and not just the one whose room was
  // needed.
  EXPECT_EQ(Painter.HeldBitmapPixels(), int64_t(2048) * 2048);
}

}  // namespace

// ---- A page through the whole pipeline ----

namespace {

// Paints with the viewer's own item painters, without a viewport.
class TItemPainterHost : public TTestPaintHost {
public:
  // The leading :: selects the free function; without it the method would call itself. Nothing is
  // recorded in Calls here, so tests with this host judge by pixels alone.
  void PaintSceneItem(QPainter* ACanvas, const THtmlPaintItem& AItem) override { ::PaintSceneItem(nullptr, ACanvas, AItem); }
};

// The steps must run in this order, as each works on results of the ones before: blocks from the
// HTML, the layout kernel, the scene items from blocks and kernel, and last the paint layers.
THtmlViewerSceneState BuildPage(const QString& ABody, float AWidth)
{
  THtmlViewerSceneState state;
  state.Html = QStringLiteral("<html><body style=\"margin:0\">") + ABody + QStringLiteral("</body></html>");
  state.Blocks = BuildHtmlLayout(state.Html, AWidth, 0, QString());
  RebuildLayoutKernel(state, AWidth);
  BuildSceneItems(state.Blocks, AWidth, true, nullptr, state.LayoutKernel, state.Items);
  BuildPaintLayers(state, false);
  return state;
}

// Host and painter are new in each call, but the state is the caller's. Bitmaps from an earlier
// call may still be in it, and an editable paint must not use them.
QImage PaintPage(THtmlViewerSceneState& AState, bool AEditable)
{
  TItemPainterHost host;
  host.EditableValue = AEditable;
  THtmlLayerPainter painter(AState, host);
  QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(kWhite);
  QPainter p(&canvas);
  painter.PaintLayersToCanvas(&p, QRectF(-100000, -200, 200000, 500), QPointF());
  p.end();
  return canvas;
}

TEST(LayerPainterPage, StackingOrderAndOpacityOfPositionedBoxes)
{
  // Blue covers 0 to 40 and red 20 to 60, so they overlap around (30, 30). Blue comes first in the
  // document, so by document order red would be on top; only the z-index makes blue win.
  THtmlViewerSceneState state = BuildPage(
      QStringLiteral("<div style=\"position:absolute;left:0;top:0;width:40px;height:40px;background:#00f;z-index:2\"></div>"
                     "<div style=\"position:absolute;left:20px;top:20px;width:40px;height:40px;background:#f00;z-index:1\"></div>"
                     "<div style=\"position:absolute;left:60px;top:0;width:30px;height:30px;background:#0f0;opacity:0.5\"></div>"),
      100);
  // At least one layer per positioned box; the page may add layers of its own, so the number is
  // not fixed.
  ASSERT_GE(state.PaintLayers.size(), 3);
  const QImage img = PaintPage(state, false);
  EXPECT_EQ(img.pixel(30, 30), kBlue);  // z-index 2 over 1
  EXPECT_EQ(img.pixel(50, 50), kRed);
  // Green at half opacity over white keeps green at 255 and brings red and blue to about 128.
  EXPECT_TRUE(Near(img.pixel(75, 15), qRgb(128, 255, 128))) << Hex(img.pixel(75, 15));
  EXPECT_EQ(img.pixel(95, 95), kWhite);
  // Painted directly, the order is the same and only the opacity is lost.
  const QImage direct = PaintPage(state, true);
  EXPECT_EQ(direct.pixel(30, 30), kBlue);
  EXPECT_EQ(direct.pixel(50, 50), kRed);
  // Full green: the direct paint of the same state neither applies the opacity nor shows the
  // bitmap left by the first paint.
  EXPECT_EQ(direct.pixel(75, 15), 0xFF00FF00u);
}

}  // namespace
