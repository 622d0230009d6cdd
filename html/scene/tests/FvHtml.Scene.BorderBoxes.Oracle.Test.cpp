// Border widths in box sizes judged by headless Chromium: a border that has no style (a width
// or a colour alone), a hidden or none style, and drawn borders of equal sides give every id'd
// block the width of its offsetWidth, within 1 px.
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "platform/testing/FvTestUtil.h"

#include <QHash>
#include <QRectF>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TBorderBox {
  const char* Id;
  const char* Style;  // added to width:100px;height:20px
};

// Sizes are content-box unless the row says otherwise, so a drawn border adds both its sides:
// Shorthand is 100 + 4 + 4 = 108 wide. Hidden stays at 100, since a hidden or none style makes the
// used width 0, and BorderBox stays at 100 because its border lies inside the width.
const TBorderBox kBoxes[] = {
    {"WidthOnly", "border-width:5px"},
    {"SideWidthOnly", "border-left-width:7px;border-right-width:3px"},
    {"ColourOnly", "border-color:red"},
    {"Hidden", "border:4px hidden red"},
    {"StyleNone", "border:4px solid red;border-style:none"},
    {"SideStylesNone", "border-width:6px;border-left-style:none;border-right-style:hidden;border-top-style:none;border-bottom-style:none"},
    {"Shorthand", "border:4px solid red"},
    {"StyleThenWidth", "border-style:dashed;border-width:3px"},
    {"StyleAlone", "border-style:solid"},
    {"ZeroWidthStyled", "border:0 solid red"},
    {"BorderBox", "box-sizing:border-box;border:5px solid"},
    {"BorderBoxWidthOnly", "box-sizing:border-box;border-width:5px"},
};

TEST(SceneBorderBoxesOracle, BlockWidthsCountOnlyDrawnBorders)
{
  FV_REQUIRE_TOOL("chromium");
  QString body = QStringLiteral("<style>body{margin:0;font-family:'Liberation Sans';font-size:16px;line-height:20px}</style>");
  for (const TBorderBox& b : kBoxes)
    body += QStringLiteral("<div id=\"%1\" style=\"width:100px;height:20px;%2\">x</div>").arg(QString::fromLatin1(b.Id), QString::fromLatin1(b.Style));
  // The script answers one line per element with an id, such as "Shorthand 108". The style element
  // has no id and so is not listed.
  const QStringList theirs =
      FvTestChromiumRun(body, QStringLiteral("for (const e of document.querySelectorAll('body [id]')) fvOut.push(e.id + ' ' + e.offsetWidth);"), 800);
  // The comparison below loops over Chromium's lines, so without this check an empty answer would
  // pass with nothing compared.
  ASSERT_EQ(theirs.size(), qsizetype(std::size(kBoxes))) << "chromium gave no answer";
  QList<QString> ids;
  const THtmlPaintScene scene =
      BuildHtmlPaintScene(QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + body + QStringLiteral("</body></html>"), 800, &ids);
  QHash<QString, QRectF> ours;
  for (const THtmlPaintItem& item : scene.Items) {
    // The range is tested before the index is used, as an item may belong to no block. Blocks
    // without an id have no counterpart in Chromium's list.
    if (item.SourceBlockIndex < 0 || item.SourceBlockIndex >= ids.size() || ids[item.SourceBlockIndex].isEmpty()) continue;
    QRectF& r = ours[ids[item.SourceBlockIndex]];
    // One block can give several items, so its width is taken from the union of their rectangles;
    // the hash starts each entry as a null rectangle.
    r = r.isNull() ? item.Rect : r.united(item.Rect);
  }
  for (const QString& line : theirs) {
    const QStringList f = line.split(u' ');
    ASSERT_EQ(f.size(), 2) << line.toStdString();
    ASSERT_TRUE(ours.contains(f[0])) << "no item for #" << f[0].toStdString();
    // One pixel allows for offsetWidth being a whole number, yet a 3 px border wrongly counted on
    // two sides is 6 px off and fails.
    EXPECT_NEAR(ours.value(f[0]).width(), f[1].toDouble(), 1.0) << "#" << f[0].toStdString();
  }
}

}  // namespace
