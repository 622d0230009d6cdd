// Personal identities on a SoftHSM2 token filled by pkcs11-tool: listing, captions, signing.
#include "app/document/FolvaneApp.Certs.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/crypto/Folvane.CryptoPubSec.h"
#include "platform/testing/FvTestUtil.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

const QString kSoftHsm = QStringLiteral("/usr/lib/softhsm/libsofthsm2.so");

// A failing tool is recorded with its arguments and error output, but the caller goes on and gets
// whatever was printed.
QString RunTool(const QString& AProgram, const QStringList& AArgs)
{
  const TFvToolResult r = FvTestRunTool(AProgram, AArgs);
  EXPECT_EQ(r.ExitCode, 0) << AProgram.toStdString() << " " << AArgs.join(' ').toStdString() << ": "
                           << r.Stderr.toStdString();
  return QString::fromUtf8(r.Stdout);
}

class TokenIds : public ::testing::Test {
protected:
  // Fills the token with two complete identities and one certificate without a key. TokenSign
  // inherits this function, so GoogleTest calls it for that suite as well; the flag makes the
  // second call return at once.
  static void SetUpTestSuite()
  {
    if (FReady) return; // one token per process: the module reads its configuration once
    // A missing tool only ends the preparation here and leaves FReady false. SetUp repeats the
    // checks and reports what is missing for each test.
    for (const char* tool : {"openssl", "softhsm2-util", "pkcs11-tool"})
      if (!FvTestToolOnPath(QString::fromLatin1(tool))) return;
    if (!QFile::exists(kSoftHsm)) return;
    FDir = FvTestTempDir();
    const QString P = FDir + "/";
    QDir().mkpath(P + "tokens");
    FvTestWriteFile(P + "softhsm2.conf", ("directories.tokendir = " + P + "tokens\nobjectstore.backend = file\n").toUtf8());
    // Set before the first tool runs: the child processes inherit the variable, and the module
    // loaded into this process later reads the same one, so both work on the same token folder.
    setenv("SOFTHSM2_CONF", qPrintable(P + "softhsm2.conf"), 1);
    RunTool("softhsm2-util", {"--init-token", "--free", "--label", "Folvane Test", "--pin", "1234", "--so-pin", "4321"});
    // The root is marked as a CA that may sign certificates, so that the identities below can form
    // a valid chain to it.
    RunTool("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "30",
      "-subj", "/CN=Token Root", "-keyout", P + "root.key", "-out", P + "root.pem", "-addext",
      "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
    FvTestWriteFile(P + "ee.ext", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n");
    // The third entry puts only its certificate on the token. It separates the list of
    // certificates, where it must appear, from the list of identities, where it must not.
    struct {
      const char* Name;
      QStringList KeyArgs;
      const char* Id;
      bool WithKey;
    } ids[] = {{"RSA Signer", {"rsa:2048"}, "01", true}, {"EC Signer", {"ec", "-pkeyopt", "ec_paramgen_curve:P-256"}, "02", true},
      {"No Key", {"rsa:2048"}, "03", false}};
    // Serials run 10, 11, 12, because certificates from one issuer need distinct numbers.
    int serial = 10;
    for (const auto& id : ids) {
      const QString base = P + id.Id;
      // "-newkey" stands last in the fixed part so that the appended KeyArgs become its value, as
      // in "-newkey rsa:2048" or "-newkey ec -pkeyopt ...".
      RunTool("openssl", QStringList{"req", "-new", "-nodes", "-subj", QString("/CN=") + id.Name, "-keyout", base + ".key",
        "-out", base + ".csr", "-newkey"} + id.KeyArgs);
      RunTool("openssl", {"x509", "-req", "-in", base + ".csr", "-CA", P + "root.pem", "-CAkey", P + "root.key", "-set_serial",
        QString::number(serial++), "-days", "400", "-extfile", P + "ee.ext", "-outform", "DER", "-out", base + ".cer"});
      RunTool("openssl", {"pkcs8", "-topk8", "-nocrypt", "-in", base + ".key", "-outform", "DER", "-out", base + ".p8"});
      // Certificate and private key are stored under the same --id; that shared id is how PKCS#11
      // users match a key to its certificate.
      const QStringList common{"--module", kSoftHsm, "--token-label", "Folvane Test", "--login", "--pin", "1234", "--id", id.Id};
      RunTool("pkcs11-tool", common + QStringList{"--write-object", base + ".cer", "--type", "cert", "--label", id.Name});
      if (id.WithKey)
        RunTool("pkcs11-tool", common + QStringList{"--write-object", base + ".p8", "--type", "privkey", "--label", id.Name});
    }
    FReady = true;
  }
  void SetUp() override
  {
    for (const char* tool : {"openssl", "softhsm2-util", "pkcs11-tool"})
      if (!FvTestToolOnPath(QString::fromLatin1(tool))) FV_TEST_MISSING(tool << " missing");
    if (!QFile::exists(kSoftHsm)) FV_TEST_MISSING("softhsm2 missing");
    ASSERT_TRUE(FReady);
    // Module and PIN callback are set anew for each test, because other tests here replace them
    // and TearDown restores only the trust sources.
    FvSetPkcs11Module(kSoftHsm);
    FvSetPinCallback([](const QString& ALabel) { return ALabel == "Folvane Test" ? QStringLiteral("1234") : QString(); });
    // Only the test root is trusted. The other sources point to a path that does not exist, so the
    // certificates of the machine cannot influence the result.
    TfvTrustSources src;
    src.CaBundle = FDir + "/root.pem";
    src.IntermediateDir = src.TrustedDir = src.EuFile = "/nonexistent";
    FvSetTrustSources(src);
  }
  void TearDown() override { FvSetTrustSources({}); }

  static QString FDir;
  static bool FReady;
};
QString TokenIds::FDir;
bool TokenIds::FReady = false;

// openssl's "notAfter=Dec 17 21:53:02 2027 GMT" as dd.MM.yyyy.
QString OsslExpiry(const QString& ACer)
{
  QString s = RunTool("openssl", {"x509", "-inform", "DER", "-in", ACer, "-noout", "-enddate"}).trimmed();
  s = s.mid(s.indexOf('=') + 1).simplified();
  const QStringList p = s.split(' ');
  const QDate d = QLocale::c().toDate(p[0] + " " + p[1] + " " + p[3], "MMM d yyyy");
  return d.toString("dd.MM.yyyy");
}

TEST_F(TokenIds, ListsCertificatesWithKeysAndTheirCaptions)
{
  std::vector<TfvStoreId> ids = FvStoreIds();
  QStringList captions;
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(ids[i].Index, int32_t(i));
    captions << ids[i].Caption();
  }
  // The test does not rely on the order in which the token lists its objects, so both sides are
  // compared sorted.
  captions.sort();
  EXPECT_EQ(captions, (QStringList{"EC Signer \u2013 Token Root (" + OsslExpiry(FDir + "/02.cer") + ")",
                        "RSA Signer \u2013 Token Root (" + OsslExpiry(FDir + "/01.cer") + ")"}));
  EXPECT_EQ(StoreCertificates("MY", false).size(), 3u); // the key-less one only here
  FvFreeStoreIds(ids);
  EXPECT_TRUE(ids.empty());
}

// Name becomes the visible test name; Subject is compared with the certificate's display name to
// pick the identity.
struct TSignCase {
  const char* Name;
  const char* Subject;
};

// TokenIds already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TokenSign : public TokenIds, public ::testing::WithParamInterface<TSignCase> {};

TEST_P(TokenSign, SignedPdfValidatesWithTheTokenKey)
{
  std::vector<TfvStoreId> ids = FvStoreIds();
  // Points into the vector above, which must stay unchanged while the identity is in use.
  const TfvStoreId* id = nullptr;
  for (const TfvStoreId& i : ids)
    if (i.Certificate->DisplayName() == GetParam().Subject) id = &i;
  ASSERT_NE(id, nullptr);
  // Passed by reference to FvStoreSigner and kept in scope until the signing below is done.
  std::vector<TfvCertRef> keep;
  const TpdfSigner signer = FvStoreSigner(*id, keep);
  ASSERT_EQ(signer.Chain.size(), 1) << FvTrustedCertificates()->Count() << " " << FDir.toStdString();

  TpdfDocument blank;
  blank.InsertPage(0, TpdfRect{0, 0, 595, 842});
  auto doc = TpdfDocument::LoadFromBytes(blank.SaveToBytes());
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.Level = slBB;
  const QByteArray signedPdf = PdfSignDocument(*doc, signer, o);

  TpdfVerifyOptions v;
  // The options hold only a raw pointer to this list, so the local must outlive the verification.
  const TfvCertList trusted = FvTrustedCertificates();
  v.Trusted = trusted.get();
  auto read = TpdfDocument::LoadFromBytes(signedPdf);
  const auto infos = PdfVerifySignatures(*read, v);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_TRUE(infos[0].SignatureValid);
  EXPECT_TRUE(infos[0].Trusted);
  EXPECT_EQ(infos[0].Validity, svValid);

  // pdfsig, trusting the token's root through an NSS database, judges the same file.
  if (!FvTestHaveTool("pdfsig") || !FvTestHaveTool("certutil")) return;
  // A fresh folder holds the NSS database, so pdfsig knows no root but the one added here.
  const QString nss = FvTestTempDir();
  RunTool("certutil", {"-N", "-d", "sql:" + nss, "--empty-password"});
  // The C flags mark the root as a trusted CA. Without this entry pdfsig could still find the
  // signature valid, but not the certificate trusted.
  RunTool("certutil", {"-A", "-d", "sql:" + nss, "-n", "tokenroot", "-t", "CT,C,C", "-i", FDir + "/root.pem"});
  const QString path = nss + "/signed.pdf";
  FvTestWriteFile(path, signedPdf);
  const QString out = RunTool("pdfsig", {"-nssdir", "sql:" + nss, path});
  EXPECT_TRUE(out.contains("- Signature Validation: Signature is Valid.")) << out.toStdString();
  EXPECT_TRUE(out.contains("- Certificate Validation: Certificate is Trusted.")) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Certs, TokenSign,
  ::testing::Values(TSignCase{"Rsa", "RSA Signer"}, TSignCase{"Ecdsa", "EC Signer"}),
  [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Replaces the callback that SetUp installed; the next test's SetUp puts the right one back.
TEST_F(TokenIds, WrongPinListsNoIdentities)
{
  FvSetPinCallback([](const QString&) { return QStringLiteral("0000"); });
  // SoftHSM keeps private keys private: without a login no certificate has a key.
  EXPECT_TRUE(FvStoreIds().empty());
}

// Uses no fixture, so it runs without SoftHSM and its tools too. An empty module path must give
// empty lists and not an error.
TEST(TokenIdsNoModule, WithoutAModuleThereAreNoIds)
{
  FvSetPkcs11Module(QString());
  EXPECT_TRUE(FvStoreIds().empty());
  EXPECT_TRUE(StoreCertificates("MY", false).empty());
}

} // namespace

namespace {

TEST_F(TokenIds, DocumentEncryptedForTheTokenCertificateOpensThroughItsKey)
{
  std::vector<TfvStoreId> ids = FvStoreIds();
  // A borrowed pointer into ids, so ids has to live until the encryption is done.
  const TpdfCertificate* rsa = nullptr;
  for (const TfvStoreId& i : ids)
    if (i.Certificate->DisplayName() == "RSA Signer") rsa = i.Certificate.get();
  ASSERT_NE(rsa, nullptr);
  TpdfDocument blank;
  blank.InsertPage(0, TpdfRect{0, 0, 595, 842});
  auto doc = TpdfDocument::LoadFromBytes(blank.SaveToBytes());
  PdfEncryptForRecipients(*doc, {rsa}, TpdfPermissions{ppPrint});
  const QByteArray encrypted = doc->SaveToBytes();

  // The registered decryptors are shared by the process. Clearing them first makes sure that the
  // throw below shows the document really needs the certificate's key, and that the later success
  // comes from the token.
  PdfClearRecipientDecryptors();
  EXPECT_THROW(TpdfDocument::LoadFromBytes(encrypted), EpdfCertificateRequired);
  FvRegisterStoreDecryptors();
  FvRegisterStoreDecryptors(); // a second call is harmless
  auto opened = TpdfDocument::LoadFromBytes(encrypted);
  EXPECT_EQ(opened->PageCount(), 1);
  // Cleared again so that later tests do not open encrypted documents through this token.
  PdfClearRecipientDecryptors();
}

} // namespace
