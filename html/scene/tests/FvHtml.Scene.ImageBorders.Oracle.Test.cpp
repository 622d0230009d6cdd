// A picture's own border judged by headless Chromium: the box it takes is the picture and its
// border, alone in a paragraph, floated, as a block, centred, sized or among words, so the
// picture and the block after it sit where Chromium puts them (getBoundingClientRect, within
// 1 px). The help pages' figure (1 px border, rounded, max-width 100%) is one of the cases.
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "platform/testing/FvTestUtil.h"

#include <QHash>
#include <QRectF>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// 100 x 50 px, one colour; its size is registered as a viewport would once it decoded it.
constexpr const char* kPicture =
    "data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHdpZHRoPSIxMDAiIGhlaWdodD0iNTAiPjxyZWN0IHdpZHRo"
    "PSIxMDAiIGhlaWdodD0iNTAiIGZpbGw9IiMyQjU3OUEiLz48L3N2Zz4=";

struct TImageCase {
  const char* Id;
  const char* Box;    // the paragraph's style
  const char* Style;  // the picture's
  bool InText = false;  // among words: its line, not an item of its own, is what can be compared
};

const TImageCase kCases[] = {
    {"Alone", "", "border:4px solid red"},
    {"HelpFigure", "", "max-width:100%;height:auto;border:1px solid #E3E8EE;border-radius:6px;margin:6px 0"},
    {"Sized", "", "width:60px;height:30px;border:3px solid"},
    {"SizedBorderBox", "", "box-sizing:border-box;width:60px;height:30px;border:5px solid"},
    {"TwoSides", "", "border-left:5px solid;border-bottom:2px solid"},
    {"Block", "", "display:block;border:4px solid"},
    {"Centred", "text-align:center", "border:4px solid"},
    {"Floated", "", "float:left;border:4px solid"},
    {"InText", "", "border:4px solid", true},
    {"InTextPadded", "", "border:2px solid;padding:3px", true},
};

TEST(SceneImageBordersOracle, PictureBoxHoldsItsBorder)
{
  FV_REQUIRE_TOOL("chromium");
  QString body = QStringLiteral("<style>body{margin:0;font-family:'Liberation Sans';font-size:16px;line-height:20px}p{margin:0}"
                                ".after{clear:both}</style>");
  for (const TImageCase& c : kCases)
    body += QStringLiteral("<p style=\"%2\">%5<img id=\"%1\" src=\"%4\" style=\"%3\">%5</p><div id=\"%1After\" class=\"after\">x</div>")
                .arg(QString::fromLatin1(c.Id), QString::fromLatin1(c.Box), QString::fromLatin1(c.Style), QString::fromLatin1(kPicture),
                     c.InText ? QStringLiteral(" words ") : QString());
  const QStringList theirs = FvTestChromiumRun(
      body,
      QStringLiteral("for (const e of document.querySelectorAll('body [id]')) { const r = e.getBoundingClientRect();"
                     " fvOut.push([e.id, r.left, r.top, r.width, r.height].join(' ')); }"),
      800);
  ASSERT_EQ(theirs.size(), qsizetype(2 * std::size(kCases))) << "chromium gave no answer";
  QSet<QString> inText;
  for (const TImageCase& c : kCases)
    if (c.InText) inText.insert(QString::fromLatin1(c.Id));
  bool changed = false;
  RegisterImageNaturalSize(QString::fromLatin1(kPicture), QSizeF(100, 50), changed);
  QList<QString> ids;
  const THtmlPaintScene scene = BuildHtmlPaintScene(
      QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + body + QStringLiteral("</body></html>"), 800, &ids);
  QHash<QString, QRectF> ours;
  for (const THtmlPaintItem& item : scene.Items) {
    if (item.SourceBlockIndex < 0 || item.SourceBlockIndex >= ids.size() || ids[item.SourceBlockIndex].isEmpty()) continue;
    QRectF& r = ours[ids[item.SourceBlockIndex]];
    r = r.isNull() ? item.Rect : r.united(item.Rect);
  }
  for (const QString& line : theirs) {
    const QStringList f = line.split(u' ');
    ASSERT_EQ(f.size(), 5) << line.toStdString();
    const std::string id = f[0].toStdString();
    if (inText.contains(f[0])) continue;
    ASSERT_TRUE(ours.contains(f[0])) << "no item for #" << id;
    const QRectF r = ours.value(f[0]);
    EXPECT_NEAR(r.top(), f[2].toDouble(), 1.0) << "#" << id << " top";
    // The block after a picture has the width of the page; only where it starts matters.
    if (f[0].endsWith(QLatin1String("After"))) continue;
    EXPECT_NEAR(r.left(), f[1].toDouble(), 1.0) << "#" << id << " left";
    EXPECT_NEAR(r.width(), f[3].toDouble(), 1.0) << "#" << id << " width";
    EXPECT_NEAR(r.height(), f[4].toDouble(), 1.0) << "#" << id << " height";
  }
}

}  // namespace
