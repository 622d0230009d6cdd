/*
 * Makes a random P-256 key pair, signs data with its private half and exports the public half; the
 * 64 bytes of Point are split at 32 wherever the coordinates are needed.
 */
#include "app/selftest/FolvaneApp.SelfTestKeys.h"

#include "pdf/core/Folvane.Random.h"
#include "pdf/crypto/Folvane.CryptoPk.h"

TfvTestKeyPair FvMakeTestKeyPair()
{
  const TCurve c = CurveParams(ecP256);
  TfvTestKeyPair key;
  // Zero is no valid private scalar, so it is drawn again.
  do {
    key.D = TpdfBig::FromBytes(PdfRandomBytes(32)) % c.N;
  } while (key.D.IsZero());
  TpdfBig x, y;
  PointToAffine(c, PointMul(c, key.D, PointFromAffine(c.Gx, c.Gy)), x, y);
  key.Point = x.ToBytes(32) + y.ToBytes(32);
  return key;
}

QString TfvTestKeyPair::SpkiBase64() const
{
  TpdfPublicKey pub;
  pub.KeyType = pkEc;
  pub.Curve = ecP256;
  pub.X = TpdfBig::FromBytes(Point.left(32));
  pub.Y = TpdfBig::FromBytes(Point.mid(32));
  return QString::fromLatin1(pub.Spki().toBase64());
}

QByteArray TfvTestKeyPair::SignDer(const QByteArray& AData) const
{
  return EcdsaSign(ecP256, D, haSha256, PdfHash(haSha256, AData));
}

QByteArray TfvTestKeyPair::SignRaw(const QByteArray& AData) const
{
  // The two DER INTEGERs, each brought to 32 bytes.
  const QByteArray der = SignDer(AData);
  QByteArray raw;
  // Skips the SEQUENCE tag and one length byte, enough since two integers take at most 2 * (2 +
  // 33) = 70 bytes.
  int pos = 2;
  for (int i = 0; i < 2 && pos + 2 <= der.size(); ++i) {
    const int len = uchar(der[pos + 1]);
    QByteArray v = der.mid(pos + 2, len);
    while (v.size() > 32 && v[0] == '\0') v.remove(0, 1);
    raw += QByteArray(32 - v.size(), '\0') + v;
    pos += 2 + len;
  }
  return raw;
}
