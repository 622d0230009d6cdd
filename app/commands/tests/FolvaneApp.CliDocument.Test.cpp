// The document commands --info and --text, run through the built program as a user would,
// with pdftotext as the judge of the extracted words.
#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");
const QByteArray kBom("\xEF\xBB\xBF", 3);

// A file of text pages in Helvetica (WinAnsi, so "ä" is one byte); with AMetadata a title,
// an author and the claim PDF/A-2B.
QString MakeTextPdf(const QStringList& APages, bool AMetadata = true)
{
  TpdfDocument doc;
  auto font = std::make_unique<TpdfDict>();
  font->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  font->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
  font->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
  font->PutName(QStringLiteral("Encoding"), QStringLiteral("WinAnsiEncoding"));
  const int32_t fontNum = doc.AddObject(std::move(font));
  for (qsizetype i = 0; i < APages.size(); ++i) {
    TpdfPage* page = doc.InsertPage(int32_t(i), TpdfRect::Create(0, 0, 595, 842));
    auto fonts = std::make_unique<TpdfDict>();
    fonts->PutRef(QStringLiteral("F1"), fontNum, 0);
    page->ResourcesForWrite()->Put(QStringLiteral("Font"), std::move(fonts));
    QByteArray content = "BT /F1 12 Tf 72 760 Td 16 TL\n";
    for (const QString& line : APages[i].split(u'\n'))
      content += '(' + line.toLatin1() + ") Tj T*\n";
    content += "ET\n";
    page->SetContentData(content, true);
  }
  if (AMetadata) {
    TpdfMetadata meta;
    meta.Title = QStringLiteral("Jahresbericht Ä");
    meta.Author = QStringLiteral("Erika Mustermann");
    meta.PdfAPart = 2;
    meta.PdfAConformance = QStringLiteral("B");
    meta.Save(doc, false);
  }
  const QString file = FvTestTempDir() + QStringLiteral("/bericht.pdf");
  EXPECT_TRUE(FvTestWriteFile(file, doc.SaveToBytes()));
  return file;
}

const QStringList kPages{QStringLiteral("Hallo Welt von Seite eins\nzweite Zeile mit mehr Wörtern"),
                         QStringLiteral("Seite zwei sagt tschüss"),
                         QStringLiteral("Drei: 1,50 EUR (netto)")};

TFvToolResult RunFolvane(const QStringList& AArgs)
{
  return FvTestRunTool(kProgram, AArgs);
}

// Words of each page: pages at form feeds, words at white space.
QList<QStringList> PageWords(const QString& AText)
{
  QList<QStringList> pages;
  for (const QString& page : AText.split(u'\f'))
    pages << page.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  return pages;
}

}  // namespace

TEST(FolvaneInfo, PrintsTheFileFacts)
{
  const QString file = MakeTextPdf(kPages);
  const TFvToolResult r = RunFolvane({"--info", file});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  EXPECT_EQ(QString::fromUtf8(r.Stdout), QStringLiteral("Datei: ") + file +
                                             QStringLiteral("\nPDF 1.7, 3 Seiten, verschlüsselt: False\n"
                                                            "Titel: Jahresbericht Ä\nAutor: Erika Mustermann\n"
                                                            "PDF/A-2B\nE-Rechnung: keine\n"));
}

// The program links the window, yet a headless command needs no display: with no X or Wayland
// display and no platform plugin named, creating a widget application would abort.
TEST(FolvaneInfo, RunsWithoutADisplay)
{
  const QString file = MakeTextPdf(kPages);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("env"), {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                                                "QT_QPA_PLATFORM", kProgram, "--info", file});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  EXPECT_TRUE(r.Stdout.contains("3 Seiten")) << r.Stdout.constData();
  EXPECT_EQ(r.Stderr, "");
}

TEST(FolvaneInfo, WithoutMetadataAndIntoAnOutFile)
{
  const QString file = MakeTextPdf({QStringLiteral("x")}, false);
  const QString out = FvTestTempDir() + QStringLiteral("/info.txt");
  const TFvToolResult r = RunFolvane({"--INFO", "--out=" + out, file});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(FvTestReadFile(out), kBom + ("Datei: " + file.toUtf8() +
                                         "\r\nPDF 1.7, 1 Seiten, verschl\xC3\xBCsselt: False\r\nTitel: \r\nAutor: \r\n"
                                         "E-Rechnung: keine\r\n"));
}

// Encrypted with a user password: without it, or with a wrong one, the error line and exit 1;
// with it, the facts.
TEST(FolvaneInfo, EncryptedFileNeedsItsPassword)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString plain = MakeTextPdf(kPages);
  const QString locked = FvTestTempDir() + QStringLiteral("/geschuetzt.pdf");
  ASSERT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {"--encrypt", "geheim", "eigner", "256", "--", plain, locked}).ExitCode, 0);

  for (const QStringList& extra : {QStringList{}, QStringList{"--password=falsch"}}) {
    const TFvToolResult r = RunFolvane(QStringList{"--info", locked} + extra);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Stdout.startsWith("Fehler: ")) << r.Stdout.constData();
    EXPECT_TRUE(r.Stdout.contains("Kennwort")) << r.Stdout.constData();
    EXPECT_EQ(r.Stdout.count('\n'), 1);
  }
  const TFvToolResult ok = RunFolvane({"--info", "--password=geheim", locked});
  EXPECT_EQ(ok.ExitCode, 0) << ok.Stdout.constData();
  EXPECT_TRUE(ok.Stdout.contains("PDF 1.7, 3 Seiten, verschl\xC3\xBCsselt: True\n")) << ok.Stdout.constData();
  EXPECT_TRUE(ok.Stdout.contains("Titel: Jahresbericht \xC3\x84\n"));

  const TFvToolResult text = RunFolvane({"--text", locked, "--password=geheim"});
  EXPECT_EQ(text.ExitCode, 0);
  EXPECT_TRUE(text.Stdout.contains("tsch\xC3\xBCss"));
}

// Every command that writes a new file from an encrypted input opens it with --password=:
// without it the error names the password; with it the command does its work (the linearizer
// then refuses an encrypted document for what it is).
TEST(FolvaneInfo, WritingCommandsTakeThePassword)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString plain = MakeTextPdf(kPages);
  const QString locked = FvTestTempDir() + QStringLiteral("/geschuetzt-schreiben.pdf");
  ASSERT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {"--encrypt", "geheim", "eigner", "256", "--", plain, locked}).ExitCode, 0);
  for (const char* command : {"--pdfa", "--linearisieren", "--optimieren"}) {
    const QString out = FvTestTempDir() + QStringLiteral("/aus") + QLatin1String(command) + QStringLiteral(".pdf");
    const TFvToolResult without = RunFolvane({QLatin1String(command), locked, out});
    EXPECT_NE(without.ExitCode, 0) << command;
    EXPECT_TRUE(without.Stdout.contains("Kennwort ist falsch")) << command << without.Stdout.constData();
    const TFvToolResult with = RunFolvane({QLatin1String(command), locked, out, "--password=geheim"});
    EXPECT_FALSE(with.Stdout.contains("Kennwort ist falsch")) << command << with.Stdout.constData();
    if (QLatin1String(command) == QLatin1String("--linearisieren")) {
      EXPECT_TRUE(with.Stdout.contains("nicht linearisiert werden")) << with.Stdout.constData();
      continue;
    }
    EXPECT_EQ(with.ExitCode, 0) << command << with.Stdout.constData();
    const TFvToolResult pages = FvTestRunTool(QStringLiteral("qpdf"), {"--show-npages", "--password=geheim", out});
    EXPECT_EQ(pages.Stdout.trimmed(), QByteArray("3")) << command << pages.Stderr.constData();
  }
}

struct TBadInputCase { const char* Name; const char* Command; const char* Input; const char* Message; };
class FolvaneBadInputTest : public testing::TestWithParam<TBadInputCase> {};
TEST_P(FolvaneBadInputTest, ErrorLineAndExitOne)
{
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + "/notiz.txt", "kein PDF\n"));
  QStringList args{GetParam().Command};
  if (*GetParam().Input) args << dir + u'/' + QString::fromLatin1(GetParam().Input);
  const QString out = dir + "/out.txt";
  args << "--out=" + out;
  const TFvToolResult r = RunFolvane(args);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(r.Stdout.startsWith("Fehler: ")) << r.Stdout.constData();
  EXPECT_TRUE(r.Stdout.contains(GetParam().Message)) << r.Stdout.constData();
  EXPECT_EQ(r.Stdout.count('\n'), 1);
  EXPECT_TRUE(FvTestReadFile(out).startsWith(kBom + "Fehler: "));
}
const TBadInputCase kBadInputCases[] = {
  {"InfoMissingFile", "--info", "fehlt.pdf", "fehlt.pdf"},
  {"TextMissingFile", "--text", "fehlt.pdf", "fehlt.pdf"},
  {"InfoNoArgument", "--info", "", "Datei"},
  {"TextNotAPdf", "--text", "notiz.txt", "XML-Fehler"},
};
INSTANTIATE_TEST_SUITE_P(Commands, FolvaneBadInputTest, testing::ValuesIn(kBadInputCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FolvaneText, PagesSeparatedByFormFeedsAndWordsAsPdftotext)
{
  const QString file = MakeTextPdf(kPages);
  const TFvToolResult r = RunFolvane({"--text", file});
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout.constData();
  const QString text = QString::fromUtf8(r.Stdout);
  EXPECT_EQ(text.count(u'\f'), 2);
  const QList<QStringList> ours = PageWords(text);
  ASSERT_EQ(ours.size(), 3);
  EXPECT_EQ(ours[1], (QStringList{"Seite", "zwei", "sagt", "tschüss"}));

  FV_REQUIRE_TOOL("pdftotext");
  const TFvToolResult ref = FvTestRunTool(QStringLiteral("pdftotext"), {"-enc", "UTF-8", file, "-"});
  ASSERT_EQ(ref.ExitCode, 0);
  QList<QStringList> theirs = PageWords(QString::fromUtf8(ref.Stdout));
  if (!theirs.isEmpty() && theirs.back().isEmpty()) theirs.removeLast();  // after the last page
  EXPECT_EQ(ours, theirs);
}

// A file past 64 KiB is read as its parts are needed, not whole: it gives what the same
// document read whole gives, here with the end of the file far behind its last section.
TEST(FolvaneText, ALargeFileReadOnDemandGivesWhatTheSmallOneGives)
{
  const QString small = MakeTextPdf(kPages);
  QFile in(small);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QString large = FvTestTempDir() + QStringLiteral("/gross.pdf");
  ASSERT_TRUE(FvTestWriteFile(large, in.readAll() + QByteArray(1200000, ' ') + '\n'));
  for (const char* command : {"--text", "--info"}) {
    const TFvToolResult a = RunFolvane({command, small});
    const TFvToolResult b = RunFolvane({command, large});
    ASSERT_EQ(a.ExitCode, 0) << command;
    ASSERT_EQ(b.ExitCode, 0) << command << b.Stdout.constData();
    // --info names the file in its first line.
    EXPECT_EQ(QString::fromUtf8(b.Stdout).section(u'\n', 1), QString::fromUtf8(a.Stdout).section(u'\n', 1)) << command;
  }
}

TEST(FolvaneText, OutFileIsUtf8WithBomAndCrLf)
{
  const QString file = MakeTextPdf(kPages);
  const QString out = FvTestTempDir() + QStringLiteral("/text.txt");
  const TFvToolResult r = RunFolvane({"--text", file, "--out=" + out});
  ASSERT_EQ(r.ExitCode, 0);
  const QByteArray bytes = FvTestReadFile(out);
  ASSERT_TRUE(bytes.startsWith(kBom));
  EXPECT_TRUE(bytes.endsWith("\r\n"));
  EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));  // every line break is CR LF
  EXPECT_EQ(bytes.count('\f'), 2);
  // The same text as on the console, apart from the line ends.
  QByteArray console = r.Stdout;
  EXPECT_EQ(bytes.mid(3), console.replace("\n", "\r\n"));
}

TEST(FolvaneRender, WritesThePageAsPngAndReportsItsSize)
{
  const QString file = MakeTextPdf(kPages);
  const QString out = FvTestTempDir() + QStringLiteral("/seite.jpg");
  TFvToolResult r = RunFolvane({"--render", file, "2", out, "144"});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  EXPECT_EQ(QString::fromUtf8(r.Stdout), QStringLiteral("geschrieben: ") + out + QStringLiteral(" (1190 x 1684)\n"));
  EXPECT_TRUE(FvTestReadFile(out).startsWith("\x89PNG"));

  // Defaults: page 1 at 96 dpi, also when the page is left out altogether.
  for (const QStringList& args : {QStringList{"--render", file, "x", out}, QStringList{"--render", file, out}}) {
    r = RunFolvane(args);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
    EXPECT_TRUE(QString::fromUtf8(r.Stdout).endsWith(QStringLiteral(" (794 x 1123)\n"))) << r.Stdout.constData();
  }

  // A page that does not exist and a resolution without a picture are errors.
  r = RunFolvane({"--render", file, "9", out});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(r.Stdout).contains(QStringLiteral("Fehler: Seite"))) << r.Stdout.constData();
  r = RunFolvane({"--render", file, "1", out, "-5"});
  EXPECT_EQ(r.ExitCode, 1);
}

TEST(FolvaneRender, SaysWhenItLowersTheResolution)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect::Create(0, 0, 10, 14400));  // a strip longer than the largest image edge
  const QString file = FvTestTempDir() + QStringLiteral("/streifen.pdf");
  ASSERT_TRUE(FvTestWriteFile(file, doc.SaveToBytes()));
  const QString out = FvTestTempDir() + QStringLiteral("/streifen.png");
  TFvToolResult r = RunFolvane({"--render", file, "1", out, "300"});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData();
  EXPECT_EQ(QString::fromUtf8(r.Stderr), QStringLiteral("Hinweis: Seite zu groß für 300 dpi, dargestellt mit 163 dpi.\n"));
  EXPECT_TRUE(QString::fromUtf8(r.Stdout).endsWith(QStringLiteral(" (23 x 32767)\n"))) << r.Stdout.constData();
  r = RunFolvane({"--render", file, "1", out, "100"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_TRUE(r.Stderr.isEmpty()) << r.Stderr.constData();
}

TEST(FolvaneRender, EncryptedInputNeedsThePassword)
{
  if (!FvTestHaveTool("qpdf")) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "qpdf missing";
    GTEST_SKIP() << "qpdf missing";
  }
  const QString plain = MakeTextPdf(kPages);
  const QString locked = FvTestTempDir() + QStringLiteral("/geheim.pdf");
  ASSERT_EQ(FvTestRunTool("qpdf", {"--encrypt", "Kennwort", "Besitzer", "256", "--", plain, locked}).ExitCode, 0);
  const QString out = FvTestTempDir() + QStringLiteral("/geheim.png");
  TFvToolResult r = RunFolvane({"--render", locked, "1", out});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(r.Stdout).contains(QStringLiteral("Fehler:"))) << r.Stdout.constData();
  r = RunFolvane({"--render", locked, "1", out, "--password=Kennwort"});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData() << r.Stderr.constData();
  EXPECT_TRUE(FvTestReadFile(out).startsWith("\x89PNG"));
}

namespace {

TEST(FolvaneText, DamagedCatalogReferenceStillGivesEveryPageAsPdftotext)
{
  // A linearized four-page file whose trailer's Root names the linearization dictionary.
  const QString file = QStringLiteral(FV_SOURCE_DIR "/pdf/core/tests/data/linearized-root-damaged.pdf");
  const TFvToolResult info = RunFolvane({"--info", file});
  EXPECT_TRUE(info.Stdout.contains("PDF 1.4, 4 Seiten,")) << info.Stdout.constData();
  const TFvToolResult r = RunFolvane({"--text", file});
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout.constData();
  const QList<QStringList> ours = PageWords(QString::fromUtf8(r.Stdout));
  ASSERT_EQ(ours.size(), 4);
  EXPECT_EQ(ours[2], (QStringList{"Seite", "3", "von", "vier"}));
  FV_REQUIRE_TOOL("pdftotext");
  const TFvToolResult ref = FvTestRunTool(QStringLiteral("pdftotext"), {"-enc", "UTF-8", file, "-"});
  QList<QStringList> theirs = PageWords(QString::fromUtf8(ref.Stdout));
  if (!theirs.isEmpty() && theirs.back().isEmpty()) theirs.removeLast();
  EXPECT_EQ(ours, theirs);
}

TEST(FolvaneText, PageListingOneLargeStreamManyTimesEndsWithItsError)
{
  // A 258 KB file whose page lists one 250 MB Flate stream twelve times: the stream is decoded
  // once and the joined content refused, where it once took 2.6 GB.
  const QString file = FvTestCorpusDir() + QStringLiteral("/hostile-found/flate-250MB-x12.pdf");
  ASSERT_TRUE(QFile::exists(file));
  const TFvToolResult r = RunFolvane({"--text", file});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Stdout, QByteArray("Fehler: Seiteninhalt zu gro\xC3\x9F (mehr als 256 MB)\n"));
}

}  // namespace

// An XML invoice opens as its readable rendering: --info reports the rendered pages and the
// metadata the rendering wrote.
TEST(FolvaneInfo, XmlInvoiceReportsItsRenderedPages)
{
  const QString file = FvTestCorpusDir() + QStringLiteral("/en16931-cen/cii/examples/CII_example2.xml");
  if (!QFile::exists(file)) FV_TEST_MISSING("corpus missing");
  const TFvToolResult r = RunFolvane({"--info", file});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  const QString out = QString::fromUtf8(r.Stdout);
  EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\nPDF 1\\.\\d, [1-9]\\d* Seiten,")))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("\nTitel: Rechnung "))) << out.toStdString();
}
