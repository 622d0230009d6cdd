/*
 * Checks tab stops on a line: where the next stop lies, how wide a tab becomes for its alignment,
 * and how wide a line would be with one more piece of text. The helpers build lines from word and
 * tab tokens under a measure of 10 px per unit, so expected widths can be worked out by hand. Tabs
 * start with zero width and get their real one from RealignTabStops, which also brings LineWidth
 * up to date. ProjectedLineWidth answers for a candidate without touching the line, with or
 * without a remembered prefix.
 */
#include "html/kernel/FvHtml.Kernel.Tabs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// 10 px per UTF-16 unit.
class TUnitMeasure : public IHtmlShapedTextMeasure {
public:
  float MeasureShapedTextWidth(QStringView AText, float, THtmlFontStyles, const QString&, float,
                               THtmlTextDirectionKind) const override
  {
    return float(AText.size()) * 10;
  }
};

// A negative AWidth takes the width TUnitMeasure would give, so the token's box and its measured
// text agree. An explicit width lets the two differ.
THtmlTextLayoutToken Word(const QString& AText, float AWidth = -1)
{
  THtmlTextLayoutToken T;
  T.Text = AText;
  T.Rect = QRectF(0, 0, AWidth < 0 ? float(AText.size()) * 10 : AWidth, 12);
  T.FontSize = 10;
  T.TextDirection = mtdLtr;
  return T;
}

// APosition 0 means no stop of its own, so the tab falls back to multiples of AInterval.
THtmlTextLayoutToken Tab(THtmlEditorTabAlignment AAlignment, float APosition, float AInterval = 48)
{
  THtmlTextLayoutToken T;
  T.IsTabStop = true;
  T.TabAlignment = AAlignment;
  T.TabPositionPx = APosition;
  T.TabIntervalPx = AInterval;
  T.Rect = QRectF(0, 0, 0, 12);
  return T;
}

// Sums the widths as given; a tab adds nothing until RealignTabStops has run.
THtmlPendingLine LineOf(std::vector<THtmlTextLayoutToken> ATokens)
{
  THtmlPendingLine L;
  L.LineTokens = std::move(ATokens);
  for (const THtmlTextLayoutToken& T : L.LineTokens) L.LineWidth += float(T.Rect.width());
  return L;
}

TEST(KernelTabs, StopsOfTheInterval)
{
  struct TStop { float Position, TabPosition, Interval, Stop; };
  // A stop closer than about half a pixel is passed over. From 199.4 the stop at 200 is 0.6 px
  // away and still counts; from 199.7 it is 0.3 px away, so the next multiple of 48 applies, 240.
  // From 47.6 a whole interval is added, giving 95.6 rather than 96.
  const TStop Stops[] = {
      {0, 0, 48, 48},   {10, 0, 48, 48},  {47.6f, 0, 48, 95.6f}, {48, 0, 48, 96},
      {150, 200, 48, 200}, {199.7f, 200, 48, 240}, {199.4f, 200, 48, 200},
      {5, 0, 2, 8},  // the interval is at least 8
  };
  for (const TStop& S : Stops)
    EXPECT_NEAR(NextTabStop(S.Position, S.TabPosition, S.Interval), S.Stop, 1e-4)
        << S.Position << " " << S.TabPosition << " " << S.Interval;
  EXPECT_FLOAT_EQ(TabAdvance(47.6f, 48), 48);
  EXPECT_NEAR(TabAdvance(47.4f, 48), 0.6f, 1e-4);
}

// The position is 1-based and 0 means none. The first point or comma counts, whichever it is, so
// "1,234.5" gives 2 and not the place of its point.
TEST(KernelTabs, DecimalSeparatorPos)
{
  EXPECT_EQ(DecimalSeparatorPos(u"12.50"), 3);
  EXPECT_EQ(DecimalSeparatorPos(u"1,234.5"), 2);
  EXPECT_EQ(DecimalSeparatorPos(u"1.234,5"), 2);
  EXPECT_EQ(DecimalSeparatorPos(u"125"), 0);
  EXPECT_EQ(DecimalSeparatorPos(u""), 0);
}

struct TAlignCase {
  const char* Name;
  THtmlEditorTabAlignment Alignment;
  float Before;   // width of the text before the tab
  const char16_t* After;
  THtmlTextDirectionKind Direction;
  float TabWidth;
};

// With the stop at 300 and 30 px before the tab, "abcd" (40 px) leaves 300 - 30 - 40 = 230 when
// right aligned and 300 - 30 - 20 = 250 when centred. "12.50" puts the 20 px before its separator
// ahead of the stop, so 250; right to left it is the 30 px of ".50", so 240. A negative result
// becomes 0.
const TAlignCase kAlignCases[] = {
    {"Left", hetaLeft, 30, u"abcd", mtdLtr, 270},
    {"RightEndsAtStop", hetaRight, 30, u"abcd", mtdLtr, 230},
    {"RightNoRoom", hetaRight, 270, u"abcd", mtdLtr, 0},
    {"Center", hetaCenter, 30, u"abcd", mtdLtr, 250},
    {"CenterNoRoomNeverNegative", hetaCenter, 290, u"abcdefgh", mtdLtr, 0},
    {"DecimalOnSeparator", hetaDecimal, 30, u"12.50", mtdLtr, 250},
    {"DecimalWithoutSeparatorRightAligns", hetaDecimal, 30, u"1250", mtdLtr, 230},
    {"DecimalRtl", hetaDecimal, 30, u"12.50", mtdRtl, 240},
};

class KernelTabsAlignTest : public testing::TestWithParam<TAlignCase> {};

TEST_P(KernelTabsAlignTest, TabWidth)
{
  const TAlignCase& C = GetParam();
  const TUnitMeasure M;
  // The "x" is C.Before wide whatever its text measures, so the expected widths hold only if token
  // boxes are used for the text before the tab.
  THtmlPendingLine L = LineOf({Word(QStringLiteral("x"), C.Before), Tab(C.Alignment, 300),
                               Word(QString::fromUtf16(C.After))});
  RealignTabStops(L, M, C.Direction);
  EXPECT_NEAR(L.LineTokens[1].Rect.width(), C.TabWidth, 1e-3);
  // LineWidth must follow the tab's new width, also where the tab shrinks to 0 and the text runs
  // past its stop.
  float Sum = 0;
  for (const THtmlTextLayoutToken& T : L.LineTokens) Sum += float(T.Rect.width());
  EXPECT_NEAR(L.LineWidth, Sum, 1e-3);
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Kernel, KernelTabsAlignTest, testing::ValuesIn(kAlignCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(KernelTabs, SegmentEndsAtNextTab)
{
  const TUnitMeasure M;
  const THtmlPendingLine L = LineOf({Tab(hetaLeft, 0), Word(QStringLiteral("ab")), Word(QStringLiteral("1,5")),
                                     Tab(hetaRight, 0), Word(QStringLiteral("zz"))});
  // The decimal width runs up to the separator across tokens: 20 for "ab" plus 10 for the "1" of
  // "1,5".
  const THtmlTabSegment First = MeasureTabSegment(L, M, 0);
  EXPECT_FLOAT_EQ(First.SegmentWidth, 50);
  EXPECT_FLOAT_EQ(First.DecimalWidth, 30);
  EXPECT_TRUE(First.DecimalFound);
  EXPECT_FALSE(First.ReachedLineEnd);
  const THtmlTabSegment Last = MeasureTabSegment(L, M, 3);
  EXPECT_FLOAT_EQ(Last.SegmentWidth, 20);
  // Without a separator the whole segment counts, which is why a decimal tab then aligns like a
  // right one.
  EXPECT_FLOAT_EQ(Last.DecimalWidth, 20);
  EXPECT_FALSE(Last.DecimalFound);
  EXPECT_TRUE(Last.ReachedLineEnd);
  // An image counts with its width, never as text.
  THtmlTextLayoutToken Image = Word(QStringLiteral("9.9"), 16);
  Image.Kind = mlrImage;
  const THtmlTabSegment WithImage = MeasureTabSegment(LineOf({Tab(hetaDecimal, 0), Image}), M, 0);
  EXPECT_FALSE(WithImage.DecimalFound);
  EXPECT_FLOAT_EQ(WithImage.DecimalWidth, 16);
}

TEST(KernelTabs, SeveralTabsOnOneLine)
{
  const TUnitMeasure M;
  THtmlPendingLine L = LineOf({Word(QStringLiteral("ab")), Tab(hetaLeft, 0, 48), Word(QStringLiteral("c")),
                               Tab(hetaRight, 200), Word(QStringLiteral("defg"))});
  // Tabs are settled from left to right: the second starts at 58 only because the first has
  // already moved "c" to 48.
  RealignTabStops(L, M, mtdLtr);
  EXPECT_FLOAT_EQ(float(L.LineTokens[1].Rect.width()), 28);   // 20 → 48
  EXPECT_FLOAT_EQ(float(L.LineTokens[3].Rect.width()), 102);  // 58 → 160, text ends at 200
  EXPECT_FLOAT_EQ(L.LineWidth, 200);
}

TEST(KernelTabs, ProjectedLineWidth)
{
  const TUnitMeasure M;
  const THtmlPendingLine Plain = LineOf({Word(QStringLiteral("abc"))});
  EXPECT_FLOAT_EQ(ProjectedLineWidth(Plain, M, mtdLtr, true, u"de", 20, 10, 0, QString(), 0, mtdLtr), 50);
  // Italic text takes its advance only, as in Chromium: its slant is ink, not room on the line.
  EXPECT_FLOAT_EQ(ProjectedLineWidth(Plain, M, mtdLtr, true, u"de", 20, 20, hfsItalic, QString(), 0, mtdLtr), 50);
  EXPECT_FLOAT_EQ(ProjectedLineWidth(Plain, M, mtdLtr, true, u"de", 20, 10, hfsItalic, QString(), 0, mtdLtr), 50);
  EXPECT_FLOAT_EQ(ProjectedLineWidth(Plain, M, mtdLtr, true, u"  ", 20, 20, hfsItalic, QString(), 0, mtdLtr), 50);
  // With the flag off and no text, the given 20 px still count.
  EXPECT_FLOAT_EQ(ProjectedLineWidth(Plain, M, mtdLtr, false, u"", 20, 20, hfsItalic, QString(), 0, mtdLtr), 50);
  // The candidate joins the last tab's segment: a right tab at 300 pulls back by its width.
  THtmlPendingLine Right = LineOf({Word(QStringLiteral("ab")), Tab(hetaRight, 300), Word(QStringLiteral("cd"))});
  RealignTabStops(Right, M, mtdLtr);
  EXPECT_FLOAT_EQ(Right.LineWidth, 300);
  // The tab would shrink from 260 to 240 to make room for "ef", so the line still ends at 300.
  EXPECT_FLOAT_EQ(ProjectedLineWidth(Right, M, mtdLtr, true, u"ef", 20, 10, 0, QString(), 0, mtdLtr), 300);
  EXPECT_FLOAT_EQ(float(Right.LineTokens[1].Rect.width()), 260) << "the line is not changed";
  // A decimal tab finds its separator in the candidate.
  const THtmlPendingLine Decimal = LineOf({Tab(hetaDecimal, 200), Word(QStringLiteral("12"))});
  // The tab takes 200 - 20 = 180, then "12" and ".5" add 20 each. Had the separator been missed,
  // the text would end at 200.
  EXPECT_FLOAT_EQ(ProjectedLineWidth(Decimal, M, mtdLtr, true, u".5", 20, 10, 0, QString(), 0, mtdLtr), 220);
}

// A remembered start gives the width the whole line gives, as the line grows word by word, its
// last token widens, a tab joins (a right tab then moves with every word) and tokens go.
TEST(KernelTabs, ProjectedLineWidthWithRememberedStart)
{
  const TUnitMeasure M;
  THtmlPendingLine L;
  // Kept across all the steps below, so a start remembered from an earlier state of the line must
  // not give a wrong width later.
  THtmlLinePrefixAdvance Prefix;
  auto Check = [&](const char* AStep) {
    const float Whole = ProjectedLineWidth(L, M, mtdLtr, true, u"xy", 20, 10, 0, QString(), 0, mtdLtr);
    // Compared exactly, not within a tolerance: the remembered start has to give the very same
    // float.
    EXPECT_EQ(ProjectedLineWidth(L, M, mtdLtr, true, u"xy", 20, 10, 0, QString(), 0, mtdLtr, &Prefix), Whole) << AStep;
  };
  Check("empty");
  for (const char* W : {"ab", "c", "defg"}) {
    // Widths with a fraction make differences in rounding or in the order of adding show up.
    L.LineTokens.push_back(Word(QString::fromLatin1(W), float(std::strlen(W)) * 10.3f));
    L.LineTokens.back().InlineStartAdvance = 1.7f;
    Check(W);
  }
  L.LineTokens.back().Rect.setWidth(77.1);  // a merge widens the last token
  Check("merged");
  L.LineTokens.push_back(Tab(hetaRight, 400));
  Check("tab");
  for (const char* W : {"hij", "k"}) {
    L.LineTokens.push_back(Word(QString::fromLatin1(W)));
    RealignTabStops(L, M, mtdLtr);
    Check(W);
  }
  // Leaves "ab" and "c", fewer tokens than at the previous call and no tab.
  L.LineTokens.resize(2);
  Check("shorter");
}

}  // namespace
