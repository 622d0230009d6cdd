/*
 * Checks that a second start hands its arguments to the running instance and that unsuitable
 * messages, switches and folders are turned down. Forward comes first: it either delivers the
 * arguments and returns true, or returns false so that the caller carries on as its own instance.
 * Listen then opens the socket on which later starts are received. Each test has its own folder
 * below one private runtime folder, and the receiving side needs a turning event loop.
 */
#include "app/shell/FolvaneApp.Instance.h"

#include "app/shell/FolvaneApp.Process.h"
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A private runtime folder (owner only), short enough for a socket path.
QString RuntimeDir()
{
  static QTemporaryDir dir(QStringLiteral("/tmp/fvrt-XXXXXX"));
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return dir.path();
}

// A name of its own per test keeps one test's lock and socket away from another's. The permissions
// are set explicitly because mkpath follows the umask, and a folder that others can enter is not
// used by TfvInstance.
QString FreshDir(const QString& AName)
{
  const QString dir = RuntimeDir() + u'/' + AName;
  QDir().mkpath(dir);
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return dir;
}

// Runs the event loop until APred holds or the other side is plainly gone (a hang guard).
template <typename TPred>
void SpinUntil(TPred APred, const QProcess* AChild = nullptr)
{
  QEventLoop loop;
  QTimer tick;
  // Checks every 5 ms. With a child given, its end also stops the wait, so it must be started
  // before the call. The wait can therefore end without APred holding, and callers check the
  // result themselves.
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (APred() || (AChild && AChild->state() == QProcess::NotRunning)) loop.quit();
  });
  tick.start(5);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  // One more pass handles events that were already queued when the loop quit.
  QCoreApplication::processEvents();
}

}  // namespace

struct TPayloadCase {
  const char* Name;
  QStringList Args;
  QStringList Arrived;
};

class FvInstancePayloadTest : public testing::TestWithParam<TPayloadCase> {};

// Makes the round trip through both functions. Relative paths are resolved against the sender's
// folder, because the receiver may run in another one: a.pdf arrives as /home/u/docs/a.pdf.
// Switches pass unchanged and empty arguments disappear.
TEST_P(FvInstancePayloadTest, ArrivesAsTheReceiverSeesIt)
{
  const TPayloadCase& c = GetParam();
  const QByteArray payload = FvInstancePayload(c.Args, "/home/u/docs");
  // Four bytes for two NULs, as the text travels in UTF-16.
  EXPECT_EQ(payload.right(4), QByteArray(4, '\0'));  // last argument's NUL and the closing NUL
  EXPECT_EQ(FvInstanceSplit(payload), c.Arrived);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, FvInstancePayloadTest,
    testing::Values(TPayloadCase{"RelativeBecomesAbsolute", {"a.pdf"}, {"/home/u/docs/a.pdf"}},
                    TPayloadCase{"SwitchUnchanged", {"--befehl=file.open", "report.pdf"},
                                 {"--befehl=file.open", "/home/u/docs/report.pdf"}},
                    TPayloadCase{"AbsoluteKept", {"/x/../y/b.pdf"}, {"/y/b.pdf"}},
                    TPayloadCase{"EmptyDropped", {"", "--theme=hell"}, {"--theme=hell"}},
                    TPayloadCase{"Umlauts", {"Übersicht ä.pdf"}, {"/home/u/docs/Übersicht ä.pdf"}}),
    [](const auto& I) { return std::string(I.param.Name); });

// A switch counts wherever it stands, in any case and with a value attached.
TEST(FvInstance, ExemptSwitches)
{
  EXPECT_TRUE(FvInstanceExempt({"a.pdf", "--SelfTest=x"}));
  EXPECT_TRUE(FvInstanceExempt({"--farbwahl"}));
  EXPECT_FALSE(FvInstanceExempt({"a.pdf", "--theme=hell"}));
}

TEST(FvInstance, ForwardedCommandsAndForeignDeletionsAreRefused)
{
  QStandardPaths::setTestModeEnabled(true);
  const QString handover = FvUserTempDir() + "/Druck-20260101-101010-001.pdf";
  ASSERT_TRUE(FvTestWriteFile(handover, "%PDF-1.4\n%%EOF"));
  const QString elsewhere = FvTestTempDir() + "/wichtig.pdf";
  ASSERT_TRUE(FvTestWriteFile(elsewhere, "%PDF-1.4\n%%EOF"));
  // The command and the menu switch fall away whatever their value. Of the three print switches
  // only the one naming the hand-over file created above is kept; the file elsewhere and the path
  // that leaves the folder through ".." are not.
  const QStringList kept = FvInstanceFilterForwarded(
      {"/d/a.pdf", "--befehl=rm -rf", "--MacMenuInfo=/home/u/.bashrc", "--gedruckt=" + elsewhere,
       "--gedruckt-rechnung=" + handover, "--gedruckt=" + FvUserTempDir() + "/../Folvane/Druck-x.pdf",
       "--theme=dunkel"});
  EXPECT_EQ(kept, QStringList({"/d/a.pdf", "--gedruckt-rechnung=" + handover, "--theme=dunkel"}));
  EXPECT_TRUE(FvPrinterHandoverFile(handover));
  EXPECT_FALSE(FvPrinterHandoverFile(elsewhere));
  // A link inside the folder pointing elsewhere is not the hand-over file.
  const QString link = FvUserTempDir() + "/Druck-link.pdf";
  // A link left by an earlier run would make the creation below fail.
  QFile::remove(link);
  // The link's own name and place look like a hand-over file, so only following it to its target
  // can tell the difference.
  ASSERT_TRUE(QFile::link(elsewhere, link));
  EXPECT_FALSE(FvPrinterHandoverFile(link));
  QFile::remove(link);
  QFile::remove(handover);
}

TEST(FvInstance, SecondInstanceHandsOverInOrderAndOnALaterTurn)
{
  const QString dir = FreshDir("order");
  TfvInstance first(dir, ::getuid());
  EXPECT_FALSE(first.Forward({"x.pdf"}, "/w"));  // becomes the running instance
  std::vector<QStringList> received;
  first.Listen({}, [&](const QStringList& AArgs) { received.push_back(AArgs); });
  ASSERT_TRUE(first.Listening());

  // The sender blocks on the answer, so it runs in its own thread here.
  std::atomic<int> sent{0};
  std::thread sender([&] {
    TfvInstance second(dir, ::getuid());
    // A single attempt, so the hand-over has to work at once and is not rescued by a retry.
    second.SetAttempts(1);
    if (second.Forward({"a.pdf"}, "/w")) ++sent;
    TfvInstance third(dir, ::getuid());
    third.SetAttempts(1);
    if (third.Forward({"--theme=hell", "b.pdf"}, "/w")) ++sent;
  });
  SpinUntil([&] { return received.size() == 2; });
  // Joined only after the loop has run: this thread has to answer, and joining earlier would leave
  // both sides waiting for each other.
  sender.join();
  // Forward returned true in both senders, so each of them got its answer.
  EXPECT_EQ(sent, 2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], QStringList({"/w/a.pdf"}));
  EXPECT_EQ(received[1], QStringList({"--theme=hell", "/w/b.pdf"}));
}

TEST(FvInstance, ExemptStartNeitherForwardsNorListens)
{
  const QString dir = FreshDir("exempt");
  TfvInstance first(dir, ::getuid());
  EXPECT_FALSE(first.Forward({"--selftest"}, "/w"));
  first.Listen({"--selftest"}, [](const QStringList&) {});
  EXPECT_FALSE(first.Listening());
  TfvInstance second(dir, ::getuid());
  EXPECT_FALSE(second.Forward({}, "/w"));  // finds no holder: becomes the first instance
}

TEST(FvInstance, NoReceiverMeansOwnWindowAfterTheAttempts)
{
  const QString dir = FreshDir("noreceiver");
  TfvInstance first(dir, ::getuid());
  EXPECT_FALSE(first.Forward({}, "/w"));  // holds the lock but never listens
  TfvInstance second(dir, ::getuid());
  int waits = 0;
  // Takes the place of real waiting, which would last about 20 seconds here.
  second.SetWait([&](int AMs) {
    EXPECT_EQ(AMs, 100);
    ++waits;
  });
  EXPECT_FALSE(second.Forward({"a.pdf"}, "/w"));
  // Waiting happens only between attempts, so 200 attempts give 199 waits.
  EXPECT_EQ(waits, 199);
}

TEST(FvInstance, ForgedHandOverFromAnotherUserIsRefused)
{
  const QString dir = FreshDir("forged");
  // The receiver accepts only the given user: a peer running as anyone else is dropped.
  TfvInstance receiver(dir, ::getuid());
  receiver.Forward({}, "/w");
  bool called = false;
  receiver.Listen({}, [&](const QStringList&) { called = true; });
  ASSERT_TRUE(receiver.Listening());

  // Seen from a start of another user, this socket is not theirs: nothing is sent to it.
  TfvInstance strictSender(dir, ::getuid() + 1);
  // One attempt is enough, since the refusal does not depend on timing.
  strictSender.SetAttempts(1);
  EXPECT_FALSE(strictSender.Forward({"a.pdf"}, "/w"));

  // A message with the wrong tag is dropped.
  QLocalSocket raw;
  raw.connectToServer(receiver.SocketPath());
  ASSERT_TRUE(raw.waitForConnected(5000));
  QByteArray bad("EVIL");
  // A length of 4, high byte first, then four bytes: the letter a and a NUL in UTF-16. The size 8
  // is given because the zero bytes would otherwise end the literal at once.
  bad.append(QByteArray("\0\0\0\4a\0\0\0", 8));
  raw.write(bad);
  raw.flush();
  // The receiver closing the connection shows that it has dealt with the message. Only then does
  // an unset flag mean anything. Both ends live in this thread, so the loop serves them both.
  SpinUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; });
  EXPECT_FALSE(called);
  // Neither the group nor others may read or write the socket file.
  EXPECT_EQ(QFileInfo(receiver.SocketPath()).permissions() &
                (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions());
}

TEST(FvInstance, SocketInAFolderOthersCanEnterIsNotUsed)
{
  const QString dir = FreshDir("open");
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                 QFileDevice::ReadOther | QFileDevice::ExeOther);
  TfvInstance first(dir, ::getuid());
  EXPECT_FALSE(first.Forward({}, "/w"));
  first.Listen({}, [](const QStringList&) {});
  EXPECT_FALSE(first.Listening());
  // No lock file is left in such a folder either.
  EXPECT_FALSE(QFile::exists(first.LockPath()));
}

TEST(FvInstance, ProgramStartedAgainHandsTheAbsolutePathOverAndExits)
{
  const QString dir = FreshDir("program");
  TfvInstance running(dir, ::getuid());
  ASSERT_FALSE(running.Forward({}, "/w"));
  QStringList received;
  running.Listen({}, [&](const QStringList& AArgs) { received = AArgs; });
  ASSERT_TRUE(running.Listening());

  const QString work = FvTestTempDir();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The child derives its socket's place from this variable, so it has to be the folder the
  // running instance was given.
  env.insert("XDG_RUNTIME_DIR", dir);
  child.setProcessEnvironment(env);
  // Differs from the "/w" used above, so the path received can only come from the child's own
  // working folder.
  child.setWorkingDirectory(work);
  child.start(QStringLiteral(FV_BINARY_DIR "/folvane"), {"a.pdf"});
  ASSERT_TRUE(child.waitForStarted(30000));
  // Passing the child as guard ends the wait early if it exits without handing anything over.
  SpinUntil([&] { return !received.isEmpty() && child.state() == QProcess::NotRunning; }, &child);
  child.waitForFinished(30000);
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
  // The child may be gone while its message still waits to be read, so the loop gets another
  // chance.
  SpinUntil([&] { return !received.isEmpty(); });
  EXPECT_EQ(received, QStringList({QDir(work).absoluteFilePath("a.pdf")}));
}
