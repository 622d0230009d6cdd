/*
 * Computes the RC4, MD5, SHA-1, SHA-2 and AES results that PDF encryption calls for. The digests
 * go straight to QCryptographicHash, while RC4 and AES are worked out here. AES rests on one table
 * set, derived by field arithmetic on first use and then only read. The TpdfAes constructor turns
 * a key into two round-key schedules, one per direction; the block methods run over these, and the
 * CBC methods chain the block methods over whole buffers.
 */
#include "pdf/core/Folvane.Ciphers.h"

#include "pdf/core/Folvane.Objects.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QCryptographicHash>
#include <cstring>

// ---------------------------------------------------------------- RC4 and digests

QByteArray PdfRC4(const QByteArray& AKey, const QByteArray& AData)
{
  uint8_t s[256];
  // The state must start as a permutation of 0 to 255; the swaps below only reorder it, so it
  // stays one.
  for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
  const auto* key = reinterpret_cast<const uint8_t*>(AKey.constData());
  const qsizetype keyLen = AKey.size();
  if (keyLen > 0) {
    uint8_t j = 0;
    // An int counter, since a uint8_t would wrap at 255 and the loop would not end. Keys shorter
    // than 256 bytes repeat: with 5 bytes, i = 7 uses key[2].
    for (int i = 0; i < 256; ++i) {
      j = uint8_t(j + s[i] + key[i % keyLen]);
      std::swap(s[i], s[j]);
    }
  }
  QByteArray r(AData.size(), Qt::Uninitialized);
  const auto* in = reinterpret_cast<const uint8_t*>(AData.constData());
  auto* out = reinterpret_cast<uint8_t*>(r.data());
  uint8_t i = 0, j = 0;
  for (qsizetype n = 0; n < AData.size(); ++n) {
    i = uint8_t(i + 1);
    j = uint8_t(j + s[i]);
    std::swap(s[i], s[j]);
    // The index is taken after the swap, and the cast reduces the sum modulo 256. XOR with this
    // keystream byte is its own inverse, so one routine serves both directions.
    out[n] = in[n] ^ s[uint8_t(s[i] + s[j])];
  }
  return r;
}

QByteArray PdfMD5(const QByteArray& AData)
{
  return QCryptographicHash::hash(AData, QCryptographicHash::Md5);
}

QByteArray PdfSHA1(const QByteArray& AData)
{
  return QCryptographicHash::hash(AData, QCryptographicHash::Sha1);
}

QByteArray PdfSHA2(const QByteArray& AData, int ABits)
{
  const auto algo = ABits == 224   ? QCryptographicHash::Sha224
                    : ABits == 384 ? QCryptographicHash::Sha384
                    : ABits == 512 ? QCryptographicHash::Sha512
                                   : QCryptographicHash::Sha256;
  return QCryptographicHash::hash(AData, algo);
}

// ---------------------------------------------------------------- AES tables

namespace {

struct TAesTables {
  uint8_t S[256];
  uint8_t Si[256];
  uint32_t Te[4][256];
  uint32_t Td[4][256];
};

// Multiplies in GF(2^8) by shift and add. When the shift pushes a bit out of the byte, 0x1B folds
// it back in: 0x80 times 2 gives 0x1B.
uint8_t GfMul(uint8_t A, uint8_t B)
{
  uint8_t r = 0;
  while (B) {
    if (B & 1) r ^= A;
    A = uint8_t((A << 1) ^ ((A & 0x80) ? 0x1B : 0));
    B >>= 1;
  }
  return r;
}

uint8_t Rotl8(uint8_t X, int N) { return uint8_t((X << N) | (X >> (8 - N))); }

uint32_t Word(uint8_t A, uint8_t B, uint8_t C, uint8_t D)
{
  return (uint32_t(A) << 24) | (uint32_t(B) << 16) | (uint32_t(C) << 8) | uint32_t(D);
}

uint32_t Ror8(uint32_t W) { return (W >> 8) | (W << 24); }

TAesTables BuildAesTables()
{
  TAesTables t{};
  for (int x = 0; x < 256; ++x) {
    // Multiplicative inverse in GF(2^8) (x^254), 0 maps to 0; then the affine map.
    uint8_t inv = 0;
    if (x != 0) {
      // Square and multiply: 254 is 11111110 in binary, so acc gathers x^2, x^4 up to x^128, whose
      // product is x^254.
      uint8_t p = uint8_t(x), acc = 1;
      for (int e = 254; e; e >>= 1) {
        if (e & 1) acc = GfMul(acc, p);
        p = GfMul(p, p);
      }
      inv = acc;
    }
    // For x = 1 the inverse is 1, the rotations give 02, 04, 08 and 10, and the XOR with 0x63
    // yields S[1] = 0x7C.
    const uint8_t s = uint8_t(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63);
    t.S[x] = s;
    t.Si[s] = uint8_t(x);
  }
  // A second loop is needed because Si is filled in the order of the S values and is complete only
  // once the first loop has ended.
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = t.S[x];
    // One entry joins the S-box with a MixColumns column: for x = 0, s is 0x63 and e is
    // 0xC66363A5.
    const uint32_t e = Word(GfMul(s, 2), s, s, GfMul(s, 3));
    const uint8_t si = t.Si[x];
    const uint32_t d = Word(GfMul(si, 14), GfMul(si, 9), GfMul(si, 13), GfMul(si, 11));
    t.Te[0][x] = e;
    t.Td[0][x] = d;
    for (int k = 1; k < 4; ++k) {
      // The tables for the other three rows hold the same column turned by one more byte each.
      t.Te[k][x] = Ror8(t.Te[k - 1][x]);
      t.Td[k][x] = Ror8(t.Td[k - 1][x]);
    }
  }
  return t;
}

const TAesTables& AesTables()
{
  static const TAesTables kTables = BuildAesTables();  // thread-safe one-time initialisation
  return kTables;
}

// Big-endian on any host, so the top byte of a word is row 0 of its column; the tables and shifts
// rely on this.
uint32_t Load32(const uint8_t* P) { return Word(P[0], P[1], P[2], P[3]); }

void Store32(uint8_t* P, uint32_t W)
{
  P[0] = uint8_t(W >> 24);
  P[1] = uint8_t(W >> 16);
  P[2] = uint8_t(W >> 8);
  P[3] = uint8_t(W);
}

}  // namespace

// ---------------------------------------------------------------- TpdfAes

TpdfAes::TpdfAes(const QByteArray& AKey)
{
  const int len = int(AKey.size());
  if (len != 16 && len != 24 && len != 32)
    throw EpdfError(FvFormat("AES: ungültige Schlüssellänge %d.", {len}));
  const TAesTables& t = AesTables();
  const int nk = len / 4;
  FRounds = nk + 6;
  // One four-word key per round plus the initial one: 44, 52 or 60 words, the last filling FEnc
  // and FDec exactly.
  const int total = 4 * (FRounds + 1);
  const auto* key = reinterpret_cast<const uint8_t*>(AKey.constData());
  for (int i = 0; i < nk; ++i) FEnc[i] = Load32(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t w = FEnc[i - 1];
    if (i % nk == 0) {
      w = (w << 8) | (w >> 24);
      w = Word(t.S[w >> 24], t.S[(w >> 16) & 0xFF], t.S[(w >> 8) & 0xFF], t.S[w & 0xFF]) ^ (uint32_t(rcon) << 24);
      // Doubles in the field, not as an integer: after 0x80 comes 0x1B, which 16-byte keys reach
      // at their ninth use.
      rcon = GfMul(rcon, 2);
    } else if (nk > 6 && i % nk == 4) {
      // Only 32-byte keys (nk = 8) take this extra substitution, halfway between two rotated
      // words.
      w = Word(t.S[w >> 24], t.S[(w >> 16) & 0xFF], t.S[(w >> 8) & 0xFF], t.S[w & 0xFF]);
    }
    FEnc[i] = FEnc[i - nk] ^ w;
  }
  // Decryption keys: the encryption keys from the last round backwards, with InvMixColumns
  // applied to the inner rounds (the S-box lookup cancels the inverse S-box inside Td).
  for (int r = 0; r <= FRounds; ++r) {
    for (int j = 0; j < 4; ++j) {
      // Only the order of the rounds is reversed; the four words within a round keep their places.
      const uint32_t w = FEnc[4 * (FRounds - r) + j];
      if (r == 0 || r == FRounds) {
        FDec[4 * r + j] = w;
      } else {
        FDec[4 * r + j] = t.Td[0][t.S[w >> 24]] ^ t.Td[1][t.S[(w >> 16) & 0xFF]] ^
                          t.Td[2][t.S[(w >> 8) & 0xFF]] ^ t.Td[3][t.S[w & 0xFF]];
      }
    }
  }
}

// Reads the whole input into four words before writing, which is what lets AIn and AOut coincide.
// Taking each byte from a different word performs ShiftRows within the lookups.
void TpdfAes::EncryptBlock(const uint8_t* AIn, uint8_t* AOut) const
{
  const TAesTables& t = AesTables();
  const uint32_t* rk = FEnc;
  uint32_t s0 = Load32(AIn) ^ rk[0], s1 = Load32(AIn + 4) ^ rk[1];
  uint32_t s2 = Load32(AIn + 8) ^ rk[2], s3 = Load32(AIn + 12) ^ rk[3];
  for (int r = 1; r < FRounds; ++r) {
    rk += 4;
    const uint32_t t0 = t.Te[0][s0 >> 24] ^ t.Te[1][(s1 >> 16) & 0xFF] ^ t.Te[2][(s2 >> 8) & 0xFF] ^ t.Te[3][s3 & 0xFF] ^ rk[0];
    const uint32_t t1 = t.Te[0][s1 >> 24] ^ t.Te[1][(s2 >> 16) & 0xFF] ^ t.Te[2][(s3 >> 8) & 0xFF] ^ t.Te[3][s0 & 0xFF] ^ rk[1];
    const uint32_t t2 = t.Te[0][s2 >> 24] ^ t.Te[1][(s3 >> 16) & 0xFF] ^ t.Te[2][(s0 >> 8) & 0xFF] ^ t.Te[3][s1 & 0xFF] ^ rk[2];
    const uint32_t t3 = t.Te[0][s3 >> 24] ^ t.Te[1][(s0 >> 16) & 0xFF] ^ t.Te[2][(s1 >> 8) & 0xFF] ^ t.Te[3][s2 & 0xFF] ^ rk[3];
    // Assigned together, because each of the four new words depends on all four old ones.
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 4;
  // The last round has no MixColumns, so it uses the plain S-box instead of Te.
  const uint8_t* S = t.S;
  Store32(AOut, Word(S[s0 >> 24], S[(s1 >> 16) & 0xFF], S[(s2 >> 8) & 0xFF], S[s3 & 0xFF]) ^ rk[0]);
  Store32(AOut + 4, Word(S[s1 >> 24], S[(s2 >> 16) & 0xFF], S[(s3 >> 8) & 0xFF], S[s0 & 0xFF]) ^ rk[1]);
  Store32(AOut + 8, Word(S[s2 >> 24], S[(s3 >> 16) & 0xFF], S[(s0 >> 8) & 0xFF], S[s1 & 0xFF]) ^ rk[2]);
  Store32(AOut + 12, Word(S[s3 >> 24], S[(s0 >> 16) & 0xFF], S[(s1 >> 8) & 0xFF], S[s2 & 0xFF]) ^ rk[3]);
}

// Mirrors EncryptBlock with FDec, Td and Si. The words are picked in the opposite direction (s0,
// s3, s2, s1), which undoes ShiftRows.
void TpdfAes::DecryptBlock(const uint8_t* AIn, uint8_t* AOut) const
{
  const TAesTables& t = AesTables();
  const uint32_t* rk = FDec;
  uint32_t s0 = Load32(AIn) ^ rk[0], s1 = Load32(AIn + 4) ^ rk[1];
  uint32_t s2 = Load32(AIn + 8) ^ rk[2], s3 = Load32(AIn + 12) ^ rk[3];
  for (int r = 1; r < FRounds; ++r) {
    rk += 4;
    const uint32_t t0 = t.Td[0][s0 >> 24] ^ t.Td[1][(s3 >> 16) & 0xFF] ^ t.Td[2][(s2 >> 8) & 0xFF] ^ t.Td[3][s1 & 0xFF] ^ rk[0];
    const uint32_t t1 = t.Td[0][s1 >> 24] ^ t.Td[1][(s0 >> 16) & 0xFF] ^ t.Td[2][(s3 >> 8) & 0xFF] ^ t.Td[3][s2 & 0xFF] ^ rk[1];
    const uint32_t t2 = t.Td[0][s2 >> 24] ^ t.Td[1][(s1 >> 16) & 0xFF] ^ t.Td[2][(s0 >> 8) & 0xFF] ^ t.Td[3][s3 & 0xFF] ^ rk[2];
    const uint32_t t3 = t.Td[0][s3 >> 24] ^ t.Td[1][(s2 >> 16) & 0xFF] ^ t.Td[2][(s1 >> 8) & 0xFF] ^ t.Td[3][s0 & 0xFF] ^ rk[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 4;
  const uint8_t* Si = t.Si;
  Store32(AOut, Word(Si[s0 >> 24], Si[(s3 >> 16) & 0xFF], Si[(s2 >> 8) & 0xFF], Si[s1 & 0xFF]) ^ rk[0]);
  Store32(AOut + 4, Word(Si[s1 >> 24], Si[(s0 >> 16) & 0xFF], Si[(s3 >> 8) & 0xFF], Si[s2 & 0xFF]) ^ rk[1]);
  Store32(AOut + 8, Word(Si[s2 >> 24], Si[(s1 >> 16) & 0xFF], Si[(s0 >> 8) & 0xFF], Si[s3 & 0xFF]) ^ rk[2]);
  Store32(AOut + 12, Word(Si[s3 >> 24], Si[(s2 >> 16) & 0xFF], Si[(s1 >> 8) & 0xFF], Si[s0 & 0xFF]) ^ rk[3]);
}

// Both CBC methods read 16 bytes from the vector without looking at its size again, so this check
// must come first.
static void CheckIv(const QByteArray& AIv)
{
  if (AIv.size() != 16) throw EInternalError(QStringLiteral("AES: Initialisierungsvektor muss 16 Bytes lang sein."));
}

QByteArray TpdfAes::EncryptCbc(const QByteArray& AData, const QByteArray& AIv, bool APadding) const
{
  CheckIv(AIv);
  const qsizetype len = AData.size();
  if (!APadding && len % 16 != 0)
    throw EpdfError(QStringLiteral("AES: Datenlänge ist kein Vielfaches von 16."));
  // Data that already fills its blocks gains a full one: 16 bytes get 16 more, 20 bytes get 12.
  // Each added byte holds the count, which DecryptCbc reads back.
  const int pad = APadding ? int(16 - len % 16) : 0;
  QByteArray r(len + pad, Qt::Uninitialized);
  auto* out = reinterpret_cast<uint8_t*>(r.data());
  if (len) std::memcpy(out, AData.constData(), size_t(len));
  std::memset(out + len, pad, size_t(pad));
  uint8_t chain[16];
  std::memcpy(chain, AIv.constData(), 16);
  for (qsizetype pos = 0; pos < r.size(); pos += 16) {
    uint8_t* block = out + pos;
    for (int k = 0; k < 16; ++k) block[k] ^= chain[k];
    EncryptBlock(block, block);
    // The ciphertext just written masks the next block, so the blocks must be handled in order.
    std::memcpy(chain, block, 16);
  }
  return r;
}

QByteArray TpdfAes::DecryptCbc(const QByteArray& AData, const QByteArray& AIv, bool APadding) const
{
  CheckIv(AIv);
  const qsizetype whole = AData.size() - AData.size() % 16;
  if (whole <= 0) return {};
  QByteArray r(whole, Qt::Uninitialized);
  const auto* in = reinterpret_cast<const uint8_t*>(AData.constData());
  auto* out = reinterpret_cast<uint8_t*>(r.data());
  const auto* chain = reinterpret_cast<const uint8_t*>(AIv.constData());
  for (qsizetype pos = 0; pos < whole; pos += 16) {
    DecryptBlock(in + pos, out + pos);
    for (int k = 0; k < 16; ++k) out[pos + k] ^= chain[k];
    // Points at the previous ciphertext instead of copying it; this works because the output goes
    // to a separate buffer and the input stays unchanged.
    chain = in + pos;
  }
  if (APadding) {
    // The last byte gives the padding length: 32 decrypted bytes ending in 12 shrink to 20.
    const int n = out[whole - 1];
    if (n >= 1 && n <= 16 && n <= whole) r.truncate(whole - n);
  }
  return r;
}
