// Every UBL invoice and credit note of the public corpora: it reads, writing it and reading it
// back gives the same model, and what the writer makes is valid against the UBL 2.1 schemas.
#include "einvoice/model/tests/support/ombEInvoice.ModelCompare.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "einvoice/xml/tests/ombEInvoice.Ubl.TestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

// Corpus files that are not well-formed on purpose.
static const char* const kBrokenFiles[] = {
    "kosit-validator-config-xrechnung/src/test/instances/ubl007.xml",  // truncated
};

static bool IsBroken(const QString& ARelative)
{
  for (const char* b : kBrokenFiles)
    if (ARelative == QLatin1StringView(b)) return true;
  return false;
}

struct TUblCorpusFile {
  QString Relative;
  std::unique_ptr<TeiXmlDocument> Document;
};

// The UBL documents under a corpus folder, sorted by path. Parse errors other than the known
// broken files are reported in AErrors.
static std::vector<TUblCorpusFile> UblFilesUnder(const QString& AFolder, QStringList& AErrors)
{
  QStringList paths;
  const QDir base(FvTestCorpusDir());
  QDirIterator it(FvTestCorpusDir() + QLatin1Char('/') + AFolder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) paths << it.next();
  paths.sort();
  std::vector<TUblCorpusFile> r;
  for (const QString& path : paths) {
    const QByteArray data = FvTestReadFile(path);
    if (!data.contains(":Invoice-2") && !data.contains(":CreditNote-2")) continue;
    const QString rel = base.relativeFilePath(path);
    if (IsBroken(rel)) continue;
    try {
      auto doc = TeiXmlDocument::Parse(data);
      if (EiIsUbl(doc.get())) r.push_back(TUblCorpusFile{rel, std::move(doc)});
    } catch (const EeiXmlError& e) {
      if (path.endsWith(u".xml", Qt::CaseInsensitive)) AErrors << rel + QStringLiteral(": ") + e.Message();
    }
  }
  return r;
}

struct TUblCorpusCase { const char* Name; const char* Folder; };
class EiUblCorpusTest : public testing::TestWithParam<TUblCorpusCase> {};

// Written documents are held to the schema where the source itself is valid and keeps its form
// (a CreditNote whose type code is an invoice code is written as an Invoice, whose schema asks
// for more than the source may give).
TEST_P(EiUblCorpusTest, ReadsWritesValidUblAndReadsBackTheSameModel)
{
  QStringList failures;
  const std::vector<TUblCorpusFile> files = UblFilesUnder(QString::fromLatin1(GetParam().Folder), failures);
  ASSERT_FALSE(files.empty()) << "no UBL documents under " << GetParam().Folder;
  const QString outDir = FvTestTempDir();
  QStringList sources[2], outputs[2];  // by form: invoice, credit note
  QHash<QString, QString> sourceOf;
  for (const TUblCorpusFile& f : files) {
    try {
      const std::unique_ptr<TeiInvoice> first = EiReadUbl(*f.Document);
      const std::unique_ptr<TeiXmlDocument> written = EiWriteUbl(*first);
      const QByteArray bytes = written->SaveToBytes(true);
      const std::unique_ptr<TeiInvoice> second = EiReadUbl(*TeiXmlDocument::Parse(bytes));
      const QStringList diff = EiCompareInvoices(*first, *second, EiUblRoundTripLosses(*first));
      if (!diff.isEmpty()) failures << f.Relative + QStringLiteral(":\n    ") + diff.join(QStringLiteral("\n    "));
      const bool sourceCredit = f.Document->Root()->LocalName() == u"CreditNote";
      const bool outputCredit = written->Root()->LocalName() == u"CreditNote";
      if (sourceCredit != outputCredit) continue;
      const QString out = outDir + QLatin1Char('/') + QString(f.Relative).replace(QLatin1Char('/'), QLatin1Char('_'));
      ASSERT_TRUE(FvTestWriteFile(out, bytes));
      const QString source = FvTestCorpusDir() + QLatin1Char('/') + f.Relative;
      sources[sourceCredit] << source;
      outputs[outputCredit] << out;
      sourceOf.insert(out, source);
    } catch (const Exception& e) {
      failures << f.Relative + QStringLiteral(": ") + e.Message();
    }
  }
  int checked = 0;
  for (const bool credit : {false, true}) {
    const QHash<QString, QString> sourceErrors = EiUblSchemaErrors(sources[credit], credit);
    const QHash<QString, QString> outputErrors = EiUblSchemaErrors(outputs[credit], credit);
    for (const QHash<QString, QString>* e : {&sourceErrors, &outputErrors})
      if (e->contains(QString())) failures << e->value(QString());
    for (const QString& out : outputs[credit]) {
      if (sourceErrors.contains(sourceOf.value(out))) continue;
      ++checked;
      if (outputErrors.contains(out)) failures << out + QStringLiteral(": ") + outputErrors.value(out);
    }
  }
  EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures in " << files.size() << " documents:\n"
                                  << failures.join(QLatin1Char('\n')).toStdString();
  RecordProperty("documents", int(files.size()));
  RecordProperty("schema_checked", checked);
}

const TUblCorpusCase kUblCorpusFolders[] = {
    {"XRechnungTestsuite", "xrechnung-testsuite"},
    {"En16931Cen", "en16931-cen"},
    {"PeppolBis", "peppol-bis-invoice-3"},
    {"KositValidatorConfig", "kosit-validator-config-xrechnung"},
    {"National", "national"},
    {"ZugferdCorpus", "zugferd-corpus"},
};
INSTANTIATE_TEST_SUITE_P(Corpus, EiUblCorpusTest, testing::ValuesIn(kUblCorpusFolders),
                         [](const auto& I) { return std::string(I.param.Name); });
