// Paint order judged by headless Chromium: pages of overlapping relative, absolute, floated and
// in-flow boxes with ids and z-indexes. At the centre of every box and of every overlap of two
// boxes, Chromium's elementsFromPoint gives the topmost id; ours is the last scene item covering
// the point, the items taken in scene paint order grouped by the stacking phase of their chunk.
// Probes where the two engines put different boxes under the point are geometry questions (the
// geometry oracle judges those) and are printed, not counted.
// Pages where the flat scene order follows CSS must match at every probe; the others are the
// scene's intended differences (a flat order has no nested stacking contexts), printed.
// Table pages are judged apart: one table item paints its rows, then its cells in the item's
// cell paint order, so ours names the cells under a point from that order.
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.Offsets.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "platform/testing/FvTestUtil.h"

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

namespace {

struct TOrderPage {
  const char* Name;
  const char* Body;
  const char* Difference = nullptr;  // set where the flat order knowingly differs from CSS
};

// The scene's order is one flat key per item: negative z-index, then the flow, then positioned
// boxes with z-index 0, then positive z-index; inside a class by z, then in tree order.
const char* const kNoNestedContexts =
    "flat key (negative, flow, positioned z 0, positive; then z, then tree order): no nested stacking contexts";
const char* const kEffectsStayInFlow =
    "flat key: a box without position stays in the flow class, whatever its opacity or transform";

#define BOX(ID, STYLE) "<div id=\"" ID "\" style=\"" STYLE "\"></div>"

const TOrderPage kPages[] = {
    {"AbsoluteSiblingsByZ",
     BOX("a", "position:absolute;left:20px;top:20px;width:200px;height:100px;background:#f00;z-index:3")
     BOX("b", "position:absolute;left:100px;top:60px;width:200px;height:100px;background:#0f0;z-index:1")
     BOX("c", "position:absolute;left:160px;top:40px;width:200px;height:100px;background:#00f;z-index:2")},
    {"AutoAndZeroInTreeOrder",
     BOX("a", "position:absolute;left:20px;top:20px;width:200px;height:100px;background:#f00;z-index:0")
     BOX("b", "position:absolute;left:100px;top:60px;width:200px;height:100px;background:#0f0")
     BOX("c", "position:relative;left:150px;top:30px;width:200px;height:100px;background:#00f;z-index:0"),
     "absolute boxes are placed after the flow and paint after in-flow boxes of the same z-index"},
    {"AbsoluteAfterFlowInTreeOrder",
     BOX("rel", "position:relative;left:40px;top:10px;width:200px;height:100px;background:#f00")
     BOX("a", "position:absolute;left:20px;top:20px;width:200px;height:100px;background:#0f0")
     BOX("b", "position:absolute;left:100px;top:60px;width:200px;height:100px;background:#00f;z-index:0")},
    {"RelativeNegativeBelowStatic",
     BOX("s1", "width:300px;height:60px;background:#eee")
     BOX("rn", "position:relative;top:-40px;left:30px;z-index:-1;width:200px;height:80px;background:#f00")
     BOX("s2", "margin-top:-50px;width:250px;height:60px;background:#0f0")},
    {"PositiveOverFloat",
     BOX("fl", "float:right;width:200px;height:120px;background:#f00")
     BOX("p", "position:absolute;right:100px;top:30px;width:200px;height:60px;background:#0f0;z-index:4")},
    {"NegativeBelowFlow",
     BOX("flow", "width:300px;height:120px;background:#eee")
     BOX("neg", "position:absolute;left:100px;top:50px;width:200px;height:150px;background:#f00;z-index:-1")
     BOX("neg2", "position:absolute;left:250px;top:80px;width:100px;height:100px;background:#0f0;z-index:-2")},
    {"RelativeAboveLaterStatic",
     BOX("rel", "position:relative;top:40px;width:300px;height:60px;background:#f00")
     BOX("stat", "width:300px;height:60px;background:#0f0")},
    {"RelativeZeroOverLaterPulledUpBlock",
     "<div id=\"doc\" style=\"position:relative;z-index:0;width:300px;background:#eee\">"
     "<div id=\"lead\" style=\"background:#00f\">lead</div>"
     "<div id=\"inner\" style=\"background:#f00\">inner<br>text<br>lines</div></div>"
     "<div id=\"foot\" style=\"margin-top:-2em;width:200px;background:#0f0\">footer<br>text</div>"},
    {"RelativeAutoOverLaterPulledUpBlock",
     "<div id=\"doc\" style=\"position:relative;width:300px;padding-bottom:20px;background:#eee\">"
     "<div id=\"lead\" style=\"background:#00f\">lead</div>"
     "<div id=\"inner\" style=\"background:#f00\">inner<br>text<br>lines</div></div>"
     "<div id=\"foot\" style=\"margin-top:-3em;width:200px;background:#0f0\">footer<br>text</div>"},
    {"PositiveAboveAuto",
     BOX("pos", "position:relative;z-index:1;width:200px;height:80px;background:#f00")
     BOX("auto", "position:relative;top:-40px;left:50px;width:200px;height:80px;background:#0f0")
     BOX("abs", "position:absolute;left:30px;top:20px;width:100px;height:100px;background:#00f;z-index:2")},
    {"EqualPositiveZInTreeOrder",
     BOX("a", "position:absolute;left:20px;top:20px;width:150px;height:100px;background:#f00;z-index:1")
     BOX("b", "position:absolute;left:80px;top:50px;width:150px;height:100px;background:#0f0;z-index:1")
     BOX("c", "position:absolute;left:140px;top:80px;width:150px;height:100px;background:#00f;z-index:1")
     BOX("d", "position:absolute;left:60px;top:110px;width:150px;height:100px;background:#ff0;z-index:1")},
    {"NegativeOrderAmongThemselves",
     BOX("m1", "position:absolute;left:20px;top:20px;width:150px;height:100px;background:#f00;z-index:-1")
     BOX("m3", "position:absolute;left:80px;top:50px;width:150px;height:100px;background:#0f0;z-index:-3")
     BOX("m2", "position:absolute;left:140px;top:30px;width:150px;height:100px;background:#00f;z-index:-2")
     BOX("z0", "position:absolute;left:200px;top:60px;width:150px;height:100px;background:#ff0")},
    {"AutoParentPositiveChild",
     "<div id=\"parent\" style=\"position:relative;width:300px;height:150px;background:#eee\">"
     BOX("child", "position:absolute;left:50px;top:50px;width:150px;height:80px;background:#f00;z-index:5") "</div>"
     BOX("sib", "position:absolute;left:100px;top:40px;width:200px;height:80px;background:#0f0;z-index:2")},
    {"AutoParentNegativeChild",
     "<div id=\"parent\" style=\"position:relative;width:300px;height:150px;background:#eee\">"
     BOX("neg", "position:absolute;left:200px;top:50px;width:150px;height:80px;background:#f00;z-index:-1") "</div>"},
    {"FloatUnderPositioned",
     BOX("fl", "float:left;width:150px;height:100px;background:#f00")
     BOX("abs", "position:absolute;left:100px;top:30px;width:150px;height:60px;background:#0f0")
     BOX("neg", "position:absolute;left:50px;top:60px;width:80px;height:100px;background:#00f;z-index:-1")},
    {"PositiveEarlierOverZeroLater",
     BOX("rel", "position:relative;z-index:1;left:60px;width:200px;height:100px;background:#f00")
     BOX("abs", "position:absolute;left:20px;top:40px;width:200px;height:100px;background:#0f0;z-index:0")
     BOX("abs2", "position:absolute;left:180px;top:20px;width:150px;height:60px;background:#00f")},
    {"AllLayersAtOnePoint",
     BOX("flow", "width:400px;height:200px;background:#eee")
     BOX("neg", "position:absolute;left:50px;top:50px;width:300px;height:100px;background:#f00;z-index:-1")
     BOX("rel", "position:relative;top:-150px;left:100px;width:250px;height:80px;background:#0f0")
     BOX("abs1", "position:absolute;left:150px;top:80px;width:100px;height:100px;background:#00f;z-index:1")
     BOX("abs2", "position:absolute;left:200px;top:30px;width:100px;height:100px;background:#ff0;z-index:2")},
    {"FloatOverLaterBlock",
     BOX("fl", "float:left;width:150px;height:100px;background:#f00")
     BOX("blk", "width:300px;height:50px;background:#0f0")},
    {"StackingParentTrapsChild",
     "<div id=\"parent\" style=\"position:relative;z-index:1;width:300px;height:150px;background:#eee\">"
     BOX("child", "position:absolute;left:50px;top:50px;width:150px;height:80px;background:#f00;z-index:10") "</div>"
     BOX("sib", "position:absolute;left:100px;top:40px;width:200px;height:80px;background:#0f0;z-index:2"),
     "z-index on a positioned parent does not confine its children"},
    // Nested stacking contexts: a context paints its descendants inside itself, at its own level.
    {"AbsoluteParentConfinesHigherChild",
     "<div id=\"parent\" style=\"position:absolute;left:20px;top:20px;z-index:1;width:300px;height:150px;background:#eee\">"
     BOX("child", "position:absolute;left:30px;top:30px;width:150px;height:80px;background:#f00;z-index:50") "</div>"
     BOX("sib", "position:absolute;left:120px;top:60px;width:200px;height:80px;background:#0f0;z-index:2"),
     kNoNestedContexts},
    {"ContextLiftsLowerChild",
     "<div id=\"parent\" style=\"position:relative;z-index:5;width:300px;height:150px;background:#eee\">"
     BOX("child", "position:absolute;left:50px;top:50px;width:150px;height:80px;background:#f00;z-index:1") "</div>"
     BOX("sib", "position:absolute;left:100px;top:40px;width:200px;height:80px;background:#0f0;z-index:3"),
     kNoNestedContexts},
    {"NestedContextsTwoLevels",
     "<div id=\"outer\" style=\"position:relative;z-index:1;width:360px;height:200px;background:#eee\">"
     "<div id=\"inner\" style=\"position:absolute;left:20px;top:20px;z-index:8;width:250px;height:150px;background:#ccc\">"
     BOX("deep", "position:absolute;left:20px;top:20px;width:150px;height:80px;background:#f00;z-index:99") "</div></div>"
     BOX("sib", "position:absolute;left:120px;top:50px;width:200px;height:80px;background:#0f0;z-index:2"),
     kNoNestedContexts},
    {"OpacityConfinesChild",
     "<div id=\"parent\" style=\"opacity:0.9;width:300px;height:150px;background:#eee\">"
     BOX("child", "position:absolute;left:60px;top:60px;width:150px;height:80px;background:#f00;z-index:10") "</div>"
     BOX("sib", "position:absolute;left:110px;top:50px;width:200px;height:80px;background:#0f0;z-index:1"),
     kNoNestedContexts},
    {"TransformConfinesChild",
     "<div id=\"parent\" style=\"transform:translateX(0);width:300px;height:150px;background:#eee\">"
     BOX("child", "position:absolute;left:50px;top:50px;width:150px;height:80px;background:#f00;z-index:10") "</div>"
     BOX("sib", "position:absolute;left:100px;top:60px;width:200px;height:80px;background:#0f0;z-index:1"),
     kNoNestedContexts},
    {"OpacityPaintsWithPositioned",
     BOX("rel", "position:relative;width:300px;height:80px;background:#f00")
     BOX("op", "opacity:0.5;margin-top:-40px;margin-left:60px;width:300px;height:80px;background:#0f0")
     BOX("later", "margin-top:-40px;margin-left:120px;width:300px;height:60px;background:#00f"),
     kEffectsStayInFlow},
    {"NegativeChildInsideZeroContext",
     "<div id=\"parent\" style=\"position:relative;z-index:0;width:300px;height:150px;background:#eee\">"
     BOX("neg", "position:absolute;left:150px;top:50px;width:200px;height:80px;background:#f00;z-index:-1") "</div>",
     kNoNestedContexts},
    {"NegativeChildInsideOpacity",
     "<div id=\"parent\" style=\"opacity:0.8;width:300px;height:150px;background:#eee\">"
     BOX("neg", "position:absolute;left:150px;top:50px;width:200px;height:80px;background:#f00;z-index:-1") "</div>"
     BOX("after", "position:absolute;left:200px;top:100px;width:200px;height:80px;background:#00f;z-index:-2"),
     kNoNestedContexts},
    {"StaticZIndexIgnored",
     BOX("a", "z-index:5;width:300px;height:60px;background:#f00")
     BOX("b", "position:relative;top:-30px;width:300px;height:60px;background:#0f0")
     BOX("c", "z-index:-1;margin-top:-40px;margin-left:100px;width:300px;height:60px;background:#00f")},
    {"InFlowChildOfAutoParent",
     "<div id=\"parent\" style=\"position:relative;width:300px;padding:10px;background:#eee\">"
     BOX("inner", "width:200px;height:60px;background:#f00") "</div>",
     "in-flow children of a positioned box paint in the normal flow, below it"},
};

// Tables: rows "rN" and their cells "rNcK" (K the cell's column), so that ours can name the
// rows and cells of a table item.
#define TABLE(ROWS) "<table style=\"border-spacing:0\">" ROWS "</table>"
#define TR(ID, STYLE, CELLS) "<tr id=\"" ID "\" style=\"" STYLE "\">" CELLS "</tr>"
#define TD(ID, STYLE) "<td id=\"" ID "\" style=\"width:100px;height:40px;" STYLE "\"></td>"

const TOrderPage kTablePages[] = {
    {"TableRelativeCellOverNeighbour",
     TABLE(TR("r0", "", TD("r0c0", "background:#f00;position:relative;left:50px") TD("r0c1", "background:#0f0") TD("r0c2", "background:#00f"))
           TR("r1", "", TD("r1c0", "background:#ff0") TD("r1c1", "background:#0ff;position:relative;left:-40px;top:-20px") TD("r1c2", "background:#f0f")))},
    {"TableRelativeCellsInTreeOrder",
     TABLE(TR("r0", "", TD("r0c0", "background:#f00;position:relative;left:60px;top:10px") TD("r0c1", "background:#0f0;position:relative;left:30px")
              TD("r0c2", "background:#00f;position:relative;top:20px")))},
    {"TableCellsByZIndex",
     TABLE(TR("r0", "", TD("r0c0", "background:#f00;position:relative;left:60px;z-index:3") TD("r0c1", "background:#0f0;position:relative;z-index:1")
              TD("r0c2", "background:#00f;position:relative;left:-60px;z-index:2")))},
    {"TablePositiveCellOverLaterRelative",
     TABLE(TR("r0", "", TD("r0c0", "background:#f00;position:relative;left:50px;top:20px;z-index:1") TD("r0c1", "background:#0f0"))
           TR("r1", "", TD("r1c0", "background:#00f;position:relative;left:20px") TD("r1c1", "background:#ff0")))},
    {"TableNegativeCellUnderNeighbours",
     TABLE(TR("r0", "", TD("r0c0", "background:#f00") TD("r0c1", "background:#0f0"))
           TR("r1", "", TD("r1c0", "background:#00f;position:relative;top:-20px;left:30px;z-index:-1") TD("r1c1", "background:#ff0")))},
    {"TableRelativeRowOverRowAbove",
     TABLE(TR("r0", "background:#eee", TD("r0c0", "background:#f00") TD("r0c1", "background:#0f0"))
           TR("r1", "position:relative;top:-20px;left:20px;background:#ccc", TD("r1c0", "background:#00f") TD("r1c1", "background:#ff0")))},
    {"TablePositiveRowOverLaterRow",
     TABLE(TR("r0", "", TD("r0c0", "background:#eee") TD("r0c1", "background:#ddd"))
           TR("r1", "position:relative;top:20px;z-index:2", TD("r1c0", "background:#f00") TD("r1c1", "background:#0f0"))
           TR("r2", "", TD("r2c0", "background:#00f") TD("r2c1", "background:#ff0")))},
    {"TableNegativeRowUnderRowAbove",
     TABLE(TR("r0", "", TD("r0c0", "background:#f00") TD("r0c1", "background:#0f0"))
           TR("r1", "position:relative;top:-20px;z-index:-1", TD("r1c0", "background:#00f") TD("r1c1", "background:#ff0")))},
    {"TableRelativeFirstRow",
     TABLE(TR("r0", "position:relative;top:20px;left:20px", TD("r0c0", "background:#f00") TD("r0c1", "background:#0f0"))
           TR("r1", "", TD("r1c0", "background:#00f") TD("r1c1", "background:#ff0"))),
     "a table item takes its first row's relative offset and layer as its own"},
    {"TablePositiveCellInNegativeRow",
     TABLE(TR("r0", "", TD("r0c0", "background:#f00") TD("r0c1", "background:#0f0"))
           TR("r1", "position:relative;z-index:-1", TD("r1c0", "background:#00f;position:relative;top:-20px;z-index:5") TD("r1c1", "background:#ff0"))),
     "a cell's z-index does not stay inside its row's stacking context"},
};

#undef TD
#undef TR
#undef TABLE
#undef BOX

// "x|y|ids topmost first|c or o" at box centres (c) and at the centres of overlaps of two boxes (o).
const char* const kProbeScript =
    "const els = [...document.querySelectorAll('[id]')];"
    "const rs = els.map(e => e.getBoundingClientRect()); const pts = [];"
    "for (let i = 0; i < rs.length; ++i) { const a = rs[i]; if (a.width < 2 || a.height < 2) continue;"
    "  pts.push([a.left + a.width / 2, a.top + a.height / 2, 'c']);"
    "  for (let j = i + 1; j < rs.length; ++j) { const b = rs[j];"
    "    const l = Math.max(a.left, b.left), t = Math.max(a.top, b.top), r = Math.min(a.right, b.right),"
    "          bo = Math.min(a.bottom, b.bottom);"
    "    if (r - l >= 2 && bo - t >= 2) pts.push([(l + r) / 2, (t + bo) / 2, 'o']); } }"
    "for (const [x, y, kind] of pts) fvOut.push([x + scrollX, y + scrollY,"
    "  document.elementsFromPoint(x, y).filter(e => e.id).map(e => e.id).join(','), kind].join('|'));";

QString Page(const char* ABody)
{
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + QString::fromUtf8(ABody) +
         QStringLiteral("</body></html>");
}

struct TOurScene {
  QList<THtmlPaintItem> Painted;  // first painted first
  QList<QString> Ids;             // by item, empty where the source element has none
  QList<QStringList> RowIds;      // by item: a table item's rows, which name its cells
  QStringList Known;              // every id ours hit-tests: items and table cells
};

bool IsTableItem(const THtmlPaintItem& AItem) { return AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup; }

QString CellIdOf(const QStringList& ARowIds, const THtmlPaintTableCellMeta& ACell)
{
  const QString row = ARowIds.value(ACell.RowIndex);
  return row.isEmpty() ? QString() : row + u'c' + QString::number(ACell.ColumnIndex);
}

TOurScene OurScene(const char* ABody, float AWidth)
{
  QList<QString> blockIds;
  THtmlPaintScene scene = BuildHtmlPaintScene(Page(ABody), AWidth, &blockIds);
  PrepareScenePaintOrder(scene);
  // The viewer paints chunk phases in order, the scene order inside each phase.
  const auto phaseOf = [](const THtmlPaintItem& AItem) {
    THtmlPaintChunk c;
    c.Kind = PaintChunkKindOf(AItem);
    c.ZIndex = AItem.ZIndex;
    c.PositionKind = AItem.PositionKind;
    return StackingPhaseOf(c);
  };
  std::stable_sort(scene.Items.begin(), scene.Items.end(),
                   [&](const THtmlPaintItem& A, const THtmlPaintItem& B) { return phaseOf(A) < phaseOf(B); });
  TOurScene out;
  out.Painted = scene.Items;
  for (const THtmlPaintItem& item : scene.Items) {
    const int32_t b = item.SourceBlockIndex;
    QStringList rows;
    if (IsTableItem(item))
      for (qsizetype j = 0; j < item.TableRows.size(); ++j) rows << blockIds.value(b + j);
    // A table item stands for its rows and cells, which are named by their own.
    out.Ids.append(!rows.isEmpty() ? QString() : b >= 0 && b < blockIds.size() ? blockIds[b] : QString());
    out.Known << out.Ids.last();
    for (const THtmlPaintTableCellMeta& cell : item.TableCells) out.Known << CellIdOf(rows, cell);
    out.RowIds.append(rows);
  }
  out.Known.removeAll(QString());
  return out;
}

// Half-open like the browser's hit test: the left and top edges belong to the box.
bool Covers(const QRectF& ARect, qreal AX, qreal AY)
{
  return AX >= ARect.left() && AX < ARect.right() && AY >= ARect.top() && AY < ARect.bottom();
}

// A table item paints its rows' chrome, then its cells in cell paint order: the cells under the
// point, topmost first. Rows are no hit-test targets in Chromium; they count through their cells.
void AddTableStack(const THtmlPaintItem& AItem, const QStringList& ARowIds, qreal AX, qreal AY, QStringList& AOut)
{
  for (qsizetype k = AItem.CellPaintOrder.size() - 1; k >= 0; --k) {
    const int32_t c = AItem.CellPaintOrder[k];
    if (c < 0 || c >= AItem.CellRects.size() || c >= AItem.TableCells.size() || AItem.TableCells[c].IsSpanContinuation) continue;
    const QString id = CellIdOf(ARowIds, AItem.TableCells[c]);
    if (!id.isEmpty() && Covers(AItem.CellRects[c], AX, AY) && !AOut.contains(id)) AOut.append(id);
  }
}

// Ids of the items covering the point, topmost first, each once.
QStringList OurStack(const TOurScene& AScene, qreal AX, qreal AY)
{
  QStringList out;
  for (qsizetype i = AScene.Painted.size() - 1; i >= 0; --i) {
    if (!AScene.RowIds[i].isEmpty()) AddTableStack(AScene.Painted[i], AScene.RowIds[i], AX, AY, out);
    if (AScene.Ids[i].isEmpty() || !Covers(AScene.Painted[i].Rect, AX, AY)) continue;
    if (!out.contains(AScene.Ids[i])) out.append(AScene.Ids[i]);
  }
  return out;
}

struct TTally {
  int Total = 0, Geometry = 0, Probes = 0, Agree = 0, Overlaps = 0, OverlapsAgree = 0, Listed = 0, ListedAgree = 0, StacksAgree = 0;
};

// Judges every probe of the pages against Chromium: probes of the fixed list must agree.
template <size_t N>
void JudgePages(const TOrderPage (&APages)[N], TTally& T)
{
  for (const TOrderPage& page : APages) {
    const QStringList theirs = FvTestChromiumRun(QString::fromUtf8(page.Body), QString::fromLatin1(kProbeScript), 800);
    ASSERT_FALSE(theirs.isEmpty()) << page.Name << ": chromium gave no answer";
    const TOurScene ours = OurScene(page.Body, 800);
    for (const QString& line : theirs) {
      const QStringList f = line.split(u'|');
      ASSERT_EQ(f.size(), 4) << line.toStdString();
      const bool overlap = f[3] == u'o';
      const qreal x = f[0].toDouble(), y = f[1].toDouble();
      const QStringList stack = f[2].isEmpty() ? QStringList() : f[2].split(u',');
      const QString top = stack.value(0);
      const QStringList mine = OurStack(ours, x, y);
      // Chromium lists ancestors too; compare the stack over the ids we painted.
      QStringList theirPainted;
      for (const QString& id : stack)
        if (ours.Known.contains(id)) theirPainted.append(id);
      ++T.Total;
      QStringList a = mine, b = theirPainted;
      a.sort();
      b.sort();
      // A box missing or placed elsewhere is a geometry question, judged by the geometry oracle.
      if ((!top.isEmpty() && !ours.Known.contains(top)) || a != b) {
        ++T.Geometry;
        std::printf("geometry differs on %s at %.1f,%.1f: chromium %s, ours %s\n", page.Name, x, y, qPrintable(f[2]),
                    qPrintable(mine.join(u',')));
        continue;
      }
      const bool same = mine.value(0) == top;
      ++T.Probes;
      T.Agree += same;
      T.Overlaps += overlap;
      T.OverlapsAgree += overlap && same;
      T.StacksAgree += mine == theirPainted;
      if (!page.Difference) {
        ++T.Listed;
        T.ListedAgree += same;
        EXPECT_TRUE(same) << page.Name << " at " << x << ',' << y << ": chromium " << qPrintable(f[2]) << ", ours "
                          << qPrintable(mine.join(u','));
      } else if (!same) {
        std::printf("intended difference on %s (%s) at %.1f,%.1f: chromium %s, ours %s\n", page.Name, page.Difference, x, y,
                    qPrintable(f[2]), qPrintable(mine.join(u',')));
      }
    }
  }
}

void PrintTally(const char* AWhat, const TTally& T)
{
  std::printf("%s against chromium: topmost agrees at %d of %d probes (%.1f %%; at overlaps %d of %d), whole stacks at %d; "
              "fixed list %d of %d; %d of %d probes left out where the boxes under the point differ\n",
              AWhat, T.Agree, T.Probes, T.Probes ? 100.0 * T.Agree / T.Probes : 0.0, T.OverlapsAgree, T.Overlaps, T.StacksAgree,
              T.ListedAgree, T.Listed, T.Geometry, T.Total);
}

TEST(ScenePaintOrderOracle, TopmostMatchesChromiumElementFromPoint)
{
  FV_REQUIRE_TOOL("chromium");
  TTally t;
  JudgePages(kPages, t);
  PrintTally("paint order", t);
  EXPECT_GT(t.Overlaps, 30);
  EXPECT_GT(t.Listed, 30);
}

// Rows and cells of one table, ordered inside its item: relative cells over their neighbours,
// z-indexes of cells, relative rows over the rows around them.
TEST(ScenePaintOrderOracle, TableRowsAndCellsMatchChromiumElementFromPoint)
{
  FV_REQUIRE_TOOL("chromium");
  TTally t;
  JudgePages(kTablePages, t);
  PrintTally("table paint order", t);
  EXPECT_GT(t.Overlaps, 20);
  EXPECT_GT(t.Listed, 20);
}

}  // namespace
