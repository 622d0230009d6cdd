/*
 * Opens and creates encrypted documents. Read takes cipher, key length and password entries from
 * the encryption dictionary; Authenticate then tests a password, or asks the certificate handler,
 * and leaves the file key in FKey. Until that has succeeded, Crypt hands data back unchanged.
 * Afterwards the string and stream calls go through Crypt, which takes the key for one object from
 * ObjectKey. CreateWithKey and CreateAes256 skip the password test and return an object that is
 * ready to encrypt.
 */
#include "pdf/core/Folvane.Security.h"

#include "pdf/core/Folvane.Ciphers.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/core/Folvane.Random.h"
#include "platform/rtl/FvRtl.Format.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex GCertificateHandlerLock;
TpdfCertificateHandler GCertificateHandler;

}  // namespace

void PdfSetCertificateHandler(TpdfCertificateHandler AHandler)
{
  const std::lock_guard<std::mutex> lock(GCertificateHandlerLock);
  GCertificateHandler = std::move(AHandler);
}

// Returns a copy made under the lock, so the handler itself runs with the lock free and may be
// replaced meanwhile.
TpdfCertificateHandler PdfGetCertificateHandler()
{
  const std::lock_guard<std::mutex> lock(GCertificateHandlerLock);
  return GCertificateHandler;
}

namespace {

// The padding string of the standard security handler (revisions 2 to 4).
const char kPadding[32] = {
  '\x28', '\xBF', '\x4E', '\x5E', '\x4E', '\x75', '\x8A', '\x41', '\x64', '\x00', '\x4E', '\x56', '\xFF', '\xFA', '\x01', '\x08',
  '\x2E', '\x2E', '\x00', '\xB6', '\xD0', '\x68', '\x3E', '\x80', '\x2F', '\x0C', '\xA9', '\xFE', '\x64', '\x53', '\x69', '\x7A'};

QByteArray PaddingString() { return QByteArray(kPadding, 32); }

// Gives exactly 32 bytes: a 5-byte password is followed by the first 27 padding bytes, an empty
// one becomes the whole padding string, and a longer one is cut.
QByteArray PadPassword(const QByteArray& APassword)
{
  QByteArray r = APassword.left(32);
  r.append(kPadding, 32 - r.size());
  return r;
}

// The low ABytes bytes, lowest first: 0x012345 in 3 bytes gives 45 23 01. ABytes must not exceed
// 4, since a shift by 32 or more is undefined.
QByteArray LittleEndian(uint32_t AValue, int ABytes)
{
  QByteArray r(ABytes, '\0');
  for (int k = 0; k < ABytes; ++k) r[k] = char(uint8_t(AValue >> (8 * k)));
  return r;
}

QByteArray XorBytes(const QByteArray& AKey, uint8_t AValue)
{
  QByteArray r = AKey;
  for (char& c : r) c = char(uint8_t(c) ^ AValue);
  return r;
}

// A missing entry or one of another type reads as empty; the length tests of the AES-256 checks
// then refuse it.
QByteArray StringBytes(const TpdfDict* ADict, const char* AKey)
{
  const auto* s = PdfAs<TpdfString>(ADict->Get(QLatin1StringView(AKey)));
  return s ? s->Bytes() : QByteArray();
}

// Saturates instead of wrapping, so a V of 2^32 + 5 does not pass for 5.
int ClampInt(int64_t AValue)
{
  return int(std::clamp<int64_t>(AValue, INT32_MIN, INT32_MAX));
}

// For wrapping the file key in UE and OE, where each wrapping key comes from a random salt; object
// data gets a random vector instead.
const QByteArray& ZeroIv()
{
  static const QByteArray kZero(16, '\0');
  return kZero;
}

// Revision 6 hash (ISO 32000-2, algorithm 2.B); revision 5 uses the first SHA-256 alone.
QByteArray HashR6(const QByteArray& APassword, const QByteArray& ASalt, const QByteArray& AExtra)
{
  QByteArray k = PdfSHA2(APassword + ASalt + AExtra, 256);
  QByteArray k1;
  for (int round = 1;; ++round) {
    // 64 copies make the length a multiple of 16 whatever the password's length, so the encryption
    // needs no padding.
    const QByteArray unit = APassword + k + AExtra;
    k1.resize(0);
    k1.reserve(unit.size() * 64);
    for (int i = 0; i < 64; ++i) k1.append(unit);
    const QByteArray e = TpdfAes(k.left(16)).EncryptCbc(k1, k.mid(16, 16), false);
    // 256 leaves remainder 1 when divided by 3, so the byte sum has the same remainder as the 16
    // bytes read as one big number. A sum of 200 leaves 2 and selects SHA-512.
    int sum = 0;
    for (int i = 0; i < 16; ++i) sum += uint8_t(e[i]);
    const int bits = sum % 3 == 0 ? 256 : sum % 3 == 1 ? 384 : 512;
    // k is 32, 48 or 64 bytes long from here on, always enough for the key and vector cut from it
    // in the next round.
    k = PdfSHA2(e, bits);
    // At least 64 rounds run. Round 64 ends the loop when the last byte is at most 32, round 65
    // when it is at most 33, so the loop ends by round 287 at the latest.
    if (round >= 64 && uint8_t(e[e.size() - 1]) <= round - 32) break;
  }
  return k.left(32);
}

}  // namespace

// ---------------------------------------------------------------- permissions

int32_t PdfPermissionsToP(TpdfPermissions APermissions)
{
  // Indexed by the numeric value of TpdfPermission; the order must follow that enum and stay equal
  // to the table in PdfPToPermissions.
  static const uint32_t kMasks[8] = {0x4, 0x8, 0x10, 0x20, 0x100, 0x200, 0x400, 0x800};
  // The bits that are set whatever is granted. With no permission P is -3904; all eight masks make
  // it 0xFFFFFFFC, which is -4.
  uint32_t p = 0xFFFFF0C0u;
  for (int m = 0; m < 8; ++m)
    if (APermissions.Has(TpdfPermission(m))) p |= kMasks[m];
  return int32_t(p);
}

TpdfPermissions PdfPToPermissions(int32_t AP)
{
  static const uint32_t kMasks[8] = {0x4, 0x8, 0x10, 0x20, 0x100, 0x200, 0x400, 0x800};
  TpdfPermissions r;
  for (int m = 0; m < 8; ++m)
    if (uint32_t(AP) & kMasks[m]) r.Include(TpdfPermission(m));
  return r;
}

// ---------------------------------------------------------------- reading

TpdfSecurity::TpdfSecurity(TpdfDict* AEncrypt, const QByteArray& AId0)
{
  // Must be set before Read, because CipherFor looks up crypt filters through FEncrypt. The
  // pointer is kept and later passed to the certificate handler, so the dictionary has to live as
  // long.
  FEncrypt = AEncrypt;
  FId0 = AId0;
  Read(AEncrypt);
}

void TpdfSecurity::Read(TpdfDict* AEncrypt)
{
  const QString filter = AEncrypt->NameValue(u"Filter", QStringLiteral("Standard"));
  FIsPubSec = filter == u"Adobe.PubSec";
  if (!FIsPubSec && filter != u"Standard")
    throw EpdfError(FvFormat("Sicherheits-Handler \"%s\" wird nicht unterstützt.", {filter}));

  FVersion = ClampInt(AEncrypt->IntValue(u"V", 0));
  FRevision = ClampInt(AEncrypt->IntValue(u"R", 2));
  // P is a signed 32-bit value; some writers store it unsigned, so keep the low 32 bits.
  FP = int32_t(uint32_t(uint64_t(AEncrypt->IntValue(u"P", -1))));
  FO = StringBytes(AEncrypt, "O");
  FU = StringBytes(AEncrypt, "U");
  FOE = StringBytes(AEncrypt, "OE");
  FUE = StringBytes(AEncrypt, "UE");
  FPerms = StringBytes(AEncrypt, "Perms");
  FEncryptMetadata = AEncrypt->BoolValue(u"EncryptMetadata", true);

  int64_t len;
  // len counts bytes, while Length counts bits here: 128 gives 16, and a missing entry gives 5.
  switch (FVersion) {
    case 1: len = 5; break;
    case 2:
    case 3: len = AEncrypt->IntValue(u"Length", 40) / 8; break;
    case 4: len = 16; break;
    case 5: len = 32; break;
    default: len = 5; break;
  }
  if (len < 5) len = 5;
  // Before V 5 a key has at most 16 bytes, the size of an MD5 digest: V 2 with Length 256 comes to
  // 32 and is cut to 16.
  if (len > 16 && FVersion < 5) len = 16;

  if (FVersion < 4) {
    FStreamCipher = FStringCipher = pcRC4;
  } else {
    const QString stmF = AEncrypt->NameValue(u"StmF", QStringLiteral("Identity"));
    FStreamCipher = CipherFor(stmF);
    FStringCipher = CipherFor(AEncrypt->NameValue(u"StrF", QStringLiteral("Identity")));
    if (FVersion == 4) {
      const auto* cf = PdfAs<TpdfDict>(AEncrypt->Get(u"CF"));
      if (const auto* filterDict = cf ? PdfAs<TpdfDict>(cf->Get(stmF)) : nullptr) {
        len = filterDict->IntValue(u"Length", 128);
        // Length may be in bytes or bits here. Values up to 16 are taken as bytes, larger ones as
        // bits: 16 stays 16, 128 becomes 16, 40 becomes 5. A result below 5, as from 24, is
        // replaced by 16.
        if (len > 16) len /= 8;
        if (len < 5) len = 16;
      }
    }
  }
  FKeyLength = int(std::min<int64_t>(len, 32));
}

TpdfCipher TpdfSecurity::CipherFor(const QString& AFilterName) const
{
  if (AFilterName == u"Identity") return pcNone;
  const auto* cf = PdfAs<TpdfDict>(FEncrypt ? FEncrypt->Get(u"CF") : nullptr);
  const auto* filter = cf ? PdfAs<TpdfDict>(cf->Get(AFilterName)) : nullptr;
  // A name without an entry in CF still counts as encrypted, with RC4; an entry without CFM means
  // no encryption.
  if (!filter) return pcRC4;
  const QString cfm = filter->NameValue(u"CFM", QStringLiteral("None"));
  if (cfm == u"AESV2") return pcAESV2;
  if (cfm == u"AESV3") return pcAESV3;
  if (cfm == u"None") return pcNone;
  return pcRC4;  // V2 and anything unknown
}

// ---------------------------------------------------------------- authentication

QByteArray TpdfSecurity::PasswordBytes(const QString& APassword) const
{
  // The cut counts bytes, not characters, and must equal the one in CreateAes256, or long
  // passwords would no longer open the files it made.
  if (FRevision >= 5) return APassword.toUtf8().left(127);
  // Older revisions take PDFDocEncoding ("€" is A0); a character it lacks falls back to the
  // low byte of its code unit, as before.
  QByteArray r;
  r.reserve(APassword.size());
  for (const QChar ch : APassword) {
    uint8_t b;
    if (!PdfDocEncodeChar(ch.unicode(), b)) b = uint8_t(ch.unicode() & 0xFF);
    r.append(char(b));
  }
  return r;
}

// The owner check comes first, so a password that fits both roles gives owner rights. Whichever
// check succeeds has stored FKey.
bool TpdfSecurity::Authenticate(const QString& APassword)
{
  if (FIsPubSec) {
    const TpdfCertificateHandler handler = PdfGetCertificateHandler();
    if (!handler) return false;
    QByteArray key;
    // Starts as the dictionary's P; the handler may replace it with the recipient's own
    // permissions.
    int32_t p = FP;
    if (!handler(FEncrypt, key, p)) return false;
    if (key.size() > FKeyLength) key.truncate(FKeyLength);
    FKey = key;
    FP = p;
    FAuthenticated = true;
    FIsOwner = false;
    return true;
  }
  const QByteArray pw = PasswordBytes(APassword);
  if (FRevision >= 5) {
    FIsOwner = CheckOwnerAes256(pw);
    FAuthenticated = FIsOwner || CheckUserAes256(pw);
  } else {
    FIsOwner = CheckOwnerLegacy(pw);
    FAuthenticated = FIsOwner || CheckUserLegacy(pw);
  }
  return FAuthenticated;
}

// The order of the hashed parts is fixed by the format; any change gives another key and no
// password fits. FP must therefore hold the same 32 bits that were written to the file.
QByteArray TpdfSecurity::ComputeKey(const QByteArray& APassword) const
{
  QByteArray input = PadPassword(APassword);
  input += FO.left(32);
  input += LittleEndian(uint32_t(FP), 4);
  input += FId0;
  if (FRevision >= 4 && !FEncryptMetadata) input += QByteArray(4, '\xFF');
  QByteArray digest = PdfMD5(input);
  if (FRevision >= 3)
    for (int i = 0; i < 50; ++i) digest = PdfMD5(digest.left(FKeyLength));
  return digest.left(FKeyLength);
}

bool TpdfSecurity::CheckUserLegacy(const QByteArray& APassword)
{
  const QByteArray key = ComputeKey(APassword);
  bool ok;
  if (FRevision == 2) {
    ok = FU.size() >= 32 && PdfRC4(key, PaddingString()) == FU.left(32);
  } else {
    // From revision 3 on, U holds the digest of padding and file identifier after 20 RC4 passes,
    // the first with the plain key and 19 with the key XORed by 1 to 19. Just the first 16 bytes
    // of U carry it.
    QByteArray x = PdfRC4(key, PdfMD5(PaddingString() + FId0));
    for (int i = 1; i <= 19; ++i) x = PdfRC4(XorBytes(key, uint8_t(i)), x);
    ok = FU.size() >= 16 && x == FU.left(16);
  }
  if (ok) FKey = key;
  return ok;
}

// Tests the owner password indirectly: its key turns O back into the padded user password, which
// CheckUserLegacy then tests, storing FKey on success. Being 32 bytes long already, that password
// passes PadPassword unchanged.
bool TpdfSecurity::CheckOwnerLegacy(const QByteArray& APassword)
{
  QByteArray digest = PdfMD5(PadPassword(APassword));
  // Rehashes the full digest, whereas ComputeKey cuts it to the key length each time.
  if (FRevision >= 3)
    for (int i = 0; i < 50; ++i) digest = PdfMD5(digest);
  const QByteArray key = digest.left(FKeyLength);
  QByteArray user = FO.left(32);
  if (FRevision == 2) {
    user = PdfRC4(key, user);
  } else {
    // RC4 undoes itself when run again with the same key, so these 20 passes remove those applied
    // when O was made; the pass with 0 uses the plain key.
    for (int i = 19; i >= 0; --i) user = PdfRC4(XorBytes(key, uint8_t(i)), user);
  }
  return CheckUserLegacy(user);
}

QByteArray TpdfSecurity::Hash(const QByteArray& APassword, const QByteArray& ASalt, const QByteArray& AExtra) const
{
  if (FRevision == 5) return PdfSHA2(APassword + ASalt + AExtra, 256);
  return HashR6(APassword, ASalt, AExtra);
}

// O is a 32-byte hash, an 8-byte validation salt and an 8-byte key salt. The first salt serves to
// test the password, the second to derive the key that unwraps the file key from OE. Both hashes
// also take in the first 48 bytes of U.
bool TpdfSecurity::CheckOwnerAes256(const QByteArray& APassword)
{
  if (FO.size() < 48 || FU.size() < 48) return false;
  const QByteArray u48 = FU.left(48);
  if (Hash(APassword, FO.mid(32, 8), u48) != FO.left(32)) return false;
  const QByteArray key = TpdfAes(Hash(APassword, FO.mid(40, 8), u48)).DecryptCbc(FOE.left(32), ZeroIv(), false);
  if (key.size() != 32) return false;
  FKey = key;
  return true;
}

// As the owner check, but with the salts of U, the wrapped key in UE and nothing extra in the
// hash.
bool TpdfSecurity::CheckUserAes256(const QByteArray& APassword)
{
  if (FO.size() < 48 || FU.size() < 48) return false;
  if (Hash(APassword, FU.mid(32, 8), QByteArray()) != FU.left(32)) return false;
  const QByteArray key = TpdfAes(Hash(APassword, FU.mid(40, 8), QByteArray())).DecryptCbc(FUE.left(32), ZeroIv(), false);
  if (key.size() != 32) return false;
  FKey = key;
  return true;
}

// ---------------------------------------------------------------- object data

QByteArray TpdfSecurity::ObjectKey(TpdfCipher ACipher, int32_t ANum, int32_t AGen) const
{
  // AESV3 uses the file key for every object; the other ciphers mix in object number and
  // generation.
  if (ACipher == pcAESV3) return FKey;
  QByteArray input = FKey;
  input += LittleEndian(uint32_t(ANum), 3);
  input += LittleEndian(uint32_t(AGen), 2);
  if (ACipher == pcAESV2) input += QByteArrayLiteral("sAlT");
  // Five bytes more than the file key, at most 16: a 5-byte key gives 10, a 16-byte key stays at
  // 16.
  return PdfMD5(input).left(std::min<qsizetype>(FKey.size() + 5, 16));
}

QByteArray TpdfSecurity::Crypt(TpdfCipher ACipher, const QByteArray& AData, int32_t ANum, int32_t AGen, bool AEncrypt) const
{
  if (ACipher == pcNone || !FAuthenticated) return AData;
  const QByteArray key = ObjectKey(ACipher, ANum, AGen);
  if (ACipher == pcRC4) return PdfRC4(key, AData);
  const TpdfAes aes(key);
  if (AEncrypt) {
    // A new vector for each call, so equal data encrypts differently. It is stored in front, where
    // the decrypting branch takes it from.
    const QByteArray iv = PdfRandomBytes(16);
    return iv + aes.EncryptCbc(AData, iv, true);
  }
  // Too short to hold even the vector.
  if (AData.size() < 16) return {};
  return aes.DecryptCbc(AData.mid(16), AData.left(16), true);
}

// Strings follow StrF and streams StmF, which may name different ciphers. Number and generation
// must be those the data was encrypted under, except with AESV3, which ignores them.
QByteArray TpdfSecurity::DecryptString(const QByteArray& AData, int32_t ANum, int32_t AGen) const
{
  return Crypt(FStringCipher, AData, ANum, AGen, false);
}

QByteArray TpdfSecurity::DecryptStream(const QByteArray& AData, int32_t ANum, int32_t AGen) const
{
  return Crypt(FStreamCipher, AData, ANum, AGen, false);
}

QByteArray TpdfSecurity::EncryptString(const QByteArray& AData, int32_t ANum, int32_t AGen) const
{
  return Crypt(FStringCipher, AData, ANum, AGen, true);
}

QByteArray TpdfSecurity::EncryptStream(const QByteArray& AData, int32_t ANum, int32_t AGen) const
{
  return Crypt(FStreamCipher, AData, ANum, AGen, true);
}

TpdfPermissions TpdfSecurity::Permissions() const
{
  // An owner is not bound by P.
  return FIsOwner ? TpdfPermissions::All() : PdfPToPermissions(FP);
}

// ---------------------------------------------------------------- handlers for writing

std::unique_ptr<TpdfSecurity> TpdfSecurity::CreateWithKey(TpdfDict* AEncrypt, const QByteArray& AKey, int32_t AP)
{
  std::unique_ptr<TpdfSecurity> r(new TpdfSecurity());
  // Lent to CipherFor for the length of Read and cleared afterwards, so the result holds no
  // pointer to the caller's dictionary.
  r->FEncrypt = AEncrypt;
  r->Read(AEncrypt);
  r->FEncrypt = nullptr;
  r->FKey = AKey.left(r->FKeyLength);
  // After Read, which has set FP from the dictionary; AP wins.
  r->FP = AP;
  r->FAuthenticated = true;
  r->FIsOwner = true;
  return r;
}

std::unique_ptr<TpdfSecurity> TpdfSecurity::CreateAes256(const QString& AUserPassword, const QString& AOwnerPassword,
                                                         TpdfPermissions APermissions,
                                                         std::unique_ptr<TpdfDict>& AEncryptDict)
{
  std::unique_ptr<TpdfSecurity> r(new TpdfSecurity());
  r->FVersion = 5;
  r->FRevision = 6;
  r->FKeyLength = 32;
  r->FStreamCipher = r->FStringCipher = pcAESV3;
  r->FEncryptMetadata = true;

  const QByteArray user = AUserPassword.toUtf8().left(127);
  QByteArray owner = AOwnerPassword.toUtf8();
  // Without an owner password a random one is used, so that an empty password does not open the
  // file as owner.
  if (owner.isEmpty()) owner = PdfRandomBytes(16);
  owner.truncate(127);

  const QByteArray fileKey = PdfRandomBytes(32);

  const QByteArray userValidationSalt = PdfRandomBytes(8);
  const QByteArray userKeySalt = PdfRandomBytes(8);
  // 32 + 8 + 8 = 48 bytes, cut apart again at 32 and 40 by CheckUserAes256.
  r->FU = HashR6(user, userValidationSalt, QByteArray()) + userValidationSalt + userKeySalt;
  r->FUE = TpdfAes(HashR6(user, userKeySalt, QByteArray())).EncryptCbc(fileKey, ZeroIv(), false);

  const QByteArray ownerValidationSalt = PdfRandomBytes(8);
  const QByteArray ownerKeySalt = PdfRandomBytes(8);
  // U must be complete by now, since its 48 bytes go into both owner hashes.
  r->FO = HashR6(owner, ownerValidationSalt, r->FU) + ownerValidationSalt + ownerKeySalt;
  r->FOE = TpdfAes(HashR6(owner, ownerKeySalt, r->FU)).EncryptCbc(fileKey, ZeroIv(), false);

  r->FP = PdfPermissionsToP(APermissions);

  // 4 + 4 + 4 + 4 bytes make one AES block: P, filler, the T that stands for encrypted metadata
  // followed by adb, and random bytes. The T must agree with EncryptMetadata below.
  QByteArray perms = LittleEndian(uint32_t(r->FP), 4) + QByteArray(4, '\xFF') + QByteArrayLiteral("Tadb") + PdfRandomBytes(4);
  TpdfAes(fileKey).EncryptBlock(reinterpret_cast<const uint8_t*>(perms.constData()), reinterpret_cast<uint8_t*>(perms.data()));
  r->FPerms = perms;

  r->FKey = fileKey;
  r->FAuthenticated = true;
  r->FIsOwner = true;

  auto dict = std::make_unique<TpdfDict>();
  dict->PutName(QStringLiteral("Filter"), QStringLiteral("Standard"));
  dict->PutInt(QStringLiteral("V"), 5);
  dict->PutInt(QStringLiteral("R"), 6);
  // In bits, while the crypt filter's Length below is in bytes. Read uses neither for V 5 and
  // takes 32 bytes.
  dict->PutInt(QStringLiteral("Length"), 256);
  auto stdCF = std::make_unique<TpdfDict>();
  stdCF->PutName(QStringLiteral("Type"), QStringLiteral("CryptFilter"));
  stdCF->PutName(QStringLiteral("CFM"), QStringLiteral("AESV3"));
  stdCF->PutName(QStringLiteral("AuthEvent"), QStringLiteral("DocOpen"));
  stdCF->PutInt(QStringLiteral("Length"), 32);
  auto cf = std::make_unique<TpdfDict>();
  cf->Put(QStringLiteral("StdCF"), std::move(stdCF));
  dict->Put(QStringLiteral("CF"), std::move(cf));
  // StmF and StrF must name the entry put into CF; CipherFor would take an unknown name for RC4.
  dict->PutName(QStringLiteral("StmF"), QStringLiteral("StdCF"));
  dict->PutName(QStringLiteral("StrF"), QStringLiteral("StdCF"));
  dict->Put(QStringLiteral("O"), std::make_unique<TpdfString>(r->FO, true));
  dict->Put(QStringLiteral("U"), std::make_unique<TpdfString>(r->FU, true));
  dict->Put(QStringLiteral("OE"), std::make_unique<TpdfString>(r->FOE, true));
  dict->Put(QStringLiteral("UE"), std::make_unique<TpdfString>(r->FUE, true));
  dict->Put(QStringLiteral("Perms"), std::make_unique<TpdfString>(r->FPerms, true));
  dict->PutInt(QStringLiteral("P"), r->FP);
  dict->PutBool(QStringLiteral("EncryptMetadata"), true);
  // The caller owns the dictionary from here on and has to write it with the file, as it holds the
  // salts and wrapped keys needed to open it.
  AEncryptDict = std::move(dict);
  return r;
}
