// Hostile documents: deep nesting at the parser's cap, many siblings, huge spans, long text
// without spaces and a huge style attribute. The build ends and its output stays within a
// fixed multiple of the input.
#include "html/layout/FvHtml.LayoutBuilder.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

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

// Far past the cap the parser puts the deeper start tags side by side at its depth, so the
// walk meets 10^5 elements: its cost per element may not grow with their number.
TEST(LayoutHostile, NestingFarPastTheParserCap)
{
  const int n = 100000;
  const auto divs = BuildHtmlLayout(QStringLiteral("<div>").repeated(n) + "deep", 800, 0, QString());
  ASSERT_FALSE(divs.isEmpty());
  EXPECT_LE(divs.size(), n);
  EXPECT_EQ(HtmlLayoutBlockText(divs.last()), QStringLiteral("deep"));
  const auto lists = BuildHtmlLayout(QStringLiteral("<ul><li>x").repeated(n / 10), 800, 0, QString());
  EXPECT_LE(lists.size(), 2 * (n / 10));  // at most one block per element
  EXPECT_EQ(std::count_if(lists.begin(), lists.end(), [](const THtmlLayoutBlock& b) { return b.Kind == mlbListItem; }), n / 10);
}

TEST(LayoutHostile, ManySiblingsAndLongText)
{
  QString siblings;
  for (int i = 0; i < 100000; ++i) siblings += "<p>a</p>";
  EXPECT_EQ(BuildHtmlLayout(siblings, 800, 0, QString()).size(), 100000);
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

TEST(LayoutHostile, WideTableAndHugeSrcset)
{
  // 10^3 rows: at 10^4 the style records of its 2 x 10^6 nodes alone take gigabytes.
  const int rows = 1000, cols = 100;
  const QString row = "<tr>" + QStringLiteral("<td>x</td>").repeated(cols) + "</tr>";
  const auto out = BuildHtmlLayout("<table>" + row.repeated(rows) + "</table>", 800, 0, QString());
  ASSERT_EQ(out.size(), rows);
  EXPECT_EQ(out.last().CellItems.size(), 96);  // the column clamp
  EXPECT_EQ(out.last().TableRowCount, rows);
  QString srcset;
  for (int i = 0; i < 100000; ++i) srcset += QStringLiteral("i%1.png %2w, ").arg(i).arg(i + 1);
  const auto image = BuildHtmlLayout("<div><img width=500 srcset=\"" + srcset + "\"></div>", 800, 0, QString());
  ASSERT_EQ(image.size(), 1);
  EXPECT_EQ(image[0].MetaUrl, QStringLiteral("i499.png"));
}

// Tables nested in cells as deep as the parser keeps them: each level walked into a cell takes
// tens of kilobytes of stack, so the deeper cells are read as text. A worker's modest stack
// holds the build, and the text arrives once.
TEST(LayoutHostile, DeeplyNestedCellTablesFitAModestStack)
{
  const QString open = QStringLiteral("<table><tr><td>");
  const QString html = open.repeated(3000) + QStringLiteral("deep text") + QStringLiteral("</td></tr></table>").repeated(3000);
  QList<THtmlLayoutBlock> blocks;
  QThread* worker = QThread::create([&] { blocks = BuildHtmlLayout(html, 600, 0, QString()); });
  worker->setStackSize(2u * 1024u * 1024u);
  worker->start();
  ASSERT_TRUE(worker->wait());
  delete worker;
  int found = 0;
  for (const THtmlLayoutBlock& b : blocks) {
    found += HtmlLayoutBlockText(b).count(u"deep text") + b.NestedHtml.count(u"deep text");
    for (const THtmlLayoutCell& c : b.CellItems)
      found += !c.Text.isEmpty() ? c.Text.count(u"deep text") : c.NestedHtml.count(u"deep text") + c.ContentHtml.count(u"deep text");
  }
  EXPECT_EQ(found, 1);
}

}  // namespace
