// Every FatturaPA and Facturae document of the public corpora: it reads, writing it and
// reading it back gives the same model, and what the writer makes is valid against the
// national schema wherever the source itself is.
#include "einvoice/model/tests/support/ombEInvoice.ModelCompare.h"
#include "einvoice/national/tests/ombEInvoice.National.TestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

// Corpus files that are not well-formed on purpose or by accident of the source.
static const char* const kBrokenFiles[] = {
    "zugferd-corpus/fatturaPA/eigor/valid/con-ritenuta-acconto-e-cassa-previdenziale.xml",  // truncated
};

// Compares the whole path relative to the corpus folder, with forward slashes; a file of the same
// name in another folder is not excused.
static bool IsBroken(const QString& ARelative)
{
  for (const char* b : kBrokenFiles)
    if (ARelative == QLatin1StringView(b)) return true;
  return false;
}

class EiNationalCorpusTest : public testing::TestWithParam<TNationalFormat> {};

// Works in two passes: first each document is read, written and read back, then sources and
// written documents are validated in two batches. The source's own schema result decides whether
// the written one is judged.
TEST_P(EiNationalCorpusTest, ReadsWritesValidAndReadsBackTheSameModel)
{
  const TNationalFormat& format = GetParam();
  const QDir base(FvTestCorpusDir());
  QStringList paths;
  for (const char* folder : format.Folders) {
    QDirIterator it(FvTestCorpusDir() + QLatin1Char('/') + QString::fromLatin1(folder), {QStringLiteral("*.xml"), QStringLiteral("*.isdoc")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) paths << it.next();
  }
  // QDirIterator promises no order; sorting keeps the failure list the same from run to run.
  paths.sort();
  QStringList failures, sources, outputs;
  QHash<QString, QString> sourceOf;
  const QString outDir = FvTestTempDir();
  int count = 0;
  for (const QString& path : paths) {
    const QString rel = base.relativeFilePath(path);
    std::unique_ptr<TeiXmlDocument> doc;
    try {
      doc = TeiXmlDocument::Parse(FvTestReadFile(path));
    } catch (const EeiXmlError& e) {
      // A file that does not parse is a failure unless it is listed in kBrokenFiles. Either way it
      // is skipped and not counted.
      if (!IsBroken(rel)) failures << rel + QStringLiteral(": ") + e.Message();
      continue;
    }
    // The folders may hold XML of other kinds, so the format's own detection decides what is
    // tested.
    if (!format.Is(doc.get())) continue;
    ++count;
    try {
      const std::unique_ptr<TeiInvoice> first = format.Read(*doc);
      QByteArray bytes;
      // Warnings are not asked for here; what the format loses shows in the model comparison.
      const std::unique_ptr<TeiInvoice> second = format.Read(*NationalWriteAndParse(format, *first, nullptr, &bytes));
      NationalChangeAsWritten(format, *first, *second);
      const QStringList diff = EiCompareInvoices(*first, *second);
      if (!diff.isEmpty()) failures << rel + QStringLiteral(":\n    ") + diff.join(QStringLiteral("\n    "));
      // Puts the whole relative path into the file name, a/b.xml becoming a_b.xml, because files
      // of the same name from different folders would overwrite each other in the one output
      // folder.
      const QString out = outDir + QLatin1Char('/') + QString(rel).replace(QLatin1Char('/'), QLatin1Char('_'));
      ASSERT_TRUE(FvTestWriteFile(out, bytes));
      // Source and output are added together and after the write, so a document that threw is in
      // neither list.
      sources << path;
      outputs << out;
      sourceOf.insert(out, path);
    } catch (const Exception& e) {
      failures << rel + QStringLiteral(": ") + e.Message();
    }
  }
  // Without this a missing corpus folder or a detection that accepts nothing would pass as a test
  // without failures.
  ASSERT_GT(count, 0) << "no " << format.Name << " documents in the corpus";
  const QHash<QString, QString> sourceErrors = NationalSchemaErrors(format, sources);
  const QHash<QString, QString> outputErrors = NationalSchemaErrors(format, outputs);
  // The empty key holds an error that belongs to no single file; it must fail the test, not excuse
  // a document.
  for (const QHash<QString, QString>* e : {&sourceErrors, &outputErrors})
    if (e->contains(QString())) failures << e->value(QString());
  int checked = 0;
  for (const QString& out : outputs) {
    // A source that its own schema refuses cannot be expected to give a valid copy, so its output
    // is not judged.
    if (sourceErrors.contains(sourceOf.value(out))) continue;
    ++checked;
    if (outputErrors.contains(out)) failures << sourceOf.value(out) + QStringLiteral(" written: ") + outputErrors.value(out);
  }
  // For a format without a schema both error maps are empty, so all outputs count as checked and
  // this still holds.
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures in " << count << " documents:\n"
                                  << failures.join(QLatin1Char('\n')).toStdString();
  // Both numbers go into the test report, where a shrinking corpus or a growing share of invalid
  // sources can be seen.
  RecordProperty("documents", count);
  RecordProperty("schema_checked", checked);
}

INSTANTIATE_TEST_SUITE_P(Corpus, EiNationalCorpusTest, testing::ValuesIn(NationalFormats()),
                         [](const auto& I) { return std::string(I.param.Name); });
