/*
 * Answers the questions layout and painting ask of the scene: how wide a text is, how large an
 * image gets, how high a cell stands, which bitmap is ready. Free functions hold the arithmetic,
 * and the context classes forward to them. Contexts that need no viewport of their own are built
 * once per process and shared; those that touch images are made per viewport and go through
 * THtmlViewportImageAccess, which has an answer even without a viewport. Cell heights pass through
 * a shared cache, where heights of the viewport's fast pass carry their own key so that the exact
 * pass does not pick them up.
 */
#include "html/scene/FvHtml.Scene.Adapters.h"

#include "html/kernel/FvHtml.Kernel.Breaks.h"
#include "html/kernel/FvHtml.Kernel.TextClasses.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.CellHeuristics.h"
#include "html/scene/FvHtml.Scene.ImageDraw.h"
#include "html/scene/FvHtml.Scene.ImageItems.h"
#include "html/scene/FvHtml.Scene.Keys.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"

#include <QSizeF>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Upper limit for an image side. It stops a huge stated size, or a side derived from an extreme
// aspect ratio, from reaching layout unbounded.
constexpr float kMaxImageSide = 32768;

// One process-wide instance of T behind an atomic pointer: created once under the lock, read
// without it afterwards; released at program end.
template <typename T>
class TSharedAdapter {
public:
  // Double-checked creation: after the first call the lock is no longer taken. The reference stays
  // valid until Release, so callers may keep it that long and no longer.
  T& Get()
  {
    // Acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished object behind it.
    T* p = FInstance.load(std::memory_order_acquire);
    if (p) return *p;
    std::scoped_lock lock(FLock);
    // Looked at again under the lock, since another thread may have created the instance while
    // this one waited; without it two would be made and one leaked. Relaxed is enough here because
    // the mutex already orders the accesses.
    p = FInstance.load(std::memory_order_relaxed);
    if (!p) {
      p = new T;
      // Published only after the constructor has finished; storing earlier would let the lock-free
      // path hand out a half-built object.
      FInstance.store(p, std::memory_order_release);
    }
    return *p;
  }
  // Frees the instance and leaves the holder empty, so a second Release does nothing and a later
  // Get builds a new one. The lock keeps out a concurrent creation, but not a caller still using a
  // reference from Get; such use must have ended.
  void Release()
  {
    std::scoped_lock lock(FLock);
    delete FInstance.exchange(nullptr, std::memory_order_acq_rel);
  }

private:
  // Null before the first Get and again after Release.
  std::atomic<T*> FInstance{nullptr};
  // Serialises creation and deletion; the fast path in Get reads without it.
  std::mutex FLock;
};

// The holders have no destructor that deletes, so each instance lives until
// ReleaseSharedSceneAdapters. A holder added here needs its own line there.
TSharedAdapter<TViewerTextLayoutMetrics> GTextMetrics;
TSharedAdapter<TViewerTableCellChromeContext> GChrome;
TSharedAdapter<TViewerTableIntrinsicContext> GIntrinsic;
TSharedAdapter<TViewerTableCellFlowContext> GFlow;
TSharedAdapter<TViewerBlockPlacementContext> GPlacement;

// Heights measured during the viewport's fast first pass must not serve the exact pass.
bool DeferredPassActive()
{
  // A thread without a viewport counts as being in the exact pass.
  const IHtmlSceneViewport* viewport = ThreadViewport();
  return viewport && viewport->FastLayoutPassActive();
}

// Keeps both passes' heights side by side in one cache: a key "k" stays "k" in the exact pass and
// becomes "k|deferred=1" in the fast one. The pass is read at the moment of the call, so keys
// should be built in the pass that measures.
QString WithDeferredSuffix(QString AKey)
{
  if (DeferredPassActive()) AKey += QStringLiteral("|deferred=1");
  return AKey;
}

// Blocks that are hidden, absolutely positioned or floated are passed over when the margin at a
// container's edge is sought; the next block then decides.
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

// Gives the narrowest width the text can be wrapped to: it is cut at each break opportunity and
// the widest piece wins. For "ab cde" the pieces are [0,2) and [3,6), and the larger of the two
// widths is returned. Empty or all-blank text gives 0.
float MeasureLongestTokenWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                               float ALetterSpacing)
{
  // Removed before the scan so that the indices below, the break test and the measured pieces all
  // refer to the same text.
  const QString text = StripBidiControls(AText);
  const THtmlQtTextMeasure& measure = HtmlTextMeasure();
  float widest = 0;
  qsizetype start = 0;
  // Measures the piece from start up to AEnd. An empty piece is ignored, which makes leading,
  // trailing and repeated spaces harmless. Each piece gets the direction of its own first strong
  // character, not that of the whole text.
  const auto flush = [&](qsizetype AEnd) {
    if (AEnd > start) {
      const QStringView token = QStringView(text).mid(start, AEnd - start);
      widest = std::max(widest, measure.MeasureShapedTextWidth(token, AFontSize, AStyles, AFontFamily, ALetterSpacing,
                                                               FirstStrongDirection(token)));
    }
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isSpace() && !IsNoBreakSpace(c.unicode())) {
      flush(i);
      // The space belongs to neither piece, so the next one starts after it.
      start = i + 1;
    } else if (i > start && IsMinContentBreakBetween(text, i)) {
      // A break between two characters drops nothing: the character at i ends no piece but opens
      // the next, hence start = i and not i + 1.
      flush(i);
      start = i;
    }
  }
  // The last piece has no break behind it and would otherwise be missed.
  flush(text.size());
  return widest;
}

// Fills in missing sides from the image's natural ratio. With a width hint of 100 and a natural
// size of 400 by 200 the height becomes 100 * 200 / 400 = 50. If the natural size is unknown, one
// hint gives a square (100 by 100) and no hint gives 16 by 16.
void ResolveInlineImageDimensions(const QString& AImageKey, float AWidthHint, float AHeightHint, float& AWidth,
                                  float& AHeight)
{
  // Zero and negative hints both mean "not stated" and are brought to 0, so the tests below need
  // only one form.
  float w = AWidthHint > 0 ? AWidthHint : 0, h = AHeightHint > 0 ? AHeightHint : 0;
  QSizeF natural;
  // The natural size counts only if both sides are positive; that also protects the divisions
  // below from a zero.
  if (!AImageKey.trimmed().isEmpty() && TryGetImageNaturalSize(AImageKey, natural) && natural.width() > 0 &&
      natural.height() > 0) {
    const float nw = float(natural.width()), nh = float(natural.height());
    // Two stated sides match none of these cases and are kept, even if they distort the image.
    if (w > 0 && h <= 0) h = w * nh / nw;
    else if (h > 0 && w <= 0) w = h * nw / nh;
    else if (w <= 0 && h <= 0) w = nw, h = nh;
  }
  // Reached with a missing side only if no natural size was found.
  if (w <= 0 && h <= 0) w = h = 16;
  else if (w <= 0) w = h;
  else if (h <= 0) h = w;
  // The sides are clamped one by one, so the ratio can change at the limits: 65536 by 100 becomes
  // 32768 by 100. The result is at least 1 by 1.
  AWidth = std::clamp(w, 1.0f, kMaxImageSide);
  AHeight = std::clamp(h, 1.0f, kMaxImageSide);
}

// Settles the width first and derives the height from the width that came out, so a shrunk image
// keeps its proportions. A natural size of 800 by 400 with nothing stated, constrained to a
// content width of 600, gives w = min(600, 800) = 600 and h = 600 * 400 / 800 = 300. Zero or
// negative inputs mean unknown.
void ResolveRenderedImageDimensions(float ANaturalWidth, float ANaturalHeight, float AKnownWidth, float AKnownHeight,
                                    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight)
{
  const float nw = std::max(0.0f, ANaturalWidth), nh = std::max(0.0f, ANaturalHeight);
  const float kw = AKnownWidth, kh = AKnownHeight, cw = AContentWidth;
  // True if something real fixes the size: a stated side or a complete natural size. Otherwise the
  // image is laid out as a placeholder with larger minimum sides.
  const bool sized = kw > 0 || kh > 0 || (nw > 0 && nh > 0);
  // Remembers that the width follows from a stated height, which exempts it from the cap at the
  // natural width further down.
  bool fromHeight = false;
  float w;
  // Order of trust: stated width, stated height by the natural ratio, natural width, then a
  // placeholder of 8% of the content width held between 16 and 28. A content width of 300 gives
  // 24, one of 1000 gives 28 and one of 100 gives 16.
  if (kw > 0) w = kw;
  else if (kh > 0 && nw > 0 && nh > 0) w = kh * nw / nh, fromHeight = true;
  else if (nw > 0) w = nw;
  else w = std::min(std::max(16.0f, cw), std::max(16.0f, std::min(28.0f, 0.08f * cw)));
  // A sized image is fitted into the content width only on request; otherwise just the general
  // limit applies. A placeholder is held to the content width in both cases, but is at least 24
  // wide, so the 16 from a content width of 100 ends as 24.
  if (AConstrainToContent && sized) w = std::max(1.0f, std::min(std::max(1.0f, cw), w));
  else if (sized) w = std::min(kMaxImageSide, std::max(1.0f, w));
  else w = std::max(24.0f, std::min(std::max(40.0f, cw), w));
  // Without a stated size to ask for it, the image is not widened beyond its natural width. This
  // also takes back the floors above: a natural width of 10 with no natural height is raised to 24
  // and returns to 10 here. A stated height of 200 on a 100 by 50 image keeps its width of 400.
  if (kw <= 0 && !fromHeight && nw > 0) w = std::min(w, nw);
  float h;
  // Works from the final w, not from the stated width: 800 by 400 stated in a content width of 400
  // gives 400 by 200. Two stated sides override the natural ratio. Where no ratio is known, a
  // stated height is taken as it is, a stated width alone gets a height of 18, and a placeholder
  // follows its width between 16 and 28.
  if (kw > 0 && kh > 0) h = w * kh / kw;
  else if (nw > 0 && nh > 0) h = w * nh / nw;
  else if (kh > 0) h = kh;
  else if (kw > 0) h = 18;
  else h = std::min(28.0f, std::max(16.0f, w));
  AWidth = w;
  // The height floor matches the kind of image: 1 for a sized one, 24 for a placeholder.
  AHeight = sized ? std::min(kMaxImageSide, std::max(1.0f, h)) : std::min(kMaxImageSide, std::max(24.0f, h));
}

// Takes the natural size from the bitmap and leaves the rest to ResolveRenderedImageDimensions. A
// null or empty bitmap is passed on as 0 by 0, that is, as unknown.
void ComputeBitmapImageDimensions(const QImage& ABitmap, float AKnownWidth, float AKnownHeight, float AContentWidth,
                                  bool AConstrainToContent, float& AWidth, float& AHeight)
{
  float nw = 0, nh = 0;
  if (ABitmap.width() > 0 && ABitmap.height() > 0) {
    nw = float(ABitmap.width());
    nh = float(ABitmap.height());
    QSizeF source;
    // A recorded source size goes before the bitmap's own pixel count, so a bitmap held at another
    // resolution is still laid out at the size of its source.
    if (TryGetBitmapSourceSize(ABitmap, source) && source.width() > 0 && source.height() > 0) {
      nw = float(source.width());
      nh = float(source.height());
    }
  }
  ResolveRenderedImageDimensions(nw, nh, AKnownWidth, AKnownHeight, AContentWidth, AConstrainToContent, AWidth, AHeight);
}

// The bitmap in hand decides if there is one; the image key is looked up only when the bitmap is
// null. Both ways end in the same resolver, so they apply the same limits.
void ComputeRenderedImageDimensions(const QString& AImageKey, const QImage& ABitmap, float AKnownWidth, float AKnownHeight,
                                    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight)
{
  if (!ABitmap.isNull()) {
    ComputeBitmapImageDimensions(ABitmap, AKnownWidth, AKnownHeight, AContentWidth, AConstrainToContent, AWidth, AHeight);
    return;
  }
  QSizeF natural;
  // A default QSizeF is -1 by -1; a failed lookup is therefore turned into 0 by 0, the resolver's
  // form of unknown.
  if (!TryGetImageNaturalSize(AImageKey, natural)) natural = QSizeF(0, 0);
  ResolveRenderedImageDimensions(float(natural.width()), float(natural.height()), AKnownWidth, AKnownHeight, AContentWidth,
                                 AConstrainToContent, AWidth, AHeight);
}

// Needs the whole computation although the width is dropped, because the height depends on the
// width after fitting.
float ComputeRenderedImageHeight(const QString& AImageKey, const QImage& ABitmap, float AKnownWidth, float AKnownHeight,
                                 float AContentWidth, bool AConstrainToContent)
{
  float w = 0, h = 0;
  ComputeRenderedImageDimensions(AImageKey, ABitmap, AKnownWidth, AKnownHeight, AContentWidth, AConstrainToContent, w, h);
  return h;
}

// Control characters, the plain space and the no-break space count as blank. Other Unicode spaces,
// such as U+2003, count as content here, unlike with QChar::isSpace. Empty text gives false.
bool HasMeaningfulWhitespaceNormalizedText(const QString& AText)
{
  for (const QChar c : AText)
    if (c.unicode() > 0x20 && c.unicode() != 0xA0) return true;
  return false;
}

// Counts matches that do not overlap and ignores the case of ASCII letters. "<TD><td>" holds the
// marker "<td" twice. The search ends as soon as AStopAfter is reached, so a caller who only needs
// "at least one" passes 1 and saves the rest of the scan.
int CountHtmlMarker(const QString& AHtml, const QString& AMarker, int AStopAfter)
{
  if (AHtml.isEmpty() || AMarker.isEmpty() || AStopAfter <= 0) return 0;
  // Only the short marker is lowered as a copy; the document is folded character by character
  // during the comparison, which spares a copy of a possibly large text.
  const QString marker = AMarker.toLower();
  const QChar* h = AHtml.constData();
  const QChar* m = marker.constData();
  const qsizetype n = AHtml.size(), k = marker.size();
  const auto fold = [](QChar C) { return C >= u'A' && C <= u'Z' ? QChar(C.unicode() + 32) : C; };
  int count = 0;
  // The bound i + k <= n keeps h[i + j] inside the text and ends the loop at once if the marker is
  // longer than the text.
  for (qsizetype i = 0; i + k <= n && count < AStopAfter;) {
    qsizetype j = 0;
    while (j < k && fold(h[i + j]) == m[j]) ++j;
    if (j == k) {
      ++count;
      // Jumps behind the match, so "aa" is found twice in "aaaa", not three times.
      i += k;
    } else {
      ++i;
    }
  }
  return count;
}

// Finds the top margin that a container's first block may share with the container. The first
// block not passed over decides alone. If it is a table row or clears floats there is no such
// margin. AHasMargin can be true with a margin of 0, which differs from having none.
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
    // Stops at the first deciding block in both outcomes; going on would take the margin of a
    // block that does not touch the top edge.
    return;
  }
}

// The same rule from the other end, with the bottom margin. For a paragraph with a bottom margin
// of 12 followed by a float, the float is skipped and 12 is returned. An empty list gives no
// margin.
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

float TViewerTextLayoutMetrics::MeasureNormalLineHeight(const QString& ASample, float AFontSize, THtmlFontStyles AStyles,
                                                        const QString& AFontFamily) const
{
  return HtmlNormalLineHeight(ASample, AFontSize, AStyles, AFontFamily);
}

THtmlFontExtent TViewerTextLayoutMetrics::MeasureFontExtent(const QString& ASample, float AFontSize, THtmlFontStyles AStyles,
                                                            const QString& AFontFamily) const
{
  return HtmlFontExtent(ASample, AFontSize, AStyles, AFontFamily);
}

// Asks the viewport of the current thread first, then the CSS width set for the thread. The result
// is 0 if neither knows a positive width, so callers must treat 0 as unknown.
float TViewerTextLayoutMetrics::GetDocumentViewportWidth() const
{
  if (const IHtmlSceneViewport* viewport = ThreadViewport()) {
    const float width = viewport->DocumentViewportWidth();
    // A viewport that has no width yet does not end the search; the thread's layout width is tried
    // next.
    if (width > 0) return width;
  }
  const float layoutWidth = ThreadCssWidth();
  return layoutWidth > 0 ? layoutWidth : 0;
}

// The free function has the same name as this method. The leading :: in the body is essential,
// here and in the other forwarding methods of that kind: without it the name would resolve to the
// method and it would call itself without end.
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

bool TViewerTableCellChromeContext::IsCompactActionCell(const THtmlLayoutCell& ACell) { return ::IsCompactActionCell(ACell); }
bool TViewerTableCellChromeContext::HasCompactActionLinkChrome(const THtmlLayoutCell& ACell)
{
  return ::HasCompactActionLinkChrome(ACell);
}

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

QString TViewerTableIntrinsicContext::GetCellStructuredHtml(const THtmlLayoutCell& ACell) { return ::GetCellStructuredHtml(ACell); }
bool TViewerTableIntrinsicContext::ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const QString& AStructuredHtml)
{
  return ::ShouldPreferStructuredCellOnly(ACell, AStructuredHtml);
}

QString TViewerTableIntrinsicContext::BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const QString& AHtml)
{
  return ::BuildCellInheritedNestedHtml(ACell, AHtml);
}

QString TViewerTableIntrinsicContext::PrepareNestedHtmlWithEmbeddedStyles(const QString& AHtml)
{
  return ::PrepareNestedHtmlWithEmbeddedStyles(AHtml);
}

void TViewerTableIntrinsicContext::ExtractNestedHtmlIntrinsicWidths(const QString& AHtml, float& AMinWidth,
                                                                    float& APreferredWidth)
{
  ::ExtractNestedHtmlIntrinsicWidths(AHtml, AMinWidth, APreferredWidth);
}

// The width is read from the prepared HTML alone; the second argument is required by the interface
// and unused.
float TViewerTableIntrinsicContext::ExtractNestedTableStatedWidth(const QString& APrepared, const QString&)
{
  return NestedHtmlStatedTableWidth(APrepared);
}

bool TViewerTableIntrinsicContext::HtmlHasComplexIntrinsicLayoutStructure(const QString& AHtml)
{
  return ::HtmlHasComplexIntrinsicLayoutStructure(AHtml);
}

void TViewerTableIntrinsicContext::ExtractIntrinsicInlineHtmlMetrics(const QString& AHtml, QString& AText, float& AMinWidth,
                                                                     float& APreferredWidth)
{
  ::ExtractIntrinsicInlineHtmlMetrics(AHtml, AText, AMinWidth, APreferredWidth);
}

bool TViewerTableIntrinsicContext::HasMeaningfulWhitespaceNormalizedText(const QString& AText)
{
  return ::HasMeaningfulWhitespaceNormalizedText(AText);
}

QString TViewerTableIntrinsicContext::BuildCellPlainText(const THtmlLayoutCell& ACell) { return ::BuildCellPlainText(ACell); }
bool TViewerTableIntrinsicContext::HasCompactActionLinkChrome(const THtmlLayoutCell& ACell)
{
  return ::HasCompactActionLinkChrome(ACell);
}
bool TViewerTableIntrinsicContext::ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell,
                                                                       const QString& AStructuredHtml)
{
  return ::ShouldPreserveCompactPreferredWidth(ACell, AStructuredHtml);
}
bool TViewerTableIntrinsicContext::IsCompactActionCell(const THtmlLayoutCell& ACell) { return ::IsCompactActionCell(ACell); }

// The interface passes the styles as separate flags; they are joined into one style set so that
// markers are measured by the same function as other text.
float TViewerBlockPlacementContext::MeasureMarkerTextWidth(const QString& AText, float AFontSize, bool ABold, bool AItalic,
                                                           bool AUnderline, const QString& AFontFamily, float ALetterSpacing)
{
  const THtmlFontStyles styles =
      THtmlFontStyles((ABold ? hfsBold : 0) | (AItalic ? hfsItalic : 0) | (AUnderline ? hfsUnderline : 0));
  return MeasureTextWidthForViewer(AText, AFontSize, styles, AFontFamily, ALetterSpacing);
}

// Reports the least width a block needs for its nested HTML, or 0 if it has none. The preferred
// width comes out of the same extraction and is dropped.
float TViewerBlockPlacementContext::NestedHtmlMinimumWidth(const THtmlLayoutBlock& ABlock)
{
  // Tested on the raw text, before the more costly step of building and examining the nested HTML.
  if (ABlock.NestedHtml.trimmed().isEmpty()) return 0;
  float minWidth = 0, preferredWidth = 0;
  // Measures what BuildBlockNestedHtml makes of the block, not the raw NestedHtml tested above.
  ExtractNestedHtmlIntrinsicWidths(BuildBlockNestedHtml(ABlock), minWidth, preferredWidth);
  return std::max(0.0f, minWidth);
}

// These five build their adapter on first use and may be called from several threads at once. The
// references end with ReleaseSharedSceneAdapters and must not be used after it.
IHtmlTextLayoutMetrics& SharedTextLayoutMetrics() { return GTextMetrics.Get(); }
IHtmlTableCellFlowContext& SharedTableCellFlowContext() { return GFlow.Get(); }
IHtmlTableCellChromeContext& SharedTableCellChromeContext() { return GChrome.Get(); }
IHtmlTableIntrinsicContext& SharedTableIntrinsicContext() { return GIntrinsic.Get(); }
IHtmlBlockPlacementContext& SharedBlockPlacementContext() { return GPlacement.Get(); }

// Call it only when layout and painting have stopped on all threads and the cell render contexts
// are gone, since those take the shared chrome adapter in their constructor. A Shared... call made
// afterwards builds a new instance, which then needs another release.
void ReleaseSharedSceneAdapters()
{
  GTextMetrics.Release();
  GFlow.Release();
  GChrome.Release();
  GIntrinsic.Release();
  GPlacement.Release();
}

// ---- Per-viewport adapters ----

bool THtmlViewportImageAccess::IsRectVisible(const QRectF& ARect) const
{
  // Without a viewer there is no visible area to test against, and a layer bitmap is painted as a
  // whole; in both cases nothing may be left out.
  if (!FViewer || FViewer->IsPaintingLayerBitmap()) return true;
  const QRectF v = FViewer->PaintVisibleRect(200);
  // Rectangles that merely touch at an edge do not count as visible. The comparison is written out
  // because QRectF::intersects rejects a rectangle without width or height, while here such a one
  // inside the view passes.
  return ARect.right() > v.left() && v.right() > ARect.left() && ARect.bottom() > v.top() && v.bottom() > ARect.top();
}

bool THtmlViewportImageAccess::TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const
{
  // Cleared first, so that without a viewer the caller gets a null image back and not what the
  // variable held before.
  ABitmap = QImage();
  return FViewer && FViewer->TryGetCachedBitmap(AUrl, ABitmap);
}

// Without a viewer the request is dropped.
void THtmlViewportImageAccess::QueueImageLoad(const QString& AUrl) const
{
  if (FViewer) FViewer->QueueImageLoad(AUrl, false);
}

bool THtmlViewportImageAccess::IsImageBroken(const QString& AUrl) const
{
  // The scheme is checked first, so an address that cannot be served is reported as broken even
  // without a viewer.
  return HasUnservedImageScheme(AUrl) || (FViewer && FViewer->IsImageBroken(AUrl));
}

// No viewer means no permission.
bool THtmlViewportImageAccess::AllowRemoteImages() const { return FViewer && FViewer->AllowRemoteImages(); }

// Only remote addresses can be blocked, and only while remote images are not allowed.
bool IHtmlSceneViewport::IsImageBlocked(const QString& AUrl) const { return IsRemoteImageUrl(AUrl) && !AllowRemoteImages(); }

bool THtmlViewportImageAccess::IsImageBlocked(const QString& AUrl) const
{
  // Without a viewer each remote image is blocked, in line with AllowRemoteImages answering false
  // in that case.
  return FViewer ? FViewer->IsImageBlocked(AUrl) : IsRemoteImageUrl(AUrl);
}

bool THtmlViewportImageAccess::IsRemoteUrl(const QString& AUrl) { return IsRemoteImageUrl(AUrl); }

// Uses the real bitmap for the height if it is already cached. It does not queue a load, so the
// height of the same cell can differ before and after its image arrives.
float TViewerTableCellHeightMeasure::MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth)
{
  QImage bitmap;
  // The local bitmap is handed over by address, which is sufficient because it outlives the call.
  if (!ACell.ImageUrl.trimmed().isEmpty() && FAccess.TryGetCachedBitmap(ACell.ImageUrl, bitmap) && !bitmap.isNull())
    return MeasureCellFlowHeightWithBitmaps(SharedTableCellFlowContext(), ACell, ASpanWidth, &bitmap);
  return MeasureCellFlowHeight(SharedTableCellFlowContext(), ACell, ASpanWidth);
}

// Leaves out the bitmap lookup, so this measure needs no viewport.
float TMeasuredTableCellHeightMeasure::MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth)
{
  return MeasureCellFlowHeight(SharedTableCellFlowContext(), ACell, ASpanWidth);
}

// The base is the interface to be implemented, so one set of image services serves several paint
// contexts. They all go through FAccess and share its answers for a missing viewer.
template <typename TBase>
bool TViewerImagePaintServices<TBase>::AllowRemoteImages() const
{
  return FAccess.AllowRemoteImages();
}

template <typename TBase>
bool TViewerImagePaintServices<TBase>::IsRemoteUrl(const QString& AUrl) const
{
  return THtmlViewportImageAccess::IsRemoteUrl(AUrl);
}

template <typename TBase>
bool TViewerImagePaintServices<TBase>::IsImageBlocked(const QString& AUrl) const
{
  return FAccess.IsImageBlocked(AUrl);
}

template <typename TBase>
bool TViewerImagePaintServices<TBase>::TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const
{
  return FAccess.TryGetCachedBitmap(AUrl, ABitmap);
}

template <typename TBase>
void TViewerImagePaintServices<TBase>::QueueImageLoad(const QString& AUrl)
{
  FAccess.QueueImageLoad(AUrl);
}

template <typename TBase>
QRectF TViewerImagePaintServices<TBase>::FitBitmapRect(float ABitmapWidth, float ABitmapHeight, const QRectF& ATargetRect,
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

template <typename TBase>
void TViewerImagePaintServices<TBase>::DrawBackgroundBitmapClipped(QPainter* ACanvas, const QImage& ABitmap,
                                                                   const QRectF& AClipRect, const QRectF& ABaseRect,
                                                                   THtmlBackgroundRepeatKind ARepeat)
{
  ::DrawBackgroundBitmapClipped(ACanvas, ABitmap, AClipRect, ABaseRect, ARepeat);
}

template <typename TBase>
void TViewerImagePaintServices<TBase>::DrawSoftShadow(QPainter* ACanvas, const QRectF& ARect, float ACornerRadius)
{
  ::DrawSoftShadow(ACanvas, ARect, ACornerRadius);
}

// The template bodies are visible only in this source file, so each base in use must be
// instantiated here. Using a further base without adding a line fails at link time.
template class TViewerImagePaintServices<IHtmlTextPaintItemDrawContext>;
template class TViewerImagePaintServices<IHtmlTableRowPaintContext>;
template class TViewerImagePaintServices<IHtmlTableCellRenderContext>;

// Both key builders mark the fast pass. A key taken straight from CellHeightKey would lack the
// mark and mix the heights of the two passes.
template <typename TBase>
QString TViewerCellFlowServices<TBase>::MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth)
{
  return WithDeferredSuffix(CellHeightKey(ACell, AWidth));
}

template <typename TBase>
QString TViewerCellFlowServices<TBase>::MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth,
                                                                const QImage* ABitmap)
{
  return WithDeferredSuffix(CellHeightWithBitmapKey(ACell, AWidth, ABitmap));
}

template <typename TBase>
bool TViewerCellFlowServices<TBase>::TryGetMeasureCacheValue(const QString& AKey, float& AValue)
{
  return TryGetSharedMeasureValue(AKey, AValue);
}

template <typename TBase>
void TViewerCellFlowServices<TBase>::StoreMeasureCacheValue(const QString& AKey, float AValue)
{
  StoreSharedMeasureValue(AKey, AValue);
}

// Looks for a known height and hands the key back through AKey. On a miss the caller measures and
// passes the key on to StoreCellHeightValue, so it need not be built twice.
template <typename TBase>
bool TViewerCellFlowServices<TBase>::TryGetCellHeightValue(const THtmlLayoutCell& ACell, float AWidth, QString& AKey,
                                                           float& AValue)
{
  // The fast pass keys its heights apart; only the exact pass's are kept beside the cells.
  if (DeferredPassActive()) {
    // Set before the lookup, so the key is there on a miss too.
    AKey = MakeCellHeightKey(ACell, AWidth);
    return TryGetMeasureCacheValue(AKey, AValue);
  }
  return TryGetSharedCellHeight(ACell, AWidth, AKey, AValue);
}

// Counterpart of TryGetCellHeightValue and must run in the same pass: the pass is asked again
// here, and AKey has to be the key that the lookup gave in it.
template <typename TBase>
void TViewerCellFlowServices<TBase>::StoreCellHeightValue(const THtmlLayoutCell& ACell, float AWidth, const QString& AKey,
                                                          float AValue)
{
  if (DeferredPassActive())
    StoreMeasureCacheValue(AKey, AValue);
  else
    StoreSharedCellHeight(ACell, AWidth, AKey, AValue);
}

template <typename TBase>
bool TViewerCellFlowServices<TBase>::IsExplicitSpacerCell(const THtmlLayoutCell& ACell) { return ::IsExplicitSpacerCell(ACell); }
template <typename TBase>
QString TViewerCellFlowServices<TBase>::GetCellStructuredHtml(const THtmlLayoutCell& ACell)
{
  return ::GetCellStructuredHtml(ACell);
}

template <typename TBase>
bool TViewerCellFlowServices<TBase>::ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const QString& AStructuredHtml)
{
  return ::ShouldPreferStructuredCellOnly(ACell, AStructuredHtml);
}

template <typename TBase>
int TViewerCellFlowServices<TBase>::CountHtmlMarker(const QString& AHtml, const QString& AMarker, int AStopAfter)
{
  return ::CountHtmlMarker(AHtml, AMarker, AStopAfter);
}

template <typename TBase>
float TViewerCellFlowServices<TBase>::ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AContentWidth)
{
  return ::ResolveCellImageWidthHint(ACell, AContentWidth);
}

template <typename TBase>
float TViewerCellFlowServices<TBase>::ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AContentWidth)
{
  return ::ResolveCellImageContentWidth(ACell, AContentWidth);
}

template <typename TBase>
float TViewerCellFlowServices<TBase>::ComputeRenderedImageHeight(const QString& AImageKey, const QImage* ABitmap,
                                                              float AKnownWidth, float AKnownHeight, float AContentWidth,
                                                              bool AConstrainToContent)
{
  // A missing bitmap becomes a null QImage, which makes the computation fall back to the natural
  // size known for AImageKey.
  return ::ComputeRenderedImageHeight(AImageKey, ABitmap ? *ABitmap : QImage(), AKnownWidth, AKnownHeight, AContentWidth,
                                      AConstrainToContent);
}

template <typename TBase>
bool TViewerCellFlowServices<TBase>::HasMeaningfulWhitespaceNormalizedText(const QString& AText)
{
  return ::HasMeaningfulWhitespaceNormalizedText(AText);
}

template <typename TBase>
bool TViewerCellFlowServices<TBase>::HasMeaningfulCellRuns(const QList<THtmlLayoutRun>& ARuns)
{
  return ::HasMeaningfulCellRuns(ARuns);
}

template <typename TBase>
float TViewerCellFlowServices<TBase>::MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth)
{
  return ::MeasureCellParagraphsHeight(ACell, AWidth);
}

template <typename TBase>
THtmlLayoutRun TViewerCellFlowServices<TBase>::BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const QString& AText)
{
  return ::BuildPlainCellTextRun(ACell, AText);
}

template <typename TBase>
QString TViewerCellFlowServices<TBase>::BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const QString& AHtml)
{
  return ::BuildCellInheritedNestedHtml(ACell, AHtml);
}

template <typename TBase>
float TViewerCellFlowServices<TBase>::MeasureNestedHtmlLayoutHeight(const QString& AHtml, float AWidth)
{
  // If the thread has a viewport, that viewport measures the nested HTML itself; the free function
  // serves threads without one.
  if (const IHtmlSceneViewport* viewport = ThreadViewport()) return viewport->MeasureNestedHtmlHeight(AHtml, AWidth);
  return ::MeasureNestedHtmlHeight(AHtml, AWidth);
}

// The first instance serves plain measuring. The second stacks the flow services on the image
// services, so the cell render context gets both from one chain of bases. As above, another base
// needs its own line.
template class TViewerCellFlowServices<IHtmlTableCellFlowContext>;
template class TViewerCellFlowServices<TViewerImagePaintServices<IHtmlTableCellRenderContext>>;


bool TViewerTextPaintItemDrawContext::IsRectVisible(const QRectF& ARect) const { return FAccess.IsRectVisible(ARect); }

bool TViewerTextPaintItemDrawContext::IsImageBroken(const QString& AUrl) const { return FAccess.IsImageBroken(AUrl); }

// The caller owns the context. The viewport is only referred to and must live longer than the
// context.
std::unique_ptr<IHtmlTextPaintItemDrawContext> CreateTextPaintItemDrawContext(const IHtmlSceneViewport* AViewport)
{
  return std::make_unique<TViewerTextPaintItemDrawContext>(AViewport);
}

// ---- Table row and cell painting ----

TViewerTableCellRenderContext::TViewerTableCellRenderContext(const IHtmlSceneViewport* AViewer)
    : TViewerCellFlowServices(AViewer), FChrome(SharedTableCellChromeContext())
{
}

bool TViewerTableCellRenderContext::IsRectVisible(const QRectF& ARect) const { return FAccess.IsRectVisible(ARect); }

// The base is named in the call because an unqualified one would come back to this method.
bool TViewerTableCellRenderContext::TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const
{
  return TViewerImagePaintServices::TryGetCachedBitmap(AUrl, ABitmap);
}

void TViewerTableCellRenderContext::QueueImageLoad(const QString& AUrl) { TViewerImagePaintServices::QueueImageLoad(AUrl); }

bool TViewerTableCellRenderContext::IsImageBroken(const QString& AUrl) const { return FAccess.IsImageBroken(AUrl); }

void TViewerTableCellRenderContext::DrawImagePlaceholder(QPainter* ACanvas, const QRectF& ARect, const QString& AMessage)
{
  ::DrawImagePlaceholder(ACanvas, ARect, AMessage);
}

void TViewerTableCellRenderContext::DrawBrowserImageFallback(QPainter* ACanvas, const QRectF& ARect, const QString& AAltText,
                                                             TAlphaColor AFontColor, float AFontSize,
                                                             const QString& AFontFamily)
{
  ::DrawBrowserImageFallback(ACanvas, ARect, AAltText, AFontColor, AFontSize, AFontFamily);
}

void TViewerTableCellRenderContext::DrawMissingImageIcon(QPainter* ACanvas, const QRectF& ARect)
{
  ::DrawMissingImageIcon(ACanvas, ARect);
}

void TViewerTableCellRenderContext::DrawNestedHtml(QPainter* ACanvas, const QRectF& ARect, const QString& AHtml)
{
  // Nested HTML is painted by the viewer, so nothing is drawn without one, nor without a canvas.
  if (ACanvas && FAccess.Viewer()) FAccess.Viewer()->DrawNestedHtml(*ACanvas, ARect, AHtml);
}

void TViewerTableCellRenderContext::CollectNestedSceneProbes(const QString& AHtml, const QRectF& ARect,
                                                             QList<THtmlSceneProbe>& ATextProbes,
                                                             QList<THtmlSceneProbe>& AImageProbes, int ADepth)
{
  // Written as !(width > 0) so that a NaN width is refused along with zero and negative ones. On
  // refusal both probe lists stay as they are.
  if (!FAccess.Viewer() || AHtml.trimmed().isEmpty() || !(ARect.width() > 0)) return;
  FAccess.Viewer()->CollectNestedSceneProbes(AHtml, ARect, ATextProbes, AImageProbes, ADepth);
}

// Takes no image key, so with a null ABitmap the natural size is unknown and only the stated sides
// count. ComputeRenderedImageHeight of the flow services can still find a natural size by key in
// that case.
void TViewerTableCellRenderContext::ComputeRenderedImageDimensions(const QImage* ABitmap, float AKnownWidth,
                                                                   float AKnownHeight, float AContentWidth,
                                                                   bool AConstrainToContent, float& AWidth, float& AHeight)
{
  ComputeBitmapImageDimensions(ABitmap ? *ABitmap : QImage(), AKnownWidth, AKnownHeight, AContentWidth, AConstrainToContent,
                               AWidth, AHeight);
}

std::vector<THtmlTextLayoutToken> TViewerTableCellRenderContext::BuildCellParagraphTokens(const THtmlLayoutCell& ACell,
                                                                                         const QRectF& ARect,
                                                                                         float& ATotalHeight)
{
  // Each cell's words were measured when the table was solved or its tokens last built.
  return LayoutCellParagraphTokens(&SharedTextLayoutMetrics(), ACell, ARect, ATotalHeight, SceneTextMemo());
}

std::vector<THtmlTextLayoutToken> TViewerTableCellRenderContext::BuildExportTextTokens(
    const std::vector<THtmlTextLayoutToken>& ATokens)
{
  return MergeTextPaintTokens(ATokens);
}

// The questions about a cell's text and chrome go to the shared chrome adapter, so painting a cell
// gets the same answers as other users of that adapter.
QString TViewerTableCellRenderContext::BuildCellPlainText(const THtmlLayoutCell& ACell) { return FChrome.BuildCellPlainText(ACell); }
bool TViewerTableCellRenderContext::IsCompactActionCell(const THtmlLayoutCell& ACell) { return FChrome.IsCompactActionCell(ACell); }
bool TViewerTableCellRenderContext::HasCompactActionLinkChrome(const THtmlLayoutCell& ACell)
{
  return FChrome.HasCompactActionLinkChrome(ACell);
}

float TViewerTableCellRenderContext::MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles,
                                                      const QString& AFontFamily, float ALetterSpacing)
{
  return FChrome.MeasureTextWidth(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
}

std::unique_ptr<IHtmlTableRowPaintContext> CreateTableRowPaintContext(const IHtmlSceneViewport* AViewport)
{
  return std::make_unique<TViewerTableRowPaintContext>(AViewport);
}

// Ownership goes to the caller; the viewport must outlive the context. A null viewport is
// tolerated by the image access: rectangles then count as visible, no bitmap is found and no load
// is queued.
std::unique_ptr<IHtmlTableCellRenderContext> CreateTableCellRenderContext(const IHtmlSceneViewport* AViewport)
{
  return std::make_unique<TViewerTableCellRenderContext>(AViewport);
}
