// A block's declarations are read once per text and applied again for each element: what
// depends on the element (custom properties, its direction, the phase) must still follow it,
// and a text changed in place must be read anew.
#include "html/css/FvHtml.CssDeclarations.h"
#include "html/css/FvHtml.CssValues.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Qt::StringLiterals;

THtmlResolvedStyle Applied(QStringView ABlock, int APhase = cssPhaseAll, const THtmlResolvedStyle& AStart = THtmlResolvedStyle())
{
  THtmlResolvedStyle s = AStart;
  ApplyCssDeclarations(s, ABlock, 800, 600, APhase);
  return s;
}

}  // namespace

TEST(CssDeclarationReuse, TextChangedInPlaceIsReadAgain)
{
  QString block = QString::fromLatin1("color:#ff0000");  // owned: changed in place below
  const QChar* at = block.constData();
  EXPECT_EQ(Applied(block).FontColor, 0xFFFF0000u);
  block.replace(7, 6, u"00ff00"_s);
  ASSERT_EQ(block.constData(), at);
  EXPECT_EQ(Applied(block).FontColor, 0xFF00FF00u);
}

TEST(CssDeclarationReuse, PhasesFollowTheMarks)
{
  const QString block = u"color: red !IMPORTANT; margin-top: 8px"_s;
  for (int round = 0; round < 2; ++round) {
    const THtmlResolvedStyle normal = Applied(block, cssPhaseNormal), important = Applied(block, cssPhaseImportant);
    EXPECT_EQ(normal.FontColor, 0xFF000000u);
    EXPECT_EQ(normal.MarginTop, 8);
    EXPECT_EQ(important.FontColor, 0xFFFF0000u);
    EXPECT_EQ(important.MarginTop, 0);
  }
  EXPECT_EQ(Applied(u"color: red", cssPhaseImportant).FontColor, 0xFF000000u);
}

TEST(CssDeclarationReuse, CustomPropertiesAreResolvedPerStyle)
{
  const QString block = u"color: var(--c)"_s;
  const THtmlResolvedStyle red = Applied(u"--c: red"_s), blue = Applied(u"--c: #0000ff"_s);
  EXPECT_EQ(Applied(block, cssPhaseAll, red).FontColor, 0xFFFF0000u);
  EXPECT_EQ(Applied(block, cssPhaseAll, blue).FontColor, 0xFF0000FFu);
}

TEST(CssDeclarationReuse, InlineSidesFollowTheDirection)
{
  const QString block = u"padding-inline-start: 5px; border-inline-start: 2px solid red"_s;
  for (const THtmlTextDirectionKind direction : {mtdLtr, mtdRtl, mtdLtr}) {
    const THtmlCssInlineDirectionScope scope(direction);
    const THtmlResolvedStyle s = Applied(block);
    EXPECT_EQ(s.PaddingLeft, direction == mtdRtl ? 0 : 5);
    EXPECT_EQ(s.PaddingRight, direction == mtdRtl ? 5 : 0);
    EXPECT_EQ(s.BorderSideWidths[hbeLeft], direction == mtdRtl ? 0 : 2);
    EXPECT_EQ(s.BorderSideWidths[hbeRight], direction == mtdRtl ? 2 : 0);
  }
}

// Long blocks are read each time and many distinct texts push the kept ones out: the answers
// stay those of a fresh read.
TEST(CssDeclarationReuse, LongAndManyBlocksStillApply)
{
  QString longBlock = u"color: #00ff00; "_s + QString(70000, u' ') + u"margin-top: 3px"_s;
  for (int round = 0; round < 2; ++round) {
    const THtmlResolvedStyle s = Applied(longBlock);
    EXPECT_EQ(s.FontColor, 0xFF00FF00u);
    EXPECT_EQ(s.MarginTop, 3);
  }
  std::vector<QString> blocks;
  for (int i = 0; i < 5000; ++i) blocks.push_back(u"margin-top: %1px"_s.arg(i % 50));
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 5000; ++i) EXPECT_EQ(Applied(blocks[size_t(i)]).MarginTop, i % 50) << i;
}
