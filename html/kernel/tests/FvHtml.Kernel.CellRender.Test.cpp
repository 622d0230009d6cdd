// The small rules cell painting and probes share: line-break trimming, the height cap of
// images, text colour and alignment, and when a border would only repeat the background.
#include "html/kernel/FvHtml.Kernel.CellRender.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The helper works by value: the input is handed in and the trimmed text comes back, so a row
// needs only the two strings.
TEST(CellRender, TrimCellLineBreaks)
{
  struct TCase {
    const char* Name;
    QString Input, Expected;
  };
  // Breaks and ordinary blanks go from both ends in any mix, while a break between two words
  // stays. Text made of breaks alone must equal a null QString, and Qt compares null and empty
  // strings as equal.
  const TCase Cases[] = {
      {"Plain", QStringLiteral("Buy now"), QStringLiteral("Buy now")},
      {"OuterBreaksAndBlanks", QStringLiteral(" \n\r Buy now \u2028"), QStringLiteral("Buy now")},
      {"ParagraphSeparators", QStringLiteral("\u2029\u2028Go\u2029"), QStringLiteral("Go")},
      {"InnerBreakKept", QStringLiteral("Buy\nnow"), QStringLiteral("Buy\nnow")},
      {"OnlyBreaks", QStringLiteral("\n\u2028\r"), QString()},
  };
  for (const TCase& K : Cases) EXPECT_EQ(TrimCellLineBreaks(K.Input), K.Expected) << K.Name;
}

TEST(CellRender, ScaleDownToMaxHeight)
{
  // W and H are changed in place and carry over from call to call: a cap of 50 halves 200 x 100 to
  // 100 x 50, and the later calls start from that size.
  float W = 200, H = 100;
  ScaleDownToMaxHeight(50, W, H);
  EXPECT_FLOAT_EQ(W, 100);
  EXPECT_FLOAT_EQ(H, 50);
  ScaleDownToMaxHeight(80, W, H);  // already lower
  EXPECT_FLOAT_EQ(H, 50);
  // A cap of 0 means no cap; the height must not collapse to 0.
  ScaleDownToMaxHeight(0, W, H);
  EXPECT_FLOAT_EQ(H, 50);
  // A height of 0 gives no ratio to scale by, so the width has to come back unchanged.
  float W0 = 10, H0 = 0;
  ScaleDownToMaxHeight(5, W0, H0);
  EXPECT_FLOAT_EQ(W0, 10);
}

TEST(CellRender, TextColourAndAlignment)
{
  THtmlLayoutCell C;
  C.FontColor = 0xFF111111;
  EXPECT_EQ(CellTextColor(C), 0xFF111111u);
  THtmlLayoutRun Blue, Blank, Unset;
  Blue.Text = QStringLiteral("a");
  Blue.FontColor = 0xFF0000FF;
  // Neither later run may displace the blue: this one holds only a no-break space and a blank, and
  // the next has a colour whose alpha is 0.
  Blank.Text = QStringLiteral("\u00a0 ");
  Blank.FontColor = 0xFFFF0000;
  Unset.Text = QStringLiteral("b");
  Unset.FontColor = 0x00FF0000;
  C.Runs = {Blue, Blank, Unset};
  EXPECT_EQ(CellTextColor(C), 0xFF0000FFu);
  C.Align = mtaCenter;
  EXPECT_EQ(CellCanvasTextAlign(C), int(Qt::AlignHCenter));
  C.Align = mtaRight;
  EXPECT_EQ(CellCanvasTextAlign(C), int(Qt::AlignTrailing));
  // Justified text is expected at the leading edge, like left-aligned text.
  C.Align = mtaJustify;
  EXPECT_EQ(CellCanvasTextAlign(C), int(Qt::AlignLeading));
}

TEST(CellRender, BorderMatchesBackground)
{
  // The base cell has a border that adds nothing: 2 px wide, radius 6, the same opaque colour as
  // the background. Each row edits a fresh copy, so its result comes from that change alone.
  const auto Rounded = [] {
    THtmlLayoutCell C;
    C.BorderWidth = 2;
    C.BorderRadius = 6;
    C.BackgroundColor = 0xFF3366CC;
    C.BorderColor = 0xFF3366CC;
    return C;
  };
  struct TCase {
    const char* Name;
    // A plain function pointer accepts only lambdas without captures, so a row can work on nothing
    // but the cell it is given.
    void (*Change)(THtmlLayoutCell&);
    bool Expected;
  };
  // In the transparent row both colours change together and stay equal, so the alpha of 0 alone
  // turns the answer to false.
  const TCase Cases[] = {
      {"SameColourRounded", [](THtmlLayoutCell&) {}, true},
      {"Square", [](THtmlLayoutCell& C) { C.BorderRadius = 0; }, false},
      {"NoBorder", [](THtmlLayoutCell& C) { C.BorderWidth = 0; }, false},
      {"Gradient", [](THtmlLayoutCell& C) { C.HasLinearGradient = true; }, false},
      {"TransparentBackground", [](THtmlLayoutCell& C) { C.BackgroundColor = C.BorderColor = 0x003366CC; }, false},
      {"OtherColour", [](THtmlLayoutCell& C) { C.BorderColor = 0xFF000000; }, false},
      {"SideColourDiffers", [](THtmlLayoutCell& C) { C.BorderSideColors[hbeLeft] = 0xFF000000; }, false},
      {"SideColourDiffersOnAHiddenSide",
       [](THtmlLayoutCell& C) {
         // With only the top edge included, the left side is not drawn and its black colour no
         // longer counts. The row before sets the same left colour without naming edges and
         // expects false.
         C.BorderEdges.Include(hbeTop);
         C.BorderSideColors[hbeLeft] = 0xFF000000;
       },
       true},
      {"SideColourMatchesOverOtherBorderColour",
       [](THtmlLayoutCell& C) {
         // Side colours win over BorderColor: all four repeat the background, so the black set
         // here never shows.
         C.BorderColor = 0xFF000000;
         C.BorderSideColors = {0xFF3366CC, 0xFF3366CC, 0xFF3366CC, 0xFF3366CC};
       },
       true},
  };
  for (const TCase& K : Cases) {
    THtmlLayoutCell C = Rounded();
    K.Change(C);
    EXPECT_EQ(BorderMatchesBackground(C), K.Expected) << K.Name;
  }
}

}  // namespace

// The words of a button label stand where its drawing puts them: every column of ink lies in a
// word's box, and each word's box holds ink at both of its ends.
TEST(CellRender, CompactLabelWordsCoverTheDrawnInk)
{
  const QString Label = QStringLiteral("Back to my basket");
  for (const THtmlTextAlign Align : {mtaLeft, mtaCenter, mtaRight}) {
    THtmlLayoutCell C;
    C.FontSize = 15;
    C.Bold = true;
    C.FontFamily = QStringLiteral("Arial");
    C.FontColor = 0xFF000000;
    C.Align = Align;
    C.LetterSpacing = 1;
    QImage Canvas(400, 40, QImage::Format_ARGB32_Premultiplied);
    Canvas.fill(Qt::white);
    // The box ends at x 380 and y 35, which leaves canvas on every side, so ink that strays out of
    // the box is still seen by the column scan.
    const QRectF Rect(20, 5, 360, 30);
    {
      // The inner block destroys the painter before the pixels are read.
      QPainter P(&Canvas);
      DrawCompactCellLabel(&P, Rect, Label, C);
    }
    const QList<THtmlCompactLabelWord> Words = CompactCellLabelWords(Rect, Label, C);
    // Stops here on a wrong count, because Words[3] is read next.
    ASSERT_EQ(Words.size(), 4) << int(Align);
    EXPECT_EQ(Words[3].Text, QStringLiteral("basket"));
    // Black on white: a column is inked once one pixel is darker than mid-grey, so faint
    // antialiased fringes do not count.
    const auto Inked = [&](int X) {
      for (int Y = 0; Y < Canvas.height(); ++Y)
        if (qGray(Canvas.pixel(X, Y)) < 128) return true;
      return false;
    };
    for (int X = 0; X < Canvas.width(); ++X) {
      if (!Inked(X)) continue;
      const bool InWord = std::any_of(Words.begin(), Words.end(), [&](const THtmlCompactLabelWord& W) {
        return X >= W.Rect.left() - 1 && X <= W.Rect.right() + 1;
      });
      EXPECT_TRUE(InWord) << "ink at " << X << " outside every word, align " << int(Align);
    }
    for (const THtmlCompactLabelWord& W : Words) {
      // Glyphs rarely fill their box to the edge, so either of two columns may hold the ink. A box
      // from 30.6 to 80.4 is probed at 31 and 32, then at 78 and 77.
      EXPECT_TRUE(Inked(int(W.Rect.left()) + 1) || Inked(int(W.Rect.left()) + 2)) << W.Text.toStdString();
      EXPECT_TRUE(Inked(int(W.Rect.right()) - 2) || Inked(int(W.Rect.right()) - 3)) << W.Text.toStdString();
    }
  }
  THtmlLayoutCell C;
  // Two right-to-left words must come back as a single entry with the whole text, not split at the
  // blank.
  const QString Hebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd");
  const QList<THtmlCompactLabelWord> Rtl = CompactCellLabelWords(QRectF(0, 0, 200, 20), Hebrew, C);
  ASSERT_EQ(Rtl.size(), 1);
  EXPECT_EQ(Rtl[0].Text, Hebrew);
  // 200 words in 600 characters also stay one entry, trailing blank included.
  const QString Long = QStringLiteral("go ").repeated(200);
  const QList<THtmlCompactLabelWord> Whole = CompactCellLabelWords(QRectF(0, 0, 200, 20), Long, C);
  ASSERT_EQ(Whole.size(), 1);
  EXPECT_EQ(Whole[0].Text, Long);
}
