// Hash algorithms: their table, PdfHash and PdfHmac against `openssl mac` for every algorithm
// with keys shorter than, equal to and longer than the block (the RFC 4231 key sizes).
#include "pdf/crypto/Folvane.CryptoPk.h"

#include "pdf/core/Folvane.Random.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(CryptoHash, Table)
{
  EXPECT_EQ(PdfHash(haNone, "abc"), PdfHash(haSha256, "abc"));
  EXPECT_EQ(PdfHash(haSha256, "abc").toHex(),
            QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_EQ(PdfHashSize(haNone), 32);
  EXPECT_TRUE(PdfHashName(haNone).isEmpty());
  EXPECT_EQ(PdfHashName(haSha384), QStringLiteral("SHA-384"));
  EXPECT_EQ(PdfHashBlockSize(haSha384), 128);
  EXPECT_EQ(PdfHashBlockSize(haSha224), 64);
  EXPECT_EQ(PdfHashFromOid(QStringLiteral("2.16.840.1.101.3.4.2.3")), haSha512);
  EXPECT_EQ(PdfHashFromOid(QStringLiteral("2.16.840.1.101.3.4.2.1")), haSha256);
  EXPECT_EQ(PdfHashFromOid(QStringLiteral("1.2.840.113549.2.5")), haNone);
  for (TpdfHashAlg a : {haSha1, haSha224, haSha256, haSha384, haSha512}) {
    EXPECT_EQ(PdfHash(a, QByteArray()).size(), PdfHashSize(a));
    EXPECT_EQ(PdfHashFromOid(PdfHashOid(a)), a);
  }
  EXPECT_TRUE(PdfRandomBytes(0).isEmpty());
  EXPECT_EQ(PdfRandomBytes(16).size(), 16);
}

// RFC 4231 test case 2 for SHA-256, fixed here so that the oracle itself is checked once.
TEST(CryptoHash, HmacRfc4231Vector)
{
  EXPECT_EQ(PdfHmac(haSha256, "Jefe", "what do ya want for nothing?").toHex(),
            QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

struct THmacCase {
  const char* Name;
  TpdfHashAlg Alg;
  const char* Digest;  // openssl's name
};

const THmacCase kHmacCases[] = {
    {"Sha1", haSha1, "SHA1"},       {"Sha224", haSha224, "SHA224"}, {"Sha256", haSha256, "SHA256"},
    {"Sha384", haSha384, "SHA384"}, {"Sha512", haSha512, "SHA512"},
};

class CryptoHmacOracle : public testing::TestWithParam<THmacCase> {};

TEST_P(CryptoHmacOracle, EqualsOpensslMac)
{
  FV_REQUIRE_TOOL("openssl");
  const THmacCase& c = GetParam();
  const int32_t block = PdfHashBlockSize(c.Alg);
  // RFC 4231 key sizes (20, 4, 131 bytes) plus exactly one block and one byte more.
  const QList<QByteArray> keys = {QByteArray(20, '\x0b'), QByteArray("Jefe"), QByteArray(131, '\xaa'),
                                  QByteArray(block, '\x5a'), QByteArray(block + 1, '\x5a')};
  const QByteArray data = "Test Using Larger Than Block-Size Key - Hash Key First";
  for (const QByteArray& key : keys) {
    const TFvToolResult r = FvTestRunTool(QStringLiteral("openssl"),
        {QStringLiteral("mac"), QStringLiteral("-digest"), QLatin1String(c.Digest), QStringLiteral("-macopt"),
         QStringLiteral("hexkey:") + QString::fromLatin1(key.toHex()), QStringLiteral("HMAC")},
        data);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    EXPECT_EQ(PdfHmac(c.Alg, key, data).toHex().toUpper(), r.Stdout.trimmed()) << "key of " << key.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Crypto, CryptoHmacOracle, testing::ValuesIn(kHmacCases),
                         [](const auto& I) { return std::string(I.param.Name); });

} // namespace
