/*
 * Supplies the built-in palettes, small colour and number helpers, and cached text measuring and
 * drawing. Two process-wide hashes sit behind the text functions: one maps a font-and-text key to
 * a width or height, the other to a prepared QStaticText. Each function builds its key, looks it
 * up, and measures or lays out only on a miss, while shared counters record calls and time. The
 * layout observer and the text translator are optional hooks held in function-local statics.
 */
#include "controls/ribbon/ombRibbon.Types.h"

#include "platform/rtl/FvRtl.Format.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <QTextOption>

#include <algorithm>
#include <memory>

namespace {

constexpr TOmbRibbonStylePalette kWhite{
  0xFF2A6FD6, 0xFFD5DDE7, 0xFFF2E1D5, 0xFFFFFFFF, 0xFFF2E1D5, 0xFFE3BDA3, 0xFF2F3B46, 0xFFFFFFFF,
  0xFF6A7078, 0xFFFFFFFF, 0xFF2A6FD6, 0xFFFFFFFF, 0xFFD5E3F5, 0xFFEAF2FC, 0xFFDDEAFB, 0xFFD5DDE7,
  0xFF2A6FD6, 0xFFD5DDE7, 0xFFF6F8FB, 0xFF2A6FD6, 1.0f, 0xFFFFFFFF, 0xFF444648};
constexpr TOmbRibbonStylePalette kGray{
  0xFF6B8AA1, 0xFFD5D5D5, 0xFFE6E6E6, 0xFFF3F3F3, 0xFFC7CCD2, 0xFFD4D4D4, 0xFF4A4D52, 0xFFF2F2F2,
  0xFF666B73, 0xFFE7E7E7, 0xFF6B8AA1, 0xFFF3F3F3, 0xFFD6DDE3, 0xFFDDE3E8, 0xFFC7D0D8, 0xFFD5D5D5,
  0xFF6B8AA1, 0xFFC9D0D8, 0xFFE9EDF1, 0xFF6B8AA1, 1.0f, 0xFFF2F2F2, 0xFF444648};
constexpr TOmbRibbonStylePalette kBlack{
  0xFFF0B84B, 0xFF52565B, 0xFF4A4D52, 0xFF303236, 0xFF43474C, 0xFF5A5F66, 0xFFF2F5F8, 0xFF2F3337,
  0xFFB4BBC5, 0xFF2F3337, 0xFFF0B84B, 0xFF303236, 0xFF4A4D52, 0xFF43474C, 0xFF5A5F66, 0xFF6A7078,
  0xFFF0B84B, 0xFF52565B, 0xFF25282C, 0xFFF0B84B, 1.0f, 0xFF2B2D30, 0xFFF2F5F8};
constexpr TOmbRibbonStylePalette kPink{
  0xFFE25598, 0xFFE8C7D6, 0xFFF9DCE8, 0xFFFFF8FB, 0xFFF6E3EC, 0xFFEEC4D6, 0xFF5C4650, 0xFFFFF7FA,
  0xFF8D6A79, 0xFFFFF7FA, 0xFFE25598, 0xFFFFF8FB, 0xFFF9DCE8, 0xFFF6E3EC, 0xFFEEC4D6, 0xFFE8C7D6,
  0xFFE25598, 0xFFE8C7D6, 0xFFFFF4F8, 0xFFE25598, 1.0f, 0xFFFFFBFD, 0xFF5C4650};

// Stands between the parts of a cache key so that they cannot run together: without it, size 1
// with style 12 and size 11 with style 2 would both read 112.
const QChar kSep(1);

struct TTextCaches {
  QHash<QString, float> Sizes;
  QHash<QString, std::shared_ptr<QStaticText>> Layouts;
  TOmbTextCacheCounters Counters;
};

TTextCaches& Caches()
{
  static TTextCaches caches;
  return caches;
}

// Logical pixels per font unit: sizes here are in logical pixels, Qt's point sizes at 96 dpi.
float FontPixelSize(const QFont& AFont)
{
  if (AFont.pixelSize() > 0) return float(AFont.pixelSize());
  // A font sized in points reports a pixelSize of -1; 9 points become 9 * 96 / 72 = 12 pixels.
  return float(AFont.pointSizeF() * 96.0 / 72.0);
}

void SetFontPixelSize(QFont& AFont, float ASize) { AFont.setPointSizeF(ASize * 72.0 / 96.0); }

QString SizeText(double AValue) { return QString::number(AValue, 'g', 7); }

QString FontKey(const QFont& AFont, float ASize, TOmbFontStyles AStyle)
{
  return AFont.families().join(',') + kSep + SizeText(ASize) + kSep + QString::number(AStyle);
}

TOmbFontStyles StylesOf(const QFont& AFont)
{
  return TOmbFontStyles((AFont.bold() ? fsBold : 0) | (AFont.italic() ? fsItalic : 0) |
                        (AFont.underline() ? fsUnderline : 0) | (AFont.strikeOut() ? fsStrikeOut : 0));
}

void ApplyStyles(QFont& AFont, TOmbFontStyles AStyle)
{
  AFont.setBold(AStyle & fsBold);
  AFont.setItalic(AStyle & fsItalic);
  AFont.setUnderline(AStyle & fsUnderline);
  AFont.setStrikeOut(AStyle & fsStrikeOut);
}

// A miss is already counted as a measurement here, so a caller that gets false is expected to
// measure and store.
bool SizeLookup(const QString& AKey, float& AValue)
{
  TTextCaches& c = Caches();
  ++c.Counters.Lookups;
  const auto it = c.Sizes.constFind(AKey);
  if (it != c.Sizes.constEnd()) {
    AValue = *it;
    return true;
  }
  ++c.Counters.Measured;
  return false;
}

void SizeStore(const QString& AKey, float AValue)
{
  TTextCaches& c = Caches();
  // Emptied before the insert, so the hash never grows past the limit.
  if (c.Sizes.size() >= kOmbSizeCacheLimit) c.Sizes.clear();
  c.Sizes.insert(AKey, AValue);
}

// Adds the time to ATotal when it goes out of scope; the bare blocks in the callers therefore
// decide what is timed.
class TStopwatch {
public:
  explicit TStopwatch(int64_t& ATotal) : FTotal(ATotal) { FTimer.start(); }
  ~TStopwatch() { FTotal += FTimer.nsecsElapsed(); }
private:
  int64_t& FTotal;
  QElapsedTimer FTimer;
};

QFontMetricsF MetricsOf(QPainter* ACanvas)
{
  // Metrics taken for the paint device follow its resolution, which can differ from the screen's.
  if (ACanvas->device()) return QFontMetricsF(ACanvas->font(), ACanvas->device());
  return QFontMetricsF(ACanvas->font());
}

Qt::Alignment HorzAlign(TOmbTextAlign A)
{
  switch (A) {
    case TOmbTextAlign::taLeading: return Qt::AlignLeft;
    case TOmbTextAlign::taTrailing: return Qt::AlignRight;
    default: return Qt::AlignHCenter;
  }
}

// Offset of the used length within the available one: for 100 and 40 it is 0 leading, 30 centred
// and 60 trailing. It turns negative when the content is larger, such as -10 for 40 and 60
// centred.
double AlignOffset(TOmbTextAlign A, double AAvailable, double AUsed)
{
  switch (A) {
    case TOmbTextAlign::taCenter: return (AAvailable - AUsed) / 2;
    case TOmbTextAlign::taTrailing: return AAvailable - AUsed;
    default: return 0;
  }
}

}  // namespace

TOmbRibbonStylePalette OmbRibbonStylePreset(TOmbRibbonStyle AStyle) noexcept
{
  switch (AStyle) {
    case zrsStyle2026Gray: return kGray;
    case zrsStyle2026Black: return kBlack;
    case zrsStyle2026Pink: return kPink;
    default: return kWhite;
  }
}

double ColorLuma(TAlphaColor AColor) noexcept
{
  // The weights add up to 1, so white gives 255; 0xFF2A6FD6 gives about 12.6 + 65.2 + 24.4 =
  // 102.1.
  return 0.299 * ((AColor >> 16) & 0xFF) + 0.587 * ((AColor >> 8) & 0xFF) + 0.114 * (AColor & 0xFF);
}

float ClampSingle(float AValue, float AMin, float AMax) noexcept
{
  // The lower bound is applied last and wins if the bounds cross: value 5 with AMin 10 and AMax 3
  // gives 10.
  return std::max(AMin, std::min(AMax, AValue));
}

TOmbRibbonPresentationMode ResolvePresentationMode(TOmbRibbonPresentationMode AMode) noexcept
{
  return AMode == rpmAuto ? rpmClassic : AMode;
}

float CachedTextWidth(QPainter* ACanvas, const QString& AText)
{
  if (!ACanvas || AText.isEmpty()) return 0;
  const QFont& f = ACanvas->font();
  // The leading letter keeps this width apart from the height that CachedTextHeight stores for the
  // same font and text.
  const QString key = QStringLiteral("C") + FontKey(f, FontPixelSize(f), StylesOf(f)) + kSep + AText;
  float v = 0;
  if (SizeLookup(key, v)) return v;
  {
    TStopwatch sw(Caches().Counters.MeasureNs);
    v = float(MetricsOf(ACanvas).horizontalAdvance(AText));
  }
  SizeStore(key, v);
  return v;
}

float CachedTextHeight(QPainter* ACanvas, const QString& AText)
{
  if (!ACanvas) return 0;
  const QFont& f = ACanvas->font();
  const QString key = QStringLiteral("H") + FontKey(f, FontPixelSize(f), StylesOf(f)) + kSep + AText;
  float v = 0;
  if (SizeLookup(key, v)) return v;
  {
    TStopwatch sw(Caches().Counters.MeasureNs);
    // This is the line height of the font, so an empty text has a height too, unlike its width.
    v = float(MetricsOf(ACanvas).height());
  }
  SizeStore(key, v);
  return v;
}

float EstimateTextWidth(const QString& AText, float AFontSize, float ASizeDelta, float AMinSize,
                        TOmbFontStyles AStyle) noexcept
{
  float s = AFontSize > 0 ? AFontSize : 12 + ASizeDelta;
  if (AMinSize > 0) s = std::max(s, AMinSize);
  s = std::max(s, 8.0f);
  // Assumes an average character of 0.56 times the size. "Save as" in bold at 12 pixels gives 7 *
  // 12 * 0.56 = 47.04, plus 3.6 for containing a space (added once, however many there are) and
  // 2.16 for bold, in total 52.8.
  float w = float(AText.size()) * s * 0.56f;
  if (AText.contains(QLatin1Char(' '))) w += s * 0.3f;
  if (AStyle & fsBold) w += s * 0.18f;
  return w;
}

float MeasureWidthCached(const QString& AText, float AFontSize, float ASizeDelta, float AMinSize,
                         TOmbFontStyles AStyle)
{
  if (AText.isEmpty()) return 0;
  // The measuring canvas is the application's default font; without a GUI application
  // there is none.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return EstimateTextWidth(AText, AFontSize, ASizeDelta, AMinSize, AStyle);
  QFont font = QGuiApplication::font();
  // With a 12 pixel default font and a delta of 2 this is 14, raised to 16 if AMinSize is 16. A
  // given AFontSize ignores the delta but not the minimum.
  float size = AFontSize > 0 ? AFontSize : FontPixelSize(font) + ASizeDelta;
  if (AMinSize > 0) size = std::max(size, AMinSize);
  const QString key = FontKey(font, size, AStyle) + kSep + AText;
  float v = 0;
  if (SizeLookup(key, v)) {
    return v > 0 ? v : EstimateTextWidth(AText, AFontSize, ASizeDelta, AMinSize, AStyle);
  }
  {
    TStopwatch sw(Caches().Counters.MeasureNs);
    if (size > 0) SetFontPixelSize(font, size);
    // Sets all four flags on or off, so a bold default font does not leak into a width whose key
    // names only AStyle.
    ApplyStyles(font, AStyle);
    // The extra 1 is stored with the width, so hits and misses return the same number.
    v = float(QFontMetricsF(font).horizontalAdvance(AText)) + 1;
  }
  if (v > 0) {
    SizeStore(key, v);
    return v;
  }
  return EstimateTextWidth(AText, AFontSize, ASizeDelta, AMinSize, AStyle);
}

namespace {
TOmbLayoutObserver& LayoutObserver()
{
  static TOmbLayoutObserver observer;
  return observer;
}
}  // namespace

void OmbSetLayoutObserver(TOmbLayoutObserver AObserver) { LayoutObserver() = std::move(AObserver); }

void CachedDrawText(QPainter* ACanvas, const QRectF& ARect, const QString& AText, bool AWordWrap,
                    float AOpacity, TOmbFillTextFlags AFlags, TOmbTextAlign ATextAlign,
                    TOmbTextAlign AVTextAlign)
{
  // Written as a negated comparison so that a NaN width or height is rejected as well.
  if (!ACanvas || AText.isEmpty() || !(ARect.width() > 0) || !(ARect.height() > 0)) return;
  TTextCaches& c = Caches();
  ++c.Counters.Draws;
  const bool rtl = AFlags & ftRightToLeft;
  // A single left-to-right line is laid out without regard to the box, so one cached layout serves
  // every rectangle and alignment and is positioned at drawing time. Other text depends on the box
  // and the alignments, which therefore join the key below.
  const bool simple = !AWordWrap && !rtl;
  const QFont& f = ACanvas->font();
  const QRgb colour = ACanvas->pen().color().rgba();
  QString key = QStringLiteral("QStaticText") + kSep + FontKey(f, FontPixelSize(f), StylesOf(f)) +
                kSep + QString::asprintf("%08X", colour) + kSep + SizeText(AOpacity) + kSep;
  if (simple) {
    key += QStringLiteral("F");
  } else {
    key += SizeText(ARect.width()) + kSep + SizeText(ARect.height()) + kSep +
           QString::number(AWordWrap ? 1 : 0) + QString::number(int(ATextAlign)) +
           QString::number(int(AVTextAlign)) + QString::number(rtl ? 1 : 0);
  }
  key += kSep + AText;

  // Held by shared pointer, so this layout outlives a cache that is emptied while the call runs,
  // for instance by the observer.
  std::shared_ptr<QStaticText> layout = c.Layouts.value(key);
  if (!layout) {
    const int64_t before = c.Counters.LayoutNs;
    {
      TStopwatch sw(c.Counters.LayoutNs);
      if (c.Layouts.size() >= kOmbLayoutCacheLimit) c.Layouts.clear();
      layout = std::make_shared<QStaticText>(AText);
      // By default QStaticText guesses the format and would treat a text with tags as rich text.
      layout->setTextFormat(Qt::PlainText);
      QTextOption opt;
      if (!simple) {
        layout->setTextWidth(ARect.width());
        opt.setAlignment(HorzAlign(ATextAlign));
        opt.setWrapMode(AWordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        opt.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
      }
      layout->setTextOption(opt);
      // Lays the text out now, inside the timed block, and with the painter's font; the size read
      // below depends on that font.
      layout->prepare(QTransform(), f);
      c.Layouts.insert(key, layout);
      ++c.Counters.Layouts;
    }
    // The stopwatch's block has ended, so LayoutNs already contains this layout and the difference
    // is its time alone.
    if (const TOmbLayoutObserver& observe = LayoutObserver())
      observe(AText, FontPixelSize(f), ARect.width(), ARect.height(), c.Counters.LayoutNs - before);
  }

  const QSizeF size = layout->size();
  ACanvas->save();
  // Multiplies with what the painter already has: 0.5 on a painter at 0.5 draws at 0.25. The
  // restore at the end takes back both this and the clip.
  ACanvas->setOpacity(ACanvas->opacity() * AOpacity);
  if (simple) {
    const double x = ARect.left() + AlignOffset(ATextAlign, ARect.width(), size.width());
    const double y = ARect.top() + AlignOffset(AVTextAlign, ARect.height(), size.height());
    // Intersecting keeps any clip the caller has set. A centred text wider than the box is cut on
    // both sides, its offset being negative.
    ACanvas->setClipRect(ARect, Qt::IntersectClip);
    ACanvas->drawStaticText(QPointF(x, y), *layout);
  } else {
    // Horizontal alignment is already part of the layout, so only the vertical offset is left. It
    // is held at 0 or more so that a text taller than the box starts at its top: a 50 high text
    // centred in 20 would otherwise start at -15.
    const double y = ARect.top() + std::max(0.0, AlignOffset(AVTextAlign, ARect.height(), size.height()));
    ACanvas->drawStaticText(QPointF(ARect.left(), y), *layout);
  }
  ACanvas->restore();
}

void ClearTextCaches()
{
  Caches().Sizes.clear();
  Caches().Layouts.clear();
}

TOmbTextCacheCounters OmbTextCacheCounters()
{
  TOmbTextCacheCounters r = Caches().Counters;
  // The entry counts are filled in only on this copy, straight from the hashes; the running
  // counters never hold them.
  r.SizeEntries = int(Caches().Sizes.size());
  r.LayoutEntries = int(Caches().Layouts.size());
  return r;
}

void OmbTextCacheResetCounters() { Caches().Counters = {}; }

QString TextCacheStats()
{
  const TOmbTextCacheCounters& c = Caches().Counters;
  // Integer division drops the fraction, so 1999999 ns is shown as 1 ms.
  return FvFormat("Text: %d Aufrufe, %d gemessen, %d ms; Zeichnen: %d Aufrufe, %d Layouts, %d ms",
                  {c.Lookups, c.Measured, c.MeasureNs / 1000000, c.Draws, c.Layouts, c.LayoutNs / 1000000});
}

// ---- Texts of the controls ----

namespace {

TOmbTextTranslator& TextTranslator()
{
  static TOmbTextTranslator translator;
  return translator;
}

}  // namespace

void OmbSetTextTranslator(TOmbTextTranslator ATranslator) { TextTranslator() = std::move(ATranslator); }

QString OmbTr(const QString& AText) { return TextTranslator() ? TextTranslator()(AText) : AText; }
