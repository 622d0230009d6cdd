// DES, RC2, PBKDF2, the PKCS#12 key derivation, the password-based schemes and the PFX MAC.
#include "pdf/crypto/Folvane.CryptoPkcs12.h"

#include "pdf/core/Folvane.Ciphers.h"
#include "pdf/core/Folvane.Random.h"

#include <array>
#include <cstring>

namespace {

// ---- DES (FIPS 46-3) ----

const uint8_t kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4, 62, 54, 46, 38, 30, 22,
                         14, 6,  64, 56, 48, 40, 32, 24, 16, 8, 57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
                         27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// Inverse of kIp: there output bit 1 comes from input bit 58, here output bit 58 comes from bit 1.
const uint8_t kFp[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31, 38, 6, 46, 14, 54, 22,
                         62, 30, 37, 5, 45, 13, 53, 21, 61, 29, 36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11,
                         51, 19, 59, 27, 34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9, 49, 17, 57, 25};
// Widens 32 bits to 48 by using the edge bits of each group of four twice; the first six are 32,
// 1, 2, 3, 4, 5.
const uint8_t kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                        12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                        22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
                        2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6, 22, 11, 4,  25};
// Leaves out bits 8, 16, up to 64, the parity bits, so keys that differ only there act the same.
// The first 28 entries form half c, the rest half d.
const uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                          35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                          46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// The first 24 entries draw on bits 1 to 28, the c half, and the last 24 on the d half; eight of
// the 56 bits are dropped in each round.
const uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                          26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, one full turn of each half over the 16 rounds.
const uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box is four rows of 16 values, stored one after the other; DesF indexes it as row * 16 +
// col.
const uint8_t kS[8][64] = {
    {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13},
    {15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12},
    {7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14},
    {2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3},
    {12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13},
    {4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12},
    {13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}};

// Bit APos (1 = most significant of AWidth bits) of AValue moved by a permutation table.
uint64_t Permute(uint64_t AValue, int AWidth, const uint8_t* ATable, int ACount)
{
  uint64_t r = 0;
  // Table entries count from 1 at the top bit, so entry 58 of a 64-bit value is reached by a shift
  // of 6, and entry 32 of a 32-bit value by a shift of 0.
  for (int i = 0; i < ACount; ++i) r = (r << 1) | ((AValue >> (AWidth - ATable[i])) & 1);
  return r;
}

using TDesKeys = std::array<uint64_t, 16>;

// Reads eight key bytes from AOffset without a check; PdfDesCbc tests the key length before it
// calls.
TDesKeys DesSchedule(const QByteArray& AKey, int AOffset)
{
  uint64_t k = 0;
  for (int i = 0; i < 8; ++i) k = (k << 8) | uint8_t(AKey[AOffset + i]);
  const uint64_t cd = Permute(k, 64, kPc1, 56);
  uint32_t c = uint32_t(cd >> 28) & 0x0FFFFFFF, d = uint32_t(cd) & 0x0FFFFFFF;
  TDesKeys r{};
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      // Rotation within 28 bits: 0x8000000 shifts out past the mask and comes back as 1 through c
      // >> 27.
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    // The halves keep turning from round to round, so round n depends on the sum of all shifts so
    // far.
    r[round] = Permute((uint64_t(c) << 28) | d, 56, kPc2, 48);
  }
  return r;
}

// The round function: expand the half to 48 bits, mix in the round key, replace each six bits by
// four through its own S-box, then spread the 32 bits with kP.
uint32_t DesF(uint32_t AR, uint64_t AKey)
{
  const uint64_t x = Permute(AR, 32, kE, 48) ^ AKey;
  uint32_t s = 0;
  for (int i = 0; i < 8; ++i) {
    const int six = int(x >> (42 - 6 * i)) & 0x3F;
    // The outer two bits pick the row and the inner four the column: 100101 gives row 3, column 2,
    // index 50, which is 8 in the first box.
    const int row = ((six & 0x20) >> 4) | (six & 1), col = (six >> 1) & 0x0F;
    s = (s << 4) | kS[i][row * 16 + col];
  }
  return uint32_t(Permute(s, 32, kP, 32));
}

// Encryption and decryption take the same path; only the order of the round keys is reversed.
uint64_t DesBlock(uint64_t ABlock, const TDesKeys& AKeys, bool ADecrypt)
{
  const uint64_t ip = Permute(ABlock, 64, kIp, 64);
  uint32_t l = uint32_t(ip >> 32), r = uint32_t(ip);
  for (int i = 0; i < 16; ++i) {
    const uint32_t next = l ^ DesF(r, AKeys[ADecrypt ? 15 - i : i]);
    l = r;
    r = next;
  }
  // The halves go back swapped, undoing the exchange of the last round. Without this the reversed
  // key order would not invert the cipher.
  return Permute((uint64_t(r) << 32) | l, 64, kFp, 64);
}

// ---- RC2 (RFC 2268) ----

const uint8_t kPiTable[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d, 0xc6, 0x7e, 0x37,
    0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2, 0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3,
    0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32, 0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0,
    0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82, 0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14,
    0xa7, 0x8c, 0xf1, 0xdc, 0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6,
    0x26, 0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03, 0xf8, 0x11,
    0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7, 0x08, 0xe8, 0xea, 0xde, 0x80,
    0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a, 0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74,
    0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec, 0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf,
    0x50, 0xa1, 0xf4, 0x70, 0x39, 0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55,
    0x97, 0x31, 0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9, 0xd3,
    0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9, 0x0d, 0x38, 0x34, 0x1b,
    0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e, 0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c,
    0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad};

// Expects 1 to 128 key bytes and 1 to 1024 bits, as PdfRc2Cbc checks. With an empty key the first
// step below would read before the array.
std::array<uint16_t, 64> Rc2Expand(const QByteArray& AKey, int32_t ABits)
{
  uint8_t l[128] = {};
  const int t = int(AKey.size());
  for (int i = 0; i < t; ++i) l[i] = uint8_t(AKey[i]);
  // The sum wraps at 256 on purpose; the key is stretched to fill all 128 bytes.
  for (int i = t; i < 128; ++i) l[i] = kPiTable[uint8_t(l[i - 1] + l[i - t])];
  const int t8 = (ABits + 7) / 8;
  // Keeps only the effective bits of the top byte: 40 bits give t8 = 5 and mask 255, 63 bits give
  // t8 = 8 and mask 127.
  const uint8_t tm = uint8_t(255 >> (8 * t8 - ABits));
  l[128 - t8] = kPiTable[l[128 - t8] & tm];
  // Runs downwards because each byte needs the one above it, already replaced. The whole table
  // then depends on no more than ABits bits of key material. At 1024 bits t8 is 128 and the loop
  // does nothing.
  for (int i = 127 - t8; i >= 0; --i) l[i] = kPiTable[l[i + 1] ^ l[i + t8]];
  std::array<uint16_t, 64> k{};
  for (int i = 0; i < 64; ++i) k[i] = uint16_t(l[2 * i] | (l[2 * i + 1] << 8));
  return k;
}

uint16_t Ror16(uint16_t AValue, int AShift)
{
  // AShift has to lie between 1 and 15; the cast drops the bits that the left shift pushes above
  // 16.
  return uint16_t((AValue >> AShift) | (AValue << (16 - AShift)));
}

// Runs the RC2 rounds backwards on four 16-bit words, in place. Sixteen mixing rounds of four
// words use up all 64 subkeys, from 63 down to 0.
void Rc2DecryptBlock(const std::array<uint16_t, 64>& AK, uint16_t* AR)
{
  static const int kRot[4] = {1, 2, 3, 5};
  int j = 63;
  const auto mix = [&] {
    // Words are undone from 3 to 0, the reverse of encryption, so each step sees its neighbours as
    // they were when the word was mixed.
    for (int i = 3; i >= 0; --i) {
      AR[i] = Ror16(AR[i], kRot[i]);
      // The indexes wrap around the four words: for word 0 they are 3, 2 and 1. j moves down once
      // per word, so the order of the calls below decides which subkeys are used.
      AR[i] = uint16_t(AR[i] - AK[j--] - (AR[(i + 3) & 3] & AR[(i + 2) & 3]) - (~AR[(i + 3) & 3] & AR[(i + 1) & 3]));
    }
  };
  const auto mash = [&] {
    // The low six bits of the preceding word choose one of the 64 subkeys; j is left alone.
    for (int i = 3; i >= 0; --i) AR[i] = uint16_t(AR[i] - AK[AR[(i + 3) & 3] & 63]);
  };
  // The 5, 6, 5 pattern with a mash between mirrors the encryption order; 16 rounds of 4 words
  // bring j to -1.
  for (int n = 0; n < 5; ++n) mix();
  mash();
  for (int n = 0; n < 6; ++n) mix();
  mash();
  for (int n = 0; n < 5; ++n) mix();
}

// ---- SHA-256 for the iteration loops ----
// PBKDF2 and the PKCS#12 derivation hash short messages thousands of times; with the HMAC
// pad states computed once, one iteration is two compressions instead of two whole digests.

const uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
    0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
    0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
    0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};
const uint32_t kSha256Init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline uint32_t Rotr(uint32_t AValue, int AShift)
{
  return (AValue >> AShift) | (AValue << (32 - AShift));
}

// Folds one 64-byte block into AH. Padding and length are the caller's business.
void Sha256Compress(uint32_t AH[8], const uint8_t* ABlock)
{
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(ABlock[4 * i]) << 24 | uint32_t(ABlock[4 * i + 1]) << 16 | uint32_t(ABlock[4 * i + 2]) << 8 | ABlock[4 * i + 3];
  // Stretches the 16 big-endian message words to 64; each new word needs earlier ones, so the
  // order is fixed.
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = AH[0], b = AH[1], c = AH[2], d = AH[3], e = AH[4], f = AH[5], g = AH[6], h = AH[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256K[i] + w[i];
    const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding the old state to the round result is what keeps a compression from being run backwards.
  AH[0] += a;
  AH[1] += b;
  AH[2] += c;
  AH[3] += d;
  AH[4] += e;
  AH[5] += f;
  AH[6] += g;
  AH[7] += h;
}

// The digest of a 32-byte message that follows APrefix bytes already absorbed into AState.
void Sha256Tail32(const uint32_t AState[8], uint64_t APrefix, const uint8_t* AMsg, uint8_t* AOut)
{
  // The zeros matter: bytes 33 to 55 are the padding between the 0x80 marker and the length.
  // Message, marker and length fit in this one block, hence a single compression.
  uint8_t block[64] = {};
  std::memcpy(block, AMsg, 32);
  block[32] = 0x80;
  // The length counts the absorbed prefix too: after one 64-byte pad block it is (64 + 32) * 8 =
  // 768 bits, with no prefix 256. APrefix must be a multiple of 64, as AState holds whole blocks
  // only.
  const uint64_t bits = (APrefix + 32) * 8;
  for (int i = 0; i < 8; ++i) block[56 + i] = uint8_t(bits >> (56 - 8 * i));
  uint32_t h[8];
  // Works on a copy, so the same starting state can serve every iteration. AMsg was copied into
  // the block before AOut is written, so both may point to the same buffer.
  std::memcpy(h, AState, sizeof h);
  Sha256Compress(h, block);
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) AOut[4 * i + k] = uint8_t(h[i] >> (24 - 8 * k));
}

// HMAC-SHA256 pad states of a key.
struct THmacSha256 {
  // States after the one 64-byte block of key XOR 0x36 and key XOR 0x5C. They depend on the key
  // alone and are not changed after construction.
  uint32_t Inner[8], Outer[8];
  explicit THmacSha256(const QByteArray& AKey)
  {
    // HMAC replaces a key longer than one block by its digest; a key of exactly 64 bytes is used
    // as it is. QByteArray copies on write, so the padding and the clearing below leave the
    // caller's key unchanged.
    QByteArray key = AKey.size() > 64 ? PdfHash(haSha256, AKey) : AKey;
    key.append(64 - key.size(), '\0');
    uint8_t pad[64];
    std::memcpy(Inner, kSha256Init, sizeof Inner);
    std::memcpy(Outer, kSha256Init, sizeof Outer);
    for (int i = 0; i < 64; ++i) pad[i] = uint8_t(key[i] ^ 0x36);
    Sha256Compress(Inner, pad);
    for (int i = 0; i < 64; ++i) pad[i] = uint8_t(key[i] ^ 0x5C);
    Sha256Compress(Outer, pad);
    key.fill('\0');
    std::memset(pad, 0, sizeof pad);
  }
  // HMAC of a 32-byte message, in place.
  void Mac32(uint8_t* AData) const
  {
    // The inner digest is again 32 bytes, so the outer hash can use the same shortcut. AData needs
    // room for 32 bytes.
    uint8_t inner[32];
    Sha256Tail32(Inner, 64, AData, inner);
    Sha256Tail32(Outer, 64, inner, AData);
  }
};

// Only the upper bound is tested, and exactly 10000000 passes; the two derivations raise counts
// below 1 to 1 themselves.
void CheckIterations(int64_t AIterations)
{
  if (AIterations > kPdfMaxKdfIterations)
    throw EpdfCrypto(QStringLiteral("Iterationszahl %1 ist zu groß.").arg(AIterations));
}

// HMAC-SHA256, the identifier ending in 2.9 that EncryptPbes2 writes, has no line of its own and
// reaches the last return.
TpdfHashAlg PrfHash(const QString& AOid)
{
  if (AOid == QLatin1String("1.2.840.113549.2.7")) return haSha1;
  if (AOid == QLatin1String("1.2.840.113549.2.8")) return haSha224;
  if (AOid == QLatin1String("1.2.840.113549.2.10")) return haSha384;
  if (AOid == QLatin1String("1.2.840.113549.2.11")) return haSha512;
  return haSha256;
}

// Being noreturn, this may stand as the last statement of DecryptPbe, which returns a value on its
// other paths.
[[noreturn]] void RaiseUnsupported(const QString& AOid)
{
  throw EpdfCrypto(QStringLiteral("Verschlüsselung %1 wird nicht unterstützt.").arg(AOid));
}

[[noreturn]] void RaiseWrongPassword()
{
  throw EpdfPkcs12Password(QStringLiteral("Falsches Kennwort."));
}

}  // namespace

QByteArray PdfDesCbc(const QByteArray& AKey, const QByteArray& AIv, const QByteArray& AData)
{
  if (AData.size() % 8 != 0) throw EpdfCrypto(QStringLiteral("DES: Länge kein Vielfaches von 8."));
  // Both minimum lengths protect the eight-byte reads in DesSchedule and load. Empty data passes
  // the checks and gives an empty result.
  if (AKey.size() < 8 || AIv.size() < 8) throw EpdfCrypto(QStringLiteral("DES: Schlüssel oder IV zu kurz."));
  // A key of 16 to 23 bytes takes k1 again as its third key; below 16 bytes k1 alone is used.
  const bool triple = AKey.size() >= 16;
  const TDesKeys k1 = DesSchedule(AKey, 0);
  const TDesKeys k2 = triple ? DesSchedule(AKey, 8) : k1;
  const TDesKeys k3 = AKey.size() >= 24 ? DesSchedule(AKey, 16) : k1;
  const auto load = [](const QByteArray& A, qsizetype AOffset) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | uint8_t(A[AOffset + i]);
    return v;
  };
  // Left uninitialized because the length check makes the loop write every byte.
  QByteArray out(AData.size(), Qt::Uninitialized);
  uint64_t prev = load(AIv, 0);
  for (qsizetype p = 0; p < AData.size(); p += 8) {
    const uint64_t c = load(AData, p);
    // Triple DES encrypts with k1, decrypts with k2 and encrypts with k3, so here the keys run
    // from k3 to k1 and the middle step encrypts.
    uint64_t x = triple ? DesBlock(DesBlock(DesBlock(c, k3, true), k2, false), k1, true) : DesBlock(c, k1, true);
    x ^= prev;
    // CBC chains on the ciphertext, so c is kept and not the plain block x.
    prev = c;
    for (int i = 0; i < 8; ++i) out[p + i] = char(x >> (56 - 8 * i));
  }
  return out;
}

QByteArray PdfRc2Cbc(const QByteArray& AKey, int32_t AEffectiveBits, const QByteArray& AIv, const QByteArray& AData)
{
  if (AData.size() % 8 != 0) throw EpdfCrypto(QStringLiteral("RC2: Länge kein Vielfaches von 8."));
  // These limits are what Rc2Expand relies on for its array indexes.
  if (AKey.isEmpty() || AKey.size() > 128 || AEffectiveBits < 1 || AEffectiveBits > 1024 || AIv.size() < 8)
    throw EpdfCrypto(QStringLiteral("RC2: ungültiger Schlüssel."));
  const std::array<uint16_t, 64> k = Rc2Expand(AKey, AEffectiveBits);
  QByteArray out(AData.size(), Qt::Uninitialized);
  uint8_t prev[8];
  for (int i = 0; i < 8; ++i) prev[i] = uint8_t(AIv[i]);
  for (qsizetype p = 0; p < AData.size(); p += 8) {
    uint16_t r[4];
    // RC2 words are little-endian, unlike the DES blocks: bytes 34 12 form 0x1234. The output
    // below splits them the same way.
    for (int i = 0; i < 4; ++i) r[i] = uint16_t(uint8_t(AData[p + 2 * i]) | (uint8_t(AData[p + 2 * i + 1]) << 8));
    Rc2DecryptBlock(k, r);
    for (int i = 0; i < 4; ++i) {
      out[p + 2 * i] = char((r[i] & 0xFF) ^ prev[2 * i]);
      out[p + 2 * i + 1] = char((r[i] >> 8) ^ prev[2 * i + 1]);
    }
    // Taken from the input, as the next block is chained on this ciphertext.
    for (int i = 0; i < 8; ++i) prev[i] = uint8_t(AData[p + i]);
  }
  return out;
}

// Builds the key from blocks of one digest each: every block is the XOR of all its iterations, and
// the blocks are joined and cut to ALength.
QByteArray Pbkdf2(TpdfHashAlg AHash, const QByteArray& APassword, const QByteArray& ASalt, int64_t AIterations,
                  int32_t ALength)
{
  CheckIterations(AIterations);
  const int64_t c = AIterations < 1 ? 1 : AIterations;
  QByteArray out;
  // Block numbers start at 1 and are hashed into the salt in big-endian order. With SHA-1, 32
  // bytes need two blocks: 40 bytes are made and 8 are cut off.
  for (uint32_t block = 1; out.size() < ALength; ++block) {
    QByteArray salt = ASalt;
    salt.append(char(block >> 24)).append(char(block >> 16)).append(char(block >> 8)).append(char(block));
    QByteArray u = PdfHmac(AHash, APassword, salt);
    QByteArray t = u;
    if (AHash == haSha256 || AHash == haNone) {
      const THmacSha256 mac(APassword);
      // t shares its buffer with u up to this point; the non-const data() detaches u, so writing
      // through pu leaves t untouched.
      uint8_t* pu = reinterpret_cast<uint8_t*>(u.data());
      // Starts at 1 because the first PRF call was made above; with c = 1 the loop does not run.
      for (int64_t i = 1; i < c; ++i) {
        mac.Mac32(pu);
        for (int k = 0; k < 32; ++k) t[k] = char(uint8_t(t[k]) ^ pu[k]);
      }
    } else {
      for (int64_t i = 1; i < c; ++i) {
        u = PdfHmac(AHash, APassword, u);
        for (qsizetype k = 0; k < t.size(); ++k) t[k] = char(t[k] ^ u[k]);
      }
    }
    out += t;
  }
  out.truncate(ALength);
  return out;
}

// AId is hashed in front of salt and password, so one password and salt give unrelated key, IV and
// MAC key.
QByteArray Pkcs12DeriveKey(TpdfHashAlg AHash, const QByteArray& APassword, const QByteArray& ASalt, int AId,
                           int64_t AIterations, int32_t ALength)
{
  CheckIterations(AIterations);
  const int64_t c = AIterations < 1 ? 1 : AIterations;
  const int32_t v = PdfHashBlockSize(AHash);
  // Repeats the input up to a whole number of v-byte blocks: with v = 64, 20 bytes become 64 and
  // 130 become 192. Empty input stays empty, so a password of no bytes differs from one of two
  // zeros, which fills a block.
  const auto stretch = [v](const QByteArray& A) {
    QByteArray r;
    if (A.isEmpty()) return r;
    const qsizetype n = v * ((A.size() + v - 1) / v);
    while (r.size() < n) r += A;
    r.truncate(n);
    return r;
  };
  QByteArray i = stretch(ASalt) + stretch(APassword);
  const QByteArray d(v, char(AId));
  QByteArray out;
  for (;;) {
    QByteArray a = PdfHash(AHash, d + i);
    if (AHash == haSha256 || AHash == haNone) {
      uint8_t* pa = reinterpret_cast<uint8_t*>(a.data());
      // The plain digest is iterated here, not an HMAC, so the tail starts from the initial state
      // with no prefix; output may overwrite input.
      for (int64_t n = 1; n < c; ++n) Sha256Tail32(kSha256Init, 0, pa, pa);
    } else {
      for (int64_t n = 1; n < c; ++n) a = PdfHash(AHash, a);
    }
    out += a;
    // Leaves before i is changed, which is needed only for another round: 24 bytes with SHA-1 take
    // two rounds, 20 bytes one.
    if (out.size() >= ALength) break;
    QByteArray b;
    while (b.size() < v) b += a;
    b.truncate(v);
    // Adds b + 1 to every v-byte block of i, read as a big-endian number. The carry starts at 1
    // for the added one, and what runs over the top byte is dropped: last bytes FF and 01 give
    // 257, so 01 is stored and 1 carried.
    for (qsizetype off = 0; off < i.size(); off += v) {
      unsigned carry = 1;
      for (int k = v - 1; k >= 0; --k) {
        carry += uint8_t(i[off + k]) + uint8_t(b[k]);
        i[off + k] = char(carry & 0xFF);
        carry >>= 8;
      }
    }
  }
  out.truncate(ALength);
  return out;
}

// "Ab" becomes 00 41 00 62 00 00, and an empty password becomes two zero bytes, not an empty
// array.
QByteArray Pkcs12Password(const QString& APassword)
{
  QByteArray r;
  r.reserve(2 * APassword.size() + 2);
  for (const QChar ch : APassword) r.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xFF));
  r.append(2, '\0');
  return r;
}

QByteArray RemovePadding(const QByteArray& AData, int32_t ABlockSize)
{
  if (AData.isEmpty()) RaiseWrongPassword();
  const int p = uint8_t(AData.back());
  // Must come before the loop: a count larger than the data would make the start index negative. A
  // full block of padding is valid and can leave an empty result.
  if (p == 0 || p > ABlockSize || p > AData.size()) RaiseWrongPassword();
  // Each of the p last bytes must hold p: an ending of 03 03 03 loses three bytes, 02 03 03 with a
  // count of 3 is refused.
  for (qsizetype i = AData.size() - p; i < AData.size(); ++i)
    if (uint8_t(AData[i]) != p) RaiseWrongPassword();
  return AData.left(AData.size() - p);
}

QByteArray DecryptPbe(const TpdfDer& AAlgorithm, const QByteArray& ACipher, const QString& APassword)
{
  const QString scheme = AAlgorithm.Child(0).AsOid();
  if (scheme.startsWith(QLatin1String("1.2.840.113549.1.12.1."))) {
    const TpdfDer params = AAlgorithm.Child(1);
    const QByteArray salt = params.Child(0).Content();
    const int64_t iterations = params.Child(1).AsInt();
    // The prefix tested above is 22 characters long, so this is the last arc of the identifier.
    const int n = scheme.mid(22).toInt();
    // Indexed by that arc: 1 and 2 are RC4, 3 and 4 triple DES, 5 and 6 RC2. The same order drives
    // the branches in decrypt.
    static const int kKeyBytes[7] = {0, 16, 5, 24, 16, 16, 5};
    // Guards the table index, and the comparison with the printed number refuses forms such as
    // "03" or "3.1".
    if (n < 1 || n > 6 || scheme.mid(22) != QString::number(n)) RaiseUnsupported(scheme);
    const auto decrypt = [&](const QByteArray& APw) {
      const QByteArray key = Pkcs12DeriveKey(haSha1, APw, salt, 1, iterations, kKeyBytes[n]);
      // RC4 is a stream cipher with neither IV nor padding, so a wrong key is not noticed here;
      // for an empty password the DER test below has to catch it.
      if (n <= 2) return PdfRC4(key, ACipher);
      const QByteArray iv = Pkcs12DeriveKey(haSha1, APw, salt, 2, iterations, 8);
      const QByteArray plain = n <= 4 ? PdfDesCbc(key, iv, ACipher) : PdfRc2Cbc(key, kKeyBytes[n] * 8, iv, ACipher);
      return RemovePadding(plain, 8);
    };
    if (!APassword.isEmpty()) return decrypt(Pkcs12Password(APassword));
    // The empty password is no bytes at all; OpenSSL 3 writes legacy files with the two
    // terminating zeros instead, so those are tried when the padding shows a wrong key. A wrong
    // key passes the padding check now and then, so the plain text must also be one whole
    // DER element.
    try {
      const QByteArray plain = decrypt(QByteArray());
      TpdfDer der;
      if (TpdfDer::TryParse(plain, der) && der.TotalLength() == plain.size()) return plain;
    } catch (const EpdfPkcs12Password&) {
    }
    // Reached when the first try failed by padding or by shape; an error from this second try goes
    // to the caller.
    return decrypt(Pkcs12Password(APassword));
  }
  if (scheme != QLatin1String("1.2.840.113549.1.5.13")) RaiseUnsupported(scheme);
  const TpdfDer params = AAlgorithm.Child(1);
  const TpdfDer kdf = params.Child(0), enc = params.Child(1);
  const QString kdfOid = kdf.Child(0).AsOid();
  if (kdfOid != QLatin1String("1.2.840.113549.1.5.12"))
    throw EpdfCrypto(QStringLiteral("Schlüsselableitung %1 wird nicht unterstützt.").arg(kdfOid));
  const TpdfDer kp = kdf.Child(1);
  const QList<TpdfDer> kpc = kp.Children();
  const QByteArray salt = kp.Child(0).Content();
  const int64_t iterations = kp.Child(1).AsInt();
  // Used for RC2 alone; the other ciphers fix their key size by identifier.
  int64_t keyLength = 0;
  TpdfHashAlg prf = haSha1;
  // Key length and PRF are both optional after salt and count. An INTEGER in third place is the
  // length, and a SEQUENCE at the end is the PRF, whether it stands third or fourth. Without one,
  // HMAC-SHA1 applies, the default of the standard.
  if (kpc.size() > 2) {
    if (kpc[2].FTag == 0x02) keyLength = kpc[2].AsInt();
    if (kpc.back().FTag == 0x30) prf = PrfHash(kpc.back().Child(0).AsOid());
  }
  // PBES2 takes the password as UTF-8 without a terminator, while the PKCS#12 schemes above use
  // Pkcs12Password.
  const QByteArray pw = APassword.toUtf8();
  const QString encOid = enc.Child(0).AsOid();
  // Deferred until the cipher is known, so an unsupported one is refused without running the
  // iterations.
  const auto derive = [&](int32_t ABytes) { return Pbkdf2(prf, pw, salt, iterations, ABytes); };
  if (encOid == QLatin1String("2.16.840.1.101.3.4.1.2") || encOid == QLatin1String("2.16.840.1.101.3.4.1.22") ||
      encOid == QLatin1String("2.16.840.1.101.3.4.1.42")) {
    // The dot in the suffix matters: the identifiers ending in .22 and .42 also end in 2, but not
    // in ".2".
    const int32_t bytes = encOid.endsWith(QLatin1String(".2")) ? 16 : encOid.endsWith(QLatin1String(".22")) ? 24 : 32;
    if (ACipher.size() % 16 != 0) RaiseWrongPassword();
    const QByteArray iv = enc.Child(1).Content();
    if (iv.size() != 16) RaiseWrongPassword();
    return RemovePadding(TpdfAes(derive(bytes)).DecryptCbc(ACipher, iv, false), 16);
  }
  // Only the triple DES identifier ends in ".3.7" and gets 24 key bytes; the other is single DES
  // with 8.
  if (encOid == QLatin1String("1.2.840.113549.3.7") || encOid == QLatin1String("1.3.14.3.2.7"))
    return RemovePadding(PdfDesCbc(derive(encOid.endsWith(QLatin1String(".3.7")) ? 24 : 8), enc.Child(1).Content(), ACipher), 8);
  if (encOid == QLatin1String("1.2.840.113549.3.2")) {
    if (keyLength <= 0) keyLength = 16;
    // Bounds the length before it is cut to 32 bits; 128 bytes times 8 are the 1024 effective bits
    // that PdfRc2Cbc accepts at most.
    if (keyLength > 128) throw EpdfCrypto(QStringLiteral("RC2: ungültiger Schlüssel."));
    const TpdfDer rp = enc.Child(1);
    // The parameters are either the bare IV or a sequence that has the IV as its last element.
    const QByteArray iv = rp.FTag == 0x30 ? rp.Children().back().Content() : rp.Content();
    return RemovePadding(PdfRc2Cbc(derive(int32_t(keyLength)), int32_t(keyLength) * 8, iv, ACipher), 8);
  }
  RaiseUnsupported(encOid);
}

QByteArray EncryptPbes2(const QByteArray& APlain, const QString& APassword, int32_t AIterations, QByteArray& AAlgorithmId)
{
  // Drawn anew for each call, so the key and the certificates get different AES keys under one
  // password.
  const QByteArray salt = PdfRandomBytes(16), iv = PdfRandomBytes(16);
  const QByteArray key = Pbkdf2(haSha256, APassword.toUtf8(), salt, AIterations, 32);
  // Always 1 to 16 bytes, so RemovePadding finds a count: 35 bytes get 13 more, 32 bytes get a
  // whole block of 16.
  const int n = 16 - int(APlain.size() % 16);
  const QByteArray cipher = TpdfAes(key).EncryptCbc(APlain + QByteArray(n, char(n)), iv, false);
  // Records the salt, count, PRF and IV just used, in the layout DecryptPbe reads. The key length
  // is left out, as the AES-256 identifier implies it.
  AAlgorithmId = DerSequence(
      {DerOid(QStringLiteral("1.2.840.113549.1.5.13")),
       DerSequence({DerSequence({DerOid(QStringLiteral("1.2.840.113549.1.5.12")),
                                 DerSequence({DerOctetString(salt), DerInt64(AIterations),
                                              DerAlgorithmId(QStringLiteral("1.2.840.113549.2.9"), true)})}),
                    DerSequence({DerOid(QStringLiteral("2.16.840.1.101.3.4.1.42")), DerOctetString(iv)})})});
  return cipher;
}

bool VerifyMac(const TpdfDer& APfx, const QByteArray& AAuthSafe, const QByteArray& APassword)
{
  const TpdfDer mac = APfx.Child(2);
  const TpdfDer digestInfo = mac.Child(0);
  const QString oid = digestInfo.Child(0).Child(0).AsOid();
  const TpdfHashAlg hash = PdfHashFromOid(oid);
  if (hash == haNone) throw EpdfCrypto(QStringLiteral("PKCS#12: MAC-Verfahren wird nicht unterstützt."));
  const QByteArray salt = mac.Child(1).Content();
  // The count is optional in MacData and defaults to 1.
  const int64_t iterations = mac.Count() >= 3 ? mac.Child(2).AsInt() : 1;
  // The MAC key is as long as the digest, and AId 3 separates it from the encryption keys.
  const QByteArray key = Pkcs12DeriveKey(hash, APassword, salt, 3, iterations, PdfHashSize(hash));
  return BytesEqual(PdfHmac(hash, key, AAuthSafe), digestInfo.Child(1).Content());
}
