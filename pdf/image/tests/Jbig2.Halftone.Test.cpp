// JBIG2 pattern dictionaries and halftone regions: grids with steps, skipped cells, grey values
// above the last pattern and the choice of dictionary, checked against a direct rendering and
// jbig2dec; the size limits and a missing dictionary.
#include "pdf/image/Folvane.Jbig2.Internal.h"

#include "pdf/image/tests/Jbig2.TestEncoder.h"

#include <gtest/gtest.h>

namespace {

// The patterns nest: a pixel is black in pattern g when its residue is below g, so raising g only
// adds black. Pattern 0 is wholly white. With four patterns, row 0 has residues 0, 3, 2, 1, so
// pattern 1 blackens x = 0 there and pattern 2 adds x = 3.
std::vector<TTestBitmap> Patterns(int32_t ACount, int32_t AW, int32_t AH)
{
  std::vector<TTestBitmap> p;
  for (int32_t g = 0; g < ACount; ++g) {
    TTestBitmap b(AW, AH);
    // Pattern g has about g / (count - 1) of its pixels black.
    for (int32_t y = 0; y < AH; ++y)
      for (int32_t x = 0; x < AW; ++x) b.Set(x, y, ((x * 3 + y * 5) % ACount) < g);
    p.push_back(b);
  }
  return p;
}

// Builds the data part of a pattern dictionary segment. APats must not be empty, its bitmaps must
// share one size, and width and height must each fit in a byte.
QByteArray PatternDictionary(const std::vector<TTestBitmap>& APats, int32_t ATemplate)
{
  const int32_t w = APats[0].W;
  const int32_t h = APats[0].H;
  QByteArray d;
  d.append(char(ATemplate << 1));
  d.append(char(w));
  d.append(char(h));
  // The field holds the largest pattern index, not the count: four patterns store 3.
  TestPut32(d, uint32_t(APats.size() - 1));
  // The patterns are coded as one wide bitmap, with pattern g in columns g * w to g * w + w - 1.
  TTestBitmap all(w * int32_t(APats.size()), h);
  for (size_t g = 0; g < APats.size(); ++g)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) all.Set(int32_t(g) * w + x, y, APats[g].Get(x, y));
  // These positions are not written to the segment; the decoder derives them, the first from the
  // pattern width, so they must match exactly. (-w, 0) is the same pixel of the pattern to the
  // left. Template 0 uses all four, the others only the first.
  std::vector<TTestAt> at = {{-w, 0}, {-3, -1}, {2, -2}, {-2, -2}};
  at.resize(ATemplate == 0 ? 4 : 1);
  TTestMqEncoder e;
  std::vector<uint8_t> ctx;
  TestEncodeGeneric(e, ctx, all, ATemplate, false, at);
  return d + e.Finish();
}

// Parameters of a halftone region. Offsets and steps are in 1/256 pixel, so Rx = 1024 moves 4
// pixels per column. The default grid of 6 x 5 cells covers 24 x 20 pixels of 4 x 4 patterns,
// leaving part of the 40 x 30 region at DefPixel.
struct THalftone {
  int32_t W = 40, H = 30;
  int32_t Template = 0;
  bool Skip = false;
  int32_t CombOp = 0;
  int32_t DefPixel = 0;
  int32_t Gw = 6, Gh = 5;
  int32_t Gx = 0, Gy = 0;
  int32_t Rx = 1024, Ry = 0;
};

// Left edge of the cell in row m, column n. The shift rounds down for negative positions too:
// -3000 gives -12. In the rotated case (Rx 900, Ry 300, Gy 2000), cell m = 1, n = 2 lies at x =
// 2100 >> 8 = 8 and y = 2300 >> 8 = 8.
int64_t CellX(const THalftone& P, int64_t m, int64_t n) { return (P.Gx + m * P.Ry + n * P.Rx) >> 8; }
int64_t CellY(const THalftone& P, int64_t m, int64_t n) { return (P.Gy + m * P.Rx - n * P.Ry) >> 8; }

// Codes the halftone region data for the grey values AValues (Gw x Gh) and renders the region
// the direct way into AExpected.
QByteArray HalftoneRegion(const THalftone& P, const std::vector<TTestBitmap>& APats,
                          const std::vector<int32_t>& AValues, TTestBitmap& AExpected)
{
  QByteArray d = TestRegionInfo(uint32_t(P.W), uint32_t(P.H), 0, 0, 0);
  // Bit 0 stays 0 for arithmetic coding; template, skip, operator and default pixel follow
  // upwards. Template 3 with skip, operator 4 and default 1 gives 6 + 8 + 64 + 128 = 0xCE.
  d.append(char(P.Template << 1 | (P.Skip ? 8 : 0) | P.CombOp << 4 | P.DefPixel << 7));
  TestPut32(d, uint32_t(P.Gw));
  TestPut32(d, uint32_t(P.Gh));
  TestPut32(d, uint32_t(P.Gx));
  TestPut32(d, uint32_t(P.Gy));
  TestPut16(d, uint32_t(P.Rx));
  TestPut16(d, uint32_t(P.Ry));
  const int32_t pw = APats[0].W;
  const int32_t ph = APats[0].H;
  TTestBitmap skip(P.Gw, P.Gh);
  for (int32_t m = 0; m < P.Gh; ++m)
    for (int32_t n = 0; n < P.Gw; ++n) {
      const int64_t x = CellX(P, m, n);
      const int64_t y = CellY(P, m, n);
      // Only cells wholly outside the region are skipped. With Gx = -3000 and 4-pixel patterns,
      // columns 0 to 2 start at -12, -8 and -4 and are skipped; column 3 starts at 0 and is drawn.
      skip.Set(n, m, P.Skip && (x + pw <= 0 || x >= P.W || y + ph <= 0 || y >= P.H));
    }
  // Smallest number of planes that can hold every pattern index: five patterns need 3, a single
  // one needs 0, and then no plane is coded.
  int32_t bpp = 0;
  while ((1 << bpp) < int32_t(APats.size())) ++bpp;
  std::vector<TTestAt> at = {{P.Template <= 1 ? 3 : 2, -1}, {-3, -1}, {2, -2}, {-2, -2}};
  at.resize(P.Template == 0 ? 4 : 1);
  // One encoder and one set of contexts run through all planes, because the decoder carries its
  // adaptive state from plane to plane as well.
  TTestMqEncoder e;
  std::vector<uint8_t> ctx;
  // The highest plane goes first, since the decoder needs it to undo the Gray coding of the next
  // one.
  for (int32_t j = bpp - 1; j >= 0; --j) {
    TTestBitmap plane(P.Gw, P.Gh);
    for (int32_t m = 0; m < P.Gh; ++m)
      for (int32_t n = 0; n < P.Gw; ++n) {
        const int32_t v = AValues[size_t(m * P.Gw + n)];
        // Gray code: v = 5 (101) is coded as 111, and XORing each plane with the decoded one above
        // gives back 1, 0, 1. Skipped cells must be 0 because they still serve as context for
        // their neighbours.
        plane.Set(n, m, skip.Get(n, m) ? 0 : ((v ^ (v >> 1)) >> j) & 1);
      }
    TestEncodeGeneric(e, ctx, plane, P.Template, false, at, &skip);
  }
  d += e.Finish();

  AExpected = TTestBitmap(P.W, P.H);
  std::fill(AExpected.P.begin(), AExpected.P.end(), uint8_t(P.DefPixel));
  for (int32_t m = 0; m < P.Gh; ++m)
    for (int32_t n = 0; n < P.Gw; ++n) {
      if (skip.Get(n, m)) continue;
      // A grey value can exceed the last index when the pattern count is not a power of two; it
      // then takes the last pattern.
      const int32_t v = std::min(AValues[size_t(m * P.Gw + n)], int32_t(APats.size()) - 1);
      const TTestBitmap& pat = APats[size_t(v)];
      for (int32_t y = 0; y < ph; ++y)
        for (int32_t x = 0; x < pw; ++x) {
          const int64_t px = CellX(P, m, n) + x;
          const int64_t py = CellY(P, m, n) + y;
          if (px < 0 || py < 0 || px >= P.W || py >= P.H) continue;
          uint8_t& dst = AExpected.P[size_t(py * P.W + px)];
          // Operator 0 is OR, 2 is XOR, and any other value replaces. Where cells overlap, as with
          // one-pixel steps, the result of replacing depends on this row-by-row drawing order.
          dst = P.CombOp == 0 ? uint8_t(dst | pat.Get(x, y)) : (P.CombOp == 2 ? uint8_t(dst ^ pat.Get(x, y)) : uint8_t(pat.Get(x, y)));
        }
    }
  return d;
}

// Reads the patterns straight from the decoded segment, so the slicing is checked without a page
// or a halftone region.
TEST(PdfJbig2Pattern, DictionarySlicesCollectiveBitmap)
{
  const std::vector<TTestBitmap> pats = Patterns(4, 4, 4);
  TJb2Decoder dec;
  dec.ReadSegmentHeaders(TestSegment(0, 16, {}, 0, PatternDictionary(pats, 0)));
  dec.DecodeAll();
  const auto& got = dec.Segments()[0]->Patterns;
  ASSERT_EQ(got.size(), 4u);
  for (size_t g = 0; g < 4; ++g) {
    EXPECT_EQ(got[g]->W, 4);
    EXPECT_EQ(got[g]->H, 4);
    EXPECT_TRUE(std::equal(got[g]->D.begin(), got[g]->D.end(), pats[g].P.begin())) << g;
  }
}

struct THalftoneCase {
  const char* Name;
  THalftone P;
  int32_t NumPats;
};

// Lets a table entry state only what differs from the defaults.
THalftone Make(std::function<void(THalftone&)> AChange)
{
  THalftone p;
  AChange(p);
  return p;
}

// SkipOnly repeats the negative offset with a white default so that jbig2dec can judge skipping
// too. SinglePattern covers a grid with no coded planes.
const THalftoneCase kHalftoneCases[] = {
  {"FourPixelSteps", Make([](THalftone&) {}), 4},
  {"OnePixelSteps", Make([](THalftone& p) { p.Rx = 256; p.Gw = 30; p.Gh = 20; }), 2},
  {"FivePatternsTemplate1", Make([](THalftone& p) { p.Template = 1; p.CombOp = 2; }), 5},
  {"RotatedGridTemplate2", Make([](THalftone& p) { p.Template = 2; p.Rx = 900; p.Ry = 300; p.Gy = 2000; p.Gw = 8; p.Gh = 7; }), 8},
  {"SkipNegativeOffset", Make([](THalftone& p) { p.Skip = true; p.Gx = -3000; p.Gw = 12; p.Template = 3; p.DefPixel = 1; p.CombOp = 4; }), 4},
  {"SkipOnly", Make([](THalftone& p) { p.Skip = true; p.Gx = -3000; p.Gw = 12; }), 4},
  {"DefaultBlack", Make([](THalftone& p) { p.DefPixel = 1; }), 4},
  {"Replace", Make([](THalftone& p) { p.CombOp = 4; }), 4},
  {"Template3", Make([](THalftone& p) { p.Template = 3; }), 4},
  {"SinglePattern", Make([](THalftone& p) { p.Gw = 9; }), 1},
};

class PdfJbig2HalftoneTest : public testing::TestWithParam<THalftoneCase> {};

TEST_P(PdfJbig2HalftoneTest, MatchesRenderingAndJbig2dec)
{
  const THalftoneCase& c = GetParam();
  const std::vector<TTestBitmap> pats = Patterns(c.NumPats, 4, 4);
  std::vector<int32_t> values;
  int32_t bpp = 0;
  while ((1 << bpp) < c.NumPats) ++bpp;
  // Values span the full range of the planes, not just the valid indices: with five patterns they
  // run up to 7, so the clamping is exercised here as well.
  for (int32_t i = 0; i < c.P.Gw * c.P.Gh; ++i) values.push_back((i * 7 + i / 3) % (1 << bpp));
  TTestBitmap expected;
  const QByteArray region = HalftoneRegion(c.P, pats, values, expected);
  const QByteArray stream = TestSegment(0, 48, {}, 1, TestPageInfo(uint32_t(c.P.W), uint32_t(c.P.H))) +
                            TestSegment(1, 16, {}, 1, PatternDictionary(pats, 0)) +
                            TestSegment(2, 22, {1}, 1, region);
  const TTestBitmap ours = TestFromImage(PdfDecodeJbig2(stream, {}));
  EXPECT_TRUE(ours == expected);
  // jbig2dec starts every halftone region white whatever HDEFPIXEL says: it judges the
  // regions that start white.
  if (FvTestHaveTool("jbig2dec") && c.P.DefPixel == 0) {
    EXPECT_TRUE(TestJbig2dec(stream) == ours);
  }
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJbig2HalftoneTest, testing::ValuesIn(kHalftoneCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfJbig2Halftone, GreyAbovePatternsUsesLastAndLaterDictionaryWins)
{
  // Five patterns need three planes; value 7 takes pattern 4. The region refers to a
  // dictionary of other patterns first and to this one last.
  const std::vector<TTestBitmap> pats = Patterns(5, 4, 4);
  // A different count and size make a wrong choice visible: two patterns would mean one plane
  // instead of three, and 3 x 3 cells.
  const std::vector<TTestBitmap> other = Patterns(2, 3, 3);
  THalftone p;
  p.Gw = 3;
  p.Gh = 2;
  const std::vector<int32_t> values = {7, 0, 4, 5, 6, 1};
  TTestBitmap expected;
  const QByteArray region = HalftoneRegion(p, pats, values, expected);
  const QByteArray stream = TestSegment(0, 48, {}, 1, TestPageInfo(uint32_t(p.W), uint32_t(p.H))) +
                            TestSegment(1, 16, {}, 1, PatternDictionary(other, 0)) +
                            TestSegment(2, 16, {}, 1, PatternDictionary(pats, 1)) +
                            TestSegment(3, 22, {1, 2}, 1, region);
  const TTestBitmap ours = TestFromImage(PdfDecodeJbig2(stream, {}));
  EXPECT_TRUE(ours == expected);
  // The first cell has value 7 and sits at the origin. Its neighbours start 4 pixels away and the
  // region starts white, so pattern 4 must appear there unchanged.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(ours.Get(x, y), pats[4].Get(x, y));
}

// Returns the decoder's error text, or "decoded" if there was none. Other exception types pass
// through and fail the test.
std::string Message(const QByteArray& AData)
{
  try {
    PdfDecodeJbig2(AData, {});
  } catch (const EpdfJbig2Error& E) {
    return E.Message().toStdString();
  }
  return "decoded";
}

TEST(PdfJbig2Halftone, Failures)
{
  const QByteArray page = TestSegment(0, 48, {}, 1, TestPageInfo(40, 30));
  // A region with a plain header and a free choice of grid size; eight zero bytes take the place
  // of coded planes.
  auto region = [](uint32_t AGw, uint32_t AGh) {
    QByteArray d = TestRegionInfo(40, 30, 0, 0, 0);
    d.append(char(0));
    TestPut32(d, AGw);
    TestPut32(d, AGh);
    TestPut32(d, 0);
    TestPut32(d, 0);
    TestPut16(d, 1024);
    TestPut16(d, 0);
    return d + QByteArray(8, '\0');
  };
  EXPECT_EQ(Message(page + TestSegment(1, 22, {}, 1, region(2, 2))), "JBIG2: Musterwörterbuch fehlt");
  // A single pattern makes no bitmap of the grid's size, yet the grid is bounded.
  const QByteArray one = TestSegment(1, 16, {}, 1, PatternDictionary(Patterns(1, 4, 4), 0));
  EXPECT_EQ(Message(page + one + TestSegment(2, 22, {1}, 1, region(100000, 100000))),
            "JBIG2: ungültige Bitmapgröße");
  // As signed 32-bit numbers both sides would be -1, whose product is 1, so a check on the area
  // alone could miss this grid.
  EXPECT_EQ(Message(page + one + TestSegment(2, 22, {1}, 1, region(0xFFFFFFFF, 0xFFFFFFFF))),
            "JBIG2: ungültige Bitmapgröße");
  // Pattern counts far beyond any grey scale.
  QByteArray many;
  many.append(char(0));
  many.append(char(1));
  many.append(char(1));
  // As the largest index, this asks for 2^32 patterns, a count that wraps to 0 in 32 bits.
  TestPut32(many, 0xFFFFFFFF);
  EXPECT_EQ(Message(page + TestSegment(1, 16, {}, 1, many + QByteArray(8, '\0'))), "JBIG2: zu viele Muster");
}

}  // namespace
