// The PDF/UA-1 and PDF/UA-2 validators against the veraPDF corpus: the clause in each file's
// name (7.2-t29-fail-a) must be found in a fail file and absent from a pass file. The agreement
// over every file is printed; the files that agree are kept in fixed lists so the figures cannot
// fall.
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.PdfUA2Validate.h"
#include "pdf/structure/Folvane.PdfUAValidate.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <span>

namespace ua1 {
#include "PdfUA.Corpus.Agreeing.inc"
}  // namespace ua1
namespace ua2 {
#include "PdfUA2.Corpus.Agreeing.inc"
}  // namespace ua2

namespace {

struct TUaCase {
  const char* Name;
  const char* Folder;  // below veraPDF-corpus
  std::vector<TpdfAIssue> (*Validate)(TpdfDocument&);
  std::span<const char* const> Agreeing;
  // PDF/UA-2 keeps files of a sub-clause in the parent's folder (8.9.2.4.7-t01 in 8.9.2.4).
  bool SubClauseInName;
};

QString UaDir(const TUaCase& C) { return FvTestCorpusDir() + QStringLiteral("/veraPDF-corpus/") + QLatin1StringView(C.Folder); }

// Clause from the folder ("7.18.3 Tab order") or the name, verdict from the file name; false
// for other files.
bool ReadName(const TUaCase& C, const QString& APath, QString& AClause, bool& AFail)
{
  static const QRegularExpression name(QStringLiteral("-t\\d+-(pass|fail)-[a-z]+\\.pdf$"));
  const QFileInfo info(APath);
  const auto m = name.match(info.fileName());
  AClause = info.dir().dirName().section(u' ', 0, 0);
  if (!m.hasMatch() || AClause.isEmpty()) return false;
  if (C.SubClauseInName) {
    const QString named = info.fileName().section(QStringLiteral("-t"), 0, 0);
    if (named.startsWith(AClause + u'.')) AClause = named;
  }
  AFail = m.captured(1) == u"fail";
  return true;
}

// Whether the findings on the file agree with its name; ANote says what was found.
bool Agrees(const TUaCase& C, const QString& APath, QString& ANote)
{
  QString clause;
  bool fail = false;
  if (!ReadName(C, APath, clause, fail)) return false;
  bool found = false;
  try {
    auto doc = TpdfDocument::LoadFromFile(APath);
    for (const TpdfAIssue& issue : C.Validate(*doc))
      if (issue.Clause == clause) {
        found = true;
        ANote = issue.Rule() + u' ' + issue.Message;
      }
  } catch (const Exception& e) {
    ANote = QStringLiteral("raised: ") + e.Message();
    return false;
  }
  return found == fail;
}

QStringList CorpusFiles(const TUaCase& C)
{
  QStringList files;
  QDirIterator it(UaDir(C), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  return files;
}

class PdfUACorpus : public testing::TestWithParam<TUaCase> {};

TEST_P(PdfUACorpus, AgreementPrinted)
{
  const TUaCase& c = GetParam();
  const QStringList files = CorpusFiles(c);
  if (files.isEmpty()) FV_TEST_MISSING(UaDir(c).toStdString() << " missing");
  int agree = 0;
  for (const QString& file : files) {
    QString note;
    if (Agrees(c, file, note)) {
      ++agree;
      if (qEnvironmentVariableIsSet("FV_UA_LIST")) std::printf("AGREE %s\n", qPrintable(QFileInfo(file).fileName()));
    } else {
      std::printf("DISAGREE %s %s\n", qPrintable(QFileInfo(file).fileName()), qPrintable(note));
    }
  }
  std::printf("%s corpus agreement: %d of %lld files\n", c.Folder, agree, static_cast<long long>(files.size()));
  EXPECT_GE(agree, int(c.Agreeing.size()));
}

TEST_P(PdfUACorpus, KeptFilesAgree)
{
  const TUaCase& c = GetParam();
  QHash<QString, QString> byName;
  for (const QString& file : CorpusFiles(c)) byName.insert(QFileInfo(file).fileName(), file);
  if (byName.isEmpty()) FV_TEST_MISSING(UaDir(c).toStdString() << " missing");
  for (const char* name : c.Agreeing) {
    const QString path = byName.value(QString::fromLatin1(name));
    ASSERT_FALSE(path.isEmpty()) << name;
    QString note;
    EXPECT_TRUE(Agrees(c, path, note)) << name << ": " << note.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, PdfUACorpus,
                         testing::Values(TUaCase{"Ua1", "PDF_UA-1", &PdfUAValidate, ua1::kAgreeing, false},
                                         TUaCase{"Ua2", "PDF_UA-2", &PdfUA2Validate, ua2::kAgreeing, true}),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
