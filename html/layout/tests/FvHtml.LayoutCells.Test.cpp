// How a table cell reaches the layout: what carries its content (runs, one image, nested HTML,
// button chrome or a spacer) and the box properties it takes from itself, its row and its table.
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <array>

namespace {

// The cells of the first table row of the body.
QList<THtmlLayoutCell> FirstRowCells(const QString& ABody)
{
  for (const THtmlLayoutBlock& b : BuildHtmlLayout("<!doctype html><html><head></head><body>" + ABody + "</body></html>", 800, 0, QString()))
    if (b.Kind == mlbTableRow) return b.CellItems;
  return {};
}

THtmlLayoutCell FirstCell(const QString& ABody)
{
  const QList<THtmlLayoutCell> cells = FirstRowCells(ABody);
  return cells.isEmpty() ? THtmlLayoutCell() : cells.first();
}

struct TAlignCase {
  const char* Name;
  const char* Body;
  THtmlTextAlign Align;
};
const TAlignCase kAligns[] = {
    {"RowAttribute", "<table><tr align=center><td>a</td></tr></table>", mtaCenter},
    {"OwnStyleBeatsRow", "<table><tr align=center><td style='text-align:right'>a</td></tr></table>", mtaRight},
    {"OwnAttributeBeatsRow", "<table><tr align=center><td align=left>a</td></tr></table>", mtaLeft},
    // A header cell is centred unless it, its row, its row group or its table aligns it.
    {"HeaderCellCentred", "<table><tr><th>a</th></tr></table>", mtaCenter},
    {"HeaderCellParagraphCentred", "<table><tr><th><p style='margin:0'>a</p></th></tr></table>", mtaCenter},
    {"HeaderCellOwnAttribute", "<table><tr><th align=left>a</th></tr></table>", mtaLeft},
    {"HeaderCellOwnRule", "<style>th{text-align:left}</style><table><tr><th>a</th></tr></table>", mtaLeft},
    {"HeaderCellRowStyle", "<table><tr style='text-align:right'><th>a</th></tr></table>", mtaRight},
    {"HeaderCellRowAttribute", "<table><tr align=right><th>a</th></tr></table>", mtaRight},
    {"HeaderCellGroupStyle", "<table><thead style='text-align:left'><tr><th>a</th></tr></thead></table>", mtaLeft},
    {"HeaderCellTableStyle", "<table style='text-align:left'><tr><th>a</th></tr></table>", mtaLeft},
    {"TableStyle", "<table style='text-align:right'><tr><td>a</td></tr></table>", mtaRight},
    {"UniformBlocks", "<table><tr><td><p style='text-align:center'>a</p><p style='text-align:center'>b</p></td></tr></table>", mtaCenter},
    {"NothingSet", "<table><tr><td>a</td></tr></table>", mtaAuto},
    // Outside quirks mode a table keeps the text-align around it; a header cell takes it too
    // unless it is the start edge.
    {"AlignAroundTable", "<div style='text-align:right'><table><tr><td>a</td></tr></table></div>", mtaRight},
    {"HeaderCellAlignAroundTable", "<div style='text-align:right'><table><tr><th>a</th></tr></table></div>", mtaRight},
    {"HeaderCellStartAroundTable", "<div style='text-align:start'><table><tr><th>a</th></tr></table></div>", mtaCenter},
    // Any edge set above the table, left too, is the header cell's; start or initial above it
    // leave it centred, the cell's own start or inherit keeps the start (checked against Chromium).
    {"HeaderCellLeftAroundTable", "<div style='text-align:left'><table><tr><th>a</th></tr></table></div>", mtaLeft},
    {"HeaderCellLeftOnBody", "<style>body{text-align:left}</style><table><tr><th>a</th></tr></table>", mtaLeft},
    {"HeaderCellLeftRightToLeft", "<div dir=rtl style='text-align:left'><table><tr><th>a</th></tr></table></div>", mtaLeft},
    {"HeaderCellJustifyAroundTable", "<div style='text-align:justify'><table><tr><th>a</th></tr></table></div>", mtaJustify},
    {"HeaderCellParagraphLeftAroundTable", "<div style='text-align:left'><table><tr><th><p style='margin:0'>a</p></th></tr></table></div>",
     mtaLeft},
    {"HeaderCellTableRight", "<table style='text-align:right'><tr><th>a</th></tr></table>", mtaRight},
    {"HeaderCellRowRuleLeft", "<style>tr{text-align:left}</style><table><tr><th>a</th></tr></table>", mtaLeft},
    {"HeaderCellRowRuleStart", "<style>tr{text-align:start}</style><table><tr><th>a</th></tr></table>", mtaCenter},
    {"HeaderCellStartUnderLeft", "<div style='text-align:left'><div style='text-align:start'><table><tr><th>a</th></tr></table></div></div>",
     mtaCenter},
    {"HeaderCellInitialUnderRight",
     "<div style='text-align:right'><div style='text-align:initial'><table><tr><th>a</th></tr></table></div></div>", mtaCenter},
    {"HeaderCellInheritUnderRight",
     "<div style='text-align:right'><div style='text-align:inherit'><table><tr><th>a</th></tr></table></div></div>", mtaRight},
    {"HeaderCellOwnInherit", "<div style='text-align:left'><table><tr><th style='text-align:inherit'>a</th></tr></table></div>", mtaLeft},
    {"HeaderCellOwnStart", "<style>th{text-align:start}</style><table><tr><th>a</th></tr></table>", mtaAuto},
    {"HeaderCellOwnInheritOfStart", "<style>th{text-align:inherit}</style><table><tr><th>a</th></tr></table>", mtaAuto},
    {"HeaderCellOwnRevert", "<div style='text-align:right'><table><tr><th style='text-align:revert'>a</th></tr></table></div>", mtaRight},
    // A cell's own start or initial is the start edge, whatever is set around the table.
    {"CellOwnInitialUnderRight", "<div style='text-align:right'><table><tr><td style='text-align:initial'>a</td></tr></table></div>", mtaAuto},
    {"CellOwnStartUnderRight", "<div style='text-align:right'><table><tr><td style='text-align:start'>a</td></tr></table></div>", mtaAuto},
    {"CellRuleStartUnderRight", "<style>td{text-align:start}</style><div style='text-align:right'><table><tr><td>a</td></tr></table></div>",
     mtaAuto},
    // An align attribute around a table places the table; the table starts its text over.
    {"HeaderCellDivAlignLeft", "<div align=left><table><tr><th>a</th></tr></table></div>", mtaCenter},
    {"HeaderCellDivAlignRight", "<div align=right><table><tr><th>a</th></tr></table></div>", mtaCenter},
    {"CellDivAlignRight", "<div align=right><table><tr><td>a</td></tr></table></div>", mtaAuto},
    {"CellDivAlignCenter", "<div align=center><table><tr><td>a</td></tr></table></div>", mtaAuto},
    {"HeaderCellDivAlignLeftInCentred", "<div style='text-align:center'><div align=left><table><tr><th>a</th></tr></table></div></div>",
     mtaCenter},
    {"CellDivAlignRightInCentred", "<div style='text-align:center'><div align=right><table><tr><td>a</td></tr></table></div></div>",
     mtaAuto},
    {"CellOwnAlignRightStaysRight", "<div align=left><table><tr><td align=right>a</td></tr></table></div>", mtaRight},
    // The end edge is the right one left to right and the left one right to left, each element's own.
    {"CellEndAroundTable", "<div style='text-align:end'><table><tr><td>a</td></tr></table></div>", mtaRight},
    {"HeaderCellEndAroundTable", "<div style='text-align:end'><table><tr><th>a</th></tr></table></div>", mtaRight},
    {"HeaderCellEndRightToLeft", "<div dir=rtl style='text-align:end'><table><tr><th>a</th></tr></table></div>", mtaLeft},
    {"CellOwnEnd", "<table><tr><td style='text-align:end'>a</td></tr></table>", mtaRight},
    {"CellOwnEndRightToLeft", "<table><tr><td dir=rtl style='text-align:end'>a</td></tr></table>", mtaLeft},
    {"CellInheritsEndRightToLeft", "<div style='text-align:end'><table><tr><td dir=rtl>a</td></tr></table></div>", mtaLeft},
    {"CellStartRightToLeft", "<div style='text-align:right'><table><tr><td dir=rtl style='text-align:start'>a</td></tr></table></div>",
     mtaAuto},
};

// Without a doctype the table starts its text over, so only the table, its rows and the cell align
// a header cell (checked against Chromium).
const TAlignCase kQuirksAligns[] = {
    {"LeftAroundTable", "<div style='text-align:left'><table><tr><th>a</th></tr></table></div>", mtaCenter},
    {"RightAroundTable", "<div style='text-align:right'><table><tr><th>a</th></tr></table></div>", mtaCenter},
    {"LeftOnBody", "<style>body{text-align:left}</style><table><tr><th>a</th></tr></table>", mtaCenter},
    {"ParagraphLeftAroundTable", "<div style='text-align:left'><table><tr><th><p style='margin:0'>a</p></th></tr></table></div>", mtaCenter},
    {"TableLeft", "<table style='text-align:left'><tr><th>a</th></tr></table>", mtaLeft},
    {"TableRight", "<table style='text-align:right'><tr><th>a</th></tr></table>", mtaRight},
    {"RowRuleLeft", "<style>tr{text-align:left}</style><table><tr><th>a</th></tr></table>", mtaLeft},
    {"RowRuleStart", "<style>tr{text-align:start}</style><table><tr><th>a</th></tr></table>", mtaCenter},
    {"OwnInheritUnderLeft", "<div style='text-align:left'><table><tr><th style='text-align:inherit'>a</th></tr></table></div>", mtaAuto},
    {"DivAlignLeftAroundTable", "<div align=left><table><tr><th>a</th></tr></table></div>", mtaCenter},
    {"EndAroundTable", "<div style='text-align:end'><table><tr><td>a</td></tr></table></div>", mtaAuto},
};

// In quirks mode a table starts its text over at the start edge, and its header cells centre.
TEST(LayoutCells, QuirksTableStartsItsTextOver)
{
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(
           "<html><body><div style='text-align:right'><table><tr><td>a</td><th>b</th></tr></table></div></body></html>", 800, 0,
           QString()))
    if (b.Kind == mlbTableRow) {
      ASSERT_EQ(b.CellItems.size(), 2);
      EXPECT_EQ(b.CellItems[0].Align, mtaAuto);
      EXPECT_EQ(b.CellItems[1].Align, mtaCenter);
      return;
    }
  FAIL() << "no table row";
}

class LayoutCellAlignTest : public testing::TestWithParam<TAlignCase> {};
TEST_P(LayoutCellAlignTest, Align) { EXPECT_EQ(FirstCell(QString::fromUtf8(GetParam().Body)).Align, GetParam().Align); }
INSTANTIATE_TEST_SUITE_P(Layout, LayoutCellAlignTest, testing::ValuesIn(kAligns), [](const auto& I) { return std::string(I.param.Name); });

class LayoutQuirksCellAlignTest : public testing::TestWithParam<TAlignCase> {};
TEST_P(LayoutQuirksCellAlignTest, Align)
{
  for (const THtmlLayoutBlock& b :
       BuildHtmlLayout("<html><head></head><body>" + QString::fromUtf8(GetParam().Body) + "</body></html>", 800, 0, QString()))
    if (b.Kind == mlbTableRow) {
      ASSERT_FALSE(b.CellItems.isEmpty());
      EXPECT_EQ(b.CellItems.first().Align, GetParam().Align);
      return;
    }
  FAIL() << "no table row";
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutQuirksCellAlignTest, testing::ValuesIn(kQuirksAligns),
                         [](const auto& I) { return std::string(I.param.Name); });

// Both alignment tables judged by Chromium: each body is written into a frame of its own (with or
// without a doctype), and the first cell's first text is classed by where it sits in a 100 px cell.
// The start edge, and justify on one word, are the cell's direction's.
TEST(LayoutCellsOracle, CellAlignmentsLikeChromium)
{
  QJsonArray pages;
  for (const TAlignCase& c : kAligns) pages.append(QStringLiteral("<!doctype html>") + QString::fromUtf8(c.Body));
  for (const TAlignCase& c : kQuirksAligns) pages.append(QString::fromUtf8(c.Body));
  const QString script = "const pages = " + QString::fromUtf8(QJsonDocument(pages).toJson(QJsonDocument::Compact)) + R"JS(;
    for (const page of pages) {
      const f = document.createElement('iframe');
      f.style.width = '600px';
      document.body.appendChild(f);
      const d = f.contentDocument;
      d.open();
      d.write(page.replace('<table', '<style>td,th{width:100px}</style><table'));
      d.close();
      const cell = d.querySelector('td,th'), box = cell.getBoundingClientRect(), r = d.createRange();
      const w = d.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
      let n = w.nextNode();
      while (n && !n.nodeValue.trim()) n = w.nextNode();
      r.selectNodeContents(n);
      const text = r.getBoundingClientRect(), left = text.left - box.left, right = box.right - text.right;
      const where = Math.abs(left - right) < 2 ? 'center' : left < right ? 'left' : 'right';
      fvOut.push(where + '|' + getComputedStyle(cell).direction);
      f.remove();
    }
  )JS";
  const QStringList lines = FvTestChromiumRun(QString(), script, 800);
  if (lines.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  ASSERT_EQ(lines.size(), pages.size());
  int same = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const bool quirks = i >= qsizetype(std::size(kAligns));
    const TAlignCase& c = quirks ? kQuirksAligns[i - qsizetype(std::size(kAligns))] : kAligns[i];
    const QString head = quirks ? QStringLiteral("<html><head></head><body>") : QStringLiteral("<!doctype html><html><head></head><body>");
    THtmlTextAlign ours = mtaAuto;
    for (const THtmlLayoutBlock& b : BuildHtmlLayout(head + QString::fromUtf8(c.Body) + "</body></html>", 800, 0, QString()))
      if (b.Kind == mlbTableRow && !b.CellItems.isEmpty()) {
        ours = b.CellItems.first().Align;
        break;
      }
    const bool rtl = lines[i].section(u'|', 1) == u"rtl";
    const QString where = ours == mtaCenter ? QStringLiteral("center")
                          : ours == mtaRight || ((ours == mtaAuto || ours == mtaJustify) && rtl) ? QStringLiteral("right")
                                                                                                  : QStringLiteral("left");
    const QString theirs = lines[i].section(u'|', 0, 0);
    if (where == theirs) ++same;
    EXPECT_EQ(where.toStdString(), theirs.toStdString()) << (quirks ? "quirks " : "") << c.Name;
  }
  std::printf("cell alignments against Chromium: %d of %d\n", same, int(lines.size()));
}

TEST(LayoutCells, PlainWordIsDrawnFromRuns)
{
  const THtmlLayoutCell c = FirstCell(QStringLiteral("<table><tr><td>word</td></tr></table>"));
  EXPECT_EQ(c.Text, QStringLiteral("word"));
  ASSERT_EQ(c.Runs.size(), 1);
  EXPECT_EQ(c.Runs.first().Text, QStringLiteral("word"));
  EXPECT_TRUE(c.ContentHtml.isEmpty());
  EXPECT_TRUE(c.NestedHtml.isEmpty());
  EXPECT_TRUE(c.ImageUrl.isEmpty());
}

// A painted link among the cell's words (a background and padding make it a button elsewhere)
// stays a link run of the cell, in its box: nothing of it is lost.
TEST(LayoutCells, PaintedLinkAmongWordsStaysInTheRuns)
{
  const THtmlLayoutCell c = FirstCell(QStringLiteral(
      "<table><tr><td>Text <a href=\"#x\" style=\"padding:12px 20px;background:#39f\">Link</a> more</td></tr></table>"));
  EXPECT_EQ(c.Text.simplified(), QStringLiteral("Text Link more"));
  qsizetype links = 0;
  for (const THtmlLayoutRun& r : c.Runs)
    if (r.LinkHref == QStringLiteral("#x")) {
      ++links;
      EXPECT_EQ(r.Text, QStringLiteral("Link"));
      EXPECT_FALSE(r.InlineBoxes.isEmpty());
    }
  EXPECT_EQ(links, 1);
}

TEST(LayoutCells, HeaderCellIsBoldAndKeepsItsWidth)
{
  const THtmlLayoutCell c = FirstCell(QStringLiteral("<table><tr><th style='width:120px'>Head</th></tr></table>"));
  EXPECT_TRUE(c.Bold);
  EXPECT_GE(c.MinWidthPx, 120);
}

TEST(LayoutCells, HeaderCellRuleMakesItNormal)
{
  EXPECT_FALSE(FirstCell(QStringLiteral("<table><tr><th style='font-weight:normal'>Head</th></tr></table>")).Bold);
  EXPECT_FALSE(FirstCell(QStringLiteral("<style>th{font-weight:400}</style><table><tr><th>Head</th></tr></table>")).Bold);
}

// A cell no rule, style or cellpadding pads has the browsers' 1 px a side; any of them replaces it,
// zero included.
TEST(LayoutCells, DefaultPaddingIsOnePixelUntilSet)
{
  struct TCase {
    const char* Body;
    float Top, Left;
  };
  const TCase kCases[] = {
      {"<table><tr><td>a</td></tr></table>", 1, 1},
      {"<table><tr><th>a</th></tr></table>", 1, 1},
      {"<table border=1><tr><td>a</td></tr></table>", 1, 1},
      {"<table cellpadding=0><tr><td>a</td></tr></table>", 0, 0},
      {"<table cellpadding=6><tr><td>a</td></tr></table>", 6, 6},
      {"<table><tr><td style='padding:0'>a</td></tr></table>", 0, 0},
      {"<table><tr><td style='padding-left:5px'>a</td></tr></table>", 1, 5},
      {"<table><tr><td style='padding-top:initial'>a</td></tr></table>", 0, 1},
      {"<style>td{padding-left:inherit}</style><table><tr><td>a</td></tr></table>", 1, 0},
      {"<style>td{padding:3px}</style><table><tr><td>a</td></tr></table>", 3, 3},
      {"<style>td{padding:0}</style><table cellpadding=4><tr><td>a</td></tr></table>", 0, 0},
  };
  for (const TCase& c : kCases) {
    const THtmlLayoutCell cell = FirstCell(QString::fromUtf8(c.Body));
    EXPECT_FLOAT_EQ(cell.PaddingTop, c.Top) << c.Body;
    EXPECT_FLOAT_EQ(cell.PaddingLeft, c.Left) << c.Body;
  }
}

// A cell drawn from runs keeps, as padding, the outer space of its first and last blocks: their
// margins collapsed down the first (last) children, and each padding or border on the way.
// Negative margins are not carried (Chromium pulls the line up by them).
TEST(LayoutCells, RunCellKeepsItsEdgeBlocksSpace)
{
  struct TCase {
    const char* Body;
    float Top, Bottom;
  };
  const TCase kCases[] = {
      {"<table cellpadding=0><tr><td>a</td></tr></table>", 0, 0},
      {"<table cellpadding=0><tr><td><p>a</p></td></tr></table>", 16, 16},
      {"<table cellpadding=4><tr><td><p>a</p></td></tr></table>", 20, 20},
      {"<style>h1{margin:0 0 10px}</style><table cellpadding=0><tr><th><h1>Title</h1></th></tr></table>", 0, 10},
      {"<table cellpadding=0><tr><td><div style='margin-top:4px'><p style='margin:12px 0 0'>a</p></div></td></tr></table>", 12, 0},
      {"<table cellpadding=0><tr><td><div style='margin-top:3px;padding-top:5px'><p>a</p></div></td></tr></table>", 24, 16},
      {"<table cellpadding=0><tr><td><div style='border-bottom:2px solid red'><p>a</p></div></td></tr></table>", 16, 18},
      {"<table cellpadding=0><tr><td>a<p>b</p></td><td></td></tr></table>", 0, 16},
      {"<table cellpadding=0><tr><td><span>a</span><p>b</p>c</td><td></td></tr></table>", 0, 0},
      {"<table cellpadding=0><tr><td><p style='display:none'>h</p><p style='margin:5px 0'>a</p></td></tr></table>", 5, 5},
      {"<table cellpadding=0><tr><td><p style='margin:-6px 0'>a</p></td></tr></table>", 0, 0},
  };
  for (const TCase& c : kCases) {
    const THtmlLayoutCell cell = FirstCell(QString::fromUtf8(c.Body));
    ASSERT_FALSE(cell.Runs.isEmpty()) << c.Body;
    EXPECT_FLOAT_EQ(cell.PaddingTop, c.Top) << c.Body;
    EXPECT_FLOAT_EQ(cell.PaddingBottom, c.Bottom) << c.Body;
  }
}

// Between two blocks of a cell drawn from runs, the break keeps the space of their margins,
// collapsed as in the block flow (the larger, less a negative one); a line break keeps none.
TEST(LayoutCells, RunCellBreaksKeepTheMarginsBetweenBlocks)
{
  struct TCase {
    const char* Cell;
    std::vector<float> Gaps;
  };
  const TCase kCases[] = {
      {"<p>One</p><p>Two</p>", {16}},
      {"<p>One</p><div>Two</div>", {16}},
      {"<p style='margin:0 0 10px'>a</p><p style='margin-top:24px'>b</p>", {24}},
      {"<p style='margin-bottom:20px'>a</p><p style='margin-top:-8px'>b</p>", {12}},
      {"<p style='margin-bottom:4px'>a</p><p style='margin-top:-8px'>b</p>", {0}},
      {"a<p>b</p>", {16}},
      {"<p style='margin:0'>a<br>b</p>", {0}},
  };
  for (const TCase& c : kCases) {
    const THtmlLayoutCell cell =
        FirstCell(QStringLiteral("<table cellpadding=0><tr><td>%1</td><td>x</td></tr></table>").arg(QString::fromUtf8(c.Cell)));
    EXPECT_FALSE(cell.Runs.isEmpty()) << c.Cell;
    std::vector<float> gaps;
    for (const THtmlLayoutRun& r : cell.Runs)
      if (r.IsStructuralBreak) gaps.push_back(r.BlockGapPx);
    EXPECT_EQ(gaps, c.Gaps) << c.Cell;
  }
}

// Blocks with space between them, from a sheet rule or in a lone cell from their defaults, keep
// their HTML, which runs would lose; the markup alone shows no decoration. So does an indented
// list. One block, or blocks a sheet leaves without space, stay runs, and so does a short header
// cell of one block.
TEST(LayoutCells, SpacedBlocksKeepTheirHtml)
{
  struct TCase {
    const char* Body;
    bool Html;
  };
  const TCase kCases[] = {
      {"<style>h2{margin:16px 0 10px}p{margin:0 0 10px}</style><table><tr><td><h2>Studio</h2><p>We moved</p></td></tr></table>", true},
      {"<style>h2{margin:16px 0 10px}</style><table><tr><th><h2>Studio</h2><p>We moved</p></th></tr></table>", true},
      {"<style>p{padding-bottom:6px}</style><table><tr><td><h3>Studio</h3><p>We moved</p></td></tr></table>", true},
      // Default margins count in a cell alone in its row, not beside another cell.
      {"<table><tr><td><h2>Studio</h2><p>We moved</p></td></tr></table>", true},
      {"<style>p{color:red}</style><table><tr><td><p>Studio</p><p>We moved</p></td></tr></table>", true},
      {"<table><tr><td><p>Studio</p><p>We moved</p></td><td>Side</td></tr></table>", false},
      // So do the default margins of a paragraph beside a lone cell's loose text.
      {"<table><tr><td>Loose<p>Para</p></td></tr></table>", true},
      {"<table><tr><td><span>Loose</span><p>Para</p>Tail</td></tr></table>", true},
      {"<table><tr><td><div>Loose<p>Para</p></div></td></tr></table>", true},
      {"<table><tr><td>Loose<p>Para</p></td><td>Side</td></tr></table>", false},
      {"<style>h1{margin:0 0 10px}</style><table><tr><th><h1>Title</h1></th></tr></table>", false},
      {"<style>.x{margin:9px}p,h2{margin:0}</style><table><tr><td><h2>Studio</h2><p>We moved</p><b class=x>b</b></td></tr></table>",
       false},
      // A list keeps its padding and hangs its marker outside, which runs lose: Chromium puts
      // "item" at x 43, runs at 13.
      {"<style>td p,td ul{margin:0}</style><table><tr><td><p>Para</p><ul><li>item</li></ul></td></tr></table>", true},
      {"<style>td p,td ul{margin:0;padding:0;list-style:none}</style><table><tr><td><p>Para</p><ul><li>item</li></ul></td></tr></table>",
       false},
  };
  for (const TCase& c : kCases) {
    const THtmlLayoutCell cell = FirstCell(QString::fromUtf8(c.Body));
    EXPECT_EQ(!cell.ContentHtml.isEmpty(), c.Html) << c.Body;
    EXPECT_EQ(cell.Runs.isEmpty(), c.Html) << c.Body;
  }
}

// A box of a set height is as tall as it says, which runs cannot keep: a bordered placeholder
// beside a logo, a spacer, text in a short box. The cell keeps it as HTML; a box without a
// height, or an inline element that cannot take one, leaves the cell its runs.
TEST(LayoutCells, BoxOfSetHeightKeepsItsHtml)
{
  const struct {
    const char* Box;
    bool Html;
  } kCases[] = {
      {"<div style='height:30px;border:1px solid #aaa'></div>", true},
      {"<div style='min-height:8px;background:#eee'><span></span></div>", true},
      {"<div style='height:30px'></div>", true},
      {"<div style='height:10px'>one<br>two</div>", true},
      {"<p style='min-height:40px'>text</p>", true},
      {"<div style='max-height:10px'>one<br>two</div>", true},
      {"<div style='border:1px solid #aaa'></div>", false},
      {"<span style='height:30px'>text</span>", false},
      {"<div>text</div>", false},
  };
  for (const auto& c : kCases) {
    const QList<THtmlLayoutCell> cells =
        FirstRowCells(QStringLiteral("<table><tr><td>a</td><td>%1</td></tr></table>").arg(QString::fromUtf8(c.Box)));
    ASSERT_EQ(cells.size(), 2) << c.Box;
    EXPECT_EQ(!cells[1].ContentHtml.isEmpty(), c.Html) << c.Box;
  }
}

// A short header cell drawn as text keeps the runs of its content: a heading's own size, a
// link's address; the cell's style alone is for text that has no runs.
TEST(LayoutCells, ShortHeaderCellKeepsItsContentsRuns)
{
  const THtmlLayoutCell heading =
      FirstCell(QStringLiteral("<table><tr><th style='font-size:16px'><h3 style='font-size:28px'>Weekly digest</h3></th></tr></table>"));
  ASSERT_FALSE(heading.Runs.isEmpty());
  EXPECT_FLOAT_EQ(heading.Runs.first().FontSize, 28);
  EXPECT_TRUE(heading.ContentHtml.isEmpty());
  const THtmlLayoutCell link = FirstCell(QStringLiteral("<table><tr><th><a href='https://example.org/news'>News</a></th></tr></table>"));
  ASSERT_FALSE(link.Runs.isEmpty());
  EXPECT_EQ(link.Runs.first().LinkHref, QStringLiteral("https://example.org/news"));
}

// Whether the cell's edge came from an align attribute (a header cell's centre counts as one),
// which the nested HTML writes back as one, or from CSS.
TEST(LayoutCells, EdgeKnowsItsSource)
{
  struct TCase {
    const char* Body;
    THtmlTextAlign Align;
    bool FromAttribute;
  };
  const TCase kCases[] = {
      {"<table><tr><td align=center>a</td></tr></table>", mtaCenter, true},
      {"<table><tr><td style='text-align:center'>a</td></tr></table>", mtaCenter, false},
      {"<style>td{text-align:right}</style><table><tr><td>a</td></tr></table>", mtaRight, false},
      {"<table><tr align=right><td>a</td></tr></table>", mtaRight, true},
      {"<table><tr style='text-align:right'><td>a</td></tr></table>", mtaRight, false},
      {"<table><tr><th>a</th></tr></table>", mtaCenter, true},
      {"<table><tr><td align=center><p>a</p><p>b</p></td></tr></table>", mtaCenter, true},
      {"<table><tr><td><p style='text-align:center'>a</p><p style='text-align:center'>b</p></td></tr></table>", mtaCenter, false},
  };
  for (const TCase& c : kCases) {
    const THtmlLayoutCell cell = FirstCell(QString::fromUtf8(c.Body));
    EXPECT_EQ(cell.Align, c.Align) << c.Body;
    EXPECT_EQ(cell.AlignFromAttribute, c.FromAttribute) << c.Body;
  }
}

TEST(LayoutCells, LoneLinkedImageIsTheCellsImage)
{
  const THtmlLayoutCell c =
      FirstCell(QStringLiteral("<table><tr><td><a href='https://x.test/go'><img src='https://x.test/a.png' width=120 height=40 alt='Logo'></a></td></tr></table>"));
  EXPECT_EQ(c.ImageUrl, QStringLiteral("https://x.test/a.png"));
  EXPECT_EQ(c.ImageAlt, QStringLiteral("Logo"));
  EXPECT_EQ(c.LinkHref, QStringLiteral("https://x.test/go"));
  EXPECT_TRUE(c.Runs.isEmpty());
  EXPECT_TRUE(c.Text.isEmpty());
}

TEST(LayoutCells, SpacerCellKeepsOnlyItsHeight)
{
  const THtmlLayoutCell c = FirstCell(QStringLiteral(
      "<table><tr><td class='rio-spacer' style='background-image:url(x.png)'><div style='height:20px'>&nbsp;</div></td></tr></table>"));
  EXPECT_TRUE(c.Text.isEmpty());
  EXPECT_TRUE(c.Runs.isEmpty());
  EXPECT_TRUE(c.ImageUrl.isEmpty());
  EXPECT_TRUE(c.BackgroundImageUrl.isEmpty());
  EXPECT_GE(c.HeightPx, 20);
}

struct TBoxCase {
  const char* Name;
  const char* Body;
  TAlphaColor Background;
  float Radius;
  bool Divider;
};
const TBoxCase kBoxes[] = {
    {"TableColourReachesPlainCell", "<table style='background-color:#808080'><tr><td>a</td></tr></table>", 0xFF808080u, 0, false},
    {"RowColourReachesCell", "<table><tr style='background-color:#102030'><td>a</td></tr></table>", 0xFF102030u, 0, false},
    {"BgcolorAttribute", "<table><tr><td bgcolor='#abcdef'>a</td></tr></table>", 0xFFABCDEFu, 0, false},
    {"RadiusUpperCaseUnit", "<table><tr><td style='border-radius:12PX'>a</td></tr></table>", 0, 12, false},
    {"TopBorderDivider", "<table><tr><td style='border-top:1px solid #ccc'></td></tr></table>", 0, 0, true},
    {"TopBorderWithTextIsNoDivider", "<table><tr><td style='border-top:1px solid #ccc'>a</td></tr></table>", 0, 0, false},
};
class LayoutCellBoxTest : public testing::TestWithParam<TBoxCase> {};
TEST_P(LayoutCellBoxTest, Box)
{
  const THtmlLayoutCell c = FirstCell(QString::fromUtf8(GetParam().Body));
  EXPECT_EQ(c.BackgroundColor, GetParam().Background);
  EXPECT_FLOAT_EQ(c.BorderRadius, GetParam().Radius);
  EXPECT_EQ(c.IsDivider, GetParam().Divider);
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutCellBoxTest, testing::ValuesIn(kBoxes), [](const auto& I) { return std::string(I.param.Name); });

// Cells made plain blocks by CSS: browsers put a row's consecutive ones into one anonymous
// cell, stacked. The cells' texts, "|" between cells.
struct TBlockCellCase {
  const char* Name;
  const char* Body;
  const char* Cells;
};
const TBlockCellCase kBlockCells[] = {
    {"AncestorRule", "<style>table.menu th{display:block}</style><table class=menu><tr><th>A</th><th>B</th><th>C</th></tr></table>",
     "A\r\nB\r\nC"},
    {"StyleAttribute", "<table><tr><td style='display:block'>A</td><td style='display: block'>B</td></tr></table>", "A\r\nB"},
    {"BetweenTableCells",
     "<table><tr><td>x</td><td style='display:block'>A</td><td style='display:block'>B</td><td>y</td></tr></table>", "x|A\r\nB|y"},
    {"SplitByATableCell", "<table><tr><td style='display:block'>A</td><td>x</td><td style='display:block'>B</td></tr></table>",
     "A|x|B"},
    {"FlexStays", "<style>td{display:flex}</style><table><tr><td>A</td><td>B</td></tr></table>", "A|B"},
    {"ImportantTableCellWins", "<style>td{display:table-cell!important}</style><table><tr><td style='display:block'>A</td>"
                               "<td style='display:block'>B</td></tr></table>", "A|B"},
    {"PaintedBoxStays", "<table><tr><td style='display:block;background:#eee'>A</td><td style='display:block'>B</td></tr></table>",
     "A|B"},
    {"NothingDeclared", "<table><tr><td>A</td><td>B</td></tr></table>", "A|B"},
    // A list item is a block with a marker: its text stacks the same way.
    {"ListItemRule", "<style>td.li{display:list-item}</style><table><tr><td class=li>A</td><td class=li>B</td></tr></table>",
     "A\r\nB"},
    {"ListItemBesideBlock", "<table><tr><td style='display:list-item'>A</td><td style='display:block'>B</td></tr></table>", "A\r\nB"},
    {"ListItemOverridden", "<style>td{display:list-item}</style><table><tr><td style='display:table-cell'>A</td>"
                           "<td style='display:table-cell'>B</td></tr></table>", "A|B"},
    {"LaterListItemWins", "<style>td{display:inline}</style><table><tr><td style='display:list-item'>A</td>"
                          "<td style='display:list-item'>B</td></tr></table>", "A\r\nB"},
};
class LayoutBlockCellTest : public testing::TestWithParam<TBlockCellCase> {};
TEST_P(LayoutBlockCellTest, Cells)
{
  QStringList texts;
  for (const THtmlLayoutCell& c : FirstRowCells(QString::fromUtf8(GetParam().Body))) texts << c.Text;
  EXPECT_EQ(texts.join(u'|').toStdString(), GetParam().Cells);
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutBlockCellTest, testing::ValuesIn(kBlockCells), [](const auto& I) { return std::string(I.param.Name); });

// Each stacked block keeps its vertical padding: the first one's top and the last one's bottom
// pad the cell, and the paddings between two blocks are the gap at the break; the lines keep
// their own height.
TEST(LayoutCells, StackedBlocksKeepTheirPadding)
{
  const QList<THtmlLayoutCell> cells = FirstRowCells(QStringLiteral(
      "<style>td{display:block;padding:10px 0;line-height:20px}</style><table><tr><td><a href='#a'>A</a></td>"
      "<td style='padding:4px 0 12px'><a href='#b'>B</a></td><td><a href='#c'>C</a></td></tr></table>"));
  ASSERT_EQ(cells.size(), 1);
  EXPECT_FLOAT_EQ(cells[0].PaddingTop, 10);
  EXPECT_FLOAT_EQ(cells[0].PaddingBottom, 10);
  QStringList links;
  QList<float> gaps;
  for (const THtmlLayoutRun& r : cells[0].Runs) {
    if (r.IsStructuralBreak) {
      gaps << r.BlockGapPx;
      continue;
    }
    EXPECT_FLOAT_EQ(r.LineHeight, 20) << r.Text.toStdString();
    links << r.LinkHref;
  }
  EXPECT_EQ(links, QStringList({QStringLiteral("#a"), QStringLiteral("#b"), QStringLiteral("#c")}));
  EXPECT_EQ(gaps, QList<float>({14, 22}));
}

// A cell's HTML laid out on its own no longer has the ancestors whose rule made its cells blocks.
TEST(LayoutCells, NestedCellHtmlKeepsBlockCellsAndTheirPadding)
{
  const THtmlLayoutCell c = FirstCell(QStringLiteral(
      "<style>table.menu th{display:block;padding:10px 0 6px 4px}</style><table class=menu><tr><td>"
      "<table><tr><th>A</th><th style='padding:1px'>B</th><th style='display:table-cell'>C</th></tr></table></td></tr></table>"));
  const QString html = c.ContentHtml + c.NestedHtml;
  EXPECT_TRUE(html.contains(QStringLiteral("<th style=\"display:block;padding:10px 0px 6px 4px;\">"))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("<th style=\"display:block;padding:1px\">"))) << html.toStdString();
  // The rule still pads the cell its display does not make a block.
  EXPECT_TRUE(html.contains(QStringLiteral("<th style=\"padding:10px 0px 6px 4px;display:table-cell\">"))) << html.toStdString();
}

TEST(LayoutCells, ContentBoxWidthBecomesBorderBox)
{
  const THtmlLayoutCell c = FirstCell(QStringLiteral("<table><tr><td style='width:200px;padding:0 10px 0 20px;border:2px solid #000'>a</td></tr></table>"));
  EXPECT_FLOAT_EQ(c.WidthPx, 234);
}

TEST(LayoutCells, RowSpanLeavesAContinuation)
{
  QList<THtmlLayoutBlock> rows;
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(QStringLiteral("<table><tr><td>a</td><td>b</td><td rowspan=3><p>s</p></td></tr>"
                                                                   "<tr><td>c</td><td>d</td></tr><tr><td>e</td><td>f</td></tr></table>"),
                                                   800, 0, QString()))
    if (b.Kind == mlbTableRow) rows << b;
  ASSERT_EQ(rows.size(), 3);
  for (int r : {1, 2}) {
    ASSERT_EQ(rows[r].CellItems.size(), 3);
    const THtmlLayoutCell& span = rows[r].CellItems[2];
    EXPECT_TRUE(span.IsSpanContinuation);
    EXPECT_EQ(span.ColumnIndex, 2);
    EXPECT_EQ(span.RowSpan, 1);
    EXPECT_TRUE(span.Text.isEmpty() && span.Runs.isEmpty() && span.ContentHtml.isEmpty());
  }
}

// The HTML producers and the button extractor are seams: a cell is carried by what they
// answer. Each test starts with all of them declining and gives back the program's afterwards.
class LayoutCellSeams : public testing::Test {
protected:
  void SetUp() override
  {
    for (int k = 0; k < lchCount; ++k) FSaved[size_t(k)] = SetHtmlLayoutCellHtmlHook(THtmlLayoutCellHtmlKind(k), nullptr);
    FSavedButton = SetHtmlLayoutButtonHook(nullptr);
  }
  void TearDown() override
  {
    for (int k = 0; k < lchCount; ++k) SetHtmlLayoutCellHtmlHook(THtmlLayoutCellHtmlKind(k), FSaved[size_t(k)]);
    SetHtmlLayoutButtonHook(FSavedButton);
  }

private:
  std::array<THtmlLayoutCellHtmlHook, lchCount> FSaved;
  THtmlLayoutButtonHook FSavedButton;
};

TEST_F(LayoutCellSeams, LoneNestedTableIsDrawnFromItsTables)
{
  SetHtmlLayoutCellHtmlHook(lchStyledTables, [](THtmlLayoutBuildContext&, const THtmlNode*, const THtmlResolvedStyle&) {
    return QStringLiteral("<table><tr><td>inner</td></tr></table>");
  });
  const THtmlLayoutCell c = FirstCell(QStringLiteral("<table><tr><td><table><tr><td>inner</td></tr></table></td></tr></table>"));
  EXPECT_EQ(c.NestedHtml, QStringLiteral("<table><tr><td>inner</td></tr></table>"));
  EXPECT_TRUE(c.ContentHtml.isEmpty());
  EXPECT_TRUE(c.Runs.isEmpty());
  EXPECT_TRUE(c.Text.isEmpty());
}

TEST_F(LayoutCellSeams, ImageBesideNestedTableTakesTheWholeCell)
{
  SetHtmlLayoutCellHtmlHook(lchStyledTables, [](THtmlLayoutBuildContext&, const THtmlNode*, const THtmlResolvedStyle&) {
    return QStringLiteral("<table><tr><td>inner</td></tr></table>");
  });
  SetHtmlLayoutCellHtmlHook(lchChildrenRejoiningLinks, [](THtmlLayoutBuildContext&, const THtmlNode*, const THtmlResolvedStyle&) {
    return QStringLiteral("<img src=\"a.png\"><table><tr><td>inner</td></tr></table>");
  });
  const THtmlLayoutCell c =
      FirstCell(QStringLiteral("<table><tr><td><img src='https://x.test/a.png'><table><tr><td>inner</td></tr></table></td></tr></table>"));
  EXPECT_EQ(c.ContentHtml, QStringLiteral("<img src=\"a.png\"><table><tr><td>inner</td></tr></table>"));
  EXPECT_TRUE(c.Runs.isEmpty());
  EXPECT_TRUE(c.ImageUrl.isEmpty());
}

TEST_F(LayoutCellSeams, LongNestedHtmlDropsTheRuns)
{
  static QString html;
  SetHtmlLayoutCellHtmlHook(lchChildrenRejoiningLinks, [](THtmlLayoutBuildContext&, const THtmlNode*, const THtmlResolvedStyle&) { return html; });
  const QString body = QStringLiteral("<table><tr><td><div style='background:#eee;padding:4px'><p>one</p><p>two</p></div><h2>Head</h2></td></tr></table>");
  html = QStringLiteral("<div>") + QString(12278, u'x') + QStringLiteral("</div>");
  ASSERT_EQ(html.size(), 12289);
  const THtmlLayoutCell c = FirstCell(body);
  EXPECT_EQ(c.ContentHtml.size(), 12289);
  EXPECT_TRUE(c.Runs.isEmpty());
}

TEST_F(LayoutCellSeams, DeclinedProducersLeaveTheRuns)
{
  const THtmlLayoutCell c = FirstCell(QStringLiteral("<table><tr><td><div style='background:#eee'><p>one</p></div><h2>Head</h2></td></tr></table>"));
  EXPECT_TRUE(c.ContentHtml.isEmpty());
  EXPECT_EQ(c.Text, QStringLiteral("one\r\nHead"));
}

TEST_F(LayoutCellSeams, ButtonCellTakesTheButtonsChrome)
{
  SetHtmlLayoutButtonHook([](THtmlLayoutBuildContext&, const THtmlNode*, const THtmlResolvedStyle&, THtmlLayoutButton& AButton) {
    AButton.Label = QStringLiteral("\nBuy\u2029");
    AButton.Href = QStringLiteral(" https://x.test/buy ");
    AButton.Style = DefaultResolvedStyle();
    AButton.Style.WidthPx = 100;
    AButton.Style.PaddingLeft = AButton.Style.PaddingRight = 20;
    AButton.Style.BorderWidth = 2;
    AButton.Style.BorderEdges.Include(hbeLeft);
    AButton.Style.BorderEdges.Include(hbeRight);
    AButton.Style.BackgroundColor = 0xFF0A66C2u;
    return true;
  });
  const THtmlLayoutCell c =
      FirstCell(QStringLiteral("<table><tr><td style='padding:5px'>&nbsp;<br><a href='https://x.test/buy'>Buy</a></td></tr></table>"));
  EXPECT_TRUE(c.HasInlineChrome);
  EXPECT_FLOAT_EQ(c.InlineChromeWidthPx, 144);
  EXPECT_FALSE(c.InlineChromeWidthAuto);
  EXPECT_EQ(c.Text, QStringLiteral("Buy"));
  EXPECT_EQ(c.LinkHref, QStringLiteral("https://x.test/buy"));
  EXPECT_EQ(c.SectionKind, mlsCta);
  EXPECT_EQ(c.BackgroundColor, 0xFF0A66C2u);
  EXPECT_TRUE(c.NoWrapText);
  EXPECT_TRUE(c.Runs.isEmpty());
  EXPECT_FLOAT_EQ(c.InlineChromeOuterInsetLeft, 5);
  EXPECT_GT(c.InlineChromeOuterInsetTop, 5);  // the blank line above the link
  EXPECT_FLOAT_EQ(c.PaddingTop, c.InlineChromeOuterInsetTop);
}

}  // namespace
