// The trusted and intermediate lists against openssl: fingerprints over the same files, chains
// as `openssl verify -show_chain` builds them.
#include "app/document/FolvaneApp.Certs.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A failing command is recorded as a test failure but does not stop the caller, which goes on with
// whatever was printed.
QString Ossl(const QStringList& AArgs, const QByteArray& AStdin = {})
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("openssl"), AArgs, AStdin);
  EXPECT_EQ(r.ExitCode, 0) << AArgs.join(' ').toStdString() << ": " << r.Stderr.toStdString();
  return QString::fromUtf8(r.Stdout);
}

// "sha256 Fingerprint=AB:CD:..." -> "ABCD..."
QString OsslFingerprint(const QByteArray& APem)
{
  // Colons are removed and letters raised so that the text compares equal to what
  // Fingerprint(haSha256) gives in these tests.
  QString out = Ossl({"x509", "-noout", "-fingerprint", "-sha256"}, APem).trimmed();
  return out.mid(out.indexOf('=') + 1).remove(':').toUpper();
}

QSet<QString> OsslFingerprints(const QString& AFile)
{
  const QString text = QString::fromLatin1(FvTestReadFile(AFile));
  // The lazy match ends at the nearest END line, and the dot has to match line breaks; a greedy
  // one would take a whole bundle as a single certificate. Each block gets its own openssl call
  // because x509 reads just the first certificate of its input.
  static const QRegularExpression block(
    QStringLiteral("-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----"),
    QRegularExpression::DotMatchesEverythingOption);
  QSet<QString> r;
  for (auto it = block.globalMatch(text); it.hasNext();) r.insert(OsslFingerprint(it.next().captured(0).toLatin1()));
  return r;
}

// A small PKI made by openssl: Root -> Inter -> Leaf, Root -> Direct, and a second root.
struct TPki {
  // Everything made for a name lies here as name.key, name.pem and so on. The name is also the CN,
  // and the chain tests compare CNs, so it must consist of word characters for the pattern in
  // OsslChain.
  QString Dir;
  QString Path(const QString& AName) const { return QDir(Dir).filePath(AName); }

  void MakeRoot(const QString& AName)
  {
    // The key is left unencrypted (-nodes), so openssl does not stop to ask for a passphrase.
    // CA:TRUE and keyCertSign are what allow this certificate to issue others.
    Ossl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "30",
      "-subj", "/CN=" + AName, "-keyout", Path(AName + ".key"), "-out", Path(AName + ".pem"), "-addext",
      "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  }
  // AIssuer must have been made before, since its .pem and .key are read here. Serials should
  // differ between certificates of one issuer.
  void MakeIssued(const QString& AName, const QString& AIssuer, bool ACa, int ASerial)
  {
    Ossl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=" + AName,
      "-keyout", Path(AName + ".key"), "-out", Path(AName + ".csr")});
    const QByteArray ext = ACa ? "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                               : "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n";
    // The extensions go through a file given to the signing step, as that step does not take them
    // from the request by default. The two key identifiers tie a certificate to its issuer's key.
    FvTestWriteFile(Path(AName + ".ext"), ext + "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
    Ossl({"x509", "-req", "-in", Path(AName + ".csr"), "-CA", Path(AIssuer + ".pem"), "-CAkey",
      Path(AIssuer + ".key"), "-set_serial", QString::number(ASerial), "-days", "30", "-extfile",
      Path(AName + ".ext"), "-out", Path(AName + ".pem")});
  }
  QByteArray Pem(const QString& AName) const { return FvTestReadFile(Path(AName + ".pem")); }
  std::unique_ptr<TpdfCertificate> Cert(const QString& AName) const
  {
    // Moves the first certificate out of the temporary list, so each call returns a fresh object
    // owned by the caller; the file must hold at least one.
    return std::move(PdfReadCertificates(Pem(AName)).front());
  }
};

class Certs : public ::testing::Test {
protected:
  // Runs once per test suite, as making keys is slow, and so again for CertsChain, which then gets
  // a new set in a new folder. Without openssl it just returns and leaves the answer to
  // FV_REQUIRE_TOOL in SetUp. Issuers come before what they issue.
  static void SetUpTestSuite()
  {
    if (!FvTestToolOnPath(QStringLiteral("openssl"))) return;
    FPki.Dir = FvTestTempDir();
    FPki.MakeRoot("Root");
    FPki.MakeRoot("Other");
    FPki.MakeIssued("Inter", "Root", true, 2);
    FPki.MakeIssued("Leaf", "Inter", false, 3);
    FPki.MakeIssued("Direct", "Root", false, 4);
  }
  void SetUp() override
  {
    FV_REQUIRE_TOOL("openssl");
    // Each test gets its own settings folder, so files added by one do not reach the next. The
    // starting state is Other in the bundle, Root in the trusted folder and Inter in the
    // intermediate one; the EU file is named but not written.
    FSettings = FvTestTempDir();
    FSources.CaBundle = FPki.Path("bundle.pem");
    FvTestWriteFile(FSources.CaBundle, FPki.Pem("Other"));
    FSources.IntermediateDir = QDir(FSettings).filePath("intermediate");
    FSources.TrustedDir = QDir(FSettings).filePath("trusted");
    FSources.EuFile = QDir(FSettings).filePath("eutl.pem");
    QDir().mkpath(FSources.IntermediateDir);
    QDir().mkpath(FSources.TrustedDir);
    FvTestWriteFile(QDir(FSources.IntermediateDir).filePath("inter.crt"), FPki.Pem("Inter"));
    FvTestWriteFile(QDir(FSources.TrustedDir).filePath("root.cer"), FPki.Pem("Root"));
    FvSetTrustSources(FSources);
  }
  // The sources are global to the process, so they are reset to keep later tests off this test's
  // folders.
  void TearDown() override { FvSetTrustSources({}); }

  static TPki FPki;
  QString FSettings;
  TfvTrustSources FSources;
};
TPki Certs::FPki;

// A set hides repeats, which is why the test below compares Count() as well.
QSet<QString> Fingerprints(const TpdfCertificateList& AList)
{
  QSet<QString> r;
  for (const TpdfCertificate* c : AList) r.insert(c->Fingerprint(haSha256));
  return r;
}

TEST_F(Certs, TrustedListMergesBundleFolderAndEuFileOnce)
{
  // The system bundle as "ROOT"; the folder repeats one of its certificates, the EU file
  // repeats the folder's root, a damaged file and a non-.cer file add nothing.
  const QString bundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
  if (!QFile::exists(bundle)) FV_TEST_MISSING("ca-certificates missing");
  FSources.CaBundle = bundle;
  // More files are written after this call and must still show up, so the test relies on the lists
  // being read no earlier than FvTrustedCertificates() below.
  FvSetTrustSources(FSources);
  const QSet<QString> fromBundle = OsslFingerprints(bundle);
  // Guards against a pattern that finds nothing, which would leave little to compare.
  ASSERT_GT(fromBundle.size(), 10);
  QString firstBundlePem = QString::fromLatin1(FvTestReadFile(bundle));
  // 25 is the length of the END line, so the cut falls right behind it. The next step drops any
  // text ahead of the BEGIN line.
  firstBundlePem = firstBundlePem.left(firstBundlePem.indexOf("-----END CERTIFICATE-----") + 25);
  firstBundlePem = firstBundlePem.mid(firstBundlePem.indexOf("-----BEGIN CERTIFICATE-----"));
  const QString trusted = FSources.TrustedDir;
  FvTestWriteFile(QDir(trusted).filePath("dup.cer"), firstBundlePem.toLatin1() + "\n");
  // Two certificates in one file: both have to be taken, not just the first.
  FvTestWriteFile(QDir(trusted).filePath("two.cer"), FPki.Pem("Leaf") + FPki.Pem("Direct"));
  FvTestWriteFile(QDir(trusted).filePath("broken.cer"), "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  // Inter is in no other trusted source here, so reading this file would add a fingerprint that is
  // not expected.
  FvTestWriteFile(QDir(trusted).filePath("ignored.txt"), FPki.Pem("Inter"));
  FvTestWriteFile(FSources.EuFile, FPki.Pem("Root"));

  QSet<QString> expected = fromBundle;
  // broken.cer and ignored.txt are left out on purpose; a certificate from either would break the
  // comparison.
  for (const QString name : {"dup.cer", "two.cer", "root.cer"}) expected += OsslFingerprints(QDir(trusted).filePath(name));
  expected += OsslFingerprints(FSources.EuFile);

  const TfvCertList list = FvTrustedCertificates();
  EXPECT_EQ(Fingerprints(*list), expected);
  EXPECT_EQ(list->Count(), expected.size()); // no duplicates
  // Inter must stay in its own list and must not be joined by the trusted ones.
  EXPECT_EQ(Fingerprints(*FvIntermediateCertificates()), OsslFingerprints(FPki.Path("Inter.pem")));
}

// One run of MatchesOpensslVerify: the test's name, the certificate's name in FPki and the
// expected number of issuers above it.
struct TChainCase {
  const char* Name;
  const char* Cert;
  int Length; // guards against both sides coming back empty
};

class CertsChain : public Certs, public ::testing::WithParamInterface<TChainCase> {};

// The subjects' CNs of the chain openssl builds, without the certificate itself.
QStringList OsslChain(const TPki& APki, const QString& ACert)
{
  // Only Root is trusted; Inter is offered as a helper for building the path, the same roles the
  // two folders have in SetUp.
  const QString out = Ossl({"verify", "-show_chain", "-CAfile", APki.Path("Root.pem"), "-untrusted",
    APki.Path("Inter.pem"), APki.Path(ACert + ".pem")});
  QStringList r;
  // Accepts "CN = Leaf" as well as "CN=Leaf". For Leaf the depths 0, 1 and 2 are Leaf, Inter and
  // Root; dropping depth 0 leaves Inter, Root, nearest issuer first.
  static const QRegularExpression line(QStringLiteral("^depth=(\\d+): CN\\s*=\\s*(\\w+)"),
    QRegularExpression::MultilineOption);
  for (auto it = line.globalMatch(out); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(1) != "0") r << m.captured(2);
  }
  return r;
}

TEST_P(CertsChain, MatchesOpensslVerify)
{
  const auto cert = FPki.Cert(GetParam().Cert);
  QStringList ours;
  for (const TfvCertRef& c : FvCertificateChain(*cert)) ours << c->SubjectValue(QStringLiteral("2.5.4.3"));
  EXPECT_EQ(ours, OsslChain(FPki, GetParam().Cert));
  EXPECT_EQ(ours.size(), GetParam().Length);
}

// A self-signed root has no issuer above it, hence length 0. The names become part of the test
// names, where googletest allows no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Certs, CertsChain,
  ::testing::Values(TChainCase{"ThroughIntermediate", "Leaf", 2}, TChainCase{"DirectlyUnderRoot", "Direct", 1},
    TChainCase{"Intermediate", "Inter", 1}, TChainCase{"SelfSignedRoot", "Root", 0}),
  [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(Certs, ChainOfCertificateWithUnknownIssuerIsEmpty)
{
  // "Other" is self-signed and only in the bundle; a leaf of an unknown CA finds nothing.
  EXPECT_TRUE(FvCertificateChain(*FPki.Cert("Other")).empty());
  // Only the intermediate folder still exists, so Root can no longer be found for Leaf.
  FvSetTrustSources({QStringLiteral("/nonexistent"), FSources.IntermediateDir, QStringLiteral("/nonexistent"),
    QStringLiteral("/nonexistent")});
  const auto chain = FvCertificateChain(*FPki.Cert("Leaf"));
  // ASSERT and not EXPECT, because chain[0] is read next.
  ASSERT_EQ(chain.size(), 1u); // the intermediate, but no root
  EXPECT_EQ(chain[0]->SubjectValue(QStringLiteral("2.5.4.3")), "Inter");
}

TEST_F(Certs, TrustingWritesFingerprintNamedFileOnceAndReloads)
{
  const auto cert = FPki.Cert("Direct");
  const TfvCertList before = FvTrustedCertificates();
  FvTrustCertificate(*cert);
  FvTrustCertificate(*cert);
  // The file name is the first 16 hex digits of the SHA-256 fingerprint in lower case. It starts
  // with 0-9 or a-f and so sorts ahead of "root.cer" in the listing below.
  const QString name = OsslFingerprint(FPki.Pem("Direct")).left(16).toLower() + ".cer";
  EXPECT_EQ(QDir(FSources.TrustedDir).entryList({"*.cer"}, QDir::Files, QDir::Name),
    (QStringList{name, "root.cer"}));
  EXPECT_EQ(FvTestReadFile(QDir(FSources.TrustedDir).filePath(name)), cert->Raw());
  const TfvCertList after = FvTrustedCertificates();
  EXPECT_TRUE(after->Contains(cert.get()));
  EXPECT_FALSE(before->Contains(cert.get())); // the old snapshot is untouched and still alive
  // Trusting the same certificate twice adds one entry, not two.
  EXPECT_EQ(after->Count(), before->Count() + 1);
}

TEST_F(Certs, ReloadWhileAWorkerReadsKeepsItsSnapshotAlive)
{
  const auto leaf = FPki.Cert("Leaf");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread worker([&] {
    while (!stop) {
      const auto chain = FvCertificateChain(*leaf);
      // The size is tested first so that chain[1] is read only when it exists. The files do not
      // change during the test, so each pass must find Inter and then Root, whichever list it
      // gets. Failures are counted here and checked after the join.
      if (chain.size() != 2 || chain[1]->SubjectValue(QStringLiteral("2.5.4.3")) != "Root") ++bad;
    }
  });
  for (int i = 0; i < 50; ++i) FvReloadTrust();
  // Must come before the join, as the worker loops until it sees the flag.
  stop = true;
  worker.join();
  EXPECT_EQ(bad.load(), 0);
}

} // namespace
