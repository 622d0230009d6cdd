/*
 * Checks the caption helpers that count wrapped lines, expand "|" breaks, measure widths, find the
 * smallest width for a line count and draw a wrapped caption. Expected widths are measured at run
 * time with MeasureWidthCached, so the numbers hold for whatever font is installed. Line counting
 * runs from a table of cases. The last test paints into an image and looks for dark pixels,
 * because drawing has no result that could be compared directly.
 */
#include "controls/ribbon/ombRibbon.Caption.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

float Width(const char* AText) { return MeasureWidthCached(QString::fromUtf8(AText), 0, 0, 0, 0); }

struct TWrapCase {
  const char* Name;
  const char* Text;
  float MaxWidth;  // < 0: that many units below the measured one-line width
  int Lines;
};
class RibbonCaptionWrapTest : public testing::TestWithParam<TWrapCase> {};

TEST_P(RibbonCaptionWrapTest, CountsLines)
{
  const TWrapCase& c = GetParam();
  // The offset makes a limit relative to the font: -1 becomes the measured width less one unit.
  // Zero is not negative, so it is passed on unchanged and means no limit.
  const float max = c.MaxWidth < 0 ? Width(c.Text) + c.MaxWidth : c.MaxWidth;
  EXPECT_EQ(CountWrappedLines(QString::fromUtf8(c.Text), max, 0, 0, 0), c.Lines);
}

// A limit of 0 turns off wrapping at spaces but not forced breaks, so "Neue|Seite" still counts 2.
// Empty text has 0 lines, while text of spaces has 1.
const TWrapCase kWrapCases[] = {
  {"TwoWordsAtOneUnit", "Erweitert drucken", 1, 2},
  {"TwoWordsJustBelowOneLine", "Erweitert drucken", -1, 2},
  {"TwoWordsAtOneLineWidth", "Erweitert drucken", -0.0001f, 2},
  {"TwoWordsWide", "Erweitert drucken", 1000, 1},
  {"NoLimitNoWrap", "Erweitert drucken", 0, 1},
  {"ForcedBreakWide", "Neue|Seite", 1000, 2},
  {"ForcedBreakNoLimit", "Neue|Seite", 0, 2},
  {"NoSpacesOneLine", "Dokumenteigenschaften", 5, 1},
  {"DoubleSpaceNoEmptyWord", "A  B", 1000, 1},
  {"TrailingBreakAddsEmptyLine", "Drucken|", 1000, 2},
  {"CrLfCountsOnce", "A\r\nB", 1000, 2},
  {"LoneCrAndLf", "A\rB\nC", 1000, 3},
  {"EmptyHasNoLines", "", 100, 0},
  {"SpacesOnlyOneEmptyLine", "   ", 100, 1},
};
INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonCaptionWrapTest, testing::ValuesIn(kWrapCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RibbonCaption, OneLineAtItsMeasuredWidth)
{
  // The limit is inclusive: this width gives one line, and the table expects two at 0.0001 less.
  EXPECT_EQ(CountWrappedLines("Erweitert drucken", Width("Erweitert drucken"), 0, 0, 0), 1);
}

TEST(RibbonCaption, BreaksAndWidths)
{
  EXPECT_EQ(ExpandCaptionBreaks("A|B"), "A\r\nB");
  EXPECT_TRUE(CaptionHasLineBreak("A|B"));
  EXPECT_FALSE(CaptionHasLineBreak("A B"));
  EXPECT_TRUE(CaptionHasBreakOrSpace("A B"));
  EXPECT_FALSE(CaptionHasBreakOrSpace("AB"));
  // The widest line decides and 4 units are added to it. A space ends a word for LongestWordWidth
  // but not a line for MultiLineTextWidth. With nothing to measure the result is plain 0, without
  // the 4.
  EXPECT_FLOAT_EQ(MultiLineTextWidth("Neue|Seitenansicht", 0, 0, 0), Width("Seitenansicht") + 4);
  EXPECT_FLOAT_EQ(LongestWordWidth("Neue Seitenansicht", 0, 0, 0), Width("Seitenansicht") + 4);
  EXPECT_FLOAT_EQ(MultiLineTextWidth("Neue Seitenansicht", 0, 0, 0), Width("Neue Seitenansicht") + 4);
  EXPECT_EQ(MultiLineTextWidth("", 0, 0, 0), 0.0f);
  EXPECT_EQ(LongestWordWidth(" | ", 0, 0, 0), 0.0f);
}

TEST(RibbonCaption, MinWidthForLines)
{
  // Bounds 60 and 40: only 60 is tried, and it is the answer either way.
  EXPECT_FLOAT_EQ(MinWidthForLines("Erweitert drucken", 60, 40, 1, 0, 0, 0), 60);
  // Words are never broken: two words make two lines at any width, so the lower bound answers.
  EXPECT_FLOAT_EQ(MinWidthForLines("Erweitert drucken", 1, 200, 2, 0, 0, 0), 1);
  // The answer is a whole number, so one unit less is already below the measured width and must
  // wrap.
  const float one = MinWidthForLines("Erweitert drucken", 1, 400, 1, 0, 0, 0);
  EXPECT_FLOAT_EQ(one, std::ceil(Width("Erweitert drucken")));
  EXPECT_EQ(CountWrappedLines("Erweitert drucken", one - 1, 0, 0, 0), 2);
  // Three words into at most two lines need more than the longest word.
  const float w = MinWidthForLines("Als PDF speichern", 1, 400, 2, 0, 0, 0);
  EXPECT_EQ(CountWrappedLines("Als PDF speichern", w, 0, 0, 0), 2);
  EXPECT_EQ(CountWrappedLines("Als PDF speichern", w - 1, 0, 0, 0), 3);
}

TEST(RibbonCaption, WrapsAndDrawsInThePainterFont)
{
  QImage img(120, 60, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(Qt::black);
  EXPECT_EQ(WrapCaptionLines(nullptr, "Erweitert drucken", 1), QStringList{"Erweitert drucken"});
  EXPECT_EQ(WrapCaptionLines(&p, "Erweitert drucken", 10), (QStringList{"Erweitert", "drucken"}));
  DrawWrappedCaption(&p, QRectF(0, 0, 60, 60), "Erweitert drucken", 1, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter, 0.8f);
  p.end();
  // Two lines of ink, centred as a block: ink above and below the middle, none at the edges.
  auto inkInRows = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 60; ++x)
        if (qGray(img.pixel(x, y)) < 128) return true;
    return false;
  };
  EXPECT_TRUE(inkInRows(10, 30));
  EXPECT_TRUE(inkInRows(30, 50));
  EXPECT_FALSE(inkInRows(0, 5));
  EXPECT_FALSE(inkInRows(55, 60));
}

}  // namespace
