// The resolved-style record's equality: its block comparison must answer as a field-by-field
// one would, floats compared as floats.
#include "html/css/FvHtml.CssStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Unequal to itself under float rules, so two records with identical bytes must still compare
// unequal where it stands. Negative zero is the opposite trap: different bits, yet equal to 0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct TEqualityCase {
  const char* Name;
  // Either may be an empty lambda, which leaves that record as constructed; such a row asks
  // whether the other side's change alone is noticed.
  std::function<void(THtmlResolvedStyle&)> Left, Right;  // applied to two initial records
  // The answer expected in both operand orders.
  bool Equal;
};

const TEqualityCase kEqualityCases[] = {
    {"Initial", [](THtmlResolvedStyle&) {}, [](THtmlResolvedStyle&) {}, true},
    {"FirstFloat", [](THtmlResolvedStyle& S) { S.FontSize = 12; }, [](THtmlResolvedStyle&) {}, false},
    {"LastFloat", [](THtmlResolvedStyle& S) { S.BorderSpacingVertical = 2; }, [](THtmlResolvedStyle&) {}, false},
    {"SideWidth", [](THtmlResolvedStyle& S) { S.BorderSideWidths[hbeLeft] = 1; }, [](THtmlResolvedStyle&) {}, false},
    {"NegativeZero", [](THtmlResolvedStyle& S) { S.MarginTop = -0.0f; }, [](THtmlResolvedStyle&) {}, true},
    {"NegativeZeroBeside", [](THtmlResolvedStyle& S) { S.MarginTop = -0.0f; }, [](THtmlResolvedStyle& S) { S.Bold = true; }, false},
    {"NegativeZeroSideWidth", [](THtmlResolvedStyle& S) { S.BorderSideWidths[hbeTop] = -0.0f; }, [](THtmlResolvedStyle&) {}, true},
    {"NaNBoth", [](THtmlResolvedStyle& S) { S.LineHeight = kNaN; }, [](THtmlResolvedStyle& S) { S.LineHeight = kNaN; }, false},
    {"NaNOne", [](THtmlResolvedStyle& S) { S.Opacity = kNaN; }, [](THtmlResolvedStyle&) {}, false},
    {"NaNAgainstNegativeZero", [](THtmlResolvedStyle& S) { S.WidthPx = kNaN; }, [](THtmlResolvedStyle& S) { S.WidthPx = -0.0f; }, false},
    {"Colour", [](THtmlResolvedStyle& S) { S.FontColor = 0xFF102030; }, [](THtmlResolvedStyle&) {}, false},
    {"Integer", [](THtmlResolvedStyle& S) { S.ZIndex = 3; }, [](THtmlResolvedStyle&) {}, false},
    {"FirstByte", [](THtmlResolvedStyle& S) { S.Display = mdBlock; }, [](THtmlResolvedStyle&) {}, false},
    {"LastByte", [](THtmlResolvedStyle& S) { S.TextAlignFromAttribute = true; }, [](THtmlResolvedStyle&) {}, false},
    {"Edges", [](THtmlResolvedStyle& S) { S.BorderEdges.Include(hbeBottom); }, [](THtmlResolvedStyle&) {}, false},
    {"SizeRecord", [](THtmlResolvedStyle& S) { S.FlexBasisIntrinsicSize.Kind = misMinContent; }, [](THtmlResolvedStyle&) {}, false},
    {"SizeRecordNegativeZero", [](THtmlResolvedStyle& S) { S.WidthIntrinsicSize.LimitPx = -0.0f; }, [](THtmlResolvedStyle&) {}, true},
    {"SizeRecordNaN", [](THtmlResolvedStyle& S) { S.MaxHeightIntrinsicSize.LimitPercent = kNaN; },
     [](THtmlResolvedStyle& S) { S.MaxHeightIntrinsicSize.LimitPercent = kNaN; }, false},
    {"FontFamily", [](THtmlResolvedStyle& S) { S.FontFamily = QStringLiteral("Arial"); }, [](THtmlResolvedStyle&) {}, false},
    {"EqualTextApart", [](THtmlResolvedStyle& S) { S.LinkHref = QString::fromLatin1("a.html"); },
     [](THtmlResolvedStyle& S) { S.LinkHref = QString::fromLatin1("a.html"); }, true},
    {"NullAgainstEmpty", [](THtmlResolvedStyle& S) { S.GridAreaName = QString(""); }, [](THtmlResolvedStyle&) {}, true},
    {"LastText", [](THtmlResolvedStyle& S) { S.LinkHref = QStringLiteral("#top"); }, [](THtmlResolvedStyle&) {}, false},
    {"GradientStops", [](THtmlResolvedStyle& S) { S.LinearGradientStops.append({0xFF000000, 0.5f}); }, [](THtmlResolvedStyle&) {}, false},
    {"CustomProperties", [](THtmlResolvedStyle& S) { S.CustomPropertyNames << QStringLiteral("--a"); }, [](THtmlResolvedStyle&) {}, false},
    {"CustomIndex", [](THtmlResolvedStyle& S) { S.CustomPropertyIndex.insert(QStringLiteral("--a"), 0); }, [](THtmlResolvedStyle&) {}, false},
};

class CssStyleEqualityTest : public testing::TestWithParam<TEqualityCase> {};

TEST_P(CssStyleEqualityTest, AnswersAsFieldByField)
{
  THtmlResolvedStyle a, b;
  GetParam().Left(a);
  GetParam().Right(b);
  // Both orders are asked, because a special value may sit on the left in one row and on the right
  // in another.
  EXPECT_EQ(a == b, GetParam().Equal);
  EXPECT_EQ(b == a, GetParam().Equal);
  // The plain fields against the compiler's own comparison of them.
  const THtmlResolvedStyleFields& fa = a;
  // These references view the plain part of the same records without copying. The two answers are
  // checked against each other and not against Equal, since a row may differ outside this part.
  const THtmlResolvedStyleFields& fb = b;
  EXPECT_EQ(fa.SameFields(fb), fa == fb);
  // A copy equals its original unless a NaN is in it.
  const THtmlResolvedStyle copy = a;
  // Comparing fa with itself is false just when a plain float holds NaN: NaNBoth expects false
  // here, Colour expects true.
  EXPECT_EQ(copy == a, fa == fa);
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Core, CssStyleEqualityTest, testing::ValuesIn(kEqualityCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
