// The whole way of a scanned page through the recogniser (our rendering, rotated and wrapped
// into an image-only PDF): skew estimate, deskewing and the text layer, judged by the tesseract
// command line, pdftotext and pdftoppm.
#include "pdf/ocr/FolvaneApp.Ocr.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/testing/FvTestUtil.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// ------------------------------------------------------------------------------ scanned page

const QStringList kLines{
    "Rechnung Nummer 4711 vom 12. Oktober",
    "Sehr geehrte Damen und Herren,",
    "wir berechnen Ihnen folgende Leistungen:",
    "Beratung und Planung der Anlage",
    "Lieferung von zwanzig Schaltschränken",
    "Montage und Inbetriebnahme vor Ort",
    "Bitte zahlen Sie den Betrag innerhalb",
    "von vierzehn Tagen ohne Abzug.",
    "Mit freundlichen Grüßen",
};

QImage RgbaImage(const QByteArray& APixels, int32_t W, int32_t H)
{
  // This constructor only borrows the pixel buffer. The copy gives the returned image its own
  // memory, so it may outlive APixels.
  QImage image(reinterpret_cast<const uchar*>(APixels.constData()), W, H, W * 4, QImage::Format_RGBA8888);
  return image.copy();
}

QString SavePng(const QImage& AImage, const QString& AName)
{
  QImage image = AImage.convertToFormat(QImage::Format_RGB888);
  // No resolution in the file: the command line and the library both estimate it.
  image.setDotsPerMeterX(0);
  image.setDotsPerMeterY(0);
  const QString path = FvTestTempDir() + QLatin1Char('/') + AName;
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

// A word box in pixels, stored as edges and not as the width and height that tesseract prints, to
// compare directly with TpdfOcrWord.
struct TWordRow {
  QString Text;
  int Left, Top, Right, Bottom;
};

// Word rows of `tesseract … tsv` (level 5).
std::vector<TWordRow> ParseTsv(const QByteArray& ATsv)
{
  std::vector<TWordRow> rows;
  for (const QByteArray& line : ATsv.split('\n')) {
    const QList<QByteArray> f = line.split('\t');
    // Column 0 is the level, 6 to 9 are left, top, width and height, and 11 is the text. The test
    // for "5" also drops the heading row and the rows for pages, blocks and lines.
    if (f.size() < 12 || f[0] != "5") continue;
    const int l = f[6].toInt(), t = f[7].toInt(), w = f[8].toInt(), h = f[9].toInt();
    rows.push_back({QString::fromUtf8(f[11]).trimmed(), l, t, l + w, t + h});
  }
  return rows;
}

// The scan is made once for the suite and kept as bytes. Each test loads its own document from
// them, so adding a layer or deskewing in one test cannot affect another.
class FvOcrScanTest : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    const QStringList tags = FvOcrLanguages();
    Ready = tags.contains(QStringLiteral("de"));
    // Without German data the costly page is not made and ScannedBytes stays empty. SetUp then
    // reports the missing package before a test body can use it.
    if (!Ready) return;
    // The page as our renderer draws it at 300 dpi.
    TpdfDocument source;
    TpdfPage* page = source.InsertPage(0, TpdfRect::Create(0, 0, 595.28, 841.89));
    TpdfWriterFonts fonts;
    {
      TpdfCanvas canvas(&fonts, page);
      canvas.SetFont(fonts.System(QStringLiteral("Helvetica")), 14);
      // A page full of lines, as a scanned letter has.
      for (int i = 0; i < 3 * kLines.size(); ++i) canvas.Text(72, 760 - 26.0 * i, kLines[i % kLines.size()]);
      canvas.Finish();
    }
    fonts.Finish();
    const QImage rendered = PdfSkiaPageImage(source, 0, 300.0 / 72).convertToFormat(QImage::Format_RGB32);
    // Rotated by 1.3 degrees about the centre (clockwise on screen: lines fall to the right).
    QImage scan(rendered.size(), QImage::Format_RGB32);
    // The turned page does not cover the corners of the new image, and a fresh QImage is
    // uninitialised. White makes them look like paper.
    scan.fill(Qt::white);
    {
      // The painter has its own scope so that it has ended before the scan is encoded.
      QPainter p(&scan);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      // The calls act on the drawing in reverse order: the centre is moved to the origin, turned
      // there and moved back.
      p.translate(scan.width() / 2.0, scan.height() / 2.0);
      p.rotate(1.3);
      p.translate(-scan.width() / 2.0, -scan.height() / 2.0);
      p.drawImage(0, 0, rendered);
    }
    // An image-only PDF of that scan.
    Scanned = std::make_unique<TpdfDocument>();
    TpdfPage* scannedPage = Scanned->InsertPage(0, TpdfRect::Create(0, 0, 595.28, 841.89));
    TpdfWriterFonts none;
    {
      TpdfCanvas canvas(&none, scannedPage);
      // Stretched over the full page, the 2480 by 3508 pixels are again 300 dpi, so a raster at
      // 300 dpi has the size of the scan.
      canvas.Image(PdfLoadImage(PdfSkiaEncodeImage(scan, false, 0)), TpdfRect::Create(0, 0, 595.28, 841.89));
      canvas.Finish();
    }
    none.Finish();
    ScannedBytes = Scanned->SaveToBytes();
  }
  static void TearDownTestSuite() { Scanned.reset(); }

  void SetUp() override
  {
    if (!Ready) FV_TEST_MISSING("tesseract-ocr-deu missing");
  }

  static std::unique_ptr<TpdfDocument> Load() { return TpdfDocument::LoadFromBytes(ScannedBytes); }

  static inline bool Ready = false;
  static inline std::unique_ptr<TpdfDocument> Scanned;
  static inline QByteArray ScannedBytes;
};

TEST_F(FvOcrScanTest, SkewIsFoundAndTheLayerIsSearchableAndInvisible)
{
  auto doc = Load();
  int32_t w = 0, h = 0;
  const QByteArray raster = FvOcrRaster(*doc)(0, 300, w, h);
  // 595.28 * 300 / 72 is 2480.3 and 841.89 * 300 / 72 is 3507.9; the tolerance leaves the rounding
  // to the renderer.
  ASSERT_NEAR(w, 2480, 1);
  ASSERT_NEAR(h, 3508, 1);
  const double skew = PdfEstimateSkew(raster, w, h);
  RecordProperty("skew", QString::number(skew).toStdString());
  // A positive angle means lines that fall to the right, the same sign as the rotation in
  // SetUpTestSuite.
  EXPECT_NEAR(skew, 1.3, 0.05);

  std::vector<int32_t> progress;
  EXPECT_EQ(PdfOcrPages(doc.get(), FvOcrEngine(), FvOcrRaster(*doc), QStringLiteral("de-DE"), 300, true, {},
                        [&](int32_t D, int32_t) { progress.push_back(D); }, true),
            1);
  // One page gives one progress call, with the value 0.
  EXPECT_EQ(progress, std::vector<int32_t>{0});
  const QByteArray content = doc->GetPage(0)->ContentData();
  // The cm operator carries the rotation that straightens the page, and "3 Tr" is the PDF text
  // mode that neither fills nor strokes, which makes the layer invisible yet searchable.
  EXPECT_TRUE(content.contains(" cm\n")) << content.left(200).toStdString();
  EXPECT_TRUE(content.contains("3 Tr"));
  const QByteArray ocred = doc->SaveToBytes();

  // The same page deskewed without a layer: every rendering must be the same.
  auto plain = Load();
  // Uses the angle estimated from the same raster, so both documents are turned alike and a
  // differing pixel can only come from the text layer.
  PdfDeskewPage(plain.get(), 0, skew);
  const QImage ours = PdfSkiaPageImage(*doc, 0, 100.0 / 72);
  const QImage oursPlain = PdfSkiaPageImage(*plain, 0, 100.0 / 72);
  EXPECT_TRUE(ours == oursPlain) << "our rendering shows the text layer";

  if (!FvTestHaveTool(QStringLiteral("pdftotext")) || !FvTestHaveTool(QStringLiteral("pdftoppm"))) return;
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + "/ocr.pdf", ocred));
  ASSERT_TRUE(FvTestWriteFile(dir + "/plain.pdf", plain->SaveToBytes()));
  const TFvToolResult text = FvTestRunTool("pdftotext", {dir + "/ocr.pdf", "-"});
  ASSERT_EQ(text.ExitCode, 0) << text.Stderr.toStdString();
  const QString found = QString::fromUtf8(text.Stdout);
  int words = 0, hits = 0;
  for (const QString& line : kLines)
    for (QString word : line.split(' ')) {
      // Removes one closing punctuation mark, so "Herren," is looked up as "Herren" and a misread
      // comma does not cost a hit.
      word.remove(QRegularExpression(QStringLiteral("[,.:]$")));
      ++words;
      if (found.contains(word)) ++hits;
    }
  // The nine lines have 44 words, of which 39 must be found. Each line is on the page three times,
  // and one good reading is enough.
  EXPECT_GE(hits, words * 9 / 10) << found.toStdString();
  for (const char* key : {"Rechnung", "Betrag", "Inbetriebnahme", "vierzehn"}) EXPECT_TRUE(found.contains(key)) << key;

  const TFvToolResult a = FvTestRunTool("pdftoppm", {"-r", "100", dir + "/ocr.pdf"});
  const TFvToolResult b = FvTestRunTool("pdftoppm", {"-r", "100", dir + "/plain.pdf"});
  ASSERT_EQ(a.ExitCode, 0);
  ASSERT_EQ(b.ExitCode, 0);
  EXPECT_TRUE(a.Stdout == b.Stdout) << "pdftoppm shows the text layer";
}

TEST_F(FvOcrScanTest, WordsAndBoxesAgreeWithTheCommandLine)
{
  if (!FvTestHaveTool(QStringLiteral("tesseract"))) return;
  auto doc = Load();
  int32_t w = 0, h = 0;
  const QByteArray raster = FvOcrRaster(*doc)(0, 300, w, h);
  // The engine is not told a resolution, matching the PNG saved without one. Otherwise the two
  // sides could scale the text differently and disagree.
  const TpdfOcrResult ours = FvOcrEngine()(raster, w, h, QStringLiteral("de"));
  EXPECT_EQ(ours.Width, w);
  EXPECT_EQ(ours.Height, h);
  const QString png = SavePng(RgbaImage(raster, w, h), QStringLiteral("scan.png"));
  const TFvToolResult cli = FvTestRunTool("tesseract", {png, "stdout", "-l", "deu", "tsv"});
  ASSERT_EQ(cli.ExitCode, 0) << cli.Stderr.toStdString();
  std::vector<TWordRow> rows = ParseTsv(cli.Stdout);
  // Rows without text are removed on both sides before the comparison, because the loop below
  // pairs words by index and one extra entry would shift the rest.
  std::erase_if(rows, [](const TWordRow& R) { return R.Text.isEmpty(); });
  std::vector<TpdfOcrWord> words = ours.Words;
  std::erase_if(words, [](const TpdfOcrWord& W) { return W.Text.trimmed().isEmpty(); });
  // Keeps two empty or nearly empty results from passing as agreement.
  ASSERT_GE(rows.size(), 40u);
  ASSERT_EQ(words.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(words[i].Text, rows[i].Text) << i;
    EXPECT_NEAR(words[i].Left, rows[i].Left, 1) << i;
    EXPECT_NEAR(words[i].Top, rows[i].Top, 1) << i;
    EXPECT_NEAR(words[i].Right, rows[i].Right, 1) << i;
    EXPECT_NEAR(words[i].Bottom, rows[i].Bottom, 1) << i;
  }
}

TEST_F(FvOcrScanTest, ATimedOutRecognitionIsCancelled)
{
  auto doc = Load();
  int32_t w = 0, h = 0;
  const QByteArray raster = FvOcrRaster(*doc)(0, 300, w, h);
  try {
    // One millisecond is far too little for a full page at 300 dpi, so the recognition has to be
    // broken off.
    FvOcrEngine(1)(raster, w, h, QStringLiteral("de"));
    ADD_FAILURE() << "no time-out";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Tesseract-OCR: Zeitüberschreitung."));
  }
}

TEST_F(FvOcrScanTest, LargeImagesAreRecognisedAtTheMaximumSize)
{
  auto doc = Load();
  int32_t w = 0, h = 0;
  const QByteArray raster = FvOcrRaster(*doc)(0, 300, w, h);
  const TpdfOcrResult r = FvOcrEngine(kFvOcrTimeoutMs, 2000)(raster, w, h, QStringLiteral("de"));
  EXPECT_EQ(r.Height, 2000);
  // The longer side is brought down to the limit and the other follows, rounded down: 2480 * 2000
  // / 3508 gives 1413. The word boxes are in pixels of this smaller image, so they must be read
  // against Width and Height of the result, not against the raster.
  EXPECT_EQ(r.Width, int32_t(double(w) * 2000 / h));
  ASSERT_FALSE(r.Words.empty());
  for (const TpdfOcrWord& word : r.Words) EXPECT_LE(word.Bottom, 2000);
}

TEST_F(FvOcrScanTest, UnknownTagsFallBackToTheUserLanguage)
{
  // A blank page: a result of the bitmap's size without words.
  const QLocale saved;
  // The default locale applies to the whole process. The previous one is held in saved and set
  // again at the end, so that later tests do not inherit German or Hawaiian.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // 200 by 300 pixels of four bytes, all 255: opaque white.
  const QByteArray white(200 * 300 * 4, char(255));
  const TpdfOcrResult blank = FvOcrEngine()(white, 200, 300, QStringLiteral("tlh"));
  EXPECT_EQ(blank.Width, 200);
  EXPECT_EQ(blank.Height, 300);
  EXPECT_TRUE(blank.Words.empty());

  // Now neither the requested tag nor the user's language has recognition data, so the fallback
  // ends in an error and not in an empty result.
  QLocale::setDefault(QLocale(QLocale::Hawaiian));
  try {
    FvOcrEngine()(white, 200, 300, QStringLiteral("tlh"));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Tesseract-OCR: keine Erkennungssprache installiert."));
  }
  QLocale::setDefault(saved);
}

}  // namespace
