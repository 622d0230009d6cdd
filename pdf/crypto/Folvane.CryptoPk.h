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
