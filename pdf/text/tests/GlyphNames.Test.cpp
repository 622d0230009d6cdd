/*
 * Checks PDF glyph-name handling, from single names to whole font encodings and the built-in
 * metric tables. Glyph names go through PdfGlyphNameToUnicode, whose results are compared as hex
 * text. TpdfSimpleEncoding is filled by Init from a base encoding, overlaid by ApplyDifferences
 * and searched by Code, so Init comes before the other two. The remaining tests compare width and
 * code tables with expected rows, expanded runs or ordering rules. The tests share only constant
 * tables, so they can run in any order, and the parameterised ones read one row per case.
 */
#include "pdf/text/Folvane.GlyphNames.h"

#include "pdf/core/Folvane.Objects.h"
#include "pdf/text/Folvane.GlyphTables.h"
#include "platform/rtl/FvRtl.Codepage.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds text from raw UTF-16 units, so a row can spell out half of a surrogate pair or an
// invisible character such as 0xFEFF that would be unreadable in a literal. An empty list gives an
// empty string.
QString Units(std::initializer_list<char16_t> AUnits)
{
  QString s;
  for (char16_t u : AUnits)
    s.append(QChar(u));
  return s;
}

// Turns each UTF-16 unit into four hex digits, so a failed comparison shows which units differ
// even when the characters are invisible or look alike. 0x1F600 prints as "D83D DE00", and empty
// text gives an empty string, which is how "no mapping" compares equal.
QString Hex(const QString& AText)
{
  QStringList parts;
  for (QChar c : AText)
    parts << QString::asprintf("%04X", c.unicode());
  return parts.join(u' ');
}

} // namespace

// ---- glyph name rules ---------------------------------------------------------------------

struct TGlyphCase {
  // Becomes the suffix of the test name, so it must be unique within its table and hold only
  // letters, digits or underscores, as GoogleTest requires. The same holds for the Name field of
  // the other case tables.
  const char* Name;
  const char* Glyph;
  // Left empty when the glyph name must give no text at all.
  QString Expected;
};
class PdfGlyphNameTest : public testing::TestWithParam<TGlyphCase> {};

// The rows pin down the order of the rules. Everything from the first dot on is cut, the rest is
// split at underscores, and each part is looked up by itself, so "f_xyzzy_l" still gives "fl" and
// ".A" gives nothing. After "uni" come groups of four hex digits, with surrogate groups skipped:
// "uni0041D83D0042" gives 0041 and 0042. After "u" come four to six digits for one code point:
// u1F600 leaves 0xF600 above 0x10000, which splits into 0xD83D and 0xDE00.
const TGlyphCase kGlyphCases[] = {
  {"Space", "space", u" "_qs},
  {"Euro", "Euro", u"€"_qs},
  {"ZeroWidthJoinerIsFeff", "zerowidthjoiner", Units({0xFEFF})},
  {"OmegaIsOhmSign", "Omega", Units({0x2126})},
  {"DeltaIsIncrement", "Delta", Units({0x2206})},
  {"TwoCodePoints", "dalethatafpatah", Units({0x05D3, 0x05B2})},
  {"CaseSensitive", "SPACE", {}},
  {"DingbatA1", "a1", Units({0x2701})},
  {"UnknownName", "g99", {}},
  {"Empty", "", {}},
  {"Uni", "uni20AC", u"€"_qs},
  {"UniLowerHex", "uni00e9", u"é"_qs},
  {"UniTwoGroups", "uni00410042", u"AB"_qs},
  {"UniRepeatedPrefix", "uni0041uni0042", {}},
  {"UniSurrogatesDropped", "uniD83DDE00", {}},
  {"UniSurrogateAmongOthers", "uni0041D83D0042", u"AB"_qs},
  {"UniTooShort", "uni41", {}},
  {"UniNotHex", "uni00G1", {}},
  {"UFiveDigits", "u1F600", Units({0xD83D, 0xDE00})},
  {"UFourDigits", "u00E9", u"é"_qs},
  {"USixDigits", "u10FFFF", Units({0xDBFF, 0xDFFF})},
  {"UAboveUnicode", "u110000", {}},
  {"USurrogate", "uD800", {}},
  {"UTooShort", "u41", {}},
  {"UTooLong", "u0000041", {}},
  {"SuffixDropped", "A.sc", u"A"_qs},
  {"LigatureWithSuffix", "f_i.alt", u"fi"_qs},
  {"Ligature", "f_f_i", u"ffi"_qs},
  {"LigatureOfRuleNames", "uni0041_u0042_a1", Units({0x41, 0x42, 0x2701})},
  {"LigatureUnknownPartSkipped", "f_xyzzy_l", u"fl"_qs},
  {"LoneUnderscore", "_", {}},
  {"EmptyParts", "__a__", u"a"_qs},
  {"Notdef", ".notdef", {}},
  {"DotFirst", ".A", {}},
  {"NonAscii", "\xc3\xa4", {}},
};

TEST_P(PdfGlyphNameTest, MapsToText)
{
  const TGlyphCase& c = GetParam();
  // The name is decoded as UTF-8 so that the NonAscii row reaches the function as one non-ASCII
  // character and not as two Latin-1 ones.
  EXPECT_EQ(Hex(PdfGlyphNameToUnicode(QString::fromUtf8(c.Glyph))), Hex(c.Expected)) << c.Glyph;
}
INSTANTIATE_TEST_SUITE_P(Text, PdfGlyphNameTest, testing::ValuesIn(kGlyphCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Every name of the Adobe Glyph List and of the Zapf Dingbats list maps as the list says.
TEST(PdfGlyphList, EveryListedNameMapsAsTheListSays)
{
  // Expected is the number of data lines in the file. Without it, a shortened data file would
  // still pass, since the loop checks only the lines it finds.
  struct TList { const char* File; int Expected; };
  for (const TList& list : {TList{"glyphlist.txt", 4281}, TList{"zapfdingbats.txt", 202}}) {
    // FV_SOURCE_DIR has to be a string literal, because it is joined to the path at compile time.
    const QByteArray data =
        FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/pdf/text/tests/data/agl/") + QLatin1String(list.File));
    ASSERT_FALSE(data.isEmpty()) << list.File;
    int count = 0;
    for (const QByteArray& raw : data.split('\n')) {
      // Trimming also removes a carriage return, which would otherwise stay attached to the last
      // hex value of the line and make its conversion fail.
      const QByteArray line = raw.trimmed();
      if (line.isEmpty() || line.startsWith('#'))
        continue;
      const QList<QByteArray> fields = line.split(';');
      ASSERT_EQ(fields.size(), 2) << line.constData();
      // The second field holds one or more hex values separated by single spaces, and each becomes
      // one UTF-16 unit. This works only for values up to FFFF; a line with "05D3 05B2" gives a
      // string of two units.
      QString expected;
      for (const QByteArray& cp : fields[1].split(' '))
        expected.append(QChar(static_cast<char16_t>(cp.toUInt(nullptr, 16))));
      EXPECT_EQ(Hex(PdfGlyphNameToUnicode(QString::fromLatin1(fields[0]))), Hex(expected))
          << fields[0].constData();
      ++count;
    }
    EXPECT_EQ(count, list.Expected) << list.File;
  }
}

// Strict less-than rejects duplicate names as well as wrong order. strcmp compares bytes, so
// capitals sort before small letters and a new entry must be placed by that order, not by a
// dictionary's. ASSERT stops at the first misplaced entry, which is the one reported.
TEST(PdfGlyphList, ListsAreSortedOrdinally)
{
  for (int i = 1; i < PdfGlyphListCount; ++i)
    ASSERT_LT(std::strcmp(PdfGlyphList[i - 1].Name(), PdfGlyphList[i].Name()), 0) << PdfGlyphList[i].Name();
  for (int i = 1; i < PdfDingbatListCount; ++i)
    ASSERT_LT(std::strcmp(PdfDingbatList[i - 1].Name(), PdfDingbatList[i].Name()), 0) << PdfDingbatList[i].Name();
  // Counts the entries that map to more than one UTF-16 unit. The length is found by scanning for
  // a zero unit, so every Text must be zero-terminated.
  int multi = 0;
  for (const TpdfGlyphListEntry& e : PdfGlyphList)
    multi += std::char_traits<char16_t>::length(e.Text) > 1 ? 1 : 0;
  EXPECT_EQ(multi, 81);
  // The dingbat list must not carry "space"; that name is expected to resolve to U+0020 as
  // ordinary text.
  for (const TpdfDingbatEntry& e : PdfDingbatList)
    EXPECT_STRNE(e.Name(), "space");
}

// ---- base encodings -----------------------------------------------------------------------

struct TBaseNameCase { const char* Name; const char* Encoding; bool Known; TpdfBaseEncoding Base; };
class PdfBaseEncodingNameTest : public testing::TestWithParam<TBaseNameCase> {};

// Matching is exact and case-sensitive. MacExpertEncoding counts as known but yields the standard
// base, so a true result does not mean the encoding has a table of its own. Rows with Known false
// must give beNone, the value the test presets.
const TBaseNameCase kBaseNameCases[] = {
  {"WinAnsi", "WinAnsiEncoding", true, beWinAnsi},
  {"MacRoman", "MacRomanEncoding", true, beMacRoman},
  {"Standard", "StandardEncoding", true, beStandard},
  {"MacExpertIsStandard", "MacExpertEncoding", true, beStandard},
  {"LowerCase", "winansiencoding", false, beNone},
  {"PdfDoc", "PDFDocEncoding", false, beNone},
  {"Identity", "Identity-H", false, beNone},
  {"Empty", "", false, beNone},
};

TEST_P(PdfBaseEncodingNameTest, Recognises)
{
  const TBaseNameCase& c = GetParam();
  TpdfBaseEncoding base = beNone;
  EXPECT_EQ(PdfBaseEncodingFromName(QString::fromLatin1(c.Encoding), base), c.Known);
  EXPECT_EQ(base, c.Base);  // unchanged (beNone) when unknown
}
INSTANTIATE_TEST_SUITE_P(Encoding, PdfBaseEncodingNameTest, testing::ValuesIn(kBaseNameCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TEncodingCase { const char* Name; TpdfBaseEncoding Base; int Code; const char* Glyph; };
class PdfBaseEncodingTableTest : public testing::TestWithParam<TEncodingCase> {};

// An empty Glyph means the code has no name in that base. Some names stand at two codes in
// WinAnsi: 160 repeats "space" and 173 repeats "hyphen". The superscript digits use the "uni"
// form, so they become text through the hex rule. beSymbol, beZapf and beNone give no names at
// all.
const TEncodingCase kEncodingCases[] = {
  {"StdQuoteRight", beStandard, 39, "quoteright"},
  {"StdQuoteLeft", beStandard, 96, "quoteleft"},
  {"StdA", beStandard, 65, "A"},
  {"StdFi", beStandard, 174, "fi"},
  {"StdLslash", beStandard, 232, "Lslash"},
  {"StdNothingBelow32", beStandard, 31, ""},
  {"StdNothingAt127", beStandard, 127, ""},
  {"StdNothingAt129", beStandard, 129, ""},
  {"StdNothingAt160", beStandard, 160, ""},
  {"StdNothingAt228", beStandard, 228, ""},
  {"WinEuro", beWinAnsi, 128, "Euro"},
  {"WinNoBreakSpace", beWinAnsi, 160, "space"},
  {"WinSoftHyphen", beWinAnsi, 173, "hyphen"},
  {"WinTwoSuperior", beWinAnsi, 178, "uni00B2"},
  {"WinThreeSuperior", beWinAnsi, 179, "uni00B3"},
  {"WinOneSuperior", beWinAnsi, 185, "uni00B9"},
  {"WinQuoteSingle", beWinAnsi, 39, "quotesingle"},
  {"WinGrave", beWinAnsi, 96, "grave"},
  {"WinBullet", beWinAnsi, 149, "bullet"},
  {"WinScaron", beWinAnsi, 138, "Scaron"},
  {"WinZcaron", beWinAnsi, 142, "Zcaron"},
  {"WinMu", beWinAnsi, 181, "mu"},
  {"WinPeriodCentered", beWinAnsi, 183, "periodcentered"},
  {"WinAdieresis", beWinAnsi, 228, "adieresis"},
  {"WinYdieresis", beWinAnsi, 255, "ydieresis"},
  {"WinUnused129", beWinAnsi, 129, ""},
  {"WinUnused141", beWinAnsi, 141, ""},
  {"WinUnused143", beWinAnsi, 143, ""},
  {"WinUnused144", beWinAnsi, 144, ""},
  {"WinUnused157", beWinAnsi, 157, ""},
  {"WinDel", beWinAnsi, 127, ""},
  {"WinControl", beWinAnsi, 9, ""},
  {"MacNul", beMacRoman, 0, "NUL"},
  {"MacEth", beMacRoman, 1, "Eth"},
  {"MacUs", beMacRoman, 31, "US"},
  {"MacDel", beMacRoman, 127, "DEL"},
  {"MacQuoteSingle", beMacRoman, 39, "quotesingle"},
  {"MacGrave", beMacRoman, 96, "grave"},
  {"MacAdieresis", beMacRoman, 128, "Adieresis"},
  {"MacOmega", beMacRoman, 189, "Omega"},
  {"MacDelta", beMacRoman, 198, "Delta"},
  {"MacNbspace", beMacRoman, 202, "nbspace"},
  {"MacCurrency", beMacRoman, 219, "currency"},
  {"MacApple", beMacRoman, 240, "apple"},
  {"MacCaron", beMacRoman, 255, "caron"},
  {"SymbolEmpty", beSymbol, 65, ""},
  {"ZapfEmpty", beZapf, 65, ""},
  {"NoneEmpty", beNone, 32, ""},
};

TEST_P(PdfBaseEncodingTableTest, NamesCode)
{
  const TEncodingCase& c = GetParam();
  TpdfSimpleEncoding enc;
  // Every slot is filled with junk first, so the test fails if Init writes only the named codes
  // and leaves old entries behind. This matters for the rows that expect an empty name.
  enc.Names.fill(QStringLiteral("stale"));
  enc.Init(c.Base);
  EXPECT_EQ(enc.Names[static_cast<size_t>(c.Code)], QString::fromLatin1(c.Glyph));
}
INSTANTIATE_TEST_SUITE_P(Encoding, PdfBaseEncodingTableTest, testing::ValuesIn(kEncodingCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfBaseEncodingTable, NameCounts)
{
  struct TCount { TpdfBaseEncoding Base; int Expected; };
  // The WinAnsi figure follows from its range: codes 32 to 255 are 224 slots, and 127, 129, 141,
  // 143, 144 and 157 are empty, leaving 218. MacRoman names all 256 codes, control codes included.
  for (const TCount& c : {TCount{beStandard, 149}, TCount{beWinAnsi, 218}, TCount{beMacRoman, 256},
                          TCount{beSymbol, 0}, TCount{beZapf, 0}, TCount{beNone, 0}}) {
    TpdfSimpleEncoding enc;
    enc.Init(c.Base);
    int named = 0;
    for (const QString& n : enc.Names)
      named += n.isEmpty() ? 0 : 1;
    EXPECT_EQ(named, c.Expected) << c.Base;
  }
  TpdfSimpleEncoding win;
  win.Init(beWinAnsi);
  // Links the table to the name rules: code 185 is stored as "uni00B9", which has to come back as
  // the superscript one.
  EXPECT_EQ(PdfGlyphNameToUnicode(win.Names[185]), u"¹"_qs);
  for (int code = 32; code < 256; ++code) {  // every WinAnsi name resolves to text
    if (!win.Names[static_cast<size_t>(code)].isEmpty()) {
      EXPECT_FALSE(PdfGlyphNameToUnicode(win.Names[static_cast<size_t>(code)]).isEmpty()) << code;
    }
  }
}

// ---- Differences and Code -----------------------------------------------------------------

TEST(PdfSimpleEncoding, ApplyDifferences)
{
  TpdfSimpleEncoding enc;
  enc.Init(beStandard);
  TpdfArray diff;
  // A number sets the current code and each name takes that code and moves it on by one, so "a"
  // lands on 24 and "b" on 25. Counting goes on from 300 for "cc" and "dd", which are past the
  // table and are dropped without an error.
  diff.AddInt(24).AddName(QStringLiteral("a")).AddName(QStringLiteral("b")).AddInt(300)
      .AddName(QStringLiteral("cc")).AddName(QStringLiteral("dd"));
  enc.ApplyDifferences(&diff);
  EXPECT_EQ(enc.Names[24], u"a"_qs);
  EXPECT_EQ(enc.Names[25], u"b"_qs);
  EXPECT_EQ(enc.Names[26], QString());
  EXPECT_EQ(enc.Code(u"cc"), -1);
  EXPECT_EQ(enc.Code(u"dd"), -1);
  EXPECT_EQ(enc.Names[65], u"A"_qs);  // untouched codes keep the base

  // With no number in front, names start at code 0.
  TpdfSimpleEncoding start;
  start.Init(beNone);
  TpdfArray leading;
  leading.AddName(QStringLiteral("x")).AddName(QStringLiteral("y"));
  start.ApplyDifferences(&leading);
  EXPECT_EQ(start.Names[0], u"x"_qs);
  EXPECT_EQ(start.Names[1], u"y"_qs);

  // A real sets code 0; a reference, a string and a negative code are ignored or dropped;
  // the code after 255 falls off the end.
  TpdfSimpleEncoding odd;
  odd.Init(beNone);
  TpdfArray mixed;
  // The real replaces the pending 10 before any name uses it, so slot 10 stays empty and "zero"
  // goes to 0. The reference and the string do not advance the code, which is why "one" lands on
  // 1.
  mixed.AddInt(10).AddReal(65.5).AddName(QStringLiteral("zero"));
  mixed.Add(std::make_unique<TpdfRef>(5, 0));
  mixed.Add(std::make_unique<TpdfString>(QByteArray("str")));
  mixed.AddName(QStringLiteral("one")).AddInt(-3).AddName(QStringLiteral("neg"))
      .AddInt(255).AddName(QStringLiteral("last")).AddName(QStringLiteral("beyond"));
  odd.ApplyDifferences(&mixed);
  EXPECT_EQ(odd.Names[0], u"zero"_qs);
  EXPECT_EQ(odd.Names[1], u"one"_qs);
  EXPECT_EQ(odd.Names[10], QString());
  EXPECT_EQ(odd.Names[255], u"last"_qs);
  EXPECT_EQ(odd.Code(u"neg"), -1);
  EXPECT_EQ(odd.Code(u"beyond"), -1);

  // A null array must leave the names set by the earlier call untouched.
  odd.ApplyDifferences(nullptr);
  EXPECT_EQ(odd.Names[0], u"zero"_qs);
}

// When a name stands at several codes, the lowest one wins, and -1 means not found. An empty name
// is compared like any other, so it finds the first unnamed code.
TEST(PdfSimpleEncoding, CodeFindsLowestExactMatch)
{
  TpdfSimpleEncoding enc;
  enc.Init(beWinAnsi);
  EXPECT_EQ(enc.Code(u"space"), 32);   // also at 160
  EXPECT_EQ(enc.Code(u"hyphen"), 45);  // also at 173
  EXPECT_EQ(enc.Code(u"Euro"), 128);
  EXPECT_EQ(enc.Code(u"euro"), -1);
  EXPECT_EQ(enc.Code(u""), 0);         // code 0 has no name
  EXPECT_EQ(enc.Code(u"nosuchglyph"), -1);
}

// ---- standard 14 ----------------------------------------------------------------------------

TEST(PdfStd14, FontNamesInOrder)
{
  // This order defines the font index used by PdfStd14Width and PdfStd14Widths: 0 to 3 Helvetica,
  // 4 to 7 Times, 8 to 11 Courier. The list must have as many names as PdfStd14LatinCount, since
  // the loop indexes it up to that count.
  const char* expected[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                            "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
                            "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};
  for (int i = 0; i < PdfStd14LatinCount; ++i)
    EXPECT_STREQ(PdfStd14FontNames[i], expected[i]);
}

struct TWidthRow { const char* Name; char16_t Unit; int Helvetica, HelveticaBold, TimesRoman, TimesBold, TimesItalic, Courier; };
class PdfStd14WidthTest : public testing::TestWithParam<TWidthRow> {};

// A width of -1 means there is none, whether the unit is a control code inside the table (0x7F,
// 0x9F) or is missing from it (0x0180). Several rows check that a character shares the width of
// its base: 0x11C takes that of G, 778 in Helvetica, and the soft hyphen 0xAD takes that of the
// hyphen, 333.
const TWidthRow kWidthRows[] = {
  {"Space", 0x20, 278, 278, 250, 250, 250, 600},
  {"A", u'A', 667, 722, 722, 722, 611, 600},
  {"a", u'a', 556, 556, 444, 500, 500, 600},
  {"W", u'W', 944, 944, 944, 1000, 833, 600},
  {"Euro", 0x20AC, 556, 556, 500, 500, 500, 600},
  {"NoBreakSpaceLikeSpace", 0xA0, 278, 278, 250, 250, 250, 600},
  {"SoftHyphenLikeHyphen", 0xAD, 333, 333, 333, 333, 333, 600},
  {"Adieresis", 0xC4, 667, 722, 722, 722, 611, 600},
  {"GcircumflexLikeG", 0x11C, 778, 778, 722, 778, 722, 600},
  {"ItildeLikeOtherAccentedI", 0x129, 278, 278, 278, 278, 278, 600},
  {"LongS", 0x17F, 222, 278, 278, 278, 278, 600},
  {"Delete", 0x7F, -1, -1, -1, -1, -1, -1},
  {"C1Control", 0x9F, -1, -1, -1, -1, -1, -1},
  {"NotInTable", 0x0180, -1, -1, -1, -1, -1, -1},
  {"Trademark", 0x2122, 1000, 1000, 980, 1000, 980, 600},
};

TEST_P(PdfStd14WidthTest, Width)
{
  const TWidthRow& r = GetParam();
  // The first argument is a position in PdfStd14FontNames, so reordering that list would break
  // these calls. The bold and oblique faces not named in the row are covered only by the shape
  // test.
  EXPECT_EQ(PdfStd14Width(0, r.Unit), r.Helvetica);
  EXPECT_EQ(PdfStd14Width(1, r.Unit), r.HelveticaBold);
  EXPECT_EQ(PdfStd14Width(4, r.Unit), r.TimesRoman);
  EXPECT_EQ(PdfStd14Width(5, r.Unit), r.TimesBold);
  EXPECT_EQ(PdfStd14Width(6, r.Unit), r.TimesItalic);
  EXPECT_EQ(PdfStd14Width(8, r.Unit), r.Courier);
}
INSTANTIATE_TEST_SUITE_P(Std14, PdfStd14WidthTest, testing::ValuesIn(kWidthRows),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfStd14, WidthTableShape)
{
  // Together with the strict ordering below, these anchors prove the start of the table has no
  // gaps: 0x20 + 351 = 0x17F, so entries 0 to 351 must be exactly the units 0x20 to 0x17F. The
  // table is sparse only after that.
  ASSERT_EQ(PdfStd14WidthUnits[0], 0x20);
  ASSERT_EQ(PdfStd14WidthUnits[351], 0x17F);
  ASSERT_EQ(PdfStd14WidthUnits[371], 0x2122);
  for (int i = 1; i < PdfStd14WidthUnitCount; ++i)
    ASSERT_LT(PdfStd14WidthUnits[i - 1], PdfStd14WidthUnits[i]);
  for (int f = 0; f < PdfStd14LatinCount; ++f)
    for (int i = 0; i < PdfStd14WidthUnitCount; ++i) {
      const char16_t u = PdfStd14WidthUnits[i];
      const int w = PdfStd14Widths[f][i];
      // The control range keeps its places in the table but carries -1, so positions stay aligned
      // with the units. Every other unit needs a real, positive width in all fonts.
      if (u >= 0x7F && u <= 0x9F) {
        EXPECT_EQ(w, -1) << f << " " << int(u);
      } else {
        EXPECT_GT(w, 0) << f << " " << int(u);
      }
      // Indices from 8 up are the Courier faces, which are fixed pitch; the -1 entries are left
      // out of the check.
      if (f >= 8 && w >= 0) {
        EXPECT_EQ(w, 600) << f << " " << int(u);
      }
    }
  // A font index just outside 0 to 11 must give -1 on either side.
  EXPECT_EQ(PdfStd14Width(-1, u'A'), -1);
  EXPECT_EQ(PdfStd14Width(12, u'A'), -1);
}

// Symbol and ZapfDingbats code tables, as runs where code and unit rise together.
struct TRun { int First, Last; char16_t Unit; };

// First and Last are both included: {75, 78, 0x39A} stands for 75 to 78 mapping to 0x39A to 0x39D.
// Codes in no run, such as 127 and 240, must be 0 in the table. The mapping is not one to one, as
// 210 and 226 both give 0xAE, so it cannot simply be inverted.
const TRun kSymbolRuns[] = {
  {32, 33, 0x20}, {34, 34, 0x2200}, {35, 35, 0x23}, {36, 36, 0x2203}, {37, 38, 0x25}, {39, 39, 0x220B},
  {40, 41, 0x28}, {42, 42, 0x2217}, {43, 44, 0x2B}, {45, 45, 0x2212}, {46, 63, 0x2E}, {64, 64, 0x2245},
  {65, 66, 0x391}, {67, 67, 0x3A7}, {68, 69, 0x394}, {70, 70, 0x3A6}, {71, 71, 0x393}, {72, 72, 0x397},
  {73, 73, 0x399}, {74, 74, 0x3D1}, {75, 78, 0x39A}, {79, 80, 0x39F}, {81, 81, 0x398}, {82, 82, 0x3A1},
  {83, 85, 0x3A3}, {86, 86, 0x3C2}, {87, 87, 0x3A9}, {88, 88, 0x39E}, {89, 89, 0x3A8}, {90, 90, 0x396},
  {91, 91, 0x5B}, {92, 92, 0x2234}, {93, 93, 0x5D}, {94, 94, 0x22A5}, {95, 95, 0x5F}, {96, 96, 0x203E},
  {97, 98, 0x3B1}, {99, 99, 0x3C7}, {100, 101, 0x3B4}, {102, 102, 0x3C6}, {103, 103, 0x3B3},
  {104, 104, 0x3B7}, {105, 105, 0x3B9}, {106, 106, 0x3D5}, {107, 110, 0x3BA}, {111, 112, 0x3BF},
  {113, 113, 0x3B8}, {114, 114, 0x3C1}, {115, 117, 0x3C3}, {118, 118, 0x3D6}, {119, 119, 0x3C9},
  {120, 120, 0x3BE}, {121, 121, 0x3C8}, {122, 122, 0x3B6}, {123, 125, 0x7B}, {126, 126, 0x223C},
  {160, 160, 0x20AC}, {161, 161, 0x3D2}, {162, 162, 0x2032}, {163, 163, 0x2264}, {164, 164, 0x2044},
  {165, 165, 0x221E}, {166, 166, 0x192}, {167, 167, 0x2663}, {168, 168, 0x2666}, {169, 169, 0x2665},
  {170, 170, 0x2660}, {171, 171, 0x2194}, {172, 175, 0x2190}, {176, 177, 0xB0}, {178, 178, 0x2033},
  {179, 179, 0x2265}, {180, 180, 0xD7}, {181, 181, 0x221D}, {182, 182, 0x2202}, {183, 183, 0x2022},
  {184, 184, 0xF7}, {185, 186, 0x2260}, {187, 187, 0x2248}, {188, 188, 0x2026}, {189, 189, 0x23D0},
  {190, 190, 0x23AF}, {191, 191, 0x21B5}, {192, 192, 0x2135}, {193, 193, 0x2111}, {194, 194, 0x211C},
  {195, 195, 0x2118}, {196, 196, 0x2297}, {197, 197, 0x2295}, {198, 198, 0x2205}, {199, 200, 0x2229},
  {201, 201, 0x2283}, {202, 202, 0x2287}, {203, 203, 0x2284}, {204, 204, 0x2282}, {205, 205, 0x2286},
  {206, 207, 0x2208}, {208, 208, 0x2220}, {209, 209, 0x2207}, {210, 210, 0xAE}, {211, 211, 0xA9},
  {212, 212, 0x2122}, {213, 213, 0x220F}, {214, 214, 0x221A}, {215, 215, 0x22C5}, {216, 216, 0xAC},
  {217, 218, 0x2227}, {219, 219, 0x21D4}, {220, 223, 0x21D0}, {224, 224, 0x25CA}, {225, 225, 0x2329},
  {226, 226, 0xAE}, {227, 227, 0xA9}, {228, 228, 0x2122}, {229, 229, 0x2211}, {230, 232, 0x239B},
  {233, 235, 0x23A1}, {236, 239, 0x23A7}, {241, 241, 0x232A}, {242, 242, 0x222B}, {243, 243, 0x2320},
  {244, 244, 0x23AE}, {245, 245, 0x2321}, {246, 248, 0x239E}, {249, 251, 0x23A4}, {252, 254, 0x23AB},
};

// A new run starts wherever the units jump. Codes 172 to 181 give 0x2460 to 0x2469, then 182
// begins again at 0x2776. Codes 127, 142 to 160, 240 and 255 are unmapped.
const TRun kZapfRuns[] = {
  {32, 32, 0x20}, {33, 36, 0x2701}, {37, 37, 0x260E}, {38, 41, 0x2706}, {42, 42, 0x261B},
  {43, 43, 0x261E}, {44, 71, 0x270C}, {72, 72, 0x2605}, {73, 107, 0x2729}, {108, 108, 0x25CF},
  {109, 109, 0x274D}, {110, 110, 0x25A0}, {111, 114, 0x274F}, {115, 115, 0x25B2}, {116, 116, 0x25BC},
  {117, 117, 0x25C6}, {118, 118, 0x2756}, {119, 119, 0x25D7}, {120, 126, 0x2758}, {128, 141, 0x2768},
  {161, 167, 0x2761}, {168, 168, 0x2663}, {169, 169, 0x2666}, {170, 170, 0x2665}, {171, 171, 0x2660},
  {172, 181, 0x2460}, {182, 212, 0x2776}, {213, 213, 0x2192}, {214, 215, 0x2194}, {216, 239, 0x2798},
  {241, 254, 0x27B1},
};

// Expands the runs into a full table of 256 units, with 0 for codes outside them, then compares
// slot by slot. AMapped is counted from the table under test, so it also catches a run and a table
// that were changed wrongly together. Array references let the compiler check the size of 256 and
// deduce N.
template <int N>
void ExpectCodeTable(const char16_t (&ATable)[256], const TRun (&ARuns)[N], int AMapped)
{
  char16_t expected[256] = {};
  for (const TRun& r : ARuns)
    for (int c = r.First; c <= r.Last; ++c)
      expected[c] = static_cast<char16_t>(r.Unit + (c - r.First));
  int mapped = 0;
  for (int c = 0; c < 256; ++c) {
    // Cast to int so that a failure prints numbers instead of characters.
    EXPECT_EQ(int(ATable[c]), int(expected[c])) << "code " << c;
    mapped += ATable[c] != 0 ? 1 : 0;
  }
  EXPECT_EQ(mapped, AMapped);
}

TEST(PdfStd14, SymbolAndZapfCodeTables)
{
  // The counts can be recomputed from the runs: 95 codes from 32 to 126, 80 from 160 to 239 and 14
  // from 241 to 254 make 189. For Zapf it is 95 + 14 + 79 + 14 = 202.
  ExpectCodeTable(PdfSymbolCodeTable, kSymbolRuns, 189);
  ExpectCodeTable(PdfZapfDingbatsCodeTable, kZapfRuns, 202);
}

TEST(PdfStd14, SymbolAndZapfWidths)
{
  struct TW { const int16_t* Table; int Code; int Width; };
  for (const TW& w : {TW{PdfSymbolWidths, 32, 250}, TW{PdfSymbolWidths, 33, 333}, TW{PdfSymbolWidths, 34, 713},
                      TW{PdfSymbolWidths, 36, 549}, TW{PdfSymbolWidths, 97, 631}, TW{PdfSymbolWidths, 160, 250},
                      TW{PdfSymbolWidths, 0, 460}, TW{PdfSymbolWidths, 127, 460}, TW{PdfSymbolWidths, 240, 460},
                      TW{PdfZapfDingbatsWidths, 32, 278}, TW{PdfZapfDingbatsWidths, 33, 974},
                      TW{PdfZapfDingbatsWidths, 34, 961}, TW{PdfZapfDingbatsWidths, 37, 719},
                      TW{PdfZapfDingbatsWidths, 0, 788}, TW{PdfZapfDingbatsWidths, 160, 788},
                      TW{PdfZapfDingbatsWidths, 255, 788}})
    EXPECT_EQ(w.Table[w.Code], w.Width) << w.Code;
  // Unmapped codes still need a positive width, and it must be the font's default: 460 for Symbol
  // and 788 for ZapfDingbats. If a code is added to or removed from a code table, its width has to
  // change with it.
  for (int c = 0; c < 256; ++c) {
    EXPECT_GT(PdfSymbolWidths[c], 0) << c;
    EXPECT_GT(PdfZapfDingbatsWidths[c], 0) << c;
    if (PdfSymbolCodeTable[c] == 0) {
      EXPECT_EQ(PdfSymbolWidths[c], 460) << c;
    }
    if (PdfZapfDingbatsCodeTable[c] == 0) {
      EXPECT_EQ(PdfZapfDingbatsWidths[c], 788) << c;
    }
  }
}

// WinAnsiEncoding is code page 1252 under glyph names: every named code gives the character of
// the one 1252 table, except PDF's own choices (no-break space and soft hyphen are drawn as
// space and hyphen; codes 1252 leaves undefined have no glyph).
TEST(PdfWinAnsiEncoding, NamesGiveTheCodePageCharacters)
{
  for (int code = 32; code < 256; ++code) {
    const QString name = QString::fromLatin1(PdfWinAnsiEncodingNames[code]);
    // Unnamed codes are skipped first. 160 and 173 are left out because their names, "space" and
    // "hyphen", give U+0020 and U+002D, while the code page has U+00A0 and U+00AD there.
    if (name.isEmpty() || code == 160 || code == 173) continue;
    EXPECT_EQ(PdfGlyphNameToUnicode(name), QString(QChar(FvCp1252Char(static_cast<unsigned char>(code)))))
        << "code " << code << " " << name.toStdString();
  }
}
