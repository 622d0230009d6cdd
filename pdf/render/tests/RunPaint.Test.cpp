// Shadings, tiling patterns and soft masks in the interpreter: pixels of whole pages against
// pdftoppm and mutool (PSNR after a 4x shrink), the rules the pictures cannot show (cell cap,
// mask reuse, the work budget) through warnings and a recording device.
#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/render/tests/PageCompare.h"
#include "pdf/render/tests/RecordingDevice.h"
#include "platform/testing/FvTestUtil.h"

#include <QImage>

#include <gtest/gtest.h>


namespace {

// A PDF file from numbered object bodies (object 1 the catalog, 2 the pages, 3 the page), with
// a correct cross-reference table.
QByteArray MakePdf(const QList<QByteArray>& AObjects)
{
  QByteArray out("%PDF-1.7\n");
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < AObjects.size(); ++i) {
    offsets << out.size();
    out += QByteArray::number(i + 1) + " 0 obj\n" + AObjects[i] + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(AObjects.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(AObjects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

QByteArray Stream(const QByteArray& ADict, const QByteArray& AData)
{
  return "<< " + ADict + " /Length " + QByteArray::number(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// One 200 x 200 page with the content and resources; AExtra are objects 5, 6, …
QByteArray PagePdf(const QByteArray& AContent, const QByteArray& AResources, const QList<QByteArray>& AExtra = {})
{
  QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " +
                              AResources + " >>",
                            Stream("", AContent)};
  objects << AExtra;
  return MakePdf(objects);
}

QString Save(const QString& AName, const QByteArray& APdf)
{
  const QString file = FvTestTempDir() + "/" + AName + ".pdf";
  EXPECT_TRUE(FvTestWriteFile(file, APdf));
  return file;
}

bool OracleRequired()
{
  return qEnvironmentVariable("CI") == QLatin1String("true");
}

struct TPageCase {
  const char* Name;
  QByteArray Content;
  QByteArray Resources;
  QList<QByteArray> Extra;
};

// Axial and radial shadings (functions, extends), coloured and uncoloured tiling patterns with
// steps smaller than the cell, shading patterns, soft masks with BC and TR, knockout groups.
// The references snap tile steps to whole pixels, so the steps here are whole pixels at 100 dpi
// (14.4 points).
const QByteArray kGrey = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [20 0 180 0] /Extend [true true] >>";
const QByteArray kRgbFn = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

const TPageCase kPageCases[] = {
  {"AxialClippedNoExtend", "q 10 10 180 180 re W n /Sh0 sh Q",
   "<< /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 40 160 160] /Function 5 0 R >> >> >>",
   {kRgbFn}},
  {"RadialTwoCircles", "/Sh0 sh",
   "<< /Shading << /Sh0 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [80 80 10 100 100 90] /Function 5 0 R "
   "/Extend [true false] >> >> >>",
   {kRgbFn}},
  {"ShadingPatternInScaledForm", "q 0.5 0 0 0.5 0 0 cm /F0 Do Q",
   "<< /XObject << /F0 6 0 R >> >>",
   {"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 400 0] /Function 7 0 R >> >>",
    Stream("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Resources << /Pattern << /P0 5 0 R >> >>",
           "/Pattern cs /P0 scn 0 0 400 400 re f"),
    kRgbFn}},
  {"ColouredTiling", "/Pattern cs /P0 scn 10 10 180 180 re f", "<< /Pattern << /P0 5 0 R >> >>",
   {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 15 /YStep 15 /Matrix [0.96 0 0 0.96 0 0] "
           "/Resources << >>",
           "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f")}},
  {"UncolouredTiling", "/Cs0 cs 1 0 0 /P0 scn 10 10 180 180 re f",
   "<< /Pattern << /P0 5 0 R >> /ColorSpace << /Cs0 [/Pattern /DeviceRGB] >> >>",
   // The references take the cell's own colour operators, against the rule: the cell sets none.
   {Stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 8 /YStep 8 /Matrix [1.8 0 0 1.8 0 0] "
           "/Resources << >>",
           "1 1 7 7 re f")}},
  // Steps of a fraction of a pixel: the cell is painted once and its bitmap repeated.
  {"ColouredTilingFractionalStep", "/Pattern cs /P0 scn 10 10 180 180 re f", "<< /Pattern << /P0 5 0 R >> >>",
   {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 13.7 /YStep 11.3 "
           "/Resources << >>",
           "1 0 0 rg 0 0 8 8 re f 0 0 1 rg 6 6 8 8 re f")}},
  // A cell painting through a luminosity mask of a page-size shading.
  {"TilingCellThroughLuminositySoftMask", "/Pattern cs /P0 scn 0 0 200 200 re f", "<< /Pattern << /P0 5 0 R >> >>",
   {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 24 24] /XStep 21.6 /YStep 21.6 "
           "/Resources << /ExtGState << /G0 << /SMask << /S /Luminosity /G 6 0 R >> >> >> >>",
           "/G0 gs 0 0.5 0 rg 2 2 18 18 re f"),
    Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >> "
           "/Resources << /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [20 0 180 0] "
           "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /Extend [true true] >> >> >>",
           "/Sh0 sh")}},
  {"LuminositySoftMaskWithBackdropAndTransfer", "/G0 gs 0 0 1 rg 0 0 200 200 re f",
   "<< /ExtGState << /G0 << /SMask << /S /Luminosity /G 5 0 R /BC [0.5] /TR 6 0 R >> >> >> >>",
   {Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >>",
           "1 g 50 50 100 100 re f"),
    "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>"}},
  {"AlphaSoftMask", "/G0 gs 1 0 0 rg 0 0 200 200 re f",
   "<< /ExtGState << /G0 << /SMask << /S /Alpha /G 5 0 R >> >> >> >>",
   {Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >>",
           "/GS1 gs 0 g 30 30 140 140 re f")
       .replace("/Group", "/Resources << /ExtGState << /GS1 << /ca 0.5 >> >> >> /Group")}},
  {"IsolatedGroupWithBlendModes", "0 1 1 rg 0 0 200 100 re f /B gs /F0 Do",
   "<< /XObject << /F0 5 0 R >> /ExtGState << /B << /BM /Multiply /ca 0.8 >> >> >>",
   {Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /I true >> "
           "/Resources << /ExtGState << /S << /BM /Screen >> /D << /BM /Difference >> >> >>",
           "1 0 0 rg 20 20 100 100 re f /S gs 0 0 1 rg 80 80 100 100 re f /D gs 1 1 0 rg 50 50 40 120 re f")}},
  {"KnockoutGroup", "/F0 Do",
   "<< /XObject << /F0 5 0 R >> >>",
   {Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /K true >> "
           "/Resources << /ExtGState << /A << /ca 0.5 >> >> >>",
           "/A gs 1 0 0 rg 20 20 100 100 re f 0 0 1 rg 80 80 100 100 re f")}},
};

class RenderRunPaint : public testing::TestWithParam<TPageCase> {};

TEST_P(RenderRunPaint, MatchesAReferenceRenderer)
{
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!FvTestHaveTool(tool)) {
      if (OracleRequired()) FAIL() << tool << " missing";
      GTEST_SKIP() << tool << " missing";
    }
  const TPageCase& c = GetParam();
  const QString file = Save(c.Name, PagePdf(c.Content, c.Resources, c.Extra));
  std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFile(file);
  QStringList warnings;
  const QImage ours = FvShrink4(PdfSkiaPageImage(*doc, 0, 100.0 / 72, &warnings));
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join("; ").toStdString();
  const QString dir = FvTestTempDir();
  ASSERT_EQ(FvTestRunTool("pdftoppm", {"-r", "100", "-singlefile", "-png", file, dir + "/p"}).ExitCode, 0);
  ASSERT_EQ(FvTestRunTool("mutool", {"draw", "-q", "-r", "100", "-o", dir + "/m.png", file, "1"}).ExitCode, 0);
  const QImage poppler = FvShrink4(QImage(dir + "/p.png")), mupdf = FvShrink4(QImage(dir + "/m.png"));
  const double vsPoppler = FvPsnr(ours, poppler), vsMupdf = FvPsnr(ours, mupdf);
  const double refs = FvPsnr(poppler, mupdf);
  // Where the references themselves differ (both snap pattern tiles to whole pixels, each in
  // its own way), ours must be as close to one of them as they are to each other.
  const double needed = std::min(30.0, refs - 1);
  EXPECT_TRUE(vsPoppler >= needed || vsMupdf >= needed)
    << "poppler " << vsPoppler << " dB, mupdf " << vsMupdf << " dB, references " << refs << " dB";
}

INSTANTIATE_TEST_SUITE_P(Render, RenderRunPaint, testing::ValuesIn(kPageCases),
                         [](const auto& I) { return std::string(I.param.Name); });

QRgb PagePixel(const QByteArray& APdf, int X, int Y, QStringList* AWarnings = nullptr)
{
  std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(APdf);
  const QImage img = PdfSkiaPageImage(*doc, 0, 1, AWarnings);
  return qUnpremultiply(img.pixel(X, 199 - Y));
}

TEST(RenderRunPaintRules, UncolouredCellTakesTheScnColourAndStrokesStayPlain)
{
  const QByteArray res = "<< /Pattern << /P0 5 0 R >> /ColorSpace << /Cs0 [/Pattern /DeviceRGB] >> >>";
  const QByteArray cell =
    Stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
           "0 g 0 0 10 10 re f");
  EXPECT_EQ(PagePixel(PagePdf("/Cs0 cs 1 0 0 /P0 scn 0 0 200 200 re f", res, {cell}), 55, 55), qRgb(255, 0, 0));
  // A stroke with the pattern colour: a plain line, nothing tiled beside it.
  const QByteArray stroke = PagePdf("/Cs0 CS 0 1 0 /P0 SCN 10 w 0 100 m 200 100 l S", res, {cell});
  EXPECT_EQ(PagePixel(stroke, 50, 100), qRgb(0, 255, 0));
  EXPECT_EQ(PagePixel(stroke, 50, 150), qRgb(255, 255, 255));
}

TEST(RenderRunPaintRules, CellCapAtItsBoundary)
{
  // Cells of 1 x 1 over a region that needs 200 x 100 cells (columns 0..199: the region from
  // 1 to 199 with the cell reaching one back), or 200 x 101.
  auto pdf = [](int AHeight) {
    return PagePdf("/Pattern cs /P0 scn 1 1 198 " + QByteArray::number(AHeight) + " re f",
                   "<< /Pattern << /P0 5 0 R >> >>",
                   {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                           "/Resources << >>",
                           "0 0 1 rg 0 0 0.5 1 re f")});
  };
  QStringList tiled, flat;
  const QRgb halfBlue = PagePixel(pdf(98), 10, 10, &tiled);  // each cell is half blue
  EXPECT_EQ(qBlue(halfBlue), 255);
  EXPECT_NEAR(qRed(halfBlue), 128, 2);
  EXPECT_TRUE(tiled.isEmpty()) << tiled.join("; ").toStdString();
  PagePixel(pdf(99), 10, 10, &flat);
  EXPECT_EQ(flat, QStringList{"Kachelmuster mit zu vielen Kacheln vereinfacht."});
}

TEST(RenderRunPaintRules, PatternPaintingItselfIsCutWithAWarning)
{
  // The cell fills its left half with the pattern itself and its right half blue.
  const QByteArray pdf = PagePdf("/Pattern cs /P0 scn 0 0 200 200 re f", "<< /Pattern << /P0 5 0 R >> >>",
                                 {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                                         "/Resources << /Pattern << /P0 5 0 R >> >>",
                                         "/Pattern cs /P0 scn 0 0 5 10 re f 0 0 1 rg 5 0 5 10 re f")});
  QStringList warnings;
  EXPECT_EQ(PagePixel(pdf, 57, 55, &warnings), qRgb(0, 0, 255));
  EXPECT_EQ(PagePixel(pdf, 52, 55), qRgb(255, 255, 255));
  ASSERT_FALSE(warnings.isEmpty());
  EXPECT_TRUE(warnings.contains(QStringLiteral("Kachelmuster zeichnet sich selbst; die Wiederholung ist ausgelassen.")))
      << warnings.join("; ").toStdString();
}

TEST(RenderRunPaintRules, TilingCellIsPaintedOnce)
{
  // 10,000 tiles of a cell with 200 operators: painting each tile would take two million work
  // units; the cell painted once takes a few hundred.
  QByteArray cell = "0 0 1 rg 0 0 1 1 re f\n";
  for (int i = 0; i < 200; ++i) cell += "0.5 0.5 0.5 0.5 re n\n";
  const QByteArray pdf = PagePdf("/Pattern cs /P0 scn 0 0 200 200 re f", "<< /Pattern << /P0 5 0 R >> >>",
                                 {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2] /XStep 2 /YStep 2 "
                                         "/Resources << >>",
                                         cell)});
  std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(pdf);
  TpdfRenderer renderer(doc.get());
  renderer.SetWorkBudget(100000);
  TpdfRenderOptions options = TpdfRenderOptions::Default();
  options.Scale = 4;
  const QImage image = PdfSkiaRenderPage(renderer, 0, options);
  EXPECT_TRUE(renderer.Warnings().isEmpty()) << renderer.Warnings().join("; ").toStdString();
  // Each 8-pixel tile: blue in its lower left quarter, white elsewhere.
  EXPECT_EQ(qUnpremultiply(image.pixel(401, 798)), qRgb(0, 0, 255));
  EXPECT_EQ(qUnpremultiply(image.pixel(406, 798)), qRgb(255, 255, 255));
  EXPECT_EQ(qUnpremultiply(image.pixel(401, 793)), qRgb(255, 255, 255));
}

TEST(RenderRunPaintRules, SoftMaskInsideAPatternCellFollowsEachCell)
{
  // Each cell paints red through a luminosity mask that is white on the cell's left half only;
  // the masks are captured inside each cell's clip, at that cell's place.
  const QByteArray pdf = PagePdf(
      "/Pattern cs /P0 scn 0 0 200 200 re f", "<< /Pattern << /P0 5 0 R >> >>",
      {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
              "/Resources << /ExtGState << /G0 << /SMask << /S /Luminosity /G 6 0 R >> >> >> >>",
              "/G0 gs 1 0 0 rg 0 0 10 10 re f"),
       Stream("/Type /XObject /Subtype /Form /BBox [-1000 -1000 1000 1000] /Group << /S /Transparency /CS /DeviceRGB >>",
              "1 g 0 0 5 10 re f")});
  EXPECT_EQ(PagePixel(pdf, 52, 55), qRgb(255, 0, 0));
  EXPECT_EQ(PagePixel(pdf, 57, 55), qRgb(255, 255, 255));
  EXPECT_EQ(PagePixel(pdf, 152, 185), qRgb(255, 0, 0));
  EXPECT_EQ(PagePixel(pdf, 158, 185), qRgb(255, 255, 255));
}

TEST(RenderRunPaintRules, AxialWithoutFunctionRunsFromBlackToWhite)
{
  // Neither reference draws a shading without a function; t itself is the grey.
  const QByteArray pdf = PagePdf("/Sh0 sh", "<< /Shading << /Sh0 5 0 R >> >>", {kGrey});
  EXPECT_EQ(PagePixel(pdf, 5, 100), qRgb(0, 0, 0));
  EXPECT_NEAR(qRed(PagePixel(pdf, 100, 100)), 128, 2);
  EXPECT_EQ(PagePixel(pdf, 195, 100), qRgb(255, 255, 255));
}

TEST(RenderRunPaintRules, RadialWithFiveCoordsDrawsNothing)
{
  const QByteArray pdf = PagePdf("/Sh0 sh", "<< /Shading << /Sh0 << /ShadingType 3 /ColorSpace /DeviceGray "
                                            "/Coords [100 100 0 100 100] >> >> >>");
  EXPECT_EQ(PagePixel(pdf, 100, 100), qRgb(255, 255, 255));
}

TEST(RenderRunPaintRules, SoftMaskBuiltOncePerCtm)
{
  const QByteArray pdf =
    PagePdf("/G0 gs 0 0 10 10 re f 20 0 10 10 re f 2 0 0 2 0 0 cm 0 0 5 5 re f",
            "<< /ExtGState << /G0 << /SMask << /S /Alpha /G 5 0 R /TR /Identity >> >> >> >>",
            {Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >>",
                    "0 g 0 0 100 100 re f")});
  std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(pdf);
  TpdfRenderer renderer(doc.get());
  TRecordingDevice device;
  device.SoftMasks = true;
  renderer.Render(doc->GetPage(0), &device, TpdfRenderOptions::Default());
  // One gs under one CTM builds one mask; the alpha mask gets no transfer table.
  EXPECT_EQ(device.Lines.filter("BeginSoftMask").size(), 1) << device.Text().toStdString();
  EXPECT_EQ(device.Lines.filter("BeginMasked").size(), 3);
}

TEST(RenderRunPaintRules, NestedPatternsEndWithinTheWorkBudget)
{
  // Each cell paints the same pattern again, in cells a tenth of the size: nesting stops at the
  // depth limit and the work at the page's budget, with a warning.
  const QByteArray pattern =
    Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] /XStep 1 /YStep 1 "
           "/Matrix [0.1 0 0 0.1 0 0] /Resources << /Pattern << /P0 5 0 R >> >>",
           "/Pattern cs /P0 scn 0 0 100 100 re f");
  const QByteArray pdf = PagePdf("/Pattern cs /P0 scn 0 0 200 200 re f", "<< /Pattern << /P0 5 0 R >> >>", {pattern});
  QStringList warnings;
  PagePixel(pdf, 1, 1, &warnings);
  EXPECT_FALSE(warnings.isEmpty());
}

}  // namespace

namespace {

// Shadings of every rasterised type, written by Ghostscript from PostScript shfill on a page
// of 200 x 300 points.
struct TShfillCase {
  const char* Name;
  const char* Shading;
};

const TShfillCase kShfillCases[] = {
  {"Type1Sampled",
   "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [160 0 0 260 20 20] "
   "/Function << /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2] /BitsPerSample 8 "
   "/DataSource <FF0000 00FF00 0000FF FFFF00> >> >>"},
  {"Type2Axial",
   "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 20 180 280] /Extend [true true] "
   "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.5 0] /C1 [0 0.2 1] /N 1.5 >> >>"},
  {"Type3Radial",
   "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [90 120 5 110 160 90] /Extend [false true] "
   "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0.5 0 0.5] /N 1 >> >>"},
  {"Type4FreeForm",
   "<< /ShadingType 4 /ColorSpace /DeviceRGB /DataSource [0 20 20 1 0 0  0 180 40 0 1 0  0 60 250 0 0 1 "
   " 1 190 260 1 1 0  2 10 200 0 1 1] >>"},
  {"Type5Lattice",
   "<< /ShadingType 5 /ColorSpace /DeviceRGB /VerticesPerRow 3 /DataSource [20 20 1 0 0  100 30 0 1 0  180 20 0 0 1 "
   " 30 150 1 1 0  100 140 0 1 1  170 160 1 0 1  20 280 0 0 0  100 270 1 1 1  180 280 0.5 0.5 0.5] >>"},
  {"Type6Coons",
   "<< /ShadingType 6 /ColorSpace /DeviceRGB /DataSource [0  20 20  20 80  20 140  20 180  80 180  140 180 "
   " 180 180  180 140  180 80  180 20  140 20  80 20  1 0 0  0 1 0  0 0 1  1 1 0] >>"},
  {"Type7Tensor",
   "<< /ShadingType 7 /ColorSpace /DeviceRGB /DataSource [0  20 20  20 80  20 140  20 180  80 180  140 180 "
   " 180 180  180 140  180 80  180 20  140 20  80 20  60 60 60 140 140 140 140 60  1 0 0  0 1 0  0 0 1  1 1 0] >>"},
  {"Type4WithFunction",
   "<< /ShadingType 4 /ColorSpace /DeviceRGB /DataSource [0 20 20 0  0 180 40 0.5  0 60 250 1] "
   "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 0.8 0] /N 1 >> >>"},
};

class RenderShfill : public testing::TestWithParam<TShfillCase> {};

TEST_P(RenderShfill, MatchesAReferenceRenderer)
{
  for (const char* tool : {"gs", "pdftoppm", "mutool"})
    if (!FvTestHaveTool(tool)) {
      if (OracleRequired()) FAIL() << tool << " missing";
      GTEST_SKIP() << tool << " missing";
    }
  const QString dir = FvTestTempDir();
  const QString ps = dir + "/s.ps", file = dir + "/s.pdf";
  FvTestWriteFile(ps, QByteArray("%!PS\n") + GetParam().Shading + " shfill\nshowpage\n");
  const TFvToolResult g =
    FvTestRunTool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dDEVICEWIDTHPOINTS=200",
                         "-dDEVICEHEIGHTPOINTS=300", "-dFIXEDMEDIA", "-sOutputFile=" + file, ps});
  ASSERT_EQ(g.ExitCode, 0) << g.Stdout.constData() << g.Stderr.constData();
  ASSERT_TRUE(FvTestReadFile(file).contains("/ShadingType"));
  std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFile(file);
  QStringList warnings;
  const QImage ours = FvShrink4(PdfSkiaPageImage(*doc, 0, 100.0 / 72, &warnings));
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join("; ").toStdString();
  ASSERT_EQ(FvTestRunTool("pdftoppm", {"-r", "100", "-singlefile", "-png", file, dir + "/p"}).ExitCode, 0);
  ASSERT_EQ(FvTestRunTool("mutool", {"draw", "-q", "-r", "100", "-o", dir + "/m.png", file, "1"}).ExitCode, 0);
  const double vsPoppler = FvPsnr(ours, FvShrink4(QImage(dir + "/p.png")));
  const double vsMupdf = FvPsnr(ours, FvShrink4(QImage(dir + "/m.png")));
  EXPECT_TRUE(vsPoppler >= 30 || vsMupdf >= 30) << "poppler " << vsPoppler << " dB, mupdf " << vsMupdf << " dB";
}

INSTANTIATE_TEST_SUITE_P(Render, RenderShfill, testing::ValuesIn(kShfillCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
