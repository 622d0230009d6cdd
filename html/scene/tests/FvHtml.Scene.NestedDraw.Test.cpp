// Nested HTML drawn through a recording host: the 200 px margin around the visible area (the
// scene is not even built outside it), items outside the visible area skipped unless a layer
// bitmap is rendered, the deferred placeholder and its snapshot override, a zero-height
// rectangle counted 1 px tall, the plain-text fallback at draw depth 44 and nothing at 45, and a
// throwing item painter that loses only its item. The real builder lays the fragments out.
#include "html/dom/FvHtml.RegexPool.h"
#include "html/scene/FvHtml.Scene.LayerJson.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedDraw.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QImage>
#include <QRegularExpression>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The visible area is 800 x 600 at the origin; painted items and placeholders are recorded.
class TRecordingDrawHost final : public IHtmlNestedDrawHost {
public:
  bool Deferred = false;
  bool Capture = false;
  bool LayerBitmap = false;
  // The index is zero-based: Calls starts at 0 and is compared before it grows, so 0 fails the
  // first painter call, 1 the second, and -1 matches none.
  int ThrowOnCall = -1;  // the n-th painter call raises
  bool ThrowStandard = false;
  // The recorders are mutable because the host interface's paint methods are const, yet each call
  // has to leave a trace for the test to read.
  mutable QList<THtmlPaintItem> Painted;
  mutable QList<QRectF> Placeholders;
  mutable int Calls = 0;

  const IHtmlSceneViewport* NestedSceneViewport() const override { return nullptr; }
  bool SceneUsesDeferredContentPlaceholders() const override { return Deferred; }
  bool CaptureSnapshotMode() const override { return Capture; }
  bool PaintingLayerBitmap() const override { return LayerBitmap; }
  QString EmbeddedStylesText() const override { return QString(); }
  // AMargin widens the area on all four sides. With the drawing margin of 200 it spans -200 to
  // 1000 across and -200 to 800 down, and the margin cases below are laid out around those bounds.
  QRectF PaintVisibleRect(float AMargin) const override
  {
    return QRectF(0, 0, 800, 600).adjusted(-AMargin, -AMargin, AMargin, AMargin);
  }
  void PaintSceneItem(QPainter*, const THtmlPaintItem& AItem) const override
  {
    // The counter also advances for a failing call, so one host throws at most once. The throw
    // comes before the append, so the failed item is missing from Painted while the later ones
    // still arrive.
    if (Calls++ == ThrowOnCall) {
      if (ThrowStandard) throw std::out_of_range("index 7");
      throw Exception(QStringLiteral("kaputt"));
    }
    Painted.append(AItem);
  }
  void PaintDeferredContentPlaceholder(QPainter*, const QRectF& ARect) const override { Placeholders.append(ARect); }
};

// Collects component log lines for as long as it lives. The hook captures this object, so the
// destructor has to clear it before Lines goes away.
class TLogLines {
public:
  TLogLines()
  {
    SetComponentLogHook([this](const QString&, const QString& AText) { Lines << AText; }, [] { return true; });
  }
  ~TLogLines() { SetComponentLogHook(nullptr, nullptr); }
  // The lines of nested drawing (the scene caches log too).
  QStringList Draw() const { return Lines.filter(QRegularExpression(QStringLiteral("^nested[- ]scene draw"))); }
  // Public so that a test can clear it between two scenarios and keep the same hook installed.
  QStringList Lines;
};

const QString kParagraph = QStringLiteral("<p>Nested text</p>");
// The 900 px spacer pushes the tail paragraph far below the box, so a single fragment has items
// both inside and outside the recording host's view.
const QString kBoxAndTail = QStringLiteral("<div style=\"background:#ff0000;padding:4px\">Box</div>"
                                           "<div style=\"height:900px\"></div><p>Tail</p>");

// Scene caches are emptied before and after each test, because the margin test takes a cache entry
// as proof that a scene was built.
class NestedDrawTest : public testing::Test {
protected:
  void SetUp() override { ClearSceneCaches(); }
  void TearDown() override
  {
    ClearSceneCaches();
    // A draw scope left open would raise the depth for later tests on this thread and shift the
    // thresholds they check.
    EXPECT_EQ(ThreadNestedDepth(hndkDraw), 0);
  }
  // Declared before the painter so that it is constructed first and destroyed last. Its size does
  // not matter to the checks, since items end up in the host's lists and not in these pixels.
  QImage FCanvasImage{16, 16, QImage::Format_ARGB32_Premultiplied};
  QPainter FCanvas{&FCanvasImage};
};

// Built and Painted are separate because a scene can be resolved and still have no item close
// enough to the view to be painted.
struct TMarginCase {
  const char* Name;
  QRectF Rect;
  bool Built;
  bool Painted;
};

// The widened view ends at -200 above and 800 below, and touching an edge counts as inside. A 40
// px box at -260 ends at -220 and is left out; a zero-height one at -201 ends at -200 and is
// drawn, while at -202 it ends at -201 and is not. Empty, infinite and NaN geometry must not build
// a scene either.
const TMarginCase kMarginCases[] = {
    {"InsideView", QRectF(10, 100, 300, 40), true, true},
    {"BelowWithinMargin", QRectF(10, 790, 300, 40), true, true},
    // The rectangle touches the margin's edge, its text lies below it.
    {"TouchingMarginEdge", QRectF(10, 800, 300, 40), true, false},
    {"BelowBeyondMargin", QRectF(10, 801, 300, 40), false, false},
    {"AboveBeyondMargin", QRectF(10, -260, 300, 40), false, false},
    // Zero height counts as 1 px: the first touches the margin, the second stays above it.
    {"ZeroHeightJustAbove", QRectF(10, -201, 300, 0), true, true},
    {"ZeroHeightFurtherAbove", QRectF(10, -202, 300, 0), false, false},
    {"ZeroWidth", QRectF(10, 100, 0, 40), false, false},
    {"InfiniteWidth", QRectF(10, 100, std::numeric_limits<double>::infinity(), 40), false, false},
    {"NaNTop", QRectF(10, std::numeric_limits<double>::quiet_NaN(), 300, 40), false, false},
};

class NestedDrawMarginTest : public NestedDrawTest, public testing::WithParamInterface<TMarginCase> {};

TEST_P(NestedDrawMarginTest, DrawsOnlyNearTheVisibleArea)
{
  const TMarginCase& C = GetParam();
  TRecordingDrawHost Host;
  DrawNestedHtml(Host, &FCanvas, C.Rect, kParagraph);
  EXPECT_EQ(!Host.Painted.isEmpty(), C.Painted);
  // Outside the margin the scene is not built at all.
  EXPECT_EQ(NestedSceneCacheStats().Entries > 0, C.Built);
  // Items may only move right and down from the rectangle's corner. In the cases that paint
  // nothing the list is empty and the loop checks nothing.
  for (const THtmlPaintItem& I : std::as_const(Host.Painted)) {
    EXPECT_GE(I.Rect.left(), C.Rect.left());
    EXPECT_GE(I.Rect.top(), C.Rect.top());
  }
}

INSTANTIATE_TEST_SUITE_P(Scene, NestedDrawMarginTest, testing::ValuesIn(kMarginCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(NestedDrawTest, SkipsItemsOutsideTheViewUnlessALayerBitmapIsPainted)
{
  // Runs from 500 to 1500, so the box at its top is in view while the tail, over 900 px further
  // down, starts beyond the margin's end at 800.
  const QRectF R(0, 500, 400, 1000);
  TRecordingDrawHost InView;
  DrawNestedHtml(InView, &FCanvas, R, kBoxAndTail);
  TRecordingDrawHost Layer;
  Layer.LayerBitmap = true;
  DrawNestedHtml(Layer, &FCanvas, R, kBoxAndTail);

  // Resolved at the rectangle's own width of 400, so these are the same items before they are
  // moved to its corner.
  const THtmlSceneCacheEntry Scene = ResolveNestedScene(kBoxAndTail, 400, nullptr);
  ASSERT_GE(Scene.Items.size(), 2);
  EXPECT_EQ(Layer.Painted.size(), Scene.Items.size());
  ASSERT_FALSE(InView.Painted.isEmpty());
  EXPECT_LT(InView.Painted.size(), Layer.Painted.size());
  const QRectF Visible = InView.PaintVisibleRect(200);
  bool TailSeen = false;
  // Makes sure the layer host really received something below the view; without such an item the
  // upper bound checked for the other host would prove nothing.
  for (const THtmlPaintItem& I : std::as_const(Layer.Painted)) TailSeen |= I.Rect.top() > Visible.bottom();
  EXPECT_TRUE(TailSeen);
  for (const THtmlPaintItem& I : std::as_const(InView.Painted)) EXPECT_LE(I.Rect.top(), Visible.bottom());
  // Items are moved by the rectangle's corner, nothing else.
  EXPECT_EQ(Layer.Painted[0].Rect.topLeft(), Scene.Items[0].Rect.topLeft() + R.topLeft());
}

TEST_F(NestedDrawTest, DeferredPlaceholderUnlessSnapshotCapture)
{
  const QRectF R(20, 30, 300, 80);
  TRecordingDrawHost Deferred;
  Deferred.Deferred = true;
  DrawNestedHtml(Deferred, &FCanvas, R, kParagraph);
  // Exactly one placeholder, covering the rectangle as it was passed in, without any margin.
  EXPECT_EQ(Deferred.Placeholders, QList<QRectF>{R});
  EXPECT_TRUE(Deferred.Painted.isEmpty());

  TRecordingDrawHost Capture;
  // Both flags are set on purpose: capture has to win over deferral and bring back the real items.
  Capture.Deferred = Capture.Capture = true;
  DrawNestedHtml(Capture, &FCanvas, R, kParagraph);
  EXPECT_TRUE(Capture.Placeholders.isEmpty());
  EXPECT_FALSE(Capture.Painted.isEmpty());

  TRecordingDrawHost Blank;
  Blank.Deferred = true;
  // Blank HTML and a missing canvas share one host, since neither may leave a placeholder even
  // though deferral is on.
  DrawNestedHtml(Blank, &FCanvas, R, QStringLiteral("  \n "));
  DrawNestedHtml(Blank, nullptr, R, kParagraph);
  EXPECT_TRUE(Blank.Placeholders.isEmpty());
}

// Draws at the given draw depth (counted as enclosing nested drawings of this thread).
void DrawAtDepth(int ADepth, const IHtmlNestedDrawHost& AHost, QPainter* ACanvas, const QString& AHtml)
{
  // Scopes are held by pointer so that the vector can grow without copying or moving them. They
  // all close when the function returns, which brings the depth back to where it was.
  std::vector<std::unique_ptr<THtmlNestedDepthScope>> Outer;
  for (int i = 0; i < ADepth; ++i) Outer.push_back(std::make_unique<THtmlNestedDepthScope>(hndkDraw));
  DrawNestedHtml(AHost, ACanvas, QRectF(0, 0, 400, 100), AHtml);
}

// Looks at the fill alone, whatever the item's kind. That is enough to tell a full drawing, which
// carries the div's green background, from the plain-text fallback.
bool HasContainerWithFill(const QList<THtmlPaintItem>& AItems)
{
  for (const THtmlPaintItem& I : AItems)
    if (HtmlColorVisible(I.FillColor)) return true;
  return false;
}

TEST_F(NestedDrawTest, PlainTextAtDepth44AndNothingDeeper)
{
  const QString Html = QStringLiteral("<div style=\"background:#00ff00;padding:6px\"><b>Deep</b> text</div>");
  const QString Digest = NestedHtmlLogDigest(Html);
  ASSERT_EQ(Digest.size(), 12);

  TRecordingDrawHost Normal;
  // 43 is the last depth that still draws the full scene, one below the fallback.
  DrawAtDepth(43, Normal, &FCanvas, Html);
  EXPECT_TRUE(HasContainerWithFill(Normal.Painted));

  TLogLines Log;
  TRecordingDrawHost Fallback;
  DrawAtDepth(kHtmlNestedDrawFallbackDepth, Fallback, &FCanvas, Html);
  ASSERT_FALSE(Fallback.Painted.isEmpty());
  EXPECT_FALSE(HasContainerWithFill(Fallback.Painted));
  EXPECT_EQ(Log.Draw(), QStringList{QStringLiteral("nested-scene draw fallback depth=44 html=") + Digest});

  Log.Lines.clear();
  TRecordingDrawHost Stopped;
  // The limit and a depth three beyond it both stop, and each logs its actual depth, hence 45 and
  // 48 in the expected lines.
  DrawAtDepth(kHtmlNestedDrawDepthLimit, Stopped, &FCanvas, Html);
  DrawAtDepth(kHtmlNestedDrawDepthLimit + 3, Stopped, &FCanvas, Html);
  EXPECT_TRUE(Stopped.Painted.isEmpty());
  EXPECT_EQ(Log.Draw(), (QStringList{QStringLiteral("nested-scene draw depth limit hit depth=45 html=") + Digest,
                                    QStringLiteral("nested-scene draw depth limit hit depth=48 html=") + Digest}));
}

TEST_F(NestedDrawTest, AThrowingPainterLosesOnlyItsItem)
{
  TRecordingDrawHost All;
  // Layer mode paints the items below the view too, so a painter call's number equals the item's
  // index in the scene and can be compared with idx in the log.
  All.LayerBitmap = true;
  DrawNestedHtml(All, &FCanvas, QRectF(0, 0, 400, 1000), kBoxAndTail);
  ASSERT_GE(All.Painted.size(), 2);

  TLogLines Log;
  TRecordingDrawHost Failing;
  Failing.LayerBitmap = true;
  Failing.ThrowOnCall = 0;
  DrawNestedHtml(Failing, &FCanvas, QRectF(0, 0, 400, 1000), kBoxAndTail);
  EXPECT_EQ(Failing.Painted.size(), All.Painted.size() - 1);
  ASSERT_EQ(Log.Draw().size(), 1);
  EXPECT_EQ(Log.Draw()[0], QString::asprintf("nested scene draw failed idx=0 kind=%d err=Exception: kaputt",
                                            int(All.Painted[0].Kind)));

  Log.Lines.clear();
  TRecordingDrawHost Standard;
  Standard.LayerBitmap = Standard.ThrowStandard = true;
  // This time the second item fails, with a standard exception, whose log text carries the
  // qualified class name in front of its message.
  Standard.ThrowOnCall = 1;
  DrawNestedHtml(Standard, &FCanvas, QRectF(0, 0, 400, 1000), kBoxAndTail);
  EXPECT_EQ(Standard.Painted.size(), All.Painted.size() - 1);
  EXPECT_EQ(Log.Draw(), QStringList{QString::asprintf(
                            "nested scene draw failed idx=1 kind=%d err=std::out_of_range: index 7",
                            int(All.Painted[1].Kind))});
}

}  // namespace
