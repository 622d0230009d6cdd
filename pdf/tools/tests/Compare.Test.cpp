// Document comparison: the diff (scripts, the memory cap), page matching and made version
// pairs with known changes, each checked against the text changes and summary expected.

#include "pdf/tools/Folvane.Compare.h"

#include "pdf/render/Folvane.Render.Skia.h"
#include "platform/testing/FvTestUtil.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Applies the script to A and checks it gives B.
std::vector<int32_t> Apply(const std::vector<int32_t>& A, const std::vector<int32_t>& B, const std::vector<TOp>& S)
{
  std::vector<int32_t> out;
  size_t i = 0, j = 0;
  for (TOp op : S) {
    if (op == opEqual) {
      // Equal steps copy from A, not B, so a step that wrongly calls two different values equal
      // shows up in the result.
      out.push_back(A[i++]);
      ++j;
    } else if (op == opDelete) {
      ++i;
    } else {
      out.push_back(B[j++]);
    }
  }
  return out;
}

// Edits counts deletions plus insertions, so one replaced value costs 2. In Classic the longest
// common subsequence has 4 values: 7 + 6 - 2 * 4 = 5.
struct TDiffCase {
  const char* Name;
  std::vector<int32_t> A, B;
  int Edits;
};
class MyersDiffTest : public testing::TestWithParam<TDiffCase> {};

TEST_P(MyersDiffTest, ShortestScriptRebuildsB)
{
  std::vector<TOp> script;
  ASSERT_TRUE(MyersDiff(GetParam().A, GetParam().B, 100, script));
  EXPECT_EQ(Apply(GetParam().A, GetParam().B, script), GetParam().B);
  // Rebuilding B alone would also pass for a script that deletes all of A and inserts all of B;
  // the count pins the shortest one.
  EXPECT_EQ(std::count_if(script.begin(), script.end(), [](TOp o) { return o != opEqual; }), GetParam().Edits);
}

INSTANTIATE_TEST_SUITE_P(Scripts, MyersDiffTest,
                         testing::Values(TDiffCase{"Equal", {1, 2, 3}, {1, 2, 3}, 0},
                                         TDiffCase{"BothEmpty", {}, {}, 0},
                                         TDiffCase{"AllInserted", {}, {4, 5}, 2},
                                         TDiffCase{"AllDeleted", {4, 5}, {}, 2},
                                         TDiffCase{"OneChanged", {1, 2, 3}, {1, 9, 3}, 2},
                                         TDiffCase{"Classic", {1, 2, 3, 1, 2, 2, 1}, {3, 2, 1, 2, 1, 3}, 5}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(MyersDiffTest, StopsAtTheLimitAndTheMemoryCap)
{
  // The values 0..2999 and 5000..7999 share nothing, so the shortest script is 3000 deletions and
  // 3000 insertions. That is far over the limit of 100 and well under 20000, which leaves the
  // memory cap to decide the last two calls.
  std::vector<int32_t> a(3000), b(3000);
  for (int i = 0; i < 3000; ++i) {
    a[size_t(i)] = i;
    b[size_t(i)] = i + 5000;
  }
  std::vector<TOp> script;
  EXPECT_FALSE(MyersDiff(a, b, 100, script));
  EXPECT_TRUE(script.empty());
  // 6000 steps need about 36 million trace cells: past a cap of 1 million it gives up.
  EXPECT_FALSE(MyersDiff(a, b, 20000, script, 1'000'000));
  EXPECT_TRUE(MyersDiff(a, b, 20000, script, 64'000'000));
}

TEST(MatchPagesTest, InsertedPageAndCapFallback)
{
  // Old page 1 reappears as new page 2, so new page 1 must come out as inserted, with -1 for its
  // old page.
  const std::vector<std::vector<QString>> oldPages = {{"a", "b"}, {"c", "d"}, {}};
  const std::vector<std::vector<QString>> newPages = {{"a", "b"}, {"x", "y"}, {"c", "d"}, {}};
  const std::vector<TpdfPageMatch> m = PdfMatchPageSets(oldPages, newPages);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].OldPage, 0);
  EXPECT_EQ(m[1].OldPage, -1);
  EXPECT_EQ(m[1].NewPage, 1);
  EXPECT_EQ(m[2].OldPage, 1);
  EXPECT_EQ(m[2].NewPage, 2);
  // Two pages without words are alike.
  EXPECT_EQ(m[3].OldPage, 2);
  EXPECT_EQ(m[3].NewPage, 3);
  // With a cap of 4 the 3 by 4 pages are paired by position instead: new page 1 gets old page 1
  // although their words differ, and new page 3 is left without a partner because there are only
  // three old pages.
  const std::vector<TpdfPageMatch> coarse = PdfMatchPageSets(oldPages, newPages, 4);
  ASSERT_EQ(coarse.size(), 4u);
  EXPECT_EQ(coarse[1].OldPage, 1);
  EXPECT_EQ(coarse[3].OldPage, -1);
}

// A document with one page per list, one line of text per string.
std::unique_ptr<TpdfDocument> MakeDoc(const std::vector<std::vector<QByteArray>>& APages)
{
  auto doc = std::make_unique<TpdfDocument>();
  for (const auto& lines : APages) {
    TpdfPage* page = doc->InsertPage(doc->PageCount(), TpdfRect{0, 0, 400, 400});
    // The first baseline is at y 360, and each T* moves down by the leading of 14, so the second
    // line sits at 346.
    QByteArray content = "BT /F1 12 Tf 14 TL 30 360 Td\n";
    // The text goes unescaped into a literal string, so test lines must not hold backslashes or
    // unbalanced parentheses.
    for (const QByteArray& l : lines) content += "(" + l + ") Tj T*\n";
    content += "ET";
    page->SetContentData(content, true);
    auto fonts = std::make_unique<TpdfDict>();
    auto font = std::make_unique<TpdfDict>();
    font->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
    font->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
    font->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
    font->PutName(QStringLiteral("Encoding"), QStringLiteral("WinAnsiEncoding"));
    // The key must stay the same as the font name in the Tf operator above. The move hands the
    // dictionary over, so font is null from here on.
    fonts->Put(QStringLiteral("F1"), std::move(font));
    page->ResourcesForWrite()->Put(QStringLiteral("Font"), std::move(fonts));
  }
  return doc;
}

struct TPairCase {
  const char* Name;
  std::vector<std::vector<QByteArray>> Old, New;
  const char* Summary;
};
class ComparePairTest : public testing::TestWithParam<TPairCase> {};

TEST_P(ComparePairTest, SummaryNamesTheChanges)
{
  auto a = MakeDoc(GetParam().Old);
  auto b = MakeDoc(GetParam().New);
  // Without a raster callback there are no pixels to compare, which is why the expected summaries
  // report 0 pages with graphic differences.
  const TpdfCompareResult r = PdfCompare(*a, *b, nullptr);
  EXPECT_EQ(PdfCompareSummary(r).toStdString(), std::string(GetParam().Summary));
}

// The counts are runs of words, not single words: deleting "Beta Gamma" is 1 deletion, and a word
// replaced in place is 1 change rather than a deletion plus an insertion. An inserted page counts
// as a page and its words as one text insertion as well. The summaries are compared whole, CRLF
// line ends included.
const TPairCase kPairs[] = {
    {"Identical", {{"Der Vertrag gilt ab heute."}}, {{"Der Vertrag gilt ab heute."}}, "Keine Unterschiede gefunden."},
    {"OneWordChanged",
     {{"Der Vertrag gilt ab heute.", "Zweite Zeile bleibt."}},
     {{"Der Vertrag gilt ab morgen.", "Zweite Zeile bleibt."}},
     "Text: 0 eingefügt, 0 gelöscht, 1 geändert\r\nSeiten: 0 eingefügt, 0 entfernt\r\nGrafik: 0 Seiten mit "
     "Abweichungen\r\n\r\nS. 1 geändert: heute. → morgen."},
    {"LineAddedAtTheEnd",
     {{"Erste Zeile."}},
     {{"Erste Zeile.", "Neu am Ende."}},
     "Text: 1 eingefügt, 0 gelöscht, 0 geändert\r\nSeiten: 0 eingefügt, 0 entfernt\r\nGrafik: 0 Seiten mit "
     "Abweichungen\r\n\r\nS. 1 eingefügt: Neu am Ende."},
    {"PageInserted",
     {{"Seite eins Text hier."}, {"Seite zwei Text dort."}},
     {{"Seite eins Text hier."}, {"Ganz anderes Blatt."}, {"Seite zwei Text dort."}},
     "Text: 1 eingefügt, 0 gelöscht, 0 geändert\r\nSeiten: 1 eingefügt, 0 entfernt\r\nGrafik: 0 Seiten mit "
     "Abweichungen\r\n\r\nNeue Seite 2\r\nS. 2 eingefügt: Ganz anderes Blatt."},
    {"WordsDeleted",
     {{"Alpha Beta Gamma Delta"}},
     {{"Alpha Delta"}},
     "Text: 0 eingefügt, 1 gelöscht, 0 geändert\r\nSeiten: 0 eingefügt, 0 entfernt\r\nGrafik: 0 Seiten mit "
     "Abweichungen\r\n\r\nS. 1 gelöscht: Beta Gamma"},
};
INSTANTIATE_TEST_SUITE_P(Versions, ComparePairTest, testing::ValuesIn(kPairs),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(CompareTest, ChangeCarriesQuadsAndDeletionAnchorsOnTheNextWord)
{
  auto a = MakeDoc({{"Alpha Beta Gamma Delta"}});
  auto b = MakeDoc({{"Alpha Delta"}});
  const TpdfCompareResult r = PdfCompare(*a, *b, nullptr);
  ASSERT_EQ(r.Text.size(), 1u);
  EXPECT_EQ(r.Text[0].Kind, ckDeleted);
  EXPECT_EQ(r.Text[0].NewPage, 0);
  // The text starts at x 30 and "Alpha " is about 34 pt wide in 12 pt Helvetica, so "Delta" begins
  // near 64. The bound of 60 therefore tells it from an anchor on "Alpha" at 30.
  ASSERT_FALSE(r.Text[0].NewQuads.empty());
  ASSERT_FALSE(r.Text[0].OldQuads.empty());
  // "Delta" starts right of "Alpha " in the new version.
  EXPECT_GT(r.Text[0].NewQuads[0].Bounds().Left, 60);
}

// A colour-only change gives no text change but one visual region, found from raster pixels.
TEST(CompareTest, VisualRegionFromRaster)
{
  auto a = MakeDoc({{"Gleich"}});
  auto b = MakeDoc({{"Gleich"}});
  // Ignores the requested page and resolution and returns a made 60 by 60 RGBA image, white except
  // for a blue block in the new version. The documents are told apart by address, so PdfCompare
  // has to pass on the very objects it was given.
  const TpdfPageRaster raster = [&](TpdfDocument& ADoc, int32_t, int32_t, int32_t& W, int32_t& H) {
    W = 60;
    H = 60;
    QByteArray px(W * H * 4, char(255));
    if (&ADoc == b.get())
      for (int y = 12; y < 20; ++y)
        for (int x = 30; x < 40; ++x) px[(y * W + x) * 4] = 0, px[(y * W + x) * 4 + 1] = 0;
    return px;
  };
  const TpdfCompareResult r = PdfCompare(*a, *b, raster);
  EXPECT_TRUE(r.Text.empty());
  ASSERT_EQ(r.Visual.size(), 1u);
  // The block spans pixels 30..39 across and 12..19 down, so it touches cells 5 and 6 by 2 and 3
  // (30 / 6 = 5, 39 / 6 = 6, 12 / 6 = 2, 19 / 6 = 3). These four adjoining cells must come back as
  // one rectangle.
  ASSERT_EQ(r.Visual[0].Rects.size(), 1u);
  const TpdfRect rect = r.Visual[0].Rects[0];
  // Cells 5..6 across and 2..3 down, 6 px each at 1.44 pt per px, from the top left of the page.
  EXPECT_NEAR(rect.Left, 5 * 6 * 1.44, 1e-6);
  // The right edge is the end of cell 6, hence 7 * 6 * 1.44 = 60.48. Vertically the pixel rows
  // count down and page coordinates count up, so rows 12 to 24 become 382.72 down to 365.44.
  EXPECT_NEAR(rect.Right, 7 * 6 * 1.44, 1e-6);
  EXPECT_NEAR(rect.Top, 400 - 2 * 6 * 1.44, 1e-6);
  EXPECT_NEAR(rect.Bottom, 400 - 4 * 6 * 1.44, 1e-6);
}

}  // namespace

namespace {

// A red box added to the new version: the region found through the page renderer covers every
// pixel ImageMagick's compare marks between the pdftoppm renderings of the two versions.
TEST(CompareTest, VisualRegionsCoverImageMagickMarks)
{
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("compare");
  FV_REQUIRE_TOOL("convert");
  auto a = MakeDoc({{"Gleicher Text"}});
  auto b = MakeDoc({{"Gleicher Text"}});
  b->GetPage(0)->AddContent("1 0 0 rg 200 100 60 40 re f", false);
  const QString dir = FvTestTempDir();
  const QString fa = dir + QStringLiteral("/a.pdf"), fb = dir + QStringLiteral("/b.pdf");
  ASSERT_TRUE(FvTestWriteFile(fa, a->SaveToBytes()));
  ASSERT_TRUE(FvTestWriteFile(fb, b->SaveToBytes()));
  // Both versions are read back from the saved files, so the page renderer and pdftoppm work from
  // the same bytes.
  auto ra = TpdfDocument::LoadFromFile(fa);
  auto rb = TpdfDocument::LoadFromFile(fb);
  const TpdfPageRaster raster = [](TpdfDocument& ADoc, int32_t APage, int32_t ADpi, int32_t& W, int32_t& H) {
    const QImage image = PdfSkiaPageImage(ADoc, APage, ADpi / 72.0).convertToFormat(QImage::Format_RGBA8888);
    W = image.width();
    H = image.height();
    QByteArray px;
    // Copies W * 4 bytes from each scan line, so the result is tightly packed whatever the image's
    // own row stride is.
    for (int y = 0; y < H; ++y) px.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(W) * 4);
    return px;
  };
  const TpdfCompareResult r = PdfCompare(*ra, *rb, raster);
  EXPECT_TRUE(r.Text.empty());
  ASSERT_EQ(r.Visual.size(), 1u);

  // pdftoppm appends .png to the output root, which gives a.pdf.png and b.pdf.png for the calls
  // below. The 50 dpi must agree with the 72.0 / 50 used to turn pixels into points.
  for (const QString& f : {fa, fb})
    ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"), {"-r", "50", "-png", "-singlefile", f, f}).ExitCode, 0);
  const QString mask = dir + QStringLiteral("/mask.png");
  // The exit code is not checked because compare returns 1 when the images differ, which is the
  // expected case here. Marked pixels come out white on black, without the page image blended in.
  FvTestRunTool(QStringLiteral("compare"), {"-fuzz", "5%", "-metric", "AE", fa + ".png", fb + ".png", "-compose", "src",
                                            "-highlight-color", "white", "-lowlight-color", "black", mask});
  // The %@ format prints the bounding box of what is not background, as width x height + x + y;
  // the threshold first leaves pure black and white.
  const TFvToolResult box = FvTestRunTool(QStringLiteral("convert"), {mask, "-alpha", "off", "-colorspace", "gray", "-threshold", "50%", "-format", "%@", "info:"});
  static const QRegularExpression geometry(QStringLiteral("^(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)"));
  const auto m = geometry.match(QString::fromUtf8(box.Stdout));
  ASSERT_TRUE(m.hasMatch()) << box.Stdout.toStdString() << box.Stderr.toStdString();
  const double px = 72.0 / 50;
  // Turns the pixel box into page points with y flipped on the 400 pt page: a mark starting at
  // pixel 138 has its left edge at 198.72.
  const double left = m.captured(3).toInt() * px, top = 400 - m.captured(4).toInt() * px;
  const double right = left + m.captured(1).toInt() * px, bottom = top - m.captured(2).toInt() * px;
  // A single rectangle has to cover the whole marked box; several that cover it only together do
  // not count. Each side may fall short by one pixel, 1.44 pt, since the two renderers can round
  // edges differently.
  bool covered = false;
  for (const TpdfRect& rect : r.Visual[0].Rects)
    covered = covered || (rect.Left <= left + px && rect.Right >= right - px && rect.Top >= top - px &&
                          rect.Bottom <= bottom + px);
  EXPECT_TRUE(covered) << "marks " << left << " " << bottom << " " << right << " " << top;
}

}  // namespace
