// Collapsed table borders judged pixel by pixel against headless Chromium: a page of tables
// without text (cells bordered beside cells without borders, a table border around plain cells,
// one-sided borders, a thick border, a spanning cell), laid on fractional column edges, rendered
// by `fvhtml render` and screenshot by Chromium at the same width. A pixel differs when a channel
// is more than 32 apart. The first table, whose two bordered cells meet two plain ones, must
// match everywhere: its borders run along the bordered cells only and sit on whole pixels (a
// table border once went all round it, in grey half-pixel lines at the joins). The whole page's
// count of differing pixels may only fall; its rest comes from cell widths that leave out the
// half borders a cell takes over from its neighbours.
#include "html/viewer/control/tests/FvHtml.Viewer.Oracle.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWidth = 800, kHeight = 400;
// Rows of the first table and a little below it.
constexpr int kFirstTableBottom = 60;
constexpr int kPageCap = 460;

int DifferingPixels(const QImage& AOurs, const QImage& ATheirs, int ATop, int ABottom)
{
  int Count = 0;
  for (int Y = ATop; Y < std::min({ABottom, AOurs.height(), ATheirs.height()}); ++Y)
    for (int X = 0; X < std::min(AOurs.width(), ATheirs.width()); ++X) {
      const QRgb A = AOurs.pixel(X, Y), B = ATheirs.pixel(X, Y);
      Count += std::abs(qRed(A) - qRed(B)) > 32 || std::abs(qGreen(A) - qGreen(B)) > 32 || std::abs(qBlue(A) - qBlue(B)) > 32;
    }
  return Count;
}

TEST(ViewerTableBordersOracle, CollapsedBordersLikeChromiumPixels)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("convert");
  FV_REQUIRE_TOOL("compare");
  if (!QFileInfo::exists(FvViewerOracleTool())) FV_TEST_MISSING("fvhtml not built at " << FvViewerOracleTool().toStdString());
  const QString Stem = FvViewerOraclePictureDir(QStringLiteral("tables")) + QStringLiteral("/table-collapse");
  const TFvViewerPicture P = FvViewerComparePage(QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/fixtures/table-collapse.html"),
                                                 kWidth, 1, kHeight, Stem);
  ASSERT_TRUE(P.Error.isEmpty()) << qPrintable(P.Error);
  const int First = DifferingPixels(P.Ours, P.Theirs, 0, kFirstTableBottom);
  const int Page = DifferingPixels(P.Ours, P.Theirs, 0, kHeight);
  std::printf("collapsed borders against chromium: first table %d differing pixels, whole page %d (cap %d), %.2f dB\n", First, Page,
              kPageCap, P.Psnr);
  EXPECT_EQ(First, 0) << "see " << qPrintable(Stem) << "-ours.png";
  EXPECT_LE(Page, kPageCap) << "see " << qPrintable(Stem) << "-ours.png";
}

}  // namespace
