// Key records and their DER forms (SubjectPublicKeyInfo, PKCS#8, PKCS#1, SEC 1), and the
// signature-algorithm entries through which the rest of the program signs and checks.
#include "pdf/crypto/Folvane.CryptoPk.h"

namespace {

const QString kOidRsa = QStringLiteral("1.2.840.113549.1.1.1");
// As a key algorithm this is read like plain RSA; as a signature algorithm it sends
// PdfVerifyWithAlgorithm down the PSS path.
const QString kOidRsaPss = QStringLiteral("1.2.840.113549.1.1.10");
const QString kOidEcKey = QStringLiteral("1.2.840.10045.2.1");

struct TSigOid {
  TpdfHashAlg Hash;
  const char* Rsa;
  const char* Ec;
};

// Read in both directions: PdfSignatureAlgorithmOid searches by hash, PdfHashFromSignatureOid by
// either OID. A hash without a row has no signature OID here.
const TSigOid kSigOids[] = {
    {haSha1, "1.2.840.113549.1.1.5", "1.2.840.10045.4.1"},
    {haSha224, "1.2.840.113549.1.1.14", "1.2.840.10045.4.3.1"},
    {haSha256, "1.2.840.113549.1.1.11", "1.2.840.10045.4.3.2"},
    {haSha384, "1.2.840.113549.1.1.12", "1.2.840.10045.4.3.3"},
    {haSha512, "1.2.840.113549.1.1.13", "1.2.840.10045.4.3.4"},
};

} // namespace

// ---- Public key ----

int32_t TpdfPublicKey::BitSize() const
{
  switch (KeyType) {
  case pkRsa: return N.BitLength();
  // Curve size means the bit length of the group order. The test for ecNone comes first because
  // CurveParams throws on it.
  case pkEc: return Curve == ecNone ? 0 : CurveParams(Curve).N.BitLength();
  default: return 0;
  }
}

QString TpdfPublicKey::Description() const
{
  switch (KeyType) {
  case pkRsa: return QStringLiteral("RSA %1 Bit").arg(BitSize());
  case pkEc: return QStringLiteral("ECDSA ") + PdfCurveName(Curve);
  default: return QStringLiteral("?");
  }
}

// An RSA key is written with the plain RSA OID, even if FromSpki read it under the PSS one. For a
// curve, the OID stands as the parameter beside the key algorithm, the place where FromSpki looks
// for it.
QByteArray TpdfPublicKey::Spki() const
{
  switch (KeyType) {
  case pkRsa:
    return DerSequence({DerAlgorithmId(kOidRsa, true), DerBitString(DerSequence({DerInteger(N), DerInteger(E)}))});
  case pkEc:
    return DerSequence({DerSequence({DerOid(kOidEcKey), DerOid(PdfCurveOid(Curve))}),
                        DerBitString(EcEncodePoint(Curve, X, Y))});
  default: throw EpdfCrypto(QStringLiteral("Kein Schlüssel."));
  }
}

// RSA numbers are taken over without a range check; the bounds are applied at use, by
// SupportedPublic in the RSA functions. A curve point is checked at once, as EcDecodePoint throws
// if it is off the curve.
TpdfPublicKey TpdfPublicKey::FromSpki(const TpdfDer& ADer)
{
  TpdfPublicKey k;
  const TpdfDer alg = ADer.Child(0);
  const QString oid = alg.Child(0).AsOid();
  const QByteArray bits = ADer.Child(1).AsBits();
  if (oid == kOidRsa || oid == kOidRsaPss) {
    const TpdfDer rsa = TpdfDer::Parse(bits, 0);
    k.KeyType = pkRsa;
    k.N = rsa.Child(0).AsBig();
    k.E = rsa.Child(1).AsBig();
  } else if (oid == kOidEcKey) {
    // Explicit parameters are no OID and land here as unsupported too.
    const TpdfDer param = alg.Child(1);
    // With another tag curveOid stays empty, PdfCurveFromOid finds no row, and the exception below
    // names no OID.
    const QString curveOid = param.FTag == 0x06 ? param.AsOid() : QString();
    k.KeyType = pkEc;
    k.Curve = PdfCurveFromOid(curveOid);
    if (k.Curve == ecNone) throw EpdfCrypto(QStringLiteral("Kurve %1 wird nicht unterstützt.").arg(curveOid));
    EcDecodePoint(k.Curve, bits, k.X, k.Y);
  } else {
    throw EpdfCrypto(QStringLiteral("Schlüsselalgorithmus %1 wird nicht unterstützt.").arg(oid));
  }
  return k;
}

TpdfPublicKey TpdfPublicKey::FromSpki(const QByteArray& ABytes) { return FromSpki(TpdfDer::Parse(ABytes, 0)); }

// The key type alone chooses the scheme; for a curve key the hash, PSS, salt and MGF arguments are
// ignored. Crypto and ASN.1 exceptions count as a failed check, so callers see false for malformed
// input too; other exception types pass through.
bool TpdfPublicKey::VerifySignature(TpdfHashAlg AHash, const QByteArray& ADigest, const QByteArray& ASignature,
                                    bool APss, int32_t ASaltLength, TpdfHashAlg AMgfHash) const
{
  try {
    switch (KeyType) {
    case pkRsa: return RsaVerify(*this, AHash, ADigest, ASignature, APss, ASaltLength, AMgfHash);
    case pkEc: return EcdsaVerify(Curve, X, Y, ADigest, ASignature);
    default: return false;
    }
  } catch (const EpdfCrypto&) {
    return false;
  } catch (const EpdfAsn1&) {
    return false;
  }
}

// Fields of the other key type are compared as well. That works because the readers here leave
// them untouched, for example X and Y in an RSA key.
bool operator==(const TpdfPublicKey& A, const TpdfPublicKey& B)
{
  return A.KeyType == B.KeyType && A.N == B.N && A.E == B.E && A.Curve == B.Curve && A.X == B.X && A.Y == B.Y;
}

// ---- Private key ----

TpdfPrivateKey RsaKeyFromPkcs1(const TpdfDer& ADer)
{
  TpdfPrivateKey k;
  k.KeyType = pkRsa;
  k.Pub.KeyType = pkRsa;
  k.Pub.N = ADer.Child(1).AsBig();
  k.Pub.E = ADer.Child(2).AsBig();
  k.D = ADer.Child(3).AsBig();
  k.P = ADer.Child(4).AsBig();
  k.Q = ADer.Child(5).AsBig();
  k.DP = ADer.Child(6).AsBig();
  k.DQ = ADer.Child(7).AsBig();
  k.QInv = ADer.Child(8).AsBig();
  return k;
}

TpdfPrivateKey EcKeyFromSec1(const TpdfDer& ADer, TpdfCurveId ACurve)
{
  TpdfPrivateKey k;
  k.KeyType = pkEc;
  k.D = TpdfBig::FromBytes(ADer.Child(1).AsOctets());
  TpdfDer tagged;
  // A curve named inside the key replaces the one handed in from the PKCS#8 wrapper. If that inner
  // OID is unknown, ACurve becomes ecNone and the key is refused, even when the wrapper named a
  // known curve.
  if (ADer.FindContext(0, tagged)) ACurve = PdfCurveFromOid(tagged.Inner().AsOid());
  if (ACurve == ecNone) throw EpdfCrypto(QStringLiteral("Kurve des Schlüssels unbekannt."));
  k.Pub.KeyType = pkEc;
  k.Pub.Curve = ACurve;
  // A scalar beyond the group order is no key, and a huge one would make the point
  // multiplication below run for hours.
  if (k.D >= CurveParams(ACurve).N) throw EpdfCrypto(QStringLiteral("Ungültiger privater Schlüssel."));
  if (ADer.FindContext(1, tagged)) {
    EcDecodePoint(ACurve, tagged.Inner().AsBits(), k.Pub.X, k.Pub.Y);
  } else {
    const TCurve c = CurveParams(ACurve);
    // The public point is optional in SEC 1, so it is computed as D·G if absent. D = 0 would give
    // infinity here, and PointToAffine throws.
    PointToAffine(c, PointMul(c, k.D, PointFromAffine(c.Gx, c.Gy)), k.Pub.X, k.Pub.Y);
  }
  return k;
}

// Tells three layouts apart by their shape. PKCS#8 has a SEQUENCE and then an OCTET STRING after
// the version, PKCS#1 has nine integers or more, and SEC 1 has an OCTET STRING as second element.
// A PKCS#8 wrapper is opened and its content read by the PKCS#1 or SEC 1 reader.
TpdfPrivateKey TpdfPrivateKey::FromDer(const QByteArray& ABytes)
{
  const TpdfDer r = TpdfDer::Parse(ABytes, 0);
  const int32_t count = r.Count();
  if (count > 2 && r.Child(1).FTag == 0x30 && r.Child(2).FTag == 0x04) {
    const TpdfDer alg = r.Child(1);
    const QString oid = alg.Child(0).AsOid();
    const QByteArray inner = r.Child(2).AsOctets();
    if (oid == kOidRsa || oid == kOidRsaPss) return RsaKeyFromPkcs1(TpdfDer::Parse(inner, 0));
    if (oid == kOidEcKey) {
      const TpdfDer param = alg.Child(1);
      return EcKeyFromSec1(TpdfDer::Parse(inner, 0), param.FTag == 0x06 ? PdfCurveFromOid(param.AsOid()) : ecNone);
    }
    throw EpdfCrypto(QStringLiteral("Schlüsselalgorithmus %1 wird nicht unterstützt.").arg(oid));
  }
  if (count >= 9) return RsaKeyFromPkcs1(r);
  // A bare SEC 1 key has no wrapper to name the curve, so it must carry the OID itself; ecNone
  // makes EcKeyFromSec1 throw otherwise.
  if (count >= 2 && r.Child(1).FTag == 0x04) return EcKeyFromSec1(r, ecNone);
  throw EpdfCrypto(QStringLiteral("Unbekanntes Schlüsselformat."));
}

QByteArray TpdfPrivateKey::ToPkcs8() const
{
  switch (KeyType) {
  case pkRsa: {
    const QByteArray rsa = DerSequence({DerInt64(0), DerInteger(Pub.N), DerInteger(Pub.E), DerInteger(D), DerInteger(P),
                                        DerInteger(Q), DerInteger(DP), DerInteger(DQ), DerInteger(QInv)});
    return DerSequence({DerInt64(0), DerAlgorithmId(kOidRsa, true), DerOctetString(rsa)});
  }
  case pkEc: {
    // The scalar is padded to the length of the group order, 66 bytes for P-521, so that leading
    // zeros are kept. The inner record omits the curve, as the wrapper names it and FromDer passes
    // it on.
    const int32_t len = (CurveParams(Pub.Curve).N.BitLength() + 7) / 8;
    const QByteArray ec = DerSequence({DerInt64(1), DerOctetString(D.ToBytes(len)),
                                       DerExplicit(1, DerBitString(EcEncodePoint(Pub.Curve, Pub.X, Pub.Y)))});
    return DerSequence({DerInt64(0), DerSequence({DerOid(kOidEcKey), DerOid(PdfCurveOid(Pub.Curve))}),
                        DerOctetString(ec)});
  }
  default: throw EpdfCrypto(QStringLiteral("Kein Schlüssel."));
  }
}

// ---- Signature algorithms ----

QString PdfSignatureAlgorithmOid(TpdfKeyType AKeyType, TpdfHashAlg AHash)
{
  // No hash given means SHA-256, the same default EcdsaSign takes. Key types other than pkEc get
  // the RSA column, and a hash without a row gives an empty string.
  const TpdfHashAlg h = AHash == haNone ? haSha256 : AHash;
  for (const TSigOid& s : kSigOids)
    if (s.Hash == h) return QString::fromLatin1(AKeyType == pkEc ? s.Ec : s.Rsa);
  return {};
}

QByteArray PdfSignatureAlgorithmId(TpdfKeyType AKeyType, TpdfHashAlg AHash)
{
  // The flag follows the key type: RSA identifiers carry a NULL parameter, ECDSA ones have none.
  return DerAlgorithmId(PdfSignatureAlgorithmOid(AKeyType, AHash), AKeyType != pkEc);
}

TpdfHashAlg PdfHashFromSignatureOid(const QString& AOid)
{
  for (const TSigOid& s : kSigOids)
    if (AOid == QLatin1String(s.Rsa) || AOid == QLatin1String(s.Ec)) return s.Hash;
  // One more OID is read as SHA-1, though PdfSignatureAlgorithmOid never returns it.
  if (AOid == QLatin1String("1.3.14.3.2.29")) return haSha1;
  return haNone;
}

// The result differs in form: RSA gives a block as long as the modulus, ECDSA a DER SEQUENCE of r
// and s. EcdsaVerify takes that DER form directly.
QByteArray PdfSignDigest(const TpdfPrivateKey& AKey, TpdfHashAlg AHash, const QByteArray& ADigest)
{
  switch (AKey.KeyType) {
  case pkRsa: return RsaSignPkcs1(AKey, AHash, ADigest);
  case pkEc: return EcdsaSign(AKey.Pub.Curve, AKey.D, AHash, ADigest);
  default: throw EpdfCrypto(QStringLiteral("Kein privater Schlüssel."));
  }
}

bool PdfVerifyWithAlgorithm(const TpdfPublicKey& AKey, const TpdfDer& AAlgorithm, TpdfHashAlg ADefaultHash,
                            const QByteArray& AData, const QByteArray& ASignature)
{
  const QString oid = AAlgorithm.Child(0).AsOid();
  if (oid != kOidRsaPss) {
    TpdfHashAlg h = PdfHashFromSignatureOid(oid);
    if (h == haNone) {
      // Some signatures name just the key algorithm here and leave the hash open. ADefaultHash
      // then decides, and SHA-256 if that is haNone too; other unknown OIDs fail.
      if (oid != kOidRsa && oid != kOidEcKey) return false;
      h = ADefaultHash;
    }
    if (h == haNone) h = haSha256;
    return AKey.VerifySignature(h, PdfHash(h, AData), ASignature, false, -1, haNone);
  }
  // These are the defaults for PSS parameters left out of the SEQUENCE: SHA-1 for both hashes and
  // a 20-byte salt. Each context tag present replaces one of them.
  TpdfHashAlg hash = haSha1, mgf = haSha1;
  int32_t salt = 20;
  if (AAlgorithm.Count() > 1) {
    for (const TpdfDer& p : AAlgorithm.Child(1).Children()) {
      switch (p.TagNumber()) {
      case 0: hash = PdfHashFromOid(p.Inner().Child(0).AsOid()); break;
      case 1: {
        const TpdfDer mg = p.Inner();
        // The hash of the mask function is nested one level deeper: the second element of the MGF
        // identifier is itself an algorithm identifier, whose first element is the OID.
        if (mg.Count() > 1) mgf = PdfHashFromOid(mg.Child(1).Child(0).AsOid());
        break;
      }
      case 2: salt = int32_t(p.Inner().AsInt()); break;
      default: break;
      }
    }
  }
  return AKey.VerifySignature(hash, PdfHash(hash, AData), ASignature, true, salt, mgf);
}
