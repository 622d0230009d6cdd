// JPEG decoding into a row sink: the bands, put together, are the whole-image decode (itself
// compared with djpeg in Jpeg.Test.cpp) for every kind of frame, and come top to bottom in
// MCU rows, wide ones in pieces; with interpolated chroma they are djpeg's default output. A sink that stops and
// data refused behind the image end the decoding with false. Read through a reader, piece by
// piece, the data gives the same rows and the same answers.
#include "pdf/image/tests/Jpeg.TestUtil.h"

#include "pdf/image/Folvane.Jpeg.h"
#include "pdf/image/Folvane.Jpeg.Rows.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>

namespace {

QString TestPpm() { return FvTestCorpusDir() + "/libjpeg-turbo-testimages/testimages/testorig.ppm"; }

// What a sink saw.
struct TSeen {
  int32_t Begins = 0, Width = 0, Height = 0, Components = 0;
  int32_t NextRow = 0;     // rows so far, when they came in order
  bool InOrder = true;
  std::vector<int32_t> BandRows;
  QByteArray Samples;
};

// A sink recording into ASeen; it stops after AStopAfter bands (never when negative).
TpdfJpegRowSink RecordingSink(TSeen& ASeen, int32_t AStopAfter = -1)
{
  TpdfJpegRowSink sink;
  sink.Begin = [&ASeen](int32_t AWidth, int32_t AHeight, int32_t AComponents) {
    ++ASeen.Begins;
    ASeen.Width = AWidth;
    ASeen.Height = AHeight;
    ASeen.Components = AComponents;
    return true;
  };
  sink.Rows = [&ASeen, AStopAfter](int32_t ATop, int32_t ARows, const uint8_t* ASamples, int64_t ARowBytes) {
    if (ASeen.Begins != 1 || ATop != ASeen.NextRow || ARowBytes != int64_t(ASeen.Width) * ASeen.Components)
      ASeen.InOrder = false;
    ASeen.NextRow = ATop + ARows;
    ASeen.BandRows.push_back(ARows);
    ASeen.Samples.append(reinterpret_cast<const char*>(ASamples), qsizetype(ARows * ARowBytes));
    return AStopAfter < 0 || int32_t(ASeen.BandRows.size()) < AStopAfter;
  };
  return sink;
}

// AData decoded through a reader that gives at most AMaxRead bytes a call and fails from
// offset AFailFrom on.
bool DecodeThroughReader(const QByteArray& AData, const TpdfJpegRowSink& ASink, int64_t AMaxRead,
                         int64_t AFailFrom = -1)
{
  const TpdfJpegReader read = [&](int64_t AOffset, uint8_t* ABuffer, int64_t ALength) -> int64_t {
    if (AOffset < 0 || AOffset >= AData.size() || (AFailFrom >= 0 && AOffset >= AFailFrom)) return -1;
    int64_t n = std::min({ALength, AMaxRead, int64_t(AData.size()) - AOffset});
    if (AFailFrom >= 0) n = std::min(n, AFailFrom - AOffset);
    std::memcpy(ABuffer, AData.constData() + AOffset, size_t(n));
    return n;
  };
  return PdfTryDecodeJpegRows(read, AData.size(), ASink);
}

// Pieces a reader gives: single bytes, a few, and whole windows.
const int64_t kReadPieces[] = {1, 7, 1000, int64_t(1) << 30};

struct TRowsCase {
  const char* Name;
  const char* Tool;  // "cjpeg", "jpegtran" (on a baseline file made by cjpeg) or "convert"
  const char* Args;  // space-separated
  int32_t BandRows;  // rows of a full band: 8 × the largest vertical sampling factor
  int32_t PieceRows = 0;  // rows of a full piece of a band of more than 16 KiB (0: not cut)
};

const TRowsCase kRowsCases[] = {
  {"Baseline444", "cjpeg", "-sample 1x1", 8},
  {"Sampling420", "cjpeg", "-sample 2x2", 16},
  {"Sampling422", "cjpeg", "-sample 2x1", 8},
  {"Sampling440", "cjpeg", "-sample 1x2", 16},
  {"RestartEveryMcu", "cjpeg", "-restart 1B", 16},
  {"Grey", "cjpeg", "-grayscale", 8},
  {"Progressive", "cjpeg", "-progressive", 16},
  {"ProgressiveRestart", "cjpeg", "-progressive -sample 1x1 -restart 2B", 8},
  {"OddSizeCrop", "jpegtran", "-crop 101x67+17+9", 16},
  // A height of whole MCU rows: the last band also carries the row held back before it.
  {"WholeBandsCrop", "jpegtran", "-crop 96x64+16+16", 16},
  {"CmykAdobe", "convert", "-colorspace CMYK -sampling-factor 2x1", 8},
  // 1816 × 3 bytes a row: 3 rows to a piece, so each band goes out as 3, 3, 3, 3, 3 and 1.
  {"WideBandsInPieces", "convert", "-scale 800x100% -sampling-factor 2x2", 16, 3},
};

class PdfJpegRowsTest : public testing::TestWithParam<TRowsCase> {};

// The file a case describes, made from the corpus photo.
QByteArray MakeJpeg(const TRowsCase& C)
{
  const QString dir = FvTestTempDir(), out = dir + "/case.jpg";
  const QStringList args = QString(C.Args).split(' ', Qt::SkipEmptyParts);
  TFvToolResult r;
  if (QString(C.Tool) == "convert") {
    r = FvTestRunTool("convert", QStringList{TestPpm()} + args + QStringList{out});
  } else if (QString(C.Tool) == "jpegtran") {
    const QString base = dir + "/base.jpg";
    r = FvTestRunTool("cjpeg", {"-outfile", base, TestPpm()});
    if (r.ExitCode == 0) r = FvTestRunTool("jpegtran", args + QStringList{"-outfile", out, base});
  } else {
    r = FvTestRunTool(C.Tool, args + QStringList{"-outfile", out, TestPpm()});
  }
  EXPECT_EQ(r.ExitCode, 0) << C.Name << ": " << r.Stderr.toStdString();
  return FvTestReadFile(out);
}

TEST_P(PdfJpegRowsTest, BandsMakeTheWholeImage)
{
  const TRowsCase& c = GetParam();
  if (!FvTestHaveTool(c.Tool) || !FvTestHaveTool("cjpeg")) FV_TEST_MISSING(c.Tool << " missing");
  const QByteArray jpeg = MakeJpeg(c);
  ASSERT_FALSE(jpeg.isEmpty());

  TpdfJpegImage whole;
  ASSERT_TRUE(PdfTryDecodeJpeg(jpeg, whole));
  TSeen seen;
  ASSERT_TRUE(PdfTryDecodeJpegRows(jpeg, RecordingSink(seen)));
  EXPECT_EQ(seen.Begins, 1);
  EXPECT_TRUE(seen.InOrder);
  EXPECT_EQ(seen.Width, whole.Width);
  EXPECT_EQ(seen.Height, whole.Height);
  EXPECT_EQ(seen.Components, whole.Components);
  EXPECT_EQ(seen.NextRow, whole.Height);
  std::vector<int32_t> pieces;  // the rows of each call: bands, cut where they are wide
  const int32_t pieceRows = c.PieceRows > 0 ? c.PieceRows : c.BandRows;
  for (int32_t top = 0; top < whole.Height; top += c.BandRows) {
    const int32_t band = std::min(c.BandRows, whole.Height - top);
    for (int32_t at = 0; at < band; at += pieceRows) pieces.push_back(std::min(pieceRows, band - at));
  }
  EXPECT_EQ(seen.BandRows, pieces);
  EXPECT_TRUE(seen.Samples == whole.Samples);
  for (const int64_t piece : kReadPieces) {
    TSeen read;
    ASSERT_TRUE(DecodeThroughReader(jpeg, RecordingSink(read), piece)) << piece;
    EXPECT_TRUE(read.InOrder) << piece;
    EXPECT_TRUE(read.BandRows == seen.BandRows) << piece;
    EXPECT_TRUE(read.Samples == whole.Samples) << piece;
  }

  // Interpolated chroma: djpeg's default decoding, sample for sample (djpeg writes no CMYK).
  if (whole.Components == 4) return;
  FV_REQUIRE_TOOL("djpeg");
  TSeen smooth;
  TpdfJpegRowSink sink = RecordingSink(smooth);
  sink.SmoothChroma = true;
  ASSERT_TRUE(PdfTryDecodeJpegRows(jpeg, sink));
  EXPECT_TRUE(smooth.InOrder);
  EXPECT_EQ(smooth.NextRow, whole.Height);
  const TFvToolResult r = FvTestRunTool("djpeg", {"-pnm"}, jpeg);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const TTestDiff d = TestCompare(smooth.Samples, TestReadPnm(r.Stdout).Pixels);
  EXPECT_EQ(d.MaxDiff, 0) << "PSNR " << d.Psnr;
}

// Shrunk rows: each sample is the mean of the cell of full-size samples it stands for, but
// taken before the colour conversion and the upsampling; a sampling finer than a halved pixel
// (chroma halved, no halving across) gives the full size instead.
TEST_P(PdfJpegRowsTest, ShrunkRowsAreCellMeans)
{
  const TRowsCase& c = GetParam();
  if (!FvTestHaveTool(c.Tool) || !FvTestHaveTool("cjpeg")) FV_TEST_MISSING(c.Tool << " missing");
  const QByteArray jpeg = MakeJpeg(c);
  TpdfJpegImage whole;
  ASSERT_TRUE(PdfTryDecodeJpeg(jpeg, whole));
  const int32_t nc = whole.Components;
  for (const auto& [lx, ly] : {std::pair{1, 1}, {2, 2}, {3, 1}, {0, 2}, {3, 3}}) {
    TSeen seen;
    TpdfJpegRowSink sink = RecordingSink(seen);
    sink.ShrinkX = lx;
    sink.ShrinkY = ly;
    ASSERT_TRUE(PdfTryDecodeJpegRows(jpeg, sink));
    EXPECT_TRUE(seen.InOrder);
    const QString name = QString("%1 %2 x %3").arg(c.Name).arg(lx).arg(ly);
    if (seen.Width == whole.Width && seen.Height == whole.Height) {
      // Refused: only where a chroma component is halved in a direction not halved here.
      EXPECT_TRUE(std::string(c.Args).find("1x1") == std::string::npos && nc != 1) << name.toStdString();
      EXPECT_TRUE(seen.Samples == whole.Samples) << name.toStdString();
      continue;
    }
    ASSERT_EQ(seen.Width, whole.Width >> lx) << name.toStdString();
    ASSERT_EQ(seen.Height, whole.Height >> ly) << name.toStdString();
    ASSERT_EQ(seen.NextRow, seen.Height);
    int worst = 0;
    int64_t total = 0;
    const auto* full = reinterpret_cast<const uint8_t*>(whole.Samples.constData());
    const auto* small = reinterpret_cast<const uint8_t*>(seen.Samples.constData());
    for (int32_t y = 0; y < seen.Height; ++y) {
      for (int32_t x = 0; x < seen.Width; ++x) {
        for (int32_t i = 0; i < nc; ++i) {
          int32_t sum = 0;
          for (int32_t v = 0; v < 1 << ly; ++v)
            for (int32_t u = 0; u < 1 << lx; ++u)
              sum += full[((int64_t(y << ly) + v) * whole.Width + (x << lx) + u) * nc + i];
          const int32_t n = 1 << (lx + ly), mean = (sum + n / 2) / n;
          const int d = std::abs(mean - small[(int64_t(y) * seen.Width + x) * nc + i]);
          worst = std::max(worst, d);
          total += d;
        }
      }
    }
    // Apart by rounding, and where the conversion clips (saturated colours) by more.
    const double mean = double(total) / (double(seen.Width) * seen.Height * nc);
    EXPECT_LE(worst, nc == 1 ? 1 : 16) << name.toStdString();
    EXPECT_LE(mean, 0.5) << name.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJpegRowsTest, testing::ValuesIn(kRowsCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The baseline and progressive test files cut and damaged: the bands still equal the whole
// decode where that succeeds, and a refusal is a false result in both forms, also when it comes
// after the rows (a segment cut short behind the image); a sink that stops gets no more bands.
TEST(PdfJpegRows, DamagedDataAndStoppingSink)
{
  FV_REQUIRE_TOOL("cjpeg");
  QList<QByteArray> files;
  for (const QStringList& args : {QStringList{}, QStringList{"-progressive"}}) {
    const TFvToolResult r = FvTestRunTool("cjpeg", args + QStringList{TestPpm()});
    ASSERT_EQ(r.ExitCode, 0);
    files << r.Stdout;
  }
  for (const QByteArray& file : files) {
    // A segment header without its length behind the image: refused after the rows.
    const QByteArray cutSegment = file.left(file.size() - 2) + QByteArray("\xFF\xE1", 2);
    TpdfJpegImage whole;
    EXPECT_FALSE(PdfTryDecodeJpeg(cutSegment, whole));
    TSeen seen, read;
    EXPECT_FALSE(PdfTryDecodeJpegRows(cutSegment, RecordingSink(seen)));
    EXPECT_FALSE(DecodeThroughReader(cutSegment, RecordingSink(read), 7));
    // A reader that fails halfway: refused, whether or not rows went out before.
    TSeen failed;
    EXPECT_FALSE(DecodeThroughReader(file, RecordingSink(failed), 1000, file.size() / 2));

    // Cut within the entropy-coded data, and bytes overwritten: the bands are the whole image.
    QList<QByteArray> damaged = {file.left(file.size() / 2), file.left(file.size() - 300)};
    for (int i = 0; i < 3; ++i) {
      QByteArray bad = file;
      bad[qsizetype(bad.size() / 3 + 997 * i)] = char(0x5A + i);
      damaged << bad;
    }
    for (const QByteArray& data : damaged) {
      TpdfJpegImage img;
      const bool ok = PdfTryDecodeJpeg(data, img);
      TSeen rows, read;
      EXPECT_EQ(PdfTryDecodeJpegRows(data, RecordingSink(rows)), ok);
      EXPECT_EQ(DecodeThroughReader(data, RecordingSink(read), 7), ok);
      if (ok) {
        EXPECT_TRUE(rows.Samples == img.Samples);
        EXPECT_TRUE(rows.InOrder);
        EXPECT_TRUE(read.Samples == img.Samples);
      }
    }

    TSeen stopped;
    EXPECT_FALSE(PdfTryDecodeJpegRows(file, RecordingSink(stopped, 2)));
    EXPECT_EQ(stopped.BandRows.size(), 2u);
  }
}

// The corpus photo tiled AAcross × ADown times, as pixels.
TTestPnm TiledPhoto(int32_t AAcross, int32_t ADown)
{
  const TTestPnm photo = TestReadPnm(FvTestReadFile(TestPpm()));
  TTestPnm tiled;
  if (photo.Width == 0) return tiled;
  tiled.Width = photo.Width * AAcross;
  tiled.Height = photo.Height * ADown;
  tiled.Channels = 3;
  const qsizetype rowBytes = qsizetype(photo.Width) * 3;
  for (int32_t y = 0; y < tiled.Height; ++y)
    for (int32_t x = 0; x < AAcross; ++x) tiled.Pixels.append(photo.Pixels.mid((y % photo.Height) * rowBytes, rowBytes));
  return tiled;
}

// A frame of more than a megapixel, whose data read through a reader spans many windows (with
// restart markers and damage among them): the same rows in every form as from memory, and a
// sink that stops stops it.
TEST(PdfJpegRows, LargeFrameInMemoryMatchesReadPiecewise)
{
  const TTestPnm tiled = TiledPhoto(5, 7);  // 1135 × 1043
  if (tiled.Width == 0) FV_TEST_MISSING("corpus photo");
  QList<QByteArray> files = {PdfEncodeJpeg(tiled.Pixels, tiled.Width, tiled.Height, 3, 90)};
  if (!FvTestHaveTool("cjpeg")) FV_TEST_MISSING("cjpeg missing");
  const QString ppm = FvTestTempDir() + "/tiled.ppm";
  ASSERT_TRUE(FvTestWriteFile(ppm, QByteArray("P6\n") + QByteArray::number(tiled.Width) + " " +
                                       QByteArray::number(tiled.Height) + "\n255\n" + tiled.Pixels));
  for (const QStringList& args : {QStringList{"-restart", "1"}, QStringList{"-restart", "3B", "-sample", "1x1"}}) {
    const TFvToolResult r = FvTestRunTool("cjpeg", args + QStringList{ppm});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    files << r.Stdout;
  }
  QByteArray damaged = files[0];
  damaged[damaged.size() / 2] = char(0x5A);
  files << damaged;
  for (const QByteArray& file : files) {
    ASSERT_FALSE(file.isEmpty());
    for (const auto& [smooth, lx, ly] : {std::tuple{false, 0, 0}, {true, 0, 0}, {false, 2, 2}, {false, 1, 3}}) {
      TSeen inMemory, piecewise;
      TpdfJpegRowSink a = RecordingSink(inMemory), b = RecordingSink(piecewise);
      a.SmoothChroma = b.SmoothChroma = smooth;
      a.ShrinkX = b.ShrinkX = lx;
      a.ShrinkY = b.ShrinkY = ly;
      ASSERT_TRUE(PdfTryDecodeJpegRows(file, a));
      ASSERT_TRUE(DecodeThroughReader(file, b, int64_t(1) << 30));
      EXPECT_TRUE(inMemory.InOrder);
      EXPECT_EQ(inMemory.Width, tiled.Width >> lx);
      EXPECT_EQ(inMemory.NextRow, inMemory.Height);
      EXPECT_TRUE(inMemory.Samples == piecewise.Samples) << smooth << " " << lx << " x " << ly;
    }
    TpdfJpegImage whole;
    ASSERT_TRUE(PdfTryDecodeJpeg(file, whole));
    TSeen piecewise;
    ASSERT_TRUE(DecodeThroughReader(file, RecordingSink(piecewise), 1000));
    EXPECT_TRUE(whole.Samples == piecewise.Samples);
    TSeen stopped;
    EXPECT_FALSE(PdfTryDecodeJpegRows(file, RecordingSink(stopped, 2)));
    EXPECT_EQ(stopped.BandRows.size(), 2u);
  }
}

}  // namespace
