// Office packages: the parts' text, and the packages judged by unzip, xmllint, python-docx,
// openpyxl and LibreOffice (converted back to PDF, whose words pdftotext reads).
#include "pdf/convert/Folvane.Office.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/text/tests/TextTestPdf.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/zip/FvZip.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// One ExRun call and the exact run XML it must give. Size is in points, and 0 stands for no size
// of its own: the rows with 0 expect no w:sz element.
struct TRunCase {
  const char* Name;
  QString Text;
  bool Bold;
  double Size;
  QString Run;
};

class OfficeRun : public testing::TestWithParam<TRunCase> {};

TEST_P(OfficeRun, Writes) { EXPECT_EQ(ExRun(GetParam().Text, GetParam().Bold, GetParam().Size), GetParam().Run); }

// w:sz counts half-points: 10.5 points give 21, and 10.25 double to 20.5, which goes to the even
// 20. A size of 3 would give 6 but is raised to 8. With no bold and no size the w:rPr element is
// dropped altogether. Each line feed closes one w:t and puts a w:br before the next. An empty text
// leaves a run with no w:t.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfficeRun,
    testing::Values(
        TRunCase{"TinyGetsEight", QStringLiteral("a"), false, 3, QStringLiteral("<w:r><w:rPr><w:sz w:val=\"8\"/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r>")},
        TRunCase{"HalfPoints", QStringLiteral("a"), true, 10.5, QStringLiteral("<w:r><w:rPr><w:b/><w:sz w:val=\"21\"/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r>")},
        TRunCase{"TieToEven", QStringLiteral("a"), false, 10.25, QStringLiteral("<w:r><w:rPr><w:sz w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r>")},
        TRunCase{"LineFeeds", QStringLiteral("a\nb\n<c>"), false, 0,
                 QStringLiteral("<w:r><w:t xml:space=\"preserve\">a</w:t><w:br/><w:t xml:space=\"preserve\">b</w:t><w:br/>"
                                "<w:t xml:space=\"preserve\">&lt;c&gt;</w:t></w:r>")},
        TRunCase{"Empty", QString(), false, 0, QStringLiteral("<w:r></w:r>")}),
    [](const testing::TestParamInfo<TRunCase>& I) { return std::string(I.param.Name); });

struct TNumberCase {
  const char* Name;
  QString Text;
  bool Numeric;  // as a written cell
  QString Value;
};

class OfficeNumber : public testing::TestWithParam<TNumberCase> {};

// Wraps the text in a table of one cell, writes a workbook and looks at the first sheet's XML. The
// numeric branch matches the full element of A1, so the digits must have the exact form expected,
// 1000.5 and not 1000.50. The other branch asks only for an inline string.
TEST_P(OfficeNumber, CellValue) {
  TExItem t;
  t.Kind = xkTable;
  // A cell lists its text, row, column, row span, column span and a flag that makes it bold.
  t.Cells = {{GetParam().Text, 0, 0, 1, 1, false}};
  t.Rows = t.Cols = 1;
  TzipReader zip(ExXlsxOf({t}, QString()));
  const QString sheet = QString::fromUtf8(zip.Read(QStringLiteral("xl/worksheets/sheet1.xml")));
  if (GetParam().Numeric)
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"A1\" s=\"0\"><v>") + GetParam().Value + QStringLiteral("</v></c>"))) << sheet.toStdString();
  else
    EXPECT_TRUE(sheet.contains(QStringLiteral("t=\"inlineStr\""))) << sheet.toStdString();
}

// When both separators occur, the last one is the decimal mark: 1.234,56 gives 1234.56 and
// 1,000.50 gives 1000.5. The lone comma of 1,5 is decimal, while the repeated ones of 1,234,567
// are groups. Repeated dots without a comma stay text, which keeps dates such as 12.05.2024 out of
// the numbers. A currency mark is dropped, but a percent sign or parentheses keep the cell as
// text.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfficeNumber,
    testing::Values(TNumberCase{"GermanEuro", QStringLiteral("1.234,56 \u20AC"), true, QStringLiteral("1234.56")},
                    TNumberCase{"Dollar", QStringLiteral("$1,000.50"), true, QStringLiteral("1000.5")},
                    TNumberCase{"DecimalComma", QStringLiteral("1,5"), true, QStringLiteral("1.5")},
                    TNumberCase{"CommaGroups", QStringLiteral("1,234,567"), true, QStringLiteral("1234567")},
                    TNumberCase{"EurPrefix", QStringLiteral("EUR 12,00"), true, QStringLiteral("12")},
                    TNumberCase{"Negative", QStringLiteral("-5"), true, QStringLiteral("-5")},
                    TNumberCase{"GroupedGerman", QStringLiteral("1.234.567,00"), true, QStringLiteral("1234567")},
                    TNumberCase{"Small", QStringLiteral("0,000001"), true, QStringLiteral("1E-6")},
                    TNumberCase{"DateDots", QStringLiteral("12.05.2024"), false, QString()},
                    TNumberCase{"DateSlash", QStringLiteral("12/05/2024"), false, QString()},
                    TNumberCase{"DotGroups", QStringLiteral("1.234.567"), false, QString()},
                    TNumberCase{"Time", QStringLiteral("10:30"), false, QString()},
                    TNumberCase{"Exponent", QStringLiteral("1e5"), false, QString()},
                    TNumberCase{"Percent", QStringLiteral("50%"), false, QString()},
                    TNumberCase{"Parens", QStringLiteral("(100)"), false, QString()}),
    [](const testing::TestParamInfo<TNumberCase>& I) { return std::string(I.param.Name); });

// The letters count without a zero digit: indexes 0 to 25 take one letter, the 676 pairs take 26
// to 701, and 702 is the first with three. The values on both sides of 25 and 701 catch a count
// that is off by one where the length changes.
TEST(Office, ColumnNames) {
  EXPECT_EQ(ExColName(0), QStringLiteral("A"));
  EXPECT_EQ(ExColName(25), QStringLiteral("Z"));
  EXPECT_EQ(ExColName(26), QStringLiteral("AA"));
  EXPECT_EQ(ExColName(27), QStringLiteral("AB"));
  EXPECT_EQ(ExColName(701), QStringLiteral("ZZ"));
  EXPECT_EQ(ExColName(702), QStringLiteral("AAA"));
}

TExItem It(TExKind AKind, const QString& AText) {
  TExItem i;
  i.Kind = AKind;
  i.Text = AText;
  i.Level = 1;
  return i;
}

// A heading, a paragraph, two list items, a 3x4 table with a row span, a column span and
// numbers, a page break and a closing paragraph.
std::vector<TExItem> Sample() {
  TExItem t = It(xkTable, QString());
  // Positions covered by a span have no entry of their own: Preis takes columns 2 and 3 of row 0,
  // and Äpfel takes rows 1 and 2 of column 0, so ten cells fill the twelve positions.
  t.Cells = {{QStringLiteral("Artikel"), 0, 0, 1, 1, true},   {QStringLiteral("Menge"), 0, 1, 1, 1, true},
             {QStringLiteral("Preis"), 0, 2, 1, 2, true},     {QStringLiteral("Äpfel"), 1, 0, 2, 1, false},
             {QStringLiteral("12"), 1, 1, 1, 1, false},       {QStringLiteral("1.234,56"), 1, 2, 1, 1, false},
             {QStringLiteral("EUR"), 1, 3, 1, 1, false},      {QStringLiteral("7"), 2, 1, 1, 1, false},
             {QStringLiteral("0,5"), 2, 2, 1, 1, false},      {QStringLiteral("Stück"), 2, 3, 1, 1, false}};
  t.Rows = 3;
  t.Cols = 4;
  TExItem bold = It(xkPara, QStringLiteral("Fettgedruckter Absatz"));
  bold.Bold = true;
  bold.FontSize = 11;
  // The order matters to the callers: XlsxSheetsByContent takes the table as Sample()[4], and the
  // docx and xlsx tests expect the texts in this sequence.
  return {It(xkHeading, QStringLiteral("Jahresbericht")), It(xkPara, QStringLiteral("Der erste Absatz erklärt den Bericht.")),
          It(xkListItem, QStringLiteral("Erster Punkt")), It(xkListItem, QStringLiteral("Zweiter Punkt")), t,
          It(xkPageBreak, QString()), bold};
}

// Writes the package, checks it with unzip -t and every XML part with xmllint; its path.
QString CheckPackage(const QByteArray& APackage, const QString& AName) {
  // The directory bears the package's own name, so s.docx, s.xlsx and s.pptx each get a place for
  // part.xml and for the s.pdf that LibreOfficeText writes beside them.
  const QString dir = FvTestTempDir() + u'/' + AName;
  QDir().mkpath(dir);
  const QString path = dir + u'/' + AName;
  EXPECT_TRUE(FvTestWriteFile(path, APackage));
  // Without the two tools only a strict run fails. Otherwise the path comes back unchecked, and
  // the caller can still read the package.
  if (!FvTestToolOnPath(QStringLiteral("unzip")) || !FvTestToolOnPath(QStringLiteral("xmllint"))) {
    if (FvTestStrict()) ADD_FAILURE() << "unzip or xmllint missing";
    return path;
  }
  const TFvToolResult t = FvTestRunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
  EXPECT_EQ(t.ExitCode, 0) << t.Stdout.toStdString();
  TzipReader zip(APackage);
  for (const QString& part : zip.Names()) {
    if (!part.endsWith(u".xml") && !part.endsWith(u".rels")) continue;
    const QString file = dir + QStringLiteral("/part.xml");
    FvTestWriteFile(file, zip.Read(part));
    // With --noout xmllint only reports errors, so a zero exit code means the part is well-formed;
    // no schema is involved.
    const TFvToolResult x = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
    EXPECT_EQ(x.ExitCode, 0) << part.toStdString() << ": " << x.Stderr.toStdString();
  }
  return path;
}

// LibreOffice converts the package back to PDF; pdftotext's words of it.
QString LibreOfficeText(const QString& APath) {
  const QString dir = QFileInfo(APath).absolutePath();
  // The caller has to ask for soffice and pdftotext first. The profile directory lies beside the
  // package, which keeps this run apart from a LibreOffice already open with the user's own
  // profile; its file URL needs an absolute path, hence absolutePath above.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("soffice"),
                                        {QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/lo"), QStringLiteral("--headless"),
                                         QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), dir, APath});
  const QString pdf = dir + u'/' + QFileInfo(APath).completeBaseName() + QStringLiteral(".pdf");
  EXPECT_TRUE(QFile::exists(pdf)) << r.Stdout.toStdString() << r.Stderr.toStdString();
  const TFvToolResult t = FvTestRunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  return QString::fromUtf8(t.Stdout);
}

// The system's Python, where python3-docx and python3-openpyxl are installed (a pyenv python3
// earlier on PATH does not see them).
const QString kPython = QStringLiteral("/usr/bin/python3");

TFvToolResult Python(const QString& AScript) { return FvTestRunTool(kPython, {QStringLiteral("-c"), AScript}); }

TEST(Office, DocxReadByPythonDocxAndLibreOffice) {
  const QString path = CheckPackage(ExDocxOf(Sample(), 595, 842, QStringLiteral("Bericht")), QStringLiteral("s.docx"));
  const QString doc = QString::fromUtf8(TzipReader(FvTestReadFile(path)).Read(QStringLiteral("word/document.xml")));
  // Page sizes are in twentieths of a point: 595 x 20 = 11900 and 842 x 20 = 16840.
  EXPECT_TRUE(doc.contains(QStringLiteral("<w:pgSz w:w=\"11900\" w:h=\"16840\"/>")));
  // The four columns share the width between the margins evenly: 4 x 2255 = 9020, which is 11900
  // less 1440, an inch, on each side.
  EXPECT_EQ(doc.count(QStringLiteral("<w:gridCol w:w=\"2255\"/>")), 4);
  if (Python(QStringLiteral("import docx")).ExitCode != 0) FV_TEST_MISSING("python3-docx missing");
  // Paragraph texts, then the table grid as python-docx sees it (merged cells repeat).
  const TFvToolResult p = Python(QStringLiteral(
      "import docx\nd=docx.Document('%1')\nprint('|'.join(p.text for p in d.paragraphs if p.text.strip()))\n"
      "for r in d.tables[0].rows: print(';'.join(c.text for c in r.cells))").arg(path));
  ASSERT_EQ(p.ExitCode, 0) << p.Stderr.toStdString();
  // d.paragraphs holds the body's paragraphs and not those in cells, and the strip filter drops
  // blank ones. The numbers keep their written form here, 1.234,56, while the workbook turns them
  // into values.
  EXPECT_EQ(p.Stdout.toStdString(),
            QStringLiteral("Jahresbericht|Der erste Absatz erklärt den Bericht.|Erster Punkt|Zweiter Punkt|Fettgedruckter Absatz\n"
                           "Artikel;Menge;Preis;Preis\nÄpfel;12;1.234,56;EUR\nÄpfel;7;0,5;Stück\n").toStdString());
  FV_REQUIRE_TOOL("soffice");
  FV_REQUIRE_TOOL("pdftotext");
  const QString text = LibreOfficeText(path);
  for (const char* w : {"Jahresbericht", "erklärt", "Zweiter", "Artikel", "Äpfel", "1.234,56", "Stück", "Fettgedruckter"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(w))) << w << "\n" << text.toStdString();
}

TEST(Office, XlsxReadByOpenpyxlAndLibreOffice) {
  const QString path = CheckPackage(ExXlsxOf(Sample(), QStringLiteral("Bericht")), QStringLiteral("s.xlsx"));
  if (Python(QStringLiteral("import openpyxl")).ExitCode != 0) FV_TEST_MISSING("python3-openpyxl missing");
  const TFvToolResult p = Python(QStringLiteral(
      "import openpyxl\nw=openpyxl.load_workbook('%1')\nprint(w.sheetnames)\ns=w['Tabelle 1']\n"
      "print([[c.value for c in r] for r in s.iter_rows()])\nprint(sorted(str(m) for m in s.merged_cells.ranges))\n"
      "print([c.value for c in w['Text']['A']])\nprint(s['A1'].font.b, s['B2'].font.b)").arg(path));
  ASSERT_EQ(p.ExitCode, 0) << p.Stderr.toStdString();
  // A covered cell reads as None, 1.234,56 has become the number 1234.56, and the items outside
  // the table stand in column A of the Text sheet, with no row for the page break.
  EXPECT_EQ(p.Stdout.toStdString(),
            QStringLiteral("['Tabelle 1', 'Text']\n"
                           "[['Artikel', 'Menge', 'Preis', None], ['Äpfel', 12, 1234.56, 'EUR'], [None, 7, 0.5, 'Stück']]\n"
                           "['A2:A3', 'C1:D1']\n"
                           "['Jahresbericht', 'Der erste Absatz erklärt den Bericht.', 'Erster Punkt', 'Zweiter Punkt', 'Fettgedruckter Absatz']\n"
                           "True False\n").toStdString());
  FV_REQUIRE_TOOL("soffice");
  FV_REQUIRE_TOOL("pdftotext");
  const QString text = LibreOfficeText(path);
  for (const char* w : {"Artikel", "Äpfel", "Stück", "Jahresbericht"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(w))) << w << "\n" << text.toStdString();
}

TEST(Office, XlsxSheetsByContent) {
  // A workbook needs at least one sheet, so an empty item list still gets the Text sheet.
  TzipReader none(ExXlsxOf({}, QString()));
  EXPECT_TRUE(QString::fromUtf8(none.Read(QStringLiteral("xl/workbook.xml"))).contains(QStringLiteral("<sheets><sheet name=\"Text\" sheetId=\"1\" r:id=\"rId1\"/></sheets>")));
  // The two tables take rId1 and rId2 and the styles the next id, rId3. The page break counts as
  // no text, so no Text sheet comes in between.
  std::vector<TExItem> two = {Sample()[4], It(xkPageBreak, QString()), Sample()[4]};
  TzipReader tables(ExXlsxOf(two, QString()));
  EXPECT_EQ(tables.Count(), 8);
  EXPECT_TRUE(QString::fromUtf8(tables.Read(QStringLiteral("xl/_rels/workbook.xml.rels"))).contains(QStringLiteral("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\"")));
}

TEST(Office, PptxSlidesPerPageAndLibreOffice) {
  TTestPdf pdf;
  const QByteArray res = "<< /Font << /F1 " + TestHelvetica() + " >> >>";
  pdf.AddPage("BT /F1 30 Tf 72 700 Td (Folie eins) Tj ET", res);
  pdf.AddPage("BT /F1 30 Tf 72 700 Td (Folie zwei) Tj ET", res);
  auto doc = pdf.Load();
  TpdfExportOptions o = TpdfExportOptions::Default();
  // The default options carry no Render callback, and the export refuses to run without one.
  EXPECT_THROW(PdfExportPptx(*doc, o), EpdfError);
  std::vector<int> dpis;
  // Records the resolution asked for and returns no picture for page index 1, so one slide has to
  // do without its picture.
  o.Render = [&](int APage, const TpdfRect&, int ADpi) {
    dpis.push_back(ADpi);
    return APage == 1 ? QByteArray() : QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC");
  };
  o.ImageDpi = 72;
  // The order of Pages is the order of the slides: page index 1 becomes slide 1, and its empty
  // picture is what seite1.png shows below. The 72 dpi set above are raised to 96 for both pages.
  o.Pages = {1, 0};
  const QByteArray pptx = PdfExportPptx(*doc, o);
  EXPECT_EQ(dpis, (std::vector<int>{96, 96}));
  TzipReader zip(pptx);
  EXPECT_TRUE(zip.Read(QStringLiteral("ppt/media/seite1.png")).isEmpty());
  const QString pres = QString::fromUtf8(zip.Read(QStringLiteral("ppt/presentation.xml")));
  EXPECT_TRUE(pres.contains(QStringLiteral("<p:sldId id=\"256\" r:id=\"rIdS1\"/><p:sldId id=\"257\" r:id=\"rIdS2\"/>")));
  // 612 x 792 points at 12700 units a point give 7772400 and 10058400.
  EXPECT_TRUE(pres.contains(QStringLiteral("<p:sldSz cx=\"7772400\" cy=\"10058400\"/>")));
  o.Pages = {0, 1};
  o.ImageDpi = 150;
  o.Render = [&](int, const TpdfRect&, int) { return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC"); };
  const QString path = CheckPackage(PdfExportPptx(*doc, o), QStringLiteral("s.pptx"));
  FV_REQUIRE_TOOL("soffice");
  FV_REQUIRE_TOOL("pdfinfo");
  // The returned words are not used; the call is made for the s.pdf it leaves behind, whose pages
  // pdfinfo counts.
  LibreOfficeText(path);
  const TFvToolResult info = FvTestRunTool(QStringLiteral("pdfinfo"), {QFileInfo(path).absolutePath() + QStringLiteral("/s.pdf")});
  EXPECT_TRUE(info.Stdout.contains("Pages:           2")) << info.Stdout.toStdString();
}

}  // namespace
