// The selection model: order, hit tests, text, rectangles, caret, source ranges, formats,
// the selected image and typed surrogates.

#include "html/scene/FvHtml.Scene.Selection.h"

#include <gtest/gtest.h>

namespace {

// Builds selectable tokens by hand, with simple rectangles instead of a real layout, and checks
// the selection functions on them. A selection is a pair of points, each a token index and an
// offset in that token's text, and the same points pass through text extraction, hit tests,
// rectangles, the caret and source ranges. The source length defaults to the text length; a
// different one marks text whose white space was collapsed. Most tests use ten pixels per
// character, so offsets and x positions convert at sight. Failing calls are also checked for what
// they leave in their out parameters.
THtmlSelectableTextToken Tok(const QString& AText, QRectF ARect, uint64_t ANode = 0, int32_t ASrcOffset = 0,
                             int32_t ASrcLength = -1, bool ABlock = false)
{
  THtmlSelectableTextToken t;
  t.Text = AText;
  t.Rect = ARect;
  t.Direction = mtdLtr;
  t.SourceNodeId = ANode;
  t.SourceTextOffset = ASrcOffset;
  t.SourceTextLength = ASrcLength < 0 ? int32_t(AText.size()) : ASrcLength;
  t.StartsTextBlock = ABlock;
  return t;
}

// Takes token and offset of the anchor, then of the other end. The points are kept as given, so a
// backwards selection can be written directly.
THtmlTextSelection Sel(int32_t AT1, int32_t AO1, int32_t AT2, int32_t AO2) { return {{AT1, AO1}, {AT2, AO2}}; }

// Two paragraphs, the first wrapped over two lines:  "Hello " "world" / "again" // "cd"
THtmlSelectableTextTokens Doc()
{
  return {Tok("Hello ", QRectF(0, 0, 60, 20), 1, 0, 6, true), Tok("world", QRectF(60, 0, 50, 20), 1, 6, 5),
          Tok("again", QRectF(0, 20, 50, 20), 1, 12, 5), Tok("cd", QRectF(0, 50, 20, 20), 2, 0, 2, true)};
}

struct TTextCase {
  const char* Name;
  THtmlTextSelection Selection;
  const char* Expected;
};

// Indexes refer to the four tokens of Doc(). "Backwards" is put in order first and so reads token
// 0 from 1 and token 1 up to 3. A token index out of range gives no text at all, whereas offsets
// are clamped: -5 and 99 become 0 and 6 in "Hello ".
const TTextCase kTextCases[] = {
    {"InsideToken", Sel(0, 1, 0, 4), "ell"},
    {"Backwards", Sel(1, 3, 0, 1), "ello wor"},
    {"WrappedLinesOneCrLf", Sel(1, 0, 2, 5), "world\r\nagain"},
    {"AcrossBlocksOneCrLf", Sel(2, 0, 3, 2), "again\r\ncd"},
    {"Collapsed", Sel(2, 1, 2, 1), ""},
    {"Invalid", Sel(0, 0, 9, 0), ""},
    {"OffsetsClamped", Sel(0, -5, 0, 99), "Hello "},
    {"Everything", Sel(0, 0, 3, 2), "Hello world\r\nagain\r\ncd"},
};

class SceneSelectionTextTest : public testing::TestWithParam<TTextCase> {};

TEST_P(SceneSelectionTextTest, Text)
{
  EXPECT_EQ(SelectionText(Doc(), GetParam().Selection), QString::fromUtf8(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Scene, SceneSelectionTextTest, testing::ValuesIn(kTextCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SceneSelection, LineBreakPlaceholderAndObjects)
{
  THtmlSelectableTextTokens T{Tok("ab", QRectF(0, 0, 20, 20), 1), Tok(QString(kHtmlObjectReplacementChar), QRectF(20, 0, 8, 20), 2, 0, 1),
                              Tok("x", QRectF(28, 0, 10, 20), 3), Tok(QString(kHtmlObjectReplacementChar), QRectF(38, 0, 10, 20), 4, 0, 1),
                              Tok("cd", QRectF(0, 20, 20, 20), 5)};
  // The break is an object as well, yet it must come out as CR LF and not as the replacement
  // character.
  T[1].IsLineBreak = T[1].IsObject = true;
  // The placeholder's "x" is absent from the expected text, though the token lies inside the
  // selection.
  T[2].IsEditorPlaceholder = true;
  // An image is copied as the replacement character itself.
  T[3].IsObject = T[3].IsImage = true;
  // The break gives CR LF; the next line does not add a second one.
  EXPECT_EQ(SelectionText(T, Sel(0, 0, 4, 2)), QString("ab\r\n") + kHtmlObjectReplacementChar + "\r\ncd");
}

TEST(SceneSelection, OrderAndValidity)
{
  EXPECT_EQ(EmptySelectionPoint(), (THtmlTextSelectionPoint{-1, 0}));
  // The token index decides before the offset, so offset 5 in token 1 still comes before offset 0
  // in token 2.
  EXPECT_EQ(CompareSelectionPoints({1, 5}, {2, 0}), -1);
  EXPECT_EQ(CompareSelectionPoints({2, 3}, {2, 1}), 1);
  EXPECT_EQ(CompareSelectionPoints({2, 1}, {2, 1}), 0);
  THtmlTextSelectionPoint S, E;
  NormalizeSelection(Sel(3, 1, 1, 2), S, E);
  EXPECT_EQ(S, (THtmlTextSelectionPoint{1, 2}));
  EXPECT_EQ(E, (THtmlTextSelectionPoint{3, 1}));
  // Without tokens even (0, 0) points at nothing.
  EXPECT_FALSE(IsSelectionValid(Sel(0, 0, 0, 0), 0));
  EXPECT_FALSE(IsSelectionValid(Sel(-1, 0, 0, 0), 3));
  EXPECT_TRUE(IsSelectionValid(Sel(0, 99, 2, -4), 3));  // offsets are not checked
  EXPECT_EQ(SelectionRects(Doc(), Sel(1, 3, 0, 1)), SelectionRects(Doc(), Sel(0, 1, 1, 3)));
}

TEST(SceneSelection, ClusterSnapping)
{
  const QString Accented = QString::fromUtf8("he\u0301llo");  // 6 units, e + combining acute
  EXPECT_EQ(Accented.size(), 6);
  EXPECT_EQ(NearestClusterBoundary(Accented, 2), 1);  // tie between 1 and 3: the lower
  EXPECT_EQ(NearestClusterBoundary(Accented, 3), 3);
  // Empty text has the single boundary 0, whatever offset is asked for.
  EXPECT_EQ(NearestClusterBoundary(QString(), 4), 0);
  // Proportional x, half to even: 6 units over 60 px, x = 15 gives 1.5 -> 2 -> snapped to 1.
  THtmlSelectableTextToken T = Tok(Accented, QRectF(0, 0, 60, 10));
  EXPECT_EQ(TokenOffsetAtX(T, QPointF(15, 5)), 1);
  // Points left and right of the token clamp to its first and last offset.
  EXPECT_EQ(TokenOffsetAtX(T, QPointF(-50, 5)), 0);
  EXPECT_EQ(TokenOffsetAtX(T, QPointF(500, 5)), 6);
  T.Direction = mtdRtl;
  // In right-to-left text the left edge is the end of the text.
  EXPECT_EQ(TokenOffsetAtX(T, QPointF(0, 5)), 6);
  T.Rect = QRectF(0, 0, 0, 10);
  // A token without width has no proportion to work out, so the result is 0 even here, where
  // right-to-left text would otherwise give 6.
  EXPECT_EQ(TokenOffsetAtX(T, QPointF(0, 5)), 0);
}

// OnLine chooses the strict test, which wants a line at the point's height, over the one that
// takes the nearest token.
struct THitCase {
  const char* Name;
  QPointF Point;
  bool OnLine;
  bool Ok;
  THtmlTextSelectionPoint Expected;
};

// Inside "world" x = 72 is 12 px of 50 over 5 characters, 1.2, hence offset 1. In the gap between
// y = 40 and 50 the nearer line wins: 46 is 6 px below "again" but 4 px above "cd". At 45 both are
// 5 px away, so the horizontal distance decides: 5 px to "again" against 35 px to "cd".
const THitCase kHitCases[] = {
    {"InsideToken", QPointF(72, 10), false, true, {1, 1}},
    {"RightOfLineEnd", QPointF(300, 10), false, true, {1, 5}},
    {"BetweenLinesNearerBelow", QPointF(10, 46), false, true, {3, 1}},
    {"BetweenLinesNearerAbove", QPointF(10, 43), false, true, {2, 1}},
    {"EqualVerticalNearerHorizontally", QPointF(55, 45), false, true, {2, 5}},
    {"OnLineOnly", QPointF(300, 30), true, true, {2, 5}},
    {"OnLineMissesGap", QPointF(10, 45), true, false, {-1, 0}},
};

class SceneSelectionHitTest : public testing::TestWithParam<THitCase> {};

TEST_P(SceneSelectionHitTest, Point)
{
  const THitCase& C = GetParam();
  THtmlTextSelectionPoint P;
  const bool Ok = C.OnLine ? HitTestSelectionPointOnLine(Doc(), C.Point, P) : HitTestSelectionPoint(Doc(), C.Point, P);
  EXPECT_EQ(Ok, C.Ok);
  // Compared after a miss as well: the point must then be the empty one, (-1, 0).
  EXPECT_EQ(P, C.Expected);
}

INSTANTIATE_TEST_SUITE_P(Scene, SceneSelectionHitTest, testing::ValuesIn(kHitCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SceneSelection, HitTestSkipsEmptyTexts)
{
  THtmlTextSelectionPoint P;
  EXPECT_FALSE(HitTestSelectionPoint({}, QPointF(0, 0), P));
  // The point lies inside the rectangle, but a token without text offers no offset to select.
  EXPECT_FALSE(HitTestSelectionPoint({Tok("", QRectF(0, 0, 10, 10))}, QPointF(1, 1), P));
  EXPECT_EQ(P, EmptySelectionPoint());
}

TEST(SceneSelection, RectsAndCaret)
{
  THtmlSelectableTextTokens T{Tok("abcd", QRectF(10, 0, 40, 20)), Tok("wxyz", QRectF(10, 20, 40, 20))};
  T[1].Direction = mtdRtl;
  const QList<QRectF> R = SelectionRects(T, Sel(0, 1, 1, 1));
  ASSERT_EQ(R.size(), 2);
  // Offset 1 of "abcd" is 10 px into a token that starts at 10, and the first line is selected to
  // its end at 50.
  EXPECT_EQ(R[0], QRectF(QPointF(20, 0), QPointF(50, 20)));
  EXPECT_EQ(R[1], QRectF(QPointF(40, 20), QPointF(50, 40)));  // mirrored: offsets grow leftwards
  EXPECT_TRUE(SelectionContainsPoint(T, Sel(0, 1, 1, 1), QPointF(45, 25)));
  EXPECT_FALSE(SelectionContainsPoint(T, Sel(0, 1, 1, 1), QPointF(15, 5)));
  EXPECT_TRUE(SelectionRects(T, Sel(1, 2, 1, 2)).isEmpty());
  // A band keeps the lines it meets: a paint highlights only what it shows.
  const QList<QRectF> Banded = SelectionRects(T, Sel(0, 1, 1, 1), QRectF(-1000, 25, 2000, 100));
  ASSERT_EQ(Banded.size(), 1);
  // The band selects whole rectangles and does not cut them: this one still starts at y = 20,
  // above the band's 25.
  EXPECT_EQ(Banded[0], R[1]);
  EXPECT_TRUE(SelectionRects(T, Sel(0, 1, 1, 1), QRectF(-1000, 100, 2000, 50)).isEmpty());

  QRectF C;
  ASSERT_TRUE(TryGetCaretRect(T, Sel(1, 1, 1, 1), C));
  EXPECT_DOUBLE_EQ(C.width(), 1.5);
  // The caret is centred on its offset: one 10 px character in from the right edge at 50.
  EXPECT_DOUBLE_EQ(C.center().x(), 40);
  // A selection with an extent has no caret, and the rectangle from the call before must be
  // cleared.
  EXPECT_FALSE(TryGetCaretRect(T, Sel(0, 1, 0, 2), C));
  EXPECT_EQ(C, QRectF());
  // After collapsed white space the caret stands behind it.
  T[0].SourceTextLength = 6;
  // Six source characters shown as four, with 5 px of white space behind them: the caret at the
  // end moves from 50 to 55.
  T[0].CollapsedTrailingWidth = 5;
  ASSERT_TRUE(TryGetCaretRect(T, Sel(0, 4, 0, 4), C));
  EXPECT_DOUBLE_EQ(C.center().x(), 55);
}

TEST(SceneSelection, SourceRanges)
{
  // Generated text (no source), "abc" of node 7 at 10, then "def" of node 7 at 13, then "x y" collapsed from 5.
  THtmlSelectableTextTokens T{Tok("1.", QRectF(0, 0, 10, 10)), Tok("abc", QRectF(10, 0, 30, 10), 7, 10),
                              Tok("def", QRectF(40, 0, 30, 10), 7, 13), Tok("x y", QRectF(70, 0, 30, 10), 8, 0, 5)};
  THtmlTextSourceRange R;
  ASSERT_TRUE(TrySelectionToSourceRange(T, Sel(2, 2, 0, 0), R));
  // The ends are ordered first. The start skips the generated "1." to the beginning of "abc" at
  // 10; the end is 13 + 2 = 15.
  EXPECT_EQ(R, (THtmlTextSourceRange{7, 10, 7, 15}));
  EXPECT_FALSE(TrySelectionToSourceRange(T, Sel(0, 0, 0, 2), R));  // nothing with a source
  EXPECT_EQ(R, THtmlTextSourceRange{});
  // "x y" shows 5 source characters as 3, so an offset within it has no definite source position;
  // its ends do.
  EXPECT_FALSE(TrySelectionToSourceRange(T, Sel(3, 1, 3, 1), R));  // inner offset of collapsed text
  ASSERT_TRUE(TrySelectionToSourceRange(T, Sel(1, 0, 3, 1), R));   // the end backs off to "def"
  EXPECT_EQ(R, (THtmlTextSourceRange{7, 10, 7, 16}));

  THtmlTextSelection S;
  ASSERT_TRUE(TrySelectionFromSourceRange(T, THtmlTextSourceRange{7, 13, 7, 13}, S));
  // Source offset 13 is both the end of "abc" and the start of "def".
  EXPECT_EQ(S, Sel(2, 0, 2, 0));  // the boundary lands at the following token
  ASSERT_TRUE(TrySelectionFromSourceRange(T, THtmlTextSourceRange{7, 11, 8, 5}, S));
  // The source end 5 of the collapsed token maps to its text end, 3.
  EXPECT_EQ(S, Sel(1, 1, 3, 3));
  EXPECT_FALSE(TrySelectionFromSourceRange(T, THtmlTextSourceRange{9, 0, 9, 1}, S));
  EXPECT_EQ(S.Anchor, EmptySelectionPoint());
  int32_t O = 0;
  EXPECT_FALSE(TokenOffsetToSource(T[3], 2, O));
  // Offset 4 lies beyond the three characters of "abc".
  EXPECT_FALSE(TokenOffsetToSource(T[1], 4, O));
}

TEST(SceneSelection, FormatStates)
{
  THtmlSelectableTextTokens T{Tok("ab", QRectF(0, 0, 20, 10)), Tok("cd", QRectF(20, 0, 20, 10)),
                              Tok("ef", QRectF(40, 0, 20, 10))};
  T[0].FontStyles = hfsBold;
  T[1].FontStyles = hfsBold | hfsItalic;
  // Families differing in case and outer spaces count as the same one; the first token's spelling
  // is what gets reported.
  T[0].FontFamily = " Arial";
  T[1].FontFamily = "arial ";
  T[2].FontFamily = "Courier";
  T[0].FontSize = T[1].FontSize = 12;
  // A difference of 0.005 must not make the sizes count as mixed.
  T[1].FontSize = 12.005f;
  bool Any = false, All = false, Mixed = false;
  ASSERT_TRUE(SelectionInlineFormatState(T, Sel(0, 0, 1, 2), heifBold, Any, All));
  EXPECT_TRUE(Any && All);
  ASSERT_TRUE(SelectionInlineFormatState(T, Sel(0, 0, 1, 2), heifItalic, Any, All));
  EXPECT_TRUE(Any && !All);
  // The selection ends at offset 0 of token 1: only token 0 contributes.
  ASSERT_TRUE(SelectionInlineFormatState(T, Sel(0, 0, 1, 0), heifItalic, Any, All));
  EXPECT_FALSE(Any || All);
  // A collapsed selection reports the format of the token it stands in.
  ASSERT_TRUE(SelectionInlineFormatState(T, Sel(1, 1, 1, 1), heifItalic, Any, All));
  EXPECT_TRUE(Any && All);
  // The two points differ but enclose no character, so there is no format to report.
  EXPECT_FALSE(SelectionInlineFormatState(T, Sel(0, 2, 1, 0), heifBold, Any, All));

  QString Family;
  ASSERT_TRUE(SelectionFontFamilyState(T, Sel(0, 0, 1, 1), Family, Mixed));
  EXPECT_EQ(Family, " Arial");
  EXPECT_FALSE(Mixed);
  ASSERT_TRUE(SelectionFontFamilyState(T, Sel(0, 0, 2, 1), Family, Mixed));
  EXPECT_TRUE(Mixed);
  float Size = 0;
  ASSERT_TRUE(SelectionFontSizeState(T, Sel(0, 0, 1, 1), Size, Mixed));
  EXPECT_FALSE(Mixed);
  EXPECT_FALSE(SelectionFontSizeState(T, Sel(0, 0, 5, 1), Size, Mixed));
}

TEST(SceneSelection, SelectedImage)
{
  THtmlSelectableTextTokens T{Tok(QString(kHtmlObjectReplacementChar), QRectF(0, 0, 30, 30), 4, 0, 1)};
  T[0].IsObject = T[0].IsImage = true;
  uint64_t Node = 0;
  QRectF R;
  // The selection must span the image's single character, in either direction; a caret beside it
  // does not count and resets the node to 0.
  ASSERT_TRUE(TryGetSelectedImageToken(T, Sel(0, 1, 0, 0), Node, R));
  EXPECT_EQ(Node, 4u);
  EXPECT_EQ(R, QRectF(0, 0, 30, 30));
  EXPECT_FALSE(TryGetSelectedImageToken(T, Sel(0, 0, 0, 0), Node, R));
  EXPECT_EQ(Node, 0u);
  T[0].IsImage = false;
  // An object that is not an image is refused, even when it is selected exactly.
  EXPECT_FALSE(TryGetSelectedImageToken(T, Sel(0, 0, 0, 1), Node, R));
}

TEST(SceneSelection, TypedSurrogates)
{
  char16_t Pending = 0;
  QString Text;
  // A high surrogate is held in Pending and gives no text until the next unit arrives.
  EXPECT_FALSE(AssembleTypedCharacter(0xD83D, Pending, Text));
  EXPECT_TRUE(AssembleTypedCharacter(0xDE00, Pending, Text));
  EXPECT_EQ(Text, QString::fromUtf8("\U0001F600"));
  EXPECT_EQ(Pending, 0);
  EXPECT_FALSE(AssembleTypedCharacter(0xD83D, Pending, Text));
  EXPECT_TRUE(AssembleTypedCharacter(u'a', Pending, Text));
  // A high surrogate without its partner becomes U+FFFD, and the character that followed it is
  // kept.
  EXPECT_EQ(Text, QString(QChar(0xFFFD)) + "a");
  // A low surrogate with nothing pending is replaced at once.
  EXPECT_TRUE(AssembleTypedCharacter(0xDC00, Pending, Text));
  EXPECT_EQ(Text, QString(QChar(0xFFFD)));
  EXPECT_TRUE(AssembleTypedCharacter(u'b', Pending, Text));
  // Text is replaced by each completed call, not added to, and nothing is left pending from the
  // lone surrogate.
  EXPECT_EQ(Text, "b");
}

// Many tokens: select-all text is built in one linear pass.
TEST(SceneSelection, HundredThousandTokens)
{
  THtmlSelectableTextTokens T;
  T.reserve(100000);
  // Ten tokens to a row, 20 px per row, make 10,000 lines; no token starts a block, so the line
  // breaks come from the change of row.
  for (int I = 0; I < 100000; ++I) T.push_back(Tok("word ", QRectF((I % 10) * 50, (I / 10) * 20, 50, 20), uint64_t(I + 1)));
  const QString Text = SelectionText(T, Sel(0, 0, 99999, 5));
  // 500,000 characters plus a CR LF for each of the 9,999 row changes.
  EXPECT_EQ(Text.size(), 100000 * 5 + 9999 * 2);
  THtmlTextSelectionPoint P;
  ASSERT_TRUE(HitTestSelectionPoint(T, QPointF(499, 199999), P));
  // The last token covers x 450 to 500 and y 199,980 to 200,000.
  EXPECT_EQ(P.TokenIndex, 99999);
}

}  // namespace
