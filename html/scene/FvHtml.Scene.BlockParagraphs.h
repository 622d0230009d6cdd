#pragma once
// The paragraphs of a text block: its runs cut at CR LF pairs into paragraphs, neighbouring
// text of one style merged into one fragment, images and form controls as fragments of their
// own, and the block kind's font defaults (preformatted text in "Consolas" when no family is
// given). Pure functions; nothing raises; any thread.

#include "html/kernel/FvHtml.Kernel.Paragraph.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QString>

#include <vector>

std::vector<THtmlParagraph> BuildBlockParagraphs(const THtmlLayoutBlock& ABlock);
// Appends AText of ARun (at AOffsetInRun) with the block's font defaults; also used when the
// paragraphs of an edited block are rebuilt.
void AppendBlockTextFragment(std::vector<THtmlParagraphFragment>& AFragments, const QString& AText,
                             const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun, int AOffsetInRun);
void ResolveRunFont(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun, QString& AFamily, float& ASize,
                    THtmlFontStyles& AStyles);
// The run's colour; the block's when the run has none; opaque black when neither has one.
TAlphaColor ResolveRunColor(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun);
float DefaultBlockFontSize(const THtmlLayoutBlock& ABlock);
