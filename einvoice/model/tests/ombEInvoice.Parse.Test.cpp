// Label normalisation, block words, amounts, VAT rates, the decimal-style vote and dates.
#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "platform/testing/FvTestUtil.h"

#include <QLocale>
#include <algorithm>
#include <gtest/gtest.h>

// Plain is the result with folding off, Folded the one with folding on. Umlauts and ß are written
// out in both, ä as ae and ß as ss, whereas other accents and the degree sign go only when
// folding: pièce stays pièce in Plain and becomes piece in Folded.
struct TNormCase { const char* Name; const char16_t* Text; const char16_t* Plain; const char16_t* Folded; };
// Punctuation such as hyphen, point, colon, slash and brackets acts as a blank, runs of blanks
// shrink to one, and the ends are trimmed: "Rechnungs-Nr.:" becomes "rechnungs nr". A text made
// only of separators therefore ends up empty. The comma and percent sign of "1,5 %" survive.
const TNormCase kNormCases[] = {
    {"Empty", u"", u"", u""},
    {"OnlySeparators", u": .", u"", u""},
    {"Dashes", u"--", u"", u""},
    {"RechnungsNr", u"Rechnungs-Nr.:", u"rechnungs nr", u"rechnungs nr"},
    {"NumeroDePiece", u"N° de pièce", u"n° de pièce", u"n de piece"},
    {"Strasse", u"Straße", u"strasse", u"strasse"},
    {"FaelligAm", u"Fällig am", u"faellig am", u"faellig am"},
    {"UstIdNr", u"USt-IdNr.", u"ust idnr", u"ust idnr"},
    {"TotalNet", u"Total (net)", u"total net", u"total net"},
    {"BetragEur", u"Betrag (EUR)", u"betrag eur", u"betrag eur"},
    {"EurStueck", u"EUR/Stück", u"eur stueck", u"eur stueck"},
    {"PercentKept", u"1,5 %", u"1,5 %", u"1,5 %"},
    {"NumeroSign", u"N°", u"n°", u"n"},
    {"NoBreakAndTabs", u"\tNet\u00a0\u2028Total\u00b7", u"net total", u"net total"},
    {"PolishLetters", u"Płatność", u"płatność", u"platnosc"},
    // Case folding is the same in every locale: the capital I is an i, also in Turkey.
    {"CapitalIAlwaysI", u"INVOICE", u"invoice", u"invoice"},
};
class EiNormalizeLabelTest : public testing::TestWithParam<TNormCase> {};
TEST_P(EiNormalizeLabelTest, PlainAndFolded)
{
  const QString text = QString::fromUtf16(GetParam().Text);
  EXPECT_EQ(EiNormalizeLabel(text, false), QString::fromUtf16(GetParam().Plain));
  EXPECT_EQ(EiNormalizeLabel(text, true), QString::fromUtf16(GetParam().Folded));
}
INSTANTIATE_TEST_SUITE_P(Parse, EiNormalizeLabelTest, testing::ValuesIn(kNormCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiNormalizeLabel, SameUnderEveryLocale)
{
  // Copies the current default before the loop replaces it. The default locale is shared by the
  // whole process, so without the restore at the end later tests would run under the last language
  // tried.
  const QLocale saved;
  for (const auto lang : {QLocale::Turkish, QLocale::Azerbaijani, QLocale::German}) {
    QLocale::setDefault(QLocale(lang));
    EXPECT_EQ(EiNormalizeLabel(QStringLiteral("INVOICE"), false), EiNormalizeLabel(QStringLiteral("Invoice"), false));
    EXPECT_EQ(EiNormalizeLabel(QStringLiteral("RECHNUNGSDATUM"), true), QStringLiteral("rechnungsdatum"));
  }
  QLocale::setDefault(saved);
}

TEST(EiBlockWords, CountsAndForm)
{
  // Exact sizes, so adding or removing a word means changing the number here too.
  EXPECT_EQ(EiBuyerBlockWords().size(), 47);
  EXPECT_EQ(EiDeliveryBlockWords().size(), 33);
  EXPECT_EQ(EiSellerBlockWords().size(), 33);
  // A block word can equal a normalised label only if it is in that form itself. Normalising a
  // listed word must therefore change nothing.
  for (const QStringList& list : {EiBuyerBlockWords(), EiDeliveryBlockWords(), EiSellerBlockWords()})
    for (const QString& w : list) EXPECT_EQ(EiNormalizeLabel(w, false), w);
}

// Text is parsed once under each of the three styles, and the result is compared as invariant
// text, with a point for decimals, no grouping and no trailing zeros: "12.50" is expected as 12.5.
struct TAmountParseCase { const char* Name; const char16_t* Text; const char* Auto; const char* Comma; const char* Point; };
// Expected invariant text per style; "" for a refusal. A single comma groups thousands under
// the point style, whatever follows it.
const TAmountParseCase kAmountParseCases[] = {
    {"GermanEuro", u"1.234,56 €", "1234.56", "1234.56", "1234.56"},
    {"CodeFirst", u"EUR 1.234,56", "1234.56", "1234.56", "1234.56"},
    {"EnglishUsd", u"1,234.56 USD", "1234.56", "1234.56", "1234.56"},
    {"Millions", u"1.234.567,89", "1234567.89", "1234567.89", "1234567.89"},
    {"Apostrophe", u"1'234.56", "1234.56", "1234.56", "1234.56"},
    {"BlankGrouped", u"1 234,56", "1234.56", "1234.56", "123456"},
    {"PointThree", u"1.234", "1234", "1234", "1.234"},
    {"CommaThree", u"1,234", "1234", "1.234", "1234"},
    {"CommaThreeLong", u"12,345", "12345", "12345", "12345"},
    {"PointTwo", u"12.50", "12.5", "12.5", "12.5"},
    {"Brackets", u"(12,50)", "-12.5", "-12.5", "-1250"},
    {"Minus", u"-12,50", "-12.5", "-12.5", "-1250"},
    {"MinusSign", u"\u221212,50", "-12.5", "-12.5", "-1250"},
    {"TrailingMinus", u"12,50-", "-12.5", "-12.5", "-1250"},
    {"Plus", u"+12,50", "12.5", "12.5", "1250"},
    {"OpenBracket", u"(12,50", "", "", ""},
    {"TwoNumbers", u"12 50", "", "", ""},
    {"BlankThousands", u"1 234", "1234", "1234", "1234"},
    {"BadGroups", u"1,23,45", "", "", ""},
    {"FourPlaces", u"1.2345", "1.2345", "1.2345", "1.2345"},
    {"Letters", u"abc", "", "", ""},
    {"Empty", u"", "", "", ""},
    {"OnlyEuro", u"€", "", "", ""},
    {"NoLeadingDigit", u",50", "", "", ""},
    {"Half", u"0,5", "0.5", "0.5", "5"},
    {"NarrowNoBreakGroup", u"1\u202f234,56", "1234.56", "1234.56", "123456"},
};
class EiParseAmountTest : public testing::TestWithParam<TAmountParseCase> {};
TEST_P(EiParseAmountTest, EveryStyle)
{
  const QString text = QString::fromUtf16(GetParam().Text);
  const std::pair<TeiDecimalStyle, const char*> styles[] = {
      {dsAuto, GetParam().Auto}, {dsComma, GetParam().Comma}, {dsPoint, GetParam().Point}};
  for (const auto& [style, expected] : styles) {
    // Starts from a value that no row expects, so a refusal passes only if the parser also resets
    // the output to empty instead of leaving the 99.
    TeiDecimal v = TeiDecimal::FromInt(99);
    const bool ok = EiParseAmount(text, style, v);
    // An empty expected text means refusal: its first character is the terminating zero, so the
    // comparison gives false.
    EXPECT_EQ(ok, *expected != 0) << "style " << int(style);
    EXPECT_EQ(EiDecimalText(v), QString::fromUtf8(expected)) << "style " << int(style);
  }
  TeiDecimal viaFlag;
  // The flag form with true has to agree with dsComma on each row, including the refused ones,
  // where the output stays empty.
  EiParseAmountWithComma(text, true, viaFlag);
  EXPECT_EQ(EiDecimalText(viaFlag), QString::fromUtf8(GetParam().Comma));
}
INSTANTIATE_TEST_SUITE_P(Parse, EiParseAmountTest, testing::ValuesIn(kAmountParseCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiAmountShape, LooksLikeAmountAndPercent)
{
  EXPECT_TRUE(EiLooksLikeAmount(QStringLiteral("1.234,56 €")));
  EXPECT_TRUE(EiLooksLikeAmount(QStringLiteral("(12,50)")));
  // A currency may stand beside the number, but another unit such as kg rules the text out as an
  // amount.
  EXPECT_FALSE(EiLooksLikeAmount(QStringLiteral("12,5 kg")));
  // Currency marks go from both ends in one call, together with the blanks around them, no-break
  // blanks included.
  EXPECT_EQ(EiStripCurrency(QStringLiteral(" EUR\u00a0 12,00 € ")), QStringLiteral("12,00"));
  // The code must stand as a word of its own; EURO merely begins with EUR and stays whole.
  EXPECT_EQ(EiStripCurrency(QStringLiteral("EURO")), QStringLiteral("EURO"));
  EXPECT_TRUE(EiHasPercent(QStringLiteral("zzgl. 19\u00a0%")));
  // The sign has to come after a number, so one in front of it does not count.
  EXPECT_FALSE(EiHasPercent(QStringLiteral("% 19")));
}

// Rate is the expected invariant text, and an empty one means that no rate is found and the output
// stays empty.
struct TVatCase { const char* Name; const char16_t* Text; const char* Rate; };
// A number counts as a rate through a percent sign after it or a tax word before it: "MwSt. 19"
// gives 19 with no sign, while "Summe 100" has neither and gives nothing.
const TVatCase kVatCases[] = {
    {"Percent", u"USt 19 %", "19"}, {"Comma", u"7,5%", "7.5"},      {"WordFirst", u"MwSt. 19", "19"},
    {"Vat", u"VAT 20", "20"},       {"Trailing", u"zzgl. 7% MwSt", "7"}, {"None", u"Summe 100", ""},
    {"ThreeDigits", u"Rabatt 100%", "0"},
};
class EiFindVatRateTest : public testing::TestWithParam<TVatCase> {};
TEST_P(EiFindVatRateTest, FirstRate)
{
  TeiDecimal rate;
  EXPECT_EQ(EiFindVatRate(QString::fromUtf16(GetParam().Text), rate), *GetParam().Rate != 0);
  EXPECT_EQ(EiDecimalText(rate), QString::fromUtf8(GetParam().Rate));
}
INSTANTIATE_TEST_SUITE_P(Parse, EiFindVatRateTest, testing::ValuesIn(kVatCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiGuessDecimalStyle, Votes)
{
  // The comma is the decimal sign in all three texts, so the vote is clear.
  EXPECT_EQ(EiGuessDecimalStyle({QStringLiteral("Summe 1.234,56"), QStringLiteral("3,50"), QStringLiteral("3,50")}), dsComma);
  EXPECT_EQ(EiGuessDecimalStyle({QStringLiteral("Total 1,234.56"), QStringLiteral("9.99")}), dsPoint);
  // Whole numbers say nothing about the decimal sign, so without a vote the result stays dsAuto.
  EXPECT_EQ(EiGuessDecimalStyle({QStringLiteral("Seite 1 von 2")}), dsAuto);
  // One comma amount against one point amount is a tie, and a tie is left undecided too.
  EXPECT_EQ(EiGuessDecimalStyle({QStringLiteral("3,50 und 9.99")}), dsAuto);
  // Dates of a German page ("Zeitraum 01.05.2018 – 31.12.2018") do not outvote its amounts.
  EXPECT_EQ(EiGuessDecimalStyle({QStringLiteral("Datum 28.02.2019"), QStringLiteral("Zeitraum 01.05.2018 – 31.12.2018"),
                                 QStringLiteral("Summe 687,28 EUR")}),
            dsComma);
}

TEST(EiMonthOfName, NamesAndPrefixes)
{
  // A beginning of a name is enough as long as it points to one month. "ju" fits both June and
  // July and gives 0, whereas "juil" fits only juillet and gives 7. A beginning shared by several
  // languages is fine when the month is the same, as with "mar" for March, mars and marzo. Case
  // and a closing point do not matter, and 0 stands for unknown or empty.
  const std::pair<const char16_t*, int> cases[] = {
      {u"mär", 3}, {u"mar", 3}, {u"Mrz.", 0}, {u"dez", 12}, {u"sept", 9}, {u"févr.", 2}, {u"maj", 5},
      {u"ju", 0},  {u"juil", 7}, {u"Dezember", 12}, {u"", 0}, {u"października", 10},
  };
  for (const auto& [name, month] : cases) EXPECT_EQ(EiMonthOfName(QString::fromUtf16(name)), month) << QString::fromUtf16(name).toStdString();
}

// MonthFirst is the reading to prefer for slashed dates, and an empty Iso marks a text that must
// be refused.
struct TDateCase { const char* Name; const char16_t* Text; bool MonthFirst; const char* Iso; };
// The order flag matters only for slashes: "1.2.2025" is 1 February even with MonthFirst set,
// while "03/04/2025" turns from 3 April into 4 March. If just one order gives a real date, that
// one is taken, so "12/24/2025" is 24 December either way. Days are checked against the calendar,
// leap years included, and the years 1989 and 2101 are refused. Two-digit years land in this
// century, 99 becoming 2099, and the ISO form needs two digits for month and day.
const TDateCase kDateCases[] = {
    {"Dotted", u"24.12.2025", false, "2025-12-24"},
    {"DottedShortYear", u"24.12.25", false, "2025-12-24"},
    {"DottedIgnoresMonthFirst", u"1.2.2025", true, "2025-02-01"},
    {"SlashSwapDayFirst", u"12/24/2025", false, "2025-12-24"},
    {"SlashMonthFirst", u"12/24/2025", true, "2025-12-24"},
    {"AmbiguousDayFirst", u"03/04/2025", false, "2025-04-03"},
    {"AmbiguousMonthFirst", u"03/04/2025", true, "2025-03-04"},
    {"LeapDay", u"29.02.2024", false, "2024-02-29"},
    {"NoLeapDay", u"29.02.2025", false, ""},
    {"ThirtyFirstApril", u"31.04.2025", false, ""},
    {"TooEarly", u"01.01.1989", false, ""},
    {"TooLate", u"01.01.2101", false, ""},
    {"ShortYear99", u"01.01.99", false, "2099-01-01"},
    {"Iso", u"2025-12-24", false, "2025-12-24"},
    {"IsoShort", u"2025-1-5", false, ""},
    {"German", u"24. Dezember 2025", false, "2025-12-24"},
    {"French", u"24 décembre 2025", false, "2025-12-24"},
    {"Italian", u"24 dicembre 2025", false, "2025-12-24"},
    {"Dutch", u"24 december 2025", false, "2025-12-24"},
    {"Spanish", u"15 de marzo de 2025", false, "2025-03-15"},
    {"Polish", u"3 stycznia 2025 r.", false, "2025-01-03"},
    {"EnglishAbbrev", u"Dec. 24, 2025", false, "2025-12-24"},
    {"English", u"March 5, 2025", false, "2025-03-05"},
    {"UnknownMonth", u"24 Foo 2025", false, ""},
    {"Blanks", u"  24.12.2025 ", false, "2025-12-24"},
};
class EiParseDateTest : public testing::TestWithParam<TDateCase> {};
TEST_P(EiParseDateTest, IsoText)
{
  // The placeholder shows that EiParseDate empties its output on failure; a text left untouched
  // would still read x.
  QString iso = QStringLiteral("x");
  EXPECT_EQ(EiParseDate(QString::fromUtf16(GetParam().Text), GetParam().MonthFirst, iso), *GetParam().Iso != 0);
  EXPECT_EQ(iso, QString::fromUtf8(GetParam().Iso));
}
INSTANTIATE_TEST_SUITE_P(Parse, EiParseDateTest, testing::ValuesIn(kDateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiParseDateText, TriesBothOrdersAndKeepsOutputOnFailure)
{
  // Unlike EiParseDate, this function leaves the output as it was when it fails, so a caller may
  // pass in a value it wants to keep.
  QString iso = QStringLiteral("unverändert");
  EXPECT_FALSE(EiParseDateText(QStringLiteral("31.02.2025"), iso));
  EXPECT_EQ(iso, QStringLiteral("unverändert"));
  EXPECT_TRUE(EiParseDateText(QStringLiteral(" 24.12.2025 "), iso));
  EXPECT_EQ(iso, QStringLiteral("2025-12-24"));
  // These three look at the shape only: 31.02.2025 passes although no such day exists and
  // EiParseDateText refuses it, and mixed separators pass as well, but a year-first date with
  // slashes does not.
  EXPECT_TRUE(EiLooksLikeDate(QStringLiteral("24.12-2025")));
  EXPECT_TRUE(EiLooksLikeDate(QStringLiteral("31.02.2025")));
  EXPECT_FALSE(EiLooksLikeDate(QStringLiteral("2025/12/24")));
}

// The month table against the C library's month names of each language's locale: %B, or for
// Polish the genitive (%B there; %OB is the nominative).
TEST(EiMonthNames, EqualTheCLibraryMonthNames)
{
  if (!FvTestHaveTool(QStringLiteral("date")) || !FvTestHaveTool(QStringLiteral("locale"))) return;
  // Lower case, because the locale command usually lists the charset as utf8 while the names built
  // below end in UTF-8. Both sides are brought to the form de_de.utf8 before they are compared.
  const QString installed = QString::fromUtf8(FvTestRunTool(QStringLiteral("locale"), {QStringLiteral("-a")}).Stdout).toLower();
  const std::pair<const char*, const char*> locales[] = {{"de", "de_DE"}, {"en", "en_GB"}, {"fr", "fr_FR"}, {"es", "es_ES"},
                                                         {"it", "it_IT"}, {"nl", "nl_NL"}, {"pl", "pl_PL"}};
  for (const auto& [lang, locale] : locales) {
    const QString name = QString::fromLatin1(locale) + QStringLiteral(".UTF-8");
    if (!installed.contains(name.toLower().replace(QStringLiteral("utf-8"), QStringLiteral("utf8"))))
      FV_TEST_MISSING(locale << " locale missing (package locales-all)");
    const QStringList table = EiMonthNames(QString::fromLatin1(lang));
    ASSERT_EQ(table.size(), 12);
    for (int m = 1; m <= 12; ++m) {
      // Going through env sets LC_ALL for this one child process and leaves the test's own
      // environment alone. LC_ALL outranks the other locale variables, so the month name comes
      // from the wanted language. The month is padded to two digits, 3 giving 2025-03-01.
      const TFvToolResult r = FvTestRunTool(QStringLiteral("env"),
                                            {QStringLiteral("LC_ALL=") + name, QStringLiteral("date"),
                                             QStringLiteral("-d"), QStringLiteral("2025-%1-01").arg(m, 2, 10, QLatin1Char('0')),
                                             QStringLiteral("+%B")});
      const QString glibc = QString::fromUtf8(r.Stdout).trimmed();
      // The table holds folded names, so the library's März has to be folded to maerz before
      // comparing. The lookup in the next check takes the name as it is.
      EXPECT_EQ(EiNormalizeLabel(glibc, true), table[m - 1]) << locale << " " << m << " " << glibc.toStdString();
      EXPECT_EQ(EiMonthOfName(glibc), m) << locale << " " << glibc.toStdString();
    }
  }
}

// The generated tables: every source text once, and once more where folding changes it.
TEST(EiLabelTables, HoldEveryTextNormalisedAndFolded)
{
  const auto& fields = EiFieldLabels();
  const auto& columns = EiColumnLabels();
  const auto& totals = EiTotalLabels();
  // Counts the rows that are merely the folded twin of the row before. It relies on the twin
  // standing directly after its source within the same language: "numéro de facture" followed by
  // "numero de facture" counts once. Taking this count off the table size leaves the number of
  // source texts. The auto parameter lets it serve all three row types.
  const auto countFolded = [](const auto& ARows) {
    int doubled = 0;
    for (size_t i = 1; i < ARows.size(); ++i) {
      const bool sameGroup = ARows[i].Lang == ARows[i - 1].Lang;
      if (sameGroup && ARows[i].Text == EiNormalizeLabel(ARows[i - 1].Text, true) && ARows[i].Text != ARows[i - 1].Text) ++doubled;
    }
    return doubled;
  };
  EXPECT_EQ(int(fields.size()) - countFolded(fields), 721 + 1);  // the design's texts, then the added one
  EXPECT_EQ(int(columns.size()) - countFolded(columns), 471);
  EXPECT_EQ(int(totals.size()) - countFolded(totals), 500 + 2);  // the design's texts, then the added ones
  for (const auto& row : fields) EXPECT_EQ(row.Text, EiNormalizeLabel(row.Text, false)) << row.Text.toStdString();

  int ibans = 0, numbers = 0;
  for (const TeiLabel& row : fields) {
    if (row.Key == fkIban && row.Text == u"iban") ++ibans;
    // Different spellings that normalise to the same text keep a row each, so equal rows may occur
    // and a text is no unique key.
    if (row.Key == fkNumber && row.Text == u"rechnungs nr" && row.Lang == u"de") ++numbers;
  }
  EXPECT_EQ(ibans, 2);    // German and English
  EXPECT_GE(numbers, 2);  // "Rechnungs-Nr" and "Rechnungs Nr"
  const auto hasField = [&](const char16_t* AText, TeiFieldKey AKey, const char* ALang) {
    return std::any_of(fields.begin(), fields.end(), [&](const TeiLabel& R) {
      return R.Text == QString::fromUtf16(AText) && R.Key == AKey && R.Lang == QLatin1StringView(ALang);
    });
  };
  // The accented text and its folded twin must both be present, so that a label is found with or
  // without its accents.
  EXPECT_TRUE(hasField(u"numéro de facture", fkNumber, "fr"));
  EXPECT_TRUE(hasField(u"numero de facture", fkNumber, "fr"));
  EXPECT_TRUE(hasField(u"rechnungswaehrung", fkCurrency, "de"));
  const auto hasTotal = [&](const char16_t* AText, TeiTotalKind AKind, int AWeight) {
    return std::any_of(totals.begin(), totals.end(), [&](const TeiTotalLabel& R) {
      return R.Text == QString::fromUtf16(AText) && R.Kind == AKind && R.Weight == AWeight && R.Lang == u"fr";
    });
  };
  EXPECT_TRUE(hasTotal(u"montant", tkGross, 2));
  EXPECT_TRUE(hasTotal(u"total ht", tkNet, 3));
  EXPECT_TRUE(hasTotal(u"total taxes", tkTax, 3));
  EXPECT_TRUE(std::any_of(totals.begin(), totals.end(),
                          [](const TeiTotalLabel& R) { return R.Text == u"residual" && R.Kind == tkPayable && R.Lang == u"en"; }));
  EXPECT_TRUE(std::any_of(columns.begin(), columns.end(),
                          [](const TeiColumnLabel& R) { return R.Text == u"total ht" && R.Role == crAmount && R.Lang == u"fr"; }));
  // Comparing addresses shows that a second call returns the same object, which is also what keeps
  // the references taken at the top valid.
  EXPECT_EQ(&EiFieldLabels(), &fields);  // built once, shared
}
