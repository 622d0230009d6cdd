// MQ decoder: the JBIG2 standard's test sequence with its register trace, round trips through
// an independent encoder with many contexts, and the end-of-data and marker rules.
#include "pdf/image/Folvane.Mq.h"

#include "pdf/image/tests/Jbig2.TestEncoder.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(PdfMq, StandardTestSequenceDecodes)
{
  // The 256 decisions of the standard's test sequence, one context throughout.
  const QString dir = FvTestCorpusDir() + "/jbig2-pdfbox/src/test/resources/images/arith";
  const QByteArray encoded = FvTestReadFile(dir + "/encoded testsequence");
  const QByteArray decoded = FvTestReadFile(dir + "/decoded testsequence");
  if (encoded.isEmpty() || decoded.isEmpty()) FV_TEST_MISSING("corpus file missing");
  ASSERT_EQ(encoded.size(), 30);
  ASSERT_EQ(decoded.size(), 32);
  TpdfMqDecoder mq;
  mq.Init(encoded, 0, int32_t(encoded.size()));
  uint8_t cx = 0;
  QByteArray out(32, '\0');
  for (int32_t i = 0; i < 256; ++i)
    if (mq.Decode(cx)) out[i / 8] = char(out[i / 8] | (0x80 >> (i % 8)));
  EXPECT_EQ(out.toHex(), decoded.toHex());
}

struct TTraceCase {
  const char* Name;
  int32_t Steps;  // decisions made before the check
  int32_t D;      // the last decision
  uint32_t A;
  uint32_t C;
};

// Registers of the standard's decoder trace for the test sequence.
const TTraceCase kTraceCases[] = {
  {"AfterInit", 0, -1, 0x8000, 0x42638000},
  {"One", 1, 0, 0xAC02, 0x84C70000},
  {"Two", 2, 0, 0xF002, 0xA18C7600},
  {"Three", 3, 0, 0xD801, 0x898B7600},
  {"FirstLps", 15, 1, 0xAC10, 0x7C7EC000},
  {"Sixteen", 16, 0, 0x900F, 0x607DC000},
  {"SecondLps", 26, 1, 0x8808, 0x1737E000},
};

class PdfMqTraceTest : public testing::TestWithParam<TTraceCase> {};

TEST_P(PdfMqTraceTest, RegistersFollowTheStandardTrace)
{
  const QByteArray data = QByteArray::fromHex("84c73bfce1a143040220000041"
                                              "0dbb86f4317fff88ff37471adb6adfffac");
  TpdfMqDecoder mq;
  mq.Init(data, 0, int32_t(data.size()));
  uint8_t cx = 0;
  int32_t d = -1;
  for (int32_t i = 0; i < GetParam().Steps; ++i) d = mq.Decode(cx);
  EXPECT_EQ(d, GetParam().D);
  EXPECT_EQ(mq.FA, GetParam().A);
  EXPECT_EQ(mq.FC, GetParam().C);
}

INSTANTIATE_TEST_SUITE_P(Image, PdfMqTraceTest, testing::ValuesIn(kTraceCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Decisions drawn from skewed sources in many contexts survive encoding and decoding.
TEST(PdfMq, RoundTripThroughEncoder)
{
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    uint32_t s = seed * 7919u;
    auto next = [&] {
      s = s * 1103515245u + 12345u;
      return s >> 8;
    };
    std::vector<std::pair<int32_t, int32_t>> decisions;  // context, bit
    for (int32_t i = 0; i < 20000; ++i) {
      const int32_t ctx = int32_t(next() % 37);
      // Context k prefers 1 with probability k/37; some contexts are almost certain.
      decisions.push_back({ctx, int32_t(next() % 37) < ctx ? 1 : 0});
    }
    TTestMqEncoder enc;
    std::vector<uint8_t> ectx(37, 0);
    for (const auto& [c, d] : decisions) enc.Encode(ectx[size_t(c)], d);
    // Some garbage before the range: bytes before the start are never read.
    const QByteArray coded = QByteArray(5, '\xFF') + enc.Finish();
    TpdfMqDecoder mq;
    mq.Init(coded, 5, int32_t(coded.size()) - 5);
    std::vector<uint8_t> dctx(37, 0);
    int32_t wrong = 0;
    for (const auto& [c, d] : decisions) wrong += mq.Decode(dctx[size_t(c)]) != d;
    EXPECT_EQ(wrong, 0) << "seed " << seed;
    EXPECT_EQ(ectx, dctx);
  }
}

TEST(PdfMq, EmptyRangeFeedsOnesAndStaysInside)
{
  const QByteArray data("\x12\x34", 2);
  TpdfMqDecoder mq;
  mq.Init(data, 1, 0);
  EXPECT_EQ(mq.FPos, 1);
  EXPECT_EQ(mq.FEnd, 1);
  // C = 0xFF shl 16, then a marker-like end feeds 0xFF00 with 8 bits; shifted by 7.
  EXPECT_EQ(mq.FC, (uint32_t(0xFF) << 16 | 0xFF00) << 7);
  EXPECT_EQ(mq.FA, 0x8000u);
  uint8_t cx = 0;
  // A zero context is state 0 (Qe 0x5601, MPS 0): on endless 0xFF input the first decision is
  // the LPS, and state 0 switches the MPS.
  EXPECT_EQ(mq.Decode(cx), 1);
  EXPECT_EQ(cx, 0x80 | 1);
  for (int32_t i = 0; i < 10000; ++i) mq.Decode(cx);
  EXPECT_EQ(mq.FPos, 1);
}

struct TByteInCase {
  const char* Name;
  const char* Hex;
  int32_t Pos;     // FPos after Init
  uint32_t C;      // FC after Init
  int32_t CT;      // FCT after Init
};

const TByteInCase kByteInCases[] = {
  // 0xFF then 0x8F: a stuffed byte, 7 bits taken from 0x8F.
  {"StuffedByte", "ff8f00", 1, (0xFFu * 65536 + 0x8Fu * 512) << 7, 0},
  // 0xFF then 0x90: a marker; the position stays and 0xFF00 is fed.
  {"Marker", "ff9000", 0, (0xFFu * 65536 + 0xFF00u) << 7, 1},
  {"PlainBytes", "1234", 1, (0x12u * 65536 + 0x34u * 256) << 7, 1},
  // The range ends after 0xFF: the end counts as a marker.
  {"FfAtEnd", "ff", 0, (0xFFu * 65536 + 0xFF00u) << 7, 1},
};

class PdfMqByteInTest : public testing::TestWithParam<TByteInCase> {};

TEST_P(PdfMqByteInTest, InitReadsAsTheStandardSays)
{
  const QByteArray data = QByteArray::fromHex(GetParam().Hex);
  TpdfMqDecoder mq;
  mq.Init(data, 0, int32_t(data.size()));
  EXPECT_EQ(mq.FPos, GetParam().Pos);
  EXPECT_EQ(mq.FC, GetParam().C);
  EXPECT_EQ(mq.FCT, GetParam().CT);
}

INSTANTIATE_TEST_SUITE_P(Image, PdfMqByteInTest, testing::ValuesIn(kByteInCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfMq, MarkerStopsInputForGood)
{
  // After a marker every further byte-in feeds 0xFF00 again: the bytes behind it never count.
  const QByteArray a = QByteArray::fromHex("5a3cff90123456");
  const QByteArray b = QByteArray::fromHex("5a3cff90abcdef");
  TpdfMqDecoder ma, mb;
  ma.Init(a, 0, int32_t(a.size()));
  mb.Init(b, 0, int32_t(b.size()));
  uint8_t ca = 0, cb = 0;
  for (int32_t i = 0; i < 2000; ++i) ASSERT_EQ(ma.Decode(ca), mb.Decode(cb)) << i;
  EXPECT_EQ(ma.FPos, 2);
}

TEST(PdfMq, DecodersOnOneArrayAreIndependent)
{
  TTestMqEncoder e1, e2;
  uint8_t c1 = 0, c2 = 0;
  for (int32_t i = 0; i < 500; ++i) {
    e1.Encode(c1, (i % 3) == 0);
    e2.Encode(c2, (i % 5) != 0);
  }
  const QByteArray p1 = e1.Finish();
  const QByteArray p2 = e2.Finish();
  const QByteArray both = p1 + p2;
  TpdfMqDecoder d1, d2;
  d1.Init(both, 0, int32_t(p1.size()));
  d2.Init(both, int32_t(p1.size()), int32_t(p2.size()));
  uint8_t x1 = 0, x2 = 0;
  for (int32_t i = 0; i < 500; ++i) {
    ASSERT_EQ(d2.Decode(x2), (i % 5) != 0 ? 1 : 0) << i;
    ASSERT_EQ(d1.Decode(x1), (i % 3) == 0 ? 1 : 0) << i;
  }
}

}  // namespace
