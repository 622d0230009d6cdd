// The rewrites judged by outside tools: headless Chromium lays out each original shape and our
// rewritten table in its place at 600 and 320 px, and every text must sit within 4 px of where
// it was, in the same order, with every image at its size; npm parse5 reads each rewrite as one
// marked table that keeps the element's words, links and images.
#include "html/layout/FvHtml.LayoutRewrites.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The values travel into the browser script as numbers: int(c.Kind) is compared there with 0 for a
// CSS table and 3 for a flex row. Moving either enumerator changes how the rewrite is put into the
// page.
enum TRewriteKind { rkCssTable, rkInlineBlock, rkAligned, rkFlex };

// The last member has a default, so a case that leaves the note out gets a null Known and is held
// to the slack.
struct TOracleCase {
  const char* Name;
  TRewriteKind Kind;
  const char* Body;  // the element to rewrite has id "c"
  // Set while the rewrite is known to move texts by more than the slack: reported, not failed,
  // and a case that comes to agree fails until the note goes.
  const char* Known = nullptr;
};

// The picture is a data URI, so the page loads it without a file or a network, and its attributes
// give it a 40 by 30 box. The case bodies paste the macro between string literals at compile time.
#define FV_IMG "<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" width=\"40\" height=\"30\">"

// A body needs an element with id c, and its texts must hold no vertical bar, which separates the
// fields of the measured lines. The parse5 test compares the name AlignedPair to choose a marker
// and matches output lines to entries by index.
const TOracleCase kCases[] = {
    {"CssTableCells", rkCssTable,
     "<div id=c style='display:table;width:100%'><div style='display:table-cell;width:30%;vertical-align:top'>Alpha words here</div>"
     "<div style='display:table-cell;vertical-align:top'>Beta <a href='/b'>link</a> " FV_IMG "</div></div>"},
    // Cells on the baseline are written top-aligned: beside a taller image the text moves up.
    {"CssTableBaselineCells", rkCssTable,
     "<div id=c style='display:table;width:100%'><div style='display:table-cell;width:30%'>Alpha</div>"
     "<div style='display:table-cell'>Beta " FV_IMG "</div></div>",
     "baseline cells become top-aligned cells"},
    {"InlineBlockPercent", rkInlineBlock,
     "<div id=c><div style='display:inline-block;width:50%;vertical-align:top'><p>Left column text</p></div>"
     "<div style='display:inline-block;width:50%;vertical-align:top'><p>Right column <a href='/r'>more</a></p></div></div>"},
    {"InlineBlockPixels", rkInlineBlock,
     "<div id=c><div style='display:inline-block;width:100%;max-width:292px;vertical-align:top'><p>First box</p></div>"
     "<div style='display:inline-block;width:100%;max-width:292px;vertical-align:top'><p>Second " FV_IMG "</p></div></div>"},
    // Cells made inline blocks: Chromium sets them in one anonymous cell of no padding, side by
    // side where they fit; the fixed table keeps its 600 px at 320.
    {"InlineBlockCells", rkInlineBlock,
     "<table width='100%' cellpadding='0' cellspacing='0'><tr id=c><td style='display:inline-block;width:280px;vertical-align:top'>"
     "Left column text that is long enough to wrap onto two lines</td><td style='display:inline-block;width:280px;vertical-align:top'>"
     "Right <a href='/r'>column</a></td></tr></table>"},
    {"InlineBlockCellsOfCappedPercent", rkInlineBlock,
     "<style>.col{display:inline-block;width:100%;max-width:292px;vertical-align:top}</style><table width='100%' cellpadding='0'"
     " cellspacing='0'><tr id=c><td class=col>First column with some words in it</td><td class=col>Second column, words " FV_IMG
     "</td></tr></table>"},
    {"InlineBlockPaddedCellsInFixedTable", rkInlineBlock,
     "<style>td.col{display:inline-block;width:180px;padding:5px;vertical-align:top}</style><table width='600' cellpadding='0' cellspacing='0'><tr id=c>"
     "<td class=col>One short</td><td class=col>Two short</td><td class=col>Three " FV_IMG "</td></tr></table>"},
    {"AlignedPair", rkAligned,
     "<div id=c><table align='left' width='48%'><tr><td>Left table</td></tr></table>"
     "<table align='right' width='48%'><tr><td>Right <a href='/t'>table</a></td></tr></table></div>"},
    {"AlignedThree", rkAligned,
     "<div id=c><table align='left' width='30%'><tr><td>One</td></tr></table><table align='left' width='40%'><tr><td>Two</td></tr></table>"
     "<table align='left' width='30%'><tr><td>Three</td></tr></table></div>"},
    {"FlexRowWithGaps", rkFlex,
     "<div id=c style='display:flex;gap:10px'><div style='width:80px'>One</div><div style='width:80px'>Two</div>"
     "<div style='width:80px'><a href='/3'>Three</a></div></div>"},
    {"FlexRowCentred", rkFlex,
     "<div id=c style='display:flex;justify-content:center'>" FV_IMG "</div>"},
    {"FlexRowWraps", rkFlex,
     "<div id=c style='display:flex;flex-wrap:wrap;justify-content:space-between'><div style='width:120px'>Left</div>"
     "<div style='width:120px'>Right</div></div>"},
    {"FlexSixItemsWithGap", rkFlex,
     "<div id=c style='display:flex;gap:12px'><div>One</div><div>Two</div><div><a href='/3'>Three</a></div><div>Four</div>"
     "<div>Five</div>" FV_IMG "</div>"},
    {"FlexRowWrapsAt320", rkFlex,
     "<div id=c style='display:flex;flex-wrap:wrap;gap:10px'><div style='width:140px'>First</div><div style='width:140px'>Second</div>"
     "<div style='width:140px'><a href='/3'>Third</a></div></div>"},
};

// Searches depth first in document order, so the first element with the id wins; null means the
// page has none.
const THtmlNode* FindId(const THtmlNode* ANode)
{
  if (ANode->Kind == hnElement && ANode->Attr(u"id") == u"c") return ANode;
  for (const auto& c : ANode->Children)
    if (const THtmlNode* f = FindId(c.get())) return f;
  return nullptr;
}

QString Page(const QString& ABody) { return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + ABody + QStringLiteral("</body></html>"); }

// An empty result means either that no element has id c or that the builder refused the shape. The
// callers cannot tell the two apart.
QString Rewrite(const TOracleCase& ACase, int AWidth)
{
  const QString html = Page(QString::fromUtf8(ACase.Body));
  // The sheet takes the same width that seeds the root style below, so both stand for one window.
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(html, float(AWidth));
  const std::unique_ptr<THtmlNode> root = ParseHtmlTree(html);
  const THtmlNode* node = FindId(root.get());
  if (!node) return QString();
  std::vector<const THtmlNode*> chain;
  // Inserting at the front turns the climb from child to parent into a list that starts at the
  // root, the order in which styles inherit.
  for (const THtmlNode* n = node; n; n = n->Parent) chain.insert(chain.begin(), n);
  THtmlResolvedStyle style = DefaultResolvedStyle();
  // The width is set before the loop because each element's style is resolved from the one above
  // it, and this is the topmost.
  style.WidthPx = float(AWidth);
  for (const THtmlNode* n : chain)
    if (n->Kind == hnElement) style = ResolveNodeStyle(n, style, sheet.get());
  // The body's default margins leave 16 px less than the window.
  switch (ACase.Kind) {
    case rkCssTable: return BuildCssTableFallback(node, style, sheet.get());
    // The room passed here is 584 px for the 600 px window and 304 px for the 320 px one. The CSS
    // table and aligned builders take no width.
    case rkInlineBlock: return InlineBlockFallbackHtml(node, style, sheet.get(), false, float(AWidth - 16));
    case rkAligned: return BuildAlignedTablesRowHtml(node, style, sheet.get());
    // In FlexRowWrapsAt320 the items need 3 x 140 + 2 x 10 = 440 px. That is one line in 584 px,
    // but in 304 px the first two (290 px) share a line and the third drops below.
    case rkFlex: return BuildFlexFallbackTable(node, style, sheet.get(), float(AWidth - 16));
  }
  return QString();
}

QString JsString(const QString& AText)
{
  // A JSON document holds an array or an object, not a bare string, so the text is wrapped in an
  // array of one and the outer brackets are cut off. What remains is a quoted, escaped literal
  // that can stand in the script.
  const QByteArray a = QJsonDocument(QJsonArray{AText}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(a.mid(1, a.size() - 2));
}

struct TBox {
  QString Key;  // "t|text" or "i|src"
  // For a text these are left and top, for an image width and height, rounded to whole pixels by
  // the script.
  int A = 0, B = 0;
};

// Picks the lines of one pass, A before the swap or B after it. The line "At|Alpha|8|8" becomes
// the key "t|Alpha" with A = 8 and B = 8.
std::vector<TBox> Boxes(const QStringList& ALines, QChar APass)
{
  std::vector<TBox> out;
  for (const QString& l : ALines) {
    if (!l.startsWith(APass)) continue;
    const QStringList p = l.mid(1).split(u'|');
    if (p.size() < 4) continue;
    out.push_back({p[0] + u'|' + p[1], p[2].toInt(), p[3].toInt()});
  }
  return out;
}

TEST(LayoutRewritesOracle, ChromiumLaysOutTheRewriteLikeTheOriginal)
{
  // Measures the page, swaps in the rewrite and measures again in the same run. Blank and
  // zero-sized texts are skipped in both passes. A table row can hold only cells, so its rewrite
  // goes into one cell without padding. The CSS table rewrite replaces the element itself; the
  // others go inside it, and a flex container is first made a block, or the table would become a
  // flex item.
  const QString script = QStringLiteral(
      "const boxes = (p) => { const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT); let n;"
      " while ((n = w.nextNode())) { const t = n.data.replace(/\\s+/g, ' ').trim(); if (!t) continue;"
      "  const r = document.createRange(); r.selectNodeContents(n); const b = r.getBoundingClientRect();"
      "  if (!b.width && !b.height) continue; fvOut.push(p + 't|' + t + '|' + Math.round(b.left) + '|' + Math.round(b.top)); }"
      " for (const i of document.images) { const b = i.getBoundingClientRect();"
      "  fvOut.push(p + 'i|' + i.getAttribute('src').slice(0, 24) + '|' + Math.round(b.width) + '|' + Math.round(b.height)); } };"
      " boxes('A'); const c = document.getElementById('c'); const r = %1;"
      " if (c.tagName === 'TR') c.innerHTML = '<td style=\"padding:0\">' + r + '</td>'; else if (%2 === 0) c.outerHTML = r; else { if (%2 === 3) c.style.display = 'block'; c.innerHTML = r; } boxes('B');");
  for (const TOracleCase& c : kCases) {
    for (const int width : {600, 320}) {
      const QString rewrite = Rewrite(c, width);
      // The swap below needs a rewrite to put in, so a refused shape stops the test here.
      ASSERT_FALSE(rewrite.isEmpty()) << c.Name << " at " << width;
      // Headless Chromium makes no window narrower than 500 px: a narrower one is a body of that
      // content width.
      const QString body = width < 500 ? QStringLiteral("<div style='width:%1px'>").arg(width - 16) + QString::fromUtf8(c.Body) + QStringLiteral("</div>")
                                       : QString::fromUtf8(c.Body);
      const QStringList lines = FvTestChromiumRun(body, script.arg(JsString(rewrite)).arg(int(c.Kind)), width);
      // No output at all is reported as a missing tool, not as a wrong layout.
      if (lines.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
      const std::vector<TBox> before = Boxes(lines, u'A'), after = Boxes(lines, u'B');
      ASSERT_FALSE(before.empty()) << c.Name;
      // Equal counts must hold before the loops below, which index both lists with one counter.
      ASSERT_EQ(before.size(), after.size()) << c.Name << " at " << width << "\n" << lines.join(u'\n').toStdString();
      if (c.Known) {
        int worst = 0;
        // Known cases take the largest difference over both numbers of each box. Their keys are
        // not compared.
        for (size_t i = 0; i < before.size(); ++i)
          worst = std::max({worst, std::abs(before[i].A - after[i].A), std::abs(before[i].B - after[i].B)});
        std::printf("known difference on %s at %d (%s): %d px\n", c.Name, width, c.Known, worst);
        // Checked at each width, so a noted case must stay more than 4 px off at both 600 and 320.
        EXPECT_GT(worst, 4) << c.Name << " at " << width << " now agrees; drop its note";
        continue;
      }
      for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].Key.toStdString(), after[i].Key.toStdString()) << c.Name << " at " << width;
        const bool image = before[i].Key.startsWith(u'i');
        // Image sizes must agree exactly after rounding; text positions may move by up to 4 px.
        const int slack = image ? 0 : 4;
        EXPECT_LE(std::abs(before[i].A - after[i].A), slack)
            << c.Name << " at " << width << ": " << before[i].Key.toStdString() << (image ? " width " : " left ") << before[i].A << " vs " << after[i].A
            << "\n" << rewrite.toStdString();
        EXPECT_LE(std::abs(before[i].B - after[i].B), slack)
            << c.Name << " at " << width << ": " << before[i].Key.toStdString() << (image ? " height " : " top ") << before[i].B << " vs " << after[i].B;
      }
    }
  }
}

TEST(LayoutRewritesOracle, Parse5ReadsOneMarkedTableKeepingEverything)
{
  FV_REQUIRE_TOOL("node");
  const QString npm = FvTestNpmRoot();
  if (!QFile::exists(npm + QStringLiteral("/parse5/package.json"))) FV_TEST_MISSING("npm parse5");
  QJsonArray cases;
  for (const TOracleCase& c : kCases) {
    // Of the two aligned shapes just the pair carries a marker. Three tables and flex rows have
    // none, so the empty string is passed for them. The name is wrapped in QByteArray because
    // comparing two char pointers would compare addresses.
    const char* marker = c.Kind == rkCssTable ? "data-htmlviewer-css-table-fallback"
                         : c.Kind == rkInlineBlock ? "data-htmlviewer-inlineblock-fallback"
                         : c.Kind == rkAligned && QByteArray(c.Name) == "AlignedPair" ? "data-htmlviewer-aligned-percent-pair"
                                                                                        : "";
    cases.append(QJsonObject{{QStringLiteral("original"), Page(QString::fromUtf8(c.Body))},
                             {QStringLiteral("rewrite"), Rewrite(c, 600)},
                             {QStringLiteral("marker"), QString::fromLatin1(marker)}});
  }
  const QString input = FvTestTempDir() + QStringLiteral("/rewrites.json");
  ASSERT_TRUE(FvTestWriteFile(input, QJsonDocument(cases).toJson()));
  const TFvToolResult run = FvTestRunTool(QStringLiteral("node"), {QStringLiteral(FV_SOURCE_DIR "/html/layout/tests/oracles/rewrite-table.mjs"), npm, input});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
  const QStringList lines = QString::fromUtf8(run.Stdout).split(u'\n', Qt::SkipEmptyParts);
  // The script must print one line per case in input order. The count is asserted first, so the
  // index into kCases below stays in range.
  ASSERT_EQ(lines.size(), qsizetype(std::size(kCases)));
  for (qsizetype i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].toStdString(), "1|1|true|same") << kCases[i].Name;
}

// The shapes the rewrites refuse: the walk keeps its ordinary road for them.
TEST(LayoutRewritesOracle, DeclinedShapesGiveNothing)
{
  // Each body has an element with id c; without one the result would be empty for the wrong reason
  // and the check would still pass.
  const TOracleCase declined[] = {
      {"SevenFlexItems", rkFlex,
       "<div id=c style='display:flex'><div>1</div><div>2</div><div>3</div><div>4</div><div>5</div><div>6</div><div>7</div></div>"},
      {"MixedInlineContent", rkInlineBlock, "<div id=c><div style='display:inline-block'>a</div> loose words <div style='display:inline-block'>b</div></div>"},
      {"NestedInlineBlockRow", rkInlineBlock,
       "<div id=c><div style='display:inline-block'><div style='display:inline-block'>a</div><div style='display:inline-block'>b</div></div></div>"},
  };
  for (const TOracleCase& c : declined) EXPECT_TRUE(Rewrite(c, 600).isEmpty()) << c.Name;
}

}  // namespace
