#pragma once
// The text selection model of the viewer: the painted text as a flat array of selectable tokens
// in reading order, and a selection made of two points into it. The routines here are pure:
// validity and order, hit tests, the offset inside a token for an x position (proportional to
// the token's width, snapped to grapheme clusters), the plain text of a selection, highlight and
// caret rectangles, conversion between a selection and a range of DOM text (so a selection
// survives a relayout), the formatting state of a selection, the selected image and the joining
// of typed surrogate pairs. Offsets count UTF-16 code units of a token's Text.
//
// Every routine that takes a selection checks it first; an invalid one (a token index outside
// the array, or an empty array) gives an empty text, no rectangles, no caret, a zero range or
// false. Nothing raises, nothing keeps state; any thread.
#include "html/css/FvHtml.CssStyle.h"
#include "html/dom/FvHtml.EditorInline.h"
#include "html/kernel/FvHtml.Kernel.Paragraph.h"

#include <QChar>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

struct THtmlSelectableTextToken {
  QRectF Rect;  // document coordinates
  QString Text;
  THtmlTextDirectionKind Direction = mtdAuto;  // mtdRtl: offsets grow leftwards
  uint64_t SourceNodeId = 0;                   // 0: no source
  int32_t SourceTextOffset = 0;
  int32_t SourceTextLength = 0;  // differs from Text's length when white space collapsed
  float CollapsedTrailingWidth = 0;
  float LineOriginX = 0;
  float LineAvailableWidth = 0;
  float FontSize = 0;
  QString FontFamily;
  TAlphaColor FontColor = 0;
  TAlphaColor BackgroundColor = 0;
  THtmlFontStyles FontStyles = 0;
  bool StrikeThrough = false;
  bool IsObject = false;
  bool IsImage = false;
  QString ImageUrl;
  bool IsLineBreak = false;
  bool IsEditorPlaceholder = false;  // never copied
  bool StartsTextBlock = false;
};
using THtmlSelectableTextTokens = std::vector<THtmlSelectableTextToken>;

struct THtmlTextSelectionPoint {
  int32_t TokenIndex = -1;
  int32_t TextOffset = 0;
  friend bool operator==(const THtmlTextSelectionPoint&, const THtmlTextSelectionPoint&) = default;
};

struct THtmlTextSelection {
  THtmlTextSelectionPoint Anchor;
  THtmlTextSelectionPoint Active;  // where the caret is
  friend bool operator==(const THtmlTextSelection&, const THtmlTextSelection&) = default;
};

// Positions in the DOM's text nodes; all zero: none.
struct THtmlTextSourceRange {
  uint64_t StartNodeId = 0;
  int32_t StartTextOffset = 0;
  uint64_t EndNodeId = 0;
  int32_t EndTextOffset = 0;
  friend bool operator==(const THtmlTextSourceRange&, const THtmlTextSourceRange&) = default;
};

// The object replacement character object tokens carry as their text.
inline constexpr QChar kHtmlObjectReplacementChar = QChar(0xFFFC);

THtmlTextSelectionPoint EmptySelectionPoint();
// -1, 0 or 1: by token index, then offset.
int CompareSelectionPoints(const THtmlTextSelectionPoint& A, const THtmlTextSelectionPoint& B);
// The earlier and the later point (the anchor first when equal).
void NormalizeSelection(const THtmlTextSelection& ASelection, THtmlTextSelectionPoint& AStart,
                        THtmlTextSelectionPoint& AEnd);
bool IsSelectionValid(const THtmlTextSelection& ASelection, qsizetype ATokenCount);
bool IsSelectionCollapsed(const THtmlTextSelection& ASelection);

// The grapheme cluster boundary nearest AOffset (the lower one on a tie); 0 for an empty text.
int32_t NearestClusterBoundary(QStringView AText, int32_t AOffset);
// The offset inside the token for APoint's x, proportional to the token's width.
int32_t TokenOffsetAtX(const THtmlSelectableTextToken& AToken, const QPointF& APoint);
// The token under the point, else the nearest by vertical and then horizontal distance.
bool HitTestSelectionPoint(const THtmlSelectableTextTokens& ATokens, const QPointF& APoint,
                           THtmlTextSelectionPoint& AResult);
// Only tokens whose vertical span holds the point's y take part.
bool HitTestSelectionPointOnLine(const THtmlSelectableTextTokens& ATokens, const QPointF& APoint,
                                 THtmlTextSelectionPoint& AResult);

// The plain text: selected parts, CR LF for line breaks, before tokens that start a text block
// and between tokens on different lines, never doubling a trailing CR LF.
QString SelectionText(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection);
// AWithin (null: everything) keeps only tokens whose vertical span meets its own: a paint asks for
// the rectangles it shows, not those of a whole selected document.
QList<QRectF> SelectionRects(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                             const QRectF& AWithin = QRectF());
// The highlight of token AIndex between the ordered points AStart and AEnd; false when no part
// of it is selected.
bool TokenSelectionRect(const THtmlSelectableTextToken& AToken, qsizetype AIndex, const THtmlTextSelectionPoint& AStart,
                        const THtmlTextSelectionPoint& AEnd, QRectF& ARect);
bool SelectionContainsPoint(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                            const QPointF& APoint);
// A 1.5 px wide caret for a valid collapsed selection on a token with text and height.
bool TryGetCaretRect(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection, QRectF& ARect);

bool TokenOffsetToSource(const THtmlSelectableTextToken& AToken, int32_t AOffset, int32_t& ASourceOffset);
bool TrySelectionToSourceRange(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                               THtmlTextSourceRange& ARange);
bool FindSelectionPointForSource(const THtmlSelectableTextTokens& ATokens, uint64_t ANodeId, int32_t AOffset,
                                 bool APreferNext, THtmlTextSelectionPoint& APoint);
// On failure the anchor may be set while the active point stays empty.
bool TrySelectionFromSourceRange(const THtmlSelectableTextTokens& ATokens, const THtmlTextSourceRange& ARange,
                                 THtmlTextSelection& ASelection);

// Whether token AIndex takes part (AStart, AEnd: the ordered points). AIndex must be valid.
bool TokenInSelection(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection, qsizetype AIndex,
                      const THtmlTextSelectionPoint& AStart, const THtmlTextSelectionPoint& AEnd);
bool SelectionInlineFormatState(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                                THtmlEditorInlineFormat AFormat, bool& AAnyFormatted, bool& AAllFormatted);
bool SelectionFontFamilyState(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                              QString& AFamily, bool& AMixed);
bool SelectionFontSizeState(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                            float& ASize, bool& AMixed);
bool SelectionFontColorState(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                             TAlphaColor& AColor, bool& AMixed);
bool SelectionBackgroundColorState(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                                   TAlphaColor& AColor, bool& AMixed);
bool TryGetSelectedImageToken(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                              uint64_t& ANodeId, QRectF& ARect);

// Typed UTF-16 units one at a time: true when AText is ready; APending holds a waiting high
// surrogate (0: none).
bool AssembleTypedCharacter(char16_t AUnit, char16_t& APending, QString& AText);
