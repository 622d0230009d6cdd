// The picture a table cell shows as its own: which image it is (the first one alone on its line,
// also inside a one-cell image table), the link around it, and the alignment and insets that
// place it in the cell, judged by headless Chromium's boxes for mail-style cells.
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutCellContent.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// This is a macro because QStringLiteral needs a literal token to paste from. The image travels
// inside the page, so the Chromium run has no picture to fetch.
#define FV_GIF "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw=="

// The doctype is part of what is tested: without it the page is in quirks mode, where a table no
// longer takes over the text alignment set around it.
QString Page(const QString& ABody) { return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + ABody + QStringLiteral("</body></html>"); }

// Flattens the cells of the page's table rows into one list in block order, so row borders are
// lost and callers count on their markup having a single row. A body that yields no row block
// gives an empty list.
QList<THtmlLayoutCell> RowCells(const QString& ABody)
{
  QList<THtmlLayoutCell> out;
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(Page(ABody), 800, 0, QString()))
    if (b.Kind == mlbTableRow) out += b.CellItems;
  return out;
}

// ---- Which image, which link ----

struct TImageCase {
  const char* Name;
  const char* Body;  // one table row; its first cell is asked
  // Compared with the cell's address by content, so the empty string here demands an empty
  // ImageUrl, not merely a different one.
  const char* Url;   // empty: the cell shows no image of its own
  const char* Link;
  // Independent of Url: a lone tracking pixel leaves the cell with neither a picture nor runs,
  // while an image beside a caption leaves runs and no picture.
  bool Runs;         // the cell keeps runs
};
// The rows pair up around the choice of image. In PixelPassedOverForTheNextImage the 1 x 1 image
// comes first in the cell, yet the 50 x 50 one in the following div is expected, so a pixel must
// not end the search. HiddenImageIsNone has a usable size and is ruled out by display:none alone.
const TImageCase kImages[] = {
    {"LinkedImage", "<table><tr><td><a href='https://x.test/go'><img src='https://x.test/a.png' width=120 height=40></a></td></tr></table>",
     "https://x.test/a.png", "https://x.test/go", false},
    {"ImageBesideTextIsInline", "<table><tr><td><img src='https://x.test/a.png' width=20 height=20> caption</td></tr></table>", "", "", true},
    {"InsideOneCellImageTable",
     "<table><tr><td><table cellpadding=0 cellspacing=0><tr><td><img src='https://x.test/in.png' width=90 height=30></td></tr></table></td></tr></table>",
     "https://x.test/in.png", "", false},
    {"TrackingPixelIsNoPicture", "<table><tr><td><a href='https://x.test/t'><img src='https://x.test/open.gif' width=1 height=1 alt=''></a></td></tr></table>",
     "", "", false},
    {"PixelPassedOverForTheNextImage",
     "<table><tr><td><img src='https://x.test/track.gif' width=1 height=1 alt=''><div><img src='https://x.test/b.png' width=50 height=50></div></td></tr></table>",
     "https://x.test/b.png", "", false},
    {"HiddenImageIsNone", "<table><tr><td><img src='https://x.test/a.png' width=50 height=50 style='display:none'></td></tr></table>", "", "", false},
};
class LayoutCellImageTest : public testing::TestWithParam<TImageCase> {};
TEST_P(LayoutCellImageTest, ChoosesTheCellsPicture)
{
  const TImageCase& c = GetParam();
  const QList<THtmlLayoutCell> cells = RowCells(QString::fromUtf8(c.Body));
  // first() on an empty list is undefined, so the test has to stop here when the markup gave no
  // row.
  ASSERT_FALSE(cells.isEmpty());
  const THtmlLayoutCell& cell = cells.first();
  EXPECT_EQ(cell.ImageUrl.toStdString(), c.Url);
  EXPECT_EQ(cell.LinkHref.toStdString(), c.Link);
  EXPECT_EQ(!cell.Runs.isEmpty(), c.Runs);
  // A cell without an address must not keep a size either, since OurImageBox and similar readers
  // take the size fields at face value. The sum checks both in one go.
  if (cell.ImageUrl.isEmpty()) {
    EXPECT_EQ(cell.ImageWidth + cell.ImageHeight, 0);
  }
}
// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Layout, LayoutCellImageTest, testing::ValuesIn(kImages), [](const auto& I) { return std::string(I.param.Name); });

// ---- Insets ----

struct TInsetCase {
  const char* Name;
  const char* Body;  // the element with id "t" is the cell
  THtmlTextAlign Align;
  // Expected insets in pixels, written in the table as sums from the outermost wrapper inwards, so
  // that each term can be traced to one declaration.
  float Left, Top, Right, Bottom;
};
// CentredParagraphInDiv shows the sum: on the left 6 from the div, 0 from the paragraph, 2 and 3
// from the image's margin and padding make 11; at the top 4 + 10 + 1 + 3 make 18.
// OtherWrappersAddNothing splits the two results: the section's 9 px are left out, but its
// text-align still reaches the image. With the hidden div passed over, its 50 px must not show up
// and only the span's 7 px a side remain.
const TInsetCase kInsets[] = {
    {"CentredParagraphInDiv",
     "<table><tr><td id=t><div style='padding:4px 6px'><p style='text-align:center;margin:10px 0'><img src='a.png' style='margin:1px 2px;padding:3px'></p></div></td></tr></table>",
     mtaCenter, 6 + 2 + 3, 4 + 10 + 1 + 3, 6 + 2 + 3, 4 + 10 + 1 + 3},
    {"ImageAlignBeatsWrappers", "<table><tr><td id=t><div style='text-align:right'><img src='a.png' style='text-align:left'></div></td></tr></table>",
     mtaLeft, 0, 0, 0, 0},
    {"BlockImageAutoMarginsCentre",
     "<table><tr><td id=t><div style='text-align:right'><img src='a.png' style='display:block;margin:0 auto'></div></td></tr></table>", mtaCenter, 0, 0, 0, 0},
    {"InlineImageIgnoresAutoMargins", "<table><tr><td id=t><img src='a.png' style='margin:0 auto'></td></tr></table>", mtaAuto, 0, 0, 0, 0},
    {"OtherWrappersAddNothing", "<table><tr><td id=t><section style='padding:9px;text-align:right'><img src='a.png'></section></td></tr></table>",
     mtaRight, 0, 0, 0, 0},
    {"HiddenFirstImagePassedOver",
     "<table><tr><td id=t><div style='display:none;padding:50px'><img src='a.png'></div><span style='padding:0 7px'><img src='b.png'></span></td></tr></table>",
     mtaAuto, 7, 0, 7, 0},
    {"NoImage", "<table><tr><td id=t><div style='padding:5px'></div></td></tr></table>", mtaAuto, 0, 0, 0, 0},
};
class LayoutCellImageInsetsTest : public testing::TestWithParam<TInsetCase> {};
// Calls FindCellImageInsets directly instead of building a layout, so the test has to find the
// cell and work out its resolved style itself: parse, search for the id, collect the ancestors,
// then resolve styles down to the cell.
TEST_P(LayoutCellImageInsetsTest, AddsTheWrappersBoxes)
{
  const TInsetCase& c = GetParam();
  const QString html = Page(QString::fromUtf8(c.Body));
  // The tree owns its nodes; the raw pointers in the stack, the chain and cell stay valid only
  // while root lives.
  const std::unique_ptr<THtmlNode> root = ParseHtmlTree(html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(html, 800);
  const THtmlNode* cell = nullptr;
  std::vector<const THtmlNode*> chain, stack{root.get()};
  // A depth-first search with its own stack. The loop condition ends it at the first match, so the
  // children pushed after a hit are never visited.
  while (!stack.empty() && !cell) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement && n->Attr(u"id") == u"t") cell = n;
    // Children go on the stack last to first, so the first child is popped first and the search
    // runs in document order.
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  ASSERT_TRUE(cell);
  // Walks up from the cell and inserts at the front, which leaves the outermost element first and
  // the cell last. Nodes that are not elements carry no style and are skipped.
  for (const THtmlNode* n = cell; n; n = n->Parent)
    if (n->Kind == hnElement) chain.insert(chain.begin(), n);
  THtmlResolvedStyle style = DefaultResolvedStyle();
  // Each step takes the style resolved for the parent, so the order from the outside in is
  // essential: run the other way, inherited values such as text-align would not reach the cell.
  for (const THtmlNode* n : chain) style = ResolveNodeStyle(n, style, sheet.get());
  const THtmlCellImageInsets got = FindCellImageInsets(cell, style, sheet.get());
  EXPECT_EQ(got.Align, c.Align);
  EXPECT_FLOAT_EQ(got.Left, c.Left);
  EXPECT_FLOAT_EQ(got.Top, c.Top);
  EXPECT_FLOAT_EQ(got.Right, c.Right);
  EXPECT_FLOAT_EQ(got.Bottom, c.Bottom);
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutCellImageInsetsTest, testing::ValuesIn(kInsets), [](const auto& I) { return std::string(I.param.Name); });

// A 1 x 1 picture without alt text is dropped wherever the walk meets it; what shows stays.
TEST(LayoutCellImage, PixelImagesOutsideCellsAreDropped)
{
  struct {
    const char* Name;
    const char* Body;
    // Images expected in the finished layout, whether as a block of their own or as a run in a
    // text block.
    int Images;
  } const cases[] = {
      {"AloneInBody", R"(<p>Text</p><img src="https://x.example/o.gif" width="1" height="1" alt="" style="display:block">)", 0},
      {"SizedByStyle", R"(<p>Text</p><img src="https://x.example/o.gif" alt="" style="width:1px;height:1px">)", 0},
      {"InlineAmongText", R"(<p>Thanks <img src="https://x.example/o.gif" width="1" height="1"> for reading</p>)", 0},
      {"WithAltStays", R"(<p>Text</p><img src="https://x.example/o.gif" width="1" height="1" alt="Logo">)", 1},
      {"SpacerStays", R"(<p>Text</p><img src="https://x.example/s.gif" width="40" height="1" alt="">)", 1},
      {"UnknownSizeStays", R"(<p>Text</p><img src="https://x.example/a.gif" alt="">)", 1},
  };
  for (const auto& c : cases) {
    int images = 0;
    for (const THtmlLayoutBlock& b : BuildHtmlLayout(Page(QString::fromUtf8(c.Body)), 800, 0, QString())) {
      // An image can surface in two forms, so both are counted. Cells are not searched, which is
      // enough here because none of the bodies holds a table.
      images += b.Kind == mlbImage ? 1 : 0;
      for (const THtmlLayoutRun& r : b.Runs) images += r.Kind == mlrImage ? 1 : 0;
    }
    EXPECT_EQ(images, c.Images) << c.Name;
  }
}

// The wrapper's 10 px join the cell's own 5 px in the paddings, giving 15, but the width grows by
// the cell's own paddings alone: 200 + 5 + 5 = 210. Counting the insets there too would give 230
// and widen the column.
TEST(LayoutCellImage, InsetsStayOutOfTheDeclaredWidth)
{
  const QList<THtmlLayoutCell> cells = RowCells(QStringLiteral(
      "<table><tr><td width=200 style='padding:5px'><div style='padding:10px'><img src='https://x.test/a.png' width=50 height=50></div></td></tr></table>"));
  ASSERT_EQ(cells.size(), 1);
  EXPECT_FLOAT_EQ(cells[0].PaddingLeft, 15);
  EXPECT_FLOAT_EQ(cells[0].PaddingTop, 15);
  EXPECT_FLOAT_EQ(cells[0].WidthPx, 210);
}

// Here the cell is carried by ContentHtml, so it shows no picture of its own and its paddings stay
// at 3. Adding the paragraph's margins would make them 19 and 11, and the nested layout would then
// apply the same margins again.
TEST(LayoutCellImage, HtmlCarryingTheImageKeepsItsWrappers)
{
  // The paragraph's margins reach the nested layout, not the cell's paddings as well.
  const QList<THtmlLayoutCell> cells = RowCells(QStringLiteral(
      "<table><tr><td style='padding:3px'><p style='margin:8px 16px'><img src='https://x.test/a.png' width=50 height=50></p></td></tr></table>"));
  ASSERT_EQ(cells.size(), 1);
  ASSERT_FALSE(cells[0].ContentHtml.isEmpty());
  EXPECT_TRUE(cells[0].ImageUrl.isEmpty());
  EXPECT_FLOAT_EQ(cells[0].PaddingLeft, 3);
  EXPECT_FLOAT_EQ(cells[0].PaddingTop, 3);
}

TEST(LayoutCellImage, ThousandsOfSiblingImagesStayLinear)
{
  // Every image asks whether its siblings show content; a cell of mail tracking pixels must not
  // make that a scan of all siblings per image.
  QString pixels, spans;
  // Two shapes of the same load: images that are direct siblings, and images each alone in a span
  // whose siblings are the other spans. With 5000 of them, a full scan per image would mean about
  // 25 million visits for each cell.
  for (int i = 0; i < 5000; ++i) {
    pixels += QStringLiteral("<img src='https://x.test/track/%1.gif' width=1 height=1>").arg(i);
    spans += QStringLiteral("<span><img src='https://x.test/track/%1.gif' width=1 height=1></span>").arg(i);
  }
  // The third cell holds an ordinary picture, which shows that the pixels beside it do not affect
  // the choice made in another cell.
  const QList<THtmlLayoutCell> cells = RowCells(QStringLiteral("<table><tr><td>") + pixels + QStringLiteral("</td><td>") + spans +
                                                QStringLiteral("</td><td><img src='https://x.test/a.png' width=80 height=20></td></tr></table>"));
  ASSERT_EQ(cells.size(), 3);
  EXPECT_TRUE(cells[0].ImageUrl.isEmpty());
  EXPECT_TRUE(cells[1].ImageUrl.isEmpty());
  EXPECT_EQ(cells[2].ImageUrl.toStdString(), "https://x.test/a.png");
}

// ---- Placement against Chromium ----

// Mail-style cells holding one image. Each case is one table row: the cell and an empty one
// beside it (a table of one cell around one image becomes an image block of its own).
struct TPlaceCase {
  const char* Name;
  const char* Cell;  // the td, with "IMG" standing for the image's src
};
// Names double as keys for Chromium's answers, so they must be unique and free of the "|" that
// separates the fields. The order matters as well: our rows are matched to these cases by
// position.
const TPlaceCase kPlacements[] = {
    {"Plain", "<td><img src='IMG' width='120' height='40' alt='a'></td>"},
    {"PaddedCell", "<td style='padding:12px 20px 8px 30px'><img src='IMG' width='120' height='40' alt='a'></td>"},
    {"AlignCenterAttribute", "<td align='center' width='300'><img src='IMG' width='120' height='40' alt='a'></td>"},
    {"AlignRightAttribute", "<td align='right' width='300' style='padding:0 10px'><img src='IMG' width='120' height='40' alt='a'></td>"},
    {"TextAlignCenter", "<td width='300' style='text-align:center'><img src='IMG' width='100' height='30' alt='a'></td>"},
    {"ValignMiddleBlockImage", "<td valign='middle' height='120' width='200'><img src='IMG' width='100' height='50' style='display:block' alt='a'></td>"},
    {"ValignBottomBlockImage",
     "<td valign='bottom' height='120' width='200' align='center'><img src='IMG' width='100' height='50' style='display:block' alt='a'></td>"},
    {"ValignTop", "<td valign='top' height='120' width='200'><img src='IMG' width='100' height='50' alt='a'></td>"},
    {"LinkAroundImage",
     "<td align='center' width='300' style='padding:10px'><a href='https://example.com/'><img src='IMG' width='150' height='60' style='display:block;border:0' alt='a'></a></td>"},
    {"CentredWrapperWithPadding", "<td width='300'><div style='text-align:center;padding:10px 0 14px'><img src='IMG' width='80' height='80' alt='a'></div></td>"},
    {"RightWrapperWithMargins", "<td width='300'><div style='margin:8px 16px;text-align:right'><img src='IMG' width='60' height='40' alt='a'></div></td>"},
    {"ImageMargins", "<td><img src='IMG' width='120' height='40' style='margin:6px 10px 4px 12px' alt='a'></td>"},
    {"CenterElement", "<td width='320'><center><img src='IMG' width='64' height='64' alt='a'></center></td>"},
    {"SpacerGif", "<td height='30' width='10'><img src='IMG' width='1' height='30' style='display:block' alt=''></td>"},
    {"StyleSizeOverAttributes", "<td><img src='IMG' width='200' height='100' style='width:150px;height:75px;display:block' alt='a'></td>"},
    {"BlockImageAutoMargins", "<td width='300'><img src='IMG' width='100' height='30' style='display:block;margin:0 auto' alt='a'></td>"},
    {"OneCellImageTable",
     "<td width='300' align='center'><table cellpadding='0' cellspacing='0' border='0'><tr><td style='padding:10px 20px'><img src='IMG' width='90' height='30' style='display:block' alt='a'></td></tr></table></td>"},
};

// Edges and sizes in CSS pixels; Chromium's boxes are relative to the viewport, and ours are
// computed from them in the same frame.
struct TBox {
  double Left = 0, Top = 0, Width = 0, Height = 0;
};
struct TChromiumCell {
  TBox Cell;  // the padding box: the border box less the cell's borders
  TBox Image; // the picture: the image's content box
};

// Sends back one line per case table: the name, four numbers for the cell and four for the
// picture. getBoundingClientRect gives border boxes, so borders, and for the image paddings too,
// are taken off; margins lie outside that box and need no correction. The fallback in px turns
// values that are not numbers into 0.
const char* const kPlacementScript = R"JS(
  const px = v => parseFloat(v) || 0;
  for (const t of document.querySelectorAll('table[data-case]')) {
    const c = t.rows[0].cells[0], i = t.querySelector('img'), cr = c.getBoundingClientRect(), ir = i.getBoundingClientRect();
    const cs = getComputedStyle(c), is = getComputedStyle(i);
    const il = ir.left + px(is.borderLeftWidth) + px(is.paddingLeft), it = ir.top + px(is.borderTopWidth) + px(is.paddingTop);
    const iw = ir.width - px(is.borderLeftWidth) - px(is.paddingLeft) - px(is.borderRightWidth) - px(is.paddingRight);
    const ih = ir.height - px(is.borderTopWidth) - px(is.paddingTop) - px(is.borderBottomWidth) - px(is.paddingBottom);
    fvOut.push([t.dataset.case, cr.left + px(cs.borderLeftWidth), cr.top + px(cs.borderTopWidth),
                cr.width - px(cs.borderLeftWidth) - px(cs.borderRightWidth), cr.height - px(cs.borderTopWidth) - px(cs.borderBottomWidth),
                il, it, iw, ih].join('|'));
  }
)JS";

// Where the cell's own picture lands in a cell box of the given size: inside the cell's paddings
// (image insets included), by the cell's horizontal and vertical alignment.
TBox OurImageBox(const THtmlLayoutCell& ACell, const TBox& ACellBox)
{
  const double left = ACellBox.Left + ACell.PaddingLeft, top = ACellBox.Top + ACell.PaddingTop;
  const double width = ACellBox.Width - ACell.PaddingLeft - ACell.PaddingRight;
  const double height = ACellBox.Height - ACell.PaddingTop - ACell.PaddingBottom;
  TBox b;
  // A picture without a pixel width is sized by its percentage of the room between the paddings.
  // The cap below applies to either result, and 0 there means no cap.
  b.Width = ACell.ImageWidth > 0 ? ACell.ImageWidth : width * ACell.ImageWidthPercent / 100;
  if (ACell.ImageMaxWidthPx > 0) b.Width = std::min<double>(b.Width, ACell.ImageMaxWidthPx);
  b.Height = ACell.ImageHeight;
  // Alignments other than centre and right fall to the left edge. With 10 px paddings in a 320 px
  // box, a 120 px picture aligned right starts at 10 + (300 - 120) = 190.
  b.Left = left + (ACell.Align == mtaCenter ? (width - b.Width) / 2 : ACell.Align == mtaRight ? width - b.Width : 0);
  // The same scheme downwards: a 50 px picture in the middle of an unpadded 120 px box starts at
  // 35, and anything but middle and bottom starts at the top.
  b.Top = top + (ACell.VerticalAlign == mvaMiddle ? (height - b.Height) / 2 : ACell.VerticalAlign == mvaBottom ? height - b.Height : 0);
  return b;
}

// Both engines get the same body at the same 800 px width. Chromium's answers are looked up by
// case name, our rows by position, and each picture is then compared within its cell.
TEST(LayoutCellImageOracle, ImagePlacedInItsCellAsChromiumPlacesIt)
{
  QString body;
  for (const TPlaceCase& c : kPlacements)
    body += QStringLiteral("<table data-case=\"%1\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr>").arg(QString::fromUtf8(c.Name)) +
            QString::fromUtf8(c.Cell).replace(QStringLiteral("IMG"), QStringLiteral(FV_GIF)) + QStringLiteral("<td width=\"20\"></td></tr></table>\n");
  const QStringList chromium = FvTestChromiumRun(body, QString::fromUtf8(kPlacementScript), 800);
  // Checked before any parsing, so a missing browser answer is reported as that and not as a wrong
  // number of cases.
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  QHash<QString, TChromiumCell> theirs;
  for (const QString& line : chromium) {
    const QStringList f = line.split(u'|');
    // Nine fields are one name and two boxes of four numbers; the check guards the fixed indexes
    // below.
    ASSERT_EQ(f.size(), 9) << line.toStdString();
    theirs.insert(f[0], {{f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble()},
                         {f[5].toDouble(), f[6].toDouble(), f[7].toDouble(), f[8].toDouble()}});
  }
  // Catches a table the script did not report as well as two cases sharing a name, since the
  // second would replace the first in the hash.
  ASSERT_EQ(theirs.size(), qsizetype(std::size(kPlacements)));
  QList<THtmlLayoutBlock> rows;
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(Page(body), 800, 0, QString()))
    if (b.Kind == mlbTableRow) rows << b;
  // Matching by position needs exactly one row block per case. A nested table that came out as
  // rows of its own would shift every later case.
  ASSERT_EQ(rows.size(), qsizetype(std::size(kPlacements)));
  for (size_t k = 0; k < std::size(kPlacements); ++k) {
    const char* name = kPlacements[k].Name;
    ASSERT_EQ(rows[qsizetype(k)].CellItems.size(), 2) << name;
    const THtmlLayoutCell& cell = rows[qsizetype(k)].CellItems.first();
    ASSERT_FALSE(cell.ImageUrl.isEmpty()) << name << ": the cell shows no picture of its own";
    const TChromiumCell& their = theirs.value(QString::fromUtf8(name));
    // Our picture is placed in Chromium's cell box, so a difference in how the two size the cell
    // itself does not count here, only the paddings, alignment and picture size.
    const TBox ours = OurImageBox(cell, their.Cell);
    // Subtracting the cell's edge from both sides does not change the difference; it makes a
    // failure message read as offsets within the cell. One pixel of tolerance absorbs rounding.
    EXPECT_NEAR(ours.Left - their.Cell.Left, their.Image.Left - their.Cell.Left, 1.0) << name << " left";
    EXPECT_NEAR(ours.Top - their.Cell.Top, their.Image.Top - their.Cell.Top, 1.0) << name << " top";
    EXPECT_NEAR(ours.Width, their.Image.Width, 1.0) << name << " width";
    EXPECT_NEAR(ours.Height, their.Image.Height, 1.0) << name << " height";
  }
}

}  // namespace
