#pragma once
// The ciphers and digests of PDF encryption: AES (FIPS 197) with CBC, RC4, MD5, SHA-1
// and SHA-2.
// Pure functions and per-key objects without shared mutable state; the AES tables are built
// once, thread-safely, on first use. Any thread may call. Errors raise EpdfError.

#include <QByteArray>
#include <cstdint>

// RC4 of AData under AKey; the same call encrypts and decrypts. An empty key skips the key
// schedule (the state stays the identity permutation).
QByteArray PdfRC4(const QByteArray& AKey, const QByteArray& AData);

// MD5 digest (16 bytes).
QByteArray PdfMD5(const QByteArray& AData);

// SHA-1 digest (20 bytes).
QByteArray PdfSHA1(const QByteArray& AData);

// SHA-224, SHA-384 or SHA-512 when ABits is 224, 384 or 512, SHA-256 for any other value.
QByteArray PdfSHA2(const QByteArray& AData, int ABits);

// AES with a key of 16, 24 or 32 bytes (10, 12 or 14 rounds). Created per key and owned by
// its user; raises EpdfError "AES: ungültige Schlüssellänge %d." for any other key length.
class TpdfAes {
public:
  explicit TpdfAes(const QByteArray& AKey);

  // One 16-byte block; AIn and AOut may be the same buffer.
  void EncryptBlock(const uint8_t* AIn, uint8_t* AOut) const;
  void DecryptBlock(const uint8_t* AIn, uint8_t* AOut) const;

  // CBC over AData with the 16-byte AIv. With APadding, 1 to 16 bytes of PKCS#5 padding are
  // always added; without it, a length that is not a multiple of 16 raises EpdfError.
  QByteArray EncryptCbc(const QByteArray& AData, const QByteArray& AIv, bool APadding) const;
  // Decrypts the whole blocks only (a trailing partial block is dropped, less than 16 bytes
  // give nothing). With APadding, a last byte n of 1 to 16 (not above the length) removes n
  // bytes; any other last byte leaves the data as it is.
  QByteArray DecryptCbc(const QByteArray& AData, const QByteArray& AIv, bool APadding) const;

  int Rounds() const { return FRounds; }

private:
  int FRounds = 0;
  uint32_t FEnc[60] = {};
  uint32_t FDec[60] = {};  // equivalent inverse cipher: round keys in decryption order
};
