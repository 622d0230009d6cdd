/*
 * Builds small PDF documents in memory, makes fonts from their dictionaries and compares names,
 * text, widths, glyph ids and style with expected values. Most tests go through TFontFixture,
 * which puts the font at object 3 and its helpers from object 4 on, so references in the test data
 * depend on the order of that list. Tables of cases drive the suites for names, codes and styles;
 * composite fonts have tests of their own. The cache tests load the document themselves, because
 * they need several fonts or caches over one document. Two tests need data installed on the
 * machine and look for it first.
 */
#include "pdf/text/Folvane.Font.h"

#include "pdf/text/Folvane.CMap.h"
#include "pdf/text/Folvane.TrueType.h"
#include "pdf/text/tests/TextTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>

namespace {

// Read from disk by GlyphUnicodeFromEmbeddedTrueType, which treats an empty result as a font that
// is not installed.
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// Writes each UTF-16 code unit as four hex digits, so that a failed comparison shows control
// characters and look-alike letters apart. U+1F600 is two units and gives "D83D DE00"; an empty
// string gives an empty result.
std::string Hex(const QString& AText)
{
  std::string out;
  for (QChar c : AText) out += QString::asprintf("%s%04X", out.empty() ? "" : " ", c.unicode()).toStdString();
  return out;
}

// A document whose object 3 is the font dictionary AFont; AMore are the objects 4, 5, ...
struct TFontFixture {
  // Declared before Font on purpose: members are destroyed in reverse order, so the font goes
  // first and its raw document pointer does not outlive the document.
  std::unique_ptr<TpdfDocument> Doc;
  std::unique_ptr<TpdfFont> Font;

  // The first object added gets number 3, so AMore[0] is "4 0 R" and AMore[1] is "5 0 R" in the
  // dictionaries passed here. Reordering AMore silently breaks those references.
  TFontFixture(const QByteArray& AFont, const std::vector<QByteArray>& AMore = {})
  {
    TTestPdf pdf;
    pdf.Add(AFont);
    for (const QByteArray& o : AMore) pdf.Add(o);
    Doc = pdf.Load();
    Font = std::make_unique<TpdfFont>(Doc.get(), PdfResolveDict(*Doc, Doc->GetObject(3)));
  }
};

// Makes the text of a stream object. Length counts the bytes of AData alone, not the line breaks
// around them, and ADict adds further entries: Stream("x", "/Subtype /OpenType") starts with "<<
// /Length 1 /Subtype /OpenType >>".
QByteArray Stream(const QByteArray& AData, const QByteArray& ADict = QByteArray())
{
  return "<< /Length " + QByteArray::number(AData.size()) + " " + ADict + " >>\nstream\n" + AData + "\nendstream";
}

}  // namespace

// ---- names -----------------------------------------------------------------------------------

struct TNameCase {
  // Becomes the last part of the test name, so it must be unique in its table and hold nothing but
  // letters, digits and underscores, as GoogleTest demands.
  const char* Name;
  const char* Font;
  const char* Stripped;
  // Index of the standard font, or -1 when the name is none. In the table below Helvetica is 0,
  // its bold form 1 and its bold oblique form 3, while Symbol and ZapfDingbats stand apart at 100
  // and 101.
  int Std14;
};
class PdfFontNameTest : public testing::TestWithParam<TNameCase> {};

// A subset tag is six upper-case letters and a plus sign with a name after it: "abcdef+Arial"
// fails on the case and "ABCDEF+" on the empty rest, so both stay whole. Aliases such as Arial and
// CourierNew map to the standard fonts, but SymbolMT does not.
const TNameCase kNameCases[] = {
  {"SubsetTagStripped", "ABCDEF+Arial,Bold", "Arial,Bold", 1},
  {"LowerCaseTagKept", "abcdef+Arial", "abcdef+Arial", -1},
  {"ShortNameKept", "ABCDEF+", "ABCDEF+", -1},
  {"ExactNameIgnoringCase", "helvetica-boldoblique", "helvetica-boldoblique", 3},
  {"TimesNewRomanBoldItalic", "TimesNewRomanPS-BoldItalicMT", "TimesNewRomanPS-BoldItalicMT", 7},
  {"NarrowIsPlainHelvetica", "Helvetica-Narrow", "Helvetica-Narrow", 0},
  {"CourierNewItalic", "CourierNew,Italic", "CourierNew,Italic", 10},
  {"SymbolMtIsNoStandardFont", "SymbolMT", "SymbolMT", -1},
  {"Symbol", "Symbol", "Symbol", 100},
  {"DingbatsAnyCase", "zapfDINGBATS", "zapfDINGBATS", 101},
  {"Unknown", "Garamond", "Garamond", -1},
};

TEST_P(PdfFontNameTest, StripsAndClassifies)
{
  const TNameCase& c = GetParam();
  EXPECT_EQ(PdfStripSubsetPrefix(QString::fromUtf8(c.Font)).toStdString(), c.Stripped);
  // Gets the name with its tag still on, so the classification has to cope with the prefix by
  // itself: "ABCDEF+Arial,Bold" must give 1.
  EXPECT_EQ(PdfStd14Index(QString::fromUtf8(c.Font)), c.Std14);
}

INSTANTIATE_TEST_SUITE_P(Text, PdfFontNameTest, testing::ValuesIn(kNameCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- text and width of codes ---------------------------------------------------------------

struct TCodeCase {
  const char* Name;
  QByteArray Font;
  // Objects 4, 5 and so on, to which Font and the entries of this list refer.
  std::vector<QByteArray> More;
  uint32_t Code;
  // An empty string means that the code has no text, which is a result the test checks like the
  // others.
  const char* Text;  // UTF-8
  // In thousandths of text space. For the Type3 row the matrix does the scaling: 50 * 0.01 = 0.5,
  // which is 500.
  double Width;
};
class PdfFontCodeTest : public testing::TestWithParam<TCodeCase> {};

// Has no Encoding entry, so the flags of the descriptor at object 4 decide how codes are read.
const QByteArray kTrueType = "<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FontDescriptor 4 0 R >>";
const QByteArray kPlainFlags = "<< /Type /FontDescriptor /Flags 32 >>";
const QByteArray kSymbolicFlags = "<< /Type /FontDescriptor /Flags 4 >>";
// The array covers codes 32 to 34: code 34 is entry 34 - 32 = 2 and gives 300, while code 35 lies
// one past the end.
const QByteArray kWidths =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /Widths [100 200 300] >>";
// The same widths under a name that is no standard font, so codes outside the array have no
// built-in metrics to use and take MissingWidth or the default.
const QByteArray kOtherWidths =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Garamond /FirstChar 32 /Widths [100 200 300] "
    "/FontDescriptor 4 0 R >>";
// Maps 0x66 to the two letters "fi", 0x67 to nothing, 0x69 to half a surrogate pair and 0x6A to a
// full pair. Code 0x68 is left out on purpose, so that one row can show the step back to the
// encoding.
const QByteArray kToUnicodeLigature = Stream(
    "1 begincodespacerange <00> <FF> endcodespacerange 4 beginbfchar <66> <00660069> <67> <> <69> <D83D> "
    "<6A> <D83DDE00> endbfchar");

// Needs kType1Descriptor as object 4 and kType1Program as object 5, in that order.
const QByteArray kEmbeddedType1 = "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 4 0 R >>";
const QByteArray kType1Descriptor = "<< /Type /FontDescriptor /Flags 4 /FontFile 5 0 R >>";
// Names code 65 Alpha and code 66 beta, where the usual encodings have A and B. The text of these
// codes thus tells whether the program's own table or another one was used.
const QByteArray kType1Program = Stream(
    "%!PS-AdobeFont-1.0: Foo\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
    "dup 65 /Alpha put\ndup 66 /beta put\nreadonly def\ncurrentdict end\ncurrentfile eexec\n\x01\x02");

// Rows without Widths or standard metrics expect the default width 500. The encoding rows fix an
// order of precedence: Differences win over the base, a named Encoding wins over the program's own
// table, and that table is used when neither names the code. An unknown glyph name such as g123
// gives no text instead of the letter of its code, and an unknown Encoding name leaves the default
// in force, so 0xE4 has no text there. The text expected for code 65 of the embedded program is
// the Greek capital Alpha, not the Latin A.
const TCodeCase kCodeCases[] = {
  {"TrueTypeDefaultsToWinAnsi", kTrueType, {kPlainFlags}, 0xE4, "ä", 500},
  {"SymbolicTrueTypeByGlyphName", kTrueType, {kSymbolicFlags}, 0x41, "A", 500},
  {"SymbolicTrueTypeCodeAsCharacter", kTrueType, {kSymbolicFlags}, 0xE4, "ä", 500},
  {"SymbolicTrueTypeControlCode", kTrueType, {kSymbolicFlags}, 0x10, "", 500},
  {"DifferencesUniName", "<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /uni20AC] >> >>", {}, 65, "€", 500},
  {"DifferencesUnknownName", "<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /g123] >> >>", {}, 65, "", 500},
  {"DifferencesLeaveOtherCodes", "<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /g123] >> >>", {}, 66, "B", 500},
  {"DifferencesOverBaseEncoding",
   "<< /Subtype /Type1 /BaseFont /Foo /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [1 /germandbls] >> >>",
   {}, 0xE4, "ä", 500},
  {"DifferencesSequence",
   "<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [1 /germandbls /Adieresis] >> >>", {}, 2, "Ä", 500},
  {"NoEncodingUnnamedCode", "<< /Subtype /Type1 /BaseFont /Foo >>", {}, 129, "", 500},
  {"NoEncodingStandardName", "<< /Subtype /Type1 /BaseFont /Foo >>", {}, 40, "(", 500},
  {"UnknownEncodingNameKeepsDefault", "<< /Subtype /Type1 /BaseFont /Foo /Encoding /Custom >>", {}, 0xE4, "", 500},
  {"SymbolTableAndWidth", "<< /Subtype /Type1 /BaseFont /Symbol >>", {}, 97, "α", 631},
  {"SymbolUnusedCodeWidth", "<< /Subtype /Type1 /BaseFont /Symbol >>", {}, 1, "", 460},
  {"DingbatsTable", "<< /Subtype /Type1 /BaseFont /ZapfDingbats >>", {}, 0x34, "✔", 846},
  {"Helvetica", TestHelvetica(), {}, 'H', "H", 722},
  {"HelveticaBoldByAlias", "<< /Subtype /TrueType /BaseFont /Arial,Bold >>", {}, 'a', "a", 556},
  {"WidthsEntry", kWidths, {}, 34, "\"", 300},
  {"WidthsBeyondTakeBuiltIn", kWidths, {}, 35, "#", 556},
  {"WidthsBeyondNonStandard", kOtherWidths, {kPlainFlags}, 35, "#", 500},
  {"WidthsBeyondMissingWidth", kOtherWidths, {"<< /MissingWidth 250 >>"}, 20, "", 250},
  {"Type3WidthThroughMatrix",
   "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 97 /Widths [50] /Encoding << /Differences [97 /a] >> >>",
   {}, 97, "a", 500},
  {"ToUnicodeLigature", "<< /Subtype /Type1 /BaseFont /Foo /ToUnicode 4 0 R >>", {kToUnicodeLigature}, 0x66, "fi", 500},
  {"ToUnicodeEmptyDestination", "<< /Subtype /Type1 /BaseFont /Foo /ToUnicode 4 0 R >>", {kToUnicodeLigature}, 0x67, "", 500},
  {"ToUnicodeHalfSurrogatePairReplaced", "<< /Subtype /Type1 /BaseFont /Foo /ToUnicode 4 0 R >>", {kToUnicodeLigature}, 0x69, "\uFFFD", 500},
  {"ToUnicodeSurrogatePairKept", "<< /Subtype /Type1 /BaseFont /Foo /ToUnicode 4 0 R >>", {kToUnicodeLigature}, 0x6A, "😀", 500},
  {"ToUnicodeMissingCodeFallsBack", "<< /Subtype /Type1 /BaseFont /Foo /ToUnicode 4 0 R >>", {kToUnicodeLigature}, 0x68, "h", 500},
  {"ToUnicodeNameIgnored", "<< /Subtype /Type1 /BaseFont /Foo /ToUnicode /Identity-H >>", {}, 0x68, "h", 500},
  {"BuiltInEncodingOfType1Program", kEmbeddedType1, {kType1Descriptor, kType1Program}, 65, "Α", 500},
  {"BuiltInEncodingUnderDifferences",
   "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 4 0 R /Encoding << /Differences [67 /gamma] >> >>",
   {kType1Descriptor, kType1Program}, 66, "β", 500},
  {"DifferencesOverBuiltInEncoding",
   "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 4 0 R /Encoding << /Differences [67 /gamma] >> >>",
   {kType1Descriptor, kType1Program}, 67, "γ", 500},
  {"NamedEncodingOverBuiltIn",
   "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 4 0 R /Encoding /WinAnsiEncoding >>",
   {kType1Descriptor, kType1Program}, 65, "A", 500},
  {"StandardBuiltInEncoding", kEmbeddedType1,
   {kType1Descriptor, Stream("%!PS-AdobeFont-1.0: Foo\n/Encoding StandardEncoding def\ncurrentfile eexec\n")}, 65, "A", 500},
  {"CodeAboveSimpleRange", "<< /Subtype /Type1 /BaseFont /Foo >>", {}, 300, "", 500},
};

TEST_P(PdfFontCodeTest, TextAndWidth)
{
  const TCodeCase& c = GetParam();
  TFontFixture f(c.Font, c.More);
  EXPECT_EQ(Hex(f.Font->Unicode(c.Code)), Hex(QString::fromUtf8(c.Text)));
  // For these rows the strict reading must agree with the lenient one; the two part ways in the
  // composite font tests below.
  EXPECT_EQ(Hex(f.Font->UnicodeStrict(c.Code)), Hex(QString::fromUtf8(c.Text)));
  EXPECT_DOUBLE_EQ(f.Font->Width(c.Code), c.Width);
}

INSTANTIATE_TEST_SUITE_P(Text, PdfFontCodeTest, testing::ValuesIn(kCodeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- composite fonts -----------------------------------------------------------------------

namespace {

// AEncoding may be a name or a reference to a CMap stream, and ADescendant is a reference to the
// CIDFont. The tag in BaseFont is there to be stripped: CidWidthsFromW expects "Foo".
QByteArray Type0(const QByteArray& AEncoding, const QByteArray& ADescendant)
{
  return "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Foo /Encoding " + AEncoding +
         " /DescendantFonts [" + ADescendant + "] >>";
}

}  // namespace

TEST(PdfType0Font, CidWidthsFromW)
{
  // W mixes its two forms: "1 [500 600]" lists widths from CID 1 on, and "10 20 300" gives one
  // width to CIDs 10 to 20. The later "35 [222]" overrides the range 30 to 40 for CID 35 alone.
  // The span 50 to 250000 is too large and is dropped, so CID 60 falls back to DW.
  TFontFixture f(Type0("/Identity-H", "4 0 R"),
                 {"<< /Subtype /CIDFontType2 /DW 700 /W [1 [500 600] 10 20 300 30 40 111 35 [222] 50 250000 9] >>"});
  ASSERT_EQ(f.Font->Kind(), fkType0);
  EXPECT_EQ(f.Font->BaseFont(), QStringLiteral("Foo"));
  // Probes both ends of each range and the CIDs next to them, where an error by one would show.
  const std::pair<uint32_t, double> expected[] = {{0, 700}, {1, 500},  {2, 600},  {3, 700},  {10, 300}, {20, 300},
                                                  {21, 700}, {34, 111}, {35, 222}, {36, 111}, {40, 111}, {60, 700}};
  // Width takes a character code, but under Identity-H the code equals the CID, so CIDs can be
  // passed directly.
  for (auto [cid, width] : expected) EXPECT_DOUBLE_EQ(f.Font->Width(cid), width) << "CID " << cid;
}

TEST(PdfType0Font, HugeWidthSpanIgnoredWhole)
{
  TFontFixture f(Type0("/Identity-H", "4 0 R"), {"<< /Subtype /CIDFontType2 /W [0 200000 1000] >>"});
  EXPECT_DOUBLE_EQ(f.Font->Width(5), 1000);
  // The first font gives 1000 either way, since that is both the width in the span and the default
  // without DW. With DW 10 the results differ, and 10 proves that the span was ignored.
  TFontFixture g(Type0("/Identity-H", "4 0 R"), {"<< /Subtype /CIDFontType2 /DW 10 /W [0 200000 1000] >>"});
  EXPECT_DOUBLE_EQ(g.Font->Width(5), 10);
}

TEST(PdfType0Font, CidToGidMapStream)
{
  // The map holds two bytes per CID, high byte first: 00 07 is glyph 7 and 01 02 is glyph 0x102.
  // The length 4 is given because the data starts with a zero byte, which would end a C string.
  TFontFixture f(Type0("/Identity-H", "4 0 R"),
                 {"<< /Subtype /CIDFontType2 /CIDToGIDMap 5 0 R >>", Stream(QByteArray("\x00\x07\x01\x02", 4))});
  EXPECT_FALSE(f.Font->CidToGidIdentity());
  EXPECT_EQ(f.Font->Gid(0), 7u);
  EXPECT_EQ(f.Font->Gid(1), 0x102u);
  // CID 2 would need bytes 4 and 5, which lie past the end of the map, so it gives glyph 0.
  EXPECT_EQ(f.Font->Gid(2), 0u);
  TFontFixture g(Type0("/Identity-H", "4 0 R"), {"<< /Subtype /CIDFontType2 /CIDToGIDMap /Identity >>"});
  EXPECT_EQ(g.Font->Gid(1234), 1234u);
}

TEST(PdfType0Font, CodesOfAnEmbeddedCMap)
{
  // One-byte codes reach from 00 to 7F and two-byte codes from 8000 to FFFF, so the first byte
  // decides the length of each code.
  const QByteArray cmap = Stream(
      "/CMapName /Mixed def 2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange "
      "1 begincidrange <8000> <80FF> 100 endcidrange");
  TFontFixture f(Type0("4 0 R", "5 0 R"), {cmap, "<< /Subtype /CIDFontType0 >>"});
  // The five bytes split into 41, 20, 80 05 and 20, which makes four codes.
  const std::vector<TpdfCharCode> codes = f.Font->ReadCodes(QByteArrayView("\x41\x20\x80\x05\x20", 5));
  ASSERT_EQ(codes.size(), 4u);
  EXPECT_EQ(codes[0].Code, 0x41u);
  EXPECT_TRUE(codes[1].IsWordSpace);
  EXPECT_EQ(codes[2].Code, 0x8005u);
  EXPECT_EQ(codes[2].Length, 2);
  // The CID range starts at 0x8000 with CID 100, so 0x8005 is 100 + 5 = 105.
  EXPECT_EQ(f.Font->Cid(0x8005), 105u);
  // Of these codes the single byte 0x20 counts as a word space; the two-byte code does not.
  EXPECT_FALSE(codes[2].IsWordSpace);
  EXPECT_TRUE(codes[3].IsWordSpace);
}

TEST(PdfType0Font, OneByteIdentityFallback)
{
  const QByteArray cmap = Stream("/CMapName /OneByteIdentityH def 1 begincodespacerange <00> <FF> endcodespacerange");
  TFontFixture f(Type0("4 0 R", "5 0 R"), {cmap, "<< /Subtype /CIDFontType2 >>"});
  EXPECT_EQ(f.Font->Unicode(0x41), QStringLiteral("A"));
  // A control code yields the replacement character, so the lenient reading shows that something
  // is there without inventing a letter.
  EXPECT_EQ(f.Font->Unicode(0x05), QString(QChar(0xFFFD)));
  // Reading the code as a character is a guess here, so the strict form returns nothing.
  EXPECT_TRUE(f.Font->UnicodeStrict(0x41).isEmpty());
}

TEST(PdfType0Font, UnicodeCMapNameGivesCodeUnits)
{
  // The UTF16 in the CMap name says that the codes are UTF-16 units. That is knowledge and not a
  // guess, so even the strict reading accepts it.
  const QByteArray cmap = Stream("/CMapName /Test-UTF16-H def 1 begincodespacerange <0000> <FFFF> endcodespacerange");
  TFontFixture f(Type0("4 0 R", "5 0 R"), {cmap, "<< /Subtype /CIDFontType2 >>"});
  EXPECT_EQ(f.Font->UnicodeStrict(0x00E9), QStringLiteral("é"));
}

// Predefined CMaps come from the CMap folder, so CJK strings split and map as written: a
// name other than Identity does not fall back to two-byte identity codes.
TEST(PdfType0Font, PredefinedCMapsFromTheFolder)
{
  // This one file is looked up as a sign that the whole set of CMaps is installed, before any font
  // relies on them.
  if (TpdfCMapFolder::System().FindFile(QStringLiteral("90ms-RKSJ-H")).isEmpty())
    FV_TEST_MISSING("poppler-data is not installed");
  // The Registry and Ordering name the character collection, which gives the CIDs a meaning as
  // characters.
  const QByteArray descendant =
      "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>";

  TFontFixture ucs2(Type0("/UniJIS-UCS2-H", "4 0 R"), {descendant});
  // The length is passed because the third byte is zero. Two bytes make a code here: 0x3042 and
  // 0x0041.
  std::vector<TpdfCharCode> codes = ucs2.Font->ReadCodes(QByteArrayView("\x30\x42\x00\x41", 4));
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(ucs2.Font->UnicodeStrict(codes[0].Code), QStringLiteral("あ"));
  EXPECT_EQ(ucs2.Font->Cid(codes[0].Code), 843u);  // Adobe-Japan1 CID of HIRAGANA LETTER A

  TFontFixture sjis(Type0("/90ms-RKSJ-H", "4 0 R"), {descendant});
  // Shift-JIS mixes lengths: 0x41 is a code by itself, while 0x82 is a lead byte and takes 0xA0
  // with it.
  codes = sjis.Font->ReadCodes(QByteArrayView("A\x82\xA0", 3));
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].Length, 1);
  EXPECT_EQ(codes[1].Length, 2);
  EXPECT_EQ(sjis.Font->Unicode(codes[0].Code), QStringLiteral("A"));
  EXPECT_EQ(sjis.Font->UnicodeStrict(codes[1].Code), QStringLiteral("あ"));

  // A name the folder does not know reads as identity; vertical when it ends in -V.
  // The CIDs of a CID-keyed CFF font are those of its collection also under Identity-H.
  TFontFixture cff(Type0("/Identity-H", "4 0 R"), {descendant});
  // In Adobe-Japan1 the CIDs from 1 on follow ASCII from the space on, so CID 41 is 0x20 + 40 =
  // 0x48, the letter H.
  EXPECT_EQ(cff.Font->Unicode(41), QStringLiteral("H"));
  TFontFixture trueType(Type0("/Identity-H", "4 0 R"),
                        {"<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>"});
  // The same collection on a CIDFontType2 font gives no text under Identity-H, because there the
  // codes may be glyph numbers of the particular font.
  EXPECT_TRUE(trueType.Font->Unicode(41).isEmpty());

  TFontFixture unknown(Type0("/No-Such-CMap-V", "4 0 R"), {descendant});
  EXPECT_TRUE(unknown.Font->Vertical());
  // Two bytes make a single code, which shows the two-byte identity reading of the unknown name.
  EXPECT_EQ(unknown.Font->ReadCodes(QByteArrayView("\x01\x02", 2)).size(), 1u);
}

// Without ToUnicode, Unicode looks the glyph up in the embedded TrueType program's cmap;
// UnicodeStrict does not guess.
TEST(PdfType0Font, GlyphUnicodeFromEmbeddedTrueType)
{
  const QByteArray program = FvTestReadFile(kDejaVu);
  if (program.isEmpty()) FV_TEST_MISSING("fonts-dejavu-core is not installed");
  const TpdfTrueType sfnt(program);
  // The glyph numbers are taken from the font file itself, so the test does not depend on the
  // installed release of the font.
  const uint16_t glyphA = sfnt.GlyphIndex(0x41);
  const uint16_t glyphOmega = sfnt.GlyphIndex(0x3A9);
  // Glyph 0 is the glyph for missing characters, so a zero here would make the lookups below
  // meaningless.
  ASSERT_NE(glyphA, 0);

  // With Identity-H and no CIDToGIDMap the code, the CID and the glyph number are the same, so
  // glyphA can be used as a code.
  TFontFixture f(Type0("/Identity-H", "4 0 R"),
                 {"<< /Subtype /CIDFontType2 /FontDescriptor 5 0 R >>",
                  "<< /Type /FontDescriptor /Flags 4 /FontFile2 6 0 R >>", Stream(program)});
  EXPECT_EQ(f.Font->FontFileKind(), ffTrueType);
  EXPECT_EQ(f.Font->Unicode(glyphA), QStringLiteral("A"));
  EXPECT_EQ(f.Font->Unicode(glyphOmega), QStringLiteral("Ω"));
  EXPECT_TRUE(f.Font->UnicodeStrict(glyphA).isEmpty());

  // A program that is no font gives no text and raises nothing.
  TFontFixture g(Type0("/Identity-H", "4 0 R"),
                 {"<< /Subtype /CIDFontType2 /FontDescriptor 5 0 R >>",
                  "<< /Type /FontDescriptor /FontFile2 6 0 R >>", Stream("not a font")});
  EXPECT_TRUE(g.Font->Unicode(glyphA).isEmpty());
}

// ---- descriptor, style and cache -----------------------------------------------------------

TEST(PdfFontDescriptor, MetricsAndFontFiles)
{
  // The flags are 262144 + 32 + 2: ForceBold, Nonsymbolic and Serif. The metrics are odd on
  // purpose: an Ascent of 0 is replaced by the top of FontBBox, 950, and a positive Descent of 150
  // is turned into -150.
  TFontFixture f("<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 4 0 R >>",
                 {"<< /Flags 262178 /Ascent 0 /Descent 150 /FontBBox [-10 -250 900 950] /ItalicAngle -12 "
                  "/FontFile3 5 0 R >>",
                  Stream("x", "/Subtype /OpenType")});
  EXPECT_DOUBLE_EQ(f.Font->Ascent(), 950);
  EXPECT_DOUBLE_EQ(f.Font->Descent(), -150);
  // The descriptor has no CapHeight, so this is the default.
  EXPECT_DOUBLE_EQ(f.Font->CapHeight(), 700);
  EXPECT_EQ(f.Font->FontFileKind(), ffOpenType);
  EXPECT_TRUE(f.Font->IsBold());     // ForceBold
  EXPECT_TRUE(f.Font->IsItalic());   // italic angle
  EXPECT_TRUE(f.Font->IsSerif());    // flag 2
  EXPECT_FALSE(f.Font->IsFixedPitch());
  EXPECT_FALSE(f.Font->IsSymbolic());

  // The same FontFile3 key with another Subtype: the kind follows from the Subtype of the stream,
  // not from the key or from the data, which is just "x".
  TFontFixture g("<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 4 0 R >>",
                 {"<< /FontFile3 5 0 R >>", Stream("x", "/Subtype /Type1C")});
  EXPECT_EQ(g.Font->FontFileKind(), ffCFF);
  EXPECT_DOUBLE_EQ(g.Font->Ascent(), 800);  // no descriptor value: the defaults stay
  EXPECT_DOUBLE_EQ(g.Font->Descent(), -200);
}

struct TStyleCase {
  const char* Name;
  const char* BaseFont;
  // Put between << and >> as it stands, so an empty string makes an empty descriptor and leaves
  // the name to decide.
  const char* Descriptor;  // entries
  bool Bold, Italic, Fixed, Serif, Symbolic;
};
class PdfFontStyleTest : public testing::TestWithParam<TStyleCase> {};

// Rows with the name Foo test the descriptor, and rows with no entries test the name.
// "MicrosoftSansSerif" contains Serif but must not count as one, because Sans comes with it.
const TStyleCase kStyleCases[] = {
  {"BoldByName", "Arial-BoldMT", "", true, false, false, false, false},
  {"BlackByName", "Foo-Black", "", true, false, false, false, false},
  {"BoldByWeight", "Foo", "/FontWeight 700", true, false, false, false, false},
  {"ObliqueByName", "Helvetica-Oblique", "", false, true, false, false, false},
  {"ItalicFlag", "Foo", "/Flags 64", false, true, false, false, false},
  {"MonoByName", "DejaVuSansMono", "", false, false, true, false, false},
  {"SerifNotSans", "DejaVuSerif", "", false, false, false, true, false},
  {"SansSerifIsNoSerif", "MicrosoftSansSerif", "", false, false, false, false, false},
  {"SymbolicFlag", "Foo", "/Flags 4", false, false, false, false, true},
  {"StandardSymbolFont", "Symbol", "", false, false, false, false, true},
};

TEST_P(PdfFontStyleTest, Tests)
{
  const TStyleCase& c = GetParam();
  TFontFixture f(QByteArray("<< /Subtype /Type1 /BaseFont /") + c.BaseFont + " /FontDescriptor 4 0 R >>",
                 {QByteArray("<< ") + c.Descriptor + " >>"});
  EXPECT_EQ(f.Font->IsBold(), c.Bold);
  EXPECT_EQ(f.Font->IsItalic(), c.Italic);
  EXPECT_EQ(f.Font->IsFixedPitch(), c.Fixed);
  EXPECT_EQ(f.Font->IsSerif(), c.Serif);
  EXPECT_EQ(f.Font->IsSymbolic(), c.Symbolic);
}

INSTANTIATE_TEST_SUITE_P(Text, PdfFontStyleTest, testing::ValuesIn(kStyleCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfFontCache, OneFontPerDictionary)
{
  TTestPdf pdf;
  pdf.Add(TestHelvetica());
  // Equal in content to the first dictionary but a separate object, so the cache has to tell the
  // two apart by identity.
  pdf.Add(TestHelvetica());
  auto doc = pdf.Load();
  TpdfFontCache cache(doc.get());
  TpdfDict* a = PdfResolveDict(*doc, doc->GetObject(3));
  TpdfDict* b = PdfResolveDict(*doc, doc->GetObject(4));
  EXPECT_EQ(cache.Get(nullptr), nullptr);
  TpdfFont* fa = cache.Get(a);
  EXPECT_EQ(cache.Get(a), fa);
  EXPECT_NE(cache.Get(b), fa);
  // The null request and the repeated one add no entry.
  EXPECT_EQ(cache.Count(), 2);
  EXPECT_EQ(fa->Std14Index(), 0);
}

// A font that kept the program it inflated for its built-in encoding hands that copy over once
// (the stream is changed behind it to tell the copy from a fresh read); a second take, and a
// font that keeps nothing, read the document.
TEST(PdfFontCache, KeptFontFileHandedOverOnce)
{
  TTestPdf pdf;
  pdf.Add(kEmbeddedType1);
  pdf.Add(kType1Descriptor);
  pdf.Add(kType1Program);
  auto doc = pdf.Load();
  TpdfDict* dict = PdfResolveDict(*doc, doc->GetObject(3));
  // The second argument asks for fonts that keep the program they read; the other cache leaves it
  // out and serves as the comparison.
  TpdfFontCache keeping(doc.get(), true);
  TpdfFontCache plain(doc.get());
  TpdfFont* kept = keeping.Get(dict);
  TpdfFont* read = plain.Get(dict);
  ASSERT_NE(kept->FontFile(), nullptr);
  // Taken before the stream is changed, as the reference for the kept copy.
  const QByteArray original = doc->StreamData(kept->FontFile());
  ASSERT_TRUE(original.startsWith("%!PS-AdobeFont-1.0"));
  // By the end of this call the font has read the program for its own encoding, since Alpha is
  // found nowhere else. The copy it keeps therefore dates from before the change below.
  EXPECT_EQ(kept->Unicode(65), QStringLiteral("Α"));

  PdfSetStreamData(kept->FontFile(), "changed", true);
  EXPECT_EQ(kept->TakeFontFileData(), original);
  EXPECT_EQ(kept->TakeFontFileData(), "changed");
  EXPECT_EQ(read->TakeFontFileData(), "changed");
}

// Font caches sharing the built-in encodings read a program once, and again once its data or
// the document changed; a memo of another document is not taken.
TEST(PdfFontCache, SharedBuiltInEncodingsReadOnce)
{
  TTestPdf pdf;
  pdf.Add(kEmbeddedType1);
  pdf.Add(kType1Descriptor);
  pdf.Add(kType1Program);
  auto doc = pdf.Load();
  TpdfDict* dict = PdfResolveDict(*doc, doc->GetObject(3));
  auto encodings = std::make_shared<TpdfBuiltInEncodings>(doc.get());
  // Makes a new cache on each call, so no font survives between calls and whatever is remembered
  // must come from the shared encodings.
  const auto unicodeOf65 = [&] {
    TpdfFontCache fonts(doc.get(), true);
    fonts.SetBuiltInEncodings(encodings);
    return fonts.Get(dict)->Unicode(65);
  };
  EXPECT_EQ(unicodeOf65(), QStringLiteral("Α"));
  EXPECT_EQ(unicodeOf65(), QStringLiteral("Α"));
  EXPECT_EQ(encodings->Reads(), 1);

  QByteArray program = doc->StreamData(PdfAs<TpdfStream>(doc->GetObject(5)));
  program.replace("/Alpha", "/Gamma");
  // The new program has the same length, as Alpha and Gamma have five letters each, so a change in
  // size cannot be what gives the edit away.
  PdfSetStreamData(PdfAs<TpdfStream>(doc->GetObject(5)), program, false);
  EXPECT_EQ(unicodeOf65(), QStringLiteral("Γ"));
  EXPECT_EQ(encodings->Reads(), 2);
  // The program is untouched this time, yet a noted edit is enough to make the next call read
  // again.
  doc->NoteEdit();
  EXPECT_EQ(unicodeOf65(), QStringLiteral("Γ"));
  EXPECT_EQ(encodings->Reads(), 3);

  // Loaded afresh from the builder, so its program still says Alpha. The result shows that the
  // Gamma remembered for the first document was not used, and the count stays at 3.
  auto other = pdf.Load();
  TpdfFontCache foreign(other.get());
  foreign.SetBuiltInEncodings(encodings);
  EXPECT_EQ(foreign.Get(PdfResolveDict(*other, other->GetObject(3)))->Unicode(65), QStringLiteral("Α"));
  EXPECT_EQ(encodings->Reads(), 3);
}

// Fonts keep only the names their Differences change over a table they share (the built-in one
// of the program, or a base): a font with Differences must not change what another font sharing
// the built-in table reads, and the first and last codes and a Differences entry that repeats
// the shared name read as before.
TEST(PdfFontCache, DifferencesOverASharedBuiltInTable)
{
  // The objects get the numbers 3 to 8 in the order they are added: 3 is the font with
  // Differences, 4 and 5 its descriptor and program, 6 the plain font on the same program, 7 and 8
  // the two WinAnsi fonts.
  TTestPdf pdf;
  pdf.Add("<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 4 0 R "
          "/Encoding << /Differences [0 /zero 65 /Alpha /omega 255 /last] >> >>");
  pdf.Add(kType1Descriptor);
  pdf.Add(kType1Program);
  pdf.Add(kEmbeddedType1);
  pdf.Add("<< /Subtype /Type1 /BaseFont /Foo /Encoding << /BaseEncoding /WinAnsiEncoding "
          "/Differences [65 /a 66 /B] >> >>");
  pdf.Add("<< /Subtype /Type1 /BaseFont /Foo /Encoding /WinAnsiEncoding >>");
  auto doc = pdf.Load();
  TpdfFontCache fonts(doc.get());
  fonts.SetBuiltInEncodings(std::make_shared<TpdfBuiltInEncodings>(doc.get()));
  const auto font = [&](int ANum) { return fonts.Get(PdfResolveDict(*doc, doc->GetObject(ANum))); };
  // Font is an object number, and an empty Glyph stands for a code without a name, which includes
  // .notdef.
  struct TName { int Font; uint32_t Code; const char* Glyph; };
  // Font 3 renames code 66 to omega while font 6 must still read beta from the same program. Fonts
  // 7 and 8 do the same over WinAnsi with code 65.
  const TName names[] = {
    {3, 0, "zero"}, {3, 65, "Alpha"}, {3, 66, "omega"}, {3, 67, ""}, {3, 255, "last"}, {3, 254, ""},
    {6, 0, ""}, {6, 65, "Alpha"}, {6, 66, "beta"}, {6, 255, ""},
    {7, 65, "a"}, {7, 66, "B"}, {7, 67, "C"}, {7, 0xE4, "adieresis"},
    {8, 65, "A"}, {8, 66, "B"}, {8, 0xE4, "adieresis"},
  };
  // Read twice, the second time after every font exists, so that a table changed in place shows.
  for (int round = 0; round < 2; ++round)
    for (const TName& n : names)
      EXPECT_EQ(font(n.Font)->GlyphName(n.Code), QString::fromLatin1(n.Glyph))
          << "font " << n.Font << " code " << n.Code << " round " << round;
  EXPECT_EQ(font(3)->Unicode(66), QStringLiteral("ω"));
  EXPECT_EQ(font(6)->Unicode(66), QStringLiteral("β"));
}
