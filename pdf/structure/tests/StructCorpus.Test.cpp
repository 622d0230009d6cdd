// The structure tree against pdfinfo -struct-text on the tagged PDF/UA test files and on
// tagged LibreOffice exports: same standard types, same nesting, same text per element with
// white space folded away.
#include "StructOracle.h"

#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>

namespace {

// Files where poppler and a correct reading part, by name.
const QHash<QString, const char*> kExcluded{
    {"7.1-t01-fail-a.pdf", "tagged content and an artifact interleaved on purpose: the two readers split it apart"},
    {"7.1-t02-fail-a.pdf", "tagged content and an artifact interleaved on purpose: the two readers split it apart"},
    {"7.2-t30-fail-a.pdf", "ActualText on marked content: our text has it in place of the glyphs, poppler the glyphs"},
    {"7.2-t30-pass-a.pdf", "ActualText on marked content: our text has it in place of the glyphs, poppler the glyphs"},
    {"7.2-t30-pass-b.pdf", "ActualText on marked content: our text has it in place of the glyphs, poppler the glyphs"},
    {"7.21.7-t01-fail-a.pdf", "unusable ToUnicode map on purpose: poppler prints its codes, we fall back to glyph names"},
    {"8.4.5.8-t01-fail-a.pdf", "unusable ToUnicode map on purpose: poppler prints its codes, we fall back to glyph names"},
    {"7.21.7-t02-fail-a.pdf", "ToUnicode maps to U+0000 on purpose: poppler drops it"},
    {"8.4.5.8-t02-fail-a.pdf", "ToUnicode maps to U+0000 on purpose: poppler drops it"},
    {"7.21.7-t02-fail-b.pdf", "ToUnicode maps to U+FFFE on purpose: poppler prints U+FFFD"},
    {"8.4.5.8-t02-fail-b.pdf", "ToUnicode maps to U+FFFE on purpose: poppler prints U+FFFD"},
    {"8.2.4-t03-fail-b.pdf", "a role map inside one namespace on purpose: poppler drops the element, we follow the map"},
};

// Name becomes the test name, so it must be unique and free of characters such as the hyphens and
// slashes found in the folders.
struct TCorpusCase {
  const char* Name;
  const char* Folder;  // below the corpus, or below the source folder when Local
  bool Local;
};

class PdfStructCorpusTest : public testing::TestWithParam<TCorpusCase> {};

// Searches subfolders too. The directory iterator promises no order, so sorting keeps the list of
// failures the same from run to run.
QStringList PdfFiles(const QString& AFolder)
{
  QStringList files;
  QDirIterator it(AFolder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  return files;
}

}  // namespace

// Differences are collected and reported together at the end, so one bad file does not hide the
// others in the folder.
TEST_P(PdfStructCorpusTest, AgreesWithPdfinfo)
{
  FV_REQUIRE_TOOL("pdfinfo");
  const TCorpusCase& c = GetParam();
  const QString folder = c.Local ? QStringLiteral(FV_SOURCE_DIR "/pdf/structure/tests/data/") + QString::fromUtf8(c.Folder)
                                 : FvTestCorpusDir() + u'/' + QString::fromUtf8(c.Folder);
  if (!QFileInfo(folder).isDir()) FV_TEST_MISSING(folder.toStdString() << " missing");
  int compared = 0;
  QStringList failures;
  for (const QString& file : PdfFiles(folder)) {
    const QString name = QFileInfo(file).fileName();
    // The exclusion goes by bare file name, so an entry applies in whichever folder a file of that
    // name turns up.
    if (kExcluded.contains(name)) continue;
    const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-struct-text"), file});
    // Without a tree from pdfinfo there is nothing to compare with, so the file counts neither as
    // compared nor as failed.
    if (r.ExitCode != 0 || r.Stdout.trimmed().isEmpty()) continue;  // poppler does not read it
    const std::unique_ptr<TStructNode> expected = ParsePdfinfoStruct(r.Stdout);
    std::unique_ptr<TpdfDocument> doc;
    // A file that pdfinfo could read but this loader rejects is a failure, not a skip. It is left
    // out of compared, which counts only files whose trees were set side by side.
    try {
      doc = TpdfDocument::LoadFromFile(file);
    } catch (const EpdfError& e) {
      failures << name + QStringLiteral(": not opened: ") + e.Message();
      continue;
    }
    // The tree works on a plain pointer to the document. doc is declared before it and so outlives
    // it within each pass of the loop.
    TpdfStructTree tree(doc.get());
    const std::unique_ptr<TStructNode> ours = OurStructNodes(tree);
    const QString diff = CompareStruct(*expected, *ours, true);
    if (!diff.isEmpty()) failures << name + QStringLiteral(": ") + diff;
    ++compared;
  }
  // An empty failure list proves nothing if every file was skipped, so at least one real
  // comparison is required.
  EXPECT_GT(compared, 0);
  EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << compared << " differ:\n"
                                  << failures.join(u'\n').toStdString();
}

// Each folder is one test. The two corpus folders are looked up below FvTestCorpusDir() and can be
// missing on a machine, while the LibreOffice exports are read from the source tree.
INSTANTIATE_TEST_SUITE_P(Struct, PdfStructCorpusTest,
                         testing::ValuesIn(std::vector<TCorpusCase>{
                             {"PdfUa1", "veraPDF-corpus/PDF_UA-1", false},
                             {"PdfUa2", "veraPDF-corpus/PDF_UA-2", false},
                             {"LibreOffice", "libreoffice", true},
                         }),
                         [](const auto& I) { return std::string(I.param.Name); });
