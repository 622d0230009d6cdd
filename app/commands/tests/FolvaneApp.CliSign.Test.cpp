// "--signieren", "--signaturen" and "--eu-vertrauensliste" run through the built program with
// digital IDs made by openssl. pdfsig (trusting the test CA through an NSS database), qpdf and
// openssl judge the signed files; time stamps come from `openssl ts -reply` and revocation
// data from a CRL, both behind a loopback server.
#include "pdf/crypto/tests/SigServer.h"
#include "pdf/crypto/tests/TestPki.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace {

// Signs PDFs with the built program and has independent tools confirm the result. One lazily built
// world holds the keys, the loopback server, the NSS database and the settings folder; SIGN_WORLD
// checks the tools before touching it, and the helpers below read from it. A typical test picks a
// fresh output path, runs the program with the world's settings, then compares its report with
// pdfsig, openssl or qpdf. The trust-list test uses a server and settings folder of its own, since
// it swaps the served files midway.
const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

// keyCertSign lets this root issue the certificates below and cRLSign lets it sign the CRL;
// without them a validator may reject either.
const char* const kCaExt = "basicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
                           "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid:always\n";

// The server has to be reachable before any certificate is issued, because its address is written
// into the certificates. Serial is atomic because time-stamp requests are answered on the server's
// thread.
struct TSignWorld {
  TSigServer Server;
  TTestPki Pki;
  QString NssDir;
  QString Config;  // the program's settings folder: the test CA is trusted there
  QString Input;   // an unsigned two-page PDF
  std::atomic<int> Serial{1};

  TSignWorld()
  {
    // The root comes first: the other certificates are issued under the name "ca".
    Pki.Root("ca", "/CN=Folvane CLI CA/O=Folvane Test", kCaExt);
    // The CRL and issuer addresses point at the loopback server, so a validator that follows them
    // finds the handler set further down.
    const QString ee = "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature, nonRepudiation\n"
                       "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\ncrlDistributionPoints = URI:" +
                       Server.Url("/crl") + "\nauthorityInfoAccess = caIssuers;URI:" + Server.Url("/ca.cer") + "\n";
    Pki.Issue("rsa", "/CN=Rita Rsa/O=Folvane Test", "ca", ee);
    Pki.Issue("ec", "/CN=Emil Ec/O=Folvane Test", "ca", ee, "ec");
    // A time-stamping certificate must carry timeStamping as its sole extended key usage, marked
    // critical; openssl ts does not accept a signer without it.
    Pki.Issue("tsa", "/CN=Test TSA/O=Folvane Test", "ca",
              "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature\n"
              "extendedKeyUsage = critical, timeStamping\ncrlDistributionPoints = URI:" + Server.Url("/crl") + "\n");
    // %1 stands in several lines and arg() replaces every occurrence with the same folder, so all
    // paths in the configuration are absolute.
    FvTestWriteFile(Pki.Dir + "/tsa-reply.cnf",
                    QStringLiteral("[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = %1/tsaserial\ncrypto_device = builtin\n"
                                   "signer_cert = %1/tsa.pem\ncerts = %1/ca.pem\nsigner_key = %1/tsa.key\n"
                                   "signer_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                                   "digests = sha256, sha384, sha512\naccuracy = secs:1\nordering = yes\n"
                                   "tsa_name = no\ness_cert_id_chain = no\ness_cert_id_alg = sha256\n")
                        .arg(Pki.Dir)
                        .toUtf8());
    FvTestWriteFile(Pki.Dir + "/tsaserial", "01\n");
    // Each .p12 file holds the private key, its certificate and the CA certificate, under the
    // password "geheim" that the signing tests pass on.
    for (const char* id : {"rsa", "ec"})
      TTestPki::Openssl({"pkcs12", "-export", "-inkey", Pki.KeyPath(id), "-in", Pki.CertPath(id), "-certfile",
                         Pki.CertPath("ca"), "-passout", "pass:geheim", "-out", P12(id)});
    const QByteArray crl = Pki.Crl("ca", true);
    const QByteArray caDer = Pki.Der("ca");
    // The CRL and CA bytes are captured by value because the handler outlives this constructor.
    // Capturing this is sound since World() never deletes the object.
    Server.SetHandler([this, crl, caDer](const QByteArray& AMethod, const QByteArray& APath, const QByteArray& ABody) {
      if (APath == "/crl") return TSigResponse{200, crl, {}, {}};
      if (APath == "/ca.cer") return TSigResponse{200, caDer, {}, {}};
      if (AMethod == "POST" && APath == "/tsa") return TSigResponse{200, TsaReply(ABody), {}, "application/timestamp-reply"};
      return TSigResponse{404, {}, {}, {}};
    });
    NssDir = Pki.Dir + "/nss";
    QDir().mkpath(NssDir);
    FvTestRunTool("certutil", {"-N", "-d", "sql:" + NssDir, "--empty-password"});
    // The flags are for TLS, e-mail and code signing in that order; C marks a trusted CA. This
    // entry is what lets pdfsig report the certificate as trusted.
    FvTestRunTool("certutil", {"-A", "-d", "sql:" + NssDir, "-n", "testca", "-t", "CT,C,C", "-i", Pki.CertPath("ca")});
    Config = Pki.Dir + "/config";
    QDir().mkpath(Config + "/trusted");
    FvTestWriteFile(Config + "/trusted/ca.cer", caDer);
    Input = Pki.Dir + "/eingabe.pdf";
    // Starts from an empty document and takes just pages 1 and 2 of the corpus file, which gives a
    // small input without signatures.
    const TFvToolResult pdf = FvTestRunTool("qpdf", {"--empty", "--pages", FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf",
                                                     "1-2", "--", Input});
    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion returns from its function
    // and cannot be used in a constructor.
    EXPECT_EQ(pdf.ExitCode, 0) << pdf.Stderr.constData();
  }

  QString P12(const QString& AName) const { return Pki.Dir + "/" + AName + ".p12"; }
  QString Tsa() const { return Server.Url("/tsa"); }

  // openssl on the server's thread, one file pair per request.
  QByteArray TsaReply(const QByteArray& AQuery)
  {
    // The counter gives each request its own names, ts1.tsq and ts1.tsr, then ts2, so overlapping
    // requests do not overwrite one another.
    const QString base = Pki.Dir + QStringLiteral("/ts%1").arg(Serial++);
    FvTestWriteFile(base + ".tsq", AQuery);
    const QString cmd = "openssl ts -reply -config " + Pki.Dir + "/tsa-reply.cnf -queryfile " + base + ".tsq -out " + base + ".tsr";
    if (std::system((cmd + " >/dev/null 2>&1").toLocal8Bit().constData()) != 0) return {};
    return FvTestReadFile(base + ".tsr");
  }
};

// Built on first use and shared by the tests in this process, so the slow key generation runs
// once. The pointer is never deleted, which keeps the server and its handler out of static
// destruction at exit.
TSignWorld& World()
{
  static TSignWorld* w = new TSignWorld();
  return *w;
}

// Has to be the first use of the world in a test, since building it already needs openssl, qpdf
// and certutil. It is a macro so that w lands in the test's own scope; the cast to void silences
// the warning in tests that do not use w.
#define SIGN_WORLD()            \
  FV_REQUIRE_TOOL("openssl");   \
  FV_REQUIRE_TOOL("qpdf");      \
  FV_REQUIRE_TOOL("pdfsig");    \
  FV_REQUIRE_TOOL("certutil");  \
  TSignWorld& w = World();      \
  (void)w

// Appends the shared settings folder to each call, so the test CA is trusted. Tests that need
// other settings call FvTestRunTool directly.
TFvToolResult RunFolvane(const QStringList& AArgs, const QByteArray& AStdin = {})
{
  return FvTestRunTool(kProgram, AArgs + QStringList{"--config=" + World().Config}, AStdin);
}

// Deletes what an earlier run left at this path, so a later existence check speaks about the
// current call alone.
QString Out(const QString& AName)
{
  const QString path = World().Pki.Dir + "/" + AName;
  QFile::remove(path);
  return path;
}

// The extra options go before the file name, which pdfsig expects last.
TFvToolResult Pdfsig(const QString& AFile, const QStringList& AExtra = {})
{
  return FvTestRunTool("pdfsig", QStringList{"-nssdir", "sql:" + World().NssDir} + AExtra + QStringList{AFile});
}

// The CMS of the first signature, as pdfsig dumps it.
QByteArray FirstSignatureCms(const QString& AFile)
{
  const QString dir = QFileInfo(AFile).absolutePath();
  const QString copy = dir + "/dump-" + QFileInfo(AFile).fileName();
  // QFile::copy does not overwrite, so an old copy has to go first.
  QFile::remove(copy);
  QFile::copy(AFile, copy);
  // pdfsig -dump writes into the current folder and names the file after the PDF, hence the cd:
  // dump-x.pdf yields dump-x.pdf.sig0, with the signatures counted from 0.
  const TFvToolResult r = FvTestRunTool("bash", {"-c", "cd '" + dir + "' && pdfsig -dump '" + copy + "'"});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  return FvTestReadFile(copy + ".sig0");
}

// TimeStamp and Dss are compared in both directions: false means that the part must be absent, not
// that it goes unchecked.
struct TSignCase {
  const char* Name;
  const char* Id;
  const char* Level;  // argument 5 as typed
  const char* Format; // in our report
  bool TimeStamp;
  bool Dss;
};

// RSA and EC keys each go through the three levels. The empty level must give B-B, and "BT" and
// "Blt" show that case does not matter.
const TSignCase kSignCases[] = {
    {"RsaBB", "rsa", "bb", "PAdES B-B", false, false},
    {"EcBB", "ec", "", "PAdES B-B", false, false},
    {"RsaBT", "rsa", "bt", "PAdES B-T", true, false},
    {"EcBTInCapitals", "ec", "BT", "PAdES B-T", true, false},
    {"RsaBLT", "rsa", "blt", "PAdES B-LT", true, true},
    {"EcBLT", "ec", "Blt", "PAdES B-LT", true, true},
};

class CliSign : public testing::TestWithParam<TSignCase> {};

// Signed at each level, the file satisfies pdfsig, carries the time stamp and the DSS where the
// level asks for them, and "--signaturen" agrees with pdfsig on it and on a changed copy.
TEST_P(CliSign, PdfsigAcceptsAndSignaturesAgree)
{
  SIGN_WORLD();
  const TSignCase& c = GetParam();
  const QString out = Out(QStringLiteral("signiert-%1.pdf").arg(c.Name));
  QStringList args{"--signieren", w.Input, out, w.P12(c.Id), "geheim", c.Level};
  // The authority is argument 6 and is left out for B-B, which needs no time stamp.
  if (c.TimeStamp) args << w.Tsa();
  const TFvToolResult r = RunFolvane(args);
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout.constData() << r.Stderr.constData();
  const QString text = QString::fromUtf8(r.Stdout);
  EXPECT_TRUE(text.startsWith("geschrieben: " + out + "\n")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString("Format: ") + c.Format)) << text.toStdString();

  const TFvToolResult sig = Pdfsig(out);
  const QString sigText = QString::fromUtf8(sig.Stdout);
  EXPECT_EQ(sig.ExitCode, 0) << sigText.toStdString();
  EXPECT_TRUE(sigText.contains("Signature Validation: Signature is Valid.")) << sigText.toStdString();
  EXPECT_TRUE(sigText.contains("Certificate Validation: Certificate is Trusted.")) << sigText.toStdString();

  // The time-stamp token is an unsigned attribute of the CMS.
  const QString cmsFile = out + ".cms";
  // The CMS goes to a file of its own so that openssl can print its attributes by name; the
  // token's name appears there only if a time stamp was embedded.
  FvTestWriteFile(cmsFile, FirstSignatureCms(out));
  const TFvToolResult cms = FvTestRunTool("openssl", {"cms", "-cmsout", "-print", "-inform", "DER", "-in", cmsFile});
  ASSERT_EQ(cms.ExitCode, 0) << cms.Stderr.constData();
  EXPECT_EQ(cms.Stdout.contains("id-smime-aa-timeStampToken"), c.TimeStamp);

  // Searching with the quotes included matches the complete dictionary key and not a longer name
  // that contains it.
  const TFvToolResult json = FvTestRunTool("qpdf", {"--json", "--json-key=qpdf", out});
  EXPECT_EQ(json.Stdout.contains("\"/DSS\""), c.Dss);

  // Trusted through the settings folder, with the CRL fetched online: valid.
  const TFvToolResult check = RunFolvane({"--signaturen", out});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.constData();
  EXPECT_TRUE(check.Stdout.startsWith("Signatur „Signatur1“: GÜLTIG")) << check.Stdout.constData();

  // One byte inside the signed range changed: both find the digest broken.
  QByteArray bytes = FvTestReadFile(out);
  const qsizetype at = bytes.indexOf("/MediaBox");
  // indexOf gives -1 when the name is missing, and the write below would then hit the first byte
  // of the file.
  ASSERT_GT(at, 0);
  // "/MediaBox" becomes "/mediaBox": the length stays the same, so offsets and the signed byte
  // range still fit and it is the digest that no longer matches.
  bytes[at + 1] = 'm';
  const QString changed = Out(QStringLiteral("geaendert-%1.pdf").arg(c.Name));
  FvTestWriteFile(changed, bytes);
  const TFvToolResult broken = RunFolvane({"--signaturen", changed});
  EXPECT_EQ(broken.ExitCode, 1) << broken.Stdout.constData();
  EXPECT_TRUE(broken.Stdout.contains("UNGÜLTIG")) << broken.Stdout.constData();
  EXPECT_FALSE(Pdfsig(changed).Stdout.contains("Signature is Valid."));
}

INSTANTIATE_TEST_SUITE_P(Levels, CliSign, testing::ValuesIn(kSignCases),
                         [](const testing::TestParamInfo<TSignCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(CliSignPassword, ADashReadsThePasswordFromStandardInput)
{
  SIGN_WORLD();
  const QString out = Out("stdin.pdf");
  // The line break after "geheim" must not count as part of the password, or the ID would not
  // open.
  const TFvToolResult r = RunFolvane({"--signieren", w.Input, out, w.P12("rsa"), "-"}, "geheim\n");
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout.constData();
  EXPECT_TRUE(Pdfsig(out).Stdout.contains("Signature is Valid."));
  // The password is not in the argument list, and a wrong one from standard input fails too.
  const QString wrong = Out("stdin-falsch.pdf");
  const TFvToolResult bad = RunFolvane({"--signieren", w.Input, wrong, w.P12("rsa"), "-"}, "falsch\r\n");
  EXPECT_EQ(bad.ExitCode, 1);
  // A failed run must leave no file behind, not even an unsigned copy of the input.
  EXPECT_FALSE(QFileInfo::exists(wrong));
}

// An encrypted input stays encrypted with its password, and the written file is checked after
// opening it with that password. Permissions that forbid filling in and annotating refuse the
// user, not the owner.
struct TEncryptedCase {
  const char* Name;
  QStringList Encrypt;  // qpdf's arguments after the passwords
  const char* Password;
  int Exit;
};

// The first three rows vary the cipher. The last two use the same restrictions and differ just in
// the password: the user's ends in exit 1, the owner's in 0.
const TEncryptedCase kEncrypted[] = {
    {"Aes256", {"256"}, "benutzer", 0},
    {"Aes128", {"128", "--use-aes=y"}, "benutzer", 0},
    {"Rc4", {"128", "--use-aes=n"}, "benutzer", 0},
    {"NoFormsForTheUser", {"256", "--form=n", "--annotate=n", "--modify=none"}, "benutzer", 1},
    {"NoFormsButTheOwner", {"256", "--form=n", "--annotate=n", "--modify=none"}, "besitzer", 0},
};

class CliSignEncrypted : public testing::TestWithParam<TEncryptedCase> {};

TEST_P(CliSignEncrypted, KeepsTheEncryption)
{
  SIGN_WORLD();
  const TEncryptedCase& c = GetParam();
  const QString input = Out(QStringLiteral("verschluesselt-%1.pdf").arg(c.Name));
  // qpdf reads the user password, then the owner password, then the key length. It refuses to
  // write RC4 unless weak crypto is allowed explicitly.
  const TFvToolResult enc =
      FvTestRunTool("qpdf", QStringList{"--allow-weak-crypto", "--encrypt", "benutzer", "besitzer"} + c.Encrypt + QStringList{"--", w.Input, input});
  ASSERT_EQ(enc.ExitCode, 0) << enc.Stderr.constData();
  const QString out = Out(QStringLiteral("verschluesselt-signiert-%1.pdf").arg(c.Name));
  // Two passwords are in play: "geheim" opens the digital ID, while --password opens the encrypted
  // document.
  const TFvToolResult r = RunFolvane({"--signieren", input, out, w.P12("rsa"), "geheim", "bt", w.Tsa(),
                                      QString("--password=") + c.Password});
  ASSERT_EQ(r.ExitCode, c.Exit) << r.Stdout.constData();
  // A refused row has no output to inspect, so it ends after checking the message and the missing
  // file.
  if (c.Exit != 0) {
    EXPECT_TRUE(r.Stdout.startsWith("Fehler: Die Berechtigungen des Dokuments erlauben keine Signatur.")) << r.Stdout.constData();
    EXPECT_FALSE(QFileInfo::exists(out));
    return;
  }
  EXPECT_TRUE(r.Stdout.contains("Signatur mathematisch gültig: ja")) << r.Stdout.constData();
  const TFvToolResult sig = Pdfsig(out, {"-opw", "besitzer"});
  EXPECT_TRUE(sig.Stdout.contains("Signature is Valid.")) << sig.Stdout.constData() << sig.Stderr.constData();
  const TFvToolResult show = FvTestRunTool("qpdf", {"--show-encryption", "--password=besitzer", out});
  EXPECT_EQ(show.ExitCode, 0);
  // Compares what qpdf prints before the "User password" line, which includes the encryption
  // revision and the permission bits, so signing must not have altered either. The same cut
  // position serves both outputs: if the parts before it differ, the comparison fails.
  EXPECT_EQ(show.Stdout.left(show.Stdout.indexOf("User password")),
            FvTestRunTool("qpdf", {"--show-encryption", "--password=besitzer", input}).Stdout.left(show.Stdout.indexOf("User password")));
  // Opening with the user password shows that both passwords survived, as the checks above used
  // the owner's.
  EXPECT_EQ(FvTestRunTool("qpdf", {"--check", "--password=benutzer", out}).ExitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, CliSignEncrypted, testing::ValuesIn(kEncrypted),
                         [](const testing::TestParamInfo<TEncryptedCase>& AInfo) { return std::string(AInfo.param.Name); });

// Calls that cannot sign: an error line or the refusal, and no output file.
struct TRefusalCase {
  const char* Name;
  const char* Id;        // "rsa", or "random" for 10 MB of random bytes
  const char* Password;
  const char* Level;
  int Exit;
  const char* LastLine;  // its beginning
};

// Exit 1 stands for an ID that could not be opened, exit 2 for a call that lacks the time-stamp
// authority its level needs.
const TRefusalCase kRefusals[] = {
    {"WrongPassword", "rsa", "falsch", "bb", 1, "Fehler: Falsches Kennwort"},
    {"RandomBytesAsId", "random", "geheim", "bb", 1, "Fehler: "},
    {"TimeStampLevelWithoutAuthority", "rsa", "geheim", "bt", 2, "Für diese Stufe ist ein Zeitstempeldienst nötig."},
    {"ArchiveLevelWithoutAuthority", "rsa", "geheim", "BLTA", 2, "Für diese Stufe ist ein Zeitstempeldienst nötig."},
};

class CliSignRefusal : public testing::TestWithParam<TRefusalCase> {};

TEST_P(CliSignRefusal, WritesNothing)
{
  SIGN_WORLD();
  const TRefusalCase& c = GetParam();
  // For "random" this path names no file; the branch below replaces it.
  QString id = w.P12(c.Id);
  if (QString(c.Id) == "random") {
    id = w.Pki.Dir + "/zufall.p12";
    // 10 * 1024 * 1024 = 10485760 bytes, filled as 2621440 words of four bytes with no remainder,
    // so no uninitialised byte is left. The fixed seed repeats the same content on each run.
    QByteArray noise(10 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator rng(116);
    rng.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    FvTestWriteFile(id, noise);
  }
  const QString out = Out(QStringLiteral("abgelehnt-%1.pdf").arg(c.Name));
  const TFvToolResult r = RunFolvane({"--signieren", w.Input, out, id, c.Password, c.Level});
  EXPECT_EQ(r.ExitCode, c.Exit) << r.Stdout.constData();
  const QList<QByteArray> lines = r.Stdout.trimmed().split('\n');
  EXPECT_TRUE(lines.last().startsWith(c.LastLine)) << r.Stdout.constData();
  // Just one line may be printed, so no progress text or second error may come before the message.
  EXPECT_EQ(lines.size(), 1) << r.Stdout.constData();
  EXPECT_FALSE(QFileInfo::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Rows, CliSignRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<TRefusalCase>& AInfo) { return std::string(AInfo.param.Name); });

// Without argument 6 the authority comes from the settings.
TEST(CliSignSettings, TheTimeStampAuthorityIsASetting)
{
  SIGN_WORLD();
  // A separate folder keeps this setting away from the other tests, where a level without an
  // authority has to be refused.
  const QString config = w.Pki.Dir + "/config-tsa";
  QDir().mkpath(config);
  FvTestWriteFile(config + "/settings.json", ("{\"sign.tsa\": \"" + w.Tsa() + "\"}").toUtf8());
  const QString out = Out("aus-einstellung.pdf");
  // Called directly because RunFolvane would append the shared settings folder as a second
  // --config.
  const TFvToolResult r = FvTestRunTool(kProgram, {"--signieren", w.Input, out, w.P12("ec"), "geheim", "bt", "--config=" + config});
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout.constData();
  EXPECT_TRUE(r.Stdout.contains("Format: PAdES B-T")) << r.Stdout.constData();
}

TEST(CliSignatures, AFileWithoutSignaturesExitsZero)
{
  SIGN_WORLD();
  const TFvToolResult r = RunFolvane({"--signaturen", w.Input});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData();
  // Some message is required, but its wording is left open.
  EXPECT_FALSE(r.Stdout.isEmpty());
}

// The EU list over fixture lists signed by xmlsec1 and served on the loopback server.
TEST(CliEuTrustList, WritesTheGrantedCertificatesAndKeepsThemOnAFailure)
{
  // Checked ahead of SIGN_WORLD, so the world is not built for nothing when xmlsec1 is missing.
  FV_REQUIRE_TOOL("xmlsec1");
  SIGN_WORLD();
  const QString dir = w.Pki.Dir + "/eutl";
  QDir().mkpath(dir);
  TSigServer server;
  // Reads the folder anew on each request, which is what lets the test swap LOTL.xml later without
  // restarting the server. mid(1) drops the leading slash and the comparison ignores case, so
  // "/lotl.xml" finds LOTL.xml; a path matching no file gets 404.
  server.SetHandler([dir](const QByteArray&, const QByteArray& APath, const QByteArray&) {
    for (const QString& f : QDir(dir).entryList(QDir::Files))
      if (f.compare(QString::fromLatin1(APath.mid(1)), Qt::CaseInsensitive) == 0)
        return TSigResponse{200, FvTestReadFile(dir + "/" + f), {}, {}};
    return TSigResponse{404, {}, {}, {}};
  });
  // The server runs before the fixtures are made because the script needs its address, including
  // the port.
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.Port());
  const TFvToolResult made =
      FvTestRunTool("bash", {QStringLiteral(FV_SOURCE_DIR "/app/certs/tests/make-eutl-fixtures.sh"), dir, base});
  ASSERT_EQ(made.ExitCode, 0) << made.Stderr.constData();
  const QString config = w.Pki.Dir + "/config-eutl";
  QDir().mkpath(config);
  // A JSON string may not contain raw line breaks, so each one in the PEM text becomes a backslash
  // followed by n.
  const QString signing = QString::fromLatin1(FvTestReadFile(dir + "/lotl.pem")).replace("\n", "\\n");
  FvTestWriteFile(config + "/settings.json",
                  ("{\"eutl.lotlUrl\": \"" + base + "/LOTL.xml\", \"eutl.lotlSigningCerts\": \"" + signing + "\"}").toUtf8());
  const QString target = w.Pki.Dir + "/eutl-ziel.pem";
  QFile::remove(target);
  // The expected count is the number of non-empty lines the script wrote, so changed fixtures need
  // no new number here.
  const int expected =
      int(QString::fromLatin1(FvTestReadFile(dir + "/expected.txt")).split(u'\n', Qt::SkipEmptyParts).size());
  const TFvToolResult r = FvTestRunTool(kProgram, {"--eu-vertrauensliste", target, "--config=" + config});
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout.constData();
  EXPECT_EQ(r.Stdout, QByteArray::number(expected) + " Zertifikate\n");
  // Each PEM certificate has one BEGIN line, so the matching lines count the certificates actually
  // written, independently of the number the program printed.
  const TFvToolResult certs = FvTestRunTool("bash", {"-c", "grep -c 'BEGIN CERTIFICATE' '" + target + "'"});
  EXPECT_EQ(certs.Stdout.trimmed(), QByteArray::number(expected));

  // Without a target: the program's own list in its settings folder.
  const TFvToolResult own = FvTestRunTool(kProgram, {"--eu-vertrauensliste", "--config=" + config});
  ASSERT_EQ(own.ExitCode, 0) << own.Stdout.constData();
  // Comparing all bytes shows that the default location receives the same list as an explicit
  // target.
  EXPECT_EQ(FvTestReadFile(config + "/eutl.pem"), FvTestReadFile(target));

  // A LOTL that fails its signature check: an error line, the old file stays.
  const QByteArray before = FvTestReadFile(target);
  // The removal is needed because QFile::copy fails when the destination exists, and the valid
  // list would then still be served.
  QFile::remove(dir + "/LOTL.xml");
  QFile::copy(dir + "/LOTL-tampered.xml", dir + "/LOTL.xml");
  const TFvToolResult bad = FvTestRunTool(kProgram, {"--eu-vertrauensliste", target, "--config=" + config});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_TRUE(bad.Stdout.startsWith("Fehler: ")) << bad.Stdout.constData();
  // A byte-for-byte match shows that the failed download neither emptied nor partly replaced the
  // earlier list.
  EXPECT_EQ(FvTestReadFile(target), before);
}

}  // namespace
