// Tables judged by headless Chromium: data tables (auto layout, fixed and percentage widths,
// column and row spans, long words, words of several no-wrap pieces, images, nested tables, icon
// cells and inline-table icons, both border-collapse modes, rules and bordercolor, sized layout
// tables placed by alignment, inside a container's nested scene too) laid out at
// widths 320 to 1200 give every id'd cell a rectangle within 2 px of the cell's
// getBoundingClientRect. The fixtures of the fixed
// list must match at every width; the others'
// misses are printed with their distance; the mail-tuned tables (presentation tables filling
// their width) are listed as intended differences with the measured gap; the
// overall figure is printed. On the span fixtures, row-spanning heights are spread over the rows
// and column-spanning cells cover their columns as in Chromium. An image of known natural size,
// on the page or in a table cell, gets Chromium's box once the size is registered and the scene is
// built again. A table's own
// border counts in its box and moves its cells in as in Chromium, a long plain table is as tall
// as Chromium's, and cell contents aligned to the middle or the bottom sit where Chromium puts
// them. A table's cellpadding pads its cells, not the table; cells nothing pads have 1 px a side,
// and a table's spacing is 2 px unless its border-spacing or cellspacing says otherwise.
#include "html/kernel/FvHtml.Kernel.CellRender.h"
#include "html/kernel/FvHtml.Kernel.PreparedCell.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/scene/FvHtml.Scene.TableItems.h"
#include "platform/testing/FvTestUtil.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

const char* const kStyle =
    "<style>body{margin:8px;font-family:'Liberation Sans';font-size:16px;line-height:20px}"
    " td,th{padding:4px} th{font-weight:bold}</style>";

struct TTablePage {
  const char* Name;
  const char* Body;
  bool Fixed;           // every id'd cell within 2 px at every width, once the solve follows CSS
  const char* Intended;  // a mail-tuned rule decides instead of CSS: reported, not failed
};

// The largest gap (px) a page's cells may show today, over all widths, for pages that do not
// follow CSS yet (none at present). These caps may only fall, and a page whose cap reaches 2 px
// joins the pages that must match fully. Pages without a cap are printed only.
const std::map<QString, double> kGapCaps = {};

const char* const kFill = "presentation tables fill the width they are offered";

const TTablePage kTables[] = {
    {"AutoData",
     R"(<table border="1"><tr><th id="h1">Item</th><th id="h2">Quantity</th><th id="h3">Price</th></tr>
     <tr><td id="a1">Paper</td><td id="a2">3</td><td id="a3">4.50</td></tr>
     <tr><td id="b1">Ink cartridge, black</td><td id="b2">1</td><td id="b3">29.90</td></tr></table>)",
     true, nullptr},
    {"AutoWrapping",
     R"(<table border="1"><tr><td id="w1">Short</td><td id="w2">A cell with a long text that has to wrap onto more
     than one line once the page is narrow, which it is at the smaller widths of this comparison.</td></tr></table>)",
     true, nullptr},
    {"FixedWidth",
     R"(<table border="1" style="table-layout:fixed;width:300px"><tr><td id="f1" style="width:100px">One</td>
     <td id="f2">Two</td></tr><tr><td id="f3">Three</td><td id="f4">Four</td></tr></table>)",
     true, nullptr},
    {"PixelColumns",
     R"(<table border="1" style="width:280px"><tr><td id="p1" style="width:80px">A</td><td id="p2">B</td>
     <td id="p3" style="width:60px">C</td></tr></table>)",
     true, nullptr},
    {"PercentWidth",
     R"(<table border="1" style="width:100%"><tr><td id="q1" style="width:30%">Left</td><td id="q2">Right</td></tr>
     </table>)",
     true, nullptr},
    // A cell's percentage gives its border box a share of the columns' width, padding and box
    // sizing aside; a pixel column and the automatic one take the rest.
    {"PercentColumns",
     R"(<table border="1" style="width:100%"><tr><td id="q7" style="width:30%;padding:20px">Left</td>
     <td id="q8" style="width:20%">Mid</td><td id="q9">Right</td></tr></table>
     <table border="1" width="100%" cellpadding="0" cellspacing="0"><tr><td id="q10" width="30%">Left</td>
     <td id="q11" style="width:100px">Mid</td><td id="q12">Right</td></tr></table>)",
     true, nullptr},
    // An automatic table with percent columns is as wide as they ask: a percent column's
    // max-content over its percentage, the other columns' over what the percentages leave; where
    // they leave nothing, the table takes the whole room. Cells' percentages and cols' alike.
    {"PercentColumnsAuto",
     R"(<table border="1"><tr><td id="pa1" style="width:30%">Left</td><td id="pa2">Right side text</td></tr></table>
     <table border="1" cellpadding="10"><tr><td id="pa3" width="25%">Alpha</td><td id="pa4">Beta gamma</td></tr></table>
     <table border="1"><tr><td id="pa5" width="50%">Some longer text here</td><td id="pa6">x</td></tr></table>
     <table border="1"><tr><td id="pa7" width="40%">Some</td><td id="pa8" width="60%">Other</td><td id="pa9">x</td></tr></table>
     <table border="1"><colgroup><col style="width:20%"><col style="width:30%"><col></colgroup><tr><td id="pa10">A</td>
     <td id="pa11">Bb</td><td id="pa12">Ccc words</td></tr></table>
     <table border="1"><colgroup><col width="25%"><col width="75%"></colgroup><tr><td id="pa13">Operation</td>
     <td id="pa14">Result of it all</td></tr></table>)",
     true, nullptr},
    // Percentages over 100 in all: in column order each keeps what is left of 100, the later
    // ones starve; in a layout table too, whose percentages stand as stated.
    {"PercentsOverHundred",
     R"(<table border="1"><tr><td id="po1" width="70%">A</td><td id="po2" width="50%">B</td><td id="po3">C</td></tr></table>
     <table style="width:300px" border="1"><tr><td id="po4" width="50%">Some</td><td id="po5" width="40%">Other</td>
     <td id="po6" width="30%">x</td></tr></table>
     <table role="presentation" width="100%" cellpadding="0" cellspacing="0" border="0"><tr><td id="po7" width="60%">News</td>
     <td id="po8" width="60%">Online</td></tr></table>)",
     true, nullptr},
    // A padded block in a cell wants its line and its padding, nothing more.
    {"PaddedBlockInCell",
     R"(<table border="1"><tr><td id="pb1"><div style="padding:8px">Padded div</div></td><td id="pb2">x</td></tr></table>
     <table border="1"><tr><td id="pb3"><div style="padding-left:8px">Padded div</div></td><td id="pb4">x</td></tr></table>
     <table border="1"><tr><td id="pb5"><div style="padding:8px">Padded div with several words</div></td><td id="pb6">x</td>
     </tr></table>)",
     true, nullptr},
    // A pixel max-width caps the automatic width and sets none: a loose one changes nothing, a
    // tight one wraps the cells within it, as does a wrapper's.
    {"PixelLimit",
     R"(<table border="1" style="max-width:2000px"><tr><td id="x1">Short</td><td id="x2">A cell of several words</td>
     </tr><tr><td id="x3">Two</td><td id="x4">More words in the second row</td></tr></table>
     <table border="1" style="max-width:240px"><tr><td id="x5">Short</td><td id="x6">A cell whose words wrap inside the limit
     the table sets</td></tr></table>
     <div style="max-width:1600px"><table border="1"><tr><td id="x7">Inside</td><td id="x8">a wrapper of a width limit</td>
     </tr></table></div>)",
     true, nullptr},
    {"ColSpan",
     R"(<table border="1"><tr><td id="c1">One</td><td id="c2">Two</td><td id="c3">Three</td></tr>
     <tr><td id="c4" colspan="2">Spanning two columns</td><td id="c5">x</td></tr></table>)",
     true, nullptr},
    {"RowSpan",
     R"(<table border="1"><tr><td id="r1" rowspan="2">Tall<br>cell<br>here<br>four</td><td id="r2">Top</td></tr>
     <tr><td id="r3">Bottom</td></tr></table>)",
     true, nullptr},
    // A span inside a longer one is spread first; a row with a height of its own takes a span's
    // extra height only when no other row can.
    {"RowSpanInside",
     R"(<table border="1"><tr><td id="s1" rowspan="3">Outer<br>cell<br>of<br>five<br>lines</td><td id="s2">First</td>
     <td id="s3">Row</td></tr>
     <tr><td id="s4" rowspan="2">Inner<br>span<br>of<br>many<br>lines<br>down<br>the<br>cell</td><td id="s5">Second</td></tr>
     <tr><td id="s6">Third</td></tr></table>)",
     true, nullptr},
    {"RowSpanOverRowHeight",
     R"(<table border="1"><tr style="height:40px"><td id="s7" rowspan="2">One<br>two<br>three<br>four<br>five<br>six</td>
     <td id="s8">Fixed</td></tr><tr><td id="s9">Free<br>row</td></tr></table>)",
     true, nullptr},
    // A cell whose text runs far past the widest page keeps its whole line as its preference, so
    // that its column takes its share beside a short one; its lines break inside its borders.
    {"LongCell",
     R"(<table border="1"><tr><td id="l3">Kunde 6x Hier 10x Und mehr lang 11x Hier mehr 12x Zahlung 13x Lang 14x Datum 15x
     kurz Datum 16x Oder 17x Lang Rechnung oder 18x Zeile 19x Viele 20x Viele 21x Oder 22x Datum Offen 23x Wort lang offen
     24x und noch ein paar Worte mehr</td><td id="l4">Datum Zahlung 7x Kunde</td></tr></table>)",
     true, nullptr},
    {"LongWord",
     R"(<table border="1"><tr><td id="l1">Reference</td>
     <td id="l2">INV-2026-000123456789-ABCDEFGHIJKLMNOP</td></tr></table>)",
     true, nullptr},
    {"Images",
     R"(<table border="1"><tr><td id="i1"><img src="x.png" width="64" height="32" alt=""></td><td id="i2">Logo</td></tr>
     </table>)",
     true, nullptr},
    // A block image has no strut below it.
    {"BlockImage",
     R"(<table border="1"><tr><td id="i3"><img src="x.png" width="64" height="32" alt="" style="display:block"></td>
     <td id="i4">Logo</td></tr></table>)",
     true, nullptr},
    {"Nested",
     R"(<table border="1"><tr><td id="n1">Outer</td><td id="n2"><table border="1"><tr><td id="n3">Inner</td>
     <td id="n4">Cell</td></tr></table></td></tr></table>)",
     true, nullptr},
    // Social icons: a cell holding an icon's 20 px table is as narrow as the icon, and a link's
    // text takes no width for the spaces its lines start and end with.
    {"IconCells",
     R"(<table border="0" cellpadding="0" cellspacing="0"><tr><td id="k1" style="padding:4px;vertical-align:middle">
     <table border="0" cellpadding="0" cellspacing="0" style="background:#3b5998;width:20px"><tr>
     <td id="k2" style="font-size:0;height:20px;width:20px;padding:0"><a href="#"><img src="x.png" width="20" height="20" alt=""
     style="display:block"></a></td></tr></table></td>
     <td id="k3" style="vertical-align:middle;padding:4px 4px 4px 0"><a href="#" style="font-size:13px;line-height:22px">
       Facebook
     </a></td></tr></table>)",
     true, nullptr},
    // Icons as inline tables side by side in a centred cell without a font size.
    {"InlineTableIcons",
     R"(<table border="0" cellpadding="0" cellspacing="0" width="100%"><tr><td id="j1" align="center" style="font-size:0;line-height:normal;padding:10px">
     <table align="center" border="0" cellpadding="0" cellspacing="0" style="display:inline-table"><tr>
     <td id="j2" style="vertical-align:middle;padding:4px"><img src="x.png" width="20" height="20" alt="" style="display:block"></td>
     <td id="j3" style="vertical-align:middle;padding:4px 4px 4px 0"><a href="#" style="font-size:13px;line-height:22px">
       Facebook
     </a></td></tr></table>
     <table align="center" border="0" cellpadding="0" cellspacing="0" style="display:inline-table"><tr>
     <td id="j4" style="vertical-align:middle;padding:4px"><img src="x.png" width="20" height="20" alt="" style="display:block"></td>
     <td id="j5" style="vertical-align:middle;padding:4px 4px 4px 0"><a href="#" style="font-size:13px;line-height:22px">
       Twitter
     </a></td></tr></table></td></tr></table>)",
     true, nullptr},
    // A painted link among a cell's words stays on their line: its padding overflows the line
    // without making it taller, and its sides count in the cell's width.
    {"PaintedLinkInCellText",
     R"(<table cellspacing="0" cellpadding="0" style="width:400px"><tr><td id="pl1">Text <a href="#x"
     style="padding:12px 20px;background:#39f;color:#fff">Link</a> more</td><td id="pl2">B</td></tr>
     <tr><td id="pl3">Below</td><td id="pl4">C</td></tr></table>)",
     true, nullptr},
    {"NestedSpaced",
     R"(<table border="1"><tr><td id="e1">Outer</td><td id="e2"><table border="3" cellspacing="6" style="padding:5px">
     <tr><td id="e3">Inner</td><td id="e4">Cell</td></tr></table></td></tr></table>)",
     true, nullptr},
    {"Collapse",
     R"(<table style="border-collapse:collapse"><tr><td id="k1" style="border:1px solid #000">North</td>
     <td id="k2" style="border:1px solid #000">South</td></tr><tr><td id="k3" style="border:1px solid #000">East</td>
     <td id="k4" style="border:1px solid #000">West</td></tr></table>)",
     true, nullptr},
    {"Separate",
     R"(<table style="border-collapse:separate;border-spacing:4px"><tr><td id="s1" style="border:1px solid #000">North</td>
     <td id="s2" style="border:1px solid #000">South</td></tr></table>)",
     true, nullptr},
    {"SingleCell", R"(<table><tr><td id="x1">Hello</td></tr></table>)", true, nullptr},
    {"SingleCellWidth", R"(<table style="width:200px"><tr><td id="x2">Hello</td></tr></table>)", true, nullptr},
    {"FixedAllColumns",
     R"(<table style="table-layout:fixed;width:300px"><tr><td id="y1" style="width:100px">A</td>
     <td id="y2" style="width:192px">B</td></tr></table>)",
     true, nullptr},
    {"StackWidth", R"(<table width="300"><tr><td id="z1">One</td></tr><tr><td id="z2">Two</td></tr></table>)", true,
     nullptr},
    // A table's width is its border box unless box-sizing says content-box.
    {"BorderBoxWidth",
     R"(<table style="width:300px;padding:10px;border:5px solid #000"><tr><td id="g1">A</td><td id="g2">B</td></tr></table>)",
     true, nullptr},
    {"ContentBoxWidth",
     R"(<table style="width:300px;padding:10px;border:5px solid #000;box-sizing:content-box"><tr><td id="g3">A</td>
     <td id="g4">B</td></tr></table>)",
     true, nullptr},
    {"ContentBoxAttributes",
     R"(<table border="4" cellpadding="3" style="width:300px;box-sizing:content-box"><tr><td id="g5">A</td>
     <td id="g6">B</td></tr></table>)",
     true, nullptr},
    // Percentage widths below 100 %, and content-box under a percentage or a max width.
    {"HalfWidth",
     R"(<table border="1" style="width:50%"><tr><td id="q3">Left</td><td id="q4">Right</td></tr></table>
     <table border="1" width="60%"><tr><td id="q5">One</td></tr><tr><td id="q6">Two</td></tr></table>)",
     true, nullptr},
    {"ContentBoxPercent",
     R"(<table style="width:50%;padding:10px;border:5px solid #000;box-sizing:content-box"><tr><td id="g7">A</td>
     <td id="g8">B</td></tr></table>)",
     true, nullptr},
    // A percentage is taken of the container once: inside a cell of a percent column, inside a
    // narrow box, and with a minimum or a maximum width of its own.
    {"PercentInPercentCell",
     R"(<table border="1" style="width:100%"><tr><td id="w1" style="width:50%"><table border="1" style="width:50%"><tr>
     <td id="w2">In</td><td id="w3">Out</td></tr></table></td><td id="w4">Right</td></tr></table>)",
     true, nullptr},
    // A stated width below 80 px holds, down to the columns' minimum.
    {"NarrowStatedWidth",
     R"(<table border="1" style="width:60px"><tr><td id="w15">A</td><td id="w16">B</td></tr></table>
     <table border="1" width="40"><tr><td id="w17">Wide</td><td id="w18">Words</td></tr></table>
     <div style="width:90px"><table border="1" style="width:50%"><tr><td id="w19">C</td></tr></table></div>)",
     true, nullptr},
    {"PercentInNarrowBox",
     R"(<div style="width:240px"><table border="1" style="width:50%"><tr><td id="w7">A</td><td id="w8">B</td></tr></table>
     </div>)",
     true, nullptr},
    {"PercentWithMinWidth",
     R"(<table border="1" style="width:30%;min-width:200px"><tr><td id="w9">One</td><td id="w10">Two</td></tr></table>)",
     true, nullptr},
    {"PercentWithMaxWidth",
     R"(<table border="1" style="width:80%;max-width:300px"><tr><td id="w11">One</td><td id="w12">Two</td></tr></table>
     <table border="1" style="width:100%;max-width:50%"><tr><td id="w13">Three</td><td id="w14">Four</td></tr></table>)",
     true, nullptr},
    {"ContentBoxMaxWidth",
     R"(<table style="width:100%;max-width:250px;padding:10px;border:5px solid #000;box-sizing:content-box"><tr>
     <td id="g9">A</td><td id="g10">B</td></tr></table>)",
     true, nullptr},
    {"BorderBoxMaxWidth",
     R"(<table style="width:100%;max-width:250px;padding:10px;border:5px solid #000"><tr>
     <td id="g11">A</td><td id="g12">B</td></tr></table>)",
     true, nullptr},
    // A width below the columns' minimum: the table grows to the minimum and overflows its box.
    {"WidthBelowMinimum",
     R"(<table border="1" style="width:120px"><tr><td id="u1">Internationalisation</td><td id="u2">Responsibilities</td>
     </tr></table>)",
     true, nullptr},
    // A container or a percentage narrower than the columns' minimum: the table still grows to it.
    {"NarrowContainer",
     R"(<div style="width:100px"><table border="1"><tr><td id="u6">Internationalisation</td><td id="u7">Responsibilities</td>
     </tr></table></div>)",
     true, nullptr},
    {"PercentBelowMinimum",
     R"(<div style="width:150px"><table border="1" style="width:100%"><tr><td id="u8">Internationalisation</td>
     <td id="u9">Responsibilities</td></tr></table></div>)",
     true, nullptr},
    {"OneColumnBelowMinimum",
     R"(<table border="1" style="width:60px"><tr><td id="o1">Internationalisation</td></tr><tr><td id="o2">Two</td></tr>
     </table><div style="width:70px"><table border="1"><tr><td id="o3">Responsibilities</td></tr></table></div>)",
     true, nullptr},
    {"CellWidthsBelowMinimum",
     R"(<table border="1"><tr><td id="u3" style="width:20px">Characteristically</td><td id="u4" style="width:30px">Overflowing</td>
     <td id="u5">x</td></tr></table>)",
     true, nullptr},
    // An align attribute around a table places it; its cells start their text over.
    {"AlignedByItsBlock",
     R"(<div align="right"><table border="1"><tr><td id="v1">Right</td><th id="v2">Head</th></tr></table></div>
     <div align="center"><table border="1"><tr><td id="v3">Centre</td></tr></table></div>
     <center><div align="left"><table border="1"><tr><td id="v4">Left</td></tr></table></div></center>)",
     true, nullptr},
    // Collapsed borders are shared: each cell reaches to the middle of its borders (split on whole
    // pixels, within half a pixel of Chromium's) and the table holds the outer parts, with cell
    // borders only and with the border attribute.
    {"CollapseRows",
     R"(<style>.cr td{border:3px solid #000}</style><table class="cr" style="border-collapse:collapse"><tr><td id="j1">A</td>
     <td id="j2">B</td></tr><tr><td id="j3">C</td><td id="j4">D</td></tr><tr><td id="j5">E</td><td id="j6">F</td></tr>
     <tr><td id="j7">G</td><td id="j8">H</td></tr></table>)",
     true, nullptr},
    {"CollapseAttribute",
     R"(<table border="1" style="border-collapse:collapse"><tr><td id="j9">North</td><td id="j10">South</td></tr>
     <tr><td id="j11">East</td><td id="j12">West</td></tr><tr><td id="j13">Up</td><td id="j14">Down</td></tr>
     <tr><td id="j15">In</td><td id="j16">Out</td></tr></table>)",
     true, nullptr},
    // A cell spanning rows shares its borders with the cells around it as every other cell does:
    // above and below it, beside it in each row it spans, and at the table's edges.
    {"CollapseRowSpan",
     R"(<style>.rs td{border:1px solid #000} .rs td.w{border:7px solid #000}</style><table class="rs"
     style="border-collapse:collapse"><tr><td id="p1" class="w">Above</td><td id="p2" class="w">Top</td>
     <td id="p3" rowspan="3">Side<br>span</td></tr><tr><td id="p4" rowspan="2">Span<br>two<br>rows</td>
     <td id="p5" class="w">Mid</td></tr><tr><td id="p6" class="w">Low</td></tr><tr><td id="p7" class="w">Below</td>
     <td id="p8">Last</td><td id="p9" class="w">End</td></tr></table><table class="rs" style="border-collapse:collapse">
     <tr><td id="q1" rowspan="2">Two<br>rows<br>down</td><td id="q2" class="w">Wide</td></tr><tr><td id="q3">Thin</td></tr>
     </table>)",
     true, nullptr},
    // Rules under the rows only, as documentation sheets draw them: the rows' pitch keeps the
    // whole rule, half above and half below the edge; a thicker rule under the head wins.
    {"CollapseRowRules",
     R"(<style>.rr td,.rr th{border-bottom:1px solid #aaa;padding:1px 8px 1px 5px} .rr th{border-bottom-width:3px}
     .rr td.t{border-top:2px solid #000}</style><table class="rr" style="border-collapse:collapse;border:0">
     <tr><th id="x1">Operation</th><th id="x2">Result</th></tr><tr><td id="x3">x or y</td><td id="x4">if x is true</td></tr>
     <tr><td id="x5">x and y</td><td id="x6">if x is false</td></tr><tr><td id="x7" class="t">not x</td><td id="x8">x</td></tr>
     <tr><td id="x9">x &lt; y</td><td id="x10">less</td></tr><tr><td id="x11">x == y</td><td id="x12">equal</td></tr>
     <tr><td id="x13">x != y</td><td id="x14">not equal</td></tr></table>)",
     true, nullptr},
    // A cell's height is its content box in standards mode: its padding and border come on top.
    {"CellHeight",
     R"(<table border="1"><tr><td id="h7" style="height:30px">Tall</td><td id="h8">x</td></tr></table>)",
     true, nullptr},
    // Blocks in a cell keep their margins: the first's top and the last's bottom inside the cell,
    // those between collapsed; the cell is as wide as its longest line.
    {"BlocksInCell",
     R"(<table border="1"><tr><td id="bc1"><p>One</p></td></tr></table>
     <table border="1"><tr><td id="bc2"><p>One</p><p>Two</p></td></tr></table>
     <table border="1"><tr><td id="bc3"><p>One</p><p>Two</p><p>Three</p></td></tr></table>
     <table border="1"><tr><td id="bc4"><p>One</p><div>Two</div></td></tr></table>)",
     true, nullptr},
    // Each piece of such a block measured in its own font: bold, larger or monospaced words
    // and a picture beside a word keep their line.
    {"RunStylesInCell",
     R"(<table border="1"><tr><td id="rs1"><p><b>Total due</b></p><p>Two</p></td></tr></table>
     <table border="1"><tr><td id="rs2"><p><span style="font-size:24px">Big one</span></p><p>Two</p></td></tr></table>
     <table border="1"><tr><td id="rs3"><p><i>Wide italic</i> <b>bold</b></p><p>x</p></td></tr></table>
     <table border="1"><tr><td id="rs4"><p>A <a href="#">link</a> here</p><p>Two</p></td></tr></table>
     <table border="1"><tr><td id="rs5"><p><code>mono</code> x</p><p>Two</p></td></tr></table>
     <table border="1"><tr><td id="rs6"><p><img src="missing.png" width="20" height="20"> Go</p><p>Two</p></td></tr></table>)",
     true, nullptr},
    // Beside a neighbour the same blocks are drawn as runs, which keep the margins between them.
    {"BlocksBesideCell",
     R"(<table border="1"><tr><td id="bd1"><p>One</p></td><td id="bd2">x</td></tr></table>
     <table border="1"><tr><td id="bd3"><p>One</p><p>Two</p></td><td id="bd4">x</td></tr></table>
     <table border="1"><tr><td id="bd5"><p>One</p><p>Two</p><p>Three</p></td><td id="bd6">x</td></tr></table>
     <table border="1"><tr><td id="bd7"><p>One</p><div>Two</div></td><td id="bd8">x</td></tr></table>)",
     true, nullptr},
    // A list in a cell wants its indent and its longest item; the markers hang in the indent.
    {"ListInCell",
     R"(<table border="1"><tr><td id="bl1"><ul><li>One</li><li>Two</li></ul></td></tr></table>
     <table border="1"><tr><td id="bl2"><ul><li>One</li><li>Two</li></ul></td><td id="bl3">x</td></tr></table>
     <table border="1"><tr><td id="bl4"><ol><li>First</li><li>Second item</li></ol></td><td id="bl5">x</td></tr></table>)",
     true, nullptr},
    // A quotation in a cell keeps its 40 px at either side, alone or beside a neighbour.
    {"QuoteInCell",
     R"(<table border="1"><tr><td id="bq1"><blockquote>Quoted</blockquote></td></tr></table>
     <table border="1"><tr><td id="bq2"><blockquote>Quoted words</blockquote></td><td id="bq3">x</td></tr></table>)",
     true, nullptr},
    // Columns narrower than 80 px together keep the spacing between them out of their widths.
    {"OneCharacterColumns",
     R"(<table><tr><td id="o7">1</td><td id="o8">2</td><td id="o9">3</td><td id="o10">4</td></tr></table>)",
     true, nullptr},
    // A word split over inline elements breaks nowhere at their boundaries: a path made of several
    // no-wrap spans (a code chip of a documentation page), a word half in bold. Their columns
    // hold the whole word, and a table whose columns' minimum passes the room overflows it,
    // with automatic layout, a percentage width, and in fixed layout at its own width.
    {"NoWrapPieces",
     R"(<style>.nw{white-space:nowrap}</style><table border="1"><tr><td id="np1">Unix (non-pure)</td>
     <td id="np2"><code><em><span class="nw">prefix</span></em><span class="nw">/lib/python</span><em><span class="nw">X.Y</span></em><span
     class="nw">/site-packages</span></code></td><td id="np3"><code><span class="nw">/usr/local/lib/python</span><em><span
     class="nw">X.Y</span></em><span class="nw">/site-packages</span></code></td><td id="np4">(1)</td></tr>
     <tr><td id="np5">Zeichen<b>ketten</b>verarbeitung</td><td id="np6">a few words</td><td id="np7">more words</td>
     <td id="np8">x</td></tr></table>)",
     true, nullptr},
    {"NoWrapPiecesPercent",
     R"(<style>.nw{white-space:nowrap}</style><table border="1" style="width:100%"><tr><td id="nq1">Unix (non-pure)</td>
     <td id="nq2"><span class="nw">/usr/local/lib/python</span><em><span class="nw">X.Y</span></em><span
     class="nw">/site-packages</span></td><td id="nq3" style="width:30%"><span class="nw">C:\Python</span><em><span
     class="nw">XY</span></em><span class="nw">\Lib\site-packages</span></td></tr></table>)",
     true, nullptr},
    {"NoWrapPiecesFixed",
     R"(<style>.nw{white-space:nowrap}</style><table border="1" style="table-layout:fixed;width:100%"><tr>
     <td id="nf1"><span class="nw">/usr/local/lib/python</span><em><span class="nw">X.Y</span></em></td><td id="nf2"><span
     class="nw">/site-packages/and/further/down</span></td></tr></table>)",
     true, nullptr},
    // A table's rules collapse its borders, whatever they name and whatever its spacing; without a
    // border attribute its hidden border takes the edge cells' outer borders away. bordercolor
    // draws the borders solid in its colour.
    {"RulesAll",
     R"(<table rules="all" border="2"><tr><td id="ra1">A</td><td id="ra2">Bb</td></tr><tr><td id="ra3">Cc</td>
     <td id="ra4">D</td></tr></table>)",
     true, nullptr},
    {"RulesColumns",
     R"(<table rules="cols" border="4" cellspacing="5"><tr><td id="rc1">A</td><td id="rc2">B</td></tr><tr><td id="rc3">C</td>
     <td id="rc4">D</td></tr></table><table rules="none" border="2"><tr><td id="re1">A</td><td id="re2">B</td></tr></table>)",
     true, nullptr},
    {"RulesWithoutBorder",
     R"(<table rules="all"><tr><td id="rb1">A</td><td id="rb2">Bb</td></tr><tr><td id="rb3">Cc</td><td id="rb4">D</td></tr>
     </table>)",
     true, nullptr},
    {"RulesGroups",
     R"(<table rules="groups" border="1"><colgroup><col><col></colgroup><colgroup><col></colgroup><thead><tr>
     <th id="rg1">Head A</th><th id="rg2">Head B</th><th id="rg3">Head C</th></tr></thead><tbody><tr><td id="rg4">One</td>
     <td id="rg5">Two</td><td id="rg6">Three</td></tr><tr><td id="rg7">Four</td><td id="rg8">Five</td><td id="rg9">Six</td>
     </tr></tbody><tbody><tr><td id="rg10" colspan="2">Seven and eight</td><td id="rg11">Nine</td></tr></tbody></table>)",
     true, nullptr},
    {"BorderColour",
     R"(<table rules="rows" border="1" bordercolor="green"><tr><td id="rd1">A</td><td id="rd2">B</td></tr><tr>
     <td id="rd3">C</td><td id="rd4">D</td></tr></table><table border="3" bordercolor="red"><tr><td id="rf1">A</td>
     <td id="rf2">B</td></tr></table>)",
     true, nullptr},
    // A nested table's no-wrap minimum passes the room: the outer table overflows instead of
    // squeezing its columns below it.
    {"NoWrapNested",
     R"(<style>.nw{white-space:nowrap}</style><table border="1"><tr><td id="nn1">Outer</td><td id="nn2"><table border="1">
     <tr><td id="nn3"><span class="nw">/usr/local/lib/python3.11/site-packages</span></td><td id="nn4"><span
     class="nw">C:\Python311\Lib\site-packages</span></td></tr></table></td></tr></table>)",
     true, nullptr},
    // A cell's stated width below its no-wrap text: the column holds the text.
    {"NoWrapBelowCellWidth",
     R"(<style>.nw{white-space:nowrap}</style><table border="1" style="width:250px"><tr><td id="nw1" style="width:50px"><span
     class="nw">one two three four</span></td><td id="nw2">some wrapping words here</td></tr></table>)",
     true, nullptr},
    // A table made a block (narrow mail's ".stack{display:block;width:100%}") is a box around an
    // anonymous table: its cells shrink to their content instead of taking the table's width,
    // and its align attribute floats nothing once a rule says float:none.
    {"TableMadeBlock",
     R"(<table width="160" align="left" cellpadding="0" cellspacing="0" style="display:block;width:100%;float:none"><tr>
     <td id="sb1" align="center" style="border:2px solid #704190;padding:10px">FRIDAY<br><span style="font-size:34px">21</span>
     <br>APRIL, 18:00</td></tr></table><table width="360" align="right" cellpadding="0" cellspacing="0"
     style="display:block;width:100%;float:none"><tr><td id="sb2">Twenty artists on Canal Street open their doors for one
     evening.</td></tr></table><table width="300" cellpadding="0" cellspacing="0" style="display:block"><tr><td id="sb3">A
     box of 300 px holds its cells as wide as their words within it.</td></tr></table>)",
     true, nullptr},
    // A block link among other cells fills its own cell, not its table's width.
    {"LinksBesideOtherCells",
     R"(<table style="width:100%;border-collapse:separate;border-spacing:0"><tr><td id="lc3" style="padding:0;white-space:nowrap"><a
     href="#" style="display:block;padding:8px">Home</a></td><td id="lc4" style="padding:0"><a href="#"
     style="display:block;padding:8px">Docs</a></td></tr></table>
     <table style="width:100%;border-collapse:separate;border-spacing:0"><tr><td id="lc5" style="padding:0;white-space:nowrap"><div><a
     href="#" style="display:block;padding:8px">Home</a></div></td><td style="width:16px;padding:0"></td><td id="lc6"
     style="padding:0;white-space:nowrap"><div><a href="#" style="display:block;padding:8px">Docs</a></div></td><td id="lc7"
     style="width:100%;padding:0">&nbsp;</td></tr></table>)",
     true, nullptr},
    // A block holding only a br is one empty line; a br that ends a block's text adds none.
    {"LineBreaksInCellBlocks",
     R"(<table><tr><td id="bl1"><div>alpha</div><div><br></div><div>beta</div></td><td>x</td></tr></table>
     <table><tr><td id="bl2"><div>alpha<br></div><div>beta</div></td><td>x</td></tr></table>
     <table><tr><td id="bl3"><div>alpha</div><div><br></div></td><td>x</td></tr></table>
     <table><tr><td id="bl4"><br>beta</td><td>x</td></tr></table>
     <table><tr><td id="bl5">alpha<br><br></td><td>x</td></tr></table>
     <table><tr><td id="bl6"><div>alpha</div><div><br></div><div><br></div><div>beta</div></td><td>x</td></tr></table>)",
     true, nullptr},
    // A rule that reaches a cell's first and last child through the cell ("td > :first-child")
    // sets their margins in the nested document of a cell of many links too.
    {"CellChildMarginsFromCellRules",
     R"(<style>.cmlb{margin:14px 0} .cmt td > :first-child{margin-top:0} .cmt td > :last-child{margin-bottom:0}</style>
     <table class="cmt"><tr><td id="cm1"><div class="cmlb"><div><b>A</b></div><div><a href="#">name0()</a></div><div><a href="#">name1()</a></div><div><a href="#">name2()</a></div><div><a href="#">name3()</a></div><div><a href="#">name4()</a></div><div><a href="#">name5()</a></div>
     <div><a href="#">name6()</a></div><div><a href="#">name7()</a></div><div><a href="#">name8()</a></div><div><a href="#">name9()</a></div><div><a href="#">name10()</a></div><div><a href="#">name11()</a></div></div></td><td id="cm2">x</td></tr></table>)",
     true, nullptr},
    // A link alone in a bordered cell of a table with a head row is an entry of the data, not a
    // button: it wraps as text does and leaves its column no wider than its longest word needs.
    {"LinksInDataTableCells",
     R"(<style>.dt td,.dt th{border:1px solid #ddd}</style><table class="dt"><thead><tr><th>Interface</th><th>Section</th>
     <th>Purpose</th></tr></thead><tbody><tr><td id="dt1">Node</td><td id="dt2"><a href="#n">Node Objects</a></td><td id="dt3">Base
     interface for most objects in a document, with the parent, the children and the siblings.</td></tr><tr><td id="dt4">Text</td>
     <td id="dt5"><a href="#t">Text and CDATASection Objects</a></td><td id="dt6">Objects that represent text in the document,
     in the elements and between them, with their data.</td></tr></tbody></table>)",
     true, nullptr},
    // A data table's column narrower than 60 px wraps its words, and its row is as tall as the
    // lines it paints.
    {"NarrowDataColumnWraps",
     R"(<table border="1" style="width:100%"><tr><th id="nd1">Method</th><th id="nd2">Checks that</th><th id="nd3">New in</th></tr>
     <tr><td id="nd4">assertAlmostEqual(first, second, places, message, delta)</td><td id="nd5">round(first - second, places) is
     zero, or the difference is at most delta when it is given</td><td id="nd6">3.1</td></tr></table>)",
     true, nullptr},
    // The margins of an empty block at a cell's edge collapse through it and stay in the cell.
    {"EmptyEdgeBlocksInCells",
     R"(<table><tr><td id="eb1"><div>One</div><div style="margin-top:3px"></div></td><td>x</td></tr></table>
     <table><tr><td id="eb2"><dl style="margin:0"><dt>decimal.MAX_PREC</dt><dd style="margin:3px 0 0 30px"></dd></dl></td>
     <td>x</td></tr></table><table><tr><td id="eb3"><div style="margin-bottom:6px"></div><p style="margin-top:2px">Two</p>
     </td><td>x</td></tr></table>)",
     true, nullptr},
    // Sized layout tables placed by alignment: one with a text-align of its own stays at the
    // start, one in a centring block or cell is centred. The last is a layout table the builder
    // makes a container: its inner table is reported from the container's nested scene.
    {"AlignedLayoutTables",
     R"(<table role="presentation" width="200" cellpadding="0" cellspacing="0" style="text-align:center"><tr>
     <td id="al1">One</td></tr><tr><td id="al2">Two</td></tr></table>
     <div style="text-align:center"><table role="presentation" width="200" cellpadding="0" cellspacing="0"><tr>
     <td id="al3">One</td></tr><tr><td id="al4">Two</td></tr></table></div>
     <table role="presentation" width="100%"><tr><td align="center"><table role="presentation" width="200" cellpadding="0"
     cellspacing="0"><tr><td id="al5">One</td></tr><tr><td id="al6">Two</td></tr></table></td></tr></table>)",
     true, nullptr},
    // A one-column table grows to hold a table nested in its cell at the width the page keeps it
    // at: its width attribute or a rule's pixel width, unless a rule makes it fluid, under
    // ancestors too (a mail's responsive override, which a cell's own layout cannot see).
    {"NestedTablesKeepTheirWidths",
     R"(<style>.kwc{width:500px} .kwf{width:100% !important} table.kwb .kwx{width:95% !important}</style>
     <table role="presentation" width="100%" cellpadding="0" cellspacing="0"><tr><td id="kw1" style="padding:0 10px">
     <table width="500" cellpadding="0" cellspacing="0"><tr><td id="kw2">Stated</td></tr></table></td></tr>
     <tr><td id="kw3">Below</td></tr></table>
     <table role="presentation" width="100%" cellpadding="0" cellspacing="0"><tr><td id="kw4" style="padding:0 10px">
     <table class="kwc" cellpadding="0" cellspacing="0"><tr><td id="kw5">By rule</td></tr></table></td></tr>
     <tr><td id="kw6">Below</td></tr></table>
     <table role="presentation" width="100%" cellpadding="0" cellspacing="0"><tr><td id="kw7" style="padding:0 10px">
     <table class="kwf" width="500" cellpadding="0" cellspacing="0"><tr><td id="kw8">Fluid</td></tr></table></td></tr>
     <tr><td id="kw9">Below</td></tr></table>
     <table class="kwb" role="presentation" width="100%" cellpadding="0" cellspacing="0"><tr><td id="kw10"
     style="padding:0 10px"><table class="kwx" width="500" style="width:500px" cellpadding="0" cellspacing="0"><tr>
     <td>Fluid under its ancestor</td></tr></table></td></tr><tr><td id="kw11">Below</td></tr></table>)",
     true, nullptr},
    {"Presentation",
     R"(<table role="presentation" width="100%" cellpadding="0" cellspacing="0" border="0"><tr>
     <td id="m1">Newsletter</td><td id="m2" align="right">View online</td></tr></table>)",
     false, kFill},
};

const int kWidths[] = {320, 480, 640, 800, 1200};

// Without ACellRule the cells keep their default padding, so table attributes decide it.
QString Document(const char* ABody, bool ACellRule = true)
{
  QString Style = QString::fromLatin1(kStyle);
  if (!ACellRule) Style.remove(QStringLiteral(" td,th{padding:4px}"));
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">") + Style + QStringLiteral("</head><body>") +
         QString::fromUtf8(ABody) + QStringLiteral("</body></html>");
}

struct TBox {
  double X = 0, Y = 0, W = 0, H = 0;
};

double Distance(const TBox& A, const TBox& B)
{
  return std::max({std::fabs(A.X - B.X), std::fabs(A.Y - B.Y), std::fabs(A.W - B.W), std::fabs(A.H - B.H)});
}

QString BoxText(const TBox& B)
{
  return QStringLiteral("%1,%2 %3x%4").arg(B.X, 0, 'f', 1).arg(B.Y, 0, 'f', 1).arg(B.W, 0, 'f', 1).arg(B.H, 0, 'f', 1);
}

// Every id'd cell of the scene's tables, nested ones included.
QHash<QString, TBox> OurCells(const QString& AHtml, float AWidth)
{
  const THtmlPaintScene Scene = BuildHtmlPaintScene(AHtml, AWidth);
  QHash<QString, TBox> Out;
  for (const THtmlTableReport& T : CollectSceneTableReports(Scene.Items, AHtml))
    for (const THtmlTableCellReport& C : T.Cells)
      if (!C.Id.isEmpty()) Out.insert(C.Id, TBox{C.Rect.x(), C.Rect.y(), C.Rect.width(), C.Rect.height()});
  return Out;
}

struct TFrame {
  const char* Body;
  int Width = 0;
};

// Chromium's boxes of the elements with an id inside each frame, relative to the frame's
// document origin: every frame is a box of the frame's width with the document's margin and
// text style, so one page holds all of them.
std::vector<QHash<QString, TBox>> ChromiumBoxes(const std::vector<TFrame>& AFrames, bool ACellRule = true)
{
  // A flow root holds the margins inside as the root element does; the inner box is the body.
  QString Body = QStringLiteral("<style>.fvframe{display:flow-root;font-family:'Liberation Sans';font-size:16px;"
                                "line-height:20px;margin-bottom:40px} .fvbody{margin:8px}%1"
                                " .fvframe th{font-weight:bold}</style>")
                     .arg(ACellRule ? QStringLiteral(" .fvframe td,.fvframe th{padding:4px}") : QString());
  for (const TFrame& F : AFrames)
    Body += QStringLiteral("<div class=\"fvframe\" style=\"width:%1px\"><div class=\"fvbody\">%2</div></div>")
                .arg(F.Width)
                .arg(QString::fromUtf8(F.Body));
  const QStringList Answers = FvTestChromiumRun(
      Body, QStringLiteral("for (const f of document.querySelectorAll('.fvframe')) { const o = f.getBoundingClientRect();"
                           " const m = {}; for (const e of f.querySelectorAll('[id]')) { const r = e.getBoundingClientRect();"
                           " m[e.id] = [r.left - o.left, r.top - o.top, r.width, r.height]; } fvOut.push(JSON.stringify(m)); }"));
  std::vector<QHash<QString, TBox>> Out;
  for (const QString& A : Answers) {
    QHash<QString, TBox> M;
    const QJsonObject O = QJsonDocument::fromJson(A.toUtf8()).object();
    for (auto It = O.begin(); It != O.end(); ++It) {
      const QJsonArray R = It.value().toArray();
      M.insert(It.key(), TBox{R[0].toDouble(), R[1].toDouble(), R[2].toDouble(), R[3].toDouble()});
    }
    Out.push_back(M);
  }
  return Out;
}

// Each frame's one table box and its id'd cells within ATolerance px of Chromium's ("t" is the
// table's id); ASkip leaves cells out of the comparison.
void ExpectTablesLikeChromium(const std::vector<TFrame>& AFrames, double ATolerance,
                              const std::function<bool(size_t, const QString&)>& ASkip = {})
{
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes(AFrames, false);
  ASSERT_EQ(Theirs.size(), AFrames.size()) << "chromium gave no answer";
  for (size_t I = 0; I < AFrames.size(); ++I) {
    const std::string Label = std::to_string(I) + " (" + std::string(AFrames[I].Body).substr(0, 80) + ")";
    const QString Html = Document(AFrames[I].Body, false);
    const THtmlPaintScene Scene = BuildHtmlPaintScene(Html, float(AFrames[I].Width));
    const QList<THtmlTableReport> Tables = CollectSceneTableReports(Scene.Items, Html);
    ASSERT_EQ(Tables.size(), 1) << Label;
    const QRectF R = Tables.first().Rect;
    const TBox Table{R.x(), R.y(), R.width(), R.height()}, ChromeTable = Theirs[I].value(QStringLiteral("t"));
    EXPECT_LE(Distance(Table, ChromeTable), ATolerance)
        << Label << ": table ours " << BoxText(Table).toStdString() << ", chromium " << BoxText(ChromeTable).toStdString();
    const QHash<QString, TBox> Ours = OurCells(Html, float(AFrames[I].Width));
    for (auto It = Theirs[I].cbegin(); It != Theirs[I].cend(); ++It) {
      if (It.key() == u"t" || (ASkip && ASkip(I, It.key()))) continue;
      ASSERT_TRUE(Ours.contains(It.key())) << Label << " #" << It.key().toStdString();
      EXPECT_LE(Distance(Ours.value(It.key()), *It), ATolerance)
          << Label << " #" << It.key().toStdString() << ": ours " << BoxText(Ours.value(It.key())).toStdString()
          << ", chromium " << BoxText(*It).toStdString();
    }
  }
}

TEST(SceneTablesOracle, CellRectanglesWithinTwoPixelsOfChromium)
{
  FV_REQUIRE_TOOL("chromium");
  std::vector<TFrame> Frames;
  for (const TTablePage& P : kTables)
    for (int W : kWidths) Frames.push_back({P.Body, W});
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes(Frames);
  ASSERT_EQ(Theirs.size(), Frames.size()) << "chromium gave no answer";
  int Total = 0, Within = 0, Listed = 0, ListedWithin = 0;
  size_t F = 0;
  for (const TTablePage& P : kTables) {
    for (int W : kWidths) {
      const QHash<QString, TBox> Ours = OurCells(Document(P.Body), float(W));
      const QHash<QString, TBox>& Chrome = Theirs[F++];
      double Gap = 0;
      for (auto It = Chrome.cbegin(); It != Chrome.cend(); ++It) {
        ++Total;
        const auto Our = Ours.constFind(It.key());
        const double D = Our == Ours.cend() ? 1e9 : Distance(*Our, *It);
        Gap = std::max(Gap, D);
        const bool Ok = D <= 2.0;
        Within += Ok;
        const auto Cap = kGapCaps.find(QString::fromLatin1(P.Name));
        if (P.Fixed && Cap == kGapCaps.end()) {
          ++Listed;
          ListedWithin += Ok;
          EXPECT_TRUE(Ok) << P.Name << " @" << W << " #" << It.key().toStdString() << ": ours "
                          << (Our == Ours.cend() ? std::string("missing") : BoxText(*Our).toStdString()) << ", chromium "
                          << BoxText(*It).toStdString();
        } else if (Cap != kGapCaps.end()) {
          EXPECT_LE(D, Cap->second) << P.Name << " @" << W << " #" << It.key().toStdString() << ": ours "
                                    << (Our == Ours.cend() ? std::string("missing") : BoxText(*Our).toStdString())
                                    << ", chromium " << BoxText(*It).toStdString() << " (worse than the page's cap)";
          if (!Ok) std::printf("  miss %s @%d #%s: ours %s, chromium %s\n", P.Name, W, qPrintable(It.key()),
                               Our == Ours.cend() ? "missing" : qPrintable(BoxText(*Our)), qPrintable(BoxText(*It)));
        } else if (!Ok && !P.Intended) {
          std::printf("  miss %s @%d #%s: ours %s, chromium %s\n", P.Name, W, qPrintable(It.key()),
                      Our == Ours.cend() ? "missing" : qPrintable(BoxText(*Our)), qPrintable(BoxText(*It)));
        }
      }
      if (P.Intended && Gap > 2.0)
        std::printf("  intended difference %s @%d: largest gap %.1f px (%s)\n", P.Name, W, Gap, P.Intended);
      std::printf("  %s @%d: largest gap %.1f px\n", P.Name, W, Gap);
    }
  }
  std::printf("tables against chromium: %d of %d id'd cells within 2 px (%.1f %%); fixed list %d of %d\n", Within, Total,
              Total ? 100.0 * Within / Total : 0.0, ListedWithin, Listed);
  EXPECT_GT(Listed + int(kGapCaps.size()), 0);
}

const TTablePage* FindPage(const char* AName)
{
  for (const TTablePage& P : kTables)
    if (qstrcmp(P.Name, AName) == 0) return &P;
  return nullptr;
}

// On the span fixtures, a row-spanning cell's height is spread over its rows as Chromium
// spreads it (every cell's top and height within 2 px), and a column-spanning cell covers its
// columns and the spacing between them exactly as in Chromium.
TEST(SceneTablesOracle, SpanningCellsSpreadLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const TTablePage* Rows = FindPage("RowSpan");
  const TTablePage* Columns = FindPage("ColSpan");
  ASSERT_TRUE(Rows && Columns);
  std::vector<TFrame> Frames;
  for (int W : kWidths) Frames.push_back({Rows->Body, W});
  for (int W : kWidths) Frames.push_back({Columns->Body, W});
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes(Frames);
  ASSERT_EQ(Theirs.size(), Frames.size()) << "chromium gave no answer";
  for (size_t I = 0; I < std::size(kWidths); ++I) {
    const QHash<QString, TBox> Ours = OurCells(Document(Rows->Body), float(kWidths[I]));
    for (const char* Id : {"r1", "r2", "r3"}) {
      const TBox O = Ours.value(QString::fromLatin1(Id)), C = Theirs[I].value(QString::fromLatin1(Id));
      ASSERT_TRUE(Ours.contains(QString::fromLatin1(Id))) << Id;
      EXPECT_NEAR(O.Y - Ours.value(QStringLiteral("r1")).Y, C.Y - Theirs[I].value(QStringLiteral("r1")).Y, 2.0)
          << "@" << kWidths[I] << " #" << Id;
      EXPECT_NEAR(O.H, C.H, 2.0) << "@" << kWidths[I] << " #" << Id;
    }
    const QHash<QString, TBox> OurCols = OurCells(Document(Columns->Body), float(kWidths[I]));
    const QHash<QString, TBox>& Chrome = Theirs[I + std::size(kWidths)];
    auto Cover = [](const QHash<QString, TBox>& M) {
      const TBox S = M.value(QStringLiteral("c4")), A = M.value(QStringLiteral("c1")), B = M.value(QStringLiteral("c2"));
      return std::make_pair(S.X - A.X, (S.X + S.W) - (B.X + B.W));
    };
    const auto [OurLeft, OurRight] = Cover(OurCols);
    const auto [ChromeLeft, ChromeRight] = Cover(Chrome);
    EXPECT_NEAR(OurLeft, ChromeLeft, 0.5) << "@" << kWidths[I];
    EXPECT_NEAR(OurRight, ChromeRight, 0.5) << "@" << kWidths[I];
  }
}

// A table's own border (the border attribute or CSS borders, per side) counts in its width and
// height and moves its rows in by its width, as in Chromium: the table's box and every cell's box
// within 1 px. The border attribute also borders the cells, whose borders the row heights count.
TEST(SceneTablesOracle, TableBorderCountsLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  struct TBorderPage {
    const char* Name;
    const char* Body;
  };
  const TBorderPage kPages[] = {
      {"Attribute", R"(<table id="t" border="1"><tr><td id="c">Cell</td></tr></table>)"},
      {"Attribute3", R"(<table id="t" border="3" style="width:260px"><tr><td id="c">Cell</td></tr></table>)"},
      {"Uniform", R"(<table id="t" style="width:300px;border:10px solid #c00"><tr><td id="c">Cell</td></tr></table>)"},
      {"PerSide",
       R"(<table id="t" style="width:240px;border-style:solid;border-width:3px 5px 7px 9px"><tr><td id="c">Cell</td></tr>
       <tr><td id="d">Two</td></tr></table>)"},
      {"Fixed",
       R"(<table id="t" style="table-layout:fixed;width:300px;border:3px solid"><tr><td id="c" style="width:100px">A</td>
       <td id="d" style="width:192px">B</td></tr></table>)"},
      {"OneSide", R"(<table id="t" style="width:200px;border-left:12px solid"><tr><td id="c">Cell</td></tr></table>)"},
  };
  std::vector<TFrame> Frames;
  for (const TBorderPage& P : kPages) Frames.push_back({P.Body, 480});
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes(Frames);
  ASSERT_EQ(Theirs.size(), Frames.size()) << "chromium gave no answer";
  for (size_t I = 0; I < std::size(kPages); ++I) {
    const TBorderPage& P = kPages[I];
    const QString Html = Document(P.Body);
    const THtmlPaintScene Scene = BuildHtmlPaintScene(Html, 480);
    const QList<THtmlTableReport> Tables = CollectSceneTableReports(Scene.Items, Html);
    ASSERT_EQ(Tables.size(), 1) << P.Name;
    const QRectF R = Tables.first().Rect;
    const TBox ChromeTable = Theirs[I].value(QStringLiteral("t"));
    const TBox Table{R.x(), R.y(), R.width(), R.height()};
    EXPECT_LE(Distance(Table, ChromeTable), 1.0)
        << P.Name << ": table ours " << BoxText(Table).toStdString() << ", chromium " << BoxText(ChromeTable).toStdString();
    const QHash<QString, TBox> Ours = OurCells(Html, 480);
    for (const char* Id : {"c", "d"}) {
      const QString Key = QString::fromLatin1(Id);
      if (!Theirs[I].contains(Key)) continue;
      ASSERT_TRUE(Ours.contains(Key)) << P.Name << " #" << Id;
      const TBox O = Ours.value(Key);
      const TBox C = Theirs[I].value(Key);
      EXPECT_LE(Distance(O, C), 1.0) << P.Name << " #" << Id << ": ours " << BoxText(O).toStdString() << ", chromium "
                                    << BoxText(C).toStdString();
    }
  }
}

// A long plain table (420 rows of two short cells, as a mail's listing has) is as tall and as wide
// as in Chromium: its first and last rows' cells and the table's box within 2 px, as a layout
// table, a data table and a bordered one. The columns once took a fifth of their text's room and
// wrapped every cell, 3.5 times Chromium's height.
TEST(SceneTablesOracle, LongPlainTableLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  QString Rows;
  for (int I = 0; I < 420; ++I)
    Rows += QStringLiteral("<tr><td id=\"a%1\">row %1 of the long table</td><td id=\"b%1\">second cell %1</td></tr>").arg(I);
  const QString End = Rows + QStringLiteral("</table>");
  const QByteArray Bodies[] = {(QStringLiteral("<table id=\"t\" role=\"presentation\">") + End).toUtf8(),
                               (QStringLiteral("<table id=\"t\">") + End).toUtf8(),
                               (QStringLiteral("<table id=\"t\" border=\"1\">") + End).toUtf8()};
  std::vector<TFrame> Frames;
  for (const QByteArray& B : Bodies) Frames.push_back({B.constData(), 600});
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes(Frames);
  ASSERT_EQ(Theirs.size(), Frames.size()) << "chromium gave no answer";
  for (size_t I = 0; I < Frames.size(); ++I) {
    const QString Html = Document(Frames[I].Body);
    const THtmlPaintScene Scene = BuildHtmlPaintScene(Html, 600);
    const QList<THtmlTableReport> Tables = CollectSceneTableReports(Scene.Items, Html);
    ASSERT_EQ(Tables.size(), 1) << I;
    const QRectF R = Tables.first().Rect;
    const TBox Table{R.x(), R.y(), R.width(), R.height()}, ChromeTable = Theirs[I].value(QStringLiteral("t"));
    EXPECT_LE(Distance(Table, ChromeTable), 2.0) << I << ": table ours " << BoxText(Table).toStdString() << ", chromium "
                                                 << BoxText(ChromeTable).toStdString();
    const QHash<QString, TBox> Ours = OurCells(Html, 600);
    for (const char* Id : {"a0", "b0", "a419", "b419"}) {
      const QString Key = QString::fromLatin1(Id);
      ASSERT_TRUE(Ours.contains(Key) && Theirs[I].contains(Key)) << I << " #" << Id;
      EXPECT_LE(Distance(Ours.value(Key), Theirs[I].value(Key)), 2.0)
          << I << " #" << Id << ": ours " << BoxText(Ours.value(Key)).toStdString() << ", chromium "
          << BoxText(Theirs[I].value(Key)).toStdString();
    }
  }
}

// A table's cellpadding and cellspacing attributes pad and space its cells as in Chromium, with
// no padding on the table itself: the long bordered table (once 10,932 px against 13,444) and
// smaller tables, a cell's own padding and a style rule over the attribute, every id'd cell
// and the table's box within 2 px. Every cell here has a padding from an attribute or its style;
// the default 1 px has its own test.
TEST(SceneTablesOracle, CellPaddingAttributeLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  QString Rows;
  for (int I = 0; I < 420; ++I)
    Rows += QStringLiteral("<tr><td id=\"a%1\">row %1 of the long table</td><td id=\"b%1\">second cell %1</td></tr>").arg(I);
  const QByteArray Long =
      (QStringLiteral("<table id=\"t\" border=\"1\" cellpadding=\"4\">") + Rows + QStringLiteral("</table>")).toUtf8();
  const QByteArray Bodies[] = {
      Long,
      R"(<table id="t" cellpadding="10" cellspacing="6"><tr><td id="a0">One</td><td id="b0">Two words</td></tr>
      <tr><td id="a1" style="padding:2px">Own</td><td id="b1">Four</td></tr></table>)",
      R"(<style>.r td{padding:1px 12px}</style><table id="t" class="r" border="1" cellpadding="9" cellspacing="0"><tr>
      <td id="a0">A rule</td><td id="b0">wins over the attribute</td></tr></table>)",
      R"(<table id="t" width="300" cellpadding="8" cellspacing="4" border="2"><tr><td id="a0">Left</td>
      <td id="b0">A cell with a text long enough to wrap in the table's width</td></tr></table>)",
  };
  std::vector<TFrame> Frames;
  for (const QByteArray& B : Bodies) Frames.push_back({B.constData(), 600});
  // Of the long table, its first and last rows.
  ExpectTablesLikeChromium(Frames, 2.0, [](size_t I, const QString& AId) {
    return I == 0 && AId.mid(1) != u"0" && AId.mid(1) != u"419";
  });
}

// Cells without a padding rule take the browsers' default of 1 px a side, and a table's spacing
// is 2 px unless its border-spacing or its cellspacing says otherwise: a declared zero (padding,
// cellpadding, border-spacing) gives none, a cellspacing that is no pixel number ("5%", "-3")
// keeps the default, a fraction is cut to whole pixels, and the style wins over the attribute.
// Two spacings space the columns and the rows apart (a third voids the declaration); a padding
// named by a keyword is set: initial and unset give 0, inherit the row's. Every id'd cell and the
// table's box within 1 px of Chromium.
TEST(SceneTablesOracle, DefaultCellPaddingAndSpacingLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const char* const kRows = R"(<tr><td id="a0">One</td><td id="b0">Two words</td></tr>
      <tr><td id="a1">Three</td><td id="b1">Four and five</td></tr></table>)";
  const char* const kTables[] = {
      "<table id=\"t\">",
      "<style>.z td{padding:0}</style><table id=\"t\" class=\"z\">",
      "<table id=\"t\" cellpadding=\"0\">",
      "<table id=\"t\" border=\"1\">",
      "<table id=\"t\" style=\"border-spacing:0\">",
      "<table id=\"t\" border=\"1\" style=\"border-spacing:0\">",
      "<table id=\"t\" cellspacing=\"5%\">",
      "<table id=\"t\" cellspacing=\"-3\">",
      "<table id=\"t\" cellspacing=\"3.7\">",
      "<table id=\"t\" cellspacing=\"0\" style=\"border-spacing:6px\">",
      "<table id=\"t\" style=\"border-spacing:-3px\">",
      "<table id=\"t\" style=\"border-spacing:4px 10px\">",
      "<table id=\"t\" border=\"1\" style=\"border-spacing:0 6px\">",
      "<table id=\"t\" cellspacing=\"7\" style=\"border-spacing:9px 0\">",
      "<table id=\"t\" style=\"border-spacing:3px 4px 5px\">",
      "<style>.i td{padding:initial}</style><table id=\"t\" class=\"i\">",
      "<style>.u td{padding-left:unset}</style><table id=\"t\" class=\"u\">",
      "<style>.h td{padding:inherit}</style><table id=\"t\" class=\"h\">",
      "<style>.k td{padding-top:inherit}</style><table id=\"t\" class=\"k\">",
      "<style>.l td{padding-left:5px}</style><table id=\"t\" class=\"l\">",
      "<style>.r tr{padding:9px 3px} .r td{padding:inherit}</style><table id=\"t\" class=\"r\">",
      "<style>.s tr{padding:6px} .s td{padding-left:inherit}</style><table id=\"t\" class=\"s\">",
      "<style>.d tr:first-child{padding:8px} .d td{padding:inherit}</style><table id=\"t\" class=\"d\">",
  };
  std::vector<QByteArray> Bodies;
  for (const char* T : kTables) Bodies.push_back(QByteArray(T) + kRows);
  std::vector<TFrame> Frames;
  for (const QByteArray& B : Bodies) Frames.push_back({B.constData(), 600});
  ExpectTablesLikeChromium(Frames, 1.0);
}

// A cell that holds only no-break spaces keeps one line box of its font, as in Chromium, with a
// height attribute or without, in data and presentation tables (the python docs' spacer rows);
// a mail spacer whose font and line are 1 px keeps its declared height. Every id'd cell and the
// table's box within 1 px of Chromium.
TEST(SceneTablesOracle, NoBreakSpaceCellsKeepALineLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const char* const kPresentation = R"(<table id="t" width="200" role="presentation" cellpadding="0" cellspacing="0")";
  const std::vector<QByteArray> Bodies = {
      R"(<table id="t" style="line-height:normal"><tr><td id="a"></td><td id="b">&#160;</td><td id="c"></td></tr></table>)",
      R"(<table id="t"><tr><td id="a"></td><td id="b">&#160;</td><td id="c"></td></tr></table>)",
      QByteArray(kPresentation) + R"( style="line-height:normal"><tr><td id="a">&nbsp;</td></tr></table>)",
      QByteArray(kPresentation) + R"( style="line-height:normal"><tr><td id="a" height="4">&nbsp;</td></tr></table>)",
      QByteArray(kPresentation) + R"(><tr><td id="a" height="4">&nbsp;</td></tr></table>)",
      QByteArray(kPresentation) + R"(><tr><td id="a" height="20" style="font-size:1px;line-height:1px">&nbsp;</td></tr></table>)",
      QByteArray(kPresentation) + R"(><tr><td id="a" height="5" style="font-size:1px;line-height:5px">&nbsp;</td></tr></table>)",
      QByteArray(kPresentation) + R"( style="line-height:normal"><tr><td id="a" style="font-size:12px"> &nbsp; </td></tr></table>)",
      R"(<table id="t" width="200" cellpadding="2" style="line-height:normal"><tr><td id="a">&nbsp;</td>
      <td id="b" height="6" style="padding:3px">&nbsp;&nbsp;</td></tr></table>)",
  };
  std::vector<TFrame> Frames;
  for (const QByteArray& B : Bodies) Frames.push_back({B.constData(), 600});
  ExpectTablesLikeChromium(Frames, 1.0);
}

// A cell's nowrap attribute keeps its text on one line, in a table narrower than that line and
// beside a stated width below it, as white-space:nowrap does; a style's white-space wins over it.
TEST(SceneTablesOracle, NoWrapCellsKeepTheirLineLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const std::vector<QByteArray> Bodies = {
      R"(<table id="t" width="150"><tr><td id="a" nowrap>long text here</td><td id="b">other words</td></tr></table>)",
      R"(<table id="t" width="100%"><tr><td id="a" width="50" nowrap>long text here</td><td id="b">other</td></tr></table>)",
      R"(<table id="t" width="150"><tr><td id="a" nowrap style="white-space:normal">long text here</td>
      <td id="b">other words</td></tr></table>)",
  };
  std::vector<TFrame> Frames;
  for (const QByteArray& B : Bodies) Frames.push_back({B.constData(), 600});
  ExpectTablesLikeChromium(Frames, 1.0);
}

// Cell contents aligned to the middle and the bottom of a row made tall by a neighbour lie
// where Chromium puts them in their cells: a middle line's centre as far from the cell's centre,
// a bottom line as far above the cell's bottom (within 1 px). Chromium's text boxes sit inside
// our line boxes; the top-aligned cell's line gives the insets above and below.
TEST(SceneTablesOracle, CellVerticalAlignLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const char* const kBody =
      R"(<table><tr><td id="t" style="vertical-align:top"><span id="ts">Top</span></td>
      <td id="m" style="vertical-align:middle"><span id="ms">Middle</span></td>
      <td id="b" style="vertical-align:bottom"><span id="bs">Bottom</span></td>
      <td id="v" valign="bottom"><span id="vs">Valign</span></td>
      <td id="w" valign="middle"><span id="ws">Two<br>lines</span></td>
      <td id="x">One<br>two<br>three<br>four<br>five</td></tr></table>)";
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes({{kBody, 600}});
  ASSERT_EQ(Theirs.size(), 1u) << "chromium gave no answer";
  const QString Html = Document(kBody);
  const THtmlPaintScene Scene = BuildHtmlPaintScene(Html, 600);
  const QHash<QString, TBox> Cells = OurCells(Html, 600);
  // The content's extent (first fragment's top to last fragment's bottom) in every id'd cell.
  QHash<QString, std::pair<double, double>> Content;
  const std::unique_ptr<IHtmlTableCellRenderContext> Context = CreateTableCellRenderContext(nullptr);
  ASSERT_TRUE(Context);
  for (const THtmlPaintItem& I : Scene.Items) {
    if (I.Kind != mpiTableRow && I.Kind != mpiTableGroup) continue;
    for (qsizetype C = 0; C < std::min({I.CellItems.size(), I.CellRects.size(), I.TableCells.size()}); ++C) {
      THtmlLayoutCell Cell = I.CellItems[C];
      const QString Text = C < I.Cells.size() ? I.Cells[C] : Cell.Text;
      const THtmlCellPaintPlan Plan =
          PlanTableCellPaint(*Context, I.CellRects[C], Text, Cell, I.TableCells[C], int32_t(C), I.CellRects, I.TableCells, I.CellItems);
      THtmlPreparedTableCellContent Prepared;
      if (!LayoutCellContent(*Context, Cell, Plan.DisplayText, Plan.PaintRect, nullptr, Prepared) || Prepared.Fragments.isEmpty())
        continue;
      for (auto It = Cells.cbegin(); It != Cells.cend(); ++It)
        if (std::fabs(It->X - I.CellRects[C].x()) < 0.01 && std::fabs(It->Y - I.CellRects[C].y()) < 0.01)
          Content.insert(It.key(), {Prepared.Fragments.first().Rect.top(), Prepared.Fragments.last().Rect.bottom()});
    }
  }
  const QHash<QString, TBox>& Chrome = Theirs[0];
  ASSERT_TRUE(Content.contains(QStringLiteral("t")) && Chrome.contains(QStringLiteral("ts")));
  const TBox TopSpan = Chrome.value(QStringLiteral("ts"));
  const auto [TopLine, TopLineBottom] = Content.value(QStringLiteral("t"));
  const double InsetAbove = (TopSpan.Y - Chrome.value(QStringLiteral("t")).Y) - (TopLine - Cells.value(QStringLiteral("t")).Y);
  const double InsetBelow = (TopLineBottom - TopLine) - TopSpan.H - InsetAbove;
  for (const char* Id : {"m", "w", "b", "v"}) {
    const QString Key = QString::fromLatin1(Id);
    ASSERT_TRUE(Content.contains(Key) && Cells.contains(Key)) << Id;
    const TBox Cell = Cells.value(Key), ChromeCell = Chrome.value(Key), Span = Chrome.value(Key + QStringLiteral("s"));
    const auto [Top, Bottom] = Content.value(Key);
    const bool Middle = Id[0] == 'm' || Id[0] == 'w';
    const double Ours = Middle ? (Top + Bottom) / 2 - (Cell.Y + Cell.H / 2) : (Cell.Y + Cell.H) - Bottom + InsetBelow;
    const double Theirs = Middle ? (Span.Y + Span.H / 2) - (ChromeCell.Y + ChromeCell.H / 2) : (ChromeCell.Y + ChromeCell.H) - (Span.Y + Span.H);
    EXPECT_NEAR(Ours, Theirs, 1.0) << "#" << Id;
    std::printf("vertical-align #%s: %s ours %.1f px, chromium %.1f\n", Id, Middle ? "centre offset" : "bottom gap", Ours, Theirs);
  }
}

// In quirks mode a table starts its text style over (font size medium, normal line height,
// weight and style), and a cell's height is its border box: quirks pages laid out in a frame of
// Chromium's (written without a doctype), every id'd cell within 2 px (a normal line is taken as
// 1.2 times the font size, about a pixel above Chromium's for this face).
TEST(SceneTablesOracle, QuirksTablesLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const char* const kHead = "<html><head><meta charset=\"utf-8\"><style>body{margin:8px;font-family:'Liberation Sans';"
                            "font-size:22px;line-height:34px;font-weight:bold;font-style:italic} td{padding:4px}</style>"
                            "</head><body>";
  const char* const kBodies[] = {
      R"(<table border="1"><tr><td id="a">Quirks</td><td id="b">reset the font of a table</td></tr>
      <tr><td id="c">Two</td><td id="d">rows</td></tr></table>)",
      R"(<table border="1"><tr><td id="a" style="height:40px">Tall</td><td id="b" height="30">x</td></tr></table>)",
      R"(<div style="font-size:12px"><table><tr><td id="a">Small</td><td id="b" style="font-size:20px">Own</td></tr>
      </table></div>)",
  };
  QString Script = QStringLiteral("const fvPages = [");
  for (const char* B : kBodies)
    Script += QStringLiteral("%1,").arg(QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromUtf8(kHead) + QString::fromUtf8(B) +
                                                                                    QStringLiteral("</body></html>")})
                                                              .toJson(QJsonDocument::Compact))
                                           .mid(1)
                                           .chopped(1));
  Script += QStringLiteral(
      "]; for (const html of fvPages) { const f = document.createElement('iframe'); f.style.cssText = 'width:600px;height:900px;border:0';"
      " document.body.appendChild(f); const d = f.contentDocument; d.open(); d.write(html); d.close(); const m = {mode: d.compatMode};"
      " for (const e of d.querySelectorAll('[id]')) { const r = e.getBoundingClientRect(); m[e.id] = [r.left, r.top, r.width, r.height]; }"
      " fvOut.push(JSON.stringify(m)); f.remove(); }");
  const QStringList Answers = FvTestChromiumRun(QString(), Script);
  ASSERT_EQ(Answers.size(), qsizetype(std::size(kBodies))) << "chromium gave no answer";
  for (size_t I = 0; I < std::size(kBodies); ++I) {
    const QJsonObject O = QJsonDocument::fromJson(Answers[qsizetype(I)].toUtf8()).object();
    ASSERT_EQ(O.value(QStringLiteral("mode")).toString(), QStringLiteral("BackCompat")) << I;
    const QString Html = QString::fromUtf8(kHead) + QString::fromUtf8(kBodies[I]) + QStringLiteral("</body></html>");
    const QHash<QString, TBox> Ours = OurCells(Html, 600);
    for (auto It = O.begin(); It != O.end(); ++It) {
      if (It.key() == u"mode") continue;
      const QJsonArray R = It.value().toArray();
      const TBox Chrome{R[0].toDouble(), R[1].toDouble(), R[2].toDouble(), R[3].toDouble()};
      ASSERT_TRUE(Ours.contains(It.key())) << I << " #" << It.key().toStdString();
      EXPECT_LE(Distance(Ours.value(It.key()), Chrome), 2.0) << I << " #" << It.key().toStdString() << ": ours "
                                                            << BoxText(Ours.value(It.key())).toStdString() << ", chromium "
                                                            << BoxText(Chrome).toStdString();
    }
  }
}

QString PngDataUrl(int AWidth, int AHeight)
{
  QImage Image(AWidth, AHeight, QImage::Format_RGB32);
  Image.fill(0xFF3366AAu);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Bytes.toBase64());
}

// Without a size the image stands as a placeholder; once its natural size is known the next
// build gives it the box Chromium gives the loaded image.
TEST(SceneTablesOracle, ImageTakesChromiumBoxOnceItsSizeIsKnown)
{
  FV_REQUIRE_TOOL("chromium");
  ResetImageCacheForTests();
  const QString Url = PngDataUrl(120, 45);
  const QByteArray Body =
      QStringLiteral(R"(<p id="t">Above</p><img id="img" src="%1" alt="Banner"><p id="u">Below</p>)").arg(Url).toUtf8();
  const QString Html = Document(Body.constData());
  auto ImageRect = [&]() {
    const THtmlPaintScene Scene = BuildHtmlPaintScene(Html, 600);
    for (const THtmlPaintItem& I : Scene.Items)
      if (I.Kind == mpiImage) return I.Rect;
    return QRectF();
  };
  const QRectF Before = ImageRect();
  EXPECT_NEAR(Before.height(), 80, 0.01) << "an image of unknown size takes the placeholder height";
  {
    std::scoped_lock Lock(HtmlImageCacheLock());
    bool Changed = false;
    RegisterImageNaturalSize(Url, QSizeF(120, 45), Changed);
    EXPECT_TRUE(Changed);
  }
  const QRectF After = ImageRect();
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes({{Body.constData(), 600}});
  ASSERT_EQ(Theirs.size(), 1u) << "chromium gave no answer";
  ASSERT_TRUE(Theirs[0].contains(QStringLiteral("img")));
  const TBox Chrome = Theirs[0].value(QStringLiteral("img"));
  const TBox Ours{After.x(), After.y(), After.width(), After.height()};
  EXPECT_LE(Distance(Ours, Chrome), 2.0) << "ours " << BoxText(Ours).toStdString() << ", chromium "
                                         << BoxText(Chrome).toStdString();
  ResetImageCacheForTests();
}

// The same in table cells, a data table's and a presentation table's: without a size each image
// cell holds its placeholder; once the natural size is known, every cell takes the box Chromium
// gives it with the loaded image.
TEST(SceneTablesOracle, CellImageTakesChromiumBoxOnceItsSizeIsKnown)
{
  FV_REQUIRE_TOOL("chromium");
  ResetImageCacheForTests();
  const QString Data = PngDataUrl(150, 50), Layout = PngDataUrl(200, 60);
  const QByteArray Body =
      QStringLiteral(R"(<table border="1"><tr><td id="d1"><img src="%1" alt="Chart"></td><td id="d2">Caption</td></tr></table>
      <table role="presentation" cellpadding="0" cellspacing="0" border="0"><tr><td id="p1"><img src="%2" alt="Banner"
      style="display:block"></td></tr><tr><td id="p2">Below</td></tr></table>)")
          .arg(Data, Layout)
          .toUtf8();
  const QString Html = Document(Body.constData());
  const QHash<QString, TBox> Before = OurCells(Html, 600);
  ASSERT_TRUE(Before.contains(QStringLiteral("d1")) && Before.contains(QStringLiteral("p1")));
  // The placeholders inside the cells' 4 px padding (and the data cell's 1 px border): 72 px wide
  // in the data table, 24 px tall in the presentation table.
  EXPECT_NEAR(Before.value(QStringLiteral("d1")).W, 72 + 2 * 4 + 2 * 1, 0.5);
  EXPECT_NEAR(Before.value(QStringLiteral("p1")).H, 24 + 2 * 4, 0.5);
  {
    std::scoped_lock Lock(HtmlImageCacheLock());
    bool Changed = false;
    RegisterImageNaturalSize(Data, QSizeF(150, 50), Changed);
    EXPECT_TRUE(Changed);
    RegisterImageNaturalSize(Layout, QSizeF(200, 60), Changed);
    EXPECT_TRUE(Changed);
  }
  const QHash<QString, TBox> After = OurCells(Html, 600);
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes({{Body.constData(), 600}});
  ASSERT_EQ(Theirs.size(), 1u) << "chromium gave no answer";
  for (const char* Id : {"d1", "d2", "p1", "p2"}) {
    const QString Key = QString::fromLatin1(Id);
    ASSERT_TRUE(Theirs[0].contains(Key) && After.contains(Key)) << Id;
    const TBox Chrome = Theirs[0].value(Key);
    std::printf("  cell #%s: placeholder %s, loaded %s, chromium %s\n", Id, qPrintable(BoxText(Before.value(Key))),
                qPrintable(BoxText(After.value(Key))), qPrintable(BoxText(Chrome)));
    EXPECT_LE(Distance(After.value(Key), Chrome), 2.0) << "#" << Id << ": ours " << BoxText(After.value(Key)).toStdString()
                                                       << ", chromium " << BoxText(Chrome).toStdString();
  }
  ResetImageCacheForTests();
}

}  // namespace
