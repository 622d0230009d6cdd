// Block paragraphs from layout runs: CR LF cuts, merging of neighbouring text, the block
// kind's font defaults and the colour rule, one named row per case.
#include "html/scene/FvHtml.Scene.BlockParagraphs.h"

#include <gtest/gtest.h>

namespace {

THtmlLayoutRun Text(const char* AText, uint64_t ANode = 0, int AOffset = 0)
{
  // The length counts UTF-16 units, so Text("ab", 7, 0) covers offsets 0 to 2 of node 7, and a run
  // of that node at offset 2 carries straight on from it. The merge cases below rest on this
  // arithmetic.
  THtmlLayoutRun R;
  R.Kind = mlrText;
  R.Text = QString::fromUtf8(AText);
  R.SourceNodeId = ANode;
  R.SourceTextOffset = AOffset;
  R.SourceTextLength = int(R.Text.size());
  R.FontSize = 12;
  R.FontFamily = QStringLiteral("Arial");
  return R;
}

// Paragraphs as text: fragments joined by "|", paragraphs by "/", a line-break end marked "\\".
std::string Shape(const std::vector<THtmlParagraph>& AParagraphs)
{
  QString Out;
  for (const THtmlParagraph& P : AParagraphs) {
    // The slash goes in only once there is text before it, so one empty paragraph and no
    // paragraphs at all both give "". EmptyTextAndHiddenControlCount tells the two apart by size.
    if (!Out.isEmpty()) Out += u'/';
    QStringList Parts;
    for (const THtmlParagraphFragment& F : P.Fragments)
      Parts << (F.Kind == mlrImage ? QStringLiteral("[img]") : F.Kind == mlrFormControl ? QStringLiteral("[ctl]") : F.Text);
    Out += Parts.join(u'|');
    // The mark follows the paragraph's last fragment and precedes the slash, so "one\r\ntwo" reads
    // one, backslash, slash, two: the first paragraph ended by a line break, the last by the end
    // of the block.
    if (P.BreakKind == mpbLineBreak) Out += u'\\';
  }
  return Out.toStdString();
}

struct TCase {
  const char* Name;
  std::function<THtmlLayoutBlock()> Make;
  const char* Expected;
};

THtmlLayoutBlock Block(std::initializer_list<THtmlLayoutRun> ARuns, THtmlLayoutBlockKind AKind = mlbParagraph)
{
  // The block's own font fields keep their defaults, so a row sees just what its runs carry unless
  // the test sets the block's fields afterwards.
  THtmlLayoutBlock B;
  B.Kind = AKind;
  for (const THtmlLayoutRun& R : ARuns) B.Runs << R;
  return B;
}

const TCase kCases[] = {
    {"TwoLineBreaksNoTrailingParagraph", [] { return Block({Text("one\r\ntwo\r\n")}); }, "one\\/two\\"},
    {"FinalWordEndsParagraph", [] { return Block({Text("one\r\ntwo")}); }, "one\\/two"},
    {"LoneLfOrCrDoesNotSplit", [] { return Block({Text("a\nb\rc")}); }, "a\nb\rc"},
    {"AdjacentSourceMerges", [] { return Block({Text("ab", 7, 0), Text("cd", 7, 2)}); }, "abcd"},
    {"GapInSourceStaysApart", [] { return Block({Text("ab", 7, 0), Text("cd", 7, 3)}); }, "ab|cd"},
    {"LinkChangeStaysApart",
     [] {
       // In this row and the next two, the second run starts at offset 2, exactly where "ab" ends.
       // Source position alone would allow the merge, so the one changed field must be what keeps
       // the fragments apart.
       THtmlLayoutRun B = Text("cd", 7, 2);
       B.LinkHref = QStringLiteral("https://x.test/");
       return Block({Text("ab", 7, 0), B});
     },
     "ab|cd"},
    {"LineHeightStepStaysApart",
     [] {
       THtmlLayoutRun B = Text("cd", 7, 2);
       B.LineHeight = 0.01f;
       return Block({Text("ab", 7, 0), B});
     },
     "ab|cd"},
    {"ColourChangeStaysApart",
     [] {
       THtmlLayoutRun B = Text("cd", 7, 2);
       B.FontColor = 0xFFFF0000u;
       return Block({Text("ab", 7, 0), B});
     },
     "ab|cd"},
    {"OnlyEmptyTextGivesNothing", [] { return Block({Text("")}); }, ""},
    {"HiddenControlGivesOneEmptyParagraph",
     [] {
       // Shape gives "" here as it does for the empty text above, so this row proves just that no
       // fragment comes out.
       THtmlLayoutRun R;
       R.Kind = mlrFormControl;
       R.FormControlKind = hfckHidden;
       return Block({R});
     },
     ""},
    {"ImageBetweenWords",
     [] {
       THtmlLayoutRun I;
       I.Kind = mlrImage;
       I.ImageUrl = QStringLiteral("a.png");
       return Block({Text("a "), I, Text(" b")});
     },
     "a |[img]| b"},
};

class SceneBlockParagraphsTest : public testing::TestWithParam<TCase> {};

TEST_P(SceneBlockParagraphsTest, Shape)
{
  const std::vector<THtmlParagraph> P = BuildBlockParagraphs(GetParam().Make());
  EXPECT_EQ(Shape(P), GetParam().Expected);
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Scene, SceneBlockParagraphsTest, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SceneBlockParagraphs, EmptyTextAndHiddenControlCount)
{
  EXPECT_TRUE(BuildBlockParagraphs(Block({Text("")})).empty());
  THtmlLayoutRun R;
  R.Kind = mlrFormControl;
  R.FormControlKind = hfckHidden;
  const std::vector<THtmlParagraph> P = BuildBlockParagraphs(Block({R}));
  // A fatal check, because the lines after it index P[0].
  ASSERT_EQ(P.size(), 1u);
  EXPECT_TRUE(P[0].Fragments.empty());
  EXPECT_EQ(P[0].BreakKind, mpbParagraph);
}

TEST(SceneBlockParagraphs, BlockFontDefaultsAndColourRule)
{
  THtmlLayoutRun Small = Text("h");
  Small.FontSize = 12;
  // As in browsers, a small heading (h6 is 0.67em) is not raised to the body size.
  EXPECT_EQ(BuildBlockParagraphs(Block({Small}, mlbHeading))[0].Fragments[0].FontSize, 12);
  THtmlLayoutRun NoFamily = Text("p");
  // With no family on the run, the block kind supplies one; for preformatted text that is
  // Consolas.
  NoFamily.FontFamily.clear();
  EXPECT_EQ(BuildBlockParagraphs(Block({NoFamily}, mlbPreformatted))[0].Fragments[0].FontFamily, u"Consolas");
  // The run sets no colour of its own, so it takes the block's red. When the block has none
  // either, as in the last check, the result is opaque black, 0xFF000000 in ARGB order.
  THtmlLayoutBlock Red = Block({Text("r")});
  Red.FontColor = 0xFFFF0000u;
  EXPECT_EQ(BuildBlockParagraphs(Red)[0].Fragments[0].FontColor, 0xFFFF0000u);
  EXPECT_EQ(BuildBlockParagraphs(Block({Text("k")}))[0].Fragments[0].FontColor, 0xFF000000u);
}

TEST(SceneBlockParagraphs, StructuralBreakKeepsItsSourceAndStyle)
{
  // The break run carries its own node, 9, and a text of two units, CR and LF. Both must show up
  // on the paragraph it ends, not as a fragment's text.
  THtmlLayoutRun Br = Text("\r\n", 9);
  Br.IsStructuralBreak = true;
  Br.FontSize = 10;
  const std::vector<THtmlParagraph> P = BuildBlockParagraphs(Block({Text("a"), Br, Text("b")}, mlbHeading));
  ASSERT_EQ(P.size(), 2u);
  EXPECT_EQ(P[0].BreakSourceNodeId, 9u);
  EXPECT_EQ(P[0].BreakSourceTextLength, 2);
  EXPECT_EQ(P[0].BreakStyle.FontSize, 10);  // the break run's own size, in a heading too
  EXPECT_EQ(P[0].BreakStyle.FontColor, 0xFF000000u);
  // The second paragraph ends with the block and not at a break run, so it has no source node and
  // keeps 0.
  EXPECT_EQ(P[1].BreakSourceNodeId, 0u);
}

}  // namespace
