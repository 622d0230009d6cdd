// Path data read by our reader and drawn by QPainter must cover the same pixels as Qt's SVG
// renderer drawing the same data; malformed data gives an empty path.
#include "controls/icons/ombRibbon.PathData.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace {

// Used for well-formed and malformed data alike; the two tables below feed different tests.
struct TPathCase {
  const char* Name;
  const char* Data;
};

// Coordinates stay within a 24x24 canvas. The rows cover the shorthand that a reader easily gets
// wrong, such as arc flags packed without separators, numbers split only by a sign, and further
// pairs after a move, which count as lines.
const TPathCase kDrawCases[] = {
    {"LinesAndClose", "M4 4 L20 4 L12 20 Z"},
    {"RelativeLinesHV", "m4 4 h16 v6 h-10 v8 z"},
    {"ImplicitLinesAfterMove", "M3 3 21 3 21 21 3 21z"},
    {"CubicAndSmooth", "M2 12 C2 4 10 4 12 12 S22 20 22 12 Z"},
    {"QuadraticAndSmooth", "M2 12 Q7 2 12 12 T22 12 L22 22 L2 22 Z"},
    {"ArcCircle", "M12 2 A10 10 0 1 1 11.99 2 Z"},
    {"ArcRelativePackedFlags", "M4 12a8 8 0 00.5.5 8 8 0 0116 0z"},
    {"ArcRotatedEllipse", "M4 16 A10 5 30 0 1 20 8 L20 20 Z"},
    {"ArcRadiusTooSmall", "M4 12 A2 2 0 0 0 20 12 Z"},
    {"ExponentsAndSigns", "M4e0 4 L2.0e1-0 L1.2E1+2e1z"},
    {"TwoSubpaths", "M2 2h8v8h-8zM14 14h8v8h-8z"},
};

// A new QImage holds undefined pixels, so it has to be cleared before anything is drawn on it.
QImage Blank()
{
  QImage img(96, 96, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

QImage DrawOurs(const char* AData, bool AStroke)
{
  QImage img = Blank();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Matches the SVG in DrawQtSvg, whose 24 unit viewBox fills 96 pixels. Pen width, caps and joins
  // must match it as well, or the stroked comparison would fail for reasons unrelated to the path.
  p.scale(4, 4);
  const QPainterPath path = OmbPathFromData(QString::fromLatin1(AData));
  if (AStroke) p.strokePath(path, QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  else p.fillPath(path, Qt::black);
  return img;
}

QImage DrawQtSvg(const char* AData, bool AStroke)
{
  const QString paint = AStroke ? "fill=\"none\" stroke=\"black\" stroke-width=\"1.5\" stroke-linecap=\"round\" "
                                  "stroke-linejoin=\"round\""
                                : "fill=\"black\"";
  const QString svg = QString("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"96\" "
                              "viewBox=\"0 0 24 24\"><path %1 d=\"%2\"/></svg>")
                          .arg(paint, QString::fromLatin1(AData));
  QSvgRenderer renderer(svg.toUtf8());
  // A fatal assertion needs a function that returns void, so this helper can only use EXPECT.
  EXPECT_TRUE(renderer.isValid());
  QImage img = Blank();
  QPainter p(&img);
  renderer.render(&p);
  return img;
}

// Pixels whose coverage differs by more than a quarter.
int Differing(const QImage& A, const QImage& B)
{
  int n = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x)
      if (std::abs(qAlpha(A.pixel(x, y)) - qAlpha(B.pixel(x, y))) > 64) ++n;
  return n;
}

int Covered(const QImage& A)
{
  int n = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x) n += qAlpha(A.pixel(x, y)) > 128;
  return n;
}

class PathDataDrawTest : public testing::TestWithParam<TPathCase> {};

TEST_P(PathDataDrawTest, CoversWhatQtSvgCovers)
{
  for (bool stroke : {false, true}) {
    const QImage ours = DrawOurs(GetParam().Data, stroke), theirs = DrawQtSvg(GetParam().Data, stroke);
    // Makes sure that Qt drew a real shape, since two blank images would agree.
    ASSERT_GT(Covered(theirs), 50) << "stroke " << stroke;
    // One percent of the covered pixels plus 8 for small shapes. The two filled 8 unit squares
    // cover 2 * 32 * 32 = 2048 pixels, so 28 may differ.
    EXPECT_LE(Differing(ours, theirs), Covered(theirs) / 100 + 8) << "stroke " << stroke;
  }
}

INSTANTIATE_TEST_SUITE_P(Icons, PathDataDrawTest, testing::ValuesIn(kDrawCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Several rows begin with valid commands and break later, so they also show that the part already
// read is thrown away.
const TPathCase kBadCases[] = {
    {"NoMoveFirst", "L4 4 L8 8"},
    {"NumbersBeforeCommand", "4 4 L8 8"},
    {"UnknownCommand", "M0 0 X4 4"},
    {"MissingCoordinate", "M0 0 L4"},
    {"BadArcFlag", "M0 0 A4 4 0 2 0 8 8"},
    {"NumberAfterClose", "M0 0 L4 4 Z 5"},
    {"LoneSign", "M0 0 L- 4"},
};

class PathDataBadTest : public testing::TestWithParam<TPathCase> {};

TEST_P(PathDataBadTest, GivesAnEmptyPath)
{
  QPainterPath path;
  EXPECT_FALSE(OmbParsePathData(QString::fromLatin1(GetParam().Data), path));
  EXPECT_TRUE(path.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Icons, PathDataBadTest, testing::ValuesIn(kBadCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Empty data is valid and must be told apart from malformed data by the return value, since the
// path is empty in both cases.
TEST(PathData, EmptyTextIsAnEmptyValidPath)
{
  QPainterPath path;
  EXPECT_TRUE(OmbParsePathData(QString(), path));
  EXPECT_TRUE(path.isEmpty());
}

TEST(PathData, CommandBudgetBoundsLongInput)
{
  QString data = "M0 0";
  // The loop includes its upper bound, so the line commands alone exceed the limit by one, whether
  // or not the leading move counts.
  for (int i = 0; i <= kOmbPathDataMaxCommands; ++i) data += " l1 1";
  QPainterPath path;
  EXPECT_FALSE(OmbParsePathData(data, path));
}

}  // namespace
