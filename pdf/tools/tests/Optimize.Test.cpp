// Size optimisation: which images are downsampled or recompressed (a table of image kinds),
// unused resources, duplicates, metadata of files claiming a standard, and the outside view:
// qpdf --check, pdfimages -list for the resolution and pdftoppm + compare for the looks.

#include "pdf/tools/Folvane.Optimize.h"

#include "pdf/core/Folvane.Filters.h"
#include "platform/testing/FvTestUtil.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace {

// W x H pixels of a smooth colour gradient (or grey when AGrey), 3 bytes each.
QByteArray Gradient(int AW, int AH, bool AGrey)
{
  QByteArray px;
  // A 1200 x 800 image takes 2,880,000 bytes, so the buffer is sized once instead of growing pixel
  // by pixel.
  px.reserve(AW * AH * 3);
  for (int y = 0; y < AH; ++y)
    for (int x = 0; x < AW; ++x) {
      // Integer division keeps red and green below 255 (x = 1199 of 1200 gives 254) and blue below
      // 127. With AGrey all three bytes repeat r, so such an image varies from left to right only.
      const char r = char(x * 255 / AW), g = char(y * 255 / AH), b = char((x + y) * 127 / (AW + AH));
      px.append(r).append(AGrey ? r : g).append(AGrey ? r : b);
    }
  return px;
}

// Builds an image XObject around raw samples and returns its object number for ShowImage. APixels
// must hold AW * AH pixels in the component count of the colour space that finally stands in the
// dictionary.
int32_t AddImage(TpdfDocument& ADoc, int AW, int AH, const QString& ASpace, QByteArray APixels,
                 const std::function<void(TpdfDocument&, TpdfDict&)>& ATweak = {})
{
  auto stream = std::make_unique<TpdfStream>();
  TpdfDict* d = stream->Dict();
  d->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
  d->PutName(QStringLiteral("Subtype"), QStringLiteral("Image"));
  d->PutInt(QStringLiteral("Width"), AW);
  d->PutInt(QStringLiteral("Height"), AH);
  d->PutName(QStringLiteral("ColorSpace"), ASpace);
  d->PutInt(QStringLiteral("BitsPerComponent"), 8);
  // Runs after the standard entries are set, so a tweak can replace them, as the ICC cases do with
  // ColorSpace. It also gets the document, because a tweak may have to add objects of its own. An
  // empty std::function must be skipped; calling it would throw.
  if (ATweak) ATweak(ADoc, *d);
  PdfSetStreamData(stream.get(), APixels, true);
  return ADoc.AddObject(std::move(stream));
}

// One page showing image ANum AShownWidth points wide, with an unused font and XObject entry.
void ShowImage(TpdfDocument& ADoc, int32_t ANum, double AShownWidth, double AShownHeight)
{
  TpdfPage* page = ADoc.InsertPage(ADoc.PageCount(), TpdfRect{0, 0, 300, 300});
  // An image fills the unit square, so the cm matrix alone sets its printed size and thereby its
  // resolution: 1200 px across 144 pt (2 inches) are 600 ppi.
  page->SetContentData(QStringLiteral("q %1 0 0 %2 20 100 cm /Im1 Do Q").arg(AShownWidth).arg(AShownHeight).toLatin1(),
                       true);
  TpdfDict* res = page->ResourcesForWrite();
  auto xo = std::make_unique<TpdfDict>();
  xo->PutRef(QStringLiteral("Im1"), ANum, 0);
  // Both names refer to the same object, but the content draws only Im1. Removing this entry must
  // therefore leave the image itself alive.
  xo->PutRef(QStringLiteral("Unbenutzt"), ANum, 0);
  res->Put(QStringLiteral("XObject"), std::move(xo));
  auto fonts = std::make_unique<TpdfDict>();
  auto font = std::make_unique<TpdfDict>();
  font->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  font->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
  font->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
  // The content selects no font at all, so F9 is the second unused entry; together with the spare
  // image name it makes the 2 removed resources the tests below expect.
  fonts->Put(QStringLiteral("F9"), std::move(font));
  res->Put(QStringLiteral("Font"), std::move(fonts));
}

void SetXmp(TpdfDocument& ADoc, const QByteArray& AXmp)
{
  auto meta = std::make_unique<TpdfStream>(nullptr, AXmp);
  meta->Dict()->PutName(QStringLiteral("Type"), QStringLiteral("Metadata"));
  meta->Dict()->PutName(QStringLiteral("Subtype"), QStringLiteral("XML"));
  ADoc.Catalog()->PutRef(QStringLiteral("Metadata"), ADoc.AddObject(std::move(meta)), 0);
}

// The pdfaid entries are what marks a file as PDF/A; here they claim part 2, conformance level B.
const QByteArray kPdfAXmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF><rdf:Description "
                            "xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' pdfaid:part='2' pdfaid:conformance='B'/>"
                            "</rdf:RDF></x:xmpmeta>";

// Adds a stand-alone profile stream and hands its object number back through ANum. The body is
// just zero bytes, so N is what tells a 3 component profile from a 4 component one.
QByteArray IccStream(TpdfDocument& ADoc, int AN, int32_t& ANum)
{
  auto profile = std::make_unique<TpdfStream>(nullptr, QByteArray(128, '\0'));
  profile->Dict()->PutInt(QStringLiteral("N"), AN);
  ANum = ADoc.AddObject(std::move(profile));
  return QByteArray();
}

struct TImageCase {
  // Becomes the last part of the test name, so it must be unique in the table and free of spaces
  // and punctuation.
  const char* Name;
  int Width;
  double ShownWidth;  // points
  const char* Space;  // "ICC3", "ICC4" for ICCBased profiles of 3 and 4 components
  bool PdfA;
  int Components;     // bytes per pixel of the stored samples
  const char* Extra;  // "mask", "decode", "" for none
  const char* Result; // "down", "recompressed", "kept"
};

class OptimizeImageTest : public testing::TestWithParam<TImageCase> {};

// Builds a one-page document from the table row, optimises it, then checks the report counters and
// the image found in the reloaded output.
TEST_P(OptimizeImageTest, ChoosesWhatToDo)
{
  const TImageCase& c = GetParam();
  TpdfDocument doc;
  // The shown height uses the same 2/3 ratio, so both axes get the same resolution: 800 px on 96
  // pt is 600 ppi, as 1200 px on 144 pt is.
  const int h = c.Width * 2 / 3;
  const QString space = QString::fromLatin1(c.Space);
  QByteArray pixels = Gradient(c.Width, h, false);
  if (c.Components == 4) {
    QByteArray cmyk;
    // Adds a zero fourth byte to each RGB triple, so that the data length fits an image of four
    // components.
    for (qsizetype i = 0; i < pixels.size(); i += 3) cmyk.append(pixels.mid(i, 3)).append('\0');
    pixels = cmyk;
  }
  // Noise makes the stored Flate data large, so a JPEG of the same size saves enough.
  for (qsizetype i = 0; i < pixels.size(); i += 7) pixels[i] = char(pixels[i] ^ char((i * 131) & 0x1F));
  // For ICC cases DeviceRGB is only a placeholder; the tweak puts the ICCBased array in its place
  // before the samples are stored.
  const int32_t num = AddImage(doc, c.Width, h, space.startsWith(u"ICC") ? QStringLiteral("DeviceRGB") : space, pixels,
                               [&](TpdfDocument& ADoc, TpdfDict& ADict) {
                                 if (space.startsWith(u"ICC")) {
                                   int32_t profile = 0;
                                   IccStream(ADoc, space == u"ICC4" ? 4 : 3, profile);
                                   auto arr = std::make_unique<TpdfArray>();
                                   arr->AddName(QStringLiteral("ICCBased"));
                                   arr->Add(std::make_unique<TpdfRef>(profile, 0));
                                   ADict.Put(QStringLiteral("ColorSpace"), std::move(arr));
                                 }
                                 // Wrapped in QByteArray so that == compares the text; two const
                                 // char pointers would be compared by address.
                                 if (QByteArray(c.Extra) == "decode")
                                   ADict.Put(QStringLiteral("Decode"), TpdfArray::FromNumbers({1, 0, 1, 0, 1, 0}));
                                 if (QByteArray(c.Extra) == "mask")
                                   ADict.PutBool(QStringLiteral("ImageMask"), true);
                               });
  ShowImage(doc, num, c.ShownWidth, c.ShownWidth * 2 / 3);
  // The XMP claim is the sole difference between IccRgbIsDownsampled and IccRgbInPdfAIsKept.
  if (c.PdfA) SetXmp(doc, kPdfAXmp);
  TpdfOptimizeReport report;
  const QByteArray out = PdfOptimize(doc, TpdfOptimizeOptions::Default(), report);
  const QByteArray expect = c.Result;
  // A downsampled image is stored as JPEG too, yet it must count only as downsampled: "down"
  // expects 1 and 0, "recompressed" 0 and 1, "kept" 0 and 0.
  EXPECT_EQ(report.ImagesDownsampled, expect == "down" ? 1 : 0);
  EXPECT_EQ(report.ImagesRecompressed, expect == "recompressed" ? 1 : 0);
  // Reading the output back makes the checks below apply to the bytes written, not to the document
  // in memory.
  auto again = TpdfDocument::LoadFromBytes(out);
  TpdfDict* xo = PdfAs<TpdfDict>(again->Resolve(again->GetPage(0)->Resources()->Get(u"XObject")));
  ASSERT_NE(xo, nullptr);
  auto* image = PdfAs<TpdfStream>(again->Resolve(xo->Get(u"Im1")));
  ASSERT_NE(image, nullptr);
  // Both "down" and "recompressed" must end as DCTDecode (JPEG); "kept" must have any other
  // filter.
  EXPECT_EQ(image->Dict()->NameValue(u"Filter") == u"DCTDecode", expect != "kept");
  if (expect == "down") {
    // 1200 * 72 / 144 = 600 ppi, then 1200 * 150 / 600 = 300 px. The divisions are integer ones,
    // so a new "down" row needs a shown width of at least 1 pt and numbers that divide evenly.
    EXPECT_EQ(image->Dict()->IntValue(u"Width"), c.Width * 150 / (c.Width * 72 / int(c.ShownWidth)));
  }
}

// From CmykIsKept on, the rows repeat the 1200 px on 144 pt of the first row. Resolution alone
// would have them downsampled, so a "kept" there is due to colour space, PDF/A claim or Decode
// array.
const TImageCase kImageCases[] = {
    // 1200 px on 144 pt = 600 ppi: down to 300 px for 150 dpi.
    {"RgbAt600PpiIsDownsampled", 1200, 144, "DeviceRGB", false, 3, "", "down"},
    // 400 px on 144 pt = 200 ppi, not above 225: recompressed only.
    {"RgbAt200PpiIsRecompressed", 400, 144, "DeviceRGB", false, 3, "", "recompressed"},
    // 16 px on 1 pt is far above the target, but so small an image is never downsampled (and
    // a JPEG of it saves nothing).
    {"SixteenPixelsNeverDownsampled", 16, 1, "DeviceRGB", false, 3, "", "kept"},
    {"CmykIsKept", 1200, 144, "DeviceCMYK", false, 4, "", "kept"},
    {"IccWithFourComponentsIsKept", 1200, 144, "ICC4", false, 4, "", "kept"},
    {"IccRgbIsDownsampled", 1200, 144, "ICC3", false, 3, "", "down"},
    // In a PDF/A file an ICC image would turn into DeviceRGB: left as it is.
    {"IccRgbInPdfAIsKept", 1200, 144, "ICC3", true, 3, "", "kept"},
    {"DeviceRgbInPdfAIsDownsampled", 1200, 144, "DeviceRGB", true, 3, "", "down"},
    {"DecodeArrayIsKept", 1200, 144, "DeviceRGB", false, 3, "decode", "kept"},
};
INSTANTIATE_TEST_SUITE_P(Kinds, OptimizeImageTest, testing::ValuesIn(kImageCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The image is declared DeviceRGB, so only the samples, with three equal bytes per pixel, show
// that it is grey. No noise is added here, since it would make the bytes of a pixel differ.
TEST(OptimizeTest, GreyStoredAsRgbBecomesGreyJpeg)
{
  TpdfDocument doc;
  ShowImage(doc, AddImage(doc, 1200, 800, QStringLiteral("DeviceRGB"), Gradient(1200, 800, true)), 144, 96);
  TpdfOptimizeReport report;
  auto again = TpdfDocument::LoadFromBytes(PdfOptimize(doc, TpdfOptimizeOptions::Default(), report));
  auto* xo = PdfAs<TpdfDict>(again->Resolve(again->GetPage(0)->Resources()->Get(u"XObject")));
  auto* image = PdfAs<TpdfStream>(again->Resolve(xo->Get(u"Im1")));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Dict()->NameValue(u"ColorSpace"), QStringLiteral("DeviceGray"));
  // The unused image entry and the unused font are gone.
  EXPECT_EQ(report.ResourcesRemoved, 2);
  EXPECT_FALSE(xo->Has(u"Unbenutzt"));
}

TEST(OptimizeTest, IdenticalStreamsMergeAndSummaryCountsThem)
{
  TpdfDocument doc;
  ShowImage(doc, AddImage(doc, 20, 20, QStringLiteral("DeviceRGB"), Gradient(20, 20, false)), 20, 20);
  auto a = std::make_unique<TpdfStream>(nullptr, QByteArray("gleiche Schriftdaten"));
  auto b = std::make_unique<TpdfStream>(nullptr, QByteArray("gleiche Schriftdaten"));
  auto arr = std::make_unique<TpdfArray>();
  arr->Add(std::make_unique<TpdfRef>(doc.AddObject(std::move(a)), 0));
  arr->Add(std::make_unique<TpdfRef>(doc.AddObject(std::move(b)), 0));
  // Hanging the array in the catalog keeps both streams reachable, so they are merged as
  // duplicates rather than being merely unreferenced.
  doc.Catalog()->Put(QStringLiteral("Daten"), std::move(arr));
  TpdfOptimizeOptions o;
  // Keeps the first two numbers of the summary at 0.
  o.RecompressImages = false;
  TpdfOptimizeReport report;
  PdfOptimize(doc, o, report);
  EXPECT_EQ(report.Duplicates, 1);
  EXPECT_EQ(report.Summary(),
            QStringLiteral("Bilder verkleinert: 0, neu komprimiert: 0, doppelte Objekte: 1, unbenutzte Ressourcen: 2"));
  // Sizes set by hand give round figures: 2048000 / 1024 = 2,000 KB and half of that. The size
  // part follows the first semicolon, hence section 1 with its leading space.
  report.BytesBefore = 2048000;
  report.BytesAfter = 1024000;
  EXPECT_EQ(report.Summary().section(u';', 1), QStringLiteral(" Größe: 2,000 KB → 1,000 KB (50 %)"));
}

struct TMetaCase {
  const char* Name;
  const char* Xmp;
  bool Kept;
};
class OptimizeMetadataTest : public testing::TestWithParam<TMetaCase> {};

TEST_P(OptimizeMetadataTest, KeptWhenAStandardIsClaimed)
{
  TpdfDocument doc;
  ShowImage(doc, AddImage(doc, 20, 20, QStringLiteral("DeviceRGB"), Gradient(20, 20, false)), 20, 20);
  SetXmp(doc, GetParam().Xmp);
  TpdfOptimizeOptions o;
  // With removal switched on, a claim in the XMP is the only thing that can keep the metadata
  // here.
  o.RemoveMetadata = true;
  TpdfOptimizeReport report;
  auto again = TpdfDocument::LoadFromBytes(PdfOptimize(doc, o, report));
  EXPECT_EQ(again->Catalog()->Has(u"Metadata"), GetParam().Kept);
}

// Three prefixes count as claims: pdfaid, pdfuaid and pdfxid. The snippets are bare elements
// without namespace declarations, so a claim must be recognised without a complete XMP packet.
const TMetaCase kMetaCases[] = {
    {"PdfA", "<x pdfaid:part='2'/>", true},
    {"PdfUa", "<x pdfuaid:part='1'/>", true},
    {"PdfX", "<x pdfxid:GTS_PDFXVersion='PDF/X-4'/>", true},
    {"Plain", "<x dc:title='Nur ein Titel'/>", false},
};
INSTANTIATE_TEST_SUITE_P(Claims, OptimizeMetadataTest, testing::ValuesIn(kMetaCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// qpdf finds nothing to complain about, pdfimages sees the target resolution, and the page
// looks the same (PSNR of the pdftoppm renderings at least 30 dB).
TEST(OptimizeTest, OutsideToolsAgree)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdfimages");
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("compare");
  TpdfDocument doc;
  ShowImage(doc, AddImage(doc, 1200, 800, QStringLiteral("DeviceRGB"), Gradient(1200, 800, false)), 144, 96);
  const QString dir = FvTestTempDir();
  const QString in = dir + QStringLiteral("/ein.pdf"), out = dir + QStringLiteral("/aus.pdf");
  ASSERT_TRUE(FvTestWriteFile(in, doc.SaveToBytes()));
  // The optimiser works on the saved file, so the "before" rendering further down shows exactly
  // its input.
  auto loaded = TpdfDocument::LoadFromFile(in);
  TpdfOptimizeReport report;
  ASSERT_TRUE(FvTestWriteFile(out, PdfOptimize(*loaded, TpdfOptimizeOptions::Default(), report)));
  EXPECT_LT(report.BytesAfter, report.BytesBefore);

  // qpdf also returns a nonzero code for mere warnings, so 0 demands more than a readable file.
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {"--check", out});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();

  const TFvToolResult list = FvTestRunTool(QStringLiteral("pdfimages"), {"-list", out});
  // The list starts with a header line and a dashed line; the first image is therefore lines[2].
  const QStringList lines = QString::fromUtf8(list.Stdout).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 3);
  // Header titles are no guide to the indices, because "object ID" stands for two columns: object
  // 10, ID 11, then x-ppi 12 and y-ppi 13.
  const QStringList cols = lines[2].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  ASSERT_GE(cols.size(), 14);
  EXPECT_EQ(cols[3], QStringLiteral("300"));  // width
  EXPECT_EQ(cols[8], QStringLiteral("jpeg"));
  EXPECT_EQ(cols[12], QStringLiteral("150"));  // x-ppi
  EXPECT_EQ(cols[13], QStringLiteral("150"));  // y-ppi

  // pdftoppm appends ".png" to the name it is given, and -singlefile leaves out the page number,
  // so ein.pdf is rendered to ein.pdf.png.
  for (const QString& f : {in, out})
    ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"), {"-r", "100", "-png", "-singlefile", f, f}).ExitCode, 0);
  // compare writes the metric to stderr and returns nonzero when images differ at all, so its exit
  // code is not checked.
  const TFvToolResult psnr =
      FvTestRunTool(QStringLiteral("compare"), {"-metric", "PSNR", in + ".png", out + ".png", "null:"});
  // Takes the text before the first space, as some versions add a normalised value in brackets.
  // Text that is no number becomes 0 and fails the check.
  const double db = QString::fromUtf8(psnr.Stderr).section(u' ', 0, 0).toDouble();
  EXPECT_GE(db, 30.0) << psnr.Stderr.toStdString();
}

}  // namespace
