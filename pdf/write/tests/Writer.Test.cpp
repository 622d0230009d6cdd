// Writer fonts, the font set, the system-font look-up and the content canvas, read back from
// the objects and operators they write.
#include "pdf/write/Folvane.Writer.h"

#include "pdf/core/Folvane.Document.h"
#include "platform/fonts/FvFonts.SystemFonts.h"
#include "pdf/write/tests/Write.TestUtil.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace {

// Fixed Linux paths, so a test that opens one of them checks first that the file is there.
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
const QString kLiberation = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");

// Belongs ahead of the first use of PATH in a test, because the code after it dereferences the
// loaded font without a further check.
#define REQUIRE_FONT(PATH) \
  if (!QFile::exists(PATH)) FV_TEST_MISSING("font missing: " << qPrintable(PATH))

// The font data with OS/2 fsType replaced.
QByteArray WithFsType(QByteArray AData, uint16_t AFsType)
{
  // Reads an sfnt font file: the table count is a big-endian 16-bit value at byte 4. The uint8_t
  // casts matter because char may be signed, and a byte of 0x80 or more would otherwise smear ones
  // over the high bits.
  const int n = (uint8_t(AData[4]) << 8) | uint8_t(AData[5]);
  for (int i = 0; i < n; ++i) {
    // The table directory starts after a 12-byte header and has 16 bytes per record: tag,
    // checksum, offset, length. Record 2 therefore starts at 12 + 32 = 44, and its offset field is
    // at 52.
    const int rec = 12 + 16 * i;
    if (AData.mid(rec, 4) == "OS/2") {
      const int off = (uint8_t(AData[rec + 8]) << 24) | (uint8_t(AData[rec + 9]) << 16) | (uint8_t(AData[rec + 10]) << 8) |
                      uint8_t(AData[rec + 11]);
      // fsType sits 8 bytes into the OS/2 table, high byte first. Only these two bytes change, so
      // the array keeps its length, which LicenceFlags relies on when it compares Length1 with the
      // original size.
      AData[off + 8] = char(AFsType >> 8);
      AData[off + 9] = char(AFsType & 0xFF);
    }
  }
  // The parameter is a by-value QByteArray that detaches on the first write, so the caller's data
  // stays as it was and can serve for several variants. Data without an OS/2 table comes back
  // unchanged.
  return AData;
}

// The structure tree's part, as a test double.
class TTestTree : public IpdfStructTree {
public:
  // Gives the page's next free MCID. A page not seen before gets 0, since operator[] inserts a
  // zero entry.
  int32_t NextMcid(int32_t APageIndex, int32_t) override { return Used[APageIndex]; }
  // Records the calls in order, repeats included, so a test can check both which page was
  // invalidated and how often.
  void InvalidateContent(int32_t APageIndex) override { Invalidated.push_back(APageIndex); }
  // Page index to the next free MCID, that is, the highest one added so far plus one.
  std::map<int32_t, int32_t> Used;
  std::vector<int32_t> Invalidated;
};

// A structure element that only notes the MCIDs it receives. It points to its tree without owning
// it, so a test has to declare the tree first.
class TTestElement : public IpdfStructElement {
public:
  TTestElement(TTestTree* ATree, QString AType, bool ARoot = false) : FTree(ATree), FType(std::move(AType)), FRoot(ARoot) {}
  IpdfStructTree* Tree() const override { return FTree; }
  QString StructType() const override { return FType; }
  bool IsRoot() const override { return FRoot; }
  void AddContent(int32_t APageIndex, int32_t AMcid, int32_t, int32_t) override
  {
    Kids.push_back(AMcid);
    // The maximum keeps the counter from falling when a lower MCID is added late: with 5 used the
    // entry is 6, and adding 2 leaves it at 6.
    FTree->Used[APageIndex] = std::max(FTree->Used[APageIndex], AMcid + 1);
  }
  std::vector<int32_t> Kids;

private:
  TTestTree* FTree;
  QString FType;
  bool FRoot;
};

// ------------------------------------------------------------------------------ writer fonts

TEST(PdfWriterFontTest, EncodesCodePointsIncludingSurrogatePairs)
{
  REQUIRE_FONT(kDejaVu);
  TpdfWriterFonts fonts;
  TpdfWriterFont* f = fonts.FromFile(kDejaVu);
  // Three UTF-16 units but two characters: the emoji is a surrogate pair. With a two-byte glyph
  // code per character, Encode has to return 4 bytes, not 6.
  const QString text = QStringLiteral("A") + QString::fromUcs4(U"\U0001F600");
  const QByteArray codes = f->Encode(text);
  ASSERT_EQ(codes.size(), 4);
  const uint16_t a = f->Font()->GlyphIndex('A');
  EXPECT_EQ((uint8_t(codes[0]) << 8) | uint8_t(codes[1]), a);
  EXPECT_EQ((uint8_t(codes[2]) << 8) | uint8_t(codes[3]), f->Font()->GlyphIndex(0x1F600));
  // The line feed and U+0001 must not be reported as missing although they have no visible glyph.
  // The emoji is expected in the result only if the installed font version lacks it.
  EXPECT_EQ(f->Missing(text + QStringLiteral("\n\x01")), f->Font()->HasChar(0x1F600) ? QString() : QString::fromUcs4(U"\U0001F600"));
  // Used maps a glyph index to the text it was encoded from, the information a ToUnicode map
  // needs.
  EXPECT_EQ(f->Used().at(a), QStringLiteral("A"));
}

TEST(PdfWriterFontTest, FromFileIgnoresLetterCase)
{
  REQUIRE_FONT(kDejaVu);
  TpdfWriterFonts fonts;
  TpdfWriterFont* f = fonts.FromFile(kDejaVu);
  // The cache key is the lower-case name: a differently cased name is found without the file.
  EXPECT_EQ(fonts.FromFile(QStringLiteral("/USR/share/fonts/truetype/dejavu/DejaVuSans.TTF")), f);
}

TEST(PdfWriterFontTest, WritesWidthsToUnicodeAndTaggedSubset)
{
  REQUIRE_FONT(kDejaVu);
  TpdfDocument doc;
  TpdfWriterFonts fonts;
  TpdfWriterFont* f = fonts.FromFile(kDejaVu);
  // 150 distinct glyphs: one CMap block of 100 and one of 50.
  QString text;
  // 94 characters from 0x21 to 0x7E and 56 from 0xC0 to 0xF7 make 150.
  for (char16_t c = 0x21; c < 0x21 + 94; ++c) text += QChar(c);
  for (char16_t c = 0xC0; c < 0xC0 + 56; ++c) text += QChar(c);
  f->Encode(text);
  // Guards the block counts below: if two of the characters shared a glyph, there would be fewer
  // than 150 entries and the second block would not hold 50.
  ASSERT_EQ(f->Used().size(), 150u);
  const QByteArray cmap = f->ToUnicodeCMap();
  EXPECT_TRUE(cmap.contains("100 beginbfchar\n"));
  EXPECT_TRUE(cmap.contains("50 beginbfchar\n"));
  // The number is handed out before the font is written, so content can refer to it early. Asking
  // again must give the same number, not a second font object.
  const int32_t num = f->ObjectNumber(&doc);
  EXPECT_EQ(f->ObjectNumber(&doc), num);
  // The font dictionaries are read only after Finish, when the set of used glyphs is final.
  fonts.Finish();
  TpdfDict* type0 = PdfResolveDict(doc, doc.GetObject(num));
  ASSERT_NE(type0, nullptr);
  EXPECT_EQ(type0->NameValue("Subtype"), QStringLiteral("Type0"));
  EXPECT_EQ(type0->NameValue("Encoding"), QStringLiteral("Identity-H"));
  const QString base = type0->NameValue("BaseFont");
  EXPECT_EQ(base, f->SubsetTag() + QStringLiteral("+DejaVuSans"));
  // A subset font's name is marked by six capital letters and a plus sign in front of the
  // PostScript name.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")).match(base).hasMatch());
  TpdfDict* cid = PdfResolveDict(doc, PdfResolveArray(doc, type0->Get("DescendantFonts"))->GetItem(0));
  EXPECT_EQ(cid->NameValue("Subtype"), QStringLiteral("CIDFontType2"));
  // With Identity-H and an Identity CIDToGIDMap, the two-byte codes in the content are the glyph
  // indices themselves, which is why the subset has to keep the original numbering.
  EXPECT_EQ(cid->NameValue("CIDToGIDMap"), QStringLiteral("Identity"));
  TpdfDict* desc = PdfResolveDict(doc, cid->Get("FontDescriptor"));
  TpdfStream* file = PdfResolveStream(doc, desc->Get("FontFile2"));
  ASSERT_NE(file, nullptr);
  // Length1 is the unpacked size of the embedded font program. Less than a quarter of the file
  // shows that unused outlines were dropped.
  EXPECT_LT(file->Dict()->IntValue("Length1"), QFile(kDejaVu).size() / 4);
  EXPECT_EQ(doc.StreamData(PdfResolveStream(doc, type0->Get("ToUnicode"))), cmap);
}

TEST(PdfWriterFontTest, WidthArrayGroupsConsecutiveGlyphs)
{
  REQUIRE_FONT(kDejaVu);
  TpdfDocument doc;
  TpdfWriterFonts fonts;
  TpdfWriterFont* f = fonts.FromFile(kDejaVu);
  QString text;
  // Characters whose glyphs are 3, 4, 5 and 9 in DejaVu Sans are found through the cmap.
  const TpdfGlyphToCode map = f->Font()->GlyphToUnicode();
  // Deliberately unsorted and with glyph 4 twice: the width array has to come out sorted and
  // without repeats.
  for (uint16_t g : {9, 3, 4, 5, 4}) text += QChar(char16_t(map.at(g)));
  f->Encode(text);
  f->ObjectNumber(&doc);
  f->Finish();
  // ObjectNumber is called again after Finish merely to look the number up.
  TpdfDict* cid = PdfResolveDict(doc, PdfResolveArray(doc, PdfResolveDict(doc, doc.GetObject(f->ObjectNumber(&doc)))->Get("DescendantFonts"))->GetItem(0));
  // PDF widths are in thousandths of the em: an advance of 1024 in a font with 2048 units per em
  // becomes 500. Rounding has to match the writer's, since the arrays are compared as text.
  auto w = [&](int G) { return QString::number(qRound(f->Font()->Advance(G) * 1000.0 / f->Font()->UnitsPerEm())); };
  // A run of consecutive glyphs shares one bracket after its first index, so 3, 4 and 5 form one
  // group and the gap before 9 starts another.
  EXPECT_EQ(cid->Get("W")->ToPdfString(),
            QStringLiteral("[3 [%1 %2 %3] 9 [%4]]").arg(w(3), w(4), w(5), w(9)));
}

TEST(PdfWriterFontTest, LicenceFlags)
{
  REQUIRE_FONT(kDejaVu);
  const QByteArray data = FvTestReadFile(kDejaVu);
  TpdfWriterFonts fonts;
  // fsType 2 forbids embedding, so loading already fails, before any text could be encoded with
  // the font. The values 4 (preview and print) and 8 (editable) permit it.
  EXPECT_THROW(fonts.FromData(QStringLiteral("restricted"), WithFsType(data, 2)), EpdfError);
  EXPECT_NO_THROW(fonts.FromData(QStringLiteral("preview"), WithFsType(data, 4)));
  EXPECT_NO_THROW(fonts.FromData(QStringLiteral("editable"), WithFsType(data, 8)));
  // No subsetting allowed: the whole face, still named with a tag.
  TpdfDocument doc;
  // Bit 0x0100 permits embedding but no subsetting.
  TpdfWriterFont* whole = fonts.FromData(QStringLiteral("whole"), WithFsType(data, 0x0100));
  whole->Encode(QStringLiteral("Hi"));
  whole->ObjectNumber(&doc);
  whole->Finish();
  TpdfDict* type0 = PdfResolveDict(doc, doc.GetObject(whole->ObjectNumber(&doc)));
  EXPECT_TRUE(type0->NameValue("BaseFont").contains(QLatin1Char('+')));
  TpdfDict* cid = PdfResolveDict(doc, PdfResolveArray(doc, type0->Get("DescendantFonts"))->GetItem(0));
  TpdfStream* file = PdfResolveStream(doc, PdfResolveDict(doc, cid->Get("FontDescriptor"))->Get("FontFile2"));
  // The complete face is embedded even though only two characters were used, so Length1 equals the
  // size of the input data.
  EXPECT_EQ(file->Dict()->IntValue("Length1"), data.size());
}

TEST(PdfWriterFontTest, UnreadableFilesAndDataRaiseAndCacheNothing)
{
  TpdfWriterFonts fonts;
  EXPECT_THROW(fonts.FromFile(FvTestTempDir() + QStringLiteral("/none.ttf")), EpdfError);
  EXPECT_THROW(fonts.FromData(QStringLiteral("junk"), QByteArray("not a font at all")), EpdfError);
  // A failed load must not leave an entry behind, or a later call with the same name could be
  // given a font that never opened.
  EXPECT_TRUE(fonts.Fonts().empty());
}

TEST(PdfWriterFontTest, MeasuringOnlyWritesNothing)
{
  REQUIRE_FONT(kDejaVu);
  TpdfDocument doc;
  const int32_t before = doc.ObjectCount();
  TpdfWriterFonts fonts;
  TpdfWriterFont* f = fonts.FromFile(kDejaVu);
  // Measuring is not use: no text is encoded and no object number requested, so Finish has nothing
  // to write for this font.
  EXPECT_GT(f->TextWidth(QStringLiteral("Hallo"), 12), 0);
  fonts.Finish();
  EXPECT_EQ(doc.ObjectCount(), before);
}

// ------------------------------------------------------------------------------ system fonts

TEST(PdfSystemFontsTest, MissingFamiliesFallBackByKind)
{
  TFvSystemFonts system;
  TFvFontFace face;
  // The fallbacks expected below are the Liberation families, so they have to be installed.
  if (!system.Find(QStringLiteral("Liberation Serif"), true, false, face)) FV_TEST_MISSING("fonts-liberation2 missing");
  // With the real Times New Roman present the look-up would succeed directly and the fallback
  // would not be exercised.
  if (system.Find(QStringLiteral("Times New Roman"), true, false, face)) GTEST_SKIP() << "Times New Roman is installed";
  ASSERT_TRUE(system.FindWithFallback(QStringLiteral("Times New Roman"), true, false, face));
  // The requested style has to survive the change of family: bold and upright here, italic for the
  // Courier case below.
  EXPECT_EQ(face.LegacyFamily, QStringLiteral("Liberation Serif"));
  EXPECT_TRUE(face.Bold);
  EXPECT_FALSE(face.Italic);
  ASSERT_TRUE(system.FindWithFallback(QStringLiteral("Courier New"), false, true, face));
  EXPECT_EQ(face.Family, QStringLiteral("Liberation Mono"));
  EXPECT_TRUE(face.Italic);
  // A name that gives no hint of its kind ends at the sans-serif family.
  ASSERT_TRUE(system.FindWithFallback(QStringLiteral("No Such Family"), false, false, face));
  EXPECT_EQ(face.Family, QStringLiteral("Liberation Sans"));
  // Any spelling of a PostScript name is found as well.
  ASSERT_TRUE(system.Find(QStringLiteral("liberationsans-bold"), false, false, face));
  // The style arguments were both false, yet the face is bold: a PostScript name identifies one
  // face, and its own style counts.
  EXPECT_TRUE(face.Bold);
}

TEST(PdfSystemFontsTest, EmptyCatalogueFindsNothing)
{
  // The catalogue is built from the test's temporary directory alone, so the fonts installed on
  // the machine play no part. Declared before the font set, which keeps a pointer to it.
  TFvSystemFonts system({FvTestTempDir()});
  TFvFontFace face;
  // The fallback families are looked up in the same catalogue, so they fail here as well.
  EXPECT_FALSE(system.FindWithFallback(QStringLiteral("Arial"), false, false, face));
  TpdfWriterFonts fonts(&system);
  // The catalogue reports a miss with false, while the font set turns it into an exception.
  EXPECT_THROW(fonts.System(QStringLiteral("Arial")), EpdfError);
}

// ------------------------------------------------------------------------------ canvas

class PdfCanvasTest : public testing::Test {
protected:
  void SetUp() override
  {
    if (!QFile::exists(kDejaVu)) FV_TEST_MISSING("DejaVu Sans missing");
    Page = Doc.InsertPage(0, TpdfRect::Create(0, 0, 595, 842));
    Font = Fonts.FromFile(kDejaVu);
  }
  QByteArray Content(TpdfCanvas& C) { return C.Content(); }

  // Members are destroyed in reverse order, so the font set goes before the document. Page and
  // Font are plain pointers that the fixture does not delete.
  TpdfDocument Doc;
  TpdfWriterFonts Fonts;
  TpdfPage* Page = nullptr;
  TpdfWriterFont* Font = nullptr;
};

TEST_F(PdfCanvasTest, TextWithoutFontWritesNothing)
{
  TpdfCanvas c(&Fonts, Page);
  c.Text(10, 10, QStringLiteral("x"));
  EXPECT_EQ(c.TextWidth(QStringLiteral("x")), 0);
  // The lone q is the state save with which each canvas starts; it is there even when nothing has
  // been drawn.
  EXPECT_EQ(Content(c), QByteArray("q\n"));
}

TEST_F(PdfCanvasTest, TextWritesFontPositionAndGlyphs)
{
  TpdfCanvas c(&Fonts, Page);
  c.SetFont(Font, 12);
  c.SetFillColor(1, 0, 0);
  c.Text(72, 700, QStringLiteral("A"));
  // Scaling is limited at the lower end: 5 percent is requested and 10 Tz is expected in the
  // second text object.
  c.SetHorizontalScaling(5);
  c.Text(72, 680, QStringLiteral("A"));
  const QByteArray hex = Font->Encode(QStringLiteral("A")).toHex().toUpper();
  // Each Text call writes its fill colour and font anew instead of relying on what the previous
  // one left. Tz appears only once the scaling differs from the default.
  EXPECT_EQ(Content(c), "q\n1 0 0 rg\nBT\n/NF1 12 Tf\n72 700 Td\n<" + hex + "> Tj\nET\n1 0 0 rg\nBT\n/NF1 12 Tf\n10 Tz\n72 680 Td\n<" + hex +
                            "> Tj\nET\n");
}

TEST_F(PdfCanvasTest, NamesSkipThoseInTheResources)
{
  TpdfDict* res = Page->ResourcesForWrite();
  auto font = std::make_unique<TpdfDict>();
  // Only the key matters: NF1 is taken before the canvas exists, so its first font has to become
  // NF2. Reusing the name would redirect the page's older content to another font.
  font->PutRef(QStringLiteral("NF1"), 99, 0);
  res->Put(QStringLiteral("Font"), std::move(font));
  TpdfCanvas c(&Fonts, Page);
  c.SetFont(Font, 10);
  c.Text(0, 0, QStringLiteral("x"));
  c.Finish();
  TpdfDict* fonts = PdfDictDict(Doc, Page->ResourcesForWrite(), QStringLiteral("Font"));
  ASSERT_NE(fonts, nullptr);
  EXPECT_TRUE(fonts->Has(QStringLiteral("NF2")));
  EXPECT_EQ(PdfAs<TpdfRef>(fonts->Get(QStringLiteral("NF2")))->Num(), Font->ObjectNumber(&Doc));
}

TEST_F(PdfCanvasTest, OpacityStateIsSharedPerValue)
{
  TpdfCanvas c(&Fonts, Page);
  c.SetOpacity(0.5);
  c.SetOpacity(0.5);
  c.SetOpacity(0.25);
  // The operator is written on each call, but equal values share one resource: 0.5 twice gives NG1
  // twice, and 0.25 gives NG2.
  EXPECT_EQ(Content(c), QByteArray("q\n/NG1 gs\n/NG1 gs\n/NG2 gs\n"));
  TpdfDict* states = PdfDictDict(Doc, Page->ResourcesForWrite(), QStringLiteral("ExtGState"));
  ASSERT_NE(states, nullptr);
  EXPECT_EQ(states->Count(), 2);
  TpdfDict* half = PdfResolveDict(Doc, states->Get(QStringLiteral("NG1")));
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->NameValue("Type"), QStringLiteral("ExtGState"));
  // ca applies to fills and CA to strokes; one opacity value sets both.
  EXPECT_EQ(half->NumberValue("ca"), 0.5);
  EXPECT_EQ(half->NumberValue("CA"), 0.5);
}

TEST_F(PdfCanvasTest, ShapesWriteTheirStateAndPaintOperator)
{
  TpdfCanvas c(&Fonts, Page);
  c.SetStrokeCMYK(0, 0, 0, 1);
  c.SetLineWidth(2);
  // Neither filled nor stroked: the path is ended with n, and no colour or width is written for
  // it.
  c.Rectangle(TpdfRect::Create(0, 0, 10, 20), false, false);
  c.Rectangle(TpdfRect::Create(0, 0, 10, 20), true, true);
  c.Line(0, 0, 5, 5);
  // Setters write nothing themselves; a shape writes the state it needs. The filled and stroked
  // rectangle gets the default black fill, the CMYK stroke and the width before B, while the line
  // gets only the stroke state.
  EXPECT_EQ(Content(c), QByteArray("q\n0 0 10 20 re\nn\n0 0 0 rg\n0 0 0 1 K\n2 w\n0 0 10 20 re\nB\n0 0 0 1 K\n2 w\n0 0 m\n5 5 l\nS\n"));
}

// One wrapping case. Lines and Ends run in parallel, and an Ends entry is true where the line
// closes a paragraph rather than being broken for width.
struct TWrapCase {
  const char* Name;
  const char* Text;
  double Width;  // in widths of "x" at the canvas size
  std::vector<const char*> Lines;
  std::vector<bool> Ends;
};

class PdfWrapTest : public PdfCanvasTest, public testing::WithParamInterface<TWrapCase> {};

TEST_P(PdfWrapTest, WrapsGreedily)
{
  TpdfCanvas c(&Fonts, Page);
  c.SetFont(Font, 10);
  std::vector<bool> ends;
  // DejaVu Sans is proportional, so the cases use only the letter x and blanks.
  const double x = c.TextWidth(QStringLiteral("x"));
  // The extra 0.01 keeps rounding from pushing out a line that fits exactly, such as four x in a
  // width of 4.
  const QStringList lines = c.WrapText(QString::fromUtf8(GetParam().Text), GetParam().Width * x + 0.01, ends);
  QStringList expected;
  for (const char* l : GetParam().Lines) expected << QString::fromUtf8(l);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(ends, GetParam().Ends);
}

// FillsLines: two words fit into 5.5, but the six letters of three words alone are wider, so the
// third moves down. LongWordAfterShortOne: the seven letters do not start beside the x but on a
// fresh line, cut into 3, 3 and 1. NarrowerThanOneCharacter: each line takes at least one
// character, otherwise the cut would never advance.
const TWrapCase kWrapCases[] = {
    {"CrLfAndEmptyParagraph", "x\r\n\r\nx", 5, {"x", "", "x"}, {true, true, true}},
    {"LoneCr", "x\rx", 5, {"x", "x"}, {true, true}},
    {"FillsLines", "xx xx xx", 5.5, {"xx xx", "xx"}, {false, true}},
    {"LongWordCutIntoPieces", "xxxxxxxxxxx", 4, {"xxxx", "xxxx", "xxx"}, {false, false, true}},
    {"LongWordAfterShortOne", "x xxxxxxx", 3, {"x", "xxx", "xxx", "x"}, {false, false, false, true}},
    {"NarrowerThanOneCharacter", "xxx", 0.5, {"x", "x", "x"}, {false, false, true}},
    {"DoubleBlankKeepsEmptyWord", "x  x", 10, {"x  x"}, {true}},
};
// The case name becomes part of the test name, so it has to be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Write, PdfWrapTest, testing::ValuesIn(kWrapCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(PdfCanvasTest, WrappingAVeryLongWordIsLinear)
{
  // A quadratic cut would measure about 10^10 characters here.
  TpdfCanvas c(&Fonts, Page);
  c.SetFont(Font, 10);
  const QString word(200000, QLatin1Char('m'));
  // Two letters fit on a line, so 200000 letters give 100000 lines.
  const QStringList lines = c.WrapText(word, c.TextWidth(QStringLiteral("mm")) + 0.01);
  EXPECT_EQ(lines.size(), 100000);
}

TEST_F(PdfCanvasTest, TextBoxJustifiesAllButParagraphEnds)
{
  TpdfCanvas c(&Fonts, Page);
  c.SetFont(Font, 10);
  const double x = c.TextWidth(QStringLiteral("x"));
  // Three words fit into 4.5 widths, which leaves two for the second line. The line height is 10 *
  // 1.2 = 12, and the return value is the height used.
  const double used = c.TextBox(TpdfRect::Create(0, 0, 4.5 * x, 100), QStringLiteral("x x x x x"), taJustify, 1.2);
  EXPECT_DOUBLE_EQ(used, 24);  // two lines of 12
  const QByteArray content = Content(c);
  // Justified words are placed one by one with Tm, whereas an unjustified line needs a single Td.
  EXPECT_EQ(content.count(" Tm\n"), 3);  // the first line's three words, one matrix each
  EXPECT_EQ(content.count(" Td\n"), 1);  // the last line is ragged
}

TEST_F(PdfCanvasTest, TextBoxLowerThanTheAscentDrawsNothing)
{
  TpdfCanvas c(&Fonts, Page);
  c.SetFont(Font, 20);
  // At size 20 the first line does not fit into a height of 5, so the box reports 0 used and
  // writes no operators.
  EXPECT_EQ(c.TextBox(TpdfRect::Create(0, 0, 200, 5), QStringLiteral("Hallo"), taLeft, 1), 0);
  EXPECT_EQ(Content(c), QByteArray("q\n"));
}

TEST_F(PdfCanvasTest, TextInBoxStretchesTheTextOverTheBox)
{
  TpdfCanvas c(&Fonts, Page);
  // The three points are the lower left, lower right and upper left corners: a box 100 wide and 20
  // high. The last argument asks for invisible text, written as 3 Tr.
  c.TextInBox({10, 20}, {110, 20}, {10, 40}, QStringLiteral("Hi"), true);
  EXPECT_EQ(Content(c), QByteArray("q\n"));  // no font yet
  c.SetFont(Font, 30);
  c.TextInBox({10, 20}, {110, 20}, {10, 40}, QStringLiteral("Hi"), true);
  // The width at size 1 is the base of the stretch, because the font is set at size 1 and the
  // matrix does all the scaling. The canvas size of 30 has no influence.
  const double w = Font->TextWidth(QStringLiteral("Hi"), 1);
  // The matrix scales by 100 / w across and by 20 upwards. The baseline is at 24, a fifth of the
  // height above the lower edge: 20 + 0.2 * 20.
  const QByteArray expected = "q\n0 0 0 rg\nBT\n/NF1 1 Tf\n3 Tr\n" + PdfFormatNumber(100 / w).toLatin1() + " 0 0 20 10 24 Tm\n<" +
                              Font->Encode(QStringLiteral("Hi")).toHex().toUpper() + "> Tj\nET\n";
  EXPECT_EQ(Content(c), expected);
}

TEST_F(PdfCanvasTest, TagsGetConsecutiveMcids)
{
  TTestTree tree;
  TTestElement p(&tree, QStringLiteral("P")), root(&tree, QStringLiteral("Document"), true);
  TpdfCanvas c(&Fonts, Page);
  // Content cannot hang directly from the root or from no element, and EndTag needs an open tag.
  EXPECT_THROW(c.BeginTag(&root), EpdfError);
  EXPECT_THROW(c.BeginTag(nullptr), EpdfError);
  EXPECT_THROW(c.EndTag(), EpdfError);
  c.BeginTag(&p);
  // Finishing with a tag open is refused, but the canvas stays usable: the tag can be closed and a
  // later Finish succeeds.
  EXPECT_THROW(c.Finish(), EpdfError);
  c.EndTag();
  c.BeginTag(&p);
  c.EndTag();
  c.BeginArtifact(QStringLiteral("Pagination"));
  c.EndArtifact();
  c.BeginArtifact(QString());
  c.EndArtifact();
  // The second tag gets 1 because AddContent raised the tree's counter for page 0 after the first.
  EXPECT_EQ(p.Kids, (std::vector<int32_t>{0, 1}));
  // An artifact with a type needs a property dictionary and hence BDC; without one, BMC is enough.
  // Artifacts take no MCID.
  EXPECT_EQ(Content(c), QByteArray("q\n/P <</MCID 0>> BDC\nEMC\n/P <</MCID 1>> BDC\nEMC\n/Artifact <</Type /Pagination>> BDC\nEMC\n"
                                   "/Artifact BMC\nEMC\n"));
  c.Finish();
  // Finish invalidates the page's cached content once.
  EXPECT_EQ(tree.Invalidated, (std::vector<int32_t>{0}));
}

TEST_F(PdfCanvasTest, FormCanvasBuildsAFormXObject)
{
  TpdfCanvas c(&Fonts, &Doc, TpdfRect::Create(0, 0, 50, 20));
  TTestTree tree;
  TTestElement p(&tree, QStringLiteral("P"));
  // A form canvas has no page, so it takes no tags, and it is closed with FinishForm instead of
  // Finish.
  EXPECT_THROW(c.BeginTag(&p), EpdfError);
  EXPECT_THROW(c.Finish(), EpdfError);
  c.SetFont(Font, 8);
  c.Text(1, 5, QStringLiteral("Stempel"));
  const int32_t num = c.FinishForm();
  TpdfStream* form = PdfResolveStream(Doc, Doc.GetObject(num));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Dict()->NameValue("Subtype"), QStringLiteral("Form"));
  EXPECT_EQ(form->Dict()->Get("BBox")->ToPdfString(), QStringLiteral("[0 0 50 20]"));
  TpdfDict* fonts = PdfDictDict(Doc, PdfDictDict(Doc, form->Dict(), QStringLiteral("Resources")), QStringLiteral("Font"));
  ASSERT_NE(fonts, nullptr);
  EXPECT_TRUE(fonts->Has(QStringLiteral("NF1")));
  // Only the start is compared, as the glyph codes depend on the font file.
  EXPECT_TRUE(Doc.StreamData(form).startsWith("q\n0 0 0 rg\nBT\n/NF1 8 Tf\n"));
}

TEST_F(PdfCanvasTest, ReusedFormCanvasListsItsResourcesAgain)
{
  TpdfCanvas c(&Fonts, &Doc, TpdfRect::Create(0, 0, 50, 20));
  c.SetFont(Font, 8);
  c.SetOpacity(0.5);
  c.Text(1, 5, QStringLiteral("a"));
  c.FinishForm();
  // The font set before the first FinishForm is still in force here, so SetFont is not repeated.
  c.SetOpacity(0.5);
  c.Text(1, 5, QStringLiteral("b"));
  TpdfStream* form = PdfResolveStream(Doc, Doc.GetObject(c.FinishForm()));
  TpdfDict* res = PdfDictDict(Doc, form->Dict(), QStringLiteral("Resources"));
  TpdfDict* states = PdfDictDict(Doc, res, QStringLiteral("ExtGState"));
  ASSERT_NE(states, nullptr);
  // Each form carries its own resource dictionary. If the canvas only listed a name when first
  // creating it, the second form would use NG1 and NF1 without defining them.
  EXPECT_TRUE(states->Has(QStringLiteral("NG1")));
  EXPECT_TRUE(PdfDictDict(Doc, res, QStringLiteral("Font"))->Has(QStringLiteral("NF1")));
  EXPECT_TRUE(Doc.StreamData(form).contains("/NG1 gs"));
}

TEST_F(PdfCanvasTest, MissingCharactersComeFromAFallbackFont)
{
  REQUIRE_FONT(kLiberation);
  TpdfWriterFont* latin = Fonts.FromFile(kLiberation);
  const char32_t arrow = U'\u21E8';  // not in Liberation Sans, in DejaVu Sans
  ASSERT_FALSE(latin->HasChar(arrow));
  TpdfCanvas c(&Fonts, Page);
  c.SetFont(latin, 10);
  // The length of 1 is required, as a single char32_t has no terminating zero.
  c.Text(0, 0, QStringLiteral("a") + QString::fromUcs4(&arrow, 1) + QStringLiteral("b"));
  const QByteArray content = Content(c);
  EXPECT_EQ(content.count(" Tf\n"), 3);  // the font, the fallback, the font again
  // The same query gives the font the canvas switched to, and its used glyphs show that the arrow
  // was really encoded with it.
  TpdfWriterFont* fallback = Fonts.FallbackFor(latin, arrow);
  ASSERT_NE(fallback, nullptr);
  EXPECT_TRUE(fallback->Used().count(fallback->Font()->GlyphIndex(arrow)));
  // A character no font has stays searchable through ActualText.
  const char32_t none = U'\U000F0001';  // private use, plane 15
  // ActualText is UTF-16 with a leading FEFF: 0xF0001 - 0x10000 = 0xE0001, whose upper ten bits
  // 0x380 give DB80 and whose lower ten bits 1 give DC01. The glyph drawn is 0, the font's
  // missing-glyph shape.
  c.Text(0, 20, QString::fromUcs4(&none, 1));
  EXPECT_TRUE(Content(c).contains("/Span <</ActualText <FEFFDB80DC01>>> BDC\n<0000> Tj\nEMC\n"));
}

TEST_F(PdfCanvasTest, SecondCharacterOfASharedGlyphKeepsItsText)
{
  // Fonts draw some characters with one glyph (Ohm and Omega, micro and mu); the ToUnicode map
  // can give back only one of them.
  std::pair<char16_t, char16_t> pair{0, 0};
  TpdfWriterFont* font = nullptr;
  TFvFontFace cjk;
  QStringList files{kLiberation, kDejaVu};
  if (FvSystemFonts().Find(QStringLiteral("Noto Sans CJK SC"), false, false, cjk)) files << cjk.FileName;
  // Tries the fonts in turn until one has a shared glyph. The CJK file joins only if installed,
  // and it needs its face index because a file can hold several faces.
  for (const QString& file : files) {
    if (!QFile::exists(file)) continue;
    font = Fonts.FromFile(file, file == cjk.FileName ? cjk.Index : 0);
    std::map<uint16_t, char16_t> seen;
    // Stops at the first pair, and ends below 0xFFFF because a char16_t counter would otherwise
    // wrap round to 0.
    for (char16_t c = 0x21; c < 0xFFF0 && !pair.first; ++c) {
      const uint16_t g = font->Font()->GlyphIndex(c);
      // Glyph 0 stands for all characters the font lacks, so counting it would report a false
      // pair.
      if (g == 0) continue;
      const auto [it, added] = seen.try_emplace(g, c);
      if (!added) pair = {it->second, c};
    }
    if (pair.first) break;
  }
  if (!pair.first) GTEST_SKIP() << "no shared glyph in this font";
  TpdfCanvas c(&Fonts, Page);
  c.SetFont(font, 10);
  // The first character claims the glyph's ToUnicode entry. Only the second needs a span, and the
  // third, equal to the first, must not get one.
  c.Text(0, 0, QString(QChar(pair.first)) + QChar(pair.second) + QChar(pair.first));
  const QByteArray span = "/Span <</ActualText <FEFF" + QByteArray::number(pair.second, 16).rightJustified(4, '0').toUpper() + ">>> BDC";
  EXPECT_EQ(Content(c).count(span), 1) << Content(c).constData();
  // The later character must not overwrite the text recorded for the glyph.
  EXPECT_EQ(font->Used().at(font->Font()->GlyphIndex(pair.first)), QString(QChar(pair.first)));
}

}  // namespace
