/*
 * Exercises the pick-up of printed PDF files from a temporary spool tree. A test puts files into a
 * queue folder, polls with a moment of its choice instead of sleeping, then checks the returned
 * arguments, the copies in the hand-over folder and what is left in the spool. The parameterized
 * suites run that poll over files it must refuse and files altered during the read, each beside a
 * good file that must still get through. The last two tests cover the loop around the poll, first
 * in process with an injected clock and wait, then as the real program with lock file, stop file
 * and signal.
 */
#include "app/shell/FolvaneApp.Printer.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// There is no xref table here, yet the poll takes it: a header and an end marker close to the end
// are enough to count as a complete job.
const QByteArray kPdf = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";

// A spool folder, hand-over folder and runtime folder of the test's own, and a stand-in for the
// program that records how it was started.
class FvPrinter : public testing::Test {
protected:
  void SetUp() override
  {
    Root = FvTestTempDir();
    Options.SpoolDir = Root + "/spool";
    Options.HandoverDir = Root + "/handover";
    Options.RuntimeDir = Root + "/run";
    Options.Program = "folvane";
    // The hand-over folder is not among these, so the poll has to create it, and its permissions
    // can be checked afterwards.
    for (const char* d : {"/spool/Druck", "/spool/Rechnung", "/run"}) QDir().mkpath(Root + d);
  }
  // AQueue also decides the option the program gets: Rechnung leads to --gedruckt-rechnung=, Druck
  // to --gedruckt=.
  QString Put(const char* AQueue, const QString& AName, const QByteArray& ABytes)
  {
    const QString path = Options.SpoolDir + "/" + AQueue + "/" + AName;
    FvTestWriteFile(path, ABytes);
    return path;
  }
  // A moment when every file written so far has been quiet for two seconds.
  static QDateTime Later() { return QDateTime::currentDateTime().addSecs(2); }

  QString Root;
  TfvPrinterWatchOptions Options;
};

}  // namespace

TEST_F(FvPrinter, CompleteInvoiceIsHandedOverAsOneArgument)
{
  TFvStubProgram stub("folvane");
  const QString spool = Put("Rechnung", "job 1.pdf", kPdf);
  const QStringList started = FvPrinterPoll(Options, Later());
  ASSERT_EQ(started.size(), 1);
  const QStringList args = stub.NextCall();
  ASSERT_EQ(args.size(), 1);
  // The copy's name begins with Druck- for the invoice queue too, so the option is what tells the
  // two queues apart.
  ASSERT_TRUE(args[0].startsWith("--gedruckt-rechnung=" + Options.HandoverDir + "/Druck-")) << args[0].toStdString();
  // Taking everything after the first '=' keeps a path whole even if it contains another one.
  const QString copy = args[0].section(u'=', 1);
  EXPECT_EQ(FvTestReadFile(copy), kPdf);
  EXPECT_FALSE(QFileInfo::exists(spool));
  // Qt's permission flags use one hex digit per class, 0x0070 for the group and 0x0007 for others,
  // so this mask is hexadecimal where chmod takes octal 077.
  EXPECT_EQ(QFileInfo(Options.HandoverDir).permissions() & 0x0077, 0);  // group and others: nothing
  EXPECT_EQ(QFileInfo(copy).permissions() & 0x0077, 0);
  if (FvTestHaveTool("qpdf")) {
    // A document that qpdf accepts reaches the program unchanged.
    const QString good = Put("Druck", "echt.pdf", FvTestReadFile(FV_CORPUS_DIR "/pdfjs-test-pdfs/tracemonkey.pdf"));
    if (QFileInfo(good).size() > 0) {
      ASSERT_EQ(FvPrinterPoll(Options, Later()).size(), 1);
      const QStringList doc = stub.NextCall();
      ASSERT_EQ(doc.size(), 1);
      ASSERT_TRUE(doc[0].startsWith("--gedruckt=")) << doc[0].toStdString();
      EXPECT_EQ(FvTestRunTool("qpdf", {"--check", doc[0].section(u'=', 1)}).ExitCode, 0);
    }
  }
}

TEST_F(FvPrinter, TwoJobsInTheSameMomentGetTwoCopies)
{
  TFvStubProgram stub("folvane");
  Put("Druck", "a.pdf", kPdf);
  Put("Druck", "b.pdf", kPdf + "% zwei\n%%EOF\n");
  // Both jobs are polled at one moment, so copy names built from the time alone would collide and
  // one job would overwrite the other.
  const QDateTime now = Later();
  const QStringList started = FvPrinterPoll(Options, now);
  ASSERT_EQ(started.size(), 2);
  EXPECT_NE(started[0], started[1]);
  EXPECT_EQ(QDir(Options.HandoverDir).entryList(QDir::Files).size(), 2);
}

TEST_F(FvPrinter, FileStillBeingWrittenIsTakenLater)
{
  TFvStubProgram stub("folvane");
  const QString spool = Put("Druck", "neu.pdf", kPdf);
  // Counting from the file's own time stamp makes the result independent of the test's speed: at
  // 500 ms the job stays in the spool, at 1500 ms it is taken, so the required quiet time lies
  // between the two.
  const QDateTime written = QFileInfo(spool).lastModified();
  EXPECT_TRUE(FvPrinterPoll(Options, written.addMSecs(500)).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(spool));
  EXPECT_EQ(FvPrinterPoll(Options, written.addMSecs(1500)).size(), 1);
}

struct THostileCase {
  const char* Name;
  std::function<bool(const QString& APath)> Make;  // false: cannot be made here
};

// The parameter comes through WithParamInterface because FvPrinter already derives from
// testing::Test; TestWithParam would add that base a second time.
class FvPrinterHostile : public FvPrinter, public testing::WithParamInterface<THostileCase> {};

// None of these is taken, and the poll goes on to the next file.
TEST_P(FvPrinterHostile, NotTaken)
{
  TFvStubProgram stub("folvane");
  // This name sorts before 1-good.pdf, so a poll going by name meets the refused file first and
  // must carry on after it.
  const QString path = Options.SpoolDir + "/Druck/0-hostile.pdf";
  if (!GetParam().Make(path)) GTEST_SKIP() << "cannot be made by this user";
  Put("Druck", "1-good.pdf", kPdf);
  const QStringList started = FvPrinterPoll(Options, Later());
  ASSERT_EQ(started.size(), 1);
  EXPECT_TRUE(started[0].startsWith("--gedruckt=")) << started[0].toStdString();
  // A single file means that the refused one left no copy behind, not even a partial one.
  EXPECT_EQ(QDir(Options.HandoverDir).entryList(QDir::Files).size(), 1);
  QByteArray bytes;
  // Asking the check directly shows that the refusal is not just a matter of how the folder is
  // listed. With the FIFO it must also return: a blocking open for reading would wait for a writer
  // that never comes.
  EXPECT_FALSE(FvPrinterFileComplete(path, Later(), bytes));
}

// EndMarkerOnlyEarly shows that the marker counts near the end only: the file has 9 + 6 + 2000 =
// 2015 bytes and the marker starts at offset 9, 2006 bytes before the end. NotAPdf is the reverse,
// a proper ending without the header.
INSTANTIATE_TEST_SUITE_P(
    Spool, FvPrinterHostile,
    testing::Values(
        THostileCase{"SevenBytes", [](const QString& P) { return FvTestWriteFile(P, "%PDF-1."); }},
        THostileCase{"NoEndMarker", [](const QString& P) { return FvTestWriteFile(P, "%PDF-1.4\n" + QByteArray(3000, 'x')); }},
        THostileCase{"EndMarkerOnlyEarly",
                     [](const QString& P) { return FvTestWriteFile(P, "%PDF-1.4\n%%EOF\n" + QByteArray(2000, 'x')); }},
        THostileCase{"NotAPdf", [](const QString& P) { return FvTestWriteFile(P, "GIF89a........%%EOF"); }},
        THostileCase{"LinkToAnotherFile",
                     [](const QString& P) {
                       // From spool/Druck this leads two levels up to the test's root, outside the
                       // spool. The target is a complete PDF, so the link itself has to be the
                       // reason for the refusal.
                       const QString target = QFileInfo(P).absolutePath() + "/../../fremd.pdf";
                       return FvTestWriteFile(target, kPdf) && QFile::link(target, P);
                     }},
        THostileCase{"Fifo", [](const QString& P) { return ::mkfifo(QFile::encodeName(P).constData(), 0600) == 0; }},
        THostileCase{"SparseTwoGigabytes",
                     [](const QString& P) {
                       // Both markers where they belong: only the size keeps it out.
                       QFile f(P);
                       if (!f.open(QIODevice::WriteOnly)) return false;
                       f.write("%PDF-1.4\n");
                       // Growing the file this way sets its length without writing the bytes
                       // between. The cast matters: 2 << 30 is 2147483648, one more than a 32-bit
                       // int can hold.
                       if (!f.resize(int64_t(2) << 30)) return false;
                       // The marker with its line feed is 6 bytes long, so it ends exactly at the
                       // 2 GiB length.
                       f.seek((int64_t(2) << 30) - 6);
                       f.write("%%EOF\n");
                       return true;
                     }},
        THostileCase{"OwnedByAnotherUser",
                     [](const QString& P) {
                       if (::getuid() != 0) return false;  // only root can give a file away
                       // The content is the good PDF and root can read it whoever owns it, so the
                       // owner is what must keep it out.
                       return FvTestWriteFile(P, kPdf) && ::chown(QFile::encodeName(P).constData(), 54321, 54321) == 0;
                     }}),
    [](const auto& I) { return std::string(I.param.Name); });

struct TRaceCase {
  const char* Name;
  // Returns void because the cases use ASSERT macros, which leave the enclosing function without a
  // value.
  std::function<void(const QString& APath)> During;  // done to the file while it is read
};

class FvPrinterRace : public FvPrinter, public testing::WithParamInterface<TRaceCase> {};

// A job changed while it is read is not taken this time and stays where it is; the poll goes on.
TEST_P(FvPrinterRace, ChangedWhileReadIsLeftAlone)
{
  TFvStubProgram stub("folvane");
  const QString path = Put("Druck", "0-race.pdf", kPdf);
  // The extra line makes this job differ from the raced one, so the copy's bytes tell which of the
  // two was taken.
  const QByteArray good = kPdf + "% gut\n%%EOF\n";
  Put("Druck", "1-good.pdf", good);
  bool ran = false;
  FvPrinterSetAfterReadHook([&](const QString& AFile) {
    // The good job passes through untouched. The change is made once, since a second rename to the
    // same .weg name would fail.
    if (AFile != path || ran) return;
    ran = true;
    GetParam().During(AFile);
  });
  const QStringList started = FvPrinterPoll(Options, Later());
  // The hook refers to this test's local variables, so it is cleared before an assertion below can
  // leave the function.
  FvPrinterSetAfterReadHook({});
  EXPECT_TRUE(ran);
  ASSERT_EQ(started.size(), 1);
  EXPECT_EQ(FvTestReadFile(started[0].section(u'=', 1)), good);
  EXPECT_TRUE(QFileInfo::exists(path) || QFileInfo::exists(path + ".weg"));
}

INSTANTIATE_TEST_SUITE_P(
    Spool, FvPrinterRace,
    testing::Values(TRaceCase{"RenamedAway", [](const QString& P) { ASSERT_TRUE(QFile::rename(P, P + ".weg")); }},
                    TRaceCase{"ReplacedUnderItsName",
                              [](const QString& P) {
                                // The new file has the same name, size and bytes, so comparing
                                // content cannot reveal the swap; what differs is the file behind
                                // the name.
                                ASSERT_TRUE(QFile::rename(P, P + ".weg"));
                                ASSERT_TRUE(FvTestWriteFile(P, kPdf));
                              }},
                    TRaceCase{"GrownWhileRead",
                              [](const QString& P) {
                                // Here the file stays the same one and grows, still ending in a
                                // valid marker. Leaving the scope closes it, so the bytes are on
                                // file before the read goes on.
                                QFile f(P);
                                ASSERT_TRUE(f.open(QIODevice::Append));
                                f.write("% mehr\n%%EOF\n");
                              }}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST_F(FvPrinter, SecondWatcherEndsAtOnce)
{
  QLockFile first(Options.RuntimeDir + "/Folvane-Druckerwache.lock");
  ASSERT_TRUE(first.tryLock(0));
  int waits = 0;
  // Returning true ends the loop. A count still at zero shows that the refused watcher never got
  // as far as waiting.
  Options.Wait = [&](int) { return ++waits > 0; };
  EXPECT_FALSE(FvPrinterWatchRun(Options));
  EXPECT_EQ(waits, 0);
  first.unlock();
  // Without another one it runs: polls between waits until told to stop.
  TFvStubProgram stub("folvane");
  Put("Rechnung", "r.pdf", kPdf);
  // The clock runs two seconds ahead, so the job just written already counts as quiet at the first
  // poll.
  Options.Now = [] { return Later(); };
  Options.Wait = [&](int AMs) {
    EXPECT_EQ(AMs, 700);
    // The count starts at 0: waits 1 and 2 return false and the loop polls again, wait 3 returns
    // true and ends it.
    return ++waits > 2;
  };
  EXPECT_TRUE(FvPrinterWatchRun(Options));
  EXPECT_EQ(waits, 3);
  EXPECT_TRUE(stub.NextCall().value(0).startsWith("--gedruckt-rechnung="));
}

// The program in its watcher mode: a second one ends at once, a stop file or SIGTERM ends it.
TEST_F(FvPrinter, ProgramWatcherStopsOnStopFileAndSigterm)
{
  const QString program = QStringLiteral(FV_BINARY_DIR "/folvane");
  if (!QFileInfo::exists(program)) FV_TEST_MISSING("the program is not built");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", Options.RuntimeDir);
  env.insert("XDG_DATA_HOME", Root + "/data");
  env.insert("XDG_CACHE_HOME", Root + "/cache");
  ::chmod(QFile::encodeName(Options.RuntimeDir).constData(), 0700);
  const QString lockFile = Options.RuntimeDir + "/Folvane-Druckerwache.lock";
  auto start = [&](QProcess& P) {
    P.setProcessEnvironment(env);
    P.start(program, {"--druckerwache"});
    return P.waitForStarted();
  };
  // Until the watcher holds its lock (a hang guard, not a time limit).
  auto holdsLock = [&] {
    for (int i = 0; i < 2000000; ++i) {
      if (QFileInfo::exists(lockFile)) return true;
      QThread::yieldCurrentThread();
    }
    return false;
  };
  // The lock check looks just for the file, so the second round depends on the first having
  // removed it. As the stop file is used first, the second round also shows that it does not end
  // the next watcher.
  for (const bool bySignal : {false, true}) {
    QProcess watcher;
    ASSERT_TRUE(start(watcher));
    ASSERT_TRUE(holdsLock());
    QProcess second;
    ASSERT_TRUE(start(second));
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(watcher.state(), QProcess::Running);
    if (bySignal) ::kill(pid_t(watcher.processId()), SIGTERM);
    else FvTestWriteFile(Options.RuntimeDir + "/Folvane-Druckerwache-Ende", "");
    ASSERT_TRUE(watcher.waitForFinished(30000));
    // An unhandled SIGTERM would be reported as CrashExit, so this shows that the program catches
    // the signal and ends by itself.
    EXPECT_EQ(watcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watcher.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(lockFile));
    // The folders of the two queues are there, for the user only.
    EXPECT_EQ(QFileInfo(Root + "/data/Folvane/Drucker").permissions() & 0x0077, 0);
    EXPECT_TRUE(QFileInfo(Root + "/data/Folvane/Drucker/Rechnung").isDir());
  }
}
