// RSA: the private operation (CRT, blinded), PKCS#1 v1.5 signatures, PSS checks, PKCS#1 v1.5
// encryption, and key generation.
#include "pdf/crypto/Folvane.CryptoPk.h"

#include "pdf/core/Folvane.Random.h"

namespace {

// Built on the first call and shared from then on; C++ guarantees that a local static is
// initialized once, even with several threads.
const TpdfBig& E65537()
{
  static const TpdfBig e = TpdfBig::FromInt(65537);
  return e;
}

bool SupportedPublic(const TpdfPublicKey& K)
{
  // Moduli and exponents beyond these bounds would make one operation run for hours.
  return K.KeyType == pkRsa && !K.N.IsZero() && K.N.IsOdd() && K.N.BitLength() <= kRsaMaxModulusBits &&
         !K.E.IsZero() && K.E.BitLength() <= kRsaMaxExponentBits;
}

// A random r with 1 < r < N and gcd(r, N) = 1.
TpdfBig RandomUnit(const TpdfBig& N)
{
  // Retries until the inverse mod N exists, which RsaPrivate needs to take the blinding off again.
  // For a product of two large primes the first draw nearly always fits.
  for (;;) {
    const TpdfBig r = RandomBits(N.BitLength()) % N;
    if (r > TpdfBig::One() && TpdfBig::Gcd(r, N).IsOne()) return r;
  }
}

constexpr uint32_t kSmallPrimes[] = {3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,
                                     53,  59,  61,  67,  71,  73,  79,  83,  89,  97,  101, 103, 107, 109,
                                     113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173, 179, 181, 191,
                                     193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251};

// Long division by a small number, from the highest 32-bit word down. The limbs {5, 1} stand for
// 2^32 + 5; with M = 7 the remainder goes from 1 to (2^32 + 5) % 7 = 2. As r stays below M, the
// shifted value fits in 64 bits.
uint32_t ModSmall(const TpdfBig& A, uint32_t M)
{
  uint64_t r = 0;
  for (size_t i = A.FL.size(); i-- > 0;) r = ((r << 32) | A.FL[i]) % M;
  return uint32_t(r);
}

} // namespace

TpdfBig RsaPrivate(const TpdfPrivateKey& K, const TpdfBig& AM)
{
  const TpdfBig& n = K.Pub.N;
  // Keys from outside files (PKCS#12) get the same bounds as public keys.
  const int32_t bits = n.BitLength();
  if (!SupportedPublic(K.Pub) || K.D.BitLength() > bits || K.DP.BitLength() > bits || K.DQ.BitLength() > bits ||
      K.P.BitLength() > bits || K.Q.BitLength() > bits)
    throw EpdfCrypto(QStringLiteral("RSA-Schlüssel wird nicht unterstützt."));
  if (AM >= n) throw EpdfCrypto(QStringLiteral("RSA: ungültige Daten."));
  // Blinding: the exponentiation runs on m·r^e, unrelated to the input an attacker chose, so
  // its timing says nothing about D.
  const TpdfBig r = RandomUnit(n);
  const TpdfBig m = TpdfBig::ModMul(AM, r.ModPow(K.Pub.E, n), n);
  TpdfBig s;
  // Without P or QInv the slower full exponentiation with D is used; the remaining CRT fields are
  // then ignored.
  if (K.P.IsZero() || K.QInv.IsZero()) {
    s = m.ModPow(K.D, n);
  } else {
    const TpdfBig m1 = (m % K.P).ModPow(K.DP, K.P);
    const TpdfBig m2 = (m % K.Q).ModPow(K.DQ, K.Q);
    // Joins both halves by the CRT. With P = 11, Q = 3, D = 7 and m = 5 the halves are m1 = 3 and
    // m2 = 2, QInv = 4, so h = 4·(3 - 2) = 4 and s = 2 + 4·3 = 14, which is 5^7 mod 33. m2 is
    // reduced first because Q may be larger than P.
    const TpdfBig h = TpdfBig::ModMul(K.QInv % K.P, TpdfBig::ModSub(m1, m2 % K.P, K.P), K.P);
    s = m2 + h * K.Q;
  }
  // The private power of m carries a factor r, since (r^e)^d = r mod n; multiplying by its inverse
  // leaves the power of AM.
  s = TpdfBig::ModMul(s % n, r.ModInverse(n), n);
  // Raising the result to the public exponent must return the input. This catches key fields that
  // do not fit together and a miscalculated CRT half, whose result could otherwise give away a
  // prime factor.
  if (s >= n || s.ModPow(K.Pub.E, n) != AM) throw EpdfCrypto(QStringLiteral("RSA: Rechenfehler beim Signieren."));
  return s;
}

QByteArray PdfDigestInfo(TpdfHashAlg AAlg, const QByteArray& ADigest, bool AWithNull)
{
  return DerSequence({DerAlgorithmId(PdfHashOid(AAlg), AWithNull), DerOctetString(ADigest)});
}

QByteArray RsaSignPkcs1(const TpdfPrivateKey& K, TpdfHashAlg AAlg, const QByteArray& ADigest)
{
  const int32_t k = K.Pub.N.ByteLength();
  const QByteArray t = PdfDigestInfo(AAlg, ADigest, true);
  // 11 bytes are the three fixed ones plus at least eight of FF padding. A 2048-bit key with
  // SHA-256 has k = 256 and a DigestInfo of 51 bytes, which leaves 202 bytes of FF.
  if (k < t.size() + 11) throw EpdfCrypto(QStringLiteral("RSA-Schlüssel zu kurz."));
  const QByteArray em = QByteArray("\x00\x01", 2) + QByteArray(k - t.size() - 3, '\xff') + '\0' + t;
  return RsaPrivate(K, TpdfBig::FromBytes(em)).ToBytes(k);
}

// Hashes the seed with a 4-byte big-endian counter and joins the blocks. A mask of 223 bytes with
// SHA-256 takes seven blocks, 224 bytes, and drops the last byte.
QByteArray Mgf1(TpdfHashAlg AAlg, const QByteArray& ASeed, int32_t ALength)
{
  QByteArray mask;
  for (uint32_t c = 0; mask.size() < ALength; ++c) {
    const char ctr[4] = {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
    mask += PdfHash(AAlg, ASeed + QByteArray(ctr, 4));
  }
  return mask.left(ALength);
}

bool RsaVerify(const TpdfPublicKey& K, TpdfHashAlg AAlg, const QByteArray& ADigest, const QByteArray& S, bool APss,
               int32_t ASaltLength, TpdfHashAlg AMgfHash)
{
  if (!SupportedPublic(K)) return false;
  const int32_t k = K.N.ByteLength();
  if (S.size() > k) return false;
  const TpdfBig s = TpdfBig::FromBytes(S);
  if (s >= K.N) return false;
  const TpdfBig m = s.ModPow(K.E, K.N);
  if (!APss) {
    const QByteArray em = m.ToBytes(k);
    if (em.size() < 11 || em[0] != 0 || em[1] != 1) return false;
    int32_t i = 2;
    while (i < em.size() && uint8_t(em[i]) == 0xFF) ++i;
    // The run of FF starts at index 2, so i < 10 means fewer than eight padding bytes.
    if (i >= em.size() || em[i] != 0 || i < 10) return false;
    const QByteArray t = em.mid(i + 1);
    // The rest must equal a rebuilt DigestInfo byte for byte, which rules out trailing data. Both
    // spellings of the algorithm, with and without NULL, are accepted.
    return t == PdfDigestInfo(AAlg, ADigest, true) || t == PdfDigestInfo(AAlg, ADigest, false);
  }
  // The PSS block has one bit less than the modulus. 2048 bits give emBits = 2047, emLen = 256
  // and, below, t = 1 unused bit with topMask 0x80. For 1025 bits emLen is 128, one byte shorter
  // than the modulus, hence the length test on m.
  const int32_t modBits = K.N.BitLength(), emBits = modBits - 1, emLen = (modBits + 6) / 8;
  const int32_t hLen = PdfHashSize(AAlg);
  if (m.ByteLength() > emLen) return false;
  const QByteArray em = m.ToBytes(emLen);
  if (emLen < hLen + 2 || uint8_t(em[emLen - 1]) != 0xBC) return false;
  const int32_t dbLen = emLen - hLen - 1;
  const QByteArray hp = em.mid(dbLen, hLen);
  const int32_t t = 8 * emLen - emBits;
  const uint8_t topMask = uint8_t(0xFF << (8 - t));
  if ((uint8_t(em[0]) & topMask) != 0) return false;
  QByteArray db = Mgf1(AMgfHash == haNone ? AAlg : AMgfHash, hp, dbLen);
  for (int32_t i = 0; i < dbLen; ++i) db[i] = char(db[i] ^ em[i]);
  db[0] = char(uint8_t(db[0]) & uint8_t(~topMask));
  int32_t i = 0;
  while (i < dbLen && db[i] == 0) ++i;
  // Unmasked, the data block is zeros, a 01 byte and then the salt. A negative ASaltLength accepts
  // the length found.
  if (i >= dbLen || db[i] != 1) return false;
  const QByteArray salt = db.mid(i + 1);
  if (ASaltLength >= 0 && salt.size() != ASaltLength) return false;
  return PdfHash(AAlg, QByteArray(8, '\0') + ADigest + salt) == hp;
}

QByteArray PdfRsaEncrypt(const TpdfPublicKey& K, const QByteArray& AData)
{
  if (K.KeyType != pkRsa) throw EpdfCrypto(QStringLiteral("Verschlüsseln nur mit RSA-Zertifikaten möglich."));
  if (!SupportedPublic(K)) throw EpdfCrypto(QStringLiteral("RSA-Schlüssel wird nicht unterstützt."));
  const int32_t k = K.N.ByteLength();
  if (AData.size() > k - 11) throw EpdfCrypto(QStringLiteral("RSA: Daten zu lang."));
  const int32_t psLen = k - int32_t(AData.size()) - 3;
  QByteArray ps = PdfRandomBytes(k).left(psLen);
  // The padding must not contain a zero, because PdfRsaDecrypt takes the first zero from index 2
  // on as the end of the padding.
  for (int32_t i = 0; i < psLen; ++i)
    while (ps[i] == 0) ps[i] = PdfRandomBytes(1)[0];
  const QByteArray em = QByteArray("\x00\x02", 2) + ps + '\0' + AData;
  return TpdfBig::FromBytes(em).ModPow(K.E, K.N).ToBytes(k);
}

QByteArray PdfRsaDecrypt(const TpdfPrivateKey& K, const QByteArray& ACipher)
{
  if (K.KeyType != pkRsa) throw EpdfCrypto(QStringLiteral("Entschlüsseln nur mit RSA-Schlüsseln möglich."));
  const int32_t k = K.Pub.N.ByteLength();
  const TpdfBig c = TpdfBig::FromBytes(ACipher);
  if (c >= K.Pub.N) throw EpdfCrypto(QStringLiteral("RSA: ungültige Daten."));
  const QByteArray em = RsaPrivate(K, c).ToBytes(k);
  const int32_t zero = em.size() > 2 ? int32_t(em.indexOf('\0', 2)) : -1;
  // zero is -1 if no separator exists, and below 10 if fewer than eight padding bytes precede it.
  // The data after the separator may be empty.
  if (em.size() < 11 || em[0] != 0 || em[1] != 2 || zero < 10)
    throw EpdfCrypto(QStringLiteral("RSA: falscher Schlüssel."));
  return em.mid(zero + 1);
}

// ---- Key generation ----

TpdfBig RandomBits(int32_t ABits)
{
  if (ABits <= 0) return TpdfBig::Zero();
  QByteArray b = PdfRandomBytes((ABits + 7) / 8);
  // Clears the surplus bits of the top byte, so the result lies below 2^ABits: 12 bits take two
  // bytes, and the first is masked with 0x0F.
  if (ABits % 8 != 0) b[0] = char(uint8_t(b[0]) & uint8_t(0xFF >> (8 - ABits % 8)));
  const TpdfBig r = TpdfBig::FromBytes(b);
  b.fill('\0');
  return r;
}

bool IsProbablePrime(const TpdfBig& AN, int32_t ATests)
{
  if (AN.BitLength() <= 1) return false;
  if (!AN.IsOdd()) return AN == TpdfBig::FromInt(2);
  // Trial division sorts out most candidates cheaply. The equality test must come first, as a
  // small prime also leaves remainder 0 when divided by itself.
  for (uint32_t p : kSmallPrimes) {
    if (AN == TpdfBig::FromInt(p)) return true;
    if (ModSmall(AN, p) == 0) return false;
  }
  const TpdfBig one = TpdfBig::One(), nm1 = AN - one;
  int32_t s = 0;
  while (!nm1.TestBit(s)) ++s;
  // Miller-Rabin writes AN - 1 as d·2^s with d odd. For a prime, a^d is 1 or AN - 1, or one of the
  // next s - 1 squarings reaches AN - 1; a base for which this fails proves AN composite.
  const TpdfBig d = nm1.ShiftRight(s);
  for (int32_t t = 0; t < ATests;) {
    const TpdfBig a = RandomBits(AN.BitLength() - 1);
    // The bases 0 and 1 say nothing about AN, so they are redrawn without counting as a test.
    if (a <= one) continue;
    ++t;
    TpdfBig x = a.ModPow(d, AN);
    if (x.IsOne() || x == nm1) continue;
    bool ok = false;
    for (int32_t i = 1; i < s && !ok; ++i) {
      x = TpdfBig::ModMul(x, x, AN);
      ok = x == nm1;
    }
    if (!ok) return false;
  }
  return true;
}

// ABits must be a multiple of 8, as whole bytes are drawn; PdfGenerateRsaKey ensures this by
// asking for a multiple of 16.
TpdfBig GeneratePrime(int32_t ABits, const TpdfBig& AE)
{
  const TpdfBig two = TpdfBig::FromInt(2);
  for (;;) {
    QByteArray b = PdfRandomBytes(ABits / 8);
    // With the top two bits set each prime is at least 3/4 of 2^ABits, so a product of two is at
    // least 9/16 of the full range and has its top bit set.
    b[0] = char(uint8_t(b[0]) | 0xC0);
    b[b.size() - 1] = char(uint8_t(b[b.size() - 1]) | 0x01);
    TpdfBig p = TpdfBig::FromBytes(b);
    b.fill('\0');
    while (p.BitLength() == ABits) {
      // p - 1 must share no factor with the public exponent, or PdfGenerateRsaKey could not invert
      // it to get D. If stepping by two carries p past ABits bits, a new start is drawn.
      if (TpdfBig::Gcd(p - TpdfBig::One(), AE).IsOne() && IsProbablePrime(p, 24)) return p;
      p = p + two;
    }
  }
}

TpdfPrivateKey PdfGenerateRsaKey(int32_t ABits)
{
  if (ABits < 32 || ABits % 16 != 0) throw EpdfCrypto(QStringLiteral("Ungültige Schlüssellänge."));
  const TpdfBig& e = E65537();
  TpdfBig p, q;
  for (;;) {
    const int32_t a = ABits / 2;
    p = GeneratePrime(a, e);
    q = GeneratePrime(ABits - a, e);
    if (p != q && (p * q).BitLength() == ABits) break;
  }
  // The order must be settled before the derived values: QInv is the inverse of q mod p, and DP
  // and DQ belong to P and Q in that order.
  if (p < q) std::swap(p, q);
  const TpdfBig one = TpdfBig::One(), pm1 = p - one, qm1 = q - one;
  TpdfPrivateKey k;
  k.KeyType = pkRsa;
  k.Pub.KeyType = pkRsa;
  k.Pub.N = p * q;
  k.Pub.E = e;
  k.D = e.ModInverse(pm1 * qm1);
  k.P = p;
  k.Q = q;
  k.DP = k.D % pm1;
  k.DQ = k.D % qm1;
  k.QInv = q.ModInverse(p);
  return k;
}
