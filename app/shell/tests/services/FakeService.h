#pragma once
// The tests' stand-in of the maker's services (FakeService.py): an HTTPS server on 127.0.0.1
// with a certificate made for this run and trusted through SSL_CERT_FILE while the object
// lives. Answers are scripted per operation; every request body is kept for the oracles.
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

class TFakeService {
public:
  TFakeService()
  {
    FDir = FvTestTempDir();
    const TFvToolResult r = FvTestRunTool(
        QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", FDir + "/key.pem", "-out",
         FDir + "/cert.pem"});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
    Script("{}");
    FOldCa = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", QFile::encodeName(FDir + "/cert.pem"));
    FProcess.setProgram(QStringLiteral("/usr/bin/python3"));
    FProcess.setArguments({QStringLiteral(FV_SOURCE_DIR "/app/shell/tests/services/FakeService.py"), FDir,
                           FDir + "/cert.pem", FDir + "/key.pem"});
    FProcess.start();
    if (FProcess.waitForStarted() && FProcess.waitForReadyRead(30000)) FPort = FProcess.readLine().trimmed().toInt();
    EXPECT_GT(FPort, 0) << "the fake service did not start";
  }
  ~TFakeService()
  {
    FProcess.kill();
    FProcess.waitForFinished();
    qputenv("SSL_CERT_FILE", FOldCa);
    if (FOldCa.isEmpty()) qunsetenv("SSL_CERT_FILE");
  }
  TFakeService(const TFakeService&) = delete;
  TFakeService& operator=(const TFakeService&) = delete;

  QString Url() const { return QStringLiteral("https://127.0.0.1:%1/api").arg(FPort); }
  QString Dir() const { return FDir; }
  // The answers by operation, as FakeService.py reads them.
  void Script(const QByteArray& AJson) { FvTestWriteFile(FDir + "/script.json", AJson); }
  // The stored request files in arrival order ("0001-status.json", …).
  QStringList Requests() const
  {
    return QDir(FDir + "/requests").entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  }
  QStringList Operations() const
  {
    QStringList ops;
    for (const QString& f : Requests()) ops << f.mid(5).chopped(5);
    return ops;
  }
  QString RequestFile(const QString& AName) const { return FDir + "/requests/" + AName; }
  // The body of the last request of that operation.
  QString Last(const QString& AOperation) const
  {
    QString last;
    for (const QString& f : Requests())
      if (f.mid(5).chopped(5) == AOperation) last = RequestFile(f);
    return last;
  }

private:
  QString FDir;
  QByteArray FOldCa;
  QProcess FProcess;
  int FPort = 0;
};
