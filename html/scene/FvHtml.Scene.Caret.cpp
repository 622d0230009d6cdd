/*
 * Moves the caret, or the active end of a selection, over a list of text tokens. MoveTextSelection
 * checks the selection, runs one step function on a copy of the active point and writes the result
 * back only if that step moved. Character and word steps rest on grapheme cluster boundaries, line
 * and page steps on the tokens' vertical centres. A point is a token index with an offset in
 * UTF-16 units. Word steps turn it into an offset in the joined text and back again, so the
 * joining and the two conversions have to agree.
 */
#include "html/scene/FvHtml.Scene.Caret.h"

#include "html/dom/FvHtml.Text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

int32_t TextLength(const THtmlSelectableTextToken& AToken) { return int32_t(AToken.Text.size()); }

double CentreY(const THtmlSelectableTextToken& AToken) { return (AToken.Rect.top() + AToken.Rect.bottom()) / 2; }

double HorizontalDistance(double AX, const QRectF& ARect)
{
  if (AX < ARect.left()) return ARect.left() - AX;
  if (AX > ARect.right()) return AX - ARect.right();
  return 0;
}

// A step to the right raises the offset in left-to-right text, a step to the left raises it in
// right-to-left text.
bool Forwards(const THtmlSelectableTextToken& AToken, bool ALeft) { return (AToken.Direction == mtdRtl) == ALeft; }

// The cluster ends of the text, from 0 to its length, in one pass.
std::vector<int32_t> ClusterBoundaries(QStringView AText)
{
  // The list starts with 0, rises strictly and ends with the text's length; empty text gives {0}.
  // The binary searches below depend on that order. A two-unit cluster followed by a single unit
  // gives {0, 2, 3}.
  std::vector<int32_t> Out{0};
  const int L = int(AText.size());
  int Index = 1;  // NextGraphemeCluster counts from 1
  while (Index <= L) {
    const int Before = Index;
    NextGraphemeCluster(AText, Index);
    if (Index <= Before) Index = Before + 1;  // never stall on odd input
    // Index is the 1-based start of the next cluster, so Index - 1 is the 0-based end of this one.
    // The minimum guards against a step past the text.
    Out.push_back(std::min(Index - 1, L));
  }
  return Out;
}

// The cluster class of each cluster between consecutive boundaries.
std::vector<int> BoundaryClasses(QStringView AText, const std::vector<int32_t>& ABounds)
{
  std::vector<int> Out;
  Out.reserve(ABounds.size());
  for (size_t I = 1; I < ABounds.size(); ++I)
    Out.push_back(ClusterClass(AText.mid(ABounds[I - 1], ABounds[I] - ABounds[I - 1])));
  return Out;
}

// The index of the cluster that holds AOffset (its start <= AOffset < its end).
size_t ClusterIndexAt(const std::vector<int32_t>& ABounds, int32_t AOffset)
{
  // With boundaries {0, 2, 3}, offset 1 gives cluster 0 and offset 2 gives cluster 1. The text's
  // length would give an index with no cluster behind it, so callers deal with the end of the text
  // first.
  const auto It = std::upper_bound(ABounds.begin(), ABounds.end(), AOffset);
  return size_t(It - ABounds.begin()) - 1;
}

// On the line at ALineY: the token nearest AX horizontally (the earlier on ties), at AX.
bool PointOnLineAt(const THtmlSelectableTextTokens& ATokens, double ALineY, double AX, THtmlTextSelectionPoint& APoint)
{
  qsizetype Best = -1;
  double BestH = 0;
  for (size_t I = 0; I < ATokens.size(); ++I) {
    // Tokens belong to this line when their centres lie within 1 px of it.
    if (std::abs(CentreY(ATokens[I]) - ALineY) > 1) continue;
    const double H = HorizontalDistance(AX, ATokens[I].Rect);
    if (Best < 0 || H < BestH) {
      Best = qsizetype(I);
      BestH = H;
    }
  }
  if (Best < 0) return false;
  APoint = THtmlTextSelectionPoint{int32_t(Best), TokenOffsetAtX(ATokens[size_t(Best)], QPointF(AX, ALineY))};
  return true;
}

// The centre y of the nearest line above (AUp) or below the centre AC; false when none.
bool NeighbourLineY(const THtmlSelectableTextTokens& ATokens, double AC, bool AUp, double& ALineY)
{
  bool Found = false;
  for (const THtmlSelectableTextToken& T : ATokens) {
    const double Y = CentreY(T);
    // The 1 px margin keeps tokens of the caret's own line from passing as a neighbouring line.
    if (AUp ? !(Y < AC - 1) : !(Y > AC + 1)) continue;
    // ALineY is read only after a first hit, so the caller's starting value does not matter.
    if (!Found || (AUp ? Y > ALineY : Y < ALineY)) {
      ALineY = Y;
      Found = true;
    }
  }
  return Found;
}

}  // namespace

bool TokensShareLine(const THtmlSelectableTextToken& A, const THtmlSelectableTextToken& B)
{
  // Boxes from 0 to 20 and from 15 to 35 overlap by 5 and share a line; boxes that merely touch do
  // not. Token heights may differ here, unlike in the searches that compare centres.
  return std::min(A.Rect.bottom(), B.Rect.bottom()) - std::max(A.Rect.top(), B.Rect.top()) > 1;
}

// Finds the greatest boundary below the offset: with {0, 2, 3}, offset 3 gives 2, and offsets 2
// and 1 both give 0. At 0 the result is 0 again, which MoveByCharacter takes as the token's edge.
int32_t PreviousClusterBoundary(QStringView AText, int32_t AOffset)
{
  const int32_t L = int32_t(AText.size());
  if (AOffset > L) return L;
  int32_t Result = 0;
  for (int32_t B : ClusterBoundaries(AText)) {
    if (B >= AOffset) break;
    Result = B;
  }
  return Result;
}

int32_t NextClusterBoundary(QStringView AText, int32_t AOffset)
{
  for (int32_t B : ClusterBoundaries(AText))
    if (B > AOffset) return B;
  // At the end of the text the result equals the offset, which tells MoveByCharacter to leave the
  // token.
  return int32_t(AText.size());
}

int ClusterClass(QStringView ACluster)
{
  if (ACluster.isEmpty()) return 2;
  // The first code point decides for the whole cluster, so a letter with combining marks counts as
  // a letter.
  char32_t Cp = ACluster[0].unicode();
  if (ACluster[0].isHighSurrogate() && ACluster.size() > 1 && ACluster[1].isLowSurrogate())
    Cp = QChar::surrogateToUcs4(ACluster[0], ACluster[1]);
  // Tab, line feed and the other control characters here have a control category, which the switch
  // below would put in class 2.
  if ((Cp >= 0x09 && Cp <= 0x0D) || Cp == 0x20 || Cp == 0x85 || Cp == 0xA0) return 0;
  switch (QChar::category(Cp)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return 0;
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector: return 1;
    default: return 2;
  }
}

QString ClusterAt(QStringView AText, int32_t AOffset, int32_t* AStart)
{
  const std::vector<int32_t> B = ClusterBoundaries(AText);
  const int32_t O = std::clamp(AOffset, 0, int32_t(AText.size()));
  // Set before the early return, so at the end of the text the caller gets an empty string and the
  // clamped offset as start.
  if (AStart) *AStart = O;
  if (O >= int32_t(AText.size())) return QString();
  const size_t I = ClusterIndexAt(B, O);
  if (AStart) *AStart = B[I];
  return AText.mid(B[I], B[I + 1] - B[I]).toString();
}

QString ClusterBefore(QStringView AText, int32_t AOffset, int32_t* AStart)
{
  const std::vector<int32_t> B = ClusterBoundaries(AText);
  const int32_t O = std::clamp(AOffset, 0, int32_t(AText.size()));
  if (AStart) *AStart = 0;
  if (O <= 0) return QString();
  // An offset inside a cluster yields that whole cluster: with {0, 2, 3}, offset 1 gives the text
  // from 0 to 2.
  for (size_t I = 1; I < B.size(); ++I)
    if (B[I] >= O) {
      if (AStart) *AStart = B[I - 1];
      return AText.mid(B[I - 1], B[I] - B[I - 1]).toString();
    }
  return QString();
}

// Skips the rest of the current word, then everything up to the next word's start. In "ab, cd"
// offset 0 leads to 4, and 4 leads to 6, the end.
int32_t NextWordOffset(QStringView AText, int32_t AOffset)
{
  const int32_t L = int32_t(AText.size());
  int32_t O = std::clamp(AOffset, 0, L);
  if (O >= L) return L;
  const std::vector<int32_t> B = ClusterBoundaries(AText);
  const std::vector<int> C = BoundaryClasses(AText, B);
  size_t I = ClusterIndexAt(B, O);
  if (C[I] == 1)
    while (I < C.size() && C[I] == 1) ++I;
  while (I < C.size() && C[I] != 1) ++I;
  return B[I];
}

// Mirrors NextWordOffset: first back over what is not a word, then to the start of the word before
// it. In "ab, cd" offset 6 leads to 4, and 4 leads to 0.
int32_t PreviousWordOffset(QStringView AText, int32_t AOffset)
{
  const int32_t L = int32_t(AText.size());
  const int32_t O = std::clamp(AOffset, 0, L);
  if (O <= 0) return 0;
  const std::vector<int32_t> B = ClusterBoundaries(AText);
  const std::vector<int> C = BoundaryClasses(AText, B);
  // The cluster that ends at or after the offset.
  size_t I = size_t(std::lower_bound(B.begin() + 1, B.end(), O) - B.begin());  // boundary index >= O
  // Cluster I - 1 runs B[I - 1] .. B[I].
  while (I > 0 && C[I - 1] != 1) --I;
  while (I > 0 && C[I - 1] == 1) --I;
  return B[I];
}

// Nothing is put between the tokens, so a word split over two tokens counts as one. FlatTextOffset
// and PointFromFlatOffset add up bare text lengths and would go wrong with a separator.
QString JoinTokenTexts(const THtmlSelectableTextTokens& ATokens)
{
  qsizetype Total = 0;
  for (const THtmlSelectableTextToken& T : ATokens) Total += T.Text.size();
  QString Out;
  Out.reserve(Total);
  for (const THtmlSelectableTextToken& T : ATokens) Out += T.Text;
  return Out;
}

// For tokens "ab" and "cde", token 1 with offset 2 gives 4. A negative index gives 0, an index
// past the list the whole length.
int64_t FlatTextOffset(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelectionPoint& APoint)
{
  int64_t Total = 0;
  const qsizetype Count = qsizetype(ATokens.size());
  for (qsizetype I = 0; I < APoint.TokenIndex && I < Count; ++I) Total += ATokens[size_t(I)].Text.size();
  if (APoint.TokenIndex >= 0 && APoint.TokenIndex < Count)
    Total += std::clamp(APoint.TextOffset, 0, TextLength(ATokens[size_t(APoint.TokenIndex)]));
  return Total;
}

THtmlTextSelectionPoint PointFromFlatOffset(const THtmlSelectableTextTokens& ATokens, int64_t AOffset,
                                            bool APreferNext)
{
  if (ATokens.empty()) return EmptySelectionPoint();
  int64_t Total = 0;
  for (const THtmlSelectableTextToken& T : ATokens) Total += T.Text.size();
  int64_t Rest = std::clamp<int64_t>(AOffset, 0, Total);
  for (size_t J = 0; J < ATokens.size(); ++J) {
    const int64_t L = ATokens[J].Text.size();
    const bool Last = J + 1 == ATokens.size();
    // An offset between two tokens has two readings. For "ab" and "cde", offset 2 is the end of
    // token 0, or with APreferNext the start of token 1. The last token has no successor and takes
    // its own end.
    if (Rest < L || (Rest == L && (!APreferNext || Last))) return THtmlTextSelectionPoint{int32_t(J), int32_t(Rest)};
    Rest -= L;
  }
  return THtmlTextSelectionPoint{int32_t(ATokens.size() - 1), TextLength(ATokens.back())};
}

float CaretXOfPoint(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelectionPoint& APoint)
{
  // The index is not checked; the point must name an existing token.
  const THtmlSelectableTextToken& T = ATokens[size_t(APoint.TokenIndex)];
  const int32_t L = TextLength(T);
  if (L == 0) return float(T.Rect.left());
  // A token from 10 to 50 with four units and offset 1 puts the caret at 20, or at 40 in
  // right-to-left text, where offsets count from the right edge.
  const double F = double(std::clamp(APoint.TextOffset, 0, L)) / L;
  return float(T.Direction == mtdRtl ? T.Rect.right() - T.Rect.width() * F : T.Rect.left() + T.Rect.width() * F);
}

int32_t TokenEdgeOffset(const THtmlSelectableTextToken& AToken, bool ALeftEdge)
{
  const bool Rtl = AToken.Direction == mtdRtl;
  // The left edge is offset 0 in left-to-right text and the full length in right-to-left text; the
  // right edge is the reverse.
  return ALeftEdge == Rtl ? TextLength(AToken) : 0;
}

bool MoveByCharacter(const THtmlSelectableTextTokens& ATokens, THtmlTextSelectionPoint& APoint, bool ALeft)
{
  const THtmlSelectableTextToken& Cur = ATokens[size_t(APoint.TokenIndex)];
  const int32_t Next =
      Forwards(Cur, ALeft) ? NextClusterBoundary(Cur.Text, APoint.TextOffset) : PreviousClusterBoundary(Cur.Text, APoint.TextOffset);
  // An unchanged offset means that the token has no cluster left in this direction.
  if (Next != APoint.TextOffset) {
    APoint.TextOffset = Next;
    return true;
  }
  // At the token's edge: the neighbour on the same line, else the neighbouring line.
  const double X = CaretXOfPoint(ATokens, APoint);
  qsizetype Found = -1;
  for (size_t I = 0; I < ATokens.size(); ++I) {
    if (qsizetype(I) == APoint.TokenIndex || !TokensShareLine(Cur, ATokens[I])) continue;
    const QRectF& R = ATokens[I].Rect;
    if (ALeft) {
      // Only tokens that lie wholly beyond the caret qualify, with half a pixel allowed for
      // rounding, and the nearest of them wins.
      if (R.right() <= X + 0.5 && (Found < 0 || R.right() > ATokens[size_t(Found)].Rect.right())) Found = qsizetype(I);
    } else {
      if (R.left() >= X - 0.5 && (Found < 0 || R.left() < ATokens[size_t(Found)].Rect.left())) Found = qsizetype(I);
    }
  }
  // The line is used up: a step left goes to the rightmost token of the line above, a step right
  // to the leftmost token of the line below.
  if (Found < 0) {
    double LineY = 0;
    if (!NeighbourLineY(ATokens, CentreY(Cur), ALeft, LineY)) return false;
    for (size_t I = 0; I < ATokens.size(); ++I) {
      if (std::abs(CentreY(ATokens[I]) - LineY) > 1) continue;
      const QRectF& R = ATokens[I].Rect;
      if (Found < 0 || (ALeft ? R.right() > ATokens[size_t(Found)].Rect.right()
                              : R.left() < ATokens[size_t(Found)].Rect.left()))
        Found = qsizetype(I);
    }
    if (Found < 0) return false;
  }
  // The new token is entered at the side the caret comes from, so a step left lands on its right
  // edge.
  APoint = THtmlTextSelectionPoint{int32_t(Found), TokenEdgeOffset(ATokens[size_t(Found)], !ALeft)};
  return true;
}

bool MoveByWord(const THtmlSelectableTextTokens& ATokens, THtmlTextSelectionPoint& APoint, bool ALeft)
{
  const bool Fwd = Forwards(ATokens[size_t(APoint.TokenIndex)], ALeft);
  const qsizetype Count = qsizetype(ATokens.size()), Cur = APoint.TokenIndex;
  // The words are looked for in a window of tokens around the point, widened while the answer
  // lies on a window edge that is not the document's, so a step costs what it passes over.
  for (qsizetype Reach = 32;; Reach *= 4) {
    // The first window holds up to 65 tokens, the second up to 257.
    const qsizetype First = std::max<qsizetype>(0, Cur - Reach), Last = std::min<qsizetype>(Count - 1, Cur + Reach);
    const THtmlSelectableTextTokens Window(ATokens.begin() + First, ATokens.begin() + Last + 1);
    const QString Flat = JoinTokenTexts(Window);
    // The token index is made relative to the window here and shifted back once the answer is
    // found.
    const int64_t Old = FlatTextOffset(Window, THtmlTextSelectionPoint{int32_t(Cur - First), APoint.TextOffset});
    const int64_t New = Fwd ? NextWordOffset(Flat, int32_t(Old)) : PreviousWordOffset(Flat, int32_t(Old));
    // An answer on a cut edge may only mean that the word goes on outside the window. The loop
    // ends at the latest when the window spans the whole list, since neither edge is open then.
    const bool AtOpenEdge = Fwd ? (New == Flat.size() && Last < Count - 1) : (New == 0 && First > 0);
    if (AtOpenEdge) continue;
    if (New == Old) return false;
    // On a seam between two tokens, a forward step takes the start of the later one and a backward
    // step the end of the earlier one.
    APoint = PointFromFlatOffset(Window, New, Fwd);
    APoint.TokenIndex += int32_t(First);
    return true;
  }
}

bool MoveToLineEdge(const THtmlSelectableTextTokens& ATokens, THtmlTextSelectionPoint& APoint, bool ALeft)
{
  const THtmlSelectableTextToken& Cur = ATokens[size_t(APoint.TokenIndex)];
  size_t Candidate = size_t(APoint.TokenIndex);
  double Edge = ALeft ? Cur.Rect.left() : Cur.Rect.right();
  for (size_t I = 0; I < ATokens.size(); ++I) {
    if (!TokensShareLine(Cur, ATokens[I])) continue;
    const QRectF& R = ATokens[I].Rect;
    // The strict comparison keeps the caret's own token when another reaches equally far. Edges
    // are visual: line start means the left one, even in right-to-left text.
    if (ALeft ? R.left() < Edge : R.right() > Edge) {
      Candidate = I;
      Edge = ALeft ? R.left() : R.right();
    }
  }
  const THtmlTextSelectionPoint Target{int32_t(Candidate), TokenEdgeOffset(ATokens[Candidate], ALeft)};
  if (Target == APoint) return false;
  APoint = Target;
  return true;
}

bool MoveByLine(const THtmlSelectableTextTokens& ATokens, THtmlTextSelectionPoint& APoint, bool AUp, float AGoalX)
{
  // A caller that passes the same goal for successive steps keeps the column across shorter lines.
  const double X = AGoalX >= 0 ? AGoalX : CaretXOfPoint(ATokens, APoint);
  double LineY = 0;
  if (!NeighbourLineY(ATokens, CentreY(ATokens[size_t(APoint.TokenIndex)]), AUp, LineY)) return false;
  return PointOnLineAt(ATokens, LineY, X, APoint);
}

bool MoveByPage(const THtmlSelectableTextTokens& ATokens, THtmlTextSelectionPoint& APoint, bool AUp, float AGoalX,
                float APageHeight)
{
  const double X = AGoalX >= 0 ? AGoalX : CaretXOfPoint(ATokens, APoint);
  const double C = CentreY(ATokens[size_t(APoint.TokenIndex)]);
  // A page height of zero or less still gives an aim beyond the caret's centre.
  const double Step = std::max(1.0, double(APageHeight));
  const double Aim = AUp ? C - Step : C + Step;
  bool Found = false;
  double LineY = 0, BestD = 0;
  for (const THtmlSelectableTextToken& T : ATokens) {
    const double Y = CentreY(T);
    // Only lines beyond the caret's own in the wanted direction compete, and the one nearest the
    // aim wins. From centre 100 with a page of 300 the aim is 400, so a line at 390 beats one at
    // 420. Near the document's end the last line is taken.
    if (AUp ? !(Y < C - 1) : !(Y > C + 1)) continue;
    const double D = std::abs(Y - Aim);
    if (!Found || D < BestD) {
      Found = true;
      BestD = D;
      LineY = Y;
    }
  }
  if (!Found) return false;
  return PointOnLineAt(ATokens, LineY, X, APoint);
}

bool MoveTextSelection(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
                       THtmlCaretMovement AMovement, bool AExtend, float AGoalX, float APageHeight,
                       THtmlTextSelection& AResult)
{
  AResult = ASelection;
  // The step functions index the tokens without a check of their own, so this test has to stay
  // ahead of them.
  if (!IsSelectionValid(ASelection, qsizetype(ATokens.size()))) return false;
  // The comparison relies on the four character and word moves standing first in the enum.
  if (!AExtend && !IsSelectionCollapsed(ASelection) && AMovement <= hcmWordRight) {
    THtmlTextSelectionPoint S, E;
    NormalizeSelection(ASelection, S, E);
    const THtmlTextSelectionPoint P = AMovement == hcmCharacterLeft ? S : E;
    AResult = THtmlTextSelection{P, P};
    return true;
  }
  THtmlTextSelectionPoint Target = ASelection.Active;
  bool Moved = false;
  switch (AMovement) {
    case hcmCharacterLeft:
    case hcmCharacterRight: Moved = MoveByCharacter(ATokens, Target, AMovement == hcmCharacterLeft); break;
    case hcmWordLeft:
    case hcmWordRight: Moved = MoveByWord(ATokens, Target, AMovement == hcmWordLeft); break;
    case hcmLineStart:
    case hcmLineEnd: Moved = MoveToLineEdge(ATokens, Target, AMovement == hcmLineStart); break;
    case hcmLineUp:
    case hcmLineDown: Moved = MoveByLine(ATokens, Target, AMovement == hcmLineUp, AGoalX); break;
    case hcmPageUp:
    case hcmPageDown: Moved = MoveByPage(ATokens, Target, AMovement == hcmPageUp, AGoalX, APageHeight); break;
    case hcmDocumentStart:
      Target = THtmlTextSelectionPoint{0, 0};
      Moved = Target != ASelection.Active;
      break;
    case hcmDocumentEnd:
      Target = THtmlTextSelectionPoint{int32_t(ATokens.size() - 1), TextLength(ATokens.back())};
      Moved = Target != ASelection.Active;
      break;
  }
  if (!Moved) return false;
  // With AExtend the anchor stays and the selection grows or shrinks; without it both ends meet at
  // the new point.
  AResult.Active = Target;
  if (!AExtend) AResult.Anchor = Target;
  return true;
}
