/*
 * Turns a sample callback into the bytes of a PNG held in memory. TestEncodePng packs the samples
 * into rows, filters each row against the unfiltered row above, compresses the result and frames
 * it with TestPngChunk. TTestPng carries the header fields and the bodies of the optional chunks;
 * the caller has to choose a colour type, depth and palette that fit together.
 */
#pragma once
// Helpers of the writer tests: a PNG encoder for every colour type, depth, filter and Adam7
// (so the decoder sees what other encoders write).

#include "platform/testing/FvTestUtil.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <vector>

struct TTestPng {
  int Width = 0;
  int Height = 0;
  int ColorType = 0;
  int Depth = 8;
  bool Interlace = false;
  QByteArray Palette;  // PLTE body
  QByteArray Trns;     // tRNS body
};

inline void TestPngChunk(QByteArray& AOut, const char* AType, const QByteArray& AData)
{
  const uint32_t len = uint32_t(AData.size());
  for (int s = 24; s >= 0; s -= 8) AOut.append(char(len >> s));
  // The CRC covers the type and the data but not the length, so these two are joined first.
  QByteArray body(AType, 4);
  body.append(AData);
  AOut.append(body);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
  for (int s = 24; s >= 0; s -= 8) AOut.append(char(crc >> s));
}

// Encodes ASample(x, y, channel) (values up to 2^depth − 1) with the rows' filter types
// cycling through 0 to 4.
inline QByteArray TestEncodePng(const TTestPng& P, const std::function<int(int, int, int)>& ASample)
{
  const int channels = P.ColorType == 2 ? 3 : P.ColorType == 4 ? 2 : P.ColorType == 6 ? 4 : 1;
  // Distance in bytes to the left neighbour the filters use: three channels at 16 bits give 6,
  // while one channel at 1 bit gives 0 and is raised to 1.
  const int bpp = std::max(1, channels * P.Depth / 8);
  static const int kSX[7] = {0, 4, 0, 2, 0, 1, 0}, kDX[7] = {8, 8, 4, 4, 2, 2, 1};
  static const int kSY[7] = {0, 0, 4, 0, 2, 0, 1}, kDY[7] = {8, 8, 8, 4, 4, 2, 2};
  QByteArray raw;
  int filterCycle = 0;
  for (int pass = 0; pass < (P.Interlace ? 7 : 1); ++pass) {
    const int sx = P.Interlace ? kSX[pass] : 0, dx = P.Interlace ? kDX[pass] : 1;
    const int sy = P.Interlace ? kSY[pass] : 0, dy = P.Interlace ? kDY[pass] : 1;
    // An empty Adam7 pass adds no rows and so no filter bytes. At width 4 the second pass, which
    // starts at x = 4, is skipped.
    if (sx >= P.Width || sy >= P.Height) continue;
    const int pw = (P.Width - sx + dx - 1) / dx, ph = (P.Height - sy + dy - 1) / dy;
    const int rowBytes = (pw * channels * P.Depth + 7) / 8;
    std::vector<uint8_t> prev(size_t(rowBytes), 0);
    for (int r = 0; r < ph; ++r) {
      std::vector<uint8_t> row(size_t(rowBytes), 0);
      for (int i = 0; i < pw; ++i)
        for (int c = 0; c < channels; ++c) {
          const int v = ASample(sx + i * dx, sy + r * dy, c);
          const int s = i * channels + c;
          if (P.Depth == 16) {
            row[size_t(2 * s)] = uint8_t(v >> 8);
            row[size_t(2 * s + 1)] = uint8_t(v);
          } else if (P.Depth == 8) {
            row[size_t(s)] = uint8_t(v);
          } else {
            const int bit = s * P.Depth;
            // Samples fill a byte from its high bits: at depth 2 the second sample has bit = 2 and
            // is shifted by 8 - 2 - 2 = 4.
            row[size_t(bit / 8)] |= uint8_t(v << (8 - P.Depth - bit % 8));
          }
        }
      const int f = filterCycle++ % 5;
      raw.append(char(f));
      for (int i = 0; i < rowBytes; ++i) {
        const int a = i >= bpp ? row[size_t(i - bpp)] : 0, b = prev[size_t(i)], c = i >= bpp ? prev[size_t(i - bpp)] : 0;
        int pred = 0;
        if (f == 1) pred = a;
        else if (f == 2) pred = b;
        else if (f == 3) pred = (a + b) / 2;
        else if (f == 4) {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
        }
        raw.append(char(uint8_t(row[size_t(i)] - pred)));
      }
      // Kept unfiltered, since a decoder predicts from restored bytes. Each pass starts again with
      // a row of zeros.
      prev = row;
    }
  }
  QByteArray out("\x89PNG\r\n\x1a\n", 8);
  QByteArray ihdr;
  for (int v : {P.Width, P.Height})
    for (int s = 24; s >= 0; s -= 8) ihdr.append(char(uint32_t(v) >> s));
  ihdr.append(char(P.Depth)).append(char(P.ColorType)).append('\0').append('\0').append(char(P.Interlace ? 1 : 0));
  TestPngChunk(out, "IHDR", ihdr);
  if (!P.Palette.isEmpty()) TestPngChunk(out, "PLTE", P.Palette);
  if (!P.Trns.isEmpty()) TestPngChunk(out, "tRNS", P.Trns);
  uLongf len = compressBound(uLong(raw.size()));
  QByteArray z(qsizetype(len), '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), 6);
  // compress2 has put the real length into len; the rest of the buffer is cut off.
  z.resize(qsizetype(len));
  // Split IDAT in two to check that the chunks are joined.
  TestPngChunk(out, "IDAT", z.left(z.size() / 2));
  TestPngChunk(out, "IDAT", z.mid(z.size() / 2));
  TestPngChunk(out, "IEND", QByteArray());
  return out;
}
