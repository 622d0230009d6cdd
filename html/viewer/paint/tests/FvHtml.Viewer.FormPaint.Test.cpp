// Form controls painted into small QImages from snapshots: switch track and knob, opacity of
// disabled and transparent controls, list-box rows, the edited field's selection, the caret
// column, the validation message's place and the popup's rows and headers.
#include "html/viewer/paint/FvHtml.Viewer.FormPaint.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

// Node id 7 is shared with Snapshot, and the tests set ActiveNodeId or FieldNodeId to 7 to make
// this control the focused or edited one.
THtmlPaintItem ControlItem(THtmlViewerFormControlKind AKind, const QRectF& ARect)
{
  THtmlPaintItem Item;
  Item.FormControlKind = AKind;
  Item.SourceNodeId = 7;
  Item.Rect = ARect;
  Item.FontSize = 13;
  Item.FontFamily = QStringLiteral("Arial");
  return Item;
}

THtmlViewerFormControlSnapshot Snapshot(THtmlViewerFormControlKind AKind)
{
  THtmlViewerFormControlSnapshot S;
  S.NodeId = 7;
  S.Kind = AKind;
  return S;
}

// The canvas starts opaque white, so the expected colours can be worked out as a blend over white.
// The painter is ended before the image is handed back and read.
QImage Paint(const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl, THtmlViewerFormPaintState AState = {},
             QSize ASize = QSize(120, 60))
{
  QImage Image(ASize, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::white);
  QPainter P(&Image);
  PaintFormControlItem(&P, AItem, AControl, AState);
  P.end();
  return Image;
}

// Within 3 per channel (antialiasing and rounding).
void ExpectColor(const QImage& AImage, int AX, int AY, QRgb AExpected, const char* AWhat)
{
  // Alpha is not compared, since the canvas is opaque. A failure prints the place and the colour
  // found in hexadecimal.
  const QRgb C = AImage.pixel(AX, AY);
  EXPECT_LE(std::abs(qRed(C) - qRed(AExpected)), 3) << AWhat << " at " << AX << "," << AY << std::hex << " got " << C;
  EXPECT_LE(std::abs(qGreen(C) - qGreen(AExpected)), 3) << AWhat << " at " << AX << "," << AY << std::hex << " got " << C;
  EXPECT_LE(std::abs(qBlue(C) - qBlue(AExpected)), 3) << AWhat << " at " << AX << "," << AY << std::hex << " got " << C;
}

TEST(FormPaint, SwitchInASquareBoxGetsAWideTrack)
{
  // 20 x 20: the track becomes 34 px wide, the knob 14 px, 3 px inside the track.
  THtmlViewerFormControlSnapshot S = Snapshot(hfckCheckbox);
  S.Switch = true;
  S.Checked = true;
  // The box covers x 10 to 30, the track x 10 to 44. Switched on, the knob covers 44 - 3 - 14 = 27
  // to 41, so x = 34 is its middle and 42 is track again; switched off it covers 13 to 27 with its
  // middle at 20.
  const THtmlPaintItem Item = ControlItem(hfckCheckbox, QRectF(10, 10, 20, 20));
  const QImage On = Paint(Item, S);
  ExpectColor(On, 16, 20, 0xFF0793C3u, "track left of the knob");
  ExpectColor(On, 34, 20, 0xFFFFFFFFu, "knob at the right");
  ExpectColor(On, 42, 20, 0xFF0793C3u, "track past the box's 20 px");
  ExpectColor(On, 47, 20, 0xFFFFFFFFu, "outside the track");
  S.Checked = false;
  const QImage Off = Paint(Item, S);
  ExpectColor(Off, 20, 20, 0xFFFFFFFFu, "knob at the left");
  ExpectColor(Off, 38, 20, 0xFFD8E2EBu, "track off");
}

struct TOpacityCase {
  const char* Name;
  bool Disabled;
  float Opacity;
  // Red over white keeps its red channel at 255, and green and blue fall to 255 * (1 - opacity):
  // 140 at 0.45 and 242 at 0.05.
  QRgb Expected;  // red over white at the control's opacity
};

class FormPaintOpacityTest : public testing::TestWithParam<TOpacityCase> {};

// The pixel read is near the middle of the box, away from its edges and from any border.
TEST_P(FormPaintOpacityTest, ControlOpacity)
{
  THtmlPaintItem Item = ControlItem(hfckText, QRectF(10, 10, 60, 24));
  Item.FillColor = 0xFFFF0000u;
  Item.Opacity = GetParam().Opacity;
  THtmlViewerFormControlSnapshot S = Snapshot(hfckText);
  S.Disabled = GetParam().Disabled;
  ExpectColor(Paint(Item, S), 40, 22, GetParam().Expected, GetParam().Name);
}

// A disabled control with an opacity of 0.2 still expects 140. Had its own value been used, green
// and blue would be 204; had both been multiplied, they would be about 232.
INSTANTIATE_TEST_SUITE_P(Box, FormPaintOpacityTest,
                         testing::Values(TOpacityCase{"Opaque", false, 1, 0xFFFF0000u},
                                         TOpacityCase{"DisabledIs45Percent", true, 1, qRgb(255, 140, 140)},
                                         TOpacityCase{"DisabledIgnoresOwnOpacity", true, 0.2f, qRgb(255, 140, 140)},
                                         TOpacityCase{"ZeroStillPaintsFivePercent", false, 0, qRgb(255, 242, 242)}),
                         [](const auto& I) { return std::string(I.param.Name); });

// A textarea's text starts at the top of its content box, as Chromium fills it, not in the middle.
TEST(FormPaint, TextareaTextStartsAtTheTop)
{
  THtmlPaintItem Item = ControlItem(hfckTextarea, QRectF(0, 0, 110, 60));
  // Black text on a white page lets a grey value below 100 stand for ink.
  Item.FontColor = 0xFF000000u;
  THtmlViewerFormControlSnapshot S = Snapshot(hfckTextarea);
  S.DisplayText = QStringLiteral("abc");
  const QImage Image = Paint(Item, S);
  int Top = -1;
  // The rows are searched from the top and the outer loop ends with the first one that has ink.
  // Columns near the sides are left out so that a border there is not taken for text.
  for (int y = 0; y < Image.height() && Top < 0; ++y)
    for (int x = 6; x < 100; ++x)
      if (qGray(Image.pixel(x, y)) < 100) {
        Top = y;
        break;
      }
  // A 15.6 px line centred in the 60 px box would start near y = 22, well past the limit of 10.
  EXPECT_GE(Top, 2);
  EXPECT_LE(Top, 10) << "the first line is centred";
}

TEST(FormPaint, ListBoxRowsShowSelectionAndFocus)
{
  THtmlPaintItem Item = ControlItem(hfckSelect, QRectF(0, 0, 80, 64));
  THtmlViewerFormControlSnapshot S = Snapshot(hfckSelect);
  S.ListBox = true;
  // With three visible rows and the top option 1, options 1, 2 and 3 are shown. The unselected
  // pixel at y = 12 is thus in the row of option 1.
  S.VisibleOptionCount = 3;
  S.TopOptionIndex = 1;
  for (int I = 0; I < 5; ++I) {
    THtmlViewerFormOptionSnapshot O;
    O.Index = I;
    O.Text = QString();  // no text: the row colours alone
    O.Selected = I == 2;
    S.Options.push_back(O);
  }
  // Row height (64 - 4) / 3 = 20; option 2 is the second visible row (y 22 .. 42).
  const QImage Blurred = Paint(Item, S);
  ExpectColor(Blurred, 40, 32, 0xFFD5E5FAu, "selected row, not focused");
  ExpectColor(Blurred, 40, 12, 0xFFFFFFFFu, "unselected row");
  THtmlViewerFormPaintState Focused;
  // The focus is given by the node id alone; the snapshot stays the same and just the row colour
  // changes.
  Focused.ActiveNodeId = 7;
  ExpectColor(Paint(Item, S, Focused), 40, 32, 0xFF1769E0u, "selected row, focused");
}

TEST(FormPaint, EditedFieldShowsItsSelection)
{
  THtmlPaintItem Item = ControlItem(hfckText, QRectF(0, 0, 110, 24));
  THtmlViewerFormControlSnapshot S = Snapshot(hfckText);
  // The stored, edited and displayed texts are set alike, so it makes no difference to this test
  // which of them the painter reads.
  S.Value = S.EditValue = S.DisplayText = QStringLiteral("WWWWWW");
  THtmlViewerFormPaintState State;
  State.ActiveNodeId = State.FieldNodeId = 7;
  // Anchor 0 and caret 6 select all six letters.
  State.FieldAnchor = 0;
  State.FieldCaret = 6;
  State.CanvasFocused = true;
  const float Width = MeasureFormControlText(Item, S.DisplayText);
  // The text has to be wide enough for x = 3 to lie in the band, otherwise the samples below would
  // say nothing.
  ASSERT_GT(Width, 20);
  // Between two glyphs near the top of the band: selection colour; past the text: none.
  ExpectColor(Paint(Item, S, State), 3, 4, 0xFFB3D4FCu, "selection band");
  // The 8 px past the measured width leave room for the inset of the content box, so that this
  // pixel lies behind the band's end.
  ExpectColor(Paint(Item, S, State), int(Width) + 8, 4, 0xFFFFFFFFu, "after the text");
  State.CanvasFocused = false;
  ExpectColor(Paint(Item, S, State), 3, 4, 0xFFDCDFE4u, "selection band, canvas not focused");
}

TEST(FormPaint, MeasureCountsTrailingSpaces)
{
  const THtmlPaintItem Item = ControlItem(hfckText, QRectF(0, 0, 100, 20));
  const float Plain = MeasureFormControlText(Item, QStringLiteral("ab"));
  // A measure taken from the ink would give both strings the same width, and the caret would not
  // move when a space is typed at the end.
  const float Spaced = MeasureFormControlText(Item, QStringLiteral("ab "));
  EXPECT_GT(Plain, 5);
  EXPECT_GT(Spaced, Plain + 2);
  EXPECT_EQ(MeasureFormControlText(Item, QString()), 0);
}

TEST(FormPaint, HugeValuesAreShownOnlyInPart)
{
  const THtmlPaintItem Item = ControlItem(hfckText, QRectF(0, 0, 100, 20));
  // The text is eight times the shown limit. Its measure must equal that of its first
  // kFormShownTextMax characters, which keeps the work bounded however long the value is.
  const QString Huge(kFormShownTextMax * 8, u'x');
  EXPECT_EQ(MeasureFormControlText(Item, Huge), MeasureFormControlText(Item, Huge.left(kFormShownTextMax)));
  THtmlViewerFormControlSnapshot S = Snapshot(hfckText);
  S.Value = S.EditValue = S.DisplayText = Huge;
  THtmlViewerFormPaintState State;
  State.ActiveNodeId = State.FieldNodeId = 7;
  // Caret and anchor lie far beyond the shown part; painting has to cope with positions that have
  // no glyph.
  State.FieldCaret = State.FieldAnchor = int(Huge.size());
  EXPECT_FALSE(Paint(Item, S, State).isNull());
  // The caret at the end scrolls to the end of the shown part.
  float Scroll = 0;
  UpdateTextFieldScroll(Item, Huge, int(Huge.size()), Scroll);
  // The shown width less the room for it, which is the content width minus 2 px, is the largest
  // useful scroll. The caret position is cut to the shown part before it is measured.
  EXPECT_NEAR(Scroll, MeasureFormControlText(Item, Huge) - (FormControlContentRect(Item).width() - 2), 0.5);
}

TEST(FormPaint, ScrollFollowsTheCaret)
{
  const THtmlPaintItem Item = ControlItem(hfckText, QRectF(0, 0, 60, 20));
  const QString Text = QStringLiteral("a long text that does not fit");
  // The same 2 px are held back here, so a caret behind the last letter still falls inside the
  // content box.
  const float Available = float(FormControlContentRect(Item).width()) - 2;
  const float Total = MeasureFormControlText(Item, Text);
  float Scroll = 0;
  // The scroll value is both input and output: each call starts from the last position and moves
  // it as far as the caret requires.
  UpdateTextFieldScroll(Item, Text, int(Text.size()), Scroll);
  EXPECT_NEAR(Scroll, Total - Available, 0.01);
  UpdateTextFieldScroll(Item, Text, 0, Scroll);
  EXPECT_EQ(Scroll, 0);
  // The text "ab" fits, so its largest scroll is 0 and the old value, left over from a longer
  // text, is pulled back to it.
  Scroll = 1e6f;  // never past the end
  UpdateTextFieldScroll(Item, QStringLiteral("ab"), 2, Scroll);
  EXPECT_EQ(Scroll, 0);
}

TEST(FormPaint, CaretOfAnEmptyFieldSitsAtTheContentLeft)
{
  // The caret's x is the box's left 10 + border 2 + padding 2 = 14, plus 0.5 for the middle of the
  // pixel column.
  THtmlPaintItem Item = ControlItem(hfckText, QRectF(10, 10, 100, 21));
  Item.PaddingLeft = 2;
  Item.StrokeThickness = 2;
  THtmlViewerFormControlSnapshot S = Snapshot(hfckText);
  S.DisplayText = QStringLiteral("Placeholder");  // the placeholder is never measured
  THtmlViewerFormPaintState State;
  // The control is active, but FieldNodeId is not set, so it is not treated as the edited field
  // and the caret goes to the start of the content.
  State.ActiveNodeId = 7;
  QPointF Top, Bottom;
  ASSERT_TRUE(FormControlCaretLine(Item, S, State, Top, Bottom));
  EXPECT_DOUBLE_EQ(Top.x(), 14.5);
  // The caret is one line tall, 1.2 times the font size: 15.6 px for 13 px text.
  EXPECT_NEAR(Bottom.y() - Top.y(), 1.2 * 13, 1e-4);
  // In the edited field a selection hides the caret.
  S.Value = S.EditValue = S.DisplayText = QStringLiteral("abc");
  State.FieldNodeId = 7;
  State.FieldCaret = 3;
  // The anchor differs from the caret, so letters 1 and 2 are selected. FormControlCaretLine
  // returns false and there is no line to draw.
  State.FieldAnchor = 1;
  EXPECT_FALSE(FormControlCaretLine(Item, S, State, Top, Bottom));
}

// The columns from the first to the last with ink darker than mid-grey; -1, -1 without any.
std::pair<int, int> InkColumns(const QImage& AImage)
{
  // The inner loop leaves a column at its first dark pixel. First is set once and Last moves along
  // with every column that has ink.
  int First = -1, Last = -1;
  for (int X = 0; X < AImage.width(); ++X)
    for (int Y = 0; Y < AImage.height(); ++Y)
      if (qGray(AImage.pixel(X, Y)) < 128) {
        if (First < 0) First = X;
        Last = X;
        break;
      }
  return {First, Last};
}

// A label's box is measured with its letter spacing: the label is drawn with it too, and the
// measures of a field's caret and selection take it.
TEST(FormPaint, LetterSpacingSpreadsTheLabelAndItsMeasure)
{
  const QString Label = QStringLiteral("SEE ALL NEW IN");
  THtmlPaintItem Plain = ControlItem(hfckButton, QRectF(0, 0, 230, 24));
  // Left alignment makes both labels start at the same column. Centred ones would spread to both
  // sides and their first columns would differ.
  Plain.TextAlign = mtaLeft;
  THtmlPaintItem Spaced = Plain;
  Spaced.LetterSpacing = 3;
  THtmlViewerFormControlSnapshot S = Snapshot(hfckButton);
  S.DisplayText = Label;
  const auto [PlainFirst, PlainLast] = InkColumns(Paint(Plain, S, {}, QSize(240, 24)));
  const auto [SpacedFirst, SpacedLast] = InkColumns(Paint(Spaced, S, {}, QSize(240, 24)));
  // A result of -1 means that no ink was found; the differences below would then compare nothing.
  ASSERT_GE(PlainFirst, 0);
  ASSERT_GE(SpacedFirst, 0);
  EXPECT_NEAR(SpacedFirst, PlainFirst, 1);
  // Thirteen gaps between fourteen letters, 3 px wider each.
  EXPECT_NEAR((SpacedLast - SpacedFirst) - (PlainLast - PlainFirst), 13 * 3, 2);
  // The measure adds the spacing after each of the fourteen characters, the last one too: 14 * 3 =
  // 42. The ink ends at the last letter and so grows by 13 * 3 = 39.
  EXPECT_NEAR(MeasureFormControlText(Spaced, Label) - MeasureFormControlText(Plain, Label), 14 * 3, 0.5);
  // Spacing that is not a number is none.
  Spaced.LetterSpacing = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FLOAT_EQ(MeasureFormControlText(Spaced, Label), MeasureFormControlText(Plain, Label));
}

// MessageLength is enough to describe the message, since the test fills it with a repeated letter.
// A CanvasHeight of -1 stands for a canvas of unknown height.
struct TBubbleCase {
  const char* Name;
  QRectF Item;
  int MessageLength;
  float ViewportWidth;
  float CanvasHeight;
  QRectF Expected;
};

class FormBubbleTest : public testing::TestWithParam<TBubbleCase> {};

TEST_P(FormBubbleTest, Bounds)
{
  const TBubbleCase& C = GetParam();
  QRectF Bounds;
  ASSERT_TRUE(FormValidationBubbleBounds(C.Item, QString(C.MessageLength, u'x'), C.ViewportWidth, C.CanvasHeight, Bounds));
  EXPECT_NEAR(Bounds.left(), C.Expected.left(), 0.01);
  EXPECT_NEAR(Bounds.top(), C.Expected.top(), 0.01);
  EXPECT_NEAR(Bounds.width(), C.Expected.width(), 0.01);
  EXPECT_NEAR(Bounds.height(), C.Expected.height(), 0.01);
}

// Below, the bubble starts 6 px under the control: 10 + 20 + 6 = 36. In the third case 126 + 48 =
// 174 exceeds the canvas of 130, so it goes above, to 100 - 6 - 48 = 46. In the fourth that would
// be 40 - 54 = -14, so it stays below. Sixty characters in a viewport of 300 get 300 - 8 = 292 px
// and are moved left to x = 4; short messages are 140 px wide.
INSTANTIATE_TEST_SUITE_P(
    Message, FormBubbleTest,
    testing::Values(TBubbleCase{"SixtyCharsIn300", QRectF(50, 10, 80, 20), 60, 300, 500, QRectF(4, 36, 292, 48)},
                    TBubbleCase{"ShortMessage", QRectF(50, 10, 80, 20), 2, 600, 500, QRectF(50, 36, 140, 48)},
                    TBubbleCase{"AboveNearTheBottom", QRectF(10, 100, 80, 20), 10, 600, 130, QRectF(10, 46, 140, 48)},
                    TBubbleCase{"BelowWhenNoRoomAbove", QRectF(10, 40, 80, 20), 10, 600, 70, QRectF(10, 66, 140, 48)},
                    TBubbleCase{"BelowWithoutCanvas", QRectF(10, 100, 80, 20), 10, 600, -1, QRectF(10, 126, 140, 48)}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(FormPaint, PopupHeadersCompareLabelsIgnoringCase)
{
  THtmlViewerFormControlSnapshot S = Snapshot(hfckSelect);
  // The first two labels differ in case alone and share one header, so three options need two
  // headers.
  const char* Labels[] = {"A", "a", "B"};
  for (int I = 0; I < 3; ++I) {
    THtmlViewerFormOptionSnapshot O;
    O.Index = I;
    O.Text = QStringLiteral("o%1").arg(I);
    O.GroupLabel = QString::fromUtf8(Labels[I]);
    S.Options.push_back(O);
  }
  EXPECT_EQ(FormSelectPopupHeaderCount(S, 0, 3), 2);
  // The asked width of 50 is raised to 90. The height is three rows of 25, two headers of 21 and 2
  // px for the frame, 119 in all.
  EXPECT_EQ(FormSelectPopupSize(50, S, 0, 3), QSizeF(90, 3 * 25 + 2 * 21 + 2));
  // Started at the second option, its label opens a header again.
  EXPECT_EQ(FormSelectPopupHeaderCount(S, 1, 2), 2);
  // Rows from y = 1: header (1..22), o0 (22..47), o1 (47..72), header, o2.
  EXPECT_EQ(FormSelectPopupOptionAt(S, 0, 3, 90, QPointF(10, 10)), -1);
  EXPECT_EQ(FormSelectPopupOptionAt(S, 0, 3, 90, QPointF(10, 30)), 0);
  EXPECT_EQ(FormSelectPopupOptionAt(S, 0, 3, 90, QPointF(10, 60)), 1);
  EXPECT_EQ(FormSelectPopupOptionAt(S, 0, 3, 90, QPointF(10, 100)), 2);
  // The popup is 90 px wide, so x = 95 misses it although y = 30 is in the first option's row. A
  // header answers -1 as well, so a click on it chooses nothing.
  EXPECT_EQ(FormSelectPopupOptionAt(S, 0, 3, 90, QPointF(95, 30)), -1);
  // The active row is highlighted.
  S.ActiveOptionIndex = 1;
  QImage Image(90, 121, QImage::Format_ARGB32_Premultiplied);
  // The image starts black, so a row that was left unpainted could not pass for the white plain
  // one.
  Image.fill(Qt::black);
  QPainter P(&Image);
  PaintFormSelectPopup(&P, QSizeF(90, 121), S, 0, 3);
  P.end();
  // y = 59 is in the middle of the row of option 1 (47 to 72), the active one.
  ExpectColor(Image, 5, 59, 0xFF1769E0u, "active row");
  ExpectColor(Image, 5, 10, 0xFFF1F3F4u, "header");
  ExpectColor(Image, 5, 30, 0xFFFFFFFFu, "plain row");
}

}  // namespace
