/*
 * Turns named SVG glyphs into bitmaps, caches them, and offers pixel-size and arrow helpers for
 * drawing controls. GlyphBitmap normalises the name, tries the given sets in order, and passes the
 * SVG text through the rewriting steps to QSvgRenderer. One shared state holds the cache, the name
 * list and a failure flag behind a recursive lock. The first exception on this path sets the flag,
 * after which glyph requests return null until the test reset clears it. A glyph that is unknown
 * or draws nothing is merely null and does not set it.
 */
#include "controls/icons/ombRibbon.Glyphs.h"

#include "controls/icons/ombRibbon.GlyphData.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QWidget>

#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

// These four settings are part of the cache key, so changing one leads to new bitmaps; images made
// under older values stay in the cache.
float GlyphStrokeScale = 1.0f;
float GlyphThinAmount = 0.0f;
int32_t GlyphThinMin = 0;
int32_t GlyphThinMax = std::numeric_limits<int32_t>::max();

namespace {

const char* const kSkiaUnavailable =
    "Skia konnte nicht geladen werden. ombRibbon benoetigt Skia fuer SVG-Glyphen. Bitte die passende "
    "Skia-Runtime fuer diese Plattform nachinstallieren bzw. korrekt deployen und die Anwendung neu starten.";
const char* const kGlyphDataUnavailable =
    "Die SVG-Glyph-Daten konnten nicht initialisiert werden. Bitte die Anwendung mit den vollstaendigen "
    "ombRibbon-Glyph-Daten neu bauen und danach neu starten.";
const char* const kGlyphFailure =
    "Die SVG-Glyphen konnten nicht initialisiert werden. Ursache ist meist eine fehlende Skia-Runtime oder ein "
    "Fehler im Glyph-Backend. Bitte Deployment und Build pruefen und die Anwendung neu starten.";

// The lock is recursive because GlyphBitmap holds it while RenderSvgText and the failure notice
// take it again on the same thread.
struct TGlyphState {
  std::recursive_mutex Lock;
  std::unordered_map<QString, std::unique_ptr<QImage>> Cache;
  std::vector<QString> Names;
  // Also set after a failed load, so the load is not attempted again for each request.
  bool NamesLoaded = false;
  bool BackendFailed = false;
  bool FailureNotified = false;
  int64_t Rasterisations = 0;
  int64_t RasterNanoseconds = 0;
  std::function<void(const QString&)> Reporter;
};

// Created on first use, which keeps it independent of the order in which other static objects are
// initialised.
TGlyphState& State() {
  static TGlyphState state;
  return state;
}

// Queued to the application object's thread, so a failure on a worker thread or in the middle of
// painting does not open a window there. open() returns at once and the box deletes itself on
// closing. Without a QApplication the text is dropped.
void ShowInMainThread(const QString& AText) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !app->inherits("QApplication")) return;  // no window to show it in
  QMetaObject::invokeMethod(
      app,
      [AText] {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Folvane"), AText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
      },
      Qt::QueuedConnection);
}

// The platform has no separate runtime file for the drawing backend.
QString SkiaRuntimeFileName() { return {}; }

// Switches glyph drawing off and reports the cause at most once. The flag is set before the early
// return, so later failures still switch drawing off but stay quiet. Called from GlyphBitmap, the
// outer lock is still held during the report; since it is recursive, a reporter on that thread may
// call back in.
void NotifyGlyphBackendUnavailable(const char* AMessage, const std::exception* AError) {
  TGlyphState& s = State();
  std::function<void(const QString&)> reporter;
  QString text;
  {
    std::scoped_lock lock(s.Lock);
    s.BackendFailed = true;
    if (s.FailureNotified) return;
    s.FailureNotified = true;
    text = QString::fromUtf8(AMessage);
    if (!SkiaRuntimeFileName().isEmpty())
      text += QStringLiteral("\n\nErwartete Runtime-Datei: ") + SkiaRuntimeFileName();
    if (AError) {
      // The library's own exception type carries its message as a QString; other exceptions have
      // only the bytes of what().
      const auto* own = dynamic_cast<const Exception*>(AError);
      const QString message = own ? own->Message() : QString::fromUtf8(AError->what());
      if (!message.trimmed().isEmpty()) text += QStringLiteral("\r\n\r\nTechnische Meldung: ") + message;
    }
    // Copied under the lock, so replacing the reporter from another thread can't change the
    // function being called.
    reporter = s.Reporter;
  }
  if (reporter)
    reporter(text);
  else
    ShowInMainThread(text);
}

void NotifySkiaUnavailable(const std::exception* AError) { NotifyGlyphBackendUnavailable(kSkiaUnavailable, AError); }
void NotifyGlyphDataUnavailable(const std::exception* AError) {
  NotifyGlyphBackendUnavailable(kGlyphDataUnavailable, AError);
}
void NotifyGlyphFailure(const std::exception* AError) { NotifyGlyphBackendUnavailable(kGlyphFailure, AError); }

// Shortest text that reads back as the same Single, with "." whatever the locale.
QString ShortestFloat(float AValue) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
  return QString::fromLatin1(buffer, result.ptr - buffer);
}

bool EqualsAsciiNoCase(const QString& A, const QString& B) { return GlyphNameCompare(A, B) == 0; }

// Loads the list once. GlyphBitmap and GlyphExists already hold the lock when they get here, and a
// new caller must do the same.
void EnsureGlyphNames() {
  TGlyphState& s = State();
  if (s.NamesLoaded || s.BackendFailed) return;
  try {
    QStringList names;
    AddGlyphNames(&names);
    s.Names.assign(names.cbegin(), names.cend());
    s.NamesLoaded = true;
  } catch (const std::exception& e) {
    s.Names.clear();
    s.NamesLoaded = true;
    NotifyGlyphDataUnavailable(&e);
  }
}

// Returns the registered spelling, because registry keys are case-sensitive. It also gives "save"
// and " Save " one cache entry if the list holds "Save". A name that is not listed comes back
// trimmed but otherwise unchanged.
QString CanonicalGlyphName(const QString& AGlyph) {
  const QString name = AGlyph.trimmed();
  if (name.isEmpty()) return name;
  EnsureGlyphNames();
  for (const QString& entry : State().Names)
    if (EqualsAsciiNoCase(entry, name)) return entry;
  return name;
}

// The set "A" and the name "Save" give "ZRSVG_A__Save".
QString GlyphRegistryKey(const QString& ASet, const QString& AName) {
  return QStringLiteral("ZRSVG_") + ASet + QStringLiteral("__") + AName;
}

// An exception becomes an empty text, which the caller treats as no glyph, and the failure flag is
// set on the way.
QString LookupGlyphSvg(const QString& AKey) {
  try {
    return GlyphSvgText(AKey);
  } catch (const std::exception& e) {
    NotifyGlyphDataUnavailable(&e);
    return {};
  }
}

// A blank picture is how RenderSvgText notices that the renderer accepted the text but drew
// nothing. The cast requires an image with 32 bits per pixel.
bool BitmapHasVisiblePixel(const QImage& AImage) {
  if (AImage.isNull()) return false;
  for (int y = 0; y < AImage.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(AImage.constScanLine(y));
    for (int x = 0; x < AImage.width(); ++x)
      if (qAlpha(row[x]) != 0) return true;
  }
  return false;
}

// Scales evenly and centres the result. A 48x24 source on a 32x32 canvas gets the factor 2/3, is
// drawn 32x16, and starts 8 pixels down. Translating before scaling keeps that offset in canvas
// pixels.
void FitSvgToCanvas(QPainter& APainter, int AWidth, int AHeight, const QSizeF& ASource) {
  if (AWidth <= 0 || AHeight <= 0 || ASource.width() <= 0 || ASource.height() <= 0) return;
  const double s = std::min(AWidth / ASource.width(), AHeight / ASource.height());
  APainter.translate((AWidth - ASource.width() * s) / 2, (AHeight - ASource.height() * s) / 2);
  APainter.scale(s, s);
}

// Minimum over a square window of radius ARadius, per channel, separably: the erosion that
// makes every opaque shape thinner by the radius on each side.
void Erode(QImage& AImage, int ARadius) {
  if (ARadius <= 0) return;
  const int w = AImage.width(), h = AImage.height();
  // Holds the unmodified row or column while the image is overwritten; reading from the image
  // itself would let the erosion spread further than the radius.
  std::vector<QRgb> line(std::max(w, h));
  // Taking the minimum of each channel separately keeps premultiplied pixels valid: no colour
  // value can end up above the smallest alpha.
  auto minOf = [](QRgb a, QRgb b) {
    return qRgba(std::min(qRed(a), qRed(b)), std::min(qGreen(a), qGreen(b)), std::min(qBlue(a), qBlue(b)),
                 std::min(qAlpha(a), qAlpha(b)));
  };
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(AImage.scanLine(y));
    std::copy(row, row + w, line.begin());
    for (int x = 0; x < w; ++x) {
      QRgb m = line[x];
      // The window is cut off at the image border, so a shape touching the edge is not thinned
      // from that side.
      for (int k = std::max(0, x - ARadius); k <= std::min(w - 1, x + ARadius); ++k) m = minOf(m, line[k]);
      row[x] = m;
    }
  }
  // Works on the result of the row pass; the two passes together cover the square window.
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) line[y] = reinterpret_cast<const QRgb*>(AImage.constScanLine(y))[x];
    for (int y = 0; y < h; ++y) {
      QRgb m = line[y];
      for (int k = std::max(0, y - ARadius); k <= std::min(h - 1, y + ARadius); ++k) m = minOf(m, line[k]);
      reinterpret_cast<QRgb*>(AImage.scanLine(y))[x] = m;
    }
  }
}

// Null means that thinning does not apply, and the caller draws the glyph directly. The size
// limits are inclusive and refer to the longer edge.
std::unique_ptr<QImage> MakeThinnedSvgImage(QSvgRenderer& ARenderer, const QSizeF& ASource, int AWidth, int AHeight) {
  // Written as a negation so that NaN counts as no thinning too.
  if (!(GlyphThinAmount > 0) || AWidth <= 0 || AHeight <= 0) return nullptr;
  const int edge = std::max(AWidth, AHeight);
  if (edge < GlyphThinMin || edge > GlyphThinMax) return nullptr;
  // Four times the size allows thinning by fractions of a pixel: an amount of 0.25 becomes a
  // radius of 1 here, while 0.1 gives 0.4, which rounds to 0 and leaves the shape as drawn.
  auto image = std::make_unique<QImage>(4 * AWidth, 4 * AHeight, QImage::Format_ARGB32_Premultiplied);
  if (image->isNull()) return nullptr;
  image->fill(Qt::transparent);
  {
    // The block ends the painter before Erode accesses the pixels directly.
    QPainter painter(image.get());
    painter.setRenderHint(QPainter::Antialiasing);
    FitSvgToCanvas(painter, 4 * AWidth, 4 * AHeight, ASource);
    ARenderer.render(&painter, QRectF(QPointF(0, 0), ASource));
  }
  Erode(*image, int(std::lround(4 * GlyphThinAmount)));
  return image;
}

std::unique_ptr<QImage> RasterizeGlyphKey(const QString& AKey, int AWidth, int AHeight, TAlphaColor AAccent,
                                          TAlphaColor ABase) {
  const QString svg = LookupGlyphSvg(AKey);
  if (svg.isEmpty()) return nullptr;
  return RasterizeSvg(svg, AWidth, AHeight, AAccent, ABase);
}

}  // namespace

// Holds everything that affects the picture; a new setting that changes the drawing has to be
// added here, or stale bitmaps would be served. An example is
// "ZRSVG_A__Save|16x16|FF1264A3|00000000|stroke=1|thin=0|thinrange=0-2147483647".
QString GlyphCacheKey(const QString& ASet, const QString& AName, int AWidth, int AHeight, TAlphaColor AAccent,
                      TAlphaColor ABase) {
  auto hex8 = [](TAlphaColor c) { return QString::number(c, 16).rightJustified(8, QLatin1Char('0')).toUpper(); };
  return GlyphRegistryKey(ASet, AName) + QStringLiteral("|%1x%2|").arg(AWidth).arg(AHeight) + hex8(AAccent) +
         QLatin1Char('|') + hex8(ABase) + QStringLiteral("|stroke=") + ShortestFloat(GlyphStrokeScale) +
         QStringLiteral("|thin=") + ShortestFloat(GlyphThinAmount) +
         QStringLiteral("|thinrange=%1-%2").arg(GlyphThinMin).arg(GlyphThinMax);
}

// The first set that yields a picture wins. The image belongs to the cache: callers must not
// delete it, and the pointer holds until ResetGlyphRasterizerForTest.
const QImage* GlyphBitmap(const QString& AGlyph, const QStringList& ASets, int AWidth, int AHeight,
                          TAlphaColor AAccent, TAlphaColor ABase) {
  TGlyphState& s = State();
  std::scoped_lock lock(s.Lock);
  // Once the flag is set, images already in the cache are withheld as well.
  if (s.BackendFailed) return nullptr;
  try {
    const QString name = CanonicalGlyphName(AGlyph);
    if (name.isEmpty() || AWidth <= 0 || AHeight <= 0 || ASets.isEmpty()) return nullptr;
    for (const QString& set : ASets) {
      const QString key = GlyphCacheKey(set, name, AWidth, AHeight, AAccent, ABase);
      if (const auto it = s.Cache.find(key); it != s.Cache.end()) return it->second.get();
      // Counts attempts, including those without a result. Only successes are cached, so an
      // undrawable glyph is tried again on each request.
      ++s.Rasterisations;
      QElapsedTimer watch;
      watch.start();
      auto bitmap = RasterizeGlyphKey(GlyphRegistryKey(set, name), AWidth, AHeight, AAccent, ABase);
      s.RasterNanoseconds += watch.nsecsElapsed();
      if (bitmap) return s.Cache.emplace(key, std::move(bitmap)).first->second.get();
    }
    return nullptr;
  } catch (const std::exception& e) {
    NotifyGlyphFailure(&e);
    return nullptr;
  }
}

const QImage* GlyphBitmapSquare(const QString& AGlyph, const QStringList& ASets, int ASize, TAlphaColor AAccent,
                                TAlphaColor ABase) {
  return GlyphBitmap(AGlyph, ASets, ASize, ASize, AAccent, ABase);
}

// Compares the name as given, without the trimming CanonicalGlyphName does, and says nothing about
// which set contains the glyph.
bool GlyphExists(const QString& AName) {
  TGlyphState& s = State();
  std::scoped_lock lock(s.Lock);
  try {
    EnsureGlyphNames();
    for (const QString& entry : s.Names)
      if (EqualsAsciiNoCase(entry, AName)) return true;
    return false;
  } catch (const std::exception& e) {
    NotifyGlyphFailure(&e);
    return false;
  }
}

// The caller owns the result, and nothing is cached here.
std::unique_ptr<QImage> RasterizeSvg(const QString& ASvg, int AWidth, int AHeight, TAlphaColor AAccent,
                                     TAlphaColor ABase) {
  if (ASvg.isEmpty() || AWidth <= 0 || AHeight <= 0) return nullptr;
  // Base colour first, then accent. In the other order, an accent equal to the default base colour
  // would be recoloured along with it.
  QString text = ReplaceSvgBaseColor(ASvg, ABase);
  text = ReplaceSvgCurrentColor(text, AAccent);
  text = CleanSvgText(text);
  text = ScaleSvgStrokeWidths(text, GlyphStrokeScale);
  // Icons the renderer does not draw as written get two more tries: plain, then patterns flattened.
  if (auto bitmap = RenderSvgText(InlineClassFills(text), AWidth, AHeight)) return bitmap;
  // Null from RenderSvgText covers both invalid and blank pictures, and that is what moves on to
  // the next variant.
  if (auto bitmap = RenderSvgText(text, AWidth, AHeight)) return bitmap;
  return RenderSvgText(InlineClassFills(ResolvePatternFills(text)), AWidth, AHeight);
}

std::unique_ptr<QImage> RenderSvgText(const QString& AData, int AWidth, int AHeight) {
  {
    // The lock is released before drawing, so direct callers can render at the same time; under
    // GlyphBitmap the outer lock stays held.
    TGlyphState& s = State();
    std::scoped_lock lock(s.Lock);
    if (s.BackendFailed) return nullptr;
  }
  if (AData.isEmpty() || AWidth <= 0 || AHeight <= 0) return nullptr;
  try {
    QSvgRenderer renderer(AData.toUtf8());
    // Unreadable SVG concerns this one text, so it returns null without disabling the backend.
    if (!renderer.isValid()) return nullptr;
    const QSizeF source = SvgIntrinsicSize(AData);
    auto bitmap = std::make_unique<QImage>(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
    if (bitmap->isNull()) return nullptr;
    // A new QImage has undefined pixels; without the fill, leftovers could show up and pass the
    // visibility check.
    bitmap->fill(Qt::transparent);
    const auto thin = MakeThinnedSvgImage(renderer, source, AWidth, AHeight);
    {
      QPainter painter(bitmap.get());
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      if (thin) {
        painter.drawImage(QRectF(0, 0, AWidth, AHeight), *thin);
      } else {
        FitSvgToCanvas(painter, AWidth, AHeight, source);
        renderer.render(&painter, QRectF(QPointF(0, 0), source));
      }
    }
    if (!BitmapHasVisiblePixel(*bitmap)) return nullptr;
    return bitmap;
  } catch (const std::exception& e) {
    NotifySkiaUnavailable(&e);
    return nullptr;
  }
}

QString GlyphRasterStats() {
  TGlyphState& s = State();
  std::scoped_lock lock(s.Lock);
  // Whole milliseconds, rounded down: 1999999 ns is shown as 1.
  return QStringLiteral("Symbole: %1 gerastert, %2 ms").arg(s.Rasterisations).arg(s.RasterNanoseconds / 1000000);
}

// Drops a trailing unit without converting it, so "24px" gives 24 and "100%" gives 100. Unreadable
// text gives 0, which SvgIntrinsicSize takes as not specified.
double ParseSvgLength(const QString& AText) {
  static const QRegularExpression unit(QStringLiteral("[A-Za-z%]+$"));
  QString text = AText.trimmed();
  text.remove(unit);
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok && std::isfinite(value) ? value : 0;
}

// Prefers the viewBox, then width and height together, then 24x24, so both sides of the result are
// positive. viewBox="0 0 32 16" gives 32x16; the first two numbers are not used.
QSizeF SvgIntrinsicSize(const QString& AData) {
  static const QRegularExpression viewBox(QStringLiteral(R"~(viewBox="([^"]+)")~"),
                                          QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression width(QStringLiteral(R"~(<svg\b[^>]*\swidth="([^"]+)")~"),
                                        QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression height(QStringLiteral(R"~(<svg\b[^>]*\sheight="([^"]+)")~"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression separators(QStringLiteral("[ ,]"));
  if (const auto m = viewBox.match(AData); m.hasMatch()) {
    const QStringList parts = m.captured(1).split(separators, Qt::SkipEmptyParts);
    if (parts.size() >= 4) {
      const double w = ParseSvgLength(parts[2]), h = ParseSvgLength(parts[3]);
      if (w > 0 && h > 0) return {w, h};
    }
  }
  const auto w = width.match(AData), h = height.match(AData);
  const double wv = w.hasMatch() ? ParseSvgLength(w.captured(1)) : 0;
  const double hv = h.hasMatch() ? ParseSvgLength(h.captured(1)) : 0;
  // One usable dimension is not enough, as the proportions would be unknown.
  if (wv > 0 && hv > 0) return {wv, hv};
  return {24, 24};
}

double ControlDeviceScale(const QWidget* AControl) {
  if (!AControl) return 1;
  return std::max(1.0, AControl->devicePixelRatioF());
}

// Rounds up so the bitmap has at least as many pixels as the area it covers: 15 at scale 1.25 is
// 18.75 and becomes 19. Sizes below 1 count as 1.
int GlyphPixelSize(const QWidget* AControl, double ASize) {
  return std::max(1, int(std::ceil(std::max(1.0, ASize) * ControlDeviceScale(AControl))));
}

// Snaps the edges rather than the size, so rectangles sharing an edge still meet afterwards. At
// scale 1.5, an edge at 10.3 is device pixel 15.45, goes to 15 and returns as 10.
QRectF SnapRectToPixels(const QRectF& ARect, double AScale) {
  const double s = std::max(1.0, AScale);
  auto snap = [s](double v) { return FvRoundHalfEven(v * s) / s; };
  return QRectF(QPointF(snap(ARect.left()), snap(ARect.top())), QPointF(snap(ARect.right()), snap(ARect.bottom())));
}

// Direction 0 points up, 2 left, 3 right, and other values down, with y growing downwards. Centre
// and half sizes are put on device pixels: width 8 at scale 1.5 gives a half width of 6 pixels, or
// 4 units.
QPolygonF ArrowTrianglePolygon(const QPointF& ACentre, double AWidth, double AHeight, double AScale,
                               int ADirection) {
  const double s = std::max(1.0, AScale);
  const double cx = FvRoundHalfEven(ACentre.x() * s) / s, cy = FvRoundHalfEven(ACentre.y() * s) / s;
  // At least one device pixel on either side of the centre, so a tiny arrow can't collapse into a
  // line.
  const double hw = std::max(1 / s, FvRoundHalfEven(std::max(2.0, AWidth) * s * 0.5) / s);
  const double hh = std::max(1 / s, FvRoundHalfEven(std::max(2.0, AHeight) * s * 0.5) / s);
  switch (ADirection) {
    case 0: return {{QPointF(cx - hw, cy + hh), QPointF(cx + hw, cy + hh), QPointF(cx, cy - hh)}};
    case 2: return {{QPointF(cx + hw, cy - hh), QPointF(cx + hw, cy + hh), QPointF(cx - hw, cy)}};
    case 3: return {{QPointF(cx - hw, cy - hh), QPointF(cx - hw, cy + hh), QPointF(cx + hw, cy)}};
    default: return {{QPointF(cx - hw, cy - hh), QPointF(cx + hw, cy - hh), QPointF(cx, cy + hh)}};
  }
}

void FillArrowTriangle(const QWidget* AControl, QPainter* ACanvas, const QPointF& ACentre, double AWidth,
                       double AHeight, int ADirection, TAlphaColor AColor, double AOpacity) {
  if (!ACanvas) return;
  const QPolygonF polygon = ArrowTrianglePolygon(ACentre, AWidth, AHeight, ControlDeviceScale(AControl), ADirection);
  ACanvas->save();
  // Multiplied with the painter's current opacity, so an arrow inside a faded control fades too;
  // the alpha in AColor applies on top.
  ACanvas->setOpacity(ACanvas->opacity() * AOpacity);
  ACanvas->setPen(Qt::NoPen);
  ACanvas->setBrush(QColor::fromRgba(AColor));
  ACanvas->setRenderHint(QPainter::Antialiasing);
  ACanvas->drawPolygon(polygon);
  ACanvas->restore();
}

// Affects later notices only; a failure already reported is not repeated to the new reporter.
void SetGlyphFailureReporter(std::function<void(const QString&)> AReporter) {
  TGlyphState& s = State();
  std::scoped_lock lock(s.Lock);
  s.Reporter = std::move(AReporter);
}

// Frees the cached images, so pointers obtained from GlyphBitmap must be dropped first. Clearing
// the flags allows another attempt and another notice; the reporter stays installed.
void ResetGlyphRasterizerForTest() {
  TGlyphState& s = State();
  std::scoped_lock lock(s.Lock);
  s.Cache.clear();
  s.Names.clear();
  s.NamesLoaded = s.BackendFailed = s.FailureNotified = false;
  s.Rasterisations = s.RasterNanoseconds = 0;
}
