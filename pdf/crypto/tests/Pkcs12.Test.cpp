// Legacy ciphers and key derivations against openssl enc and openssl kdf; PKCS#12 files of
// openssl pkcs12 -export read as `openssl pkcs12 -info` shows them, and ours pass openssl.
#include "pdf/crypto/Folvane.CryptoPkcs12.h"

#include "pdf/crypto/tests/TestPki.h"

#include <gtest/gtest.h>

namespace {

// ---- Ciphers ----

struct TCipherCase {
  // Also feeds the key in the test body, so renaming a case changes the key it is tried with.
  const char* Name;
  const char* OpensslName;
  int KeyBytes;
  // Zero doubles as the switch between ciphers: such a case is decrypted by PdfDesCbc, any other
  // by PdfRc2Cbc.
  int EffectiveBits;  // RC2 only
};

// The DES rows differ in key length alone: 8, 16 or 24 bytes for one, two or three keys. In the
// RC2 rows the effective bits are eight times the key bytes, for example 5 bytes and 40 bits.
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
    // Keys and IVs are hashes of the case name and the round, so a failure repeats with the same
    // bytes. SHA-512 gives 64 bytes, enough for the longest key of 24.
    const QByteArray key = PdfHash(haSha512, QByteArray(c.Name) + char(round)).left(c.KeyBytes);
    const QByteArray iv = PdfHash(haSha256, QByteArray::number(round)).left(8);
    // Two SHA-512 values make 128 bytes, which is 16 whole blocks of 8. With -nopad openssl
    // refuses input that does not end on a block boundary.
    const QByteArray plain = PdfHash(haSha512, "plain") + PdfHash(haSha512, QByteArray::number(round));
    // Single DES and RC2 live in OpenSSL's legacy provider. Naming a provider stops the default
    // one from loading by itself, so both are named.
    const QByteArray cipher =
        TTestPki::Openssl({"enc", "-provider", "legacy", "-provider", "default", "-e", QString("-") + c.OpensslName, "-nopad",
                           "-K", QString::fromLatin1(key.toHex()), "-iv", QString::fromLatin1(iv.toHex())},
                          plain);
    // Without padding the sizes must agree. The inequality after it shows that openssl did
    // encrypt, so an echo of the input cannot pass for a cipher text.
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
  // k8 and k2 are two different DES keys of 8 bytes; the checks below join them into 16-byte and
  // 24-byte keys.
  const QByteArray k8 = QByteArray::fromHex("0123456789abcdef"), k2 = QByteArray::fromHex("fedcba9876543210");
  const QByteArray iv(8, '\x11'), data = QByteArray::fromHex("00112233445566778899aabbccddeeff");
  // A 16-byte key is the 24-byte key with the first key again.
  EXPECT_EQ(PdfDesCbc(k8 + k2, iv, data), PdfDesCbc(k8 + k2 + k8, iv, data));
  // Triple DES with three equal keys is single DES.
  EXPECT_EQ(PdfDesCbc(k8 + k8 + k8, iv, data), PdfDesCbc(k8, iv, data));
  // Input that must be refused: 7 or 9 bytes of data are not whole 8-byte blocks, a DES key of 7
  // bytes and an empty RC2 key are too short, and 2000 effective bits are more than the 1024 that
  // RC2 allows.
  EXPECT_THROW(PdfDesCbc(k8, iv, data.left(7)), EpdfCrypto);
  EXPECT_THROW(PdfDesCbc(k8.left(7), iv, data), EpdfCrypto);
  EXPECT_THROW(PdfRc2Cbc(k8, 64, iv, data.left(9)), EpdfCrypto);
  EXPECT_THROW(PdfRc2Cbc({}, 64, iv, data), EpdfCrypto);
  EXPECT_THROW(PdfRc2Cbc(k8, 2000, iv, data), EpdfCrypto);
  // RFC 2268's first test vector, one block: key 00 x 8, 63 effective bits, plaintext 0.
  const QByteArray block = QByteArray::fromHex("ebb773f993278eff");
  // With an IV of zeros, CBC over one block equals the bare block cipher, so a vector given for a
  // single block can be used as it is.
  EXPECT_EQ(PdfRc2Cbc(QByteArray(8, '\0'), 63, QByteArray(8, '\0'), block).toHex(), "0000000000000000");
}

// ---- Key derivations ----

namespace {

struct TKdfCase {
  const char* Name;
  // Chooses the derivation on both sides: Pkcs12DeriveKey against PKCS12KDF, or Pbkdf2 against
  // PBKDF2.
  bool Pkcs12;
  TpdfHashAlg Hash;
  // The same hash as the field above, by openssl's name; the two must be changed together.
  const char* Digest;
  // What PKCS#12 derives: 1 a key, 2 an IV, 3 a MAC key. PBKDF2 has no such number, and its cases
  // hold 0.
  int Id;
  int Iterations;
  int Length;
  const char* Password;
};

// Several rows go past one hash output: 80 bytes of SHA-256 need three blocks of 32, and 150 bytes
// of SHA-512 need three of 64. The long PBKDF2 password exceeds the 64-byte block of HMAC-SHA-256,
// which then hashes the password before using it.
const TKdfCase kKdfCases[] = {
    {"Pbkdf2Sha1", false, haSha1, "SHA1", 0, 1000, 20, "Kennwort"},
    {"Pbkdf2Sha256Long", false, haSha256, "SHA256", 0, 2048, 80, "Grüße"},
    {"Pbkdf2Sha512Empty", false, haSha512, "SHA512", 0, 1, 64, ""},
    {"Pbkdf2Sha256LongPassword", false, haSha256, "SHA256", 0, 7, 32,
     "ein Kennwort, das länger ist als ein Block der Hashfunktion, also über 64 Bytes"},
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
  // PKCS#12 derives from the UTF-16 form with its terminator, PBKDF2 from the plain UTF-8 bytes.
  const QByteArray pw = c.Pkcs12 ? Pkcs12Password(QString::fromUtf8(c.Password)) : QByteArray(c.Password);
  QStringList args{"kdf", "-keylen", QString::number(c.Length), "-kdfopt", QString("digest:") + c.Digest,
                   "-kdfopt", "hexsalt:" + QString::fromLatin1(salt.toHex()), "-kdfopt", QString("iter:%1").arg(c.Iterations)};
  // Hex carries umlauts and zero bytes through the command line unchanged. An empty PBKDF2
  // password takes the other branch; a PKCS#12 password holds at least its two terminating zero
  // bytes.
  if (!pw.isEmpty()) args << "-kdfopt" << "hexpass:" + QString::fromLatin1(pw.toHex());
  else args << "-kdfopt" << "pass:";
  // The name of the derivation is a positional argument and has to follow the options.
  if (c.Pkcs12) args << "-kdfopt" << QString("id:%1").arg(c.Id) << "PKCS12KDF";
  else args << "PBKDF2";
  // openssl prints the bytes as hex pairs with colons, so 0A:1B becomes 0A1B before it is decoded.
  const QByteArray expected = QByteArray::fromHex(TTestPki::Openssl(args).trimmed().replace(':', ""));
  const QByteArray ours = c.Pkcs12 ? Pkcs12DeriveKey(c.Hash, pw, salt, c.Id, c.Iterations, c.Length)
                                   : Pbkdf2(c.Hash, pw, salt, c.Iterations, c.Length);
  EXPECT_EQ(ours.toHex(), expected.toHex());
}

INSTANTIATE_TEST_SUITE_P(Pkcs12, CryptoKdf, testing::ValuesIn(kKdfCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(CryptoKdf, IterationBoundsAndPasswordForms)
{
  // A count of 0 gives the same key as a count of 1 in both derivations.
  EXPECT_EQ(Pbkdf2(haSha256, "p", "s", 0, 32), Pbkdf2(haSha256, "p", "s", 1, 32));
  EXPECT_EQ(Pkcs12DeriveKey(haSha1, "p", "s", 1, 0, 20), Pkcs12DeriveKey(haSha1, "p", "s", 1, 1, 20));
  EXPECT_THROW(Pbkdf2(haSha256, "p", "s", kPdfMaxKdfIterations + 1, 32), EpdfCrypto);
  // The shift is done in 64 bits, because 2^31 does not fit a signed 32-bit int.
  EXPECT_THROW(Pkcs12DeriveKey(haSha1, "p", "s", 3, int64_t(1) << 31, 20), EpdfCrypto);
  // A null password still yields the two-byte terminator. "abc" becomes three big-endian UTF-16
  // units and the terminator, eight bytes in all.
  EXPECT_EQ(Pkcs12Password(QString()).toHex(), "0000");
  EXPECT_EQ(Pkcs12Password("abc").toHex(), "0061006200630000");
}

// ---- PKCS#12 files ----

namespace {

const char* const kCaExt = "basicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
                           "subjectKeyIdentifier = hash\n";
const char* const kEeExt = "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature, keyEncipherment\n"
                           "subjectKeyIdentifier = hash\n";

struct TIdPki {
  TTestPki Pki;
  TIdPki()
  {
    // The root comes first, since both certificates below are issued by "ca".
    Pki.Root("ca", "/O=Folvane Test/CN=ID CA", kCaExt);
    Pki.Issue("rsa", "/CN=RSA ID", "ca", kEeExt, "rsa");
    Pki.Issue("ec", "/CN=EC ID", "ca", kEeExt, "ec");
  }
};

TIdPki& Shared()
{
  // Built on the first call and kept for the whole run, so the tests share one set of keys and one
  // directory and must give their files different names.
  static TIdPki pki;
  return pki;
}

struct TP12Case {
  const char* Name;
  const char* Who;  // "rsa" or "ec"
  const char* Password;
  QStringList Args;
  // Concerns reading with -info; the -legacy switch for the export stands in Args.
  bool Legacy;  // openssl needs the legacy provider to read it
};

// The name is also used for the file and the friendly name, and the test compares it with "NoMac"
// to leave out the wrong-password part. Renaming that row would bring that part back.
const TP12Case kP12Cases[] = {
    {"DefaultRsa", "rsa", "geheim", {}, false},
    {"DefaultEc", "ec", "geheim", {}, false},
    {"LegacyRsa", "rsa", "geheim", {"-legacy"}, true},
    {"LegacyEmptyPassword", "ec", "", {"-legacy"}, true},
    {"NoMac", "rsa", "geheim", {"-nomac"}, false},
    {"EmptyPassword", "rsa", "", {}, false},
    {"TripleDesSha512Mac", "ec", "Grüße", {"-keypbe", "des-ede3-cbc", "-certpbe", "des-ede3-cbc", "-macalg", "sha512"}, false},
    {"Rc4Key", "rsa", "geheim", {"-keypbe", "PBE-SHA1-RC4-128", "-certpbe", "PBE-SHA1-2DES", "-legacy"}, true},
};

class CryptoPkcs12Openssl : public testing::TestWithParam<TP12Case> {};

// The private key of PEM text as openssl reads it.
TpdfPrivateKey OpensslKey(const QByteArray& APem)
{
  // openssl picks the private key out of text that may hold certificates and bag attributes as
  // well, so the whole -info output can be passed in.
  return TpdfPrivateKey::FromDer(TTestPki::Openssl({"pkey", "-outform", "DER"}, APem));
}

bool SameKey(const TpdfPrivateKey& A, const TpdfPrivateKey& B)
{
  // The validity check keeps two empty keys from counting as equal.
  return A.IsValid() && A.KeyType == B.KeyType && A.D == B.D && A.Pub == B.Pub;
}

// What openssl pkcs12 -info says: the structure lines go to stderr, bags to stdout.
QString Pkcs12Info(const QStringList& AArgs)
{
  // -nodes prints the private key unencrypted, which lets OpensslKey read it from the returned
  // text.
  const TFvToolResult r = FvTestRunTool("openssl", QStringList{"pkcs12", "-info", "-nodes"} + AArgs);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  return QString::fromUtf8(r.Stderr + r.Stdout);
}

}  // namespace

TEST_P(CryptoPkcs12Openssl, ReadsAsOpensslShowsIt)
{
  FV_REQUIRE_TOOL("openssl");
  const TP12Case& c = GetParam();
  TTestPki& pki = Shared().Pki;
  const QString path = pki.Dir + "/" + c.Name + ".p12";
  const QString pass = "pass:" + QString::fromUtf8(c.Password);
  // -certfile adds the CA, so each file holds two certificates. The arguments of the case come
  // last.
  TTestPki::Openssl(QStringList{"pkcs12", "-export", "-in", pki.CertPath(c.Who), "-inkey", pki.KeyPath(c.Who), "-certfile",
                                pki.CertPath("ca"), "-name", QString("ID ") + c.Name, "-passout", pass, "-out", path} +
                    c.Args);
  QStringList info{"-in", path, "-passin", pass};
  if (c.Legacy) info << "-legacy";
  const QString shown = Pkcs12Info(info);
  QStringList subjects;
  for (const QString& line : shown.split('\n'))
    if (line.startsWith("subject=")) subjects.append(line.mid(8));
  // Fatal, because the comparison of names further down indexes both subjects.
  ASSERT_EQ(subjects.size(), 2) << shown.toStdString();

  const TpdfPkcs12 p = PdfReadPkcs12(FvTestReadFile(path), QString::fromUtf8(c.Password));
  ASSERT_TRUE(p.Key.IsValid());
  EXPECT_TRUE(SameKey(p.Key, OpensslKey(shown.toUtf8())));
  EXPECT_EQ(p.FriendlyName, QString("ID ") + c.Name);
  ASSERT_EQ(p.Certificates.size(), 2u);
  // Ties the first certificate to the key by its public key, independent of the names compared
  // next.
  EXPECT_EQ(p.Certificates[0]->PublicKey(), p.Key.Pub);
  // openssl lists the key's certificate first too; the CA follows.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(p.Certificates[i]->SubjectValue("2.5.4.3"), subjects[i].section("CN = ", 1).trimmed());

  // Without a MAC a wrong key can leave valid padding by chance, so a definite password error is
  // expected just for files with a MAC and a password that is not empty.
  if (QString(c.Password).isEmpty() || QString(c.Name) == "NoMac") return;
  // The message is checked too, hence try and catch; an exception of another type leaves the test
  // body and fails the test.
  try {
    PdfReadPkcs12(FvTestReadFile(path), "falsch");
    ADD_FAILURE() << "wrong password accepted";
  } catch (const EpdfPkcs12Password& e) {
    EXPECT_EQ(e.Message(), "Falsches Kennwort.");
  }
}

INSTANTIATE_TEST_SUITE_P(Pkcs12, CryptoPkcs12Openssl, testing::ValuesIn(kP12Cases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A legacy file with the empty password is decrypted with no password bytes first. Now and then
// (about one salt in a hundred) that wrong key passes the padding check; the reader must then
// still try the other form. Many fresh salts make that case come up.
TEST(CryptoPkcs12Openssl, LegacyEmptyPasswordReadsWhateverTheSalt)
{
  FV_REQUIRE_TOOL("openssl");
  TTestPki& pki = Shared().Pki;
  int failed = 0;
  // openssl draws a new salt for each export. At about one in a hundred, 200 files bring the rare
  // case about twice on average, though a single run may miss it.
  for (int i = 0; i < 200; ++i) {
    const QString path = pki.Dir + QStringLiteral("/salt%1.p12").arg(i);
    TTestPki::Openssl({"pkcs12", "-export", "-legacy", "-in", pki.CertPath("ec"), "-inkey", pki.KeyPath("ec"),
                       "-passout", "pass:", "-out", path});
    try {
      // A key that comes back invalid counts like an exception. Counting instead of stopping shows
      // how many of the 200 files failed.
      if (!PdfReadPkcs12(FvTestReadFile(path), QString()).Key.IsValid()) ++failed;
    } catch (const Exception&) {
      ++failed;
    }
  }
  EXPECT_EQ(failed, 0);
}

TEST(CryptoPkcs12, OursPassOpensslAndReadBack)
{
  FV_REQUIRE_TOOL("openssl");
  TTestPki& pki = Shared().Pki;
  for (const char* who : {"rsa", "ec"}) {
    SCOPED_TRACE(who);
    const TpdfPrivateKey key = OpensslKey(FvTestReadFile(pki.KeyPath(who)));
    // These lists own the certificates. The writer gets bare pointers into them, and the
    // comparisons below use them again, so they must live to the end of the round.
    const auto ee = PdfReadCertificates(FvTestReadFile(pki.CertPath(who)));
    const auto ca = PdfReadCertificates(FvTestReadFile(pki.CertPath("ca")));
    // The CA given first: the reader still puts the key's certificate first.
    const QByteArray file = PdfWritePkcs12(key, {ca.front().get(), ee.front().get()}, "Kennwort", QString::fromUtf8("Meine ID ä"), 2048);
    const QString path = pki.Dir + "/ours-" + who + ".p12";
    FvTestWriteFile(path, file);
    const QString shown = Pkcs12Info({"-in", path, "-passin", "pass:Kennwort"});
    EXPECT_TRUE(SameKey(OpensslKey(shown.toUtf8()), key));
    EXPECT_TRUE(shown.contains("MAC: sha256")) << shown.toStdString();
    // The 2048 in this text is the iteration count given to PdfWritePkcs12 above; change both
    // together. The wording is openssl's own.
    EXPECT_TRUE(shown.contains("PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF hmacWithSHA256")) << shown.toStdString();

    const TpdfPkcs12 back = PdfReadPkcs12(file, "Kennwort");
    EXPECT_TRUE(SameKey(back.Key, key));
    ASSERT_EQ(back.Certificates.size(), 2u);
    EXPECT_TRUE(back.Certificates[0]->SameAs(ee.front().get()));
    EXPECT_TRUE(back.Certificates[1]->SameAs(ca.front().get()));
    EXPECT_EQ(back.FriendlyName, QString::fromUtf8("Meine ID ä"));
    // Differs from the right password in the case of one letter.
    EXPECT_THROW(PdfReadPkcs12(file, "kennwort"), EpdfPkcs12Password);

    // Without a friendly name the attribute is left out.
    const TpdfPkcs12 unnamed = PdfReadPkcs12(PdfWritePkcs12(key, {ee.front().get()}, QString(), QString(), 1), QString());
    // A null QString equals an empty one, so this holds for either. The same round trip also
    // covers a null password and a single iteration.
    EXPECT_EQ(unnamed.FriendlyName, QString());
    EXPECT_EQ(unnamed.Certificates.size(), 1u);
  }
  // A default-constructed key is not valid, and the writer must refuse it.
  EXPECT_THROW(PdfWritePkcs12(TpdfPrivateKey(), {}, "x", "y", 1), EpdfCrypto);
}

TEST(CryptoPkcs12, PaddingAndSchemes)
{
  // With blocks of 8: a last byte of 00 claims no padding, 09 claims more than a block, 02 needs
  // two bytes of 02 but finds 03 before it, and empty input has no last byte to read.
  for (const char* bad : {"0102030405060700", "0102030405060709", "0102030405060302", ""}) {
    try {
      RemovePadding(QByteArray::fromHex(bad), 8);
      ADD_FAILURE() << bad;
    } catch (const EpdfPkcs12Password& e) {
      EXPECT_EQ(e.Message(), "Falsches Kennwort.");
    }
  }
  // The last byte 03 asks for three bytes of 03; they are there, and five bytes remain.
  EXPECT_EQ(RemovePadding(QByteArray::fromHex("0102030405030303"), 8).toHex(), "0102030405");
  QByteArray alg;
  // Fills alg with the DER algorithm identifier, including salt and iteration count, that
  // DecryptPbe needs to derive the key again.
  const QByteArray cipher = EncryptPbes2(QByteArray(16, 'a'), "pw", 3, alg);
  // The 16 input bytes already fill an AES block, so the padding adds another whole block.
  EXPECT_EQ(cipher.size(), 32);
  EXPECT_EQ(DecryptPbe(TpdfDer::Parse(alg, 0), cipher, "pw"), QByteArray(16, 'a'));
  EXPECT_THROW(DecryptPbe(TpdfDer::Parse(DerSequence({DerOid("1.2.3.4")}), 0), cipher, "pw"), EpdfCrypto);
  // A huge iteration count in the file is refused, not run.
  const QByteArray slow = DerSequence({DerOid("1.2.840.113549.1.12.1.3"), DerSequence({DerOctetString("salt"), DerInt64(int64_t(1) << 31)})});
  // Eight bytes are one whole triple DES block, so the length of the data gives no reason to
  // refuse.
  EXPECT_THROW(DecryptPbe(TpdfDer::Parse(slow, 0), QByteArray(8, 'x'), "pw"), EpdfCrypto);
}
