// Conversion to the print standards: identification (exiftool), structure (qpdf), output intent,
// boxes and layers (qpdf --json), fonts (pdffonts), images (pdfimages), a Factur-X invoice kept
// (pdfdetach, exiftool), the refusals, JavaScript removal and the identification withheld while
// preflight errors remain.
#include "pdf/prepress/Folvane.MakePdfX.h"

#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/pdfa/Folvane.PdfA.Icc.h"
#include "pdf/prepress/Folvane.Preflight.h"
#include "pdf/prepress/tests/Prepress.TestUtil.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// An RGB page (with an optional transparent fill) and catalog extras.
QByteArray RgbDoc(const QByteArray& ACatalogExtra = QByteArray(), bool ATransparent = false, int APages = 1)
{
  // The pages declare GS1 in their resources in both variants; only the transparent one applies
  // it, so a declared but unused state must not count as transparency.
  const QByteArray content = ATransparent ? "/GS1 gs 1 0 0 rg 10 10 50 50 re f" : "1 0 0 rg 10 10 50 50 re f";
  // The page tree is object 2 but needs the page numbers, so its place is held by an empty body
  // and filled in after the loop. The content stream, object 3, is shared by the pages.
  std::vector<QByteArray> bodies = {"<< /Type /Catalog /Pages 2 0 R " + ACatalogExtra + " >>", "",
                                    FvPrepressStream("", content)};
  QByteArray kids;
  for (int i = 0; i < APages; ++i) {
    // Pages start at object 4, so page index 0 is "4 0 R". The OpenAction cases further down rely
    // on that number.
    kids += QByteArray::number(i + 4) + " 0 R ";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 3 0 R /Resources << /ExtGState "
                     "<< /GS1 << /Type /ExtGState /ca 0.5 >> >> >> >>");
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(APages) + " >>";
  return FvPrepressPdf(bodies, "1.7");
}

// Runs the preflight for the given version and keeps only the errors; lesser findings do not fail
// a conversion test. An empty result is what the tests expect of a finished conversion.
std::vector<TpdfPreflightIssue> Errors(TpdfDocument& ADoc, TpdfXVersion AVersion)
{
  std::vector<TpdfPreflightIssue> errors;
  for (const TpdfPreflightIssue& i : PdfPreflight(ADoc, TpdfPreflightOptions::Create(AVersion), nullptr))
    if (i.Severity == psError) errors.push_back(i);
  return errors;
}

// PdfVersion is the document version expected after the conversion. The input is written as 1.7,
// so the cases also show that it is lowered, to 1.4 or 1.6.
struct TVersionCase {
  const char* Name;
  TpdfXVersion Version;
  QString ExifVersion;  // what exiftool -XMP:all shows as the PDF/X version
  QString PdfVersion;
};

class PdfMakePdfXTest : public testing::TestWithParam<TVersionCase> {};

// Checks the result twice: in memory through the preflight, then as a saved file through qpdf and
// exiftool, so that a mistake shared by converter and preflight can still show up.
TEST_P(PdfMakePdfXTest, PreflightCleanAndIdentifiedForOutsideTools)
{
  FV_REQUIRE_TOOL("exiftool");
  FV_REQUIRE_TOOL("qpdf");
  const TVersionCase& c = GetParam();
  auto doc = TpdfDocument::LoadFromBytes(RgbDoc());
  const QStringList log = PdfMakePdfX(*doc, TpdfMakeXOptions::Create(c.Version), nullptr);
  // Reports the remaining errors one by one with code and text, which tells more than a failed
  // count.
  for (const TpdfPreflightIssue& e : Errors(*doc, c.Version)) ADD_FAILURE() << e.Code.toStdString() << " " << e.Text.toStdString();
  EXPECT_EQ(doc->Version(), c.PdfVersion);
  const QString file = FvTestTempDir() + QStringLiteral("/makex.pdf");
  doc->SaveToFile(file);
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString();
  const QString xmp = QString::fromUtf8(FvTestRunTool(QStringLiteral("exiftool"), {QStringLiteral("-XMP:all"), file}).Stdout);
  // exiftool prints "label : value", so the leading ": " ties the match to the start of a value.
  // The conversion log is added to the message because it says why an identification was withheld.
  EXPECT_TRUE(xmp.contains(QStringLiteral(": ") + c.ExifVersion)) << xmp.toStdString() << log.join(u'\n').toStdString();
  EXPECT_TRUE(xmp.contains(QStringLiteral("Trapped"))) << xmp.toStdString();
}

INSTANTIATE_TEST_SUITE_P(MakePdfX, PdfMakePdfXTest,
                         testing::Values(TVersionCase{"X1a", pxX1a, "PDF/X-1a:2003", "1.4"},
                                         TVersionCase{"X3", pxX3, "PDF/X-3:2003", "1.4"},
                                         TVersionCase{"X4", pxX4, "PDF/X-4", "1.6"},
                                         TVersionCase{"VT1", pxVT1, "PDF/VT-1", "1.6"}),
                         [](const testing::TestParamInfo<TVersionCase>& AInfo) { return std::string(AInfo.param.Name); });

// A page with a font that is not embedded, an RGB image and an RGB fill, and a layer.
QByteArray RichDoc()
{
  // 2 x 2 pixels with 3 components of 8 bits make the 12 bytes that the image dictionary below
  // implies.
  const QByteArray pixels = QByteArray::fromHex("FF000000FF000000FFFFFF00");
  // Object numbers follow the order of the list: font 5, image 6, layer 7. The image is drawn
  // between BDC and EMC, so it belongs to the layer, while fill and text stand outside it. The
  // page has no TrimBox, which leaves it to the conversion to add one.
  return FvPrepressPdf(
      {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [7 0 R] /D << /Order [7 0 R] >> >> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
       "/XObject << /Im 6 0 R >> /Properties << /L 7 0 R >> >> >>",
       FvPrepressStream("", "0 0.5 1 rg 10 10 80 30 re f BT /F1 12 Tf 20 150 Td (Proof) Tj ET "
                            "/OC /L BDC q 40 0 0 40 100 60 cm /Im Do Q EMC"),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
       FvPrepressStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", pixels),
       "<< /Type /OCG /Name (Bild) >>"},
      "1.7");
}

// The catalog and page dictionaries of qpdf --json (version 2), references followed.
struct TQpdfView {
  // Keyed by "obj:7 0 R" for objects, with the trailer under its own key.
  QJsonObject Objects;
  QJsonObject Catalog;
  QJsonObject Page;

  // Unreadable JSON does not throw here: Qt returns empty values, and the checks on the
  // dictionaries fail later.
  explicit TQpdfView(const QByteArray& AJson)
  {
    const QJsonObject root = QJsonDocument::fromJson(AJson).object();
    // The "qpdf" array holds a header at index 0 and the object map at index 1. The map must be
    // set before the next two lines, since Dict() looks references up in it.
    Objects = root.value(u"qpdf").toArray().at(1).toObject();
    Catalog = Dict(Objects.value(u"trailer").toObject().value(u"value").toObject().value(u"/Root"));
    Page = Dict(QJsonValue(root.value(u"pages").toArray().at(0).toObject().value(u"object")));
  }
  // Takes a dictionary written in place or a reference string such as "7 0 R", which becomes the
  // key "obj:7 0 R". Streams keep their dictionary under stream/dict, other objects under value.
  // An unknown reference gives an empty object.
  QJsonObject Dict(const QJsonValue& AValue) const
  {
    if (AValue.isObject()) return AValue.toObject();
    const QJsonObject o = Objects.value(QStringLiteral("obj:") + AValue.toString()).toObject();
    if (o.contains(u"stream")) return o.value(u"stream").toObject().value(u"dict").toObject();
    return o.value(u"value").toObject();
  }
  // Same lookup for arrays, without the stream branch because an array is never a stream.
  QJsonArray Array(const QJsonValue& AValue) const
  {
    if (AValue.isArray()) return AValue.toArray();
    return Objects.value(QStringLiteral("obj:") + AValue.toString()).toObject().value(u"value").toArray();
  }
};

// LayersKept tells whether the catalog still has /OCProperties afterwards: not for X-1a and X-3,
// but for X-4 and VT-1.
struct TToolCase {
  const char* Name;
  TpdfXVersion Version;
  bool LayersKept;
};

class PdfMakePdfXToolsTest : public testing::TestWithParam<TToolCase> {};

// Reads the saved file only through outside tools after the preflight, so the structure is judged
// without this library's own parser.
TEST_P(PdfMakePdfXToolsTest, OutputIntentBoxesFontsAndImagesForOutsideTools)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdffonts");
  FV_REQUIRE_TOOL("pdfimages");
  const TToolCase& c = GetParam();
  auto doc = TpdfDocument::LoadFromBytes(RichDoc());
  const QStringList log = PdfMakePdfX(*doc, TpdfMakeXOptions::Create(c.Version), nullptr);
  for (const TpdfPreflightIssue& e : Errors(*doc, c.Version)) ADD_FAILURE() << e.Code.toStdString() << " " << e.Text.toStdString();
  // The case name in the file name keeps the cases from overwriting each other's output.
  const QString file = FvTestTempDir() + QStringLiteral("/makex-") + QLatin1String(c.Name) + QStringLiteral(".pdf");
  doc->SaveToFile(file);

  const TFvToolResult json = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), file});
  ASSERT_EQ(json.ExitCode, 0) << json.Stderr.toStdString();
  const TQpdfView q(json.Stdout);
  const QJsonArray intents = q.Array(q.Catalog.value(u"/OutputIntents"));
  // Must hold before the first entry is read. More than one intent would also mean that the
  // conversion added one without need.
  ASSERT_EQ(intents.size(), 1) << log.join(u'\n').toStdString();
  const QJsonObject intent = q.Dict(intents.at(0));
  EXPECT_EQ(intent.value(u"/S").toString(), QStringLiteral("/GTS_PDFX"));
  const QJsonObject profile = q.Dict(intent.value(u"/DestOutputProfile"));
  // Four components mean a CMYK profile. The options set no profile here, so this is what the
  // conversion uses by default.
  EXPECT_EQ(profile.value(u"/N").toInt(), 4);
  EXPECT_FALSE(intent.value(u"/OutputConditionIdentifier").toString().isEmpty());
  // The trim box is the page itself; the media box stays.
  EXPECT_EQ(q.Array(q.Page.value(u"/TrimBox")), (QJsonArray{0, 0, 200, 200}));
  EXPECT_EQ(q.Array(q.Page.value(u"/MediaBox")), (QJsonArray{0, 0, 200, 200}));
  // Compares presence with the expectation, so a layer dictionary that stays or goes against the
  // case fails either way.
  EXPECT_EQ(q.Catalog.contains(u"/OCProperties"), c.LayersKept);

  // pdffonts: every font embedded (the column after the encoding).
  const QStringList fonts = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdffonts"), {file}).Stdout).split(u'\n', Qt::SkipEmptyParts);
  // pdffonts prints two heading lines before its rows. Asking for at least three lines makes sure
  // that there is a font to check; otherwise the loop would pass without looking at anything.
  ASSERT_GE(fonts.size(), 3);
  for (const QString& row : fonts.mid(2)) EXPECT_TRUE(row.contains(QStringLiteral(" yes "))) << row.toStdString();

  // pdfimages: the image is there and holds no RGB.
  const QStringList images =
      QString::fromUtf8(FvTestRunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).Stdout).split(u'\n', Qt::SkipEmptyParts);
  // Two heading lines and exactly one image: the picture must be neither dropped nor split, and no
  // further image such as a mask may appear.
  ASSERT_EQ(images.size(), 3) << images.join(u'\n').toStdString();
  // The columns are page, num, type, width, height, color, so index 5 is the colour space once the
  // padding is reduced to single blanks.
  const QStringList cols = images[2].simplified().split(u' ');
  ASSERT_GE(cols.size(), 6);
  EXPECT_EQ(cols[5], QStringLiteral("cmyk")) << images[2].toStdString();
}

INSTANTIATE_TEST_SUITE_P(MakePdfX, PdfMakePdfXToolsTest,
                         testing::Values(TToolCase{"X1a", pxX1a, false}, TToolCase{"X3", pxX3, false},
                                         TToolCase{"X4", pxX4, true}, TToolCase{"VT1", pxVT1, true}),
                         [](const testing::TestParamInfo<TToolCase>& AInfo) { return std::string(AInfo.param.Name); });

class PdfMakePdfXHybridTest : public testing::TestWithParam<TVersionCase> {};

// A Factur-X invoice of the corpus (PDF/A-3 with RGB JPEG images) keeps its XML and its XMP
// schema through the conversion, and its images turn CMYK.
TEST_P(PdfMakePdfXHybridTest, FacturXKeepsInvoiceAndSchema)
{
  FV_REQUIRE_TOOL("pdfdetach");
  FV_REQUIRE_TOOL("exiftool");
  FV_REQUIRE_TOOL("pdfimages");
  FV_REQUIRE_TOOL("qpdf");
  const QString source =
      FvTestCorpusDir() + QStringLiteral("/zugferd-corpus/ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_FR_MINIMUM.pdf");
  // The invoice comes from a corpus outside the sources, so its absence is reported as missing and
  // not as a failed conversion.
  if (!QFile::exists(source)) FV_TEST_MISSING("corpus missing");
  const TVersionCase& c = GetParam();
  auto doc = TpdfDocument::LoadFromFile(source);
  const QStringList log = PdfMakePdfX(*doc, TpdfMakeXOptions::Create(c.Version), nullptr);
  for (const TpdfPreflightIssue& e : Errors(*doc, c.Version)) ADD_FAILURE() << e.Code.toStdString() << " " << e.Text.toStdString();
  const QString file = FvTestTempDir() + QStringLiteral("/hybrid-") + QLatin1String(c.Name) + QStringLiteral(".pdf");
  doc->SaveToFile(file);
  EXPECT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}).ExitCode, 0);
  const QString attached = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), file}).Stdout);
  // pdfdetach numbers the attachments from 1, so this also requires the invoice to be the first
  // one.
  EXPECT_TRUE(attached.contains(QStringLiteral("1: factur-x.xml"))) << attached.toStdString();
  const QString xmp = QString::fromUtf8(FvTestRunTool(QStringLiteral("exiftool"), {QStringLiteral("-XMP:all"), file}).Stdout);
  // The namespace and the file name are checked separately: the first shows that the schema
  // survived, the second that the property and its value did.
  EXPECT_TRUE(xmp.contains(QStringLiteral("urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"))) << xmp.toStdString();
  // exiftool pads the label with blanks up to the colon, hence the pattern instead of a fixed
  // string.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("Document File Name\\s*: factur-x.xml")).match(xmp).hasMatch()) << xmp.toStdString();
  EXPECT_TRUE(xmp.contains(QStringLiteral(": ") + c.ExifVersion)) << xmp.toStdString() << log.join(u'\n').toStdString();
  const QStringList images =
      QString::fromUtf8(FvTestRunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).Stdout).split(u'\n', Qt::SkipEmptyParts);
  // Two heading lines plus the two images of this invoice; the count keeps the loop below from
  // passing on an empty list.
  EXPECT_EQ(images.size(), 4) << images.join(u'\n').toStdString();
  for (const QString& row : images.mid(2)) EXPECT_FALSE(row.contains(QStringLiteral(" rgb "))) << row.toStdString();
}

INSTANTIATE_TEST_SUITE_P(MakePdfX, PdfMakePdfXHybridTest,
                         testing::Values(TVersionCase{"X3", pxX3, "PDF/X-3:2003", "1.4"},
                                         TVersionCase{"X4", pxX4, "PDF/X-4", "1.6"}),
                         [](const testing::TestParamInfo<TVersionCase>& AInfo) { return std::string(AInfo.param.Name); });

// No raster callback is passed, so the half-transparent fill cannot be flattened. The conversion
// then logs the page and ends without claiming the standard, and the test looks for that claim in
// both places where it could stand, XMP and the Info dictionary.
TEST(PdfMakePdfX, TransparencyLeftMeansNoIdentification)
{
  auto doc = TpdfDocument::LoadFromBytes(RgbDoc(QByteArray(), true));
  const QStringList log = PdfMakePdfX(*doc, TpdfMakeXOptions::Create(pxX3), nullptr);
  EXPECT_TRUE(log.contains(QStringLiteral("Seite 1 enthält Transparenz (nicht reduziert).")));
  // The refusal has to be the last entry, since it is decided after the other steps have been
  // logged.
  EXPECT_TRUE(log.last().startsWith(QStringLiteral("Keine PDF/X-3:2003-Kennzeichnung"))) << log.join(u'\n').toStdString();
  EXPECT_FALSE(TpdfMetadata::XmpOf(*doc).contains(QStringLiteral("GTS_PDFXVersion")));
  EXPECT_FALSE(PdfInfoDict(*doc, false)->Has(u"GTS_PDFXVersion"));
}

// The same page as above, now with a plate raster. The single transparent fill makes one region,
// which is turned into pixels while the rest stays vector; with no preflight error left, the
// identification is written.
TEST(PdfMakePdfX, TransparencyFlattenedByRegionsThenIdentified)
{
  auto doc = TpdfDocument::LoadFromBytes(RgbDoc(QByteArray(), true));
  const QStringList log = PdfMakePdfX(*doc, TpdfMakeXOptions::Create(pxX1a), PdfSkiaPlateRaster(*doc));
  EXPECT_TRUE(log.contains(QStringLiteral("Seite 1: Transparenz in 1 Bereichen gerastert (300 dpi), übriger Inhalt bleibt Vektor.")))
      << log.join(u'\n').toStdString();
  EXPECT_TRUE(Errors(*doc, pxX1a).empty());
  // The conformance key goes into the Info dictionary, so its presence shows that the
  // identification was not withheld.
  EXPECT_EQ(PdfInfoDict(*doc, false)->Get(u"GTS_PDFXConformance") != nullptr, true);
}

TEST(PdfMakePdfX, ForeignXmpKeptAndIdentificationOnceAfterTwoRuns)
{
  const QByteArray xmp =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\"><fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>"
      "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  // The page has no content or resources, which leaves the metadata stream, object 4, as the part
  // that matters.
  std::vector<QByteArray> bodies = {"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                                    FvPrepressStream("/Type /Metadata /Subtype /XML", xmp)};
  auto doc = TpdfDocument::LoadFromBytes(FvPrepressPdf(bodies));
  PdfMakePdfX(*doc, TpdfMakeXOptions::Create(pxX4), nullptr);
  // The second run starts from metadata that already carries the identification, so it must
  // replace those entries and not add them again.
  PdfMakePdfX(*doc, TpdfMakeXOptions::Create(pxX4), nullptr);
  const QString out = TpdfMetadata::XmpOf(*doc);
  EXPECT_EQ(TpdfMetadata::XmpValue(out, QStringLiteral("fx:DocumentFileName")), QStringLiteral("factur-x.xml"));
  // Counting the opening tags finds duplicates that reading a single value would hide.
  EXPECT_EQ(out.count(QStringLiteral("<pdfxid:GTS_PDFXVersion>")), 1) << out.toStdString();
  EXPECT_EQ(out.count(QStringLiteral("<pdf:Trapped>")), 1) << out.toStdString();
}

// Three refusals on one document: no target version, an RGB output profile for X-1a, and bytes
// that are not an ICC profile. Sharing the document lets the last line show that none of them left
// an output intent behind.
TEST(PdfMakePdfX, RefusalsBeforeChanges)
{
  auto doc = TpdfDocument::LoadFromBytes(RgbDoc());
  EXPECT_THROW(PdfMakePdfX(*doc, TpdfMakeXOptions::Create(pxNone), nullptr), EpdfError);
  TpdfMakeXOptions rgb = TpdfMakeXOptions::Create(pxX1a);
  rgb.OutputProfile = PdfSrgbIccProfile();
  EXPECT_THROW(PdfMakePdfX(*doc, rgb, nullptr), EpdfError);
  TpdfMakeXOptions junk = TpdfMakeXOptions::Create(pxX4);
  junk.OutputProfile = "not a profile";
  EXPECT_THROW(PdfMakePdfX(*doc, junk, nullptr), EpdfError);
  EXPECT_FALSE(doc->Catalog()->Has(u"OutputIntents"));
}

// CatalogExtra is inserted into the catalog of RgbDoc, where 4 0 R is the first page. Logged is
// the complete expected log, so an empty list means that nothing may be reported.
struct TJsCase {
  const char* Name;
  QByteArray CatalogExtra;
  bool OpenActionKept;
  QStringList Logged;
};

class PdfRemoveJavaScriptTest : public testing::TestWithParam<TJsCase> {};

TEST_P(PdfRemoveJavaScriptTest, OnlyScriptsGoAndEachIsLogged)
{
  const TJsCase& c = GetParam();
  auto doc = TpdfDocument::LoadFromBytes(RgbDoc(c.CatalogExtra));
  QStringList log;
  PdfRemoveJavaScript(*doc, log);
  // The name tree case never had an OpenAction, so it expects false without anything being removed
  // from that key.
  EXPECT_EQ(doc->Catalog()->Has(u"OpenAction"), c.OpenActionKept);
  EXPECT_EQ(log, c.Logged);
}

// Both forms of a jump to a page, the plain destination and the GoTo action, must stay; a
// JavaScript action and a JavaScript name tree go, each with its own message.
INSTANTIATE_TEST_SUITE_P(
    MakePdfX, PdfRemoveJavaScriptTest,
    testing::Values(TJsCase{"GoToKept", "/OpenAction [4 0 R /Fit]", true, {}},
                    TJsCase{"GoToActionKept", "/OpenAction << /S /GoTo /D [4 0 R /Fit] >>", true, {}},
                    TJsCase{"ScriptRemoved", "/OpenAction << /S /JavaScript /JS (app.alert(1)) >>", false,
                            {QStringLiteral("JavaScript-Startaktion entfernt.")}},
                    TJsCase{"NameTreeRemoved", "/Names << /JavaScript << /Names [] >> >>", false,
                            {QStringLiteral("JavaScript entfernt.")}}),
    [](const testing::TestParamInfo<TJsCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(PdfAddDPartRoot, RecordSpansAllPages)
{
  // One page and three pages differ in the End key, which is checked below.
  for (int pages : {1, 3}) {
    auto doc = TpdfDocument::LoadFromBytes(RgbDoc(QByteArray(), false, pages));
    QStringList log;
    PdfAddDPartRoot(*doc, log);
    EXPECT_EQ(log, QStringList{QStringLiteral("Dokumentteil-Struktur (ein Datensatz) angelegt.")});
    TpdfDict* root = PdfDictDict(*doc, doc->Catalog(), u"DPartRoot");
    ASSERT_NE(root, nullptr);
    TpdfDict* node = PdfDictDict(*doc, root, u"DPartRootNode");
    TpdfArray* parts = PdfDictArray(*doc, node, u"DParts");
    ASSERT_NE(parts, nullptr);
    // DParts is an array of arrays, so the record is the first item of the first inner array.
    TpdfDict* record = PdfResolveDict(*doc, PdfResolveArray(*doc, parts->GetItem(0))->GetItem(0));
    ASSERT_NE(record, nullptr);
    // Compares object numbers, because Start refers to the page object and not to a page index.
    EXPECT_EQ(PdfAs<TpdfRef>(record->Get(u"Start"))->Num(), doc->GetPage(0)->Num());
    // With one page, Start alone describes the range; End appears from two pages on.
    EXPECT_EQ(record->Has(u"End"), pages > 1);
    // The link runs both ways: the record names its pages, and the pages point back through DPart.
    for (int i = 0; i < pages; ++i) EXPECT_TRUE(doc->GetPage(i)->Dict()->Has(u"DPart"));
    // Emptied so that the next check sees just the second call, which must find the existing
    // structure and log nothing.
    log.clear();
    PdfAddDPartRoot(*doc, log);  // kept as it is
    EXPECT_TRUE(log.isEmpty());
  }
}

// PDF/E-1 takes the same path as the print standards but must end without output intent and trim
// box. Its identification is an XMP property of its own. Scripts are removed here too, and the
// version drops from 1.7 to 1.6.
TEST(PdfMakePdfX, PdfE1IdentifiedWithoutPrintKeys)
{
  auto doc = TpdfDocument::LoadFromBytes(RgbDoc("/Names << /JavaScript << /Names [] >> >>"));
  const QStringList log = PdfMakePdfX(*doc, TpdfMakeXOptions::Create(pxE1), nullptr);
  EXPECT_TRUE(log.contains(QStringLiteral("JavaScript entfernt.")));
  EXPECT_EQ(doc->Version(), QStringLiteral("1.6"));
  EXPECT_FALSE(doc->Catalog()->Has(u"OutputIntents"));
  EXPECT_FALSE(doc->GetPage(0)->Dict()->Has(u"TrimBox"));
  EXPECT_EQ(TpdfMetadata::XmpValue(TpdfMetadata::XmpOf(*doc), QStringLiteral("pdfe:ISO_PDFEVersion")), QStringLiteral("PDF/E-1"));
}

}  // namespace
