// The annotation operations on an application document: one undo step each, a wrong page
// refused before the step opens, the callout box, the fixed caret height, the author, and the
// point simplification of the polygon tools.
#include "app/commands/FolvaneApp.Annotate.h"

#include "pdf/annot/Folvane.Annotations.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Annotate : public testing::Test {
protected:
  void SetUp() override
  {
    Doc.NewEmpty();
    // Starts from an unmodified state, so that a later look at Modified() tells about the tested
    // operation and not about the set-up.
    Doc.SetModified(false);
  }
  // Reads page 0 afresh at each call, so a check sees the document as it is now and not an earlier
  // list.
  std::vector<TpdfAnnotation> Annots() { return PdfReadAnnotations(*Doc.Pdf(), 0); }

  TfvDocument Doc;
};

TEST_F(Annotate, EachOperationIsOneUndoStep)
{
  const TfvAnnotStyle style = TfvAnnotStyle::Default();
  const int32_t note = FvAddNote(Doc, 0, TpdfPoint{100, 700}, "Hallo", style);
  FvAddShape(Doc, 0, TpdfRect::Create(100, 100, 200, 200), true, style);
  EXPECT_EQ(Doc.UndoCount(), 2);
  ASSERT_EQ(Annots().size(), 2u);
  EXPECT_EQ(Annots()[0].Num, note);
  EXPECT_EQ(Annots()[0].Author, FvDefaultAuthor());
  EXPECT_EQ(Annots()[1].Subtype, "Circle");
  // Two steps back must remove both annotations, and one step forward must bring back a single
  // one: neither operation may hide a second step or share one with the other.
  Doc.Undo();
  Doc.Undo();
  EXPECT_TRUE(Annots().empty());
  Doc.Redo();
  EXPECT_EQ(Annots().size(), 1u);
}

TEST_F(Annotate, AWrongPageIsRefusedWithoutAnUndoStep)
{
  try {
    FvAddNote(Doc, 1, TpdfPoint{100, 700}, "x", TfvAnnotStyle::Default());
    FAIL() << "no error";
  } catch (const Exception& e) {
    // Page numbers are zero-based in calls and one-based in messages: index 1 is reported as page
    // 2 of a document that has one page.
    EXPECT_EQ(e.Message(), "Seite 2 gibt es nicht (1 Seiten).");
  }
  EXPECT_THROW(FvMoveAnnotation(Doc, -1, 5, 1, 1), Exception);
  // Both refusals must come before a step is opened; an empty step would already show in the
  // count.
  EXPECT_EQ(Doc.UndoCount(), 0);
  EXPECT_FALSE(Doc.Modified());
}

TEST_F(Annotate, EditingAddressesTheAnnotationByNumber)
{
  const int32_t num = FvAddShape(Doc, 0, TpdfRect::Create(100, 100, 200, 200), false, TfvAnnotStyle::Default());
  FvMoveAnnotation(Doc, 0, num, 10, 20);
  // Left moves from 100 to 110; the 0.75 and the tolerance of 1 leave room for the border, so
  // 108.25 to 110.25 passes.
  EXPECT_NEAR(Annots()[0].Rect.Left, 110 - 0.75, 1.0);
  FvResizeAnnotation(Doc, 0, num, TpdfRect::Create(50, 50, 300, 80));
  EXPECT_NEAR(Annots()[0].Rect.Right, 300, 1.0);
  FvSetAnnotationText(Doc, 0, num, "Neu");
  EXPECT_EQ(Annots()[0].Contents, "Neu");
  FvAddReply(Doc, 0, num, "Antwort");
  FvSetReviewState(Doc, 0, num, rsAccepted);
  // The shape, the reply and the review state: the last two are stored as annotations of their
  // own.
  EXPECT_EQ(Annots().size(), 3u);
  FvDeleteAnnotation(Doc, 0, 9999);  // not on the page: nothing goes
  EXPECT_EQ(Annots().size(), 3u);
  FvDeleteAnnotation(Doc, 0, num);
  // Pins that the shape itself is gone; what becomes of its reply and state is left open here.
  for (const TpdfAnnotation& a : Annots()) EXPECT_NE(a.Num, num);
}

TEST_F(Annotate, CaretIsTwelvePointsHighWhateverTheFontSize)
{
  TfvAnnotStyle style;
  // A height that followed the font size would come to 22.5 instead of the expected 9.
  style.FontSize = 30;
  FvAddCaret(Doc, 0, TpdfPoint{100, 100}, "", style);
  const TpdfRect r = Annots()[0].Rect;
  EXPECT_NEAR(r.Top - r.Bottom, 12 * 0.75, 1e-6);  // the caret spans a quarter below to half above
}

struct TCalloutCase {
  const char* Name;
  double AnchorX;
  double Left;
  double Right;
};
class AnnotateCallout : public testing::TestWithParam<TCalloutCase> {};

// The text point is (200, 300) in all rows. The box is 160 wide and 40 high, centred on that
// point's height, which gives 280 to 320.
TEST_P(AnnotateCallout, BoxLiesAwayFromTheAnchor)
{
  const TpdfRect r = FvCalloutTextRect(TpdfPoint{GetParam().AnchorX, 50}, TpdfPoint{200, 300});
  EXPECT_DOUBLE_EQ(r.Left, GetParam().Left);
  EXPECT_DOUBLE_EQ(r.Right, GetParam().Right);
  EXPECT_DOUBLE_EQ(r.Bottom, 280);
  EXPECT_DOUBLE_EQ(r.Top, 320);
}

// With the anchor at 100 the box runs right from 200 to 360, with the anchor at 300 it runs left
// from 200 to 40. An anchor at the same X counts as lying left.
INSTANTIATE_TEST_SUITE_P(Annotate, AnnotateCallout,
                         testing::Values(TCalloutCase{"AnchorLeft", 100, 200, 360},
                                         TCalloutCase{"AnchorRight", 300, 40, 200},
                                         TCalloutCase{"SameX", 200, 200, 360}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct TSimplifyCase {
  const char* Name;
  std::vector<TpdfPoint> Points;
  double Tolerance;
  std::vector<TpdfPoint> Expected;
};
class AnnotateSimplify : public testing::TestWithParam<TSimplifyCase> {};

TEST_P(AnnotateSimplify, KeepsTheEndsAndPointsBeyondTheTolerance)
{
  const std::vector<TpdfPoint> out = FvSimplifyPoints(GetParam().Points, GetParam().Tolerance);
  ASSERT_EQ(out.size(), GetParam().Expected.size());
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_DOUBLE_EQ(out[i].X, GetParam().Expected[i].X) << i;
    EXPECT_DOUBLE_EQ(out[i].Y, GetParam().Expected[i].Y) << i;
  }
}

// In PeakBeyondTolerance the peak is 10 away from the chord between the ends and stays. The points
// beside it are then measured against the new chords: (5,1) is 4/√2, about 2.83, from the line to
// (10,10), which is within 3, so it goes. CollinearAtZero shows that a distance equal to the
// tolerance does not keep a point.
INSTANTIATE_TEST_SUITE_P(
    Annotate, AnnotateSimplify,
    testing::Values(
        TSimplifyCase{"TwoPoints", {{0, 0}, {5, 5}}, 3, {{0, 0}, {5, 5}}},
        TSimplifyCase{"CollinearAtZero", {{0, 0}, {1, 1}, {2, 2}}, 0, {{0, 0}, {2, 2}}},
        TSimplifyCase{"PeakBeyondTolerance", {{0, 0}, {5, 1}, {10, 10}, {15, 1}, {20, 0}}, 3,
                      {{0, 0}, {10, 10}, {20, 0}}},
        TSimplifyCase{"PeakWithinTolerance", {{0, 0}, {10, 2}, {20, 0}}, 3, {{0, 0}, {20, 0}}},
        // A closed stroke: distances are taken from the first point.
        TSimplifyCase{"Closed", {{0, 0}, {1, 0.5}, {10, 10}, {0, 0}}, 3, {{0, 0}, {10, 10}, {0, 0}}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(AnnotateSimplifyLong, ALongZigzagKeepsItsTeethWithoutADeepCallStack)
{
  // Each split leaves one tooth on one side: recursion would go as deep as the stroke is long.
  std::vector<TpdfPoint> points;
  // Teeth are 10 high against a tolerance of 3, and the last index, 19999, is odd, so the stroke
  // ends on a tooth.
  for (int i = 0; i < 20000; ++i) points.push_back(TpdfPoint{double(i), (i % 2) ? 10.0 : 0.0});
  const std::vector<TpdfPoint> out = FvSimplifyPoints(points, 3);
  EXPECT_GT(out.size(), points.size() - 10);  // the chord may pass within tolerance of a tooth or two
  EXPECT_DOUBLE_EQ(out.front().X, 0);
  EXPECT_DOUBLE_EQ(out.back().X, 19999);
}

}  // namespace
