/*
 * Grows, repairs, moves and classifies the fragment tree held in a THtmlLayoutKernel.
 * AppendKernelFragment ties a new record by index to its parent and its constraint space; after
 * parents or boxes change, RebuildFragmentChildIndexes derives child lists and offsets again from
 * ParentIndex. TranslateFragmentSubtree follows the child lists instead, so they must be up to
 * date before a move. The functions on blocks, paths and kinds only read their arguments.
 */
#include "html/kernel/FvHtml.Kernel.Fragments.h"

#include <algorithm>
#include <cmath>
#include <vector>

void THtmlKernelFlowSlots::Ensure(int32_t AIndex)
{
  // The three lists grow in step, so an index valid in Cursor is valid in the other two. A
  // negative index adds nothing.
  while (Cursor.size() <= AIndex) {
    Cursor.append(0);
    LastBottomMargin.append(0);
    LastChild.append(-1);
  }
}

int32_t AppendKernelFragment(THtmlLayoutKernel& AKernel, int32_t AParentIndex, int32_t ASpaceIndex, int32_t ABlockIndex,
                             const QString& ASourceNodePath, const QString& AFormattingContextPath, THtmlNgFragmentKind AKind,
                             const TRectF& ARect, float AInlineSize, float ABlockSize, bool AIsFormattingContextRoot,
                             THtmlKernelFlowSlots* ASlots)
{
  // FlowKind and IsOutOfFlow are not set here and keep their in-flow defaults.
  THtmlNgFragment F;
  F.ParentIndex = AParentIndex;
  F.ConstraintSpaceIndex = ASpaceIndex;
  F.BlockIndex = ABlockIndex;
  F.SourceNodePath = ASourceNodePath;
  F.FormattingContextPath = AFormattingContextPath;
  F.Kind = AKind;
  F.Bounds = F.BorderBox = F.ContentBox = ARect;
  F.InlineSize = AInlineSize;
  F.BlockSize = ABlockSize;
  F.IsFormattingContextRoot = AIsFormattingContextRoot;
  const auto Index = int32_t(AKernel.Fragments.size());
  // With a parent index out of range, such as -1 for a root, the fragment is still appended, but
  // no child list names it and its offsets stay 0.
  if (AParentIndex >= 0 && AParentIndex < AKernel.Fragments.size()) {
    // This reference is used only before the append below, which may move the list's storage.
    THtmlNgFragment& P = AKernel.Fragments[AParentIndex];
    P.ChildIndexes.append(Index);
    F.FragmentOffsetX = ARect.Left - P.ContentBox.Left;
    F.FragmentOffsetY = ARect.Top - P.ContentBox.Top;
  }
  AKernel.Fragments.append(std::move(F));
  // The last fragment appended for a space becomes its owner, and only the owner moves the space's
  // origin in TranslateFragmentSubtree.
  if (ASpaceIndex >= 0 && ASpaceIndex < AKernel.ConstraintSpaces.size()) AKernel.ConstraintSpaces[ASpaceIndex].OwnerFragmentIndex = Index;
  if (ASlots) ASlots->Ensure(Index);
  return Index;
}

void RebuildFragmentChildIndexes(THtmlLayoutKernel& AKernel)
{
  const auto N = int32_t(AKernel.Fragments.size());
  // Children are counted first so that each list can be reserved once at its final size.
  std::vector<int32_t> Counts(size_t(N), 0);
  // Fragment 0 is left out here and in the last loop, so it never becomes a child, whatever its
  // ParentIndex says.
  for (int32_t K = 1; K < N; ++K) {
    const int32_t P = AKernel.Fragments[K].ParentIndex;
    if (P >= 0 && P < N) ++Counts[size_t(P)];
  }
  for (int32_t K = 0; K < N; ++K) {
    AKernel.Fragments[K].ChildIndexes.clear();
    AKernel.Fragments[K].ChildIndexes.reserve(Counts[size_t(K)]);
  }
  for (int32_t K = 1; K < N; ++K) {
    THtmlNgFragment& C = AKernel.Fragments[K];
    const int32_t P = C.ParentIndex;
    // A fragment without a valid parent keeps the offsets it had.
    if (P < 0 || P >= N) continue;
    THtmlNgFragment& Parent = AKernel.Fragments[P];
    Parent.ChildIndexes.append(K);
    C.FragmentOffsetX = C.Bounds.Left - Parent.ContentBox.Left;
    C.FragmentOffsetY = C.Bounds.Top - Parent.ContentBox.Top;
  }
}

bool FragmentHasChildOfKind(const THtmlLayoutKernel& AKernel, int32_t AFragmentIndex, THtmlNgFragmentKind AKind)
{
  if (AFragmentIndex < 0 || AFragmentIndex >= AKernel.Fragments.size()) return false;
  // The child must name this fragment as its parent too, so an outdated entry in the list does not
  // count.
  for (const int32_t C : AKernel.Fragments[AFragmentIndex].ChildIndexes)
    if (C >= 0 && C < AKernel.Fragments.size() && AKernel.Fragments[C].ParentIndex == AFragmentIndex &&
        AKernel.Fragments[C].Kind == AKind)
      return true;
  return false;
}

void TranslateFragmentSubtree(THtmlLayoutKernel& AKernel, int32_t AFragmentIndex, float ADx, float ADy)
{
  if (AFragmentIndex < 0 || AFragmentIndex >= AKernel.Fragments.size()) return;
  // Both distances must be tiny to skip the move: 0.005 across and 5 down still moves by both.
  if (std::fabs(ADx) < 0.01f && std::fabs(ADy) < 0.01f) return;
  const auto Move = [&](TRectF& R) { R.Left += ADx; R.Right += ADx; R.Top += ADy; R.Bottom += ADy; };
  // Iterative walk: child lists of hostile trees can be deep; a fragment is visited once.
  std::vector<int32_t> Stack{AFragmentIndex};
  // The marks also end the walk when child lists form a loop or name a fragment twice, which would
  // otherwise shift it twice.
  std::vector<bool> Seen(size_t(AKernel.Fragments.size()), false);
  while (!Stack.empty()) {
    const int32_t K = Stack.back();
    Stack.pop_back();
    if (K < 0 || K >= AKernel.Fragments.size() || Seen[size_t(K)]) continue;
    Seen[size_t(K)] = true;
    THtmlNgFragment& F = AKernel.Fragments[K];
    // Offsets to the parent stay as they are: below the moved fragment both ends shift alike,
    // while its own offset is renewed by RebuildFragmentChildIndexes.
    Move(F.Bounds);
    Move(F.BorderBox);
    Move(F.ContentBox);
    const int32_t S = F.ConstraintSpaceIndex;
    // Several fragments can refer to one space; moving it with its owner alone keeps the shift
    // from being added more than once.
    if (S >= 0 && S < AKernel.ConstraintSpaces.size() && AKernel.ConstraintSpaces[S].OwnerFragmentIndex == K) {
      AKernel.ConstraintSpaces[S].OriginX += ADx;
      AKernel.ConstraintSpaces[S].OriginY += ADy;
    }
    // Pushed last to first, so that children are taken from the stack in list order.
    for (qsizetype I = F.ChildIndexes.size() - 1; I >= 0; --I) Stack.push_back(F.ChildIndexes[I]);
  }
}

TRectF InsetRectClamped(const TRectF& ARect, float ALeft, float ATop, float ARight, float ABottom)
{
  // Negative insets count as 0, so the rectangle never grows.
  TRectF R{ARect.Left + std::max(0.f, ALeft), ARect.Top + std::max(0.f, ATop), ARect.Right - std::max(0.f, ARight),
           ARect.Bottom - std::max(0.f, ABottom)};
  // Insets wider than the rectangle leave an empty one: 0 to 10 with 8 on both sides gives 8 to 2,
  // and Right becomes 8.
  if (R.Left > R.Right) R.Right = R.Left;
  if (R.Top > R.Bottom) R.Bottom = R.Top;
  return R;
}

QString ParentNodePathOf(const QString& APath)
{
  const QString P = APath.trimmed();
  if (P.isEmpty()) return QString();
  const qsizetype Slash = P.lastIndexOf(u'/');
  // A path without a slash is a top-level node, whose parent is the root; "a/b[2]" gives "a".
  if (Slash < 0) return QStringLiteral("#root");
  return P.left(Slash);
}

QString NodePathTagName(const QString& APath)
{
  const QString P = APath.trimmed();
  // Without a slash lastIndexOf gives -1 and the whole path is the tail. "a/DIV[2]" ends as "div".
  QString Tail = P.mid(P.lastIndexOf(u'/') + 1);
  const qsizetype Bracket = Tail.indexOf(u'[');
  if (Bracket >= 0) Tail.truncate(Bracket);
  return Tail.trimmed().toLower();
}

THtmlNgConstraintSpaceKind ConstraintSpaceKindOfBlock(const THtmlLayoutBlock& ABlock)
{
  // The order decides: an absolute block that also floats or is a flex container counts as out of
  // flow, and a float wins over flex and grid.
  if (ABlock.PositionKind == mpAbsolute) return mncsOutOfFlowFormattingContext;
  if (ABlock.FloatKind != mfNone) return mncsFloatFormattingContext;
  if (ABlock.IsFlexContainer) return mncsFlexFormattingContext;
  if (ABlock.IsGridContainer) return mncsGridFormattingContext;
  switch (ABlock.Kind) {
    case mlbTableRow: return mncsTableRowFormattingContext;
    case mlbParagraph:
    case mlbHeading:
    case mlbQuote:
    case mlbPreformatted:
    case mlbListItem: return mncsInlineFormattingContext;
    case mlbContainer: return mncsIndependentFormattingContext;
    default: return mncsBlockFormattingContext;
  }
}

THtmlNgFragmentKind FragmentKindOfBlock(const THtmlLayoutBlock& ABlock)
{
  // The block kind comes first here: a list item that is a flex container stays a list item,
  // though its constraint space is a flex one.
  switch (ABlock.Kind) {
    case mlbParagraph:
    case mlbQuote:
    case mlbPreformatted: return mnfInlineFormattingRoot;
    case mlbHeading: return mnfHeading;
    case mlbListItem: return mnfListItem;
    case mlbTableRow: return mnfTableRow;
    case mlbImage: return mnfImage;
    case mlbRule: return mnfRule;
    case mlbButton: return mnfButton;
    case mlbContainer:
      return ABlock.IsFlexContainer ? mnfFlexContainer : ABlock.IsGridContainer ? mnfGridContainer : mnfContainer;
  }
  return mnfBlock;
}

THtmlNgFragmentFlowKind FragmentFlowKindOfBlock(const THtmlLayoutBlock& ABlock)
{
  if (ABlock.PositionKind == mpAbsolute) return mnffOutOfFlow;
  if (ABlock.FloatKind != mfNone) return mnffFloat;
  return mnffInFlow;
}

const char* HtmlNgFragmentKindName(THtmlNgFragmentKind AKind)
{
  // Indexed by the enum value, so the names must keep the order of THtmlNgFragmentKind; a kind
  // added there needs its name at the same place here.
  static const char* const kNames[] = {"viewport", "block", "inlineFormattingRoot", "lineBox", "heading", "listItem", "image",
                                       "rule", "button", "container", "flexContainer", "flexLine", "flexItem", "gridContainer",
                                       "gridItem", "tableWrapper", "tableSection", "tableRow", "tableCell"};
  return size_t(AKind) < std::size(kNames) ? kNames[AKind] : "block";
}

const char* HtmlNgConstraintSpaceKindName(THtmlNgConstraintSpaceKind AKind)
{
  // Same order as THtmlNgConstraintSpaceKind; a value past the end gives "block".
  static const char* const kNames[] = {"viewport", "block", "inline", "independent", "flex", "grid", "table", "tableSection",
                                       "tableRow", "tableCell", "float", "outOfFlow"};
  return size_t(AKind) < std::size(kNames) ? kNames[AKind] : "block";
}
