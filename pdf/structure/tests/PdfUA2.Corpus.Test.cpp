// The PDF/UA-2 validator against the veraPDF corpus: the clause in each file's name
// (7.2-t29-fail-a) must be found in a fail file and absent from a pass file. The agreement over
// every file is printed; the files that agree are kept in a fixed list so the figure cannot fall.
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.PdfUA2Validate.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

QString UaDir() { return FvTestCorpusDir() + QStringLiteral("/veraPDF-corpus/PDF_UA-2"); }

// Clause from the folder ("7.18.3 Tab order"), verdict from the file name; false for others.
bool ReadName(const QString& APath, QString& AClause, bool& AFail)
{
  static const QRegularExpression name(QStringLiteral("-t\\d+-(pass|fail)-[a-z]+\\.pdf$"));
  const QFileInfo info(APath);
  const auto m = name.match(info.fileName());
  AClause = info.dir().dirName().section(u' ', 0, 0);
  if (!m.hasMatch() || AClause.isEmpty()) return false;
  // A file of a sub-clause kept in its parent's folder (8.9.2.4.7-t01 in 8.9.2.4) names it.
  const QString named = info.fileName().section(QStringLiteral("-t"), 0, 0);
  if (named.startsWith(AClause + u'.')) AClause = named;
  AFail = m.captured(1) == u"fail";
  return true;
}

// Whether the findings on the file agree with its name; ANote says what was found.
bool Agrees(const QString& APath, QString& ANote)
{
  QString clause;
  bool fail = false;
  if (!ReadName(APath, clause, fail)) return false;
  bool found = false;
  try {
    auto doc = TpdfDocument::LoadFromFile(APath);
    for (const TpdfAIssue& issue : PdfUA2Validate(*doc))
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

QStringList CorpusFiles()
{
  QStringList files;
  QDirIterator it(UaDir(), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  return files;
}

#include "PdfUA2.Corpus.Agreeing.inc"

}  // namespace

TEST(PdfUA2Corpus, AgreementPrinted)
{
  const QStringList files = CorpusFiles();
  if (files.isEmpty()) FV_TEST_MISSING(UaDir().toStdString() << " missing");
  int agree = 0;
  for (const QString& file : files) {
    QString note;
    if (Agrees(file, note)) {
      ++agree;
      if (qEnvironmentVariableIsSet("FV_UA_LIST")) std::printf("AGREE %s\n", qPrintable(QFileInfo(file).fileName()));
    } else {
      std::printf("DISAGREE %s %s\n", qPrintable(QFileInfo(file).fileName()), qPrintable(note));
    }
  }
  std::printf("PDF/UA-2 corpus agreement: %d of %lld files\n", agree, static_cast<long long>(files.size()));
  EXPECT_GE(agree, int(std::size(kAgreeing)));
}

TEST(PdfUA2Corpus, KeptFilesAgree)
{
  QHash<QString, QString> byName;
  for (const QString& file : CorpusFiles()) byName.insert(QFileInfo(file).fileName(), file);
  if (byName.isEmpty()) FV_TEST_MISSING(UaDir().toStdString() << " missing");
  for (const char* name : kAgreeing) {
    const QString path = byName.value(QString::fromLatin1(name));
    ASSERT_FALSE(path.isEmpty()) << name;
    QString note;
    EXPECT_TRUE(Agrees(path, note)) << name << ": " << note.toStdString();
  }
}
