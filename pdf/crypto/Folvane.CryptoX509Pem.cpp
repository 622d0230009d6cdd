// PEM text, reading certificate files and the certificate list with its DER index.
#include "pdf/crypto/Folvane.CryptoX509.h"

#include "platform/rtl/FvRtl.Codepage.h"

QString PdfPemEncode(const QByteArray& ADer, const QString& ALabel)
{
  const QByteArray b64 = ADer.toBase64();
  QString r;
  // Each full 64-character line adds two characters, hence size / 32; the 40 covers the fixed
  // marker text and the end of a partial last line. 100 bytes make 136 characters in lines of 64,
  // 64 and 8.
  r.reserve(b64.size() + b64.size() / 32 + 2 * ALabel.size() + 40);
  r += QStringLiteral("-----BEGIN ") + ALabel + QStringLiteral("-----\r\n");
  for (qsizetype i = 0; i < b64.size(); i += 64) {
    r += QLatin1String(b64.constData() + i, std::min<qsizetype>(64, b64.size() - i));
    r += QStringLiteral("\r\n");
  }
  r += QStringLiteral("-----END ") + ALabel + QStringLiteral("-----\r\n");
  return r;
}

// The dashes on both sides belong to the search text, so "CERTIFICATE" does not match a "TRUSTED
// CERTIFICATE" block.
QList<QByteArray> PdfPemDecode(const QString& AText, const QString& ALabel)
{
  const QString begin = QStringLiteral("-----BEGIN ") + ALabel + QStringLiteral("-----");
  const QString end = QStringLiteral("-----END ") + ALabel + QStringLiteral("-----");
  QList<QByteArray> r;
  qsizetype p = AText.indexOf(begin);
  while (p >= 0) {
    const qsizetype e = AText.indexOf(end, p);
    // A block without its end marker ends the search; blocks read before it are kept.
    if (e < 0) break;
    QByteArray payload;
    payload.reserve(e - p);
    for (qsizetype i = p + begin.size(); i < e; ++i) {
      const char16_t c = AText[i].unicode();
      if (c == u'\r' || c == u'\n' || c == u' ') continue;
      // Characters beyond Latin-1 cannot be Base64; '?' lets the decoder treat them as such.
      payload.append(c < 0x100 ? char(c) : '?');
    }
    r.append(QByteArray::fromBase64(payload));
    p = AText.indexOf(begin, e);
  }
  return r;
}

std::vector<std::unique_ptr<TpdfCertificate>> PdfReadCertificates(const QByteArray& AData)
{
  std::vector<std::unique_ptr<TpdfCertificate>> r;
  // 0x30 is the tag of a DER SEQUENCE, while PEM text normally starts with a dash or a remark.
  // Empty data yields an empty result.
  if (!AData.isEmpty() && uint8_t(AData[0]) == 0x30) {
    r.push_back(std::make_unique<TpdfCertificate>(AData));
    return r;
  }
  const QString text = FvAnsiToString(AData);
  for (const QString& label : {QStringLiteral("CERTIFICATE"), QStringLiteral("TRUSTED CERTIFICATE")})
    for (const QByteArray& der : PdfPemDecode(text, label)) r.push_back(std::make_unique<TpdfCertificate>(der));
  return r;
}

// ---- TpdfCertificateList ----

TpdfCertificate* TpdfCertificateList::Add(TpdfCertificate* AItem)
{
  FItems.push_back(AItem);
  // The first item with a digest keeps its entry, so Find returns the earliest duplicate. A stale
  // index is left alone, as Reindex will pick the item up.
  if (!FIndexStale && AItem) if (!FIndex.contains(AItem->RawDigest())) FIndex.insert(AItem->RawDigest(), AItem);
  return AItem;
}

void TpdfCertificateList::Insert(int32_t AIndex, TpdfCertificate* AItem)
{
  FItems.insert(FItems.begin() + AIndex, AItem);
  // The new item may now precede an equal one that the index names.
  FIndexStale = true;
}

void TpdfCertificateList::Delete(int32_t AIndex)
{
  TpdfCertificate* item = Extract(AIndex);
  if (FOwnsItems) delete item;
}

TpdfCertificate* TpdfCertificateList::Extract(int32_t AIndex)
{
  TpdfCertificate* item = FItems.at(size_t(AIndex));
  FItems.erase(FItems.begin() + AIndex);
  // The index may still point to the removed item, which Delete frees next, so it must be rebuilt
  // before the next lookup.
  FIndexStale = true;
  return item;
}

void TpdfCertificateList::Clear()
{
  if (FOwnsItems)
    for (TpdfCertificate* c : FItems) delete c;
  FItems.clear();
  FIndex.clear();
  FIndexStale = false;
}

// Runs from const lookups and changes the index, so threads sharing a list need a lock even for
// Find.
void TpdfCertificateList::Reindex() const
{
  FIndex.clear();
  for (TpdfCertificate* c : FItems)
    if (c && !FIndex.contains(c->RawDigest())) FIndex.insert(c->RawDigest(), c);
  FIndexStale = false;
}

TpdfCertificate* TpdfCertificateList::Find(const TpdfCertificate* ACert) const
{
  if (!ACert) return nullptr;
  if (FIndexStale) Reindex();
  TpdfCertificate* c = FIndex.value(ACert->RawDigest(), nullptr);
  return c && c->SameAs(ACert) ? c : nullptr;
}

TpdfCertificate* TpdfCertificateList::AddUnique(TpdfCertificate* AItem)
{
  if (!AItem) return nullptr;
  if (TpdfCertificate* found = Find(AItem)) {
    // A list that only refers to its items leaves the duplicate with the caller.
    if (found != AItem && FOwnsItems) delete AItem;
    return found;
  }
  return Add(AItem);
}

QList<TpdfCertificate*> TpdfCertificateList::FindBySubject(const QByteArray& ASubjectRaw) const
{
  QList<TpdfCertificate*> r;
  for (TpdfCertificate* c : FItems)
    if (c && BytesEqual(c->SubjectRaw(), ASubjectRaw)) r.append(c);
  return r;
}

const TpdfCertificate* TpdfCertificateList::FindIssuerOf(const TpdfCertificate* ACert) const
{
  if (!ACert) return nullptr;
  // Copies of ACert are skipped here, so that a self-signed certificate is decided below by its
  // own key.
  for (TpdfCertificate* c : FindBySubject(ACert->IssuerRaw()))
    if (!c->SameAs(ACert) && ACert->IsIssuedBy(*c)) return c;
  // Returning ACert itself marks a root; PdfBuildCertificateChain stops on that.
  if (ACert->IsSelfIssued() && ACert->VerifySignatureWith(ACert->PublicKey())) return ACert;
  return nullptr;
}
