/*
 * Turns a flex container and its content rectangle into a box for each of its children. Place
 * checks the indexes and the nesting depth, then reads the answer from LayoutOf, which measures
 * the items, breaks them into lines, grows or shrinks each line and sets the positions. The order
 * matters: lines are filled with the sizes before growing, and justification shares out what is
 * left after it. Nested layouts on the same layouter share FCache and FDepth.
 * EnsureFlexLineFragment works apart from these and records a line's box as a kernel fragment,
 * through index tables its caller keeps.
 */
#include "html/kernel/FvHtml.Kernel.Flex.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Negative, infinite and NaN values all become 0, so margins, gaps and flex factors can only add
// space.
float Pos(float AValue) { return std::isfinite(AValue) ? std::max(0.f, AValue) : 0.f; }
// Unlike Pos this keeps negative values and replaces only infinities and NaN.
float Finite(float AValue) { return std::isfinite(AValue) ? AValue : 0.f; }

// Nesting beyond this lays further containers out as plain boxes: the recursion stays bounded.
constexpr int kMaxFlexDepth = 200;

// One child during a layout. Main is the container's direction, cross the other one, and the Outer
// sizes include margins. Hypothetical starts as Base and ends as the main size after growing or
// shrinking; FinalOuterMain is that size with margins.
struct TItem {
  int32_t Block = -1;
  // Base is held up by the automatic minimum; BaseSize is the basis alone, which the free space
  // of a growing line is taken after.
  float Base = 0, BaseSize = 0, Hypothetical = 0, OuterMain = 0, FinalOuterMain = 0, OuterCross = 0;
  float MainBefore = 0, MainAfter = 0, CrossBefore = 0, CrossAfter = 0;  // margins
};

// A run of the sorted items; First and Last are both inclusive.
struct TLine {
  size_t First = 0, Last = 0;
  // Baseline is the lowest item baseline measured from the line's top, and Offset the distance
  // from the container's top to the line's.
  float Cross = 0, Baseline = 0, Offset = 0;
};

}  // namespace

size_t THtmlFlexLayouter::TKeyHash::operator()(const TKey& K) const noexcept
{
  size_t H = std::hash<int32_t>()(K.Container);
  for (const float F : {K.L, K.T, K.R, K.B}) H = H * 1000003u ^ std::bit_cast<uint32_t>(F);
  return H;
}

THtmlFlexAlignItemsKind FlexItemAlign(const THtmlLayoutBlock& AContainer, const THtmlLayoutBlock& AItem)
{
  return AItem.HasFlexAlignSelf ? AItem.FlexAlignSelf : AContainer.FlexAlignItems;
}

float FlexItemBaseline(const THtmlLayoutBlock& AItem, float ACrossSize)
{
  // Images and rules stand with their bottom edge on the baseline.
  if (AItem.Kind == mlbImage || AItem.Kind == mlbRule) return ACrossSize;
  // Without a line height, 1.28 times the font size stands in, but at least 14: a font size of 16
  // gives 20.48, and so a baseline at about 16.4.
  const float Lh = AItem.LineHeight > 0 ? AItem.LineHeight : std::max(14.f, 1.28f * Finite(AItem.FontSize));
  return std::min(ACrossSize, 0.8f * Lh);
}

namespace {

// The border-box width a row item starts from when its basis is a length or percentage: the
// basis sizes the content box (or the border box, which still holds the padding and border).
// AMinimum is the automatic minimum: an item of measured text whose overflow is visible is no
// narrower than its longest word, so that a basis of 0 leaves its words their room; 0 otherwise.
float FlexBasisWidth(const THtmlLayoutBlock& B, float ARow, float& AMinimum)
{
  const float Chrome = BlockInlineChrome(B);
  // A pixel basis wins over a percentage one; with neither above 0 the basis is 0.
  const float Basis = B.FlexBasisPx > 0 ? Finite(B.FlexBasisPx) : B.FlexBasisPercent > 0 ? Pos(Finite(ARow)) * B.FlexBasisPercent * 0.01f : 0.f;
  // With a basis of 100 and 20 of padding and border, a content box becomes 120 wide and a border
  // box stays 100; a border-box basis of 10 is raised to 20.
  const float W = B.BoxSizingKind == mbxBorderBox ? std::max(Basis, Chrome) : Basis + Chrome;
  float Min = 0, Max = 0;
  AMinimum = !B.OverflowHidden && MeasureTextContentWidths(B, Min, Max) ? Finite(Min) : 0.f;
  return W;
}

}  // namespace

const THtmlFlexLayouter::TLayout& THtmlFlexLayouter::LayoutOf(int32_t AContainer, const TRectF& R)
{
  const TKey Key{AContainer, R.Left, R.Top, R.Right, R.Bottom};
  if (const auto It = FCache.find(Key); It != FCache.end()) return It->second;
  ++FLayouts;
  const QList<THtmlLayoutBlock>& Blocks = *FTree.Blocks;
  const THtmlLayoutBlock& C = Blocks[AContainer];
  TLayout Out;
  std::vector<TItem> Items;
  for (const int32_t I : FTree.Children[AContainer]) Items.push_back(TItem{I});
  // The sort must be stable: items of equal order keep their document order.
  std::stable_sort(Items.begin(), Items.end(),
                   [&](const TItem& A, const TItem& B) { return Blocks[A.Block].FlexOrder < Blocks[B.Block].FlexOrder; });
  const bool Row = C.FlexDirection == mfdRow;
  const float Rw = Finite(R.Width()), Rh = Finite(R.Height());
  // H is the room along the main axis. At 0, as in a column without a height, nothing grows,
  // shrinks or is justified.
  const float H = Row ? Rw : std::max(0.f, Rh);
  const float V = Pos(C.FlexGap);
  // The depth is raised just while items are measured, so Place can tell how many layouts are
  // under way and refuse to go deeper.
  ++FDepth;
  for (TItem& It : Items) {
    const THtmlLayoutBlock& B = Blocks[It.Block];
    const float Avail = std::max(24.f, Rw);
    if (Row) {
      // Minimum stays 0 unless FlexBasisWidth sets it, so with the other two sources Base equals
      // BaseSize.
      float W, Minimum = 0;
      if (B.FlexBasisIntrinsicSize.Kind != misNone) W = IntrinsicWidthForSpec(B, Avail, B.FlexBasisIntrinsicSize);
      else if (B.FlexBasisSet || B.FlexBasisPx > 0 || B.FlexBasisPercent > 0) W = FlexBasisWidth(B, Rw, Minimum);
      else W = ResolveBlockWidth(B, Avail, !HasExplicitWidth(B), true);
      It.BaseSize = Finite(W);
      W = std::max(It.BaseSize, Minimum);
      // The height belongs to the width before growing or shrinking and is not estimated again
      // afterwards.
      const float Ht = EstimateBlockHeight(&FTree, It.Block, B, W);
      It.MainBefore = Pos(B.MarginLeft);
      It.MainAfter = Pos(B.MarginRight);
      It.CrossBefore = Pos(B.MarginTop);
      It.CrossAfter = Pos(B.MarginBottom);
      It.Base = W;
      It.OuterMain = W + It.MainBefore + It.MainAfter;
      It.OuterCross = Ht + It.CrossBefore + It.CrossAfter;
    } else {
      const float W = ResolveBlockWidth(B, Avail, !HasExplicitWidth(B));
      const float Hm = std::max(1.f, Rh);
      float M;
      if (B.FlexBasisIntrinsicSize.Kind != misNone) M = IntrinsicWidthForSpec(B, std::max(24.f, Hm), B.FlexBasisIntrinsicSize);
      else if (B.FlexBasisPx > 0) M = B.FlexBasisPx;
      else if (B.FlexBasisPercent > 0) M = std::max(1.f, Hm * B.FlexBasisPercent * 0.01f);
      else M = EstimateBlockHeight(&FTree, It.Block, B, W);
      M = Finite(M);
      It.MainBefore = Pos(B.MarginTop);
      It.MainAfter = Pos(B.MarginBottom);
      It.CrossBefore = Pos(B.MarginLeft);
      It.CrossAfter = Pos(B.MarginRight);
      // Columns have no automatic minimum, so both sizes are the same and the holding rounds below
      // never hold a column item.
      It.Base = It.BaseSize = M;
      It.OuterMain = M + It.MainBefore + It.MainAfter;
      It.OuterCross = W + It.CrossBefore + It.CrossAfter;
    }
    It.Hypothetical = It.Base;
    It.FinalOuterMain = It.OuterMain;
  }
  --FDepth;
  std::vector<TLine> Lines;
  {
    TLine L;
    size_t Count = 0;
    float U = 0;
    for (size_t K = 0; K < Items.size(); ++K) {
      const TItem& It = Items[K];
      // Count > 0 lets an item wider than the row take a line of its own instead of leaving an
      // empty one. In a row of 300 with a gap of 10, items of 140, 140 and 100 break before the
      // third: 290 fits, 400 does not.
      if (Row && C.FlexWrap == mfwWrap && Count > 0 && Rw > 0 && U + V + It.OuterMain > Rw) {
        L.Last = K - 1;
        Lines.push_back(L);
        L = TLine{K, K, 0, 0, 0};
        Count = 0;
      }
      U = Count == 0 ? It.OuterMain : U + V + It.OuterMain;
      ++Count;
      L.Cross = std::max(L.Cross, It.OuterCross);
      if (Row)
        L.Baseline = std::max(L.Baseline, It.CrossBefore + FlexItemBaseline(Blocks[It.Block],
                                                                            std::max(1.f, It.OuterCross - It.CrossBefore - It.CrossAfter)));
    }
    if (Count > 0) {
      L.Last = Items.size() - 1;
      Lines.push_back(L);
    }
  }
  // A box of one line with a height of its own gives the line that height (a least height: at
  // least that), as in CSS: its items centre, end and stretch within it, not within the tallest.
  if (Row && Lines.size() == 1 && Rh > 0 && (C.HeightPx > 0 || C.MinHeightPx > 0) && C.FlexWrap == mfwNoWrap)
    Lines[0].Cross = C.HeightPx > 0 ? Rh : std::max(Lines[0].Cross, Rh);
  for (size_t K = 1; K < Lines.size(); ++K) Lines[K].Offset = Lines[K - 1].Offset + Lines[K - 1].Cross + V;
  Out.Items.resize(Items.size());
  Out.Places.resize(Items.size());
  for (size_t Ln = 0; Ln < Lines.size(); ++Ln) {
    const TLine& L = Lines[Ln];
    const size_t N = L.Last - L.First + 1;
    float S = 0, G = 0, Sh = 0;
    for (size_t K = L.First; K <= L.Last; ++K) {
      const THtmlLayoutBlock& B = Blocks[Items[K].Block];
      S += Items[K].OuterMain + (K > L.First ? V : 0);
      G += Pos(B.FlexGrow);
      // Shrinking is weighted by size. Items of 150 and 100 with a shrink factor of 1 in a room of
      // 200 lose 30 and 20 of the missing 50, giving 120 and 80.
      Sh += Pos(B.FlexShrink * Items[K].Base);
    }
    // Whether the line grows or shrinks is decided on Base, with the minimums already counted.
    const float Free = H > 0 ? H - S : 0;
    // A growing line shares what the growing items' basis sizes leave, as CSS does; an item whose
    // share stays below its automatic minimum keeps that minimum and leaves the sharing, which
    // then runs again over the others. Each round holds every item short of its minimum, so a
    // few rounds settle real lines; a hostile line of thousands stops after kMaxRounds, each item
    // still at least its minimum.
    constexpr size_t kMaxRounds = 16;
    std::vector<char> Held(N, 0);
    float Room = 0, Growth = 0;
    // Two items of basis 0 and grow 1 in a room of 300, with minimums of 200 and 50: the first
    // round offers 150 each, so the first item is held at 200; the second round gives the
    // remaining 100 to the other.
    if (Free > 0 && G > 0) {
      for (size_t Round = 0; Round < kMaxRounds; ++Round) {
        float Used = V * float(N - 1);
        Growth = 0;
        for (size_t K = L.First; K <= L.Last; ++K) {
          const TItem& It = Items[K];
          const float Grow = Pos(Blocks[It.Block].FlexGrow);
          const bool Shares = Grow > 0 && !Held[K - L.First];
          // A held item takes its full Base out of the room, while a sharing one takes its basis
          // alone.
          Used += (Shares ? It.BaseSize : It.Base) + It.MainBefore + It.MainAfter;
          if (Shares) Growth += Grow;
        }
        Room = H - Used;
        bool Changed = false;
        for (size_t K = L.First; K <= L.Last; ++K) {
          const TItem& It = Items[K];
          const float Grow = Pos(Blocks[It.Block].FlexGrow);
          if (Grow <= 0 || Held[K - L.First] || Growth <= 0) continue;
          if (It.BaseSize + Room * Grow / Growth < It.Base) Held[K - L.First] = Changed = true;
        }
        if (!Changed) break;
      }
    }
    float T = 0;
    for (size_t K = L.First; K <= L.Last; ++K) {
      TItem& It = Items[K];
      const THtmlLayoutBlock& B = Blocks[It.Block];
      if (Free > 0 && G > 0) {
        const float Grow = Pos(B.FlexGrow);
        // The maximum matters when the rounds ran out before the line settled: no item falls below
        // its Base.
        It.Hypothetical = Grow > 0 && !Held[K - L.First] && Growth > 0 ? std::max(It.Base, It.BaseSize + Room * Grow / Growth) : It.Base;
      } else if (Free < 0 && Sh > 0) It.Hypothetical = std::max(12.f, It.Base + Free * Pos(B.FlexShrink * It.Base) / Sh);
      It.Hypothetical = Finite(It.Hypothetical);
      It.FinalOuterMain = It.Hypothetical + It.MainBefore + It.MainAfter;
      T += It.FinalOuterMain + (K > L.First ? V : 0);
    }
    // Measured after flexing and never negative, so an overflowing line starts at the start edge
    // whatever the justification.
    const float F = H > 0 ? std::max(0.f, H - T) : 0;
    float Start = 0, Spacing = V;
    // With 60 left over, two items and no gap, space-between puts 60 between them, space-around 30
    // between and 15 at the ends, and space-evenly 20 everywhere.
    switch (C.FlexJustify) {
      case mfjCenter: Start = F / 2; break;
      case mfjEnd: Start = F; break;
      case mfjSpaceBetween:
        if (N > 1) Spacing = V + F / float(N - 1);
        break;
      case mfjSpaceAround:
        Spacing = V + F / float(std::max<size_t>(1, N));
        Start = Spacing / 2;
        break;
      case mfjSpaceEvenly: Start = Spacing = V + F / float(N + 1); break;
      case mfjStart: break;
    }
    float P = Start;
    for (size_t K = L.First; K <= L.Last; ++K) {
      const TItem& It = Items[K];
      const THtmlLayoutBlock& B = Blocks[It.Block];
      THtmlFlexPlacement Pl;
      Pl.Line = int32_t(Ln);
      const THtmlFlexAlignItemsKind Align = FlexItemAlign(C, B);
      if (Row) {
        Pl.Width = It.Hypothetical;
        Pl.Height = std::max(1.f, It.OuterCross - It.CrossBefore - It.CrossAfter);
        Pl.X = R.Left + P + It.MainBefore;
        const float Top = R.Top + L.Offset;
        switch (Align) {
          case mfaStretch:
            // A height of the item's own wins over stretching.
            if (!HasExplicitHeight(B)) Pl.Height = std::max(1.f, L.Cross - It.CrossBefore - It.CrossAfter);
            Pl.Y = Top + It.CrossBefore;
            break;
          // The clamp keeps an item taller than its line at the line's top instead of moving it
          // above.
          case mfaCenter: Pl.Y = Top + std::max(0.f, (L.Cross - It.OuterCross) * 0.5f) + It.CrossBefore; break;
          case mfaEnd: Pl.Y = Top + std::max(0.f, L.Cross - It.OuterCross) + It.CrossBefore; break;
          case mfaBaseline:
            // Moves the item down by what its baseline lacks to the line's: 12 against 20 gives a
            // shift of 8.
            Pl.Y = Top + std::max(0.f, L.Baseline - (It.CrossBefore + FlexItemBaseline(B, Pl.Height))) + It.CrossBefore;
            break;
          case mfaStart: Pl.Y = Top + It.CrossBefore; break;
        }
        Pl.LineBox = TRectF{R.Left, Top, R.Left + std::max(1.f, Rw), Top + L.Cross};
      } else {
        Pl.Height = It.Hypothetical;
        Pl.Width = std::max(1.f, It.OuterCross - It.CrossBefore - It.CrossAfter);
        // A column stretches to the container's width, not to its widest item.
        if (Align == mfaStretch && !HasExplicitWidth(B) && Rw > 0) Pl.Width = std::max(1.f, Rw - It.CrossBefore - It.CrossAfter);
        Pl.Y = R.Top + P + It.MainBefore;
        if (Align == mfaCenter) Pl.X = R.Left + std::max(0.f, (Rw - It.OuterCross) * 0.5f) + It.CrossBefore;
        else if (Align == mfaEnd) Pl.X = R.Right - It.OuterCross + It.CrossBefore;
        else Pl.X = R.Left + It.CrossBefore;
        Pl.LineBox = TRectF{R.Left, R.Top, R.Right, R.Top + std::max(1.f, Rh)};
      }
      // K follows the sorted flex order, and Items and Places must stay in step because Place
      // looks up one to read the other.
      Out.Items[K] = It.Block;
      Out.Places[K] = Pl;
      P += It.FinalOuterMain + Spacing;
    }
  }
  // References to elements of an unordered_map survive later insertions, so the result stays valid
  // while nested or later layouts are added; nothing here erases entries.
  return FCache.emplace(Key, std::move(Out)).first->second;
}

bool THtmlFlexLayouter::Place(int32_t AContainer, int32_t AItem, const TRectF& AContent, THtmlFlexPlacement& AOut)
{
  AOut.Line = 0;
  AOut.LineBox = TRectF{AContent.Left, AContent.Top, AContent.Right, AContent.Top};
  // LayoutOf indexes blocks and children without checks of its own and relies on these.
  if (!FTree.Blocks || AContainer < 0 || AContainer >= FTree.Blocks->size() || FTree.Children[AContainer].isEmpty()) return false;
  if (FDepth >= kMaxFlexDepth) return false;
  const TLayout& L = LayoutOf(AContainer, AContent);
  for (size_t K = 0; K < L.Items.size(); ++K)
    if (L.Items[K] == AItem) {
      AOut = L.Places[K];
      return true;
    }
  return false;
}

int32_t EnsureFlexLineFragment(THtmlLayoutKernel& AKernel, QList<QList<int32_t>>& ALineTables, const THtmlLayoutBlock* AContainer,
                               int32_t AContainerIndex, int32_t AContainerFragment, int32_t ALine, const TRectF& ALineBox)
{
  if (!AContainer || AContainerIndex < 0 || AContainerIndex >= ALineTables.size() || ALine < 0) return -1;
  QList<int32_t>& Table = ALineTables[AContainerIndex];
  while (Table.size() <= ALine) Table.append(-1);
  const int32_t Existing = Table[ALine];
  // An entry of -1, or one past the end of the fragment list, counts as not made yet and is
  // replaced below.
  if (Existing >= 0 && Existing < AKernel.Fragments.size()) {
    THtmlNgFragment& F = AKernel.Fragments[Existing];
    F.Bounds = TRectF{std::min(F.Bounds.Left, ALineBox.Left), std::min(F.Bounds.Top, ALineBox.Top), std::max(F.Bounds.Right, ALineBox.Right),
                      std::max(F.Bounds.Bottom, ALineBox.Bottom)};
    // All boxes and sizes of a line fragment are kept equal to its bounds, so they must be widened
    // together.
    F.BorderBox = F.ContentBox = F.Bounds;
    F.InlineSize = F.Bounds.Width();
    F.BlockSize = F.Bounds.Height();
    return Existing;
  }
  // The line shares its container fragment's constraint space, or gets -1 when that fragment index
  // is invalid.
  const int32_t Space = AContainerFragment >= 0 && AContainerFragment < AKernel.Fragments.size()
                            ? AKernel.Fragments[AContainerFragment].ConstraintSpaceIndex
                            : -1;
  const int32_t N = AppendKernelFragment(AKernel, AContainerFragment, Space, -1,
                                         AContainer->SourceNodePath + QStringLiteral("/flex-line[%1]").arg(ALine),
                                         AContainer->FormattingContextPath, mnfFlexLine, ALineBox, ALineBox.Width(), ALineBox.Height(), false);
  // Storing the index makes the next item on this line widen the same fragment instead of adding
  // another.
  Table[ALine] = N;
  return N;
}
