// Issue date fallbacks and the due date from payment terms in German, English and French.
#include "einvoice/recognize/tests/ombEInvoice.Recognize.StepFixture.h"

#include <gtest/gtest.h>

namespace {

struct TTermsCase {
  const char* Name;
  const char* Terms;
  // Stands for the whole expectation of a row. An empty string means no due date may be set, as
  // for the 365-day terms.
  const char* Due;  // empty: none
  // Compared only when Due is not empty, so the rule of a row without a date is left blank.
  const char* Rule;
};

class DueDateTest : public testing::TestWithParam<TTermsCase> {};

// Issue date 2024-05-03 throughout.
const TTermsCase kTermsCases[] = {
    {"DeDiscountThenNet", "Zahlbar innerhalb 14 Tagen 2 % Skonto, 30 Tage netto", "2024-06-02", "terms-days"},
    {"DeNetBeatsLargerCount", "14 Tage netto, bei Zahlung nach 60 Tagen 2 % Aufschlag", "2024-05-17", "terms-days"},
    {"DeLargestCount", "zahlbar innerhalb von 10 oder 20 Tagen", "2024-05-23", "terms-days"},
    {"DeTooLong", "zahlbar in 365 Tagen", "", ""},
    {"DeImmediate", "Zahlung sofort ohne Abzug", "2024-05-03", "terms-immediate"},
    {"DeImmediateWithDays", "sofort, spätestens 14 Tage", "2024-05-17", "terms-days"},
    {"DeFixedDate", "Bitte überweisen Sie den Betrag bis zum 31.05.2024", "2024-05-31", "terms-date"},
    {"DeMonthName", "Zahlbar bis 15. Juni 2024 ohne Abzug", "2024-06-15", "terms-date"},
    {"DeSameDateSkipped", "Rechnung vom 03.05.2024, zahlbar in 10 Tagen", "2024-05-13", "terms-days"},
    {"DeEarlierDateSkipped", "Lieferung 01.05.2024, zahlbar sofort", "2024-05-03", "terms-immediate"},
    {"EnNetDays", "Payment terms: Net 30 days", "2024-06-02", "terms-days"},
    {"EnDiscount", "2% discount if paid within 10 days, 30 days net", "2024-06-02", "terms-days"},
    {"EnFixedDate", "Payment is due by 2024-05-20", "2024-05-20", "terms-date"},
    {"EnOnReceipt", "Payment due upon receipt", "2024-05-03", "terms-immediate"},
    {"FrDays", "Paiement à 45 jours", "2024-06-17", "terms-days"},
    {"FrDiscountAndNet", "Escompte 2 % à 8 jours, 30 jours net", "2024-06-02", "terms-days"},
    {"FrFixedDate", "Date d'échéance : 15/06/2024", "2024-06-15", "terms-date"},
};

// Day counts are added to the issue date: 30 days from 2024-05-03 give 2024-06-02 and 45 days give
// 2024-06-17. A count marked as net beats a larger one, so 14 days net wins over 60. Without such
// a mark the largest count wins, so "10 oder 20" gives 2024-05-23. A date in the text counts only
// if it is later than the issue date.
TEST_P(DueDateTest, FromRecognisedTerms) {
  // The page holds nothing but the title, so a due date can only come from the preset terms.
  const auto layout = LayoutOfPieces({{0, "Rechnung", 50, 700}});
  TStepRecognizer r(*layout);
  r.Preset(fkIssueDate, "2024-05-03");
  r.Preset(fkPaymentTerms, QString::fromUtf8(GetParam().Terms), "sentence", 78);
  r.RecognizeDueDate();
  // QString compares null and empty strings as equal, so a row with an empty Due passes whichever
  // of the two an unset field returns.
  EXPECT_EQ(r.Value(fkDueDate), QString::fromUtf8(GetParam().Due));
  if (*GetParam().Due) {
    EXPECT_EQ(r.Field(fkDueDate).Rule, QString::fromUtf8(GetParam().Rule));
  }
}

// The row's Name becomes part of the test name. Google Test accepts only letters, digits and
// underscores there, and a name may occur once per suite.
INSTANTIATE_TEST_SUITE_P(Terms, DueDateTest, testing::ValuesIn(kTermsCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The two sources give different dates, so the result shows which one was read: the manual 30 days
// would lead to 2024-06-02, the page's 10 days lead to 2024-05-13.
TEST(DueDate, ManualTermsAreNotUsedButPageLinesAre) {
  const auto layout = LayoutOfPieces({{0, "Rechnung", 50, 700}, {0, "Zahlbar innerhalb 10 Tagen", 50, 300}});
  TStepRecognizer r(*layout);
  r.Preset(fkIssueDate, "2024-05-03");
  r.Inv().SetManual(fkPaymentTerms, "30 Tage netto");
  r.RecognizeDueDate();
  EXPECT_EQ(r.Value(fkDueDate), "2024-05-13");
  // The field must also point back to the page on which the terms were found; pages count from 0.
  EXPECT_EQ(r.Field(fkDueDate).Source.Page, 0);
}

// The step fills a gap and does not overwrite. The 10 days on the page would give 2024-05-13, but
// the due date that is already set remains.
TEST(DueDate, LabelledDueDateStays) {
  const auto layout = LayoutOfPieces({{0, "Zahlbar innerhalb 10 Tagen", 50, 300}});
  TStepRecognizer r(*layout);
  r.Preset(fkIssueDate, "2024-05-03");
  r.Preset(fkDueDate, "2024-07-01");
  r.RecognizeDueDate();
  EXPECT_EQ(r.Value(fkDueDate), "2024-07-01");
}

// The delivery date stands higher on the page and comes first in reading order, yet the date in
// the number's own line is taken. The rule name and the confidence of 75 pin down which fallback
// was used.
TEST(IssueDate, DateAfterTheNumberWins) {
  const auto layout = LayoutOfPieces({{0, "Lieferung 01.05.2024", 50, 720}, {0, "Rechnung Nr. 4711 vom 03.05.2024", 50, 700}});
  TStepRecognizer r(*layout);
  r.Preset(fkNumber, "4711", "label-inline:rechnung nr", 95, LineWith(*layout, "4711"));
  r.RecognizeIssueDate();
  EXPECT_EQ(r.Value(fkIssueDate), "2024-05-03");
  EXPECT_EQ(r.Field(fkIssueDate).Rule, "number-date");
  EXPECT_EQ(r.Field(fkIssueDate).Confidence, 75);
}

// A line below the number counts only if it holds a single date that is not labelled as something
// else. Two dates form a period and "Lieferung" marks a delivery, so both of these leave the issue
// date empty.
TEST(IssueDate, DateOnTheLineBelowTheNumber) {
  const struct {
    const char* Below;
    const char* Date;
  } cases[] = {{"vom 05.03.2018", "2018-03-05"}, {"vom 05.03.2018 bis 31.03.2018", ""}, {"Lieferung 05.03.2018", ""}};
  for (const auto& c : cases) {
    const auto layout = LayoutOfPieces({{0, "Gutschrift (Selbst ausgestellte Rechnung) Nr. 471102", 50, 720}, {0, c.Below, 50, 700}});
    TStepRecognizer r(*layout);
    r.Preset(fkNumber, "471102", "heading-number", 80, LineWith(*layout, "471102"));
    r.RecognizeIssueDate();
    // Names the failing line in the messages of the expectations that follow, since all cases
    // share one test.
    SCOPED_TRACE(c.Below);
    EXPECT_EQ(r.Value(fkIssueDate), QString::fromUtf8(c.Date));
    if (*c.Date) {
      EXPECT_EQ(r.Field(fkIssueDate).Rule, "number-date");
    }
  }
}

// Two dates in one heading leave open which is the issue date, so neither is taken. The search
// goes on to the next heading, whose date stands in a separate piece at the same height.
TEST(IssueDate, HeadingWithTwoDatesIsSkippedForTheNextHeading) {
  const auto layout = LayoutOfPieces({{0, "RECHNUNG 12.03.2024 / Lieferung 10.03.2024", 50, 720},
                                      {0, "Rechnung", 50, 700}, {0, "14.03.2024", 300, 700}});
  TStepRecognizer r(*layout);
  r.RecognizeIssueDate();
  EXPECT_EQ(r.Value(fkIssueDate), "2024-03-14");
  EXPECT_EQ(r.Field(fkIssueDate).Rule, "heading-date");
  EXPECT_EQ(r.Field(fkIssueDate).Confidence, 62);
}

// Page index 1 is the second page, so its heading date is ignored. The delivery date is the weaker
// substitute and gets 40, less than the 62 of a date beside a heading or the 75 of one beside the
// number.
TEST(IssueDate, HeadingOnPageTwoIsNotUsedDeliveryDateIs) {
  const auto layout = LayoutOfPieces({{0, "Seite eins mit Text", 50, 700}, {1, "Rechnung 14.03.2024", 50, 700}}, 2);
  TStepRecognizer r(*layout);
  r.Preset(fkDeliveryDate, "2024-03-10");
  r.RecognizeIssueDate();
  EXPECT_EQ(r.Value(fkIssueDate), "2024-03-10");
  EXPECT_EQ(r.Field(fkIssueDate).Rule, "delivery-date");
  EXPECT_EQ(r.Field(fkIssueDate).Confidence, 40);
}

// Read as a regular expression, (A+1)*2 would also match A12 on the lower line, whose date is
// 2024-05-04. Taken literally, the number occurs only in the upper line.
TEST(IssueDate, NumberWithPatternCharactersIsTakenLiterally) {
  const auto layout = LayoutOfPieces({{0, "Rechnung Nr. (A+1)*2 vom 03.05.2024", 50, 700}, {0, "A12 vom 04.05.2024", 50, 600}});
  TStepRecognizer r(*layout);
  r.Preset(fkNumber, "(A+1)*2", "label-inline:rechnung nr", 95, LineWith(*layout, "(A+1)"));
  r.RecognizeIssueDate();
  EXPECT_EQ(r.Value(fkIssueDate), "2024-05-03");
  // A number with a lone surrogate (broken page text): no exception, whatever the pattern makes of it.
  TStepRecognizer broken(*layout);
  broken.Preset(fkNumber, QString(QChar(0xD800)) + "1", "label-inline:rechnung nr", 95, LineWith(*layout, "(A+1)"));
  EXPECT_NO_THROW(broken.RecognizeIssueDate());
}

}  // namespace
