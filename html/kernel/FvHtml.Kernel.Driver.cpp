/*
 * Walks the blocks once from first to last, appending constraint spaces and fragments to one
 * result, then corrects sizes and positions in passes over the finished list. A block takes its
 * place from its parent's content box and from the cursor that says how far that parent is filled,
 * so it can only join a parent placed before it. The cursors and the table still open are the
 * state carried from one block to the next. Inside flex and grid containers the layouters decide
 * the place instead. The functions at the end write the result as JSON and find the ids that label
 * its fragments.
 */
#include "html/kernel/FvHtml.Kernel.Driver.h"

#include "html/kernel/FvHtml.Kernel.BlockSizing.h"
#include "html/kernel/FvHtml.Kernel.Flex.h"
#include "html/kernel/FvHtml.Kernel.Grid.h"
#include "html/kernel/FvHtml.Kernel.LineEstimate.h"
#include "html/kernel/FvHtml.Kernel.TableCells.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// Used wherever a length takes up room: a margin of -5, a NaN or an infinity counts as 0, so none
// of them can pull a cursor back or spread through later sums.
float Pos(float AValue) { return std::isfinite(AValue) ? std::max(0.f, AValue) : 0.f; }
// Unlike Pos this keeps the sign, since a left or top offset may be negative.
float Finite(float AValue) { return std::isfinite(AValue) ? AValue : 0.f; }

// Lengths beyond this are hostile; clamping keeps every sum of them finite.
constexpr float kMaxLength = 1e7f;
// An infinite length becomes 0, not the limit; only finite values are clamped, so 2e7 gives 1e7.
float Bounded(float AValue) { return std::isfinite(AValue) ? std::clamp(AValue, -kMaxLength, kMaxLength) : 0.f; }

// The placed copy's box lengths made finite and bounded (the sizing routines guard their own).
void BoundBoxFields(THtmlLayoutBlock& B)
{
  // The loop goes over pointers so that the assignment reaches the block itself. PositionRightPx
  // is not in the list: PlaceBlock passes it through Finite and bounds the X computed from it.
  for (float* F : {&B.PaddingLeft, &B.PaddingTop, &B.PaddingRight, &B.PaddingBottom, &B.BorderWidth, &B.MarginTop, &B.MarginBottom,
                   &B.MarginLeft, &B.MarginRight, &B.PositionLeftPx, &B.PositionTopPx})
    *F = Bounded(*F);
}

// The table whose rows are being placed. Rows arrive as separate blocks, so this is what ties a
// row to the wrapper and section opened by the rows before it. ParentFragment, Wrapper and Section
// index K.Fragments, the two spaces index K.ConstraintSpaces, and -1 means not opened yet.
struct TCurrentTable {
  QString Key;
  int32_t ParentFragment = -1;
  int32_t Wrapper = -1;
  int32_t Space = -1;
  int32_t Section = -1;
  int32_t SectionSpace = -1;
  THtmlLayoutTableSectionKind SectionKind = mtsBody;
  bool HasSection = false;
  // A block index, unlike the fragment indexes above; the cells of each row are emitted with it.
  int32_t FirstRow = -1;
  TRectF Content;
  // Distance from the top of Content to the lowest row bottom so far, which is where the next
  // section begins.
  float RowOffset = 0;
  THtmlKernelTableColumnsMemo Columns;  // a table of 10^4 rows asked for them per row
};

// An empty edge set means a border on all four sides. With PaddingLeft 10, BorderWidth 2 and only
// the top edge set, the left inset is 10, while with an empty set it is 12.
TRectF ContentOf(const TRectF& ABox, const THtmlLayoutBlock& B)
{
  // Only the sides that have a border inset the content (a rule above alone insets no text).
  const auto Bw = [&B](THtmlBorderEdge AEdge) { return B.BorderEdges.IsEmpty() || B.BorderEdges.Has(AEdge) ? B.BorderWidth : 0.0f; };
  return InsetRectClamped(ABox, B.PaddingLeft + Bw(hbeLeft), B.PaddingTop + Bw(hbeTop), B.PaddingRight + Bw(hbeRight),
                          B.PaddingBottom + Bw(hbeBottom));
}

// Tells whether the top margin of ACurrent may overlap the bottom margin of APrevious, the block
// last placed in the same parent. PlaceBlock does the subtraction; this only decides.
bool ShouldCollapseParagraphMargins(const QList<THtmlLayoutBlock>& ABlocks, int32_t APrevious, int32_t ACurrent)
{
  if (APrevious < 0 || APrevious >= ABlocks.size() || ACurrent < 0 || ACurrent >= ABlocks.size()) return false;
  const THtmlLayoutBlock& P = ABlocks[APrevious];
  const THtmlLayoutBlock& C = ABlocks[ACurrent];
  const auto Item = [](const THtmlLayoutBlock& B) {
    return (B.Kind == mlbParagraph || B.Kind == mlbListItem) && B.AllowAdjacentParagraphMarginCollapse;
  };
  if (!Item(P)) return false;
  // A button or a collapsible paragraph may follow a paragraph. Two blocks count as fitting when
  // the second is a p element only if both have a positive line height.
  const bool CurrentFits =
      C.Kind == mlbButton || (C.Kind == mlbParagraph && C.AllowAdjacentParagraphMarginCollapse &&
                              (NodePathTagName(C.SourceNodePath) != u"p" || (P.LineHeight > 0 && C.LineHeight > 0)));
  // A list item does not fit the test above but may still pass the list rule further down.
  if (!CurrentFits && !Item(C)) return false;
  const QString Parent = ParentNodePathOf(P.SourceNodePath), CurrentParent = ParentNodePathOf(C.SourceNodePath);
  if (Parent.isEmpty()) return false;
  // Siblings under one parent collapse only when the first is a paragraph, not a list item.
  if (P.Kind == mlbParagraph && CurrentFits && Parent.compare(CurrentParent, Qt::CaseInsensitive) == 0) return true;
  // The paragraphs of two items of one list: the items' own sides went to their paragraphs, and
  // nothing else stands between the two margins.
  if (!Item(C) || NodePathTagName(Parent) != u"li" || NodePathTagName(CurrentParent) != u"li" ||
      Parent.compare(CurrentParent, Qt::CaseInsensitive) == 0)
    return false;
  // Both parents are li elements here and differ, so their own parents must be the same list; the
  // last paragraph of one list never collapses with the first of another.
  const QString List = ParentNodePathOf(Parent);
  return !List.isEmpty() && List.compare(ParentNodePathOf(CurrentParent), Qt::CaseInsensitive) == 0;
}

// X of a box of width AW in APc by its auto margins; false when neither margin is auto. The
// margins a block still holds are those of boxes folded into it (a dd around a table): it is
// centred between them.
bool AutoMarginX(const THtmlLayoutBlock& B, const TRectF& APc, float AW, float& AX)
{
  if (B.MarginLeftAuto && B.MarginRightAuto) {
    // In a content box from 0 to 600, a box of 400 with a left margin of 20 has 180 to spare and
    // lands at 20 + 90 = 110. The inner maximum keeps a box wider than the room at its left margin
    // instead of pushing it out to the left.
    AX = APc.Left + Pos(B.MarginLeft) + std::max(0.f, (APc.Width() - Pos(B.MarginLeft) - Pos(B.MarginRight) - AW) * 0.5f);
    return true;
  }
  // Only the left margin is auto, so it takes all the spare room and the box ends at the right
  // margin.
  if (B.MarginLeftAuto) {
    AX = APc.Right - Pos(B.MarginRight) - AW;
    return true;
  }
  // AX is untouched here, so the caller's own X stands, also when only the right margin is auto.
  return false;
}

// The state of one layout run. The callbacks set in the constructor capture this, so the object
// must stay where it was built and must not be copied or moved.
class TKernelRun {
public:
  TKernelRun(const QList<THtmlLayoutBlock>& ABlocks, float AViewportWidth) : Blocks(ABlocks), Tree(BuildBlockTree(ABlocks)), Flex(Tree), Grid(Tree)
  {
    // The tree is handed to both layouters and to the height estimate, so callbacks stored on it
    // let that code reach this run's layouters without knowing this class.
    Tree.PlaceGridItem = [this](int32_t AContainer, int32_t AChild, const TRectF& AContent, float& W, float& H, float& X, float& Y) {
      Grid.Place(AContainer, AChild, AContent, W, H, X, Y);
    };
    Tree.PlaceFlexItem = [this](int32_t AContainer, int32_t AChild, const TRectF& AContent, float& W, float& H, float& X, float& Y) {
      THtmlFlexPlacement P;
      // On failure the caller's width, height and position stay as they were.
      if (!Flex.Place(AContainer, AChild, AContent, P)) return;
      W = P.Width;
      H = P.Height;
      X = P.X;
      Y = P.Y;
    };
    FlexLines.resize(ABlocks.size());
    K.ViewportWidth = std::isfinite(AViewportWidth) ? std::max(1.f, AViewportWidth) : 1.f;
    // -1 marks a block without a fragment yet; PlaceBlock falls back to the viewport when it finds
    // it for a parent.
    K.BlockToFragmentIndexes.fill(-1, ABlocks.size());
    THtmlNgConstraintSpace S;
    S.ParentIndex = -1;
    S.OwnerBlockIndex = -1;
    // The viewport fragment is the first one appended, a few lines below, so its index 0 is
    // already known.
    S.OwnerFragmentIndex = 0;
    S.Kind = mncsViewport;
    S.OwnerNodePath = S.FormattingContextPath = QStringLiteral("viewport");
    S.AvailableInlineSize = K.ViewportWidth;
    S.IsFormattingContextRoot = true;
    K.ConstraintSpaces.append(S);
    AppendKernelFragment(K, -1, 0, -1, QStringLiteral("viewport"), QStringLiteral("viewport"), mnfViewport,
                         TRectF{0, 0, K.ViewportWidth, 0}, K.ViewportWidth, 0, true, &Slots);
  }

  // The order matters. The table and line box passes need all blocks placed, the child lists are
  // rebuilt once those passes have added their fragments, and centring needs the parent sizes that
  // Grow settles. Call it once per object, as it gives the result away.
  THtmlLayoutKernel Run()
  {
    for (int32_t I = 0; I < Blocks.size(); ++I) PlaceBlock(I);
    EmitDetachedTableStructure(K, Blocks);
    EmitMissingLineBoxes(K, Blocks);
    RebuildFragmentChildIndexes(K);
    Grow();
    CentreOutOfFlow();
    Slots.Ensure(0);
    THtmlNgFragment& Root = K.Fragments[0];
    // The root's cursor includes the bottom margin of the last block, while its bounds do not: a
    // last block ending at 300 with a margin of 20 gives a height of 320. The bounds win when
    // content overflows below the cursor.
    K.EstimatedContentHeight = std::max(Slots.Cursor[0], Root.Bounds.Bottom);
    Root.Bounds.Bottom = K.EstimatedContentHeight;
    Root.BorderBox = Root.ContentBox = Root.Bounds;
    Root.BlockSize = K.EstimatedContentHeight;
    // Heights are known only now, so the block size of each space is filled in from its owner's
    // final content box; a space without an owner fragment keeps its value.
    for (THtmlNgConstraintSpace& S : K.ConstraintSpaces)
      if (S.OwnerFragmentIndex >= 0 && S.OwnerFragmentIndex < K.Fragments.size())
        S.AvailableBlockSize = std::max(0.f, K.Fragments[S.OwnerFragmentIndex].ContentBox.Height());
    // K is a member, so it would be copied without the explicit move.
    return std::move(K);
  }

  // Reads the layouters and not K, so it still works after Run has moved the result out.
  THtmlKernelRunCounts Counts() const { return {Flex.Layouts(), Flex.Rectangles(), Grid.Layouts(), Grid.Rectangles()}; }

private:
  int32_t AppendSpace(int32_t AParent, int32_t AOwnerBlock, THtmlNgConstraintSpaceKind AKind, const QString& AOwnerPath,
                      const QString& AContextPath, float AInline, float AX, float AY, bool ARoot)
  {
    THtmlNgConstraintSpace S;
    S.ParentIndex = AParent;
    S.OwnerBlockIndex = AOwnerBlock;
    // The space comes before its fragment because the fragment is appended with the index of the
    // space.
    S.OwnerFragmentIndex = -1;
    S.Kind = AKind;
    S.OwnerNodePath = AOwnerPath;
    S.FormattingContextPath = AContextPath;
    S.AvailableInlineSize = AInline;
    S.OriginX = AX;
    S.OriginY = AY;
    S.IsFormattingContextRoot = ARoot;
    K.ConstraintSpaces.append(S);
    return int32_t(K.ConstraintSpaces.size() - 1);
  }

  // Opens a table from its first row, whose block supplies the margins, padding and width of the
  // whole table. The parent's cursor is not moved here; GrowTable does that once the row has been
  // placed.
  void StartTable(int32_t AIndex, const THtmlLayoutBlock& B, int32_t P, const TRectF& PC)
  {
    const QString Key = B.TableKey.trimmed();
    const float A = PC.Width() - Pos(B.MarginLeft) - Pos(B.MarginRight);
    const float W = std::max(0.f, Bounded(ResolveBlockWidth(B, A, false)));
    // Estimated from the first row alone, so this is a starting height that GrowTable raises as
    // rows end lower.
    const float H = std::max(0.f, Bounded(EstimateBlockHeight(&Tree, AIndex, B, W)));
    Slots.Ensure(P);
    const float Y = PC.Top + Slots.Cursor[P] + Pos(B.MarginTop);
    float X = PC.Left + Pos(B.MarginLeft);
    AutoMarginX(B, PC, W, X);
    const TRectF Tr{X, Y, X + W, Y + H};
    // A fresh value drops the section, the row offset and the column memo of the table before.
    Table = TCurrentTable();
    Table.Space = AppendSpace(K.Fragments[P].ConstraintSpaceIndex, AIndex, mncsTableFormattingContext, Key, B.FormattingContextPath,
                              Tr.Width(), Tr.Left, Tr.Top, true);
    Table.Wrapper = AppendKernelFragment(K, P, Table.Space, -1, Key, B.FormattingContextPath, mnfTableWrapper, Tr, Tr.Width(),
                                         Tr.Height(), true, &Slots);
    Table.Content = ContentOf(Tr, B);
    // The reference is taken after the append, since growing the list may move its elements.
    THtmlNgFragment& Wr = K.Fragments[Table.Wrapper];
    Wr.ContentBox = Table.Content;
    Wr.BlockSize = Wr.Bounds.Height();
    Table.Key = Key;
    Table.ParentFragment = P;
    Table.FirstRow = AIndex;
  }

  // Opens a section of height 0 below the rows placed so far; GrowTable stretches it. If those
  // rows end 60 below the content top, the section starts at 60.
  void StartSection(int32_t AIndex, const THtmlLayoutBlock& B)
  {
    Table.SectionKind = B.TableSectionKind;
    Table.HasSection = true;
    const QString Path = Table.Key + u'/' + QLatin1String(TableSectionTagName(B.TableSectionKind));
    const TRectF& Tc = Table.Content;
    Table.SectionSpace = AppendSpace(Table.Space, AIndex, mncsTableSectionFormattingContext, Path, Table.Key, Tc.Width(), Tc.Left,
                                     Tc.Top + Table.RowOffset, true);
    const TRectF S{Tc.Left, Tc.Top + Table.RowOffset, Tc.Right, Tc.Top + Table.RowOffset};
    Table.Section =
        AppendKernelFragment(K, Table.Wrapper, Table.SectionSpace, -1, Path, Table.Key, mnfTableSection, S, Tc.Width(), 0, true, &Slots);
  }

  // Places one block: finds the parent fragment, sizes the block, picks its position by the kind
  // of flow, appends its fragments and moves the parent's cursor. A table row swaps its parent for
  // the open section halfway through, so P, PC and PB mean something else from there on.
  void PlaceBlock(int32_t I)
  {
    // A copy, because percentages are resolved and lengths bounded in it while the caller's blocks
    // stay as they are. Values read from Blocks directly are not bounded and need Pos or Finite.
    THtmlLayoutBlock B = Blocks[I];
    const int32_t ParentBlock = Tree.Parents[I];
    int32_t P = 0;
    if (ParentBlock >= 0) {
      const int32_t F = K.BlockToFragmentIndexes[ParentBlock];
      if (F >= 0 && F < K.Fragments.size()) P = F;
    }
    // Also a copy: fragments are appended further down, which could leave a reference into the
    // list dangling.
    TRectF PC = K.Fragments[P].ContentBox;
    ResolveBlockPaddingPercents(B, std::max(0.f, PC.Width()));
    BoundBoxFields(B);
    int32_t PB = K.Fragments[P].BlockIndex;
    bool ParentIsFlex = PB >= 0 && PB < Blocks.size() && Blocks[PB].IsFlexContainer;
    bool ParentIsGrid = PB >= 0 && PB < Blocks.size() && Blocks[PB].IsGridContainer;
    // A row with a blank key, out of the flow, or directly inside a flex or grid container is
    // placed as an ordinary box without wrapper or section.
    const bool TableMode = B.Kind == mlbTableRow && !B.TableKey.trimmed().isEmpty() && FragmentFlowKindOfBlock(B) == mnffInFlow &&
                           !ParentIsFlex && !ParentIsGrid;
    if (TableMode) {
      // A row continues the open table only with the same key and the same parent fragment, so
      // equal keys under two parents make two tables.
      const bool NewTable = Table.Wrapper < 0 || Table.Wrapper >= K.Fragments.size() ||
                            B.TableKey.trimmed().compare(Table.Key, Qt::CaseInsensitive) != 0 || P != Table.ParentFragment;
      if (NewTable) StartTable(I, B, P, PC);
      // A change of kind always opens a new section: rows of kinds body, foot and body again give
      // three.
      if (!Table.HasSection || Table.Section < 0 || Table.SectionKind != B.TableSectionKind) StartSection(I, B);
      P = Table.Section;
      PC = K.Fragments[P].ContentBox;
      PB = -1;
      ParentIsFlex = ParentIsGrid = false;
    }
    // A row's margins were already taken off when the wrapper was sized, so they are not taken off
    // twice.
    float A = TableMode ? PC.Width() : PC.Width() - Pos(B.MarginLeft) - Pos(B.MarginRight);
    // A positioned box with no positioned box around it takes its percentages of the viewport:
    // the sides of the elements around it (the body's margins) bound the flow, not it.
    if (P == 0 && B.PositionKind == mpAbsolute && B.WidthPercent > 0 && (B.HasPositionLeft || B.HasPositionRight))
      A = PC.Width() - Pos(B.MarginLeft - B.FoldedInsetLeft) - Pos(B.MarginRight - B.FoldedInsetRight);
    const bool Shrink = ParentIsFlex && Blocks[PB].FlexDirection == mfdRow && !HasExplicitWidth(B);
    // A row fills its table's content box: it carries the table's width, which the wrapper has
    // resolved already, and a percentage taken of the table again would shrink it once more.
    float W = TableMode && A > 0 ? A : ResolveBlockWidth(B, A, Shrink, true);
    float H = EstimateBlockHeight(&Tree, I, B, W);
    const bool OutOfFlow = FragmentFlowKindOfBlock(B) != mnffInFlow;
    const bool FcRoot = B.EstablishesFormattingContext || P == 0;
    int32_t S = K.Fragments[P].ConstraintSpaceIndex;
    // A block in normal flow without a formatting context of its own shares its parent's space.
    // Everything directly in the viewport gets its own.
    if (OutOfFlow || FcRoot)
      S = AppendSpace(K.Fragments[P].ConstraintSpaceIndex, I, ConstraintSpaceKindOfBlock(B), B.SourceNodePath, B.FormattingContextPath,
                      std::max(0.f, A), PC.Left, PC.Top, FcRoot);
    Slots.Ensure(P);
    float X = 0, Y = 0;
    int32_t Line = 0;
    TRectF LineBox{PC.Left, PC.Top, PC.Right, PC.Top};
    const bool FlexItem = ParentIsFlex && !OutOfFlow;
    const bool GridItem = !FlexItem && ParentIsGrid && !OutOfFlow;
    if (FlexItem) {
      THtmlFlexPlacement Pl;
      if (Flex.Place(PB, I, PC, Pl)) {
        W = Pl.Width;
        H = Pl.Height;
        X = Pl.X;
        Y = Pl.Y;
      }
      Line = Pl.Line;
      LineBox = Pl.LineBox;
    } else if (GridItem) {
      Grid.Place(PB, I, PC, W, H, X, Y);
    } else if (OutOfFlow) {
      // The first rule that applies wins: centring, then the left inset, then the right inset for
      // absolute boxes, then a right float, then the left margin. Centring is provisional, because
      // the parent may still grow; CentreOutOfFlow repeats it at the end.
      if (B.PositionCenterX) X = PC.Left + (PC.Width() - W) * 0.5f;
      else if (B.HasPositionLeft) X = PC.Left + Finite(B.PositionLeftPx);
      // The right inset is taken from the positioned box's padding edge, as in CSS.
      else if (B.HasPositionRight && B.PositionKind == mpAbsolute)
        X = PC.Right + (PB >= 0 ? Pos(Blocks[PB].PaddingRight) : 0.f) - Finite(B.PositionRightPx) - Pos(B.MarginRight - B.FoldedInsetRight) - W;
      else if (B.FloatKind == mfRight) X = PC.Right - Pos(B.MarginRight) - W;
      else X = PC.Left + Pos(B.MarginLeft);
      if (B.PositionCenterY) Y = PC.Top + (PC.Height() - H) * 0.5f;
      else if (B.HasPositionTop) Y = PC.Top + Finite(B.PositionTopPx);
      else {
        // A positioned box's static place is after the block before it and its own margin,
        // not after the body's side folded into that margin.
        const int32_t Prev = Slots.LastChild[P];
        // Limited by the bottom margin that really went into the cursor. With the cursor at 124, a
        // previous bottom margin of 24 of which 8 is folded, and a top margin of 10, Y is 124 - 8
        // + 10 = 126 below the content top.
        const float Folded = B.PositionKind == mpAbsolute && Prev >= 0 && Prev < Blocks.size()
                                 ? std::min(Pos(Blocks[Prev].FoldedMarginBottom), Slots.LastBottomMargin[P])
                                 : 0.f;
        Y = PC.Top + Slots.Cursor[P] - Folded + Pos(B.MarginTop);
      }
    } else if (TableMode) {
      X = PC.Left;
      Y = PC.Top + Slots.Cursor[P];
    } else {
      float Mt = Pos(B.MarginTop);
      // The previous bottom margin is already in the cursor, so only the excess is added: 16
      // before and 20 now adds 4, while 16 before and 10 now adds 0. The larger margin is what
      // remains.
      if (ShouldCollapseParagraphMargins(Blocks, Slots.LastChild[P], I)) Mt = std::max(0.f, Mt - Slots.LastBottomMargin[P]);
      Y = PC.Top + Slots.Cursor[P] + Mt;
      X = PC.Left + Pos(B.MarginLeft);
      // Auto margins come first. Otherwise a presentation table with some width set follows its
      // text alignment, and one without any width stays at the left margin.
      if (!AutoMarginX(B, PC, W, X) && B.TableIsPresentation && (B.Kind == mlbTableRow || B.Kind == mlbContainer) &&
          (B.WidthPx > 0 || B.WidthPercent > 0 || B.MinWidthPx > 0 || B.MinWidthPercent > 0 || B.MaxWidthPx > 0 || B.MaxWidthPercent > 0)) {
        if (B.TextAlign == mtaCenter) X = PC.Left + std::max(0.f, (PC.Width() - W) * 0.5f);
        else if (B.TextAlign == mtaRight) X = PC.Right - Pos(B.MarginRight) - W;
      }
    }
    // Done after every branch has had its say, so values from the layouters are bounded too before
    // they enter a rectangle.
    X = Bounded(X);
    Y = Bounded(Y);
    W = std::max(0.f, Bounded(W));
    H = std::max(0.f, Bounded(H));
    const TRectF Bx{X, Y, X + W, Y + H};
    int32_t F = P;
    // A flex item hangs under a line fragment and an item fragment, a grid item under an item
    // fragment alone. The item fragment shares the block's rectangle and has no block index, so
    // the block itself is still found only once.
    if (FlexItem) {
      const THtmlLayoutBlock& Container = Blocks[PB];
      const int32_t Lf = EnsureFlexLineFragment(K, FlexLines, &Container, PB, P, Line, LineBox);
      F = AppendKernelFragment(K, Lf, K.Fragments[P].ConstraintSpaceIndex, -1,
                               B.SourceNodePath + QStringLiteral("/flex-item[%1-%2]").arg(std::max(0, Line)).arg(std::max(0, Tree.Ordinals[I])),
                               Container.FormattingContextPath, mnfFlexItem, Bx, W, H, false, &Slots);
    } else if (GridItem) {
      F = AppendKernelFragment(K, P, K.Fragments[P].ConstraintSpaceIndex, -1,
                               B.SourceNodePath + QStringLiteral("/grid-item[%1]").arg(std::max(0, Tree.Ordinals[I])),
                               Blocks[PB].FormattingContextPath, mnfGridItem, Bx, W, H, false, &Slots);
    }
    Slots.Ensure(int32_t(K.Fragments.size()) - 1);
    const int32_t N = AppendKernelFragment(K, F, S, I, B.SourceNodePath, B.FormattingContextPath, FragmentKindOfBlock(B), Bx, W, H, FcRoot,
                                           &Slots);
    THtmlNgFragment& Nf = K.Fragments[N];
    Nf.FlowKind = FragmentFlowKindOfBlock(B);
    Nf.ContentBox = ContentOf(Bx, B);
    Nf.IsOutOfFlow = OutOfFlow;
    // Set before any child is placed, since children find their parent through it. It names the
    // block's own fragment, not the item fragment around it.
    K.BlockToFragmentIndexes[I] = N;
    if (IsInlineFormattingBlock(B)) EmitBlockLineBoxes(K, Blocks, I, N);
    if (TableMode) EmitTableRowCells(K, Blocks, I, N, Table.FirstRow, Table.Content, &Table.Columns);
    Slots.Ensure(int32_t(K.Fragments.size()) - 1);
    // A float or positioned box leaves the cursor and the margin memory alone, so the next block
    // flows as if it were not there.
    if (OutOfFlow) return;
    const float Bottom = K.Fragments[N].Bounds.Bottom;
    if (TableMode) {
      Slots.Cursor[P] = std::max(Slots.Cursor[P], Bottom - PC.Top);
    } else {
      Slots.Cursor[P] = std::max(Slots.Cursor[P], Bottom - PC.Top + Pos(B.MarginBottom));
      // Blocks in flex and grid containers leave no margin behind to collapse with.
      if (!ParentIsFlex && !ParentIsGrid) {
        Slots.LastBottomMargin[P] = Pos(B.MarginBottom);
        Slots.LastChild[P] = I;
      }
    }
    if (TableMode && Table.Wrapper >= 0) GrowTable(B, Bottom);
  }

  // Called after each row. Stretches section and wrapper down to the row's bottom and moves the
  // parent's cursor past the table; it only ever raises values, so a row ending higher changes
  // nothing.
  void GrowTable(const THtmlLayoutBlock& B, float ABottom)
  {
    Table.RowOffset = std::max(Table.RowOffset, ABottom - Table.Content.Top);
    THtmlNgFragment& Sec = K.Fragments[Table.Section];
    if (ABottom > Sec.Bounds.Bottom) {
      Sec.Bounds.Bottom = Sec.ContentBox.Bottom = ABottom;
      Sec.BlockSize = Sec.Bounds.Height();
    }
    THtmlNgFragment& Wr = K.Fragments[Table.Wrapper];
    if (ABottom > Wr.ContentBox.Bottom) {
      Wr.ContentBox.Bottom = ABottom;
      Wr.Bounds.Bottom = ABottom + Pos(B.PaddingBottom + B.BorderWidth);
      Wr.BorderBox = Wr.Bounds;
      Wr.BlockSize = Wr.Bounds.Height();
    }
    const int32_t Tp = Table.ParentFragment;
    Slots.Ensure(Tp);
    // The cursor is set anew from the wrapper's bottom after every row, so the table's bottom
    // margin counts once and not once per row.
    Slots.Cursor[Tp] = std::max(Slots.Cursor[Tp], Wr.Bounds.Bottom - K.Fragments[Tp].ContentBox.Top + Pos(B.MarginBottom));
  }

  // Runs from the last fragment to the first and relies on parents standing before their children.
  // A child ending at 250 in a parent ending at 200 raises the parent to 250, and the parent,
  // visited later, passes that on.
  void Grow()
  {
    for (auto Kx = int32_t(K.Fragments.size()) - 1; Kx >= 1; --Kx) {
      const THtmlNgFragment& C = K.Fragments[Kx];
      const int32_t Q = C.ParentIndex;
      // An out-of-flow box does not stretch its parent, but its own children still stretch it.
      if (Q < 0 || Q >= K.Fragments.size() || C.IsOutOfFlow) continue;
      const TRectF Cb = C.Bounds;
      THtmlNgFragment& P = K.Fragments[Q];
      P.ContentBox.Right = std::max(P.ContentBox.Right, Cb.Right);
      P.Bounds.Right = std::max(P.Bounds.Right, Cb.Right);
      P.ContentBox.Bottom = std::max(P.ContentBox.Bottom, Cb.Bottom);
      P.Bounds.Bottom = std::max(P.Bounds.Bottom, Cb.Bottom);
      P.BlockSize = std::max(P.BlockSize, P.Bounds.Height());
    }
  }

  // Goes forward so that a centred box inside another centred one is measured against a parent
  // that has already moved.
  void CentreOutOfFlow()
  {
    for (int32_t Kx = 1; Kx < K.Fragments.size(); ++Kx) {
      const THtmlNgFragment& F = K.Fragments[Kx];
      if (!F.IsOutOfFlow || F.BlockIndex < 0 || F.BlockIndex >= Blocks.size()) continue;
      const THtmlLayoutBlock& B = Blocks[F.BlockIndex];
      if (!B.PositionCenterX && !B.PositionCenterY) continue;
      if (F.ParentIndex < 0 || F.ParentIndex >= K.Fragments.size()) continue;
      const TRectF R = K.Fragments[F.ParentIndex].ContentBox;
      // In a parent from 0 to 600, a box 200 wide at 150 belongs at 200, so it moves by 50
      // together with everything under it.
      const float Dx = B.PositionCenterX ? R.Left + (R.Width() - F.Bounds.Width()) * 0.5f - F.Bounds.Left : 0.f;
      const float Dy = B.PositionCenterY ? R.Top + (R.Height() - F.Bounds.Height()) * 0.5f - F.Bounds.Top : 0.f;
      TranslateFragmentSubtree(K, Kx, Dx, Dy);
      THtmlNgFragment& G = K.Fragments[Kx];
      G.FragmentOffsetX = G.Bounds.Left - R.Left;
      G.FragmentOffsetY = G.Bounds.Top - R.Top;
    }
  }

  // A reference: the caller's list has to outlive the run.
  const QList<THtmlLayoutBlock>& Blocks;
  // Declared before Flex and Grid because both are built from it, and members are initialised in
  // the order of declaration.
  THtmlKernelBlockTree Tree;
  THtmlFlexLayouter Flex;
  THtmlGridLayouter Grid;
  QList<QList<int32_t>> FlexLines;
  THtmlLayoutKernel K;
  THtmlKernelFlowSlots Slots;
  TCurrentTable Table;
};

TFvJsonValue Num(float AValue)
{
  // Two decimals keep the output stable across compilers; whole numbers stay whole.
  const double R = std::round(double(Finite(AValue)) * 100) / 100;
  // 3.14159 is written as 3.14, and 12.004 rounds to 12 and is written as an integer. The limit
  // keeps the cast to int64_t in range.
  return R == std::floor(R) && std::fabs(R) < 1e15 ? TFvJsonValue::Number(int64_t(R)) : TFvJsonValue::Number(R);
}

}  // namespace

THtmlLayoutKernel RunLayoutKernel(const QList<THtmlLayoutBlock>& ABlocks, float AViewportWidth, THtmlKernelRunCounts* ACounts)
{
  TKernelRun Runner(ABlocks, AViewportWidth);
  THtmlLayoutKernel K = Runner.Run();
  // Read after Run, because the counts build up during the layout.
  if (ACounts) *ACounts = Runner.Counts();
  return K;
}

THtmlLayoutKernel BuildHtmlLayoutKernel(const QList<THtmlLayoutBlock>& ABlocks, float AViewportWidth)
{
  return RunLayoutKernel(ABlocks, AViewportWidth);
}

QByteArray HtmlLayoutKernelJson(const THtmlLayoutKernel& AKernel, const QList<QString>& AIds)
{
  TFvJsonValue Root = TFvJsonValue::Object();
  Root.Add(QStringLiteral("viewportWidth"), Num(AKernel.ViewportWidth));
  Root.Add(QStringLiteral("height"), Num(AKernel.EstimatedContentHeight));
  TFvJsonValue Spaces = TFvJsonValue::Array();
  // Spaces and fragments are written in list order, so the parent, fragment and space numbers are
  // positions in these arrays.
  for (const THtmlNgConstraintSpace& S : AKernel.ConstraintSpaces) {
    TFvJsonValue O = TFvJsonValue::Object();
    O.Add(QStringLiteral("kind"), TFvJsonValue::String(QString::fromLatin1(HtmlNgConstraintSpaceKindName(S.Kind))));
    O.Add(QStringLiteral("parent"), TFvJsonValue::Number(int64_t(S.ParentIndex)));
    O.Add(QStringLiteral("block"), TFvJsonValue::Number(int64_t(S.OwnerBlockIndex)));
    O.Add(QStringLiteral("fragment"), TFvJsonValue::Number(int64_t(S.OwnerFragmentIndex)));
    O.Add(QStringLiteral("path"), TFvJsonValue::String(S.OwnerNodePath));
    O.Add(QStringLiteral("x"), Num(S.OriginX));
    O.Add(QStringLiteral("y"), Num(S.OriginY));
    O.Add(QStringLiteral("inlineSize"), Num(S.AvailableInlineSize));
    O.Add(QStringLiteral("blockSize"), Num(S.AvailableBlockSize));
    O.Add(QStringLiteral("root"), TFvJsonValue::Bool(S.IsFormattingContextRoot));
    Spaces.Append(std::move(O));
  }
  Root.Add(QStringLiteral("spaces"), std::move(Spaces));
  TFvJsonValue Fragments = TFvJsonValue::Array();
  for (const THtmlNgFragment& F : AKernel.Fragments) {
    TFvJsonValue O = TFvJsonValue::Object();
    O.Add(QStringLiteral("kind"), TFvJsonValue::String(QString::fromLatin1(HtmlNgFragmentKindName(F.Kind))));
    // Viewport, item and other fragments without a block have index -1 and get an empty id.
    const QString Id = F.BlockIndex >= 0 && F.BlockIndex < AIds.size() ? AIds[F.BlockIndex] : QString();
    O.Add(QStringLiteral("id"), TFvJsonValue::String(Id));
    O.Add(QStringLiteral("x"), Num(F.BorderBox.Left));
    O.Add(QStringLiteral("y"), Num(F.BorderBox.Top));
    O.Add(QStringLiteral("w"), Num(F.BorderBox.Width()));
    O.Add(QStringLiteral("h"), Num(F.BorderBox.Height()));
    O.Add(QStringLiteral("parent"), TFvJsonValue::Number(int64_t(F.ParentIndex)));
    O.Add(QStringLiteral("block"), TFvJsonValue::Number(int64_t(F.BlockIndex)));
    O.Add(QStringLiteral("space"), TFvJsonValue::Number(int64_t(F.ConstraintSpaceIndex)));
    O.Add(QStringLiteral("path"), TFvJsonValue::String(F.SourceNodePath));
    Fragments.Append(std::move(O));
  }
  Root.Add(QStringLiteral("fragments"), std::move(Fragments));
  return FvJsonWrite(Root, TFvJsonWriteOptions{1, false});
}

// Matches by node path, so AHtml must give the same paths as the text the blocks came from; a path
// not found gives an empty id.
QList<QString> HtmlLayoutBlockIds(const QString& AHtml, const QList<THtmlLayoutBlock>& ABlocks)
{
  QHash<QString, QString> IdByPath;
  const std::unique_ptr<THtmlNode> Root = ParseHtmlTree(AHtml);
  // An explicit stack, so deeply nested markup does not use up the call stack in this walk.
  std::vector<const THtmlNode*> Stack{Root.get()};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->Kind == hnElement)
      if (const THtmlAttribute* Id = N->FindAttribute(u"id"); Id && !Id->Value.isEmpty()) IdByPath.insert(NodePath(N), Id->Value);
    for (const auto& C : N->Children) Stack.push_back(C.get());
  }
  QList<QString> Ids;
  Ids.reserve(ABlocks.size());
  // A pseudo-element's box goes by its element's id with the pseudo-element after it.
  for (const THtmlLayoutBlock& B : ABlocks) {
    const qsizetype Pseudo = B.SourceNodePath.indexOf(QLatin1String("::"));
    if (Pseudo < 0) {
      Ids.append(IdByPath.value(B.SourceNodePath));
      continue;
    }
    const QString Id = IdByPath.value(B.SourceNodePath.left(Pseudo));
    // For an element with id note, a path ending in ::before gives note::before; without an id the
    // result stays empty.
    Ids.append(Id.isEmpty() ? Id : Id + B.SourceNodePath.mid(Pseudo));
  }
  return Ids;
}
