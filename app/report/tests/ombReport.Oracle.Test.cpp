// Our output judged by outside tools: pdftotext and mutool read the PDF's text and fonts,
// pdftoppm and rsvg-convert draw the references of the raster, paperconf knows paper sizes and
// file knows image types.
#include "app/report/ombReport.Core.Types.h"
#include "app/report/ombReport.Rendering.Skia.h"

#include "app/report/tests/ombReport.TestUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>

namespace {

// One inch is 72 points or 25400 µm, so the A4 width of 210000 µm becomes about 595.28 points.
constexpr double kPtPerMicrometre = 72.0 / 25400.0;

// APage may be null for callers that need only the file. Otherwise it points to the page that
// AddPage returned, so the caller has to keep AReport alive as long as it reads the page. The file
// name is fixed: a second call with the same folder writes to the same path.
QString WriteShowcase(const QString& ADir, TzrRenderedPage** APage, TzrRenderedReport& AReport)
{
  TzrRenderedPage& page = AReport.AddPage(210000, 297000);
  ZrTestShowcase(page);
  const QString path = ADir + QStringLiteral("/showcase.pdf");
  ZrWritePdf(AReport, path);
  if (APage) *APage = &page;
  return path;
}

// One word as pdftotext -bbox reports it, measured from the top left corner of the page with y
// growing downwards, the same way as the boxes from BoxInPoints.
struct TWord {
  QString Text;
  QRectF Box;  // points
};

// A failed run is only recorded with EXPECT, because ASSERT cannot leave a function that returns a
// value. The caller then gets the words read so far, possibly none. Broken XML ends the loop too,
// as atEnd() turns true after a parse error.
std::vector<TWord> PdfWords(const QString& APdf)
{
  std::vector<TWord> words;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), APdf, QStringLiteral("-")});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  QXmlStreamReader xml(r.Stdout);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("word")) continue;
    // The attributes have to be fetched before readElementText(), which moves the reader on to the
    // end tag, where there are none.
    const auto a = xml.attributes();
    const QRectF box(QPointF(a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble()),
                     QPointF(a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble()));
    words.push_back({xml.readElementText(), box});
  }
  return words;
}

// The area an item covers on the page after its rotation. A quarter turn keeps the centre and
// swaps the sides: a box of 100 x 20 at (0, 0) has its centre at (50, 10) and becomes 20 x 100 at
// (40, -40).
QRectF BoxInPoints(const TzrDrawItem& AItem)
{
  QRectF box(AItem.Left * kPtPerMicrometre, AItem.Top * kPtPerMicrometre, AItem.Width * kPtPerMicrometre,
             AItem.Height * kPtPerMicrometre);
  // 90, -90, 270 and 450 degrees all leave a remainder of 90, while 0 and 180 leave 0 and need no
  // swap. Any other angle keeps the unrotated box.
  if (std::fmod(std::abs(AItem.Rotation), 180.0f) == 90.0f) {
    const QPointF c = box.center();
    box = QRectF(c.x() - box.height() / 2, c.y() - box.width() / 2, box.height(), box.width());
  }
  return box;
}

// Takes the expected words from the draw items and looks for each among the words pdftotext found.
// The same word elsewhere on the page does not help: one hit must have its whole box inside the
// item's own box.
TEST(ReportOracle, PdfTextWordsInsideTheirBoxes)
{
  FV_REQUIRE_TOOL("pdftotext");
  TzrRenderedReport report;
  TzrRenderedPage* page = nullptr;
  const QString pdf = WriteShowcase(FvTestTempDir(), &page, report);
  const std::vector<TWord> words = PdfWords(pdf);
  int checked = 0;
  for (const TzrDrawItem& item : page->Items) {
    if (item.Kind != zdkText) continue;
    QString plain = item.Text;
    // Tags vanish without leaving a blank, so "a<b>b</b> c" gives the two words "ab" and "c".
    if (item.RichText) plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    QStringList expected = plain.split(u' ', Qt::SkipEmptyParts);
    if (item.TextDirection == tdRightToLeft) {
      // pdftotext takes right-to-left glyphs one by one: each letter must lie in the box.
      expected.clear();
      for (QChar c : plain)
        if (c != u' ') expected << QString(c);
    }
    // One point of slack on every side, as glyph boxes reported by the tool need not end exactly
    // where the item does. A box 100 points wide accepts words within 102.
    const QRectF box = BoxInPoints(item).adjusted(-1, -1, 1, 1);
    for (const QString& w : expected) {
      bool inside = false;
      for (const TWord& found : words) {
        if (found.Text == w && box.contains(found.Box)) inside = true;
      }
      EXPECT_TRUE(inside) << "word " << w.toStdString() << " of \"" << item.Text.left(30).toStdString()
                          << "\" not inside its box";
      ++checked;
    }
  }
  // Without this count the test would pass on a page with no text items at all. Letters of
  // right-to-left items count singly.
  EXPECT_GT(checked, 50);
}

// Runs of characters with their font as mutool's structured text shows them.
struct TStextRun {
  QString Font;
  double Size = 0;
  QString Text;
};

// The font elements enclose their characters, so each one opens a new run and the characters that
// follow are added to the last run. Characters before the first font have no run to go to and are
// dropped.
std::vector<TStextRun> StextRuns(const QString& APdf)
{
  std::vector<TStextRun> runs;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"),
                                                                    QStringLiteral("-F"), QStringLiteral("stext"),
                                                                    QStringLiteral("-o"), QStringLiteral("-"), APdf});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  QXmlStreamReader xml(r.Stdout);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("font")) {
      runs.push_back({xml.attributes().value(QLatin1String("name")).toString(),
                      xml.attributes().value(QLatin1String("size")).toDouble(), {}});
    } else if (xml.name() == QLatin1String("char") && !runs.empty()) {
      // The structured text holds each character in the attribute c, not as element text.
      runs.back().Text += xml.attributes().value(QLatin1String("c"));
    }
  }
  return runs;
}

// Each word of the rich text has to lie whole within one run, since a word split between two fonts
// is not found. If several runs contain it, all of them must have the expected font and size.
TEST(ReportOracle, RichTextRunsCarryTheirFonts)
{
  FV_REQUIRE_TOOL("mutool");
  TzrRenderedReport report;
  const QString pdf = WriteShowcase(FvTestTempDir(), nullptr, report);
  const std::vector<TStextRun> runs = StextRuns(pdf);
  struct TExpect {
    const char* Word;
    bool Bold, Italic;
    double Size;
  };
  const TExpect expected[] = {
    {"Normal", false, false, 12}, {"Fett", true, false, 12}, {"Kursiv", false, true, 12},
    {"Gross", false, false, 18}, {"Beides", true, true, 12}, {"Ende", false, false, 12},
  };
  for (const TExpect& e : expected) {
    bool found = false;
    for (const TStextRun& run : runs) {
      if (!run.Text.contains(QLatin1String(e.Word))) continue;
      found = true;
      // Weight and slant are read from the font's name, in lower case to match any spelling. The
      // comparison goes both ways: a bold font for "Normal" fails just as a regular one for "Fett"
      // does.
      const QString font = run.Font.toLower();
      EXPECT_EQ(font.contains(QLatin1String("bold")), e.Bold) << e.Word << " in " << run.Font.toStdString();
      EXPECT_EQ(font.contains(QLatin1String("italic")) || font.contains(QLatin1String("oblique")), e.Italic)
        << e.Word << " in " << run.Font.toStdString();
      EXPECT_NEAR(run.Size, e.Size, 0.1) << e.Word;
    }
    EXPECT_TRUE(found) << e.Word;
  }
}

// With -singlefile pdftoppm adds no page number, so the picture is exactly base.png. The
// resolution in the name keeps the pictures of several calls apart. If the tool wrote nothing the
// result is a null image, which the caller has to check.
QImage RenderWithPdftoppm(const QString& APdf, int ADpi)
{
  const QString base = QFileInfo(APdf).absolutePath() + QStringLiteral("/ppm") + QString::number(ADpi);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(ADpi),
                                                                      QStringLiteral("-png"), QStringLiteral("-singlefile"), APdf, base});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  return QImage(base + QStringLiteral(".png"));
}

TEST(ReportOracle, RasterMatchesPdftoppm)
{
  FV_REQUIRE_TOOL("pdftoppm");
  TzrRenderedReport report;
  TzrRenderedPage* page = nullptr;
  const QString pdf = WriteShowcase(FvTestTempDir(), &page, report);
  for (const int dpi : {72, 150, 300}) {
    // The rasterizer takes pixels per micrometre. At 72 dpi that is 72 / 25400, which makes 210000
    // µm about 595 pixels.
    const QImage ours = ZrRasterizePage(*page, dpi / 25400.0);
    const QImage theirs = RenderWithPdftoppm(pdf, dpi);
    ASSERT_FALSE(theirs.isNull());
    // One pixel of leeway for different rounding: a width of 595.28 pixels may end up as 595 or
    // 596.
    EXPECT_NEAR(theirs.width(), ours.width(), 1);
    EXPECT_NEAR(theirs.height(), ours.height(), 1);
    const double psnr = ZrPsnr(ours, theirs);
    EXPECT_GE(psnr, 30.0) << dpi << " dpi";
    std::cout << "raster against pdftoppm at " << dpi << " dpi: PSNR " << psnr << " dB\n";
    // Being set is enough, even with an empty value. The resolution goes into the name so that the
    // three pictures do not overwrite each other.
    if (qEnvironmentVariableIsSet("FV_KEEP_TEST_TEMP")) ours.save(FvTestTempDir() + QStringLiteral("/ours%1.png").arg(dpi));
  }
}

// The same SVG bytes go to rsvg-convert as a file and to our rasterizer as the single item of a
// page, both aiming at the same size in pixels.
TEST(ReportOracle, SvgItemsMatchRsvgConvert)
{
  FV_REQUIRE_TOOL("rsvg-convert");
  const QString dir = FvTestTempDir();
  struct TSvg {
    const char* Name;
    QByteArray Data;
    int Width, Height;
  };
  // The first two cases draw one picture at two sizes to cover scaling. The third has no viewBox,
  // only a width and height of 90 x 60, and is enlarged threefold to 270 x 180, so its own size
  // must serve as the coordinate system.
  const TSvg svgs[] = {
    {"gradient", ZrTestSvg(), 400, 200},
    {"gradientSmall", ZrTestSvg(), 120, 60},
    {"noViewBox", QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"90\" height=\"60\">"
                                    "<ellipse cx=\"45\" cy=\"30\" rx=\"40\" ry=\"25\" fill=\"#4080c0\" stroke=\"#102030\" stroke-width=\"3\"/>"
                                    "<polygon points=\"10,50 45,5 80,50\" fill=\"#f0c040\" fill-opacity=\"0.6\"/></svg>"),
     270, 180},
  };
  for (const TSvg& s : svgs) {
    const QString file = dir + QStringLiteral("/%1.svg").arg(QLatin1String(s.Name));
    ASSERT_TRUE(FvTestWriteFile(file, s.Data));
    const QString png = file + QStringLiteral(".png");
    // Without a background rsvg-convert leaves uncovered pixels transparent. White gives the
    // comparison opaque pixels throughout.
    const TFvToolResult r = FvTestRunTool(QStringLiteral("rsvg-convert"),
                                          {QStringLiteral("-w"), QString::number(s.Width), QStringLiteral("-h"), QString::number(s.Height),
                                           QStringLiteral("-b"), QStringLiteral("white"), QStringLiteral("-o"), png, file});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
    // A page the size of the picture at 96 dpi, holding only the SVG item.
    const TzrLength px = 25400 / 96 * 1;  // 264 µm: one pixel at scale 1/264
    TzrRenderedPage page(s.Width * px, s.Height * px, 1);
    TzrDrawItem item;
    item.Kind = zdkImage;
    item.Width = s.Width * px;
    item.Height = s.Height * px;
    item.ImageData = s.Data;
    item.ImageMode = imStretch;
    page.Add(item);
    const QImage ours = ZrRasterizePage(page, 1.0 / double(px));
    const QImage theirs(png);
    // No leeway here, unlike the comparison with pdftoppm, because both sides are given whole
    // pixel counts.
    ASSERT_EQ(ours.size(), theirs.size()) << s.Name;
    const double psnr = ZrPsnr(ours, theirs);
    EXPECT_GE(psnr, 30.0) << s.Name;
    std::cout << "SVG " << s.Name << " against rsvg-convert: PSNR " << psnr << " dB\n";
  }
}

// Goes through our paper sizes and looks each one up by name in paperconf's list, which gives a
// name, width and height in points on every line.
TEST(ReportOracle, PaperSizesAgreeWithPaperconf)
{
  FV_REQUIRE_TOOL("paperconf");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("paperconf"), {QStringLiteral("-a"), QStringLiteral("-n"), QStringLiteral("-s")});
  ASSERT_EQ(r.ExitCode, 0);
  std::map<QString, QSizeF> known;
  for (const QByteArray& line : r.Stdout.split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    // The empty piece behind the last line break has one field and is passed over here. Names are
    // stored in lower case, so our keys match only in that form.
    if (f.size() == 3) known[QString::fromLatin1(f[0]).toLower()] = QSizeF(f[1].toDouble(), f[2].toDouble());
  }
  // Names that libpaper spells differently.
  const std::map<QString, QString> alias = {{QStringLiteral("env10"), QStringLiteral("comm10")}};
  int compared = 0;
  for (int i = 0; i < ZrPaperSizeCount(); ++i) {
    const TzrPaperSize p = ZrPaperSizeByIndex(i);
    const QString name = alias.count(p.Key) ? alias.at(p.Key) : p.Key;
    const auto hit = known.find(name);
    if (hit == known.end()) continue;  // the labels
    // One point is about 353 µm. The leeway covers lists in whole points: the A4 width of 595.28
    // may be given as 595.
    EXPECT_NEAR(ZrLengthToPt(p.Width), hit->second.width(), 1.0) << p.Key.toStdString();
    EXPECT_NEAR(ZrLengthToPt(p.Height), hit->second.height(), 1.0) << p.Key.toStdString();
    ++compared;
  }
  // Sizes without a match are skipped silently, so the exact count is what reveals a renamed key
  // or a list that could not be read. It has to change when a size known to libpaper is added or
  // removed.
  EXPECT_EQ(compared, 21);
}

// The four pages differ in size and include both orientations, so a size carried over from one
// page to the next would show.
TEST(ReportOracle, PdfPagesKeepTheirSizes)
{
  FV_REQUIRE_TOOL("pdfinfo");
  TzrRenderedReport report;
  const QSizeF sizes[] = {{210000, 297000}, {297000, 210000}, {62000, 100000}, {279400, 431800}};
  for (const QSizeF& s : sizes) report.AddPage(TzrLength(s.width()), TzrLength(s.height()));
  const QString pdf = FvTestTempDir() + QStringLiteral("/sizes.pdf");
  ZrWritePdf(report, pdf);
  // Given a page range, pdfinfo prints one "Page n size:" line for each page. Without it there is
  // a single "Page size:" line, which the expression below does not match.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                                     QStringLiteral("4"), pdf});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  const QRegularExpression line(QStringLiteral("Page +(\\d+) size: +([0-9.]+) x ([0-9.]+) pts"));
  int seen = 0;
  for (auto it = line.globalMatch(QString::fromLatin1(r.Stdout)); it.hasNext();) {
    const auto m = it.next();
    // Pages are numbered from 1 and the array from 0. The bound is checked with ASSERT because
    // sizes[page] is read right after it.
    const int page = m.captured(1).toInt() - 1;
    ASSERT_LT(page, 4);
    EXPECT_NEAR(m.captured(2).toDouble(), ZrLengthToPt(TzrLength(sizes[page].width())), 1.0) << page;
    EXPECT_NEAR(m.captured(3).toDouble(), ZrLengthToPt(TzrLength(sizes[page].height())), 1.0) << page;
    ++seen;
  }
  // If the output had another form, nothing would match and the loop would compare nothing, so all
  // four lines must have been seen.
  EXPECT_EQ(seen, 4);
}

// Translates to the short names ZrImageFormat returns. Other types give an empty string, which is
// also our answer for unknown data, so both sides can be compared directly. BMP has two entries
// because file may use either name.
QString FormatOfMime(const QString& AMime)
{
  static const std::map<QString, QString> kMap = {
    {QStringLiteral("image/png"), QStringLiteral("png")},     {QStringLiteral("image/jpeg"), QStringLiteral("jpeg")},
    {QStringLiteral("image/gif"), QStringLiteral("gif")},     {QStringLiteral("image/bmp"), QStringLiteral("bmp")},
    {QStringLiteral("image/x-ms-bmp"), QStringLiteral("bmp")}, {QStringLiteral("image/webp"), QStringLiteral("webp")},
    {QStringLiteral("image/svg+xml"), QStringLiteral("svg")},
  };
  const auto hit = kMap.find(AMime);
  return hit == kMap.end() ? QString() : hit->second;
}

// With -b the answer holds no file name, and trimmed() removes the line break, so the result can
// be used as a map key.
QString FileMime(const QString& APath)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("file"), {QStringLiteral("-b"), QStringLiteral("--mime-type"), APath});
  EXPECT_EQ(r.ExitCode, 0);
  return QString::fromLatin1(r.Stdout).trimmed();
}

TEST(ReportOracle, ImageFormatAgreesWithFileOnCorpus)
{
  FV_REQUIRE_TOOL("file");
  QStringList files;
  QDirIterator jpegs(FvTestCorpusDir() + QStringLiteral("/libjpeg-turbo-testimages"), QDir::Files, QDirIterator::Subdirectories);
  while (jpegs.hasNext()) files << jpegs.next();
  // An absent corpus must fail here, otherwise the pictures of the tree alone could satisfy the
  // count at the end.
  ASSERT_FALSE(files.isEmpty());
  // The tree's own pictures; the fuzz folders hold deliberately broken files.
  QDirIterator tree(QStringLiteral(FV_SOURCE_DIR), {QStringLiteral("*.png"), QStringLiteral("*.svg")}, QDir::Files,
                    QDirIterator::Subdirectories);
  while (tree.hasNext()) {
    const QString f = tree.next();
    if (!f.contains(QLatin1String("/build")) && !f.contains(QLatin1String("fuzz"))) files << f;
  }
  int pictures = 0;
  for (const QString& f : files) {
    const QString ours = ZrImageFormat(FvTestReadFile(f));
    EXPECT_EQ(ours, FormatOfMime(FileMime(f))) << f.toStdString();
    // Files both sides call no picture also agree, so only recognised ones are counted. A detector
    // that always gave up could not reach the count.
    pictures += !ours.isEmpty();
  }
  EXPECT_GT(pictures, 20);
}

struct THeadCase {
  const char* Name;
  QByteArray Head;
  const char* Ours;
  const char* FileMime;  // what file says of the same bytes
};

// Heads containing zero bytes state their length, because QByteArray would otherwise stop at the
// first zero: the JPEG head would end after four bytes. An empty expected format means not
// recognised.
const THeadCase kHeadCases[] = {
  {"Jpeg12", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12), "jpeg", "image/jpeg"},
  {"Gif12", QByteArray("GIF89a\x01\x00\x01\x00\x00\x00", 12), "gif", "image/gif"},
  {"Webp12", QByteArray("RIFF\x24\x00\x00\x00WEBP", 12), "webp", "image/webp"},
  {"Svg12", QByteArray("<svg></svg>\n"), "svg", "image/svg+xml"},
  {"WordBeforeSvg", QByteArray("hello <svg xmlns=\"http://www.w3.org/2000/svg\"></svg>\n"), "", "text/plain"},
  {"Text12", QByteArray("plain text!\n"), "", "text/plain"},
  // Eleven bytes are too few for us whatever they hold; file still names a JPEG or GIF start.
  {"Jpeg11", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11), "", "image/jpeg"},
  {"Gif11", QByteArray("GIF89a\x01\x00\x01\x00\x00", 11), "", "image/gif"},
  // A PNG signature alone: file wants the IHDR chunk behind it, we go by the signature.
  {"PngSignature12", QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12), "png", "application/octet-stream"},
  {"PngSignature11", QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00", 11), "", "application/octet-stream"},
};

class ReportImageHeadOracleTest : public testing::TestWithParam<THeadCase> {};

TEST_P(ReportImageHeadOracleTest, OursAndFile)
{
  FV_REQUIRE_TOOL("file");
  const THeadCase& c = GetParam();
  // The name has no picture extension, so the bytes are all there is to judge by.
  const QString path = FvTestTempDir() + QStringLiteral("/head-") + QLatin1String(c.Name);
  ASSERT_TRUE(FvTestWriteFile(path, c.Head));
  const QString mime = FileMime(path);
  EXPECT_EQ(mime, QLatin1String(c.FileMime));
  EXPECT_EQ(ZrImageFormat(c.Head), QLatin1String(c.Ours));
  // Where file names a picture type and the head is long enough for us, both agree.
  if (c.Head.size() >= 12 && !FormatOfMime(mime).isEmpty()) {
    // This holds for the twelve-byte JPEG, GIF, WebP and SVG heads. The shorter heads and the bare
    // PNG signature stay out, since there the two answers differ on purpose.
    EXPECT_EQ(ZrImageFormat(c.Head), FormatOfMime(mime));
  }
}

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Report, ReportImageHeadOracleTest, testing::ValuesIn(kHeadCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// SVG has no fixed signature, so the tag has to be found behind a byte order mark, white space and
// an XML declaration, in capitals as well.
TEST(ReportImageFormat, SvgAfterSignatureAndLineBreak)
{
  EXPECT_EQ(ZrImageFormat(QByteArray("\xEF\xBB\xBF\n<?xml version=\"1.0\"?>\n<SVG xmlns=\"x\"/>")), QStringLiteral("svg"));
  EXPECT_EQ(ZrImageFormat(QByteArray("\xEF\xBB\xBF \t\r\n<svg/>        ")), QStringLiteral("svg"));
  // The declaration takes 21 bytes, so the tag starts at offset 5021.
  QByteArray late = "<?xml version=\"1.0\"?>" + QByteArray(5000, ' ') + "<svg/>";
  EXPECT_EQ(ZrImageFormat(late), QString());  // beyond the first 4096 bytes
  // Two letters and ten zeros make exactly twelve bytes, the shortest head that is accepted. The
  // RIFF case below shows that the container's name alone does not make a WebP.
  EXPECT_EQ(ZrImageFormat(QByteArray("BM") + QByteArray(10, '\0')), QStringLiteral("bmp"));
  EXPECT_EQ(ZrImageFormat(QByteArray("RIFF\0\0\0\0WAVE", 12)), QString());
}

}  // namespace
