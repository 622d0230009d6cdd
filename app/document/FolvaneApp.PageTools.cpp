/*
 * Answers the page view's questions about pointer positions, text, annotations and form fields
 * with plain calculations on the values passed in. Most lookups give an index, with -1 for nothing
 * found, and the geometry rules give rectangles. Selection rectangles and selected text share
 * ClampRange and BaselineGap, so both judge line breaks across the writing direction. The resize
 * code depends on the handle numbering laid down in FvHandleRect. PDF rectangles have their top at
 * the larger y and content rectangles at the smaller, so the two kinds must not be mixed.
 */
#include "app/document/FolvaneApp.PageTools.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool FvToolIsInk(TfvTool ATool)
{
  return ATool == ntInk || ATool == ntPolygon || ATool == ntCloud || ATool == ntPolyline || ATool == ntArea;
}

bool FvToolIsTextMarkup(TfvTool ATool)
{
  return ATool == ntHighlight || ATool == ntUnderline || ATool == ntStrikeOut;
}

bool FvIsClick(const QRectF& AContentRect)
{
  // A drag to the left or upwards has a negative width or height, which would pass as less than 4
  // if it were not normalised.
  const QRectF r = AContentRect.normalized();
  return r.width() < 4 && r.height() < 4;
}

bool FvShapeGesture(TfvToolGesture& AGesture, bool AClick)
{
  double w = 0, h = 0;
  switch (AGesture.Tool) {
    case ntLine: case ntDistance: case ntCallout:
    case ntRect: case ntEllipse: case ntRedact:
      // These tools have no default box, so a click gives them nothing to place.
      return !AClick;
    case ntFreeText: case ntText: w = 220; h = 30; break;
    case ntStamp: w = 180; h = 50; break;
    case ntImage: w = 200; h = 150; break;
    case ntField: w = 160; h = 20; break;
    case ntSign: case ntSigField: w = 200; h = 60; break;
    // The position is enough for these tools: they fire on click and drag alike, and Rect stays as
    // it came.
    case ntNote: case ntEdit: case ntCaret: return true;
    default: return false;
  }
  if (AClick) {
    const TpdfPoint p = AGesture.FromPt;
    // PDF y grows upwards, so the box hangs below the point: a free text click at (100, 500) gives
    // left 100, bottom 470, right 320, top 500.
    AGesture.Rect = TpdfRect{p.X, p.Y - h, p.X + w, p.Y};
  }
  return true;
}

// --- Text selection -------------------------------------------------------------------------------

int32_t FvCharIndexAt(const TpdfPageText& AText, const TpdfPoint& APoint)
{
  const int32_t hit = AText.CharAt(APoint);
  if (hit >= 0) return hit;
  const std::vector<TpdfTextChar>& chars = AText.Chars();
  int32_t best = -1;
  double bestDist = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < chars.size(); ++i) {
    if (chars[i].Synthetic) continue;
    const TpdfRect r = chars[i].Quad.Bounds();
    // Each distance is 0 while the point lies within the box's extent on that axis.
    const double dx = std::max({0.0, r.Left - APoint.X, APoint.X - r.Right});
    const double dy = std::max({0.0, r.Bottom - APoint.Y, APoint.Y - r.Top});
    // The weight keeps the pointer on its line: a character 10 to the side scores 10 and beats one
    // 3 above, which scores 12.
    const double d = dx + 4 * dy;
    if (d < bestDist) {
      bestDist = d;
      best = int32_t(i);
    }
  }
  return best;
}

namespace {

TpdfRect Union(const TpdfRect& A, const TpdfRect& B)
{
  return TpdfRect{std::min(A.Left, B.Left), std::min(A.Bottom, B.Bottom), std::max(A.Right, B.Right),
                  std::max(A.Top, B.Top)};
}

// How far the character's baseline lies from the line through ABase, across its own writing
// direction (for unrotated text the vertical distance), and its height along that direction.
// Rotated text so stays one line instead of one letter per line.
void BaselineGap(const TpdfTextChar& C, const TpdfPoint& ABase, double& AGap, double& AHeight)
{
  double ux = C.Advance.X - C.Origin.X, uy = C.Advance.Y - C.Origin.Y;
  const double len = std::hypot(ux, uy);
  // A character without advance has no direction of its own and is measured as horizontal text.
  if (len < 1e-6) {
    ux = 1;
    uy = 0;
  } else {
    ux /= len;
    uy /= len;
  }
  // The part of the offset perpendicular to the direction. For direction (1, 0) it is the
  // difference in y; for text running upwards, (0, 1), the difference in x.
  AGap = std::abs(-(C.Origin.X - ABase.X) * uy + (C.Origin.Y - ABase.Y) * ux);
  // At least 1, so that a flat box still leaves its line a tolerance of half a unit.
  AHeight = std::max(1.0, std::hypot(C.Quad.P4.X - C.Quad.P1.X, C.Quad.P4.Y - C.Quad.P1.Y));
}

// Changes both ends in place. With 10 characters, -3..50 becomes 0..9. An empty page gives false,
// and so does a range whose start lies after its end: the ends are not swapped, so callers pass
// them in order.
bool ClampRange(const TpdfPageText& AText, int32_t& AA, int32_t& AB)
{
  AA = std::max(0, AA);
  AB = std::min(AB, int32_t(AText.Chars().size()) - 1);
  return AA <= AB;
}

}  // namespace

std::vector<TpdfRect> FvSelectionRects(const TpdfPageText& AText, int32_t AA, int32_t AB)
{
  std::vector<TpdfRect> lines;
  if (!ClampRange(AText, AA, AB)) return lines;
  const std::vector<TpdfTextChar>& chars = AText.Chars();
  bool open = false;
  TpdfRect line;
  TpdfPoint lineBase;
  for (int32_t i = AA; i <= AB; ++i) {
    const TpdfTextChar& c = chars[size_t(i)];
    if (c.Synthetic) continue;
    const TpdfRect r = c.Quad.Bounds();
    double gap = 0, h = 1;
    BaselineGap(c, lineBase, gap, h);
    // Measured from the line's first character, since lineBase stays put while the line grows;
    // small shifts from letter to letter therefore cannot add up unnoticed. While no line is open
    // the gap means nothing, hence the test of open first.
    if (open && gap <= h * 0.5) {
      line = Union(line, r);
      continue;
    }
    if (open) lines.push_back(line);
    open = true;
    line = r;
    lineBase = c.Origin;
  }
  if (open) lines.push_back(line);
  return lines;
}

QString FvSelectionText(const TpdfPageText& AText, int32_t AA, int32_t AB)
{
  if (!ClampRange(AText, AA, AB)) return QString();
  const std::vector<TpdfTextChar>& chars = AText.Chars();
  // Where each character starts in the page text: a space the extraction inserted before it
  // separates words that the file spaced by position alone.
  const std::vector<int32_t>& index = AText.CharIndex();
  const QString& plain = AText.Text();
  std::vector<int32_t> start(chars.size(), -1);
  // Walks backwards so that the lowest position is written last and stays: a character found at
  // positions 7 and 8 starts at 7. Negative entries belong to no character, and a character
  // without a position keeps -1.
  for (size_t pos = index.size(); pos-- > 0;)
    if (index[pos] >= 0) start[size_t(index[pos])] = int32_t(pos);

  QString text;
  bool haveBase = false;
  TpdfPoint lastBase;
  for (int32_t i = AA; i <= AB; ++i) {
    const TpdfTextChar& c = chars[size_t(i)];
    if (!c.Synthetic) {
      double gap = 0, h = 1;
      BaselineGap(c, lastBase, gap, h);
      // Unlike FvSelectionRects, this compares with the previous real character, as lastBase moves
      // on with each one.
      if (haveBase && gap > 0.5 * h) {
        while (text.endsWith(u' ')) text.chop(1);
        // The break takes the place of any blank between the two characters, so the parting test
        // below is left out.
        text.append(u"\r\n");
      } else if (i > AA) {
        const int32_t s = start[size_t(i)];
        // What the extraction put before it (a blank or a break between pieces of one line),
        // or a left-out placeholder blank, still parts two words.
        const int32_t before = s > 0 ? index[size_t(s - 1)] : 0;
        // With "a" at position 0, an inserted blank at 1 and "b" at 2, the entry before "b" is
        // negative and a space is added. For s of 0 or -1 there is no position before it to read.
        const bool parted = s > 0 && (before < 0 || (chars[size_t(before)].Synthetic && plain[s - 1] == u' '));
        if (parted && !text.isEmpty() && !text.endsWith(u' ')) text.append(u' ');
      }
    }
    // Placeholder blanks are not copied here; the test above puts one back when a real character
    // follows on the same line, so blanks do not double.
    if (c.Synthetic && c.Text == u" ") continue;
    text.append(c.Text);
    // Synthetic characters do not move the base, so their position cannot cause a line break.
    if (!c.Synthetic) {
      haveBase = true;
      lastBase = c.Origin;
    }
  }
  qsizetype b = 0, e = text.size();
  while (b < e && text[b].unicode() <= 0x20) ++b;
  while (e > b && text[e - 1].unicode() <= 0x20) --e;
  return text.mid(b, e - b);
}

// --- Search hits --------------------------------------------------------------------------------

int32_t FvFirstHitFrom(const std::vector<TfvSearchHit>& AHits, int32_t ACurrentPage)
{
  if (AHits.empty()) return -1;
  for (size_t i = 0; i < AHits.size(); ++i)
    if (AHits[i].PageIndex >= ACurrentPage) return int32_t(i);
  return 0;
}

int32_t FvStepHit(int32_t AIndex, int32_t ACount, bool ABack)
{
  if (ACount <= 0) return -1;
  // Worked in 64 bits so that an index or count near the 32-bit limit cannot overflow. Going back
  // from 0 of 5 gives 4.
  const int64_t next = ABack ? int64_t(AIndex) - 1 + ACount : int64_t(AIndex) + 1;
  // The remainder of a negative number is negative in C++, so the count is added and the remainder
  // taken again; an index past the end also lands in range.
  return int32_t(((next % ACount) + ACount) % ACount);
}

double FvScrollToShow(double ALow, double AHigh, double AScroll, double AExtent, double AMax)
{
  // A range longer than the viewport cannot lie inside it, so it goes on to the line below.
  if (ALow >= AScroll && AHigh <= AScroll + AExtent) return AScroll;
  // Leaves a third of the viewport before the target: ALow 1000 with an extent of 600 scrolls to
  // 800. A negative AMax is raised to 0, because clamp needs its bounds in order.
  return std::clamp(ALow - AExtent / 3, 0.0, std::max(0.0, AMax));
}

// --- Annotations ----------------------------------------------------------------------------

bool FvIsMediaSubtype(const QString& ASubtype)
{
  return ASubtype == u"Screen" || ASubtype == u"RichMedia" || ASubtype == u"3D" || ASubtype == u"Movie" ||
         ASubtype == u"Sound";
}

int32_t FvAnnotationAt(const std::vector<TpdfAnnotation>& AAnnots, const TpdfPoint& APoint)
{
  // Runs from the end because later annotations lie above earlier ones.
  for (size_t i = AAnnots.size(); i-- > 0;) {
    const TpdfAnnotation& a = AAnnots[i];
    if (a.Subtype == u"Widget" || a.Subtype == u"Popup") continue;
    // Hidden annotations and replies (shown with their comment, not on the page) are not hit.
    if ((a.Flags & 2) || (a.InReplyTo >= 0 && a.ReplyType == u"R")) continue;
    const TpdfRect r = a.Rect;
    if (APoint.X >= r.Left - 2 && APoint.X <= r.Right + 2 && APoint.Y >= r.Bottom - 2 && APoint.Y <= r.Top + 2)
      return int32_t(i);
  }
  return -1;
}

bool FvAnnotMovable(const TpdfAnnotation& AAnnot)
{
  return AAnnot.Kind != akLink && AAnnot.Subtype != u"Link" && !FvIsMediaSubtype(AAnnot.Subtype) &&
         AAnnot.Subtype != u"Widget";
}

bool FvAnnotSizable(const QString& ASubtype)
{
  // The list names the exceptions, so a subtype it does not hold counts as sizable.
  static const char16_t* const kFixed[] = {u"Text",  u"Popup",          u"Highlight", u"Underline", u"StrikeOut",
                                           u"Squiggly", u"Caret",       u"FileAttachment", u"Sound", u"Link",
                                           u"Widget", u"Screen",        u"RichMedia", u"3D",        u"Movie"};
  for (const char16_t* s : kFixed)
    if (ASubtype == QStringView(s)) return false;
  return true;
}

QRectF FvHandleRect(const QRectF& R, int32_t AHandle)
{
  // The two tables are read in pairs. Even numbers are corners and odd ones edge middles, which
  // FvResizedRect relies on; an index outside 0..7 is clamped to the nearest handle.
  const double xs[8] = {R.left(), R.center().x(), R.right(), R.right(), R.right(), R.center().x(), R.left(), R.left()};
  const double ys[8] = {R.top(), R.top(), R.top(), R.center().y(), R.bottom(), R.bottom(), R.bottom(), R.center().y()};
  const int32_t k = std::clamp(AHandle, 0, 7);
  return QRectF(xs[k] - 4, ys[k] - 4, 8, 8);
}

int32_t FvHandleAt(const QRectF& ARect, const QPointF& APoint)
{
  // For a left top corner at (100, 100) the handle is centred on (97, 97) and takes points from 90
  // to 104 on both axes. Where handles of a small rectangle overlap, the lower number wins.
  const QRectF r = ARect.adjusted(-3, -3, 3, 3);
  for (int32_t k = 0; k < 8; ++k)
    if (FvHandleRect(r, k).adjusted(-3, -3, 3, 3).contains(APoint)) return k;
  return -1;
}

QRectF FvResizedRect(const QRectF& R0, int32_t AHandle, double ADX, double ADY, bool AKeepAspect)
{
  const int32_t k = AHandle;
  double l = R0.left(), t = R0.top(), r = R0.right(), b = R0.bottom();
  // A handle moves only the edges it touches, and each stops 8 short of the opposite one: with
  // edges at 100 and 200, dragging the left by 150 stops at 192 and does not turn the rectangle
  // over.
  if (k == 0 || k == 6 || k == 7) l = std::min(R0.left() + ADX, R0.right() - 8);
  if (k == 2 || k == 3 || k == 4) r = std::max(R0.right() + ADX, R0.left() + 8);
  if (k == 0 || k == 1 || k == 2) t = std::min(R0.top() + ADY, R0.bottom() - 8);
  if (k == 4 || k == 5 || k == 6) b = std::max(R0.bottom() + ADY, R0.top() + 8);
  // Edge handles are left out, since they change one dimension alone. A height of 0 has no ratio
  // to keep.
  if (AKeepAspect && k % 2 == 0 && R0.height() > 0) {
    const double ratio = R0.width() / R0.height();
    const double w = r - l, h = b - t;
    // The dimension that is too large is cut back, so the result fits inside the dragged box, and
    // the corner opposite the handle stays. A 200 x 100 rectangle dragged to 300 x 100 returns to
    // 200 wide; dragged to 200 x 150 it returns to 100 high.
    if (w / std::max(1.0, h) > ratio) {
      if (k == 0 || k == 6)
        l = r - h * ratio;
      else
        r = l + h * ratio;
    } else if (ratio > 0) {
      if (k == 0 || k == 2)
        t = b - w / ratio;
      else
        b = t + w / ratio;
    }
  }
  return QRectF(QPointF(l, t), QPointF(r, b));
}

bool FvGhostCrop(const QRectF& ASource, const QRectF& APage, const QSize& ABitmap, QRect& ACrop, QRectF& ACovers)
{
  if (APage.width() <= 0 || APage.height() <= 0 || ABitmap.isEmpty()) return false;
  const double sx = ABitmap.width() / APage.width(), sy = ABitmap.height() / APage.height();
  // Rounded outwards so that pixels covered in part are included, then held within the bitmap. At
  // 2 pixels per unit, 10.3..20.2 takes pixels 20 up to 41.
  const int left = std::max(0, int(std::floor((ASource.left() - APage.left()) * sx)));
  const int top = std::max(0, int(std::floor((ASource.top() - APage.top()) * sy)));
  const int right = std::min(ABitmap.width(), int(std::ceil((ASource.right() - APage.left()) * sx)));
  const int bottom = std::min(ABitmap.height(), int(std::ceil((ASource.bottom() - APage.top()) * sy)));
  if (right <= left || bottom <= top) return false;
  // QRect counts its second corner as inside, hence the 1 less.
  ACrop = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  // Computed back from the whole pixels, so the crop is drawn without shifting: pixels 20 up to 41
  // cover 10..20.5.
  ACovers = QRectF(QPointF(APage.left() + left / sx, APage.top() + top / sy),
                   QPointF(APage.left() + right / sx, APage.top() + bottom / sy));
  return true;
}

// --- Form fields --------------------------------------------------------------------------------

bool FvFieldAt(const std::vector<TpdfField>& AFields, int32_t APage, const TpdfPoint& APoint, bool AWritableOnly,
               int32_t& AField, int32_t& AWidget)
{
  for (size_t f = 0; f < AFields.size(); ++f) {
    if (AWritableOnly && AFields[f].ReadOnly()) continue;
    const std::vector<TpdfWidget>& widgets = AFields[f].Widgets;
    for (size_t w = 0; w < widgets.size(); ++w) {
      const TpdfRect& r = widgets[w].Rect;
      // The borders count as inside. AField and AWidget are written only on a hit, so the caller
      // must not read them after false.
      if (widgets[w].PageIndex == APage && APoint.X >= r.Left && APoint.X <= r.Right && APoint.Y >= r.Bottom &&
          APoint.Y <= r.Top) {
        AField = int32_t(f);
        AWidget = int32_t(w);
        return true;
      }
    }
  }
  return false;
}

std::vector<std::pair<int32_t, int32_t>> FvFieldTabOrder(const std::vector<TpdfField>& AFields)
{
  std::vector<std::pair<int32_t, int32_t>> order;
  for (size_t f = 0; f < AFields.size(); ++f) {
    const TpdfField& field = AFields[f];
    if (field.ReadOnly() || (field.FieldType != ftText && field.FieldType != ftCombo)) continue;
    for (size_t w = 0; w < field.Widgets.size(); ++w)
      if (field.Widgets[w].PageIndex >= 0) order.emplace_back(int32_t(f), int32_t(w));
  }
  auto widget = [&](const std::pair<int32_t, int32_t>& A) -> const TpdfWidget& {
    return AFields[size_t(A.first)].Widgets[size_t(A.second)];
  };
  // Sorts by exact tops first. The tolerance for rows cannot go into this comparison: it is not
  // transitive, and a sort needs an order that is.
  std::stable_sort(order.begin(), order.end(), [&](const auto& A, const auto& B) {
    const TpdfWidget& a = widget(A);
    const TpdfWidget& b = widget(B);
    if (a.PageIndex != b.PageIndex) return a.PageIndex < b.PageIndex;
    return a.Rect.Top > b.Rect.Top;
  });
  // Rows: a widget joins the row of the one above it when its top lies within half the
  // row's first height; each row then runs from the left.
  size_t rowStart = 0;
  // Runs one step past the end so that the last row is closed and sorted too.
  for (size_t i = 1; i <= order.size(); ++i) {
    bool sameRow = false;
    if (i < order.size()) {
      const TpdfWidget& first = widget(order[rowStart]);
      const TpdfWidget& w = widget(order[i]);
      // With a first widget from 680 to 700 the row takes tops above 690, and one at exactly 690
      // starts the next. Measuring from the first widget keeps a slowly falling series from
      // becoming one row.
      const double half = std::max(0.5, (first.Rect.Top - first.Rect.Bottom) / 2);
      sameRow = w.PageIndex == first.PageIndex && first.Rect.Top - w.Rect.Top < half;
    }
    if (sameRow) continue;
    // Only the closed row is rearranged, so the topmost widget stays at rowStart for as long as
    // the row is being compared with it.
    std::stable_sort(order.begin() + std::ptrdiff_t(rowStart), order.begin() + std::ptrdiff_t(i),
                     [&](const auto& A, const auto& B) { return widget(A).Rect.Left < widget(B).Rect.Left; });
    rowStart = i;
  }
  return order;
}

// --- Links and the text editor ------------------------------------------------------------------

double FvStepTextSize(double ASize, int32_t AButton)
{
  if (AButton == 0) return std::max(kFvTextMinSize, ASize - 1);
  if (AButton == 1) return std::min(kFvTextMaxSize, ASize + 1);
  // Any other button returns the size as it is, without clamping.
  return ASize;
}
