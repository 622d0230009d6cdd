// Print boxes and printer marks: the boxes as pdfinfo -box reads them, the slug line through
// pdftotext, mark positions in a pdftoppm render and the colour bar on Ghostscript's plates.
#include "pdf/prepress/Folvane.PrintMarks.h"

#include "pdf/prepress/tests/Prepress.TestUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QRegularExpression>

#include <cmath>

namespace {

// Builds blank PDFs in memory, runs PdfSetPrintBoxes or PdfAddPrinterMarks on them and compares
// the outcome with coordinates computed from the trim rectangle. The first group reads the boxes
// straight from the page dictionary through Box(). The tests with external tools save the document
// into the test temp directory, run the tool on that file and parse its text or its raster, so
// they also cover serialisation. All lengths are PDF units with the origin at the lower left of
// the trim, which makes mark positions left of or below it negative.
constexpr double kA4W = 595.276, kA4H = 841.89;

QByteArray A4(const QByteArray& APageExtra = QByteArray(), int APages = 1)
{
  // Object 1 is the catalog, object 2 the page tree and page i is object i + 3, so two pages give
  // Kids [3 0 R 4 0 R ]. Slot 1 stays empty until the loop has collected the references.
  QByteArray kids;
  std::vector<QByteArray> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  for (int i = 0; i < APages; ++i) {
    kids += QByteArray::number(i + 3) + " 0 R ";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] " + APageExtra + " >>");
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(APages) + " >>";
  return FvPrepressPdf(bodies);
}

// The key is looked up on the page's own dictionary, so a test sees what was written there and not
// what a box accessor would derive.
TpdfRect Box(TpdfDocument& ADoc, int32_t APage, const char16_t* AKey)
{
  return TpdfRect::FromArray(PdfAs<TpdfArray>(ADoc.GetPage(APage)->Dict()->Get(QStringView(AKey))), TpdfRect{});
}

void ExpectRect(const TpdfRect& A, const TpdfRect& B)
{
  EXPECT_NEAR(A.Left, B.Left, 0.001);
  EXPECT_NEAR(A.Bottom, B.Bottom, 0.001);
  EXPECT_NEAR(A.Right, B.Right, 0.001);
  EXPECT_NEAR(A.Top, B.Top, 0.001);
}

QString Save(TpdfDocument& ADoc, const QString& AName)
{
  const QString path = FvTestTempDir() + QLatin1Char('/') + AName;
  ADoc.SaveToFile(path);
  return path;
}

// pdfinfo -box: the named box of page 1 as four numbers.
TpdfRect PdfinfoBox(const QString& AFile, const QString& ABox)
{
  const QString out = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), AFile}).Stdout);
  // The label is part of the pattern because pdfinfo prints one labelled line per box; the four
  // groups are left, bottom, right and top in that order.
  const QRegularExpression re(ABox + QStringLiteral(":\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)"));
  const QRegularExpressionMatch m = re.match(out);
  // A box that is not printed becomes the zero rectangle, which then fails the caller's comparison
  // with a real box.
  if (!m.hasMatch()) return TpdfRect{};
  return TpdfRect{m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4).toDouble()};
}

struct TBoxCase {
  const char* Name;
  QByteArray PageExtra;
  double BleedMm;
  TpdfRect Trim;
  TpdfRect Bleed;  // zero when the page must have no BleedBox
};

class PdfSetPrintBoxesTest : public testing::TestWithParam<TBoxCase> {};

TEST_P(PdfSetPrintBoxesTest, BoxesWritten)
{
  const TBoxCase& c = GetParam();
  auto doc = TpdfDocument::LoadFromBytes(A4(c.PageExtra));
  PdfSetPrintBoxes(*doc, c.BleedMm);
  ExpectRect(Box(*doc, 0, u"TrimBox"), c.Trim);
  // An all-zero expected Bleed means that the key must be missing, not that a zero box is written;
  // both sides are reduced to a bool and must agree.
  EXPECT_EQ(doc->GetPage(0)->Dict()->Get(u"BleedBox") != nullptr, c.Bleed != TpdfRect{});
  if (c.Bleed != TpdfRect{}) ExpectRect(Box(*doc, 0, u"BleedBox"), c.Bleed);
}

INSTANTIATE_TEST_SUITE_P(
    PrintMarks, PdfSetPrintBoxesTest,
    testing::Values(TBoxCase{"BleedClippedToMedia", "", 3, {0, 0, kA4W, kA4H}, {0, 0, kA4W, kA4H}},
                    TBoxCase{"ZeroRemovesBleed", "/BleedBox [0 0 10 10]", 0, {0, 0, kA4W, kA4H}, {}},
                    TBoxCase{"CropBoxIsTrim", "/CropBox [100 100 300 400]", 3, {100, 100, 300, 400},
                             {100 - 3 * kPdfUnitsPerMm, 100 - 3 * kPdfUnitsPerMm, 300 + 3 * kPdfUnitsPerMm,
                              400 + 3 * kPdfUnitsPerMm}},
                    TBoxCase{"TrimBoxKept", "/TrimBox [20 30 500 800]", 10, {20, 30, 500, 800},
                             {0, 1.653543, 528.346457, 828.346457}}),
    [](const testing::TestParamInfo<TBoxCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(PdfSetPrintBoxes, PageOutsideRangeRaises)
{
  auto doc = TpdfDocument::LoadFromBytes(A4());
  // Page numbers count from 0, so 1 is the first index beyond this one-page document.
  EXPECT_THROW(PdfSetPrintBoxes(*doc, 3, {1}), EpdfError);
}

TEST(PdfAddPrinterMarks, DefaultsOnA4PdfinfoAndQpdf)
{
  FV_REQUIRE_TOOL("pdfinfo");
  FV_REQUIRE_TOOL("qpdf");
  auto doc = TpdfDocument::LoadFromBytes(A4());
  PdfAddPrinterMarks(*doc, TpdfPrinterMarks::Default());
  // 21 mm in units: 21 * 72 / 25.4 = 59.5276. The default marks widen the media by this much on
  // each side.
  const double m = 59.5275590551;
  const TpdfRect media{-m, -m, kA4W + m, kA4H + m};
  ExpectRect(Box(*doc, 0, u"MediaBox"), media);
  ExpectRect(Box(*doc, 0, u"CropBox"), media);
  // The full 3 mm survive here, unlike in BleedClippedToMedia, because the MediaBox has grown past
  // them.
  ExpectRect(Box(*doc, 0, u"BleedBox"), TpdfRect{0, 0, kA4W, kA4H}.Inflate(3 * kPdfUnitsPerMm));
  const QString file = Save(*doc, QStringLiteral("marks-a4.pdf"));
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
  // qpdf exits with 0 only when it has neither errors nor warnings, so a file that merely needed
  // repair fails too.
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();
  // Wider than the tolerance of ExpectRect because pdfinfo prints two decimals: -8.504 comes back
  // as -8.50, off by 0.004.
  auto near = [](const TpdfRect& A, const TpdfRect& B) {
    return std::abs(A.Left - B.Left) < 0.01 && std::abs(A.Bottom - B.Bottom) < 0.01 &&
           std::abs(A.Right - B.Right) < 0.01 && std::abs(A.Top - B.Top) < 0.01;
  };
  EXPECT_TRUE(near(PdfinfoBox(file, QStringLiteral("MediaBox")), media));
  EXPECT_TRUE(near(PdfinfoBox(file, QStringLiteral("TrimBox")), TpdfRect{0, 0, kA4W, kA4H}));
  EXPECT_TRUE(near(PdfinfoBox(file, QStringLiteral("BleedBox")), TpdfRect{-8.504, -8.504, 603.780, 850.394}));
}

TEST(PdfAddPrinterMarks, NoBleedNoBleedBoxAndMediaOnlyGrows)
{
  auto doc = TpdfDocument::LoadFromBytes(A4("/TrimBox [100 100 200 200]"));
  TpdfPrinterMarks marks;
  // Bleed marks are requested although the bleed is zero; the request alone must not bring a
  // BleedBox into being.
  marks.BleedMm = 0;
  marks.BleedMarks = true;
  PdfAddPrinterMarks(*doc, marks);
  EXPECT_EQ(doc->GetPage(0)->Dict()->Get(u"BleedBox"), nullptr);
  // The margin around the small trim stays inside the A4 media, which is kept.
  ExpectRect(Box(*doc, 0, u"MediaBox"), TpdfRect{0, 0, kA4W, kA4H});
  ExpectRect(Box(*doc, 0, u"TrimBox"), TpdfRect{100, 100, 200, 200});
}

TEST(PdfAddPrinterMarks, SlugLineThroughPdftotext)
{
  FV_REQUIRE_TOOL("pdftotext");
  // The second pass has no job text and shows that the line then starts with the page number,
  // without a leading blank.
  for (const QString& info : {QStringLiteral("Auftrag 4711"), QString()}) {
    // Two pages, so that the number read back from page 2 proves that it follows the page and is
    // not a constant 1.
    auto doc = TpdfDocument::LoadFromBytes(A4(QByteArray(), 2));
    TpdfPrinterMarks marks;
    marks.Info = info;
    // The empty page list means all pages, and the fixed time makes the printed date reproducible.
    PdfAddPrinterMarks(*doc, marks, {}, QDateTime(QDate(2026, 3, 4), QTime(5, 6)));
    const QString file = Save(*doc, QStringLiteral("marks-slug.pdf"));
    // Only page 2 is extracted, in content order, to standard output. The page itself is blank, so
    // the slug line is the only text there; simplified() also removes the line end and form feed
    // that pdftotext adds.
    const QString text = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"),
                                                         {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                                          QStringLiteral("2"), QStringLiteral("-raw"), file, QStringLiteral("-")})
                                               .Stdout)
                             .simplified();
    const QString expected = (info.isEmpty() ? QString() : info + QLatin1Char(' ')) + QStringLiteral("2 2026-03-04 05:06");
    EXPECT_EQ(text, expected);
  }
}

// A render at 4 pixels per unit: crop and registration marks are dark where computed, the
// space between trim corner and crop mark (raised to the bleed) stays white.
TEST(PdfAddPrinterMarks, MarksWherePdftoppmRendersThem)
{
  FV_REQUIRE_TOOL("pdftoppm");
  auto doc = TpdfDocument::LoadFromBytes(A4());
  TpdfPrinterMarks marks;
  marks.BleedMm = 5;
  marks.OffsetMm = 1;  // raised to the bleed
  // Colour bar and slug line are off so that no ink but the crop and registration marks can reach
  // the probed points.
  marks.ColorBars = false;
  marks.PageInfo = false;
  PdfAddPrinterMarks(*doc, marks);
  const TpdfRect media = Box(*doc, 0, u"MediaBox");
  const QString file = Save(*doc, QStringLiteral("marks-render.pdf"));
  const QString prefix = FvTestTempDir() + QStringLiteral("/marks-render");
  // 288 dpi over 72 units per inch gives the 4 pixels per unit that dark() relies on. Without
  // antialiasing thin lines stay fully black, and -singlefile keeps a page number out of the file
  // name.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("288"), QStringLiteral("-gray"),
                                                     QStringLiteral("-aa"), QStringLiteral("no"), QStringLiteral("-aaVector"),
                                                     QStringLiteral("no"), QStringLiteral("-singlefile"), QStringLiteral("-png"),
                                                     file, prefix})
                .ExitCode,
            0);
  const QImage img(prefix + QStringLiteral(".png"));
  ASSERT_FALSE(img.isNull());
  // Takes page coordinates. The image starts at the top left of the MediaBox, so x is measured
  // from media.Left and y downwards from media.Top.
  auto dark = [&](double X, double Y) {
    const int px = int(std::floor((X - media.Left) * 4)), py = int(std::floor((media.Top - Y) * 4));
    // A hairline may land one pixel row off through rounding, so the rows above and below count as
    // well.
    for (int dy = -1; dy <= 1; ++dy)
      if (qGray(img.pixel(px, py + dy)) < 128) return true;
    return false;
  };
  // The offset is the 5 mm bleed, 14.17 units, and r is the 2.5 mm radius by which the
  // registration mark is measured, 7.09 units.
  const double offset = 5 * kPdfUnitsPerMm, r = 2.5 * kPdfUnitsPerMm;
  EXPECT_TRUE(dark(-offset - 5 * kPdfUnitsPerMm, 0));         // lower left, horizontal crop mark
  EXPECT_TRUE(dark(kA4W + offset + 5 * kPdfUnitsPerMm, kA4H));  // upper right
  // The point lies at x = -11.17, between the trim corner and the mark's start at -14.17. With the
  // requested 1 mm offset the mark would already begin at -2.83 and cover it.
  EXPECT_FALSE(dark(-offset + 3, 0));                          // inside the raised offset
  EXPECT_TRUE(dark(kA4W / 2, kA4H + offset + 1.6 * r));        // centre of the top registration mark
  // Shifted by 0.53 r both ways, the point is about 0.75 r from the centre and on the diagonal, so
  // it misses the cross hairs too.
  EXPECT_FALSE(dark(kA4W / 2 + 0.53 * r, kA4H + offset + 1.6 * r + 0.53 * r));  // between its rings
}

// Ghostscript's tiffsep plates: each patch of the colour bar inks exactly its colourants.
TEST(PdfAddPrinterMarks, ColorBarOnTiffsepPlates)
{
  FV_REQUIRE_TOOL("gs");
  // A small page keeps the plates small, and its 190 units of width leave room for the ten probed
  // slots of 10 units each.
  auto doc = TpdfDocument::LoadFromBytes(FvPrepressPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 190 100] >>"}));
  TpdfPrinterMarks marks;
  marks.PageInfo = false;
  // With the other marks off, ink on the probed row can come only from the colour bar.
  marks.CropMarks = false;
  marks.RegistrationMarks = false;
  PdfAddPrinterMarks(*doc, marks);
  const TpdfRect media = Box(*doc, 0, u"MediaBox");
  const QString file = Save(*doc, QStringLiteral("marks-bars.pdf"));
  const QString dir = FvTestTempDir() + QStringLiteral("/marks-sep");
  QDir().mkpath(dir);
  // Besides sep.tif the device writes one gray file per ink, named like sep(Cyan).tif. At 72 dpi
  // one pixel is one unit, so page coordinates need no scaling below.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("gs"), {"-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=tiffsep",
                                                               "-r72", "-sCompression=none", "-o", dir + QStringLiteral("/sep.tif"), file});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  // Middle of the bar: 3 mm bleed plus 11 mm above the trim's top edge at 100, plus half a patch,
  // about 144.7.
  const double patch = 10, y = 100 + 3 * kPdfUnitsPerMm + 11 * kPdfUnitsPerMm + patch / 2;
  // Expected inks per slot: C M Y K, CM, CY, MY, CMY, gap, then the tints (only black).
  const char* kInks[] = {"C", "M", "Y", "K", "CM", "CY", "MY", "CMY", "", "K"};
  const char* kPlates[] = {"Cyan", "Magenta", "Yellow", "Black"};
  for (int p = 0; p < 4; ++p) {
    int w = 0, h = 0;
    const QByteArray sep = FvReadGrayTiff(FvTestReadFile(dir + QStringLiteral("/sep(%1).tif").arg(kPlates[p])), w, h);
    ASSERT_FALSE(sep.isEmpty()) << kPlates[p];
    const int py = int(media.Top - y);
    // Ink is judged against a pixel known to be bare instead of a fixed white value, so the test
    // does not depend on how a plate encodes no ink.
    const uchar blank = uchar(sep[py * w + 1]);  // left of the bar: no ink
    for (int slot = 0; slot < 10; ++slot) {
      // Slots start at the trim's left edge, x = 0; slot 3 is probed at 35 units, the middle of
      // its patch.
      const int px = int(-media.Left + slot * patch + patch / 2);
      const bool inked = uchar(sep[py * w + px]) != blank;
      // Plate p belongs to letter p of CMYK: for Magenta, slots 1, 4, 6 and 7 must be inked and
      // the others blank. The empty string of the gap contains no letter, so slot 8 must be blank
      // on all four plates.
      EXPECT_EQ(inked, QByteArray(kInks[slot]).contains("CMYK"[p])) << kPlates[p] << " slot " << slot;
    }
  }
}

}  // namespace
