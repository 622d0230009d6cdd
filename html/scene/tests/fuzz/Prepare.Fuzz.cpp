// libFuzzer harness of scene preparation over generated block arrays, then of painting the scene
// with the viewer's own painters. The first byte picks the width, then every 16 bytes make one
// block: 12 for its flow (kind, float, clear, position, margins, paddings, sizes, border,
// transform scale, a short text, escaping z-index, a form control) and 4 for its paint (gradient
// angle and stops, box-shadow offset, blur and spread, border radius, dashed and per-side
// borders, opacity, a nested HTML fragment from a small table, some of which hold themselves,
// and whether that fragment is drawn inside itself: its keys stay entered while the scene is
// built and painted, as when it is being built further up).
// The kernel runs over the blocks first, as in the viewer. Preparation must end with finite
// rectangles and height and at most one item per block plus split containers and form
// controls; nothing may raise.
//
// A scene of up to kPaintedBlocks blocks is then put into paint order and painted the way the
// viewer renders a document to PNG (paint layers, layer bitmaps unless the width byte is odd,
// which paints directly; nested HTML through the nested scene cache) into a small image, for a
// stand-in viewport without bitmaps. Afterwards the nesting depths and context are back at
// rest, the host's switches restored, the painter's saved states balanced and the layer
// bitmaps within their budget.
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/scene/FvHtml.Scene.Keys.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Offsets.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/scene/FvHtml.Scene.Viewport.h"
#include "html/viewer/paint/FvHtml.Viewer.ItemPainter.h"
#include "html/viewer/paint/FvHtml.Viewer.LayerPainter.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr size_t kBlockBytes = 16;
constexpr size_t kMaxBlocks = 4096;
// Painting is the slow part; larger scenes are only prepared.
constexpr int kPaintedBlocks = 256;
constexpr int kCanvasWidth = 160, kCanvasHeight = 120;

float Signed(uint8_t AByte, float AScale) { return (float(AByte) - 128) * AScale; }

bool Finite(const QRectF& R)
{
  return std::isfinite(R.left()) && std::isfinite(R.top()) && std::isfinite(R.width()) && std::isfinite(R.height());
}

const float kSpecial[] = {0.0f, -1.0f, 1e30f, -1e30f, NAN, INFINITY, 0.5f, 2.0f};
// Lengths for radii, blur and spread: ordinary, huge, negative and not finite.
const float kLengths[] = {0.0f, 6.0f, 40.0f, 1e7f, -12.0f, NAN, INFINITY, -1e30f};
const float kAngles[] = {0.0f, 45.0f, 90.0f, 180.0f, -135.0f, 1e30f, NAN, 720.5f};
const TAlphaColor kColors[] = {0xFFFF0000u, 0x800000FFu, 0x00000000u, 0xFF00AA00u};

// Nested fragments: plain, painted boxes, one holding a copy of itself, one deeper than the
// nesting limits, a table and an image.
QString NestedFragment(int AIndex)
{
  static const QString deep = [] {
    QString s;
    for (int i = 0; i < kHtmlNestedDrawDepthLimit + 5; ++i) s += QStringLiteral("<div style=\"padding:1px\">");
    s += QStringLiteral("deep");
    for (int i = 0; i < kHtmlNestedDrawDepthLimit + 5; ++i) s += QStringLiteral("</div>");
    return s;
  }();
  switch (AIndex) {
    case 1: return QStringLiteral("<p>plain <b>text</b></p>");
    case 2:
      return QStringLiteral(
          "<div style=\"border:3px dashed red;border-radius:1e9px;box-shadow:4px 4px 1e9px -1e9px #000;"
          "background:linear-gradient(45deg,red,blue 10%,green 10%,red)\">x</div>");
    case 3: return QStringLiteral("<div>self<div>self</div></div>");
    case 4: return deep;
    case 5: return QStringLiteral("<table border=1><tr><td>a</td><td style=\"background:#f00\">b</td></tr></table>");
    case 6: return QStringLiteral("<img src=\"x.png\" width=\"4\" height=\"4\"><div style=\"opacity:0.5\">o</div>");
    case 7: return QStringLiteral("<div style=\"overflow:hidden;border-radius:8px;height:10px\"><div>self<div>self</div></div></div>");
    default: return QString();
  }
}

void ApplyPaintBytes(THtmlLayoutBlock& B, const uint8_t* E)
{
  switch (E[0] & 3) {
    case 0: break;
    case 1:
      B.HasLinearGradient = true;
      B.LinearGradientStops = {{kColors[E[1] & 3], 0}, {kColors[(E[1] >> 2) & 3], 1}};
      break;
    case 2: {
      // Up to 10^4 stops.
      B.HasLinearGradient = true;
      const int count = 1 + int(E[1]) * 40;
      for (int i = 0; i < count; ++i) B.LinearGradientStops.append({kColors[i & 3], float(i) / float(count)});
      break;
    }
    default:
      B.HasLinearGradient = true;
      B.LinearGradientStops = {{kColors[0], NAN}, {kColors[1], -1e30f}, {kColors[3], INFINITY}, {kColors[2], 0.5f}};
      break;
  }
  B.LinearGradientAngleDeg = kAngles[(E[0] >> 2) & 7];
  B.BorderRadius = kLengths[(E[0] >> 5) & 7];
  B.HasShadow = E[2] & 64;
  B.HardShadow = E[2] & 128;
  B.HardShadowBlur = kLengths[E[2] & 7];
  B.HardShadowSpread = kLengths[(E[2] >> 3) & 7];
  B.HardShadowX = Signed(E[1], 1);
  B.HardShadowY = Signed(E[1], -0.5f);
  B.HardShadowColor = kColors[(E[1] >> 4) & 3] | 0xFF000000u;
  const int nested = E[3] & 7;
  if (nested) B.NestedHtml = NestedFragment(nested);
  B.BorderDashed = E[3] & 8;
  if (E[3] & 16) B.Opacity = 0.5f;
  B.OverflowHidden = E[3] & 32;
  if (E[3] & 64) {
    B.BorderColor = 0xFF333333u;
    B.BorderSideWidths = {float(E[1] & 7), kLengths[E[2] & 7], 0, 2};
    B.BorderSideColors = {kColors[0], kColors[1], kColors[2], kColors[3]};
  }
}

// The viewport stand-in: no bitmaps, no loads, nested HTML drawn and measured as the viewer
// does, everything inside the canvas visible; and the paint host of the layer painter.
class TFuzzViewport final : public IHtmlSceneViewport, public IHtmlViewerPaintHost {
public:
  explicit TFuzzViewport(float AWidth) : FWidth(AWidth) {}

  bool IsPaintingLayerBitmap() const override { return FPaintingLayerBitmap; }
  QRectF PaintVisibleRect(float AMargin) const override
  {
    if (FHasOverride) return FOverride;
    return QRectF(0, 0, kCanvasWidth, kCanvasHeight).adjusted(-AMargin, -AMargin, AMargin, AMargin);
  }
  bool AllowRemoteImages() const override { return false; }
  bool TryGetCachedBitmap(const QString&, QImage& ABitmap) const override
  {
    ABitmap = QImage();
    return false;
  }
  void QueueImageLoad(const QString&, bool) const override {}
  float DocumentViewportWidth() const override { return FWidth; }
  bool FastLayoutPassActive() const override { return false; }
  const THtmlViewportImageState* ImageState() const override { return nullptr; }
  void DrawNestedHtml(QPainter& ACanvas, const QRectF& ARect, const QString& AHtml) const override
  {
    DrawViewerNestedHtml(this, FFlags, &ACanvas, ARect, AHtml);
  }
  float MeasureNestedHtmlHeight(const QString& AHtml, float AWidth) const override
  {
    return MeasureNestedHtmlHeightInViewport(*this, AHtml, AWidth);
  }
  void CollectNestedSceneProbes(const QString&, const QRectF&, QList<THtmlSceneProbe>&, QList<THtmlSceneProbe>&,
                                int) const override
  {
  }

  float ViewportControlHeight() const override { return kCanvasHeight; }
  bool Editable() const override { return FEditable; }
  bool CaptureSnapshotMode() const override { return false; }
  QString EmbeddedStylesText() const override { return QString(); }
  const IHtmlSceneViewport* SceneViewport() const override { return this; }
  bool PaintingLayerBitmap() const override { return FPaintingLayerBitmap; }
  void SetPaintingLayerBitmap(bool AValue) override { FPaintingLayerBitmap = AValue; }
  bool HasPaintVisibleRectOverride() const override { return FHasOverride; }
  QRectF PaintVisibleRectOverride() const override { return FOverride; }
  void SetPaintVisibleRectOverride(bool AHas, const QRectF& ARect) override
  {
    FHasOverride = AHas;
    FOverride = ARect;
  }
  void PaintSceneItem(QPainter* ACanvas, const THtmlPaintItem& AItem) override { ::PaintSceneItem(this, ACanvas, AItem); }

  // Direct painting: an editable document's layers get no bitmaps.
  bool FEditable = false;

private:
  float FWidth;
  bool FPaintingLayerBitmap = false;
  bool FHasOverride = false;
  QRectF FOverride;
  THtmlViewerNestedDrawFlags FFlags;
};

// Painting draws text and needs the font database: an offscreen application, made once.
void EnsureGuiApplication()
{
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

void PaintScene(const QList<THtmlLayoutBlock>& ABlocks, const THtmlLayoutKernel& AKernel, QList<THtmlPaintItem> AItems,
                float AWidth, bool ADirect)
{
  EnsureGuiApplication();
  THtmlViewerSceneState state;
  state.Blocks = ABlocks;
  state.LayoutKernel = AKernel;
  PrepareScenePaintOrder(AItems);
  state.Items = std::move(AItems);
  BuildPaintLayers(state, false);

  TFuzzViewport viewport(AWidth);
  viewport.FEditable = ADirect;
  QImage canvas(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing, true);
  int64_t held = 0;
  {
    THtmlNestingContextScope context(QString(), AWidth, &viewport);
    THtmlLayerPainter painter(state, viewport);
    // The document rows of the canvas with the band margins the viewer paints with.
    painter.PaintLayersToCanvas(&p, QRectF(QPointF(-100000, -200), QPointF(100000, kCanvasHeight + 200)), QPointF());
    held = painter.HeldBitmapPixels();
  }
  if (held > kHtmlLayerBitmapPixelBudget) std::abort();
  if (p.hasClipping() || !p.transform().isIdentity() || p.opacity() != 1) std::abort();
  p.end();
  // FV_SCENE_FUZZ_PNG=FILE keeps the painted canvas, to see what an input reaches.
  static const QString keep = qEnvironmentVariable("FV_SCENE_FUZZ_PNG");
  if (!keep.isEmpty()) canvas.save(keep);
  if (viewport.PaintingLayerBitmap() || viewport.HasPaintVisibleRectOverride()) std::abort();
  if (ThreadNestedDepth(hndkDraw) != 0 || ThreadNestedDepth(hndkSceneBuild) != 0 || ThreadViewport() != nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 1 + kBlockBytes || Size > kBlockBytes * kMaxBlocks + 1) return 0;
  // Nested scenes are cached across calls: every input starts from empty caches.
  ClearSceneCaches();
  const float Width = Data[0] == 255 ? NAN : float(Data[0]) * 4;
  QList<THtmlLayoutBlock> Blocks;
  std::vector<std::unique_ptr<THtmlNestedGuard>> InsideItself;
  QStringList InsideKeys;
  int Controls = 0;
  for (size_t At = 1; At + kBlockBytes <= Size; At += kBlockBytes) {
    const uint8_t* D = Data + At;
    THtmlLayoutBlock B;
    B.Kind = THtmlLayoutBlockKind(D[0] % 10);
    B.FloatKind = THtmlFloatKind((D[0] >> 4) % 3);
    B.ClearKind = THtmlClearKind((D[0] >> 6) % 4);
    B.PositionKind = THtmlPositionKind(D[1] % 3);
    B.Opacity = 1;
    B.MarginTop = Signed(D[2], 0.5f);
    B.MarginBottom = Signed(D[3], 0.5f);
    B.MarginLeft = Signed(D[4], 0.25f);
    B.PaddingTop = float(D[5] & 15);
    B.PaddingLeft = float(D[5] >> 4);
    B.WidthPx = (D[6] & 1) ? float(D[6]) * 8 : 0;
    B.HeightPx = (D[7] & 1) ? float(D[7]) * 2 : 0;
    B.BorderWidth = float(D[8] & 3);
    B.BackgroundColor = (D[8] & 4) ? 0xFF808080u : 0;
    B.HasTransform = D[8] & 8;
    B.TransformScaleX = kSpecial[(D[8] >> 4) & 7];
    B.TransformScaleY = kSpecial[D[9] & 7];
    B.HasPositionLeft = D[9] & 8;
    B.PositionLeftPx = Signed(D[10], 4);
    B.HasPositionTop = D[9] & 16;
    B.PositionTopPx = Signed(D[11], 4);
    B.HasEscapingPositiveZIndex = D[9] & 32;
    B.EscapingPositiveZIndex = 1;
    B.TableKey = (D[9] & 64) ? QStringLiteral("t") : QString();
    B.MetaText = QStringLiteral("ok");
    if (D[10] & 1) {
      THtmlLayoutRun R;
      R.Kind = mlrText;
      R.Text = QString(QChar(u'a' + D[11] % 26)).repeated(1 + D[10] % 12) + QStringLiteral(" word");
      R.SourceTextLength = int32_t(R.Text.size());
      B.Runs.append(R);
      if (!B.Cells.isEmpty() || B.Kind == mlbTableRow) B.Cells.append(R.Text);
    }
    if (D[9] & 128) {
      THtmlLayoutRun F;
      F.Kind = mlrFormControl;
      F.FormControlKind = hfckText;
      F.SourceNodeId = At;
      F.FormControlWidth = float(D[11]);
      F.FormControlHeight = 20;
      B.Runs.append(F);
      ++Controls;
    }
    ApplyPaintBytes(B, D + 12);
    if ((D[15] & 128) && !B.NestedHtml.isEmpty()) {
      InsideKeys.append(HtmlContentKey(PrepareNestedHtmlWithEmbeddedStyles(BuildBlockNestedHtml(B))));
      InsideItself.push_back(std::make_unique<THtmlNestedGuard>(hngkScene, InsideKeys.last()));
    }
    Blocks.append(B);
  }
  const THtmlLayoutKernel Kernel = BuildHtmlLayoutKernel(Blocks, std::isfinite(Width) ? Width : 0);
  QList<THtmlPaintItem> Items;
  const float Height = BuildSceneItems(Blocks, Width, true, nullptr, Kernel, Items);
  if (!std::isfinite(Height)) std::abort();
  if (Items.size() > 2 * Blocks.size() + Controls) std::abort();
  for (int I = 0; I < Items.size(); ++I) {
    if (!Finite(Items[I].Rect) || Items[I].PaintOrder != I) std::abort();
    for (const THtmlTextLayoutToken& T : Items[I].TextTokens)
      if (!Finite(T.Rect)) std::abort();
  }
  if (Blocks.size() <= kPaintedBlocks) PaintScene(Blocks, Kernel, std::move(Items), std::isfinite(Width) ? Width : 0, Data[0] & 1);
  InsideItself.clear();
  for (const QString& key : InsideKeys)
    if (IsNestedSceneActive(key)) std::abort();
  return 0;
}
