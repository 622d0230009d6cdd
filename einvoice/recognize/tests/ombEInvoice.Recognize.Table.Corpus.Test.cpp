// Line items over the recognition test set, judged against each invoice's XML lines: the
// description, quantity, unit, net price, line amount and VAT rate of every line. Hit tables
// per part of the set are kept as baselines.
#include "einvoice/recognize/tests/support/ombEInvoice.RecognitionSet.h"

#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "platform/testing/FvTestUtil.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

TEST(RecognizeTableCorpus, LineItemHitTablesKeepTheirBaselines) {
  FV_REQUIRE_TOOL("soffice");
  QStringList problems;
  const auto& set = EiRecognitionSet(problems);
  if (set.empty()) FV_TEST_MISSING(problems.join(u'\n').toStdString());
  QMap<QString, std::shared_ptr<TeiHitTable>> tables;
  QMap<QString, TeiMissCauses> causes;
  int withTable = 0, cases = 0;
  // FV_TABLE_TRACE=<case> prints the table step's trace of that case.
  const QString traced = qEnvironmentVariable("FV_TABLE_TRACE");
  for (const TeiRecognitionCase& c : set) {
    auto& table = tables[c.Set];
    if (!table) table = std::make_shared<TeiHitTable>(QStringLiteral("line-items-") + c.Set);
    QStringList trace;
    if (c.Name == traced) EiTableTrace = &trace;
    const auto found = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
    EiTableTrace = nullptr;
    for (const QString& t : trace) std::printf("%s\n", qPrintable(t));
    EiAddLineHits(*table, c.Name, *c.Truth, *found, true, &causes[c.Set], c.Layout->Text());
    ++cases;
    withTable += found->Lines().empty() ? 0 : 1;
  }
  std::printf("line items found in %d of %d invoices\n", withTable, cases);
  for (auto it = tables.begin(); it != tables.end(); ++it) {
    std::printf("%s%s\n", qPrintable(it.value()->Text()), qPrintable(causes[it.key()].Text()));
    it.value()->CheckBaseline();
  }
}

}  // namespace
