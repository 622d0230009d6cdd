#include "html/scene/FvHtml.Scene.Adapters.h"

#include "html/kernel/FvHtml.Kernel.TextClasses.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ImageDraw.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"

#include <QSizeF>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

constexpr float kMaxImageSide = 32768;

bool IsTokenBreakAfterChar(QChar C)
{
  switch (C.unicode()) {
    case u'#': case u'&': case u'-': case u'/': case u'=': case u'?': case u'\\': return true;
    default: return false;
  }
}

// One process-wide instance of T behind an atomic pointer: created once under the lock, read
// without it afterwards; released at program end.
template <typename T>
class TSharedAdapter {
public:
  T& Get()
  {
    T* p = FInstance.load(std::memory_order_acquire);
    if (p) return *p;
    std::scoped_lock lock(FLock);
    p = FInstance.load(std::memory_order_relaxed);
    if (!p) {
      p = new T;
      FInstance.store(p, std::memory_order_release);
    }
    return *p;
  }
  void Release()
  {
    std::scoped_lock lock(FLock);
    delete FInstance.exchange(nullptr, std::memory_order_acq_rel);
  }

private:
  std::atomic<T*> FInstance{nullptr};
  std::mutex FLock;
};

TSharedAdapter<TViewerTextLayoutMetrics> GTextMetrics;
TSharedAdapter<TViewerTableCellChromeContext> GChrome;
TSharedAdapter<TViewerTableIntrinsicContext> GIntrinsic;

bool SkipsCollapsibleMargin(const THtmlLayoutBlock& B)
{
  return B.VisibilityHidden || B.PositionKind == mpAbsolute || B.FloatKind != mfNone;
}

}  // namespace

// ---- Measuring and image sizes ----

float MeasureTextWidthForViewer(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                                float ALetterSpacing)
{
  return HtmlTextMeasure().MeasureShapedTextWidth(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing, mtdAuto);
}

float MeasureTextHeightForViewer(const QString& AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
                                 const QString& AFontFamily)
{
  return HtmlMeasureTextHeight(AText, AWidth, AFontSize, AStyles, AFontFamily);
}

float MeasureLongestTokenWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                               float ALetterSpacing)
{
  const QString text = StripBidiControls(AText);
  const THtmlQtTextMeasure& measure = HtmlTextMeasure();
  float widest = 0;
  qsizetype start = 0;
  const auto flush = [&](qsizetype AEnd) {
    if (AEnd > start) {
      const QStringView token = QStringView(text).mid(start, AEnd - start);
      widest = std::max(widest, measure.MeasureShapedTextWidth(token, AFontSize, AStyles, AFontFamily, ALetterSpacing,
                                                               FirstStrongDirection(token)));
    }
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ') {
      flush(i);
      start = i + 1;
    } else if (IsTokenBreakAfterChar(c)) {
      flush(i + 1);
      start = i + 1;
    }
  }
  flush(text.size());
  return widest;
}

void ResolveInlineImageDimensions(const QString& AImageKey, float AWidthHint, float AHeightHint, float& AWidth,
                                  float& AHeight)
{
  float w = AWidthHint > 0 ? AWidthHint : 0, h = AHeightHint > 0 ? AHeightHint : 0;
  QSizeF natural;
  if (!AImageKey.trimmed().isEmpty() && TryGetImageNaturalSize(AImageKey, natural) && natural.width() > 0 &&
      natural.height() > 0) {
    const float nw = float(natural.width()), nh = float(natural.height());
    if (w > 0 && h <= 0) h = w * nh / nw;
    else if (h > 0 && w <= 0) w = h * nw / nh;
    else if (w <= 0 && h <= 0) w = nw, h = nh;
  }
  if (w <= 0 && h <= 0) w = h = 16;
  else if (w <= 0) w = h;
  else if (h <= 0) h = w;
  AWidth = std::clamp(w, 1.0f, kMaxImageSide);
  AHeight = std::clamp(h, 1.0f, kMaxImageSide);
}

void ResolveRenderedImageDimensions(float ANaturalWidth, float ANaturalHeight, float AKnownWidth, float AKnownHeight,
                                    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight)
{
  const float nw = std::max(0.0f, ANaturalWidth), nh = std::max(0.0f, ANaturalHeight);
  const float kw = AKnownWidth, kh = AKnownHeight, cw = AContentWidth;
  const bool sized = kw > 0 || kh > 0 || (nw > 0 && nh > 0);
  bool fromHeight = false;
  float w;
  if (kw > 0) w = kw;
  else if (kh > 0 && nw > 0 && nh > 0) w = kh * nw / nh, fromHeight = true;
  else if (nw > 0) w = nw;
  else w = std::min(std::max(16.0f, cw), std::max(16.0f, std::min(28.0f, 0.08f * cw)));
  if (AConstrainToContent && sized) w = std::max(1.0f, std::min(std::max(1.0f, cw), w));
  else if (sized) w = std::min(kMaxImageSide, std::max(1.0f, w));
  else w = std::max(24.0f, std::min(std::max(40.0f, cw), w));
  if (kw <= 0 && !fromHeight && nw > 0) w = std::min(w, nw);
  float h;
  if (kw > 0 && kh > 0) h = w * kh / kw;
  else if (nw > 0 && nh > 0) h = w * nh / nw;
  else if (kh > 0) h = kh;
  else if (kw > 0) h = 18;
  else h = std::min(28.0f, std::max(16.0f, w));
  AWidth = w;
  AHeight = sized ? std::min(kMaxImageSide, std::max(1.0f, h)) : std::min(kMaxImageSide, std::max(24.0f, h));
}

void ComputeBitmapImageDimensions(const QImage& ABitmap, float AKnownWidth, float AKnownHeight, float AContentWidth,
                                  bool AConstrainToContent, float& AWidth, float& AHeight)
{
  float nw = 0, nh = 0;
  if (ABitmap.width() > 0 && ABitmap.height() > 0) {
    nw = float(ABitmap.width());
    nh = float(ABitmap.height());
    QSizeF source;
    if (TryGetBitmapSourceSize(ABitmap, source) && source.width() > 0 && source.height() > 0) {
      nw = float(source.width());
      nh = float(source.height());
    }
  }
  ResolveRenderedImageDimensions(nw, nh, AKnownWidth, AKnownHeight, AContentWidth, AConstrainToContent, AWidth, AHeight);
}

void ComputeRenderedImageDimensions(const QString& AImageKey, const QImage& ABitmap, float AKnownWidth, float AKnownHeight,
                                    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight)
{
  if (!ABitmap.isNull()) {
    ComputeBitmapImageDimensions(ABitmap, AKnownWidth, AKnownHeight, AContentWidth, AConstrainToContent, AWidth, AHeight);
    return;
  }
  QSizeF natural;
  if (!TryGetImageNaturalSize(AImageKey, natural)) natural = QSizeF(0, 0);
  ResolveRenderedImageDimensions(float(natural.width()), float(natural.height()), AKnownWidth, AKnownHeight, AContentWidth,
                                 AConstrainToContent, AWidth, AHeight);
}

float ComputeRenderedImageHeight(const QString& AImageKey, const QImage& ABitmap, float AKnownWidth, float AKnownHeight,
                                 float AContentWidth, bool AConstrainToContent)
{
  float w = 0, h = 0;
  ComputeRenderedImageDimensions(AImageKey, ABitmap, AKnownWidth, AKnownHeight, AContentWidth, AConstrainToContent, w, h);
  return h;
}

bool HasMeaningfulWhitespaceNormalizedText(const QString& AText)
{
  for (const QChar c : AText)
    if (c.unicode() > 0x20 && c.unicode() != 0xA0) return true;
  return false;
}

int CountHtmlMarker(const QString& AHtml, const QString& AMarker, int AStopAfter)
{
  if (AHtml.isEmpty() || AMarker.isEmpty() || AStopAfter <= 0) return 0;
  const QString marker = AMarker.toLower();
  int count = 0;
  for (qsizetype at = AHtml.indexOf(marker); at >= 0 && count < AStopAfter; at = AHtml.indexOf(marker, at + marker.size()))
    ++count;
  return count;
}

void ComputeLeadingCollapsibleMargin(const QList<THtmlLayoutBlock>& ABlocks, bool& AHasMargin, float& AMargin)
{
  AHasMargin = false;
  AMargin = 0;
  for (const THtmlLayoutBlock& b : ABlocks) {
    if (SkipsCollapsibleMargin(b)) continue;
    if (b.Kind != mlbTableRow && b.ClearKind == mcNone) {
      AHasMargin = true;
      AMargin = b.MarginTop;
    }
    return;
  }
}

void ComputeTrailingCollapsibleMargin(const QList<THtmlLayoutBlock>& ABlocks, bool& AHasMargin, float& AMargin)
{
  AHasMargin = false;
  AMargin = 0;
  for (auto it = ABlocks.crbegin(); it != ABlocks.crend(); ++it) {
    if (SkipsCollapsibleMargin(*it)) continue;
    if (it->Kind != mlbTableRow && it->ClearKind == mcNone) {
      AHasMargin = true;
      AMargin = it->MarginBottom;
    }
    return;
  }
}

// ---- Shared adapters ----

float TViewerTextLayoutMetrics::MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles,
                                                 const QString& AFontFamily, float ALetterSpacing) const
{
  return MeasureTextWidthForViewer(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
}

float TViewerTextLayoutMetrics::MeasureTextHeight(const QString& AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
                                                  const QString& AFontFamily) const
{
  return MeasureTextHeightForViewer(AText, AWidth, AFontSize, AStyles, AFontFamily);
}

float TViewerTextLayoutMetrics::GetDocumentViewportWidth() const
{
  if (const IHtmlSceneViewport* viewport = ThreadViewport()) {
    const float width = viewport->DocumentViewportWidth();
    if (width > 0) return width;
  }
  const float layoutWidth = ThreadCssWidth();
  return layoutWidth > 0 ? layoutWidth : 0;
}

void TViewerTextLayoutMetrics::ResolveInlineImageDimensions(const QString& AImageKey, float AWidthHint, float AHeightHint,
                                                            float& AWidth, float& AHeight) const
{
  ::ResolveInlineImageDimensions(AImageKey, AWidthHint, AHeightHint, AWidth, AHeight);
}

QString TViewerTableCellChromeContext::BuildCellPlainText(const THtmlLayoutCell& ACell) { return ::BuildCellPlainText(ACell); }

bool TViewerTableCellChromeContext::HasMeaningfulWhitespaceNormalizedText(const QString& AText)
{
  return ::HasMeaningfulWhitespaceNormalizedText(AText);
}

// The call-to-action heuristics come with the table cell work; until then every cell is plain.
bool TViewerTableCellChromeContext::IsCompactActionCell(const THtmlLayoutCell&) { return false; }
bool TViewerTableCellChromeContext::HasCompactActionLinkChrome(const THtmlLayoutCell&) { return false; }

float TViewerTableCellChromeContext::MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles,
                                                      const QString& AFontFamily, float ALetterSpacing)
{
  return MeasureTextWidthForViewer(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
}

void TViewerTableIntrinsicContext::ResolveInlineImageDimensions(const QString& AImageKey, float AWidthHint, float AHeightHint,
                                                                float& AResolvedWidth, float& AResolvedHeight)
{
  ::ResolveInlineImageDimensions(AImageKey, AWidthHint, AHeightHint, AResolvedWidth, AResolvedHeight);
}

float TViewerTableIntrinsicContext::MeasureLongestTokenWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles,
                                                             const QString& AFontFamily, float ALetterSpacing)
{
  return ::MeasureLongestTokenWidth(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
}

float TViewerTableIntrinsicContext::MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles,
                                                     const QString& AFontFamily, float ALetterSpacing)
{
  return MeasureTextWidthForViewer(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
}

// The cell HTML heuristics and the nested intrinsic widths come with the table cell work; until
// then a cell has no structured HTML and nested HTML adds no width, so the kernel measures the
// cell's text and image only.
QString TViewerTableIntrinsicContext::GetCellStructuredHtml(const THtmlLayoutCell&) { return {}; }
bool TViewerTableIntrinsicContext::ShouldPreferStructuredCellOnly(const THtmlLayoutCell&, const QString&) { return false; }

QString TViewerTableIntrinsicContext::BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const QString& AHtml)
{
  return ::BuildCellInheritedNestedHtml(ACell, AHtml);
}

QString TViewerTableIntrinsicContext::PrepareNestedHtmlWithEmbeddedStyles(const QString& AHtml)
{
  return ::PrepareNestedHtmlWithEmbeddedStyles(AHtml);
}

void TViewerTableIntrinsicContext::ExtractNestedHtmlIntrinsicWidths(const QString&, float& AMinWidth, float& APreferredWidth)
{
  AMinWidth = 0;
  APreferredWidth = 0;
}

bool TViewerTableIntrinsicContext::HtmlHasComplexIntrinsicLayoutStructure(const QString&) { return false; }

void TViewerTableIntrinsicContext::ExtractIntrinsicInlineHtmlMetrics(const QString&, QString& AText, float& AMinWidth,
                                                                     float& APreferredWidth)
{
  AText.clear();
  AMinWidth = 0;
  APreferredWidth = 0;
}

bool TViewerTableIntrinsicContext::HasMeaningfulWhitespaceNormalizedText(const QString& AText)
{
  return ::HasMeaningfulWhitespaceNormalizedText(AText);
}

QString TViewerTableIntrinsicContext::BuildCellPlainText(const THtmlLayoutCell& ACell) { return ::BuildCellPlainText(ACell); }
bool TViewerTableIntrinsicContext::HasCompactActionLinkChrome(const THtmlLayoutCell&) { return false; }
bool TViewerTableIntrinsicContext::ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell&, const QString&) { return false; }
bool TViewerTableIntrinsicContext::IsCompactActionCell(const THtmlLayoutCell&) { return false; }

IHtmlTextLayoutMetrics& SharedTextLayoutMetrics() { return GTextMetrics.Get(); }
IHtmlTableCellChromeContext& SharedTableCellChromeContext() { return GChrome.Get(); }
IHtmlTableIntrinsicContext& SharedTableIntrinsicContext() { return GIntrinsic.Get(); }

void ReleaseSharedSceneAdapters()
{
  GTextMetrics.Release();
  GChrome.Release();
  GIntrinsic.Release();
}

// ---- Per-viewport adapters ----

bool THtmlViewportImageAccess::IsRectVisible(const QRectF& ARect) const
{
  if (!FViewer || FViewer->IsPaintingLayerBitmap()) return true;
  const QRectF v = FViewer->PaintVisibleRect(200);
  return ARect.right() > v.left() && v.right() > ARect.left() && ARect.bottom() > v.top() && v.bottom() > ARect.top();
}

bool THtmlViewportImageAccess::TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const
{
  ABitmap = QImage();
  return FViewer && FViewer->TryGetCachedBitmap(AUrl, ABitmap);
}

void THtmlViewportImageAccess::QueueImageLoad(const QString& AUrl) const
{
  if (FViewer) FViewer->QueueImageLoad(AUrl, false);
}

bool THtmlViewportImageAccess::AllowRemoteImages() const { return FViewer && FViewer->AllowRemoteImages(); }

bool THtmlViewportImageAccess::IsRemoteUrl(const QString& AUrl) { return IsRemoteImageUrl(AUrl); }

// The cell content flow that measures a cell comes with the table cell work; until then a cell is
// as high as it declares, or as its image is drawn at the span width when that is taller.
namespace {
float DeclaredCellHeight(const THtmlLayoutCell& ACell, const QImage& ABitmap, float ASpanWidth)
{
  float h = std::max(0.0f, ACell.HeightPx);
  if (!ACell.ImageUrl.trimmed().isEmpty())
    h = std::max(h, ComputeRenderedImageHeight(ACell.ImageUrl, ABitmap, ACell.ImageWidth, ACell.ImageHeight, ASpanWidth, true));
  return h;
}
}  // namespace

float TViewerTableCellHeightMeasure::MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth)
{
  QImage bitmap;
  FAccess.TryGetCachedBitmap(ACell.ImageUrl, bitmap);
  return DeclaredCellHeight(ACell, bitmap, ASpanWidth);
}

float TMeasuredTableCellHeightMeasure::MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth)
{
  return DeclaredCellHeight(ACell, QImage(), ASpanWidth);
}

bool TViewerTextPaintItemDrawContext::IsRectVisible(const QRectF& ARect) const { return FAccess.IsRectVisible(ARect); }

bool TViewerTextPaintItemDrawContext::TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const
{
  return FAccess.TryGetCachedBitmap(AUrl, ABitmap);
}

void TViewerTextPaintItemDrawContext::QueueImageLoad(const QString& AUrl) { FAccess.QueueImageLoad(AUrl); }
bool TViewerTextPaintItemDrawContext::AllowRemoteImages() const { return FAccess.AllowRemoteImages(); }
bool TViewerTextPaintItemDrawContext::IsRemoteUrl(const QString& AUrl) const { return THtmlViewportImageAccess::IsRemoteUrl(AUrl); }

QRectF TViewerTextPaintItemDrawContext::FitBitmapRect(float ABitmapWidth, float ABitmapHeight, const QRectF& ATargetRect,
                                                      THtmlBackgroundSizeKind ASize, bool AHasSizeWPct, bool AHasSizeHPct,
                                                      float ASizeWPct, float ASizeHPct, float ASizeWPx, float ASizeHPx,
                                                      THtmlBackgroundPositionKind APosX, THtmlBackgroundPositionKind APosY,
                                                      bool AHasPosXPct, bool AHasPosYPct, bool AHasPosXPx, bool AHasPosYPx,
                                                      float APosXPct, float APosYPct, float APosXPx, float APosYPx) const
{
  return ::FitBitmapRect(ABitmapWidth, ABitmapHeight, ATargetRect, ASize, AHasSizeWPct, AHasSizeHPct, ASizeWPct, ASizeHPct,
                         ASizeWPx, ASizeHPx, APosX, APosY, AHasPosXPct, AHasPosYPct, AHasPosXPx, AHasPosYPx, APosXPct, APosYPct,
                         APosXPx, APosYPx);
}

void TViewerTextPaintItemDrawContext::DrawBackgroundBitmapClipped(QPainter* ACanvas, const QImage& ABitmap,
                                                                  const QRectF& AClipRect, const QRectF& ABaseRect,
                                                                  THtmlBackgroundRepeatKind ARepeat)
{
  ::DrawBackgroundBitmapClipped(ACanvas, ABitmap, AClipRect, ABaseRect, ARepeat);
}

void TViewerTextPaintItemDrawContext::DrawSoftShadow(QPainter* ACanvas, const QRectF& ARect, float ACornerRadius)
{
  ::DrawSoftShadow(ACanvas, ARect, ACornerRadius);
}

std::unique_ptr<IHtmlTextPaintItemDrawContext> CreateTextPaintItemDrawContext(const IHtmlSceneViewport* AViewport)
{
  return std::make_unique<TViewerTextPaintItemDrawContext>(AViewport);
}
