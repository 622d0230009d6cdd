// The --pdfa command run through the built program, with qpdf judging the written file, and
// the reading of flavour names.
#include "app/commands/FolvaneApp.PdfA.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Checks --pdfa from two sides: the flavour parser is called in this process, while whole
// conversions start the built program and are judged by exit code, German output text and the file
// left behind. The conversion tests write their results below the test's temporary folder, and
// qpdf, not the program itself, confirms that the result is sound or no longer encrypted. The
// refusal tests expect exit 2 for an unknown flavour and exit 1 for a document that cannot take
// the wanted one, with no output file in either case.
const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

TFvToolResult RunFolvane(const QStringList& AArgs) { return FvTestRunTool(kProgram, AArgs); }

QString CleanSource()
{
  return FvTestCorpusDir() +
         QStringLiteral("/veraPDF-corpus/PDF_A-2b/6.2 Graphics/6.2.5 Extended graphics state/veraPDF test suite "
                        "6-2-5-t01-fail-a.pdf");
}

// An empty Code marks a text that must be refused; otherwise it is the normalised short form, such
// as "4f" for "PDFA4F".
struct TFlavourCase { const char* Name; const char* Text; const char* Code; };
class FvPdfAFlavourOfTest : public testing::TestWithParam<TFlavourCase> {};

TEST_P(FvPdfAFlavourOfTest, ReadsTheFirstWord)
{
  TpdfAFlavour f;
  const bool ok = FvPdfAFlavourOf(QString::fromUtf8(GetParam().Text), f);
  // The first character of Code decides the expected result: "" starts with its terminator, so
  // false is expected, while "2b" expects true.
  EXPECT_EQ(ok, *GetParam().Code != 0);
  if (ok) {
    EXPECT_EQ(f.Code(), QString::fromLatin1(GetParam().Code));
  }
}
// The accepted rows vary prefix, case, hyphen and surrounding blanks. "PDF/A-1u" is refused
// although both 1 and u occur in valid flavours, because part 1 has no level u.
const TFlavourCase kFlavours[] = {
    {"DisplayText", "PDF/A-2b \xE2\x80\x93 Langzeitarchiv, visuelle Treue", "2b"},
    {"ShortCode", "  3u ", "3u"},
    {"PlainFour", "pdfa-4", "4"},
    {"FourF", "PDFA4F", "4f"},
    {"NoSuchLevel", "PDF/A-1u", ""},
    {"Empty", "", ""},
    {"Word", "archiv", ""},
};
INSTANTIATE_TEST_SUITE_P(Cli, FvPdfAFlavourOfTest, testing::ValuesIn(kFlavours),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FolvanePdfA, UnknownVariantExitsTwoBeforeReading)
{
  const QString out = FvTestTempDir() + QStringLiteral("/aus.pdf");
  // The input path does not exist, so getting the flavour message instead of a read error shows
  // that the flavour is checked first.
  const TFvToolResult r = RunFolvane({"--pdfa", "/gibt/es/nicht.pdf", out, "1u"});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(QString::fromUtf8(r.Stdout),
            QStringLiteral("Unbekannte PDF/A-Variante: 1u (1a 1b 2a 2b 2u 3a 3b 3u 4 4e 4f)\n"));
  EXPECT_FALSE(QFile::exists(out));
}

TEST(FolvanePdfA, ConvertsWritesAndChecks)
{
  FV_REQUIRE_TOOL("qpdf");
  if (!QFile::exists(CleanSource())) FV_TEST_MISSING("corpus file missing: " << CleanSource().toStdString());
  const QString out = FvTestTempDir() + QStringLiteral("/aus.pdf");
  const TFvToolResult r = RunFolvane({"--pdfa", CleanSource(), out, "2b"});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData();
  const QStringList lines = QString::fromUtf8(r.Stdout).split(u'\n', Qt::SkipEmptyParts);
  // Stops here on short output, because first() and last() need a non-empty list and should look
  // at two different lines.
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines.first(), QStringLiteral("geschrieben: ") + out + QStringLiteral(" (PDF/A-2b)"));
  EXPECT_EQ(lines.last(), QStringLiteral("Keine Befunde (PDF/A-2b, eigene Prüfung)."));
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.constData();
}

// Encrypted with an empty user password: opened without one, decrypted, converted to 3b.
TEST(FolvanePdfA, DefaultIsThreeBAndEncryptionGoes)
{
  FV_REQUIRE_TOOL("qpdf");
  if (!QFile::exists(CleanSource())) FV_TEST_MISSING("corpus file missing: " << CleanSource().toStdString());
  const QString locked = FvTestTempDir() + QStringLiteral("/locked.pdf");
  // qpdf takes the user password, the owner password and the key length in this order, up to the
  // "--".
  ASSERT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {"--encrypt", "", "eigner", "256", "--", CleanSource(), locked}).ExitCode, 0);
  const QString out = FvTestTempDir() + QStringLiteral("/aus.pdf");
  // No flavour argument is passed, so the 3b expected below is the default.
  const TFvToolResult r = RunFolvane({"--pdfa", locked, out});
  EXPECT_TRUE(r.Stdout.startsWith(("geschrieben: " + out + " (PDF/A-3b)\n").toUtf8())) << r.Stdout.constData();
  EXPECT_TRUE(r.Stdout.contains("Hinweis: Verschl\xC3\xBCsselung entfernt.\n")) << r.Stdout.constData();
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData();
  const TFvToolResult show = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), out});
  EXPECT_TRUE(show.Stdout.contains("File is not encrypted")) << show.Stdout.constData();
}

TEST(FolvanePdfA, HybridInvoiceIsRefusedForPartTwo)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect::Create(0, 0, 595, 842));
  // PDF/A-2 allows only PDF/A files as attachments, while PDF/A-3 allows any type, so this XML
  // blocks 2b and the error must point to 3b.
  PdfAddAttachment(doc, QStringLiteral("factur-x.xml"), "<rsm:CrossIndustryInvoice/>", QStringLiteral("text/xml"),
                   QString(), afrAlternative, true);
  const QString in = FvTestTempDir() + QStringLiteral("/hybrid.pdf");
  ASSERT_TRUE(FvTestWriteFile(in, doc.SaveToBytes()));
  const QString out = FvTestTempDir() + QStringLiteral("/aus.pdf");
  const TFvToolResult r = RunFolvane({"--pdfa", in, out, "2b"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(r.Stdout.startsWith("Fehler: ")) << r.Stdout.constData();
  EXPECT_TRUE(r.Stdout.contains("PDF/A-3b")) << r.Stdout.constData();
  EXPECT_FALSE(QFile::exists(out));
}

}  // namespace
