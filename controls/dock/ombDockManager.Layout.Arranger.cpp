// The arranger: one site's tree and a rectangle turned into whole-pixel rectangles.
#include "controls/dock/ombDockManager.Layout.h"

#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cmath>

// Turns a dock tree and a rectangle into rectangles for its nodes, its tab groups and the splitter
// bars between siblings. Arrange clears the result, then Place walks down the tree and divides
// each split with ChildLengths, which respects the minimum sizes that MinSize gathers upwards from
// the tab groups. ResizeSplit works the other way: it turns a splitter movement into new node
// sizes, which the next arrangement reads as weights.
void TombDockArrangement::Clear()
{
  FGroups.clear();
  FSplitters.clear();
  FNodeRects.clear();
}

// The key is the node's address. For a node that was not arranged, ARect keeps its old value.
bool TombDockArrangement::TryGetNodeRect(const TombDockNode* ANode, QRectF& ARect) const
{
  auto it = FNodeRects.find(ANode);
  if (it == FNodeRects.end()) return false;
  ARect = it->second;
  return true;
}

// Along the split the children's minimums add up, across it the largest one counts. Two groups of
// 60 x 60 side by side with a splitter of 4 need 124 x 60.
QSizeF TombDockArranger::MinSize(TombDockNode* ANode) const
{
  if (auto* tab = dynamic_cast<TombDockTabNode*>(ANode)) return FMinSizeFunc ? FMinSizeFunc(tab) : QSizeF(60, 60);
  auto* split = static_cast<TombDockSplitNode*>(ANode);
  const bool horizontal = split->Orientation() == doHorizontal;
  double along = 0, across = 0;
  for (int i = 0; i < split->Count(); ++i) {
    const QSizeF m = MinSize(split->Children(i));
    along += horizontal ? m.width() : m.height();
    across = std::max(across, horizontal ? m.height() : m.width());
  }
  // Without the test an empty split would come out at minus one splitter.
  if (split->Count() >= 2) along += double(FSplitterSize) * (split->Count() - 1);
  return horizontal ? QSizeF(along, across) : QSizeF(across, along);
}

float TombDockArranger::AxisMin(TombDockNode* ANode, TombDockOrientation AOrientation) const
{
  const QSizeF m = MinSize(ANode);
  return float(AOrientation == doHorizontal ? m.width() : m.height());
}

// Shares ATotal, less the splitters, by size, but never below a minimum while all minimums fit.
// With 300 to share, sizes 0.9 and 0.1 and minimums of 60, the first pass gives 270 and 30; the
// second child is then fixed at 60 and the first gets 240.
std::vector<float> TombDockArranger::ChildLengths(TombDockSplitNode* ASplit, float ATotal) const
{
  const int n = ASplit->Count();
  if (n == 0) return {};
  const float space = std::max(0.0f, ATotal - FSplitterSize * float(n - 1));
  std::vector<float> mins(n), result(n);
  float m = 0;
  for (int i = 0; i < n; ++i) {
    mins[i] = AxisMin(ASplit->Children(i), ASplit->Orientation());
    m += mins[i];
  }
  // The minimums do not fit, so all shrink by the same factor: 100 and 300 in a space of 200
  // become 50 and 150.
  if (m >= space) {
    for (int i = 0; i < n; ++i) result[i] = m > 0 ? mins[i] * space / m : space / float(n);
    return result;
  }
  // Sizes that are zero, negative or no number at all still get a sliver.
  auto weight = [&](int I) {
    const float s = float(ASplit->Children(I)->Size());
    return std::isfinite(s) && s > 0.0001f ? s : 0.0001f;
  };
  std::vector<bool> fixed(n, false);
  // Fixing one child takes space from the others and can push them below their minimum, so the
  // sharing is repeated. Each further pass has at least one more fixed child, which ends the loop.
  for (;;) {
    float left = space, w = 0;
    for (int i = 0; i < n; ++i) {
      if (fixed[i])
        left -= mins[i];
      else
        w += weight(i);
    }
    for (int i = 0; i < n; ++i) result[i] = fixed[i] ? mins[i] : left * weight(i) / w;
    bool more = false;
    for (int i = 0; i < n; ++i)
      if (!fixed[i] && mins[i] > result[i]) fixed[i] = more = true;
    if (!more) break;
  }
  return result;
}

void TombDockArranger::Arrange(TombDockNode* ARoot, const QRectF& ARect, TombDockArrangement& AResult) const
{
  AResult.Clear();
  if (ARoot) Place(ARoot, ARect, AResult);
}

void TombDockArranger::Place(TombDockNode* ANode, const QRectF& ARect, TombDockArrangement& AResult) const
{
  AResult.FNodeRects[ANode] = ARect;
  if (auto* tab = dynamic_cast<TombDockTabNode*>(ANode)) {
    AResult.FGroups.push_back({tab, ARect});
    return;
  }
  auto* split = static_cast<TombDockSplitNode*>(ANode);
  const bool vertical = split->Orientation() == doVertical;
  const std::vector<float> lengths = ChildLengths(split, float(vertical ? ARect.height() : ARect.width()));
  float p = float(vertical ? ARect.top() : ARect.left());
  const double farEnd = vertical ? ARect.bottom() : ARect.right();
  const int n = split->Count();
  for (int i = 0; i < n; ++i) {
    // The running position stays unrounded and only edges are rounded, so rounding errors do not
    // add up from child to child.
    const double start = FvRoundHalfEven(p);
    p += lengths[i];
    // The last child ends at the parent's edge and takes up the rounding remainder.
    const double end = i == n - 1 ? farEnd : FvRoundHalfEven(p);
    const QRectF child = vertical ? QRectF(QPointF(ARect.left(), start), QPointF(ARect.right(), end))
                                  : QRectF(QPointF(start, ARect.top()), QPointF(end, ARect.bottom()));
    Place(split->Children(i), child, AResult);
    if (i < n - 1) {
      const double s = end + FSplitterSize;
      const QRectF bar = vertical ? QRectF(QPointF(ARect.left(), end), QPointF(ARect.right(), s))
                                  : QRectF(QPointF(end, ARect.top()), QPointF(s, ARect.bottom()));
      AResult.FSplitters.push_back({split, i, bar});
      p += FSplitterSize;
    }
  }
}

// AStartLengths holds one length per child, and ADelta is counted from those lengths. Only the two
// neighbours of the splitter change; their sum stays the same.
void TombDockArranger::ResizeSplit(TombDockSplitNode* ASplit, int AIndex, const std::vector<float>& AStartLengths,
                                   float ADelta) const
{
  const int n = ASplit->Count();
  if (AIndex < 0 || AIndex >= n - 1 || int(AStartLengths.size()) != n) return;
  if (!std::isfinite(ADelta)) ADelta = 0;
  std::vector<float> l = AStartLengths;
  const float a = AxisMin(ASplit->Children(AIndex), ASplit->Orientation());
  const float b = AxisMin(ASplit->Children(AIndex + 1), ASplit->Orientation());
  const float pair = l[AIndex] + l[AIndex + 1];
  // The test also keeps the clamp bounds in order. With lengths 100 and 200, minimums of 60 and a
  // delta of 180, the first child stops at 240. A pair too small for both minimums stays as it is.
  if (pair >= a + b) l[AIndex] = std::clamp(l[AIndex] + ADelta, a, pair - b);
  l[AIndex + 1] = pair - l[AIndex];
  float total = 0;
  for (float v : l) total += v;
  // Written as a negation so that a total that is not a number is refused too.
  if (!(total > 0) || !std::isfinite(total)) return;
  for (int i = 0; i < n; ++i) ASplit->Children(i)->SetSize(l[i] / total);
}
