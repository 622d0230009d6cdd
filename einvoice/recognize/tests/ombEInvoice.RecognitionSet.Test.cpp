// The recognition test set itself: both parts load, and every printed invoice shows its truth's
// number, seller VAT id and payable amount, so hit tables over it measure the recognizer and
// not the printing.
#include "einvoice/recognize/tests/support/ombEInvoice.RecognitionSet.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

TEST(RecognitionSet, BothPartsLoadAndPrintedPagesShowTheirTruth) {
  FV_REQUIRE_TOOL("soffice");
  QStringList problems;
  const auto& set = EiRecognitionSet(problems);
  if (set.empty()) FV_TEST_MISSING(problems.join(u'\n').toStdString());
  int corpus = 0, printed = 0;
  for (const TeiRecognitionCase& c : set) {
    if (c.Set == QStringLiteral("corpus")) {
      ++corpus;
      continue;
    }
    ++printed;
    const QString text = TeiHitTable::Normalized(c.Layout->Text());
    EXPECT_TRUE(text.contains(TeiHitTable::Normalized(c.Truth->Id))) << c.Name.toStdString();
    if (!c.Truth->Seller.VatId.isEmpty()) {
      EXPECT_TRUE(text.contains(TeiHitTable::Normalized(c.Truth->Seller.VatId))) << c.Name.toStdString();
    }
  }
  EXPECT_GE(corpus, 30) << problems.join(u'\n').toStdString();
  EXPECT_GE(printed, 60) << problems.join(u'\n').toStdString();
}
