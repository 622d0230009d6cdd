#pragma once
// What every part of the report engine shares: the length unit (signed 64-bit micrometres) and
// its conversions, the report enumerations with their stored keys and German captions, the
// paper-size table, the text form of colours, the sniffing of image data, small text checks and
// the engine's exception classes. No state; every function may be called from any thread.
// Nothing raises except ZrPaperSizeByIndex outside the table (EzrError).

#include "platform/rtl/FvRtl.Exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

FV_DECLARE_EXCEPTION(EzrError, Exception);
FV_DECLARE_EXCEPTION(EzrFormatError, EzrError);

using TzrLength = int64_t;  // micrometres
using TzrColor = uint32_t;  // ARGB, alpha in the top byte

inline constexpr TzrColor kZrOpaqueBlack = 0xFF000000u;

enum TzrBandKind {
  bkReportTitle, bkPageHeader, bkGroupHeader, bkMasterData, bkDetailHeader, bkDetailData,
  bkDetailFooter, bkGroupFooter, bkPageFooter, bkReportSummary
};
enum TzrHAlign { haLeft, haCenter, haRight, haJustify };
enum TzrVAlign { vaTop, vaCenter, vaBottom };
enum TzrOrientation { orPortrait, orLandscape };
enum TzrLineStyle { lsSolid, lsDash, lsDot, lsDashDot };
enum TzrImageMode { imStretch, imFit, imCenter };
enum TzrBorderSide { bsLeft, bsTop, bsRight, bsBottom };
enum TzrTextDirection { tdLeftToRight, tdRightToLeft };

// A set of border sides, one bit per member.
struct TzrBorderSides {
  uint8_t Bits = 0;
  bool Contains(TzrBorderSide A) const noexcept { return Bits & (1u << A); }
  void Include(TzrBorderSide A) noexcept { Bits |= uint8_t(1u << A); }
  void Exclude(TzrBorderSide A) noexcept { Bits &= uint8_t(~(1u << A)); }
  bool operator==(const TzrBorderSides&) const = default;
};

// Lengths.
TzrLength ZrMmToLength(double AMm);  // half to even; NaN and out-of-range give 0
double ZrLengthToMm(TzrLength A) noexcept;
double ZrLengthToPt(TzrLength A) noexcept;
TzrLength ZrPtToLength(double APt);  // half to even; NaN and out-of-range give 0

// Keys (stored form). An ordinal outside the type gives the key of the fallback member.
QString ZrBandKindKey(TzrBandKind A);
QString ZrHAlignKey(TzrHAlign A);
QString ZrVAlignKey(TzrVAlign A);
QString ZrOrientationKey(TzrOrientation A);
QString ZrLineStyleKey(TzrLineStyle A);
QString ZrImageModeKey(TzrImageMode A);

// German captions, untranslated (callers translate at display). Out-of-range ordinals give
// the caption of the fallback member.
QString ZrBandKindCaption(TzrBandKind A);
QString ZrHAlignCaption(TzrHAlign A);
QString ZrVAlignCaption(TzrVAlign A);
QString ZrOrientationCaption(TzrOrientation A);
QString ZrLineStyleCaption(TzrLineStyle A);
QString ZrBorderSideCaption(TzrBorderSide A);

// Parsers: ASCII case-insensitive against the keys; no match sets the fallback and gives false.
bool ZrParseBandKind(const QString& AText, TzrBandKind& AResult);
bool ZrParseHAlign(const QString& AText, TzrHAlign& AResult);
bool ZrParseVAlign(const QString& AText, TzrVAlign& AResult);
bool ZrParseOrientation(const QString& AText, TzrOrientation& AResult);
bool ZrParseLineStyle(const QString& AText, TzrLineStyle& AResult);

// Paper sizes (portrait, width not above height).
struct TzrPaperSize {
  QString Key;
  QString Caption;
  TzrLength Width = 0;
  TzrLength Height = 0;
};

inline constexpr int kZrPaperSizeCount = 23;
int ZrPaperSizeCount() noexcept;
// Raises EzrError for an index outside 0..22.
TzrPaperSize ZrPaperSizeByIndex(int AIndex);
bool ZrFindPaperSize(const QString& AKey, TzrPaperSize& AResult);
// The key of the first row within 500 µm either way round, else "custom"; ALandscape is
// set to AHeight < AWidth.
QString ZrPaperKeyForSize(TzrLength AWidth, TzrLength AHeight, bool& ALandscape);
QString ZrPaperCaption(const QString& AKey);

// Colours: "#AARRGGBB" with upper-case digits; the reader takes exactly that shape (any case)
// and otherwise gives false and opaque black.
QString ZrColorToText(TzrColor AColor);
bool ZrTextToColor(const QString& AText, TzrColor& AResult);

// Image data: "png", "jpeg", "gif", "bmp", "webp", "svg" or empty.
QString ZrImageFormat(QByteArrayView AData);
bool ZrIsSvgData(QByteArrayView AData);

// Small checks and time stamps.
bool ZrIsValidName(const QString& AText);
QString ZrNowIso();
bool ZrIsIsoUtc(const QString& AText);
