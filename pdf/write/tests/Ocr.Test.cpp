// The OCR driver with a scripted recogniser and raster: skew estimate, deskewing, box scaling
// and the invisible layer.
#include "pdf/write/Folvane.Ocr.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/text/Folvane.Text.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// White RGBA pixels.
QByteArray Blank(int W, int H)
{
  return QByteArray(qsizetype(W) * H * 4, char(255));
}

// Blackens one pixel and leaves its alpha byte alone. Points outside the image are dropped,
// because the offset would land in a neighbouring row or outside the array.
void Dark(QByteArray& APixels, int W, int H, int X, int Y)
{
  if (X < 0 || Y < 0 || X >= W || Y >= H) return;
  char* p = APixels.data() + (qsizetype(Y) * W + X) * 4;
  p[0] = p[1] = p[2] = 0;
}

// Text-like lines: runs of dark "words" 3 pixels thick along lines at ADegrees (y down).
QByteArray Lines(int W, int H, double ADegrees)
{
  QByteArray px = Blank(W, H);
  const double t = std::tan(ADegrees * std::numbers::pi / 180);
  for (int y0 = H / 8; y0 < H * 7 / 8; y0 += 40)
    for (int x = W / 10; x < W * 9 / 10; ++x) {
      // Columns are taken in blocks of 30 and every fourth block stays white: x = 0 to 89 may be
      // dark, x = 90 to 119 is a gap.
      if ((x / 30) % 4 == 3) continue;  // word gaps
      // The line turns about the middle column. At 1.3 degrees and W = 1700 the slope is 0.0227,
      // so the column x = 1529 lies 15 pixels below y0.
      const int y = int(std::lround(y0 + (x - W / 2) * t));
      for (int d = 0; d < 3; ++d) Dark(px, W, H, x, y + d);
    }
  return px;
}

// One angle for the parameterised test. Name becomes the test's suffix, so it has to be unique and
// free of blanks and punctuation; Degrees is positive where the lines fall to the right.
struct TSkewCase {
  const char* Name;
  double Degrees;
};

class PdfEstimateSkewTest : public testing::TestWithParam<TSkewCase> {};

TEST_P(PdfEstimateSkewTest, FindsTheAngleOfTheLines)
{
  const int w = 1700, h = 2200;
  EXPECT_NEAR(PdfEstimateSkew(Lines(w, h, GetParam().Degrees), w, h), GetParam().Degrees, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Angles, PdfEstimateSkewTest,
                         testing::Values(TSkewCase{"level", 0}, TSkewCase{"fallingRight", 1.3},
                                         TSkewCase{"risingRight", -2.4}, TSkewCase{"steep", 9.75}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfEstimateSkewMiscTest, UnusableImagesGiveZero)
{
  EXPECT_EQ(PdfEstimateSkew(Blank(800, 1000), 800, 1000), 0);        // no dark samples
  EXPECT_EQ(PdfEstimateSkew(Lines(15, 800, 2), 15, 800), 0);         // too narrow
  // Only 25 pixels are present where 800 x 1000 are announced, so the length has to be compared
  // with the size before samples are read.
  EXPECT_EQ(PdfEstimateSkew(Lines(800, 1000, 2).left(100), 800, 1000), 0);  // short pixel array
}

TEST(PdfEstimateSkewMiscTest, EqualScoresPreferTheLevelAngle)
{
  // A column at x = 0 projects alike under every angle.
  const int w = 400, h = 600;
  QByteArray px = Blank(w, h);
  for (int y = 0; y < h; ++y) Dark(px, w, h, 0, y);
  // The comparison is exact, so a tie may not be settled by whichever angle the search happens to
  // try first.
  EXPECT_EQ(PdfEstimateSkew(px, w, h), 0);
}

// ------------------------------------------------------------------------------ driver

class PdfOcrPagesTest : public testing::Test {
protected:
  void SetUp() override
  {
    Doc.InsertPage(0, TpdfRect::Create(0, 0, 612, 792))->SetContentData("0 0 1 rg 10 10 50 50 re f", true);
    Doc.InsertPage(1, TpdfRect::Create(0, 0, 612, 792))->SetContentData("0 1 0 rg 10 10 50 50 re f", true);
  }

  // A raster of the page size at dpi with lines skewed by Skew.
  TpdfOcrRaster Raster()
  {
    // Skew is read at the time of the call, so a test sets it before PdfOcrPages. The image does
    // not depend on the page's content: a second raster after deskewing is as skewed as the first.
    return [this](int32_t APage, double ADpi, int32_t& AWidth, int32_t& AHeight) {
      Rastered.push_back(APage);
      AWidth = int32_t(std::lround(612 * ADpi / 72));
      AHeight = int32_t(std::lround(792 * ADpi / 72));
      return Lines(AWidth, AHeight, Skew);
    };
  }

  TpdfOcrRecognizer Recognizer(TpdfOcrResult AResult)
  {
    return [this, AResult](const QByteArray&, int32_t AWidth, int32_t AHeight, const QString& ALanguage) {
      Languages << ALanguage;
      TpdfOcrResult r = AResult;
      // Width 0 stands for a result in the raster's own pixels. A test that sets Width keeps its
      // Height too, even a Height of 0.
      if (r.Width == 0) {
        r.Width = AWidth;
        r.Height = AHeight;
      }
      return r;
    };
  }

  TpdfDocument Doc;
  double Skew = 0;
  std::vector<int32_t> Rastered;
  QStringList Languages;
};

// The box is left, top, right, bottom in image pixels with y running down. No image size is set
// here, which leaves it to Recognizer unless the test sets one.
TpdfOcrResult OneWord(const QString& AText, double L, double T, double R, double B)
{
  TpdfOcrResult r;
  r.Words.push_back(TpdfOcrWord{AText, L, T, R, B});
  return r;
}

TEST_F(PdfOcrPagesTest, WordsLandOnTheirBoxesInPageSpace)
{
  // At 144 dpi a pixel is half a point; the page height is 1584 pixels.
  std::vector<std::pair<int32_t, int32_t>> reports;
  const int32_t n = PdfOcrPages(&Doc, Recognizer(OneWord("Rechnung", 200, 400, 400, 440)), Raster(),
                                QStringLiteral("de-DE"), 144, false, {1},
                                [&](int32_t D, int32_t T) { reports.push_back({D, T}); }, false);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(Rastered, std::vector<int32_t>{1});
  EXPECT_EQ(Languages, QStringList{"de-DE"});
  EXPECT_EQ(reports, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
  TpdfTextExtractor extractor(&Doc);
  EXPECT_TRUE(extractor.PageText(Doc.GetPage(0)).trimmed().isEmpty());
  auto text = extractor.Extract(Doc.GetPage(1));
  EXPECT_EQ(text->Text().trimmed(), QStringLiteral("Rechnung"));
  const auto& chars = text->Chars();
  ASSERT_FALSE(chars.empty());
  EXPECT_NEAR(chars.front().Origin.X, 100, 0.01);
  // The right edge of the box, 400 pixels, is 200 points. The last character has to end there, so
  // the word is fitted to its box whatever the font's own widths.
  EXPECT_NEAR(chars.back().Advance.X, 200, 0.05);
  // Baseline a fifth of the box height above its bottom edge (792 - 220 + 4).
  EXPECT_NEAR(chars.front().Origin.Y, 576, 0.01);
  // Text rendering mode 3 neither fills nor strokes, which keeps the layer invisible yet
  // extractable.
  EXPECT_TRUE(Doc.GetPage(1)->ContentData().contains("3 Tr"));
}

TEST_F(PdfOcrPagesTest, BoxesOfAHalfSizeImageAreDoubled)
{
  TpdfOcrResult half = OneWord("Summe", 100, 200, 200, 220);
  half.Width = 612;  // raster at 144 dpi is 1224 x 1584
  half.Height = 792;
  // The factor is 1224 / 612 = 2, so the left edge goes from 100 to 200 raster pixels and then to
  // 100 points. The progress callback may be null.
  EXPECT_EQ(PdfOcrPages(&Doc, Recognizer(half), Raster(), {}, 144, false, {0}, nullptr, false), 1);
  TpdfTextExtractor extractor(&Doc);
  const auto text = extractor.Extract(Doc.GetPage(0));
  ASSERT_FALSE(text->Chars().empty());
  EXPECT_NEAR(text->Chars().front().Origin.X, 100, 0.01);
  EXPECT_NEAR(text->Chars().back().Advance.X, 200, 0.01);
}

TEST_F(PdfOcrPagesTest, AResultSizeThatCannotScaleIsRefused)
{
  TpdfOcrResult broken = OneWord("Summe", 100, 200, 200, 220);
  broken.Width = 612;
  broken.Height = 0;
  // A height of 0 has no factor to the raster's 1584 rows. The content is kept to show that the
  // refusal comes before the page is changed.
  const QByteArray before = Doc.GetPage(0)->ContentData();
  EXPECT_THROW(PdfOcrPages(&Doc, Recognizer(broken), Raster(), {}, 144, false, {0}, nullptr, false), EpdfError);
  EXPECT_EQ(Doc.GetPage(0)->ContentData(), before);
}

TEST_F(PdfOcrPagesTest, BlankWordsAndEmptyResultsWriteNothing)
{
  const QByteArray before = Doc.GetPage(0)->ContentData();
  EXPECT_EQ(PdfOcrPages(&Doc, Recognizer(TpdfOcrResult{}), Raster(), {}, 72, false, {0}, nullptr, false), 0);
  EXPECT_EQ(Doc.GetPage(0)->ContentData(), before);
  // A page whose result holds words counts as processed even if they are blank, unlike the empty
  // result above, which gives 0.
  EXPECT_EQ(PdfOcrPages(&Doc, Recognizer(OneWord("  ", 10, 10, 50, 20)), Raster(), {}, 72, false, {0}, nullptr, false),
            1);
  EXPECT_FALSE(Doc.GetPage(0)->ContentData().contains("Tr"));
}

TEST_F(PdfOcrPagesTest, OnlyPagesWithoutTextSkipsAnEarlierLayer)
{
  auto recognizer = Recognizer(OneWord("Betrag", 100, 100, 300, 140));
  EXPECT_EQ(PdfOcrPages(&Doc, recognizer, Raster(), {}, 144, false, {}, nullptr, false), 2);
  EXPECT_EQ(Rastered, (std::vector<int32_t>{0, 1}));
  // The first call's empty page list took in both pages. With the flag set, their new layers count
  // as text, and the unchanged raster count shows that such pages are skipped before they are
  // drawn.
  EXPECT_EQ(PdfOcrPages(&Doc, recognizer, Raster(), {}, 144, true, {}, nullptr, false), 0);
  EXPECT_EQ(Rastered.size(), 2u);
}

TEST_F(PdfOcrPagesTest, SkewedScansAreDeskewedAndRasteredAgain)
{
  Skew = 1.3;
  const QByteArray before = Doc.GetPage(0)->ContentData();
  EXPECT_EQ(PdfOcrPages(&Doc, Recognizer(OneWord("Datum", 100, 100, 300, 140)), Raster(), {}, 144, false, {0},
                        nullptr, true),
            1);
  // The first raster serves the skew estimate, the second is made from the turned page. The
  // scripted image is still skewed by then, so the count also shows that the driver does not turn
  // a page repeatedly.
  EXPECT_EQ(Rastered, (std::vector<int32_t>{0, 0}));
  // The layer goes after the deskewed content, which the canvas wraps in q/Q.
  const QByteArray content = Doc.GetPage(0)->ContentData();
  const qsizetype at = content.indexOf("q ");
  ASSERT_GE(at, 0);
  EXPECT_TRUE(content.left(at).trimmed() == "q" || at == 0) << content.left(80).toStdString();
  const QList<QByteArray> cm = content.mid(at, content.indexOf('\n', at) - at).split(' ');
  ASSERT_EQ(cm.size(), 8);
  EXPECT_EQ(cm[7], "cm");
  // Rotation by -1.3 degrees in device space is +1.3 in page space (y up).
  EXPECT_NEAR(std::asin(cm[2].toDouble()) * 180 / std::numbers::pi, 1.3, 0.051);
  EXPECT_TRUE(content.contains(before));
}

TEST_F(PdfOcrPagesTest, SmallSkewsLeaveTheContentAlone)
{
  Skew = 0.15;
  const QByteArray before = Doc.GetPage(0)->ContentData();
  // The recogniser returns no words, so no layer is written and a change to the content could only
  // come from deskewing.
  PdfOcrPages(&Doc, Recognizer(TpdfOcrResult{}), Raster(), {}, 144, false, {0}, nullptr, true);
  EXPECT_EQ(Doc.GetPage(0)->ContentData(), before);
  EXPECT_EQ(Rastered.size(), 1u);
}

TEST(PdfDeskewPageTest, RotatesAboutTheCropBoxCentre)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect::Create(0, 0, 600, 800))->SetContentData("0 g 0 0 10 10 re f", true);
  PdfDeskewPage(&doc, 0, 2);
  const QByteArray content = doc.GetPage(0)->ContentData();
  const QList<QByteArray> n = content.left(content.indexOf('\n')).split(' ');
  ASSERT_EQ(n.size(), 8);
  const TpdfMatrix m{n[1].toDouble(), n[2].toDouble(), n[3].toDouble(), n[4].toDouble(), n[5].toDouble(),
                     n[6].toDouble()};
  // The centre of the 600 x 800 page is the fixed point of the rotation. Without the matching
  // translation the page would turn about the origin and this point would move by about 17 points.
  const TpdfPoint c = m.Apply(300, 400);
  EXPECT_NEAR(c.X, 300, 1e-3);
  EXPECT_NEAR(c.Y, 400, 1e-3);
  EXPECT_TRUE(content.endsWith("\nQ\n"));
  const QByteArray unchanged = content;
  // An angle of 0 must not add another q/Q pair around the content.
  PdfDeskewPage(&doc, 0, 0);
  EXPECT_EQ(doc.GetPage(0)->ContentData(), unchanged);
}

// Characters the layer font lacks still reach search and copying.
TEST(PdfWriteOcrLayerTest, EveryRecognisedCharacterStaysSearchable)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect::Create(0, 0, 612, 792));
  TpdfOcrResult r;
  r.Width = 1224;
  r.Height = 1584;
  const QStringList words{"Größe", "Ωμέγα", "€→✓", "日本語", "Straße"};
  for (int i = 0; i < words.size(); ++i) r.Words.push_back(TpdfOcrWord{words[i], 100, 100.0 + 60 * i, 500, 140.0 + 60 * i});
  PdfWriteOcrLayer(&doc, 0, r, 144);
  // Text is read from a reloaded copy, so the mapping from glyphs to characters has to be in the
  // saved bytes.
  const QByteArray saved = doc.SaveToBytes();
  auto reread = TpdfDocument::LoadFromBytes(saved);
  const QString text = PdfDocumentText(reread.get());
  for (const QString& w : words) EXPECT_TRUE(text.contains(w)) << w.toStdString() << " in " << text.toStdString();

  if (!FvTestHaveTool(QStringLiteral("pdftotext"))) return;
  const QString file = FvTestTempDir() + QStringLiteral("/layer.pdf");
  ASSERT_TRUE(FvTestWriteFile(file, saved));
  const TFvToolResult out = FvTestRunTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr.toStdString();
  const QString oracle = QString::fromUtf8(out.Stdout);
  for (const QString& w : words) EXPECT_TRUE(oracle.contains(w)) << w.toStdString() << " in " << out.Stdout.toStdString();
}

}  // namespace
