#pragma once
// The fragment tree the layout kernel makes from the layout blocks and a viewport width:
// constraint spaces (formatting contexts with the room they offer), fragments (positioned boxes)
// and the map from every block to its own fragment. Plain value records; every link is an index
// into the result's arrays, -1 meaning none. A result owns everything it holds and copies by
// value. The record operations below are pure and never raise; any thread.
#include "html/layout/FvHtml.LayoutModel.h"

#include <QList>
#include <QString>

#include <cstdint>

// Document pixels; origin at the top-left corner of the viewport's content, y downwards.
struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  bool operator==(const TRectF&) const = default;
};

enum THtmlNgConstraintSpaceKind : uint8_t {
  mncsViewport, mncsBlockFormattingContext, mncsInlineFormattingContext, mncsIndependentFormattingContext,
  mncsFlexFormattingContext, mncsGridFormattingContext, mncsTableFormattingContext, mncsTableSectionFormattingContext,
  mncsTableRowFormattingContext, mncsTableCellFormattingContext, mncsFloatFormattingContext, mncsOutOfFlowFormattingContext
};

enum THtmlNgFragmentKind : uint8_t {
  mnfViewport, mnfBlock, mnfInlineFormattingRoot, mnfLineBox, mnfHeading, mnfListItem, mnfImage, mnfRule, mnfButton,
  mnfContainer, mnfFlexContainer, mnfFlexLine, mnfFlexItem, mnfGridContainer, mnfGridItem, mnfTableWrapper,
  mnfTableSection, mnfTableRow, mnfTableCell
};

enum THtmlNgFragmentFlowKind : uint8_t { mnffInFlow, mnffFloat, mnffOutOfFlow };

struct THtmlNgConstraintSpace {
  int32_t ParentIndex = -1;
  int32_t OwnerBlockIndex = -1;
  int32_t OwnerFragmentIndex = -1;
  THtmlNgConstraintSpaceKind Kind = mncsViewport;
  QString OwnerNodePath;
  QString FormattingContextPath;
  float AvailableInlineSize = 0;
  float AvailableBlockSize = 0;
  float OriginX = 0;
  float OriginY = 0;
  bool IsFormattingContextRoot = false;
};

struct THtmlNgFragment {
  int32_t ParentIndex = -1;
  int32_t ConstraintSpaceIndex = -1;
  int32_t BlockIndex = -1;
  QList<int32_t> ChildIndexes;
  QString SourceNodePath;
  QString FormattingContextPath;
  THtmlNgFragmentKind Kind = mnfViewport;
  THtmlNgFragmentFlowKind FlowKind = mnffInFlow;
  TRectF Bounds;       // grown at the end of a run to cover the in-flow descendants
  TRectF BorderBox;    // as placed
  TRectF ContentBox;
  float InlineSize = 0;
  float BlockSize = 0;
  float FragmentOffsetX = 0;
  float FragmentOffsetY = 0;
  bool IsFormattingContextRoot = false;
  bool IsOutOfFlow = false;
};

struct THtmlLayoutKernel {
  float ViewportWidth = 1;
  float EstimatedContentHeight = 0;
  int32_t RootFragmentIndex = 0;
  int32_t RootConstraintSpaceIndex = 0;
  QList<THtmlNgConstraintSpace> ConstraintSpaces;
  QList<THtmlNgFragment> Fragments;
  QList<int32_t> BlockToFragmentIndexes;
};

// The kernel's per-fragment flow slots; AppendKernelFragment grows them to cover every new
// index. Null when the caller keeps none.
struct THtmlKernelFlowSlots {
  QList<float> Cursor;
  QList<float> LastBottomMargin;
  QList<int32_t> LastChild;
  void Ensure(int32_t AIndex);
};

// Appends a fragment with Bounds = BorderBox = ContentBox = ARect, links it into the valid
// parent's child list with its offsets, makes it the owner of the valid space; the new index.
int32_t AppendKernelFragment(THtmlLayoutKernel& AKernel, int32_t AParentIndex, int32_t ASpaceIndex, int32_t ABlockIndex,
                             const QString& ASourceNodePath, const QString& AFormattingContextPath, THtmlNgFragmentKind AKind,
                             const TRectF& ARect, float AInlineSize, float ABlockSize, bool AIsFormattingContextRoot,
                             THtmlKernelFlowSlots* ASlots = nullptr);
// Child lists rewritten ascending from the parent indexes; offsets from Bounds and the parent's ContentBox.
void RebuildFragmentChildIndexes(THtmlLayoutKernel& AKernel);
bool FragmentHasChildOfKind(const THtmlLayoutKernel& AKernel, int32_t AFragmentIndex, THtmlNgFragmentKind AKind);
// Moves the fragment, its owned space origin and its descendants; nothing below 0.01 px.
void TranslateFragmentSubtree(THtmlLayoutKernel& AKernel, int32_t AFragmentIndex, float ADx, float ADy);
TRectF InsetRectClamped(const TRectF& ARect, float ALeft, float ATop, float ARight, float ABottom);
QString ParentNodePathOf(const QString& APath);
QString NodePathTagName(const QString& APath);

THtmlNgConstraintSpaceKind ConstraintSpaceKindOfBlock(const THtmlLayoutBlock& ABlock);
THtmlNgFragmentKind FragmentKindOfBlock(const THtmlLayoutBlock& ABlock);
THtmlNgFragmentFlowKind FragmentFlowKindOfBlock(const THtmlLayoutBlock& ABlock);

// Names as the developer command writes them ("viewport", "flexItem", ...).
const char* HtmlNgFragmentKindName(THtmlNgFragmentKind AKind);
const char* HtmlNgConstraintSpaceKindName(THtmlNgConstraintSpaceKind AKind);
