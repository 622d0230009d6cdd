// Boxes in the browsers' default look, laid out where Chromium lays them out: h1 to h6 sized in
// em of their parent with margins in em of their own size, and boxes folded into the blocks
// they hold taking each border side by itself. The figures were read once from headless
// Chromium 156 (`chromium --headless --dump-dom` of each body at 800 px, a script writing
// getBoundingClientRect of every id'd element into the page), default fonts.
#include "html/scene/tests/FvHtml.Scene.BoxesById.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TBoxFigure {
  const char* Id;
  double Left, Top, Height;
};

struct TBoxCase {
  const char* Name;
  const char* Body;
  std::vector<TBoxFigure> Boxes;
};

const TBoxCase kCases[] = {
    {"H3BetweenParagraphs", "<p id=a>first</p><h3 id=b>second</h3><p id=c>third</p>", {{"a", 8, 16, 18}, {"b", 8, 52.72, 22}, {"c", 8, 93.44, 18}}},
    {"EveryLevel",
     "<h1 id=h1>a</h1><h2 id=h2>b</h2><h3 id=h3>c</h3><h4 id=h4>d</h4><h5 id=h5>e</h5><h6 id=h6>f</h6><p id=p>g</p>",
     {{"h1", 8, 21.44, 37}, {"h2", 8, 79.88, 27}, {"h3", 8, 126.78, 22}, {"h4", 8, 170.05, 18}, {"h5", 8, 210.22, 16}, {"h6", 8, 251.19, 12}, {"p", 8, 288.16, 18}}},
    // Margins follow a size the style attribute or a rule gives (0.67em of 10 px under the body's 8).
    {"StyleSizedH1", "<h1 id=a style=\"font-size:10px\">z</h1><p id=b>x</p>", {{"a", 8, 8, 11}, {"b", 8, 35, 18}}},
    {"RuleSizedH2", "<style>h2{font-size:40px}</style><h2 id=a>big</h2><p id=b>x</p>", {{"a", 8, 33.19, 47}, {"b", 8, 113.38, 18}}},
    // This Chromium no longer shrinks an h1 inside sectioning content.
    {"SectionedH1", "<article><h1 id=a>x</h1><section><h1 id=b>y</h1></section></article><p id=c>z</p>",
     {{"a", 8, 21.44, 37}, {"b", 8, 79.88, 37}, {"c", 8, 138.31, 18}}},
    {"ParentFontSize", "<div style=\"font-size:20px\"><h2 id=a>r</h2></div><p id=b>end</p>", {{"a", 8, 24.89, 34}, {"b", 8, 83.78, 18}}},
    {"HeadingInsideSizedH1", "<h1 style=\"font-size:10px\">z<div><h3 id=b>q</h3></div></h1><p id=c>e</p>", {{"b", 8, 30.69, 13}, {"c", 8, 59.69, 18}}},
    // A folded box with a border on one side only: no inset on the others, and no border below
    // to keep its last margin inside.
    {"FoldedBorderTop", "<div style=\"border-top:2px solid #ccc;margin-top:10px\"><div><p id=a>one</p></div></div><p id=b>after</p>",
     {{"a", 8, 28, 18}, {"b", 8, 62, 18}}},
    {"FoldedBorderLeft", "<div style=\"border-left:3px solid red;margin-top:10px\"><div><p id=a>one</p></div></div><p id=b>after</p>",
     {{"a", 11, 16, 18}, {"b", 8, 50, 18}}},
    {"FoldedBorderBottom", "<div style=\"border-bottom:2px solid red;margin-top:10px\"><div><p id=a>one</p></div></div><p id=b>after</p>",
     {{"a", 8, 16, 18}, {"b", 8, 68, 18}}},
    {"FoldedBorderAround", "<div style=\"border:2px solid red;margin-top:10px\"><div><p id=a>one</p></div></div><p id=b>after</p>",
     {{"a", 10, 28, 18}, {"b", 8, 80, 18}}},
    // A float, a clipping box and an absolute box are formatting contexts of their own: the
    // margins of their first and last paragraphs stay inside them and make them that much taller.
    {"FloatHoldsItsMargins",
     "<p id=a style=\"margin:0\">top</p><div id=f style=\"float:left;width:200px;background:#ccf\"><p>one</p><p>two</p></div>"
     "<p id=b style=\"clear:left\">after</p>",
     {{"a", 8, 8, 18}, {"f", 8, 26, 84}, {"b", 8, 110, 18}}},
    {"ClipHoldsItsMargins", "<div id=o style=\"overflow:hidden;background:#cfc\"><p id=a>one</p><p id=b>two</p></div><p id=c>after</p>",
     {{"o", 8, 8, 84}, {"a", 8, 24, 18}, {"b", 8, 58, 18}, {"c", 8, 108, 18}}},
    {"ClipHoldsItsMarginsBesideItsOwn",
     "<div id=o style=\"overflow:hidden;margin:10px 0\"><h2 id=a>one</h2><p id=b>two</p></div><p id=c>after</p>",
     {{"o", 8, 10, 100.81}, {"a", 8, 29.91, 27}, {"b", 8, 76.81, 18}, {"c", 8, 126.81, 18}}},
    {"AbsoluteHoldsItsMargins",
     "<div id=f style=\"position:absolute;top:40px;left:300px;width:200px;background:#ccf\"><p>one</p><p>two</p></div><p id=b>after</p>",
     {{"f", 300, 40, 84}, {"b", 8, 16, 18}}},
    // A box painting a plain colour or border round boxes keeps a box of its own, bounded and
    // centred by its max-width and auto margins; margins collapse through a colour, not a border.
    {"PaintedBoxBoundsItsBoxes",
     "<div id=o style=\"background:#eef;max-width:300px;margin:0 auto\"><div id=a style=\"padding:10px;background:#333\"><p "
     "style=\"margin:0\">in</p></div><p id=b>after</p></div><p id=c>tail</p>",
     {{"o", 250, 8, 72}, {"a", 250, 8, 38}, {"b", 250, 62, 18}, {"c", 8, 96, 18}}},
    {"BorderedBoxRoundBoxes",
     "<div id=o style=\"border:3px solid #00c;margin:20px 0\"><div id=a style=\"padding:0 10px;background:#eee\"><p>in</p></div><p "
     "id=b>after</p></div><p id=c>tail</p>",
     {{"o", 8, 20, 90}, {"a", 11, 39, 18}, {"b", 11, 73, 18}, {"c", 8, 130, 18}}},
    {"ColouredBoxRoundBoxes",
     "<div id=o style=\"background:#eef\"><div id=a style=\"padding:0 10px;background:#ccc\"><p>in</p></div><p id=b>after</p></div>"
     "<p id=c>tail</p>",
     {{"o", 8, 16, 52}, {"a", 8, 16, 18}, {"b", 8, 50, 18}, {"c", 8, 84, 18}}},
    // Floats inside such a box stand within its padding, not at the page's edges.
    {"FloatsInsidePaintedBox",
     "<div id=o style=\"background:#eee;padding:0 20px\"><div><p id=a>text</p><div id=f style=\"float:right;width:100px;height:40px;background:#00c\"></div>"
     "<div id=g style=\"float:left;width:60px;height:20px;background:#c00\"></div></div><p id=b style=\"clear:both\">after</p></div>",
     {{"o", 8, 16, 92}, {"a", 28, 16, 18}, {"f", 672, 50, 40}, {"g", 28, 50, 20}, {"b", 28, 90, 18}}},
    // A picture whose scheme nothing serves is broken: its alt text stands on the paragraph's
    // line (read after the load event), not a picture box of its own.
    {"BrokenPictureWithAlt", "<p id=a><img src=\"bild:x.svg\" alt=\"Layout of the window\"></p><p id=b>after</p>",
     {{"a", 8, 16, 18}, {"b", 8, 50, 18}}},
    {"BrokenPictureAmongText", "<p id=a>see <img src=\"bild:x.svg\" alt=\"Layout\"> here</p><p id=b>after</p>",
     {{"a", 8, 16, 18}, {"b", 8, 50, 18}}},
    {"BrokenPictureWithoutAlt", "<p id=a><img src=\"bild:x.svg\"></p><p id=b>after</p>", {{"a", 8, 16, 20}, {"b", 8, 52, 18}}},
    // The font's pairs with the space (" T", " A", " Y", "W ") narrow the spaces: this line is
    // 619.22 px wide in Chromium and fits its 620 px box.
    {"SpaceKerningKeepsTheLine",
     "<p id=a style=\"width:620px\">The Tea Took Time. A Year Was Vast. The Tea Took Time. A Year Was Vast. The Tea Took Time.</p>"
     "<p id=b>after</p>",
     {{"a", 8, 16, 18}, {"b", 8, 50, 18}}},
    // The pair goes by the letter beside the space, not by the whole word ("PDF/A ", " T/V").
    {"SpaceKerningBesideMixedWords",
     "<p id=a style=\"width:714px\">Tea PDF/A Year T/V Vast 2/A Time PDF/A Took (A) Tea PDF/A Year T/V Vast 2/A Time PDF/A Took (A) Tea.</p>"
     "<p id=b style=\"width:713px\">Tea PDF/A Year T/V Vast 2/A Time PDF/A Took (A) Tea PDF/A Year T/V Vast 2/A Time PDF/A Took (A) Tea.</p>"
     "<p id=c>after</p>",
     {{"a", 8, 16, 18}, {"b", 8, 50, 36}, {"c", 8, 102, 18}}},
    // Letter spacing leaves the pairs with the space in place: the first line is 628.78 px wide
    // in Chromium, and a button cell's label stays on the one line its width was measured for (the
    // paragraph after the 43 px cell stays at 229).
    {"SpaceKerningWithLetterSpacing",
     "<p id=a style=\"width:629px;letter-spacing:2px\">The Tea Took Time. A Year Was Vast. The Tea Took Time. A Year Was Vast.</p>"
     "<p id=b style=\"width:627px;letter-spacing:2px\">The Tea Took Time. A Year Was Vast. The Tea Took Time. A Year Was Vast.</p>"
     "<p id=c style=\"width:626px;letter-spacing:1px\">The Tea Took Time. A Year Was Vast. The Tea Took Time. A Year Was Vast. The "
     "Tea.</p><p id=d>after</p>"
     "<table cellpadding=0 cellspacing=0><tr><td style=\"padding:14px 34px;font-family:Arial;font-size:13px;background:#333\">"
     "<a style=\"letter-spacing:2px;color:#fff\">SEE ALL NEW IN</a></td></tr></table><p id=e>after</p>",
     {{"a", 8, 16, 18}, {"b", 8, 50, 36}, {"c", 8, 102, 18}, {"d", 8, 136, 18}, {"e", 8, 229, 18}}},
    {"BrokenPictureEmptyAlt", "<p id=a><img src=\"bild:x.svg\" alt=\"\"></p><p id=b>after</p>", {{"b", 8, 50, 18}}},
};

QHash<QString, QRectF> OurBoxes(const QString& ABody)
{
  return SceneBoxesById(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>") + ABody +
                        QStringLiteral("</body></html>"));
}

class SceneDefaultBoxes : public testing::TestWithParam<TBoxCase> {};

TEST_P(SceneDefaultBoxes, BoxesSitWhereChromiumPutsThem)
{
  const TBoxCase& c = GetParam();
  const QHash<QString, QRectF> ours = OurBoxes(QString::fromUtf8(c.Body));
  for (const TBoxFigure& f : c.Boxes) {
    ASSERT_TRUE(ours.contains(QString::fromUtf8(f.Id))) << f.Id;
    const QRectF r = ours.value(QString::fromUtf8(f.Id));
    // Within a pixel: Chromium places boxes at fractions, the scene at whole line heights.
    EXPECT_NEAR(r.left(), f.Left, 1.0) << f.Id;
    EXPECT_NEAR(r.top(), f.Top, 1.0) << f.Id;
    EXPECT_NEAR(r.height(), f.Height, 1.0) << f.Id;
  }
}

// Positioned boxes with no positioned box around them take their percentages of the viewport,
// not of the body inside its margins: a fixed bar of 100 % and an absolute box of 50 %.
TEST(SceneDefaultBoxes, PositionedPercentagesAreOfTheViewport)
{
  const QHash<QString, QRectF> ours = OurBoxes(QStringLiteral(
      "<div id=a style=\"position:fixed;top:0;left:0;width:100%;height:40px;background:#eee\"></div><div id=b "
      "style=\"position:absolute;top:50px;left:10px;width:50%;height:20px;background:#ccc\"></div><p id=c>after</p>"));
  const struct {
    const char* Id;
    QRectF Chromium;
  } kBoxes[] = {{"a", QRectF(0, 0, 800, 40)}, {"b", QRectF(10, 50, 400, 20)}, {"c", QRectF(8, 16, 784, 18)}};
  for (const auto& [id, want] : kBoxes) {
    ASSERT_TRUE(ours.contains(QString::fromLatin1(id))) << id;
    const QRectF r = ours.value(QString::fromLatin1(id));
    EXPECT_NEAR(r.left(), want.left(), 1.0) << id;
    EXPECT_NEAR(r.top(), want.top(), 1.0) << id;
    EXPECT_NEAR(r.width(), want.width(), 1.0) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Chromium, SceneDefaultBoxes, testing::ValuesIn(kCases), [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
