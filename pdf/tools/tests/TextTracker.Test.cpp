// The text state tracker the glyph-level rewriters share: state saved with q/Q, matrices moved
// by the positioning operators, parameters read before they were set, and glyph advances.

#include "pdf/tools/Folvane.TextTracker.h"

#include "pdf/text/Folvane.Content.h"

#include <gtest/gtest.h>

namespace {

// Runs a content stream through a fresh tracker, operator by operator, and hands the tracker back,
// so that each test compares the state, matrices and read flags left at the end with values worked
// out by hand.
TpdfTextTracker Track(const QByteArray& AContent) {
  TpdfTextTracker t(TpdfTextState(), nullptr);
  TpdfContentParser p(AContent);
  while (p.Next()) t.Apply(p);
  return t;
}

TEST(PdfTextTrackerTest, SavesStateButNotTheTextMatrices) {
  const TpdfTextTracker t = Track("q 2 0 0 2 5 5 cm 3 Tc 50 Tz BT 12 TL 10 20 Td T* Q");
  EXPECT_EQ(t.S.CTM.A, 1);
  EXPECT_EQ(t.S.CharSpace, 0);
  EXPECT_EQ(t.S.Scale, 1);
  EXPECT_EQ(t.S.SetFields, 0);
  // The text matrix outlives Q: Td put it at 10, 20 and T* took the leading of 12 off F, leaving
  // 8.
  EXPECT_EQ(t.Tm.E, 10);
  EXPECT_EQ(t.Tm.F, 8);
  EXPECT_EQ(t.Depth(), 0);
}

TEST(PdfTextTrackerTest, LeadingReadBeforeItIsSet) {
  EXPECT_EQ(Track("BT T* ET").Reads, tfLeading);
  EXPECT_EQ(Track("BT 5 TL T* ET").Reads, 0);
  // TD stores the negated y operand as the leading, here 7, so the quote operator finds it already
  // set.
  EXPECT_EQ(Track("BT 0 -7 TD (a) ' ET").Reads, 0);
  const TpdfTextTracker quote = Track("BT 9 TL 1 2 (a) \" ET");
  EXPECT_EQ(quote.S.WordSpace, 1);
  EXPECT_EQ(quote.S.CharSpace, 2);
  EXPECT_EQ(quote.Tm.F, -9);
}

TEST(PdfTextTrackerTest, GlyphAdvanceAndTJNumbers) {
  TpdfTextTracker t = Track("BT /F1 10 Tf 1 Tc 2 Tw 50 Tz 3 Ts 100 200 Td");
  EXPECT_EQ(t.S.FontRes, QStringLiteral("F1"));
  EXPECT_EQ(t.S.Font, nullptr);  // no lookup given
  const TpdfMatrix g = t.GlyphMatrix();
  EXPECT_EQ(g.A, 5);
  EXPECT_EQ(g.D, 10);
  EXPECT_EQ(g.E, 100);
  EXPECT_EQ(g.F, 203);
  // Width 500 at size 10 gives 5; the spacings 1 and 2 are added before the 50% scale, so the move
  // is 4.
  EXPECT_EQ(t.Advance(500, true), (5 + 1 + 2) * 0.5);
  EXPECT_EQ(t.Tm.E, 104);
  t.Adjust(-200);
  EXPECT_EQ(t.Tm.E, 105);
}

TEST(PdfTextTrackerTest, UnbalancedRestoreAndOutOfRangeModeAreHarmless) {
  const TpdfTextTracker t = Track("Q Q 9 Tr");
  EXPECT_EQ(t.S.Mode, 7);
  EXPECT_EQ(t.Depth(), 0);
}

}  // namespace
