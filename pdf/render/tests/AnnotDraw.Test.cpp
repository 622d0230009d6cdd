// Annotations without appearance streams, drawn from their dictionaries, against pdftoppm and
// mutool draw: one page per kind, compared over the annotation's area (plus a margin) after
// the 4 x 4 shrink. Each page must also differ from the same page drawn without annotations,
// so a kind left undrawn cannot pass.
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/render/tests/PageCompare.h"
#include "pdf/text/tests/TextTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

constexpr double kDpi = 100;
// Used in both directions: the drawn page must reach this value, and the page without annotations
// must stay below it.
constexpr double kPassDb = 30;

// Says which reference decides: the better match of the two viewers, or poppler alone.
enum TJudge { jEither, jPoppler };

struct TAnnotCase {
  const char* Name;
  QByteArray Annot;      // the annotation dictionary; "%AP" stands for the appearance's reference
  QByteArray Appearance; // an appearance stream's dictionary entries and data, or empty
  double Area[4];        // page area compared: left, bottom, right, top
  TJudge Judge = jEither;
  QByteArray Content;    // the page's content under the annotation
};

// Must stay above kCases, which copies it: globals in one source file are initialised in the order
// they are written.
const QByteArray kText = "BT /F1 24 Tf 40 650 Td (Hello World) Tj ET";

// The Square case must remain first, as the StaysUnchanged test takes kCases[0] and expects its
// blue interior.
const TAnnotCase kCases[] = {
  {"Square", "/Subtype /Square /Rect [50 450 250 640] /C [1 0 0] /IC [0 0 1] /BS << /W 6 >>", {}, {40, 440, 260, 650}, jEither, {}},
  {"Circle", "/Subtype /Circle /Rect [50 450 250 640] /C [0 0.5 0] /BS << /W 8 >>", {}, {40, 440, 260, 650}, jEither, {}},
  {"Line", "/Subtype /Line /Rect [20 420 280 680] /L [40 440 260 620] /C [0 0 1] /BS << /W 6 >>", {},
   {30, 430, 270, 630}, jEither, {}},
  {"Ink", "/Subtype /Ink /Rect [20 420 280 680] /InkList [[40 440 100 600 160 460 260 640]] /C [1 0 0] "
          "/BS << /W 6 >>", {}, {30, 430, 270, 650}, jEither, {}},
  {"Polygon", "/Subtype /Polygon /Rect [20 420 280 680] /Vertices [40 440 260 460 150 650] /C [1 0 1] "
              "/IC [0.8 0.8 1] /BS << /W 4 >>", {}, {30, 430, 270, 660}, jEither, {}},
  {"PolyLine", "/Subtype /PolyLine /Rect [20 420 280 680] /Vertices [40 440 260 460 150 650] /C [0 0 0] "
               "/BS << /W 4 >>", {}, {30, 430, 270, 660}, jEither, {}},
  {"Highlight", "/Subtype /Highlight /Rect [30 640 230 680] /QuadPoints [30 680 230 680 30 640 230 640] /C [1 1 0]", {},
   {20, 630, 240, 690}, jEither, kText},
  {"Underline", "/Subtype /Underline /Rect [30 640 230 680] /QuadPoints [30 680 230 680 30 640 230 640] /C [1 0 0]",
   {}, {20, 630, 240, 690}, jEither, {}},
  {"StrikeOut", "/Subtype /StrikeOut /Rect [30 640 230 680] /QuadPoints [30 680 230 680 30 640 230 640] /C [1 0 0]",
   {}, {20, 630, 240, 690}, jEither, {}},
  {"Squiggly", "/Subtype /Squiggly /Rect [30 640 230 680] /QuadPoints [30 680 230 680 30 640 230 640] /C [1 0 0]", {},
   {20, 630, 240, 690}, jEither, {}},
  {"FreeText", "/Subtype /FreeText /Rect [40 460 260 560] /Contents (Hallo Welt, ein Kommentar mit Umbruch) "
               "/DA (/Helv 18 Tf 0 0 1 rg)", {}, {30, 450, 270, 570}, jEither, {}},
  {"Note", "/Subtype /Text /Rect [100 500 140 540] /C [1 1 0] /Name /Note /Contents (Notiz)", {},
   {90, 490, 150, 550}, jEither, {}},
  // An opaque highlight appearance still lets what it marks show through.
  {"HighlightAppearance", "/Subtype /Highlight /Rect [30 640 230 680] /QuadPoints [30 680 230 680 30 640 230 640] "
                          "/C [1 1 0] /AP << /N %AP >>",
   "/Type /XObject /Subtype /Form /BBox [0 0 200 40]\n1 1 0 rg 0 0 200 40 re f", {45, 640, 215, 680}, jPoppler, "0 g 60 645 110 30 re f"},
};

// GoogleTest picks this up to show a parameter by its name; otherwise it would print the bytes of
// the struct.
void PrintTo(const TAnnotCase& ACase, std::ostream* AOut)
{
  *AOut << ACase.Name;
}

QByteArray CasePdf(const TAnnotCase& ACase)
{
  TTestPdf pdf;
  QByteArray annot = "<< /Type /Annot /F 4 " + ACase.Annot + " >>";
  if (!ACase.Appearance.isEmpty()) {
    // The first line break separates the dictionary entries from the stream's content; later ones
    // belong to the content.
    const qsizetype split = ACase.Appearance.indexOf('\n');
    // The stream is added before the annotation, whose text needs the object number: 5 turns %AP
    // into 5 0 R.
    const int32_t ap = pdf.AddStream(ACase.Appearance.left(split), ACase.Appearance.mid(split + 1));
    annot.replace("%AP", QByteArray::number(ap) + " 0 R");
  }
  const int32_t a = pdf.Add(annot);
  pdf.AddPage(ACase.Content, "<< /Font << /F1 " + TestHelvetica() + " >> >>",
              "/Annots [" + QByteArray::number(a) + " 0 R]");
  return pdf.Bytes();
}

QImage Area(const QImage& AImage, const double (&A)[4])
{
  return FvPageArea(AImage, kDpi, 792, A[0], A[1], A[2], A[3]);
}

class AnnotDraw : public testing::TestWithParam<TAnnotCase> {};

TEST_P(AnnotDraw, AsViewersDrawIt)
{
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!FvTestHaveTool(tool)) {
      // On the build server a missing viewer is a failure, so the comparison cannot drop out
      // unnoticed there; elsewhere the case is skipped.
      if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << tool << " missing";
      GTEST_SKIP() << tool << " missing";
    }
  const TAnnotCase& c = GetParam();
  const QString dir = FvTestTempDir(), file = dir + "/annot.pdf";
  const QByteArray bytes = CasePdf(c);
  {
    // The inner block closes the file, and so flushes it, before the viewers open it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QImage pp, mu;
  FvRenderReferences(file, dir, kDpi, pp, mu);
  ASSERT_FALSE(pp.isNull() || mu.isNull());
  const QImage poppler = Area(pp, c.Area), mupdf = Area(mu, c.Area);

  std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(bytes);
  TpdfRenderer renderer(doc.get());
  TpdfRenderOptions options;
  // PDF units are 1/72 inch, so this gives the same pixel size as the references at kDpi.
  options.Scale = kDpi / 72;
  const QImage ours = Area(PdfSkiaRenderPage(renderer, 0, options), c.Area);
  // Only warnings with this prefix fail the case; others are tolerated.
  for (const QString& w : renderer.Warnings()) EXPECT_FALSE(w.startsWith(u"Anmerkung")) << w.toStdString();
  options.Annotations = false;
  const QImage bare = Area(PdfSkiaRenderPage(renderer, 0, options), c.Area);

  const double vsPoppler = FvPsnr(ours, poppler), vsMupdf = FvPsnr(ours, mupdf);
  // The bare page is measured by the same rule as the drawn one. If it already matched this well,
  // drawing nothing would pass too.
  const double bareBest = c.Judge == jPoppler ? FvPsnr(bare, poppler) : std::max(FvPsnr(bare, poppler), FvPsnr(bare, mupdf));
  EXPECT_LT(bareBest, kPassDb) << "the annotation hardly shows: no fair case";
  if (c.Judge == jPoppler) EXPECT_GE(vsPoppler, kPassDb) << "mupdf " << vsMupdf << " dB";
  else EXPECT_GE(std::max(vsPoppler, vsMupdf), kPassDb) << "poppler " << vsPoppler << " dB, mupdf " << vsMupdf << " dB";
  std::cout << c.Name << ": poppler " << vsPoppler << " dB, mupdf " << vsMupdf << " dB, bare " << bareBest << " dB\n";
}

// GoogleTest needs these names to be unique and made of letters, digits or underscores, which
// binds the Name of each case.
INSTANTIATE_TEST_SUITE_P(Kinds, AnnotDraw, testing::ValuesIn(kCases), [](const auto& I) { return std::string(I.param.Name); });

// The drawing is made on the fly: the document keeps no appearance, and is not marked edited.
TEST(AnnotDrawDocument, StaysUnchanged)
{
  const QByteArray bytes = CasePdf(kCases[0]);
  std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(bytes);
  // Taken after loading, so that only edits made by the rendering itself would change the count.
  const uint64_t edits = doc->EditCount();
  const QImage image = PdfSkiaPageImage(*doc, 0, 1);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(doc->EditCount(), edits);
  // At scale 1 a pixel is one unit. The middle of the Rect [50 450 250 640] is (150, 545), and as
  // PDF counts y upwards on a page 792 high, that is image row 247.
  EXPECT_EQ(QColor(image.pixel(150, 792 - 545)).name(), QStringLiteral("#0000ff"));  // the interior colour
}

}  // namespace
