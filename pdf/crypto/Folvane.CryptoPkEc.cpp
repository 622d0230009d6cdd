// Elliptic curves and ECDSA: the six named prime curves, Jacobian point arithmetic, SEC 1
// point encodings, and ECDSA with the deterministic nonce of RFC 6979.
#include "pdf/crypto/Folvane.CryptoPk.h"

namespace {

// CurveParams turns the Hex texts into numbers. Oid serves both directions: PdfCurveOid for
// writing, PdfCurveFromOid for reading.
struct TCurveRow {
  const char* Name;
  const char* Oid;
  // p, a ("-3" stands for p - 3), b, Gx, Gy, n
  const char* Hex[6];
};

// Rows are indexed directly by TpdfCurveId, so their order must follow the enum, with the blank
// row at ecNone. A further curve also needs a prime with p = 3 (mod 4), or the square root in
// EcDecodePoint fails.
const TCurveRow kCurves[] = {
    {"", "", {"", "", "", "", "", ""}},
    {"P-256", "1.2.840.10045.3.1.7",
     {"ffffffff00000001000000000000000000000000ffffffffffffffffffffffff", "-3",
      "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b",
      "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296",
      "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5",
      "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"}},
    {"P-384", "1.3.132.0.34",
     {"fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000ffffffff", "-3",
      "b3312fa7e23ee7e4988e056be3f82d19181d9c6efe8141120314088f5013875ac656398d8a2ed19d2a85c8edd3ec2aef",
      "aa87ca22be8b05378eb1c71ef320ad746e1d3b628ba79b9859f741e082542a385502f25dbf55296c3a545e3872760ab7",
      "3617de4a96262c6f5d9e98bf9292dc29f8f41dbd289a147ce9da3113b5f0b8c00a60b1ce1d7e819d7a431d7c90ea0e5f",
      "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77aecec196accc52973"}},
    {"P-521", "1.3.132.0.35",
     {"01ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
      "ffffffffffffffffffffffffffffffffff",
      "-3",
      "0051953eb9618e1c9a1f929a21a0b68540eea2da725b99b315f3b8b489918ef109e156193951ec7e937b1652c0bd3bb1bf"
      "073573df883d2c34f1ef451fd46b503f00",
      "00c6858e06b70404e9cd9e3ecb662395b4429c648139053fb521f828af606b4d3dbaa14b5e77efe75928fe1dc127a2ffa8"
      "de3348b3c1856a429bf97e7e31c2e5bd66",
      "011839296a789a3bc0045c8a5fb42c7d1bd998f54449579b446817afbd17273e662c97ee72995ef42640c550b9013fad07"
      "61353c7086a272c24088be94769fd16650",
      "01fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffa51868783bf2f966b7fcc0148f709a5"
      "d03bb5c9b8899c47aebb6fb71e91386409"}},
    {"brainpoolP256r1", "1.3.36.3.3.2.8.1.1.7",
     {"a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377",
      "7d5a0975fc2c3057eef67530417affe7fb8055c126dc5c6ce94a4b44f330b5d9",
      "26dc5c6ce94a4b44f330b5d9bbd77cbf958416295cf7e1ce6bccdc18ff8c07b6",
      "8bd2aeb9cb7e57cb2c4b482ffc81b7afb9de27e1e3bd23c23a4453bd9ace3262",
      "547ef835c3dac4fd97f8461a14611dc9c27745132ded8e545c1d54c72f046997",
      "a9fb57dba1eea9bc3e660a909d838d718c397aa3b561a6f7901e0e82974856a7"}},
    {"brainpoolP384r1", "1.3.36.3.3.2.8.1.1.11",
     {"8cb91e82a3386d280f5d6f7e50e641df152f7109ed5456b412b1da197fb71123acd3a729901d1a71874700133107ec53",
      "7bc382c63d8c150c3c72080ace05afa0c2bea28e4fb22787139165efba91f90f8aa5814a503ad4eb04a8c7dd22ce2826",
      "04a8c7dd22ce28268b39b55416f0447c2fb77de107dcd2a62e880ea53eeb62d57cb4390295dbc9943ab78696fa504c11",
      "1d1c64f068cf45ffa2a63a81b7c13f6b8847a3e77ef14fe3db7fcafe0cbd10e8e826e03436d646aaef87b2e247d4af1e",
      "8abe1d7520f9c2a45cb1eb8e95cfd55262b70b29feec5864e19c054ff99129280e4646217791811142820341263c5315",
      "8cb91e82a3386d280f5d6f7e50e641df152f7109ed5456b31f166e6cac0425a7cf3ab6af6b7fc3103b883202e9046565"}},
    {"brainpoolP512r1", "1.3.36.3.3.2.8.1.1.13",
     {"aadd9db8dbe9c48b3fd4e6ae33c9fc07cb308db3b3c9d20ed6639cca703308717d4d9b009bc66842aecda12ae6a380e6"
      "2881ff2f2d82c68528aa6056583a48f3",
      "7830a3318b603b89e2327145ac234cc594cbdd8d3df91610a83441caea9863bc2ded5d5aa8253aa10a2ef1c98b9ac8b5"
      "7f1117a72bf2c7b9e7c1ac4d77fc94ca",
      "3df91610a83441caea9863bc2ded5d5aa8253aa10a2ef1c98b9ac8b57f1117a72bf2c7b9e7c1ac4d77fc94cadc083e67"
      "984050b75ebae5dd2809bd638016f723",
      "81aee4bdd82ed9645a21322e9c4c6a9385ed9f70b5d916c1b43b62eef4d0098eff3b1f78e2d0d48d50d1687b93b97d5f"
      "7c6d5047406a5e688b352209bcb9f822",
      "7dde385d566332ecc0eabfa9cf7822fdf209f70024a57b1aa000c55b881f8111b2dcde494a5f485e5bca4bd88a2763ae"
      "d1ca2b2fa8f0540678cd1e0f3ad80892",
      "aadd9db8dbe9c48b3fd4e6ae33c9fc07cb308db3b3c9d20ed6639cca70330870553e5c414ca92619418661197fac1047"
      "1db1d381085ddaddb58796829ca90069"}},
};

// An id out of range gets the blank row, so PdfCurveName and PdfCurveOid return an empty string
// where CurveParams throws.
const TCurveRow& Row(TpdfCurveId ACurve)
{
  return kCurves[ACurve >= ecNone && ACurve <= ecBp512 ? ACurve : ecNone];
}

TpdfBig Hex(const char* AHex) { return TpdfBig::FromHex(QString::fromLatin1(AHex)); }

TpdfBig Mul(const TCurve& C, const TpdfBig& A, const TpdfBig& B) { return TpdfBig::ModMul(A, B, C.P); }
TpdfBig Add(const TCurve& C, const TpdfBig& A, const TpdfBig& B) { return TpdfBig::ModAdd(A, B, C.P); }
TpdfBig Sub(const TCurve& C, const TpdfBig& A, const TpdfBig& B) { return TpdfBig::ModSub(A, B, C.P); }
// 2·A, 3·A, 4·A, 8·A by additions: far cheaper than a modular product.
TpdfBig Small(const TCurve& C, uint64_t AFactor, const TpdfBig& A)
{
  const TpdfBig a2 = Add(C, A, A);
  switch (AFactor) {
  case 2: return a2;
  case 3: return Add(C, a2, A);
  case 4: return Add(C, a2, a2);
  case 8: {
    const TpdfBig a4 = Add(C, a2, a2);
    return Add(C, a4, a4);
  }
  default: return Mul(C, TpdfBig::FromInt(AFactor), A);
  }
}

// The right side of y² = x³ + a·x + b mod p: PointOnCurve compares it with y², EcDecodePoint takes
// its root.
TpdfBig CurveRhs(const TCurve& C, const TpdfBig& X)
{
  return Add(C, Add(C, Mul(C, Mul(C, X, X), X), Mul(C, C.A, X)), C.B);
}

// r and s of a DER signature: exactly two non-negative INTEGERs filling the whole input.
bool ReadDerSignature(const QByteArray& S, TpdfBig& R, TpdfBig& Sv)
{
  TpdfDer der;
  // Comparing TotalLength with the input size refuses bytes after the SEQUENCE. R and Sv are
  // written only once both integers have passed.
  if (S.size() <= 2 || uint8_t(S[0]) != 0x30 || !TpdfDer::TryParse(S, der) || der.TotalLength() != S.size())
    return false;
  const QList<TpdfDer> kids = der.Children();
  if (kids.size() != 2) return false;
  for (const TpdfDer& k : kids) {
    if (k.FTag != 0x02 || k.FIndefinite || k.FLen == 0) return false;
    // Content 00 80 is accepted, since the zero keeps 128 positive; 00 7F is refused as padded, a
    // lone 80 as negative. The length test above makes sure that this first byte exists.
    const uint8_t b0 = uint8_t(k.FBuf[k.ContentOffset()]);
    // Negative, or padded with a zero byte that is not needed: not DER.
    if ((b0 & 0x80) != 0 || (b0 == 0 && k.FLen > 1 && (uint8_t(k.FBuf[k.ContentOffset() + 1]) & 0x80) == 0))
      return false;
  }
  R = kids[0].AsBig();
  Sv = kids[1].AsBig();
  return true;
}

} // namespace

QString PdfCurveName(TpdfCurveId ACurve) { return QString::fromLatin1(Row(ACurve).Name); }
QString PdfCurveOid(TpdfCurveId ACurve) { return QString::fromLatin1(Row(ACurve).Oid); }

TpdfCurveId PdfCurveFromOid(const QString& AOid)
{
  for (int c = ecP256; c <= ecBp512; ++c)
    if (AOid == QLatin1String(kCurves[c].Oid)) return TpdfCurveId(c);
  return ecNone;
}

TCurve CurveParams(TpdfCurveId ACurve)
{
  if (ACurve <= ecNone || ACurve > ecBp512) throw EpdfCrypto(QStringLiteral("Unbekannte Kurve."));
  const TCurveRow& r = kCurves[ACurve];
  TCurve c;
  c.P = Hex(r.Hex[0]);
  // The field functions work on values from 0 to p - 1, so a = -3 is kept as p - 3.
  c.A = qstrcmp(r.Hex[1], "-3") == 0 ? c.P - TpdfBig::FromInt(3) : Hex(r.Hex[1]);
  c.B = Hex(r.Hex[2]);
  c.Gx = Hex(r.Hex[3]);
  c.Gy = Hex(r.Hex[4]);
  c.N = Hex(r.Hex[5]);
  // Bytes per coordinate, rounded up: the 521 bits of P-521 give (521 + 7) / 8 = 66. The point
  // encodings are cut by this length.
  c.Bytes = (c.P.BitLength() + 7) / 8;
  return c;
}

// A triple (X, Y, Z) stands for x = X/Z², y = Y/Z³. Z = 0 marks infinity, and the functions below
// test Z alone.
TPoint PointInfinity() { return {TpdfBig::One(), TpdfBig::One(), TpdfBig::Zero()}; }
TPoint PointFromAffine(const TpdfBig& AX, const TpdfBig& AY) { return {AX, AY, TpdfBig::One()}; }

// Doubles without an inversion: s = 4·X·Y², m = 3·X² + a·Z⁴, X3 = m² - 2s, Y3 = m·(s - X3) - 8·Y⁴,
// Z3 = 2·Y·Z. A point with Y = 0 is its own negative, so its double is infinity.
TPoint PointDouble(const TCurve& C, const TPoint& P)
{
  if (P.Z.IsZero() || P.Y.IsZero()) return PointInfinity();
  const TpdfBig xx = Mul(C, P.X, P.X), yy = Mul(C, P.Y, P.Y), yyyy = Mul(C, yy, yy), zz = Mul(C, P.Z, P.Z);
  const TpdfBig s = Small(C, 4, Mul(C, P.X, yy));
  const TpdfBig m = Add(C, Small(C, 3, xx), Mul(C, C.A, Mul(C, zz, zz)));
  const TpdfBig x3 = Sub(C, Mul(C, m, m), Small(C, 2, s));
  const TpdfBig y3 = Sub(C, Mul(C, m, Sub(C, s, x3)), Small(C, 8, yyyy));
  const TpdfBig z3 = Small(C, 2, Mul(C, P.Y, P.Z));
  return {x3, y3, z3};
}

TPoint PointAdd(const TCurve& C, const TPoint& P1, const TPoint& P2)
{
  // Infinity is the neutral element. The formulas below would multiply by its Z = 0 and lose the
  // other point.
  if (P1.Z.IsZero()) return P2;
  if (P2.Z.IsZero()) return P1;
  const TpdfBig z1z1 = Mul(C, P1.Z, P1.Z), z2z2 = Mul(C, P2.Z, P2.Z);
  // Scaling by the other point's Z powers brings both points to a common denominator, so u1, u2
  // compare the x values and s1, s2 the y values without an inversion.
  const TpdfBig u1 = Mul(C, P1.X, z2z2), u2 = Mul(C, P2.X, z1z1);
  const TpdfBig s1 = Mul(C, Mul(C, P1.Y, P2.Z), z2z2), s2 = Mul(C, Mul(C, P2.Y, P1.Z), z1z1);
  // Equal x means the same point or its negative. The general formula would give h = 0 and so Z3 =
  // 0, which is right for P + (-P) but wrong for P + P.
  if (u1 == u2) return s1 == s2 ? PointDouble(C, P1) : PointInfinity();
  const TpdfBig h = Sub(C, u2, u1), r = Sub(C, s2, s1);
  const TpdfBig hh = Mul(C, h, h), hhh = Mul(C, h, hh), v = Mul(C, u1, hh);
  const TpdfBig x3 = Sub(C, Sub(C, Mul(C, r, r), hhh), Small(C, 2, v));
  const TpdfBig y3 = Sub(C, Mul(C, r, Sub(C, v, x3)), Mul(C, s1, hhh));
  const TpdfBig z3 = Mul(C, Mul(C, h, P1.Z), P2.Z);
  return {x3, y3, z3};
}

// Double-and-add from the top bit: K = 6 (binary 110) gives P, then 2P + P = 3P, then 6P. K = 0
// runs no round and yields infinity. The number of rounds follows K's bit length, which EcdsaSign
// fixes beforehand.
TPoint PointMul(const TCurve& C, const TpdfBig& K, const TPoint& P)
{
  TPoint r = PointInfinity();
  for (int32_t i = K.BitLength() - 1; i >= 0; --i) {
    r = PointDouble(C, r);
    if (K.TestBit(i)) r = PointAdd(C, r, P);
  }
  return r;
}

// Computes U1·P1 + U2·P2 with one shared chain of doublings. For U1 = 5 (101) and U2 = 3 (011) r
// runs through P1, 2·P1 + P2 and, adding both, 5·P1 + 3·P2. The shorter scalar relies on TestBit
// giving false above its top bit.
TPoint PointMulAdd(const TCurve& C, const TpdfBig& U1, const TPoint& P1, const TpdfBig& U2, const TPoint& P2)
{
  const TPoint both = PointAdd(C, P1, P2);
  TPoint r = PointInfinity();
  for (int32_t i = std::max(U1.BitLength(), U2.BitLength()) - 1; i >= 0; --i) {
    r = PointDouble(C, r);
    const bool b1 = U1.TestBit(i), b2 = U2.TestBit(i);
    if (b1 && b2) r = PointAdd(C, r, both);
    else if (b1) r = PointAdd(C, r, P1);
    else if (b2) r = PointAdd(C, r, P2);
  }
  return r;
}

void PointToAffine(const TCurve& C, const TPoint& P, TpdfBig& AX, TpdfBig& AY)
{
  // Z = 0 has no inverse, and infinity has no affine form. EcdsaVerify, where infinity just means
  // a bad signature, tests for it first.
  if (P.Z.IsZero()) throw EpdfCrypto(QStringLiteral("Punkt im Unendlichen."));
  const TpdfBig zi = P.Z.ModInverse(C.P), zi2 = Mul(C, zi, zi);
  AX = Mul(C, P.X, zi2);
  AY = Mul(C, Mul(C, P.Y, zi2), zi);
}

bool PointOnCurve(const TCurve& C, const TpdfBig& AX, const TpdfBig& AY)
{
  // The products reduce mod p, so without this test x + p would pass as a second spelling of x.
  if (AX >= C.P || AY >= C.P) return false;
  return Mul(C, AY, AY) == CurveRhs(C, AX);
}

void EcDecodePoint(TpdfCurveId ACurve, const QByteArray& E, TpdfBig& AX, TpdfBig& AY)
{
  const TCurve c = CurveParams(ACurve);
  const int32_t n = c.Bytes;
  // For P-256 that is 65 bytes uncompressed or 33 compressed; other lengths or prefixes are
  // refused below.
  if (E.size() == 2 * n + 1 && E[0] == 0x04) {
    AX = TpdfBig::FromBytes(E, 1, n);
    AY = TpdfBig::FromBytes(E, 1 + n, n);
  } else if (E.size() == n + 1 && (E[0] == 0x02 || E[0] == 0x03)) {
    AX = TpdfBig::FromBytes(E, 1, n);
    if (AX >= c.P) throw EpdfCrypto(QStringLiteral("Punkt liegt nicht auf der Kurve."));
    // p = 3 (mod 4) on all six curves, so the root is one exponentiation.
    AY = CurveRhs(c, AX).ModPow((c.P + TpdfBig::One()).ShiftRight(2), c.P);
    // Prefix 02 asks for an even y, 03 for an odd one. As p is odd, p - y flips the parity; zero
    // stays, since p - 0 would be out of range. With p = 7 and a right side of 2 the exponent is 2
    // and the root 4, which prefix 03 turns into 3.
    if (AY.IsOdd() != (E[0] == 0x03) && !AY.IsZero()) AY = c.P - AY;
  } else {
    throw EpdfCrypto(QStringLiteral("Ungültiger Kurvenpunkt."));
  }
  // Also catches a compressed x without a root, as the power then yields a number whose square is
  // not the right side. AX and AY may already be overwritten when this throws.
  if (!PointOnCurve(c, AX, AY)) throw EpdfCrypto(QStringLiteral("Punkt liegt nicht auf der Kurve."));
}

QByteArray EcEncodePoint(TpdfCurveId ACurve, const TpdfBig& AX, const TpdfBig& AY)
{
  const TCurve c = CurveParams(ACurve);
  return QByteArray(1, '\x04') + AX.ToBytes(c.Bytes) + AY.ToBytes(c.Bytes);
}

// Keeps the leftmost AQlen bits: a 512-bit digest for a 256-bit order is shifted right by 256, a
// shorter one stays whole. The result can still reach n, so callers reduce or reject it.
TpdfBig EcBitsToInt(const QByteArray& ADigest, int32_t AQlen)
{
  TpdfBig e = TpdfBig::FromBytes(ADigest);
  const int32_t bits = 8 * int32_t(ADigest.size());
  return bits > AQlen ? e.ShiftRight(bits - AQlen) : e;
}

QByteArray EcdsaSign(TpdfCurveId ACurve, const TpdfBig& AD, TpdfHashAlg AHash, const QByteArray& ADigest)
{
  const TCurve c = CurveParams(ACurve);
  const TpdfBig& n = c.N;
  if (AD.IsZero() || AD >= n) throw EpdfCrypto(QStringLiteral("Ungültiger privater Schlüssel."));
  const int32_t qlen = n.BitLength(), rlen = (qlen + 7) / 8;
  // AHash selects only the HMAC that makes the nonce; the digest is signed as given.
  const TpdfHashAlg h = AHash == haNone ? haSha256 : AHash;
  const TpdfBig e = EcBitsToInt(ADigest, qlen) % n;
  // Key and reduced digest enter the HMAC at the fixed width rlen, so equal inputs give the same
  // nonce and the same signature.
  QByteArray x = AD.ToBytes(rlen);
  const QByteArray h1 = e.ToBytes(rlen);
  const int32_t hlen = PdfHashSize(h);
  QByteArray v(hlen, '\x01'), k(hlen, '\0');
  k = PdfHmac(h, k, v + '\0' + x + h1);
  v = PdfHmac(h, k, v);
  k = PdfHmac(h, k, v + '\x01' + x + h1);
  v = PdfHmac(h, k, v);
  const TPoint g = PointFromAffine(c.Gx, c.Gy);
  TpdfBig r, s;
  for (;;) {
    QByteArray t;
    // One HMAC block may be too short: SHA-256 gives 32 bytes where P-521 needs 66, so three are
    // joined and cut. EcBitsToInt then drops the 528 - 521 = 7 surplus bits.
    while (t.size() < rlen) {
      v = PdfHmac(h, k, v);
      t += v;
    }
    const TpdfBig kk = EcBitsToInt(t.left(rlen), qlen);
    if (!kk.IsZero() && kk < n) {
      TpdfBig rx, ry;
      // k + n (or k + 2n) names the same point but always has qlen + 1 bits, so the time of
      // the multiplication does not tell the nonce's leading zero bits.
      TpdfBig kFixed = kk + n;
      if (kFixed.BitLength() <= qlen) kFixed = kFixed + n;
      PointToAffine(c, PointMul(c, kFixed, g), rx, ry);
      r = rx % n;
      if (!r.IsZero()) {
        // s = k⁻¹·(e + r·d) mod n. The plain kk serves here, as the added multiples of n vanish
        // mod n.
        s = TpdfBig::ModMul(kk.ModInverse(n), TpdfBig::ModAdd(e, TpdfBig::ModMul(r, AD, n), n), n);
        if (!s.IsZero()) break;
      }
    }
    // Reached when the candidate is out of range or r or s is zero. Without this step the next
    // round would not follow RFC 6979.
    k = PdfHmac(h, k, v + '\0');
    v = PdfHmac(h, k, v);
  }
  x.fill('\0');
  k.fill('\0');
  v.fill('\0');
  return DerSequence({DerInteger(r), DerInteger(s)});
}

bool EcdsaVerify(TpdfCurveId ACurve, const TpdfBig& AX, const TpdfBig& AY, const QByteArray& ADigest,
                 const QByteArray& ASignature)
{
  const TCurve c = CurveParams(ACurve);
  TpdfBig r, s;
  if (!ReadDerSignature(ASignature, r, s)) {
    // Raw r‖s (IEEE P1363) is taken beside DER; anything else that fails as DER is false.
    const int32_t len = int32_t(ASignature.size());
    // A raw signature starting with 0x30 looks like broken DER and is let through only at exactly
    // twice the order's length, 64 bytes for P-256, since r may begin with that byte by chance.
    if (len == 0 || len % 2 != 0 || (uint8_t(ASignature[0]) == 0x30 && len != 2 * c.N.ByteLength())) return false;
    r = TpdfBig::FromBytes(ASignature, 0, len / 2);
    s = TpdfBig::FromBytes(ASignature, len / 2, len / 2);
  }
  if (r.IsZero() || s.IsZero() || r >= c.N || s >= c.N) return false;
  // The addition formulas never use b, so a point off the curve would be computed on without
  // notice.
  if (!PointOnCurve(c, AX, AY)) return false;
  const TpdfBig e = EcBitsToInt(ADigest, c.N.BitLength()) % c.N;
  // With w = s⁻¹, u1·G + u2·Q is k·G again for a matching signature, so its x must give r.
  const TpdfBig w = s.ModInverse(c.N);
  const TpdfBig u1 = TpdfBig::ModMul(e, w, c.N), u2 = TpdfBig::ModMul(r, w, c.N);
  const TPoint rp = PointMulAdd(c, u1, PointFromAffine(c.Gx, c.Gy), u2, PointFromAffine(AX, AY));
  if (rp.IsInfinity()) return false;
  TpdfBig x, y;
  PointToAffine(c, rp, x, y);
  // x lies below p, while r was reduced mod n when signing, so x needs the same reduction before
  // the comparison.
  return x % c.N == r;
}
