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

TEST_F(SelfTestRunOutputs, SettingsFileInTheTestFolderOracle)
{
  FV_REQUIRE_TOOL("jq");
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1);
  const QString file = *Base + QStringLiteral("/cfg/settings.json");
  const QByteArray text = FvTestReadFile(file);
  ASSERT_TRUE(text.startsWith("\xEF\xBB\xBF{\n  \"")) << text.left(40).constData();
  // jq does not take the byte-order mark: it reads the rest.
  const QString plain = *Base + QStringLiteral("/settings-plain.json");
  ASSERT_TRUE(FvTestWriteFile(plain, text.mid(3)));
  auto jq = [&plain](const char* AExpr) {
    const TFvToolResult r = FvTestRunTool(QStringLiteral("jq"), {QStringLiteral("-r"), QString::fromUtf8(AExpr), plain});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
    return QString::fromUtf8(r.Stdout).trimmed();
  };
  // The shared store saves last, so its own values are what the file keeps.
  EXPECT_EQ(jq("keys_unsorted | last"), u"version");
  EXPECT_EQ(jq(".recent | map(type == \"string\") | all"), u"true");
  EXPECT_LE(jq(".recent | length").toInt(), 10);
  EXPECT_EQ(jq("[.recent[] | select(endswith(\"/kopie.pdf\"))] | length"), u"1");
  EXPECT_EQ(jq(".\"ui.style\""), u"hell");
}

// The conversion copies sit beside their source under the source's name and a suffix, and hold
// the converted pages: text turned into outlines leaves nothing for pdftotext.
TEST_F(SelfTestRunOutputs, ConversionCopiesBesideTheSourceOracle)
{
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("qpdf");
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1);
  auto text = [](const QString& AFile) {
    const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), {AFile, QStringLiteral("-")});
    EXPECT_EQ(r.ExitCode, 0) << AFile.toStdString() << r.Stderr.constData();
    return QString::fromUtf8(r.Stdout).trimmed();
  };
  EXPECT_TRUE(text(Dir() + QStringLiteral("/kopie.pdf")).contains(QStringLiteral("Folvane Selbsttest Seite 1")));
  for (const char* copy : {"kopie_paths.pdf", "kopie_paths_2.pdf"}) {
    const QString file = Dir() + u'/' + QString::fromLatin1(copy);
    ASSERT_TRUE(QFile::exists(file)) << copy;
    EXPECT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}).ExitCode, 0) << copy;
    EXPECT_TRUE(text(file).isEmpty()) << copy;
  }
  // The 400-page file of the busy case is a sound PDF of 400 pages.
  const TFvToolResult pages =
      FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), Dir() + QStringLiteral("/gross.pdf")});
  EXPECT_EQ(pages.Stdout.trimmed(), "400");
}
