// Scene geometry judged by headless Chromium: on help-like pages (headings, paragraphs, nested
// lists, quotes, pre, rules, buttons, floats with text around them, clearance, relative and
// absolute boxes, transforms, borders and backgrounds, several scripts) every paint item whose
// source element has an id must lie within 2 px of that element's getBoundingClientRect (the
// union of the items of one id; transformed items by their transformed bounds). The pages of
// the fixed list must match fully; the others' misses are printed with their distance, the
// ids where the scene deliberately differs from CSS are printed as intended differences with
// the reason, and the figures over all pages and over the python3.11-doc pages with and
// without tables are printed.
#include "html/scene/tests/FvHtml.Scene.TextServices.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.Json.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <vector>

namespace {

// Help pages bring their own sheet; so do these, in the sizes and margins of a browser's
// defaults, so that the builder's mail-oriented defaults do not decide the comparison.
const char* const kStyle =
    "<style>body{margin:8px;font-family:'Liberation Sans';font-size:16px;line-height:20px}"
    " h1{font-size:32px;line-height:40px;margin:20px 0} h2{font-size:24px;line-height:30px;margin:16px 0}"
    " h3{font-size:19px;line-height:24px;margin:16px 0} p{margin:16px 0} ul,ol{margin:16px 0;padding-left:40px}"
    " ul ul{margin:0} li{margin:0} blockquote{margin:16px 40px} pre{margin:16px 0;font-family:'Liberation Mono';font-size:13px;line-height:20px}"
    " hr{margin:8px 0}</style>";

struct TGeoPage {
  const char* Name;
  const char* Body;
  bool Fixed;  // every id'd item within 2 px
};

// Where the scene follows its own rule instead of CSS: reported, not failed.
struct TIntended {
  const char* Page;
  const char* Id;
  const char* Reason;
};

// Boxes around paragraphs, ruled on some sides only and all round.
const char* const kOneSidedBorders =
    R"(<div id="os1" style="border-left:4px solid #c00;padding:0 8px"><p style="margin:0">A remark set off by a rule on its left.</p>
    <p style="margin:0">Its second paragraph.</p></div><div id="os2" style="border-top:6px solid #00c;padding:0 8px"><p style="margin:0">
    Under a rule on top.</p><p style="margin:0">Another line.</p></div><div id="os3" style="border-bottom:5px solid #00c;border-left:2px
    solid #00c;padding:4px 8px"><p style="margin:0">Ruled below and left.</p><p style="margin:0">Two.</p></div><div id="os4"
    style="border:3px solid #333;padding:5px"><p style="margin:0">Boxed all round.</p><p style="margin:0">Two.</p></div>
    <p id="os5">After the boxes.</p>)";

const TGeoPage kPages[] = {
    {"HeadingsAndParagraphs",
     R"(<h1 id="h1">Getting started</h1><p id="p1">Folvane opens PDF files and electronic invoices. This page explains the
     first steps: opening a document, moving through its pages and finding text in it.</p>
     <h2 id="h2">Opening a document</h2><p id="p2">Choose <b>Open</b> in the file menu or drop a file on the window.</p>
     <h3 id="h3">Recent files</h3><p id="p3">The start page lists the files opened last.</p>)",
     true},
    {"Lists",
     R"(<p id="intro">Steps:</p><ul id="ul1"><li id="li1">Open the invoice</li><li id="li2">Check the totals</li>
     <li id="li3">Export it</li></ul><p id="mid">Then:</p><ol><li id="o1">First</li><li id="o2">Second item with a longer text that wraps onto a
     second line when the column is narrow enough, as it is here in this help page.</li></ol><p id="outro">Done.</p>)",
     true},
    {"NestedLists",
     R"(<ul><li id="n1">Check the totals<ul><li id="n11">Net amount</li><li id="n12">Tax amount</li></ul></li>
     <li id="n2">Export it</li></ul>)",
     true},
    // A plain item's box reaches round the blocks inside it, nested twice or a paragraph after
    // its text.
    {"ItemsHoldTheirBlocks",
     R"(<ol><li id="nb1">Totals<ul><li id="nb2">Net<ul><li id="nb3">Lines</li><li id="nb4">Discounts</li></ul></li></ul></li>
     <li id="nb5">Export<p id="nb6">Choose a format.</p>then<p id="nb7">Print it.</p></li></ol><p id="nb9">After the list.</p>)",
     true},
    // A coloured or bordered item's box reaches round the blocks inside it; the marker hangs
    // outside that box.
    {"ColouredItemsHoldTheirBlocks",
     R"(<ul><li id="ci1" style="background:#fc0;border:2px solid red">Check the totals<ul><li id="ci2">Net amount</li>
     <li id="ci3">Tax amount</li></ul></li><li id="ci4">Export it</li></ul><ul><li id="ci5" style="background:#cf0;
     border:2px solid blue;padding:4px">lead<p id="ci6">para inside</p></li></ul><ol><li id="ci7" style="background:#0cf">
     Item<ol><li id="ci8">Sub</li></ol></li></ol><p id="ci9">After the lists.</p>)",
     true},
    {"QuotesAndPre",
     R"(<blockquote id="q1">A quoted remark from the manual that spans a little more than one line of text at this width of the page.</blockquote>
     <pre id="pre1">folvane --open invoice.xml
folvane --export pdf invoice.xml</pre><p id="after">After the code.</p>)",
     true},
    {"Rules", R"(<p id="a">Above the rule.</p><hr id="r1"><p id="b">Below the rule.</p>)", true},
    // The items of a flex row reach down to the foot of its line (the tallest item, or the
    // box's least height); one with a height of its own keeps it. A row with a height of its
    // own centres its items in that height; a wrapping row stretches its items to each line's
    // tallest, its lines one below the other as tall as they came out, gaps between. A line break makes an item as wide as its widest line;
    // a measured item narrower than 12 px keeps its width.
    {"FlexRowItemsStretch",
     R"(<div style="display:flex"><div id="fs1" style="background:#cde;width:60px">one two three</div><div id="fs2" style="background:#fdc">side</div></div>
     <div style="display:flex;min-height:50px"><div id="fs3" style="background:#cde">tall box</div><div id="fs4" style="background:#fdc;height:20px">own</div></div>
     <div style="display:flex;align-items:center;height:70px"><div id="fs6" style="background:#cde">centred</div><div id="fs7" style="background:#fdc;align-self:flex-end">low</div></div>
     <div style="display:flex"><div id="fb1" style="background:#cde">one<br>two three</div><div id="fb2" style="background:#fdc">side</div></div>
     <div style="display:flex"><div id="fn1" style="background:#cde">i</div><div id="fn2" style="background:#fdc">beside a narrow item</div></div>
     <div style="display:flex;flex-wrap:wrap;width:300px"><div id="fw1" style="width:140px;background:#cde">one two three four five six</div><div id="fw2" style="width:140px;background:#fdc">short</div></div>
     <div style="display:flex;flex-wrap:wrap;width:300px;gap:10px"><div id="fw3" style="width:140px;background:#cde">one two three four five six</div><div id="fw4" style="width:140px;background:#fdc">short</div><div id="fw5" style="width:140px;background:#cde">next line</div><div id="fw6" style="width:140px;background:#fdc">a<br>b<br>c</div></div>
     <p id="fs5">After the rows.</p>)",
     true},
    // A flex item is a formatting context: its paragraphs' margins stay inside it.
    {"FlexItemsKeepChildMargins",
     R"(<div style="display:flex;flex-wrap:wrap;background:#eee"><div id="fm1" style="width:300px;background:#cde"><p>Alpha beta</p><p>Gamma</p></div>
     <div id="fm2" style="width:300px;background:#dec"><p>Delta</p></div><div id="fm3" style="width:300px;background:#dec"><p>Epsilon</p></div></div>
     <p id="fm4">After the row.</p>)",
     true},
    // Paragraphs in a grid item: their margins meet between them, and stay inside the item.
    {"GridItemParagraphs",
     R"(<div style="display:grid;grid-template-columns:1fr 1fr;background:#eee"><div id="gm1" style="background:#cde"><h3 id="gm2">Title</h3><p id="gm3">Alpha beta</p><p id="gm4">Gamma</p></div>
     <div id="gm5" style="background:#dec"><p id="gm6">Delta</p></div></div><p id="gm7">After the grid.</p>)",
     true},
    {"InlineBlockKeepsChildMargins",
     R"(<div id="ib1" style="display:inline-block;width:300px;background:#cde"><p id="ib2">Alpha beta</p><p id="ib3">Gamma</p></div>
     <p id="ib4">After the box.</p>)",
     true},
    // A centred row's item of a set width wraps its text in that width; the row is as tall.
    {"FlexItemOfSetWidthWraps",
     R"(<div id="fz1" style="display:flex;align-items:center;background:#eee"><div id="fz2" style="width:200px;background:#cde">one two three four five six seven eight nine ten eleven twelve</div>
     <div id="fz3" style="width:100px;background:#dec">short</div></div><p id="fz4">After the row.</p>)",
     true},
    // Boxed items of a flex row draw their box once, padding inside; a column's items stand on
    // their measured heights.
    {"FlexItemBoxesAndColumns",
     R"(<style>.pd{padding:10px}.bx{border:2px solid #888;padding:10px}</style>
     <div id="fc1" style="display:flex;gap:10px"><div class="pd">Padded only</div><div class="bx">Boxed text</div><div class="bx"><p>Para</p></div></div>
     <div id="fc2" style="display:flex;flex-direction:column"><div id="fc3" class="pd">Padded only</div><div id="fc4" class="bx">Boxed text</div></div>
     <p id="fc5">After the rows.</p>)",
     true},
    // A figure's own margins; a quote's paragraph margins meet the quote's beside a left border.
    {"FigureAndQuote",
     R"(<style>blockquote{border-left:4px solid #ccc;margin:1em 0;padding:0 1em}.fg{margin:1em 2em}</style>
     <p id="fq1">Before.</p><blockquote id="fq2"><p>A quoted paragraph.</p></blockquote>
     <figure id="fq3"><div id="fq4" style="width:300px;height:40px;background:#acd"></div><figcaption id="fq5">Caption</figcaption></figure>
     <figure id="fq6" class="fg"><div id="fq7" style="width:200px;height:30px;background:#acd"></div></figure><p id="fq8">After.</p>)",
     true},
    // Rules through the flex box's ancestors reach its items in the flex table: the links keep
    // their padding and the bar its height.
    {"FlexMenuThroughAncestors",
     R"(<style>nav ul{list-style:none;margin:0;padding:0;display:flex;gap:16px;background:#333}nav a{color:#fff;display:block;padding:8px}</style>
     <nav><ul id="fa1"><li><a href="#">Home</a></li><li><a href="#">Docs</a></li><li><a href="#">About us</a></li></ul></nav><p id="fa2">After.</p>)",
     true},
    // A padded box that paints nothing, its text running into blocks: its bottom padding and
    // margin stand below its last block, not below its text.
    {"PaddedBoxTextThenBlocks",
     R"(<div style="padding:7px">Loose text<div id="pt2">A block</div></div><p id="pt3">After.</p>
     <div style="padding:7px;margin:10px 0">Important: text<div id="pt5" style="margin-top:14px">Code</div>more</div>
     <p id="pt6" style="margin-top:3px">After.</p>)",
     true},
    // A closed details element shows its summary alone, whatever the rules say of the rest.
    {"ClosedDetails",
     R"(<style>.x{display:block}</style><details><summary id="cd1">More</summary><p id="cd2" class="x">Hidden</p></details>
     <details open><summary id="cd3">Open</summary><p id="cd4" class="x">Shown</p></details><p id="cd5">After.</p>)",
     true},
    {"Buttons", R"(<p id="c">Before the button.</p><button id="btn1">Save</button><p id="d">After the button.</p>)", true},
    {"LinkButton",
     R"(<p id="lb0">Before the link button.</p><a id="lb1" href="#get" style="display:inline-block;background:#06c;color:#fff;padding:8px 16px">Download</a>
     <p id="lb2">After the link button.</p>)",
     true},
    {"Images",
     R"(<p id="im0">Picture:</p><img id="im1" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" style="display:block;width:200px;height:100px">
     <p id="im2">Caption below.</p>)",
     true},
    // Width and height attributes are hints under every rule and the style attribute, whichever
    // side of the picture those name, in a block of its own or inside a line.
    {"ImageSizeHintsUnderRules",
     R"(<style>.sz{width:120px;height:60px} .tall{height:30px} .wide{width:150px}</style>
     <img id="is1" class="sz" width="300" height="150" style="display:block" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">
     <img id="is2" width="300" height="150" style="display:block;width:80px;height:40px" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">
     <img id="is3" width="90" height="45" style="display:block" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">
     <img id="is4" class="tall" width="200" height="100" style="display:block" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">
     <img id="is5" class="wide" width="200" height="50" style="display:block" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">
     <p id="is6">Line <img class="sz" width="300" height="150" src="data:image/gif;base64,R0lGODlhAQABAAAAACw="> around</p>
     <p id="is7">Line <img width="40" height="90" style="height:20px" src="data:image/gif;base64,R0lGODlhAQABAAAAACw="> around</p>)",
     true},
    // A block image sized by its attributes is as wide as they say, not as its line.
    {"SizedBlockImage",
     R"(<p id="iz0">Picture:</p><img id="iz1" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="90" height="45"
     style="display:block"><p id="iz2">Caption below.</p>)",
     true},
    {"FlexShell",
     R"(<div id="fx" style="display:flex;gap:10px;background:#eee"><div id="fx1" style="width:100px;height:40px;background:#ccc"></div>
     <div id="fx2" style="width:150px;height:30px;background:#aaa"></div></div><p id="fx3">After the row.</p>)",
     true},
    // A flex row without a box of its own still sets its items beside one another.
    {"PlainFlexRow",
     R"(<div id="pf" style="display:flex"><div id="pf1" style="width:120px">A</div><div id="pf2">B beside A</div></div>
     <p id="pf3">After the row.</p>)",
     true},
    // Padded boxes one after another, folded into their blocks or nesting a table, painted or
    // not: their margins collapse with each other's and with the paragraphs' beside them.
    {"PaddedBoxesCollapseTheirMargins",
     R"(<p id="sm0">Before the boxes.</p><div style="margin:20px 0;padding:4px"><p id="sm1" style="margin:0">First padded box.</p></div>
     <div style="margin:20px 0 10px;padding:4px"><p id="sm2" style="margin:0">Second padded box.</p></div>
     <div id="sm3" style="margin:12px 0;padding:4px"><table><tr><td>cell</td></tr></table></div>
     <div id="sm4" style="margin:24px 0;padding:4px;border:1px solid #999;background:#eee"><table><tr><td>cell</td></tr></table></div>
     <p id="sm5">After the boxes.</p>)",
     true},
    // A padded, bordered topic after a grid field list, as the python pages have them.
    {"PaddedTopicAfterGrid",
     R"(<dl style="display:grid;margin:0 0 15px"><dt id="pg0">author</dt><dd style="margin:0">Someone</dd></dl>
     <aside style="clear:left;border:1px solid #ccc;padding:7px;margin:10px 0"><p id="pg1" style="margin:10px 0 0">Abstract</p>
     <p id="pg2" style="margin:10px 0 0">Text of the topic.</p></aside><p id="pg3">After the topic.</p>)",
     true},
    // The same with margins unequal, the topic's larger and then the grid's: the margins of the
    // grid and the topic collapse, the first paragraph's stays inside the padding.
    {"PaddedTopicAfterGridUnequalMargins",
     R"(<dl style="display:grid;margin:0 0 15px"><dt id="pu0">author</dt><dd style="margin:0">Someone</dd></dl>
     <aside style="border:1px solid #ccc;padding:7px;margin:20px 0"><p id="pu1" style="margin:10px 0 0">Abstract</p></aside>
     <dl style="display:grid;margin:0 0 30px"><dt id="pu2">editor</dt><dd style="margin:0">Someone else</dd></dl>
     <aside style="border:1px solid #ccc;padding:7px;margin:10px 0"><p id="pu3" style="margin:5px 0 0">Abstract</p>
     <p id="pu4" style="margin:10px 0 0">Text of the topic.</p></aside><p id="pu5">After the topic.</p>)",
     true},
    // Widths in percent, of a paragraph, of columns inside columns, and of a painted box in a
    // column: each a share of the width around it, taken once.
    {"PercentWidthsTakenOnce",
     R"(<p id="pw0" style="max-width:50%">A paragraph bounded to half the width, long enough to wrap onto a second line of text here.</p>
     <div style="max-width:80%"><div style="max-width:50%"><p id="pw1">An unpainted column nested twice in percent widths, long
     enough to wrap here and there.</p></div></div>
     <div style="max-width:80%"><div id="pw2" style="max-width:50%;box-sizing:border-box;background:#eee;padding:4px"><p style="margin:0">
     A painted box nested in a percent column, with text that wraps onto more lines.</p></div></div><p id="pw3">After the columns.</p>)",
     true},
    // A picture alone on its line stands on the baseline: the strut's descent stays below it,
    // and a small one sits as low as the text's baseline.
    {"ImageAloneOnItsLine",
     R"(<div><img id="ia1" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" style="width:200px;height:100px"></div>
     <p id="ia2">Below the picture.</p><p><img id="ia3" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" style="width:10px;height:10px"></p>
     <p id="ia4" style="margin:0">Below the small one.</p>)",
     true},
    // A grid item without a height of its own is as tall as its row, its background with it.
    {"GridItemsStretchToTheirRows",
     R"(<dl style="display:grid;grid-template-columns:fit-content(30%) auto;margin:0"><dt id="gs1" style="background:#ede">Parameters:</dt>
     <dd style="margin:0"><p style="margin:0">one</p><p style="margin:0">two</p><p style="margin:0">three</p></dd></dl><p id="gs2">After the list.</p>)",
     true},
    // A cell's paragraph holding smaller code alone keeps the paragraph's line height.
    {"CodeAloneInCellParagraph",
     R"(<table><tr><td><p style="margin:0;line-height:1.4"><code style="font-size:12px">'mozilla'</code></p></td></tr>
     <tr><td><p style="margin:0;line-height:1.4"><code style="font-size:12px">'firefox'</code></p></td></tr></table><p id="cs1">After the table.</p>)",
     true},
    {"FloatAfterParagraph",
     R"(<p id="t0">Introduction.</p><div id="f0" style="float:left;width:120px;height:80px;background:#eef"></div>
     <p id="t1" style="margin-top:0">Text flows around the floated box on its right side, line after line, until the box ends
     and the lines take the full width of the page again. More words follow so that the paragraph reaches below the float.</p>
     <p id="t3">Another paragraph.</p>)",
     true},
    {"FloatFirst",
     R"(<div id="f1" style="float:left;width:120px;height:80px;background:#eef"></div><p id="t2">Text beside a float that
     opens the page.</p>)",
     true},
    // A float opening a box or the page before any block of the flow stands where the margins
    // above collapse with the next block's, and the box's top follows that block; the text
    // after it keeps the page's margin.
    {"FloatOpeningBoxes",
     R"(<div id="fo1" style="background:#eee"><div id="fo2" style="float:left;width:100px;height:50px;background:#ccf"></div>
     <p id="fo3">Text beside the float.</p></div><div id="fo4" style="background:#eee"><div id="fo5" style="float:right;width:100px;
     height:30px;background:#ccf"></div><h2 id="fo6">A heading beside</h2></div><p id="fo7" style="clear:both">After.</p>)",
     true},
    {"FloatOpeningThePage",
     R"(<div id="fp1" style="float:left;width:200px;height:60px;background:#fcc">Inside.</div><p id="fp2" style="margin:0">Beside
     the float.</p><p id="fp3" style="clear:both;margin:0">Below.</p>)",
     true},
    // A float of a set height holding paragraphs is that tall, its paragraphs inside it.
    {"FloatOfSetHeightHoldingParagraphs",
     R"(<p id="fh0">Before.</p><div id="fh1" style="float:left;width:200px;height:60px;background:#fcc"><p id="fh2" style="margin:0">Inside.</p>
     </div><p id="fh3" style="margin:0">Beside the float.</p><p id="fh4" style="clear:both;margin:0">Below.</p>)",
     true},
    // A clipping block is a formatting context of its own: it narrows to the room beside a float
    // (its margin may lie over the float), neither under it nor below it.
    {"ClippedBlocksBesideFloats",
     R"(<div id="cb1" style="float:left;width:150px;height:80px;background:#cfc"></div><div id="cb2" style="overflow:hidden;
     background:#eee">A block that starts a new formatting context beside the float, narrowed to the room beside it, even when
     its text is long enough to wrap onto more lines of the page.</div><div id="cb3" style="overflow:hidden;margin-left:20px;
     background:#ddd">With a left margin.</div><p id="cb4" style="clear:both">Between.</p><div id="cb5" style="float:right;width:150px;
     height:40px;background:#cfc"></div><div id="cb6" style="overflow:hidden;background:#eee;padding:4px">Beside a right float.</div>
     <p id="cb7" style="clear:both">After.</p>)",
     true},
    // The same in boxes whose padding or rule above holds the margins: the float stands at the
    // content's top, its own margin below that.
    {"FloatsOpeningChromedBoxes",
     R"(<div id="ta1" style="padding:6px;background:#eee"><div id="ta2" style="float:left;width:100px;height:40px;background:#ccf"></div>
     <p id="ta3">Beside in a padded box.</p></div><div id="ta4" style="border-top:2px solid #999"><div id="ta5" style="float:right;width:80px;
     height:30px;margin-top:10px;background:#ccf"></div><p id="ta6">Under a rule, beside a float with a margin.</p></div><p id="ta7" style="clear:both">After.</p>)",
     true},
    // Two floats opening a box whose first paragraph sits in a box of its own, and a clipping
    // box of a set width beside them: the second float stands beside the first, 60 px wide.
    {"FloatsOpeningANestedFlow",
     R"(<div id="tb1" style="background:#eee"><div id="tb2" style="float:left;width:100px;height:40px;background:#ccf"></div><div id="tb9"
     style="float:left;width:60px;height:20px;background:#fcc"></div><div><p id="tb3" style="margin-top:30px">Nested paragraph.</p></div></div>
     <div id="tb4" style="overflow:hidden;width:300px;background:#ddd">Clip of a set width.</div><p id="tb5">After.</p>)",
     true},
    // A clipping box of paragraphs with a margin of its own beside a float, and a clipping list:
    // its margin meets the paragraph's before it and its paragraphs narrow with it.
    {"ClippedBoxOfParagraphsBesideAFloat",
     R"(<p id="tc0">Lead.</p><div id="tc1" style="float:left;width:120px;height:90px;background:#cfc"></div><div id="tc2" style="overflow:hidden;
     background:#eee;margin-top:30px"><p id="tc3">Inside a clip.</p><p id="tc4">Second.</p></div><ul id="tc5" style="overflow:hidden"><li id="tc6">Item</li></ul>
     <p id="tc7" style="clear:left">After.</p>)",
     true},
    // A footnote's label: an inline element floated, as wide as its text, beside its note.
    {"FloatedInlineLabel",
     R"(<p id="fl0">Notes.</p><div><span id="fl1" style="float:left;padding-right:8px">[1]</span><p id="fl2"
     style="margin:0 0 0 32px">A note beside its label.</p></div><p id="fl3">After.</p>)",
     true},
    // Floats opening list items stand at the item's first line, inside its content edge, the
    // marker hanging before that edge (or before the first block after them); a float of text
    // beside an earlier item's picture.
    {"FloatsOpeningListItems",
     R"(<p id="fi0">Before the list.</p><ul><li id="fi1"><img id="fi2" style="float:left;width:40px;height:30px"
     src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">Text beside the picture in the item.</li><li id="fi3"><span id="fi4"
     style="float:right">right</span>Text with a right float.</li><li id="fi5">Plain item</li></ul><ol><li id="fi6"><div id="fi7"
     style="float:right;width:60px;height:50px;background:#cde;margin-left:6px"></div>A numbered item whose text runs long enough
     to wrap beside the floated box on the right of the item, line after line, until the box ends.</li><li id="fi8"><span id="fi9"
     style="float:left;padding-right:8px;font-weight:bold">Note</span>Second item.</li></ol><ul><li id="fj1">Outer<ul><li id="fj2">
     <img id="fj3" style="float:left;width:20px;height:20px;margin-right:4px" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">Nested
     item with a picture.</li></ul></li></ul><ul><li><img id="fk1" style="float:left;width:40px;height:30px"
     src="data:image/gif;base64,R0lGODlhAQABAAAAACw="><p id="fk2" style="margin:0">A paragraph beside the picture.</p></li>
     <li id="fk3">Next</li></ul><p id="fj9" style="clear:both">After the lists.</p>)",
     true},
    // Floats met inside a paragraph, on its first line or a later one: each stands at the top of
    // the line it is met on when it fits beside the text already there, else below that line,
    // and the paragraph flows around it as one.
    {"FloatsMetInsideParagraphs",
     R"(<p id="mp1">Some words before the picture <img id="mp2" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" style="float:right"
     width="80" height="60"> and more words that wrap around it, line after line, long enough to pass below the picture on the right
     side of the page, so that it flows round the float and then takes the full width again once the picture ends. More words.</p>
     <p id="mp3">A long paragraph whose words run on for several lines before the picture is met, so that the picture stands on a later
     line of the paragraph and not on its first one; the words go on and on until here <img id="mp4" style="float:left;margin-right:6px"
     src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="60" height="50"> and then more words that wrap around the picture, line
     after line, long enough to pass below it.</p><p id="mp5">Words before a left picture <img id="mp6" align="left"
     src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="50" height="40"> and words after it that go on to wrap around the picture
     for a line or two more, long enough to pass below the picture at its bottom edge.</p><p id="mp7">Words on the first line that fill
     it almost entirely, so that a wide picture met at its end does not fit beside them: <img id="mp8" style="float:right" width="300"
     height="20" src="data:image/gif;base64,R0lGODlhAQABAAAAACw="> after the float the text goes on beside it for some more words.</p>)",
     true},
    // Floats of text met after a paragraph's text still split it, so that the blocks keep the
    // reading order: they stand a line low.
    {"TextFloatsMetInsideParagraphs",
     R"(<p id="mt1">Text then <span id="mt2" style="float:left;padding-right:8px">[2]</span>a floated label in the middle of the
     line.</p><ul><li id="mt3">Nested item text <span id="mt4" style="float:right">R</span> more.</li></ul>)",
     false},
    // A float opening a text block with side margins or paddings stands inside its content edge,
    // and so does the block's text.
    {"FloatsOpeningInsetTextBlocks",
     R"(<div id="ib1" style="margin-left:40px"><span id="ib2" style="float:left">[1]</span>Text of the note beside its label.</div>
     <div id="ib3" style="margin-right:50px;padding:0 10px"><span id="ib4" style="float:right;font-weight:bold">Note</span>A box with a
     right margin and side paddings opened by a floated label on the right.</div><blockquote id="ib5"><img id="ib6" align="right"
     src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="40" height="40">A quoted paragraph opened by a picture aligned right.</blockquote>
     <p id="ib7" style="clear:both">After.</p>)",
     true},
    // The same inside list items, nested ones and a paragraph that clears: a float of text
    // stands within the item's or paragraph's sides and the page's, and a paragraph's
    // clearance moves it down with the paragraph instead of parting it from its own floats.
    {"FloatsInsideItemsAndClearedParagraphs",
     R"(<ul><li id="ml1">Item text then <img id="ml2" style="float:right" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="30"
     height="30"> more item text.</li><li id="ml3">Second<ul><li id="ml4">Nested item text <img id="ml5" style="float:right" width="20"
     height="20" src="data:image/gif;base64,R0lGODlhAQABAAAAACw="> more.</li><li id="ml6"><span id="ml7" style="float:left">L</span>Nested
     item opened by a float.</li></ul></li></ul>
     <p id="ml8" style="clear:both">Para <a href="#">link <img id="ml9" style="float:left" src="data:image/gif;base64,R0lGODlhAQABAAAAACw="
     width="30" height="30"> in link</a> after.</p><p id="mla" style="margin:0 20px"><span id="mlb" style="float:right">R</span>A
     paragraph of side margins.</p><p id="mlc" style="clear:both">Two pictures in one paragraph: first <img id="mld" style="float:right"
     src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="60" height="40"> then words that run on long enough to reach the second line
     of the paragraph, where the second <img id="mle" style="float:left" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="50"
     height="30"> picture is met and the words flow on around both of them until they pass below the two pictures.</p>)",
     true},
    {"FloatRightAndClear",
     R"(<p id="t4">Lead.</p><div id="f2" style="float:right;width:150px;height:60px;background:#fee"></div>
     <p id="t5" style="margin-top:0">Short text beside a right float.</p><p id="cl" style="clear:both">Cleared paragraph below
     the float.</p>)",
     true},
    {"RelativeAndAbsolute",
     R"(<p id="r0">First paragraph.</p><p id="rel" style="position:relative;left:20px;top:10px">Moved paragraph.</p>
     <p id="r2">Next paragraph.</p><div id="abs" style="position:absolute;left:300px;top:40px;width:120px;height:50px;background:#cfc"></div>)",
     true},
    {"Transforms",
     R"x(<div id="tr1" style="width:200px;height:40px;background:#ccf;transform:translate(30px,10px)"></div>
     <div id="tr2" style="width:100px;height:60px;margin-top:30px;background:#fcc;transform:scale(1.5)"></div>
     <div id="tr3" style="width:120px;height:30px;margin-top:40px;background:#cfc;transform:rotate(45deg)"></div>)x",
     true},
    {"Backgrounds",
     R"(<div id="bg1" style="background:#ffd;height:40px"></div><p id="bg2" style="background:#eee;padding:6px 10px">Shaded
     paragraph with padding.</p><div id="bg3" style="background:linear-gradient(#fff,#ccc);height:20px;margin:10px 40px"></div>)",
     true},
    {"BorderedBox", R"(<div id="bx1" style="border:3px solid #333;padding:10px;background:#ffd;height:40px"></div>)", true},
    {"BorderedParagraph", R"(<p id="bp" style="border:2px dashed red;padding:6px;background:#eee">Bordered paragraph.</p>)", true},
    {"BorderSides", R"(<div id="bx2" style="border-top:4px solid blue;border-bottom:1px solid blue;height:20px;margin:10px 40px"></div>)",
     true},
    // Boxes of nested paragraphs ruled on some sides only: each side insets by its own border.
    {"OneSidedBorders", kOneSidedBorders, true},
    {"Scripts",
     "<p id=\"s1\">Latin, \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac, \u0420\u0443\u0441\u0441\u043a\u0438\u0439 in one line.</p>"
     "<p id=\"s2\" dir=\"rtl\">\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05d6\u05d4\u05d5 \u05de\u05e9\u05e4\u05d8.</p>"
     "<p id=\"s3\">\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 and Latin.</p>"
     "<p id=\"s4\">\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\u3068 English words.</p>",
     true},
    {"HelpPage",
     R"(<h1 id="hp1">Exporting invoices</h1><p id="hp2">An invoice can be exported as PDF, as XRechnung or as ZUGFeRD.</p>
     <h2 id="hp3">Steps</h2><ol id="hp4"><li id="hp5">Open the invoice.</li><li id="hp6">Choose <i>Export</i>.</li></ol>
     <blockquote id="hp7">Note: the export keeps the original file.</blockquote><p id="hp9">See also the chapter on
     printing.</p><hr id="hp8">)",
     true},
    {"WideBox",
     R"(<div id="wb" style="width:1200px;height:30px;background:#ddd"></div><p id="wp">After a box wider than the page.</p>)",
     true},
    {"InlineMarkup",
     R"(<h2 id="im1">A second-level heading long enough to wrap onto a second line at this page width, as long titles do</h2>
     <p id="im2">Text with <code>inline code</code>, <a href="#x">a link</a>, <b>bold</b> and <i>italic</i> words, <small>small
     print</small> and <sup>raised</sup> text that runs over several lines of the page so that the line breaks matter here
     as well as the heights of the lines that hold them.</p><blockquote id="im3"><p id="im4">A quoted paragraph.</p>
     <p id="im5">And a second one.</p></blockquote><p id="im6">After the quote.</p>)",
     true},
    {"RuleBoxes",
     R"(<p id="ra">Above the rules.</p><hr id="rd" style="border:0;height:1px;background:#ccc"><p id="rc">Between them.</p>
     <hr id="rb"><p id="re">Below them.</p>)",
     true},
    {"ListMargins",
     R"(<p id="la" style="margin:0">Above.</p><ul style="margin:30px 0"><li id="lb">One</li><li id="lc"><p id="ld" style="margin:0">Two</p></li></ul>
     <p id="le" style="margin:0">Below the list.</p><div style="position:absolute;left:400px;top:0;width:200px"><ul style="margin:50px 0">
     <li>Aside</li></ul></div><p id="lf" style="margin:0">Last.</p>)",
     true},
    // A list closing a bordered or padded box's content keeps its bottom margin inside the box;
    // a box with colour only lets it collapse through.
    {"ListClosingABox",
     R"(<div id="lx1" style="border:2px solid red">Totals:<ul><li id="lx2">Net</li></ul></div>
     <div id="lx3" style="padding:6px;background:#eee">Taxes:<ol><li id="lx4">VAT</li><li id="lx5">Duty</li></ol></div>
     <div id="lx6" style="background:#def">Notes:<ul><li id="lx7">None</li></ul></div><p id="lx8">After the boxes.</p>)",
     true},
    // A flex item of basis 0 that does not grow is as wide as its sides (a menu's empty switcher).
    {"FlexBasisZeroBox",
     R"(<nav style="display:flex;align-items:center;height:40px;padding:0 16px 0 45px;box-sizing:border-box">
     <a id="fz1" href="#" style="margin-right:11px;display:flex;flex:0 0 auto;width:20px;height:20px;background:#36c"></a>
     <div id="fz2" style="flex:0 1 0;margin-right:16px;padding-left:5px;padding-right:7px;border:1px solid #a8a8a8;height:30px;box-sizing:border-box"></div>
     <div id="fz3" style="flex:0 0 80px;padding:0 4px;border:1px solid #333;height:30px">Eighty</div></nav><p id="fz4">After the bar.</p>)",
     true},
    // A percentage width sizes the content box: padding and border stand outside it.
    {"PercentWidthsWithPadding",
     R"(<div id="pw1" style="width:100%;padding:8px;text-align:center">Centred in a box wider than its parent</div>
     <div id="pw2" style="width:50%;padding:8px;border:2px solid red">Half and padded</div>
     <div id="pw3" style="width:50%;padding:8px;border:2px solid red;box-sizing:border-box">Half, border box</div>
     <div id="pw4" style="width:50%;padding:5%">Padded by percentages</div><p id="pw5">After the boxes.</p>)",
     true},
    {"ClearedEmptyBlocks",
     R"(<p id="ca">Before.</p><div style="clear:both"></div><div style="clear:left"></div><p id="cb">After the cleared blocks.</p>
     <div id="cf" style="float:left;width:100px;height:60px;background:#eef"></div><p id="cc" style="margin:0">Beside.</p>
     <div style="clear:both"></div><p id="cd" style="margin-top:0">Below the float.</p>)",
     true},
    {"BoxedSiblings",
     R"(<p id="sa">Above.</p><p id="sb" style="border:1px solid #ccc;padding:7px;margin:10px 0;background:#eee">A bordered paragraph
     between two plain ones.</p><p id="sc">Below.</p><pre id="sd" style="border:1px solid #ac9;padding:5px;margin:0">code line</pre>
     <p id="se">After the code.</p>)",
     true},
    {"AlignedPicturesAndRules",
     R"(<h2 id="ap0">Pictures</h2><p id="ap1"><img id="ap2" align="left" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="96" height="64">Text beside
     a picture its align attribute floats to the left.</p><p id="ap3" style="clear:both"><img id="ap4" align="right"
     src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="48" height="32">Text beside a picture on the right.</p>)",
     true},
    {"NegativeMargins",
     R"(<p id="ng1" style="margin:0 0 20px">Above.</p><p id="ng2" style="margin-top:-8px">Pulled up by a negative margin.</p>
     <div style="height:20px;background:#eee"></div><div id="ng3" style="margin-top:-10px">Over the box.</div>
     <p id="ng4" style="margin:0 0 -20px">One.</p><p id="ng5" style="margin-top:-5px">Two, over one.</p>)",
     true},
    {"FieldGridAndNote",
     R"(<dl id="fg" style="display:grid;grid-template-columns:fit-content(30%) auto;margin:0 0 15px">
     <dt id="fg1" style="font-weight:bold;padding:0 5px 0 8px">Author:</dt><dd id="fg2" style="margin:0;padding-left:8px">
     <p id="fg3" style="margin:0">Somebody</p></dd></dl><div id="fn" style="clear:left;background:#eee;border:1px solid #ccc;
     padding:7px;margin:10px 0"><p style="display:inline;font-weight:bold">Note</p> <p style="display:inline">The title runs in.</p>
     <p id="fn1">A second paragraph inside the note.</p></div><p id="fn2">After the note.</p>)",
     true},
    // Rows of a field list in the font's normal line height, as the python pages set them: each
    // row as tall as its text, the next row and the block after the list without a gap.
    {"FieldGridNormalLines",
     R"(<dl style="display:grid;grid-template-columns:fit-content(30%) auto;margin:0 0 15px;line-height:normal">
     <dt id="fl1" style="padding:0 5px 0 8px">Authors:</dt><dd style="margin:0;padding-left:8px"><p id="fl2" style="margin:0">Some
     Body, Someone Else</p></dd><dt id="fl3" style="padding:0 5px 0 8px">Email:</dt><dd id="fl4" style="margin:0;padding-left:8px">
     someone@example.org</dd></dl><p id="fl5" style="margin:0">After the list.</p>)",
     true},
    {"NoteClosingADefinition",
     R"(<dl style="margin:0 0 15px"><dt id="nd1">first()</dt><dd style="margin:3px 0 0 30px"><p style="margin:0 0 14px">What it does.</p>
     <div id="nd2" style="padding:7px;border:1px solid #ccc;background:#eee;margin:10px 0 0"><p style="display:inline;font-weight:bold">Note</p>
     <p style="display:inline">The title runs in.</p><div style="margin:14px 0 0"><pre id="nd3" style="margin:0 0 5px;padding:5px;border:1px solid #ac9">code</pre></div></div></dd></dl>
     <dl><dt id="nd4">second()</dt><dd id="nd5">The next entry.</dd></dl>)",
     true},
    // Bars of a set height laid out as flex rows: a border-box height holds the padding and the
    // border (a rule below only takes its own side), a content-box one adds them.
    {"SetHeightFlexBars",
     R"(<div id="fb1" style="display:flex;align-items:center;box-sizing:border-box;height:44px;padding:6px;border:1px solid #ccc;gap:8px">
     <span style="width:24px;height:24px;background:#3776ab"></span><div style="flex:1;height:30px;border:1px solid #999"></div></div>
     <p id="fb2">After the first bar.</p><div id="fb3" style="display:flex;align-items:center;box-sizing:border-box;height:40px;
     padding:0 16px 0 45px;border-bottom:1px solid #ddd"><div style="flex:0 1 0;margin-right:16px;border:1px solid #a8a8a8;height:30px;
     padding:0 7px 0 5px;box-sizing:border-box"></div><div style="flex:1 1 auto;height:30px;border:1px solid #a9a9a9;box-sizing:border-box">
     </div></div><p id="fb4">After the second bar.</p><div id="fb5" style="display:flex;align-items:center;height:44px;padding:6px;
     border:1px solid #ccc;gap:8px"><span style="width:24px;height:24px;background:#3776ab"></span><div style="flex:1;height:30px;
     border:1px solid #999"></div></div><p id="fb6">After the third bar.</p>)",
     true},
    // A floated sidebar holding a picture and a code block beside the text that runs around it.
    {"SidebarWithPictureAndCode",
     R"(<p id="sw0">Before the sidebar.</p><aside id="sw1" style="float:right;clear:right;width:40%;margin:0 0 0.5em 1em;
     padding:7px;border:1px solid #ddb;background:#ffe"><p style="margin:0 0 8px;font-weight:bold">A sidebar</p><p>Its text
     wraps in its own narrow column beside the page.</p><img alt="" src="missing.png" width="120" height="60"
     style="display:block;margin:0 auto"><div><pre style="margin:8px 0 0">for x in range(3):
    print(x)</pre></div></aside><p id="sw2">Beside the sidebar, a paragraph long enough to wrap around it on several lines
     of text in the space the sidebar leaves, and then some more words so that it runs on.</p><p id="sw3">After.</p>)",
     true},
    // Pictures alone between blocks take the sides of the boxes round them, as the blocks do.
    {"PicturesBetweenBlocks",
     R"(<p id="pb0">Before.</p><blockquote><img id="pb1" alt="" src="missing.png" width="200" height="100"></blockquote>
     <p id="pb2">After the quote.</p><div style="margin-left:40px"><p id="pb3">Text</p><img id="pb4" alt="" src="missing.png"
     width="200" height="100"></div><p id="pb5">After the box.</p><figure style="margin:0.5em auto;padding:0.5em"><img id="pb6"
     alt="" src="missing.png" width="300" height="60" style="max-width:100%"></figure><p id="pb7">After the figure.</p>)",
     true},
    // A field list laid out as a grid: the term column as wide as its term, the items' paragraphs
    // measured without their hanging markers and their margins collapsed between the items.
    {"FieldListGrid",
     R"(<dl id="fg0" style="display:grid;grid-template-columns:fit-content(30%) auto;margin:0"><dt id="fg1"
     style="font-weight:bold;padding:0 5px 0 0.5em">Parameters:</dt><dd id="fg2" style="padding-left:0.5em;margin:0"><ul
     style="margin:0;padding-left:1em"><li><p id="fg3" style="margin:0 0 10px">The source file name, normally the base name of
     the log that the handler writes to as it runs.</p></li><li><p id="fg4" style="margin:10px 0">The second item.</p></li></ul>
     </dd></dl><p id="fg5">After the list.</p>)",
     true},
    // A box at least as wide as its page, inside the page's side margins.
    {"MinWidthPercentInsideMargins",
     R"(<div style="margin:0 12px"><div id="mw0" style="min-width:100%;background:#eef"><p id="mw1">Text above the picture.</p>
     <img alt="" src="missing.png" width="100" height="50"><p>Text below it.</p></div></div><p id="mw2">After.</p>)",
     true},
    // Growing items share what their bases and paddings leave; a share below an item's longest
    // word gives way to the word, and the others share the rest.
    {"FlexGrowAfterPadding",
     R"(<div style="display:flex;width:600px"><div id="gp0" style="flex:1;padding:0 40px;background:#fcc">A</div><div
     id="gp1" style="flex:2;padding:0 5px;background:#ccf">B</div></div><div style="display:flex;width:200px"><div id="gp2"
     style="flex:1;padding:0 4px">Supercalifragilistic</div><div id="gp3" style="flex:1">B</div><div id="gp4"
     style="flex:2;padding-left:30px">C</div></div><p id="gp5">After.</p>)",
     true},
    {"NarrowColumn",
     R"(<div id="nc" style="width:300px;background:#f4f4f4"><p id="nc1">A narrow column of text that wraps many times inside its
     three hundred pixel box.</p><p id="nc2" style="text-align:right">Right aligned.</p></div>)",
     true},
};

const char* const kRuleStep = "a rule is a zero-height line 8 px below its top and the flow goes on 14 px below its top, "
                              "its margins adding to the neighbours'";
const char* const kTextBorder = "a text block's fixed height is its whole box, its paddings and border inside";

const TIntended kIntended[] = {
    {"Rules", "r1", kRuleStep},
    {"Rules", "b", kRuleStep},
    {"HelpPage", "hp8", kRuleStep},
    {"RuleBoxes", "rb", kRuleStep},
    {"RuleBoxes", "re", kRuleStep},
    {"BorderedBox", "bx1", kTextBorder},
    {"BorderSides", "bx2", kTextBorder},
};

const char* IntendedReason(const char* APage, const QString& AId)
{
  for (const TIntended& I : kIntended)
    if (qstrcmp(I.Page, APage) == 0 && AId == QLatin1String(I.Id)) return I.Reason;
  return nullptr;
}

QString Document(const QString& ABody)
{
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">") + QString::fromLatin1(kStyle) +
         QStringLiteral("</head><body>") + ABody + QStringLiteral("</body></html>");
}

struct TBox {
  double X = 0, Y = 0, W = 0, H = 0;
};

double Distance(const TBox& A, const TBox& B)
{
  return std::max({std::fabs(A.X - B.X), std::fabs(A.Y - B.Y), std::fabs(A.W - B.W), std::fabs(A.H - B.H)});
}

// Our rectangles by id: the union of the (transformed) rects of the items of each id, with the
// bounds their elements reach to.
QHash<QString, TBox> OurBoxes(const QString& AHtml, float AWidth, QSet<QString>* ABlockIds = nullptr)
{
  QList<QString> Ids;
  const THtmlPaintScene Scene = BuildHtmlPaintScene(AHtml, AWidth, &Ids);
  // A form control's own item stands for its element, not the line block around it.
  QSet<QString> Controls;
  for (const THtmlPaintItem& I : Scene.Items)
    if (I.FormControlKind != hfckNone && I.SourceBlockIndex >= 0 && I.SourceBlockIndex < Ids.size())
      Controls.insert(Ids[I.SourceBlockIndex]);
  QHash<QString, QRectF> Union;
  for (const THtmlPaintItem& I : Scene.Items) {
    if (I.SourceBlockIndex < 0 || I.SourceBlockIndex >= Ids.size()) continue;
    const QString& Id = Ids[I.SourceBlockIndex];
    if (Id.isEmpty() || (Controls.contains(Id) && I.FormControlKind == hfckNone)) continue;
    QRectF R = I.ElementBounds.isNull() ? I.Rect : I.Rect.united(I.ElementBounds);
    if (I.HasTransform) R = MatrixRectBounds(R, BuildItemTransformMatrix(R, I));
    Union[Id] = Union.contains(Id) ? Union[Id].united(R) : R;
  }
  if (ABlockIds)
    for (const QString& Id : Ids)
      if (!Id.isEmpty()) ABlockIds->insert(Id);
  QHash<QString, TBox> Out;
  for (auto It = Union.cbegin(); It != Union.cend(); ++It)
    Out.insert(It.key(), TBox{It->left(), It->top(), It->width(), It->height()});
  return Out;
}

// Chromium's boxes of every id'd element of each document, one browser per batch: the
// documents load as sandboxed srcdoc frames 800 px wide (no scripts run in them).
std::vector<QHash<QString, TBox>> ChromiumBoxes(const std::vector<QString>& ADocs, int ASlot)
{
  QString Html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body style=\"margin:0\">");
  for (const QString& D : ADocs)
    Html += QStringLiteral("<iframe sandbox=\"allow-same-origin\" style=\"display:block;border:0;width:800px;height:600px\" "
                           "srcdoc=\"%1\"></iframe>")
                .arg(D.toHtmlEscaped());
  Html += QStringLiteral(
      "<script>window.onload = () => { const out = [];"
      " for (const f of document.querySelectorAll('iframe')) { const d = f.contentDocument; const m = {};"
      "  if (d && d.body) for (const e of d.querySelectorAll('body [id]')) { const r = e.getBoundingClientRect();"
      "   m[e.id] = [r.left, r.top, r.width, r.height];"
      // A positioned pseudo-element's box, from its used offsets and size in its element.
      "   for (const p of ['::before', '::after']) { const s = d.defaultView.getComputedStyle(e, p);"
      "    if (s.content !== 'none' && s.content !== 'normal' && s.position === 'absolute')"
      "     m[e.id + p] = [r.left + parseFloat(s.left), r.top + parseFloat(s.top), parseFloat(s.width), parseFloat(s.height)]; } }"
      "  out.push(m); }"
      " const pre = document.createElement('pre'); pre.id = 'fvout'; pre.textContent = JSON.stringify(out);"
      " document.body.appendChild(pre); };</script></body></html>");
  const QString Dir = FvTestTempDir();
  const QString File = Dir + QStringLiteral("/scene-geometry-%1.html").arg(ASlot);
  FvTestWriteFile(File, Html.toUtf8());
  const TFvToolResult R = FvTestRunTool(
      QStringLiteral("chromium"),
      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
       QStringLiteral("--hide-scrollbars"),
       QStringLiteral("--user-data-dir=") + Dir + QStringLiteral("/chromium-profile-geometry-%1").arg(ASlot),
       QStringLiteral("--virtual-time-budget=60000"), QStringLiteral("--dump-dom"), QUrl::fromLocalFile(File).toString()},
      {}, 600000);
  const QString Dom = QString::fromUtf8(R.Stdout);
  const qsizetype Open = Dom.indexOf(QLatin1String("<pre id=\"fvout\">"));
  const qsizetype Close = Dom.indexOf(QLatin1String("</pre>"), Open);
  std::vector<QHash<QString, TBox>> Out;
  if (Open < 0 || Close < 0) return Out;
  QString Json = Dom.mid(Open + 16, Close - Open - 16);
  Json.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"))
      .replace(QLatin1String("&amp;"), QLatin1String("&"));
  for (const QJsonValue V : QJsonDocument::fromJson(Json.toUtf8()).array()) {
    QHash<QString, TBox> M;
    const QJsonObject O = V.toObject();
    for (auto It = O.begin(); It != O.end(); ++It) {
      const QJsonArray A = It.value().toArray();
      M.insert(It.key(), TBox{A[0].toDouble(), A[1].toDouble(), A[2].toDouble(), A[3].toDouble()});
    }
    Out.push_back(M);
  }
  return Out;
}

QString BoxText(const TBox& B) { return QStringLiteral("%1,%2 %3x%4").arg(B.X, 0, 'f', 1).arg(B.Y, 0, 'f', 1).arg(B.W, 0, 'f', 1).arg(B.H, 0, 'f', 1); }

TEST(SceneGeometryOracle, HelpLikePagesWithinTwoPixelsOfChromium)
{
  FV_REQUIRE_TOOL("chromium");
  // Text measured in its fonts, as the viewer and fvhtml measure it.
  const TSceneProgramTextServices Services;
  std::vector<QString> Docs;
  for (const TGeoPage& P : kPages) Docs.push_back(Document(QString::fromUtf8(P.Body)));
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes(Docs, 0);
  ASSERT_EQ(Theirs.size(), Docs.size()) << "chromium gave no answer";
  int Total = 0, Within = 0, Listed = 0, ListedWithin = 0;
  for (size_t P = 0; P < Docs.size(); ++P) {
    const TGeoPage& Page = kPages[P];
    QSet<QString> BlockIds;
    const QHash<QString, TBox> Ours = OurBoxes(Docs[P], 800, &BlockIds);
    for (auto It = Ours.cbegin(); It != Ours.cend(); ++It) {
      ASSERT_TRUE(Theirs[P].contains(It.key())) << Page.Name << " #" << It.key().toStdString();
      const TBox C = Theirs[P].value(It.key());
      const double D = Distance(*It, C);
      const char* Reason = IntendedReason(Page.Name, It.key());
      ++Total;
      Within += D <= 2;
      if (Reason) {
        if (D > 2)
          std::printf("intended difference on %s #%s (%s): chromium %s, ours %s, %.1f px\n", Page.Name,
                      qPrintable(It.key()), Reason, qPrintable(BoxText(C)), qPrintable(BoxText(*It)), D);
        continue;
      }
      if (Page.Fixed) {
        ++Listed;
        ListedWithin += D <= 2;
        EXPECT_LE(D, 2) << Page.Name << " #" << It.key().toStdString() << ": chromium " << BoxText(C).toStdString()
                        << ", ours " << BoxText(*It).toStdString();
      } else if (D > 2) {
        std::printf("  %s #%s: chromium %s, ours %s, %.1f px\n", Page.Name, qPrintable(It.key()), qPrintable(BoxText(C)),
                    qPrintable(BoxText(*It)), D);
      }
    }
    // Every block built from an id'd element has an item.
    for (const QString& Id : BlockIds) EXPECT_TRUE(Ours.contains(Id)) << Page.Name << ": no item for #" << Id.toStdString();
  }
  std::printf("scene geometry against chromium: %d of %d id'd items within 2 px (%.1f %%); fixed list %d of %d\n", Within,
              Total, Total ? 100.0 * Within / Total : 0.0, ListedWithin, Listed);
  EXPECT_GE(Listed, 30);
}

// A rule's align attribute sets its side margins under every rule: the rule sits at the side it
// names, or in the middle (without it, at the left); only the horizontal place is compared, as rules differ in height.
TEST(SceneGeometryOracle, AlignedRulesSitWhereChromiumPutsThem)
{
  FV_REQUIRE_TOOL("chromium");
  const QString Doc = QStringLiteral(
      "<!doctype html><html><head><meta charset=\"utf-8\"><style>body{margin:8px} hr{width:200px} hr.m{margin-left:30px}</style>"
      "</head><body><hr id=\"h1\" align=\"right\"><hr id=\"h2\" align=\"left\"><hr id=\"h3\" align=\"center\">"
      "<hr id=\"h4\" align=\"foo\"><hr id=\"h6\" align=\"right\" class=\"m\">"
      "<hr id=\"h7\" align=\"left\" style=\"margin-right:0;margin-left:auto\"></body></html>");
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes({Doc}, 0);
  ASSERT_EQ(Theirs.size(), 1u) << "chromium gave no answer";
  const QHash<QString, TBox> Ours = OurBoxes(Doc, 800);
  ASSERT_EQ(Theirs[0].size(), 6);
  for (auto It = Theirs[0].cbegin(); It != Theirs[0].cend(); ++It) {
    ASSERT_TRUE(Ours.contains(It.key())) << It.key().toStdString();
    const TBox O = Ours.value(It.key());
    EXPECT_NEAR(O.X, It->X, 2) << It.key().toStdString();
    EXPECT_NEAR(O.X + O.W, It->X + It->W, 2) << It.key().toStdString();
  }
}

// Rules without a sheet of their own keep half an em above and below (of their own font size),
// meet their neighbours' margins as any block's, and the plain one is 2 px tall; the sheet's
// rules here set only borders, heights and font sizes.
TEST(SceneGeometryOracle, RulesKeepTheBrowsersMargins)
{
  FV_REQUIRE_TOOL("chromium");
  const TSceneProgramTextServices Services;
  const QString Doc = QStringLiteral(
      "<!doctype html><html><head><meta charset=\"utf-8\"><style>body{margin:8px;font:16px/20px 'Liberation Sans'}"
      " hr.b{border:0;height:1px;background:#ccc} div.x{height:30px;background:#eee}</style></head><body>"
      "<div class=\"x\" id=\"d1\"></div><hr id=\"r1\"><div class=\"x\" id=\"d2\"></div><hr id=\"r2\" class=\"b\">"
      "<p id=\"p1\">After a boxed rule.</p><hr id=\"r3\"><p id=\"p2\">After a plain rule.</p>"
      "<div style=\"font-size:28px\"><hr id=\"r4\" class=\"b\"></div><div class=\"x\" id=\"d3\"></div>"
      "<hr id=\"r5\" style=\"font-size:10px\"><div class=\"x\" id=\"d4\"></div><hr id=\"r6\" class=\"b\" style=\"margin:0\">"
      "<div class=\"x\" id=\"d5\"></div></body></html>");
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes({Doc}, 0);
  ASSERT_EQ(Theirs.size(), 1u) << "chromium gave no answer";
  const QHash<QString, TBox> Ours = OurBoxes(Doc, 800);
  for (const char* Id : {"d1", "r1", "d2", "r2", "p1", "r3", "p2", "r4", "d3", "r5", "d4", "r6", "d5"}) {
    const QString Key = QString::fromLatin1(Id);
    ASSERT_TRUE(Theirs[0].contains(Key)) << Id;
    ASSERT_TRUE(Ours.contains(Key)) << Id;
    const TBox O = Ours.value(Key), C = Theirs[0].value(Key);
    EXPECT_NEAR(O.Y, C.Y, 1) << Id << ": chromium " << BoxText(C).toStdString() << ", ours " << BoxText(O).toStdString();
    if (Id[0] == 'r') {
      EXPECT_NEAR(O.H, C.H, 0.5) << Id << ": chromium " << BoxText(C).toStdString() << ", ours " << BoxText(O).toStdString();
    }
  }
}

// Boxes that hold only blocks yet fade, cast a shadow or take a fixed height, and pictures floated
// inside a paragraph: each keeps an item of its own where Chromium has its box, and so do the
// blocks inside, beside and after it.
struct TWrapperPage {
  const char* Name;
  const char* Body;
  const char* WrapperId;  // must have an item
};

const TWrapperPage kWrapperPages[] = {
    {"FadedPaddedWrapper",
     R"(<p id="w0">Before.</p><div id="w1" style="opacity:.5;background:#fc0;padding:8px"><p id="w2">a</p><p id="w3">b</p></div>
     <p id="w4">After.</p>)",
     "w1"},
    {"ShadowedWrapper",
     R"(<div id="b1" style="box-shadow:0 0 4px #333;margin:10px 20px;padding:6px"><p id="b2">first</p><h2 id="b3">second</h2></div><p id="b4">After.</p>)",
     "b1"},
    {"FlexWrapper",
     R"(<div id="f1" style="display:flex;opacity:.8;background:#eef;padding:8px"><p id="f2" style="width:100px">a</p><p id="f3" style="width:150px">b</p></div><p id="f4">After.</p>)",
     "f1"},
    {"RelativeFixedHeight",
     R"(<div id="r1" style="position:relative;height:120px"><div id="r2" style="position:absolute;top:10px;left:30px;width:100px;height:20px;background:#cfc"></div></div>
     <p id="r3">After.</p>)",
     "r3"},
    {"RelativeBoxAfterWrappers",
     R"(<div id="k1" style="opacity:.5;background:#fc0;padding:8px"><p>a</p><p>b</p></div><div id="k2" style="display:flex;opacity:.9;padding:8px;border:2px solid"><p
     style="width:100px">c</p></div><div id="k3" style="position:relative;height:80px;border:1px solid"><div id="k4"
     style="position:absolute;top:10px;left:30px;width:100px;height:20px;background:#f9c"></div></div><p id="k5">After.</p>)",
     "k4"},
    {"AbsoluteBoxBlocks",
     R"(<p id="a0">Flow.</p><div id="a1" style="position:absolute;top:50px;left:50px;width:200px;padding:8px;background:#fc0"><p id="a2">a</p>
     <p id="a3">b</p></div>)",
     "a1"},
    {"FloatedPicturesInText",
     R"(<h2 id="p0">Pictures</h2><p id="p1"><img id="p2" style="float:left" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="96"
     height="64">Text that runs beside the picture floated on the left of its paragraph.</p><p id="p3" style="clear:both"><img
     id="p4" style="float:right" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="48" height="32">Text beside a picture on the right.</p>)",
     "p2"},
};

TEST(SceneGeometryOracle, BlockOnlyWrappersKeepTheirBoxes)
{
  FV_REQUIRE_TOOL("chromium");
  std::vector<QString> Docs;
  for (const TWrapperPage& P : kWrapperPages) Docs.push_back(Document(QString::fromUtf8(P.Body)));
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes(Docs, 5);
  ASSERT_EQ(Theirs.size(), Docs.size()) << "chromium gave no answer";
  for (size_t P = 0; P < Docs.size(); ++P) {
    const TWrapperPage& Page = kWrapperPages[P];
    const QHash<QString, TBox> Ours = OurBoxes(Docs[P], 800);
    EXPECT_TRUE(Ours.contains(QString::fromLatin1(Page.WrapperId))) << Page.Name << ": no item for #" << Page.WrapperId;
    for (auto It = Ours.cbegin(); It != Ours.cend(); ++It) {
      ASSERT_TRUE(Theirs[P].contains(It.key())) << Page.Name << " #" << It.key().toStdString();
      const TBox C = Theirs[P].value(It.key());
      EXPECT_LE(Distance(*It, C), 2) << Page.Name << " #" << It.key().toStdString() << ": chromium "
                                     << BoxText(C).toStdString() << ", ours " << BoxText(*It).toStdString();
    }
  }
}

// A flex box of a set size holding one empty painted bar, whose empty ::before and ::after
// boxes are the other bars (a menu button): each bar is a box where Chromium draws it, in a
// fixed bar as in the flow, centred or at the ends.
const TWrapperPage kBarPages[] = {
    {"MenuButtonInFixedBar",
     R"(<style>.n{position:fixed;top:0;left:0;width:100%;height:40px;background:#fff}.n *{box-sizing:border-box}
     .t{position:absolute;top:0;left:0;width:40px;height:40px;border:1px solid #fff;display:flex;align-items:center;
     justify-content:center;padding:0 8px}.t>span{position:relative;flex:none;height:2px;width:100%;background:#444}
     .t>span::before,.t>span::after{content:'';height:2px;width:100%;background:inherit;position:absolute;left:0;top:-8px}
     .t>span::after{top:8px}</style><div class="n"><label class="t"><span id="m1"></span></label></div><p id="m0" style="margin-top:60px">After.</p>)",
     "m1::after"},
    {"BarAtTheEndInFlow",
     R"(<style>.e{display:flex;align-items:flex-end;justify-content:flex-end;width:60px;height:30px;padding:4px;border:2px solid #ccc}
     .e>i{width:40px;height:3px;background:#c00;position:relative}.e>i::before{content:"";position:absolute;left:-10px;top:-6px;
     width:50%;height:3px;background:#00c}</style><p id="e0">Before.</p><div class="e"><i id="e1"></i></div><p id="e2">After.</p>)",
     "e1::before"},
};

TEST(SceneGeometryOracle, MenuButtonBarsSitWhereChromiumDrawsThem)
{
  FV_REQUIRE_TOOL("chromium");
  std::vector<QString> Docs;
  for (const TWrapperPage& P : kBarPages) Docs.push_back(Document(QString::fromUtf8(P.Body)));
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes(Docs, 6);
  ASSERT_EQ(Theirs.size(), Docs.size()) << "chromium gave no answer";
  for (size_t P = 0; P < Docs.size(); ++P) {
    const TWrapperPage& Page = kBarPages[P];
    const QHash<QString, TBox> Ours = OurBoxes(Docs[P], 800);
    EXPECT_TRUE(Ours.contains(QString::fromLatin1(Page.WrapperId))) << Page.Name << ": no item for #" << Page.WrapperId;
    for (auto It = Theirs[P].cbegin(); It != Theirs[P].cend(); ++It) {
      ASSERT_TRUE(Ours.contains(It.key())) << Page.Name << ": no item for #" << It.key().toStdString();
      EXPECT_LE(Distance(Ours.value(It.key()), *It), 0.5) << Page.Name << " #" << It.key().toStdString() << ": chromium "
                                                          << BoxText(*It).toStdString() << ", ours "
                                                          << BoxText(Ours.value(It.key())).toStdString();
    }
  }
}

// An inline svg is the picture its markup draws, at its set size: alone in its block, on a
// line of text and in a flex row, its box is where Chromium draws it.
const TWrapperPage kSvgPages[] = {
    {"SvgAloneInItsBlock",
     R"(<p id="s0">Before.</p><div><svg id="s1" xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 24 24"><path
     d="M9.5 3a6.5 6.5 0 015.2 10.4l5 5-1.4 1.4-5-5A6.5 6.5 0 119.5 3z" fill="#444"/></svg></div><p id="s2">After.</p>)",
     "s1"},
    {"SvgOnALineOfText",
     R"(<p id="t0">Text with <svg id="t1" width="16" height="16" viewBox="0 0 16 16"><rect x="2" y="2" width="12" height="12"
     fill="#c00"/></svg> an icon.</p><p id="t2">After.</p>)",
     "t1"},
};

TEST(SceneGeometryOracle, InlineSvgPicturesSitWhereChromiumDrawsThem)
{
  FV_REQUIRE_TOOL("chromium");
  std::vector<QString> Docs;
  for (const TWrapperPage& P : kSvgPages) Docs.push_back(Document(QString::fromUtf8(P.Body)));
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes(Docs, 7);
  ASSERT_EQ(Theirs.size(), Docs.size()) << "chromium gave no answer";
  for (size_t P = 0; P < Docs.size(); ++P) {
    const TWrapperPage& Page = kSvgPages[P];
    const THtmlPaintScene Scene = BuildHtmlPaintScene(Docs[P], 800);
    bool Picture = false;
    for (const THtmlPaintItem& I : Scene.Items) {
      Picture = Picture || !I.ImageKey.isEmpty();
      for (const THtmlTextLayoutToken& T : I.TextTokens) Picture = Picture || !T.Object().ImageKey.isEmpty();
    }
    EXPECT_TRUE(Picture) << Page.Name << ": the svg draws no picture";
    const QHash<QString, TBox> Ours = OurBoxes(Docs[P], 800);
    for (auto It = Ours.cbegin(); It != Ours.cend(); ++It) {
      ASSERT_TRUE(Theirs[P].contains(It.key())) << Page.Name << " #" << It.key().toStdString();
      const TBox C = Theirs[P].value(It.key());
      EXPECT_LE(Distance(*It, C), 2) << Page.Name << " #" << It.key().toStdString() << ": chromium " << BoxText(C).toStdString()
                                     << ", ours " << BoxText(*It).toStdString();
    }
  }
}

// The white space between two controls is a gap on their line, whichever block holds them:
// the second control starts where Chromium puts it after the first (a form, a nav or a
// fieldset dropped the space and drew them touching).
TEST(SceneGeometryOracle, SpaceBetweenControlsIsTheBrowsersGap)
{
  FV_REQUIRE_TOOL("chromium");
  const TSceneProgramTextServices Services;
  const char* const kContainers[] = {"form", "nav", "footer", "fieldset", "div"};
  std::vector<QString> Docs;
  for (const char* Tag : kContainers)
    Docs.push_back(Document(QStringLiteral("<%1><input id=\"ga\" type=\"text\"> <input id=\"gb\" type=\"submit\" value=\"Go\"></%1>")
                                .arg(QLatin1String(Tag))));
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes(Docs, 6);
  ASSERT_EQ(Theirs.size(), Docs.size()) << "chromium gave no answer";
  for (size_t P = 0; P < Docs.size(); ++P) {
    SCOPED_TRACE(kContainers[P]);
    ASSERT_TRUE(Theirs[P].contains(QStringLiteral("ga")) && Theirs[P].contains(QStringLiteral("gb")));
    const TBox A = Theirs[P].value(QStringLiteral("ga")), B = Theirs[P].value(QStringLiteral("gb"));
    const THtmlPaintScene Scene = BuildHtmlPaintScene(Docs[P], 800);
    std::vector<QRectF> Controls;
    for (const THtmlPaintItem& I : Scene.Items)
      if (I.FormControlKind != hfckNone) Controls.push_back(I.Rect);
    ASSERT_EQ(Controls.size(), 2u);
    std::sort(Controls.begin(), Controls.end(), [](const QRectF& L, const QRectF& R) { return L.left() < R.left(); });
    const double TheirGap = B.X - (A.X + A.W), OurGap = Controls[1].left() - Controls[0].right();
    EXPECT_GT(TheirGap, 2);
    EXPECT_NEAR(OurGap, TheirGap, 0.5) << "chromium " << BoxText(A).toStdString() << " / " << BoxText(B).toStdString();
    EXPECT_NEAR(Controls[0].top(), Controls[1].top(), 0.5);
  }
}

// Push buttons and fields on their lines: a button's line is its own face's normal one (a
// button with its own font size grows or shrinks with it), it sits on its label's baseline, a
// line the controls open keeps its block's alignment, and a block-level button keeps its
// label's width. Every control within 1 px of Chromium's box.
struct TControlPage {
  const char* Name;
  const char* Body;
};

const TControlPage kControlPages[] = {
    {"LooseInBody", R"(<p id="a0">Before.</p><button id="a1">Save</button> <button id="a2">Cancel</button><p id="a3">After.</p>)"},
    {"OwnFontSizes",
     R"(<div><button id="b1" style="font-size:20px">Big</button> <button id="b2" style="font-size:10px">Small</button>
     <input id="b3" type="submit" value="Go" style="font-size:20px"></div><p id="b4">After.</p>)"},
    {"InParagraph",
     R"(<p>Name <input id="c1" type="text" value="Ada"> and <input id="c2" type="submit" value="Send">
     <button id="c3" style="font-size:20px">Go</button> <select id="c4"><option>One</option></select></p><p id="c5">After.</p>)"},
    {"BlockButtons",
     R"(<button id="d1" style="display:block">Block button</button><button id="d2" style="display:block;font-size:20px">Big block</button>
     <input id="d3" type="submit" value="Send" style="display:block"><p id="d4">After.</p>)"},
    // Controls in table cells sit where the cell puts its text: inside its padding, placed by
    // its vertical-align.
    {"InTableCells",
     R"(<table style="width:300px;border-spacing:0"><tr><td style="height:40px;padding:0">x</td><td style="padding:0;vertical-align:middle">
     <input id="e1" type="submit" value="Go"></td><td style="padding:6px 4px;vertical-align:bottom"><input id="e2" type="submit" value="Find">
     </td><td style="padding:3px;vertical-align:top"><button id="e3">Clear</button></td></tr></table><p id="e4">After.</p>)"},
};

// Every id'd element of each page within 1 px of Chromium's box: blocks by the id of their
// element, controls by their own.
void ExpectBoxesLikeChromium(const TControlPage* APages, size_t ACount, int ASlot)
{
  const TSceneProgramTextServices Services;
  std::vector<QString> Docs;
  for (size_t P = 0; P < ACount; ++P) Docs.push_back(Document(QString::fromUtf8(APages[P].Body)));
  const std::vector<QHash<QString, TBox>> Theirs = ChromiumBoxes(Docs, ASlot);
  ASSERT_EQ(Theirs.size(), Docs.size()) << "chromium gave no answer";
  for (size_t P = 0; P < Docs.size(); ++P) {
    SCOPED_TRACE(APages[P].Name);
    QHash<QString, TBox> Ours = OurBoxes(Docs[P], 800);
    const QHash<uint64_t, QString> IdsByNode = HtmlElementIdsByNodeId(Docs[P]);
    for (const THtmlPaintItem& I : BuildHtmlPaintScene(Docs[P], 800).Items)
      if (I.FormControlKind != hfckNone && IdsByNode.contains(I.SourceNodeId))
        Ours.insert(IdsByNode.value(I.SourceNodeId), TBox{I.Rect.left(), I.Rect.top(), I.Rect.width(), I.Rect.height()});
    ASSERT_GE(Theirs[P].size(), 3);
    for (auto It = Theirs[P].cbegin(); It != Theirs[P].cend(); ++It) {
      ASSERT_TRUE(Ours.contains(It.key())) << "#" << It.key().toStdString();
      const TBox O = Ours.value(It.key());
      EXPECT_LE(Distance(O, *It), 1) << "#" << It.key().toStdString() << ": chromium " << BoxText(*It).toStdString() << ", ours "
                                     << BoxText(O).toStdString();
    }
  }
}

TEST(SceneGeometryOracle, PushButtonsTakeTheirFacesLine)
{
  FV_REQUIRE_TOOL("chromium");
  ExpectBoxesLikeChromium(kControlPages, std::size(kControlPages), 7);
}

// Text fields, text areas and drop-downs sized by their own font size (a field's characters
// and line, a text area's columns and rows) and by percentages of their block, a text area on
// the line's baseline with its bottom edge; a field set's built-in border, padding and margins.
const TControlPage kFieldPages[] = {
    {"FieldsWithOwnFontSizes",
     R"(<p id="e0">Fields:</p><p><input id="e1" type="text" style="font-size:20px" value="Big"> <input id="e2" style="font-size:10px">
     <input id="e3" size="5" style="font-size:14px"> <input id="e4" type="search" style="font-size:16px"></p><p id="e5">After.</p>)"},
    {"PercentWidths",
     R"(<div style="width:200px"><input id="f1" type="submit" value="Wide" style="width:100%"></div>
     <div style="width:300px"><input id="f2" type="text" style="width:100%"></div>
     <div style="width:300px"><input id="f3" type="text" style="width:50%;box-sizing:border-box"></div><p id="f4">After.</p>)"},
    {"TextAreasAndDropDowns",
     R"(<p><select id="g1"><option>One</option><option>Second choice</option></select> <textarea id="g2"></textarea>
     <textarea id="g3" rows="4" cols="30"></textarea></p><p><textarea id="g4" style="font-size:20px"></textarea>
     <select id="g5" style="font-size:20px"><option>Second choice</option></select></p><p id="g6">After.</p>)"},
    // Boxes of their own size with their built-in outer gaps: check boxes, radio buttons,
    // sliders and a colour well.
    {"FixedSizeInputs",
     R"(<p><input id="k1" type="checkbox"> <input id="k2" type="radio"> <input id="k3" type="range"></p>
     <p><input id="k4" type="color"> <input id="k5" type="checkbox" checked><input id="k6" type="range"></p><p id="k7">After.</p>)"},
    {"FieldSetBox",
     R"(<p id="h0">Before.</p><fieldset id="h1"><p style="margin:0">Inside the set.</p><p style="margin:0">Two.</p></fieldset>
     <fieldset id="h4" style="font-size:20px"><p style="margin:0">Larger.</p></fieldset><p id="h6">After.</p>)"},
};

TEST(SceneGeometryOracle, FieldsFollowTheirFontAndBlock)
{
  FV_REQUIRE_TOOL("chromium");
  ExpectBoxesLikeChromium(kFieldPages, std::size(kFieldPages), 8);
}

const char* const kDocs = "/usr/share/doc/python3.11/html";

QString SheetText(const QString& APath, int ADepth = 0)
{
  QString Text = QString::fromUtf8(FvTestReadFile(APath));
  if (ADepth > 8) return Text;
  static const QRegularExpression Import(QStringLiteral(R"(@import\s+url\(["']?([^"')]+)["']?\)\s*;)"));
  QRegularExpressionMatch M;
  while ((M = Import.match(Text)).hasMatch())
    Text.replace(M.capturedStart(), M.capturedLength(), SheetText(QFileInfo(APath).dir().filePath(M.captured(1)), ADepth + 1));
  return Text;
}

// The builder reads style elements only, so linked sheets go inline on both sides.
QString InlineSheets(const QString& AHtml, const QString& AFolder)
{
  static const QRegularExpression Link(QStringLiteral(R"(<link rel="stylesheet"[^>]*href="([^"?]+)[^"]*"[^>]*>)"));
  QString Out = AHtml;
  QRegularExpressionMatch M;
  while ((M = Link.match(Out)).hasMatch())
    Out.replace(M.capturedStart(), M.capturedLength(),
                QStringLiteral("<style>") + SheetText(QDir(AFolder).filePath(M.captured(1))) + QStringLiteral("</style>"));
  return Out;
}

// Pictures the page names by a relative path, as a user opening it sees them: the path made a
// file URL on both sides (Chromium reads the page from elsewhere), and its natural size known to
// the scene as a loaded picture's is.
QString WithLocalPictures(const QString& AHtml, const QString& AFolder)
{
  static const QRegularExpression Src(QStringLiteral(R"re((<img\b[^>]*\bsrc=")([^":?#]+\.(?:png|jpe?g|gif))")re"),
                                      QRegularExpression::CaseInsensitiveOption);
  QString Out;
  qsizetype From = 0;
  for (QRegularExpressionMatchIterator It = Src.globalMatch(AHtml); It.hasNext();) {
    const QRegularExpressionMatch M = It.next();
    const QString Path = QDir::cleanPath(QDir(AFolder).filePath(M.captured(2)));
    const QSize Size = QImageReader(Path).size();
    if (!Size.isValid()) continue;
    const QString Url = QUrl::fromLocalFile(Path).toString();
    {
      std::scoped_lock Lock(HtmlImageCacheLock());
      bool Changed = false;
      RegisterImageNaturalSize(Url, QSizeF(Size), Changed);
    }
    Out += QStringView(AHtml).mid(From, M.capturedStart(2) - From);
    Out += Url;
    From = M.capturedEnd(2);
  }
  Out += QStringView(AHtml).mid(From);
  return Out;
}

// The python3.11-doc pages with or without tables against Chromium, 800 px wide: the share of
// id'd items within 2 px is printed.
void PythonDocsFigure(bool AWithTables)
{
  if (!QDir(QString::fromLatin1(kDocs)).exists()) {
    if (FvTestStrict()) FAIL() << "needs Debian python3.11-doc";
    GTEST_SKIP() << "needs Debian python3.11-doc";
  }
  FV_REQUIRE_TOOL("chromium");
  // Text measured as the program measures it: without, heights come from the character estimate.
  const TSceneProgramTextServices Services;
  QStringList Files;
  QDirIterator It(QString::fromLatin1(kDocs), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
  while (It.hasNext()) Files << It.next();
  Files.sort();
  std::vector<QString> Docs;
  for (const QString& F : Files) {
    const QString Html = QString::fromUtf8(FvTestReadFile(F));
    if (Html.contains(QLatin1String("<table"), Qt::CaseInsensitive) != AWithTables) continue;
    const QString Folder = QFileInfo(F).path();
    Docs.push_back(WithLocalPictures(InlineSheets(Html, Folder), Folder));
  }
  ASSERT_GT(Docs.size(), 100u);
  // Four browsers at a time, each with a batch of pages and a profile of its own.
  const size_t Batch = 30;
  std::vector<std::vector<QString>> Groups;
  for (size_t From = 0; From < Docs.size(); From += Batch)
    Groups.emplace_back(Docs.begin() + long(From), Docs.begin() + long(std::min(Docs.size(), From + Batch)));
  std::vector<std::future<std::vector<QHash<QString, TBox>>>> Answers(Groups.size());
  for (size_t G = 0; G < Groups.size() && G < 4; ++G)
    Answers[G] = std::async(std::launch::async, ChromiumBoxes, Groups[G], int(G) + 1);
  long Total = 0, Within = 0, ShapeWithin = 0;
  int Pages = 0;
  for (size_t G = 0; G < Groups.size(); ++G) {
    const std::vector<QHash<QString, TBox>> Theirs = Answers[G].get();
    if (G + 4 < Groups.size())
      Answers[G + 4] = std::async(std::launch::async, ChromiumBoxes, Groups[G + 4], int((G + 4) % 4) + 1);
    ASSERT_EQ(Theirs.size(), Groups[G].size()) << "chromium gave no answer for a batch";
    for (size_t D = 0; D < Groups[G].size(); ++D) {
      const QHash<QString, TBox> Ours = OurBoxes(Groups[G][D], 800);
      ++Pages;
      for (auto O = Ours.cbegin(); O != Ours.cend(); ++O) {
        if (!Theirs[D].contains(O.key())) continue;
        const TBox C = Theirs[D].value(O.key());
        ++Total;
        Within += Distance(*O, C) <= 2;
        // Without the vertical place: the drift of the text heights above an item shows apart
        // from the item's own geometry.
        ShapeWithin += std::max({std::fabs(O->X - C.X), std::fabs(O->W - C.W), std::fabs(O->H - C.H)}) <= 2;
      }
    }
  }
  std::printf("scene geometry against chromium over %d python3.11-doc pages %s tables: %ld of %ld id'd items within "
              "2 px (%.1f %%); left edge, width and height alone within 2 px: %ld (%.1f %%)\n",
              Pages, AWithTables ? "with" : "without", Within, Total, Total ? 100.0 * double(Within) / double(Total) : 0.0,
              ShapeWithin, Total ? 100.0 * double(ShapeWithin) / double(Total) : 0.0);
  EXPECT_GT(Total, 0);
}

TEST(SceneGeometryOracle, PythonDocsPagesWithoutTablesFigure) { PythonDocsFigure(false); }

TEST(SceneGeometryOracle, PythonDocsPagesWithTablesFigure) { PythonDocsFigure(true); }

// Where the nested paragraphs of kOneSidedBorders lie: Chromium's getBoundingClientRect of each
// box and of its first paragraph (800 px wide), written in. The content rectangle the painter
// draws the nested document into starts where the paragraph does and is as wide.
TEST(SceneGeometryOracle, OneSidedBordersInsetOnlyTheirOwnSides)
{
  const TSceneProgramTextServices Services;
  struct TCase {
    const char* Id;
    TBox Box;
    TBox FirstParagraph;
  };
  const TCase kCases[] = {
      {"os1", {8, 8, 784, 40}, {20, 8, 764, 20}},
      {"os2", {8, 48, 784, 46}, {16, 54, 768, 20}},
      {"os3", {8, 94, 784, 53}, {18, 98, 766, 20}},
      {"os4", {8, 147, 784, 56}, {16, 155, 768, 20}},
  };
  QList<QString> Ids;
  const THtmlPaintScene Scene = BuildHtmlPaintScene(Document(QString::fromUtf8(kOneSidedBorders)), 800, &Ids);
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Id);
    const auto It = std::find_if(Scene.Items.cbegin(), Scene.Items.cend(), [&](const THtmlPaintItem& I) {
      return I.Kind == mpiContainer && I.SourceBlockIndex >= 0 && I.SourceBlockIndex < Ids.size() &&
             Ids[I.SourceBlockIndex] == QLatin1String(C.Id);
    });
    ASSERT_NE(It, Scene.Items.cend());
    const TBox Ours{It->Rect.left(), It->Rect.top(), It->Rect.width(), It->Rect.height()};
    EXPECT_LE(Distance(Ours, C.Box), 0.5) << "chromium " << BoxText(C.Box).toStdString() << ", ours " << BoxText(Ours).toStdString();
    const QRectF Content = PaintItemContentRect(*It);
    EXPECT_NEAR(Content.left(), C.FirstParagraph.X, 0.5);
    EXPECT_NEAR(Content.top() + It->NestedContentOffsetY, C.FirstParagraph.Y, 0.5);
    EXPECT_NEAR(Content.width(), C.FirstParagraph.W, 0.5);
  }
}

}  // namespace
