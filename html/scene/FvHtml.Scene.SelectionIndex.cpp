/*
 * Sorts tokens into horizontal bands of equal height, so a point or a vertical range can be
 * answered from a few bands instead of the whole list. BandStarts holds, for band B, where its run
 * in Entries begins, with the next element as its end; tokens that fit no reasonable run of bands
 * go on the Always list. The index is built in one go or patched after a splice, and a patch that
 * returns false has changed nothing, so the index must then be built anew. Entries within a band
 * and the Always list stay ascending by token number, which the queries and the patch rely on.
 * Queries fall back to a full scan when the index does not match the list's length.
 */
#include "html/scene/FvHtml.Scene.SelectionIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kMinBandHeight = 24;
// A token meeting more bands than this is looked at by every query instead.
constexpr qsizetype kMaxBandsPerToken = 64;
// Candidates of a nearest-token search: within this vertical distance of the nearest one. The
// plain routine treats distances within 0.01 px as equal, so nothing farther can win.
constexpr double kNearSlack = 1.0;

// One infinite edge would stretch the extent over which the bands are laid, so such rectangles are
// kept out of the extent and out of the bands.
bool Finite(const QRectF& ARect)
{
  return std::isfinite(ARect.top()) && std::isfinite(ARect.bottom()) && std::isfinite(ARect.left()) &&
         std::isfinite(ARect.right());
}

// Zero anywhere inside the span, both ends included.
double SpanDistance(double AValue, double ALow, double AHigh)
{
  if (AValue < ALow) return ALow - AValue;
  if (AValue > AHigh) return AValue - AHigh;
  return 0;
}

// Only the counts are compared. Rectangles moved without a change of count go unnoticed, so the
// index has to be patched or rebuilt whenever a token's rectangle changes.
bool IndexFits(const THtmlSelectableTextTokens& ATokens, const THtmlSelectionTokenIndex& AIndex)
{
  return AIndex.TokenCount == qsizetype(ATokens.size()) && !ATokens.empty();
}

// The band of AY, unclamped.
qsizetype BandOf(const THtmlSelectionTokenIndex& AIndex, double AY)
{
  // With origin 100 and height 24, y 150 gives floor(50 / 24) = 2 and y 90 gives -1.
  const double B = std::floor((AY - AIndex.Origin) / AIndex.BandHeight);
  // Converting a double beyond the integer's range is undefined, so huge values are cut off first.
  // The negated comparison sends NaN here as well, and the halved limits leave room for callers to
  // add or subtract a little without overflow.
  if (!(B > -1e15)) return std::numeric_limits<qsizetype>::min() / 2;
  if (!(B < 1e15)) return std::numeric_limits<qsizetype>::max() / 2;
  return qsizetype(B);
}

// About one band per token at most, so the band table never outgrows the list.
double BandHeightOf(double ATop, double ABottom, size_t ACount)
{
  // 1000 tokens over 50000 px give bands of 50 px; 100 tokens over 1000 px would give 10 px and
  // are raised to 24.
  return std::max(kMinBandHeight, (ABottom - ATop) / double(std::max<size_t>(1, ACount)));
}

// The bands ARect meets; false for a token every query looks at.
bool SpanOf(const THtmlSelectionTokenIndex& AIndex, qsizetype ABands, const QRectF& ARect, qsizetype& AFirst,
            qsizetype& ALast)
{
  // Clamping comes before the finiteness test, which is fine because BandOf accepts NaN and
  // infinity. The outputs mean something only when the result is true: 64 bands are still
  // accepted, 65 are not, and a bottom in an earlier band than the top is refused.
  AFirst = std::clamp<qsizetype>(BandOf(AIndex, ARect.top()), 0, ABands - 1);
  ALast = std::clamp<qsizetype>(BandOf(AIndex, ARect.bottom()), 0, ABands - 1);
  return Finite(ARect) && ALast >= AFirst && ALast - AFirst < kMaxBandsPerToken;
}

// A token spanning several bands is collected once per band; sorting also brings back list order,
// on which ties depend.
void SortUnique(std::vector<int32_t>& AList)
{
  std::sort(AList.begin(), AList.end());
  AList.erase(std::unique(AList.begin(), AList.end()), AList.end());
}

}  // namespace

THtmlSelectionTokenIndex BuildSelectionTokenIndex(const THtmlSelectableTextTokens& ATokens)
{
  THtmlSelectionTokenIndex X;
  X.TokenCount = qsizetype(ATokens.size());
  double Top = std::numeric_limits<double>::infinity(), Bottom = -Top;
  for (const THtmlSelectableTextToken& T : ATokens)
    if (Finite(T.Rect)) {
      Top = std::min(Top, T.Rect.top());
      Bottom = std::max(Bottom, T.Rect.bottom());
    }
  // No usable extent, as with an empty list or without a finite rectangle: no bands are laid and
  // every token is looked at by every query.
  if (!(Top <= Bottom)) {
    for (int32_t I = 0; I < int32_t(ATokens.size()); ++I) X.Always.push_back(I);
    return X;
  }
  X.Origin = Top;
  X.Bottom = Bottom;
  X.BandHeight = BandHeightOf(Top, Bottom, ATokens.size());
  // The bottom edge itself needs a band: an extent of 0 to 48 at height 24 puts 48 in band 2,
  // hence three bands.
  const qsizetype Bands = BandOf(X, Bottom) + 1;
  // Band B is counted at B + 1, so the running sum turns counts into starts: bands of 2, 0 and 3
  // tokens are stored as 0 2 0 3 and become 0 2 2 5.
  std::vector<uint32_t> Counts(size_t(Bands) + 1, 0);
  const auto Span = [&](const QRectF& R, qsizetype& AFirst, qsizetype& ALast) {
    return SpanOf(X, Bands, R, AFirst, ALast);
  };
  // Each token's bands, found once for both passes (a first band past the last: none).
  std::vector<std::pair<qsizetype, qsizetype>> Spans(ATokens.size());
  qsizetype First = 0, Last = 0;
  for (int32_t I = 0; I < int32_t(ATokens.size()); ++I) {
    if (!Span(ATokens[size_t(I)].Rect, First, Last)) {
      X.Always.push_back(I);
      Spans[size_t(I)] = {1, 0};
      continue;
    }
    Spans[size_t(I)] = {First, Last};
    for (qsizetype B = First; B <= Last; ++B) ++Counts[size_t(B) + 1];
  }
  for (size_t B = 1; B < Counts.size(); ++B) Counts[B] += Counts[B - 1];
  X.BandStarts = Counts;
  X.Entries.resize(Counts.back());
  // One write position per band. Going through the tokens in list order leaves each band's entries
  // ascending.
  std::vector<uint32_t> Fill(Counts.begin(), Counts.end() - 1);
  for (int32_t I = 0; I < int32_t(ATokens.size()); ++I)
    for (qsizetype B = Spans[size_t(I)].first; B <= Spans[size_t(I)].second; ++B) X.Entries[Fill[size_t(B)]++] = I;
  return X;
}

// ATokens is the list after the splice; ARemoved holds the rectangles the removed tokens had when
// they were indexed, and tokens outside the splice must have kept theirs. Both refusals come
// before the first write to AIndex.
bool PatchSelectionTokenIndex(THtmlSelectionTokenIndex& AIndex, const THtmlSelectableTextTokens& ATokens,
                              qsizetype AStart, const std::vector<QRectF>& ARemoved, qsizetype AInserted)
{
  const qsizetype Removed = qsizetype(ARemoved.size()), Count = qsizetype(ATokens.size());
  if (AIndex.BandCount() == 0 || AStart < 0 || AInserted < 0 || AStart + Removed > AIndex.TokenCount ||
      AIndex.TokenCount - Removed + AInserted != Count || Count >= std::numeric_limits<int32_t>::max())
    return false;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double OldTop = kInf, OldBottom = -kInf, NewTop = kInf, NewBottom = -kInf;
  for (const QRectF& R : ARemoved)
    if (Finite(R)) {
      OldTop = std::min(OldTop, R.top());
      OldBottom = std::max(OldBottom, R.bottom());
    }
  for (qsizetype I = AStart; I < AStart + AInserted; ++I)
    if (const QRectF& R = ATokens[size_t(I)].Rect; Finite(R)) {
      NewTop = std::min(NewTop, R.top());
      NewBottom = std::max(NewBottom, R.bottom());
    }
  // The extent stays while the new tokens keep within it and an end the old ones reached is
  // reached again, by them or by a neighbour of the splice; the band height follows the count.
  // New tokens below the bottom (a line or row added at the end) take it lower: bands of the
  // same height are added below, where the height stays.
  const double Top = AIndex.Origin, Bottom = std::max(AIndex.Bottom, NewBottom);
  const bool Grows = NewBottom > AIndex.Bottom;
  // Looks only at the token just before and the one just after the splice, which keeps the cost
  // constant. An end held by a token farther away counts as lost and leads to a rebuild.
  const auto Held = [&](bool ATop) {
    for (const qsizetype I : {AStart - 1, AStart + AInserted}) {
      if (I < 0 || I >= Count) continue;
      const QRectF& R = ATokens[size_t(I)].Rect;
      if (Finite(R) && (ATop ? R.top() == Top : R.bottom() == Bottom)) return true;
    }
    return false;
  };
  // A new top would renumber every band, a lost end may shrink the extent, and another band height
  // would invalidate all spans. Equal height is common in dense lists, where the minimum of 24
  // applies before and after.
  if (NewTop < Top || (OldTop == Top && NewTop != Top && !Held(true)) ||
      (!Grows && OldBottom == Bottom && NewBottom != Bottom && !Held(false)) ||
      BandHeightOf(Top, Bottom, ATokens.size()) != AIndex.BandHeight)
    return false;
  if (Grows) {
    AIndex.Bottom = Bottom;
    // The added bands start at the current total, so they are empty until the window below is
    // rewritten. The size is the band count plus one closing element.
    AIndex.BandStarts.resize(size_t(BandOf(AIndex, Bottom) + 2), AIndex.BandStarts.back());
  }
  const qsizetype Bands = AIndex.BandCount();

  // Replacing 2 tokens at 5 by 3 gives Start 5, OldEnd 7 and Delta 1: the old token 7 becomes 8.
  const int32_t Start = int32_t(AStart), OldEnd = int32_t(AStart + Removed), Delta = int32_t(AInserted - Removed);
  // Lo to Hi is the window of bands touched by removed or inserted tokens, empty while Lo is
  // greater than Hi. Origin and height are unchanged, so the removed rectangles lead back to the
  // bands they were entered in.
  qsizetype Lo = Bands, Hi = -1, First = 0, Last = 0;
  for (const QRectF& R : ARemoved)
    if (SpanOf(AIndex, Bands, R, First, Last)) {
      Lo = std::min(Lo, First);
      Hi = std::max(Hi, Last);
    }
  std::vector<int32_t> NewAlways;
  std::vector<std::pair<qsizetype, qsizetype>> NewSpans(size_t(AInserted), {0, -1});  // empty: always
  for (int32_t I = Start; I < Start + int32_t(AInserted); ++I) {
    if (!SpanOf(AIndex, Bands, ATokens[size_t(I)].Rect, First, Last)) {
      NewAlways.push_back(I);
      continue;
    }
    NewSpans[size_t(I - Start)] = {First, Last};
    Lo = std::min(Lo, First);
    Hi = std::max(Hi, Last);
  }
  // The inserted tokens by band of the window, ascending within each.
  std::vector<uint32_t> HitStarts(Lo <= Hi ? size_t(Hi - Lo) + 2 : 1, 0);
  for (const auto& [F, L] : NewSpans)
    for (qsizetype B = F; B <= L; ++B) ++HitStarts[size_t(B - Lo) + 1];
  for (size_t B = 1; B < HitStarts.size(); ++B) HitStarts[B] += HitStarts[B - 1];
  std::vector<int32_t> Hits(HitStarts.back());
  {
    std::vector<uint32_t> Fill(HitStarts.begin(), HitStarts.end() - 1);
    for (size_t K = 0; K < NewSpans.size(); ++K)
      for (qsizetype B = NewSpans[K].first; B <= NewSpans[K].second; ++B)
        Hits[Fill[size_t(B - Lo)]++] = Start + int32_t(K);
  }

  std::vector<int32_t>& Always = AIndex.Always;
  const auto AlwaysFrom = std::lower_bound(Always.begin(), Always.end(), Start);
  const auto AlwaysTo = std::lower_bound(AlwaysFrom, Always.end(), OldEnd);
  // Later tokens are renumbered before the erase and insert, which invalidate these iterators. The
  // new numbers lie between the kept ones, so the list stays ascending.
  for (auto It = AlwaysTo; It != Always.end(); ++It) *It += Delta;
  Always.insert(Always.erase(AlwaysFrom, AlwaysTo), NewAlways.begin(), NewAlways.end());

  std::vector<int32_t>& Entries = AIndex.Entries;
  // For entries outside the window only: no removed token occurs there, so renumbering is enough.
  const auto ShiftAfter = [&](size_t AFrom, size_t ATo) {
    if (Delta != 0)
      for (size_t E = AFrom; E < ATo; ++E)
        if (Entries[E] >= OldEnd) Entries[E] += Delta;
  };
  // Every spliced token, old or new, is on the Always list; no band changes its members, only
  // their numbers.
  if (Lo > Hi) {
    ShiftAfter(0, Entries.size());
  } else {
    // The window's bands anew: earlier tokens, the inserted ones, later tokens shifted.
    std::vector<int32_t> Window;
    std::vector<uint32_t> Sizes;
    for (qsizetype B = Lo; B <= Hi; ++B) {
      const size_t Before = Window.size();
      const uint32_t From = AIndex.BandStarts[size_t(B)], To = AIndex.BandStarts[size_t(B) + 1];
      uint32_t E = From;
      // Stops at the first entry not before the splice. The removed numbers that follow are
      // skipped by the OldEnd test, and the three parts joined in this order keep the band
      // ascending.
      for (; E < To && Entries[E] < Start; ++E) Window.push_back(Entries[E]);
      Window.insert(Window.end(), Hits.begin() + HitStarts[size_t(B - Lo)],
                    Hits.begin() + HitStarts[size_t(B - Lo) + 1]);
      for (; E < To; ++E)
        if (Entries[E] >= OldEnd) Window.push_back(Entries[E] + Delta);
      Sizes.push_back(uint32_t(Window.size() - Before));
    }
    // Read before BandStarts is rewritten, and the tail is renumbered while its entries are still
    // at their old positions.
    const size_t From = AIndex.BandStarts[size_t(Lo)], To = AIndex.BandStarts[size_t(Hi) + 1];
    ShiftAfter(0, From);
    ShiftAfter(To, Entries.size());
    // With equal size the entries are overwritten in place and the tail need not move.
    if (Window.size() == To - From) {
      std::copy(Window.begin(), Window.end(), Entries.begin() + qsizetype(From));
    } else {
      const auto At = Entries.erase(Entries.begin() + qsizetype(From), Entries.begin() + qsizetype(To));
      Entries.insert(At, Window.begin(), Window.end());
    }
    const int64_t Growth = int64_t(Window.size()) - int64_t(To - From);
    // Each start follows from the one before it, up to the start of band Hi + 1; the starts after
    // that move by the same growth, which may be negative.
    for (qsizetype B = Lo; B <= Hi; ++B)
      AIndex.BandStarts[size_t(B) + 1] = AIndex.BandStarts[size_t(B)] + Sizes[size_t(B - Lo)];
    if (Growth != 0)
      for (size_t B = size_t(Hi) + 2; B < AIndex.BandStarts.size(); ++B)
        AIndex.BandStarts[B] = uint32_t(int64_t(AIndex.BandStarts[B]) + Growth);
  }
  AIndex.TokenCount = Count;
  return true;
}

bool HitTestSelectionPoint(const THtmlSelectableTextTokens& ATokens, const THtmlSelectionTokenIndex& AIndex,
                           const QPointF& APoint, THtmlTextSelectionPoint& AResult)
{
  if (!IndexFits(ATokens, AIndex) || AIndex.BandCount() == 0 || !std::isfinite(APoint.x()) || !std::isfinite(APoint.y()))
    return HitTestSelectionPoint(ATokens, APoint, AResult);
  AResult = EmptySelectionPoint();
  const double X = APoint.x(), Y = APoint.y();
  const qsizetype Bands = AIndex.BandCount();
  const auto Entries = [&](qsizetype B) {
    return std::pair{AIndex.Entries.begin() + AIndex.BandStarts[size_t(B)],
                     AIndex.Entries.begin() + AIndex.BandStarts[size_t(B) + 1]};
  };
  // Right and bottom edges are excluded, so a point on a shared edge belongs to the token to the
  // right or below.
  const auto Contains = [&](int32_t I) {
    const THtmlSelectableTextToken& T = ATokens[size_t(I)];
    const QRectF& R = T.Rect;
    return !T.Text.isEmpty() && R.left() <= X && X < R.right() && R.top() <= Y && Y < R.bottom();
  };
  // The first token in list order that holds the point: every such token meets the point's band.
  int32_t Hit = -1;
  // May lie outside the table when the point is above or below all bands; then only an Always
  // token can hold it.
  const qsizetype Own = BandOf(AIndex, Y);
  if (Own >= 0 && Own < Bands) {
    const auto [Begin, End] = Entries(Own);
    const auto It = std::find_if(Begin, End, Contains);
    if (It != End) Hit = *It;
  }
  // Both lists ascend, so the first match here settles it, and it replaces the band's hit only
  // when it comes earlier in the list.
  for (const int32_t I : AIndex.Always)
    if ((Hit < 0 || I < Hit) && Contains(I)) {
      Hit = I;
      break;
    }
  if (Hit >= 0) {
    AResult = THtmlTextSelectionPoint{Hit, TokenOffsetAtX(ATokens[size_t(Hit)], APoint)};
    return true;
  }
  // The nearest: bands outwards from the point's until no unseen token can be near enough.
  std::vector<int32_t> Seen;
  double Nearest = std::numeric_limits<double>::infinity();
  const auto Take = [&](int32_t I) {
    const THtmlSelectableTextToken& T = ATokens[size_t(I)];
    if (T.Text.isEmpty()) return;
    Seen.push_back(I);
    Nearest = std::min(Nearest, SpanDistance(Y, T.Rect.top(), T.Rect.bottom()));
  };
  for (const int32_t I : AIndex.Always) Take(I);
  qsizetype Lo = std::clamp<qsizetype>(Own, 0, Bands - 1), Hi = Lo;
  for (auto [Begin, End] = Entries(Lo); Begin != End; ++Begin) Take(*Begin);
  // With origin 0, height 24, only band 3 seen and y 80, unseen tokens are at least 8 px away
  // above and 16 px below; the search ends once the nearest is closer than 7 px. A side with no
  // bands left counts as infinitely far.
  while (Lo > 0 || Hi < Bands - 1) {
    // Every unseen token lies wholly above band Lo or wholly below band Hi.
    const double Above = Lo > 0 ? Y - (AIndex.Origin + double(Lo) * AIndex.BandHeight)
                                : std::numeric_limits<double>::infinity();
    const double Below = Hi < Bands - 1 ? AIndex.Origin + double(Hi + 1) * AIndex.BandHeight - Y
                                        : std::numeric_limits<double>::infinity();
    if (std::min(Above, Below) > Nearest + kNearSlack) break;
    if (Lo > 0)
      for (auto [Begin, End] = Entries(--Lo); Begin != End; ++Begin) Take(*Begin);
    if (Hi < Bands - 1)
      for (auto [Begin, End] = Entries(++Hi); Begin != End; ++Begin) Take(*Begin);
  }
  // Being within 0.01 is not transitive, so the winner can depend on the order of comparison; the
  // candidates must be visited in list order.
  SortUnique(Seen);
  // The plain routine's choice, in list order, over the near candidates.
  qsizetype Best = -1;
  double BestV = 0, BestH = 0;
  for (const int32_t I : Seen) {
    const QRectF& R = ATokens[size_t(I)].Rect;
    const double V = SpanDistance(Y, R.top(), R.bottom());
    if (V > Nearest + kNearSlack) continue;
    const double H = SpanDistance(X, R.left(), R.right());
    // At nearly equal vertical distance the horizontal one decides: 0.005 down and 10 across beats
    // 0 down and 30 across. A full tie keeps the earlier token.
    if (Best < 0 || (std::abs(V - BestV) <= 0.01 ? H < BestH : V < BestV)) {
      Best = I;
      BestV = V;
      BestH = H;
    }
  }
  // Reached when no token has any text.
  if (Best < 0) return false;
  AResult = THtmlTextSelectionPoint{int32_t(Best), TokenOffsetAtX(ATokens[size_t(Best)], APoint)};
  return true;
}

// Returns ascending token numbers without duplicates. Both ends count, so a token that merely
// touches ATop or ABottom is included.
std::vector<int32_t> TokensInBand(const THtmlSelectableTextTokens& ATokens, const THtmlSelectionTokenIndex& AIndex,
                                  double ATop, double ABottom)
{
  std::vector<int32_t> Out;
  const auto Meets = [&](int32_t I) {
    const QRectF& R = ATokens[size_t(I)].Rect;
    return !(R.bottom() < ATop || R.top() > ABottom);
  };
  if (!IndexFits(ATokens, AIndex)) {
    for (int32_t I = 0; I < int32_t(ATokens.size()); ++I)
      if (Meets(I)) Out.push_back(I);
    return Out;
  }
  const qsizetype Bands = AIndex.BandCount();
  if (Bands > 0 && !(ABottom < ATop)) {
    // A range wholly above or below the bands makes First greater than Last, and the loop does not
    // run.
    const qsizetype First = std::max<qsizetype>(0, BandOf(AIndex, ATop));
    const qsizetype Last = std::min<qsizetype>(Bands - 1, BandOf(AIndex, ABottom));
    for (qsizetype B = First; B <= Last; ++B)
      for (uint32_t E = AIndex.BandStarts[size_t(B)]; E < AIndex.BandStarts[size_t(B) + 1]; ++E)
        if (Meets(AIndex.Entries[E])) Out.push_back(AIndex.Entries[E]);
  }
  for (const int32_t I : AIndex.Always)
    if (Meets(I)) Out.push_back(I);
  SortUnique(Out);
  return Out;
}

QList<QRectF> SelectionRects(const THtmlSelectableTextTokens& ATokens, const THtmlSelectionTokenIndex& AIndex,
                             const THtmlTextSelection& ASelection, const QRectF& AWithin)
{
  QList<QRectF> Out;
  if (!IsSelectionValid(ASelection, qsizetype(ATokens.size())) || IsSelectionCollapsed(ASelection)) return Out;
  // A rectangle with zero width and height asks for everything, where the bands would save
  // nothing.
  if (AWithin.isNull()) return SelectionRects(ATokens, ASelection, AWithin);
  THtmlTextSelectionPoint S, E;
  NormalizeSelection(ASelection, S, E);
  QRectF R;
  // The numbers come in ascending order, so the rectangles are appended in list order.
  for (const int32_t I : TokensInBand(ATokens, AIndex, AWithin.top(), AWithin.bottom()))
    if (TokenSelectionRect(ATokens[size_t(I)], I, S, E, R)) Out.append(R);
  return Out;
}
