// Caret movement over token geometry: characters, words, line edges, lines, pages, document ends.

#include "html/scene/FvHtml.Scene.Caret.h"

#include <gtest/gtest.h>

namespace {

// Sets only the text, rectangle and direction. Everything else in the token keeps its default, so
// a case can depend on geometry and text alone.
THtmlSelectableTextToken Tok(const QString& AText, QRectF ARect, THtmlTextDirectionKind ADir = mtdLtr)
{
  THtmlSelectableTextToken t;
  t.Text = AText;
  t.Rect = ARect;
  t.Direction = ADir;
  return t;
}

// Line 1: "foo" " bar,"   line 2: "baz" (0.9 px lower token "qux" on the same line)   line 3: "end"
THtmlSelectableTextTokens Doc()
{
  return {Tok("foo", QRectF(0, 0, 30, 20)), Tok(" bar,", QRectF(30, 0, 50, 20)), Tok("baz", QRectF(0, 20, 30, 20)),
          Tok("qux", QRectF(30, 20.9, 30, 20)), Tok("end", QRectF(0, 40, 30, 20))};
}

// A collapsed selection: both ends are the same point, given as token index and then offset within
// that token's text.
THtmlTextSelection At(int32_t AT, int32_t AO) { return {{AT, AO}, {AT, AO}}; }

// One movement and its outcome. A GoalX of -1 gives no remembered column, so a vertical move goes
// by the caret's own x. PageHeight matters to the page movements only.
struct TMoveCase {
  const char* Name;
  THtmlTextSelection From;
  THtmlCaretMovement Movement;
  bool Extend;
  float GoalX;
  float PageHeight;
  bool Moved;
  THtmlTextSelection Expected;
};

const TMoveCase kMoveCases[] = {
    {"RightInsideToken", At(0, 1), hcmCharacterRight, false, -1, 0, true, At(0, 2)},
    {"RightAtEndGoesToNextTokenStart", At(0, 3), hcmCharacterRight, false, -1, 0, true, At(1, 0)},
    {"RightAtLineEndGoesToNextLine", At(1, 5), hcmCharacterRight, false, -1, 0, true, At(2, 0)},
    {"LeftAtLineStartGoesToLineAbove", At(2, 0), hcmCharacterLeft, false, -1, 0, true, At(1, 5)},
    {"LeftAtFirstLineDoesNotMove", At(0, 0), hcmCharacterLeft, false, -1, 0, false, At(0, 0)},
    {"ShiftRightExtends", At(0, 1), hcmCharacterRight, true, -1, 0, true, {{0, 1}, {0, 2}}},
    {"LeftCollapsesToEarlier", {{0, 2}, {1, 1}}, hcmCharacterLeft, false, -1, 0, true, At(0, 2)},
    {"RightCollapsesToLater", {{1, 1}, {0, 2}}, hcmCharacterRight, false, -1, 0, true, At(1, 1)},
    {"WordLeftCollapsesToLater", {{0, 2}, {1, 1}}, hcmWordLeft, false, -1, 0, true, At(1, 1)},
    {"WordRightFromInsideWord", At(0, 1), hcmWordRight, false, -1, 0, true, At(1, 1)},
    {"WordRightSkipsPunctuation", At(1, 2), hcmWordRight, false, -1, 0, true, At(2, 0)},
    {"WordLeftFromWordStart", At(1, 1), hcmWordLeft, false, -1, 0, true, At(0, 0)},
    {"LineEnd", At(0, 1), hcmLineEnd, false, -1, 0, true, At(1, 5)},
    {"LineStart", At(1, 3), hcmLineStart, true, -1, 0, true, {{1, 3}, {0, 0}}},
    {"LineStartAlreadyThere", At(0, 0), hcmLineStart, false, -1, 0, false, At(0, 0)},
    {"DownKeepsGoalX", At(0, 0), hcmLineDown, false, 45, 0, true, At(3, 2)},
    {"DownSkipsSlightlyLowerToken", At(2, 1), hcmLineDown, false, -1, 0, true, At(4, 1)},
    {"UpFromFirstLineFails", At(1, 1), hcmLineUp, false, -1, 0, false, At(1, 1)},
    {"PageDownZeroHeightMovesOneLine", At(0, 1), hcmPageDown, false, -1, 0, true, At(2, 1)},
    {"PageDownFar", At(0, 1), hcmPageDown, false, -1, 1000, true, At(4, 1)},
    {"PageUp", At(4, 3), hcmPageUp, true, -1, 35, true, {{4, 3}, {0, 3}}},
    {"DocumentStart", At(3, 2), hcmDocumentStart, false, -1, 0, true, At(0, 0)},
    {"DocumentEnd", At(0, 1), hcmDocumentEnd, true, -1, 0, true, {{0, 1}, {4, 3}}},
    {"DocumentEndAlreadyThere", At(4, 3), hcmDocumentEnd, false, -1, 0, false, At(4, 3)},
    {"InvalidSelection", At(9, 0), hcmCharacterRight, false, -1, 0, false, At(9, 0)},
};

class SceneCaretMoveTest : public testing::TestWithParam<TMoveCase> {};

TEST_P(SceneCaretMoveTest, Move)
{
  const TMoveCase& C = GetParam();
  THtmlTextSelection R;
  EXPECT_EQ(MoveTextSelection(Doc(), C.From, C.Movement, C.Extend, C.GoalX, C.PageHeight, R), C.Moved);
  // Checked for failed moves too: the result must then be the selection that came in, not a
  // default one.
  EXPECT_EQ(R, C.Expected);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scene, SceneCaretMoveTest, testing::ValuesIn(kMoveCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SceneCaret, ClustersPassInOneStep)
{
  // Ten UTF-16 units: one for a, eight for the three surrogate pairs with their two joiners, and
  // one for b. \U reads exactly eight hex digits, so the last b is a letter of its own.
  const QString Family = QString::fromUtf8("a\U0001F468\u200D\U0001F469\u200D\U0001F467b");  // ZWJ family
  const QString Pair = QString::fromUtf8("\U0001F600x");
  THtmlSelectableTextTokens T{Tok(Family, QRectF(0, 0, 100, 20)), Tok(Pair, QRectF(0, 30, 100, 20))};
  THtmlTextSelectionPoint P{0, 1};
  ASSERT_TRUE(MoveByCharacter(T, P, false));
  // From offset 1 the step passes all eight units of the cluster and stops at 9, just before the
  // b.
  EXPECT_EQ(P.TextOffset, Family.size() - 1);
  ASSERT_TRUE(MoveByCharacter(T, P, true));
  EXPECT_EQ(P.TextOffset, 1);
  P = {1, 0};
  ASSERT_TRUE(MoveByCharacter(T, P, false));
  EXPECT_EQ(P.TextOffset, 2);
  // An offset past the text is brought back to its end, here 3. The next boundary from the end is
  // the end itself.
  EXPECT_EQ(PreviousClusterBoundary(Pair, 99), Pair.size());
  EXPECT_EQ(NextClusterBoundary(Pair, 3), Pair.size());
}

TEST(SceneCaret, RightToLeftTokens)
{
  // Right moves backwards in a right-to-left token; at its edge the caret enters the left edge
  // of the token to the right.
  THtmlSelectableTextTokens T{Tok(QString::fromUtf8("\u05D0\u05D1"), QRectF(0, 0, 20, 20), mtdRtl),
                              Tok("ab", QRectF(20, 0, 20, 20))};
  THtmlTextSelectionPoint P{0, 2};  // visual left edge
  ASSERT_TRUE(MoveByCharacter(T, P, false));
  EXPECT_EQ(P, (THtmlTextSelectionPoint{0, 1}));
  ASSERT_TRUE(MoveByCharacter(T, P, false));
  EXPECT_EQ(P, (THtmlTextSelectionPoint{0, 0}));
  ASSERT_TRUE(MoveByCharacter(T, P, false));
  EXPECT_EQ(P, (THtmlTextSelectionPoint{1, 0}));
  // The flag asks for the left edge. In a right-to-left token that is the end of the text, offset
  // 2, and the right edge is offset 0.
  EXPECT_EQ(TokenEdgeOffset(T[0], true), 2);
  EXPECT_EQ(TokenEdgeOffset(T[0], false), 0);
  EXPECT_FLOAT_EQ(CaretXOfPoint(T, {0, 2}), 0);
}

// Next and Previous are both measured from From, not one after the other.
struct TWordCase {
  const char* Name;
  const char* Text;
  int32_t From;
  int32_t Next;
  int32_t Previous;
};

// In "foo, bar baz" the words start at 0, 5 and 9 and the text ends at 12. From 1 the next step
// passes the comma and the space and lands on 5. From 9 no word follows, so the step ends at 12.
const TWordCase kWordCases[] = {
    {"InsideWord", "foo, bar baz", 1, 5, 0},
    {"AtSpace", "foo, bar baz", 4, 5, 0},
    {"WordStart", "foo, bar baz", 9, 12, 5},
    {"Digits_and_underscore", "a_1 b", 0, 4, 0},
    {"TextEnd", "ab", 2, 2, 0},
    {"Empty", "", 0, 0, 0},
};

class SceneCaretWordTest : public testing::TestWithParam<TWordCase> {};

TEST_P(SceneCaretWordTest, Offsets)
{
  const QString T = QString::fromUtf8(GetParam().Text);
  EXPECT_EQ(NextWordOffset(T, GetParam().From), GetParam().Next);
  EXPECT_EQ(PreviousWordOffset(T, GetParam().From), GetParam().Previous);
}

INSTANTIATE_TEST_SUITE_P(Scene, SceneCaretWordTest, testing::ValuesIn(kWordCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Word steps look in a window of tokens that widens past long runs without words.
TEST(SceneCaret, WordStepsOverManyTokens)
{
  THtmlSelectableTextTokens T;
  T.push_back(Tok("start", QRectF(0, 0, 50, 20)));
  for (int I = 0; I < 500; ++I) T.push_back(Tok(", ", QRectF(0, 20 * (I + 1), 20, 20)));
  T.push_back(Tok("end", QRectF(0, 20 * 501, 30, 20)));
  THtmlTextSelectionPoint P{0, 2};
  ASSERT_TRUE(MoveByWord(T, P, false));
  EXPECT_EQ(P, (THtmlTextSelectionPoint{501, 0}));
  ASSERT_TRUE(MoveByWord(T, P, true));
  EXPECT_EQ(P, (THtmlTextSelectionPoint{0, 0}));
  P = {501, 3};
  // With no word ahead the call fails and must leave the point as it was.
  EXPECT_FALSE(MoveByWord(T, P, false));
  EXPECT_EQ(P, (THtmlTextSelectionPoint{501, 3}));
  P = {250, 1};
  ASSERT_TRUE(MoveByWord(T, P, true));
  EXPECT_EQ(P, (THtmlTextSelectionPoint{0, 0}));
}

TEST(SceneCaret, FlatOffsetsAndClasses)
{
  const THtmlSelectableTextTokens T = Doc();
  // Texts are joined with nothing between them, even across lines, 17 characters in all. Offset 2
  // in token 1 is therefore 3 + 2 = 5.
  EXPECT_EQ(JoinTokenTexts(T), "foo bar,bazquxend");
  EXPECT_EQ(FlatTextOffset(T, {1, 2}), 5);
  // Flat offset 3 is both the end of token 0 and the start of token 1. The flag chooses the later
  // token. An offset past 17 is held at the end of the last token.
  EXPECT_EQ(PointFromFlatOffset(T, 3, false), (THtmlTextSelectionPoint{0, 3}));
  EXPECT_EQ(PointFromFlatOffset(T, 3, true), (THtmlTextSelectionPoint{1, 0}));
  EXPECT_EQ(PointFromFlatOffset(T, 999, true), (THtmlTextSelectionPoint{4, 3}));
  EXPECT_EQ(PointFromFlatOffset({}, 1, true), EmptySelectionPoint());
  // Class 0 is white space, including the wide Unicode spaces, 1 is word characters with the
  // underscore, and 2 is the rest, an empty cluster among them.
  EXPECT_EQ(ClusterClass(u" "), 0);
  EXPECT_EQ(ClusterClass(QString(QChar(0x2003))), 0);
  EXPECT_EQ(ClusterClass(u"\u00E9"), 1);
  EXPECT_EQ(ClusterClass(u"_"), 1);
  EXPECT_EQ(ClusterClass(u","), 2);
  EXPECT_EQ(ClusterClass(u""), 2);
  // Starts at a value no cluster can have, so a call that fails to write it shows up.
  int32_t Start = -1;
  EXPECT_EQ(ClusterAt(u"ab", 1, &Start), "b");
  EXPECT_EQ(Start, 1);
  EXPECT_EQ(ClusterBefore(u"ab", 1, &Start), "a");
  EXPECT_EQ(Start, 0);
}

}  // namespace
