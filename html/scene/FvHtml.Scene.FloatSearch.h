#pragma once
// Before the scene preparation builds a block that forms its own box, or a floated block, it
// looks for a vertical position where the block fits beside the active floats: the block's
// height and least width are estimated (the kernel's fragment first, then rules by kind), and
// the float bands are walked down until one leaves that width free. The estimates only steer
// the search. Pure; nothing raises; any thread as far as the text measure allows.

#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/layout/FvHtml.LayoutModel.h"

class IHtmlSceneViewport;

float EstimateFloatBlockHeight(const THtmlLayoutBlock& ABlock, float AWidth, const IHtmlSceneViewport* AViewport,
                               const THtmlLayoutKernel& AKernel, int ABlockIndex);
float EstimateFloatBlockMinWidth(const THtmlLayoutBlock& ABlock, float AWidth, const THtmlLayoutKernel& AKernel,
                                 int ABlockIndex);
// AFloats: the flow's active float rectangles. Without floats AY = ATop, AX = 0, AAvailableWidth
// = AWidth; when no band offers ARequiredWidth, the full width at the last band tried.
void FindFloatFreeBand(const THtmlLayoutBlock& ABlock, float ATop, float AWidth, float AHeight, float ARequiredWidth,
                       const THtmlTextFlowExclusions& AFloats, float& AY, float& AX, float& AAvailableWidth);
