// --zugferd through the built program: the hybrid judged by pdfdetach (the embedded bytes),
// exiftool (the XMP properties), qpdf (structure and AF), our PDF/A-3b check and --validate
// reading the same invoice back.
#include "app/document/FolvaneApp.Document.h"
#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/pdf/ombEInvoice.Visual.h"
#include "pdf/core/Folvane.Document.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// FV_BINARY_DIR must be a string literal, because it is joined with "/folvane" while compiling.
// The tests so run the program of this build tree, not one found on the PATH.
const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

TFvToolResult RunFolvane(const QStringList& AArgs) { return FvTestRunTool(kProgram, AArgs); }

// Takes a path relative to the corpus root and does not check that the file exists, so the tests
// ask QFile::exists before they use the result.
QString Corpus(const char* APath) { return FvTestCorpusDir() + u'/' + QLatin1StringView(APath); }

const char* kBasePdf = "pdfjs-test-pdfs/tracemonkey.pdf";
const char* kCii = "en16931-cen/cii/examples/CII_example1.xml";
const char* kUbl = "en16931-cen/ubl/examples/ubl-tc434-example1.xml";

// One input invoice per row. Name ends up in the test's name and in its temporary folder, so it
// must be unique and made of letters and digits only, as GoogleTest demands.
struct TZugferdCase {
  const char* Name;
  const char* Xml;
  // True when the input is already CII: the embedded bytes must then equal the input. False for
  // UBL, where the program must mention "UBL 2.1" and only the values are compared.
  bool Cii;
};

class FolvaneZugferdTest : public testing::TestWithParam<TZugferdCase> {};

TEST_P(FolvaneZugferdTest, MakesAHybridThatOutsideToolsAndWeReadBack)
{
  FV_REQUIRE_TOOL("pdfdetach");
  FV_REQUIRE_TOOL("exiftool");
  FV_REQUIRE_TOOL("qpdf");
  const TZugferdCase& c = GetParam();
  if (!QFile::exists(Corpus(c.Xml)) || !QFile::exists(Corpus(kBasePdf))) FV_TEST_MISSING("corpus missing");
  // Each case gets its own folder, since both write hybrid.pdf and both extract an attachment
  // named factur-x.xml.
  const QString dir = FvTestTempDir() + QStringLiteral("/zugferd-") + QLatin1StringView(c.Name);
  QDir().mkpath(dir);
  const QString out = dir + QStringLiteral("/hybrid.pdf");

  const TFvToolResult r = RunFolvane({"--zugferd", Corpus(kBasePdf), Corpus(c.Xml), out});
  const QString printed = QString::fromUtf8(r.Stdout);
  // An ASSERT, because everything below reads the file this run should have written.
  ASSERT_EQ(r.ExitCode, 0) << printed.toStdString() << r.Stderr.toStdString();
  EXPECT_TRUE(printed.startsWith(QStringLiteral("geschrieben: ") + out)) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("Keine Befunde (PDF/A-3b, eigene Prüfung)."))) << printed.toStdString();
  // Checks both directions: the UBL case must print the syntax name, the CII case must not.
  EXPECT_EQ(printed.contains(QStringLiteral("UBL 2.1")), !c.Cii) << printed.toStdString();

  const TFvToolResult list = FvTestRunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), out});
  // The attachment has this name and the first place in the list for both input syntaxes.
  EXPECT_TRUE(list.Stdout.contains("1: factur-x.xml")) << list.Stdout.toStdString();
  // -saveall writes each attachment into the folder under its embedded name, which is why
  // factur-x.xml can be read from there next.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-saveall"), QStringLiteral("-o"), dir, out}).ExitCode, 0);
  const QByteArray embedded = FvTestReadFile(dir + QStringLiteral("/factur-x.xml"));
  if (c.Cii) {
    EXPECT_EQ(embedded, FvTestReadFile(Corpus(c.Xml)));
  }

  // The embedded invoice is the input's, whichever syntax came in.
  FvRegisterInvoiceFormats();
  // Input and attachment go through the same reader, so differences of syntax drop out and the
  // invoice values can be compared directly.
  const std::unique_ptr<TeiInvoice> source = EiReadInvoiceBytes(FvTestReadFile(Corpus(c.Xml)));
  const std::unique_ptr<TeiInvoice> back = EiReadInvoiceBytes(embedded);
  EXPECT_EQ(back->Id, source->Id);
  EXPECT_EQ(back->PayableAmount, source->PayableAmount);
  EXPECT_EQ(back->Lines().size(), source->Lines().size());

  // exiftool pads tag names into a column; simplified() shrinks each run of white space to one
  // space, so "DocumentType    : INVOICE" matches the texts below whatever the padding.
  const QString tags = QString::fromUtf8(
      FvTestRunTool(QStringLiteral("exiftool"), {QStringLiteral("-xmp:all"), QStringLiteral("-s"), out}).Stdout).simplified();
  EXPECT_TRUE(tags.contains(QStringLiteral("DocumentType : INVOICE"))) << tags.toStdString();
  EXPECT_TRUE(tags.contains(QStringLiteral("Version : 1.0"))) << tags.toStdString();
  EXPECT_TRUE(tags.contains(QStringLiteral("ConformanceLevel : EN 16931"))) << tags.toStdString();
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString();
  const TFvToolResult root = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=trailer"), out});
  EXPECT_EQ(root.ExitCode, 0);

  const TFvToolResult validate = RunFolvane({"--validate", out});
  EXPECT_EQ(validate.ExitCode, 0) << validate.Stdout.toStdString();
}

// A further row becomes a further test without other changes, as long as its Name is new.
const TZugferdCase kZugferdCases[] = {
    {"Cii", kCii, true},
    {"Ubl", kUbl, false},
};

// Without this function GoogleTest would number the cases; with it they end in /Cii and /Ubl.
INSTANTIATE_TEST_SUITE_P(Cli, FolvaneZugferdTest, testing::ValuesIn(kZugferdCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// What cannot become a hybrid ends with an error line and writes nothing.
TEST(FolvaneZugferd, RefusedInputWritesNothing)
{
  if (!QFile::exists(Corpus(kBasePdf))) FV_TEST_MISSING("corpus missing");
  const QString dir = FvTestTempDir() + QStringLiteral("/zugferd-refused");
  QDir().mkpath(dir);
  const QString notInvoice = dir + QStringLiteral("/brief.xml");
  // Well-formed XML that is no invoice, so the refusal comes from recognising the format and not
  // from a syntax error.
  ASSERT_TRUE(FvTestWriteFile(notInvoice, "<brief><text>Hallo</text></brief>"));
  const QString out = dir + QStringLiteral("/aus.pdf");
  const TFvToolResult r = RunFolvane({"--zugferd", Corpus(kBasePdf), notInvoice, out});
  EXPECT_EQ(r.ExitCode, 1);
  // The error line is expected on standard output, not on standard error.
  EXPECT_TRUE(QString::fromUtf8(r.Stdout).contains(QStringLiteral("Fehler: Die Datei ist keine bekannte E-Rechnung.")))
      << r.Stdout.toStdString();
  EXPECT_FALSE(QFile::exists(out));

  // Asked for only here, so the refusal above is tested even where qpdf is not installed.
  FV_REQUIRE_TOOL("qpdf");
  const QString locked = dir + QStringLiteral("/zu.pdf");
  // qpdf takes the user password, the owner password and the key length in this order, and "--"
  // ends the encryption options.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("geheim"),
                                                   QStringLiteral("geheim"), QStringLiteral("256"), QStringLiteral("--"),
                                                   Corpus(kBasePdf), locked}).ExitCode, 0);
  // The right password is given, so the file can be opened and the refusal is about encryption
  // itself. The invoice is a good one for the same reason.
  const TFvToolResult e = RunFolvane({"--zugferd", locked, Corpus(kCii), out, "--password=geheim"});
  EXPECT_EQ(e.ExitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(e.Stdout).contains(QStringLiteral("Verschlüsselte Dateien können keine ZUGFeRD-Rechnung werden.")))
      << e.Stdout.toStdString();
  // Both runs name the same output path, so this also relies on the first run having left nothing
  // there.
  EXPECT_FALSE(QFile::exists(out));
}

}  // namespace

namespace {

// The readable rendering of one invoice with another invoice's XML embedded: --validate names
// the values the pages do not show; with its own XML the pages agree.
TEST(FolvaneZugferd, ValidateComparesTheVisiblePagesWithTheXml)
{
  const QString a = Corpus("en16931-cen/cii/examples/CII_example1.xml"), b = Corpus("en16931-cen/cii/examples/CII_example4.xml");
  if (!QFile::exists(a) || !QFile::exists(b)) FV_TEST_MISSING("corpus missing");
  FvRegisterInvoiceFormats();
  const QString dir = FvTestTempDir() + QStringLiteral("/zugferd-mixed");
  QDir().mkpath(dir);
  const QString visual = dir + QStringLiteral("/a.pdf");
  // The pages show invoice a and serve as the base file for both hybrids.
  ASSERT_TRUE(FvTestWriteFile(visual, EiRenderInvoice(*EiReadInvoiceBytes(FvTestReadFile(a)))->SaveToBytes()));
  const std::unique_ptr<TeiInvoice> invB = EiReadInvoiceBytes(FvTestReadFile(b));

  const QString mixed = dir + QStringLiteral("/a-mit-b.pdf"), own = dir + QStringLiteral("/a-mit-a.pdf");
  // The mixed file shows a but carries b; the other shows and carries a, as the counter-check that
  // agreeing files raise no alarm.
  ASSERT_EQ(RunFolvane({"--zugferd", visual, b, mixed}).ExitCode, 0);
  ASSERT_EQ(RunFolvane({"--zugferd", visual, a, own}).ExitCode, 0);

  const QString report = QString::fromUtf8(RunFolvane({"--validate", mixed}).Stdout);
  // Either heading will do: a value of b can contradict one on the pages or be absent from them.
  EXPECT_TRUE(report.contains(QStringLiteral("Sichtdarstellung und XML weichen ab")) ||
              report.contains(QStringLiteral("Werte stehen nicht in der Sichtdarstellung")))
      << report.toStdString();
  // The number named must be that of b, the embedded XML, whichever of the two wordings is used.
  EXPECT_TRUE(report.contains(QStringLiteral("  Nicht in der Sichtdarstellung – Rechnungsnummer: ") + invB->Id) ||
              report.contains(QStringLiteral("  Abweichung – Rechnungsnummer: XML ") + invB->Id))
      << report.toStdString();

  const QString agreed = QString::fromUtf8(RunFolvane({"--validate", own}).Stdout);
  EXPECT_TRUE(agreed.contains(QStringLiteral("Sichtdarstellung und XML stimmen überein"))) << agreed.toStdString();
  EXPECT_FALSE(agreed.contains(QStringLiteral("Abweichung – "))) << agreed.toStdString();

  const QString html = dir + QStringLiteral("/bericht.html");
  // Option and path form one argument, joined by the equals sign. The HTML report must have its
  // own section for the comparison.
  RunFolvane({"--validate", mixed, QStringLiteral("--report=") + html});
  EXPECT_TRUE(FvTestReadFile(html).contains("<h2>Sichtdarstellung und XML</h2>"));
}

}  // namespace
