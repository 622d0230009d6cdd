// Container blocks judged by headless Chromium. Each page marks its boxes with data-box; the
// builder must turn each into one container block (in order). Chromium then lays out every
// block's nested HTML in a box built from the block's own width, background, border and
// padding, and its text boxes must sit where the original container's do (within 4 px, same
// order); the blocks' text, nested HTML included, must equal the page's innerText. The same
// holds for every container block of the newsletter fixtures, at every depth.
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutPromote.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

struct TPage {
  const char* Name;
  const char* Body;
  int Boxes;
};

const TPage kPages[] = {
    {"HeroBox", R"HTML(<p>Intro text before.</p>
      <div data-box="1" class="hero" style="background-color:#eef;padding:12px 16px;border:2px solid #336;max-width:400px">
        <h2 style="margin:0 0 8px">Box title</h2><p style="margin:0">Inside the box, a line of text with <a href="https://x.test/">a link</a>
        that wraps onto a second line at this width.</p></div>
      <p>After the box.</p>)HTML",
     1},
    {"CentredColumn", R"HTML(<div data-box="1" style="max-width:320px;margin:0 auto;padding:10px;background:#fafafa">
        <h3 style="margin:0">Centred column</h3><ul style="margin:4px 0;padding-left:20px"><li>first item</li><li>second item</li></ul></div>
      <p>Tail paragraph.</p>)HTML",
     1},
    {"TwoBoxesWithTable", R"HTML(<div data-box="1" style="border:1px solid #999;padding:6px;width:300px">
        <table style="border-collapse:collapse"><tr><td style="padding:2px">one</td><td style="padding:2px">two</td></tr></table>
        <p style="margin:4px 0 0">under the table</p></div>
      <div data-box="2" style="background-color:#ffe;padding:20px 8px"><h4 style="margin:0">Second</h4><p style="margin:0">box text</p></div>)HTML",
     2},
    // Boxes painting nothing that bound their text blocks or centre them: folded into the page
    // their lines ran the page's width from its left edge. (The box here is laid out on its own,
    // so a first block's top margin, which collapses through an unpadded box, is left out.)
    {"UnpaintedBoundedColumn", R"HTML(<p>Intro text before.</p>
      <div data-box="1" style="max-width:300px"><p style="margin-top:0">A bounded column of text that wraps onto more lines at its own width than the
        page would give it.</p><p>Second paragraph.</p></div>
      <p>After the column.</p>)HTML",
     1},
    // Borders of their own widths at some sides: the box's chrome and its pixel bound take each
    // side's width, not the widest border all round.
    {"SideBorderedBoxes", R"HTML(<p>Before</p>
      <div data-box="1" style="border-top:12px solid #c00;border-left:2px solid #c00;max-width:300px;background:#fee">
        <p style="margin:10px 0 0">Box with a thick top border and a thin left border, text inside wraps at its width.</p></div>
      <div data-box="2" style="border-right:14px solid #00c;border-left:3px solid #00c;padding:4px 6px;width:280px;background:#eef">
        <p style="margin:0">A second box, thick at its right side only, wraps its words within its own width.</p></div>
      <p>Below</p>)HTML",
     2},
    {"UnpaintedCentredColumn", R"HTML(<div data-box="1" style="max-width:320px;margin:0 auto;padding:10px 0">
        <h3 style="margin:0 0 6px">Centred column</h3><p style="margin:0">A centred column of text that wraps at its own width and
        stands in the middle of the page.</p></div>
      <div data-box="2" style="width:280px;margin:12px auto"><p style="margin-top:0">Sized and centred, with the default margins of a paragraph.</p>
        <ul><li>one item</li></ul></div>
      <p>Tail paragraph.</p>)HTML",
     2},
};

QString CssColor(uint32_t AColor)
{
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg((AColor >> 16) & 0xFF)
      .arg((AColor >> 8) & 0xFF)
      .arg(AColor & 0xFF)
      .arg(((AColor >> 24) & 0xFF) / 255.0);
}

QString Normalised(const QString& AText) { return AText.simplified(); }

// The box of a block as Chromium is given it: border-box width taken from the original (the
// block's width fields are hints, not a laid-out width, though a pixel bound must equal the
// original's border box), the rest from the block itself, each border side its own.
QString BoxStyle(const THtmlLayoutBlock& B)
{
  QString css = QStringLiteral("box-sizing:border-box;background-color:%1;padding:%2px %3px %4px %5px;")
                    .arg(CssColor(B.BackgroundColor))
                    .arg(B.PaddingTop)
                    .arg(B.PaddingRight)
                    .arg(B.PaddingBottom)
                    .arg(B.PaddingLeft);
  const std::pair<THtmlBorderEdge, const char*> sides[] = {{hbeTop, "top"}, {hbeRight, "right"}, {hbeBottom, "bottom"}, {hbeLeft, "left"}};
  for (const auto& [edge, name] : sides)
    if (const float w = LayoutBlockBorderSide(B, edge); w > 0)
      css += QStringLiteral("border-%1:%2px solid %3;").arg(QLatin1String(name)).arg(w).arg(CssColor(B.BorderColor));
  return css;
}

// The text properties the scene hands the nested HTML on from the block (an alignment taken
// from an attribute without quirks is handed on as that attribute, as the scene does).
QString InheritedTextStyle(const THtmlLayoutBlock& B)
{
  QString css;
  if (!B.FontFamily.trimmed().isEmpty()) css += QStringLiteral("font-family:%1;").arg(QString(B.FontFamily).replace(u'"', u'\''));
  if (B.FontSize > 0) css += QStringLiteral("font-size:%1px;").arg(B.FontSize);
  css += QStringLiteral("color:%1;").arg(CssColor(B.FontColor));
  if (B.LineHeightMultiplier > 0) css += QStringLiteral("line-height:%1;").arg(B.LineHeightMultiplier);
  else if (B.LineHeight > 0) css += QStringLiteral("line-height:%1px;").arg(B.LineHeight);
  else css += QStringLiteral("line-height:normal;");
  if (B.LetterSpacing != 0) css += QStringLiteral("letter-spacing:%1px;").arg(B.LetterSpacing);
  const char* const aligns[] = {"start", "left", "center", "right", "justify"};
  if (!(B.StandardsMode && B.TextAlignFromAttribute && (B.TextAlign == mtaCenter || B.TextAlign == mtaRight)))
    css += QStringLiteral("text-align:%1;").arg(QLatin1String(aligns[B.TextAlign]));
  css += QLatin1String(B.Bold ? "font-weight:bold;" : "font-weight:normal;");
  css += QLatin1String(B.Italic ? "font-style:italic;" : "font-style:normal;");
  return css;
}

// The border-box width the block is bounded to in pixels (its width, else its maximum), or 0.
float BoundWidth(const THtmlLayoutBlock& B)
{
  if (B.WidthPercent > 0 || B.MaxWidthPercent > 0) return 0;
  return B.WidthPx > 0 ? B.WidthPx : B.MaxWidthPx > 0 ? B.MaxWidthPx : 0;
}

// Lays each of fvNested out in a box of its own below the page and compares it with its original
// element (fvOriginal(i)); each box answers "text ..." then "ok" or its faults. The box stands in
// the flow of a positioned frame, so that a first block's top margin collapses through an
// unpadded box as in the page (the scene lifts the nested content by that margin). A promoted
// table of one cell is drawn by the container: table and cell keep no box of their own inside
// it, and the box's paint is the table's and the cell's together.
const char* kCompareScript = R"JS(
function textBoxes(root) {
  const r0 = root.getBoundingClientRect(), out = [];
  const w = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let t = w.nextNode(); t; t = w.nextNode()) {
    if (!t.textContent.trim()) continue;
    const range = document.createRange(); range.selectNodeContents(t);
    const rects = Array.from(range.getClientRects()).filter(r => r.width > 0);
    if (rects.length) out.push({t: t.textContent.trim(), x: rects[0].left - r0.left, y: rects[0].top - r0.top});
  }
  return out;
}
const soleCell = t => { if (!t || t.tagName !== 'TABLE') return null;
  const cells = Array.from(t.rows).flatMap(r => Array.from(r.cells)); return t.rows.length === 1 && cells.length === 1 ? cells[0] : null; };
const px = v => parseFloat(v) || 0;
// The paint of a promoted one-cell table: paddings and spacing of both, the first background
// and border of cell and table.
function mergedPaint(table, cell) {
  const t = getComputedStyle(table), c = getComputedStyle(cell), out = {};
  const spacing = t.borderCollapse === 'separate' ? t.borderSpacing.split(' ').map(px) : [0, 0];
  for (const [side, gap] of [['Top', spacing[1] ?? spacing[0]], ['Right', spacing[0]], ['Bottom', spacing[1] ?? spacing[0]], ['Left', spacing[0]]]) {
    out['padding' + side] = px(t['padding' + side]) + gap + px(c['padding' + side]) + 'px';
    out['border' + side + 'Width'] = (px(t['border' + side + 'Width']) || px(c['border' + side + 'Width'])) + 'px';
  }
  out.backgroundColor = c.backgroundColor !== 'rgba(0, 0, 0, 0)' ? c.backgroundColor : t.backgroundColor;
  return out;
}
const paintKeys = ['backgroundColor', 'borderTopWidth', 'borderRightWidth', 'borderBottomWidth', 'borderLeftWidth', 'paddingTop',
                   'paddingLeft', 'paddingRight', 'paddingBottom'];
// A sole cell stands for its table too: the builder merges the two into one box.
const promotedCell = (e, n) => n.promoted ? soleCell(e) : null;
const mergedTable = e => { const t = /^T[DH]$/.test(e.tagName) ? e.closest('table') : null; return t && soleCell(t) === e ? t : null; };
const originals = fvNested.map((n, i) => { const e = fvOriginal(i); if (!e) return null;
  const cell = promotedCell(e, n), table = mergedTable(e);
  const cs = cell ? mergedPaint(e, cell) : table ? mergedPaint(table, e) : getComputedStyle(e);
  return {boxes: textBoxes(e), width: e.getBoundingClientRect().width, paint: Object.fromEntries(paintKeys.map(k => [k, cs[k]]))}; });
let nextTop = document.documentElement.scrollHeight + 100;
fvNested.forEach((n, i) => {
  const o = originals[i];
  if (!o) { fvOut.push('text '); fvOut.push('box ' + i + ' has no original'); return; }
  const frame = document.createElement('div'), d = document.createElement('div');
  frame.style.cssText = 'position:absolute;left:0;top:' + nextTop + 'px;width:' + o.width + 'px';
  // A centred box a rewrite made anew stands at its width in the middle of the element around it.
  const inside = n.anew && n.centred && n.width > 0 && n.width < o.width - 1;
  d.style.cssText = 'width:' + (inside ? n.width : o.width) + 'px;' + (inside ? 'margin:0 auto;' : '') + n.style;
  if (n.align) d.setAttribute('align', n.align);
  d.innerHTML = n.html;
  frame.appendChild(d);
  document.body.appendChild(frame);
  const table = n.promoted ? d.querySelector('table[data-htmlviewer-promoted-container-source]') : null, cell = soleCell(table);
  if (cell) {
    // The table and its cell stay for the rules that name them, their box drawn by the container.
    table.style.cssText += ';border-spacing:0;border-collapse:collapse;padding:0;border:0;background:none;width:100%';
    cell.style.cssText += ';padding:0;border:0;background:none';
  }
  nextTop += frame.getBoundingClientRect().height + 100;
  const dx = d.getBoundingClientRect().left - frame.getBoundingClientRect().left;
  const mine = textBoxes(d).map(b => ({t: b.t, x: b.x + dx, y: b.y})), cs = getComputedStyle(d);
  const faults = [];
  for (const p of paintKeys)
    if (p === 'backgroundColor' ? cs[p] !== o.paint[p] : Math.abs(px(cs[p]) - px(o.paint[p])) > 1) faults.push(p + ' ' + cs[p] + ' vs ' + o.paint[p]);
  // A maximum only caps: the original may be narrower, never wider.
  if (n.width > 0 && !inside && (n.capped ? o.width > n.width + 1 : Math.abs(n.width - o.width) > 1)) faults.push('width ' + n.width + ' vs ' + o.width);
  if (mine.length !== o.boxes.length) faults.push('text count ' + mine.length + ' vs ' + o.boxes.length);
  for (let k = 0; k < Math.min(mine.length, o.boxes.length); ++k) {
    const a = mine[k], b = o.boxes[k];
    if (a.t !== b.t || Math.abs(a.x - b.x) > 4 || Math.abs(a.y - b.y) > 4)
      faults.push(JSON.stringify(a) + ' vs ' + JSON.stringify(b));
  }
  fvOut.push('text ' + d.innerText);
  fvOut.push(faults.length ? 'box ' + i + ': ' + faults.join('; ') : 'ok');
});
)JS";

// The test pages mark their boxes with data-box, in the order of the container blocks.
const char* kMarkedBoxesScript = R"JS(
const fvMarked = Array.from(document.querySelectorAll('[data-box]'));
const fvOriginal = i => fvMarked[i];
fvOut.push(document.body.innerText);
)JS";

// "const fvNested = [...];", "<" escaped so that no markup in the nested HTML can end or escape
// the script element.
QString NestedDeclaration(const QJsonArray& ANested)
{
  return QStringLiteral("const fvNested = ") +
         QString::fromUtf8(QJsonDocument(ANested).toJson(QJsonDocument::Compact)).replace(u'<', QStringLiteral("\\u003c")) +
         QStringLiteral(";\n");
}

QJsonObject NestedEntry(const THtmlLayoutBlock& B)
{
  return QJsonObject{{QStringLiteral("html"), B.NestedHtml},
                     {QStringLiteral("style"), BoxStyle(B) + InheritedTextStyle(B)},
                     {QStringLiteral("width"), BoundWidth(B)},
                     {QStringLiteral("capped"), !(B.WidthPx > 0)},
                     {QStringLiteral("centred"), B.MarginLeftAuto && B.MarginRightAuto},
                     {QStringLiteral("align"), B.StandardsMode && B.TextAlignFromAttribute && (B.TextAlign == mtaCenter || B.TextAlign == mtaRight)
                                                   ? QLatin1String(B.TextAlign == mtaCenter ? "center" : "right")
                                                   : QLatin1String("")},
                     {QStringLiteral("promoted"), B.NestedHtml.startsWith(QStringLiteral("<table ")) &&
                                                      B.NestedHtml.left(B.NestedHtml.indexOf(u'>')).contains(QString::fromUtf16(kPromotedContainerMarker))}};
}

void CheckNestedHtmlRendersLikeTheOriginalBox(const TPage& page)
{
  const QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + QString::fromUtf8(page.Body) +
                       QStringLiteral("</body></html>");
  const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(html, 600, 0, QString());
  QJsonArray nested;
  QStringList ours;  // the blocks' text; a container's comes from Chromium's rendering of its HTML
  std::vector<qsizetype> boxSlots;  // where each container's text goes in ours
  int containers = 0;
  for (const THtmlLayoutBlock& b : blocks) {
    if (b.Kind == mlbContainer && !b.NestedHtml.isEmpty()) {
      nested.append(NestedEntry(b));
      boxSlots.push_back(ours.size());
      ours << QString();
      ++containers;
    } else {
      ours << HtmlLayoutBlockText(b);
    }
  }
  ASSERT_EQ(containers, page.Boxes) << HtmlLayoutBlocksJson(blocks).toStdString();
  const QString script = NestedDeclaration(nested) + QString::fromUtf8(kMarkedBoxesScript) + QString::fromUtf8(kCompareScript);
  const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(page.Body), script, 600);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  ASSERT_EQ(chromium.size(), 1 + 2 * containers);
  for (int i = 0; i < containers; ++i) {
    EXPECT_EQ(chromium[1 + 2 * i + 1], QStringLiteral("ok")) << chromium[1 + 2 * i + 1].toStdString();
    ours[boxSlots[size_t(i)]] = chromium[1 + 2 * i].mid(5);
  }
  EXPECT_EQ(Normalised(ours.join(u' ')).toStdString(), Normalised(chromium.first()).toStdString());
}

class ContainerChromiumOracle : public testing::TestWithParam<TPage> {};

// Boxes painting a plain colour or border round headings, paragraphs, lists or a table, and
// unpainted ones bounding or centring their text blocks.
TEST_P(ContainerChromiumOracle, NestedHtmlRendersLikeTheOriginalBox) { CheckNestedHtmlRendersLikeTheOriginalBox(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Layout, ContainerChromiumOracle, testing::ValuesIn(kPages), [](const auto& I) { return std::string(I.param.Name); });

// Promoted sections (a positioned box around a table) and nested containers (a painted box
// around a table).
const TPage kPromotedPages[] = {
    {"PaddedBoxWithTable", R"HTML(<p>Before the box.</p>
      <div data-box="1" style="border:1px solid #999;padding:6px;width:300px;background-color:#ffe">
        <table style="border-collapse:collapse"><tr><td style="padding:2px">one</td><td style="padding:2px">two</td></tr></table>
        <p style="margin:4px 0 0">under the table</p></div>
      <p>After the box.</p>)HTML",
     1},
    {"RelativeSectionWithTable", R"HTML(<p>Before the section.</p>
      <div data-box="1" style="position:relative"><table style="border-collapse:collapse"><tr><td style="padding:4px">first cell</td></tr>
        <tr><td style="padding:4px">second <a href="https://x.test/">cell</a> with a longer line of text</td></tr></table></div>
      <p>After the section.</p>)HTML",
     1},
};
class PromotedContainerChromiumOracle : public testing::TestWithParam<TPage> {};
// The recognisers as the program installs them.
TEST_P(PromotedContainerChromiumOracle, NestedHtmlRendersLikeTheOriginalBox) { CheckNestedHtmlRendersLikeTheOriginalBox(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Layout, PromotedContainerChromiumOracle, testing::ValuesIn(kPromotedPages),
                         [](const auto& I) { return std::string(I.param.Name); });


// Every container block of the newsletter fixtures, at every depth (the page at its width, then
// the nested HTML of containers and cells laid out again, wrapped in their text style and with
// the page's style elements, as the scene does), against its element in Chromium's layout of the
// page at that width. Each element of the page is marked with data-fvbox, which its nested HTML
// carries along, so that a container found at any depth names its original element.
const char* const kNewsletters = FV_SOURCE_DIR "/html/css/tests/data/newsletters/";

// Containers that still render unlike their element, with the fault ("file path at width", the
// path as the golden JSON names it); their differences are printed, and one that agrees fails
// until it leaves the list. Every other container must agree.
const std::map<QString, const char*> kKnownContainerDifferences = {};

QString MarkedElements(const QString& AHtml)
{
  static const QRegularExpression open(QStringLiteral("<([a-zA-Z][a-zA-Z0-9]*)(?=[\\s/>])"));
  static const QRegularExpression skipped(QStringLiteral("^(?:html|head|body|meta|title|style|script|link|base)$"),
                                          QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype from = 0;
  int n = 0;
  for (auto it = open.globalMatch(AHtml); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (skipped.match(m.captured(1)).hasMatch()) continue;
    out += AHtml.mid(from, m.capturedEnd() - from) + QStringLiteral(" data-fvbox=\"%1\"").arg(n++);
    from = m.capturedEnd();
  }
  return out + AHtml.mid(from);
}

// A container's element: its mark, else the smallest element around the marked parents of its
// texts.
const char* const kNewsletterOriginalScript = R"JS(
const fvMarked = m => document.querySelector('[data-fvbox="' + m + '"]');
function fvOriginal(i) {
  const b = fvBoxes[i];
  if (!Array.isArray(b)) return fvMarked(b);
  const parents = b.map(fvMarked).filter(e => e);
  if (!parents.length) return null;
  let e = parents[0];
  while (e && !parents.every(p => e.contains(p))) e = e.parentElement;
  while (e && getComputedStyle(e).display.startsWith('inline')) e = e.parentElement;
  return e;
}
)JS";

// Follows a node path ("tag[index]/...") from the root; null when a step does not fit.
const THtmlNode* ResolvePath(const THtmlNode* ARoot, const QString& APath)
{
  const THtmlNode* n = ARoot;
  for (const QString& step : APath.split(u'/')) {
    const qsizetype open = step.indexOf(u'[');
    const int index = step.mid(open + 1, step.size() - open - 2).toInt();
    if (!n || open < 0 || index < 0 || size_t(index) >= n->Children.size()) return nullptr;
    n = n->Children[size_t(index)].get();
  }
  return n;
}

struct TFoundContainer {
  QString Name;
  QString Box;  // the data-fvbox of its element, empty when it has none
  QString Element;  // its tag and class
  QJsonObject Entry;
};

void FindContainers(const QString& AHtml, const QString& AStyles, float AWidth, const QString& APath, int ADepth,
                    std::vector<TFoundContainer>& AOut)
{
  const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(AHtml, AWidth, 0, ADepth == 0 ? QString() : AStyles);
  const std::unique_ptr<THtmlNode> tree = ParseHtmlTree(AHtml);
  for (qsizetype i = 0; i < blocks.size(); ++i) {
    const THtmlLayoutBlock& b = blocks[i];
    const QString at = APath + QStringLiteral("/%1").arg(i);
    if (b.Kind == mlbContainer && !b.NestedHtml.trimmed().isEmpty()) {
      const THtmlNode* e = ResolvePath(tree.get(), b.SourceNodePath);
      const bool element = e && e->Kind == hnElement;
      AOut.push_back({at, element ? e->Attr(u"data-fvbox") : QString(),
                      element ? e->TagName + u'.' + e->Attr(u"class") : b.SourceNodePath, NestedEntry(b)});
    }
    if (ADepth >= 6) continue;
    if (!b.NestedHtml.trimmed().isEmpty())
      FindContainers(BuildBlockNestedHtml(b), AStyles, AWidth, at + QStringLiteral("/nested"), ADepth + 1, AOut);
    for (qsizetype j = 0; j < b.CellItems.size(); ++j) {
      const THtmlLayoutCell& c = b.CellItems[j];
      if (c.IsSpanContinuation) continue;
      const QString cellAt = at + QStringLiteral("/cell%1").arg(j);
      if (!c.NestedHtml.trimmed().isEmpty())
        FindContainers(BuildCellInheritedNestedHtml(c, c.NestedHtml), AStyles, AWidth, cellAt + QStringLiteral("/nested"), ADepth + 1, AOut);
      if (!c.ContentHtml.trimmed().isEmpty())
        FindContainers(BuildCellInheritedNestedHtml(c, c.ContentHtml), AStyles, AWidth, cellAt + QStringLiteral("/content"), ADepth + 1, AOut);
    }
  }
}

// The marks of the elements around the page's texts that AHtml names by source id: where a
// rewrite made a container's element anew, the smallest element around them stands for it.
QJsonArray TextParentMarks(const QString& AHtml, const QHash<uint64_t, const THtmlNode*>& APageNodes)
{
  static const QRegularExpression sourceId(QStringLiteral("ombmail-layout-text-source-id=(\\d+)"));
  QJsonArray out;
  for (auto it = sourceId.globalMatch(AHtml); it.hasNext();) {
    const THtmlNode* text = APageNodes.value(it.next().captured(1).toULongLong());
    if (!text || text->Text.trimmed().isEmpty() || !text->Parent) continue;
    if (const QString mark = text->Parent->Attr(u"data-fvbox"); !mark.isEmpty() && !out.contains(mark)) out.append(mark);
  }
  return out;
}

void IndexNodes(const THtmlNode* ANode, QHash<uint64_t, const THtmlNode*>& AOut)
{
  AOut.insert(ANode->NodeId, ANode);
  for (const auto& c : ANode->Children) IndexNodes(c.get(), AOut);
}

int ContainerCount(const QString& AHtml, const QString& AStyles, float AWidth)
{
  std::vector<TFoundContainer> found;
  FindContainers(AHtml, AStyles, AWidth, QStringLiteral("page"), 0, found);
  return int(found.size());
}

// At the page widths mail is read at: a desktop column and a phone.
class NewsletterContainerChromiumOracle : public testing::TestWithParam<int> {};

TEST_P(NewsletterContainerChromiumOracle, NewsletterContainersRenderLikeTheirElements)
{
  const int width = GetParam();
  static const QRegularExpression styleElement(QStringLiteral("<style\\b[^>]*>.*?</style>"),
                                               QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const QStringList files = QDir(QString::fromUtf8(kNewsletters)).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
  ASSERT_GE(files.size(), 50);
  int total = 0, agreeing = 0;
  QStringList seen;
  for (const QString& file : files) {
    const QString plain = QString::fromUtf8(FvTestReadFile(QString::fromUtf8(kNewsletters) + file));
    const QString html = MarkedElements(plain);
    QString styles;
    for (auto it = styleElement.globalMatch(html); it.hasNext();) styles += it.next().captured(0);
    std::vector<TFoundContainer> found;
    FindContainers(html, styles, width, QStringLiteral("page"), 0, found);
    // The marks change no decision.
    QString plainStyles;
    for (auto it = styleElement.globalMatch(plain); it.hasNext();) plainStyles += it.next().captured(0);
    ASSERT_EQ(int(found.size()), ContainerCount(plain, plainStyles, width)) << file.toStdString();
    if (found.empty()) continue;
    const std::unique_ptr<THtmlNode> pageTree = ParseHtmlTree(html);
    QHash<uint64_t, const THtmlNode*> pageNodes;
    IndexNodes(pageTree.get(), pageNodes);
    QJsonArray nested, boxes;
    for (const TFoundContainer& f : found) {
      QJsonObject entry = f.Entry;
      entry.insert(QLatin1String("anew"), f.Box.isEmpty());
      nested.append(entry);
      boxes.append(f.Box.isEmpty() ? QJsonValue(TextParentMarks(f.Entry.value(QLatin1String("html")).toString(), pageNodes)) : QJsonValue(f.Box));
    }
    const QString script = NestedDeclaration(nested) + QStringLiteral("const fvBoxes = ") +
                           QString::fromUtf8(QJsonDocument(boxes).toJson(QJsonDocument::Compact)) + QStringLiteral(";\n") +
                           QString::fromUtf8(kNewsletterOriginalScript) + QString::fromUtf8(kCompareScript);
    const QStringList chromium = FvTestChromiumRun(html, script, width, true);
    if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
    ASSERT_EQ(chromium.size(), 2 * qsizetype(found.size())) << file.toStdString();
    for (size_t i = 0; i < found.size(); ++i) {
      const QString name = QStringLiteral("%1 %2 at %3").arg(file, found[i].Name).arg(width);
      const QString& answer = chromium[2 * qsizetype(i) + 1];
      const bool ok = answer == u"ok";
      ++total;
      agreeing += ok;
      seen << name;
      const QString detail = QStringLiteral("%1 (box %2, element %3)")
                                 .arg(answer.left(500), found[i].Entry.value(QLatin1String("style")).toString(), found[i].Element);
      if (const auto known = kKnownContainerDifferences.find(name); known == kKnownContainerDifferences.end())
        EXPECT_TRUE(ok) << name.toStdString() << ": " << detail.toStdString();
      else if (ok) ADD_FAILURE() << name.toStdString() << " agrees with Chromium now: take it off the known differences";
      else std::printf("%s (known: %s): %s\n", qPrintable(name), known->second, qPrintable(detail));
    }
  }
  ASSERT_GT(total, 0);
  for (const auto& [name, reason] : kKnownContainerDifferences)
    if (name.endsWith(QStringLiteral(" at %1").arg(width))) EXPECT_TRUE(seen.contains(name)) << name.toStdString() << " is no container now";
  std::printf("newsletter containers rendering like their elements in Chromium at %d px: %d of %d\n", width, agreeing, total);
}
INSTANTIATE_TEST_SUITE_P(Layout, NewsletterContainerChromiumOracle, testing::Values(600, 320),
                         [](const auto& I) { return QStringLiteral("At%1").arg(I.param).toStdString(); });

}  // namespace
