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

struct TConformanceCase {
  const char* Name;
  int32_t Tolerance;       // 0 for reversible streams
  int32_t SkipComponent;   // -1, or a component not compared (see p0_06)
};

// Irreversible streams differ from OpenJPEG's float lifting only by rounding: OpenJPEG scales
// the high-pass bands by 2/K and rounds at other steps, so a sample may land one or two levels
// away whatever the depth. A wrong band, sign or step size gives errors of tens or hundreds.
// p0_06 component 0 uses a region of interest: OpenJPEG tests the region threshold on its
// magnitudes with the extra half bit, one plane lower than the standard's rule, so that
// component is left out.
const TConformanceCase kConformance[] = {
    {"p0_01.j2k", 0, -1}, {"p0_02.j2k", 0, -1}, {"p0_03.j2k", 0, -1}, {"p0_06.j2k", 2, 0},
    {"p0_09.j2k", 2, -1}, {"p0_10.j2k", 0, -1}, {"p0_11.j2k", 0, -1}, {"p0_12.j2k", 0, -1},
    {"p0_13.j2k", 0, -1}, {"p0_14.j2k", 0, -1}, {"p0_15.j2k", 0, -1}, {"p0_16.j2k", 2, -1},
    {"p1_01.j2k", 0, -1}, {"p1_04.j2k", 2, -1}, {"p1_06.j2k", 2, -1}, {"p1_07.j2k", 0, -1},
    {"a1_mono.j2c", 0, -1}, {"a2_colr.j2c", 0, -1}, {"a3_mono.j2c", 0, -1},
    {"a4_colr.j2c", 0, -1}, {"a5_mono.j2c", 0, -1}, {"a6_mono_colr.j2c", 0, -1},
    {"b1_mono.j2c", 0, -1}, {"b2_mono.j2c", 0, -1}, {"b3_mono.j2c", 0, -1},
    {"c1_mono.j2c", 0, -1}, {"c2_mono.j2c", 0, -1}, {"d1_colr.j2c", 0, -1},
    {"d2_colr.j2c", 0, -1}, {"e2_colr.j2c", 0, -1}, {"f1_mono.j2c", 0, -1},
    {"f2_mono.j2c", 0, -1}, {"g1_colr.j2c", 0, -1}, {"g2_colr.j2c", 0, -1},
    {"g3_colr.j2c", 0, -1}, {"g4_colr.j2c", 0, -1}, {"e1_colr.j2c", 0, -1},
};

class JpxConformance : public ::testing::TestWithParam<TConformanceCase> {};

TEST_P(JpxConformance, MatchesOpenJpeg)
{
  if (!FvTestHaveTool("opj_decompress")) FV_TEST_MISSING("opj_decompress is not installed");
  const QString in = JpxCorpusDir() + "/conformance/" + GetParam().Name;
  const QByteArray data = FvTestReadFile(in);
  ASSERT_FALSE(data.isEmpty());
  const QString dir = FvTestTempDir();
  const TFvToolResult r = FvTestRunTool("opj_decompress", {"-i", in, "-o", dir + "/o.pgx"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  TJpxDecoder dec(data);
  ASSERT_NO_THROW(dec.Decode());
  for (size_t c = 0; c < dec.FComps.size(); ++c) {
    if (int32_t(c) == GetParam().SkipComponent) continue;
    TPgx ref;
    ASSERT_TRUE(ReadPgx(FvTestReadFile(dir + QString("/o_%1.pgx").arg(c)), ref)) << c;
    ASSERT_EQ(ref.Width, dec.FOutW[c]);
    ASSERT_EQ(ref.Height, dec.FOutH[c]);
    const int32_t depth = dec.FComps[c].Depth;
    const int32_t offset = dec.FComps[c].Signed ? (int32_t(1) << (depth - 1)) : 0;
    const int32_t tol = GetParam().Tolerance;
    int64_t bad = 0;
    int32_t worst = 0;
    for (size_t i = 0; i < ref.Values.size(); ++i) {
      const int32_t d = std::abs(dec.FOut[c][i] - (ref.Values[i] + offset));
      worst = std::max(worst, d);
      if (d > tol) ++bad;
    }
    EXPECT_EQ(bad, 0) << "component " << c << ", largest difference " << worst;
  }
  TpdfJpxImage img;
  EXPECT_TRUE(PdfTryDecodeJpx(data, img));
}

INSTANTIATE_TEST_SUITE_P(Streams, JpxConformance, ::testing::ValuesIn(kConformance),
                         [](const auto& AInfo) {
                           return QString(AInfo.param.Name).replace('.', '_').toStdString();
                         });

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
