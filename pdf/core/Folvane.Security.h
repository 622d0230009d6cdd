#pragma once
// The standard security handler of one Encrypt dictionary (revisions 2 to 6: RC4 40 to 128
// bit, AES-128 and AES-256 through crypt filters), the Adobe.PubSec handler through the
// certificate hook, the permission set and its P value, and the creation of new AES-256
// (revision 6) encryption.
//
// Ownership: a handler borrows the Encrypt dictionary it was read from (the document owns
// both). Errors: reading an unsupported Filter raises EpdfError; a wrong password is not an
// error (Authenticate returns false); AES with a key of a length other than 16, 24 or 32
// bytes raises EpdfError; failing random bytes raise the error of PdfRandomBytes.
// Threads: a handler is used by the thread that uses its document.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class TpdfDict;

enum TpdfCipher : uint8_t { pcNone, pcRC4, pcAESV2, pcAESV3 };

enum TpdfPermission : uint8_t { ppPrint, ppModify, ppCopy, ppAnnotate, ppFillForms, ppExtract, ppAssemble, ppPrintHigh };

// A set of permissions: one bit per member, in declaration order.
class TpdfPermissions {
public:
  constexpr TpdfPermissions() = default;
  constexpr TpdfPermissions(std::initializer_list<TpdfPermission> AMembers)
  {
    for (TpdfPermission m : AMembers) Include(m);
  }
  static constexpr TpdfPermissions All() { return FromBits(0xFF); }
  static constexpr TpdfPermissions FromBits(uint8_t ABits)
  {
    TpdfPermissions r;
    r.FBits = ABits;
    return r;
  }
  constexpr uint8_t Bits() const { return FBits; }
  constexpr bool Has(TpdfPermission AMember) const { return (FBits >> AMember) & 1u; }
  constexpr void Include(TpdfPermission AMember) { FBits = uint8_t(FBits | (1u << AMember)); }
  constexpr void Exclude(TpdfPermission AMember) { FBits = uint8_t(FBits & ~(1u << AMember)); }
  constexpr bool IsEmpty() const { return FBits == 0; }
  friend constexpr bool operator==(TpdfPermissions A, TpdfPermissions B) { return A.FBits == B.FBits; }

private:
  uint8_t FBits = 0;
};

// P value of a permission set: -3904 (FFFFF0C0) plus the bit of each member; all give -4.
int32_t PdfPermissionsToP(TpdfPermissions APermissions);
// The members whose bit is set in AP.
TpdfPermissions PdfPToPermissions(int32_t AP);

// Opens certificate-encrypted (Adobe.PubSec) files: fills AKey with the file key and, where
// known, AP with the permission value; false when no registered digital ID fits. Installed by
// the certificate subsystem. Documents open on worker threads while the window registers a
// digital ID, so the hook is set and read under a lock; the handler runs outside it, on a copy.
using TpdfCertificateHandler = std::function<bool(TpdfDict* AEncrypt, QByteArray& AKey, int32_t& AP)>;
void PdfSetCertificateHandler(TpdfCertificateHandler AHandler);
TpdfCertificateHandler PdfGetCertificateHandler();

class TpdfSecurity {
public:
  // Reads the Encrypt dictionary (borrowed, must outlive the handler) with the first string of
  // the trailer's ID (empty when there is none). Starts unauthenticated: until Authenticate
  // succeeds, every decrypt and encrypt call passes the data through. Raises EpdfError for a
  // Filter other than Standard and Adobe.PubSec.
  TpdfSecurity(TpdfDict* AEncrypt, const QByteArray& AId0);
  TpdfSecurity(const TpdfSecurity&) = delete;
  TpdfSecurity& operator=(const TpdfSecurity&) = delete;

  // Tries APassword as owner, then as user password (Standard), or asks the certificate hook
  // (Adobe.PubSec, password unused). Sets Key, Authenticated and IsOwner.
  bool Authenticate(const QString& APassword);

  // Data of the object ANum/AGen; strings use the string cipher, streams the stream cipher.
  // AES encryption draws a fresh initialisation vector from PdfRandomBytes.
  QByteArray DecryptString(const QByteArray& AData, int32_t ANum, int32_t AGen) const;
  QByteArray DecryptStream(const QByteArray& AData, int32_t ANum, int32_t AGen) const;
  QByteArray EncryptString(const QByteArray& AData, int32_t ANum, int32_t AGen) const;
  QByteArray EncryptStream(const QByteArray& AData, int32_t ANum, int32_t AGen) const;

  // All members for the owner, else those of P.
  TpdfPermissions Permissions() const;

  // A handler for writing with a known file key: AEncrypt is read as by the constructor (no
  // ID) and not kept; the handler is an authenticated owner.
  static std::unique_ptr<TpdfSecurity> CreateWithKey(TpdfDict* AEncrypt, const QByteArray& AKey, int32_t AP);
  // New AES-256 encryption (V 5, R 6) for the passwords and permissions; AEncryptDict receives
  // the new Encrypt dictionary. An empty owner password is replaced by 16 random bytes. The
  // caller owns both results.
  static std::unique_ptr<TpdfSecurity> CreateAes256(const QString& AUserPassword, const QString& AOwnerPassword,
                                                    TpdfPermissions APermissions,
                                                    std::unique_ptr<TpdfDict>& AEncryptDict);

  bool IsPubSec() const { return FIsPubSec; }
  int Revision() const { return FRevision; }
  int Version() const { return FVersion; }
  bool Authenticated() const { return FAuthenticated; }
  bool IsOwner() const { return FIsOwner; }
  bool EncryptMetadata() const { return FEncryptMetadata; }
  const QByteArray& Key() const { return FKey; }
  int KeyLength() const { return FKeyLength; }
  TpdfCipher StreamCipher() const { return FStreamCipher; }
  TpdfCipher StringCipher() const { return FStringCipher; }
  int32_t P() const { return FP; }

private:
  TpdfSecurity() = default;
  void Read(TpdfDict* AEncrypt);
  TpdfCipher CipherFor(const QString& AFilterName) const;
  QByteArray PasswordBytes(const QString& APassword) const;
  // Revisions 2 to 4.
  QByteArray ComputeKey(const QByteArray& APassword) const;
  bool CheckUserLegacy(const QByteArray& APassword);
  bool CheckOwnerLegacy(const QByteArray& APassword);
  // Revisions 5 and 6.
  QByteArray Hash(const QByteArray& APassword, const QByteArray& ASalt, const QByteArray& AExtra) const;
  bool CheckUserAes256(const QByteArray& APassword);
  bool CheckOwnerAes256(const QByteArray& APassword);
  QByteArray ObjectKey(TpdfCipher ACipher, int32_t ANum, int32_t AGen) const;
  QByteArray Crypt(TpdfCipher ACipher, const QByteArray& AData, int32_t ANum, int32_t AGen, bool AEncrypt) const;

  int FRevision = 0;
  bool FIsPubSec = false;
  TpdfDict* FEncrypt = nullptr;
  int FVersion = 0;
  QByteArray FKey;
  int FKeyLength = 5;
  TpdfCipher FStreamCipher = pcNone;
  TpdfCipher FStringCipher = pcNone;
  QByteArray FO, FU, FOE, FUE, FPerms;
  int32_t FP = -1;
  QByteArray FId0;
  bool FEncryptMetadata = true;
  bool FAuthenticated = false;
  bool FIsOwner = false;
};
