// Language, labelled header fields, learned suggestions and value parsing on small synthetic
// layouts: every line is placed word by word so that the layout builder forms the segments.
#include "einvoice/recognize/tests/ombEInvoice.RecognizeTestKit.h"

#include "einvoice/recognize/ombEInvoice.Recognize.Labels.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// ------------------------------------------------------------------------------ value parsing

struct TParseCase {
  // Becomes part of the test's name through the lambda at the end of the table, so it must be
  // unique and made of letters, digits or underscores.
  const char* Name;
  TeiFieldKey Key;
  const char16_t* Text;
  bool Ok;
  // Compared only if Ok is true; refused rows carry an empty text here.
  const char16_t* Value;
  // Style and UsDates come last and have defaults, so a row names them only where it departs from
  // decimal comma and day first.
  TeiDecimalStyle Style = dsComma;
  bool UsDates = false;
};

class ParseFieldValue : public ::testing::TestWithParam<TParseCase> {};

// Each row gets a new recognizer without a layout, so the result rests on key, text and style
// alone and no row sees what another one left behind.
TEST_P(ParseFieldValue, Row) {
  const TParseCase& c = GetParam();
  TTestRecognizer r(nullptr);
  // Has to come before parsing: the same "03/05/2024" is 2024-03-05 with US dates and 2024-05-03
  // without.
  r.SetStyle(c.Style, c.UsDates);
  QString value;
  const bool ok = r.ParseFieldValue(c.Key, QString::fromUtf16(c.Text), value);
  EXPECT_EQ(ok, c.Ok);
  // After a refusal nothing is promised about value, so it is left unchecked.
  if (c.Ok) {
    EXPECT_EQ(value, QString::fromUtf16(c.Value));
  }
}

// One character more than the longest buyer reference accepted. The parentheses matter: count
// first, then the character to repeat.
const QString k61 = QString(61, u'x');

// Many rows are pairs in which one thing changes. The IBAN passes with check digits 89 and fails
// with 88; "DE1111111" with seven digits is read as printed, six digits are none; nine digits
// after NO need the closing MVA. The key matters as much as the text: words without a digit are a
// buyer reference but no order reference, and a period yields "start/end" for fkPeriodStart but
// only its end, 2013-09-30, for fkDeliveryDate.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseFieldValue,
    ::testing::Values(
        TParseCase{"NumberBeforeVomDate", fkNumber, u"RE-2024-117 vom 05.03.2024", true, u"RE-2024-117"},
        TParseCase{"NumberAfterWordsAndDate", fkNumber, u"Nr. 05.03.2024 A-17.", true, u"A-17"},
        TParseCase{"DateAfterDatedNeverRead", fkOrderReference, u"dated 2024-03-05", false, u""},
        TParseCase{"NumberThatIsOnlyAnAmount", fkNumber, u"1.234,56", false, u""},
        TParseCase{"NumberOfTheOrderIsNoInvoiceNumber", fkNumber, u"gemäß Bestellung Nr. 2018-471331 vom 01.03.2018.",
                   false, u""},
        TParseCase{"NumberOfThePurchaseOrder", fkNumber, u"for purchase order 4711", false, u""},
        TParseCase{"OrderWordAfterTheNumber", fkNumber, u"Nr. 4711 zur Bestellung 815", true, u"4711"},
        TParseCase{"NumberWithCommaAmountShape", fkNumber, u"12,50", false, u""},
        TParseCase{"CustomerNumberFromAmountShapeSkipped", fkCustomerNumber, u"1.234,56 K-77", true, u"K-77"},
        TParseCase{"BuyerReferenceWithoutDigits", fkBuyerReference, u"Abteilung Einkauf Nord", true,
                   u"Abteilung Einkauf Nord"},
        TParseCase{"OrderReferenceWithoutDigitsFails", fkOrderReference, u"Abteilung Einkauf", false, u""},
        TParseCase{"LeadingColonDropped", fkNumber, u": 4711", true, u"4711"},
        // Numbers set with blanks are taken whole; other words before a number are no part of it.
        TParseCase{"NumberOfTwoPartsAroundASlash", fkNumber, u"018304 / 28865", true, u"018304 / 28865"},
        TParseCase{"NumberAndDateAroundASlash", fkNumber, u"4711 / 05.03.2024", true, u"4711"},
        TParseCase{"NumberOfSmallWordsAndDigits", fkNumber, u"test decimal 1", true, u"test decimal 1"},
        TParseCase{"CapitalWordBeforeTheNumber", fkNumber, u"Invoice 4711", true, u"4711"},
        TParseCase{"ShortWordBeforeTheNumber", fkNumber, u"nr 4711", true, u"4711"},
        // A day beside its month's name is a date's, under a number label too.
        TParseCase{"DayOfADateInWords", fkNumber, u"27 June 2016", false, u""},
        TParseCase{"DayAfterTheMonthsName", fkNumber, u"June 27, 2016", false, u""},
        TParseCase{"NumberBeforeADateInWords", fkNumber, u"4711 vom 27. Juni 2016", true, u"4711"},
        TParseCase{"LeadingDashDropped", fkIssueDate, u"- 05.03.2024", true, u"2024-03-05"},
        TParseCase{"OnlyColon", fkNumber, u" : ", false, u""},
        TParseCase{"DateThreeWords", fkIssueDate, u"am 5. März 2024", true, u"2024-03-05"},
        TParseCase{"DateFiveWordsSpanish", fkDueDate, u"el 5 de marzo de 2024", true, u"2024-03-05"},
        TParseCase{"DateMonthFirstWithUsDates", fkIssueDate, u"03/05/2024", true, u"2024-03-05", dsPoint, true},
        TParseCase{"DateDayFirstOtherwise", fkIssueDate, u"03/05/2024", true, u"2024-05-03"},
        TParseCase{"DateNone", fkDueDate, u"30 Tage netto", false, u""},
        TParseCase{"PeriodBis", fkPeriodStart, u"01.03.2024 bis 31.03.2024", true, u"2024-03-01/2024-03-31"},
        TParseCase{"PeriodDash", fkPeriodStart, u"01.03.2024–31.03.2024", true, u"2024-03-01/2024-03-31"},
        TParseCase{"PeriodOneDate", fkPeriodStart, u"ab 01.03.2024", true, u"2024-03-01"},
        TParseCase{"DeliveryPeriodGivesItsEnd", fkDeliveryDate, u"01.09.13 - 30.09.13", true, u"2013-09-30"},
        TParseCase{"DeliveryOneDate", fkDeliveryDate, u"05.08.2013", true, u"2013-08-05"},
        TParseCase{"TermsOneCharacter", fkPaymentTerms, u"x", false, u""},
        TParseCase{"TermsTwoCharacters", fkPaymentTerms, u"ok", true, u"ok"},
        TParseCase{"Iban", fkIban, u"IBAN DE89 3704 0044 0532 0130 00", true, u"DE89370400440532013000"},
        TParseCase{"IbanBadCheck", fkIban, u"DE88 3704 0044 0532 0130 00", false, u""},
        TParseCase{"Bic", fkBic, u"COBADEFFXXX", true, u"COBADEFFXXX"},
        TParseCase{"VatId", fkSellerVatId, u"DE 123 456 789", true, u"DE123456789"},
        TParseCase{"VatIdNorwegian", fkSellerVatId, u"NO 123 456 789 MVA", true, u"NO123456789MVA"},
        TParseCase{"VatIdDutchWithPoints", fkBuyerVatId, u"NL8200.98.395.B.01", true, u"NL820098395B01"},
        TParseCase{"VatIdNorwegianWithoutMva", fkSellerVatId, u"NO 123 456 789", false, u""},
        TParseCase{"VatIdAustrianNineDigitsAsPrinted", fkSellerVatId, u"ATU123456789 · Steuernummer 1", true,
                   u"ATU123456789"},
        TParseCase{"VatIdLettersAmongDigitsAsPrinted", fkBuyerVatId, u"DE12345ABC", true, u"DE12345ABC"},
        TParseCase{"VatIdSevenDigitsAsPrinted", fkSellerVatId, u"DE1111111", true, u"DE1111111"},
        TParseCase{"VatIdSixDigitsIsNone", fkSellerVatId, u"DE111111", false, u""},
        TParseCase{"VatIdInTaxNumberShapeAsPrinted", fkSellerVatId, u"DE37/302/30168", true, u"DE37/302/30168"},
        TParseCase{"VatIdSlashesOutOfShapeIsNone", fkSellerVatId, u"DE37/302/3016/8", false, u""},
        TParseCase{"VatIdOddTooFewDigits", fkSellerVatId, u"DE1234ABCD", false, u""},
        TParseCase{"VatIdOddNoCountry", fkSellerVatId, u"QQ123456789", false, u""},
        TParseCase{"VatIdBareDigitsAsPrinted", fkSellerVatId, u"123456789012", true, u"123456789012"},
        TParseCase{"VatIdBareEightDigitsIsNone", fkSellerVatId, u"12345678", false, u""},
        TParseCase{"VatIdBareDigitsOfAnAmountIsNone", fkSellerVatId, u"123456789,50", false, u""},
        TParseCase{"Email", fkSellerEmail, u"mail: info@example.com", true, u"info@example.com"},
        TParseCase{"Phone", fkSellerPhone, u"+49 (30) 123 45-6", true, u"+49 (30) 123 45-6"},
        TParseCase{"PhoneWithWords", fkSellerPhone, u"Tel 030 12345", false, u""},
        TParseCase{"Currency", fkCurrency, u"Beträge in EUR", true, u"EUR"},
        TParseCase{"AmountComma", fkGrossTotal, u"1.234,50 €", true, u"1234.5"},
        TParseCase{"AmountPoint", fkGrossTotal, u"1,234.50", true, u"1234.5", dsPoint},
        TParseCase{"AmountNone", fkNetTotal, u"gesamt", false, u""}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A VAT id read as printed under its label, in a shape its country does not use: found after a
// VAT label anywhere in a line, and judged odd (no country from it, its confidence capped).
struct TOddVatCase {
  const char* Name;
  // The whole printed line, label included, since the search depends on the words before the id.
  const char16_t* Line;
  const char16_t* Found;  // empty: none
  // Looked at only when an id is found; in the rows without one it is a filler.
  bool Odd;
};

class OddVatId : public ::testing::TestWithParam<TOddVatCase> {};

// Works on the free functions without a recognizer: first the search in the line, then the
// judgement of the id it returned.
TEST_P(OddVatId, Row) {
  const TOddVatCase& c = GetParam();
  QString id;
  const bool found = EiFindLabelledVatId(QString::fromUtf16(c.Line), id);
  // Not found is mapped to an empty text, which Qt holds equal to the empty Found of the row, so
  // one comparison checks both whether and what was found.
  EXPECT_EQ(found ? id : QString(), QString::fromUtf16(c.Found));
  if (found) {
    EXPECT_EQ(EiIsOddVatId(id), c.Odd);
  }
}

// The label decides as much as the shape: "ATU123456789" is found after "USt-IdNr." but not after
// "Kunde". Digits without a country count only after a VAT id label: twelve are taken, thirteen
// are not, nine after "MwSt.-Nr." are not, and neither are those of "1234567890.12". A shape with
// slashes needs its country, so "DE37/302/30168" is found and "37/302/30168" is none.
// "DE123456789" shows that a regular id is found the same way without being odd.
INSTANTIATE_TEST_SUITE_P(
    Rows, OddVatId,
    ::testing::Values(TOddVatCase{"FooterAustrianNineDigits", u"USt-IdNr. ATU123456789 · IBAN DE79", u"ATU123456789", true},
                      TOddVatCase{"VatIdColon", u"VAT ID: DE12345ABC", u"DE12345ABC", true},
                      TOddVatCase{"FooterSevenDigits", u"xxxx · USt-IdNr. DE1111111 · 111111111", u"DE1111111", true},
                      TOddVatCase{"FooterTaxNumberShape", u"XXX AG · USt-IdNr. DE37/302/30168 · 57151520", u"DE37/302/30168",
                                  true},
                      TOddVatCase{"TaxNumberWithoutCountryIsNone", u"VAT No.: 37/302/30168", u"", false},
                      TOddVatCase{"ValidIdIsNotOdd", u"USt-IdNr.: DE123456789", u"DE123456789", false},
                      TOddVatCase{"NoLabel", u"Kunde ATU123456789", u"", false},
                      TOddVatCase{"LabelBeforeAnAmount", u"VAT 19 % 123,45", u"", false},
                      TOddVatCase{"WordAfterLabel", u"USt-IdNr. beantragt", u"", false},
                      TOddVatCase{"FooterBareDigits", u"Jean-Pierre Dubois Martin · USt-IdNr. 123456789012", u"123456789012", true},
                      TOddVatCase{"BareDigitsColon", u"VAT No.: 123456789012", u"123456789012", true},
                      TOddVatCase{"BareDigitsUnderTaxWordIsNone", u"MwSt.-Nr. 123456789", u"", false},
                      TOddVatCase{"BareDigitsOfAnAmountIsNone", u"Total VAT 1234567890.12", u"", false},
                      TOddVatCase{"ThirteenDigitsIsNone", u"VAT No. 1234567890123", u"", false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Both limits are tried on both sides, 60 and 61 characters for a buyer reference, 200 and 201 for
// payment terms. The text is one repeated letter, so nothing but its length can decide.
TEST(ParseFieldValueLimits, BuyerReferenceOf60CharactersWholeOf61Fails) {
  TTestRecognizer r(nullptr);
  QString value;
  EXPECT_TRUE(r.ParseFieldValue(fkBuyerReference, QString(60, u'x'), value));
  // Makes sure that the longest text accepted arrives uncut.
  EXPECT_EQ(value.size(), 60);
  // A text that is too long is refused as a whole, not shortened to the first 60 characters.
  EXPECT_FALSE(r.ParseFieldValue(fkBuyerReference, k61, value));
  EXPECT_TRUE(r.ParseFieldValue(fkPaymentTerms, QString(200, u'x'), value));
  EXPECT_FALSE(r.ParseFieldValue(fkPaymentTerms, QString(201, u'x'), value));
}

struct TStripCase {
  const char* Name;
  const char16_t* Text;
  const char16_t* Result;
};

class StripLabel : public ::testing::TestWithParam<TStripCase> {};

// Strip gives back what remains of a text once its label is taken off, without knowing which field
// the label belongs to.
TEST_P(StripLabel, Row) {
  TTestRecognizer r(nullptr);
  EXPECT_EQ(r.Strip(QString::fromUtf16(GetParam().Text)), QString::fromUtf16(GetParam().Result));
}

// "Unsere Zeichen: AB: 17" is cut after the last colon; cutting after the first would leave "AB:
// 17". Where the cut would leave nothing, the text comes back whole, colon included, so a caller
// never gets an empty value out of a bare label. Without label or colon only the outer blanks go.
INSTANTIATE_TEST_SUITE_P(
    Rows, StripLabel,
    ::testing::Values(TStripCase{"LongestLabel", u"Rechnungsnummer: 4711", u"4711"},
                      TStripCase{"LabelOfTwoWords", u"Invoice date 2024-03-05", u"2024-03-05"},
                      TStripCase{"AfterLastColon", u"Unsere Zeichen: AB: 17", u"17"},
                      TStripCase{"OnlyALabelKeptWhole", u"Rechnungsnummer", u"Rechnungsnummer"},
                      TStripCase{"OnlyALabelWithColonKept", u"Rechnungsnummer:", u"Rechnungsnummer:"},
                      TStripCase{"NoLabelNoColon", u"  4711 ", u"4711"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A known first half is not enough: before "/ 17" the label stays part of the whole text, because
// the second half is no label. When both halves are labels, the second one goes together with its
// colon.
TEST(FirstLabelHalf, TakesTheKnownFirstHalfOnly) {
  EXPECT_EQ(EiFirstLabelHalf(u"Rechnungsnummer / Invoice number:"_s), u"Rechnungsnummer"_s);
  EXPECT_EQ(EiFirstLabelHalf(u"Blau / Grün"_s), u"Blau / Grün"_s);
  EXPECT_EQ(EiFirstLabelHalf(u"Rechnungsnummer / 17"_s), u"Rechnungsnummer / 17"_s);
}

// Capitals and a closing colon make no difference, but any further word does: with "2024" behind
// it the text is a label and its value. A colon by itself leaves nothing to look up and is no
// label.
TEST(IsLabelText, FieldAndTotalLabelsOnly) {
  EXPECT_TRUE(EiIsLabelText(u"Rechnungsdatum:"_s));
  EXPECT_TRUE(EiIsLabelText(u"INVOICE DATE"_s));
  EXPECT_FALSE(EiIsLabelText(u"Rechnungsdatum 2024"_s));
  EXPECT_FALSE(EiIsLabelText(u" : "_s));
}

// ------------------------------------------------------------------------------ candidates

struct TBestCase {
  const char* Name;
  // The order counts, because of two candidates with the same score the earlier one wins.
  std::vector<TRecognizer::TCandidate> List;
  // Position in List of the winner, -1 if the list is empty.
  int Index;
  int Confidence;
};

// Sets only what these rows vary and leaves the other members at their defaults. The rule matters
// for its beginning: "model:" marks a candidate that Best weighs differently from one found by a
// label.
TRecognizer::TCandidate Cand(const char* AValue, int AScore, const char* ARule = "label-inline:x") {
  TRecognizer::TCandidate c;
  c.Value = QString::fromUtf8(AValue);
  c.Score = AScore;
  c.Rule = QString::fromUtf8(ARule);
  return c;
}

class BestCandidate : public ::testing::TestWithParam<TBestCase> {};

// index starts at 0, so the -1 expected for an empty list can only have been written by Best
// itself.
TEST_P(BestCandidate, Row) {
  int index = 0, confidence = 0;
  TTestRecognizer::Best(GetParam().List, index, confidence);
  EXPECT_EQ(index, GetParam().Index);
  EXPECT_EQ(confidence, GetParam().Confidence);
}

// Confidence starts at 0.9 of the best score, rounded half to even. Alone or with a runner-up of
// the same value it rises by 15: 75 gives 67.5, 68, then 83. A close runner-up with another value
// takes 25: 80 gives 72, then 47; 40 gives 36, then 11, lifted to the floor of 20. A runner-up 15
// behind changes nothing, so 90 stays 81. A model's candidate close behind a rule's does no harm
// either, while a rule's behind a model's does: 81 - 25 = 56.
INSTANTIATE_TEST_SUITE_P(
    Rows, BestCandidate,
    ::testing::Values(TBestCase{"Empty", {}, -1, 0},
                      // 105 x 0.9 = 94.5 rounds to the even 94; alone it rises by 15, capped at 95.
                      TBestCase{"AloneCapped", {Cand("a", 105)}, 0, 95},
                      TBestCase{"HalfToEven", {Cand("a", 72)}, 0, 80},
                      TBestCase{"SameValueRises", {Cand("a", 70), Cand("a", 75)}, 1, 83},
                      TBestCase{"CloseRivalFalls", {Cand("a", 80), Cand("b", 70)}, 0, 47},
                      TBestCase{"CloseRivalFloor", {Cand("a", 40), Cand("b", 30)}, 0, 20},
                      TBestCase{"EqualScoreEarlierWins", {Cand("a", 80), Cand("b", 80)}, 0, 47},
                      TBestCase{"FarRivalStays", {Cand("a", 90), Cand("b", 75)}, 0, 81},
                      TBestCase{"ModelBehindRuleStays", {Cand("a", 90), Cand("b", 85, "model:85")}, 0, 81},
                      TBestCase{"RuleBehindModelFalls", {Cand("a", 90, "model:90"), Cand("b", 85)}, 0, 56}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ------------------------------------------------------------------------------ label step

TEST(RecognizeLabels, LoneColonWordIsSkippedInline) {
  // The blank before the colon makes it a word of its own between label and number; it must
  // neither end the search nor become part of the value.
  TLayoutKit k;
  k.Line(0, 780, {{"Rechnungsnummer : 2024-117", 300}});
  k.Line(0, 700, {{"Rechnung an Kunde Beispiel mit viel Text davor", 50}});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  const TeiField& f = r.Inv().Fields[fkNumber];
  EXPECT_EQ(f.Value, u"2024-117"_s);
  // A rule names the way the value was found and the label in small letters, and the tests use it
  // to tell apart ways that give the same value.
  EXPECT_EQ(f.Rule, u"label-inline:rechnungsnummer"_s);
  // 3 x 20 + 5 + 30 + 30 = 125: 112.5 rounds to 112, capped at 95.
  EXPECT_EQ(f.Confidence, 95);
  EXPECT_EQ(f.Source.Page, 0);
}

// The label has one value to its right and another 13 lower at its own left edge. The right one
// scores more and wins in both rounds; the lower one only decides whether the confidence rises or
// falls.
TEST(RecognizeLabels, ValueRightAndBelowAgreeOrDiffer) {
  for (const bool same : {true, false}) {
    TLayoutKit k;
    k.Line(0, 780, {{"Kundennummer", 300}, {"K-4711", 420}});
    k.Line(0, 767, {{same ? "K-4711" : "K-9999", 300}});
    k.Line(0, 600, {{"Text ohne Bedeutung fuer die Erkennung hier", 50}});
    TTestRecognizer r(k.Build());
    r.RunLabels();
    const TeiField& f = r.Inv().Fields[fkCustomerNumber];
    EXPECT_EQ(f.Value, u"K-4711"_s) << same;
    EXPECT_TRUE(f.Rule.startsWith(u"label-right:"_s)) << f.Rule.toStdString();
    // Right: 60 + 5 + 25 + 30 = 120 (108, cap 95); below: 60 + 5 + 12 + 30 = 107, 13 behind.
    EXPECT_EQ(f.Confidence, same ? 95 : 70) << same;
  }
}

TEST(RecognizeLabels, RepeatedLineLosesExceptForBankKeys) {
  TLayoutKit k;
  // The lower two lines are the same at the same height on both pages and so count as repeated;
  // the line at 700 differs from page to page and does not.
  for (int page = 0; page < 2; ++page) {
    k.Line(page, 60, {{"Kundennummer K-1", 50}});
    k.Line(page, 40, {{"IBAN DE89 3704 0044 0532 0130 00", 50}});
    k.Line(page, 700, {{page == 0 ? "Erste Seite mit Text" : "Zweite Seite mit Text", 50}});
  }
  // A short text in front moves the body's number and IBAN into the second segment, where they
  // miss the 5 points given to a first one.
  k.Line(0, 600, {{"Lieferung", 50}, {"Kundennummer K-2", 300}});
  k.Line(0, 560, {{"Bank", 50}, {"IBAN GB82 WEST 1234 5698 7654 32", 300}});
  TTestRecognizer r(k.Build(2));
  // The test stands on this mark, hence the stop. Without it the footer's customer number would
  // reach 60 + 5 + 60 = 125 and beat the body's 120, and the failure would look like one of
  // scoring.
  ASSERT_TRUE(r.Layout().Pages()[0]->Lines().back()->Repeated);
  r.RunLabels();
  // The footer's customer number (60 + 5 - 15 + 60 = 110) falls behind the body's (60 + 60), 10
  // points behind with another value: 108, capped at 95, less 25.
  EXPECT_EQ(r.Inv().Fields[fkCustomerNumber].Value, u"K-2"_s);
  EXPECT_EQ(r.Inv().Fields[fkCustomerNumber].Confidence, 70);
  // The footer IBAN keeps its 5 points of the first segment and wins; its copy on page 2 is the
  // runner-up with the same value.
  EXPECT_EQ(r.Inv().Fields[fkIban].Value, u"DE89370400440532013000"_s);
  // The British IBAN is only 5 points behind, close enough to cost 25, but it comes third and so
  // takes nothing away.
  EXPECT_EQ(r.Inv().Fields[fkIban].Confidence, 95);
}

TEST(RecognizeLabels, TableHeaderIgnoredTableRowsLose) {
  TLayoutKit k;
  k.Line(0, 780, {{"Rechnungsnummer 111", 50}});
  k.Line(0, 700, {{"Rechnungsnummer 222", 50}});
  k.Line(0, 600, {{"Lieferdatum 05.03.2024", 50}});
  // Kept here as well as in the recognizer, because the test needs the addresses of the very lines
  // that the recognizer will read.
  std::shared_ptr<TeiDocumentLayout> layout = k.Build();
  TTestRecognizer r(layout);
  const auto& lines = layout->Pages()[0]->Lines();
  // The first set holds the table's header lines, which are passed over, the second its rows,
  // which lose points. It must be set before RunLabels, and the two lines are picked by their
  // order from the top: "111" first, then "222".
  r.SetTableLines({lines[0].get()}, {lines[1].get()});
  r.RunLabels();
  const TeiField& f = r.Inv().Fields[fkNumber];
  EXPECT_EQ(f.Value, u"222"_s);
  // 60 + 5 - 30 + 30 + 30 = 95: 85.5 rounds to the even 86, raised to 95 (no rival).
  EXPECT_EQ(f.Confidence, 95);
  // A line in neither set is read as usual, so the table lines affect nothing but themselves.
  EXPECT_EQ(r.Inv().Fields[fkDeliveryDate].Value, u"2024-03-05"_s);
}

// Parsing returns a period as one text, "2024-03-01/2024-03-31"; the label step has to split it at
// the slash and fill two fields from one label.
TEST(RecognizeLabels, PeriodFillsStartAndEnd) {
  TLayoutKit k;
  k.Line(0, 780, {{"Leistungszeitraum 01.03.2024 – 31.03.2024", 50}});
  k.Line(0, 600, {{"Sonst steht hier nur Text ohne Zahlen", 50}});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  EXPECT_EQ(r.Inv().Fields[fkPeriodStart].Value, u"2024-03-01"_s);
  EXPECT_EQ(r.Inv().Fields[fkPeriodEnd].Value, u"2024-03-31"_s);
  // Both ends come from the same match, so the end carries the rule of the start and not one of
  // its own.
  EXPECT_EQ(r.Inv().Fields[fkPeriodEnd].Rule, r.Inv().Fields[fkPeriodStart].Rule);
}

// The label asks for a date, but the words after it hold none. They are kept as payment terms
// without label and colon, and the due date stays unset.
TEST(RecognizeLabels, DueLabelWithWordsGivesPaymentTerms) {
  TLayoutKit k;
  k.Line(0, 780, {{"Fällig: innerhalb von dreißig Tagen", 50}});
  k.Line(0, 600, {{"Sonst steht hier nur Text ohne Zahlen", 50}});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  EXPECT_FALSE(r.Inv().Fields[fkDueDate].IsSet());
  EXPECT_EQ(r.Inv().Fields[fkPaymentTerms].Value, u"innerhalb von dreißig Tagen"_s);
  // A rule of its own shows that the text came in by way of the due label and not by a label for
  // payment terms.
  EXPECT_EQ(r.Inv().Fields[fkPaymentTerms].Rule, u"due-text"_s);
}

// No label stands anywhere here; the sentence is recognized by its wording and taken whole with
// its full stop.
TEST(RecognizeLabels, PaymentSentenceAlone) {
  TLayoutKit k;
  k.Line(0, 300, {{"Der Betrag wird von Ihrem Konto abgebucht.", 50}});
  k.Line(0, 600, {{"Sonst steht hier nur Text ohne Zahlen", 50}});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  const TeiField& f = r.Inv().Fields[fkPaymentTerms];
  EXPECT_EQ(f.Value, u"Der Betrag wird von Ihrem Konto abgebucht."_s);
  EXPECT_EQ(f.Rule, u"sentence"_s);
  EXPECT_EQ(f.Confidence, 78);  // 40 + 30: 63, raised by 15
}

// Neither label may find a value: the text to the right of the first is itself a label, and the
// second has nothing beside it. All fields are checked, so the text cannot slip in under another
// key either.
TEST(RecognizeLabels, ValueThatIsALabelIsNoCandidate) {
  TLayoutKit k;
  k.Line(0, 780, {{"Kundennummer", 50}, {"Bestellnummer", 200}});
  k.Line(0, 600, {{"Sonst steht hier nur Text ohne Zahlen", 50}});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  // "Bestellnummer" has no digit but is a buyer-reference-shaped text; as a label it never counts.
  for (const TeiField& f : r.Inv().Fields) EXPECT_FALSE(f.IsSet()) << f.Value.toStdString();
}

// After the document's name alone ("Invoice", "Rechnung") the number follows at once: a line of
// words that goes on to a digit names no invoice number, inline or below; the true number wins.
TEST(RecognizeLabels, DocumentWordAloneTakesOnlyTheValueRightAfterIt) {
  for (const char* line : {"Invoice Note Description 2", "Rechnung enthält 100 EUR Steuer auf Altteile"}) {
    TLayoutKit k;
    // The true number stands under a plain label in a line of its own, as the rival of the
    // sentence below that begins with the document's name.
    k.Line(0, 780, {{"Nummer", 300}, {"1234567", 420}});
    k.Line(0, 700, {{line, 50}});
    k.Line(0, 600, {{"Sonst steht hier nur Text ohne Zahlen", 50}});
    TTestRecognizer r(k.Build());
    r.RunLabels();
    EXPECT_EQ(r.Inv().Fields[fkNumber].Value, u"1234567"_s) << line;
  }
  // Here no true number competes. The second line would offer its "2" inline, and it also lies
  // right under the first one's label, so both ways have to refuse it.
  TLayoutKit k;
  k.Line(0, 780, {{"Invoice Note Description", 50}});
  k.Line(0, 767, {{"Invoice Note Description 2", 50}});
  k.Line(0, 600, {{"Sonst steht hier nur Text ohne Zahlen", 50}});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  EXPECT_FALSE(r.Inv().Fields[fkNumber].IsSet()) << r.Inv().Fields[fkNumber].Value.toStdString();
  // The counterpart, so that the rule does not go too far: a number right after the document's
  // name, or after a longer label that begins with it, is still read. Only its presence is
  // checked, not its text.
  for (const char* line : {"Invoice 4711", "Invoice No. 4711", "Rechnung Nr. RE-2024-17"}) {
    TLayoutKit one;
    one.Line(0, 780, {{line, 50}});
    one.Line(0, 600, {{"Sonst steht hier nur Text ohne Zahlen", 50}});
    TTestRecognizer same(one.Build());
    same.RunLabels();
    EXPECT_TRUE(same.Inv().Fields[fkNumber].IsSet()) << line;
  }
}

TEST(RecognizeLabels, LockedKeyIsNeverWritten) {
  TLayoutKit k;
  k.Line(0, 780, {{"Rechnungsnummer 2024-117", 50}});
  k.Line(0, 760, {{"Rechnungsdatum 05.03.2024", 50}});
  k.Line(0, 600, {{"Sonst steht hier nur Text ohne Zahlen", 50}});
  TTestRecognizer r(k.Build());
  // Must come before RunLabels. The page offers a number that would do well by itself, so keeping
  // "T-1" proves that the key is skipped and not merely outscored.
  r.Lock(fkNumber, u"T-1"_s);
  r.RunLabels();
  EXPECT_EQ(r.Inv().Fields[fkNumber].Value, u"T-1"_s);
  EXPECT_EQ(r.Inv().Fields[fkNumber].Rule, u"template"_s);
  // The lock holds for its own key only; the date in the next line is still filled.
  EXPECT_EQ(r.Inv().Fields[fkIssueDate].Value, u"2024-03-05"_s);
}

// Nothing competes with this value, and a lone candidate rises by 15, so the limit of 50 has to
// hold after that rise.
TEST(RecognizeLabels, GenericNrLabelCappedAt50) {
  TLayoutKit k;
  k.Line(0, 780, {{"Nr. 2024-117", 50}});
  k.Line(0, 600, {{"Sonst steht hier nur Text ohne Zahlen", 50}});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  EXPECT_EQ(r.Inv().Fields[fkNumber].Value, u"2024-117"_s);
  EXPECT_EQ(r.Inv().Fields[fkNumber].Confidence, 50);
}

// A compound label printed with a hyphen is the solid label.
TEST(RecognizeLabels, HyphenatedCompoundLabels) {
  TLayoutKit k;
  k.Line(0, 780, {{"Beleg-Nr", 300}, {": R87654321", 400}});
  k.Line(0, 766, {{"Beleg-Datum", 300}, {": 06.08.2013", 400}});
  // A second date close below the issue date. Its label also ends in "-Datum", but it belongs to
  // the delivery note, so 05.08. must not take the place of 06.08.
  k.Line(0, 752, {{"Lieferschein-Datum", 300}, {": 05.08.2013", 400}});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  EXPECT_EQ(r.Inv().Fields[fkIssueDate].Value, u"2013-08-06"_s);
}

// Words between a label and its colon qualify it: "Währung der Umsatzsteuerbuchung" names the
// tax's currency, the invoice's stands beside "Rechnungswährung". Alone, the qualified label is
// still read.
TEST(RecognizeLabels, QualifiedLabelLosesToTheFieldsOwn) {
  // The field's own label is printed in the first round only. The second shows that the qualified
  // label is merely weaker, not ignored.
  for (const bool own : {true, false}) {
    TLayoutKit k;
    if (own) k.Line(0, 780, {{"Rechnungswährung", 50}, {": GBP", 180}});
    k.Line(0, 766, {{"Währung der Umsatzsteuerbuchung : EUR", 50}});
    k.Line(0, 600, {{"Text ohne Bedeutung fuer die Erkennung hier", 50}});
    TTestRecognizer r(k.Build());
    r.RunLabels();
    const TeiField& f = r.Inv().Fields[fkCurrency];
    EXPECT_EQ(f.Value, own ? u"GBP"_s : u"EUR"_s) << own;
    // The labels in a rule are written with "ae" for "ä", so an expectation with the printed
    // umlaut would not match.
    EXPECT_EQ(f.Rule, own ? u"label-right:rechnungswaehrung"_s : u"label-inline:waehrung"_s) << own;
  }
}

// Labels whose value stands under their own words although the segment holds more: labels
// printed in a row, a label followed by another cell's text, a label broken at a cell's edge.
struct TLabelPlaceCase {
  const char* Name;
  // Larger tops lie higher on the page: 767 is the line below 780.
  std::vector<std::pair<double, std::vector<TLayoutKit::TSeg>>> Lines;  // top, segments
  const char* IssueDate;  // expected, "" for none
  const char* DueDate;
  // Empty where no date is expected, as the field is then never written.
  const char* Rule;  // of the issue date
};

class LabelPlace : public testing::TestWithParam<TLabelPlaceCase> {};

// A value in the label's own line goes first: "21.06.2016" inline beats the date below it. Where
// the words after the label are no date, the search goes down under the label's words, so the date
// at 121 belongs to "Invoice date" and the one at 182 to "Due date". A broken label is completed
// only by a rest at its own left edge: "Rechnungsdatu" at 150 takes the "m" at 150 but not the one
// at 170. The joined text must also be a known label, which "Rechnungsdat" with "x" is not.
const TLabelPlaceCase kLabelPlaceCases[] = {
    // "Invoice" 50..85, "number" 88..118, "Invoice" 121..156, "date" 159..179, "Due" 182..197
    {"LabelsInARow", {{780, {{"Invoice number Invoice date Due date", 50}}},
                      {767, {{"R-4711", 50}, {"18.01.2016", 121}, {"01.02.2016", 182}}}},
     "2016-01-18", "2016-02-01", "label-below:invoice date"},
    {"LabelBeforeAnotherCell", {{780, {{"Invoice date 04011000-12346-", 50}}}, {767, {{"21.06.2016", 50}}}},
     "2016-06-21", "", "label-below:invoice date"},
    // The next column's label set a little lower lies between the label and its value.
    {"OffsetCellOfTheNextColumnIsPassed",
     {{780, {{"Invoice date", 150}}}, {775, {{"Invoice number", 20}}}, {766, {{"21.06.2016", 150}}}},
     "2016-06-21", "", "label-below:invoice date"},
    {"InlineValueStaysInline", {{780, {{"Invoice date 21.06.2016", 50}}}, {767, {{"22.06.2016", 50}}}},
     "2016-06-21", "", "label-inline:invoice date"},
    {"BrokenLabel", {{780, {{"Rechnungsdatu", 150}}}, {768, {{"m", 150}}}, {756, {{"21.06.2016", 150}}}},
     "2016-06-21", "", "label-below:rechnungsdatum"},
    {"BrokenOffRestElsewhere", {{780, {{"Rechnungsdatu", 150}}}, {768, {{"m", 170}}}, {756, {{"21.06.2016", 150}}}},
     "", "", ""},
    {"RestCompletesNoLabel", {{780, {{"Rechnungsdat", 150}}}, {768, {{"x", 150}}}, {756, {{"21.06.2016", 150}}}},
     "", "", ""},
};

TEST_P(LabelPlace, ValueUnderTheLabelsWords) {
  const TLabelPlaceCase& c = GetParam();
  TLayoutKit k;
  // Each segment is placed by a call of its own, also where several share a top; bringing them
  // together into lines is left to the layout builder.
  for (const auto& [top, segs] : c.Lines)
    for (const TLayoutKit::TSeg& seg : segs) k.Line(0, top, {seg});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  EXPECT_EQ(r.Inv().Get(fkIssueDate), QString::fromUtf8(c.IssueDate));
  EXPECT_EQ(r.Inv().Get(fkDueDate), QString::fromUtf8(c.DueDate));
  // The value alone could be right for the wrong reason; the rule tells whether it was read inline
  // or below, and for a broken label that its parts were joined.
  EXPECT_EQ(r.Inv().Fields[fkIssueDate].Rule, QString::fromUtf8(c.Rule));
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelPlace, testing::ValuesIn(kLabelPlaceCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A reference its narrow cell wrapped at a hyphen: the rest right under the piece joins it,
// beside a label set at the cell's middle as under a label above.
struct TWrappedCase {
  const char* Name;
  // One segment for each top, because in these layouts the pieces of the number and the label all
  // stand at different heights.
  std::vector<std::pair<double, TLayoutKit::TSeg>> Lines;  // top, segment
  const char* BuyerReference;
};

class WrappedReference : public testing::TestWithParam<TWrappedCase> {};

// In the first row the label at 688 lies between the two pieces at 693 and 682, so the upper piece
// counts as beside it and the rest is looked for under the piece, not under the label. The pieces
// are joined without a blank and the hyphen stays: "04011000-12345-" and "03" give
// "04011000-12345-03". Without a closing hyphen "97" is not added, and a rest at 90 instead of 50
// is not either; the first piece is then kept as printed, hyphen included.
const TWrappedCase kWrappedCases[] = {
    {"BesideTheLabel", {{693, {"04011000-12345-", 140}}, {688, {"Leitweg-ID", 50}}, {682, {"03", 140}}},
     "04011000-12345-03"},
    {"UnderTheLabel", {{780, {"Leitweg-ID", 50}}, {767, {"04011000-12346-", 50}}, {756, {"97", 50}}}, "04011000-12346-97"},
    {"NoHyphenNoRest", {{780, {"Leitweg-ID", 50}}, {767, {"04011000-12346", 50}}, {756, {"97", 50}}}, "04011000-12346"},
    {"RestElsewhere", {{780, {"Leitweg-ID", 50}}, {767, {"04011000-12346-", 50}}, {756, {"97", 90}}}, "04011000-12346-"},
};

// Checks the joined text only, so the same test serves a label beside the value and one above it.
TEST_P(WrappedReference, JoinsTheRest) {
  const TWrappedCase& c = GetParam();
  TLayoutKit k;
  for (const auto& [top, seg] : c.Lines) k.Line(0, top, {seg});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  EXPECT_EQ(r.Inv().Get(fkBuyerReference), QString::fromUtf8(c.BuyerReference));
}

INSTANTIATE_TEST_SUITE_P(Cases, WrappedReference, testing::ValuesIn(kWrappedCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Two values of a form row set so close that they make one segment, under labels in a row:
// each label takes the words under it, the left one its own.
TEST(RecognizeLabels, ValueSegmentReachingInFromTheLeftCell) {
  TLayoutKit k;
  k.Line(0, 780, {{"Leitweg-ID", 50}, {"Bestellnummer", 140}, {"Währung", 230}});
  // At 5 for a character and 3 for a blank the reference covers 50 to 135 and "PO-4711" starts at
  // 138, under "Bestellnummer" at 140. The segment as a whole begins at 50, so going by its left
  // edge would leave the order reference without a value.
  k.Line(0, 767, {{"04011000-12349-88 PO-4711", 50}, {"EUR", 230}});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  EXPECT_EQ(r.Inv().Get(fkOrderReference), u"PO-4711"_s);
  // The left label must stop where the next label's words begin, or the reference would end in
  // "PO-4711".
  EXPECT_EQ(r.Inv().Get(fkBuyerReference), u"04011000-12349-88"_s);
}

// ------------------------------------------------------------------------------ language

TEST(DetectLanguage, EnglishDollarPointsGiveMonthFirstDates) {
  // Language, decimal sign and date order are settled from the whole page before a value is read.
  // That is why the total at the bottom can decide how the date near the top is understood: 5
  // March instead of 3 May.
  TLayoutKit k;
  k.Line(0, 780, {{"Invoice number INV-7", 50}});
  k.Line(0, 760, {{"Invoice date 03/05/2024", 50}});
  k.Line(0, 500, {{"Total $1,234.50", 50}});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  EXPECT_EQ(r.Inv().Language, u"en"_s);
  EXPECT_FALSE(r.Inv().DecimalComma);
  EXPECT_EQ(r.Inv().Fields[fkIssueDate].Value, u"2024-03-05"_s);
}

// A slashed date readable only one way settles the order of the others on the page.
struct TDateOrderCase {
  const char* Name;
  // The only line besides the total that changes between the rows; it supplies the evidence for or
  // against month first.
  const char* Other;  // a further line with a date
  // A dollar sign with a decimal point sets the order to month first when the dates themselves
  // decide nothing; with EUR it stays day first.
  const char* Total;
  const char* Issue;  // the issue date "11/03/2017" read
};

class SlashedDateOrder : public testing::TestWithParam<TDateOrderCase> {};

// A number above 12 can only be a day, so "11/17/2017" proves month first and "17/11/2017" day
// first, even against the dollar; both together cancel out. Otherwise nearness may decide. With
// "12/10/2017" the dates are 3 November and 10 December if the month comes first, but 11 March and
// 12 October if not. "04/04/2017" is 4 April either way, 24 days after 11 March but about seven
// months before 3 November. A date of 2015 is far from both readings and leaves the order alone.
const TDateOrderCase kDateOrderCases[] = {
    {"MonthFirstEvidence", "Paid 11/17/2017", "Total 1,234.50 EUR", "2017-11-03"},
    {"DayFirstEvidenceBeatsDollar", "Paid 17/11/2017", "Total $1,234.50", "2017-03-11"},
    {"NoEvidenceKeepsDayFirst", "Paid 12/04/2017", "Total 1,234.50 EUR", "2017-03-11"},
    {"NoEvidenceKeepsDollarRule", "Paid 11/12/2017", "Total $1,234.50", "2017-11-03"},
    {"MixedEvidenceDecidesNothing", "Paid 11/17/2017 and 17/11/2017", "Total 1,234.50 EUR", "2017-03-11"},
    // Read the other way, the dates would lie months apart.
    {"CloseDatesReadMonthFirst", "Due 12/10/2017", "Total 1,234.50 EUR", "2017-11-03"},
    {"CloseDatesReadDayFirstDespiteDollar", "Due 04/04/2017", "Total $1,234.50", "2017-03-11"},
    {"FarApartEitherWayDecidesNothing", "Contract of 05/06/2015", "Total 1,234.50 EUR", "2017-03-11"},
};

// The issue date is ambiguous by itself and the same in all rows, so a different result can only
// come from the other date or the total.
TEST_P(SlashedDateOrder, ReadsTheIssueDate) {
  const TDateOrderCase& c = GetParam();
  TLayoutKit k;
  k.Line(0, 780, {{"Invoice number INV-7", 50}});
  k.Line(0, 760, {{"Invoice date 11/03/2017", 50}});
  k.Line(0, 600, {{c.Other, 50}});
  k.Line(0, 500, {{c.Total, 50}});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  EXPECT_EQ(r.Inv().Fields[fkIssueDate].Value, QString::fromUtf8(c.Issue));
}

INSTANTIATE_TEST_SUITE_P(Cases, SlashedDateOrder, testing::ValuesIn(kDateOrderCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// These are the defaults a page without any known label falls back on: no language, decimal comma
// and day first.
TEST(DetectLanguage, NoLabelGivesCommaAndNoLanguage) {
  TLayoutKit k;
  k.Line(0, 780, {{"Ein Brief ohne jede bekannte Bezeichnung", 50}});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  EXPECT_TRUE(r.Inv().Language.isEmpty());
  EXPECT_TRUE(r.Inv().DecimalComma);
  EXPECT_FALSE(r.UsDates());
}

TEST(DetectLanguage, GermanLabelsAndPointAmountsVote) {
  TLayoutKit k;
  k.Line(0, 780, {{"Rechnungsdatum 05.03.2024", 50}});
  // The amounts carry a point before their last two digits and so speak against the comma that the
  // German label stands for. Only the decimal sign follows them; the language remains German.
  k.Line(0, 500, {{"Summe 1,234.50", 50}, {"Steuer 234.50", 300}});
  TTestRecognizer r(k.Build());
  r.RunLabels();
  EXPECT_EQ(r.Inv().Language, u"de"_s);
  EXPECT_FALSE(r.Inv().DecimalComma);  // the amounts' vote wins over the labels
}

}  // namespace
