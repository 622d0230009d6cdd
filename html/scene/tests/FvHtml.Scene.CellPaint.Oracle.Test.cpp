// Table cells and rows judged by headless Chromium (same Liberation fonts):
// - the text piece of a prepared cell breaks into as many lines as Chromium's content box of the
//   same text in a table cell of the same content width, for sizes, weights and widths that wrap
//   or do not, and is as tall (within 1 px), with a line height given or with line-height normal
//   (the font's own rounded metrics: 15 px at 13 px);
// - row chrome painted here over Chromium's row rectangles gives Chromium's colours at the row
//   edges (inside, on and just outside the edge) of a screenshot: plain and translucent fills,
//   a collapsed row border and a row background image.
// The geometry of whole tables against Chromium needs the table paint items and is judged with
// them.
#include "html/kernel/FvHtml.Kernel.PreparedCell.h"
#include "html/kernel/FvHtml.Kernel.RowChrome.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"
#include "html/kernel/tests/FvHtml.Kernel.CellTestContext.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.ImageDraw.h"
#include "platform/testing/FvTestUtil.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// Paragraph heights from the kernel's own line layout.
class TLaidOutFlowContext : public TTestCellFlowContext {
public:
  // The box is given 100000 px of height so that only its width shapes the wrapping. The tokens
  // are dropped and the height comes back through Total, which the layout fills by reference.
  float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth) override
  {
    float Total = 0;
    LayoutCellParagraphTokens(&SharedTextLayoutMetrics(), ACell, QRectF(0, 0, AWidth, 100000), Total);
    return Total;
  }
};

// One fixture feeds both sides: it is written into the page as CSS and into the cell and its run
// as fields. Width leaves the paddings out, so both sides add 16 px (8 left, 8 right) to get the
// outer width.
struct TTextCellFixture {
  const char* Name;
  const char* Text;
  float FontSize;
  float LineHeight;  // 0: normal
  bool Bold;
  int Width;  // content width
};

// The order matters: the page gets one table per entry and Chromium's answers are matched to the
// entries by position. The set mixes texts that fit on one line, texts that wrap and one word
// wider than its cell.
const TTextCellFixture kTextCells[] = {
    {"OneLine13", "Order confirmation", 13, 0, false, 200},
    {"Wrapping13", "The quick brown fox jumps over the lazy dog again and again and again", 13, 0, false, 120},
    {"Wrapping16LineHeight24", "Your parcel is on its way and will arrive on Tuesday between nine and twelve", 16, 24,
     false, 180},
    {"Bold20", "Thank you for your order with us", 20, 0, true, 150},
    {"LongWordOverflows", "Supercalifragilisticexpialidocious", 13, 0, false, 80},
    {"Small11Wide", "Unsubscribe from these mails or change your settings here at any time", 11, 0, false, 400},
    {"LineHeight18Three", "one two three four five six seven eight nine ten eleven twelve", 14, 18, false, 100},
    {"LineHeight20Narrow", "Manage preferences or view this message in your browser", 13, 20, false, 90},
    {"Bold15LineHeight22", "Free delivery on all orders over fifty euros this week", 15, 22, true, 130},
    {"LineHeight30OneLine", "Total", 16, 30, true, 300},
};

// Chromium lays out all fixtures in one page first; then each is laid out here and compared. The
// lines are counted from token positions, while the height is the one LayoutCellContent gives its
// flow fragment, so the two checks cover different results.
TEST(CellPaint, OracleChromiumPreparedCellContentHeights)
{
  FV_REQUIRE_TOOL("chromium");
  // The td padding must stay equal to the paddings set on the cell below. Fixed layout without
  // border spacing gives each cell the width of its table, and the unwrapped .r box is exactly one
  // line high.
  QString Body = QStringLiteral(
      "<style>body{margin:0}table{border-collapse:separate;border-spacing:0;table-layout:fixed;margin-bottom:10px}"
      "td{padding:6px 8px;font-family:'Liberation Sans';vertical-align:top}.r{white-space:nowrap}</style>");
  // A fixture of width 200 becomes a 216 px table, whose cell has a 200 px content box after its
  // paddings. The text is the last argument, so no later arg call can replace a percent marker
  // inside it.
  for (const TTextCellFixture& F : kTextCells)
    Body += QStringLiteral("<table style=\"width:%1px\"><tr><td style=\"font-size:%2px;line-height:%3;font-weight:%4\">"
                           "<div class=\"c\">%5</div><div class=\"r\">X</div></td></tr></table>")
                .arg(F.Width + 16)
                .arg(double(F.FontSize))
                .arg(F.LineHeight > 0 ? QString::number(double(F.LineHeight)) + QStringLiteral("px") : QStringLiteral("normal"))
                .arg(F.Bold ? 700 : 400)
                .arg(QString::fromUtf8(F.Text));
  // Width and height of the text's box, and the height of one line of the same font.
  const QStringList Lines = FvTestChromiumRun(
      Body,
      QStringLiteral("document.querySelectorAll('td').forEach((td, i) => {"
                     " const c = td.querySelector('.c').getBoundingClientRect(), r = td.querySelector('.r').getBoundingClientRect();"
                     " fvOut.push(i + '\\t' + c.width + '\\t' + c.height + '\\t' + r.height); });"),
      1000);
  // The loop below indexes the answers by fixture number, so a missing or extra line has to stop
  // the test here.
  ASSERT_EQ(Lines.size(), qsizetype(std::size(kTextCells))) << "chromium gave no answer";
  std::printf("%-24s %5s %8s %8s %8s  %s\n", "fixture", "lines", "ours", "chromium", "diff", "list");
  for (size_t I = 0; I < std::size(kTextCells); ++I) {
    const TTextCellFixture& F = kTextCells[I];
    const QStringList Fields = Lines[qsizetype(I)].split(u'\t');
    // The fields are the cell's index, the text box's width, its height and the height of a single
    // line.
    ASSERT_EQ(Fields.size(), 4);
    // If Chromium's content box had another width, its line breaks would say nothing about ours,
    // so this is settled before anything is compared.
    ASSERT_NEAR(Fields[1].toDouble(), F.Width, 0.01) << F.Name;
    const double Theirs = Fields[2].toDouble();
    // The script reports no line count, so it is derived from the heights: a 72 px box with 24 px
    // lines gives 3. Rounding absorbs fractional line heights.
    const int TheirLines = int(std::lround(Theirs / Fields[3].toDouble()));

    TLaidOutFlowContext Ctx;
    THtmlLayoutCell Cell;
    THtmlLayoutRun Run;
    Run.Kind = mlrText;
    Run.Text = QString::fromUtf8(F.Text);
    // Cell and run carry the same font values, so the layout sees the fixture's figures whichever
    // of the two it reads. A LineHeight of 0 is passed on unchanged and stands for normal.
    Cell.FontSize = Run.FontSize = F.FontSize;
    Cell.LineHeight = Run.LineHeight = F.LineHeight;
    Cell.Bold = Run.Bold = F.Bold;
    Cell.FontFamily = Run.FontFamily = QStringLiteral("Liberation Sans");
    Cell.FontColor = Run.FontColor = 0xFF000000;
    Cell.Runs = {Run};
    // These repeat the page's "padding:6px 8px"; a change to one needs the same change to the
    // other.
    Cell.PaddingLeft = Cell.PaddingRight = 8;
    Cell.PaddingTop = Cell.PaddingBottom = 6;
    THtmlPreparedTableCellContent P;
    // The rectangle is the outer one with the paddings included, as for the td. Its 2000 px of
    // height leave ample room for these short texts.
    ASSERT_TRUE(LayoutCellContent(Ctx, Cell, Run.Text, QRectF(0, 0, F.Width + 16, 2000), nullptr, P)) << F.Name;
    // An exact comparison is fine here: the widths are small whole numbers and the paddings take
    // off exactly the 16 px added above.
    ASSERT_EQ(P.TextRect.width(), F.Width) << F.Name;
    // The height is read from entry 0 alone, so a text split over several flow fragments would be
    // measured too short.
    ASSERT_EQ(P.FlowFragments.size(), 1) << F.Name;
    EXPECT_EQ(P.Fragments[0].Rect.top(), 6) << F.Name;
    const double Ours = P.FlowFragments[0].Height;
    // The paragraph is laid out again to get at the token positions. Each distinct top counts as
    // one line; rounding to a tenth keeps words at 18.0 and 18.04 on the same line, and blank
    // tokens are skipped so that a stray space cannot add one.
    float Total = 0;
    QSet<double> Tops;
    for (const THtmlTextLayoutToken& T : LayoutCellParagraphTokens(&SharedTextLayoutMetrics(), Cell, P.TextRect, Total))
      if (T.Kind == mlrText && !T.Text.trimmed().isEmpty()) Tops.insert(std::round(T.Rect.top() * 10) / 10);
    // Printed before the checks, so the table also shows the figures of fixtures that fail.
    std::printf("%-24s %2d/%-2d %8.2f %8.2f %8.2f  %s\n", F.Name, int(Tops.size()), TheirLines, Ours, Theirs, Ours - Theirs,
                F.LineHeight > 0 ? "line height set" : "line height normal");
    // The line count must match exactly, since one different break is a different layout, while
    // the height may differ by a pixel for the rounding of font metrics.
    EXPECT_EQ(int(Tops.size()), TheirLines) << F.Name;
    EXPECT_NEAR(Ours, Theirs, 1.0) << F.Name;
  }
  std::fflush(stdout);
}

// The scene's own image fitting and drawing behind the row context.
class TSceneRowContext : public IHtmlTableRowPaintContext {
public:
  // Filled by the test before painting; the keys are those a row holds in BackgroundImageKey.
  QHash<QString, QImage> Bitmaps;
  bool AllowRemoteImages() const override { return false; }
  bool IsRemoteUrl(const QString&) const override { return false; }
  bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const override
  {
    // A key that is not in the hash yields a null image, so ABitmap is overwritten on a miss too
    // and the result tells the two cases apart.
    ABitmap = Bitmaps.value(AUrl);
    return !ABitmap.isNull();
  }
  void QueueImageLoad(const QString&) override {}
  QRectF FitBitmapRect(float AW, float AH, const QRectF& ATarget, THtmlBackgroundSizeKind ASize, bool A1, bool A2, float A3,
                       float A4, float A5, float A6, THtmlBackgroundPositionKind AX, THtmlBackgroundPositionKind AY, bool B1,
                       bool B2, bool B3, bool B4, float B5, float B6, float B7, float B8) const override
  {
    // The leading :: picks the scene's free function; without it the method would find itself and
    // recurse without end. The same holds for the two drawing methods below.
    return ::FitBitmapRect(AW, AH, ATarget, ASize, A1, A2, A3, A4, A5, A6, AX, AY, B1, B2, B3, B4, B5, B6, B7, B8);
  }
  void DrawBackgroundBitmapClipped(QPainter* ACanvas, const QImage& ABitmap, const QRectF& AClip, const QRectF& ABase,
                                   THtmlBackgroundRepeatKind ARepeat) override
  {
    ::DrawBackgroundBitmapClipped(ACanvas, ABitmap, AClip, ABase, ARepeat);
  }
  void DrawSoftShadow(QPainter* ACanvas, const QRectF& ARect, float ARadius) override { ::DrawSoftShadow(ACanvas, ARect, ARadius); }
};

// Four differently coloured quarters make a shifted, flipped or scaled image visible at single
// probe points.
QImage Quadrants()
{
  QImage Image(40, 20, QImage::Format_ARGB32_Premultiplied);
  const QRgb Colors[4] = {qRgb(220, 40, 40), qRgb(40, 160, 60), qRgb(40, 80, 200), qRgb(240, 200, 40)};
  // The two comparisons form an index from 0 to 3: pixel (25, 12) gives 1 + 2 = 3, the last
  // colour, at the bottom right.
  for (int Y = 0; Y < 20; ++Y)
    for (int X = 0; X < 40; ++X) Image.setPixel(X, Y, Colors[(X >= 20) + 2 * (Y >= 10)]);
  return Image;
}

// The same row is described twice, as CSS for Chromium and by Setup for the painter, and both must
// be changed together. Setup is a plain function pointer, so its lambdas cannot capture anything.
struct TRowFixture {
  const char* Name;
  const char* TableStyle;
  const char* RowStyle;
  void (*Setup)(THtmlPaintTableRow&);
};

// In 0x80FF0000 the alpha is 128 of 255, about 0.502, the nearest byte to the 0.5 of the CSS; over
// white the two differ by at most a rounding step. The %1 of the image row is replaced by the
// picture's URL when the page is built.
const TRowFixture kRows[] = {
    {"Fill", "", "background:#3366cc", [](THtmlPaintTableRow& R) { R.BackgroundColor = 0xFF3366CC; }},
    {"TranslucentFill", "", "background:rgba(255,0,0,0.5)", [](THtmlPaintTableRow& R) { R.BackgroundColor = 0x80FF0000; }},
    {"CollapsedBorder", "border-collapse:collapse", "background:#eeeeee;border:2px solid #cc0000",
     [](THtmlPaintTableRow& R) {
       R.BackgroundColor = 0xFFEEEEEE;
       R.BorderWidth = 2;
       R.BorderColor = 0xFFCC0000;
     }},
    {"BackgroundImage", "", "background:url(%1) no-repeat", [](THtmlPaintTableRow& R) {
       R.BackgroundImageKey = QStringLiteral("quadrants");
       R.BackgroundRepeat = mbrNoRepeat;
     }},
};

// Row tables start every 60 px and their cells are 30 px high, which leaves white page between
// them for the probes above and below a row.
constexpr int kRowLeft = 30, kRowGap = 60, kRowWidth = 240, kRowHeight = 30;

// Chromium runs twice on the same body, once for the row rectangles and once for a screenshot.
// Painting into Chromium's own rectangles keeps layout differences out, so only the chrome's
// colours are judged.
TEST(CellPaint, OracleChromiumRowChromeColoursAtRowEdges)
{
  FV_REQUIRE_TOOL("chromium");
  const QString Dir = FvTestTempDir();
  const QString Picture = Dir + QStringLiteral("/quadrants.png");
  // The picture Chromium loads and the bitmap put into the context come from the same function, so
  // both sides show the same pixels.
  ASSERT_TRUE(Quadrants().convertToFormat(QImage::Format_RGB32).save(Picture));
  QString Body = QStringLiteral("<style>body{margin:0;background:#fff}table{position:absolute;left:%1px;width:%2px;"
                                "border-spacing:0;table-layout:fixed}td{padding:0;height:%3px}</style>")
                     .arg(kRowLeft)
                     .arg(kRowWidth)
                     .arg(kRowHeight);
  // The URL is put into the row style first, and that style is the last argument, so percent signs
  // in the URL are not taken for markers.
  for (size_t I = 0; I < std::size(kRows); ++I)
    Body += QStringLiteral("<table style=\"top:%1px;%2\"><tr style=\"%3\"><td></td><td></td><td></td></tr></table>")
                .arg(20 + int(I) * kRowGap)
                .arg(QString::fromLatin1(kRows[I].TableStyle))
                .arg(QString::fromLatin1(kRows[I].RowStyle).replace(QLatin1String("%1"), QUrl::fromLocalFile(Picture).toString()));
  const int PageHeight = 20 + int(std::size(kRows)) * kRowGap;
  // Chromium's row rectangles, then its pixels.
  const QStringList Rects = FvTestChromiumRun(
      Body,
      QStringLiteral("document.querySelectorAll('tr').forEach(t => { const r = t.getBoundingClientRect();"
                     " fvOut.push([r.left, r.top, r.width, r.height].join(' ')); });"),
      400);
  ASSERT_EQ(Rects.size(), qsizetype(std::size(kRows))) << "chromium gave no answer";
  const QString Page = Dir + QStringLiteral("/rows.html");
  ASSERT_TRUE(FvTestWriteFile(Page, (QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + Body +
                                     QStringLiteral("</body></html>"))
                                        .toUtf8()));
  const QString Shot = Dir + QStringLiteral("/rows.png");
  // A scale factor of 1 makes one CSS pixel one screenshot pixel, which lets the row rectangles
  // address the picture directly. The window is as large as the canvas painted below, and the
  // profile lies in the test's own directory.
  const TFvToolResult Run = FvTestRunTool(
      QStringLiteral("chromium"),
      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
       QStringLiteral("--hide-scrollbars"), QStringLiteral("--force-device-scale-factor=1"),
       QStringLiteral("--window-size=400,%1").arg(PageHeight), QStringLiteral("--user-data-dir=") + Dir + QStringLiteral("/rows-profile"),
       QStringLiteral("--screenshot=") + Shot, QUrl::fromLocalFile(Page).toString()});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
  const QImage Theirs = QImage(Shot).convertToFormat(QImage::Format_RGB32);
  // A screenshot that could not be loaded is a null image and stops here, before any of its pixels
  // are read.
  ASSERT_EQ(Theirs.size(), QSize(400, PageHeight));

  TSceneRowContext Ctx;
  Ctx.Bitmaps.insert(QStringLiteral("quadrants"), Quadrants());
  QImage Ours(400, PageHeight, QImage::Format_ARGB32_Premultiplied);
  // White like the page's background, so that translucent fills blend with the same colour and the
  // points outside the rows agree.
  Ours.fill(Qt::white);
  QPainter Painter(&Ours);
  QList<QRect> RowRects;
  for (size_t I = 0; I < std::size(kRows); ++I) {
    const QStringList F = Rects[qsizetype(I)].split(u' ');
    ASSERT_EQ(F.size(), 4);
    const QRectF R(F[0].toDouble(), F[1].toDouble(), F[2].toDouble(), F[3].toDouble());
    // The rounded rectangle serves only to choose probe pixels; the chrome is painted into the
    // unrounded one.
    RowRects << R.toRect();
    THtmlPaintTableRow Row;
    kRows[I].Setup(Row);
    PaintTableRowChrome(&Ctx, &Painter, R, Row, {});
  }
  // Painting has to be finished before the canvas is converted and its pixels are read.
  Painter.end();
  const QImage Mine = Ours.convertToFormat(QImage::Format_RGB32);

  std::printf("%-18s %-10s %s\n", "fixture", "point", "ours / chromium");
  for (size_t I = 0; I < std::size(kRows); ++I) {
    const QRect R = RowRects[qsizetype(I)];
    // For a QRect, right() and bottom() are the last pixels inside: a row at (30, 20) of 240 x 30
    // has its edges at x 30 and 269 and y 20 and 49. The image points are offsets into the 40 x 20
    // picture, with left + 50 lying beyond it.
    const int MidY = R.top() + R.height() / 2, MidX = R.left() + R.width() / 2;
    // Inside the corners, on each edge, and two pixels outside.
    const std::pair<const char*, QPoint> Points[] = {
        {"centre", {MidX, MidY}},          {"top-left", {R.left() + 3, R.top() + 3}},
        {"top-right", {R.right() - 3, R.top() + 3}}, {"bottom-left", {R.left() + 3, R.bottom() - 3}},
        {"left-edge", {R.left(), MidY}},   {"right-edge", {R.right(), MidY}},
        {"top-edge", {MidX, R.top()}},     {"bottom-edge", {MidX, R.bottom()}},
        {"above", {MidX, R.top() - 3}},    {"below", {MidX, R.bottom() + 3}},
        {"left-of", {R.left() - 3, MidY}}, {"image-q2", {R.left() + 30, R.top() + 5}},
        {"image-q3", {R.left() + 10, R.top() + 15}}, {"past-image", {R.left() + 50, R.top() + 5}},
    };
    for (const auto& [Name, At] : Points) {
      const QRgb A = Mine.pixel(At), B = Theirs.pixel(At);
      // The largest difference of the three channels counts, so an error in one colour is not
      // averaged away. Up to 3 of 255 is let through for rounding in the blending.
      const int D = std::max({std::abs(qRed(A) - qRed(B)), std::abs(qGreen(A) - qGreen(B)), std::abs(qBlue(A) - qBlue(B))});
      std::printf("%-18s %-10s #%06x / #%06x\n", kRows[I].Name, Name, A & 0xFFFFFF, B & 0xFFFFFF);
      EXPECT_LE(D, 3) << kRows[I].Name << " at " << Name;
    }
  }
  std::fflush(stdout);
}

}  // namespace
