// The kernel's block flow judged by headless Chromium: pages of fixed-size boxes, each with an
// id; getBoundingClientRect of every id'd element against the border box of the fragment of the
// block built from that element. Pages where the kernel follows CSS must match within 1 px;
// the others are the kernel's intended differences, printed with their distance. Text blocks'
// estimated heights are printed beside Chromium's, not asserted.
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/kernel/tests/FvHtml.Kernel.BlockFlow.Pages.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "platform/testing/FvTestUtil.h"

#include <QHash>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// "id|x|y|w|h" for every id'd element, document coordinates.
const char* const kRectScript =
    "for (const e of document.querySelectorAll('[id]')) { const r = e.getBoundingClientRect();"
    " fvOut.push([e.id, r.left + scrollX, r.top + scrollY, r.width, r.height].join('|')); }";

// A border box in px: left, top, width and height. The all-zero default is also what a lookup
// gives for an id without a box.
struct TBox {
  float X = 0, Y = 0, W = 0, H = 0;
};

// Runs the layout without a browser: page HTML to blocks, blocks to fragments, then the border box
// of each block whose element has an id. Should two blocks carry the same id, the later one
// replaces the earlier.
QHash<QString, TBox> OurBoxes(const char* ABody, float AWidth)
{
  const QString html = FlowPageHtml(ABody);
  const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(html, AWidth, 0, QString());
  // The ids run parallel to the blocks, so they must be taken from the same HTML and the same
  // block list.
  const QList<QString> ids = HtmlLayoutBlockIds(html, blocks);
  const THtmlLayoutKernel k = RunLayoutKernel(blocks, AWidth);
  QHash<QString, TBox> out;
  for (qsizetype i = 0; i < blocks.size(); ++i) {
    if (ids[i].isEmpty()) continue;
    // Fragments have an order of their own; the index table leads from a block to its fragment.
    const TRectF& r = k.Fragments[k.BlockToFragmentIndexes[i]].BorderBox;
    out.insert(ids[i], TBox{r.Left, r.Top, r.Width(), r.Height()});
  }
  return out;
}

// The largest of the four differences, not their sum, so a result of at most 1 means that position
// and size each agree within 1 px. Boxes 0,0 100x20 and 0.5,0 100x22 are 2 apart.
float Distance(const TBox& A, const TBox& B)
{
  return std::max({std::fabs(A.X - B.X), std::fabs(A.Y - B.Y), std::fabs(A.W - B.W), std::fabs(A.H - B.H)});
}

TEST(KernelBlockFlowOracle, FixedSizeBoxesMatchChromium)
{
  FV_REQUIRE_TOOL("chromium");
  int total = 0, within = 0, listed = 0, listedWithin = 0;
  for (const TFlowPage& page : kFlowPages) {
    const QStringList theirs = FvTestChromiumRun(QString::fromUtf8(page.Body), QString::fromLatin1(kRectScript), 800);
    ASSERT_FALSE(theirs.isEmpty()) << page.Name << ": chromium gave no answer";
    const QHash<QString, TBox> ours = OurBoxes(page.Body, 800);
    for (const QString& line : theirs) {
      const QStringList f = line.split(u'|');
      // The script joins id and numbers with '|', so an id containing that character would break
      // the count of five.
      ASSERT_EQ(f.size(), 5) << line.toStdString();
      const TBox c{f[1].toFloat(), f[2].toFloat(), f[3].toFloat(), f[4].toFloat()};
      const bool found = ours.contains(f[0]);
      // A missing box gets an infinite distance, so it can never count as within 1 px and still
      // shows up in the totals.
      const float d = found ? Distance(ours.value(f[0]), c) : INFINITY;
      ++total;
      within += d <= 1;
      // Difference is null for pages that must follow CSS; otherwise it is the reason printed
      // beside the deviation. Only the first kind can fail on distance.
      if (!page.Difference) {
        ++listed;
        listedWithin += d <= 1;
        EXPECT_TRUE(found) << page.Name << ": no fragment for #" << f[0].toStdString();
        EXPECT_LE(d, 1) << page.Name << " #" << f[0].toStdString() << ": chromium " << c.X << ',' << c.Y << ' ' << c.W << 'x' << c.H
                        << ", ours " << ours.value(f[0]).X << ',' << ours.value(f[0]).Y << ' ' << ours.value(f[0]).W << 'x'
                        << ours.value(f[0]).H;
      } else if (d > 1) {
        const TBox o = ours.value(f[0]);
        std::printf("intended difference on %s #%s (%s): chromium %.1f,%.1f %.1fx%.1f, ours %.1f,%.1f %.1fx%.1f, %.1f px\n", page.Name,
                    qPrintable(f[0]), page.Difference, c.X, c.Y, c.W, c.H, o.X, o.Y, o.W, o.H, d);
      }
    }
  }
  std::printf("block flow against chromium: %d of %d boxes within 1 px (%.1f %%); fixed list %d of %d\n", within, total,
              total ? 100.0 * within / total : 0.0, listedWithin, listed);
  // Keeps the test from passing when hardly any box was held to the 1 px rule.
  EXPECT_GT(listed, 20);
}

// Text blocks sized by the kernel's character estimates beside Chromium's heights.
const char* const kTextBlocks = R"(<p id="t1">Short line.</p>
  <p id="t2" style="width:300px">A paragraph of ordinary words that wraps across a few lines in a box three hundred pixels wide.</p>
  <h1 id="t3">A heading</h1><h2 id="t4" style="width:200px">A longer second-level heading that wraps</h2>
  <pre id="t5">one
two
three</pre><p id="t6" style="font-size:12px;line-height:18px;width:150px">Twelve pixel text with a set line height in a narrow column.</p>
  <ul><li id="t7">An item</li><li id="t8" style="width:250px">A list item long enough to need a second line here.</li></ul>
  <p id="t9" style="padding:10px;border:2px solid black">Padded and bordered.</p>)";

TEST(KernelBlockFlowOracle, TextHeightEstimatesBesideChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const QStringList theirs = FvTestChromiumRun(QString::fromUtf8(kTextBlocks), QString::fromLatin1(kRectScript), 800);
  ASSERT_FALSE(theirs.isEmpty()) << "chromium gave no answer";
  const QHash<QString, TBox> ours = OurBoxes(kTextBlocks, 800);
  double sum = 0;
  int n = 0;
  for (const QString& line : theirs) {
    const QStringList f = line.split(u'|');
    ASSERT_EQ(f.size(), 5);
    // Distances are not asserted here, but every element must have a box; otherwise a zero height
    // would slip into the mean.
    ASSERT_TRUE(ours.contains(f[0])) << f[0].toStdString();
    const float c = f[4].toFloat(), o = ours.value(f[0]).H;
    // The signed figure is estimate minus Chromium: +4.0 means that the kernel reserves 4 px too
    // much.
    std::printf("text block #%s: chromium height %.1f, estimate %.1f (%+.1f)\n", qPrintable(f[0]), c, o, o - c);
    sum += std::fabs(o - c);
    ++n;
  }
  std::printf("estimated text heights: mean distance from chromium %.1f px over %d blocks\n", n ? sum / n : 0.0, n);
  // The markup has nine ids, t1 to t9; a smaller count means that the page was not read in full.
  EXPECT_EQ(n, 9);
}

}  // namespace

// Chromium opens no window under 500 px; a narrow oracle page must still be laid out at its width.
TEST(KernelBlockFlowOracle, NarrowPagesAreLaidOutAtTheirWidth)
{
  FV_REQUIRE_TOOL("chromium");
  // One width lies below the window minimum, one on it and one above.
  for (const int width : {320, 500, 800}) {
    const QStringList theirs = FvTestChromiumRun(QStringLiteral("<div id=\"a\" style=\"height:10px\"></div>"),
                                                 QStringLiteral("fvOut.push(String(innerWidth), String(document.getElementById('a').offsetWidth));"),
                                                 width);
    // The page must report the requested width itself, and the div fills the body, which has the
    // default 8 px margin on both sides: 320 gives 304. Checking both shows that the layout, not
    // just the reported window width, is narrow.
    EXPECT_EQ(theirs, QStringList({QString::number(width), QString::number(width - 16)})) << width;
  }
}
