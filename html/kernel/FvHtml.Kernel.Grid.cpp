/*
 * Lays out a grid container: it turns track lists and area maps into column and row sizes, places
 * the children in cells and gives each child a box. Place is the way in; it asks LayoutOf for the
 * whole container and picks one child's box. LayoutOf works in a fixed order, since each step
 * needs the one before: cells, column widths, item heights at those widths, row heights, then
 * positions. Grids inside items are measured by calling LayoutOf again, with FDepth limiting the
 * nesting. Results are kept in FCache by container and content rectangle, so the block data must
 * not change while a layouter is in use.
 */
#include "html/kernel/FvHtml.Kernel.Grid.h"

#include "html/layout/FvHtml.LayoutBuilder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

namespace {

// Gaps, margins and paddings pass through here, so a negative or non-finite value from a style
// cannot shrink a sum or spread NaN through it.
float Pos(float AValue) { return std::isfinite(AValue) ? std::max(0.f, AValue) : 0.f; }
float Finite(float AValue) { return std::isfinite(AValue) ? AValue : 0.f; }

// Compared with FDepth, the number of LayoutOf calls that are measuring items at the moment, to
// bound the recursion through nested grids.
constexpr int kMaxGridDepth = 200;
// Occupancy cells marked per layout; past it items are still placed but no longer reserve cells.
constexpr int64_t kMaxGridCellMarks = 4000000;

// Text such as "inf" or "nan" converts successfully in Qt, hence the extra test for a finite
// value.
float ParseInvariantFloat(QStringView AText, float ADefault)
{
  bool Ok = false;
  const float V = AText.trimmed().toFloat(&Ok);
  return Ok && std::isfinite(V) ? V : ADefault;
}

// Splits at white space outside parentheses: "1fr minmax(10px, 2fr)" gives two tokens. A surplus
// closing parenthesis does not lower the depth below 0; an unclosed one keeps the rest of the text
// in a single token.
QStringList SplitGridTrackTokens(const QString& AText)
{
  QStringList Out;
  QString Current;
  int Depth = 0;
  for (const QChar C : AText.trimmed()) {
    if ((C == u' ' || C == u'\t' || C == u'\n' || C == u'\r') && Depth == 0) {
      if (!Current.isEmpty()) Out << Current;
      Current.clear();
      continue;
    }
    if (C == u'(') ++Depth;
    else if (C == u')' && Depth > 0) --Depth;
    Current += C;
  }
  if (!Current.isEmpty()) Out << Current;
  return Out;
}

// The first comma outside parentheses, so the commas of a nested minmax() are passed over:
// "auto-fill, minmax(1px, 2fr)" gives 9.
qsizetype FindTopLevelComma(QStringView AText)
{
  int Depth = 0;
  for (qsizetype I = 0; I < AText.size(); ++I) {
    if (AText[I] == u'(') ++Depth;
    else if (AText[I] == u')' && Depth > 0) --Depth;
    else if (AText[I] == u',' && Depth == 0) return I;
  }
  return -1;
}

// AName includes the opening parenthesis, which keeps a longer word with the same beginning from
// matching.
bool IsFunction(const QString& ATrack, QLatin1StringView AName)
{
  return ATrack.startsWith(AName, Qt::CaseInsensitive) && ATrack.endsWith(u')');
}

// Inner text of "name(...)".
QString Inner(const QString& ATrack, qsizetype ANameLength) { return ATrack.mid(ANameLength, ATrack.size() - ANameLength - 1).trimmed(); }

// A and B come back trimmed and in lower case, ready for comparison with keywords. They are left
// untouched when the result is false.
bool SplitMinmax(const QString& ATrack, QString& A, QString& B)
{
  if (!IsFunction(ATrack, QLatin1StringView("minmax("))) return false;
  const QString In = Inner(ATrack, 7);
  const qsizetype Comma = FindTopLevelComma(In);
  if (Comma < 0) return false;
  A = In.left(Comma).trimmed().toLower();
  B = In.mid(Comma + 1).trimmed().toLower();
  return true;
}

// The text must end in the two letters "fr", which the callers check. Weights below 1 count as 1,
// so "0.5fr" takes the same share as "1fr".
float FractionOf(const QString& ATrack) { return std::max(1.f, ParseInvariantFloat(QStringView(ATrack).chopped(2), 1)); }

// Takes the unit out and reads the rest as a number. What still does not parse, such as "2em" or a
// keyword, gives ADefault.
float PxNumber(QString ATrack, float ADefault)
{
  const qsizetype Px = ATrack.indexOf(QLatin1StringView("px"), 0, Qt::CaseInsensitive);
  if (Px >= 0) ATrack.remove(Px, 2);
  const qsizetype Pt = ATrack.indexOf(QLatin1StringView("pt"), 0, Qt::CaseInsensitive);
  if (Pt >= 0) ATrack.remove(Pt, 2);
  return ParseInvariantFloat(ATrack, ADefault);
}

// The callers have checked that a percent sign is there; without one indexOf would hand -1 to
// remove.
float PercentNumber(QString ATrack)
{
  ATrack.remove(ATrack.indexOf(u'%'), 1);
  return ParseInvariantFloat(ATrack, 0);
}

// How often an auto-fill or auto-fit pattern fits. One gap is added to the room because n patterns
// have only n - 1 gaps between them: 200 px tracks with a gap of 20 in 1000 px give 1020 / 220, so
// 4.
int32_t AutoRepeatCount(const QStringList& ATracks, float AAvailable, float AGap, int32_t ACountHint)
{
  float Size = 0;
  for (qsizetype I = 0; I < ATracks.size(); ++I) Size += EstimateGridTrackMinimum(ATracks[I], AAvailable) + (I > 0 ? AGap : 0);
  // A single fr track estimates to 0, so the size comes from the hint instead: 300 px for 3
  // children gives 100, but never less than 24.
  if (Size <= 0) Size = std::max(24.f, AAvailable / float(std::max(1, ACountHint)));
  const double N = std::trunc(double(AAvailable + AGap) / std::max(1.0, double(Size + AGap)));
  // Clamped while still a double, because a huge quotient would not fit into the integer.
  return int32_t(std::clamp(N, 1.0, double(kMaxGridTracks)));
}

// Replaces repeat() by its tracks, inner ones first: "repeat(2, 10px 1fr)" becomes "10px 1fr 10px
// 1fr". Beyond 16 levels, or without a top-level comma, a repeat() stays in the list as a plain
// token.
QStringList ExpandTracks(const QString& AText, float AAvailable, float AGap, int32_t ACountHint, int ADepth)
{
  QStringList Entries;
  for (const QString& T : SplitGridTrackTokens(AText)) {
    if (Entries.size() >= kMaxGridTracks) break;
    if (ADepth < 16 && IsFunction(T, QLatin1StringView("repeat("))) {
      const QString In = Inner(T, 7);
      const qsizetype Comma = FindTopLevelComma(In);
      if (Comma >= 0) {
        const QString CountText = In.left(Comma).trimmed();
        const QString TrackText = In.mid(Comma + 1).trimmed();
        QStringList Tracks = ExpandTracks(TrackText, AAvailable, AGap, ACountHint, ADepth + 1);
        if (Tracks.isEmpty()) Tracks = SplitGridTrackTokens(TrackText);
        int32_t Count;
        if (CountText.compare(QLatin1StringView("auto-fill"), Qt::CaseInsensitive) == 0 ||
            CountText.compare(QLatin1StringView("auto-fit"), Qt::CaseInsensitive) == 0) {
          Count = AutoRepeatCount(Tracks, AAvailable, AGap, ACountHint);
        } else {
          bool Ok = false;
          const int V = CountText.toInt(&Ok);
          // A count of 0, a negative one or one that is no number gives a single repetition.
          Count = Ok && V >= 1 ? std::min(V, kMaxGridTracks) : 1;
        }
        // The limit is tested between repetitions, so the last one may pass it by part of a
        // pattern; the resize at the end cuts that off.
        for (int32_t K = 0; K < Count && Entries.size() < kMaxGridTracks; ++K)
          for (const QString& Track : Tracks) Entries << Track;
        continue;
      }
    }
    Entries << T;
  }
  QStringList Joined;
  for (const QString& E : Entries)
    if (!E.trimmed().isEmpty()) Joined << E.trimmed();
  QStringList Out = SplitGridTrackTokens(Joined.join(u' '));
  if (Out.size() > kMaxGridTracks) Out.resize(kMaxGridTracks);
  return Out;
}

// Start is a grid line counted from 1, with 0 for automatic placement. Span is at least 1.
struct TLines {
  int32_t Start = 0, Span = 1;
};

TLines ResolveAxis(int32_t AStart, int32_t AEnd, bool AEndIsSpan, int32_t ASpan)
{
  TLines L{std::clamp(AStart, 0, kMaxGridTracks), std::clamp(ASpan, 1, kMaxGridTracks)};
  if (AStart < 0) L.Start = 0;
  if (AEnd > 0) {
    // The end line lies one past the last track, hence the limit of one more than the track count.
    const int32_t End = std::min(AEnd, kMaxGridTracks + 1);
    if (AEndIsSpan) L.Span = std::clamp(End, 1, kMaxGridTracks);
    else if (L.Start == 0) L.Start = std::max(1, End - L.Span);
    else L.Span = std::max(1, End - L.Start);
  }
  return L;
}

}  // namespace

// Each quoted string is a row and each word in it a cell: "a a" followed by "b c" gives a at
// column 1 with span 2, b and c in row 2, and counts of 2 by 2. Lines count from 1.
THtmlGridAreas ParseGridTemplateAreas(const QString& AText)
{
  THtmlGridAreas Out;
  if (AText.trimmed().isEmpty()) return Out;
  const auto AddCell = [&Out](QString AName, int32_t AColumn, int32_t ARow) {
    AName = AName.trimmed().toLower();
    // A single dot marks a cell that belongs to no area, but it still takes up its column.
    if (AName.isEmpty() || AName == u".") return;
    for (THtmlGridArea& A : Out.Areas)
      if (A.Name == AName) {
        // A name seen again widens its area to the rectangle around all its cells: from column 1,
        // a cell in column 3 makes the span 3. The spans are computed before Column and Row are
        // overwritten, as they need the old start.
        const int32_t Col = std::min(A.Column, AColumn), Row = std::min(A.Row, ARow);
        A.ColumnSpan = std::max(AColumn, A.Column + A.ColumnSpan - 1) - Col + 1;
        A.RowSpan = std::max(ARow, A.Row + A.RowSpan - 1) - Row + 1;
        A.Column = Col;
        A.Row = Row;
        return;
      }
    if (Out.Areas.size() < kMaxGridTracks) Out.Areas.append(THtmlGridArea{AName, AColumn, 1, ARow, 1});
  };
  QChar Quote;
  QString Row;
  bool InString = false;
  for (const QChar C : AText) {
    if (!InString) {
      if (C == u'"' || C == u'\'') {
        InString = true;
        Quote = C;
        Row.clear();
      }
      // Text between the strings is ignored. A row is taken over only at its closing quote, so an
      // unclosed string adds nothing.
      continue;
    }
    if (C != Quote) {
      Row += C;
      continue;
    }
    InString = false;
    QString T = Row.trimmed();
    T.replace(u'\t', u' ').replace(u'\n', u' ');
    T = T.trimmed();
    T.replace(u'\r', u' ');
    const QStringList Cells = T.split(u' ', Qt::SkipEmptyParts);
    // A blank string adds no row and does not advance the row number.
    if (Cells.isEmpty() || Out.RowCount >= kMaxGridTracks) continue;
    const int32_t RowNumber = ++Out.RowCount;
    // The longest row sets the column count; shorter rows simply name fewer cells.
    Out.ColumnCount = std::max(Out.ColumnCount, int32_t(std::min<qsizetype>(Cells.size(), kMaxGridTracks)));
    for (qsizetype I = 0; I < Cells.size() && I < kMaxGridTracks; ++I) AddCell(Cells[I], int32_t(I + 1), RowNumber);
  }
  return Out;
}

// Cleans the numbers once, so that the recursion and the count of repetitions work with finite
// values and a gap of at least 0.
QStringList ExpandGridTrackList(const QString& AText, float AAvailable, float AGap, int32_t ACountHint)
{
  return ExpandTracks(AText, Finite(AAvailable), Pos(AGap), ACountHint, 0);
}

// The length of a track in pixels: "25%" of 400 gives 100. An fr track has no length of its own
// and gives ADefault, as do keywords; the callers choose that default to suit the case.
float ParseGridTrackLength(const QString& ATrack, float AAvailable, float ADefault)
{
  const QString T = ATrack.trimmed().toLower();
  if (T.isEmpty()) return ADefault;
  // Tested before the percent sign, which may belong to the argument: "fit-content(50%)" is
  // resolved through its inner text.
  if (IsFunction(T, QLatin1StringView("fit-content("))) return std::max(0.f, ParseGridTrackLength(Inner(T, 12), AAvailable, ADefault));
  if (T.contains(u'%')) return std::max(0.f, Finite(AAvailable * PercentNumber(T) * 0.01f));
  if (T.endsWith(QLatin1StringView("fr"))) return ADefault;
  return std::max(0.f, PxNumber(T, ADefault));
}

// The least room a track is reckoned with before its content is known, 24 px for tracks sized by
// content. An fr track gives 0, which AutoRepeatCount takes as having no size.
float EstimateGridTrackMinimum(const QString& ATrack, float AAvailable)
{
  const QString T = ATrack.trimmed().toLower();
  if (T.isEmpty()) return 24;
  QString A, B;
  if (SplitMinmax(T, A, B)) {
    // A minimum set by content says nothing about pixels, so the maximum stands in: minmax(auto,
    // 200px) gives 200, while minmax(auto, 1fr) gives 24.
    if (A == u"auto" || A == u"min-content" || A == u"max-content") return std::max(24.f, ParseGridTrackLength(B, AAvailable, 24));
    return std::max(0.f, ParseGridTrackLength(A, AAvailable, 24));
  }
  if (IsFunction(T, QLatin1StringView("fit-content("))) return 24;
  if (T == u"auto" || T == u"min-content" || T == u"max-content") return 24;
  if (T.contains(u'%')) return std::max(1.f, ParseGridTrackLength(T, AAvailable, 24));
  if (T.endsWith(QLatin1StringView("fr"))) return 0;
  return std::max(1.f, ParseGridTrackLength(T, AAvailable, 24));
}

// Works in two passes: the first gives every track its base size and sums these in Fixed, the
// second hands the remaining room to fr tracks or, if there are none, to auto tracks. "100px 1fr
// 2fr" in 420 px with a gap of 10 leaves 300, so the sizes are 100, 100 and 200.
QList<float> SizeGridTracks(const QString& ATemplate, float AAvailable, float AGap, int32_t ACount, const QString& AAutoText,
                            const QList<float>& AMinContribution, const QList<float>& AMaxContribution)
{
  const QStringList Tracks = ExpandGridTrackList(ATemplate, AAvailable, AGap, ACount);
  const QStringList AutoTracks = ExpandGridTrackList(AAutoText, AAvailable, AGap, 1);
  // At least one track, even for an empty template and a count of 0, so the divisions by N below
  // are defined.
  const auto N = int32_t(std::max<qsizetype>({qsizetype(ACount), Tracks.size(), 1}));
  QList<float> Size(N, 0);
  std::vector<float> Fraction(size_t(N), 0);
  std::vector<bool> IsAuto(size_t(N), false);
  float Fixed = 0, FractionTotal = 0;
  int AutoCount = 0;
  for (int32_t I = 0; I < N; ++I) {
    // Tracks past the template repeat the automatic list from its beginning: after two template
    // tracks, "10px 20px" gives 10, 20, 10 and so on.
    QString Spec = I < Tracks.size() ? Tracks[I]
                   : AutoTracks.isEmpty() ? QStringLiteral("auto")
                                          : AutoTracks[(I - Tracks.size()) % AutoTracks.size()];
    Spec = Spec.trimmed().toLower();
    const float MinIn = I < AMinContribution.size() ? AMinContribution[I] : 0;
    const float MaxIn = I < AMaxContribution.size() ? AMaxContribution[I] : 0;
    // A contribution of 0 or a missing one means nothing is known of the content, and 24 px is
    // assumed. MaxC is never below MinC, as the clamp for fit-content() requires.
    const float MinC = MinIn > 0 ? std::max(1.f, MinIn) : 24.f;
    const float MaxC = MaxIn > 0 ? std::max(MinC, MaxIn) : MinC;
    QString A, B;
    if (SplitMinmax(Spec, A, B)) {
      const float Base = A == u"auto" || A == u"min-content" ? MinC : A == u"max-content" ? MaxC : EstimateGridTrackMinimum(A, AAvailable);
      Size[I] = std::max(Size[I], Base);
      Fixed += Base;
      // Raises the track to its maximum and keeps Fixed equal to the sum of the sizes. A maximum
      // below the base changes nothing, so the minimum wins.
      const auto Raise = [&](float V) {
        if (V > Base) {
          Size[I] = V;
          Fixed += V - Base;
        }
      };
      if (B.endsWith(QLatin1StringView("fr"))) {
        // The base stays in Fixed and the share comes on top: two minmax(100px, 1fr) tracks in 500
        // px without a gap leave 300 and end at 250 each.
        Fraction[size_t(I)] = FractionOf(B);
        FractionTotal += Fraction[size_t(I)];
      } else if (B == u"auto" || B == u"max-content") {
        Raise(MaxC);
      } else if (B == u"min-content") {
        Raise(MinC);
      } else if (IsFunction(B, QLatin1StringView("fit-content("))) {
        Raise(std::clamp(ParseGridTrackLength(B, AAvailable, Base), Base, std::max(Base, MaxC)));
      } else {
        Raise(ParseGridTrackLength(B, AAvailable, Base));
      }
      continue;
    }
    if (Spec.endsWith(QLatin1StringView("fr"))) {
      // A plain fr track starts at 0 and adds nothing to Fixed, so its width comes from the free
      // room alone.
      Fraction[size_t(I)] = FractionOf(Spec);
      FractionTotal += Fraction[size_t(I)];
      continue;
    }
    // fit-content() first: its argument may be a percentage.
    if (IsFunction(Spec, QLatin1StringView("fit-content("))) Size[I] = std::clamp(ParseGridTrackLength(Spec, AAvailable, MinC), MinC, MaxC);
    else if (Spec.contains(u'%')) Size[I] = std::max(1.f, Finite(AAvailable * PercentNumber(Spec) * 0.01f));
    else if (Spec == u"min-content") Size[I] = MinC;
    else if (Spec == u"max-content") Size[I] = MaxC;
    else if (Spec == u"auto") {
      Size[I] = MinC;
      IsAuto[size_t(I)] = true;
      ++AutoCount;
    } else {
      Size[I] = std::max(1.f, PxNumber(Spec, 0));
    }
    Fixed += Size[I];
  }
  // Never negative: tracks that are too wide together keep their sizes and overflow the container.
  const float Free = std::max(0.f, AAvailable - Fixed - AGap * float(std::max(0, N - 1)));
  for (int32_t I = 0; I < N; ++I) {
    const float MinIn = I < AMinContribution.size() ? AMinContribution[I] : 0;
    const float MinC = MinIn > 0 ? std::max(1.f, MinIn) : 24.f;
    // As soon as one fr track exists it takes the free room, and auto tracks stay at their
    // content's minimum.
    if (FractionTotal > 0) {
      if (Fraction[size_t(I)] > 0) Size[I] = std::max(1.f, Size[I] + Free * Fraction[size_t(I)] / FractionTotal);
    } else if (AutoCount > 0 && IsAuto[size_t(I)]) {
      Size[I] = std::max(MinC, Size[I] + Free / float(AutoCount));
    }
    // A track may still be at 0, such as minmax(1fr, 0px), whose minimum estimates to 0; it gets
    // an equal part of the whole room.
    if (Size[I] <= 0) Size[I] = std::max(1.f, AAvailable / float(N));
    Size[I] = Finite(Size[I]);
  }
  return Size;
}

// Mixes in the exact bits of the four edges, without rounding.
size_t THtmlGridLayouter::TKeyHash::operator()(const TKey& K) const noexcept
{
  size_t H = std::hash<int32_t>()(K.Container);
  for (const float F : {K.L, K.T, K.R, K.B}) H = H * 1000003u ^ std::bit_cast<uint32_t>(F);
  return H;
}

namespace {

// Offset is the room before the first track. Gap replaces the container's own gap between tracks.
struct TDistribution {
  float Offset = 0, Gap = 0;
};

// AUsed includes the gaps. Three tracks using 240 of 300 px with a gap of 10 leave 60, so
// space-between widens both gaps to 40.
TDistribution DistributeGridContent(THtmlFlexJustifyKind AKind, int32_t ACount, float AAvailable, float AUsed, float AGap)
{
  TDistribution D{0, AGap};
  // Without free room the tracks stay packed at the start, which keeps the offset from turning
  // negative on overflow.
  if (ACount < 1 || AUsed >= AAvailable) return D;
  const float Free = AAvailable - AUsed;
  switch (AKind) {
    case mfjCenter: D.Offset = Free * 0.5f; break;
    case mfjEnd: D.Offset = Free; break;
    case mfjSpaceBetween:
      // A single track has no gap to widen and stays at the start; the test also avoids a division
      // by 0.
      if (ACount > 1) D.Gap = AGap + Free / float(ACount - 1);
      break;
    case mfjSpaceAround:
      D.Gap = AGap + Free / float(ACount);
      D.Offset = D.Gap * 0.5f;
      break;
    case mfjSpaceEvenly:
      D.Gap = AGap + Free / float(ACount + 1);
      D.Offset = D.Gap;
      break;
    case mfjStart: break;
  }
  return D;
}

// Running ends of the tracks: end[0] = size[0], end[i] = end[i-1] + gap + size[i].
std::vector<float> Ends(const QList<float>& ASizes, float AGap)
{
  std::vector<float> E(size_t(ASizes.size()));
  for (qsizetype I = 0; I < ASizes.size(); ++I) E[size_t(I)] = (I ? E[size_t(I - 1)] + AGap : 0) + ASizes[I];
  return E;
}

// The width of a run of tracks with the gaps inside it: sizes 100 and 50 with a gap of 10 give
// 160. A span reaching past the last track is cut there.
float SpanExtent(const QList<float>& ASizes, int32_t AStart, int32_t ASpan, float AGap, bool AGapOnlyWhenPositive)
{
  float W = 0;
  for (int32_t C = AStart; C < AStart + ASpan && C < ASizes.size(); ++C) {
    if (C > AStart && (!AGapOnlyWhenPositive || W > 0)) W += AGap;
    W += ASizes[C];
  }
  return W;
}

// The measured height of the text blocks ABlock holds at AWidth (its content box's), their
// margins collapsed between them; a block holding blocks of its own counts its text and theirs.
// False where one of them cannot be measured (an image, a table, a flex box...); AGrid answers for
// a grid inside.
using TGridHeightOf = std::function<bool(int32_t ABlock, float AWidth, float& AHeight)>;

bool MeasureChildBlocksHeight(const THtmlKernelBlockTree& ATree, int32_t ABlock, float AInner, int ADepth, const TGridHeightOf& AGrid,
                              float& AHeight)
{
  float Sum = 0, Margin = 0;
  for (const int32_t C : ATree.Children[ABlock]) {
    const THtmlLayoutBlock& I = (*ATree.Blocks)[C];
    if (I.IsFlexContainer || I.PositionKind == mpAbsolute || I.FloatKind != mfNone) return false;
    // Margins come off the offered width before it is resolved, and the result is kept at 1 px or
    // more.
    const float W = std::max(1.f, ResolveBlockWidth(I, std::max(1.f, AInner - Pos(I.MarginLeft) - Pos(I.MarginRight)), false));
    float Ch = 0;
    if (I.IsGridContainer) {
      if (!AGrid || !AGrid(C, W, Ch)) return false;
      Sum += std::max(Margin, Pos(I.MarginTop)) + Ch;
      Margin = Pos(I.MarginBottom);
      continue;
    }
    // A plain box has no text of its own to measure, so its height must come from its children.
    const bool Box = I.Kind == mlbContainer && I.NestedHtml.trimmed().isEmpty();
    if (!Box && !MeasureTextContentHeight(I, W, Ch)) return false;
    if (!ATree.Children[C].isEmpty()) {
      const float Chrome = Pos(I.PaddingTop) + Pos(I.PaddingBottom) + 2 * Pos(I.BorderWidth);
      float Inner = 0;
      // A set height or a limit on it means the children's sum would not be the block's height, so
      // measuring gives up and the caller estimates. The depth bound ends the recursion on deeply
      // nested blocks.
      if (ADepth >= 16 || HasExplicitHeight(I) || I.MinHeightPx > 0 || I.HasMaxHeightPx ||
          !MeasureChildBlocksHeight(ATree, C, std::max(1.f, W - Pos(I.PaddingLeft) - Pos(I.PaddingRight) - 2 * Pos(I.BorderWidth)),
                                   ADepth + 1, AGrid, Inner))
        return false;
      Ch = Box ? Inner + Chrome : Ch + Inner;
    } else if (Box) {
      // An empty box offers nothing to measure.
      return false;
    }
    // Adjoining margins count once, at the larger value. Two blocks with heights 20 and 30, top
    // margins 10 and bottom margins 16 give 10 + 20 + 16 + 30 + 16 = 92.
    Sum += std::max(Margin, Pos(I.MarginTop)) + Ch;
    Margin = Pos(I.MarginBottom);
  }
  // The last bottom margin is counted in full. AHeight is written only here, so a failed call
  // leaves it alone.
  AHeight = Sum + Margin;
  return true;
}

// An item's border-box height at AWidth: measured where its text (or, for a plain box, the
// text blocks it holds, their margins collapsed between them) can be measured, else estimated.
float GridItemHeight(const THtmlKernelBlockTree& ATree, int32_t ABlock, float AWidth, const TGridHeightOf& AGrid)
{
  const THtmlLayoutBlock& B = (*ATree.Blocks)[ABlock];
  float H = 0;
  const QList<int32_t>& Children = ATree.Children[ABlock];
  if (Children.isEmpty() && MeasureTextContentHeight(B, AWidth, H)) return H;
  // Children are summed only where nothing else decides the height: no set height, no minimum or
  // maximum and no aspect ratio.
  if (B.Kind == mlbContainer && !B.IsFlexContainer && !B.IsGridContainer && !Children.isEmpty() && B.NestedHtml.trimmed().isEmpty() &&
      !HasExplicitHeight(B) && B.MinHeightPx <= 0 && !B.HasMaxHeightPx && BlockAspectRatio(B) <= 0) {
    const float Inner = std::max(1.f, Finite(AWidth) - Pos(B.PaddingLeft) - Pos(B.PaddingRight) - 2 * Pos(B.BorderWidth));
    float Sum = 0;
    if (MeasureChildBlocksHeight(ATree, ABlock, Inner, 0, AGrid, Sum))
      return Finite(Sum + Pos(B.PaddingTop) + Pos(B.PaddingBottom) + 2 * Pos(B.BorderWidth));
  }
  if (MeasureTextContentHeight(B, AWidth, H)) return H;
  // The estimate always gives an answer, so an item that cannot be measured still gets a height.
  return EstimateBlockHeight(&ATree, ABlock, B, AWidth);
}

}  // namespace

const std::vector<THtmlGridLayouter::TBox>& THtmlGridLayouter::LayoutOf(int32_t AContainer, const TRectF& R)
{
  const TKey Key{AContainer, R.Left, R.Top, R.Right, R.Bottom};
  // Place is called per item, so a container's later items find the layout made for the first as
  // long as the rectangle is the same.
  if (const auto It = FCache.find(Key); It != FCache.end()) return It->second;
  ++FLayouts;
  const QList<THtmlLayoutBlock>& Blocks = *FTree.Blocks;
  const THtmlLayoutBlock& C = Blocks[AContainer];
  const QList<int32_t>& Children = FTree.Children[AContainer];
  const auto N = int32_t(Children.size());
  const float Cw = std::max(1.f, Finite(R.Width())), Ch = std::max(1.f, Finite(R.Height()));
  float ColGap = Pos(C.GridColumnGap);
  // A gap of 0 counts as not given: the column gap falls back to FlexGap and the row gap to the
  // column gap, so 12 and 0 become 12 and 12.
  if (ColGap == 0) ColGap = Pos(C.FlexGap);
  float RowGap = Pos(C.GridRowGap);
  if (RowGap == 0) RowGap = ColGap;
  const THtmlGridAreas Areas = ParseGridTemplateAreas(C.GridTemplateAreasText);
  struct TItem {
    int32_t Block;
    TLines Col, Row;
    int32_t Column = 0, RowIndex = 0;
  };
  std::vector<TItem> Items;
  Items.reserve(size_t(N));
  const QStringList ColumnTracks = ExpandGridTrackList(C.GridTemplateColumnsText, Cw, ColGap, std::max(1, N));
  int32_t Columns = std::max<int32_t>(int32_t(ColumnTracks.size()), Areas.ColumnCount);
  for (const int32_t B : Children) {
    const THtmlLayoutBlock& I = Blocks[B];
    TItem It{B, ResolveAxis(I.GridColumnStart, I.GridColumnEnd, I.GridColumnEndIsSpan, I.GridColumnSpan),
             ResolveAxis(I.GridRowStart, I.GridRowEnd, I.GridRowEndIsSpan, I.GridRowSpan)};
    // Explicit lines can widen the grid beyond its template: start 3 with span 2 needs 3 + 2 - 1 =
    // 4 columns. Automatic items count from column 1.
    Columns = std::max(Columns, std::max(1, It.Col.Start) + It.Col.Span - 1);
    Items.push_back(It);
  }
  Columns = std::clamp(Columns, 1, kMaxGridTracks);
  // Placement over a row-major occupancy matrix grown on demand.
  std::vector<char> Occupied;
  int64_t Marks = 0;
  // False once the matrix would pass its cap; from then on nothing is reserved any more.
  const auto Grow = [&](int32_t ARows) {
    const int64_t Cells = int64_t(ARows) * Columns;
    if (Cells > kMaxGridCellMarks * 4) {
      // Setting Marks to its limit switches off all later occupancy tests at once, since IsFree
      // and the marking step both check it.
      Marks = kMaxGridCellMarks;
      return false;
    }
    if (int64_t(Occupied.size()) < Cells) Occupied.resize(size_t(Cells), 0);
    return true;
  };
  const bool ColumnFlow = C.GridAutoFlow == mgafColumn;
  const auto IsFree = [&](int32_t ACol, int32_t ARow, const TItem& It) {
    // The column bounds hold even after the occupancy limit is reached. Rows have no upper bound
    // here, because the grid grows downwards.
    if (ACol < 0 || ARow < 0 || ACol + It.Col.Span > Columns) return false;
    // Grow must run before the cells are read, as the matrix may not reach down to these rows yet.
    if (Marks >= kMaxGridCellMarks || !Grow(ARow + It.Row.Span)) return true;
    for (int32_t Rr = ARow; Rr < ARow + It.Row.Span; ++Rr)
      for (int32_t Cc = ACol; Cc < ACol + It.Col.Span; ++Cc)
        if (Occupied[size_t(Rr) * size_t(Columns) + size_t(Cc)]) return false;
    return true;
  };
  // One step of the search. In row flow it goes right and wraps when the span no longer fits: with
  // 3 columns and span 2, column 1 is followed by column 0 of the next row. Column flow goes down
  // and wraps at ARowLimit.
  const auto Advance = [&](int32_t& ACol, int32_t& ARow, int32_t AColSpan, int32_t ARowSpan, int32_t ARowLimit) {
    if (!ColumnFlow) {
      if (++ACol + AColSpan > Columns) {
        ACol = 0;
        ++ARow;
      }
    } else if (++ARow + ARowSpan > std::max(1, ARowLimit)) {
      ARow = 0;
      ++ACol;
    }
  };
  int32_t CursorCol = 0, CursorRow = 0, RowExtent = 0;
  // Limits the steps of the search for one item, so a crowded grid cannot hold up the layout.
  const int64_t Budget = std::max<int64_t>(64, int64_t(N) * std::max(2, Columns + 2));
  for (TItem& It : Items) {
    const THtmlLayoutBlock& I = Blocks[It.Block];
    // Lines count from 1 and cells from 0. Without a line the search starts at the cursor; dense
    // row flow starts at the first cell, so small later items fill holes left earlier.
    int32_t Col = It.Col.Start >= 1 ? It.Col.Start - 1 : C.GridAutoFlowDense ? 0 : CursorCol;
    int32_t Row = It.Row.Start >= 1 ? It.Row.Start - 1 : C.GridAutoFlowDense && !ColumnFlow ? 0 : CursorRow;
    const QString Name = I.GridAreaName.trimmed().toLower();
    if (!Name.isEmpty())
      for (const THtmlGridArea& A : Areas.Areas)
        if (A.Name == Name) {
          // An explicit line wins over the named area, separately for columns and rows. A span of
          // 1 is taken as not given and replaced by the area's.
          if (It.Col.Start < 1) {
            Col = A.Column - 1;
            if (It.Col.Span == 1) It.Col.Span = A.ColumnSpan;
          }
          if (It.Row.Start < 1) {
            Row = A.Row - 1;
            if (It.Row.Span == 1) It.Row.Span = A.RowSpan;
          }
          break;
        }
    // A span wider than the grid would never pass the bounds test of IsFree.
    It.Col.Span = std::min(It.Col.Span, Columns);
    bool Found = false;
    for (int64_t Try = 0; Try < Budget; ++Try) {
      if (IsFree(Col, Row, It)) {
        Found = true;
        break;
      }
      // The limit lies below the rows in use, so that column flow can open new ones during the
      // search.
      Advance(Col, Row, It.Col.Span, It.Row.Span, std::max(1, RowExtent + It.Row.Span + 1));
    }
    if (!Found && (Col < 0 || Col + It.Col.Span > Columns)) {
      // Clamped into the grid: the last columns, in the first row from the top where it fits.
      Col = std::max(0, Columns - It.Col.Span);
      Row = 0;
      while (Row < RowExtent && !IsFree(Col, Row, It)) ++Row;
    }
    Col = std::clamp(Col, 0, Columns - 1);
    Row = std::max(0, Row);
    // Cells are marked so that later items avoid them; Marks adds up this work against its limit.
    if (Marks < kMaxGridCellMarks && Grow(Row + It.Row.Span)) {
      for (int32_t Rr = Row; Rr < Row + It.Row.Span; ++Rr)
        for (int32_t Cc = Col; Cc < Col + It.Col.Span && Cc < Columns; ++Cc) Occupied[size_t(Rr) * size_t(Columns) + size_t(Cc)] = 1;
      Marks += int64_t(It.Row.Span) * It.Col.Span;
    }
    It.Column = Col;
    It.RowIndex = Row;
    RowExtent = std::max(RowExtent, Row + It.Row.Span);
    CursorCol = Col;
    CursorRow = Row;
    // The cursor moves by one step only. If the item spans more, its remaining cells are marked
    // and the next search passes over them.
    Advance(CursorCol, CursorRow, It.Col.Span, It.Row.Span, std::max(1, RowExtent));
  }
  int32_t Rows = std::max(1, RowExtent);
  const QStringList RowTracks = ExpandGridTrackList(C.GridTemplateRowsText, Ch, RowGap, Rows);
  // A row template or area map may ask for more rows than the items fill; these rows take part in
  // sizing and distribution too.
  Rows = std::max({Rows, int32_t(RowTracks.size()), std::max(1, Areas.RowCount)});
  // Raised while items are measured, so that nested LayoutOf calls see how deep they are; it is
  // lowered again once the row sizes are known.
  ++FDepth;
  // A grid inside an item is as tall as its rows at the item's width.
  const TGridHeightOf NestedGrid = [this](int32_t ABlock, float AWidth, float& AHeight) {
    if (FDepth >= kMaxGridDepth || FTree.Children[ABlock].isEmpty()) return false;
    const THtmlLayoutBlock& G = (*FTree.Blocks)[ABlock];
    const float Chrome = Pos(G.PaddingTop) + Pos(G.PaddingBottom) + 2 * Pos(G.BorderWidth);
    const float Inner = std::max(1.f, AWidth - Pos(G.PaddingLeft) - Pos(G.PaddingRight) - 2 * Pos(G.BorderWidth));
    float Bottom = 0;
    // Laid out at the origin with height 0, so there is normally no free height to hand out and
    // the lowest item bottom, with its margin, is the content height.
    for (const TBox& X : LayoutOf(ABlock, TRectF{0, 0, Inner, 0}))
      Bottom = std::max(Bottom, X.Y + X.H + Pos((*FTree.Blocks)[X.Block].MarginBottom));
    AHeight = Bottom + Chrome;
    return true;
  };
  QList<float> ColMin(Columns, 0), ColMax(Columns, 0);
  const float ItemAvail = std::max(24.f, Finite(R.Width()));
  for (const TItem& It : Items) {
    const THtmlLayoutBlock& I = Blocks[It.Block];
    const float Margins = Pos(I.MarginLeft) + Pos(I.MarginRight);
    float Mn = 0, Mx = 0;
    // Text that cannot be measured is estimated, with at least 24 px of available width.
    if (!MeasureTextContentWidths(I, Mn, Mx)) {
      Mn = EstimateMinContentWidth(I, ItemAvail);
      Mx = EstimateMaxContentWidth(I, ItemAvail);
    }
    Mn += Margins;
    Mx += Margins;
    const float S = float(It.Col.Span);
    for (int32_t K = It.Column; K < It.Column + It.Col.Span && K < Columns; ++K) {
      // A spanning item spreads its width evenly, less the gaps it covers: 210 px over 2 columns
      // with a gap of 10 asks for 100 from each.
      ColMin[K] = std::max(ColMin[K], std::max(0.f, Mn - ColGap * (S - 1)) / S);
      ColMax[K] = std::max(ColMax[K], std::max(0.f, Mx - ColGap * (S - 1)) / S);
    }
  }
  const QList<float> ColSizes = SizeGridTracks(C.GridTemplateColumnsText, Cw, ColGap, Columns, C.GridAutoColumnsText, ColMin, ColMax);
  float UsedW = 0;
  for (const float S : ColSizes) UsedW += S;
  UsedW += ColGap * float(ColSizes.size() - 1);
  // From here on Cd.Gap takes the place of ColGap, so spans also cover the room that distribution
  // put between their columns.
  const TDistribution Cd = DistributeGridContent(C.FlexJustify, int32_t(ColSizes.size()), Cw, UsedW, ColGap);
  const auto WidthIn = [&](const THtmlLayoutBlock& I, float AArea) {
    return std::max(1.f, ResolveBlockWidth(I, std::max(1.f, AArea), !HasExplicitWidth(I)));
  };
  // The width an item is placed at, which its rows are sized for: a stretched item fills its area.
  const auto PlacedWidth = [&](const THtmlLayoutBlock& I, float AArea) {
    // The item's own setting wins over the container's.
    const THtmlFlexAlignItemsKind Justify = I.HasGridJustifySelf ? I.GridJustifySelf : C.GridJustifyItems;
    return Justify == mfaStretch && !HasExplicitWidth(I) ? std::max(1.f, AArea - Pos(I.MarginLeft) - Pos(I.MarginRight)) : WidthIn(I, AArea);
  };
  QList<float> RowSizes(Rows, 0);
  for (const TItem& It : Items) {
    const THtmlLayoutBlock& I = Blocks[It.Block];
    const float W = PlacedWidth(I, SpanExtent(ColSizes, It.Column, It.Col.Span, Cd.Gap, false));
    // Heights depend on widths because text wraps, which is why the columns are settled first.
    const float H = GridItemHeight(FTree, It.Block, W, NestedGrid);
    // A row is as tall as its tallest item, and an item over several rows counts evenly: 90 px
    // over 3 rows gives 30 each.
    for (int32_t K = It.RowIndex; K < It.RowIndex + It.Row.Span && K < Rows; ++K) RowSizes[K] = std::max(RowSizes[K], H / float(It.Row.Span));
  }
  if (!C.GridTemplateRowsText.trimmed().isEmpty()) {
    // With a row template, item heights including margins serve as content sizes for tracks such
    // as auto or min-content. The same list is minimum and maximum, since a height is known only
    // at one width.
    QList<float> RowMin(Rows, 0);
    for (const TItem& It : Items) {
      const THtmlLayoutBlock& I = Blocks[It.Block];
      const float W = PlacedWidth(I, SpanExtent(ColSizes, It.Column, It.Col.Span, Cd.Gap, false));
      const float H = GridItemHeight(FTree, It.Block, W, NestedGrid) + Pos(I.MarginTop) + Pos(I.MarginBottom);
      for (int32_t K = It.RowIndex; K < It.RowIndex + It.Row.Span && K < Rows; ++K) RowMin[K] = std::max(RowMin[K], H / float(It.Row.Span));
    }
    const QList<float> Template = SizeGridTracks(C.GridTemplateRowsText, Ch, RowGap, Rows, C.GridAutoRowsText, RowMin, RowMin);
    // The template can raise a row but not press it below its content: a 40px row with an item of
    // 60 stays at 60.
    for (qsizetype K = 0; K < Rows && K < Template.size(); ++K) RowSizes[K] = std::max(RowSizes[K], Template[K]);
  }
  --FDepth;
  float UsedH = 0;
  for (const float S : RowSizes) UsedH += S;
  UsedH += RowGap * float(Rows - 1);
  const TDistribution Rd = DistributeGridContent(C.GridAlignContent, Rows, Ch, UsedH, RowGap);
  const std::vector<float> ColEnds = Ends(ColSizes, Cd.Gap), RowEnds = Ends(RowSizes, Rd.Gap);
  std::vector<TBox> Out;
  Out.reserve(Items.size());
  for (const TItem& It : Items) {
    const THtmlLayoutBlock& I = Blocks[It.Block];
    // The track before ends at ColEnds, then comes one gap: with sizes 100 and 50 and a gap of 10,
    // column 1 starts at 110. The first column has neither and starts at the offset.
    float X = R.Left + Cd.Offset + (It.Column > 0 ? ColEnds[size_t(It.Column - 1)] + Cd.Gap : 0);
    float Y = R.Top + Rd.Offset + (It.RowIndex > 0 ? RowEnds[size_t(std::min(It.RowIndex, Rows) - 1)] + Rd.Gap : 0);
    const float AreaW = SpanExtent(ColSizes, It.Column, It.Col.Span, Cd.Gap, false);
    const float AreaH = SpanExtent(RowSizes, It.RowIndex, It.Row.Span, Rd.Gap, false);
    const THtmlFlexAlignItemsKind Justify = I.HasGridJustifySelf ? I.GridJustifySelf : C.GridJustifyItems;
    const THtmlFlexAlignItemsKind Align = I.HasFlexAlignSelf ? I.FlexAlignSelf : C.FlexAlignItems;
    const float Ml = Pos(I.MarginLeft), Mr = Pos(I.MarginRight), Mt = Pos(I.MarginTop), Mb = Pos(I.MarginBottom);
    const float W = PlacedWidth(I, AreaW);
    // The width is the same as in the row pass, so a nested grid laid out then is found in the
    // cache.
    float H = GridItemHeight(FTree, It.Block, W, NestedGrid);
    // A stretched item fills the height of its rows less its margins, unless it sets its own
    // height.
    if (Align == mfaStretch && !HasExplicitHeight(I)) H = std::max(1.f, AreaH - Mt - Mb);
    // AOuter includes both margins: 40 px with margins of 10 centred in 100 gives 20 + 10 = 30. An
    // item larger than its area stays at the start edge, and alignments other than centre and end
    // do so too.
    const auto Offset = [](THtmlFlexAlignItemsKind A, float AArea, float AOuter, float ALead) {
      if (A == mfaCenter) return std::max(0.f, (AArea - AOuter) * 0.5f) + ALead;
      if (A == mfaEnd) return std::max(0.f, AArea - AOuter) + ALead;
      return ALead;
    };
    X += Offset(Justify, AreaW, W + Ml + Mr, Ml);
    Y += Offset(Align, AreaH, H + Mt + Mb, Mt);
    Out.push_back(TBox{It.Block, Finite(W), Finite(H), Finite(X), Finite(Y)});
  }
  // Stored only when complete; grids measured on the way have put their own entries in before.
  return FCache.emplace(Key, std::move(Out)).first->second;
}

// W, H, X and Y are written only when the result is true. False means that the container has no
// children, that AItem is not one of them or that the nesting is too deep, and the caller must
// size the item in another way.
bool THtmlGridLayouter::Place(int32_t AContainer, int32_t AItem, const TRectF& AContent, float& W, float& H, float& X, float& Y)
{
  // Only the block list gives the range checked here, so FTree.Children must have an entry for
  // every block.
  if (!FTree.Blocks || AContainer < 0 || AContainer >= FTree.Blocks->size() || FTree.Children[AContainer].isEmpty()) return false;
  if (FDepth >= kMaxGridDepth) return false;
  for (const TBox& B : LayoutOf(AContainer, AContent))
    if (B.Block == AItem) {
      W = B.W;
      H = B.H;
      X = B.X;
      Y = B.Y;
      return true;
    }
  return false;
}
