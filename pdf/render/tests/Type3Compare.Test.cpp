// Type 3 glyphs against pdftoppm and mutool draw: the colour a glyph takes (a d0 glyph its
// own colour or the text's fill colour, a d1 glyph always the text's) and the advance (widths
// in glyph space; a code without a width does not advance).
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/tests/PageCompare.h"
#include "pdf/text/tests/TextTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

constexpr double kDpi = 100;

// A Type 3 font over the glyphs "a" (d0, no colour), "b" (d1, sets red, which must not show)
// and "c" (d0, green); AWidths and AFirst as in the font dictionary, AMatrix its FontMatrix.
int32_t AddType3(TTestPdf& APdf, const QByteArray& AMatrix, const QByteArray& AWidths, const QByteArray& ALastChar,
                 const QByteArray& AGlyphA = "1000 0 d0 0 0 800 800 re f")
{
  const int32_t a = APdf.AddStream({}, AGlyphA);
  const int32_t b = APdf.AddStream({}, "1200 0 0 0 800 800 d1 1 0 0 rg 0 0 800 800 re f");
  const int32_t c = APdf.AddStream({}, "800 0 d0 0 1 0 rg 0 0 700 700 re f");
  auto ref = [](int32_t N) { return QByteArray::number(N) + " 0 R"; };
  return APdf.Add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix " + AMatrix +
                  " /CharProcs << /a " + ref(a) + " /b " + ref(b) + " /c " + ref(c) +
                  " >> /Encoding << /Type /Encoding /Differences [97 /a /b /c] >> /FirstChar 97 /LastChar " + ALastChar +
                  " /Widths " + AWidths + " >>");
}

TEST(Type3Compare, ColourAndAdvanceAsViewersDrawThem)
{
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!FvTestHaveTool(tool)) {
      if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << tool << " missing";
      GTEST_SKIP() << tool << " missing";
    }
  TTestPdf pdf;
  const int32_t full = AddType3(pdf, "[0.001 0 0 0.001 0 0]", "[1000 1200 800]", "99");
  const int32_t partial = AddType3(pdf, "[0.001 0 0 0.001 0 0]", "[1000]", "97");
  const int32_t flipped =
      AddType3(pdf, "[0.001 0 0 -0.001 0 0]", "[1000 1200 800]", "99", "1000 0 d0 0 0 m 800 -800 l 0 -800 l f");
  const int32_t tenth = AddType3(pdf, "[0.1 0 0 0.1 0 0]", "[10 12 8]", "99", "10 0 d0 0 0 8 8 re f");
  auto ref = [](int32_t N) { return QByteArray::number(N) + " 0 R"; };
  pdf.AddPage("0 0 1 rg BT /F 30 Tf 40 720 Td (abcabc) Tj ET\n"
              "BT /P 30 Tf 40 660 Td (abcaba) Tj ET\n"
              "BT /L 30 Tf 40 630 Td (abca) Tj ET\n"
              "BT /T 30 Tf 40 560 Td 2 Tc 150 Tz (acab) Tj ET",
              "<< /Font << /F " + ref(full) + " /P " + ref(partial) + " /L " + ref(flipped) + " /T " + ref(tenth) +
                  " >> >>");
  const QString dir = FvTestTempDir(), file = dir + "/type3.pdf";
  ASSERT_TRUE(FvTestWriteFile(file, pdf.Bytes()));
  QImage pp, mu;
  FvRenderReferences(file, dir, kDpi, pp, mu);
  ASSERT_FALSE(pp.isNull() || mu.isNull());
  std::unique_ptr<TpdfDocument> doc = pdf.Load();
  const QImage ours = PdfSkiaPageImage(*doc, 0, kDpi / 72);
  struct TLine {
    const char* Name;
    double Bottom, Top;
  };
  for (const TLine& line : {TLine{"widths", 710, 760}, TLine{"missing widths", 650, 700},
                            TLine{"flipped matrix", 595, 640}, TLine{"glyph space of a tenth", 550, 600}}) {
    const QImage o = FvPageArea(ours, kDpi, 792, 30, line.Bottom, 350, line.Top);
    const double vsPoppler = FvPsnr(o, FvPageArea(pp, kDpi, 792, 30, line.Bottom, 350, line.Top));
    const double vsMupdf = FvPsnr(o, FvPageArea(mu, kDpi, 792, 30, line.Bottom, 350, line.Top));
    EXPECT_GE(std::max(vsPoppler, vsMupdf), 30) << line.Name << ": poppler " << vsPoppler << " dB, mupdf " << vsMupdf;
  }
}

}  // namespace
