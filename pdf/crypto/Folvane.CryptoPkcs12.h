#pragma once
// ---- Password-based encryption, legacy ciphers and PKCS#12 digital-ID files ----
// DES, triple DES and RC2 (decryption only, for old files and envelopes), PBKDF2 and the
// PKCS#12 key derivation, the password-based schemes of PKCS#12 and PBES2, the PFX MAC, and
// the reader and writer of PKCS#12 files (RFC 7292). Pure functions apart from the random
// bytes drawn when writing; any thread may call.

#include "pdf/crypto/Folvane.CryptoX509.h"

// A wrong password is the likely cause.
FV_DECLARE_EXCEPTION(EpdfPkcs12Password, EpdfCrypto);

// Iteration counts come from the file; real files use up to a few hundred thousand. Beyond
// this one opening would hang, so such counts are refused.
inline constexpr int64_t kPdfMaxKdfIterations = 10'000'000;

// CBC decryption: 8-byte key single DES, 16 bytes two-key and 24 bytes three-key triple DES.
// Raises EpdfCrypto for a length that is not a multiple of 8 or a key under 8 bytes.
QByteArray PdfDesCbc(const QByteArray& AKey, const QByteArray& AIv, const QByteArray& AData);
// CBC decryption (RFC 2268) with 1 to 128 key bytes and 1 to 1024 effective key bits.
QByteArray PdfRc2Cbc(const QByteArray& AKey, int32_t AEffectiveBits, const QByteArray& AIv, const QByteArray& AData);

// RFC 8018 with HMAC over AHash; counts below 1 act as 1, above kPdfMaxKdfIterations raise.
QByteArray Pbkdf2(TpdfHashAlg AHash, const QByteArray& APassword, const QByteArray& ASalt, int64_t AIterations,
                  int32_t ALength);
// RFC 7292 appendix B.2; AId 1 key, 2 IV, 3 MAC key. Counts as for Pbkdf2.
QByteArray Pkcs12DeriveKey(TpdfHashAlg AHash, const QByteArray& APassword, const QByteArray& ASalt, int AId,
                           int64_t AIterations, int32_t ALength);
// UTF-16 big-endian code units and two zero bytes.
QByteArray Pkcs12Password(const QString& APassword);
// Strict PKCS#7 padding removal; raises EpdfPkcs12Password "Falsches Kennwort.".
QByteArray RemovePadding(const QByteArray& AData, int32_t ABlockSize);
// Plaintext of ACipher under the password-based scheme AAlgorithm (PKCS#12 PBE or PBES2).
QByteArray DecryptPbe(const TpdfDer& AAlgorithm, const QByteArray& ACipher, const QString& APassword);
// PBES2 (PBKDF2-HMAC-SHA256, AES-256-CBC); AAlgorithmId receives its AlgorithmIdentifier.
QByteArray EncryptPbes2(const QByteArray& APlain, const QString& APassword, int32_t AIterations, QByteArray& AAlgorithmId);
// The MacData of the PFX over the authenticated-safe bytes with these password bytes.
bool VerifyMac(const TpdfDer& APfx, const QByteArray& AAuthSafe, const QByteArray& APassword);

// A digital ID read from a PKCS#12 file. The certificates belong to the record's holder: they
// are freed with the record (moving it moves them).
struct TpdfPkcs12 {
  TpdfPrivateKey Key;  // IsValid() false when the file holds none
  std::vector<std::unique_ptr<TpdfCertificate>> Certificates;  // the key's first when found
  QString FriendlyName;

  void FreeCertificates() { Certificates.clear(); }
};

// Raises EpdfPkcs12Password "Falsches Kennwort." for a wrong password, "Falsches Kennwort oder
// beschädigte Datei." for a damaged safe, EpdfCrypto for unsupported protection, EpdfAsn1 for
// a malformed outer structure.
TpdfPkcs12 PdfReadPkcs12(const QByteArray& AData, const QString& APassword);
// PBES2 with AES-256 for key and certificates, HMAC-SHA256 MAC; the key's certificate first.
QByteArray PdfWritePkcs12(const TpdfPrivateKey& AKey, const QList<const TpdfCertificate*>& ACertificates,
                          const QString& APassword, const QString& AFriendlyName, int32_t AIterations);
