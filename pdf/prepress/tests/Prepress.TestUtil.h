#pragma once
// Small helpers of the prepress tests: PDF files written from object bodies, and the 8-bit
// separations of Ghostscript's tiffsep device read back.

#include "pdf/core/Folvane.Document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// A PDF whose objects 1..n are ABodies (object 1 the catalog); AVersion is the header version
// and ATrailerExtra goes into the trailer dictionary.
inline QByteArray FvPrepressPdf(const std::vector<QByteArray>& ABodies, const QByteArray& AVersion = "1.4",
                                const QByteArray& ATrailerExtra = QByteArray())
{
  QByteArray out = "%PDF-" + AVersion + "\n%\xE2\xE3\xCF\xD3\n";
  std::vector<qsizetype> offsets;
  for (size_t i = 0; i < ABodies.size(); ++i) {
    offsets.push_back(out.size());
    out += QByteArray::number(qsizetype(i + 1)) + " 0 obj\n" + ABodies[i] + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(qsizetype(ABodies.size() + 1)) + "\n0000000000 65535 f \n";
  for (qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(qsizetype(ABodies.size() + 1)) + " /Root 1 0 R " + ATrailerExtra +
         " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

// A stream object body with its length.
inline QByteArray FvPrepressStream(const QByteArray& ADict, const QByteArray& AData)
{
  return "<< " + ADict + " /Length " + QByteArray::number(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// An uncompressed 8-bit grey TIFF (little or big endian, strips): the samples row by row, or
// empty when the file is not of that kind.
inline QByteArray FvReadGrayTiff(const QByteArray& AData, int& AWidth, int& AHeight)
{
  AWidth = AHeight = 0;
  if (AData.size() < 8) return {};
  const bool le = AData.startsWith("II");
  auto u16 = [&](qsizetype p) -> uint32_t {
    if (p < 0 || p + 2 > AData.size()) return 0;
    const auto a = uint8_t(AData[p]), b = uint8_t(AData[p + 1]);
    return le ? uint32_t(a | b << 8) : uint32_t(a << 8 | b);
  };
  auto u32 = [&](qsizetype p) -> uint32_t {
    if (p < 0 || p + 4 > AData.size()) return 0;
    return le ? u16(p) | u16(p + 2) << 16 : u16(p) << 16 | u16(p + 2);
  };
  const qsizetype ifd = u32(4);
  const uint32_t entries = u16(ifd);
  std::vector<uint32_t> offsets, counts;
  uint32_t compression = 1, bits = 8, samples = 1;
  for (uint32_t i = 0; i < entries; ++i) {
    const qsizetype e = ifd + 2 + qsizetype(i) * 12;
    const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    auto value = [&](uint32_t k) -> uint32_t {
      const uint32_t size = type == 3 ? 2 : 4;
      const qsizetype base = count * size <= 4 ? e + 8 : qsizetype(u32(e + 8));
      return type == 3 ? u16(base + qsizetype(k) * 2) : u32(base + qsizetype(k) * 4);
    };
    if (tag == 256) AWidth = int(value(0));
    if (tag == 257) AHeight = int(value(0));
    if (tag == 258) bits = value(0);
    if (tag == 259) compression = value(0);
    if (tag == 277) samples = value(0);
    if (tag == 273)
      for (uint32_t k = 0; k < count; ++k) offsets.push_back(value(k));
    if (tag == 279)
      for (uint32_t k = 0; k < count; ++k) counts.push_back(value(k));
  }
  if (compression != 1 || bits != 8 || samples != 1 || offsets.size() != counts.size()) return {};
  QByteArray pixels;
  for (size_t k = 0; k < offsets.size(); ++k) pixels += AData.mid(offsets[k], counts[k]);
  if (pixels.size() < qsizetype(AWidth) * AHeight) return {};
  pixels.truncate(qsizetype(AWidth) * AHeight);
  return pixels;
}
