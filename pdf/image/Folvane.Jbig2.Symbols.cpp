// JBIG2 symbol dictionaries and text regions: the text region decoding procedure, the symbol
// identifier table of Huffman-coded text regions, and the two segment handlers.
#include "pdf/image/Folvane.Jbig2.Internal.h"

#include <algorithm>

namespace {

// Positions and widths are 32-bit values in the format; sums wrap instead of overflowing.
int32_t Wrap(int64_t AValue)
{
  // Going through unsigned types keeps the low 32 bits: 2147483647 + 1 comes back as -2147483648.
  // Positions from damaged data therefore stay defined and are dealt with later by clipping.
  return int32_t(uint32_t(uint64_t(AValue)));
}

int64_t FloorHalf(int64_t AValue)
{
  // Rounds towards minus infinity, where plain C++ division rounds towards zero: -3 gives -((3 +
  // 1) / 2) = -2, not -1, and -4 gives -2.
  return AValue >= 0 ? AValue / 2 : -((-AValue + 1) / 2);
}

// The next user table of the referred-to tables segments.
struct TUserTables {
  // A reference, so the collected list must outlive this object. Tables are handed out strictly in
  // the order Take is called, which makes the order of the selector checks in both segment
  // handlers part of the format.
  const std::vector<const TJb2HTable*>& List;
  size_t Next = 0;
  const TJb2HTable* Take()
  {
    if (Next >= List.size()) Jbig2Fail("JBIG2: eigene Huffman-Tabelle fehlt");
    return List[Next++];
  }
};

// A refinement coded in its own byte range under Huffman coding: size, byte alignment, an
// arithmetic decoder on the next ASize bytes; the reader then moves past them.
TJb2Arith SeparateArith(TJb2Reader& R, int32_t ASize)
{
  // Only the alignment moves R here. The callers skip ASize bytes themselves once the refinement
  // is decoded, so the reader ends at the declared size however many bytes the arithmetic decoder
  // used.
  if (ASize < 0) Jbig2Fail("JBIG2: Daten zu kurz");
  R.AlignByte();
  TJb2Arith a;
  // A size larger than what is left is cut to the remaining bytes.
  a.Init(R.Data, std::min(R.Pos, R.Stop), std::min(ASize, R.Left()));
  return a;
}

// ORs ASrc at (AX, AY) into ADst, inside the rectangle (ARx, ARy, ARw, ARh) only.
void OrClipped(TJb2Bits& ADst, const TJb2Bits& ASrc, int64_t AX, int64_t AY, int64_t ARx, int64_t ARy,
               int64_t ARw, int64_t ARh)
{
  // The drawn area is the overlap of three rectangles: the placed source, the clip and the
  // destination. A source 10 wide at AX = -3, with a clip starting at 0, gives x0 = 0 and x1 = 7
  // and is read from its column 3.
  const int64_t x0 = std::max({AX, ARx, int64_t(0)});
  const int64_t y0 = std::max({AY, ARy, int64_t(0)});
  const int64_t x1 = std::min({AX + ASrc.W, ARx + ARw, int64_t(ADst.W)});
  const int64_t y1 = std::min({AY + ASrc.H, ARy + ARh, int64_t(ADst.H)});
  // Must come before the row pointers are formed: without an overlap, y0 or y0 - AY can lie
  // outside the bitmaps.
  if (x0 >= x1 || y0 >= y1) return;
  Jbig2CombineRows(ADst.Row(int32_t(y0)) + x0, size_t(ADst.W), ASrc.Row(int32_t(y0 - AY)) + (x0 - AX),
                   size_t(ASrc.W), size_t(x1 - x0), y1 - y0, 0);
}

}  // namespace

// ---- text regions --------------------------------------------------------------------------

std::unique_ptr<TJb2Bits> DecodeTextRegion(const TJb2TextParams& P, TJb2Arith* A, TJb2TextCtx& C, TJb2Reader& R,
                                        TJb2Work& AWork, TJb2Bits* ADirect, int64_t ADirectX,
                                        int64_t ADirectY)
{
  // Charged before anything is allocated, and also when the symbols are drawn directly.
  AWork.SpendBitmap(P.W, P.H);
  std::unique_ptr<TJb2Bits> region;
  // With ADirect set, region stays null and null is what the caller gets back; the result is then
  // in ADirect alone.
  if (!ADirect) region = std::make_unique<TJb2Bits>(P.W, P.H, P.DefPixel);
  auto decode = [&](const TJb2HTable* T, TJb2IntDec& D, int32_t& AValue) {
    // False means the out-of-band value. T is touched only under Huffman coding, D and A only
    // under arithmetic coding, so A may be null in the first case and the tables unset in the
    // second.
    return P.Huff ? T->DecodeInt(R, AValue) : D.Decode(*A, AValue);
  };
  // For values where out-of-band has no meaning. Only the S distance between symbols may be
  // out-of-band, and it is read with decode directly.
  auto need = [&](const TJb2HTable* T, TJb2IntDec& D) {
    int32_t v = 0;
    if (!decode(T, D, v)) Jbig2Fail("JBIG2: unerwartetes OOB im Textbereich");
    return v;
  };
  // Values that only arithmetic coding codes as integers (IT, RI).
  auto needArith = [&](TJb2IntDec& D) {
    int32_t v = 0;
    if (!D.Decode(*A, v)) Jbig2Fail("JBIG2: unerwartetes OOB im Textbereich");
    return v;
  };

  // The start value is coded negated and in units of strips: a decoded 2 with 4 rows per strip
  // gives -8, and a first strip delta of 3 then moves it to 4.
  int32_t stripT = Wrap(-int64_t(need(P.TDT, C.IADT)) * P.Strips);
  int32_t firstS = 0;
  int32_t instances = 0;
  while (instances < P.NumInstances) {
    AWork.Spend(1);
    stripT = Wrap(stripT + int64_t(need(P.TDT, C.IADT)) * P.Strips);
    // Each strip's first S is relative to the first S of the strip before, not to where that strip
    // ended; hence firstS is kept apart from curS.
    firstS = Wrap(int64_t(firstS) + need(P.TFS, C.IAFS));
    int32_t curS = firstS;
    for (bool first = true;; first = false) {
      if (!first) {
        int32_t ds = 0;
        // Out-of-band closes the strip, and the outer loop goes on with the next one.
        if (!decode(P.TDS, C.IADS, ds)) break;
        curS = Wrap(int64_t(curS) + ds + P.DsOffset);
      }
      int32_t curT = 0;
      // The offset inside the strip is coded only when a strip has more than one row; reading it
      // otherwise would put the decoder out of step.
      if (P.Strips != 1) curT = P.Huff ? int32_t(R.Bits(P.LogStrips)) : needArith(C.IAIT);
      const int64_t t = int64_t(stripT) + curT;

      int64_t id;
      if (P.Huff) {
        int32_t v = -1;
        // An out-of-band identifier becomes -1, which the range check below refuses.
        if (!P.SymIdTable->DecodeInt(R, v)) v = -1;
        id = v;
      } else {
        id = C.IAID.Decode(*A);
      }
      if (id < 0 || id >= int64_t(P.Syms.size()) || !P.Syms[size_t(id)])
        Jbig2Fail("JBIG2: Symbolnummer außerhalb");

      int32_t ri = 0;
      if (P.Refine) ri = P.Huff ? int32_t(R.Bit()) : needArith(C.IARI);
      const TJb2Bits* ib = P.Syms[size_t(id)];
      std::unique_ptr<TJb2Bits> refined;
      if (ri != 0) {
        // The four values, and the byte size under Huffman coding, follow one another in the data,
        // so these reads cannot be reordered.
        const int32_t rdw = need(P.TRDW, C.IARDW);
        const int32_t rdh = need(P.TRDH, C.IARDH);
        const int32_t rdx = need(P.TRDX, C.IARDX);
        const int32_t rdy = need(P.TRDY, C.IARDY);
        const int64_t w = int64_t(ib->W) + rdw;
        const int64_t h = int64_t(ib->H) + rdh;
        // Half of the growth is added to the coded offset, rounded down: rdw = 3 and rdx = 1 give
        // 2, rdw = -3 and rdx = 1 give -1.
        const int32_t dx = Wrap(FloorHalf(rdw) + rdx);
        const int32_t dy = Wrap(FloorHalf(rdh) + rdy);
        if (P.Huff) {
          // The size exists only under Huffman coding; IARDW merely fills the parameter and is not
          // used on this path.
          const int32_t size = need(P.TRSize, C.IARDW);
          // The decoder is new for each instance, but the contexts in C.GrCtx are shared, so what
          // was learnt from earlier refinements carries over.
          TJb2Arith own = SeparateArith(R, size);
          refined = DecodeRefinement(own, C.GrCtx, w, h, P.RTemplate, *ib, dx, dy, false, P.RAt,
                                     AWork);
          R.Skip(size);
        } else {
          refined = DecodeRefinement(*A, C.GrCtx, w, h, P.RTemplate, *ib, dx, dy, false, P.RAt,
                                     AWork);
        }
        // From here ib points into refined, which has to live until the symbol is drawn and curS
        // has moved on.
        ib = refined.get();
      }

      // The reference corner decides where CURS points and how it moves on.
      if (!P.Transposed && (P.RefCorner == 2 || P.RefCorner == 3))
        curS = Wrap(int64_t(curS) + ib->W - 1);
      if (P.Transposed && (P.RefCorner == 0 || P.RefCorner == 2))
        curS = Wrap(int64_t(curS) + ib->H - 1);
      // Taken after the advance for far corners and before the one for near corners. With curS =
      // 10 and a width of 5, corner 3 moves curS to 14 and gives x = 14 - 5 + 1 = 10; corner 1
      // gives x = 10 and moves curS to 14 afterwards.
      const int64_t s = curS;
      const int64_t w = ib->W;
      const int64_t h = ib->H;
      int64_t x, y;
      if (!P.Transposed) {
        x = (P.RefCorner == 2 || P.RefCorner == 3) ? s - w + 1 : s;
        // Corners 0 and 2 are the bottom ones: the last row of the symbol lies on t, so t = 20 and
        // a height of 8 give y = 13. When transposed, S runs down the page and T across it, and
        // the roles swap.
        y = (P.RefCorner == 0 || P.RefCorner == 2) ? t - h + 1 : t;
      } else {
        x = (P.RefCorner == 2 || P.RefCorner == 3) ? t - w + 1 : t;
        y = (P.RefCorner == 0 || P.RefCorner == 2) ? s - h + 1 : s;
      }
      // The extra 1 makes symbols without pixels cost something too, as their number comes from
      // the data.
      AWork.Spend(ib->Size() + 1);
      if (region)
        region->Compose(ib, x, y, P.CombOp);
      else
        OrClipped(*ADirect, *ib, ADirectX + x, ADirectY + y, ADirectX, ADirectY, P.W, P.H);
      if (!P.Transposed && (P.RefCorner == 0 || P.RefCorner == 1))
        curS = Wrap(int64_t(curS) + ib->W - 1);
      // For each orientation the corners before and after drawing complement each other, so curS
      // advances exactly once per symbol and ends on its last column or row.
      if (P.Transposed && (P.RefCorner == 1 || P.RefCorner == 3))
        curS = Wrap(int64_t(curS) + ib->H - 1);
      refined.reset();

      ++instances;
      if (instances >= P.NumInstances) {
        // The strip's closing value: read so that a shared decoder stays in step.
        int32_t ds = 0;
        // The value itself is dropped. In a symbol dictionary the next symbol's width follows from
        // the same decoder, so leaving this out would shift everything after it.
        decode(P.TDS, C.IADS, ds);
        return region;
      }
    }
  }
  // Reached only when the instance count is zero or negative; otherwise the return above ends the
  // loop.
  return region;
}

// Works in two stages: 35 four-bit lengths build a small run code, which then codes the length of
// every symbol's identifier code.
std::unique_ptr<TJb2HTable> ReadSymbolIdTable(TJb2Reader& R, int64_t ANumSyms)
{
  TJb2HTable runs;
  for (int32_t i = 0; i < 35; ++i) {
    TJb2HLine l;
    l.PrefLen = int32_t(R.Bits(4));
    l.RangeLow = i;
    // Length 0 means the run code is not used, so it gets no line.
    if (l.PrefLen > 0) runs.Lines.push_back(l);
  }
  runs.Assign();
  std::vector<int32_t> lens(size_t(std::max<int64_t>(ANumSyms, 0)), 0);
  int32_t prev = 0;
  size_t i = 0;
  while (i < lens.size()) {
    int64_t r = 0;
    runs.Decode(R, r);
    int64_t repeat = 0;
    int32_t value = 0;
    // Values below 32 are code lengths themselves, 0 included, and become the length that code 32
    // repeats.
    if (r < 32) {
      lens[i++] = int32_t(r);
      prev = int32_t(r);
      continue;
    }
    // Code 32 repeats the last length 3 to 6 times, 33 writes 3 to 10 zeros and 34 writes 11 to
    // 138. A length 5 followed by code 32 with extra bits 2 thus gives six symbols of length 5.
    if (r == 32) {
      repeat = 3 + R.Bits(2);
      value = prev;
    } else if (r == 33) {
      repeat = 3 + R.Bits(3);
      prev = 0;
    } else {
      repeat = 11 + R.Bits(7);
      prev = 0;
    }
    // A run that goes past the last symbol is cut off.
    for (; repeat > 0 && i < lens.size(); --repeat) lens[i++] = value;
  }
  R.AlignByte();
  auto table = std::make_unique<TJb2HTable>();
  for (size_t k = 0; k < lens.size(); ++k) {
    // Symbols without a code are left out, but RangeLow keeps the original index: lengths 2, 0, 1,
    // 2 give lines for symbols 0, 2 and 3.
    if (lens[k] <= 0) continue;
    TJb2HLine l;
    l.PrefLen = lens[k];
    l.RangeLow = int64_t(k);
    table->Lines.push_back(l);
  }
  table->Assign();
  return table;
}

void TJb2Decoder::ReadTextRegion(TJb2Segment& S)
{
  TJb2Reader r = SegmentReader(S);
  const TJb2RegionInfo info = ReadRegionInfo(r);
  const uint32_t flags = r.U16();
  TJb2TextParams p;
  p.Huff = flags & 1;
  p.Refine = flags & 2;
  p.LogStrips = int32_t((flags >> 2) & 3);
  p.Strips = 1 << p.LogStrips;
  p.RefCorner = int32_t((flags >> 4) & 3);
  p.Transposed = int32_t((flags >> 6) & 1);
  p.CombOp = int32_t((flags >> 7) & 3);
  p.DefPixel = int32_t((flags >> 9) & 1);
  const int32_t ds = int32_t((flags >> 10) & 0x1F);
  // Sign extension of a five-bit field: 0x0F stays 15, 0x10 becomes -16 and 0x1F becomes -1.
  p.DsOffset = ds & 0x10 ? ds - 32 : ds;
  p.RTemplate = int32_t((flags >> 15) & 1);
  const uint32_t huffFlags = p.Huff ? r.U16() : 0;
  // Template 1 has no adaptive pixels, so nothing is stored for them and the defaults in RAt go
  // unused.
  if (p.Refine && p.RTemplate == 0) {
    for (TJb2At& a : p.RAt) {
      a.X = r.S8();
      a.Y = r.S8();
    }
  }
  p.NumInstances = int32_t(r.U32());
  p.W = info.Width;
  p.H = info.Height;

  std::vector<const TJb2HTable*> tables;
  CollectRefs(S, p.Syms, tables);
  p.SymCodeLen = Jbig2CodeLen(int64_t(p.Syms.size()));
  // The symbol list and the identifier contexts are copies of their own.
  FWork.Spend(int64_t(p.Syms.size()) + (int64_t(1) << p.SymCodeLen));

  std::unique_ptr<TJb2HTable> symIds;
  if (p.Huff) {
    TUserTables user{tables};
    auto pick = [&](uint32_t ASel, std::initializer_list<int32_t> AStandard) {
      // A selector past the listed standard tables takes the next user table: for TFS, 0 and 1 are
      // tables 6 and 7, anything higher a user table. The calls below must keep their order for
      // that reason.
      if (ASel < AStandard.size()) return StandardTable(AStandard.begin()[ASel]);
      return user.Take();
    };
    p.TFS = pick(huffFlags & 3, {6, 7});
    p.TDS = pick((huffFlags >> 2) & 3, {8, 9, 10});
    p.TDT = pick((huffFlags >> 4) & 3, {11, 12, 13});
    p.TRDW = pick((huffFlags >> 6) & 3, {14, 15});
    p.TRDH = pick((huffFlags >> 8) & 3, {14, 15});
    p.TRDX = pick((huffFlags >> 10) & 3, {14, 15});
    p.TRDY = pick((huffFlags >> 12) & 3, {14, 15});
    p.TRSize = pick((huffFlags >> 14) & 1, {1});
    // Sits between the flags and the instances, so it has to be read from r before decoding.
    // symIds owns the table and must outlive the use of p.
    symIds = ReadSymbolIdTable(r, int64_t(p.Syms.size()));
    p.SymIdTable = symIds.get();
  }
  TJb2TextCtx ctx(p.SymCodeLen);
  TJb2Arith arith;
  // The arithmetic decoder takes all bytes left after the header; from here on r itself is read
  // only under Huffman coding.
  if (!p.Huff) arith.Init(S.Data, r.Pos, r.Left());
  // The common immediate region (white, symbols ORed, ORed onto the page) goes straight onto
  // the page: no page-sized bitmap of its own.
  if (S.Kind != 4 && FPage && p.DefPixel == 0 && p.CombOp == 0 && info.CombOp == 0 && p.W >= 0 &&
      p.H >= 0) {
    // Comes before drawing because OrClipped cuts at the page's current height and would drop the
    // rows below it.
    GrowPage(int64_t(info.Y) + p.H);
    DecodeTextRegion(p, p.Huff ? nullptr : &arith, ctx, r, FWork, FPage.get(), info.X, info.Y);
    return;
  }
  std::unique_ptr<TJb2Bits> region = DecodeTextRegion(p, p.Huff ? nullptr : &arith, ctx, r, FWork);
  PlaceRegion(S, std::move(region), info, S.Kind != 4);
}

// ---- symbol dictionaries -------------------------------------------------------------------

void TJb2Decoder::ReadSymbolDictionary(TJb2Segment& S)
{
  TJb2Reader r = SegmentReader(S);
  const uint32_t flags = r.U16();
  const bool huff = flags & 1;
  const bool refAgg = flags & 2;
  const uint32_t selDh = (flags >> 2) & 3;
  const uint32_t selDw = (flags >> 4) & 3;
  const uint32_t selBmSize = (flags >> 6) & 1;
  const uint32_t selAggInst = (flags >> 7) & 1;
  const bool ctxUsed = flags & 0x100;
  const bool ctxRetained = flags & 0x200;
  const int32_t sdTemplate = int32_t((flags >> 10) & 3);
  const int32_t sdrTemplate = int32_t((flags >> 12) & 1);
  TJb2At sdat[4];
  // Adaptive pixels of the generic coder are present only with arithmetic coding: four pairs for
  // template 0, one for the others.
  if (!huff) {
    const int32_t n = sdTemplate == 0 ? 4 : 1;
    for (int32_t i = 0; i < n; ++i) {
      sdat[i].X = r.S8();
      sdat[i].Y = r.S8();
    }
  }
  TJb2At sdrat[2];
  if (refAgg && sdrTemplate == 0) {
    for (TJb2At& a : sdrat) {
      a.X = r.S8();
      a.Y = r.S8();
    }
  }
  // The call has to stay even so: it moves the reader on to the number of new symbols.
  r.U32();  // the number of exported symbols is not needed: the export flags tell
  const int64_t numNew = r.U32();

  // Index in this list is the symbol number: first the symbols of the referred-to dictionaries,
  // then the new ones as they are decoded. The pointers own nothing.
  std::vector<const TJb2Bits*> all;
  std::vector<const TJb2HTable*> tables;
  CollectRefs(S, all, tables);
  const int64_t numIn = int64_t(all.size());
  if (numIn + numNew > kJbig2MaxSymbols) Jbig2Fail("JBIG2: zu viele Symbole");

  std::vector<uint8_t> gbCtx;
  std::vector<uint8_t> grCtx;
  if (ctxUsed) {
    // Searched from the back, so the last referred-to dictionary provides the contexts. They are
    // copied, leaving that segment's own set unchanged for other users.
    for (auto it = S.Refs.rbegin(); it != S.Refs.rend(); ++it) {
      const TJb2Segment* ref = FindSegment(*it);
      if (ref && ref->Kind == 0) {
        gbCtx = ref->GbCtx;
        grCtx = ref->GrCtx;
        break;
      }
    }
  }
  // Sized for old and new symbols together, since aggregations may name symbols decoded earlier in
  // this same dictionary.
  const int32_t codeLen = Jbig2CodeLen(numIn + numNew);
  FWork.Spend(numIn + (int64_t(1) << codeLen));

  const TJb2HTable* tDh = nullptr;
  const TJb2HTable* tDw = nullptr;
  const TJb2HTable* tBmSize = nullptr;
  const TJb2HTable* tAggInst = nullptr;
  TJb2Arith arith;
  if (huff) {
    TUserTables user{tables};
    // User tables are consumed in this order: heights, widths, bitmap size, aggregation count.
    tDh = selDh == 0 ? StandardTable(4) : (selDh == 1 ? StandardTable(5) : user.Take());
    tDw = selDw == 0 ? StandardTable(2) : (selDw == 1 ? StandardTable(3) : user.Take());
    tBmSize = selBmSize == 0 ? StandardTable(1) : user.Take();
    tAggInst = selAggInst == 0 ? StandardTable(1) : user.Take();
  } else {
    arith.Init(S.Data, r.Pos, r.Left());
  }
  TJb2IntDec iaDh, iaDw, iaEx, iaAi;
  TJb2TextCtx tc(codeLen);
  // The refinement contexts live in tc from here on, so single refinements and aggregations train
  // the same set; it is taken out again at the end if it is to be retained.
  tc.GrCtx = std::move(grCtx);
  auto decode = [&](const TJb2HTable* T, TJb2IntDec& D, int32_t& AValue) {
    return huff ? T->DecodeInt(r, AValue) : D.Decode(arith, AValue);
  };

  std::vector<std::unique_ptr<TJb2Bits>> fresh;  // the new symbols, in order
  std::vector<int64_t> widths;                // their widths
  int64_t hcHeight = 0;
  int32_t emptyClasses = 0;
  while (int64_t(fresh.size()) < numNew) {
    FWork.Spend(1);
    int32_t hcdh = 0;
    if (!decode(tDh, iaDh, hcdh)) Jbig2Fail("JBIG2: OOB bei Höhenklasse");
    // Heights are coded as differences from class to class, widths from symbol to symbol within a
    // class: width deltas 10, 2, -3 give widths 10, 12, 9 and totWidth 31.
    hcHeight += hcdh;
    int64_t symWidth = 0;
    int64_t totWidth = 0;
    const size_t hcFirst = fresh.size();
    for (;;) {
      int32_t dw = 0;
      if (!decode(tDw, iaDw, dw)) break;
      // Checked after the read, because the last class also ends with an out-of-band value; only a
      // further real width is an error.
      if (int64_t(fresh.size()) >= numNew) Jbig2Fail("JBIG2: zu viele Symbole");
      FWork.Spend(1);
      symWidth += dw;
      totWidth += symWidth;
      std::unique_ptr<TJb2Bits> bm;
      if (!refAgg && !huff) {
        bm = DecodeGeneric(arith, gbCtx, symWidth, hcHeight, sdTemplate, false, sdat, nullptr,
                           FWork);
      } else if (refAgg) {
        int32_t instances = 0;
        if (!decode(tAggInst, iaAi, instances)) Jbig2Fail("JBIG2: OOB bei Aggregation");
        // A single instance is coded in short form, with just a symbol number and two offsets; the
        // size is that of the new symbol, and no strip data is read.
        if (instances == 1) {
          int64_t id;
          int32_t rdx = 0;
          int32_t rdy = 0;
          if (huff) {
            id = r.Bits(codeLen);
            StandardTable(15)->DecodeInt(r, rdx);
            StandardTable(15)->DecodeInt(r, rdy);
            int32_t size = 0;
            StandardTable(1)->DecodeInt(r, size);
            TJb2Arith own = SeparateArith(r, size);
            // The list holds only what has been decoded so far, so a symbol cannot refer to itself
            // or to a later one.
            if (id >= int64_t(all.size()) || !all[size_t(id)])
              Jbig2Fail("JBIG2: Symbolnummer außerhalb");
            bm = DecodeRefinement(own, tc.GrCtx, symWidth, hcHeight, sdrTemplate, *all[size_t(id)],
                                  rdx, rdy, false, sdrat, FWork);
            r.Skip(size);
          } else {
            // One set of refinement offset contexts per dictionary, shared with its
            // aggregations, as encoders and other decoders keep it.
            id = tc.IAID.Decode(arith);
            // An out-of-band offset counts as 0 here instead of failing.
            if (!tc.IARDX.Decode(arith, rdx)) rdx = 0;
            if (!tc.IARDY.Decode(arith, rdy)) rdy = 0;
            if (id >= int64_t(all.size()) || !all[size_t(id)])
              Jbig2Fail("JBIG2: Symbolnummer außerhalb");
            bm = DecodeRefinement(arith, tc.GrCtx, symWidth, hcHeight, sdrTemplate,
                                  *all[size_t(id)], rdx, rdy, false, sdrat, FWork);
          }
        } else {
          TJb2TextParams p;
          p.Huff = huff;
          p.Refine = true;
          p.W = Wrap(symWidth);
          p.H = Wrap(hcHeight);
          // The parameters hold 32-bit sizes; comparing with the 64-bit sums catches values that
          // wrapping has changed.
          if (p.W != symWidth || p.H != hcHeight) Jbig2Fail("JBIG2: ungültige Bitmapgröße");
          p.NumInstances = instances;
          FWork.Spend(int64_t(all.size()));
          p.Syms = all;
          p.SymCodeLen = codeLen;
          p.RefCorner = 1;
          p.RTemplate = sdrTemplate;
          p.RAt[0] = sdrat[0];
          p.RAt[1] = sdrat[1];
          // Set in both modes, but read only under Huffman coding.
          p.TFS = StandardTable(6);
          p.TDS = StandardTable(8);
          p.TDT = StandardTable(11);
          p.TRDW = p.TRDH = p.TRDX = p.TRDY = StandardTable(15);
          p.TRSize = StandardTable(1);
          std::unique_ptr<TJb2HTable> ids;
          if (huff) {
            ids = TJb2HTable::Identity(int32_t(all.size()), std::max(codeLen, 1));
            p.SymIdTable = ids.get();
          }
          bm = DecodeTextRegion(p, huff ? nullptr : &arith, tc, r, FWork);
        }
      }
      // Huffman-coded without refinement: the bitmap comes with the class's collective bitmap.
      all.push_back(bm.get());
      // The raw pointer is stored before the move empties bm. The bitmap itself stays where it is
      // on the heap, even when fresh grows.
      fresh.push_back(std::move(bm));
      widths.push_back(symWidth);
    }
    // Empty classes bring the loop no closer to numNew, so their total over the whole dictionary
    // is limited; the counter is not reset by a filled class.
    if (fresh.size() == hcFirst && ++emptyClasses > kJbig2MaxEmptyClasses)
      Jbig2Fail("JBIG2: zu viele leere Höhenklassen");

    if (huff && !refAgg) {
      int32_t size = 0;
      tBmSize->DecodeInt(r, size);
      r.AlignByte();
      if (size < 0) Jbig2Fail("JBIG2: Daten zu kurz");
      std::unique_ptr<TJb2Bits> coll;
      // Size 0 means uncompressed rows, one bit per pixel and each padded to a whole byte: a total
      // width of 31 takes 4 bytes per row.
      if (size == 0) {
        FWork.SpendBitmap(totWidth, hcHeight);
        coll = std::make_unique<TJb2Bits>(totWidth, hcHeight, 0);
        for (int32_t y = 0; y < coll->H; ++y) {
          uint8_t* row = coll->Row(y);
          for (int32_t x = 0; x < coll->W; ++x) row[x] = uint8_t(r.Bit());
          r.AlignByte();
        }
      } else {
        int32_t consumed = 0;
        // Added in 64 bits, since position plus a size from the data may exceed 32, and cut at the
        // end of the segment.
        const int32_t end = int32_t(std::min<int64_t>(int64_t(r.Pos) + size, r.Stop));
        coll = DecodeGenericMmr(r.Data, std::min(r.Pos, r.Stop), end, totWidth, hcHeight, consumed,
                                FWork);
        // Moves on by the declared size; what the MMR decoder reports as consumed plays no part.
        r.Skip(size);
      }
      int64_t x = 0;
      // Cuts the collective bitmap at the running sum of widths: 10, 12 and 9 start at columns 0,
      // 10 and 22. The null entries left in all are replaced by the real symbols.
      for (size_t i = hcFirst; i < fresh.size(); ++i) {
        FWork.SpendBitmap(widths[i], hcHeight);
        fresh[i] = coll->SubRect(x, 0, widths[i], hcHeight);
        all[size_t(numIn) + i] = fresh[i].get();
        x += widths[i];
      }
    }
  }

  // Export flags: runs that alternate between not exported and exported.
  const int64_t total = numIn + numNew;
  std::vector<uint8_t> exported(size_t(total), 0);
  int64_t index = 0;
  int64_t runs = 0;
  uint8_t current = 0;
  while (index < total) {
    int32_t run = 0;
    // The first run is of symbols not exported. With 2 old and 3 new symbols, runs of 2 and 3
    // export just the new ones; a run of 0 only flips the flag.
    const bool ok = huff ? StandardTable(1)->DecodeInt(r, run) : iaEx.Decode(arith, run);
    // Runs that make no progress can only come from damaged data; the loop stops there too.
    if (!ok || run < 0 || ++runs > 2 * (total + 1)) break;
    FWork.Spend(1);
    // A run longer than the remaining symbols is cut, keeping the fill inside the vector.
    const int64_t n = std::min<int64_t>(run, total - index);
    std::fill_n(exported.begin() + index, n, current);
    index += n;
    current = uint8_t(1 - current);
  }

  // Done after the last symbol, so that a later dictionary starts from the final state of the
  // contexts.
  if (ctxRetained) {
    S.GbCtx = std::move(gbCtx);
    S.GrCtx = std::move(tc.GrCtx);
  }
  for (int64_t i = 0; i < total; ++i) {
    if (!exported[size_t(i)]) continue;
    // Old symbols belong to other segments and are cloned; new ones are moved out of fresh, so
    // this dictionary owns everything it exports.
    if (i < numIn) {
      FWork.Spend(all[size_t(i)]->Size() + 1);
      S.Symbols.push_back(all[size_t(i)]->Clone());
    } else {
      S.Symbols.push_back(std::move(fresh[size_t(i - numIn)]));
    }
  }
}
