/*
 * Describes the hash algorithms through one table indexed by the enum value and computes digests
 * by passing the data on to PdfSHA1 and PdfSHA2. The table lookup and the digest switch both send
 * haNone and values outside the enum to SHA-256, so sizes and digests agree. PdfHmac relies on
 * that agreement when it pads keys to the block size.
 */
#include "pdf/crypto/Folvane.CryptoPk.h"

#include "pdf/core/Folvane.Ciphers.h"

namespace {

struct THashInfo {
  const char* Name;
  int32_t Size;
  int32_t Block;
  const char* Oid;
};

// Rows must stay in the order of TpdfHashAlg, because Info and PdfHashFromOid use the enum value
// as index.
constexpr THashInfo kHashes[] = {
    {"", 32, 64, "2.16.840.1.101.3.4.2.1"},
    {"SHA-1", 20, 64, "1.3.14.3.2.26"},
    {"SHA-224", 28, 64, "2.16.840.1.101.3.4.2.4"},
    {"SHA-256", 32, 64, "2.16.840.1.101.3.4.2.1"},
    {"SHA-384", 48, 128, "2.16.840.1.101.3.4.2.2"},
    {"SHA-512", 64, 128, "2.16.840.1.101.3.4.2.3"},
};

const THashInfo& Info(TpdfHashAlg AAlg)
{
  return kHashes[AAlg >= haNone && AAlg <= haSha512 ? AAlg : haNone];
}

} // namespace

QByteArray PdfHash(TpdfHashAlg AAlg, const QByteArray& AData)
{
  switch (AAlg) {
  case haSha1: return PdfSHA1(AData);
  case haSha224: return PdfSHA2(AData, 224);
  case haSha384: return PdfSHA2(AData, 384);
  case haSha512: return PdfSHA2(AData, 512);
  default: return PdfSHA2(AData, 256);
  }
}

int32_t PdfHashSize(TpdfHashAlg AAlg) { return Info(AAlg).Size; }
int32_t PdfHashBlockSize(TpdfHashAlg AAlg) { return Info(AAlg).Block; }
QString PdfHashOid(TpdfHashAlg AAlg) { return QString::fromLatin1(Info(AAlg).Oid); }
QString PdfHashName(TpdfHashAlg AAlg) { return QString::fromLatin1(Info(AAlg).Name); }

TpdfHashAlg PdfHashFromOid(const QString& AOid)
{
  // haNone shares SHA-256's OID; start after it so that OID names SHA-256.
  for (int a = haSha1; a <= haSha512; ++a)
    if (AOid == QLatin1String(kHashes[a].Oid)) return TpdfHashAlg(a);
  return haNone;
}

QByteArray PdfHmac(TpdfHashAlg AAlg, const QByteArray& AKey, const QByteArray& AData)
{
  const int32_t block = PdfHashBlockSize(AAlg);
  // A key longer than a block is hashed first, then zero-padded: with SHA-1 a 100-byte key becomes
  // 20 bytes plus 44 zeros.
  QByteArray key = AKey.size() > block ? PdfHash(AAlg, AKey) : AKey;
  key.append(block - key.size(), '\0');
  QByteArray inner(block, Qt::Uninitialized), outer(block, Qt::Uninitialized);
  for (int32_t i = 0; i < block; ++i) {
    inner[i] = char(key[i] ^ 0x36);
    outer[i] = char(key[i] ^ 0x5C);
  }
  // The padded key stays secret: wipe the copies before they are freed.
  key.fill('\0');
  const QByteArray innerHash = PdfHash(AAlg, inner + AData);
  inner.fill('\0');
  const QByteArray r = PdfHash(AAlg, outer + innerHash);
  outer.fill('\0');
  return r;
}
