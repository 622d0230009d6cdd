#pragma once
// The glyph rasteriser: turns a named icon of the registry (or any SVG text) into a bitmap of
// an exact device-pixel size, in the caller's colours, and keeps every bitmap it made in a
// process-wide cache that never evicts. Beside it the small geometry helpers the painters
// share (device scale, icon pixel size, pixel snapping, arrow triangles) and the SVG text
// rewriting that runs before drawing.
//
// Colours are 32-bit ARGB (TAlphaColor). Icons meant for recolouring paint their ink in
// "#2F3B46" and their accent in "currentColor": the base colour replaces the ink, the accent
// colour replaces currentColor, and an svg element without a fill is filled in the base colour.
// A colour of 0 keeps the icon's own colours.
//
// Threads: the cache, name list and flags are guarded by one lock, so any thread may call;
// the painters call from the UI thread. Bitmaps from GlyphBitmap belong to the cache and live
// until the program ends; RasterizeSvg and RenderSvgText return bitmaps the caller owns.
// Nothing here raises except RasterizeSvg, whose text rewriting errors reach its caller.

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;
class QWidget;

using TAlphaColor = uint32_t;

// Tuning values; they take part in every cache key. Thinning is off while GlyphThinAmount is 0.
extern float GlyphStrokeScale;  // factor on every stroke width, 1 by default
extern float GlyphThinAmount;   // erode radius in device pixels, 0 by default
extern int32_t GlyphThinMin;    // larger bitmap edge from which thinning applies
extern int32_t GlyphThinMax;    // ... up to which it applies

// The cached bitmap of AGlyph from the first set of ASets that holds it, or null. The name is
// matched ignoring ASCII case and surrounding blanks. Failures are not cached.
const QImage* GlyphBitmap(const QString& AGlyph, const QStringList& ASets, int AWidth, int AHeight,
                          TAlphaColor AAccent, TAlphaColor ABase);
const QImage* GlyphBitmapSquare(const QString& AGlyph, const QStringList& ASets, int ASize,
                                TAlphaColor AAccent, TAlphaColor ABase);
// Whether the registry holds the name, ignoring ASCII case.
bool GlyphExists(const QString& AName);
// Draws ASvg recoloured into a new bitmap; null when empty, sizes not above 0 or nothing visible.
std::unique_ptr<QImage> RasterizeSvg(const QString& ASvg, int AWidth, int AHeight, TAlphaColor AAccent,
                                     TAlphaColor ABase);
// Draws the text as it stands, fitted uniformly and centred; null when nothing is visible.
std::unique_ptr<QImage> RenderSvgText(const QString& AData, int AWidth, int AHeight);
// "Symbole: %d gerastert, %d ms".
QString GlyphRasterStats();
// The cache key of one bitmap (set, name, size, colours and tuning values).
QString GlyphCacheKey(const QString& ASet, const QString& AName, int AWidth, int AHeight, TAlphaColor AAccent,
                      TAlphaColor ABase);

// Canvas size of an SVG text from its viewBox, else its width and height, else 24 x 24.
QSizeF SvgIntrinsicSize(const QString& AData);
// A length with its unit dropped; 0 when unreadable.
double ParseSvgLength(const QString& AText);

// Device pixels per logical unit of a widget's window (at least 1; 1 without a widget).
double ControlDeviceScale(const QWidget* AControl);
// Icon edge in device pixels for a logical size (at least 1).
int GlyphPixelSize(const QWidget* AControl, double ASize);
QRectF SnapRectToPixels(const QRectF& ARect, double AScale);
// Directions: 0 up, 1 down, 2 left, 3 right; any other value points down.
QPolygonF ArrowTrianglePolygon(const QPointF& ACentre, double AWidth, double AHeight, double AScale,
                               int ADirection);
void FillArrowTriangle(const QWidget* AControl, QPainter* ACanvas, const QPointF& ACentre, double AWidth,
                       double AHeight, int ADirection, TAlphaColor AColor, double AOpacity);

// The one-time message after a failure of the drawing backend or the icon data. By default it
// is queued to the application's main thread and shown there in a message box; tests replace it.
void SetGlyphFailureReporter(std::function<void(const QString&)> AReporter);
// Test support: empties the cache and name list and clears all flags and counters.
void ResetGlyphRasterizerForTest();

// --- SVG text rewriting (each routine returns a new text and keeps no state) ---
QString SvgHexColor(TAlphaColor AColor);
QString ReplaceSvgBaseColor(const QString& ASvg, TAlphaColor AColor);
QString ReplaceSvgCurrentColor(const QString& ASvg, TAlphaColor AColor);
QString CleanSvgText(const QString& ASvg);
QString ScaleSvgStrokeWidths(const QString& ASvg, float AFactor);
QString InlineClassFills(const QString& ASvg);
QString ResolvePatternFills(const QString& ASvg);
