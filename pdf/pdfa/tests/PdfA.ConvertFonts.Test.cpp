// The PDF/A converter's font step: the shared routines on fixed values, the substitution on a
// small document, and a Ghostscript file without embedded fonts judged by pdffonts, pdftotext
// and pdftoppm.
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "pdf/render/tests/PageCompare.h"
#include "platform/testing/FvTestUtil.h"

#include <QImage>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// Checks the font step from the inside out: helper routines against fixed values, then conversions
// of a one-page Helvetica document, then a Ghostscript file judged by outside tools, and last the
// repair of fonts that already have a program. The converter edits the font dictionary in place,
// so tests look at object 5 before and after. Substitution needs a TrueType face installed on the
// machine; tests that depend on it look at the converted font first and go to FV_TEST_MISSING if
// it was not replaced. The repair tests convert twice, since the first pass supplies the embedded
// font that is then spoiled.
TpdfAFlavour Flavour(const char* ACode)
{
  TpdfAFlavour f;
  EXPECT_TRUE(TpdfAFlavour::TryParse(QString::fromLatin1(ACode), f)) << ACode;
  return f;
}

TEST(PdfAConvertFonts, HashLittleKnownValues)
{
  // These are the known check values of the lookup3 hashlittle function. The same sentence with
  // seeds 0 and 1 shows that the second argument enters the hash.
  EXPECT_EQ(PdfHashLittle("", 0), 0xdeadbeefu);
  EXPECT_EQ(PdfHashLittle("Four score and seven years ago", 0), 0x17770551u);
  EXPECT_EQ(PdfHashLittle("Four score and seven years ago", 1), 0xcd628161u);
}

// The tag must depend on nothing but the text. Equal input gives an equal tag, and a change of the
// last digit gives another one.
TEST(PdfAConvertFonts, SubsetTagIsSixCapitals)
{
  const QString a = PdfSubsetTag(QStringLiteral("Helvetica/usr/share/fonts/x.ttf12"));
  EXPECT_EQ(a.size(), 6);
  for (const QChar c : a) EXPECT_TRUE(c >= u'A' && c <= u'Z') << a.toStdString();
  EXPECT_EQ(a, PdfSubsetTag(QStringLiteral("Helvetica/usr/share/fonts/x.ttf12")));
  EXPECT_NE(a, PdfSubsetTag(QStringLiteral("Helvetica/usr/share/fonts/x.ttf13")));
}

TEST(PdfAConvertFonts, SymbolCmapOfOneCode)
{
  // Value-initialised, so every code except 65 has glyph 0 and must not get a segment of its own.
  std::array<uint16_t, 256> glyphs{};
  glyphs[65] = 3;
  // Code 65 is 0x41 and is placed at 0xF041 in the symbol range. The delta is added modulo 65536:
  // 0xF041 + 0x0FC2 = 0x10003, which leaves glyph 3. The closing segment FFFF with delta 1 wraps
  // to glyph 0. The length 0x20 is 16 fixed bytes plus 8 for each of the two segments.
  const QByteArray expected = QByteArray::fromHex("0000 0001 0003 0000 0000 000C"  // header, one (3,0) subtable
                                                  "0004 0020 0000 0004 0004 0001 0000"  // format 4, segCount 2
                                                  "F041 FFFF 0000 F041 FFFF 0FC2 0001 0000 0000");
  EXPECT_EQ(PdfBuildSymbolCmap(glyphs).toHex().toStdString(), expected.toHex().toStdString());
}

TEST(PdfAConvertFonts, ToUnicodeBlocksAndUtf16)
{
  std::map<uint32_t, QString> map;
  // A bfchar block may hold at most 100 entries, so 250 codes must be split into 100, 100 and 50.
  for (uint32_t c = 0; c < 250; ++c) map[c] = QString(QChar(u'A' + c % 26));
  const QByteArray cmap = PdfToUnicodeCMap(map, 1);
  EXPECT_EQ(cmap.count("100 beginbfchar\n"), 2);
  EXPECT_EQ(cmap.count("50 beginbfchar\n"), 1);
  EXPECT_TRUE(cmap.contains("<00> <FF>\n"));
  // Three kinds of target text: one character, two letters for one code, and a character beyond
  // U+FFFF.
  std::map<uint32_t, QString> special{{1, QString(QChar(0xFB01))}, {2, QStringLiteral("fi")},
                                      {0x1234, QString::fromUcs4(U"\U0001F600", 1)}};
  const QByteArray two = PdfToUnicodeCMap(special, 2);
  EXPECT_TRUE(two.contains("<0000> <FFFF>\n"));
  // Targets are written as UTF-16. U+1F600 less 0x10000 is 0xF600, whose upper ten bits give D83D
  // and lower ten bits DE00. The code width of 2 makes the source codes four hex digits long.
  EXPECT_TRUE(two.contains("<0001> <FB01>\n<0002> <00660069>\n<1234> <D83DDE00>\n")) << two.toStdString();
}

// A page showing "Hallo" in a Helvetica without program; a second font that nothing shows.
std::unique_ptr<TpdfDocument> HelveticaDoc()
{
  // The appended objects are the page 3, its content 4, Helvetica 5 and Times 6. The tests fetch
  // the fonts by these numbers, so a new object belongs at the end.
  TRawPdf raw;
  raw.Objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  raw.Objects += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Contents 4 0 R "
                 "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>";
  const QByteArray content = "BT /F1 12 Tf 10 20 Td (Hallo) Tj ET";
  raw.Objects += "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
  raw.Objects += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  raw.Objects += "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>";
  return TpdfDocument::LoadFromBytes(raw.Bytes());
}

TEST(PdfAConvertFonts, UsedFontIsReplacedByAnEmbeddedSubset)
{
  auto doc = HelveticaDoc();
  const QStringList log = PdfAConvert(*doc, Flavour("2b"));
  TpdfDict* font = doc->GetObject(5)->As<TpdfDict>();
  // Without a usable face the font stays Type1, and the checks below would have nothing to look
  // at.
  if (font->NameValue(u"Subtype") != u"TrueType") FV_TEST_MISSING("no installed TrueType face: " << log.join(u'|').toStdString());
  // A plus sign at index 6 means that a six-letter subset tag stands before the name.
  EXPECT_EQ(font->NameValue(u"BaseFont").indexOf(u'+'), 6);
  EXPECT_FALSE(font->Has(u"Encoding"));
  EXPECT_TRUE(font->Has(u"ToUnicode"));
  // H (72) is the lowest and o (111) the highest code of "Hallo", so the range has to reach at
  // least that far on both sides.
  EXPECT_LE(font->IntValue(u"FirstChar"), 'H');
  EXPECT_GE(font->IntValue(u"LastChar"), 'o');
  TpdfDict* descriptor = doc->Resolve(font->Get(u"FontDescriptor"))->As<TpdfDict>();
  // The value 4 is the Symbolic flag. Bit value 1, FixedPitch, is masked out because it depends on
  // the face that was found; 5 and 4 both pass.
  EXPECT_EQ(descriptor->IntValue(u"Flags") & ~1, 4);
  TpdfStream* file = doc->Resolve(descriptor->Get(u"FontFile2"))->As<TpdfStream>();
  ASSERT_NE(file, nullptr);
  // Length1 states the size of the font program after decoding, so it is compared with the decoded
  // stream data and not with the stored length.
  EXPECT_EQ(file->Dict()->IntValue(u"Length1"), doc->StreamData(file).size());
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& L) {
    return L.startsWith(QStringLiteral("Nicht eingebettete Schrift \"Helvetica\" durch \""));
  })) << log.join(u'|').toStdString();
  // Nothing shows Times: it stays as it is and is not reported.
  EXPECT_EQ(doc->GetObject(6)->As<TpdfDict>()->NameValue(u"Subtype"), QStringLiteral("Type1"));
  for (const QString& line : log) EXPECT_FALSE(line.contains(QStringLiteral("Times"))) << line.toStdString();
}

// With embedding switched off, the dictionary must stay Type1 and the log has to name the font
// that remains open.
TEST(PdfAConvertFonts, WithoutEmbeddingTheFontIsOnlyReported)
{
  auto doc = HelveticaDoc();
  TpdfAConvertOptions options = TpdfAConvertOptions::Create(Flavour("2b"));
  options.EmbedFonts = false;
  const QStringList log = PdfAConvertDocument(*doc, options);
  EXPECT_EQ(doc->GetObject(5)->As<TpdfDict>()->NameValue(u"Subtype"), QStringLiteral("Type1"));
  EXPECT_TRUE(log.contains(QStringLiteral("Schrift \"Helvetica\" ist nicht eingebettet und konnte nicht ersetzt werden.")));
}

TEST(PdfAConvertFonts, EmbeddedFontGetsToUnicodeAtLevelUOnly)
{
  for (const char* level : {"2b", "2u"}) {
    SCOPED_TRACE(level);
    auto doc = HelveticaDoc();
    PdfAConvert(*doc, Flavour("2b"));
    TpdfDict* font = doc->GetObject(5)->As<TpdfDict>();
    if (!font->Has(u"ToUnicode")) FV_TEST_MISSING("no installed TrueType face");
    // Leaves an embedded font whose only lack is the ToUnicode map, which level U demands and
    // level B does not.
    font->Remove(u"ToUnicode");
    auto again = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
    PdfAConvert(*again, Flavour(level));
    // The font is looked up by its resource name F1, so the test does not rely on object numbers
    // surviving the save.
    TpdfDict* fonts = again->Resolve(again->GetPage(0)->Resources()->Get(u"Font"))->As<TpdfDict>();
    TpdfDict* f1 = again->Resolve(fonts->Get(u"F1"))->As<TpdfDict>();
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->Has(u"ToUnicode"), QByteArray(level) == "2u");
  }
}

// ---------------------------------------------------------------- a Ghostscript file judged from outside

const char* kPostScript = R"(%!PS
/Helvetica findfont 18 scalefont setfont 72 700 moveto (Helvetica: Rechnung Nr. 42) show
/Times-Roman findfont 18 scalefont setfont 72 660 moveto (Times: Zahlbar binnen 14 Tagen) show
/Courier findfont 18 scalefont setfont 72 620 moveto (Courier: Summe 1.234,50 EUR) show
showpage
)";

// At 72 dpi one pixel is one point. With -singlefile pdftoppm adds no page number, so the picture
// is found at the stem plus ".png". A failed run returns a null image.
QImage Poppler(const QString& AFile, const QString& AStem)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"),
                                                                     QStringLiteral("-singlefile"), QStringLiteral("-png"),
                                                                     AFile, AStem});
  return r.ExitCode == 0 ? QImage(AStem + QStringLiteral(".png")) : QImage();
}

TEST(PdfAConvertFontsOracle, GhostscriptFileGetsEmbeddedSubsets)
{
  // The tools are looked for before any work is done, so the test does not stop halfway for want
  // of one.
  for (const char* tool : {"gs", "pdffonts", "pdftotext", "pdftoppm"}) {
    if (!FvTestToolOnPath(QString::fromLatin1(tool))) FV_TEST_MISSING(tool << " missing");
  }
  const QString dir = FvTestTempDir();
  const QString ps = dir + QStringLiteral("/in.ps"), source = dir + QStringLiteral("/in.pdf"),
                out = dir + QStringLiteral("/out.pdf");
  ASSERT_TRUE(FvTestWriteFile(ps, kPostScript));
  // EmbedAllFonts=false makes pdfwrite leave the standard fonts out, which gives a real file with
  // the defect the converter has to mend.
  const TFvToolResult gs = FvTestRunTool(QStringLiteral("gs"), {"-q", "-dBATCH", "-dNOPAUSE", "-dSAFER",
                                                                "-dEmbedAllFonts=false", "-sDEVICE=pdfwrite",
                                                                "-sOutputFile=" + source, ps});
  ASSERT_EQ(gs.ExitCode, 0) << gs.Stderr.toStdString();
  auto doc = TpdfDocument::LoadFromFile(source);
  const QStringList log = PdfAConvert(*doc, Flavour("2u"));
  ASSERT_TRUE(FvTestWriteFile(out, doc->SaveToBytes()));

  const TFvToolResult fonts = FvTestRunTool(QStringLiteral("pdffonts"), {out});
  ASSERT_EQ(fonts.ExitCode, 0) << fonts.Stderr.toStdString();
  // Empty lines are dropped and the two header lines skipped, which leaves one row for each of the
  // three fonts in the PostScript text.
  const QStringList rows = QString::fromUtf8(fonts.Stdout).split(u'\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_EQ(rows.size(), 3) << fonts.Stdout.toStdString();
  for (const QString& row : rows) {
    const QStringList cols = row.simplified().split(u' ');
    ASSERT_GE(cols.size(), 7) << row.toStdString();
    // name type encoding emb sub uni object-id
    EXPECT_EQ(cols[cols.size() - 5], QStringLiteral("yes")) << "not embedded: " << row.toStdString();
    // Counted from the right like the column above, with the object ID taking two fields: 4 from
    // the end is sub and 3 from the end is uni.
    EXPECT_EQ(cols[cols.size() - 4], QStringLiteral("yes")) << "no subset: " << row.toStdString();
    EXPECT_EQ(cols[cols.size() - 3], QStringLiteral("yes")) << "no ToUnicode: " << row.toStdString();
    // The Liberation faces have the same widths as Helvetica, Times and Courier, so replacing the
    // fonts leaves the line lengths as they were. The test expects these faces to be installed.
    EXPECT_TRUE(row.contains(QStringLiteral("Liberation"))) << row.toStdString() << "\n" << log.join(u'\n').toStdString();
  }
  auto text = [](const QString& AFile) {
    return FvTestRunTool(QStringLiteral("pdftotext"), {AFile, QStringLiteral("-")}).Stdout;
  };
  // The extracted text has to survive the change of fonts and codes; a wrong ToUnicode entry would
  // show up here.
  EXPECT_EQ(text(out).toStdString(), text(source).toStdString());
  const QImage before = Poppler(source, dir + QStringLiteral("/before"));
  const QImage after = Poppler(out, dir + QStringLiteral("/after"));
  ASSERT_FALSE(before.isNull());
  const double psnr = FvPsnr(FvShrink4(before), FvShrink4(after));
  // The two pages are drawn with different substitute faces, so they cannot be asked to match
  // exactly. For 8-bit values 30 dB means a mean squared error of 255 * 255 / 1000, about 65, or
  // roughly 8 levels.
  EXPECT_GE(psnr, 30.0);
  std::cout << "Ghostscript file: substitutes render at " << psnr << " dB against poppler's own substitutes\n";
  // The same file as PDF/A-1b, judged by PDFBox Preflight.
  if (!FvPreflightAvailable()) FV_TEST_MISSING("java or PDFBox Preflight missing");
  // Loaded afresh from the Ghostscript output, because doc has already been converted for another
  // flavour.
  auto one = TpdfDocument::LoadFromFile(source);
  PdfAConvert(*one, Flavour("1b"));
  const QString partOne = dir + QStringLiteral("/one.pdf");
  ASSERT_TRUE(FvTestWriteFile(partOne, one->SaveToBytes()));
  const QString verdict = FvPreflight(partOne);
  EXPECT_TRUE(verdict.isEmpty()) << verdict.toStdString();
}

}  // namespace

namespace {

// ---------------------------------------------------------------- repairs of fonts with a program

// The Helvetica document converted once, so F1 is an embedded TrueType subset; AChange then
// spoils the font dictionary before a second conversion.
struct TRepairCase {
  const char* Name;
  // Change and Check are plain function pointers, so the lambdas in the table cannot capture
  // anything; whatever they need comes in through the arguments.
  void (*Change)(TpdfDocument&, TpdfDict* AFont, TpdfDict* ADescriptor);
  void (*Check)(TpdfDocument&, TpdfDict* AFont, TpdfDict* ADescriptor);
  // Text expected in the log of the second conversion. An empty text means that the log is not
  // checked.
  const char* Note;
};
class PdfAFontRepairTest : public testing::TestWithParam<TRepairCase> {};

TEST_P(PdfAFontRepairTest, Repairs)
{
  auto first = HelveticaDoc();
  PdfAConvert(*first, Flavour("2b"));
  TpdfDict* font = first->GetObject(5)->As<TpdfDict>();
  if (font->NameValue(u"Subtype") != u"TrueType") FV_TEST_MISSING("no installed TrueType face");
  GetParam().Change(*first, font, first->Resolve(font->Get(u"FontDescriptor"))->As<TpdfDict>());
  // The font has a program now, so this pass goes through the repair of embedded fonts and not
  // through substitution. The pointer font is used again afterwards and so relies on the
  // dictionary being edited in place, while the descriptor is fetched anew.
  const QStringList log = PdfAConvert(*first, Flavour("2b"));
  GetParam().Check(*first, font, first->Resolve(font->Get(u"FontDescriptor"))->As<TpdfDict>());
  if (*GetParam().Note != 0) {
    EXPECT_TRUE(log.contains(QString::fromUtf8(GetParam().Note))) << log.join(u'|').toStdString();
  }
}
const TRepairCase kRepairs[] = {
    {"WidthsFollowTheProgram",
     [](TpdfDocument&, TpdfDict* F, TpdfDict*) {
       // Widths is indexed by code minus FirstChar. If FirstChar is 72, the code of H, the wrong
       // width goes to index 0.
       const int64_t first = F->IntValue(u"FirstChar");
       F->Get(u"Widths")->As<TpdfArray>()->Put(int32_t('H' - first), TpdfNumber::CreateInt(100));
     },
     [](TpdfDocument&, TpdfDict* F, TpdfDict*) {
       const int64_t first = F->IntValue(u"FirstChar");
       // 722 is the width of Helvetica's H in thousandths of an em. The tolerance of 1 allows for
       // rounding from the units of the font program.
       EXPECT_NEAR(F->Get(u"Widths")->As<TpdfArray>()->NumberAt(int32_t('H' - first), 0), 722, 1);
     },
     "Zeichenbreiten an die eingebetteten Schriftprogramme angepasst."},
    {"ShortWidthsRewritten",
     [](TpdfDocument&, TpdfDict* F, TpdfDict*) { F->Get(u"Widths")->As<TpdfArray>()->Delete(0); },
     [](TpdfDocument&, TpdfDict* F, TpdfDict*) {
       // Both ends of the range count: codes 72 to 111 need 111 - 72 + 1 = 40 widths. Change
       // removed one entry, so the array has to be filled up again.
       EXPECT_EQ(F->Get(u"Widths")->As<TpdfArray>()->Count(), F->IntValue(u"LastChar") - F->IntValue(u"FirstChar") + 1);
     },
     "Zeichenbreiten an die eingebetteten Schriftprogramme angepasst."},
    {"SymbolicWithoutWinAnsiCmapLosesEncoding",
     [](TpdfDocument&, TpdfDict* F, TpdfDict*) { F->PutName(QStringLiteral("Encoding"), QStringLiteral("WinAnsiEncoding")); },
     [](TpdfDocument&, TpdfDict* F, TpdfDict*) { EXPECT_FALSE(F->Has(u"Encoding")); }, ""},
    {"NonsymbolicGetsWinAnsi",
     [](TpdfDocument&, TpdfDict*, TpdfDict* D) { D->PutInt(QStringLiteral("Flags"), 32); },
     [](TpdfDocument&, TpdfDict* F, TpdfDict*) {
       // Change set Flags to 32, Nonsymbolic, which also clears Symbolic. A nonsymbolic TrueType
       // font in PDF/A must name its encoding, and the first conversion had left none.
       EXPECT_EQ(F->NameValue(u"Encoding"), QStringLiteral("WinAnsiEncoding"));
     },
     ""},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAFontRepairTest, testing::ValuesIn(kRepairs),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAConvertFonts, CodeWithoutGlyphLeavesTheText)
{
  TRawPdf raw;
  raw.Objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  raw.Objects += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Contents 4 0 R "
                 "/Resources << /Font << /F1 5 0 R >> >> >>";
  // WinAnsi assigns no character to 0x81, so no glyph can be found for it. The hex escape ends at
  // the l; a digit or a letter from a to f in that place would be read as part of it.
  const QByteArray content = "BT /F1 12 Tf 10 20 Td (Hal\x81lo) Tj ET";
  raw.Objects += "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
  raw.Objects += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  auto doc = TpdfDocument::LoadFromBytes(raw.Bytes());
  const QStringList log = PdfAConvert(*doc, Flavour("2b"));
  if (doc->GetObject(5)->As<TpdfDict>()->NameValue(u"Subtype") != u"TrueType") FV_TEST_MISSING("no installed TrueType face");
  const QByteArray after = doc->GetPage(0)->ContentData();
  EXPECT_FALSE(after.contains('\x81')) << after.toStdString();
  // The text on either side of the removed code must remain. Only the two outer pieces are
  // checked, which leaves open how the gap between them is written.
  EXPECT_TRUE(after.contains("(Hal")) << after.toStdString();
  EXPECT_TRUE(after.contains("lo)")) << after.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Nicht darstellbare Zeichen (Verweise auf .notdef) aus dem Text entfernt; der "
                                          "Abstand bleibt erhalten.")))
      << log.join(u'|').toStdString();
}

TEST(PdfAConvertFonts, CompositeFonts)
{
  TRawPdf raw;
  raw.Objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  raw.Objects += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Contents 4 0 R "
                 "/Resources << /Font << /F1 5 0 R >> >> >>";
  // Under Identity-H a code is two bytes long, so this string shows the codes 0x0041 and 0x0042.
  const QByteArray content = "BT /F1 12 Tf 10 20 Td <00410042> Tj ET";
  raw.Objects += "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
  raw.Objects += "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPro-Regular /Encoding /Identity-H "
                 "/DescendantFonts [6 0 R] >>";
  raw.Objects += "<< /Subtype /CIDFontType2 /BaseFont /KozMinPro-Regular "
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R >>";
  // The descriptor has no font file entry, so the CID font counts as not embedded. For such a font
  // the converter offers no substitute and only reports it.
  raw.Objects += "<< /Type /FontDescriptor /FontName /KozMinPro-Regular /Flags 4 /FontBBox [0 0 1000 1000] "
                 "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>";
  auto doc = TpdfDocument::LoadFromBytes(raw.Bytes());
  const QStringList log = PdfAConvert(*doc, Flavour("2b"));
  EXPECT_TRUE(log.contains(QStringLiteral("CID-Schrift \"KozMinPro-Regular\" ist nicht eingebettet und kann nicht "
                                          "ersetzt werden.")))
      << log.join(u'|').toStdString();
  // The descendant font was written without /Type on purpose of this check: the entry has to be
  // added even though the font itself could not be replaced.
  EXPECT_EQ(doc->GetObject(6)->As<TpdfDict>()->NameValue(u"Type"), QStringLiteral("Font"));
}

}  // namespace
