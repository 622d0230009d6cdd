/*
 * Turns path text into a QPainterPath in one pass from left to right. A cursor into the text is
 * shared by the small token readers, which skip separators and take a number or a flag, and by the
 * command loop, which keeps the current point, the subpath start and the last control point.
 * Elliptical arcs are worked out separately and appended as cubic curves. The first failure ends
 * the whole read, and the outer function then empties the path, so the caller sees either a
 * complete outline or none.
 */
#include "controls/icons/ombRibbon.PathData.h"

#include <cmath>
#include <numbers>

namespace {

class TPathReader {
public:
  explicit TPathReader(const QString& AData) : FData(AData) {}

  bool Read(QPainterPath& APath);

private:
  void SkipSeparators()
  {
    while (FPos < FData.size() && (FData[FPos].isSpace() || FData[FPos] == u',')) ++FPos;
  }
  void SkipBlanks()
  {
    while (FPos < FData.size() && FData[FPos].isSpace()) ++FPos;
  }
  // Moves the cursor past separators even when the answer is false; that is harmless because the
  // command loop skips the same characters next.
  bool AtNumber()
  {
    SkipSeparators();
    if (FPos >= FData.size()) return false;
    const QChar c = FData[FPos];
    return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
  }
  bool Number(double& AValue);
  bool Flag(bool& AValue);
  void ArcTo(QPainterPath& APath, double Rx, double Ry, double AAngle, bool ALarge, bool ASweep, QPointF AEnd);

  // A reference, not a copy: the text must outlive the reader, which holds because the reader
  // lives only inside one parse call.
  const QString& FData;
  qsizetype FPos = 0;
};

// Takes the longest number at the cursor, so numbers may touch: "10-5" gives 10 and -5, "1.5.5"
// gives 1.5 and .5.
bool TPathReader::Number(double& AValue)
{
  SkipSeparators();
  const qsizetype start = FPos;
  qsizetype i = FPos;
  const qsizetype n = FData.size();
  if (i < n && (FData[i] == u'-' || FData[i] == u'+')) ++i;
  bool digits = false;
  while (i < n && FData[i].isDigit()) ++i, digits = true;
  if (i < n && FData[i] == u'.') {
    ++i;
    while (i < n && FData[i].isDigit()) ++i, digits = true;
  }
  if (!digits) return false;
  // The exponent is taken only when a digit follows it; in "1em" the number is 1 and the cursor
  // stays on the "e".
  if (i < n && (FData[i] == u'e' || FData[i] == u'E')) {
    qsizetype j = i + 1;
    if (j < n && (FData[j] == u'-' || FData[j] == u'+')) ++j;
    if (j < n && FData[j].isDigit()) {
      while (j < n && FData[j].isDigit()) ++j;
      i = j;
    }
  }
  bool ok = false;
  AValue = QStringView(FData).mid(start, i - start).toDouble(&ok);
  FPos = i;
  // A value too large for a double fails here, so no infinite coordinate enters the path from the
  // text.
  return ok && std::isfinite(AValue);
}

// Arc flags are single digits and may touch the next number ("a1 1 0 00.5.5").
bool TPathReader::Flag(bool& AValue)
{
  SkipSeparators();
  if (FPos >= FData.size()) return false;
  if (FData[FPos] == u'0') AValue = false;
  else if (FData[FPos] == u'1') AValue = true;
  else return false;
  ++FPos;
  return true;
}

// Endpoint arc to centre form, then at most 90 degrees per cubic segment.
void TPathReader::ArcTo(QPainterPath& APath, double Rx, double Ry, double AAngle, bool ALarge, bool ASweep,
                        QPointF AEnd)
{
  const QPointF p0 = APath.currentPosition();
  Rx = std::fabs(Rx), Ry = std::fabs(Ry);
  if (p0 == AEnd) return;
  if (Rx == 0 || Ry == 0) {
    APath.lineTo(AEnd);
    return;
  }
  const double phi = AAngle * std::numbers::pi / 180, cs = std::cos(phi), sn = std::sin(phi);
  const double dx = (p0.x() - AEnd.x()) / 2, dy = (p0.y() - AEnd.y()) / 2;
  const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
  // Radii too small to span the chord are enlarged evenly. From (0,0) to (4,0) with both radii 1,
  // x1 is -2 and lambda 4, so both become 2 and the centre falls on the midpoint.
  const double lambda = (x1 * x1) / (Rx * Rx) + (y1 * y1) / (Ry * Ry);
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    Rx *= s, Ry *= s;
  }
  const double num = Rx * Rx * Ry * Ry - Rx * Rx * y1 * y1 - Ry * Ry * x1 * x1;
  const double den = Rx * Rx * y1 * y1 + Ry * Ry * x1 * x1;
  // After enlarging, num should be 0 but rounding can leave it slightly negative; the clamp keeps
  // the square root from giving NaN.
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two ellipses pass through both end points; the sign picks the centre that fits the two flags.
  if (ALarge == ASweep) coef = -coef;
  const double cx1 = coef * Rx * y1 / Ry, cy1 = -coef * Ry * x1 / Rx;
  const double cx = cs * cx1 - sn * cy1 + (p0.x() + AEnd.x()) / 2;
  const double cy = sn * cx1 + cs * cy1 + (p0.y() + AEnd.y()) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double t1 = angle(1, 0, (x1 - cx1) / Rx, (y1 - cy1) / Ry);
  double dt = angle((x1 - cx1) / Rx, (y1 - cy1) / Ry, (-x1 - cx1) / Rx, (-y1 - cy1) / Ry);
  // atan2 gives the shorter way round, so the turn is corrected to the direction of the sweep
  // flag: a quarter turn of +90 degrees with sweep off becomes -270, drawn in three segments.
  if (!ASweep && dt > 0) dt -= 2 * std::numbers::pi;
  else if (ASweep && dt < 0) dt += 2 * std::numbers::pi;
  // The small subtraction stops rounding from splitting an exact quarter turn in two; the minimum
  // of 1 prevents a division by zero below.
  const int segments = std::max(1, int(std::ceil(std::fabs(dt) / (std::numbers::pi / 2) - 1e-9)));
  const double step = dt / segments, k = 4.0 / 3.0 * std::tan(step / 4);
  auto point = [&](double t) {
    const double ex = Rx * std::cos(t), ey = Ry * std::sin(t);
    return QPointF(cs * ex - sn * ey + cx, sn * ex + cs * ey + cy);
  };
  double t = t1;
  for (int i = 0; i < segments; ++i) {
    const double t2 = t + step;
    // Control points: P(t) + k * P'(t) and P(t2) - k * P'(t2), in the ellipse's own frame.
    const double ax = Rx * std::cos(t) - k * Rx * std::sin(t), ay = Ry * std::sin(t) + k * Ry * std::cos(t);
    const double bx = Rx * std::cos(t2) + k * Rx * std::sin(t2), by = Ry * std::sin(t2) - k * Ry * std::cos(t2);
    const QPointF ca(cs * ax - sn * ay + cx, sn * ax + cs * ay + cy);
    const QPointF cb(cs * bx - sn * by + cx, sn * bx + cs * by + cy);
    // The last segment ends on the given point itself, so rounding in the trigonometry leaves no
    // gap before the next command.
    const QPointF end = i == segments - 1 ? AEnd : point(t2);
    APath.cubicTo(ca, cb, end);
    t = t2;
  }
}

bool TPathReader::Read(QPainterPath& APath)
{
  APath = QPainterPath();
  QChar command;
  QPointF current, start, lastControl;
  QChar lastCommand;
  int count = 0;
  SkipBlanks();
  // Each turn reads one group of arguments. The command letter stays in force, so "L1 1 2 2" draws
  // two lines, and the limit below counts groups rather than letters.
  while (true) {
    SkipSeparators();
    if (FPos >= FData.size()) break;
    const QChar c = FData[FPos];
    if (c.isLetter() && c != u'e' && c != u'E') {
      command = c;
      ++FPos;
    } else if (command.isNull() || command == u'Z' || command == u'z') {
      return false;  // numbers without a command, or after a close
    }
    if (++count > kOmbPathDataMaxCommands) return false;
    const bool rel = command.isLower();
    const QPointF base = rel ? current : QPointF(0, 0);
    const QChar up = command.toUpper();
    if (APath.elementCount() == 0 && up != u'M') return false;
    double v[7];
    auto numbers = [&](int AN) {
      for (int i = 0; i < AN; ++i)
        if (!Number(v[i])) return false;
      return true;
    };
    // Kept apart from command, which a move rewrites to a line; the smooth curves need to know
    // what was really drawn last.
    QChar thisCommand = up;
    switch (up.unicode()) {
    case u'M':
      if (!numbers(2)) return false;
      current = base + QPointF(v[0], v[1]);
      APath.moveTo(current);
      start = current;
      // Example: "m1 1 2 2" moves to (1,1) and then draws a line to (3,3).
      command = rel ? u'l' : u'L';  // further pairs are lines
      break;
    case u'L':
      if (!numbers(2)) return false;
      current = base + QPointF(v[0], v[1]);
      APath.lineTo(current);
      break;
    case u'H':
      if (!numbers(1)) return false;
      current.setX((rel ? current.x() : 0) + v[0]);
      APath.lineTo(current);
      break;
    case u'V':
      if (!numbers(1)) return false;
      current.setY((rel ? current.y() : 0) + v[0]);
      APath.lineTo(current);
      break;
    case u'C': {
      if (!numbers(6)) return false;
      const QPointF c1 = base + QPointF(v[0], v[1]), c2 = base + QPointF(v[2], v[3]);
      current = base + QPointF(v[4], v[5]);
      APath.cubicTo(c1, c2, current);
      lastControl = c2;
      break;
    }
    case u'S': {
      if (!numbers(4)) return false;
      // Mirrors the previous control point only after another cubic: with the current point (10,0)
      // and the control (8,3), the new control is (12,-3). After anything else it is the current
      // point.
      const QPointF c1 = lastCommand == u'C' || lastCommand == u'S' ? 2 * current - lastControl : current;
      const QPointF c2 = base + QPointF(v[0], v[1]);
      current = base + QPointF(v[2], v[3]);
      APath.cubicTo(c1, c2, current);
      lastControl = c2;
      break;
    }
    case u'Q': {
      if (!numbers(4)) return false;
      const QPointF c = base + QPointF(v[0], v[1]);
      current = base + QPointF(v[2], v[3]);
      APath.quadTo(c, current);
      lastControl = c;
      break;
    }
    case u'T': {
      if (!numbers(2)) return false;
      const QPointF c = lastCommand == u'Q' || lastCommand == u'T' ? 2 * current - lastControl : current;
      current = base + QPointF(v[0], v[1]);
      APath.quadTo(c, current);
      // The mirrored point is stored too, so a chain of T commands keeps reflecting from one to
      // the next.
      lastControl = c;
      break;
    }
    case u'A': {
      bool large = false, sweep = false;
      if (!Number(v[0]) || !Number(v[1]) || !Number(v[2]) || !Flag(large) || !Flag(sweep) || !Number(v[3]) ||
          !Number(v[4]))
        return false;
      const QPointF end = base + QPointF(v[3], v[4]);
      ArcTo(APath, v[0], v[1], v[2], large, sweep, end);
      current = end;
      break;
    }
    case u'Z':
      APath.closeSubpath();
      // A relative command after the close counts from the subpath start, not from the last point
      // drawn.
      current = start;
      break;
    default:
      return false;
    }
    lastCommand = thisCommand;
    // A close takes no numbers: the next token must be a command.
    if (up == u'Z' && AtNumber()) return false;
  }
  return true;
}

}  // namespace

bool OmbParsePathData(const QString& AData, QPainterPath& APath)
{
  TPathReader reader(AData);
  if (reader.Read(APath)) return true;
  APath = QPainterPath();
  return false;
}

QPainterPath OmbPathFromData(const QString& AData)
{
  QPainterPath path;
  OmbParsePathData(AData, path);
  return path;
}
