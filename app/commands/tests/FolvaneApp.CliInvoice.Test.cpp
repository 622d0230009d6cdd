// The e-invoice commands --validate, --convert and --rechnungen, and the invoice line of
// --info, run through the built program; converted files are judged by our validator and by
// the official rule sets under Saxon.
#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/document/FolvaneApp.Document.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "einvoice/xml/tests/ombEInvoice.OfficialRules.TestUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

TFvToolResult RunFolvane(const QStringList& AArgs) { return FvTestRunTool(kProgram, AArgs); }

QString Corpus(const char* APath) { return FvTestCorpusDir() + u'/' + QLatin1StringView(APath); }

const char* kCiiExample = "en16931-cen/cii/examples/CII_example1.xml";
const char* kUblExample = "en16931-cen/ubl/examples/ubl-tc434-example1.xml";
const char* kHybrid = "zugferd-corpus/ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_Einfach.pdf";

}  // namespace

TEST(FolvaneValidate, ValidXmlExitsZeroAndWritesReports)
{
  const QString dir = FvTestTempDir();
  const QString html = QDir(dir).filePath(QStringLiteral("r.html")), text = QDir(dir).filePath(QStringLiteral("r.TXT"));
  const TFvToolResult r = RunFolvane({"--validate", Corpus(kCiiExample), "--report=" + html});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData();
  const QString out = QString::fromUtf8(r.Stdout);
  EXPECT_TRUE(out.startsWith(u"Prüfbericht Folvane – CII_example1.xml\n")) << out.toStdString();
  EXPECT_TRUE(out.contains(u"Format: UN/CEFACT CII D16B\n"));
  EXPECT_TRUE(out.contains(u"Ergebnis: gültig (0 Warnungen)"));
  const QByteArray page = FvTestReadFile(html);
  EXPECT_TRUE(page.startsWith("\xEF\xBB\xBF<!doctype html><html lang="));
  EXPECT_TRUE(page.contains("<p><b>Gültig</b> – 0 Fehler, 0 Warnungen</p>"));
  EXPECT_EQ(RunFolvane({"--validate", Corpus(kCiiExample), "--report=" + text}).ExitCode, 0);
  EXPECT_TRUE(FvTestReadFile(text).startsWith("\xEF\xBB\xBFPrüfbericht Folvane"));
}

TEST(FolvaneValidate, InvalidInvoiceAndPdfWithoutInvoiceExitOne)
{
  const QString dir = FvTestTempDir();
  QByteArray xml = FvTestReadFile(Corpus(kUblExample));
  xml.replace("<cbc:ID>12115118</cbc:ID>", "<cbc:ID></cbc:ID>");
  const QString bad = QDir(dir).filePath(QStringLiteral("ohne-nummer.xml"));
  FvTestWriteFile(bad, xml);
  TFvToolResult r = RunFolvane({"--validate", bad});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(r.Stdout).contains(u"Ergebnis: UNGÜLTIG (1 Fehler, 0 Warnungen)\n  [BR-02] Fehler:"))
      << r.Stdout.constData();

  r = RunFolvane({"--validate", Corpus("pdfjs-test-pdfs/attachment.pdf")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(QString::fromUtf8(r.Stdout).count(u'\n'), 3);
  EXPECT_TRUE(QString::fromUtf8(r.Stdout).endsWith(u"Keine E-Rechnung gefunden.\n"));
}

TEST(FolvaneValidate, HybridPdfOfTheCorpus)
{
  const TFvToolResult r = RunFolvane({"--validate", Corpus(kHybrid)});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData();
  EXPECT_TRUE(QString::fromUtf8(r.Stdout).contains(u"Anlage: zugferd-invoice.xml (Alternative), XMP EN 16931 1.0, PDF/A-3B"))
      << r.Stdout.constData();
  const TFvToolResult info = RunFolvane({"--info", Corpus(kHybrid)});
  EXPECT_TRUE(QString::fromUtf8(info.Stdout).contains(u"E-Rechnung: UN/CEFACT CII D16B, urn:cen.eu:en16931:2017\n"))
      << info.Stdout.constData();
}

// The report of an XML invoice leaves out its rendering: the document then has no pages, and
// every line but the time of the report is the one of the rendered document, valid or not.
TEST(FolvaneValidate, ReportWithoutRenderingIsTheSame)
{
  QByteArray invalid = FvTestReadFile(Corpus(kUblExample));
  invalid.replace("<cbc:ID>12115118</cbc:ID>", "<cbc:ID></cbc:ID>");
  for (const QByteArray& xml : {FvTestReadFile(Corpus(kCiiExample)), invalid}) {
    TfvDocument shown, bare;
    shown.LoadInvoiceXml(QStringLiteral("r.xml"), xml);
    bare.LoadInvoiceXml(QStringLiteral("r.xml"), xml, false);
    ASSERT_NE(shown.Pdf(), nullptr);
    EXPECT_EQ(bare.Pdf(), nullptr);
    ASSERT_NE(bare.Validation(), nullptr);
    EXPECT_EQ(bare.Validation()->IsValid(), shown.Validation()->IsValid());
    const auto withoutTime = [](QString AReport) {
      return AReport.remove(QRegularExpression(QStringLiteral("Erstellt: [^\\r]*")));
    };
    EXPECT_EQ(withoutTime(FvValidationReport(bare)).toStdString(),
              withoutTime(FvValidationReport(shown)).toStdString());
    EXPECT_EQ(FvValidationReportHtml(bare).toStdString(), FvValidationReportHtml(shown).toStdString());
  }
}

TEST(FolvaneConvert, UnknownProfileTouchesNothing)
{
  const QString out = FvTestTempDir() + QStringLiteral("/nie.xml");
  const TFvToolResult r = RunFolvane({"--convert", "fehlt.xml", out, "Keins"});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(QString::fromUtf8(r.Stdout), QStringLiteral("Unbekanntes Profil: Keins\n"));
  EXPECT_FALSE(QFile::exists(out));
}

// Every profile with a writer: the output reads back and our validator accepts it under the
// profile's rules; CII and UBL outputs are also judged by the official rule sets: the CEN XSLT,
// the XRechnung XSLT for the XRechnung outputs and the Peppol rules for the Peppol output, one
// Saxon run per rule set.
TEST(FolvaneConvert, EveryWritableProfileGivesAValidInvoice)
{
  const bool saxon = QFile::exists(kEiTestSaxonJar) && FvTestHaveTool(QStringLiteral("java"));
  if (!saxon) FV_TEST_MISSING("Saxon (libsaxonhe-java) missing");
  FvRegisterInvoiceFormats();
  const QString dir = FvTestTempDir();
  QStringList bad;
  struct TRuleSet {
    const char* Label;
    QString Xslt;
    QList<QPair<QString, QByteArray>> Outputs;
  };
  TRuleSet cenUbl{"CEN XSLT", Corpus("en16931-cen/ubl/xslt/EN16931-UBL-validation.xslt"), {}};
  TRuleSet cenCii{"CEN XSLT", Corpus("en16931-cen/cii/xslt/EN16931-CII-validation.xslt"), {}};
  TRuleSet xrUbl{"XRechnung XSLT", Corpus("xrechnung-schematron/compiled/XRechnung-UBL-validation.xsl"), {}};
  TRuleSet xrCii{"XRechnung XSLT", Corpus("xrechnung-schematron/compiled/XRechnung-CII-validation.xsl"), {}};
  TRuleSet peppol{"Peppol rules", EiTestPeppolXslt(false), {}};
  ASSERT_FALSE(peppol.Xslt.isEmpty()) << "the Peppol rules do not compile";
  // The names the command takes (profile values without "ep"), each with a source invoice
  // that holds what the profile's own rules ask for. National writers come with their formats.
  const std::pair<const char*, const char*> cases[] = {
      {"EN16931Ubl", "en16931-cen/cii/examples/CII_example2.xml"},
      {"EN16931Cii", "en16931-cen/ubl/examples/ubl-tc434-example2.xml"},
      {"XRechnungUbl", "xrechnung-testsuite/src/test/business-cases/standard/01.01a-INVOICE_uncefact.xml"},
      // Two accounts and a payment means text, which UBL holds once.
      {"XRechnungUbl", "xrechnung-testsuite/src/test/business-cases/standard/03.07a-INVOICE_uncefact.xml"},
      {"XRechnungCii", "xrechnung-testsuite/src/test/business-cases/standard/01.01a-INVOICE_ubl.xml"},
      {"Peppol", "peppol-bis-invoice-3/rules/examples/base-example.xml"},
      {"FacturXMinimum", "en16931-cen/cii/examples/CII_example2.xml"},
      {"FacturXBasicWL", "en16931-cen/cii/examples/CII_example2.xml"},
      {"FacturXBasic", "en16931-cen/cii/examples/CII_example2.xml"},
      {"FacturXEN16931", "en16931-cen/cii/examples/CII_example2.xml"},
      {"FacturXExtended", "en16931-cen/cii/examples/CII_example2.xml"},
      {"NLCius", "en16931-cen/cii/examples/CII_example2.xml"},
      {"CiusRO", "en16931-cen/cii/examples/CII_example2.xml"},
      {"CiusPT", "en16931-cen/cii/examples/CII_example2.xml"},
      {"CiusHR", "en16931-cen/cii/examples/CII_example2.xml"},
      {"Oioubl3", "en16931-cen/cii/examples/CII_example2.xml"},
  };
  int row = 0;
  for (const auto& [nameText, source] : cases) {
    TeiProfile profile;
    ASSERT_TRUE(EiProfileOfName(QLatin1StringView(nameText), profile)) << nameText;
    const TeiProfileInfo info = EiProfileInfo(profile);
    const QString name = QStringLiteral("%1-%2").arg(QLatin1StringView(nameText)).arg(++row);
    const QString out = QDir(dir).filePath(name + QStringLiteral(".xml"));
    const TFvToolResult r = RunFolvane({"--convert", Corpus(source), out, QLatin1StringView(nameText)});
    if (r.ExitCode != 0) {
      bad << name + QStringLiteral(": exit ") + QString::number(r.ExitCode) + u' ' + QString::fromUtf8(r.Stdout);
      continue;
    }
    TfvDocument doc;
    doc.LoadInvoiceXml(out, FvTestReadFile(out));
    if (!doc.Validation()->IsValid()) bad << name + QStringLiteral(": ") + doc.Validation()->Report();
    const QPair<QString, QByteArray> output{name, FvTestReadFile(out)};
    if (profile == epXRechnungUbl) xrUbl.Outputs << output;
    if (profile == epXRechnungCii) xrCii.Outputs << output;
    if (profile == epPeppol) peppol.Outputs << output;
    // MINIMUM and BASIC WL are no complete EN 16931 invoices: the CEN rules do not apply.
    if (profile == epFacturXMinimum || profile == epFacturXBasicWL) continue;
    (info.Syntax == esCii ? cenCii : cenUbl).Outputs << output;
  }
  EXPECT_EQ(xrUbl.Outputs.size() + xrCii.Outputs.size() + peppol.Outputs.size(), 4);
  int run = 0;
  for (const TRuleSet* set : {&cenUbl, &cenCii, &xrUbl, &xrCii, &peppol}) {
    if (set->Outputs.isEmpty()) continue;
    QHash<QString, QStringList> failures;
    QByteArray error;
    if (!EiTestOfficialFailures(set->Xslt, dir + QStringLiteral("/saxon%1").arg(++run), set->Outputs, failures, error)) {
      bad << QLatin1StringView(set->Label) + QStringLiteral(": ") + QString::fromUtf8(error);
      continue;
    }
    for (const auto& [name, xml] : set->Outputs) {
      // Fatal and error asserts only; warnings and information carry a suffix.
      QStringList ids = failures.value(name);
      ids.removeIf([](const QString& AId) { return AId.contains(u':'); });
      if (!ids.isEmpty()) bad << name + QStringLiteral(": ") + QLatin1StringView(set->Label) + u' ' + ids.join(u' ');
    }
  }
  EXPECT_TRUE(bad.isEmpty()) << bad.join(u'\n').toStdString();
}

TEST(FolvaneInvoiceFolder, CountsValidInvalidAndBroken)
{
  const QString dir = FvTestTempDir() + QStringLiteral("/ordner");
  QDir().mkpath(dir + QStringLiteral("/unter"));
  FvTestWriteFile(dir + QStringLiteral("/a.xml"), FvTestReadFile(Corpus(kCiiExample)));
  QByteArray xml = FvTestReadFile(Corpus(kUblExample));
  xml.replace("<cbc:ID>12115118</cbc:ID>", "<cbc:ID></cbc:ID>");
  FvTestWriteFile(dir + QStringLiteral("/unter/B.XML"), xml);
  FvTestWriteFile(dir + QStringLiteral("/kaputt.xml"), "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"><cbc:ID>");
  FvTestWriteFile(dir + QStringLiteral("/anderes.xml"), "<config><a/></config>");
  FvTestWriteFile(dir + QStringLiteral("/notiz.txt"), "nichts");
  const TFvToolResult r = RunFolvane({"--rechnungen", dir});
  EXPECT_EQ(r.ExitCode, 1);
  const QString out = QString::fromUtf8(r.Stdout);
  EXPECT_TRUE(out.startsWith(u"1 von 3 Rechnungen gültig.\n\n")) << out.toStdString();
  EXPECT_TRUE(out.contains(u"a.xml – 12115118 – gültig (0 Warnungen)\n")) << out.toStdString();
  EXPECT_TRUE(out.contains(u"kaputt.xml – nicht lesbar: XML-Fehler")) << out.toStdString();
  EXPECT_TRUE(out.contains(u"unter/B.XML –  – UNGÜLTIG: 1 Fehler, 0 Warnungen\n    Ungültig – 1 Fehler")) << out.toStdString();
  EXPECT_FALSE(out.contains(u"anderes.xml"));
  EXPECT_FALSE(out.contains(u"notiz"));

  int valid = -1, count = -1;
  const QString empty = FvTestTempDir() + QStringLiteral("/leer");
  QDir().mkpath(empty);
  EXPECT_EQ(FvBatchValidateInvoices(empty, true, valid, count), QStringLiteral("0 von 0 Rechnungen gültig.\r\n\r\n"));
}

// The corpus folders with a verdict: every invoice of a correct folder is valid, but for those
// the official rule sets themselves reject (listed with their reason); in the ZUGFeRD 1.0 fail
// folder every invoice is invalid.
TEST(FolvaneInvoiceFolder, CorpusFoldersAgreeWithTheirVerdicts)
{
  const QHash<QString, const char*> rejectedByOfficialRules{
      // A legal registration scheme 9930 (an EAS code, no ICD): the CEN XSLT reports BR-CL-11 too.
      {QStringLiteral("MustangGnuaccountingBeispielRE-20190610_507.pdf"), "BR-CL-11"},
      // EXTENDED allowance reason codes outside UNTDID 5189 and EAS 9958: CEN reports them.
      {QStringLiteral("zugferd_2p0_EXTENDED_Fremdwaehrung.pdf"), "BR-CL-19"},
      // An empty payment-terms description element; the model cannot tell it from none.
      {QStringLiteral("ZUGFeRD-invoice_rabatte_3_abschlag_duepayableamount.xml"), "BR-CO-25"},
      {QStringLiteral("ZUGFeRD-invoice_rabatte_4_abschlag_taxbasistotalamount.xml"), "BR-CO-25"},
      // Extension and CVD scheme codes the XRechnung configuration accepts although CEN reports them.
      {QStringLiteral("04.05a-INVOICE_uncefact.xml"), "BR-CL-10"},
      {QStringLiteral("02.01a-cvd_INVOICE_ubl.xml"), "BR-CL-13"},
      {QStringLiteral("02.01a-cvd_INVOICE_uncefact.xml"), "BR-CL-13"},
      // Payments by third parties (XRechnung extension): the CEN rules' payable amount leaves them out.
      {QStringLiteral("05.01a-INVOICE_ubl.xml"), "BR-CO-16"},
      // Schema faults under the Factur-X 1.07.3 schemas, which ZUGFeRD 2.0 files predate: an
      // allowance's amount before its indicator, a German bank code, a post code in MINIMUM.
      {QStringLiteral("zugferd_2p0_EN16931_1_Teilrechnung.pdf"), "XSD"},
      {QStringLiteral("zugferd_2p0_EN16931_Rechnungskorrektur.pdf"), "XSD"},
      {QStringLiteral("zugferd_2p0_MINIMUM.pdf"), "XSD"},
      // Amounts with a currencyID where the CII data type has none: the CEN rules report CII-DT-031.
      {QStringLiteral("Avoir_FR_type381_BASIC.pdf"), "CII-DT-031"},
      // A ZUGFeRD 1.0 hybrid whose XMP declares the properties but gives no ConformanceLevel.
      {QStringLiteral("MustangGnuaccountingBeispielRE-20170509_505.pdf"), "PDF-XMP-1"},
      // A Swedish organisation number with a wrong Luhn digit: the Peppol rules report it.
      {QStringLiteral("issue116.xml"), "PEPPOL-COMMON-R049"},
      // ZUGFeRD 1.0 files whose totals the reader finds inconsistent.
      {QStringLiteral("ZUGFeRD_1p0_EXTENDED_Kostenrechnung.pdf"), "BR-CO-11"},
      {QStringLiteral("acme_invoice-42_ZUGFeRD.pdf"), "BR-CO-10"},
      {QStringLiteral("MustangGnuaccountingBeispielRE-20151008_504.pdf"), "BR-05"},
  };
  static const QRegularExpression invalidLine(QStringLiteral("^(\\S+) – .* – UNGÜLTIG"), QRegularExpression::MultilineOption);
  for (const char* folder : {"xrechnung-testsuite/src/test", "en16931-cen/cii/examples", "en16931-cen/ubl/examples",
                             "zugferd-corpus/ZUGFeRDv2/correct", "zugferd-corpus/ZUGFeRDv1/correct"}) {
    int valid = 0, count = 0;
    const QString report = FvBatchValidateInvoices(Corpus(folder), true, valid, count);
    EXPECT_GT(count, 0) << folder;
    auto it = invalidLine.globalMatch(report);
    while (it.hasNext()) {
      const QString file = QFileInfo(it.next().captured(1)).fileName();
      const char* rule = rejectedByOfficialRules.value(file);
      EXPECT_TRUE(rule && report.contains(QStringLiteral("[") + QLatin1StringView(rule) + QStringLiteral("] Fehler")))
          << folder << ": " << file.toStdString();
    }
    EXPECT_FALSE(report.contains(u"nicht lesbar")) << report.toStdString();
  }
  int valid = -1, count = -1;
  FvBatchValidateInvoices(Corpus("zugferd-corpus/ZUGFeRDv1/fail"), true, valid, count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(valid, 0);
}

// The schema verdicts come back from workers in any order; the report keeps the files' order,
// also past the number of files whose verdicts may be pending at once (the suite has 86).
TEST(FolvaneInvoiceFolder, ReportKeepsTheFilesOrder)
{
  int valid = 0, count = 0;
  const QString report = FvBatchValidateInvoices(Corpus("xrechnung-testsuite/src/test"), true, valid, count);
  if (count == 0) FV_TEST_MISSING("corpus folder xrechnung-testsuite/src/test");
  static const QRegularExpression fileLine(QStringLiteral("^(\\S+) – "), QRegularExpression::MultilineOption);
  QStringList names;
  for (auto it = fileLine.globalMatch(report); it.hasNext();) names << it.next().captured(1);
  EXPECT_EQ(names.size(), count);
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted);
  EXPECT_GT(count, 64);
}

// An XML file far beyond any invoice is reported without being read (sparse, so cheap to make).
TEST(FolvaneInvoiceFolder, OversizedXmlIsReportedNotRead)
{
  const QString dir = FvTestTempDir() + QStringLiteral("/gross");
  QDir().mkpath(dir);
  QFile big(dir + QStringLiteral("/riesig.xml"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(qint64(257) << 20));
  big.close();
  int valid = -1, count = -1;
  const QString report = FvBatchValidateInvoices(dir, true, valid, count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(valid, 0);
  EXPECT_TRUE(report.contains(u"riesig.xml – nicht lesbar: Datei zu groß (257 MB).")) << report.toStdString();
}
