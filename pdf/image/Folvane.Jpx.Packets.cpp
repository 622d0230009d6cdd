// Tile structure, tag trees and packet decoding (tier 2) of the JPEG 2000 decoder.
#include "pdf/image/Folvane.Jpx.Internal.h"

#include <algorithm>
#include <cmath>

namespace FvJpx {

namespace {

// Caps on the tree of one tile, so that tiny precincts or code-blocks on a huge tile cannot
// allocate without bound.
constexpr int64_t kMaxPrecinctsPerTile = int64_t(1) << 22;
// Counted in ABlockCount, which the caller holds across calls, whereas the precinct count starts
// anew with each BuildTileComp call.
constexpr int64_t kMaxBlocksPerTile = int64_t(1) << 22;

// Divides by a power of two and rounds up: 1000 with exponent 6 gives 16, and Pow2Floor gives 15.
// The 64-bit shift allows exponents up to 32, which 32 levels need.
int32_t Pow2Ceil(int64_t A, int32_t AExp) { return int32_t(JpxCeilDiv(A, int64_t(1) << AExp)); }
int32_t Pow2Floor(int64_t A, int32_t AExp) { return int32_t(JpxFloorDiv(A, int64_t(1) << AExp)); }

// A precinct in a position-driven progression, with its keys ordered from most to least
// significant.
struct TPk {
  int32_t C, R, P;
  int64_t Key1, Key2, Key3, Key4;
};

// A stretch of packet body announced by the header. The bodies follow only after the complete
// header, so the lengths are noted here first and the bytes copied later.
struct TChunk {
  TCodeBlock* Block;
  int32_t Len;
  bool NewSeg;
  int32_t Passes;
  int32_t MaxPasses;
  // An index instead of a pointer, because SegData can move when further segments are added.
  int32_t SegIndex;
};

// Tells how many passes the segment starting after AReceived passes may hold. With bit 4 of the
// style it is one; without bits 4 and 1 a single segment takes up to 109.
int32_t MaxPassesInSegment(int32_t AStyle, int32_t AReceived)
{
  if (AStyle & 4) return 1;
  if (!(AStyle & 1)) return 109;
  // With bit 1 set the first segment holds 10 passes, then segments of 2 and 1 alternate: 10
  // received gives 2, 12 gives 1, 13 gives 2 again.
  if (AReceived < 10) return 10 - AReceived;
  return (AReceived - 10) % 3 == 0 ? 2 : 1;
}

}  // namespace

// C++ division cuts toward zero, so a quotient is raised only when there is a remainder and the
// signs agree: 7 by 2 gives 4, -7 by 2 gives -3. B must not be 0.
int64_t JpxCeilDiv(int64_t A, int64_t B)
{
  const int64_t q = A / B;
  return (A % B != 0 && ((A > 0) == (B > 0))) ? q + 1 : q;
}

// The counterpart lowers the quotient when the signs differ: -7 by 2 gives -4.
int64_t JpxFloorDiv(int64_t A, int64_t B)
{
  const int64_t q = A / B;
  return (A % B != 0 && ((A > 0) != (B > 0))) ? q - 1 : q;
}

// Returns 2 for 5, and 0 for anything up to 1.
int32_t FloorLog2(int64_t N)
{
  int32_t r = 0;
  while (N > 1) {
    N >>= 1;
    ++r;
  }
  return r;
}

int32_t TBitReader::Bit()
{
  if (Ct == 0) {
    // After a 0xFF byte the next one carries only seven bits, its top bit being stuffing.
    Ct = Buf == 0xFF ? 7 : 8;
    Buf = Pos < Stop && Pos < Data.size() ? uint8_t(Data[Pos]) : 0u;
    // Pos also advances past Stop, where zero bits are delivered; users of Pos must expect it
    // beyond the data.
    ++Pos;
  }
  --Ct;
  return int32_t(Buf >> Ct) & 1;
}

// Takes the most significant bit first. N may be at most 31 for the result to stay non-negative.
int32_t TBitReader::Bits(int32_t N)
{
  int32_t v = 0;
  for (int32_t i = 0; i < N; ++i) v = v << 1 | Bit();
  return v;
}

void TBitReader::Align()
{
  // A header ending in 0xFF is followed by one more stuffed byte, which has to be skipped too.
  // Clearing Buf stops the stuffing rule from reaching into the next header.
  if (Buf == 0xFF) ++Pos;
  Ct = 0;
  Buf = 0;
}

// Lays the levels out one after the other, leaves first in row order and the root last. A 3 x 2
// tree has 6 + 2 + 1 = 9 nodes, and leaf 5 has parent 7.
TTagTree::TTagTree(int32_t AW, int32_t AH) : W(AW), H(AH)
{
  // An empty side is treated as 1, so a root always exists.
  int32_t w = std::max(AW, 1), h = std::max(AH, 1);
  int32_t levelStart = 0;
  for (;;) {
    const int32_t n = w * h;
    Nodes.resize(size_t(levelStart) + n);
    if (w == 1 && h == 1) break;
    const int32_t nw = (w + 1) / 2, nh = (h + 1) / 2;
    const int32_t next = levelStart + n;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) Nodes[levelStart + y * w + x].Parent = next + (y / 2) * nw + x / 2;
    levelStart = next;
    w = nw;
    h = nh;
  }
}

// Tells whether the leaf's value is below AThreshold, reading only the bits needed for that
// answer. Nodes keep what they learnt, so calls must come in stream order with the same tree.
bool TTagTree::Decode(TBitReader& ABits, int32_t ALeaf, int32_t AThreshold)
{
  int32_t path[64];
  int32_t n = 0;
  // The path is collected from leaf to root and then walked backwards, since the bits of a parent
  // come before those of its child.
  for (int32_t i = ALeaf; i >= 0 && n < 64; i = Nodes[i].Parent) path[n++] = i;
  int32_t j = 0;
  for (int32_t k = n - 1; k >= 0; --k) {
    TTagNode& node = Nodes[path[k]];
    // A child is never smaller than its parent, so the bound reached above carries over and costs
    // no bits again.
    j = std::max(j, node.Low);
    while (j < AThreshold && j < node.Value) {
      // A 1 fixes the value at the current bound, a 0 raises the bound by one. With threshold 1, a
      // 1 at root and leaf sets both to 0 and the answer is true.
      if (ABits.Bit())
        node.Value = j;
      else
        ++j;
    }
    node.Low = j;
  }
  return Nodes[ALeaf].Value < AThreshold;
}

// Lays out resolutions, bands, precincts and code-blocks of one tile component. ATc.Params must be
// set beforehand; the tile corners are given on the reference grid.
void TJpxDecoder::BuildTileComp(TTileComp& ATc, const TComp& AComp, int32_t ATx0, int32_t ATy0,
                                int32_t ATx1, int32_t ATy1, int64_t& ABlockCount)
{
  const TCompParams& P = ATc.Params;
  const int32_t nl = P.Levels;
  ATc.X0 = int32_t(JpxCeilDiv(ATx0, AComp.Dx));
  ATc.Y0 = int32_t(JpxCeilDiv(ATy0, AComp.Dy));
  ATc.X1 = int32_t(JpxCeilDiv(ATx1, AComp.Dx));
  ATc.Y1 = int32_t(JpxCeilDiv(ATy1, AComp.Dy));
  ATc.Res.resize(size_t(nl) + 1);
  int64_t precincts = 0;
  for (int32_t r = 0; r <= nl; ++r) {
    TResolution& R = ATc.Res[r];
    // The highest resolution has full size and each lower one halves it: with five levels,
    // resolution 0 of a 1000-wide component starting at 0 is 32 wide.
    const int32_t sh = nl - r;
    R.X0 = Pow2Ceil(ATc.X0, sh);
    R.Y0 = Pow2Ceil(ATc.Y0, sh);
    R.X1 = Pow2Ceil(ATc.X1, sh);
    R.Y1 = Pow2Ceil(ATc.Y1, sh);
    R.PPx = P.PPx[r];
    R.PPy = P.PPy[r];
    // Counts grid cells touched, not size divided by cell: samples 0 to 1000 with exponent 8 touch
    // 4 precincts. An empty resolution has none.
    const int64_t pw = R.X0 < R.X1 ? int64_t(Pow2Ceil(R.X1, R.PPx)) - Pow2Floor(R.X0, R.PPx) : 0;
    const int64_t ph = R.Y0 < R.Y1 ? int64_t(Pow2Ceil(R.Y1, R.PPy)) - Pow2Floor(R.Y0, R.PPy) : 0;
    precincts += pw * ph;
    if (precincts > kMaxPrecinctsPerTile) throw EpdfJpxError("JPEG 2000: zu viele Bezirke");
    // Each precinct is a handful of allocations: charged like a few hundred sample passes.
    Spend(pw * ph * 256);
    R.PrecW = int32_t(pw);
    R.PrecH = int32_t(ph);
    // Bands and their quantisation.
    const int32_t nb = r == 0 ? 1 : 3;
    R.Bands.resize(nb);
    for (int32_t b = 0; b < nb; ++b) {
      TBand& B = R.Bands[b];
      // 0 is the low-pass band; 1 is high-pass horizontally, 2 vertically and 3 in both
      // directions.
      B.Kind = r == 0 ? 0 : b + 1;
      // Resolution 0 and 1 share the deepest level, since both come from the last split.
      B.Level = r == 0 ? nl : nl - r + 1;
      if (nl == 0) {
        B.X0 = ATc.X0;
        B.Y0 = ATc.Y0;
        B.X1 = ATc.X1;
        B.Y1 = ATc.Y1;
      } else {
        // High-pass samples sit half a band step further on. At level 1 a line of 5 samples gives
        // ceil(5/2) = 3 low and ceil(4/2) = 2 high ones, which together make 5 again.
        const int64_t xob = (B.Kind == 1 || B.Kind == 3) ? int64_t(1) << (B.Level - 1) : 0;
        const int64_t yob = (B.Kind == 2 || B.Kind == 3) ? int64_t(1) << (B.Level - 1) : 0;
        B.X0 = Pow2Ceil(ATc.X0 - xob, B.Level);
        B.Y0 = Pow2Ceil(ATc.Y0 - yob, B.Level);
        B.X1 = Pow2Ceil(ATc.X1 - xob, B.Level);
        B.Y1 = Pow2Ceil(ATc.Y1 - yob, B.Level);
      }
      const int32_t gain = B.Kind == 0 ? 0 : (B.Kind == 3 ? 2 : 1);
      TStep st;
      if (P.QStyle == 1) {
        if (P.Steps.empty()) throw EpdfJpxError("JPEG 2000: Quantisierung fehlt");
        // Style 1 stores one step only and derives the others by level: with 5 levels and exponent
        // 10 the bands of level 5 get 10 and those of level 1 get 6.
        st.Expn = P.Steps[0].Expn - nl + B.Level;
        st.Mant = P.Steps[0].Mant;
      } else {
        // Steps are stored from the lowest resolution upwards, three per resolution after the
        // first: resolution 2 with kind 3 is entry 6.
        const size_t idx = r == 0 ? 0 : size_t(3 * (r - 1) + B.Kind);
        if (idx >= P.Steps.size()) throw EpdfJpxError("JPEG 2000: zu wenige Quantisierungswerte");
        st = P.Steps[idx];
      }
      // Depth 8, gain 1, exponent 9 and mantissa 512 give 1.25 x 2^0 = 1.25. Style 0 has no
      // scaling.
      B.StepSize = P.QStyle != 0 ? std::ldexp(1.0 + st.Mant / 2048.0, AComp.Depth + gain - st.Expn) : 1.0;
      // Number of magnitude bit-planes: 2 guard bits and exponent 9 without region shift give 10.
      B.Mb = P.Guard + st.Expn + P.RoiShift - 1;
      const size_t n = size_t(B.Width()) * size_t(B.Height());
      if (P.Reversible)
        B.Coef.assign(n, 0);
      else
        B.CoefF.assign(n, 0.0f);
    }
    // A code-block may not be larger than its precinct. Above resolution 0 the precinct covers
    // half as many band samples per side, so exponent 5 limits blocks to 2^4 = 16.
    const int32_t xcb = r == 0 ? std::min(P.CbW, R.PPx) : std::min(P.CbW, std::max(R.PPx - 1, 0));
    const int32_t ycb = r == 0 ? std::min(P.CbH, R.PPy) : std::min(P.CbH, std::max(R.PPy - 1, 0));
    const int32_t spanX = r == 0 ? R.PPx : std::max(R.PPx - 1, 0);
    const int32_t spanY = r == 0 ? R.PPy : std::max(R.PPy - 1, 0);
    R.Precincts.resize(size_t(pw * ph));
    const int64_t scale = int64_t(1) << sh;
    for (int32_t j = 0; j < R.PrecH; ++j)
      for (int32_t k = 0; k < R.PrecW; ++k) {
        TPrecinct& Pr = R.Precincts[size_t(j) * R.PrecW + k];
        // Origin of the precinct on its fixed grid; it can lie before the resolution's own edge.
        const int64_t px0 = (int64_t(Pow2Floor(R.X0, R.PPx)) + k) << R.PPx;
        const int64_t py0 = (int64_t(Pow2Floor(R.Y0, R.PPy)) + j) << R.PPy;
        // A precinct cut by the tile's edge starts at the tile's own origin on the reference
        // grid; scaling the rounded-up resolution origin back would place it further in and
        // break the order of position-driven progressions on tiles with odd origins.
        Pr.RefX = px0 < R.X0 ? int64_t(ATx0) : px0 * AComp.Dx * scale;
        Pr.RefY = py0 < R.Y0 ? int64_t(ATy0) : py0 * AComp.Dy * scale;
        Pr.Bands.resize(nb);
        for (int32_t b = 0; b < nb; ++b) {
          const TBand& B = R.Bands[b];
          TPrecBand& PB = Pr.Bands[b];
          const int64_t ox = r == 0 ? px0 : JpxFloorDiv(px0, 2);
          const int64_t oy = r == 0 ? py0 : JpxFloorDiv(py0, 2);
          const int64_t x0 = std::max<int64_t>(B.X0, ox), y0 = std::max<int64_t>(B.Y0, oy);
          const int64_t x1 = std::min<int64_t>(B.X1, ox + (int64_t(1) << spanX));
          const int64_t y1 = std::min<int64_t>(B.Y1, oy + (int64_t(1) << spanY));
          // Such a band keeps no blocks and no trees, and ReadPacket skips it by its empty block
          // list.
          if (x0 >= x1 || y0 >= y1) continue;
          // Blocks also sit on a fixed grid: samples 100 to 300 with exponent 6 touch cells 1 to
          // 4, so there are four blocks, the first from 100 to 128 and the last from 256 to 300.
          PB.CbX0 = Pow2Floor(x0, xcb);
          PB.CbY0 = Pow2Floor(y0, ycb);
          PB.CbW = Pow2Ceil(x1, xcb) - PB.CbX0;
          PB.CbH = Pow2Ceil(y1, ycb) - PB.CbY0;
          ABlockCount += int64_t(PB.CbW) * PB.CbH;
          if (ABlockCount > kMaxBlocksPerTile) throw EpdfJpxError("JPEG 2000: zu viele Code-Blöcke");
          // Both trees have a leaf per block in the same row order as Blocks, which lets
          // ReadPacket use the block index as the leaf number.
          PB.Incl = std::make_unique<TTagTree>(PB.CbW, PB.CbH);
          PB.Imsb = std::make_unique<TTagTree>(PB.CbW, PB.CbH);
          PB.Blocks.resize(size_t(PB.CbW) * PB.CbH);
          for (int32_t m = 0; m < PB.CbH; ++m)
            for (int32_t n = 0; n < PB.CbW; ++n) {
              TCodeBlock& cb = PB.Blocks[size_t(m) * PB.CbW + n];
              cb.X0 = int32_t(std::max<int64_t>(x0, int64_t(PB.CbX0 + n) << xcb));
              cb.Y0 = int32_t(std::max<int64_t>(y0, int64_t(PB.CbY0 + m) << ycb));
              cb.X1 = int32_t(std::min<int64_t>(x1, int64_t(PB.CbX0 + n + 1) << xcb));
              cb.Y1 = int32_t(std::min<int64_t>(y1, int64_t(PB.CbY0 + m + 1) << ycb));
            }
        }
      }
  }
}

// Reads the header of one packet, then hands the body bytes to the code-blocks it names. Packets
// must come in stream order, because inclusion, Lblock and the trees carry over from one layer to
// the next.
void TJpxDecoder::ReadPacket(TTileComp& ATc, TResolution& ARes, TPrecinct& APrec, int32_t ALayer,
                             TBitReader& AHdr, int32_t& ADataPos, const QByteArray& AData,
                             bool APacked, bool AEph, bool ASop)
{
  (void)ARes;
  const int32_t size = int32_t(AData.size());
  // The start marker is skipped only when it is really there; it takes six bytes and lies in the
  // data even if the headers are packed elsewhere.
  if (ASop && ADataPos + 1 < size && uint8_t(AData[ADataPos]) == 0xFF &&
      uint8_t(AData[ADataPos + 1]) == 0x91)
    ADataPos += 6;
  // A header within the data restarts the bit reader at the current position. With packed headers
  // the reader continues where the previous packet left it.
  if (!APacked) {
    AHdr.Data = AData;
    AHdr.Pos = ADataPos;
    AHdr.Stop = size;
    AHdr.Buf = 0;
    AHdr.Ct = 0;
  }
  std::vector<TChunk> chunks;
  // A leading 0 marks an empty packet: no block gets data, but alignment and end marker are still
  // handled.
  if (AHdr.Bit()) {
    for (TPrecBand& PB : APrec.Bands) {
      if (PB.Blocks.empty()) continue;
      for (int32_t j = 0; j < int32_t(PB.Blocks.size()); ++j) {
        TCodeBlock& cb = PB.Blocks[j];
        bool incl;
        // A block seen before needs one bit. For a new one the tree holds the first layer it
        // appears in, compared against the current layer.
        if (cb.Included)
          incl = AHdr.Bit() != 0;
        else
          incl = PB.Incl->Decode(AHdr, j, ALayer + 1);
        if (!incl) continue;
        if (!cb.Included) {
          // Raises the threshold until the value lies below it: a value of 3 is found at t = 4, so
          // t - 1 is the count.
          int32_t t = 1;
          // Bounded: a zero bit-plane count beyond 74 cannot describe real data.
          while (!PB.Imsb->Decode(AHdr, j, t) && t < 80) ++t;
          cb.ZeroBp = t - 1;
          cb.Included = true;
        }
        int32_t passes;
        // The codes grow with the number: 0 is 1 pass, 10 is 2, 11 with two bits 3 to 5, five
        // further bits 6 to 36 and seven more 37 to 164.
        if (!AHdr.Bit())
          passes = 1;
        else if (!AHdr.Bit())
          passes = 2;
        else {
          const int32_t v = AHdr.Bits(2);
          if (v < 3)
            passes = 3 + v;
          else {
            const int32_t w = AHdr.Bits(5);
            passes = w < 31 ? 6 + w : 37 + AHdr.Bits(7);
          }
        }
        // Lblock is bounded so that lengths stay within 32 bits.
        while (AHdr.Bit() && cb.Lblock < 32) ++cb.Lblock;
        // Passes are split where a segment is full, and each part has its own length field. With
        // style bit 1, 12 passes for a new block become 10 and 2.
        while (passes > 0) {
          TChunk ch{&cb, 0, false, 0, 0, 0};
          int32_t cap;
          if (cb.SegData.empty() || cb.SegPasses.back() >= cb.SegMax.back()) {
            cap = MaxPassesInSegment(ATc.Params.CbStyle, cb.TotalPasses);
            ch.NewSeg = true;
            ch.MaxPasses = cap;
          } else {
            cap = cb.SegMax.back() - cb.SegPasses.back();
          }
          ch.Passes = std::min(passes, cap);
          // Longer runs get wider length fields: Lblock 3 with 5 passes reads 3 + 2 = 5 bits. The
          // cap of 31 keeps the length non-negative.
          const int32_t bits = std::min(cb.Lblock + FloorLog2(ch.Passes), 31);
          ch.Len = AHdr.Bits(bits);
          if (ch.NewSeg) {
            cb.SegData.emplace_back();
            cb.SegPasses.push_back(ch.Passes);
            cb.SegMax.push_back(cap);
          } else {
            cb.SegPasses.back() += ch.Passes;
          }
          ch.SegIndex = int32_t(cb.SegData.size()) - 1;
          // Updated within the loop, because the next call of MaxPassesInSegment depends on it.
          cb.TotalPasses += ch.Passes;
          passes -= ch.Passes;
          chunks.push_back(ch);
        }
      }
    }
  }
  AHdr.Align();
  if (AEph) {
    // The end marker follows the header, so with packed headers it is looked for there and not in
    // the tile data.
    const QByteArray& src = APacked ? AHdr.Data : AData;
    if (AHdr.Pos + 1 < src.size() && uint8_t(src[AHdr.Pos]) == 0xFF &&
        uint8_t(src[AHdr.Pos + 1]) == 0x92)
      AHdr.Pos += 2;
  }
  if (!APacked) ADataPos = AHdr.Pos;
  for (const TChunk& ch : chunks) {
    // A body cut off by the end of the data delivers the bytes that exist; the position then stops
    // at the end, which DecodePackets takes as its signal to finish.
    const int64_t avail = std::max<int64_t>(0, std::min<int64_t>(ch.Len, int64_t(size) - ADataPos));
    if (avail > 0) ch.Block->SegData[ch.SegIndex].append(AData.constData() + ADataPos, avail);
    ADataPos = int32_t(std::min<int64_t>(int64_t(ADataPos) + ch.Len, int64_t(size)));
  }
}

// Visits the packets of a tile in progression order and reads each through ReadPacket. The
// components must have been built, since their precincts define which packets exist.
void TJpxDecoder::DecodePackets(int32_t ATile, std::vector<TTileComp>& ATcs)
{
  const TTileInfo& info = FTiles[ATile];
  const bool packed = !info.Headers.isEmpty();
  TBitReader hdr;
  if (packed) {
    hdr.Data = info.Headers;
    hdr.Stop = int32_t(info.Headers.size());
  }
  int32_t dataPos = 0;
  const int32_t nc = int32_t(ATcs.size());
  int32_t maxRes = 0;
  for (const TTileComp& tc : ATcs) maxRes = std::max(maxRes, int32_t(tc.Res.size()));
  const int32_t layers = std::max(info.Layers, 1);
  std::vector<TPoc> pocs = info.Pocs;
  // Without explicit progression changes one entry covers all components, resolutions and layers
  // in the tile's own order.
  if (pocs.empty()) pocs.push_back(TPoc{0, 0, layers, maxRes, nc, info.ProgOrder});
  const int32_t dataSize = int32_t(info.Data.size());

  // Once the bit-stream is used up no later packet can be read: the walk stops there.
  auto exhausted = [&]() { return !packed && dataPos >= dataSize; };
  auto visit = [&](int32_t c, int32_t r, int32_t p, int32_t l) {
    Spend(1);
    if (c < 0 || c >= nc || r < 0 || r >= int32_t(ATcs[c].Res.size())) return;
    TResolution& R = ATcs[c].Res[r];
    if (p < 0 || p >= int32_t(R.Precincts.size())) return;
    TPrecinct& Pr = R.Precincts[p];
    // Progression entries may overlap: a layer already read is passed over, and no layer is read
    // before the one below it.
    if (l != Pr.LayersDone) return;
    if (exhausted()) return;
    ReadPacket(ATcs[c], R, Pr, l, hdr, dataPos, info.Data, packed, info.Eph, info.Sop);
    Pr.LayersDone = l + 1;
  };

  for (const TPoc& e : pocs) {
    const int32_t c0 = std::max(e.CS, 0), c1 = std::min(e.CE, nc);
    // A layer end beyond the tile's layer count names packets that do not exist; reading them
    // would take the bytes of the packets that follow.
    const int32_t lye = std::min(e.LYE, layers);
    auto resEnd = [&](int32_t c) { return std::min(e.RE, int32_t(ATcs[c].Res.size())); };
    auto precCount = [&](int32_t c, int32_t r) { return int32_t(ATcs[c].Res[r].Precincts.size()); };
    if (e.Order == 0) {
      for (int32_t l = 0; l < lye; ++l)
        for (int32_t r = e.RS; r < std::min(e.RE, maxRes); ++r)
          for (int32_t c = c0; c < c1; ++c) {
            Spend(1);
            // Components can have different level counts; those without this resolution have no
            // packet here.
            if (r >= resEnd(c)) continue;
            for (int32_t p = 0; p < precCount(c, r); ++p) visit(c, r, p, l);
            if (exhausted()) return;
          }
    } else if (e.Order == 1) {
      for (int32_t r = e.RS; r < std::min(e.RE, maxRes); ++r)
        for (int32_t l = 0; l < lye; ++l)
          for (int32_t c = c0; c < c1; ++c) {
            Spend(1);
            if (r >= resEnd(c)) continue;
            for (int32_t p = 0; p < precCount(c, r); ++p) visit(c, r, p, l);
            if (exhausted()) return;
          }
    } else {
      // The other orders go by position on the reference grid, which makes precincts of
      // differently sampled components comparable. They are listed, then sorted.
      std::vector<TPk> list;
      for (int32_t c = c0; c < c1; ++c)
        for (int32_t r = e.RS; r < resEnd(c); ++r)
          for (int32_t p = 0; p < precCount(c, r); ++p) {
            Spend(1);
            const TPrecinct& Pr = ATcs[c].Res[r].Precincts[p];
            TPk k{c, r, p, 0, 0, 0, 0};
            if (e.Order == 2) {
              // Resolution first, then row, column and component; the two orders below start with
              // the position or the component instead.
              k.Key1 = r; k.Key2 = Pr.RefY; k.Key3 = Pr.RefX; k.Key4 = c;
            } else if (e.Order == 3) {
              k.Key1 = Pr.RefY; k.Key2 = Pr.RefX; k.Key3 = c; k.Key4 = r;
            } else if (e.Order == 4) {
              k.Key1 = c; k.Key2 = Pr.RefY; k.Key3 = Pr.RefX; k.Key4 = r;
            }
            list.push_back(k);
          }
      // Precincts with equal keys must keep their index order, hence the stable sort.
      std::stable_sort(list.begin(), list.end(), [](const TPk& a, const TPk& b) {
        if (a.Key1 != b.Key1) return a.Key1 < b.Key1;
        if (a.Key2 != b.Key2) return a.Key2 < b.Key2;
        if (a.Key3 != b.Key3) return a.Key3 < b.Key3;
        return a.Key4 < b.Key4;
      });
      for (const TPk& k : list) {
        // Layers run innermost in these orders, so a precinct delivers all its layers before the
        // next one starts.
        for (int32_t l = 0; l < lye; ++l) visit(k.C, k.R, k.P, l);
        if (exhausted()) return;
      }
    }
  }
}

}  // namespace FvJpx
