// deps: fv_pdf_image fv_pdf_core
// Decodes every page of a JBIG2 file (sequential organisation, with or without the file
// header) the way PDF embeds it: the segments without a page go to the globals, each page's
// segments to its own stream. Every page is decoded and packed as PDF samples, REPEAT times.
// Prints the pages and the black pixels of the last round. Usage: DecodeJbig2 <file.jb2> [REPEAT]
#include "pdf/image/Folvane.Jbig2.h"

#include <QFile>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

uint32_t Be(const QByteArray& AData, qsizetype APos, int32_t ABytes)
{
  uint32_t v = 0;
  for (int32_t i = 0; i < ABytes; ++i) v = v << 8 | uint8_t(AData[APos + i]);
  return v;
}

// Splits the segments by page association; returns false for data it cannot walk.
bool SplitPages(const QByteArray& AData, QByteArray& AGlobals, std::map<uint32_t, QByteArray>& APages)
{
  qsizetype p = 0;
  static const QByteArray kId("\x97JB2\r\n\x1A\n", 8);
  if (AData.startsWith(kId)) p = (uint8_t(AData[8]) & 2) ? 9 : 13;
  while (AData.size() - p >= 11) {
    const qsizetype start = p;
    const uint32_t number = Be(AData, p, 4);
    const uint32_t flags = uint8_t(AData[p + 4]);
    p += 5;
    uint32_t count = uint8_t(AData[p]) >> 5;
    if (count == 7) {
      count = Be(AData, p, 4) & 0x1FFFFFFF;
      p += 4 + (count >> 3) + 1;
    } else {
      p += 1;
    }
    p += qsizetype(count) * (number <= 256 ? 1 : (number <= 65536 ? 2 : 4));
    const int32_t pageBytes = (flags & 0x40) ? 4 : 1;
    if (p + pageBytes + 4 > AData.size()) return false;
    const uint32_t page = Be(AData, p, pageBytes);
    p += pageBytes;
    const uint32_t length = Be(AData, p, 4);
    p += 4;
    if (length == 0xFFFFFFFF || p + qsizetype(length) > AData.size()) return false;
    p += length;
    (page == 0 ? AGlobals : APages[page]) += AData.mid(start, p - start);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: DecodeJbig2 <file.jb2> [REPEAT]\n");
    return 2;
  }
  QFile f(QString::fromLocal8Bit(argv[1]));
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const QByteArray data = f.readAll();
  const int32_t repeat = argc == 3 ? std::max(1, std::atoi(argv[2])) : 1;
  QByteArray globals;
  std::map<uint32_t, QByteArray> pages;
  if (!SplitPages(data, globals, pages)) {
    std::fprintf(stderr, "cannot split %s into pages\n", argv[1]);
    return 1;
  }
  int64_t black = 0;
  try {
    for (int32_t r = 0; r < repeat; ++r) {
      for (const auto& [page, stream] : pages) {
        const TpdfJbig2Image img = PdfDecodeJbig2(stream, globals);
        const QByteArray bits = PdfJbig2ToBits(img);
        if (r + 1 < repeat) continue;
        // Counted once, outside the measured work as far as possible: zero bits are black.
        // Eight bytes at a time, without the popcount instruction the baseline target lacks.
        qsizetype i = 0;
        for (; i + 8 <= bits.size(); i += 8) {
          uint64_t v;
          std::memcpy(&v, bits.constData() + i, 8);
          v = ~v;
          v = v - ((v >> 1) & 0x5555555555555555ull);
          v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
          v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
          black += int64_t((v * 0x0101010101010101ull) >> 56);
        }
        for (; i < bits.size(); ++i) black += 8 - std::popcount(uint32_t(uint8_t(bits[i])));
      }
    }
  } catch (const EpdfJbig2Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("%zu pages, %lld black pixels in the last round\n", pages.size(), static_cast<long long>(black));
  return 0;
}
