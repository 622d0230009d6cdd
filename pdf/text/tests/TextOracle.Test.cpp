// Extracted text and character boxes checked against poppler's pdftotext: the words of
// "pdftotext -raw" page by page, and for every word of "pdftotext -raw -bbox" a match of Find
// whose quads cover the same box within 1 pt. Fixtures are written by the test: each font kind
// (standard Type 1, embedded Type 1 with Differences, TrueType, Type0 Identity-H with and without
// ToUnicode, Type 3) from the system's fonts, one file from Ghostscript, and PDFs of the public
// corpus.

#include "pdf/text/Folvane.Text.h"

#include "pdf/text/Folvane.Font.h"
#include "pdf/text/Folvane.GlyphNames.h"
#include "pdf/text/Folvane.GlyphTables.h"
#include "pdf/text/Folvane.TrueType.h"
#include "pdf/text/tests/TextTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

// Fixed paths of a Linux system. Where a file is absent, the fixture that needs it returns no
// bytes and the test reports it as missing.
const QString kLiberation = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
// Without an extension, because the Type 1 fixture needs both the .t1 program and the .afm metrics
// next to it.
const QString kNimbus = QStringLiteral("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular");

QByteArray Num(double AValue) { return PdfFormatNumber(AValue).toLatin1(); }

// Pads to the four digits of a two-byte code, so 0x41 becomes 0041. Values above FFFF would come
// out longer and break the hex strings built from it.
QByteArray Hex4(uint32_t AValue) { return QByteArray::number(AValue, 16).rightJustified(4, '0').toUpper(); }

// ---- fixtures ------------------------------------------------------------------------------

// Text of the standard fonts: Helvetica without widths, Times-Roman in WinAnsiEncoding.
QByteArray StandardFontsPdf()
{
  // Neither font has Widths or a descriptor, so the reader must supply the metrics of the standard
  // fonts itself.
  TTestPdf pdf;
  const int32_t helvetica = pdf.Add(TestHelvetica());
  const int32_t times = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
  // The escapes are single WinAnsi bytes: \374 ü, \337 ß, \366 ö and \200 the euro sign. No
  // leading is set, so the T* moves by nothing and the new line comes from the Td after it. The
  // gaps in the TJ array stand in for spaces: -300 at 12 pt opens 3.6 pt.
  pdf.AddPage("BT /F1 12 Tf 72 720 Td (Hello World from Helvetica) Tj 0 -20 Td [(Kerned) -300 (words) -400 (here)] TJ "
              "ET BT /F2 14 Tf 72 660 Td (Gr\374\337e aus K\366ln, 42 \200) Tj T* 0 -18 Td (second line) Tj ET",
              "<< /Font << /F1 " + QByteArray::number(helvetica) + " 0 R /F2 " + QByteArray::number(times) + " 0 R >> >>");
  return pdf.Bytes();
}

// LiberationSans embedded as a simple TrueType font in WinAnsiEncoding, widths from its hmtx.
QByteArray TrueTypePdf()
{
  const QByteArray program = FvTestReadFile(kLiberation);
  if (program.isEmpty()) return {};
  const TpdfTrueType sfnt(program);
  QByteArray widths;
  // The array must hold one width for each code from 32 to 255, matching FirstChar and LastChar
  // below. A code without a Unicode value takes the width of glyph 0 rather than being skipped,
  // which would shift all widths after it.
  for (int code = 32; code < 256; ++code) {
    const QString text = PdfGlyphNameToUnicode(QString::fromLatin1(PdfWinAnsiEncodingNames[code]));
    const uint16_t glyph = text.isEmpty() ? 0 : sfnt.GlyphIndex(text[0].unicode());
    widths += Num(std::round(sfnt.Advance1000(glyph))) + ' ';
  }
  // Descriptor values are in thousandths of an em, while the font program uses its own units. With
  // 2048 units to the em, a value of 1854 becomes 905.
  const double em = sfnt.UnitsPerEm();
  TTestPdf pdf;
  const int32_t file = pdf.AddStream("/Length1 " + QByteArray::number(program.size()), program);
  const int32_t descriptor = pdf.Add(
      "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [" + Num(sfnt.XMin() * 1000 / em) + ' ' +
      Num(sfnt.YMin() * 1000 / em) + ' ' + Num(sfnt.XMax() * 1000 / em) + ' ' + Num(sfnt.YMax() * 1000 / em) +
      "] /ItalicAngle 0 /Ascent " + Num(std::round(sfnt.Ascender() * 1000 / em)) + " /Descent " +
      Num(std::round(sfnt.Descender() * 1000 / em)) + " /CapHeight 729 /StemV 80 /FontFile2 " +
      QByteArray::number(file) + " 0 R >>");
  const int32_t font = pdf.Add("<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 "
                               "/LastChar 255 /Widths [" + widths + "] /Encoding /WinAnsiEncoding /FontDescriptor " +
                               QByteArray::number(descriptor) + " 0 R >>");
  // The dash \226 and the word starting with \304 (Ä) are set apart by gaps of 400 units, 4.4 pt
  // at this size, so the spaces around the dash must come from geometry.
  pdf.AddPage("BT /F1 11 Tf 72 720 Td (Preis: 42,50 \200 netto) Tj 0 -16 Td [(Gr\374\337e) -400 (\226) -400 (\304pfel)] TJ "
              "ET BT /F1 20 Tf 72 600 Td (Large heading) Tj ET",
              "<< /Font << /F1 " + QByteArray::number(font) + " 0 R >> >>");
  return pdf.Bytes();
}

// DejaVuSans embedded as a Type0 font with Identity-H (codes are glyph ids), once with and once
// without a ToUnicode map.
QByteArray Type0Pdf()
{
  const QByteArray program = FvTestReadFile(kDejaVu);
  if (program.isEmpty()) return {};
  const TpdfTrueType sfnt(program);
  const QString lines[] = {QStringLiteral("Ελληνικά και Кириллица"), QStringLiteral("Summe ∑ ≈ 3,14 Ω"),
                           QStringLiteral("Plain words again")};
  // Keyed by glyph id, so a letter used several times gets one width and one ToUnicode entry. If
  // two characters shared a glyph, the later one would replace the earlier in the map.
  std::map<uint16_t, QString> used;
  QByteArray shown[3];
  for (int i = 0; i < 3; ++i) {
    // Walks UTF-16 units, which is enough because the characters in these lines each fit into one
    // unit.
    for (QChar c : lines[i]) {
      const uint16_t glyph = sfnt.GlyphIndex(c.unicode());
      used[glyph] = QString(c);
      shown[i] += Hex4(glyph);
    }
  }
  QByteArray w = "[";
  QByteArray bfchar;
  for (const auto& [glyph, text] : used) {
    // The W array takes a start id followed by a list of widths; here each list has a single
    // entry, so the ids need not be consecutive.
    w += QByteArray::number(glyph) + " [" + Num(std::round(sfnt.Advance1000(glyph))) + "] ";
    bfchar += "<" + Hex4(glyph) + "> <" + Hex4(text[0].unicode()) + ">\n";
  }
  w += "]";
  const double em = sfnt.UnitsPerEm();
  TTestPdf pdf;
  const int32_t file = pdf.AddStream("/Length1 " + QByteArray::number(program.size()), program);
  const int32_t descriptor = pdf.Add(
      "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
      "/Ascent " + Num(std::round(sfnt.Ascender() * 1000 / em)) + " /Descent " +
      Num(std::round(sfnt.Descender() * 1000 / em)) + " /CapHeight 729 /StemV 80 /FontFile2 " +
      QByteArray::number(file) + " 0 R >>");
  // Identity-H turns a code into the same CID, and the Identity CIDToGIDMap turns that into the
  // same glyph id. That is why the page can show glyph ids directly.
  const int32_t cid = pdf.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << "
                              "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                              QByteArray::number(descriptor) + " 0 R /DW 1000 /W " + w + " /CIDToGIDMap /Identity >>");
  // The number before beginbfchar must equal the entries that follow, hence the size of the map.
  // The three short lines stay well below the 100 entries that one block may hold.
  const int32_t toUnicode = pdf.AddStream(
      QByteArray(), "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Adobe-Identity-UCS def "
                    "1 begincodespacerange <0000> <FFFF> endcodespacerange " +
                        QByteArray::number(qsizetype(used.size())) + " beginbfchar\n" + bfchar +
                        "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end");
  const QByteArray descendant = " /DescendantFonts [" + QByteArray::number(cid) + " 0 R] ";
  const int32_t withMap = pdf.Add("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H" +
                                  descendant + "/ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>");
  // Same descendant font, but no ToUnicode: the text can then be had only by going back from glyph
  // id to character through the embedded program.
  const int32_t without = pdf.Add("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H" +
                                  descendant + ">>");
  const QByteArray resources =
      "<< /Font << /F1 " + QByteArray::number(withMap) + " 0 R /F2 " + QByteArray::number(without) + " 0 R >> >>";
  // The line shown[1] appears on both pages, so the same text has to come out by way of the
  // ToUnicode map here and without it on the second page.
  pdf.AddPage("BT /F1 12 Tf 72 720 Td <" + shown[0] + "> Tj 0 -18 Td <" + shown[1] + "> Tj ET", resources);
  // pdftotext takes the glyph ids for text here; we read the program's cmap.
  pdf.AddPage("BT /F2 12 Tf 72 600 Td <" + shown[2] + "> Tj 0 -18 Td <" + shown[1] + "> Tj ET", resources);
  return pdf.Bytes();
}

// NimbusSans (a Type 1 program) embedded with an encoding made of Differences only: the codes
// shown are 1, 2, 3 ... and mean the glyph names listed.
QByteArray Type1Pdf()
{
  QByteArray program = FvTestReadFile(kNimbus + QStringLiteral(".t1"));
  const QByteArray afm = FvTestReadFile(kNimbus + QStringLiteral(".afm"));
  if (program.isEmpty() || afm.isEmpty()) return {};
  std::map<QByteArray, int> advance;
  // Picks width and glyph name from a metrics line such as "C 65 ; WX 667 ; N A ; B ...".
  static const QRegularExpression metric(QStringLiteral("WX (\\d+) ; N (\\S+) ;"));
  for (auto it = metric.globalMatch(QString::fromLatin1(afm)); it.hasNext();) {
    const auto m = it.next();
    advance[m.captured(2).toLatin1()] = m.captured(1).toInt();
  }
  // A Type 1 program has a clear-text part, an encrypted part and a trailer of zeros, and the
  // stream dictionary must give the length of each. The first ends after "eexec" and one line-end
  // character, hence 5 + 1.
  const qsizetype clearEnd = program.indexOf("eexec") + 6;
  // A run of 64 zeros marks the start of the trailer. The search begins after the clear text, so
  // zeros in there cannot be taken for it.
  const qsizetype trailer = program.indexOf(QByteArray(64, '0'), clearEnd);

  // The position in this list decides the code: A is 1, d is 2, space is 6. Reordering it changes
  // the bytes on the page, but the names, widths and strings stay in step because they are derived
  // from it.
  const char* const names[] = {"A",     "d", "i", "e", "u", "space", "Adieresis", "r",          "g", "S",
                               "t",     "a", "germandbls", "n", "s", "p", "c", "h", "quotedblbase", "quotedblleft"};
  constexpr int kNames = int(std::size(names));
  QByteArray differences = "[1";
  QByteArray widths;
  for (const char* n : names) {
    differences += QByteArray(" /") + n;
    // Filled in the same loop as the Differences, so the widths line up with the codes from
    // FirstChar 1 on. A name that the metrics lack would get width 0.
    widths += QByteArray::number(advance[n]) + ' ';
  }
  differences += "]";
  // Turns glyph names into a hex string of their codes: A, d, i becomes <010203>. A name that is
  // not in the list adds no byte, so a typing error in a line shows up as a missing letter in the
  // extracted text.
  const auto encode = [&](const char* const* AGlyphs, int ACount) {
    QByteArray bytes;
    for (int i = 0; i < ACount; ++i)
      for (int k = 0; k < kNames; ++k)
        if (qstrcmp(AGlyphs[i], names[k]) == 0) bytes += char(k + 1);
    return "<" + bytes.toHex() + ">";
  };
  const char* const line1[] = {"A", "d", "i", "e", "u", "space", "Adieresis", "r", "g", "e", "r", "space",
                               "S", "t", "r", "a", "germandbls", "e"};
  const char* const line2[] = {"quotedblbase", "d", "a", "s", "space", "S", "p", "i", "e", "g", "e", "n",
                               "quotedblleft", "space", "t", "a", "g", "space", "n", "a", "c", "h", "t"};

  TTestPdf pdf;
  // The three lengths add up to the size of the whole program.
  const int32_t file = pdf.AddStream("/Length1 " + QByteArray::number(clearEnd) + " /Length2 " +
                                         QByteArray::number(trailer - clearEnd) + " /Length3 " +
                                         QByteArray::number(program.size() - trailer),
                                     program);
  const int32_t descriptor = pdf.Add("<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 "
                                     "/FontBBox [-210 -299 1032 1075] /ItalicAngle 0 /Ascent 729 /Descent -218 "
                                     "/CapHeight 729 /StemV 85 /FontFile " + QByteArray::number(file) + " 0 R >>");
  const int32_t font = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 1 /LastChar " +
                               QByteArray::number(kNames) + " /Widths [" + widths +
                               "] /Encoding << /Type /Encoding /Differences " + differences + " >> /FontDescriptor " +
                               QByteArray::number(descriptor) + " 0 R >>");
  pdf.AddPage("BT /F1 13 Tf 72 720 Td " + encode(line1, int(std::size(line1))) + " Tj 0 -20 Td " +
                  encode(line2, int(std::size(line2))) + " Tj ET",
              "<< /Font << /F1 " + QByteArray::number(font) + " 0 R >> >>");
  return pdf.Bytes();
}

// Two Type 3 fonts drawing boxes: one named by standard glyph names, one by private names with
// a ToUnicode map.
QByteArray Type3Pdf()
{
  TTestPdf pdf;
  // Adds one glyph procedure, a filled box as wide as the glyph, and returns its object number. It
  // gives no hint of which character is meant, so the text can come only from the glyph name or a
  // ToUnicode map.
  const auto glyph = [&pdf](int AWidth) {
    const QByteArray w = QByteArray::number(AWidth);
    return pdf.AddStream(QByteArray(), w + " 0 0 0 " + w + " 700 d1 0 0 " + w + " 700 re f");
  };
  QByteArray procs = "<<";
  const char* const letters[] = {"a", "b", "c", "d", "e", "space"};
  const int widths[] = {500, 600, 550, 500, 450, 300};
  for (int i = 0; i < 6; ++i) procs += QByteArray(" /") + letters[i] + ' ' + QByteArray::number(glyph(widths[i])) + " 0 R";
  procs += " >>";
  // Widths must cover codes 32 to 101, that is 70 entries: 300 for the space, 64 zeros for the
  // unused codes 33 to 96, then the five letters from 97 on.
  const int32_t named = pdf.Add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0] "
                                "/CharProcs " + procs + " /Encoding << /Type /Encoding /Differences [32 /space 97 /a /b "
                                "/c /d /e] >> /FirstChar 32 /LastChar 101 /Widths [300 " + QByteArray(" 0").repeated(64) +
                                " 500 600 550 500 450] /Resources << >> >>");
  // The codes 1, 2 and 3 stand for X, Y and Z. Names such as g1 say nothing about a character, so
  // this map is the only source of the text.
  const int32_t toUnicode = pdf.AddStream(
      QByteArray(), "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
                    "endcodespacerange 3 beginbfchar <01> <0058> <02> <0059> <03> <005A> endbfchar endcmap end end");
  // One procedure serves all three private names.
  const int32_t g = glyph(800);
  // Here the font matrix scales by 0.01, not the usual 0.001, so a width of 80 is 0.8 em, or 12 pt
  // at the size of 15 used below. A reader that assumed thousandths would place the glyphs ten
  // times too close.
  const int32_t privateNames = pdf.Add(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 800 700] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /g1 " +
      QByteArray::number(g) + " 0 R /g2 " + QByteArray::number(g) + " 0 R /g3 " + QByteArray::number(g) +
      " 0 R >> /Encoding << /Differences [1 /g1 /g2 /g3] >> /FirstChar 1 /LastChar 3 /Widths [80 80 80] "
      "/ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>");
  pdf.AddPage("BT /T1 20 Tf 72 720 Td (abc de) Tj ET BT /T2 15 Tf 72 680 Td (\001\002\003) Tj ET",
              "<< /Font << /T1 " + QByteArray::number(named) + " 0 R /T2 " + QByteArray::number(privateNames) + " 0 R >> >>");
  return pdf.Bytes();
}

// A file written by Ghostscript from PostScript: a subset TrueType font and CFF Type 1 fonts.
QByteArray GhostscriptPdf(const QString& ADir)
{
  // Both the tool and the DejaVu font are needed. An empty result tells the caller that the
  // fixture could not be made, which also covers a failed run further down.
  if (!FvTestHaveTool(QStringLiteral("gs")) || !QFile::exists(kDejaVu)) return {};
  const QString ps = ADir + QStringLiteral("/gs.ps");
  // The caller reads the file again under this name from the same directory, so the two must
  // agree.
  const QString out = ADir + QStringLiteral("/gs.pdf");
  // Two showpage operators make two pages, the number the test expects.
  FvTestWriteFile(ps, "%!PS\n"
                      "/NimbusRoman-Regular findfont 14 scalefont setfont 72 700 moveto (Roman text, set by gs.) show\n"
                      "/DejaVuSans findfont 12 scalefont setfont 72 680 moveto (DejaVu Sans text: 42 apples) show\n"
                      "/NimbusSans-Bold findfont 10 scalefont setfont 72 660 moveto (Bold words [bracketed]) show\n"
                      "72 640 moveto (A second line) show showpage\n"
                      "/NimbusSans-Bold findfont 10 scalefont setfont 100 500 moveto (Page two) show showpage\n");
  // NOPAUSE and BATCH make Ghostscript run through and exit by itself instead of waiting for input
  // between pages or at its prompt.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
                                                               QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                                                               QStringLiteral("-sDEVICE=pdfwrite"),
                                                               QStringLiteral("-sPAPERSIZE=a4"),
                                                               QStringLiteral("-sOutputFile=") + out, ps});
  return r.ExitCode == 0 ? FvTestReadFile(out) : QByteArray();
}

// ---- comparison with pdftotext ---------------------------------------------------------------

struct TOracleWord {
  QString Text;
  TpdfRect Box;  // default user space
};

QString Unescape(QString AText)
{
  AText.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  AText.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&apos;"), QStringLiteral("'"));
  // The ampersand has to come last. The text "&lt;" is written as "&amp;lt;"; replacing the
  // ampersand first would turn it into "&lt;" and then wrongly into "<".
  return AText.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// The words of pdftotext -raw -bbox per page, in the page's default user space (pages without
// rotation; the output's origin is the crop box's top-left corner).
std::vector<std::vector<TOracleWord>> OracleBoxes(const QString& APath, TpdfDocument& ADoc)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"),
                                        {QStringLiteral("-raw"), QStringLiteral("-bbox"), APath, QStringLiteral("-")});
  std::vector<std::vector<TOracleWord>> pages;
  // Matches either the start of a page or a complete word, so one pass sees both in the order of
  // the output. The four numbers and the text are captured only in the second case.
  static const QRegularExpression item(
      QStringLiteral("<page |<word xMin=\"([-\\d.]+)\" yMin=\"([-\\d.]+)\" xMax=\"([-\\d.]+)\" yMax=\"([-\\d.]+)\">([^<]*)</word>"));
  TpdfRect crop;
  for (auto it = item.globalMatch(QString::fromUtf8(r.Stdout)); it.hasNext();) {
    const auto m = it.next();
    // An empty first capture means a page start. It opens a new list and fixes the crop box for
    // the words that follow, so a page must come before its words.
    if (m.captured(1).isEmpty()) {
      crop = ADoc.GetPage(int32_t(pages.size()))->CropBox();
      pages.emplace_back();
      continue;
    }
    const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
    const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
    // The tool counts y downwards from the top of the crop box, so the two y values swap roles.
    // With a top of 792, yMin 80 and yMax 92 become top 712 and bottom 700.
    pages.back().push_back(
        TOracleWord{Unescape(m.captured(5)), TpdfRect{crop.Left + x0, crop.Top - y1, crop.Left + x1, crop.Top - y0}});
  }
  return pages;
}

QStringList Words(const QString& AText)
{
  // No-break spaces separate words too.
  static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  return AText.split(space, Qt::SkipEmptyParts);
}

// The counts narrow step by step: WordsBoxed is at most WordsFound, which is at most Words, and a
// page with the same words also has the same text. The tests therefore compare the narrowest count
// with the total.
struct TOracleResult {
  int Pages = 0;
  int PagesSameText = 0;    // same characters apart from white space
  int PagesSameWords = 0;   // same words in the same order
  int Words = 0;            // oracle words looked for
  int WordsFound = 0;       // found by Find
  int WordsBoxed = 0;       // found with a box within the tolerance
  std::vector<std::string> Misses;
};

// Compares every page of the file; APages limits the number of pages.
TOracleResult CompareWithPdftotext(const QString& APath, bool ACompareY, int APages = 1000)
{
  TOracleResult result;
  auto doc = TpdfDocument::LoadFromFile(APath);
  const TFvToolResult raw = FvTestRunTool(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                           APath, QStringLiteral("-")});
  // The tool ends each page with a form feed, so the split leaves one more piece than there are
  // pages. The minimum taken below keeps that last piece from being counted as a page.
  const QStringList refPages = QString::fromUtf8(raw.Stdout).split(QChar(0x0C));
  const std::vector<std::vector<TOracleWord>> boxes = OracleBoxes(APath, *doc);
  TpdfTextExtractor extractor(doc.get());
  // If the tool fails or prints nothing, there are no boxes and the count is 0. The result is then
  // all zeros, so callers have to check a minimum as well as equality.
  const int32_t count = std::min({doc->PageCount(), int32_t(boxes.size()), int32_t(refPages.size()), APages});
  for (int32_t i = 0; i < count; ++i) {
    TpdfPage* page = doc->GetPage(i);
    // The oracle's boxes are converted without regard to rotation. Such pages are left out of
    // Pages too, so the totals still match.
    if (page->Rotate() != 0) continue;
    const std::unique_ptr<TpdfPageText> text = extractor.Extract(page);
    ++result.Pages;
    const QStringList ours = Words(text->Text());
    const QStringList theirs = Words(refPages[i]);
    // Joined without separators, this compares only the characters; the next check also requires
    // the same division into words.
    if (ours.join(QString()) == theirs.join(QString())) ++result.PagesSameText;
    if (ours == theirs)
      ++result.PagesSameWords;
    else
      result.Misses.push_back(QString::asprintf("page %d words: ", i + 1).toStdString() +
                              ours.join(u'|').left(300).toStdString() + "  <>  " +
                              theirs.join(u'|').left(300).toStdString());

    for (const TOracleWord& word : boxes[size_t(i)]) {
      // Counted before the search, so a word that Find does not return leaves WordsFound and
      // WordsBoxed short of this number.
      ++result.Words;
      const std::vector<TpdfTextMatch> matches = text->Find(word.Text, true);
      if (matches.empty()) continue;
      ++result.WordsFound;
      // The match nearest to the oracle's box.
      double best = 1e9;
      TpdfRect bestBox;
      for (const TpdfTextMatch& m : matches) {
        // A match can have several quads, so their union is compared. This relies on a match
        // having at least one.
        TpdfRect box = m.Quads.front().Bounds();
        for (const TpdfQuad& q : m.Quads) box = box.Union(q.Bounds());
        // The same word may occur many times on a page, and the sum of the four edge distances
        // picks the occurrence meant. The vertical edges count here even when ACompareY is false,
        // since otherwise a word in the same column on another line would be just as near.
        const double d = std::fabs(box.Left - word.Box.Left) + std::fabs(box.Right - word.Box.Right) +
                         std::fabs(box.Bottom - word.Box.Bottom) + std::fabs(box.Top - word.Box.Top);
        if (d < best) {
          best = d;
          bestBox = box;
        }
      }
      // Each edge may be off by 1 pt on its own; the distance summed above serves only to choose
      // the match.
      const bool xOk = std::fabs(bestBox.Left - word.Box.Left) <= 1 && std::fabs(bestBox.Right - word.Box.Right) <= 1;
      const bool yOk = !ACompareY || (std::fabs(bestBox.Bottom - word.Box.Bottom) <= 1 &&
                                      std::fabs(bestBox.Top - word.Box.Top) <= 1);
      // Box misses are recorded only while the list holds fewer than 20 entries, so a page shifted
      // as a whole does not flood the report. The word lists of differing pages go into the same
      // list without that limit.
      if (xOk && yOk)
        ++result.WordsBoxed;
      else if (result.Misses.size() < 20)
        result.Misses.push_back(QString::asprintf("page %d box of \"%s\": ours %.2f %.2f %.2f %.2f, pdftotext %.2f %.2f %.2f %.2f",
                                                  i + 1, qPrintable(word.Text), bestBox.Left, bestBox.Bottom,
                                                  bestBox.Right, bestBox.Top, word.Box.Left, word.Box.Bottom,
                                                  word.Box.Right, word.Box.Top)
                                    .toStdString());
    }
  }
  return result;
}

// Begins each entry on a new line and gives an empty string when there are none, so it can be
// appended to any expectation.
std::string MissText(const TOracleResult& R)
{
  std::string s;
  for (const std::string& m : R.Misses) s += "\n  " + m;
  return s;
}

bool HavePdftotext() { return FvTestHaveTool(QStringLiteral("pdftotext")); }

}  // namespace

// ---- fixtures of each font kind ------------------------------------------------------------

struct TFixtureCase {
  const char* Name;
  // An empty result means that the system font was not found.
  QByteArray (*Make)();
  bool CompareY;  // poppler takes the same ascent and descent (embedded fonts with descriptors)
  const char* Contains;  // UTF-8 text our extraction must contain
  int OraclePages = 1000;  // pages where pdftotext is right too
};
class PdfTextOracleTest : public testing::TestWithParam<TFixtureCase> {};

// The vertical edges are compared only for the three fixtures with an embedded font program and a
// descriptor. The Type0 text holds a form feed because it spans both pages, but its oracle is
// limited to page 1: on the second page the two readers take different text from the same codes.
const TFixtureCase kFixtures[] = {
  {"StandardFonts", StandardFontsPdf, false, "Grüße aus Köln, 42 €"},
  {"TrueTypeWinAnsi", TrueTypePdf, true, "Grüße – Äpfel"},
  {"Type0IdentityH", Type0Pdf, true, "Ελληνικά και Кириллица\r\nSumme ∑ ≈ 3,14 Ω\fPlain words again\r\nSumme ∑ ≈ 3,14 Ω", 1},
  {"Type1Differences", Type1Pdf, true, "Adieu Ärger Straße\r\n„das Spiegen“ tag nacht"},
  {"Type3", Type3Pdf, false, "abc de\r\nXYZ"},
};

TEST_P(PdfTextOracleTest, AgreesWithPdftotext)
{
  if (!HavePdftotext()) FV_TEST_MISSING("pdftotext is not installed");
  const QByteArray data = GetParam().Make();
  if (data.isEmpty()) FV_TEST_MISSING("the system font for this fixture is not installed");
  // The tool needs a file on disk, while the check of the expected text loads the same bytes from
  // memory.
  const QString path = FvTestTempDir() + QStringLiteral("/fixture.pdf");
  ASSERT_TRUE(FvTestWriteFile(path, data));

  auto doc = TpdfDocument::LoadFromBytes(data);
  // This check does not depend on pdftotext, so it also covers the page that the comparison leaves
  // out.
  EXPECT_TRUE(PdfDocumentText(doc.get()).contains(QString::fromUtf8(GetParam().Contains)))
      << PdfDocumentText(doc.get()).toStdString();

  const TOracleResult r = CompareWithPdftotext(path, GetParam().CompareY, GetParam().OraclePages);
  EXPECT_EQ(r.PagesSameWords, r.Pages) << MissText(r);
  // Guards the equalities around it, which would also hold as 0 == 0 if the oracle gave no words.
  // The smallest fixture, Type 3, has exactly three: abc, de and XYZ.
  EXPECT_GE(r.Words, 3);
  EXPECT_EQ(r.WordsBoxed, r.Words) << MissText(r);
}

INSTANTIATE_TEST_SUITE_P(Text, PdfTextOracleTest, testing::ValuesIn(kFixtures),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfTextOracle, GhostscriptOutput)
{
  if (!HavePdftotext()) FV_TEST_MISSING("pdftotext is not installed");
  const QString dir = FvTestTempDir();
  const QByteArray data = GhostscriptPdf(dir);
  if (data.isEmpty()) FV_TEST_MISSING("Ghostscript or its fonts are not installed");
  // The bytes served only to show that the file was made; the comparison reads the file itself.
  // The vertical edges are compared as well.
  const TOracleResult r = CompareWithPdftotext(dir + QStringLiteral("/gs.pdf"), true);
  // Without this, a run that compared no page would pass the two checks below.
  EXPECT_EQ(r.Pages, 2);
  EXPECT_EQ(r.PagesSameWords, r.Pages) << MissText(r);
  EXPECT_EQ(r.WordsBoxed, r.Words) << MissText(r);
}

// Real files of the public corpus from several producers: invoices, a CID-keyed CFF font under
// Identity-H, tagged documents.
TEST(PdfTextOracle, CorpusFiles)
{
  if (!HavePdftotext()) FV_TEST_MISSING("pdftotext is not installed");
  const QString corpus = FvTestCorpusDir();
  if (!QDir(corpus).exists()) FV_TEST_MISSING("the corpus is not there");
  const char* const files[] = {
    "zugferd-corpus/ZUGFeRDv2/correct/intarsys/EXTENDED/zugferd_2p0_EXTENDED_Warenrechnung.pdf",
    "zugferd-corpus/ZUGFeRDv1/correct/4s4u/additional-data-sample-1.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/symtrax/Beispiele/EN16931/zugferd_2p1_EN16931_1_Teilrechnung.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_UE_BASICWL.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_FR_BASICWL.pdf",
    "zugferd-corpus/XML-Rechnung/FX/XRECHNUNG_Einfach.pdf",
    "zugferd-corpus/unstructured/RE-E-974-Hetzner_2016-01-19_R0005532486.pdf",
    "zugferd-corpus/ZUGFeRDv1/correct/Konik/acme_invoice-42_ZUGFeRD.pdf",
    "zugferd-corpus/ZUGFeRDv1/correct/Mustangproject/MustangGnuaccountingBeispielRE-20170509_505.pdf",
    "veraPDF-corpus/PDF_UA-1/7.2 Text/7.2-t18-fail-a.pdf",
    "veraPDF-corpus/PDF_UA-1/7.2 Text/7.2-t34-pass-a.pdf",
    "veraPDF-corpus/PDF_UA-1/7.21 Fonts/7.21.7 Unicode character maps/7.21.7-t01-pass-a.pdf",
    "veraPDF-corpus/PDF_A-2b/6.4 Interactive forms/6.4.2 XFA forms/veraPDF test suite 6-4-2-t01-fail-a.pdf",
  };
  int words = 0;
  for (const char* name : files) {
    const QString path = corpus + u'/' + QString::fromUtf8(name);
    // A file absent from the local corpus is passed over, and the total at the end makes sure that
    // enough of them were there.
    if (!QFile::exists(path)) continue;
    // Adds the file name to the failures reported inside this loop.
    SCOPED_TRACE(name);
    // Only the left and right edges are checked here; the vertical ones still help to choose
    // between several matches.
    const TOracleResult r = CompareWithPdftotext(path, false);
    EXPECT_EQ(r.PagesSameWords, r.Pages) << MissText(r);
    EXPECT_EQ(r.WordsBoxed, r.Words) << MissText(r);
    words += r.Words;
  }
  // Counts the oracle's words over all files, so the test cannot pass when the files are missing
  // or yield little text.
  EXPECT_GT(words, 2000);
}
