// The built program's --selftest and --mapping= runs, judged case by case through the JUnit
// report (xmllint) and the mapping (jq).
#include "app/selftest/tests/SelfTestFormData.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Names the program that the tests here start. FV_BINARY_DIR is a string literal joined at compile
// time, so the tests judge the program in that build folder and don't search PATH.
const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");
// The program a window start runs in, the one whose code a stack names.
const QString kWindowProgram = QStringLiteral(FV_BINARY_DIR "/folvane-window");

// Starts the program through env, which first drops DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM,
// so the desktop or test shell around the tests can't decide which platform the program gets. With
// ADisplay false nothing is put back, and the run has to manage without any window platform.
TFvToolResult RunProgram(const QStringList& AArgs, bool ADisplay = true)
{
  // No display at all for the headless rows; the offscreen platform for the window's.
  QStringList env = {QStringLiteral("env"), QStringLiteral("-u"), QStringLiteral("DISPLAY"), QStringLiteral("-u"),
                     QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("-u"), QStringLiteral("QT_QPA_PLATFORM")};
  // The assignment comes after the -u options and before the program, the order env expects.
  // QT_QPA_PLATFORM is therefore cleared first and then set to offscreen, whatever value was
  // inherited.
  if (ADisplay) env << QStringLiteral("QT_QPA_PLATFORM=offscreen");
  return FvTestRunTool(env.takeFirst(), env + QStringList{kProgram} + AArgs, {}, 600000);  // hang guard only
}

QString XPath(const QString& AFile, const QString& AExpr)
{
  // The exit code is dropped here: a missing report or an expression that fails gives an empty
  // string. A count of no matches still prints 0, so the checks for "0" don't pass on a report
  // that wasn't written. trimmed() takes off the line break xmllint adds.
  return QString::fromUtf8(FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), AExpr, AFile}).Stdout)
      .trimmed();
}

QString Jq(const QString& AFile, const QString& AExpr)
{
  // -r prints strings without their JSON quotes, so results compare directly with plain text.
  // Numbers arrive as text too, hence "59" and not 59.
  return QString::fromUtf8(FvTestRunTool(QStringLiteral("jq"), {QStringLiteral("-r"), AExpr, AFile}).Stdout).trimmed();
}

}  // namespace

TEST(SelfTestProgram, MappingWithoutDisplayListsEveryCaseOracle)
{
  FV_REQUIRE_TOOL("jq");
  const QString file = FvTestTempDir() + QStringLiteral("/m.json");
  const TFvToolResult r = RunProgram({QStringLiteral("--mapping=") + file}, false);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  EXPECT_EQ(Jq(file, QStringLiteral(".schema")), u"ombtest-mapping/1");
  // 66 main cases, seven of them without ids; the language case; three fixed entries.
  EXPECT_EQ(Jq(file, QStringLiteral("[.map[].tests[0] | select(startswith(\"Folvane-Endtest/\"))] | length")), u"59");
  EXPECT_EQ(Jq(file, QStringLiteral("[.map[].tests[0] | select(startswith(\"Folvane-Sprachtest/\"))] | length")), u"1");
  // The total shows that nothing else slipped in: 59 + 1 + 3 = 63. One of the fixed entries is
  // called just Folvane-Endtest; the slash in the prefix above keeps it out of the 59.
  EXPECT_EQ(Jq(file, QStringLiteral(".map | length")), u"63");
  EXPECT_EQ(Jq(file, QStringLiteral(".map[0].functions[0]")), u"FolvaneApp.SelfTest.FvSelfTestStart(TfvMainForm)");
  // Picks the entry by its full case name and counts its function ids. If the case were renamed or
  // gone, the list would be empty and .[0] would print null, which fails against 84.
  EXPECT_EQ(Jq(file, QStringLiteral("[.map[] | select(.tests[0] == \"Folvane-Endtest/Dokumentbefehle: PDF-A und "
                                    "E-Rechnung\") | .functions | length] | .[0]")),
            u"84");
  // jq counts a negative index from the end, so this pins the last entry as .map[0] pins the
  // first: the order of the mapping is part of what is tested.
  EXPECT_EQ(Jq(file, QStringLiteral(".map[-1].functions[0]")), u"FolvaneApp.Main.TfvMainForm.FormDestroy(TObject)");
}

TEST(SelfTestProgram, WithoutConfigTheRunIsTheEnvironmentCaseOracle)
{
  FV_REQUIRE_TOOL("xmllint");
  const QString dir = FvTestTempDir() + QStringLiteral("/env");
  const QString junit = FvTestTempDir() + QStringLiteral("/env.xml");
  const TFvToolResult r = RunProgram({QStringLiteral("--selftest=") + dir, QStringLiteral("--junit=") + junit});
  // Exit code 1 is a run that ended with a failed case and still wrote its reports. The refusals
  // in the hostile rows below end with 2 instead.
  EXPECT_EQ(r.ExitCode, 1) << r.Stderr.constData();
  EXPECT_EQ(FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), junit}).ExitCode, 0);
  EXPECT_EQ(XPath(junit, QStringLiteral("string(/testsuite/@tests)")), u"1");
  EXPECT_EQ(XPath(junit, QStringLiteral("string(//testcase/@name)")), u"Testumgebung");
  // string() returns the attribute with its entities decoded, so the angle brackets are compared
  // as the reader sees them and not as they are escaped in the file.
  EXPECT_EQ(XPath(junit, QStringLiteral("string(//failure/@message)")),
            u"Selbsttest nur mit --config=<Testordner> (Einstellungen sonst im Benutzerprofil)");
  const QString progress = QString::fromUtf8(FvTestReadFile(dir + QStringLiteral("/progress.txt")));
  // The elapsed time stands before " ms" and differs from run to run, so the match starts after
  // the number. The \r\n at the end makes sure that the line stops right after the name.
  EXPECT_TRUE(progress.contains(QStringLiteral(" ms  Testumgebung\r\n")));
  EXPECT_TRUE(progress.contains(QStringLiteral(" ms  Application.Terminate\r\n")));
}

// The whole German run: its exit code is the verdict, and the report says which case failed.
TEST(SelfTestProgram, GermanRunPassesEveryCaseOracle)
{
  FV_REQUIRE_TOOL("xmllint");
  const QString dir = FvTestTempDir() + QStringLiteral("/de");
  const QString config = FvTestTempDir() + QStringLiteral("/de-cfg");
  const QString junit = FvTestTempDir() + QStringLiteral("/de.xml");
  const TFvToolResult r = RunProgram({QStringLiteral("--selftest=") + dir, QStringLiteral("--config=") + config,
                                      QStringLiteral("--junit=") + junit,
                                      QStringLiteral("--data=") + SelfTestDataDir(QStringLiteral("de-data"))});
  // gtest evaluates what is streamed into a check only when the check fails, so this extra xmllint
  // call, which prints the failed cases whole, costs nothing in a good run.
  EXPECT_EQ(r.ExitCode, 0) << XPath(junit, QStringLiteral("//testcase[failure]")).toStdString() << r.Stderr.constData();
  EXPECT_EQ(FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), junit}).ExitCode, 0);
  // The same 66 appears in the Xvfb run, and the mapping test derives its 59 and 63 from it. A new
  // main case changes both run counts, and the mapping's numbers as well if it has function ids.
  EXPECT_EQ(XPath(junit, QStringLiteral("string(/testsuite/@tests)")), u"66");
  EXPECT_EQ(XPath(junit, QStringLiteral("count(//testcase/failure)")), u"0");
  // Every case of the run is built.
  EXPECT_EQ(XPath(junit, QStringLiteral("count(//testcase/failure[@message=\"noch nicht gebaut\"])")), u"0");
  // The progress file shows each case as it runs; the fixtures of the first cases exist.
  const QString progress = QString::fromUtf8(FvTestReadFile(dir + QStringLiteral("/progress.txt")));
  EXPECT_LT(progress.indexOf(QStringLiteral("Öffnen, Darstellung, Miniaturen\r\n")),
            progress.indexOf(QStringLiteral("  > view.page:3\r\n")));
  EXPECT_TRUE(progress.contains(QStringLiteral("Schließen, Fenster, Layout\r\n")));
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/test.pdf")));
  const QString log = QString::fromUtf8(FvTestReadFile(dir + QStringLiteral("/selftest.txt")));
  EXPECT_TRUE(log.contains(QStringLiteral("  Absatz (Systemschriften): ")));
  // Part of the summary line "N Prüfungen bestanden, M fehlgeschlagen."; both numbers are left
  // open, so more checks in a case don't break this test.
  EXPECT_TRUE(log.contains(QStringLiteral(" Prüfungen bestanden, ")));
}

// One row of the table below. Name also becomes the row's folder and the last part of its test
// name, so it has to be unique; Setup selects the branch that prepares the row.
struct THostileCase {
  const char* Name;
  // what the row prepares: "userfiles", "badsettings", "mappingunderfile", "mappingmissing",
  // "runmappingmissing", "readonly"
  const char* Setup;
};
class SelfTestProgramHostileTest : public testing::TestWithParam<THostileCase> {};
// The two rows that only write a mapping make their own start, judge it and return. The others
// prepare their files and arguments and fall through to the shared --selftest start, whose exit
// code and message are checked for all of them before each row's files are compared.
TEST_P(SelfTestProgramHostileTest, ClearMessageExitTwoNothingDeleted)
{
  const QString base = FvTestTempDir() + u'/' + QString::fromUtf8(GetParam().Name);
  ASSERT_TRUE(QDir().mkpath(base));
  const QString setup = QString::fromUtf8(GetParam().Setup);
  QString out = base + QStringLiteral("/out");
  QStringList args;
  if (setup == u"userfiles") {
    ASSERT_TRUE(QDir().mkpath(out));
    // This folder has content but no .folvane-selftest file, unlike the one in the
    // runmappingmissing row. No --config is passed either, yet 2 is expected and not the 1 of the
    // environment case, so the folder has to be refused first.
    ASSERT_TRUE(FvTestWriteFile(out + QStringLiteral("/brief.txt"), "wichtig"));
  } else if (setup == u"badsettings") {
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/cfg")));
    // The JSON breaks off inside a string, as a half-written file would.
    ASSERT_TRUE(FvTestWriteFile(base + QStringLiteral("/cfg/settings.json"), "{\"recent\": [\"a"));
    args << QStringLiteral("--config=") + base + QStringLiteral("/cfg");
  } else if (setup == u"mappingunderfile") {
    // A plain file stands where the path needs a folder, so m.json can't be created below it. The
    // file's content is compared afterwards to show that it wasn't replaced.
    ASSERT_TRUE(FvTestWriteFile(base + QStringLiteral("/datei"), "x"));
    const TFvToolResult r = RunProgram({QStringLiteral("--mapping=") + base + QStringLiteral("/datei/m.json")}, false);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Stderr.contains("Zuordnung nicht geschrieben")) << r.Stderr.constData();
    EXPECT_EQ(FvTestReadFile(base + QStringLiteral("/datei")), "x");
    return;
  } else if (setup == u"mappingmissing") {
    const TFvToolResult r = RunProgram({QStringLiteral("--mapping=") + base + QStringLiteral("/fehlt/noch/m.json")}, false);
    EXPECT_EQ(r.ExitCode, 2);
    // The message names the folder and not the file. Stderr is raw bytes, so the path is converted
    // to UTF-8 to match.
    EXPECT_TRUE(r.Stderr.contains("Zuordnung nicht geschrieben: Ordner „" + base.toUtf8() + "/fehlt/noch“ nicht gefunden."))
        << r.Stderr.constData();
    // Checking the upper of the two missing levels is enough: noch can't exist without fehlt.
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/fehlt")));
    return;
  } else if (setup == u"runmappingmissing") {
    // An earlier run's folder, which a run would empty: the refusal comes first.
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(FvTestWriteFile(out + QStringLiteral("/.folvane-selftest"), "Folvane --selftest\n"));
    ASSERT_TRUE(FvTestWriteFile(out + QStringLiteral("/selftest.txt"), "vorher"));
    args << QStringLiteral("--mapping=") + base + QStringLiteral("/fehlt/m.json");
  } else if (setup == u"readonly") {
    // mkdir in /proc fails for root as well, while a folder with its write permission removed
    // would not stop root.
    out = QStringLiteral("/proc/folvane-selbsttest");  // a file system that takes no folders
  }
  // No display is given, so the refusal must not depend on a window platform.
  const TFvToolResult r = RunProgram(QStringList{QStringLiteral("--selftest=") + out} + args, false);
  EXPECT_EQ(r.ExitCode, 2) << r.Stderr.constData();
  EXPECT_FALSE(r.Stderr.trimmed().isEmpty());
  if (setup == u"userfiles") {
    EXPECT_EQ(FvTestReadFile(out + QStringLiteral("/brief.txt")), "wichtig");
  }
  if (setup == u"runmappingmissing") {
    EXPECT_TRUE(r.Stderr.contains("Zuordnung nicht geschrieben")) << r.Stderr.constData();
    EXPECT_EQ(FvTestReadFile(out + QStringLiteral("/selftest.txt")), "vorher");
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/fehlt")));
  }
  if (setup == u"badsettings") {
    // The damaged file must stay byte for byte as it was, so that the user can still repair it;
    // writing defaults over it would fail here.
    EXPECT_EQ(FvTestReadFile(base + QStringLiteral("/cfg/settings.json")), "{\"recent\": [\"a");
  }
}
const THostileCase kHostileCases[] = {
    {"FolderWithUserFiles", "userfiles"},
    {"DamagedSettings", "badsettings"},
    {"MappingBelowAFile", "mappingunderfile"},
    {"MappingInAMissingFolder", "mappingmissing"},
    {"RunWithMappingInAMissingFolder", "runmappingmissing"},
    {"FolderThatCannotBeMade", "readonly"},
};
// gtest accepts only letters, digits and underscores in these names and needs each to be unique,
// which limits what a row's Name may hold.
INSTANTIATE_TEST_SUITE_P(SelfTest, SelfTestProgramHostileTest, testing::ValuesIn(kHostileCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The same German run on a real X server with a window manager, as a user's desktop runs it.
TEST(SelfTestProgram, GermanRunUnderXvfbWithOpenboxOracle)
{
  FV_REQUIRE_TOOL("Xvfb");
  FV_REQUIRE_TOOL("openbox");
  FV_REQUIRE_TOOL("xmllint");
  QProcess xvfb;
  // With -displayfd 1 Xvfb picks a free display number itself and writes it to its standard output
  // once it is ready. The read below thus gives both the number and the moment to go on: "99"
  // becomes ":99".
  xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
  ASSERT_TRUE(xvfb.waitForReadyRead(20000)) << "Xvfb did not start";
  const QString display = u':' + QString::fromLatin1(xvfb.readLine().trimmed());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  QProcess openbox;
  openbox.setProcessEnvironment(env);
  openbox.start(QStringLiteral("openbox"), {});
  ASSERT_TRUE(openbox.waitForStarted());
  const QString dir = FvTestTempDir() + QStringLiteral("/x11");
  const QString junit = FvTestTempDir() + QStringLiteral("/x11.xml");
  QProcess run;
  run.setProcessEnvironment(env);
  run.start(kProgram, {QStringLiteral("--selftest=") + dir, QStringLiteral("--config=") + FvTestTempDir() +
                       QStringLiteral("/x11-cfg"), QStringLiteral("--junit=") + junit,
                       QStringLiteral("--data=") + SelfTestDataDir(QStringLiteral("x11-data"))});
  const bool done = run.waitForFinished(300000);  // hang guard only
  // Both helpers are stopped and waited for before the first ASSERT after the run, since a failing
  // ASSERT returns at once and would skip this.
  openbox.kill();
  xvfb.kill();
  openbox.waitForFinished();
  xvfb.waitForFinished();
  ASSERT_TRUE(done);
  // QProcess gives a meaningful exit code only after a normal exit, so a crash is reported by this
  // check.
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), junit}).ExitCode, 0);
  EXPECT_EQ(run.exitCode(), 0) << XPath(junit, QStringLiteral("//testcase[failure]")).toStdString();
  EXPECT_EQ(XPath(junit, QStringLiteral("string(/testsuite/@tests)")), u"66");
}

// The stop on access violations in the program itself: a fault signal sent to the running
// self-test's main thread (as a fault there would raise it) writes the stack, whose offsets
// addr2line resolves in the window program, and ends the process at once, without reports.
TEST(SelfTestProgram, AbortOnAvWritesTheProgramsStackOracle)
{
  FV_REQUIRE_TOOL("addr2line");
  const QString base = FvTestTempDir();
  const QString dir = base + QStringLiteral("/av");
  const QString junit = base + QStringLiteral("/av.xml");
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  run.setProcessEnvironment(env);
  // The stack file is looked for below this folder, in ausgabe, so the working directory has to be
  // the test's own.
  run.setWorkingDirectory(base);
  run.start(kProgram, {QStringLiteral("--selftest=") + dir, QStringLiteral("--config=") + base + QStringLiteral("/av-cfg"),
                       QStringLiteral("--junit=") + junit, QStringLiteral("--abort-on-av")});
  ASSERT_TRUE(run.waitForStarted());
  // Once the cases run, the main thread is inside the driver.
  for (int i = 0; i < 3000 && !FvTestReadFile(dir + QStringLiteral("/progress.txt")).contains("Navigation"); ++i)
    QThread::msleep(10);
  const pid_t pid = pid_t(run.processId());
  // On Linux the main thread's id equals the process id, so passing pid twice aims the signal at
  // that thread. A plain kill could be handled by any thread that doesn't block it, and the stack
  // might then not show the driver.
  ASSERT_EQ(syscall(SYS_tgkill, pid, pid, SIGSEGV), 0);
  ASSERT_TRUE(run.waitForFinished(60000));
  // CrashExit means that a signal ended the process; a handler that wrote the stack and then left
  // through exit() would fail here.
  EXPECT_EQ(run.exitStatus(), QProcess::CrashExit);
  EXPECT_FALSE(QFile::exists(junit)) << "no report after the stop";
  const QByteArray text = FvTestReadFile(base + QStringLiteral("/ausgabe/av-stack.txt"));
  // The literal is split after \xBF because E is a hexadecimal digit and would otherwise be read
  // as part of the escape.
  ASSERT_TRUE(text.startsWith("\xEF\xBB\xBF" "ExceptionAddress offset ")) << text.left(80).constData();
  QStringList args = {QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"), kWindowProgram};
  // mid(3) skips the three bytes of the byte-order mark and mid(1) the ExceptionAddress line. From
  // each further line everything after the second space is taken as a hexadecimal offset: "a b
  // 1f30" becomes 0x1f30.
  for (const QString& line : QString::fromUtf8(text.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1))
    args << QStringLiteral("0x") + line.section(u' ', 2);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("addr2line"), args);
  ASSERT_EQ(r.ExitCode, 0);
  // OnFault shows that the stack starts in the handler, and TfvSelfTest:: that it reaches the
  // driver that was interrupted. The second name is readable only because -C demangles it.
  EXPECT_TRUE(r.Stdout.contains("OnFault")) << r.Stdout.constData();
  EXPECT_TRUE(r.Stdout.contains("TfvSelfTest::")) << r.Stdout.constData();
}

TEST(SelfTestProgram, EnglishRunIsTheLanguageCaseOracle)
{
  FV_REQUIRE_TOOL("xmllint");
  const QString base = FvTestTempDir();
  const QString junit = base + QStringLiteral("/en.xml");
  const TFvToolResult r = RunProgram({QStringLiteral("--selftest=") + base + QStringLiteral("/en"),
                                      QStringLiteral("--config=") + base + QStringLiteral("/en-cfg"),
                                      QStringLiteral("--sprache=en"), QStringLiteral("--junit=") + junit});
  // The run's exit code is the verdict: every check of the one case passes.
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  EXPECT_EQ(XPath(junit, QStringLiteral("string(/testsuite/@tests)")), u"1");
  // The case name stays German although the run's language is English.
  EXPECT_EQ(XPath(junit, QStringLiteral("string(//testcase/@name)")), u"Sprache Englisch: Übersetzung und Oberfläche");
  EXPECT_EQ(XPath(junit, QStringLiteral("count(//failure)")), u"0")
      << XPath(junit, QStringLiteral("//testcase")).toStdString();
}
