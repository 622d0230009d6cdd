// Presentation import: the colour arithmetic against Python's colorsys, hostile packages (zip
// bombs, endless group nesting, missing parts), and the fixtures of tests/data/pptx set into
// PDF and judged against LibreOffice's conversion of the same files (pdfinfo, pdftotext and
// a 4x shrunk rendering compared by PSNR). make-fixtures.py there rebuilds fixtures and references.
#include "pdf/convert/Folvane.Pptx.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/write/Folvane.Images.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/zip/FvZip.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString kData = QStringLiteral(FV_SOURCE_DIR "/pdf/convert/tests/data/pptx/");

// ------------------------------------------------------------------------------ colours

struct TColorCase {
  const char* Name;
  const char* Hex;
  const char* Kind;  // empty: HSL round trip only
  // In thousandths of a percent, as the presentation format writes it: 75000 is 75 %.
  double Value;
};

class PptxColorMath : public testing::TestWithParam<TColorCase> {};

// Python works out each row on its own, and both the split into hue, saturation and lightness and
// the resulting colour must agree with it to 1e-12. A row without a kind goes to HSL and back
// instead and must also return the colour it began with.
TEST_P(PptxColorMath, AgreesWithColorsys) {
  const TColorCase& c = GetParam();
  FV_REQUIRE_TOOL("python3");
  // colorsys uses the order hue, lightness, saturation, so the script's last line swaps them into
  // the H, S, L order that PptxRgbToHsl fills. lumMod scales the lightness and lumOff adds to it,
  // while tint and shade work on the channels themselves: black at tint 50000 gives 0 x 0.5 + 0.5
  // = 0.5 in each. repr prints enough digits to restore the double, which the narrow tolerance
  // needs.
  const QString script = QStringLiteral(
      "import colorsys,sys\n"
      "h=sys.argv[1];k=sys.argv[2];f=float(sys.argv[3])/100000\n"
      "r,g,b=[int(h[i:i+2],16)/255 for i in (0,2,4)]\n"
      "H,L,S=colorsys.rgb_to_hls(r,g,b)\n"
      "cl=lambda v:min(1.0,max(0.0,v))\n"
      "if k=='lumMod': o=colorsys.hls_to_rgb(H,cl(L*f),S)\n"
      "elif k=='lumOff': o=colorsys.hls_to_rgb(H,cl(L+f),S)\n"
      "elif k=='tint': o=[cl(v*f+(1-f)) for v in (r,g,b)]\n"
      "elif k=='shade': o=[cl(v*f) for v in (r,g,b)]\n"
      "else: o=colorsys.hls_to_rgb(H,L,S)\n"
      "print(' '.join(repr(v) for v in (H,S,L)+tuple(o)))\n");
  // The value travels as text with QString::number's six significant digits, which is enough for
  // the rows below up to 150000; a finer value would reach Python rounded.
  const TFvToolResult py = FvTestRunTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, QString::fromLatin1(c.Hex),
                                                                     QString::fromLatin1(c.Kind), QString::number(c.Value)});
  ASSERT_EQ(py.ExitCode, 0) << py.Stderr.toStdString();
  const QStringList v = QString::fromUtf8(py.Stdout).split(u' ', Qt::SkipEmptyParts);
  ASSERT_EQ(v.size(), 6);
  const std::vector<double> rgb = PptxHexColor(QString::fromLatin1(c.Hex));
  ASSERT_EQ(rgb.size(), 3u);
  double h, s, l;
  PptxRgbToHsl(rgb[0], rgb[1], rgb[2], h, s, l);
  EXPECT_NEAR(h, v[0].toDouble(), 1e-12);
  EXPECT_NEAR(s, v[1].toDouble(), 1e-12);
  EXPECT_NEAR(l, v[2].toDouble(), 1e-12);
  std::vector<double> out(3);
  if (*c.Kind) {
    out = PptxTransformColor(rgb, QString::fromLatin1(c.Kind), c.Value);
  } else {
    PptxHslToRgb(h, s, l, out[0], out[1], out[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[size_t(i)], rgb[size_t(i)], 1e-12);
  }
  ASSERT_EQ(out.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[size_t(i)], v[3 + i].toDouble(), 1e-12) << "channel " << i;
}

// The round trips cover a largest red, green or blue channel, ties such as the equal green and
// blue of 2E8B8B, and grey, where hue and saturation have nothing to divide by. F4B183 has a
// lightness above one half, where the saturation formula changes. BFBFBF has lightness 0.749, and
// 150 % of it is 1.12, which is cut to 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, PptxColorMath,
    testing::Values(TColorCase{"RoundTripRed", "FF0000", "", 0}, TColorCase{"RoundTripTeal", "2E8B8B", "", 0},
                    TColorCase{"RoundTripGrey", "808080", "", 0}, TColorCase{"RoundTripBlueMax", "4472C4", "", 0},
                    TColorCase{"RoundTripGreenMax", "70AD47", "", 0}, TColorCase{"RoundTripLight", "F4B183", "", 0},
                    TColorCase{"RoundTripMagenta", "C000C0", "", 0},
                    TColorCase{"LumMod75Red", "FF0000", "lumMod", 75000}, TColorCase{"LumMod60Accent", "4472C4", "lumMod", 60000},
                    TColorCase{"LumMod150Clamps", "BFBFBF", "lumMod", 150000},
                    TColorCase{"LumOff40Accent", "4472C4", "lumOff", 40000},
                    TColorCase{"LumOffNegative", "ED7D31", "lumOff", -25000},
                    TColorCase{"LumOffClampsWhite", "FFC000", "lumOff", 90000},
                    TColorCase{"Tint50Black", "000000", "tint", 50000}, TColorCase{"Tint40Orange", "ED7D31", "tint", 40000},
                    TColorCase{"Shade50White", "FFFFFF", "shade", 50000}, TColorCase{"Shade75Green", "70AD47", "shade", 75000},
                    TColorCase{"Shade120Clamps", "A5A5A5", "shade", 120000}),
    [](const testing::TestParamInfo<TColorCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(PptxColor, HexNeedsSixDigits) {
  // A colour that cannot be read comes back as an empty vector. The text with the plus sign has
  // six characters and would pass a length check followed by an ordinary number parse, so each
  // character must be a hex digit.
  EXPECT_TRUE(PptxHexColor(QStringLiteral("12345")).empty());
  EXPECT_TRUE(PptxHexColor(QStringLiteral("+12345")).empty());
  EXPECT_TRUE(PptxHexColor(QStringLiteral("12345G")).empty());
  EXPECT_EQ(PptxHexColor(QStringLiteral("ff8000")), (std::vector<double>{1, 128 / 255.0, 0}));
}

// ------------------------------------------------------------------------------ packages

const char* kNs = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                  "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                  "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// Ids follow the order of the targets from rId1 on. Each entry has the same dummy type, so the
// importer has to reach layouts, masters and pictures without relying on it.
QString Rels(const QStringList& ATargets) {
  QString r = QStringLiteral("<Relationships>");
  for (int i = 0; i < ATargets.size(); ++i)
    r += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"x\" Target=\"%2\"/>").arg(i + 1).arg(ATargets[i]);
  return r + QStringLiteral("</Relationships>");
}

// A package of the given slides (spTree contents), without layouts, masters or themes.
QByteArray Package(const QStringList& ASlides, const QString& ASize = QString()) {
  // Names and data are parallel lists and must grow together. The presentation part stands first,
  // which the size tests below rely on, as WithDeclaredSize changes the first entry of the
  // archive.
  QStringList names{QStringLiteral("ppt/presentation.xml"), QStringLiteral("ppt/_rels/presentation.xml.rels")};
  QString ids;
  QStringList targets;
  for (int i = 0; i < ASlides.size(); ++i) {
    // Slide i has id 256 + i and relationship rId(i + 1); Rels numbers the targets the same way,
    // so ids, relationships and parts stay in step.
    ids += QStringLiteral("<p:sldId id=\"%1\" r:id=\"rId%2\"/>").arg(256 + i).arg(i + 1);
    targets << QStringLiteral("slides/slide%1.xml").arg(i + 1);
  }
  QList<QByteArray> datas{
      QStringLiteral("<p:presentation %1><p:sldIdLst>%2</p:sldIdLst>%3</p:presentation>").arg(QLatin1String(kNs), ids, ASize).toUtf8(),
      Rels(targets).toUtf8()};
  for (int i = 0; i < ASlides.size(); ++i) {
    names << QStringLiteral("ppt/slides/slide%1.xml").arg(i + 1);
    datas << QStringLiteral("<p:sld %1><p:cSld><p:spTree>%2</p:spTree></p:cSld></p:sld>").arg(QLatin1String(kNs), ASlides[i]).toUtf8();
  }
  return ZipWrite(names, datas);
}

// A filled square of 10 points, 127000 units at 12700 a point, at the top edge of the slide. Its
// colour serves as a marker: FF0000 shows up in the content stream as 1 0 0 rg.
QString Box(const QString& AHex, int AX = 0) {
  return QStringLiteral("<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"b\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>"
                        "<a:xfrm><a:off x=\"%1\" y=\"0\"/><a:ext cx=\"127000\" cy=\"127000\"/></a:xfrm>"
                        "<a:solidFill><a:srgbClr val=\"%2\"/></a:solidFill></p:spPr></p:sp>")
      .arg(AX)
      .arg(AHex);
}

// Builds the nesting with plain loops and reserves the full length at once, as the tests go down
// to 200,000 levels and the string would otherwise be regrown again and again.
QString Nested(const QString& AOpen, const QString& AClose, int ADepth, const QString& AInner) {
  QString s;
  s.reserve((AOpen.size() + AClose.size()) * ADepth + AInner.size());
  for (int i = 0; i < ADepth; ++i) s += AOpen;
  s += AInner;
  for (int i = 0; i < ADepth; ++i) s += AClose;
  return s;
}

const QString kGroupOpen = QStringLiteral("<p:grpSp><p:nvGrpSpPr/><p:grpSpPr/>");
const QString kGroupClose = QStringLiteral("</p:grpSp>");
// There is no mc:Choice beside the fallback, so the shapes inside are reached only by going down
// into mc:Fallback.
const QString kAltOpen = QStringLiteral("<mc:AlternateContent><mc:Fallback>");
const QString kAltClose = QStringLiteral("</mc:Fallback></mc:AlternateContent>");

// The five trees stand side by side on one slide. PptxMaxNesting levels of groups or of fallbacks
// still draw, PptxMaxNesting + 1 groups no longer do. The limit has to end the walk without
// throwing, as the page with the first two boxes is still expected.
TEST(Pptx, DeepGroupsAndFallbacksStopAtTheCap) {
  // Shapes just inside the cap are drawn (red, green); those past it are not (blue), and a
  // nesting far past any stack is walked without a crash.
  const QString slide = Nested(kGroupOpen, kGroupClose, PptxMaxNesting, Box(QStringLiteral("FF0000"))) +
                        Nested(kAltOpen, kAltClose, PptxMaxNesting, Box(QStringLiteral("00FF00"))) +
                        Nested(kGroupOpen, kGroupClose, PptxMaxNesting + 1, Box(QStringLiteral("0000FF"))) +
                        Nested(kAltOpen, kAltClose, 200000, Box(QStringLiteral("0000FF"))) +
                        Nested(kGroupOpen, kGroupClose, 200000, Box(QStringLiteral("0000FF")));
  TpdfDocument doc;
  PdfImportPptx(doc, Package({slide}));
  ASSERT_EQ(doc.PageCount(), 1);
  const QByteArray content = doc.GetPage(0)->ContentData();
  EXPECT_TRUE(content.contains("1 0 0 rg")) << content.left(400).toStdString();
  EXPECT_TRUE(content.contains("0 1 0 rg"));
  EXPECT_FALSE(content.contains("0 0 1 rg"));
}

// A small package that lists one slide of 2,000 empty shapes 1,001 times: the slide is drawn
// once. The same shapes on 1,001 slides of their own pass the work cap.
TEST(Pptx, RepeatedHeavySlideIsDrawnOnce) {
  QString shapes;
  for (int i = 0; i < 2000; ++i) shapes += QStringLiteral("<p:sp/>");
  QByteArray pkg = Package({shapes});
  TzipReader zip(pkg);
  QStringList names = zip.Names();
  QList<QByteArray> datas;
  QByteArray ids;
  // The new ids start at 300, clear of the 256 that Package gave its own slide, and they all point
  // at rId1. They go in front of the existing entry, which stays.
  for (int i = 0; i < 1001; ++i) ids += "<p:sldId id=\"" + QByteArray::number(300 + i) + "\" r:id=\"rId1\"/>";
  for (const QString& n : names) {
    QByteArray d = zip.Read(n);
    if (n == u"ppt/presentation.xml") d.replace("<p:sldIdLst>", "<p:sldIdLst>" + ids);
    datas << d;
  }
  TpdfDocument doc;
  PdfImportPptx(doc, ZipWrite(names, datas));
  EXPECT_EQ(doc.PageCount(), 1);
}

TEST(Pptx, HeavySlidesEndAtTheWorkCap) {
  QString shapes;
  for (int i = 0; i < 2000; ++i) shapes += QStringLiteral("<p:sp/>");
  TpdfDocument doc;
  // 1,001 slides of 2,000 shapes are 2,002,000. The page count after the error shows that the
  // first 1,000 slides fit under the cap and that it was passed on the last. The empty shapes
  // still count as work. The document is not rolled back, so a caller that catches the error holds
  // a partial import.
  EXPECT_THROW(PdfImportPptx(doc, Package(QStringList(1001, shapes))), EpdfError);
  EXPECT_EQ(doc.PageCount(), 1001);  // the pages inserted before stay, the last one unfinished
}

// Patches the central directory entry of the first file (sizes at offsets 20 and 24).
QByteArray WithDeclaredSize(QByteArray AZip, uint32_t ASize) {
  const qsizetype cd = AZip.indexOf(QByteArray("PK\x01\x02", 4));
  // The uncompressed size stands at offset 24 of the central entry and at offset 22 of the local
  // header, least significant byte first. Both get the same claim, so the two records agree: 100
  // becomes the bytes 64 00 00 00. The compressed size and the data keep their true values.
  for (int i = 0; i < 4; ++i) AZip[cd + 24 + i] = char((ASize >> (8 * i)) & 0xFF);
  const qsizetype local = AZip.indexOf(QByteArray("PK\x03\x04", 4));
  for (int i = 0; i < 4; ++i) AZip[local + 22 + i] = char((ASize >> (8 * i)) & 0xFF);
  return AZip;
}

TEST(Pptx, ZipBombsEndInTheZipError) {
  // An entry that claims 3 GiB is refused before anything is inflated.
  const QByteArray big = WithDeclaredSize(Package({Box(QStringLiteral("FF0000"))}), 0xC0000000u);
  TpdfDocument a;
  EXPECT_THROW(PdfImportPptx(a, big), EzipError);
  // An entry that claims 100 bytes but inflates to 64 MiB of zeros stops at its claim.
  const QByteArray zeros(64 * 1024 * 1024, '<');
  const QByteArray lying = WithDeclaredSize(ZipWrite({QStringLiteral("ppt/presentation.xml")}, {zeros}), 100);
  TpdfDocument b;
  EXPECT_THROW(PdfImportPptx(b, lying), EzipError);
  EXPECT_EQ(b.PageCount(), 0);
}

TEST(Pptx, MissingPartsAreSkippedOrRefused) {
  TpdfDocument none;
  try {
    PdfImportPptx(none, ZipWrite({QStringLiteral("ppt/slides/slide1.xml")}, {QByteArray("<p:sld/>")}));
    FAIL() << "no error";
  } catch (const EpdfError& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Keine PowerPoint-Präsentation (ppt/presentation.xml fehlt)."));
  }
  TpdfDocument notZip;
  EXPECT_THROW(PdfImportPptx(notZip, QByteArray("PK not really a zip")), EzipError);
  EXPECT_FALSE(PdfIsPptx(QByteArray("PK not really a zip")));

  // A slide id without its part, a picture whose part is missing or not an image, a
  // placeholder without any box and a table frame without a table: one page, the red box.
  QByteArray pkg = Package(
      {Box(QStringLiteral("FF0000")) +
       QStringLiteral("<p:pic><p:nvPicPr/><p:blipFill><a:blip r:embed=\"rId9\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
                      "<a:ext cx=\"12700\" cy=\"12700\"/></a:xfrm></p:spPr></p:pic>"
                      "<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:p><a:r><a:t>Weg</a:t></a:r></a:p></p:txBody></p:sp>"
                      "<p:graphicFrame><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></p:xfrm></p:graphicFrame>"),
       QString()});
  TzipReader zip(pkg);
  QStringList names;
  QList<QByteArray> datas;
  for (const QString& n : zip.Names()) {
    // The presentation still lists this slide, so dropping its part leaves a relationship that
    // leads nowhere; it must not add a page.
    if (n == u"ppt/slides/slide2.xml") continue;
    names << n;
    datas << zip.Read(n);
  }
  names << QStringLiteral("ppt/slides/_rels/slide1.xml.rels") << QStringLiteral("ppt/media/image1.emf");
  // Rels would number the target rId1, so it is renamed to the rId9 that the picture on the slide
  // refers to.
  datas << Rels({QStringLiteral("../media/image1.emf")}).replace(QStringLiteral("rId1"), QStringLiteral("rId9")).toUtf8()
        << QByteArray("\x01\x00\x00\x00 not an image", 20);
  TpdfDocument doc;
  PdfImportPptx(doc, ZipWrite(names, datas));
  ASSERT_EQ(doc.PageCount(), 1);
  const QByteArray content = doc.GetPage(0)->ContentData();
  EXPECT_TRUE(content.contains("1 0 0 rg"));
  // Do would draw a picture and BT begin text: neither the unreadable image nor the title without
  // a box may leave a trace, while the red box beside them is drawn.
  EXPECT_FALSE(content.contains("Do"));
  EXPECT_FALSE(content.contains("BT"));
}

TEST(Pptx, HiddenSlidesLeaveOneBlankPageOfTheSlideSize) {
  QByteArray pkg = Package({Box(QStringLiteral("FF0000"))}, QStringLiteral("<p:sldSz cx=\"12192000\" cy=\"6858000\"/>"));
  TzipReader zip(pkg);
  QStringList names = zip.Names();
  QList<QByteArray> datas;
  // The space after p:sld in the search text keeps p:sldId and p:sldIdLst in the presentation part
  // untouched.
  for (const QString& n : names) datas << zip.Read(n).replace("<p:sld ", "<p:sld show=\"0\" ");
  TpdfDocument doc;
  PdfImportPptx(doc, ZipWrite(names, datas));
  ASSERT_EQ(doc.PageCount(), 1);
  const TpdfRect box = doc.GetPage(0)->MediaBox();
  // 12192000 / 12700 = 960 and 6858000 / 12700 = 540 points. The size is taken from the
  // presentation, even though no slide is left to draw.
  EXPECT_DOUBLE_EQ(box.Right, 960);
  EXPECT_DOUBLE_EQ(box.Top, 540);
  EXPECT_FALSE(doc.GetPage(0)->ContentData().contains("rg"));
}

// One slide (720 x 540, no layout or theme) and what its content stream must and must not hold.
struct TDrawCase {
  const char* Name;
  const char* Slide;
  // Fragments of the content stream, matched as plain substrings, so number format and line breaks
  // must be exact.
  std::vector<const char*> Has;
  std::vector<const char*> HasNot;
};

class PptxDrawing : public testing::TestWithParam<TDrawCase> {};

TEST_P(PptxDrawing, Content) {
  const TDrawCase& c = GetParam();
  TpdfDocument doc;
  PdfImportPptx(doc, Package({QString::fromUtf8(c.Slide)}));
  ASSERT_EQ(doc.PageCount(), 1);
  // Shapes are placed in units of 1/12700 point from the top left, while the stream counts points
  // from the bottom left. A shape with its top at 0 and a height of 508000, 40 points, thus spans
  // 500 to 540 on this page.
  const QByteArray content = doc.GetPage(0)->ContentData();
  for (const char* h : c.Has) EXPECT_TRUE(content.contains(h)) << h << "\n" << content.toStdString();
  for (const char* h : c.HasNot) EXPECT_FALSE(content.contains(h)) << h << "\n" << content.toStdString();
}

// The parts are glued together as adjacent string literals, so the arguments have to be literals
// too; FILL and BODY may be empty ones.
#define FV_SP(GEOM, XFRM, FILL, BODY)                                                                        \
  "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" XFRM             \
  "<a:prstGeom prst=\"" GEOM "\"/>" FILL "</p:spPr>" BODY "</p:sp>"
// EXTRA follows the tag name directly and has to bring its own leading space, as in the flipV row.
#define FV_XFRM(X, Y, W, H, EXTRA) "<a:xfrm" EXTRA "><a:off x=\"" X "\" y=\"" Y "\"/><a:ext cx=\"" W "\" cy=\"" H "\"/></a:xfrm>"
#define FV_BLACK "<a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill>"

// LineFlipV: the box starts 10 points in and 20 down and measures 100 x 50, so it spans 470 to 520
// and the line runs from 10 470 to 110 520. GroupHalves: 200 points in a child space of 200 shrink
// to the group's 100, placed 100 down, so the lower edge is 540 - 100 - 100 = 340.
// NestedGroupsMultiply: 400 x 0.5 x 0.5 = 100. The table's first cell spans columns of 100 and 50
// points, hence 150, and the row grown to 60 ends at 480.
INSTANTIATE_TEST_SUITE_P(
    Rows, PptxDrawing,
    testing::Values(
        // 100 x 40 points: the head is 20 long and the shaft 20 thick.
        TDrawCase{"RightArrow", FV_SP("rightArrow", FV_XFRM("0", "0", "1270000", "508000", ""), FV_BLACK, ""),
                  {"0 510 m", "80 510 l", "80 500 l", "100 520 l", "80 540 l", "80 530 l", "0 530 l", "h\nf"}, {}},
        TDrawCase{"TriangleApexOnTop", FV_SP("triangle", FV_XFRM("0", "0", "1270000", "508000", ""), FV_BLACK, ""),
                  {"0 500 m", "100 500 l", "50 540 l"}, {}},
        // flipV: from the bottom-left to the top-right of the box.
        TDrawCase{"LineFlipV",
                  "<p:cxnSp><p:nvCxnSpPr/><p:spPr>" FV_XFRM("127000", "254000", "1270000", "635000", " flipV=\"1\"")
                  "<a:prstGeom prst=\"line\"/><a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln></p:spPr></p:cxnSp>",
                  {"1 0 0 RG", "2 w", "10 470 m", "110 520 l"}, {}},
        TDrawCase{"ConnectorNeverFilled",
                  "<p:cxnSp><p:nvCxnSpPr/><p:spPr>" FV_XFRM("0", "0", "127000", "127000", "")
                  "<a:prstGeom prst=\"rect\"/><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:ln><a:noFill/></a:ln></p:spPr></p:cxnSp>",
                  {}, {"1 0 0 rg"}},
        // A group whose child space is twice its box halves its children; a nested one again.
        TDrawCase{"GroupHalves",
                  "<p:grpSp><p:nvGrpSpPr/><p:grpSpPr><a:xfrm><a:off x=\"1270000\" y=\"1270000\"/><a:ext cx=\"1270000\" cy=\"1270000\"/>"
                  "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"2540000\" cy=\"2540000\"/></a:xfrm></p:grpSpPr>" FV_SP(
                      "rect", FV_XFRM("0", "0", "2540000", "2540000", ""), FV_BLACK, "") "</p:grpSp>",
                  {"100 340 100 100 re"}, {}},
        TDrawCase{"NestedGroupsMultiply",
                  "<p:grpSp><p:nvGrpSpPr/><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1270000\" cy=\"1270000\"/>"
                  "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"2540000\" cy=\"2540000\"/></a:xfrm></p:grpSpPr>"
                  "<p:grpSp><p:nvGrpSpPr/><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"2540000\" cy=\"2540000\"/>"
                  "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"5080000\" cy=\"5080000\"/></a:xfrm></p:grpSpPr>" FV_SP(
                      "rect", FV_XFRM("0", "0", "5080000", "5080000", ""), FV_BLACK, "") "</p:grpSp></p:grpSp>",
                  {"0 440 100 100 re"}, {}},
        // fontScale 62.5 %: 28 points are set at 17.5.
        TDrawCase{"AutofitScalesText",
                  FV_SP("rect", FV_XFRM("0", "0", "2540000", "1270000", ""), "",
                        "<p:txBody><a:bodyPr><a:normAutofit fontScale=\"62500\" lnSpcReduction=\"20000\"/></a:bodyPr>"
                        "<a:p><a:r><a:rPr sz=\"2800\"/><a:t>Klein</a:t></a:r></a:p></p:txBody>"),
                  {"17.5 Tf"}, {"28 Tf"}},
        TDrawCase{"OnlyBreaksDrawNothing",
                  FV_SP("rect", FV_XFRM("0", "0", "2540000", "1270000", ""), "",
                        "<p:txBody><a:bodyPr/><a:p><a:br/><a:br/></a:p></p:txBody>"),
                  {}, {"BT"}},
        // No accent (no theme): grey half-point borders; a 20-point row with four paragraphs
        // in one cell grows to min(4 x 21.6 + 7.2, 60) = 60 points.
        TDrawCase{"TableRowGrowsAndGreyBorders",
                  "<p:graphicFrame><p:nvGraphicFramePr/><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></p:xfrm><a:graphic><a:graphicData>"
                  "<a:tbl><a:tblPr firstRow=\"1\"><a:tableStyleId>{2D5ABB26-0587-4C30-8999-92F81FD0307C}</a:tableStyleId></a:tblPr>"
                  "<a:tblGrid><a:gridCol w=\"1270000\"/><a:gridCol w=\"635000\"/><a:gridCol w=\"635000\"/></a:tblGrid>"
                  "<a:tr h=\"254000\"><a:tc gridSpan=\"2\"><a:txBody><a:bodyPr/><a:p/><a:p/><a:p/><a:p><a:r><a:t>x</a:t></a:r></a:p></a:txBody></a:tc>"
                  "<a:tc hMerge=\"1\"/><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>y</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl>"
                  "</a:graphicData></a:graphic></p:graphicFrame>",
                  {"0.75 0.75 0.75 RG", "0.5 w", "0 480 150 60 re\nS", "150 480 50 60 re\nS"}, {"re\nB", "re\nf"}}),
    [](const testing::TestParamInfo<TDrawCase>& AInfo) { return std::string(AInfo.param.Name); });

// A slide on a layout and master with text styles: the title takes the master's title style
// and box, the body its bullets, and the footer the other-text style, so no bullet.
TEST(Pptx, PlaceholdersInheritFromLayoutAndMaster) {
  auto ph = [](const char* AType, const char* AIdx, const QString& ASpPr, const QString& AText) {
    return QStringLiteral("<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"p\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"%1\" idx=\"%2\"/></p:nvPr></p:nvSpPr>"
                          "<p:spPr>%3</p:spPr><p:txBody><a:bodyPr/><a:p>%4</a:p></p:txBody></p:sp>")
        .arg(QLatin1String(AType), QLatin1String(AIdx), ASpPr,
             AText.isEmpty() ? QString() : QStringLiteral("<a:r><a:t>%1</a:t></a:r>").arg(AText));
  };
  const QString box = QStringLiteral("<a:xfrm><a:off x=\"127000\" y=\"127000\"/><a:ext cx=\"6350000\" cy=\"1270000\"/></a:xfrm>");
  const QString tree = QStringLiteral("<p:cSld><p:spTree>%1</p:spTree></p:cSld>");
  const QString lvl = QStringLiteral("<a:lvl1pPr><a:buChar char=\"§\"/><a:defRPr sz=\"%1\"/></a:lvl1pPr>");
  // Sizes are in hundredths of a point. Title, body and other text get three different ones, 44,
  // 23 and 11, so each Tf in the page's stream tells which of the master's styles reached the
  // text. The bullet is given for the body alone.
  const QByteArray master =
      (QStringLiteral("<p:sldMaster %1>").arg(QLatin1String(kNs)) +
       tree.arg(ph("title", "", box, QString()) + ph("body", "1", box, QString()) + ph("ftr", "3", box, QString())) +
       QStringLiteral("<p:txStyles><p:titleStyle>%1</p:titleStyle><p:bodyStyle>%2</p:bodyStyle><p:otherStyle>"
                      "<a:lvl1pPr><a:defRPr sz=\"1100\"/></a:lvl1pPr></p:otherStyle></p:txStyles></p:sldMaster>")
           .arg(QStringLiteral("<a:lvl1pPr><a:buNone/><a:defRPr sz=\"4400\"/></a:lvl1pPr>"), lvl.arg(2300)))
          .toUtf8();
  // The layout knows only a title, without a box. The title's place therefore comes from the
  // master through the layout, and the body and footer, which the layout lacks, must be looked up
  // in the master as well.
  const QByteArray layout = (QStringLiteral("<p:sldLayout %1>").arg(QLatin1String(kNs)) + tree.arg(ph("title", "", QString(), QString())) +
                             QStringLiteral("</p:sldLayout>"))
                                .toUtf8();
  // ctrTitle has to find the title placeholder and obj the body with idx 1, though the type names
  // differ; the footer has the same type and index as in the master.
  const QByteArray slide =
      (QStringLiteral("<p:sld %1>").arg(QLatin1String(kNs)) +
       tree.arg(ph("ctrTitle", "", QString(), QStringLiteral("Titel")) + ph("obj", "1", QString(), QStringLiteral("Punkt")) +
                ph("ftr", "3", QString(), QStringLiteral("Fuss"))) +
       QStringLiteral("</p:sld>"))
          .toUtf8();
  TzipReader base(Package({QString()}));
  QStringList names;
  QList<QByteArray> datas;
  for (const QString& n : base.Names())
    if (n != u"ppt/slides/slide1.xml") {
      names << n;
      datas << base.Read(n);
    }
  names << QStringLiteral("ppt/slides/slide1.xml") << QStringLiteral("ppt/slides/_rels/slide1.xml.rels")
        << QStringLiteral("ppt/slideLayouts/slideLayout1.xml") << QStringLiteral("ppt/slideLayouts/_rels/slideLayout1.xml.rels")
        << QStringLiteral("ppt/slideMasters/slideMaster1.xml");
  // The same order as the names above. The relationships lead from the slide to the layout and
  // from there to the master.
  datas << slide << Rels({QStringLiteral("../slideLayouts/slideLayout1.xml")}).toUtf8() << layout
        << Rels({QStringLiteral("../slideMasters/slideMaster1.xml")}).toUtf8() << master;
  TpdfDocument doc;
  PdfImportPptx(doc, ZipWrite(names, datas));
  ASSERT_EQ(doc.PageCount(), 1);
  const QByteArray content = doc.GetPage(0)->ContentData();
  EXPECT_TRUE(content.contains(" 44 Tf")) << content.toStdString();
  EXPECT_TRUE(content.contains(" 23 Tf"));
  EXPECT_TRUE(content.contains(" 11 Tf"));
  // One bullet: before the body's point, none before the footer.
  const qsizetype tj = content.count(" Tj") + content.count(" TJ");
  EXPECT_EQ(tj, 4) << content.toStdString();  // Titel, bullet, Punkt, Fuss
}

// One PNG used as slide background, as picture and as a shape's picture fill is embedded
// once and drawn three times; the picture-filled shape gets its outline but no fill.
TEST(Pptx, PicturesDrawnAndSharedOnce) {
  const QByteArray png = PdfEncodePng(2, 2, QByteArray("\x80\x80\x80\xff").repeated(4), 0);
  const QString xfrm = QStringLiteral("<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"127000\" cy=\"127000\"/></a:xfrm>");
  const QString slide =
      QStringLiteral("<p:pic><p:nvPicPr/><p:blipFill><a:blip r:embed=\"rId1\"/></p:blipFill><p:spPr>%1</p:spPr></p:pic>"
                     "<p:sp><p:nvSpPr/><p:spPr>%1<a:blipFill><a:blip r:embed=\"rId1\"/></a:blipFill>"
                     "<a:ln><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:ln></p:spPr></p:sp>")
          .arg(xfrm);
  TzipReader base(Package({slide}));
  QStringList names;
  QList<QByteArray> datas;
  for (const QString& n : base.Names()) {
    names << n;
    QByteArray d = base.Read(n);
    // A background has to come before the shape tree, so it goes in right after the opening cSld
    // tag, which occurs once in the part.
    if (n == u"ppt/slides/slide1.xml")
      d.replace("<p:cSld>", "<p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId1\"/></a:blipFill></p:bgPr></p:bg>");
    datas << d;
  }
  names << QStringLiteral("ppt/slides/_rels/slide1.xml.rels") << QStringLiteral("ppt/media/image1.png");
  datas << Rels({QStringLiteral("../media/image1.png")}).toUtf8() << png;
  TpdfDocument doc;
  PdfImportPptx(doc, ZipWrite(names, datas));
  ASSERT_EQ(doc.PageCount(), 1);
  const QByteArray content = doc.GetPage(0)->ContentData();
  EXPECT_EQ(content.count(" Do"), 3) << content.toStdString();
  EXPECT_TRUE(content.contains("720 0 0 540 0 0 cm")) << content.toStdString();  // the background fills the page
  EXPECT_TRUE(content.contains("0 1 0 RG"));
  // B would fill and stroke the rectangle at once; the picture takes the place of the fill, so the
  // outline is only stroked.
  EXPECT_FALSE(content.contains("re\nB"));
  // Counted in the saved file, since the page's stream only shows the uses. A soft mask would be
  // an image object too and raise the count, so the opaque picture has to be stored without one.
  EXPECT_EQ(doc.SaveToBytes().count("/Subtype /Image"), 1);
}

// The public corpus: every presentation opens; the broken ones end in an error.
TEST(Pptx, CorpusPresentationsOpen) {
  const QDir dir(FvTestCorpusDir() + QStringLiteral("/poi-ooxml/pptx"));
  const QStringList files = dir.entryList({QStringLiteral("*.pptx")}, QDir::Files);
  if (files.isEmpty()) FV_TEST_MISSING("corpus poi-ooxml missing");
  for (const QString& f : files) {
    const QByteArray data = FvTestReadFile(dir.filePath(f));
    ASSERT_TRUE(PdfIsPptx(data)) << f.toStdString();
    TpdfDocument doc;
    EXPECT_NO_THROW(PdfImportPptx(doc, data)) << f.toStdString();
    EXPECT_GE(doc.PageCount(), 1) << f.toStdString();
  }
  const QDir broken(FvTestCorpusDir() + QStringLiteral("/poi-ooxml/broken"));
  for (const QString& f : broken.entryList({QStringLiteral("*.pptx")}, QDir::Files)) {
    TpdfDocument doc;
    // Nothing is asserted here: a broken file may throw an Exception or may even open, and the
    // test fails only if it crashes or throws something else.
    try {
      PdfImportPptx(doc, FvTestReadFile(broken.filePath(f)));
    } catch (const Exception&) {
    }
  }
}

// ------------------------------------------------------------------------------ LibreOffice

QString ConvertFixture(const QString& AName) {
  const QByteArray data = FvTestReadFile(kData + AName + QStringLiteral(".pptx"));
  EXPECT_TRUE(PdfIsPptx(data));
  TpdfDocument doc;
  PdfImportPptx(doc, data);
  const QString pdf = FvTestTempDir() + u'/' + AName + QStringLiteral(".pdf");
  EXPECT_TRUE(FvTestWriteFile(pdf, doc.SaveToBytes()));
  return pdf;
}

// A missing file, broken JSON or a missing key all pass through Qt's conversions as an empty array
// without an error, so the caller has to check that there are pages.
QJsonArray RefPages(const QString& AName) {
  return QJsonDocument::fromJson(FvTestReadFile(kData + QStringLiteral("refs/") + AName + QStringLiteral(".json")))
      .object()
      .value(QStringLiteral("pages"))
      .toArray();
}

class PptxFixture : public testing::TestWithParam<const char*> {};

TEST_P(PptxFixture, PagesAndWordsMatchLibreOffice) {
  FV_REQUIRE_TOOL("pdfinfo");
  FV_REQUIRE_TOOL("pdftotext");
  const QString name = QString::fromLatin1(GetParam());
  const QString pdf = ConvertFixture(name);
  const QJsonArray ref = RefPages(name);
  ASSERT_FALSE(ref.isEmpty());
  const QString info = QString::fromUtf8(
      FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("999"), pdf}).Stdout);
  const QRegularExpression sizeRe(QStringLiteral("Page\\s+(\\d+) size:\\s+([\\d.]+) x ([\\d.]+)"));
  int pages = 0;
  for (auto m = sizeRe.globalMatch(info); m.hasNext();) {
    const auto hit = m.next();
    const int n = hit.captured(1).toInt();
    // Page numbers start at 1, the reference array at 0. The check comes first because ref[n - 1]
    // past the end must not be read.
    ASSERT_LE(n, ref.size()) << info.toStdString();
    const QJsonObject page = ref[n - 1].toObject();
    // LibreOffice rounds the slide size through its own units: a few hundredths of a point.
    EXPECT_NEAR(hit.captured(2).toDouble(), page[QStringLiteral("width")].toDouble(), 0.05) << "page " << n;
    EXPECT_NEAR(hit.captured(3).toDouble(), page[QStringLiteral("height")].toDouble(), 0.05) << "page " << n;
    const QString text = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                                                                                        QString::number(n), pdf, QStringLiteral("-")})
                                               .Stdout);
    // Bullets are left out: LibreOffice writes symbol-font characters where we draw "•". The
    // words are compared without regard to reading order.
    auto words = [](QStringList AList) {
      // E000 to F8FF is Unicode's private use area, where symbol fonts put their glyphs. Only
      // words of that one character are dropped, so a symbol glued to a word still shows as a
      // difference.
      AList.removeIf([](const QString& W) {
        return W == u"•" || W == u"–" || (W.size() == 1 && W.at(0).unicode() >= 0xE000 && W.at(0).unicode() <= 0xF8FF);
      });
      AList.sort();
      return AList.join(u' ').toStdString();
    };
    QStringList expected;
    for (const QJsonValue& w : page[QStringLiteral("words")].toArray()) expected << w.toString();
    EXPECT_EQ(words(text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)), words(expected)) << "page " << n;
    ++pages;
  }
  // Catches missing pages, and also a pdfinfo output the pattern does not match: the loop would
  // then run zero times and compare nothing.
  EXPECT_EQ(pages, ref.size());
}

INSTANTIATE_TEST_SUITE_P(Files, PptxFixture, testing::Values("lo-slides", "drawingml"),
                         [](const testing::TestParamInfo<const char*>& AInfo) {
                           // Test names may hold only letters, digits and underscores, so
                           // lo-slides becomes loslides.
                           return QString::fromLatin1(AInfo.param).remove(u'-').toStdString();
                         });

struct TLookCase {
  const char* Name;
  const char* File;
  int Page;
};

// Box average over 4x4 pixels, rounded as make-fixtures.py does.
QByteArray Shrink4(const QByteArray& APpm, int& AW, int& AH) {
  const QRegularExpression head(QStringLiteral("^P6\\s+(\\d+)\\s+(\\d+)\\s+255\\s"));
  // Latin-1 maps each byte to one character, so capturedEnd is also the byte offset of the first
  // pixel. The pattern ends with a single white space character after 255; taking more could
  // swallow pixel bytes that happen to look like blanks.
  const auto m = head.match(QString::fromLatin1(APpm.left(40)));
  // AW and AH stay as they were on a bad header. The caller starts them at 0, so its size
  // comparison then fails.
  if (!m.hasMatch()) return {};
  const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
  const unsigned char* px = reinterpret_cast<const unsigned char*>(APpm.constData()) + m.capturedEnd();
  // Columns and rows left over when the size is no multiple of 4 are dropped: 722 pixels give 180,
  // and the last two are not read.
  AW = w / 4;
  AH = h / 4;
  QByteArray out(qsizetype(AW) * AH * 3, '\0');
  for (int oy = 0; oy < AH; ++oy)
    for (int ox = 0; ox < AW; ++ox)
      for (int c = 0; c < 3; ++c) {
        int s = 0;
        for (int dy = 0; dy < 4; ++dy)
          for (int dx = 0; dx < 4; ++dx) s += px[(size_t(oy * 4 + dy) * size_t(w) + size_t(ox * 4 + dx)) * 3 + size_t(c)];
        // Adding 8 before dividing by 16 rounds to the nearest value: a sum of 1000 gives 63, as
        // 62.5 is rounded up. The largest sum, 16 x 255 = 4080, gives 255 and so still fits the
        // byte.
        out[(qsizetype(oy) * AW + ox) * 3 + c] = char((s + 8) / 16);
      }
  return out;
}

class PptxLooks : public testing::TestWithParam<TLookCase> {};

TEST_P(PptxLooks, LikeLibreOfficeAtQuarterSize) {
  FV_REQUIRE_TOOL("pdftoppm");
  const TLookCase& c = GetParam();
  const QString file = QString::fromLatin1(c.File);
  const QString pdf = ConvertFixture(file);
  const QString base = FvTestTempDir() + QStringLiteral("/look-") + QString::fromLatin1(c.Name);
  const QString page = QString::number(c.Page);
  // At 72 dpi a pixel is a point, so a page of 720 x 540 points shrinks to 180 x 135. -singlefile
  // keeps the page number out of the output name, which is then base with .ppm added.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), page, QStringLiteral("-l"),
                                                       page, QStringLiteral("-singlefile"), pdf, base})
                .ExitCode,
            0);
  int w = 0, h = 0;
  const QByteArray ours = Shrink4(FvTestReadFile(base + QStringLiteral(".ppm")), w, h);
  TpdfImage ref;
  ASSERT_TRUE(PdfDecodePng(FvTestReadFile(kData + QStringLiteral("refs/%1-%2.png").arg(file, page)), ref));
  // The loop below runs over our bytes and indexes the reference with the same i, so components
  // and both sizes have to match first. This also stops an empty picture from reaching the
  // division by its size.
  ASSERT_EQ(ref.Components, 3);
  ASSERT_EQ(ref.Width, w);
  ASSERT_EQ(ref.Height, h);
  double sum = 0;
  for (qsizetype i = 0; i < ours.size(); ++i) {
    const double d = double(uchar(ours[i])) - double(uchar(ref.Data[i]));
    sum += d * d;
  }
  const double mse = sum / double(ours.size());
  const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  // 25 dB allows a mean squared error of 65025 / 316 = 206, about 14 of 255 steps per channel.
  // Averaging over 4 x 4 pixels beforehand softens differences in edge smoothing, so misplaced
  // shapes and wrong colours weigh more.
  EXPECT_GE(psnr, 25.0);
}

// The slides that must look like LibreOffice's. Left out, with the reason: LibreOffice sets
// text without the 0.9 line-spacing default (titles of lo-slides 1 and 2, drawingml 1 and 4 sit
// two to three points apart), tints and shades in linear light, paints gradients and shrinks
// autofit text its own way (drawingml 2, 4), and sets table text in its default face with
// lighter band tints (drawingml 5, 24.5 dB).
INSTANTIATE_TEST_SUITE_P(Slides, PptxLooks,
                         testing::Values(TLookCase{"ShapesLo", "lo-slides", 3}, TLookCase{"TableLo", "lo-slides", 4},
                                         TLookCase{"PresetsAndGroups", "drawingml", 3}),
                         [](const testing::TestParamInfo<TLookCase>& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
