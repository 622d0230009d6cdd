// Validation of PDF signatures, revocation checks during validation, the analysis of changes
// made after signing and the German report.
#include "pdf/crypto/Folvane.Signature.h"

#include "pdf/crypto/Folvane.CryptoRevocation.h"
#include "pdf/forms/Folvane.Fields.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QBuffer>
#include <QDateTime>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace {

// The white-space characters of PDF syntax. NUL belongs to them, which std::isspace does not
// accept, so the gap scan and the walk back to /Contents would stop too early with the library
// function.
bool IsSpace(char C) { return C == ' ' || C == '\n' || C == '\r' || C == '\t' || C == '\f' || C == '\0'; }

// "D:YYYYMMDDHHmmSS" with an optional zone; false when unreadable.
bool ReadPdfDate(const QString& AText, double& AResult)
{
  QString t = AText.trimmed();
  if (t.startsWith(u"D:")) t = t.mid(2);
  if (t.size() < 4) return false;
  // Month and day start at 1 and the time at midnight, so fields missing from the text still give
  // a real date: "D:2024" reads as 2024-01-01 00:00:00.
  int f[6] = {0, 1, 1, 0, 0, 0};
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  int pos = 0;
  // Reads fields of fixed width until the text runs out or a piece is not a number.
  // "D:202403151030" fills the fields down to the minute and leaves the seconds at 0. Afterwards
  // pos stands directly behind the last field read, where a zone may follow.
  for (int i = 0; i < 6 && pos + widths[i] <= t.size(); ++i) {
    bool ok = false;
    const int v = t.mid(pos, widths[i]).toInt(&ok);
    if (!ok) break;
    f[i] = v;
    pos += widths[i];
  }
  QDateTime dt(QDate(f[0], f[1], f[2]), QTime(f[3], f[4], f[5]), Qt::UTC);
  // On failure AResult keeps its old value. Verify relies on this: its SigningTime stays 0 and the
  // time from the CMS can take its place.
  if (!dt.isValid()) return false;
  // Anything but a sign at this place, such as "Z" or the end of the text, leaves the time as UTC.
  if (pos < t.size() && (t[pos] == u'+' || t[pos] == u'-')) {
    const int sign = t[pos] == u'+' ? 1 : -1;
    const int hh = t.mid(pos + 1, 2).toInt();
    const int mm = t.mid(pos + 4, 2).toInt();
    // The offset is what local time is ahead of UTC, so it is subtracted: 12:00 with +02'00'
    // becomes 10:00 UTC. The minutes are read from pos + 4 to step over the sign, two hour digits
    // and the apostrophe.
    dt = dt.addSecs(-sign * (hh * 3600 + mm * 60));
  }
  AResult = FvDateTimeFromQt(dt);
  return true;
}

// A critical extension whose OID is missing from this set makes PdfChainProblem reject the
// certificate. Add an OID only together with code that honours what the extension demands.
bool IsKnownExtension(const QString& AOid)
{
  static const QSet<QString> known = {
      "2.5.29.14", "2.5.29.15", "2.5.29.17", "2.5.29.18", "2.5.29.19", "2.5.29.31", "2.5.29.32", "2.5.29.35",
      "2.5.29.37", "2.5.29.46", "1.3.6.1.5.5.7.1.1", "1.3.6.1.5.5.7.1.3", "1.3.6.1.5.5.7.48.1.5"};
  return known.contains(AOid);
}

// Clock skew allowed between a responder and this machine (in days): an answer fetched now
// speaks for the present.
constexpr double kRevocationSkew = 300.0 / 86400.0;

// A good answer speaks for the time only when it was issued at or after it.
TpdfRevocationStatus FromOcsp(const TpdfOcspResult& AResult, double AAt, bool& AAnswered)
{
  // AAnswered tells the caller whether to stop. While it is false the result is rvUnknown and
  // PdfCheckRevocation goes on to the next source.
  AAnswered = false;
  if (!AResult.Valid || AResult.Status == csUnknown) return rvUnknown;
  // A revocation later than AAt does not count against that time. It falls through to the date
  // test, so a certificate revoked on day 10 is still good for day 5 when the answer was issued on
  // day 11.
  if (AResult.Status == csRevoked && AResult.RevocationTime <= AAt) {
    AAnswered = true;
    return rvRevoked;
  }
  // The later of the two dates decides. With AAt at 12:00 and the skew of 300 seconds, an answer
  // from 11:56 still counts, while one from 11:50 leaves the question open.
  if (std::max(AResult.ThisUpdate, AResult.ProducedAt) < AAt - kRevocationSkew) return rvUnknown;
  AAnswered = true;
  return rvGood;
}

// Applies the rules of FromOcsp to a revocation list, which has a single issue date here. It looks
// up the serial number alone; the caller must have checked the list's signature against the issuer
// first.
TpdfRevocationStatus FromCrl(const TpdfCrl& ACrl, const TpdfCertificate& ACert, double AAt, bool& AAnswered)
{
  AAnswered = false;
  double when = 0;
  if (ACrl.IsRevoked(ACert.Serial(), when) && when <= AAt) {
    AAnswered = true;
    return rvRevoked;
  }
  if (ACrl.ThisUpdate() < AAt - kRevocationSkew) return rvUnknown;
  AAnswered = true;
  return rvGood;
}

// The hex string that fills the gap [AB, AC), decoded; false unless the gap is exactly one.
bool GapHexString(const QByteArray& AData, qsizetype AB, qsizetype AC, QByteArray& ABytes)
{
  // AB is the position of '<' and AC the one just behind '>', so the shortest gap is "<>" with two
  // bytes, which decodes to nothing. The bounds are tested before the bytes are read.
  if (AB < 0 || AC > AData.size() || AC - AB < 2 || AData[AB] != '<' || AData[AC - 1] != '>') return false;
  QByteArray hex;
  hex.reserve(AC - AB);
  for (qsizetype i = AB + 1; i < AC - 1; ++i) {
    const char ch = AData[i];
    if (IsSpace(ch)) continue;
    // Any other character fails the whole gap. A second string or a further dictionary key
    // therefore cannot sit between the two signed ranges.
    if (!std::isxdigit(uchar(ch))) return false;
    hex.append(ch);
  }
  // PDF reads a missing last digit as 0: <901FA> stands for the bytes 90 1F A0.
  if (hex.size() % 2) hex.append('0');
  ABytes = QByteArray::fromHex(hex);
  return true;
}

// The signature dictionary, as the newest revision has it, lies inside the signed bytes and
// its Contents is the very string the gap excludes: nothing written later speaks for it.
bool SignedDictionaryHoldsGap(TpdfDocument& ADoc, const TSigEntry& AEntry, const QByteArray& AData, int64_t AB,
                              int64_t AC, int64_t AEnd)
{
  // Get returns the unresolved entry, so V must be an indirect reference. A dictionary written
  // directly into the field has no object number to look up and is turned down.
  const TpdfRef* ref = PdfAs<TpdfRef>(AEntry.Field->Get(u"V"));
  if (!ref || ref->Num() <= 0 || size_t(ref->Num()) >= ADoc.Slots().size()) return false;
  // The slot holds the position of the object's newest version. If a later revision rewrote the
  // dictionary, that position lies behind the gap and the test start >= AB rejects it.
  const TpdfSlot& slot = ADoc.Slots()[size_t(ref->Num())];
  if (slot.Kind != xkInUse) return false;
  const int64_t start = slot.Offset;
  // The object has to end after the gap but within the signed revision, so the first "endobj"
  // behind AC is compared with AEnd.
  const qsizetype objEnd = AData.indexOf("endobj", AC);
  if (start < 0 || start >= AB || objEnd < 0 || objEnd > AEnd) return false;
  // No other object starts between the dictionary and the gap.
  if (AData.indexOf("endobj", start) < AB) return false;
  // Steps back from '<' over white space to reach the end of the key, because "/Contents<" and
  // "/Contents <" are both valid spellings.
  qsizetype k = AB;
  while (k > start && IsSpace(AData[k - 1])) --k;
  // The key has nine characters including the slash. The test against start comes first and keeps
  // the comparison inside the object.
  return k - 9 >= start && AData.mid(k - 9, 9) == "/Contents";
}

}  // namespace

void PdfAddSignatureMessage(TpdfSignatureInfo& AInfo, const QString& AText) { AInfo.Messages.append(AText); }

// Reads the extensions from the raw TBS bytes. A certificate whose structure cannot be parsed
// yields "?", so callers that test for an empty list treat it like one with an unknown extension.
QStringList PdfUnknownCriticalExtensions(const TpdfCertificate& ACert)
{
  QStringList result;
  try {
    const TpdfDer tbs = TpdfDer::Parse(ACert.TbsRaw(), 0);
    TpdfDer ext;
    // No element with context tag 3 means the certificate has no extensions, so there is nothing
    // to object to.
    if (!tbs.FindContext(3, ext)) return result;
    for (const TpdfDer& e : ext.Inner().Children()) {
      const QString oid = e.Child(0).AsOid();
      // An extension is OID, optional critical flag, value. With two children the flag was left
      // out, which means not critical; tag 0x01 is the DER BOOLEAN.
      const bool critical = e.Count() > 2 && e.Child(1).FTag == 0x01 && e.Child(1).AsBool();
      if (critical && !IsKnownExtension(oid)) result.append(oid);
    }
  } catch (const std::exception&) {
    result.append(QStringLiteral("?"));
  }
  return result;
}

// Walks from the checked certificate at position 0 up to the anchor and returns the first problem
// found. Callers must test for a missing anchor themselves: with ALast at -1 the loop does not run
// and the result is empty.
QString PdfChainProblem(const std::vector<const TpdfCertificate*>& AChain, int32_t ALast, double AAt)
{
  if (AChain.empty()) return QStringLiteral("leere Kette");
  // PdfTrustAnchorIndex returns the chain's size when the anchor stands above its last
  // certificate, so the position is cut back to the last one that exists.
  ALast = std::min<int32_t>(ALast, int32_t(AChain.size()) - 1);
  int32_t intermediates = 0;  // non-self-issued CAs below the current issuer
  for (int32_t i = 0; i <= ALast; ++i) {
    const TpdfCertificate* c = AChain[size_t(i)];
    if (!c->ValidAt(AAt)) return QStringLiteral("\"%1\" ist zum Prüfzeitpunkt nicht gültig").arg(c->DisplayName());
    if (!PdfUnknownCriticalExtensions(*c).isEmpty())
      return QStringLiteral("\"%1\" hat eine unbekannte kritische Erweiterung").arg(c->DisplayName());
    // The first certificate needs just the validity and extension checks above; the rules for
    // issuers begin at position 1.
    if (i == 0) continue;
    if (!c->IsCA()) return QStringLiteral("\"%1\" ist keine Zertifizierungsstelle").arg(c->DisplayName());
    // A CA without a key usage extension is not restricted by it, so the bit is tested only when
    // the extension is present.
    if (c->HasKeyUsage() && !(c->KeyUsage() & kKuKeyCertSign))
      return QStringLiteral("\"%1\" darf keine Zertifikate ausstellen").arg(c->DisplayName());
    // A negative PathLen means no limit. The comparison comes before the increment so that a CA
    // does not count itself. For signer, CA 1, CA 2 and root, none of the CAs self-issued, the
    // count is 2 at the root, so a root with path length 1 fails.
    if (c->PathLen() >= 0 && intermediates > c->PathLen())
      return QStringLiteral("\"%1\": Pfadlänge überschritten").arg(c->DisplayName());
    if (!c->IsSelfIssued()) ++intermediates;
  }
  return QString();
}

// Searches upwards from the signer and returns at the first match, so the anchor nearest to the
// signer wins. PdfChainProblem then has to examine no more than the part below and including that
// anchor.
int32_t PdfTrustAnchorIndex(const std::vector<const TpdfCertificate*>& AChain, const TpdfCertificateList* ATrusted)
{
  if (!ATrusted) return -1;
  for (size_t i = 0; i < AChain.size(); ++i)
    for (const TpdfCertificate* t : *ATrusted) {
      const TpdfCertificate* c = AChain[i];
      // A different certificate with the same subject and the same public key counts as the same
      // anchor. This covers a CA certificate that was reissued for its existing key.
      const bool same = c->SameAs(t) || (BytesEqual(c->SubjectRaw(), t->SubjectRaw()) && BytesEqual(c->SpkiRaw(), t->SpkiRaw()));
      if (same) return int32_t(i);
      // The result may be one past the end: for a chain of two whose last certificate was issued
      // by a trusted root, it is 2. Don't use it as an index without limiting it.
      if (c->IsIssuedBy(*t)) return int32_t(i) + 1;  // the anchor stands above the chain's certificate
    }
  return -1;
}

// Tells whether an anchor was found and nothing more. Validity, CA rights and path length still
// have to be asked of PdfChainProblem.
bool PdfChainTrusted(const std::vector<const TpdfCertificate*>& AChain, const TpdfCertificateList* ATrusted)
{
  return PdfTrustAnchorIndex(AChain, ATrusted) >= 0;
}

void PdfCheckSignatureTimeStamp(const QByteArray& AToken, const QByteArray& ASignatureValue, TpdfSignatureInfo& AInfo,
                                TpdfCertificateList& APool)
{
  // Set before parsing, so a token that cannot be read counts as present but invalid, and Verify
  // then rates the signature as invalid.
  AInfo.HasTimestamp = true;
  AInfo.TimestampValid = false;
  try {
    TpdfCms token(AToken);
    // The pool gets clones because the token and its own certificates are gone at the end of this
    // block. They must be in the pool before FindSigner searches it.
    for (const TpdfCertificate* c : token.Certificates()) APool.AddUnique(c->Clone());
    const TpdfTstInfo info = token.TstInfo();
    // The time is stored before the checks below. It may be filled although the stamp turns out
    // invalid, so readers have to look at TimestampValid first.
    AInfo.TimestampTime = info.GenTime;
    AInfo.TimestampAuthority = info.Tsa;
    const TpdfCertificate* signer = token.FindSigner(APool);
    // The imprint ties the token to the signature value, not to the document. The digest ties the
    // token's signature to its content, and the last test, if the attribute is present, ties it to
    // the signer's certificate. If one link is missing, the time proves nothing about this
    // signature.
    AInfo.TimestampValid = info.Valid && BytesEqual(info.ImprintDigest, PdfHash(info.ImprintHash, ASignatureValue)) &&
                           token.DigestMatches(token.HashContent(token.EContent())) && signer &&
                           token.VerifySignature(signer) &&
                           (!token.HasSigningCertificate() || token.SigningCertificateMatches());
    if (AInfo.TimestampAuthority.isEmpty() && signer) AInfo.TimestampAuthority = signer->DisplayName();
  } catch (const std::exception&) {
    AInfo.TimestampValid = false;
  }
  if (!AInfo.TimestampValid) PdfAddSignatureMessage(AInfo, QStringLiteral("Zeitstempel ungültig."));
}

// Asks the sources in a fixed order: embedded OCSP, embedded CRLs, then OCSP and CRLs online. The
// first definite answer ends the search, and ASource names where it came from. The order avoids
// fetches when the file already holds an answer for AAt.
TpdfRevocationStatus PdfCheckRevocation(const TpdfCertificate& ACert, const TpdfCertificate& AIssuer,
                                        const TValidationData& AData, double AAt, const TpdfHttpFunc& AHttp,
                                        QString& ASource)
{
  ASource.clear();
  // This extension says that the certificate of an OCSP responder is not itself to be checked for
  // revocation, which would otherwise lead to a check of the checker.
  if (ACert.OcspNoCheck()) {
    ASource = QStringLiteral("ocsp-nocheck");
    return rvGood;
  }
  bool answered = false;
  for (const QByteArray& o : AData.Ocsps) {
    const TpdfRevocationStatus s = FromOcsp(PdfParseOcspResponse(o, ACert, AIssuer), AAt, answered);
    if (answered) {
      ASource = QStringLiteral("OCSP (eingebettet)");
      return s;
    }
  }
  for (const QByteArray& raw : AData.Crls) {
    try {
      const TpdfCrl crl(raw);
      // A list from another issuer, or one that does not cover this certificate, must not answer:
      // a serial number missing from it would wrongly read as good.
      if (!crl.Covers(ACert) || !crl.VerifiedBy(AIssuer)) continue;
      const TpdfRevocationStatus s = FromCrl(crl, ACert, AAt, answered);
      if (answered) {
        ASource = QStringLiteral("CRL (eingebettet)");
        return s;
      }
    } catch (const std::exception&) {
    }
  }
  // Without a fetch function the result is rvNotChecked, which Verify still accepts for a valid
  // signature. After online attempts without an answer it is rvUnknown, which Verify does not
  // accept.
  if (!AHttp) return rvNotChecked;
  int tried = 0;
  for (const QString& url : ACert.OcspUrls()) {
    // The counter rises before the comparison, so with a limit of 3 the first three addresses are
    // tried and the fourth ends the loop. Failed attempts count too.
    if (++tried > kSigMaxAddressesPerCert) break;
    // A failed fetch or an unreadable answer must not end validation; the next address gets its
    // turn.
    try {
      const QByteArray answer = AHttp(url, QStringLiteral("application/ocsp-request"), PdfBuildOcspRequest(ACert, AIssuer));
      const TpdfRevocationStatus s = FromOcsp(PdfParseOcspResponse(answer, ACert, AIssuer), AAt, answered);
      if (answered) {
        ASource = QStringLiteral("OCSP (online)");
        return s;
      }
    } catch (const std::exception&) {
    }
  }
  // CRL addresses have an allowance of their own, apart from the OCSP attempts.
  tried = 0;
  for (const QString& url : ACert.CrlUrls()) {
    // Other schemes, such as ldap, are passed over before the counter rises, so they don't use up
    // an attempt. The prefix also matches https.
    if (!url.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) continue;
    if (++tried > kSigMaxAddressesPerCert) break;
    try {
      const TpdfCrl crl(AHttp(url, QString(), QByteArray()));
      if (!crl.VerifiedBy(AIssuer)) continue;
      const TpdfRevocationStatus s = FromCrl(crl, ACert, AAt, answered);
      if (answered) {
        ASource = QStringLiteral("CRL (online)");
        return s;
      }
    } catch (const std::exception&) {
    }
  }
  return rvUnknown;
}

// ---- Changes after signing --------------------------------------------------------------------

QByteArray PdfObjectBytes(const TpdfObject* AObject)
{
  // A missing object gives empty bytes, so comparing a key that is absent on both sides finds no
  // difference.
  return AObject ? AObject->ToPdfBytes() : QByteArray();
}

namespace {

// A stream is judged by its dictionary. Other objects give null, which PdfAnalyseChanges handles
// as an object without labels.
TpdfDict* DictOf(TpdfObject* AObject)
{
  if (!AObject) return nullptr;
  if (TpdfDict* d = AObject->As<TpdfDict>()) return d;
  if (TpdfStream* s = AObject->As<TpdfStream>()) return s->Dict();
  return nullptr;
}

// Returns -1 for direct or missing objects. Object numbers start at 1, so callers test for n > 0.
int32_t RefNum(const TpdfObject* AObject)
{
  const TpdfRef* r = PdfAs<TpdfRef>(AObject);
  return r ? r->Num() : -1;
}

QByteArray ValueBytes(TpdfDict* ADict, const QString& AKey)
{
  return ADict ? PdfObjectBytes(ADict->Get(AKey)) : QByteArray();
}

// The kind of an object by its own labels.
TpdfChange KindOf(TpdfDict* ADict, bool ANew)
{
  // A new signature dictionary is what signing adds. Changing one that was already there is a
  // change of content.
  if (ADict->IsType(u"Sig") || ADict->IsType(u"DocTimeStamp")) return ANew ? chSignature : chContent;
  // Form objects are tested before annotations because a widget also has Rect and Subtype and
  // would otherwise pass for a comment.
  if (ADict->Has(u"FT") || ADict->NameValue(u"Subtype") == u"Widget" || ADict->Has(u"Fields")) {
    if (ADict->NameValue(u"FT") == u"Sig") return chSignature;
    // A new widget without a field type of its own, but with a parent, belongs to an existing
    // field and counts as filling in the form.
    if (ANew && !ADict->Has(u"FT") && ADict->NameValue(u"Subtype") == u"Widget" && ADict->Has(u"Parent")) return chFormFill;
    // Fields marks the form dictionary, which has to change when a signature field is added.
    if (ADict->Has(u"Fields")) return chSignature;
    return chFormFill;
  }
  const QString subtype = ADict->NameValue(u"Subtype");
  // Type is optional for annotations, so Rect together with Subtype also identifies one. Form and
  // Image are excluded since they are the subtypes of XObjects.
  if (ADict->IsType(u"Annot") || (ADict->Has(u"Rect") && !subtype.isEmpty() && subtype != u"Form" && subtype != u"Image"))
    return chAnnotation;
  if (ADict->IsType(u"Metadata")) return chMetadata;
  // What carries no known label counts as content, the kind that PdfChangesAllowed rejects at any
  // level.
  return chContent;
}

QSet<int32_t> RefNums(TpdfArray* AArray)
{
  QSet<int32_t> nums;
  if (AArray)
    for (int32_t i = 0; i < AArray->Count(); ++i)
      if (const int32_t n = RefNum(AArray->GetItem(i)); n > 0) nums.insert(n);
  return nums;
}

}  // namespace

// Loads the signed revision as a document of its own and compares it with the present one, object
// number by object number. Each difference is sorted into a TpdfChange kind, and the kinds are
// collected as bits. Only the kinds are returned, not which objects changed.
TpdfChanges PdfAnalyseChanges(TpdfDocument& ADoc, const QByteArray& ARevision)
{
  std::unique_ptr<TpdfDocument> rev;
  try {
    rev = TpdfDocument::LoadFromBytes(ARevision);
  } catch (const std::exception&) {
    // If the signed revision cannot be loaded there is nothing to compare with, so the strictest
    // kind is reported.
    return PdfChangeBit(chContent);
  }
  TpdfChanges result = 0;
  const auto add = [&](TpdfChange AChange) { result |= PdfChangeBit(AChange); };
  const int32_t catalogNum = RefNum(ADoc.Trailer()->Get(u"Root"));
  const int32_t infoNum = RefNum(ADoc.Trailer()->Get(u"Info"));

  // Validation data: the DSS and what it lists.
  QSet<int32_t> validation;
  TpdfDict* catalog = ADoc.Catalog();
  if (catalog) {
    // Collects object numbers, not contents. The lists may be direct or indirect, so the number of
    // the array itself and those of its entries are both taken.
    if (const int32_t n = RefNum(catalog->Get(u"DSS")); n > 0) validation.insert(n);
    if (TpdfDict* dss = PdfDictDict(ADoc, catalog, u"DSS")) {
      for (const char* key : {"Certs", "OCSPs", "CRLs"}) {
        if (const int32_t n = RefNum(dss->Get(QLatin1String(key))); n > 0) validation.insert(n);
        validation.unite(RefNums(PdfDictArray(ADoc, dss, QLatin1String(key))));
      }
      if (const int32_t n = RefNum(dss->Get(u"VRI")); n > 0) validation.insert(n);
      // VRI has one entry per signature, whose arrays point to certificates, OCSP answers and
      // CRLs. The same objects often stand in the main lists as well; the set keeps them once.
      if (TpdfDict* vri = PdfDictDict(ADoc, dss, u"VRI"))
        for (int32_t i = 0; i < vri->Count(); ++i) {
          if (const int32_t n = RefNum(vri->GetValueAt(i)); n > 0) validation.insert(n);
          if (TpdfDict* e = PdfResolveDict(ADoc, vri->GetValueAt(i)))
            for (int32_t k = 0; k < e->Count(); ++k) validation.unite(RefNums(PdfResolveArray(ADoc, e->GetValueAt(k))));
        }
    }
  }

  // The larger number of the two is used so that objects which exist in just one revision are
  // visited too.
  const int32_t last = std::max(ADoc.MaxObjectNumber(), rev->MaxObjectNumber());
  for (int32_t n = 1; n <= last; ++n) {
    TpdfObject* cur = n <= ADoc.MaxObjectNumber() ? ADoc.GetObject(n) : nullptr;
    TpdfObject* old = n <= rev->MaxObjectNumber() ? rev->GetObject(n) : nullptr;
    if (!cur) {
      // A deletion is a change of the kind of what was deleted.
      if (old) {
        TpdfDict* d = DictOf(old);
        add(d ? KindOf(d, false) : chContent);
      }
      continue;
    }
    const bool isNew = old == nullptr;
    // Compares the written form, so an object that was saved again without a change does not
    // count.
    if (!isNew && PdfObjectBytes(cur) == PdfObjectBytes(old)) continue;
    // Only new objects can become validation data or signatures by their labels.
    if (validation.contains(n) && isNew) {
      add(chValidationData);
      continue;
    }
    TpdfDict* d = DictOf(cur);
    TpdfDict* od = DictOf(old);
    if (!d) {
      if (!isNew) add(chContent);
      continue;
    }
    if (n == catalogNum && !isNew) {
      for (int32_t i = 0; i < d->Count(); ++i) {
        const QString& key = d->GetKey(i);
        // These keys change when validation data or a certification is added, so a difference in
        // them is no change of content.
        if (key == u"DSS" || key == u"Perms" || key == u"Extensions") continue;
        if (key == u"AcroForm") continue;  // judged below with the form dictionary
        if (ValueBytes(d, key) != ValueBytes(od, key)) add(key == u"Metadata" ? chMetadata : chContent);
      }
      // The loop above sees only keys that still exist. This one finds removed keys; dropping
      // Perms or AcroForm counts as content, dropping DSS does not.
      for (int32_t i = 0; od && i < od->Count(); ++i)
        if (od->GetKey(i) != u"DSS" && !d->Has(od->GetKey(i))) add(chContent);
      // A direct AcroForm: only its Fields and SigFlags may change with a signature.
      if (RefNum(d->Get(u"AcroForm")) < 0) {
        TpdfDict* form = PdfAs<TpdfDict>(d->Get(u"AcroForm"));
        TpdfDict* oldForm = od ? PdfAs<TpdfDict>(od->Get(u"AcroForm")) : nullptr;
        if (form || oldForm) {
          // XFA is compared first because it can replace what the form shows. ValueBytes accepts a
          // null dictionary, so a form that was added or removed as a whole is covered as well.
          if (ValueBytes(form, "XFA") != ValueBytes(oldForm, "XFA")) add(chContent);
          else if (ValueBytes(d, "AcroForm") != ValueBytes(od, "AcroForm")) add(chSignature);
        }
      } else if (ValueBytes(d, "AcroForm") != ValueBytes(od, "AcroForm")) {
        // Here AcroForm is a reference, and what differs is where it points. The form dictionary
        // itself is judged under its own object number.
        add(chSignature);
      }
      continue;
    }
    if (d->Has(u"Fields") && ValueBytes(d, "XFA") != ValueBytes(od, "XFA")) {
      add(chContent);  // a form that gains or changes XFA shows other content
      continue;
    }
    if (d->IsType(u"Page")) {
      if (isNew) {
        add(chContent);
        continue;
      }
      for (int32_t i = 0; i < d->Count(); ++i) {
        const QString& key = d->GetKey(i);
        // Annots is left out because a new annotation changes the page's list although the page
        // content stays as it was. The annotation is judged as an object of its own.
        if (key != u"Annots" && ValueBytes(d, key) != ValueBytes(od, key)) add(chContent);
      }
      for (int32_t i = 0; od && i < od->Count(); ++i)
        if (!d->Has(od->GetKey(i))) add(chContent);  // a removed page key
      // Annotations removed from the page are annotation changes.
      const QSet<int32_t> before = RefNums(PdfDictArray(*rev, od, u"Annots"));
      // With {12, 15} before and {15, 20} after, 12 was removed and counts as an annotation
      // change, while 20 is judged when the loop reaches object 20.
      const QSet<int32_t> after = RefNums(PdfDictArray(ADoc, d, u"Annots"));
      for (int32_t a : before)
        if (!after.contains(a)) add(chAnnotation);
      continue;
    }
    // An object of the signed revision keeps its kind: its old labels decide.
    const TpdfChange kind = KindOf(isNew ? d : (od ? od : d), isNew);
    // The second half catches an object that was a form dictionary or signature field in the
    // signed revision and has lost that label since. It is handled as content.
    if (kind == chContent || (!isNew && kind == chSignature && !d->Has(u"Fields") && d->NameValue(u"FT") != u"Sig")) {
      // The Info dictionary carries no label of its own, so KindOf takes it for content. It is
      // recognised by its number from the trailer instead.
      if (!isNew && n == infoNum) add(chMetadata);
      else if (!isNew) add(chContent);
      else if (d->IsType(u"Metadata")) add(chMetadata);
      continue;
    }
    // Both sides are classified as existing objects, so a differing result means that the labels
    // changed. A text field that turns into a metadata object must not pass as mere metadata.
    if (!isNew && KindOf(d, false) != kind) {
      add(chContent);  // relabelled
      continue;
    }
    add(kind);
  }
  return result;
}

// AP is the permission level of the certification, 0 without one. Levels 1 to 3 have a list of
// permitted kinds; at any other value everything but content passes.
bool PdfChangesAllowed(TpdfChanges AChanges, int32_t AP)
{
  if (AChanges & PdfChangeBit(chContent)) return false;
  const auto within = [&](std::initializer_list<TpdfChange> AAllowed) {
    TpdfChanges mask = 0;
    for (TpdfChange c : AAllowed) mask |= PdfChangeBit(c);
    // Signature and annotation together are bits 1 and 8, that is 9. Level 2 permits 1, 2 and 4,
    // so 8 is left over and the changes are refused; level 3 permits 8 too.
    return (AChanges & ~mask) == 0;
  };
  if (AP == 1) return within({chValidationData});
  if (AP == 2) return within({chSignature, chValidationData, chFormFill});
  if (AP == 3) return within({chSignature, chValidationData, chFormFill, chAnnotation});
  return true;
}

// ---- Validation -----------------------------------------------------------------------------------

namespace {

// Returns 0 for a signature that does not certify the document. Otherwise the level comes from the
// DocMDP entry among its references.
int32_t CertifyLevelOf(TpdfDocument& ADoc, TpdfDict* ASig, TpdfDict* ACertification)
{
  int32_t p = 0;
  if (TpdfArray* refs = PdfDictArray(ADoc, ASig, u"Reference"))
    for (int32_t i = 0; i < refs->Count(); ++i) {
      TpdfDict* r = PdfResolveDict(ADoc, refs->GetItem(i));
      if (!r || PdfResolveName(ADoc, r->Get(u"TransformMethod"), {}) != u"DocMDP") continue;
      TpdfDict* params = PdfDictDict(ADoc, r, u"TransformParams");
      // PDF defines 2 as the default when P is missing, so a certification without it still
      // restricts changes.
      p = params && params->Has(u"P") ? int32_t(PdfResolveNumber(ADoc, params->Get(u"P"), 2)) : 2;
    }
  // The catalog can name this dictionary as the certification although it has no usable reference.
  // Comparing the pointers works because both were resolved from the same document.
  if (p == 0 && ACertification && ACertification == ASig) p = 2;
  return p;
}

// Checks one signature in stages: byte range, CMS, digest and signature, certificate chain, later
// changes, level and overall verdict. Each return adds one entry to AResult. APool and AData are
// shared and grow from signature to signature, so a later one can use certificates and revocation
// data that an earlier one brought along.
void Verify(TpdfDocument& ADoc, const TSigEntry& AEntry, const TpdfVerifyOptions& AOptions, TpdfCertificateList& APool,
            TValidationData& AData, bool AHasRevocationData, TpdfDict* ACertification,
            const std::vector<TSigEntry>& AEntries, const std::vector<int64_t>& AEnds,
            std::vector<TpdfSignatureInfo>& AResult)
{
  const QByteArray& data = ADoc.OriginalData();
  TpdfSignatureInfo info;
  TpdfDict* sig = AEntry.Sig;
  info.FieldName = AEntry.FullName;
  info.SignerName = sig->TextValue(u"Name");
  info.Reason = sig->TextValue(u"Reason");
  info.Location = sig->TextValue(u"Location");
  info.ContactInfo = sig->TextValue(u"ContactInfo");
  info.SubFilter = PdfResolveName(ADoc, sig->Get(u"SubFilter"), {});
  info.IsDocTimestamp = sig->IsType(u"DocTimeStamp") || info.SubFilter == u"ETSI.RFC3161";
  if (const TpdfString* m = PdfAs<TpdfString>(PdfDictGet(ADoc, sig, u"M"))) ReadPdfDate(m->AsText(), info.SigningTime);
  info.Validity = svUnknown;
  // Ends the check for damage that leaves nothing to verify. The fields filled so far are kept, so
  // the report can still name the signature.
  const auto fail = [&](const QString& AText) {
    PdfAddSignatureMessage(info, AText);
    info.Validity = svInvalid;
    AResult.push_back(info);
  };

  TpdfArray* range = PdfDictArray(ADoc, sig, u"ByteRange");
  if (!range || range->Count() != 4) return fail(QStringLiteral("ByteRange fehlt oder ist ungültig."));
  // The default of -1 lets an unreadable number fail the range test below, since no valid part is
  // negative.
  const int64_t a = int64_t(PdfResolveNumber(ADoc, range->GetItem(0), -1));
  const int64_t b = int64_t(PdfResolveNumber(ADoc, range->GetItem(1), -1));
  const int64_t c = int64_t(PdfResolveNumber(ADoc, range->GetItem(2), -1));
  const int64_t d = int64_t(PdfResolveNumber(ADoc, range->GetItem(3), -1));
  const int64_t len = data.size();
  info.RevisionLength = c + d;
  info.CoversWholeFile = c + d == len;
  // The gap must be exactly the Contents string of this dictionary as signed, and the CMS is
  // read from those bytes: a later revision cannot swap either.
  QByteArray contents;
  // For [0 840 8842 1200] byte 840 is '<', byte 8841 is '>' and the gap holds 8000 hex digits,
  // which are 4000 bytes; the revision ends at 10042. The limits stand first because && stops
  // there, and only then are single bytes read.
  info.ByteRangeOk = a == 0 && b > 0 && c > b && d >= 0 && c + d <= len && b < len && data[qsizetype(b)] == '<' && data[qsizetype(c - 1)] == '>' &&
                     GapHexString(data, b, c, contents) && SignedDictionaryHoldsGap(ADoc, AEntry, data, b, c, c + d);
  if (info.ByteRangeOk) {
    const TpdfString* stored = PdfAs<TpdfString>(PdfDictGet(ADoc, sig, u"Contents"));
    info.ByteRangeOk = stored && stored->Bytes() == contents;
  }
  if (!info.ByteRangeOk) return fail(QStringLiteral("Der signierte Bereich ist ungültig (ByteRange)."));
  // The two ranges are joined without the gap, since a signature cannot cover its own bytes. This
  // is the input for the digest comparisons below.
  QByteArray signedBytes;
  signedBytes.reserve(qsizetype(b + d));
  signedBytes.append(data.constData(), qsizetype(b));
  signedBytes.append(data.constData() + c, qsizetype(d));
  info.CertifyLevel = CertifyLevelOf(ADoc, sig, ACertification);

  std::unique_ptr<TpdfCms> cms;
  try {
    cms = std::make_unique<TpdfCms>(PdfCmsWithoutPadding(contents));
  } catch (const Exception& E) {
    return fail(QStringLiteral("Signaturdaten nicht lesbar: ") + E.Message());
  } catch (const std::exception& E) {
    return fail(QStringLiteral("Signaturdaten nicht lesbar: ") + QString::fromLocal8Bit(E.what()));
  }
  // FindSigner searches the pool, so the certificates from this CMS must be added first. Clones
  // are used because the pool outlives the CMS object.
  for (const TpdfCertificate* cert : cms->Certificates()) APool.AddUnique(cert->Clone());
  PdfReadRevocationArchival(cms->RevocationArchival(), AData);
  const TpdfCertificate* signer = cms->FindSigner(APool);
  info.HashAlgorithm = cms->DigestAlgorithm();
  // The attribute is optional; a signature without it passes this test, but one that names another
  // certificate does not.
  const bool signingCertOk = !cms->HasSigningCertificate() || cms->SigningCertificateMatches();

  if (info.IsDocTimestamp) {
    const TpdfTstInfo tst = cms->TstInfo();
    info.TimestampTime = tst.GenTime;
    info.HasTimestamp = true;
    // Two links are needed: the imprint ties the token to the signed bytes, and the digest below
    // ties the token's signature to the token content.
    info.DigestValid = tst.Valid && BytesEqual(tst.ImprintDigest, PdfHash(tst.ImprintHash, signedBytes));
    info.SignatureValid = cms->DigestMatches(cms->HashContent(cms->EContent())) && signer && cms->VerifySignature(signer) &&
                          signingCertOk;
    info.TimestampValid = info.DigestValid && info.SignatureValid;
    info.SigningTime = tst.GenTime;
    info.TimestampAuthority = tst.Tsa;
  } else {
    if (info.SubFilter == u"adbe.pkcs7.sha1") {
      // In this format the CMS contains the SHA-1 value of the document instead of being detached.
      // So the contained value is compared with the signed bytes, and then the CMS digest with the
      // contained value.
      info.DigestValid = BytesEqual(cms->EContent(), PdfHash(haSha1, signedBytes)) &&
                         cms->DigestMatches(cms->HashContent(cms->EContent()));
    } else {
      info.DigestValid = cms->DigestMatches(cms->HashContent(signedBytes));
    }
    info.SignatureValid = signer && cms->VerifySignature(signer) && signingCertOk;
    // The time from the dictionary has priority; the one from the CMS fills in when M is missing
    // or unreadable. Both are the signer's own statement and do not set the validation time.
    if (info.SigningTime == 0 && cms->SigningTime() > 0) info.SigningTime = cms->SigningTime();
    if (!cms->TimestampTokens().isEmpty())
      PdfCheckSignatureTimeStamp(cms->TimestampTokens().front(), cms->SignatureValue(), info, APool);
  }
  if (!info.DigestValid)
    PdfAddSignatureMessage(info, QStringLiteral("Das Dokument wurde im signierten Bereich verändert (Hashwert stimmt nicht)."));
  if (!info.SignatureValid) {
    PdfAddSignatureMessage(info, QStringLiteral("Die Signatur ist mathematisch ungültig oder das Zertifikat fehlt."));
    if (!signingCertOk)
      PdfAddSignatureMessage(info, QStringLiteral("Das Signaturattribut nennt ein anderes Zertifikat als das des Unterzeichners."));
  }

  if (!signer) {
    PdfAddSignatureMessage(info, QStringLiteral("Das Zertifikat des Unterzeichners fehlt in der Signatur."));
  } else {
    info.Certificate = signer->Raw();
    info.Subject = signer->Subject();
    info.Issuer = signer->Issuer();
    info.KeyDescription = signer->PublicKey().Description();
    info.Qualified = signer->Qualified();
    info.CertNotBefore = signer->NotBefore();
    info.CertNotAfter = signer->NotAfter();
    if (info.SignerName.isEmpty()) info.SignerName = signer->DisplayName();

    // The validation time: a trusted time stamp's time; otherwise the present, since the
    // signer's own M could be set to any time before a revocation.
    const double now = PdfNowUtc();
    double t = now;
    if (info.IsDocTimestamp) {
      // A document time stamp is checked at the time it states itself, since it is what vouches
      // for the time.
      t = info.TimestampTime > 0 ? info.TimestampTime : now;
    } else if (info.HasTimestamp && info.TimestampValid) {
      // The stamp was checked mathematically above; here its issuer must also lead to a trust
      // anchor. If one step fails, t stays at the present. With a trusted stamp from May, a
      // revocation in June no longer counts against the signature.
      try {
        TpdfCms token(cms->TimestampTokens().front());
        const TpdfCertificate* tsa = token.FindSigner(APool);
        if (tsa && tsa->HasExtKeyUsage(QString::fromLatin1(kOidEkuTimeStamping))) {
          const auto chain = PdfBuildCertificateChain(tsa, APool, AOptions.Http);
          const int32_t anchor = PdfTrustAnchorIndex(chain, AOptions.Trusted);
          if (anchor >= 0 && PdfChainProblem(chain, anchor, info.TimestampTime).isEmpty()) t = info.TimestampTime;
        }
      } catch (const std::exception&) {
      }
    }
    info.CertificateValidAtSigning = signer->ValidAt(t);
    if (!info.CertificateValidAtSigning)
      PdfAddSignatureMessage(info, QStringLiteral("Das Zertifikat war zum Signaturzeitpunkt nicht gültig."));
    if (!info.IsDocTimestamp && signer->HasKeyUsage() && !(signer->KeyUsage() & (kKuDigitalSignature | kKuNonRepudiation)))
      PdfAddSignatureMessage(info, QStringLiteral("Das Zertifikat ist nicht zum Signieren bestimmt (Schlüsselverwendung)."));
    if (info.IsDocTimestamp && !signer->HasExtKeyUsage(QString::fromLatin1(kOidEkuTimeStamping)))
      PdfAddSignatureMessage(info, QStringLiteral("Das Zertifikat ist nicht für Zeitstempel bestimmt."));

    const std::vector<const TpdfCertificate*> chain = PdfBuildCertificateChain(signer, APool, AOptions.Http);
    for (const TpdfCertificate* cert : chain) info.Chain.append(cert->DisplayName());
    // A chain that ends in a self-issued certificate has reached its root. This is independent of
    // trust, which needs a match in AOptions.Trusted.
    info.ChainComplete = chain.back()->IsSelfIssued();
    const int32_t anchor = PdfTrustAnchorIndex(chain, AOptions.Trusted);
    const QString problem = anchor >= 0 ? PdfChainProblem(chain, anchor, t) : QString();
    info.Trusted = anchor >= 0 && problem.isEmpty() &&
                   (!info.IsDocTimestamp || signer->HasExtKeyUsage(QString::fromLatin1(kOidEkuTimeStamping)));
    if (!problem.isEmpty()) PdfAddSignatureMessage(info, QStringLiteral("Die Zertifikatskette ist ungültig: ") + problem + u'.');
    if (!info.Trusted)
      PdfAddSignatureMessage(info, QStringLiteral("Die Identität des Unterzeichners ist nicht bestätigt (Zertifikat nicht vertrauenswürdig)."));

    // Revocation data is signed by or for the issuer, so a check needs the next certificate in the
    // chain.
    if (chain.size() >= 2) {
      info.Revocation = PdfCheckRevocation(*chain[0], *chain[1], AData, t, AOptions.Http, info.RevocationSource);
      for (size_t i = 1; i + 1 < chain.size(); ++i) {
        QString source;
        // The empty fetch function restricts the issuers to embedded data, which saves fetches.
        // Therefore only a definite revocation is taken over. In a chain of three this covers
        // position 1; the last certificate has no issuer above it.
        if (PdfCheckRevocation(*chain[i], *chain[i + 1], AData, t, TpdfHttpFunc(), source) == rvRevoked) {
          info.Revocation = rvRevoked;
          PdfAddSignatureMessage(info, QStringLiteral("Ein Zertifikat der Kette ist gesperrt: ") + chain[i]->DisplayName());
        }
      }
    } else if (chain.front()->IsSelfIssued()) {
      info.RevocationSource = QStringLiteral("selbst signiert");
    }
    if (info.Revocation == rvRevoked)
      PdfAddSignatureMessage(info, QStringLiteral("Das Zertifikat wurde vor dem Signaturzeitpunkt gesperrt."));
  }

  if (info.CoversWholeFile) {
    info.ChangesAllowed = true;
  } else {
    // The file is saved incrementally, so its first RevisionLength bytes are a complete document:
    // the state that was signed.
    info.Changes = PdfAnalyseChanges(ADoc, data.left(qsizetype(info.RevisionLength)));
    int32_t p = 0;
    if (ACertification) {
      // The signature's own level counts first. Otherwise the nearest earlier result with a level
      // supplies it, which is why the results must already be in AResult in the order of the
      // entries.
      p = info.CertifyLevel;
      for (auto it = AResult.rbegin(); p == 0 && it != AResult.rend(); ++it)
        if (it->CertifyLevel > 0) p = it->CertifyLevel;
    }
    info.ChangesAllowed = PdfChangesAllowed(info.Changes, p);
    // Form filling, comments and metadata are mentioned even where they are allowed. Further
    // signatures and validation data are expected and stay without a note.
    if (info.Changes & ~(PdfChangeBit(chSignature) | PdfChangeBit(chValidationData)))
      PdfAddSignatureMessage(info, QStringLiteral("Das Dokument wurde nach dem Signieren geändert."));
    if (!info.ChangesAllowed) PdfAddSignatureMessage(info, QStringLiteral("Die späteren Änderungen sind nicht erlaubt."));
  }

  if (info.IsDocTimestamp) {
    info.Level = QStringLiteral("Dokument-Zeitstempel");
  } else if (info.SubFilter != u"ETSI.CAdES.detached") {
    info.Level = info.SubFilter;
  } else {
    info.Level = QStringLiteral("PAdES B-B");
    bool laterStamp = false;
    // Looks for a document time stamp whose signed range ends behind this one. It covers this
    // signature as well and so gives it a proven time.
    for (size_t i = 0; i < AEntries.size(); ++i)
      if (AEnds[i] > info.RevisionLength &&
          (AEntries[i].Sig->IsType(u"DocTimeStamp") || PdfResolveName(ADoc, AEntries[i].Sig->Get(u"SubFilter"), {}) == u"ETSI.RFC3161"))
        laterStamp = true;
    if (info.HasTimestamp || laterStamp) {
      info.Level = QStringLiteral("PAdES B-T");
      // Validation data must have been added after this signature, so it has to show up among the
      // changes. With it a signature stamp gives B-LT and a later document time stamp B-LTA;
      // without it the level stays B-T.
      if (AHasRevocationData && (info.Changes & PdfChangeBit(chValidationData)))
        info.Level = laterStamp ? QStringLiteral("PAdES B-LTA") : QStringLiteral("PAdES B-LT");
    }
  }

  // These findings make the signature invalid outright. A missing trust anchor or an unclear
  // revocation status does not: it ends as svUnknown below. Document time stamps are left out of
  // the last test because their flag is made of the digest and signature results tested here
  // already.
  const bool invalid = !info.ByteRangeOk || !info.DigestValid || !info.SignatureValid || info.Revocation == rvRevoked ||
                       !info.ChangesAllowed || (info.HasTimestamp && !info.TimestampValid && !info.IsDocTimestamp);
  if (invalid) info.Validity = svInvalid;
  else if (info.Trusted && (info.CertificateValidAtSigning || info.IsDocTimestamp) &&
           (info.Revocation == rvNotChecked || info.Revocation == rvGood))
    info.Validity = svValid;
  else info.Validity = svUnknown;
  AResult.push_back(info);
}

QString ReportTime(double AUtc)
{
  // A time of 0 stands for not known and is shown as a dash. Other times are converted from UTC to
  // the local zone of this machine.
  if (AUtc == 0) return QStringLiteral("–");
  return FvDateTimeToQt(AUtc).toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

}  // namespace

// Prepares what the signatures share, namely certificate pool, validation data, certification and
// fetch limit, and then runs Verify over the entries in order.
std::vector<TpdfSignatureInfo> PdfVerifySignatures(TpdfDocument& ADoc, const TpdfVerifyOptions& AOptions)
{
  std::vector<TpdfSignatureInfo> result;
  const std::vector<TSigEntry> entries = PdfSignatureEntries(ADoc);
  if (entries.empty()) return result;
  TpdfCertificateList pool(true);
  if (AOptions.Extra)
    for (const TpdfCertificate* c : *AOptions.Extra) pool.AddUnique(c->Clone());
  // Trusted certificates join the pool so that chains can be built up to them. Being in the pool
  // gives no trust; that is decided by comparing with AOptions.Trusted.
  if (AOptions.Trusted)
    for (const TpdfCertificate* c : *AOptions.Trusted) pool.AddUnique(c->Clone());
  TValidationData data;
  PdfReadDss(ADoc, pool, data);
  // Taken before the loop, so it reflects the data in the DSS. What Verify later reads from the
  // signatures themselves does not raise their level.
  const bool hasRevocation = !data.Ocsps.isEmpty() || !data.Crls.isEmpty();
  TpdfDict* certification = PdfDictDict(ADoc, PdfDictDict(ADoc, ADoc.Catalog(), u"Perms"), u"DocMDP");
  std::vector<int64_t> ends;
  for (const TSigEntry& e : entries) {
    TpdfArray* r = PdfDictArray(ADoc, e.Sig, u"ByteRange");
    // ends runs parallel to entries by index. A broken ByteRange gives 0, which lies behind no
    // revision and so cannot count as a later time stamp.
    ends.push_back(r && r->Count() == 4 ? int64_t(PdfResolveNumber(ADoc, r->GetItem(2), 0)) + int64_t(PdfResolveNumber(ADoc, r->GetItem(3), 0)) : 0);
  }
  // One limited function serves the whole run, so the 64 fetches are shared by the signatures
  // instead of starting again for each.
  const TpdfHttpFunc http = PdfLimitFetches(AOptions.Http, kSigMaxFetchesPerRun);
  TpdfVerifyOptions options = AOptions;
  options.Http = http;
  for (const TSigEntry& e : entries) Verify(ADoc, e, options, pool, data, hasRevocation, certification, entries, ends, result);
  return result;
}

QString PdfSignatureReport(const std::vector<TpdfSignatureInfo>& AInfos)
{
  if (AInfos.empty()) return QStringLiteral("Das Dokument enthält keine Signaturen.");
  QString out;
  const auto line = [&](const QString& AText) { out += AText + QStringLiteral("\r\n"); };
  for (const TpdfSignatureInfo& i : AInfos) {
    // The word for svUnknown covers signatures that are mathematically correct but could not be
    // confirmed, for example without a trust anchor.
    const QString validity = i.Validity == svValid     ? QStringLiteral("GÜLTIG")
                             : i.Validity == svInvalid ? QStringLiteral("UNGÜLTIG")
                                                       : QStringLiteral("UNBEKANNT (Identität nicht bestätigt)");
    line((i.IsDocTimestamp ? QStringLiteral("Dokument-Zeitstempel „") : QStringLiteral("Signatur „")) + i.FieldName +
         QStringLiteral("“: ") + validity);
    if (!i.SignerName.isEmpty()) line(QStringLiteral("  Unterzeichner: ") + i.SignerName);
    if (!i.Subject.isEmpty()) line(QStringLiteral("  Zertifikat: ") + i.Subject + QStringLiteral(" (") + i.KeyDescription + u')');
    if (!i.Issuer.isEmpty()) line(QStringLiteral("  Aussteller: ") + i.Issuer);
    if (i.Chain.size() > 1) line(QStringLiteral("  Kette: ") + i.Chain.join(QStringLiteral(" → ")));
    // Only a confirmed chain can vouch for the qualified status a certificate claims.
    if (i.Qualified && i.Trusted) line(QStringLiteral("  Qualifiziertes Zertifikat (eIDAS)"));
    line(QStringLiteral("  Signiert am: ") + ReportTime(i.SigningTime));
    if (i.HasTimestamp && !i.IsDocTimestamp)
      line(QStringLiteral("  Zeitstempel: ") + ReportTime(i.TimestampTime) +
           (i.TimestampValid ? QStringLiteral(" (gültig)") : QStringLiteral(" (UNGÜLTIG)")) +
           (i.TimestampAuthority.isEmpty() ? QString() : QStringLiteral(", ") + i.TimestampAuthority));
    if (!i.Reason.isEmpty()) line(QStringLiteral("  Grund: ") + i.Reason);
    if (!i.Location.isEmpty()) line(QStringLiteral("  Ort: ") + i.Location);
    line(QStringLiteral("  Format: ") + i.Level + (i.HashAlgorithm != haNone ? QStringLiteral(", ") + PdfHashName(i.HashAlgorithm) : QString()));
    // Level 0 prints nothing, since the signature does not certify the document.
    if (i.CertifyLevel == 1) line(QStringLiteral("  Zertifizierung: keine Änderungen erlaubt"));
    else if (i.CertifyLevel == 2) line(QStringLiteral("  Zertifizierung: Formularfelder ausfüllen und signieren erlaubt"));
    else if (i.CertifyLevel > 2) line(QStringLiteral("  Zertifizierung: Ausfüllen, Signieren und Kommentieren erlaubt"));
    line(QStringLiteral("  Dokumentinhalt unverändert: ") + (i.DigestValid ? QStringLiteral("ja") : QStringLiteral("NEIN")));
    line(QStringLiteral("  Signatur mathematisch gültig: ") + (i.SignatureValid ? QStringLiteral("ja") : QStringLiteral("NEIN")));
    line(QStringLiteral("  Vertrauenswürdig: ") + (i.Trusted ? QStringLiteral("ja") : QStringLiteral("nein")));
    const QString rev = i.Revocation == rvNotChecked ? QStringLiteral("nicht geprüft")
                        : i.Revocation == rvGood     ? QStringLiteral("nicht gesperrt")
                        : i.Revocation == rvRevoked  ? QStringLiteral("GESPERRT")
                                                     : QStringLiteral("unbekannt");
    line(QStringLiteral("  Sperrstatus: ") + rev + (i.RevocationSource.isEmpty() ? QString() : QStringLiteral(" (") + i.RevocationSource + QStringLiteral(")")));
    if (!i.CoversWholeFile) {
      const bool onlySigs = (i.Changes & ~(PdfChangeBit(chSignature) | PdfChangeBit(chValidationData))) == 0;
      line(QStringLiteral("  Spätere Änderungen: ") +
           (onlySigs ? QStringLiteral("nur weitere Signaturen bzw. Validierungsdaten")
                     : i.ChangesAllowed ? QStringLiteral("erlaubt") : QStringLiteral("NICHT ERLAUBT")));
    }
    for (const QString& m : i.Messages) line(QStringLiteral("  Hinweis: ") + m);
    // The blank line separates the entries. The one behind the last entry is cut off below
    // together with its line ends.
    line(QString());
  }
  while (!out.isEmpty() && out.back() <= u' ') out.chop(1);
  return out;
}
