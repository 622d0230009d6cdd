// Inks of a document, plate coverage and the output-preview composition; plates of the page
// renderer against Ghostscript's ink_cov and tiffsep devices.
#include "pdf/prepress/Folvane.Inks.h"

#include "pdf/prepress/tests/Prepress.TestUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include <cmath>

namespace {

// Builds small PDFs in memory and checks the ink list, the coverage figures and the preview pixels
// computed from them. Coverage asks a callback for one plate per ink, a byte per pixel running
// from 0 for no ink to 255 for full ink. The earlier coverage tests hand in made-up plates, so
// their results can be worked out by hand; the last two tests render real plates and compare them
// with Ghostscript at the same 50 dpi. Names, plates and averages are tied together by index, with
// the four process inks ahead of the spots.
const QByteArray kGoldFn = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.3 1 0.1] /N 1 >>";

// One page whose resources are ARes and content AContent; AExtra are objects 5 onwards.
QByteArray OnePage(const QByteArray& ARes, const QByteArray& AContent, const std::vector<QByteArray>& AExtra = {},
                   const QByteArray& APageExtra = QByteArray())
{
  // The position in this vector gives the object number, so the references written here hold only
  // in this order: catalog 1, page tree 2, page 3, content 4. APageExtra lands inside the page
  // dictionary, as with /Annots [7 0 R].
  std::vector<QByteArray> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288 288] /Resources " + ARes + " /Contents 4 0 R " + APageExtra + " >>",
      FvPrepressStream("", AContent)};
  bodies.insert(bodies.end(), AExtra.begin(), AExtra.end());
  return FvPrepressPdf(bodies);
}

QStringList InkNames(const std::vector<TpdfInk>& AInks)
{
  QStringList r;
  for (const TpdfInk& i : AInks) r << i.Name;
  return r;
}

// Spots holds the names expected after the four process inks; their order is free, because the
// test sorts both sides.
struct TCollectCase {
  const char* Name;
  QByteArray Pdf;
  QStringList Spots;
};

std::vector<TCollectCase> CollectCases()
{
  // The tint function is referenced as object 5, so a case that uses this space must pass kGoldFn
  // first in its extra objects.
  const QByteArray sepGold = "[/Separation /Gold /DeviceCMYK 5 0 R]";
  // The cases hide a spot colour in different places: page resources, a DeviceN list, the base of
  // an Indexed space, an annotation's appearance, a Type 3 font's resources, shadings, patterns
  // and images. In the annotation case the extras become function 5, form 6 and annotation 7. Cyan
  // and All yield no spot although they are written as Separation spaces.
  return {
      {"NoSpots", OnePage("<< /ColorSpace << /A /DeviceRGB >> >>", "0 0 1 rg 0 0 10 10 re f"), {}},
      {"ProcessAndAllIgnored",
       OnePage("<< /ColorSpace << /A [/Separation /Cyan /DeviceCMYK 5 0 R] /B [/Separation /All /DeviceCMYK 5 0 R] >> >>", "",
               {kGoldFn}),
       {}},
      {"SeparationOnce",
       OnePage("<< /ColorSpace << /A " + sepGold + " /B " + sepGold + " >> >>", "", {kGoldFn}),
       {"Gold"}},
      {"DeviceNWithoutColorants",
       OnePage("<< /ColorSpace << /A [/DeviceN [/Cyan /Magenta /Silver] /DeviceCMYK 5 0 R] >> >>", "",
               {"<< /FunctionType 2 /Domain [0 1 0 1 0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>"}),
       {"Silver"}},
      {"IndexedOverSeparation",
       OnePage("<< /ColorSpace << /A [/Indexed " + sepGold + " 1 <00FF>] >> >>", "", {kGoldFn}),
       {"Gold"}},
      {"InsideAnnotationAppearance",
       OnePage("<< >>", "", {kGoldFn, FvPrepressStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ColorSpace << /S " + sepGold + " >> >>", ""),
                              "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 6 0 R >> >>"},
               "/Annots [7 0 R]"),
       {"Gold"}},
      {"InsideType3Glyphs",
       OnePage("<< /Font << /F 6 0 R >> >>", "",
               {kGoldFn, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
                         "/Encoding << /Differences [] >> /FirstChar 0 /LastChar 0 /Widths [0] "
                         "/Resources << /ColorSpace << /S [/Separation /Varnish /DeviceCMYK 5 0 R] >> >> >>"}),
       {"Varnish"}},
      {"ShadingAndPatternAndImage",
       OnePage("<< /Shading << /Sh << /ShadingType 2 /ColorSpace [/Separation /One /DeviceCMYK 5 0 R] /Coords [0 0 1 0] /Function 5 0 R >> >> "
               "/Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace [/Separation /Two /DeviceCMYK 5 0 R] /Coords [0 0 1 0] /Function 5 0 R >> >> >> "
               "/XObject << /I 6 0 R >> >>",
               "", {kGoldFn, FvPrepressStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                               "/ColorSpace [/Separation /Three /DeviceCMYK 5 0 R]", "A")}),
       {"One", "Three", "Two"}},
  };
}

class PdfCollectInksTest : public testing::TestWithParam<TCollectCase> {};

TEST_P(PdfCollectInksTest, ListsProcessInksThenSpots)
{
  auto doc = TpdfDocument::LoadFromBytes(GetParam().Pdf);
  const std::vector<TpdfInk> inks = PdfCollectInks(*doc);
  // Stops the test here on a short list, since the loop below reads the indexes 0 to 3 directly.
  ASSERT_GE(inks.size(), 4u);
  EXPECT_EQ(InkNames(inks).mid(0, 4), (QStringList{"Cyan", "Magenta", "Yellow", "Black"}));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(inks[size_t(i)].Process);
  QStringList spots = InkNames(inks).mid(4);
  QStringList expected = GetParam().Spots;
  // Resource dictionaries keep their order, shadings before patterns; compare as sets where
  // a case has several.
  spots.sort();
  expected.sort();
  EXPECT_EQ(spots, expected);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Inks, PdfCollectInksTest, testing::ValuesIn(CollectCases()),
                         [](const auto& I) { return std::string(I.param.Name); });

// A Separation has an alternate colour of its own: Gold at tint 1 gives C1, that is RGB 0.8, 0.6,
// 0.2. Silver is one colorant among several in a DeviceN space, whose function only describes the
// mixture, so it is expected as a plain 0.5 grey.
TEST(PdfCollectInks, SpotPreviewIsItsAlternateAtFullTintAndDeviceNColorantIsGrey)
{
  auto doc = TpdfDocument::LoadFromBytes(OnePage(
      "<< /ColorSpace << /A [/Separation /Gold /DeviceRGB 5 0 R] /B [/DeviceN [/Cyan /Silver] /DeviceCMYK 6 0 R] >> >>", "",
      {"<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.8 0.6 0.2] /N 1 >>",
       "<< /FunctionType 2 /Domain [0 1 0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>"}));
  const std::vector<TpdfInk> inks = PdfCollectInks(*doc);
  // Four process inks plus Gold and Silver; the Cyan named in the DeviceN space must not add a
  // second entry.
  ASSERT_EQ(inks.size(), 6u);
  EXPECT_EQ(inks[4].Name, "Gold");
  EXPECT_NEAR(inks[4].R, 0.8, 0.01);
  EXPECT_NEAR(inks[4].G, 0.6, 0.01);
  EXPECT_NEAR(inks[4].B, 0.2, 0.01);
  EXPECT_EQ(inks[5].Name, "Silver");
  EXPECT_EQ(inks[5].R, 0.5);
  EXPECT_FALSE(inks[5].Process);
}

// Both spaces name the same 5000 colorants, so the list must hold 4 + 5000 entries and not 10004.
TEST(PdfCollectInks, ThousandsOfDeviceNColorantsAreListedOnceAndRenderBounded)
{
  QByteArray names;
  for (int i = 0; i < 5000; ++i) names += "/S" + QByteArray::number(i) + " ";
  auto doc = TpdfDocument::LoadFromBytes(OnePage("<< /ColorSpace << /A [/DeviceN [" + names + "] /DeviceCMYK 5 0 R] /B [/DeviceN [" + names + "] /DeviceCMYK 5 0 R] >> >>", "", {kGoldFn}));
  const std::vector<TpdfInk> inks = PdfCollectInks(*doc);
  EXPECT_EQ(inks.size(), 5004u);
  int calls = 0;
  // Counts the plates requested. The one-pixel plate keeps thousands of inks cheap, and its single
  // byte matches the reported 1 x 1 size.
  TpdfPlateRaster raster = [&](int, double, const QString&, bool, int& W, int& H) {
    ++calls;
    W = H = 1;
    return QByteArray(1, char(0));
  };
  const TpdfInkCoverage c = PdfInkCoverage(*doc, 0, 50, 300, raster);
  // The cap limits the rendering, not the result: inks beyond it still have an entry in Average,
  // so indexes keep matching the ink list.
  EXPECT_EQ(calls, kPdfInkMaxPlates);
  EXPECT_EQ(c.Average.size(), 5004u);
}

// A raster from fixed plates per ink name.
TpdfPlateRaster FixedRaster(const QHash<QString, QByteArray>& APlates, int AWidth, int AHeight)
{
  // Captures by copy, because the callback outlives the temporary hash passed in. An ink without
  // an entry gets a blank plate of the full size, so a test names only the inks it cares about.
  return [=](int, double, const QString& AInk, bool ASpots, int& W, int& H) {
    EXPECT_FALSE(ASpots);
    W = AWidth;
    H = AHeight;
    return APlates.value(AInk, QByteArray(qsizetype(AWidth) * AHeight, char(0)));
  };
}

TEST(PdfInkCoverage, FullProcessInksTotal400)
{
  auto doc = TpdfDocument::LoadFromBytes(OnePage("<< >>", ""));
  const QByteArray full(4, char(255));
  const TpdfInkCoverage c = PdfInkCoverage(*doc, 0, 50, 300,
                                           FixedRaster({{"Cyan", full}, {"Magenta", full}, {"Yellow", full}, {"Black", full}}, 2, 2));
  EXPECT_EQ(c.Width, 2);
  EXPECT_EQ(c.MaxTotal, 400);
  // OverLimit is a percentage of the pixels, not a count: all four lie above 300, which gives 100.
  EXPECT_EQ(c.OverLimit, 100);
  // Total holds the summed percentages per pixel, which can pass 255 and so do not fit into a
  // byte.
  EXPECT_EQ(c.Total, (std::vector<uint16_t>{400, 400, 400, 400}));
  EXPECT_EQ(c.Average, (std::vector<double>{100, 100, 100, 100}));
}

TEST(PdfInkCoverage, ShareAboveTheLimit)
{
  // 2 of 100 pixels at 320 %: full cyan, magenta and yellow plus 20 % black.
  auto doc = TpdfDocument::LoadFromBytes(OnePage("<< >>", ""));
  QByteArray cmy(100, char(0));
  QByteArray k(100, char(0));
  // Pixels 3 and 70 lie in the first and the eighth row of the 10 x 10 plate, so the share has to
  // be gathered over the whole area.
  for (int i : {3, 70}) {
    cmy[i] = char(255);
    // 51 / 255 is 20 %. Cyan, magenta and yellow alone reach 300, the limit itself; the black
    // takes these two pixels to 320.
    k[i] = char(51);
  }
  const TpdfInkCoverage c =
      PdfInkCoverage(*doc, 0, 50, 300, FixedRaster({{"Cyan", cmy}, {"Magenta", cmy}, {"Yellow", cmy}, {"Black", k}}, 10, 10));
  EXPECT_EQ(c.MaxTotal, 320);
  EXPECT_DOUBLE_EQ(c.OverLimit, 2);
}

// Cyan and black arrive as complete 2 x 2 plates. Magenta is complete but 3 pixels wide, and
// yellow has 3 bytes where 4 are needed. Both must count as 0 rather than be read past their end
// or shifted against the other plates, which leaves a total of 100 + 100.
TEST(PdfInkCoverage, UnusablePlatesAreSkipped)
{
  auto doc = TpdfDocument::LoadFromBytes(OnePage("<< >>", ""));
  TpdfPlateRaster raster = [](int, double, const QString& AInk, bool, int& W, int& H) {
    W = AInk == u"Cyan" ? 2 : AInk == u"Magenta" ? 3 : 2;
    H = 2;
    if (AInk == u"Yellow") return QByteArray(3, char(255));  // shorter than 2 x 2
    return QByteArray(qsizetype(W) * H, char(255));
  };
  const TpdfInkCoverage c = PdfInkCoverage(*doc, 0, 50, 0, raster);
  EXPECT_EQ(c.Average, (std::vector<double>{100, 0, 0, 100}));
  EXPECT_EQ(c.MaxTotal, 200);
  // The limit passed above is 0, which turns the check off: nothing counts as over it although the
  // pixels total 200.
  EXPECT_EQ(c.OverLimit, 0);
  // Without a callback the result is empty, with not even the ink names filled in.
  EXPECT_TRUE(PdfInkCoverage(*doc, 0, 50, 300, nullptr).Inks.isEmpty());
}

TEST(PdfSimulateInks, FilmsMultiplyOverWhite)
{
  std::vector<TpdfInk> inks = PdfCollectInks(*TpdfDocument::LoadFromBytes(OnePage("<< >>", "")));
  // Puts black before cyan, so the test shows that a plate belongs to the ink at the same index
  // and not to a fixed process position.
  inks = {inks[3], inks[0]};
  // Pixel 0: full black; pixel 1: nothing; pixel 2 lies past the short cyan plate.
  const QByteArray rgba =
      PdfSimulateInks({QByteArray("\xFF\x00\x00", 3), QByteArray("\x00\x00", 2)}, inks, 3, 1);
  // Three pixels of four bytes, RGBA. The byte literals carry explicit lengths because a plain C
  // string would end at its first zero byte.
  ASSERT_EQ(rgba.size(), 12);
  EXPECT_EQ(rgba.left(4), QByteArray("\x24\x1F\x21\xFF", 4));  // 36, 31, 33
  EXPECT_EQ(rgba.mid(4, 4), QByteArray("\xFF\xFF\xFF\xFF", 4));
}

// --- Against Ghostscript ------------------------------------------------------------------------

const QString kProfilePath = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");

// Handing the renderer the CMYK profile from Ghostscript's own directory lets both sides convert
// the RGB area alike. Callers check that the file exists before they get here.
QByteArray OutputProfile()
{
  const QByteArray p = FvTestReadFile(kProfilePath);
  return p;
}

// Flat areas on a 25-pixel grid at 50 dpi (36 pt), so that edges fall between pixels.
QByteArray PrintPage(bool ASpot)
{
  // 36 pt at 50 dpi are 36 / 72 * 50 = 25 pixels, and the page is 200 x 200 pixels. An edge inside
  // a pixel would be smoothed differently by the two renderers and blur the comparison.
  QByteArray content =
      "0.2 0.4 0 0.1 k 0 0 144 288 re f\n"
      "1 0.9 0.8 1 k 144 144 144 144 re f\n"
      "0 0 1 0 k 180 36 72 72 re f\n"
      "0 0 0 0.5 k 0 216 288 36 re f\n"
      "0.2 0.6 0.9 rg 36 144 72 36 re f\n";
  // Gold is painted last, over part of the first area. Without it the colour space still stands in
  // the resources, though no content uses it.
  if (ASpot) content += "/CS0 cs 0.7 scn 36 36 72 72 re f\n";
  return OnePage("<< /ColorSpace << /CS0 [/Separation /Gold /DeviceCMYK 5 0 R] >> >>", content, {kGoldFn});
}

// A failed write is recorded but does not end the test; the path is returned either way.
QString WriteTemp(const QString& AName, const QByteArray& AData)
{
  const QString path = FvTestTempDir() + u'/' + AName;
  EXPECT_TRUE(FvTestWriteFile(path, AData));
  return path;
}

TEST(PdfInkCoverageOracle, ProcessAveragesEqualGhostscriptInkCov)
{
  FV_REQUIRE_TOOL("gs");
  if (!QFile::exists(kProfilePath)) FV_TEST_MISSING("libgs-common missing");
  const QString path = WriteTemp(QStringLiteral("inkcov.pdf"), PrintPage(false));
  // "-o -" sends the figures to standard output, and -r50 has to match the 50 dpi given to
  // PdfInkCoverage below.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("gs"), {"-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-o", "-",
                                                              "-sDEVICE=ink_cov", "-r50", path});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  // ink_cov pads its columns with blanks; simplified() reduces them to single ones so that the
  // first four parts are the C, M, Y and K averages in percent.
  const QStringList parts = QString::fromLatin1(r.Stdout).simplified().split(u' ');
  ASSERT_GE(parts.size(), 4);
  auto doc = TpdfDocument::LoadFromBytes(PrintPage(false));
  const TpdfInkCoverage c = PdfInkCoverage(*doc, 0, 50, 300, PdfSkiaPlateRaster(*doc, OutputProfile()));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.Average[size_t(i)], parts[i].toDouble(), 0.5) << c.Inks[i].toStdString();
}

TEST(PdfInkCoverageOracle, PlatesEqualGhostscriptSeparations)
{
  FV_REQUIRE_TOOL("gs");
  if (!QFile::exists(kProfilePath)) FV_TEST_MISSING("libgs-common missing");
  const QString dir = FvTestTempDir() + QStringLiteral("/tiffsep");
  QDir().mkpath(dir);
  const QString path = WriteTemp(QStringLiteral("tiffsep.pdf"), PrintPage(true));
  // tiffsep writes a composite under the given name and one grey file per ink beside it, such as
  // sep(Gold).tif.
  const TFvToolResult r =
      FvTestRunTool(QStringLiteral("gs"), {"-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=tiffsep", "-r50",
                                           "-sCompression=none", "-o", dir + QStringLiteral("/sep.tif"), path});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();

  auto doc = TpdfDocument::LoadFromBytes(PrintPage(true));
  const std::vector<TpdfInk> inks = PdfCollectInks(*doc);
  // The separations tiffsep writes are exactly the inks collected.
  QSet<QString> written;
  // The pattern leaves out the composite sep.tif. Cutting 4 characters in front and 5 behind
  // leaves the ink name: "sep(Gold).tif" has 13 characters, so mid(4, 4) gives "Gold".
  for (const QString& f : QDir(dir).entryList({QStringLiteral("sep(*).tif")}))
    written.insert(f.mid(4, f.size() - 9));
  QSet<QString> collected;
  for (const TpdfInk& i : inks) collected.insert(i.Name);
  EXPECT_EQ(written, collected);

  const TpdfInkCoverage c = PdfInkCoverage(*doc, 0, 50, 300, PdfSkiaPlateRaster(*doc, OutputProfile()));
  std::vector<int> sum;
  int w = 0;
  int h = 0;
  for (size_t i = 0; i < inks.size(); ++i) {
    const QByteArray sep = FvReadGrayTiff(FvTestReadFile(dir + QStringLiteral("/sep(%1).tif").arg(inks[i].Name)), w, h);
    // An empty plate would lead to a division by zero in the mean below.
    ASSERT_FALSE(sep.isEmpty()) << inks[i].Name.toStdString();
    ASSERT_EQ(w, c.Width);
    ASSERT_EQ(h, c.Height);
    // Sized by the first plate; the size checks above keep later plates from indexing past it.
    if (sum.empty()) sum.assign(sep.size(), 0);
    double mean = 0;
    // tiffsep's separations hold 255 for no ink.
    for (qsizetype k = 0; k < sep.size(); ++k) {
      // The cast matters where char is signed: a byte of 200 would read as -56 and give 311
      // instead of 55.
      const int ink = 255 - uint8_t(sep[k]);
      mean += ink;
      sum[size_t(k)] += ink;
    }
    mean = mean / double(sep.size()) / 255 * 100;
    EXPECT_NEAR(c.Average[i], mean, 1.0) << inks[i].Name.toStdString();
  }
  int maxSum = 0;
  for (int v : sum) maxSum = std::max(maxSum, v);
  // The heaviest total is compared as a rounded percentage. The fill 1 0.9 0.8 1 sums to about 944
  // of 255 per ink, or 370 %, whichever way its 229.5 was rounded.
  EXPECT_EQ(c.MaxTotal, std::nearbyint(maxSum / 255.0 * 100));
}

}  // namespace
