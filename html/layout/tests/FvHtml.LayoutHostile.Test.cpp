// Hostile documents: deep nesting at the parser's cap, many siblings, huge spans, long text
// without spaces and a huge style attribute. The build ends and its output stays within a
// fixed multiple of the input.
#include "html/layout/FvHtml.LayoutBuilder.h"

#include <gtest/gtest.h>

namespace {

int64_t CellCount(const QList<THtmlLayoutBlock>& ABlocks)
{
  int64_t n = 0;
  for (const THtmlLayoutBlock& b : ABlocks) n += b.CellItems.size() + b.TableGridSlots.size();
  return n;
}

TEST(LayoutHostile, DeepNestingAtTheParserCap)
{
  QString inlines, blocks, lists;
  for (int i = 0; i < 600; ++i) {
    inlines += i % 2 ? "<b>" : "<span>";
    blocks += "<div>";
    lists += "<ul><li>x";
  }
  for (const QString& html : {inlines + "deep", blocks + "deep", lists}) {
    const auto out = BuildHtmlLayout(html, 800, 0, QString());
    EXPECT_FALSE(out.isEmpty());
    EXPECT_LE(out.size(), 1200);  // at most one block per element of the input
  }
}

TEST(LayoutHostile, ManySiblingsAndLongText)
{
  QString siblings;
  for (int i = 0; i < 20000; ++i) siblings += "<p>a</p>";
  EXPECT_EQ(BuildHtmlLayout(siblings, 800, 0, QString()).size(), 20000);
  const QString word(1 << 20, u'x');
  const auto text = BuildHtmlLayout("<p>" + word + "</p>", 800, 0, QString());
  ASSERT_EQ(text.size(), 1);
  EXPECT_EQ(HtmlLayoutBlockText(text[0]).size(), word.size());
  const auto styled = BuildHtmlLayout("<p style=\"" + QString(1 << 20, u';') + "color:red\">s</p>", 800, 0, QString());
  ASSERT_EQ(styled.size(), 1);
}

TEST(LayoutHostile, HugeSpansStayWithinTheGridClamps)
{
  QString table = "<table>";
  for (int r = 0; r < 200; ++r) {
    table += "<tr>";
    for (int c = 0; c < 20; ++c) table += "<td rowspan=65535 colspan=1000>x</td>";
    table += "</tr>";
  }
  table += "</table>";
  const auto out = BuildHtmlLayout(table, 800, 0, QString());
  ASSERT_EQ(out.size(), 200);
  for (const THtmlLayoutBlock& row : out) {
    EXPECT_LE(row.TableColumnCount, 96);
    EXPECT_LE(row.TableGridSlots.size(), 96);
  }
  EXPECT_LE(CellCount(out), int64_t(200) * (96 + 96 + 20));
}

}  // namespace
