// Item transforms judged by headless Chromium: a 200 x 100 box at (100, 100) with translate,
// scale, skew and rotate about a transform origin; Chromium's getBoundingClientRect against the
// bounds of the box under our item matrix. Our matrix translates first and then scales, skews
// and rotates about the origin, which CSS writes as "rotate() skew() scale() translate()".
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "platform/testing/FvTestUtil.h"

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

namespace {

// One row feeds both sides: Css writes it as a CSS transform, and the test hands the same numbers
// to BuildItemTransformMatrix.
struct TTransformPage {
  const char* Name;
  float TX, TY, SX, SY, Rot, OX, OY;
  // Set per axis, since an origin may mix units: "Everything" has 40% of 200 px, so 80 px across,
  // but plain 10 px down.
  bool OXPercent, OYPercent;
  float SkewX, SkewY;
  // When set, the row is printed with this reason and not compared; null means that the bounds
  // must match.
  const char* Difference = nullptr;
};

// "TranslateScaled" pins the order: moving by 40 before scaling by 3 puts the left side at 100 +
// 40 * 3 = 220, while scaling first would give 140.
const TTransformPage kPages[] = {
    {"Translate", 30, -20, 1, 1, 0, 50, 50, true, true, 0, 0},
    {"ScaleAboutCentre", 0, 0, 1.5f, 0.5f, 0, 50, 50, true, true, 0, 0},
    {"ScaleAboutCorner", 0, 0, 2, 2, 0, 0, 0, false, false, 0, 0},
    {"Rotate30", 0, 0, 1, 1, 30, 50, 50, true, true, 0, 0},
    {"RotateAboutPxOrigin", 0, 0, 1, 1, -45, 20, 80, false, false, 0, 0},
    {"RotateNegative", 0, 0, 1, 1, -120, 25, 75, true, true, 0, 0},
    {"SkewX", 0, 0, 1, 1, 0, 50, 50, true, true, 20, 0},
    {"SkewBoth", 0, 0, 1, 1, 0, 0, 0, true, true, 15, -10},
    {"MirrorX", 0, 0, -1, 1, 0, 50, 50, true, true, 0, 0},
    {"NegativeScaleBoth", 0, 0, -2, -0.5f, 0, 30, 60, true, true, 0, 0},
    {"Everything", 12, 7, 1.25f, 0.8f, 33, 40, 10, true, false, 10, 5},
    {"TranslateScaled", 40, 10, 3, 1, 0, 0, 0, true, true, 0, 0},
    {"LargeScale", 0, 0, 5000, 2000, 0, 50, 50, true, true, 0, 0},
    {"ZeroScale", 0, 0, 0, 1, 0, 50, 50, true, true, 0, 0, "a zero scale counts as 1"},
};

// The arguments fill the markers in numeric order, and %10 and %11 are read as two-digit markers.
// A "%" put in as a unit is followed by a space or a semicolon, so no later arg() takes it for a
// marker.
QString Css(const TTransformPage& P)
{
  const auto unit = [](bool APercent) { return APercent ? QStringLiteral("%") : QStringLiteral("px"); };
  return QStringLiteral("position:absolute;left:100px;top:100px;width:200px;height:100px;background:#f00;"
                        "transform-origin:%1%2 %3%4;transform:rotate(%5deg) skew(%6deg,%7deg) scale(%8,%9) "
                        "translate(%10px,%11px)")
      .arg(P.OX).arg(unit(P.OXPercent)).arg(P.OY).arg(unit(P.OYPercent)).arg(P.Rot).arg(P.SkewX).arg(P.SkewY)
      .arg(P.SX).arg(P.SY).arg(P.TX).arg(P.TY);
}

TEST(SceneTransformOracle, ItemBoundsMatchChromium)
{
  FV_REQUIRE_TOOL("chromium");
  QString body;
  // The id carries the row's index, so an answer finds its row again. The boxes are absolutely
  // positioned and do not push each other away.
  for (qsizetype i = 0; i < qsizetype(std::size(kPages)); ++i)
    body += QStringLiteral("<div id=\"t%1\" style=\"%2\"></div>").arg(i).arg(Css(kPages[i]));
  // Each answer reads "id|left|top|right|bottom"; adding the scroll offsets turns window
  // coordinates into page coordinates.
  const QStringList theirs = FvTestChromiumRun(
      body,
      QStringLiteral("for (const e of document.querySelectorAll('[id]')) { const r = e.getBoundingClientRect();"
                     " fvOut.push([e.id, r.left + scrollX, r.top + scrollY, r.right + scrollX, r.bottom + scrollY].join('|')); }"),
      800);
  ASSERT_EQ(theirs.size(), qsizetype(std::size(kPages))) << "chromium gave no answer";
  int listed = 0, listedWithin = 0;
  // Must stay equal to the left, top, width and height written in Css.
  const QRectF box(100, 100, 200, 100);
  for (const QString& line : theirs) {
    const QStringList f = line.split(u'|');
    ASSERT_EQ(f.size(), 5);
    const TTransformPage& p = kPages[f[0].mid(1).toInt()];
    const QRectF c(QPointF(f[1].toDouble(), f[2].toDouble()), QPointF(f[3].toDouble(), f[4].toDouble()));
    const QRectF o = MatrixRectBounds(
        box, BuildItemTransformMatrix(box, p.TX, p.TY, p.SX, p.SY, p.Rot, p.OX, p.OY, p.OXPercent, p.OYPercent, p.SkewX, p.SkewY));
    // Relative for large boxes: Chromium rounds its layout units.
    const double tol = std::max(0.5, 2e-4 * std::max(c.width(), c.height()));
    // The largest gap of the four sides counts. Its limit is 0.5 px up to a size of 2500 px;
    // "LargeScale", 1,000,000 px wide, is allowed 200 px.
    const double d = std::max({std::abs(c.left() - o.left()), std::abs(c.top() - o.top()), std::abs(c.right() - o.right()),
                               std::abs(c.bottom() - o.bottom())});
    // Leaves before the counters, so an intended difference is in neither figure of the summary.
    if (p.Difference) {
      std::printf("intended difference on %s (%s): chromium %.1f,%.1f-%.1f,%.1f, ours %.1f,%.1f-%.1f,%.1f\n", p.Name, p.Difference,
                  c.left(), c.top(), c.right(), c.bottom(), o.left(), o.top(), o.right(), o.bottom());
      continue;
    }
    ++listed;
    listedWithin += d <= tol;
    // Does not stop the loop, so one run reports every row that is off.
    EXPECT_LE(d, tol) << p.Name << ": chromium " << c.left() << ',' << c.top() << '-' << c.right() << ',' << c.bottom() << ", ours "
                      << o.left() << ',' << o.top() << '-' << o.right() << ',' << o.bottom();
  }
  std::printf("transform bounds against chromium: %d of %d within tolerance\n", listedWithin, listed);
}

}  // namespace
