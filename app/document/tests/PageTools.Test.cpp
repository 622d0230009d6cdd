// The widget-free rules of the page view's pointer work: resize handles and the resize rule,
// the gestures of the shape tools, text selection over made-up characters, stepping through
// hits, annotation hits and kinds, which addresses may reach the system, the text size steps.
#include "app/document/FolvaneApp.PageTools.h"

#include <gtest/gtest.h>

namespace {

// --- Resizing -------------------------------------------------------------------------------------

struct TResizeCase {
  const char* Name;
  int32_t Handle;
  double DX, DY;
  bool KeepAspect;
  QRectF Expected;
};

// R0 = 100,100 .. 300,200 (200 x 100, ratio 2).
const QRectF kR0(QPointF(100, 100), QPointF(300, 200));

const TResizeCase kResizeCases[] = {
    {"BottomRightGrows", 4, 40, 20, false, QRectF(QPointF(100, 100), QPointF(340, 220))},
    {"BottomRightStopsAtEightPixels", 4, -500, -500, false, QRectF(QPointF(100, 100), QPointF(108, 108))},
    {"TopLeftStopsAtEightPixels", 0, 500, 500, false, QRectF(QPointF(292, 192), QPointF(300, 200))},
    {"TopCentreMovesOnlyTheTop", 1, 50, -30, false, QRectF(QPointF(100, 70), QPointF(300, 200))},
    {"LeftMiddleMovesOnlyTheLeft", 7, -20, 99, false, QRectF(QPointF(80, 100), QPointF(300, 200))},
    {"RightMiddleWithShiftIgnoresTheRatio", 3, 50, 0, true, QRectF(QPointF(100, 100), QPointF(350, 200))},
    // 300 x 100 is wider than 2:1: the width follows the height.
    {"TopRightShiftWidthFollowsHeight", 2, 100, 0, true, QRectF(QPointF(100, 100), QPointF(300, 200))},
    // 400 x 250 is narrower than 2:1: the height follows the width (400 x 200 after).
    {"TopRightShiftHeightFollowsWidth", 2, 200, -150, true, QRectF(QPointF(100, 0), QPointF(500, 200))},
    {"BottomLeftShiftHeightFollowsWidth", 6, -100, 100, true, QRectF(QPointF(0, 100), QPointF(300, 250))},
    {"TopLeftShiftWidthFollowsHeight", 0, -200, -50, true, QRectF(QPointF(0, 50), QPointF(300, 200))},
};

class PageToolsResize : public testing::TestWithParam<TResizeCase> {};

TEST_P(PageToolsResize, Rule)
{
  const TResizeCase& c = GetParam();
  const QRectF r = FvResizedRect(kR0, c.Handle, c.DX, c.DY, c.KeepAspect);
  EXPECT_NEAR(r.left(), c.Expected.left(), 1e-9);
  EXPECT_NEAR(r.top(), c.Expected.top(), 1e-9);
  EXPECT_NEAR(r.right(), c.Expected.right(), 1e-9);
  EXPECT_NEAR(r.bottom(), c.Expected.bottom(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Handles, PageToolsResize, testing::ValuesIn(kResizeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PageTools, HandlesAreFourteenPixelTargetsAroundTheGrownFrame)
{
  // The frame is the rectangle grown by 3; handle 4 sits on its bottom-right corner.
  EXPECT_EQ(FvHandleRect(QRectF(0, 0, 100, 50), 4), QRectF(96, 46, 8, 8));
  EXPECT_EQ(FvHandleRect(QRectF(0, 0, 100, 50), 7), QRectF(-4, 21, 8, 8));
  EXPECT_EQ(FvHandleAt(kR0, QPointF(303, 203)), 4);
  EXPECT_EQ(FvHandleAt(kR0, QPointF(303 + 6.9, 203 + 6.9)), 4);
  EXPECT_EQ(FvHandleAt(kR0, QPointF(303 + 7.5, 203)), -1);
  EXPECT_EQ(FvHandleAt(kR0, QPointF(200, 97)), 1);
  EXPECT_EQ(FvHandleAt(kR0, QPointF(200, 150)), -1);
}

// --- Gestures of the shape tools ---------------------------------------------------------------

struct TGestureCase {
  const char* Name;
  TfvTool Tool;
  bool Click;
  bool Fires;
  TpdfRect Rect;  // expected when it fires
};

// Press at (100, 700), dragged to (150, 640): the dragged rectangle is 100,640..150,700.
const TpdfRect kDragged{100, 640, 150, 700};

const TGestureCase kGestureCases[] = {
    {"RectClickFiresNothing", ntRect, true, false, {}},
    {"RectDragFires", ntRect, false, true, kDragged},
    {"EllipseClickFiresNothing", ntEllipse, true, false, {}},
    {"RedactDragFires", ntRedact, false, true, kDragged},
    {"LineClickFiresNothing", ntLine, true, false, {}},
    {"CalloutDragFires", ntCallout, false, true, kDragged},
    {"FreeTextClickGetsItsBox", ntFreeText, true, true, {100, 670, 320, 700}},
    {"FreeTextDragKeepsTheDrag", ntFreeText, false, true, kDragged},
    {"TextClickGetsItsBox", ntText, true, true, {100, 670, 320, 700}},
    {"StampClickGetsItsBox", ntStamp, true, true, {100, 650, 280, 700}},
    {"ImageClickGetsItsBox", ntImage, true, true, {100, 550, 300, 700}},
    {"FieldClickGetsItsBox", ntField, true, true, {100, 680, 260, 700}},
    {"SignClickGetsItsBox", ntSign, true, true, {100, 640, 300, 700}},
    {"SigFieldClickGetsItsBox", ntSigField, true, true, {100, 640, 300, 700}},
    {"NoteClickFires", ntNote, true, true, {100, 700, 100, 700}},
    {"CaretDragFires", ntCaret, false, true, kDragged},
    {"SelectIsNoShapeTool", ntSelect, false, false, {}},
    {"HandIsNoShapeTool", ntHand, false, false, {}},
    {"InkIsNoShapeTool", ntInk, false, false, {}},
};

class PageToolsGesture : public testing::TestWithParam<TGestureCase> {};

TEST_P(PageToolsGesture, Rule)
{
  const TGestureCase& c = GetParam();
  TfvToolGesture g;
  g.Tool = c.Tool;
  g.FromPt = TpdfPoint{100, 700};
  g.ToPt = c.Click ? g.FromPt : TpdfPoint{150, 640};
  g.Rect = c.Click ? TpdfRect{100, 700, 100, 700} : kDragged;
  ASSERT_EQ(FvShapeGesture(g, c.Click), c.Fires);
  if (c.Fires) {
    EXPECT_EQ(g.Rect.Left, c.Rect.Left);
    EXPECT_EQ(g.Rect.Bottom, c.Rect.Bottom);
    EXPECT_EQ(g.Rect.Right, c.Rect.Right);
    EXPECT_EQ(g.Rect.Top, c.Rect.Top);
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, PageToolsGesture, testing::ValuesIn(kGestureCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PageTools, ClickIsUnderFourPixelsBothWays)
{
  EXPECT_TRUE(FvIsClick(QRectF(10, 10, 3.9, 3.9)));
  EXPECT_TRUE(FvIsClick(QRectF(10, 10, -3, 2)));
  EXPECT_FALSE(FvIsClick(QRectF(10, 10, 4, 0)));
  EXPECT_FALSE(FvIsClick(QRectF(10, 10, 0, 4)));
}

// --- Text selection ---------------------------------------------------------------------------

// One character of 10 x 12 points at x on the baseline y.
TpdfTextChar Char(const QString& AText, double X, double Y, bool ASynthetic = false)
{
  TpdfTextChar c;
  c.Text = AText;
  c.Quad = TpdfQuad::FromRect(TpdfRect{X, Y - 3, X + 10, Y + 9});
  c.Origin = TpdfPoint{X, Y};
  c.Advance = TpdfPoint{X + 10, Y};
  c.FontSize = 12;
  c.Synthetic = ASynthetic;
  return c;
}

// "ab " on one line, "cd" on the next; the blank is a real glyph.
std::unique_ptr<TpdfPageText> TwoLines()
{
  return TpdfPageText::FromChars({Char("a", 100, 700), Char("b", 110, 700), Char(" ", 120, 700),
                                  Char("c", 100, 680), Char("d", 110, 680)});
}

TEST(PageTools, SelectionOverTwoLinesGivesTwoRectanglesAndCrLf)
{
  auto text = TwoLines();
  const std::vector<TpdfRect> lines = FvSelectionRects(*text, 0, 4);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Left, 100);
  EXPECT_EQ(lines[0].Right, 130);
  EXPECT_EQ(lines[0].Bottom, 697);
  EXPECT_EQ(lines[1].Top, 689);
  EXPECT_EQ(FvSelectionText(*text, 0, 4), QStringLiteral("ab\r\ncd"));
  // The range is clamped to the characters there are.
  EXPECT_EQ(FvSelectionText(*text, -5, 99), QStringLiteral("ab\r\ncd"));
  EXPECT_TRUE(FvSelectionRects(*text, 3, 2).empty());
  EXPECT_EQ(FvSelectionText(*text, 1, 1), QStringLiteral("b"));
}

TEST(PageTools, SelectionKeepsWordSpacesMadeByPositionAndDropsSyntheticBlanks)
{
  // "Hallo" and "Welt" spaced by position only (no blank glyph between them).
  std::vector<TpdfTextChar> chars;
  const QString hallo = QStringLiteral("Hallo"), welt = QStringLiteral("Welt");
  for (int i = 0; i < hallo.size(); ++i) chars.push_back(Char(hallo.mid(i, 1), 100 + 10 * i, 700));
  chars.push_back(Char(QStringLiteral(" "), 150, 700, true));
  for (int i = 0; i < welt.size(); ++i) chars.push_back(Char(welt.mid(i, 1), 170 + 10 * i, 700));
  auto text = TpdfPageText::FromChars(chars);
  EXPECT_EQ(FvSelectionText(*text, 0, int32_t(chars.size()) - 1), QStringLiteral("Hallo Welt"));
  // Without the synthetic blank the word gap still reads as a space.
  chars.erase(chars.begin() + 5);
  auto plain = TpdfPageText::FromChars(chars);
  EXPECT_EQ(FvSelectionText(*plain, 0, int32_t(chars.size()) - 1), QStringLiteral("Hallo Welt"));
}

TEST(PageTools, CharacterAtAPointPrefersTheSameLine)
{
  auto text = TwoLines();
  EXPECT_EQ(FvCharIndexAt(*text, TpdfPoint{112, 702}), 1);
  // Right of "ab " on the first line: 30 points away on the line beats "d" on the next one
  // (40 to the side plus 4 x 11 above).
  EXPECT_EQ(FvCharIndexAt(*text, TpdfPoint{160, 700}), 2);
  // Left of everything, nearer the second line.
  EXPECT_EQ(FvCharIndexAt(*text, TpdfPoint{50, 682}), 3);
  TpdfPageText empty;
  EXPECT_EQ(FvCharIndexAt(empty, TpdfPoint{0, 0}), -1);
  auto onlySynthetic = TpdfPageText::FromChars({Char("x", 0, 0, true)});
  EXPECT_EQ(FvCharIndexAt(*onlySynthetic, TpdfPoint{500, 500}), -1);
}

// --- Hits ------------------------------------------------------------------------------------------

TEST(PageTools, HitsStartAtTheCurrentPageAndWrap)
{
  const std::vector<TfvSearchHit> hits = {{2, {}}, {7, {}}};
  EXPECT_EQ(FvFirstHitFrom(hits, 5), 1);
  EXPECT_EQ(FvFirstHitFrom(hits, 2), 0);
  EXPECT_EQ(FvFirstHitFrom({{1, {}}, {2, {}}}, 5), 0);
  EXPECT_EQ(FvFirstHitFrom({}, 0), -1);
  EXPECT_EQ(FvStepHit(2, 3, false), 0);
  EXPECT_EQ(FvStepHit(0, 3, true), 2);
  EXPECT_EQ(FvStepHit(-1, 3, false), 0);
  EXPECT_EQ(FvStepHit(0, 0, false), -1);
  // Wholly visible: no scroll; else a third of the extent above it, clamped.
  EXPECT_EQ(FvScrollToShow(120, 140, 100, 300, 1000), 100);
  EXPECT_EQ(FvScrollToShow(500, 520, 100, 300, 1000), 400);
  EXPECT_EQ(FvScrollToShow(50, 70, 100, 300, 1000), 0);
  EXPECT_EQ(FvScrollToShow(1290, 1300, 0, 300, 1000), 1000);
}

// --- Annotations ----------------------------------------------------------------------------

TpdfAnnotation Annot(const QString& ASubtype, int32_t ANum, const TpdfRect& ARect)
{
  TpdfAnnotation a;
  a.Subtype = ASubtype;
  a.Kind = PdfAnnotKindOf(ASubtype);
  a.Num = ANum;
  a.Rect = ARect;
  return a;
}

TEST(PageTools, AnnotationHitGrowsByTwoPointsAndSkipsWidgetsAndPopups)
{
  const std::vector<TpdfAnnotation> annots = {Annot("Square", 10, {100, 100, 200, 200}),
                                              Annot("Stamp", 11, {150, 150, 250, 250}),
                                              Annot("Widget", 12, {0, 0, 600, 800}),
                                              Annot("Popup", 13, {0, 0, 600, 800})};
  EXPECT_EQ(FvAnnotationAt(annots, TpdfPoint{98.5, 120}), 0);    // 1.5 points outside
  EXPECT_EQ(FvAnnotationAt(annots, TpdfPoint{97.5, 120}), -1);   // 2.5 points outside
  EXPECT_EQ(FvAnnotationAt(annots, TpdfPoint{180, 180}), 1);     // the later one is on top
  EXPECT_EQ(FvAnnotationAt(annots, TpdfPoint{400, 400}), -1);    // only widget and popup there
}

TEST(PageTools, HiddenAnnotationsAndRepliesAreNotHit)
{
  TpdfAnnotation reply = Annot("Text", 21, {100, 100, 120, 120});
  reply.InReplyTo = 20;
  TpdfAnnotation hidden = Annot("Square", 22, {100, 100, 120, 120});
  hidden.Flags = 2;
  TpdfAnnotation group = Annot("Square", 23, {300, 300, 320, 320});
  group.InReplyTo = 20;
  group.ReplyType = "Group";
  const std::vector<TpdfAnnotation> annots = {Annot("Text", 20, {100, 100, 120, 120}), reply, hidden, group};
  EXPECT_EQ(FvAnnotationAt(annots, TpdfPoint{110, 110}), 0);  // the comment, not its reply on top
  EXPECT_EQ(FvAnnotationAt(annots, TpdfPoint{310, 310}), 3);  // a grouped annotation is drawn itself
}

TEST(PageTools, WhatMovesAndWhatResizes)
{
  EXPECT_TRUE(FvAnnotMovable(Annot("Stamp", 1, {})));
  EXPECT_TRUE(FvAnnotMovable(Annot("Text", 1, {})));
  for (const char* s : {"Link", "Screen", "RichMedia", "3D", "Movie", "Sound", "Widget"})
    EXPECT_FALSE(FvAnnotMovable(Annot(s, 1, {}))) << s;
  // Exact names only.
  EXPECT_TRUE(FvAnnotMovable(Annot("movie", 1, {})));
  EXPECT_FALSE(FvIsMediaSubtype("movie"));
  for (const char* s : {"Square", "Circle", "Stamp", "FreeText", "Ink", "Line", "Polygon"})
    EXPECT_TRUE(FvAnnotSizable(s)) << s;
  for (const char* s : {"Text", "Highlight", "Underline", "StrikeOut", "Squiggly", "Caret", "FileAttachment", "Link"})
    EXPECT_FALSE(FvAnnotSizable(s)) << s;
}

TEST(PageTools, GhostCropFollowsTheBitmapScale)
{
  // A page of 200 x 100 content pixels at (50, 10) drawn into a 400 x 200 bitmap.
  QRect crop;
  QRectF covers;
  ASSERT_TRUE(FvGhostCrop(QRectF(QPointF(60.2, 20.7), QPointF(80.1, 30.2)), QRectF(50, 10, 200, 100), QSize(400, 200),
                          crop, covers));
  EXPECT_EQ(crop, QRect(QPoint(20, 21), QPoint(60, 40)));
  EXPECT_EQ(covers, QRectF(QPointF(60, 20.5), QPointF(80.5, 30.5)));
  // Off the bitmap: nothing.
  EXPECT_FALSE(FvGhostCrop(QRectF(300, 10, 20, 20), QRectF(50, 10, 200, 100), QSize(400, 200), crop, covers));
  EXPECT_FALSE(FvGhostCrop(QRectF(60, 20, 20, 20), QRectF(50, 10, 0, 100), QSize(400, 200), crop, covers));
}

// Tab order: by page, rows from the top (a slightly lower neighbour shares the row), each row
// from the left; read-only fields, buttons and widgets without a page are passed over.
TEST(PageTools, FieldTabOrderWalksRowsPageByPage)
{
  auto field = [](TpdfFieldType AType, int32_t AFlags, std::vector<TpdfWidget> AWidgets) {
    TpdfField f;
    f.FieldType = AType;
    f.Flags = AFlags;
    f.Widgets = std::move(AWidgets);
    return f;
  };
  auto at = [](int32_t APage, double ALeft, double ATop) {
    return TpdfWidget{nullptr, -1, APage, TpdfRect{ALeft, ATop - 20, ALeft + 100, ATop}, {}};
  };
  const std::vector<TpdfField> fields = {
      field(ftText, 0, {at(1, 50, 700)}),                    // 0: page 2
      field(ftText, 0, {at(0, 300, 696)}),                   // 1: first row, right (4 lower)
      field(ftText, 0, {at(0, 50, 700)}),                    // 2: first row, left
      field(ftText, kPdfFieldReadOnly, {at(0, 50, 600)}),    // 3: read-only
      field(ftCheckBox, 0, {at(0, 50, 550)}),                // 4: a button
      field(ftCombo, 0, {at(0, 50, 500), at(-1, 0, 0)}),     // 5: second row; a widget without page
      field(ftText, 0, {at(0, 300, 650)}),                   // 6: a row of its own (50 lower)
  };
  const std::vector<std::pair<int32_t, int32_t>> want = {{2, 0}, {1, 0}, {6, 0}, {5, 0}, {0, 0}};
  EXPECT_EQ(FvFieldTabOrder(fields), want);
  EXPECT_TRUE(FvFieldTabOrder({}).empty());
}

TEST(PageTools, FieldAtTakesTheFirstWidgetOnThePageAndCanSkipReadOnly)
{
  TpdfField ro;
  ro.Flags = kPdfFieldReadOnly;
  ro.Widgets = {TpdfWidget{nullptr, 1, 0, TpdfRect{0, 0, 100, 100}, {}}};
  TpdfField rw;
  rw.Widgets = {TpdfWidget{nullptr, 2, 1, TpdfRect{0, 0, 100, 100}, {}},
                TpdfWidget{nullptr, 3, 0, TpdfRect{50, 50, 150, 150}, {}}};
  const std::vector<TpdfField> fields = {ro, rw};
  int32_t f = -1, w = -1;
  ASSERT_TRUE(FvFieldAt(fields, 0, TpdfPoint{60, 60}, false, f, w));
  EXPECT_EQ(f, 0);
  ASSERT_TRUE(FvFieldAt(fields, 0, TpdfPoint{60, 60}, true, f, w));
  EXPECT_EQ(f, 1);
  EXPECT_EQ(w, 1);  // the widget on page 1 is passed over
  EXPECT_FALSE(FvFieldAt(fields, 0, TpdfPoint{10, 10}, true, f, w));
  EXPECT_FALSE(FvFieldAt(fields, 0, TpdfPoint{150.5, 60}, false, f, w));  // no growing
}

// --- Text size ----------------------------------------------------------------------------------

TEST(PageTools, TextSizeStepsStayWithinFourTo144)
{
  double size = 12;
  for (int i = 0; i < 10; ++i) size = FvStepTextSize(size, 0);
  EXPECT_EQ(size, 4);
  size = 140;
  for (int i = 0; i < 10; ++i) size = FvStepTextSize(size, 1);
  EXPECT_EQ(size, 144);
  EXPECT_EQ(FvStepTextSize(12, 3), 12);
}

}  // namespace
