/*
 * Resolves glyph ids and decodes TrueType outlines, with fixed answers in the base class and a CFF
 * program taking over when the font carries one. A TrueType lookup in GlyphPath goes through the
 * cache, then the id range, then the failed set, and only then reaches DecodeGlyph with a fresh
 * budget. DecodeGlyph calls itself for composite glyphs and passes the contours of simple ones to
 * AddContour. Damaged data and exceeded limits raise an EpdfFontError that ends in GlyphPath,
 * where the id is recorded as failed.
 */
#include "pdf/text/Folvane.FontProgram.h"

#include "pdf/text/Folvane.Cff.h"

#include <exception>
#include <vector>

// ---------------------------------------------------------------------------------------------
// TpdfFontProgram

TpdfFontProgram::TpdfFontProgram() : FMatrix(TpdfMatrix::Create(0.001, 0, 0, 0.001, 0, 0)) {}
TpdfFontProgram::~TpdfFontProgram() = default;

int TpdfFontProgram::GidByName(const QString&) { return -1; }
int TpdfFontProgram::GidByCode(int) { return -1; }
QString TpdfFontProgram::GlyphName(int) { return {}; }
int TpdfFontProgram::GidByCid(int ACid) { return ACid; }
double TpdfFontProgram::Advance(int) { return -1; }
bool TpdfFontProgram::BuiltInEncoding(std::array<QString, 256>&) { return false; }

std::unique_ptr<TpdfFontProgram> PdfCreateCffProgram(const QByteArray& AData)
{
  return std::make_unique<TpdfCffProgram>(AData);
}

// ---------------------------------------------------------------------------------------------
// TpdfTrueTypeProgram

namespace {

// Composite glyphs nest at most this deep; deeper components are dropped.
constexpr int kMaxDepth = 10;
// Work limits of one glyph, so that components fanning out at every level of nesting cannot
// hang a crafted font: component records visited and points decoded in all.
constexpr int kMaxComponents = 4096;
// This is 262144 points. End point numbers are 16 bits wide, so one simple glyph declares at most
// 65536 points, and four such glyphs just fit.
constexpr int kMaxPoints = 1 << 18;

[[noreturn]] void GlyphDataError()
{
  throw EpdfFontError(QStringLiteral("Schriftdaten beschädigt (Lesen hinter dem Ende)."));
}

[[noreturn]] void GlyphLimitError()
{
  throw EpdfFontError(QStringLiteral("Schriftdaten beschädigt (Arbeitsgrenze überschritten)."));
}

// Big-endian reads inside one glyph's bytes; a read past them raises.
struct TGlyphReader {
  const uint8_t* P;
  size_t Size;

  uint16_t U16(size_t APos) const
  {
    if (APos + 2 > Size) GlyphDataError();
    return uint16_t((P[APos] << 8) | P[APos + 1]);
  }
  int16_t S16(size_t APos) const { return int16_t(U16(APos)); }
  // The raw value 0x4000 reads as 1.0, and the range runs from -2 to just below 2.
  double F2Dot14(size_t APos) const { return S16(APos) / 16384.0; }
};

TpdfPoint Mid(const TpdfPoint& A, const TpdfPoint& B) { return TpdfPoint{(A.X + B.X) / 2, (A.Y + B.Y) / 2}; }

// One contour of quadratic points: implied on-curve points lie midway between two off-curve
// points; a contour without on-curve points starts midway between its last and first point.
void AddContour(const TpdfPoint* APts, const uint8_t* AOn, int ACount, TpdfPath& APath)
{
  int first = -1;
  for (int k = 0; k < ACount; ++k)
    if (AOn[k]) {
      first = k;
      break;
    }
  if (first < 0) {
    // The loop below wraps around, so its last curve ends on this same midpoint and the contour
    // meets itself before Close.
    const TpdfPoint start = Mid(APts[0], APts[ACount - 1]);
    APath.MoveTo(start.X, start.Y);
    for (int k = 0; k < ACount; ++k) {
      const TpdfPoint& p = APts[k];
      const TpdfPoint m = Mid(p, APts[(k + 1) % ACount]);
      APath.QuadTo(p.X, p.Y, m.X, m.Y);
    }
    APath.Close();
    return;
  }
  APath.MoveTo(APts[first].X, APts[first].Y);
  // Offsets run from 1 to ACount, and offset ACount is the first point again, so the last edge
  // back to the start is drawn here. If the last point is off the curve, its QuadTo already ends
  // on the first point, and k steps past ACount.
  int k = 1;
  while (k <= ACount) {
    const int i = (first + k) % ACount;
    const TpdfPoint& p = APts[i];
    if (AOn[i]) {
      APath.LineTo(p.X, p.Y);
      ++k;
      continue;
    }
    const int j = (first + k + 1) % ACount;
    if (AOn[j]) {
      APath.QuadTo(p.X, p.Y, APts[j].X, APts[j].Y);
      k += 2;
    } else {
      const TpdfPoint m = Mid(p, APts[j]);
      APath.QuadTo(p.X, p.Y, m.X, m.Y);
      ++k;
    }
  }
  APath.Close();
}

}  // namespace

struct TpdfTrueTypeProgram::TDecodeBudget {
  int Components = 0;
  int Points = 0;
};

TpdfTrueTypeProgram::TpdfTrueTypeProgram(std::unique_ptr<TpdfTrueType> AFont) : FFont(std::move(AFont))
{
  // Scales font units to text space: with 2048 units per em, a coordinate of 1024 becomes 0.5. A
  // CFF program replaces this below with its own matrix, because the outlines are then in its
  // units.
  const double s = 1.0 / FFont->UnitsPerEm();
  FMatrix = TpdfMatrix::Create(s, 0, 0, s, 0, 0);
  if (FFont->IsCFF()) {
    FCff = PdfCreateCffProgram(FFont->TableData(QStringLiteral("CFF ")));
    FMatrix = FCff->FontMatrix();
  }
}

TpdfTrueTypeProgram::~TpdfTrueTypeProgram() = default;

int TpdfTrueTypeProgram::GlyphCount() const { return FFont->NumGlyphs(); }

bool TpdfTrueTypeProgram::GlyphPath(int AGid, TpdfPath& APath)
{
  // With CFF outlines the cache and the failed set of this class stay unused.
  if (FCff) return FCff->GlyphPath(AGid, APath);
  if (const auto it = FCache.find(AGid); it != FCache.end()) {
    it->second.Unpack(APath);
    return true;
  }
  APath.Clear();
  // Ids outside the font have no data: an empty outline, not worth a cache entry.
  if (AGid < 0 || AGid >= FFont->NumGlyphs()) return true;
  if (FFailed.count(AGid)) return false;
  // Decoding goes into a local path, so a glyph that fails halfway leaves APath cleared and not
  // partly drawn.
  TpdfPath path;
  bool ok = false;
  try {
    // One budget serves the glyph and all its nested components; a budget per component would let
    // the total grow with the fan-out.
    TDecodeBudget budget;
    ok = DecodeGlyph(AGid, 0, TpdfMatrix::Identity(), path, budget);
  } catch (const EpdfError&) {
    ok = false;
  }
  if (!ok) {
    FFailed.insert(AGid);
    return false;
  }
  APath = path;
  FCache.emplace(AGid, TpdfPackedPath(path));
  return true;
}

int TpdfTrueTypeProgram::GidByName(const QString& AName)
{
  if (FCff) return FCff->GidByName(AName);
  const uint16_t g = FFont->GlyphByName(AName);
  return g == 0 ? -1 : g;
}

double TpdfTrueTypeProgram::Advance(int AGid) { return FFont->Advance(AGid); }

int TpdfTrueTypeProgram::GidByCode(int ACode) { return FCff ? FCff->GidByCode(ACode) : TpdfFontProgram::GidByCode(ACode); }

QString TpdfTrueTypeProgram::GlyphName(int AGid) { return FCff ? FCff->GlyphName(AGid) : TpdfFontProgram::GlyphName(AGid); }

int TpdfTrueTypeProgram::GidByCid(int ACid) { return FCff ? FCff->GidByCid(ACid) : TpdfFontProgram::GidByCid(ACid); }

bool TpdfTrueTypeProgram::BuiltInEncoding(std::array<QString, 256>& ANames)
{
  return FCff && FCff->BuiltInEncoding(ANames);
}

bool TpdfTrueTypeProgram::DecodeGlyph(int AGid, int ADepth, const TpdfMatrix& M, TpdfPath& APath,
                                      TDecodeBudget& ABudget)
{
  // The glyph itself has depth 0, so components down to depth 10 are decoded.
  if (ADepth > kMaxDepth) return false;
  const QByteArray data = FFont->GlyphData(AGid);
  // The header takes 10 bytes, the contour count and the bounding box. Less than that counts as a
  // blank glyph and as success.
  if (data.size() < 10) return true;
  const TGlyphReader r{reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())};
  const int contours = r.S16(0);
  if (contours == 0) return true;

  if (contours < 0) {
    size_t pos = 10;
    while (pos + 4 <= r.Size) {
      if (++ABudget.Components > kMaxComponents) GlyphLimitError();
      const uint16_t flags = r.U16(pos);
      const uint16_t glyph = r.U16(pos + 2);
      pos += 4;
      double a1, a2;
      if (flags & 0x0001) {
        a1 = r.S16(pos);
        a2 = r.S16(pos + 2);
        pos += 4;
      } else {
        // Both arguments share one word as signed bytes: 0xFF05 gives -1 and 5.
        const uint16_t w = r.U16(pos);
        a1 = int8_t(w >> 8);
        a2 = int8_t(w & 0xFF);
        pos += 2;
      }
      double xs = 1, s01 = 0, s10 = 0, ys = 1;
      if (flags & 0x0008) {
        xs = ys = r.F2Dot14(pos);
        pos += 2;
      } else if (flags & 0x0040) {
        xs = r.F2Dot14(pos);
        ys = r.F2Dot14(pos + 2);
        pos += 4;
      } else if (flags & 0x0080) {
        xs = r.F2Dot14(pos);
        s01 = r.F2Dot14(pos + 2);
        s10 = r.F2Dot14(pos + 4);
        ys = r.F2Dot14(pos + 6);
        pos += 8;
      }
      // The offset is added unscaled; matching points are not supported.
      const bool xy = (flags & 0x0002) != 0;
      const TpdfMatrix comp = TpdfMatrix::Create(xs, s01, s10, ys, xy ? a1 : 0, xy ? a2 : 0);
      // The matrices are combined on the way down, so each point is transformed once, in the
      // simple glyph. The result is ignored on purpose of the depth rule: a component nested too
      // deep is left out and its siblings are still drawn, while a read or limit error raises and
      // abandons the whole glyph.
      DecodeGlyph(glyph, ADepth + 1, comp.Multiply(M), APath, ABudget);
      if (!(flags & 0x0020)) break;
    }
    return true;
  }

  // Simple glyph.
  const size_t n = size_t(contours);
  std::vector<uint16_t> endPts(n);
  for (size_t c = 0; c < n; ++c) endPts[c] = r.U16(10 + 2 * c);
  // The last entry numbers the last point, so end points 3 and 7 mean 8 points. The budget is
  // checked before the arrays of that size are allocated.
  const size_t count = size_t(endPts[n - 1]) + 1;
  ABudget.Points += int(count);
  if (ABudget.Points > kMaxPoints) GlyphLimitError();
  // Skips the header, the end points, the instruction length and the instructions. With 2 contours
  // and 6 instruction bytes the flags start at 16 + 6 = 22.
  size_t pos = 12 + 2 * n + r.U16(10 + 2 * n);

  std::vector<uint8_t> flags(count, 0);
  // If the data ends early the remaining flags stay 0. Such points are off the curve and, with
  // nothing left to read, repeat the previous coordinates.
  for (size_t i = 0; i < count && pos < r.Size;) {
    const uint8_t f = r.P[pos++];
    flags[i++] = f;
    if (f & 0x08) {
      // A repeat count cut off by the end of the glyph repeats nothing.
      const size_t repeat = pos < r.Size ? r.P[pos++] : 0;
      for (size_t k = 0; k < repeat && i < count; ++k) flags[i++] = f;
    }
  }

  std::vector<TpdfPoint> pts(count);
  std::vector<uint8_t> on(count);
  // Coordinates are stored as differences, so v carries the running sum. Bit 0x02 marks a one-byte
  // difference whose sign is bit 0x10; without 0x02, bit 0x10 means no change, and otherwise a
  // signed word follows. A byte 5 thus adds 5 under flags 0x12 and subtracts 5 under 0x02.
  int64_t v = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t f = flags[i];
    if (f & 0x02) {
      if (pos < r.Size) v += (f & 0x10) ? r.P[pos] : -int(r.P[pos]);
      pos += 1;
    } else if (!(f & 0x10)) {
      if (pos + 2 <= r.Size) v += r.S16(pos);
      pos += 2;
    }
    pts[i].X = v;
    on[i] = f & 0x01;
  }
  // The y differences follow after all x differences, so the sum restarts while pos runs on. The
  // bits are 0x04 and 0x20 here.
  v = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t f = flags[i];
    if (f & 0x04) {
      if (pos < r.Size) v += (f & 0x20) ? r.P[pos] : -int(r.P[pos]);
      pos += 1;
    } else if (!(f & 0x20)) {
      if (pos + 2 <= r.Size) v += r.S16(pos);
      pos += 2;
    }
    pts[i].Y = v;
  }
  for (TpdfPoint& p : pts) p = M.Apply(p);

  // Only a drawn contour moves start. End points 5, 3, 9 give points 0 to 5, skip the second
  // contour, and give 6 to 9 for the third.
  size_t start = 0;
  for (size_t c = 0; c < n; ++c) {
    const size_t end = endPts[c];
    // A contour ending before its start, or past the points (endPts not ascending), is skipped.
    if (end < start || end >= count) continue;
    AddContour(pts.data() + start, on.data() + start, int(end - start + 1), APath);
    start = end + 1;
  }
  return true;
}
