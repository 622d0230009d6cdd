// What one German self-test run leaves behind, read by outside tools: the desktop entry and
// association of the default-program case (inside the run's own folders only), the settings
// file, the converted copies, the action files and the signed files.
#include "app/selftest/tests/SelfTestFormData.h"
#include "platform/testing/FvTestUtil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QHash>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

// The user's own desktop files the default-program case must never touch.
// The desktop files of the user the run starts as: the run gets folders of its own for them,
// so only the run itself can change them.
QString UserConfigHome() { return QStringLiteral(FV_BINARY_DIR "/app/selftest/run-outputs/user/config"); }
QString UserDataHome() { return QStringLiteral(FV_BINARY_DIR "/app/selftest/run-outputs/user/data"); }

QStringList UserDesktopFiles()
{
  return {UserConfigHome() + QStringLiteral("/mimeapps.list"), UserDataHome() + QStringLiteral("/applications/mimeapps.list"),
          UserDataHome() + QStringLiteral("/applications/folvane.desktop"),
          UserDataHome() + QStringLiteral("/icons/hicolor/scalable/apps/folvane.svg")};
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

// One run serves every test of the suite, also when each test runs in a process of its own:
// the first process makes the run (under a lock) and stamps it with the program it ran; later
// processes of the same build reuse it.
class SelfTestRunOutputs : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    Base = new QString(QStringLiteral(FV_BINARY_DIR "/app/selftest/run-outputs"));
    UserBefore = new QByteArray;
    QDir().mkpath(*Base);
    QLockFile lock(*Base + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    ASSERT_TRUE(lock.lock());
    const QFileInfo program(kProgram);
    const QByteArray build = QByteArray::number(program.lastModified().toMSecsSinceEpoch()) + ' ' +
                             QByteArray::number(program.size());
    const QString stampFile = *Base + QStringLiteral("/stamp");
    const QList<QByteArray> stamp = FvTestReadFile(stampFile).split('\n');
    if (stamp.size() == 3 && stamp[0] == build) {
      *UserBefore = stamp[1];
      ExitCode = stamp[2].toInt();
      return;
    }
    QFile::remove(stampFile);
    QDir(*Base + QStringLiteral("/cfg")).removeRecursively();
    QDir(*Base + QStringLiteral("/user")).removeRecursively();
    QDir().mkpath(UserConfigHome());
    QDir().mkpath(UserDataHome());
    *UserBefore = Fingerprint(UserDesktopFiles());
    // The test data: the form, and a recipient certificate whose key only this test holds.
    const QString data = *Base + QStringLiteral("/data");
    QDir(data).removeRecursively();
    QDir().mkpath(data);
    FvTestWriteFile(data + QStringLiteral("/form.pdf"), SelfTestFormPdf());
    const TFvToolResult req = FvTestRunTool(
        QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Empfaenger der Testdaten",
         "-keyout", *Base + QStringLiteral("/empfaenger.key"), "-out",
         data + QStringLiteral("/empfaenger.cer")});
    EXPECT_EQ(req.ExitCode, 0) << req.Stderr.constData();
    // SANE's test backend stands for a scanner: the machine's own backends (network, USB) are
    // never asked, so what they do on a build host cannot end the run.
    const QString sane = *Base + QStringLiteral("/sane");
    QDir().mkpath(sane);
    FvTestWriteFile(sane + QStringLiteral("/dll.conf"), "test\n");
    const TFvToolResult r = FvTestRunTool(
        QStringLiteral("env"),
        {QStringLiteral("-u"), QStringLiteral("DISPLAY"), QStringLiteral("-u"), QStringLiteral("WAYLAND_DISPLAY"),
         QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("SANE_CONFIG_DIR=") + sane,
         QStringLiteral("XDG_CONFIG_HOME=") + UserConfigHome(),
         QStringLiteral("XDG_DATA_HOME=") + UserDataHome(), kProgram, QStringLiteral("--selftest=") + Dir(),
         QStringLiteral("--config=") + *Base + QStringLiteral("/cfg"),
         QStringLiteral("--junit=") + *Base + QStringLiteral("/run.xml"), QStringLiteral("--data=") + data},
        {}, 900000);
    ExitCode = r.ExitCode;
    FvTestWriteFile(*Base + QStringLiteral("/run.stderr"), r.Stderr);
    FvTestWriteFile(stampFile, build + '\n' + *UserBefore + '\n' + QByteArray::number(ExitCode));
  }
  static void TearDownTestSuite()
  {
    delete Base;
    delete UserBefore;
  }
  static QString Dir() { return *Base + QStringLiteral("/out"); }
  // Why the run did not end with a verdict (crash, hang guard, setup refusal): its last words.
  static std::string RunEnding()
  {
    const QByteArray err = FvTestReadFile(*Base + QStringLiteral("/run.stderr"));
    const QByteArray progress = FvTestReadFile(Dir() + QStringLiteral("/progress.txt"));
    return "the run ended with " + std::to_string(ExitCode) + "\n--- progress (end):\n" + progress.right(600).toStdString() +
           "\n--- stderr (end):\n" + err.right(1500).toStdString();
  }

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
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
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
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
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
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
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
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
  const QString file = Dir() + QStringLiteral("/Endtest-Aktion.json");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral(".name"), file});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  EXPECT_EQ(r.Stdout.trimmed(), "Endtest-Aktion");
  EXPECT_FALSE(FvTestReadFile(file).contains("tafelberg-am-see"));
}

namespace {

// The first DER element of AData, whole: a signature's contents are padded with zero bytes, and
// the element itself may end in one (its signature value's last byte), so the padding is cut by
// the element's own length. Empty when the length does not fit.
QByteArray DerWhole(const QByteArray& AData)
{
  if (AData.size() < 2) return {};
  const auto byte = [&AData](qsizetype AAt) { return qsizetype(uint8_t(AData[AAt])); };
  qsizetype length = byte(1), header = 2;
  if (length & 0x80) {
    const qsizetype digits = length & 0x7F;
    if (digits == 0 || digits > 4 || AData.size() < 2 + digits) return {};
    length = 0;
    for (qsizetype i = 0; i < digits; ++i) length = (length << 8) | byte(2 + i);
    header += digits;
  }
  if (header + length > AData.size()) return {};
  return AData.left(header + length);
}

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
  AContents = DerWhole(QByteArray::fromHex(AFile.mid(lt + 1, gt - lt - 1)));
  return !AContents.isEmpty();
}

// The failure texts the run's junit file gives for one case, so a failing check here says why.
QByteArray CaseFailures(const QString& AJunit, const QByteArray& ACaseName)
{
  const QByteArray xml = FvTestReadFile(AJunit);
  const qsizetype at = xml.indexOf("name=\"" + ACaseName);
  if (at < 0) return "case not in the run";
  const qsizetype end = xml.indexOf("</testcase>", at);
  return xml.mid(at, end < 0 ? -1 : end - at);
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
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
  SCOPED_TRACE(CaseFailures(*Base + QStringLiteral("/run.xml"), "Signaturen:").constData());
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
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
  EXPECT_FALSE(QFile::exists(Dir() + QStringLiteral("/endtest-id.pfx")));
  EXPECT_FALSE(QFile::exists(Dir() + QStringLiteral("/softhsm/id.p8")));
  const TFvToolResult grep = FvTestRunTool(QStringLiteral("grep"), {QStringLiteral("-rlaE"), QStringLiteral("271828|314159|Kastanie"), Dir()});
  EXPECT_EQ(grep.ExitCode, 1) << grep.Stdout.constData();
}

// --- The files of the long case on the document operations ---

TEST_F(SelfTestRunOutputs, PdfACopiesClaimTheirFlavourWithFontsEmbeddedOracle)
{
  FV_REQUIRE_TOOL("exiftool");
  FV_REQUIRE_TOOL("pdffonts");
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
  for (const auto& [name, part, conformance] : {std::tuple{"pdfa-2u.pdf", "2", "U"}, std::tuple{"pdfa-3b.pdf", "3", "B"}}) {
    const QString file = Dir() + u'/' + QString::fromLatin1(name);
    const TFvToolResult x = FvTestRunTool(
        QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-XMP-pdfaid:Part"),
                                     QStringLiteral("-XMP-pdfaid:Conformance"), file});
    EXPECT_EQ(x.Stdout, QByteArray(part) + '\n' + conformance + '\n') << name;
    const TFvToolResult f = FvTestRunTool(QStringLiteral("pdffonts"), {file});
    const QList<QByteArray> rows = f.Stdout.split('\n').mid(2);
    int fonts = 0;
    for (const QByteArray& row : rows) {
      if (row.trimmed().isEmpty()) continue;
      ++fonts;
      // The last five columns: emb sub uni, object number and generation.
      const QList<QByteArray> cells = row.simplified().split(' ');
      ASSERT_GE(cells.size(), 6) << row.constData();
      EXPECT_EQ(cells[cells.size() - 5], "yes") << name << ": " << row.constData();
    }
    EXPECT_GT(fonts, 0) << name;
  }
}

TEST_F(SelfTestRunOutputs, RedactionFormAndSignatureOracle)
{
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdftk");
  FV_REQUIRE_TOOL("pdfsig");
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
  auto page = [this](const char* AFile, int APage) {
    return FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(APage), QStringLiteral("-l"),
                                                       QString::number(APage), Dir() + u'/' + QString::fromLatin1(AFile),
                                                       QStringLiteral("-")})
        .Stdout;
  };
  // The redacted line of page 1 is gone; the same line on the other pages stays.
  EXPECT_FALSE(page("geschwaerzt.pdf", 1).contains("Zweite Zeile"));
  EXPECT_TRUE(page("geschwaerzt.pdf", 1).contains("Folvane Selbsttest Seite 1"));
  EXPECT_TRUE(page("geschwaerzt.pdf", 2).contains("Zweite Zeile"));
  // Nor is it in page 1's content streams: the line encoded through the font's ToUnicode map
  // occurs on page 2 only.
  const QString qdf = *Base + QStringLiteral("/geschwaerzt-qdf.pdf");
  const TFvToolResult q = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                                                                Dir() + QStringLiteral("/geschwaerzt.pdf"), qdf});
  ASSERT_EQ(q.ExitCode, 0) << q.Stderr.constData();
  const QByteArray text = FvTestReadFile(qdf);
  QHash<char16_t, QByteArray> code;
  static const QRegularExpression pair(QStringLiteral("<([0-9A-Fa-f]{4})> <([0-9A-Fa-f]{4})>"));
  for (qsizetype at = text.indexOf("beginbfchar"); at >= 0; at = text.indexOf("beginbfchar", at + 1)) {
    const QString block = QString::fromLatin1(text.mid(at, text.indexOf("endbfchar", at) - at));
    for (auto m = pair.globalMatch(block); m.hasNext();) {
      const auto one = m.next();
      code.insert(char16_t(one.captured(2).toUShort(nullptr, 16)), one.captured(1).toLower().toLatin1());
    }
  }
  QByteArray zweite;
  for (QChar c : QStringLiteral("Zweite Zeile")) {
    ASSERT_TRUE(code.contains(c.unicode())) << "no code for " << c.toLatin1();
    zweite += code.value(c.unicode());
  }
  auto contents = [&text](int APage) {
    QByteArray all;
    const QByteArray mark = "%% Contents for page " + QByteArray::number(APage) + '\n';
    for (qsizetype at = text.indexOf(mark); at >= 0; at = text.indexOf(mark, at + 1))
      all += text.mid(at, text.indexOf("endstream", at) - at).toLower();
    return all;
  };
  ASSERT_FALSE(contents(1).isEmpty());
  EXPECT_TRUE(contents(2).contains(zweite)) << "the encoding found is not the page's";
  EXPECT_FALSE(contents(1).contains(zweite)) << "redacted text left in the content stream";
  const TFvToolResult fields =
      FvTestRunTool(QStringLiteral("pdftk"), {Dir() + QStringLiteral("/formular.pdf"), QStringLiteral("dump_data_fields_utf8")});
  EXPECT_TRUE(fields.Stdout.contains("FieldName: Selbsttest\n")) << fields.Stdout.constData();
  EXPECT_TRUE(fields.Stdout.contains("FieldValue: 1234")) << fields.Stdout.constData();
  const TFvToolResult sig = FvTestRunTool(QStringLiteral("pdfsig"), {Dir() + QStringLiteral("/signiert.pdf")});
  EXPECT_TRUE(sig.Stdout.contains("Signature is Valid.")) << sig.Stdout.constData();
}

TEST_F(SelfTestRunOutputs, OfficeExportsOpenInLibreOfficeOracle)
{
  FV_REQUIRE_TOOL("soffice");
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
  const QString out = *Base + QStringLiteral("/lo");
  QDir(out).removeRecursively();
  // LibreOffice names every result export.pdf: one folder per export.
  for (const char* ext : {"docx", "xlsx", "pptx"}) {
    const QString dir = out + u'/' + QString::fromLatin1(ext);
    const TFvToolResult one = FvTestRunTool(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + *Base + QStringLiteral("/lo-profile"), QStringLiteral("--headless"),
         QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), dir,
         Dir() + QStringLiteral("/export.") + QString::fromLatin1(ext)},
        {}, 600000);
    EXPECT_EQ(one.ExitCode, 0) << ext << one.Stderr.constData();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/export.pdf"))) << ext << one.Stdout.constData();
  }
}

// The booklet sheets printed to a file look like pdfjam's booklet of the same pages. The
// program's sheets keep the printer's margins, so pdfjam places the pages at 95 %; pdfjam turns
// the front of the first sheet upside down, so either turn counts.
TEST_F(SelfTestRunOutputs, BookletSheetsMatchPdfjamOracle)
{
  FV_REQUIRE_TOOL("pdfjam");
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("convert");
  FV_REQUIRE_TOOL("compare");
  FV_REQUIRE_TOOL("qpdf");
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
  const QString b = *Base + QStringLiteral("/booklet");
  QDir(b).removeRecursively();
  QDir().mkpath(b);
  // pdfjam leaves widget annotations out: flatten them first, as the printed sheets show them.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--flatten-annotations=all"),
                                                   Dir() + QStringLiteral("/broschuere-quelle.pdf"), b + QStringLiteral("/flat.pdf")})
                .ExitCode,
            0);
  const TFvToolResult jam = FvTestRunTool(
      QStringLiteral("pdfjam"), {QStringLiteral("--booklet"), QStringLiteral("true"), QStringLiteral("--landscape"),
                                 QStringLiteral("--a4paper"), QStringLiteral("--scale"), QStringLiteral("0.95"),
                                 b + QStringLiteral("/flat.pdf"), QStringLiteral("-o"), b + QStringLiteral("/ref.pdf")},
      {}, 300000);
  ASSERT_EQ(jam.ExitCode, 0) << jam.Stderr.constData();
  for (const auto& [file, prefix] : {std::pair{Dir() + QStringLiteral("/broschuere.pdf"), QStringLiteral("o")},
                                     std::pair{b + QStringLiteral("/ref.pdf"), QStringLiteral("r")}})
    ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"),
                            {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-gray"), file, b + u'/' + prefix})
                  .ExitCode,
              0);
  ASSERT_TRUE(QFile::exists(b + QStringLiteral("/o-1.pgm")) && QFile::exists(b + QStringLiteral("/r-1.pgm")));
  EXPECT_EQ(QFile::exists(b + QStringLiteral("/o-3.pgm")), QFile::exists(b + QStringLiteral("/r-3.pgm")));
  for (int i = 1; QFile::exists(b + QStringLiteral("/o-%1.pgm").arg(i)); ++i) {
    const QString o = b + QStringLiteral("/o-%1").arg(i), r = b + QStringLiteral("/r-%1").arg(i);
    FvTestRunTool(QStringLiteral("convert"), {o + QStringLiteral(".pgm"), QStringLiteral("-blur"), QStringLiteral("0x2"), o + QStringLiteral(".png")});
    FvTestRunTool(QStringLiteral("convert"), {r + QStringLiteral(".pgm"), QStringLiteral("-blur"), QStringLiteral("0x2"), r + QStringLiteral(".png")});
    FvTestRunTool(QStringLiteral("convert"), {r + QStringLiteral(".png"), QStringLiteral("-rotate"), QStringLiteral("180"), r + QStringLiteral("t.png")});
    double best = 0;
    for (const QString& ref : {r + QStringLiteral(".png"), r + QStringLiteral("t.png")}) {
      const TFvToolResult psnr = FvTestRunTool(
          QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("PSNR"), o + QStringLiteral(".png"), ref,
                                      QStringLiteral("null:")});
      best = std::max(best, QString::fromUtf8(psnr.Stderr).section(u' ', 0, 0).toDouble());
    }
    EXPECT_GE(best, 25.0) << "sheet " << i;
  }
}

TEST_F(SelfTestRunOutputs, LinearisedAndPdfXCopiesOracle)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdfinfo");
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
  const TFvToolResult lin =
      FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check-linearization"), Dir() + QStringLiteral("/linear.pdf")});
  EXPECT_EQ(lin.ExitCode, 0) << lin.Stdout.constData() << lin.Stderr.constData();
  EXPECT_TRUE(lin.Stdout.contains("no linearization errors")) << lin.Stdout.constData();
  const QString x = Dir() + QStringLiteral("/druck-x4.pdf");
  const TFvToolResult boxes = FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), x});
  EXPECT_TRUE(boxes.Stdout.contains("TrimBox:") && boxes.Stdout.contains("BleedBox:")) << boxes.Stdout.constData();
  // The bleed of 3 mm lies outside the trim box on every side.
  const QByteArray text = boxes.Stdout;
  const QList<QByteArray> trim = text.mid(text.indexOf("TrimBox:") + 8, 60).split('\n').first().simplified().split(' ');
  const QList<QByteArray> bleed = text.mid(text.indexOf("BleedBox:") + 9, 60).split('\n').first().simplified().split(' ');
  ASSERT_EQ(trim.size(), 4);
  ASSERT_EQ(bleed.size(), 4);
  EXPECT_NEAR(trim[0].toDouble() - bleed[0].toDouble(), 8.5, 0.1);
  const TFvToolResult json = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), x});
  EXPECT_TRUE(json.Stdout.contains("\"/OutputIntents\"")) << "no output intent";
  EXPECT_TRUE(json.Stdout.contains("/GTS_PDFX")) << "no PDF/X output intent";
}

// The recipient envelope of the certificate-encrypted copy names the digital ID's certificate
// (issuer and serial number), read by openssl cms.
TEST_F(SelfTestRunOutputs, RecipientEnvelopeNamesTheCertificateOracle)
{
  FV_REQUIRE_TOOL("openssl");
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
  const QByteArray pdf = FvTestReadFile(Dir() + QStringLiteral("/empfaenger.pdf"));
  const qsizetype at = pdf.indexOf("/Recipients");
  ASSERT_GE(at, 0);
  const qsizetype lt = pdf.indexOf('<', at), gt = pdf.indexOf('>', lt);
  ASSERT_TRUE(FvTestWriteFile(*Base + QStringLiteral("/recipient.der"), QByteArray::fromHex(pdf.mid(lt + 1, gt - lt - 1))));
  const TFvToolResult cms = FvTestRunTool(
      QStringLiteral("openssl"), {QStringLiteral("cms"), QStringLiteral("-cmsout"), QStringLiteral("-print"),
                                  QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                                  *Base + QStringLiteral("/recipient.der")});
  ASSERT_EQ(cms.ExitCode, 0) << cms.Stderr.constData();
  const TFvToolResult serial = FvTestRunTool(
      QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                  QStringLiteral("-in"), Dir() + QStringLiteral("/empfaenger.cer"),
                                  QStringLiteral("-noout"), QStringLiteral("-serial")});
  // openssl x509 gives the serial in hexadecimal, openssl cms in decimal.
  QByteArray digits = serial.Stdout.trimmed().mid(serial.Stdout.indexOf('=') + 1);
  QByteArray decimal;
  while (!digits.isEmpty()) {
    QByteArray quotient;
    int rest = 0;
    for (char c : digits) {
      const int v = rest * 16 + QByteArray(1, c).toInt(nullptr, 16);
      if (!quotient.isEmpty() || v / 10) quotient += "0123456789ABCDEF"[v / 10];
      rest = v % 10;
    }
    decimal.prepend(char('0' + rest));
    digits = quotient;
  }
  EXPECT_TRUE(cms.Stdout.contains("Selbsttest Unterzeichner")) << cms.Stdout.constData();
  EXPECT_TRUE(cms.Stdout.contains("serialNumber: " + decimal + '\n')) << decimal.constData();
}

// The copy encrypted for the test data's recipient certificate opens with that recipient's key
// in openssl cms: the envelope holds the 20-byte seed and the 4 bytes of permissions.
TEST_F(SelfTestRunOutputs, RecipientCopyOpensWithOpensslCmsDecryptOracle)
{
  FV_REQUIRE_TOOL("openssl");
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
  const QByteArray pdf = FvTestReadFile(Dir() + QStringLiteral("/empfaenger-testdaten.pdf"));
  const qsizetype at = pdf.indexOf("/Recipients");
  ASSERT_GE(at, 0);
  const qsizetype lt = pdf.indexOf('<', at), gt = pdf.indexOf('>', lt);
  const QString envelope = *Base + QStringLiteral("/empfaenger-testdaten.der");
  const QString plain = *Base + QStringLiteral("/empfaenger-testdaten.bin");
  ASSERT_TRUE(FvTestWriteFile(envelope, QByteArray::fromHex(pdf.mid(lt + 1, gt - lt - 1))));
  QFile::remove(plain);
  const TFvToolResult cms = FvTestRunTool(
      QStringLiteral("openssl"),
      {QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-binary"), QStringLiteral("-inform"),
       QStringLiteral("DER"), QStringLiteral("-in"), envelope, QStringLiteral("-inkey"), *Base + QStringLiteral("/empfaenger.key"),
       QStringLiteral("-recip"), *Base + QStringLiteral("/data/empfaenger.cer"), QStringLiteral("-out"), plain});
  ASSERT_EQ(cms.ExitCode, 0) << cms.Stderr.constData();
  EXPECT_EQ(FvTestReadFile(plain).size(), 24);
}

TEST_F(SelfTestRunOutputs, InvoicesPassTheCenRulesAndShowAsAttachmentsOracle)
{
  FV_REQUIRE_TOOL("pdfdetach");
  ASSERT_TRUE(ExitCode == 0 || ExitCode == 1) << RunEnding();
  for (const char* pdf : {"rechnung-3.pdf", "zugferd-direkt.pdf"}) {
    const TFvToolResult list = FvTestRunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), Dir() + u'/' + QString::fromLatin1(pdf)});
    EXPECT_TRUE(list.Stdout.contains("1 embedded files") && list.Stdout.contains(".xml")) << pdf << list.Stdout.constData();
  }
  const QString saxon = QStringLiteral("/usr/share/java/Saxon-HE.jar");
  if (!QFile::exists(saxon) || !FvTestHaveTool(QStringLiteral("java"))) FV_TEST_MISSING("Saxon missing");
  const QString cen = FvTestCorpusDir() + QStringLiteral("/en16931-cen");
  for (const auto& [xml, rules] :
       {std::pair{"rechnung-0.xml", "/cii/xslt/EN16931-CII-validation.xslt"},
        std::pair{"rechnung-1.xml", "/ubl/xslt/EN16931-UBL-validation.xslt"},
        std::pair{"rechnung-2.xml", "/ubl/xslt/EN16931-UBL-validation.xslt"}}) {
    const QString xslt = cen + QString::fromLatin1(rules);
    if (!QFile::exists(xslt)) FV_TEST_MISSING("CEN rules missing");
    const TFvToolResult svrl = FvTestRunTool(
        QStringLiteral("java"), {QStringLiteral("-cp"), saxon, QStringLiteral("net.sf.saxon.Transform"),
                                 QStringLiteral("-s:") + Dir() + u'/' + QString::fromLatin1(xml), QStringLiteral("-xsl:") + xslt},
        {}, 600000);
    ASSERT_EQ(svrl.ExitCode, 0) << xml << svrl.Stderr.constData();
    EXPECT_FALSE(svrl.Stdout.contains("flag=\"fatal\"")) << xml << svrl.Stdout.constData();
  }
}
