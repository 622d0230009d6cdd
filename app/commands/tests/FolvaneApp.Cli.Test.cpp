/*
 * Drives the command-line runner inside the test process and compares exit code, console output
 * and the --out file. Most tests go through RunCli, which sets the arguments, captures standard
 * output and runs a table: the program's own, or kTestTable with small commands that print, print
 * in pieces or raise. Arguments, settings, service configuration and the printer watcher outlive a
 * single test, so a test that changes one of the last three puts it back. The learning commands
 * talk to a scripted fake service whose recorded requests are checked as well.
 */
#include "app/commands/FolvaneApp.Cli.h"

#include "app/commands/FolvaneApp.CliCommands.h"
#include "app/shell/FolvaneApp.MakerServices.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/tests/services/FakeService.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/testing/FvTestUtil.h"

#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QByteArray kBom("\xEF\xBB\xBF", 3);
// Every row of the program's table in its order, then the switch the window start takes.
const QByteArray kHelpLine = [] {
  // Built from the table, so a new row changes the expected text by itself; the help test names
  // some rows literally to notice one that went missing.
  QByteArray line = "Folvane \xE2\x80\x93 Befehle:";
  for (const TfvCliCommand& c : FvCliCommands()) line += QByteArray(" ") + c.Switch + ",";
  return line + " --selftest";
}();

struct TRun {
  bool Handled = false;
  int Code = 77;  // stays when the runner does not take the start
  QByteArray Stdout;
};

// Captures standard output alone; a test that wants the error stream has to capture it around this
// call.
TRun RunCli(const QStringList& AArgs, std::span<const TfvCliCommand> ATable = FvCliCommands())
{
  FvSetArguments(AArgs);
  TRun r;
  testing::internal::CaptureStdout();
  r.Handled = FvRunCliTable(ATable, r.Code);
  r.Stdout = QByteArray::fromStdString(testing::internal::GetCapturedStdout());
  return r;
}

// Commands of a test table.
int TwoLines()
{
  // The second call holds a CR LF and a bare LF, so one call makes three lines and both kinds of
  // line end meet the same conversion.
  FvCliOut("erste Zeile");
  FvCliOut(QStringLiteral("Größe:\r\nzwei\nZeilen"));
  return 1;
}
int Raises()
{
  // Printed before the error, to show that output already made is kept.
  FvCliOut("vorher");
  throw Exception("kaputt");
}
int RaisesStd()
{
  // Not an Exception, so the runner needs a way to report other standard errors too.
  throw std::runtime_error("std kaputt");
}
// One line with a CR LF pair and a surrogate pair, given whole or cut inside both pairs; the
// piece commands leave the last line open or raise with it open.
const QString kCutLine = QStringLiteral("Gr\u00F6\u00DFe:\r\nzwei\nZ\U0001F600eilen\r");
// The cuts fall where a piece cannot be converted by itself: a CR whose LF comes next, and the
// halves of a surrogate pair, which have no UTF-8 form alone. The empty piece in between must not
// disturb what is held back. The closing CR stays undecided until a new line, the end or an error
// follows.
void PrintPieces()
{
  for (const QString& piece : {QStringLiteral("Gr\u00F6"), QStringLiteral("\u00DFe:\r"), QStringLiteral("\nzwei\nZ"),
                               QString(), QString(QChar(0xD83D)), QString(QChar(0xDE00)) + QStringLiteral("eilen\r")})
    FvCliOutPiece(piece);
}
int WholeLines()
{
  FvCliOut(kCutLine);
  FvCliOut("danach");
  return 0;
}
int PieceLines()
{
  PrintPieces();
  FvCliOut("danach");
  return 0;
}
int WholeLast()
{
  FvCliOut(kCutLine);
  return 0;
}
int PiecesLeftOpen()
{
  PrintPieces();
  return 0;
}
int WholeRaises()
{
  FvCliOut(kCutLine);
  throw Exception("kaputt");
}
int PiecesRaise()
{
  PrintPieces();
  throw Exception("kaputt");
}
// Commands come in pairs, whole and in pieces, that must print the same. The --help row is needed
// by the decline cases: "--hel" and a "--help" in second place must be refused although the
// command exists.
const TfvCliCommand kTestTable[] = {
  {"--zwei", &TwoLines},
  {"--ganz", &WholeLines},
  {"--stuecke", &PieceLines},
  {"--ganzletzte", &WholeLast},
  {"--stueckeoffen", &PiecesLeftOpen},
  {"--ganzwirft", &WholeRaises},
  {"--stueckewirft", &PiecesRaise},
  {"--wirft", &Raises},
  {"--wirftstd", &RaisesStd},
  {"--help", &FvCliHelp},
};

}  // namespace

TEST(FvRunCli, HelpPrintsCommandListAndExitsZero)
{
  // The second spelling shows that a switch is found in any case.
  for (const char* word : {"--help", "--HELP"}) {
    FvSetArguments({word});
    int code = 77;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(FvRunCli(code));
    EXPECT_EQ(QByteArray::fromStdString(testing::internal::GetCapturedStdout()), kHelpLine + "\n");
    EXPECT_EQ(code, 0);
  }
  // The blank in front and the comma behind make sure a whole switch is matched and not the start
  // of a longer one. The last string also pins the order of its three neighbours.
  for (const char* row : {" --signieren,", " --signaturen,", " --eu-vertrauensliste,", " --lerndaten-teilen, --lerndaten-abholen, --help,"})
    EXPECT_TRUE(kHelpLine.contains(row)) << row;
}

// Starts the runner does not take: nothing printed, no file, exit code untouched.
struct TDeclineCase { const char* Name; QStringList Args; };
class FvRunCliDeclineTest : public testing::TestWithParam<TDeclineCase> {};
TEST_P(FvRunCliDeclineTest, LeavesNoTrace)
{
  const QString out = FvTestTempDir() + "/out.txt";
  QStringList args = GetParam().Args;
  // Each case with arguments also asks for an output file, so that its absence shows the runner
  // really left the start alone.
  args.append("--out=" + out);
  // The case without arguments must stay empty; with --out appended it would test something else.
  if (GetParam().Args.isEmpty()) args.clear();
  const TRun r = RunCli(args, kTestTable);
  EXPECT_FALSE(r.Handled);
  EXPECT_EQ(r.Code, 77);
  EXPECT_EQ(r.Stdout, "");
  EXPECT_FALSE(QFileInfo::exists(out));
}
// WatcherNotInstalled relies on no watcher being set at this point, which is why the watcher test
// takes its own out again.
const TDeclineCase kDeclineCases[] = {
  {"NoArguments", {}},
  {"FilePath", {"/docs/a.pdf"}},
  {"UnknownSwitch", {"--unbekannt"}},
  {"CommandNotFirst", {"a.pdf", "--help"}},
  {"PrefixOnly", {"--hel"}},
  {"WatcherNotInstalled", {"--druckerwache"}},
  {"WatcherNotFirst", {"a.pdf", "--druckerwache"}},
};
INSTANTIATE_TEST_SUITE_P(Commands, FvRunCliDeclineTest, testing::ValuesIn(kDeclineCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvRunCli, LearningRowsPrintTheirReportsAndExitZero)
{
  // A default configuration names no service. The report says so, and the exit code is still 0: an
  // unreachable service is not an error of the command.
  FvSetMakerConfig(TfvMakerConfig{});
  TRun r = RunCli({"--lerndaten-teilen", "--config=" + FvTestTempDir()});
  EXPECT_TRUE(r.Handled);
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Stdout, "ombReg: Lerndatendienst nicht erreichbar (Dienst nicht eingerichtet)\n");
  // Switched off for one run and on again at once, before the checks, since the setting outlasts
  // this test.
  FvSettings().SetString("lernen.aktiv", "0");
  r = RunCli({"--lerndaten-abholen"});
  FvSettings().SetString("lernen.aktiv", "1");
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Stdout, "Lernen ist ausgeschaltet \xE2\x80\x93 nichts abgeholt.\n");
}

// Both rows against a running service: what the service answered is what the row prints, and
// with sharing off the share row sends nothing but the status.
TEST(FvRunCli, LearningRowsReportWhatTheServiceAnswered)
{
  FV_REQUIRE_TOOL("jq");
  TFakeService service;
  // The answers select the expected texts: base model version 0 reads as none published yet, model
  // version 3 that is not available as already up to date, and templates_version 4 appears in the
  // status line.
  service.Script(R"({"status":[{"result":{"accepting":true,"templates_version":4}}],
    "base-model":[{"result":{"version":0}}],"model":[{"result":{"version":3,"available":false}}]})");
  TfvMakerConfig config;
  config.LearnServiceUrl = service.Url();
  FvSetMakerConfig(config);
  struct TRestore {
    // Declared after the service and so destroyed before it: the address leaves the configuration
    // while the service still exists.
    ~TRestore() { FvSetMakerConfig(TfvMakerConfig{}); }
  } restore;
  // Sharing is not switched on here, so this run depends on lernen.teilen being off on entry; the
  // next test, which turns it on, restores it.
  TRun r = RunCli({"--lerndaten-teilen", "--config=" + FvTestTempDir()});
  EXPECT_EQ(r.Code, 0);
  // Four base models are asked for, but just two overall models, hence six lines.
  const QByteArray fetched = "parteien: noch kein Grundmodell von ombAI ver\xC3\xB6""ffentlicht\n"
                             "felder: noch kein Grundmodell von ombAI ver\xC3\xB6""ffentlicht\n"
                             "spalten: noch kein Grundmodell von ombAI ver\xC3\xB6""ffentlicht\n"
                             "kalibrierung: noch kein Grundmodell von ombAI ver\xC3\xB6""ffentlicht\n"
                             "parteien: Gesamtmodell Version 3 ist aktuell\n"
                             "felder: Gesamtmodell Version 3 ist aktuell\n";
  EXPECT_TRUE(r.Stdout.startsWith(fetched)) << r.Stdout.constData();
  EXPECT_TRUE(r.Stdout.contains("ombReg: Teilnahme aus, nimmt Beitr\xC3\xA4ge an: True, Vorlagenb\xC3\xBCndel Version 4\n"
                                "Teilen ist ausgeschaltet"))
      << r.Stdout.constData();
  // Reads the choice from the request as it was sent, not from the printed report.
  EXPECT_EQ(FvTestRunTool("jq", {"-c", ".opt_in", service.Last("status")}).Stdout.trimmed(), "false");
  for (const QString& op : service.Operations())
    EXPECT_TRUE(op == "status" || op == "model" || op == "base-model") << op.toStdString();

  r = RunCli({"--lerndaten-abholen"});
  EXPECT_EQ(r.Code, 0);
  // Fetching prints exactly the lines that sharing began with, and no status.
  EXPECT_EQ(r.Stdout, fetched);
}

// The two learning rows against the fake service: sharing sends the status with the user's
// choice and its report lines reach stdout; fetching asks every model and reports each.
TEST(FvRunCli, LearningRowsTalkToTheServiceAndPrintItsReportOracle)
{
  FV_REQUIRE_TOOL("jq");
  TFakeService service;
  service.Script(R"({"status":[{"result":{"accepting":true,"templates_version":3,"models":[]}}],
    "base-model":[{"result":{"version":0}}],"model":[{"result":{"version":0}}],
    "contributions":[{"result":{"contribution_status":"angenommen"}}],"templates":[{"result":{}}]})");
  TfvMakerConfig config;
  config.LearnServiceUrl = service.Url();
  FvSetMakerConfig(config);
  // Put back on every way out, so that a failed check here cannot leave sharing on for the
  // tests after it.
  struct TRestore {
    // Read when the object is made, thus before the SetString calls below change both values.
    QString Share = FvSettings().GetString("lernen.teilen", QString());
    QString Active = FvSettings().GetString("lernen.aktiv", QString());
    ~TRestore()
    {
      FvSettings().SetString("lernen.teilen", Share);
      FvSettings().SetString("lernen.aktiv", Active);
      FvSetMakerConfig(TfvMakerConfig{});
    }
  } restore;
  const QString dir = FvTestTempDir();
  FvSetArguments({"--config=" + dir});
  FvSettings().SetString("lernen.teilen", "1");
  FvSettings().SetString("lernen.aktiv", "1");
  TRun r = RunCli({"--lerndaten-teilen", "--config=" + dir});
  EXPECT_TRUE(r.Handled);
  EXPECT_EQ(r.Code, 0);
  // The fetch lines of the share run first, then the service's status, then what was shared.
  const QList<QByteArray> lines = r.Stdout.split('\n');
  ASSERT_GE(lines.size(), 10) << r.Stdout.constData();
  EXPECT_EQ(lines[0], "parteien: noch kein Grundmodell von ombAI veröffentlicht");
  EXPECT_EQ(lines[6], "ombReg: Teilnahme an, nimmt Beiträge an: True, Vorlagenbündel Version 3");
  EXPECT_EQ(lines[7], "parteien: keine bestätigten Beispiele – nichts zu teilen");
  EXPECT_EQ(lines[9], "Vorlagen: keine Vorlage mit USt-IdNr. oder IBAN – nichts zu teilen");
  EXPECT_EQ(FvTestRunTool("jq", {"-c", ".opt_in", service.Last("status")}).Stdout.trimmed(), "true");
  // The script has an answer ready for contributions, so their absence is the command's decision
  // and not a lack of replies.
  EXPECT_FALSE(service.Operations().contains("contributions")) << "nothing learned, nothing sent";
  // Marks where the second run begins: entries from this index on belong to the fetch, provided
  // operations and requests are recorded one to one.
  const qsizetype asked = service.Requests().size();
  r = RunCli({"--lerndaten-abholen", "--config=" + dir});
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Stdout.split('\n').first(), "parteien: noch kein Grundmodell von ombAI veröffentlicht") << r.Stdout.constData();
  for (const char* model : {"felder: ", "spalten: ", "kalibrierung: "})
    EXPECT_TRUE(r.Stdout.contains(QByteArray("\n") + model)) << model << r.Stdout.constData();
  // Without a new request the loop below would pass over an empty list and prove nothing.
  EXPECT_GT(service.Requests().size(), asked);
  for (const QString& op : service.Operations().mid(asked))
    EXPECT_TRUE(op == "model" || op == "base-model") << op.toStdString();
}

TEST(FvRunCli, OutFileIsUtf8WithBomAndCrLf)
{
  const QString out = FvTestTempDir() + "/bericht.txt";
  // Option name in capitals and path in quotes: both have to be understood for the file to appear
  // under the plain path.
  const TRun r = RunCli({"--zwei", "--OUT=\"" + out + "\""}, kTestTable);
  EXPECT_TRUE(r.Handled);
  EXPECT_EQ(r.Code, 1);
  // The console gets LF and the file CR LF, whichever line end the text had; an existing CR LF
  // must not become CR CR LF. The literal is split before "e" because the hex escape would
  // otherwise take that letter in as a digit.
  EXPECT_EQ(r.Stdout, "erste Zeile\nGr\xC3\xB6\xC3\x9F" "e:\nzwei\nZeilen\n");
  EXPECT_EQ(FvTestReadFile(out), kBom + "erste Zeile\r\nGr\xC3\xB6\xC3\x9F" "e:\r\nzwei\r\nZeilen\r\n");
}

// A line printed in pieces prints what the whole line prints, on the console and in the out
// file, whether it is ended by the next line, by the end of the command or by an error.
TEST(FvRunCli, LineInPiecesPrintsAsTheWholeLine)
{
  const std::pair<const char*, const char*> pairs[] = {
    {"--stuecke", "--ganz"}, {"--stueckeoffen", "--ganzletzte"}, {"--stueckewirft", "--ganzwirft"}};
  for (const auto& [pieces, whole] : pairs) {
    const QString outPieces = FvTestTempDir() + "/stuecke.txt", outWhole = FvTestTempDir() + "/ganz.txt";
    const TRun a = RunCli({pieces}, kTestTable), b = RunCli({whole}, kTestTable);
    EXPECT_EQ(a.Stdout, b.Stdout) << pieces;
    EXPECT_EQ(a.Code, b.Code) << pieces;
    // Just a CR directly before an LF in the text is folded into the line end. The one that closes
    // the last line is text and stays, so the console shows CR and then the LF of the line.
    EXPECT_TRUE(a.Stdout.contains("Z\xF0\x9F\x98\x80" "eilen\r\n")) << pieces;
    RunCli({pieces, "--out=" + outPieces}, kTestTable);
    RunCli({whole, "--out=" + outWhole}, kTestTable);
    EXPECT_EQ(FvTestReadFile(outPieces), FvTestReadFile(outWhole)) << pieces;
    // Equal files could still be wrong in the same way, so the bytes are checked once against a
    // literal.
    EXPECT_TRUE(FvTestReadFile(outPieces).contains("Gr\xC3\xB6\xC3\x9F" "e:\r\nzwei\r\n")) << pieces;
  }
}

TEST(FvRunCli, HelpWithOutFile)
{
  const QString out = FvTestTempDir() + "/hilfe.txt";
  const TRun r = RunCli({"--help", "--out=" + out});
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(FvTestReadFile(out), kBom + kHelpLine + "\r\n");
}

// A command that raises: one "Fehler:" line last, exit code 1, the out file still written.
struct TRaiseCase { const char* Name; const char* Command; QByteArray Lines; };
class FvRunCliRaiseTest : public testing::TestWithParam<TRaiseCase> {};
TEST_P(FvRunCliRaiseTest, ReportsErrorLine)
{
  const QString out = FvTestTempDir() + "/o.txt";
  const TRun r = RunCli({GetParam().Command, "--out=" + out}, kTestTable);
  EXPECT_TRUE(r.Handled);
  EXPECT_EQ(r.Code, 1);
  // The expected lines are given as the file has them; the console form is made on a copy, since
  // replace changes its object and the file check still needs the CR LF form.
  QByteArray console = GetParam().Lines;
  EXPECT_EQ(r.Stdout, console.replace("\r\n", "\n"));
  EXPECT_EQ(FvTestReadFile(out), kBom + GetParam().Lines);
}
// The first row shows that earlier output stays in front of the error line, the second that an
// error without any output gives that line alone.
const TRaiseCase kRaiseCases[] = {
  {"Exception", "--wirft", "vorher\r\nFehler: kaputt\r\n"},
  {"StdException", "--wirftstd", "Fehler: std kaputt\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Commands, FvRunCliRaiseTest, testing::ValuesIn(kRaiseCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvRunCli, UnwritableOutFileFailsTheRun)
{
  const QString base = FvTestTempDir();
  // A plain file stands where the path needs a folder. This fails for every user, while missing
  // write permission would not stop root.
  ASSERT_TRUE(FvTestWriteFile(base + "/datei", "x"));
  testing::internal::CaptureStderr();
  const TRun r = RunCli({"--help", "--out=" + base + "/datei/o.txt"});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(r.Handled);
  // The help command itself ends with 0; the failed file alone turns the run into 1, and the
  // reason goes to the error stream.
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(err.find("konnte nicht geschrieben werden"), std::string::npos) << err;
}

TEST(FvRunCli, ClosedPipeDoesNotStopTheCommand)
{
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With no reader left, a write to the pipe gives SIGPIPE or EPIPE, and the signal's default
  // action would end the whole test program.
  close(fds[0]);  // nobody reads
  const int saved = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);
  // Standard output now holds its own copy of the write end, so this one is no longer needed.
  close(fds[1]);
  const QString out = FvTestTempDir() + "/o.txt";
  // Called directly and not through RunCli, whose capture would replace the broken pipe with its
  // own target.
  FvSetArguments({"--help", "--out=" + out});
  int code = 77;
  const bool handled = FvRunCli(code);
  // Put back before the checks, because the test framework reports on standard output as well.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_TRUE(handled);
  EXPECT_EQ(code, 0);
  // The file has to be complete although nothing could be printed.
  EXPECT_EQ(FvTestReadFile(out), kBom + kHelpLine + "\r\n");
}

TEST(FvRunCli, PrinterWatcherRunsWhenInstalled)
{
  // Static, so that the lambda can count without a capture.
  static int calls = 0;
  FvCliSetPrinterWatch([] { ++calls; });
  const TRun r = RunCli({"--DruckerWache", "--out=egal"});
  // Removed before the checks; left in place, it would make later starts with this switch run.
  FvCliSetPrinterWatch(nullptr);
  EXPECT_TRUE(r.Handled);
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(QFileInfo::exists("egal"));  // no output log for the watcher
}

// Positions skip every "--" argument; options match their name in any case, first one wins.
struct TArgCase { const char* Name; int Position; const char* Option; const char* Expected; };
class FvCliArgTest : public testing::TestWithParam<TArgCase> {};
TEST_P(FvCliArgTest, Reads)
{
  // Position 0 is the command in spite of its dashes; after it, arguments with "--" are passed
  // over, so "b b.pdf" is number 2 and "c" number 3. Of the two passwords, "geheim" comes first
  // and is the one returned.
  FvSetArguments({"--Befehl", "a.pdf", "--password=\"geheim\"", "b b.pdf", "--out=", "--Password=zweites", "c",
                  "--flag"});
  const TArgCase& c = GetParam();
  // A row with an option name ignores its position.
  EXPECT_EQ(c.Option ? FvCliOption(c.Option) : FvCliArg(c.Position), QString::fromUtf8(c.Expected));
}
// An empty option, a missing one and a flag without a value all read as empty text, so a caller
// cannot tell them apart by the result; the same goes for positions outside the list.
const TArgCase kArgCases[] = {
  {"Command", 0, nullptr, "--Befehl"},
  {"First", 1, nullptr, "a.pdf"},
  {"OptionDoesNotShift", 2, nullptr, "b b.pdf"},
  {"Third", 3, nullptr, "c"},
  {"Beyond", 4, nullptr, ""},
  {"Negative", -1, nullptr, ""},
  {"OptionQuotesRemoved", 0, "PASSWORD", "geheim"},
  {"EmptyOption", 0, "out", ""},
  {"MissingOption", 0, "report", ""},
  {"FlagWithoutValue", 0, "flag", ""},
};
INSTANTIATE_TEST_SUITE_P(Commands, FvCliArgTest, testing::ValuesIn(kArgCases),
                         [](const auto& I) { return std::string(I.param.Name); });
