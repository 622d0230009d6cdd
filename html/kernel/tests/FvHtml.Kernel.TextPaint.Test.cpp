#include "html/kernel/FvHtml.Kernel.TextPaint.h"

#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.Emoji.h"
#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.TextDraw.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "platform/testing/FvTestUtil.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// "foo" then "bar" of one text node, 13 px, side by side on one line.
THtmlTextLayoutToken Word(const QString& AText, double ALeft, int AOffset, const QString& ASignature)
{
  // The defaults make two calls a mergeable pair: with lefts 0 and 20 the boxes touch, and offsets
  // 0 and 3 follow on from each other because the text length, here 3, is also the source length.
  // The height of 16 puts the bottom at 26.
  THtmlTextLayoutToken T;
  T.Text = AText;
  T.Rect = QRectF(ALeft, 10, 20, 16);
  T.SourceNodeId = 7;
  T.SourceTextOffset = AOffset;
  T.SourceTextLength = int(AText.size());
  T.FontSize = 13;
  T.FontFamily = QStringLiteral("Arial");
  T.FontColor = 0xFF000000;
  T.EditShaping().PrimaryScript = QStringLiteral("latin");
  T.ClusterCount = int(AText.size());
  T.EditShaping().ShapingRunCount = 1;
  T.EditShaping().ShapingRunSignature = ASignature;
  T.TextDirection = mtdLtr;
  return T;
}

// One change to a pair that would otherwise merge, and whether it still does. Since the rest of
// the pair stays as it was, a false result can be put down to that one change.
struct TMergeCase {
  const char* Name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*Edit)(THtmlTextLayoutToken& APrevious, THtmlTextLayoutToken& ANext);
  bool Merges;
};

// The pairs on both sides of a limit fix it. At 13 px a gap of 9.75, which is 0.75 of the size,
// still merges and 12 does not. At 4 px the same share would allow only 3, yet a gap of 6 merges,
// so small sizes have a lower bound on the limit. An overlap of 0.5 passes and 0.6 fails. A size
// difference of 0.04 passes and 0.1 fails. Source offsets must meet exactly, 0 + 3 = 3, unless
// both tokens have node id 0.
const TMergeCase kMergeCases[] = {
    {"Adjacent", [](THtmlTextLayoutToken&, THtmlTextLayoutToken&) {}, true},
    {"GapAtLimitOf13px", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.Rect.moveLeft(20 + 9.75); }, true},
    {"GapOf12px", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.Rect.moveLeft(20 + 12); }, false},
    {"GapOf6pxAtSmallSize",
     [](THtmlTextLayoutToken& P, THtmlTextLayoutToken& N) { P.FontSize = N.FontSize = 4; N.Rect.moveLeft(26); }, true},
    {"OverlapHalfPixel", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.Rect.moveLeft(19.5); }, true},
    {"OverlapMore", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.Rect.moveLeft(19.4); }, false},
    {"TabStop", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.IsTabStop = true; }, false},
    {"TabStopBefore", [](THtmlTextLayoutToken& P, THtmlTextLayoutToken&) { P.IsTabStop = true; }, false},
    {"CollapsibleSpace", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.IsCollapsibleWhitespace = true; }, false},
    {"SourceNotContinued", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.SourceTextOffset = 4; }, false},
    {"OtherNode", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.SourceNodeId = 8; }, false},
    {"NoSourceAnyOffset",
     [](THtmlTextLayoutToken& P, THtmlTextLayoutToken& N) { P.SourceNodeId = N.SourceNodeId = 0; N.SourceTextOffset = 40; }, true},
    {"FamilyInOtherCase", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.FontFamily = QStringLiteral("ARIAL"); }, true},
    {"LinkInOtherCase",
     [](THtmlTextLayoutToken& P, THtmlTextLayoutToken& N) { P.LinkHref = QStringLiteral("a.html"); N.LinkHref = QStringLiteral("A.HTML"); }, true},
    {"OtherLink", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.LinkHref = QStringLiteral("b.html"); }, false},
    {"SizeWithin005", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.FontSize = 13.04f; }, true},
    {"SizeBeyond005", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.FontSize = 13.1f; }, false},
    {"OtherColour", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.FontColor = 0xFF0000FF; }, false},
    {"OtherBackground", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.BackgroundColor = 0xFFFFFF00; }, true},
    {"Bold", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.FontStyles = hfsBold; }, false},
    {"OtherLevel", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.BidiLevel = 2; }, false},
    {"OtherScript",
     [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.EditShaping().PrimaryScript = QStringLiteral("greek"); }, false},
    {"TopShifted", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.Rect.translate(0, 0.6); }, false},
    {"Image", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.Kind = mlrImage; }, false},
    {"EmptyText", [](THtmlTextLayoutToken&, THtmlTextLayoutToken& N) { N.Text.clear(); }, false},
};

class KernelTextPaintMerge : public testing::TestWithParam<TMergeCase> {};

TEST_P(KernelTextPaintMerge, Rule)
{
  // The first box ends at 20, where the second starts, and the differing signatures "a" and "b"
  // must not stop a merge.
  THtmlTextLayoutToken P = Word(QStringLiteral("foo"), 0, 0, QStringLiteral("a"));
  THtmlTextLayoutToken N = Word(QStringLiteral("bar"), 20, 3, QStringLiteral("b"));
  GetParam().Edit(P, N);
  EXPECT_EQ(CanMergeTextPaintTokens(P, N), GetParam().Merges);
  // The list function has to agree with the pair rule. A refused pair comes back as two tokens,
  // also when the second one has no text, so nothing is dropped on the way.
  EXPECT_EQ(MergeTextPaintTokens({P, N}).size(), GetParam().Merges ? 1u : 2u);
}

// The case name becomes part of the test's name, so names must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kernel, KernelTextPaintMerge, testing::ValuesIn(kMergeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(KernelTextPaint, MergedTokenCombinesFieldsAndSignatures)
{
  // A gap of 2 px and a bottom 0.4 px lower both stay within the merge limits, and they make the
  // joined rect tell a true union from a copy of either box.
  THtmlTextLayoutToken P = Word(QStringLiteral("foo"), 0, 0, QStringLiteral("a"));
  THtmlTextLayoutToken N = Word(QStringLiteral("bar"), 22, 3, QStringLiteral("b"));
  N.Rect.setBottom(N.Rect.bottom() + 0.4);
  N.HasComplexClusters = true;
  // Unequal counts, 1 and 2, show that the merged count is their sum of 3 and not the number of
  // tokens joined.
  N.EditShaping().ShapingRunCount = 2;
  const std::vector<THtmlTextLayoutToken> M = MergeTextPaintTokens({P, N});
  // The merge writes its own record: the tokens it read keep theirs.
  EXPECT_EQ(P.Shaping().ShapingRunSignature, QStringLiteral("a"));
  EXPECT_EQ(P.Shaping().ShapingRunCount, 1);
  // Tokens can share one shaping record, so writing the merged signature and count through a
  // shared one would change the tokens that were read as well.
  EXPECT_FALSE(M[0].ShapingValues.SharesWith(P.ShapingValues));
  ASSERT_EQ(M.size(), 1u);
  EXPECT_EQ(M[0].Text, QStringLiteral("foobar"));
  EXPECT_EQ(M[0].SourceTextLength, 6);
  EXPECT_EQ(M[0].ClusterCount, 6);
  EXPECT_EQ(M[0].Shaping().ShapingRunCount, 3);
  EXPECT_TRUE(M[0].HasComplexClusters);
  // The union runs from the first token's left, 0, to the second's right, 22 + 20 = 42, and takes
  // in the lower bottom, 26.4.
  EXPECT_EQ(M[0].Rect, QRectF(QPointF(0, 10), QPointF(42, N.Rect.bottom())));
  // The signature is the MD5 of "a|b", as md5sum computes it.
  if (FvTestHaveTool(QStringLiteral("md5sum"))) {
    // The input is passed without a line end, which would change the digest. The tool prints the
    // 32 hex digits first and the input's name after them, hence the cut.
    const TFvToolResult R = FvTestRunTool(QStringLiteral("md5sum"), {}, QByteArray("a|b"));
    ASSERT_EQ(R.ExitCode, 0);
    EXPECT_EQ(M[0].Shaping().ShapingRunSignature, QString::fromLatin1(R.Stdout.left(32)));
  }
}

struct TOrderCase {
  const char* Name;
  const char* Directions;  // one run each: L, R or A (automatic)
  THtmlTextDirectionKind Base;
  // Indexes into the logical runs, listed from left to right as they are to be painted.
  std::vector<int> Order;
};

// In a right-to-left base the whole sequence is reversed and neighbouring left-to-right runs are
// then put back in reading order: RLLR turns into 3, 2, 1, 0 and then 3, 1, 2, 0. In a
// left-to-right base only the neighbouring right-to-left runs swap, so LRRL gives 0, 2, 1, 3. An
// automatic base follows the first run, and with nothing but automatic runs the order stays
// logical.
const TOrderCase kOrderCases[] = {
    {"AllLtr", "LLL", mtdLtr, {0, 1, 2}},
    {"AllRtl", "RRR", mtdRtl, {2, 1, 0}},
    {"LtrRunInsideRtl", "RLR", mtdRtl, {2, 1, 0}},
    {"TwoLtrRunsInsideRtl", "RLLR", mtdRtl, {3, 1, 2, 0}},
    {"RtlRunsInsideLtr", "LRRL", mtdLtr, {0, 2, 1, 3}},
    {"BaseFromFirstRun", "RL", mtdAuto, {1, 0}},
    {"AutomaticRunsTakeTheBase", "RAR", mtdRtl, {2, 1, 0}},
    {"AllAutomatic", "AAA", mtdAuto, {0, 1, 2}},
    {"None", "", mtdRtl, {}},
};

class KernelTextPaintVisualOrder : public testing::TestWithParam<TOrderCase> {};

TEST_P(KernelTextPaintVisualOrder, Runs)
{
  std::vector<THtmlTextShapingRun> Runs;
  for (const char* C = GetParam().Directions; *C; ++C) {
    THtmlTextShapingRun R;
    R.Text = QStringLiteral("x");
    // The text is the same "x" in each run, so the order can only come from this field and the
    // base. With an empty string the loop adds no run and the result must be empty too.
    R.TextDirection = *C == 'L' ? mtdLtr : *C == 'R' ? mtdRtl : mtdAuto;
    Runs.push_back(R);
  }
  EXPECT_EQ(VisualRunOrder(Runs, GetParam().Base), GetParam().Order);
}

INSTANTIATE_TEST_SUITE_P(Kernel, KernelTextPaintVisualOrder, testing::ValuesIn(kOrderCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(KernelTextPaint, DrawRectCentresOnOneLineAndWidensItalic)
{
  struct TCase {
    float Size;
    THtmlFontStyles Styles;
    THtmlTextDirectionKind Direction;
    // An italic glyph leans out of its advance box, and the room for it goes to the end side of
    // the text: right for left-to-right, left for right-to-left.
    double Left, Right;  // widening on each side
  };
  // The 3.6 px at size 20 are 0.18 of the size. At size 10 that share would be 1.8, so the 2
  // expected there shows a lower bound. Upright text gets nothing.
  const TCase Cases[] = {
      {20, hfsItalic, mtdLtr, 0, 3.6}, {10, hfsItalic, mtdLtr, 0, 2}, {20, hfsItalic, mtdRtl, 3.6, 0}, {20, 0, mtdLtr, 0, 0}};
  for (const TCase& C : Cases) {
    THtmlTextLayoutToken T = Word(QStringLiteral("Word"), 50, 0, QString());
    T.FontSize = C.Size;
    T.FontStyles = C.Styles;
    T.TextDirection = C.Direction;
    // The box is much taller than a line, from 100 to 160, so the centring shows: the drawn rect
    // keeps the text's own height around the middle at 130.
    T.Rect = QRectF(50, 100, 40, 60);
    const QRectF D = ComputeTextDrawRect(T);
    // The width of 10000 keeps the word from wrapping, and the family is resolved for the text
    // first, so that the height is that of one line in the font used.
    const double H = HtmlMeasureTextHeight(T.Text, 10000, C.Size, C.Styles, ResolveFontFamilyForText(T.FontFamily, T.Text));
    // Without a real height the comparisons below could hold for an empty rect.
    ASSERT_GT(H, 5);
    EXPECT_NEAR(D.left(), 50 - C.Left, 1e-4) << C.Size;
    EXPECT_NEAR(D.right(), 90 + C.Right, 1e-4) << C.Size;
    EXPECT_NEAR(D.height(), H, 1e-3);
    EXPECT_NEAR(D.center().y(), 130, 1e-3);
  }
  // An image token keeps its rect untouched, even with the italic style set: neither the widening
  // nor the centring applies.
  THtmlTextLayoutToken Image = Word(QStringLiteral("x"), 0, 0, QString());
  Image.Kind = mlrImage;
  Image.FontStyles = hfsItalic;
  EXPECT_EQ(ComputeTextDrawRect(Image), Image.Rect);
}

// The ink of one column: its summed coverage and the coverage-weighted centre row.
void ColumnInk(const QImage& AImage, int AX, double& ASum, double& ACentre)
{
  // Each pixel counts at its middle, Y + 0.5. With rows 41 and 42 fully inked the sum is 2 and the
  // moment 41.5 + 42.5 = 84, so the centre is 42, the edge between them. Partly covered rows count
  // by their share, which makes a line at a fractional position measurable. A column without ink
  // gives 0 for both.
  ASum = 0;
  double Moment = 0;
  for (int Y = 0; Y < AImage.height(); ++Y) {
    const double A = qAlpha(AImage.pixel(AX, Y)) / 255.0;
    ASum += A;
    Moment += A * (Y + 0.5);
  }
  ACentre = ASum > 0 ? Moment / ASum : 0;
}

TEST(KernelTextPaint, StrikeLineThicknessAndPositionOnPixels)
{
  struct TCase {
    float FontSize;
    double Thickness;
  };
  // The thickness is the font size over 14, so 28 gives 2 and 42 gives 3, but never below one
  // pixel: 7 would give 0.5 and still gets 1.
  for (const TCase C : {TCase{28, 2}, TCase{42, 3}, TCase{14, 1}, TCase{7, 1}}) {
    QImage Image(120, 80, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    // The box runs from 20 to 60, so the line's centre belongs at 20 + 22 = 42. At 3 px thick it
    // covers half of rows 40 and 43 and the whole of 41 and 42, which still adds up to 3 around
    // 42.
    DrawStrikeLine(&P, QRectF(10, 20, 100, 40), 0xFF000000, C.FontSize);
    P.end();
    double Sum = 0, Centre = 0;
    // Column 60 is the middle of the box, well away from the ends. Column 5, read further down,
    // lies outside it.
    ColumnInk(Image, 60, Sum, Centre);
    EXPECT_NEAR(Sum, C.Thickness, 0.05) << C.FontSize;
    EXPECT_NEAR(Centre, 20 + 0.55 * 40, 0.05) << C.FontSize;
    ColumnInk(Image, 5, Sum, Centre);
    EXPECT_EQ(Sum, 0) << "nothing left of the box";
  }
}

// A token's glyphs stand on the line layout's baseline rounded to the nearest row, a half row
// going down: a 16 px "H" of Arial on a line 0, 0.375, 0.5 and 0.875 px down a probe page ends
// on rows 13, 13, 14 and 14 in headless Chromium (baseline 14 px below the line's top). The
// token's own rect (a line of another height) must not move it.
TEST(KernelTextPaint, GlyphsStandOnTheLayoutsBaselineRounded)
{
  InstallHtmlTextServices();
  struct TCase {
    double Top;
    double RectHeight;
    int LastInkRow;
  };
  // The expected row is the rounded baseline less one, as the letter's feet fill the row above it:
  // 0.375 + 14 rounds to 14 and ends on row 13, while 0.5 + 14 goes up to 15 and ends on row 14.
  // The heights 24 and 12 would shift the letter if it were centred in its rect.
  for (const TCase C : {TCase{0, 18, 13}, TCase{0.375, 18, 13}, TCase{0.5, 18, 14}, TCase{0.875, 18, 14},
                        TCase{0.5, 24, 14}, TCase{0.25, 12, 13}}) {
    THtmlTextLayoutToken T;
    T.Kind = mlrText;
    T.Text = QStringLiteral("H");
    T.FontSize = 16;
    T.FontFamily = QStringLiteral("Arial");
    T.FontColor = 0xFF000000;
    T.Rect = QRectF(2, C.Top, 20, C.RectHeight);
    T.BaselineOffset = 14;
    QImage Image(30, 40, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    DrawTextToken(&P, T);
    P.end();
    // Rows are scanned downwards, so the last hit is the lowest inked row. Alpha of 40 or less is
    // taken for the faint fringe of antialiasing, and -1 is left when nothing was drawn.
    int Last = -1;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if (qAlpha(Image.pixel(X, Y)) > 40) Last = Y;
    EXPECT_EQ(Last, C.LastInkRow) << "top " << C.Top << ", rect " << C.RectHeight;
  }
}

// Qt draws a font at whole pixel sizes; text at a fractional size must still end where the
// measure puts it, not where the next whole size would (13.51 px drawn at 14 px ran 4 px long).
TEST(KernelTextPaint, FractionalSizesEndAtTheMeasuredWidth)
{
  const QString Text = QStringLiteral("PY_VERSION_HEX_MM");
  const QString Family = QStringLiteral("DejaVu Sans Mono");
  for (const float Size : {13.51f, 14.0f, 15.4f}) {
    QImage Image(300, 40, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    // The text starts at the box's left, 10, and the box is wide enough at 280 px for the end to
    // be set by the glyphs alone.
    DrawTextRun(&P, QRectF(10, 5, 280, 30), Text, Size, 0, Family, 0, 0xFF000000, false, mtdLtr);
    P.end();
    // This becomes the index of the last inked column, so the ink's right edge lies one further,
    // at Right + 1. At 14 px the blank part of the final letter comes to 14 * 0.6 / 12 = 0.7 px,
    // which is taken off the measured end.
    int Right = -1;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if (qAlpha(Image.pixel(X, Y)) > 64) Right = std::max(Right, X);
    const float Width = HtmlTextMeasure().MeasureShapedTextWidth(Text, Size, 0, Family, 0, mtdLtr);
    // The last "M" fills its advance but for about a twelfth of it on the right.
    EXPECT_NEAR(Right + 1, 10 + Width - Size * 0.6f / 12, 1.0) << Size;
  }
}

TEST(KernelTextPaint, ClusterOffsetsEndAtTheSpacedWidth)
{
  const QString Text = QStringLiteral("abc");
  // The offsets are the ends of the clusters and not their starts: the first already holds one
  // advance with its spacing, and the last is the width of the whole text with the spacing after
  // its final letter.
  const std::vector<float> Offsets = MeasureClusterOffsets(Text, 16, 0, QStringLiteral("Arial"), 2, mtdLtr);
  ASSERT_EQ(Offsets.size(), 3u);
  EXPECT_LT(Offsets[0], Offsets[1]);
  EXPECT_LT(Offsets[1], Offsets[2]);
  EXPECT_NEAR(Offsets[2], HtmlTextMeasure().MeasureShapedTextWidth(Text, 16, 0, QStringLiteral("Arial"), 2, mtdLtr), 0.01);
  // Each step holds the spacing: wider than the unspaced step by 2.
  const std::vector<float> Plain = MeasureClusterOffsets(Text, 16, 0, QStringLiteral("Arial"), 0, mtdLtr);
  // The size is checked before indexing. The spacing adds up along the text, so the first end
  // moves by 2 and the third by 3 * 2 = 6.
  ASSERT_EQ(Plain.size(), 3u);
  EXPECT_NEAR(Offsets[0] - Plain[0], 2, 0.05);
  EXPECT_NEAR(Offsets[2] - Plain[2], 6, 0.05);
}

// Colourful pixels (emoji art, not grey text): their bounding box.
QRect ColourBox(const QImage& AImage)
{
  // A null rect united with a pixel's rect gives that pixel's rect, so the box grows from the
  // first hit and stays empty when there is none. Black and grey have saturation 0 and fall out
  // whatever their alpha, which leaves the letters beside an emoji uncounted.
  QRect Box;
  for (int Y = 0; Y < AImage.height(); ++Y)
    for (int X = 0; X < AImage.width(); ++X) {
      const QColor C = QColor::fromRgba(AImage.pixel(X, Y));
      if (C.alpha() > 128 && C.hsvSaturation() > 100) Box |= QRect(X, Y, 1, 1);
    }
  return Box;
}

class KernelTextPaintEmoji : public testing::Test {
protected:
  void SetUp() override
  {
    // The variable is set before the reset, and each later change is followed by a reset as well,
    // so that images found under one setting do not serve a test that runs under another.
    qputenv("OMBMAIL_EMOJI_ASSETS", QByteArray(FV_SOURCE_DIR "/Assets/Emojis/ombmail-emojis.zip"));
    ResetEmojiAssets();
  }
  void TearDown() override
  {
    // A test may have pointed the variable elsewhere, so it is removed here whatever its value,
    // and the next test starts from a known state.
    qunsetenv("OMBMAIL_EMOJI_ASSETS");
    ResetEmojiAssets();
  }
  static QImage Draw(const QString& AText, const QRectF& ABox, bool& ADrawn)
  {
    QImage Image(240, 60, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    // The result tells the test whether the function took the text on at all, which blank pixels
    // alone could not.
    ADrawn = DrawTextWithEmoji(&P, ABox, AText, 16, 0, QStringLiteral("Arial"), 0, 0xFF000000, mtdLtr);
    // The painter has to let go of the image before it is handed back to the caller.
    P.end();
    return Image;
  }
};

TEST_F(KernelTextPaintEmoji, BitmapSizedAndCentredAfterTheText)
{
  const QString Text = QStringLiteral("ab \U0001F600");
  // The emoji's cell begins after the text before it, the space included, so its left edge is
  // found from that text's measured width.
  const double Lead = HtmlTextMeasure().MeasureTextWidth(QStringLiteral("ab "), 16, false, false, QStringLiteral("Arial"), 0);
  struct TCase {
    double BoxHeight, Size;
  };
  // The image is as large as the font, 16, unless the box is lower, when it shrinks to the box
  // height of 10.
  for (const TCase C : {TCase{30, 16}, TCase{10, 10}}) {
    bool Drawn = false;
    const QImage Image = Draw(Text, QRectF(20, 10, 200, C.BoxHeight), Drawn);
    EXPECT_TRUE(Drawn);
    const QRect Box = ColourBox(Image);
    ASSERT_FALSE(Box.isEmpty()) << "no emoji image at box height " << C.BoxHeight;
    // In the box of 30 the image starts at 10 + (30 - 16) / 2 = 17, and in the box of 10 right at
    // the top. The cell stays 16 px wide in both cases, so the smaller image stands (16 - 10) / 2
    // = 3 px further in.
    const double Top = 10 + (C.BoxHeight - C.Size) / 2;
    const double Left = 20 + Lead + (16 - C.Size) / 2;
    EXPECT_NEAR(Box.top(), Top, 1.5) << C.BoxHeight;
    EXPECT_NEAR(Box.bottom() + 1, Top + C.Size, 1.5) << C.BoxHeight;
    EXPECT_NEAR(Box.left(), Left, 1.5) << C.BoxHeight;
    EXPECT_NEAR(Box.right() + 1, Left + C.Size, 1.5) << C.BoxHeight;
  }
}

TEST_F(KernelTextPaintEmoji, WithoutEmojiNothingIsDrawn)
{
  // It starts as true so that the check only passes if the call itself sets it to false.
  bool Drawn = true;
  const QImage Image = Draw(QStringLiteral("plain text"), QRectF(0, 0, 200, 30), Drawn);
  EXPECT_FALSE(Drawn);
  EXPECT_EQ(Image, [] { QImage I(240, 60, QImage::Format_ARGB32_Premultiplied); I.fill(Qt::transparent); return I; }());
}

TEST_F(KernelTextPaintEmoji, MissingImageDrawsTheClusterAsText)
{
  // The variable now leads away from the image archive, and without the reset an image loaded
  // before could still turn up.
  qputenv("OMBMAIL_EMOJI_ASSETS", FvTestTempDir().toLocal8Bit());
  ResetEmojiAssets();
  bool Drawn = false;
  const QImage Image = Draw(QStringLiteral("\U0001F600"), QRectF(20, 10, 200, 30), Drawn);
  EXPECT_TRUE(Drawn);
  int Ink = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (qAlpha(Image.pixel(X, Y)) > 0) {
        // Fallback ink must keep to the emoji's 16 px cell, which starts at 20, with a pixel or
        // two allowed for antialiasing and overhang. The count of more than 20 pixels rules out an
        // empty result, for which the bounds would hold by default.
        ++Ink;
        EXPECT_GE(X, 19) << "ink left of the cell";
        EXPECT_LE(X, 20 + 16 + 2) << "ink right of the cell";
      }
  EXPECT_GT(Ink, 20);
}

}  // namespace

namespace {

THtmlLayoutCell TextCell(bool AOverflowHidden)
{
  THtmlLayoutCell Cell;
  THtmlLayoutRun Run;
  Run.Kind = mlrText;
  // Ten words need several lines at the 70 px width used below, and so more than the 40 px of
  // height. The cell is given no font size, which lets the test see the default one.
  Run.Text = QStringLiteral("one two three four five six seven eight nine ten");
  Run.SourceNodeId = 5;
  Run.SourceTextLength = int(Run.Text.size());
  Cell.Runs = {Run};
  Cell.FontFamily = QStringLiteral("Arial");
  Cell.LineHeight = 16;
  Cell.OverflowHidden = AOverflowHidden;
  return Cell;
}

// A cell's paragraph that wraps only by the line breaker's summing error gets the slack, on the
// side away from its alignment; a paragraph that wraps anyway, or a long text, keeps its width. The
// breaker here needs 100 px for a paragraph's line and wraps it once below that, five times below 50.
TEST(KernelTextPaint, CellLinesTakeTheSlackOnlyWhereNoParagraphWrapsThen)
{
  struct TCase {
    double Width;
    THtmlTextAlign Align;
    // Calls counts how often the breaker is asked: once, or twice when a try with the slack is
    // made.
    size_t Lines, Calls;
    double SecondLeft;  // of the retried bounds
  };
  // At 99.5 the first try gives two lines, and the second, one pixel wider, gives one. At 98.5 the
  // extra pixel only reaches 99.5, so the paragraph stays at two lines. At 40 it breaks into five
  // lines, and no second try is made. The second left edge moves by the whole slack for right
  // alignment and by half of it for centred text, so the aligned edge or the middle stays in
  // place.
  const TCase kCases[] = {
      {100, mtaLeft, 1, 1, 0},    {99.5, mtaLeft, 1, 2, 0},  {99.5, mtaRight, 1, 2, -1}, {99.5, mtaCenter, 1, 2, -0.5},
      {98.5, mtaLeft, 2, 2, 0},  {40, mtaLeft, 5, 1, 0},
  };
  for (const TCase& C : kCases) {
    std::vector<QRectF> Asked;
    const THtmlLineLayoutFunction Breaker = [&Asked](const std::vector<THtmlParagraph>& AParagraphs,
                                                     const THtmlLineLayoutParams& AParams) {
      // The bounds of each call are kept, because the second request shows where the slack was
      // added.
      Asked.push_back(AParams.Bounds);
      const double W = AParams.Bounds.width();
      THtmlLineLayoutResult R;
      // Only the number of line starts matters to this test, so their values are all 0.
      R.LineStarts.assign(AParagraphs.size() * (W >= 100 ? 1 : W >= 50 ? 2 : 5), 0);
      return R;
    };
    THtmlLineLayoutParams P;
    P.Bounds = QRectF(0, 0, C.Width, 100);
    P.TextAlign = C.Align;
    const THtmlLineLayoutResult R = LayoutCellLines(std::vector<THtmlParagraph>(1), P, Breaker);
    EXPECT_EQ(R.LineStarts.size(), C.Lines) << C.Width;
    // This has to stop the test before the second request is indexed.
    ASSERT_EQ(Asked.size(), C.Calls) << C.Width;
    if (C.Calls == 2) {
      EXPECT_DOUBLE_EQ(Asked[1].left(), C.SecondLeft) << C.Width;
      EXPECT_DOUBLE_EQ(Asked[1].width(), C.Width + kCellLineSlack) << C.Width;
    }
  }
}

// Metrics that measure any text at one set width: the whole line's text, as browsers fit it.
class TWholeTextMetrics : public IHtmlTextLayoutMetrics {
public:
  // The width is the same for any text, so the outcome depends only on how it compares with the
  // cell's room.
  explicit TWholeTextMetrics(float AWidth) : FWidth(AWidth) {}
  float MeasureTextWidth(const QString&, float, THtmlFontStyles, const QString&, float) const override { return FWidth; }
  float MeasureTextHeight(const QString&, float, float, THtmlFontStyles, const QString&) const override { return 16; }
  float GetDocumentViewportWidth() const override { return 1000; }
  void ResolveInlineImageDimensions(const QString&, float AW, float AH, float& AWidth, float& AHeight) const override
  {
    AWidth = AW;
    AHeight = AH;
  }

private:
  float FWidth;
};

// The slack covers only the words' sum running past the whole text: where the line's whole text
// is wider than the cell's room (a set-width column, mjml's 550 px of text measuring 550.24),
// the paragraph wraps as in Chromium; where it fits, the slack keeps it on one line.
TEST(KernelTextPaint, CellLinesTakeTheSlackOnlyWhereTheWholeTextFits)
{
  struct TCase {
    float WholeWidth;
    size_t Lines;
  };
  // The room is 99.5. A whole text of 99.52 still counts as fitting, which allows for rounding,
  // while 99.6 does not, though the breaker would put the words on one line at 100.5.
  const TCase kCases[] = {{99.4f, 1}, {99.52f, 1}, {99.6f, 2}, {100.2f, 2}};
  for (const TCase& C : kCases) {
    const THtmlLineLayoutFunction Breaker = [](const std::vector<THtmlParagraph>& AParagraphs, const THtmlLineLayoutParams& AParams) {
      THtmlLineLayoutResult R;
      const bool OneLine = AParams.Bounds.width() >= 100;
      for (int L = 0; L < (OneLine ? 1 : 2); ++L) {
        // A line start is the index of its first token, so it is noted before the tokens are
        // added: {0} for one line and {0, 1} for two.
        R.LineStarts.push_back(int(R.Tokens.size()));
        for (const char* W : {"one ", "two"}) {
          // With two lines, "one " goes to the first and "two" to the second. The space stays with
          // the first word, so the tokens together spell "one two" in either case.
          if (!OneLine && (L == 0) != (W[0] == 'o')) continue;
          THtmlTextLayoutToken T;
          T.Text = QString::fromLatin1(W);
          T.FontSize = 10;
          R.Tokens.push_back(T);
        }
      }
      (void)AParagraphs;
      return R;
    };
    // The parameters hold only a pointer to the metrics, which therefore have to live until the
    // layout is done.
    const TWholeTextMetrics Metrics(C.WholeWidth);
    THtmlLineLayoutParams P;
    P.Bounds = QRectF(0, 0, 99.5, 100);
    P.Metrics = &Metrics;
    THtmlCellLinesRooms Rooms;
    const THtmlLineLayoutResult R = LayoutCellLines(std::vector<THtmlParagraph>(1), P, Breaker, &Rooms);
    EXPECT_EQ(R.LineStarts.size(), C.Lines) << C.WholeWidth;
    // Another room may fit the whole text otherwise: the lines are not kept for it.
    EXPECT_FALSE(Rooms.Known) << C.WholeWidth;
  }
}

TEST(KernelTextPaint, CellParagraphsStopAtAClippingCellsHeight)
{
  // A limit applies only where the cell hides its overflow and has a height. 0 stands for no
  // limit, in the cell with no height as well as in the one that lets its text run on.
  EXPECT_EQ(CellOverflowClipHeight(TextCell(true), 40), 40);
  EXPECT_EQ(CellOverflowClipHeight(TextCell(true), 0), 0);
  EXPECT_EQ(CellOverflowClipHeight(TextCell(false), 40), 0);
  const QRectF Rect(10, 20, 70, 40);
  // The third height starts at -1 to show that a cell without runs writes 0 and does not leave the
  // variable alone.
  float Open = 0, Clipped = 0, None = -1;
  const std::vector<THtmlTextLayoutToken> All = LayoutCellParagraphTokens(nullptr, TextCell(false), Rect, Open);
  const std::vector<THtmlTextLayoutToken> Cut = LayoutCellParagraphTokens(nullptr, TextCell(true), Rect, Clipped);
  EXPECT_TRUE(LayoutCellParagraphTokens(nullptr, THtmlLayoutCell(), Rect, None).empty());
  EXPECT_EQ(None, 0);
  ASSERT_FALSE(All.empty());
  EXPECT_GT(Open, 40) << "the text needs more than the cell's height";
  EXPECT_LT(Cut.size(), All.size());
  // The used height may pass the clip by half a pixel at most.
  EXPECT_LE(Clipped, 40.5f);
  for (const THtmlTextLayoutToken& T : All) {
    // Tokens are placed in the coordinates of the rect passed in, not relative to the cell, so
    // none may start left of 10 or above 20.
    EXPECT_GE(T.Rect.left(), 10 - 0.01);
    EXPECT_GE(T.Rect.top(), 20 - 0.01);
    EXPECT_EQ(T.FontSize, 13) << "a cell without a size lays out at 13 px";
  }
}

}  // namespace

// Texts drawn again (scrolling paints the same lines frame after frame) land on exactly the same
// pixels as the first time, and a text drawn at another width, size or direction is shaped anew:
// the right-aligned text moves with its box, the larger one covers more.
TEST(KernelTextPaint, RepeatedDrawsPaintTheSamePixels)
{
  struct TRun {
    QRectF Box;
    const char* Text;
    float Size;
    THtmlTextDirectionKind Direction;
  };
  // The first two differ in size, the two Hebrew ones in box width, and the last repeats the first
  // at a fractional position. A result reused without regard to one of these would show in the
  // pixels.
  const TRun Runs[] = {
      {QRectF(4, 4, 200, 20), "lorem ipsum dolor", 16, mtdLtr},
      {QRectF(4, 30, 200, 20), "lorem ipsum dolor", 19, mtdLtr},
      {QRectF(4, 56, 220, 20), "\u05D0\u05D1\u05D2 \u05D3\u05D4", 16, mtdRtl},
      {QRectF(4, 82, 180, 20), "\u05D0\u05D1\u05D2 \u05D3\u05D4", 16, mtdRtl},
      {QRectF(4.4, 108.3, 200, 20), "lorem ipsum dolor", 16, mtdLtr},
  };
  // Reversing the order changes which text was drawn just before each one. The boxes are 20 px
  // high and start at least 26 px apart, so the order cannot alter the picture by painting over.
  const auto Paint = [&](bool AReversed) {
    QImage Image(240, 140, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::white);
    QPainter P(&Image);
    for (int K = 0; K < int(std::size(Runs)); ++K) {
      const TRun& R = Runs[AReversed ? std::size(Runs) - 1 - K : K];
      DrawTextRun(&P, R.Box, QString::fromUtf8(R.Text), R.Size, 0, QStringLiteral("Liberation Sans"), 0, 0xFF000000,
                  false, R.Direction);
    }
    return Image;
  };
  const QImage First = Paint(false);
  EXPECT_EQ(Paint(false), First);
  EXPECT_EQ(Paint(true), First);
  // Counts the dark pixels and finds the last dark column in a band of 22 rows, a little more than
  // one box and less than the step to the next, so that neighbouring texts stay out.
  const auto Ink = [&](int ATop) {
    int Dark = 0, Right = 0;
    for (int Y = ATop; Y < ATop + 22; ++Y)
      for (int X = 0; X < First.width(); ++X)
        if (qGray(First.pixel(X, Y)) < 128) {
          ++Dark;
          Right = std::max(Right, X);
        }
    return std::pair{Dark, Right};
  };
  EXPECT_GT(Ink(30).first, Ink(4).first);             // 19 px covers more than 16 px
  // The boxes end at 4 + 220 = 224 and 4 + 180 = 184, hence the 40.
  EXPECT_NEAR(Ink(56).second - Ink(82).second, 40, 2);  // trailing text ends at its box's edge
  EXPECT_GT(Ink(4).first, 100);
}

namespace {

// The rows headless Chromium fills under, through and over "xxxxx" set in each font, from the
// glyphs' baseline row down (text-decoration underline, line-through and overline, automatic
// thickness).
struct TDecorationCase {
  const char* Name;
  const char* Family;
  float Size;
  // Offsets from the baseline row, negative above it. For Sans20 the underline fills rows 1 and 2,
  // the line-through -7 and -6, and the overline -20 and -19.
  int Underline, LineThrough, Overline, Thickness;  // top rows and the thickness of each
};
// The thickness is a tenth of the size cut to whole pixels in each of these cases: 19 gives 1, 20
// gives 2 and 38 gives 3. Sizes just around such steps are listed because a rounded tenth would
// differ there.
const TDecorationCase kDecorationCases[] = {
    {"Sans10", "Arial", 10, 1, -3, -10, 1},          {"Sans13", "Arial", 13, 1, -5, -13, 1},
    {"Sans16", "Arial", 16, 1, -5, -15, 1},          {"Sans19", "Arial", 19, 1, -7, -18, 1},
    {"Sans20", "Arial", 20, 1, -7, -20, 2},          {"Sans21", "Arial", 21, 2, -7, -21, 2},
    {"Sans25", "Arial", 25, 2, -9, -25, 2},          {"Sans30", "Arial", 30, 2, -10, -30, 3},
    {"Sans33", "Arial", 33, 2, -12, -33, 3},         {"Sans40", "Arial", 40, 2, -14, -40, 4},
    {"Serif14", "Times New Roman", 14, 1, -5, -13, 1}, {"Serif23", "Times New Roman", 23, 2, -8, -22, 2},
    {"Serif33", "Times New Roman", 33, 2, -11, -32, 3}, {"Mono16", "DejaVu Sans Mono", 16, 1, -6, -16, 1},
    {"Mono21", "DejaVu Sans Mono", 21, 2, -7, -21, 2}, {"Mono38", "DejaVu Sans Mono", 38, 2, -14, -38, 3},
};

class KernelTextPaintDecoration : public testing::TestWithParam<TDecorationCase> {};

// Rows fully inked between the glyph and the token's right end, as offsets from ABaseline.
std::vector<int> LineRows(const QImage& AImage, int AFrom, int ATo, int ABaseline)
{
  std::vector<int> Rows;
  for (int Y = 0; Y < AImage.height(); ++Y) {
    bool Full = true;
    // Only full opacity counts, so a line that falls between two rows is missed or comes out
    // thinner, and the comparison fails. The range must not be empty, or each row would pass as
    // full.
    for (int X = AFrom; X < ATo && Full; ++X) Full = qAlpha(AImage.pixel(X, Y)) == 255;
    if (Full) Rows.push_back(Y - ABaseline);
  }
  return Rows;
}

TEST_P(KernelTextPaintDecoration, RowsAsChromiumDrawsThem)
{
  InstallHtmlTextServices();
  const TDecorationCase& C = GetParam();
  enum TLine { Under, Through, Over };
  const auto Rows = [&](TLine ALine) {
    THtmlTextLayoutToken T;
    T.Kind = mlrText;
    T.Text = QStringLiteral("x");
    T.FontSize = C.Size;
    T.FontFamily = QString::fromUtf8(C.Family);
    T.FontColor = 0xFF000000;
    // Underline and overline are style bits, while the line-through has a field of its own.
    T.FontStyles = ALine == Under ? THtmlFontStyles(hfsUnderline) : ALine == Over ? THtmlFontStyles(hfsOverline) : THtmlFontStyles(0);
    T.StrikeThrough = ALine == Through;
    // The box reaches to 102, far beyond the single letter. Columns 50 to 99 therefore hold
    // nothing but the line, which spans the token's box and not just its glyph.
    T.Rect = QRectF(2, 0, 100, 70);
    // With the top at 0 the baseline falls on row 50, the same value that is passed to the row
    // scan. That leaves room for an overline 40 rows up and an underline below.
    T.BaselineOffset = 50;
    QImage Image(120, 80, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    DrawTextTokens(nullptr, &P, {T});
    P.end();
    return LineRows(Image, 50, 100, 50);
  };
  const auto Expected = [&](int ATop) {
    std::vector<int> R;
    for (int K = 0; K < C.Thickness; ++K) R.push_back(ATop + K);
    return R;
  };
  EXPECT_EQ(Rows(Under), Expected(C.Underline));
  EXPECT_EQ(Rows(Through), Expected(C.LineThrough));
  EXPECT_EQ(Rows(Over), Expected(C.Overline));
}

INSTANTIATE_TEST_SUITE_P(Kernel, KernelTextPaintDecoration, testing::ValuesIn(kDecorationCases),
                         [](const testing::TestParamInfo<TDecorationCase>& I) { return std::string(I.param.Name); });

// One underline under two words and the space between them, at fractional positions: no pale
// column where the pieces meet.
TEST(KernelTextPaint, UnderlineRunsOnAcrossSpacesWithoutSeams)
{
  InstallHtmlTextServices();
  std::vector<THtmlTextLayoutToken> Tokens;
  const struct {
    const char* Text;
    // Each piece starts where the one before it ends, inside a pixel. Lines drawn piece by piece
    // would cover column 14 by 0.6 and then by 0.4, which blends to 0.6 + 0.4 * 0.4 = 0.76 and not
    // to full opacity.
    double Left, Right;
  } Pieces[] = {{"ab", 0.3, 14.6}, {" ", 14.6, 18.1}, {"cd", 18.1, 33.7}};
  for (const auto& W : Pieces) {
    THtmlTextLayoutToken T;
    T.Kind = mlrText;
    T.Text = QString::fromUtf8(W.Text);
    // The space carries the mark of collapsible whitespace, and the underline has to cross it all
    // the same.
    T.IsCollapsibleWhitespace = T.Text == u" ";
    T.FontSize = 16;
    T.FontFamily = QStringLiteral("Arial");
    T.FontColor = 0xFF000000;
    T.FontStyles = hfsUnderline;
    T.Rect = QRectF(QPointF(W.Left, 0), QPointF(W.Right, 20));
    T.BaselineOffset = 15;
    Tokens.push_back(T);
  }
  QImage Image(40, 24, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  DrawTextTokens(nullptr, &P, Tokens);
  P.end();
  // Columns 1 to 32 must be opaque in just one row, the one below the baseline, 15 + 1 = 16. Both
  // joints, at 14.6 and 18.1, lie within that range.
  EXPECT_EQ(LineRows(Image, 1, 33, 15), std::vector<int>{1});
  EXPECT_LT(qAlpha(Image.pixel(0, 16)), 255);   // the run's own ends keep their fraction
  // The line ends at 33.7, so column 33 is covered by about 0.7 and column 34 not at all.
  EXPECT_GT(qAlpha(Image.pixel(33, 16)), 100);
  EXPECT_LT(qAlpha(Image.pixel(33, 16)), 255);
  EXPECT_EQ(qAlpha(Image.pixel(34, 16)), 0);
}

}  // namespace
