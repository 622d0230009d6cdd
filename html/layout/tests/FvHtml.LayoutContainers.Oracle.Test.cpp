// Container blocks judged by headless Chromium. Each page marks its boxes with data-box; the
// builder must turn each into one container block (in order). Chromium then lays out every
// block's nested HTML in a box built from the block's own width, background, border and
// padding, and its text boxes must sit where the original container's do (within 4 px, same
// order); the blocks' text, nested HTML included, must equal the page's innerText.
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutPromote.h"
#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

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

// The border-box width the block is bounded to in pixels (its width, else its maximum), or 0.
float BoundWidth(const THtmlLayoutBlock& B)
{
  if (B.WidthPercent > 0 || B.MaxWidthPercent > 0) return 0;
  return B.WidthPx > 0 ? B.WidthPx : B.MaxWidthPx > 0 ? B.MaxWidthPx : 0;
}

const char* kScript = R"JS(
const boxes = Array.from(document.querySelectorAll('[data-box]'));
fvOut.push(document.body.innerText);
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
const originals = boxes.map(b => ({boxes: textBoxes(b), width: b.getBoundingClientRect().width, cs: getComputedStyle(b)}));
let nextTop = document.documentElement.scrollHeight + 100;
fvNested.forEach((n, i) => {
  const o = originals[i];
  if (!o) { fvOut.push('box ' + i + ' has no original'); return; }
  const d = document.createElement('div');
  d.style.cssText = 'position:absolute;left:0;top:' + nextTop + 'px;width:' + o.width + 'px;' + n.style;
  d.innerHTML = n.html;
  document.body.appendChild(d);
  nextTop += d.getBoundingClientRect().height + 100;
  const mine = textBoxes(d), cs = getComputedStyle(d);
  const faults = [];
  for (const p of ['backgroundColor', 'borderTopWidth', 'borderRightWidth', 'borderBottomWidth', 'borderLeftWidth', 'paddingTop',
                   'paddingLeft', 'paddingRight', 'paddingBottom'])
    if (cs[p] !== o.cs[p]) faults.push(p + ' ' + cs[p] + ' vs ' + o.cs[p]);
  if (n.width > 0 && Math.abs(n.width - o.width) > 1) faults.push('width ' + n.width + ' vs ' + o.width);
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
      nested.append(QJsonObject{
          {QStringLiteral("html"), b.NestedHtml}, {QStringLiteral("style"), BoxStyle(b)}, {QStringLiteral("width"), BoundWidth(b)}});
      boxSlots.push_back(ours.size());
      ours << QString();
      ++containers;
    } else {
      ours << HtmlLayoutBlockText(b);
    }
  }
  ASSERT_EQ(containers, page.Boxes) << HtmlLayoutBlocksJson(blocks).toStdString();
  // "<" escaped, so that no markup in the nested HTML can end or escape the script element.
  const QString json = QString::fromUtf8(QJsonDocument(nested).toJson(QJsonDocument::Compact)).replace(u'<', QStringLiteral("\\u003c"));
  const QString script = QStringLiteral("const fvNested = ") + json +
                         QStringLiteral(";\n") + QString::fromUtf8(kScript);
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

}  // namespace
