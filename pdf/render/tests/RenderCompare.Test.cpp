// Whole pages against two reference renderers, pdftoppm (poppler) and mutool draw (MuPDF), at
// 100 dpi. Anti-aliasing differs between renderers, so all three images are shrunk four times
// (4 x 4 box average) before they are compared; a page passes at a PSNR of at least 30 dB
// against either reference. Pages on which the references disagree with each other below
// that are no fair judge and are left out.
//
// RenderCompare.PassList keeps a fixed list of corpus pages that must pass. The survey over
// every first page of the corpus (and of the installed TeX Live documentation) is
// RenderCompare.DISABLED_Survey, run by scripts/render-survey.sh; it prints the fraction.
#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/tests/PageCompare.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

namespace {

constexpr double kPassDb = 30.0;

struct TVerdict {
  bool Judged = false;  // both references rendered and agree with each other
  bool Pass = false;
  double VsPoppler = 0, VsMupdf = 0, RefsAgree = 0;
  QString Note;
};

// Renders page 1 of AFile with both references into ADir; null images where one fails.
void References(const QString& AFile, const QString& ADir, QImage& APoppler, QImage& AMupdf)
{
  const QString pp = ADir + "/poppler", mu = ADir + "/mupdf.png";
  if (FvTestRunTool("pdftoppm", {"-r", "100", "-f", "1", "-l", "1", "-singlefile", "-png", AFile, pp}, {}, 60000)
        .ExitCode == 0)
    APoppler = QImage(pp + ".png");
  if (FvTestRunTool("mutool", {"draw", "-q", "-r", "100", "-o", mu, AFile, "1"}, {}, 60000).ExitCode == 0)
    AMupdf = QImage(mu);
}

TVerdict Judge(const QImage& AOurs, const QImage& APoppler, const QImage& AMupdf)
{
  TVerdict v;
  if (APoppler.isNull() || AMupdf.isNull()) {
    v.Note = "Referenz fehlt";
    return v;
  }
  const QImage p = FvShrink4(APoppler), m = FvShrink4(AMupdf);
  v.RefsAgree = FvPsnr(p, m);
  if (v.RefsAgree < kPassDb) {
    v.Note = "Referenzen uneins";
    return v;
  }
  v.Judged = true;
  if (AOurs.isNull()) {
    v.Note = "kein Bild";
    return v;
  }
  const QImage o = FvShrink4(AOurs);
  v.VsPoppler = FvPsnr(o, p);
  v.VsMupdf = FvPsnr(o, m);
  v.Pass = v.VsPoppler >= kPassDb || v.VsMupdf >= kPassDb;
  return v;
}

bool OracleRequired()
{
  return qEnvironmentVariable("CI") == QLatin1String("true");
}

// Corpus pages (first pages) that must keep passing: forms, fonts of every kind, images,
// shadings and transparency from the public corpora.
const char* const kPassList[] = {
  "pdfjs-test-pdfs/ArabicCIDTrueType.pdf",
  "pdfjs-test-pdfs/TrueType_without_cmap.pdf",
  "pdfjs-test-pdfs/Embedded_font.pdf",
  "pdfjs-test-pdfs/annotation-highlight.pdf",
  "pdfjs-test-pdfs/annotation-stamp.pdf",
  "pdfjs-test-pdfs/cid_cff.pdf",
  "pdfjs-test-pdfs/firefox_logo.pdf",
  "pdfjs-test-pdfs/inks.pdf",
  "pdfjs-test-pdfs/rotated_freetexts.pdf",
  "pdfjs-test-pdfs/simpletype3font.pdf",
  "pdfjs-test-pdfs/stamps.pdf",
  "zugferd-corpus/XML-Rechnung/FX/EN16931_Einfach.pdf",
  "qpdf-qtest/qpdf/qtest/qpdf/inline-image-colorspace-lookup.pdf",
  "qpdf-qtest/qpdf/qtest/qpdf/fxo-bigsmall.pdf",
  "veraPDF-corpus/PDF_A-1b/6.4 Transparency/veraPDF test suite 6-4-t01-pass-a.pdf",
  "veraPDF-corpus/PDF_A-2b/6.2 Graphics/6.2.10 Transparency/veraPDF test suite 6-2-10-t05-pass-a.pdf",
  "veraPDF-corpus/PDF_A-2b/6.2 Graphics/6.2.4.2 ICCBased colour spaces/veraPDF test suite 6-2-4-2-t01-pass-a.pdf",
  "veraPDF-corpus/PDF_A-1b/6.2 Graphics/6.2.3.4 Separation and DeviceN colour spaces/veraPDF test suite 6-2-3-4-t01-pass-a.pdf",
  "veraPDF-corpus/PDF_A-2b/6.2 Graphics/6.2.8 Images/6.2.8.1 General/veraPDF test suite 6-2-8-1-t02-pass-b.pdf",
};

class RenderCompare : public testing::TestWithParam<const char*> {};

TEST_P(RenderCompare, PassList)
{
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!FvTestHaveTool(tool)) {
      if (OracleRequired()) FAIL() << tool << " missing";
      GTEST_SKIP() << tool << " missing";
    }
  const QString file = FvTestCorpusDir() + "/" + QString::fromUtf8(GetParam());
  ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
  std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFile(file);
  const QImage ours = PdfSkiaPageImage(*doc, 0, 100.0 / 72);
  QImage poppler, mupdf;
  References(file, FvTestTempDir(), poppler, mupdf);
  const TVerdict v = Judge(ours, poppler, mupdf);
  ASSERT_TRUE(v.Judged) << v.Note.toStdString() << " (references " << v.RefsAgree << " dB)";
  EXPECT_TRUE(v.Pass) << "poppler " << v.VsPoppler << " dB, mupdf " << v.VsMupdf << " dB";
}

INSTANTIATE_TEST_SUITE_P(Render, RenderCompare, testing::ValuesIn(kPassList), [](const auto& I) {
  QString n = QString::fromUtf8(I.param);
  n.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
  return n.toStdString();
});

// Every first page of the corpus and of FV_SURVEY_DIRS (colon-separated; default the TeX Live
// documentation): our program's --render against both references, eight files at a time.
// Prints one line per judged page to FV_SURVEY_OUT (default render-survey.tsv in the temp
// folder) and the fraction that passes.
TEST(RenderCompareSurvey, DISABLED_Survey)
{
  QStringList dirs{FvTestCorpusDir()};
  const QString extra = qEnvironmentVariable("FV_SURVEY_DIRS", "/usr/share/doc/texlive-doc");
  dirs << extra.split(':', Qt::SkipEmptyParts);
  QStringList files;
  for (const QString& dir : dirs) {
    QDirIterator it(dir, {"*.pdf", "*.PDF"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
  }
  files.sort();
  const QString program = QStringLiteral(FV_BINARY_DIR "/folvane");
  const QString outName = qEnvironmentVariable("FV_SURVEY_OUT", FvTestTempDir() + "/render-survey.tsv");
  QFile out(outName);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  std::mutex lock;
  std::atomic<int> next{0}, judged{0}, passed{0};
  auto work = [&](int AWorker) {
    const QString dir = FvTestTempDir() + "/w" + QString::number(AWorker);
    QDir().mkpath(dir);
    for (int i = next++; i < files.size(); i = next++) {
      const QString& file = files[i];
      QImage poppler, mupdf;
      References(file, dir, poppler, mupdf);
      if (poppler.isNull() || mupdf.isNull()) continue;
      QFile::remove(dir + "/ours.png");
      FvTestRunTool(program, {"--render", file, "1", dir + "/ours.png", "100"}, {}, 60000);
      const TVerdict v = Judge(QImage(dir + "/ours.png"), poppler, mupdf);
      if (!v.Judged) continue;
      ++judged;
      if (v.Pass) ++passed;
      std::scoped_lock guard(lock);
      QTextStream(&out) << (v.Pass ? "pass" : "FAIL") << '\t' << QString::number(v.VsPoppler, 'f', 1) << '\t'
                        << QString::number(v.VsMupdf, 'f', 1) << '\t' << QString::number(v.RefsAgree, 'f', 1)
                        << '\t' << file << '\n';
    }
  };
  std::vector<std::thread> pool;
  for (int w = 0; w < 8; ++w) pool.emplace_back(work, w);
  for (std::thread& t : pool) t.join();
  out.close();
  const int j = judged, p = passed;
  std::printf("render survey: %d files, %d judged, %d pass (%.1f %%); details in %s\n", int(files.size()), j, p,
              j ? 100.0 * p / j : 0.0, qPrintable(outName));
  EXPECT_GT(j, 0);
}

}  // namespace
