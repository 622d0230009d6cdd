// The built program, run as a user would.
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");
const QByteArray kBom("\xEF\xBB\xBF", 3);

}  // namespace

TEST(FolvaneProgram, HelpExitsZero)
{
  const TFvToolResult r = FvTestRunTool(kProgram, {"--help"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_TRUE(r.Stdout.startsWith("Folvane \xE2\x80\x93 Befehle: --validate,")) << r.Stdout.constData();
  EXPECT_TRUE(r.Stdout.endsWith("--info, --selftest\n"));
  EXPECT_EQ(r.Stderr, "");
}

struct TWrongCallCase { const char* Name; QStringList Args; };
class FolvaneProgramWrongCallTest : public testing::TestWithParam<TWrongCallCase> {};
TEST_P(FolvaneProgramWrongCallTest, ExitsTwoWithNote)
{
  // A runtime folder of its own: a window start running beside this test (another row, another
  // program) would otherwise take the arguments over and end this start with 0.
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const QString own = FvTestTempDir();
  QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own));
  // No display of any kind, whatever the caller's session has: a window start must end with its
  // note, not open a window (an offscreen one included) that nobody closes.
  const char* displayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  QByteArray displays[std::size(displayVariables)];
  for (size_t i = 0; i < std::size(displayVariables); ++i) {
    displays[i] = qgetenv(displayVariables[i]);
    qunsetenv(displayVariables[i]);
  }
  const TFvToolResult r = FvTestRunTool(kProgram, GetParam().Args);
  for (size_t i = 0; i < std::size(displayVariables); ++i)
    if (!displays[i].isNull()) qputenv(displayVariables[i], displays[i]);
  qputenv("XDG_RUNTIME_DIR", runtime);
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(r.Stdout, "");
  EXPECT_TRUE(r.Stderr.contains("folvane --help")) << r.Stderr.constData();
}
const TWrongCallCase kWrongCalls[] = {
  {"NoArguments", {}},
  {"UnknownSwitch", {"--gibtsnicht"}},
  {"FileOnly", {"datei.pdf"}},
};
INSTANTIATE_TEST_SUITE_P(Commands, FolvaneProgramWrongCallTest, testing::ValuesIn(kWrongCalls),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FolvaneProgram, OutFileWithoutConsole)
{
  ASSERT_TRUE(FvTestHaveTool("sh"));
  const QString out = FvTestTempDir() + "/hilfe.txt";
  // Standard output closed: the file still receives every line.
  const TFvToolResult r = FvTestRunTool("sh", {"-c", "exec >&-; exec \"$0\" --help \"--out=$1\"", kProgram, out});
  EXPECT_EQ(r.ExitCode, 0);
  const QByteArray text = FvTestReadFile(out);
  EXPECT_TRUE(text.startsWith(kBom + "Folvane \xE2\x80\x93 Befehle:"));
  EXPECT_TRUE(text.endsWith("--selftest\r\n"));
  EXPECT_EQ(text.count('\n'), 1);
}

// The program hands commands to the command program and every other start to the window
// program; without the window program commands still run, and a window start names what is
// missing. Without the command program the start says so.
TEST(FolvaneProgram, RunsCommandsWithoutTheWindowProgram)
{
  const QString dir = QFileInfo(FvTestTempDir()).canonicalFilePath();
  const QString alone = dir + "/folvane";
  ASSERT_TRUE(QFile::copy(kProgram, alone));
  const TFvToolResult bare = FvTestRunTool(alone, {"--help"});
  EXPECT_EQ(bare.ExitCode, 1);
  EXPECT_EQ(bare.Stdout, "");
  EXPECT_TRUE(bare.Stderr.startsWith("folvane-commands: ")) << bare.Stderr.constData();
  ASSERT_TRUE(QFile::copy(kProgram + "-commands", dir + "/folvane-commands"));
  const TFvToolResult help = FvTestRunTool(alone, {"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_TRUE(help.Stdout.startsWith("Folvane \xE2\x80\x93 Befehle: --validate,")) << help.Stdout.constData();
  EXPECT_EQ(help.Stderr, "");
  const TFvToolResult window = FvTestRunTool(alone, {"datei.pdf"});
  EXPECT_EQ(window.ExitCode, 1);
  EXPECT_EQ(window.Stdout, "");
  EXPECT_TRUE(window.Stderr.startsWith("Fehler: " + QFile::encodeName(dir) + "/folvane-window: "))
      << window.Stderr.constData();
}

// The commands that need no drawing run in the core program: with it alone beside the start
// they still work (the schema check with libxml2 bound at its first use); every other command
// goes to the command program, from the start as from the core program, and names it when it is
// missing.
TEST(FolvaneProgram, RunsReadingCommandsWithoutTheCommandProgram)
{
  const QString dir = QFileInfo(FvTestTempDir()).canonicalFilePath();
  const QString alone = dir + "/folvane", in = dir + "/ein.pdf";
  ASSERT_TRUE(QFile::copy(kProgram, alone));
  ASSERT_TRUE(QFile::copy(kProgram + "-core", dir + "/folvane-core"));
  ASSERT_TRUE(FvTestWriteFile(in, "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                  "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                                  "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n"
                                  "trailer<</Root 1 0 R>>\n%%EOF\n"));
  // An invoice its schema rejects: only the schema stage names the unexpected element.
  const QString invoice = dir + "/rechnung.xml";
  ASSERT_TRUE(FvTestWriteFile(invoice, "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:"
                                       "CrossIndustryInvoice:100\"><rsm:Unbekannt/></rsm:CrossIndustryInvoice>"));
  const struct { QStringList Args; int Code; const char* FirstLine; const char* Contains; } reading[] = {
    {{"--help"}, 0, "Folvane \xE2\x80\x93 Befehle: --validate,", ""},
    {{"--INFO", in}, 0, "Datei: ", ""},
    {{"--text", in}, 0, "\n", ""},
    {{"--validate", invoice}, 1, "Pr\xC3\xBC" "fbericht Folvane",
     "[XSD] Fehler: Element '{urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100}Unbekannt'"},
    {{"--pdfa", in, dir + "/a.pdf"}, 0, "geschrieben: ", "Keine Befunde (PDF/A-3b, eigene Pr\xC3\xBC" "fung)."},
    {{"--pdfua", in}, 1, "Befunde (PDF/UA-1", "StructTreeRoot"},
    {{"--signaturen", in}, 0, "Das Dokument enth\xC3\xA4lt keine Signaturen.", ""},
    {{"--linearisieren", in, dir + "/linear.pdf"}, 0, "geschrieben: ", "linear.pdf"},
    {{"--pfade", in, dir + "/pfade.pdf"}, 0, "geschrieben: ", "keinen Text"},
  };
  for (const auto& c : reading) {
    const TFvToolResult r = FvTestRunTool(alone, c.Args);
    EXPECT_EQ(r.ExitCode, c.Code) << c.Args.join(u' ').toStdString();
    EXPECT_TRUE(r.Stdout.startsWith(c.FirstLine)) << r.Stdout.constData();
    EXPECT_TRUE(r.Stdout.contains(c.Contains)) << r.Stdout.constData();
    EXPECT_EQ(r.Stderr, "");
  }
  const TFvToolResult fromStart = FvTestRunTool(alone, {"--render", in, dir + "/aus.png"});
  EXPECT_EQ(fromStart.ExitCode, 1);
  EXPECT_TRUE(fromStart.Stderr.startsWith("folvane-commands: ")) << fromStart.Stderr.constData();
  const TFvToolResult fromCore = FvTestRunTool(dir + "/folvane-core", {"--render", in, dir + "/aus.png"});
  EXPECT_EQ(fromCore.ExitCode, 1);
  EXPECT_EQ(fromCore.Stdout, "");
  EXPECT_TRUE(fromCore.Stderr.startsWith("Fehler: " + QFile::encodeName(dir) + "/folvane-commands: "))
      << fromCore.Stderr.constData();
  EXPECT_FALSE(QFileInfo::exists(dir + "/aus.png"));
}

// A command leaves the program at once when it is done; its exit code and every line it wrote,
// on the console and in the --out file, still arrive.
struct TEndCase { const char* Name; const char* Command; bool MakePdf; int Code; const char* FirstLine; };
class FolvaneProgramEndTest : public testing::TestWithParam<TEndCase> {};
TEST_P(FolvaneProgramEndTest, KeepsExitCodeAndOutput)
{
  const TEndCase& c = GetParam();
  const QString dir = FvTestTempDir();
  const QString in = dir + "/ein.pdf", out = dir + "/aus.txt";
  if (c.MakePdf) {
    // The smallest document with one page; the reader finds its objects without a table.
    ASSERT_TRUE(FvTestWriteFile(in, "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                                    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n"
                                    "trailer<</Root 1 0 R>>\n%%EOF\n"));
  }
  const TFvToolResult r = FvTestRunTool(kProgram, {c.Command, in, "--out=" + out});
  EXPECT_EQ(r.ExitCode, c.Code);
  EXPECT_TRUE(r.Stdout.startsWith(c.FirstLine)) << r.Stdout.constData();
  EXPECT_TRUE(r.Stdout.endsWith('\n'));
  QByteArray console = r.Stdout;
  console.replace("\n", "\r\n");
  EXPECT_EQ(FvTestReadFile(out), kBom + console);
}
const TEndCase kEndCases[] = {
  {"Succeeds", "--info", true, 0, "Datei: "},
  {"Fails", "--info", false, 1, "Fehler: Die Datei"},
};
INSTANTIATE_TEST_SUITE_P(Commands, FolvaneProgramEndTest, testing::ValuesIn(kEndCases),
                         [](const auto& I) { return std::string(I.param.Name); });
