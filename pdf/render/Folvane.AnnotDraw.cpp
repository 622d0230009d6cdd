#include "pdf/render/Folvane.AnnotDraw.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/text/Folvane.Font.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The circle's control-point distance for four Bézier quarters.
constexpr double kKappa = 0.5522847498;
// Side of the note icon, as viewers draw it at the top left of the annotation's rectangle.
constexpr double kNoteIcon = 24;
// Most lines and points one drawing takes; a hostile dictionary cannot make it huge.
constexpr int kMaxPoints = 100000;

QByteArray Num(double AValue)
{
  if (!std::isfinite(AValue)) AValue = 0;
  QByteArray s = QByteArray::number(AValue, 'f', 3);
  while (s.endsWith('0')) s.chop(1);
  if (s.endsWith('.')) s.chop(1);
  return s == "-0" ? QByteArray("0") : s;
}

QByteArray Pt(double AX, double AY)
{
  return Num(AX) + ' ' + Num(AY);
}

std::vector<double> Numbers(TpdfDocument& ADoc, TpdfArray* AArray)
{
  std::vector<double> r;
  if (!AArray) return r;
  const int32_t n = std::min(AArray->Count(), kMaxPoints * 2);
  for (int32_t i = 0; i < n; ++i) {
    const double v = PdfResolveNumber(ADoc, AArray->GetItem(i), NAN);
    if (std::isfinite(v)) r.push_back(v);
  }
  return r;
}

// The colour operator of an array of 1, 3 or 4 components; empty for none (transparent).
QByteArray ColorOp(const std::vector<double>& AComps, bool AStroke)
{
  QByteArray r;
  for (double c : AComps) r += Num(std::clamp(c, 0.0, 1.0)) + ' ';
  switch (AComps.size()) {
    case 1: return r + (AStroke ? "G" : "g");
    case 3: return r + (AStroke ? "RG" : "rg");
    case 4: return r + (AStroke ? "K" : "k");
    default: return {};
  }
}

QByteArray ColorOp(TpdfDocument& ADoc, TpdfDict* AAnnot, QStringView AKey, bool AStroke)
{
  return ColorOp(Numbers(ADoc, PdfDictArray(ADoc, AAnnot, AKey)), AStroke);
}

// Border width from BS, else the Border array; 1 when neither says.
double BorderWidth(TpdfDocument& ADoc, TpdfDict* AAnnot)
{
  if (TpdfDict* bs = PdfDictDict(ADoc, AAnnot, u"BS"))
    return std::max(0.0, PdfResolveNumber(ADoc, PdfDictGet(ADoc, bs, u"W"), 1));
  const std::vector<double> b = Numbers(ADoc, PdfDictArray(ADoc, AAnnot, u"Border"));
  return b.size() >= 3 ? std::max(0.0, b[2]) : 1;
}

QByteArray DashOp(TpdfDocument& ADoc, TpdfDict* AAnnot)
{
  TpdfDict* bs = PdfDictDict(ADoc, AAnnot, u"BS");
  if (!bs || PdfResolveName(ADoc, PdfDictGet(ADoc, bs, u"S"), QString()) != u"D") return {};
  std::vector<double> d = Numbers(ADoc, PdfDictArray(ADoc, bs, u"D"));
  if (d.empty()) d = {3};
  QByteArray r = "[";
  for (double v : d) r += Num(std::max(0.0, v)) + ' ';
  return r + "] 0 d ";
}

// Content that strokes with the annotation's colour and border; empty when nothing shows.
QByteArray StrokeSetup(TpdfDocument& ADoc, TpdfDict* AAnnot, double AWidth)
{
  const QByteArray stroke = ColorOp(ADoc, AAnnot, u"C", true);
  if (stroke.isEmpty() || AWidth <= 0) return {};
  return stroke + ' ' + Num(AWidth) + " w " + DashOp(ADoc, AAnnot);
}

QByteArray Ellipse(double AX0, double AY0, double AX1, double AY1)
{
  const double cx = (AX0 + AX1) / 2, cy = (AY0 + AY1) / 2, rx = (AX1 - AX0) / 2, ry = (AY1 - AY0) / 2;
  const double kx = rx * kKappa, ky = ry * kKappa;
  QByteArray r = Pt(cx + rx, cy) + " m\n";
  r += Pt(cx + rx, cy + ky) + ' ' + Pt(cx + kx, cy + ry) + ' ' + Pt(cx, cy + ry) + " c\n";
  r += Pt(cx - kx, cy + ry) + ' ' + Pt(cx - rx, cy + ky) + ' ' + Pt(cx - rx, cy) + " c\n";
  r += Pt(cx - rx, cy - ky) + ' ' + Pt(cx - kx, cy - ry) + ' ' + Pt(cx, cy - ry) + " c\n";
  r += Pt(cx + kx, cy - ry) + ' ' + Pt(cx + rx, cy - ky) + ' ' + Pt(cx + rx, cy) + " c\n";
  return r;
}

// Square and Circle: the shape inset by half the border, filled with IC, stroked with C.
QByteArray Shape(TpdfDocument& ADoc, TpdfDict* AAnnot, const TpdfRect& ARect, bool AEllipse)
{
  const double w = BorderWidth(ADoc, AAnnot);
  const QByteArray stroke = StrokeSetup(ADoc, AAnnot, w);
  const QByteArray fill = ColorOp(ADoc, AAnnot, u"IC", false);
  if (stroke.isEmpty() && fill.isEmpty()) return {};
  const double inset = stroke.isEmpty() ? 0 : w / 2;
  const double x0 = ARect.Left + inset, y0 = ARect.Bottom + inset, x1 = ARect.Right - inset, y1 = ARect.Top - inset;
  if (x1 <= x0 || y1 <= y0) return {};
  QByteArray r = stroke + ' ' + fill + '\n';
  r += AEllipse ? Ellipse(x0, y0, x1, y1) : Pt(x0, y0) + ' ' + Pt(x1 - x0, y1 - y0) + " re\n";
  r += stroke.isEmpty() ? "f" : fill.isEmpty() ? "S" : "B";
  return r;
}

// Line, PolyLine, Polygon and each path of Ink: open or closed polylines.
QByteArray Polyline(const std::vector<double>& APoints, bool AClose)
{
  if (APoints.size() < 4) return {};
  QByteArray r = Pt(APoints[0], APoints[1]) + " m\n";
  for (size_t i = 2; i + 1 < APoints.size(); i += 2) r += Pt(APoints[i], APoints[i + 1]) + " l\n";
  if (AClose) r += "h\n";
  return r;
}

QByteArray Lines(TpdfDocument& ADoc, TpdfDict* AAnnot, const QString& ASubtype)
{
  const double w = BorderWidth(ADoc, AAnnot);
  const QByteArray stroke = StrokeSetup(ADoc, AAnnot, w);
  if (ASubtype == u"Ink") {
    TpdfArray* list = PdfDictArray(ADoc, AAnnot, u"InkList");
    if (stroke.isEmpty() || !list) return {};
    QByteArray paths;
    int points = 0;
    for (int32_t i = 0; i < list->Count() && points < kMaxPoints; ++i) {
      const std::vector<double> p = Numbers(ADoc, PdfResolveArray(ADoc, list->GetItem(i)));
      points += int(p.size() / 2);
      if (p.size() == 2) {
        paths += Pt(p[0], p[1]) + " m " + Pt(p[0], p[1]) + " l\n";  // a dot: round caps show it
      } else {
        paths += Polyline(p, false);
      }
    }
    return paths.isEmpty() ? QByteArray() : stroke + " 1 J 1 j\n" + paths + "S";
  }
  if (ASubtype == u"Line") {
    std::vector<double> l = Numbers(ADoc, PdfDictArray(ADoc, AAnnot, u"L"));
    if (stroke.isEmpty() || l.size() < 4) return {};
    l.resize(4);
    return stroke + '\n' + Polyline(l, false) + "S";
  }
  const bool closed = ASubtype == u"Polygon";
  const QByteArray path = Polyline(Numbers(ADoc, PdfDictArray(ADoc, AAnnot, u"Vertices")), closed);
  const QByteArray fill = closed ? ColorOp(ADoc, AAnnot, u"IC", false) : QByteArray();
  if (path.isEmpty() || (stroke.isEmpty() && fill.isEmpty())) return {};
  return stroke + ' ' + fill + '\n' + path + (stroke.isEmpty() ? "f" : fill.isEmpty() ? "S" : "b");
}

// Highlight, Underline, StrikeOut and Squiggly over each quadrilateral of QuadPoints
// (upper left, upper right, lower left, lower right).
QByteArray Markup(TpdfDocument& ADoc, TpdfDict* AAnnot, const QString& ASubtype)
{
  const std::vector<double> q = Numbers(ADoc, PdfDictArray(ADoc, AAnnot, u"QuadPoints"));
  const bool highlight = ASubtype == u"Highlight";
  const QByteArray color = ColorOp(ADoc, AAnnot, u"C", !highlight);
  if (color.isEmpty() || q.size() < 8) return {};
  QByteArray r = color + '\n';
  for (size_t i = 0; i + 7 < q.size(); i += 8) {
    const double x1 = q[i], y1 = q[i + 1], x2 = q[i + 2], y2 = q[i + 3];
    const double x3 = q[i + 4], y3 = q[i + 5], x4 = q[i + 6], y4 = q[i + 7];
    const double h = std::hypot(x1 - x3, y1 - y3);
    if (!(h > 0)) continue;
    if (highlight) {
      // Ends bulge outward by a quarter of the height, as viewers round them.
      const double h4 = h / 4;
      r += Pt(x3, y3) + " m " + Pt(x3 - h4, y3 + h4) + ' ' + Pt(x1 - h4, y1 - h4) + ' ' + Pt(x1, y1) + " c ";
      r += Pt(x2, y2) + " l " + Pt(x2 + h4, y2 - h4) + ' ' + Pt(x4 + h4, y4 + h4) + ' ' + Pt(x4, y4) + " c f\n";
      continue;
    }
    // Unit vector from the lower towards the upper edge.
    const double ux = (x1 - x3) / h, uy = (y1 - y3) / h;
    const double t = h / 14;
    if (ASubtype == u"Squiggly") {
      // A zigzag from the bottom edge up by a seventh of the height.
      const double len = std::hypot(x4 - x3, y4 - y3);
      if (!(len > 0)) continue;
      const double dx = (x4 - x3) / len, dy = (y4 - y3) / len;
      const double lw = h / 16, step = std::max(h / 7, len / 2000), amp = h / 7;
      r += Num(lw) + " w 1 j 1 J " + Pt(x3, y3) + " m ";
      int k = 1;
      for (double s = step; s <= len; s += step, ++k) {
        const double up = (k % 2) ? amp : 0;
        r += Pt(x3 + dx * s + ux * up, y3 + dy * s + uy * up) + " l ";
      }
      r += "S\n";
      continue;
    }
    // Underline a seventh of the height above the bottom edge, strike-out at three sevenths.
    const double at = ASubtype == u"StrikeOut" ? h * 3 / 7 : h / 7;
    r += Num(t) + " w " + Pt(x3 + ux * at, y3 + uy * at) + " m " + Pt(x4 + ux * at, y4 + uy * at) + " l S\n";
  }
  return r;
}

// The note icon: a rounded square in the annotation's colour with a pinned sheet on it.
QByteArray NoteIcon(TpdfDocument& ADoc, TpdfDict* AAnnot, const TpdfRect& ARect)
{
  QByteArray fill = ColorOp(ADoc, AAnnot, u"C", false);
  if (fill.isEmpty()) fill = "1 1 0 rg";
  // Drawn in a 24 x 24 box whose top left is the rectangle's.
  QByteArray r = "1 0 0 1 " + Pt(ARect.Left, ARect.Top - kNoteIcon) + " cm\n" + fill + '\n';
  r += "3.6 24 m 20.4 24 l 22.4 24 24 22.4 24 20.4 c 24 3.6 l 24 1.6 22.4 0 20.4 0 c 3.6 0 l 1.6 0 0 1.6 0 3.6 c "
       "0 20.4 l 0 22.4 1.6 24 3.6 24 c f\n";
  // The sheet twice: a dark shadow, then a lighter copy a unit higher.
  const QByteArray sheet =
       "9 18 m 4 18 l 4 7 4 4 6 3 c 20 3 l 18 4 18 7 18 18 c 17 18 l S\n"
       "1.5 w 10 16 m 14 21 l S\n"
       "1.85 w 15.07 20.52 m 15.07 19.67 14.38 18.98 13.52 18.98 c 12.67 18.98 11.98 19.67 11.98 20.52 c "
       "11.98 21.38 12.67 22.07 13.52 22.07 c 14.38 22.07 15.07 21.38 15.07 20.52 c S\n"
       "1 w 6.5 13.5 m 15.5 13.5 l S 6.5 10.5 m 13.5 10.5 l S 6.8 7.5 m 15.5 7.5 l S\n";
  r += "0.533 0.541 0.522 RG 2 w 1 J 1 j\n" + sheet;
  r += "1 0 0 1 0 1 cm 0.729 0.741 0.714 RG 2 w\n" + sheet;
  return r;
}

// Font size and colour operator from a default-appearance string ("/Helv 12 Tf 0 0 1 rg").
void ParseDA(const QString& ADA, double& ASize, QByteArray& AColor)
{
  const QStringList t = ADA.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  for (int i = 0; i < t.size(); ++i) {
    const QString& op = t[i];
    int n = -1;
    if (op == u"Tf" && i >= 1) ASize = t[i - 1].toDouble();
    else if (op == u"g") n = 1;
    else if (op == u"rg") n = 3;
    else if (op == u"k") n = 4;
    if (n < 0 || i < n) continue;
    std::vector<double> c;
    bool ok = true;
    for (int j = i - n; j < i && ok; ++j) c.push_back(t[j].toDouble(&ok));
    if (ok) AColor = ColorOp(c, false);
  }
}

// WinAnsi bytes of a text as a literal string; characters it cannot show become '?'.
QByteArray Literal(const QString& AText)
{
  QByteArray r = "(";
  for (QChar c : AText) {
    const char16_t u = c.unicode();
    char b = '?';
    if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF)) b = char(u);
    if (b == '(' || b == ')' || b == '\\') r += '\\';
    r += b;
  }
  return r + ')';
}

double TextWidth(TpdfFont* AFont, const QString& AText, double ASize)
{
  if (!AFont) return 0;
  double w = 0;
  for (QChar c : AText) {
    const char16_t u = c.unicode();
    w += AFont->Width((u < 0x100) ? u : '?');
  }
  return w * ASize / 1000;
}

// Lines of at most AWidth, broken between words (a word longer than a line stands alone).
QStringList Wrap(TpdfFont* AFont, const QString& AText, double ASize, double AWidth)
{
  QStringList out;
  for (const QString& para : QString(AText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n').split(u'\n')) {
    QString line;
    for (const QString& word : para.split(u' ', Qt::SkipEmptyParts)) {
      const QString tried = line.isEmpty() ? word : line + u' ' + word;
      if (!line.isEmpty() && TextWidth(AFont, tried, ASize) > AWidth) {
        out << line;
        line = word;
      } else {
        line = tried;
      }
    }
    out << line;
    if (out.size() > 1000) break;
  }
  return out;
}

// Free text: background C, a border in the text colour, the contents in Helvetica from the
// top left, broken to the rectangle's width.
QByteArray FreeText(TpdfDocument& ADoc, TpdfDict* AAnnot, const TpdfRect& ARect, TpdfFont* AFont)
{
  double size = 12;
  QByteArray color = "0 g";
  const auto* da = PdfAs<TpdfString>(PdfDictGet(ADoc, AAnnot, u"DA"));
  if (da) ParseDA(da->AsText(), size, color);
  if (!(size > 0) || size > 1000) size = 12;
  const double w = BorderWidth(ADoc, AAnnot);
  QByteArray r;
  if (const QByteArray bg = ColorOp(ADoc, AAnnot, u"C", false); !bg.isEmpty())
    r += bg + ' ' + Pt(ARect.Left, ARect.Bottom) + ' ' + Pt(ARect.Width(), ARect.Height()) + " re f\n";
  r += color + '\n';
  if (w > 0 && ARect.Width() > w && ARect.Height() > w) {
    // The stroke takes the fill colour of the text.
    QByteArray strokeColor = color;
    if (!strokeColor.isEmpty()) {
      const qsizetype sp = strokeColor.lastIndexOf(' ');
      strokeColor = strokeColor.left(sp + 1) + strokeColor.mid(sp + 1).toUpper();
    }
    r += strokeColor + ' ' + Num(w) + " w " + DashOp(ADoc, AAnnot) + Pt(ARect.Left + w / 2, ARect.Bottom + w / 2) +
         ' ' + Pt(ARect.Width() - w, ARect.Height() - w) + " re S\n";
  }
  const auto* contents = PdfAs<TpdfString>(PdfDictGet(ADoc, AAnnot, u"Contents"));
  if (!contents) return r;
  const double pad = w > 0 ? 2 * w : 2;
  const QStringList lines = Wrap(AFont, contents->AsText(), size, ARect.Width() - 2 * pad);
  const double lead = size * 1.16;
  r += "q " + Pt(ARect.Left, ARect.Bottom) + ' ' + Pt(ARect.Width(), ARect.Height()) + " re W n\nBT /" +
       QByteArray(kPdfAnnotFontName) + ' ' + Num(size) + " Tf " + Num(lead) + " TL " +
       Pt(ARect.Left + pad, ARect.Top - pad - size * 0.84) + " Td\n";
  for (int i = 0; i < lines.size(); ++i) {
    if (ARect.Top - pad - size * 0.84 - i * lead < ARect.Bottom - size) break;
    r += (i ? "T* " : "") + Literal(lines[i]) + " Tj\n";
  }
  return r + "ET Q";
}

}  // namespace

QString PdfAnnotBlend(TpdfDocument& ADoc, TpdfDict* AAnnot)
{
  const QString bm = PdfResolveName(ADoc, PdfDictGet(ADoc, AAnnot, u"BM"), QString());
  if (!bm.isEmpty()) return bm == u"Normal" ? QString() : bm;
  return PdfResolveName(ADoc, PdfDictGet(ADoc, AAnnot, u"Subtype"), QString()) == u"Highlight"
             ? QStringLiteral("Multiply")
             : QString();
}

TpdfAnnotDrawing PdfAnnotDrawing(TpdfDocument& ADoc, TpdfDict* AAnnot, TpdfFont* AFont)
{
  TpdfAnnotDrawing d;
  if (!AAnnot) return d;
  const QString subtype = PdfResolveName(ADoc, PdfDictGet(ADoc, AAnnot, u"Subtype"), QString());
  const TpdfRect rect = TpdfRect::FromArray(PdfDictArray(ADoc, AAnnot, u"Rect"), TpdfRect{});
  if (subtype == u"Square" || subtype == u"Circle") {
    d.Content = Shape(ADoc, AAnnot, rect, subtype == u"Circle");
  } else if (subtype == u"Line" || subtype == u"Ink" || subtype == u"Polygon" || subtype == u"PolyLine") {
    d.Content = Lines(ADoc, AAnnot, subtype);
  } else if (subtype == u"Highlight" || subtype == u"Underline" || subtype == u"StrikeOut" ||
             subtype == u"Squiggly") {
    d.Content = Markup(ADoc, AAnnot, subtype);
  } else if (subtype == u"FreeText") {
    if (rect.Width() > 0 && rect.Height() > 0) d.Content = FreeText(ADoc, AAnnot, rect, AFont);
  } else if (subtype == u"Text") {
    d.Content = NoteIcon(ADoc, AAnnot, rect);
  }
  if (!d.Content.isEmpty()) d.Blend = PdfAnnotBlend(ADoc, AAnnot);
  return d;
}
