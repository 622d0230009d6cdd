// What one German self-test run leaves behind, read by outside tools: the desktop entry and
// association of the default-program case (inside the run's own folders only), the settings
// file, the converted copies, the action files and the signed files.
#include "platform/testing/FvTestUtil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

// The user's own desktop files the default-program case must never touch.
QStringList UserDesktopFiles()
{
  const QString home = QDir::homePath();
  auto env = [](const char* AName, const QString& ADefault) {
    const QString v = qEnvironmentVariable(AName);
    return v.startsWith(u'/') ? v : ADefault;
  };
  const QString config = env("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
  const QString data = env("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
  return {config + QStringLiteral("/mimeapps.list"), data + QStringLiteral("/applications/mimeapps.list"),
          data + QStringLiteral("/applications/folvane.desktop"),
          data + QStringLiteral("/icons/hicolor/scalable/apps/folvane.svg")};
}

QByteArray Fingerprint(const QStringList& AFiles)
{
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString& f : AFiles) {
    hash.addData(f.toUtf8());
    QFile file(f);
    if (file.open(QIODevice::ReadOnly)) hash.addData(file.readAll());
    else hash.addData("<none>");
  }
  return hash.result().toHex();
}

class SelfTestRunOutputs : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    Base = new QString(FvTestTempDir() + QStringLiteral("/run"));
    UserBefore = new QByteArray(Fingerprint(UserDesktopFiles()));
    const TFvToolResult r = FvTestRunTool(
        QStringLiteral("env"),
        {QStringLiteral("-u"), QStringLiteral("DISPLAY"), QStringLiteral("-u"), QStringLiteral("WAYLAND_DISPLAY"),
         QStringLiteral("QT_QPA_PLATFORM=offscreen"), kProgram, QStringLiteral("--selftest=") + Dir(),
         QStringLiteral("--config=") + *Base + QStringLiteral("/cfg"),
         QStringLiteral("--junit=") + *Base + QStringLiteral("/run.xml")},
        {}, 900000);
    ExitCode = r.ExitCode;
  }
  static void TearDownTestSuite()
  {
    delete Base;
    delete UserBefore;
  }
  static QString Dir() { return *Base + QStringLiteral("/out"); }

  static QString* Base;
  static QByteArray* UserBefore;
  static int ExitCode;
};
QString* SelfTestRunOutputs::Base = nullptr;
QByteArray* SelfTestRunOutputs::UserBefore = nullptr;
int SelfTestRunOutputs::ExitCode = -1;

}  // namespace

TEST_F(SelfTestRunOutputs, DefaultProgramOnlyInTheRunsFoldersOracle)
{
  FV_REQUIRE_TOOL("xdg-mime");
  FV_REQUIRE_TOOL("desktop-file-validate");
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1);
  const QString data = Dir() + QStringLiteral("/xdg/data");
  const QString config = Dir() + QStringLiteral("/xdg/config");
  const TFvToolResult q = FvTestRunTool(
      QStringLiteral("env"), {QStringLiteral("XDG_DATA_HOME=") + data, QStringLiteral("XDG_CONFIG_HOME=") + config,
                              QStringLiteral("xdg-mime"), QStringLiteral("query"), QStringLiteral("default"),
                              QStringLiteral("application/pdf")});
  EXPECT_EQ(q.ExitCode, 0) << q.Stderr.constData();
  EXPECT_EQ(q.Stdout.trimmed(), "folvane.desktop");
  const TFvToolResult v = FvTestRunTool(QStringLiteral("desktop-file-validate"),
                                        {data + QStringLiteral("/applications/folvane.desktop")});
  EXPECT_EQ(v.ExitCode, 0) << v.Stdout.constData() << v.Stderr.constData();
  EXPECT_EQ(Fingerprint(UserDesktopFiles()), *UserBefore) << "the user's desktop files changed";
}
