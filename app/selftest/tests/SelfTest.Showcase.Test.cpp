// The screenshot showcase: the built program's --screenshots runs judged by ImageMagick's
// identify, its sample documents by qpdf, pdftotext, jq, xmllint and Saxon with the CEN rules,
// its folder rules and the list's failure lines in process.
#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.Showcase.h"

#include "einvoice/model/ombEInvoice.Model.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// FV_BINARY_DIR is joined to the path when the test is compiled, so the tests start the program of
// their own build tree, which must have been built before.
const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

// Starts the program through env, which first drops the three display variables the test process
// may have inherited. With ADisplay false nothing replaces them, so a run that needs a window
// finds no display to open it on.
TFvToolResult RunProgram(const QStringList& AArgs, bool ADisplay = true)
{
  QStringList env = {QStringLiteral("env"), QStringLiteral("-u"), QStringLiteral("DISPLAY"), QStringLiteral("-u"),
                     QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("-u"), QStringLiteral("QT_QPA_PLATFORM")};
  // env takes its -u options first, then assignments, then the command, so this value is set after
  // the inherited one was removed. The offscreen platform draws into memory and needs no display
  // server.
  if (ADisplay) env << QStringLiteral("QT_QPA_PLATFORM=offscreen");
  return FvTestRunTool(env.takeFirst(), env + QStringList{kProgram} + AArgs, {}, 600000);  // hang guard only
}

QString Temp(const QString& AName)
{
  // Fetched once and shared by the tests of this process. Names passed to Temp must therefore
  // differ between tests, or one test would find the files of another.
  static const QString dir = FvTestTempDir();
  return dir + u'/' + AName;
}

// The lines of "screenshots.txt", which must begin with a BOM and end its lines with CR LF.
QStringList ListLines(const QString& ADir)
{
  // The checks here are EXPECT because ASSERT cannot be used in a function that returns a value. A
  // list that could not be read comes back short and fails the caller's count instead.
  const QByteArray bytes = FvTestReadFile(ADir + QStringLiteral("/screenshots.txt"));
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << bytes.left(40).constData();
  EXPECT_TRUE(bytes.endsWith("\r\n"));
  // mid(3) drops the three BOM bytes. The closing CR LF leaves an empty last piece, as "a CRLF b
  // CRLF" splits into "a", "b" and "", and the next line removes it so that the count equals the
  // number of entries.
  QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Expected file name and beginning of the description, in the order of the list. The empty name
// stands for the screenshot in the other design, whose file depends on the starting theme. The
// Lumio text stops at "[" because only its beginning is compared; the closing bracket is checked
// separately.
const char* const kShots[][2] = {
    {"start", "Startseite mit Schnellstart und zuletzt geöffneten Dokumenten"},
    {"viewer", "Projektbericht in Seitenbreite mit Miniaturen"},
    {"outline", "Lesezeichen und ganze Seite"},
    {"search", "Suche mit hervorgehobenen Treffern"},
    {"annotate", "Anmerkungen: Hervorhebung, Notiz, Stempel, Form und Textfeld"},
    {"pages", "Seiten drehen, verschieben, einfügen, herausziehen und teilen"},
    {"properties", "Eigenschaften, Kennwortschutz und PDF/A"},
    {"einvoice", "ZUGFeRD-Rechnung: Sichtdarstellung und Prüfergebnis"},
    {"xml", "XML der eingebetteten Rechnung"},
    {"xrechnung", "XRechnung als XML geöffnet und lesbar dargestellt"},
    {"capture", "Aus PDF erfassen: erkannte Felder mit Fundstelle und Sicherheit, rote Rahmen = prüfen"},
    {"Lumio", "Lumio: Gespräch über sich selbst, das Neueste unten ["},
    {"", "Dasselbe Dokument im anderen Design"},
};

// One whole run; ALast is the file of the thirteenth screenshot and AOther the one that must
// not exist.
void ExpectCompleteRun(const QStringList& AExtra, const QString& ALast, const QString& AOther)
{
  FV_REQUIRE_TOOL("identify");
  const QString dir = Temp(ALast);
  // The configuration path is derived from ALast, so the dark and the light run share neither
  // their output nor their settings.
  const TFvToolResult r = RunProgram(QStringList{QStringLiteral("--screenshots=") + dir,
                                                 QStringLiteral("--config=") + Temp(ALast + QStringLiteral("-cfg"))} +
                                     AExtra);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  const QStringList lines = ListLines(dir);
  // Must be ASSERT: the loop and the checks after it index the lines up to 12, which would be out
  // of range in a shorter list.
  ASSERT_EQ(lines.size(), 13) << lines.join(u'\n').toStdString();
  for (int i = 0; i < 13; ++i) {
    // A good entry has three cells: file, size and description. A failure line has no tabs, so it
    // stops the test here with its own text as the message.
    const QStringList cells = lines[i].split(u'\t');
    ASSERT_EQ(cells.size(), 3) << lines[i].toStdString();
    const QString name = *kShots[i][0] ? QString::fromUtf8(kShots[i][0]) : ALast;
    EXPECT_EQ(cells[0], name + QStringLiteral(".png"));
    EXPECT_TRUE(cells[2].startsWith(QString::fromUtf8(kShots[i][1]))) << cells[2].toStdString();
    // The size the list states is the size of the PNG file.
    const TFvToolResult id =
        FvTestRunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), dir + u'/' + cells[0]});
    EXPECT_EQ(id.ExitCode, 0) << id.Stderr.constData();
    // identify answers with format and size, for example "PNG 1440x900", so the second cell must
    // read exactly "1440x900".
    EXPECT_EQ(QString::fromUtf8(id.Stdout).trimmed(), QStringLiteral("PNG ") + cells[1]) << cells[0].toStdString();
  }
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("start.png\t1440x900\t"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[11].endsWith(u']')) << lines[11].toStdString();
  // Only the design the run did not start in gets the extra screenshot; a file named after the
  // starting design would mean the switch went the wrong way.
  EXPECT_FALSE(QFileInfo::exists(dir + u'/' + AOther + QStringLiteral(".png")));
  // The sample documents stay in the folder beside the pictures, as does the marker that lets a
  // later run empty the folder again.
  for (const char* file : {"Projektbericht-Q3-2026.pdf", "Rechnung-RE-2026-10418.xml", "Rechnung-RE-2026-10418.pdf",
                           "Rechnung-RE-2026-10418-Ausdruck.pdf", ".folvane-screenshots"})
    EXPECT_TRUE(QFileInfo::exists(dir + u'/' + QString::fromLatin1(file))) << file;
}

}  // namespace

TEST(ShowcaseProgram, WritesThirteenScreenshotsWithTheirSizesOracle)
{
  // Without a theme switch the run starts in the light design, so the thirteenth picture is the
  // dark one.
  ExpectCompleteRun({}, QStringLiteral("dark"), QStringLiteral("light"));
}

TEST(ShowcaseProgram, DarkStartEndsWithTheLightScreenshotOracle)
{
  ExpectCompleteRun({QStringLiteral("--theme=dunkel")}, QStringLiteral("light"), QStringLiteral("dark"));
}

// --- Refused folders ---------------------------------------------------------------------------

struct TRefusalCase {
  const char* Name;
  const char* Setup;  // "userfiles", "file", "readonly"
};
class ShowcaseRefusalTest : public testing::TestWithParam<TRefusalCase> {};
TEST_P(ShowcaseRefusalTest, ClearMessageExitTwoNothingDeleted)
{
  // The case name serves as folder name and as suffix of the test name. It has to be unique and
  // may hold only letters and digits.
  const QString base = Temp(QString::fromUtf8(GetParam().Name));
  ASSERT_TRUE(QDir().mkpath(base));
  const QString setup = QString::fromUtf8(GetParam().Setup);
  QString out = base + QStringLiteral("/out");
  if (setup == u"userfiles") {
    ASSERT_TRUE(QDir().mkpath(out));
    // The file has the name of a real screenshot on purpose: a familiar file name must not make
    // the folder count as the showcase's own, only the marker may.
    ASSERT_TRUE(FvTestWriteFile(out + QStringLiteral("/start.png"), "eigenes Bild"));
  } else if (setup == u"file") {
    ASSERT_TRUE(FvTestWriteFile(out, "eine Datei"));
  } else {
    out = QStringLiteral("/proc/folvane-bildschirmfotos");  // a file system that takes no folders
  }
  // The refusal comes before any window: no display is needed.
  const TFvToolResult r = RunProgram({QStringLiteral("--screenshots=") + out}, false);
  // Exit code 2 stands for a refused folder. It differs from the 1 that TfvShowcase reports when
  // single screenshots fail.
  EXPECT_EQ(r.ExitCode, 2) << r.Stderr.constData();
  // The message has to name the folder, so that the user sees which path was refused.
  EXPECT_TRUE(r.Stderr.contains(out.toUtf8())) << r.Stderr.constData();
  if (setup == u"userfiles") {
    EXPECT_EQ(FvTestReadFile(out + QStringLiteral("/start.png")), "eigenes Bild");
    // A marker left behind by the refusal would make the next run take the folder for its own and
    // delete the user's files.
    EXPECT_FALSE(QFileInfo::exists(out + u'/' + QLatin1String(kFvShowcaseMarker)));
  }
  if (setup == u"file") {
    EXPECT_EQ(FvTestReadFile(out), "eine Datei");
  }
}
const TRefusalCase kRefusalCases[] = {
    {"FolderWithUserFiles", "userfiles"},
    {"PathIsAFile", "file"},
    {"FolderThatCannotBeMade", "readonly"},
};
INSTANTIATE_TEST_SUITE_P(Showcase, ShowcaseRefusalTest, testing::ValuesIn(kRefusalCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// --- Folder, switches and list in process ------------------------------------------------------

TEST(Showcase, OnlyAMarkedFolderIsEmptied)
{
  const QString dir = Temp(QStringLiteral("marked"));
  // The first call creates the folder with its marker. The second one below finds the marker and
  // may therefore empty the folder.
  FvShowcasePrepareDir(dir);
  ASSERT_TRUE(QFileInfo::exists(dir + u'/' + QLatin1String(kFvShowcaseMarker)));
  // Masks the two read bits and expects none left: neither the group nor other users may list the
  // folder. The remaining permission bits are not looked at.
  EXPECT_EQ(QFileInfo(dir).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/start.png"), "alt"));
  // A subfolder is planted too, because removing only the plain files would leave it standing.
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/unter")));
  FvShowcasePrepareDir(dir);
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/start.png")));
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/unter")));
  // The marker has to be there again after emptying, otherwise a third run would be refused.
  EXPECT_TRUE(QFileInfo::exists(dir + u'/' + QLatin1String(kFvShowcaseMarker)));
  // A self-test's folder is not the showcase's.
  const QString other = Temp(QStringLiteral("selftest-folder"));
  FvSelfTestPrepareDir(other);
  EXPECT_THROW(FvShowcasePrepareDir(other), EfvSelfTestSetup);
}

TEST(Showcase, SwitchAndFolder)
{
  EXPECT_TRUE(FvShowcaseWanted({QStringLiteral("--SCREENSHOTS")}));
  EXPECT_TRUE(FvShowcaseWanted({QStringLiteral("a.pdf"), QStringLiteral("--screenshots=x")}));
  // The word without its leading dashes is an ordinary argument, here the value that follows
  // another switch.
  EXPECT_FALSE(FvShowcaseWanted({QStringLiteral("--selftest"), QStringLiteral("screenshots")}));
  // With two switches the last one counts, whatever the case of its letters. Its relative value is
  // joined to the folder given as second argument: "b/c" and "/w" give "/w/b/c".
  EXPECT_EQ(FvShowcaseDir({QStringLiteral("--screenshots=\"a\""), QStringLiteral("--Screenshots=b/c")}, QStringLiteral("/w")),
            u"/w/b/c");
  // An absolute path is taken as it is and the second argument plays no part.
  EXPECT_EQ(FvShowcaseDir({QStringLiteral("--screenshots=/abs/d")}, QStringLiteral("/w")), u"/abs/d");
  // The default is the user's own folder, never a fixed name in the shared temporary folder.
  const QString def = FvShowcaseDir({QStringLiteral("--screenshots")}, QStringLiteral("/w"));
  EXPECT_TRUE(def.endsWith(QStringLiteral("/Folvane-screenshots"))) << def.toStdString();
  EXPECT_FALSE(def.startsWith(QStringLiteral("/tmp/Folvane-screenshots"))) << def.toStdString();
}

TEST(Showcase, AMissingFormNamesItsScreenshot)
{
  const QString dir = Temp(QStringLiteral("list"));
  FvShowcasePrepareDir(dir);
  const std::unique_ptr<TfvShowcase> s = TfvShowcase::CreateForTest(nullptr, dir);
  // A null form is recorded as an error rather than raised. Without a fourth argument the line
  // gets the standard reason; the next call passes its own.
  s->SnapForm(nullptr, QStringLiteral("capture"), QStringLiteral("Aus PDF erfassen"));
  s->SnapForm(nullptr, QStringLiteral("Lumio"), QStringLiteral("Lumio"), QStringLiteral("kein Chat"));
  QWidget form;
  // The size set here has to come back twice, as "120x80" in the list and as the size of the PNG.
  form.resize(120, 80);
  s->SnapForm(&form, QStringLiteral("form"), QStringLiteral("ein Formular"));
  // Two failures are counted, yet the third call still produced its picture: a missing form does
  // not stop the run, it only turns the exit code to 1.
  EXPECT_EQ(s->Errors(), 2);
  EXPECT_EQ(s->ExitCode(), 1);
  // The list has to be saved before ListLines can read it. Failures and pictures stand in it in
  // the order of the calls.
  s->SaveList();
  const QStringList lines = ListLines(dir);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], u"FEHLER capture.png: Fenster nicht vorhanden");
  EXPECT_EQ(lines[1], u"FEHLER Lumio.png: kein Chat");
  EXPECT_EQ(lines[2], u"form.png\t120x80\tein Formular");
  EXPECT_EQ(QImage(dir + QStringLiteral("/form.png")).size(), QSize(120, 80));
  // A failed entry must leave no picture behind, otherwise folder and list would contradict each
  // other.
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/capture.png")));
}

// --- Sample documents --------------------------------------------------------------------------

TEST(ShowcaseSamples, ReportPassesQpdfWithItsPagesAndOutlineOracle)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("jq");
  const QString pdf = Temp(QStringLiteral("bericht.pdf"));
  FvShowcaseWriteReport(pdf);
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.constData() << check.Stderr.constData();
  struct TPageTexts {
    int Page;
    std::vector<const char*> Texts;
  };
  // Samples from the headings, figures and tables of each page. A text that moves to another page
  // fails the test, since every page is extracted by itself.
  const TPageTexts kPages[] = {
      {1, {"Projektbericht · Seite 1", "Neubau Bürohaus Am Mühlbach", "Quartalsbericht 3/2026", "4,2 Mio. €",
           "Energiedeckung (Plan)", "Sep", "88", "Fassadenelemente"}},
      {2, {"Termine und Meilensteine", "Meilenstein", "Übergabe an die Nutzer", "läuft – im Plan", "Kalenderwoche 47"}},
      {3, {"Kosten und Budget", "6,9 Millionen Euro", "Haustechnik", "Innenausbau"}},
      {4, {"Offene Punkte", "1. Farbkonzept", "5. Termin für die Begehung mit der Feuerwehr festlegen."}},
  };
  for (const TPageTexts& p : kPages) {
    // Equal values for -f and -l limit the output to one page, and the final "-" sends the text to
    // standard output.
    const TFvToolResult text = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(p.Page),
                                                                            QStringLiteral("-l"), QString::number(p.Page), pdf,
                                                                            QStringLiteral("-")});
    ASSERT_EQ(text.ExitCode, 0);
    const QString s = QString::fromUtf8(text.Stdout);
    for (const char* t : p.Texts) EXPECT_TRUE(s.contains(QString::fromUtf8(t))) << "page " << p.Page << ": " << t;
    // The note that the contents are invented has to appear on every page, not just on the first.
    EXPECT_TRUE(s.contains(QStringLiteral("Beispieldokument mit erfundenen Inhalten"))) << p.Page;
  }
  const QString json = Temp(QStringLiteral("bericht.json"));
  // qpdf's JSON, limited to the outlines, goes through a file because jq is given a file name
  // here.
  ASSERT_TRUE(FvTestWriteFile(json, FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"),
                                                                           QStringLiteral("--json-key=outlines"), pdf})
                                        .Stdout));
  // Prints one line for each top-level bookmark: its target page, counted from 1, and its title.
  // The comparison below is exact, so a missing, additional or reordered bookmark fails.
  const TFvToolResult outline = FvTestRunTool(
      QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral(".outlines[] | \"\\(.destpageposfrom1) \\(.title)\""), json});
  EXPECT_EQ(QString::fromUtf8(outline.Stdout),
            u"1 Überblick und Kennzahlen\n2 Termine und Meilensteine\n3 Kosten und Budget\n4 Offene Punkte\n");
}

TEST(ShowcaseSamples, InvoiceXmlPassesSchemaAndCenRulesOracle)
{
  FV_REQUIRE_TOOL("xmllint");
  const QString xml = Temp(QStringLiteral("rechnung.xml"));
  FvShowcaseWriteInvoiceXml(xml);
  // The schema checks only the structure. The CEN rules further down check the content, such as
  // whether the totals agree.
  const QHash<QString, QString> errors = FvTestXmlSchemaErrors(
      QStringLiteral(FV_SOURCE_DIR "/einvoice/xml/schemas/ubl/maindoc/UBL-Invoice-2.1.xsd"), {xml});
  EXPECT_TRUE(errors.isEmpty()) << errors.values().join(u'\n').toStdString();
  const QString saxon = QStringLiteral("/usr/share/java/Saxon-HE.jar");
  const QString xslt = FvTestCorpusDir() + QStringLiteral("/en16931-cen/ubl/xslt/EN16931-UBL-validation.xslt");
  if (!QFile::exists(saxon) || !FvTestHaveTool(QStringLiteral("java"))) FV_TEST_MISSING("Saxon missing");
  if (!QFile::exists(xslt)) FV_TEST_MISSING("CEN rules missing");
  const TFvToolResult svrl = FvTestRunTool(QStringLiteral("java"), {"-cp", saxon, "net.sf.saxon.Transform",
                                                                    "-s:" + xml, "-xsl:" + xslt}, {}, 600000);
  ASSERT_EQ(svrl.ExitCode, 0) << svrl.Stderr.constData();
  const QString report = QString::fromUtf8(svrl.Stdout);
  // Shows that the rules were applied at all. Without this check a report in which no rule matched
  // would pass the next line as well.
  EXPECT_TRUE(report.contains(QStringLiteral("fired-rule"))) << report.left(400).toStdString();
  EXPECT_FALSE(report.contains(QStringLiteral("failed-assert"))) << report.toStdString();
  const std::unique_ptr<TeiInvoice> inv = FvShowcaseInvoice();
  // The three amounts depend on each other: 2282.28 is 19 % of 12012.00, and both together make
  // 14294.28. Changing a sample line means changing all three, and the printed total in the
  // printout test too.
  EXPECT_EQ(inv->LineTotal.ToString(2), u"12012.00");
  EXPECT_EQ(inv->TaxTotal.ToString(2), u"2282.28");
  EXPECT_EQ(inv->PayableAmount.ToString(2), u"14294.28");
}

TEST(ShowcaseSamples, PrintoutIsAPdfWithTheInvoiceOracle)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdftotext");
  const QString pdf = Temp(QStringLiteral("ausdruck.pdf"));
  const QByteArray bytes = FvShowcaseWriteInvoicePrintout(pdf);
  // The returned bytes must be those in the file, so a caller can go on with them without reading
  // it again.
  EXPECT_EQ(FvTestReadFile(pdf), bytes);
  EXPECT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}).ExitCode, 0);
  const QString text = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).Stdout);
  // Covers the invoice number, a line with an umlaut and the multiplication sign, and the payable
  // amount 14294.28 in German notation.
  for (const char* t : {"RE-2026-10418", "Schreibtisch höhenverstellbar, 160 × 80 cm", "14.294,28"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
}
