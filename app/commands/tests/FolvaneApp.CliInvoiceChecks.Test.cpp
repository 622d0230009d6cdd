// --validate and --convert on what the official validators catch: the container checks of
// hybrid PDFs (files crafted here with qpdf from a corpus hybrid), the conversion faults that
// used to exit 0, and hostile XML.
#include "app/commands/FolvaneApp.CliCommands.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>

namespace {

const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

TFvToolResult RunFolvane(const QStringList& AArgs) { return FvTestRunTool(kProgram, AArgs); }

QString Corpus(const char* APath) { return FvTestCorpusDir() + u'/' + QLatin1StringView(APath); }

const char* kHybrid = "zugferd-corpus/ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_Einfach.pdf";

struct THybridCase {
  const char* Name;
  const char* From;  // bytes of the QDF form replaced by To (nullptr: the untouched file)
  const char* To;
  const char* Rule;  // expected finding; nullptr: none of the container findings
};

const THybridCase kHybridCases[] = {
  {"Untouched", nullptr, nullptr, nullptr},
  {"LevelOfAnotherProfile", "fx:ConformanceLevel=\"EN 16931\"", "fx:ConformanceLevel=\"BASIC WL\"", "PDF-XMP-2"},
  {"LevelNoProfileName", "fx:ConformanceLevel=\"EN 16931\"", "fx:ConformanceLevel=\"KOMFORT\"", "PDF-XMP-1"},
  {"MalformedXmp", "</rdf:RDF>", "</rdf:RDFX>", "PDF-XMP-3"},
  {"InvoiceOnlyUnderAF", "/EmbeddedFiles <<", "/EmbeddedFilez <<", "PDF-EF-1"},
  {"BrokenPageTree", "/Kids [", "/Kidz [", "PDF-FILE-2"},
};

class FolvaneHybridCheckTest : public testing::TestWithParam<THybridCase> {};

TEST_P(FolvaneHybridCheckTest, ContainerFindingInBothReportForms)
{
  const THybridCase& c = GetParam();
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("fix-qdf");
  const QString dir = FvTestTempDir();
  const QString qdf = QDir(dir).filePath(QStringLiteral("q.pdf")), pdf = QDir(dir).filePath(QStringLiteral("r.pdf"));
  ASSERT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {"--qdf", "--object-streams=disable", Corpus(kHybrid), qdf}).ExitCode, 0);
  QByteArray bytes = FvTestReadFile(qdf);
  if (c.From) {
    ASSERT_TRUE(bytes.contains(c.From)) << c.From;
    bytes.replace(c.From, c.To);
  }
  const TFvToolResult fixed = FvTestRunTool(QStringLiteral("fix-qdf"), {}, bytes);
  ASSERT_EQ(fixed.ExitCode, 0) << fixed.Stderr.constData();
  FvTestWriteFile(pdf, fixed.Stdout);
  const QString html = QDir(dir).filePath(QStringLiteral("r.html"));
  const TFvToolResult r = RunFolvane({"--validate", pdf, "--report=" + html});
  const QString out = QString::fromUtf8(r.Stdout);
  const QString page = QString::fromUtf8(FvTestReadFile(html));
  if (!c.Rule) {
    EXPECT_EQ(r.ExitCode, 0) << out.toStdString();
    EXPECT_FALSE(out.contains(u"[PDF-")) << out.toStdString();
    return;
  }
  EXPECT_EQ(r.ExitCode, 1) << out.toStdString();
  const QString rule = QLatin1StringView(c.Rule);
  EXPECT_TRUE(out.contains(u'[' + rule + QStringLiteral("] Fehler"))) << out.toStdString();
  EXPECT_TRUE(page.contains(u'>' + rule + u'<')) << page.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Hybrid, FolvaneHybridCheckTest, testing::ValuesIn(kHybridCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The fail folder's hybrids whose invoice breaks its schema (FAIL_REASONS.txt: an element the
// profile does not allow, a missing namespace prefix, a broken XML declaration) are invalid
// with XSD findings.
TEST(FolvaneHybridCheck, SchemaFaultsOfTheFailFolder)
{
  const char* files[] = {
      "FNFE-factur-x-examples/Avoir_FR_type380_MINIMUM.pdf",
      "FNFE-factur-x-examples/Avoir_FR_type381_MINIMUM.pdf",
      "Mustangproject/MustangGnuaccountingBeispielRE-20171118_506.pdf",
      "Mustangproject/MustangGnuaccountingBeispielRE-20190610_507a.pdf",
      "Mustangproject/MustangGnuaccountingBeispielRE-20190610_507b.pdf",
      "MustangRE-20171118_506_ZUGFeRD1and2.pdf",
      "Mustangproject/factur-x-invalid-xml-encoding-attribute.pdf",
      "python-factur-x/python-factur-x.pdf",
  };
  for (const char* f : files) {
    const QString pdf = Corpus("zugferd-corpus/ZUGFeRDv2/fail/") + QLatin1StringView(f);
    if (!QFile::exists(pdf)) FV_TEST_MISSING("corpus file " << f);
    const TFvToolResult r = RunFolvane({"--validate", pdf});
    EXPECT_EQ(r.ExitCode, 1) << f;
    EXPECT_TRUE(r.Stdout.contains("[XSD] Fehler: ")) << f << ": " << r.Stdout.constData();
  }
}

// A file whose cross-reference offset points nowhere is read by repair, and that is reported.
TEST(FolvaneHybridCheck, RepairedFileIsReported)
{
  QByteArray bytes = FvTestReadFile(Corpus(kHybrid));
  if (bytes.isEmpty()) FV_TEST_MISSING("corpus file " << kHybrid);
  const qsizetype at = bytes.lastIndexOf("startxref");
  ASSERT_GT(at, 0);
  const qsizetype digits = at + 10;
  qsizetype end = digits;
  while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
  bytes.replace(digits, end - digits, QByteArray(end - digits, '1'));
  const QString pdf = FvTestTempDir() + QStringLiteral("/kaputt.pdf");
  FvTestWriteFile(pdf, bytes);
  const TFvToolResult r = RunFolvane({"--validate", pdf});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(r.Stdout.contains("[PDF-FILE-1] Fehler")) << r.Stdout.constData();
}

// A CII buyer with an ID and a global ID: UBL takes one identifier, the other goes with a note.
TEST(FolvaneConvertChecks, BuyerWithTwoIdentifiersGivesOneInUbl)
{
  QByteArray xml = FvTestReadFile(Corpus("en16931-cen/cii/examples/CII_example1.xml"));
  if (xml.isEmpty()) FV_TEST_MISSING("corpus");
  const QByteArray buyer = "<ram:BuyerTradeParty>";
  ASSERT_TRUE(xml.contains(buyer));
  xml.replace(buyer, buyer + "<ram:ID>K-4711</ram:ID><ram:GlobalID schemeID=\"0088\">4000001123452</ram:GlobalID>");
  const QString dir = FvTestTempDir();
  const QString in = QDir(dir).filePath(QStringLiteral("zwei-ids.xml")), out = QDir(dir).filePath(QStringLiteral("ubl.xml"));
  FvTestWriteFile(in, xml);
  const TFvToolResult r = RunFolvane({"--convert", in, out, "EN16931Ubl"});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData();
  EXPECT_TRUE(QString::fromUtf8(r.Stdout).contains(u"entfällt: UBL erlaubt nur eine (BT-46)")) << r.Stdout.constData();
  const QByteArray written = FvTestReadFile(out);
  const qsizetype from = written.indexOf("<cac:AccountingCustomerParty>");
  const qsizetype to = written.indexOf("</cac:AccountingCustomerParty>");
  ASSERT_GT(to, from);
  EXPECT_EQ(written.mid(from, to - from).count("<cac:PartyIdentification>"), 1);
}

// BASIC WL has no lines; a UBL invoice needs one: refused before anything is written.
TEST(FolvaneConvertChecks, InvoiceWithoutLinesIsNotWrittenAsUbl)
{
  QByteArray xml = FvTestReadFile(Corpus("en16931-cen/cii/examples/CII_example1.xml"));
  if (xml.isEmpty()) FV_TEST_MISSING("corpus");
  const qsizetype first = xml.indexOf("<ram:IncludedSupplyChainTradeLineItem>");
  const QByteArray endTag = "</ram:IncludedSupplyChainTradeLineItem>";
  const qsizetype last = xml.lastIndexOf(endTag);
  ASSERT_GT(last, first);
  xml.remove(first, last + endTag.size() - first);
  xml.replace("<ram:ID>urn:cen.eu:en16931:2017</ram:ID>", "<ram:ID>urn:factur-x.eu:1p0:basicwl</ram:ID>");
  const QString dir = FvTestTempDir();
  const QString in = QDir(dir).filePath(QStringLiteral("wl.xml")), out = QDir(dir).filePath(QStringLiteral("ubl.xml"));
  FvTestWriteFile(in, xml);
  const TFvToolResult r = RunFolvane({"--convert", in, out, "XRechnungUbl"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(r.Stdout.startsWith("Fehler: Die Rechnung hat keine Positionen")) << r.Stdout.constData();
  EXPECT_FALSE(QFile::exists(out));
}

// ZUGFeRD 1.0 hybrids convert to UBL that xmllint accepts: lines without an ID or a net amount
// used to break the schema's order.
TEST(FolvaneConvertChecks, Zugferd1HybridsGiveSchemaValidUbl)
{
  FV_REQUIRE_TOOL("xmllint");
  const QString dir = FvTestTempDir();
  QStringList outputs;
  QDirIterator it(Corpus("zugferd-corpus/ZUGFeRDv1/correct"), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString pdf = it.next();
    const QString out = QDir(dir).filePath(QFileInfo(pdf).completeBaseName() + QStringLiteral(".xml"));
    const TFvToolResult r = RunFolvane({"--convert", pdf, out, "EN16931Ubl"});
    if (r.Stdout.startsWith("Keine E-Rechnung")) continue;
    EXPECT_EQ(r.ExitCode, 0) << pdf.toStdString() << ": " << r.Stdout.constData();
    outputs << out;
  }
  ASSERT_GE(outputs.size(), 8);
  const QHash<QString, QString> errors =
      FvTestXmlSchemaErrors(QStringLiteral(FV_SOURCE_DIR "/einvoice/xml/schemas/ubl/maindoc/UBL-Invoice-2.1.xsd"), outputs);
  for (auto e = errors.cbegin(); e != errors.cend(); ++e) ADD_FAILURE() << e.key().toStdString() << ": " << e.value().toStdString();
}

// Output of our own that its schema rejects: the file stays for inspection, the findings are
// printed and the exit code is 1. No real input makes the writers break their schema, so the
// bytes are a corpus invoice with two elements swapped; xmllint confirms that they are invalid.
TEST(FolvaneConvertChecks, OwnOutputItsSchemaRejectsIsKeptAndFails)
{
  FV_REQUIRE_TOOL("xmllint");
  const QByteArray good = FvTestReadFile(Corpus("en16931-cen/ubl/examples/ubl-tc434-example1.xml"));
  if (good.isEmpty()) FV_TEST_MISSING("corpus");
  const QByteArray issue = "<cbc:IssueDate>2015-01-09</cbc:IssueDate>", due = "<cbc:DueDate>2015-01-09</cbc:DueDate>";
  QByteArray bad = good;
  ASSERT_TRUE(bad.contains(issue) && bad.contains(due));
  bad.replace(issue, "@@").replace(due, issue).replace("@@", due);
  const QString dir = FvTestTempDir();
  const QString goodFile = QDir(dir).filePath(QStringLiteral("gut.xml")), badFile = QDir(dir).filePath(QStringLiteral("eigen.xml"));
  FvTestWriteFile(goodFile, good);
  FvTestWriteFile(badFile, bad);
  const QHash<QString, QString> lint = FvTestXmlSchemaErrors(
      QStringLiteral(FV_SOURCE_DIR "/einvoice/xml/schemas/ubl/maindoc/UBL-Invoice-2.1.xsd"), {goodFile, badFile});
  EXPECT_FALSE(lint.contains(goodFile)) << lint.value(goodFile).toStdString();
  EXPECT_TRUE(lint.contains(badFile));
  QFile::remove(goodFile);
  QFile::remove(badFile);

  const auto write = [](const QString& AFile, const QByteArray& AXml, int& ACode) {
    testing::internal::CaptureStdout();
    ACode = FvCliWriteConverted(AFile, QStringLiteral("EN 16931 (UBL)"), AXml, {QStringLiteral("eine Notiz")});
    return QString::fromStdString(testing::internal::GetCapturedStdout());
  };
  int code = -1;
  QString printed = write(goodFile, good, code);
  EXPECT_EQ(code, 0) << printed.toStdString();
  EXPECT_EQ(printed, QStringLiteral("geschrieben: ") + goodFile + QStringLiteral(" (EN 16931 (UBL))\nHinweise:\neine Notiz\n"));

  printed = write(badFile, bad, code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(FvTestReadFile(badFile), bad);
  EXPECT_TRUE(printed.startsWith(QStringLiteral("geschrieben: ") + badFile)) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("\nDie geschriebene Datei verletzt ihr XML-Schema: ") + badFile + u'\n'))
      << printed.toStdString();
  EXPECT_TRUE(printed.contains(u"[XSD] Fehler")) << printed.toStdString();
  EXPECT_TRUE(printed.contains(u"IssueDate")) << printed.toStdString();
}

// Hostile documents end in a clear error, never in expansion, a file's content or a hang.
// Memory is bounded: each run gets a generous 2 GiB of address space, and since an allocation
// that hits the cap would also end in "Fehler:", every case must name its own reason.
TEST(FolvaneHostileInput, RefusedWithAnError)
{
  FV_REQUIRE_TOOL("prlimit");
  const QString dir = FvTestTempDir();
  const QString secret = QDir(dir).filePath(QStringLiteral("geheim.txt"));
  FvTestWriteFile(secret, "GEHEIMNIS-4711");
  QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE Invoice [<!ENTITY a \"aaaaaaaaaa\">";
  for (char e = 'b'; e <= 'j'; ++e) {
    bomb += QByteArray("<!ENTITY ") + e + " \"";
    for (int i = 0; i < 10; ++i) bomb += QByteArray("&") + char(e - 1) + ";";
    bomb += "\">";
  }
  bomb += "]>\n<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\">&j;</Invoice>";
  QByteArray xxe = "<?xml version=\"1.0\"?>\n<!DOCTYPE Invoice [<!ENTITY x SYSTEM \"file://" + secret.toUtf8() +
                         "\">]>\n<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
                         "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\"><cbc:ID>&x;</cbc:ID></Invoice>";
  QByteArray deep = "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\">";
  deep += QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) + "</Invoice>";
  // A real invoice padded with a note to 100 MB.
  QByteArray big = FvTestReadFile(Corpus("en16931-cen/ubl/examples/ubl-tc434-example1.xml"));
  if (big.isEmpty()) FV_TEST_MISSING("corpus");
  big.replace("<cbc:DocumentCurrencyCode>", "<cbc:Note>" + QByteArray(100 << 20, 'x') + "</cbc:Note><cbc:DocumentCurrencyCode>");
  const struct {
    const char* Name;
    QByteArray* Data;
    const char* Reason;
  } cases[] = {{"bomb.xml", &bomb, "unbekannte Entität &j;"},
               {"xxe.xml", &xxe, "unbekannte Entität &x;"},
               {"deep.xml", &deep, "zu tief verschachtelt"},
               {"big.xml", &big, "zu groß"}};
  for (const auto& [name, data, reason] : cases) {
    const QString file = QDir(dir).filePath(QLatin1StringView(name));
    FvTestWriteFile(file, *data);
    const QString report = QDir(dir).filePath(QStringLiteral("report.html"));
    const TFvToolResult r = FvTestRunTool(QStringLiteral("prlimit"), {QStringLiteral("--as=%1").arg(2LL << 30), QStringLiteral("--"),
                                                                      kProgram, "--validate", file, "--report=" + report});
    EXPECT_EQ(r.ExitCode, 1) << name << ": " << r.Stderr.left(300).constData();
    EXPECT_TRUE(r.Stdout.startsWith("Fehler: ")) << name << ": " << r.Stdout.left(300).constData();
    EXPECT_TRUE(r.Stdout.contains(reason)) << name << ": " << r.Stdout.left(300).constData();
    EXPECT_FALSE(r.Stdout.contains("GEHEIMNIS") || r.Stderr.contains("GEHEIMNIS")) << name;
    EXPECT_FALSE(FvTestReadFile(report).contains("GEHEIMNIS")) << name;
    EXPECT_LT(r.Stdout.size(), 4096) << name;
  }
}

}  // namespace
