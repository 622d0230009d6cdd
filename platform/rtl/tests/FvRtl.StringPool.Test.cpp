/*
 * Checks a string pool built from an array of literals, its layout at compile time and its access
 * at run time. All characters lie in one array, a zero after each string, and Starts holds the
 * offset of each string plus one closing entry.
 */
#include "platform/rtl/FvRtl.StringPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr const char* kNarrow[] = {"MediaBox", "", "a|b|c", "", "Annot|Document|Annot-Document-1"};
constexpr auto kNarrowPool = FV_STRING_POOL(kNarrow);
// Non-ASCII text and a path of the length the allow-lists have.
constexpr const char16_t* kWide[] = {u"Rechnungsnummer", u"N\u00B0 de facture", u"\u00DCbertrag",
                                     u"CrossIndustryInvoice/SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement"};
constexpr auto kWidePool = FV_STRING_POOL(kWide);

// Built by the compiler: usable in constant expressions, and every string where it belongs.
static_assert(kNarrowPool.size() == 5);
static_assert(kNarrowPool.View(0) == "MediaBox" && kNarrowPool.View(1).empty() && kNarrowPool.View(4).size() == 31);
// The lengths 8, 0, 5, 0 and 31 with a zero each make 49 bytes; an empty string still takes one.
static_assert(sizeof(kNarrowPool.Chars) == 8 + 1 + 1 + 5 + 1 + 1 + 31 + 1);
static_assert(kWidePool.View(2) == u"\u00DCbertrag");

}  // namespace

TEST(FvStringPool, EveryStringAsItsLiteral)
{
  for (size_t i = 0; i < std::size(kNarrow); ++i) {
    EXPECT_STREQ(kNarrowPool[i], kNarrow[i]) << i;
    EXPECT_EQ(kNarrowPool.Length(i), std::strlen(kNarrow[i])) << i;
  }
  for (size_t i = 0; i < std::size(kWide); ++i) {
    // Wrapped in std::u16string because comparing the bare pointers would compare addresses, not
    // text.
    EXPECT_EQ(std::u16string(kWidePool[i]), std::u16string(kWide[i])) << i;
    EXPECT_EQ(kWidePool.View(i), std::u16string_view(kWide[i])) << i;
  }
}

TEST(FvStringPool, StringsFollowEachOtherWithTheirZeros)
{
  EXPECT_EQ(kNarrowPool.Starts[0], 0u);
  for (size_t i = 0; i < kNarrowPool.size(); ++i) {
    // For the strings above the offsets run 0, 9, 10, 16, 17 and 49.
    EXPECT_EQ(kNarrowPool.Starts[i + 1], kNarrowPool.Starts[i] + kNarrowPool.Length(i) + 1) << i;
    EXPECT_EQ(kNarrowPool[i][kNarrowPool.Length(i)], '\0') << i;
  }
  EXPECT_EQ(kNarrowPool.Starts[kNarrowPool.size()], sizeof kNarrowPool.Chars);
}
