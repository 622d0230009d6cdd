/*
 * Builds the file in one growing buffer: pixels are reduced to the target format and appended as
 * strips, then the page's tables and directory follow behind them. The directories form a linked
 * list, and FLink holds the position of the last link, which stays zero until the next EndPage
 * patches it. PdfWriteTiff drives TpdfTiffWriter with one strip for each source. Room is checked
 * before bytes are added, so that offsets stay within FMax.
 */
#include "pdf/convert/Folvane.TiffWrite.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Objects.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace {

void Put16(QByteArray& D, uint32_t V) {
  D.append(char(V & 0xFF));
  D.append(char((V >> 8) & 0xFF));
}

void Put32(QByteArray& D, uint32_t V) {
  Put16(D, V & 0xFFFF);
  Put16(D, V >> 16);
}

// Overwrites four bytes already in the buffer, low byte first like Put32; P + 3 must lie inside
// it.
void Set32(QByteArray& D, qsizetype P, uint32_t V) {
  for (int i = 0; i < 4; ++i) D[P + i] = char((V >> (8 * i)) & 0xFF);
}


// Offsets are 32-bit: a file that grows past them would be silently corrupt.
void CheckRoom(const QByteArray& AOut, int64_t AMore, int64_t AMax) {
  if (int64_t(AOut.size()) + AMore > AMax)
    throw EpdfError(QStringLiteral("TIFF-Datei würde größer als 4 GiB; bitte weniger Seiten oder eine kleinere Auflösung wählen."));
}

// Writes one 12-byte directory entry. A single SHORT sits in the first two bytes of the value
// field. Data longer than four bytes, such as three SHORTs, must already be in the file, with its
// offset passed as AValue.
void Entry(QByteArray& D, uint16_t ATag, uint16_t AType, uint32_t ACount, uint32_t AValue) {
  Put16(D, ATag);
  Put16(D, AType);
  Put32(D, ACount);
  if (AType == 3 && ACount == 1) {
    Put16(D, AValue);
    Put16(D, 0);
  } else {
    Put32(D, AValue);
  }
}

class TBitWriter {
public:
  QByteArray Out;
  // Packs codes highest bit first. ACode must fit in AWidth bits, or it would spoil bits still
  // waiting in FAcc. Writing 256 in 9 bits emits 0x80 and keeps one zero bit.
  void Write(uint32_t ACode, int AWidth) {
    FAcc = (FAcc << AWidth) | ACode;
    FBits += AWidth;
    while (FBits >= 8) {
      FBits -= 8;
      Out.append(char((FAcc >> FBits) & 0xFF));
    }
    FAcc &= (uint64_t(1) << FBits) - 1;
  }
  void Flush() {
    if (FBits > 0) Out.append(char((FAcc << (8 - FBits)) & 0xFF));
    FBits = 0;
    FAcc = 0;
  }

private:
  uint64_t FAcc = 0;
  int FBits = 0;
};

}  // namespace

// Codes below 256 are single bytes, 256 clears the table, 257 ends the data and new strings start
// at 258. cur is the code of the longest string matched so far. Empty input still yields the clear
// and end codes.
QByteArray TiffLzwEncode(const QByteArray& AData) {
  TBitWriter w;
  std::unordered_map<uint32_t, uint32_t> table;
  uint32_t next = 258;
  int width = 9;
  w.Write(256, width);
  if (!AData.isEmpty()) {
    const auto* p = reinterpret_cast<const uint8_t*>(AData.constData());
    uint32_t cur = p[0];
    for (qsizetype i = 1; i < AData.size(); ++i) {
      const uint8_t c = p[i];
      const uint32_t key = (cur << 8) | c;
      auto found = table.find(key);
      if (found != table.end()) {
        cur = found->second;
        continue;
      }
      w.Write(cur, width);
      const uint32_t entered = next;
      table.emplace(key, next++);
      // The table is dropped while codes are still 12 bits wide, the most that TIFF LZW allows.
      if (entered == 4093) {
        w.Write(256, width);
        table.clear();
        next = 258;
        width = 9;
      } else if (next > (1u << width) - 1) {
        // Entering 511 makes next 512, so the following code takes 10 bits. Readers count entries
        // to switch at the same code, so this point must not move.
        ++width;
      }
      cur = c;
    }
    w.Write(cur, width);
  }
  w.Write(257, width);
  w.Flush();
  return w.Out;
}

QByteArray PdfWriteTiff(const std::vector<TpdfTiffSource>& ASources, int32_t AMode, int32_t ACompression) {
  return PdfWriteTiff(ASources, AMode, ACompression, int64_t(0xFFFFFFFF));
}

QByteArray PdfWriteTiff(const std::vector<TpdfTiffSource>& ASources, int32_t AMode, int32_t ACompression,
                        int64_t AMaxSize) {
  TpdfTiffWriter writer(AMode, ACompression, AMaxSize);
  for (const TpdfTiffSource& s : ASources) {
    const int64_t w = std::max(0, s.Width);
    const int64_t h = std::max(0, s.Height);
    if (int64_t(s.Pixels.size()) < w * h * 4)
      throw EpdfError(QStringLiteral("TIFF: Seitenbild ist kleiner als seine Größe angibt."));
    writer.BeginPage(int32_t(w), int32_t(h), s.Dpi);
    writer.AddStrip(s.Pixels, int32_t(h));
    writer.EndPage();
  }
  return writer.Finish();
}

TpdfTiffWriter::TpdfTiffWriter(int32_t AMode, int32_t ACompression, int64_t AMaxSize)
    : FMode(AMode == 0 || AMode == 1 ? AMode : 2),
      FComp(ACompression == 1 || ACompression == 2 ? ACompression : 0),
      FMax(std::min<int64_t>(AMaxSize, 0xFFFFFFFF)) {
  FOut.append("II", 2);
  Put16(FOut, 42);
  FLink = FOut.size();
  Put32(FOut, 0);
}

void TpdfTiffWriter::BeginPage(int32_t AWidth, int32_t AHeight, double ADpi) {
  FWidth = std::max(0, AWidth);
  FHeight = std::max(0, AHeight);
  FDpi = ADpi;
  FRowsDone = 0;
  FRowsPerStrip = 0;
  FOffsets.clear();
  FCounts.clear();
}

void TpdfTiffWriter::AddStrip(const QByteArray& ARgba, int32_t ARows) {
  const int64_t w = FWidth;
  // Surplus rows are cut off: on a page of 100 rows with 90 done, a strip of 20 counts as 10, and
  // only those need pixels.
  const int64_t h = std::clamp<int64_t>(ARows, 0, FHeight - FRowsDone);
  if (int64_t(ARgba.size()) < w * h * 4)
    throw EpdfError(QStringLiteral("TIFF: Seitenbild ist kleiner als seine Größe angibt."));
  // Every strip but the last has the rows of the first.
  if (FOffsets.empty()) FRowsPerStrip = int32_t(h);
  const int samples = FMode == 0 ? 3 : 1;
  const int bits = FMode == 2 ? 1 : 8;
  // Rows are padded to whole bytes: 10 pixels in black and white take 2 bytes.
  const int64_t rowLen = (w * samples * bits + 7) / 8;
  CheckRoom(FOut, rowLen * h, FMax);
  QByteArray raw(qsizetype(rowLen * h), '\0');
  const auto* px = reinterpret_cast<const uint8_t*>(ARgba.constData());
  auto* dst = reinterpret_cast<uint8_t*>(raw.data());
  for (int64_t r = 0; r < h; ++r) {
    for (int64_t c = 0; c < w; ++c) {
      const uint8_t* q = px + (r * w + c) * 4;
      const uint32_t grey = (uint32_t(q[0]) * 299 + uint32_t(q[1]) * 587 + uint32_t(q[2]) * 114) / 1000;
      if (FMode == 0) {
        uint8_t* d = dst + r * rowLen + 3 * c;
        d[0] = q[0];
        d[1] = q[1];
        d[2] = q[2];
      } else if (FMode == 1) {
        dst[r * rowLen + c] = uint8_t(grey);
      } else if (grey < 128) {
        // A set bit means black, and raw starts zeroed, so white pixels and the padding need no
        // write. Pure red has grey 76 and becomes black.
        dst[r * rowLen + c / 8] |= uint8_t(128 >> (c % 8));
      }
    }
  }
  const QByteArray strip = FComp == 1 ? PdfDeflate(raw, 6) : FComp == 2 ? TiffLzwEncode(raw) : raw;
  // Checked again because compressed data can be longer than raw; the extra byte is the padding
  // below.
  CheckRoom(FOut, int64_t(strip.size()) + 1, FMax);
  FOffsets.push_back(uint32_t(FOut.size()));
  FCounts.push_back(uint32_t(strip.size()));
  FOut += strip;
  // Keeps the next offset even, as TIFF wants; the strip's count leaves the padding out.
  if (FOut.size() % 2) FOut.append('\0');
  FRowsDone += h;
}

void TpdfTiffWriter::EndPage() {
  if (FOffsets.empty() || FRowsDone < FHeight)
    throw EpdfError(QStringLiteral("TIFF: Seitenbild ist kleiner als seine Größe angibt."));
  const int samples = FMode == 0 ? 3 : 1;
  const int bits = FMode == 2 ? 1 : 8;
  const uint32_t strips = uint32_t(FOffsets.size());
  // Bit depths, resolution, strip tables and the directory must all stay addressable.
  CheckRoom(FOut, 8 + 8 + (strips > 1 ? 8 * int64_t(strips) : 0) + 2 + 12 * 12 + 4, FMax);
  uint32_t bpsOffset = 0;
  if (FMode == 0) {
    bpsOffset = uint32_t(FOut.size());
    Put16(FOut, 8);
    Put16(FOut, 8);
    Put16(FOut, 8);
    Put16(FOut, 0);
  }
  const uint32_t resOffset = uint32_t(FOut.size());
  const double dpi = FDpi > 0 ? FDpi : 150;
  // Resolution is a fraction over 100: 72.5 dpi becomes 7250/100.
  Put32(FOut, uint32_t(std::nearbyint(dpi * 100)));
  Put32(FOut, 100);
  // One strip's offset and length fit into their entries; more strips need tables, and the entries
  // then point to those.
  uint32_t offsets = FOffsets[0], counts = FCounts[0];
  if (strips > 1) {
    offsets = uint32_t(FOut.size());
    for (const uint32_t o : FOffsets) Put32(FOut, o);
    counts = uint32_t(FOut.size());
    for (const uint32_t c : FCounts) Put32(FOut, c);
  }
  Set32(FOut, FLink, uint32_t(FOut.size()));
  // Must equal the number of entries below, which TIFF requires in ascending tag order.
  Put16(FOut, 12);
  Entry(FOut, 256, 4, 1, uint32_t(FWidth));
  Entry(FOut, 257, 4, 1, uint32_t(FHeight));
  Entry(FOut, 258, 3, FMode == 0 ? 3 : 1, FMode == 0 ? bpsOffset : uint32_t(bits));
  Entry(FOut, 259, 3, 1, FComp == 1 ? 8 : FComp == 2 ? 5 : 1);
  Entry(FOut, 262, 3, 1, FMode == 0 ? 2 : FMode == 1 ? 1 : 0);
  Entry(FOut, 273, 4, strips, offsets);
  Entry(FOut, 277, 3, 1, uint32_t(samples));
  Entry(FOut, 278, 4, 1, uint32_t(strips > 1 ? FRowsPerStrip : FHeight));
  Entry(FOut, 279, 4, strips, counts);
  Entry(FOut, 282, 5, 1, resOffset);
  Entry(FOut, 283, 5, 1, resOffset);
  Entry(FOut, 296, 3, 1, 2);
  FLink = FOut.size();
  Put32(FOut, 0);
}

// The header leaves with the buffer, so no page can be added afterwards.
QByteArray TpdfTiffWriter::Finish() { return std::exchange(FOut, QByteArray()); }
