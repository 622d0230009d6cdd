// The PIN of a security token is asked by the program's own dialog, which the main window
// installs: a SoftHSM2 token with one identity whose key only a login shows.
#include "app/window/FolvaneApp.Main.h"

#include "app/document/FolvaneApp.Certs.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "platform/testing/FvTestUtil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace {

const QString kSoftHsm = QStringLiteral("/usr/lib/softhsm/libsofthsm2.so");

void RunTool(const QString& AProgram, const QStringList& AArgs)
{
  const TFvToolResult r = FvTestRunTool(AProgram, AArgs);
  ASSERT_EQ(r.ExitCode, 0) << AProgram.toStdString() << ": " << r.Stderr.toStdString();
}

class TokenPin : public testing::Test {
protected:
  void SetUp() override
  {
    // A PKCS#11 module is loaded once per process and keeps its token folder: this test needs a
    // process of its own (started by TokenPinProcess below).
    if (!qEnvironmentVariableIsSet("FV_TOKEN_PIN_CHILD")) GTEST_SKIP() << "runs in a process of its own";
    for (const char* tool : {"openssl", "softhsm2-util", "pkcs11-tool"})
      if (!FvTestToolOnPath(QString::fromLatin1(tool))) FV_TEST_MISSING(tool << " missing");
    if (!QFile::exists(kSoftHsm)) FV_TEST_MISSING("softhsm2 missing");
    FvScriptResetForTests();
    const QString p = FvTestTempDir() + "/";
    QDir().mkpath(p + "tokens");
    FvTestWriteFile(p + "softhsm2.conf", ("directories.tokendir = " + p + "tokens\nobjectstore.backend = file\n").toUtf8());
    setenv("SOFTHSM2_CONF", qPrintable(p + "softhsm2.conf"), 1);
    RunTool("softhsm2-util", {"--init-token", "--free", "--label", "Folvane PIN", "--pin", "2468", "--so-pin", "1357"});
    RunTool("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", "/CN=Pin Signer", "-keyout",
                    p + "id.key", "-out", p + "id.pem", "-addext", "keyUsage=critical,digitalSignature"});
    RunTool("openssl", {"x509", "-in", p + "id.pem", "-outform", "DER", "-out", p + "id.cer"});
    RunTool("openssl", {"pkcs8", "-topk8", "-nocrypt", "-in", p + "id.key", "-outform", "DER", "-out", p + "id.p8"});
    const QStringList common{"--module", kSoftHsm, "--token-label", "Folvane PIN", "--login", "--pin", "2468", "--id", "07"};
    RunTool("pkcs11-tool", common + QStringList{"--write-object", p + "id.cer", "--type", "cert", "--label", "Pin Signer"});
    RunTool("pkcs11-tool", common + QStringList{"--write-object", p + "id.p8", "--type", "privkey", "--label", "Pin Signer"});
    FvSetPkcs11Module(kSoftHsm);
  }
  void TearDown() override { FvScriptResetForTests(); }

  static size_t IdCount()
  {
    std::vector<TfvStoreId> ids = FvStoreIds();
    const size_t n = ids.size();
    FvFreeStoreIds(ids);
    return n;
  }
};

// No test callback: the window made here installs the prompt. The key shows only after a login
// with the PIN typed into it; a cancelled prompt logs in nowhere.
TEST_F(TokenPin, TheWindowsPromptLogsInOnTheUiThreadAndFromAWorker)
{
  TfvMainForm form;
  FvScriptAnswer({"2468"});
  EXPECT_EQ(IdCount(), 1u);
  FvScriptCancel();
  EXPECT_EQ(IdCount(), 0u);
  FvScriptAnswer({"0000"});  // a wrong PIN: no login, no identity
  EXPECT_EQ(IdCount(), 0u);

  // A signature under the busy service lists from a worker thread: the question is asked on the
  // UI thread while the worker waits.
  FvScriptAnswer({"2468"});
  std::atomic<bool> done{false};
  size_t fromWorker = 0;
  std::thread worker([&] {
    fromWorker = IdCount();
    done = true;
    QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);  // wakes the loop below
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  worker.join();
  EXPECT_EQ(fromWorker, 1u);
}

TEST(TokenPinProcess, RunsInAProcessOfItsOwn)
{
  if (qEnvironmentVariableIsSet("FV_TOKEN_PIN_CHILD")) GTEST_SKIP() << "the child runs the token test";
  for (const char* tool : {"openssl", "softhsm2-util", "pkcs11-tool"})
    if (!FvTestToolOnPath(QString::fromLatin1(tool))) FV_TEST_MISSING(tool << " missing");
  if (!QFile::exists(kSoftHsm)) FV_TEST_MISSING("softhsm2 missing");
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FV_TOKEN_PIN_CHILD"), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TokenPin.*")});
  ASSERT_TRUE(child.waitForStarted());
  child.waitForFinished(-1);
  const std::string out = child.readAll().toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out;
  EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace
