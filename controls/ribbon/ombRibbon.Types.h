#pragma once
// Types shared by every ribbon control: enumerations, the colour record with its built-in
// presets, the style-client and compact-command interfaces, and the process-wide text
// measurement cache with which the controls measure and draw their short texts.
//
// UI thread only: the caches and counters take no lock. Nothing here raises, except that
// CachedDrawText passes on what QStaticText raises.

#include <QColor>
#include <QRectF>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <functional>

class QObject;
class QPainter;
class QWidget;

// 32-bit ARGB, alpha in the top byte; 0 means "not set".
using TAlphaColor = uint32_t;

enum TOmbRibbonStyle : uint8_t {
  zrsCustom, zrsStyle2026White, zrsStyle2026Gray, zrsStyle2026Black, zrsStyle2026Pink
};

enum TOmbRibbonWindowButton : uint8_t { rwbNone, rwbMinimize, rwbMaximize, rwbClose };

// A set of window buttons: bit n stands for the member with ordinal n.
struct TOmbRibbonWindowButtons {
  uint8_t Bits = (1u << rwbMinimize) | (1u << rwbMaximize) | (1u << rwbClose);
  bool Contains(TOmbRibbonWindowButton B) const noexcept { return B != rwbNone && (Bits >> B) & 1u; }
  friend bool operator==(TOmbRibbonWindowButtons, TOmbRibbonWindowButtons) = default;
};

enum TOmbRibbonPresentationMode : uint8_t { rpmAuto, rpmClassic, rpmMacToolbar };
enum TOmbRibbonMacTheme : uint8_t { rmtSystem, rmtLight, rmtDark };
enum TOmbRibbonButtonLayout : uint8_t { blSmall, blLarge };
enum TOmbRibbonButtonWidthMode : uint8_t { bwmAuto, bwmManual };

// Font style set as the framework numbers it: bold 1, italic 2, underline 4, strike-out 8.
using TOmbFontStyles = uint8_t;
constexpr TOmbFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

enum class TOmbTextAlign : uint8_t { taCenter, taLeading, taTrailing };
// Text drawing flags; only right-to-left exists.
using TOmbFillTextFlags = uint8_t;
constexpr TOmbFillTextFlags ftRightToLeft = 1;

struct TOmbRibbonStylePalette {
  TAlphaColor ButtonAccentColor = 0;
  TAlphaColor BorderColor = 0;
  TAlphaColor ButtonCheckedColor = 0;
  TAlphaColor ButtonColor = 0;
  TAlphaColor ButtonHotColor = 0;
  TAlphaColor ButtonPressedColor = 0;
  TAlphaColor GlyphBaseColor = 0;
  TAlphaColor HeaderColor = 0;
  TAlphaColor MutedTextColor = 0;
  TAlphaColor QATColor = 0;
  TAlphaColor QATButtonAccentColor = 0;
  TAlphaColor QATButtonColor = 0;
  TAlphaColor QATButtonCheckedColor = 0;
  TAlphaColor QATButtonHotColor = 0;
  TAlphaColor QATButtonPressedColor = 0;
  TAlphaColor QATBorderColor = 0;
  TAlphaColor StatusBarAccentColor = 0;
  TAlphaColor StatusBarBorderColor = 0;
  TAlphaColor StatusBarColor = 0;
  TAlphaColor StatusBarTopBorderColor = 0;
  float StatusBarTopBorderThickness = 0;
  TAlphaColor SurfaceColor = 0;
  TAlphaColor TextColor = 0;
  friend bool operator==(const TOmbRibbonStylePalette&, const TOmbRibbonStylePalette&) = default;
};

// The built-in palette of a style; the white one for zrsCustom and any unknown value.
TOmbRibbonStylePalette OmbRibbonStylePreset(TOmbRibbonStyle AStyle) noexcept;

// Implemented by controls that take their colours from a styler. AStyleManager is any
// object; only a TOmbRibbonStyler is acted upon.
class IOmbRibbonStyleClient {
public:
  virtual ~IOmbRibbonStyleClient() = default;
  virtual void ApplyStyleManagerValues(QObject* AStyleManager) = 0;
};

// Lets a whole group be offered as one command (macOS-style menu bar and toolbar).
class IOmbRibbonCompactCommand {
public:
  virtual ~IOmbRibbonCompactCommand() = default;
  virtual QString CompactCommandCaption() const = 0;
  // AOpener places any popup; nothing happens when it is null.
  virtual void ExecuteCompactCommand(QWidget* AOpener) = 0;
};

// Luma on the 0..255 scale, alpha ignored.
double ColorLuma(TAlphaColor AColor) noexcept;
inline QColor OmbColor(TAlphaColor AColor) { return QColor::fromRgba(AColor); }

float ClampSingle(float AValue, float AMin, float AMax) noexcept;
TOmbRibbonPresentationMode ResolvePresentationMode(TOmbRibbonPresentationMode AMode) noexcept;

// ---- Texts of the controls ----

// The controls' own few texts (the backstage's bottom button, the window's system menu) are
// German; the program installs its translation here, without one they pass through. UI thread.
using TOmbTextTranslator = std::function<QString(const QString& AText)>;
void OmbSetTextTranslator(TOmbTextTranslator ATranslator);
QString OmbTr(const QString& AText);

// ---- Text measurement cache ----

// Width and height in the painter's current font; 0 without a painter (and, for the width,
// for an empty text).
float CachedTextWidth(QPainter* ACanvas, const QString& AText);
float CachedTextHeight(QPainter* ACanvas, const QString& AText);
// Width (plus 1) of AText at a size and style in the application's default font; the
// estimate below when no GUI application exists. Size: AFontSize when above 0, else the
// default size + ASizeDelta, at least AMinSize when that is above 0.
float MeasureWidthCached(const QString& AText, float AFontSize, float ASizeDelta, float AMinSize,
                         TOmbFontStyles AStyle);
float EstimateTextWidth(const QString& AText, float AFontSize, float ASizeDelta, float AMinSize,
                        TOmbFontStyles AStyle) noexcept;
// Draws like a single text fill in the painter's font and pen colour, with a cached layout.
void CachedDrawText(QPainter* ACanvas, const QRectF& ARect, const QString& AText, bool AWordWrap,
                    float AOpacity, TOmbFillTextFlags AFlags, TOmbTextAlign ATextAlign,
                    TOmbTextAlign AVTextAlign);
// Empties both caches; the counters keep running.
void ClearTextCaches();
// "Text: %d Aufrufe, %d gemessen, %d ms; Zeichnen: %d Aufrufe, %d Layouts, %d ms".
QString TextCacheStats();

// An observer of every layout the drawing cache computes (a cache miss): the text, the font's
// pixel size, the box it was laid out for and the nanoseconds it took. One process-wide
// observer; empty removes it. Called on the drawing thread.
using TOmbLayoutObserver =
    std::function<void(const QString& AText, double AFontSize, double AMaxWidth, double AMaxHeight, int64_t ANs)>;
void OmbSetLayoutObserver(TOmbLayoutObserver AObserver);

// Counters of the caches, for the statistics line and for tests.
struct TOmbTextCacheCounters {
  int64_t Lookups = 0, Measured = 0, Draws = 0, Layouts = 0;
  int64_t MeasureNs = 0, LayoutNs = 0;
  int SizeEntries = 0, LayoutEntries = 0;
};
TOmbTextCacheCounters OmbTextCacheCounters();
// Sets the counters back to 0 (tests start from a known state).
void OmbTextCacheResetCounters();
// The cache limits: the whole cache is emptied when it holds this many entries.
constexpr int kOmbSizeCacheLimit = 20000;
constexpr int kOmbLayoutCacheLimit = 4000;
