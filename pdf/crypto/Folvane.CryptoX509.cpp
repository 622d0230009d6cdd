// Reading X.509 certificates: names, validity, key and the extensions that path building,
// revocation checking and signer selection ask for.
#include "pdf/crypto/Folvane.CryptoX509.h"

#include "platform/rtl/FvRtl.Codepage.h"

#include <climits>

namespace {

// Turns a DER certificate into fields that can be queried, and checks whether one certificate
// signed another. The constructor does all the parsing: it walks the signed part in order,
// stepping over an optional version, and hands each extension to ReadExtension, which keeps the
// values it knows and ignores other OIDs. Names are held twice, as raw bytes for comparing and as
// parsed entries for display. The name helpers also serve the revocation code.
struct TShortName {
  const char* Oid;
  const char* Label;
};

const TShortName kShortNames[] = {
    {"2.5.4.3", "CN"},  {"2.5.4.6", "C"},       {"2.5.4.7", "L"},   {"2.5.4.8", "ST"},
    {"2.5.4.10", "O"},  {"2.5.4.11", "OU"},     {"1.2.840.113549.1.9.1", "E"},
    {"2.5.4.5", "SERIALNUMBER"},                {"2.5.4.4", "SN"},  {"2.5.4.42", "G"},
    {"2.5.4.12", "T"},  {"2.5.4.97", "OrgId"},  {"2.5.4.9", "STREET"},
    {"0.9.2342.19200300.100.1.25", "DC"},
};

const QString kOidCommonName = QStringLiteral("2.5.4.3");
const QString kOidOrganization = QStringLiteral("2.5.4.10");
const QString kOidEmail = QStringLiteral("1.2.840.113549.1.9.1");

// A URI or rfc822Name general name: IA5 bytes, read in the ANSI code page.
QString GeneralNameText(const TpdfDer& AName)
{
  return FvAnsiToString(AName.Content());
}

}  // namespace

bool BytesEqual(const QByteArray& A, const QByteArray& B)
{
  return A.size() == B.size() && A == B;
}

QString PdfDnShortName(const QString& AOid)
{
  for (const TShortName& s : kShortNames)
    if (AOid == QLatin1String(s.Oid)) return QString::fromLatin1(s.Label);
  // An unknown attribute shows its dotted OID, so no part of a name is lost.
  return AOid;
}

TpdfDn PdfParseName(const TpdfDer& AName)
{
  TpdfDn r;
  // A relative name may hold several attributes; they are flattened into one list in file order.
  for (const TpdfDer& rdn : AName.Children())
    for (const TpdfDer& atv : rdn.Children()) r.append({atv.Child(0).AsOid(), atv.Child(1).AsString()});
  return r;
}

QString PdfNameToText(const TpdfDn& AEntries)
{
  QString r;
  // Runs backwards, so entries stored as C, O, CN read "CN=..., O=..., C=...". Values are not
  // escaped, which makes the text fit for display but not for comparing names.
  for (qsizetype i = AEntries.size() - 1; i >= 0; --i) {
    if (!r.isEmpty()) r += QStringLiteral(", ");
    r += PdfDnShortName(AEntries[i].Oid) + QLatin1Char('=') + AEntries[i].Value;
  }
  return r;
}

QString PdfNameValue(const TpdfDn& AEntries, const QString& AOid)
{
  // The first entry wins when an attribute occurs more than once.
  for (const TpdfDnEntry& e : AEntries)
    if (e.Oid == AOid) return e.Value;
  return {};
}

TpdfCertificate::TpdfCertificate(const QByteArray& ADer)
{
  FRaw = TpdfDer::Parse(ADer, 0).Raw();
  const TpdfDer cert = TpdfDer::Parse(FRaw, 0);
  FTbs = cert.Child(0);
  FSigAlg = cert.Child(1);
  FSignature = cert.Child(2).AsBits();
  const QList<TpdfDer> tbs = FTbs.Children();
  // A missing child raises the reader's "Element fehlt" message.
  const auto child = [this, &tbs](int32_t AIndex) { return AIndex < tbs.size() ? tbs.at(AIndex) : FTbs.Child(AIndex); };
  int32_t k = 0;
  if (!tbs.isEmpty() && tbs[0].IsContext(0)) {
    const int64_t v = tbs[0].Inner().AsInt();
    // The encoded version counts from zero, so 2 means version 3; values that would overflow the
    // addition fall back to 1.
    FVersion = v >= 0 && v < INT_MAX ? int32_t(v + 1) : 1;
    // All later indexes are relative to k, because the version element is optional.
    k = 1;
  }
  FSerial = child(k).AsBig();
  (void)child(k + 1);
  FIssuerRaw = child(k + 2).Raw();
  FIssuer = PdfParseName(child(k + 2));
  const TpdfDer validity = child(k + 3);
  FNotBefore = validity.Child(0).AsTime();
  FNotAfter = validity.Child(1).AsTime();
  FSubjectRaw = child(k + 4).Raw();
  FSubject = PdfParseName(child(k + 4));
  FSpkiRaw = child(k + 5).Raw();
  // A certificate with an unsupported key type stays readable and gets an empty key. Malformed DER
  // is not caught here and still raises.
  try {
    FPublicKey = TpdfPublicKey::FromSpki(child(k + 5));
  } catch (const EpdfCrypto&) {
    FPublicKey = TpdfPublicKey();
  }
  for (const TpdfDer& c : tbs)
    if (c.IsContext(3))
      for (const TpdfDer& ext : c.Inner().Children()) ReadExtension(ext);
  // Kept because Fingerprint returns it directly for SHA-256.
  FRawDigest = PdfHash(haSha256, FRaw);
}

void TpdfCertificate::ReadExtension(const TpdfDer& AExtension)
{
  const QString oid = AExtension.Child(0).AsOid();
  const int32_t n = AExtension.Count();
  // The optional critical flag sits between OID and value, so the value is taken as the last
  // child, whether there are two or three.
  const TpdfDer value = TpdfDer::Parse(AExtension.Child(n - 1).Content(), 0);
  if (oid == QLatin1String("2.5.29.15")) {
    FHasKeyUsage = true;
    const QByteArray bits = value.AsBits();
    if (!bits.isEmpty()) {
      const uint8_t b = uint8_t(bits[0]);
      // DER numbers bits from the top of the byte, while FKeyUsage numbers them from the bottom:
      // 0x06 (certificate and CRL signing) sets bits 5 and 6, giving 0x60.
      for (int i = 0; i < 7; ++i)
        if (b & (0x80 >> i)) FKeyUsage |= 1 << i;
    }
  } else if (oid == QLatin1String("2.5.29.19")) {
    for (const TpdfDer& c : value.Children()) {
      // Both fields are optional, so they are recognised by tag rather than position.
      if (c.FTag == 0x01) {
        FIsCA = c.AsBool();
      } else if (c.FTag == 0x02) {
        const int64_t v = c.AsInt();
        // Clamped to the int32_t range: 3000000000 becomes INT_MAX, and any negative length
        // becomes -1.
        FPathLen = v < 0 ? -1 : v > INT_MAX ? INT_MAX : int32_t(v);
      }
    }
  } else if (oid == QLatin1String("2.5.29.14")) {
    FSubjectKeyId = value.Content();
  } else if (oid == QLatin1String("2.5.29.35")) {
    TpdfDer id;
    // Only the key identifier is kept; the issuer and serial form is not read.
    if (value.FindContext(0, id)) FAuthorityKeyId = id.Content();
  } else if (oid == QLatin1String("1.3.6.1.5.5.7.1.1")) {
    for (const TpdfDer& ad : value.Children()) {
      const TpdfDer location = ad.Child(1);
      // 0x86 is the URI form of a general name; other kinds of location are skipped.
      if (location.FTag != 0x86) continue;
      const QString method = ad.Child(0).AsOid();
      if (method == QLatin1String("1.3.6.1.5.5.7.48.1")) FOcspUrls.append(GeneralNameText(location));
      else if (method == QLatin1String("1.3.6.1.5.5.7.48.2")) FCaIssuerUrls.append(GeneralNameText(location));
    }
  } else if (oid == QLatin1String("2.5.29.31")) {
    for (const TpdfDer& dp : value.Children()) {
      TpdfDer name;
      // URLs sit two levels down: context tag 0 holds the point's name, and inside it another tag
      // 0 holds the full name. Points without a name are passed over.
      if (!dp.FindContext(0, name)) continue;
      for (const TpdfDer& full : name.Children())
        if (full.IsContext(0) && full.IsConstructed())
          for (const TpdfDer& gn : full.Children())
            if (gn.FTag == 0x86) FCrlUrls.append(GeneralNameText(gn));
    }
  } else if (oid == QLatin1String("2.5.29.37")) {
    for (const TpdfDer& c : value.Children()) FExtKeyUsage.append(c.AsOid());
  } else if (oid == QLatin1String("2.5.29.32")) {
    for (const TpdfDer& c : value.Children()) FPolicies.append(c.Child(0).AsOid());
  } else if (oid == QLatin1String("1.3.6.1.5.5.7.1.3")) {
    for (const TpdfDer& c : value.Children())
      if (c.Child(0).AsOid() == QLatin1String(kOidQcCompliance)) FQualified = true;
  } else if (oid == QLatin1String("1.3.6.1.5.5.7.48.1.5")) {
    // The presence of the extension is the whole message; its content is not looked at.
    FOcspNoCheck = true;
  } else if (oid == QLatin1String("2.5.29.17")) {
    for (const TpdfDer& c : value.Children())
      if (c.FTag == 0x81) FEmails.append(GeneralNameText(c));
  }
}

QString TpdfCertificate::DisplayName() const
{
  // Falls back from common name to organization to e-mail, and finally to the whole subject text.
  QString r = SubjectValue(kOidCommonName);
  if (r.isEmpty()) r = SubjectValue(kOidOrganization);
  if (r.isEmpty()) r = Email();
  if (r.isEmpty()) r = Subject();
  return r;
}

QString TpdfCertificate::IssuerDisplayName() const
{
  QString r = IssuerValue(kOidCommonName);
  if (r.isEmpty()) r = IssuerValue(kOidOrganization);
  if (r.isEmpty()) r = Issuer();
  return r;
}

QString TpdfCertificate::Email() const
{
  // The address in the subject comes before those in the alternative names, of which the first is
  // used.
  const QString r = SubjectValue(kOidEmail);
  if (!r.isEmpty()) return r;
  return FEmails.isEmpty() ? QString() : FEmails.front();
}

bool TpdfCertificate::VerifySignatureWith(const TpdfPublicKey& AKey) const
{
  // Unsupported algorithms and malformed signatures count as not verified, so callers can try
  // several issuers without handling errors.
  try {
    return PdfVerifyWithAlgorithm(AKey, FSigAlg, haSha256, TbsRaw(), FSignature);
  } catch (const EpdfCrypto&) {
    return false;
  } catch (const EpdfAsn1&) {
    return false;
  }
}

bool TpdfCertificate::IsIssuedBy(const TpdfCertificate& AIssuer) const
{
  if (!BytesEqual(FIssuerRaw, AIssuer.FSubjectRaw)) return false;
  // Key identifiers are compared only when both certificates have one. They tell apart issuers
  // with the same name but different keys before the costly signature check. Validity dates and
  // the CA flag are not looked at here.
  if (!FAuthorityKeyId.isEmpty() && !AIssuer.FSubjectKeyId.isEmpty() &&
      !BytesEqual(FAuthorityKeyId, AIssuer.FSubjectKeyId))
    return false;
  return VerifySignatureWith(AIssuer.FPublicKey);
}

QString TpdfCertificate::Fingerprint(TpdfHashAlg AHash) const
{
  // haNone is treated as SHA-256 and also uses the stored digest; other algorithms hash the raw
  // certificate on each call.
  const QByteArray d = AHash == haSha256 || AHash == haNone ? FRawDigest : PdfHash(AHash, FRaw);
  return QString::fromLatin1(d.toHex().toUpper());
}

QString TpdfCertificate::ToPem() const
{
  return PdfPemEncode(FRaw, QStringLiteral("CERTIFICATE"));
}
