// Making hybrid invoices: names, relationships and XMP properties per level and flavour, read
// back by our reader and judged by pdfdetach, exiftool and qpdf.
#include "einvoice/pdf/ombEInvoice.HybridPdf.h"

#include "einvoice/pdf/ombEInvoice.Visual.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Xml.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The path is relative to the corpus folder and starts with a slash because it is appended
// directly.
const QString kCiiExample = QStringLiteral("/en16931-cen/cii/examples/CII_example2.xml");

// Gives null when the example file is missing or empty, which the tests turn into a missing corpus
// instead of a failure. AXml, if given, receives the bytes in either case.
std::unique_ptr<TeiInvoice> CorpusInvoice(QByteArray* AXml = nullptr)
{
  // Registration comes before reading because EiReadInvoiceBytes gets only bytes and no hint of
  // their format.
  EiRegisterCiiFormats();
  const QByteArray xml = FvTestReadFile(FvTestCorpusDir() + kCiiExample);
  if (AXml) *AXml = xml;
  if (xml.isEmpty()) return nullptr;
  return EiReadInvoiceBytes(xml);
}

// Specification is kept as an address and read only when a test runs. The table is built at
// program start, where the order in which QString constants of different units are constructed is
// not fixed; an address is valid regardless.
struct TLevelCase {
  const char* Name;
  const QString* Specification;
  TeiHybridFlavour Flavour;
  const char* Level;
  const char* FileName;
  const char* Relationship;
};

// MINIMUM and BASIC WL are attached as "Data", the other levels as "Alternative". XRechnung
// changes the file name, and Peppol, having no level of its own, is entered as EN 16931. The last
// row differs through its flavour, which gives the other file name.
const TLevelCase kLevelCases[] = {
    {"XRechnung", &EiSpecXRechnung30, hfFacturX, "XRECHNUNG", "xrechnung.xml", "Alternative"},
    {"Peppol", &EiSpecPeppolBilling30, hfFacturX, "EN 16931", "factur-x.xml", "Alternative"},
    {"Minimum", &EiSpecFacturXMinimum, hfFacturX, "MINIMUM", "factur-x.xml", "Data"},
    {"BasicWL", &EiSpecFacturXBasicWL, hfFacturX, "BASIC WL", "factur-x.xml", "Data"},
    {"Extended", &EiSpecFacturXExtended, hfFacturX, "EXTENDED", "factur-x.xml", "Alternative"},
    {"Zugferd2", &EiSpecEN16931, hfZugferd2, "EN 16931", "zugferd-invoice.xml", "Alternative"},
};

class EiHybridEmbedTest : public testing::TestWithParam<TLevelCase> {};

// The level decides name and relationship; the flavour the name and XMP namespace; the version
// is always 1.0 and the file claims PDF/A-3B.
TEST_P(EiHybridEmbedTest, ReadsBackWithNameRelationshipAndXmp)
{
  const TLevelCase& c = GetParam();
  const std::unique_ptr<TeiInvoice> inv = CorpusInvoice();
  if (!inv) FV_TEST_MISSING("corpus missing");
  // A stub is enough because the level is passed in separately: the expected results come from the
  // arguments, not from the content of the XML.
  const QByteArray xml("<x/>");
  const std::unique_ptr<TpdfDocument> doc = EiRenderInvoice(*inv);
  EiEmbedXml(*doc, xml, EiHybridConformance(*c.Specification), c.Flavour);
  // Saving and loading again makes the checks read what was really written to the file, not
  // objects still held in memory.
  const std::unique_ptr<TpdfDocument> reread = TpdfDocument::LoadFromBytes(doc->SaveToBytes(), QString());
  const TeiHybridInfo info = EiReadHybridInfo(*reread);
  ASSERT_TRUE(info.Found);
  EXPECT_EQ(info.FileName, QString::fromLatin1(c.FileName));
  EXPECT_EQ(info.Xml, xml);
  EXPECT_EQ(info.Relationship, QString::fromLatin1(c.Relationship));
  EXPECT_EQ(info.XmpConformance, QString::fromLatin1(c.Level));
  EXPECT_EQ(info.XmpVersion, QStringLiteral("1.0"));
  EXPECT_EQ(info.XmpDocumentType, QStringLiteral("INVOICE"));
  // The namespace follows the flavour alone: five rows expect the Factur-X one, whatever their
  // level, and only the hfZugferd2 row the other.
  EXPECT_EQ(info.XmpNamespace, c.Flavour == hfZugferd2 ? EiXmpNsZugferd2 : EiXmpNsFacturX);
  EXPECT_EQ(info.PdfAPart, 3);
  EXPECT_EQ(info.PdfAConformance, QStringLiteral("B"));
}

INSTANTIATE_TEST_SUITE_P(Hybrid, EiHybridEmbedTest, testing::ValuesIn(kLevelCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiHybridPdf, ZugferdOneIsRefusedBeforeAnyChange)
{
  const std::unique_ptr<TeiInvoice> inv = CorpusInvoice();
  if (!inv) FV_TEST_MISSING("corpus missing");
  // A freshly rendered document has no attachment and no PDF/A claim. That is why an empty list
  // and part 0 after the error show that the refusal came before any change.
  const std::unique_ptr<TpdfDocument> doc = EiRenderInvoice(*inv);
  try {
    EiAttachInvoice(*doc, *inv, hfZugferd1, nullptr);
    FAIL() << "no error";
  } catch (const EeiXmlError& e) {
    // The exact German text is compared, so rewording the message means changing this line too. An
    // exception of another type is not caught here and fails the test.
    EXPECT_EQ(e.Message(), QStringLiteral("ZUGFeRD 1.0 wird nur gelesen; zum Erzeugen ZUGFeRD 2.x/Factur-X verwenden."));
  }
  EXPECT_TRUE(PdfReadAttachments(*doc).empty());
  EXPECT_EQ(EiReadHybridInfo(*doc).PdfAPart, 0);
}

// Embedding into a hybrid again leaves one invoice, not an old one that readers find first.
TEST(EiHybridPdf, EmbeddingAgainReplacesTheOldInvoice)
{
  const std::unique_ptr<TeiInvoice> inv = CorpusInvoice();
  if (!inv) FV_TEST_MISSING("corpus missing");
  const std::unique_ptr<TpdfDocument> doc = EiRenderInvoice(*inv);
  // The two levels lead to different file names, factur-x.xml and then xrechnung.xml. Replacing
  // only an attachment of the same name would leave both in the document.
  EiEmbedXml(*doc, "<alt/>", QStringLiteral("EN 16931"), hfFacturX);
  EiEmbedXml(*doc, "<neu/>", QStringLiteral("XRECHNUNG"), hfFacturX);
  const std::vector<TpdfAttachment> list = PdfReadAttachments(*doc);
  // The count is asserted, not just expected, because the next line reads the first element.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].FileName, QStringLiteral("xrechnung.xml"));
  const TeiHybridInfo info = EiReadHybridInfo(*doc);
  EXPECT_EQ(info.Xml, QByteArray("<neu/>"));
  EXPECT_EQ(info.XmpConformance, QStringLiteral("XRECHNUNG"));
}

// The whole hybrid judged from outside: the attachment as pdfdetach lists and extracts it,
// the XMP properties as exiftool reads them, the catalog's AF as qpdf shows it, and the file
// structure by qpdf --check.
TEST(EiHybridPdf, OutsideToolsSeeTheEmbeddedInvoice)
{
  FV_REQUIRE_TOOL("pdfdetach");
  FV_REQUIRE_TOOL("exiftool");
  FV_REQUIRE_TOOL("qpdf");
  QByteArray source;
  const std::unique_ptr<TeiInvoice> inv = CorpusInvoice(&source);
  if (!inv) FV_TEST_MISSING("corpus missing");
  QStringList notes;
  // Rendering, writing the XML and embedding happen in this one call; the result is the finished
  // file as bytes, which the tools below need on disk.
  const QByteArray pdf = EiHybridPdf(*inv, hfFacturX, &notes);
  const QString dir = FvTestTempDir() + QStringLiteral("/hybrid");
  // The folder must exist before the PDF is written, and pdfdetach later extracts the attachment
  // into it as well.
  QDir().mkpath(dir);
  const QString file = dir + QStringLiteral("/rechnung.pdf");
  ASSERT_TRUE(FvTestWriteFile(file, pdf));

  const TFvToolResult list = FvTestRunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), file});
  ASSERT_EQ(list.ExitCode, 0) << list.Stderr.toStdString();
  // pdfdetach uses the plural for a single file too.
  EXPECT_TRUE(list.Stdout.contains("1 embedded files")) << list.Stdout.toStdString();
  EXPECT_TRUE(list.Stdout.contains("1: factur-x.xml")) << list.Stdout.toStdString();
  const TFvToolResult save =
      FvTestRunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-saveall"), QStringLiteral("-o"), dir, file});
  ASSERT_EQ(save.ExitCode, 0) << save.Stderr.toStdString();
  const QByteArray embedded = FvTestReadFile(dir + QStringLiteral("/factur-x.xml"));
  // The attachment is compared with a second run of the writer, not with the corpus file, because
  // the XML is written anew from the model. This needs a writer that gives the same bytes for the
  // same invoice.
  EXPECT_EQ(embedded, EiWriteCii(*inv, EiCiiScopeOf(inv->Specification), nullptr)->SaveToBytes(true));
  EXPECT_EQ(EiReadInvoiceBytes(embedded)->Id, inv->Id);

  const TFvToolResult exif = FvTestRunTool(QStringLiteral("exiftool"), {QStringLiteral("-xmp:all"), QStringLiteral("-s"), file});
  ASSERT_EQ(exif.ExitCode, 0) << exif.Stderr.toStdString();
  // exiftool pads tag names with blanks to align the colons; simplified() reduces each run to one
  // blank, so "DocumentType : INVOICE" can be searched as plain text.
  const QString tags = QString::fromUtf8(exif.Stdout).simplified();
  EXPECT_TRUE(tags.contains(QStringLiteral("DocumentType : INVOICE"))) << tags.toStdString();
  EXPECT_TRUE(tags.contains(QStringLiteral("DocumentFileName : factur-x.xml"))) << tags.toStdString();
  EXPECT_TRUE(tags.contains(QStringLiteral("Version : 1.0"))) << tags.toStdString();
  EXPECT_TRUE(tags.contains(QStringLiteral("ConformanceLevel : EN 16931"))) << tags.toStdString();
  EXPECT_TRUE(tags.contains(QStringLiteral("Part : 3"))) << tags.toStdString();

  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();
  const TFvToolResult json = FvTestRunTool(
      QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=qpdf"), file});
  ASSERT_EQ(json.ExitCode, 0) << json.Stderr.toStdString();
  // In qpdf's JSON the "qpdf" key holds an array: element 0 describes the file, element 1 maps
  // names such as "trailer" and "obj:12 0 R" to the objects.
  const QJsonObject objects = QJsonDocument::fromJson(json.Stdout)[QStringLiteral("qpdf")][1].toObject();
  const QJsonObject trailer = objects[QStringLiteral("trailer")][QStringLiteral("value")].toObject();
  // The reference loses its " R" here and gets it back in the lookup: "12 0 R" becomes "12 0" and
  // then the key "obj:12 0 R".
  const QString rootRef = trailer[QStringLiteral("/Root")].toString().replace(QStringLiteral(" R"), QString());
  const QJsonObject root = objects[QStringLiteral("obj:") + rootRef + QStringLiteral(" R")][QStringLiteral("value")].toObject();
  ASSERT_TRUE(root.contains(QStringLiteral("/AF"))) << QJsonDocument(root).toJson().toStdString();
  // Only an array is followed. With any other kind of /AF the reference stays empty, the lookup
  // yields an empty object, and the comparison of the relationship fails.
  const QString specRef = root[QStringLiteral("/AF")].isArray()
                              ? root[QStringLiteral("/AF")].toArray().first().toString()
                              : QString();
  const QJsonObject spec = objects[QStringLiteral("obj:") + specRef][QStringLiteral("value")].toObject();
  // qpdf writes PDF names with their leading slash, hence "/Alternative" here and "Alternative" in
  // the table above.
  EXPECT_EQ(spec[QStringLiteral("/AFRelationship")].toString(), QStringLiteral("/Alternative"));
}

}  // namespace
