/*
 * Draws one HTML fragment into a rectangle of a canvas: the fragment is resolved to a scene of
 * paint items, and each visible item is shifted to the rectangle's corner and handed back to the
 * host's painter. The cheap refusals (blank input, placeholder pass, nesting depth, geometry,
 * visibility) come before the scene is resolved, which may cost a layout. Painting an item can
 * lead back into this code, so the thread's depth counter and nesting context stay raised until
 * the last item is done.
 */
#include "html/scene/FvHtml.Scene.NestedDraw.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Text.h"
#include "html/load/FvHtml.Pipeline.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.LayerJson.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

namespace {

const QString kLogCategory = QStringLiteral("MAILHTML");

void LogItemFailure(int AIndex, const THtmlPaintItem& AItem, const std::exception& AError)
{
  QString Class, Message;
  DescribePaintFailure(AError, Class, Message);
  ComponentLog(kLogCategory, QString::asprintf("nested scene draw failed idx=%d kind=%d err=%s: %s", AIndex,
                                               int(AItem.Kind), qUtf8Printable(Class), qUtf8Printable(Message)));
}

}  // namespace

void DescribePaintFailure(const std::exception& AError, QString& AClassName, QString& AMessage)
{
  if (const auto* E = dynamic_cast<const Exception*>(&AError)) {
    AClassName = QString::fromLatin1(E->ClassName());
    AMessage = E->Message();
    return;
  }
  int Status = 0;
  char* Name = abi::__cxa_demangle(typeid(AError).name(), nullptr, nullptr, &Status);
  // Demangling can fail with a null name; the raw type name is used then, and freeing a null
  // pointer does nothing.
  AClassName = Status == 0 && Name ? QString::fromLatin1(Name) : QString::fromLatin1(typeid(AError).name());
  std::free(Name);
  AMessage = QString::fromLocal8Bit(AError.what());
}

QString NestedHtmlLogDigest(const QString& AHtml) { return HtmlMd5Hex(AHtml).left(12); }

void DrawNestedHtml(const IHtmlNestedDrawHost& AHost, QPainter* ACanvas, const QRectF& ARect, const QString& AHtml)
{
  if (!ACanvas || AHtml.trimmed().isEmpty()) return;
  if (AHost.SceneUsesDeferredContentPlaceholders() && !AHost.CaptureSnapshotMode()) {
    AHost.PaintDeferredContentPlaceholder(ACanvas, ARect);
    return;
  }

  // Read before DepthScope raises the counter, so it counts only the drawings already under way
  // around this one.
  const int Depth = ThreadNestedDepth(hndkDraw);
  if (Depth >= kHtmlNestedDrawDepthLimit) {
    ComponentLog(kLogCategory, QString::asprintf("nested-scene draw depth limit hit depth=%d html=%s", Depth,
                                                 qUtf8Printable(NestedHtmlLogDigest(AHtml))));
    return;
  }
  QString HtmlToDraw = AHtml;
  if (Depth == kHtmlNestedDrawFallbackDepth) {
    ComponentLog(kLogCategory, QString::asprintf("nested-scene draw fallback depth=%d html=%s", Depth,
                                                 qUtf8Printable(NestedHtmlLogDigest(AHtml))));
    HtmlToDraw = BuildFallbackHtmlDocument(AHtml);
  }
  const THtmlNestedDepthScope DepthScope(hndkDraw);

  QRectF R = ARect;
  // A rectangle that is not finite cannot be laid out at (hostile geometry): nothing.
  if (!std::isfinite(R.left()) || !std::isfinite(R.top()) || !std::isfinite(R.width()) || !std::isfinite(R.height()))
    return;
  if (!(R.width() > 0)) return;
  // A flat rectangle gets one pixel of height, or the overlap test below could drop it: top 100
  // with height 0 becomes 100 to 101.
  if (!(R.height() > 0)) R.setBottom(R.top() + 1);

  float W = std::max(1.0f, float(R.width()));
  // A long fragment is laid out at 40 at least, even in a rectangle 12 wide; R keeps its own
  // width.
  if (AHtml.size() > 2048 && W < 40) W = 40;

  const bool Everything = AHost.PaintingLayerBitmap();
  const QRectF Visible = AHost.PaintVisibleRect(200);
  if (!Everything && !RectsOverlap(R, Visible)) return;

  const IHtmlSceneViewport* Viewport = AHost.NestedSceneViewport();
  const THtmlNestingContextScope Nesting(AHost.EmbeddedStylesText(), ThreadCssWidth(), Viewport);
  const THtmlSceneCacheEntry Entry = ResolveNestedScene(HtmlToDraw, W, Viewport);
  const QPointF Offset = R.topLeft();
  const bool HaveBounds = Entry.ItemVisualBounds.size() == Entry.Items.size();
  for (int i = 0; i < Entry.Items.size(); ++i) {
    const THtmlPaintItem& Item = Entry.Items[i];
    if (!Everything) {
      const QRectF Bounds = HaveBounds ? Entry.ItemVisualBounds[i] : ComputePaintItemBounds(Item);
      // Item bounds are relative to the fragment: with R at (100, 500), bounds starting at (0, 20)
      // are tested at (100, 520).
      if (!RectsOverlap(TranslateRect(Bounds, Offset), Visible)) continue;
    }
    try {
      AHost.PaintSceneItem(ACanvas, OffsetPaintItem(Item, Offset));
    } catch (const std::exception& E) {
      LogItemFailure(i, Item, E);
    }
  }
}
