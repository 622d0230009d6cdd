/*
 * Text selection over a flat list of laid-out tokens, where a point is a token index plus an
 * offset in UTF-16 units. A mouse position becomes a point through the hit tests; a pair of points
 * then yields text, highlight rectangles, a caret, format states or a range in the source nodes.
 * The two ends may come in either order, so range functions check the token indexes, order the
 * ends and then walk the tokens between them. Helpers that take a start and an end expect them
 * ordered already. Positions inside a token are proportional to its width, with no per-character
 * measurements.
 */
#include "html/scene/FvHtml.Scene.Selection.h"

#include "html/dom/FvHtml.Text.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t TextLength(const THtmlSelectableTextToken& AToken) { return int32_t(AToken.Text.size()); }

// The inner max keeps the bounds in order, as std::clamp requires.
int32_t ClampOffset(int32_t AOffset, int32_t ALength) { return std::clamp(AOffset, 0, std::max(0, ALength)); }

// The gap between AValue and ALow..AHigh, 0 inside.
double SpanDistance(double AValue, double ALow, double AHigh)
{
  if (AValue < ALow) return ALow - AValue;
  if (AValue > AHigh) return AValue - AHigh;
  return 0;
}

bool EndsWithCrLf(const QString& AText) { return AText.endsWith(QLatin1String("\r\n")); }

// Two rules in SelectionText can ask for a break at the same seam; checking the end of the text
// makes that one break, not two.
void AppendCrLfOnce(QString& AText)
{
  if (!EndsWithCrLf(AText)) AText += QLatin1String("\r\n");
}

// The selected part of token AIndex between the ordered points, clamped to its text.
void TokenPart(const THtmlSelectableTextToken& AToken, qsizetype AIndex, const THtmlTextSelectionPoint& AStart,
               const THtmlTextSelectionPoint& AEnd, int32_t& AFrom, int32_t& ATo)
{
  const int32_t L = TextLength(AToken);
  // With start {2, 3} and end {4, 1}, token 2 gives 3..L, token 3 gives 0..L and token 4 gives
  // 0..1. A token outside the range would also come back whole, so callers keep AIndex within it.
  AFrom = AIndex == AStart.TokenIndex ? ClampOffset(AStart.TextOffset, L) : 0;
  ATo = AIndex == AEnd.TokenIndex ? ClampOffset(AEnd.TextOffset, L) : L;
}

bool ReadInlineFormat(const THtmlSelectableTextToken& AToken, THtmlEditorInlineFormat AFormat)
{
  switch (AFormat) {
    case heifBold: return (AToken.FontStyles & hfsBold) != 0;
    case heifItalic: return (AToken.FontStyles & hfsItalic) != 0;
    case heifUnderline: return (AToken.FontStyles & hfsUnderline) != 0;
    case heifStrikeThrough: return AToken.StrikeThrough;
  }
  return false;
}

// Characters up to U+0020 trimmed from both ends, as family names are compared.
QStringView TrimControlAndSpace(QStringView AText)
{
  qsizetype B = 0, E = AText.size();
  while (B < E && AText[B].unicode() <= 0x20) ++B;
  while (E > B && AText[E - 1].unicode() <= 0x20) --E;
  // The result is a view into the caller's text and lives no longer than that text.
  return AText.mid(B, E - B);
}

// Case is folded for ASCII letters only, so "Arial " equals "ARIAL" while accented letters must
// match exactly.
bool SameFamily(const QString& A, const QString& B)
{
  const QStringView a = TrimControlAndSpace(A), b = TrimControlAndSpace(B);
  if (a.size() != b.size()) return false;
  for (qsizetype I = 0; I < a.size(); ++I) {
    char16_t x = a[I].unicode(), y = b[I].unicode();
    if (x >= 'A' && x <= 'Z') x = char16_t(x + 32);
    if (y >= 'A' && y <= 'Z') y = char16_t(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Walks the tokens taking part and reports the first one's value, mixed when a later differs.
template <typename TValue, typename TRead, typename TSame>
bool CommonTokenValue(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection, TValue& AValue,
                      bool& AMixed, TRead ARead, TSame ASame)
{
  // AValue is left alone when no token takes part, which is why the callers set a default before
  // they call.
  AMixed = false;
  if (!IsSelectionValid(ASelection, qsizetype(ATokens.size()))) return false;
  THtmlTextSelectionPoint S, E;
  NormalizeSelection(ASelection, S, E);
  bool Found = false;
  for (qsizetype I = S.TokenIndex; I <= E.TokenIndex; ++I) {
    if (!TokenInSelection(ATokens, ASelection, I, S, E)) continue;
    const TValue V = ARead(ATokens[size_t(I)]);
    if (!Found) {
      // Later tokens are compared with this first value, not with their neighbour, so small
      // differences within a tolerance cannot add up unnoticed along the range.
      AValue = V;
      Found = true;
    } else if (!ASame(AValue, V)) {
      AMixed = true;
    }
  }
  return Found;
}

}  // namespace

// The index -1 fails IsSelectionValid, so a selection holding this point is refused before it can
// index the tokens.
THtmlTextSelectionPoint EmptySelectionPoint() { return THtmlTextSelectionPoint{-1, 0}; }

// The token index outranks the offset: {1, 9} stands before {2, 0}.
int CompareSelectionPoints(const THtmlTextSelectionPoint& A, const THtmlTextSelectionPoint& B)
{
  if (A.TokenIndex != B.TokenIndex) return A.TokenIndex < B.TokenIndex ? -1 : 1;
  if (A.TextOffset != B.TextOffset) return A.TextOffset < B.TextOffset ? -1 : 1;
  return 0;
}

void NormalizeSelection(const THtmlTextSelection& ASelection, THtmlTextSelectionPoint& AStart,
                        THtmlTextSelectionPoint& AEnd)
{
  // A selection dragged backwards has its active end first. Equal points take the other branch,
  // and both results are then the same.
  if (CompareSelectionPoints(ASelection.Active, ASelection.Anchor) < 0) {
    AStart = ASelection.Active;
    AEnd = ASelection.Anchor;
  } else {
    AStart = ASelection.Anchor;
    AEnd = ASelection.Active;
  }
}

// Only the token indexes are checked. Offsets may still lie beyond the token's text, so code that
// uses them clamps or checks them itself.
bool IsSelectionValid(const THtmlTextSelection& ASelection, qsizetype ATokenCount)
{
  return ATokenCount > 0 && ASelection.Anchor.TokenIndex >= 0 && ASelection.Anchor.TokenIndex < ATokenCount &&
         ASelection.Active.TokenIndex >= 0 && ASelection.Active.TokenIndex < ATokenCount;
}

bool IsSelectionCollapsed(const THtmlTextSelection& ASelection) { return ASelection.Anchor == ASelection.Active; }

// Keeps a caret from landing inside a cluster of several units. With a cluster over 0..4, offset 3
// moves to 4 and offset 1 to 0; offset 2 is a tie and goes to the lower end.
int32_t NearestClusterBoundary(QStringView AText, int32_t AOffset)
{
  const int32_t L = int32_t(AText.size());
  if (L == 0) return 0;
  int32_t Lower = 0, Upper = L;
  int Index = 1;  // NextGraphemeCluster counts from 1
  while (Index <= L) {
    const int Before = Index;
    NextGraphemeCluster(AText, Index);
    // Without progress the loop would never end, so it stops with the bounds found so far.
    if (Index <= Before) break;
    // Index is the 1-based start of the next cluster, so one less is the 0-based end of the
    // cluster just passed.
    const int32_t End = Index - 1;
    if (End == AOffset) return AOffset;
    if (End < AOffset) {
      Lower = End;
    } else {
      Upper = End;
      break;
    }
  }
  return (Upper - AOffset) < (AOffset - Lower) ? Upper : Lower;
}

// The offset follows from the share of the width left of the point. In a token 100 px wide with 10
// characters, 34 px from the left gives 3.4, so 3; right to left the share is mirrored to 0.66 and
// gives 7. The result is then moved to a cluster boundary.
int32_t TokenOffsetAtX(const THtmlSelectableTextToken& AToken, const QPointF& APoint)
{
  const int32_t L = TextLength(AToken);
  const double W = AToken.Rect.width();
  if (L == 0 || !(W > 0)) return 0;
  // A token whose left edge is not finite gives no ratio (NaN, which clamp passes): count from its start.
  const double Ratio = (APoint.x() - AToken.Rect.left()) / W;
  double R = std::isnan(Ratio) ? 0.0 : std::clamp(Ratio, 0.0, 1.0);
  if (AToken.Direction == mtdRtl) R = 1 - R;
  const int32_t Raw = ClampOffset(int32_t(FvRoundHalfEven(R * L)), L);
  return NearestClusterBoundary(AToken.Text, Raw);
}

// Picks a token even when the point lies in none, so a click in a margin or between lines still
// gives a position. It fails only when no token has text.
bool HitTestSelectionPoint(const THtmlSelectableTextTokens& ATokens, const QPointF& APoint,
                           THtmlTextSelectionPoint& AResult)
{
  AResult = EmptySelectionPoint();
  if (ATokens.empty()) return false;
  const double X = APoint.x(), Y = APoint.y();
  qsizetype Best = -1;
  double BestV = 0, BestH = 0;
  for (size_t I = 0; I < ATokens.size(); ++I) {
    const THtmlSelectableTextToken& T = ATokens[I];
    if (T.Text.isEmpty()) continue;
    const QRectF& R = T.Rect;
    // Right and bottom edges are left out, so a point on the border of two adjoining tokens
    // belongs to the second one.
    if (R.left() <= X && X < R.right() && R.top() <= Y && Y < R.bottom()) {
      Best = qsizetype(I);
      break;
    }
    const double V = SpanDistance(Y, R.top(), R.bottom());
    const double H = SpanDistance(X, R.left(), R.right());
    // Height counts first: a token 2 px above the point but 300 px to the side beats one 5 px
    // below it. Sideways distance decides only between tokens whose vertical distances are within
    // 0.01, such as those of one line; a full tie keeps the earlier token.
    if (Best < 0 || (std::abs(V - BestV) <= 0.01 ? H < BestH : V < BestV)) {
      Best = qsizetype(I);
      BestV = V;
      BestH = H;
    }
  }
  if (Best < 0) return false;
  AResult = THtmlTextSelectionPoint{int32_t(Best), TokenOffsetAtX(ATokens[size_t(Best)], APoint)};
  return true;
}

// Unlike HitTestSelectionPoint, this needs a token whose height spans the point, both edges
// included, and fails between lines. Among those tokens the nearest sideways wins, the earlier one
// on a tie.
bool HitTestSelectionPointOnLine(const THtmlSelectableTextTokens& ATokens, const QPointF& APoint,
                                 THtmlTextSelectionPoint& AResult)
{
  AResult = EmptySelectionPoint();
  qsizetype Best = -1;
  double BestH = 0;
  for (size_t I = 0; I < ATokens.size(); ++I) {
    const THtmlSelectableTextToken& T = ATokens[I];
    if (T.Text.isEmpty() || !(T.Rect.top() <= APoint.y() && APoint.y() <= T.Rect.bottom())) continue;
    const double H = SpanDistance(APoint.x(), T.Rect.left(), T.Rect.right());
    if (Best < 0 || H < BestH) {
      Best = qsizetype(I);
      BestH = H;
    }
  }
  if (Best < 0) return false;
  AResult = THtmlTextSelectionPoint{int32_t(Best), TokenOffsetAtX(ATokens[size_t(Best)], APoint)};
  return true;
}

QString SelectionText(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection)
{
  QString Out;
  if (!IsSelectionValid(ASelection, qsizetype(ATokens.size())) || IsSelectionCollapsed(ASelection)) return Out;
  THtmlTextSelectionPoint S, E;
  NormalizeSelection(ASelection, S, E);
  // One pass to size the text: select-all of a large document must not regrow it.
  qsizetype Estimate = 0;
  // The 2 leaves room for one line break per token.
  for (qsizetype I = S.TokenIndex; I <= E.TokenIndex; ++I) Estimate += ATokens[size_t(I)].Text.size() + 2;
  Out.reserve(Estimate);
  for (qsizetype I = S.TokenIndex; I <= E.TokenIndex; ++I) {
    const THtmlSelectableTextToken& T = ATokens[size_t(I)];
    if (I != S.TokenIndex && T.StartsTextBlock) AppendCrLfOnce(Out);
    int32_t C = 0, X = 0;
    TokenPart(T, I, S, E, C, X);
    if (C < X) {
      // A line break token writes its break directly and not through AppendCrLfOnce, so several in
      // a row each keep theirs. A placeholder token adds no text, though the break rules around it
      // still apply.
      if (T.IsLineBreak)
        Out += QLatin1String("\r\n");
      else if (!T.IsEditorPlaceholder)
        Out += QStringView(T.Text).mid(C, X - C);
    }
    // A next token that starts at or below this one's bottom, with 1 px of slack for overlap, is
    // on a new line: with a bottom of 20, a top of 19 breaks and a top of 4 does not.
    if (I != E.TokenIndex && ATokens[size_t(I + 1)].Rect.top() >= T.Rect.bottom() - 1) AppendCrLfOnce(Out);
  }
  return Out;
}

QList<QRectF> SelectionRects(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                             const QRectF& AWithin)
{
  QList<QRectF> Out;
  if (!IsSelectionValid(ASelection, qsizetype(ATokens.size())) || IsSelectionCollapsed(ASelection)) return Out;
  THtmlTextSelectionPoint S, E;
  NormalizeSelection(ASelection, S, E);
  // A null AWithin means no band. Otherwise only its top and bottom count: it drops tokens wholly
  // above or below, but does not clip the rectangles of the rest.
  const bool Banded = !AWithin.isNull();
  QRectF R;
  for (qsizetype I = S.TokenIndex; I <= E.TokenIndex; ++I) {
    const THtmlSelectableTextToken& T = ATokens[size_t(I)];
    if (Banded && (T.Rect.bottom() < AWithin.top() || T.Rect.top() > AWithin.bottom())) continue;
    if (TokenSelectionRect(T, I, S, E, R)) Out.append(R);
  }
  return Out;
}

bool TokenSelectionRect(const THtmlSelectableTextToken& AToken, qsizetype AIndex, const THtmlTextSelectionPoint& AStart,
                        const THtmlTextSelectionPoint& AEnd, QRectF& ARect)
{
  const int32_t L = TextLength(AToken);
  if (L == 0 || AIndex < AStart.TokenIndex || AIndex > AEnd.TokenIndex) return false;
  int32_t C = 0, X = 0;
  TokenPart(AToken, AIndex, AStart, AEnd, C, X);
  // A token touched only at its edge, as when the selection ends at its offset 0, has no
  // rectangle.
  if (C >= X) return false;
  const double W = AToken.Rect.width(), Left = AToken.Rect.left();
  double A, B;
  // Right to left, the end offset gives the left edge. For 8 characters over 80 px from x 100,
  // offsets 2..4 span 120..140 left to right and 140..160 right to left.
  if (AToken.Direction == mtdRtl) {
    A = Left + W * (1.0 - double(X) / L);
    B = Left + W * (1.0 - double(C) / L);
  } else {
    A = Left + W * (double(C) / L);
    B = Left + W * (double(X) / L);
  }
  ARect = QRectF(QPointF(A, AToken.Rect.top()), QPointF(B, AToken.Rect.bottom()));
  return true;
}

// The band is given a width of 1 because a rectangle with neither width nor height is null, and
// SelectionRects would then walk the tokens without a band.
bool SelectionContainsPoint(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                            const QPointF& APoint)
{
  // Only the tokens on the point's height can hold it.
  for (const QRectF& R : SelectionRects(ATokens, ASelection, QRectF(APoint.x(), APoint.y(), 1, 0)))
    if (R.left() <= APoint.x() && APoint.x() < R.right() && R.top() <= APoint.y() && APoint.y() < R.bottom())
      return true;
  return false;
}

// There is a caret only for a collapsed selection on a token with text and height; in other cases
// ARect stays empty.
bool TryGetCaretRect(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection, QRectF& ARect)
{
  ARect = QRectF();
  if (!IsSelectionValid(ASelection, qsizetype(ATokens.size())) || !IsSelectionCollapsed(ASelection)) return false;
  const THtmlSelectableTextToken& T = ATokens[size_t(ASelection.Active.TokenIndex)];
  const int32_t L = TextLength(T);
  if (L <= 0 || !(T.Rect.height() > 0)) return false;
  const int32_t C = ClampOffset(ASelection.Active.TextOffset, L);
  const bool Rtl = T.Direction == mtdRtl;
  // Offset 0 is the left edge, or the right edge in a right-to-left token, from which the caret
  // moves left as the offset grows.
  double X = Rtl ? T.Rect.right() - T.Rect.width() * C / L : T.Rect.left() + T.Rect.width() * C / L;
  // After the last character the caret stands behind the white space collapsed away.
  if (C == L && L < T.SourceTextLength && T.CollapsedTrailingWidth > 0) X += Rtl ? -T.CollapsedTrailingWidth : T.CollapsedTrailingWidth;
  // The caret is 1.5 px wide, centred on the character boundary.
  ARect = QRectF(QPointF(X - 0.75, T.Rect.top()), QPointF(X + 0.75, T.Rect.bottom()));
  return true;
}

bool TokenOffsetToSource(const THtmlSelectableTextToken& AToken, int32_t AOffset, int32_t& ASourceOffset)
{
  ASourceOffset = 0;
  const int32_t L = TextLength(AToken);
  if (AOffset < 0 || AOffset > L) return false;
  // Equal lengths are taken to mean that the units correspond one to one.
  if (L == AToken.SourceTextLength) {
    ASourceOffset = AToken.SourceTextOffset + AOffset;
    return true;
  }
  // Collapsed or generated text: only the ends correspond.
  if (AOffset == 0 || AToken.SourceTextLength == 0) {
    ASourceOffset = AToken.SourceTextOffset;
    return true;
  }
  // Three units standing for five source units from offset 10 map 0 to 10 and 3 to 15; offsets 1
  // and 2 have no source position and fail.
  if (AOffset == L) {
    ASourceOffset = AToken.SourceTextOffset + AToken.SourceTextLength;
    return true;
  }
  return false;
}

bool TrySelectionToSourceRange(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                               THtmlTextSourceRange& ARange)
{
  ARange = THtmlTextSourceRange{};
  const qsizetype Count = qsizetype(ATokens.size());
  if (!IsSelectionValid(ASelection, Count)) return false;
  THtmlTextSelectionPoint S, E;
  NormalizeSelection(ASelection, S, E);
  int32_t Mapped = 0;
  // A point maps when its token comes from a source node and its offset has a counterpart there.
  // Mapped is only scratch; the real offsets are read once both ends are settled.
  auto Maps = [&](const THtmlTextSelectionPoint& P) {
    const THtmlSelectableTextToken& T = ATokens[size_t(P.TokenIndex)];
    return T.SourceNodeId != 0 && TokenOffsetToSource(T, P.TextOffset, Mapped);
  };
  // An end that does not map moves inward, the start to the beginning of the next token and the
  // end to the finish of the previous one. Generated text at the edges thus drops out of the
  // range. A caret has no inside to move to, so it maps as it stands or fails.
  if (!IsSelectionCollapsed(ASelection)) {
    while (S.TokenIndex < Count && !Maps(S)) S = THtmlTextSelectionPoint{S.TokenIndex + 1, 0};
    // The walk may run off the list, so this must come before the token is indexed.
    if (S.TokenIndex >= Count) return false;
    while (E.TokenIndex >= 0 && !Maps(E))
      E = E.TokenIndex > 0 ? THtmlTextSelectionPoint{E.TokenIndex - 1, TextLength(ATokens[size_t(E.TokenIndex - 1)])}
                           : THtmlTextSelectionPoint{-1, 0};
    // The ends pass each other when nothing between them maps. Meeting at one point is accepted
    // and gives an empty range.
    if (E.TokenIndex < 0 || CompareSelectionPoints(E, S) < 0) return false;
  }
  const THtmlSelectableTextToken& TS = ATokens[size_t(S.TokenIndex)];
  const THtmlSelectableTextToken& TE = ATokens[size_t(E.TokenIndex)];
  if (TS.SourceNodeId == 0 || TE.SourceNodeId == 0) return false;
  int32_t SO = 0, EO = 0;
  if (!TokenOffsetToSource(TS, S.TextOffset, SO) || !TokenOffsetToSource(TE, E.TextOffset, EO)) return false;
  ARange = THtmlTextSourceRange{TS.SourceNodeId, SO, TE.SourceNodeId, EO};
  return true;
}

bool FindSelectionPointForSource(const THtmlSelectableTextTokens& ATokens, uint64_t ANodeId, int32_t AOffset,
                                 bool APreferNext, THtmlTextSelectionPoint& APoint)
{
  APoint = EmptySelectionPoint();
  if (ANodeId == 0 || AOffset < 0) return false;
  for (size_t I = 0; I < ATokens.size(); ++I) {
    const THtmlSelectableTextToken& T = ATokens[I];
    if (T.SourceNodeId != ANodeId) continue;
    // Both ends of the span belong to the token, so an offset on a seam fits two tokens, and
    // APreferNext chooses between them.
    const int32_t SpanStart = T.SourceTextOffset, SpanEnd = T.SourceTextOffset + T.SourceTextLength;
    if (AOffset < SpanStart || AOffset > SpanEnd) continue;
    // With one node split into 0..5 and 5..9, offset 5 is the start of the second token when
    // APreferNext is set and the end of the first otherwise. Only the token directly after is
    // looked at.
    if (APreferNext && AOffset == SpanEnd && I + 1 < ATokens.size() && ATokens[I + 1].SourceNodeId == ANodeId &&
        ATokens[I + 1].SourceTextOffset == AOffset)
      continue;
    const int32_t L = TextLength(T);
    if (L == T.SourceTextLength) {
      APoint = THtmlTextSelectionPoint{int32_t(I), AOffset - SpanStart};
      return true;
    }
    // Where the lengths differ only the ends can be placed. An offset inside such a token matches
    // nothing here, and the search goes on with later tokens.
    if (AOffset == SpanStart) {
      APoint = THtmlTextSelectionPoint{int32_t(I), 0};
      return true;
    }
    if (AOffset == SpanEnd) {
      APoint = THtmlTextSelectionPoint{int32_t(I), L};
      return true;
    }
  }
  return false;
}

bool TrySelectionFromSourceRange(const THtmlSelectableTextTokens& ATokens, const THtmlTextSourceRange& ARange,
                                 THtmlTextSelection& ASelection)
{
  ASelection = THtmlTextSelection{EmptySelectionPoint(), EmptySelectionPoint()};
  // The start prefers the following token and the end the preceding one, so the selection does not
  // include an empty edge of a neighbour.
  if (!FindSelectionPointForSource(ATokens, ARange.StartNodeId, ARange.StartTextOffset, true, ASelection.Anchor))
    return false;
  if (ARange.EndNodeId != ARange.StartNodeId || ARange.EndTextOffset != ARange.StartTextOffset)
    return FindSelectionPointForSource(ATokens, ARange.EndNodeId, ARange.EndTextOffset, false, ASelection.Active);
  // A second lookup with the other preference could land on the far side of a seam, {0, 5} against
  // {1, 0}, and the caret would no longer be collapsed. The point is copied instead.
  ASelection.Active = ASelection.Anchor;
  return true;
}

bool TokenInSelection(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection, qsizetype AIndex,
                      const THtmlTextSelectionPoint& AStart, const THtmlTextSelectionPoint& AEnd)
{
  // At a caret, the token it stands in speaks for the formatting, although no character is
  // selected.
  if (IsSelectionCollapsed(ASelection)) return AIndex == ASelection.Active.TokenIndex;
  if (AIndex < AStart.TokenIndex || AIndex > AEnd.TokenIndex) return false;
  const int32_t C = AIndex == AStart.TokenIndex ? AStart.TextOffset : 0;
  const int32_t E = AIndex == AEnd.TokenIndex ? AEnd.TextOffset : TextLength(ATokens[size_t(AIndex)]);
  // Tokens with no selected character are left out, so a selection ending at offset 0 of a token
  // does not bring in that token's font or colour.
  return C < E;
}

bool SelectionInlineFormatState(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                                THtmlEditorInlineFormat AFormat, bool& AAnyFormatted, bool& AAllFormatted)
{
  AAnyFormatted = false;
  AAllFormatted = false;
  if (!IsSelectionValid(ASelection, qsizetype(ATokens.size()))) return false;
  THtmlTextSelectionPoint S, E;
  NormalizeSelection(ASelection, S, E);
  if (IsSelectionCollapsed(ASelection)) {
    AAnyFormatted = AAllFormatted = ReadInlineFormat(ATokens[size_t(S.TokenIndex)], AFormat);
    return true;
  }
  // All starts true and would stay so over no tokens at all; Counted keeps that case from
  // reporting everything as formatted.
  bool Any = false, All = true, Counted = false;
  for (qsizetype I = S.TokenIndex; I <= E.TokenIndex; ++I) {
    int32_t C = 0, X = 0;
    TokenPart(ATokens[size_t(I)], I, S, E, C, X);
    if (C >= X) continue;
    const bool F = ReadInlineFormat(ATokens[size_t(I)], AFormat);
    Any = Any || F;
    All = All && F;
    Counted = true;
  }
  AAnyFormatted = Any;
  AAllFormatted = Counted && All;
  return Counted;
}

bool SelectionFontFamilyState(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                              QString& AFamily, bool& AMixed)
{
  // The spelling of the first token is what comes back: "Arial" followed by "arial " gives
  // "Arial", not mixed.
  AFamily.clear();
  return CommonTokenValue(
      ATokens, ASelection, AFamily, AMixed, [](const THtmlSelectableTextToken& T) { return T.FontFamily; },
      [](const QString& A, const QString& B) { return SameFamily(A, B); });
}

bool SelectionFontSizeState(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                            float& ASize, bool& AMixed)
{
  ASize = 0;
  return CommonTokenValue(
      ATokens, ASelection, ASize, AMixed, [](const THtmlSelectableTextToken& T) { return T.FontSize; },
      [](float A, float B) { return std::abs(A - B) <= 0.01f; });
}

bool SelectionFontColorState(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                             TAlphaColor& AColor, bool& AMixed)
{
  // 0 is what the caller gets when the result is false.
  AColor = 0;
  return CommonTokenValue(
      ATokens, ASelection, AColor, AMixed, [](const THtmlSelectableTextToken& T) { return T.FontColor; },
      [](TAlphaColor A, TAlphaColor B) { return A == B; });
}

bool SelectionBackgroundColorState(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                                   TAlphaColor& AColor, bool& AMixed)
{
  AColor = 0;
  // Compared exactly, so a difference in any part of the value, however slight, makes the result
  // mixed.
  return CommonTokenValue(
      ATokens, ASelection, AColor, AMixed, [](const THtmlSelectableTextToken& T) { return T.BackgroundColor; },
      [](TAlphaColor A, TAlphaColor B) { return A == B; });
}

bool TryGetSelectedImageToken(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                              uint64_t& ANodeId, QRectF& ARect)
{
  ANodeId = 0;
  ARect = QRectF();
  if (!IsSelectionValid(ASelection, qsizetype(ATokens.size()))) return false;
  THtmlTextSelectionPoint S, E;
  NormalizeSelection(ASelection, S, E);
  // An object counts as selected when the range covers exactly its single unit, 0 to 1 of one
  // token. A wider selection that merely includes the image does not qualify.
  if (S.TokenIndex != E.TokenIndex || S.TextOffset != 0 || E.TextOffset != 1) return false;
  const THtmlSelectableTextToken& T = ATokens[size_t(S.TokenIndex)];
  if (!T.IsObject || !T.IsImage || T.SourceNodeId == 0 || T.SourceTextOffset != 0 || T.SourceTextLength != 1)
    return false;
  ANodeId = T.SourceNodeId;
  ARect = T.Rect;
  return true;
}

// Joins UTF-16 units that arrive one at a time. APending carries a waiting high surrogate from
// call to call, so the caller keeps one per input stream, zero at the start. False means that
// nothing can be inserted yet.
bool AssembleTypedCharacter(char16_t AUnit, char16_t& APending, QString& AText)
{
  AText.clear();
  const bool High = AUnit >= 0xD800 && AUnit <= 0xDBFF;
  const bool Low = AUnit >= 0xDC00 && AUnit <= 0xDFFF;
  if (APending != 0) {
    if (Low) {
      // 0xD83D waits, then 0xDE00 completes it, and the two units come out together as U+1F600.
      AText = QString(QChar(APending)) + QChar(AUnit);
    } else {
      AText = QString(QChar(0xFFFD)) + QChar(AUnit);
    }
    APending = 0;
    return true;
  }
  if (High) {
    APending = AUnit;
    return false;
  }
  // A low surrogate with nothing waiting has no partner and becomes U+FFFD.
  AText = Low ? QString(QChar(0xFFFD)) : QString(QChar(AUnit));
  return true;
}
