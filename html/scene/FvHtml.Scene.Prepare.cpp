#include "html/scene/FvHtml.Scene.Prepare.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/kernel/FvHtml.Kernel.BlockSizing.h"
#include "html/kernel/FvHtml.Kernel.CellRender.h"
#include "html/kernel/FvHtml.Kernel.PreparedCell.h"
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/kernel/FvHtml.Kernel.Flex.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.CellHeuristics.h"
#include "html/scene/FvHtml.Scene.FloatBands.h"
#include "html/scene/FvHtml.Scene.FloatSearch.h"
#include "html/scene/FvHtml.Scene.GridShifts.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Offsets.h"
#include "html/scene/FvHtml.Scene.Placement.h"
#include "html/scene/FvHtml.Scene.TableItems.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

namespace {

thread_local THtmlSceneCancelQuery TThreadSceneCancel;

const QString kLogCategory = QStringLiteral("MAILHTML");

float Finite(float AValue) { return std::isfinite(AValue) ? std::clamp(AValue, -1.0e7f, 1.0e7f) : 0.0f; }

bool IsFloated(const THtmlLayoutBlock& B) { return B.FloatKind == mfLeft || B.FloatKind == mfRight; }

void AppendSceneItem(QList<THtmlPaintItem>& AItems, THtmlPaintItem AItem)
{
  AItem.PaintOrder = int32_t(AItems.size());
  AItems.append(std::move(AItem));
}

const char* BoolText(bool A) { return A ? "True" : "False"; }

struct TDeferred {
  THtmlPaintItem Item;
  THtmlLayoutBlock Block;
};

// A plain container without top padding or border lets the leading margin of its nested scene
// collapse with its own; the nested content is then drawn that much higher.
void ApplyNestedLeadingMarginCollapse(THtmlLayoutBlock& B, float AWidth, const IHtmlSceneViewport* AViewport)
{
  if (B.Kind != mlbContainer || B.TableIsPresentation || B.IsFlexContainer || B.IsGridContainer) return;
  if (B.FloatKind == mfLeft || B.FloatKind == mfRight || B.PositionKind == mpAbsolute || B.OverflowHidden) return;
  if (B.PaddingTop > 0.01f) return;
  if (B.BorderWidth > 0.01f && (B.BorderEdges.IsEmpty() || B.BorderEdges.Has(hbeTop))) return;
  const QString H = BuildBlockNestedHtml(B);
  if (H.trimmed().isEmpty()) return;
  const float Chrome = B.PaddingLeft + B.PaddingRight + 2 * B.BorderWidth;
  float A = std::max(24.0f, AWidth - B.MarginLeft - B.MarginRight - Chrome);
  if (B.MaxWidthPx > 0) A = std::min(A, std::max(24.0f, B.MaxWidthPx - Chrome));
  const THtmlSceneCacheEntry S = ResolveNestedScene(H, A, AViewport);
  if (!S.HasLeadingCollapsibleMargin) return;
  B.MarginTop = CollapseMargins(B.MarginTop, S.LeadingCollapsibleMargin);
  B.NestedLeadingMarginAdjustment = -S.LeadingCollapsibleMargin;
}

// Hostile numbers (NaN, infinities, values beyond any page) in the copied block's geometry
// become finite here, so that every rectangle the builders and offsets make stays finite.
void SanitizeBlockGeometry(THtmlLayoutBlock& B)
{
  for (float* V : {&B.MarginTop, &B.MarginBottom, &B.MarginLeft, &B.MarginRight, &B.PaddingLeft, &B.PaddingTop,
                   &B.PaddingRight, &B.PaddingBottom, &B.BorderWidth, &B.WidthPx, &B.MinWidthPx, &B.MaxWidthPx,
                   &B.HeightPx, &B.MinHeightPx, &B.MaxHeightPx, &B.WidthPercent, &B.MinWidthPercent,
                   &B.MaxWidthPercent, &B.LineHeight, &B.TextIndent, &B.FontSize, &B.PositionLeftPx, &B.PositionTopPx,
                   &B.PositionRightPx, &B.PositionBottomPx, &B.MetaWidth, &B.MetaHeight, &B.ListContentInset,
                   &B.NestedLeadingMarginAdjustment, &B.BorderRadius, &B.LeadingFlowMargin})
    *V = Finite(*V);
  for (float& V : B.BorderSideWidths) V = Finite(V);
}

bool HasItem(const THtmlPaintItem& AItem) { return !AItem.TextTokens.empty() || AItem.Rect.height() > 0; }

bool EnclosesPath(const QString& AOuter, const QString& AInner)
{
  return !AOuter.isEmpty() && AInner.size() > AOuter.size() && AInner[AOuter.size()] == u'/' && AInner.startsWith(AOuter);
}

// A container without nested HTML whose next blocks lie inside its element is a box around
// them: its item is drawn first and grows to hold them. Returns the index past them, or -1.
int BoxedBlocksEnd(const QList<THtmlLayoutBlock>& ABlocks, int AIndex)
{
  const THtmlLayoutBlock& B = ABlocks[AIndex];
  if (B.Kind != mlbContainer || !B.NestedHtml.trimmed().isEmpty() || IsFloated(B) || B.PositionKind == mpAbsolute) return -1;
  // A flex or grid box is one as well: the kernel places the blocks inside it.
  // A block of loose text has no element of its own: its parent's tells where it lies.
  auto inside = [&](const THtmlLayoutBlock& X) {
    if (!X.SourceNodePath.isEmpty()) return EnclosesPath(B.SourceNodePath, X.SourceNodePath);
    return !B.SourceNodePath.isEmpty() && (X.ParentNodePath == B.SourceNodePath || EnclosesPath(B.SourceNodePath, X.ParentNodePath));
  };
  int End = AIndex + 1;
  while (End < ABlocks.size() && inside(ABlocks[End])) ++End;
  return End > AIndex + 1 ? End : -1;
}

float BoxTopChrome(const THtmlLayoutBlock& B)
{
  const bool Edge = B.BorderEdges.IsEmpty() || B.BorderEdges.Has(hbeTop);
  return std::max(0.0f, B.PaddingTop) + (Edge ? std::max(0.0f, B.BorderWidth) : 0.0f);
}

float BoxBottomChrome(const THtmlLayoutBlock& B)
{
  const bool Edge = B.BorderEdges.IsEmpty() || B.BorderEdges.Has(hbeBottom);
  return std::max(0.0f, B.PaddingBottom) + (Edge ? std::max(0.0f, B.BorderWidth) : 0.0f);
}

struct TOpenBox {
  THtmlLayoutBlock Block;
  int End = 0;                  // blocks before this index lie inside
  qsizetype FirstItem = 0;      // its items in the output
  qsizetype LastItem = 0;
  float Top = 0;
  float Dy = 0;                 // its relative offset
  float FlowTop = 0;            // its border box's top in this flow, before any offset
  bool Arranged = false;        // flex or grid: the kernel places the blocks inside
  int BlockIndex = -1;
  float KernelTop = 0;
  float ContentBottom = 0;
  bool TopFromContent = false;  // no top chrome: the first item inside sets the top
  // A clipping box narrowed beside floats (or inside one that was): how far the blocks inside
  // move right and how much narrower they are than the kernel laid them out.
  float NarrowDx = 0, NarrowShrink = 0;
  // A grid's items hold blocks the kernel stacks by estimated heights; the scene's own lines
  // move those below them and the rows below the item.
  struct TGridItem {
    float KernelTop = 0, KernelBottom = 0, Bottom = 0;
  };
  std::vector<TGridItem> GridItems;
  THtmlGridShifts GridShifts;        // of the items up to GridItemsShifted
  std::size_t GridItemsShifted = 0;
  QString ItemPath;                          // the item the blocks now walked lie in
  float ItemShift = 0, ItemDrift = 0;        // the item's move, and its blocks' below the last
  std::vector<std::pair<QString, bool>> ItemBlocks;  // the item's open blocks: path, a grid
  // The last leaf block of the item's own flow: its parent, kernel bottom and bottom margin. The
  // kernel stacks siblings with both margins; their margins collapse in CSS.
  struct TFlowSibling {
    QString Parent;
    float KernelBottom = 0, MarginBottom = 0;
  };
  std::optional<TFlowSibling> ItemPrevious;
  std::vector<std::pair<QString, float>> InnerArranged;  // plain grid or flex boxes inside: path, bottom margin
  // A wrapping flex row: the kernel's line being walked (its fragment), how far the lines
  // before it moved from the kernel's estimates, and how far down its blocks reach (both in
  // the kernel's coordinates, before that move).
  int32_t FlexLine = -1;
  float FlexShift = 0, FlexLineBottom = 0, FlexLineKernelBottom = 0;
  // A flex column: the item being walked (its fragment), how far the items before it moved from
  // the kernel's estimated heights, and its own measured and estimated bottoms (kernel's
  // coordinates, before that move).
  int32_t ColumnItem = -1;
  float ColumnShift = 0, ColumnItemBottom = 0, ColumnItemKernelBottom = 0;
};

// A relatively positioned box folded into its blocks: where its border box ends in the flow.
struct TFoldedBox {
  int Start = 0, End = 0;
  float Bottom = 0;
  bool Closed = false;
};

// The folded positioned boxes' blocks paint in their layer, over the box's colour, which goes
// in just before them; their geometry stays as the flow placed it. Each box visits only the
// items of its own blocks, and the colours go in with one pass, so many boxes stay linear.
void LiftFoldedBoxes(QList<THtmlPaintItem>& AItems, const QList<THtmlLayoutBlock>& ABlocks, const std::vector<TFoldedBox>& ABoxes)
{
  const auto floated = [](const THtmlPaintItem& AItem) { return AItem.FloatKind == mfLeft || AItem.FloatKind == mfRight; };
  std::vector<std::pair<int32_t, qsizetype>> byBlock;
  byBlock.reserve(size_t(AItems.size()));
  for (qsizetype K = 0; K < AItems.size(); ++K)
    if (AItems[K].SourceBlockIndex >= 0) byBlock.push_back({AItems[K].SourceBlockIndex, K});
  std::sort(byBlock.begin(), byBlock.end());
  // Items of a box around this one are lifted already; this box takes them on.
  std::vector<char> lifted(size_t(AItems.size()), 0);
  std::vector<std::pair<qsizetype, THtmlPaintItem>> fills;  // in the order boxes come, before the item
  bool moved = false;
  std::vector<qsizetype> at;
  for (const TFoldedBox& F : ABoxes) {
    const THtmlLayoutBlock& B = ABlocks[F.Start];
    at.clear();
    QRectF box;
    auto it = std::lower_bound(byBlock.begin(), byBlock.end(), std::pair<int32_t, qsizetype>{F.Start, -1});
    for (; it != byBlock.end() && it->first < F.End; ++it) {
      const qsizetype K = it->second;
      THtmlPaintItem& It = AItems[K];
      if (It.PositionKind != mpStatic && !lifted[size_t(K)]) continue;
      It.PositionKind = mpRelative;
      It.ZIndex = B.FoldedBoxZIndex;
      lifted[size_t(K)] = 1;
      at.push_back(K);
      // A float inside paints in the box's layer too, but it does not size the box.
      if (!floated(It)) box = box.isNull() ? It.Rect : box.united(It.Rect);
    }
    if (at.empty()) continue;
    std::sort(at.begin(), at.end());
    // In the one layer its floats still paint over its in-flow blocks, as they did below it.
    const auto floats = std::count_if(at.begin(), at.end(), [&](qsizetype K) { return floated(AItems[K]); });
    if (floats > 0 && floats < qsizetype(at.size())) {
      QList<THtmlPaintItem> order;
      order.reserve(qsizetype(at.size()));
      for (const qsizetype K : at)
        if (!floated(AItems[K])) order.append(AItems[K]);
      for (const qsizetype K : at)
        if (floated(AItems[K])) order.append(AItems[K]);
      for (qsizetype N = 0; N < qsizetype(at.size()); ++N) AItems[at[size_t(N)]] = std::move(order[N]);
      moved = true;
    }
    if (box.isNull() || B.FoldedBoxColor == 0) continue;
    box.setTop(box.top() - B.FoldedBoxTopInset);
    box.setLeft(box.left() - B.FoldedBoxLeftInset);
    box.setRight(box.right() + B.FoldedBoxRightInset);
    if (F.Closed && std::isfinite(F.Bottom)) box.setBottom(std::max(box.bottom(), qreal(F.Bottom)));
    THtmlPaintItem Fill;
    Fill.Kind = mpiText;
    Fill.Rect = box;
    Fill.FillColor = B.FoldedBoxColor;
    Fill.PositionKind = mpRelative;
    Fill.ZIndex = B.FoldedBoxZIndex;
    fills.push_back({at.front(), std::move(Fill)});
    moved = true;
  }
  if (!fills.empty()) {
    std::stable_sort(fills.begin(), fills.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    QList<THtmlPaintItem> merged;
    merged.reserve(AItems.size() + qsizetype(fills.size()));
    std::size_t next = 0;
    for (qsizetype K = 0; K < AItems.size(); ++K) {
      for (; next < fills.size() && fills[next].first == K; ++next) merged.append(std::move(fills[next].second));
      merged.append(std::move(AItems[K]));
    }
    AItems = std::move(merged);
  }
  if (moved)
    for (qsizetype K = 0; K < AItems.size(); ++K) AItems[K].PaintOrder = int32_t(K);
}

// The boxes around an item move it with their relative offsets; their opacity, filters and
// transforms reach it through the paint layers, which group it under them.
void ApplyBoxOffsets(THtmlPaintItem& AItem, const std::vector<TOpenBox>& ABoxes)
{
  for (const TOpenBox& O : ABoxes)
    if (O.Block.PositionKind == mpRelative) ApplyRelativeOffset(AItem, O.Block);
}

}  // namespace

void InitBlockFlowContext(THtmlBlockFlowContext& AContext) { AContext = THtmlBlockFlowContext(); }

THtmlSceneCancelScope::THtmlSceneCancelScope(THtmlSceneCancelQuery AQuery)
    : FPrevious(std::exchange(TThreadSceneCancel, std::move(AQuery)))
{
}

THtmlSceneCancelScope::~THtmlSceneCancelScope() { TThreadSceneCancel = std::move(FPrevious); }

void CheckSceneCancelled()
{
  if (TThreadSceneCancel && TThreadSceneCancel())
    throw EHtmlSceneCancelled(QStringLiteral("HTML scene preparation cancelled."));
}

float CollapseMargins(float A, float B)
{
  if (A >= 0 && B >= 0) return std::max(A, B);
  if (A <= 0 && B <= 0) return std::min(A, B);
  return A + B;
}

namespace {

// Floats met inside one paragraph stand before it, at most this many; and the runs laid out to
// find their lines are bounded over a scene.
constexpr int kAnchorLookahead = 64;
constexpr qsizetype kAnchorRunBudget = 200000;

// Only these collapse away; a no-break space makes a line (QString::trimmed would drop it too).
bool IsCollapsibleSpaceOnly(const QString& AText)
{
  for (const QChar c : AText)
    if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f') return false;
  return true;
}

}  // namespace

bool IsEmptyCollapsibleBlock(const THtmlLayoutBlock& B)
{
  if (!(B.Kind <= mlbListItem || B.Kind == mlbContainer)) return false;
  // A flex or grid box places the blocks that follow it.
  if (B.IsFlexContainer || B.IsGridContainer) return false;
  // Clearance moves an empty block below the floats; it still takes no room of its own.
  if (!CollapsesThroughWhenEmpty(B) || B.PositionKind != mpStatic) return false;
  if (!B.MetaText.trimmed().isEmpty() || !B.NestedHtml.trimmed().isEmpty() || !B.Cells.isEmpty()) return false;
  if (B.HeightPx > 0 || B.MinHeightPx > 0 || B.PaddingLeft > 0 || B.PaddingRight > 0) return false;
  // A box kept for its max-height bounds the blocks inside it.
  if (B.Kind == mlbContainer && B.HasMaxHeightPx && B.MaxHeightPx > 0) return false;
  if (B.BackgroundColor != 0 || !B.BackgroundImageUrl.trimmed().isEmpty() || B.HasLinearGradient || B.HasShadow)
    return false;
  for (const THtmlLayoutRun& R : B.Runs) {
    if (R.Kind != mlrText || R.IsStructuralBreak || R.IsTabStop || R.IsEditorPlaceholder) return false;
    if (!IsCollapsibleSpaceOnly(R.Text)) return false;
    if (R.PreserveWhitespace && R.SourceTextLength > 0 && !R.Text.isEmpty()) return false;
  }
  return true;
}

QRectF FloatMarginBox(const THtmlLayoutBlock& B, const QRectF& ABorderBox)
{
  // Its side margins less the sides of the boxes around it folded into them.
  const float Left = std::max(0.0f, B.MarginLeft - B.FoldedInsetLeft), Right = std::max(0.0f, B.MarginRight - B.FoldedInsetRight);
  return ABorderBox.adjusted(-Left, -std::max(0.0f, B.MarginTop), Right, std::max(0.0f, B.MarginBottom));
}

void UpdateFloatBand(THtmlBlockFlowContext& C)
{
  if (C.LeftFloatRects.empty() && C.RightFloatRects.empty()) {
    C.FloatBandTop = -1;
    C.FloatBandBottom = -1;
    return;
  }
  bool First = true;
  for (const auto* List : {&C.LeftFloatRects, &C.RightFloatRects})
    for (const QRectF& R : *List) {
      if (First) {
        C.FloatBandTop = float(R.top());
        C.FloatBandBottom = float(R.bottom());
        First = false;
      } else {
        C.FloatBandTop = std::min(C.FloatBandTop, float(R.top()));
        C.FloatBandBottom = std::max(C.FloatBandBottom, float(R.bottom()));
      }
    }
}

void PruneFlowFloats(THtmlBlockFlowContext& C)
{
  PruneRectsAbove(C.LeftFloatRects, C.TopPos);
  PruneRectsAbove(C.RightFloatRects, C.TopPos);
  NormalizeExclusions(C.LeftFloatRects, C.RightFloatRects);
  UpdateFloatBand(C);
}

void ApplyBlockClear(THtmlBlockFlowContext& C, THtmlClearKind AClear)
{
  if (AClear == mcNone) return;
  auto Clear = [&](std::vector<QRectF>& AList) {
    for (const QRectF& R : AList) C.TopPos = std::max(C.TopPos, float(R.bottom()));
    AList.clear();
  };
  if (AClear == mcLeft || AClear == mcBoth) Clear(C.LeftFloatRects);
  if (AClear == mcRight || AClear == mcBoth) Clear(C.RightFloatRects);
  PruneFlowFloats(C);
}

void RegisterFloatRect(THtmlBlockFlowContext& C, THtmlFloatKind AKind, const QRectF& ARect)
{
  PruneRectsAbove(C.LeftFloatRects, float(ARect.top()));
  PruneRectsAbove(C.RightFloatRects, float(ARect.top()));
  if (AKind == mfLeft) AppendRect(C.LeftFloatRects, ARect);
  if (AKind == mfRight) AppendRect(C.RightFloatRects, ARect);
  if (std::isfinite(ARect.top())) C.FloatTopFloor = std::max(C.FloatTopFloor, float(ARect.top()));
  NormalizeExclusions(C.LeftFloatRects, C.RightFloatRects);
  UpdateFloatBand(C);
  if (C.FloatBandTop < 0) C.FloatBandTop = float(ARect.top());
  C.FloatBandBottom = std::max(C.FloatBandBottom, float(ARect.bottom()));
}

bool CellHasFormControl(const THtmlLayoutCell& ACell)
{
  for (const THtmlLayoutRun& R : ACell.Runs)
    if (R.Kind == mlrFormControl && R.FormControlKind != hfckNone && R.FormControlKind != hfckHidden) return true;
  for (const QString* Html : {&ACell.ContentHtml, &ACell.NestedHtml})
    // Shorter than the shortest tag looked for ("<input"): most cells of a big table.
    if (Html->size() >= 6)
      for (const char* Tag : {"<input", "<select", "<textarea", "<button"})
      if (Html->contains(QLatin1String(Tag), Qt::CaseInsensitive)) return true;
  return false;
}

void AppendFormControlItem(QList<THtmlPaintItem>& AItems, const THtmlPaintItem& AOwner,
                           const THtmlTextLayoutToken& T, float AOpacity, bool AHidden, THtmlPositionKind APosition,
                           int32_t AZIndex)
{
  if (T.Kind != mlrFormControl || T.FormControlKind == hfckNone || T.FormControlKind == hfckHidden || T.SourceNodeId == 0)
    return;
  const QRectF R(QPointF(T.Rect.left() + std::max(0.0f, T.Object().FormControlMarginLeft),
                         T.Rect.top() + std::max(0.0f, T.Object().FormControlMarginTop)),
                 QPointF(T.Rect.right() - std::max(0.0f, T.Object().FormControlMarginRight),
                         T.Rect.bottom() - std::max(0.0f, T.Object().FormControlMarginBottom)));
  if (!(R.width() > 0) || !(R.height() > 0)) return;
  THtmlPaintItem I;
  I.Kind = mpiText;
  I.SourceNodeId = T.SourceNodeId;
  I.SourceBlockIndex = AOwner.SourceBlockIndex;
  I.SourceBlockCount = AOwner.SourceBlockCount;
  I.FormControlKind = T.FormControlKind;
  I.FormControlKey = T.Object().FormControlKey;
  I.Rect = R;
  I.FontSize = T.FontSize;
  I.FontStyles = T.FontStyles;
  I.FontFamily = T.FontFamily;
  I.FontColor = T.FontColor;
  I.FillColor = T.BackgroundColor;
  I.StrokeColor = T.Object().FormControlBorderColor;
  I.StrokeThickness = T.Object().FormControlBorderWidth;
  if (I.StrokeThickness > 0)
    for (THtmlBorderEdge E : {hbeTop, hbeRight, hbeBottom, hbeLeft}) I.StrokeEdges.Include(E);
  // Sides of their own colours (a transparent border that shows its left side only) are drawn
  // each in its colour; the box around shows through the transparent ones.
  if (const THtmlBorderSideColors& Sides = T.Object().FormControlBorderSideColors;
      I.StrokeThickness > 0 && std::any_of(Sides.begin(), Sides.end(), [&](TAlphaColor C) { return C != Sides[0]; })) {
    I.StrokeSideWidths.fill(I.StrokeThickness);
    I.StrokeSideColors = Sides;
  }
  I.CornerRadius = T.Object().FormControlBorderRadius;
  I.HasLinearGradient = T.Object().FormControlHasLinearGradient;
  I.LinearGradientAngleDeg = T.Object().FormControlLinearGradientAngleDeg;
  I.LinearGradientStops = T.Object().FormControlLinearGradientStops;
  I.HasShadow = T.Object().FormControlHasShadow;
  I.PaddingLeft = T.Object().FormControlPaddingLeft;
  I.PaddingTop = T.Object().FormControlPaddingTop;
  I.PaddingRight = T.Object().FormControlPaddingRight;
  I.PaddingBottom = T.Object().FormControlPaddingBottom;
  I.TextAlign = T.Object().FormControlTextAlign;
  I.LetterSpacing = T.Object().FormControlLetterSpacing;
  I.Opacity = AOpacity;
  I.VisibilityHidden = AHidden;
  I.PositionKind = APosition;
  I.ZIndex = AZIndex;
  AppendSceneItem(AItems, std::move(I));
}

void EmitSceneItem(QList<THtmlPaintItem>& AItems, const THtmlPaintItem& AItem, const IHtmlSceneViewport* AViewport)
{
  if (AItem.Kind == mpiContainer && AItem.HasEscapingPositiveZIndex) {
    THtmlPaintItem Box = AItem;
    Box.NestedHtml.clear();
    Box.NestedVisualHeight = 0;
    Box.NestedContentOffsetY = 0;
    Box.HasEscapingPositiveZIndex = false;
    Box.EscapingPositiveZIndex = 0;
    AppendSceneItem(AItems, std::move(Box));
    THtmlPaintItem Content = AItem;
    Content.FillColor = 0;
    Content.HasLinearGradient = false;
    Content.LinearGradientStops.clear();
    Content.BackgroundImageKey.clear();
    Content.StrokeThickness = 0;
    Content.HasShadow = false;
    AppendSceneItem(AItems, std::move(Content));
  } else {
    AppendSceneItem(AItems, AItem);
  }
  if (AItem.FormControlKind == hfckNone)
    for (const THtmlTextLayoutToken& T : AItem.TextTokens)
      AppendFormControlItem(AItems, AItem, T, AItem.Opacity, AItem.VisibilityHidden, AItem.PositionKind, AItem.ZIndex);
  if ((AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup) && AItem.FormControlKind == hfckNone) {
    const qsizetype N = std::min(AItem.CellItems.size(), AItem.CellRects.size());
    std::unique_ptr<IHtmlTableCellRenderContext> Cells;
    for (qsizetype C = 0; C < N; ++C) {
      const THtmlLayoutCell& Cell = AItem.CellItems[C];
      if (Cell.VisibilityHidden || !CellHasFormControl(Cell)) continue;
      if (!Cells) Cells = CreateTableCellRenderContext(AViewport);
      if (!Cells) break;
      float Height = 0;
      // A control that the cell's structured HTML holds is drawn by that HTML's own scene, in its
      // place there; flowed from the cell's runs it would show a second time at the cell's start.
      const QString Structured = GetCellStructuredHtml(Cell);
      // The controls flow where the cell paints its text: inside its padding, placed by its
      // vertical-align (a Go button in the middle of its row).
      QRectF Flow = AItem.CellRects[C];
      if (C < AItem.TableCells.size()) {
        THtmlLayoutCell Planned = Cell;
        const QString Text = C < AItem.Cells.size() ? AItem.Cells[C] : Cell.Text;
        const THtmlCellPaintPlan Plan = PlanTableCellPaint(*Cells, AItem.CellRects[C], Text, Planned, AItem.TableCells[C], int32_t(C),
                                                           AItem.CellRects, AItem.TableCells, AItem.CellItems);
        THtmlPreparedTableCellContent Prepared;
        if (!Plan.IsCompactButton && LayoutCellContent(*Cells, Planned, Plan.DisplayText, Plan.PaintRect, nullptr, Prepared))
          for (const THtmlCellContentFragment& F : Prepared.Fragments)
            if (F.Kind == mcfText && F.Rect.top() <= F.Rect.bottom()) {
              Flow = F.Rect;
              break;
            }
      }
      for (const THtmlTextLayoutToken& T : Cells->BuildCellParagraphTokens(Cell, Flow, Height))
        if (!StructuredHtmlHoldsNode(Structured, T.SourceNodeId))
          AppendFormControlItem(AItems, AItem, T, Cell.Opacity, Cell.VisibilityHidden, Cell.PositionKind, Cell.ZIndex);
    }
  }
}

void PrepareSceneFlowBlock(THtmlLayoutBlock& ABlock, float AWidth, const IHtmlSceneViewport* AViewport,
                           const THtmlLayoutKernel& AKernel, int32_t ABlockIndex)
{
  ResolveBlockPaddingPercents(ABlock, std::max(0.0f, AWidth));
  SanitizeBlockGeometry(ABlock);
  if (!IsKernelFlexOrGridItem(AKernel, ABlockIndex)) ApplyNestedLeadingMarginCollapse(ABlock, AWidth, AViewport);
}

void PassEmptyCollapsibleBlock(THtmlBlockFlowContext& C, const THtmlLayoutBlock& B)
{
  if (C.PreviousCollapsible) {
    C.PendingBottomMargin = CollapseMargins(CollapseMargins(C.PendingBottomMargin, B.MarginTop), B.MarginBottom);
  } else {
    C.TopPos += C.PendingBottomMargin;
    C.PendingBottomMargin = CollapseMargins(B.MarginTop, B.MarginBottom);
  }
  C.PreviousCollapsible = true;
}

void AdvancePastTopMargin(THtmlBlockFlowContext& C, const THtmlLayoutBlock& B, float& ATopBefore, float& APendingBefore)
{
  if (B.LeadingFlowMargin > 0) C.PendingBottomMargin = CollapseMargins(C.PendingBottomMargin, B.LeadingFlowMargin);
  ATopBefore = C.TopPos;
  APendingBefore = C.PendingBottomMargin;
  // A float beside the block takes no part in the flow: the margins meet past it.
  if (CollapsesWithSiblings(B) && !B.MarginTopHoldsChrome && C.PreviousCollapsible)
    C.TopPos += CollapseMargins(C.PendingBottomMargin, B.MarginTop);
  else
    C.TopPos += C.PendingBottomMargin + B.MarginTop;
  C.PendingBottomMargin = 0;
}

void ResolveFlowBlockBox(const THtmlLayoutBlock& B, const QRectF& AKernelBox, float AWidth, bool ARootScene, float& AX,
                         float& AW)
{
  if (B.Kind == mlbImage && !B.ReplacedIsBlock && B.PositionKind == mpStatic &&
      (B.TextAlign == mtaCenter || B.TextAlign == mtaRight) && AKernelBox.width() < AWidth - 0.01) {
    AX = 0;
    AW = AWidth;
  } else if (B.Kind == mlbTableRow && B.WidthIntrinsicSize.Kind == misFitContent) {
  } else {
    AX = float(AKernelBox.left());
    AW = std::max(1.0f, float(AKernelBox.width()));
    if (!ARootScene && AWidth < 80) AW = std::min(AW, std::max(1.0f, AWidth - std::max(0.0f, AX)));
  }
}

namespace {

// The kernel's line fragment that block AIndex stands on as an item of the flex box at block
// AContainer (the item itself, not a block inside one), or -1.
int32_t KernelFlexLineOf(const THtmlLayoutKernel& AKernel, int32_t AIndex, int32_t AContainer)
{
  const auto& Frags = AKernel.Fragments;
  const int32_t F = BlockFragmentIndex(AKernel, AIndex), Box = BlockFragmentIndex(AKernel, AContainer);
  if (F < 0 || Box < 0) return -1;
  const int32_t Item = Frags[F].ParentIndex;
  if (Item < 0 || Item >= Frags.size() || Frags[Item].Kind != mnfFlexItem) return -1;
  const int32_t Line = Frags[Item].ParentIndex;
  for (int32_t P = Line, Up = 0; Up < 2 && P >= 0 && P < Frags.size(); ++Up, P = Frags[P].ParentIndex)
    if (P == Box) return Line;
  return -1;
}

// The first of the floats of list item AIndex's element standing before its block (an item
// opening with a picture floated beside its text), or -1. A block that took its item's marker
// lies in the item.
int OwnLeadingFloatsStart(const QList<THtmlLayoutBlock>& ABlocks, int AIndex)
{
  const THtmlLayoutBlock& B = ABlocks[AIndex];
  const QString& Own = B.Kind == mlbListItem ? B.SourceNodePath : B.ParentNodePath;
  int First = -1;
  for (int J = AIndex - 1; J >= 0; --J) {
    const THtmlLayoutBlock& P = ABlocks[J];
    if (!EnclosesPath(Own, P.SourceNodePath.isEmpty() ? P.ParentNodePath : P.SourceNodePath)) break;
    if (IsFloated(P)) First = J;
  }
  return First;
}

// The kernel's item fragment that block AIndex lies in as (or inside) an item of the flex box at
// block AContainer, or -1.
int32_t KernelFlexItemOf(const THtmlLayoutKernel& AKernel, int32_t AIndex, int32_t AContainer)
{
  const auto& Frags = AKernel.Fragments;
  const int32_t F = BlockFragmentIndex(AKernel, AIndex), Box = BlockFragmentIndex(AKernel, AContainer);
  if (F < 0 || Box < 0) return -1;
  for (int32_t P = Frags[F].ParentIndex, Up = 0; Up < 64 && P >= 0 && P < Frags.size(); ++Up, P = Frags[P].ParentIndex) {
    if (P == Box) return -1;
    if (Frags[P].Kind != mnfFlexItem) continue;
    const int32_t Line = Frags[P].ParentIndex;
    if (Line >= 0 && Line < Frags.size() && Frags[Line].ParentIndex == Box) return P;
  }
  return -1;
}

// The items of a flex row reach down to the foot of their line where they stretch: their box,
// not their lines, as in CSS. A box of one line ends its line at its content edge
// (AContentBottom); in a wrapping box each line is as tall as its tallest item. Items with a
// height of their own, and pictures, keep theirs.
void StretchFlexRowItems(QList<THtmlPaintItem>& AItems, qsizetype AFrom, const QList<THtmlLayoutBlock>& ABlocks,
                         const THtmlLayoutKernel& AKernel, int32_t ABox, float AContentBottom)
{
  if (ABox < 0 || ABox >= ABlocks.size() || !std::isfinite(AContentBottom)) return;
  const THtmlLayoutBlock& Box = ABlocks[ABox];
  if (Box.FlexDirection != mfdRow) return;
  const bool Wraps = Box.FlexWrap != mfwNoWrap;
  std::vector<std::pair<qsizetype, int32_t>> Items;  // paint item, line
  QHash<int32_t, double> Feet;
  for (qsizetype K = AFrom; K < AItems.size(); ++K) {
    const THtmlPaintItem& It = AItems[K];
    const int32_t I = It.SourceBlockIndex;
    if (I < 0 || I >= ABlocks.size() || It.SourceBlockCount != 1) continue;
    const THtmlLayoutBlock& B = ABlocks[I];
    const int32_t Line = B.PositionKind == mpAbsolute ? -1 : KernelFlexLineOf(AKernel, I, ABox);
    if (Line < 0) continue;
    if (Wraps) {
      const double Foot = It.Rect.bottom() + std::max(0.0f, B.MarginBottom);
      Feet[Line] = std::max(Feet.value(Line, Foot), Foot);
    }
    if (It.Kind != mpiImage && !(B.HeightPx > 0) && !(B.HasMaxHeightPx && B.MaxHeightPx > 0) && FlexItemAlign(Box, B) == mfaStretch)
      Items.emplace_back(K, Line);
  }
  for (const auto& [K, Line] : Items) {
    THtmlPaintItem& It = AItems[K];
    const double Foot = (Wraps ? Feet.value(Line) : double(AContentBottom)) - std::max(0.0f, ABlocks[It.SourceBlockIndex].MarginBottom);
    if (Foot > It.Rect.bottom()) It.Rect.setBottom(Foot);
  }
}

}  // namespace

float BuildSceneItems(const QList<THtmlLayoutBlock>& ABlocks, float AWidth, bool ARootScene,
                      const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel,
                      QList<THtmlPaintItem>& AItems)
{
  AItems.clear();
  const THtmlSceneTextMemoScope Memo;
  // The group pass and every solve of the build share one: cells repeat across a page's tables.
  const THtmlTableMeasureScope TableMemo;
  const float Width = std::isfinite(AWidth) ? std::clamp(AWidth, 0.0f, 1.0e7f) : 0.0f;
  QList<THtmlPaintItem> Out;
  Out.reserve(ABlocks.size());
  QList<TDeferred> Deferred;
  // Rows of one TableKey share the group metrics of this call.
  const THtmlTableGroupMetricsMap TableMetrics;
  THtmlBlockFlowContext C;
  InitBlockFlowContext(C);
  float MaxBottom = 0;
  // Runs laid out to find the lines floats met inside paragraphs stand on.
  qsizetype AnchorRunsLeft = kAnchorRunBudget;
  const bool Log = ARootScene && ComponentLogEnabled();
  const THtmlTextFlowExclusions NoExclusions;

  std::vector<TOpenBox> Boxes;  // innermost last
  struct TAbsBox {
    QString Path;
    qsizetype DeferredIndex = 0;
    float Cursor = 0;         // the bottom of its last block so far
    float PendingMargin = 0;  // that block's bottom margin
    float BottomChrome = 0;
    float MinHeight = 0;  // border box
    bool GrowsWithContent = true;
  };
  std::vector<TAbsBox> AbsBoxes;  // innermost last
  // AFloatMarginBottom: a floated table's, its last row's (B is its first); negative: B's own.
  // Whether an in-flow item stands in the flow yet; until one does, the margins above stay open.
  bool FlowResolved = false;
  auto Finish = [&](THtmlPaintItem& AItem, const THtmlLayoutBlock& B, const QRectF& S, float AFloatMarginBottom = -1) {
    if (B.PositionKind == mpRelative) ApplyRelativeOffset(AItem, B);
    // A float sets no box's top: the first in-flow block does, where its margins collapse to.
    if (!IsFloated(B)) {
      FlowResolved = true;
      for (TOpenBox& O : Boxes)
        if (O.TopFromContent) {
          O.Top = float(S.top());
          O.TopFromContent = false;
        }
    }
    ApplyBoxOffsets(AItem, Boxes);
    const float Bottom = float(AItem.Rect.bottom());
    EmitSceneItem(Out, AItem, AViewport);
    if (std::isfinite(Bottom)) MaxBottom = std::max(MaxBottom, Bottom);
    if (IsFloated(B)) {
      QRectF M = FloatMarginBox(B, S);
      const float Below = AFloatMarginBottom >= 0 ? AFloatMarginBottom : std::max(0.0f, B.MarginBottom);
      M.setBottom(S.bottom() + Below);
      RegisterFloatRect(C, B.FloatKind, M);
      // The box around holds its floats' margins too, as a formatting context does.
      if (std::isfinite(Bottom + Below)) MaxBottom = std::max(MaxBottom, Bottom + Below);
    }
  };
  // Ends the box: its bottom chrome and height after the content, its margin to what follows.
  auto CloseBox = [&]() {
    TOpenBox O = std::move(Boxes.back());
    Boxes.pop_back();
    const THtmlLayoutBlock& B = O.Block;
    const float Chrome = BoxBottomChrome(B);
    if (O.Arranged) {
      C.TopPos = std::max(O.Top + BoxTopChrome(B), O.ContentBottom);
      C.PendingBottomMargin = 0;
    }
    if (O.TopFromContent && (B.HeightPx > 0 || B.MinHeightPx > 0)) {
      // A box with a height of its own is not empty: the margins met inside stand above it.
      C.TopPos += C.PendingBottomMargin;
      C.PendingBottomMargin = 0;
    }
    float Bottom = C.TopPos;
    if (O.TopFromContent) O.Top = Bottom;
    // Chrome below, or a clip or inline-block making the box a formatting context, keeps the last
    // margin inside.
    const bool HoldsLast = Chrome > 0 || ((B.OverflowHidden || B.IsInlineBlock) && !O.Arranged);
    if (HoldsLast) {
      Bottom += std::max(0.0f, C.PendingBottomMargin) + Chrome;
      C.PendingBottomMargin = 0;
    }
    const float Inner = BoxTopChrome(B) + Chrome;
    const float Fixed = B.BoxSizingKind == mbxBorderBox ? 0.0f : Inner;
    // A set height is the box's, a table part's a minimum; a max-height caps either, a min-height wins.
    const bool SetHeight = B.HeightPx > 0 && !B.HeightIsMinimum;
    if (B.HeightPx > 0) Bottom = SetHeight ? O.Top + B.HeightPx + Fixed : std::max(Bottom, O.Top + B.HeightPx + Fixed);
    const float Natural = Bottom;
    if (B.HasMaxHeightPx && B.MaxHeightPx > 0) Bottom = std::min(Bottom, O.Top + B.MaxHeightPx + Fixed);
    if (B.MinHeightPx > 0) Bottom = std::max(Bottom, O.Top + B.MinHeightPx + Fixed);
    // A bound that takes effect ends the box at it: the last margin stays inside, as under a set height.
    const bool Bound = Bottom != Natural;
    Bottom = std::max(Bottom, O.Top + Inner);
    const float Dy = O.Dy;
    for (qsizetype K = O.FirstItem; K < O.LastItem && K < Out.size(); ++K) {
      QRectF& R = Out[K].Rect;
      R = QRectF(QPointF(R.left(), O.Top + Dy), QPointF(R.right(), Bottom + Dy));
      ApplyBlockClipPath(Out[K], B);
    }
    if (O.Arranged && B.IsFlexContainer) StretchFlexRowItems(Out, O.LastItem, ABlocks, AKernel, O.BlockIndex, Bottom + Dy - Chrome);
    // A set or bounded height is the box's height: content past it overflows and the flow goes on below the box.
    if (Bottom > C.TopPos || SetHeight || Bound) {
      C.TopPos = Bottom;
      C.PendingBottomMargin =
          HoldsLast || B.HeightPx > 0 || Bound ? B.MarginBottom : CollapseMargins(C.PendingBottomMargin, B.MarginBottom);
    } else {
      C.PendingBottomMargin = CollapseMargins(C.PendingBottomMargin, B.MarginBottom);
    }
    C.PreviousCollapsible = true;
    FlowResolved = true;
    if (std::isfinite(Bottom + Dy)) MaxBottom = std::max(MaxBottom, Bottom + Dy);
  };
  // Where the next in-flow block after AIndex starts once its top margin has collapsed with the
  // open ones before it (from the flow state C), or -1 where no such block follows in the same
  // box. A float met while those margins are still open stands there, as in Chromium.
  struct TFlowTopMemo {
    int From = -1, Until = -1;  // floats after From and before Until in the same box share the answer
    int End = -1;
    float TopPos = 0, Pending = 0;
    bool Collapsible = false;
    float Top = -1;
  } FlowTopMemo;
  auto ResolvedFlowTop = [&](int AIndex) -> float {
    TFlowTopMemo& M = FlowTopMemo;
    const int Blocks = int(ABlocks.size());
    const int End = Boxes.empty() ? Blocks : std::min(Blocks, Boxes.back().End);
    // A run of floats leaves the flow as it found it: each would walk the same blocks again.
    if (AIndex > M.From && AIndex < M.Until && End == M.End && M.TopPos == C.TopPos && M.Pending == C.PendingBottomMargin &&
        M.Collapsible == C.PreviousCollapsible)
      return M.Top;
    THtmlBlockFlowContext Probe;
    Probe.TopPos = C.TopPos;
    Probe.PendingBottomMargin = C.PendingBottomMargin;
    Probe.PreviousCollapsible = C.PreviousCollapsible;
    M = {AIndex, AIndex, End, C.TopPos, C.PendingBottomMargin, C.PreviousCollapsible, -1};
    for (int J = AIndex + 1; J < End; ++J) {
      M.Until = J;
      if (IsFloated(ABlocks[J]) || ABlocks[J].PositionKind == mpAbsolute) continue;
      if (ABlocks[J].ClearKind != mcNone) return -1;
      THtmlLayoutBlock N = ABlocks[J];
      PrepareSceneFlowBlock(N, Width, AViewport, AKernel, J);
      if (IsEmptyCollapsibleBlock(N)) {
        PassEmptyCollapsibleBlock(Probe, N);
        continue;
      }
      if (BoxedBlocksEnd(ABlocks, J) > J) {
        const float Top = Probe.TopPos + CollapseMargins(Probe.PendingBottomMargin, N.MarginTop);
        if (BoxTopChrome(N) > 0 || N.HeightPx > 0 || N.OverflowHidden || N.IsFlexContainer || N.IsGridContainer) return M.Top = Top;
        Probe.PendingBottomMargin = CollapseMargins(Probe.PendingBottomMargin, N.MarginTop);
        Probe.PreviousCollapsible = true;
        continue;
      }
      float TopBefore = 0, PendingBefore = 0;
      AdvancePastTopMargin(Probe, N, TopBefore, PendingBefore);
      return M.Top = Probe.TopPos;
    }
    M.Until = End;
    return -1;
  };

  struct TFloatRunStart {
    int Block = -2;
    std::vector<QRectF> LeftRects;
  } RunStart;
  int I = 0;
  const int Count = int(ABlocks.size());
  std::vector<TFoldedBox> Folded;
  for (int K = 0; K < Count; ++K)
    if (ABlocks[K].FoldedBoxBlocks > 0) Folded.push_back({K, std::min(Count, K + ABlocks[K].FoldedBoxBlocks)});
  std::size_t FoldedSeen = 0;
  std::vector<std::size_t> FoldedOpen;
  // Each box's bottom, once the flow has passed its last block.
  auto CloseFolded = [&]() {
    while (FoldedSeen < Folded.size() && Folded[FoldedSeen].Start <= I) FoldedOpen.push_back(FoldedSeen++);
    for (std::size_t K = FoldedOpen.size(); K-- > 0;) {
      TFoldedBox& F = Folded[FoldedOpen[K]];
      if (F.End > I) continue;
      F.Closed = true;
      F.Bottom = C.TopPos + (ABlocks[F.Start].FoldedBoxHoldsBottomMargin ? std::max(0.0f, C.PendingBottomMargin) : 0.0f);
      FoldedOpen.erase(FoldedOpen.begin() + qsizetype(K));
    }
  };
  while (I < Count || !Boxes.empty()) {
    while (!Boxes.empty() && Boxes.back().End <= I) CloseBox();
    if (!Folded.empty()) CloseFolded();
    if (I >= Count) break;
    CheckSceneCancelled();
    THtmlLayoutBlock B = ABlocks[I];
    PrepareSceneFlowBlock(B, Width, AViewport, AKernel, I);

    if (IsEmptyCollapsibleBlock(B)) {
      const bool Clears = ((B.ClearKind == mcLeft || B.ClearKind == mcBoth) && !C.LeftFloatRects.empty()) ||
                          ((B.ClearKind == mcRight || B.ClearKind == mcBoth) && !C.RightFloatRects.empty());
      if (Clears) {
        C.TopPos += C.PendingBottomMargin;
        C.PendingBottomMargin = 0;
        ApplyBlockClear(C, B.ClearKind);
        C.PreviousCollapsible = false;
      }
      PassEmptyCollapsibleBlock(C, B);
      if (Log)
        ComponentLog(kLogCategory, QString::asprintf("scene-block idx=%d empty-margin-collapse pending=%.1f", I,
                                                     double(C.PendingBottomMargin)));
      ++I;
      continue;
    }

    QRectF BR, BC;
    const bool HasKernel = TryGetBlockFragmentRects(AKernel, I, BR, BC) && std::isfinite(BR.left()) &&
                           std::isfinite(BR.top()) && std::isfinite(BR.width()) && std::isfinite(BR.height());
    QString Prefix;
    QElapsedTimer Watch;
    if (Log) {
      Prefix = QString::asprintf("scene-block idx=%d kind=%d rows=%d cells=%d nestedLen=%d tableKey=%s", I, int(B.Kind),
                                 int(B.TableRowIndex), int(B.Cells.size()), int(B.NestedHtml.size()),
                                 qPrintable(B.TableKey.left(40)));
      Watch.start();
      ComponentLog(kLogCategory, Prefix + QStringLiteral(" start"));
    }
    auto Tail = [&](const QString& ATail) {
      if (Log) ComponentLog(kLogCategory, Prefix + QString(ATail).arg(Watch.elapsed()));
    };

    if (IsAbsolutelyPositioned(B)) {
      float Left = 0, W = 0, Top = 0;
      if (HasKernel) {
        Left = float(BR.left());
        W = std::max(1.0f, float(BR.width()));
        Top = float(BR.top());
      } else {
        Left = B.HasPositionLeft ? Finite(B.PositionLeftPx) : 0;
        W = std::max(80.0f, Width - Left);
        if (B.HasPositionRight) W = std::max(80.0f, W - Finite(B.PositionRightPx));
        W = ShrinkToIntrinsicWidth(B, W);
      }
      // The kernel places it in its positioned box; that box sits where this flow put it.
      if (HasKernel)
        for (auto It = Boxes.rbegin(); It != Boxes.rend(); ++It)
          if (It->Block.PositionKind == mpRelative) {
            Top += It->FlowTop - It->KernelTop;
            break;
          }
      // The blocks of an absolutely positioned box follow one another inside it.
      while (!AbsBoxes.empty() && !EnclosesPath(AbsBoxes.back().Path, B.SourceNodePath)) AbsBoxes.pop_back();
      const qsizetype Owner = AbsBoxes.empty() ? -1 : qsizetype(AbsBoxes.size()) - 1;
      const bool Stacked = Owner >= 0 && HasKernel && !B.HasPositionTop && !B.HasPositionBottom && !B.PositionCenterY;
      if (Stacked) Top = AbsBoxes[Owner].Cursor + CollapseMargins(AbsBoxes[Owner].PendingMargin, B.MarginTop);
      const qsizetype DeferredBefore = Deferred.size();
      const bool OpensAbsBox = B.Kind == mlbContainer && B.NestedHtml.trimmed().isEmpty() && I + 1 < Count &&
                               EnclosesPath(B.SourceNodePath, ABlocks[I + 1].SourceNodePath);
      THtmlPaintItem Item;
      float FlowBottom = 0;
      int Last = I;
      if (BuildBlockPaintItem(B, Top, Left, W, ARootScene, AViewport, AKernel, I, Item, FlowBottom)) {
        Item.SourceBlockIndex = I;
        Item.SourceBlockCount = 1;
        Deferred.append({std::move(Item), B});
        ++I;
        Tail(QStringLiteral(" done ms=%1 abs-item"));
      } else if (BuildTableGroupItem(ABlocks, I, Top, Left, W, 0, Width, &TableMetrics, AViewport, AKernel, Item, Last,
                                     FlowBottom)) {
        Item.ZIndex = B.ZIndex;
        Item.PositionKind = B.PositionKind;
        Item.SourceBlockIndex = I;
        Item.SourceBlockCount = std::max(1, Last - I + 1);
        Deferred.append({std::move(Item), B});
        Tail(QStringLiteral(" done ms=%1 abs-table next=") + QString::number(Last));
        I = Last + 1;
      } else {
        float X = 0, TW = 0, CW = 0;
        ResolveBlockInlinePlacement(B, Left, W, AKernel, I, X, TW, CW);
        BuildTextPaintItem(Item, B, X, HasKernel ? Top : 0.0f, TW, NoExclusions);
        if (HasItem(Item)) {
          Item.SourceBlockIndex = I;
          Item.SourceBlockCount = 1;
          Deferred.append({std::move(Item), B});
        }
        ++I;
        Tail(QStringLiteral(" done ms=%1 abs-text"));
      }
      if (Stacked && Deferred.size() > DeferredBefore) {
        TAbsBox& O = AbsBoxes[Owner];
        O.Cursor = std::max(O.Cursor, float(Deferred.last().Item.Rect.bottom()));
        O.PendingMargin = B.MarginBottom;
        // The box is as tall as its blocks, unless its height is its own.
        if (O.GrowsWithContent && O.DeferredIndex < Deferred.size()) {
          QRectF& R = Deferred[O.DeferredIndex].Item.Rect;
          R.setBottom(std::max(O.Cursor + std::max(0.0f, O.PendingMargin) + O.BottomChrome, float(R.top()) + O.MinHeight));
        }
      }
      if (OpensAbsBox && Deferred.size() > DeferredBefore && HasKernel) {
        TAbsBox O;
        O.Path = B.SourceNodePath;
        O.DeferredIndex = DeferredBefore;
        O.Cursor = float(Deferred[DeferredBefore].Item.Rect.top()) + BoxTopChrome(B);
        O.BottomChrome = BoxBottomChrome(B);
        O.GrowsWithContent = !(B.HeightPx > 0) && !(B.HasMaxHeightPx && B.MaxHeightPx > 0);
        O.MinHeight = B.MinHeightPx > 0 ? B.MinHeightPx + (B.BoxSizingKind == mbxBorderBox ? 0 : BoxTopChrome(B) + O.BottomChrome)
                                        : BoxTopChrome(B) + O.BottomChrome;
        AbsBoxes.push_back(std::move(O));
      }
      continue;
    }

    // Inside a flex or grid box the kernel arranges the blocks; they keep its offsets from the box.
    if (!Boxes.empty() && Boxes.back().Arranged && HasKernel && B.Kind != mlbTableRow) {
      TOpenBox& O = Boxes.back();
      float Dy = 0;
      bool Flows = false;  // a block of an item's own flow, not a cell of a grid inside it
      bool GridItem = false;  // the grid's item itself, not a block inside one
      if (O.Block.IsGridContainer) {
        const QString& Path = B.SourceNodePath.isEmpty() ? B.ParentNodePath : B.SourceNodePath;
        const bool Nested = !O.ItemPath.isEmpty() && (Path == O.ItemPath || EnclosesPath(O.ItemPath, Path));
        GridItem = !Nested;
        if (!Nested) {
          // An item: below the rows above it as far as their items grew.
          // The items before it are done growing.
          for (; O.GridItemsShifted < O.GridItems.size(); ++O.GridItemsShifted)
            O.GridShifts.Add(O.GridItems[O.GridItemsShifted].KernelBottom, O.GridItems[O.GridItemsShifted].Bottom);
          const float Shift = O.GridShifts.ShiftAt(float(BR.top()) + 0.5f);
          O.ItemPath = B.SourceNodePath;
          O.ItemShift = Shift;
          O.ItemDrift = 0;
          O.ItemBlocks.clear();
          O.ItemPrevious.reset();
          O.GridItems.push_back({float(BR.top()), float(BR.bottom()), float(BR.bottom()) + Shift});
          Dy = Shift;
        } else {
          while (!O.ItemBlocks.empty() && !EnclosesPath(O.ItemBlocks.back().first, Path)) O.ItemBlocks.pop_back();
          Flows = O.ItemBlocks.empty() || !O.ItemBlocks.back().second;
          if (Flows && !IsFloated(B) && B.PositionKind != mpAbsolute) {
            const float Top = float(BR.top());
            // Only the block just before, beside it in the same parent: boxes without blocks of
            // their own may stand between others and bring margins of their own.
            if (O.ItemPrevious && O.ItemPrevious->Parent == B.ParentNodePath) {
              const float Collapsed = O.ItemPrevious->KernelBottom + CollapseMargins(O.ItemPrevious->MarginBottom, B.MarginTop);
              if (Top > Collapsed + 0.01f) O.ItemDrift -= Top - Collapsed;
            }
            // A box's kernel bottom need not hold the blocks inside it: only a leaf's is known.
            if (BoxedBlocksEnd(ABlocks, I) > I) O.ItemPrevious.reset();
            else O.ItemPrevious = TOpenBox::TFlowSibling{B.ParentNodePath, float(BR.bottom()), B.MarginBottom};
          }
          Dy = O.ItemShift + O.ItemDrift;
        }
        if (Nested && !B.SourceNodePath.isEmpty()) O.ItemBlocks.emplace_back(B.SourceNodePath, B.IsGridContainer);
      } else if (O.Block.IsFlexContainer && O.Block.FlexWrap != mfwNoWrap && O.Block.FlexDirection == mfdRow) {
        // Each line stands below the one before as far as that one's blocks reached, not as far
        // as the kernel estimated.
        const int32_t Line = KernelFlexLineOf(AKernel, I, O.BlockIndex);
        if (Line >= 0 && Line != O.FlexLine) {
          if (O.FlexLine >= 0) O.FlexShift += O.FlexLineBottom - O.FlexLineKernelBottom;
          const TRectF& Lb = AKernel.Fragments[Line].Bounds;
          O.FlexLine = Line;
          O.FlexLineBottom = Lb.Top;
          O.FlexLineKernelBottom = Lb.Bottom;
        }
        Dy = O.FlexShift;
      } else if (O.Block.IsFlexContainer && O.Block.FlexDirection == mfdColumn) {
        // Each item stands below the one before as far as that one's text reached, not as far
        // as the kernel estimated.
        const int32_t It = KernelFlexItemOf(AKernel, I, O.BlockIndex);
        if (It >= 0 && It != O.ColumnItem) {
          if (O.ColumnItem >= 0) O.ColumnShift += O.ColumnItemBottom - O.ColumnItemKernelBottom;
          O.ColumnItem = It;
          O.ColumnItemBottom = O.ColumnItemKernelBottom = AKernel.Fragments[It].Bounds.Bottom;
        }
        Dy = O.ColumnShift;
      }
      const float Y = O.Top + float(BR.top()) - O.KernelTop + Dy, X = float(BR.left()), W = std::max(1.0f, float(BR.width()));
      THtmlPaintItem Item;
      float FlowBottom = 0;
      if (!BuildBlockPaintItem(B, Y, X, W, ARootScene, AViewport, AKernel, I, Item, FlowBottom)) {
        Item = THtmlPaintItem();
        BuildTextPaintItem(Item, B, X, Y, W, NoExclusions);
        // A grid item of text stretched to its area paints its box that tall, not its lines'.
        const THtmlFlexAlignItemsKind Align = B.HasFlexAlignSelf ? B.FlexAlignSelf : O.Block.FlexAlignItems;
        if (HasItem(Item) && GridItem && Align == mfaStretch && !(B.HeightPx > 0) &&
            BR.height() > Item.Rect.height())
          Item.Rect.setHeight(BR.height());
      }
      if (HasItem(Item)) {
        Item.SourceBlockIndex = I;
        Item.SourceBlockCount = 1;
        const QRectF S = Item.Rect;
        // A plain grid or flex box inside ends where its items do, which follow it.
        const bool PlainArranged = (B.IsGridContainer || B.IsFlexContainer) && B.BackgroundColor == 0 && !(B.BorderWidth > 0) &&
                                   !(B.PaddingBottom > 0) && !(B.HeightPx > 0) && !(B.MinHeightPx > 0);
        const QString& Path = B.SourceNodePath.isEmpty() ? B.ParentNodePath : B.SourceNodePath;
        while (!O.InnerArranged.empty() && !EnclosesPath(O.InnerArranged.back().first, Path)) O.InnerArranged.pop_back();
        float Below = std::max(0.0f, B.MarginBottom);
        for (const auto& [P, Margin] : O.InnerArranged) Below = std::max(Below, Margin);
        if (PlainArranged) O.InnerArranged.emplace_back(B.SourceNodePath, std::max(0.0f, B.MarginBottom));
        else O.ContentBottom = std::max(O.ContentBottom, float(S.bottom()) + Below);
        if (O.FlexLine >= 0)
          O.FlexLineBottom = std::max(O.FlexLineBottom, float(S.bottom()) + Below - (O.Top - O.KernelTop) - O.FlexShift);
        // Only an item of text measures itself; a box keeps the kernel's height.
        if (O.ColumnItem >= 0 && B.Kind != mlbContainer && BoxedBlocksEnd(ABlocks, I) <= I &&
            KernelFlexLineOf(AKernel, I, O.BlockIndex) >= 0)
          O.ColumnItemBottom = float(S.bottom()) - (O.Top - O.KernelTop) - O.ColumnShift;
        if (!O.GridItems.empty()) {
          // The text's own height against the kernel's: what follows in the item moves by it.
          if (Flows && B.Kind != mlbContainer) O.ItemDrift += float(S.height() - BR.height());
          TOpenBox::TGridItem& G = O.GridItems.back();
          G.Bottom = std::max(G.Bottom, float(S.bottom()) - (O.Top - O.KernelTop));
        }
        Finish(Item, B, S);
      }
      ++I;
      Tail(QStringLiteral(" done ms=%1 arranged"));
      continue;
    }

    const bool Collapsible = CollapsesWithSiblings(B) && !B.MarginBottomHoldsChrome;
    const bool Boxed = BlockNeedsFloatFreeBand(B);
    const bool Floated = IsFloated(B);
    // The floats standing when a run of floats begins: a list item's marker hangs beside those,
    // not beside the floats of its own.
    if (Floated && (I == 0 || !IsFloated(ABlocks[I - 1]))) RunStart = {I, C.LeftFloatRects};
    // The margin a float brings from the box it opens lies above it in the flow, as an empty
    // block's would: the margins after the float meet it.
    if (Floated && B.LeadingFlowMargin > 0) {
      THtmlLayoutBlock Lead;
      Lead.MarginTop = std::exchange(B.LeadingFlowMargin, 0.0f);
      PassEmptyCollapsibleBlock(C, Lead);
    }
    float TopBefore = 0, PendingBefore = 0;
    // Clearance parts margins only where there is a float to clear.
    const bool ClearsBefore = ((B.ClearKind == mcLeft || B.ClearKind == mcBoth) && !C.LeftFloatRects.empty()) ||
                              ((B.ClearKind == mcRight || B.ClearKind == mcBoth) && !C.RightFloatRects.empty());
    const bool CollapsibleBefore = C.PreviousCollapsible;
    // A float before any in-flow content of its box waits for the margins the next block closes.
    const bool OpenMargins = Floated && !(Boxes.empty() ? FlowResolved : !Boxes.back().TopFromContent);
    const float ResolvedTop = OpenMargins ? ResolvedFlowTop(I) : -1.0f;
    AdvancePastTopMargin(C, B, TopBefore, PendingBefore);
    const int BoxEnd = BoxedBlocksEnd(ABlocks, I);
    // A box's margin meets its sibling's whatever chrome either has, beside a float too: the
    // float band is looked for from the collapsed top.
    if (Boxed && !Floated && !ClearsBefore && C.FloatBandTop >= 0 && BoxEnd > I &&
        !(I > 0 && ABlocks[I - 1].MarginBottomHoldsChrome))
      C.TopPos = std::min(C.TopPos, TopBefore + CollapseMargins(PendingBefore, B.MarginTop));
    if (ResolvedTop >= 0 && B.ClearKind == mcNone) C.TopPos = std::max(C.TopPos, ResolvedTop + B.MarginTop);
    ApplyBlockClear(C, B.ClearKind);
    PruneFlowFloats(C);
    THtmlTextFlowExclusions E;
    if (C.FloatBandTop >= 0) {
      E.LeftRects = C.LeftFloatRects;
      E.RightRects = C.RightFloatRects;
    }
    float Y = C.TopPos, X = 0, W = Width;
    // A float leaves the flow where it found it: the margins before it meet those after it. One
    // that clears floats takes the flow below them (the float lists are cleared with it).
    auto LeaveFloat = [&]() {
      if (ClearsBefore) {
        C.TopPos = Y;
        C.PendingBottomMargin = 0;
        C.PreviousCollapsible = false;
        return;
      }
      C.TopPos = TopBefore;
      C.PendingBottomMargin = PendingBefore;
      C.PreviousCollapsible = CollapsibleBefore;
    };
    if (Boxed || Floated) {
      const float H = EstimateFloatBlockHeight(B, Width, AViewport, AKernel, I);
      const float R = EstimateFloatBlockMinWidth(B, Width, AKernel, I);
      THtmlTextFlowExclusions Floats;
      Floats.LeftRects = C.LeftFloatRects;
      Floats.RightRects = C.RightFloatRects;
      // A float stands no higher than the one before it, though the floats above that one may be
      // gone from the lists: a short row after a tall one does not fit in beside the tall one.
      FindFloatFreeBand(B, Floated ? std::max(C.TopPos, C.FloatTopFloor) : C.TopPos, Width, H, R, Floats, Y, X, W);
    }
    // A float inside a box of its own stands within the box's content edges, not the page's.
    float FloatLeft = 0, FloatRight = Width;
    if (Floated && !Boxes.empty() && Boxes.back().FirstItem < Out.size()) {
      const TOpenBox& O = Boxes.back();
      const QRectF& Box = Out[O.FirstItem].Rect;
      const float Left = float(Box.left()) + std::max(0.0f, O.Block.PaddingLeft) + BlockBorderSide(O.Block, hbeLeft);
      const float Right = float(Box.right()) - std::max(0.0f, O.Block.PaddingRight) - BlockBorderSide(O.Block, hbeRight);
      if (Right > Left) {
        FloatLeft = Left;
        FloatRight = Right;
        const float From = std::max(X, Left), To = std::min(X + W, Right);
        X = From;
        W = std::max(1.0f, To - From);
      }
    }
    // A text block or a nested document's box in the page's flow takes its percentages of the
    // page's width itself: given the kernel's box, already that share, it would take them twice.
    const bool PercentBox = (B.Kind <= mlbListItem || (B.Kind == mlbContainer && !QStringView(B.NestedHtml).trimmed().isEmpty())) &&
                            Boxes.empty() && (B.WidthPercent > 0 || B.MaxWidthPercent > 0 || B.MinWidthPercent > 0);
    // A rule beside a float keeps the room the band search gave it; the kernel's box is the page's.
    const bool RuleBesideFloat = B.Kind == mlbRule && W < Width - 0.5f;
    // A clipping box is a formatting context of its own: its border box stands beside the floats,
    // within the band the search found (its margin may lie over them); of no set width it
    // narrows to that band.
    const float BandLeft = X, BandRight = X + W;
    const bool Narrows = Boxed && !Floated && B.OverflowHidden && B.Kind != mlbTableRow &&
                         (BandLeft > 0.5f || BandRight < Width - 0.5f);
    auto NarrowToBand = [&](float& AX, float& AW) {
      if (!Narrows) return;
      const float Right = AX + AW;
      AX = std::max(AX, BandLeft);
      if (!(B.WidthPx > 0) && !(B.WidthPercent > 0)) AW = std::max(1.0f, std::min(Right, BandRight) - AX);
    };
    // Inside a box narrowed beside floats, the blocks follow its content edges.
    const float InDx = Boxes.empty() || Floated ? 0.0f : Boxes.back().NarrowDx;
    const float InShrink = Boxes.empty() || Floated ? 0.0f : Boxes.back().NarrowShrink;
    const auto FollowNarrowBox = [&](float& AX, float& AW) {
      if (InDx == 0 && InShrink == 0) return;
      AX += InDx;
      AW = std::max(1.0f, AW - InShrink);
    };
    float KernelX = 0, KernelW = Width;
    if (HasKernel && !Floated && !PercentBox && !RuleBesideFloat && (Boxed || B.Kind >= mlbTableRow)) {
      ResolveFlowBlockBox(B, BR, Width, ARootScene, X, W);
      FollowNarrowBox(X, W);
      KernelX = X, KernelW = W;
      NarrowToBand(X, W);
    }

    THtmlPaintItem Item;
    float FlowBottom = 0;
    int Last = I;
    if (BoxEnd > I) {
      // Sibling margins collapse with the box's own, whatever chrome either has; the padding and
      // border of a box folded into the block before it stand in that margin and add to it.
      const bool AfterChrome = I > 0 && ABlocks[I - 1].MarginBottomHoldsChrome;
      if (!ClearsBefore && C.FloatBandTop < 0 && !AfterChrome) Y = C.TopPos = TopBefore + CollapseMargins(PendingBefore, B.MarginTop);
      BuildBlockPaintItem(B, Y, X, W, ARootScene, AViewport, AKernel, I, Item, FlowBottom);
      if (Narrows) {
        float BX = float(Item.Rect.left()), BW = float(Item.Rect.width());
        NarrowToBand(BX, BW);
        Item.Rect = QRectF(BX, Item.Rect.top(), BW, Item.Rect.height());
      }
      Item.SourceBlockIndex = I;
      Item.SourceBlockCount = 1;
      TOpenBox O;
      O.Block = B;
      O.End = BoxEnd;
      O.NarrowDx = InDx;
      O.NarrowShrink = InShrink;
      if (Narrows && HasKernel) {
        O.NarrowDx += std::max(0.0f, float(Item.Rect.left()) - KernelX);
        O.NarrowShrink += std::max(0.0f, KernelW - float(Item.Rect.width()));
      }
      O.Top = O.FlowTop = Y;
      if (B.PositionKind == mpRelative) ApplyRelativeOffset(Item, B);
      O.Dy = float(Item.Rect.top()) - Y;
      ApplyBoxOffsets(Item, Boxes);
      O.FirstItem = Out.size();
      EmitSceneItem(Out, Item, AViewport);
      O.LastItem = Out.size();
      O.Arranged = (B.IsFlexContainer || B.IsGridContainer) && HasKernel;
      O.BlockIndex = I;
      O.KernelTop = HasKernel ? float(BR.top()) : 0.0f;
      O.ContentBottom = Y + BoxTopChrome(B);
      const float Chrome = BoxTopChrome(B);
      // A set height leaves the top open: only chrome or a formatting context stops the margins.
      if (Chrome > 0 || B.OverflowHidden || B.IsInlineBlock || O.Arranged) {
        C.TopPos = Y + Chrome;
        C.PendingBottomMargin = 0;
      } else {
        // Without top chrome the first block's margin collapses through the box's.
        C.TopPos = TopBefore;
        C.PendingBottomMargin = CollapseMargins(PendingBefore, B.MarginTop);
        O.TopFromContent = true;
      }
      // Without top chrome the first block's margin meets that one rather than adding to it.
      C.PreviousCollapsible = O.TopFromContent;
      Boxes.push_back(std::move(O));
      ++I;
      Tail(QStringLiteral(" done ms=%1 box"));
      continue;
    }
    // A float met inside a paragraph (the block after it) stands on the line the text before it
    // ends on when it fits beside that text, else on the line below; it was placed at the
    // paragraph's top.
    auto DropToAnchorLine = [&](THtmlPaintItem& AItem) {
      if (!Floated || B.FloatLineAnchor <= 0) return;
      // The paragraph follows the floats met in it; the runs laid out for these lines are
      // bounded over the scene, past that a float keeps the paragraph's top.
      int J = I + 1;
      while (J < int(ABlocks.size()) && J - I <= kAnchorLookahead && IsFloated(ABlocks[J])) ++J;
      if (J >= int(ABlocks.size()) || AnchorRunsLeft < B.FloatLineAnchor) return;
      THtmlLayoutBlock Para = ABlocks[J];
      if (Para.Kind > mlbListItem || IsFloated(Para) || Para.Runs.size() < B.FloatLineAnchor) return;
      AnchorRunsLeft -= B.FloatLineAnchor;
      PrepareSceneFlowBlock(Para, Width, AViewport, AKernel, J);
      Para.Runs.resize(B.FloatLineAnchor);
      float PX = 0, PW = 0, PC = 0;
      ResolveBlockInlinePlacement(Para, 0, Width, AKernel, J, PX, PW, PC);
      FollowNarrowBox(PX, PW);
      THtmlPaintItem Lines;
      BuildTextPaintItem(Lines, Para, PX, Y, PW, E);
      if (Lines.TextTokens.empty()) return;
      const QRectF LastRect = Lines.TextTokens.back().Rect;
      const double Mid = LastRect.center().y();
      double Top = LastRect.top(), Bottom = LastRect.bottom(), Left = LastRect.left(), Right = LastRect.right();
      for (const THtmlTextLayoutToken& T : Lines.TextTokens)
        if (T.Rect.top() <= Mid && T.Rect.bottom() >= Mid) {
          Top = std::min(Top, T.Rect.top());
          Bottom = std::max(Bottom, T.Rect.bottom());
          Left = std::min(Left, T.Rect.left());
          Right = std::max(Right, T.Rect.right());
        }
      float BandL = 0, BandR = Width;
      BandEdges(float(Top), float(std::max(1.0, Bottom - Top)), Width, E, BandL, BandR);
      const float Room = std::min(PX + PW, BandR) - std::max(PX, BandL) - std::max(0.0f, PW - PC);
      const float Own = float(FloatMarginBox(B, AItem.Rect).width());
      const float Drop = float(float(Right - Left) + Own <= Room + 0.5f ? Top : Bottom) - Y;
      if (Drop > 0.01f) TranslateSceneGeometry(AItem, 0, Drop);
    };
    if (BuildBlockPaintItem(B, Y, X, W, ARootScene, AViewport, AKernel, I, Item, FlowBottom)) {
      DropToAnchorLine(Item);
      Item.SourceBlockIndex = I;
      Item.SourceBlockCount = 1;
      const QRectF S = Item.Rect;
      if (Floated) {
        LeaveFloat();
      } else {
        C.TopPos = float(S.bottom());
        C.PendingBottomMargin = B.MarginBottom + std::max(0.0f, FlowBottom - float(S.bottom()));
        C.PreviousCollapsible = Collapsible;
      }
      Finish(Item, B, S);
      ++I;
      Tail(QStringLiteral(" done ms=%1 block-item"));
    } else if (BuildTableGroupItem(ABlocks, I, Y, X, W, 0, Width, &TableMetrics, AViewport, AKernel, Item, Last,
                                   FlowBottom)) {
      Item.ZIndex = B.ZIndex;
      Item.PositionKind = B.PositionKind;
      Item.SourceBlockIndex = I;
      Item.SourceBlockCount = std::max(1, Last - I + 1);
      const QRectF S = Item.Rect;
      // The table's bottom margin is its last row's.
      const THtmlLayoutBlock& End = ABlocks[std::clamp(Last, I, int(ABlocks.size()) - 1)];
      if (Floated) {
        // A floated table (a mail's aligned table) keeps the flow at its top.
        C.TopPos = Y;
        C.PendingBottomMargin = 0;
        C.PreviousCollapsible = false;
      } else {
        C.TopPos = float(S.bottom());
        C.PendingBottomMargin = End.MarginBottom + std::max(0.0f, FlowBottom - float(S.bottom()));
        C.PreviousCollapsible = CollapsesWithSiblings(End) && !End.MarginBottomHoldsChrome;
      }
      Finish(Item, B, S, std::max(0.0f, End.MarginBottom));
      Tail(QStringLiteral(" done ms=%1 table next=") + QString::number(Last));
      I = Last + 1;
    } else {
      const float Indent = std::max(0.0f, float(B.Level - 1) * 14) + B.MarginLeft;
      float TX = 0, TW = 0, CW = 0;
      const THtmlTextFlowExclusions* Ex = &E;
      if (Boxed) {
        ResolveBlockInlinePlacement(B, X, W, AKernel, I, TX, TW, CW);
        NarrowToBand(TX, TW);
        Ex = &NoExclusions;
      } else {
        ResolveBlockInlinePlacement(B, 0, Width, AKernel, I, TX, TW, CW);
        FollowNarrowBox(TX, TW);
      }
      if (Floated) {
        TW = std::min(TW, std::max(180.0f, Width * 0.48f));
        // Without a width of its own it shrinks to its text: a footnote's label floated beside
        // its note is a few characters wide, not a share of the page.
        float MinW = 0, MaxW = 0;
        if (!(B.WidthPx > 0) && !(B.WidthPercent > 0) && MeasureTextContentWidths(B, MinW, MaxW)) TW = std::min(TW, MaxW);
        // Beside the floats before it: the band the search found, within the box's edges.
        TX = B.FloatKind == mfLeft ? std::max(FloatLeft, X) + Indent : std::min(FloatRight, X + W) - B.MarginRight - TW;
      }
      BuildTextPaintItem(Item, B, TX, Y, TW, *Ex);
      DropToAnchorLine(Item);
      if (!B.ListMarkerText.isEmpty() && !Item.TextTokens.empty() && OwnLeadingFloatsStart(ABlocks, I) == RunStart.Block) {
        // Beside the floats from before the item only.
        const QRectF& Line = Item.TextTokens.front().Rect;
        float Start = 0;
        for (const QRectF& R : RunStart.LeftRects)
          if (BandOverlapsRect(R, float(Line.top()), float(Line.height()))) Start = std::max(Start, float(R.right()));
        HangTextMarkerBeforeOwnFloats(Item, B, TX, Start);
      }
      if (HasItem(Item)) {
        Item.SourceBlockIndex = I;
        Item.SourceBlockCount = 1;
        const QRectF S = Item.Rect;
        if (Floated) {
          LeaveFloat();
        } else {
          C.TopPos = float(S.bottom());
          C.PendingBottomMargin = B.MarginBottom;
          C.PreviousCollapsible = Collapsible;
        }
        Finish(Item, B, S);
      }
      if (C.PendingBottomMargin <= 0 && !Floated) C.PendingBottomMargin = B.MarginBottom;
      ++I;
      Tail(QStringLiteral(" done ms=%1 text-fallback"));
    }
  }

  const float FlowEnd = C.TopPos + C.PendingBottomMargin;
  const int FlowItems = int(Out.size());
  for (int D = 0; D < Deferred.size(); ++D) {
    THtmlPaintItem& A = Deferred[D].Item;
    const THtmlLayoutBlock& DB = Deferred[D].Block;
    QRectF KB, KC;
    const bool HasKernel = TryGetBlockFragmentRects(AKernel, A.SourceBlockIndex, KB, KC);
    if (ComponentLogEnabled())
      ComponentLog(kLogCategory,
                   QString::asprintf("absolute-final mode=%d block=%d parent=%s center=%s/%s rect=%.0f,%.0f %.0fx%.0f "
                                     "flowItems=%d kernel=%s",
                                     ARootScene ? 1 : 0, int(A.SourceBlockIndex), qPrintable(DB.ParentNodePath.left(120)),
                                     BoolText(DB.PositionCenterX), BoolText(DB.PositionCenterY), A.Rect.left(),
                                     A.Rect.top(), A.Rect.width(), A.Rect.height(), FlowItems, BoolText(HasKernel)));
    if (D == 0 && FlowItems == 1 && TryCenterInSingleItem(A, DB, Out)) {
      if (ComponentLogEnabled())
        ComponentLog(kLogCategory, QString::asprintf("absolute-final centered-over-flow rect=%.0f,%.0f %.0fx%.0f "
                                                     "flow=%.0f,%.0f %.0fx%.0f",
                                                     A.Rect.left(), A.Rect.top(), A.Rect.width(), A.Rect.height(),
                                                     Out[0].Rect.left(), Out[0].Rect.top(), Out[0].Rect.width(),
                                                     Out[0].Rect.height()));
    } else if (!HasKernel) {
      ApplyAbsolutePosition(A, DB, Width, FlowEnd);
    }
    A.PositionFixed = DB.PositionFixed;
    const float Bottom = float(A.Rect.bottom());
    EmitSceneItem(Out, A, AViewport);
    if (std::isfinite(Bottom) && !A.PositionFixed) MaxBottom = std::max(MaxBottom, Bottom);
  }
  if (!Folded.empty()) {
    I = Count;
    CloseFolded();
    LiftFoldedBoxes(Out, ABlocks, Folded);
  }
  SetListItemBounds(Out, ABlocks);
  Out.squeeze();
  AItems = std::move(Out);
  return std::max(FlowEnd, MaxBottom);
}

void SetListItemBounds(QList<THtmlPaintItem>& AItems, const QList<THtmlLayoutBlock>& ABlocks)
{
  for (THtmlPaintItem& I : AItems) I.ElementBounds = QRectF();
  const auto inside = [&](const THtmlLayoutBlock& AItem, const THtmlLayoutBlock& X) {
    if (!X.SourceNodePath.isEmpty()) return EnclosesPath(AItem.SourceNodePath, X.SourceNodePath);
    return X.ParentNodePath == AItem.SourceNodePath || EnclosesPath(AItem.SourceNodePath, X.ParentNodePath);
  };
  std::vector<std::pair<int32_t, qsizetype>> byBlock;
  byBlock.reserve(size_t(AItems.size()));
  for (qsizetype K = 0; K < AItems.size(); ++K)
    if (AItems[K].SourceBlockIndex >= 0) byBlock.push_back({AItems[K].SourceBlockIndex, K});
  std::sort(byBlock.begin(), byBlock.end());
  // The open items each hold the next: one pass gathers each one's box and hands it to the item
  // around it when it closes, so nesting costs nothing extra.
  struct TOpen {
    int Block;
    qsizetype Own;  // the item's line, -1 when it has none
    QRectF Box;
  };
  std::vector<TOpen> open;
  const auto close = [&] {
    TOpen T = std::move(open.back());
    open.pop_back();
    if (T.Own >= 0) {
      THtmlPaintItem& Own = AItems[T.Own];
      if (T.Box.height() > Own.Rect.height() + 0.01) Own.ElementBounds = QRectF(Own.Rect.left(), T.Box.top(), Own.Rect.width(), T.Box.height());
    }
    if (!open.empty()) open.back().Box = open.back().Box.united(T.Box);
  };
  auto next = byBlock.begin();
  for (int K = 0; K < int(ABlocks.size()); ++K) {
    const THtmlLayoutBlock& B = ABlocks[K];
    while (!open.empty() && !inside(ABlocks[open.back().Block], B)) close();
    while (next != byBlock.end() && next->first < K) ++next;
    const bool Opens = B.Kind == mlbListItem && !B.SourceNodePath.isEmpty() && !IsFloated(B) && B.PositionKind == mpStatic;
    if (Opens) open.push_back({K, next != byBlock.end() && next->first == K ? next->second : -1, QRectF()});
    if (open.empty()) continue;
    for (; next != byBlock.end() && next->first == K; ++next) {
      const THtmlPaintItem& I = AItems[next->second];
      // Floats and positioned boxes inside do not size it, as in a browser (a transformed box
      // by its untransformed rect).
      if (I.FloatKind == mfLeft || I.FloatKind == mfRight || I.PositionKind == mpAbsolute || I.PositionFixed) continue;
      open.back().Box = open.back().Box.united(I.Rect);
    }
  }
  while (!open.empty()) close();
}

THtmlPaintScene BuildPaintSceneFromBlocks(const QList<THtmlLayoutBlock>& ABlocks, float AWidth,
                                          const IHtmlSceneViewport* AViewport, bool ARootScene)
{
  THtmlPaintScene Scene;
  Scene.Kernel = BuildHtmlLayoutKernel(ABlocks, AWidth);
  Scene.ContentHeight = BuildSceneItems(ABlocks, AWidth, ARootScene, AViewport, Scene.Kernel, Scene.Items);
  Scene.ContentWidth = AWidth;
  return Scene;
}

THtmlPaintScene BuildHtmlPaintScene(const QString& AHtml, float AWidth, QList<QString>* ABlockIds)
{
  // Nested cells and blocks are laid out as documents of their own; the page's rules reach them
  // only through the thread's embedded styles, as a viewer hands them on. Their media queries
  // are judged at the page's width, as the viewer's own width judges them, not at a cell's.
  const float CssWidth = ThreadCssWidth() > 0 ? ThreadCssWidth() : AWidth;
  const THtmlNestingContextScope Nesting(DocumentEmbeddedStyles(AHtml), CssWidth, ThreadViewport());
  const QList<THtmlLayoutBlock> Blocks = BuildHtmlLayout(AHtml, AWidth, 0, QString());
  if (ABlockIds) *ABlockIds = HtmlLayoutBlockIds(AHtml, Blocks);
  return BuildPaintSceneFromBlocks(Blocks, AWidth);
}
