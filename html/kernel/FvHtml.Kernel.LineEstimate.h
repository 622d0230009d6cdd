#pragma once
// Line boxes of an inline formatting block estimated before any text is shaped: the runs broken
// into lines with an average advance per character, and the line-box fragments the kernel puts
// into a block's content box (the text layout later fills them with the measured lines). Pure
// over values; any thread.
#include "html/layout/FvHtml.LayoutModel.h"

#include <QList>

struct THtmlLayoutKernel;

struct THtmlEstimatedLines {
  QList<float> Widths;   // each at least 1
  QList<float> Heights;  // each at least 1
};

// Empty unless the block is an inline formatting block.
THtmlEstimatedLines EstimateLineBoxes(const THtmlLayoutBlock& ABlock, float AAvailableWidth);
// Adds the line boxes of block ABlockIndex under fragment AFragmentIndex, once.
void EmitBlockLineBoxes(THtmlLayoutKernel& AKernel, const QList<THtmlLayoutBlock>& ABlocks, int32_t ABlockIndex, int32_t AFragmentIndex);
// The same for every inline formatting block whose fragment has no line boxes yet.
void EmitMissingLineBoxes(THtmlLayoutKernel& AKernel, const QList<THtmlLayoutBlock>& ABlocks);
