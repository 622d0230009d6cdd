// Pictures among words judged by headless Chromium: each vertical-align, padding and border puts
// the picture where Chromium does and gives its line Chromium's height (getBoundingClientRect,
// within 1 px), so the words and blocks after it follow on the same rows. A picture floated in
// a table cell has the cell's words beside it and the cell as tall as it needs.
#include "html/kernel/FvHtml.Kernel.TextDraw.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "platform/testing/FvTestUtil.h"

#include <QHash>
#include <QRectF>

#include <gtest/gtest.h>

namespace {

// 100 x 50 px, one colour; its size is registered as a viewport would once it decoded it.
constexpr const char* kPicture =
    "data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHdpZHRoPSIxMDAiIGhlaWdodD0iNTAiPjxyZWN0IHdpZHRo"
    "PSIxMDAiIGhlaWdodD0iNTAiIGZpbGw9IiMyQjU3OUEiLz48L3N2Zz4=";

// A row becomes one paragraph, "words picture words". Id is the paragraph's id and Id with "Pic"
// added is the picture's, so Ids must be unique, hold no space and not end in "Pic" themselves:
// the comparison tells pictures from paragraphs by that ending.
struct TPictureCase {
  const char* Id;
  const char* Style;  // the picture's
  const char* Box = "";  // the paragraph's
  const char* Attributes = "";  // the picture's others
};

// The paragraphs stack in one page in this order, so a line that is too tall or too short also
// moves the tops of the rows below it. When several ids fail, start with the topmost. The rows
// with an align attribute set no vertical-align, so there the attribute alone has to place the
// picture.
const TPictureCase kCases[] = {
    {"Baseline", "width:40px;height:30px"},
    {"Middle", "width:40px;height:30px;vertical-align:middle"},
    {"MiddleSmall", "width:40px;height:10px;vertical-align:middle"},
    {"Top", "width:40px;height:30px;vertical-align:top"},
    {"TextTop", "width:40px;height:30px;vertical-align:text-top"},
    {"Bottom", "width:40px;height:30px;vertical-align:bottom"},
    {"TextBottom", "width:40px;height:30px;vertical-align:text-bottom"},
    {"Length", "width:40px;height:30px;vertical-align:-5px"},
    {"Raised", "width:40px;height:10px;vertical-align:8px"},
    {"Percent", "width:40px;height:30px;vertical-align:50%"},
    {"Super", "width:40px;height:10px;vertical-align:super"},
    {"Sub", "width:40px;height:10px;vertical-align:sub"},
    {"TallBottom", "width:40px;height:50px;vertical-align:bottom", "line-height:30px"},
    {"Padded", "width:40px;height:30px;padding:5px"},
    {"PaddedMiddle", "width:40px;height:30px;padding:5px;border:2px solid;vertical-align:middle"},
    {"PaddedTop", "width:40px;height:30px;padding:4px 0 6px;vertical-align:top"},
    {"BigFont", "width:40px;height:30px;vertical-align:text-top", "font-size:24px;line-height:30px"},
    {"AlignAbsMiddle", "width:40px;height:10px", "", "align=absmiddle"},
    {"AlignMiddle", "width:40px;height:30px", "", "align=middle"},
    {"AlignTop", "width:40px;height:30px", "", "align=top"},
    {"AlignTextTop", "width:40px;height:30px", "", "align=texttop"},
    {"AlignAbsBottom", "width:40px;height:30px", "", "align=absbottom"},
};

TEST(SceneInlinePicturesOracle, PictureAmongWordsSitsWhereChromiumPutsIt)
{
  FV_REQUIRE_TOOL("chromium");
  // Without margins a paragraph starts right where the line above it ends, so its top is the sum
  // of the line heights before it.
  QString body = QStringLiteral("<style>body{margin:0;font-family:'Liberation Sans';font-size:16px;line-height:20px}p{margin:0}</style>");
  // The call to arg with several strings fills the places in one pass, so text put in for one
  // place is not searched for further places. That matters for values with a percent sign of their
  // own, such as vertical-align:50%.
  for (const TPictureCase& c : kCases)
    body += QStringLiteral("<p id=\"%1\" style=\"%4\">words <img id=\"%1Pic\" src=\"%3\" style=\"%2\" %5> words</p>")
                .arg(QString::fromLatin1(c.Id), QString::fromLatin1(c.Style), QString::fromLatin1(kPicture), QString::fromLatin1(c.Box),
                     QString::fromLatin1(c.Attributes));
  // A block after the last picture line, so the height of that line also shows in the top of
  // something below it.
  body += QStringLiteral("<div id=\"After\">x</div>");
  // One line per element with an id: id, left, top, width and height, parted by spaces. The
  // comparison below relies on this order and on exactly five fields.
  const QStringList theirs = FvTestChromiumRun(
      body,
      QStringLiteral("for (const e of document.querySelectorAll('body [id]')) { const r = e.getBoundingClientRect();"
                     " fvOut.push([e.id, r.left, r.top, r.width, r.height].join(' ')); }"),
      800);
  // A paragraph and a picture per case, and the closing block: 22 cases give 45 lines.
  ASSERT_EQ(theirs.size(), qsizetype(2 * std::size(kCases) + 1)) << "chromium gave no answer";
  bool changed = false;
  // The key must be the same text as the src in the body, and the size must be registered before
  // the scene is built from it.
  RegisterImageNaturalSize(QString::fromLatin1(kPicture), QSizeF(100, 50), changed);
  QList<QString> ids;
  // The scene gets the same body and the same 800 px width as Chromium. ids is filled by the build
  // and is indexed by an item's SourceBlockIndex.
  const THtmlPaintScene scene = BuildHtmlPaintScene(
      QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + body + QStringLiteral("</body></html>"), 800, &ids);
  // A paragraph's line is its text item; the picture is the one image among its tokens, and the
  // box Chromium reports is the picture with its padding and border.
  QHash<QString, QRectF> ours;
  for (const THtmlPaintItem& item : scene.Items) {
    // Items without a source block, or from a block without an id, have nothing to be compared
    // with. The range test has to come before the lookup.
    if (item.SourceBlockIndex < 0 || item.SourceBlockIndex >= ids.size() || ids[item.SourceBlockIndex].isEmpty()) continue;
    const QString& id = ids[item.SourceBlockIndex];
    QRectF& r = ours[id];
    // A block can give several items, and their rectangles are united. The reference r must not be
    // used after the "Pic" entry is inserted further down, because a QHash may move its values
    // when it grows.
    r = r.isNull() ? item.Rect : r.united(item.Rect);
    const std::vector<THtmlInlineBoxFragment> boxes = HtmlInlineBoxFragments(item.TextTokens);
    for (const THtmlTextLayoutToken& t : item.TextTokens) {
      if (t.Kind != mlrImage) continue;
      // Start from the picture alone and grow to the inline boxes that enclose it. For
      // PaddedMiddle, 40 x 30 px with 5 px padding and a 2 px border has to come out as 54 x 44
      // px. A picture in no such box keeps its token's rectangle.
      QRectF box = t.Rect;
      for (const THtmlInlineBoxFragment& b : boxes)
        if (b.Rect.contains(t.Rect)) box = box.united(b.Rect);
      ours[id + QStringLiteral("Pic")] = box;
    }
  }
  // Chromium's lines lead the comparison, so an item of ours with an id it did not report would
  // not fail the test.
  for (const QString& line : theirs) {
    const QStringList f = line.split(u' ');
    ASSERT_EQ(f.size(), 5) << line.toStdString();
    const std::string id = f[0].toStdString();
    // Checked first because value() returns an empty rectangle for an unknown id, which would read
    // as a wrong position and not as a missing item.
    ASSERT_TRUE(ours.contains(f[0])) << "no item for #" << id;
    const QRectF r = ours.value(f[0]);
    EXPECT_NEAR(r.top(), f[2].toDouble(), 1.0) << "#" << id << " top";
    EXPECT_NEAR(r.height(), f[4].toDouble(), 1.0) << "#" << id << " height";
    // Paragraphs and the closing block are compared by top and height only; left and width are
    // checked for the pictures.
    if (!f[0].endsWith(QLatin1String("Pic"))) continue;
    EXPECT_NEAR(r.left(), f[1].toDouble(), 1.0) << "#" << id << " left";
    EXPECT_NEAR(r.width(), f[3].toDouble(), 1.0) << "#" << id << " width";
  }
}

struct TCellCase {
  const char* Id;
  const char* Cell;  // the cell's content; PIC stands for the picture's source
};

// AlignRight has a 32 px picture beside one 20 px line, so the picture sets the cell's height;
// words put below it would need 52 px. TallerText is the reverse: its words go on below a 20 px
// picture and set the height. InParagraph has the float inside a block of the cell and not
// directly in the cell.
const TCellCase kCellCases[] = {
    {"Left", "<img src=\"PIC\" width=\"96\" height=\"64\" style=\"float:left;margin-right:8px\">Words beside the floated picture run on "
             "its right side and take the lines it leaves."},
    {"AlignRight", "<img src=\"PIC\" width=\"48\" height=\"32\" align=\"right\">Short text."},
    {"InParagraph", "<p><img src=\"PIC\" width=\"48\" height=\"32\" style=\"float:left\">A paragraph in a cell with a floated "
                    "picture, long enough to wrap onto more lines than one beside it.</p>"},
    {"TallerText", "<img src=\"PIC\" width=\"40\" height=\"20\" style=\"float:right\">Words that run beside the small picture and "
                   "on below it for a few lines, as many as the cell's width leaves them, and then some more words."},
};

// Only the block after each table is measured. Words that did not run beside the picture would
// make the cell taller and push that block down, along with the ones after it.
TEST(SceneInlinePicturesOracle, FloatedPictureInCellHasItsWordsBeside)
{
  FV_REQUIRE_TOOL("chromium");
  QString body = QStringLiteral("<style>body{margin:0;font-family:'Liberation Sans';font-size:16px;line-height:20px}p{margin:0}"
                                "td{padding:4px;border:1px solid #888}</style>");
  // PIC is replaced before the cell goes into the table. The search is case-sensitive, so the word
  // "picture" in the cells' text stays as it is.
  for (const TCellCase& c : kCellCases)
    body += QStringLiteral("<table style=\"width:400px;border-collapse:collapse\"><tr><td>%2</td><td>x</td></tr></table>"
                           "<div id=\"%1After\">after</div>")
                .arg(QString::fromLatin1(c.Id), QString::fromLatin1(c.Cell).replace(QStringLiteral("PIC"), QString::fromLatin1(kPicture)));
  const QStringList theirs = FvTestChromiumRun(
      body,
      QStringLiteral("for (const e of document.querySelectorAll('body [id]')) fvOut.push(e.id + ' ' + e.getBoundingClientRect().top);"),
      800);
  // Only the blocks after the tables carry an id, hence one line per case.
  ASSERT_EQ(theirs.size(), qsizetype(std::size(kCellCases))) << "chromium gave no answer";
  bool changed = false;
  RegisterImageNaturalSize(QString::fromLatin1(kPicture), QSizeF(100, 50), changed);
  QList<QString> ids;
  const THtmlPaintScene scene = BuildHtmlPaintScene(
      QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + body + QStringLiteral("</body></html>"), 800, &ids);
  QHash<QString, float> ours;
  // insert replaces an earlier value, so for a block with several items the top of the last one is
  // kept.
  for (const THtmlPaintItem& item : scene.Items)
    if (item.SourceBlockIndex >= 0 && item.SourceBlockIndex < ids.size() && !ids[item.SourceBlockIndex].isEmpty())
      ours.insert(ids[item.SourceBlockIndex], float(item.Rect.top()));
  // Each block after a table starts where Chromium starts it: every cell is as tall as there.
  for (const QString& line : theirs) {
    const QStringList f = line.split(u' ');
    ASSERT_EQ(f.size(), 2) << line.toStdString();
    ASSERT_TRUE(ours.contains(f[0])) << "no item for #" << f[0].toStdString();
    EXPECT_NEAR(ours.value(f[0]), f[1].toDouble(), 1.0) << "#" << f[0].toStdString() << " top";
  }
}

}  // namespace
