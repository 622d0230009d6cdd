// The Wycheproof vectors for RSA PKCS#1 v1.5 and PSS and for ECDSA (DER and raw r‖s): every
// valid case is accepted and every invalid one rejected, save the lenient encodings accepted
// on purpose (BER lengths, raw r‖s of another width), which are named by flag below.
#include "pdf/crypto/Folvane.CryptoPk.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// One test parameter. Name becomes part of the test's name, so it may hold letters, digits and
// underscores but no hyphen; File is looked up in the corpus folder.
struct TVectorFile {
  const char* Name;
  const char* File;
  // Flags of invalid cases that are accepted on purpose; empty when none may pass.
  QSet<QString> Lenient;
};

// Searches by the text PdfHashName gives, so the spelling in the JSON must match it exactly. An
// unknown name gives haNone, which the test refuses.
TpdfHashAlg HashByName(const QString& AName)
{
  for (TpdfHashAlg a : {haSha1, haSha224, haSha256, haSha384, haSha512})
    if (PdfHashName(a) == AName) return a;
  return haNone;
}

// The RSA rows have no lenient flag, so a single accepted invalid case fails them.
const TVectorFile kFiles[] = {
    {"RsaPkcs1_2048_Sha256", "rsa_signature_2048_sha256_test.json", {}},
    {"RsaPss_2048_Sha256_Mgf1_32", "rsa_pss_2048_sha256_mgf1_32_test.json", {}},
    {"EcdsaP256_Sha256", "ecdsa_secp256r1_sha256_test.json", {QStringLiteral("BerEncodedSignature")}},
    {"EcdsaP384_Sha384", "ecdsa_secp384r1_sha384_test.json", {QStringLiteral("BerEncodedSignature")}},
    {"EcdsaP521_Sha512", "ecdsa_secp521r1_sha512_test.json", {QStringLiteral("BerEncodedSignature")}},
    {"EcdsaBp256_Sha256", "ecdsa_brainpoolP256r1_sha256_test.json", {QStringLiteral("BerEncodedSignature")}},
    {"EcdsaP256_Sha256_Raw", "ecdsa_secp256r1_sha256_p1363_test.json", {QStringLiteral("SignatureSize")}},
};

class CryptoWycheproof : public testing::TestWithParam<TVectorFile> {};

TEST_P(CryptoWycheproof, ValidAcceptedInvalidRejected)
{
  const TVectorFile& f = GetParam();
  const QByteArray json =
      FvTestReadFile(FvTestCorpusDir() + QStringLiteral("/wycheproof/testvectors_v1/") + QLatin1String(f.File));
  if (json.isEmpty()) FV_TEST_MISSING("wycheproof vectors missing");
  const QJsonObject root = QJsonDocument::fromJson(json).object();
  int valid = 0, invalid = 0, lenient = 0;
  for (const QJsonValue& gv : root.value(QStringLiteral("testGroups")).toArray()) {
    const QJsonObject g = gv.toObject();
    const TpdfHashAlg hash = HashByName(g.value(QStringLiteral("sha")).toString());
    // Ends the test on an unknown hash instead of checking signatures with none.
    ASSERT_NE(hash, haNone);
    // PSS groups bring their own mask hash and salt length; the other groups pass haNone and -1.
    const bool pss = g.value(QStringLiteral("type")).toString() == QLatin1String("RsassaPssVerify");
    const TpdfHashAlg mgf = pss ? HashByName(g.value(QStringLiteral("mgfSha")).toString()) : haNone;
    const int salt = pss ? g.value(QStringLiteral("sLen")).toInt() : -1;
    TpdfPublicKey key;
    // FAIL leaves the test at once, since the group's cases mean nothing without its key.
    try {
      key = TpdfPublicKey::FromSpki(QByteArray::fromHex(g.value(QStringLiteral("publicKeyDer")).toString().toLatin1()));
    } catch (const Exception& e) {
      FAIL() << "key not read: " << e.what();
    }
    for (const QJsonValue& tv : g.value(QStringLiteral("tests")).toArray()) {
      const QJsonObject t = tv.toObject();
      const QString result = t.value(QStringLiteral("result")).toString();
      // For these cases either outcome would do, so they are neither judged nor counted.
      if (result == QLatin1String("acceptable")) continue;
      const QByteArray msg = QByteArray::fromHex(t.value(QStringLiteral("msg")).toString().toLatin1());
      const QByteArray sig = QByteArray::fromHex(t.value(QStringLiteral("sig")).toString().toLatin1());
      // The key receives the digest, not the message. No argument tells DER from raw r‖s, so the
      // verifier has to cope with both forms by itself.
      const bool ok = key.VerifySignature(hash, PdfHash(hash, msg), sig, pss, salt, mgf);
      const int id = t.value(QStringLiteral("tcId")).toInt();
      if (result == QLatin1String("valid")) {
        ++valid;
        EXPECT_TRUE(ok) << "valid case " << id << " rejected";
        continue;
      }
      ++invalid;
      if (!ok) continue;
      // One lenient flag is enough, even when the case carries further flags.
      bool onPurpose = false;
      for (const QJsonValue& fl : t.value(QStringLiteral("flags")).toArray())
        onPurpose = onPurpose || f.Lenient.contains(fl.toString());
      if (onPurpose) ++lenient;
      else ADD_FAILURE() << "invalid case " << id << " accepted: " << t.value(QStringLiteral("comment")).toString().toStdString();
    }
  }
  // Malformed JSON parses to an empty object and the loops then do nothing; this check keeps such
  // a run from passing.
  EXPECT_GT(valid, 0);
  // The invalid counter includes the lenient cases, hence the subtraction: 10 invalid with 2
  // lenient prints 8 rejected.
  std::printf("%s: %d valid accepted, %d invalid rejected, %d lenient encodings accepted on purpose\n", f.Name, valid,
              invalid - lenient, lenient);
}

// The suffix replaces gtest's plain index, so a failure names its vector set, for instance
// RsaPss_2048_Sha256_Mgf1_32.
INSTANTIATE_TEST_SUITE_P(Crypto, CryptoWycheproof, testing::ValuesIn(kFiles),
                         [](const auto& I) { return std::string(I.param.Name); });

} // namespace
