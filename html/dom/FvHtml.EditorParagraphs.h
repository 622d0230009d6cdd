#pragma once
// Paragraph formatting of an editor range: alignment, line height with the space before and
// after, indents, stepwise line-height and indent changes, and the paragraph style (p, h1-h6,
// blockquote, pre) with its query. Formats are CSS declarations in the "style" attribute of the
// paragraph targets (p, div, li, blockquote, pre, h1-h6, or td/th/dd/dt), read and written with
// the style-text routines; the paragraph style renames the element.
// Every operation takes a range (start node id and offset, end node id and offset) and returns
// True only when it changed the document; a False result leaves ToHtml and Revision as they
// were. Nothing raises; one thread at a time. Work grows with the range, the targets' subtrees
// and the nesting depth, never with pairs of targets; no recursion.

#include "html/dom/FvHtml.Dom.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

enum THtmlEditorParagraphAlignment { hepaLeft, hepaCenter, hepaRight, hepaJustify };

enum THtmlEditorParagraphStyle {
  hepsNormal,
  hepsHeading1,
  hepsHeading2,
  hepsHeading3,
  hepsHeading4,
  hepsHeading5,
  hepsHeading6,
  hepsQuote,
  hepsPreformatted,
  hepsMixed,
};

bool ApplyParagraphAlignmentById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                                 int AEndOffset, THtmlEditorParagraphAlignment AAlignment);
// Line height as a factor in 0.5..4; spaces in px, 0..32767. Also sets the height of the
// cells and rows around the targets to auto and the line height of the inline elements in them.
bool ApplyParagraphSpacingById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                               int AEndOffset, float ALineHeight, float ASpaceBeforePx, float ASpaceAfterPx);
// The spacing operation with no space before and after.
bool ApplyParagraphLineHeightById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset,
                                  uint64_t AEndNodeId, int AEndOffset, float ALineHeight);
// Spacing plus left, right and first-line indent (|indent| <= 32767). The four parts apply or
// refuse independently; True when any of them changed the document.
bool ApplyParagraphLayoutById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                              int AEndOffset, float ALineHeight, float ASpaceBeforePx, float ASpaceAfterPx,
                              float ALeftIndentPx, float ARightIndentPx, float AFirstLineIndentPx);
// Adds ADelta to each target's line-height factor (1 when it has none or a unit), held in 1..3.
bool AdjustParagraphLineHeightById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset,
                                   uint64_t AEndNodeId, int AEndOffset, float ADelta);
// Adds ADeltaPx to each target's left margin, held in 0..1920 px; False without change when a
// margin is not a length in px.
bool AdjustParagraphIndentById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                               int AEndOffset, int ADeltaPx);
// The common style of the targets, hepsMixed when they differ; False when the range has no
// targets or one before the first difference has no style.
bool QueryParagraphStyleById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                             int AEndOffset, THtmlEditorParagraphStyle& AStyle);
// Renames every target to the style's tag; refused for hepsMixed, targets without a style,
// nested targets, and targets to be renamed that hold block-level children.
bool ApplyParagraphStyleById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                             int AEndOffset, THtmlEditorParagraphStyle AStyle);

// The paragraph targets of a range in first-seen order without duplicates (borrowed nodes);
// False when the range is invalid or has none.
bool CollectParagraphTargets(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                             int AEndOffset, std::vector<THtmlNode*>& AList);
// "0" within 0.001 of zero, else the number with at most three decimals and "px".
QString FormatSpacingLength(float AValue);
bool ParagraphStyleOfBlock(const THtmlNode* ANode, THtmlEditorParagraphStyle& AStyle);
// Empty for hepsMixed and values outside the enumeration.
QString ParagraphStyleTag(THtmlEditorParagraphStyle AStyle);
// Every target has a style, none whose tag differs from ATag has a block-level child, none is
// an ancestor of another; False for an empty list.
bool CanApplyParagraphStyle(const std::vector<THtmlNode*>& ATargets, QStringView ATag);
// A direct child is an element with a block-level tag (address … ul, 30 names).
bool HasBlockLevelChild(const THtmlNode* ANode);
// AAncestor is a proper ancestor of ANode; False when either is null.
bool IsAncestorOf(const THtmlNode* AAncestor, const THtmlNode* ANode);
// The node holds content that keeps a block from being empty: an atom, a list or table, or
// visible text outside placeholder spans. Iterative.
bool HasEditorContent(const THtmlNode* ANode);
