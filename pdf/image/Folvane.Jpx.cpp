// Public entry of the JPEG 2000 decoder: JP2 or raw codestream in, 8-bit interleaved samples,
// alpha plane, colour-space name and ICC profile out.
#include "pdf/image/Folvane.Jpx.Internal.h"

#include <algorithm>
#include <cmath>

namespace FvJpx {
namespace {

struct TChannel {
  std::vector<int32_t> Values;
  int32_t Depth = 8;
};

// Runs the stages in a fixed order: unwrap the container, decode, bring each component to the full
// W x H grid, apply the palette, convert sYCC, then pack to bytes. Later stages index the channels
// with one shared pixel index, so each channel must hold np values by then.
void DecodeJpxImage(const QByteArray& AData, TpdfJpxImage& AImage)
{
  AImage = TpdfJpxImage();
  TJp2Info info;
  QByteArray cs = AData;
  // A JP2 file is recognised by its 12-byte signature box, whose type starts with jP; anything
  // else goes to the decoder as a raw codestream with info left at its defaults.
  if (AData.size() > 11 && ReadU32BE(AData, 0) == 12 && AData[4] == 'j' && AData[5] == 'P') {
    ReadBoxes(AData, 0, AData.size(), info);
    if (info.Codestream.isEmpty()) throw EpdfJpxError("JPEG 2000: kein Codestream (jp2c)");
    cs = info.Codestream;
  }
  auto dec = std::make_unique<TJpxDecoder>(cs);
  dec->Decode();
  const int32_t W = dec->FXsiz - dec->FXO, H = dec->FYsiz - dec->FYO;
  const size_t np = size_t(W) * size_t(H);
  // Sub-sampled components are replicated to the full grid: cap that as well.
  if (double(np) * double(std::max<size_t>(dec->FComps.size(), 1)) > double(FvJpx::kJpxMaxTotalSamples))
    throw EpdfJpxError("JPEG 2000: Bild zu groß");
  std::vector<TChannel> ch(dec->FComps.size());
  for (size_t c = 0; c < ch.size(); ++c) {
    const TComp& comp = dec->FComps[c];
    // The component's own origin on its sub-sampled grid; subtracting it turns a grid position
    // into an index within the plane.
    const int64_t x0c = JpxCeilDiv(dec->FXO, comp.Dx), y0c = JpxCeilDiv(dec->FYO, comp.Dy);
    const std::vector<int32_t>& plane = dec->FOut[c];
    const int64_t ow = dec->FOutW[c];
    ch[c].Depth = comp.Depth;
    if (comp.Dx == 1 && comp.Dy == 1 && ow == W && plane.size() == np) {
      // The plane is already on the image grid: take it over instead of copying.
      ch[c].Values = std::move(dec->FOut[c]);
      continue;
    }
    // Pixels that find no sample in the plane keep this 0.
    ch[c].Values.assign(np, 0);
    std::vector<int64_t> colIdx(static_cast<size_t>(W));
    // With no offset and Dx = 2, columns 0, 1, 2, 3 read plane columns 0, 0, 1, 1. Computed once
    // here because it is the same for each row.
    for (int32_t x = 0; x < W; ++x) colIdx[x] = (int64_t(x) + dec->FXO) / comp.Dx - x0c;
    for (int32_t y = 0; y < H; ++y) {
      const int64_t row = ((int64_t(y) + dec->FYO) / comp.Dy - y0c) * ow;
      for (int32_t x = 0; x < W; ++x) {
        const int64_t i = row + colIdx[x];
        if (colIdx[x] >= 0 && colIdx[x] < ow && i >= 0 && i < int64_t(plane.size()))
          ch[c].Values[size_t(y) * W + x] = plane[size_t(i)];
      }
    }
  }
  // Mct of the first tile decides the sYCC conversion; a codestream without tiles counts as 0.
  const int32_t firstMct = dec->FTiles.empty() ? 0 : dec->FTiles[0].Mct;
  // Frees the decoder before the palette and output buffers are allocated. Whatever is needed from
  // it, such as firstMct, must be read above this line.
  dec.reset();
  if (!info.Palette.empty() && !info.CmapComp.empty()) {
    std::vector<TChannel> mapped(info.CmapComp.size());
    const int32_t ne = int32_t(info.Palette.size());
    for (size_t e = 0; e < mapped.size(); ++e) {
      const int32_t comp = info.CmapComp[e], col = info.CmapCol[e];
      // A channel naming a missing component or palette column cannot be decoded.
      if (comp < 0 || comp >= int32_t(ch.size())) throw EpdfJpxError("JPEG 2000: ungültige Kanalzuordnung");
      // Type 1 sends the component's values through a palette column; other types pass the
      // component through unchanged.
      if (info.CmapType[e] == 1) {
        if (col < 0 || col >= int32_t(info.PalDepth.size()))
          throw EpdfJpxError("JPEG 2000: ungültige Kanalzuordnung");
        mapped[e].Depth = info.PalDepth[col];
        mapped[e].Values.resize(np);
        // Indices outside the palette take its nearest end: with 256 entries, 300 reads entry 255
        // and -1 reads entry 0.
        for (size_t i = 0; i < np; ++i)
          mapped[e].Values[i] = info.Palette[std::clamp(ch[comp].Values[i], 0, ne - 1)][col];
      } else {
        // Copied, not moved, because several entries may name the same component.
        mapped[e] = ch[comp];
      }
    }
    ch = std::move(mapped);
  }
  const int32_t nch = int32_t(ch.size());
  int32_t alpha = -1;
  // Checked against the count after palette mapping. A sole channel stays a colour channel even
  // when it is marked as alpha.
  if (info.AlphaChannel >= 0 && info.AlphaChannel < nch && nch > 1) alpha = info.AlphaChannel;
  const int32_t k = nch - (alpha >= 0 ? 1 : 0);
  if (info.EnumCs == 18 && k > 2) {
    if (firstMct == 0) {
      // The cap at 31 keeps the largest result, 2^31 - 1, within int32_t.
      const int32_t d0 = std::min(ch[0].Depth, 31), d1 = std::min(ch[1].Depth, 31), d2 = std::min(ch[2].Depth, 31);
      for (size_t i = 0; i < np; ++i) {
        const double y = ch[0].Values[i];
        // Chroma is stored around half its range: at 8 bits, 128 means no colour. For example 100,
        // 128, 228 gives cr = 100 and becomes 240, 29, 100.
        const double cb = ch[1].Values[i] - std::ldexp(1.0, d1 - 1);
        const double cr = ch[2].Values[i] - std::ldexp(1.0, d2 - 1);
        auto put = [](double v, int32_t d) {
          return int32_t(std::clamp(std::nearbyint(v), 0.0, std::ldexp(1.0, d) - 1));
        };
        ch[0].Values[i] = put(y + 1.402 * cr, d0);
        ch[1].Values[i] = put(y - 0.344136 * cb - 0.714136 * cr, d1);
        ch[2].Values[i] = put(y + 1.772 * cb, d2);
      }
    }
  }
  AImage.Width = W;
  AImage.Height = H;
  AImage.Components = k;
  AImage.BitDepth = nch > 0 ? ch[0].Depth : 0;
  AImage.IccProfile = info.Icc;
  switch (info.EnumCs) {
    case 12: AImage.ColorSpace = "DeviceCMYK"; break;
    case 16:
    case 18: AImage.ColorSpace = "DeviceRGB"; break;
    case 17: AImage.ColorSpace = "DeviceGray"; break;
    // Without a recognised enumerated space the channel count decides; two channels, or more than
    // four, leave the name empty.
    default:
      if (k == 1) AImage.ColorSpace = "DeviceGray";
      else if (k == 3) AImage.ColorSpace = "DeviceRGB";
      else if (k == 4) AImage.ColorSpace = "DeviceCMYK";
  }
  AImage.Samples = QByteArray(qsizetype(np) * k, '\0');
  if (alpha >= 0) AImage.Alpha = QByteArray(qsizetype(np), '\0');
  uint8_t* samples = reinterpret_cast<uint8_t*>(AImage.Samples.data());
  // Offset of the next colour channel within a pixel. Alpha does not advance it, so the colours
  // stay contiguous wherever alpha sits.
  int32_t pos = 0;
  for (int32_t c = 0; c < nch; ++c) {
    const int32_t depth = std::min(ch[c].Depth, 31);
    const int64_t maxV = (int64_t(1) << depth) - 1;
    uint8_t* dst = c == alpha ? reinterpret_cast<uint8_t*>(AImage.Alpha.data()) : samples + pos;
    const size_t stride = c == alpha ? 1 : size_t(k);
    const int32_t* in = ch[c].Values.data();
    if (depth == 8) {
      for (size_t i = 0; i < np; ++i) dst[i * stride] = uint8_t(std::clamp(in[i], 0, 255));
    } else {
      for (size_t i = 0; i < np; ++i) {
        const int64_t v = std::clamp<int64_t>(in[i], 0, maxV);
        // Shallow samples are stretched so that their maximum becomes 255 (4-bit 5 gives 5 * 255 /
        // 15 = 85); deeper ones keep their top eight bits (12-bit 2048 gives 128).
        dst[i * stride] = uint8_t(depth < 8 ? v * 255 / maxV : v >> (depth - 8));
      }
    }
    if (c != alpha) ++pos;
  }
}

}  // namespace
}  // namespace FvJpx

TpdfJpxImage PdfDecodeJpx(const QByteArray& AData)
{
  TpdfJpxImage img;
  FvJpx::DecodeJpxImage(AData, img);
  if (img.Width < 1 || img.Height < 1) throw EpdfJpxError("JPEG 2000: leeres Bild");
  return img;
}

bool PdfTryDecodeJpx(const QByteArray& AData, TpdfJpxImage& AImage)
{
  try {
    AImage = PdfDecodeJpx(AData);
    return true;
  } catch (const EpdfJpxError&) {
    // A throw skips the assignment above, so the caller's earlier image would otherwise survive a
    // failure.
    AImage = TpdfJpxImage();
    return false;
  }
}
