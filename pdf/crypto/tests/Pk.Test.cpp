// RSA and ECDSA: keys made by openssl load from every DER form and ours load back in openssl;
// signatures and RSA encryption cross over in both directions; the curve constants equal
// openssl's; plus the padding, encoding and key-generation edge cases openssl cannot show.
#include "pdf/crypto/Folvane.CryptoPk.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kOpenssl = QStringLiteral("openssl");

// Returns the exit code and both output streams unchecked, so each caller has to test ExitCode
// itself. Without AStdin the tool gets empty input.
TFvToolResult Openssl(const QStringList& AArgs, const QByteArray& AStdin = {})
{
  return FvTestRunTool(kOpenssl, AArgs, AStdin);
}

// The directory is a function static: it is made on the first call and shared by the tests of this
// file. Names such as "digest", "sig" or "ct" come back in later rounds, so a path stands for its
// latest content and openssl must run before the next write to it. EXPECT does not stop the
// function, so the path is returned even when the write failed.
QString Write(const QString& AName, const QByteArray& AData)
{
  static const QString dir = FvTestTempDir();
  const QString path = dir + QLatin1Char('/') + AName;
  EXPECT_TRUE(FvTestWriteFile(path, AData));
  return path;
}

// openssl's DER output of one command on a PEM key given on stdin.
QByteArray OpensslDer(const QStringList& AArgs, const QByteArray& APem)
{
  const TFvToolResult r = Openssl(AArgs + QStringList{QStringLiteral("-outform"), QStringLiteral("DER")}, APem);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not compile
  // in a function that returns one. After a failure the caller goes on with whatever openssl
  // printed.
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  return r.Stdout;
}

const char* DigestName(TpdfHashAlg A)
{
  switch (A) {
  case haSha1: return "sha1";
  case haSha224: return "sha224";
  case haSha384: return "sha384";
  case haSha512: return "sha512";
  // Covers haSha256 and also haNone, which PdfHash treats as SHA-256.
  default: return "sha256";
  }
}

// haNone is left out because it gives the same digest as haSha256.
constexpr TpdfHashAlg kAllHashes[] = {haSha1, haSha224, haSha256, haSha384, haSha512};

// ---- Keys made by openssl ----

struct TKeyCase {
  // Serves as the gtest name suffix, as the stem of the key files and as part of the signed
  // message, so it must be unique and made of letters and digits.
  const char* Name;
  QStringList GenArgs;
  // The form besides PKCS#8: "rsa" (PKCS#1) or "ec" (SEC 1).
  const char* Legacy;
};

// The RSA size must leave room for the largest padding used below: PSS with SHA-512 takes 64 hash
// + 64 salt + 2 = 130 bytes of the 256 in a 2048-bit modulus.
const TKeyCase kKeyCases[] = {
    {"Rsa2048", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}, "rsa"},
    {"P256", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"}, "ec"},
    {"P384", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"}, "ec"},
    {"P521", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-521"}, "ec"},
    {"Bp256", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:brainpoolP256r1"}, "ec"},
    {"Bp384", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:brainpoolP384r1"}, "ec"},
    {"Bp512", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:brainpoolP512r1"}, "ec"},
};

class CryptoKeyOracle : public testing::TestWithParam<TKeyCase> {};

// Loads one openssl key from its PKCS#8 and its older form, compares the parts and the exported
// bytes, then signs with one side and verifies with the other for each hash. RSA keys go on to PSS
// and encryption.
TEST_P(CryptoKeyOracle, LoadsSignsAndCrossVerifies)
{
  FV_REQUIRE_TOOL("openssl");
  const TKeyCase& c = GetParam();
  const TFvToolResult gen = Openssl(QStringList{QStringLiteral("genpkey")} + c.GenArgs);
  ASSERT_EQ(gen.ExitCode, 0) << gen.Stderr.toStdString();
  const QByteArray pem = gen.Stdout;
  // Wrapped in QLatin1String so that the text is compared; == on two char pointers would compare
  // addresses.
  const bool isRsa = QLatin1String(c.Legacy) == QLatin1String("rsa");
  const QByteArray pkcs8 = OpensslDer({QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-nocrypt")}, pem);
  QStringList legacyArgs{QLatin1String(c.Legacy)};
  // openssl's rsa command may write PKCS#8 unless told otherwise, while its ec command writes SEC
  // 1 by itself.
  if (isRsa) legacyArgs << QStringLiteral("-traditional");
  const QByteArray legacy = OpensslDer(legacyArgs, pem);
  // If both forms were the same bytes, the second load would only repeat the first and the older
  // format would go untested.
  ASSERT_NE(pkcs8, legacy);
  const QByteArray spki = OpensslDer({QStringLiteral("pkey"), QStringLiteral("-pubout")}, pem);

  const TpdfPrivateKey key = TpdfPrivateKey::FromDer(pkcs8);
  const TpdfPrivateKey key2 = TpdfPrivateKey::FromDer(legacy);
  ASSERT_TRUE(key.IsValid());
  EXPECT_EQ(key.KeyType, isRsa ? pkRsa : pkEc);
  EXPECT_TRUE(key.Pub == key2.Pub);
  EXPECT_EQ(key.D, key2.D);
  EXPECT_TRUE(key.Pub == TpdfPublicKey::FromSpki(spki));
  // Our forms are openssl's, byte for byte, and load back there.
  EXPECT_EQ(key.ToPkcs8().toHex(), pkcs8.toHex());
  // The key read from the older form must give the same PKCS#8 bytes, which shows that no part was
  // lost in that reader, the RSA CRT values and the EC public point included.
  EXPECT_EQ(key2.ToPkcs8().toHex(), pkcs8.toHex());
  EXPECT_EQ(key.Pub.Spki().toHex(), spki.toHex());
  const TFvToolResult back = Openssl({QStringLiteral("pkey"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                      QStringLiteral("-in"), Write(QLatin1String(c.Name) + ".p8", key.ToPkcs8()),
                                      QStringLiteral("-noout")});
  EXPECT_EQ(back.ExitCode, 0) << back.Stderr.toStdString();

  const QString keyFile = Write(QLatin1String(c.Name) + ".key", pkcs8);
  const QString pubFile = Write(QLatin1String(c.Name) + ".pub", spki);
  // The hashes are deliberately not matched to the key. On P-256 a SHA-512 digest is longer than
  // the order and only its left 32 bytes count; on P-521 even that digest is shorter than the
  // order.
  for (TpdfHashAlg h : kAllHashes) {
    SCOPED_TRACE(DigestName(h));
    const QByteArray digest = PdfHash(h, QByteArray("Folvane ") + c.Name);
    const QString digestFile = Write(QStringLiteral("digest"), digest);
    QStringList padding;
    // pkeyutl gets a finished digest. For RSA it must be told which hash made it, or it would pad
    // the bare bytes without a DigestInfo around them. ECDSA signs the digest as it is and needs
    // no option.
    if (isRsa) padding = {QStringLiteral("-pkeyopt"), QStringLiteral("digest:") + QLatin1String(DigestName(h))};
    // Ours, checked by openssl.
    const QByteArray ours = PdfSignDigest(key, h, digest);
    if (!isRsa) {
      // The nonce is derived from key and digest, so signing twice gives the same bytes; a random
      // nonce would change r and s.
      EXPECT_EQ(ours, PdfSignDigest(key, h, digest)) << "deterministic nonce";
    }
    const TFvToolResult v = Openssl(QStringList{QStringLiteral("pkeyutl"), QStringLiteral("-verify"), QStringLiteral("-pubin"),
                                                QStringLiteral("-keyform"), QStringLiteral("DER"), QStringLiteral("-inkey"),
                                                pubFile, QStringLiteral("-in"), digestFile, QStringLiteral("-sigfile"),
                                                Write(QStringLiteral("sig"), ours)} +
                                    padding);
    EXPECT_EQ(v.ExitCode, 0) << v.Stdout.toStdString() << v.Stderr.toStdString();
    // openssl's, checked by us; a changed digest fails.
    const TFvToolResult s = Openssl(QStringList{QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-keyform"),
                                                QStringLiteral("DER"), QStringLiteral("-inkey"), keyFile,
                                                QStringLiteral("-in"), digestFile} +
                                    padding);
    ASSERT_EQ(s.ExitCode, 0) << s.Stderr.toStdString();
    // openssl's ECDSA signatures use a random nonce by default and cannot be compared with ours
    // byte for byte, so they are only verified.
    EXPECT_TRUE(key.Pub.VerifySignature(h, digest, s.Stdout));
    QByteArray wrong = digest;
    // The bit is flipped in the first byte because a long digest is cut on the right: with SHA-512
    // on P-256 a change in the last byte would have no effect and the signature would still
    // verify.
    wrong[0] = char(wrong[0] ^ 1);
    EXPECT_FALSE(key.Pub.VerifySignature(h, wrong, s.Stdout));
    if (!isRsa) continue;
    // PSS: openssl signs, we check with any salt and with its exact length.
    const TFvToolResult pss = Openssl(
        QStringList{QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-keyform"), QStringLiteral("DER"),
                    QStringLiteral("-inkey"), keyFile, QStringLiteral("-in"), digestFile, QStringLiteral("-pkeyopt"),
                    QStringLiteral("rsa_padding_mode:pss"), QStringLiteral("-pkeyopt"), QStringLiteral("rsa_pss_saltlen:digest")} +
        padding);
    ASSERT_EQ(pss.ExitCode, 0) << pss.Stderr.toStdString();
    // The fourth argument selects PSS and the fifth the salt length, where -1 takes whatever
    // length the signature holds.
    EXPECT_TRUE(key.Pub.VerifySignature(h, digest, pss.Stdout, true, -1));
    EXPECT_TRUE(key.Pub.VerifySignature(h, digest, pss.Stdout, true, PdfHashSize(h)));
    // A given salt length must match exactly: for SHA-1 the signature has 20 salt bytes, so 20
    // passes and 21 fails. Read as PKCS#1 v1.5 in the next check, the same signature fails too.
    EXPECT_FALSE(key.Pub.VerifySignature(h, digest, pss.Stdout, true, PdfHashSize(h) + 1));
    EXPECT_FALSE(key.Pub.VerifySignature(h, digest, pss.Stdout, false));
  }
  if (!isRsa) return;
  // Encryption both ways, empty data included.
  for (const QByteArray& data : {QByteArray("document key 0123456789abcdef"), QByteArray()}) {
    const TFvToolResult dec = Openssl({QStringLiteral("pkeyutl"), QStringLiteral("-decrypt"), QStringLiteral("-keyform"),
                                       QStringLiteral("DER"), QStringLiteral("-inkey"), keyFile, QStringLiteral("-in"),
                                       Write(QStringLiteral("ct"), PdfRsaEncrypt(key.Pub, data))});
    EXPECT_EQ(dec.ExitCode, 0) << dec.Stderr.toStdString();
    // The text is compared besides the exit code, because openssl's implicit rejection can answer
    // bad padding with random bytes and still report success.
    EXPECT_EQ(dec.Stdout, data);
    const TFvToolResult enc = Openssl({QStringLiteral("pkeyutl"), QStringLiteral("-encrypt"), QStringLiteral("-pubin"),
                                       QStringLiteral("-keyform"), QStringLiteral("DER"), QStringLiteral("-inkey"), pubFile,
                                       QStringLiteral("-in"), Write(QStringLiteral("pt"), data)});
    ASSERT_EQ(enc.ExitCode, 0) << enc.Stderr.toStdString();
    // Ciphertexts are never compared with each other: the padding is random, so equal data
    // encrypts differently each time. Only the round trip is fixed.
    EXPECT_EQ(PdfRsaDecrypt(key, enc.Stdout), data);
  }
}

INSTANTIATE_TEST_SUITE_P(Crypto, CryptoKeyOracle, testing::ValuesIn(kKeyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- Deterministic ECDSA against @noble/curves ----

// Signs "curve dHex digestHex" triples given as arguments and prints one DER signature in hex
// a line; exit code 3 when the package is not installed.
const char kNobleScript[] = R"JS(
const path = require('path');
function load(m) {
  try { return require(m); } catch (e) {}
  return require(path.join(path.dirname(process.execPath), '..', 'lib', 'node_modules', m));
}
let curves;
try {
  curves = {P256: load('@noble/curves/p256').p256, P384: load('@noble/curves/p384').p384,
            P521: load('@noble/curves/p521').p521};
} catch (e) { process.exit(3); }
const a = process.argv.slice(1);
for (let i = 0; i + 2 < a.length; i += 3)
  console.log(curves[a[i]].sign(a[i + 2], a[i + 1], {lowS: false, prehash: false}).toDERHex());
)JS";

struct TNobleCase {
  // Must be a key of the curves object in the script. The same text is also hashed to get the
  // ordinary private key for this curve.
  const char* Curve;
  TpdfCurveId Id;
  TpdfHashAlg Hash;
};

// Collects the arguments and our signatures side by side, then starts node once for all 3 curves x
// 3 keys x 4 messages = 36 rows. Row i of the output belongs to ours[i], so both lists must grow
// in the same order.
TEST(CryptoEcdsa, EqualsNobleDeterministicSignatures)
{
  FV_REQUIRE_TOOL("node");
  const TNobleCase cases[] = {{"P256", ecP256, haSha256}, {"P384", ecP384, haSha384}, {"P521", ecP521, haSha512}};
  QStringList args{QStringLiteral("-e"), QString::fromLatin1(kNobleScript)};
  QList<QByteArray> ours;
  for (const TNobleCase& c : cases) {
    const TpdfBig n = CurveParams(c.Id).N;
    // Small, ordinary and near-order keys; digests of several messages.
    const QList<TpdfBig> keys = {TpdfBig::One(), TpdfBig::FromBytes(PdfHash(haSha512, c.Curve)) % n,
                                 n - TpdfBig::FromInt(2)};
    // A private key must lie in 1..n-1. The three are 1, a hash reduced modulo n, and n-2 near the
    // upper end.
    for (const TpdfBig& d : keys)
      for (const char* msg : {"", "sample", "test", "Folvane"}) {
        const QByteArray digest = PdfHash(c.Hash, msg);
        // Padded to the byte length of the order, so that the key 1 on P-521 is passed as 66 bytes
        // (132 hex digits) and not as a single byte.
        args << QLatin1String(c.Curve) << QString::fromLatin1(d.ToBytes(n.ByteLength()).toHex())
             << QString::fromLatin1(digest.toHex());
        // EcdsaSign keeps s as computed, even in the upper half of the order, hence lowS: false in
        // the script. It takes a finished digest, hence prehash: false.
        ours << EcdsaSign(c.Id, d, c.Hash, digest).toHex();
      }
  }
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), args);
  // Must come before the general check. 3 is the script's own code for a missing package; an
  // exception while signing ends node with another code and counts as a failure.
  if (r.ExitCode == 3) FV_TEST_MISSING("@noble/curves missing (scripts/install-deps.sh --test)");
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QList<QByteArray> theirs = r.Stdout.trimmed().split('\n');
  // Fatal, because the loop below indexes both lists by the same row.
  ASSERT_EQ(theirs.size(), ours.size());
  for (qsizetype i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i].trimmed()) << "row " << i;
}

// ---- Curve constants ----

class CryptoCurveOracle : public testing::TestWithParam<TpdfCurveId> {};

// Reads the numbers from openssl's text dump and compares them with CurveParams, then checks that
// they fit together: the generator lies on the curve and has order N.
TEST_P(CryptoCurveOracle, ConstantsEqualOpenssl)
{
  FV_REQUIRE_TOOL("openssl");
  const TpdfCurveId id = GetParam();
  QString name = PdfCurveName(id);
  // The NIST curves go to openssl under its own names; for the others the name from PdfCurveName
  // is used unchanged.
  if (id == ecP256) name = QStringLiteral("prime256v1");
  if (id == ecP384) name = QStringLiteral("secp384r1");
  if (id == ecP521) name = QStringLiteral("secp521r1");
  // With explicit encoding openssl prints the curve's numbers; the default would show just its
  // name.
  const TFvToolResult r = Openssl({QStringLiteral("ecparam"), QStringLiteral("-name"), name, QStringLiteral("-param_enc"),
                                   QStringLiteral("explicit"), QStringLiteral("-text"), QStringLiteral("-noout")});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QString text = QString::fromLatin1(r.Stdout);
  auto field = [&](const char* ALabel) {
    // The label goes into the pattern unescaped, so the caller escapes the brackets of "Generator
    // (uncompressed)". The value is a run of lower-case hex pairs over several lines; it ends at
    // the next label, since those start with a capital letter.
    const QRegularExpression re(QLatin1String(ALabel) + QStringLiteral(":\\s*((?:[0-9a-f]{2}:?\\s*)+)"));
    const QRegularExpressionMatch m = re.match(text);
    EXPECT_TRUE(m.hasMatch()) << ALabel;
    // Only whitespace is removed here. The colons between the pairs stay in, so FromHex has to
    // cope with them.
    return TpdfBig::FromHex(m.captured(1).remove(QRegularExpression(QStringLiteral("\\s"))));
  };
  const TCurve c = CurveParams(id);
  EXPECT_EQ(c.P, field("Prime"));
  EXPECT_EQ(c.A, field("A"));
  EXPECT_EQ(c.B, field("B"));
  EXPECT_EQ(c.N, field("Order"));
  // As a number the point could lose leading zeros, so it is written back at its full width: one
  // form byte and two coordinates, 2 * 66 + 1 = 133 bytes for P-521.
  const QByteArray g = field("Generator \\(uncompressed\\)").ToBytes(2 * c.Bytes + 1);
  EXPECT_EQ(EcEncodePoint(id, c.Gx, c.Gy), g);
  EXPECT_TRUE(PointOnCurve(c, c.Gx, c.Gy));
  // N times the generator must be the point at infinity, which ties the order to the generator and
  // runs PointMul over the full scalar length.
  EXPECT_TRUE(PointMul(c, c.N, PointFromAffine(c.Gx, c.Gy)).IsInfinity());
  EXPECT_EQ(PdfCurveFromOid(PdfCurveOid(id)), id);
}

INSTANTIATE_TEST_SUITE_P(Crypto, CryptoCurveOracle, testing::Values(ecP256, ecP384, ecP521, ecBp256, ecBp384, ecBp512),
                         [](const auto& I) {
                           // gtest allows only letters, digits and underscores in test names, so
                           // hyphens are taken out.
                           return PdfCurveName(I.param).remove(QLatin1Char('-')).toStdString();
                         });

// ---- RSA edge cases ----

// A fixed 512-bit key: small enough to build signatures by hand.
TpdfPrivateKey SmallRsaKey()
{
  // Generated on the first call and kept for the process, so the key differs between runs but not
  // between tests. Callers get a copy and may change its fields freely.
  static const TpdfPrivateKey k = PdfGenerateRsaKey(512);
  return k;
}

// Raw RSA of a hand-made encoded message with the private key.
QByteArray RawSign(const TpdfPrivateKey& K, const QByteArray& AEm)
{
  // Adds no padding and checks nothing. The encoded messages used here are as long as the modulus
  // and start with a zero byte, which keeps their value below N.
  return RsaPrivate(K, TpdfBig::FromBytes(AEm)).ToBytes(K.Pub.N.ByteLength());
}

TEST(CryptoRsa, Pkcs1PaddingForms)
{
  const TpdfPrivateKey k = SmallRsaKey();
  const int32_t n = k.Pub.N.ByteLength();
  const QByteArray d = PdfHash(haSha256, "x");
  auto em = [&](const QByteArray& AT, int32_t AFill) {
    // Three bytes are fixed, so AFill has to be n - 3 - size of AT. The explicit length 2 is
    // needed because a C string would end at the leading zero.
    return QByteArray("\x00\x01", 2) + QByteArray(AFill, '\xff') + '\0' + AT;
  };
  const QByteArray withNull = PdfDigestInfo(haSha256, d, true), noNull = PdfDigestInfo(haSha256, d, false);
  EXPECT_TRUE(k.Pub.VerifySignature(haSha256, d, RawSign(k, em(noNull, n - noNull.size() - 3))));
  // One byte after the DigestInfo must be refused. With 64 - 51 - 4 = 9 bytes of 0xFF the padding
  // is above the minimum of 8, so the trailing byte is the only reason to fail.
  EXPECT_FALSE(k.Pub.VerifySignature(haSha256, d, RawSign(k, em(withNull + '\0', n - withNull.size() - 4))));
  // 7 bytes of 0xFF: the DigestInfo is padded in front with zeros so the lengths still add up.
  const QByteArray shortPad = QByteArray("\x00\x01", 2) + QByteArray(7, '\xff') + '\0' +
                              QByteArray(n - 10 - withNull.size(), '\0') + withNull;
  // Here 2 + 7 + 1 bytes, 3 zeros and the 51-byte DigestInfo fill the 64 bytes exactly, so a check
  // of the total length alone would not notice the short padding.
  EXPECT_FALSE(k.Pub.VerifySignature(haSha256, d, RawSign(k, shortPad)));
  const QByteArray sig = RsaSignPkcs1(k, haSha256, d);
  EXPECT_TRUE(k.Pub.VerifySignature(haSha256, d, sig));
  // The extra zero leaves the number unchanged, but the signature is now longer than the modulus
  // and must fail.
  EXPECT_FALSE(k.Pub.VerifySignature(haSha256, d, QByteArray(1, '\0') + sig));
  EXPECT_FALSE(k.Pub.VerifySignature(haSha1, PdfHash(haSha1, "x"), sig));
  // A signature with a leading zero byte may come without it.
  for (int i = 0; i < 400; ++i) {
    // Only about one signature in 128 to 256 starts with a zero byte, so the loop tries different
    // messages and stops after testing the first hit.
    const QByteArray s = RsaSignPkcs1(k, haSha256, PdfHash(haSha256, QByteArray::number(i)));
    if (s[0] != 0) continue;
    EXPECT_TRUE(k.Pub.VerifySignature(haSha256, PdfHash(haSha256, QByteArray::number(i)), s.mid(1)));
    break;
  }
  // Plain exponent and CRT agree.
  TpdfPrivateKey plain = k;
  // A zero QInv turns the CRT path off, so that D and N alone are used. PKCS#1 v1.5 signing has no
  // random part, hence both paths must give identical bytes.
  plain.QInv = TpdfBig::Zero();
  EXPECT_EQ(RsaSignPkcs1(plain, haSha256, d), sig);
  try {
    // SHA-512 needs an 83-byte DigestInfo plus 11 bytes of padding, 94 in all, and the modulus has
    // 64. SHA-256 just fits with 51 + 11 = 62.
    RsaSignPkcs1(k, haSha512, PdfHash(haSha512, "x"));
    ADD_FAILURE() << "no error";
  } catch (const EpdfCrypto& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("RSA-Schlüssel zu kurz."));
  }
  // Parts that do not belong together are caught, not signed with.
  TpdfPrivateKey broken = k;
  // A wrong DP makes the result wrong modulo P only. Such a signature would reveal the factors of
  // N, so an exception is required and no signature may come out.
  broken.DP = broken.DP + TpdfBig::One();
  EXPECT_THROW(RsaSignPkcs1(broken, haSha256, d), EpdfCrypto);
}

TEST(CryptoRsa, OversizedKeysAreRefusedAtOnce)
{
  TpdfPublicKey big;
  big.KeyType = pkRsa;
  // One set bit above the limit plus 1: too long, but still odd like a real modulus.
  // VerifySignature has to answer false for it and not throw.
  big.N = TpdfBig::One().ShiftLeft(kRsaMaxModulusBits + 16) + TpdfBig::One();
  big.E = TpdfBig::FromInt(65537);
  EXPECT_FALSE(big.VerifySignature(haSha256, PdfHash(haSha256, "x"), QByteArray(64, '\x01')));
  TpdfPublicKey hugeE = SmallRsaKey().Pub;
  // The exponent is one bit longer than allowed, while the modulus stays valid. Verifying returns
  // false, encrypting throws, since it has no other way to report the refusal.
  hugeE.E = TpdfBig::One().ShiftLeft(kRsaMaxExponentBits) + TpdfBig::One();
  EXPECT_FALSE(hugeE.VerifySignature(haSha256, PdfHash(haSha256, "x"), QByteArray(64, '\x01')));
  EXPECT_THROW(PdfRsaEncrypt(hugeE, "x"), EpdfCrypto);
  // Private keys from outside files too: a huge exponent is refused, not computed with.
  TpdfPrivateKey hugeD = SmallRsaKey();
  // Without CRT the signature has to go through D, so the oversized exponent set next is really
  // the value that would be used.
  hugeD.QInv = TpdfBig::Zero();
  hugeD.D = TpdfBig::One().ShiftLeft(kRsaMaxModulusBits * 4) + TpdfBig::One();
  EXPECT_THROW(PdfSignDigest(hugeD, haSha256, PdfHash(haSha256, "x")), EpdfCrypto);
}

TEST(CryptoRsa, DecryptWithOtherKeyFails)
{
  const TpdfPrivateKey a = SmallRsaKey(), b = PdfGenerateRsaKey(512);
  const QByteArray ct = PdfRsaEncrypt(a.Pub, "secret");
  EXPECT_EQ(PdfRsaDecrypt(a, ct), QByteArray("secret"));
  EXPECT_THROW(PdfRsaDecrypt(b, ct), EpdfCrypto);
  // The padding takes at least 11 bytes, so 53 of 64 are left for data; these 54 are one too many.
  EXPECT_THROW(PdfRsaEncrypt(a.Pub, QByteArray(a.Pub.N.ByteLength() - 10, 'x')), EpdfCrypto);
  TpdfPublicKey ec;
  ec.KeyType = pkEc;
  EXPECT_THROW(PdfRsaEncrypt(ec, "x"), EpdfCrypto);
}

// ---- ECDSA edge cases ----

TEST(CryptoEcdsa, Rfc6979P256Sha256)
{
  // The example key of RFC 6979. Since the nonce is derived, r and s are fixed values; this s lies
  // in the upper half of the order, so it also shows that s is not replaced by n - s.
  const TpdfBig d = TpdfBig::FromHex(QStringLiteral("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721"));
  const QByteArray sig = EcdsaSign(ecP256, d, haSha256, PdfHash(haSha256, "sample"));
  const TpdfDer der = TpdfDer::Parse(sig, 0);
  EXPECT_EQ(der.Child(0).AsBig().ToHex(), QStringLiteral("EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716"));
  EXPECT_EQ(der.Child(1).AsBig().ToHex(), QStringLiteral("F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8"));
}

TEST(CryptoEcdsa, SignatureForms)
{
  const TCurve c = CurveParams(ecP256);
  const TpdfBig d = TpdfBig::FromInt(123456789);
  TpdfBig x, y;
  // The matching public point, d times the generator, in the affine form that EcdsaVerify takes.
  PointToAffine(c, PointMul(c, d, PointFromAffine(c.Gx, c.Gy)), x, y);
  const QByteArray h = PdfHash(haSha256, "m");
  const QByteArray sig = EcdsaSign(ecP256, d, haSha256, h);
  const TpdfDer der = TpdfDer::Parse(sig, 0);
  const TpdfBig r = der.Child(0).AsBig(), s = der.Child(1).AsBig();
  EXPECT_TRUE(EcdsaVerify(ecP256, x, y, h, sig));
  // Besides DER the plain form is accepted: r and s at 32 bytes each. One byte less in the next
  // check is neither form.
  EXPECT_TRUE(EcdsaVerify(ecP256, x, y, h, r.ToBytes(32) + s.ToBytes(32)));
  EXPECT_FALSE(EcdsaVerify(ecP256, x, y, h, r.ToBytes(32) + s.ToBytes(32).left(31)));
  // r and s must lie in 1..n-1. Zero for r and, in the next check, n itself for s are the first
  // values outside that range.
  EXPECT_FALSE(EcdsaVerify(ecP256, x, y, h, TpdfBig::Zero().ToBytes(32) + s.ToBytes(32)));
  EXPECT_FALSE(EcdsaVerify(ecP256, x, y, h, r.ToBytes(32) + c.N.ToBytes(32)));
  EXPECT_FALSE(EcdsaVerify(ecP256, x, y, PdfHash(haSha256, "n"), sig));
}

TEST(CryptoEcdsa, PointEncodings)
{
  const TCurve c = CurveParams(ecP256);
  TpdfBig x, y;
  PointToAffine(c, PointMul(c, TpdfBig::FromInt(7), PointFromAffine(c.Gx, c.Gy)), x, y);
  const QByteArray full = EcEncodePoint(ecP256, x, y);
  EXPECT_EQ(full.size(), 65);
  // The compressed form holds x and one byte for the parity of y, 2 for even and 3 for odd.
  // Decoding must solve the curve equation for y and pick the root with that parity.
  QByteArray packed = char(y.IsOdd() ? 3 : 2) + x.ToBytes(32);
  TpdfBig x2, y2;
  EcDecodePoint(ecP256, packed, x2, y2);
  EXPECT_EQ(x2, x);
  EXPECT_EQ(y2, y);
  EXPECT_EQ(EcEncodePoint(ecP521, CurveParams(ecP521).Gx, CurveParams(ecP521).Gy).size(), 133);
  // Returns the text of the error, or an empty string when the point was decoded.
  auto message = [](TpdfCurveId AC, const QByteArray& AE) {
    TpdfBig a, b;
    try {
      EcDecodePoint(AC, AE, a, b);
    } catch (const EpdfCrypto& e) {
      return e.Message();
    }
    return QString();
  };
  EXPECT_EQ(message(ecP256, full.mid(1)), QStringLiteral("Ungültiger Kurvenpunkt."));
  // Form byte 6 is the hybrid encoding; the length is right, so the refusal must come from the
  // form byte.
  EXPECT_EQ(message(ecP256, char(6) + full.mid(1)), QStringLiteral("Ungültiger Kurvenpunkt."));
  // Form byte, length and x stay valid and only y is moved by one, so this can fail only at the
  // curve equation.
  EXPECT_EQ(message(ecP256, full.left(33) + (y + TpdfBig::One()).ToBytes(32)), QStringLiteral("Punkt liegt nicht auf der Kurve."));
  // Negation gives infinity, P + P is 2P.
  const TPoint p = PointFromAffine(x, y);
  // Both points share the same x, so the slope formula of the addition would divide by zero.
  // Opposite points must give infinity, equal ones must go to doubling.
  EXPECT_TRUE(PointAdd(c, p, PointFromAffine(x, c.P - y)).IsInfinity());
  TpdfBig ax, ay, bx, by;
  // Compared after conversion to affine coordinates, because one point can have many projective
  // representations.
  PointToAffine(c, PointAdd(c, p, p), ax, ay);
  PointToAffine(c, PointDouble(c, p), bx, by);
  EXPECT_EQ(ax, bx);
  EXPECT_EQ(ay, by);
  // A digest shorter than the order is taken whole: 512 bits for 521. For a 256-bit order only the
  // leftmost 32 of the 64 bytes remain.
  EXPECT_EQ(EcBitsToInt(QByteArray(64, '\xff'), 521), TpdfBig::FromBytes(QByteArray(64, '\xff')));
  EXPECT_EQ(EcBitsToInt(QByteArray(64, '\xff'), 256), TpdfBig::FromBytes(QByteArray(32, '\xff')));
}

// ---- Keys ----

TEST(CryptoKeys, FormsAndErrors)
{
  const TpdfPrivateKey rsa = SmallRsaKey();
  EXPECT_EQ(rsa.Pub.Description(), QStringLiteral("RSA 512 Bit"));
  TpdfPublicKey other = rsa.Pub;
  // Only the exponent differs, so the comparison has to look at E as well as N.
  other.E = TpdfBig::FromInt(3);
  EXPECT_TRUE(other != rsa.Pub);
  EXPECT_FALSE(TpdfPrivateKey().IsValid());
  EXPECT_THROW(TpdfPrivateKey().ToPkcs8(), EpdfCrypto);
  EXPECT_THROW(TpdfPublicKey().Spki(), EpdfCrypto);
  // On an empty key the exports above throw, while verification just answers false.
  EXPECT_FALSE(TpdfPublicKey().VerifySignature(haSha256, "x", "y"));
  auto message = [](const QByteArray& ADer) {
    try {
      TpdfPublicKey::FromSpki(ADer);
    } catch (const EpdfCrypto& e) {
      return e.Message();
    }
    return QString();
  };
  // A well-formed key structure with the Ed25519 OID, so that the algorithm is the only thing to
  // object to and its OID appears in the message.
  const QByteArray ed = DerSequence({DerSequence({DerOid(QStringLiteral("1.3.101.112"))}), DerBitString(QByteArray(32, 1))});
  EXPECT_EQ(message(ed), QStringLiteral("Schlüsselalgorithmus 1.3.101.112 wird nicht unterstützt."));
  // The curve is secp256k1. The 65 bytes of value 4 look like an uncompressed point but are not a
  // valid one; the expected message shows that the curve is refused before the point is examined.
  const QByteArray k1 = DerSequence({DerSequence({DerOid(QStringLiteral("1.2.840.10045.2.1")), DerOid(QStringLiteral("1.3.132.0.10"))}),
                                     DerBitString(QByteArray(65, 4))});
  EXPECT_EQ(message(k1), QStringLiteral("Kurve 1.3.132.0.10 wird nicht unterstützt."));
  // SEC 1 without the public point computes it.
  const TCurve c = CurveParams(ecBp512);
  TpdfPrivateKey ec;
  ec.KeyType = pkEc;
  ec.D = TpdfBig::FromInt(987654321);
  ec.Pub.KeyType = pkEc;
  ec.Pub.Curve = ecBp512;
  PointToAffine(c, PointMul(c, ec.D, PointFromAffine(c.Gx, c.Gy)), ec.Pub.X, ec.Pub.Y);
  // Version, private key and curve in [0], with the optional public key in [1] left out. The
  // reader must compute D times the generator, which is compared with the point made above.
  const QByteArray bare = DerSequence({DerInt64(1), DerOctetString(ec.D.ToBytes(64)),
                                       DerExplicit(0, DerOid(PdfCurveOid(ecBp512)))});
  const TpdfPrivateKey read = TpdfPrivateKey::FromDer(bare);
  EXPECT_TRUE(read.Pub == ec.Pub);
  EXPECT_EQ(read.Pub.BitSize(), 512);
  EXPECT_EQ(TpdfPrivateKey::FromDer(ec.ToPkcs8()).Pub.Description(), QStringLiteral("ECDSA brainpoolP512r1"));
  // Without [0] and without an outer PKCS#8 wrapper nothing names the curve; in the next check the
  // private key itself is absent.
  EXPECT_THROW(TpdfPrivateKey::FromDer(DerSequence({DerInt64(1), DerOctetString(ec.D.ToBytes(64))})), EpdfCrypto);
  EXPECT_THROW(TpdfPrivateKey::FromDer(DerSequence({DerInt64(1)})), EpdfCrypto);
}

// ---- Signature algorithms ----

TEST(CryptoSigAlg, IdsAndVerifyWithAlgorithm)
{
  // ECDSA identifiers carry no parameters, RSA ones end in an explicit NULL (0500); both byte
  // strings depend on that difference.
  EXPECT_EQ(PdfSignatureAlgorithmId(pkEc, haSha384).toHex(), QByteArray("300a06082a8648ce3d040303"));
  EXPECT_EQ(PdfSignatureAlgorithmId(pkRsa, haSha256).toHex(), QByteArray("300d06092a864886f70d01010b0500"));
  EXPECT_EQ(PdfHashFromSignatureOid(QStringLiteral("1.3.14.3.2.29")), haSha1);
  const TpdfPrivateKey k = SmallRsaKey();
  const QByteArray data = "signed data";
  const QByteArray sig = PdfSignDigest(k, haSha256, PdfHash(haSha256, data));
  // ADefault is the hash to use when the algorithm OID names only the key type. The lambda works
  // on the raw data, which PdfVerifyWithAlgorithm hashes itself.
  auto verify = [&](const QByteArray& AAlg, TpdfHashAlg ADefault) {
    return PdfVerifyWithAlgorithm(k.Pub, TpdfDer::Parse(AAlg, 0), ADefault, data, sig);
  };
  EXPECT_TRUE(verify(PdfSignatureAlgorithmId(pkRsa, haSha256), haNone));
  // The OID supplies just the hash here; how to verify follows from the key, so an ECDSA
  // identifier passes with an RSA key.
  EXPECT_TRUE(verify(PdfSignatureAlgorithmId(pkEc, haSha256), haNone));
  EXPECT_FALSE(verify(PdfSignatureAlgorithmId(pkRsa, haSha384), haNone));
  // This OID is MD5 with RSA. The default of SHA-256 would fit the signature, yet it must not
  // stand in for a named hash that is unsupported.
  EXPECT_FALSE(verify(DerAlgorithmId(QStringLiteral("1.2.840.113549.1.1.4"), true), haSha256));
  // Plain rsaEncryption names no hash, so the default decides: haNone means SHA-256 and matches,
  // SHA-1 in the next check does not.
  EXPECT_TRUE(verify(DerAlgorithmId(QStringLiteral("1.2.840.113549.1.1.1"), true), haNone));
  EXPECT_FALSE(verify(DerAlgorithmId(QStringLiteral("1.2.840.113549.1.1.1"), true), haSha1));
  // An identifier without an OID is malformed and raises the ASN.1 error; it is not reported as a
  // failed signature.
  EXPECT_THROW(verify(DerSequence({}), haNone), EpdfAsn1);
  EXPECT_THROW(PdfSignDigest(TpdfPrivateKey(), haSha256, "x"), EpdfCrypto);
}

TEST(CryptoSigAlg, PssParametersFromOpenssl)
{
  FV_REQUIRE_TOOL("openssl");
  const TFvToolResult gen = Openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                                     QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:1024")});
  ASSERT_EQ(gen.ExitCode, 0);
  const QByteArray pkcs8 = OpensslDer({QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-nocrypt")}, gen.Stdout);
  const TpdfPrivateKey k = TpdfPrivateKey::FromDer(pkcs8);
  const QString keyFile = Write(QStringLiteral("pss.key"), pkcs8);
  const QByteArray data = "PSS signed data";
  const QString dataFile = Write(QStringLiteral("pss.data"), data);
  const QString oidPss = QStringLiteral("1.2.840.113549.1.1.10");
  // Defaults (SHA-1, MGF1-SHA-1, salt 20) and SHA-256 / MGF1-SHA-256 / salt 32.
  auto sign = [&](const char* ADigest, const char* ASalt) {
    // dgst hashes the file itself, so it gets the data and not a digest as pkeyutl does. MGF1 uses
    // the same hash unless set otherwise.
    const TFvToolResult r = Openssl({QStringLiteral("dgst"), QLatin1String("-") + QLatin1String(ADigest), QStringLiteral("-sign"),
                                     keyFile, QStringLiteral("-keyform"), QStringLiteral("DER"), QStringLiteral("-sigopt"),
                                     QStringLiteral("rsa_padding_mode:pss"), QStringLiteral("-sigopt"),
                                     QStringLiteral("rsa_pss_saltlen:") + QLatin1String(ASalt), dataFile});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    return r.Stdout;
  };
  const QByteArray sha1Sig = sign("sha1", "20"), sha256Sig = sign("sha256", "32");
  // An empty parameter sequence means the standard's defaults, so the SHA-1 signature with a
  // 20-byte salt must verify without any value being given.
  const QByteArray empty = DerSequence({DerOid(oidPss), DerSequence({})});
  EXPECT_TRUE(PdfVerifyWithAlgorithm(k.Pub, TpdfDer::Parse(empty, 0), haNone, data, sha1Sig));
  EXPECT_TRUE(PdfVerifyWithAlgorithm(k.Pub, TpdfDer::Parse(DerAlgorithmId(oidPss, true), 0), haNone, data, sha1Sig));
  const QByteArray sha256Alg = DerAlgorithmId(PdfHashOid(haSha256), true);
  // [0] is the hash, [1] the mask function with its own hash, [2] the salt length. The trailer
  // field [3] is omitted and keeps its default.
  const QByteArray params = DerSequence({DerExplicit(0, sha256Alg),
                                         DerExplicit(1, DerSequence({DerOid(QStringLiteral("1.2.840.113549.1.1.8")), sha256Alg})),
                                         DerExplicit(2, DerInt64(32))});
  const QByteArray alg = DerSequence({DerOid(oidPss), params});
  EXPECT_TRUE(PdfVerifyWithAlgorithm(k.Pub, TpdfDer::Parse(alg, 0), haNone, data, sha256Sig));
  // The same valid signature under default parameters must fail, which proves that the parameters
  // are really read.
  EXPECT_FALSE(PdfVerifyWithAlgorithm(k.Pub, TpdfDer::Parse(empty, 0), haNone, data, sha256Sig));
}

// ---- Key generation ----

TEST(CryptoKeyGen, Primes)
{
  for (uint64_t p : {3, 251, 257, 65537}) EXPECT_TRUE(IsProbablePrime(TpdfBig::FromInt(p), 24)) << p;
  // 561 and 1105 are Carmichael numbers: they pass a plain Fermat test for every base coprime to
  // them, so a stronger test is needed to reject them.
  for (uint64_t n : {255, 561, 1105, 65535}) EXPECT_FALSE(IsProbablePrime(TpdfBig::FromInt(n), 24)) << n;
  const TpdfBig e = TpdfBig::FromInt(65537);
  const TpdfBig p = GeneratePrime(256, e);
  EXPECT_EQ(p.BitLength(), 256);
  // If e divided p - 1, it would have no inverse modulo phi and no private exponent could exist.
  EXPECT_FALSE(((p - TpdfBig::One()) % e).IsZero());
  EXPECT_LT(RandomBits(12), TpdfBig::FromInt(4096));
}

TEST(CryptoKeyGen, Rsa2048PassesOpensslCheck)
{
  const TpdfPrivateKey k = PdfGenerateRsaKey(2048);
  EXPECT_EQ(k.Pub.BitSize(), 2048);
  EXPECT_EQ(k.Pub.E, TpdfBig::FromInt(65537));
  // QInv is the inverse of Q modulo P, so the order of the primes matters to the stored key.
  EXPECT_GT(k.P, k.Q);
  EXPECT_EQ(k.P * k.Q, k.Pub.N);
  const TpdfBig phi = (k.P - TpdfBig::One()) * (k.Q - TpdfBig::One());
  // Requires D to be the inverse modulo (P-1)(Q-1). One taken modulo their least common multiple
  // would sign correctly too, but would in general fail this check.
  EXPECT_TRUE(TpdfBig::ModMul(k.D, k.Pub.E, phi).IsOne());
  const TpdfPrivateKey back = TpdfPrivateKey::FromDer(k.ToPkcs8());
  EXPECT_TRUE(back.Pub == k.Pub);
  // Compared separately because Pub covers only the public half, and a lost QInv would silently
  // switch off the CRT path.
  EXPECT_EQ(back.QInv, k.QInv);
  const QByteArray d = PdfHash(haSha256, "x");
  EXPECT_TRUE(k.Pub.VerifySignature(haSha256, d, PdfSignDigest(k, haSha256, d)));
  // Placed this late so that the checks above run even where openssl is not installed.
  FV_REQUIRE_TOOL("openssl");
  const TFvToolResult r = Openssl({QStringLiteral("rsa"), QStringLiteral("-check"), QStringLiteral("-noout"),
                                   QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                                   Write(QStringLiteral("gen.p8"), k.ToPkcs8())});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  EXPECT_TRUE(r.Stdout.contains("RSA key ok")) << r.Stdout.toStdString();
}

} // namespace
