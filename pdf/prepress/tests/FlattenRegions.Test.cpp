// Flattening by regions: which content is cut out, how regions merge, the refusals, and the
// page afterwards as Ghostscript renders it against the original.
#include "pdf/prepress/Folvane.FlattenRegions.h"

#include "pdf/prepress/Folvane.Rasterize.h"
#include "pdf/prepress/tests/Prepress.TestUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace {

// A 200 x 200 page: GS1 is transparent, GS0 opaque; P0 is a PostScript XObject; F1 a font.
QByteArray Page(const QByteArray& AContent, const QByteArray& APageExtra = QByteArray())
{
  // GS1 sets fill and stroke alpha to 0.5 and GS0 sets the fill alpha to 1. APageExtra goes into
  // the page dictionary itself, which is how a case adds a /Group.
  return FvPrepressPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /ExtGState "
                        "<< /GS1 << /Type /ExtGState /ca 0.5 /CA 0.5 /LW 1 >> /GS0 << /Type /ExtGState /ca 1 >> >> "
                        "/XObject << /P0 5 0 R >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> " +
                            APageExtra + " >>",
                        FvPrepressStream("", AContent), FvPrepressStream("/Type /XObject /Subtype /PS", "")});
}

// Transparent squares of 0.5 points on a 5 point grid, 40 to a row. The gaps of 4.5 points are
// wider than the one that merges in NearShapesMerge, so each square should remain a region of its
// own.
QByteArray ManyRects(int ACount)
{
  QByteArray c = "/GS1 gs 0 0 1 rg ";
  for (int i = 0; i < ACount; ++i)
    c += QByteArray::number((i % 40) * 5) + " " + QByteArray::number((i / 40) * 5) + " 0.5 0.5 re f ";
  return c;
}

// When Flattened is false the test ends after checking that the content is unchanged, so Patches
// and Kept have no effect.
struct TFlatCase {
  const char* Name;
  QByteArray Content;
  QByteArray PageExtra;
  bool Flattened;
  int32_t Patches;
  QByteArray Kept;  // text that must stay in the content
};

class PdfFlattenRegionsTest : public testing::TestWithParam<TFlatCase> {};

TEST_P(PdfFlattenRegionsTest, Result)
{
  const TFlatCase& c = GetParam();
  auto doc = TpdfDocument::LoadFromBytes(Page(c.Content, c.PageExtra));
  const QByteArray before = doc->GetPage(0)->ContentData();
  int32_t count = -1;
  EXPECT_EQ(PdfFlattenRegions(*doc, 0, 72, PdfSkiaPlateRaster(*doc), count), c.Flattened);
  const QByteArray after = doc->GetPage(0)->ContentData();
  // A refusal must leave no trace: the page content has to be the same bytes as before the call.
  if (!c.Flattened) {
    EXPECT_EQ(after, before);
    return;
  }
  EXPECT_EQ(count, c.Patches);
  EXPECT_TRUE(after.startsWith("q\n"));
  EXPECT_TRUE(after.contains(c.Kept)) << after.toStdString();
  TpdfDict* xo = PdfDictDict(*doc, doc->GetPage(0)->Resources(), u"XObject");
  // Patches are numbered from 1. Each needs both its Do operator in the content and a stream that
  // the name resolves to, otherwise the region would stay blank.
  for (int32_t i = 1; i <= count; ++i) {
    EXPECT_TRUE(after.contains("/FvFlat" + QByteArray::number(i) + " Do"));
    EXPECT_NE(PdfResolveStream(*doc, PdfDictGet(*doc, xo, QStringLiteral("FvFlat%1").arg(i))), nullptr);
  }
  EXPECT_FALSE(PdfPageHasTransparency(*doc, 0));
}

// A cut-out shape keeps its path but is painted with n instead of f, and its graphics state is
// swapped for an opaque one. Gaps decide merging: 30 to 33 becomes one region, 30 to 40 stays two.
// CoverageRefused fills 180 * 180 of 200 * 200, which is 81 per cent of the page. GroupOnlyRefused
// has a transparency group but paints nothing transparent.
INSTANTIATE_TEST_SUITE_P(
    FlattenRegions, PdfFlattenRegionsTest,
    testing::Values(
        TFlatCase{"OneTransparentFill", "0 1 0 rg 0 0 20 20 re f /GS1 gs 1 0 0 rg 50 50 40 40 re f", "", true, 1,
                  "0 0 20 20 re f /FvOpq1 gs 1 0 0 rg 50 50 40 40 re n"},
        TFlatCase{"NearShapesMerge", "/GS1 gs 10 10 20 20 re f 33 10 20 20 re f", "", true, 1, "re n"},
        TFlatCase{"FarShapesApart", "/GS1 gs 10 10 20 20 re f 40 10 20 20 re f", "", true, 2, "re n"},
        TFlatCase{"OtherXObjectCopied", "/GS1 gs 10 10 20 20 re f /P0 Do", "", true, 1, "/P0 Do"},
        TFlatCase{"TextRefused", "/GS1 gs BT /F1 12 Tf 10 10 Td (Hi) Tj ET", "", false, 0, ""},
        TFlatCase{"CoverageRefused", "/GS1 gs 0 0 180 180 re f", "", false, 0, ""},
        TFlatCase{"GroupOnlyRefused", "0 0 10 10 re f", "/Group << /S /Transparency >>", false, 0, ""},
        TFlatCase{"TooManyRegionsRefused", ManyRects(kPdfFlattenMaxRegions + 1), "", false, 0, ""}),
    [](const testing::TestParamInfo<TFlatCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(PdfFlattenRegions, StrokeGrownByScaledLineWidth)
{
  // Width 4 under scale 2: grown by 4 * 2 / 2 + 1 = 5, then by 1.5; the patch covers it.
  auto doc = TpdfDocument::LoadFromBytes(Page("q 2 0 0 2 0 0 cm /GS1 gs 4 w 20 20 m 40 20 l S Q"));
  int32_t count = 0;
  ASSERT_TRUE(PdfFlattenRegions(*doc, 0, 72, PdfSkiaPlateRaster(*doc), count));
  const QByteArray after = doc->GetPage(0)->ContentData();
  // On the page the line runs from (40, 40) to (80, 40). Grown by 6.5 it covers 33.5 to 86.5
  // across and 33.5 to 46.5 up, and widened to whole units that is 33 to 87 and 33 to 47: 54 by 14
  // at (33, 33).
  EXPECT_TRUE(after.contains("\nq 54 0 0 14 33 33 cm /FvFlat1 Do Q")) << after.toStdString();
}

// The flattened page renders like the original blended in CMYK (PSNR of the renders). Ghostscript
// renders, as it honours the group's CMYK blending space where pdftoppm blends in RGB.
TEST(PdfFlattenRegions, GhostscriptRendersLikeTheOriginal)
{
  FV_REQUIRE_TOOL("gs");
  // The half-transparent square lies partly over the opaque cyan strip and partly over bare paper,
  // so the patch must contain blended as well as plain areas. The stroke forms a second
  // transparent object.
  const QByteArray original = Page("1 0 0 0 k 0 0 200 60 re f /GS1 gs 0 1 1 0 k 30 30 60 60 re f 0 0 0 1 K 120 120 m 180 180 l S",
                                 "/Group << /S /Transparency /CS /DeviceCMYK >>");
  auto doc = TpdfDocument::LoadFromBytes(original);
  int32_t count = 0;
  ASSERT_TRUE(PdfFlattenRegions(*doc, 0, 150, PdfSkiaPlateRaster(*doc), count));
  const QString dir = FvTestTempDir();
  FvTestWriteFile(dir + QStringLiteral("/orig.pdf"), original);
  doc->SaveToFile(dir + QStringLiteral("/flat.pdf"));
  QImage img[2];
  int k = 0;
  for (const QString& name : {QStringLiteral("orig"), QStringLiteral("flat")}) {
    ASSERT_EQ(FvTestRunTool(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                                                 QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=png16m"),
                                                 QStringLiteral("-r150"), QStringLiteral("-o"), dir + u'/' + name + QStringLiteral(".png"),
                                                 dir + u'/' + name + QStringLiteral(".pdf")})
                  .ExitCode,
              0);
    img[k++] = QImage(dir + u'/' + name + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
  }
  // The loops below read both images at the same positions, so unequal sizes have to stop the test
  // here.
  ASSERT_EQ(img[0].size(), img[1].size());
  double sum = 0;
  for (int y = 0; y < img[0].height(); ++y)
    for (int x = 0; x < img[0].width(); ++x) {
      const QRgb a = img[0].pixel(x, y), b = img[1].pixel(x, y);
      for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) sum += double(d) * d;
    }
  const double mse = sum / (3.0 * img[0].width() * img[0].height());
  // Identical images would lead to a division by zero, so they are given a fixed high value.
  const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  // 30 dB means a mean squared error of 65025 / 1000 = 65, or about 8 levels of 255 per channel.
  // That leaves room for resampled edges but not for a wrong blend over a large area.
  EXPECT_GE(psnr, 30) << psnr;
}

}  // namespace
