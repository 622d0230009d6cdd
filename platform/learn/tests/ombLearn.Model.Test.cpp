// The learner: hash values, creation and start weights, learning, the stream and JSON forms with
// their refusals (including the allocation caps), half precision and the model deltas.
#include "platform/learn/ombLearn.Model.h"

#include <QBuffer>
#include <clocale>
#include <cmath>
#include <string>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// Gives every key the value 1, so these tests depend on which words are present and not on how
// strong they are.
TolFeatureList Features(std::initializer_list<const char*> AKeys)
{
  TolFeatureList list;
  for (const char* k : AKeys) list.push_back(OlFeature(QString::fromUtf8(k), 1));
  return list;
}

// Copies the value's bytes in the machine's own order. The type argument alone sets the field
// width, so callers spell it out: a plain literal 0 would otherwise write four bytes where the
// stream wants eight.
template <typename T>
void Put(QByteArray& ABytes, T AValue)
{
  ABytes.append(reinterpret_cast<const char*>(&AValue), sizeof(T));
}

// Text is a 32-bit byte count followed by the bytes without a terminator, so an empty text still
// takes four bytes.
void PutText(QByteArray& ABytes, const QByteArray& AText)
{
  Put<int32_t>(ABytes, int32_t(AText.size()));
  ABytes.append(AText);
}

// A stream header; the caller appends the rest.
QByteArray Header(const char* AMagic, int32_t ADimension, int32_t AClasses)
{
  // The explicit length 4 keeps the literal's terminator out. With the empty name and the version
  // "v" the header comes to 45 bytes: 4 + 4 + 4 + 8 + 8 + 8 + 4 + 5.
  QByteArray b(AMagic, 4);
  Put<int32_t>(b, ADimension);
  Put<int32_t>(b, AClasses);
  Put<int64_t>(b, 0);
  Put<double>(b, 0.1);
  Put<double>(b, 1e-6);
  PutText(b, "");
  PutText(b, "v");
  return b;
}

// An empty result means that the bytes loaded. Only EolError is turned into text; another
// exception type would escape and fail the test, so a refusal has to come as the learner's own
// error.
QString LoadError(const QByteArray& ABytes)
{
  TolClassifier c(16, 0);
  try {
    c.LoadFromBytes(ABytes);
  } catch (const EolError& e) {
    return e.Message();
  }
  return QString();
}

// ------------------------------------------------------------------------------ hashing

struct THashCase {
  const char* Name;
  const char* Key;
  int32_t Dimension;
  int32_t Expected;
};

class HashTest : public testing::TestWithParam<THashCase> {};

TEST_P(HashTest, Position)
{
  EXPECT_EQ(OlHashFeature(QString::fromUtf8(GetParam().Key), GetParam().Dimension), GetParam().Expected);
}

// The empty key leaves the FNV start value untouched, and its low 16 bits are 8997. "abc" keeps
// its position at half the dimension because 22347 is already below 32768. Dimensions 0 and -5
// must give the same positions as 65536.
INSTANTIATE_TEST_SUITE_P(Keys, HashTest, testing::ValuesIn(std::vector<THashCase>{
    {"Abc", "abc", 65536, 22347},
    {"Empty", "", 65536, 8997},
    {"Umlaut", "ä", 65536, 5506},
    {"AbcHalfDimension", "abc", 32768, 22347},
    {"ZeroDimension", "abc", 0, 22347},
    {"NegativeDimension", "", -5, 8997},
}), [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Hash, CaseMattersAndListsKeepDuplicates)
{
  EXPECT_NE(OlHashFeature(QStringLiteral("Abc"), 65536), OlHashFeature(QStringLiteral("abc"), 65536));
  EXPECT_TRUE(OlHashFeatures({}, 65536).empty());
  // Both entries for "x" must survive with their own values, 2 and 3. Hashing does not merge them,
  // so code that needs one value per position has to add them up itself.
  const TolHashedFeatureList h = OlHashFeatures({OlFeature("x", 2), OlFeature("x", 3)}, 100);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].Index, h[1].Index);
  EXPECT_EQ(h[1].Value, 3);
}

struct TBucketCase {
  const char* Name;
  double Value;
  std::vector<double> Thresholds;
  const char* Expected;
};

class BucketTest : public testing::TestWithParam<TBucketCase> {};

TEST_P(BucketTest, Key)
{
  EXPECT_EQ(OlBucketKey("y", GetParam().Value, GetParam().Thresholds), QString::fromUtf8(GetParam().Expected));
}

// The comparison is strictly "below", so a value equal to a threshold belongs to the next bucket:
// 10 gives b1, not b0. NaN is below nothing and ends at the count, here 2. Without thresholds the
// count is 0, hence b0 even for 1e9.
INSTANTIATE_TEST_SUITE_P(Values, BucketTest, testing::ValuesIn(std::vector<TBucketCase>{
    {"Below", 5, {10, 20, 40}, "y:b0"},
    {"OnFirst", 10, {10, 20, 40}, "y:b1"},
    {"JustBelowLast", 39.9, {10, 20, 40}, "y:b2"},
    {"OnLast", 40, {10, 20, 40}, "y:b3"},
    {"NoThresholds", 1e9, {}, "y:b0"},
    {"NotANumber", std::nan(""), {10, 20}, "y:b2"},
}), [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Prediction, ProbabilityOfUnknownClassIsZero)
{
  TolPrediction p;
  EXPECT_EQ(p.Probability("a"), 0);
  p.Scores.push_back({"a", 0.7});
  EXPECT_EQ(p.Probability("a"), 0.7);
  EXPECT_EQ(p.Probability("A"), 0);
}

// ------------------------------------------------------------------------------ classifier

struct TCreateCase {
  const char* Name;
  int32_t Dimension, Hidden;
  int32_t ExpDimension, ExpHidden;
  double ExpRate;
};

class CreateTest : public testing::TestWithParam<TCreateCase> {};

TEST_P(CreateTest, Sizes)
{
  const TCreateCase& k = GetParam();
  TolClassifier c(k.Dimension, k.Hidden);
  EXPECT_EQ(c.Dimension(), k.ExpDimension);
  EXPECT_EQ(c.Hidden(), k.ExpHidden);
  EXPECT_EQ(c.LearningRate(), k.ExpRate);
  EXPECT_EQ(c.Version(), "ombLearn/1");
}

INSTANTIATE_TEST_SUITE_P(Sizes, CreateTest, testing::ValuesIn(std::vector<TCreateCase>{
    {"Zero", 0, 0, 65536, 0, 0.1},
    {"Fifteen", 15, 0, 65536, 0, 0.1},
    {"Sixteen", 16, 0, 16, 0, 0.1},
    {"HiddenCapped", 4096, 2000, 4096, 1024, 0.05},
    {"NegativeHidden", 65536, -3, 65536, 0, 0.1},
}), [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Classifier, HiddenStartWeights)
{
  // Each class has a row of one weight per neuron and then a bias: 2 classes * (2 + 1) = 6 values,
  // with the biases at 2 and 5. The start values are fixed numbers, not random ones, which lets
  // two new models be compared exactly.
  TolClassifier c(16, 2);
  c.AddClass("a");
  c.AddClass("b");
  const std::vector<double>& w = c.Weights();
  ASSERT_EQ(w.size(), 6u);
  EXPECT_NEAR(w[0], 0.0296, 1e-12);
  EXPECT_NEAR(w[1], 0.0134, 1e-12);
  EXPECT_EQ(w[2], 0);
  EXPECT_NEAR(w[3], -0.0246, 1e-12);
  EXPECT_NEAR(w[4], -0.0408, 1e-12);
  EXPECT_EQ(w[5], 0);
}

TEST(Classifier, EmptyAndSingleClass)
{
  TolClassifier c(0, 0);
  // A model without classes must still answer, with an empty name and confidence 0. Once a single
  // class exists, it takes the whole probability, whatever its weights are.
  const TolPrediction none = c.Predict(Features({"a"}));
  EXPECT_TRUE(none.Best.isEmpty());
  EXPECT_EQ(none.Confidence, 0);
  EXPECT_TRUE(none.Scores.empty());
  c.Learn(Features({"a"}), "x", 1);
  EXPECT_EQ(c.Predict(Features({"a"})).Best, "x");
  EXPECT_EQ(c.Predict(Features({"a"})).Confidence, 1.0);
  EXPECT_EQ(c.Steps(), 1);
}

TEST(Classifier, WeightZeroAddsClassOnly)
{
  TolClassifier c(0, 0);
  c.Learn(Features({"a"}), "x", 1);
  // A weight of 0 or less registers the class but takes no step, and an empty class name is
  // dropped altogether. That is why three names and one step remain.
  c.Learn(Features({"a"}), "y", 0);
  c.Learn(Features({"a"}), "z", -1);
  c.Learn(Features({"a"}), "", 1);
  EXPECT_EQ(c.ClassNames(), QStringList({"x", "y", "z"}));
  EXPECT_EQ(c.Steps(), 1);
  // Even the one real step changes nothing: "x" was then the only class and already had
  // probability 1, so there was no error to correct.
  for (double w : c.Weights()) EXPECT_EQ(w, 0);
}

TEST(Classifier, OutOfRangeIndexesIgnored)
{
  // Valid positions are 0..15, so -1 and 16 lie just outside on either side. The second class
  // matters: with only one there would be no error to pass back, and the first layer would stay
  // zero for the wrong reason.
  TolClassifier c(16, 3);
  c.LearnHashed({{-1, 1}, {16, 1}}, "a", 1);
  c.LearnHashed({{-1, 1}, {16, 1}}, "b", 1);
  for (float w : c.W1()) EXPECT_EQ(w, 0);
}

// Sixty examples, twenty for each of k0, k1 and k2. The noise word runs with i % 7 and the class
// with i % 3, so each noise word meets all three classes and gives none of them away. Example 8 is
// k2 with "datum", "tag" and "rausch1".
std::vector<TolExample> ToyExamples()
{
  std::vector<TolExample> e;
  const char* words[][3] = {{"rechnung", "betrag", "summe"}, {"hilfe", "frage", "wie"}, {"datum", "tag", "monat"}};
  for (int i = 0; i < 60; ++i) {
    const int c = i % 3;
    auto f = std::make_shared<TolFeatureList>(Features({words[c][0], words[c][1]}));
    f->push_back(OlFeature(QStringLiteral("rausch%1").arg(i % 7), 1));
    e.push_back(OlExample(f, QStringLiteral("k%1").arg(c), 1, "test"));
  }
  return e;
}

TEST(Classifier, TrainLearnsDeterministically)
{
  for (int hidden : {0, 8}) {
    // Two models trained with equal arguments must agree to the last bit, so the comparisons below
    // have no tolerance. Anything that varies between runs, such as an unseeded shuffle, would
    // break them.
    TolClassifier a(1024, hidden), b(1024, hidden);
    a.Train(ToyExamples(), 5, 7);
    b.Train(ToyExamples(), 5, 7);
    EXPECT_EQ(a.LearningRate(), hidden ? 0.05 : 0.1);
    EXPECT_EQ(a.Weights(), b.Weights());
    EXPECT_EQ(a.W1(), b.W1());
    EXPECT_EQ(a.Evaluate(ToyExamples()), 1.0) << hidden;
    // "hilfe" is a k1 word and "datum" a k2 word. The explanation still has an entry for both, and
    // a class that the model does not know gives an empty list instead of an error.
    const auto ex = a.Explain(Features({"hilfe", "datum"}), "k1");
    ASSERT_EQ(ex.size(), 2u);
    EXPECT_EQ(ex[0].Key, "hilfe");
    EXPECT_TRUE(a.Explain(Features({"hilfe"}), "nix").empty());
  }
  TolClassifier zero(1024, 0);
  // Zero passes still means one: 60 examples give 60 steps. Evaluating an empty list must return
  // 0, not the NaN of a division by zero.
  zero.Train(ToyExamples(), 0, 1);
  EXPECT_EQ(zero.Steps(), 60);
  EXPECT_EQ(zero.Evaluate({}), 0);
}

TEST(Classifier, ResetHiddenPredictsLikeNew)
{
  TolClassifier a(64, 4), fresh(64, 4);
  a.Train(ToyExamples(), 3, 1);
  // The classes go in by the trained model's order because the start weights depend on the row, as
  // HiddenStartWeights shows. Reset keeps the class list, otherwise Scores.front() below would
  // read an empty vector.
  for (const QString& n : a.ClassNames()) fresh.AddClass(n);
  a.Reset();
  EXPECT_EQ(a.Steps(), 0);
  const TolHashedFeatureList f = OlHashFeatures(Features({"hilfe"}), 64);
  EXPECT_EQ(a.PredictHashed(f).Scores.front().Probability, fresh.PredictHashed(f).Scores.front().Probability);
}

// ------------------------------------------------------------------------------ stream

TEST(Stream, RoundTripExact)
{
  for (int hidden : {0, 6}) {
    TolClassifier a(512, hidden);
    a.SetName("modell ä");
    a.Train(ToyExamples(), 4, 3);
    // Built with another dimension and no hidden layer on purpose: loading has to replace the
    // sizes and arrays, not just fill those already there.
    TolClassifier b(16, 0);
    b.LoadFromBytes(a.SaveToBytes());
    EXPECT_EQ(b.Hidden(), hidden);
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(b.Steps(), a.Steps());
    EXPECT_EQ(b.Weights(), a.Weights());
    EXPECT_EQ(b.W1(), a.W1());
    const TolClassifier c = a.Clone();
    // Exact comparison is intended. A clone holds the same numbers and has to do the same
    // arithmetic in the same order.
    for (const TolExample& e : ToyExamples()) {
      const TolPrediction p = a.Predict(*e.Features), q = c.Predict(*e.Features);
      ASSERT_EQ(p.Best, q.Best);
      ASSERT_EQ(p.Confidence, q.Confidence);
    }
  }
}

TEST(Stream, EmptyLinearModelBytes)
{
  TolClassifier c(65536, 0);
  c.SetVersion("");
  // The version field is the last one and takes five bytes, four for the length and one for "v".
  // Cutting it leaves 40 bytes, and the empty text brings the expected stream to 44.
  QByteArray expected = Header("OLM1", 65536, 0);
  // Header() writes version "v"; rebuild with an empty version.
  expected.chop(5);
  PutText(expected, "");
  EXPECT_EQ(c.SaveToBytes(), expected);
}

struct TStreamCase {
  const char* Name;
  QByteArray Bytes;
  const char* Message;  // empty: loads
};

// The OLM2 form puts the neuron count right behind the common header. Nothing follows here, so a
// complaint about the neurons proves that the count is checked before more is read.
QByteArray HiddenStream(int32_t ADimension, int32_t AHidden)
{
  QByteArray b = Header("OLM2", ADimension, 0);
  Put<int32_t>(b, AHidden);
  return b;
}

// Each class is a name, an entry count and pairs of position and weight. At dimension 16 a row
// holds 17 weights, the last being the bias, so positions 0..16 are valid. All entries written
// here share the one position APos.
QByteArray ClassStream(std::initializer_list<const char*> ANames, int32_t AEntries = 0, int32_t APos = 0)
{
  QByteArray b = Header("OLM1", 16, int32_t(ANames.size()));
  for (const char* n : ANames) {
    PutText(b, n);
    Put<int32_t>(b, AEntries);
    for (int32_t i = 0; i < AEntries; ++i) {
      Put<int32_t>(b, APos);
      Put<double>(b, 1.5);
    }
  }
  return b;
}

// With a single neuron, one float stands before the row count and one float follows the row
// number. Only one row is written whatever ARows says, so the case with 17 rows has to fail on the
// count itself.
QByteArray HiddenRows(int32_t ARows, int32_t AFirstRow)
{
  QByteArray b = HiddenStream(16, 1);
  Put<float>(b, 0.01f);
  Put<int32_t>(b, ARows);
  Put<int32_t>(b, AFirstRow);
  Put<float>(b, 1.0f);
  return b;
}

QByteArray LongName()
{
  QByteArray b("OLM1", 4);
  Put<int32_t>(b, 16);
  Put<int32_t>(b, 0);
  Put<int64_t>(b, 0);
  Put<double>(b, 0.1);
  Put<double>(b, 1e-6);
  // 1048577 is one more than 1024 * 1024. No text bytes follow, so the expected message about the
  // text, and not the one about a short file, shows that the length is checked before anything is
  // read or allocated.
  Put<int32_t>(b, 1048577);
  return b;
}

class StreamRefusal : public testing::TestWithParam<TStreamCase> {};

TEST_P(StreamRefusal, Message)
{
  EXPECT_EQ(LoadError(GetParam().Bytes), QString::fromUtf8(GetParam().Message));
}

// Sizes that pass alone can still be refused together: 16777216 * 1024 is 2^34 first-layer
// weights, asked for by a file of a few dozen bytes. A row may announce at most 17 entries at
// dimension 16. A stray position inside an entry, 17 or -1, is skipped and the file still loads,
// whereas a row number of 16 in the hidden layer is refused.
INSTANTIATE_TEST_SUITE_P(Streams, StreamRefusal, testing::ValuesIn(std::vector<TStreamCase>{
    {"MagicOLM3", Header("OLM3", 16, 0), "ombLearn: keine Modelldatei (Kennung)."},
    {"Dimension15", Header("OLM1", 15, 0), "ombLearn: Modelldatei beschädigt (Dimension)."},
    {"Dimension16777217", Header("OLM1", 16777217, 0), "ombLearn: Modelldatei beschädigt (Dimension)."},
    {"Classes10001", Header("OLM1", 16, 10001), "ombLearn: Modelldatei beschädigt (Klassen)."},
    {"Hidden0", HiddenStream(16, 0), "ombLearn: Modelldatei beschädigt (Neuronen)."},
    {"Hidden1025", HiddenStream(16, 1025), "ombLearn: Modelldatei beschädigt (Neuronen)."},
    {"HiddenTimesDimensionOverCap", HiddenStream(16777216, 1024), "ombLearn: Modelldatei beschädigt (Neuronen)."},
    {"ClassesTimesRowOverCap", Header("OLM1", 16777216, 10000), "ombLearn: Modelldatei beschädigt (Klassen)."},
    {"ClassTwice", ClassStream({"a", "a"}), "ombLearn: Modelldatei beschädigt (Klassen)."},
    {"EmptyClassName", ClassStream({""}), "ombLearn: Modelldatei beschädigt (Klassen)."},
    {"EntryCountOverRow", ClassStream({"a"}, 18), "ombLearn: Modelldatei beschädigt (Gewichte)."},
    {"EntryAtRowLengthSkipped", ClassStream({"a"}, 1, 17), ""},
    {"EntryNegativeSkipped", ClassStream({"a"}, 1, -1), ""},
    {"Truncated", Header("OLM1", 16, 1), "ombLearn: Modelldatei zu kurz."},
    {"RowsOverDimension", HiddenRows(17, 0), "ombLearn: Modelldatei beschädigt (Schicht 1)."},
    {"RowOutsideDimension", HiddenRows(1, 16), "ombLearn: Modelldatei beschädigt (Schicht 1, Zeile)."},
    {"HiddenRowLoads", HiddenRows(1, 15), ""},
    {"TextOverMebibyte", LongName(), "ombLearn: Modelldatei beschädigt (Text)."},
}), [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ------------------------------------------------------------------------------ JSON

TEST(Json, NewLinearModel)
{
  // The whole text is compared, so key order, missing spaces and the form 1E-6 all count. Adding a
  // field to the JSON means changing this expectation too.
  TolClassifier c(65536, 0);
  c.SetName("x");
  EXPECT_EQ(c.ToJson(), "{\"format\":\"ombLearn/1\",\"name\":\"x\",\"version\":\"ombLearn/1\",\"dimension\":65536,"
                        "\"hidden\":0,\"steps\":0,\"learning_rate\":0.1,\"l2\":1E-6,\"classes\":[],\"weights\":{}}");
}

TEST(Json, NumbersIgnoreTheLocale)
{
  // Copied into a std::string because a later setlocale call may overwrite the buffer behind the
  // returned pointer.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
  TolClassifier c(16, 0);
  c.SetLearningRate(0.25);
  c.Learn({OlFeature("a", 1)}, "a", 1);
  c.Learn({OlFeature("a", 1)}, "b", 1);
  const QString json = c.ToJson();
  // Restored before the checks, so that a failing one cannot leave the German locale behind for
  // the tests that follow in this process.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_TRUE(json.contains("\"learning_rate\":0.25,")) << json.toStdString();
  EXPECT_FALSE(json.contains(QLatin1Char(',') + QString("5,")));
}

TEST(Json, EscapesAndReadsBack)
{
  TolClassifier c(16, 0);
  c.Learn(Features({"a"}), QStringLiteral("Größe\t\"x\""), 1);
  // The second class gives the model an error to learn from; with one class the weights would all
  // be zero and comparing them would prove little.
  c.Learn(Features({"b"}), QStringLiteral("z"), 1);
  const QString json = c.ToJson();
  EXPECT_TRUE(json.contains("Gr\\u00F6\\u00DFe\\t\\\"x\\\"")) << json.toStdString();
  TolClassifier d(16, 0);
  d.LoadFromJson(json);
  EXPECT_EQ(d.ClassNames(), c.ClassNames());
  EXPECT_EQ(d.Weights(), c.Weights());
}

struct TJsonCase {
  const char* Name;
  const char* Json;
  const char* Message;
  int32_t Dimension, Hidden;
};

class JsonLoad : public testing::TestWithParam<TJsonCase> {};

TEST_P(JsonLoad, Result)
{
  // Starts with three neurons so that JSON without a "hidden" entry must set the count back to 0.
  // Keeping the old value would fail the cases that expect 0.
  TolClassifier c(16, 3);
  QString message;
  try {
    c.LoadFromJson(QString::fromUtf8(GetParam().Json));
  } catch (const EolError& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, QString::fromUtf8(GetParam().Message));
  // Sizes are compared only after a successful load, so the zeros in the refused cases are mere
  // fillers.
  if (message.isEmpty()) {
    EXPECT_EQ(c.Dimension(), GetParam().Dimension);
    EXPECT_EQ(c.Hidden(), GetParam().Hidden);
  }
}

// JSON is more lenient than the stream about single sizes: dimension 8 becomes 65536 and 5000
// neurons become 1024, where the stream refuses 15 and 1025. Sizes that would need huge arrays are
// refused here too, such as three classes at dimension 16777216, about 50 million weights. The
// digit behind "ombLearn/" is not compared, so 7 loads.
INSTANTIATE_TEST_SUITE_P(Texts, JsonLoad, testing::ValuesIn(std::vector<TJsonCase>{
    {"EmptyObject", "{}", "ombLearn: Modell-JSON ohne Formatkennung.", 0, 0},
    {"EmptyArray", "[]", "ombLearn: Modell-JSON ungültig.", 0, 0},
    {"NotJson", "modell", "ombLearn: Modell-JSON ungültig.", 0, 0},
    {"OtherFormatDigit", "{\"format\":\"ombLearn/7\"}", "", 65536, 0},
    {"Hidden5000", "{\"format\":\"ombLearn/1\",\"dimension\":64,\"hidden\":5000}", "", 64, 1024},
    {"Dimension8", "{\"format\":\"ombLearn/1\",\"dimension\":8}", "", 65536, 0},
    {"DimensionHuge", "{\"format\":\"ombLearn/1\",\"dimension\":2000000000}",
     "ombLearn: Modelldatei beschädigt (Dimension).", 0, 0},
    {"HiddenOverCap", "{\"format\":\"ombLearn/1\",\"dimension\":16777216,\"hidden\":1024}",
     "ombLearn: Modelldatei beschädigt (Neuronen).", 0, 0},
    {"ClassesOverCap", "{\"format\":\"ombLearn/1\",\"dimension\":16777216,\"classes\":[\"a\",\"b\",\"c\"]}",
     "ombLearn: Modelldatei beschädigt (Klassen).", 0, 0},
    {"B1NotNumber", "{\"format\":\"ombLearn/1\",\"dimension\":16,\"hidden\":2,\"b1\":[\"x\"]}",
     "ombLearn: Modell-JSON ungültig (Typ).", 0, 0},
}), [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Json, HiddenRoundsToFivePlaces)
{
  TolClassifier a(64, 4);
  a.Train(ToyExamples(), 3, 5);
  TolClassifier b(16, 0);
  b.LoadFromJson(a.ToJson());
  ASSERT_EQ(b.W1().size(), a.W1().size());
  // First-layer weights are written with five decimal places, 0.123456 as 0.12346, so a JSON round
  // trip loses precision that the stream keeps. The expectation rounds in double and narrows to
  // float last, as a different order could miss by one bit.
  for (size_t k = 0; k < a.W1().size(); ++k)
    EXPECT_EQ(b.W1()[k], float(std::nearbyint(double(a.W1()[k]) * 1e5) / 1e5));
  for (size_t k = 0; k < a.Weights().size(); ++k) EXPECT_NEAR(b.Weights()[k], a.Weights()[k], 1e-14);
}

// ------------------------------------------------------------------------------ half and deltas

struct THalfCase {
  const char* Name;
  float Value;
  uint16_t Half;
};

class HalfTest : public testing::TestWithParam<THalfCase> {};

TEST_P(HalfTest, Encode) { EXPECT_EQ(OlFloatToHalf(GetParam().Value), GetParam().Half); }

// -2.5 is -1.25 * 2^1: sign 0x8000, exponent field 16 as 0x4000 and fraction 256 as 0x0100,
// together 0xC100. 65520 lies halfway between 65504 and 65536, and rounding up carries into the
// exponent, giving the infinity pattern, while 70000 stops at the largest finite half.
INSTANTIATE_TEST_SUITE_P(Values, HalfTest, testing::ValuesIn(std::vector<THalfCase>{
    {"One", 1.0f, 0x3C00},
    {"MinusTwoAndAHalf", -2.5f, 0xC100},
    {"PointOne", 0.1f, 0x2E66},
    {"Saturates", 70000.0f, 0x7BFF},
    {"Tiny", 1e-8f, 0x0000},
    {"CarryIntoInfinity", 65520.0f, 0x7C00},
    {"NegativeZero", -0.0f, 0x8000},
}), [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Half, Decode)
{
  // 0x2E66 has exponent field 11 and fraction 614, so it is (1 + 614 / 1024) / 16. The infinity
  // pattern decodes to NaN, and 0x0001 is the smallest half above zero, 2^-24.
  EXPECT_EQ(OlHalfToDouble(0x2E66), 0.0999755859375);
  EXPECT_TRUE(std::isnan(OlHalfToDouble(0x7C00)));
  EXPECT_EQ(OlHalfToDouble(0x0001), std::ldexp(1.0, -24));
}

// Two classes at dimension 16 make 34 weights in one flat array: 0..16 for "a" and 17..33 for "b".
// Index 20 is therefore position 3 of "b".
QString LinearJson(std::initializer_list<std::pair<int, double>> AWeights, int ADimension = 16)
{
  TolClassifier c(ADimension, 0);
  c.AddClass("a");
  c.AddClass("b");
  for (const auto& [i, v] : AWeights) c.Weights()[size_t(i)] = v;
  return c.ToJson();
}

TEST(Delta, SingleWeight)
{
  QString ix, vx;
  int32_t n = 0;
  double norm = 0;
  ASSERT_TRUE(OlBuildDelta(LinearJson({}), LinearJson({{5, 1.0}}), 0, 0, ix, vx, n, norm));
  // Indexes travel as 32-bit and values as 16-bit little-endian numbers, so 1.0, which is 0x3C00,
  // appears as the bytes 00 3C.
  EXPECT_EQ(QByteArray::fromBase64(ix.toLatin1()), QByteArray("\x05\x00\x00\x00", 4));
  EXPECT_EQ(QByteArray::fromBase64(vx.toLatin1()), QByteArray("\x00\x3C", 2));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(norm, 1);
}

TEST(Delta, NothingToSend)
{
  // The outputs start with leftovers to show that a call returning false clears them as well.
  QString ix = "x", vx = "x";
  int32_t n = 9;
  double norm = 9;
  EXPECT_FALSE(OlBuildDelta(LinearJson({{1, 2}}), LinearJson({{1, 2}}), 0, 0, ix, vx, n, norm));
  EXPECT_TRUE(ix.isEmpty() && vx.isEmpty() && n == 0 && norm == 0);
  // A change of 0.00009 is too small to send and 0.0002 is enough. Models of different dimension
  // have no common index, so they give no delta even when all weights are zero.
  EXPECT_FALSE(OlBuildDelta(LinearJson({}), LinearJson({{1, 0.00009}}), 0, 0, ix, vx, n, norm));
  EXPECT_TRUE(OlBuildDelta(LinearJson({}), LinearJson({{1, 0.0002}}), 0, 0, ix, vx, n, norm));
  EXPECT_FALSE(OlBuildDelta(LinearJson({}), LinearJson({}, 32), 0, 0, ix, vx, n, norm));
}

TEST(Delta, MaxEntriesAndNorm)
{
  QString ix, vx;
  int32_t n = 0;
  double norm = 0;
  // With room for one entry the largest change by absolute value wins: -3 at index 20 (0x14) beats
  // 2 and 1.
  ASSERT_TRUE(OlBuildDelta(LinearJson({}), LinearJson({{1, 1}, {20, -3}, {3, 2}}), 1, 0, ix, vx, n, norm));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(QByteArray::fromBase64(ix.toLatin1()), QByteArray("\x14\x00\x00\x00", 4));
  // 19.8 = |(11.88, 15.84)| halved to 9.9.
  ASSERT_TRUE(OlBuildDelta(LinearJson({}), LinearJson({{1, 11.88}, {2, 15.84}}), 0, 9.9, ix, vx, n, norm));
  EXPECT_NEAR(norm, 9.9, 0.01);
}

struct TApplyCase {
  const char* Name;
  QByteArray Indexes, Values;
  double MaxNorm;
  const char* Error;
};

QByteArray Halfs(std::initializer_list<float> AValues)
{
  QByteArray b;
  for (float v : AValues) Put<uint16_t>(b, OlFloatToHalf(v));
  return b;
}

QByteArray Indexes(std::initializer_list<uint32_t> AValues)
{
  QByteArray b;
  for (uint32_t v : AValues) Put<uint32_t>(b, v);
  return b;
}

class ApplyTest : public testing::TestWithParam<TApplyCase> {};

TEST_P(ApplyTest, Error)
{
  QString json, error;
  int32_t n = 0;
  const bool ok = OlApplyDelta(LinearJson({}), QString::fromLatin1(GetParam().Indexes.toBase64()),
                               QString::fromLatin1(GetParam().Values.toBase64()), "", GetParam().MaxNorm, json, n, error);
  // The error text, the result and the output JSON must agree: a refused delta leaves no
  // half-patched model behind.
  EXPECT_EQ(error, QString::fromUtf8(GetParam().Error));
  EXPECT_EQ(ok, error.isEmpty());
  EXPECT_EQ(json.isEmpty(), !ok);
}

INSTANTIATE_TEST_SUITE_P(Deltas, ApplyTest, testing::ValuesIn(std::vector<TApplyCase>{
    {"Empty", {}, {}, 0, "Delta unvollständig"},
    {"CountsDiffer", Indexes({1, 2}), Halfs({1}), 0, "Delta unvollständig"},
    {"EqualIndexes", Indexes({1, 1}), Halfs({1, 1}), 0, "Delta passt nicht zum Grundmodell"},
    {"IndexAtWeightCount", Indexes({34}), Halfs({1}), 0, "Delta passt nicht zum Grundmodell"},
    {"Infinite", Indexes({1}), Halfs({65520}), 0, "Delta passt nicht zum Grundmodell"},
    {"TooLarge", Indexes({1}), Halfs({10.5f}), 10, "Delta zu groß"},
    {"NoLimit", Indexes({1}), Halfs({10.5f}), 0, ""},
    {"LastWeight", Indexes({33}), Halfs({1}), 0, ""},
}), [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Delta, BadBase64)
{
  QString json, error;
  int32_t n = 0;
  // "AAA=" is valid Base64 for two bytes, so the refusal can only come from the index text.
  EXPECT_FALSE(OlApplyDelta(LinearJson({}), "!!!", "AAA=", "", 0, json, n, error));
  EXPECT_EQ(error, "Delta nicht lesbar (Base64)");
}

TEST(Delta, HiddenRoundTrip)
{
  TolClassifier base(64, 4);
  base.AddClass("k0");
  base.AddClass("k1");
  base.AddClass("k2");
  TolClassifier model = TolClassifier(64, 4);
  // The model starts from the base's JSON, so both sides share the same rounded numbers. The
  // classes were added before training in the order k0, k1, k2, so training adds no row and each
  // index means the same weight in both.
  model.LoadFromJson(base.ToJson());
  model.Train(ToyExamples(), 2, 9);
  const QString baseJson = base.ToJson(), modelJson = model.ToJson();
  QString ix, vx, out, error;
  int32_t n = 0, applied = 0;
  double norm = 0;
  ASSERT_TRUE(OlBuildDelta(baseJson, modelJson, 0, 0, ix, vx, n, norm));
  ASSERT_TRUE(OlApplyDelta(baseJson, ix, vx, "neu", 0, out, applied, error)) << error.toStdString();
  EXPECT_EQ(applied, n);
  TolClassifier patched(16, 0), target(16, 0);
  patched.LoadFromJson(out);
  target.LoadFromJson(modelJson);
  EXPECT_EQ(patched.Version(), "neu");
  // The allowance has two parts: 1e-4 for changes too small to be sent, and a share of the weight
  // for rounding to half precision. A weight of 2 may be off by about 0.002.
  for (size_t k = 0; k < target.Weights().size(); ++k)
    EXPECT_NEAR(patched.Weights()[k], target.Weights()[k], 1e-4 + std::fabs(target.Weights()[k]) / 1024);
  for (size_t k = 0; k < target.W1().size(); ++k)
    EXPECT_NEAR(patched.W1()[k], target.W1()[k], 1e-4 + std::fabs(target.W1()[k]) / 1024);
}

}  // namespace
