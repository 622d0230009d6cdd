// The runner rows --preflight, --pdfx, --ocr and --aktion through the built program: the ink
// check next to Ghostscript's inkcov device, the PDF/X file under qpdf, pdfinfo and pdfimages,
// recognised text under pdftotext, a batch run over a folder with a broken file, the exit codes
// of each row, and hostile inputs that must end in one error line with nothing half-written.
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

QString Temp(const QString& AName) { return FvTestTempDir() + u'/' + AName; }

// A fresh empty folder below the test's temporary folder.
QString Folder(const QString& AName)
{
  QDir dir(Temp(AName));
  dir.removeRecursively();
  QDir().mkpath(dir.path());
  return dir.path();
}

TFvToolResult Folvane(const QStringList& AArgs) { return FvTestRunTool(kProgram, AArgs); }

QString Out(const TFvToolResult& AResult) { return QString::fromUtf8(AResult.Stdout) + QString::fromUtf8(AResult.Stderr); }

// Two 200 x 200 pt CMYK pages by Ghostscript: the first covered with all four inks (400 %),
// the second a quarter at 20 % black.
QString InkPdf()
{
  const QString file = Temp(QStringLiteral("farbauftrag.pdf"));
  if (QFile::exists(file)) return file;
  FvTestRunTool(QStringLiteral("gs"),
                {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
                 QStringLiteral("-sOutputFile=") + file, QStringLiteral("-c"),
                 QStringLiteral("<</PageSize [200 200]>> setpagedevice 1 1 1 1 setcmykcolor 0 0 200 200 rectfill showpage "
                                "0 0 0 0.2 setcmykcolor 0 0 100 100 rectfill showpage")});
  return file;
}

// An image-only PDF made by img2pdf of a rendered text line.
QString ScanPdf(const QString& AText)
{
  const QString page = Temp(QStringLiteral("zeile.pdf"));
  const QString png = Temp(QStringLiteral("zeile"));
  const QString out = Temp(QStringLiteral("scan.pdf"));
  // The text page by Ghostscript, rasterised by pdftoppm, wrapped by img2pdf: no text layer.
  FvTestRunTool(QStringLiteral("gs"),
                {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
                 QStringLiteral("-sOutputFile=") + page, QStringLiteral("-c"),
                 QStringLiteral("<</PageSize [595 200]>> setpagedevice /Helvetica findfont 36 scalefont setfont "
                                "40 90 moveto (%1) show showpage").arg(AText)});
  FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                             QStringLiteral("-singlefile"), page, png});
  FvTestRunTool(QStringLiteral("img2pdf"), {png + QStringLiteral(".png"), QStringLiteral("-o"), out});
  return out;
}

// --- --preflight -------------------------------------------------------------------------------

// The pages our check finds above 300 % are the pages whose inks Ghostscript adds up above 3.
TEST(FolvanePreflight, PagesOverTheInkLimitAgreeWithGhostscript)
{
  FV_REQUIRE_TOOL("gs");
  const QString file = InkPdf();
  ASSERT_TRUE(QFile::exists(file));
  const TFvToolResult gs = FvTestRunTool(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("-"),
                                                               QStringLiteral("-sDEVICE=inkcov"), file});
  QSet<int> theirs;
  int page = 0;
  for (const QString& line : QString::fromUtf8(gs.Stdout).split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() < 4) continue;
    ++page;
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += parts[i].toDouble();
    if (sum > 3.0) theirs.insert(page);
  }
  ASSERT_EQ(page, 2) << gs.Stdout.toStdString();
  const TFvToolResult r = Folvane({QStringLiteral("--preflight"), file, QStringLiteral("druck")});
  QSet<int> ours;
  static const QRegularExpression kInk(QStringLiteral("\\[INK\\.TOTAL\\] Seite (\\d+):"));
  for (auto it = kInk.globalMatch(Out(r)); it.hasNext();) ours.insert(it.next().captured(1).toInt());
  EXPECT_EQ(ours, theirs) << Out(r).toStdString();
  EXPECT_EQ(ours, QSet<int>{1});
  EXPECT_TRUE(Out(r).startsWith(QStringLiteral("Allgemeine Druckprüfung: 0 Fehler, "))) << Out(r).toStdString();
}

struct TExitCase {
  const char* Name;
  const char* Version;  // empty: the default, PDF/X-4
  int Exit;
};

class FolvanePreflightExit : public testing::TestWithParam<TExitCase> {};

// Warnings alone end in 0; an error of the chosen standard (PDF/X-4 wants an output intent) in 1.
TEST_P(FolvanePreflightExit, FollowsTheReportsErrors)
{
  FV_REQUIRE_TOOL("gs");
  QStringList args{QStringLiteral("--preflight"), InkPdf()};
  if (*GetParam().Version) args << QString::fromLatin1(GetParam().Version);
  const TFvToolResult r = Folvane(args);
  EXPECT_EQ(r.ExitCode, GetParam().Exit) << Out(r).toStdString();
  EXPECT_EQ(Out(r).contains(QStringLiteral("FEHLER [")), GetParam().Exit == 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, FolvanePreflightExit,
                         testing::Values(TExitCase{"GeneralCheckWithWarningsOnly", "druck", 0},
                                         TExitCase{"DefaultX4WithoutOutputIntent", "", 1},
                                         TExitCase{"X1aWithoutOutputIntent", "x1a", 1}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// --- --pdfx ------------------------------------------------------------------------------------

TEST(FolvanePdfX, WritesOutputIntentBoxesAndCmykImages)
{
  FV_REQUIRE_TOOL("img2pdf");
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdfinfo");
  FV_REQUIRE_TOOL("pdfimages");
  QImage image(120, 80, QImage::Format_RGB32);
  image.fill(QColor(30, 160, 90));
  const QString png = Temp(QStringLiteral("gruen.png"));
  ASSERT_TRUE(image.save(png));
  const QString in = Temp(QStringLiteral("rgb.pdf"));
  ASSERT_EQ(FvTestRunTool(QStringLiteral("img2pdf"), {png, QStringLiteral("-o"), in}).ExitCode, 0);
  const QString out = Temp(QStringLiteral("druck-x1a.pdf"));
  QFile::remove(out);
  const TFvToolResult r = Folvane({QStringLiteral("--pdfx"), in, out, QStringLiteral("x1a")});
  ASSERT_EQ(r.ExitCode, 0) << Out(r).toStdString();
  EXPECT_TRUE(Out(r).startsWith(QStringLiteral("geschrieben: ") + out + u'\n')) << Out(r).toStdString();
  EXPECT_TRUE(Out(r).contains(QStringLiteral("PDF/X-1a:2003: 0 Fehler"))) << Out(r).toStdString();

  const QString json = QString::fromUtf8(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), out}).Stdout);
  EXPECT_TRUE(json.contains(QStringLiteral("/OutputIntents"))) << "no output intent";
  EXPECT_TRUE(json.contains(QStringLiteral("/GTS_PDFX"))) << "no PDF/X output intent";

  // Trim and bleed boxes are set; the bleed of 3 mm grows the trim box, but never beyond the
  // media box (a picture page has no room around it).
  const QString boxes = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), out}).Stdout);
  const auto box = [&](const QString& AName) {
    const QRegularExpressionMatch m =
        QRegularExpression(AName + QStringLiteral(":\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)")).match(boxes);
    std::vector<double> v;
    for (int i = 1; i <= 4 && m.hasMatch(); ++i) v.push_back(m.captured(i).toDouble());
    return v;
  };
  const std::vector<double> media = box(QStringLiteral("MediaBox")), trim = box(QStringLiteral("TrimBox")),
                            bleed = box(QStringLiteral("BleedBox"));
  ASSERT_EQ(media.size(), 4u) << boxes.toStdString();
  ASSERT_EQ(trim.size(), 4u) << boxes.toStdString();
  ASSERT_EQ(bleed.size(), 4u) << boxes.toStdString();
  for (int i = 0; i < 2; ++i) {
    EXPECT_LE(media[i], bleed[i]);
    EXPECT_LE(bleed[i], trim[i]);
    EXPECT_GE(media[i + 2], bleed[i + 2]);
    EXPECT_GE(bleed[i + 2], trim[i + 2]);
  }

  const QString images = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), out}).Stdout);
  EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("image +120 +80 +cmyk ")))) << images.toStdString();
  EXPECT_FALSE(images.contains(QStringLiteral(" rgb "))) << images.toStdString();
}

// A file that is no ICC profile is refused before anything is written.
TEST(FolvanePdfX, AProfileThatIsNoneIsRefused)
{
  FV_REQUIRE_TOOL("gs");
  const QString icc = Temp(QStringLiteral("falsch.icc"));
  ASSERT_TRUE(FvTestWriteFile(icc, QByteArray(4096, 'x')));
  const QString out = Temp(QStringLiteral("nie-pdfx.pdf"));
  QFile::remove(out);
  const TFvToolResult r = Folvane({QStringLiteral("--pdfx"), InkPdf(), out, QStringLiteral("x4"), icc});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Out(r).contains(QStringLiteral("Fehler: Das ICC-Profil ist nicht lesbar."))) << Out(r).toStdString();
  EXPECT_FALSE(QFile::exists(out));
}

// --- --ocr -------------------------------------------------------------------------------------

TEST(FolvaneOcr, AnImageOnlyPdfBecomesSearchable)
{
  FV_REQUIRE_TOOL("gs");
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("img2pdf");
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("tesseract");
  const QString in = ScanPdf(QStringLiteral("Rechnung Hamburg Lieferschein"));
  ASSERT_TRUE(QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {in, QStringLiteral("-")}).Stdout).trimmed().isEmpty());
  const QString out = Temp(QStringLiteral("erkannt.pdf"));
  const TFvToolResult r = Folvane({QStringLiteral("--ocr"), in, out, QStringLiteral("de")});
  ASSERT_EQ(r.ExitCode, 0) << Out(r).toStdString();
  EXPECT_EQ(Out(r), QStringLiteral("geschrieben: ") + out + QStringLiteral("\nText erkannt: 1 Seiten\n"));
  const QString text = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}).Stdout);
  for (const char* word : {"Rechnung", "Hamburg", "Lieferschein"})
    EXPECT_TRUE(text.contains(QString::fromLatin1(word))) << word << " in " << text.toStdString();
  // Pages with text are left alone the second time.
  const TFvToolResult again = Folvane({QStringLiteral("--ocr"), out, Temp(QStringLiteral("erkannt2.pdf"))});
  EXPECT_TRUE(Out(again).contains(QStringLiteral("Text erkannt: 0 Seiten"))) << Out(again).toStdString();
}

// --- --aktion ----------------------------------------------------------------------------------

// A folder of two good files and one broken: the good ones are written and redacted, the run
// names the broken one and ends with exit 1.
TEST(FolvaneAction, OneBrokenFileFailsTheRunNotTheOthers)
{
  FV_REQUIRE_TOOL("gs");
  FV_REQUIRE_TOOL("pdftotext");
  const QString in = Folder(QStringLiteral("aktion-ein"));
  const QString out = Folder(QStringLiteral("aktion-aus"));
  for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")})
    FvTestRunTool(QStringLiteral("gs"),
                  {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
                   QStringLiteral("-sOutputFile=") + in + u'/' + name + QStringLiteral(".pdf"), QStringLiteral("-c"),
                   QStringLiteral("/Helvetica findfont 20 scalefont setfont 72 700 moveto (Projekt Falke %1) show showpage").arg(name)});
  ASSERT_TRUE(FvTestWriteFile(in + QStringLiteral("/kaputt.pdf"), QByteArray("%PDF-1.7\nkein PDF\n")));
  const QString action = Temp(QStringLiteral("schwaerzen.json"));
  ASSERT_TRUE(FvTestWriteFile(action, R"({"name": "Schwärzen", "sanitize": true, "redactTerms": "Falke", "suffix": "_x"})"));
  const TFvToolResult r = Folvane({QStringLiteral("--aktion"), action, in, out});
  EXPECT_EQ(r.ExitCode, 1) << Out(r).toStdString();
  EXPECT_TRUE(Out(r).startsWith(QStringLiteral("Aktion „Schwärzen“: 2 Dateien verarbeitet, 1 Fehler."))) << Out(r).toStdString();
  EXPECT_TRUE(Out(r).contains(QStringLiteral("kaputt.pdf: FEHLER – "))) << Out(r).toStdString();
  const QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(written, (QStringList{QStringLiteral("a_x.pdf"), QStringLiteral("b_x.pdf")}));
  for (const QString& f : written) {
    const QString text = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {out + u'/' + f, QStringLiteral("-")}).Stdout);
    EXPECT_TRUE(text.contains(QStringLiteral("Projekt"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Falke"))) << text.toStdString();
  }
  // Without the broken file the same run ends in 0.
  QFile::remove(in + QStringLiteral("/kaputt.pdf"));
  EXPECT_EQ(Folvane({QStringLiteral("--aktion"), action, in, Folder(QStringLiteral("aktion-aus2"))}).ExitCode, 0);
}

struct THostileAction {
  const char* Name;
  QByteArray Json;
  const char* Message;  // in the one error line, or in the summary
};

QByteArray Nested(int ADepth)
{
  return QByteArray("{\"name\": \"x\", \"ocr\": ") + QByteArray(ADepth, '[') + QByteArray(ADepth, ']') + '}';
}

class FolvaneHostileAction : public testing::TestWithParam<THostileAction> {};

// Hostile action files end with a message and leave the output folder empty, or (a huge name)
// do their work without trouble.
TEST_P(FolvaneHostileAction, EndsWithAMessageAndNothingHalfWritten)
{
  FV_REQUIRE_TOOL("gs");
  const QString in = Folder(QStringLiteral("feind-ein"));
  FvTestRunTool(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                                       QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + in + QStringLiteral("/a.pdf"),
                                       QStringLiteral("-c"), QStringLiteral("showpage")});
  const QString out = Folder(QStringLiteral("feind-aus"));
  const QString action = Temp(QStringLiteral("feind.json"));
  ASSERT_TRUE(FvTestWriteFile(action, GetParam().Json));
  const TFvToolResult r = Folvane({QStringLiteral("--aktion"), action, in, out});
  const QString message = QString::fromUtf8(GetParam().Message);
  EXPECT_TRUE(Out(r).contains(message)) << Out(r).left(2000).toStdString();
  if (message == u"Fehler: ") {
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(QDir(out).isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FolvaneHostileAction,
    testing::Values(
        THostileAction{"DeeplyNestedJson", Nested(100000), "Fehler: Ungültige Aktionsdatei."},
        THostileAction{"NotAnObject", QByteArray("[1, 2, 3]"), "Fehler: Ungültige Aktionsdatei."},
        THostileAction{"UnknownArchiveFlavour", QByteArray(R"({"name": "x", "pdfa": "1u"})"),
                       "Fehler: Unbekannte PDF/A-Variante 1u."},
        THostileAction{"OneMegabyteName", QByteArray("{\"name\": \"") + QByteArray(1 << 20, 'N') + "\"}",
                       "NNNN“: 1 Dateien verarbeitet, 0 Fehler."}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// An output folder that cannot be made (its parent is a file: no write permission helps, not
// even for root) fails every file; nothing is written anywhere.
TEST(FolvaneAction, AnOutputFolderThatCannotBeWrittenFailsEachFile)
{
  FV_REQUIRE_TOOL("gs");
  const QString in = Folder(QStringLiteral("sperre-ein"));
  FvTestRunTool(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                                       QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + in + QStringLiteral("/a.pdf"),
                                       QStringLiteral("-c"), QStringLiteral("showpage")});
  const QString blocker = Temp(QStringLiteral("eine-datei"));
  ASSERT_TRUE(FvTestWriteFile(blocker, "x"));
  const QString action = Temp(QStringLiteral("leer.json"));
  ASSERT_TRUE(FvTestWriteFile(action, R"({"name": "Leer"})"));
  const TFvToolResult r = Folvane({QStringLiteral("--aktion"), action, in, blocker + QStringLiteral("/aus")});
  EXPECT_EQ(r.ExitCode, 1) << Out(r).toStdString();
  EXPECT_TRUE(Out(r).contains(QStringLiteral("a.pdf: FEHLER – "))) << Out(r).toStdString();
  EXPECT_EQ(FvTestReadFile(blocker), QByteArray("x"));
}

// Each new row is taken by the runner: a call without its files is the row's own wrong call.
TEST(FolvaneRows, NewRowsAreTaken)
{
  for (const char* row : {"--preflight", "--pdfx", "--ocr", "--aktion"}) {
    const TFvToolResult r = Folvane({QString::fromLatin1(row)});
    EXPECT_EQ(r.ExitCode, 1) << row;
    EXPECT_TRUE(Out(r).contains(QStringLiteral("Aufruf: ") + QString::fromLatin1(row))) << row << ": " << Out(r).toStdString();
  }
}

}  // namespace
