// The kernel's block flow judged by headless Chromium: pages of fixed-size boxes, each with an
// id; getBoundingClientRect of every id'd element against the border box of the fragment of the
// block built from that element. Pages where the kernel follows CSS must match within 1 px;
// the others are the kernel's intended differences, printed with their distance. Text blocks'
// estimated heights are printed beside Chromium's, not asserted.
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "platform/testing/FvTestUtil.h"

#include <QHash>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

struct TFlowPage {
  const char* Name;
  const char* Body;
  // Set where the kernel intentionally differs from CSS: reported, not failed.
  const char* Difference = nullptr;
};

const TFlowPage kPages[] = {
    {"PxPercentAutoWidths", R"(<div id="a" style="width:200px;height:30px"></div><div id="b" style="width:50%;height:30px"></div>
      <div id="c" style="height:30px;margin-left:20px;margin-right:40px"></div>)"},
    {"MinMaxWidths", R"(<div id="a" style="width:50%;max-width:300px;height:30px"></div><div id="b" style="width:100px;min-width:250px;height:30px"></div>
      <div id="c" style="max-width:30%;height:30px"></div><div id="d" style="min-width:900px;height:30px"></div>
      <div id="e" style="width:400px;max-width:20%;min-width:100px;height:30px"></div>)"},
    {"ContentBoxInsets", R"(<div id="a" style="width:200px;padding:10px 20px;border:5px solid red;height:30px"></div>
      <div id="c" style="min-width:300px;width:10px;padding:0 10px;height:30px"></div>
      <div id="d" style="box-sizing:border-box;width:200px;padding:0 10px;border:0;height:30px"></div>)"},
    {"AutoMarginCentring", R"(<div id="a" style="width:200px;height:30px;margin:0 auto"></div><div id="b" style="width:40%;height:30px;margin-left:auto"></div>
      <div id="c" style="width:100px;height:30px;margin-left:auto;margin-right:50px"></div>
      <div id="d" style="box-sizing:border-box;width:40%;padding:0 20px;height:30px;margin:0 auto"></div>
      <img id="e" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" style="display:block;width:60px;height:40px;margin:10px auto">)"},
    {"ParagraphMarginsCollapse", R"(<p id="a" style="height:40px;margin:10px 0 25px;line-height:20px"></p>
      <p id="b" style="height:40px;margin:15px 0;line-height:20px"></p><p id="c" style="height:40px;margin:30px 0 0;line-height:20px"></p>)"},
    {"FloatsLeftRight", R"(<div id="a" style="height:30px"></div><div id="b" style="float:left;width:100px;height:50px;margin-left:15px"></div>
      <div id="c" style="float:right;width:120px;height:60px;margin-right:10px"></div>)"},
    {"AbsoluteAndFixedLeftTop", R"(<div id="z" style="height:30px"></div>
      <div id="a" style="position:absolute;left:20px;top:30px;width:100px;height:40px"></div>
      <div id="b" style="position:fixed;left:50px;top:120px;width:60px;height:25px"></div>)"},
    {"Images", R"(<img id="a" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" style="display:block;width:120px;height:80px">
      <img id="b" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" style="display:block;width:30%;height:40px">)"},
    {"DivMarginsCollapse", R"(<div id="a" style="width:200px;height:50px;margin:10px 0"></div><div id="b" style="width:300px;height:40px;margin:20px 0 5px"></div>
      <div id="c" style="height:30px"></div>)",
     "adjacent margins collapse only between paragraphs and block links"},
    {"EmptyBlockCollapsesThrough", R"(<div id="a" style="height:30px;margin-bottom:20px"></div><div style="margin:30px 0"></div>
      <div id="c" style="height:30px;margin-top:10px"></div>)",
     "an empty block keeps one line and its margins"},
    {"FloatClearance", R"(<div id="z" style="height:30px"></div><div id="a" style="float:left;width:100px;height:50px"></div>
      <div id="b" style="float:right;width:120px;height:60px"></div><div id="c" style="clear:both;height:30px"></div>)",
     "floats do not advance the flow and clear is not applied"},
    {"AbsoluteAfterLastBlock", R"(<div id="z" style="height:30px"></div>
      <div id="a" style="position:absolute;left:20px;width:100px;height:40px"></div>)"},
    {"AbsoluteAfterBottomMargin", R"(<div id="z" style="height:30px;margin-bottom:20px"></div>
      <div id="a" style="position:absolute;left:20px;width:100px;height:40px"></div>)"},
    {"ParentChildMarginsCollapse", R"(<div id="a" style="margin-top:20px"><div id="b" style="height:30px;margin-top:30px"></div></div>
      <div id="c" style="height:30px;margin-bottom:25px"><div id="d" style="height:10px"></div></div><div id="e" style="height:20px"></div>)",
     "a parent's margin does not join its first child's, and an empty box keeps one line"},
    {"AbsoluteRightBottom", R"(<div id="z" style="height:30px"></div>
      <div id="a" style="position:absolute;right:20px;bottom:30px;width:100px;height:40px"></div>)",
     "the bottom inset is not applied (the right one is)"},
    {"RelativeOffsets", R"(<div id="a" style="height:30px"></div><div id="b" style="position:relative;left:10px;top:20px;width:100px;height:30px"></div>
      <div id="c" style="height:30px"></div>)",
     "relative offsets are not applied"},
    {"BorderBoxHeight", R"(<div id="a" style="box-sizing:border-box;height:40px;padding:5px;border:2px solid red"></div>
      <div id="b" style="height:30px"></div>)"},
    {"PercentWidthWithMargins", R"(<div id="a" style="width:30%;height:30px;margin-left:12px"></div>)",
     "percentages resolve against the width left after the margins"},
    {"PercentWidthWithPadding", R"(<div id="a" style="width:50%;padding-left:10px;height:30px"></div>)"},
};

QString Page(const char* ABody)
{
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + QString::fromUtf8(ABody) +
         QStringLiteral("</body></html>");
}

// "id|x|y|w|h" for every id'd element, document coordinates.
const char* const kRectScript =
    "for (const e of document.querySelectorAll('[id]')) { const r = e.getBoundingClientRect();"
    " fvOut.push([e.id, r.left + scrollX, r.top + scrollY, r.width, r.height].join('|')); }";

struct TBox {
  float X = 0, Y = 0, W = 0, H = 0;
};

QHash<QString, TBox> OurBoxes(const char* ABody, float AWidth)
{
  const QString html = Page(ABody);
  const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(html, AWidth, 0, QString());
  const QList<QString> ids = HtmlLayoutBlockIds(html, blocks);
  const THtmlLayoutKernel k = RunLayoutKernel(blocks, AWidth);
  QHash<QString, TBox> out;
  for (qsizetype i = 0; i < blocks.size(); ++i) {
    if (ids[i].isEmpty()) continue;
    const TRectF& r = k.Fragments[k.BlockToFragmentIndexes[i]].BorderBox;
    out.insert(ids[i], TBox{r.Left, r.Top, r.Width(), r.Height()});
  }
  return out;
}

float Distance(const TBox& A, const TBox& B)
{
  return std::max({std::fabs(A.X - B.X), std::fabs(A.Y - B.Y), std::fabs(A.W - B.W), std::fabs(A.H - B.H)});
}

TEST(KernelBlockFlowOracle, FixedSizeBoxesMatchChromium)
{
  FV_REQUIRE_TOOL("chromium");
  int total = 0, within = 0, listed = 0, listedWithin = 0;
  for (const TFlowPage& page : kPages) {
    const QStringList theirs = FvTestChromiumRun(QString::fromUtf8(page.Body), QString::fromLatin1(kRectScript), 800);
    ASSERT_FALSE(theirs.isEmpty()) << page.Name << ": chromium gave no answer";
    const QHash<QString, TBox> ours = OurBoxes(page.Body, 800);
    for (const QString& line : theirs) {
      const QStringList f = line.split(u'|');
      ASSERT_EQ(f.size(), 5) << line.toStdString();
      const TBox c{f[1].toFloat(), f[2].toFloat(), f[3].toFloat(), f[4].toFloat()};
      const bool found = ours.contains(f[0]);
      const float d = found ? Distance(ours.value(f[0]), c) : INFINITY;
      ++total;
      within += d <= 1;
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
    ASSERT_TRUE(ours.contains(f[0])) << f[0].toStdString();
    const float c = f[4].toFloat(), o = ours.value(f[0]).H;
    std::printf("text block #%s: chromium height %.1f, estimate %.1f (%+.1f)\n", qPrintable(f[0]), c, o, o - c);
    sum += std::fabs(o - c);
    ++n;
  }
  std::printf("estimated text heights: mean distance from chromium %.1f px over %d blocks\n", n ? sum / n : 0.0, n);
  EXPECT_EQ(n, 9);
}

}  // namespace
