// JBIG2 segments, pages, generic and refinement regions: streams built by the test encoder are
// decoded and compared with their source bitmaps and with jbig2dec; bitmaps, packing, page
// selection, striping and the failures.
#include "pdf/image/Folvane.Jbig2.Internal.h"

#include "pdf/image/tests/Jbig2.TestEncoder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Returns the exception's text, or "decoded" when nothing is thrown, so an unexpected success
// shows up as a readable mismatch in the failure tests. Exceptions of another type pass through
// and fail the calling test.
std::string Jbig2Message(const QByteArray& AData, const QByteArray& AGlobals = {})
{
  try {
    PdfDecodeJbig2(AData, AGlobals);
  } catch (const EpdfJbig2Error& E) {
    return E.Message().toStdString();
  }
  return "decoded";
}

// Decodes AStream and checks it against AExpected and, when present, against jbig2dec.
void ExpectPage(const QByteArray& AStream, const TTestBitmap& AExpected, bool AOracle = true)
{
  const TTestBitmap ours = TestFromImage(PdfDecodeJbig2(AStream, {}));
  // The size strings are compared first because the bitmap comparison below prints only true or
  // false; a wrong size then reads as, say, "75x41" against "75x40".
  EXPECT_EQ(TestDescribe(ours), TestDescribe(AExpected));
  EXPECT_TRUE(ours == AExpected);
  // Without jbig2dec on the machine the check rests on the source bitmap alone. When the tool
  // fails, TestJbig2dec returns width -1, which no decoded page can equal, so that failure is
  // reported too.
  if (AOracle && FvTestHaveTool("jbig2dec")) {
    const TTestBitmap theirs = TestJbig2dec(AStream);
    EXPECT_EQ(TestDescribe(theirs), TestDescribe(ours));
    EXPECT_TRUE(theirs == ours) << "differs from jbig2dec";
  }
}

// ---- generic regions -----------------------------------------------------------------------

struct TGenericCase {
  // Becomes the suffix of the gtest name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* Name;
  int32_t Template;
  bool Tpgdon;
  std::vector<TTestAt> At;  // empty: the nominal pixels
};

// Template 0 takes four adaptive pixels, the others one; a list of another length would shift the
// coded data that follows it in the segment. The far positions leave the nominal neighbourhood, so
// the decoder has to fetch those pixels separately from the fixed ones.
const TGenericCase kGenericCases[] = {
  {"Template0", 0, false, {}},
  {"Template0Tpgdon", 0, true, {}},
  {"Template0FarAt", 0, false, {{-12, 0}, {7, -3}, {-9, -1}, {0, -9}}},
  {"Template1", 1, false, {}},
  {"Template1TpgdonFarAt", 1, true, {{-20, -4}}},
  {"Template2", 2, false, {}},
  {"Template2Tpgdon", 2, true, {}},
  {"Template3", 3, false, {}},
  {"Template3NearAt", 3, false, {{-5, 0}}},
};

class PdfJbig2GenericTest : public testing::TestWithParam<TGenericCase> {};

TEST_P(PdfJbig2GenericTest, RoundTripAndJbig2dec)
{
  const TGenericCase& c = GetParam();
  const std::vector<TTestAt> at = c.At.empty() ? TestNominalAt(c.Template) : c.At;
  // The seed tells the template and prediction pairs apart, for example 21 for template 2 with
  // prediction. A width of 75 is 9 * 8 + 3, so the rows do not end on a byte boundary.
  const TTestBitmap img = TestPattern(75, 41, uint32_t(c.Template * 10 + c.Tpgdon));
  const QByteArray stream =
      TestSegment(0, 48, {}, 1, TestPageInfo(75, 41)) +
      TestSegment(1, 38, {}, 1, TestGenericRegionData(img, 0, 0, 0, c.Template, c.Tpgdon, at));
  ExpectPage(stream, img);
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJbig2GenericTest, testing::ValuesIn(kGenericCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The row above row 0 counts as white. A white first row is therefore typical: the encoder writes
// its prediction bit and no pixels, and the decoder must produce the row without having a previous
// one to copy.
TEST(PdfJbig2Generic, TpgdonFirstRowTypicalStaysWhite)
{
  TTestBitmap img = TestPattern(20, 6, 3);
  for (int32_t x = 0; x < 20; ++x) img.Set(x, 0, 0);
  const QByteArray stream =
      TestSegment(0, 48, {}, 1, TestPageInfo(20, 6)) +
      TestSegment(1, 38, {}, 1, TestGenericRegionData(img, 0, 0, 0, 0, true, TestNominalAt(0)));
  ExpectPage(stream, img);
}

// Calls DecodeGeneric directly with a skip bitmap instead of going through segments. Encoder and
// decoder must leave out exactly the same pixels, or every decision after the first difference is
// read in the wrong context.
TEST(PdfJbig2Generic, SkipBitmapLeavesPixelsWithoutDecisions)
{
  TTestBitmap img = TestPattern(30, 10, 9);
  TTestBitmap skip(30, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 30; ++x) {
      // Skips x = 0, 3, 6 in row 0, x = 2, 5, 8 in row 1 and so on, so skipped pixels lie among
      // coded ones and enter their contexts.
      skip.Set(x, y, (x + y) % 3 == 0);
      // A skipped pixel is 0 for the contexts of its neighbours too.
      if (skip.Get(x, y)) img.Set(x, y, 0);
    }
  TTestMqEncoder e;
  std::vector<uint8_t> ectx;
  TestEncodeGeneric(e, ectx, img, 1, false, TestNominalAt(1), &skip);
  const QByteArray coded = e.Finish();
  TJb2Arith a;
  a.Init(coded, 0, int32_t(coded.size()));
  std::vector<uint8_t> ctx;
  TJb2Bits sk(30, 10, 0);
  // D and P share one layout, a byte per pixel row by row, so the same index means the same pixel.
  for (size_t i = 0; i < sk.D.size(); ++i) sk.D[i] = skip.P[i];
  TJb2Work work;
  // Must equal TestNominalAt(1), which the encoder used above; the position is not part of the
  // coded bytes.
  const TJb2At at[1] = {{3, -1}};
  const std::unique_ptr<TJb2Bits> out = DecodeGeneric(a, ctx, 30, 10, 1, false, at, &sk, work);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 30; ++x)
      ASSERT_EQ(out->Get(x, y), img.Get(x, y)) << x << "," << y;
}

TEST(PdfJbig2Generic, UnknownDataLengthUsesRowCount)
{
  const TTestBitmap img = TestPattern(40, 30, 5);
  // The region says 0xFFFFFFFF rows and is followed by the end sequence and the real count.
  QByteArray data = TestGenericRegionData(img, 0, 0, 0, 0, false, TestNominalAt(0));
  // Bytes 4 to 7 of the region data are the height, right after the four-byte width.
  data[4] = data[5] = data[6] = data[7] = '\xFF';
  // Lands directly behind the 0xFF 0xAC marker that Finish left at the end of the coded data.
  TestPut32(data, 30);
  QByteArray seg = TestSegment(1, 38, {}, 1, data);
  // With no references and a one-byte page number, the header is number (bytes 0 to 3), kind (4),
  // reference count (5), page (6) and length (7 to 10).
  seg[7] = seg[8] = seg[9] = seg[10] = '\xFF';  // data length unknown
  // A further segment follows the region, so the decoder has to find the region's true end;
  // running on to the end of the stream would swallow segment 2.
  const QByteArray stream = TestSegment(0, 48, {}, 1, TestPageInfo(40, 0xFFFFFFFF, 0, true)) + seg +
                            TestSegment(2, 49, {}, 1, {});
  ExpectPage(stream, img, false);
  TJb2Decoder dec;
  dec.ReadSegmentHeaders(stream);
  ASSERT_EQ(dec.Segments().size(), 3u);
  // The length found by the scan covers everything in the region segment: region header, flags,
  // adaptive pixels, coded bytes, end marker and the four-byte row count.
  EXPECT_EQ(dec.Segments()[1]->DataLen, data.size());
}

TEST(PdfJbig2Generic, MmrRegionOfWhiteRows)
{
  // MMR: with a white reference line, a white row is the single vertical-0 code "1".
  QByteArray data = TestRegionInfo(16, 8, 0, 0, 4);
  // Flag bit 0 selects MMR, and no adaptive pixel bytes follow the flags in that case.
  data.append(char(1));
  // Eight 1 bits, one code for each of the eight rows.
  data.append(char(0xFF));
  TTestBitmap white(16, 8);
  // The page starts black (default pixel 1) and the region replaces it, so a white result proves
  // that the region was decoded and drawn. On a white page an ignored region would look the same.
  const QByteArray stream = TestSegment(0, 48, {}, 1, TestPageInfo(16, 8, 1)) +
                            TestSegment(1, 38, {}, 1, data);
  ExpectPage(stream, white);
}

// ---- refinement regions --------------------------------------------------------------------

struct TRefineCase {
  const char* Name;
  int32_t Template;
  bool Tpgron;
  // Template 0 needs two entries: the first is an offset in the bitmap being decoded, the second
  // one in the reference. Template 1 has no adaptive pixels, so its list stays empty and no bytes
  // are written for it.
  std::vector<TTestAt> At;
  bool FromPage;  // refine the page area instead of an intermediate region
};

const TRefineCase kRefineCases[] = {
  {"Template0", 0, false, {{-1, -1}, {-1, -1}}, false},
  {"Template0Page", 0, false, {{-1, -1}, {-1, -1}}, true},
  {"Template0FarAtPage", 0, false, {{-5, -2}, {4, 3}}, true},
  {"Template0TpgronPage", 0, true, {{-1, -1}, {-1, -1}}, true},
  {"Template1", 1, false, {}, false},
  {"Template1Page", 1, false, {}, true},
  {"Template1TpgronPage", 1, true, {}, true},
};

class PdfJbig2RefineTest : public testing::TestWithParam<TRefineCase> {};

// Encodes a target as a refinement of a similar base and expects the target back. The base reaches
// the decoder either as the page's content or as an intermediate region that the refinement refers
// to.
TEST_P(PdfJbig2RefineTest, RoundTripAndJbig2dec)
{
  const TRefineCase& c = GetParam();
  const TTestBitmap base = TestPattern(50, 30, 11);
  TTestBitmap target = base;
  // Single pixels are flipped at every seventh column of every fourth row, and a solid 10 x 4
  // block follows. The target thus has rows that prediction can call typical and rows it cannot.
  for (int32_t y = 3; y < 27; y += 4)
    for (int32_t x = 0; x < 50; x += 7) target.Set(x, y, 1 - target.Get(x, y));
  for (int32_t y = 10; y < 14; ++y)
    for (int32_t x = 20; x < 30; ++x) target.Set(x, y, 1);

  // When the page already holds the base, the result must replace it (4): OR (0) would keep base
  // pixels that the target clears. With an intermediate region the page is still white, so OR
  // gives the target itself.
  QByteArray data = TestRegionInfo(50, 30, 0, 0, c.FromPage ? 4 : 0);
  // Bit 0 is the template and bit 1 switches typical prediction on; template 1 with prediction
  // gives 3.
  data.append(char(c.Template | (c.Tpgron ? 2 : 0)));
  for (const TTestAt& a : c.At) {
    data.append(char(int8_t(a.X)));
    data.append(char(int8_t(a.Y)));
  }
  TTestMqEncoder e;
  std::vector<uint8_t> ctx;
  TestEncodeRefinement(e, ctx, target, c.Template, base, 0, 0, c.Tpgron, c.At);
  data += e.Finish();

  const QByteArray gen = TestGenericRegionData(base, 0, 0, 0, 0, false, TestNominalAt(0));
  QByteArray stream = TestSegment(0, 48, {}, 1, TestPageInfo(50, 30));
  // Kind 38 draws the base on the page and the refinement names no reference. Kind 36 keeps the
  // base off the page, and the refinement names it as segment 1.
  if (c.FromPage)
    stream += TestSegment(1, 38, {}, 1, gen) + TestSegment(2, 42, {}, 1, data);
  else
    stream += TestSegment(1, 36, {}, 1, gen) + TestSegment(2, 42, {1}, 1, data);
  // jbig2dec has no intermediate generic regions, and for template 1 it reads the
  // typical-prediction bit in context 0x40 instead of 0x80 (the reference pixel R(0,0), as for
  // template 0): it judges the other page-area cases.
  ExpectPage(stream, target, c.FromPage && !(c.Template == 1 && c.Tpgron));
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJbig2RefineTest, testing::ValuesIn(kRefineCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Encodes and decodes without segments, since the offset is an argument of the refinement coder.
// The reference (12 x 9) and the target (14 x 10) differ in size, so some reference reads fall
// outside and must give 0.
TEST(PdfJbig2Refine, ShiftedReferenceWindow)
{
  // Refinement with a reference offset, as text regions use it.
  const TTestBitmap ref = TestPattern(12, 9, 21);
  const TTestBitmap target = TestPattern(14, 10, 22);
  // Target column x reads reference column x - dx. With dx = 11 only target columns 11 to 13 meet
  // the reference, at its columns 0 to 2; with dx = -3 columns 9 to 13 look past its right edge.
  for (const int32_t dx : {-3, 0, 2, 11})
    for (const int32_t dy : {-2, 1}) {
      const std::vector<TTestAt> at = {{-2, -1}, {1, 1}};
      TTestMqEncoder e;
      std::vector<uint8_t> ectx;
      TestEncodeRefinement(e, ectx, target, 0, ref, dx, dy, false, at);
      const QByteArray coded = e.Finish();
      TJb2Arith a;
      a.Init(coded, 0, int32_t(coded.size()));
      TJb2Bits r(12, 9, 0);
      for (size_t i = 0; i < r.D.size(); ++i) r.D[i] = ref.P[i];
      std::vector<uint8_t> ctx;
      TJb2Work work;
      // The same two offsets as in the encoder's list; they have to agree because nothing in the
      // coded bytes carries them.
      const TJb2At dat[2] = {{-2, -1}, {1, 1}};
      const auto out = DecodeRefinement(a, ctx, 14, 10, 0, r, dx, dy, false, dat, work);
      EXPECT_TRUE(std::equal(out->D.begin(), out->D.end(), target.P.begin())) << dx << "," << dy;
    }
}

// ---- pages ---------------------------------------------------------------------------------

TEST(PdfJbig2Page, BoundedByTheImageSize)
{
  const TTestBitmap img = TestPattern(20, 10, 3);
  const QByteArray stream =
      TestSegment(0, 48, {}, 1, TestPageInfo(20, 10)) +
      TestSegment(1, 38, {}, 1, TestGenericRegionData(img, 0, 0, 0, 0, false, TestNominalAt(0)));
  EXPECT_TRUE(TestFromImage(PdfDecodeJbig2(stream, {}, 20, 10)) == img);
  // A larger page is cut to the image before it is allocated.
  for (const auto& [w, h] : {std::pair{19, 10}, std::pair{20, 9}, std::pair{5, 2}}) {
    TpdfJbig2Image out;
    ASSERT_TRUE(PdfTryDecodeJbig2(stream, {}, out, w, h));
    ASSERT_EQ(out.Width, w);
    ASSERT_EQ(out.Height, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) ASSERT_EQ(out.Pixels[y * w + x], char(img.Get(x, y))) << x << "," << y;
  }
  TpdfJbig2Image failed;
  // Preset to a nonzero width so the check below shows that a failed decode resets the output
  // instead of leaving it as it was.
  failed.Width = 1;
  EXPECT_FALSE(PdfTryDecodeJbig2(QByteArray("junk"), {}, failed, 20, 10));
  EXPECT_EQ(failed.Width, 0);

  // A page of open height stops at the image's height.
  const TTestBitmap a = TestPattern(32, 50, 1);
  // The region covers rows 100 to 149 of a page without a stated height. A limit of 120 rows cuts
  // through the region, while the decode without a limit grows the page to 150.
  const QByteArray open = TestSegment(0, 48, {}, 1, TestPageInfo(32, 0xFFFFFFFF, 0, true)) +
                          TestSegment(1, 38, {}, 1, TestGenericRegionData(a, 0, 100, 0, 0, false, TestNominalAt(0)));
  TpdfJbig2Image page;
  ASSERT_TRUE(PdfTryDecodeJbig2(open, {}, page, 32, 120));
  EXPECT_EQ(page.Height, 120);
  EXPECT_EQ(PdfDecodeJbig2(open, {}).Height, 150);
}

TEST(PdfJbig2Page, UnknownHeightGrowsToRegionsAndStripes)
{
  const TTestBitmap a = TestPattern(32, 40, 1);
  const TTestBitmap b = TestPattern(32, 50, 2);
  // Region a fills rows 60 to 99 and region b rows 100 to 149, so the page must grow twice. Rows 0
  // to 59 are covered by no region and must come out white.
  QByteArray stream = TestSegment(0, 48, {}, 1, TestPageInfo(32, 0xFFFFFFFF, 0, true)) +
                      TestSegment(1, 38, {}, 1, TestGenericRegionData(a, 0, 60, 0, 0, false, TestNominalAt(0))) +
                      TestSegment(2, 38, {}, 1, TestGenericRegionData(b, 0, 100, 0, 0, false, TestNominalAt(0)));
  TTestBitmap expected(32, 150);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 32; ++x) expected.Set(x, 60 + y, a.Get(x, y));
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 32; ++x) expected.Set(x, 100 + y, b.Get(x, y));
  ExpectPage(stream, expected, false);

  // An end of stripe further down makes the page taller (white rows).
  QByteArray eos;
  // The segment carries the index of the stripe's last row, so 179 means a page of 180 rows.
  TestPut32(eos, 179);
  stream += TestSegment(3, 50, {}, 1, eos);
  TTestBitmap taller(32, 180);
  // Both bitmaps are 32 wide, so the first 150 rows lie at the same offsets and can be copied in
  // one piece; the remaining 30 rows stay 0.
  std::copy(expected.P.begin(), expected.P.end(), taller.P.begin());
  ExpectPage(stream, taller, false);
}

TEST(PdfJbig2Page, OnlyTheTargetPageIsDecoded)
{
  const TTestBitmap one = TestPattern(16, 8, 1);
  const TTestBitmap two = TestPattern(24, 8, 2);
  // The segments of page 2 have lower numbers than those of page 1, while the page numbers run the
  // other way. The two stream orders below then show that position in the stream makes the choice.
  const QByteArray page2 = TestSegment(10, 48, {}, 2, TestPageInfo(24, 8)) +
                           TestSegment(11, 38, {}, 2, TestGenericRegionData(two, 0, 0, 0, 0, false, TestNominalAt(0)));
  const QByteArray page1 = TestSegment(20, 48, {}, 1, TestPageInfo(16, 8)) +
                           TestSegment(21, 38, {}, 1, TestGenericRegionData(one, 0, 0, 0, 0, false, TestNominalAt(0)));
  // The first segment with a page decides: page 2 here, page 1 there.
  EXPECT_TRUE(TestFromImage(PdfDecodeJbig2(page2 + page1, {})) == two);
  EXPECT_TRUE(TestFromImage(PdfDecodeJbig2(page1 + page2, {})) == one);
  // Globals without a page association leave the choice to the page stream.
  const QByteArray globals = TestSegment(1, 62, {}, 0, QByteArray(4, '\0'));
  EXPECT_TRUE(TestFromImage(PdfDecodeJbig2(page2 + page1, globals)) == two);
}

struct TComposeCase {
  const char* Name;
  int32_t Op;
  // Indexed by page pixel * 2 + region pixel: for And, page 1 under region 0 is entry 2, which is
  // 0.
  uint8_t Expected[4];  // page pixels 0, 0, 1, 1 under region pixels 0, 1, 0, 1
};

// Seven lies outside the operators 0 to 4 and is expected to act like Replace.
const TComposeCase kComposeCases[] = {
  {"Or", 0, {0, 1, 1, 1}},      {"And", 1, {0, 0, 0, 1}},     {"Xor", 2, {0, 1, 1, 0}},
  {"Xnor", 3, {1, 0, 0, 1}},    {"Replace", 4, {0, 1, 0, 1}}, {"Seven", 7, {0, 1, 0, 1}},
};

class PdfJbig2ComposeTest : public testing::TestWithParam<TComposeCase> {};

TEST_P(PdfJbig2ComposeTest, CombinesPixels)
{
  // The first and last pixels are guards with value 1. They lie outside the source's span and must
  // survive each operator.
  TJb2Bits page(6, 1, 0);
  page.D = std::vector<uint8_t>{1, 0, 0, 1, 1, 1};
  TJb2Bits src(4, 1, 0);
  src.D = std::vector<uint8_t>{0, 1, 0, 1};
  // Source pixels 0..3 land on page pixels 1..4: page 0, 0, 1, 1.
  page.Compose(&src, 1, 0, GetParam().Op);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(page.D[size_t(i + 1)], GetParam().Expected[i]) << i;
  EXPECT_EQ(page.D[0], 1);
  EXPECT_EQ(page.D[5], 1);
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJbig2ComposeTest, testing::ValuesIn(kComposeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Rows of every length the word-wise combining handles differently (whole words, an
// overlapping last word, four-byte halves, single bytes), at offsets that leave pixels of the
// page on both sides: each pixel as the per-pixel rule says, and nothing outside touched.
TEST_P(PdfJbig2ComposeTest, CombinesRowsOfEveryLength)
{
  const int32_t op = GetParam().Op;
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so a failure repeats exactly. Bit 16 is
  // used because the lowest bits of such a generator repeat after very short periods.
  auto bit = [&] {
    seed = seed * 1103515245u + 12345u;
    return uint8_t((seed >> 16) & 1);
  };
  for (int32_t w = 1; w <= 27; ++w) {
    // The source starts at the left edge, at column 3 (not a multiple of a word or half word), or
    // flush with the right edge; for w = 27 the last one is column 13.
    for (const int32_t at : {0, 3, 40 - w}) {
      // Two rows with different strides, 40 for the page and w for the source, so mixing up the
      // strides shows in row 1.
      TJb2Bits page(40, 2, 0);
      TJb2Bits src(w, 2, 0);
      for (uint8_t& p : page.D) p = bit();
      for (uint8_t& p : src.D) p = bit();
      // Compose changes the page in place, so the expected values must come from a copy taken
      // before the call.
      const std::vector<uint8_t> before = page.D;
      page.Compose(&src, at, 0, op);
      for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
          const uint8_t d = before[size_t(y * 40 + x)];
          uint8_t want = d;
          if (x >= at && x < at + w) {
            const uint8_t s = src.D[size_t(y * w + x - at)];
            // d is the page pixel and s the region pixel, in the order of the Expected table.
            want = GetParam().Expected[d * 2 + s];
          }
          ASSERT_EQ(page.D[size_t(y * 40 + x)], want) << "w " << w << " at " << at << " x " << x;
        }
      }
    }
  }
}

TEST(PdfJbig2Bits, ClippingAndSubRect)
{
  TJb2Bits page(4, 3, 0);
  TJb2Bits dot(3, 3, 1);
  // The 3 x 3 source covers columns -2 to 0 and rows 2 to 4; inside the 4 x 3 page that leaves
  // index 2 * 4 + 0 = 8.
  page.Compose(&dot, -2, 2, 0);  // only its top-right pixel lands, at (0, 2)
  EXPECT_EQ(std::vector<uint8_t>(page.D), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  // The window begins one column left of the page and ends one row below it. Page pixel (0, 2)
  // becomes (1, 1) in the window, index 4, and the parts outside the page read as 0.
  const auto sub = page.SubRect(-1, 1, 3, 3);
  EXPECT_EQ(sub->D, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(page.Get(-1, 0), 0);
  EXPECT_EQ(page.Get(0, 2), 1);
  page.Put(9, 9, 1);  // ignored
}

TEST(PdfJbig2Bits, PackingForPdf)
{
  TpdfJbig2Image img;
  img.Width = 10;
  img.Height = 1;
  // Black at columns 0 and 9. The first byte is 01111111 (7f); the second holds column 8 white,
  // column 9 black and six padding ones, 10111111 (bf).
  img.Pixels = QByteArray::fromHex("01000000000000000001");
  EXPECT_EQ(PdfJbig2ToBits(img).toHex(), QByteArray("7fbf"));
  img.Width = 9;
  img.Height = 2;
  // A black row of nine pixels packs to 00 7f and a white one to ff ff: each row starts on a new
  // byte.
  img.Pixels = QByteArray::fromHex("010101010101010101" "000000000000000000");
  EXPECT_EQ(PdfJbig2ToBits(img).toHex(), QByteArray("007fffff"));
}

// Widths around the 64, 16 and 8 pixel steps of the packing, against packing pixel by pixel:
// 0 bits for black, the bits after the last column 1.
TEST(PdfJbig2Bits, PackingEveryWidth)
{
  uint32_t seed = 777;
  for (int32_t w = 1; w <= 150; ++w) {
    TpdfJbig2Image img;
    img.Width = w;
    img.Height = 3;
    img.Pixels.resize(qsizetype(w) * 3);
    for (char& c : img.Pixels) {
      seed = seed * 1103515245u + 12345u;
      // Black for about one pixel in three, as 0 or 1, the two values the packing expects.
      c = char((seed >> 16) % 3 == 0);
    }
    // Rounded up to whole bytes: width 8 needs one byte per row, width 9 two.
    const int32_t stride = (w + 7) / 8;
    // Starts with every bit 1, meaning white and padding alike. The loop only clears bits of black
    // pixels, so the bits after the last column stay 1 without special care.
    QByteArray want(stride * 3, '\xFF');
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (img.Pixels[y * w + x] == 1) want[y * stride + x / 8] = char(want[y * stride + x / 8] & ~(0x80 >> (x % 8)));
    ASSERT_EQ(PdfJbig2ToBits(img).toHex(), want.toHex()) << "width " << w;
  }
}

TEST(PdfJbig2Segments, LongReferenceCountAndWideNumbers)
{
  // A region segment numbered above 65536 refers with four-byte numbers, in the long form.
  const TTestBitmap img = TestPattern(10, 4, 3);
  // The header is assembled by hand because TestSegment writes only the short form of the
  // reference count.
  QByteArray seg;
  TestPut32(seg, 70000);
  seg.append(char(38));
  // The value 7 in the top three bits marks the long form; the lower 29 bits are the count.
  TestPut32(seg, 0xE0000000u | 2);  // long form, two referred-to segments
  seg.append(char(0));             // retention flags
  // Segment 1 is the page information and no segment 2 exists in the stream. Both numbers must
  // still be read and kept in Refs, and the region must decode regardless.
  TestPut32(seg, 1);
  TestPut32(seg, 2);
  seg.append(char(1));
  const QByteArray data = TestGenericRegionData(img, 0, 0, 0, 0, false, TestNominalAt(0));
  TestPut32(seg, uint32_t(data.size()));
  seg += data;
  const QByteArray stream = TestSegment(1, 48, {}, 1, TestPageInfo(10, 4)) + seg;
  TJb2Decoder dec;
  dec.ReadSegmentHeaders(stream);
  ASSERT_EQ(dec.Segments().size(), 2u);
  EXPECT_EQ(dec.Segments()[1]->Number, 70000u);
  EXPECT_EQ(dec.Segments()[1]->Refs, (std::vector<uint32_t>{1, 2}));
  ExpectPage(stream, img, false);
}

TEST(PdfJbig2Segments, ReferencesReachOnlyBack)
{
  // A refinement that names itself and a later segment finds no intermediate region and
  // refines the page instead.
  const TTestBitmap base = TestPattern(20, 10, 4);
  TTestBitmap target = base;
  // A single changed pixel is enough to tell the refined page from its base.
  target.Set(3, 3, 1 - target.Get(3, 3));
  QByteArray data = TestRegionInfo(20, 10, 0, 0, 4);
  // Template 1 without prediction, so no adaptive pixel bytes follow.
  data.append(char(1));
  TTestMqEncoder e;
  std::vector<uint8_t> ctx;
  TestEncodeRefinement(e, ctx, target, 1, base, 0, 0, false, {});
  data += e.Finish();
  // Segment 3 is an intermediate region with a different pattern. If the forward reference were
  // honoured, the refinement would run against that pattern and give something other than the
  // target; being intermediate, it also never appears on the page.
  const QByteArray stream =
      TestSegment(0, 48, {}, 1, TestPageInfo(20, 10)) +
      TestSegment(1, 38, {}, 1, TestGenericRegionData(base, 0, 0, 0, 0, false, TestNominalAt(0))) +
      TestSegment(2, 42, {2, 3}, 1, data) +
      TestSegment(3, 36, {}, 1, TestGenericRegionData(TestPattern(20, 10, 8), 0, 0, 0, 0, false, TestNominalAt(0)));
  EXPECT_TRUE(TestFromImage(PdfDecodeJbig2(stream, {})) == target);
}

struct TFailCase {
  const char* Name;
  // A function, so the stream is built when its test runs and not while the table is initialised.
  std::function<QByteArray()> Stream;
  // Compared with the whole message as UTF-8, umlauts included, so this source must stay UTF-8.
  const char* Message;
};

// TruncatedHeader keeps 9 of the 11 header bytes and so cuts into the length field.
// TruncatedPageInfo has a consistent header that announces 10 bytes, but page information takes
// 19. HugePage asks for 20001 * 20000 = 400,020,000 pixels.
const TFailCase kFailCases[] = {
  {"NoPage", [] { return TestSegment(0, 62, {}, 1, QByteArray(4, '\0')); }, "JBIG2: keine Seite"},
  {"Empty", [] { return QByteArray(); }, "JBIG2: keine Seite"},
  {"RegionBeforePage",
   [] {
     return TestSegment(0, 38, {}, 1,
                        TestGenericRegionData(TestPattern(8, 8, 1), 0, 0, 0, 0, false, TestNominalAt(0)));
   },
   "JBIG2: Bereich ohne Seite"},
  {"ExtTemplate",
   [] {
     QByteArray d = TestRegionInfo(8, 8, 0, 0, 0);
     // Flag bit 4 requests the extended template; the template bits themselves are 0.
     d.append(char(16));
     return TestSegment(0, 48, {}, 1, TestPageInfo(8, 8)) + TestSegment(1, 38, {}, 1, d + QByteArray(20, '\0'));
   },
   "JBIG2: erweiterte Vorlage (EXTTEMPLATE) nicht unterstützt"},
  {"TruncatedHeader",
   [] { return TestSegment(0, 48, {}, 1, TestPageInfo(8, 8)).left(9); }, "JBIG2: Daten zu kurz"},
  {"TruncatedPageInfo",
   [] { return TestSegment(0, 48, {}, 1, TestPageInfo(8, 8).left(10)); }, "JBIG2: Daten zu kurz"},
  {"HugePage",
   [] { return TestSegment(0, 48, {}, 1, TestPageInfo(20001, 20000)); },
   "JBIG2: ungültige Bitmapgröße"},
  {"HugeRegion",
   [] {
     // The product 0x7FFFFFFF * 2 = 4,294,967,294 does not fit a signed 32-bit integer, so the
     // size check must not be computed in one.
     QByteArray d = TestRegionInfo(0x7FFFFFFF, 2, 0, 0, 0);
     d.append(char(0));
     // Four adaptive pixels of two bytes each, as template 0 requires. With them present the data
     // is long enough to get to the size check.
     d.append(QByteArray(8, '\0'));
     return TestSegment(0, 48, {}, 1, TestPageInfo(8, 8)) + TestSegment(1, 38, {}, 1, d);
   },
   "JBIG2: ungültige Bitmapgröße"},
  {"RefinementWithoutReference",
   [] {
     // The stream has neither a page nor a referred-to region, so there is nothing that could be
     // refined.
     QByteArray d = TestRegionInfo(8, 8, 0, 0, 0);
     d.append(char(1));
     return TestSegment(0, 40, {}, 1, d + QByteArray(4, '\0'));
   },
   "JBIG2: Verfeinerung ohne Referenz"},
  {"RegionFarLargerThanPage",
   [] {
     // The budget follows the 8 x 8 page, not the bitmap limit: 8 million pixels are refused
     // before they are decoded.
     QByteArray d = TestRegionInfo(4000, 2000, 0, 0, 0);
     d.append(char(0));
     // Eight adaptive pixel bytes and twenty bytes of coded data, so the segment is not refused
     // for being too short.
     d.append(QByteArray(8 + 20, '\0'));
     return TestSegment(0, 48, {}, 1, TestPageInfo(8, 8)) + TestSegment(1, 36, {}, 1, d);
   },
   "JBIG2: Arbeitsgrenze überschritten"},
  {"StripeBeyondLimit",
   [] {
     QByteArray eos;
     // The last row would be 4,294,967,280, far beyond what a bitmap may hold. The page height is
     // open, so the stripe alone asks for this size.
     TestPut32(eos, 0xFFFFFFF0u);
     return TestSegment(0, 48, {}, 1, TestPageInfo(100, 0xFFFFFFFF, 0, true)) + TestSegment(1, 50, {}, 1, eos);
   },
   "JBIG2: ungültige Bitmapgröße"},
};

class PdfJbig2FailTest : public testing::TestWithParam<TFailCase> {};

TEST_P(PdfJbig2FailTest, RaisesItsMessage)
{
  EXPECT_EQ(Jbig2Message(GetParam().Stream()), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJbig2FailTest, testing::ValuesIn(kFailCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfJbig2Work, BudgetEndsTheDecoding)
{
  TJb2Work work;
  // Spending exactly the limit must not throw; only the next unit does.
  work.Spend(kJbig2MaxWork);
  EXPECT_THROW(work.Spend(1), EpdfJbig2Error);
}

}  // namespace

namespace {

// Inputs found by mutation that once took seconds and gigabytes: each now ends with the area's
// error (the harness layout: a length byte, the global segments, the page stream).
struct THostileCase {
  const char* Name;
  const char* File;
  const char* Message;
};

const THostileCase kHostileCases[] = {
  {"RefinementOfWideReference", "hostile-refine-wide-reference", "JBIG2: Arbeitsgrenze überschritten"},
  {"DictionaryM0468", "hostile-dictionary-m0468", "JBIG2: Arbeitsgrenze überschritten"},
  {"DictionaryM0707", "hostile-dictionary-m0707", "JBIG2: Arbeitsgrenze überschritten"},
  {"DictionaryM0949", "hostile-dictionary-m0949", "JBIG2: Arbeitsgrenze überschritten"},
  {"DictionaryM2021", "hostile-dictionary-m2021", "JBIG2: Arbeitsgrenze überschritten"},
  {"DictionaryM2174", "hostile-dictionary-m2174", "JBIG2: Arbeitsgrenze überschritten"},
  {"DictionaryM2515", "hostile-dictionary-m2515", "JBIG2: Arbeitsgrenze überschritten"},
};

class PdfJbig2HostileTest : public testing::TestWithParam<THostileCase> {};

TEST_P(PdfJbig2HostileTest, EndsWithItsError)
{
  // The path is fixed at compile time from the source directory, so the test finds its data from
  // any working directory.
  QFile f(QStringLiteral(FV_SOURCE_DIR "/pdf/image/tests/data/jbig2/fuzz/") + QString::fromLatin1(GetParam().File));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // Stops here for an empty file, since the next step reads the first byte.
  ASSERT_FALSE(bytes.isEmpty());
  // The cast keeps lengths above 127 positive where char is signed. The length is also cut to the
  // bytes that exist: a first byte of 200 in a file of 50 bytes gives 49 bytes of globals and an
  // empty page stream.
  const qsizetype globalsLen = std::min<qsizetype>(uint8_t(bytes[0]), bytes.size() - 1);
  EXPECT_EQ(Jbig2Message(bytes.mid(1 + globalsLen), bytes.mid(1, globalsLen)), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJbig2HostileTest, testing::ValuesIn(kHostileCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
