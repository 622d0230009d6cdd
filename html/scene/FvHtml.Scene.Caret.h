#pragma once
// Caret movement over the selectable tokens: by character, word, line edge, line, page and to the
// document ends, moving or (with extend) extending the selection's active point. It works on the
// token geometry alone: lines come from token boxes (two tokens share a line when their vertical
// overlap exceeds 1 px), positions inside a token are proportional to its width, and character
// steps go by grapheme clusters. Words are found in the concatenation of all token texts.
// Pure functions; nothing raises; any thread. Word moves cost time linear in the document's text.
#include "html/scene/FvHtml.Scene.Selection.h"

#include <QString>
#include <QStringView>

#include <cstdint>

enum THtmlCaretMovement : uint8_t {
  hcmCharacterLeft,
  hcmCharacterRight,
  hcmWordLeft,
  hcmWordRight,
  hcmLineStart,
  hcmLineEnd,
  hcmLineUp,
  hcmLineDown,
  hcmPageUp,
  hcmPageDown,
  hcmDocumentStart,
  hcmDocumentEnd
};

// The single entry: AGoalX below 0 means none (the caret's own x is used). True when the
// selection moved; AResult is then the new selection, else a copy of the old one.
bool MoveTextSelection(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                       THtmlCaretMovement AMovement, bool AExtend, float AGoalX, float APageHeight,
                       THtmlTextSelection& AResult);

// Steps on one valid point; false when there is nothing to move to (APoint is then unchanged).
bool MoveByCharacter(const THtmlSelectableTextTokens& ATokens, THtmlTextSelectionPoint& APoint, bool ALeft);
bool MoveByWord(const THtmlSelectableTextTokens& ATokens, THtmlTextSelectionPoint& APoint, bool ALeft);
bool MoveToLineEdge(const THtmlSelectableTextTokens& ATokens, THtmlTextSelectionPoint& APoint, bool ALeft);
bool MoveByLine(const THtmlSelectableTextTokens& ATokens, THtmlTextSelectionPoint& APoint, bool AUp, float AGoalX);
bool MoveByPage(const THtmlSelectableTextTokens& ATokens, THtmlTextSelectionPoint& APoint, bool AUp, float AGoalX,
                float APageHeight);

bool TokensShareLine(const THtmlSelectableTextToken& A, const THtmlSelectableTextToken& B);
int32_t PreviousClusterBoundary(QStringView AText, int32_t AOffset);
int32_t NextClusterBoundary(QStringView AText, int32_t AOffset);
// 0 white space, 1 word character (letter, mark, number, connector), 2 anything else or empty.
int ClusterClass(QStringView ACluster);
// The cluster that holds AOffset; AStart receives its start.
QString ClusterAt(QStringView AText, int32_t AOffset, int32_t* AStart = nullptr);
// The cluster that ends at or after AOffset (the one before it); AStart receives its start.
QString ClusterBefore(QStringView AText, int32_t AOffset, int32_t* AStart = nullptr);
int32_t NextWordOffset(QStringView AText, int32_t AOffset);
int32_t PreviousWordOffset(QStringView AText, int32_t AOffset);
QString JoinTokenTexts(const THtmlSelectableTextTokens& ATokens);
int64_t FlatTextOffset(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelectionPoint& APoint);
THtmlTextSelectionPoint PointFromFlatOffset(const THtmlSelectableTextTokens& ATokens, int64_t AOffset,
                                            bool APreferNext);
float CaretXOfPoint(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelectionPoint& APoint);
// The offset of the token's visual left (ALeftEdge) or right edge.
int32_t TokenEdgeOffset(const THtmlSelectableTextToken& AToken, bool ALeftEdge);
