/*
 * Works out how much width floats leave free at a given height, and how blocks behave beside them.
 * Floats are two lists of rectangles, left and right; merging sorts them by top and drops those
 * that cannot move an edge, pruning drops those already passed. The band functions then give the
 * free edges of a horizontal strip and the next height at which they may change, so a caller can
 * step downwards. The block functions decide from a block's fields alone its minimum width, its
 * need for a float-free band and its part in margin collapsing. Nothing is stored; lists are
 * changed in place.
 */
#include "html/scene/FvHtml.Scene.FloatBands.h"

#include "html/scene/FvHtml.Scene.Placement.h"

#include <algorithm>
#include <utility>

namespace {

// Must stay a strict order, as the standard sorts require. Left and right edges are not compared,
// so rectangles of equal top and bottom count as equal keys.
bool SortsBefore(const QRectF& A, const QRectF& B)
{
  return A.top() < B.top() || (A.top() == B.top() && A.bottom() < B.bottom());
}

// An exchange sort, whose order of equal keys the merge keeps. A sorted list is left as it is
// (the exchanges would not touch it); past 512 rectangles, which only hostile pages reach, a
// stable sort bounds the work.
template <typename TList>
void SortRects(TList& ARects)
{
  const qsizetype n = qsizetype(ARects.size());
  if (std::is_sorted(ARects.begin(), ARects.end(), SortsBefore)) return;
  if (n > 512) {
    std::stable_sort(ARects.begin(), ARects.end(), SortsBefore);
    return;
  }
  // Equal keys can change places: with A and B at top 5 and C at top 1, the list A, B, C becomes
  // C, B, A, where a stable sort would give C, A, B.
  for (qsizetype i = 0; i < n; ++i)
    for (qsizetype j = i + 1; j < n; ++j)
      if (SortsBefore(ARects[j], ARects[i])) std::swap(ARects[i], ARects[j]);
}

// Drops a rectangle when a kept one spans its full height and reaches at least as far into the
// text. Beside a left float from 0 to 100 with right edge 200, one from 20 to 80 ending at 150
// goes, but one ending at 250 stays. Of two identical ones the first stays.
template <typename TList>
void MergeRects(TList& ARects, bool AIsLeft)
{
  if (ARects.size() < 2) return;
  SortRects(ARects);
  TList kept;
  for (const QRectF& r : ARects) {
    // Looking back is enough because tops ascend. At equal tops the shorter comes first and stays
    // beside a taller one, which does no harm, since the band functions take the furthest edge.
    const bool hidden = std::any_of(kept.begin(), kept.end(), [&](const QRectF& K) {
      return K.top() <= r.top() && K.bottom() >= r.bottom() && (AIsLeft ? K.right() >= r.right() : K.left() <= r.left());
    });
    if (!hidden) kept.push_back(r);
  }
  SortRects(kept);
  ARects = std::move(kept);
}

// A rectangle ending exactly at AY goes, in line with Covers, which excludes the bottom edge.
template <typename TList>
void PruneAbove(TList& ARects, float AY)
{
  TList kept;
  for (const QRectF& r : ARects)
    if (r.bottom() > AY) kept.push_back(r);
  ARects = std::move(kept);
}

// Touching is not overlapping: a float from 0 to 50 does not narrow a band that starts at 50.
bool Overlaps(const QRectF& R, float ATop, float AHeight) { return R.bottom() > ATop && ATop + AHeight > R.top(); }
bool Covers(const QRectF& R, float AY) { return R.top() <= AY && AY < R.bottom(); }

}  // namespace

void AppendRect(std::vector<QRectF>& ARects, const QRectF& ARect) { ARects.push_back(ARect); }
void AppendRect(QList<QRectF>& ARects, const QRectF& ARect) { ARects.push_back(ARect); }
void SortRectsByTop(std::vector<QRectF>& ARects) { SortRects(ARects); }
void SortRectsByTop(QList<QRectF>& ARects) { SortRects(ARects); }
void MergeFloatRects(std::vector<QRectF>& ARects, bool AIsLeft) { MergeRects(ARects, AIsLeft); }
void MergeFloatRects(QList<QRectF>& ARects, bool AIsLeft) { MergeRects(ARects, AIsLeft); }

void NormalizeExclusions(std::vector<QRectF>& ALeftRects, std::vector<QRectF>& ARightRects)
{
  // The flag must match the list: it selects the edge that faces the text, and the wrong one would
  // drop floats that still narrow the lines.
  MergeRects(ALeftRects, true);
  MergeRects(ARightRects, false);
}

void NormalizeExclusions(QList<QRectF>& ALeftRects, QList<QRectF>& ARightRects)
{
  MergeRects(ALeftRects, true);
  MergeRects(ARightRects, false);
}

void NormalizeExclusions(THtmlTextFlowExclusions& AExclusions)
{
  NormalizeExclusions(AExclusions.LeftRects, AExclusions.RightRects);
}

void PruneRectsAbove(std::vector<QRectF>& ARects, float AY) { PruneAbove(ARects, AY); }
void PruneRectsAbove(QList<QRectF>& ARects, float AY) { PruneAbove(ARects, AY); }

void BandEdges(float ATop, float AHeight, float AWidth, const THtmlTextFlowExclusions& X, float& ALeft, float& ARight)
{
  ALeft = 0;
  ARight = AWidth;
  for (const QRectF& r : X.LeftRects)
    if (Overlaps(r, ATop, AHeight)) ALeft = std::max(ALeft, float(r.right()));
  for (const QRectF& r : X.RightRects)
    if (Overlaps(r, ATop, AHeight)) ARight = std::min(ARight, float(r.left()));
  // Floats that meet or cross leave a width of zero, never a negative one: edges of 400 and 350
  // both become 400.
  if (ALeft > ARight) ARight = ALeft;
}

// Returns AY itself when nothing changes further down. With floats from 0 to 50 and 80 to 120, 10
// gives 50, 50 gives 80 and 120 gives 120.
float NextBandBoundary(float AY, const THtmlTextFlowExclusions& X)
{
  float best = kHtmlNoBandBoundary;
  const auto offer = [&](const QRectF& R) {
    if (Covers(R, AY)) best = std::min(best, float(R.bottom()));
    else if (R.top() > AY) best = std::min(best, float(R.top()));
  };
  for (const QRectF& r : X.LeftRects) offer(r);
  for (const QRectF& r : X.RightRects) offer(r);
  return best == kHtmlNoBandBoundary ? AY : best;
}

// Gives the width free over the whole height, by narrowing band after band. With width 600, a left
// float from 0 to 40 reaching 200 and a right one from 60 to 120 starting at 500, a height of 100
// from 0 gives 200 to 500. ANext is the first boundary below ATop, here 40, not the end of the
// span.
void FreeSpanEdges(float ATop, float AHeight, float AWidth, const THtmlTextFlowExclusions& X, float& ALeft,
                   float& ARight, float& ANext)
{
  ALeft = 0;
  ARight = AWidth;
  ANext = NextBandBoundary(ATop, X);
  if (AHeight <= 1) {
    BandEdges(ATop, 1, AWidth, X, ALeft, ARight);
    return;
  }
  const float bottom = ATop + AHeight;
  float y = ATop;
  while (bottom > y) {
    const float g = NextBandBoundary(y, X);
    // A boundary not below y means none is left, so the last step runs to the bottom; without this
    // the loop would stand still.
    const float h = y >= g ? bottom : std::min(bottom, g);
    float l = 0, r = 0;
    BandEdges(y, std::max(1.0f, h - y), AWidth, X, l, r);
    ALeft = std::max(ALeft, l);
    ARight = std::min(ARight, r);
    // No free width remains, so further bands cannot help. The edges may come back crossed, as
    // they are not levelled here as in BandEdges.
    if (ALeft >= ARight || y >= h) break;
    y = h;
  }
}

// Takes the earliest bottom among the overlapping floats, since room may open once the first one
// ends: bottoms of 50 and 90 give 50.
float NextClearY(float AY, float AHeight, const THtmlTextFlowExclusions& X)
{
  float best = kHtmlNoBandBoundary;
  bool any = false;
  const auto offer = [&](const QRectF& R) {
    if (!Overlaps(R, AY, AHeight)) return;
    any = true;
    best = std::min(best, float(R.bottom()));
  };
  for (const QRectF& r : X.LeftRects) offer(r);
  for (const QRectF& r : X.RightRects) offer(r);
  return any ? best : NextBandBoundary(AY, X);
}

// Starts from a floor for the block's kind, which stated widths can only raise: a paragraph with a
// floor of 80 stays at 80 for a width of 50 and becomes 300 for 300.
float BlockMinimumWidth(const THtmlLayoutBlock& B, float AContainerWidth)
{
  float m;
  switch (B.Kind) {
    case mlbImage:
    case mlbContainer: m = B.TableIsPresentation ? 24.0f : 120.0f; break;
    case mlbRule: m = 40.0f; break;
    default: m = B.TableIsPresentation ? 24.0f : 80.0f; break;
  }
  if (B.MinWidthPx > 0) m = std::max(m, B.MinWidthPx);
  if (B.WidthPx > 0) m = std::max(m, B.WidthPx);
  // Percentages count only against a known container width.
  if (AContainerWidth > 0) {
    const float chrome = B.PaddingLeft + B.PaddingRight + 2 * B.BorderWidth;
    if (B.MinWidthPercent > 0)
      m = std::max(m, BorderBoxWidth(AContainerWidth * B.MinWidthPercent / 100, chrome, B.BoxSizingKind));
    if (B.WidthPercent > 0)
      m = std::max(m, BorderBoxWidth(AContainerWidth * B.WidthPercent / 100, chrome, B.BoxSizingKind));
  }
  return m;
}

namespace {

bool IsTextKind(THtmlLayoutBlockKind AKind)
{
  return AKind == mlbParagraph || AKind == mlbHeading || AKind == mlbQuote || AKind == mlbPreformatted ||
         AKind == mlbListItem;
}

}  // namespace

// A text block needs such a band only if it is clipped, has an auto side margin or limits its own
// width; otherwise its lines flow around the floats.
bool BlockNeedsFloatFreeBand(const THtmlLayoutBlock& B)
{
  if (B.FloatKind == mfLeft || B.FloatKind == mfRight) return false;
  switch (B.Kind) {
    case mlbTableRow:
    case mlbImage:
    case mlbRule:
    case mlbButton:
    case mlbContainer: return true;
    default: break;
  }
  if (!IsTextKind(B.Kind)) return false;
  // A whole-width share (a cell's inherited box in its nested document) is no narrower box: its
  // lines flow beside the floats as an unsized block's do.
  const auto share = [](float APercent) { return APercent > 0 && APercent < 99.99f; };
  return B.OverflowHidden || B.MarginLeftAuto || B.MarginRightAuto || B.WidthPx > 0 || share(B.WidthPercent) ||
         B.MinWidthPx > 0 || share(B.MinWidthPercent) || B.MaxWidthPx > 0 || share(B.MaxWidthPercent);
}

bool IsBoxedRule(const THtmlLayoutBlock& B)
{
  return B.Kind == mlbRule && (B.BorderWidth > 0 || B.HeightPx > 0);
}

namespace {

// A text block or a plain container without padding, border or clipping above or below.
bool OpenBlock(const THtmlLayoutBlock& B)
{
  // The colour test looks at the alpha byte: 0x00FF0000 is fully transparent and counts as no
  // background, 0x01FF0000 does not.
  const bool plainContainer = B.Kind == mlbContainer && !(B.BackgroundColor > 0x00FFFFFFu) &&
                              B.BackgroundImageUrl.trimmed().isEmpty() && !B.HasLinearGradient && !B.HasShadow &&
                              !(B.HeightPx > 0) && !(B.MinHeightPx > 0);
  if (!IsTextKind(B.Kind) && !plainContainer) return false;
  return B.FloatKind == mfNone && !(B.BorderWidth > 0) && !(B.PaddingTop > 0) && !(B.PaddingBottom > 0) && !B.OverflowHidden;
}

}  // namespace

bool CollapsesWithSiblings(const THtmlLayoutBlock& B)
{
  // Clearance keeps them apart only below floats, which the flow checks itself.
  if (B.FloatKind != mfNone) return false;
  // A table's margins meet its neighbours' as any block's; its cells keep their own. So do a
  // nested document's box's, padded, bordered or painted: those part only the margins inside.
  const bool nestedBox = B.Kind == mlbContainer && !QStringView(B.NestedHtml).trimmed().isEmpty() && B.PositionKind != mpAbsolute;
  // Text blocks pass whatever their padding or border, which part a block's margins from its
  // contents' and not from its neighbours'.
  return IsTextKind(B.Kind) || B.Kind == mlbRule || OpenBlock(B) || B.Kind == mlbTableRow || nestedBox;
}

// Stricter than CollapsesThroughWhenEmpty by one condition: the block must not clear floats.
bool CanCollapseWhenEmpty(const THtmlLayoutBlock& B)
{
  return B.ClearKind == mcNone && OpenBlock(B);
}

bool CollapsesThroughWhenEmpty(const THtmlLayoutBlock& B)
{
  return OpenBlock(B);
}

// The flag tells a maximum of 0, which gives height 0, from no maximum at all; a negative maximum
// counts as 0.
float ClampToMaxHeight(const THtmlLayoutBlock& B, float AHeight)
{
  return B.HasMaxHeightPx ? std::min(AHeight, std::max(0.0f, B.MaxHeightPx)) : AHeight;
}
