// Print standards: detection of the claimed standard, colour-space flags and the small helpers.
#include "pdf/prepress/Folvane.XVersion.h"

#include "pdf/prepress/tests/Prepress.TestUtil.h"

#include <gtest/gtest.h>

namespace {

// Wraps standard claims in minimal PDFs and checks what PdfDetectXVersion, PdfColorSpaceFlags and
// the small helpers make of them. A claim can sit in the Info dictionary, in the XMP packet or in
// both; Xmp() builds the packet and Doc() places both into a one-page file. The colour-space cases
// put an object under a private catalog key and classify it against a separate resource
// dictionary. Nothing is written to disk.
QByteArray Xmp(const QByteArray& AProps, const QByteArray& ANamespaces)
{
  return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" " +
         ANamespaces + ">" + AProps + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

QByteArray Doc(const QByteArray& AInfo, const QByteArray& AXmp)
{
  // Info is object 4 and the metadata stream object 5. With an empty AXmp the catalog carries no
  // Metadata entry, so the stream is still in the file but nothing refers to it.
  std::vector<QByteArray> bodies = {
      AXmp.isEmpty() ? QByteArray("<< /Type /Catalog /Pages 2 0 R >>") : "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
      "<< " + AInfo + " >>", FvPrepressStream("/Type /Metadata /Subtype /XML", AXmp)};
  return FvPrepressPdf(bodies, "1.6", "/Info 4 0 R");
}

// Two prefixes for PDF/X, since claims occur under either namespace. The two constants below start
// with a blank so that all three can be joined into one attribute list.
const QByteArray kNsX = "xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\" xmlns:pdfx=\"http://ns.adobe.com/pdfx/1.3/\"";
const QByteArray kNsVt = " xmlns:pdfvtid=\"http://www.npes.org/pdfvt/ns/id/\"";
const QByteArray kNsE = " xmlns:pdfe=\"http://www.aiim.org/pdfe/ns/id/\"";

struct TDetectCase {
  const char* Name;
  QByteArray Info;
  QByteArray XmpProps;
  TpdfXVersion Expected;
};

class PdfDetectXVersionTest : public testing::TestWithParam<TDetectCase> {};

TEST_P(PdfDetectXVersionTest, ClaimedStandard)
{
  const TDetectCase& c = GetParam();
  // Any packet declares all the namespaces, whichever property it holds, so a declaration alone
  // must not count as a claim.
  auto doc = TpdfDocument::LoadFromBytes(Doc(c.Info, c.XmpProps.isEmpty() ? QByteArray() : Xmp(c.XmpProps, kNsX + kNsVt + kNsE)));
  EXPECT_EQ(PdfDetectXVersion(*doc), c.Expected);
}

// The year after X-1a does not matter: the 2001 edition yields the same value as X-1a in general.
// InfoX4WithVt needs both sources, X-4 from Info and VT-1 from XMP, and gives the more specific
// pxVT1. If X-4 and PDF/E are claimed together, X-4 is reported.
INSTANTIATE_TEST_SUITE_P(
    XVersion, PdfDetectXVersionTest,
    testing::Values(
        TDetectCase{"Nothing", "", "", pxNone},
        TDetectCase{"InfoX1a2001", "/GTS_PDFXVersion (PDF/X-1a:2001)", "", pxX1a},
        TDetectCase{"InfoX3", "/GTS_PDFXVersion (PDF/X-3:2003)", "", pxX3},
        TDetectCase{"InfoX4WithVt", "/GTS_PDFXVersion (PDF/X-4)",
                    "<pdfvtid:GTS_PDFVTVersion>PDF/VT-1</pdfvtid:GTS_PDFVTVersion>", pxVT1},
        TDetectCase{"InfoX4", "/GTS_PDFXVersion (PDF/X-4)", "", pxX4},
        TDetectCase{"XmpX6", "", "<pdfxid:GTS_PDFXVersion>PDF/X-6</pdfxid:GTS_PDFXVersion>", pxX6},
        TDetectCase{"XmpOldPdfxPrefix", "", "<pdfx:GTS_PDFXVersion>PDF/X-4</pdfx:GTS_PDFXVersion>", pxX4},
        TDetectCase{"PdfEOnly", "", "<pdfe:ISO_PDFEVersion>PDF/E-1</pdfe:ISO_PDFEVersion>", pxE1},
        TDetectCase{"X4WinsOverPdfE", "",
                    "<pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion><pdfe:ISO_PDFEVersion>PDF/E-1</pdfe:ISO_PDFEVersion>",
                    pxX4}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfDetectXVersion, NamespaceBoundToAnotherPrefix)
{
  // The usual prefixes are not declared here at all; idx is bound to the same namespace URI, so
  // only a lookup by URI finds the property.
  auto doc = TpdfDocument::LoadFromBytes(
      Doc("", Xmp("<idx:GTS_PDFXVersion>PDF/X-6</idx:GTS_PDFXVersion>", "xmlns:idx=\"http://www.npes.org/pdfx/ns/id/\"")));
  EXPECT_EQ(PdfDetectXVersion(*doc), pxX6);
}

struct TFlagsCase {
  const char* Name;
  QByteArray Object;  // a direct object, or a name looked up in the resources
  uint16_t Expected;
};

class PdfColorSpaceFlagsTest : public testing::TestWithParam<TFlagsCase> {};

TEST_P(PdfColorSpaceFlagsTest, Classifies)
{
  // Object 3 is a resource dictionary that no page uses; the test fetches it by number. /Icc3
  // leads to the three-component profile stream in object 4, and /Loop names itself.
  const QByteArray pdf = FvPrepressPdf(
      {"<< /Type /Catalog /Pages 2 0 R /X " + GetParam().Object + " >>", "<< /Type /Pages /Kids [] /Count 0 >>",
       "<< /ColorSpace << /Icc3 [/ICCBased 4 0 R] /Loop /Loop >> >>", FvPrepressStream("/N 3", "")});
  auto doc = TpdfDocument::LoadFromBytes(pdf);
  TpdfDict* res = PdfAs<TpdfDict>(doc->GetObject(3));
  EXPECT_EQ(PdfColorSpaceFlags(*doc, doc->Catalog()->Get(u"X"), res, 0), GetParam().Expected);
}

// Wrapping spaces keep the flag of their base: Indexed and Pattern over DeviceRGB both contain 4.
// Separation of /Cyan gives only 2, while /Gold adds 0x100, and so does DeviceN even when all its
// names are process inks. An unknown name, a number and the self-referring name all end in 0x800,
// the last one showing that the lookup terminates.
INSTANTIATE_TEST_SUITE_P(
    XVersion, PdfColorSpaceFlagsTest,
    testing::Values(TFlagsCase{"IndexedRgb", "[/Indexed /DeviceRGB 255 <00>]", 0x204},
                    TFlagsCase{"SeparationCyan", "[/Separation /Cyan /DeviceCMYK 0]", 2},
                    TFlagsCase{"SeparationGold", "[/Separation /Gold /DeviceCMYK 0]", 0x102},
                    TFlagsCase{"DeviceNProcess", "[/DeviceN [/Cyan /Magenta] /DeviceCMYK 0]", 0x102},
                    TFlagsCase{"SeparationShort", "[/Separation]", 0x100},
                    TFlagsCase{"IccByName", "/Icc3", 32},
                    TFlagsCase{"MissingName", "/Nope", 0x800},
                    TFlagsCase{"PatternOverRgb", "[/Pattern /DeviceRGB]", 0x404},
                    TFlagsCase{"Lab", "[/Lab << >>]", 16},
                    TFlagsCase{"CalGray", "[/CalGray << >>]", 1},
                    TFlagsCase{"Number", "3", 0x800},
                    TFlagsCase{"SelfNamedLoopEnds", "/Loop", 0x800}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfPrepressHelpers, VersionsNumbersAndPages)
{
  // The result is ten times the major plus the minor version, so versions compare as plain
  // integers; an empty string counts as 1.4.
  EXPECT_EQ(PdfParseVersion("1.4"), 14);
  EXPECT_EQ(PdfParseVersion("1.7"), 17);
  EXPECT_EQ(PdfParseVersion("2.0"), 20);
  EXPECT_EQ(PdfParseVersion(""), 14);
  EXPECT_EQ(PdfPrepressNumber(0.125), "0.125");
  // Numbers are rounded to four decimals and lose trailing zeros. A tiny negative value rounds to
  // zero and must then drop its sign as well, giving 0 and not -0.
  EXPECT_EQ(PdfPrepressNumber(595.27559), "595.2756");
  EXPECT_EQ(PdfPrepressNumber(3), "3");
  EXPECT_EQ(PdfPrepressNumber(-0.00001), "0");
  TpdfDocument doc;
  for (int i = 0; i < 3; ++i) doc.InsertPage(i, TpdfRect{0, 0, 10, 10});
  // An empty list selects all pages, while a given list is taken as zero-based indices: 2 is the
  // last of three.
  EXPECT_EQ(PdfPageList(doc, {}), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(PdfPageList(doc, {2}), (std::vector<int32_t>{2}));
  // Object streams arrived with PDF 1.5. PDF/X-1a rests on an older version and must be saved
  // without them, whereas X-4 may use them.
  EXPECT_TRUE(PdfXSaveOptions(pxX4).ObjectStreams);
  EXPECT_FALSE(PdfXSaveOptions(pxX1a).ObjectStreams);
  // PDF/VT-1 builds on PDF/X-4, so it reports that as its base and belongs to the X-4 family.
  // PDF/E shares the enumeration but is not an X standard.
  EXPECT_EQ(PdfXBaseVersionName(pxVT1), "PDF/X-4");
  EXPECT_EQ(PdfXVersionName(pxX1a), "PDF/X-1a:2003");
  EXPECT_FALSE(PdfIsXVersion(pxE1));
  EXPECT_TRUE(PdfIsX4Family(pxVT1));
}

}  // namespace
