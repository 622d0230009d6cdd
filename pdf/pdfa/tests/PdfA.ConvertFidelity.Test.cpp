// Inputs that once came out of the converter as no PDF/A: an Info text with characters XML
// forbids, standard fonts shown without a program, a form's default font without a program.
// Our validator flags each input; the converted file has well-formed XMP (xmllint), no
// unembedded font (pdffonts), opens in Ghostscript and draws no finding of ours.
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"

#include <gtest/gtest.h>

namespace {

// Builds small PDFs from raw object text, converts them and judges the result with the validator
// and with outside tools. Each case of the first table must draw its expected finding before
// conversion. PdfAConvert then changes the document in place, and the saved bytes are loaded
// again, so the later checks see what was written and not the state in memory. The in-process
// checks come before the tool runs and do not depend on them. A second table feeds single
// characters and character references straight to XmpIsWellFormed.
QByteArray Content(const QByteArray& AText)
{
  return "<< /Length " + QByteArray::number(AText.size()) + " >>\nstream\n" + AText + "\nendstream";
}

// A page (object 3) showing text in the fonts /F1.. (objects 5..); AMore objects follow.
TRawPdf TextPage(const QList<QByteArray>& AFonts, const QByteArray& AText, const QList<QByteArray>& AMore = {})
{
  // An object's number is its list index plus one. The page becomes 3 and its content 4, n fonts
  // take 5 to 4 + n, and AMore starts at 5 + n. Callers that pass no fonts can therefore refer to
  // their first extra object as 5.
  TRawPdf pdf;
  pdf.Objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  QByteArray fonts;
  // Two fonts give "/F1 5 0 R /F2 6 0 R ". The numbers hold only while the fonts are appended
  // right after the content stream and in the same order.
  for (qsizetype i = 0; i < AFonts.size(); ++i)
    fonts += "/F" + QByteArray::number(i + 1) + ' ' + QByteArray::number(5 + i) + " 0 R ";
  pdf.Objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << " +
                     fonts + ">> >> >>";
  pdf.Objects << Content(AText);
  for (const QByteArray& f : AFonts) pdf.Objects << "<< /Type /Font /Subtype /Type1 /BaseFont /" + f + " >>";
  pdf.Objects << AMore;
  return pdf;
}

struct TFidelityCase {
  const char* Name;
  QByteArray Input;
  const char* InputFinding;  // a text our validator's findings on the input contain
};

// The forbidden characters arrive in two notations. The doubled backslash leaves an octal escape
// such as \000 for the PDF parser to decode, while the XMP holds the character reference &#0;.
TRawPdf InfoWithNul()
{
  // The XMP carries the Info title with its U+0000 (as a converter that copied it wrote it).
  const QByteArray xmp = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
                         "<rdf:li xml:lang=\"x-default\">Bericht&#0;</rdf:li></rdf:Alt></dc:title></rdf:Description>"
                         "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  // Without fonts the Info dictionary is object 5 and the metadata stream object 6, the numbers
  // the catalog and trailer below use. The stream length counts bytes, so the byte order mark in
  // the xpacket header counts as three.
  TRawPdf pdf = TextPage({}, "0 0 m 10 10 l S", {"<< /Title (Bericht\\000) /Author (A\\001B\\002C) >>",
                                                 "<< /Type /Metadata /Subtype /XML /Length " +
                                                     QByteArray::number(xmp.size()) + " >>\nstream\n" + xmp + "\nendstream"});
  pdf.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>";
  pdf.Trailer += " /Info 5 0 R";
  return pdf;
}

// Field and widget share object 5, its appearance is 6 and the font 7. Neither the page nor the
// empty appearance shows text, so Helvetica is reached only through the form's /DR and /DA.
TRawPdf FormFont()
{
  TRawPdf pdf = TextPage({}, "0 0 m 10 10 l S",
                         {"<< /FT /Tx /T (Name) /DA (/Helv 10 Tf 0 g) /Type /Annot /Subtype /Widget /Rect [10 10 150 30] "
                          "/P 3 0 R /F 4 /AP << /N 6 0 R >> >>",
                          "<< /Type /XObject /Subtype /Form /BBox [0 0 140 20] /Length 0 >>\nstream\n\nendstream",
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
  pdf.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DR << /Font << /Helv 7 0 R >> >> "
                   "/DA (/Helv 0 Tf 0 g) >> >>";
  // Index 2 is the page, object 3. Putting /Annots ahead of its /Contents key ties the page to the
  // widget, whose /P already points back at it.
  pdf.Objects[2].replace("/Contents", "/Annots [5 0 R] /Contents");
  return pdf;
}

const TFidelityCase kCases[] = {
  {"InfoTextWithCharactersXmlForbids", InfoWithNul().Bytes(), "XMP ist nicht wohlgeformt"},
  {"StandardFontsShownWithoutProgram",
   TextPage({"Helvetica", "Times-Bold", "Courier-Oblique", "Symbol"},
            "BT /F1 12 Tf 10 150 Td (Hallo Welt) Tj /F2 12 Tf 0 -20 Td (Fett) Tj /F3 12 Tf 0 -20 Td (Schreib) Tj "
            "/F4 12 Tf 0 -20 Td (abg) Tj ET")
       .Bytes(),
   "ist nicht eingebettet"},
  {"FormDefaultFontWithoutProgram", FormFont().Bytes(), "ist nicht eingebettet"},
};

// No findings give an empty string, so a comparison with QString() demands a document without
// findings and prints the leftover messages when it fails.
QString Findings(const std::vector<TpdfAIssue>& AIssues)
{
  QStringList lines;
  for (const TpdfAIssue& i : AIssues) lines << i.Message;
  return lines.join(u'\n');
}

class PdfAConvertFidelityTest : public testing::TestWithParam<TFidelityCase> {};

TEST_P(PdfAConvertFidelityTest, InputFlaggedOutputClean)
{
  const TFidelityCase& c = GetParam();
  const TpdfAFlavour flavour = TpdfAFlavour::Make(2, u'B');
  auto input = TpdfDocument::LoadFromBytes(c.Input);
  // Proves that the input shows the defect at all. If the validator accepted it, a converted file
  // without findings would say nothing about the converter.
  EXPECT_TRUE(Findings(PdfAValidate(*input, flavour)).contains(QString::fromUtf8(c.InputFinding)))
      << Findings(PdfAValidate(*input, flavour)).toStdString();

  PdfAConvert(*input, flavour);
  const QByteArray out = input->SaveToBytes();
  auto written = TpdfDocument::LoadFromBytes(out);
  EXPECT_EQ(Findings(PdfAValidate(*written, flavour)), QString());
  const QString xmp = TpdfMetadata::XmpOf(*written);
  EXPECT_TRUE(XmpIsWellFormed(xmp));

  const QString dir = FvTestTempDir();
  const QString file = dir + QStringLiteral("/") + QLatin1String(c.Name) + QStringLiteral(".pdf");
  // Written once here, so that pdffonts and Ghostscript read the very bytes the validator has just
  // judged.
  ASSERT_TRUE(FvTestWriteFile(file, out));
  FV_REQUIRE_TOOL("xmllint");
  const QString xmpFile = dir + QStringLiteral("/") + QLatin1String(c.Name) + QStringLiteral(".xmp");
  ASSERT_TRUE(FvTestWriteFile(xmpFile, xmp.toUtf8()));
  // With --noout xmllint only parses, and its exit code is nonzero when the XMP is not
  // well-formed.
  const TFvToolResult lint = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), xmpFile});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Stderr.toStdString();

  FV_REQUIRE_TOOL("pdffonts");
  const TFvToolResult fonts = FvTestRunTool(QStringLiteral("pdffonts"), {file});
  ASSERT_EQ(fonts.ExitCode, 0);
  // Columns: name type encoding emb sub uni object ID; the fonts follow two header lines.
  const QList<QByteArray> lines = fonts.Stdout.split('\n');
  // Columns are counted from the right because a type such as "CID TrueType" holds a blank. The
  // object ID fills two fields, so in "X TrueType WinAnsi yes yes no 5 0" index 8 - 5 = 3 is the
  // emb column. The empty piece after the last newline has too few fields and is passed over.
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QList<QByteArray> cols = lines[i].simplified().split(' ');
    if (cols.size() >= 7) {
      EXPECT_EQ(cols[cols.size() - 5], QByteArray("yes")) << lines[i].toStdString();
    }
  }

  FV_REQUIRE_TOOL("gs");
  // The nullpage device interprets the pages without drawing them to a file. Ghostscript can
  // report a problem and still exit with 0, hence the search for "rror", which matches both
  // "Error" and "error".
  const TFvToolResult gs = FvTestRunTool(QStringLiteral("gs"), {"-q", "-dBATCH", "-dNOPAUSE", "-dSAFER",
                                                                "-sDEVICE=nullpage", file});
  EXPECT_EQ(gs.ExitCode, 0) << gs.Stdout.toStdString() << gs.Stderr.toStdString();
  EXPECT_FALSE(gs.Stdout.contains("rror")) << gs.Stdout.toStdString();
}

INSTANTIATE_TEST_SUITE_P(PdfA, PdfAConvertFidelityTest, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The converter drops the characters from Info as well, so Info and XMP agree.
TEST(PdfAConvertFidelity, InfoLosesTheCharactersTheXmpCannotHold)
{
  // The same input at part 1 this time. The characters are dropped and not replaced by blanks: A,
  // U+0001, B, U+0002, C must come back as "ABC".
  auto doc = TpdfDocument::LoadFromBytes(InfoWithNul().Bytes());
  PdfAConvert(*doc, TpdfAFlavour::Make(1, u'B'));
  auto written = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
  TpdfMetadata meta;
  meta.Load(*written);
  EXPECT_EQ(meta.Title, QStringLiteral("Bericht"));
  EXPECT_EQ(meta.Author, QStringLiteral("ABC"));
  EXPECT_EQ(Findings(PdfAValidate(*written, TpdfAFlavour::Make(1, u'B'))), QString());
}

struct TXmlCharCase { const char* Name; QString Xmp; bool WellFormed; };
// A reference to a forbidden character is as malformed as the character itself. Hex E4 is 14 * 16
// + 4 = 228, so &#xE4; and &#228; name the same allowed letter. The lone surrogate is joined on as
// a QChar because a C++ literal cannot spell it as a universal character name.
const TXmlCharCase kXmlCharCases[] = {
  {"Plain", QStringLiteral("<a>x</a>"), true},
  {"Tab", QStringLiteral("<a>x\ty</a>"), true},
  {"RawNul", QStringLiteral("<a>x") + QChar(0) + QStringLiteral("</a>"), false},
  {"RawControl", QStringLiteral("<a>x\x01</a>"), false},
  {"ReferenceToNul", QStringLiteral("<a>x&#0;</a>"), false},
  {"HexReferenceToControl", QStringLiteral("<a>x&#x1F;</a>"), false},
  {"ReferenceToLetter", QStringLiteral("<a>x&#xE4;&#228;</a>"), true},
  {"LoneSurrogate", QStringLiteral("<a>x") + QChar(0xD800) + QStringLiteral("</a>"), false},
  {"NonCharacter", QStringLiteral("<a>x") + QChar(0xFFFE) + QStringLiteral("</a>"), false},
};
class XmpWellFormedCharTest : public testing::TestWithParam<TXmlCharCase> {};
TEST_P(XmpWellFormedCharTest, Judged) { EXPECT_EQ(XmpIsWellFormed(GetParam().Xmp), GetParam().WellFormed); }
INSTANTIATE_TEST_SUITE_P(PdfA, XmpWellFormedCharTest, testing::ValuesIn(kXmlCharCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
