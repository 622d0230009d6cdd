/*
 * Formats drawing calls as text and appends each line to Lines, so nothing is painted and call
 * order is line order. The static helpers Num, Mat, Col and PathText build the pieces, and every
 * number with a fraction goes through Num so that equal values read the same. No method here
 * clears Lines, so a second page on the same device adds to the first.
 */
#include "pdf/render/tests/RecordingDevice.h"

#include <cmath>

QString TRecordingDevice::Num(double V)
{
  // Rounding can yield negative zero: -0.0004 becomes -0.0, which equals 0 and is replaced by
  // plain 0. Twelve significant digits then print 0.12345 as 0.123 without binary residue.
  double r = std::round(V * 1000) / 1000;
  if (r == 0) r = 0;  // no "-0"
  return QString::number(r, 'g', 12);
}

QString TRecordingDevice::Mat(const TpdfMatrix& M)
{
  return QStringLiteral("[%1 %2 %3 %4 %5 %6]")
      .arg(Num(M.A), Num(M.B), Num(M.C), Num(M.D), Num(M.E), Num(M.F));
}

QString TRecordingDevice::Col(const TpdfRGBA& C)
{
  return QStringLiteral("rgba(%1 %2 %3 %4)").arg(Num(C.R), Num(C.G), Num(C.B), Num(C.A));
}

// Verbs and points are separate arrays, and pt is the first point of the current verb. A move or
// line uses one point, a curve three, a close none, so move, curve, close reads points 0, then 1
// to 3. The lambda sees pt by reference, so the text must be built before pt advances.
QString TRecordingDevice::PathText(const TpdfPath& P)
{
  QStringList parts;
  int pt = 0;
  for (int i = 0; i < P.VerbCount; ++i) {
    auto xy = [&](int k) { return Num(P.Points[pt + k].X) + u' ' + Num(P.Points[pt + k].Y); };
    switch (P.Verbs[i]) {
      case pvMove: parts << QStringLiteral("M ") + xy(0); pt += 1; break;
      case pvLine: parts << QStringLiteral("L ") + xy(0); pt += 1; break;
      case pvCurve: parts << QStringLiteral("C ") + xy(0) + u' ' + xy(1) + u' ' + xy(2); pt += 3; break;
      case pvClose: parts << QStringLiteral("Z"); break;
    }
  }
  return parts.join(u' ');
}

// The leading space is part of the result, so callers append it directly and their line stays
// unchanged when WithPaths is off.
QString TRecordingDevice::PathPart(const TpdfPath& P) const
{
  return WithPaths ? QStringLiteral(" {") + PathText(P) + u'}' : QString();
}

QStringList TRecordingDevice::Body() const
{
  QStringList r;
  // BeginPage is matched by prefix because its size and colour follow on the same line; EndPage
  // has no arguments and is compared whole.
  for (const QString& l : Lines)
    if (!l.startsWith(u"BeginPage") && l != u"EndPage") r << l;
  return r;
}

void TRecordingDevice::DoBeginPage(int W, int H, const TpdfRGBA& Bg)
{
  Lines << QStringLiteral("BeginPage %1x%2 %3").arg(W).arg(H).arg(Col(Bg));
}

void TRecordingDevice::DoEndPage() { Lines << QStringLiteral("EndPage"); }
void TRecordingDevice::DoSave() { Lines << QStringLiteral("Save"); }
void TRecordingDevice::DoRestore() { Lines << QStringLiteral("Restore"); }

void TRecordingDevice::DoClipPath(const TpdfPath& P, const TpdfMatrix& M, bool EO)
{
  Lines << QStringLiteral("Clip%1 %2").arg(EO ? u"EO" : u"", Mat(M)) + PathPart(P);
}

void TRecordingDevice::DoFillPath(const TpdfPath& P, const TpdfMatrix& M, bool EO,
                                  const TpdfRGBA& C, const QString& Blend)
{
  Lines << QStringLiteral("Fill%1 %2 %3 %4").arg(EO ? u"EO" : u"", Mat(M), Col(C), Blend) + PathPart(P);
}

void TRecordingDevice::DoStrokePath(const TpdfPath& P, const TpdfMatrix& M, const TpdfStrokeStyle& S,
                                    const TpdfRGBA& C, const QString& Blend)
{
  QStringList dash;
  for (double d : S.Dash) dash << Num(d);
  // Each arg call fills the lowest-numbered markers still left, so the chain must follow the
  // numbering: %1 to %3, then cap, then join, then %6 to %9.
  Lines << QStringLiteral("Stroke %1 %2 w=%3 cap=%4 join=%5 ml=%6 dash=[%7]@%8 %9")
                   .arg(Mat(M), Col(C), Num(S.Width))
                   .arg(int(S.Cap))
                   .arg(int(S.Join))
                   .arg(Num(S.MiterLimit), dash.join(u' '), Num(S.DashPhase), Blend)
               + PathPart(P);
}

void TRecordingDevice::DoDrawImage(const TpdfBitmap& B, const TpdfMatrix& M, const TpdfRGBA& C,
                                   double Alpha, bool Interp, const QString& Blend)
{
  // The colour is written for stencils only; other images show "-", as in "Image 2x2 [10 0 0 10 0
  // 0] - a=0.25 interp Normal".
  Lines << QStringLiteral("Image %1x%2%3%4 %5 %6 a=%7%8 %9")
               .arg(B.Width)
               .arg(B.Height)
               .arg(B.IsStencil ? u" stencil" : u"", B.Placeholder ? u" placeholder" : u"", Mat(M),
                    B.IsStencil ? Col(C) : QStringLiteral("-"), Num(Alpha),
                    Interp ? u" interp" : u"", Blend);
}

void TRecordingDevice::DoFillGradient(const TpdfPath& P, const TpdfMatrix& M, const TpdfGradient& G,
                                      double Alpha, const QString& Blend)
{
  QStringList c;
  for (double v : G.Coords) c << Num(v);
  // Only the number of stops is recorded, so gradients differing just in stop colours or positions
  // give the same line.
  Lines << QStringLiteral("Gradient %1 %2 [%3] stops=%4 a=%5 %6")
                   .arg(G.Kind == gkAxial ? u"axial" : u"radial", Mat(M), c.join(u' '))
                   .arg(G.Positions.size())
                   .arg(Num(Alpha), Blend)
               + PathPart(P);
}

void TRecordingDevice::DoBeginGroup(double Alpha, const QString& Blend, bool Knockout)
{
  Lines << QStringLiteral("BeginGroup a=%1 %2%3").arg(Num(Alpha), Blend, Knockout ? u" knockout" : u"");
}

void TRecordingDevice::DoEndGroup() { Lines << QStringLiteral("EndGroup"); }

namespace {
// Holds no mask data; it only gives DoEndSoftMask a non-null object to return.
class TRecordedMask : public TpdfSoftMask {};
}  // namespace

void TRecordingDevice::DoBeginSoftMask(bool Lum, const TpdfRGBA& Backdrop)
{
  Lines << QStringLiteral("BeginSoftMask %1 %2").arg(Lum ? u"luminosity" : u"alpha", Col(Backdrop));
}

TpdfSoftMaskRef TRecordingDevice::DoEndSoftMask(const QByteArray& T)
{
  // The transfer table is recorded by its length alone: tr=0 when empty, tr=256 for 256 bytes.
  Lines << QStringLiteral("EndSoftMask tr=%1").arg(T.size());
  return std::make_shared<TRecordedMask>();
}

void TRecordingDevice::DoBeginMasked(const TpdfSoftMaskRef&) { Lines << QStringLiteral("BeginMasked"); }
void TRecordingDevice::DoEndMasked(const TpdfSoftMaskRef&) { Lines << QStringLiteral("EndMasked"); }
