/*
 * Turns a TIFF byte array into one image per full-size directory. PdfReadTiff walks the directory
 * chain, ReadTag loads each entry into a TDir through the bounds-checked TReader, and the tag
 * values then select strips or tiles. Each unit is decompressed to an exact size, has its
 * differencing undone and is copied into one zero-filled buffer, which is finally reshaped by
 * sample layout and photometric value; JPEG units take a branch of their own. Broken tag structure
 * raises EpdfError, while image data that ends early is filled up with zero bytes. The tag value
 * budget is shared by all directories of a file.
 */
#include "pdf/convert/Folvane.Tiff.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/image/Folvane.CCITT.h"
#include "pdf/image/Folvane.Jpeg.h"

#include <algorithm>

namespace {

// Offsets come from the file, so each read checks its range and throws instead of running past the
// end. Positions are 64-bit, so adding to a 32-bit file offset cannot wrap.
struct TReader {
  QByteArray D;
  bool LE = true;

  // Tag values the whole file may still keep: every value stands on a byte of the file, but
  // tags may point at the same bytes.
  mutable int64_t ValueBudget = 0;

  uint32_t U8(int64_t P) const {
    if (P < 0 || P >= D.size()) throw EpdfError(QStringLiteral("TIFF: unerwartetes Ende."));
    return uint8_t(D[qsizetype(P)]);
  }
  uint32_t U16(int64_t P) const {
    if (P < 0 || P + 2 > D.size()) throw EpdfError(QStringLiteral("TIFF: unerwartetes Ende."));
    const uint32_t a = uint8_t(D[qsizetype(P)]), b = uint8_t(D[qsizetype(P + 1)]);
    return LE ? a | (b << 8) : (a << 8) | b;
  }
  // Both halves are already in file byte order, so only their places differ: 2A 00 00 00 with LE
  // gives a = 0x2A, b = 0, and 00 00 00 2A without it gives a = 0, b = 0x2A; both yield 42.
  uint32_t U32(int64_t P) const {
    if (P < 0 || P + 4 > D.size()) throw EpdfError(QStringLiteral("TIFF: unerwartetes Ende."));
    const uint32_t a = U16(P), b = U16(P + 2);
    return LE ? a | (b << 16) : (a << 16) | b;
  }
};

struct TTag {
  uint16_t Id = 0;
  std::vector<int64_t> Values;
  // Only the first fraction of a rational tag; stays 0 for an empty tag or a zero denominator.
  // Values stays empty for such tags.
  double Rational = 0;
  // A position in the file even for values stored inside the entry, so Bytes can treat both cases
  // alike.
  int64_t Offset = 0;
  // The count as stored in the file; Values can be shorter because ReadTag caps it.
  uint32_t Count = 0;
};

int TypeSize(uint32_t AType) {
  switch (AType) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
  }
}

TTag ReadTag(const TReader& R, int64_t P) {
  TTag t;
  t.Id = uint16_t(R.U16(P));
  const uint32_t type = R.U16(P + 2);
  t.Count = R.U32(P + 4);
  // Up to four bytes of values sit in the entry itself: two 16-bit values are read at P + 8, three
  // need 6 bytes and are reached through the offset stored there. The product is taken in 64 bits
  // because 8 * 0x20000000 would wrap to 0 in 32 bits and pass as inline.
  t.Offset = int64_t(TypeSize(type)) * t.Count <= 4 ? P + 8 : int64_t(R.U32(P + 8));
  if (type == 5 || type == 10) {
    if (t.Count > 0) {
      const uint32_t num = R.U32(t.Offset), den = R.U32(t.Offset + 4);
      if (den != 0) t.Rational = double(num) / double(den);
    }
    return t;
  }
  const uint32_t n = std::min<uint32_t>(t.Count, 1048576);
  // Values past the end are an error before anything is kept for them.
  if (t.Offset < 0 || t.Offset + int64_t(TypeSize(type)) * n > R.D.size())
    throw EpdfError(QStringLiteral("TIFF: unerwartetes Ende."));
  // The budget is mutable so that it can be drawn down through the const reader. Without it, many
  // entries pointing at the same bytes could multiply memory, as each value takes eight bytes
  // here.
  R.ValueBudget -= n;
  if (R.ValueBudget < 0) throw EpdfError(QStringLiteral("TIFF: zu viele Tag-Werte."));
  t.Values.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (type == 3 || type == 8) t.Values.push_back(R.U16(t.Offset + 2 * int64_t(i)));
    else if (type == 4 || type == 9) t.Values.push_back(R.U32(t.Offset + 4 * int64_t(i)));
    else t.Values.push_back(R.U8(t.Offset + i));
  }
  return t;
}

class TDir {
public:
  std::vector<TTag> Tags;
  // The first tag with the id wins. The pointer refers into Tags and is valid only until that
  // vector changes.
  const TTag* Find(uint16_t AId) const {
    for (const TTag& t : Tags)
      if (t.Id == AId) return &t;
    return nullptr;
  }
  // Unlike Find, this passes over tags without values, so an empty or rational tag yields the
  // default.
  int64_t Value(uint16_t AId, int64_t ADefault) const {
    for (const TTag& t : Tags)
      if (t.Id == AId && !t.Values.empty()) return t.Values[0];
    return ADefault;
  }
  std::vector<int64_t> Values(uint16_t AId) const {
    const TTag* t = Find(AId);
    return t ? t->Values : std::vector<int64_t>();
  }
  double Rational(uint16_t AId) const {
    const TTag* t = Find(AId);
    return t ? t->Rational : 0;
  }
  // Takes Count as a number of bytes and cuts it at the end of the data.
  QByteArray Bytes(const QByteArray& AData, uint16_t AId) const {
    const TTag* t = Find(AId);
    if (!t || t->Offset < 0 || t->Offset >= AData.size()) return QByteArray();
    return AData.mid(qsizetype(t->Offset), qsizetype(std::min<int64_t>(t->Count, AData.size() - t->Offset)));
  }
};

// An offset outside the data gives an empty unit, and a count that is too long is shortened;
// Decompress then pads the missing part.
QByteArray Unit(const QByteArray& AData, int64_t AOffset, int64_t ACount) {
  if (AOffset < 0 || AOffset >= AData.size() || ACount <= 0) return QByteArray();
  return AData.mid(qsizetype(AOffset), qsizetype(std::min<int64_t>(ACount, AData.size() - AOffset)));
}

// Mirrors the bit order by swapping nibbles, then pairs, then single bits: 0x01 becomes 0x10,
// 0x40, 0x80.
uint8_t Reverse(uint8_t B) {
  B = uint8_t((B & 0xF0) >> 4 | (B & 0x0F) << 4);
  B = uint8_t((B & 0xCC) >> 2 | (B & 0x33) << 2);
  return uint8_t((B & 0xAA) >> 1 | (B & 0x55) << 1);
}

struct TParams {
  int64_t Compression = 1;
  int64_t FillOrder = 1;
  int64_t T4Options = 0;
  int64_t Predictor = 1;
  int64_t Samples = 1;
  int64_t Bits = 1;
};

// Returns exactly ARows * ARowLen bytes whatever the unit held. The callers copy that many bytes
// without checking again, so the trimming and padding at the end must stay.
QByteArray Decompress(const TParams& P, QByteArray AUnit, int64_t AWidth, int64_t ARows, int64_t ARowLen) {
  const int64_t expected = ARows * ARowLen;
  QByteArray out;
  switch (P.Compression) {
    case 1:
      out = AUnit.left(qsizetype(expected));
      break;
    case 2:
    case 3:
    case 4: {
      // AUnit is a by-value copy, so reversing its bits leaves the file data untouched.
      if (P.FillOrder == 2)
        for (char& c : AUnit) c = char(Reverse(uint8_t(c)));
      // Compression 4 passes -1, compression 2 passes 0, and compression 3 passes the lowest bit
      // of T4Options, so 0 or 1.
      const int32_t k = P.Compression == 4 ? -1 : P.Compression == 3 ? int32_t(P.T4Options & 1) : 0;
      PdfTryCcittDecode(AUnit, k, int32_t(AWidth), int32_t(ARows), true, P.Compression == 2, out);
      break;
    }
    case 5:
      out = PdfLzwDecode(AUnit, 1);
      break;
    case 8:
    case 32946:
      out = PdfInflate(AUnit);
      break;
    case 32773: {
      out.reserve(qsizetype(expected));
      for (qsizetype i = 0; i < AUnit.size() && out.size() < expected;) {
        // The control byte is signed: 2 copies the next 3 bytes, -3 repeats the next byte 4 times,
        // and -128 does nothing. The last run may overshoot the expected size and is cut below.
        const int n = int8_t(AUnit[i++]);
        if (n >= 0) {
          const qsizetype take = std::min<qsizetype>(n + 1, AUnit.size() - i);
          out.append(AUnit.mid(i, take));
          i += take;
        } else if (n != -128) {
          if (i >= AUnit.size()) break;
          out.append(QByteArray(1 - n, AUnit[i++]));
        }
      }
      break;
    }
    default:
      throw EpdfError(QStringLiteral("TIFF: Kompression %1 wird nicht unterstützt.").arg(P.Compression));
  }
  if (out.size() > expected) out.truncate(qsizetype(expected));
  if (out.size() < expected) out.append(QByteArray(qsizetype(expected - out.size()), '\0'));
  return out;
}

// Each byte was stored as the difference from the byte P.Samples before it. With three samples, 10
// 20 30 followed by 5 0 250 becomes 15 20 24, the last sum wrapping modulo 256. Going left to
// right matters, since each sum builds on a restored one, and each row starts afresh.
void UndoPredictor(const TParams& P, QByteArray& AUnit, int64_t ARowLen) {
  if (P.Predictor != 2 || P.Bits != 8 || ARowLen <= 0) return;
  auto* d = reinterpret_cast<uint8_t*>(AUnit.data());
  for (int64_t row = 0; row + ARowLen <= AUnit.size(); row += ARowLen)
    for (int64_t i = P.Samples; i < ARowLen; ++i) d[row + i] = uint8_t(d[row + i] + d[row + i - P.Samples]);
}

// The last condition limits pixels times samples to twice kPdfTiffMaxPixels, so an image with four
// samples may have only half that many pixels.
void CheckSize(int64_t AWidth, int64_t AHeight, int64_t ASamples) {
  // Each side first: the product of two sizes from the file must not overflow.
  if (AWidth > kPdfTiffMaxPixels || AHeight > kPdfTiffMaxPixels || AWidth * AHeight > kPdfTiffMaxPixels || AWidth * AHeight * std::max<int64_t>(1, ASamples) * 2 > 4 * kPdfTiffMaxPixels)
    throw EpdfError(QStringLiteral("TIFF: Bild ist zu groß (%1 × %2 Pixel).").arg(AWidth).arg(AHeight));
}

// The JPEG stream of one unit, with the shared tables merged in front.
QByteArray JpegStream(const QByteArray& ATables, const QByteArray& AUnit) {
  // The tables end with a two-byte end marker and the unit begins with a two-byte start marker;
  // dropping both leaves one continuous stream. Tables of four bytes or fewer hold no more than
  // those markers.
  if (ATables.size() > 4) return ATables.left(ATables.size() - 2) + AUnit.mid(2);
  return AUnit;
}

}  // namespace

bool PdfIsTiff(const QByteArray& AData) {
  // The explicit length 4 is needed because the literals contain a zero byte: without it the
  // second one would end after "MM". More than eight bytes are required, so the first directory
  // offset at 4 can be read.
  return AData.size() > 8 && (AData.startsWith(QByteArray("II\x2A\x00", 4)) || AData.startsWith(QByteArray("MM\x00\x2A", 4)));
}

std::vector<TpdfTiffPage> PdfReadTiff(const QByteArray& AData) {
  if (!PdfIsTiff(AData)) throw EpdfError(QStringLiteral("Keine TIFF-Datei."));
  TReader R{AData, AData[0] == 'I', 4 * int64_t(AData.size()) + 65536};
  std::vector<TpdfTiffPage> pages;
  int64_t offset = R.U32(4);
  // The cap on directories ends chains that point back to themselves.
  for (int dirs = 0; offset > 0 && offset < AData.size() && dirs < 2000; ++dirs) {
    const uint32_t count = R.U16(offset);
    TDir dir;
    for (uint32_t i = 0; i < count; ++i) dir.Tags.push_back(ReadTag(R, offset + 2 + 12 * int64_t(i)));
    // The link follows the 12-byte entries: a directory at 8 with 10 entries has it at 8 + 2 + 120
    // = 130.
    const int64_t next = R.U32(offset + 2 + 12 * int64_t(count));
    // Advanced before any continue below, otherwise a skipped directory would be read again and
    // again.
    offset = next;
    const int64_t width = dir.Value(256, 0);
    const int64_t height = dir.Value(257, 0);
    // Bit 0 of tag 254 marks a reduced-size copy of another image, which is not a page.
    if ((dir.Value(254, 0) & 1) || width < 1 || height < 1) continue;
    TParams p;
    p.Compression = dir.Value(259, 1);
    const int64_t photometric = dir.Value(262, 1);
    p.Samples = std::max<int64_t>(1, dir.Value(277, 1));
    p.Bits = dir.Value(258, 1);
    // A stored 0xFFFFFFFF, meaning a single strip, turns into -1 here and is then replaced by the
    // height.
    int64_t rowsPerStrip = int32_t(uint32_t(dir.Value(278, height)));
    if (rowsPerStrip < 1) rowsPerStrip = height;
    p.Predictor = dir.Value(317, 1);
    const int64_t planar = dir.Value(284, 1);
    p.FillOrder = dir.Value(266, 1);
    p.T4Options = dir.Value(292, 0);
    const bool extra = !dir.Values(338).empty();
    const int64_t tileW = dir.Value(322, 0);
    const int64_t tileH = dir.Value(323, 0);
    const bool tiled = tileW >= 1;
    const std::vector<int64_t> offs = dir.Values(tiled ? 324 : 273);
    const std::vector<int64_t> counts = dir.Values(tiled ? 325 : 279);
    // Taking the shorter list keeps both indexes valid for each unit.
    const size_t units = std::min(offs.size(), counts.size());
    // Checked ahead of CheckSize and the row lengths, so their products work with at most 16 bits
    // and 16 samples.
    if (p.Bits < 1 || p.Bits > 16 || p.Samples > 16) throw EpdfError(QStringLiteral("TIFF: Abtastwerte werden nicht unterstützt."));
    CheckSize(width, height, p.Samples);
    if (tiled && (tileH < 1 || tileW * tileH > kPdfTiffMaxPixels)) throw EpdfError(QStringLiteral("TIFF: Kachelgröße ungültig."));

    TpdfTiffPage page;
    double rx = dir.Rational(282), ry = dir.Rational(283);
    const int64_t unit = dir.Value(296, 2);
    // Unit 3 counts per centimetre, so 100 becomes 254 per inch; unit 1 gives only an aspect
    // ratio, so no resolution is kept.
    if (unit == 3) {
      rx *= 2.54;
      ry *= 2.54;
    } else if (unit == 1) {
      rx = ry = 0;
    }
    page.DpiX = rx;
    page.DpiY = ry;
    TpdfImage& img = page.Image;
    img.Width = int32_t(width);
    img.Height = int32_t(height);

    if (p.Compression == 6 || p.Compression == 7) {
      const QByteArray tables = dir.Bytes(AData, 347);
      // A lone strip is the whole picture and goes to the JPEG reader, whose result replaces the
      // image. If that fails, the general path below tries the strip again.
      if (units == 1 && !tiled) {
        TpdfImage j;
        if (PdfReadJpegImage(JpegStream(tables, Unit(AData, offs[0], counts[0])), j)) {
          page.Image = j;
          pages.push_back(std::move(page));
          continue;
        }
      }
      const int comps = photometric == 5 ? 4 : int(std::min<int64_t>(p.Samples, 3));
      img.Kind = ikRaw;
      img.Components = comps;
      img.BitsPerComponent = 8;
      img.Data = QByteArray(qsizetype(width * height * comps), '\0');
      const int64_t uw = tiled ? tileW : width;
      const int64_t uh = tiled ? tileH : rowsPerStrip;
      const int64_t across = (width + uw - 1) / uw;
      for (size_t t = 0; t < units; ++t) {
        TpdfJpegImage dec;
        // A unit that fails to decode or has another component count is skipped; its area keeps
        // zero bytes and the rest of the page survives.
        if (!PdfTryDecodeJpeg(JpegStream(tables, Unit(AData, offs[t], counts[t])), dec) || dec.Components != comps) continue;
        // Units run left to right, then down. For width 1000 and 256-pixel tiles, across is 4, so
        // unit 5 starts at x 256 in the second row, and unit 3 starts at 768 with only 232 columns
        // used. Strips are as wide as the image, so across is 1.
        const int64_t x0 = int64_t(t % size_t(across)) * uw;
        const int64_t y0 = int64_t(t / size_t(across)) * uh;
        const int64_t cols = std::min<int64_t>(dec.Width, width - x0);
        for (int64_t r = 0; r < dec.Height && y0 + r < height; ++r)
          if (cols > 0)
            std::copy_n(dec.Samples.constData() + r * dec.Width * comps, cols * comps,
                        img.Data.data() + ((y0 + r) * width + x0) * comps);
      }
      pages.push_back(std::move(page));
      continue;
    }

    // Rows are padded to whole bytes: 10 one-bit pixels take 2 bytes. With planar 2 a row holds
    // one sample per pixel, and the planes follow one another in buf.
    const int64_t rowLen = planar == 2 ? (width * p.Bits + 7) / 8 : (width * p.Samples * p.Bits + 7) / 8;
    const int64_t planes = planar == 2 ? p.Samples : 1;
    QByteArray buf(qsizetype(rowLen * height * planes), '\0');
    if (!tiled) {
      int64_t row = 0;
      for (size_t s = 0; s < units; ++s) {
        // The modulo restarts the count at each plane, as strips do not cross planes. With height
        // 100 and 64 rows per strip the sizes are 64, 36, then 64 again for the next plane.
        const int64_t rows = std::min(rowsPerStrip, height - (row % height));
        QByteArray d = Decompress(p, Unit(AData, offs[s], counts[s]), width, rows, rowLen);
        UndoPredictor(p, d, rowLen);
        const int64_t at = row * rowLen;
        // Strips beyond the last plane fall outside buf and are ignored.
        if (at < buf.size()) std::copy_n(d.constData(), std::min<int64_t>(rows * rowLen, buf.size() - at), buf.data() + at);
        row += rows;
      }
    } else {
      const int64_t tileRow = (tileW * p.Samples * p.Bits + 7) / 8;
      const int64_t across = (width + tileW - 1) / tileW;
      for (size_t t = 0; t < units; ++t) {
        QByteArray d = Decompress(p, Unit(AData, offs[t], counts[t]), tileW, tileH, tileRow);
        UndoPredictor(p, d, tileRow);
        const int64_t x0 = int64_t(t % size_t(across)) * tileW;
        const int64_t y0 = int64_t(t / size_t(across)) * tileH;
        const int64_t start = (x0 * p.Samples * p.Bits) / 8;
        for (int64_t r = 0; r < tileH && y0 + r < height; ++r) {
          // Cuts the padding of tiles at the right edge: for 8-bit RGB at width 1000, the tile at
          // x 768 starts at byte 2304 and gives 696 of its 768 bytes per row.
          const int64_t n = std::min(tileRow, rowLen - start);
          if (n > 0) std::copy_n(d.constData() + r * tileRow, n, buf.data() + (y0 + r) * rowLen + start);
        }
      }
    }
    int64_t bits = p.Bits;
    int64_t samples = p.Samples;
    if (planar == 2 && samples > 1 && bits == 8) {
      QByteArray inter(qsizetype(width * height * samples), '\0');
      const int64_t plane = width * height;
      // Moves from plane order to pixel order: with 6 pixels and 3 samples, sample 1 of pixel 1
      // goes from 6 + 1 = 7 to 3 + 1 = 4.
      for (int64_t i = 0; i < plane; ++i)
        for (int64_t s = 0; s < samples; ++s) inter[qsizetype(i * samples + s)] = buf[qsizetype(s * plane + i)];
      buf = inter;
    }
    if (bits == 16) {
      QByteArray half(buf.size() / 2, '\0');
      // Keeps the high byte, which comes second in little-endian files: 0x1234 is stored as 34 12
      // and becomes 0x12.
      for (qsizetype i = 0; i < half.size(); ++i) half[i] = buf[2 * i + (R.LE ? 1 : 0)];
      buf = half;
      bits = 8;
    }
    img.Kind = ikRaw;
    img.BitsPerComponent = int32_t(bits);
    const int64_t pixels = width * height;
    if (photometric == 0 || photometric == 1) {
      // Photometric 0 stores white as zero. Flipping whole bytes works for packed one-bit pixels
      // as well as for 8-bit ones.
      if (photometric == 0)
        for (char& c : buf) c = char(~uint8_t(c));
      img.Components = 1;
      if (samples > 1 && bits == 8) {
        QByteArray grey(qsizetype(pixels), '\0');
        QByteArray alpha(qsizetype(pixels), '\0');
        for (int64_t i = 0; i < pixels; ++i) {
          grey[qsizetype(i)] = buf[qsizetype(i * samples)];
          alpha[qsizetype(i)] = buf[qsizetype(i * samples + 1)];
        }
        buf = grey;
        img.Alpha = alpha;
      }
    } else if (photometric == 3) {
      img.Components = 1;
      const int64_t entries = int64_t(1) << std::min<int64_t>(bits, 16);
      // The map lists all reds, then all greens, then all blues, as 16-bit values. With 256
      // entries, colour 5 is read from 5, 261 and 517, keeping the high bytes. Colours whose blue
      // value lies past the end of the map stay black.
      const std::vector<int64_t> map = dir.Values(320);
      img.Palette = QByteArray(qsizetype(entries * 3), '\0');
      for (int64_t i = 0; i < entries; ++i)
        if (size_t(2 * entries + i) < map.size())
          for (int c = 0; c < 3; ++c) img.Palette[qsizetype(i * 3 + c)] = char((map[size_t(c * entries + i)] >> 8) & 0xFF);
    } else if (photometric == 5) {
      img.Components = 4;
      // Only the first four samples of a pixel are kept; further ones are dropped.
      if (samples > 4 && bits == 8) {
        QByteArray cmyk(qsizetype(pixels * 4), '\0');
        for (int64_t i = 0; i < pixels; ++i) std::copy_n(buf.constData() + i * samples, 4, cmyk.data() + i * 4);
        buf = cmyk;
      }
    } else {
      img.Components = 3;
      if (samples > 3 && bits == 8) {
        QByteArray rgb(qsizetype(pixels * 3), '\0');
        QByteArray alpha;
        // The fourth sample counts as alpha only if tag 338 declares extra samples; otherwise it
        // is dropped and the alpha stays empty.
        if (extra) alpha = QByteArray(qsizetype(pixels), '\0');
        for (int64_t i = 0; i < pixels; ++i) {
          std::copy_n(buf.constData() + i * samples, 3, rgb.data() + i * 3);
          if (extra) alpha[qsizetype(i)] = buf[qsizetype(i * samples + 3)];
        }
        buf = rgb;
        img.Alpha = alpha;
      }
    }
    img.Data = buf;
    pages.push_back(std::move(page));
  }
  // Reached when the chain held nothing but reduced copies or directories without a size, so
  // callers never get an empty list.
  if (pages.empty()) throw EpdfError(QStringLiteral("TIFF: keine lesbare Seite."));
  return pages;
}
