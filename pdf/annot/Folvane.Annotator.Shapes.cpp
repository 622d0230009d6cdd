// Ink, shapes, lines, polygons with cloudy borders, and the measuring annotations.
#include "pdf/annot/Folvane.Annotator.h"

#include "pdf/text/Folvane.Content.h"
#include "pdf/write/Folvane.Writer.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Angle between the shaft and either barb of the arrowhead that AddLine draws, about 25.7 degrees.
constexpr double kArrowHalfAngle = std::numbers::pi / 7;

// Throws through PdfCheckFinite at the first NaN or infinite coordinate. AddInk and AddPolygon
// call it before they compute bounds or create objects, so a bad point leaves the document without
// a half-built annotation.
void CheckPoints(const std::vector<TpdfPoint>& APoints)
{
  for (const TpdfPoint& p : APoints) PdfCheckFinite({p.X, p.Y});
}

// Smallest rectangle around the points. It seeds from APoints[0], so the vector must not be empty:
// AddInk and AddPolygon test that before they call it.
TpdfRect Bounds(const std::vector<TpdfPoint>& APoints)
{
  TpdfRect r{APoints[0].X, APoints[0].Y, APoints[0].X, APoints[0].Y};
  for (const TpdfPoint& p : APoints)
    r = TpdfRect{std::min(r.Left, p.X), std::min(r.Bottom, p.Y), std::max(r.Right, p.X), std::max(r.Top, p.Y)};
  return r;
}

// The BS entry carries the same width that the appearance stream draws with, so a viewer that
// rebuilds the appearance gets the same line.
std::unique_ptr<TpdfDict> BorderStyle(double AWidth)
{
  auto bs = std::make_unique<TpdfDict>();
  bs->PutReal(QStringLiteral("W"), AWidth);
  return bs;
}

// Twice the signed area of the closed polygon.
double ShoelaceSum(const std::vector<TpdfPoint>& APoints)
{
  // With y pointing up, a counterclockwise outline gives a positive sum and a clockwise one a
  // negative sum. The square (0,0), (10,0), (10,10), (0,10) gives 0 + 100 + 100 + 0 = 200 for an
  // area of 100. CloudPath needs the sign, AddAreaMeasure the magnitude. An empty vector gives 0.
  double s = 0;
  const size_t n = APoints.size();
  for (size_t i = 0; i < n; ++i) {
    const TpdfPoint& a = APoints[i];
    // The modulo joins the last point back to the first, so callers pass the outline without
    // repeating its start.
    const TpdfPoint& b = APoints[(i + 1) % n];
    s += a.X * b.Y - b.X * a.Y;
  }
  return s;
}

// A closed cloudy border: arcs of about 10 units bulging outwards along every edge.
void CloudPath(TpdfContentBuilder& B, const std::vector<TpdfPoint>& APoints)
{
  // The winding direction decides which side of an edge is outside; without this sign a clockwise
  // outline would get its arcs turned inwards.
  const double d = ShoelaceSum(APoints) < 0 ? -1 : 1;
  const size_t n = APoints.size();
  B.MoveTo(APoints[0].X, APoints[0].Y);
  for (size_t i = 0; i < n; ++i) {
    const TpdfPoint p = APoints[i];
    const TpdfPoint q = APoints[(i + 1) % n];
    const double length = std::hypot(q.X - p.X, q.Y - p.Y);
    // Skipping tiny edges also covers repeated points, where sigma would be 0 and the normal a
    // division by zero. The next arc then starts less than 0.1 units off.
    if (length < 0.1) continue;
    // An edge of 25 units gives 2.5, which rounds to 2 arcs of 12.5 units; one of 4 units rounds
    // to 0 and still gets one arc.
    const double rounded = std::nearbyint(length / 10);  // halves to even
    // The limit is applied while the value is still a double, so the cast stays in range and the
    // loop below is bounded even for huge coordinates.
    const int64_t k = rounded > 0 ? static_cast<int64_t>(std::min<double>(rounded, kPdfMaxWaves)) : 1;
    const double g = (q.X - p.X) / double(k), h = (q.Y - p.Y) / double(k);
    const double sigma = std::hypot(g, h);
    // Unit normal pointing outwards. For a counterclockwise outline whose bottom edge runs to the
    // right, h is 0 and g equals sigma, which gives (0, -1), downwards.
    const double nx = d * h / sigma, ny = -d * g / sigma;
    // Both control points sit v away from the chord. A cubic with such controls rises to three
    // quarters of v, so the arc is about half as high as its chord is long.
    const double v = sigma / 2 * 1.33;
    for (int64_t u = 0; u < k; ++u) {
      const double sx = p.X + double(u) * g, sy = p.Y + double(u) * h;
      const double ex = p.X + double(u + 1) * g, ey = p.Y + double(u + 1) * h;
      B.CurveTo(sx + v * nx, sy + v * ny, ex + v * nx, ey + v * ny, ex, ey);
    }
  }
  B.ClosePath();
}

// "0.####" with the locale's decimal separator.
QString ShortNumber(double AValue)
{
  // The steps depend on their order: zeros are cut before the point, so "2.0000" becomes "2." and
  // then "2", while "100.0000" stops at the point and keeps its 100. A tiny negative value ends as
  // "-0" and is turned into "0". The locale's separator comes last because the tests above look
  // for a full stop.
  QString s = QString::number(AValue, 'f', 4);
  while (s.endsWith(u'0')) s.chop(1);
  if (s.endsWith(u'.')) s.chop(1);
  if (s == u"-0") s = QStringLiteral("0");
  return s.replace(u'.', QLocale().decimalPoint());
}

std::unique_ptr<TpdfDict> NumberFormat(const QString& AUnit, double AFactor)
{
  auto f = std::make_unique<TpdfDict>();
  f->PutName(QStringLiteral("Type"), QStringLiteral("NumberFormat"));
  f->PutText(QStringLiteral("U"), AUnit);
  f->PutReal(QStringLiteral("C"), AFactor);
  // D = 100 with F = D asks for decimals to a hundredth, matching the two decimals of
  // PdfMeasureText.
  f->PutInt(QStringLiteral("D"), 100);
  f->PutName(QStringLiteral("F"), QStringLiteral("D"));
  return f;
}

// Scale information that lets a viewer recompute the measurement when the annotation is edited. X
// turns points into AUnit, while D and A start from values already in that unit, hence their
// factor of 1. With a factor of 0.5, 100 pt become 50 units through X and D leaves them at 50.
std::unique_ptr<TpdfDict> MeasureDict(double AFactor, const QString& AUnit)
{
  auto m = std::make_unique<TpdfDict>();
  m->PutName(QStringLiteral("Type"), QStringLiteral("Measure"));
  m->PutName(QStringLiteral("Subtype"), QStringLiteral("RL"));
  m->PutText(QStringLiteral("R"), QStringLiteral("1 pt = ") + ShortNumber(AFactor) + u' ' + AUnit);
  auto x = std::make_unique<TpdfArray>();
  x->Add(NumberFormat(AUnit, AFactor));
  m->Put(QStringLiteral("X"), std::move(x));
  auto dist = std::make_unique<TpdfArray>();
  dist->Add(NumberFormat(AUnit, 1));
  m->Put(QStringLiteral("D"), std::move(dist));
  auto area = std::make_unique<TpdfArray>();
  area->Add(NumberFormat(AUnit + QChar(0x00B2), 1));
  m->Put(QStringLiteral("A"), std::move(area));
  return m;
}

}  // namespace

QString PdfMeasureText(double AValue, const QString& AUnit)
{
  // Fixed two decimals with trailing zeros kept, unlike ShortNumber: 12.5 with unit mm reads
  // "12.50 mm", or "12,50 mm" where the default locale uses a comma.
  return QString::number(AValue, 'f', 2).replace(u'.', QLocale().decimalPoint()) + u' ' + AUnit;
}

int32_t TpdfAnnotator::AddInk(int32_t APageIndex, const std::vector<std::vector<TpdfPoint>>& AStrokes,
                              const TpdfColor& AColor, double AWidth)
{
  PdfCheckFinite({AWidth});
  for (const auto& s : AStrokes) CheckPoints(s);
  TpdfPage* page = FDocument->GetPage(APageIndex);
  std::vector<TpdfPoint> all;
  for (const auto& s : AStrokes) all.insert(all.end(), s.begin(), s.end());
  // A single empty stroke is accepted and yields an empty InkList entry; input without one point
  // in total is refused, because Bounds would read a first element that does not exist.
  if (all.empty()) throw EpdfError(QStringLiteral("Freihand ohne Punkte."));
  // Half the line width would cover the stroke; the rest is a margin so that the form's BBox does
  // not clip round caps.
  const TpdfRect r = Bounds(all).Inflate(AWidth + 1);
  auto d = CommonDict(page, QStringLiteral("Ink"), r, QString(), AColor);
  TpdfContentBuilder b;
  b.StrokeRGB(AColor.R, AColor.G, AColor.B);
  b.LineWidth(AWidth);
  b.LineCap(1);
  b.LineJoin(1);
  auto inkList = std::make_unique<TpdfArray>();
  for (const auto& s : AStrokes) {
    auto numbers = std::make_unique<TpdfArray>();
    for (size_t i = 0; i < s.size(); ++i) {
      if (i == 0)
        b.MoveTo(s[i].X, s[i].Y);
      else
        b.LineTo(s[i].X, s[i].Y);
      numbers->AddReal(s[i].X).AddReal(s[i].Y);
    }
    // A path with just a MoveTo paints nothing. This very short segment together with the round
    // cap set above makes a round dot as wide as the pen.
    if (s.size() == 1) b.LineTo(s[0].X + 0.01, s[0].Y);  // a dot
    inkList->Add(std::move(numbers));
  }
  b.Stroke();
  const int32_t ap = AddAppearance(r, b.Data());
  d->Put(QStringLiteral("InkList"), std::move(inkList));
  d->Put(QStringLiteral("BS"), BorderStyle(AWidth));
  return Register(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddShape(int32_t APageIndex, const TpdfRect& ARect, bool AEllipse, const TpdfColor& AColor,
                                double AWidth)
{
  // The white fill colour is a placeholder: with AFill false it is not read.
  return AddShape(APageIndex, ARect, AEllipse, AColor, AWidth, false, TpdfColor::Create(1, 1, 1));
}

int32_t TpdfAnnotator::AddShape(int32_t APageIndex, const TpdfRect& ARect, bool AEllipse, const TpdfColor& AColor,
                                double AWidth, bool AFill, const TpdfColor& AFillColor)
{
  PdfCheckFinite({ARect.Left, ARect.Bottom, ARect.Right, ARect.Top, AWidth});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  auto d = CommonDict(page, AEllipse ? QStringLiteral("Circle") : QStringLiteral("Square"), ARect, QString(), AColor);
  if (AFill) d->Put(QStringLiteral("IC"), TpdfArray::FromNumbers({AFillColor.R, AFillColor.G, AFillColor.B}));
  d->Put(QStringLiteral("BS"), BorderStyle(AWidth));
  // The stroke is centred on its path, so the path moves in by half the width and the outer edge
  // lands on ARect. A rectangle from 0 to 100 with width 4 is drawn from 2 to 98.
  const TpdfRect inner = ARect.Inflate(-AWidth / 2);
  TpdfContentBuilder b;
  b.StrokeRGB(AColor.R, AColor.G, AColor.B);
  b.LineWidth(AWidth);
  if (AFill) b.FillRGB(AFillColor.R, AFillColor.G, AFillColor.B);
  if (AEllipse)
    b.Ellipse(inner.Left, inner.Bottom, inner.Width(), inner.Height());
  else
    b.Rect(inner.Left, inner.Bottom, inner.Width(), inner.Height());
  if (AFill)
    b.FillStroke();
  else
    b.Stroke();
  const int32_t ap = AddAppearance(ARect, b.Data());
  return Register(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddLine(int32_t APageIndex, const TpdfPoint& AFrom, const TpdfPoint& ATo, const TpdfColor& AColor,
                               double AWidth, bool AArrow)
{
  PdfCheckFinite({AFrom.X, AFrom.Y, ATo.X, ATo.Y, AWidth});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  // Barb length grows with the pen but stays at 6 or more: width 1 gives 6, width 3 gives 12. The
  // same value widens the rectangle below, so the barbs stay inside the BBox.
  const double a = std::max(6.0, 4 * AWidth);
  const TpdfRect r = TpdfRect::Create(AFrom.X, AFrom.Y, ATo.X, ATo.Y).Inflate(a + AWidth);
  auto d = CommonDict(page, QStringLiteral("Line"), r, QString(), AColor);
  d->Put(QStringLiteral("L"), TpdfArray::FromNumbers({AFrom.X, AFrom.Y, ATo.X, ATo.Y}));
  d->Put(QStringLiteral("BS"), BorderStyle(AWidth));
  if (AArrow) {
    auto le = std::make_unique<TpdfArray>();
    // The two names belong to the start and the end of L in that order, so the arrow sits at ATo.
    le->AddName(QStringLiteral("None")).AddName(QStringLiteral("OpenArrow"));
    d->Put(QStringLiteral("LE"), std::move(le));
  }
  TpdfContentBuilder b;
  b.StrokeRGB(AColor.R, AColor.G, AColor.B);
  b.LineWidth(AWidth);
  b.LineCap(1);
  b.MoveTo(AFrom.X, AFrom.Y);
  b.LineTo(ATo.X, ATo.Y);
  if (AArrow) {
    // The barbs run back from the tip, turned by the half angle to either side of the line's
    // direction. For a horizontal line ending at (100, 0) with a = 6 they start at about (94.6,
    // 2.6) and (94.6, -2.6).
    const double theta = std::atan2(ATo.Y - AFrom.Y, ATo.X - AFrom.X);
    b.MoveTo(ATo.X - a * std::cos(theta - kArrowHalfAngle), ATo.Y - a * std::sin(theta - kArrowHalfAngle));
    b.LineTo(ATo.X, ATo.Y);
    b.LineTo(ATo.X - a * std::cos(theta + kArrowHalfAngle), ATo.Y - a * std::sin(theta + kArrowHalfAngle));
  }
  b.Stroke();
  const int32_t ap = AddAppearance(r, b.Data());
  return Register(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddPolygon(int32_t APageIndex, const std::vector<TpdfPoint>& APoints, bool AClosed,
                                  const TpdfColor& AColor, double AWidth, bool ACloud)
{
  if (APoints.size() < 2) throw EpdfError(QStringLiteral("Polygon: mindestens zwei Punkte."));
  CheckPoints(APoints);
  PdfCheckFinite({AWidth});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  // Room for the cloud: rounding to steps of 10 keeps a chord below 15 units while the arc count
  // is not capped, so an arc rises less than 7.5, within the 8 added here.
  const TpdfRect r = Bounds(APoints).Inflate(AWidth + (ACloud ? 8 : 2));
  auto d = CommonDict(page, AClosed ? QStringLiteral("Polygon") : QStringLiteral("PolyLine"), r, QString(), AColor);
  auto vertices = std::make_unique<TpdfArray>();
  for (const TpdfPoint& p : APoints) vertices->AddReal(p.X).AddReal(p.Y);
  d->Put(QStringLiteral("Vertices"), std::move(vertices));
  d->Put(QStringLiteral("BS"), BorderStyle(AWidth));
  // The cloud needs a closed outline. For an open line ACloud widens the rectangle but leaves the
  // drawing and the dictionary without a cloud. This test must match the one that picks CloudPath
  // below.
  if (AClosed && ACloud) {
    auto be = std::make_unique<TpdfDict>();
    be->PutName(QStringLiteral("S"), QStringLiteral("C"));
    be->PutInt(QStringLiteral("I"), 1);
    d->Put(QStringLiteral("BE"), std::move(be));
  }
  TpdfContentBuilder b;
  b.StrokeRGB(AColor.R, AColor.G, AColor.B);
  b.LineWidth(AWidth);
  b.LineJoin(1);
  b.LineCap(1);
  if (AClosed && ACloud) {
    CloudPath(b, APoints);
  } else {
    b.MoveTo(APoints[0].X, APoints[0].Y);
    for (size_t i = 1; i < APoints.size(); ++i) b.LineTo(APoints[i].X, APoints[i].Y);
    if (AClosed) b.ClosePath();
  }
  b.Stroke();
  const int32_t ap = AddAppearance(r, b.Data());
  return Register(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddDistance(int32_t APageIndex, const TpdfPoint& AFrom, const TpdfPoint& ATo, double AFactor,
                                   const QString& AUnit, const TpdfColor& AColor)
{
  PdfCheckFinite({AFrom.X, AFrom.Y, ATo.X, ATo.Y, AFactor});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  // AFactor is units per point: a line from (0,0) to (30,40) is 50 points long and with a factor
  // of 0.5 reads as 25.00.
  const QString label = PdfMeasureText(std::hypot(ATo.X - AFrom.X, ATo.Y - AFrom.Y) * AFactor, AUnit);
  constexpr double kSize = 9;
  const TpdfRect r = TpdfRect::Create(AFrom.X, AFrom.Y, ATo.X, ATo.Y).Inflate(2 * kSize);
  auto d = CommonDict(page, QStringLiteral("Line"), r, label, AColor);
  d->PutName(QStringLiteral("IT"), QStringLiteral("LineDimension"));
  d->Put(QStringLiteral("L"), TpdfArray::FromNumbers({AFrom.X, AFrom.Y, ATo.X, ATo.Y}));
  d->Put(QStringLiteral("Measure"), MeasureDict(AFactor, AUnit));
  d->PutBool(QStringLiteral("Cap"), true);
  d->Put(QStringLiteral("BS"), BorderStyle(1));
  auto le = std::make_unique<TpdfArray>();
  le->AddName(QStringLiteral("Butt")).AddName(QStringLiteral("Butt"));
  d->Put(QStringLiteral("LE"), std::move(le));
  int32_t ap;
  {
    const double theta = std::atan2(ATo.Y - AFrom.Y, ATo.X - AFrom.X);
    // Vector of length 4 at right angles to the line, so the end ticks are 8 units long and match
    // the Butt endings in LE. A horizontal line gives (0, 4).
    const double nx = -4 * std::sin(theta), ny = 4 * std::cos(theta);
    TpdfCanvas canvas(FFonts, FDocument, r);
    canvas.SetStrokeColor(AColor.R, AColor.G, AColor.B);
    canvas.SetLineWidth(1);
    canvas.Line(AFrom.X, AFrom.Y, ATo.X, ATo.Y);
    canvas.Line(AFrom.X - nx, AFrom.Y - ny, AFrom.X + nx, AFrom.Y + ny);
    canvas.Line(ATo.X - nx, ATo.Y - ny, ATo.X + nx, ATo.Y + ny);
    canvas.SetFont(TextFont(), kSize);
    // The width is measured after SetFont, since it depends on the font and size, and then centres
    // both the box and the text on the midpoint.
    const double tw = canvas.TextWidth(label);
    const double mx = (AFrom.X + ATo.X) / 2, my = (AFrom.Y + ATo.Y) / 2;
    // The white box comes after the line, so a sloping line does not run through the label. The
    // fill colour must then be switched back before the text is written.
    canvas.SetFillColor(1, 1, 1);
    canvas.Rectangle(TpdfRect::Create(mx - tw / 2 - 1, my + 2, mx + tw / 2 + 1, my + 12), true, false);
    canvas.SetFillColor(AColor.R, AColor.G, AColor.B);
    canvas.Text(mx - tw / 2, my + 4, label);
    ap = canvas.FinishForm();
  }
  return Register(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddAreaMeasure(int32_t APageIndex, const std::vector<TpdfPoint>& APoints, bool AArea,
                                      double AFactor, const QString& AUnit, const TpdfColor& AColor)
{
  PdfCheckFinite({AFactor});
  QString label;
  if (AArea) {
    // The sum is twice the area and negative for clockwise points, hence the halving and the
    // absolute value. The factor applies once per dimension: 100 by 50 points with a factor of 0.5
    // gives 5000 * 0.25 = 1250.
    label = PdfMeasureText(std::abs(ShoelaceSum(APoints)) / 2 * AFactor * AFactor, AUnit + QChar(0x00B2));
  } else {
    double length = 0;
    for (size_t i = 1; i < APoints.size(); ++i)
      length += std::hypot(APoints[i].X - APoints[i - 1].X, APoints[i].Y - APoints[i - 1].Y);
    label = PdfMeasureText(length * AFactor, AUnit);
  }
  // AddPolygon checks the point count and coordinates and throws before anything is registered. It
  // writes no Contents, so the label and the measuring entries are added afterwards to the
  // dictionary the document now holds.
  const int32_t num = AddPolygon(APageIndex, APoints, AArea, AColor, 1, false);
  TpdfDict* d = AnnotDict(num);
  d->PutText(QStringLiteral("Contents"), label);
  d->PutName(QStringLiteral("IT"), AArea ? QStringLiteral("PolygonDimension") : QStringLiteral("PolyLineDimension"));
  d->Put(QStringLiteral("Measure"), MeasureDict(AFactor, AUnit));
  return num;
}
