#include "pdf/convert/Folvane.TiffWrite.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Objects.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

void Put16(QByteArray& D, uint32_t V) {
  D.append(char(V & 0xFF));
  D.append(char((V >> 8) & 0xFF));
}

void Put32(QByteArray& D, uint32_t V) {
  Put16(D, V & 0xFFFF);
  Put16(D, V >> 16);
}

void Set32(QByteArray& D, qsizetype P, uint32_t V) {
  for (int i = 0; i < 4; ++i) D[P + i] = char((V >> (8 * i)) & 0xFF);
}


// Offsets are 32-bit: a file that grows past them would be silently corrupt.
void CheckRoom(const QByteArray& AOut, int64_t AMore, int64_t AMax) {
  if (int64_t(AOut.size()) + AMore > AMax)
    throw EpdfError(QStringLiteral("TIFF-Datei würde größer als 4 GiB; bitte weniger Seiten oder eine kleinere Auflösung wählen."));
}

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
      if (entered == 4093) {
        w.Write(256, width);
        table.clear();
        next = 258;
        width = 9;
      } else if (next > (1u << width) - 1) {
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
  const int64_t max = std::min<int64_t>(AMaxSize, 0xFFFFFFFF);
  const int mode = AMode == 0 || AMode == 1 ? AMode : 2;
  const int comp = ACompression == 1 || ACompression == 2 ? ACompression : 0;
  QByteArray out;
  out.append("II", 2);
  Put16(out, 42);
  qsizetype link = out.size();
  Put32(out, 0);
  for (const TpdfTiffSource& s : ASources) {
    const int64_t w = std::max(0, s.Width);
    const int64_t h = std::max(0, s.Height);
    if (int64_t(s.Pixels.size()) < w * h * 4)
      throw EpdfError(QStringLiteral("TIFF: Seitenbild ist kleiner als seine Größe angibt."));
    const int samples = mode == 0 ? 3 : 1;
    const int bits = mode == 2 ? 1 : 8;
    const int64_t rowLen = (w * samples * bits + 7) / 8;
    CheckRoom(out, rowLen * h, max);
    QByteArray raw(qsizetype(rowLen * h), '\0');
    const auto* px = reinterpret_cast<const uint8_t*>(s.Pixels.constData());
    auto* dst = reinterpret_cast<uint8_t*>(raw.data());
    for (int64_t r = 0; r < h; ++r) {
      for (int64_t c = 0; c < w; ++c) {
        const uint8_t* q = px + (r * w + c) * 4;
        const uint32_t grey = (uint32_t(q[0]) * 299 + uint32_t(q[1]) * 587 + uint32_t(q[2]) * 114) / 1000;
        if (mode == 0) {
          uint8_t* d = dst + r * rowLen + 3 * c;
          d[0] = q[0];
          d[1] = q[1];
          d[2] = q[2];
        } else if (mode == 1) {
          dst[r * rowLen + c] = uint8_t(grey);
        } else if (grey < 128) {
          dst[r * rowLen + c / 8] |= uint8_t(128 >> (c % 8));
        }
      }
    }
    const QByteArray strip = comp == 1 ? PdfDeflate(raw, 6) : comp == 2 ? TiffLzwEncode(raw) : raw;
    // Strip, padding, bit depths, resolution and the directory must all stay addressable.
    CheckRoom(out, int64_t(strip.size()) + 1 + 8 + 8 + 2 + 12 * 12 + 4, max);
    const uint32_t stripOffset = uint32_t(out.size());
    out += strip;
    if (out.size() % 2) out.append('\0');
    uint32_t bpsOffset = 0;
    if (mode == 0) {
      bpsOffset = uint32_t(out.size());
      Put16(out, 8);
      Put16(out, 8);
      Put16(out, 8);
      Put16(out, 0);
    }
    const uint32_t resOffset = uint32_t(out.size());
    const double dpi = s.Dpi > 0 ? s.Dpi : 150;
    Put32(out, uint32_t(std::nearbyint(dpi * 100)));
    Put32(out, 100);
    Set32(out, link, uint32_t(out.size()));
    Put16(out, 12);
    Entry(out, 256, 4, 1, uint32_t(w));
    Entry(out, 257, 4, 1, uint32_t(h));
    Entry(out, 258, 3, mode == 0 ? 3 : 1, mode == 0 ? bpsOffset : uint32_t(bits));
    Entry(out, 259, 3, 1, comp == 1 ? 8 : comp == 2 ? 5 : 1);
    Entry(out, 262, 3, 1, mode == 0 ? 2 : mode == 1 ? 1 : 0);
    Entry(out, 273, 4, 1, stripOffset);
    Entry(out, 277, 3, 1, uint32_t(samples));
    Entry(out, 278, 4, 1, uint32_t(h));
    Entry(out, 279, 4, 1, uint32_t(strip.size()));
    Entry(out, 282, 5, 1, resOffset);
    Entry(out, 283, 5, 1, resOffset);
    Entry(out, 296, 3, 1, 2);
    link = out.size();
    Put32(out, 0);
  }
  return out;
}
