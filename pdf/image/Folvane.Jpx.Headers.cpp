// JP2 box reader and codestream header reader of the JPEG 2000 decoder.
#include "pdf/image/Folvane.Jpx.Internal.h"

#include <algorithm>

namespace FvJpx {

namespace {

constexpr int kMaxBoxDepth = 8;
// With 16384 components this leaves room for 64 tiles, while three components stay far below it
// even with 65535 tiles.
constexpr int64_t kMaxTileComponents = int64_t(1) << 20;
// No band needs more step entries than 32 levels of three bands plus LL.
constexpr size_t kMaxSteps = 97;
constexpr const char* kHtj2kRefused = "JPEG 2000: HTJ2K-Codestreams (Teil 15) werden nicht unterstützt";

// An index outside the array gives 0 instead of an error, so the big-endian readers below may run
// past the end. The result is unsigned, which keeps the shift by 24 well defined.
uint32_t ByteOr0(const QByteArray& AData, qsizetype AIndex)
{
  return AIndex >= 0 && AIndex < AData.size() ? uint8_t(AData[AIndex]) : 0u;
}

}  // namespace

// Bytes past the end count as zero: with only 12 34 left the result is 0x12340000. The decoder's
// own ReadU32 raises in that case.
uint32_t ReadU32BE(const QByteArray& AData, qsizetype AIndex)
{
  return ByteOr0(AData, AIndex) << 24 | ByteOr0(AData, AIndex + 1) << 16 |
         ByteOr0(AData, AIndex + 2) << 8 | ByteOr0(AData, AIndex + 3);
}

uint32_t ReadU16BE(const QByteArray& AData, qsizetype AIndex)
{
  return ByteOr0(AData, AIndex) << 8 | ByteOr0(AData, AIndex + 1);
}

// Walks the boxes in order and descends only into jp2h, at most kMaxBoxDepth levels deep. The
// first usable colr box wins, while a later jp2c, pclr or cmap box replaces what an earlier one
// stored.
void ReadBoxes(const QByteArray& AData, qsizetype AStart, qsizetype AEnd, TJp2Info& AInfo,
               int ADepth)
{
  AEnd = std::min<qsizetype>(AEnd, AData.size());
  qsizetype pos = std::max<qsizetype>(AStart, 0);
  while (AEnd - pos >= 8) {
    qsizetype len = ReadU32BE(AData, pos);
    const QByteArray type = AData.mid(pos + 4, 4);
    qsizetype hdr = 8;
    // A length field of 1 announces an extended length in the eight bytes after the type, so the
    // header grows to 16 bytes.
    if (len == 1) {
      if (AEnd - pos < 16) return;
      len = ReadU32BE(AData, pos + 12);
      hdr = 16;
    } else if (len == 0) {
      len = AEnd - pos;
    }
    // A length shorter than its header or past the end is taken as the rest of the range. So len
    // is at least hdr, and the step at the loop's end moves forward: a length of 5 with 100 bytes
    // left becomes 100.
    if (len < hdr || len > AEnd - pos) len = AEnd - pos;
    const qsizetype c0 = pos + hdr, c1 = pos + len, clen = c1 - c0;
    if (type == "jp2h") {
      if (ADepth < kMaxBoxDepth) ReadBoxes(AData, c0, c1, AInfo, ADepth + 1);
    } else if (type == "jp2c") {
      AInfo.Codestream = AData.mid(c0, clen);
    } else if (type == "colr") {
      // Once a colour space number or a profile has been stored, further colr boxes are ignored.
      if (AInfo.EnumCs == 0 && AInfo.Icc.isEmpty() && clen > 2) {
        const uint32_t meth = uint8_t(AData[c0]);
        if (meth == 1) {
          // The number sits in content bytes 3 to 6, after the method and two bytes that are
          // skipped, hence at least seven bytes.
          if (clen > 6) AInfo.EnumCs = int32_t(ReadU32BE(AData, c0 + 3));
        } else if (meth == 2 || meth == 3) {
          AInfo.Icc = AData.mid(c0 + 3, clen - 3);
        }
      }
    } else if (type == "pclr") {
      if (clen >= 3) {
        const int32_t ne = int32_t(ReadU16BE(AData, c0));
        const int32_t npc = uint8_t(AData[c0 + 2]);
        // The low seven bits hold the depth minus one, so 0x07 means 8 bits. Columns whose depth
        // byte is cut off keep a depth of 1.
        AInfo.PalDepth.assign(npc, 1);
        AInfo.Palette.clear();
        qsizetype p = c0 + 3;
        for (int32_t i = 0; i < npc; ++i, ++p)
          AInfo.PalDepth[i] = (p < c1 ? int32_t(uint8_t(AData[p]) & 0x7F) : 0) + 1;
        AInfo.Palette.assign(ne, std::vector<int32_t>(npc, 0));
        for (int32_t e = 0; e < ne; ++e)
          for (int32_t i = 0; i < npc; ++i) {
            // Entries are stored in whole bytes: a 12-bit column takes two.
            const int32_t nb = (AInfo.PalDepth[i] + 7) / 8;
            uint32_t v = 0;
            // p moves on even past c1, so entries missing from a cut-off palette stay 0 and the
            // table keeps its full size.
            for (int32_t b = 0; b < nb; ++b, ++p)
              if (p < c1) v = v << 8 | uint8_t(AData[p]);
            AInfo.Palette[e][i] = int32_t(v);
          }
      }
    } else if (type == "cmap") {
      AInfo.CmapComp.clear();
      AInfo.CmapType.clear();
      AInfo.CmapCol.clear();
      // Each mapping takes four bytes and fills the three lists in step; a shorter remainder is
      // dropped.
      for (qsizetype p = c0; p + 4 <= c1; p += 4) {
        AInfo.CmapComp.push_back(int32_t(ReadU16BE(AData, p)));
        AInfo.CmapType.push_back(uint8_t(AData[p + 2]));
        AInfo.CmapCol.push_back(uint8_t(AData[p + 3]));
      }
    } else if (type == "cdef") {
      if (clen >= 2) {
        const int32_t n = int32_t(ReadU16BE(AData, c0));
        // The declared count is not enough: each 6-byte entry must also end within the box.
        // Content of 14 bytes holds two entries, whatever n says.
        for (int32_t i = 0; i < n && c0 + 2 + 6 * qsizetype(i + 1) <= c1; ++i) {
          const qsizetype p = c0 + 2 + 6 * qsizetype(i);
          const uint32_t typ = ReadU16BE(AData, p + 2);
          // With several entries of type 1 or 2 the last one sets the channel.
          if (typ == 1 || typ == 2) AInfo.AlphaChannel = int32_t(ReadU16BE(AData, p));
        }
      }
    }
    pos += len;
  }
}

TJpxDecoder::TJpxDecoder(const QByteArray& ACodestream) : FCs(ACodestream) {}

TJpxDecoder::~TJpxDecoder() = default;

// The limit is 2^24 records: with 16384 components, 1024 segments that rewrite all of them reach
// it exactly and the next one raises.
void TJpxDecoder::SpendHeader(int64_t AAmount)
{
  // Header segments that rewrite the parameters of thousands of components, over and over.
  FHeaderWork += AAmount;
  if (FHeaderWork > (int64_t(1) << 24)) throw EpdfJpxError("JPEG 2000: Daten zu aufwendig");
}

// The checked read under the other stream readers: it raises at the end of the codestream, so
// loops that consume a byte per pass must end.
uint32_t TJpxDecoder::ReadU8()
{
  if (FPos >= FCs.size()) throw EpdfJpxError("JPEG 2000: Codestream zu kurz");
  return uint8_t(FCs[FPos++]);
}

uint32_t TJpxDecoder::ReadU16()
{
  // The high byte needs its own statement, because C++ does not fix the order in which the
  // operands of | are evaluated.
  const uint32_t hi = ReadU8();
  return hi << 8 | ReadU8();
}

uint32_t TJpxDecoder::ReadU32()
{
  const uint32_t hi = ReadU16();
  return hi << 16 | ReadU16();
}

// Component numbers take two bytes once there are more than 256 components. FComps must therefore
// be filled by ReadSiz before this is called.
int32_t TJpxDecoder::ReadCompIndex()
{
  return int32_t(FComps.size() > 256 ? ReadU16() : ReadU8());
}

// Reads image size, tile grid and component layout, and creates one default parameter record per
// component for the later segments to fill.
void TJpxDecoder::ReadSiz()
{
  ReadU16();
  // Values of 2^31 and above turn negative in these casts; the check after the last field then
  // rejects them.
  FXsiz = int32_t(ReadU32());
  FYsiz = int32_t(ReadU32());
  FXO = int32_t(ReadU32());
  FYO = int32_t(ReadU32());
  FXT = int32_t(ReadU32());
  FYT = int32_t(ReadU32());
  FXTO = int32_t(ReadU32());
  FYTO = int32_t(ReadU32());
  const uint32_t csiz = ReadU16();
  // Negative offsets would break every coordinate formula; the tile origin must not lie past
  // the image origin either.
  if (csiz == 0 || csiz > 0x4000 || FXT <= 0 || FYT <= 0 || FXO >= FXsiz || FYO >= FYsiz ||
      FXO < 0 || FYO < 0 || FXTO < 0 || FYTO < 0)
    throw EpdfJpxError("JPEG 2000: ungültiger SIZ-Abschnitt");
  FComps.assign(csiz, TComp());
  for (TComp& c : FComps) {
    // The top bit marks signed samples and the rest is the depth minus one: 0x87 gives signed
    // 8-bit samples.
    const uint32_t ssiz = ReadU8();
    c.Signed = (ssiz & 0x80) != 0;
    c.Depth = int32_t(ssiz & 0x7F) + 1;
    c.Dx = int32_t(ReadU8());
    c.Dy = int32_t(ReadU8());
    if (c.Dx == 0 || c.Dy == 0 || c.Depth > 38)
      throw EpdfJpxError("JPEG 2000: ungültige Komponente");
  }
  // Counts tiles from the tile origin and rounds up: a width of 1000 with tiles of 256 gives 4.
  // The 64-bit maths keeps the difference and the tile product from overflowing, and the component
  // factor is applied only once that product is known to be at most 65535.
  const int64_t tx = JpxCeilDiv(int64_t(FXsiz) - FXTO, FXT);
  const int64_t ty = JpxCeilDiv(int64_t(FYsiz) - FYTO, FYT);
  // Every tile keeps its own copy of the component parameters: bound tiles x components.
  if (tx < 1 || ty < 1 || tx * ty > 65535 || tx * ty * int64_t(csiz) > kMaxTileComponents)
    throw EpdfJpxError("JPEG 2000: ungültige Kachelung");
  FTilesX = int32_t(tx);
  FTilesY = int32_t(ty);
  FParams.assign(csiz, TCompParams());
  FSizRead = true;
}

// Fills only the coding fields of AP and leaves quantisation and region shift alone. ReadCod and
// ReadCoc share it.
void TJpxDecoder::ReadCodingStyle(TCompParams& AP, bool APrecincts, int32_t AEnd)
{
  AP.Levels = int32_t(ReadU8());
  // PPx and PPy have 33 entries, one per resolution 0 to Levels, so a higher count would write
  // past them.
  if (AP.Levels > 32) throw EpdfJpxError("JPEG 2000: zu viele Zerlegungsstufen");
  // The fields hold the exponent minus 2: a 4 gives 2^6 = 64 samples. Neither side may exceed
  // 1024, nor a block 4096 samples.
  AP.CbW = int32_t(ReadU8()) + 2;
  AP.CbH = int32_t(ReadU8()) + 2;
  if (AP.CbW > 10 || AP.CbH > 10 || AP.CbW + AP.CbH > 12)
    throw EpdfJpxError("JPEG 2000: ungültige Code-Block-Größe");
  AP.CbStyle = int32_t(ReadU8());
  // High-throughput code-blocks use another block coder: decoding them as classic ones would
  // return noise as a valid image.
  if (AP.CbStyle & 0x40) throw EpdfJpxError(kHtj2kRefused);
  AP.Reversible = ReadU8() == 1;
  for (int32_t r = 0; r <= AP.Levels; ++r) {
    if (APrecincts && FPos < AEnd) {
      // The low half is the width exponent and the high half the height exponent: 0x87 means
      // precincts 128 wide and 256 high. Without bytes for a resolution both stay at 15.
      const uint32_t b = ReadU8();
      AP.PPx[r] = int32_t(b & 15);
      AP.PPy[r] = int32_t(b >> 4);
    } else {
      AP.PPx[r] = 15;
      AP.PPy[r] = 15;
    }
  }
}

// Serves the main header and the tile-part headers alike: the caller passes either the decoder's
// defaults or the fields of one tile.
void TJpxDecoder::ReadCod(std::vector<TCompParams>& AParams, int32_t AEnd, int32_t& AOrder,
                          int32_t& ALayers, int32_t& AMct, bool& ASop, bool& AEph)
{
  if (!FSizRead || AParams.empty()) throw EpdfJpxError("JPEG 2000: SIZ fehlt");
  const uint32_t scod = ReadU8();
  AOrder = int32_t(ReadU8());
  ALayers = int32_t(ReadU16());
  AMct = int32_t(ReadU8());
  ASop = (scod & 2) != 0;
  AEph = (scod & 4) != 0;
  // The segment is parsed once into a copy, which then serves as the template for each component.
  TCompParams p = AParams[0];
  ReadCodingStyle(p, (scod & 1) != 0, AEnd);
  SpendHeader(int64_t(AParams.size()));
  for (TCompParams& c : AParams) {
    TCompParams n = p;
    // Quantisation and region shift come from other segments and have to survive this one. They
    // are taken out of c before c is overwritten.
    n.QStyle = c.QStyle;
    n.Guard = c.Guard;
    n.Steps = std::move(c.Steps);
    n.RoiShift = c.RoiShift;
    c = std::move(n);
  }
}

void TJpxDecoder::ReadCoc(std::vector<TCompParams>& AParams, int32_t AEnd)
{
  const int32_t c = ReadCompIndex();
  const uint32_t scoc = ReadU8();
  // The index is never negative, since it comes from at most 16 bits, so the upper bound is
  // enough.
  if (c >= int32_t(AParams.size())) throw EpdfJpxError("JPEG 2000: COC für unbekannte Komponente");
  ReadCodingStyle(AParams[c], (scoc & 1) != 0, AEnd);
}

// Reads step sizes for one component, or for all when AComp is negative. An AComp past the last
// component matches nothing and changes nothing.
void TJpxDecoder::ReadQuant(std::vector<TCompParams>& AParams, int32_t AEnd, int32_t AComp)
{
  const uint32_t sq = ReadU8();
  // Low five bits are the style, top three the guard bits: 0x42 gives style 2 with 2 guard bits.
  const int32_t style = int32_t(sq & 0x1F), guard = int32_t(sq >> 5);
  std::vector<TStep> steps;
  if (style == 1 || style == 2) {
    // The number of entries is not stored and follows from the bytes left in the segment.
    const int32_t n = std::max(0, (AEnd - FPos) / 2);
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t v = ReadU16();
      // Five bits of exponent and eleven of mantissa: 0x4A00 splits into 9 and 512. Entries beyond
      // kMaxSteps are still read but not kept.
      if (steps.size() < kMaxSteps) steps.push_back(TStep{int32_t(v >> 11), int32_t(v & 0x7FF)});
    }
  } else if (style == 0) {
    const int32_t n = std::max(0, AEnd - FPos);
    for (int32_t i = 0; i < n; ++i) {
      // Style 0 has no mantissa: the exponent is in the top five bits, so 0x48 gives 9.
      const uint32_t v = ReadU8();
      if (steps.size() < kMaxSteps) steps.push_back(TStep{int32_t(v >> 3), 0});
    }
  } else {
    throw EpdfJpxError("JPEG 2000: unbekannte Quantisierung");
  }
  if (AComp < 0) SpendHeader(int64_t(AParams.size()));
  for (int32_t i = 0; i < int32_t(AParams.size()); ++i)
    if (AComp < 0 || AComp == i) {
      AParams[i].QStyle = style;
      AParams[i].Guard = guard;
      AParams[i].Steps = steps;
    }
}

// A region segment for an unknown component is ignored, where ReadCoc would raise. BuildTileComp
// later adds the shift to the bit-plane count of the bands.
void TJpxDecoder::ReadRgn(std::vector<TCompParams>& AParams)
{
  const int32_t c = ReadCompIndex();
  ReadU8();
  const int32_t shift = int32_t(ReadU8());
  if (c < int32_t(AParams.size())) AParams[c].RoiShift = shift;
}

void TJpxDecoder::ReadPoc(std::vector<TPoc>& APocs, int32_t AEnd)
{
  while (FPos < AEnd) {
    TPoc p;
    p.RS = int32_t(ReadU8());
    p.CS = ReadCompIndex();
    p.LYE = int32_t(ReadU16());
    p.RE = int32_t(ReadU8());
    p.CE = ReadCompIndex();
    // A single byte cannot hold 256, so 0 stands for it. DecodePackets cuts the end down to the
    // real component count.
    if (p.CE == 0) p.CE = 256;
    p.Order = int32_t(ReadU8());
    APocs.push_back(p);
  }
}

// Reads the main header up to the first tile-part, copies its settings into each tile and lets
// ReadTileParts refine them and collect the tile data. A stream that ends before any tile-part
// returns without creating tiles.
void TJpxDecoder::ReadHeaders()
{
  FPos = 0;
  if (FCs.size() < 4 || ReadU16() != 0xFF4F) throw EpdfJpxError("JPEG 2000: kein SOC");
  for (;;) {
    const uint32_t marker = ReadU16();
    if (marker == 0xFF90 || marker == 0xFFD9) {
      if (marker == 0xFFD9) return;
      break;
    }
    // 0xFF30 to 0xFF3F are markers without a segment (the conformance streams use them).
    if (marker >= 0xFF30 && marker <= 0xFF3F) continue;
    const int32_t start = FPos;
    // The length counts its own two bytes but not the marker: a value of 12 read at offset 100
    // ends the segment at 112.
    const int64_t end = int64_t(start) + ReadU16();
    if (end > FCs.size()) throw EpdfJpxError("JPEG 2000: Abschnitt zu lang");
    const int32_t segEnd = int32_t(end);
    switch (marker) {
      case 0xFF51: ReadSiz(); break;
      case 0xFF52: ReadCod(FParams, segEnd, FProgOrder, FLayers, FMct, FSop, FEph); break;
      case 0xFF53:
        if (!FSizRead) throw EpdfJpxError("JPEG 2000: SIZ fehlt");
        ReadCoc(FParams, segEnd);
        break;
      case 0xFF5C: ReadQuant(FParams, segEnd, -1); break;
      case 0xFF5D: {
        const int32_t c = ReadCompIndex();
        ReadQuant(FParams, segEnd, c);
        break;
      }
      case 0xFF5E: ReadRgn(FParams); break;
      case 0xFF50:
        // CAP: Pcap bit 15 (counted from the top) announces high-throughput code-blocks.
        if (segEnd - FPos >= 4 && (ReadU32() & 0x00020000u)) throw EpdfJpxError(kHtj2kRefused);
        break;
      case 0xFF60:
        // Packed packet headers of all tile-parts, handed out per tile-part below.
        // Segments are joined in the order of their Zppm index, not of their position.
        if (FPos + 1 < segEnd) {
          const int32_t z = uint8_t(FCs[FPos]);
          auto at = FPpmSegs.begin();
          while (at != FPpmSegs.end() && at->first <= z) ++at;
          // Inserting after entries with an equal index keeps segments of the same index in stream
          // order.
          FPpmSegs.insert(at, {z, FCs.mid(FPos + 1, segEnd - FPos - 1)});
        }
        break;
      case 0xFF5F: {
        // Parsed into a fresh list, so a later segment in the main header replaces the earlier
        // one.
        std::vector<TPoc> pocs;
        ReadPoc(pocs, segEnd);
        FPocs = std::move(pocs);
        break;
      }
      default: break;
    }
    // Continues at the declared end, however much of the segment its reader consumed.
    FPos = segEnd;
  }
  // Steps back onto the marker that ended the loop, because ReadTileParts looks for it at FPos.
  FPos -= 2;
  if (!FSizRead) throw EpdfJpxError("JPEG 2000: SIZ fehlt");
  // Joined only now, when the whole main header has been seen and the index order is final.
  for (const auto& seg : FPpmSegs) FPpm.append(seg.second);
  FPpmSegs.clear();
  FTiles.assign(size_t(FTilesX) * FTilesY, TTileInfo());
  for (TTileInfo& t : FTiles) {
    t.ProgOrder = FProgOrder;
    t.Layers = FLayers;
    t.Mct = FMct;
    t.Sop = FSop;
    t.Eph = FEph;
    t.Params = FParams;
    t.Pocs = FPocs;
  }
  ReadTileParts();
}

// Tile-parts of one tile may be spread over the stream: their data is appended in the order of
// appearance, and their header segments change only that tile's settings.
void TJpxDecoder::ReadTileParts()
{
  const int32_t size = int32_t(FCs.size());
  std::vector<std::vector<std::pair<int32_t, QByteArray>>> pptSegs(FTiles.size());
  while (size - FPos >= 2 && ReadU16BE(FCs, FPos) == 0xFF90) {
    // Kept because the tile-part length counts from the marker itself, not from the end of this
    // segment.
    const int32_t sot = FPos;
    FPos += 2;
    ReadU16();
    const uint32_t isot = ReadU16();
    const uint32_t psot = ReadU32();
    ReadU8();
    ReadU8();
    if (isot >= FTiles.size()) throw EpdfJpxError("JPEG 2000: Kachelnummer zu groß");
    TTileInfo& tile = FTiles[isot];
    if (FPpmPos < FPpm.size()) {
      // Each tile-part takes the next Nppm bytes of the packed headers.
      const int64_t n = ReadU32BE(FPpm, FPpmPos);
      FPpmPos += 4;
      // The announced size is cut to what is left, so a damaged count neither reads past the
      // joined headers nor raises.
      const qsizetype take = qsizetype(std::min<int64_t>(n, FPpm.size() - std::min(FPpmPos, FPpm.size())));
      if (take > 0) tile.Headers.append(FPpm.mid(FPpmPos, take));
      FPpmPos += take;
    }
    int64_t tpEnd = int64_t(sot) + psot;
    // A length of 0 means up to the end of the stream. One that is too long is treated alike, so a
    // cut-off file still yields the data it has.
    if (psot == 0 || tpEnd > size) tpEnd = size;
    const int32_t end = int32_t(tpEnd);
    while (FPos < end) {
      const uint32_t marker = ReadU16();
      if (marker == 0xFF93) break;
      if (marker >= 0xFF30 && marker <= 0xFF3F) continue;
      const int32_t segStart = FPos;
      // Unlike in the main header, a segment running past the stream is shortened here instead of
      // refused.
      const int32_t segEnd = int32_t(std::min<int64_t>(int64_t(segStart) + ReadU16(), size));
      switch (marker) {
        case 0xFF52:
          ReadCod(tile.Params, segEnd, tile.ProgOrder, tile.Layers, tile.Mct, tile.Sop, tile.Eph);
          break;
        case 0xFF53: ReadCoc(tile.Params, segEnd); break;
        case 0xFF5C: ReadQuant(tile.Params, segEnd, -1); break;
        case 0xFF5D: {
          const int32_t c = ReadCompIndex();
          ReadQuant(tile.Params, segEnd, c);
          break;
        }
        case 0xFF5E: ReadRgn(tile.Params); break;
        case 0xFF5F: ReadPoc(tile.Pocs, segEnd); break;
        case 0xFF61:
          // Joined by their Zppt index once all tile-parts are read, like PPM.
          if (FPos + 1 < segEnd) {
            auto& segs = pptSegs[isot];
            const int32_t z = uint8_t(FCs[FPos]);
            auto at = segs.begin();
            while (at != segs.end() && at->first <= z) ++at;
            segs.insert(at, {z, FCs.mid(FPos + 1, segEnd - FPos - 1)});
          }
          break;
        default: break;
      }
      // Segment lengths below 2 would step backwards and loop forever.
      FPos = std::max(segEnd, FPos);
    }
    if (FPos < end) tile.Data.append(FCs.mid(FPos, end - FPos));
    // FPos may already lie past a very small declared end. Taking the larger value keeps the loop
    // moving forward.
    FPos = std::max(FPos, end);
  }
  // Headers that are not empty make DecodePackets read packet headers from there instead of from
  // the tile data.
  for (size_t t = 0; t < FTiles.size(); ++t)
    for (const auto& seg : pptSegs[t]) FTiles[t].Headers.append(seg.second);
}

}  // namespace FvJpx
