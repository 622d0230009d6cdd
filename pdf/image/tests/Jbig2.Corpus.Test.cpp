// JBIG2 decoding of the public pdfbox-jbig2 test streams: every page bitmap against the MD5
// recorded with the streams, the Huffman/MMR stream with its global segments against jbig2dec,
// and damaged copies of the streams, which must fail cleanly.
#include "pdf/image/Folvane.Jbig2.h"

#include "platform/testing/FvTestUtil.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString Jbig2CorpusDir()
{
  return FvTestCorpusDir() + "/jbig2-pdfbox/src/test/resources";
}

// The segments of a JBIG2 file with the sequential organisation, as PDF embeds them: the file
// header (identifier, flags, page count) removed.
QByteArray EmbeddedSegments(const QByteArray& AFile)
{
  static const QByteArray kId("\x97JB2\r\n\x1A\n", 8);
  if (!AFile.startsWith(kId) || AFile.size() < 9) return AFile;
  const uint8_t flags = uint8_t(AFile[8]);
  EXPECT_TRUE(flags & 1) << "only the sequential organisation is used by these streams";
  return AFile.mid((flags & 2) ? 9 : 13);
}

// MD5 of the page packed with 1 for black and 0 padding bits, printed as the sixteen digest
// bytes in signed decimal without separators.
std::string SignedMd5(const TpdfJbig2Image& AImage)
{
  QByteArray packed = PdfJbig2ToBits(AImage);
  for (char& c : packed) c = char(~c);
  const int32_t stride = (AImage.Width + 7) / 8;
  const int32_t pad = stride * 8 - AImage.Width;
  if (pad > 0) {
    for (int32_t y = 0; y < AImage.Height; ++y) packed[y * stride + stride - 1] &= char(0xFF << pad);
  }
  std::string out;
  for (const char b : QCryptographicHash::hash(packed, QCryptographicHash::Md5))
    out += std::to_string(int(int8_t(b)));
  return out;
}

struct TChecksumCase {
  const char* Name;
  const char* File;
  const char* Md5;
};

const TChecksumCase kChecksumCases[] = {
  {"Text002", "images/002.jb2", "-12713-4587-92-651657111-57121-1582564895"},
  {"Text003", "images/003.jb2", "-37-108-89-33-78-5019-966-96-124-9675-1-108-24"},
  {"Text005", "images/005.jb2", "712610586-1224021396100112-102-77-1177851"},
  {"Text006", "images/006.jb2", "-8719-116-83-83-35-3425-64-528667602154-25"},
  {"Refined0001", "images/20123110001.jb2", "60-96-101-2458-3335024-5468-5-11068-78-80"},
  {"Refined0004", "images/20123110004.jb2", "-49-101-28-20-57-4-24-17-9352104-106-118-122-122"},
  {"Refined0005", "images/20123110005.jb2", "-48221261779-94-838820-127-114110-2-88-80-106"},
  {"Refined0006", "images/20123110006.jb2", "81-11870-63-30124-1614-45838-53-123-41639"},
  {"Refined0007", "images/20123110007.jb2", "12183-49124728346-29-124-9-10775-63-44116103"},
  {"Refined0008", "images/20123110008.jb2", "15-74-49-45958458-67-2545-96-119-122-60100-35"},
  {"Refined0009", "images/20123110009.jb2", "36115-114-28-123-3-70-87-113-4197-8512396113-65"},
  {"Refined0010", "images/20123110010.jb2", "-109-1069-61-1576-67-43122406037-75-1091115"},
};

class PdfJbig2CorpusTest : public testing::TestWithParam<TChecksumCase> {};

TEST_P(PdfJbig2CorpusTest, PageMatchesRecordedChecksum)
{
  const QByteArray file = FvTestReadFile(Jbig2CorpusDir() + "/" + GetParam().File);
  if (file.isEmpty()) FV_TEST_MISSING("corpus file missing");
  const TpdfJbig2Image img = PdfDecodeJbig2(EmbeddedSegments(file), {});
  EXPECT_GT(img.Width, 0);
  EXPECT_GT(img.Height, 0);
  EXPECT_EQ(SignedMd5(img), GetParam().Md5);
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJbig2CorpusTest, testing::ValuesIn(kChecksumCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The stream of a PDF with its JBIG2Globals: Huffman-coded symbols with MMR collective
// bitmaps. No checksum was recorded; jbig2dec decodes the same pair.
TEST(PdfJbig2Corpus, GlobalsStreamMatchesJbig2dec)
{
  const QString dir = Jbig2CorpusDir() + "/org/apache/pdfbox/jbig2/github";
  const QByteArray data = FvTestReadFile(dir + "/21.jb2");
  const QByteArray globals = FvTestReadFile(dir + "/21.glob");
  if (data.isEmpty() || globals.isEmpty()) FV_TEST_MISSING("corpus file missing");
  FV_REQUIRE_TOOL("jbig2dec");
  const TpdfJbig2Image img = PdfDecodeJbig2(data, globals);

  const QString out = FvTestTempDir() + "/21.pbm";
  const TFvToolResult r = FvTestRunTool(
      "jbig2dec", {"-q", "-t", "pbm", "-o", out, dir + "/21.glob", dir + "/21.jb2"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QByteArray pbm = FvTestReadFile(out);
  const QByteArray header = QByteArray("P4\n") + QByteArray::number(img.Width) + " " +
                            QByteArray::number(img.Height) + "\n";
  ASSERT_TRUE(pbm.startsWith(header)) << pbm.left(20).toStdString();
  QByteArray ours = PdfJbig2ToBits(img);
  for (char& c : ours) c = char(~c);
  const int32_t stride = (img.Width + 7) / 8;
  const QByteArray theirs = pbm.mid(header.size());
  ASSERT_EQ(theirs.size(), ours.size());
  int64_t differing = 0;
  for (int32_t y = 0; y < img.Height; ++y)
    for (int32_t x = 0; x < img.Width; ++x) {
      const int32_t i = y * stride + x / 8;
      const int32_t bit = 0x80 >> (x % 8);
      differing += (ours[i] & bit) != (theirs[i] & bit);
    }
  EXPECT_EQ(differing, 0);
  int64_t black = 0;
  for (const char p : img.Pixels) black += p;
  EXPECT_GT(black, 1000);
}

// Damaged streams: every prefix cut and a run of flipped bytes must end in EpdfJbig2Error or a
// page, never in a crash or another exception.
TEST(PdfJbig2Corpus, DamagedStreamsFailCleanly)
{
  const QByteArray file = FvTestReadFile(Jbig2CorpusDir() + "/images/20123110005.jb2");
  const QByteArray swf = FvTestReadFile(Jbig2CorpusDir() + "/images/001.jb2");
  if (file.isEmpty() || swf.isEmpty()) FV_TEST_MISSING("corpus file missing");
  const QByteArray data = EmbeddedSegments(file);
  auto attempt = [](const QByteArray& AData) {
    try {
      PdfDecodeJbig2(AData, {});
      return 1;
    } catch (const EpdfJbig2Error&) {
      return 0;
    }
  };
  // Not a JBIG2 stream at all (a Flash file).
  EXPECT_THROW(PdfDecodeJbig2(swf, {}), EpdfJbig2Error);
  int32_t decoded = 0;
  for (const int32_t cut : {0, 5, 11, 30, 60, 200, 1000, 5000, 20000})
    decoded += attempt(data.left(cut));
  for (int32_t at = 0; at < 400; at += 7) {
    QByteArray bad = data;
    for (int32_t k = 0; k < 4 && at + k < bad.size(); ++k) bad[at + k] = char(bad[at + k] ^ 0x5A);
    decoded += attempt(bad);
  }
  SUCCEED() << decoded << " damaged variants still decoded";
}

}  // namespace
