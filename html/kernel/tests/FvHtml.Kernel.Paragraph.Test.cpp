// The paragraph text model: hard breaks, merging of neighbouring text (never across a link,
// a tab stop or another kind), images and controls, paragraph direction. One named row per case.
#include "html/kernel/FvHtml.Kernel.Paragraph.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// With the defaults a run has node 0, so Shape marks it "~". Rows that test merging by source pass
// a node and an offset, because adjacency is judged from these.
THtmlLayoutRun TextRun(const QString& AText, uint64_t ANode = 0, int AOffset = 0, bool APreserveBreaks = false)
{
  THtmlLayoutRun R;
  R.Kind = mlrText;
  R.Text = AText;
  R.SourceNodeId = ANode;
  R.SourceTextOffset = AOffset;
  // The length counts UTF-16 units of the raw text, so "a\r\nb" is 4 long. "ab" at offset 0 ends
  // at 2, exactly where "cd" at offset 2 continues it.
  R.SourceTextLength = int(AText.size());
  R.FontSize = 12;
  R.FontFamily = QStringLiteral("Arial");
  R.PreserveLineBreaks = APreserveBreaks;
  return R;
}

// Fragments joined by "|" (a bold one starred, a link one marked "@", a node-less one "~"),
// paragraphs by "/", a line-break end by "\\".
std::string Shape(const std::vector<THtmlParagraph>& AParagraphs)
{
  QString Out;
  for (const THtmlParagraph& P : AParagraphs) {
    if (!Out.isEmpty()) Out += u'/';
    QStringList Parts;
    for (const THtmlParagraphFragment& F : P.Fragments) {
      // Images and controls are shown by a fixed placeholder, so a row checks their place among
      // the fragments and not their content.
      QString S = F.Kind == mlrImage ? QStringLiteral("[img]") : F.Kind == mlrFormControl ? QStringLiteral("[ctl]") : F.Text;
      if (F.FontStyles & hfsBold) S += u'*';
      if (!F.LinkHref.isEmpty()) S += u'@';
      // Collapsing "a\r\nb" gives "a b", three units for four in the source. Offsets no longer
      // map, the fragment loses its node, and the row expects "a b~".
      if (F.Kind == mlrText && F.SourceNodeId == 0) S += u'~';
      Parts << S;
    }
    Out += Parts.join(u'|');
    // Only a line break leaves this mark. U+2028 therefore gives "a\\/b", while U+2029 ends the
    // paragraph without it and gives "a/b".
    if (P.BreakKind == mpbLineBreak) Out += u'\\';
  }
  return Out.toStdString();
}

struct TCase {
  const char* Name;
  // A function rather than a ready list, so the runs are built when the test calls it and not
  // during static initialisation.
  std::function<QList<THtmlLayoutRun>()> Runs;
  const char* Expected;
};

const TCase kCases[] = {
    {"PreservedCrLfSplits", [] { return QList{TextRun("a\r\nb", 1, 0, true)}; }, "a\\/b"},
    {"CollapsedCrLfBecomesSpaceWithoutSource", [] { return QList{TextRun("a\r\nb", 1)}; }, "a b~"},
    {"LineSeparatorSplitsEvenCollapsed", [] { return QList{TextRun(u"a\u2028b"_qs, 1)}; }, "a\\/b"},
    {"ParagraphSeparatorEndsParagraph", [] { return QList{TextRun(u"a\u2029b"_qs, 1, 0, true)}; }, "a/b"},
    {"TrailingBreakAddsNoParagraph", [] { return QList{TextRun("a\n", 1, 0, true)}; }, "a\\"},
    {"TwoBreaksTwoEmptyParagraphs", [] { return QList{TextRun("\n\n", 1, 0, true)}; }, "\\/\\"},
    {"ContiguousSourceMerges", [] { return QList{TextRun("ab", 5, 0), TextRun("cd", 5, 2)}; }, "abcd"},
    {"LetterSpacingStepStaysApart",
     [] {
       // Node and offsets are contiguous, as in the row above, so the spacing alone must keep the
       // two fragments apart.
       THtmlLayoutRun B = TextRun("cd", 5, 2);
       B.LetterSpacing = 0.02f;
       return QList{TextRun("ab", 5, 0), B};
     },
     "ab|cd"},
    {"UnstyledAdoptsBoldOfContinuation",
     [] {
       THtmlLayoutRun B = TextRun("cd", 5, 2);
       B.Bold = true;
       return QList{TextRun("ab", 5, 0), B};
     },
     "abcd*"},
    // Node-less text (rewritten by white-space collapsing) must not swallow a link or a tab.
    {"LinkNeverJoinsPlainText",
     [] {
       THtmlLayoutRun B = TextRun("link");
       B.LinkHref = QStringLiteral("https://x.test/");
       return QList{TextRun("plain "), B, TextRun(" after")};
     },
     "plain ~|link@~| after~"},
    {"TabStopNeverJoinsText",
     [] {
       // Both neighbours are node-less too and share the same font; the tab flag is what separates
       // them.
       THtmlLayoutRun T = TextRun("\t");
       T.IsTabStop = true;
       return QList{TextRun("a"), T, TextRun("b")};
     },
     "a~|\t~|b~"},
    {"TextNeverJoinsAfterImage",
     [] {
       THtmlLayoutRun I;
       I.Kind = mlrImage;
       I.ImageUrl = QStringLiteral("i.png");
       return QList{TextRun("a"), I, TextRun("b")};
     },
     "a~|[img]|b~"},
    {"BlankImageAndHiddenControlAddNothing",
     [] {
       THtmlLayoutRun I;
       I.Kind = mlrImage;
       I.ImageUrl = QStringLiteral("  ");
       THtmlLayoutRun C;
       C.Kind = mlrFormControl;
       C.FormControlKind = hfckHidden;
       return QList{I, C};
     },
     ""},
};

class KernelParagraphTest : public testing::TestWithParam<TCase> {};

TEST_P(KernelParagraphTest, Shape) { EXPECT_EQ(Shape(BuildParagraphsFromRuns(GetParam().Runs())), GetParam().Expected); }

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Kernel, KernelParagraphTest, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(KernelParagraph, DirectionFromFirstStrongOrExplicitFragment)
{
  // Digits and spaces are not strong characters, so the direction has to come from the Hebrew run
  // that follows.
  THtmlLayoutRun Digits = TextRun("123 ", 1);
  THtmlLayoutRun Hebrew = TextRun(u"\u05d0\u05d1"_qs, 2);
  EXPECT_EQ(BuildParagraphsFromRuns({Digits, Hebrew})[0].Direction, mtdRtl);
  THtmlLayoutRun Latin = TextRun("abc ", 1);
  THtmlLayoutRun ExplicitRtl = TextRun(u"\u05d0"_qs, 2);
  // The explicit value is left-to-right, the opposite of what the first Hebrew run yields, so
  // mtdRtl below proves which one won.
  ExplicitRtl.TextDirection = mtdLtr;
  // An explicit direction on a later fragment does not override the strong character before it.
  EXPECT_EQ(BuildParagraphsFromRuns({Hebrew, Latin, ExplicitRtl})[0].Direction, mtdRtl);
  EXPECT_EQ(BuildParagraphsFromRuns({Digits})[0].Direction, mtdAuto);
}

TEST(KernelParagraph, SourceOffsetsFollowTheSplit)
{
  // From offset 10, "ab" takes 10 and 11 and the CR LF pair 12 and 13, so "cd" starts at 14.
  const std::vector<THtmlParagraph> P = BuildParagraphsFromRuns({TextRun("ab\r\ncd", 3, 10, true)});
  ASSERT_EQ(P.size(), 2u);
  EXPECT_EQ(P[1].Fragments[0].SourceTextOffset, 14);
  EXPECT_EQ(P[1].Fragments[0].SourceTextLength, 2);
}

TEST(KernelParagraph, StructuralBreakCarriesItsStyle)
{
  THtmlLayoutRun Br = TextRun("\n", 8, 0, true);
  Br.IsStructuralBreak = true;
  Br.Italic = true;
  const std::vector<THtmlParagraph> P = BuildParagraphsFromRuns({TextRun("a", 1), Br, TextRun("b", 2)});
  ASSERT_EQ(P.size(), 2u);
  EXPECT_EQ(P[0].BreakSourceNodeId, 8u);
  EXPECT_EQ(P[0].BreakSourceTextLength, 1);
  // Compared for equality rather than masked, so a further style bit on the break would also fail.
  EXPECT_EQ(P[0].BreakStyle.FontStyles, hfsItalic);
  EXPECT_TRUE(P[0].BreakStyle.PreserveLineBreaks);
}

}  // namespace
