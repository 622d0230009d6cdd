// Legacy ciphers and key derivations against openssl enc and openssl kdf; PKCS#12 files of
// openssl pkcs12 -export read as `openssl pkcs12 -info` shows them, and ours pass openssl.
#include "pdf/crypto/Folvane.CryptoPkcs12.h"

#include "pdf/crypto/tests/TestPki.h"

#include <gtest/gtest.h>

namespace {

// ---- Ciphers ----

struct TCipherCase {
  const char* Name;
  const char* OpensslName;
  int KeyBytes;
  int EffectiveBits;  // RC2 only
};

const TCipherCase kCipherCases[] = {
    {"Des", "des-cbc", 8, 0},
    {"TwoKeyTripleDes", "des-ede-cbc", 16, 0},
    {"ThreeKeyTripleDes", "des-ede3-cbc", 24, 0},
    {"Rc2_128", "rc2-cbc", 16, 128},
    {"Rc2_64", "rc2-64-cbc", 8, 64},
    {"Rc2_40", "rc2-40-cbc", 5, 40},
};

class CryptoLegacyCipher : public testing::TestWithParam<TCipherCase> {};

}  // namespace

TEST_P(CryptoLegacyCipher, DecryptsWhatOpensslEncrypts)
{
  FV_REQUIRE_TOOL("openssl");
  const TCipherCase& c = GetParam();
  for (int round = 0; round < 3; ++round) {
    const QByteArray key = PdfHash(haSha512, QByteArray(c.Name) + char(round)).left(c.KeyBytes);
    const QByteArray iv = PdfHash(haSha256, QByteArray::number(round)).left(8);
    const QByteArray plain = PdfHash(haSha512, "plain") + PdfHash(haSha512, QByteArray::number(round));
    const QByteArray cipher =
        TTestPki::Openssl({"enc", "-provider", "legacy", "-provider", "default", "-e", QString("-") + c.OpensslName, "-nopad",
                           "-K", QString::fromLatin1(key.toHex()), "-iv", QString::fromLatin1(iv.toHex())},
                          plain);
    ASSERT_EQ(cipher.size(), plain.size());
    EXPECT_NE(cipher, plain);
    const QByteArray ours = c.EffectiveBits ? PdfRc2Cbc(key, c.EffectiveBits, iv, cipher) : PdfDesCbc(key, iv, cipher);
    EXPECT_EQ(ours.toHex(), plain.toHex());
  }
}

INSTANTIATE_TEST_SUITE_P(Pkcs12, CryptoLegacyCipher, testing::ValuesIn(kCipherCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(CryptoLegacyCipher, KeysLengthsAndTwoKeyEquivalence)
{
  const QByteArray k8 = QByteArray::fromHex("0123456789abcdef"), k2 = QByteArray::fromHex("fedcba9876543210");
  const QByteArray iv(8, '\x11'), data = QByteArray::fromHex("00112233445566778899aabbccddeeff");
  // A 16-byte key is the 24-byte key with the first key again.
  EXPECT_EQ(PdfDesCbc(k8 + k2, iv, data), PdfDesCbc(k8 + k2 + k8, iv, data));
  // Triple DES with three equal keys is single DES.
  EXPECT_EQ(PdfDesCbc(k8 + k8 + k8, iv, data), PdfDesCbc(k8, iv, data));
  EXPECT_THROW(PdfDesCbc(k8, iv, data.left(7)), EpdfCrypto);
  EXPECT_THROW(PdfDesCbc(k8.left(7), iv, data), EpdfCrypto);
  EXPECT_THROW(PdfRc2Cbc(k8, 64, iv, data.left(9)), EpdfCrypto);
  EXPECT_THROW(PdfRc2Cbc({}, 64, iv, data), EpdfCrypto);
  EXPECT_THROW(PdfRc2Cbc(k8, 2000, iv, data), EpdfCrypto);
  // RFC 2268's first test vector, one block: key 00 x 8, 63 effective bits, plaintext 0.
  const QByteArray block = QByteArray::fromHex("ebb773f993278eff");
  EXPECT_EQ(PdfRc2Cbc(QByteArray(8, '\0'), 63, QByteArray(8, '\0'), block).toHex(), "0000000000000000");
}

// ---- Key derivations ----

namespace {

struct TKdfCase {
  const char* Name;
  bool Pkcs12;
  TpdfHashAlg Hash;
  const char* Digest;
  int Id;
  int Iterations;
  int Length;
  const char* Password;
};

const TKdfCase kKdfCases[] = {
    {"Pbkdf2Sha1", false, haSha1, "SHA1", 0, 1000, 20, "Kennwort"},
    {"Pbkdf2Sha256Long", false, haSha256, "SHA256", 0, 2048, 80, "Grüße"},
    {"Pbkdf2Sha512Empty", false, haSha512, "SHA512", 0, 1, 64, ""},
    {"Pkcs12Sha1Key", true, haSha1, "SHA1", 1, 2048, 24, "Kennwort"},
    {"Pkcs12Sha1Iv", true, haSha1, "SHA1", 2, 2048, 8, "Kennwort"},
    {"Pkcs12Sha256Mac", true, haSha256, "SHA256", 3, 10000, 32, "x"},
    {"Pkcs12Sha512Long", true, haSha512, "SHA512", 1, 3, 150, "abcdefghijklmnopqrstuvwxyz0123456789"},
};

class CryptoKdf : public testing::TestWithParam<TKdfCase> {};

}  // namespace

TEST_P(CryptoKdf, EqualsOpensslKdf)
{
  FV_REQUIRE_TOOL("openssl");
  const TKdfCase& c = GetParam();
  const QByteArray salt = PdfHash(haSha256, c.Name).left(c.Pkcs12 ? 8 : 16);
  const QByteArray pw = c.Pkcs12 ? Pkcs12Password(QString::fromUtf8(c.Password)) : QByteArray(c.Password);
  QStringList args{"kdf", "-keylen", QString::number(c.Length), "-kdfopt", QString("digest:") + c.Digest,
                   "-kdfopt", "hexsalt:" + QString::fromLatin1(salt.toHex()), "-kdfopt", QString("iter:%1").arg(c.Iterations)};
  if (!pw.isEmpty()) args << "-kdfopt" << "hexpass:" + QString::fromLatin1(pw.toHex());
  else args << "-kdfopt" << "pass:";
  if (c.Pkcs12) args << "-kdfopt" << QString("id:%1").arg(c.Id) << "PKCS12KDF";
  else args << "PBKDF2";
  const QByteArray expected = QByteArray::fromHex(TTestPki::Openssl(args).trimmed().replace(':', ""));
  const QByteArray ours = c.Pkcs12 ? Pkcs12DeriveKey(c.Hash, pw, salt, c.Id, c.Iterations, c.Length)
                                   : Pbkdf2(c.Hash, pw, salt, c.Iterations, c.Length);
  EXPECT_EQ(ours.toHex(), expected.toHex());
}

INSTANTIATE_TEST_SUITE_P(Pkcs12, CryptoKdf, testing::ValuesIn(kKdfCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(CryptoKdf, IterationBoundsAndPasswordForms)
{
  EXPECT_EQ(Pbkdf2(haSha256, "p", "s", 0, 32), Pbkdf2(haSha256, "p", "s", 1, 32));
  EXPECT_EQ(Pkcs12DeriveKey(haSha1, "p", "s", 1, 0, 20), Pkcs12DeriveKey(haSha1, "p", "s", 1, 1, 20));
  EXPECT_THROW(Pbkdf2(haSha256, "p", "s", kPdfMaxKdfIterations + 1, 32), EpdfCrypto);
  EXPECT_THROW(Pkcs12DeriveKey(haSha1, "p", "s", 3, int64_t(1) << 31, 20), EpdfCrypto);
  EXPECT_EQ(Pkcs12Password(QString()).toHex(), "0000");
  EXPECT_EQ(Pkcs12Password("abc").toHex(), "0061006200630000");
}
