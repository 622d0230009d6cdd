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

TEST_F(SelfTestRunOutputs, ActionFileParsesWithoutItsPasswordOracle)
{
  FV_REQUIRE_TOOL("jq");
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1);
  const QString file = Dir() + QStringLiteral("/Endtest-Aktion.json");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral(".name"), file});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  EXPECT_EQ(r.Stdout.trimmed(), "Endtest-Aktion");
  EXPECT_FALSE(FvTestReadFile(file).contains("tafelberg-am-see"));
}

namespace {

// The signature dictionary's byte range and contents of the last signature in a file.
bool LastSignature(const QByteArray& AFile, QByteArray& ASigned, QByteArray& AContents)
{
  const qsizetype at = AFile.lastIndexOf("/ByteRange");
  if (at < 0) return false;
  const qsizetype open = AFile.indexOf('[', at), close = AFile.indexOf(']', at);
  const QList<QByteArray> n = AFile.mid(open + 1, close - open - 1).simplified().split(' ');
  if (n.size() != 4) return false;
  ASigned = AFile.mid(n[0].toLongLong(), n[1].toLongLong()) + AFile.mid(n[2].toLongLong(), n[3].toLongLong());
  const qsizetype lt = n[0].toLongLong() + n[1].toLongLong();
  const qsizetype gt = AFile.indexOf('>', lt);
  AContents = QByteArray::fromHex(AFile.mid(lt + 1, gt - lt - 1));
  while (AContents.endsWith('\0')) AContents.chop(1);
  return true;
}

QByteArray CertPem(const QString& AFile, const char* AForm)
{
  return FvTestRunTool(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-inform"),
                                                   QString::fromLatin1(AForm), QStringLiteral("-in"), AFile})
      .Stdout;
}

}  // namespace

TEST_F(SelfTestRunOutputs, SignedFilesPassOutsideToolsOracle)
{
  FV_REQUIRE_TOOL("pdfsig");
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("openssl");
  FV_REQUIRE_TOOL("pkcs11-tool");
  FV_REQUIRE_TOOL("jq");
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1);
  for (const char* name : {"signatur-endtest.pdf", "signatur-token.pdf", "signatur-ltv.pdf", "signatur-zeitstempel.pdf"}) {
    const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfsig"), {Dir() + u'/' + QString::fromLatin1(name)});
    EXPECT_TRUE(r.Stdout.contains("Signature #1:\n") && r.Stdout.contains("Signature is Valid."))
        << name << r.Stdout.constData();
  }
  // The LTV copy carries its DSS dictionary in the catalog.
  const TFvToolResult json = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), Dir() + QStringLiteral("/signatur-ltv.pdf")});
  const TFvToolResult dss = FvTestRunTool(
      QStringLiteral("jq"),
      {QStringLiteral("-r"),
       QStringLiteral("[.qpdf[1][] | .value? | select(type == \"object\" and .[\"/Type\"] == \"/Catalog\") | has(\"/DSS\")] | any")},
      json.Stdout);
  EXPECT_EQ(dss.Stdout.trimmed(), "true") << dss.Stderr.constData();

  // The document time stamp verifies against the local authority's certificate.
  QByteArray data, token;
  ASSERT_TRUE(LastSignature(FvTestReadFile(Dir() + QStringLiteral("/signatur-zeitstempel.pdf")), data, token));
  ASSERT_TRUE(FvTestWriteFile(*Base + QStringLiteral("/ts.data"), data));
  ASSERT_TRUE(FvTestWriteFile(*Base + QStringLiteral("/ts.token"), token));
  const TFvToolResult ts = FvTestRunTool(
      QStringLiteral("openssl"),
      {QStringLiteral("ts"), QStringLiteral("-verify"), QStringLiteral("-data"), *Base + QStringLiteral("/ts.data"),
       QStringLiteral("-in"), *Base + QStringLiteral("/ts.token"), QStringLiteral("-token_in"), QStringLiteral("-CAfile"),
       Dir() + QStringLiteral("/zeitstempeldienst.pem")});
  EXPECT_TRUE(ts.Stdout.contains("Verification: OK")) << ts.Stdout.constData() << ts.Stderr.constData();

  // The token signature's certificate is the one on the case's softhsm2 token.
  const QString conf = Dir() + QStringLiteral("/softhsm/softhsm2.conf");
  const TFvToolResult read = FvTestRunTool(
      QStringLiteral("env"),
      {QStringLiteral("SOFTHSM2_CONF=") + conf, QStringLiteral("pkcs11-tool"), QStringLiteral("--module"),
       QStringLiteral("/usr/lib/softhsm/libsofthsm2.so"), QStringLiteral("--token-label"),
       QStringLiteral("Folvane Selbsttest"), QStringLiteral("--read-object"), QStringLiteral("--type"),
       QStringLiteral("cert"), QStringLiteral("--id"), QStringLiteral("a1"), QStringLiteral("--output-file"),
       *Base + QStringLiteral("/token.cer")});
  ASSERT_EQ(read.ExitCode, 0) << read.Stderr.constData();
  ASSERT_TRUE(LastSignature(FvTestReadFile(Dir() + QStringLiteral("/signatur-token.pdf")), data, token));
  ASSERT_TRUE(FvTestWriteFile(*Base + QStringLiteral("/token.p7s"), token));
  const TFvToolResult certs = FvTestRunTool(
      QStringLiteral("openssl"), {QStringLiteral("pkcs7"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                  QStringLiteral("-in"), *Base + QStringLiteral("/token.p7s"), QStringLiteral("-print_certs")});
  ASSERT_TRUE(FvTestWriteFile(*Base + QStringLiteral("/signer.pem"), certs.Stdout));
  const QByteArray onToken = CertPem(*Base + QStringLiteral("/token.cer"), "DER");
  EXPECT_FALSE(onToken.isEmpty());
  EXPECT_EQ(CertPem(*Base + QStringLiteral("/signer.pem"), "PEM"), onToken);
}

// No key material or PIN is left in the output folder: the digital ID's file is gone, the
// token's PINs appear in no file.
TEST_F(SelfTestRunOutputs, NoPrivateKeyOrPinLeftOracle)
{
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1);
  EXPECT_FALSE(QFile::exists(Dir() + QStringLiteral("/endtest-id.pfx")));
  EXPECT_FALSE(QFile::exists(Dir() + QStringLiteral("/softhsm/id.p8")));
  const TFvToolResult grep = FvTestRunTool(QStringLiteral("grep"), {QStringLiteral("-rlaE"), QStringLiteral("271828|314159|Kastanie"), Dir()});
  EXPECT_EQ(grep.ExitCode, 1) << grep.Stdout.constData();
}
