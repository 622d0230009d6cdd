// The --pdfua command run through the built program: exit code by the findings, and the part
// the file claims choosing the validator.
#include "platform/testing/FvTestUtil.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Runs --pdfua over corpus files and --barrierefrei over an untagged PDF, and compares exit codes
// and printed lines. Each corpus row fixes the exit code, the heading and, where given, one
// finding. The tagging test forms a chain: the program writes a file, qpdf and pdfinfo inspect it,
// and a second program run checks it from disk.
const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

// The strings are read as UTF-8, so umlauts may stand in them directly. FirstLine is compared
// after trimming, but Finding must equal a whole output line exactly.
struct TPdfUACase {
  const char* Name;
  const char* File;  // below the veraPDF corpus
  int Exit;
  const char* FirstLine;
  const char* Finding;  // a line the output must hold, or ""
};

class FolvanePdfUATest : public testing::TestWithParam<TPdfUACase> {};

TEST_P(FolvanePdfUATest, ExitsByFindings)
{
  const TPdfUACase& c = GetParam();
  const QString file = FvTestCorpusDir() + QStringLiteral("/veraPDF-corpus/") + QString::fromUtf8(c.File);
  if (!QFileInfo::exists(file)) FV_TEST_MISSING(file.toStdString() << " missing");
  const TFvToolResult r = FvTestRunTool(kProgram, {QStringLiteral("--pdfua"), file});
  EXPECT_EQ(r.ExitCode, c.Exit) << r.Stdout.toStdString();
  const QStringList lines = QString::fromUtf8(r.Stdout).split(u'\n', Qt::SkipEmptyParts);
  // first() below needs a non-empty list, so a silent run has to stop here.
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.first().trimmed(), QString::fromUtf8(c.FirstLine));
  if (*c.Finding) {
    EXPECT_TRUE(lines.contains(QString::fromUtf8(c.Finding))) << r.Stdout.toStdString();
  }
}

// The command line is the same for each row, so the part named in the heading can only come from
// the file: the last row must report PDF/UA-2 and a clause of that part.
const TPdfUACase kCases[] = {
    {"PartOneClean", "PDF_UA-1/5 Version identification/5-t01-pass-a.pdf", 0,
     "Keine Befunde (PDF/UA-1, eigene Prüfung).", ""},
    {"PartOneFinding", "PDF_UA-1/7.16 Security/7.16-t01-fail-a.pdf", 1, "Befunde (PDF/UA-1, Barrierefreiheit):",
     "7.16: Verschlüsselung ohne Zugriffsrecht für Hilfstechnologien (/P Bit 10)."},
    {"PartTwoUsesItsValidator", "PDF_UA-2/8.4 Text representation for content/8.4.5 Fonts/8.4.5.4 CMaps/8.4.5.4-t01-fail-a.pdf",
     1, "Befunde (PDF/UA-2, Barrierefreiheit):", "8.4.5.4: CMap weder vordefiniert noch eingebettet."},
};
INSTANTIATE_TEST_SUITE_P(Cli, FolvanePdfUATest, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace

// --barrierefrei tags an untagged export: the written file passes qpdf, poppler shows its tree,
// and our check of it, run again by --pdfua, finds nothing.
TEST(FolvaneBarrierefrei, TagsAnUntaggedFileThatThenPasses)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdfinfo");
  const QString source = QStringLiteral(FV_SOURCE_DIR "/pdf/structure/tests/data/twins/twins-untagged.pdf");
  const QString out = FvTestTempDir() + QStringLiteral("/barrierefrei.pdf");
  // The last argument is the document language, given as a language tag.
  const TFvToolResult r = FvTestRunTool(kProgram, {QStringLiteral("--barrierefrei"), source, out, QStringLiteral("de-DE")});
  const QString printed = QString::fromUtf8(r.Stdout);
  EXPECT_EQ(r.ExitCode, 0) << printed.toStdString();
  EXPECT_TRUE(printed.startsWith(QStringLiteral("geschrieben: ") + out)) << printed.toStdString();
  // Hints are printed although the exit code is 0, so they do not count as findings.
  EXPECT_TRUE(printed.contains(QStringLiteral("Hinweise:"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("Keine Befunde (PDF/UA-1, eigene Prüfung)."))) << printed.toStdString();
  EXPECT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}).ExitCode, 0);
  const QString tree = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-struct"), out}).Stdout);
  // pdfinfo prints the structure tree from its root down, so the output has to begin with the
  // Document element; H1 and Table may follow at any depth.
  EXPECT_TRUE(tree.startsWith(QStringLiteral("Document"))) << tree.toStdString();
  EXPECT_TRUE(tree.contains(QStringLiteral("H1"))) << tree.toStdString();
  EXPECT_TRUE(tree.contains(QStringLiteral("Table"))) << tree.toStdString();
  // The line checked above was printed by the writing run; this run has to reach the same result
  // from the saved file alone.
  EXPECT_EQ(FvTestRunTool(kProgram, {QStringLiteral("--pdfua"), out}).ExitCode, 0);
}
