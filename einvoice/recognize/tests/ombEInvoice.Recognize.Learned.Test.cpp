// The field learner's suggestions: where they may replace rule values, and that a learner's
// failure reaches the caller of the recognizer without a result.
#include "einvoice/recognize/tests/ombEInvoice.RecognizeTestKit.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// The test keeps the returned shared pointer while the recognizer holds the same object, so flags
// set on it later still take effect and its call record can be read after the run. Each rule gives
// a feature key, the field to suggest and the probability.
std::shared_ptr<TScriptedLearner> Learner(std::vector<TScriptedLearner::TRule> ARules) {
  auto l = std::make_shared<TScriptedLearner>();
  l->Rules = std::move(ARules);
  return l;
}

// One page: a heading, a date segment and an amount segment.
std::unique_ptr<TeiDocumentLayout> DateAndAmount(const char* AAmount = "119,00") {
  // The heading carries neither a date nor an amount, which leaves one segment on the page for a
  // "wert:datum" rule and one for a "wert:betrag" rule.
  TLayoutKit k;
  k.Line(0, 800, {{"Ein Lieferant mit einer langen Zeile Text", 50}});
  k.Line(0, 760, {{"Datum", 300}, {"05.03.2024", 420}});
  k.Line(0, 300, {{"Summe", 300}, {AAmount, 480}});
  return k.Build();
}

// The first half sets the baseline for the tests below: with no learner RunLearned fills nothing
// from this page, so a field found set there comes from the learner or from the test itself.
TEST(LearnedFields, NoLearnerOrNotReadyChangesNothing) {
  TTestRecognizer none(DateAndAmount());
  none.RunLearned();
  for (const TeiField& f : none.Inv().Fields) EXPECT_FALSE(f.IsSet());
  auto learner = Learner({{u"wert:datum"_s, u"issueDate"_s, 0.9}});
  learner->IsReady = false;
  TTestRecognizer r(DateAndAmount(), learner);
  r.RunLearned();
  // Readiness is checked before anything is asked. The rule at 0.9 would otherwise set the issue
  // date.
  EXPECT_EQ(learner->Calls, 0);
  for (const TeiField& f : r.Inv().Fields) EXPECT_FALSE(f.IsSet());
}

TEST(LearnedFields, SuggestionFrom60Percent) {
  // One value below the limit, one exactly on it and one whose percentage ends in a half.
  for (const double p : {0.55, 0.6, 0.745}) {
    TTestRecognizer r(DateAndAmount(), Learner({{u"wert:datum"_s, u"issueDate"_s, p}}));
    r.RunLearned();
    const TeiField& f = r.Inv().Fields[fkIssueDate];
    if (p < 0.6) {
      EXPECT_FALSE(f.IsSet());
      continue;
    }
    EXPECT_EQ(f.Value, u"2024-03-05"_s);
    EXPECT_EQ(f.Rule, u"learned"_s);
    // 0.745 must give 74, not 75: the half is not rounded up. Comparing doubles with == is sound
    // here because both sides come from the same literal 0.6.
    EXPECT_EQ(f.Confidence, p == 0.6 ? 60 : 74);
    EXPECT_EQ(f.SourceText, u"Datum  05.03.2024"_s);
  }
}

TEST(LearnedFields, ReplacesOnlyWeakRuleValuesNeverLockedOnes) {
  // The limit for the existing value is tested at its edge: a rule value at 60 stays, one at 59
  // gives way to the suggestion at 0.8.
  for (const int confidence : {60, 59}) {
    TTestRecognizer r(DateAndAmount(), Learner({{u"wert:datum"_s, u"issueDate"_s, 0.8}}));
    r.SetRecognized(fkIssueDate, u"2024-01-01"_s, confidence);
    r.RunLearned();
    EXPECT_EQ(r.Inv().Fields[fkIssueDate].Value, confidence == 60 ? u"2024-01-01"_s : u"2024-03-05"_s);
  }
  TTestRecognizer locked(DateAndAmount(), Learner({{u"wert:datum"_s, u"issueDate"_s, 0.8}}));
  locked.Lock(fkIssueDate, u"2024-01-01"_s);
  // A confidence of 10 would make the value replaceable by the limit above, so only the lock can
  // keep it.
  locked.Inv().Fields[fkIssueDate].Confidence = 10;
  locked.RunLearned();
  EXPECT_EQ(locked.Inv().Fields[fkIssueDate].Value, u"2024-01-01"_s);
}

// The net total 100 and the tax 19 require 119. The gross total of 118 at confidence 40 is weak
// and gives way to 119,00, but 120,00 does not fit the sum and is refused even at 0.9, so the weak
// 118 stays.
TEST(LearnedFields, WeakGrossTotalReplacedOnlyByAnAgreeingValue) {
  for (const char* amount : {"119,00", "120,00"}) {
    TTestRecognizer r(DateAndAmount(amount), Learner({{u"wert:betrag"_s, u"grossTotal"_s, 0.9}}));
    r.SetRecognized(fkNetTotal, u"100"_s, 90);
    r.SetRecognized(fkTaxTotal, u"19"_s, 90);
    r.SetRecognized(fkGrossTotal, u"118"_s, 40);
    r.RunLearned();
    EXPECT_EQ(r.Inv().Fields[fkGrossTotal].Value, std::string(amount) == "119,00" ? u"119"_s : u"118"_s) << amount;
  }
}

TEST(LearnedFields, PayableOnlyWhenUnset) {
  for (const bool set : {true, false}) {
    TTestRecognizer r(DateAndAmount(), Learner({{u"wert:betrag"_s, u"payable"_s, 0.9}}));
    // At 30 this value is weak enough to be replaced in the issue date's case; for the payable
    // amount any value already set blocks the suggestion.
    if (set) r.SetRecognized(fkPayable, u"7"_s, 30);
    r.RunLearned();
    EXPECT_EQ(r.Inv().Fields[fkPayable].Value, set ? u"7"_s : u"119"_s);
  }
}

TEST(LearnedFields, ThirdPageNeverAsked) {
  TLayoutKit k;
  for (int page = 0; page < 3; ++page) k.Line(page, 700 - 50 * page, {{"Seite", 50}, {"Zeile 1", 300}});
  auto learner = Learner({});
  TTestRecognizer r(k.Build(3), learner);
  r.RunLearned();
  // This has to be an ASSERT, because the next statement reads the second entry of Asked. Two
  // calls for three pages of the same shape mean the last page was skipped.
  ASSERT_EQ(learner->Calls, 2);
  EXPECT_TRUE(std::any_of(learner->Asked[1].begin(), learner->Asked[1].end(),
                          [](const TolFeature& f) { return f.Key == u"seite:weitere"_s; }));
}

TEST(LearnedFields, LabelStepTakesModelCandidatesFrom50PercentButNoTotals) {
  // 0.55 is too low for RunLearned but enough for the label step, while the net total is refused
  // despite 0.99.
  TTestRecognizer r(DateAndAmount(), Learner({{u"wert:datum"_s, u"deliveryDate"_s, 0.55},
                                              {u"wert:betrag"_s, u"netTotal"_s, 0.99}}));
  r.RunLabels();
  const TeiField& f = r.Inv().Fields[fkDeliveryDate];
  EXPECT_EQ(f.Value, u"2024-03-05"_s);
  EXPECT_EQ(f.Rule, u"model:55"_s);
  EXPECT_EQ(f.Confidence, 91);  // 55 + 30 = 85: 76.5 rounds to 76, raised by 15
  EXPECT_FALSE(r.Inv().Fields[fkNetTotal].IsSet());
}

TEST(RecognizerFrame, LearnerThatRaisesReachesTheCallerWithoutResult) {
  const auto layout = DateAndAmount();
  auto learner = Learner({});
  learner->Throw = true;
  std::unique_ptr<TeiExtractedInvoice> result;
  // The assignment sits inside the macro, so a throw leaves result null, which the next check
  // relies on.
  EXPECT_THROW(result = EiRecognize(*layout, nullptr, nullptr, learner, nullptr), EolError);
  EXPECT_FALSE(result);
  // Shows that the learner was really reached, so the error is not from an earlier step.
  EXPECT_GT(learner->Calls, 0);
}

// The in-process classifier, trained on the segments of a few invoices of one supplier, finds
// the number of a new invoice of that supplier.
TEST(LearnedFields, ClassifierBehindTheLearnerInterface) {
  // Labels and positions are identical in every invoice; only the three values differ.
  const auto invoice = [](const char* ANumber, const char* ADate, const char* AAmount) {
    TLayoutKit k;
    k.Line(0, 800, {{"Muster Lieferant GmbH", 50}});
    k.Line(0, 760, {{"Beleg-Kennung", 330}, {ANumber, 450}});
    k.Line(0, 745, {{"Ausgestellt", 330}, {ADate, 450}});
    k.Line(0, 300, {{"Zu zahlen", 330}, {AAmount, 480}});
    return k.Build();
  };
  auto learner = std::make_shared<TClassifierLearner>();
  std::vector<TolExample> examples;
  const char* samples[][3] = {{"A-1001", "05.03.2024", "119,00"}, {"A-1050", "17.04.2024", "1.234,50"},
                              {"A-1102", "02.05.2024", "87,10"},  {"A-1177", "30.06.2024", "4,99"}};
  for (const auto& s : samples) {
    // This recognizer has no learner; it only supplies the layout and the features of each
    // segment.
    TTestRecognizer r(invoice(s[0], s[1], s[2]));
    for (const auto& line : r.Layout().Pages()[0]->Lines()) {
      for (int j = 0; j < int(line->Segments.size()); ++j) {
        const QString text = line->Segments[size_t(j)].Text;
        // A segment is classed by its exact text: "A-1001" becomes number, while its label
        // "Beleg-Kennung" and the heading fall to "sonst".
        const QString cls = text == QLatin1String(s[0]) ? u"number"_s
                            : text == QLatin1String(s[1]) ? u"issueDate"_s
                            : text == QLatin1String(s[2]) ? u"payable"_s
                                                          : u"sonst"_s;
        examples.push_back(OlExample(std::make_shared<TolFeatureList>(r.FeaturesOf(*line, j)), cls, 1, {}));
      }
    }
  }
  learner->Model.Train(examples, 200, 7);
  ASSERT_TRUE(learner->Ready());

  // None of these three values occurs in the training samples, so the model cannot succeed by
  // remembering texts.
  TTestRecognizer r(invoice("A-2024", "11.11.2024", "77,00"), learner);
  r.RunLearned();
  EXPECT_EQ(r.Inv().Fields[fkNumber].Value, u"A-2024"_s);
  EXPECT_EQ(r.Inv().Fields[fkNumber].Rule, u"learned"_s);
  EXPECT_EQ(r.Inv().Fields[fkIssueDate].Value, u"2024-11-11"_s);
  EXPECT_EQ(r.Inv().Fields[fkPayable].Value, u"77"_s);
}

}  // namespace
