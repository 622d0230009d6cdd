// OCSP and CRLs: our requests answered by `openssl ocsp` (the CA itself and delegated
// responders) read with the statuses openssl's index holds; CRLs of `openssl ca -gencrl`
// (version 1 and 2) and one without nextUpdate give what `openssl crl -text` lists.
#include "pdf/crypto/Folvane.CryptoRevocation.h"

#include "pdf/crypto/tests/TestPki.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Each string is a run of openssl config lines, and every line ends in a newline so that further
// extension lines can simply be appended, as the constructor below does with extendedKeyUsage.
// cRLSign matters here: the same CA key signs the CRLs that the CRL tests verify.
const char* const kCaExt = "basicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
                           "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid:always\n";
const char* const kEeExt = "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature\n"
                           "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n";

std::unique_ptr<TpdfCertificate> ReadCert(const QString& APath)
{
  // Only the first certificate of the file counts. A file that yields none gives null, which the
  // callers dereference unchecked, so each path must name a certificate that was really issued.
  auto certs = PdfReadCertificates(FvTestReadFile(APath));
  return certs.empty() ? nullptr : std::move(certs.front());
}

// One CA and a certificate for each status a responder can give. The object is shared by the
// tests, so its index must stay as the constructor leaves it: the tests count on exactly two
// revoked entries.
struct TRevocationPki {
  TTestPki Pki;
  std::unique_ptr<TpdfCertificate> Ca, Good, RevokedKey, RevokedPlain, Unknown;
  TRevocationPki()
  {
    Pki.Root("ca", "/O=Folvane Test/CN=Revocation CA", kCaExt);
    Pki.Issue("good", "/CN=Good", "ca", kEeExt);
    Pki.Issue("revkey", "/CN=Revoked With Reason", "ca", kEeExt, "ec");
    Pki.Issue("revplain", "/CN=Revoked Without Reason", "ca", kEeExt);
    Pki.Issue("responder", "/CN=Delegated Responder", "ca", QString(kEeExt) + "extendedKeyUsage = OCSPSigning\n");
    Pki.Issue("notresponder", "/CN=Not A Responder", "ca", QString(kEeExt) + "extendedKeyUsage = emailProtection\n");
    // Revoking comes after issuing because it changes an entry already in the CA's index. One
    // entry has a reason and the other has none, so both the reason code 1 (keyCompromise) and the
    // missing reason (-1) can be tested.
    Pki.Revoke("ca", "revkey", "keyCompromise");
    Pki.Revoke("ca", "revplain");
    Ca = ReadCert(Pki.CertPath("ca"));
    Good = ReadCert(Pki.CertPath("good"));
    RevokedKey = ReadCert(Pki.CertPath("revkey"));
    RevokedPlain = ReadCert(Pki.CertPath("revplain"));
    // Issued with the CA's key but never entered into openssl's index.
    const TpdfPrivateKey caKey = TpdfPrivateKey::FromDer(TTestPki::Openssl({"pkey", "-in", Pki.KeyPath("ca"), "-outform", "DER"}));
    const TpdfPrivateKey own = TpdfPrivateKey::FromDer(TTestPki::Openssl({"pkey", "-in", Pki.NewKey("unknown", "ec"), "-outform", "DER"}));
    // The certificate names Ca as its issuer and bears its signature, so a proper request can be
    // built for it. openssl finds no such serial in the index and answers "unknown" instead of
    // failing.
    Unknown = PdfIssueCertificate(TpdfCertRequest::Create("Unknown"), own.Pub, Ca.get(), caKey);
  }
};

TRevocationPki& Shared()
{
  // Built on the first call and then kept, since creating the keys is slow. Every test asks for
  // the openssl tool before it calls this, because the constructor runs openssl.
  static TRevocationPki pki;
  return pki;
}

double OpensslDate(const QString& AText)
{
  static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // openssl pads a one-digit day with a second space: "Jun  1 08:00:00 2026 GMT". simplified()
  // folds the two spaces, so the parts are Jun, 1, 08:00:00, 2026 and GMT; without it every index
  // after the month would shift by one.
  const QStringList p = AText.simplified().split(' ');
  const QStringList t = p.value(2).split(':');
  double r = 0;
  // The size checks stand first because p[3] and t[2] may be read only after them. An unknown
  // month gives indexOf -1 and so month 0. A failure is recorded and the test runs on.
  if (p.size() < 4 || t.size() != 3 ||
      !FvEncodeDateTime(p[3].toInt(), int(months.indexOf(p[0])) + 1, p[1].toInt(), t[0].toInt(), t[1].toInt(), t[2].toInt(), r))
    ADD_FAILURE() << "date " << AText.toStdString();
  return r;
}

// Valid and Status are expected separately, because the parser reports what the answer says even
// when its signature is not accepted. Reason is -1 when the answer gives none.
struct TOcspCase {
  const char* Name;
  const char* Cert;       // "good", "revkey", "revplain", "unknown"
  const char* Responder;  // who signs: "ca", "responder", "notresponder"
  bool NextUpdate;
  bool Valid;
  TpdfCertStatus Status;
  int32_t Reason;
};

// In the last row the signer's certificate comes from the right CA but lacks the OCSPSigning
// usage. The answer still reads as revoked with reason 1, yet it is not Valid, so a caller must
// not act on Status alone.
const TOcspCase kOcspCases[] = {
    {"Good", "good", "ca", true, true, csGood, -1},
    {"GoodWithoutNextUpdate", "good", "ca", false, true, csGood, -1},
    {"RevokedKeyCompromise", "revkey", "ca", true, true, csRevoked, 1},
    {"RevokedWithoutReason", "revplain", "ca", true, true, csRevoked, -1},
    {"Unknown", "unknown", "ca", true, true, csUnknown, -1},
    {"DelegatedResponder", "good", "responder", true, true, csGood, -1},
    {"DelegatedWithoutOcspSigning", "revkey", "notresponder", true, false, csRevoked, 1},
};

class CryptoOcsp : public testing::TestWithParam<TOcspCase> {};

}  // namespace

TEST_P(CryptoOcsp, OpensslResponderAnswersOurRequest)
{
  FV_REQUIRE_TOOL("openssl");
  const TOcspCase& c = GetParam();
  TRevocationPki& p = Shared();
  const TpdfCertificate* cert = QString(c.Cert) == "good"      ? p.Good.get()
                                : QString(c.Cert) == "revkey"  ? p.RevokedKey.get()
                                : QString(c.Cert) == "revplain" ? p.RevokedPlain.get()
                                                                : p.Unknown.get();
  const QByteArray req = PdfBuildOcspRequest(*cert, *p.Ca);
  // Two requests for the same certificate are equal byte for byte, so the request may hold nothing
  // random or time-dependent, such as a nonce.
  EXPECT_EQ(PdfBuildOcspRequest(*cert, *p.Ca), req);
  // The PKI directory is shared by all cases, so the case name keeps their files apart.
  const QString reqPath = p.Pki.Dir + "/" + c.Name + ".req", respPath = p.Pki.Dir + "/" + c.Name + ".resp";
  FvTestWriteFile(reqPath, req);
  // openssl answers one request from files; nothing listens on the network.
  QStringList args{"ocsp", "-index", p.Pki.Dir + "/ca.db/index.txt", "-CA", p.Pki.CertPath("ca"), "-rsigner",
                   p.Pki.CertPath(c.Responder), "-rkey", p.Pki.KeyPath(c.Responder), "-reqin", reqPath, "-respout", respPath};
  // With -ndays 2 openssl sets nextUpdate two days after thisUpdate; without the option it leaves
  // nextUpdate out, and the parser must then give 0.
  if (c.NextUpdate) args << "-ndays" << "2";
  TTestPki::Openssl(args);
  const QByteArray resp = FvTestReadFile(respPath);
  const TpdfOcspResult r = PdfParseOcspResponse(resp, *cert, *p.Ca);
  EXPECT_EQ(r.Valid, c.Valid) << r.Message.toStdString();
  // A message accompanies a refusal and only a refusal: it is empty exactly when the answer is
  // valid.
  EXPECT_EQ(r.Message.isEmpty(), c.Valid);
  if (!c.Valid) {
    EXPECT_EQ(r.Message, "Signatur der OCSP-Antwort ungültig oder Dienst nicht beauftragt.");
  }
  EXPECT_EQ(r.Status, c.Status);
  EXPECT_EQ(r.RevocationReason, c.Reason);
  EXPECT_EQ(r.RevocationTime > 0, c.Status == csRevoked);
  EXPECT_GT(r.ProducedAt, 0);
  EXPECT_GT(r.ThisUpdate, 0);
  if (c.NextUpdate) {
    // Times are counted in days, so two days read as 2.0. The tolerance of 1e-4 day is 8.64
    // seconds.
    EXPECT_NEAR(r.NextUpdate - r.ThisUpdate, 2.0, 1e-4);
  } else {
    EXPECT_EQ(r.NextUpdate, 0);
  }
  const QString ca = p.Ca->Subject();
  // The responder is reported by the subject of the certificate that signed, also when that
  // certificate was not accepted for the task.
  EXPECT_EQ(r.Responder, QString(c.Responder) == "ca" ? ca : QString(c.Responder) == "responder" ? "CN=Delegated Responder" : "CN=Not A Responder");

  // openssl's own reading of the same response.
  const QString text = QString::fromUtf8(TTestPki::Openssl({"ocsp", "-respin", respPath, "-resp_text", "-noverify"}));
  // Checks the table against openssl itself, so a wrong expectation in kOcspCases cannot agree
  // unnoticed with the same misreading in the parser.
  EXPECT_TRUE(text.contains(c.Status == csGood ? "Cert Status: good" : c.Status == csRevoked ? "Cert Status: revoked" : "Cert Status: unknown"))
      << text.toStdString();

  // The bare BasicOCSPResponse gives the same; a response about another certificate says
  // nothing about this one.
  const TpdfDer top = TpdfDer::Parse(resp, 0);
  // An OCSPResponse is a status followed by [0] responseBytes, which holds a type OID and an OCTET
  // STRING. Child(1) is the [0] wrapper, Inner() the sequence within, and its Child(1) the octets
  // that carry the BasicOCSPResponse.
  const TpdfOcspResult bare = PdfParseOcspResponse(top.Child(1).Inner().Child(1).Content(), *cert, *p.Ca);
  EXPECT_EQ(bare.Valid, r.Valid);
  EXPECT_EQ(bare.Status, r.Status);
  EXPECT_EQ(bare.ThisUpdate, r.ThisUpdate);
  // Any certificate with another serial will do: Good for every case except those that ask about
  // Good itself.
  const TpdfCertificate* other = cert == p.Good.get() ? p.RevokedPlain.get() : p.Good.get();
  const TpdfOcspResult foreign = PdfParseOcspResponse(resp, *other, *p.Ca);
  EXPECT_EQ(foreign.Status, csUnknown);
  // The signature is judged without regard to the certificate asked about. A correctly signed
  // answer about something else is therefore Valid with status csUnknown, so Valid alone does not
  // mean "good".
  EXPECT_EQ(foreign.Valid, c.Valid);
}

INSTANTIATE_TEST_SUITE_P(Ocsp, CryptoOcsp, testing::ValuesIn(kOcspCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(CryptoOcspErrors, StatusAndMalformedResponses)
{
  FV_REQUIRE_TOOL("openssl");
  TRevocationPki& p = Shared();
  // A response that consists of a status and nothing else. Its last byte is the status 6, which
  // the message quotes.
  TpdfOcspResult r = PdfParseOcspResponse(QByteArray::fromHex("30030a0106"), *p.Good, *p.Ca);
  EXPECT_FALSE(r.Valid);
  EXPECT_EQ(r.Message, "OCSP-Dienst meldet Fehler 6.");
  // The status 0 announces success and the structure is well formed, but the type OID is not that
  // of a basic response, so the content must not be read as one.
  r = PdfParseOcspResponse(DerSequence({DerTlv(0x0A, QByteArray(1, '\0')),
                                        DerExplicit(0, DerSequence({DerOid("1.2.3"), DerOctetString("x")}))}),
                           *p.Good, *p.Ca);
  EXPECT_EQ(r.Message, "OCSP: unbekannter Antworttyp.");
  // For bytes that are no DER the wording is left open. What counts is that no exception leaves
  // the parser and that some message is given.
  r = PdfParseOcspResponse("garbage", *p.Good, *p.Ca);
  EXPECT_FALSE(r.Valid);
  EXPECT_FALSE(r.Message.isEmpty());
}

// ---- CRLs ----

namespace {

// What openssl prints about a CRL. Serials and Dates run in parallel: the n-th date belongs to the
// n-th serial.
struct TCrlText {
  double LastUpdate = 0, NextUpdate = 0;
  QStringList Serials;
  QList<double> Dates;
  int Version = 0;
};

TCrlText OpensslCrl(const QByteArray& ADer)
{
  const QString text = QString::fromUtf8(TTestPki::Openssl({"crl", "-inform", "DER", "-text", "-noout"}, ADer));
  TCrlText r;
  for (const QString& line : text.split('\n')) {
    // The numbers passed to mid() are the lengths of the prefixes, blank included: "Last Update: "
    // has 13 characters, "Serial Number: " 15 and "Revocation Date: " 17. A next update of NONE
    // becomes 0, the value TpdfCrl gives when the field is absent.
    const QString t = line.trimmed();
    if (t.startsWith("Version ")) r.Version = t.section(' ', 1, 1).toInt();
    else if (t.startsWith("Last Update: ")) r.LastUpdate = OpensslDate(t.mid(13));
    else if (t.startsWith("Next Update: ")) r.NextUpdate = t.mid(13) == "NONE" ? 0 : OpensslDate(t.mid(13));
    else if (t.startsWith("Serial Number: ")) r.Serials.append(t.mid(15));
    else if (t.startsWith("Revocation Date: ")) r.Dates.append(OpensslDate(t.mid(17)));
  }
  return r;
}

// Serials are compared as text and in order, so ToHex must spell them the way openssl does. Dates
// are compared for exact equality, which requires both sides to turn the same second into the same
// double.
void ExpectAsOpenssl(const TpdfCrl& ACrl, int AVersion)
{
  const TCrlText t = OpensslCrl(ACrl.Raw());
  EXPECT_EQ(t.Version, AVersion);
  EXPECT_EQ(ACrl.ThisUpdate(), t.LastUpdate);
  EXPECT_EQ(ACrl.NextUpdate(), t.NextUpdate);
  QStringList serials;
  for (const TpdfBig& s : ACrl.Revoked()) serials.append(s.ToHex());
  EXPECT_EQ(serials, t.Serials);
  EXPECT_EQ(ACrl.RevokedAt(), t.Dates);
}

}  // namespace

TEST(CryptoCrl, OpensslCrlsReadAsOpensslListsThem)
{
  FV_REQUIRE_TOOL("openssl");
  TRevocationPki& p = Shared();
  // Version 2: a CRL number and a reason code.
  const TpdfCrl v2(p.Pki.Crl("ca", true));
  ExpectAsOpenssl(v2, 2);
  // The two certificates revoked in the constructor of TRevocationPki. A test that revoked another
  // one in the shared PKI would break this count.
  EXPECT_EQ(v2.Revoked().size(), 2);
  EXPECT_GT(v2.NextUpdate(), v2.ThisUpdate());
  EXPECT_TRUE(v2.VerifiedBy(*p.Ca));
  EXPECT_FALSE(v2.VerifiedBy(*p.Good));
  // Covers goes by the issuer, not by whether the certificate is listed: Good was issued by this
  // CA and is not revoked. The version 1 list below comes from another CA and must deny the same
  // certificate.
  EXPECT_TRUE(v2.Covers(*p.Good));
  EXPECT_EQ(v2.Issuer(), p.Ca->Subject());
  // Starts at a value neither answer gives. IsRevoked must write it both ways: a time above 0 when
  // the serial is listed, 0 when it is not.
  double at = -1;
  EXPECT_TRUE(v2.IsRevoked(p.RevokedKey->Serial(), at));
  EXPECT_GT(at, 0);
  EXPECT_FALSE(v2.IsRevoked(p.Good->Serial(), at));
  EXPECT_EQ(at, 0);

  // Version 1: no extensions anywhere, so no version field.
  TTestPki pki;
  pki.Root("v1ca", "/CN=Version 1 CA", kCaExt, "ec");
  pki.Issue("gone", "/CN=Gone", "v1ca", kEeExt);
  // Revoked without a reason on purpose. A reason code is an entry extension, and openssl would
  // then write a version 2 list.
  pki.Revoke("v1ca", "gone");
  const TpdfCrl v1(pki.Crl("v1ca", false));
  // In version 2 the signed part begins with the version, an INTEGER. In version 1 that field is
  // missing, so the first child is already the signature algorithm, a SEQUENCE with tag 0x30.
  EXPECT_EQ(TpdfDer::Parse(v1.Raw(), 0).Child(0).Child(0).FTag, 0x30);
  ExpectAsOpenssl(v1, 1);
  const auto ca = PdfReadCertificates(FvTestReadFile(pki.CertPath("v1ca")));
  const auto gone = PdfReadCertificates(FvTestReadFile(pki.CertPath("gone")));
  EXPECT_TRUE(v1.VerifiedBy(*ca.front()));
  EXPECT_TRUE(v1.IsRevoked(gone.front()->Serial(), at));
  EXPECT_FALSE(v1.Covers(*p.Good));
}

TEST(CryptoCrl, WithoutNextUpdateOrEntries)
{
  FV_REQUIRE_TOOL("openssl");
  TRevocationPki& p = Shared();
  const TpdfPrivateKey caKey = TpdfPrivateKey::FromDer(TTestPki::Openssl({"pkey", "-in", p.Pki.KeyPath("ca"), "-outform", "DER"}));
  double thisUpdate = 0, revokedAt = 0;
  ASSERT_TRUE(FvEncodeDateTime(2026, 6, 1, 8, 0, 0, thisUpdate));
  // The last second of a month: any rounding of the time would move the entry to another day and
  // month.
  ASSERT_TRUE(FvEncodeDateTime(2026, 5, 31, 23, 59, 59, revokedAt));
  // The same algorithm bytes go inside the signed part and next to the signature, because the
  // standard requires both fields to be equal.
  const QByteArray alg = PdfSignatureAlgorithmId(pkRsa, haSha256);
  for (const bool withEntry : {false, true}) {
    // The version field holds the version minus one, so 1 stands for version 2. No nextUpdate
    // follows thisUpdate, so the reader must tell by the tag whether a time or the entry list
    // comes next.
    QList<QByteArray> tbsItems{DerInt64(1), alg, p.Ca->SubjectRaw(), DerTime(thisUpdate)};
    // Without entries the list is left out entirely and not written as an empty sequence, so the
    // reader must also cope with a signed part that ends after thisUpdate.
    if (withEntry) tbsItems.append(DerSequence({DerSequence({DerInteger(p.Good->Serial()), DerTime(revokedAt)})}));
    const QByteArray tbs = DerSequence(tbsItems);
    // The signature is made over the encoded bytes of tbs, and those very bytes go into the outer
    // sequence.
    const QByteArray der = DerSequence({tbs, alg, DerBitString(PdfSignDigest(caKey, haSha256, PdfHash(haSha256, tbs)))});
    EXPECT_TRUE(TTestPki::Openssl({"crl", "-inform", "DER", "-CAfile", p.Pki.CertPath("ca"), "-noout"}, der).isEmpty());
    const TpdfCrl crl(der);
    ExpectAsOpenssl(crl, 2);
    EXPECT_EQ(crl.NextUpdate(), 0);
    EXPECT_TRUE(crl.VerifiedBy(*p.Ca));
    double at = -1;
    EXPECT_EQ(crl.IsRevoked(p.Good->Serial(), at), withEntry);
    EXPECT_EQ(at, withEntry ? revokedAt : 0);
  }
  // Cut short: the outer length announces 5 bytes but only 4 follow. The constructor must throw
  // and not deliver a half-read list.
  EXPECT_THROW(TpdfCrl(QByteArray::fromHex("300530030201")), EpdfAsn1);
}
