// Print layouts: page choice, grids, booklet and poster sheets, and print-to-file judged by pdfinfo.
#include "app/commands/FolvaneApp.Print.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/report/ombReport.Rendering.Skia.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// A4 in points, 210 by 297 mm at 72 points to the inch. Expected gaps, halves and tile counts
// below are worked out from these two values.
constexpr double kA4W = 595.28, kA4H = 841.89;

// Builds blank pages in memory and loads them from their saved bytes, so the document passes
// through the normal PDF reader without a file on disk. The title is set after loading; the tests
// for poster labels, the report title and the print job name expect exactly "Probe".
void OpenPages(TfvDocument& ADoc, int ACount, double AW = kA4W, double AH = kA4H)
{
  TpdfDocument pdf;
  for (int i = 0; i < ACount; ++i) pdf.InsertPage(i, TpdfRect::Create(0, 0, AW, AH));
  ADoc.LoadPdf(QStringLiteral("probe.pdf"), pdf.SaveToBytes(), QString());
  ADoc.SetTitle(QStringLiteral("Probe"));
}

// Counts the placed pages of a sheet: each comparison adds 1 or 0, so lines and label texts do not
// count.
int Images(const TzrRenderedPage& APage)
{
  int n = 0;
  for (const TzrDrawItem& item : APage.Items) n += item.Kind == zdkImage;
  return n;
}

// ---- range texts ----

struct TRangeCase {
  // Becomes the suffix of the test name, for which gtest accepts only letters, digits and
  // underscores, unique within the suite.
  const char* Name;
  // UTF-8, since one case holds an en dash; the test converts it with fromUtf8.
  const char* Text;
  bool Ok;
  // Zero-based indices, while Text counts pages from 1: "1-3, 5" stands for 0, 1, 2, 4.
  std::vector<int32_t> Pages;
};

class PrintRanges : public testing::TestWithParam<TRangeCase> {};

TEST_P(PrintRanges, ReadAgainstTenPages)
{
  // Starts with a stale entry on purpose. A good text must replace it rather than append to it,
  // and a refused text must leave the list empty, which the cases with Ok false check through
  // their empty Pages.
  std::vector<int32_t> pages{99};
  EXPECT_EQ(FvParsePageRanges(QString::fromUtf8(GetParam().Text), 10, pages), GetParam().Ok);
  EXPECT_EQ(pages, GetParam().Pages);
}

// A missing end of a range means the first or last page, so "8-" of ten pages gives 7, 8, 9 and a
// lone dash gives everything. Order and repeats are kept: "3–1" counts down and "2,2" prints a
// page twice. Blanks vanish even inside a number, making " 1 0 " page 10. One bad part refuses the
// whole text: "1,x" does not give page 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintRanges,
    testing::Values(TRangeCase{"ListAndRange", "1-3, 5", true, {0, 1, 2, 4}},
                    TRangeCase{"EnDashDescending", "3\u20131", true, {2, 1, 0}},
                    TRangeCase{"OpenEnd", "8-", true, {7, 8, 9}},
                    TRangeCase{"OpenStart", "-3", true, {0, 1, 2}},
                    TRangeCase{"LoneDash", "-", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                    TRangeCase{"Semicolon", "1;2", true, {0, 1}},
                    TRangeCase{"RepeatsKept", "2,2", true, {1, 1}},
                    TRangeCase{"BlanksInside", " 1 0 ", true, {9}},
                    TRangeCase{"Zero", "0", false, {}},
                    TRangeCase{"BeyondEnd", "11", false, {}},
                    TRangeCase{"RangeBeyondEnd", "5-11", false, {}},
                    TRangeCase{"Letter", "a", false, {}},
                    TRangeCase{"LetterSide", "a-3", false, {}},
                    TRangeCase{"Empty", "", false, {}},
                    TRangeCase{"OnlyCommas", ",,,", false, {}},
                    TRangeCase{"ValidThenInvalid", "1,x", false, {}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(FvPrintRanges, HostileTextsGiveNoPages)
{
  std::vector<int32_t> pages;
  EXPECT_FALSE(FvParsePageRanges(QString(10000, u','), 10, pages));
  EXPECT_TRUE(pages.empty());
  // Twenty nines exceed even an unsigned 64-bit integer (about 1.8e19), so the number must be
  // refused and not wrap round to some valid page.
  EXPECT_FALSE(FvParsePageRanges(QStringLiteral("99999999999999999999"), 10, pages));
  // Ten thousand full ranges would be a list of a hundred thousand pages.
  QStringList many;
  for (int i = 0; i < 10000; ++i) many << QStringLiteral("1-10");
  // Each part is valid by itself, as 1-10 fits the ten pages; the refusal must come from the total
  // length of the list.
  EXPECT_FALSE(FvParsePageRanges(many.join(u','), 10, pages));
  EXPECT_TRUE(pages.empty());
}

// Contrasts FvParsePageRange with the strict FvParsePageRanges. "3–1; 2" comes back sorted and
// without the repeated page, where the strict reader keeps order and repeats.
TEST(FvPrintRanges, WindowReaderKeepsItsOwnRules)
{
  // The lenient reader shares the splitting and now understands the en dash too.
  EXPECT_EQ(FvParsePageRange(QStringLiteral("3\u20131; 2"), 5), (std::vector<int32_t>{0, 1, 2}));
  // A range past the end is cut to the pages there are, 4 and 5 of five; the strict reader refuses
  // such a range outright.
  EXPECT_EQ(FvParsePageRange(QStringLiteral("4-9"), 5), (std::vector<int32_t>{3, 4}));
}

// One call of FvPrintPages and its result. Text matters to the prRange cases and Current to the
// prCurrent cases; the other rows fill them with an empty text and 0.
struct TPagesCase {
  const char* Name;
  int32_t Count;
  TfvPrintRange Range;
  const char* Text;
  // Zero-based, and allowed to lie past the end: 9 in a document of five pages is taken as index
  // 4.
  int32_t Current;
  // Odd and even go by the printed page number, not by the index or the place in the list. "4-2"
  // gives pages 4, 3, 2, of which only 3 is odd, so index 2 remains; picking by place would have
  // kept 4 and 2.
  TfvPrintSubset Subset;
  // Applied after the subset: of five pages the even ones are indices 1 and 3, which come out as
  // 3, 1.
  bool Reverse;
  std::vector<int32_t> Pages;
};

class PrintPages : public testing::TestWithParam<TPagesCase> {};

TEST_P(PrintPages, Choose)
{
  const TPagesCase& c = GetParam();
  EXPECT_EQ(FvPrintPages(c.Count, c.Range, QString::fromUtf8(c.Text), c.Current, c.Subset, c.Reverse), c.Pages);
}

// Two edge cases differ: the current page of a document without pages still gives index 0, whereas
// an invalid range gives an empty list, so a caller can meet an index that has no page behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintPages,
    testing::Values(TPagesCase{"AllEvenReversed", 5, prAll, "", 0, ssEven, true, {3, 1}},
                    TPagesCase{"AllOdd", 5, prAll, "", 0, ssOdd, false, {0, 2, 4}},
                    TPagesCase{"CurrentClamped", 5, prCurrent, "", 9, ssAll, false, {4}},
                    TPagesCase{"CurrentWithoutPages", 0, prCurrent, "", 3, ssAll, false, {0}},
                    TPagesCase{"RangeOddNumbers", 5, prRange, "4-2", 0, ssOdd, false, {2}},
                    TPagesCase{"InvalidRangeIsEmpty", 5, prRange, "0", 0, ssAll, false, {}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ---- grids ----

struct TGridCase {
  const char* Name;
  int PerSheet;
  // When set, Count decides the grid and PerSheet is ignored: the rows with PerSheet 2 and four
  // pages expect 2 by 2.
  bool AllOnOne;
  int Count;
  TfvPrintOrientation Orientation;
  int Cols, Rows;
  bool Landscape;
};

class PrintGrids : public testing::TestWithParam<TGridCase> {};

TEST_P(PrintGrids, Grid)
{
  const TGridCase& c = GetParam();
  TfvPrintLayout layout;
  layout.PerSheet = c.PerSheet;
  layout.AllOnOne = c.AllOnOne;
  layout.Orientation = c.Orientation;
  // Zeros that no case expects, so an output left unset by FvPrintGrid fails the test.
  int cols = 0, rows = 0;
  bool landscape = false;
  FvPrintGrid(layout, c.Count, kA4W, kA4H, cols, rows, landscape);
  EXPECT_EQ(cols, c.Cols);
  EXPECT_EQ(rows, c.Rows);
  EXPECT_EQ(landscape, c.Landscape);
}

// In the automatic cases the sheet turns when the block of portrait pages is wider than tall: 3 by
// 2 pages measure about 1786 by 1684 pt and lie landscape, 2 by 2 measure 1191 by 1684 pt and stay
// upright. A fixed orientation turns only the sheet, the grid stays 2 by 1. An unsupported number
// such as 5 falls back to two per sheet, and sixteen-up keeps its 4 by 4 cells though only eight
// pages exist.
INSTANTIATE_TEST_SUITE_P(Cases, PrintGrids,
                         testing::Values(TGridCase{"TwoUpAuto", 2, false, 8, poAuto, 2, 1, true},
                                         TGridCase{"TwoUpPortrait", 2, false, 8, poPortrait, 2, 1, false},
                                         TGridCase{"FourUp", 4, false, 8, poAuto, 2, 2, false},
                                         TGridCase{"SixUp", 6, false, 8, poAuto, 3, 2, true},
                                         TGridCase{"NineUp", 9, false, 8, poAuto, 3, 3, false},
                                         TGridCase{"SixteenUp", 16, false, 8, poAuto, 4, 4, false},
                                         TGridCase{"FiveFallsBackToTwo", 5, false, 8, poAuto, 2, 1, true},
                                         TGridCase{"AllOnOneFour", 2, true, 4, poAuto, 2, 2, false},
                                         TGridCase{"AllOnOneTwo", 2, true, 2, poAuto, 2, 1, true},
                                         TGridCase{"AllOnOneSingle", 2, true, 1, poAuto, 1, 1, false}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ---- sheets ----

TEST(FvPrintSheets, NupCurrentSheetFillsOnlyThatSheet)
{
  TfvDocument doc;
  OpenPages(doc, 10);
  TfvPrintLayout layout;
  layout.Arrange = paMultiple;
  layout.PerSheet = 4;
  std::vector<int32_t> pages(10);
  for (int i = 0; i < 10; ++i) pages[size_t(i)] = i;
  // The last argument is the zero-based index of the one sheet to fill; the other tests pass -1 to
  // fill them all. Ten pages at four per sheet make three sheets, and the third holds the two left
  // over. The skipped sheets still exist, empty, so count and numbering stay right.
  const auto report = FvBuildPrintSheets(doc, pages, 48, layout, 2);
  ASSERT_EQ(report->Count(), 3);
  EXPECT_EQ(Images(report->GetPage(0)), 0);
  EXPECT_EQ(Images(report->GetPage(1)), 0);
  EXPECT_EQ(Images(report->GetPage(2)), 2);
  // Images are references until the sheet is resolved for drawing.
  EXPECT_TRUE(report->GetPage(2).Items[0].ImageData.isEmpty());
  // ResolvedPage hands back a page with the image data filled in and leaves the stored page as it
  // was, which the repeated check at the end confirms. Resolving sheet after sheet therefore does
  // not pile up images in the report.
  const TzrRenderedPage resolved = report->ResolvedPage(2);
  EXPECT_EQ(ZrImageFormat(resolved.Items[0].ImageData), QStringLiteral("png"));
  EXPECT_TRUE(report->GetPage(2).Items[0].ImageData.isEmpty());
}

TEST(FvPrintSheets, BookletOfFivePagesFillsWithBlanks)
{
  TfvDocument doc;
  OpenPages(doc, 5);
  TfvPrintLayout layout;
  layout.Arrange = paBooklet;
  const std::vector<int32_t> pages{0, 1, 2, 3, 4};
  const auto report = FvBuildPrintSheets(doc, pages, 36, layout, -1);
  // Five pages are rounded up to eight, the next multiple of four, because each folded sheet
  // carries two pages on either side. That makes two sheets of paper and four sides.
  ASSERT_EQ(report->Count(), 4);
  // Front 1: blank | 0; back 1: 1 | blank; front 2: blank | 2; back 2: 3 | 4.
  const double mid = kA4H / 2;
  // Writes down which half each image starts in, in item order. Blanks have no image item, so a
  // side with one blank gives a single letter.
  const auto sides = [&](int ASheet) {
    std::vector<char> s;
    for (const TzrDrawItem& item : report->GetPage(ASheet).Items)
      if (item.Kind == zdkImage) s.push_back(ZrLengthToPt(item.Left) < mid ? 'L' : 'R');
    return std::string(s.begin(), s.end());
  };
  EXPECT_EQ(sides(0), "R");
  EXPECT_EQ(sides(1), "L");
  EXPECT_EQ(sides(2), "R");
  EXPECT_EQ(sides(3), "LR");
  EXPECT_GT(report->GetPage(0).Width, report->GetPage(0).Height);

  // Sides are counted, not sheets of paper: the four sides split into two fronts and two backs.
  layout.BookletSides = bsFront;
  EXPECT_EQ(FvBuildPrintSheets(doc, pages, 36, layout, -1)->Count(), 2);
  layout.BookletSides = bsBack;
  EXPECT_EQ(FvBuildPrintSheets(doc, pages, 36, layout, -1)->Count(), 2);
  layout.BookletSides = bsBoth;
  // Binding on the right mirrors the sheet, so the first page moves from the right half of the
  // first front to the left half.
  layout.BindRight = true;
  const auto right = FvBuildPrintSheets(doc, pages, 36, layout, -1);
  // Stays -1 if the sheet has no image at all, so a missing page fails the check just as a
  // misplaced one does.
  int firstImageLeft = -1;
  for (const TzrDrawItem& item : right->GetPage(0).Items)
    if (item.Kind == zdkImage) firstImageLeft = ZrLengthToPt(item.Left) < mid ? 1 : 0;
  EXPECT_EQ(firstImageLeft, 1);
}

// At 200 percent the page is 1190.56 by 1683.78 pt, while a sheet less its 18 pt margins offers
// 559.28 by 805.89. That is 2.13 widths and 2.09 heights, so three columns by three rows are
// needed.
TEST(FvPrintSheets, PosterOfA4At200PercentHasNineLabelledTiles)
{
  TfvDocument doc;
  OpenPages(doc, 1);
  TfvPrintLayout layout;
  layout.Arrange = paPoster;
  const auto report = FvBuildPrintSheets(doc, {0}, 72, layout, -1);
  ASSERT_EQ(report->Count(), 9);
  for (int i = 0; i < 9; ++i) {
    const TzrRenderedPage& sheet = report->GetPage(i);
    EXPECT_EQ(Images(sheet), 1);
    int lines = 0;
    QString label;
    for (const TzrDrawItem& item : sheet.Items) {
      lines += item.Kind == zdkLine;
      if (item.Kind == zdkText) label = item.Text;
    }
    EXPECT_EQ(lines, 8);
    // Tiles are numbered from 1 in sheet order, so the first label holds 1/9 and the last 9/9.
    EXPECT_TRUE(label.contains(QStringLiteral("%1/9").arg(i + 1))) << label.toStdString();
    EXPECT_TRUE(label.startsWith(QStringLiteral("Probe"))) << label.toStdString();
  }
  // The last tile holds what is left of the enlarged page: narrower than the printable width.
  const TzrDrawItem& last = report->GetPage(8).Items[0];
  // Without overlap, two full tiles cover 1118.56 of the 1190.56 pt and leave 72 for the third
  // column; an overlap adds to that. The bound is the printable width less 1 pt of slack.
  EXPECT_LT(ZrLengthToPt(last.Width), kA4W - 36 - 1);
}

// A page that already fits the paper is neither enlarged nor tiled, and gets no marks or label:
// its only item is the image. The width is the full 595.28 pt of A4, not the 559.28 between the
// margins.
TEST(FvPrintSheets, PosterLargeOnlyKeepsAFittingPage)
{
  TfvDocument doc;
  OpenPages(doc, 1);
  TfvPrintLayout layout;
  layout.Arrange = paPoster;
  layout.PosterLargeOnly = true;
  const auto report = FvBuildPrintSheets(doc, {0}, 72, layout, -1);
  ASSERT_EQ(report->Count(), 1);
  ASSERT_EQ(report->GetPage(0).Items.size(), 1u);
  EXPECT_NEAR(ZrLengthToPt(report->GetPage(0).Items[0].Width), kA4W, 0.01);
}

TEST(FvPrintSheets, PosterOverlapIsBoundedByThePrintableArea)
{
  TfvDocument doc;
  OpenPages(doc, 1);
  TfvPrintLayout layout;
  layout.Arrange = paPoster;
  // 559.28 is the whole printable width, at which tiles would never advance across the page; 1e9
  // would move them backwards and -50 would leave gaps. The exact count is left open, it only has
  // to stay above zero and below a hundred.
  for (double overlap : {559.28, 1e9, -50.0}) {
    layout.Overlap = overlap;
    const auto report = FvBuildPrintSheets(doc, {0}, 72, layout, -1);
    EXPECT_GT(report->Count(), 0) << overlap;
    EXPECT_LT(report->Count(), 100) << overlap;
  }
}

// An empty choice, such as an invalid range gives, yields a usable report object with its title
// and no sheets, not a null pointer.
TEST(FvPrintSheets, NoPagesGiveAnEmptyReport)
{
  TfvDocument doc;
  OpenPages(doc, 2);
  const auto report = FvBuildPrintSheets(doc, {}, 72, TfvPrintLayout::Default(), -1);
  EXPECT_EQ(report->Count(), 0);
  EXPECT_EQ(report->Title, QStringLiteral("Probe"));
}

TEST(FvPrintSheets, GrayscaleKeepsAlphaAndWeighsChannels)
{
  QImage image(2, 1, QImage::Format_RGBA8888);
  image.setPixelColor(0, 0, QColor(255, 0, 0, 255));
  image.setPixelColor(1, 0, QColor(0, 0, 255, 128));
  const QImage grey = FvGrayscaleImage(image);
  ASSERT_EQ(grey.format(), QImage::Format_RGBA8888);
  const uchar* p = grey.constScanLine(0);
  // Red weighs 0.299 and blue 0.114: 255 * 0.299 is 76.2, stored as 76, and 255 * 0.114 is 29.1,
  // stored as 29. The format has four bytes per pixel in the order R, G, B, A, so the second pixel
  // starts at byte 4 and the alpha values sit at 3 and 7.
  EXPECT_EQ(p[0], 76);
  EXPECT_EQ(p[1], 76);
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(p[4], 29);
  EXPECT_EQ(p[7], 128);
}

// ---- print to file, judged by pdfinfo ----

struct TFileCase {
  const char* Name;
  TfvPrintArrange Arrange;
  int PerSheet;
  bool AllOnOne;
  TfvBookletSides Sides;
  int PageCount;
  // Swaps width and height of the input pages, which is what turns the sheets in the normal
  // arrangement.
  bool PageLandscape;
  int Sheets;
  bool Landscape;  // of every sheet
};

class PrintToFile : public testing::TestWithParam<TFileCase> {};

TEST_P(PrintToFile, PdfinfoAgrees)
{
  FV_REQUIRE_TOOL("pdfinfo");
  const TFileCase& c = GetParam();
  TfvDocument doc;
  if (c.PageLandscape) OpenPages(doc, c.PageCount, kA4H, kA4W);
  else OpenPages(doc, c.PageCount);
  TfvPrintLayout layout;
  layout.Arrange = c.Arrange;
  layout.PerSheet = c.PerSheet;
  layout.AllOnOne = c.AllOnOne;
  layout.BookletSides = c.Sides;
  layout.PaperFromPage = false;
  // Text needs a GUI application, which this test program does not make; labels have their own test.
  layout.PosterLabels = false;
  const auto report = FvBuildPrintReport(doc, 0, 0, 36, layout);
  const QString file = FvTestTempDir() + QStringLiteral("/print-%1.pdf").arg(QString::fromUtf8(c.Name));
  ZrWritePdf(*report, file, 300);
  // Giving a page range makes pdfinfo list a size line for each page. Asking for one page more
  // than expected lets a surplus sheet show up in the list too.
  const TFvToolResult info =
      FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                QString::number(c.Sheets + 1), file});
  ASSERT_EQ(info.ExitCode, 0) << info.Stderr.toStdString();
  const QString text = QString::fromUtf8(info.Stdout);
  const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
  EXPECT_EQ(pages.match(text).captured(1).toInt(), c.Sheets) << text.toStdString();
  // The multiline option lets ^ match at each line start; without it only the very first line of
  // the output could match.
  const QRegularExpression size(QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                QRegularExpression::MultilineOption);
  int seen = 0;
  for (auto it = size.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    const double w = m.captured(1).toDouble(), h = m.captured(2).toDouble();
    // Sorting the two sides checks for A4 paper whichever way it lies; the orientation is compared
    // separately below.
    EXPECT_NEAR(std::min(w, h), kA4W, 1.0);
    EXPECT_NEAR(std::max(w, h), kA4H, 1.0);
    EXPECT_EQ(w > h, c.Landscape) << "sheet " << seen + 1;
    ++seen;
  }
  // Without this count, output that the pattern does not match would pass, as the loop would then
  // check nothing.
  EXPECT_EQ(seen, c.Sheets);
}

// Most n-up rows have one page more than full sheets hold, so the last sheet must be rounded up:
// nine pages at four per sheet give three. BookletBack has eight pages, two sheets of paper, hence
// two backs.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintToFile,
    testing::Values(TFileCase{"NormalPortrait", paNormal, 2, false, bsBoth, 3, false, 3, false},
                    TFileCase{"NormalLandscapePages", paNormal, 2, false, bsBoth, 2, true, 2, true},
                    TFileCase{"TwoUp", paMultiple, 2, false, bsBoth, 5, false, 3, true},
                    TFileCase{"FourUp", paMultiple, 4, false, bsBoth, 9, false, 3, false},
                    TFileCase{"SixUp", paMultiple, 6, false, bsBoth, 7, false, 2, true},
                    TFileCase{"NineUp", paMultiple, 9, false, bsBoth, 10, false, 2, false},
                    TFileCase{"SixteenUp", paMultiple, 16, false, bsBoth, 17, false, 2, false},
                    TFileCase{"AllOnOne", paMultiple, 2, true, bsBoth, 7, false, 1, true},
                    TFileCase{"BookletBoth", paBooklet, 2, false, bsBoth, 5, false, 4, true},
                    TFileCase{"BookletFront", paBooklet, 2, false, bsFront, 5, false, 2, true},
                    TFileCase{"BookletBack", paBooklet, 2, false, bsBack, 8, false, 2, true},
                    TFileCase{"Poster", paPoster, 2, false, bsBoth, 1, false, 9, false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace

namespace {

// Draws every sheet it is given, counting them.
class TDrawingBackend : public IzrPrintBackend {
public:
  QString Name() override { return QStringLiteral("Probe"); }
  // Reports no printers and no default; the tests need only Print to be reached.
  std::vector<TzrPrinterInfo> Printers() override { return {}; }
  QString DefaultPrinter() override { return {}; }
  TzrPrinterInfo PrinterInfo(const QString&) override { return {}; }
  // The loop has no check for cancelling, yet the test expects it to end early, so the stop has to
  // reach a backend through the report it reads. Drawn rises only after ResolvedPage has returned,
  // so it counts sheets that were really produced.
  void Print(const TzrRenderedReport& AReport, const TzrPrintSettings& ASettings) override
  {
    JobName = ASettings.JobName;
    for (int i = 0; i < AReport.Count(); ++i) {
      const TzrRenderedPage page = AReport.ResolvedPage(i);
      ++Drawn;
      EXPECT_FALSE(page.Items.at(0).ImageData.isEmpty());
    }
  }
  // Adds up over all jobs; a test that prints twice has to reset it in between.
  int Drawn = 0;
  QString JobName;
};

TEST(FvPrintDocument, PrintsEverySheetAndStopsWithinOneSheetWhenCancelled)
{
  TfvDocument doc;
  OpenPages(doc, 6);
  // Shared with the registry, so the test can still read the counters after each job.
  auto backend = std::make_shared<TDrawingBackend>();
  ZrRegisterPrintBackend(backend);
  QStringList results;
  FvPrintDocument(doc, TfvPrintLayout::Default(), [&](const QString& A) { results << A; });
  EXPECT_EQ(backend->Drawn, 6);
  EXPECT_EQ(backend->JobName, QStringLiteral("Probe"));
  backend->Drawn = 0;
  // The progress callback returns true to go on. It does so while fewer than two sheets are done,
  // so exactly two of the six are drawn.
  FvPrintDocument(doc, TfvPrintLayout::Default(), [&](const QString& A) { results << A; },
                  [](int ADone, int) { return ADone < 2; });
  EXPECT_EQ(backend->Drawn, 2);
  // Taking the backend away sets up the third case, printing without one, and also keeps later
  // tests from meeting this backend.
  ZrRegisterPrintBackend(nullptr);
  FvPrintDocument(doc, TfvPrintLayout::Default(), [&](const QString& A) { results << A; });
  // Each call reports once, in order: an empty text for success, then the messages for a cancelled
  // job and for a missing backend. As the list is read right after the calls, the results must
  // have arrived by the time FvPrintDocument returns.
  EXPECT_EQ(results, (QStringList{QString(), QStringLiteral("Drucken abgebrochen."),
                                  QStringLiteral("Drucken wird auf dieser Plattform nicht unterstützt.")}));
}

}  // namespace

// ---- against pdfjam ----

namespace {

// Page AIndex of the block pages: a coloured block at a place of its own and a bar at the foot,
// so a misplaced or turned page shows.
QByteArray BlockContent(int AIndex)
{
  // For index 5 the colour is 1, 0, 0.375 and the block starts at 155, 280. Index 7 reaches 505,
  // 760 and still lies on an A4 page; much higher indices would push the block off it and the blue
  // value below zero.
  return QStringLiteral("%1 %2 %3 rg %4 %5 300 400 re f 0 0 0 rg 20 20 555 40 re f")
      .arg(AIndex % 2)
      .arg((AIndex / 2) % 2 * 0.8)
      .arg(1 - AIndex / 8.0)
      .arg(30 + AIndex * 25)
      .arg(80 + AIndex * 40)
      .toLatin1();
}

void WriteBytes(const QString& AFile, const QByteArray& ABytes)
{
  QFile f(AFile);
  if (f.open(QIODevice::WriteOnly)) f.write(ABytes);
}

// Eight block pages.
QString WriteBlockPages(TfvDocument& ADoc, const QString& AFile)
{
  TpdfDocument pdf;
  for (int i = 0; i < 8; ++i) pdf.InsertPage(i, TpdfRect::Create(0, 0, kA4W, kA4H))->SetContentData(BlockContent(i), false);
  // The same bytes go to disk for the outside tool and into the document, so both sides lay out
  // identical pages.
  const QByteArray bytes = pdf.SaveToBytes();
  QFile f(AFile);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  ADoc.LoadPdf(AFile, bytes, QString());
  ADoc.SetTitle(QStringLiteral("Probe"));
  return AFile;
}

QList<QImage> RenderPdf(const QString& AFile, const QString& APrefix, int ADpi = 30)
{
  FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(ADpi), QStringLiteral("-png"), AFile, APrefix});
  QList<QImage> pages;
  const QFileInfo base(APrefix);
  // pdftoppm appends a dash and the page number, padded with zeros to equal length, so sorting by
  // name gives page order. The prefix must be unique to each rendering, or pages of another one
  // would be picked up.
  QStringList names = QDir(base.path()).entryList({base.fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
  for (const QString& n : names) pages << QImage(base.path() + u'/' + n);
  return pages;
}

// Compared at half the rendered size, smoothed: sub-pixel differences of placement and image
// resampling between the two tools are not what the comparison is after.
double Psnr(const QImage& A, const QImage& B)
{
  const QImage a = A.scaled(A.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
  const QImage b = B.scaled(B.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
  // Only the common top left area is compared, as rounding can make the two renderings differ by a
  // pixel. Without any common area the result is 0, which fails every threshold.
  const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
  if (w <= 0 || h <= 0) return 0;
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::pow(qRed(p) - qRed(q), 2) + std::pow(qGreen(p) - qGreen(q), 2) + std::pow(qBlue(p) - qBlue(q), 2);
    }
  const double mse = sum / (3.0 * w * h);
  // Equal images have no error and would divide by zero, so they get a fixed high value.
  return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct TJamCase {
  const char* Name;
  TfvPrintArrange Arrange;
  int PerSheet;
  TfvBookletSides Sides;
  // The last two fields have defaults, so that most table rows can leave them out.
  bool AllOnOne = false;
  bool BindRight = false;
};

class PrintAgainstPdfjam : public testing::TestWithParam<TJamCase> {};

// pdfjam places the same pages when told our gaps and scale: it sizes the pages to fit cells
// of the sheet (less its deltas), scales them and sets them as one grid, its delta apart,
// centred on the sheet, as ours are.
TEST_P(PrintAgainstPdfjam, SheetsLookAlike)
{
  FV_REQUIRE_TOOL("pdfjam");
  FV_REQUIRE_TOOL("pdftoppm");
  const TJamCase& c = GetParam();
  const QString dir = FvTestTempDir();
  TfvDocument doc;
  const QString input = WriteBlockPages(doc, dir + QStringLiteral("/bloecke.pdf"));
  TfvPrintLayout layout;
  layout.Arrange = c.Arrange;
  layout.PerSheet = c.PerSheet;
  layout.BookletSides = c.Sides;
  layout.AllOnOne = c.AllOnOne;
  layout.BindRight = c.BindRight;
  const auto report = FvBuildPrintReport(doc, 0, 0, 100, layout);
  const QString ours = dir + QStringLiteral("/ours-%1.pdf").arg(QString::fromUtf8(c.Name));
  ZrWritePdf(*report, ours, 300);

  // Our first two placed pages give the gaps and the scale.
  const TzrRenderedPage& sheet = report->GetPage(0);
  std::vector<const TzrDrawItem*> images;
  for (const TzrDrawItem& item : sheet.Items)
    if (item.Kind == zdkImage) images.push_back(&item);
  ASSERT_FALSE(images.empty());
  const double w = ZrLengthToPt(images[0]->Width), h = ZrLengthToPt(images[0]->Height);
  const double W = ZrLengthToPt(sheet.Width), H = ZrLengthToPt(sheet.Height);
  int cols = 2, rows = 1;
  bool landscape = true;
  QStringList args;
  if (c.Arrange == paMultiple) {
    // Overwrites the booklet values above with the grid our own layout uses for the eight pages,
    // so pdfjam is asked for the same columns, rows and orientation.
    FvPrintGrid(layout, 8, kA4W, kA4H, cols, rows, landscape);
    args << QStringLiteral("--nup") << QStringLiteral("%1x%2").arg(cols).arg(rows);
  } else if (c.BindRight) {
    // signature* is the variant for binding on the right edge; 8 puts all the pages into one
    // signature.
    args << QStringLiteral("--signature*") << QStringLiteral("8");
  } else {
    args << QStringLiteral("--booklet") << QStringLiteral("true");
  }
  // Our cells divide the sheet less 18 pt of margin on each side.
  const double cw = (W - 36) / cols, ch = (H - 36) / rows;
  // In a grid each page is centred in its cell, so neighbours are cw - w apart. Booklet pages lie
  // against the outer margins, and the whole rest falls between them. On landscape A4 a page of
  // full cell height is 395.45 pt wide, which gives gaps of about 7.5 and 15 pt.
  const double gapX = c.Arrange == paBooklet ? W - 36 - 2 * w : cw - w;
  const double gapY = c.Arrange == paBooklet ? 0 : ch - h;
  const double cellW = (W - (cols - 1) * gapX) / cols, cellH = (H - (rows - 1) * gapY) / rows;
  // The scale pdfjam would pick by itself. Its --scale multiplies that, so our own scale w / kA4W
  // is divided by it below. For two-up this is about 0.664 / 0.701, or 0.948.
  const double fit = std::min(cellW / kA4W, cellH / kA4H);
  const QString theirs = dir + QStringLiteral("/jam-%1.pdf").arg(QString::fromUtf8(c.Name));
  args << QStringLiteral("--paper") << QStringLiteral("a4paper") << (landscape ? QStringLiteral("--landscape") : QStringLiteral("--no-landscape"))
       << QStringLiteral("--delta") << QStringLiteral("%1pt %2pt").arg(gapX, 0, 'f', 3).arg(gapY, 0, 'f', 3)
       << QStringLiteral("--scale") << QString::number(w / kA4W / fit, 'f', 5) << QStringLiteral("--outfile") << theirs << input;
  const TFvToolResult jam = FvTestRunTool(QStringLiteral("pdfjam"), args);
  ASSERT_EQ(jam.ExitCode, 0) << jam.Stderr.toStdString();
  QString compared = theirs;
  if (c.Arrange == paBooklet) {
    // pdfjam turns every other side of a booklet upside down, starting with the first: its
    // sheets are for flipping on the long edge, ours all stand upright for the short-edge flip
    // a booklet asks the printer for. Turned back in the PDF, so the pixels line up as drawn.
    FV_REQUIRE_TOOL("qpdf");
    compared = dir + QStringLiteral("/jam-upright-%1.pdf").arg(QString::fromUtf8(c.Name));
    // Sets the page rotation on the odd pages from first to last (z), which pdftoppm applies when
    // rendering.
    const TFvToolResult turned = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--rotate=180:1-z:odd"), theirs, compared});
    ASSERT_EQ(turned.ExitCode, 0) << turned.Stderr.toStdString();
  }

  QList<QImage> a = RenderPdf(ours, dir + QStringLiteral("/o-%1").arg(QString::fromUtf8(c.Name)));
  QList<QImage> b = RenderPdf(compared, dir + QStringLiteral("/j-%1").arg(QString::fromUtf8(c.Name)));
  if (c.Sides != bsBoth) {
    // pdfjam has no front- or back-only output: ours are its odd or even sides.
    QList<QImage> sides;
    // Sides alternate front and back, so fronts are at 0, 2 and backs at 1, 3.
    for (int j = c.Sides == bsFront ? 0 : 1; j < b.size(); j += 2) sides << b[j];
    b = sides;
  }
  // Must stop the test, since the loop indexes both lists by the same number.
  ASSERT_EQ(a.size(), b.size());
  for (int i = 0; i < a.size(); ++i) {
    const double psnr = Psnr(a[i], b[i]);
    std::printf("%s sheet %d: PSNR %.1f dB\n", c.Name, i + 1, psnr);
    // 25 dB allows a mean squared error of about 206, a typical deviation of 14 in 255 levels.
    EXPECT_GE(psnr, 25.0) << c.Name << " sheet " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintAgainstPdfjam,
                         testing::Values(TJamCase{"TwoUp", paMultiple, 2, bsBoth}, TJamCase{"FourUp", paMultiple, 4, bsBoth},
                                         TJamCase{"SixUp", paMultiple, 6, bsBoth}, TJamCase{"NineUp", paMultiple, 9, bsBoth},
                                         TJamCase{"SixteenUp", paMultiple, 16, bsBoth},
                                         TJamCase{"AllOnOne", paMultiple, 2, bsBoth, true},
                                         TJamCase{"BookletBoth", paBooklet, 2, bsBoth},
                                         TJamCase{"BookletFront", paBooklet, 2, bsFront},
                                         TJamCase{"BookletBack", paBooklet, 2, bsBack},
                                         TJamCase{"BookletBoundRight", paBooklet, 2, bsBoth, false, true}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace

namespace {

// mutool poster cuts a page into equal tiles without overlap and without enlarging. Given our
// page on a canvas of three by three printable areas at half size (anchored at the top left,
// where our tiling starts), its tiles are the printable areas of our 200 % poster sheets.
TEST(PrintAgainstMutool, PosterTilesMatch)
{
  FV_REQUIRE_TOOL("mutool");
  FV_REQUIRE_TOOL("pdftoppm");
  const QString dir = FvTestTempDir();
  TfvDocument doc;
  WriteBlockPages(doc, dir + QStringLiteral("/bloecke.pdf"));
  TfvPrintLayout layout;
  layout.Arrange = paPoster;
  layout.PosterScale = 200;
  // mutool knows neither overlap, cut marks nor labels, so ours are switched off to leave only the
  // page content.
  layout.Overlap = 0;
  layout.CutMarks = false;
  layout.PosterLabels = false;
  const auto report = FvBuildPrintSheets(doc, {5}, 150, layout, -1);
  ASSERT_EQ(report->Count(), 9);
  const QString ours = dir + QStringLiteral("/poster-ours.pdf");
  ZrWritePdf(*report, ours, 300);

  // At 200 percent a printable area shows half its size of the page, 279.64 by 402.95 pt.
  const double aw = (kA4W - 36) / 2, ah = (kA4H - 36) / 2;  // a printable area on the page
  TpdfDocument canvas;
  // PDF coordinates grow upwards, so the canvas hangs from the page's top edge and reaches down to
  // about -367. The content keeps its own coordinates and needs no shifting.
  canvas.InsertPage(0, TpdfRect::Create(0, kA4H - 3 * ah, 3 * aw, kA4H))->SetContentData(BlockContent(5), false);
  const QString input = dir + QStringLiteral("/poster-canvas.pdf");
  WriteBytes(input, canvas.SaveToBytes());
  const QString theirs = dir + QStringLiteral("/poster-mutool.pdf");
  const TFvToolResult cut = FvTestRunTool(QStringLiteral("mutool"), {QStringLiteral("poster"), QStringLiteral("-x"), QStringLiteral("3"),
                                                                      QStringLiteral("-y"), QStringLiteral("3"), input, theirs});
  ASSERT_EQ(cut.ExitCode, 0) << cut.Stderr.toStdString();

  // Ours at 36 dpi, the 18 pt margin is 9 pixels; theirs at twice that is the same scale.
  const QList<QImage> a = RenderPdf(ours, dir + QStringLiteral("/po"), 36);
  const QList<QImage> b = RenderPdf(theirs, dir + QStringLiteral("/pm"), 72);
  ASSERT_EQ(a.size(), 9);
  ASSERT_EQ(b.size(), 9);
  for (int i = 0; i < 9; ++i) {
    // Cuts the printable area out of our sheet, past the 9 pixel margin and at the size of their
    // tile. Tiles are paired by number, so both outputs have to run through them in the same
    // order.
    const QImage area = a[i].copy(9, 9, b[i].width(), b[i].height());
    const double psnr = Psnr(area, b[i]);
    std::printf("Poster tile %d: PSNR %.1f dB\n", i + 1, psnr);
    EXPECT_GE(psnr, 25.0) << "tile " << i + 1;
  }
}

}  // namespace
