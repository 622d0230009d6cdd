// JBIG2: bitmaps, the byte reader, segment headers, pages and striping, the placing of regions,
// generic and refinement region segments, and the two entry points.
#include "pdf/image/Folvane.Jbig2.Internal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void Jbig2Fail(const char* AMessage)
{
  throw EpdfJbig2Error(QString::fromUtf8(AMessage));
}

// ---- TJb2Bits ---------------------------------------------------------------------------------

TJb2Bits::TJb2Bits(int64_t AW, int64_t AH, int32_t AFill)
{
  // The sides are checked one by one before the product, so AW * AH is only computed on factors
  // already within the limit and cannot overflow 64 bits. Zero sizes pass and give an empty
  // bitmap.
  if (AW < 0 || AH < 0 || AW > kJbig2MaxPixels || AH > kJbig2MaxPixels ||
      AW * AH > kJbig2MaxPixels)
    Jbig2Fail("JBIG2: ungültige Bitmapgröße");
  W = int32_t(AW);
  H = int32_t(AH);
  // One byte per pixel, row after row without padding, holding 0 or 1. GrowPage and Result rely on
  // this layout when they copy or cut whole rows.
  D.assign(size_t(AW * AH), uint8_t(AFill ? 1 : 0));
}

void TJb2Bits::Compose(const TJb2Bits* ASrc, int64_t AX, int64_t AY, int32_t AOp)
{
  if (!ASrc) return;
  // The part of the source that lands inside this bitmap.
  const int64_t sx0 = std::max<int64_t>(0, -AX);
  const int64_t sy0 = std::max<int64_t>(0, -AY);
  const int64_t sx1 = std::min<int64_t>(ASrc->W, int64_t(W) - AX);
  const int64_t sy1 = std::min<int64_t>(ASrc->H, int64_t(H) - AY);
  // Ranges are half-open and in source coordinates. With AX = -3, a source 10 wide and a target 5
  // wide, sx0 is 3 and sx1 is min(10, 8) = 8, so source columns 3 to 7 land in columns 0 to 4. No
  // overlap is a normal case, not an error.
  if (sx0 >= sx1 || sy0 >= sy1) return;
  Jbig2CombineRows(Row(int32_t(AY + sy0)) + (AX + sx0), size_t(W), ASrc->Row(int32_t(sy0)) + sx0,
                   size_t(ASrc->W), size_t(sx1 - sx0), sy1 - sy0, AOp);
}

std::unique_ptr<TJb2Bits> TJb2Bits::SubRect(int64_t AX, int64_t AY, int64_t AW, int64_t AH) const
{
  auto r = std::make_unique<TJb2Bits>(AW, AH, 0);
  // The negated offset moves (AX, AY) to the origin of the new bitmap. Parts of the rectangle
  // outside this bitmap keep the fill value 0.
  r->Compose(this, -AX, -AY, 4);
  return r;
}

std::unique_ptr<TJb2Bits> TJb2Bits::Clone() const
{
  return std::make_unique<TJb2Bits>(*this);
}

// ---- TJb2Reader -------------------------------------------------------------------------------

TJb2Reader::TJb2Reader(const QByteArray& AData, int32_t APos, int32_t AStop)
  : Data(AData), Pos(APos), Stop(std::min<int32_t>(AStop, int32_t(AData.size())))
{
}

uint32_t TJb2Reader::U8()
{
  // Strict at the end, where Bit supplies zeros instead. The byte comes from Pos regardless of
  // bits that Bit still holds in BitBuf.
  if (Pos >= Stop) Jbig2Fail("JBIG2: Daten zu kurz");
  return uint8_t(Data.constData()[Pos++]);
}

uint32_t TJb2Reader::U16()
{
  // The high byte is read in its own statement because C++ leaves the evaluation order of the two
  // operands of | open.
  const uint32_t a = U8();
  return a << 8 | U8();
}

uint32_t TJb2Reader::U32()
{
  const uint32_t a = U16();
  return a << 16 | U16();
}

uint32_t TJb2Reader::Bit()
{
  if (BitCnt == 0) {
    if (Pos < Stop) {
      BitBuf = uint8_t(Data.constData()[Pos]);
      ++Pos;
    } else {
      // Past the end: zeros, and Pos stays one past Stop so Overrun tells.
      BitBuf = 0;
      Pos = Stop + 1;
    }
    BitCnt = 8;
  }
  // Bits leave the byte from the most significant end: 0xA0 yields 1, 0, 1 and then five zeros.
  --BitCnt;
  return (BitBuf >> BitCnt) & 1;
}

uint32_t TJb2Reader::Bits(int32_t AN)
{
  uint32_t v = 0;
  for (int32_t i = 0; i < AN; ++i) v = v << 1 | Bit();
  return v;
}

void TJb2Reader::Skip(int64_t AN)
{
  // A skip too far stops at Stop + 1, the same position Bit leaves after running out, so both
  // cases look alike to an overrun test. The sum is formed in 64 bits before clamping.
  const int64_t p = std::clamp<int64_t>(int64_t(Pos) + AN, 0, int64_t(Stop) + 1);
  Pos = int32_t(p);
}

// Smallest n with 2^n >= ACount: 5 gives 3, 4 gives 2, and 1 or less gives 0.
int32_t Jbig2CodeLen(int64_t ACount)
{
  int32_t n = 0;
  while ((int64_t(1) << n) < ACount) ++n;
  return n;
}

// ---- segment headers -----------------------------------------------------------------------

void TJb2Decoder::ReadSegmentHeaders(const QByteArray& AData)
{
  TJb2Reader r(AData, 0, int32_t(std::min<qsizetype>(AData.size(), INT32_MAX)));
  // Fewer than six remaining bytes end the loop quietly. A header that starts but is cut short
  // raises through the strict reads below.
  while (r.Stop - r.Pos >= 6) {
    auto seg = std::make_unique<TJb2Segment>();
    TJb2Segment& s = *seg;
    // The reference s stays valid because the vector holds pointers: growing FSegs moves the
    // pointers, not the segments.
    FSegs.push_back(std::move(seg));
    // Each segment keeps its own handle on its buffer, since globals and page data come from
    // different arrays and DataStart only has meaning within one of them.
    s.Data = AData;
    s.Number = r.U32();
    const uint32_t flags = r.U8();
    s.Kind = flags & 0x3F;

    const uint32_t first = r.U8();
    uint32_t count;
    // A count of 7 in the top three bits marks the long form: step back one byte and read a 32-bit
    // word whose low 29 bits are the count. One retention bit per reference plus one for the
    // segment itself follows, so 9 references take (9 >> 3) + 1 = 2 bytes.
    if ((first >> 5) == 7) {
      --r.Pos;
      count = r.U32() & 0x1FFFFFFF;
      const int64_t retain = int64_t(count >> 3) + 1;
      if (retain > r.Left()) Jbig2Fail("JBIG2: Daten zu kurz");
      r.Skip(retain);
    } else {
      count = first >> 5;
    }
    // The width of a reference depends on this segment's own number: 256 still uses one byte, 257
    // uses two.
    const int32_t refSize = s.Number <= 256 ? 1 : (s.Number <= 65536 ? 2 : 4);
    // Checked before the reserve, so a huge count in a short file is refused without allocating
    // for it.
    if (int64_t(count) * refSize > r.Left()) Jbig2Fail("JBIG2: Daten zu kurz");
    s.Refs.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
      s.Refs.push_back(refSize == 1 ? r.U8() : (refSize == 2 ? r.U16() : r.U32()));

    s.Page = (flags & 0x40) ? r.U32() : r.U8();
    uint32_t len = r.U32();
    s.DataStart = r.Pos;
    const int64_t left = r.Left();
    int64_t l = len;
    if (len == 0xFFFFFFFF) {
      // Unknown length: an immediate generic region ended by its end sequence and row count.
      const char* d = AData.constData();
      // The region information takes 17 bytes (four 32-bit fields and one byte), so the generic
      // region's flags are at offset 17 and its bit 0 selects MMR. The search for the end marker
      // starts right after them.
      const int64_t mmrAt = int64_t(s.DataStart) + 17;
      const bool mmr = mmrAt < r.Stop && (uint8_t(d[mmrAt]) & 1);
      const char a = mmr ? '\x00' : '\xFF';
      const char b = mmr ? '\x00' : '\xAC';
      l = left;
      for (int64_t p = int64_t(s.DataStart) + 18; p + 1 < r.Stop; ++p) {
        if (d[p] == a && d[p + 1] == b) {
          // Two marker bytes and the four-byte row count belong to the segment. A marker at offset
          // 100 gives length 106, which leaves the row count in the last four bytes, where
          // ReadGenericRegion looks for it.
          l = p - s.DataStart + 6;
          break;
        }
      }
    }
    // A length beyond the data is cut to what is left, so a truncated last segment is kept, and
    // Pos never passes Stop.
    s.DataLen = int32_t(std::min<int64_t>(l, left));
    r.Pos += s.DataLen;
  }
}

TJb2Segment* TJb2Decoder::FindSegment(uint32_t ANumber) const
{
  // Null means the number is unknown or not decoded yet. If a number occurs twice, the one
  // registered last is found. Segments of other pages are registered too, but without decoded
  // content.
  const auto it = FByNum.find(ANumber);
  return it == FByNum.end() ? nullptr : it->second;
}

TJb2Reader TJb2Decoder::SegmentReader(const TJb2Segment& S) const
{
  return TJb2Reader(S.Data, S.DataStart, S.DataStart + S.DataLen);
}

void TJb2Decoder::SetImageSize(int64_t AWidth, int64_t AHeight)
{
  // Zero stands for an unknown size, and each use tests for > 0, so negative input is treated as
  // unknown.
  FImageW = std::max<int64_t>(AWidth, 0);
  FImageH = std::max<int64_t>(AHeight, 0);
}

void TJb2Decoder::SizeBudget()
{
  // Needs FTargetPage and the image size to be set, and must run before the first segment draws on
  // the budget. Only the first page information segment of the target page counts.
  const TJb2Segment* info = nullptr;
  for (const auto& s : FSegs) {
    if (s->Kind == 48 && s->Page == FTargetPage) {
      info = s.get();
      break;
    }
  }
  // Without a page nothing can be shown: only the fixed part, and Result fails at the end.
  int64_t pixels = 0;
  if (info) {
    TJb2Reader r = SegmentReader(*info);
    const int64_t w = r.U32();
    const uint32_t h = r.U32();
    int64_t rows = h;
    if (h == 0xFFFFFFFF) {
      // Height left open: the image's height, else the end of the last stripe.
      rows = 0;
      for (const auto& s : FSegs) {
        if (s->Kind != 50 || s->Page != FTargetPage || s->DataLen < 4) continue;
        TJb2Reader e = SegmentReader(*s);
        // The segment stores the index of the stripe's last row, so 99 means 100 rows.
        rows = std::max<int64_t>(rows, int64_t(e.U32()) + 1);
      }
      if (FImageH > 0) rows = FImageH;
    }
    // A page larger than the image is cut to it (ReadPageInfo): only that part can be shown.
    const int64_t cw = FImageW > 0 ? std::min(w, FImageW) : w;
    const int64_t ch = FImageH > 0 ? std::min(rows, FImageH) : rows;
    // The rows are capped before multiplying because width and height may each be close to 2^32.
    pixels = std::min(cw * std::min<int64_t>(ch, kJbig2MaxPixels), kJbig2MaxPixels);
  }
  FWork.Left = std::min(kJbig2MaxWork, pixels * kJbig2WorkPerPagePixel + kJbig2BaseWork);
}

void TJb2Decoder::DecodeAll()
{
  // The first segment with a nonzero page number decides which page is decoded; segments of other
  // pages are then passed over.
  for (const auto& s : FSegs) {
    if (s->Page != 0) {
      FTargetPage = s->Page;
      break;
    }
  }
  SizeBudget();
  for (const auto& s : FSegs) {
    DecodeSegment(*s);
    // Registered only now: a segment never reaches itself or a segment after it.
    FByNum[s->Number] = s.get();
  }
}

void TJb2Decoder::DecodeSegment(TJb2Segment& S)
{
  // Page 0 marks segments shared by all pages, such as global dictionaries, so they are decoded
  // for any target.
  if (S.Page != 0 && S.Page != FTargetPage) return;
  // Even a segment of an ignored kind costs one unit, so a long run of tiny segments also draws on
  // the budget.
  FWork.Spend(1);
  switch (S.Kind) {
    case 0: ReadSymbolDictionary(S); break;
    case 4:
    case 6:
    case 7: ReadTextRegion(S); break;
    case 16: ReadPatternDictionary(S); break;
    case 20:
    case 22:
    case 23: ReadHalftoneRegion(S); break;
    case 36:
    case 38:
    case 39: ReadGenericRegion(S); break;
    case 40:
    case 42:
    case 43: ReadRefinementRegion(S); break;
    case 48: ReadPageInfo(S); break;
    case 50: ReadEndOfStripe(S); break;
    case 53: ReadCodeTable(S); break;
    default: break;
  }
}

TJb2RegionInfo TJb2Decoder::ReadRegionInfo(TJb2Reader& R) const
{
  TJb2RegionInfo info;
  // Width and height keep their 32 bits in a signed field, and the region readers convert them
  // back through uint32_t. X and Y are used as signed, so 0xFFFFFFFF places a region at -1.
  info.Width = int32_t(R.U32());
  info.Height = int32_t(R.U32());
  info.X = int32_t(R.U32());
  info.Y = int32_t(R.U32());
  info.CombOp = int32_t(R.U8() & 7);
  return info;
}

void TJb2Decoder::CollectRefs(const TJb2Segment& S, std::vector<const TJb2Bits*>& ASyms,
                           std::vector<const TJb2HTable*>& ATables) const
{
  // Symbols are appended in reference order, then in dictionary order, which fixes their index in
  // the list. The pointers are borrowed from the segments, and references that cannot be found are
  // skipped.
  for (const uint32_t n : S.Refs) {
    const TJb2Segment* ref = FindSegment(n);
    if (!ref) continue;
    if (ref->Kind == 0) {
      if (int64_t(ASyms.size()) + int64_t(ref->Symbols.size()) > kJbig2MaxSymbols)
        Jbig2Fail("JBIG2: zu viele Symbole");
      for (const auto& b : ref->Symbols) ASyms.push_back(b.get());
    } else if (ref->Kind == 53 && ref->Table) {
      ATables.push_back(ref->Table.get());
    }
  }
}

// ---- pages ---------------------------------------------------------------------------------

void TJb2Decoder::ReadPageInfo(TJb2Segment& S)
{
  TJb2Reader r = SegmentReader(S);
  const uint32_t w = r.U32();
  const uint32_t h = r.U32();
  // These two words are read only to reach the flags at offset 16.
  r.U32();
  r.U32();
  const uint32_t flags = r.U8();
  r.U16();
  FPageDefault = (flags >> 2) & 1;
  FPageOp = (flags >> 3) & 3;
  // A repeated page information segment starts the page over. The old bitmap is released before
  // the new one is allocated.
  FPage.reset();
  FPageHeightUnknown = h == 0xFFFFFFFF;
  // Bounded by the image the page is shown as: the part beyond it is never allocated, and
  // regions placed there are clipped.
  const int64_t width = FImageW > 0 ? std::min<int64_t>(w, FImageW) : int64_t(w);
  // An open height starts with 64 rows and is extended by GrowPage as stripes and regions arrive.
  int64_t rows = FPageHeightUnknown ? 64 : int64_t(h);
  if (FImageH > 0) rows = std::min(rows, FImageH);
  FWork.SpendBitmap(width, rows);
  FPage = std::make_unique<TJb2Bits>(width, rows, FPageDefault);
  FPageMaxRow = 0;
}

void TJb2Decoder::ReadEndOfStripe(TJb2Segment& S)
{
  TJb2Reader r = SegmentReader(S);
  GrowPage(int64_t(r.U32()) + 1);
}

void TJb2Decoder::GrowPage(int64_t ARowEnd)
{
  if (!FPage) return;
  // Recorded before the cut to the image height and even when no growth is needed, because Result
  // derives the final height of an open page from it.
  FPageMaxRow = std::max(FPageMaxRow, ARowEnd);
  // An open height never grows past the image the page is shown as.
  if (FImageH > 0) ARowEnd = std::min(ARowEnd, FImageH);
  if (!FPageHeightUnknown || ARowEnd <= FPage->H) return;
  // Doubling stops at the bitmap limit; a row end beyond it fails in the bitmap itself.
  int64_t rows = int64_t(FPage->H) * 2;
  if (FPage->W > 0) rows = std::min(rows, kJbig2MaxPixels / FPage->W);
  // A row end beyond the doubled height wins: 64 rows and a row end of 200 give 200 rather than
  // 128, if no limit intervenes.
  rows = std::max(rows, ARowEnd);
  // The inner max keeps the new height from falling below the current one, which the copy below
  // depends on.
  if (FImageH > 0) rows = std::min(rows, std::max<int64_t>(FImageH, FPage->H));
  FWork.SpendBitmap(FPage->W, rows);
  auto grown = std::make_unique<TJb2Bits>(FPage->W, rows, FPageDefault);
  // The width is unchanged, so the old pixels are exactly the first rows of the new bitmap. The
  // rows after them keep the page's default pixel.
  std::memcpy(grown->D.data(), FPage->D.data(), FPage->D.size());
  FPage = std::move(grown);
}

void TJb2Decoder::PlaceRegion(TJb2Segment& S, std::unique_ptr<TJb2Bits> ABitmap, const TJb2RegionInfo& AInfo,
                           bool AImmediate)
{
  if (AImmediate) {
    if (!FPage) Jbig2Fail("JBIG2: Bereich ohne Seite");
    // Growing comes before composing, since Compose clips at the current height and would drop the
    // lower rows of the region.
    GrowPage(int64_t(AInfo.Y) + ABitmap->H);
    FWork.Spend(ABitmap->Size());
    FPage->Compose(ABitmap.get(), AInfo.X, AInfo.Y, AInfo.CombOp);
  } else {
    // An intermediate region is not drawn; it waits in its segment for a refinement region that
    // refers to it.
    S.Region = std::move(ABitmap);
    S.RegionX = AInfo.X;
    S.RegionY = AInfo.Y;
  }
}

TpdfJbig2Image TJb2Decoder::Result()
{
  if (!FPage) Jbig2Fail("JBIG2: keine Seite");
  TpdfJbig2Image img;
  img.Width = FPage->W;
  // Growth may allocate more rows than were reached: with 128 allocated and a last row end of 100,
  // the image gets 100 rows. An open page that no stripe or region reached has height 0.
  img.Height = FPageHeightUnknown ? int32_t(std::min<int64_t>(FPage->H, FPageMaxRow)) : FPage->H;
  if (FPageHeightUnknown && FImageH > 0) img.Height = int32_t(std::min<int64_t>(img.Height, FImageH));
  img.Pixels = FPage->D.Take();
  img.Pixels.truncate(qsizetype(img.Width) * img.Height);
  FPage.reset();
  return img;
}

// ---- generic and refinement region segments ------------------------------------------------

void TJb2Decoder::ReadGenericRegion(TJb2Segment& S)
{
  TJb2Reader r = SegmentReader(S);
  TJb2RegionInfo info = ReadRegionInfo(r);
  const uint32_t flags = r.U8();
  const bool mmr = flags & 1;
  const int32_t tmpl = int32_t((flags >> 1) & 3);
  const bool tpgdon = flags & 8;
  if (flags & 16) Jbig2Fail("JBIG2: erweiterte Vorlage (EXTTEMPLATE) nicht unterstützt");
  // An open region height is replaced by the row count stored in the segment's last four bytes.
  if (uint32_t(info.Height) == 0xFFFFFFFF && S.DataLen >= 4) {
    TJb2Reader rows(S.Data, S.DataStart + S.DataLen - 4, S.DataStart + S.DataLen);
    info.Height = int32_t(rows.U32());
  }
  std::unique_ptr<TJb2Bits> bits;
  // Going through uint32_t keeps a height or width with the top bit set large and positive instead
  // of negative.
  const int64_t w = uint32_t(info.Width);
  const int64_t h = uint32_t(info.Height);
  if (mmr) {
    int32_t consumed = 0;
    bits = DecodeGenericMmr(S.Data, r.Pos, r.Stop, w, h, consumed, FWork);
  } else {
    TJb2At at[4];
    // Template 0 carries four adaptive pixel positions, the others one. They must be read here
    // because the arithmetic data starts directly after them.
    const int32_t n = tmpl == 0 ? 4 : 1;
    for (int32_t i = 0; i < n; ++i) {
      at[i].X = r.S8();
      at[i].Y = r.S8();
    }
    TJb2Arith arith;
    arith.Init(S.Data, r.Pos, r.Left());
    std::vector<uint8_t> ctx;
    bits = DecodeGeneric(arith, ctx, w, h, tmpl, tpgdon, at, nullptr, FWork);
  }
  // Kind 36 is the intermediate form and is only stored; 38 and 39 are drawn on the page at once.
  PlaceRegion(S, std::move(bits), info, S.Kind != 36);
}

void TJb2Decoder::ReadRefinementRegion(TJb2Segment& S)
{
  TJb2Reader r = SegmentReader(S);
  const TJb2RegionInfo info = ReadRegionInfo(r);
  const uint32_t flags = r.U8();
  const int32_t tmpl = int32_t(flags & 1);
  const bool tpgron = flags & 2;
  TJb2At at[2];
  if (tmpl == 0) {
    for (TJb2At& a : at) {
      a.X = r.S8();
      a.Y = r.S8();
    }
  }
  const int64_t w = uint32_t(info.Width);
  const int64_t h = uint32_t(info.Height);
  TJb2Segment* refSeg = S.Refs.empty() ? nullptr : FindSegment(S.Refs[0]);
  std::unique_ptr<TJb2Bits> reference;
  if (refSeg && refSeg->Region) {
    // The stored region is moved out, so it serves one refinement only. A later segment referring
    // to it finds no region and takes the page as its reference.
    reference = std::move(refSeg->Region);
  } else {
    if (!FPage) Jbig2Fail("JBIG2: Verfeinerung ohne Referenz");
    FWork.SpendBitmap(w, h);
    // With no stored region, the page content under the region is refined. It is a copy, so
    // decoding does not read from the page that the result is then drawn on.
    reference = FPage->SubRect(info.X, info.Y, w, h);
  }
  TJb2Arith arith;
  arith.Init(S.Data, r.Pos, r.Left());
  std::vector<uint8_t> ctx;
  std::unique_ptr<TJb2Bits> bits =
      DecodeRefinement(arith, ctx, w, h, tmpl, *reference, 0, 0, tpgron, at, FWork);
  reference.reset();
  PlaceRegion(S, std::move(bits), info, S.Kind != 40);
}

// ---- entry points --------------------------------------------------------------------------

TpdfJbig2Image PdfDecodeJbig2(const QByteArray& AData, const QByteArray& AGlobals, int32_t AImageWidth,
                              int32_t AImageHeight)
{
  TJb2Decoder dec;
  dec.SetImageSize(AImageWidth, AImageHeight);
  // Globals come first because segments are decoded in reading order and can refer only to earlier
  // ones.
  if (!AGlobals.isEmpty()) dec.ReadSegmentHeaders(AGlobals);
  dec.ReadSegmentHeaders(AData);
  dec.DecodeAll();
  return dec.Result();
}

bool PdfTryDecodeJbig2(const QByteArray& AData, const QByteArray& AGlobals, TpdfJbig2Image& AImage,
                       int32_t AImageWidth, int32_t AImageHeight)
{
  try {
    AImage = PdfDecodeJbig2(AData, AGlobals, AImageWidth, AImageHeight);
    // The base class EpdfError is caught, so other errors of that family also end in false, while
    // std::bad_alloc passes through.
    return true;
  } catch (const EpdfError&) {
    AImage = TpdfJbig2Image();
    return false;
  }
}

namespace {

// Byte → the byte with its bits in reverse order.
constexpr std::array<uint8_t, 256> kReversedBits = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    // Bit b moves to bit 7 - b: 0x01 becomes 0x80 and 0x06 becomes 0x60.
    for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
    t[size_t(i)] = uint8_t(r);
  }
  return t;
}();

}  // namespace

QByteArray PdfJbig2ToBits(const TpdfJbig2Image& AImage)
{
  const int64_t w = std::max(AImage.Width, 0);
  const int64_t h = std::max(AImage.Height, 0);
  const int64_t stride = (w + 7) / 8;
  // Checked before any pointer is formed, as the loops below read w * h bytes without further
  // tests.
  if (AImage.Pixels.size() < w * h) Jbig2Fail("JBIG2: ungültige Bitmapgröße");
  // Every byte is written below, the bits after the last column included.
  QByteArray out(qsizetype(stride * h), Qt::Uninitialized);
  const uint8_t* src = reinterpret_cast<const uint8_t*>(AImage.Pixels.constData());
  uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* s = src + y * w;
    uint8_t* d = dst + y * stride;
    int64_t x = 0;
#if defined(__SSE2__)
    // The mask of the bytes equal to 1 has pixel i in bit i; sixty-four pixels a step, the
    // bits of each byte then reversed in place.
    const __m128i one = _mm_set1_epi8(1);
    auto mask16 = [&](int64_t AX) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + AX));
      return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, one))));
    };
    for (; x + 64 <= w; x += 64) {
      uint64_t m = mask16(x) | mask16(x + 16) << 16 | mask16(x + 32) << 32 | mask16(x + 48) << 48;
      // Three swaps reverse each byte: neighbouring bits, then pairs, then nibbles. 0x01 goes to
      // 0x02, 0x08 and finally 0x80.
      m = ((m >> 1) & 0x5555555555555555ull) | ((m & 0x5555555555555555ull) << 1);
      m = ((m >> 2) & 0x3333333333333333ull) | ((m & 0x3333333333333333ull) << 2);
      m = ((m >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((m & 0x0F0F0F0F0F0F0F0Full) << 4);
      // The image uses 1 for black and the output 0, so the bits are inverted. The little-endian
      // store then puts the first eight pixels in the first byte.
      m = ~m;
      std::memcpy(d + (x >> 3), &m, 8);
    }
    for (; x + 16 <= w; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
      const uint32_t m = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, one)));
      d[x >> 3] = uint8_t(~kReversedBits[m & 0xFF]);
      d[(x >> 3) + 1] = uint8_t(~kReversedBits[m >> 8]);
    }
#endif
    for (; x + 8 <= w; x += 8) {
      uint64_t v;
      std::memcpy(&v, s + x, 8);
      uint32_t b;
      // The multiplication works only if all eight bytes are 0 or 1, as larger values would spill
      // into other bits. The loop handles the rest and, like the SSE2 path, counts only the value
      // 1 as black. If only the first pixel is set, v is 1, the top byte of the product is 0x80,
      // and 0x7F is stored.
      if (v == (v & 0x0101010101010101ull) && std::endian::native == std::endian::little) {
        // Eight 0/1 bytes: the multiplication gathers byte i into bit 7 - i of the top byte.
        b = uint32_t((v * 0x8040201008040201ull) >> 56);
      } else {
        b = 0;
        for (int32_t i = 0; i < 8; ++i) b = b << 1 | uint32_t(s[x + i] == 1);
      }
      d[x >> 3] = uint8_t(~b);
    }
    // The last partial byte starts all ones, which covers white pixels and padding, and black
    // pixels clear their bit. At width 10 with only pixel 9 black, 0x40 is cleared and the byte
    // becomes 0xBF.
    if (x < w) d[x >> 3] = 0xFF;
    for (; x < w; ++x)
      if (s[x] == 1) d[x >> 3] = uint8_t(d[x >> 3] & ~(0x80 >> (x & 7)));
  }
  return out;
}
