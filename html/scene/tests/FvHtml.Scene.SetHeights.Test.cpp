// A set height is the box's height: what it holds overflows and the flow goes on below the box,
// while a min-height, an auto height, a percentage with nothing to resolve against and a table
// cell's height let the box grow with its content. The figures were read once from headless
// Chromium 156 (`chromium --headless --dump-dom --window-size=800,100` of each body, a script
// writing getBoundingClientRect of every id'd element and document.documentElement.scrollHeight
// into the page), default fonts.
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/tests/FvHtml.Scene.BoxesById.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TBoxFigure {
  const char* Id;
  double Top, Height;
};

struct THeightCase {
  const char* Name;
  const char* Body;
  std::vector<TBoxFigure> Boxes;
  double PageHeight;  // scrollHeight: the overflow counts
};

const THeightCase kCases[] = {
    {"Overflows", "<div id=a style=\"height:10px\"><div id=i style=\"height:100px;background:#ccc\"></div></div><p id=p>x</p>",
     {{"a", 8, 10}, {"i", 8, 100}, {"p", 34, 18}}, 108},
    {"OverflowingParagraphs",
     "<div id=a style=\"height:20px;background:#eee;border-top:1px solid #ccc\"><p>one</p><p>two</p><p>three</p></div><p id=p>after</p>",
     {{"a", 8, 21}, {"p", 45, 18}}, 111},
    // A border-box height holds the padding and the border; the inner box passes it by 2 px.
    {"BorderBoxPadded",
     "<div id=a style=\"height:44px;box-sizing:border-box;padding:6px;border:1px solid #ccc;margin:12px 0\">"
     "<div id=i style=\"height:30px;border:1px solid #999\">x</div></div><p id=p>after</p>",
     {{"a", 12, 44}, {"i", 19, 32}, {"p", 72, 18}}, 106},
    {"FlexRow",
     "<div id=a style=\"display:flex;align-items:center;margin:12px 0;padding:6px;border:1px solid #ccc;height:44px;"
     "box-sizing:border-box\"><div id=i style=\"flex:1 1 auto;height:30px;border:1px solid #999\">x</div></div><p id=p>after</p>",
     {{"a", 12, 44}, {"p", 72, 18}}, 106},
    {"ContentBoxPadded", "<div id=a style=\"height:20px;padding:5px;border:2px solid #ccc\"><div style=\"height:60px\">x</div></div><p id=p>after</p>",
     {{"a", 8, 34}, {"p", 58, 18}}, 92},
    // The box's own margin follows its set bottom, not the content's.
    {"MarginBelow", "<div id=a style=\"height:10px;margin-bottom:30px;border-top:1px solid #ccc\"><p>one</p><p>two</p></div><p id=p>after</p>",
     {{"a", 8, 11}, {"p", 49, 18}}, 83},
    {"MinHeightWins", "<div id=a style=\"height:10px;min-height:30px\"><div style=\"height:100px\"></div></div><p id=p>x</p>",
     {{"a", 8, 30}, {"p", 54, 18}}, 108},
    {"MinHeightGrows", "<div id=a style=\"min-height:10px\"><div style=\"height:100px\"></div></div><p id=p>x</p>",
     {{"a", 8, 100}, {"p", 124, 18}}, 158},
    {"PercentUnresolved", "<div style=\"height:50%\"><div style=\"height:100px;background:#ccc\">x</div></div><p id=p>x</p>",
     {{"p", 124, 18}}, 158},
    {"CellGrows",
     "<table cellspacing=0 cellpadding=0><tr><td style=\"height:10px\">a<br>b<br>c</td></tr></table><p id=p>x</p>", {{"p", 78, 18}}, 112},
    // A set height leaves the top open: the first child's margin still collapses through the box.
    {"TopMarginThrough", "<div id=a style=\"height:10px\"><div id=i style=\"height:100px;margin-top:20px\"></div></div><p id=p>x</p>",
     {{"a", 20, 10}, {"i", 20, 100}, {"p", 46, 18}}, 120},
    {"ParagraphMarginThrough", "<div id=a style=\"height:10px;background:#eee\"><p id=i>x</p></div><p id=p>x</p>",
     {{"a", 16, 10}, {"i", 16, 18}, {"p", 42, 18}}, 76},
    {"TopMarginThroughTwo",
     "<div style=\"margin-top:30px\"><div id=a style=\"height:10px;background:#eee\"><p id=i>x</p></div></div><p id=p>x</p>",
     {{"a", 30, 10}, {"i", 30, 18}, {"p", 56, 18}}, 90},
    // An empty child's margins meet the box's own above it: the box of a set height never collapses through.
    {"EmptyChildMarginAbove", "<div id=a style=\"height:10px;background:#eee\"><div style=\"margin-top:20px\"></div></div><p id=p>x</p>",
     {{"a", 20, 10}, {"p", 46, 18}}, 80},
    // A max-height bounds an auto height in the flow: the content overflows it.
    {"MaxHeightBounds", "<div id=a style=\"max-height:20px\"><div id=i style=\"height:100px\"></div></div><p id=p>x</p>",
     {{"a", 8, 20}, {"i", 8, 100}, {"p", 44, 18}}, 108},
    {"MaxHeightContentBox",
     "<div id=a style=\"max-height:20px;padding:5px;border:1px solid #ccc\"><div style=\"height:60px\">x</div></div><p id=p>x</p>",
     {{"a", 8, 32}, {"p", 56, 18}}, 90},
    // It leaves the height auto: the last child's margin still collapses through the bottom.
    {"MaxHeightMarginThrough",
     "<div id=a style=\"max-height:20px;background:#eee\"><div style=\"height:10px;margin-bottom:40px\"></div></div><p id=p>x</p>",
     {{"a", 8, 10}, {"p", 58, 18}}, 92},
    // Once it caps the box, the box ends there with its last margin inside; so with a min-height that lifts it.
    {"MaxHeightHoldsMargin",
     "<div id=a style=\"max-height:20px\"><div id=i style=\"height:30px;margin-bottom:40px\"></div></div><p id=p>x</p>",
     {{"a", 8, 20}, {"i", 8, 30}, {"p", 44, 18}}, 78},
    {"MinHeightHoldsMargin", "<div id=a style=\"min-height:40px\"><div style=\"height:10px;margin-bottom:40px\"></div></div><p id=p>x</p>",
     {{"a", 8, 40}, {"p", 64, 18}}, 98},
    // Max-height caps a height, min-height wins over both.
    {"MaxHeightOverHeight", "<div id=a style=\"height:50px;max-height:20px\"><div style=\"height:100px\"></div></div><p id=p>x</p>",
     {{"a", 8, 20}, {"p", 44, 18}}, 108},
    {"MinOverMaxAndHeight",
     "<div id=a style=\"height:50px;max-height:20px;min-height:30px\"><div style=\"height:100px\"></div></div><p id=p>x</p>",
     {{"a", 8, 30}, {"p", 54, 18}}, 108},
    {"MinOverMax", "<div id=a style=\"max-height:20px;min-height:30px\"><div style=\"height:100px\"></div></div><p id=p>x</p>",
     {{"a", 8, 30}, {"p", 54, 18}}, 108},
    {"MinHeightHolds", "<div id=a style=\"min-height:40px\"><div style=\"height:10px\"></div></div><p id=p>x</p>",
     {{"a", 8, 40}, {"p", 64, 18}}, 98},
    // A text block's min-height wins over its lines and its height, outside its padding and border.
    {"TextMinHeight", "<div id=a style=\"min-height:40px;padding:5px;border:1px solid\">x</div><p id=p>x</p>", {{"a", 8, 52}, {"p", 76, 18}},
     110},
    {"TextMinOverHeight", "<div id=a style=\"height:10px;min-height:30px\">a<br>b<br>c</div><p id=p>x</p>", {{"a", 8, 30}, {"p", 54, 18}},
     88},
    // Lines cut at a text block's max-height leave it as tall as the bound, padding outside unless border-box.
    {"TextMaxHeight", "<div id=a style=\"max-height:30px;padding:4px\">a<br>b<br>c</div><p id=p>x</p>", {{"a", 8, 38}, {"p", 62, 18}},
     96},
    {"TextMaxHeightBorderBox", "<div id=a style=\"max-height:30px;padding:4px;box-sizing:border-box\">a<br>b<br>c</div><p id=p>x</p>",
     {{"a", 8, 30}, {"p", 54, 18}}, 88},
    {"TextUnderMaxHeight", "<div id=a style=\"max-height:100px\">a<br>b<br>c</div><p id=p>x</p>", {{"a", 8, 54}, {"p", 78, 18}}, 112},
    // A box of a set height in a cell sets the row's height, and the rows after it and the flow below follow.
    {"CellBoxSetsRow",
     "<table cellspacing=0 cellpadding=0><tr><td><div style=\"height:50px\">x</div></td><td>y</td></tr><tr><td>z</td></tr></table>"
     "<p id=p>x</p>",
     {{"p", 92, 18}}, 126},
    {"CellBoxOverflows", "<table><tr><td><div style=\"height:10px\">a<br>b<br>c</div></td></tr><tr><td>z</td></tr></table><p id=p>x</p>",
     {{"p", 62, 18}}, 96},
    {"CellBoxAboveText", "<table><tr><td><div style=\"height:40px;background:#eee\">x</div><div>y</div></td></tr></table><p id=p>x</p>",
     {{"p", 88, 18}}, 122},
    {"CellMinHeightBox", "<table><tr><td><div style=\"min-height:40px\">x</div></td></tr></table><p id=p>x</p>", {{"p", 70, 18}}, 104},
    {"CellEmptyBox", "<table><tr><td><div style=\"height:30px\"></div></td></tr></table><p id=p>x</p>", {{"p", 60, 18}}, 94},
    {"CellMaxHeightBox", "<table><tr><td><div style=\"max-height:10px\">a<br>b<br>c</div></td></tr></table><p id=p>x</p>", {{"p", 40, 18}},
     74},
    // A cell of font size 0 is no collapsed spacer while a box in it has a height.
    {"CellSpacerBox",
     "<table cellpadding=0 cellspacing=0><tr><td style=\"font-size:0px\"><div style=\"height:30px;line-height:30px\">&#8202;</div></td>"
     "</tr></table><p id=p>x</p>",
     {{"p", 54, 18}}, 88},
};

QString Page(const char* ABody)
{
  return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>") + QString::fromUtf8(ABody) +
         QStringLiteral("</body></html>");
}

class SceneSetHeights : public testing::TestWithParam<THeightCase> {};

TEST_P(SceneSetHeights, BoxAndFlowFollowChromium)
{
  const THeightCase& c = GetParam();
  const QHash<QString, QRectF> ours = SceneBoxesById(Page(c.Body));
  for (const TBoxFigure& f : c.Boxes) {
    ASSERT_TRUE(ours.contains(QString::fromUtf8(f.Id))) << f.Id;
    const QRectF r = ours.value(QString::fromUtf8(f.Id));
    EXPECT_NEAR(r.top(), f.Top, 1.0) << f.Id;
    EXPECT_NEAR(r.height(), f.Height, 1.0) << f.Id;
  }
  const THtmlPaintScene scene = BuildHtmlPaintScene(Page(c.Body), 800);
  // As the viewer sizes its canvas.
  EXPECT_NEAR(ExtendContentHeight(scene.ContentHeight, scene.Items, nullptr), c.PageHeight, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Chromium, SceneSetHeights, testing::ValuesIn(kCases), [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
