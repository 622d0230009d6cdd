// The table step on invoices that LibreOffice prints from HTML (make-table-invoices.py, made
// at test time into the build folder): 150 lines over five pages, subtotal and group-header
// rows, a table without rules, right-aligned numbers under left-aligned headers, an English
// table. The line items are compared with the lines the HTML was written from; the hit table
// of each invoice is kept as a baseline (FV_UPDATE_BASELINES=1 rewrites it).
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "einvoice/recognize/ombEInvoice.SupplierMemory.h"
#include "einvoice/recognize/tests/ombEInvoice.LineHits.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

const QString kScript = QStringLiteral(FV_SOURCE_DIR "/einvoice/recognize/tests/make-table-invoices.py");
const QString kBaselines = QStringLiteral(FV_SOURCE_DIR "/einvoice/recognize/tests/data/table-invoices");

// The folder of the made invoices beside the test program (the script makes them again when
// it changed).
QString InvoiceDir() {
  static const QString dir = [] {
    const QString out =
        QString::fromStdString(std::filesystem::canonical("/proc/self/exe").parent_path().string()) + QStringLiteral("/table-invoices");
    const TFvToolResult r = FvTestRunTool(QStringLiteral("/usr/bin/python3"), {kScript, out}, {}, 600000);
    if (r.ExitCode != 0) {
      ADD_FAILURE() << "make-table-invoices.py: " << r.Stderr.toStdString();
      return QString();
    }
    return out;
  }();
  return dir;
}

std::vector<TeiTruthLine> TruthOf(const QString& AFile) {
  std::vector<TeiTruthLine> lines;
  const QJsonArray array = QJsonDocument::fromJson(FvTestReadFile(AFile)).object().value(u"lines").toArray();
  for (const QJsonValue& v : array) {
    const QJsonObject o = v.toObject();
    lines.push_back({o.value(u"description").toString(), o.value(u"quantity").toString(), o.value(u"unit").toString(),
                     o.value(u"price").toString(), o.value(u"amount").toString(), o.value(u"vat").toString()});
  }
  return lines;
}

class TablePdf : public testing::TestWithParam<const char*> {};

TEST_P(TablePdf, LineItemsAgainstTheirSource) {
  FV_REQUIRE_TOOL("soffice");
  const QString dir = InvoiceDir();
  ASSERT_FALSE(dir.isEmpty());
  const QString name = QString::fromLatin1(GetParam());
  const auto doc = TpdfDocument::LoadFromFile(dir + u'/' + name + QStringLiteral(".pdf"));
  auto layout = EiLayoutOfDocument(doc.get());
  layout->FileName = name + QStringLiteral(".pdf");
  // FV_TABLE_TRACE=1 prints the table step's trace.
  QStringList trace;
  if (!qEnvironmentVariableIsEmpty("FV_TABLE_TRACE")) EiTableTrace = &trace;
  const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  EiTableTrace = nullptr;
  for (const QString& t : trace) std::printf("%s\n", qPrintable(t));
  const std::vector<TeiTruthLine> truth = TruthOf(dir + u'/' + name + QStringLiteral(".json"));
  ASSERT_FALSE(truth.empty());
  TeiLineHits hits;
  hits.Add(*inv, truth);
  const QString table = hits.Table();
  std::printf("%s\n%s", qPrintable(name), qPrintable(table));
  EXPECT_TRUE(hits.MatchesBaseline(kBaselines + u'/' + name + QStringLiteral(".hits")));
  // Every line of the source is found, whatever else the baseline says.
  EXPECT_EQ(inv->Lines().size(), truth.size()) << table.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Invoices, TablePdf,
                         testing::Values("table-long-150", "table-groups", "table-norules", "table-rightaligned",
                                         "table-english"),
                         [](const auto& I) {
                           std::string s = I.param;
                           for (char& c : s)
                             if (c == '-') c = '_';
                           return s;
                         });

std::unique_ptr<TeiExtractedInvoice> Recognised(const QString& AName) {
  const auto doc = TpdfDocument::LoadFromFile(InvoiceDir() + u'/' + AName + QStringLiteral(".pdf"));
  auto layout = EiLayoutOfDocument(doc.get());
  layout->FileName = AName + QStringLiteral(".pdf");
  return EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
}

// A confirmed capture of the first invoice is recorded; the supplier's second invoice shows
// neither bank account nor due date and gets both from the memory.
TEST(SupplierMemoryPdf, SecondInvoiceOfTheIssuerGetsIbanAndTerms) {
  FV_REQUIRE_TOOL("soffice");
  ASSERT_FALSE(InvoiceDir().isEmpty());
  auto storage = std::make_shared<TeiMemorySupplierStorage>();
  EiSetSupplierStorage(storage);
  auto first = Recognised(QStringLiteral("supplier-first"));
  EXPECT_EQ(first->Get(fkIban), "DE02120300000000202051");
  first->Confirmed = true;
  ASSERT_TRUE(EiRememberSupplier(first.get()));
  const auto second = Recognised(QStringLiteral("supplier-second"));
  EiSetSupplierStorage(nullptr);
  EXPECT_EQ(second->Get(fkIban), "DE02120300000000202051");
  EXPECT_EQ(second->Fields[fkIban].Rule, "supplier");
  EXPECT_EQ(second->Get(fkBic), "BYLADEM1001");
  EXPECT_EQ(second->Get(fkIssueDate), "2024-05-02");
  EXPECT_EQ(second->Get(fkDueDate), "2024-06-01");  // the first invoice's 30 days
  EXPECT_EQ(second->Fields[fkDueDate].Rule, "supplier-terms");
  ASSERT_EQ(storage->Keys(), QStringList({"iban:DE02120300000000202051", "vat:DE136695976"}));
  FV_REQUIRE_TOOL("jq");
  for (const QString& key : storage->Keys()) {
    QString text;
    storage->Read(key, text);
    const TFvToolResult jq =
        FvTestRunTool(QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral("[.vatId,.iban,.termsDays,.seen]|@tsv")}, text.toUtf8());
    EXPECT_EQ(jq.Stdout.trimmed(), "DE136695976\tDE02120300000000202051\t30\t1") << key.toStdString();
  }
}

}  // namespace
