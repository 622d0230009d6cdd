#pragma once
// Size estimates of the layout kernel: used border-box widths, min-content, max-content and
// preferred widths, and border-box heights at a width. Arithmetic over the block fields with
// fixed per-character factors of the font size instead of shaped text; only a button label
// without form-control kind is measured, through the installed text measurer. Pure; any thread.
#include "html/layout/FvHtml.LayoutModel.h"

#include <QList>
#include <QString>

#include <functional>

struct TRectF;

// The run's block array with the parent and child links; flex and grid container heights place
// their children through the placement hook (unset: such containers are sized like plain ones).
struct THtmlKernelBlockTree {
  const QList<THtmlLayoutBlock>* Blocks = nullptr;
  QList<int32_t> Parents;
  QList<QList<int32_t>> Children;
  QList<int32_t> Ordinals;
  // Places child AChild of container AContainer in AContent: width, height, x, y.
  std::function<void(int32_t AContainer, int32_t AChild, const TRectF& AContent, float& W, float& H, float& X, float& Y)> PlaceFlexItem;
  std::function<void(int32_t AContainer, int32_t AChild, const TRectF& AContent, float& W, float& H, float& X, float& Y)> PlaceGridItem;
};
// Parents from the path keys (a parent is always an earlier block), children and ordinals.
THtmlKernelBlockTree BuildBlockTree(const QList<THtmlLayoutBlock>& ABlocks);

bool HasExplicitWidth(const THtmlLayoutBlock& ABlock);
bool HasExplicitHeight(const THtmlLayoutBlock& ABlock);
float BlockAspectRatio(const THtmlLayoutBlock& ABlock);
bool IsInlineFormattingBlock(const THtmlLayoutBlock& ABlock);
int LongestWordLength(const QString& AText);
QString BlockPlainText(const THtmlLayoutBlock& ABlock);
int RunsContentWeight(const QList<THtmlLayoutRun>& ARuns);
int CellContentWeight(const THtmlLayoutCell& ACell);
int BlockContentWeight(const THtmlLayoutBlock& ABlock);

float EstimateMinContentWidth(const THtmlLayoutBlock& ABlock, float AAvailable);
float EstimatePreferredWidth(const THtmlLayoutBlock& ABlock, float AAvailable);
float EstimateMaxContentWidth(const THtmlLayoutBlock& ABlock, float AAvailable);
float ResolveIntrinsicLimit(const THtmlIntrinsicSizeSpec& ASpec, float ABasis);
float IntrinsicWidthForSpec(const THtmlLayoutBlock& ABlock, float AAvailable, const THtmlIntrinsicSizeSpec& ASpec);
// A text block's min- and max-content widths measured in its fonts, when a measurer is
// installed and the block holds text runs only; the estimates count characters.
bool MeasureTextContentWidths(const THtmlLayoutBlock& ABlock, float& AMin, float& AMax);
// A text block's border-box height at border-box width AWidth, its lines broken in the measured
// widths; false (AHeight untouched) where MeasureTextContentWidths would not measure or the block
// sets a height of its own.
bool MeasureTextContentHeight(const THtmlLayoutBlock& ABlock, float AWidth, float& AHeight);
// Border-box width; AShrink asks for the preferred width when the block has none of its own,
// AMeasured for its measured max-content width where the text can be measured.
float ResolveBlockWidth(const THtmlLayoutBlock& ABlock, float AAvailable, bool AShrink, bool AMeasured = false);
// The block's padding and border at its left and right, in px: what a content box's width
// leaves outside.
float BlockInlineChrome(const THtmlLayoutBlock& ABlock);
float IntrinsicHeightForSpec(float AHeight, const THtmlIntrinsicSizeSpec& ASpec);
// Border-box height at border-box width AWidth; ATree (may be null) gives container children.
float EstimateBlockHeight(const THtmlKernelBlockTree* ATree, int32_t AIndex, const THtmlLayoutBlock& ABlock, float AWidth);
