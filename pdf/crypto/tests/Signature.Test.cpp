// Signing: files signed at every level with RSA and EC digital IDs made by `openssl pkcs12`
// are judged by `pdfsig` (trusting the test CA through an NSS database) and `qpdf --check`;
// time stamps come from `openssl ts -reply` and OCSP answers from `openssl ocsp` behind a
// loopback server and are checked with `openssl ts -verify`, `openssl ocsp`, `x509`, `crl`.
#include "pdf/crypto/Folvane.Signature.h"

#include "pdf/crypto/Folvane.CryptoRevocation.h"
#include "pdf/crypto/tests/SigServer.h"
#include "pdf/crypto/tests/TestPki.h"
#include "pdf/forms/Folvane.Fields.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QDateTime>

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace {

const char* const kCaExt = "basicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
                           "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid:always\n";

// Everything the signing tests share: a CA with an RSA, an EC and a time-stamp certificate, a
// server that plays the CA's online services, and an NSS database in which pdfsig trusts the CA.
// Tests change it as they run, by issuing, revoking or swapping the handler, so each must restore
// what others rely on.
struct TSigWorld {
  // Built before the constructor body runs, because the server's port is written into the
  // addresses of every certificate issued there. A server on another port would leave those
  // certificates with dead addresses.
  TSigServer Server;
  TTestPki Pki;
  QString NssDir;
  TpdfPkcs12 Rsa, Ec;
  std::unique_ptr<TpdfCertificate> Ca, Tsa;
  // Numbers the files of RunOpenssl, so that no request reads the output of an earlier one.
  std::atomic<int> Serial{1};
  // Test hooks: the time-stamp answer can be replaced.
  std::function<QByteArray(const QByteArray&)> TsaOverride;


  // The extensions of a signer. Without AOcsp the certificate names only the CRL address, which
  // forces revocation data to come from the CRL; with it both ways are open.
  QString Eext(bool AOcsp) const
  {
    QString e = "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature, nonRepudiation\n"
                "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n";
    e += "crlDistributionPoints = URI:" + Server.Url("/crl") + "\n";
    e += "authorityInfoAccess = caIssuers;URI:" + Server.Url("/ca.cer");
    if (AOcsp) e += ", OCSP;URI:" + Server.Url("/ocsp");
    return e + "\n";
  }

  TSigWorld()
  {
    Pki.Root("ca", "/CN=Folvane Test CA/O=Folvane Test", kCaExt);
    Pki.Issue("rsa", "/CN=Rita Rsa/O=Folvane Test", "ca", Eext(true));
    Pki.Issue("ec", "/CN=Emil Ec/O=Folvane Test", "ca", Eext(false), "ec");
    // RFC 3161 wants timeStamping as the only extended key usage and marked critical; openssl
    // refuses to sign or accept time stamps with a certificate that lacks this.
    Pki.Issue("tsa", "/CN=Test TSA/O=Folvane Test", "ca",
              "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature\n"
              "extendedKeyUsage = critical, timeStamping\nauthorityInfoAccess = OCSP;URI:" +
                  Server.Url("/ocsp") + "\n");
    // Configuration for `openssl ts -reply`. Every %1 is replaced by the PKI directory in a single
    // arg() call. The listed digests are those the service accepts in a request.
    FvTestWriteFile(Pki.Dir + "/tsa-reply.cnf",
                    QStringLiteral("[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = %1/tsaserial\ncrypto_device = builtin\n"
                                   "signer_cert = %1/tsa.pem\ncerts = %1/ca.pem\nsigner_key = %1/tsa.key\n"
                                   "signer_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                                   "digests = sha1, sha256, sha384, sha512\naccuracy = secs:1\nordering = yes\n"
                                   "tsa_name = no\ness_cert_id_chain = no\ness_cert_id_alg = sha256\n")
                        .arg(Pki.Dir)
                        .toUtf8());
    // openssl reads the serial number of the next token from this file and writes it back
    // increased, so the file must exist before the first request.
    FvTestWriteFile(Pki.Dir + "/tsaserial", "01\n");
    // Has to follow the issuing of the CA, whose CRL and certificate it reads, and to precede any
    // signing that fetches something.
    InstallHandler();
    Rsa = ReadId("rsa");
    Ec = ReadId("ec");
    Ca = std::make_unique<TpdfCertificate>(Pki.Der("ca"));
    Tsa = std::make_unique<TpdfCertificate>(Pki.Der("tsa"));
    NssDir = Pki.Dir + "/nss";
    QDir().mkpath(NssDir);
    FvTestRunTool("certutil", {"-N", "-d", "sql:" + NssDir, "--empty-password"});
    // These trust flags make the CA a trusted issuer for pdfsig. Without them every "Certificate
    // is Trusted." expectation would fail, even for intact signatures.
    FvTestRunTool("certutil", {"-A", "-d", "sql:" + NssDir, "-n", "testca", "-t", "CT,C,C", "-i", Pki.CertPath("ca")});
  }

  // The CRL, the CA certificate, the TSA and the OCSP responder.
  void InstallHandler()
  {
    // The CRL is made once and captured here, so certificates revoked later are missing from
    // "/crl" until InstallHandler runs again. OCSP answers differ: openssl reads the current index
    // for each request. The cases that need a fresh revocation therefore use certificates with an
    // OCSP address.
    const QByteArray crl = Pki.Crl("ca", true);
    const QByteArray caDer = Pki.Der("ca");
    Server.SetHandler([this, crl, caDer](const QByteArray& AMethod, const QByteArray& APath, const QByteArray& ABody) {
      if (APath == "/crl") return TSigResponse{200, crl, {}, {}};
      if (APath == "/ca.cer") return TSigResponse{200, caDer, {}, {}};
      if (AMethod == "POST" && APath == "/tsa") {
        // Runs on the server's thread. A test sets TsaOverride before it sends its request and
        // clears it only after the answer has arrived.
        if (TsaOverride) return TSigResponse{200, TsaOverride(ABody), {}, {}};
        return TSigResponse{200, RunOpenssl("ts -reply -config " + Pki.Dir + "/tsa-reply.cnf -queryfile %in -out %out", ABody), {}, {}};
      }
      // pdfsig's NSS asks by GET with the request in the path.
      QByteArray request = ABody;
      // "/ocsp/" has 6 characters. Percent escapes are undone before the base64, because base64
      // uses '/', '+' and '=', which are escaped in a path.
      if (AMethod == "GET" && APath.startsWith("/ocsp/"))
        request = QByteArray::fromBase64(QByteArray::fromPercentEncoding(APath.mid(6)));
      // A request without content falls through to the 404 instead of starting openssl on an empty
      // file.
      if (APath.startsWith("/ocsp") && !request.isEmpty())
        return TSigResponse{200,
                            RunOpenssl("ocsp -index " + Pki.Dir + "/ca.db/index.txt -rsigner " + Pki.CertPath("ca") +
                                           " -rkey " + Pki.KeyPath("ca") + " -CA " + Pki.CertPath("ca") +
                                           " -ndays 1 -reqin %in -respout %out",
                                       request),
                            {},
                            "application/ocsp-response"};
      return TSigResponse{404, {}, {}, {}};
    });
  }

  // openssl on the server's thread: %in and %out stand for files of this request.
  QByteArray RunOpenssl(const QString& AArgs, const QByteArray& AIn)
  {
    const QString base = Pki.Dir + QStringLiteral("/req%1").arg(Serial++);
    FvTestWriteFile(base + ".in", AIn);
    QString args = AArgs;
    args.replace("%in", base + ".in").replace("%out", base + ".out");
    // The handler sends the result with status 200 either way. A failed openssl thus reaches the
    // client as an empty body, not as an HTTP error.
    if (std::system(("openssl " + args + " >/dev/null 2>&1").toLocal8Bit().constData()) != 0) return {};
    return FvTestReadFile(base + ".out");
  }

  TpdfPkcs12 ReadId(const QString& AName)
  {
    // The file stays in the PKI directory: PdfsigSigned later imports rsa.p12 from there. The
    // export also carries the CA certificate, so a signer made from it brings its issuer along.
    const QString p12 = Pki.Dir + "/" + AName + ".p12";
    TTestPki::Openssl({"pkcs12", "-export", "-inkey", Pki.KeyPath(AName), "-in", Pki.CertPath(AName), "-certfile",
                       Pki.CertPath("ca"), "-passout", "pass:geheim", "-out", p12});
    return PdfReadPkcs12(FvTestReadFile(p12), "geheim");
  }
};

TSigWorld* World()
{
  // The world is made once and never deleted, so its server answers until the process ends. It is
  // null when openssl is missing; the helpers that call World() dereference it unchecked and may
  // be used only after SIG_WORLD().
  static TSigWorld* w = [] {
    if (!FvTestToolOnPath("openssl")) return static_cast<TSigWorld*>(nullptr);
    return new TSigWorld();
  }();
  return w;
}

// The tool check must stand before the dereference, since World() is null without openssl. The
// cast keeps tests that do not use w free of warnings.
#define SIG_WORLD()                          \
  FV_REQUIRE_TOOL("openssl");                \
  TSigWorld& w = *World();                   \
  (void)w

QByteArray BlankPdf(int APages = 2)
{
  TpdfDocument doc;
  for (int i = 0; i < APages; ++i) doc.InsertPage(i, TpdfRect{0, 0, 595, 842});
  return doc.SaveToBytes();
}

struct TPdfsigSig {
  QString Valid, Trust, SubFilter, Field;
};

// pdfsig's judgement of every signature of the file.
QList<TPdfsigSig> Pdfsig(const QByteArray& AFile)
{
  const QString path = FvTestTempDir() + QStringLiteral("/sig%1.pdf").arg(qint64(std::rand()));
  FvTestWriteFile(path, AFile);
  const TFvToolResult r = FvTestRunTool("pdfsig", {"-nssdir", "sql:" + World()->NssDir, path});
  QList<TPdfsigSig> sigs;
  for (const QString& raw : QString::fromUtf8(r.Stdout).split('\n')) {
    const QString line = raw.trimmed();
    // This line opens a new record and the lines after it fill that record. Whatever is printed
    // before the first one is skipped by the next check. The numbers given to mid() are the prefix
    // lengths, for example 23 for "- Signature Field Name:".
    if (line.startsWith("Signature #")) sigs.append(TPdfsigSig());
    if (sigs.isEmpty()) continue;
    if (line.startsWith("- Signature Field Name:")) sigs.back().Field = line.mid(23).trimmed();
    if (line.startsWith("- Signature Validation:")) sigs.back().Valid = line.mid(23).trimmed();
    if (line.startsWith("- Certificate Validation:")) sigs.back().Trust = line.mid(25).trimmed();
    if (line.startsWith("- Signature Type:")) sigs.back().SubFilter = line.mid(17).trimmed();
  }
  return sigs;
}

void ExpectQpdfCheck(const QByteArray& AFile)
{
  const QString path = FvTestTempDir() + QStringLiteral("/q%1.pdf").arg(qint64(std::rand()));
  FvTestWriteFile(path, AFile);
  const TFvToolResult r = FvTestRunTool("qpdf", {"--check", path});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.toStdString() << r.Stderr.toStdString();
}

TpdfSignOptions Options(TpdfSigLevel ALevel)
{
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.Level = ALevel;
  o.TimestampUrl = World()->Server.Url("/tsa");
  o.Http = FvHttp();
  return o;
}

QByteArray Contents(TpdfDocument& ADoc, const TSigEntry& AEntry)
{
  // The signature value sits in a reserve that is larger than the CMS and filled up with zeros, so
  // the padding is cut off before the bytes are parsed or hashed. Without a string in Contents the
  // result is empty.
  const TpdfString* s = PdfAs<TpdfString>(PdfDictGet(ADoc, AEntry.Sig, u"Contents"));
  return s ? PdfCmsWithoutPadding(s->Bytes()) : QByteArray();
}

// The token verifies with openssl against the digest of the signature value it stamps.
void ExpectTokenVerifies(const QByteArray& AToken, const QByteArray& AStampedDigest)
{
  const QString path = FvTestTempDir() + QStringLiteral("/tok%1.der").arg(qint64(std::rand()));
  FvTestWriteFile(path, AToken);
  // -digest passes the expected hash itself, so openssl compares it with the imprint in the token
  // without needing the data. The TSA certificate is offered as untrusted: it may help to build
  // the chain, but trust comes from the CA alone.
  const TFvToolResult r =
      FvTestRunTool("openssl", {"ts", "-verify", "-in", path, "-token_in", "-digest", QString::fromLatin1(AStampedDigest.toHex()),
                                "-CAfile", World()->Pki.CertPath("ca"), "-untrusted", World()->Pki.CertPath("tsa")});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.toStdString() << r.Stderr.toStdString();
}

// A document time stamp: the token over the digest of its byte ranges.
void ExpectDocTimeStampVerifies(TpdfDocument& ADoc, const TSigEntry& AEntry, const QByteArray& AFile)
{
  TpdfArray* range = PdfDictArray(ADoc, AEntry.Sig, u"ByteRange");
  ASSERT_NE(range, nullptr);
  // ByteRange is [0 a b n]: the first a bytes, then n bytes from offset b. With [0 1000 19002 998]
  // the 18002 bytes from 1000 on are left out, which is the hex string with its angle brackets.
  const qsizetype a = qsizetype(range->NumberAt(1, 0)), b = qsizetype(range->NumberAt(2, 0)), n = qsizetype(range->NumberAt(3, 0));
  // Not required to be equal: a stamp followed by a later revision ends before the end of the
  // file.
  ASSERT_LE(b + n, AFile.size());
  ExpectTokenVerifies(Contents(ADoc, AEntry), PdfHash(haSha256, AFile.left(a) + AFile.mid(b, n)));
}

// One signing run. Certify goes into the first signature only, and Second adds an approval with
// the other key type at level slBB.
struct TSignCase {
  const char* Name;
  bool Ec;
  TpdfSigLevel Level;
  bool Visible;
  TpdfCertifyLevel Certify;
  bool Second;     // a second signature on the signed file
  const char* Reason;  // chosen text that imitates a placeholder
};

// The last two rows put text into Reason that looks like the reserved ByteRange or Contents entry.
// Code that finds its placeholders by a plain text search would patch the reason instead of the
// dictionary entry.
const TSignCase kSignCases[] = {
    {"BasicRsaInvisible", false, slBasic, false, clNone, false, ""},
    {"BbEcVisible", true, slBB, true, clNone, false, ""},
    {"BtRsaCertifyP1", false, slBT, false, clNoChanges, false, ""},
    {"BbRsaCertifyP2ThenEc", false, slBB, true, clFormFill, true, ""},
    {"BbEcCertifyP3ThenRsa", true, slBB, false, clAnnotate, true, ""},
    {"BltRsaOcsp", false, slBLT, true, clNone, false, ""},
    {"BltEcCrl", true, slBLT, false, clNone, false, ""},
    {"BltaRsa", false, slBLTA, false, clNone, true, ""},
    {"ReasonImitatesByteRange", false, slBB, false, clNone, true, "[0 1111111111 2222222222 3333333333]"},
    {"ReasonImitatesContents", true, slBasic, false, clNone, false, "/Contents <0000000000>"},
};

class SigSign : public testing::TestWithParam<TSignCase> {};

TEST_P(SigSign, PdfsigQpdfAndOpensslAgree)
{
  SIG_WORLD();
  FV_REQUIRE_TOOL("pdfsig");
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("certutil");
  const TSignCase& c = GetParam();
  const QByteArray original = BlankPdf();
  TpdfSignOptions o = Options(c.Level);
  o.Certify = c.Certify;
  o.Reason = QString::fromUtf8(c.Reason);
  // The imitating text goes into a second string as well, so the result does not hinge on where
  // Reason stands within the dictionary.
  o.SignerName = QString::fromUtf8(c.Reason);
  o.Location = "Berlin";
  if (c.Visible) o.Rect = TpdfRect{50, 700, 250, 750};
  const TpdfPkcs12& id = c.Ec ? w.Ec : w.Rsa;
  auto doc = TpdfDocument::LoadFromBytes(original);
  QByteArray signedFile = PdfSignDocument(*doc, TpdfSigner::FromPkcs12(id), o);
  // Signing must append to the file and leave the given bytes alone; otherwise a second signature
  // would destroy the first.
  ASSERT_TRUE(signedFile.startsWith(original));
  // slBLTA adds a document time stamp, which is listed as a signature of its own. BltaRsa with its
  // second signature thus expects 1 + 1 + 1 = 3.
  int expected = 1 + (c.Level == slBLTA ? 1 : 0);
  if (c.Second) {
    auto again = TpdfDocument::LoadFromBytes(signedFile);
    TpdfSignOptions o2 = Options(slBB);
    // The imitating reason now occurs in two revisions, so the second signing must also not
    // stumble over the text left by the first.
    o2.Reason = o.Reason;
    const QByteArray second = PdfSignDocument(*again, TpdfSigner::FromPkcs12(c.Ec ? w.Rsa : w.Ec), o2);
    ASSERT_TRUE(second.startsWith(signedFile));
    signedFile = second;
    ++expected;
  }
  ExpectQpdfCheck(signedFile);
  const QList<TPdfsigSig> sigs = Pdfsig(signedFile);
  ASSERT_EQ(sigs.size(), expected);
  // pdfsig does not judge document time stamps: openssl does below.
  for (const TPdfsigSig& s : sigs) {
    // Document time stamps are recognised by the name prefix that signing gives their fields.
    if (s.Field.startsWith("Zeitstempel")) continue;
    EXPECT_EQ(s.Valid.toStdString(), "Signature is Valid.") << s.Field.toStdString();
    EXPECT_EQ(s.Trust.toStdString(), "Certificate is Trusted.") << s.Field.toStdString();
  }
  // The first entry is the signature made first, at the level of the case. Only slBasic uses the
  // older SubFilter.
  EXPECT_EQ(sigs.front().SubFilter.toStdString(), c.Level == slBasic ? "adbe.pkcs7.detached" : "ETSI.CAdES.detached");

  // Our own view of the result: the CMS, its time stamp and the DSS.
  auto read = TpdfDocument::LoadFromBytes(signedFile);
  const std::vector<TSigEntry> entries = PdfSignatureEntries(*read);
  ASSERT_EQ(int(entries.size()), expected);
  const QByteArray cms = Contents(*read, entries.front());
  TpdfCms parsed(cms);
  // The CMS attribute for the signing time is present only at slBasic. The PAdES levels must leave
  // it out and state the time in the dictionary instead.
  EXPECT_EQ(parsed.SigningTime() != 0, c.Level == slBasic);
  // The comparison relies on the levels being declared in ascending order, so that slBT, slBLT and
  // slBLTA all carry a signature time stamp.
  if (c.Level >= slBT) {
    ASSERT_EQ(parsed.TimestampTokens().size(), 1);
    // This stamp covers the hash of the signature value, not of the document;
    // ExpectDocTimeStampVerifies handles the other kind.
    ExpectTokenVerifies(parsed.TimestampTokens().front(), PdfHash(haSha256, parsed.SignatureValue()));
  }
  for (const TSigEntry& e : entries)
    if (PdfResolveName(*read, e.Sig->Get(u"SubFilter"), {}) == "ETSI.RFC3161") ExpectDocTimeStampVerifies(*read, e, signedFile);
  // A certification has to be entered twice: Perms in the catalog marks the document as certified,
  // and the Reference of the signature holds the permission P. The enum values equal the P
  // numbers, so clFormFill must be written as 2.
  if (c.Certify != clNone) {
    TpdfDict* perms = PdfDictDict(*read, read->Catalog(), u"Perms");
    ASSERT_NE(perms, nullptr);
    TpdfArray* refs = PdfDictArray(*read, entries.front().Sig, u"Reference");
    ASSERT_NE(refs, nullptr);
    TpdfDict* params = PdfDictDict(*read, PdfResolveDict(*read, refs->GetItem(0)), u"TransformParams");
    EXPECT_EQ(params->IntValue(u"P"), int(c.Certify));
  }
  if (c.Level >= slBLT) {
    TpdfDict* dss = PdfDictDict(*read, read->Catalog(), u"DSS");
    ASSERT_NE(dss, nullptr);
    TpdfDict* vri = PdfDictDict(*read, dss, u"VRI");
    ASSERT_NE(vri, nullptr);
    const QString path = FvTestTempDir() + QStringLiteral("/cms%1.der").arg(qint64(std::rand()));
    FvTestWriteFile(path, cms);
    // A VRI entry is keyed by the upper-case SHA-1 hex of the signature's Contents, here without
    // padding. -r prints the digest first and then the file name, so the part before the first
    // blank is the key.
    const QString dgst = QString::fromLatin1(TTestPki::Openssl({"dgst", "-sha1", "-r", path})).section(' ', 0, 0).toUpper();
    EXPECT_EQ(vri->GetKey(0), dgst);
    int ocsps = 0, crls = 0, certs = 0;
    // Runs AUse on every stream of one DSS array. The assertion inside leaves only this lambda, so
    // a missing array shows up as a failure here and again in the counts below.
    const auto each = [&](const char* AKey, const std::function<void(const QByteArray&)>& AUse) {
      TpdfArray* a = PdfDictArray(*read, dss, QLatin1String(AKey));
      ASSERT_NE(a, nullptr);
      for (int32_t i = 0; i < a->Count(); ++i) AUse(read->StreamData(PdfResolveStream(*read, a->GetItem(i))));
    };
    each("Certs", [&](const QByteArray& B) {
      ++certs;
      EXPECT_FALSE(TTestPki::Openssl({"x509", "-inform", "DER", "-noout", "-subject"}, B).isEmpty());
    });
    each("OCSPs", [&](const QByteArray& B) {
      ++ocsps;
      // openssl reads an OCSP response only from a file, so each answer gets its own name.
      const QString p = path + QStringLiteral(".ocsp%1").arg(ocsps);
      FvTestWriteFile(p, B);
      EXPECT_TRUE(TTestPki::Openssl({"ocsp", "-respin", p, "-resp_text", "-noverify"}).contains("Cert Status: good"));
    });
    each("CRLs", [&](const QByteArray& B) {
      ++crls;
      EXPECT_FALSE(TTestPki::Openssl({"crl", "-inform", "DER", "-noout", "-issuer"}, B).isEmpty());
    });
    EXPECT_EQ(certs, 3);  // signer, CA and TSA
    // The RSA ID names an OCSP responder; the EC ID only a CRL. The TSA is answered by OCSP.
    EXPECT_EQ(ocsps, c.Ec ? 1 : 2);
    // The signer's CRL is stored only where no OCSP address was named, so data already obtained by
    // OCSP is not collected twice.
    EXPECT_EQ(crls, c.Ec ? 1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Sig, SigSign, testing::ValuesIn(kSignCases),
                         [](const testing::TestParamInfo<TSignCase>& AInfo) { return std::string(AInfo.param.Name); });

// ---- Time stamps ----

enum TTsaFault { tfNone, tfOtherImprint, tfOtherNonce, tfNoNonce };

// A TSA of our own (the test TSA's key) that answers a changed request.
QByteArray FaultyTsa(const QByteArray& ARequest, TTsaFault AFault)
{
  TSigWorld& w = *World();
  const TpdfDer req = TpdfDer::Parse(ARequest, 0);
  const QByteArray imprint = req.Child(1).Raw();
  // The second field of a request is the imprint, a sequence of hash algorithm and hash value; its
  // own Child(1) holds the bare hash.
  const QByteArray digest = req.Child(1).Child(1).Content();
  QByteArray answered = ARequest;
  TpdfBig nonce;
  // Hashing the digest once more gives a value of the right length and algorithm that is still the
  // wrong one, so nothing but the content of the imprint differs.
  if (AFault == tfOtherImprint) answered = PdfBuildTimeStampRequest(haSha256, PdfHash(haSha256, digest), nonce);
  // Keeps the hash but builds a new request, whose nonce is not the one the client sent.
  if (AFault == tfOtherNonce) answered = PdfBuildTimeStampRequest(haSha256, digest, nonce);
  // A request put together by hand, because the builder adds a nonce: version 1, the original
  // imprint, and TRUE to ask for the certificate.
  if (AFault == tfNoNonce) answered = DerSequence({DerInt64(1), imprint, DerBoolean(true)});
  const TpdfPrivateKey key = TpdfPrivateKey::FromDer(TTestPki::Openssl({"pkey", "-in", w.Pki.KeyPath("tsa"), "-outform", "DER"}));
  return PdfBuildTimeStampToken(answered, w.Tsa.get(), key, {w.Ca.get()}, PdfNowUtc(), TpdfBig::FromInt(7));
}

// Url and Http switch off the address or the fetch function. Both rows that do so expect an error
// without any request having been sent.
struct TTsaCase {
  const char* Name;
  TTsaFault Fault;
  bool Url, Http;
  const char* Error;  // empty: accepted
};

const TTsaCase kTsaCases[] = {
    {"OpensslAnswer", tfNone, true, true, ""},
    {"OtherImprint", tfOtherImprint, true, true, "Zeitstempel passt nicht zur Anfrage."},
    {"OtherNonce", tfOtherNonce, true, true, "Zeitstempel: Nonce stimmt nicht."},
    {"NoNonceAccepted", tfNoNonce, true, true, ""},
    {"NoAddress", tfNone, false, true, "Kein Zeitstempeldienst angegeben."},
    {"NoFetchFunction", tfNone, true, false, "Kein Internetzugang für den Zeitstempel."},
};

class SigTsa : public testing::TestWithParam<TTsaCase> {};

TEST_P(SigTsa, AnswersAreCheckedAgainstTheRequest)
{
  SIG_WORLD();
  const TTsaCase& c = GetParam();
  // The hook is set before the request goes out, because it is called on the server's thread.
  if (c.Fault != tfNone) w.TsaOverride = [&c](const QByteArray& ARequest) { return FaultyTsa(ARequest, c.Fault); };
  const int before = w.Server.Requests();
  const QByteArray digest = PdfHash(haSha256, "signature value");
  QString error;
  QByteArray token;
  try {
    token = PdfRequestTimeStampToken(c.Url ? w.Server.Url("/tsa") : QString(), c.Http ? FvHttp() : TpdfHttpFunc(), haSha256, digest);
  } catch (const EpdfError& E) {
    error = E.Message();
  }
  // Cleared before the checks, since the world is shared and the next test expects genuine stamps
  // again.
  w.TsaOverride = nullptr;
  EXPECT_EQ(error.toStdString(), c.Error);
  if (!c.Url || !c.Http) {
    EXPECT_EQ(w.Server.Requests(), before);  // nothing was sent
  }
  // Also covers the accepted answer without a nonce: leaving the nonce out is tolerated, but the
  // token must still fit the digest and lead to the CA.
  if (error.isEmpty()) ExpectTokenVerifies(token, digest);
}

INSTANTIATE_TEST_SUITE_P(Sig, SigTsa, testing::ValuesIn(kTsaCases),
                         [](const testing::TestParamInfo<TTsaCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(SigDocTimeStamp, TwoStampsFollowOneAnother)
{
  SIG_WORLD();
  FV_REQUIRE_TOOL("qpdf");
  const QByteArray original = BlankPdf(1);
  auto doc = TpdfDocument::LoadFromBytes(original);
  const QByteArray first = PdfAddDocTimeStamp(*doc, w.Server.Url("/tsa"), FvHttp(), haSha256);
  auto again = TpdfDocument::LoadFromBytes(first);
  const QByteArray second = PdfAddDocTimeStamp(*again, w.Server.Url("/tsa"), FvHttp(), haSha256);
  ASSERT_TRUE(first.startsWith(original));
  ASSERT_TRUE(second.startsWith(first));
  ExpectQpdfCheck(second);
  auto read = TpdfDocument::LoadFromBytes(second);
  const std::vector<TSigEntry> entries = PdfSignatureEntries(*read);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].FullName, "Zeitstempel1");
  EXPECT_EQ(entries[1].FullName, "Zeitstempel2");
  for (const TSigEntry& e : entries) {
    EXPECT_EQ(e.Sig->NameValue(u"Type"), "DocTimeStamp");
    // M would be a time claimed by the signer. In a document time stamp the time comes from the
    // token alone.
    EXPECT_FALSE(e.Sig->Has(u"M"));
    ExpectDocTimeStampVerifies(*read, e, second);
  }
  // The second stamp covers the whole first file.
  TpdfArray* range = PdfDictArray(*read, entries[1].Sig, u"ByteRange");
  // The first range starts at 0 and ends where the hex string begins. If first has 5000 bytes, the
  // range must be at least 5000 long to take in all of it.
  EXPECT_GT(range->NumberAt(1, 0), first.size() - 1);
  // The second range ends exactly at the end of the file, so nothing follows the last stamp
  // unprotected.
  EXPECT_EQ(range->NumberAt(2, 0) + range->NumberAt(3, 0), second.size());
}

// ---- Placeholders and sizes ----

TEST(SigPlaceholders, ByteRangeIsExactAndTheFileKeepsItsLength)
{
  SIG_WORLD();
  auto doc = TpdfDocument::LoadFromBytes(BlankPdf(1));
  TpdfSignOptions o = TpdfSignOptions::Default();
  // The size counts CMS bytes. Each takes two hex digits, so 9000 reserves 18000 characters.
  o.ContentsSize = 9000;
  const QByteArray file = PdfSignDocument(*doc, TpdfSigner::FromPkcs12(w.Rsa), o);
  auto read = TpdfDocument::LoadFromBytes(file);
  const std::vector<TSigEntry> entries = PdfSignatureEntries(*read);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].FullName, "Signatur1");
  // "/Contents <" has 11 characters, so adding 10 gives the offset of '<' itself. The bracket
  // belongs to the part left out of the hash.
  const qsizetype s = file.indexOf("/Contents <") + 10;
  // One past '>': 18000 digits plus two brackets. If s is 1000, e is 19002, and a file of 20000
  // bytes must carry [0 1000 19002 998].
  const qsizetype e = s + 2 * 9000 + 2;
  EXPECT_EQ(file[e - 1], '>');
  // The real numbers are usually shorter than the reserved entry of 36 characters, which has room
  // for three ten-digit numbers. Blanks fill the rest, because any shift would make the offsets
  // just written wrong.
  const QByteArray expected = QStringLiteral("[0 %1 %2 %3]").arg(s).arg(e).arg(file.size() - e).toLatin1().leftJustified(36, ' ');
  EXPECT_TRUE(file.contains("/ByteRange " + expected + "/Contents")) << expected.constData();
  // An empty reason leaves no entry behind, not even an empty string.
  EXPECT_FALSE(entries[0].Sig->Has(u"Reason"));

  // A placeholder sought where the dictionary does not hold it is refused.
  EXPECT_THROW(PdfPreparePlaceholders(BlankPdf(1), 9, 100, haSha256), EpdfError);
}

TEST(SigPlaceholders, TooSmallReserveFailsAndLargerSucceeds)
{
  SIG_WORLD();
  TpdfSignOptions o = TpdfSignOptions::Default();
  // 200 bytes cannot hold even the EC signature with its certificate, while 3000 suffice further
  // down. Signing must report this and not write a CMS that is cut off.
  o.ContentsSize = 200;
  auto doc = TpdfDocument::LoadFromBytes(BlankPdf(1));
  try {
    PdfSignDocument(*doc, TpdfSigner::FromPkcs12(w.Ec), o);
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& E) {
    EXPECT_TRUE(E.Message().startsWith("Signatur zu groß (")) << E.Message().toStdString();
  }
  o.ContentsSize = 3000;
  // Loaded afresh, because the failed attempt may already have added a field to doc.
  auto again = TpdfDocument::LoadFromBytes(BlankPdf(1));
  EXPECT_FALSE(PdfSignDocument(*again, TpdfSigner::FromPkcs12(w.Ec), o).isEmpty());
}

TEST(SigFields, NamesCountOnlySignatureFields)
{
  SIG_WORLD();
  auto doc = TpdfDocument::LoadFromBytes(BlankPdf(1));
  EXPECT_FALSE(PdfHasSignatures(*doc));
  EXPECT_EQ(PdfUniqueSignatureFieldName(*doc, "Signatur"), "Signatur1");
  PdfAddSignatureField(*doc, 0, TpdfRect(), "Signatur1");
  PdfAddSignatureField(*doc, 0, TpdfRect(), "Signatur3");
  // The lowest free number is taken, not the highest plus one: with 1 and 3 in use the answer is
  // 2.
  EXPECT_EQ(PdfUniqueSignatureFieldName(*doc, "Signatur"), "Signatur2");
  EXPECT_FALSE(PdfHasSignatures(*doc));  // fields without V
  try {
    PdfAddSignatureField(*doc, 0, TpdfRect(), "Signatur3");
    ADD_FAILURE();
  } catch (const EpdfError& E) {
    EXPECT_EQ(E.Message().toStdString(), "Ein Feld \"Signatur3\" gibt es schon.");
  }
  // An existing unsigned field is used; a signed one is refused.
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.FieldName = "Signatur3";
  // The two added fields have not been saved yet, so signing has to write them along with the
  // signature.
  const QByteArray file = PdfSignDocument(*doc, TpdfSigner::FromPkcs12(w.Ec), o);
  auto read = TpdfDocument::LoadFromBytes(file);
  // Signatur1 exists in the file too but carries no value, so it does not appear among the
  // entries.
  EXPECT_EQ(PdfSignatureEntries(*read).front().FullName, "Signatur3");
  try {
    PdfSignDocument(*read, TpdfSigner::FromPkcs12(w.Ec), o);
    ADD_FAILURE();
  } catch (const EpdfError& E) {
    EXPECT_EQ(E.Message().toStdString(), "Das Feld \"Signatur3\" ist bereits signiert.");
  }
}

// ---- Fetching ----

TEST(SigFetch, OnlyHttpAndHttpsWithinTheCaps)
{
  SIG_WORLD();
  const TpdfHttpFunc http = FvHttp();
  // Replaces the handler of the shared world. The tests that follow need the CRL, TSA and OCSP
  // answers again, hence InstallHandler at the end of this test.
  w.Server.SetHandler([](const QByteArray&, const QByteArray& APath, const QByteArray&) {
    // The scheme has to be checked again after a redirect; a check of the first address alone
    // would let this one through to a local file.
    if (APath == "/redirect-file") return TSigResponse{302, {}, "file:///etc/passwd", {}};
    if (APath == "/redirect-ok") return TSigResponse{302, {}, "/ok", {}};
    if (APath == "/ok") return TSigResponse{200, "fine", {}, {}};
    // Exactly one byte above the cap, so an off-by-one in the limit would show.
    if (APath == "/huge") return TSigResponse{200, QByteArray(kFvHttpMaxResponse + 1, 'x'), {}, {}};
    return TSigResponse{404, {}, {}, {}};
  });
  // Turns a fetch into its error text. An empty result means that the fetch succeeded.
  const auto error = [&](const QString& AUrl) {
    try {
      http(AUrl, {}, {});
    } catch (const Exception& E) {
      return E.Message();
    }
    return QString();
  };
  // Refused by scheme or for lack of a host. Nothing listens at these addresses, so the fixed
  // message also shows that no connection error was reported instead.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "dict://127.0.0.1/", "http:///nohost"})
    EXPECT_EQ(error(url), QString(url) + ": Adresse nicht erlaubt.");
  EXPECT_EQ(http(w.Server.Url("/redirect-ok"), {}, {}), "fine");
  // The wording is left open here, only a failure is required.
  EXPECT_FALSE(error(w.Server.Url("/redirect-file")).isEmpty());
  EXPECT_EQ(error(w.Server.Url("/missing")), w.Server.Url("/missing") + ": HTTP 404");
  EXPECT_EQ(error(w.Server.Url("/huge")), w.Server.Url("/huge") + ": Antwort zu groß.");

  int calls = 0;
  const TpdfHttpFunc limited = PdfLimitFetches([&](const QString&, const QString&, const QByteArray&) {
    ++calls;
    return QByteArray("x");
  }, 2);
  limited("a", {}, {});
  limited("b", {}, {});
  // The wrapper counts calls and throws on the third without passing it on, which is why calls
  // stays at 2.
  EXPECT_THROW(limited("c", {}, {}), Exception);
  EXPECT_EQ(calls, 2);
  w.InstallHandler();
}

TEST(SigFetch, AddressesPerCertificateAreCapped)
{
  SIG_WORLD();
  // Five CA-issuer and five OCSP addresses that all fail, and an ldap one that is never fetched.
  QString aia = "authorityInfoAccess = caIssuers;URI:ldap://127.0.0.1/x";
  // Each round adds one issuer address and one OCSP address with the same URL. The handler answers
  // 404 to all of them, so every address within the cap is tried and none ends the search early.
  for (int i = 0; i < 5; ++i) aia += QStringLiteral(", caIssuers;URI:%1, OCSP;URI:%1").arg(w.Server.Url(QStringLiteral("/none%1").arg(i)));
  w.Pki.Issue("many", "/CN=Many Addresses", "tsa", "basicConstraints = CA:FALSE\n" + aia + "\n");
  const TpdfCertificate many(w.Pki.Der("many"));
  QStringList fetched;
  const TpdfHttpFunc http = [&](const QString& AUrl, const QString& AType, const QByteArray& ABody) {
    fetched.append(AUrl);
    return FvHttp()(AUrl, AType, ABody);
  };
  TpdfCertificateList pool(true);
  const auto chain = PdfBuildCertificateChain(&many, pool, http);
  // No issuer could be fetched and the pool is empty, so the chain holds the certificate itself
  // and nothing else.
  EXPECT_EQ(chain.size(), 1u);
  EXPECT_EQ(fetched.size(), kSigMaxAddressesPerCert);
  for (const QString& url : fetched) EXPECT_TRUE(url.startsWith("http://")) << url.toStdString();

  // With its issuer known, OCSP and then CRL addresses are capped the same way.
  fetched.clear();
  TValidationData data;
  // The TSA certificate stands in second place because it issued "many". It has no issuer of its
  // own in the list, so the fetches counted below are those for "many" alone.
  PdfCollectValidationData({&many, w.Tsa.get()}, http, data);
  EXPECT_EQ(fetched.size(), kSigMaxAddressesPerCert);
  EXPECT_EQ(data.Certs.Count(), 2);
  EXPECT_TRUE(data.Ocsps.isEmpty());
  data.AddOcsp("a");
  // The same answer added twice is kept once: a, a and b leave two entries.
  data.AddOcsp("a");
  data.AddOcsp("b");
  EXPECT_EQ(data.Ocsps.size(), 2);
}

// ---- Validation ----

// A signer from key and certificate files of the test PKI.
struct TFileSigner {
  // Signer() passes a raw pointer to Cert, so the object has to live until signing is done. A
  // temporary such as LoadSigner("revoked").Signer() inside a call lasts to the end of that full
  // expression.
  std::unique_ptr<TpdfCertificate> Cert;
  TpdfPrivateKey Key;
  TpdfSigner Signer() const { return TpdfSigner::FromKey(Cert.get(), {World()->Ca.get()}, Key); }
};

TFileSigner LoadSigner(const QString& AName)
{
  TSigWorld& w = *World();
  TFileSigner s;
  s.Cert = std::make_unique<TpdfCertificate>(w.Pki.Der(AName));
  s.Key = TpdfPrivateKey::FromDer(TTestPki::Openssl({"pkey", "-in", w.Pki.KeyPath(AName), "-outform", "DER"}));
  return s;
}

// A certificate of the test CA with a chosen validity (openssl ca -startdate/-enddate).
void IssueDated(const QString& AName, const QString& AStart, const QString& AEnd, const QString& AExt)
{
  TSigWorld& w = *World();
  // Goes through `openssl ca` with the CA's own configuration, so the certificate enters the index
  // and can be revoked later. The dates have the form YYYYMMDDHHMMSSZ.
  const QString key = w.Pki.NewKey(AName, "rsa");
  const QString csr = w.Pki.Dir + "/" + AName + ".csr";
  const QString ext = w.Pki.Dir + "/" + AName + ".ext";
  // -extensions names the section [ e ] of this file, so the heading and the argument must agree.
  FvTestWriteFile(ext, ("[ e ]\n" + AExt).toUtf8());
  TTestPki::Openssl({"req", "-new", "-key", key, "-subj", "/CN=" + AName + "/O=Folvane Test", "-config", w.Pki.Dir + "/ca.cnf", "-out", csr});
  TTestPki::Openssl({"ca", "-batch", "-notext", "-config", w.Pki.Dir + "/ca.cnf", "-extfile", ext, "-extensions", "e",
                     "-startdate", AStart, "-enddate", AEnd, "-cert", w.Pki.CertPath("ca"), "-keyfile", w.Pki.KeyPath("ca"),
                     "-in", csr, "-out", w.Pki.CertPath(AName)});
}

QByteArray Sign(const QByteArray& AFile, const TpdfSigner& ASigner, TpdfSignOptions AOptions)
{
  auto doc = TpdfDocument::LoadFromBytes(AFile);
  return PdfSignDocument(*doc, ASigner, AOptions);
}

// Applies a change and saves it as a further revision behind the existing bytes. The signed ranges
// stay untouched, so a signature's hash still fits and only the judgement of the later changes
// decides.
QByteArray Update(const QByteArray& AFile, const std::function<void(TpdfDocument&)>& AChange)
{
  auto doc = TpdfDocument::LoadFromBytes(AFile);
  AChange(*doc);
  doc->NoteEdit();
  return doc->SaveToBytes(TpdfSaveOptions::Incremental());
}

// One page with a text field and a text annotation.
QByteArray FormPdf()
{
  TpdfDocument doc;
  TpdfPage* page = doc.InsertPage(0, TpdfRect{0, 0, 595, 842});
  auto field = std::make_unique<TpdfDict>();
  field->PutName("Type", "Annot");
  field->PutName("Subtype", "Widget");
  field->PutName("FT", "Tx");
  field->PutText("T", "Name");
  field->Put("Rect", TpdfArray::FromNumbers({50, 600, 250, 620}));
  const int32_t fieldNum = doc.AddObject(std::move(field));
  auto note = std::make_unique<TpdfDict>();
  note->PutName("Type", "Annot");
  note->PutName("Subtype", "Text");
  note->PutText("Contents", "Hinweis");
  note->Put("Rect", TpdfArray::FromNumbers({300, 600, 320, 620}));
  const int32_t noteNum = doc.AddObject(std::move(note));
  // The order counts: the form field is annotation 0 and the note annotation 1. The case
  // AnnotationRemovedAfterP2 deletes number 1.
  page->Annotations(true)->Add(std::make_unique<TpdfRef>(fieldNum, 0));
  page->Annotations(true)->Add(std::make_unique<TpdfRef>(noteNum, 0));
  auto form = std::make_unique<TpdfDict>();
  form->Put("Fields", std::make_unique<TpdfArray>())->Add(std::make_unique<TpdfRef>(fieldNum, 0));
  doc.Catalog()->Put("AcroForm", std::move(form));
  return doc.SaveToBytes();
}

TpdfSignOptions Certify(TpdfCertifyLevel AP)
{
  TpdfSignOptions o = Options(slBB);
  o.Certify = AP;
  return o;
}

// The CMS of the first signature made again over the same bytes with other parameters.
QByteArray Resign(const QByteArray& AFile, const TFileSigner& AKey, const QList<QByteArray>& AExtraAttrs)
{
  auto doc = TpdfDocument::LoadFromBytes(AFile);
  const TSigEntry e = PdfSignatureEntries(*doc).front();
  TpdfArray* r = PdfDictArray(*doc, e.Sig, u"ByteRange");
  // b is the offset of '<' and c the offset just after '>'. Hashing from c to the end of the file
  // presumes that the first signature is also the last revision.
  const qsizetype b = qsizetype(r->NumberAt(1, 0)), c = qsizetype(r->NumberAt(2, 0));
  TpdfCmsSignParams params = TpdfCmsSignParams::Create(AKey.Cert.get(), AKey.Key, haSha256);
  params.ExtraSignedAttrs = AExtraAttrs;
  const QByteArray cms = PdfBuildSignedData(PdfHash(haSha256, AFile.left(b) + AFile.mid(c)), params);
  QByteArray out = AFile;
  const QByteArray hex = cms.toHex().toUpper();
  // Overwrites only the hex digits between the brackets. With b = 1000 and c = 19002 there is room
  // for 18000; the remainder is filled with '0' so that the file keeps its length and ByteRange
  // stays true. The new CMS must fit into the old reserve.
  out.replace(b + 1, c - b - 2, hex + QByteArray(c - b - 2 - hex.size(), '0'));
  return out;
}

// A file signed by pdfsig -add-signature with the RSA ID imported into the NSS database.
QByteArray PdfsigSigned(const QByteArray& AFile)
{
  TSigWorld& w = *World();
  // The NSS database lasts as long as the world, and several cases come through here, so the ID is
  // imported once per process. The nickname used for signing is made up of the CN and O of the
  // "rsa" certificate.
  static bool imported = false;
  if (!imported) {
    FvTestRunTool("pk12util", {"-i", w.Pki.Dir + "/rsa.p12", "-d", "sql:" + w.NssDir, "-W", "geheim"});
    imported = true;
  }
  const QString in = FvTestTempDir() + "/in.pdf", out = FvTestTempDir() + "/out.pdf";
  FvTestWriteFile(in, AFile);
  const TFvToolResult r = FvTestRunTool("pdfsig", {"-nssdir", "sql:" + w.NssDir, "-add-signature", "-nick", "Rita Rsa - Folvane Test",
                                                   "-reason", "Freigabe", in, out});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  return FvTestReadFile(out);
}

struct TVerifyCase {
  const char* Name;
  // A function and not a finished file: the table is set up before main, when there is no world
  // yet. Each file is made when its case runs.
  std::function<QByteArray()> Make;
  TpdfSigValidity Verdict;  // of the first signature
  const char* Level;
  const char* Note;         // a note the first signature carries; empty: none expected
  int PdfsigIntact;         // pdfsig on the signed bytes: 1 valid, 0 invalid, -1 not compared
  int PdfsigTrusted;        // 1 trusted, 0 not, -1 not compared
};

const char* const kChanged = "Die späteren Änderungen sind nicht erlaubt.";

// The two pdfsig columns tell integrity from later changes. Where pdfsig finds the signed bytes
// valid and the verdict is svInvalid nonetheless, the reason lies in what was appended or in the
// certificate, not in the signed bytes. svUnknown stands for an intact signature whose signer
// cannot be confirmed.
const TVerifyCase kVerifyCases[] = {
    {"Intact", [] { return Sign(BlankPdf(), TpdfSigner::FromPkcs12(World()->Rsa), Options(slBB)); }, svValid, "PAdES B-B", "", 1, 1},
    {"FlippedByte",
     [] {
       QByteArray f = Sign(BlankPdf(), TpdfSigner::FromPkcs12(World()->Rsa), Options(slBB));
       // Byte 12 lies near the start of the file and so within the first signed range. Flipping
       // one bit changes the document hash while the CMS itself stays as it was.
       f[12] = char(f[12] ^ 0x01);
       return f;
     },
     svInvalid, "PAdES B-B", "Das Dokument wurde im signierten Bereich verändert (Hashwert stimmt nicht).", 0, -1},
    {"ContentUpdate",
     [] {
       // Drawing on a page after signing leaves the signed bytes alone, so pdfsig still reports a
       // valid signature. The verdict has to come from comparing the revisions.
       return Update(Sign(BlankPdf(), TpdfSigner::FromPkcs12(World()->Ec), Options(slBB)),
                     [](TpdfDocument& D) { D.GetPage(0)->AddContent("0 0 1 rg 10 10 100 100 re f", false); });
     },
     svInvalid, "PAdES B-B", kChanged, 1, 1},
    {"ApprovalAfterP1",
     [] {
       // A certification with P 1 permits no change at all, so even a proper second signature
       // makes the first one invalid. The next case shows that P 2 permits it.
       const QByteArray c = Sign(BlankPdf(), TpdfSigner::FromPkcs12(World()->Rsa), Certify(clNoChanges));
       return Sign(c, TpdfSigner::FromPkcs12(World()->Ec), Options(slBB));
     },
     svInvalid, "PAdES B-B", kChanged, 1, 1},
    {"ApprovalAfterP2",
     [] {
       const QByteArray c = Sign(BlankPdf(), TpdfSigner::FromPkcs12(World()->Rsa), Certify(clFormFill));
       return Sign(c, TpdfSigner::FromPkcs12(World()->Ec), Options(slBB));
     },
     svValid, "PAdES B-B", "", 1, 1},
    {"FormFillAfterP2",
     [] {
       const QByteArray c = Sign(FormPdf(), TpdfSigner::FromPkcs12(World()->Rsa), Certify(clFormFill));
       // Filling in a field is permitted by P 2. The verdict stays valid, but the reader is told
       // by a note that the file has changed since.
       return Update(c, [](TpdfDocument& D) {
         for (const TpdfField& f : PdfReadFields(D))
           if (f.FullName == "Name") f.Dict->PutText("V", "Erika Mustermann");
       });
     },
     svValid, "PAdES B-B", "Das Dokument wurde nach dem Signieren geändert.", 1, 1},
    {"Blt", [] { return Sign(BlankPdf(), TpdfSigner::FromPkcs12(World()->Rsa), Options(slBLT)); }, svValid, "PAdES B-LT", "", 1, 1},
    {"SignedByPdfsig", [] { return PdfsigSigned(BlankPdf()); }, svValid, "adbe.pkcs7.detached", "", 1, 1},
    {"PdfsigThenContentUpdate",
     [] {
       return Update(PdfsigSigned(BlankPdf()), [](TpdfDocument& D) { D.GetPage(1)->AddContent("1 0 0 rg 0 0 50 50 re f", false); });
     },
     svInvalid, "adbe.pkcs7.detached", kChanged, 1, 1},
    {"Blta", [] { return Sign(BlankPdf(), TpdfSigner::FromPkcs12(World()->Ec), Options(slBLTA)); }, svValid, "PAdES B-LTA", "", 1, 1},
    {"Revoked",
     [] {
       TSigWorld& w = *World();
       w.Pki.Issue("revoked", "/CN=Revoked Signer/O=Folvane Test", "ca", w.Eext(true));
       // Revoked before the file is signed, so the OCSP answer collected for slBLT already says
       // so. Signing goes through all the same; the check comes with validation.
       w.Pki.Revoke("ca", "revoked");
       return Sign(BlankPdf(), LoadSigner("revoked").Signer(), Options(slBLT));
     },
     svInvalid, "PAdES B-LT", "Das Zertifikat wurde vor dem Signaturzeitpunkt gesperrt.", 1, 0},
    {"Expired",
     [] {
       // Signing with an expired certificate succeeds too. The hash and signature are right, so
       // the outcome is svUnknown and not svInvalid.
       IssueDated("expired", "20200101000000Z", "20210101000000Z", "keyUsage = critical, digitalSignature\n");
       return Sign(BlankPdf(), LoadSigner("expired").Signer(), Options(slBB));
     },
     svUnknown, "PAdES B-B", "Das Zertifikat war zum Signaturzeitpunkt nicht gültig.", 1, 0},
    {"Untrusted",
     [] {
       TSigWorld& w = *World();
       // A self-signed certificate that is in neither the trust list nor the NSS database. No
       // issuer is given along with it, so there is no path to a trusted CA.
       w.Pki.Root("stranger", "/CN=Stranger", "keyUsage = critical, digitalSignature\n");
       TFileSigner s = LoadSigner("stranger");
       return Sign(BlankPdf(), TpdfSigner::FromKey(s.Cert.get(), {}, s.Key), Options(slBB));
     },
     svUnknown, "PAdES B-B", "Die Identität des Unterzeichners ist nicht bestätigt (Zertifikat nicht vertrauenswürdig).", 1, 0},
    // One crafted file per fault of a careless validator; pdfsig falls for some of them.
    {"WrappedDictionary",
     [] {
       const QByteArray f = Sign(BlankPdf(), TpdfSigner::FromPkcs12(World()->Rsa), Options(slBB));
       // Writes the signature dictionary again in a later revision. The signed bytes are
       // unchanged, but the Contents now in force lies in the appended part, outside the gap that
       // its ByteRange describes.
       return Update(f, [](TpdfDocument& D) { PdfSignatureEntries(D).front().Sig->PutText("Name", "Jemand Anderes"); });
     },
     svInvalid, "", "Der signierte Bereich ist ungültig (ByteRange).", -1, -1},
    {"EndEntityAsIssuer",
     [] {
       TSigWorld& w = *World();
       // Issued with the key of the RSA signer, whose certificate says CA:FALSE. Every signature
       // up to the trusted CA is correct, so only the check of basicConstraints can refuse this
       // chain.
       w.Pki.Issue("underling", "/CN=Underling/O=Folvane Test", "rsa", "keyUsage = critical, digitalSignature\n");
       TFileSigner s = LoadSigner("underling");
       const TpdfCertificate* rsa = w.Rsa.Certificates.front().get();
       return Sign(BlankPdf(), TpdfSigner::FromKey(s.Cert.get(), {rsa, w.Ca.get()}, s.Key), Options(slBB));
     },
     svUnknown, "PAdES B-B", "Die Zertifikatskette ist ungültig: \"Rita Rsa\" ist keine Zertifizierungsstelle.", 1, 0},
    {"BackdatedAfterRevocation",
     [] {
       TSigWorld& w = *World();
       // The validity from 2020 to 2040 includes the claimed signing time of 2021, so the case
       // cannot be decided by the certificate's dates.
       IssueDated("stolen", "20200101000000Z", "20400101000000Z",
                  "keyUsage = critical, digitalSignature\nauthorityInfoAccess = OCSP;URI:" + w.Server.Url("/ocsp") + "\n");
       w.Pki.Revoke("ca", "stolen");
       TpdfSignOptions o = Options(slBB);
       // The claimed time lies before the revocation, but slBB carries no time stamp that would
       // prove it. The validator must not excuse the signature on the signer's word alone.
       o.SigningTimeUtc = FvDateTimeFromQt(QDateTime(QDate(2021, 1, 1), QTime(12, 0), Qt::UTC));
       return Sign(BlankPdf(), LoadSigner("stolen").Signer(), o);
     },
     svInvalid, "PAdES B-B", "Das Zertifikat wurde vor dem Signaturzeitpunkt gesperrt.", -1, -1},
    {"SigningCertificateOfAnother",
     [] {
       TSigWorld& w = *World();
       const QByteArray f = Sign(BlankPdf(), TpdfSigner::FromPkcs12(w.Rsa), Options(slBB));
       // Names the CA's certificate; the padding entry makes it sort behind the genuine
       // attribute in the DER set, so it is the one a reader keeps.
       const QByteArray ids = DerSequence({DerSequence({DerOctetString(PdfHash(haSha256, w.Ca->Raw()))}),
                                           DerSequence({DerOctetString(QByteArray(300, 'p'))})});
       // The OID is that of the attribute signingCertificateV2, which binds a signature to its
       // certificate by hash. In DER the length stands right behind the tag, so the 300 padding
       // bytes make this attribute larger than the genuine one at an early byte.
       const QByteArray other = DerSequence({DerOid("1.2.840.113549.1.9.16.2.47"), DerSet({DerSequence({ids})})});
       return Resign(f, LoadSigner("rsa"), {other});
     },
     svInvalid, "PAdES B-B", "Das Signaturattribut nennt ein anderes Zertifikat als das des Unterzeichners.", -1, -1},
    {"AnnotationRemovedAfterP2",
     [] {
       const QByteArray c = Sign(FormPdf(), TpdfSigner::FromPkcs12(World()->Rsa), Certify(clFormFill));
       // Removes the note of FormPdf, not the field. P 2 permits filling in forms but not changing
       // annotations.
       return Update(c, [](TpdfDocument& D) { D.GetPage(0)->Annotations(false)->Delete(1); });
     },
     svInvalid, "PAdES B-B", kChanged, 1, 1},
    {"XfaAddedAfterP2",
     [] {
       const QByteArray c = Sign(FormPdf(), TpdfSigner::FromPkcs12(World()->Rsa), Certify(clFormFill));
       return Update(c, [](TpdfDocument& D) {
         // XFA is a second description of the form, which some viewers show in place of the
         // fields. Adding one can change what is seen although no field was touched.
         const int32_t xfa = D.AddObject(std::make_unique<TpdfStream>(std::make_unique<TpdfDict>(), "<xdp:xdp/>"));
         PdfDictDict(D, D.Catalog(), u"AcroForm")->PutRef("XFA", xfa, 0);
       });
     },
     svInvalid, "PAdES B-B", kChanged, 1, 1},
    {"OldObjectListedAsValidationData",
     [] {
       TpdfDocument base;
       base.InsertPage(0, TpdfRect{0, 0, 595, 842});
       // Gives the signed revision an Info dictionary, whose object number is taken over further
       // down.
       PdfInfoDict(base, true)->PutText("Title", "Alt");
       const QByteArray f = Sign(base.SaveToBytes(), TpdfSigner::FromPkcs12(World()->Rsa), Options(slBB));
       return Update(f, [](TpdfDocument& D) {
         TpdfPage* page = D.GetPage(0);
         page->SetContentData("0 0 1 rg 10 10 300 300 re f", false);
         const int32_t content = PdfAs<TpdfRef>(page->Dict()->Get(u"Contents"))->Num();
         // The new content takes the number of an object of the signed revision: the Info.
         const int32_t info = PdfAs<TpdfRef>(D.Trailer()->Get(u"Info"))->Num();
         // The Info object becomes a copy of the new page content, and the page is then pointed at
         // it. In this way the visible change sits in an object number that the signed file
         // already had.
         D.ReplaceObject(info, D.GetObject(content)->Clone());
         page->Dict()->PutRef("Contents", info, 0);
         TValidationData data;
         PdfWriteDss(D, data, {});
         // Lists that same object among the certificates of the DSS. A comparison that exempts
         // everything the DSS refers to would miss the changed page, so only objects that are new
         // and really validation data may be exempt.
         PdfDictArray(D, PdfDictDict(D, D.Catalog(), u"DSS"), u"Certs")->Add(std::make_unique<TpdfRef>(info, 0));
       });
     },
     svInvalid, "PAdES B-B", kChanged, 1, 1},
};

class SigVerify : public testing::TestWithParam<TVerifyCase> {};

TEST_P(SigVerify, VerdictNotesReportAndPdfsig)
{
  SIG_WORLD();
  FV_REQUIRE_TOOL("pdfsig");
  FV_REQUIRE_TOOL("certutil");
  const TVerifyCase& c = GetParam();
  const QByteArray file = c.Make();
  ASSERT_FALSE(file.isEmpty());
  auto doc = TpdfDocument::LoadFromBytes(file);
  // The options keep only a pointer to this list, so it has to outlive the verification. It holds
  // the test CA alone, as the NSS database does, which makes the two trust verdicts comparable.
  TpdfCertificateList trusted(false);
  trusted.Add(w.Ca.get());
  TpdfVerifyOptions o;
  o.Trusted = &trusted;
  o.Http = FvHttp();
  const std::vector<TpdfSignatureInfo> infos = PdfVerifySignatures(*doc, o);
  ASSERT_FALSE(infos.empty());
  const TpdfSignatureInfo& i = infos.front();
  EXPECT_EQ(i.Validity, c.Verdict) << i.Messages.join(" | ").toStdString();
  // An empty level in the table means that the level is not compared.
  if (*c.Level) {
    EXPECT_EQ(i.Level.toStdString(), c.Level);
  }
  if (*c.Note) {
    EXPECT_TRUE(i.Messages.contains(QString::fromUtf8(c.Note))) << i.Messages.join(" | ").toStdString();
  } else {
    // An empty note is a strict expectation: there may be no message whatever, not merely none of
    // a given text.
    EXPECT_TRUE(i.Messages.isEmpty()) << i.Messages.join(" | ").toStdString();
  }
  // Later signatures are not compared with the table, but a fault of the first must not spill over
  // to them.
  for (size_t k = 1; k < infos.size(); ++k) EXPECT_NE(infos[k].Validity, svInvalid) << infos[k].FieldName.toStdString();

  // The report states the verdict and every note.
  const QString report = PdfSignatureReport(infos);
  const QString verdict = c.Verdict == svValid ? "GÜLTIG" : c.Verdict == svInvalid ? "UNGÜLTIG" : "UNBEKANNT (Identität nicht bestätigt)";
  EXPECT_TRUE(report.startsWith("Signatur „" + i.FieldName + "“: " + verdict + "\r\n")) << report.toStdString();
  // The last message may stand at the very end of the report without a line break, hence the
  // second way to match.
  for (const QString& m : i.Messages) EXPECT_TRUE(report.contains("  Hinweis: " + m + "\r\n") || report.endsWith("  Hinweis: " + m));

  // pdfsig judges the signed bytes and the certificate.
  const QList<TPdfsigSig> sigs = Pdfsig(file);
  ASSERT_FALSE(sigs.isEmpty());
  if (c.PdfsigIntact >= 0) {
    EXPECT_EQ(sigs.front().Valid == "Signature is Valid.", c.PdfsigIntact == 1) << sigs.front().Valid.toStdString();
    // Checks our two flags against pdfsig's single answer, so a case fails if either side changes
    // its mind.
    EXPECT_EQ(i.DigestValid && i.SignatureValid, c.PdfsigIntact == 1);
  }
  if (c.PdfsigTrusted >= 0) {
    EXPECT_EQ(sigs.front().Trust == "Certificate is Trusted.", c.PdfsigTrusted == 1) << sigs.front().Trust.toStdString();
    // pdfsig folds trust, revocation and validity into one statement. Our result keeps them apart,
    // so all three must hold to match "Certificate is Trusted.".
    EXPECT_EQ(i.Trusted && i.Revocation != rvRevoked && i.CertificateValidAtSigning, c.PdfsigTrusted == 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Sig, SigVerify, testing::ValuesIn(kVerifyCases),
                         [](const testing::TestParamInfo<TVerifyCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(SigLtv, AddLtvWritesChainsAndRevocationForEverySignature)
{
  SIG_WORLD();
  FV_REQUIRE_TOOL("pdfsig");
  // From the inside out: RSA signs first and with a time stamp, then EC signs without one. The
  // levels expected at the end depend on this difference.
  const QByteArray signedFile = Sign(Sign(BlankPdf(), TpdfSigner::FromPkcs12(w.Rsa), Options(slBT)),
                                     TpdfSigner::FromPkcs12(w.Ec), Options(slBB));
  auto doc = TpdfDocument::LoadFromBytes(signedFile);
  // The data is appended as another revision, so both signatures remain intact, which the pdfsig
  // loop confirms.
  const QByteArray ltv = PdfAddLtv(*doc, FvHttp(), nullptr);
  ASSERT_TRUE(ltv.startsWith(signedFile));
  auto read = TpdfDocument::LoadFromBytes(ltv);
  TpdfDict* vri = PdfDictDict(*read, PdfDictDict(*read, read->Catalog(), u"DSS"), u"VRI");
  ASSERT_NE(vri, nullptr);
  // One entry per signature, each found by the SHA-1 of its Contents in the loop below.
  ASSERT_EQ(vri->Count(), 2);
  for (const TSigEntry& e : PdfSignatureEntries(*read))
    EXPECT_TRUE(vri->Has(PdfBytesToHex(PdfHash(haSha1, Contents(*read, e))))) << e.FullName.toStdString();
  TpdfCertificateList pool(true);
  TValidationData data;
  PdfReadDss(*read, pool, data);
  EXPECT_EQ(pool.Count(), 4);  // two signers, the CA and the TSA
  EXPECT_EQ(data.Ocsps.size(), 2);  // RSA signer and TSA
  EXPECT_EQ(data.Crls.size(), 1);   // EC signer
  for (const TPdfsigSig& s : Pdfsig(ltv)) EXPECT_EQ(s.Valid.toStdString(), "Signature is Valid.");
  // Both signatures now reach B-LT or stay B-B by what they carry.
  TpdfCertificateList trusted(false);
  trusted.Add(w.Ca.get());
  TpdfVerifyOptions o;
  o.Trusted = &trusted;
  // No fetch function is set in the options, so a revocation status can come only from what the
  // file itself holds.
  const auto infos = PdfVerifySignatures(*read, o);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].Level.toStdString(), "PAdES B-LT");
  // The EC signature now has its chain and CRL in the file as well. Without a time stamp it still
  // does not reach B-LT.
  EXPECT_EQ(infos[1].Level.toStdString(), "PAdES B-B");
  EXPECT_EQ(infos[0].RevocationSource.toStdString(), "OCSP (eingebettet)");
  EXPECT_EQ(infos[0].Validity, svValid);
}

// Each case picks a certificate, what is embedded, the time to judge for and whether fetching is
// permitted; Source then says which way the status was found.
struct TRevocationCase {
  const char* Name;
  const char* Cert;
  bool Embedded;     // the signer's OCSP answer and the CRL are in the validation data
  double AtOffset;   // days from now for the validation time
  bool Fetch;
  TpdfRevocationStatus Status;
  const char* Source;
};

// The embedded OCSP answer is good for one day (-ndays 1), so 30 days ahead it no longer counts
// and, without fetching, the status stays open. With -30 the judged time lies before the
// revocation, so the same revoked certificate is good. The last row needs no query: the
// certificate itself carries the nocheck extension.
const TRevocationCase kRevocationCases[] = {
    {"EmbeddedGood", "rsa", true, 0, false, rvGood, "OCSP (eingebettet)"},
    {"EmbeddedTooOldForLaterTime", "rsa", true, 30, false, rvNotChecked, ""},
    {"NothingEmbeddedNoFetch", "rsa", false, 0, false, rvNotChecked, ""},
    {"OnlineOcsp", "rsa", false, 0, true, rvGood, "OCSP (online)"},
    {"OnlineCrl", "ec", false, 0, true, rvGood, "CRL (online)"},
    {"RevokedOnline", "revoked2", false, 0, true, rvRevoked, "OCSP (online)"},
    {"RevokedAfterTheTime", "revoked2", false, -30, true, rvGood, "OCSP (online)"},
    {"NoCheckExtension", "nocheck", false, 0, true, rvGood, "ocsp-nocheck"},
};

class SigRevocation : public testing::TestWithParam<TRevocationCase> {};

TEST_P(SigRevocation, EmbeddedFirstThenOnline)
{
  SIG_WORLD();
  const TRevocationCase& c = GetParam();
  // All cases share the world, and these certificates are needed only once. Making them here,
  // whichever case runs first, keeps single cases runnable on their own.
  static bool made = false;
  if (!made) {
    w.Pki.Issue("revoked2", "/CN=Revoked Two/O=Folvane Test", "ca", w.Eext(true));
    w.Pki.Revoke("ca", "revoked2");
    // For this extension openssl looks only at the name; the value after the equals sign has no
    // effect.
    w.Pki.Issue("nocheck", "/CN=No Check/O=Folvane Test", "ca", w.Eext(true) + "noCheck = ignored\n");
    made = true;
  }
  const TpdfCertificate cert(w.Pki.Der(c.Cert));
  TValidationData data;
  if (c.Embedded) {
    // Asks the world's own responder, so the embedded answer is as fresh as an online one and
    // differs only in where it is found.
    data.AddOcsp(FvHttp()(w.Server.Url("/ocsp"), "application/ocsp-request", PdfBuildOcspRequest(cert, *w.Ca)));
    data.AddCrl(w.Pki.Crl("ca", true));
  }
  QString source;
  // An empty TpdfHttpFunc means that nothing may be fetched. AtOffset is in days, the unit in
  // which times are counted, and can be added directly.
  const TpdfRevocationStatus status = PdfCheckRevocation(cert, *w.Ca, data, PdfNowUtc() + c.AtOffset, c.Fetch ? FvHttp() : TpdfHttpFunc(), source);
  EXPECT_EQ(status, c.Status);
  EXPECT_EQ(source.toStdString(), c.Source);
}

INSTANTIATE_TEST_SUITE_P(Sig, SigRevocation, testing::ValuesIn(kRevocationCases),
                         [](const testing::TestParamInfo<TRevocationCase>& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
