/*
 * Turns test bitmaps into coded JBIG2 segments and decoder results back into bitmaps, so that a
 * test can compare both ends with ==. The region encoders derive a context and a bit for each
 * pixel and pass them to TTestMqEncoder, which adapts the caller's context bytes and emits the
 * code at Finish. TestGenericRegionData puts the region header in front, TestSegment wraps the
 * result, and segments are joined by plain concatenation. Pixels must be coded in the order in
 * which a decoder reads them, since each decision depends on the contexts and the interval left by
 * those before it.
 */
#pragma once
// Test-only JBIG2 writing: an MQ encoder, the arithmetic integer encoders, generic and
// refinement region encoders (contexts built pixel by pixel, independently of the decoder's
// sliding windows) and segment builders. Streams built here are checked against jbig2dec too.

#include "pdf/image/Folvane.Mq.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

// A plain bitmap for tests: one byte per pixel, 1 black.
struct TTestBitmap {
  int32_t W = 0;
  int32_t H = 0;
  std::vector<uint8_t> P;
  TTestBitmap() = default;
  TTestBitmap(int32_t AW, int32_t AH) : W(AW), H(AH), P(size_t(AW) * size_t(AH), 0) {}
  // Pixels outside the bitmap read as 0. The region encoders rely on this for contexts at the
  // edges and for the row above the first one.
  int32_t Get(int64_t AX, int64_t AY) const
  {
    return AX >= 0 && AY >= 0 && AX < W && AY < H ? P[size_t(AY * W + AX)] : 0;
  }
  // Without a bounds check, unlike Get: the caller must stay inside the bitmap.
  void Set(int32_t AX, int32_t AY, int32_t AV) { P[size_t(AY) * size_t(W) + size_t(AX)] = uint8_t(AV); }
  // Compares width, height and pixels, so a 2 x 8 and a 4 x 4 bitmap with the same bytes differ.
  bool operator==(const TTestBitmap&) const = default;
};

// A bitmap with some structure (strokes, blocks and noise) from a seed.
inline TTestBitmap TestPattern(int32_t AW, int32_t AH, uint32_t ASeed)
{
  TTestBitmap b(AW, AH);
  // The added 1 gives seed 0 a nonzero start; a xorshift generator that reaches 0 never leaves it.
  uint32_t s = ASeed * 2654435761u + 1;
  auto next = [&] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  };
  for (int32_t y = 0; y < AH; ++y)
    for (int32_t x = 0; x < AW; ++x) {
      const bool stroke = ((x / 3 + y / 5) % 7) == 0 || ((x * x + y) / 11) % 13 == 0;
      // The noise flips about one pixel in 23, so the coder also meets unlikely decisions.
      b.Set(x, y, (stroke ? 1 : 0) ^ ((next() % 23) == 0 ? 1 : 0));
    }
  // A few all-white and repeated rows, for typical prediction.
  for (int32_t y = 0; y < AH; y += 9)
    for (int32_t x = 0; x < AW; ++x) b.Set(x, y, 0);
  // Must run after the clearing loop because a row can belong to both: row 27 is first cleared and
  // then becomes a copy of row 26.
  for (int32_t y = 5; y < AH; y += 11)
    for (int32_t x = 0; x < AW; ++x) b.Set(x, y, b.Get(x, y - 1));
  return b;
}

// The MQ encoder of the JBIG2 standard (software conventions).
class TTestMqEncoder {
public:
  // The dummy byte gives ByteOut a previous byte to look at from the first call on; Finish leaves
  // it out of the result.
  TTestMqEncoder() { FOut.push_back(0); }

  // Codes decision AD in context ACx, whose bit 7 is the more probable value and whose low seven
  // bits index the probability tables. The less probable value normally gets the lower part of the
  // interval, of size qe. When the other part has shrunk below qe the two are exchanged, so the
  // probable value keeps the larger one.
  void Encode(uint8_t& ACx, int32_t AD)
  {
    const uint32_t i = ACx & 0x7F;
    const int32_t mps = ACx >> 7;
    const uint32_t qe = kMqQe[i];
    if (AD == mps) {
      FA -= qe;
      if ((FA & 0x8000) == 0) {
        if (FA < qe)
          FA = qe;
        else
          FC += qe;
        // The state moves on only when the interval is renormalised; a probable decision that
        // leaves FA at 0x8000 or more keeps its context unchanged.
        ACx = uint8_t(mps << 7 | kMqNmps[i]);
        Renorm();
      } else {
        FC += qe;
      }
    } else {
      FA -= qe;
      if (FA < qe)
        FC += qe;
      else
        FA = qe;
      // In states marked by kMqSwitch an improbable decision also swaps which value counts as
      // probable.
      ACx = uint8_t((kMqSwitch[i] ? 1 - mps : mps) << 7 | kMqNlps[i]);
      Renorm();
    }
  }

  // Flushes and returns the coded bytes followed by the 0xFF 0xAC end marker.
  QByteArray Finish()
  {
    // Picks a value inside the final interval that ends in as many 1 bits as possible. With FC =
    // 0x12000 and FA = 0x8000 the end is 0x1A000; 0x1FFFF lies beyond it, so 0x17FFF is taken.
    const uint32_t temp = FC + FA;
    FC |= 0xFFFF;
    if (FC >= temp) FC -= 0x8000;
    FC <<= FCT;
    ByteOut();
    FC <<= FCT;
    ByteOut();
    QByteArray out(reinterpret_cast<const char*>(FOut.data() + 1), qsizetype(FOut.size() - 1));
    while (out.endsWith('\xFF')) out.chop(1);
    // A trailing 0xFF was chopped because the marker brings its own. The explicit length keeps
    // both marker bytes independent of string termination.
    return out + QByteArray("\xFF\xAC", 2);
  }

private:
  // The interval size, at least 0x8000 between calls.
  uint32_t FA = 0x8000;
  uint32_t FC = 0;
  // Shifts left until the next byte is taken: 12 at the start, then 8, or 7 after a byte of 0xFF.
  int32_t FCT = 12;
  std::vector<uint8_t> FOut;  // FOut[0] is the byte before the data

  void Renorm()
  {
    do {
      FA <<= 1;
      FC <<= 1;
      if (--FCT == 0) ByteOut();
    } while ((FA & 0x8000) == 0);
  }
  void ByteOut()
  {
    // This reference points into FOut, so it may be used only before a push_back, which can move
    // the storage.
    uint8_t& b = FOut.back();
    // After 0xFF only seven new bits are taken, leaving the top bit of the next byte free for a
    // carry. The carry therefore never has to run through a 0xFF.
    if (b == 0xFF) {
      FOut.push_back(uint8_t(FC >> 20));
      FC &= 0xFFFFF;
      FCT = 7;
    } else if (FC < 0x8000000) {
      FOut.push_back(uint8_t(FC >> 19));
      FC &= 0x7FFFF;
      FCT = 8;
    } else {
      // Bit 27 of FC is a carry into the byte already written. That byte is not 0xFF here, so it
      // cannot overflow, but it may become 0xFF and then needs the seven-bit step.
      ++b;
      if (b == 0xFF) {
        FC &= 0x7FFFFFF;
        FOut.push_back(uint8_t(FC >> 20));
        FC &= 0xFFFFF;
        FCT = 7;
      } else {
        // The shift leaves the carry as a ninth bit, which the cast drops because it has been
        // added already.
        FOut.push_back(uint8_t(FC >> 19));
        FC &= 0x7FFFF;
        FCT = 8;
      }
    }
  }
};

// The arithmetic integer encoder (IAx); AOob codes the out-of-band value.
struct TTestIntEncoder {
  // Adapted across all values coded with this object, so one encoder must serve one kind of
  // integer for the whole coded run.
  uint8_t Ctx[512] = {};
  void Encode(TTestMqEncoder& E, int64_t AValue, bool AOob = false)
  {
    // Holds the bits coded so far behind a leading 1 and selects the context. From 256 on only the
    // last eight bits are kept, with bit 8 set, which bounds the index by 511.
    uint32_t prev = 1;
    auto bit = [&](int32_t d) {
      E.Encode(Ctx[prev], d);
      prev = prev < 256 ? (prev << 1 | uint32_t(d)) : (((prev << 1 | uint32_t(d)) & 511) | 256);
    };
    const int64_t mag = AOob ? 0 : (AValue < 0 ? -AValue : AValue);
    // Out-of-band is coded as a negative zero: sign 1 with magnitude 0.
    bit(AOob || AValue < 0 ? 1 : 0);
    static const int64_t kLimit[] = {4, 20, 84, 340, 4436};
    static const int32_t kBits[] = {2, 4, 6, 8, 12, 32};
    static const int64_t kOffset[] = {0, 4, 20, 84, 340, 4436};
    int32_t k = 0;
    // Each 1 moves to the next range, and a 0 ends the prefix except after five. For -25 the sign
    // is 1, the prefix 110 selects offset 20, and 5 follows in six bits as 000101.
    while (k < 5 && mag >= kLimit[k]) {
      bit(1);
      ++k;
    }
    if (k < 5) bit(0);
    const int64_t v = mag - kOffset[k];
    for (int32_t i = kBits[k] - 1; i >= 0; --i) bit(int32_t((v >> i) & 1));
  }
};

// The symbol identifier encoder (IAID) for ALen-bit codes.
struct TTestIdEncoder {
  std::vector<uint8_t> Ctx;
  int32_t Len;
  explicit TTestIdEncoder(int32_t ALen) : Ctx(size_t(1) << (ALen + 1), 0), Len(ALen) {}
  void Encode(TTestMqEncoder& E, uint32_t AId)
  {
    // The leading 1 gives every prefix its own context: with Len = 3, identifier 5 (101) uses
    // contexts 1, 3 and 6. Bits above Len are not coded, so the identifier must be below 2 to the
    // power Len.
    uint32_t prev = 1;
    for (int32_t i = Len - 1; i >= 0; --i) {
      const int32_t d = int32_t((AId >> i) & 1);
      E.Encode(Ctx[prev], d);
      prev = prev << 1 | uint32_t(d);
    }
  }
};

struct TTestAt {
  int32_t X;
  int32_t Y;
};

inline const std::vector<TTestAt>& TestNominalAt(int32_t ATemplate)
{
  static const std::vector<TTestAt> k0 = {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}};
  static const std::vector<TTestAt> k1 = {{3, -1}};
  static const std::vector<TTestAt> k2 = {{2, -1}};
  // Templates 2 and 3 share the same nominal position.
  return ATemplate == 0 ? k0 : (ATemplate == 1 ? k1 : k2);
}

// Generic region encoding into E with the contexts ACtx (65536 entries).
inline void TestEncodeGeneric(TTestMqEncoder& E, std::vector<uint8_t>& ACtx, const TTestBitmap& B,
                              int32_t ATemplate, bool ATpgdon, const std::vector<TTestAt>& AAt,
                              const TTestBitmap* ASkip = nullptr)
{
  // Allocates on first use and keeps adapted states when the same vector is passed again.
  ACtx.resize(65536, 0);
  static const uint32_t kTp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
  int32_t ltp = 0;
  for (int32_t y = 0; y < B.H; ++y) {
    if (ATpgdon) {
      bool same = true;
      for (int32_t x = 0; x < B.W && same; ++x) same = B.Get(x, y) == B.Get(x, y - 1);
      // Codes whether the typical state changes, not the state itself: rows typical, typical, not
      // typical give 1, 0, 1. A typical row then needs no pixel decisions, as it repeats the row
      // above.
      E.Encode(ACtx[kTp[ATemplate]], (same ? 1 : 0) ^ ltp);
      ltp = same ? 1 : 0;
      if (ltp) continue;
    }
    for (int32_t x = 0; x < B.W; ++x) {
      if (ASkip && ASkip->Get(x, y)) continue;
      auto p = [&](int32_t dx, int32_t dy) { return uint32_t(B.Get(x + dx, y + dy)); };
      auto a = [&](int32_t k) { return p(AAt[size_t(k)].X, AAt[size_t(k)].Y); };
      uint32_t cx = 0;
      // The bit order is part of the format, because the fixed context for the prediction bit must
      // name one particular pixel pattern. The templates use 16, 13, 10 and 10 pixels, so all
      // indexes fit the 65536 entries.
      switch (ATemplate) {
        case 0:
          cx = p(-1, 0) | p(-2, 0) << 1 | p(-3, 0) << 2 | p(-4, 0) << 3 | a(0) << 4 |
               p(2, -1) << 5 | p(1, -1) << 6 | p(0, -1) << 7 | p(-1, -1) << 8 | p(-2, -1) << 9 |
               a(1) << 10 | a(2) << 11 | p(1, -2) << 12 | p(0, -2) << 13 | p(-1, -2) << 14 |
               a(3) << 15;
          break;
        case 1:
          cx = p(-1, 0) | p(-2, 0) << 1 | p(-3, 0) << 2 | a(0) << 3 | p(2, -1) << 4 |
               p(1, -1) << 5 | p(0, -1) << 6 | p(-1, -1) << 7 | p(-2, -1) << 8 | p(2, -2) << 9 |
               p(1, -2) << 10 | p(0, -2) << 11 | p(-1, -2) << 12;
          break;
        case 2:
          cx = p(-1, 0) | p(-2, 0) << 1 | a(0) << 2 | p(1, -1) << 3 | p(0, -1) << 4 |
               p(-1, -1) << 5 | p(-2, -1) << 6 | p(1, -2) << 7 | p(0, -2) << 8 | p(-1, -2) << 9;
          break;
        default:
          cx = p(-1, 0) | p(-2, 0) << 1 | p(-3, 0) << 2 | p(-4, 0) << 3 | a(0) << 4 |
               p(1, -1) << 5 | p(0, -1) << 6 | p(-1, -1) << 7 | p(-2, -1) << 8 | p(-3, -1) << 9;
          break;
      }
      E.Encode(ACtx[cx], B.Get(x, y));
    }
  }
}

// Refinement encoding of B against AReference (offset ADx, ADy) with contexts ACtx.
inline void TestEncodeRefinement(TTestMqEncoder& E, std::vector<uint8_t>& ACtx, const TTestBitmap& B,
                                 int32_t ATemplate, const TTestBitmap& AReference, int32_t ADx,
                                 int32_t ADy, bool ATpgron, const std::vector<TTestAt>& AAt)
{
  // Template 0 uses 13 context bits, which is 8192 entries; template 1 uses ten of them.
  ACtx.resize(8192, 0);
  int32_t ltp = 0;
  for (int32_t y = 0; y < B.H; ++y) {
    auto r = [&](int32_t x, int32_t dx, int32_t dy) {
      return uint32_t(AReference.Get(int64_t(x) - ADx + dx, int64_t(y) - ADy + dy));
    };
    // True when all nine reference pixels around x agree; AValue is set only in that case.
    auto typicalAt = [&](int32_t x, int32_t& AValue) {
      const uint32_t v = r(x, 0, 0);
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          if (r(x, dx, dy) != v) return false;
      AValue = int32_t(v);
      return true;
    };
    if (ATpgron) {
      // The row is typical when every pixel with a uniform reference neighbourhood equals it.
      bool typical = true;
      for (int32_t x = 0; x < B.W && typical; ++x) {
        int32_t v;
        if (typicalAt(x, v) && B.Get(x, y) != v) typical = false;
      }
      // Both contexts have just the bit of the centre reference pixel set, which is bit 8 in
      // template 0 and bit 7 in template 1.
      E.Encode(ACtx[ATemplate == 0 ? 0x0100 : 0x0080], (typical ? 1 : 0) ^ ltp);
      ltp = typical ? 1 : 0;
    }
    for (int32_t x = 0; x < B.W; ++x) {
      int32_t v;
      // Even in a typical row only pixels with a uniform neighbourhood are left out; the decoder
      // takes those from the reference. The others are coded as usual.
      if (ltp && typicalAt(x, v)) continue;
      auto p = [&](int32_t dx, int32_t dy) { return uint32_t(B.Get(x + dx, y + dy)); };
      uint32_t cx;
      if (ATemplate == 0) {
        cx = p(-1, 0) | p(1, -1) << 1 | p(0, -1) << 2 | p(AAt[0].X, AAt[0].Y) << 3 |
             r(x, 1, 1) << 4 | r(x, 0, 1) << 5 | r(x, -1, 1) << 6 | r(x, 1, 0) << 7 |
             r(x, 0, 0) << 8 | r(x, -1, 0) << 9 | r(x, 1, -1) << 10 | r(x, 0, -1) << 11 |
             r(x, AAt[1].X, AAt[1].Y) << 12;
      } else {
        cx = p(-1, 0) | p(1, -1) << 1 | p(0, -1) << 2 | p(-1, -1) << 3 | r(x, 1, 1) << 4 |
             r(x, 0, 1) << 5 | r(x, 1, 0) << 6 | r(x, 0, 0) << 7 | r(x, -1, 0) << 8 |
             r(x, 0, -1) << 9;
      }
      E.Encode(ACtx[cx], B.Get(x, y));
    }
  }
}

// ---- segments ------------------------------------------------------------------------------

inline void TestPut32(QByteArray& AOut, uint32_t AValue)
{
  for (int32_t s = 24; s >= 0; s -= 8) AOut.append(char((AValue >> s) & 0xFF));
}

inline void TestPut16(QByteArray& AOut, uint32_t AValue)
{
  AOut.append(char((AValue >> 8) & 0xFF));
  AOut.append(char(AValue & 0xFF));
}

// One segment: header (short forms) and data.
inline QByteArray TestSegment(uint32_t ANumber, uint32_t AKind, const std::vector<uint32_t>& ARefs,
                              uint32_t APage, const QByteArray& AData)
{
  QByteArray s;
  TestPut32(s, ANumber);
  // Bit 6 announces a four-byte page number, so it must be set by the same condition that chooses
  // the width below.
  s.append(char(AKind | (APage > 255 ? 0x40 : 0)));
  // The count sits in the top three bits, three references giving 0x60. This form holds at most
  // four.
  s.append(char(ARefs.size() << 5));
  for (const uint32_t r : ARefs) {
    // The width of the reference numbers follows from this segment's own number, not from the
    // numbers referred to.
    if (ANumber <= 256)
      s.append(char(r));
    else if (ANumber <= 65536)
      TestPut16(s, r);
    else
      TestPut32(s, r);
  }
  if (APage > 255)
    TestPut32(s, APage);
  else
    s.append(char(APage));
  TestPut32(s, uint32_t(AData.size()));
  return s + AData;
}

inline QByteArray TestPageInfo(uint32_t AW, uint32_t AH, int32_t ADefault = 0, bool AStriped = false)
{
  QByteArray d;
  TestPut32(d, AW);
  TestPut32(d, AH);
  TestPut32(d, 0);
  TestPut32(d, 0);
  // Bit 2 is the default pixel: 4 starts the page black.
  d.append(char(ADefault ? 4 : 0));
  // Bit 15 marks a striped page, and the low bits give the maximum stripe height of 64 rows.
  TestPut16(d, AStriped ? 0x8000 | 64 : 0);
  return d;
}

inline QByteArray TestRegionInfo(uint32_t AW, uint32_t AH, int32_t AX, int32_t AY, int32_t AOp)
{
  QByteArray d;
  TestPut32(d, AW);
  TestPut32(d, AH);
  TestPut32(d, uint32_t(AX));
  TestPut32(d, uint32_t(AY));
  d.append(char(AOp));
  return d;
}

// The data of a generic region segment coded arithmetically.
inline QByteArray TestGenericRegionData(const TTestBitmap& B, int32_t AX, int32_t AY, int32_t AOp,
                                        int32_t ATemplate, bool ATpgdon,
                                        const std::vector<TTestAt>& AAt)
{
  QByteArray d = TestRegionInfo(uint32_t(B.W), uint32_t(B.H), AX, AY, AOp);
  // Bit 0 stays 0 for arithmetic coding, the template takes bits 1 and 2, prediction bit 3:
  // template 2 with prediction gives 12.
  d.append(char(ATemplate << 1 | (ATpgdon ? 8 : 0)));
  for (const TTestAt& a : AAt) {
    d.append(char(int8_t(a.X)));
    d.append(char(int8_t(a.Y)));
  }
  // A region starts with a fresh encoder and zeroed contexts, as the decoder does for each generic
  // region segment.
  TTestMqEncoder e;
  std::vector<uint8_t> ctx;
  TestEncodeGeneric(e, ctx, B, ATemplate, ATpgdon, AAt);
  return d + e.Finish();
}

// ---- oracles -------------------------------------------------------------------------------

#include "pdf/image/Folvane.Jbig2.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>

inline TTestBitmap TestFromImage(const TpdfJbig2Image& AImage)
{
  TTestBitmap b(AImage.Width, AImage.Height);
  for (size_t i = 0; i < b.P.size(); ++i) b.P[i] = uint8_t(AImage.Pixels[qsizetype(i)]);
  return b;
}

// The page jbig2dec decodes from an embedded stream (and its globals); an empty bitmap with
// W = -1 when jbig2dec fails.
inline TTestBitmap TestJbig2dec(const QByteArray& AStream, const QByteArray& AGlobals = {})
{
  // Numbers the files so that calls within one process do not overwrite each other.
  static int32_t counter = 0;
  const QString dir = FvTestTempDir();
  const QString stem = dir + "/s" + QString::number(++counter);
  FvTestWriteFile(stem + ".jb2", AStream);
  QStringList args{"-q", "-t", "pbm", "-o", stem + ".pbm"};
  if (AGlobals.isEmpty()) {
    // The streams have no JBIG2 file header, which -e tells the tool. With globals it is given two
    // files, the globals first.
    args << "-e" << stem + ".jb2";
  } else {
    FvTestWriteFile(stem + ".glob", AGlobals);
    args << stem + ".glob" << stem + ".jb2";
  }
  TTestBitmap bad;
  bad.W = -1;
  const TFvToolResult r = FvTestRunTool("jbig2dec", args);
  if (r.ExitCode != 0) return bad;
  const QByteArray pbm = FvTestReadFile(stem + ".pbm");
  // "P4\n<w> <h>\n" then packed rows, 1 black.
  const QList<QByteArray> head = pbm.left(64).split('\n');
  if (head.size() < 3 || head[0] != "P4") return bad;
  const QList<QByteArray> wh = head[1].split(' ');
  if (wh.size() != 2) return bad;
  TTestBitmap b(wh[0].toInt(), wh[1].toInt());
  // Both header lines and their newlines: "P4" and "75 41" give 2 + 5 + 2 = 9.
  const qsizetype start = head[0].size() + head[1].size() + 2;
  const int32_t stride = (b.W + 7) / 8;
  // Checked before the loop, which indexes the rows without further tests.
  if (pbm.size() < start + qsizetype(stride) * b.H) return bad;
  // The leftmost pixel is the highest bit of its byte: x = 10 is bit 5 of byte 1.
  for (int32_t y = 0; y < b.H; ++y)
    for (int32_t x = 0; x < b.W; ++x)
      b.Set(x, y, (uint8_t(pbm[start + y * stride + x / 8]) >> (7 - x % 8)) & 1);
  return b;
}

inline std::string TestDescribe(const TTestBitmap& B)
{
  return std::to_string(B.W) + "x" + std::to_string(B.H);
}
