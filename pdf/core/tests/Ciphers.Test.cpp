// AES, RC4, the digests and random bytes, checked against published vectors and openssl.
#include "pdf/core/Folvane.Ciphers.h"

#include "pdf/core/Folvane.Objects.h"
#include "pdf/core/Folvane.Random.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* AHex) { return QByteArray::fromHex(AHex); }

// Byte i is (AStart + i * AStep) mod 256, so failures reproduce exactly: Pattern(16, 29, 200)
// starts 200, 229, 2, because 258 wraps. With an odd step the bytes repeat only after 256
// positions, so neighbouring cipher blocks differ.
QByteArray Pattern(int ALength, int AStep, int AStart = 0)
{
  QByteArray r(ALength, '\0');
  for (int i = 0; i < ALength; ++i) r[i] = char(uint8_t(AStart + i * AStep));
  return r;
}

// Runs openssl with the arguments on AInput; empty on failure (the caller checks).
QByteArray OpenSsl(const QStringList& AArgs, const QByteArray& AInput)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("openssl"), AArgs, AInput);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns one. The test is marked as failed but carries on with whatever the tool
  // printed.
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  return r.Stdout;
}

// ---------------------------------------------------------------- AES

struct TAesBlockCase { const char* Name; const char* Key; const char* Cipher; };
class PdfAesBlockTest : public testing::TestWithParam<TAesBlockCase> {};

TEST_P(PdfAesBlockTest, EncryptsAndDecryptsTheKnownBlock)
{
  // The three FIPS 197 examples share this plaintext; only the key and its length change from case
  // to case.
  const QByteArray plain = Hex("00112233445566778899aabbccddeeff");
  const TpdfAes aes(Hex(GetParam().Key));
  uint8_t out[16], back[16];
  aes.EncryptBlock(reinterpret_cast<const uint8_t*>(plain.constData()), out);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 16).toHex(), QByteArray(GetParam().Cipher));
  // Decrypts the block just produced, not the published one, so a wrong encryption can still pass
  // here and is caught by the comparison before it.
  aes.DecryptBlock(out, back);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(back), 16), plain);
}

// FIPS 197, appendix C.
const TAesBlockCase kAesBlockCases[] = {
  {"Aes128", "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
  {"Aes192", "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
  {"Aes256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
};
// The lambda supplies the last part of the test name, so each Name must be unique within its table
// and hold only letters, digits and underscores, as googletest demands.
INSTANTIATE_TEST_SUITE_P(Core, PdfAesBlockTest, testing::ValuesIn(kAesBlockCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Both lengths count bytes. Cases without padding need a DataLength that is a multiple of 16.
struct TAesCbcCase { const char* Name; int KeyLength; int DataLength; bool Padding; };
class PdfAesCbcTest : public testing::TestWithParam<TAesCbcCase> {};

TEST_P(PdfAesCbcTest, MatchesOpenSslAndRoundTrips)
{
  FV_REQUIRE_TOOL("openssl");
  const TAesCbcCase& c = GetParam();
  const QByteArray key = Pattern(c.KeyLength, 7, 1);
  const QByteArray iv = Pattern(16, 13, 5);
  const QByteArray data = Pattern(c.DataLength, 31, 3);
  // A raw key and vector in hex keep openssl from deriving them from a password and from writing a
  // salt header, so its output is bare ciphertext. The key length becomes bits: 16 gives
  // -aes-128-cbc.
  QStringList args = {QStringLiteral("enc"), QStringLiteral("-aes-%1-cbc").arg(c.KeyLength * 8), QStringLiteral("-K"),
                      QString::fromLatin1(key.toHex()), QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())};
  // openssl pads by default, so the switch has to follow the flag given to EncryptCbc or the two
  // outputs differ by a block.
  if (!c.Padding) args << QStringLiteral("-nopad");
  const QByteArray expected = OpenSsl(args, data);

  const TpdfAes aes(key);
  const QByteArray ours = aes.EncryptCbc(data, iv, c.Padding);
  EXPECT_EQ(ours.toHex(), expected.toHex());
  // Padding adds 1 to 16 bytes: 15 bytes become 16, 16 become 32, and empty data becomes one block
  // of 16.
  EXPECT_EQ(ours.size(), c.Padding ? (c.DataLength / 16 + 1) * 16 : c.DataLength);
  EXPECT_EQ(aes.DecryptCbc(ours, iv, c.Padding), data);
}

const TAesCbcCase kAesCbcCases[] = {
  {"Aes128Empty", 16, 0, true},
  {"Aes128OneByte", 16, 1, true},
  {"Aes128FifteenBytes", 16, 15, true},
  {"Aes128WholeBlockAddsPadBlock", 16, 16, true},
  {"Aes128SeventeenBytes", 16, 17, true},
  {"Aes192Hundred", 24, 100, true},
  {"Aes256Hundred", 32, 100, true},
  {"Aes256NoPadding", 32, 64, false},
  {"Aes128NoPadding", 16, 32, false},
};
INSTANTIATE_TEST_SUITE_P(Core, PdfAesCbcTest, testing::ValuesIn(kAesCbcCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAes, RefusesKeysOfOtherLengths)
{
  // Includes the direct neighbours of the valid lengths 16 and 32, so a check by range or by
  // rounding would be noticed.
  for (const int len : {0, 5, 15, 17, 33}) {
    try {
      TpdfAes aes(QByteArray(len, 'k'));
      ADD_FAILURE() << "no error for key length " << len;
    } catch (const EpdfError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("AES: ungültige Schlüssellänge %1.").arg(len));
    }
  }
}

TEST(PdfAes, UnpaddedEncryptionNeedsWholeBlocks)
{
  const TpdfAes aes(QByteArray(16, 'k'));
  try {
    // The vector has its proper 16 bytes, which leaves the data length, one byte short of a block,
    // as the only thing to refuse.
    aes.EncryptCbc(QByteArray(15, 'x'), QByteArray(16, '\0'), false);
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("AES: Datenlänge ist kein Vielfaches von 16."));
  }
}

TEST(PdfAes, DecryptionAbsorbsDamagedData)
{
  const TpdfAes aes(Pattern(16, 3));
  const QByteArray iv(16, '\x11');
  // Short data gives nothing.
  EXPECT_TRUE(aes.DecryptCbc(QByteArray(15, 'x'), iv, true).isEmpty());
  EXPECT_TRUE(aes.DecryptCbc(QByteArray(), iv, false).isEmpty());
  // A trailing partial block is dropped.
  const QByteArray two = Pattern(32, 5);
  QByteArray cipher = aes.EncryptCbc(two, iv, false);
  // 37 bytes go in: the two whole blocks decrypt and the 5 extra bytes vanish without an error.
  EXPECT_EQ(aes.DecryptCbc(cipher + "abcde", iv, false), two);
  // Implausible pad bytes (0, 17, 32) leave the data as it is; 16 removes a whole block.
  for (const uint8_t last : {uint8_t(0), uint8_t(17), uint8_t(32)}) {
    QByteArray block = Pattern(16, 1);
    block[15] = char(last);
    // Encrypting without padding puts the chosen last byte where decryption with padding looks for
    // the pad count. The cast prints the value as a number instead of a character.
    EXPECT_EQ(aes.DecryptCbc(aes.EncryptCbc(block, iv, false), iv, true), block) << int(last);
  }
  // All sixteen bytes are 0x10, a full pad block, so nothing remains.
  EXPECT_TRUE(aes.DecryptCbc(aes.EncryptCbc(QByteArray(16, '\x10'), iv, false), iv, true).isEmpty());
  // The pad bytes themselves are not examined.
  QByteArray odd = Pattern(16, 1);
  odd[15] = 3;
  // The block ends in 13, 14, 3. The count 3 is taken although the two bytes before it differ,
  // leaving 16 - 3 = 13 bytes.
  EXPECT_EQ(aes.DecryptCbc(aes.EncryptCbc(odd, iv, false), iv, true), odd.left(13));
}

// ---------------------------------------------------------------- RC4

TEST(PdfRC4, PublishedVectors)
{
  EXPECT_EQ(PdfRC4("Key", "Plaintext").toHex(), QByteArray("bbf316e8d940af0ad3"));
  EXPECT_EQ(PdfRC4("Wiki", "pedia").toHex(), QByteArray("1021bf0420"));
  // Without a key the state stays the identity permutation: keystream 02 05 ...
  EXPECT_EQ(PdfRC4(QByteArray(), QByteArray(2, '\0')).toHex(), QByteArray("0205"));
  EXPECT_TRUE(PdfRC4("Key", QByteArray()).isEmpty());
}

TEST(PdfRC4, MatchesOpenSsl)
{
  FV_REQUIRE_TOOL("openssl");
  const QByteArray data = Pattern(1000, 17, 9);
  // OpenSSL 3 keeps RC4 in its legacy provider. Naming one provider stops the default one from
  // loading by itself, so both are listed.
  const QStringList providers = {QStringLiteral("-provider"), QStringLiteral("legacy"), QStringLiteral("-provider"),
                                 QStringLiteral("default")};
  const QByteArray key40 = Hex("0102030405");
  EXPECT_EQ(PdfRC4(key40, data),
            OpenSsl(QStringList{QStringLiteral("enc"), QStringLiteral("-rc4-40"), QStringLiteral("-K"),
                                QString::fromLatin1(key40.toHex())} + providers, data));
  const QByteArray key128 = Pattern(16, 29, 200);
  const QByteArray ours = PdfRC4(key128, data);
  EXPECT_EQ(ours, OpenSsl(QStringList{QStringLiteral("enc"), QStringLiteral("-rc4"), QStringLiteral("-K"),
                                      QString::fromLatin1(key128.toHex())} + providers, data));
  // RC4 XORs the data with a keystream that depends only on the key, so the same call also
  // decrypts.
  EXPECT_EQ(PdfRC4(key128, ours), data);
}

// ---------------------------------------------------------------- digests

struct TDigestCase { const char* Name; int Bits; const char* OpenSslName; };
class PdfDigestTest : public testing::TestWithParam<TDigestCase> {};

TEST_P(PdfDigestTest, MatchesOpenSsl)
{
  FV_REQUIRE_TOOL("openssl");
  const TDigestCase& c = GetParam();
  // Empty input, input shorter than a block, and many blocks with a remainder: 100000 is 1562
  // blocks of 64 bytes plus 32.
  for (const QByteArray& data : {QByteArray(), QByteArray("abc"), Pattern(100000, 7)}) {
    const QByteArray expected =
      OpenSsl({QStringLiteral("dgst"), QStringLiteral("-%1").arg(QLatin1StringView(c.OpenSslName)), QStringLiteral("-binary")}, data);
    // Bits is 0 only for MD5; other values go to PdfSHA2 unchanged, which is how the last case
    // reaches its fallback to SHA-256.
    const QByteArray ours = c.Bits == 0 ? PdfMD5(data) : PdfSHA2(data, c.Bits);
    EXPECT_EQ(ours.toHex(), expected.toHex()) << data.size();
  }
}

const TDigestCase kDigestCases[] = {
  {"Md5", 0, "md5"},
  {"Sha256", 256, "sha256"},
  {"Sha384", 384, "sha384"},
  {"Sha512", 512, "sha512"},
  {"OtherBitsGiveSha256", 1, "sha256"},
};
INSTANTIATE_TEST_SUITE_P(Core, PdfDigestTest, testing::ValuesIn(kDigestCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------- random bytes

TEST(PdfRandomBytes, GivesFreshBytesOfTheCount)
{
  EXPECT_TRUE(PdfRandomBytes(0).isEmpty());
  EXPECT_TRUE(PdfRandomBytes(-5).isEmpty());
  const QByteArray a = PdfRandomBytes(32), b = PdfRandomBytes(32);
  EXPECT_EQ(a.size(), 32);
  // Two honest draws of 32 bytes agree with a chance of 1 in 2^256, so this does not fail by
  // accident.
  EXPECT_NE(a, b);
  EXPECT_EQ(PdfRandomBytes(100000).size(), 100000);
}

}  // namespace
