// JBIG2 symbol dictionaries and text regions: dictionaries of plain, refined and aggregated
// symbols and text regions in every corner, orientation and strip size, written by the test
// encoder and compared with jbig2dec; export runs, retained contexts and the failures.
#include "pdf/image/Folvane.Jbig2.Internal.h"

#include "pdf/image/tests/Jbig2.TestEncoder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The integer and identifier encoders of one text region or symbol dictionary.
struct TTextEnc {
  TTestIntEncoder DT, FS, DS, IT, RI, RDW, RDH, RDX, RDY;
  TTestIdEncoder ID;
  std::vector<uint8_t> Gr;
  explicit TTextEnc(int32_t ALen) : ID(ALen) {}
};

int32_t CodeLen(int64_t ACount)
{
  int32_t n = 0;
  while ((int64_t(1) << n) < ACount) ++n;
  return n;
}

int64_t FloorHalf(int64_t AValue)
{
  return AValue >= 0 ? AValue / 2 : -((-AValue + 1) / 2);
}

struct TInstance {
  int32_t Id;
  int32_t Ds;    // added to CURS before this instance (not for the first of a strip)
  int32_t It;    // CURT
  bool Refine;
  int32_t Rdw, Rdh, Rdx, Rdy;
  TTestBitmap Target;  // the refined bitmap
};

struct TStrip {
  int32_t Dt;
  int32_t Dfs;
  std::vector<TInstance> Instances;
};

// Codes the instances of a text region with arithmetic coding into E.
void EncodeTextRegion(TTestMqEncoder& E, TTextEnc& C, int32_t AStrips, bool ARefine, int32_t AFirstDt,
                      const std::vector<TStrip>& AStripList, const std::vector<const TTestBitmap*>& ASyms,
                      const std::vector<TTestAt>& ARat, int32_t ARTemplate)
{
  C.DT.Encode(E, AFirstDt);
  size_t total = 0;
  for (const TStrip& s : AStripList) total += s.Instances.size();
  size_t done = 0;
  for (const TStrip& s : AStripList) {
    C.DT.Encode(E, s.Dt);
    C.FS.Encode(E, s.Dfs);
    for (size_t i = 0; i < s.Instances.size(); ++i) {
      const TInstance& in = s.Instances[i];
      if (i > 0) C.DS.Encode(E, in.Ds);
      if (AStrips > 1) C.IT.Encode(E, in.It);
      C.ID.Encode(E, uint32_t(in.Id));
      if (ARefine) C.RI.Encode(E, in.Refine ? 1 : 0);
      if (in.Refine) {
        C.RDW.Encode(E, in.Rdw);
        C.RDH.Encode(E, in.Rdh);
        C.RDX.Encode(E, in.Rdx);
        C.RDY.Encode(E, in.Rdy);
        TestEncodeRefinement(E, C.Gr, in.Target, ARTemplate, *ASyms[size_t(in.Id)],
                             int32_t(FloorHalf(in.Rdw) + in.Rdx), int32_t(FloorHalf(in.Rdh) + in.Rdy),
                             false, ARat);
      }
      ++done;
    }
    C.DS.Encode(E, 0, true);  // the strip ends (after the last instance: the closing value)
  }
  EXPECT_EQ(done, total);
}

// A bitmap derived from ASource with a few pixels flipped and ADw, ADh more columns and rows.
TTestBitmap Refined(const TTestBitmap& ASource, int32_t ADw, int32_t ADh, uint32_t ASeed)
{
  TTestBitmap b(ASource.W + ADw, ASource.H + ADh);
  for (int32_t y = 0; y < b.H; ++y)
    for (int32_t x = 0; x < b.W; ++x) b.Set(x, y, ASource.Get(x, y) ^ (((x * 7 + y * 3 + int32_t(ASeed)) % 11) == 0));
  return b;
}

// Symbols in height classes: heights 5, 5, 5, 8, 8, 12 with growing widths.
std::vector<TTestBitmap> SampleSymbols()
{
  std::vector<TTestBitmap> s;
  const int32_t sizes[][2] = {{4, 5}, {6, 5}, {9, 5}, {3, 8}, {7, 8}, {10, 12}};
  uint32_t seed = 40;
  for (const auto& wh : sizes) s.push_back(TestPattern(wh[0], wh[1], seed++));
  return s;
}

// A symbol dictionary of generic symbols (template 0, nominal AT), all exported, with an empty
// height class between the heights 8 and 12.
QByteArray PlainDictionary(const std::vector<TTestBitmap>& ASyms, bool ARetain = false)
{
  QByteArray d;
  TestPut16(d, ARetain ? 0x200 : 0);
  for (const TTestAt& a : TestNominalAt(0)) {
    d.append(char(int8_t(a.X)));
    d.append(char(int8_t(a.Y)));
  }
  TestPut32(d, uint32_t(ASyms.size()));
  TestPut32(d, uint32_t(ASyms.size()));
  TTestMqEncoder e;
  TTestIntEncoder dh, dw, ex;
  std::vector<uint8_t> gb;
  int32_t height = 0;
  size_t i = 0;
  while (i < ASyms.size()) {
    const int32_t h = ASyms[i].H;
    if (h == 12) {
      dh.Encode(e, 2);  // height 10: no symbol
      dw.Encode(e, 0, true);
      height += 2;
    }
    dh.Encode(e, h - height);
    height = h;
    int32_t width = 0;
    for (; i < ASyms.size() && ASyms[i].H == h; ++i) {
      dw.Encode(e, ASyms[i].W - width);
      width = ASyms[i].W;
      TestEncodeGeneric(e, gb, ASyms[i], 0, false, TestNominalAt(0));
    }
    dw.Encode(e, 0, true);
  }
  ex.Encode(e, 0);
  ex.Encode(e, int64_t(ASyms.size()));
  return d + e.Finish();
}

struct TTextCase {
  const char* Name;
  int32_t LogStrips;
  int32_t RefCorner;
  bool Transposed;
  int32_t CombOp;
  int32_t DefPixel;
  int32_t DsOffset;
  bool Refine;
};

const TTextCase kTextCases[] = {
  {"BottomLeft", 0, 0, false, 0, 0, 0, false},
  {"TopLeft", 0, 1, false, 0, 0, 0, false},
  {"BottomRightStrips4", 2, 2, false, 2, 0, -2, false},
  {"TopRightDefaultBlack", 1, 3, false, 2, 1, 3, false},
  {"TransposedBottomLeft", 0, 0, true, 0, 0, 0, false},
  {"TransposedTopLeftStrips2", 1, 1, true, 0, 0, 1, false},
  {"TransposedBottomRight", 0, 2, true, 3, 0, -16, false},
  {"TransposedTopRightStrips8", 3, 3, true, 0, 0, 15, false},
  {"Refined", 0, 1, false, 0, 0, 0, true},
  {"RefinedStrips4Transposed", 2, 0, true, 2, 0, -1, true},
};

class PdfJbig2TextTest : public testing::TestWithParam<TTextCase> {};

TEST_P(PdfJbig2TextTest, MatchesJbig2dec)
{
  FV_REQUIRE_TOOL("jbig2dec");
  const TTextCase& c = GetParam();
  const std::vector<TTestBitmap> syms = SampleSymbols();
  std::vector<const TTestBitmap*> symPtrs;
  for (const TTestBitmap& b : syms) symPtrs.push_back(&b);
  const int32_t strips = 1 << c.LogStrips;

  std::vector<TStrip> list;
  uint32_t s = 77;
  auto next = [&](int32_t AMod) {
    s = s * 1103515245u + 12345u;
    return int32_t((s >> 8) % uint32_t(AMod));
  };
  for (int32_t k = 0; k < 4; ++k) {
    TStrip st;
    st.Dt = 3 + next(4);
    st.Dfs = k == 0 ? 2 : next(9) - 4;
    for (int32_t n = 0; n < 5; ++n) {
      TInstance in;
      in.Id = next(int32_t(syms.size()));
      in.Ds = next(5) - 1;
      in.It = next(strips);
      in.Refine = c.Refine && next(2) == 0;
      in.Rdw = in.Refine ? next(3) - 1 : 0;
      in.Rdh = in.Refine ? next(3) - 1 : 0;
      in.Rdx = in.Refine ? next(3) - 1 : 0;
      in.Rdy = in.Refine ? next(3) - 1 : 0;
      if (in.Refine) in.Target = Refined(syms[size_t(in.Id)], in.Rdw, in.Rdh, uint32_t(n));
      st.Instances.push_back(in);
    }
    list.push_back(st);
  }
  const std::vector<TTestAt> rat = {{-1, -1}, {-1, -1}};

  QByteArray region = TestRegionInfo(90, 60, 3, 2, 0);
  const uint32_t flags = (c.Refine ? 2 : 0) | uint32_t(c.LogStrips) << 2 | uint32_t(c.RefCorner) << 4 |
                         (c.Transposed ? 0x40 : 0) | uint32_t(c.CombOp) << 7 |
                         uint32_t(c.DefPixel) << 9 | (uint32_t(c.DsOffset) & 0x1F) << 10;
  TestPut16(region, flags);
  if (c.Refine)
    for (const TTestAt& a : rat) {
      region.append(char(int8_t(a.X)));
      region.append(char(int8_t(a.Y)));
    }
  TestPut32(region, 20);
  TTestMqEncoder e;
  TTextEnc enc(CodeLen(int64_t(syms.size())));
  EncodeTextRegion(e, enc, strips, c.Refine, -4, list, symPtrs, rat, 0);
  region += e.Finish();

  const QByteArray stream = TestSegment(0, 48, {}, 1, TestPageInfo(100, 70)) +
                            TestSegment(1, 0, {}, 1, PlainDictionary(syms)) +
                            TestSegment(2, 6, {1}, 1, region);
  const TTestBitmap ours = TestFromImage(PdfDecodeJbig2(stream, {}));
  const TTestBitmap theirs = TestJbig2dec(stream);
  ASSERT_EQ(TestDescribe(theirs), TestDescribe(ours));
  EXPECT_TRUE(theirs == ours);
  int32_t black = 0;
  for (const uint8_t p : ours.P) black += p;
  EXPECT_GT(black, 50);
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJbig2TextTest, testing::ValuesIn(kTextCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfJbig2Text, BottomRightCornerPlacement)
{
  // One 5 x 3 symbol at CURS 10, T 20 with the bottom-right corner: top left at (10, 18).
  TTestBitmap sym(5, 3);
  for (int32_t x = 0; x < 5; ++x) sym.Set(x, 0, 1);
  sym.Set(4, 2, 1);
  TJb2TextParams p;
  p.W = 30;
  p.H = 30;
  p.NumInstances = 2;
  p.RefCorner = 2;
  TJb2Bits b(5, 3, 0);
  b.D = sym.P;
  p.Syms = {&b};
  TTestMqEncoder e;
  TTextEnc enc(0);
  // STRIPT -(-20) ... DT 0 brings T to 20; FS 10; a second instance 6 columns on.
  TStrip st{0, 10, {}};
  st.Instances.push_back(TInstance{0, 0, 0, false, 0, 0, 0, 0, {}});
  st.Instances.push_back(TInstance{0, 1, 0, false, 0, 0, 0, 0, {}});
  EncodeTextRegion(e, enc, 1, false, -20, {st}, {&sym}, {}, 0);
  const QByteArray coded = e.Finish();
  TJb2Arith a;
  a.Init(coded, 0, int32_t(coded.size()));
  TJb2TextCtx ctx(0);
  TJb2Reader r(coded, 0, 0);
  TJb2Work work;
  const auto out = DecodeTextRegion(p, &a, ctx, r, work);
  TTestBitmap expected(30, 30);
  for (const int32_t left : {10, 15})  // CURS 14, then 14 + 1 + 4 = 19
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x)
        if (sym.Get(x, y)) expected.Set(left + x, 18 + y, 1);
  EXPECT_TRUE(std::equal(out->D.begin(), out->D.end(), expected.P.begin()));
}

TEST(PdfJbig2Text, DsOffsetSignedFiveBits)
{
  // Flag bits 10..14: 0b10000 is -16, 0b01111 is 15.
  for (const auto& [bits, value] : {std::pair{0x10u, -16}, std::pair{0x0Fu, 15}}) {
    const std::vector<TTestBitmap> syms = SampleSymbols();
    QByteArray region = TestRegionInfo(40, 20, 0, 0, 0);
    TestPut16(region, bits << 10 | 0x10);  // top-left corner
    TestPut32(region, 2);
    TTestMqEncoder e;
    TTextEnc enc(CodeLen(int64_t(syms.size())));
    TStrip st{0, 20, {}};
    st.Instances.push_back(TInstance{0, 0, 0, false, 0, 0, 0, 0, {}});
    st.Instances.push_back(TInstance{1, 1 - value, 0, false, 0, 0, 0, 0, {}});
    std::vector<const TTestBitmap*> ptrs;
    for (const TTestBitmap& b : syms) ptrs.push_back(&b);
    EncodeTextRegion(e, enc, 1, false, -5, {st}, ptrs, {}, 0);
    region += e.Finish();
    const QByteArray stream = TestSegment(0, 48, {}, 1, TestPageInfo(40, 20)) +
                              TestSegment(1, 0, {}, 1, PlainDictionary(syms)) +
                              TestSegment(2, 6, {1}, 1, region);
    // The second symbol starts right after the first: 20 + 4 - 1 + 1.
    TTestBitmap expected(40, 20);
    for (int32_t y = 0; y < 5; ++y) {
      for (int32_t x = 0; x < 4; ++x) expected.Set(20 + x, 5 + y, syms[0].Get(x, y));
      for (int32_t x = 0; x < 6; ++x) expected.Set(24 + x, 5 + y, syms[1].Get(x, y));
    }
    EXPECT_TRUE(TestFromImage(PdfDecodeJbig2(stream, {})) == expected) << value;
  }
}

// ---- dictionaries with refinement and aggregation ------------------------------------------

// A dictionary over the input symbols AIn: new symbol 0 refines input 1, new symbol 1 is an
// aggregation of three instances (one refined), new symbol 2 refines new symbol 0. Exports by
// the runs AExportRuns. Returns the data and fills AOut with the new symbols.
QByteArray RefAggDictionary(const std::vector<TTestBitmap>& AIn, std::vector<TTestBitmap>& AOut,
                            const std::vector<int32_t>& AExportRuns, bool ARefineInAggregate = true)
{
  const std::vector<TTestAt> rat = {{-1, -1}, {-1, -1}};
  QByteArray d;
  TestPut16(d, 0x0002);  // SDREFAGG, arithmetic, templates 0
  for (const TTestAt& a : TestNominalAt(0)) {
    d.append(char(int8_t(a.X)));
    d.append(char(int8_t(a.Y)));
  }
  for (const TTestAt& a : rat) {
    d.append(char(int8_t(a.X)));
    d.append(char(int8_t(a.Y)));
  }
  TestPut32(d, 3);
  TestPut32(d, 3);
  const int32_t len = CodeLen(int64_t(AIn.size()) + 3);
  TTestMqEncoder e;
  TTestIntEncoder dh, dw, ex, ai;
  TTextEnc tc(len);
  std::vector<const TTestBitmap*> all;
  for (const TTestBitmap& b : AIn) all.push_back(&b);
  AOut.clear();
  AOut.reserve(3);

  const int32_t h = AIn[1].H;
  dh.Encode(e, h);
  // Symbol 0: a single refinement of input 1, same size, offset 0.
  AOut.push_back(Refined(AIn[1], 0, 0, 1));
  dw.Encode(e, AOut[0].W);
  ai.Encode(e, 1);
  tc.ID.Encode(e, 1);
  tc.RDX.Encode(e, 0);
  tc.RDY.Encode(e, 0);
  TestEncodeRefinement(e, tc.Gr, AOut[0], 0, AIn[1], 0, 0, false, rat);
  all.push_back(&AOut[0]);
  // Symbol 1: an aggregation, 14 wide, of input 0 at x 0, the new symbol 0 refined at x 5.
  TTestBitmap agg(14, h);
  {
    const TTestBitmap& a0 = AIn[0];
    TInstance i0{0, 0, 0, false, 0, 0, 0, 0, {}};
    TInstance i1{int32_t(AIn.size()), 1, 0, ARefineInAggregate, 0, 0, 0, 0,
                 ARefineInAggregate ? Refined(AOut[0], 0, 0, 5) : AOut[0]};
    TInstance i2{0, 1, 0, false, 0, 0, 0, 0, {}};
    // Top-left corner: CURS moves by the width minus 1 after each, then DS.
    for (int32_t y = 0; y < a0.H && y < h; ++y)
      for (int32_t x = 0; x < a0.W; ++x) agg.Set(x, y, agg.Get(x, y) | a0.Get(x, y));
    const int32_t x1 = a0.W - 1 + 1;
    for (int32_t y = 0; y < i1.Target.H && y < h; ++y)
      for (int32_t x = 0; x < i1.Target.W && x1 + x < 14; ++x)
        agg.Set(x1 + x, y, agg.Get(x1 + x, y) | i1.Target.Get(x, y));
    const int32_t x2 = x1 + i1.Target.W - 1 + 1;
    for (int32_t y = 0; y < a0.H && y < h; ++y)
      for (int32_t x = 0; x < a0.W && x2 + x < 14; ++x)
        agg.Set(x2 + x, y, agg.Get(x2 + x, y) | a0.Get(x, y));
    dw.Encode(e, 14 - AOut[0].W);
    ai.Encode(e, 3);
    TStrip st{0, 0, {i0, i1, i2}};
    EncodeTextRegion(e, tc, 1, true, 0, {st}, all, rat, 0);
  }
  AOut.push_back(agg);
  all.push_back(&AOut[1]);
  // Symbol 2: the new symbol 0 refined with an offset.
  AOut.push_back(Refined(AOut[0], 0, 0, 9));
  dw.Encode(e, AOut[2].W - 14);
  ai.Encode(e, 1);
  tc.ID.Encode(e, uint32_t(AIn.size()));
  tc.RDX.Encode(e, 1);
  tc.RDY.Encode(e, -1);
  TestEncodeRefinement(e, tc.Gr, AOut[2], 0, AOut[0], 1, -1, false, rat);
  dw.Encode(e, 0, true);
  for (const int32_t run : AExportRuns) ex.Encode(e, run);
  return d + e.Finish();
}

class PdfJbig2RefAggTest : public testing::TestWithParam<bool> {};

TEST_P(PdfJbig2RefAggTest, RefinementAndAggregation)
{
  // jbig2dec does not give an aggregation's refinements the dictionary's AT pixels (it stops
  // with "adaptive template pixel is out of field"): it judges the case without them.
  const bool refineInAggregate = GetParam();
  const std::vector<TTestBitmap> syms = SampleSymbols();
  const std::vector<TTestBitmap> in = {syms[0], syms[1]};
  std::vector<TTestBitmap> fresh;
  // The two input symbols are not exported, the three new ones are.
  const QByteArray dict2 = RefAggDictionary(in, fresh, {2, 3}, refineInAggregate);
  // A text region placing the three exported symbols side by side.
  QByteArray region = TestRegionInfo(60, 20, 0, 0, 0);
  TestPut16(region, 0x10);
  TestPut32(region, 3);
  TTestMqEncoder e;
  TTextEnc enc(CodeLen(3));
  TStrip st{0, 1, {}};
  st.Instances.push_back(TInstance{0, 0, 0, false, 0, 0, 0, 0, {}});
  st.Instances.push_back(TInstance{1, 3, 0, false, 0, 0, 0, 0, {}});
  st.Instances.push_back(TInstance{2, 3, 0, false, 0, 0, 0, 0, {}});
  std::vector<const TTestBitmap*> ptrs = {&fresh[0], &fresh[1], &fresh[2]};
  EncodeTextRegion(e, enc, 1, false, -2, {st}, ptrs, {}, 0);
  region += e.Finish();
  QByteArray dict1 = PlainDictionary(in);
  const QByteArray stream = TestSegment(0, 48, {}, 1, TestPageInfo(60, 20)) +
                            TestSegment(1, 0, {}, 1, dict1) + TestSegment(2, 0, {1}, 1, dict2) +
                            TestSegment(3, 6, {2}, 1, region);
  TTestBitmap expected(60, 20);
  int32_t x0 = 1;
  for (const TTestBitmap& b : fresh) {
    for (int32_t y = 0; y < b.H; ++y)
      for (int32_t x = 0; x < b.W; ++x) expected.Set(x0 + x, 2 + y, b.Get(x, y));
    x0 += b.W - 1 + 3;
  }
  const TTestBitmap ours = TestFromImage(PdfDecodeJbig2(stream, {}));
  EXPECT_TRUE(ours == expected);
  if (!refineInAggregate && FvTestHaveTool("jbig2dec")) {
    EXPECT_TRUE(TestJbig2dec(stream) == ours);
  }

  TJb2Decoder dec;
  dec.ReadSegmentHeaders(stream);
  dec.DecodeAll();
  const auto& out = dec.Segments()[2]->Symbols;
  ASSERT_EQ(out.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i]->W, fresh[i].W);
    EXPECT_TRUE(std::equal(out[i]->D.begin(), out[i]->D.end(), fresh[i].P.begin())) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJbig2RefAggTest, testing::Bool(),
                         [](const auto& I) { return std::string(I.param ? "RefinedInstance" : "PlainInstances"); });

TEST(PdfJbig2Dictionary, ExportRunsPickSymbols)
{
  // Runs 1, 2, 2: input 0 not exported, input 1 and new 0 exported, new 1 and 2 not.
  const std::vector<TTestBitmap> syms = SampleSymbols();
  const std::vector<TTestBitmap> in = {syms[0], syms[1]};
  std::vector<TTestBitmap> fresh;
  const QByteArray stream = TestSegment(0, 0, {}, 1, PlainDictionary(in)) +
                            TestSegment(1, 0, {0}, 1, RefAggDictionary(in, fresh, {1, 2, 2}));
  TJb2Decoder dec;
  dec.ReadSegmentHeaders(stream);
  dec.DecodeAll();
  const auto& out = dec.Segments()[1]->Symbols;
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(std::equal(out[0]->D.begin(), out[0]->D.end(), in[1].P.begin()));
  EXPECT_TRUE(std::equal(out[1]->D.begin(), out[1]->D.end(), fresh[0].P.begin()));
  // The re-exported input symbol is a copy of its own.
  EXPECT_NE(out[0].get(), dec.Segments()[0]->Symbols[1].get());
}

TEST(PdfJbig2Dictionary, RetainedContextsCarryOver)
{
  // The second dictionary starts from the generic contexts the first one retained.
  const std::vector<TTestBitmap> syms = SampleSymbols();
  const std::vector<TTestBitmap> first = {syms[0], syms[1]};
  const std::vector<TTestBitmap> second = {syms[2], TestPattern(11, 5, 3)};
  TTestMqEncoder e1, e2;
  std::vector<uint8_t> gb;
  auto dict = [&](TTestMqEncoder& E, const std::vector<TTestBitmap>& S, uint32_t AFlags,
                  int64_t ANumIn) {
    QByteArray d;
    TestPut16(d, AFlags);
    for (const TTestAt& a : TestNominalAt(0)) {
      d.append(char(int8_t(a.X)));
      d.append(char(int8_t(a.Y)));
    }
    TestPut32(d, uint32_t(S.size()));
    TestPut32(d, uint32_t(S.size()));
    TTestIntEncoder dh, dw, ex;
    dh.Encode(E, 5);
    int32_t width = 0;
    for (const TTestBitmap& b : S) {
      dw.Encode(E, b.W - width);
      width = b.W;
      TestEncodeGeneric(E, gb, b, 0, false, TestNominalAt(0));
    }
    dw.Encode(E, 0, true);
    ex.Encode(E, 0);
    ex.Encode(E, ANumIn + int64_t(S.size()));
    return d + E.Finish();
  };
  const QByteArray d1 = dict(e1, first, 0x200, 0);
  const QByteArray d2 = dict(e2, second, 0x100, 2);
  const QByteArray stream = TestSegment(0, 0, {}, 1, d1) + TestSegment(1, 0, {0}, 1, d2);
  TJb2Decoder dec;
  dec.ReadSegmentHeaders(stream);
  dec.DecodeAll();
  const auto& out = dec.Segments()[1]->Symbols;
  ASSERT_EQ(out.size(), 4u);  // the two inputs are exported again (runs 0, 4)
  EXPECT_TRUE(std::equal(out[2]->D.begin(), out[2]->D.end(), second[0].P.begin()));
  EXPECT_TRUE(std::equal(out[3]->D.begin(), out[3]->D.end(), second[1].P.begin()));
  EXPECT_FALSE(dec.Segments()[0]->GbCtx.empty());
  EXPECT_TRUE(dec.Segments()[1]->GbCtx.empty());
}

TEST(PdfJbig2Dictionary, HuffmanUncompressedCollectiveBitmap)
{
  FV_REQUIRE_TOOL("jbig2dec");
  // SDHUFF with the standard tables B.4 (DH), B.2 (DW), B.1 (BMSIZE, export runs): one height
  // class of height 3 with widths 2, 3, 5 stored uncompressed (BMSIZE 0).
  const int32_t widths[] = {2, 3, 5};
  TTestBitmap coll(10, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 10; ++x) coll.Set(x, y, (x * 5 + y * 3) % 4 == 0);
  std::vector<int32_t> bits;
  auto put = [&](uint32_t AValue, int32_t ACount) {
    for (int32_t i = ACount - 1; i >= 0; --i) bits.push_back(int32_t((AValue >> i) & 1));
  };
  auto align = [&] {
    while (bits.size() % 8) bits.push_back(0);
  };
  put(0b110, 3);    // DH 3 (B.4)
  put(0b110, 3);    // DW 2 (B.2)
  put(0b10, 2);     // DW 1
  put(0b110, 3);    // DW 2
  put(0b111111, 6); // DW OOB
  put(0, 1);        // BMSIZE 0 (B.1: 0 and four bits)
  put(0, 4);
  align();
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 10; ++x) bits.push_back(coll.Get(x, y));
    align();
  }
  put(0, 1);  // export run 0
  put(0, 4);
  put(0, 1);  // export run 3
  put(3, 4);
  align();
  QByteArray d;
  TestPut16(d, 0x0001);
  TestPut32(d, 3);
  TestPut32(d, 3);
  for (size_t i = 0; i < bits.size(); i += 8) {
    uint32_t b = 0;
    for (size_t k = 0; k < 8; ++k) b = b << 1 | uint32_t(bits[i + k]);
    d.append(char(b));
  }
  // A text region puts the three symbols at x 0, 4 and 10.
  QByteArray region = TestRegionInfo(20, 5, 0, 0, 0);
  TestPut16(region, 0x10);
  TestPut32(region, 3);
  TTestMqEncoder e;
  TTextEnc enc(2);
  TStrip st{0, 0, {}};
  st.Instances.push_back(TInstance{0, 0, 0, false, 0, 0, 0, 0, {}});
  st.Instances.push_back(TInstance{1, 3, 0, false, 0, 0, 0, 0, {}});
  st.Instances.push_back(TInstance{2, 4, 0, false, 0, 0, 0, 0, {}});
  std::vector<TTestBitmap> cut;
  int32_t x0 = 0;
  for (const int32_t w : widths) {
    TTestBitmap b(w, 3);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < w; ++x) b.Set(x, y, coll.Get(x0 + x, y));
    cut.push_back(b);
    x0 += w;
  }
  EncodeTextRegion(e, enc, 1, false, 0, {st}, {&cut[0], &cut[1], &cut[2]}, {}, 0);
  region += e.Finish();
  const QByteArray stream = TestSegment(0, 48, {}, 1, TestPageInfo(20, 5)) +
                            TestSegment(1, 0, {}, 1, d) + TestSegment(2, 6, {1}, 1, region);
  TTestBitmap expected(20, 5);
  const int32_t at[] = {0, 4, 10};
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < cut[size_t(k)].W; ++x) expected.Set(at[k] + x, y, cut[size_t(k)].Get(x, y));
  const TTestBitmap ours = TestFromImage(PdfDecodeJbig2(stream, {}));
  EXPECT_TRUE(ours == expected);
  EXPECT_TRUE(TestJbig2dec(stream) == ours);
}

// ---- failures ------------------------------------------------------------------------------

std::string Message(const QByteArray& AData)
{
  try {
    PdfDecodeJbig2(AData, {});
  } catch (const EpdfJbig2Error& E) {
    return E.Message().toStdString();
  }
  return "decoded";
}

TEST(PdfJbig2Dictionary, Failures)
{
  const std::vector<TTestBitmap> syms = SampleSymbols();
  // A symbol identifier equal to the number of symbols.
  {
    QByteArray region = TestRegionInfo(20, 20, 0, 0, 0);
    TestPut16(region, 0x10);
    TestPut32(region, 1);
    TTestMqEncoder e;
    TTextEnc enc(3);
    TStrip st{0, 0, {TInstance{6, 0, 0, false, 0, 0, 0, 0, {}}}};
    std::vector<const TTestBitmap*> ptrs(8, &syms[0]);
    EncodeTextRegion(e, enc, 1, false, 0, {st}, ptrs, {}, 0);
    region += e.Finish();
    const QByteArray stream = TestSegment(0, 48, {}, 1, TestPageInfo(20, 20)) +
                              TestSegment(1, 0, {}, 1, PlainDictionary(syms)) +
                              TestSegment(2, 6, {1}, 1, region);
    EXPECT_EQ(Message(stream), "JBIG2: Symbolnummer außerhalb");
  }
  auto header = [](uint32_t ANew) {
    QByteArray d;
    TestPut16(d, 0);
    for (const TTestAt& a : TestNominalAt(0)) {
      d.append(char(int8_t(a.X)));
      d.append(char(int8_t(a.Y)));
    }
    TestPut32(d, ANew);
    TestPut32(d, ANew);
    return d;
  };
  // A height class delta that is out of band.
  {
    TTestMqEncoder e;
    TTestIntEncoder dh;
    dh.Encode(e, 0, true);
    EXPECT_EQ(Message(TestSegment(0, 0, {}, 1, header(2) + e.Finish())), "JBIG2: OOB bei Höhenklasse");
  }
  // More symbols in a class than announced.
  {
    TTestMqEncoder e;
    TTestIntEncoder dh, dw;
    std::vector<uint8_t> gb;
    dh.Encode(e, 2);
    for (int32_t i = 0; i < 2; ++i) {
      dw.Encode(e, 1);
      TestEncodeGeneric(e, gb, TTestBitmap(i + 1, 2), 0, false, TestNominalAt(0));
    }
    EXPECT_EQ(Message(TestSegment(0, 0, {}, 1, header(1) + e.Finish())), "JBIG2: zu viele Symbole");
  }
  // Endless empty height classes.
  {
    TTestMqEncoder e;
    TTestIntEncoder dh, dw;
    for (int32_t i = 0; i < kJbig2MaxEmptyClasses + 2; ++i) {
      dh.Encode(e, 0);
      dw.Encode(e, 0, true);
    }
    EXPECT_EQ(Message(TestSegment(0, 0, {}, 1, header(1) + e.Finish())),
              "JBIG2: zu viele leere Höhenklassen");
  }
  // Announced symbol counts beyond what the identifier contexts can hold.
  EXPECT_EQ(Message(TestSegment(0, 0, {}, 1, header(0x7FFFFFFF))), "JBIG2: zu viele Symbole");
  // A Huffman text region asking for a user table that no segment supplies.
  {
    QByteArray region = TestRegionInfo(20, 20, 0, 0, 0);
    TestPut16(region, 0x11);
    TestPut16(region, 0x3);  // FS from a user table
    TestPut32(region, 1);
    const QByteArray stream = TestSegment(0, 48, {}, 1, TestPageInfo(20, 20)) +
                              TestSegment(1, 0, {}, 1, PlainDictionary(syms)) +
                              TestSegment(2, 6, {1}, 1, region + QByteArray(30, '\0'));
    EXPECT_EQ(Message(stream), "JBIG2: eigene Huffman-Tabelle fehlt");
  }
}

}  // namespace
