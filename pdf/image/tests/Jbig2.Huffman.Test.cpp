// JBIG2 number decoders: the standard Huffman tables, user tables from tables segments, the
// symbol identifier table of Huffman text regions and the arithmetic integer decoders.
#include "pdf/image/Folvane.Jbig2.Internal.h"

#include "pdf/image/tests/Jbig2.TestEncoder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Bits written most significant first, padded with zeros to whole bytes.
class TBitWriter {
public:
  // Only the low ABits bits of AValue are written, and a count of 0 adds nothing; the cases
  // without extra bits rely on that.
  void Put(uint64_t AValue, int32_t ABits)
  {
    for (int32_t i = ABits - 1; i >= 0; --i) FBits.push_back(int32_t((AValue >> i) & 1));
  }
  // A character other than '1' counts as a zero bit. Adjacent literals such as "01" "1" join into
  // one string, so their split only shows the fields.
  void Put(const char* ABinary)
  {
    for (const char* p = ABinary; *p; ++p) FBits.push_back(*p == '1');
  }
  QByteArray Bytes() const
  {
    // The bit count is rounded up, so 9 bits give 2 bytes. The array starts as zeros, so only the
    // set bits have to be written.
    QByteArray out((qsizetype(FBits.size()) + 7) / 8, '\0');
    for (size_t i = 0; i < FBits.size(); ++i)
      if (FBits[i]) out[qsizetype(i / 8)] = char(out[qsizetype(i / 8)] | (0x80 >> (i % 8)));
    return out;
  }

private:
  std::vector<int32_t> FBits;
};

TEST(PdfJbig2Huffman, StandardTablesAreCompletePrefixCodes)
{
  for (int32_t n = 1; n <= 15; ++n) {
    const TJb2HTable* t = StandardTable(n);
    // The Kraft sum adds 2^-length for each code. A sum of 1 means that the lengths fill the code
    // space with no gap and no excess. The terms are powers of two, so the double is exact.
    double kraft = 0;
    bool oob = false;
    for (const TJb2HLine& l : t->Lines) {
      // A prefix length of 0 means that the line has no code and takes no code space.
      if (l.PrefLen > 0) kraft += std::ldexp(1.0, -l.PrefLen);
      oob = oob || l.Kind == 3;
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0) << "B." << n;
    EXPECT_EQ(oob, n == 2 || n == 3 || n == 8 || n == 9 || n == 10) << "B." << n;
    EXPECT_EQ(t->HasOob, oob) << "B." << n;
  }
}

// The coded input is Prefix followed by Extra in ExtraBits bits. Value is compared for out-of-band
// cases as well.
struct THuffCase {
  const char* Name;
  int32_t Table;
  const char* Prefix;  // code bits
  uint64_t Extra;      // then these bits
  int32_t ExtraBits;
  bool Oob;
  int64_t Value;
};

// The extra bits are an offset from the start of the line's range: B1Middle is 16 + 200 = 216 and
// B2Upper 75 + 9 = 84. Lower range lines count downwards, so B3Lower is -257 - 3 = -260.
const THuffCase kHuffCases[] = {
  {"B1Small", 1, "0", 5, 4, false, 5},
  {"B1Middle", 1, "10", 200, 8, false, 216},
  {"B1Sixteen", 1, "110", 0xABCD, 16, false, 272 + 0xABCD},
  {"B1Upper", 1, "111", 0x12345678, 32, false, 65808 + 0x12345678},
  {"B2Zero", 2, "0", 0, 0, false, 0},
  {"B2Oob", 2, "111111", 0, 0, true, 0},
  {"B2Upper", 2, "111110", 9, 32, false, 84},
  {"B3Negative", 3, "11111110", 255, 8, false, -1},
  {"B3Lower", 3, "11111111", 3, 32, false, -260},
  {"B4One", 4, "0", 0, 0, false, 1},
  {"B8Oob", 8, "01", 0, 0, true, 0},
  {"B8One", 8, "00", 1, 1, false, 1},
  {"B14Zero", 14, "0", 0, 0, false, 0},
  {"B15MinusTwo", 15, "1100", 0, 0, false, -2},
  {"B15MinusThree", 15, "11100", 1, 1, false, -3},
};

class PdfJbig2HuffmanTest : public testing::TestWithParam<THuffCase> {};

TEST_P(PdfJbig2HuffmanTest, DecodesValue)
{
  const THuffCase& c = GetParam();
  TBitWriter w;
  w.Put(c.Prefix);
  w.Put(c.Extra, c.ExtraBits);
  const QByteArray data = w.Bytes();
  TJb2Reader r(data, 0, int32_t(data.size()));
  // No case expects -99, so a Decode that leaves v alone fails, also for out-of-band, where v must
  // become 0.
  int64_t v = -99;
  EXPECT_EQ(StandardTable(c.Table)->Decode(r, v), !c.Oob);
  EXPECT_EQ(v, c.Value);
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJbig2HuffmanTest, testing::ValuesIn(kHuffCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfJbig2Huffman, NoMatchWithin32BitsFails)
{
  // A table with only a 3-bit code "000" cannot match a run of ones.
  TJb2HTable t;
  t.Lines.push_back(TJb2HLine{3, 0, 7, 0, 0});
  t.Assign();
  // These are 64 one bits, so a 32-bit search sees real data and none of the zeros that follow the
  // end.
  const QByteArray ones(8, '\xFF');
  TJb2Reader r(ones, 0, 8);
  int64_t v;
  try {
    t.Decode(r, v);
    ADD_FAILURE() << "no error";
  } catch (const EpdfJbig2Error& E) {
    EXPECT_EQ(E.Message().toStdString(), "JBIG2: ungültiger Huffman-Code");
  }
  // Bits past the end read as zeros: "000" then decodes.
  const QByteArray none;
  TJb2Reader empty(none, 0, 0);
  EXPECT_TRUE(t.Decode(empty, v));
  EXPECT_EQ(v, 7);
}

TEST(PdfJbig2Huffman, UserTableFromTablesSegment)
{
  // HTLOW 0, HTHIGH 4, HTPS 2, HTRS 1: lines (1, 1) and (2, 1), range lines of length 3.
  TBitWriter w;
  // In 0x02 bit 0 is clear (no out-of-band line), bits 1 to 3 hold HTPS - 1 = 1 and bits 4 to 6
  // hold HTRS - 1 = 0.
  w.Put(0x02, 8);
  w.Put(0, 32);
  w.Put(4, 32);
  // Each pair is a prefix length and a range length. The first line covers 0..1 and the second
  // 2..3, which reaches HTHIGH and ends the list. The last two fields are the prefix lengths of
  // the lower and upper range lines.
  w.Put("01" "1" "10" "1" "11" "11");
  const QByteArray data = w.Bytes();
  TJb2Reader r(data, 0, int32_t(data.size()));
  TJb2Work work;
  const std::unique_ptr<TJb2HTable> t = ReadCodeTableData(r, work);
  ASSERT_EQ(t->Lines.size(), 4u);
  EXPECT_FALSE(t->HasOob);
  // Lengths 1, 2, 3, 3 give the codes 0, 10, 110 and 111, handed out in line order.
  EXPECT_EQ(t->Lines[0].Code, 0);
  EXPECT_EQ(t->Lines[1].Code, 2);
  EXPECT_EQ(t->Lines[2].Code, 6);
  EXPECT_EQ(t->Lines[3].Code, 7);

  TBitWriter codes;
  // "0" "1" is 0 + 1 = 1 and "10" "0" is 2 + 0 = 2. The lower range line then gives -1 - 5 = -6
  // and the upper one 4 + 7 = 11.
  codes.Put("0" "1" "10" "0" "110");
  codes.Put(5, 32);
  codes.Put("111");
  codes.Put(7, 32);
  const QByteArray cd = codes.Bytes();
  TJb2Reader cr(cd, 0, int32_t(cd.size()));
  int64_t v = 0;
  const int64_t expected[] = {1, 2, -6, 11};
  for (const int64_t e : expected) {
    ASSERT_TRUE(t->Decode(cr, v));
    EXPECT_EQ(v, e);
  }
}

struct TBadTableCase {
  const char* Name;
  QByteArray Data;
  const char* Message;
};

QByteArray BadTable(uint32_t AFlags, int32_t ALow, int32_t AHigh, const char* ABits)
{
  TBitWriter w;
  w.Put(AFlags, 8);
  w.Put(uint32_t(ALow), 32);
  w.Put(uint32_t(AHigh), 32);
  w.Put(ABits);
  return w.Bytes();
}

// The flags 0x0E set HTPS to 8 and 0x70 sets HTRS to 8. NoBounds passes its length explicitly
// because the bytes are zeros; it ends inside the lower bound.
const TBadTableCase kBadTableCases[] = {
  // HTPS 8: a prefix length of 200 cannot be a code.
  {"LongPrefix", BadTable(0x0E, 0, 1, "11001000" "0"), "JBIG2: ungültige Huffman-Tabelle"},
  // HTRS 8: a range of 2^100 values.
  {"WideRange", BadTable(0x70, 0, 1, "1" "01100100"), "JBIG2: ungültige Huffman-Tabelle"},
  // A huge range of one-value lines and no data for them.
  {"EndlessLines", BadTable(0x00, 0, 0x7FFFFFFF, "1010"), "JBIG2: Daten zu kurz"},
  {"NoBounds", QByteArray("\x00\x00\x00", 3), "JBIG2: Daten zu kurz"},
};

class PdfJbig2BadTableTest : public testing::TestWithParam<TBadTableCase> {};

TEST_P(PdfJbig2BadTableTest, Refused)
{
  TJb2Reader r(GetParam().Data, 0, int32_t(GetParam().Data.size()));
  TJb2Work work;
  try {
    ReadCodeTableData(r, work);
    ADD_FAILURE() << "no error";
  } catch (const EpdfJbig2Error& E) {
    EXPECT_EQ(E.Message().toStdString(), GetParam().Message);
  }
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJbig2BadTableTest, testing::ValuesIn(kBadTableCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfJbig2Huffman, SymbolIdTableFromRunCodes)
{
  TBitWriter w;
  // Run-code lengths: codes 1, 2, 3 and 33 have two bits (00, 01, 10, 11), the rest none.
  for (int32_t i = 0; i < 35; ++i) w.Put((i >= 1 && i <= 3) || i == 33 ? 2 : 0, 4);
  // Symbol lengths 1, 2, 3, 3, then three zeros (run code 33 with 0 extra).
  w.Put("00" "01" "10" "10" "11" "000");
  // The table takes 35 * 4 + 13 = 153 bits, so Bytes pads it to 20 bytes. The identifiers use a
  // writer of their own to start on the next byte.
  const QByteArray tableBits = w.Bytes();
  // After the table (byte aligned) the identifiers 0 .. 3 follow.
  TBitWriter ids;
  ids.Put("0" "10" "110" "111");
  const QByteArray data = tableBits + ids.Bytes();
  TJb2Reader r(data, 0, int32_t(data.size()));
  const std::unique_ptr<TJb2HTable> t = ReadSymbolIdTable(r, 7);
  // The reader must have skipped the 7 padding bits, or the identifiers would be read from the
  // wrong position.
  EXPECT_EQ(r.Pos, tableBits.size());
  // Seven symbols were announced, but the three of length 0 get no line.
  ASSERT_EQ(t->Lines.size(), 4u);
  for (int64_t id = 0; id < 4; ++id) {
    int64_t v = -1;
    ASSERT_TRUE(t->Decode(r, v));
    EXPECT_EQ(v, id);
  }
}

TEST(PdfJbig2Huffman, IdentityTableForAggregation)
{
  // Five symbols with 3-bit codes, where the code is the identifier itself: "100" is 4.
  const std::unique_ptr<TJb2HTable> t = TJb2HTable::Identity(5, 3);
  TBitWriter w;
  w.Put("100" "000" "011");
  const QByteArray data = w.Bytes();
  TJb2Reader r(data, 0, int32_t(data.size()));
  int64_t v;
  for (const int64_t e : {4, 0, 3}) {
    ASSERT_TRUE(t->Decode(r, v));
    EXPECT_EQ(v, e);
  }
  // Code 5 is no symbol: nothing matches.
  TBitWriter bad;
  bad.Put("101");
  bad.Put(0xFFFFFFFF, 32);
  const QByteArray bd = bad.Bytes();
  TJb2Reader br(bd, 0, int32_t(bd.size()));
  EXPECT_THROW(t->Decode(br, v), EpdfJbig2Error);
}

// ---- arithmetic integer decoders -----------------------------------------------------------

TEST(PdfJbig2IntDec, ValuesAndOobRoundTrip)
{
  // The values sit on both sides of the range limits of the integer code (3 and 4, 19 and 20, up
  // to 4435 and 4436) and at the 32-bit ends. The repeats run on contexts that have already
  // adapted.
  const std::vector<int64_t> values = {0,   1,    3,    4,    19,    20,      83,        84,
                                       339, 340,  4435, 4436, 70000, -1,      -4,        -340,
                                       -4436, 2147483647, -2147483647, 7, 7, 0, 0, 12};
  TTestMqEncoder e;
  TTestIntEncoder enc;
  for (const int64_t v : values) enc.Encode(e, v);
  enc.Encode(e, 0, true);
  enc.Encode(e, 5);
  const QByteArray coded = e.Finish();
  TJb2Arith a;
  a.Init(coded, 0, int32_t(coded.size()));
  // One decoder serves the whole sequence, since its contexts must adapt in the same order as the
  // encoder's.
  TJb2IntDec dec;
  for (const int64_t v : values) {
    int32_t got = 0;
    ASSERT_TRUE(dec.Decode(a, got));
    EXPECT_EQ(got, v);
  }
  // The 9 shows that an out-of-band result stores 0. The 5 after it proves that decoder and data
  // are still in step.
  int32_t got = 9;
  EXPECT_FALSE(dec.Decode(a, got));
  EXPECT_EQ(got, 0);
  ASSERT_TRUE(dec.Decode(a, got));
  EXPECT_EQ(got, 5);
}

TEST(PdfJbig2IntDec, IdentifiersRoundTrip)
{
  TTestMqEncoder e;
  TTestIdEncoder enc(3);
  const uint32_t ids[] = {0, 7, 3, 5, 5, 1, 6, 2, 4};
  for (const uint32_t id : ids) enc.Encode(e, id);
  const QByteArray coded = e.Finish();
  TJb2Arith a;
  a.Init(coded, 0, int32_t(coded.size()));
  TJb2IdDec dec(3);
  // Length 3 gives 2^(3 + 1) = 16 contexts, twice the number of identifiers.
  EXPECT_EQ(dec.Ctx.size(), 16u);
  for (const uint32_t id : ids) EXPECT_EQ(dec.Decode(a), int32_t(id));
  // Length 0: no decision at all.
  TJb2IdDec none(0);
  // A copy of the decoder state; unchanged FC and FA afterwards show that nothing was consumed.
  const TpdfMqDecoder before = a.Mq;
  EXPECT_EQ(none.Decode(a), 0);
  EXPECT_EQ(a.Mq.FC, before.FC);
  EXPECT_EQ(a.Mq.FA, before.FA);
  EXPECT_THROW(TJb2IdDec(31), EpdfJbig2Error);
}

}  // namespace
