// JPEG 2000 decoding of the public OpenJPEG conformance streams against opj_decompress, and
// the OpenJPEG non-regression files (fuzz crashers and damaged streams), which must neither
// crash nor return a partial image.
#include "pdf/image/Folvane.Jpx.Internal.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace FvJpx;

namespace {

QString JpxCorpusDir() { return FvTestCorpusDir() + "/openjpeg-data/input"; }

struct TPgx {
  int32_t Width = 0, Height = 0, Depth = 0;
  bool Signed = false;
  std::vector<int32_t> Values;
};

// Reads a PGX file as opj_decompress writes it: "PG ML [+|-] depth width height\n", then
// big-endian samples of 1, 2 or 4 bytes.
bool ReadPgx(const QByteArray& AFile, TPgx& APgx)
{
  const qsizetype nl = AFile.indexOf('\n');
  if (nl < 0) return false;
  const QList<QByteArray> f = AFile.left(nl).simplified().split(' ');
  if (f.size() < 6 || f[0] != "PG" || f[1] != "ML") return false;
  APgx.Signed = f[2] == "-";
  APgx.Depth = f[3].toInt();
  APgx.Width = f[4].toInt();
  APgx.Height = f[5].toInt();
  const int bytes = APgx.Depth <= 8 ? 1 : (APgx.Depth <= 16 ? 2 : 4);
  const qsizetype n = qsizetype(APgx.Width) * APgx.Height;
  if (AFile.size() - nl - 1 < n * bytes) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(AFile.constData() + nl + 1);
  APgx.Values.resize(size_t(n));
  for (qsizetype i = 0; i < n; ++i) {
    uint32_t v = 0;
    for (int b = 0; b < bytes; ++b) v = v << 8 | p[i * bytes + b];
    int32_t s = int32_t(v);
    if (APgx.Signed && bytes < 4 && (v >> (bytes * 8 - 1)) & 1) s = int32_t(v) - (int32_t(1) << (bytes * 8));
    APgx.Values[size_t(i)] = s;
  }
  return true;
}

// Every component of ADec against the PGX files <APrefix>_<c>.pgx an oracle wrote; ATolerance
// is the largest difference allowed per sample.
void ExpectSamplesMatch(const TJpxDecoder& ADec, const QString& APrefix, int32_t ATolerance)
{
  for (size_t c = 0; c < ADec.FComps.size(); ++c) {
    TPgx ref;
    ASSERT_TRUE(ReadPgx(FvTestReadFile(APrefix + QString("_%1.pgx").arg(c)), ref)) << c;
    ASSERT_EQ(ref.Width, ADec.FOutW[c]);
    ASSERT_EQ(ref.Height, ADec.FOutH[c]);
    const int32_t depth = ADec.FComps[c].Depth;
    const int32_t offset = ADec.FComps[c].Signed ? (int32_t(1) << (depth - 1)) : 0;
    int64_t bad = 0;
    int32_t worst = 0;
    for (size_t i = 0; i < ref.Values.size(); ++i) {
      const int32_t d = std::abs(ADec.FOut[c][i] - (ref.Values[i] + offset));
      worst = std::max(worst, d);
      if (d > ATolerance) ++bad;
    }
    EXPECT_EQ(bad, 0) << "component " << c << ", largest difference " << worst;
  }
}

struct TConformanceCase {
  const char* Name;
  int32_t Tolerance;  // 0 for reversible streams
};

// Irreversible streams differ from OpenJPEG's float lifting only by rounding: OpenJPEG scales
// the high-pass bands by 2/K and rounds at other steps, so a sample may land one or two levels
// away whatever the depth. A wrong band, sign or step size gives errors of tens or hundreds.
const TConformanceCase kConformance[] = {
    {"p0_01.j2k", 0}, {"p0_02.j2k", 0}, {"p0_03.j2k", 0}, {"p0_06.j2k", 2},
    {"p0_09.j2k", 2}, {"p0_10.j2k", 0}, {"p0_11.j2k", 0}, {"p0_12.j2k", 0},
    {"p0_13.j2k", 0}, {"p0_14.j2k", 0}, {"p0_15.j2k", 0}, {"p0_16.j2k", 2},
    {"p1_01.j2k", 0}, {"p1_04.j2k", 2}, {"p1_06.j2k", 2}, {"p1_07.j2k", 0},
    {"a1_mono.j2c", 0}, {"a2_colr.j2c", 0}, {"a3_mono.j2c", 0},
    {"a4_colr.j2c", 0}, {"a5_mono.j2c", 0}, {"a6_mono_colr.j2c", 0},
    {"b1_mono.j2c", 0}, {"b2_mono.j2c", 0}, {"b3_mono.j2c", 0},
    {"c1_mono.j2c", 0}, {"c2_mono.j2c", 0}, {"d1_colr.j2c", 0},
    {"d2_colr.j2c", 0}, {"e2_colr.j2c", 0}, {"f1_mono.j2c", 0},
    {"f2_mono.j2c", 0}, {"g1_colr.j2c", 0}, {"g2_colr.j2c", 0},
    {"g3_colr.j2c", 0}, {"g4_colr.j2c", 0}, {"e1_colr.j2c", 0},
};

class JpxConformance : public ::testing::TestWithParam<TConformanceCase> {};

TEST_P(JpxConformance, MatchesOpenJpeg)
{
  FV_REQUIRE_TOOL("opj_decompress");
  const QString in = JpxCorpusDir() + "/conformance/" + GetParam().Name;
  const QByteArray data = FvTestReadFile(in);
  ASSERT_FALSE(data.isEmpty());
  const QString dir = FvTestTempDir();
  const TFvToolResult r = FvTestRunTool("opj_decompress", {"-i", in, "-o", dir + "/o.pgx"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  TJpxDecoder dec(data);
  ASSERT_NO_THROW(dec.Decode());
  ExpectSamplesMatch(dec, dir + "/o", GetParam().Tolerance);
  TpdfJpxImage img;
  EXPECT_TRUE(PdfTryDecodeJpx(data, img));
}

INSTANTIATE_TEST_SUITE_P(Streams, JpxConformance, ::testing::ValuesIn(kConformance),
                         [](const auto& AInfo) {
                           return QString(AInfo.param.Name).replace('.', '_').toStdString();
                         });

// The region-of-interest stream judged by a second decoder: Grok agrees with OpenJPEG that the
// region threshold applies to the magnitude with its half bit (the background of component 0
// reaches above half the threshold, so the rule decides most samples).
TEST(JpxCorpus, RegionStreamMatchesGrok)
{
  if (!FvTestHaveTool("grk_decompress")) FV_TEST_MISSING("grk_decompress is not installed");
  const QString in = JpxCorpusDir() + "/conformance/p0_06.j2k";
  const QString dir = FvTestTempDir();
  const TFvToolResult r = FvTestRunTool("grk_decompress", {"-i", in, "-o", dir + "/g.pgx"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  TJpxDecoder dec(FvTestReadFile(in));
  ASSERT_NO_THROW(dec.Decode());
  ExpectSamplesMatch(dec, dir + "/g", 2);
}

struct TEncodedCase {
  const char* Name;
  QStringList Options;  // for opj_compress
  int32_t Tolerance;
};

// A photo encoded by opj_compress with the coding options that change packet headers and
// code-block segments; cut to a rate, so code-blocks stop in the middle of their passes.
const TEncodedCase kEncoded[] = {
    {"reversible_cut", {"-r", "20"}, 0},
    {"reversible_cut_layers", {"-r", "40,20,10"}, 0},
    {"bypass", {"-r", "8", "-M", "1"}, 0},
    {"bypass_terminate_each_pass", {"-r", "8", "-M", "5"}, 0},
    {"reset_causal_segment_symbols", {"-r", "12", "-M", "42"}, 0},
    {"sop_eph_precincts_rpcl", {"-r", "15", "-SOP", "-EPH", "-c", "[64,64],[32,32]", "-p", "RPCL", "-b", "16,16"}, 0},
    {"region_of_interest", {"-r", "10", "-ROI", "c=0,U=8"}, 0},
    {"irreversible_cut", {"-I", "-r", "20"}, 2},
};

class JpxEncoded : public ::testing::TestWithParam<TEncodedCase> {};

TEST_P(JpxEncoded, MatchesOpenJpeg)
{
  if (!FvTestHaveTool("opj_compress")) FV_TEST_MISSING("opj_compress is not installed");
  if (!FvTestHaveTool("opj_decompress")) FV_TEST_MISSING("opj_decompress is not installed");
  const QString dir = FvTestTempDir();
  const QString src = FvTestCorpusDir() + "/libjpeg-turbo-testimages/testimages/testorig.ppm";
  QStringList args = {"-i", src, "-o", dir + "/e.j2k"};
  args += GetParam().Options;
  TFvToolResult r = FvTestRunTool("opj_compress", args);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  r = FvTestRunTool("opj_decompress", {"-i", dir + "/e.j2k", "-o", dir + "/o.pgx"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  TJpxDecoder dec(FvTestReadFile(dir + "/e.j2k"));
  ASSERT_NO_THROW(dec.Decode());
  ASSERT_EQ(dec.FComps.size(), 3u);
  ExpectSamplesMatch(dec, dir + "/o", GetParam().Tolerance);
}

INSTANTIATE_TEST_SUITE_P(Options, JpxEncoded, ::testing::ValuesIn(kEncoded),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Packed packet headers may be split over several PPM segments, in any order of their index,
// and a split may fall inside a tile-part's length field: the image stays the same.
TEST(JpxCorpus, PpmSegmentsJoinByIndex)
{
  const QByteArray data = FvTestReadFile(JpxCorpusDir() + "/conformance/g1_colr.j2c");
  const qsizetype at = data.indexOf(QByteArray("\xFF\x60", 2));
  ASSERT_GT(at, 0);
  const int32_t len = int32_t(ReadU16BE(data, at + 2));
  ASSERT_EQ(uint8_t(data[at + 4]), 0);  // Zppm
  const QByteArray body = data.mid(at + 5, len - 3);
  auto segment = [](uint8_t AIndex, const QByteArray& ABody) {
    QByteArray s("\xFF\x60", 2);
    const uint32_t l = uint32_t(ABody.size() + 3);
    s.append(char(l >> 8)).append(char(l)).append(char(AIndex)).append(ABody);
    return s;
  };
  // Two bytes into the first Nppm field; index 1 stands before index 0.
  const QByteArray split = data.left(at) + segment(1, body.mid(2)) + segment(0, body.left(2)) +
                           data.mid(at + 2 + len);
  TJpxDecoder whole(data), parts(split);
  ASSERT_NO_THROW(whole.Decode());
  ASSERT_NO_THROW(parts.Decode());
  EXPECT_EQ(parts.FOut, whole.FOut);
}

// Code-blocks and components spread over threads give the same image as one thread.
TEST(JpxCorpus, ThreadsGiveTheSameImage)
{
  const QByteArray data = FvTestReadFile(JpxCorpusDir() + "/conformance/p0_06.j2k");
  TpdfJpxImage one, many;
  PdfSetJpxThreads(1);
  ASSERT_TRUE(PdfTryDecodeJpx(data, one));
  PdfSetJpxThreads(4);
  ASSERT_TRUE(PdfTryDecodeJpx(data, many));
  PdfSetJpxThreads(0);
  EXPECT_EQ(many.Samples, one.Samples);
  EXPECT_EQ(many.Alpha, one.Alpha);
}

// High-throughput streams are refused until their block coder is built, never returned as noise.
TEST(JpxCorpus, HighThroughputStreamsAreRefused)
{
  for (const char* name : {"byte.jph", "byte_causal.jhc"}) {
    SCOPED_TRACE(name);
    const QByteArray data = FvTestReadFile(JpxCorpusDir() + "/nonregression/htj2k/" + name);
    ASSERT_FALSE(data.isEmpty());
    TJp2Info info;
    if (data.startsWith(QByteArray("\xFF\x4F", 2)))
      info.Codestream = data;
    else
      ReadBoxes(data, 0, data.size(), info);
    TJpxDecoder dec(info.Codestream);
    EXPECT_THROW(dec.Decode(), EpdfError);
    TpdfJpxImage img;
    EXPECT_FALSE(PdfTryDecodeJpx(data, img));
  }
}

TEST(JpxCorpus, NonRegressionFilesNeverCrash)
{
  const QDir dir(JpxCorpusDir() + "/nonregression");
  const QStringList files = dir.entryList(QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray data = FvTestReadFile(dir.filePath(name));
    TpdfJpxImage img;
    if (PdfTryDecodeJpx(data, img)) {
      EXPECT_EQ(img.Samples.size(), qsizetype(img.Width) * img.Height * img.Components);
    } else {
      EXPECT_EQ(img.Width, 0);
      EXPECT_TRUE(img.Samples.isEmpty());
    }
  }
}

}  // namespace
