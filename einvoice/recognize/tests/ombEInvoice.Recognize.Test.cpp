/*
 * Tests the frame of the recognition on tiny layouts: whether a document counts as having text,
 * how own party names are compared, and how lines are cut into words. LayoutOf builds one page per
 * string, and EiRecognize runs on the result without a template.
 */
#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include <gtest/gtest.h>

namespace {

// A layout of pages with one line each.
std::unique_ptr<TeiDocumentLayout> LayoutOf(const QStringList& APageTexts) {
  auto layout = std::make_unique<TeiDocumentLayout>();
  std::vector<TeiTextItem> items;
  for (int i = 0; i < APageTexts.size(); ++i) {
    layout->AddPage(595, 842);
    if (!APageTexts[i].isEmpty())
      items.push_back({i, APageTexts[i], TeiRect::Create(50, 700, 50 + 6.0 * APageTexts[i].size(), 712), 702, 10, false});
  }
  layout->Build(items);
  return layout;
}

TEST(RecognizerFrame, LayoutWithoutTextNeedsOcrAndSetsNothing) {
  // Nine characters over three pages are too few to count as a text layer, so OCR is asked for.
  // The empty page still counts in PageCount.
  const auto layout = LayoutOf({"Seite 1", "", "x"});
  const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(inv);
  EXPECT_TRUE(inv->NeedsOcr);
  EXPECT_EQ(inv->TextSource, tsNone);
  EXPECT_EQ(inv->PageCount, 3);
  for (const TeiField& f : inv->Fields) EXPECT_FALSE(f.IsSet());
}

TEST(RecognizerFrame, LayoutWithTextIsReadFromPdfText) {
  const auto layout = LayoutOf({"Rechnung Nr. 2024-117 vom 05.03.2024", "Seite 2"});
  const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(inv);
  EXPECT_FALSE(inv->NeedsOcr);
  EXPECT_EQ(inv->TextSource, tsPdfText);
  EXPECT_EQ(inv->PageCount, 2);
}

TEST(RecognizerFrame, OwnPartyNamesCompareNormalised) {
  EiSetOwnPartyNames({"ab", "X"});
  EXPECT_FALSE(EiHasOwnPartyName("ab x"));
  EiSetOwnPartyNames({"Müller-Söhne GmbH."});
  EXPECT_TRUE(EiHasOwnPartyName("Rechnung an MUELLER SOEHNE GMBH Berlin"));
  EXPECT_FALSE(EiHasOwnPartyName("Meier GmbH"));
  // The list of names outlives the call that sets it, so emptying it also leaves nothing behind
  // for later tests.
  EiSetOwnPartyNames({});
  EXPECT_FALSE(EiHasOwnPartyName("Müller-Söhne GmbH."));
}

TEST(RecognizerFrame, WordsSplitAtBlanksAndTabs) {
  EXPECT_EQ(EiWords("  a\tb  c "), QStringList({"a", "b", "c"}));
  EXPECT_EQ(EiFirstWord(" \t"), QString());
  EXPECT_EQ(EiFirstWord("Nr. 5"), QString("Nr."));
  EXPECT_TRUE(EiHasDigit("Nr. 5"));
  EXPECT_FALSE(EiHasDigit("Nr. ٥"));
}

}  // namespace
