// Pages written through the canvas, judged by outside tools: qpdf checks the file, pdffonts
// the embedded fonts, pdftotext the text, and poppler's and MuPDF's renderings must agree.
#include "pdf/write/Folvane.Writer.h"

#include "pdf/core/Folvane.Document.h"
#include "platform/fonts/FvFonts.SystemFonts.h"
#include "pdf/write/tests/Write.TestUtil.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString kLatin = QStringLiteral(
    "Sehr geehrte Damen und Herren, anbei erhalten Sie die Rechnung für die im Oktober gelieferten Waren. "
    "Bitte überweisen Sie den Betrag innerhalb von vierzehn Tagen auf das unten genannte Konto.");
const QString kGreek = QStringLiteral("Η γρήγορη καφέ αλεπού πηδά πάνω από τον τεμπέλη σκύλο και τρέχει στο δάσος.");
const QString kCyrillic = QStringLiteral("Съешь же ещё этих мягких французских булок да выпей чаю, пожалуйста.");
const QString kCjk = QStringLiteral("你好世界，这是一个测试文件。日本語のテキストも表示します。");

struct TPpm {
  int Width = 0;
  int Height = 0;
  QByteArray Rgb;
};

// Reads a binary PPM whose header has no comment lines. Data without the P6 header gives an empty
// picture, which Psnr scores 0, so a missing rendering cannot pass.
TPpm ReadPpm(const QByteArray& AData)
{
  TPpm p;
  // "P6\n<w> <h>\n255\n" and the samples.
  const QList<QByteArray> head = AData.left(64).split('\n');
  if (head.size() < 4 || head[0] != "P6") return p;
  const QList<QByteArray> size = head[1].split(' ');
  p.Width = size.value(0).toInt();
  p.Height = size.value(1).toInt();
  // The three header lines and their newlines: 2 + 7 + 3 + 3 = 15 bytes for a picture of 595 x
  // 842.
  const qsizetype start = head[0].size() + head[1].size() + head[2].size() + 3;
  p.Rgb = AData.mid(start);
  return p;
}

// Peak signal-to-noise ratio in decibels over all colour bytes. Unequal byte counts give 0, and
// equal pictures give 99 instead of a division by zero. The limit of 24 dB used below allows a
// mean squared error of about 259, or some 16 of 255 steps.
double Psnr(const TPpm& A, const TPpm& B)
{
  if (A.Rgb.size() != B.Rgb.size() || A.Rgb.isEmpty()) return 0;
  double sum = 0;
  for (qsizetype i = 0; i < A.Rgb.size(); ++i) {
    const double d = double(uint8_t(A.Rgb[i])) - double(uint8_t(B.Rgb[i]));
    sum += d * d;
  }
  const double mse = sum / double(A.Rgb.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Dark pixels inside a rectangle of the rendering (y from the top).
int DarkPixels(const TPpm& P, int X0, int Y0, int X1, int Y1)
{
  // The loops clip the rectangle to the picture. Only the red byte is looked at, which is enough
  // for the CJK text: its fill of 0, 0, 0.5 has no red, while white paper has 255.
  int n = 0;
  for (int y = std::max(Y0, 0); y < std::min(Y1, P.Height); ++y)
    for (int x = std::max(X0, 0); x < std::min(X1, P.Width); ++x)
      if (uint8_t(P.Rgb[qsizetype((y * P.Width + x) * 3)]) < 128) ++n;
  return n;
}

QByteArray Png(const TTestPng& P, const std::function<int(int, int, int)>& ASample) { return TestEncodePng(P, ASample); }

class PdfWriterOracleTest : public testing::Test {
protected:
  // Writes the two-page file once; the tests only read it, so their order does not matter. One
  // fonts object serves both canvases, and it is finished after the last canvas and before saving.
  static void SetUpTestSuite()
  {
    FileName = FvTestTempDir() + QStringLiteral("/written.pdf");
    TpdfWriterFonts fonts;
    TpdfDocument doc;
    TpdfWriterFont* sans = fonts.System(QStringLiteral("DejaVu Sans"));
    TpdfWriterFont* serif = fonts.System(QStringLiteral("Times New Roman"));
    TFvFontFace cjkFace;
    // Without this face the CJK text is left out, and the tests lower what they expect through
    // HaveCjk.
    HaveCjk = FvSystemFonts().Find(QStringLiteral("Noto Sans CJK SC"), false, false, cjkFace);

    // Page 1: text in four scripts, wrapped and justified.
    TpdfPage* page = doc.InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    TpdfCanvas text(&fonts, page);
    text.SetFont(serif, 12);
    double y = 800;
    // y is the top of the next box, counted up from the page's bottom edge. Each TextBox returns
    // the height it used, so y moves down by that and a gap of 10 points.
    y -= text.TextBox(TpdfRect::Create(50, 0, 545, y), kLatin, taJustify, 1.3) + 10;
    text.SetFont(sans, 12);
    y -= text.TextBox(TpdfRect::Create(50, 0, 300, y), kGreek, taJustify, 1.3) + 10;
    y -= text.TextBox(TpdfRect::Create(50, 0, 300, y), kCyrillic, taLeft, 1.3) + 10;
    text.SetFillColor(0, 0, 0.5);
    // Turns the height above the bottom edge into a row from the top. The pages are rendered at 72
    // dpi, one pixel per point, so y = 600 would be row 242.
    CjkTop = 842 - y;
    if (HaveCjk) {
      text.SetFont(fonts.FromFile(cjkFace.FileName, cjkFace.Index), 14);
      y -= text.TextBox(TpdfRect::Create(50, 0, 250, y), kCjk, taLeft, 1.4) + 10;
    }
    CjkBottom = 842 - y;
    // Characters missing from the serif font come from the fallback families.
    text.SetFont(serif, 12);
    text.Text(50, y - 20, QStringLiteral("Fallback: ") + QStringLiteral("\u21E8 \u2200x") + (HaveCjk ? QStringLiteral(" 中文") : QString()));
    text.SetHorizontalScaling(80);
    text.TextBox(TpdfRect::Create(330, 300, 545, 700), kLatin, taRight, 1.2);
    text.Finish();

    // Page 2: shapes, dashes, opacity and images.
    TpdfPage* page2 = doc.InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    TpdfCanvas draw(&fonts, page2);
    draw.SetFillColor(0.9, 0.2, 0.1);
    draw.SetStrokeColor(0, 0, 0);
    draw.SetLineWidth(3);
    draw.Rectangle(TpdfRect::Create(50, 650, 250, 780), true, true);
    // Black ink only: poppler and MuPDF convert other CMYK mixtures differently without ICC.
    draw.SetFillCMYK(0, 0, 0, 0.4);
    draw.Ellipse(TpdfRect::Create(300, 650, 545, 780), true, false);
    // Dashes, colours and opacity are set between SaveState and RestoreState so that they end
    // there; without the second pair the images below would be drawn half transparent.
    draw.SaveState();
    draw.SetDash({12, 6});
    draw.SetStrokeColor(0, 0.5, 0);
    draw.Line(50, 620, 545, 620);
    draw.SetDash({2, 4});
    draw.Rectangle(TpdfRect::Create(50, 560, 545, 600), false, true);
    draw.RestoreState();
    draw.SaveState();
    draw.SetOpacity(0.5);
    draw.SetFillColor(0, 0, 1);
    draw.Rectangle(TpdfRect::Create(150, 600, 400, 720), true, false);
    draw.RestoreState();

    // The sample values stay inside their depth: 63 * 4 = 252 is the largest here, and 63 * 1000 =
    // 63000 stays below 65535 in the 16-bit image that follows.
    const QByteArray rgba = Png({64, 48, 6, 8, false, {}, {}}, [](int X, int Y, int C) {
      return C == 0 ? X * 4 : C == 1 ? Y * 5 : C == 2 ? 128 : (X + Y) * 2;
    });
    const QByteArray deep = Png({64, 48, 2, 16, false, {}, {}}, [](int X, int Y, int C) { return C == 0 ? X * 1000 : C == 1 ? Y * 1300 : 30000; });
    // A chequerboard of 8 x 8 blocks, sent through Adam7: samples restored to the wrong place
    // would break up its edges.
    const QByteArray laced = Png({64, 48, 0, 8, true, {}, {}}, [](int X, int Y, int) { return ((X / 8 + Y / 8) % 2) * 255; });
    draw.Image(PdfLoadImage(rgba), TpdfRect::Create(50, 380, 250, 530));
    draw.Image(PdfLoadImage(deep), TpdfRect::Create(300, 380, 500, 530));
    // 192 x 144 points for 64 x 48 samples make three pixels per sample at 72 dpi.
    draw.Image(PdfLoadImage(laced), TpdfRect::Create(50, 200, 242, 344));  // whole pixels per sample
    const QByteArray jpeg = FvTestReadFile(FvTestCorpusDir() + "/libjpeg-turbo-testimages/testimages/testorig.jpg");
    // If no JPEG bytes are read, the page is written without that picture; no test asks for it by
    // itself.
    if (!jpeg.isEmpty()) draw.Image(PdfLoadImage(jpeg), TpdfRect::Create(300, 200, 527, 349));
    draw.SetFont(sans, 10);
    draw.Text(50, 150, QStringLiteral("Bilder: RGBA, 16 Bit, Adam7, JPEG"));
    // An invisible text layer, as OCR writes it, over the JPEG; the arrow comes from a fallback.
    draw.SetFont(serif, 10);
    draw.TextInBox({300, 100}, {500, 100}, {300, 120}, QStringLiteral("Unsichtbare Rose \u21E8"), true);
    draw.Finish();

    fonts.Finish();
    doc.SaveToFile(FileName);
  }

  static QString FileName;
  static bool HaveCjk;
  // Pixel rows of the CJK block on page 1 at 72 dpi, counted from the top. They are set while the
  // file is written and bound the search for dark pixels in the rendering test.
  static double CjkTop, CjkBottom;
};
QString PdfWriterOracleTest::FileName;
bool PdfWriterOracleTest::HaveCjk = false;
double PdfWriterOracleTest::CjkTop = 0, PdfWriterOracleTest::CjkBottom = 0;

TEST_F(PdfWriterOracleTest, QpdfFindsNoFault)
{
  FV_REQUIRE_TOOL("qpdf");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), FileName});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData() << r.Stderr.constData();
  EXPECT_TRUE(r.Stdout.contains("No syntax or stream encoding errors found")) << r.Stdout.constData();
}

TEST_F(PdfWriterOracleTest, FontsAreEmbeddedIdentityHSubsets)
{
  FV_REQUIRE_TOOL("pdffonts");
  // Strict runs treat a missing CJK face as a failure; other runs go on with the smaller font
  // count below.
  if (FvTestStrict()) {
    EXPECT_TRUE(HaveCjk) << "fonts-noto-cjk missing";
  }
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdffonts"), {FileName});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  const QList<QByteArray> lines = r.Stdout.split('\n');
  int rows = 0;
  bool cff = false;
  // pdffonts prints a heading and a rule before the first font.
  for (const QByteArray& line : lines.mid(2)) {
    if (line.trimmed().isEmpty()) continue;
    ++rows;
    // A subset's name starts with six capitals and a plus sign, as in ABCDEF+DejaVuSans.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")).match(QString::fromLatin1(line)).hasMatch()) << line.constData();
    EXPECT_TRUE(line.contains("Identity-H")) << line.constData();
    // The three yes columns are embedded, subset and Unicode map; the object number and generation
    // 0 follow.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("yes +yes +yes +\\d+ +0 *$")).match(QString::fromLatin1(line)).hasMatch())
        << line.constData();
    // Only the CJK face is expected to be embedded as a CFF font, so the flag has to end up equal
    // to HaveCjk.
    cff = cff || line.contains("CID Type 0C");
  }
  // Serif, sans, the fallback for arrows and maths, and the CJK face.
  EXPECT_GE(rows, HaveCjk ? 4 : 3) << r.Stdout.constData();
  EXPECT_EQ(cff, HaveCjk) << r.Stdout.constData();
  EXPECT_TRUE(r.Stderr.isEmpty()) << r.Stderr.constData();
}

TEST_F(PdfWriterOracleTest, PdftotextReturnsTheText)
{
  FV_REQUIRE_TOOL("pdftotext");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), {FileName, QStringLiteral("-")});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  // Lines are joined and hyphen-free, so words can be looked up after folding the blanks.
  const QString text = QString::fromUtf8(r.Stdout).simplified();
  auto words = [](const QString& A) { return A.split(QLatin1Char(' '), Qt::SkipEmptyParts); };
  for (const QString& para : {kLatin, kGreek, kCyrillic})
    for (const QString& w : words(para)) EXPECT_TRUE(text.contains(w)) << qPrintable(w);
  EXPECT_TRUE(text.contains(QStringLiteral("\u21E8"))) << qPrintable(text);
  // The fallback symbol and the x after it have to come out side by side, with no blank where the
  // font changes.
  EXPECT_TRUE(text.contains(QStringLiteral("\u2200x"))) << qPrintable(text);
  if (HaveCjk) {
    // The box is 200 points wide and wraps the CJK text, so folded line ends show up as blanks
    // inside it. kCjk holds none, so they are removed before the comparison.
    QString joined = text;
    joined.remove(QLatin1Char(' '));
    EXPECT_TRUE(joined.contains(kCjk)) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("中文")));
  }
  EXPECT_TRUE(text.contains(QStringLiteral("Bilder: RGBA, 16 Bit, Adam7, JPEG")));
  EXPECT_TRUE(text.contains(QStringLiteral("Unsichtbare Rose \u21E8"))) << qPrintable(text);
}

TEST_F(PdfWriterOracleTest, PopplerAndMupdfRenderTheSamePages)
{
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("mutool");
  const QString dir = FvTestTempDir();
  for (int page = 1; page <= 2; ++page) {
    const QString n = QString::number(page);
    // The option -singlefile drops the page number from the name, so both passes write
    // poppler.ppm; each picture is read before the next page replaces it.
    const TFvToolResult p = FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), n,
                                                                       QStringLiteral("-l"), n, QStringLiteral("-singlefile"), FileName,
                                                                       dir + QStringLiteral("/poppler")});
    ASSERT_EQ(p.ExitCode, 0) << p.Stderr.constData();
    EXPECT_TRUE(p.Stderr.isEmpty()) << p.Stderr.constData();
    const TFvToolResult m = FvTestRunTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                                                     QStringLiteral("72"), QStringLiteral("-o"), dir + QStringLiteral("/mupdf.ppm"),
                                                                     FileName, n});
    ASSERT_EQ(m.ExitCode, 0) << m.Stderr.constData();
    // A MuPDF built without colour management says so on every run.
    const QString mupdfErrors = QString::fromUtf8(m.Stderr).remove(QStringLiteral("warning: ICC support is not available")).trimmed();
    EXPECT_TRUE(mupdfErrors.isEmpty()) << qPrintable(mupdfErrors);
    const TPpm a = ReadPpm(FvTestReadFile(dir + QStringLiteral("/poppler.ppm")));
    const TPpm b = ReadPpm(FvTestReadFile(dir + QStringLiteral("/mupdf.ppm")));
    ASSERT_EQ(a.Width, 595);
    ASSERT_EQ(b.Height, 842);
    // Pictures with different byte counts score 0 here and fail the limit below.
    const double psnr = Psnr(a, b);
    std::printf("page %d: PSNR poppler/MuPDF %.1f dB\n", page, psnr);
    // Edges differ: poppler smooths enlarged image samples and both anti-alias glyphs their own
    // way, which costs a few dB; a missing run of text or a wrong image costs far more.
    EXPECT_GE(psnr, 24) << "page " << page;
    if (page == 1 && HaveCjk) {
      // The CJK lines are drawn by both, not left blank.
      EXPECT_GT(DarkPixels(a, 50, int(CjkTop), 250, int(CjkBottom)), 200);
      EXPECT_GT(DarkPixels(b, 50, int(CjkTop), 250, int(CjkBottom)), 200);
    }
  }
}

}  // namespace
