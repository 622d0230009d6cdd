/*
 * Pins the free functions behind the report's basic types: length conversion, enum keys and
 * captions, paper sizes, colour texts, element names and timestamps. Most cases sit in tables
 * whose rows become separate gtest cases, so covering another value usually means adding a row.
 * The enum and colour parsers share one convention: on failure they return false and still
 * overwrite the output with a fallback. Several tests therefore preset the output to a different
 * value, so that a missing write is noticed. The tests share no changing state and can run in any
 * order.
 */
#include "app/report/ombReport.Core.Types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A length counts thousandths of a millimetre, and halves round to the even neighbour: 0.0005 mm
// is 0.5 units and gives 0, while 1.5 and 2.5 units both give 2. Plain rounding away from zero
// would fail the first and third lines.
TEST(ReportLength, Conversions)
{
  EXPECT_EQ(ZrMmToLength(0.0005), 0);
  EXPECT_EQ(ZrMmToLength(0.0015), 2);
  EXPECT_EQ(ZrMmToLength(0.0025), 2);
  EXPECT_EQ(ZrMmToLength(-0.0015), -2);
  EXPECT_EQ(ZrMmToLength(210), 210000);
  // 72 points are one inch, 25.4 mm, hence 25400 units; this ratio links both directions.
  EXPECT_EQ(ZrPtToLength(72), 25400);
  EXPECT_EQ(ZrLengthToPt(25400), 72.0);
  EXPECT_EQ(ZrLengthToMm(1500), 1.5);
  // Numbers that cannot be a length give 0 instead of undefined behaviour.
  EXPECT_EQ(ZrMmToLength(std::nan("")), 0);
  EXPECT_EQ(ZrPtToLength(std::numeric_limits<double>::infinity()), 0);
  // Finite, so a check for NaN and infinity alone would let it through; converting it to a 64-bit
  // integer needs a range check as well.
  EXPECT_EQ(ZrMmToLength(1e300), 0);
  // The product in 64 bits: no overflow for the largest lengths a caller can hold.
  EXPECT_DOUBLE_EQ(ZrLengthToPt(std::numeric_limits<int64_t>::max()), double(std::numeric_limits<int64_t>::max()) * 72 / 25400);
}

// One row per member of every key/caption table: ordinal, key, caption.
struct TEnumRow {
  const char* Name;
  // Null when the enum has no keys, and the test then skips that half; the same goes for Caption.
  // ExpectedKey is read only when this is set.
  QString (*Key)(int);
  QString (*Caption)(int);
  // A plain int, so that rows can also hold values outside the enum.
  int Ordinal;
  const char* ExpectedKey;      // nullptr: the type has no keys
  const char* ExpectedCaption;  // nullptr: the type has no captions
};

// Adapts a function taking an enum to one taking int, so functions of different enum types fit one
// table column. The function is a template argument and not a captured value, which keeps the
// result a plain function pointer. Call<TzrHAlign, ZrHAlignKey>(-1) casts -1 to the enum and ends
// in the fallback "left".
template <typename E, QString (*F)(E)>
QString Call(int A) { return F(E(A)); }

// The ordinals fix the numeric value of each member, so reordering an enum fails here. The
// fallback is not simply the first member: band kind 10 gives "masterData", which is ordinal 3,
// and vertical alignment 3 gives "center", ordinal 1.
const TEnumRow kEnumRows[] = {
  {"BandReportTitle", Call<TzrBandKind, ZrBandKindKey>, Call<TzrBandKind, ZrBandKindCaption>, 0, "reportTitle", "Reportkopf"},
  {"BandPageHeader", Call<TzrBandKind, ZrBandKindKey>, Call<TzrBandKind, ZrBandKindCaption>, 1, "pageHeader", "Seitenkopf"},
  {"BandGroupHeader", Call<TzrBandKind, ZrBandKindKey>, Call<TzrBandKind, ZrBandKindCaption>, 2, "groupHeader", "Gruppenkopf"},
  {"BandMasterData", Call<TzrBandKind, ZrBandKindKey>, Call<TzrBandKind, ZrBandKindCaption>, 3, "masterData", "Daten"},
  {"BandDetailHeader", Call<TzrBandKind, ZrBandKindKey>, Call<TzrBandKind, ZrBandKindCaption>, 4, "detailHeader", "Detailkopf"},
  {"BandDetailData", Call<TzrBandKind, ZrBandKindKey>, Call<TzrBandKind, ZrBandKindCaption>, 5, "detailData", "Detaildaten"},
  {"BandDetailFooter", Call<TzrBandKind, ZrBandKindKey>, Call<TzrBandKind, ZrBandKindCaption>, 6, "detailFooter", "Detailfuß"},
  {"BandGroupFooter", Call<TzrBandKind, ZrBandKindKey>, Call<TzrBandKind, ZrBandKindCaption>, 7, "groupFooter", "Gruppenfuß"},
  {"BandPageFooter", Call<TzrBandKind, ZrBandKindKey>, Call<TzrBandKind, ZrBandKindCaption>, 8, "pageFooter", "Seitenfuß"},
  {"BandReportSummary", Call<TzrBandKind, ZrBandKindKey>, Call<TzrBandKind, ZrBandKindCaption>, 9, "reportSummary", "Reportfuß"},
  {"BandOutOfRangeFallsBack", Call<TzrBandKind, ZrBandKindKey>, Call<TzrBandKind, ZrBandKindCaption>, 10, "masterData", "Daten"},
  {"HAlignLeft", Call<TzrHAlign, ZrHAlignKey>, Call<TzrHAlign, ZrHAlignCaption>, 0, "left", "Links"},
  {"HAlignCenter", Call<TzrHAlign, ZrHAlignKey>, Call<TzrHAlign, ZrHAlignCaption>, 1, "center", "Zentriert"},
  {"HAlignRight", Call<TzrHAlign, ZrHAlignKey>, Call<TzrHAlign, ZrHAlignCaption>, 2, "right", "Rechts"},
  {"HAlignJustify", Call<TzrHAlign, ZrHAlignKey>, Call<TzrHAlign, ZrHAlignCaption>, 3, "justify", "Blocksatz"},
  {"HAlignNegativeFallsBack", Call<TzrHAlign, ZrHAlignKey>, Call<TzrHAlign, ZrHAlignCaption>, -1, "left", "Links"},
  {"VAlignTop", Call<TzrVAlign, ZrVAlignKey>, Call<TzrVAlign, ZrVAlignCaption>, 0, "top", "Oben"},
  {"VAlignCenter", Call<TzrVAlign, ZrVAlignKey>, Call<TzrVAlign, ZrVAlignCaption>, 1, "center", "Mitte"},
  {"VAlignBottom", Call<TzrVAlign, ZrVAlignKey>, Call<TzrVAlign, ZrVAlignCaption>, 2, "bottom", "Unten"},
  {"VAlignOutOfRangeFallsBack", Call<TzrVAlign, ZrVAlignKey>, Call<TzrVAlign, ZrVAlignCaption>, 3, "center", "Mitte"},
  {"OrientationPortrait", Call<TzrOrientation, ZrOrientationKey>, Call<TzrOrientation, ZrOrientationCaption>, 0, "portrait", "Hochformat"},
  {"OrientationLandscape", Call<TzrOrientation, ZrOrientationKey>, Call<TzrOrientation, ZrOrientationCaption>, 1, "landscape", "Querformat"},
  {"LineSolid", Call<TzrLineStyle, ZrLineStyleKey>, Call<TzrLineStyle, ZrLineStyleCaption>, 0, "solid", "Durchgezogen"},
  {"LineDash", Call<TzrLineStyle, ZrLineStyleKey>, Call<TzrLineStyle, ZrLineStyleCaption>, 1, "dash", "Gestrichelt"},
  {"LineDot", Call<TzrLineStyle, ZrLineStyleKey>, Call<TzrLineStyle, ZrLineStyleCaption>, 2, "dot", "Gepunktet"},
  {"LineDashDot", Call<TzrLineStyle, ZrLineStyleKey>, Call<TzrLineStyle, ZrLineStyleCaption>, 3, "dashDot", "Strich-Punkt"},
  {"ImageStretch", Call<TzrImageMode, ZrImageModeKey>, nullptr, 0, "stretch", nullptr},
  {"ImageFit", Call<TzrImageMode, ZrImageModeKey>, nullptr, 1, "fit", nullptr},
  {"ImageCenter", Call<TzrImageMode, ZrImageModeKey>, nullptr, 2, "center", nullptr},
  {"ImageOutOfRangeFallsBack", Call<TzrImageMode, ZrImageModeKey>, nullptr, 7, "stretch", nullptr},
  {"BorderLeft", nullptr, Call<TzrBorderSide, ZrBorderSideCaption>, 0, nullptr, "Links"},
  {"BorderTop", nullptr, Call<TzrBorderSide, ZrBorderSideCaption>, 1, nullptr, "Oben"},
  {"BorderRight", nullptr, Call<TzrBorderSide, ZrBorderSideCaption>, 2, nullptr, "Rechts"},
  {"BorderBottom", nullptr, Call<TzrBorderSide, ZrBorderSideCaption>, 3, nullptr, "Unten"},
};

class ReportEnumTableTest : public testing::TestWithParam<TEnumRow> {};

TEST_P(ReportEnumTableTest, KeyAndCaption)
{
  const TEnumRow& r = GetParam();
  if (r.Key) {
    EXPECT_EQ(r.Key(r.Ordinal), QString::fromUtf8(r.ExpectedKey));
  }
  if (r.Caption) {
    EXPECT_EQ(r.Caption(r.Ordinal), QString::fromUtf8(r.ExpectedCaption));
  }
}

INSTANTIATE_TEST_SUITE_P(Report, ReportEnumTableTest, testing::ValuesIn(kEnumRows),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ReportEnumParse, CaseInsensitiveWithFallback)
{
  TzrVAlign v = vaTop;
  EXPECT_TRUE(ZrParseVAlign(QStringLiteral("Center"), v));
  EXPECT_EQ(v, vaCenter);
  v = vaTop;
  // A failed parse does not leave the old value alone: v goes from vaTop to the fallback vaCenter.
  // Callers that want to keep their value must parse into a temporary.
  EXPECT_FALSE(ZrParseVAlign(QStringLiteral("middle"), v));
  EXPECT_EQ(v, vaCenter);
  TzrBandKind b = bkPageFooter;
  EXPECT_FALSE(ZrParseBandKind(QString(), b));
  EXPECT_EQ(b, bkMasterData);
  EXPECT_TRUE(ZrParseBandKind(QStringLiteral("DETAILFOOTER"), b));
  EXPECT_EQ(b, bkDetailFooter);
  TzrLineStyle l = lsDot;
  EXPECT_TRUE(ZrParseLineStyle(QStringLiteral("dashdot"), l));
  EXPECT_EQ(l, lsDashDot);
  // Blanks are not trimmed here, so the leading space alone makes a known key fail.
  EXPECT_FALSE(ZrParseLineStyle(QStringLiteral(" dash"), l));
  EXPECT_EQ(l, lsSolid);
  TzrHAlign h = haRight;
  // U+0261 looks like a "g" but is a different character, so the key must not match.
  EXPECT_FALSE(ZrParseHAlign(QStringLiteral("ri\u0261ht"), h));
  EXPECT_EQ(h, haLeft);
  // ASCII folding only: the Kelvin sign is no "k".
  TzrOrientation o = orLandscape;
  EXPECT_TRUE(ZrParseOrientation(QStringLiteral("LANDSCAPE"), o));
  EXPECT_EQ(o, orLandscape);
  EXPECT_FALSE(ZrParseOrientation(QStringLiteral("portrait\u212A"), o));
  EXPECT_EQ(o, orPortrait);
}

struct TPaperKeyCase {
  const char* Name;
  TzrLength Width, Height;
  const char* Key;
  bool Landscape;
};

// Each side may be off by up to 500 units (0.5 mm) inclusive. A4 is 210000 by 297000, so 210500 by
// 296500 still matches, but a height of 297600 is 600 off and gives "custom". Swapped sides match
// as landscape; a size without a match reports false. The last row uses the extremes of int64_t,
// where a plain subtraction of the sides would overflow.
const TPaperKeyCase kPaperKeyCases[] = {
  {"A4Turned", 297400, 209600, "a4", true},
  {"A4SixHundredOff", 210000, 297600, "custom", false},
  {"A4FiveHundredOff", 210500, 296500, "a4", false},
  {"Letter", 215900, 279400, "letter", false},
  {"LegalTurned", 355600, 215900, "legal", true},
  {"Env10", 104775, 241300, "env10", false},
  {"Square", 100000, 100000, "custom", false},
  {"FarOffNoOverflow", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), "custom", false},
};

class PaperKeyTest : public testing::TestWithParam<TPaperKeyCase> {};

TEST_P(PaperKeyTest, KeyAndLandscape)
{
  const TPaperKeyCase& c = GetParam();
  // Starts as the opposite of the expected result, so the function has to write it in every case,
  // including "custom".
  bool landscape = !c.Landscape;
  EXPECT_EQ(ZrPaperKeyForSize(c.Width, c.Height, landscape), QString::fromLatin1(c.Key));
  EXPECT_EQ(landscape, c.Landscape);
}

INSTANTIATE_TEST_SUITE_P(Report, PaperKeyTest, testing::ValuesIn(kPaperKeyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PaperSizes, TableLookupsAndRange)
{
  EXPECT_EQ(ZrPaperSizeCount(), 23);
  EXPECT_EQ(ZrPaperSizeByIndex(0).Key, QStringLiteral("a4"));
  EXPECT_EQ(ZrPaperSizeByIndex(22).Caption, QStringLiteral("Etikett 62 × 100 mm"));
  // Valid indexes run from 0 to 22; both neighbours of that range throw instead of clamping.
  EXPECT_THROW(ZrPaperSizeByIndex(23), EzrError);
  EXPECT_THROW(ZrPaperSizeByIndex(-1), EzrError);
  TzrPaperSize size;
  ASSERT_TRUE(ZrFindPaperSize(QStringLiteral("LeTTer"), size));
  EXPECT_EQ(size.Width, 215900);
  // "custom" is only the answer for sizes without a match and has no row of its own. Captions
  // differ from this lookup: an unknown key such as "a10" gets the text for user-defined sizes.
  EXPECT_FALSE(ZrFindPaperSize(QStringLiteral("custom"), size));
  EXPECT_EQ(ZrPaperCaption(QStringLiteral("DL")), QStringLiteral("Umschlag DL (110 × 220 mm)"));
  EXPECT_EQ(ZrPaperCaption(QStringLiteral("a10")), QStringLiteral("Benutzerdefiniert"));
  for (int i = 0; i < ZrPaperSizeCount(); ++i) {
    const TzrPaperSize p = ZrPaperSizeByIndex(i);
    // Sizes are stored upright, with the shorter side as width; the landscape result of
    // ZrPaperKeyForSize is relative to that.
    EXPECT_LE(p.Width, p.Height) << p.Key.toStdString();
    bool landscape = true;
    EXPECT_EQ(ZrPaperKeyForSize(p.Width, p.Height, landscape), p.Key);  // no earlier row shadows it
  }
}

struct TColorCase {
  const char* Name;
  const char* Text;
  bool Ok;
  TzrColor Color;
};

// Valid text is exactly "#" and eight hex digits, alpha first. Failure yields opaque black, which
// "#FF000000" would yield too, so only the return value tells them apart. "080ff0000" has the
// right length but no hash, and "#-0ff0000" guards against a number parser that accepts a sign.
const TColorCase kColorCases[] = {
  {"HalfRed", "#80ff0000", true, 0x80FF0000},
  {"UpperDigits", "#FF00AA11", true, 0xFF00AA11},
  {"Transparent", "#00000000", true, 0x00000000},
  {"SevenCharacters", "#ff0000", false, 0xFF000000},
  {"NoHash", "80ff0000", false, 0xFF000000},
  {"NineWithoutHash", "080ff0000", false, 0xFF000000},
  {"NotHex", "#80ff00zz", false, 0xFF000000},
  {"SignInside", "#-0ff0000", false, 0xFF000000},
  {"Empty", "", false, 0xFF000000},
  {"TooLong", "#80ff00000", false, 0xFF000000},
};

class ColorTextTest : public testing::TestWithParam<TColorCase> {};

TEST_P(ColorTextTest, ReadsAndRoundTrips)
{
  const TColorCase& c = GetParam();
  // A value that no row expects, so an output left unwritten is caught on failure as well.
  TzrColor color = 0x12345678;
  EXPECT_EQ(ZrTextToColor(QString::fromLatin1(c.Text), color), c.Ok);
  EXPECT_EQ(color, c.Color);
  if (c.Ok) {
    EXPECT_EQ(ZrColorToText(color), QString::fromLatin1(c.Text).toUpper().replace(u'X', u'x'));
    TzrColor back = 0;
    EXPECT_TRUE(ZrTextToColor(ZrColorToText(color), back));
    EXPECT_EQ(back, color);
  }
}

INSTANTIATE_TEST_SUITE_P(Report, ColorTextTest, testing::ValuesIn(kColorCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ColorText, WriterPadsAndUsesUpperCase)
{
  EXPECT_EQ(ZrColorToText(0x80FF0000), QStringLiteral("#80FF0000"));
  // Leading zeros matter: "#AB" would be too short for ZrTextToColor to read back.
  EXPECT_EQ(ZrColorToText(0x000000AB), QStringLiteral("#000000AB"));
}

struct TNameCase {
  const char* Name;
  // A QString, because two rows generate names of 64 and 65 characters to hit both sides of the
  // length limit.
  QString Text;
  bool Valid;
};

// A name starts with a lower-case ASCII letter and may go on with digits and underscores, up to 64
// characters. "total_2" passes; "2total" and "_x" fail on their first character, and the umlaut
// row shows that letters beyond ASCII do not count.
const TNameCase kNameCases[] = {
  {"SingleLetter", QStringLiteral("a"), true},
  {"Underscore", QStringLiteral("total_2"), true},
  {"SixtyFour", QString(64, u'x'), true},
  {"Empty", QString(), false},
  {"LeadingDigit", QStringLiteral("2total"), false},
  {"UpperCase", QStringLiteral("Total"), false},
  {"LeadingUnderscore", QStringLiteral("_x"), false},
  {"SixtyFive", QString(65, u'x'), false},
  {"Umlaut", QStringLiteral("gr\u00f6\u00dfe"), false},
};

class ValidNameTest : public testing::TestWithParam<TNameCase> {};

TEST_P(ValidNameTest, Checks)
{
  EXPECT_EQ(ZrIsValidName(GetParam().Text), GetParam().Valid);
}

INSTANTIATE_TEST_SUITE_P(Report, ValidNameTest, testing::ValuesIn(kNameCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ReportTime, NowIsIsoUtc)
{
  const QString now = ZrNowIso();
  // Date, "T", time with three decimals and "Z" add up to 24 characters, as in the literal two
  // lines below.
  EXPECT_EQ(now.size(), 24);
  EXPECT_TRUE(ZrIsIsoUtc(now)) << now.toStdString();
  EXPECT_TRUE(ZrIsIsoUtc(QStringLiteral("2024-02-29T23:59:59.123Z")));
  // The "Z" must be upper case, and a numeric offset is refused even though it names a definite
  // moment. 29 February exists in 2024 but not in 2023, so the last dated example has to fail.
  EXPECT_FALSE(ZrIsIsoUtc(QStringLiteral("2024-02-29T23:59:59.123z")));
  EXPECT_FALSE(ZrIsIsoUtc(QStringLiteral("2024-02-29T23:59:59+01:00")));
  EXPECT_FALSE(ZrIsIsoUtc(QStringLiteral("2023-02-29T10:00:00Z")));
  EXPECT_FALSE(ZrIsIsoUtc(QStringLiteral("Z")));
}

}  // namespace
