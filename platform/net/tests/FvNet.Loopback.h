#pragma once
// The committed loopback server (tests/data/fvloopback.py) as a test fixture: started on a
// free port of 127.0.0.1, stopped when the object ends.

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

class TfvLoopbackServer {
public:
  TfvLoopbackServer()
  {
    FProcess.setProgram(QStringLiteral("python3"));
    FProcess.setArguments({QStringLiteral(FV_SOURCE_DIR "/platform/net/tests/data/fvloopback.py")});
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start();
    if (!FProcess.waitForStarted(30000)) return;
    while (FPort == 0 && FProcess.state() == QProcess::Running) {
      if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(30000)) break;
      const QByteArray line = FProcess.readLine().trimmed();
      if (line.startsWith("PORT ")) FPort = line.mid(5).toInt();
    }
  }
  ~TfvLoopbackServer()
  {
    FProcess.closeWriteChannel();
    if (!FProcess.waitForFinished(10000)) {
      FProcess.kill();
      FProcess.waitForFinished(10000);
    }
  }
  bool Running() const { return FPort != 0; }
  int Port() const { return FPort; }
  // http://127.0.0.1:<port><APath>
  QString Url(const QString& APath) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(APath); }
  // The same server under another loopback name, for cross-host redirects.
  QString OtherHostUrl(const QString& APath) const { return QStringLiteral("http://localhost:%1%2").arg(FPort).arg(APath); }

private:
  QProcess FProcess;
  int FPort = 0;
};

// A fixture whose suite shares one loopback server, started before its first test and stopped
// after its last; TBase is testing::Test or a testing::TestWithParam.
template <typename TBase = testing::Test>
class TfvLoopbackSuiteOf : public TBase {
protected:
  static void SetUpTestSuite() { FServer = new TfvLoopbackServer; }
  static void TearDownTestSuite()
  {
    delete FServer;
    FServer = nullptr;
  }
  static inline TfvLoopbackServer* FServer = nullptr;
};
using TfvLoopbackSuite = TfvLoopbackSuiteOf<>;
