// Small hostile files that once took minutes or gigabytes, run through the built program: each
// ends with its error line or its documented fallback, and the test checks the bound that made
// it end (the time and memory they take are measured in bench/cases/hostile-sweep3.sh).
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");
const QString kSweep = QStringLiteral(FV_CORPUS_DIR "/hostile-found/sweep3/");

int PageCountOf(const QString& AFile)
{
  return TpdfDocument::LoadFromFile(AFile)->PageCount();
}

struct THostileCase {
  const char* Name;
  const char* File;     // in sweep3
  const char* Command;  // "--umwandeln", "--pdfa" or "--render"
  const char* Output;   // output file name
  int ExitCode;
  const char* Stdout;   // expected standard output, "{out}" standing for the output path
  // The bound that ended it, checked on the output file; may be empty.
  std::function<void(const QString& AOutput)> Check;
};

class HostileSweepTest : public testing::TestWithParam<THostileCase> {};

TEST_P(HostileSweepTest, EndsAtItsBound)
{
  const THostileCase& c = GetParam();
  const QString input = kSweep + QString::fromLatin1(c.File);
  ASSERT_TRUE(QFile::exists(input)) << input.toStdString();
  const QString output = FvTestTempDir() + u'/' + QString::fromLatin1(c.Output);
  const bool render = QString::fromLatin1(c.Command) == u"--render";
  const QStringList args = render ? QStringList{QStringLiteral("--render"), input, QStringLiteral("1"), output, QStringLiteral("72")}
                                  : QStringList{QString::fromLatin1(c.Command), input, output};
  const TFvToolResult r = FvTestRunTool(kProgram, args);
  EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Stderr.constData();
  EXPECT_EQ(QString::fromUtf8(r.Stdout).toStdString(), QString::fromUtf8(c.Stdout).replace(QStringLiteral("{out}"), output).toStdString());
  if (c.Check && r.ExitCode == 0) c.Check(output);
}

INSTANTIATE_TEST_SUITE_P(
    Sweep3, HostileSweepTest,
    testing::Values(
        // A shared string of a megabyte in 6000 cells: past the text a workbook may lay out.
        THostileCase{"XlsxSharedStringInManyCells", "import-xlsx-1.xlsx", "--umwandeln", "o.pdf", 1,
                     "Fehler: Excel-Arbeitsmappe zu gro\xC3\x9F (mehr als 8388608 Zeichen Text).\n", {}},
        // One sheet listed 100,000 times is read once.
        THostileCase{"XlsxSheetListedManyTimes", "import-xlsx-2.xlsx", "--umwandeln", "o.pdf", 0, "geschrieben: {out}\n",
                     [](const QString& AOut) { EXPECT_EQ(PageCountOf(AOut), 1); }},
        // One slide listed 20,000 times is drawn once.
        THostileCase{"PptxSlideListedManyTimes", "import-pptx-1.pptx", "--umwandeln", "o.pdf", 0, "geschrieben: {out}\n",
                     [](const QString& AOut) { EXPECT_EQ(PageCountOf(AOut), 1); }},
        // 10,000 form feeds ask for 10,001 pages: the import's page cap.
        THostileCase{"TextOfFormFeeds", "import-txt-1.txt", "--umwandeln", "o.pdf", 1,
                     "Fehler: Zu viele Seiten: mehr als 10000 neue Seiten in einem Dokument.\n", {}},
        // Tags claiming a million values past the end of the file.
        THostileCase{"TiffTagsPastTheEnd", "import-tiff-1.tif", "--umwandeln", "o.pdf", 1,
                     "Fehler: TIFF: unerwartetes Ende.\n", {}},
        // A pattern cell painting through a page-sized soft mask: each mask is the cell's size.
        THostileCase{"PatternCellThroughSoftMask", "render-1.pdf", "--render", "o.png", 0,
                     "geschrieben: {out} (500 x 500)\n", {}},
        THostileCase{"PatternCellThroughSoftMaskAsPng", "render-1.pdf", "--umwandeln", "o.png", 0,
                     "geschrieben: {out}\n", {}},
        // A pattern painting itself: the repeat is left out.
        THostileCase{"PatternPaintingItself", "render-2.pdf", "--umwandeln", "o.tif", 0, "geschrieben: {out}\n", {}},
        // 31 million text operators on one page: the analysis stops at its operator cap and says so.
        THostileCase{"MillionsOfOperatorsToDocx", "export-1.pdf", "--umwandeln", "o.docx", 0,
                     "geschrieben: {out}\nHinweis: Seite 1: mehr als 500000 Inhaltsoperatoren; nur die ersten wurden analysiert.\n",
                     {}},
        // The same page rendered: glyphs off the page are skipped, and the page ends at its work
        // budget with a note.
        THostileCase{"MillionsOfOperatorsRendered", "export-1.pdf", "--render", "o.png", 0,
                     "geschrieben: {out} (612 x 792)\nHinweis: Seite zu aufwendig: Darstellung abgebrochen.\n", {}},
        // The same page to PDF/A: every operator is kept, and the content stream, which needs no
        // change, is taken over as it is.
        THostileCase{"MillionsOfOperatorsToPdfA", "export-1.pdf", "--pdfa", "o.pdf", 0,
                     "geschrieben: {out} (PDF/A-3b)\nHinweis: Nicht eingebettete Schrift \"Helvetica\" durch \"Liberation "
                     "Sans\" ersetzt und eingebettet.\nKeine Befunde (PDF/A-3b, eigene Pr\xC3\xBC" "fung).\n",
                     [](const QString& AOut) {
                       const std::unique_ptr<TpdfDocument> out = TpdfDocument::LoadFromFile(AOut);
                       const std::unique_ptr<TpdfDocument> in = TpdfDocument::LoadFromFile(kSweep + QStringLiteral("export-1.pdf"));
                       EXPECT_EQ(out->GetPage(0)->ContentData(), in->GetPage(0)->ContentData());
                     }},
        // A page 200 km square: its TIFF is written band by band, one strip each.
        THostileCase{"HugePageToTiff", "export-2.pdf", "--umwandeln", "o.tif", 0, "geschrieben: {out}\n",
                     [](const QString& AOut) {
                       if (!FvTestHaveTool(QStringLiteral("tiffinfo"))) return;
                       const TFvToolResult info = FvTestRunTool(QStringLiteral("tiffinfo"), {AOut});
                       const QString text = QString::fromUtf8(info.Stdout);
                       const QRegularExpressionMatch length =
                           QRegularExpression(QStringLiteral("Image Length: (\\d+)")).match(text);
                       const QRegularExpressionMatch strip =
                           QRegularExpression(QStringLiteral("Rows/Strip: (\\d+)")).match(text);
                       ASSERT_TRUE(length.hasMatch() && strip.hasMatch()) << text.toStdString();
                       EXPECT_LT(strip.captured(1).toInt(), length.captured(1).toInt());
                     }}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A PDF with a catalog and no page tree: every command refuses it with the same line and
// writes nothing.
QString NoPagesPdf()
{
  const QByteArray catalog = "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  QByteArray pdf = "%PDF-1.7\n";
  const qsizetype at = pdf.size();
  pdf += catalog;
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 2\n0000000000 65535 f \n" + QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  const QString file = FvTestTempDir() + QStringLiteral("/ohne-seiten.pdf");
  EXPECT_TRUE(FvTestWriteFile(file, pdf));
  return file;
}

struct TNoPagesCase {
  const char* Name;
  std::vector<const char*> Args;  // "{in}" the pageless PDF, "{out}" a file in the temp folder
};

class NoPagesTest : public testing::TestWithParam<TNoPagesCase> {};

TEST_P(NoPagesTest, RefusedWithOneLine)
{
  const QString input = NoPagesPdf();
  const QString output = FvTestTempDir() + QStringLiteral("/aus");
  QStringList args;
  QString written;
  for (const char* a : GetParam().Args) {
    QString arg = QString::fromUtf8(a);
    if (arg.contains(QStringLiteral("{out}"))) written = arg.replace(QStringLiteral("{out}"), output);
    args << arg.replace(QStringLiteral("{in}"), input);
  }
  const TFvToolResult r = FvTestRunTool(kProgram, args);
  EXPECT_EQ(r.ExitCode, 1) << r.Stderr.constData();
  EXPECT_EQ(r.Stdout, QByteArray("Fehler: Dokument ohne Seiten.\n"));
  if (!written.isEmpty()) {
    EXPECT_FALSE(QFile::exists(written)) << written.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NoPagesTest,
    testing::Values(TNoPagesCase{"Optimieren", {"--optimieren", "{in}", "{out}.pdf"}},
                    TNoPagesCase{"PdfA", {"--pdfa", "{in}", "{out}.pdf"}},
                    TNoPagesCase{"Pfade", {"--pfade", "{in}", "{out}.pdf"}},
                    TNoPagesCase{"Barrierefrei", {"--barrierefrei", "{in}", "{out}.pdf"}},
                    TNoPagesCase{"PdfUA", {"--pdfua", "{in}"}},
                    TNoPagesCase{"UmwandelnDocx", {"--umwandeln", "{in}", "{out}.docx"}},
                    TNoPagesCase{"UmwandelnTiff", {"--umwandeln", "{in}", "{out}.tif"}},
                    TNoPagesCase{"UmwandelnText", {"--umwandeln", "{in}", "{out}.txt"}},
                    TNoPagesCase{"Linearisieren", {"--linearisieren", "{in}", "{out}.pdf"}},
                    TNoPagesCase{"Render", {"--render", "{in}", "{out}.png"}},
                    TNoPagesCase{"Text", {"--text", "{in}"}},
                    TNoPagesCase{"Info", {"--info", "{in}"}},
                    TNoPagesCase{"Validate", {"--validate", "{in}"}},
                    TNoPagesCase{"Erfassen", {"--erfassen", "{in}", "{out}.json"}},
                    TNoPagesCase{"Vergleichen", {"--vergleichen", "{in}", "{in}"}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
