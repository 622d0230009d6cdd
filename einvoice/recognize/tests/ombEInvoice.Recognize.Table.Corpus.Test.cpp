// Line items over the recognition test set, judged against each invoice's XML lines: the
// description, quantity, unit, net price, line amount and VAT rate of every line. Hit tables
// per part of the set are kept as baselines.
#include "einvoice/recognize/tests/support/ombEInvoice.RecognitionSet.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "platform/testing/FvTestUtil.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

bool SameDecimal(const QString& AExpected, const QString& AFound) {
  const TeiDecimal a = EiDecimalOf(AExpected), b = EiDecimalOf(AFound);
  return a.HasValue() && b.HasValue() && a == b;
}

// The printed description may carry more than the item name (an article number, a note).
bool HoldsName(const QString& AExpected, const QString& AFound) {
  const QString e = TeiHitTable::Normalized(AExpected);
  return !e.isEmpty() && TeiHitTable::Normalized(AFound).contains(e);
}

// Each true line with the recognised line whose description holds its name, else with the
// recognised line at its own position when that one is still free.
void AddLineHits(TeiHitTable& ATable, const TeiRecognitionCase& ACase, const TeiExtractedInvoice& AFound) {
  const auto& truth = ACase.Truth->Lines();
  const auto& lines = AFound.Lines();
  std::vector<bool> used(lines.size(), false);
  for (size_t i = 0; i < truth.size(); ++i) {
    const TeiInvoiceLine& t = *truth[i];
    int match = -1;
    for (size_t j = 0; j < lines.size() && match < 0; ++j)
      if (!used[j] && HoldsName(t.ItemName, lines[j]->Description())) match = int(j);
    if (match < 0 && i < lines.size() && !used[i]) match = int(i);
    const TeiExtractedLine* line = match >= 0 ? lines[size_t(match)].get() : nullptr;
    if (line) used[size_t(match)] = true;
    const QString name = ACase.Name + u'#' + QString::number(i + 1);
    const auto value = [&](TeiLineKey AKey) { return line ? line->Fields[AKey].Value : QString(); };
    const auto addDecimal = [&](const char* AField, const TeiDecimal& AExpected, TeiLineKey AKey) {
      ATable.Add(QString::fromLatin1(AField), name, AExpected.HasValue() ? AExpected.ToString() : QString(), value(AKey),
                 SameDecimal);
    };
    ATable.Add(QStringLiteral("description"), name, t.ItemName, value(lkDescription), HoldsName);
    addDecimal("quantity", t.Quantity, lkQuantity);
    ATable.Add(QStringLiteral("unit"), name, t.UnitCode, value(lkUnit));
    addDecimal("net-price", t.NetPrice, lkUnitPrice);
    addDecimal("line-amount", t.NetAmount, lkNetAmount);
    addDecimal("vat-rate", t.VatRate, lkVatRate);
  }
}

TEST(RecognizeTableCorpus, LineItemHitTablesKeepTheirBaselines) {
  FV_REQUIRE_TOOL("soffice");
  QStringList problems;
  const auto& set = EiRecognitionSet(problems);
  if (set.empty()) FV_TEST_MISSING(problems.join(u'\n').toStdString());
  QMap<QString, std::shared_ptr<TeiHitTable>> tables;
  int withTable = 0, cases = 0;
  for (const TeiRecognitionCase& c : set) {
    auto& table = tables[c.Set];
    if (!table) table = std::make_shared<TeiHitTable>(QStringLiteral("line-items-") + c.Set);
    const auto found = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
    AddLineHits(*table, c, *found);
    ++cases;
    withTable += found->Lines().empty() ? 0 : 1;
  }
  std::printf("line items found in %d of %d invoices\n", withTable, cases);
  for (const auto& table : tables) {
    std::printf("%s\n", qPrintable(table->Text()));
    table->CheckBaseline();
  }
}

}  // namespace
