/*
 * Turns report enumerations, lengths, paper sizes and colours into stored or displayed text and
 * back, and checks image data, names and time stamps. The enumeration functions are thin wrappers:
 * Pick goes from ordinal to text, ParseKey from text to ordinal, and both use the same key tables,
 * so a written key reads back as the same member. Paper functions search one table and copy the
 * row found into a TzrPaperSize. The tables are constant and nothing else is kept between calls,
 * so the functions need no particular order.
 */
#include "app/report/ombReport.Core.Types.h"

#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QDateTime>

#include <array>
#include <cstdlib>

namespace {

// AFallback itself is not checked, so it must be a valid index of the table. An ordinal of 12 in a
// table of 4 with fallback 0 gives entry 0.
template <size_t N>
QString Pick(const std::array<const char*, N>& ATable, int AIndex, int AFallback)
{
  if (AIndex < 0 || AIndex >= int(N)) AIndex = AFallback;
  // The captions hold characters beyond ASCII, such as the ß in "Detailfuß", hence UTF-8.
  return QString::fromUtf8(ATable[size_t(AIndex)]);
}

// Declared ahead because the template below calls it; the definition follows the tables.
bool AsciiEqualNoCase(const QString& A, const char* AKey);

// The position of the matching key becomes the enumeration value: "DOT" against the line style
// keys matches at i = 2 and gives lsDot. AResult is written on both paths, so a caller may ignore
// the return value and still hold a usable member.
template <typename TEnum, size_t N>
bool ParseKey(const QString& AText, const std::array<const char*, N>& AKeys, TEnum AFallback, TEnum& AResult)
{
  for (size_t i = 0; i < N; ++i) {
    if (AsciiEqualNoCase(AText, AKeys[i])) {
      AResult = TEnum(i);
      return true;
    }
  }
  AResult = AFallback;
  return false;
}

// The tables from here on are indexed by enumeration ordinal, so their order must follow the enum
// declarations in the header. Inserting a member in the middle of an enum means inserting its key
// and caption at the same place; a slip compiles and silently shifts the texts after it.
constexpr std::array<const char*, 10> kBandKeys = {"reportTitle", "pageHeader", "groupHeader", "masterData",
  "detailHeader", "detailData", "detailFooter", "groupFooter", "pageFooter", "reportSummary"};
constexpr std::array<const char*, 10> kBandCaptions = {"Reportkopf", "Seitenkopf", "Gruppenkopf", "Daten",
  "Detailkopf", "Detaildaten", "Detailfuß", "Gruppenfuß", "Seitenfuß", "Reportfuß"};
constexpr std::array<const char*, 4> kHAlignKeys = {"left", "center", "right", "justify"};
constexpr std::array<const char*, 4> kHAlignCaptions = {"Links", "Zentriert", "Rechts", "Blocksatz"};
constexpr std::array<const char*, 3> kVAlignKeys = {"top", "center", "bottom"};
constexpr std::array<const char*, 3> kVAlignCaptions = {"Oben", "Mitte", "Unten"};
constexpr std::array<const char*, 2> kOrientationKeys = {"portrait", "landscape"};
constexpr std::array<const char*, 2> kOrientationCaptions = {"Hochformat", "Querformat"};
constexpr std::array<const char*, 4> kLineStyleKeys = {"solid", "dash", "dot", "dashDot"};
constexpr std::array<const char*, 4> kLineStyleCaptions = {"Durchgezogen", "Gestrichelt", "Gepunktet", "Strich-Punkt"};
constexpr std::array<const char*, 3> kImageModeKeys = {"stretch", "fit", "center"};
constexpr std::array<const char*, 4> kBorderSideCaptions = {"Links", "Oben", "Rechts", "Unten"};

// Constant form of a paper row: plain pointers keep the table constexpr, and RowOf makes the
// QString form on demand.
struct TPaperRow {
  const char* Key;
  const char* Caption;
  TzrLength Width;
  TzrLength Height;
};

// Sizes are in micrometres, so 210 mm is 210000 and 8.5 in is 8.5 × 25400 = 215900. The row order
// is the index order of ZrPaperSizeByIndex. A new row needs kZrPaperSizeCount raised with it: too
// many rows do not compile, too few leave rows with null texts at the end.
constexpr std::array<TPaperRow, kZrPaperSizeCount> kPaper = {{
  {"a4", "A4 (210 × 297 mm)", 210000, 297000},
  {"a3", "A3 (297 × 420 mm)", 297000, 420000},
  {"a5", "A5 (148 × 210 mm)", 148000, 210000},
  {"a6", "A6 (105 × 148 mm)", 105000, 148000},
  {"a2", "A2 (420 × 594 mm)", 420000, 594000},
  {"a1", "A1 (594 × 841 mm)", 594000, 841000},
  {"a0", "A0 (841 × 1189 mm)", 841000, 1189000},
  {"a7", "A7 (74 × 105 mm)", 74000, 105000},
  {"b4", "B4 (250 × 353 mm)", 250000, 353000},
  {"b5", "B5 (176 × 250 mm)", 176000, 250000},
  {"b6", "B6 (125 × 176 mm)", 125000, 176000},
  {"c4", "Umschlag C4 (229 × 324 mm)", 229000, 324000},
  {"c5", "Umschlag C5 (162 × 229 mm)", 162000, 229000},
  {"c6", "Umschlag C6 (114 × 162 mm)", 114000, 162000},
  {"dl", "Umschlag DL (110 × 220 mm)", 110000, 220000},
  {"letter", "Letter (8,5 × 11 in)", 215900, 279400},
  {"legal", "Legal (8,5 × 14 in)", 215900, 355600},
  {"tabloid", "Tabloid (11 × 17 in)", 279400, 431800},
  {"executive", "Executive (7,25 × 10,5 in)", 184150, 266700},
  {"statement", "Statement (5,5 × 8,5 in)", 139700, 215900},
  {"env10", "Umschlag #10 (4,125 × 9,5 in)", 104775, 241300},
  {"label100x150", "Etikett 100 × 150 mm", 100000, 150000},
  {"label62x100", "Etikett 62 × 100 mm", 62000, 100000},
}};

TzrPaperSize RowOf(const TPaperRow& A)
{
  return {QString::fromLatin1(A.Key), QString::fromUtf8(A.Caption), A.Width, A.Height};
}

// Folds only A to Z by adding 32, independent of locale and of Unicode case rules, so "Ä" and "ä"
// stay different. The length test comes first and keeps A.at(i) in range; an empty text matches
// none of the keys in the tables.
bool AsciiEqualNoCase(const QString& A, const char* AKey)
{
  const qsizetype n = qsizetype(qstrlen(AKey));
  if (A.size() != n) return false;
  for (qsizetype i = 0; i < n; ++i) {
    char16_t c = A.at(i).unicode();
    char16_t k = char16_t(static_cast<unsigned char>(AKey[i]));
    if (c >= 'A' && c <= 'Z') c = char16_t(c + 32);
    if (k >= 'A' && k <= 'Z') k = char16_t(k + 32);
    if (c != k) return false;
  }
  return true;
}

}  // namespace

// 210 mm becomes 210000. A result of 0 may mean a real zero or a value that could not be
// converted; the two cannot be told apart here.
TzrLength ZrMmToLength(double AMm)
{
  int64_t r = 0;
  return FvTryToInt(AMm * 1000.0, r, true) ? r : 0;
}

double ZrLengthToMm(TzrLength A) noexcept { return double(A) / 1000.0; }

double ZrLengthToPt(TzrLength A) noexcept
{
  // The integer product is exact, which leaves the rounding to the conversion and division: 25400
  // × 72 / 25400 gives 72 points for one inch. Only lengths whose product overflows 64 bits take
  // the floating-point path below.
  int64_t product = 0;
  if (FvTryMul(A, 72, product)) return double(product) / 25400.0;
  return double(A) * 72.0 / 25400.0;
}

TzrLength ZrPtToLength(double APt)
{
  int64_t r = 0;
  return FvTryToInt(APt * 25400.0 / 72.0, r, true) ? r : 0;
}

// The fallback of each type here is the same one its parser below uses, where it has one, so text
// and value agree on what an unknown member becomes.
QString ZrBandKindKey(TzrBandKind A) { return Pick(kBandKeys, A, bkMasterData); }
QString ZrHAlignKey(TzrHAlign A) { return Pick(kHAlignKeys, A, haLeft); }
QString ZrVAlignKey(TzrVAlign A) { return Pick(kVAlignKeys, A, vaCenter); }
QString ZrOrientationKey(TzrOrientation A) { return Pick(kOrientationKeys, A, orPortrait); }
QString ZrLineStyleKey(TzrLineStyle A) { return Pick(kLineStyleKeys, A, lsSolid); }
QString ZrImageModeKey(TzrImageMode A) { return Pick(kImageModeKeys, A, imStretch); }

QString ZrBandKindCaption(TzrBandKind A) { return Pick(kBandCaptions, A, bkMasterData); }
QString ZrHAlignCaption(TzrHAlign A) { return Pick(kHAlignCaptions, A, haLeft); }
QString ZrVAlignCaption(TzrVAlign A) { return Pick(kVAlignCaptions, A, vaCenter); }
QString ZrOrientationCaption(TzrOrientation A) { return Pick(kOrientationCaptions, A, orPortrait); }
QString ZrLineStyleCaption(TzrLineStyle A) { return Pick(kLineStyleCaptions, A, lsSolid); }
QString ZrBorderSideCaption(TzrBorderSide A) { return Pick(kBorderSideCaptions, A, bsLeft); }

bool ZrParseBandKind(const QString& AText, TzrBandKind& AResult) { return ParseKey(AText, kBandKeys, bkMasterData, AResult); }
bool ZrParseHAlign(const QString& AText, TzrHAlign& AResult) { return ParseKey(AText, kHAlignKeys, haLeft, AResult); }
bool ZrParseVAlign(const QString& AText, TzrVAlign& AResult) { return ParseKey(AText, kVAlignKeys, vaCenter, AResult); }
bool ZrParseOrientation(const QString& AText, TzrOrientation& AResult) { return ParseKey(AText, kOrientationKeys, orPortrait, AResult); }
bool ZrParseLineStyle(const QString& AText, TzrLineStyle& AResult) { return ParseKey(AText, kLineStyleKeys, lsSolid, AResult); }

int ZrPaperSizeCount() noexcept { return kZrPaperSizeCount; }

TzrPaperSize ZrPaperSizeByIndex(int AIndex)
{
  if (AIndex < 0 || AIndex >= kZrPaperSizeCount)
    throw EzrError(FvFormat("Papierformat Nr. %d gibt es nicht.", {AIndex}));
  return RowOf(kPaper[size_t(AIndex)]);
}

// AResult is left untouched when no key matches, unlike the enumeration parsers, which write a
// fallback.
bool ZrFindPaperSize(const QString& AKey, TzrPaperSize& AResult)
{
  for (const TPaperRow& row : kPaper) {
    if (AsciiEqualNoCase(AKey, row.Key)) {
      AResult = RowOf(row);
      return true;
    }
  }
  return false;
}

QString ZrPaperKeyForSize(TzrLength AWidth, TzrLength AHeight, bool& ALandscape)
{
  // Set before the search, so it also holds for "custom"; a square counts as portrait.
  ALandscape = AHeight < AWidth;
  const auto near = [](TzrLength A, TzrLength B) {
    // Differences of far-off values must not overflow.
    int64_t d = 0;
    if (__builtin_sub_overflow(A, B, &d)) return false;
    // Half a millimetre either way absorbs rounding in sizes that come from other units.
    return d >= -500 && d <= 500;
  };
  for (const TPaperRow& row : kPaper) {
    // Rows are stored upright, so the second half compares with the sides swapped: 297000 × 210000
    // fails the first test but matches "a4" in the second, with ALandscape already true.
    if ((near(row.Width, AWidth) && near(row.Height, AHeight)) || (near(row.Width, AHeight) && near(row.Height, AWidth)))
      return QString::fromLatin1(row.Key);
  }
  return QStringLiteral("custom");
}

QString ZrPaperCaption(const QString& AKey)
{
  // "custom" from ZrPaperKeyForSize is not a table key, so it ends at the general caption as any
  // unknown key does.
  TzrPaperSize size;
  if (ZrFindPaperSize(AKey, size)) return size.Caption;
  return QStringLiteral("Benutzerdefiniert");
}

QString ZrColorToText(TzrColor AColor)
{
  // Padding to eight digits keeps a low alpha visible: 0x00FF8000 prints as "ff8000" and becomes
  // "#00FF8000".
  return QStringLiteral("#") + QString::number(AColor, 16).toUpper().rightJustified(8, u'0');
}

bool ZrTextToColor(const QString& AText, TzrColor& AResult)
{
  // Set first so that each early return leaves opaque black; the parsed value is stored only after
  // all eight digits have passed.
  AResult = kZrOpaqueBlack;
  if (AText.size() != 9 || AText.at(0) != u'#') return false;
  uint32_t value = 0;
  for (qsizetype i = 1; i < 9; ++i) {
    const char16_t c = AText.at(i).unicode();
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    // Each digit moves the earlier ones up four bits, so "80" gives 8, then 8 × 16 + 0 = 128.
    // Eight digits fill the 32 bits exactly and cannot overflow.
    value = value << 4 | digit;
  }
  AResult = value;
  return true;
}

QString ZrImageFormat(QByteArrayView AData)
{
  // The tests below read up to index 9, so this guard must stay ahead of them.
  if (AData.size() < 12) return {};
  const auto b = [&](qsizetype i) { return static_cast<unsigned char>(AData[i]); };
  if (b(0) == 0x89 && b(1) == 'P' && b(2) == 'N' && b(3) == 'G') return QStringLiteral("png");
  if (b(0) == 0xFF && b(1) == 0xD8) return QStringLiteral("jpeg");
  if (b(0) == 'G' && b(1) == 'I' && b(2) == 'F') return QStringLiteral("gif");
  if (b(0) == 'B' && b(1) == 'M') return QStringLiteral("bmp");
  // WebP sits in a RIFF container, which other formats share; bytes 8 and 9 tell it from a WAVE
  // file, which has "WA" there.
  if (b(0) == 'R' && b(1) == 'I' && b(8) == 'W' && b(9) == 'E') return QStringLiteral("webp");
  if (ZrIsSvgData(AData)) return QStringLiteral("svg");
  return {};
}

bool ZrIsSvgData(QByteArrayView AData)
{
  // Skips a UTF-8 byte order mark and white space, then demands "<". This turns most binary data
  // away before any text is decoded.
  qsizetype i = 0;
  if (AData.size() > 2 && static_cast<unsigned char>(AData[0]) == 0xEF && static_cast<unsigned char>(AData[1]) == 0xBB &&
      static_cast<unsigned char>(AData[2]) == 0xBF)
    i = 3;
  while (i < AData.size() && (AData[i] == 0x09 || AData[i] == 0x0A || AData[i] == 0x0D || AData[i] == 0x20)) ++i;
  if (i >= AData.size() || AData[i] != '<') return false;
  // The tag is searched for, not expected at the start, since an XML declaration, comment or
  // doctype may precede it. The limit of 4096 bytes keeps the cost fixed for large data; a root
  // tag that begins later is not found.
  const QString head = QString::fromUtf8(AData.sliced(i, qMin<qsizetype>(4096, AData.size() - i))).toLower();
  return head.contains(QLatin1String("<svg"));
}

bool ZrIsValidName(const QString& AText)
{
  // Accepts 1 to 64 characters; the emptiness test also protects at(0) below. "page_2" passes,
  // while "2page", "_page" and "Page" fail on the first character.
  if (AText.isEmpty() || AText.size() > 64) return false;
  const char16_t first = AText.at(0).unicode();
  if (first < 'a' || first > 'z') return false;
  for (QChar ch : AText) {
    const char16_t c = ch.unicode();
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

QString ZrNowIso()
{
  // The clock is read once, so date and time belong to the same instant even at midnight. Fixed
  // widths make the texts sort by time: 9:05:02 and 40 ms ends in "T09:05:02.040Z".
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QDate d = now.date();
  const QTime t = now.time();
  return FvFormat("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ",
                  {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()});
}

bool ZrIsIsoUtc(const QString& AText)
{
  // Qt also parses local times and numeric offsets, so the final upper-case Z is demanded
  // separately; the parse then rejects impossible values such as month 13.
  if (!AText.endsWith(u'Z')) return false;
  return QDateTime::fromString(AText, Qt::ISODateWithMs).isValid();
}
