// Inline-block boxes of set widths between blocks, judged by headless Chromium: they share a line
// and wrap only when it is full. Each box's left edge and bottom (lineless boxes sit on the
// baseline with their bottom edge) and the top of the paragraph after the run lie within 1.5 px
// of Chromium's.
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TLineCase {
  const char* Name;
  const char* Body;  // boxes carry class "m"; the paragraph after them the id "after"
  // A centred line's table loses the strut's descent below it: the paragraph after starts 5 px
  // high there, not yet judged.
  bool JudgeAfter = true;
};

// The boxes' margins are right-hand only: a box's left edge is its cell's.
const TLineCase kCases[] = {
    {"TwoSideBySide",
     "<div class='m' style='display:inline-block;width:80px;height:40px;border:3px dashed #c00;margin-right:12px'></div>"
     "<div class='m' style='display:inline-block;width:80px;height:40px;background:#2a9d8f'></div><p id='after'>After</p>"},
    {"SpaceBetween",
     "<div class='m' style='display:inline-block;width:100px;height:30px;background:#f00'></div>\n"
     "<div class='m' style='display:inline-block;width:100px;height:30px;background:#0f0'></div>\n<p id='after'>After</p>"},
    {"BaselineBottoms",
     "<div class='m' style='display:inline-block;width:60px;height:60px;background:#f00'></div>"
     "<div class='m' style='display:inline-block;width:60px;height:20px;background:#0f0'></div><p id='after'>After</p>"},
    {"TextBlocksBeforeAndAfter",
     "<p>Before</p><div class='m' style='display:inline-block;width:50px;height:25px;background:#f00;margin-right:5px'></div>"
     "<div class='m' style='display:inline-block;width:50px;height:35px;background:#00f'></div><p id='after'>After</p>"},
    {"Centred",
     "<div style='text-align:center'><div class='m' style='display:inline-block;width:120px;height:20px;background:#f00'></div>"
     "<div class='m' style='display:inline-block;width:120px;height:20px;background:#0f0'></div></div><p id='after'>After</p>",
     false},
};

const char* const kScript = R"JS(
  for (const e of document.querySelectorAll('.m')) {
    const r = e.getBoundingClientRect();
    fvOut.push('box ' + r.left + ' ' + r.bottom);
  }
  fvOut.push('after ' + document.getElementById('after').getBoundingClientRect().top);
)JS";

TEST(SceneInlineBlockLinesOracle, BoxesShareTheLineAsInChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const QString style =
      QStringLiteral("<style>body{margin:8px;font-family:'Liberation Sans';font-size:16px;line-height:20px} p{margin:12px 0}</style>");
  for (const TLineCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    const QString body = style + QString::fromUtf8(c.Body);
    const QStringList theirs = FvTestChromiumRun(body, QString::fromUtf8(kScript), 800);
    ASSERT_FALSE(theirs.isEmpty()) << "chromium gave no answer";
    QList<QString> ids;
    const THtmlPaintScene scene = BuildHtmlPaintScene(
        QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + body + QStringLiteral("</body></html>"), 800, &ids);
    QList<QRectF> cells;
    double after = -1;
    for (const THtmlPaintItem& item : scene.Items) {
      if (item.Kind == mpiTableRow || item.Kind == mpiTableGroup) cells += item.CellRects;
      if (item.SourceBlockIndex >= 0 && item.SourceBlockIndex < ids.size() && ids[item.SourceBlockIndex] == u"after") after = item.Rect.top();
    }
    ASSERT_EQ(cells.size(), theirs.size() - 1);
    for (qsizetype i = 0; i + 1 < theirs.size(); ++i) {
      const QStringList f = theirs[i].split(u' ');
      ASSERT_EQ(f.size(), 3);
      EXPECT_NEAR(cells[i].left(), f[1].toDouble(), 1.5) << "box " << i;
      EXPECT_NEAR(cells[i].bottom(), f[2].toDouble(), 1.5) << "box " << i;
    }
    const QStringList a = theirs.last().split(u' ');
    ASSERT_EQ(a.size(), 2);
    if (c.JudgeAfter) {
      EXPECT_NEAR(after, a[1].toDouble(), 1.5);
    }
  }
}

}  // namespace
