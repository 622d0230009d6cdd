// Hostile documents: deep nesting at the parser's cap, many siblings, huge spans, long text
// without spaces and a huge style attribute. The build ends and its output stays within a
// fixed multiple of the input.
#include "html/layout/FvHtml.LayoutBuilder.h"

#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <functional>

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
  int64_t words = 0;
  for (const THtmlLayoutBlock& b : lists) words += HtmlLayoutBlockText(b).count(QLatin1Char('x'));
  EXPECT_EQ(words, n / 10);  // every item's text, also where the walk went flat
#if !defined(__SANITIZE_ADDRESS__)
  // A sanitizer's larger frames reach the walk's stack floor inside the capped nest.
  EXPECT_EQ(std::count_if(lists.begin(), lists.end(), [](const THtmlLayoutBlock& b) { return b.Kind == mlbListItem; }), n / 10);
#endif
}

TEST(LayoutHostile, TableSpacingStaysWithinTheLayoutClamp)
{
  // A spacing past the scene's coordinate range would make rows billions of pixels wide.
  for (const char* table : {"<table cellspacing=4294967296><tr><td>a<td>b</table>",
                            "<table style='border-spacing:1e30px'><tr><td>a<td>b</table>"}) {
    const auto blocks = BuildHtmlLayout(QString::fromLatin1(table), 800, 0, QString());
    ASSERT_FALSE(blocks.isEmpty()) << table;
    for (const THtmlLayoutBlock& b : blocks) EXPECT_LE(b.TableCellSpacing, 1.0e4f) << table;
  }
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

// Cells made blocks join one anonymous cell; a row of 10^4 of them stops at the stacking limit.
TEST(LayoutHostile, RowOfManyBlockCellsIsBounded)
{
  QString row = "<style>td{display:block}</style><table><tr>";
  for (int i = 0; i < 10000; ++i) row += "<td>x</td>";
  row += "</tr></table>";
  const auto out = BuildHtmlLayout(row, 800, 0, QString());
  ASSERT_EQ(out.size(), 1);
  ASSERT_EQ(out[0].CellItems.size(), 1);
  EXPECT_EQ(out[0].CellItems[0].Text.count(u'x'), 256);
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
  // 10^4 rows: 960,000 cells (688 bytes each, with a run of 400) and 2 x 10^6 nodes (some 225
  // bytes each) take some 1.7 GB together; the column clamp keeps that linear in the rows.
  const int rows = 10000, cols = 100;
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

// Runs AWork on a thread with AStack bytes of stack, as a modest worker or a build with larger
// frames would leave the walk.
void RunWithStack(size_t AStack, std::function<void()> AWork)
{
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, AStack), 0);
  pthread_t thread;
  auto body = [](void* AArg) -> void* {
    (*static_cast<std::function<void()>*>(AArg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, +body, &AWork), 0);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

int CountInLayout(const QList<THtmlLayoutBlock>& ABlocks, const QString& AWords)
{
  int found = 0;
  for (const THtmlLayoutBlock& b : ABlocks) {
    found += HtmlLayoutBlockText(b).count(AWords) + b.NestedHtml.count(AWords);
    for (const THtmlLayoutCell& c : b.CellItems)
      found += !c.Text.isEmpty() ? c.Text.count(AWords) : c.NestedHtml.count(AWords) + c.ContentHtml.count(AWords);
  }
  return found;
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
  EXPECT_EQ(CountInLayout(blocks, QStringLiteral("deep text")), 1);
}

// Nesting as deep as the parser keeps open elements (512), in every shape the walk descends
// through, laid out where the stack is small: the walk ends, the deepest words arrive once, and
// the words of the levels around them stay apart.
TEST(LayoutHostile, DeepNestingFitsASmallStack)
{
  const QString deep = QStringLiteral("tiefste Worte");
  struct TCase {
    const char* Name;
    QString Html;
  };
  const std::vector<TCase> cases = {
      {"div", QStringLiteral("<div>").repeated(512) + deep},
      {"ul/li", QStringLiteral("<ul><li>").repeated(256) + deep},
      {"cells", QStringLiteral("<table><tr><td>").repeated(128) + deep},
      {"spans", QStringLiteral("<span>").repeated(256) + QStringLiteral("<b>").repeated(256) + deep},
      {"mixed", QStringLiteral("<div><span><ul><li><blockquote><em>").repeated(85) + deep},
      {"div with text", QStringLiteral("<div>a ").repeated(511) + QStringLiteral("<div>") + deep},
  };
#if defined(__SANITIZE_ADDRESS__)
  // The tree's own teardown recurses 128 levels before it turns iterative: about 400 KiB here.
  const size_t small = size_t(1) << 20;
#else
  const size_t small = size_t(256) << 10;
#endif
  for (const size_t stack : {small, size_t(8) << 20}) {
    for (const TCase& c : cases) {
      QList<THtmlLayoutBlock> blocks;
      RunWithStack(stack, [&] { blocks = BuildHtmlLayout(c.Html, 800, 0, QString()); });
      EXPECT_EQ(CountInLayout(blocks, deep), 1) << c.Name << " stack " << stack;
      if (QString(c.Name) == QStringLiteral("div with text")) {
        int a = 0;
        for (const THtmlLayoutBlock& b : blocks)
          a += int(HtmlLayoutBlockText(b).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).count(u"a"));
        EXPECT_EQ(a, 511) << "stack " << stack;
      }
    }
  }
}

}  // namespace
