// Damaged and hostile files of the public corpus replay through the renderer's fuzz harness
// (every page rendered onto a checking device) without a crash or an open frame.

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

TEST(RenderFuzz, HostileCorpusFilesReplay)
{
  const QString replay = QStringLiteral(FV_BINARY_DIR) + QStringLiteral("/pdf/render/fv_fuzz_pdf_render_replay");
  ASSERT_TRUE(QFile::exists(replay)) << replay.toStdString();
  QStringList files;
  for (const char* dir : {"qpdf-qtest/qpdf/qtest/qpdf", "pdfjs-test-pdfs", "hostile-found"}) {
    QDirIterator it(FvTestCorpusDir() + u'/' + QLatin1String(dir), {"*.pdf", "*.fuzz"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      if (QFileInfo(f).size() < 400000) files << f;
    }
  }
  files.sort();
  ASSERT_GT(files.size(), 100);
  const TFvToolResult r = FvTestRunTool(replay, files, {}, 600000);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.right(2000).toStdString();
}
