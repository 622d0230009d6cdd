/*
 * Measures, wraps and paints captions in which a "|" forces a line break. Width queries cut the
 * text into lines or words and take the widest piece. Counting and painting lines share one
 * wrapping routine that is handed its width function, so the same breaking rule serves a given
 * font size and a painter's current font. The search for the narrowest width repeats the line
 * count at rising widths.
 */
#include "controls/ribbon/ombRibbon.Caption.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Pieces of the expanded text between separator characters, empty runs skipped.
QStringList Pieces(const QString& AText, bool AWords)
{
  QStringList r;
  QString cur;
  for (QChar ch : ExpandCaptionBreaks(AText)) {
    const bool sep = ch == u'\r' || ch == u'\n' || (AWords && (ch == u' ' || ch == u'\t'));
    if (sep) {
      if (!cur.isEmpty()) r << cur;
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.isEmpty()) r << cur;
  return r;
}

float WidestPiece(const QStringList& APieces, float ASize, float ASizeDelta, float AMinSize)
{
  float best = 0;
  for (const QString& p : APieces) best = std::max(best, MeasureWidthCached(p, ASize, ASizeDelta, AMinSize, 0));
  // A caption made only of separators, such as "|", leaves no pieces and gives 0 too, without the
  // extra 4.
  return best > 0 ? best + 4 : 0;
}

// Hard lines at CR LF, lone CR and lone LF; a break at the very end adds an empty line.
QStringList HardLines(const QString& AExpanded)
{
  QStringList r;
  QString cur;
  for (qsizetype i = 0; i < AExpanded.size(); ++i) {
    const QChar ch = AExpanded[i];
    if (ch == u'\r' || ch == u'\n') {
      r << cur;
      cur.clear();
      // CR LF is one break. Without skipping the LF, "A|B", expanded to A CR LF B, would give
      // three lines instead of two.
      if (ch == u'\r' && i + 1 < AExpanded.size() && AExpanded[i + 1] == u'\n') ++i;
    } else {
      cur += ch;
    }
  }
  r << cur;
  return r;
}

// Fills each line greedily. With words 30, 30 and 20 wide, a space of 4 and a limit of 60, the
// second word would make 64 and starts a new line, where the third fits at 54. A limit of 0 or
// less leaves only the hard breaks.
QStringList Wrap(const QString& AText, float AMaxWidth, const std::function<float(const QString&)>& AWidth)
{
  QStringList out;
  const QString text = ExpandCaptionBreaks(AText);
  if (text.isEmpty()) return out;
  const float maxWidth = std::max(0.0f, AMaxWidth);
  for (const QString& hard : HardLines(text)) {
    const QString trimmed = hard.trimmed();
    QString line;
    bool anyWord = false;
    for (const QString& raw : trimmed.split(u' ')) {
      const QString word = raw.trimmed();
      if (word.isEmpty()) continue;
      anyWord = true;
      const QString candidate = line.isEmpty() ? word : line + u' ' + word;
      // The width is tested only when the line already holds a word, so a word wider than the
      // limit stays whole on its own line.
      if (!line.isEmpty() && maxWidth > 0 && AWidth(candidate) > maxWidth) {
        out << line;
        line = word;
      } else {
        line = candidate;
      }
    }
    // A blank hard line keeps its place: "A||B" gives A, an empty line and B.
    if (!line.isEmpty()) out << line;
    else if (!anyWord) out << QString();
  }
  return out;
}

}  // namespace

QString ExpandCaptionBreaks(const QString& AText)
{
  QString r = AText;
  return r.replace(u'|', QStringLiteral("\r\n"));
}

bool CaptionHasLineBreak(const QString& AText)
{
  return AText.contains(u'|') || AText.contains(u'\r') || AText.contains(u'\n');
}

bool CaptionHasBreakOrSpace(const QString& AText)
{
  return CaptionHasLineBreak(AText) || AText.contains(u' ');
}

float MultiLineTextWidth(const QString& AText, float ASize, float ASizeDelta, float AMinSize)
{
  return WidestPiece(Pieces(AText, false), ASize, ASizeDelta, AMinSize);
}

float LongestWordWidth(const QString& AText, float ASize, float ASizeDelta, float AMinSize)
{
  return WidestPiece(Pieces(AText, true), ASize, ASizeDelta, AMinSize);
}

int CountWrappedLines(const QString& AText, float AMaxWidth, float ASize, float ASizeDelta, float AMinSize)
{
  return int(Wrap(AText, AMaxWidth, [&](const QString& s) {
               return MeasureWidthCached(s, ASize, ASizeDelta, AMinSize, 0);
             }).size());
}

float MinWidthForLines(const QString& AText, float AMinWidth, float AMaxWidth, int AMaxLines,
                       float ASize, float ASizeDelta, float AMinSize)
{
  // The floor of 1 matters because Wrap takes 0 as "no limit", which would give the fewest lines
  // at once.
  const float lo = std::max(1.0f, std::ceil(AMinWidth));
  const float hi = std::max(std::ceil(AMaxWidth), lo);
  for (float w = lo; w <= hi; w += 1)
    if (CountWrappedLines(AText, w, ASize, ASizeDelta, AMinSize) <= AMaxLines) return w;
  return hi;
}

QStringList WrapCaptionLines(QPainter* ACanvas, const QString& AText, float AMaxWidth)
{
  // The width function is never called here, as a limit of 0 skips the test.
  if (!ACanvas) return Wrap(AText, 0, [](const QString&) { return 0.0f; });
  return Wrap(AText, AMaxWidth, [&](const QString& s) { return CachedTextWidth(ACanvas, s); });
}

void DrawWrappedCaption(QPainter* ACanvas, const QRectF& ARect, const QString& AText, float AOpacity,
                        TOmbTextAlign AHorzAlign, TOmbTextAlign AVertAlign, float ALineSpacing)
{
  if (!ACanvas || ARect.isEmpty()) return;
  const QStringList lines = WrapCaptionLines(ACanvas, AText, float(ARect.width()));
  if (lines.isEmpty()) return;
  const double l = std::max(1.0f, CachedTextHeight(ACanvas, QStringLiteral("Ag")));
  const double s = std::max(1.0, l * ALineSpacing);
  const double t = lines.size() == 1 ? l : l + (lines.size() - 1) * s;
  double top = ARect.top();
  // Text taller than the rectangle overflows upwards when trailing, but when centred it starts at
  // the top edge so that the first line stays in place.
  if (AVertAlign == TOmbTextAlign::taTrailing) top = ARect.bottom() - t;
  else if (AVertAlign == TOmbTextAlign::taCenter) top = ARect.top() + std::max(0.0, (ARect.height() - t) / 2);
  for (int i = 0; i < lines.size(); ++i) {
    const QRectF r(ARect.left(), top + i * s, ARect.width(), l);
    CachedDrawText(ACanvas, r, lines[i], false, AOpacity, 0, AHorzAlign, TOmbTextAlign::taLeading);
  }
}
