// The measurer's widths against Qt's own shaping of the same runs, bit for bit: seven scripts
// and mixed words (punctuation, digits, spaces, an embedded bidi control), in four sizes, every
// style pair, five letter spacings and three directions. Runs the measurer shapes itself and
// runs it leaves to Qt must both come out as Qt gives them.
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct TScript {
  const char* Family;  // a CSS family list
  char32_t First, Count;
};

const TScript kScripts[] = {
  {"Liberation Sans", U'a', 26},         {"'Liberation Serif', serif", U'A', 58}, {"DejaVu Sans", 0x03B1, 25},
  {"DejaVu Serif", 0x0430, 32},          {"DejaVu Sans", 0x05D0, 27},             {"DejaVu Sans", 0x0627, 20},
  {"Noto Sans Devanagari", 0x0915, 37},  {"Noto Sans CJK SC", 0x4E00, 2000},      {"NoSuchFamily, Arial", U'A', 58},
};
const char16_t kExtras[] = u"()., '\"-:;!?1234567890\u201C\u201D\u2019/\u00E9\u0301 ";

TEST(HtmlTextMeasureOracle, WidthsEqualQtsBitForBit)
{
  const THtmlQtTextMeasure& Measure = HtmlTextMeasure();
  uint32_t Seed = 129;
  auto Next = [&] { return (Seed = Seed * 1664525u + 1013904223u) >> 8; };
  const float Sizes[] = {10, 13.5f, 16, 23.5f};
  const float Spacings[] = {0, 0.5f, 1, 2, -0.75f};
  const THtmlTextDirectionKind Directions[] = {mtdAuto, mtdLtr, mtdRtl};
  size_t Widths = 0, Differ = 0;
  for (int W = 0; W < 700; ++W) {
    const TScript& Script = kScripts[Next() % std::size(kScripts)];
    const bool Mixed = W % 2 == 1;
    QString Text;
    for (uint32_t K = 0, Length = 1 + Next() % 10; K < Length; ++K) {
      const char32_t C = Script.First + char32_t(Next() % Script.Count);
      if (C < 0x5B || C > 0x60) Text += QString::fromUcs4(&C, 1);
      if (Mixed && Next() % 4 == 0) Text += QChar(kExtras[Next() % (std::size(kExtras) - 1)]);
    }
    if (Mixed && Next() % 3 == 0) Text.prepend(QChar(kExtras[Next() % 8]));
    if (W % 50 == 7) Text.insert(Text.size() / 2, QChar(0x200F));
    const QString Family = QString::fromLatin1(Script.Family);
    for (const float Size : Sizes)
      for (const THtmlFontStyles Styles : {THtmlFontStyles(0), THtmlFontStyles(hfsBold), THtmlFontStyles(hfsItalic),
                                           THtmlFontStyles(hfsBold | hfsItalic)})
        for (const float Spacing : Spacings)
          for (const THtmlTextDirectionKind Direction : Directions) {
            const float Ours = Measure.MeasureShapedTextWidth(Text, Size, Styles, Family, Spacing, Direction);
            const float Qt = HtmlMeasureTextWidthThroughQt(Text, Size, Styles, Family, Spacing, Direction);
            ++Widths;
            if (std::memcmp(&Ours, &Qt, sizeof Qt) != 0 && ++Differ <= 10)
              ADD_FAILURE() << Text.toStdString() << " in " << Script.Family << " at " << Size << " px, styles "
                            << int(Styles) << ", spacing " << Spacing << ", direction " << int(Direction) << ": "
                            << Ours << " against Qt's " << Qt;
          }
  }
  EXPECT_EQ(Differ, 0u) << "of " << Widths;
  EXPECT_GT(Widths, 150000u);
}

}  // namespace
