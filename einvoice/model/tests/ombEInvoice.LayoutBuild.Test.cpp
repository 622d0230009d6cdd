// Building lines, words, segments, the median size and repeated-line flags from pieces.
#include "einvoice/model/ombEInvoice.Layout.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A piece of size 10 whose box reaches 2 below and 8 above its baseline.
TeiTextItem Piece(const char16_t* AText, double ALeft, double ARight, double ABaseline, double ASize = 10, int APage = 0)
{
  // The box is derived from baseline and size, so a NaN baseline also makes bottom and top NaN.
  // Cases that need a box independent of the baseline spell out the item instead.
  return {APage, QString::fromUtf16(AText), {ALeft, ABaseline - 0.2 * ASize, ARight, ABaseline + 0.8 * ASize}, ABaseline, ASize, false};
}

// Keeps the stored order, so comparing the result also checks how the lines were sorted.
QStringList LineTexts(const TeiDocumentLayout& ALayout, int APage = 0)
{
  QStringList out;
  for (const auto& line : ALayout.Pages()[size_t(APage)]->Lines()) out << line->Text;
  return out;
}

struct TBuildCase {
  const char* Name;
  // Every item sits on page 0, the only page the test adds.
  std::vector<TeiTextItem> Items;
  QStringList Lines;
};

// In the expected text one space parts words and two part segments. At size 10 a gap of 1 glues
// and 1.3 parts words; 9 is still a word gap and 9.5 starts a segment. Baselines 5 apart join only
// if the boxes overlap: 90..110 and 88..105 do, 100..101 and 95..96 do not. On a joined line a
// baseline shift of 6 at equal size starts a segment despite a gap of only 3, while a shift of 1
// does not. A blank leading a piece parts words even at gap 0.5.
const TBuildCase kBuildCases[] = {
    {"BaselinesThreeApartJoin", {Piece(u"a", 0, 5, 100), Piece(u"b", 20, 25, 97)}, {"a  b"}},
    {"FiveApartNoOverlapSplit",
     {{0, "a", {0, 100, 5, 101}, 100, 10, false}, {0, "b", {20, 95, 25, 96}, 95, 10, false}},
     {"a", "b"}},
    {"FiveApartOverlapJoin",
     {{0, "a", {0, 90, 5, 110}, 100, 10, false}, {0, "b", {20, 88, 25, 105}, 95, 10, false}},
     {"a  b"}},
    {"GluedAtOne", {Piece(u"ab", 0, 10, 100), Piece(u"cd", 11, 20, 100)}, {"abcd"}},
    {"WordsAtOnePointThree", {Piece(u"ab", 0, 10, 100), Piece(u"cd", 11.3, 20, 100)}, {"ab cd"}},
    {"SegmentAtNine", {Piece(u"ab", 0, 10, 100), Piece(u"cd", 19, 25, 100)}, {"ab cd"}},
    {"SegmentsSplitAtNinePointFive", {Piece(u"ab", 0, 10, 100), Piece(u"cd", 19.5, 25, 100)}, {"ab  cd"}},
    // Cells of a form row set at different heights that the line joins: the label beside a
    // value half a line lower is a segment of its own; a smaller raised mark stays with its word.
    {"OtherHeightStartsASegment",
     {{0, "date", {0, 94, 20, 110}, 100, 10, false}, {0, "0401-", {23, 88, 48, 104}, 94, 10, false}},
     {"date  0401-"}},
    {"SameHeightStaysOneSegment",
     {{0, "date", {0, 94, 20, 110}, 100, 10, false}, {0, "0401-", {23, 93, 48, 109}, 99, 10, false}},
     {"date 0401-"}},
    {"SmallerRaisedMarkStays",
     {{0, "Preis", {0, 94, 25, 110}, 100, 10, false}, {0, "1)", {27, 102, 32, 109}, 104, 6, false}},
     {"Preis 1)"}},
    {"LeadingBlankNotGlued", {Piece(u"ab", 0, 10, 100), Piece(u" cd", 10.5, 20, 100)}, {"ab cd"}},
    {"BlankPiecesDropped", {Piece(u"   ", 0, 10, 100), Piece(u"x", 0, 5, 50)}, {"x"}},
    {"TopLineFirst", {Piece(u"low", 0, 10, 50), Piece(u"high", 0, 10, 700)}, {"high", "low"}},
    {"NonFiniteDropped",
     {Piece(u"nan", 0, 10, std::numeric_limits<double>::quiet_NaN()),
      Piece(u"inf", 0, std::numeric_limits<double>::infinity(), 80), Piece(u"ok", 0, 10, 60)},
     {"ok"}},
};

class EiLayoutBuildTest : public testing::TestWithParam<TBuildCase> {};

TEST_P(EiLayoutBuildTest, Lines)
{
  TeiDocumentLayout layout;
  // The page has to exist before Build, since items name their page by index.
  layout.AddPage(595, 842);
  layout.Build(GetParam().Items);
  EXPECT_EQ(LineTexts(layout), GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(Rows, EiLayoutBuildTest, testing::ValuesIn(kBuildCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(EiLayoutBuild, MedianFontSizeAndLineSize)
{
  TeiDocumentLayout layout;
  layout.AddPage(595, 842);
  layout.Build({Piece(u"a", 0, 5, 100, 8), Piece(u"b", 0, 5, 300, 10), Piece(u"c", 0, 5, 500, 12), Piece(u"d", 0, 5, 700, 14)});
  // With an even count the upper of the two middle sizes is taken: 12 from 8, 10, 12, 14, not the
  // mean 11.
  EXPECT_DOUBLE_EQ(layout.MedianFontSize(), 12);
  // The blank piece is dropped and size 0 is not counted, which leaves no sizes and gives the
  // fallback 10.
  layout.Build({Piece(u" ", 0, 5, 100, 20), {0, "x", {0, 0, 5, 5}, 3, 0, false}});
  EXPECT_DOUBLE_EQ(layout.MedianFontSize(), 10);
  // 9.75 and 10.25 both round to the half-point key 20.
  layout.Build({Piece(u"aa", 0, 10, 100, 9.75), Piece(u"bb", 30, 40, 100, 10.25), Piece(u"cc", 60, 70, 100, 12)});
  ASSERT_EQ(layout.Pages()[0]->Lines().size(), 1u);
  // The line takes its most common size, not a mean (10.67) or a median (10.25): two of the three
  // pieces share key 20, which stands for 10.
  EXPECT_DOUBLE_EQ(layout.Pages()[0]->Lines()[0]->FontSize, 10);
  EXPECT_EQ(layout.LineCount(), 1);  // a second Build does not double the lines
}

TEST(EiLayoutBuild, RepeatedFooterOnlyInTheSameBand)
{
  TeiDocumentLayout layout;
  layout.AddPage(595, 842);
  layout.AddPage(595, 842);
  // The footers differ in their page number but share baseline 30, so they match once digits are
  // masked. "Rechnung" has equal text at heights 700 and 500 and must stay unflagged.
  layout.Build({Piece(u"Seite 1 von 2", 0, 60, 30, 10, 0), Piece(u"Seite 2 von 2", 0, 60, 30, 10, 1),
                Piece(u"Rechnung", 0, 60, 700, 10, 0), Piece(u"Rechnung", 0, 60, 500, 10, 1)});
  for (const auto& page : layout.Pages())
    for (const auto& line : page->Lines()) EXPECT_EQ(line->Repeated, line->Text.startsWith(u"Seite")) << line->Text.toStdString();
  // The key is trimmed and lower-cased, runs of blanks and tabs shrink to one space, and numbers
  // become #.
  EXPECT_EQ(EiRepeatKeyText(QStringLiteral("  Seite 1 \t von  3 ")), QStringLiteral("seite # von #"));

  TeiDocumentLayout single;
  single.AddPage(595, 842);
  // The gap of 40 makes these two segments of one line. Equal text within a single page is no
  // repetition; that takes another page.
  single.Build({Piece(u"Seite 1", 0, 60, 30), Piece(u"Seite 1", 100, 160, 30)});
  EXPECT_FALSE(single.Pages()[0]->Lines()[0]->Repeated);
}

// One page of many lines: each line gets only its own pieces, in order.
TEST(EiLayoutBuild, ManyLinesKeepTheirPieces)
{
  std::vector<TeiTextItem> items;
  for (int row = 0; row < 2000; ++row)
    for (int col = 0; col < 5; ++col)
      items.push_back(Piece(u"w", col * 40.0, col * 40.0 + 5, 20000.0 - row * 12, 10));
  TeiDocumentLayout layout;
  layout.AddPage(595, 20100);
  layout.Build(items);
  // Checked first, because merged or split rows would make the word counts below meaningless.
  ASSERT_EQ(layout.LineCount(), 2000);
  for (const auto& line : layout.Pages()[0]->Lines()) ASSERT_EQ(line->Words.size(), 5u);
}

}  // namespace
