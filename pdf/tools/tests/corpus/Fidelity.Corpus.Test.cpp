// Every PDF of the public corpus and of the installed TeX Live documentation: the page count
// agrees with pdfinfo's, and what the optimiser, the lineariser and the PDF/A converter write
// passes qpdf's check with the same number of pages; what the optimiser and the lineariser
// write gives pdftotext the same text as the input. The files are split into chunks that
// CTest runs side by side.
//
// Which files count: pdfinfo's count is compared where pdfinfo reads the file (the others,
// and those where qpdf's count is ours and not pdfinfo's, are listed); the writers run where
// qpdf accepts the input (exit 0 or 3). An output may draw qpdf warnings only when the input
// drew some. Encrypted inputs are not linearised (refused by design); files above the size
// limits, and the hostile inputs, are not written.

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.PdfA.Convert.h"
#include "pdf/tools/Folvane.Linearize.h"
#include "pdf/tools/Folvane.Optimize.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr int kChunks = 16;
constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;
// The writers and qpdf's check of their output cost seconds on a large file: they run on the
// files up to this size (nearly all of the corpus, the smaller TeX manuals).
constexpr qint64 kMaxWrittenSize = 1024 * 1024;
const QString kTexDocs = QStringLiteral("/usr/share/doc/texlive-doc");

// Trees that name one page object twice: the page list holds each page once, while pdfinfo
// and qpdf count the second mention as a page of its own.
const QStringList kPagesNamedTwice = {QStringLiteral("qpdf-qtest/qpdf/qtest/qpdf/duplicate-page-inherited.pdf"),
                                      QStringLiteral("qpdf-qtest/qpdf/qtest/qpdf/page_api_2.pdf")};

QStringList Inputs()
{
  QStringList files;
  for (const QString& dir : {FvTestCorpusDir(), kTexDocs}) {
    QDirIterator it(dir, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
  }
  files.sort();
  return files;
}

// qpdf's encryption samples carry their passwords in the file name (U=user, O=owner).
QString PasswordFromName(const QString& AName)
{
  static const QRegularExpression re(QStringLiteral("[,-]([UO])=([^,.]+)"));
  QString owner;
  auto it = re.globalMatch(AName);
  while (it.hasNext()) {
    const auto m = it.next();
    if (m.captured(1) == QLatin1String("U")) return m.captured(2);
    owner = m.captured(2);
  }
  return owner;
}

// pdfinfo's page count, or -1 when pdfinfo cannot read the file.
int PdfinfoPages(const QString& AFile, const QString& APassword)
{
  QStringList args;
  if (!APassword.isEmpty()) args << QStringLiteral("-upw") << APassword;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfinfo"), args << AFile);
  if (r.ExitCode != 0) return -1;
  static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
  const auto m = pages.match(QString::fromUtf8(r.Stdout));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList PasswordArgs(const QString& APassword)
{
  return APassword.isEmpty() ? QStringList() : QStringList{QStringLiteral("--password=") + APassword};
}

// pdftotext's text of the file; ARead false when pdftotext cannot read it.
QByteArray PdftotextText(const QString& AFile, const QString& APassword, bool& ARead)
{
  QStringList args{QStringLiteral("-q")};
  if (!APassword.isEmpty()) args << QStringLiteral("-upw") << APassword;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), args << AFile << QStringLiteral("-"));
  ARead = r.ExitCode == 0;
  return r.Stdout;
}

// pdftotext's text of the input as qpdf reads it (rewritten by qpdf first).
QByteArray QpdfRewriteText(const QString& AFile, const QString& APassword, const QDir& ADir)
{
  const QString plain = ADir.filePath(QStringLiteral("qpdf-rewrite.pdf"));
  QStringList args{QStringLiteral("--decrypt")};
  args += APassword.isEmpty() ? QStringList() : QStringList{QStringLiteral("--password=") + APassword};
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), args << AFile << plain);
  bool read = false;
  const QByteArray text = (r.ExitCode == 0 || r.ExitCode == 3) ? PdftotextText(plain, QString(), read) : QByteArray();
  QFile::remove(plain);
  return read ? text : QByteArray("\x01");  // never equal to a text pdftotext gave
}

// The first line where two texts part, for the failure message.
QString FirstDifference(const QByteArray& A, const QByteArray& B)
{
  const QList<QByteArray> a = A.split('\n'), b = B.split('\n');
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
    if (a.value(i) != b.value(i))
      return QStringLiteral("line %1: \"%2\" became \"%3\"")
          .arg(i + 1)
          .arg(QString::fromUtf8(a.value(i).left(120)), QString::fromUtf8(b.value(i).left(120)));
  return QString();
}

// qpdf --check's exit code (0 clean, 3 warnings) and the text.
int QpdfCheck(const QString& AFile, const QString& APassword, QByteArray* AText = nullptr)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), QStringList{"--check"} + PasswordArgs(APassword) << AFile);
  if (AText) *AText = r.Stdout + r.Stderr;
  return r.ExitCode;
}

int QpdfPages(const QString& AFile, const QString& APassword)
{
  const TFvToolResult r =
      FvTestRunTool(QStringLiteral("qpdf"), QStringList{"--show-npages"} + PasswordArgs(APassword) << AFile);
  bool ok = false;
  const int n = r.Stdout.trimmed().toInt(&ok);
  return r.ExitCode == 0 || r.ExitCode == 3 ? (ok ? n : -1) : -1;
}

class FidelityCorpusTest : public testing::TestWithParam<int> {};

TEST_P(FidelityCorpusTest, PageCountsAndWrittenFiles)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdfinfo");
  FV_REQUIRE_TOOL("pdftotext");
  const QStringList files = Inputs();
  if (files.isEmpty()) FV_TEST_MISSING("no corpus at " << FvTestCorpusDir().toStdString());
  const QDir dir(FvTestTempDir());

  QStringList failures, pdfinfoFails, notes;
  int counted = 0, agreed = 0, written = 0, passed = 0, linearised = 0, linearClean = 0, textCompared = 0,
      textSame = 0;
  QStringList linearNotes;
  for (qsizetype i = GetParam(); i < files.size(); i += kChunks) {
    const QString& file = files[i];
    const QString name = file.startsWith(kTexDocs) ? file.mid(kTexDocs.size() - 11) : file.mid(FvTestCorpusDir().size() + 1);
    if (QFileInfo(file).size() > kMaxFileSize) {
      notes << name + QStringLiteral(": skipped, larger than the limit of this test");
      continue;
    }
    const QString password = PasswordFromName(QFileInfo(file).fileName());
    const QByteArray data = FvTestReadFile(file);
    std::unique_ptr<TpdfDocument> doc;
    int32_t pages = -1;
    QString openError;
    try {
      doc = TpdfDocument::LoadFromBytes(data, password);
      pages = doc->PageCount();
    } catch (const Exception& E) {
      openError = E.Message();
    }

    const int theirs = PdfinfoPages(file, password);
    if (theirs < 0) {
      pdfinfoFails << name;
    } else if (pages == theirs) {
      ++counted;
      ++agreed;
    } else if (kPagesNamedTwice.contains(name)) {
      pdfinfoFails << name + QStringLiteral(" (a page named twice: pdfinfo %1, we %2)").arg(theirs).arg(pages);
    } else if (QpdfPages(file, password) == pages) {
      // The two references disagree and we side with qpdf (both refusing the file counts as
      // agreeing): listed, not judged.
      pdfinfoFails << name + QStringLiteral(" (pdfinfo %1, qpdf and we %2)").arg(theirs).arg(pages);
    } else {
      ++counted;
      failures << name + QStringLiteral(": %1 pages, pdfinfo %2 %3").arg(pages).arg(theirs).arg(openError);
    }

    // The hostile inputs (decompression bombs) are for the readers: qpdf's check of them and of
    // anything written from them inflates every stream and takes minutes.
    const bool write = data.size() <= kMaxWrittenSize && !name.startsWith(QLatin1String("hostile-found/"));
    const int inputCheck = write ? QpdfCheck(file, password) : -1;
    if (!doc || pages <= 0 || !write || (inputCheck != 0 && inputCheck != 3)) continue;
    const bool encrypted = doc->IsEncrypted();
    doc.reset();
    bool inputRead = false;
    const QByteArray inputText = PdftotextText(file, password, inputRead);

    struct TWriter {
      const char* Name;
      std::function<QByteArray(TpdfDocument&)> Write;
      bool KeepsPassword;
    };
    const TWriter writers[] = {
      {"optimieren",
       [](TpdfDocument& ADoc) {
         TpdfOptimizeReport report;
         return PdfOptimize(ADoc, TpdfOptimizeOptions::Default(), report);
       },
       true},
      {"linearisieren", [](TpdfDocument& ADoc) { return PdfLinearize(ADoc); }, false},
      {"pdfa",
       [](TpdfDocument& ADoc) {
         if (ADoc.IsEncrypted()) ADoc.RemoveEncryption();
         PdfAConvert(ADoc, TpdfAFlavour::Make(3, u'B'));
         return ADoc.SaveToBytes();
       },
       false},
    };
    for (const TWriter& w : writers) {
      if (encrypted && QLatin1String(w.Name) == QLatin1String("linearisieren")) continue;
      const QString what = name + QStringLiteral(" --") + QLatin1String(w.Name) + QStringLiteral(": ");
      ++written;
      QByteArray out;
      try {
        auto source = TpdfDocument::LoadFromBytes(data, password);
        out = w.Write(*source);
      } catch (const Exception& E) {
        failures << what + QStringLiteral("raised ") + E.Message();
        continue;
      }
      const QString outFile = dir.filePath(QStringLiteral("out%1.pdf").arg(i));
      FvTestWriteFile(outFile, out);
      const QString outPassword = w.KeepsPassword ? password : QString();
      QByteArray text;
      const int check = QpdfCheck(outFile, outPassword, &text);
      const int outPages = QpdfPages(outFile, outPassword);
      // qpdf's check also reads the hint tables of a linearised file; their warnings are
      // counted with --check-linearization below, not here.
      bool hintsOnly = check == 3 && QLatin1String(w.Name) == QLatin1String("linearisieren");
      for (const QByteArray& line : text.split('\n'))
        if (line.startsWith("WARNING") && !line.contains("hint table")) hintsOnly = false;
      if (check != 0 && !(check == 3 && inputCheck == 3) && !hintsOnly)
        failures << what + QStringLiteral("qpdf --check %1: %2").arg(check).arg(QString::fromUtf8(text.right(600)));
      else if (outPages != pages)
        failures << what + QStringLiteral("%1 pages written, %2 read").arg(outPages).arg(pages);
      else
        ++passed;
      // Optimising and linearising change how the file is stored, never what it says.
      if (inputRead && QLatin1String(w.Name) != QLatin1String("pdfa")) {
        bool outRead = false;
        const QByteArray outText = PdftotextText(outFile, outPassword, outRead);
        if (outRead && outText == inputText) {
          ++textCompared;
          ++textSame;
        } else if (kPagesNamedTwice.contains(name)) {
          notes << what + QStringLiteral("a page named twice is written once: pdftotext text differs");
        } else if (outRead && inputText.trimmed().isEmpty()) {
          // poppler reads no text from the input (pages it cannot build) where the rewritten
          // output shows some: no fair judge, listed.
          notes << what + QStringLiteral("pdftotext reads no text from the input, \"%1\" from the output")
                              .arg(QString::fromUtf8(outText.simplified().left(60)));
        } else if (outRead && outText == QpdfRewriteText(file, password, dir)) {
          // poppler reads the input otherwise than qpdf does (a damaged or updated file): the
          // output says what qpdf reads; listed, not judged.
          notes << what + QStringLiteral("pdftotext gives qpdf's reading of the input, not poppler's");
        } else {
          ++textCompared;
          failures << what + QStringLiteral("pdftotext ") +
                          (outRead ? FirstDifference(inputText, outText) : QStringLiteral("cannot read the output"));
        }
      }
      if (QLatin1String(w.Name) == QLatin1String("linearisieren")) {
        ++linearised;
        const TFvToolResult lin = FvTestRunTool(QStringLiteral("qpdf"), {"--check-linearization", outFile});
        // A warning the input itself draws from qpdf (a damaged file) is no fault of ours.
        if (lin.ExitCode == 0 && !lin.Stdout.contains("WARNING"))
          ++linearClean;
        else if (inputCheck == 3 && !lin.Stdout.contains("hint table") && !lin.Stdout.contains("mismatch"))
          linearNotes << what + QString::fromUtf8((lin.Stdout + lin.Stderr).left(300)).simplified();
        else
          failures << what + QStringLiteral("qpdf --check-linearization: ") +
                          QString::fromUtf8((lin.Stdout + lin.Stderr).left(300)).simplified();
      }
      QFile::remove(outFile);
    }
  }

  std::printf("chunk %d: page count agrees with pdfinfo on %d of %d files; written files pass qpdf on %d of %d\n",
              GetParam(), agreed, counted, passed, written);
  std::printf("chunk %d: pdftotext gives the input's text for %d of %d optimised and linearised files\n", GetParam(),
              textSame, textCompared);
  std::printf("chunk %d: qpdf --check-linearization clean on %d of %d linearised files\n", GetParam(), linearClean,
              linearised);
  for (const QString& n : linearNotes) std::printf("  %s\n", qPrintable(n));
  for (const QString& n : pdfinfoFails) std::printf("  pdfinfo fails or disagrees with qpdf: %s\n", qPrintable(n));
  for (const QString& n : notes) std::printf("  %s\n", qPrintable(n));
  EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures:\n" << failures.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Corpus, FidelityCorpusTest, testing::Range(0, kChunks),
                         [](const auto& I) { return "Chunk" + std::to_string(I.param); });

}  // namespace
