/*
 * Finds places on a page that look like blank form fields and proposes them as new fields. Run
 * gathers drawn lines, circles and images from the content stream, then characters and phrases
 * from the text extractor, and merges the lines. The finders turn this shared state into
 * prioritised candidates, and their order counts: regions need merged lines, and circle glyphs
 * must be collected before circles are grouped. Surviving candidates are put into reading order
 * and labelled. PdfDetectFormFields then drops those lying on existing widgets and names the rest.
 * Costly steps charge a work budget; exhausting it yields a note and no proposals.
 */
#include "pdf/forms/Folvane.FieldDetect.h"

#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Text.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kMaxCoord = 1e9;

// Thrown when a page needs more work than its budget; caught by Run.
struct TBudgetExceeded {};

// Rejects NaN and infinity as well as huge values, so later comparisons and sorts work on ordinary
// numbers.
bool Usable(double V) { return std::isfinite(V) && std::abs(V) <= kMaxCoord; }
bool Usable(const TpdfRect& R) { return Usable(R.Left) && Usable(R.Bottom) && Usable(R.Right) && Usable(R.Top); }

double Area(const TpdfRect& R) { return R.IsEmpty() ? 0 : R.Width() * R.Height(); }

// Shared area of two rectangles; rectangles that merely touch share nothing and give 0.
double Overlap(const TpdfRect& A, const TpdfRect& B)
{
  const double w = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
  const double h = std::min(A.Top, B.Top) - std::max(A.Bottom, B.Bottom);
  return w > 0 && h > 0 ? w * h : 0;
}

TpdfRect Shrink(const TpdfRect& R, double D) { return TpdfRect::Create(R.Left + D, R.Bottom + D, R.Right - D, R.Top - D); }

// The list must not be empty, because the first point seeds the bounds; AddSubpath returns early
// on an empty one.
TpdfRect BoundsOf(const std::vector<TpdfPoint>& APoints)
{
  TpdfRect r = TpdfRect::Create(APoints[0].X, APoints[0].Y, APoints[0].X, APoints[0].Y);
  for (const TpdfPoint& p : APoints) {
    r.Left = std::min(r.Left, p.X);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::min(r.Bottom, p.Y);
    r.Top = std::max(r.Top, p.Y);
  }
  return r;
}

bool IsLeader(const QString& ACh) { return ACh == u"_" || ACh == u"." || ACh == u"\u2026"; }

bool IsBoxGlyph(const QString& ACh)
{
  static const QSet<QString> kGlyphs = {QStringLiteral("\u2610"), QStringLiteral("\u25A1"), QStringLiteral("\u274F"),
                                        QStringLiteral("\u25A2"), QStringLiteral("\u2B1C"), QStringLiteral("\u2611"),
                                        QStringLiteral("\u2612"), QStringLiteral("\u25CB"), QStringLiteral("\u25EF"),
                                        QStringLiteral("\u274D")};
  return kGlyphs.contains(ACh);
}

// These three glyphs are also in the IsBoxGlyph set. CollectText therefore marks them like boxes,
// and FindGlyphs uses this test to send them to the circles instead.
bool IsCircleGlyph(const QString& ACh) { return ACh == u"\u25CB" || ACh == u"\u25EF" || ACh == u"\u274D"; }

// Orders items into rows: by an exact key (higher first), rows of keys within ATolerance of
// the row's first item, each row stably by its left edge. A strict weak order throughout.
template <class T, class FKey, class FLeft>
void SortIntoRows(std::vector<T>& AItems, double ATolerance, FKey AKey, FLeft ALeft)
{
  // Sorting by the exact key comes first; a comparator with the tolerance built in would not be
  // transitive, which std::stable_sort does not allow.
  std::stable_sort(AItems.begin(), AItems.end(), [&](const T& a, const T& b) { return AKey(a) > AKey(b); });
  size_t start = 0;
  while (start < AItems.size()) {
    // The tolerance is measured from the row's first item, so a row cannot drift: with keys 100,
    // 99 and 98.2 and tolerance 1.5, the first two form a row and 98.2, being 1.8 away, starts the
    // next.
    size_t end = start + 1;
    while (end < AItems.size() && AKey(AItems[start]) - AKey(AItems[end]) <= ATolerance) ++end;
    std::stable_sort(AItems.begin() + start, AItems.begin() + end, [&](const T& a, const T& b) { return ALeft(a) < ALeft(b); });
    start = end;
  }
}

// Gray and RGB are white near 1, CMYK is white near 0, hence the two opposite tests. No operands
// count as not white.
bool WhiteOperands(const TpdfContentParser& AParser, bool ACmyk)
{
  const int32_t n = AParser.OperandCount();
  if (n < 1) return false;
  for (int32_t i = 0; i < n; ++i) {
    const double v = AParser.Number(i, 0);
    if (ACmyk ? v > 0.03 : v < 0.97) return false;
  }
  return true;
}

}  // namespace

TFieldDetector::TFieldDetector(TpdfDocument* ADocument, int32_t APageIndex, int64_t ABudget)
    : FDoc(ADocument), FPageIndex(APageIndex), FBudget(ABudget)
{
  FPage = FDoc->GetPage(APageIndex)->CropBox();
}

// Const so that the const lookups (CharsIn and the label searches) can charge their scans too.
// Reaching the budget exactly is still allowed; the next unit throws.
void TFieldDetector::Spend(int64_t AUnits) const
{
  FWork += AUnits;
  if (FWork > FBudget) throw TBudgetExceeded();
}

// The floor of 1 keeps the area limits above zero when the crop box is empty.
double TFieldDetector::PageScale() const { return std::max(1.0, Area(FPage)); }

// --- Geometry -------------------------------------------------------------------------------------

void TFieldDetector::CollectGeometry()
{
  TpdfPage* page = FDoc->GetPage(FPageIndex);
  ScanContent(page->ContentData(), page->Resources(), TpdfMatrix::Identity(), 0);
}

// Interprets the path, colour and matrix operators of a content stream and calls itself for form
// XObjects. Points are transformed as they are added, so what AddSubpath receives is already in
// page coordinates.
void TFieldDetector::ScanContent(const QByteArray& AData, TpdfDict* AResources, const TpdfMatrix& AMatrix, int32_t ADepth)
{
  // The fixed 1000 makes a tiny form that is drawn very often expensive too; a stream of 16000
  // bytes costs 1000 + 1000 = 2000 units before its first operator.
  Spend(1000 + AData.size() / 16);
  TpdfMatrix ctm = AMatrix;
  bool white = false;
  std::vector<std::pair<TpdfMatrix, bool>> stack;
  std::vector<TpdfPoint> points;
  bool curve = false, closed = false, rect = false;
  struct TSub {
    std::vector<TpdfPoint> Points;
    bool Curve, Closed, Rect;
  };
  // Subpaths wait here because a path's painting operator comes after its construction, and it
  // alone tells whether the path is filled, stroked or dropped.
  std::vector<TSub> finished;
  auto finish = [&] {
    if (!points.empty()) finished.push_back({std::move(points), curve, closed, rect});
    // The vector may just have been moved from; clear() puts it back into a known empty state
    // before it is reused.
    points.clear();
    curve = closed = rect = false;
  };
  // A white fill without a stroke is taken as invisible and adds no lines, but its subpaths are
  // still discarded so that they don't leak into the next path.
  auto paint = [&](bool AFill, bool AStroke) {
    finish();
    if (!(AFill && !AStroke && white))
      for (const TSub& s : finished) AddSubpath(s.Points, s.Curve, s.Closed, s.Rect, AFill, AStroke);
    finished.clear();
  };
  TpdfContentParser parser(AData);
  while (parser.Next()) {
    Spend(1);
    const std::string_view op = parser.Operator();
    auto num = [&](int32_t i) { return parser.Number(i, 0); };
    auto add = [&](double x, double y) {
      points.push_back(ctm.Apply(x, y));
      Spend(1);
    };
    if (op == "q") {
      if (stack.size() < 4096) stack.push_back({ctm, white});
    } else if (op == "Q") {
      if (!stack.empty()) {
        ctm = stack.back().first;
        white = stack.back().second;
        stack.pop_back();
      }
    } else if (op == "cm") {
      // The new matrix goes in front of the current one, as PDF demands: after a scaling by 2, a
      // translation by 10 moves things by 20 page units.
      ctm = TpdfMatrix::Create(num(0), num(1), num(2), num(3), num(4), num(5)).Multiply(ctm);
    } else if (op == "rg" || op == "g") {
      white = WhiteOperands(parser, false);
    } else if (op == "k") {
      white = WhiteOperands(parser, true);
    } else if (op == "sc" || op == "scn") {
      // The colour space is not tracked. One or three operands are read as gray or RGB; another
      // count, such as four for CMYK, is treated as not white.
      white = (parser.OperandCount() == 1 || parser.OperandCount() == 3) && WhiteOperands(parser, false);
    } else if (op == "m") {
      finish();
      add(num(0), num(1));
    } else if (op == "l") {
      add(num(0), num(1));
    } else if (op == "c") {
      // Just the curve's end point is kept; the control points are ignored. The curve flag then
      // makes AddSubpath look at the outline's bounds instead of its sides.
      add(num(4), num(5));
      curve = true;
    } else if (op == "v" || op == "y") {
      add(num(2), num(3));
      curve = true;
    } else if (op == "h") {
      closed = true;
    } else if (op == "re") {
      // A rectangle is a complete subpath of its own, so the one before it is finished first and
      // this one right after its corners.
      finish();
      const double x = num(0), y = num(1), w = num(2), h = num(3);
      add(x, y);
      add(x + w, y);
      add(x + w, y + h);
      add(x, y + h);
      // Holds only for matrices without rotation or skew. A quarter turn fails here, but
      // AddSubpath still recognises the rectangle from its four closed points.
      rect = std::abs(ctm.B) + std::abs(ctm.C) < 0.000001;
      closed = true;
      finish();
    } else if (op == "S" || op == "s") {
      paint(false, true);
    } else if (op == "f" || op == "F" || op == "f*") {
      paint(true, false);
    } else if (op == "B" || op == "B*" || op == "b" || op == "b*") {
      paint(true, true);
    } else if (op == "n") {
      // The path ends unpainted, typically after serving as a clip, so it leaves no lines.
      finish();
      finished.clear();
    } else if (op == "BI") {
      // PDF images fill the unit square, so mapping that square through the current matrix gives
      // the place on the page. FindRegions uses these rectangles to skip cells that hold pictures.
      const TpdfRect r = ctm.ApplyRect(TpdfRect::Create(0, 0, 1, 1));
      if (Usable(r)) FImages.push_back(r);
    } else if (op == "Do") {
      TpdfDict* xobjects = AResources ? PdfDictDict(*FDoc, AResources, u"XObject") : nullptr;
      TpdfStream* s = xobjects ? PdfResolveStream(*FDoc, xobjects->Get(parser.Name(0))) : nullptr;
      if (!s) continue;
      const QString subtype = PdfResolveName(*FDoc, s->Dict()->Get(u"Subtype"), QString());
      if (subtype == u"Image") {
        const TpdfRect r = ctm.ApplyRect(TpdfRect::Create(0, 0, 1, 1));
        if (Usable(r)) FImages.push_back(r);
      } else if (subtype == u"Form" && ADepth < 4) {
        // Forms are followed four levels deep below the page, which also ends the recursion of a
        // form that draws itself. A missing or short Matrix counts as identity.
        TpdfArray* m = PdfDictArray(*FDoc, s->Dict(), u"Matrix");
        const TpdfMatrix matrix = m && m->Count() >= 6 ? TpdfMatrix::FromArray(m) : TpdfMatrix::Identity();
        TpdfDict* resources = PdfDictDict(*FDoc, s->Dict(), u"Resources");
        // The form's own matrix applies before the caller's. A form without resources looks its
        // names up in those of the surrounding content.
        ScanContent(FDoc->StreamData(s), resources ? resources : AResources, matrix.Multiply(ctm), ADepth + 1);
      }
    }
  }
}

// Sorts one painted subpath into what the finders need: a small round outline becomes a circle, a
// rectangle its four edges, a thin filled bar a single line, and other shapes their nearly
// horizontal or vertical sides.
void TFieldDetector::AddSubpath(const std::vector<TpdfPoint>& APoints, bool ACurve, bool AClosed, bool ARect, bool AFill,
                                bool AStroke)
{
  if (APoints.empty()) return;
  for (const TpdfPoint& p : APoints)
    if (!Usable(p.X) || !Usable(p.Y)) return;  // an overflowing matrix: nothing to measure
  Spend(static_cast<int64_t>(APoints.size()));
  const TpdfRect bb = BoundsOf(APoints);
  const double w = bb.Width(), h = bb.Height();
  const double scale = PageScale();
  const size_t n = APoints.size();
  if (ACurve) {
    // An outline that comes back to its start counts as closed even without the closing operator.
    const bool ends = n >= 3 && std::abs(APoints.front().X - APoints.back().X) < 0.5 &&
                      std::abs(APoints.front().Y - APoints.back().Y) < 0.5;
    // A radio-button circle is 5 to 20 units across and nearly as wide as high: 10 by 11.5 passes,
    // 10 by 13 does not. Other curved shapes are dropped.
    if (w >= 5 && w <= 20 && std::abs(w - h) <= 2 && (AClosed || ends)) FCircles.push_back(bb);
    return;
  }
  bool isRect = ARect;
  // Four points need the closing operator; five are taken as a rectangle drawn back to its start.
  // Each of the four sides must then be level or upright to within 0.5.
  if (!isRect && (n == 4 || n == 5) && (AClosed || n == 5)) {
    isRect = true;
    for (size_t i = 0; i < 4; ++i) {
      const TpdfPoint& p = APoints[i];
      const TpdfPoint& q = APoints[(i + 1) % 4];
      if (std::abs(p.X - q.X) > 0.5 && std::abs(p.Y - q.Y) > 0.5) isRect = false;
    }
  }
  if (isRect && AStroke) {
    // A stroked rectangle over 90 % or more of the page is taken as a page frame, not as a field
    // border.
    if (Area(bb) < 0.9 * scale) AddRectEdges(bb);
    return;
  }
  if (isRect && AFill) {
    // Rules are often drawn as thin filled bars. A bar 200 wide and 0.5 high becomes one line at
    // mid-height instead of two edges; a fill over half the page or more is background and adds
    // nothing.
    if (h <= 2.5 && w > 2)
      AddSeg(true, (bb.Bottom + bb.Top) / 2, bb.Left, bb.Right);
    else if (w <= 2.5 && h > 2)
      AddSeg(false, (bb.Left + bb.Right) / 2, bb.Bottom, bb.Top);
    else if (Area(bb) < 0.5 * scale)
      AddRectEdges(bb);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    // The side from the last point back to the first exists only in a closed path.
    if (i + 1 == n && !AClosed) break;
    const TpdfPoint& p = APoints[i];
    const TpdfPoint& q = APoints[(i + 1) % n];
    if (std::abs(p.Y - q.Y) <= 0.6 && std::abs(p.X - q.X) > 1.5)
      AddSeg(true, (p.Y + q.Y) / 2, p.X, q.X);
    else if (std::abs(p.X - q.X) <= 0.6 && std::abs(p.Y - q.Y) > 1.5)
      AddSeg(false, (p.X + q.X) / 2, p.Y, q.Y);
  }
}

// Puts the ends in ascending order, which MergeSegs and the finders rely on, and drops pieces
// shorter than 2. That is why AddRectEdges needs no size checks of its own.
void TFieldDetector::AddSeg(bool AHorz, double APos, double A, double B)
{
  if (A > B) std::swap(A, B);
  if (B - A < 2 || !Usable(APos) || !Usable(A) || !Usable(B)) return;
  Spend(1);
  FSegs.push_back({AHorz, APos, A, B});
}

void TFieldDetector::AddRectEdges(const TpdfRect& R)
{
  AddSeg(true, R.Bottom, R.Left, R.Right);
  AddSeg(true, R.Top, R.Left, R.Right);
  AddSeg(false, R.Left, R.Bottom, R.Top);
  AddSeg(false, R.Right, R.Bottom, R.Top);
}

// Joins duplicate, overlapping and nearly touching lines, so that a border drawn cell by cell or
// twice becomes one line. For example, 10 to 50 at position 100 and 51 to 90 at position 101
// become 10 to 90 at 100.5.
void TFieldDetector::MergeSegs()
{
  Spend(static_cast<int64_t>(FSegs.size()) * 4);
  std::sort(FSegs.begin(), FSegs.end(), [](const TDetSeg& a, const TDetSeg& b) {
    if (a.Horz != b.Horz) return !a.Horz;
    if (a.Pos != b.Pos) return a.Pos < b.Pos;
    return a.A < b.A;
  });
  std::vector<TDetSeg> out;
  size_t i = 0;
  while (i < FSegs.size()) {
    // Each position is compared with its neighbour rather than with the group's first, so 100, 101
    // and 102 form one group although its ends are 2 apart.
    size_t j = i + 1;
    while (j < FSegs.size() && FSegs[j].Horz == FSegs[i].Horz && FSegs[j].Pos - FSegs[j - 1].Pos <= 1.2) ++j;
    // Within a group the lines are still ordered by position; the sweep below needs them by
    // starting point.
    std::stable_sort(FSegs.begin() + i, FSegs.begin() + j, [](const TDetSeg& a, const TDetSeg& b) { return a.A < b.A; });
    TDetSeg cur = FSegs[i];
    for (size_t k = i + 1; k < j; ++k) {
      const TDetSeg& s = FSegs[k];
      // A gap of up to 1.5 is bridged; a wider one keeps two lines apart even on the same
      // position.
      if (s.A <= cur.B + 1.5) {
        cur.B = std::max(cur.B, s.B);
        cur.Pos = (cur.Pos + s.Pos) / 2;
      } else {
        out.push_back(cur);
        cur = s;
      }
    }
    out.push_back(cur);
    i = j;
  }
  FSegs = std::move(out);
}

// --- Text -----------------------------------------------------------------------------------------

void TFieldDetector::CollectText()
{
  FChars.clear();
  FPhrases.clear();
  TpdfTextExtractor extractor(FDoc);
  std::unique_ptr<TpdfPageText> text = extractor.Extract(FDoc->GetPage(FPageIndex));
  const QString& t = text->Text();
  const std::vector<int32_t>& index = text->CharIndex();
  const std::vector<TpdfTextChar>& chars = text->Chars();
  Spend(static_cast<int64_t>(t.size()) * 2);
  int32_t line = 0;
  // NaN means that there is no earlier baseline, so the first character cannot open a new line.
  double previous = std::numeric_limits<double>::quiet_NaN();
  int32_t lastChar = -1;
  for (qsizetype k = 0; k < t.size() && k < qsizetype(index.size()); ++k) {
    const int32_t idx = index[k];
    // A negative index marks a code unit without an extracted character behind it. Line breaks
    // advance the line number, and spaces are kept as separators.
    if (idx < 0) {
      const QChar c = t[k];
      if (c == u'\n' && k > 0 && t[k - 1] == u'\r' && index[k - 1] < 0) continue;  // one CR LF
      if (c == u'\n' || c == u'\r') {
        ++line;
      } else if (c == u' ') {
        TDetChar d;
        d.Ch = QStringLiteral(" ");
        // Such a space has no place on the page, so the geometric scans must skip spaces; CharsIn
        // and FindLines do so by comparing the text.
        d.Base = std::numeric_limits<double>::quiet_NaN();
        d.Line = line;
        FChars.push_back(d);
      }
      continue;
    }
    if (idx == lastChar || idx >= int32_t(chars.size())) continue;  // one character, several code units
    lastChar = idx;
    const TpdfTextChar& c = chars[idx];
    if (c.Artifact && c.Text.trimmed().isEmpty()) continue;
    TDetChar d;
    d.Ch = c.Text;
    d.Size = std::max(1.0, c.FontSize);
    d.Base = c.Origin.Y;
    const TpdfRect q = c.Quad.Bounds();
    if (!Usable(d.Size) || !Usable(d.Base) || !Usable(q)) continue;
    // A baseline jump of more than half the font size also starts a line: at size 10, a shift of 6
    // does and one of 4 does not.
    if (std::isfinite(previous) && std::abs(d.Base - previous) > 0.5 * d.Size) ++line;
    previous = d.Base;
    // The height comes from baseline and font size, not from the glyph's own box, which keeps
    // characters of one size equally high. Size 10 on baseline 100 gives 98.5 to 107.2.
    d.R = TpdfRect::Create(q.Left, d.Base - 0.15 * d.Size, std::max(q.Right, q.Left + 0.1), d.Base + 0.72 * d.Size);
    d.Line = line;
    FChars.push_back(d);
  }
  // Leader runs and box glyphs.
  for (size_t i = 0; i < FChars.size();) {
    if (IsLeader(FChars[i].Ch)) {
      size_t j = i + 1;
      while (j < FChars.size() && FChars[j].Ch == FChars[i].Ch && FChars[j].Line == FChars[i].Line) ++j;
      const size_t run = j - i;
      // Short runs stay ordinary text: it takes three underscores, five dots or two ellipsis
      // characters to count as a fill-in line, so "..." at the end of a sentence is not marked.
      const size_t need = FChars[i].Ch == u"_" ? 3 : FChars[i].Ch == u"." ? 5 : 2;
      if (run >= need)
        for (size_t k = i; k < j; ++k) FChars[k].Mark = true;
      i = j;
    } else {
      if (IsBoxGlyph(FChars[i].Ch)) FChars[i].Mark = true;
      ++i;
    }
  }
  // Phrases.
  bool open = false;
  TDetPhrase phrase;
  // Ends the current phrase, if there is one; the trim removes the spaces that were appended
  // before it was known whether more text would follow.
  auto close = [&] {
    if (!open) return;
    open = false;
    phrase.Text = phrase.Text.trimmed();
    if (!phrase.Text.isEmpty()) FPhrases.push_back(phrase);
  };
  for (const TDetChar& c : FChars) {
    // Marks split phrases and never become part of a label: "Name ____ Ort" gives the phrases
    // "Name" and "Ort".
    if (c.Mark) {
      close();
    } else if (c.Ch == u" ") {
      if (open) phrase.Text += u' ';
    } else {
      // A phrase also ends at a gap of more than 1.5 font sizes, which separates table columns,
      // and when the text jumps back to the left of its start.
      if (open && (c.Line != phrase.Line || c.R.Left - phrase.R.Right > 1.5 * c.Size || c.R.Right < phrase.R.Left - 1))
        close();
      if (!open) {
        open = true;
        phrase = TDetPhrase{QString(), c.R, c.Base, c.Size, c.Line};
      }
      phrase.Text += c.Ch;
      phrase.R = phrase.R.Union(c.R);
      phrase.Size = std::max(phrase.Size, c.Size);
    }
  }
  close();
}

// Returns indices into FChars of the characters whose centre lies in the rectangle, borders
// included, so a glyph that merely reaches in is not counted.
std::vector<int32_t> TFieldDetector::CharsIn(const TpdfRect& ARect) const
{
  Spend(static_cast<int64_t>(FChars.size()));
  std::vector<int32_t> r;
  for (int32_t i = 0; i < int32_t(FChars.size()); ++i) {
    const TDetChar& c = FChars[i];
    if (c.Ch == u" ") continue;
    const double x = (c.R.Left + c.R.Right) / 2, y = (c.R.Bottom + c.R.Top) / 2;
    if (x >= ARect.Left && x <= ARect.Right && y >= ARect.Bottom && y <= ARect.Top) r.push_back(i);
  }
  return r;
}

// --- Labels ---------------------------------------------------------------------------------------

namespace {

template <class FQualifies>
int32_t NearestPhrase(const std::vector<TDetPhrase>& APhrases, double AMaxDist, FQualifies AQualifies)
{
  // The limit shrinks to each accepted distance, so the nearest phrase wins and, on a tie, the
  // later one. The negated test also rejects a NaN distance; -1 means that nothing qualified.
  int32_t best = -1;
  double limit = AMaxDist;
  for (int32_t i = 0; i < int32_t(APhrases.size()); ++i) {
    const TpdfRect& p = APhrases[i].R;
    double dist = 0;
    if (!AQualifies(p, (p.Left + p.Right) / 2, (p.Bottom + p.Top) / 2, dist) || !(dist <= limit)) continue;
    best = i;
    limit = dist;
  }
  return best;
}

}  // namespace

// The phrase may reach 2 units into the field. Its centre may lie up to 14 above the field's
// bottom even when the field is lower than that, so a label next to a flat field is still found.
int32_t TFieldDetector::LabelLeft(const TpdfRect& R, double AMaxDist) const
{
  Spend(static_cast<int64_t>(FPhrases.size()));
  return NearestPhrase(FPhrases, AMaxDist, [&](const TpdfRect& P, double, double cy, double& d) {
    d = R.Left - P.Right;
    return P.Right <= R.Left + 2 && P.Top >= R.Bottom - 2 && P.Bottom <= R.Top + 2 && cy >= R.Bottom - 3 &&
           cy <= std::max(R.Top, R.Bottom + 14);
  });
}

int32_t TFieldDetector::LabelRight(const TpdfRect& R, double AMaxDist) const
{
  Spend(static_cast<int64_t>(FPhrases.size()));
  return NearestPhrase(FPhrases, AMaxDist, [&](const TpdfRect& P, double, double cy, double& d) {
    d = P.Left - R.Right;
    return P.Left >= R.Right - 2 && cy >= R.Bottom - 3 && cy <= R.Top + 3;
  });
}

// Stricter than LabelBelow: the phrase's centre must be above the field, whereas below it a
// horizontal overlap is enough.
int32_t TFieldDetector::LabelAbove(const TpdfRect& R, double AMaxDist) const
{
  Spend(static_cast<int64_t>(FPhrases.size()));
  return NearestPhrase(FPhrases, AMaxDist, [&](const TpdfRect& P, double cx, double, double& d) {
    d = P.Bottom - R.Top;
    return P.Bottom >= R.Top - 3 && R.Left <= cx && cx <= R.Right;
  });
}

int32_t TFieldDetector::LabelBelow(const TpdfRect& R, double AMaxDist) const
{
  Spend(static_cast<int64_t>(FPhrases.size()));
  return NearestPhrase(FPhrases, AMaxDist, [&](const TpdfRect& P, double, double, double& d) {
    d = R.Bottom - P.Top;
    return P.Top <= R.Bottom + 2 && P.Right > R.Left && P.Left < R.Right;
  });
}

// Shortens printed text to a usable label. Up to 30 characters stay whole apart from trailing
// punctuation; longer text keeps what follows its last colon and, if that has more than four
// words, the last three. "Please enter below the address of the applicant:" becomes "of the
// applicant".
QString PdfCleanLabel(const QString& AText)
{
  QString t = AText.trimmed();
  while (!t.isEmpty() && QStringLiteral(" (*.:[_").contains(t.back())) t.chop(1);
  if (t.size() <= 30) return t;
  if (const qsizetype colon = t.lastIndexOf(u':'); colon >= 0) t = t.mid(colon + 1).trimmed();
  const QStringList words = t.split(u' ', Qt::SkipEmptyParts);
  if (words.size() > 4) return words.mid(words.size() - 3).join(u' ');
  return t;
}

// Keeps letters and decimal digits and turns each run of other characters into one underscore:
// "Name, Vorname (Kind)" becomes "Name_Vorname_Kind". A period can't survive, which matters
// because PDF uses it to separate the parts of a full field name. The result may be empty, so
// callers need a fallback.
QString PdfLabelToFieldName(const QString& AText)
{
  const QString t = AText.trimmed();
  QString r;
  for (const QChar c : t) {
    const QChar::Category cat = c.category();
    const bool keep = cat == QChar::Letter_Uppercase || cat == QChar::Letter_Lowercase || cat == QChar::Letter_Titlecase ||
                      cat == QChar::Letter_Modifier || cat == QChar::Letter_Other || cat == QChar::Number_DecimalDigit;
    if (keep)
      r += c;
    else if (!r.isEmpty() && !r.endsWith(u'_'))
      r += u'_';
  }
  while (r.startsWith(u'_')) r.remove(0, 1);
  while (r.endsWith(u'_')) r.chop(1);
  return r.left(40);
}

// --- Finders --------------------------------------------------------------------------------------

void TFieldDetector::AddCand(TpdfFieldType AType, const TpdfRect& ARect, int32_t APrio, const QString& ALabel)
{
  // The name stays empty until PdfDetectFormFields assigns it. Callers adjust the new entry
  // through FCands.back(), so it has to be appended at the end.
  TDetCand c;
  c.Field = TpdfNewField::Create(AType, QString(), FPageIndex, ARect);
  c.Prio = APrio;
  c.Label_ = ALabel;
  FCands.push_back(std::move(c));
}

// Finds closed boxes and table cells. The line positions span a grid, a flood fill joins grid
// cells that no line separates, and each joined region that is closed and rectangular is judged by
// its size and content.
void TFieldDetector::FindRegions()
{
  // Collects the distinct line positions in one direction, merging those within 1.5 of the last
  // kept one: 100, 101 and 102 leave 100 and 102.
  auto gridOf = [&](bool AHorz) {
    std::vector<double> v;
    for (const TDetSeg& s : FSegs)
      if (s.Horz == AHorz && s.B - s.A >= 4) v.push_back(s.Pos);
    std::sort(v.begin(), v.end());
    std::vector<double> kept;
    for (double p : v)
      if (kept.empty() || p > kept.back() + 1.5) kept.push_back(p);
    return kept;
  };
  const std::vector<double> xs = gridOf(false), ys = gridOf(true);
  const int32_t cols = int32_t(xs.size()) - 1, rows = int32_t(ys.size()) - 1;
  // Fewer than two lines in either direction enclose nothing. The upper limit bounds the border
  // and label arrays allocated below.
  if (cols < 1 || rows < 1 || cols > 400 || rows > 400) return;
  auto gridIndex = [](const std::vector<double>& AGrid, double APos) {
    // The first value within 1.5: the grid is sorted, so search from just below.
    auto it = std::lower_bound(AGrid.begin(), AGrid.end(), APos - 1.5);
    return it != AGrid.end() && std::abs(*it - APos) <= 1.5 ? int32_t(it - AGrid.begin()) : -1;
  };
  // hClosed[j * cols + c]: the border on y-line j of column c; vClosed[i * rows + r] likewise.
  std::vector<char> hClosed(size_t(rows + 1) * cols), vClosed(size_t(cols + 1) * rows);
  // A line closes a cell border only if it spans the whole cell, with 1.5 of slack at each end; a
  // line that stops halfway leaves the border open.
  for (const TDetSeg& s : FSegs) {
    Spend(s.Horz ? cols : rows);
    if (s.Horz) {
      const int32_t j = gridIndex(ys, s.Pos);
      if (j < 0) continue;
      for (int32_t c = 0; c < cols; ++c)
        if (s.A <= xs[c] + 1.5 && s.B >= xs[c + 1] - 1.5) hClosed[size_t(j) * cols + c] = 1;
    } else {
      const int32_t i = gridIndex(xs, s.Pos);
      if (i < 0) continue;
      for (int32_t r = 0; r < rows; ++r)
        if (s.A <= ys[r] + 1.5 && s.B >= ys[r + 1] - 1.5) vClosed[size_t(i) * rows + r] = 1;
    }
  }
  Spend(int64_t(cols) * rows * 4);
  std::vector<char> labelled(size_t(cols) * rows);
  std::vector<int32_t> stack;
  for (int32_t start = 0; start < cols * rows; ++start) {
    if (labelled[start]) continue;
    // Cells are labelled when they are pushed, not when they are popped, so none enters the stack
    // twice.
    labelled[start] = 1;
    stack.assign(1, start);
    bool open = false;
    int32_t count = 0, c0 = cols, c1 = -1, r0 = rows, r1 = -1;
    while (!stack.empty()) {
      const int32_t cell = stack.back();
      stack.pop_back();
      const int32_t c = cell % cols, r = cell / cols;
      ++count;
      c0 = std::min(c0, c);
      c1 = std::max(c1, c);
      r0 = std::min(r0, r);
      r1 = std::max(r1, r);
      // Steps into a neighbouring cell unless a line is in between. Leaving the grid through a
      // missing border means that the region is not enclosed.
      auto visit = [&](bool AClosed, int32_t AC, int32_t AR) {
        if (AClosed) return;
        if (AC < 0 || AC >= cols || AR < 0 || AR >= rows) {
          open = true;
          return;
        }
        const int32_t n = AC + AR * cols;
        if (!labelled[n]) {
          labelled[n] = 1;
          stack.push_back(n);
        }
      };
      visit(vClosed[size_t(c) * rows + r], c - 1, r);
      visit(vClosed[size_t(c + 1) * rows + r], c + 1, r);
      visit(hClosed[size_t(r) * cols + c], c, r - 1);
      visit(hClosed[size_t(r + 1) * cols + c], c, r + 1);
    }
    // The cell count must fill the bounding box: an L of three cells in a 2 by 2 box gives 4
    // against 3 and is dropped.
    if (open || (c1 - c0 + 1) * (r1 - r0 + 1) != count) continue;
    const TpdfRect q = TpdfRect::Create(xs[c0], ys[r0], xs[c1 + 1], ys[r1 + 1]);
    const double w = q.Width(), h = q.Height();
    if (w < 4 || h < 4 || h > 0.6 * FPage.Height() || Area(q) > 0.35 * PageScale()) continue;
    Spend(int64_t(FImages.size()));
    if (std::any_of(FImages.begin(), FImages.end(), [&](const TpdfRect& i) { return Overlap(i, q) > 0.5 * Area(q); })) continue;
    const std::vector<int32_t> inside = CharsIn(Shrink(q, 0.5));
    if (inside.empty()) {
      // Small squares are held back, since it takes their neighbours to tell check boxes from a
      // comb. Larger empty cells become text fields at once.
      if (w >= 5 && w <= 20 && h >= 5 && h <= 20 && std::abs(w - h) <= 3)
        FSquares.push_back(q);
      else if (h >= 8 && w >= 16 && h <= 400)
        AddCand(ftText, Shrink(q, 1), 4, QString());
      continue;
    }
    // Cells with nothing but leaders or box glyphs are left to FindGlyphs, which places its fields
    // on the marks.
    if (std::all_of(inside.begin(), inside.end(), [&](int32_t i) { return FChars[i].Mark; })) continue;
    TpdfRect t = FChars[inside[0]].R;
    double fs = 0;
    for (int32_t i : inside) {
      t = t.Union(FChars[i].R);
      fs = std::max(fs, FChars[i].Size);
    }
    // Rounding removes floating-point noise from the size before it enters the threshold below.
    fs = std::round(fs * 10000) / 10000;
    QStringList texts;
    Spend(int64_t(FPhrases.size()));
    for (const TDetPhrase& p : FPhrases) {
      const double cx = (p.R.Left + p.R.Right) / 2, cy = (p.R.Bottom + p.R.Top) / 2;
      if (cx >= q.Left && cx <= q.Right && cy >= q.Bottom && cy <= q.Top) texts << p.Text;
    }
    const QString label = texts.join(u' ');
    const double below = t.Bottom - q.Bottom;
    // A caption at the top with free room beneath it. In a cell 40 high with size 8 text starting
    // 3 below the top, about 30 stay free; the limits are 12, 10.4 and 18, so the space below
    // becomes the field.
    if (q.Top - t.Top <= std::max(8.0, 0.3 * h) && below >= std::max(12.0, 1.3 * fs) && below >= 0.45 * h) {
      AddCand(ftText, TpdfRect::Create(q.Left + 1, q.Bottom + 1, q.Right - 1, t.Bottom - 1.5), 4, label);
    } else {
      QString trimmed = label;
      while (!trimmed.isEmpty() && trimmed.back().isSpace()) trimmed.chop(1);
      // Otherwise a caption ending in a colon, starting in the left 30 % of the cell and leaving
      // at least 40 units to its right, gets its field beside it.
      if (trimmed.endsWith(u':') && q.Right - t.Right >= 40 && t.Left - q.Left <= 0.3 * w)
        AddCand(ftText, TpdfRect::Create(t.Right + 3, q.Bottom + 1, q.Right - 1, q.Top - 1), 4, label);
    }
  }
  // Rows of squares: single ones and pairs are check boxes, three and more a comb.
  SortIntoRows(FSquares, 1.5, [](const TpdfRect& r) { return r.Bottom; }, [](const TpdfRect& r) { return r.Left; });
  for (size_t i = 0; i < FSquares.size();) {
    size_t j = i + 1;
    // Height is compared with the first square of the run, but adjacency with the previous one, so
    // a run can be of any length while staying level.
    while (j < FSquares.size() && std::abs(FSquares[j].Bottom - FSquares[i].Bottom) <= 1.5 &&
           std::abs(FSquares[j].Top - FSquares[i].Top) <= 1.5 && FSquares[j].Left <= FSquares[j - 1].Right + 1.5)
      ++j;
    const size_t n = j - i;
    if (n <= 2) {
      for (size_t k = i; k < j; ++k) AddCand(ftCheckBox, FSquares[k], 5, QString());
    } else {
      AddCand(ftText, TpdfRect::Create(FSquares[i].Left, FSquares[i].Bottom, FSquares[j - 1].Right, FSquares[i].Top), 5, QString());
      // The comb has one position per square: eight squares give one text field of at most eight
      // characters. PDF needs the maximum length to divide a comb.
      FCands.back().Field.MaxLen = int32_t(n);
      FCands.back().Field.Comb = true;
    }
    i = j;
  }
}

// Finds free-standing fill-in lines. For each one it measures the text standing on it, takes the
// widest free stretch and derives the field's height from the room above.
void TFieldDetector::FindLines()
{
  std::vector<const TDetSeg*> verticals;
  for (const TDetSeg& s : FSegs)
    if (!s.Horz) verticals.push_back(&s);
  for (const TDetSeg& s : FSegs) {
    if (!s.Horz || s.B - s.A < 20) continue;
    Spend(int64_t(verticals.size()) + int64_t(FChars.size()) * 2 + int64_t(FSegs.size()));
    // A vertical line that meets this one shows that it belongs to a box or table, which
    // FindRegions handles.
    if (std::any_of(verticals.begin(), verticals.end(), [&](const TDetSeg* v) {
          return v->Pos >= s.A - 2 && v->Pos <= s.B + 2 && v->A <= s.Pos + 2 && v->B >= s.Pos - 2;
        }))
      continue;
    double covered = 0;
    bool labelLeft = false;
    std::vector<std::pair<double, double>> used;
    for (const TDetChar& c : FChars) {
      // Counts text whose baseline runs from 2 below to 6 above the line. Marks are left out
      // because they are blanks themselves.
      if (c.Ch == u" " || c.Mark || !(c.Base >= s.Pos - 2 && c.Base <= s.Pos + 6)) continue;
      if (c.R.Right > s.A && c.R.Left < s.B) {
        covered += std::min(c.R.Right, s.B) - std::max(c.R.Left, s.A);
        used.push_back({c.R.Left - 2, c.R.Right + 2});
      } else if (c.R.Right <= s.A + 1 && s.A - c.R.Right < 150) {
        labelLeft = true;
      }
    }
    const double length = s.B - s.A;
    // A line under text for half its length or more is an underline. One across three quarters of
    // the page without text or a label on its left is a separator.
    if (covered >= 0.5 * length) continue;
    if (length >= 0.75 * FPage.Width() && !labelLeft && covered == 0) continue;
    std::sort(used.begin(), used.end());
    // Sweeps the occupied spans from left to right for the widest gap. On a line from 0 to 200
    // with text from 0 to 50, padded to 52, the field runs from 52 to 200.
    double cursor = s.A, bestL = s.A, bestR = s.A;
    for (const auto& [a, b] : used) {
      if (a - cursor > bestR - bestL) {
        bestL = cursor;
        bestR = std::min(a, s.B);
      }
      // Spans can overlap, so the cursor must not move back.
      cursor = std::max(cursor, b);
    }
    if (s.B - cursor > bestR - bestL) {
      bestL = cursor;
      bestR = s.B;
    }
    if (bestR - bestL < 20) continue;
    double height = 18;
    for (const TDetChar& c : FChars)
      if (c.Ch != u" " && c.R.Right > bestL && c.R.Left < bestR && c.R.Bottom >= s.Pos - 0.5)
        height = std::min(height, c.R.Bottom - s.Pos);
    for (const TDetSeg& o : FSegs)
      if (o.Horz && o.Pos > s.Pos + 0.5 && o.B > bestL && o.A < bestR) height = std::min(height, o.Pos - s.Pos);
    height = std::min(16.0, height - 1);
    if (height < 9) continue;
    AddCand(ftText, TpdfRect::Create(bestL, s.Pos, bestR, s.Pos + height), 3, QString());
  }
}

// Turns the marks set by CollectText into candidates: a leader run into a text field, a box glyph
// into a check box, a circle glyph into input for FindCircles.
void TFieldDetector::FindGlyphs()
{
  Spend(int64_t(FChars.size()));
  for (size_t i = 0; i < FChars.size();) {
    const TDetChar& c = FChars[i];
    if (!c.Mark) {
      ++i;
      continue;
    }
    if (IsLeader(c.Ch)) {
      size_t j = i + 1;
      while (j < FChars.size() && FChars[j].Mark && FChars[j].Ch == c.Ch && FChars[j].Line == c.Line) ++j;
      const double bottom = c.Base - 0.2 * c.Size;
      // Starts slightly below the baseline and is at least 14 high; larger type gets 1.5 font
      // sizes, so 18 at size 12.
      const TpdfRect r = TpdfRect::Create(c.R.Left, bottom, FChars[j - 1].R.Right, bottom + std::max(14.0, 1.5 * c.Size));
      if (r.Width() >= 12) AddCand(ftText, r, 3, QString());
      i = j;
      continue;
    }
    // Holds the side between 0.6 and 0.85 of the font size: at size 10, a glyph 5 wide gives 6 and
    // one 10 wide gives 8.5.
    const double side = std::min(std::max(c.R.Width(), 0.6 * c.Size), 0.85 * c.Size);
    const double cx = (c.R.Left + c.R.Right) / 2;
    const TpdfRect sq = TpdfRect::Create(cx - side / 2, c.Base - 0.1 * c.Size, cx + side / 2, c.Base - 0.1 * c.Size + side);
    if (IsCircleGlyph(c.Ch)) {
      FCircles.push_back(sq);
    } else {
      AddCand(ftCheckBox, sq, 5, QString());
      if (c.Ch == u"\u2611" || c.Ch == u"\u2612") FCands.back().Field.Value = QStringLiteral("On");
    }
    ++i;
  }
}

// Groups drawn circles and circle glyphs by row. The phrase left of a row's first circle names the
// group, and the phrase right of each circle names its option.
void TFieldDetector::FindCircles()
{
  auto centre = [](const TpdfRect& r) { return (r.Bottom + r.Top) / 2; };
  SortIntoRows(FCircles, 3, centre, [](const TpdfRect& r) { return r.Left; });
  for (size_t i = 0; i < FCircles.size();) {
    size_t j = i + 1;
    while (j < FCircles.size() && std::abs(centre(FCircles[j]) - centre(FCircles[i])) <= 3) ++j;
    const int32_t left = LabelLeft(FCircles[i], 200);
    const QString rowLabel = left >= 0 ? PdfCleanLabel(FPhrases[left].Text) : QString();
    const QString group = rowLabel.isEmpty() ? QStringLiteral("Auswahl") : rowLabel;
    for (size_t k = i; k < j; ++k) {
      const int32_t right = LabelRight(FCircles[k], 120);
      QString option = PdfLabelToFieldName(PdfCleanLabel(right >= 0 ? FPhrases[right].Text : QString()));
      // Without a usable label the option is named by its place in the row, counted from 1.
      if (option.isEmpty()) option = QString::number(k - i + 1);
      AddCand(ftRadio, FCircles[k], 5, group);
      FCands.back().Field.ExportValue = option;
      FCands.back().Group = group;
    }
    i = j;
  }
}

// --- Selection ------------------------------------------------------------------------------------

QString TFieldDetector::LabelOf(const TDetCand& ACand) const
{
  // A label the finder took from inside the cell takes precedence over a search around the field.
  if (!ACand.Label_.isEmpty()) return PdfCleanLabel(ACand.Label_);
  const TpdfRect& r = ACand.Field.Rect;
  int32_t p = -1;
  // Check boxes usually have their text on the right, so that side is tried first. Other fields
  // look left, then closely below for a caption under a line, and finally above.
  if (ACand.Field.FieldType == ftCheckBox) {
    p = LabelRight(r, 120);
    if (p < 0) p = LabelLeft(r, 250);
  } else {
    p = LabelLeft(r, 150);
    if (p < 0) p = LabelBelow(r, 14);
    if (p < 0) p = LabelAbove(r, 200);
  }
  return p >= 0 ? PdfCleanLabel(FPhrases[p].Text) : QString();
}

std::vector<TDetCand> TFieldDetector::Run()
{
  try {
    CollectGeometry();
    CollectText();
    MergeSegs();
    FindRegions();
    FindLines();
    FindGlyphs();
    FindCircles();
    // The selection below is greedy, so this order decides conflicts: the higher priority wins
    // and, within one priority, the smaller rectangle.
    std::stable_sort(FCands.begin(), FCands.end(), [](const TDetCand& a, const TDetCand& b) {
      if (a.Prio != b.Prio) return a.Prio > b.Prio;
      return Area(a.Field.Rect) < Area(b.Field.Rect);
    });
    std::vector<TDetCand> accepted;
    for (const TDetCand& c : FCands) {
      Spend(int64_t(accepted.size()));
      const TpdfRect& r = c.Field.Rect;
      // The overlap is measured against the smaller rectangle: a text field 200 by 16 covering an
      // accepted 10 by 10 check box overlaps it by 100, far over the limit of 30, and is dropped.
      if (std::any_of(accepted.begin(), accepted.end(), [&](const TDetCand& a) {
            return Overlap(r, a.Field.Rect) > 0.3 * std::min(Area(r), Area(a.Field.Rect));
          }))
        continue;
      if (c.Field.FieldType == ftText) {
        // A text field must not cover printed text; leaders and box glyphs inside it are allowed.
        const std::vector<int32_t> inside = CharsIn(Shrink(r, 1));
        if (std::any_of(inside.begin(), inside.end(), [&](int32_t i) { return !FChars[i].Mark; })) continue;
      }
      accepted.push_back(c);
    }
    SortIntoRows(accepted, 4, [](const TDetCand& c) { return c.Field.Rect.Top; }, [](const TDetCand& c) { return c.Field.Rect.Left; });
    // Labels are looked up after the selection, which saves searches for rejected candidates.
    // Radio buttons keep the group label from FindCircles.
    for (TDetCand& c : accepted)
      if (c.Field.FieldType != ftRadio) c.Label_ = LabelOf(c);
    return accepted;
  } catch (const TBudgetExceeded&) {
    // Candidates found so far are discarded as well, so a page gives either a complete result or
    // none.
    FOverBudget = true;
    FNote = FvFormat("Seite %d: zu aufwendig für die Felderkennung, keine Vorschläge.", {FPageIndex + 1});
    FCands.clear();
    return {};
  }
}

std::vector<TpdfNewField> PdfDetectFormFields(TpdfDocument& ADocument, int32_t APageIndex, QStringList* ANotes)
{
  const std::vector<TpdfField> fields = PdfReadFields(ADocument);
  QSet<QString> used;
  for (const TpdfField& f : fields) used.insert(f.FullName);
  // The first use keeps the plain name and later ones count from 2. Names already in the document
  // are taken too, so a new "Name" beside an existing one becomes "Name_2".
  auto unique = [&](const QString& ABase) {
    QString name = ABase;
    for (int32_t n = 2; used.contains(name); ++n) name = ABase + u'_' + QString::number(n);
    used.insert(name);
    return name;
  };
  TFieldDetector detector(&ADocument, APageIndex);
  const std::vector<TDetCand> cands = detector.Run();
  if (ANotes && detector.OverBudget()) ANotes->append(detector.Note());
  std::vector<TpdfNewField> result;
  QHash<QString, QString> groups;
  for (const TDetCand& c : cands) {
    const TpdfRect& r = c.Field.Rect;
    bool covered = false;
    for (const TpdfField& f : fields)
      for (const TpdfWidget& w : f.Widgets) {
        if (w.PageIndex != APageIndex) continue;
        const double iw = std::min(r.Right, w.Rect.Right) - std::max(r.Left, w.Rect.Left);
        const double ih = std::min(r.Top, w.Rect.Top) - std::max(r.Bottom, w.Rect.Bottom);
        // Overlaps of up to 1 unit are tolerated, so a proposal may touch the edge of an existing
        // field.
        covered = covered || (iw > 1 && ih > 1);
      }
    if (covered) continue;
    TpdfNewField f = c.Field;
    f.Borderless = true;
    if (f.FieldType == ftRadio) {
      // The rounded height is part of the key, so rows with the same label stay separate fields:
      // two "Auswahl" rows at heights 500 and 480 become "Auswahl" and "Auswahl_2". Buttons with
      // the same key share one field name.
      const QString key = c.Group + u'|' + QString::number(std::nearbyint((r.Bottom + r.Top) / 2), 'f', 0);
      if (const auto it = groups.constFind(key); it != groups.cend()) {
        f.Name = *it;
      } else {
        QString base = PdfLabelToFieldName(c.Group);
        if (base.isEmpty()) base = QStringLiteral("Auswahl");
        f.Name = unique(base);
        groups.insert(key, f.Name);
      }
    } else {
      QString base = PdfLabelToFieldName(c.Label_);
      if (base.isEmpty()) base = f.FieldType == ftCheckBox ? QStringLiteral("Kontrollkaestchen") : QStringLiteral("Feld");
      f.Name = unique(base);
      f.Tooltip = PdfCleanLabel(c.Label_);
      // More than 34 units of height leave room for several lines of text.
      if (f.FieldType == ftText && r.Height() > 34) f.Multiline = true;
    }
    result.push_back(f);
  }
  return result;
}
