// JPEG decoding pinned down sample for sample: the MD5 of what the decoder gives for the corpus
// files (and files our encoder makes from the corpus photo) in every output form, recorded
// from a decoder whose full-size output matched djpeg; the hot loops may change, the samples
// may not. (A change to the encoder changes the encoded files: their sums are then recorded
// anew, after MatchesDjpeg passes.) Shrunk rows are also checked against their definition: without colour conversion
// each is exactly the rounded mean of its cell of the full-size samples.
#include "pdf/image/tests/Jpeg.TestUtil.h"

#include "pdf/image/Folvane.Jpeg.h"
#include "pdf/image/Folvane.Jpeg.Rows.h"
#include "platform/testing/FvTestUtil.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <string>

namespace {

QString TestImages() { return FvTestCorpusDir() + "/libjpeg-turbo-testimages/testimages"; }

// The case's file: a corpus file, our encoding of the corpus photo (colour or grey, at a
// quality), or the baseline file with a byte overwritten inside its entropy-coded data.
QByteArray CaseFile(const std::string& AName)
{
  if (AName == "testorig" || AName == "testimgint")
    return FvTestReadFile(TestImages() + "/" + QString::fromStdString(AName) + ".jpg");
  if (AName == "damaged") {
    QByteArray data = FvTestReadFile(TestImages() + "/testorig.jpg");
    if (!data.isEmpty()) data[data.size() / 2] = char(0x5A);
    return data;
  }
  const TTestPnm photo = TestReadPnm(FvTestReadFile(TestImages() + "/testorig.ppm"));
  if (photo.Width == 0) return {};
  if (AName == "encoded98") return PdfEncodeJpeg(photo.Pixels, photo.Width, photo.Height, 3, 98);
  if (AName == "encoded50") return PdfEncodeJpeg(photo.Pixels, photo.Width, photo.Height, 3, 50);
  return PdfEncodeJpeg(photo.Pixels, photo.Width, photo.Height, 1, 95);  // "grey95"
}

struct TRows {
  int32_t Width = 0, Height = 0;
  QByteArray Samples;
};

// The rows a sink gets, put together.
bool DecodeRows(const QByteArray& AData, bool ASmooth, int32_t AShrinkX, int32_t AShrinkY, TRows& ARows,
                int32_t AColorTransform = -1)
{
  TpdfJpegRowSink sink;
  sink.SmoothChroma = ASmooth;
  sink.ShrinkX = AShrinkX;
  sink.ShrinkY = AShrinkY;
  sink.Begin = [&](int32_t AWidth, int32_t AHeight, int32_t) {
    ARows.Width = AWidth;
    ARows.Height = AHeight;
    return true;
  };
  sink.Rows = [&](int32_t, int32_t ACount, const uint8_t* ASamples, int64_t ARowBytes) {
    ARows.Samples.append(reinterpret_cast<const char*>(ASamples), qsizetype(ACount * ARowBytes));
    return true;
  };
  return PdfTryDecodeJpegRows(AData, sink, AColorTransform);
}

std::string Md5(const QByteArray& AData)
{
  return QCryptographicHash::hash(AData, QCryptographicHash::Md5).toHex().toStdString();
}

struct TChecksumCase {
  const char* File;
  // The whole image; rows with interpolated chroma; shrunk by 1 × 1, 2 × 2, 3 × 3 and 3 × 1
  // halvings.
  const char* Md5[6];
};

const TChecksumCase kChecksumCases[] = {
  {"testorig",
   {"e6a61bf84031b5f9e464ed5e0fb0775c", "058c077208b6d9e0a8fb0a5565241c7f", "5964ebb4676f3f8df7fd28b180c8a26e",
    "3e6c338b8ca57bb08ef10dc1f1997e44", "bc156431448648e28d10437785f822c5", "796a99dd5762a16566c66ce81952e0b8"}},
  {"testimgint",
   {"a9fb81ac5f56877acdb7bfab30f4e9f8", "e45cae64d67139e9cf236b569a283000", "debefefc6aa392c0b2b9be58424f35b0",
    "c3cc66a71be817eed93ec54c4253b829", "ca41ef0053f7d686f99376468b9fb5e0", "ecc5a387d6cb1d95eb9c1c19ac4d34ca"}},
  {"encoded98",
   {"cc09c7be4474cf5af7e8dd2e8ee88b02", "44399f8067112ee85e9c668896ffbff3", "b1e1de688029688218c7cd20e4de87fd",
    "03e919a3bac47867434985e3b92d4e72", "4e334ecbad55c2e9115ff74c54c14f4b", "225976bd4fa2bc9287d6ff1da7e68a9c"}},
  {"encoded50",
   {"5addd7e12ca5b9f06bd6c7552283afbd", "42322c2fdcdf24cc48a93949a20f709b", "94e97e7d392b7d3232bb294ca8e4fb99",
    "4c93bf44fb9a29f2c94ca4b025579d6f", "2877d07bacac028a42fb358389d5f89b", "493525ddd0dd2a3652f593a241794c25"}},
  {"grey95",
   {"c8ac45d6db2e45baf5f563d445bf23de", "c8ac45d6db2e45baf5f563d445bf23de", "66879dac9f81d1392644bcef354704dd",
    "dbab5d2a8fda1816897ba44b543f3fde", "3253483846ec11b4dccb00f3b5ffc703", "03a29145f6febe9ed4b8e3f44bff1fcf"}},
  {"damaged",
   {"84394dfcc4eb8ad694c790497fc3dd8a", "ccb657eca719b4e89be30b81ead3cbb9", "cadd6bc78e0ba38dd21016415c6f5d93",
    "59f4b374630a9c0301484f8cbb306db4", "bc156431448648e28d10437785f822c5", "fb49b0f778eb92169328139ef33d3b31"}},
};

class PdfJpegChecksumTest : public testing::TestWithParam<TChecksumCase> {};

TEST_P(PdfJpegChecksumTest, SamplesAreTheRecordedOnes)
{
  const TChecksumCase& c = GetParam();
  const QByteArray data = CaseFile(c.File);
  if (data.isEmpty()) FV_TEST_MISSING("corpus file for " << c.File);
  TpdfJpegImage whole;
  ASSERT_TRUE(PdfTryDecodeJpeg(data, whole));
  EXPECT_EQ(Md5(whole.Samples), c.Md5[0]) << "whole image";
  TRows smooth;
  ASSERT_TRUE(DecodeRows(data, true, 0, 0, smooth));
  EXPECT_EQ(Md5(smooth.Samples), c.Md5[1]) << "interpolated chroma";
  const int32_t shrinks[4][2] = {{1, 1}, {2, 2}, {3, 3}, {3, 1}};
  for (int i = 0; i < 4; ++i) {
    TRows rows;
    ASSERT_TRUE(DecodeRows(data, false, shrinks[i][0], shrinks[i][1], rows));
    EXPECT_EQ(rows.Width, whole.Width >> shrinks[i][0]);
    EXPECT_EQ(Md5(rows.Samples), c.Md5[2 + i]) << "shrunk " << shrinks[i][0] << " x " << shrinks[i][1];
  }
}

// Without the colour conversion a shrunk sample is the mean of the full-size samples of its
// cell (replicated chroma covers whole cells), so it must be that mean exactly.
TEST_P(PdfJpegChecksumTest, ShrunkSamplesAreExactCellMeans)
{
  const TChecksumCase& c = GetParam();
  const QByteArray data = CaseFile(c.File);
  if (data.isEmpty()) FV_TEST_MISSING("corpus file for " << c.File);
  TpdfJpegImage whole;
  ASSERT_TRUE(PdfTryDecodeJpeg(data, whole, 0));
  const int32_t nc = whole.Components;
  const auto* full = reinterpret_cast<const uint8_t*>(whole.Samples.constData());
  for (const auto& [lx, ly] : {std::pair{1, 1}, {2, 2}, {3, 3}, {3, 1}, {2, 3}}) {
    TRows rows;
    ASSERT_TRUE(DecodeRows(data, false, lx, ly, rows, 0));
    ASSERT_EQ(rows.Width, whole.Width >> lx);
    ASSERT_EQ(rows.Height, whole.Height >> ly);
    const auto* small = reinterpret_cast<const uint8_t*>(rows.Samples.constData());
    int64_t wrong = 0;
    for (int32_t y = 0; y < rows.Height; ++y) {
      for (int32_t x = 0; x < rows.Width; ++x) {
        for (int32_t i = 0; i < nc; ++i) {
          int32_t sum = 0;
          for (int32_t v = 0; v < 1 << ly; ++v)
            for (int32_t u = 0; u < 1 << lx; ++u)
              sum += full[((int64_t(y << ly) + v) * whole.Width + (x << lx) + u) * nc + i];
          const int32_t n = 1 << (lx + ly);
          if ((sum + n / 2) / n != small[(int64_t(y) * rows.Width + x) * nc + i]) ++wrong;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << lx << " x " << ly;
  }
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJpegChecksumTest, testing::ValuesIn(kChecksumCases),
                         [](const auto& I) { return std::string(I.param.File); });

}  // namespace
