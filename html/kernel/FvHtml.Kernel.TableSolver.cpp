/*
 * Turns per-column constraints into pixel widths, stretching columns to fill the available width
 * or squeezing them into it as far as their floors allow. The DistributeSpan functions raise
 * fields of the constraints in place, so they have to run before SolveTableColumnWidths reads
 * them. The solver normalises a private copy, builds six width lists in which each starts from an
 * earlier one, and picks the pair whose sums enclose the available width. Its result then passes
 * through repair steps that restore minimums and take back any overflow. Nothing is kept between
 * calls: all state travels in the arguments.
 */
#include "html/kernel/FvHtml.Kernel.TableSolver.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace {

// In px. The least an ordinary column is guessed at or squeezed to; ColumnShrinkFloor can go lower
// for phantom columns, narrow stated widths or a LayoutMinWidthFloor.
constexpr float kDefaultFloor = 24;

using TConstraints = THtmlColumnConstraints;
using TWidths = THtmlColumnWidths;

// Added up in double so that many small float widths don't lose precision. Negative widths count
// here, unlike in SumPositiveWidths.
float Sum(const TWidths& AWidths)
{
  double s = 0;
  for (float w : AWidths) s += w;
  return float(s);
}

// Ga -> Gb at the point where the sum reaches A.
TWidths Interpolate(const TWidths& AFrom, const TWidths& ATo, float AFromSum, float AToSum, float AAvailable)
{
  // From a sum of 200 to one of 300 with 250 available, t is 0.5. The divisor is at least 1, so
  // equal sums don't divide by zero; sums less than 1 px apart stop slightly short of the target.
  const float t = float((double(AAvailable) - AFromSum) / std::max(1.0, double(AToSum) - AFromSum));
  TWidths out(AFrom.size());
  for (qsizetype i = 0; i < AFrom.size(); ++i) out[i] = AFrom[i] + (ATo[i] - AFrom[i]) * t;
  return out;
}

// Hands the whole excess to the first kind that has a column: automatic, then percent, then
// specified. Fixed columns get some only when none of these exists.
void DistributeExcessWidth(TWidths& AWidths, const TConstraints& AConstraints, float AExcess)
{
  if (AWidths.isEmpty() || AExcess <= 0 || AWidths.size() != AConstraints.size()) return;
  const qsizetype n = AWidths.size();
  for (int kind = 0; kind <= 2; ++kind) {
    int count = 0;
    double total = 0;
    TWidths weights(n, 0);
    for (qsizetype i = 0; i < n; ++i) {
      const THtmlTableColumnConstraint& c = AConstraints[i];
      if (ColumnConstraintKind(c) != kind) continue;
      ++count;
      float w = 1;
      if (kind == 0) {
        // The solver calls this with columns already at their max guess, so d is not above 0 and
        // the content width itself is the weight: contents of 100 and 300 split an excess of 200
        // into 50 and 150.
        const float d = c.MaxContentWidth - AWidths[i];
        w = std::max(1.0f, d <= 0.01f ? c.MaxContentWidth : d);
      } else if (kind == 1) {
        // By the percentages alone, as Chromium does: two equal percentages take equal shares
        // whatever their content.
        w = c.PercentWidth > 0 ? c.PercentWidth : std::max(1.0f, c.IntrinsicPercentWidth * 0.01f);
      } else {
        w = std::max(1.0f, c.SpecifiedWidth * 0.01f);
      }
      weights[i] = w;
      total += w;
    }
    if (count == 0) continue;
    if (total <= 0) total = count;
    for (qsizetype i = 0; i < n; ++i)
      if (ColumnConstraintKind(AConstraints[i]) == kind) AWidths[i] += float(AExcess * weights[i] / total);
    return;
  }
  // Only fixed and phantom columns are left here. The excess is split evenly over the fixed ones,
  // and over the phantoms only if there is nothing else.
  int real = 0;
  for (const THtmlTableColumnConstraint& c : AConstraints)
    if (!c.IsPhantom) ++real;
  for (qsizetype i = 0; i < n; ++i)
    if (real == 0 || !AConstraints[i].IsPhantom) AWidths[i] += AExcess / float(real == 0 ? n : real);
}

// Lifts columns below their minimum and pays for it from those above theirs, in proportion to what
// each has to spare, so the sum stays the same. Widths 10 and 90 with minimums 30 and 40: deficit
// 20, surplus 50, result 30 and 70.
void RestoreMinimumWidths(TWidths& AWidths, const TWidths& AMins)
{
  if (AWidths.size() != AMins.size()) return;
  double deficit = 0, surplus = 0;
  for (qsizetype i = 0; i < AWidths.size(); ++i) {
    if (AWidths[i] < AMins[i]) deficit += AMins[i] - AWidths[i];
    else surplus += AWidths[i] - AMins[i];
  }
  // If the spare width can't cover the deficit, nothing changes, as lifting would widen the table.
  // The 0.01 absorbs rounding.
  if (!(deficit > 0 && deficit <= surplus + 0.01)) return;
  for (qsizetype i = 0; i < AWidths.size(); ++i) {
    if (AWidths[i] < AMins[i]) AWidths[i] = AMins[i];
    else if (surplus > 0) AWidths[i] = std::max(AMins[i], float(AWidths[i] - (AWidths[i] - AMins[i]) * deficit / surplus));
  }
}

// A constraint list of another length can't be matched to the columns by index, so the default
// floor stands in.
float FloorOf(const TConstraints& AConstraints, qsizetype AIndex, qsizetype ACount, float ADefaultFloor)
{
  return AConstraints.size() == ACount ? ColumnShrinkFloor(AConstraints[AIndex], ADefaultFloor) : ADefaultFloor;
}

// Takes the overflow from columns in proportion to how far each stands above its lower bound, and
// stops at that bound even if the sum is still too large. Widths 200 and 100 with bounds 100 and
// 80 and 270 available: 30 too much against a slack of 120 takes a quarter of each gap, giving 175
// and 95.
void ShrinkColumnsToward(TWidths& AWidths, float AAvailable, const TWidths& ALower, const TConstraints& AConstraints,
                         bool ASkipFixed, float ADefaultFloor)
{
  const qsizetype n = AWidths.size();
  if (ALower.size() != n) return;
  const float sum = Sum(AWidths);
  if (sum <= AAvailable) return;
  const bool matching = AConstraints.size() == n;
  TWidths target(n);
  std::vector<bool> eligible(size_t(n), false);
  double slack = 0;
  for (qsizetype i = 0; i < n; ++i) {
    // Capped at the present width, so a column already below the bound is left alone instead of
    // growing in a shrink step.
    target[i] = std::min(AWidths[i], std::max(FloorOf(AConstraints, i, n, ADefaultFloor), ALower[i]));
    eligible[size_t(i)] = target[i] < AWidths[i] && !(ASkipFixed && matching && AConstraints[i].HasFixedWidth);
    if (eligible[size_t(i)]) slack += AWidths[i] - target[i];
  }
  if (slack <= 0) return;
  for (qsizetype i = 0; i < n; ++i)
    if (eligible[size_t(i)])
      AWidths[i] = std::max(target[i], float(AWidths[i] - (AWidths[i] - target[i]) * (double(sum) - AAvailable) / slack));
}

// Last resort that may go below the minimum guess, down to the shrink floors. The first pass
// spares fixed columns; the second includes them if the first did not free enough.
void FitColumnWidths(TWidths& AWidths, float AAvailable, float ADefaultFloor, const TConstraints& AConstraints)
{
  const qsizetype n = AWidths.size();
  if (n == 0 || Sum(AWidths) <= AAvailable) return;
  const bool matching = AConstraints.size() == n;
  for (int pass = 0; pass < 2; ++pass) {
    const float sum = Sum(AWidths);
    if (sum <= AAvailable) return;
    double slack = 0;
    for (qsizetype i = 0; i < n; ++i) {
      if (pass == 0 && matching && AConstraints[i].HasFixedWidth) continue;
      const float floor = FloorOf(AConstraints, i, n, ADefaultFloor);
      if (AWidths[i] > floor) slack += AWidths[i] - floor;
    }
    // Not a return: when only fixed columns have room, the first pass finds no slack and the
    // second must still run.
    if (slack <= 0) continue;
    for (qsizetype i = 0; i < n; ++i) {
      if (pass == 0 && matching && AConstraints[i].HasFixedWidth) continue;
      const float floor = FloorOf(AConstraints, i, n, ADefaultFloor);
      if (AWidths[i] > floor)
        AWidths[i] = std::max(floor, float(AWidths[i] - (AWidths[i] - floor) * (double(sum) - AAvailable) / slack));
    }
  }
  // Scaling is still bounded by the floors, so the result can stay wider than asked: three
  // automatic columns at 24 with 60 available remain at 72 in all.
  const float sum = Sum(AWidths);
  if (sum > AAvailable && sum > 0)
    for (qsizetype i = 0; i < n; ++i)
      AWidths[i] = std::max(FloorOf(AConstraints, i, n, ADefaultFloor), AWidths[i] * AAvailable / sum);
}

// Pulls a percent guess that is too wide back toward the minimum guess so that it just fills the
// available width. Minimums 50 and 50, percent widths 250 and 150, 250 available: room 300, t 0.5,
// result 150 and 100. Does nothing when the minimums alone already reach the width or the percent
// guess fits.
void FitPercentGuess(const TConstraints& AConstraints, const TWidths& AMinGuess, TWidths& APercentGuess, float AAvailable)
{
  const float sMin = Sum(AMinGuess), sPct = Sum(APercentGuess);
  if (!(AAvailable < sPct && sMin < sPct && sMin < AAvailable)) return;
  double room = 0;
  // Fixed columns neither give nor count as room; what is gained must come from the others.
  for (qsizetype i = 0; i < AConstraints.size(); ++i)
    if (!AConstraints[i].HasFixedWidth) room += std::max(0.0f, APercentGuess[i] - AMinGuess[i]);
  if (room <= 0) return;
  const float t = float(std::clamp((double(AAvailable) - sMin) / room, 0.0, 1.0));
  for (qsizetype i = 0; i < AConstraints.size(); ++i)
    if (!AConstraints[i].HasFixedWidth)
      APercentGuess[i] = AMinGuess[i] + std::max(0.0f, APercentGuess[i] - AMinGuess[i]) * t;
}

// The covered range of a span, or false when there is nothing to cover.
bool SpanRange(const TConstraints& AConstraints, int32_t AStart, int32_t ASpan, qsizetype& AFirst, qsizetype& ALast)
{
  const qsizetype n = AConstraints.size();
  if (n == 0) return false;
  // A start past the end lands on the last column, a span below 1 counts as 1, and a span running
  // over the end is cut off. The indexes are therefore valid whenever true is returned.
  AFirst = std::clamp<qsizetype>(AStart, 0, n - 1);
  ALast = std::min<qsizetype>(n - 1, AFirst + std::max(1, ASpan) - 1);
  return true;
}

// The first tier a spread tries. Minimum and max-content widths start with automatic columns
// alone. As each pass also admits the lower tiers, a percent spread starts with automatic and
// percent columns together, a specified one with all but the fixed.
int SpanTierStart(int ATier) { return ATier == 1 ? 1 : ATier == 2 ? 2 : 0; }

}  // namespace

// The order of the tests decides for columns with several widths: phantom beats fixed, and fixed
// beats the rest. Percent and specified widths count only on seeded columns.
int ColumnConstraintKind(const THtmlTableColumnConstraint& AColumn)
{
  if (AColumn.IsPhantom) return -1;
  if (AColumn.HasFixedWidth) return 3;
  // Percent is tested before specified, the reverse of ColumnSpanTier: a seeded column with both
  // is kind 1 here but tier 2 there.
  if (AColumn.Seeded && (AColumn.PercentWidth > 0 || AColumn.IntrinsicPercentWidth > 0)) return 1;
  if (AColumn.Seeded && AColumn.SpecifiedWidth > 0) return 2;
  return 0;
}

// The width that squeezing must not go below. It is a floor, not the stated width: with a default
// of 24, a fixed column of 200 can still be squeezed to 24, while one of 10 has a floor of 10.
float ColumnShrinkFloor(const THtmlTableColumnConstraint& AColumn, float ADefaultFloor)
{
  if (AColumn.IsPhantom) return 0;
  float floor = ADefaultFloor;
  if (AColumn.LayoutMinWidthFloor > 0 && AColumn.LayoutMinWidthFloor < floor) floor = AColumn.LayoutMinWidthFloor;
  if (AColumn.HasFixedWidth && AColumn.FixedWidth > 0) return std::min(floor, std::max(1.0f, AColumn.FixedWidth));
  if (AColumn.Seeded && AColumn.SpecifiedWidth > 0 && AColumn.SpecifiedWidth < floor) return std::max(1.0f, AColumn.SpecifiedWidth);
  return floor;
}

// The part of the gap up to the max-content width that a column covers in one growth step: the
// partial growth step when ATowardMax is false, the near-max step when true. Automatic columns
// cover the most; columns with a stated width hardly move, so extra room reaches the automatic
// ones first.
float ColumnGrowthWeight(const THtmlTableColumnConstraint& AColumn, bool ATowardMax)
{
  if (AColumn.IsPhantom) return 0;
  if (AColumn.HasFixedWidth) return ATowardMax ? 1.0f : 0.0f;
  // Ahead of the width tests, so hints on an unseeded column don't hold back its growth.
  if (!AColumn.Seeded) return ATowardMax ? 1.0f : 0.68f;
  if (AColumn.SpecifiedWidth > 0 && AColumn.PercentWidth > 0) return ATowardMax ? 0.12f : 0.22f;
  if (AColumn.SpecifiedWidth > 0) return ATowardMax ? 0.08f : 0.0f;
  if (AColumn.PercentWidth > 0 || AColumn.IntrinsicPercentWidth > 0) return ATowardMax ? 0.15f : 0.26f;
  return ATowardMax ? 1.0f : 0.68f;
}

// The solver compares these sums to choose its bracket; a negative width counts as 0 and can't
// hide the width of other columns.
float SumPositiveWidths(const THtmlColumnWidths& AWidths)
{
  double s = 0;
  for (float w : AWidths) s += std::max(0.0f, w);
  return float(s);
}

// Percentages of 60, 50 and 20 become 60, 40 and 0. Fixed columns keep theirs and are not counted.
// A sum of 100 or less changes nothing.
void NormalizeColumnPercents(THtmlColumnConstraints& AConstraints, float AAvailableWidth)
{
  double sum = 0;
  for (const THtmlTableColumnConstraint& c : AConstraints)
    if (!c.HasFixedWidth && c.PercentWidth > 0) sum += c.PercentWidth;
  if (!(sum > 100)) return;
  // In column order each keeps what is left of 100, as in browsers: the later ones starve.
  double left = 100;
  for (THtmlTableColumnConstraint& c : AConstraints) {
    if (c.HasFixedWidth || !(c.PercentWidth > 0)) continue;
    c.PercentWidth = float(std::min<double>(c.PercentWidth, left));
    left -= c.PercentWidth;
    // The px width has to follow the reduced percentage, or the percent guess would still use the
    // old one. A starved column falls back to its MinWidth.
    if (AAvailableWidth > 0) c.IntrinsicPercentWidth = std::max(c.MinWidth, AAvailableWidth * c.PercentWidth / 100);
  }
}

// Each guess takes the one before as its lower bound, so no column narrows from minimum to percent
// to specified to max. The solver's interpolation relies on this order.
void BuildColumnSizingGuesses(const THtmlColumnConstraints& AConstraints, float AAvailableWidth, bool ALayoutFixed,
                              THtmlColumnWidths& AMinGuess, THtmlColumnWidths& APercentGuess,
                              THtmlColumnWidths& ASpecifiedGuess, THtmlColumnWidths& AMaxGuess)
{
  const qsizetype n = AConstraints.size();
  AMinGuess.resize(n);
  APercentGuess.resize(n);
  ASpecifiedGuess.resize(n);
  AMaxGuess.resize(n);
  for (qsizetype i = 0; i < n; ++i) {
    const THtmlTableColumnConstraint& c = AConstraints[i];
    // A fixed column starts from its FixedWidth, not its content minimum. An automatic column with
    // a minimum of 10 is guessed at 24, or at 10 if its LayoutMinWidthFloor is 5.
    AMinGuess[i] = std::max(ColumnShrinkFloor(c, kDefaultFloor), c.HasFixedWidth ? c.FixedWidth : c.MinWidth);
    APercentGuess[i] = std::max(AMinGuess[i], c.IntrinsicPercentWidth);
    if (c.PercentWidth > 0) APercentGuess[i] = std::max(APercentGuess[i], AAvailableWidth * c.PercentWidth / 100);
  }
  // Must come before the next loop, which builds the specified and max guesses on the fitted
  // percent widths. In fixed layout percentages keep their full share here, and the solver fits
  // the result afterwards.
  if (!ALayoutFixed) FitPercentGuess(AConstraints, AMinGuess, APercentGuess, AAvailableWidth);
  for (qsizetype i = 0; i < n; ++i) {
    ASpecifiedGuess[i] = std::max(APercentGuess[i], AConstraints[i].SpecifiedWidth);
    AMaxGuess[i] = std::max(ASpecifiedGuess[i], AConstraints[i].MaxContentWidth);
  }
}

// The width each column would like, starting from ABase if its length matches and from the minimum
// otherwise.
void BuildPreferredGuess(const THtmlColumnConstraints& AConstraints, const THtmlColumnWidths& ABase,
                         THtmlColumnWidths& APreferred)
{
  const qsizetype n = AConstraints.size();
  APreferred.resize(n);
  for (qsizetype i = 0; i < n; ++i) {
    const THtmlTableColumnConstraint& c = AConstraints[i];
    float w = ABase.size() == n ? ABase[i] : std::max(kDefaultFloor, c.HasFixedWidth ? c.FixedWidth : c.MinWidth);
    w = std::max(w, c.IntrinsicPercentWidth);
    w = std::max(w, c.SpecifiedWidth);
    // Content width counts only where no percent or specified width speaks for the column: base
    // 50, specified 120 and content 300 give 120, and without the specified width 300.
    if (c.SpecifiedWidth <= 0 && c.IntrinsicPercentWidth <= 0) w = std::max(w, c.MaxContentWidth);
    APreferred[i] = w;
  }
}

// Moves each column part of the way from the widest guess supplied toward its content width. A
// guess of the wrong length, such as an empty one, is passed over for the next narrower.
void BuildPartialGrowthGuess(const THtmlColumnConstraints& AConstraints, const THtmlColumnWidths& AMinGuess,
                             const THtmlColumnWidths& APercentGuess, const THtmlColumnWidths& ASpecifiedGuess,
                             THtmlColumnWidths& AGrowth)
{
  const qsizetype n = AConstraints.size();
  AGrowth.resize(n);
  for (qsizetype i = 0; i < n; ++i) {
    const THtmlTableColumnConstraint& c = AConstraints[i];
    const float base = ASpecifiedGuess.size() == n ? ASpecifiedGuess[i]
                       : APercentGuess.size() == n ? APercentGuess[i]
                       : AMinGuess.size() == n     ? AMinGuess[i]
                                                   : std::max(kDefaultFloor, c.MinWidth);
    const float mx = std::max(base, c.MaxContentWidth);
    // An unseeded automatic column with base 100 and content 300 gets 100 + 200 * 0.68 = 236. A
    // weight of 0 leaves the column at its base.
    AGrowth[i] = c.HasFixedWidth ? std::max(base, c.FixedWidth)
                                 : std::max(base, std::min(mx, base + (mx - base) * ColumnGrowthWeight(c, false)));
  }
}

// Continues from the partial growth toward the max guess. Automatic columns arrive there, as their
// weight is 1; a seeded column with only a specified width, grown to 120 with a max of 220, moves
// on to just 128.
void BuildNearMaxGuess(const THtmlColumnConstraints& AConstraints, const THtmlColumnWidths& AGrowth,
                       const THtmlColumnWidths& AMaxGuess, THtmlColumnWidths& ANearMax)
{
  const qsizetype n = AConstraints.size();
  ANearMax.resize(n);
  for (qsizetype i = 0; i < n; ++i) {
    const THtmlTableColumnConstraint& c = AConstraints[i];
    const float base = AGrowth.size() == n ? AGrowth[i] : std::max(kDefaultFloor, c.MinWidth);
    // Without a usable max guess there is nothing to grow toward.
    if (AMaxGuess.size() != n) {
      ANearMax[i] = base;
    } else if (c.HasFixedWidth) {
      ANearMax[i] = std::max(base, AMaxGuess[i]);
    } else {
      ANearMax[i] = std::max(base, std::min(AMaxGuess[i], base + std::max(0.0f, AMaxGuess[i] - base) * ColumnGrowthWeight(c, true)));
    }
  }
}

// Each automatic result is either an interpolation between two neighbouring guesses, a guess
// itself, or the max guess plus excess. The clean-up at the end can still change it.
THtmlColumnWidths SolveTableColumnWidths(const THtmlColumnConstraints& AConstraints, float AAvailableWidth, bool ALayoutFixed)
{
  const qsizetype n = AConstraints.size();
  if (n == 0) return {};
  const float a = AAvailableWidth;
  // A copy, since normalising rewrites percentages and the caller's constraints are const.
  TConstraints c = AConstraints;
  if (!ALayoutFixed) NormalizeColumnPercents(c, a);
  TWidths g0, g1, g2, g3, g4, g5;
  // The order matters: partial growth starts from the specified guess, and near max needs both
  // partial growth and the max guess g5.
  BuildColumnSizingGuesses(c, a, ALayoutFixed, g0, g1, g2, g5);
  BuildPartialGrowthGuess(c, g0, g1, g2, g3);
  BuildNearMaxGuess(c, g3, g5, g4);
  // A percentage column does not grow toward its content's width: room left once every column
  // has its guess goes to the auto columns first, and to percentage columns only by their
  // percentages (Chromium gives two 33% columns of a full-width table the same width).
  if (!ALayoutFixed)
    for (qsizetype i = 0; i < n; ++i)
      if (ColumnConstraintKind(c[i]) == 1 && c[i].PercentWidth > 0) g3[i] = g4[i] = g5[i] = g2[i];
  // Summed only after the percent columns were held back above; earlier sums would choose a
  // bracket that no longer matches the guesses.
  const float s0 = SumPositiveWidths(g0), s1 = SumPositiveWidths(g1), s2 = SumPositiveWidths(g2),
              s3 = SumPositiveWidths(g3), s4 = SumPositiveWidths(g4), s5 = SumPositiveWidths(g5);
  TWidths result;
  if (ALayoutFixed) {
    // With 600 available, a fixed column of 200 and two automatic ones at 24, the sum is 248; each
    // automatic column takes half of the missing 352 and ends at 200.
    result = g2;
    int flexible = 0;
    for (const THtmlTableColumnConstraint& col : c)
      if (!col.HasFixedWidth && col.PercentWidth <= 0) ++flexible;
    // The free width is added to the columns without a width, so that the columns fill the
    // table; raising each to the free width alone would leave their own widths unfilled, and
    // sharing it with percentage columns, which take none, would leave their shares unfilled.
    const float sum = Sum(result);
    if (sum < a && flexible >= 1)
      for (qsizetype i = 0; i < n; ++i)
        if (!c[i].HasFixedWidth && c[i].PercentWidth <= 0) result[i] += (a - sum) / float(flexible);
    FitColumnWidths(result, a, kDefaultFloor, c);
    return result;
  }
  // Tried from narrow to wide, so a branch is reached only when the earlier sums fell short. With
  // sums of 100, 100 and 250 and 200 available, the result lies two thirds of the way from the
  // percent to the specified guess.
  if (s0 >= a) {
    result = g0;
  } else if (s1 > s0 && s1 >= a) {
    result = Interpolate(g0, g1, s0, s1, a);
  } else if (s2 > s1 && s2 >= a) {
    // True when every column has a seeded specified width and none a percentage.
    bool allSpecified = true;
    for (const THtmlTableColumnConstraint& col : c)
      if (!(col.Seeded && col.SpecifiedWidth > 0) || col.PercentWidth > 0) allSpecified = false;
    if (allSpecified && s0 > 0 && s0 < a) {
      // Blends the minimum and the specified widths, each first scaled to the available width, so
      // the sum is still that width. Minimums 24 and 24, specified 300 and 100, 100 available: u
      // is 0.5 and the columns get 62.5 and 37.5. The nearer the specified sum is to the available
      // width, the more their proportions count.
      const double u = std::sqrt(std::clamp(double(a) / s2, 0.0, 1.0));
      result.resize(n);
      for (qsizetype i = 0; i < n; ++i) result[i] = float(g0[i] * (double(a) / s0) * (1 - u) + g2[i] * (double(a) / s2) * u);
    } else {
      result = Interpolate(g1, g2, s1, s2, a);
    }
  } else if (s3 > s2 && s3 >= a) {
    result = Interpolate(g2, g3, s2, s3, a);
  } else if (s4 > s3 && s4 >= a) {
    result = Interpolate(g3, g4, s3, s4, a);
  } else if (s5 > s4 && s5 >= a) {
    result = Interpolate(g4, g5, s4, s5, a);
  } else {
    // Even the max guesses leave room, so the rest is handed out by column kind.
    result = g5;
    const float sum = Sum(result);
    if (sum < a) DistributeExcessWidth(result, c, a - sum);
  }
  // The blend above can push a column under its minimum. Minimums 100 and 30, specified 100 and
  // 1000, 140 available: it gives about 74 and 66, and this step makes them 100 and 40.
  RestoreMinimumWidths(result, g0);
  // These act only on an overflow. Width above the specified guess goes first, then above the
  // percent guess, then above the minimum, where fixed columns join in. Only FitColumnWidths
  // afterwards may cut into the minimum guess.
  ShrinkColumnsToward(result, a, g2, c, true, kDefaultFloor);
  ShrinkColumnsToward(result, a, g1, c, true, kDefaultFloor);
  ShrinkColumnsToward(result, a, g0, c, false, kDefaultFloor);
  FitColumnWidths(result, a, kDefaultFloor, c);
  return result;
}

// Specified is tested before percent. The tier follows from the current fields, so raising a
// column's percent or specified width can move it to a higher tier in the middle of a spread.
int ColumnSpanTier(const THtmlTableColumnConstraint& AColumn)
{
  if (AColumn.HasFixedWidth) return 3;
  if (AColumn.SpecifiedWidth > 0) return 2;
  if (AColumn.PercentWidth > 0 || AColumn.IntrinsicPercentWidth > 0) return 1;
  return 0;
}

// Cumulative: a tier includes the widths of the tiers below, so it is never narrower than they
// are. Minimum 50, specified 120 and content 90 give 50, 50, 120 and 120. FixedWidth is not read.
float ColumnTierWidth(const THtmlTableColumnConstraint& AColumn, int ATier)
{
  float w = AColumn.MinWidth;
  if (ATier >= 1) w = std::max(w, AColumn.IntrinsicPercentWidth);
  if (ATier >= 2) w = std::max(w, AColumn.SpecifiedWidth);
  if (ATier >= 3) w = std::max(w, AColumn.MaxContentWidth);
  return w;
}

// Writes the field of one tier, never lowering it and keeping it at least as wide as the lower
// tiers. Raising tier 3 to 80 on a column with a specified width of 120 stores 120.
void RaiseColumnTierWidth(THtmlTableColumnConstraint& AColumn, int ATier, float AValue)
{
  switch (std::clamp(ATier, 0, 3)) {
    case 0: AColumn.MinWidth = std::max(AColumn.MinWidth, AValue); break;
    case 1: AColumn.IntrinsicPercentWidth = std::max(AColumn.IntrinsicPercentWidth, std::max(AColumn.MinWidth, AValue)); break;
    case 2:
      AColumn.SpecifiedWidth =
          std::max(AColumn.SpecifiedWidth, std::max({AColumn.MinWidth, AColumn.IntrinsicPercentWidth, AValue}));
      break;
    default:
      AColumn.MaxContentWidth = std::max(
          AColumn.MaxContentWidth, std::max({AColumn.MinWidth, AColumn.IntrinsicPercentWidth, AColumn.SpecifiedWidth, AValue}));
  }
}

// AWidth is the total the span must reach, not an addition; a span already that wide is left as it
// is. The first tier with a column in the span normally absorbs all that is missing.
void DistributeSpanWidth(THtmlColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan, float AWidth, int ATier)
{
  qsizetype first = 0, last = 0;
  if (!(AWidth > 0) || !SpanRange(AConstraints, AStartColumn, ASpan, first, last)) return;
  const qsizetype count = last - first + 1;
  if (count == 1) {
    // Most cells span one column: the steps below on that one value, in the same order.
    THtmlTableColumnConstraint& c = AConstraints[first];
    double current = ColumnTierWidth(c, ATier);
    const int own = ColumnSpanTier(c);
    // A column of a higher tier counts with its own wider width. A minimum of 100 asked of a
    // column with a specified width of 150 therefore leaves MinWidth untouched.
    if (own > ATier) current = std::max<double>(current, ColumnTierWidth(c, std::min(own, 3)));
    double remaining = AWidth - current;
    for (int t = SpanTierStart(ATier); t <= 3 && remaining > 0; ++t) {
      if (ColumnSpanTier(c) > t) continue;
      double w = std::max(0.0, current);
      if (w == 0) w = std::max(0.0f, ColumnTierWidth(c, std::min(ATier + 1, 3)));
      if (w == 0) w = 1;
      // The target is the whole width, as the only column has all the weight. The multiplication
      // and division mirror the general case below, rounding included.
      const double diff = std::max(0.0, AWidth * w / w - current);
      if (diff > 0.01) {
        current += remaining * diff / diff;
        RaiseColumnTierWidth(c, ATier, float(current));
        remaining = AWidth - current;
        if (remaining <= 0) break;
      }
      // A difference of at most 0.01 skips the step above and is added outright.
      current += remaining;
      RaiseColumnTierWidth(c, ATier, float(current));
      remaining = AWidth - current;
    }
    return;
  }
  // On the stack for the usual few columns: every cell of a table is spread here.
  using TDoubles = QVarLengthArray<double, 16>;
  TDoubles current(count);
  const auto sumCurrent = [&] {
    double s = 0;
    for (double v : current) s += v;
    return s;
  };
  for (qsizetype k = 0; k < count; ++k) {
    const THtmlTableColumnConstraint& c = AConstraints[first + k];
    current[size_t(k)] = ColumnTierWidth(c, ATier);
    const int own = ColumnSpanTier(c);
    // Same rule as for a single column: constrained columns count at the width they hold, so only
    // what they really leave uncovered is spread.
    if (own > ATier) current[size_t(k)] = std::max<double>(current[size_t(k)], ColumnTierWidth(c, std::min(own, 3)));
  }
  double remaining = AWidth - sumCurrent();
  for (int t = SpanTierStart(ATier); t <= 3 && remaining > 0; ++t) {
    // Raising a column can change its tier; each pass spreads over the set it started with.
    int m = 0;
    double total = 0;
    TDoubles weight(count);
    // QVarLengthArray leaves numbers uninitialised when built with a size, and the entries of
    // columns that are not eligible are read later.
    std::fill(weight.begin(), weight.end(), 0.0);
    QVarLengthArray<bool, 16> eligible(count);
    std::fill(eligible.begin(), eligible.end(), false);
    for (qsizetype k = 0; k < count; ++k) {
      const THtmlTableColumnConstraint& c = AConstraints[first + k];
      if (ColumnSpanTier(c) > t) continue;
      eligible[size_t(k)] = true;
      ++m;
      double w = std::max(0.0, current[size_t(k)]);
      // An empty column would weigh nothing and get no share; it weighs by its width at the next
      // tier, or 1 if that is 0 too.
      if (w == 0) w = std::max(0.0f, ColumnTierWidth(c, std::min(ATier + 1, 3)));
      if (w == 0) w = 1;
      weight[size_t(k)] = w;
      total += w;
    }
    if (m == 0) continue;
    double deficit = 0;
    TDoubles diff(count);
    std::fill(diff.begin(), diff.end(), 0.0);
    for (qsizetype k = 0; k < count; ++k) {
      if (!eligible[size_t(k)]) continue;
      // The target is a share of the whole span even if other columns hold part of it, so the
      // differences serve only as proportions of what remains. An automatic column at 50 beside a
      // fixed one at 100, span 250: target 250, difference 200, but it gains the remaining 100 and
      // ends at 150.
      const double target = total > 0 ? AWidth * weight[size_t(k)] / total : double(AWidth) / m;
      diff[size_t(k)] = std::max(0.0, target - current[size_t(k)]);
      deficit += diff[size_t(k)];
    }
    if (deficit > 0.01) {
      for (qsizetype k = 0; k < count; ++k)
        if (diff[size_t(k)] > 0) {
          current[size_t(k)] += remaining * diff[size_t(k)] / deficit;
          RaiseColumnTierWidth(AConstraints[first + k], ATier, float(current[size_t(k)]));
        }
      remaining = AWidth - sumCurrent();
      if (remaining <= 0) break;
    }
    // What the weighted step leaves, such as rounding, is split evenly over the same columns.
    for (qsizetype k = 0; k < count; ++k) {
      if (!eligible[size_t(k)]) continue;
      current[size_t(k)] += remaining / m;
      RaiseColumnTierWidth(AConstraints[first + k], ATier, float(current[size_t(k)]));
    }
    remaining = AWidth - sumCurrent();
  }
}

// Spreads what the span's percentage exceeds the columns' own by, least constrained columns first.
// For 60% over a 20% column and an automatic one, the automatic column takes 40% and the other
// keeps 20%.
void DistributeSpanPercent(THtmlColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan, float APercent,
                           float ATableWidth)
{
  qsizetype first = 0, last = 0;
  if (!(APercent > 0) || !SpanRange(AConstraints, AStartColumn, ASpan, first, last)) return;
  const auto ownSum = [&] {
    double s = 0;
    for (qsizetype k = first; k <= last; ++k) s += std::max(0.0f, AConstraints[k].PercentWidth);
    return s;
  };
  double remaining = APercent - ownSum();
  for (int t = 0; t <= 3 && remaining > 0; ++t) {
    int m = 0;
    double total = 0;
    for (qsizetype k = first; k <= last; ++k)
      if (ColumnSpanTier(AConstraints[k]) <= t) {
        ++m;
        // Has to match the weight computed in the loop below, or the targets would no longer add
        // up to APercent.
        total += std::max(1.0f, ColumnTierWidth(AConstraints[k], std::min(t + 1, 2)));
      }
    if (m == 0) continue;
    // Tiers are read before any percentage changes, so each pass spreads over one fixed set.
    std::vector<bool> eligible(size_t(last - first + 1));
    for (qsizetype k = first; k <= last; ++k) eligible[size_t(k - first)] = ColumnSpanTier(AConstraints[k]) <= t;
    double deficit = 0;
    std::vector<double> diff(size_t(last - first + 1), 0);
    for (qsizetype k = first; k <= last; ++k) {
      const THtmlTableColumnConstraint& c = AConstraints[k];
      if (!eligible[size_t(k - first)]) continue;
      const double w = std::max(1.0f, ColumnTierWidth(c, std::min(t + 1, 2)));
      const double target = total > 0 ? APercent * w / total : double(APercent) / m;
      diff[size_t(k - first)] = std::max(0.0, target - std::max(0.0f, c.PercentWidth));
      deficit += diff[size_t(k - first)];
    }
    if (deficit > 0.01) {
      for (qsizetype k = first; k <= last; ++k)
        if (eligible[size_t(k - first)] && diff[size_t(k - first)] > 0)
          AConstraints[k].PercentWidth += float(remaining * diff[size_t(k - first)] / deficit);
      remaining = APercent - ownSum();
      if (remaining <= 0) break;
    }
    for (qsizetype k = first; k <= last; ++k)
      if (eligible[size_t(k - first)]) AConstraints[k].PercentWidth += float(remaining / m);
    remaining = APercent - ownSum();
  }
  // Runs even if nothing was spread. It brings the px width up to the percentage of the table,
  // never down: 40% of 500 with a minimum of 120 gives 200.
  for (qsizetype k = first; k <= last; ++k) {
    THtmlTableColumnConstraint& c = AConstraints[k];
    if (c.PercentWidth > 0)
      c.IntrinsicPercentWidth = std::max(c.IntrinsicPercentWidth, std::max(c.MinWidth, ATableWidth * c.PercentWidth / 100));
  }
}

// Adds an equal share of the missing width to each column, whatever its content. Outside max mode,
// minimums of 50 and 30 under a width of 200 each gain 60 and become 110 and 90.
void DistributeSpanFixedWidth(THtmlColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan, float AWidth,
                              bool AMaxMode, bool ASetFixed)
{
  qsizetype first = 0, last = 0;
  if (!SpanRange(AConstraints, AStartColumn, ASpan, first, last)) return;
  double sum = 0;
  for (qsizetype k = first; k <= last; ++k)
    sum += AMaxMode ? std::max(AConstraints[k].MinWidth, AConstraints[k].MaxContentWidth) : AConstraints[k].MinWidth;
  if (AWidth - sum <= 0) return;
  const float share = float((AWidth - sum) / double(last - first + 1));
  for (qsizetype k = first; k <= last; ++k) {
    THtmlTableColumnConstraint& c = AConstraints[k];
    if (AMaxMode) c.MaxContentWidth = std::max(c.MaxContentWidth, c.MinWidth + share);
    else c.MinWidth += share;
    // Only a cell covering a single column can make it fixed; a wider span says nothing about any
    // one column.
    if (ASetFixed && first == last) {
      c.FixedWidth = std::max(c.FixedWidth, AWidth);
      c.SpecifiedWidth = std::max(c.SpecifiedWidth, AWidth);
      c.HasFixedWidth = true;
    }
    // Without this mark ColumnConstraintKind and the weight and floor rules ignore a column's
    // specified width.
    c.Seeded = true;
  }
}

// Returns the RowIndex stored in the row, not its position in the list. The whole list is searched
// for a head row first, so one listed after the body still wins.
int32_t ReferenceRowIndex(const THtmlTableModel& AModel)
{
  if (AModel.Rows.isEmpty()) return -1;
  for (const THtmlTableModelRow& r : AModel.Rows)
    if (r.SectionKind == mtsHead) return r.RowIndex;
  for (const THtmlTableModelRow& r : AModel.Rows)
    if (r.SectionKind == mtsBody) return r.RowIndex;
  return AModel.Rows.front().RowIndex;
}

// Between 1 and 96 whatever the model or caller asks, so there is at least one column and a huge
// count can't inflate the solver's lists.
int32_t ResolveTableColumnCount(const THtmlTableModel& AModel, int32_t AMinimumCount)
{
  return std::clamp(std::max(AMinimumCount, AModel.ColumnCount), 1, 96);
}

// On failure the output is set to 0, so a negative or missing width doesn't leave an old value in
// APx.
bool TryGetCellWidthPx(const THtmlLayoutCell& ACell, float& APx)
{
  APx = ACell.WidthPx > 0 ? ACell.WidthPx : 0;
  return APx > 0;
}

// Same contract as TryGetCellWidthPx. The value isn't capped at 100 here; NormalizeColumnPercents
// deals with columns that add up to more.
bool TryGetCellWidthPercent(const THtmlLayoutCell& ACell, float& APercent)
{
  APercent = ACell.WidthPercent > 0 ? ACell.WidthPercent : 0;
  return APercent > 0;
}
