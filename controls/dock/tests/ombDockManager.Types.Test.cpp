/*
 * Checks the id rule, the parsing and naming of orientations, and the names and side tests of dock
 * positions. Ids and orientations come from tables that run as parameterised suites, one named
 * test per row, while the positions are walked in one loop. The tests share no changing state, so
 * they may run in any order.
 */
#include "controls/dock/ombDockManager.Types.h"

#include <gtest/gtest.h>

namespace {

struct TIdCase {
  // Becomes the last part of the generated test name, so it must be unique in its table and free
  // of blanks and punctuation.
  const char* Name;
  QString Id;
  bool Valid;
};
class DockIdTest : public testing::TestWithParam<TIdCase> {};

// The two Letters rows mark the length limit: 128 characters pass, 129 fail.
const TIdCase kIdCases[] = {
  {"DotInside", "panel.1", true},
  {"Underscore", "Panel_2", true},
  {"HyphenInside", "a-b", true},
  {"Digit", "9", true},
  {"Letters128", QString(128, u'a'), true},
  {"Empty", "", false},
  {"LeadingDot", ".hidden", false},
  {"LeadingHyphen", "-x", false},
  {"Blank", "a b", false},
  {"Umlaut", QString::fromUtf8("ä"), false},
  {"Letters129", QString(129, u'a'), false},
};

TEST_P(DockIdTest, FollowsTheIdRule)
{
  const TIdCase& c = GetParam();
  EXPECT_EQ(IsValidDockId(c.Id), c.Valid);
  // The predicate and the throwing check must agree on each row.
  if (c.Valid)
    EXPECT_NO_THROW(CheckDockId(c.Id));
  else
    EXPECT_THROW(CheckDockId(c.Id), EombDockError);
}

INSTANTIATE_TEST_SUITE_P(Dock, DockIdTest, testing::ValuesIn(kIdCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DockIdTest, MessageNamesTheIdAndTheAllowedCharacters)
{
  try {
    CheckDockId("a b");
    FAIL();
  } catch (const EombDockError& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Ungültige Id \"a b\": erlaubt sind A–Z, a–z, 0–9, \"_\", \".\" und "
                                             "\"-\" (höchstens 128 Zeichen)."));
  }
}

struct TOrientationCase {
  const char* Name;
  const char* Text;
  bool Ok;
  // The value after the call, for rejected texts too.
  TombDockOrientation Expected;
};
class DockOrientationTest : public testing::TestWithParam<TOrientationCase> {};

const TOrientationCase kOrientationCases[] = {
  {"Vertical", "Vertical", true, doVertical},
  {"UpperHorizontal", "HORIZONTAL", true, doHorizontal},
  {"Row", "row", false, doHorizontal},
  {"TrailingBlank", "vertical ", false, doHorizontal},
  {"Empty", "", false, doHorizontal},
};

TEST_P(DockOrientationTest, ParsesIgnoringAsciiCase)
{
  const auto& c = GetParam();
  // Starts as doVertical on purpose: the rejected rows expect doHorizontal, so they pass only if a
  // failed parse overwrites the output.
  TombDockOrientation o = doVertical;
  EXPECT_EQ(TryParseDockOrientation(c.Text, o), c.Ok);
  EXPECT_EQ(o, c.Expected);
  if (c.Ok) {
    EXPECT_EQ(DockOrientationName(o), QString(c.Text).toLower());
  }
}

INSTANTIATE_TEST_SUITE_P(Dock, DockOrientationTest, testing::ValuesIn(kOrientationCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DockPositionTest, NamesAndSides)
{
  // The three arrays are indexed by the enum value, so they rely on the order left, top, right,
  // bottom, center, float starting at 0.
  const char* names[] = {"left", "top", "right", "bottom", "center", "float"};
  const bool topOrBottom[] = {false, true, false, true, false, false};
  const bool leftOrTop[] = {true, true, false, false, false, false};
  for (int p = dkLeft; p <= dkFloat; ++p) {
    const auto pos = TombDockPosition(p);
    EXPECT_EQ(DockPositionName(pos), names[p]);
    EXPECT_EQ(IsTopOrBottom(pos), topOrBottom[p]) << names[p];
    EXPECT_EQ(IsLeftOrTop(pos), leftOrTop[p]) << names[p];
  }
}

}  // namespace
