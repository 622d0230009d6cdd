#pragma once
// Grid formatting: the children of a grid container placed on a grid built from the container's
// template texts (track lists with lengths, percentages, fr, auto, min-/max-content,
// fit-content(), minmax() and repeat()), named areas, line placement with spans and
// auto-placement by row, by column and dense; tracks sized from the items' estimates and the
// content distributed by the alignment keywords. A container is laid out once per content
// rectangle and kept for the run. Track counts and spans are capped (kMaxGridTracks); one kernel
// run on one thread; never raises.
#include "html/kernel/FvHtml.Kernel.BlockSizing.h"
#include "html/kernel/FvHtml.Kernel.Fragments.h"

#include <QStringList>

#include <unordered_map>
#include <vector>

inline constexpr int32_t kMaxGridTracks = 1000;

struct THtmlGridArea {
  QString Name;  // lower case
  int32_t Column = 1, ColumnSpan = 1, Row = 1, RowSpan = 1;
};
struct THtmlGridAreas {
  QList<THtmlGridArea> Areas;
  int32_t ColumnCount = 0, RowCount = 0;
};
THtmlGridAreas ParseGridTemplateAreas(const QString& AText);
QStringList ExpandGridTrackList(const QString& AText, float AAvailable, float AGap, int32_t ACountHint);
float ParseGridTrackLength(const QString& ATrack, float AAvailable, float ADefault);
float EstimateGridTrackMinimum(const QString& ATrack, float AAvailable);
// Track sizes for AMin/AMaxContribution (indexed by track; missing entries count as 0).
QList<float> SizeGridTracks(const QString& ATemplate, float AAvailable, float AGap, int32_t ACount, const QString& AAutoText,
                            const QList<float>& AMinContribution, const QList<float>& AMaxContribution);

class THtmlGridLayouter {
public:
  // ATree is borrowed and must outlive the layouter.
  explicit THtmlGridLayouter(const THtmlKernelBlockTree& ATree) : FTree(ATree) {}
  // The item's box without margins (margins applied to X and Y); false, outputs untouched, when
  // AContainer is no valid block, has no children or AItem is not among them.
  bool Place(int32_t AContainer, int32_t AItem, const TRectF& AContent, float& W, float& H, float& X, float& Y);

  // Layouts computed so far and the distinct container and content rectangles among them: equal
  // while each container is laid out once per rectangle.
  int64_t Layouts() const { return FLayouts; }
  int64_t Rectangles() const { return int64_t(FCache.size()); }

private:
  struct TKey {
    int32_t Container;
    float L, T, R, B;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    size_t operator()(const TKey& K) const noexcept;
  };
  struct TBox {
    int32_t Block;
    float W, H, X, Y;
  };
  const std::vector<TBox>& LayoutOf(int32_t AContainer, const TRectF& AContent);

  const THtmlKernelBlockTree& FTree;
  std::unordered_map<TKey, std::vector<TBox>, TKeyHash> FCache;
  int FDepth = 0;
  int64_t FLayouts = 0;
};
