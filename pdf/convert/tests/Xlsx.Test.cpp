// Spreadsheet import: number formats against hand-checked spreadsheet displays, cell reference
// limits, and openpyxl workbooks set into PDF, judged by pdfinfo and pdftotext.
#include "pdf/convert/Folvane.Xlsx.h"
#include "pdf/convert/Folvane.Flow.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/zip/FvZip.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// One displayed value. A row names its format either by built-in id with an empty Code, or by a
// Code with Id 0. The last two members have defaults, so most rows leave them out.
struct TFmtCase {
  const char* Name;
  // For date formats this is a serial: whole days plus the time as a fraction of a day. So 45292
  // is 1 January 2024, 0.75 is 6:00 PM, and 0.5 + 5.0 / 1440 is five minutes past twelve. Under
  // the elapsed format, id 46, 1.5 shows as 36:00:00 because the hours run on past a day.
  double Value;
  int32_t Id;
  // Must not be null, as the test reads its first character; empty means that Id decides. Sections
  // are parted by semicolons: in "#,##0;(#,##0)" the second one takes negative values and brings
  // its own sign, so -1234 shows as (1,234). With a single section the minus is put in front.
  const char* Code;
  bool German;
  // UTF-8, since some rows hold € or ä. An empty string is a real expectation: "0;-0;" shows
  // nothing for zero.
  const char* Expected;
  // Any text here turns the ssf comparison off for the row; the test itself does not print it.
  const char* SsfDiffers = nullptr;  // why an English row does not follow ssf
  const char* Numfmt = nullptr;      // German rows: the numfmt printf format that must agree
};

class XlsxNumFmt : public testing::TestWithParam<TFmtCase> {};

// Compares a row with its hand-written text first, then with a second program where one applies:
// numfmt for German rows that give a format, ssf for English rows without a noted difference.
TEST_P(XlsxNumFmt, Displays) {
  const TFmtCase& c = GetParam();
  const TxlsxLocale l = c.German ? TxlsxLocale::German() : TxlsxLocale::English();
  // The false selects the 1900 date system; Date1904 below passes true.
  const QString ours = FormatCellValue(c.Value, c.Id, QString::fromUtf8(c.Code), false, l);
  EXPECT_EQ(ours.toStdString(), std::string(c.Expected));
  if (c.German && c.Numfmt) {
    // German grouping and decimal comma as coreutils numfmt writes them in de_DE.
    FV_REQUIRE_TOOL("numfmt");
    // In de_DE numfmt also reads its input with a decimal comma, so 1234.5 is passed as
    // 1234,500000. The "--" keeps a negative number from being taken for an option.
    const TFvToolResult n = FvTestRunTool(
        QStringLiteral("env"), {QStringLiteral("LC_ALL=de_DE.UTF-8"), QStringLiteral("numfmt"), QStringLiteral("--format=") + QString::fromLatin1(c.Numfmt),
                                QStringLiteral("--"), QString::number(c.Value, 'f', 6).replace(u'.', u',')});
    ASSERT_EQ(n.ExitCode, 0) << n.Stderr.toStdString();
    EXPECT_EQ(ours.toStdString(), QString::fromUtf8(n.Stdout).trimmed().toStdString()) << "numfmt";
  }
  // German rows end here, with or without a numfmt check, because the ssf call below renders the
  // English way.
  if (c.German || c.SsfDiffers) return;
  // English rows: SheetJS ssf renders the same code (or built-in id) the same way.
  FV_REQUIRE_TOOL("node");
  // Node does not search the global package folder by itself, so its path is looked up here and
  // handed to the script.
  const TFvToolResult root = FvTestRunTool(QStringLiteral("npm"), {QStringLiteral("root"), QStringLiteral("-g")});
  // A format code travels as an argument and is parsed from JSON, so its quotes and backslashes
  // need no escaping inside the script. A built-in id is a plain number and is written straight
  // into the call.
  const QString fmt = *c.Code ? QStringLiteral("JSON.parse(process.argv[1])") : QString::number(c.Id);
  // With -e there is no script file, so the extra arguments start at argv[1]: code, value, package
  // folder. QJsonDocument takes only an array or object, so the code is wrapped in an array and
  // the two brackets are cut off again. Seventeen significant digits bring the double over
  // unchanged.
  const TFvToolResult r = FvTestRunTool(
      QStringLiteral("node"),
      {QStringLiteral("-e"), QStringLiteral("let S;try{S=require(require('path').join(process.argv[3],'ssf'))}catch(e){process.exit(3)}"
                                            "process.stdout.write(S.format(%1,Number(process.argv[2])))").arg(fmt),
       QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromUtf8(c.Code)}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
       QString::number(c.Value, 'g', 17), QString::fromUtf8(root.Stdout).trimmed()});
  // The script itself exits with 3 when ssf cannot be loaded. Other non-zero codes are real
  // failures and reach the check below.
  if (r.ExitCode == 3) FV_TEST_MISSING("npm ssf missing");
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  EXPECT_EQ(ours.toStdString(), r.Stdout.toStdString()) << "ssf";
}

// Hand-written rows; the English ones are also checked against SheetJS ssf.
INSTANTIATE_TEST_SUITE_P(
    Cases, XlsxNumFmt,
    testing::Values(
        TFmtCase{"GeneralEn", 1234.5, 0, "", false, "1234.5"},
        TFmtCase{"GeneralDe", 1234.5, 0, "", true, "1234,5", nullptr, "%.1f"},
        TFmtCase{"GeneralWord", 0.1, 0, "General", false, "0.1"},
        TFmtCase{"IntegerRounds", 2.5, 1, "", false, "3"},
        TFmtCase{"TwoDecimals", 3.14159, 2, "", false, "3.14"},
        TFmtCase{"GroupedEn", 1234567, 3, "", false, "1,234,567"},
        TFmtCase{"RoundsDe", 1234567.891, 4, "", true, "1.234.567,89"},
        TFmtCase{"GroupedDe", 1234567.25, 4, "", true, "1.234.567,25", nullptr, "%'.2f"},
        TFmtCase{"NegativeOneSection", -1234.5, 4, "", false, "-1,234.50"},
        TFmtCase{"CurrencyDe", 1234.5, 0, "#,##0.00 [$€-407]", true, "1.234,50 €"},
        TFmtCase{"BuiltinCurrencyNegDe", -5, 7, "", true, "-5,00 €"},
        TFmtCase{"Percent", 0.256, 9, "", false, "26%"},
        TFmtCase{"PercentTwo", 0.256, 10, "", true, "25,60%"},
        TFmtCase{"Scientific", 12345, 11, "", false, "1.23E+04"},
        TFmtCase{"Parens", -1234, 0, "#,##0;(#,##0)", false, "(1,234)"},
        TFmtCase{"ZeroSection", 0, 0, "0.0;-0.0;\"nil\"", false, "nil"},
        TFmtCase{"EmptyZeroSection", 0, 0, "0;-0;", false, ""},
        TFmtCase{"Literal", 7, 0, "0\" kg\"", false, "7 kg"},
        TFmtCase{"Escaped", 7, 0, "0\\ \\m", true, "7 m", nullptr, "%.0f m"},
        TFmtCase{"Optional", 0.5, 0, "#.##", false, ".5"},
        TFmtCase{"TextSection", 12, 49, "", false, "12"},
        TFmtCase{"IsoDate", 45292, 0, "yyyy-mm-dd", false, "2024-01-01"},
        TFmtCase{"ShortDateDe", 45292, 14, "", true, "01.01.2024"},
        TFmtCase{"ShortDateEn", 45292, 14, "", false, "1/1/2024", "id 14 is the locale's short date, ssf fixes m/d/yy"},
        TFmtCase{"MonthNameDe", 45352, 0, "d. mmmm yyyy", true, "1. März 2024"},
        TFmtCase{"DayNameEn", 45292, 0, "dddd", false, "Monday"},
        TFmtCase{"Builtin15", 45292, 15, "", false, "1-Jan-24"},
        TFmtCase{"MinutesAfterHours", 0.5 + 5.0 / 1440, 20, "", false, "12:05"},
        TFmtCase{"AmPm", 0.75, 18, "", false, "6:00 PM"},
        TFmtCase{"Elapsed", 1.5, 46, "", false, "36:00:00"},
        TFmtCase{"MinutesBeforeSeconds", 1.0 / 1440 * 3 + 7.0 / 86400, 45, "", false, "03:07"},
        // 1900 system: serial 60 is a day that never was; it shows the next day.
        TFmtCase{"LeapBug", 60, 0, "yyyy-mm-dd", false, "1900-03-01", "ssf shows the invented 29 February; a real calendar has none"},
        TFmtCase{"Serial59", 59, 0, "yyyy-mm-dd", false, "1900-02-28"}),
    [](const testing::TestParamInfo<TFmtCase>& I) { return std::string(I.param.Name); });

// In the 1904 system serial 0 is 1 January 1904 itself.
TEST(XlsxNumFmt, Date1904) {
  EXPECT_EQ(FormatCellValue(0, 0, QStringLiteral("yyyy-mm-dd"), true, TxlsxLocale::English()), QStringLiteral("1904-01-01"));
}

// Row and Col are zero-based. Letters count in base 26 from A = 1, so "ab12" gives 1 * 26 + 2 =
// 28, column 27, and row 11. XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column, and so 16383.
// References beyond the last row or column are held at that limit, even when their digits or
// letters would overflow an int32_t. A missing row number counts as row 0.
struct TRefCase {
  const char* Name;
  const char* Ref;
  int32_t Row;
  int32_t Col;
};

class XlsxCellRef : public testing::TestWithParam<TRefCase> {};

TEST_P(XlsxCellRef, Parses) {
  int32_t r = 0, c = 0;
  ParseCellRef(QString::fromLatin1(GetParam().Ref), r, c);
  EXPECT_EQ(r, GetParam().Row);
  EXPECT_EQ(c, GetParam().Col);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XlsxCellRef,
    testing::Values(TRefCase{"A1", "A1", 0, 0}, TRefCase{"Lower", "ab12", 11, 27}, TRefCase{"NoRow", "C", 0, 2},
                    TRefCase{"Last", "XFD1048576", 1048575, 16383},
                    TRefCase{"LettersClamped", "ZZZZZZZZZZZZZZZZ1", 0, 16383},
                    TRefCase{"RowClamped", "A99999999999999999999999", 1048575, 0}),
    [](const testing::TestParamInfo<TRefCase>& I) { return std::string(I.param.Name); });

// Builds the smallest workbook these tests need: the sheet entry names rId1, the relationship
// turns that into worksheets/sheet1.xml, and that part holds the rows. ASheet goes in as raw XML,
// so the caller must pass well-formed row elements, or nothing for an empty sheet.
QByteArray Package(const QString& ASheet)
{
  // The two lists belong together by position: the first name gets the first content, and so on.
  return ZipWrite(
      {QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/worksheets/sheet1.xml")},
      {QByteArray("<workbook xmlns:r=\"r\"><sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"),
       QByteArray("<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"),
       ("<worksheet><sheetData>" + ASheet + "</sheetData></worksheet>").toUtf8()});
}

// One cell is enough to ask for the whole sheet, because tables start at A1: 1048576 rows times
// 16384 columns are over 17 thousand million cells. The size therefore has to be judged from the
// reference before any rows are created.
TEST(Xlsx, FarCornerRaisesBeforeAllocating) {
  const QByteArray data = Package(QStringLiteral("<row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>x</t></is></c></row>"));
  EXPECT_THROW(PdfXlsxToFlow(data, TxlsxLocale::German()), EpdfError);
}

TEST(Xlsx, SheetListedManyTimesIsReadOnce) {
  QByteArray sheets;
  // All thousand entries use the same relationship id and so lead to the same part. The single
  // block expected below shows that repeats add no further tables.
  for (int i = 0; i < 1000; ++i) sheets += "<sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/>";
  const QByteArray data = ZipWrite(
      {QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/worksheets/sheet1.xml")},
      {"<workbook xmlns:r=\"r\"><sheets>" + sheets + "</sheets></workbook>",
       QByteArray("<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"),
       QByteArray("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData></worksheet>")});
  const auto flow = PdfXlsxToFlow(data, TxlsxLocale::German());
  EXPECT_EQ(flow->Blocks.size(), 1u);
}

TEST(Xlsx, SharedStringInManyCellsEndsAtTheTextCap) {
  // One string of a million characters shown in nine cells: more text than a workbook may lay out.
  QByteArray cells;
  // Type s makes the value an index into the shared strings, so each cell shows string 0 although
  // the file stores it once. Nine cells of 1048576 characters make 9437184, above the cap of
  // 8388608. Eight would land exactly on the cap, which the message still allows.
  for (int i = 1; i <= 9; ++i) cells += "<c r=\"A" + QByteArray::number(i) + "\" t=\"s\"><v>0</v></c>";
  const QByteArray data = ZipWrite(
      {QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/worksheets/sheet1.xml"),
       QStringLiteral("xl/sharedStrings.xml")},
      {QByteArray("<workbook xmlns:r=\"r\"><sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"),
       QByteArray("<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"),
       "<worksheet><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>",
       "<sst><si><t>" + QByteArray(1 << 20, 'x') + "</t></si></sst>"});
  // Caught by hand, not with EXPECT_THROW, because the text matters: it shows that this limit was
  // hit and not some other error. The message contains the cap, so a change of the cap must be
  // made here and in the cell count above.
  try {
    PdfXlsxToFlow(data, TxlsxLocale::German());
    FAIL() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Excel-Arbeitsmappe zu groß (mehr als 8388608 Zeichen Text)."));
  }
}

TEST(Xlsx, DetectsAndRejects) {
  // An empty sheet still counts as a workbook: detection goes by the package, not by the cell
  // content. The cases after it show that neither the first two bytes of a zip nor a readable zip
  // with a Word part is enough.
  EXPECT_TRUE(PdfIsXlsx(Package(QString())));
  EXPECT_FALSE(PdfIsXlsx(QByteArray("PK")));
  EXPECT_FALSE(PdfIsXlsx(ZipWrite({QStringLiteral("word/document.xml")}, {QByteArray("<w/>")})));
  // A sound zip without a workbook part must end in an error, not in an empty flow.
  EXPECT_THROW(PdfXlsxToFlow(ZipWrite({QStringLiteral("a.xml")}, {QByteArray("<a/>")}), TxlsxLocale::German()), EpdfError);
}

// Covers cells that do not start at A1. Row 1 and columns A and B hold nothing but are still set,
// so positions in the table match those in the sheet.
TEST(Xlsx, StartsAtA1AndMerges) {
  const auto flow = PdfXlsxToFlow(
      Package(QStringLiteral("<row r=\"2\"><c r=\"C2\" t=\"b\"><v>1</v></c><c t=\"n\"><v>abc</v></c></row>")),
      TxlsxLocale::German());
  ASSERT_EQ(flow->Blocks.size(), 1u);
  const TpdfFlowBlock& t = *flow->Blocks[0];
  ASSERT_EQ(t.Kind, fbTable);
  // Four columns, because the second cell has no reference and takes the place after C2, which is
  // D. Each gets 48, as the sheet states no widths.
  EXPECT_EQ(t.ColumnWidths, std::vector<double>(4, 48.0));
  ASSERT_EQ(t.Rows->size(), 2u);
  // Row index 1 and column index 2 are cell C2. The value 1 of type b becomes the German word and
  // is centred.
  const TpdfFlowBlock& wahr = *(*t.Rows)[1][2]->Blocks[0];
  EXPECT_EQ(wahr.Runs.at(0).Text, QStringLiteral("WAHR"));
  EXPECT_EQ(wahr.Align, faCenter);
  // The cell claims to be a number but holds letters; its text is shown as it stands instead of
  // being dropped.
  EXPECT_EQ((*t.Rows)[1][3]->Blocks[0]->Runs.at(0).Text, QStringLiteral("abc"));
}

// openpyxl writes the workbook; our PDF is read back with pdfinfo and pdftotext.
TEST(Xlsx, OpenpyxlWorkbookToPdf) {
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("pdfinfo");
  const QString python = QStringLiteral("/usr/bin/python3");
  const QString dir = FvTestTempDir();
  const QString path = dir + QStringLiteral("/book.xlsx");
  const TFvToolResult made = FvTestRunTool(
      python, {QStringLiteral("-c"),
               QStringLiteral(
                   "import openpyxl,datetime\n"
                   "wb=openpyxl.Workbook();ws=wb.active;ws.title='Eins'\n"
                   "ws['A1']='Artikel';ws['B1']='Preis';ws['A2']='Tisch';ws['B2']=1234.5;ws['B2'].number_format='#,##0.00'\n"
                   "ws['A3']=True;ws['B3']=datetime.date(2024,3,1);ws['B3'].number_format='dd.mm.yyyy'\n"
                   "h=wb.create_sheet('Versteckt');h['A1']='Geheim';h.sheet_state='hidden'\n"
                   "w=wb.create_sheet('Breit')\n"
                   "for c in range(1,31): w.cell(row=1,column=c,value='S%d'%c)\n"
                   "wb.save('%1')\n")
                   .arg(path)});
  // A failing script is taken to mean that openpyxl is not installed and is reported that way,
  // with its error output.
  if (made.ExitCode != 0) FV_TEST_MISSING("python3-openpyxl missing: " << made.Stderr.toStdString());
  const QByteArray data = FvTestReadFile(path);
  ASSERT_TRUE(PdfIsXlsx(data));
  TpdfDocument doc;
  PdfImportXlsx(doc, data, TxlsxLocale::German());
  const QString pdf = dir + QStringLiteral("/book.pdf");
  ASSERT_TRUE(FvTestWriteFile(pdf, doc.SaveToBytes()));
  // Given a page range, pdfinfo prints a size line for each page instead of one for the document.
  // The strings below copy its column spacing, so their blanks matter.
  const TFvToolResult info = FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("9"), pdf});
  const QString i = QString::fromUtf8(info.Stdout);
  // One page for each visible sheet; the hidden one gets none.
  EXPECT_TRUE(i.contains(QStringLiteral("Pages:           2"))) << i.toStdString();
  EXPECT_TRUE(i.contains(QStringLiteral("Page    1 size:  595.28 x 841.89"))) << i.toStdString();
  // The wide sheet is turned to landscape and shrunk: at 48 points a column, thirty columns would
  // need 1440, far more than the 841.89 available.
  EXPECT_TRUE(i.contains(QStringLiteral("Page    2 size:  841.89 x 595.28"))) << i.toStdString();
  const QString text = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).Stdout);
  // 1.234,50 and 01.03.2024 show the stored format codes rendered the German way, WAHR the
  // Boolean. S30 is the last column of the wide sheet, so finding it shows that nothing was cut
  // off at the right.
  for (const char* w : {"Artikel", "Preis", "Tisch", "1.234,50", "WAHR", "01.03.2024", "S1", "S30"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(w))) << w << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Geheim")));

  // LibreOffice prints the same workbook: its first page is portrait A4 too and shows the same
  // texts of the first sheet. It does not shrink the wide sheet onto one page, so its page count
  // is higher, and its Boolean word and number separators follow its own locale: these are
  // not compared.
  FV_REQUIRE_TOOL("soffice");
  // A profile folder of its own keeps this run apart from a LibreOffice that is already open under
  // the user's profile. The output folder is separate too, because LibreOffice names the result
  // after the input and would otherwise write over our book.pdf.
  const TFvToolResult lo = FvTestRunTool(QStringLiteral("soffice"),
                                         {QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/lo"), QStringLiteral("--headless"),
                                          QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), dir + QStringLiteral("/lo-out"), path});
  const QString loPdf = dir + QStringLiteral("/lo-out/book.pdf");
  // The file, not the exit code, decides whether the conversion worked.
  ASSERT_TRUE(QFile::exists(loPdf)) << lo.Stdout.toStdString() << lo.Stderr.toStdString();
  const QString loInfo = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), loPdf}).Stdout);
  // Only the whole points of the width are compared, so rounding in LibreOffice's page size does
  // not matter.
  EXPECT_TRUE(loInfo.contains(QStringLiteral("Page    1 size:  595"))) << loInfo.toStdString();
  const QString loText = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {loPdf, QStringLiteral("-")}).Stdout);
  // The date is left out: LibreOffice shows ### where it does not fit the column.
  for (const char* w : {"Artikel", "Preis", "Tisch", "S1", "S30"}) EXPECT_TRUE(loText.contains(QString::fromUtf8(w))) << w;
  EXPECT_FALSE(loText.contains(QStringLiteral("Geheim")));
}

}  // namespace
