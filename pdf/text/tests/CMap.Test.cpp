/*
 * Checks how TpdfCMap reads CMap text by asking the parsed object how it splits bytes into codes
 * and what CID and Unicode text a code gets. Tables of short CMap texts go through ParseText, and
 * ReadAll and UnicodeOf turn the answers into strings, so one comparison covers a whole case.
 * Later tests load CMaps through TpdfCMapFolder from fixture files, from a chain written to a
 * temporary folder and from the system's CMaps. The Shift-JIS comparison with pdftotext needs that
 * tool and the installed CMap data.
 */
#include "pdf/text/Folvane.CMap.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const QString kDataDir = QStringLiteral(FV_SOURCE_DIR "/pdf/text/tests/data/cmap");

// The text ends at its first zero byte, so a case that wants one has to write it as an octal
// escape inside a literal string. Without a folder a usecmap can reach only the identity CMaps.
std::unique_ptr<TpdfCMap> ParseText(const char* AText, const TpdfCMapFolder* AFolder = nullptr)
{
  return TpdfCMap::Parse(QByteArray(AText), AFolder);
}

QString Hex(const QString& AText)
{
  QStringList parts;
  for (QChar c : AText)
    parts << QString::asprintf("%04X", c.unicode());
  return parts.join(u' ');
}

// Codes and lengths of the whole data, as "code/length" items.
std::string ReadAll(const TpdfCMap& ACMap, const QByteArray& AData)
{
  std::string out;
  for (int64_t pos = 0; pos < AData.size();) {
    int32_t len = 0;
    const uint32_t code = ACMap.ReadCode(AData, pos, len);
    if (!out.empty())
      out += ' ';
    out += QString::asprintf("%X/%d", code, len).toStdString();
    // The loop relies on ReadCode reporting at least 1, or it would not end. The last length may
    // reach past the data: 12 34 56 read as two-byte codes ends with 56/2 and pos 4 of 3.
    pos += len;
  }
  return out;
}

QString UnicodeOf(const TpdfCMap& ACMap, uint32_t ACode)
{
  // Filled beforehand so that the check below proves that a failed lookup clears the text and does
  // not just leave it alone.
  QString text = QStringLiteral("stale");
  if (!ACMap.CodeToUnicode(ACode, text)) {
    EXPECT_TRUE(text.isEmpty());
    return QStringLiteral("<none>");
  }
  return Hex(text);
}

} // namespace

// ---- code space -----------------------------------------------------------------------------

struct TReadCase {
  // Becomes the gtest name of the case, so it must be unique within its table and made of letters
  // and digits.
  const char* Name;
  const char* CMap;
  QByteArray Data;
  const char* Expected;  // "code/length" per code read
};
class PdfCMapReadCodeTest : public testing::TestWithParam<TReadCase> {};

const char* const kMixedSpaces =
    "begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange";

// Some cases have no usable code space, and the length must follow from the mappings: bfchar codes
// below 256 alone give one byte, while a bfrange alone, a code above 255 or no mapping at all
// gives two. Literal strings and an empty low string do not count as a code space. A code cut off
// by the end of the data is read from the bytes that are there: 81 at the end gives 81/1 where
// one-byte codes exist, but 56 under Identity-H gives 56/2.
const TReadCase kReadCases[] = {
  {"TwoByteWhereNoOneByteRangeHolds", kMixedSpaces, QByteArray("\x81\x40", 2), "8140/2"},
  {"OneByteCode", kMixedSpaces, QByteArray("\x41"), "41/1"},
  {"MixedRun", kMixedSpaces, QByteArray("\x41\x81\x40\x42", 4), "41/1 8140/2 42/1"},
  // 0x81 0x20 matches no range: the shortest length (1) is taken.
  {"NoRangeTakesShortest", kMixedSpaces, QByteArray("\x81\x20", 2), "81/1 20/1"},
  {"TruncatedTwoByteAtEnd", kMixedSpaces, QByteArray("\x41\x81", 2), "41/1 81/1"},
  {"LiteralCodespaceIgnoredFallsBackToTwoBytes",
   "begincodespacerange (\x01) (\xff) endcodespacerange", QByteArray("\x01\x02\x03\x04", 4), "102/2 304/2"},
  {"LiteralCodespaceWithOneByteBfchar",
   "begincodespacerange (a) (z) endcodespacerange beginbfchar <41> <0041> endbfchar",
   QByteArray("AB"), "41/1 42/1"},
  {"BfcharOnlyBelow256ReadsOneByte",
   "1 beginbfchar <20> <0020> <7E> <007E> endbfchar", QByteArray("AB"), "41/1 42/1"},
  {"BfrangeOnlyReadsTwoBytes", "1 beginbfrange <00> <FF> <0000> endbfrange", QByteArray("AB"), "4142/2"},
  {"BfrangeAbove255ForcesTwoBytes",
   "beginbfchar <20> <0020> endbfchar beginbfrange <0100> <0101> <0041> endbfrange",
   QByteArray("AB"), "4142/2"},
  {"OddTrailingByteIdentity", "/Identity-H usecmap", QByteArray("\x12\x34\x56", 3), "1234/2 56/2"},
  {"FourByteCodes", "begincodespacerange <00000000> <FFFFFFFF> endcodespacerange",
   QByteArray("\x01\x02\x03\x04\xff\xff\xff\xff", 8), "1020304/4 FFFFFFFF/4"},
  {"ThreeByteRangeAfterShorterMiss",
   "begincodespacerange <8EA1A1> <8EFEFE> <A1A1> <FEFE> <00> <7F> endcodespacerange",
   QByteArray("\x8e\xa1\xa2\xa1\xa1\x41", 6), "8EA1A2/3 A1A1/2 41/1"},
  {"EmptyLowStringSkipped", "begincodespacerange <> <FF> <0000> <FFFF> endcodespacerange",
   QByteArray("\x01\x02", 2), "102/2"},
  {"EmptyData", kMixedSpaces, QByteArray(), ""},
};

TEST_P(PdfCMapReadCodeTest, SplitsCodes)
{
  const TReadCase& c = GetParam();
  auto cmap = ParseText(c.CMap);
  EXPECT_EQ(ReadAll(*cmap, c.Data), c.Expected);
}
INSTANTIATE_TEST_SUITE_P(CMap, PdfCMapReadCodeTest, testing::ValuesIn(kReadCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfCMap, ReadCodeAtOrPastTheEndStillAdvances)
{
  auto cmap = ParseText(kMixedSpaces);
  int32_t len = 0;
  // Nothing is left at position 1, yet the length is 1, so a reading loop still moves on.
  EXPECT_EQ(cmap->ReadCode(QByteArray("A"), 1, len), 0u);
  EXPECT_EQ(len, 1);
  auto wide = ParseText("begincodespacerange <0000> <00FF> endcodespacerange");
  // The one byte present is taken as the low end of the code, 1 and not 0x0100, although the
  // length is the full 2.
  EXPECT_EQ(wide->ReadCode(QByteArray("\x01", 1), 0, len), 1u);
  EXPECT_EQ(len, 2);
}

// The Shift-JIS shaped fixture: code lengths and CIDs of one- and two-byte codes.
TEST(PdfCMap, MultiByteFixture)
{
  const QByteArray data = FvTestReadFile(kDataDir + QStringLiteral("/MultiByte-H"));
  ASSERT_FALSE(data.isEmpty());
  auto cmap = TpdfCMap::Parse(data, nullptr);
  EXPECT_EQ(cmap->Name(), u"MultiByte-H"_qs);
  EXPECT_FALSE(cmap->Vertical());
  EXPECT_FALSE(cmap->IsIdentity());
  EXPECT_FALSE(cmap->HasUnicode());
  ASSERT_EQ(cmap->CodeRanges().size(), 4u);
  EXPECT_EQ(cmap->CodeRanges()[1].Bytes, 2);

  const QByteArray text("\x41\x81\x40\xb1\xe0\x41\x81\x50\x9f\x40\x90\x10\x85", 13);
  EXPECT_EQ(ReadAll(*cmap, text), "41/1 8140/2 B1/1 E041/2 8150/2 9F40/2 9010/2 85/1");
  struct TCid { uint32_t Code; uint32_t Cid; };
  // The sums spell out the CID at the start of a range plus the distance into it: 0x8150 lies 0x10
  // past 0x8140, so 633 + 16 = 649. 0x85 and 0x10 expect 0, the answer for a code that no range
  // covers.
  for (const TCid& c : {TCid{0x41, 0x22}, TCid{0x8140, 633}, TCid{0xB1, 326 + 0x11}, TCid{0xE041, 7001},
                        TCid{0x8150, 633 + 0x10},  // the cidrange read first wins over the cidchar
                        TCid{0x9F40, 8000}, TCid{0x9010, 5016}, TCid{0x85, 0}, TCid{0x10, 0}})
    EXPECT_EQ(cmap->CodeToCid(c.Code), c.Cid) << std::hex << c.Code;
}

// ---- mappings -------------------------------------------------------------------------------

struct TUniCase {
  const char* Name;
  const char* CMap;
  uint32_t Code;
  QString Expected;  // Hex of the text, or "<none>"
};
class PdfCMapUnicodeTest : public testing::TestWithParam<TUniCase> {};

// A range adds the distance to the last UTF-16 unit only: 0041 + 3 gives 0044, and FFFF + 1 wraps
// to 0000 without touching the unit before it. In an array every element takes a place, so the
// number 12 leaves code 1 unmapped and code 2 still gets 0043. A bfchar beats a range even when it
// comes later, a later bfchar replaces an earlier one, but among ranges the first wins. An empty
// bfchar destination counts as found with empty text, while an empty range base drops the entry.
const TUniCase kUniCases[] = {
  {"RangeRaisesLastUnit", "beginbfrange <00> <05> <0041> endbfrange", 3, u"0044"_qs},
  {"RangeLow", "beginbfrange <00> <05> <0041> endbfrange", 0, u"0041"_qs},
  {"RangePastHigh", "beginbfrange <00> <05> <0041> endbfrange", 6, u"<none>"_qs},
  {"ArrayFirst", "beginbfrange <00> <02> [<0041> 12 <0043>] endbfrange", 0, u"0041"_qs},
  {"ArrayNumberCounts", "beginbfrange <00> <02> [<0041> 12 <0043>] endbfrange", 2, u"0043"_qs},
  {"ArrayNumberUnmapped", "beginbfrange <00> <02> [<0041> 12 <0043>] endbfrange", 1, u"<none>"_qs},
  {"ArrayLongerThanRange", "beginbfrange <00> <00> [<0041> <0042>] endbfrange", 1, u"0042"_qs},
  {"SurrogatePairBase", "beginbfrange <0A> <0B> <D83DDE00> endbfrange", 11, u"D83D DE01"_qs},
  {"LastUnitWrapsWithoutCarry", "beginbfrange <00> <01> <0041FFFF> endbfrange", 1, u"0041 0000"_qs},
  {"Ligature", "beginbfchar <01> <00660069> endbfchar", 1, u"0066 0069"_qs},
  {"OddByteDestination", "beginbfchar <01> <004142> endbfchar", 1, u"0041 0042"_qs},
  {"LiteralDestination", "beginbfchar <01> (\\000X) endbfchar", 1, u"0058"_qs},
  {"LiteralSource", "beginbfchar (A) <0061> endbfchar", 0x41, u"0061"_qs},
  {"NameDestinationIsItsOwnText", "beginbfchar <01> /space endbfchar", 1, u"0073 0070 0061 0063 0065"_qs},
  {"EmptyDestinationCountsAsFound", "beginbfchar <01> <> endbfchar", 1, u""_qs},
  {"NumberDestinationSkipped", "beginbfchar <01> 65 endbfchar", 1, u"<none>"_qs},
  {"LaterBfcharReplaces", "beginbfchar <01> <0041> <01> <0042> endbfchar", 1, u"0042"_qs},
  {"BfcharBeforeRange", "beginbfrange <00> <05> <0041> endbfrange beginbfchar <03> <007A> endbfchar", 3, u"007A"_qs},
  {"FirstRangeWins", "beginbfrange <00> <05> <0041> <03> <04> <0061> endbfrange", 3, u"0044"_qs},
  {"EmptyRangeBaseDropped", "beginbfrange <00> <05> <> <00> <05> <0061> endbfrange", 1, u"0062"_qs},
  {"DescendingRangeSkipped", "beginbfrange <05> <00> <0041> endbfrange", 3, u"<none>"_qs},
  // The array of a skipped entry must not be read as further entries.
  {"DescendingArraySkippedWhole",
   "beginbfrange <05> <00> [<01> <02> <0041>] <07> <07> <0058> endbfrange", 7, u"0058"_qs},
  {"DescendingArrayLeavesNoEntry",
   "beginbfrange <05> <00> [<01> <02> <0041>] endbfrange", 1, u"<none>"_qs},
  {"NonStringRangeSkipsArray", "beginbfrange 1 2 [<01> <02> <0041>] <09> <09> <0059> endbfrange", 9, u"0059"_qs},
  {"KeywordEndsBlockEarly", "beginbfchar <01> endbfchar beginbfchar <02> <0041> endbfchar", 2, u"0041"_qs},
};

TEST_P(PdfCMapUnicodeTest, MapsCode)
{
  const TUniCase& c = GetParam();
  auto cmap = ParseText(c.CMap);
  EXPECT_EQ(UnicodeOf(*cmap, c.Code), c.Expected);
}
INSTANTIATE_TEST_SUITE_P(CMap, PdfCMapUnicodeTest, testing::ValuesIn(kUniCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TCidCase {
  const char* Name;
  const char* CMap;
  uint32_t Code;
  uint32_t Cid;
};
class PdfCMapCidTest : public testing::TestWithParam<TCidCase> {};

// The first range that holds the code wins: 0x10 gives 100 + 16 = 116, not 9000. A miss gives 0 as
// soon as the CMap has a range, and the code itself when it has none. That is why the skipped
// literal range answers 5 with 5, while the descending one, which stays but never matches, answers
// 0. A CID that is not an integer counts as 0, so 2.5 maps code 3 to 3.
const TCidCase kCidCases[] = {
  {"RangeOffset", "begincidrange <0000> <00FF> 100 endcidrange", 5, 105},
  {"OutsideAnyRange", "begincidrange <0000> <00FF> 100 endcidrange", 0x100, 0},
  {"NoRangesIsIdentity", "begincodespacerange <0000> <FFFF> endcodespacerange", 0x1234, 0x1234},
  {"CidChar", "begincidchar <0041> 7 endcidchar", 0x41, 7},
  {"CidCharOtherCode", "begincidchar <0041> 7 endcidchar", 0x42, 0},
  {"FirstRangeWins", "begincidrange <0000> <00FF> 100 <0010> <0020> 9000 endcidrange", 0x10, 116},
  {"LaterRangeFillsGap", "begincidrange <0010> <0020> 9000 <0000> <00FF> 100 endcidrange", 0x30, 148},
  {"DescendingRangeNeverMatches", "begincidrange <00FF> <0000> 100 endcidrange", 5, 0},
  {"LiteralCodeSkipped", "begincidrange (\x01) (\xff) 100 endcidrange", 5, 5},
  {"RealCidIsZeroBased", "begincidrange <00> <FF> 2.5 endcidrange", 3, 3},
  {"IdentityWinsOverRanges", "/Identity-H usecmap begincidrange <0000> <FFFF> 100 endcidrange", 5, 5},
  {"WholeCodeSpace", "begincidrange <00000000> <FFFFFFFF> 0 endcidrange", 0xFFFFFFFF, 0xFFFFFFFF},
  {"RangeAtTheTop", "begincidrange <FFFFFFF0> <FFFFFFFF> 1 endcidrange", 0xFFFFFFFF, 16},
};

TEST_P(PdfCMapCidTest, MapsCode)
{
  const TCidCase& c = GetParam();
  auto cmap = ParseText(c.CMap);
  EXPECT_EQ(cmap->CodeToCid(c.Code), c.Cid);
}
INSTANTIATE_TEST_SUITE_P(CMap, PdfCMapCidTest, testing::ValuesIn(kCidCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The search index must answer exactly as a scan of the ranges in the order read.
TEST(PdfCMap, OverlappingRangesAnswerLikeAScan)
{
  QRandomGenerator rng(20240611);
  struct TRange { uint32_t Low, High, Cid; };
  for (int round = 0; round < 20; ++round) {
    std::vector<TRange> ranges;
    QByteArray text("begincidrange\n");
    // At least one range, because a CMap without any maps a code to itself, where the scan below
    // would expect 0.
    const int count = 1 + int(rng.bounded(60));
    for (int i = 0; i < count; ++i) {
      const uint32_t a = rng.bounded(300u), b = rng.bounded(300u);
      // About one range in four keeps b as it came and may run downwards; such a range matches
      // nothing, neither in the scan nor in the CMap.
      const TRange r{a, rng.bounded(4u) == 0 ? b : std::max(a, b), rng.bounded(10000u)};
      ranges.push_back(r);
      text += QString::asprintf("<%04X> <%04X> %u\n", r.Low, r.High, r.Cid).toLatin1();
    }
    text += "endcidrange\n";
    auto cmap = TpdfCMap::Parse(text, nullptr);
    // Bounds go up to 299, so the codes from 300 on lie outside every range and must give 0.
    for (uint32_t code = 0; code < 310; ++code) {
      uint32_t expected = 0;
      for (const TRange& r : ranges)
        if (r.Low <= code && code <= r.High) {
          expected = r.Cid + (code - r.Low);
          break;
        }
      ASSERT_EQ(cmap->CodeToCid(code), expected) << "round " << round << " code " << code;
    }
  }
}

TEST(PdfCMap, NameModeAndIdentity)
{
  auto vertical = ParseText("/CMapName /My-V def /WMode 1 def begincodespacerange <00> <FF> endcodespacerange");
  EXPECT_EQ(vertical->Name(), u"My-V"_qs);
  EXPECT_TRUE(vertical->Vertical());
  EXPECT_FALSE(vertical->IsIdentity());

  auto identityV = ParseText("/Identity-V usecmap");
  EXPECT_TRUE(identityV->IsIdentity());
  EXPECT_FALSE(identityV->Vertical());  // usecmap does not set the writing mode
  EXPECT_EQ(identityV->Name(), QString());

  // Only an integer 1 sets vertical writing, not the real 1.0; in the same way only a name object,
  // not a literal string, sets the name.
  auto realMode = ParseText("/WMode 1.0 def");
  EXPECT_FALSE(realMode->Vertical());
  auto nameNotName = ParseText("/CMapName (Foo) def");
  EXPECT_EQ(nameNotName->Name(), QString());

  auto id = TpdfCMap::CreateIdentity(true);
  EXPECT_EQ(id->Name(), u"Identity-V"_qs);
  EXPECT_TRUE(id->Vertical());
  EXPECT_TRUE(id->IsIdentity());
  EXPECT_FALSE(id->HasUnicode());
  EXPECT_EQ(id->CodeToCid(0xABCD), 0xABCDu);
  ASSERT_EQ(id->CodeRanges().size(), 1u);
  EXPECT_EQ(id->CodeRanges()[0].High, 0xFFFFu);

  auto empty = TpdfCMap();
  EXPECT_FALSE(empty.HasUnicode());
  EXPECT_EQ(empty.CodeToCid(7), 7u);
  EXPECT_TRUE(ParseText("beginbfrange <00> <01> <0041> endbfrange")->HasUnicode());
  // An entry with an empty base is dropped, so it does not count as a Unicode mapping.
  EXPECT_FALSE(ParseText("beginbfrange <00> <01> <> endbfrange")->HasUnicode());
}

// Damaged data is absorbed: a CMap without end markers, stray brackets and binary garbage.
TEST(PdfCMap, DamagedDataIsAbsorbed)
{
  // Each text breaks off or goes wrong at a different place: inside a hex string, inside an array,
  // after half an entry, with stray brackets and a name for a CID, or with bytes that are no CMap
  // at all.
  const char* damaged[] = {
      "begincodespacerange <00> <FF",
      "beginbfrange <00> <05> [<0041> <0042>",
      "beginbfchar <01> <0041> <02>",
      ">> ] ) } { [ begincidrange <00> <10> /x endcidrange",
      "begincidrange <00> <10> 5 <11>",
      "\x01\xff\x80(unterminated",
  };
  for (const char* text : damaged) {
    std::unique_ptr<TpdfCMap> cmap;
    ASSERT_NO_THROW(cmap = ParseText(text)) << text;
    int32_t len = 0;
    cmap->ReadCode(QByteArray("\x01\x02", 2), 0, len);
    EXPECT_GE(len, 1) << text;
  }
  auto open = ParseText("beginbfrange <00> <05> [<0041> <0042>");
  EXPECT_EQ(UnicodeOf(*open, 1), u"0042"_qs);
}

// A range over every 32-bit code costs no more than a small one.
TEST(PdfCMap, HugeRangesStayRanges)
{
  QByteArray text("begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n");
  text += "begincidrange\n";
  // Expanding even one of these into single codes would take over four billion entries, so the
  // ranges have to be stored as bounds.
  for (int i = 0; i < 2000; ++i)
    text += "<00000000> <FFFFFFFF> 1\n";
  text += "endcidrange\nbeginbfrange\n";
  for (int i = 0; i < 2000; ++i)
    text += "<00000000> <FFFFFFFF> <0041>\n";
  text += "endbfrange\n";
  auto cmap = TpdfCMap::Parse(text, nullptr);
  EXPECT_EQ(cmap->CodeToCid(0xFFFFFFFF), 0u);  // 1 + 0xFFFFFFFF wraps
  EXPECT_EQ(cmap->CodeToCid(0x10000), 0x10001u);
  EXPECT_EQ(UnicodeOf(*cmap, 0x10001), u"0042"_qs);  // the last unit wraps in 16 bits
}

// A code space whose low string is very long: reading costs the bytes present, not the length.
TEST(PdfCMap, VeryLongCodeLengthReadsOnlyPresentBytes)
{
  QByteArray text("begincodespacerange <");
  // Four million digits make a low string of two million bytes, and the length of the range
  // follows from it and not from the one byte of the high string.
  text += QByteArray(4'000'000, '0') + "> <FF> endcodespacerange";
  auto cmap = TpdfCMap::Parse(text, nullptr);
  ASSERT_EQ(cmap->CodeRanges().size(), 1u);
  EXPECT_EQ(cmap->CodeRanges()[0].Bytes, 2'000'000);
  const QByteArray data("\x01\x02\x03", 3);
  int32_t len = 0;
  // The code is built from the three bytes present, while the length still reports the full range
  // and goes far past the data.
  EXPECT_EQ(cmap->ReadCode(data, 0, len), 0x010203u);
  EXPECT_EQ(len, 2'000'000);
}

// ---- predefined CMaps and usecmap -----------------------------------------------------------

TEST(PdfCMapFolder, UsecmapTakesTheUsedCMapBehindOwnEntries)
{
  const TpdfCMapFolder folder(kDataDir + QStringLiteral("/folder"));
  std::shared_ptr<const TpdfCMap> derived = folder.Load(QStringLiteral("Derived-V"));
  ASSERT_TRUE(derived);
  EXPECT_EQ(derived->Name(), u"Derived-V"_qs);
  EXPECT_TRUE(derived->Vertical());
  // Own entries come first and Base-H answers the codes they leave open, for CIDs, text and code
  // space alike.
  EXPECT_EQ(derived->CodeToCid(0x15), 5005u);   // own range
  EXPECT_EQ(derived->CodeToCid(0x20), 132u);    // from Base-H
  EXPECT_EQ(derived->CodeToCid(0x105), 1005u);  // from Base-H
  EXPECT_EQ(UnicodeOf(*derived, 0x41), u"0042"_qs);  // own bfchar wins
  EXPECT_EQ(ReadAll(*derived, QByteArray("\x01\x05", 2)), "105/2");  // code space from Base-H
  EXPECT_EQ(folder.Load(QStringLiteral("Derived-V")), derived);      // cached

  // An embedded CMap may use a predefined one of the folder, too.
  auto embedded = TpdfCMap::Parse(QByteArray("/Base-H usecmap begincidrange <0000> <0000> 42 endcidrange"), &folder);
  // Code 0 has an entry of its own; code 1 has none and comes from Base-H.
  EXPECT_EQ(embedded->CodeToCid(0), 42u);
  EXPECT_EQ(embedded->CodeToCid(1), 101u);
  auto unresolved = TpdfCMap::Parse(QByteArray("/Base-H usecmap"), nullptr);
  EXPECT_EQ(unresolved->CodeToCid(1), 1u);
}

TEST(PdfCMapFolder, UsecmapChainsAreCut)
{
  const TpdfCMapFolder fixtures(kDataDir + QStringLiteral("/folder"));
  std::shared_ptr<const TpdfCMap> loop = fixtures.Load(QStringLiteral("Loop-H"));
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->CodeToCid(1), 8u);

  // Chain-0 uses Chain-1 ... uses Chain-19; each maps its own number.
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("Test-Chain")));
  for (int i = 0; i < 20; ++i) {
    // Chain-i maps only code i, to 100 + i, so the CID shows how far the chain was followed: code
    // 3 gives 103 only if Chain-3 was read. The last file names a Chain-20 that is never written.
    const QByteArray text = QString::asprintf(
        "/Chain-%d usecmap begincidchar <%02X> %d endcidchar begincodespacerange <00> <FF> endcodespacerange",
        i + 1, i, 100 + i).toLatin1();
    ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/Test-Chain/Chain-%1").arg(i), text));
  }
  const TpdfCMapFolder chain(dir);
  std::shared_ptr<const TpdfCMap> deep = chain.Load(QStringLiteral("Chain-0"));
  ASSERT_TRUE(deep);
  // The depth counts the used CMaps, not the first one: Chain-0 and PdfMaxUseCMapDepth further
  // files answer, and the next code gives 0.
  for (int i = 0; i <= PdfMaxUseCMapDepth; ++i)
    EXPECT_EQ(deep->CodeToCid(uint32_t(i)), uint32_t(100 + i)) << i;
  EXPECT_EQ(deep->CodeToCid(uint32_t(PdfMaxUseCMapDepth + 1)), 0u);
  // A CMap further down the chain read on its own gets its full depth.
  std::shared_ptr<const TpdfCMap> middle = chain.Load(QStringLiteral("Chain-5"));
  // If loading Chain-0 already reached Chain-5, fewer levels were left there, and a result kept
  // from that pass would give 0 here. The check needs 5 + PdfMaxUseCMapDepth to stay below 20, the
  // number of files.
  EXPECT_EQ(middle->CodeToCid(uint32_t(5 + PdfMaxUseCMapDepth)), uint32_t(105 + PdfMaxUseCMapDepth));
  QDir(dir).removeRecursively();
}

TEST(PdfCMapFolder, NamesThatAreNotPlainFileNamesAreMissing)
{
  const TpdfCMapFolder folder(kDataDir + QStringLiteral("/folder"));
  EXPECT_FALSE(folder.FindFile(QStringLiteral("Base-H")).isEmpty());
  // Paths, dot names, a hidden file, an empty name, a line break, a space and a well-formed name
  // without a file all have to end alike: no path from FindFile and null from Load.
  for (const char* name : {"../MultiByte-H", "Test-Coll/Base-H", "..", ".", ".hidden", "", "Base-H\n",
                           "/etc/passwd", "Base H", "No-Such-H"}) {
    EXPECT_TRUE(folder.FindFile(QString::fromLatin1(name)).isEmpty()) << name;
    EXPECT_EQ(folder.Load(QString::fromLatin1(name)), nullptr) << name;
  }
  EXPECT_FALSE(PdfIsPlainCMapName(QString(200, u'a')));
  EXPECT_TRUE(PdfIsPlainCMapName(u"UniJIS-UCS2-HW-H"_qs));
}

TEST(PdfCMapFolder, CidToUnicode)
{
  const TpdfCMapFolder folder(kDataDir + QStringLiteral("/folder"));
  // The codes of this map are CIDs, so CID 100 gives 65E5; registry and ordering together pick the
  // file.
  std::shared_ptr<const TpdfCMap> ucs2 = folder.LoadCidToUnicode(QStringLiteral("Test"), QStringLiteral("Coll"));
  ASSERT_TRUE(ucs2);
  EXPECT_EQ(UnicodeOf(*ucs2, 100), u"65E5"_qs);
  EXPECT_EQ(UnicodeOf(*ucs2, 102), u"3043"_qs);
  EXPECT_EQ(UnicodeOf(*ucs2, 5), u"<none>"_qs);
  EXPECT_EQ(folder.LoadCidToUnicode(QStringLiteral("Test"), QStringLiteral("Other")), nullptr);
  EXPECT_EQ(folder.LoadCidToUnicode(QStringLiteral(".."), QStringLiteral("x")), nullptr);
  EXPECT_EQ(folder.LoadCidToUnicode(QString(), QString()), nullptr);
}

TEST(PdfCMapFolder, MissingPredefinedFallsBackToIdentity)
{
  // The fallback takes the writing mode from the end of the name: -V gives vertical, the other
  // names horizontal. The result must not be null even for a name that is no file name.
  for (const char* name : {"No-Such-CMap-H", "No-Such-CMap-V", "../../../etc/passwd", "Identity-H", "Identity-V"}) {
    auto cmap = TpdfCMap::CreatePredefined(QString::fromLatin1(name));
    ASSERT_TRUE(cmap) << name;
    EXPECT_TRUE(cmap->IsIdentity()) << name;
    EXPECT_EQ(cmap->Vertical(), QByteArray(name).endsWith("-V")) << name;
    EXPECT_EQ(cmap->CodeToCid(0x8140), 0x8140u) << name;
  }
}

namespace {

// Both files are needed: without them CreatePredefined would fall back to identity and the
// comparisons below would say nothing about the real CMaps.
bool HaveSystemCMaps()
{
  return !TpdfCMapFolder::System().FindFile(QStringLiteral("90ms-RKSJ-H")).isEmpty() &&
         !TpdfCMapFolder::System().FindFile(QStringLiteral("Adobe-Japan1-UCS2")).isEmpty();
}

// Text of Shift-JIS bytes through 90ms-RKSJ-H and Adobe-Japan1-UCS2.
QString RksjText(const TpdfCMap& ACMap, const TpdfCMap& AUcs2, const QByteArray& ABytes)
{
  QString text;
  for (int64_t pos = 0; pos < ABytes.size();) {
    int32_t len = 0;
    const uint32_t cid = ACMap.CodeToCid(ACMap.ReadCode(ABytes, pos, len));
    QString part;
    if (AUcs2.CodeToUnicode(cid, part))
      text += part;
    pos += len;
  }
  return text;
}

// A one-page PDF that shows each string on its own line with a Type0 font over the predefined
// CMap 90ms-RKSJ-H (Adobe-Japan1), no font file embedded.
QByteArray RksjPdf(const std::vector<QByteArray>& ALines)
{
  QByteArray content("BT /F1 24 Tf 50 750 Td 30 TL\n");
  // Hex strings carry any byte as it is; in a literal string 0x5C, the backslash, would start an
  // escape.
  for (const QByteArray& line : ALines)
    content += '<' + line.toHex() + "> Tj T*\n";
  content += "ET\n";
  // The objects refer to each other by number, and the number is the place in this array plus one,
  // so their order is fixed: 6 0 R is the sixth entry.
  const QByteArray objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
      "/Contents 4 0 R >>",
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /90ms-RKSJ-H /DescendantFonts [6 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R >>",
      "<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
      "/Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>",
  };
  QByteArray pdf("%PDF-1.4\n");
  std::vector<qsizetype> offsets;
  int num = 1;
  for (const QByteArray& object : objects) {
    offsets.push_back(pdf.size());
    pdf += QByteArray::number(num++) + " 0 obj\n" + object + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(num) + "\n0000000000 65535 f \n";
  // Each entry must be exactly 20 bytes: ten digits, a space, five digits, a space, n, a space and
  // a line feed.
  for (qsizetype offset : offsets)
    pdf += QString::asprintf("%010lld 00000 n \n", static_cast<long long>(offset)).toLatin1();
  pdf += "trailer\n<< /Size " + QByteArray::number(num) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

} // namespace

TEST(PdfCMapFolder, PredefinedRksjAgreesWithPdftotext)
{
  if (!HaveSystemCMaps())
    FV_TEST_MISSING("poppler-data is not installed");
  if (!FvTestHaveTool(QStringLiteral("pdftotext")))
    FV_TEST_MISSING("pdftotext is not installed");

  auto cmap = TpdfCMap::CreatePredefined(QStringLiteral("90ms-RKSJ-H"));
  // CreatePredefined falls back to identity without an error, so this makes sure that the real
  // CMap was loaded.
  ASSERT_FALSE(cmap->IsIdentity());
  EXPECT_EQ(cmap->Name(), u"90ms-RKSJ-H"_qs);
  EXPECT_FALSE(cmap->Vertical());
  std::shared_ptr<const TpdfCMap> ucs2 =
      TpdfCMapFolder::System().LoadCidToUnicode(QStringLiteral("Adobe"), QStringLiteral("Japan1"));
  ASSERT_TRUE(ucs2);

  const std::vector<QByteArray> lines = {
      QByteArray("\x93\xfa\x96\x7b\x8c\xea"),          // 日本語
      QByteArray("\x83\x65\x83\x58\x83\x67"),          // テスト
      QByteArray("\x82\xd0\x82\xe7\x82\xaa\x82\xc8"),  // ひらがな
      QByteArray("ABC\x5c"),                           // ABC¥: one-byte codes, 0x5C is the yen sign
      QByteArray("\xb1\xb2\xb3"),                      // ｱｲｳ: half-width katakana
      QByteArray("\x81\x60\x87\x40"),                  // 〜①
      QByteArray("\xfa\x40\xed\x40"),                  // ⅰ纊: IBM and NEC extensions of code page 932
  };
  const QString dir = FvTestTempDir();
  const QString pdf = dir + QStringLiteral("/rksj.pdf");
  ASSERT_TRUE(FvTestWriteFile(pdf, RksjPdf(lines)));
  // -raw keeps the order of the content stream and the final - sends the text to standard output,
  // so each string comes back as one line.
  const TFvToolResult run = FvTestRunTool(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                           QStringLiteral("-")});
  // Removed before the checks, so a failure below leaves no files behind.
  QDir(dir).removeRecursively();
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr.constData();
  QStringList reference = QString::fromUtf8(run.Stdout).split(u'\n');
  // pdftotext ends a page with a form feed; the line it leaves, like any blank line, would upset
  // the count and pair lines wrongly.
  reference.removeIf([](const QString& L) { return L.trimmed().isEmpty(); });
  ASSERT_EQ(reference.size(), qsizetype(lines.size())) << run.Stdout.constData();
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(RksjText(*cmap, *ucs2, lines[i]), reference[qsizetype(i)]) << "line " << i;

  // Read as identity (the old behaviour) the same bytes would give other CIDs altogether.
  auto identity = TpdfCMap::CreateIdentity(false);
  EXPECT_NE(RksjText(*identity, *ucs2, lines[0]), reference[0]);
}

TEST(PdfCMapFolder, PredefinedVerticalUsesHorizontal)
{
  if (!HaveSystemCMaps())
    FV_TEST_MISSING("poppler-data is not installed");
  // Comparing the two CMaps with each other needs no fixed CIDs: they agree where the vertical one
  // has no entry and differ where it has its own.
  auto h = TpdfCMap::CreatePredefined(QStringLiteral("90ms-RKSJ-H"));
  auto v = TpdfCMap::CreatePredefined(QStringLiteral("90ms-RKSJ-V"));
  EXPECT_TRUE(v->Vertical());
  EXPECT_FALSE(v->IsIdentity());
  EXPECT_EQ(v->CodeToCid(0x93FA), h->CodeToCid(0x93FA));  // 日: from the used horizontal CMap
  EXPECT_NE(v->CodeToCid(0x8141), h->CodeToCid(0x8141));  // 、: its vertical form
  int32_t len = 0;
  EXPECT_EQ(v->ReadCode(QByteArray("\x93\xfa", 2), 0, len), 0x93FAu);
  EXPECT_EQ(len, 2);
}
