// Round trip over the public corpora: every PDF that qpdf accepts is opened, saved in full and
// the result checked by qpdf again, several files at a time.
//
// Which files count: qpdf --check exits with 0 (clean) or 3 (warnings) on the input; files it
// refuses (exit 2), files we have no password for and files our reader refuses are skipped
// (the last with a note). The output must be clean, with two allowances, both for damage the
// save carries over rather than makes:
// - a warning on the output that the input drew as well (compared without file names, object
//   numbers and offsets, which a full save changes);
// - a warning from parsing a content stream, when qpdf had to guess stream lengths or rebuild
//   the cross-reference table of the input: our reader recovers such a stream by its own rule
//   (up to the next endstream), so its bytes may differ from the ones qpdf guessed.
// Anything else is a failure.

#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "pdf/core/tests/Document.Test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr int kWorkers = 8;
// The corpora hold nothing bigger; files above this are skipped with a note.
constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;


struct TCheckResult {
  int ExitCode = -1;
  QSet<QString> Warnings;  // normalised
  QByteArray Text;
  bool DamagedStreams = false;  // qpdf had to guess stream lengths or rebuild the xref
};

// A warning from parsing a page's content stream.
bool ContentWarning(const QString& AWarning)
{
  return AWarning.contains(QLatin1String("(content, offset")) ||
         AWarning.contains(QLatin1String("input stream is complete but output may still be valid"));
}

// A warning without its file name, object and offset, numbers replaced by N.
QString NormaliseWarning(QString ALine, const QString& AFile)
{
  ALine.remove(0, 9);  // "WARNING: "
  ALine.replace(AFile, QString());
  static const QRegularExpression location(QStringLiteral("^\\s*(\\([^)]*\\))?\\s*:\\s*"));
  ALine.remove(location);
  // "object stream 1, object 2 0 at offset 33 -> dictionary key /Pages: ..."
  static const QRegularExpression path(QStringLiteral("^[^:]*->\\s*"));
  ALine.remove(path);
  static const QRegularExpression digits(QStringLiteral("\\d+"));
  ALine.replace(digits, QStringLiteral("N"));
  return ALine.trimmed();
}

TCheckResult QpdfCheck(const QString& AFile, const QString& APassword)
{
  QStringList args{QStringLiteral("--check")};
  if (!APassword.isEmpty()) args << QStringLiteral("--password=") + APassword;
  args << AFile;
  // qpdf inflates every stream: the corpus's flate bombs take it 9 GB and most of a minute on a
  // busy machine, so the hang guard leaves room for a parallel run.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), args, {}, 480000);
  TCheckResult result;
  result.ExitCode = r.ExitCode;
  result.Text = r.Stdout + r.Stderr;
  for (const QByteArray& line : result.Text.split('\n'))
    if (line.startsWith("WARNING: ")) result.Warnings.insert(NormaliseWarning(QString::fromUtf8(line), AFile));
  result.DamagedStreams = result.Text.contains("recover stream length") || result.Text.contains("expected endstream") ||
                          result.Text.contains("file is damaged");
  return result;
}

QStringList CorpusPdfs()
{
  QStringList files;
  QDirIterator it(FvTestCorpusDir(), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  return files;
}

}  // namespace

TEST(SaveCorpus, FullSaveOfEveryAcceptedPdfPassesQpdf)
{
  FV_REQUIRE_TOOL("qpdf");
  const QStringList files = CorpusPdfs();
  if (files.isEmpty()) FV_TEST_MISSING("no corpus at " << FvTestCorpusDir().toStdString());
  const QString dir = FvTestTempDir();

  std::mutex lock;
  QStringList failures, notes;
  std::atomic<int> next{0}, saved{0}, skipped{0}, carried{0};

  const auto work = [&]() {
    for (int i = next++; i < files.size(); i = next++) {
      const QString& file = files[i];
      const QString name = file.mid(FvTestCorpusDir().size() + 1);
      const auto fail = [&](const QString& AWhy) {
        std::scoped_lock guard(lock);
        failures << name + QStringLiteral(": ") + AWhy;
      };
      if (QFileInfo(file).size() > kMaxFileSize) {
        std::scoped_lock guard(lock);
        notes << name + QStringLiteral(": skipped, larger than the limit of this test");
        ++skipped;
        continue;
      }
      const QString password = TestPasswordFromName(QFileInfo(file).fileName());
      const TCheckResult in = QpdfCheck(file, password);
      if (in.ExitCode != 0 && in.ExitCode != 3) {
        ++skipped;
        continue;
      }

      std::unique_ptr<TpdfDocument> doc;
      try {
        doc = TpdfDocument::LoadFromBytes(FvTestReadFile(file), password);
      } catch (const EpdfError& e) {
        // The reader refuses it (no header in the first 1024 bytes, a key qpdf guesses): not a
        // matter of saving.
        std::scoped_lock guard(lock);
        notes << name + QStringLiteral(": not opened: ") + e.Message();
        ++skipped;
        continue;
      }
      QByteArray out;
      int32_t pages = 0;
      try {
        pages = doc->PageCount();
        out = doc->SaveToBytes();
      } catch (const Exception& e) {
        // Nothing to write: no page tree and no page object to make one of.
        if (pages == 0 && e.Message() == QLatin1String("Dokument ohne Seiten.")) {
          std::scoped_lock guard(lock);
          notes << name + QStringLiteral(": not written: ") + e.Message();
          ++skipped;
          continue;
        }
        fail(QStringLiteral("save raised: ") + e.Message());
        continue;
      }
      doc.reset();
      const QString outFile = QDir(dir).filePath(QStringLiteral("out%1.pdf").arg(i));
      FvTestWriteFile(outFile, out);
      const TCheckResult check = QpdfCheck(outFile, password);
      if (check.ExitCode == 3) {
        QStringList fresh;
        for (const QString& w : check.Warnings)
          if (!in.Warnings.contains(w) && !(ContentWarning(w) && in.DamagedStreams)) fresh << w;
        if (!fresh.isEmpty())
          fail(QStringLiteral("new warnings: ") + fresh.join(QStringLiteral(" | ")));
        else
          ++carried;
      } else if (check.ExitCode != 0) {
        fail(QStringLiteral("qpdf --check %1: %2").arg(check.ExitCode).arg(QString::fromUtf8(check.Text.right(600))));
      }
      try {
        auto again = TpdfDocument::LoadFromBytes(out, password);
        if (again->Repaired()) fail(QStringLiteral("output needed a repair"));
        if (again->PageCount() != pages)
          fail(QStringLiteral("%1 pages instead of %2").arg(again->PageCount()).arg(pages));
      } catch (const Exception& e) {
        fail(QStringLiteral("output does not open: ") + e.Message());
      }
      QFile::remove(outFile);
      ++saved;
    }
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) workers.emplace_back(work);
  for (std::thread& t : workers) t.join();
  QDir(dir).removeRecursively();

  std::printf("save corpus: %d files, %d saved and checked (%d with warnings the input had), %d skipped\n",
              int(files.size()), saved.load(), carried.load(), skipped.load());
  for (const QString& n : notes) std::printf("  %s\n", qPrintable(n));
  failures.sort();
  EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures:\n" << failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(saved.load(), int(files.size()) * 3 / 4);
}
