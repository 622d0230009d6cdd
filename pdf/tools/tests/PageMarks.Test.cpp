// Headers, footers, Bates numbers, watermarks and backgrounds: positions judged by
// pdftotext -bbox-layout, removal by pixel-exact pdftoppm renders (compare -metric AE), front
// and behind by crops (ImageMagick), structure by qpdf --check.

#include "pdf/tools/Folvane.PageMarks.h"

#include "pdf/text/Folvane.Content.h"
#include "platform/testing/FvTestUtil.h"

#include <QMultiHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// APages A4 pages, each with a black block in the middle and a line of text.
std::unique_ptr<TpdfDocument> MakeDoc(int APages)
{
  auto doc = std::make_unique<TpdfDocument>();
  for (int i = 0; i < APages; ++i) {
    TpdfPage* page = doc->InsertPage(i, TpdfRect{0, 0, 595, 842});
    // The block is centred on the page: 200 + 195 / 2 = 297.5 and 300 + 242 / 2 = 421. A watermark
    // through the middle must cross it, which the front and behind test relies on.
    page->SetContentData(QStringLiteral("q 0 g 200 300 195 242 re f Q BT /F1 20 Tf 72 700 Td (Body %1) Tj ET").arg(i + 1).toLatin1(), true);
    auto fonts = std::make_unique<TpdfDict>();
    auto font = std::make_unique<TpdfDict>();
    font->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
    font->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
    font->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
    fonts->Put(QStringLiteral("F1"), std::move(font));
    page->ResourcesForWrite()->Put(QStringLiteral("Font"), std::move(fonts));
  }
  return doc;
}

// Uses EXPECT because ASSERT needs a function returning void; after a failed write the path is
// still returned. Tests pass distinct names so that one saved state does not overwrite another.
QString Save(TpdfDocument& ADoc, const QString& AName)
{
  const QString file = FvTestTempDir() + u'/' + AName;
  EXPECT_TRUE(FvTestWriteFile(file, ADoc.SaveToBytes()));
  return file;
}

void ExpectQpdfClean(const QString& AFile)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), AFile});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData() << r.Stderr.constData();
}

// Points measured from the top left corner with y growing downwards, unlike PDF page space: a
// baseline 24 above the bottom of an 842 pt page lies at y = 818.
struct TWord {
  double XMin, YMin, XMax, YMax;
};

// The words of page APage (1-based) from pdftotext -bbox-layout, keyed by text.
QMultiHash<QString, TWord> Words(const QString& AFile, int APage)
{
  const QString page = QString::number(APage);
  const QByteArray html =
      FvTestRunTool(QStringLiteral("pdftotext"), {"-bbox-layout", "-f", page, "-l", page, AFile, "-"}).Stdout;
  // A multi hash, because the same word can occur more than once on a page.
  QMultiHash<QString, TWord> words;
  // The text is taken as it stands in the HTML, so a character such as & would appear as its
  // entity in the key.
  static const QRegularExpression re(QStringLiteral(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
  for (auto it = re.globalMatch(QString::fromUtf8(html)); it.hasNext();) {
    const auto m = it.next();
    words.insert(m.captured(5), {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                                 m.captured(4).toDouble()});
  }
  return words;
}

// Operators q and Q of the page content; the first operator other than q.
std::pair<int, int> StateBalance(TpdfPage* APage, QString* AFirst = nullptr)
{
  // AFirst must come in empty, since emptiness is what marks the first operator as not yet found.
  // It receives the operator and its first name operand, for example "BDC Artifact".
  TpdfContentParser parser(APage->ContentData());
  int q = 0, Q = 0;
  QString op;
  while (parser.Next(op)) {
    if (op == u"q") ++q;
    else if (op == u"Q") ++Q;
    else if (AFirst && AFirst->isEmpty()) *AFirst = op + u' ' + parser.Name(0);
  }
  return {q, Q};
}

// At 36 dpi one point is half a pixel, so an A4 page is about 298 x 421 px and crop positions are
// half the point positions. Two renderings that are compared need different names, or the second
// replaces the first.
QString Render(const QString& APdf, const QString& AName, int APage = 1)
{
  const QString out = FvTestTempDir() + u'/' + AName;
  const QString page = QString::number(APage);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftoppm"),
                                        {"-r", "36", "-png", "-singlefile", "-f", page, "-l", page, APdf, out});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  return out + ".png";
}

// Mean red and blue (0..1) of a crop of the rendered page (pixels at 36 dpi).
std::pair<double, double> MeanRedBlue(const QString& APng, const QString& AGeometry)
{
  // +repage drops the offset left by the crop. The two means come back separated by a space; a
  // missing one reads as 0.
  const QStringList v = QString::fromUtf8(FvTestRunTool(QStringLiteral("convert"),
                                                        {APng, "-crop", AGeometry, "+repage", "-format",
                                                         "%[fx:mean.r] %[fx:mean.b]", "info:"})
                                              .Stdout)
                            .split(u' ');
  return {v.value(0).toDouble(), v.value(1).toDouble()};
}

// The AE metric is the number of differing pixels, printed to stderr; "0" means the two renderings
// are identical.
QByteArray AbsoluteError(const QString& A, const QString& B)
{
  return FvTestRunTool(QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("AE"), A, B, QStringLiteral("null:")})
      .Stderr.trimmed();
}

struct TExpandCase {
  const char* Name;
  const char* Template;
  // Index counts from 0, so 2 of 12 becomes "Seite 3 von 12". Bates is the finished number to
  // print, and Digits its minimum width.
  int32_t Index, Count, Bates, Digits;
  const char* Expected;
};

class PageMarksExpandTest : public ::testing::TestWithParam<TExpandCase> {};

TEST_P(PageMarksExpandTest, Placeholders)
{
  const TExpandCase& c = GetParam();
  TpdfHeaderFooter s = TpdfHeaderFooter::Default();
  s.BatesPrefix = QStringLiteral("ABC");
  s.BatesDigits = c.Digits;
  s.FileName = QStringLiteral("akte.pdf");
  s.Title = QStringLiteral("Vertrag");
  // The date is passed in, so the result does not depend on the day of the run. Day and month
  // differ, so a swap would show.
  EXPECT_EQ(PdfExpandHeaderFooter(QString::fromUtf8(c.Template), s, c.Index, c.Count, c.Bates, QDate(2024, 3, 7)),
            QString::fromUtf8(c.Expected));
}

// The Bates row pairs page index 4 with number 2 and expects ABC000002: the number does not follow
// the page. BatesNotCut shows that digits only pad, as 1234567 stays whole at width 3. In
// CaseSensitive the unknown <<seite>> stays as typed, while two adjacent placeholders at index 6
// give "77".
INSTANTIATE_TEST_SUITE_P(
    Cases, PageMarksExpandTest,
    ::testing::Values(TExpandCase{"PageOfPages", "Seite <<Seite>> von <<Seiten>>", 2, 12, 1, 6, "Seite 3 von 12"},
                      TExpandCase{"English", "<<Page>>/<<Pages>>", 0, 5, 1, 6, "1/5"},
                      TExpandCase{"Dates", "<<Datum>> <<Date>>", 0, 1, 1, 6, "07.03.2024 2024-03-07"},
                      TExpandCase{"FileAndTitle", "<<Datei>> <<File>> <<Titel>> <<Title>>", 0, 1, 1, 6,
                                  "akte.pdf akte.pdf Vertrag Vertrag"},
                      TExpandCase{"Bates", "<<Bates>>", 4, 12, 2, 6, "ABC000002"},
                      TExpandCase{"BatesNotCut", "<<Bates>>", 0, 1, 1234567, 3, "ABC1234567"},
                      TExpandCase{"CaseSensitive", "<<seite>> <<Seite>><<Seite>>", 6, 9, 1, 6, "<<seite>> 77"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(PageMarksTest, HeaderFooterAndBatesAtTheirPositions)
{
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("qpdf");
  auto doc = MakeDoc(12);
  TpdfHeaderFooter s = TpdfHeaderFooter::Default();
  s.HeaderLeft = QStringLiteral("<<Bates>>");
  s.HeaderRight = QStringLiteral("<<Title>>");
  s.FooterCenter = QStringLiteral("Seite <<Seite>> von <<Seiten>>");
  // Spaces alone count as an empty slot, so this one must add nothing to the page.
  s.FooterRight = QStringLiteral("   ");
  s.Title = QStringLiteral("Akte");
  s.BatesPrefix = QStringLiteral("ABC");
  // Page indices count from 0 here, while the poppler tools count from 1: indices 2, 3, 4 are the
  // pages 3 to 5 checked below.
  PdfAddHeaderFooter(*doc, s, {2, 3, 4});
  // Index 20 lies outside the 12 pages and must raise an error rather than be skipped.
  EXPECT_THROW(PdfAddHeaderFooter(*doc, s, {20}), EpdfError);
  EXPECT_FALSE(doc->GetPage(1)->ContentData().contains("FVTool"));
  // Blank slots write no marker: one for each of the three slots with text.
  EXPECT_EQ(doc->GetPage(2)->ContentData().count("/FVTool /HeaderFooter"), 3);
  const QString file = Save(*doc, QStringLiteral("headerfooter.pdf"));
  ExpectQpdfClean(file);
  for (int page = 3; page <= 5; ++page) {
    SCOPED_TRACE(page);
    const auto words = Words(file, page);
    // Bates numbers run over the stamped pages, not over the document: page 3 is the first one
    // stamped and carries ABC000001, page 5 carries ABC000003.
    const QString bates = QStringLiteral("ABC%1").arg(page - 2, 6, 10, QLatin1Char('0'));
    ASSERT_TRUE(words.contains(bates)) << bates.toStdString();
    // Header baseline 842 - 24 - 9 from the top is 33; the word box ends just below it.
    const TWord b = words.value(bates);
    EXPECT_NEAR(b.XMin, 36, 0.6);
    EXPECT_GT(b.YMax, 33 - 0.5);
    EXPECT_LT(b.YMax, 33 + 3.5);
    const TWord t = words.value(QStringLiteral("Akte"));
    // Right-aligned text is judged by its right edge, 595 - 36 = 559, whatever its width.
    EXPECT_NEAR(t.XMax, 595 - 36, 0.6);
    EXPECT_NEAR(t.YMax, b.YMax, 0.1);
    // Footer baseline 24 above the bottom; the centre words are centred around 297.5.
    const TWord seite = words.value(QStringLiteral("Seite")), total = words.value(QStringLiteral("12"));
    EXPECT_GT(seite.YMax, 842 - 24 - 0.5);
    EXPECT_LT(seite.YMax, 842 - 24 + 3.5);
    // "Seite" opens the line and "12" closes it, so the mean of their outer edges is the centre of
    // the whole line.
    EXPECT_NEAR((seite.XMin + total.XMax) / 2, 297.5, 0.6);
    EXPECT_TRUE(words.contains(QString::number(page)));
  }
  EXPECT_TRUE(Words(file, 2).values(QStringLiteral("Seite")).isEmpty());
}

TEST(PageMarksTest, RemovalRestoresPagesPixelExact)
{
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("compare");
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdftotext");
  auto doc = MakeDoc(2);
  const QString before = Save(*doc, QStringLiteral("marks-before.pdf"));
  TpdfHeaderFooter s = TpdfHeaderFooter::Default();
  s.FooterCenter = QStringLiteral("<<Page>>");
  s.HeaderLeft = QStringLiteral("Kopf");
  PdfAddHeaderFooter(*doc, s, {});
  TpdfWatermark w = TpdfWatermark::Default();
  w.Text = QStringLiteral("ENTWURF");
  PdfAddWatermark(*doc, w, {});
  w.Behind = true;
  // The second page now has two watermarks and the first has one. Removal below still returns 2,
  // so it counts changed pages, not marks.
  PdfAddWatermark(*doc, w, {1});
  PdfAddBackground(*doc, 0.8, 0.9, 1, {});
  for (int i = 0; i < 2; ++i) {
    const auto [q, Q] = StateBalance(doc->GetPage(i));
    EXPECT_EQ(q, Q) << i;
  }
  const QString stamped = Save(*doc, QStringLiteral("marks-stamped.pdf"));
  ExpectQpdfClean(stamped);
  // Proves that stamping changed the picture; without it, the equality at the end would also hold
  // if nothing had ever been drawn.
  EXPECT_NE(AbsoluteError(Render(before, QStringLiteral("m-b1")), Render(stamped, QStringLiteral("m-s1"))), "0");

  // Watermarks alone: the header stays.
  EXPECT_EQ(PdfRemoveToolContent(*doc, PdfToolKindBit(tkWatermark)), 2);
  const QString partly = Save(*doc, QStringLiteral("marks-partly.pdf"));
  EXPECT_TRUE(Words(partly, 1).contains(QStringLiteral("Kopf")));
  EXPECT_FALSE(Words(partly, 1).contains(QStringLiteral("ENTWURF")));

  // Header, footer and background were still on both pages, hence 2; the repeated call finds
  // nothing left and returns 0.
  EXPECT_EQ(PdfRemoveToolContent(*doc, PdfToolKindsAll), 2);
  EXPECT_EQ(PdfRemoveToolContent(*doc, PdfToolKindsAll), 0);
  const QString after = Save(*doc, QStringLiteral("marks-after.pdf"));
  ExpectQpdfClean(after);
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const QString n = QString::number(page);
    // Compares against the file saved before any stamping, so traces of marks that alter a pixel
    // at 36 dpi would show.
    EXPECT_EQ(AbsoluteError(Render(before, QStringLiteral("r-b") + n, page), Render(after, QStringLiteral("r-a") + n, page)), "0");
  }
}

TEST(PageMarksTest, WatermarkAndBackgroundInFrontAndBehind)
{
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("convert");
  FV_REQUIRE_TOOL("qpdf");
  auto doc = MakeDoc(2);
  TpdfWatermark w = TpdfWatermark::Default();
  w.Text = QStringLiteral("MMMMMM");
  // Opaque pure red on a black block: red in the crop can only come from text lying in front.
  w.Color[0] = 1;
  w.Color[1] = w.Color[2] = 0;
  w.Opacity = 1;
  w.Angle = 0;
  PdfAddWatermark(*doc, w, {0});
  w.Behind = true;
  PdfAddWatermark(*doc, w, {1});
  // Added after the watermark that lies behind, yet the red text must still show beside the block.
  // So the background has to go beneath the earlier mark, not just beneath the page's own content.
  PdfAddBackground(*doc, 0, 0, 1, {1});
  QString first;
  const auto [q, Q] = StateBalance(doc->GetPage(1), &first);
  EXPECT_EQ(q, Q);
  // Marks behind the page must precede its own operators, so the first one other than q opens the
  // tool's artifact section.
  EXPECT_EQ(first, QStringLiteral("BDC Artifact"));
  const QString file = Save(*doc, QStringLiteral("marks-behind.pdf"));
  ExpectQpdfClean(file);
  // At 36 dpi the block spans x 100..197, y 150..271 (from the top); the text runs through the
  // middle of the page, y about 210.
  const QString front = Render(file, QStringLiteral("wm-front"), 1), behind = Render(file, QStringLiteral("wm-behind"), 2);
  // Covers x 118 to 178 and y 200 to 220, fully inside the block, so the page colour cannot leak
  // into the mean.
  const QString inBlock = QStringLiteral("60x20+118+200");
  // Letters fill only part of the crop, so the mean stays well below 1; the bare block would give
  // 0.
  EXPECT_GT(MeanRedBlue(front, inBlock).first, 0.2);
  EXPECT_LT(MeanRedBlue(behind, inBlock).first, 0.01);
  EXPECT_LT(MeanRedBlue(behind, inBlock).second, 0.01);
  // Beside the block the text (behind) and the blue background show.
  EXPECT_GT(MeanRedBlue(behind, QStringLiteral("30x20+50+200")).first, 0.05);
  // This crop ends 60 px, or 120 pt, from the top. The body line has its baseline at 842 - 700 =
  // 142 pt, so it stays outside and nearly pure blue can be expected.
  EXPECT_GT(MeanRedBlue(behind, QStringLiteral("40x40+20+20")).second, 0.99);
}

TEST(PageMarksTest, AutomaticWatermarkSizeIsClamped)
{
  // The four results fit 70 * second / first, held between 8 and 300: 70 * 1000 / 500 = 140, 70 *
  // 10 / 500 = 1.4 is raised to 8, and 70 * 100000 / 100 = 70000 is cut to 300.
  EXPECT_DOUBLE_EQ(PdfWatermarkAutoSize(500, 1000), 140);
  EXPECT_DOUBLE_EQ(PdfWatermarkAutoSize(500, 10), 8);
  EXPECT_DOUBLE_EQ(PdfWatermarkAutoSize(100, 100000), 300);
  // A first argument of 0 must not end in a division by zero; the result equals that for 1.
  EXPECT_DOUBLE_EQ(PdfWatermarkAutoSize(0, 1), 70);
}

}  // namespace
