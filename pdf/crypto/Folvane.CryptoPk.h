#pragma once
// Hash algorithms of the signatures, certificates and PKCS#12 files: their sizes, names and
// OIDs, the digest and HMAC (RFC 2104). The digests are pdf/core's; random bytes come from
// PdfRandomBytes (pdf/core/Folvane.Random.h), the program's one source. Pure functions that
// never raise; any thread may call.

#include <QByteArray>
#include <QString>
#include <cstdint>

// haNone means no hash was named: it digests and sizes as SHA-256, only its name is empty.
enum TpdfHashAlg { haNone, haSha1, haSha224, haSha256, haSha384, haSha512 };

QByteArray PdfHash(TpdfHashAlg AAlg, const QByteArray& AData);
int32_t PdfHashSize(TpdfHashAlg AAlg);
// 128 for SHA-384 and SHA-512, 64 otherwise.
int32_t PdfHashBlockSize(TpdfHashAlg AAlg);
QString PdfHashOid(TpdfHashAlg AAlg);
QString PdfHashName(TpdfHashAlg AAlg);
// The member whose OID equals the text exactly; haNone for any other text.
TpdfHashAlg PdfHashFromOid(const QString& AOid);
QByteArray PdfHmac(TpdfHashAlg AAlg, const QByteArray& AKey, const QByteArray& AData);

// ---- Public-key cryptography: RSA and ECDSA keys, signatures, key generation ----
// Keys are value records; every routine here is a pure function of its arguments (plus
// PdfRandomBytes), so any thread may call. Signature checks answer false and never raise for
// bad signatures; signing and decryption raise EpdfCrypto.

#include "pdf/crypto/Folvane.CryptoAsn1.h"

enum TpdfKeyType { pkNone, pkRsa, pkEc };
enum TpdfCurveId { ecNone, ecP256, ecP384, ecP521, ecBp256, ecBp384, ecBp512 };

// Keys beyond these are refused as unsupported: one check with them could run for hours.
inline constexpr int32_t kRsaMaxModulusBits = 16384;
inline constexpr int32_t kRsaMaxExponentBits = 256;

struct TpdfPublicKey {
  TpdfKeyType KeyType = pkNone;
  TpdfBig N;
  TpdfBig E;
  TpdfCurveId Curve = ecNone;
  TpdfBig X;
  TpdfBig Y;

  int32_t BitSize() const;
  QString Description() const;
  // Raises EpdfCrypto "Kein Schlüssel." for an empty key.
  QByteArray Spki() const;
  static TpdfPublicKey FromSpki(const TpdfDer& ADer);
  static TpdfPublicKey FromSpki(const QByteArray& ABytes);
  // The scheme follows the key's type; ASaltLength -1 takes any PSS salt, AMgfHash haNone is
  // the signature hash. False for every wrong, malformed or unsupported signature or key.
  bool VerifySignature(TpdfHashAlg AHash, const QByteArray& ADigest, const QByteArray& ASignature,
                       bool APss = false, int32_t ASaltLength = -1, TpdfHashAlg AMgfHash = haNone) const;
};

bool operator==(const TpdfPublicKey& A, const TpdfPublicKey& B);
inline bool operator!=(const TpdfPublicKey& A, const TpdfPublicKey& B) { return !(A == B); }

struct TpdfPrivateKey {
  TpdfKeyType KeyType = pkNone;
  TpdfBig D;
  TpdfBig P;
  TpdfBig Q;
  TpdfBig DP;
  TpdfBig DQ;
  TpdfBig QInv;
  TpdfPublicKey Pub;

  bool IsValid() const { return KeyType != pkNone && !D.IsZero(); }
  // PKCS#8 (also OneAsymmetricKey), bare PKCS#1 RSAPrivateKey or bare SEC 1 ECPrivateKey.
  static TpdfPrivateKey FromDer(const QByteArray& ABytes);
  QByteArray ToPkcs8() const;
};

TpdfPrivateKey RsaKeyFromPkcs1(const TpdfDer& ADer);
TpdfPrivateKey EcKeyFromSec1(const TpdfDer& ADer, TpdfCurveId ACurve);

// RSA (PKCS #1 v2.2).
TpdfBig RsaPrivate(const TpdfPrivateKey& AKey, const TpdfBig& AM);
QByteArray PdfDigestInfo(TpdfHashAlg AAlg, const QByteArray& ADigest, bool AWithNull);
QByteArray RsaSignPkcs1(const TpdfPrivateKey& AKey, TpdfHashAlg AAlg, const QByteArray& ADigest);
QByteArray Mgf1(TpdfHashAlg AAlg, const QByteArray& ASeed, int32_t ALength);
bool RsaVerify(const TpdfPublicKey& AKey, TpdfHashAlg AAlg, const QByteArray& ADigest, const QByteArray& ASignature,
               bool APss, int32_t ASaltLength, TpdfHashAlg AMgfHash);
QByteArray PdfRsaEncrypt(const TpdfPublicKey& AKey, const QByteArray& AData);
QByteArray PdfRsaDecrypt(const TpdfPrivateKey& AKey, const QByteArray& ACipher);

// Elliptic curves.
QString PdfCurveName(TpdfCurveId ACurve);
QString PdfCurveOid(TpdfCurveId ACurve);
TpdfCurveId PdfCurveFromOid(const QString& AOid);

struct TCurve {
  TpdfBig P, A, B, Gx, Gy, N;
  int32_t Bytes = 0;
};
// Jacobian coordinates: the affine point is (X/Z², Y/Z³); Z = 0 is the point at infinity.
struct TPoint {
  TpdfBig X, Y, Z;
  bool IsInfinity() const { return Z.IsZero(); }
};

TCurve CurveParams(TpdfCurveId ACurve);
TPoint PointInfinity();
TPoint PointFromAffine(const TpdfBig& AX, const TpdfBig& AY);
TPoint PointDouble(const TCurve& AC, const TPoint& AP);
TPoint PointAdd(const TCurve& AC, const TPoint& AP1, const TPoint& AP2);
TPoint PointMul(const TCurve& AC, const TpdfBig& AK, const TPoint& AP);
TPoint PointMulAdd(const TCurve& AC, const TpdfBig& AU1, const TPoint& AP1, const TpdfBig& AU2, const TPoint& AP2);
void PointToAffine(const TCurve& AC, const TPoint& AP, TpdfBig& AX, TpdfBig& AY);
bool PointOnCurve(const TCurve& AC, const TpdfBig& AX, const TpdfBig& AY);
void EcDecodePoint(TpdfCurveId ACurve, const QByteArray& AEncoded, TpdfBig& AX, TpdfBig& AY);
QByteArray EcEncodePoint(TpdfCurveId ACurve, const TpdfBig& AX, const TpdfBig& AY);
TpdfBig EcBitsToInt(const QByteArray& ADigest, int32_t AQlen);
// Deterministic nonce (RFC 6979); AHash only selects the HMAC (haNone: SHA-256).
QByteArray EcdsaSign(TpdfCurveId ACurve, const TpdfBig& AD, TpdfHashAlg AHash, const QByteArray& ADigest);
// DER or raw r‖s.
bool EcdsaVerify(TpdfCurveId ACurve, const TpdfBig& AX, const TpdfBig& AY, const QByteArray& ADigest,
                 const QByteArray& ASignature);

// RSA key generation (public exponent 65537); ABits a multiple of 16.
TpdfPrivateKey PdfGenerateRsaKey(int32_t ABits);
TpdfBig GeneratePrime(int32_t ABits, const TpdfBig& AE);
bool IsProbablePrime(const TpdfBig& AN, int32_t ATests);
TpdfBig RandomBits(int32_t ABits);

// Signature algorithms.
QString PdfSignatureAlgorithmOid(TpdfKeyType AKeyType, TpdfHashAlg AHash);
QByteArray PdfSignatureAlgorithmId(TpdfKeyType AKeyType, TpdfHashAlg AHash);
TpdfHashAlg PdfHashFromSignatureOid(const QString& AOid);
QByteArray PdfSignDigest(const TpdfPrivateKey& AKey, TpdfHashAlg AHash, const QByteArray& ADigest);
// A malformed AAlgorithm raises EpdfAsn1; every bad signature answers false.
bool PdfVerifyWithAlgorithm(const TpdfPublicKey& AKey, const TpdfDer& AAlgorithm, TpdfHashAlg ADefaultHash,
                            const QByteArray& AData, const QByteArray& ASignature);
