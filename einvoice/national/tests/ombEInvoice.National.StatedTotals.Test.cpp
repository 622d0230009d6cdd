// ISDOC, Finvoice and OIOUBL samples of the corpus read with the totals the files state.
#include "einvoice/national/ombEInvoice.Finvoice.h"
#include "einvoice/national/ombEInvoice.Isdoc.h"
#include "einvoice/national/ombEInvoice.Oioubl.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

// Amounts are held as text and parsed to TeiDecimal, so they never pass through a binary
// floating-point number.
struct TStatedTotals {
  const char* Name;
  const char* File;  // below the corpus folder
  // The rows of all three formats share one test body; the reader to call comes with the row.
  std::unique_ptr<TeiInvoice> (*Read)(const TeiXmlDocument&);
  const char* TaxExclusive;  // nullptr: not compared (OIOUBL recomputes it)
  const char* TaxInclusive;
  const char* Payable;
  int Lines;
  // Stands last and has a default, so rows that do not compare it can leave it out.
  const char* TaxTotal = nullptr;  // nullptr: not compared
};

class EiNationalStatedTotalsTest : public testing::TestWithParam<TStatedTotals> {};

// Compares what the reader puts into the model with figures copied into the table, not with a
// second read, so an error that reader and writer share cannot cancel itself out.
TEST_P(EiNationalStatedTotalsTest, ReadsTheTotalsOfTheFile)
{
  const TStatedTotals& c = GetParam();
  const auto inv = c.Read(*TeiXmlDocument::Parse(FvTestReadFile(FvTestCorpusDir() + u'/' + QString::fromLatin1(c.File))));
  // All OIOUBL rows leave this null, and their net amount goes unchecked.
  if (c.TaxExclusive) {
    EXPECT_EQ(inv->TaxExclusiveAmount, TeiDecimal::Parse(QString::fromLatin1(c.TaxExclusive)));
  }
  EXPECT_EQ(inv->TaxInclusiveAmount, TeiDecimal::Parse(QString::fromLatin1(c.TaxInclusive)));
  EXPECT_EQ(inv->PayableAmount, TeiDecimal::Parse(QString::fromLatin1(c.Payable)));
  // The cast avoids comparing a signed with an unsigned number.
  EXPECT_EQ(int(inv->Lines().size()), c.Lines);
  // Compared as formatted text, unlike the amounts above, so the written digits count: the row
  // must say "45.18" just as EiDecimalText gives it.
  if (c.TaxTotal) {
    EXPECT_EQ(EiDecimalText(inv->TaxTotal).toStdString(), c.TaxTotal);
  }
}

// The rows are chosen so that totals cannot stand in for one another. In IsdocExample1 351.40 +
// 45.18 = 396.58, yet 0 is payable; in FinvoiceReverseCharge net and gross are both 563.50 but
// 463.50 is payable, 100.00 less. The credit note must keep its negative signs: -100.00 net and
// -125.50 gross.
const TStatedTotals kStatedTotals[] = {
    // Deposits already taxed: the file's own tax total is what is left, 2.51.
    {"IsdocExample1", "national/isdoc/test/example1.isdoc", EiReadIsdoc, "351.40", "396.58", "0", 3, "45.18"},
    {"IsdocExample2", "national/isdoc/test/example2.isdoc", EiReadIsdoc, "351.40", "396.58", "0", 3, "45.18"},
    {"FinvoiceInvoice", "national/finvoice-gobl/invoice.xml", EiReadFinvoice, "872.00", "1088.36", "1088.36", 2},
    {"FinvoiceCreditNote", "national/finvoice-gobl/credit-note.xml", EiReadFinvoice, "-100.00", "-125.50", "-125.50", 1},
    {"FinvoiceReverseCharge", "national/finvoice-gobl/reverse-charge.xml", EiReadFinvoice, "563.50", "563.50", "463.50", 1},
    {"OioublInvoice", "national/oioubl-gobl/examples/out/invoice.xml", EiReadOioubl, nullptr, "6312.50", "6312.50", 2},
    {"OioublExcise", "national/oioubl-gobl/test/data/convert/out/excise-charge_real.xml", EiReadOioubl, nullptr, "1562.50",
     "1462.50", 1},
    {"OioublUsed", "national/oioubl-gobl/test/data/parse/used-invoice_real.xml", EiReadOioubl, nullptr, "7000.00", "6969.00", 1},
    {"OioublNegativeRounding", "national/oioubl-gobl/test/data/parse/negative-rounding_real.xml", EiReadOioubl, nullptr, "113.62",
     "113.62", 4},
};

INSTANTIATE_TEST_SUITE_P(National, EiNationalStatedTotalsTest, testing::ValuesIn(kStatedTotals),
                         [](const auto& I) { return std::string(I.param.Name); });
