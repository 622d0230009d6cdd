// CMS SignedData and RFC 3161: signatures built here verify with `openssl cms -verify`, and
// openssl's signatures, time stamps and tokens read here with every check true; ours answer
// `openssl ts -verify`.
#include "pdf/crypto/Folvane.CryptoCms.h"

#include "pdf/crypto/tests/TestPki.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// openssl cms -verify checks the signer by default for the S/MIME signing purpose, so the extended
// key usage has to include emailProtection.
const char* const kSignerExt = "basicConstraints = critical, CA:FALSE\nkeyUsage = critical, digitalSignature, nonRepudiation\n"
                               "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\nextendedKeyUsage = emailProtection\n";
const char* const kCaExt = "basicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
                           "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid:always\n";

// Returns the first certificate of the file and hands its ownership to the caller, or nullptr when
// none was read.
std::unique_ptr<TpdfCertificate> ReadCert(const QString& APath)
{
  auto certs = PdfReadCertificates(FvTestReadFile(APath));
  return certs.empty() ? nullptr : std::move(certs.front());
}

// The openssl call turns the key file into DER, the form FromDer takes.
TpdfPrivateKey ReadKey(const QString& APath)
{
  return TpdfPrivateKey::FromDer(TTestPki::Openssl({"pkey", "-in", APath, "-outform", "DER"}));
}

// Root (RSA) → intermediate (EC) → signers (RSA and EC).
struct TCmsPki {
  TTestPki Pki;
  std::unique_ptr<TpdfCertificate> Root, Inter, RsaSigner, EcSigner;
  TpdfPrivateKey RsaKey, EcKey;
  TCmsPki()
  {
    // The order matters: an issuer has to exist before a certificate can be issued under its name.
    // The files are read once the four certificates are made.
    Pki.Root("root", "/O=Folvane Test/CN=CMS Root", kCaExt);
    Pki.Issue("inter", "/O=Folvane Test/CN=CMS Intermediate", "root", kCaExt, "ec");
    Pki.Issue("rsa", "/O=Folvane Test/CN=RSA Signer", "inter", kSignerExt, "rsa");
    Pki.Issue("ec", "/O=Folvane Test/CN=EC Signer", "inter", kSignerExt, "ec");
    Root = ReadCert(Pki.CertPath("root"));
    Inter = ReadCert(Pki.CertPath("inter"));
    RsaSigner = ReadCert(Pki.CertPath("rsa"));
    EcSigner = ReadCert(Pki.CertPath("ec"));
    RsaKey = ReadKey(Pki.KeyPath("rsa"));
    EcKey = ReadKey(Pki.KeyPath("ec"));
  }
  // Root and intermediate in one file, for openssl runs on signatures without the chain.
  QString Anchors() const
  {
    const QString path = Pki.Dir + "/anchors.pem";
    FvTestWriteFile(path, FvTestReadFile(Pki.CertPath("root")) + FvTestReadFile(Pki.CertPath("inter")));
    return path;
  }
};

// The certificates and keys are made on the first call and then shared, which saves generating
// keys per test. That first call runs openssl, so the tests check for the tool before they come
// here.
TCmsPki& Shared()
{
  static TCmsPki pki;
  return pki;
}

// Puts the file beside the certificates; a second file of the same name replaces the first.
QString Write(const QString& AName, const QByteArray& AData)
{
  const QString path = Shared().Pki.Dir + "/" + AName;
  FvTestWriteFile(path, AData);
  return path;
}

// The attribute types of the signed attributes as `openssl cms -cmsout -print` lists them.
QStringList OpensslSignedAttrTypes(const QString& ASigPath)
{
  const QString out = QString::fromUtf8(TTestPki::Openssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", ASigPath}));
  // Keeps the text between the two labels, so that object lines before the signed attributes, or
  // after them among the unsigned ones, are not counted.
  const QString attrs = out.section("signedAttrs:", 1).section("signatureAlgorithm:", 0, 0);
  QStringList r;
  static const QRegularExpression object(QStringLiteral("object: .*\\(([0-9.]+)\\)"));
  for (auto it = object.globalMatch(attrs); it.hasNext();) r.append(it.next().captured(1));
  return r;
}

struct TSignCase {
  const char* Name;
  bool Ec;
  TpdfHashAlg Hash;
  bool SigningTime;
  bool Attached;
  // Also decides which certificates openssl is told to trust: the root alone when the chain is
  // embedded, otherwise root and intermediate together.
  bool Chain;
};

const TSignCase kSignCases[] = {
    {"RsaSha256Detached", false, haSha256, false, false, true},
    {"RsaSha384TimeDetached", false, haSha384, true, false, true},
    {"RsaSha512Attached", false, haSha512, true, true, false},
    {"EcSha256TimeAttached", true, haSha256, true, true, true},
    {"EcSha384Detached", true, haSha384, false, false, false},
    {"EcSha512TimeDetached", true, haSha512, true, false, true},
};

class CryptoCmsSign : public testing::TestWithParam<TSignCase> {};

}  // namespace

TEST_P(CryptoCmsSign, OpensslVerifiesAndWeReadBack)
{
  FV_REQUIRE_TOOL("openssl");
  const TSignCase& c = GetParam();
  TCmsPki& p = Shared();
  const TpdfCertificate* signer = c.Ec ? p.EcSigner.get() : p.RsaSigner.get();
  // The text mixes two kinds of line end on purpose useful here: -binary must keep openssl from
  // converting them, or the digest would differ.
  const QByteArray content = QByteArray("Rechnung 4711\r\nBetrag: 12,50 EUR\n").repeated(50);
  TpdfCmsSignParams params = TpdfCmsSignParams::Create(signer, c.Ec ? p.EcKey : p.RsaKey, c.Hash);
  if (c.SigningTime) {
    ASSERT_TRUE(FvEncodeDateTime(2026, 3, 1, 12, 30, 15, params.SigningTime));
  }
  // The signer is listed among the chain as well, yet three certificates are expected below, not
  // four: it is embedded once, and first.
  if (c.Chain) params.Chain = {p.Inter.get(), signer, p.Root.get()};
  if (c.Attached) {
    params.EContentType = kOidData;
    params.EContent = content;
  }
  // The builder is given the digest of the content. The content itself goes in only as EContent,
  // when the signature is attached.
  const QByteArray sig = PdfBuildSignedData(PdfHash(c.Hash, content), params);

  const QString sigPath = Write(QString(c.Name) + ".p7s", sig), dataPath = Write(QString(c.Name) + ".txt", content);
  // Without the embedded chain openssl needs the intermediate among its trusted certificates.
  QStringList args{"cms", "-verify", "-binary", "-inform", "DER", "-in", sigPath, "-CAfile",
                   c.Chain ? p.Pki.CertPath("root") : p.Anchors()};
  // A detached signature does not carry the signed data, so openssl has to be given the file.
  if (!c.Attached) args << "-content" << dataPath;
  EXPECT_EQ(TTestPki::Openssl(args), content);
  QStringList expectedTypes{"1.2.840.113549.1.9.3", "1.2.840.113549.1.9.4", "1.2.840.113549.1.9.16.2.47"};
  // The signed attributes are a DER SET and sorted by their encoding. The signing time has the
  // shorter encoding, so it comes before the message digest although its OID is the higher one.
  if (c.SigningTime) expectedTypes.insert(1, "1.2.840.113549.1.9.5");
  EXPECT_EQ(OpensslSignedAttrTypes(sigPath), expectedTypes);

  const TpdfCms cms(sig);
  ASSERT_TRUE(cms.SignerCertificate());
  EXPECT_TRUE(cms.SignerCertificate()->SameAs(signer));
  EXPECT_EQ(cms.Certificates().Count(), c.Chain ? 3 : 1);
  EXPECT_TRUE(cms.Certificates()[0]->SameAs(signer));
  EXPECT_EQ(cms.DigestAlgorithm(), c.Hash);
  // The signature covers the signed attributes, which hold the digest of the content.
  // DigestMatches ties the content to them and VerifySignature ties them to the key, so both
  // checks are needed.
  EXPECT_TRUE(cms.DigestMatches(cms.HashContent(content)));
  EXPECT_FALSE(cms.DigestMatches(cms.HashContent(content + "x")));
  EXPECT_TRUE(cms.VerifySignature());
  EXPECT_TRUE(cms.HasSigningCertificateV2());
  EXPECT_TRUE(cms.SigningCertificateMatches());
  EXPECT_EQ(cms.SigningTime(), params.SigningTime);
  EXPECT_EQ(cms.ContentType(), kOidData);
  EXPECT_EQ(cms.EContent(), c.Attached ? content : QByteArray());
  // Goes from the outer SEQUENCE to its second child, through the [0] wrapper to the SignedData,
  // whose first child is the version: 3 is expected with embedded content and 1 without.
  EXPECT_EQ(TpdfDer::Parse(sig, 0).Child(1).Inner().Child(0).AsInt(), c.Attached ? 3 : 1);
  // The ESSCertIDv2 names its hash only when it is not SHA-256.
  EXPECT_EQ(sig.contains(DerSequence({DerOid(PdfHashOid(c.Hash))}) + DerTlv(0x04, PdfHash(c.Hash, signer->Raw()))),
            c.Hash != haSha256);
  // Another key does not verify.
  EXPECT_FALSE(cms.VerifySignature(c.Ec ? p.RsaSigner.get() : p.EcSigner.get()));
  // Ordinary content is no time stamp; asking for its details gives a result marked as not valid
  // and raises nothing.
  EXPECT_FALSE(TpdfCms(sig).TstInfo().Valid);
}

INSTANTIATE_TEST_SUITE_P(Cms, CryptoCmsSign, testing::ValuesIn(kSignCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TOpensslSignCase {
  const char* Name;
  QStringList Args;
  bool SignedAttrs;
  // SignedAttrs and Attached state what the options in Args lead to, so a new row has to keep the
  // three in step.
  bool Attached;
};

class CryptoCmsOpenssl : public testing::TestWithParam<TOpensslSignCase> {};

TEST_P(CryptoCmsOpenssl, OpensslSignaturesPassEveryCheck)
{
  FV_REQUIRE_TOOL("openssl");
  const TOpensslSignCase& c = GetParam();
  TCmsPki& p = Shared();
  const QByteArray content = "Zu signierender Inhalt\n";
  const QString dataPath = Write(QString(c.Name) + ".in", content);
  for (const char* who : {"rsa", "ec"}) {
    SCOPED_TRACE(who);
    // The options of the row go at the end. -certfile embeds the intermediate beside the signer's
    // certificate.
    const QByteArray sig = TTestPki::Openssl(QStringList{"cms", "-sign", "-binary", "-outform", "DER", "-in", dataPath,
                                                         "-signer", p.Pki.CertPath(who), "-inkey", p.Pki.KeyPath(who),
                                                         "-certfile", p.Pki.CertPath("inter")} +
                                             c.Args);
    const TpdfCms cms(sig);
    ASSERT_TRUE(cms.SignerCertificate());
    EXPECT_EQ(cms.SignerCertificate()->SubjectKeyId(), QString(who) == "rsa" ? p.RsaSigner->SubjectKeyId() : p.EcSigner->SubjectKeyId());
    EXPECT_EQ(cms.HasSignedAttributes(), c.SignedAttrs);
    EXPECT_EQ(cms.EContent(), c.Attached ? content : QByteArray());
    const QByteArray digest = cms.HashContent(content);
    EXPECT_TRUE(cms.DigestMatches(digest));
    // Without signed attributes the signature covers the content digest directly, so the digest
    // has to be passed in. nullptr stands for the certificate embedded in the signature.
    EXPECT_TRUE(cms.VerifySignature(nullptr, digest));
    // Other content is noticed in different places: with signed attributes the stored digest no
    // longer matches, and without them the signature itself fails.
    if (c.SignedAttrs) {
      EXPECT_FALSE(cms.DigestMatches(cms.HashContent("other")));
    } else if (!c.Attached) {
      EXPECT_FALSE(cms.VerifySignature(nullptr, cms.HashContent("other")));
    }
  }
}

// -noattr leaves out the signed attributes, -nodetach embeds the content, and -keyid names the
// signer by subject key identifier instead of issuer and serial number.
const TOpensslSignCase kOpensslSignCases[] = {
    {"SignedAttrsDetached", {}, true, false},
    {"SignedAttrsAttached", {"-nodetach"}, true, true},
    {"NoAttrsDetached", {"-noattr"}, false, false},
    {"NoAttrsAttached", {"-noattr", "-nodetach"}, false, true},
    {"KeyIdDetached", {"-keyid", "-md", "sha384"}, true, false},
    {"KeyIdNoAttrs", {"-keyid", "-noattr"}, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cms, CryptoCmsOpenssl, testing::ValuesIn(kOpensslSignCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(CryptoCms, UnsignedAttributesAndFailures)
{
  FV_REQUIRE_TOOL("openssl");
  TCmsPki& p = Shared();
  const QByteArray content = "Inhalt";
  // With haNone the builder picks the hash itself, SHA-256 for this key, as the check of
  // DigestAlgorithm below shows. The digest passed in the next line has to be made with the same
  // hash.
  TpdfCmsSignParams params = TpdfCmsSignParams::Create(p.RsaSigner.get(), p.RsaKey, haNone);
  const QByteArray sig = PdfBuildSignedData(PdfHash(haSha256, content), params);
  const QByteArray tokenB = DerSequence({DerOid("1.2.3"), DerOctetString("zweites")});
  const QByteArray tokenA = DerSequence({DerOid("1.2.3"), DerOctetString("erstes")});
  // The longer value is added first, so the order expected below can only come from sorting. The
  // two values are mere placeholders with an OID and a string, as nothing here parses them as
  // tokens.
  const QByteArray twice = PdfCmsAddUnsignedAttr(PdfCmsAddUnsignedAttr(sig, kOidTimeStampToken, tokenB), kOidTimeStampToken, tokenA);
  const TpdfCms cms(twice);
  // DER SET order: the shorter encoding first.
  EXPECT_EQ(cms.TimestampTokens(), QList<QByteArray>({tokenA, tokenB}));
  // Unsigned attributes lie outside the signed bytes, so adding them leaves the signature valid.
  EXPECT_TRUE(cms.VerifySignature());
  EXPECT_EQ(cms.DigestAlgorithm(), haSha256);
  const QString sigPath = Write("twice.p7s", twice), dataPath = Write("twice.txt", content);
  EXPECT_EQ(TTestPki::Openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in", sigPath, "-content", dataPath,
                               "-CAfile", p.Anchors()}),
            content);

  // Missing parts raise different types: without a certificate it is EpdfCrypto, and with a
  // certificate but no key it is EInternalError.
  TpdfCmsSignParams none;
  EXPECT_THROW(PdfBuildSignedData({}, none), EpdfCrypto);
  none.Certificate = p.RsaSigner.get();
  EXPECT_THROW(PdfBuildSignedData({}, none), EInternalError);
  // Well-formed ASN.1 of another content type is refused as EpdfCrypto. The shortened signature
  // below fails earlier, in the ASN.1 reader, since its outer length now passes the end.
  EXPECT_THROW(TpdfCms(DerSequence({DerOid(kOidData), DerExplicit(0, DerOctetString("x"))})), EpdfCrypto);
  EXPECT_THROW(TpdfCms(sig.left(sig.size() - 10)), EpdfAsn1);
  // Without certificates the signer is unknown, but a given certificate still checks.
  const TpdfDer sd = TpdfDer::Parse(sig, 0).Child(1).Inner();
  QList<QByteArray> kept;
  // At this level [0] holds the certificates, while the [0] of the content sits one level deeper
  // and is not touched. The other parts are copied byte for byte, so the signature still fits
  // them.
  for (const TpdfDer& c : sd.Children())
    if (!c.IsContext(0)) kept.append(c.Raw());
  const TpdfCms bare(DerSequence({DerOid(kOidSignedData), DerExplicit(0, DerSequence(kept))}));
  EXPECT_EQ(bare.Certificates().Count(), 0);
  EXPECT_EQ(bare.SignerCertificate(), nullptr);
  EXPECT_FALSE(bare.VerifySignature());
  EXPECT_TRUE(bare.VerifySignature(p.RsaSigner.get()));
}

// ---- Time stamps ----

namespace {

// A TSA as openssl ts wants it: certificate with critical timeStamping, a config file.
struct TOpensslTsa {
  QString Config;
  TOpensslTsa()
  {
    TTestPki& pki = Shared().Pki;
    // Issued directly by the root. openssl ts insists that timeStamping is the sole extended key
    // usage and that the extension is critical.
    pki.Issue("tsa", "/O=Folvane Test/CN=Test TSA", "root",
              "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature\n"
              "extendedKeyUsage = critical, timeStamping\nsubjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n");
    Config = pki.Dir + "/ts.cnf";
    // QString::arg replaces each %1 at once, so a single argument fills in the directory
    // throughout.
    FvTestWriteFile(Config, QStringLiteral("[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = %1/tsaserial\n"
                                           "signer_cert = %1/tsa.pem\nsigner_key = %1/tsa.key\ndefault_policy = 1.2.3.4.99\n"
                                           "digests = sha256, sha384, sha512\nsigner_digest = sha256\n"
                                           "accuracy = secs:1, millisecs:500\nordering = yes\ntsa_name = yes\n"
                                           "ess_cert_id_alg = sha256\n")
                                .arg(pki.Dir)
                                .toUtf8());
    // openssl reads this number as hex, raises it for a reply and writes it back, so successive
    // tokens get different serials.
    FvTestWriteFile(pki.Dir + "/tsaserial", "0100\n");
  }
};

TOpensslTsa& SharedTsa()
{
  static TOpensslTsa tsa;
  return tsa;
}

}  // namespace

TEST(CryptoTimeStamp, OpensslAnswersOurRequests)
{
  FV_REQUIRE_TOOL("openssl");
  TCmsPki& p = Shared();
  const TOpensslTsa& tsa = SharedTsa();
  for (TpdfHashAlg hash : {haSha256, haSha512}) {
    const QByteArray digest = PdfHash(hash, "Dokument");
    TpdfBig nonce, nonce2;
    const QByteArray req = PdfBuildTimeStampRequest(hash, digest, nonce);
    // The same hash and digest give another request, because a new nonce is drawn for each one.
    EXPECT_NE(PdfBuildTimeStampRequest(hash, digest, nonce2), req);
    // A nonce of at most 63 bits stays positive in a signed 64-bit integer.
    EXPECT_LT(nonce.BitLength(), 64);
    const QString reqPath = Write("req.tsq", req);
    const QByteArray resp = TTestPki::Openssl({"ts", "-reply", "-config", tsa.Config, "-queryfile", reqPath});
    // The response wraps a token that is itself a CMS SignedData, so the checks used for
    // signatures apply to it too.
    const TpdfCms token(PdfParseTimeStampResponse(resp));
    const TpdfTstInfo info = token.TstInfo();
    ASSERT_TRUE(info.Valid);
    EXPECT_EQ(info.Policy, "1.2.3.4.99");
    EXPECT_EQ(info.ImprintHash, hash);
    EXPECT_EQ(info.ImprintDigest, digest);
    EXPECT_EQ(info.Nonce, nonce);
    // The subject was given as organisation, then common name; the text form lists the parts in
    // reverse.
    EXPECT_EQ(info.Tsa, "CN=Test TSA, O=Folvane Test");
    EXPECT_GT(info.Serial.ToUInt64(), 0u);
    ASSERT_TRUE(token.SignerCertificate());
    EXPECT_TRUE(token.SignerCertificate()->HasExtKeyUsage(kOidEkuTimeStamping));
    EXPECT_TRUE(token.VerifySignature());
    // Two digests are at work: this one covers the token's own content, while ImprintDigest above
    // covers the document.
    EXPECT_TRUE(token.DigestMatches(token.HashContent(token.EContent())));
    EXPECT_TRUE(token.SigningCertificateMatches());
    // openssl prints the same time, its day of the month padded with a space ("Jan  1").
    const QString text = QString::fromUtf8(TTestPki::Openssl({"ts", "-reply", "-in", Write("resp.tsr", resp), "-text"}));
    const QDateTime gen = FvDateTimeToQt(info.GenTime);
    const QString printed = gen.toString("MMM ") + QStringLiteral("%1").arg(gen.date().day(), 2) + gen.toString(" HH:mm:ss yyyy");
    EXPECT_TRUE(text.contains("Time stamp: " + printed)) << printed.toStdString() << "\n" << text.toStdString();
  }
  (void)p;
}

TEST(CryptoTimeStamp, OurTokensPassOpensslVerify)
{
  FV_REQUIRE_TOOL("openssl");
  TTestPki pki;
  const TpdfPrivateKey key = TpdfPrivateKey::FromDer(TTestPki::Openssl({"pkey", "-in", pki.NewKey("own", "ec"), "-outform", "DER"}));
  TpdfCertRequest req = TpdfCertRequest::Create("Folvane Selbsttest TSA");
  req.ExtKeyUsage = {kOidEkuTimeStamping};
  // nullptr for the issuer, together with the key's own public half, makes the certificate
  // self-signed. That is why the same file can serve as -CAfile below.
  const auto cert = PdfIssueCertificate(req, key.Pub, nullptr, key);
  const QString certPath = pki.Dir + "/own-tsa.pem";
  FvTestWriteFile(certPath, cert->ToPem().toLatin1());
  const QString dataPath = pki.Dir + "/data.bin";
  FvTestWriteFile(dataPath, "Daten zum Zeitstempeln");
  // The first entry picks the hash and a second one drops the nonce; the checks at the end rely on
  // this layout.
  for (const QStringList& extra : {QStringList{"-sha512"}, QStringList{"-sha256", "-no_nonce"}}) {
    const QString reqPath = pki.Dir + "/q.tsq";
    // -cert asks for the signer's certificate inside the token.
    TTestPki::Openssl(QStringList{"ts", "-query", "-data", dataPath, "-cert", "-out", reqPath} + extra);
    double now = 0;
    // A fixed time in whole seconds survives the encoding unchanged, so GenTime can be compared
    // exactly below.
    ASSERT_TRUE(FvEncodeDateTime(2026, 12, 17, 10, 0, 0, now));
    const QByteArray resp = PdfBuildTimeStampToken(FvTestReadFile(reqPath), cert.get(), key, {}, now, TpdfBig::FromInt(4711));
    const QString respPath = pki.Dir + "/r.tsr";
    FvTestWriteFile(respPath, resp);
    TTestPki::Openssl({"ts", "-verify", "-queryfile", reqPath, "-in", respPath, "-CAfile", certPath});
    const TpdfTstInfo info = TpdfCms(PdfParseTimeStampResponse(resp)).TstInfo();
    // 4711 is 1267 in hex: 4096 + 512 + 96 + 7.
    EXPECT_EQ(info.Serial.ToHex(), "1267");
    EXPECT_EQ(info.GenTime, now);
    EXPECT_EQ(info.ImprintHash, extra[0] == "-sha512" ? haSha512 : haSha256);
    EXPECT_EQ(info.Nonce.IsZero(), extra.size() == 2);
  }
}

TEST(CryptoTimeStamp, RefusalsAndMissingTokens)
{
  // Wraps the given status parts in a response without a token and returns the message raised, or
  // an empty text when nothing is raised.
  const auto refuse = [](const QList<QByteArray>& AStatus) {
    try {
      PdfParseTimeStampResponse(DerSequence({DerSequence(AStatus)}));
    } catch (const EpdfCrypto& e) {
      return e.Message();
    }
    return QString();
  };
  EXPECT_EQ(refuse({DerInt64(2), DerSequence({DerUtf8String("Falscher"), DerUtf8String("Algorithmus")})}),
            "Zeitstempeldienst lehnt ab (Status 2) Falscher Algorithmus");
  // A failure bit field without texts is accepted as well. The message then ends with the space
  // that would separate the texts.
  EXPECT_EQ(refuse({DerInt64(2), DerTlv(0x03, QByteArray::fromHex("0780"))}), "Zeitstempeldienst lehnt ab (Status 2) ");
  // Status 1 does not count as a refusal, so the parser goes on to the token and reports that it
  // is missing.
  EXPECT_EQ(refuse({DerInt64(1)}), "Zeitstempeldienst: kein Token.");
}
