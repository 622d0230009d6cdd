// The annotation and form folders of the veraPDF corpus after our conversion, judged by our
// own validator: a fail file's clause is silent afterwards, a pass file gains no finding, and
// the share of files without any finding is printed per folder.
#include "pdf/pdfa/Folvane.PdfA.Convert.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Folder has two jobs: it is the path searched under the corpus, and its PDF_A- part tells the
// test which flavour to convert to and validate against. Name becomes the suffix of the test's
// name, so it must be plain letters and digits and unique in the table.
struct TFolderCase {
  const char* Name;
  const char* Folder;  // under the corpus's flavour folder
};

class PdfAConvertAnnotsCorpus : public testing::TestWithParam<TFolderCase> {};

QSet<QString> Clauses(const std::vector<TpdfAIssue>& AIssues)
{
  QSet<QString> out;
  for (const TpdfAIssue& i : AIssues) {
    out.insert(i.Clause);
    out.insert(i.Clause + QStringLiteral(".%1").arg(i.Test));
  }
  return out;
}

TEST_P(PdfAConvertAnnotsCorpus, FailClausesSilentPassFilesGainNothing)
{
  const QString folder = FvTestCorpusDir() + QStringLiteral("/veraPDF-corpus/") + QLatin1String(GetParam().Folder);
  if (!QDir(folder).exists()) FV_TEST_MISSING("no corpus folder " << folder.toStdString());
  // The pattern needs a slash on both sides of the flavour, which is why a slash is appended to
  // the folder before matching. "PDF_A-2b/6.3 Annotations" yields "2b", and "PDF_A-4/..." yields
  // "4".
  static const QRegularExpression kFlavour(QStringLiteral("/PDF_A-(\\d[a-z]?)/"));
  // A name ending in "6-3-2-t01-fail-a.pdf" gives "6-3-2" and "fail"; the dashes then become dots
  // to match the validator's clause numbers.
  static const QRegularExpression kName(QStringLiteral("(\\d+(?:-\\d+)*)-t\\d+-(pass|fail)-[a-z]+\\.pdf$"));
  TpdfAFlavour flavour;
  ASSERT_TRUE(TpdfAFlavour::TryParse(kFlavour.match(folder + u'/').captured(1), flavour));
  int files = 0, cleanBefore = 0, cleanAfter = 0;
  QDirIterator it(folder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const auto m = kName.match(path);
    if (!m.hasMatch()) continue;
    SCOPED_TRACE(path.toStdString());
    const QString clause = m.captured(1).replace(u'-', u'.');
    const bool fail = m.captured(2) == u"fail";
    std::unique_ptr<TpdfDocument> doc;
    try {
      doc = TpdfDocument::LoadFromFile(path);
    } catch (const Exception&) {
      continue;  // files the corpus keeps broken on purpose
    }
    ++files;
    // Validation has to come before the conversion, because PdfAConvert changes this same document
    // in place.
    const std::vector<TpdfAIssue> before = PdfAValidate(*doc, flavour);
    cleanBefore += before.empty();
    PdfAConvert(*doc, flavour);
    // The result is written and loaded again, so the second validation judges the saved bytes and
    // not the objects in memory.
    auto again = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
    const std::vector<TpdfAIssue> after = PdfAValidate(*again, flavour);
    cleanAfter += after.empty();
    const QSet<QString> found = Clauses(after);
    if (fail) {
      QString what;
      for (const TpdfAIssue& i : after) what += i.Rule() + u' ' + i.Message + u';';
      // For a fail file just the clause in its name must be silent; findings of other clauses are
      // printed in the message only if this check fails.
      EXPECT_FALSE(found.contains(clause)) << "clause " << clause.toStdString() << " still found: " << what.toStdString();
    } else {
      // A pass file may already have findings before the conversion, so the set difference counts
      // only what was added.
      const QSet<QString> gained = found - Clauses(before);
      EXPECT_TRUE(gained.isEmpty()) << "gained " << QStringList(gained.values()).join(u' ').toStdString();
    }
  }
  // A folder without a single loadable, matching file would otherwise pass without having checked
  // anything.
  ASSERT_GT(files, 0);
  std::printf("%s: %d files, without findings %d before and %d after conversion\n", GetParam().Folder, files,
              cleanBefore, cleanAfter);
}

const TFolderCase kFolders[] = {
    {"TwoAnnotations", "PDF_A-2b/6.3 Annotations"},
    {"TwoForms", "PDF_A-2b/6.4 Interactive forms"},
    {"FourAnnotations", "PDF_A-4/6.3 Annotations"},
    {"FourForms", "PDF_A-4/6.4 Interactive forms"},
};

INSTANTIATE_TEST_SUITE_P(Folders, PdfAConvertAnnotsCorpus, testing::ValuesIn(kFolders),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
