// The page text layout's rectangles, segments, page conversions, rule tests and text.
#include "einvoice/model/ombEInvoice.Layout.h"

#include <gtest/gtest.h>

namespace {

// Checks hand-built layouts: boxes, a line's segments, page conversion, rule probes and text
// reading. Nothing here calls Build, so lines stay in the order they were appended and a test that
// reads by region fills in Words itself. The page owns each line through a unique_ptr, so the raw
// pointer handed back stays good while more lines are added. Boxes are given as left, bottom,
// right, top, with y growing upwards.
TeiTextLine* AddLine(TeiPageLayout& APage, const QString& AText, const TeiRect& R)
{
  auto line = std::make_unique<TeiTextLine>();
  line->Text = AText;
  line->R = R;
  // Taken before the push, so the index equals the line's zero-based position.
  line->Index = int(APage.Lines().size());
  APage.Lines().push_back(std::move(line));
  return APage.Lines().back().get();
}

}  // namespace

TEST(EiRect, CreateOrdersCornersAndUnionSkipsEmpty)
{
  // The corners may come in either order: (10, 20) and (0, 5) become left 0, bottom 5, right 10,
  // top 20.
  const TeiRect r = TeiRect::Create(10, 20, 0, 5);
  EXPECT_EQ(r, (TeiRect{0, 5, 10, 20}));
  const TeiRect line{3, 1, 3, 9};  // Left = Right: empty
  EXPECT_TRUE(line.IsEmpty());
  // A plain min/max would pull the bottom down from 5 to 1, so the empty box must be skipped on
  // either side of the call.
  EXPECT_EQ(line.Union(r), r);
  EXPECT_EQ(r.Union(line), r);
  EXPECT_EQ(r.Union({20, 0, 30, 1}), (TeiRect{0, 0, 30, 20}));
}

TEST(EiRect, TouchingDoesNotIntersectButContainsIsInclusive)
{
  const TeiRect a{0, 0, 10, 10}, b{10, 0, 20, 10};
  EXPECT_FALSE(a.Intersects(b));
  EXPECT_TRUE(a.Intersects({9.5, 9.5, 20, 20}));
  EXPECT_TRUE(a.Contains(10, 0));
  EXPECT_FALSE(a.Contains(10.01, 0));
  EXPECT_DOUBLE_EQ(a.OverlapX({5, 0, 30, 1}), 5);
  // The gap in y would give 10 - 20 = -10; a missing overlap is reported as 0, not as a negative
  // number.
  EXPECT_DOUBLE_EQ(a.OverlapY({0, 20, 1, 30}), 0);
}

TEST(EiTextLine, SegmentsByPositionAndIndex)
{
  TeiTextLine line;
  line.Segments = {{QStringLiteral("Menge"), {0, 0, 40, 10}, 0, 0}, {QStringLiteral("Preis"), {60, 0, 90, 10}, 1, 1}};
  // Both edges belong to a segment, so 40 and 60 hit, while 50 lies in the gap and yields -1.
  EXPECT_EQ(line.SegmentAt(40), 0);
  EXPECT_EQ(line.SegmentAt(50), -1);
  EXPECT_EQ(line.SegmentAt(60), 1);
  EXPECT_EQ(line.NextSegment(0), 1);
  EXPECT_EQ(line.NextSegment(1), -1);
  // The -1 of a failed SegmentAt can be passed straight on: it does not step to segment 0, and
  // SegmentText gives an empty string for it.
  EXPECT_EQ(line.NextSegment(-1), -1);
  EXPECT_EQ(line.SegmentText(-1), QString());
  EXPECT_EQ(line.SegmentText(1), QStringLiteral("Preis"));
}

TEST(EiPageLayout, NormalizeAndBack)
{
  TeiPageLayout page(0, 600, 800);
  const TeiRect r{60, 700, 300, 780};
  // Normalised y is measured from the top of the page: 1 - 780/800 = 0.025 and 1 - 700/800 =
  // 0.125. The page's upper edge therefore lands in Bottom, which keeps Bottom below Top.
  const TeiRect n = page.Normalize(r);
  EXPECT_DOUBLE_EQ(n.Left, 0.1);
  EXPECT_DOUBLE_EQ(n.Right, 0.5);
  EXPECT_DOUBLE_EQ(n.Bottom, 0.025);
  EXPECT_DOUBLE_EQ(n.Top, 0.125);
  const TeiRect back = page.Denormalize(n);
  EXPECT_NEAR(back.Left, 60, 1e-9);
  EXPECT_NEAR(back.Bottom, 700, 1e-9);
  EXPECT_NEAR(back.Right, 300, 1e-9);
  EXPECT_NEAR(back.Top, 780, 1e-9);
  // A page without width cannot be divided by, so the box comes back unchanged.
  EXPECT_EQ(TeiPageLayout(0, 0, 800).Normalize(r), r);
}

struct TRuleCase {
  const char* Name;
  // The flag is true for the flat rules of the table and false for the upright ones.
  TeiRule Rule;
  bool Above, Below, Left, Right;
};

// The text box spans x 100..200, y 500..510; the rules are probes around it.
const TRuleCase kRuleCases[] = {
    {"AboveInsideSlack", {{100, 509, 200, 510}, true}, true, false, false, false},   // centre 509.5
    {"AboveBeyondSlack", {{100, 508, 200, 509}, true}, false, false, false, false},  // centre 508.5
    {"AboveWithinDistance", {{100, 514, 200, 515}, true}, true, false, false, false},
    {"AboveTooNarrow", {{100, 514, 140, 515}, true}, false, false, false, false},
    {"BelowWithinDistance", {{90, 496, 210, 497}, true}, false, true, false, false},
    {"LeftCoveringCentre", {{95, 490, 96, 520}, false}, false, false, true, false},
    {"LeftNotCoveringCentre", {{95, 506, 96, 520}, false}, false, false, false, false},
    {"RightInsideSlack", {{199, 500, 200, 510}, false}, false, false, false, true},
};
class EiPageRuleTest : public testing::TestWithParam<TRuleCase> {};

TEST_P(EiPageRuleTest, FindsRulesOnEachSide)
{
  TeiPageLayout page(0, 600, 800);
  // One rule per case, put to all four sides, so a rule claimed by a wrong side fails too.
  page.Rules = {GetParam().Rule};
  const TeiRect r{100, 500, 200, 510};
  // Distance runs from the box edge to the rule's centre: 514.5 is 4.5 above the top 510, within
  // 6. A centre slightly inside the box still counts, 0.5 deep but not 1.5. A flat rule covering
  // 40 of the 100 width is too short, and an upright one must cross the middle height 505.
  EXPECT_EQ(page.RuleAbove(r, 6), GetParam().Above);
  EXPECT_EQ(page.RuleBelow(r, 6), GetParam().Below);
  EXPECT_EQ(page.RuleLeft(r, 6), GetParam().Left);
  EXPECT_EQ(page.RuleRight(r, 6), GetParam().Right);
}

INSTANTIATE_TEST_SUITE_P(Layout, EiPageRuleTest, testing::ValuesIn(kRuleCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiPageLayout, TextInTakesWordsByCentreOnTheBorder)
{
  TeiPageLayout page(0, 600, 800);
  TeiTextLine* a = AddLine(page, QStringLiteral("Summe  100,00"), {10, 700, 200, 712});
  a->Words = {{QStringLiteral("Summe"), {10, 700, 50, 712}, 10, false}, {QStringLiteral("100,00"), {150, 700, 200, 712}, 10, false}};
  TeiTextLine* b = AddLine(page, QStringLiteral("MwSt"), {10, 680, 50, 692});
  b->Words = {{QStringLiteral("MwSt"), {10, 680, 50, 692}, 10, false}};
  // x 30 is the centre of both left words: on the border, inside.
  EXPECT_EQ(page.TextIn({30, 600, 120, 800}), QStringLiteral("Summe\r\nMwSt"));
  // The lower line reaches up to 692 and so overlaps the band by 2; the upper one starts at 700.
  EXPECT_EQ(page.LinesIn({0, 690, 600, 695}).size(), 1u);
  EXPECT_EQ(page.LinesIn({0, 692, 600, 700}).size(), 0u);  // touches both lines only
  // Text takes the stored line text, double space included, and ends every line with a break,
  // whereas TextIn joins words and puts breaks only between lines.
  EXPECT_EQ(page.Text(), QStringLiteral("Summe  100,00\r\nMwSt\r\n"));
}

TEST(EiDocumentLayout, TextSkipsLeadingEmptyPagesAndHasTextNeedsTwentyCharacters)
{
  TeiDocumentLayout doc;
  doc.AddPage(600, 800);
  TeiPageLayout* second = doc.AddPage(600, 800);
  EXPECT_EQ(second->Index, 1);
  AddLine(*second, QStringLiteral("A"), {0, 0, 1, 1});
  EXPECT_EQ(doc.Text(), QStringLiteral("A\r\n"));
  doc.AddPage(600, 800);
  // An empty page after text still adds its form feed, unlike the empty first page. The pointer to
  // the second page is used again below, so it has to survive this AddPage.
  EXPECT_EQ(doc.Text(), QStringLiteral("A\r\n\f"));
  EXPECT_EQ(doc.LineCount(), 1);
  // No font sizes were gathered here, so this is the fallback value.
  EXPECT_EQ(doc.MedianFontSize(), 10);

  AddLine(*second, QStringLiteral("123456789012345678"), {0, 2, 1, 3});  // 19 characters with "A"
  EXPECT_FALSE(doc.HasText());
  // Brings the count to exactly 20, which is enough; line breaks are not counted, or 19 would
  // already have passed.
  AddLine(*second, QStringLiteral("B"), {0, 4, 1, 5});
  EXPECT_TRUE(doc.HasText());
  EXPECT_EQ(doc.AllLines().size(), 3u);
  // Lines come in stored order, not by height: "B" is the highest of the three and still last.
  EXPECT_EQ(doc.AllLines()[2]->Text, QStringLiteral("B"));
}
