// Transparency detection and whole-page rasterizing: detection rules, the nesting bound, forms
// fanned out, the page dictionary restored, and a rasterized page against pdftoppm and pdfimages.
#include "pdf/prepress/Folvane.Rasterize.h"

#include "pdf/prepress/tests/Prepress.TestUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace {

// Builds one-page PDFs whose object 4 is the content stream and whose extra bodies are numbered
// from 5, then asks the transparency checks about them or rasterizes them. The detection tests
// vary a graphics state, a chain of forms or an image and expect a plain yes or no. The
// rasterizing tests replace the plate renderer with SizedRaster, which returns constant plates of
// a chosen size, so failure and byte order can be checked without drawing. The last test uses the
// Skia renderer and compares poppler's rendering of the page before and after by PSNR.
QByteArray Page(const QByteArray& AResources, const QByteArray& AContent, const std::vector<QByteArray>& AExtra = {},
                const QByteArray& APageExtra = "/MediaBox [0 0 200 100]")
{
  std::vector<QByteArray> b = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R " + APageExtra + " /Resources " + AResources + " /Contents 4 0 R >>",
                               FvPrepressStream("", AContent)};
  b.insert(b.end(), AExtra.begin(), AExtra.end());
  return FvPrepressPdf(b);
}

struct TStateCase {
  const char* Name;
  QByteArray State;
  bool Transparent;
};

class PdfTransparencyTest : public testing::TestWithParam<TStateCase> {};

TEST_P(PdfTransparencyTest, PageAndContentAgree)
{
  // The state is not only declared but selected with gs before a fill, so that it counts as used.
  auto doc = TpdfDocument::LoadFromBytes(Page("<< /ExtGState << /S " + GetParam().State + " >> >>", "/S gs 0 0 10 10 re f"));
  EXPECT_EQ(PdfPageHasTransparency(*doc, 0), GetParam().Transparent);
  TpdfPage* page = doc->GetPage(0);
  // The content-level check gets the same content and resources as the page-level one and must
  // give the same answer.
  EXPECT_EQ(PdfContentHasTransparency(*doc, page->ContentData(), page->Resources(), 1), GetParam().Transparent);
}

// A blend mode array counts by its first entry here, so /Normal ahead of /Multiply is opaque. An
// opacity of 1 and a soft mask of /None are spelled out but change nothing, so they must not be
// reported.
INSTANTIATE_TEST_SUITE_P(Rasterize, PdfTransparencyTest,
                         testing::Values(TStateCase{"FillOpacity", "<< /ca 0.5 >>", true},
                                         TStateCase{"Multiply", "<< /BM /Multiply >>", true},
                                         TStateCase{"NormalFirstInArray", "<< /BM [/Normal /Multiply] >>", false},
                                         TStateCase{"SoftMaskNone", "<< /SMask /None >>", false},
                                         TStateCase{"SoftMask", "<< /SMask << /S /Luminosity >> >>", true},
                                         TStateCase{"Opaque", "<< /CA 1 /LW 2 >>", false}),
                         [](const auto& I) { return std::string(I.param.Name); });

// Forms 1..9 each draw the next; form ALevel sets the transparent state.
QByteArray Chain(int ALevel)
{
  std::vector<QByteArray> forms;
  // Form i is object 4 + i, hence its successor is object 5 + i; form 9 has none and ends the
  // chain.
  for (int i = 1; i <= 9; ++i) {
    const QByteArray next = i < 9 ? "/XObject << /F " + QByteArray::number(5 + i) + " 0 R >> " : QByteArray();
    // All nine forms declare the state /T but only form ALevel selects it. A check that looked at
    // resources without reading the content would report both chains in the nesting test.
    forms.push_back(FvPrepressStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << " + next +
                                         "/ExtGState << /T << /ca 0.5 >> >> >>",
                                     QByteArray(i == ALevel ? "/T gs " : "") + (i < 9 ? "/F Do" : "")));
  }
  return Page("<< /XObject << /F 5 0 R >> >>", "/F Do", forms);
}

TEST(PdfContentHasTransparency, FormsNestedDeeperThanEightAreNotInspected)
{
  // Starting at depth 1 with form 1, form 8 is read at depth 8 and its state is found. Form 9
  // would be depth 9, beyond the bound, so its transparency goes unreported.
  for (const auto& [level, found] : {std::pair{8, true}, std::pair{9, false}}) {
    auto doc = TpdfDocument::LoadFromBytes(Chain(level));
    // The first form's content is inspected at depth 1.
    TpdfStream* first = PdfResolveStream(*doc, doc->GetObject(5));
    EXPECT_EQ(PdfContentHasTransparency(*doc, doc->StreamData(first), PdfDictDict(*doc, first->Dict(), u"Resources"), 1),
              found)
        << level;
  }
}

TEST(PdfContentHasTransparency, EachFormIsInspectedOncePerCall)
{
  // Four levels each drawing the next 3000 times: 8.1e13 uses without the memory.
  std::vector<QByteArray> forms;
  // Objects 5 to 8 each draw the next object 3000 times, and object 8 draws the leaf, object 9.
  for (int i = 0; i < 4; ++i)
    forms.push_back(FvPrepressStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F " +
                                         QByteArray::number(6 + i) + " 0 R >> >>",
                                     QByteArray("/F Do\n").repeated(3000)));
  // The leaf is opaque on purpose: a hit would let the search stop early, whereas a negative
  // answer requires the whole tree to be covered.
  forms.push_back(FvPrepressStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 10 10 re f"));
  auto doc = TpdfDocument::LoadFromBytes(Page("<< /XObject << /F 5 0 R >> >>", "/F Do", forms));
  TpdfPage* page = doc->GetPage(0);
  EXPECT_FALSE(PdfContentHasTransparency(*doc, page->ContentData(), page->Resources(), 1));
}

TEST(PdfContentHasTransparency, ImagesWithSoftMasksAndGroups)
{
  // The page content stays empty because each check below passes its own content string and takes
  // only the resources from the page.
  auto doc = TpdfDocument::LoadFromBytes(
      Page("<< /XObject << /I 5 0 R /G 6 0 R /J 7 0 R >> >>", "",
           {FvPrepressStream("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMask 7 0 R", "a"),
            FvPrepressStream("/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>", ""),
            FvPrepressStream("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "a")}));
  TpdfDict* res = doc->GetPage(0)->Resources();
  EXPECT_TRUE(PdfContentHasTransparency(*doc, "/I Do", res, 1));
  EXPECT_TRUE(PdfContentHasTransparency(*doc, "/G Do", res, 1));
  // Object 7 is /I's soft mask, yet drawn on its own it is an ordinary opaque image. Names missing
  // from the resources are passed over, neither raising nor counting as transparent.
  EXPECT_FALSE(PdfContentHasTransparency(*doc, "/J Do /Missing Do /Missing gs", res, 1));
}

// Stands in for a plate renderer: it ignores page and resolution and reports 10 x 10 for each ink,
// except that the height of Magenta can be made to differ. The height is captured by value because
// the returned callable outlives this call.
TpdfPlateRaster SizedRaster(int AMagentaHeight)
{
  return [=](int, double, const QString& AInk, bool ASpots, int& W, int& H) {
    EXPECT_TRUE(ASpots);
    W = 10;
    H = AInk == u"Magenta" ? AMagentaHeight : 10;
    // The buffer always matches the size reported with it, so a mismatch can arise only between
    // plates, not within one.
    return QByteArray(qsizetype(W) * H, char(AInk == u"Black" ? 200 : 10));
  };
}

TEST(PdfRasterPlates, PlatesOfAnotherSizeFailAndTheDictionaryStays)
{
  // CropBox and Rotate are set so that a change to either during rasterizing would show in the
  // byte comparison.
  auto doc = TpdfDocument::LoadFromBytes(Page("<< >>", "", {}, "/MediaBox [0 0 200 100] /CropBox [10 10 50 50] /Rotate 90"));
  const QByteArray before = doc->GetPage(0)->Dict()->ToPdfBytes();
  int32_t w = 0;
  int32_t h = 0;
  // Caught by hand because the message is checked too. FAIL() returns from the test and is no
  // exception, so the handler does not swallow it.
  try {
    // Magenta arrives as 10 x 11 while the other plates are 10 x 10, and these cannot be
    // interleaved into one image.
    PdfRasterPlates(*doc, 0, 72, SizedRaster(11), w, h);
    FAIL() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Rastern fehlgeschlagen."));
  }
  // The dictionary must be unchanged on the error path as well as after the successful call below.
  EXPECT_EQ(doc->GetPage(0)->Dict()->ToPdfBytes(), before);
  const QByteArray cmyk = PdfRasterPlates(*doc, 0, 72, SizedRaster(10), w, h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(cmyk.size(), 400);
  // The plates are interleaved per pixel as C, M, Y, K: 10, 10, 10 and 200 are 0A 0A 0A C8, and 10
  // * 10 pixels of 4 bytes make the 400 above.
  EXPECT_EQ(cmyk.left(4), QByteArray("\x0A\x0A\x0A\xC8", 4));
  EXPECT_EQ(doc->GetPage(0)->Dict()->ToPdfBytes(), before);
}

TEST(PdfRasterizePage, ContentIsOneImageAndBoxesStay)
{
  auto doc = TpdfDocument::LoadFromBytes(
      Page("<< >>", "0 0 0 1 k 0 0 10 10 re f", {}, "/MediaBox [0 0 595.276 841.89] /CropBox [0 0 500 800] /Rotate 90 /Group << /S /Transparency >>"));
  PdfRasterizePage(*doc, 0, 10, SizedRaster(10));
  TpdfPage* page = doc->GetPage(0);
  // An image fills the unit square, so the matrix stretches it to the MediaBox of 595.276 x
  // 841.89, not to the smaller CropBox. The page's former drawing operators are gone.
  EXPECT_EQ(page->ContentData(), QByteArray("q 595.276 0 0 841.89 0 0 cm /FvFlat Do Q"));
  // Rotation and crop stay page attributes and are not baked into the image; otherwise a viewer
  // would apply them a second time.
  EXPECT_EQ(page->Rotate(), 90);
  EXPECT_EQ(page->CropBox(), (TpdfRect{0, 0, 500, 800}));
  // The transparency group has to go, since the flat image no longer needs one.
  EXPECT_FALSE(page->Dict()->Has(u"Group"));
  TpdfStream* image = PdfResolveStream(*doc, PdfDictGet(*doc, PdfDictDict(*doc, page->Resources(), u"XObject"), u"FvFlat"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Dict()->NameValue(u"ColorSpace"), QStringLiteral("DeviceCMYK"));
  EXPECT_EQ(doc->StreamData(image).size(), 400);
}

// --- Against poppler --------------------------------------------------------------------------------

double Psnr(const QImage& A, const QImage& B)
{
  // A fixed format of three bytes per pixel lets the loops compare scan lines byte by byte,
  // whatever format the files were loaded in.
  const QImage a = A.convertToFormat(QImage::Format_RGB888);
  const QImage b = B.convertToFormat(QImage::Format_RGB888);
  double se = 0;
  int64_t n = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()) * 3; ++x) {
      const double d = double(a.constScanLine(y)[x]) - b.constScanLine(y)[x];
      se += d * d;
      ++n;
    }
  // Without any common pixel the result is 0, the worst score, so a failed load cannot pass for a
  // match.
  if (n == 0) return 0;
  const double mse = se / double(n);
  // Equal images have no error to divide by; 99 stands for a perfect match.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(PdfRasterizePageOracle, RendersLikeTheOriginalAndHoldsOneCmykImage)
{
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("pdfimages");
  PdfSkiaInstall();
  // An opaque block, a half-transparent one overlapping it and an opaque line on a rotated page:
  // blending, CMYK colours and orientation all show in the comparison.
  const QByteArray original = Page(
      "<< /ExtGState << /T << /ca 0.5 >> >> >>",
      "0.1 0.6 0.9 0 k 20 20 160 60 re f\n/T gs 0.8 0 0.2 0 k 60 10 60 80 re f\n0 0 0 1 K 4 w 10 50 m 190 50 l S", {},
      "/MediaBox [0 0 200 100] /Rotate 90");
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/orig.pdf"), original));
  auto doc = TpdfDocument::LoadFromBytes(original);
  // Makes sure that the later negative answer is the work of PdfRasterizePage and not true from
  // the start.
  ASSERT_TRUE(PdfPageHasTransparency(*doc, 0));
  PdfRasterizePage(*doc, 0, 200, PdfSkiaPlateRaster(*doc));
  EXPECT_FALSE(PdfPageHasTransparency(*doc, 0));
  doc->SaveToFile(dir + QStringLiteral("/flat.pdf"));
  // Both files go through the same tool with the same options, so differences in the images come
  // from the flattening.
  for (const char* name : {"orig", "flat"})
    ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"), {"-r", "100", "-png", "-singlefile",
                                                        dir + QStringLiteral("/%1.pdf").arg(name),
                                                        dir + QStringLiteral("/%1").arg(name)})
                  .ExitCode,
              0);
  const QImage a(dir + QStringLiteral("/orig.png"));
  const QImage b(dir + QStringLiteral("/flat.png"));
  ASSERT_FALSE(a.isNull());
  // Psnr compares only the common area, so a page of another size has to be caught here.
  ASSERT_EQ(a.size(), b.size());
  // 30 dB allows a mean squared error of 255 * 255 / 1000, about 65, or some 8 levels per channel;
  // resampling the image at 100 dpi never matches vector drawing exactly.
  EXPECT_GE(Psnr(a, b), 30);
  // The first two lines of the listing are the column titles and a rule; each remaining line is
  // one image.
  const QStringList rows = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdfimages"), {"-list", dir + QStringLiteral("/flat.pdf")}).Stdout)
                               .split(u'\n', Qt::SkipEmptyParts)
                               .mid(2);
  ASSERT_EQ(rows.size(), 1);
  // The columns are page, num, type, width, height, color, so index 5 names the colour space.
  EXPECT_EQ(rows[0].simplified().split(u' ')[5], QStringLiteral("cmyk"));
}

}  // namespace
