/*
 * Turns JPEG and PNG bytes into a TpdfImage and a TpdfImage into PDF objects. A JPEG is only
 * scanned for its frame header and kept whole, while a PNG is fully decoded to 8-bit samples plus
 * a separate opacity plane. PdfLoadImage tries the two readers in turn, and its result goes to
 * PdfAddImageXObject, which relies on Kind, Palette and Alpha to choose filter, colour space and
 * soft mask. PdfEncodePng goes the other way, from pixels to a PNG file. The functions share no
 * mutable state.
 */
#include "pdf/write/Folvane.Images.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/image/Folvane.Png.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"


#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Big-endian read of four bytes, which the caller must have checked to exist. The casts come
// before the shifts so that a top byte of 0x80 or more does not overflow a signed int.
uint32_t BE32(const uint8_t* P) { return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3]; }

const uint8_t* Bytes(const QByteArray& A) { return reinterpret_cast<const uint8_t*>(A.constData()); }

bool IsSofMarker(uint8_t M)
{
  // The three excluded codes lie inside the frame header range but mean other things: C4 is
  // Huffman tables, C8 is reserved and CC is arithmetic conditioning.
  return M >= 0xC0 && M <= 0xCF && M != 0xC4 && M != 0xC8 && M != 0xCC;
}

// Whether the depth is one the PNG standard allows for the colour type. Anything else would
// divide by zero or read samples wider than a byte pair.
bool PngDepthOk(int AColorType, int ADepth)
{
  switch (AColorType) {
    case 0: return ADepth == 1 || ADepth == 2 || ADepth == 4 || ADepth == 8 || ADepth == 16;
    case 3: return ADepth == 1 || ADepth == 2 || ADepth == 4 || ADepth == 8;
    case 2: case 4: case 6: return ADepth == 8 || ADepth == 16;
    // Also catches -1, the value colorType keeps when no IHDR chunk was met.
    default: return false;
  }
}

// Picks the neighbour (A left, B up, C upper left) closest to A + B - C. With 10, 20 and 12 the
// estimate is 18, the distances are 8, 2 and 6, and B wins. The tie order A, B, C must stay, since
// the encoder used the same one.
uint8_t Paeth(int A, int B, int C)
{
  const int p = A + B - C;
  const int pa = std::abs(p - A), pb = std::abs(p - B), pc = std::abs(p - C);
  if (pa <= pb && pa <= pc) return uint8_t(A);
  if (pb <= pc) return uint8_t(B);
  return uint8_t(C);
}

// Restores one row in place, so bytes to the left are already final when they are read. APrev must
// be the restored previous row of the same pass, or zeros for the first. ADist is the byte
// distance to the pixel on the left; sums wrap modulo 256.
void Unfilter(int AFilter, uint8_t* ARow, const uint8_t* APrev, int64_t ALength, int ADist)
{
  switch (AFilter) {
    case 1:
      // The first pixel has no left neighbour, which counts as zero, so its bytes stay as they
      // are.
      for (int64_t i = ADist; i < ALength; ++i) ARow[i] = uint8_t(ARow[i] + ARow[i - ADist]);
      break;
    case 2:
      for (int64_t i = 0; i < ALength; ++i) ARow[i] = uint8_t(ARow[i] + APrev[i]);
      break;
    case 3:
      for (int64_t i = 0; i < ALength; ++i) {
        const int left = i >= ADist ? ARow[i - ADist] : 0;
        // The sum is formed as int, so 200 and 100 give 150 rather than a wrapped value.
        ARow[i] = uint8_t(ARow[i] + ((left + APrev[i]) >> 1));
      }
      break;
    case 4:
      for (int64_t i = 0; i < ALength; ++i) {
        const int left = i >= ADist ? ARow[i - ADist] : 0;
        const int upLeft = i >= ADist ? APrev[i - ADist] : 0;
        ARow[i] = uint8_t(ARow[i] + Paeth(left, APrev[i], upLeft));
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool PdfIsJpeg(const QByteArray& AData)
{
  // The casts matter because char may be signed, and then 0xFF would compare as -1.
  return AData.size() > 3 && uint8_t(AData[0]) == 0xFF && uint8_t(AData[1]) == 0xD8;
}

bool PdfIsPng(const QByteArray& AData)
{
  return AData.size() > 8 && AData.startsWith("\x89PNG");
}

// Walks the marker segments up to the first frame header and decodes nothing. Returns false when
// the data ends before one is found.
bool PdfReadJpegImage(const QByteArray& AData, TpdfImage& AImage)
{
  AImage = TpdfImage();
  if (!PdfIsJpeg(AData)) return false;
  const uint8_t* d = Bytes(AData);
  const int64_t n = AData.size();
  int64_t p = 2;
  while (n - p >= 4) {
    if (d[p] != 0xFF) {
      ++p;
      continue;
    }
    const uint8_t m = d[p + 1];
    // A marker may be preceded by fill bytes of 0xFF. Only one byte is skipped, since the second
    // 0xFF may be the one that starts the marker.
    if (m == 0xFF) {
      ++p;
      continue;
    }
    // These markers (TEM, RST0 to RST7, SOI) stand alone. Reading a length after them would
    // misplace the walk.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
      p += 2;
      continue;
    }
    // The payload starts after the marker and two length bytes, hence offset 4. The flag matters
    // later for four-component images, whose values PdfAddImageXObject then inverts.
    if (m == 0xEE && n - p >= 10 && std::memcmp(d + p + 4, "Adobe", 5) == 0) AImage.AdobeInverted = true;
    // Up to offset 9 is read: precision at 4, height at 5, width at 7, component count at 9. Bytes
    // 01 E0 as height give 480.
    if (IsSofMarker(m) && n - p >= 10) {
      AImage.Kind = ikJpeg;
      AImage.BitsPerComponent = d[p + 4];
      AImage.Height = (d[p + 5] << 8) | d[p + 6];
      AImage.Width = (d[p + 7] << 8) | d[p + 8];
      AImage.Components = d[p + 9];
      AImage.Data = AData;
      return AImage.Width > 0;
    }
    // The stored length includes its own two bytes but not the marker: a length of 16 moves on by
    // 18.
    p += 2 + ((d[p + 2] << 8) | d[p + 3]);
  }
  return false;
}

// Collects the chunks, inflates the image data in one go, restores the rows pass by pass and
// spreads their samples over the full image. Transparency is worked out last, from the finished
// samples.
bool PdfDecodePng(const QByteArray& AData, TpdfImage& AImage)
{
  AImage = TpdfImage();
  if (!PdfIsPng(AData)) return false;
  const uint8_t* d = Bytes(AData);
  const int64_t n = AData.size();
  int64_t width = 0, height = 0;
  int depth = 0, colorType = -1, interlace = 0;
  QByteArray palette, trns, idat;
  for (int64_t p = 8; n - p >= 8;) {
    const int64_t len = BE32(d + p);
    const char* type = reinterpret_cast<const char*>(d + p + 4);
    // A length of 2^31 or more cannot fit any input we hold: the walk ends as at a cut chunk.
    if (len > n - p - 8) break;
    // The body only points into AData without copying, which is why palette and tRNS are copied
    // out below.
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(d + p + 8), qsizetype(len));
    if (std::memcmp(type, "IHDR", 4) == 0) {
      // The interlace byte is the last of the 13 header bytes, at p + 20.
      if (len < 13) return false;
      width = BE32(d + p + 8);
      height = BE32(d + p + 12);
      depth = d[p + 16];
      colorType = d[p + 17];
      interlace = d[p + 20];
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      // At most 256 whole entries: an Indexed colour space allows no more.
      palette = QByteArray(body.constData(), std::min<qsizetype>(body.size() / 3 * 3, 768));
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      trns = QByteArray(body.constData(), body.size());
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The IDAT chunks together form one compressed stream, so they are joined before inflating.
      idat.append(body);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    // Twelve bytes surround each body: length, type and checksum.
    p += 12 + len;
  }
  if (width <= 0 || height <= 0 || idat.isEmpty() || !PngDepthOk(colorType, depth)) return false;
  // Sized in 64 bits: a header may claim 2^31 × 2^31 pixels.
  if (width > INT32_MAX || height > INT32_MAX || width * height > kPdfMaxPngPixels)
    throw EpdfError(FvFormat("PNG-Bild zu groß (%d × %d Bildpunkte).", {width, height}));

  // Channels counts what the file stores per pixel, outComps what goes to the samples. Grey with
  // alpha has 2 and 1, as the alpha channel goes to its own plane.
  const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
  const int outComps = (colorType == 2 || colorType == 6) ? 3 : 1;
  const bool hasAlpha = colorType == 4 || colorType == 6;
  const int64_t pixels = width * height;
  const QByteArray raw = PdfInflate(idat);
  idat.clear();
  const uint8_t* r = Bytes(raw);
  const int64_t rawSize = raw.size();

  // Samples start at zero and alpha at opaque, so pixels that a cut stream never delivers keep
  // those values.
  QByteArray samples(qsizetype(pixels * outComps), '\0');
  QByteArray alpha;
  if (hasAlpha) alpha = QByteArray(qsizetype(pixels), char(0xFF));
  uint8_t* out = reinterpret_cast<uint8_t*>(samples.data());
  uint8_t* outAlpha = hasAlpha ? reinterpret_cast<uint8_t*>(alpha.data()) : nullptr;

  // Start and step of the seven Adam7 passes, as column and row offsets within an 8 × 8 block.
  static const int kStartX[7] = {0, 4, 0, 2, 0, 1, 0}, kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
  static const int kStartY[7] = {0, 0, 4, 0, 2, 0, 1}, kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
  const int passes = interlace == 1 ? 7 : 1;
  // Whole bytes per pixel, at least 1: 16-bit RGB gives 6, while 1-bit grey would give 0 and is
  // raised to 1.
  const int dist = std::max(1, channels * depth / 8);
  const int maxValue = (1 << std::min(depth, 8)) - 1;
  // Grey values are stretched to 0..255, but palette indices must keep their value.
  const bool scale = depth < 8 && colorType != 3;
  std::vector<uint8_t> row, prev;
  int64_t pos = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const int64_t sx = passes == 1 ? 0 : kStartX[pass], dx = passes == 1 ? 1 : kStepX[pass];
    const int64_t sy = passes == 1 ? 0 : kStartY[pass], dy = passes == 1 ? 1 : kStepY[pass];
    // A pass without pixels has no bytes in the stream, not even filter bytes. In an image 4 wide,
    // the second pass starts at column 4 and is skipped.
    if (sx >= width || sy >= height) continue;
    const int64_t pw = (width - sx + dx - 1) / dx, ph = (height - sy + dy - 1) / dy;
    // Rows are padded to whole bytes: 10 pixels of 1 bit take 2 bytes.
    const int64_t rowBytes = (pw * channels * depth + 7) / 8;
    row.assign(size_t(rowBytes), 0);
    prev.assign(size_t(rowBytes), 0);
    for (int64_t y = 0; y < ph; ++y) {
      if (pos >= rawSize) break;
      const int filter = r[pos++];
      // A row cut off by the end of the data is completed with zeros. pos still moves by a full
      // row, so the next row finds the data at its end.
      const int64_t avail = std::clamp<int64_t>(rawSize - pos, 0, rowBytes);
      std::memcpy(row.data(), r + pos, size_t(avail));
      std::memset(row.data() + avail, 0, size_t(rowBytes - avail));
      pos += rowBytes;
      Unfilter(filter, row.data(), prev.data(), rowBytes, dist);
      const int64_t oy = sy + y * dy;
      for (int64_t x = 0; x < pw; ++x) {
        const int64_t pix = oy * width + sx + x * dx;
        for (int c = 0; c < channels; ++c) {
          const int64_t s = x * channels + c;
          int v;
          if (depth == 8) {
            v = row[size_t(s)];
          } else if (depth == 16) {
            // Samples are big-endian, so this keeps the high byte of 16 bits.
            v = row[size_t(2 * s)];
          } else {
            const int64_t bit = s * depth;
            // Packed samples start at the high bits. At depth 2, sample 5 begins at bit 10: byte
            // 1, shifted right by 4. Scaling then turns grey 1 of 3 into 85.
            v = (row[size_t(bit >> 3)] >> (8 - depth - int(bit & 7))) & maxValue;
            if (scale) v = v * 255 / maxValue;
          }
          if (hasAlpha && c == channels - 1)
            outAlpha[pix] = uint8_t(v);
          else
            out[pix * outComps + c] = uint8_t(v);
        }
      }
      // The restored row becomes the reference for the next one. The old buffer needs no clearing,
      // because each row overwrites it fully.
      std::swap(row, prev);
    }
  }

  AImage.Kind = ikRaw;
  AImage.Width = int32_t(width);
  AImage.Height = int32_t(height);
  AImage.BitsPerComponent = 8;
  // A palette with opacities is expanded to RGB plus alpha. Indices past the palette stay black,
  // and indices past the tRNS entries stay opaque.
  if (colorType == 3 && !trns.isEmpty()) {
    QByteArray rgb(qsizetype(pixels * 3), '\0');
    QByteArray a(qsizetype(pixels), char(0xFF));
    const uint8_t* pal = Bytes(palette);
    const uint8_t* t = Bytes(trns);
    for (int64_t i = 0; i < pixels; ++i) {
      const int idx = out[i];
      if (int64_t(idx) * 3 + 3 <= palette.size()) std::memcpy(rgb.data() + i * 3, pal + idx * 3, 3);
      if (idx < trns.size()) a[qsizetype(i)] = char(t[idx]);
    }
    AImage.Components = 3;
    AImage.Data = rgb;
    AImage.Alpha = a;
    return true;
  }
  AImage.Components = outComps;
  AImage.Data = samples;
  if (colorType == 3) {
    AImage.Palette = palette;
  } else if (hasAlpha) {
    AImage.Alpha = alpha;
  } else if (depth == 8 && colorType == 0 && trns.size() >= 2) {
    // The colour key is stored in 16 bits per channel, so at depth 8 its value is in the second
    // byte.
    const uint8_t key = uint8_t(trns[1]);
    QByteArray a(qsizetype(pixels), char(0xFF));
    for (int64_t i = 0; i < pixels; ++i)
      if (out[i] == key) a[qsizetype(i)] = 0;
    AImage.Alpha = a;
  } else if (depth == 8 && colorType == 2 && trns.size() >= 6) {
    const uint8_t kr = uint8_t(trns[1]), kg = uint8_t(trns[3]), kb = uint8_t(trns[5]);
    QByteArray a(qsizetype(pixels), char(0xFF));
    for (int64_t i = 0; i < pixels; ++i)
      if (out[i * 3] == kr && out[i * 3 + 1] == kg && out[i * 3 + 2] == kb) a[qsizetype(i)] = 0;
    AImage.Alpha = a;
  }
  return true;
}

TpdfImage PdfLoadImage(const QByteArray& AData)
{
  TpdfImage image;
  if (PdfReadJpegImage(AData, image)) return image;
  if (PdfDecodePng(AData, image)) return image;
  throw EpdfError(QStringLiteral("Bildformat nicht unterstützt (JPEG oder PNG erwartet)."));
}

int32_t PdfAddImageXObject(TpdfDocument& ADocument, const TpdfImage& AImage)
{
  auto stream = std::make_unique<TpdfStream>();
  TpdfDict* dict = stream->Dict();
  dict->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
  dict->PutName(QStringLiteral("Subtype"), QStringLiteral("Image"));
  dict->PutInt(QStringLiteral("Width"), AImage.Width);
  dict->PutInt(QStringLiteral("Height"), AImage.Height);
  dict->PutInt(QStringLiteral("BitsPerComponent"), AImage.BitsPerComponent);
  if (!AImage.Palette.isEmpty()) {
    auto cs = std::make_unique<TpdfArray>();
    // Indexed takes the highest index, not the count: 768 palette bytes give 255.
    cs->AddName(QStringLiteral("Indexed")).AddName(QStringLiteral("DeviceRGB")).AddInt(AImage.Palette.size() / 3 - 1);
    cs->Add(std::make_unique<TpdfString>(AImage.Palette, true));
    dict->Put(QStringLiteral("ColorSpace"), std::move(cs));
  } else {
    dict->PutName(QStringLiteral("ColorSpace"), AImage.Components == 1   ? QStringLiteral("DeviceGray")
                                                : AImage.Components == 4 ? QStringLiteral("DeviceCMYK")
                                                                         : QStringLiteral("DeviceRGB"));
  }
  if (AImage.Kind == ikJpeg) {
    // Each pair 1 0 reverses one of the four channels, undoing the inverted storage.
    if (AImage.Components == 4 && AImage.AdobeInverted)
      dict->Put(QStringLiteral("Decode"), TpdfArray::FromNumbers({1, 0, 1, 0, 1, 0, 1, 0}));
    dict->PutName(QStringLiteral("Filter"), QStringLiteral("DCTDecode"));
    dict->PutInt(QStringLiteral("Length"), AImage.Data.size());
    stream->SetData(AImage.Data);
  } else {
    PdfSetStreamData(stream.get(), AImage.Data, true);
  }
  if (!AImage.Alpha.isEmpty()) {
    auto mask = std::make_unique<TpdfStream>();
    TpdfDict* md = mask->Dict();
    md->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
    md->PutName(QStringLiteral("Subtype"), QStringLiteral("Image"));
    md->PutInt(QStringLiteral("Width"), AImage.Width);
    md->PutInt(QStringLiteral("Height"), AImage.Height);
    md->PutInt(QStringLiteral("BitsPerComponent"), 8);
    md->PutName(QStringLiteral("ColorSpace"), QStringLiteral("DeviceGray"));
    PdfSetStreamData(mask.get(), AImage.Alpha, true);
    // The mask is added first because the image dictionary needs its object number.
    const int32_t maskNum = ADocument.AddObject(std::move(mask));
    dict->PutRef(QStringLiteral("SMask"), maskNum, 0);
  }
  return ADocument.AddObject(std::move(stream));
}

// Expects four bytes per pixel without row padding. The encoder gets a pointer into APixels, not a
// copy. Negative sides count as zero in the size check.
QByteArray PdfEncodePng(int32_t AWidth, int32_t AHeight, const QByteArray& APixels, double ADpi)
{
  const int64_t pixels = int64_t(std::max(AWidth, 0)) * std::max(AHeight, 0);
  if (APixels.size() < pixels * 4)
    throw EpdfError(QStringLiteral("PNG schreiben: zu wenige Bildpunkte."));
  TpdfPngPixels px;
  px.Bits = Bytes(APixels);
  px.Width = AWidth;
  px.Height = AHeight;
  px.BytesPerLine = int64_t(std::max(AWidth, 0)) * 4;
  px.RgbaBytes = true;
  // Dots per inch to dots per metre: 300 becomes 11811.
  if (ADpi > 0) px.DotsPerMeterX = px.DotsPerMeterY = int32_t(FvRoundHalfEven(ADpi / 0.0254));
  return PdfPngEncode(px);
}
