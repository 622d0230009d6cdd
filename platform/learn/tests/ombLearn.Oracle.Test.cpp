// The learner against outside judges: Python's own FNV-1a on random keys, jq on the model JSON,
// numpy's float16 on random values, a Python decoder of a delta, and scikit-learn's
// SGDClassifier on Debian's package descriptions hashed into exactly the same features.
#include "platform/learn/ombLearn.Model.h"

#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace {

// Debian's interpreter, the one its python3-numpy and python3-sklearn packages serve.
const QString kPython = QStringLiteral("/usr/bin/python3");

// The script goes in through -c, which leaves standard input free for the data. Extra arguments
// start at sys.argv[1] in the script.
TFvToolResult Python(const char* AScript, const QByteArray& AStdin, const QStringList& AArgs = {})
{
  return FvTestRunTool(kPython, QStringList{QStringLiteral("-c"), QString::fromUtf8(AScript)} + AArgs,
                       AStdin, 600000);
}

// Really imports the module in a new interpreter, so a package that is installed but broken counts
// as missing too.
bool HasPythonModule(const char* AModule)
{
  return FvTestRunTool(kPython, {QStringLiteral("-c"), QStringLiteral("import %1").arg(QLatin1String(AModule))})
             .ExitCode == 0;
}

// ------------------------------------------------------------------------------ hashing

const char* kFnvScript = R"(
import sys
out = []
for key in sys.stdin.buffer.read().split(b'\n')[:-1]:
    h = 0xcbf29ce484222325
    for b in key:
        h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
    out.append('%d %d' % (h, h % 65536))
print('\n'.join(out))
)";

TEST(Oracle, HashMatchesPythonOnRandomKeys)
{
  if (!QFile::exists(kPython)) FV_TEST_MISSING("python3 missing");
  // The fixed seed gives the same keys on each run, so a key that fails can be examined again.
  std::mt19937 rnd(91);
  QStringList keys;
  QByteArray input;
  for (int i = 0; i < 100000; ++i) {
    QString key;
    // Length 0 is allowed, so empty keys occur as empty lines. The script's [:-1] drops just the
    // piece behind the last line break and keeps them.
    const int length = int(rnd() % 12);
    for (int k = 0; k < length; ++k) {
      char32_t cp;
      switch (rnd() % 4) {
        case 0: cp = U' ' + rnd() % 95; break;                // ASCII
        case 1: cp = 0xA0 + rnd() % 0x700; break;             // Latin, Greek, Cyrillic
        // The ranges end at 0x79F and, in the next case, at 0xCFFF, below the surrogates that
        // start at 0xD800. No range contains a line break, which would split one key into two
        // lines and shift all later results.
        case 2: cp = 0x3000 + rnd() % 0xA000; break;          // CJK and more (no surrogates)
        default: cp = 0x10000 + rnd() % 0x10000; break;       // beyond the BMP
      }
      // A code point beyond 0xFFFF becomes two units in the QString but four bytes in UTF-8.
      // Hashing the string's units instead of its UTF-8 bytes would fail on such keys.
      key += QString::fromUcs4(&cp, 1);
    }
    keys.append(key);
    input += key.toUtf8() + '\n';
  }
  const TFvToolResult r = Python(kFnvScript, input);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QList<QByteArray> lines = r.Stdout.trimmed().split('\n');
  // Checked before the loop, because it reads both lists by the same index.
  ASSERT_EQ(lines.size(), keys.size());
  for (qsizetype i = 0; i < keys.size(); ++i) {
    const QList<QByteArray> parts = lines[i].split(' ');
    // The full hash is compared first, so a failure here points to the hash itself and one on the
    // next line to the reduction to 65536.
    ASSERT_EQ(OlFnv1a64(keys[i]), parts[0].toULongLong()) << keys[i].toStdString();
    ASSERT_EQ(OlHashFeature(keys[i], 65536), parts[1].toInt()) << keys[i].toStdString();
  }
}

// ------------------------------------------------------------------------------ JSON via jq

TEST(Oracle, ModelJsonParsesWithJq)
{
  FV_REQUIRE_TOOL("jq");
  TolClassifier c(64, 3);
  c.SetName(QStringLiteral("Prüfung \"1\""));
  c.Learn({OlFeature("a", 1), OlFeature("b", 0.5)}, QStringLiteral("Größe"), 1);
  c.Learn({OlFeature("c", 1)}, QStringLiteral("日付"), 1);
  c.Learn({OlFeature("a", 1)}, QStringLiteral("\x01tab\t"), 1);
  const QByteArray json = c.ToJson().toLatin1();
  // The JSON must be pure ASCII. A raw "ö" would be caught here. A raw CJK character would already
  // be lost in toLatin1 and would show up in the comparison of the class names instead.
  for (char ch : json) ASSERT_LT(uint8_t(ch), 0x80);
  // jq's keys_unsorted keeps the order of the text, so this also checks that the weights come in
  // the order of the classes; keys would sort them.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("jq"), {QStringLiteral("-c"),
      QStringLiteral("[.format,.name,.dimension,.hidden,.steps,.classes,(.b1|length),(.w1|keys|length),(.weights|keys_unsorted)]")}, json);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  // Counts the first-layer rows with at least one weight other than zero, stopping at the first
  // hit so that a row counts once. The JSON lists only such rows, and jq's count of the w1 keys
  // has to match.
  int rows = 0;
  for (int d = 0; d < 64; ++d)
    for (int j = 0; j < 3; ++j)
      if (c.W1()[size_t(d * 3 + j)] != 0) {
        ++rows;
        break;
      }
  const QString expected = QStringLiteral(
      "[\"ombLearn/1\",\"Prüfung \\\"1\\\"\",64,3,3,[\"Größe\",\"日付\",\"\\u0001tab\\t\"],3,%1,"
      "[\"Größe\",\"日付\",\"\\u0001tab\\t\"]]").arg(rows);
  EXPECT_EQ(QString::fromUtf8(r.Stdout.trimmed()), expected);
  TolClassifier back(16, 0);
  back.LoadFromJson(QString::fromLatin1(json));
  EXPECT_EQ(back.ClassNames(), c.ClassNames());
  EXPECT_EQ(back.Name(), c.Name());
  for (size_t k = 0; k < c.W1().size(); ++k)
    EXPECT_EQ(back.W1()[k], float(std::nearbyint(double(c.W1()[k]) * 1e5) / 1e5));
}

// ------------------------------------------------------------------------------ half precision

const char* kHalfScript = R"(
import sys, numpy as np
v = np.frombuffer(sys.stdin.buffer.read(), dtype='<f4')
sys.stdout.buffer.write(v.astype(np.float16).view('<u2').tobytes())
)";

// Sends the floats as raw memory and gets two bytes back for each. The script reads them as
// little-endian, so this relies on a little-endian machine.
QByteArray NumpyHalfs(const std::vector<float>& AValues)
{
  const TFvToolResult r = Python(kHalfScript, QByteArray(reinterpret_cast<const char*>(AValues.data()),
                                                         qsizetype(AValues.size() * sizeof(float))));
  // An EXPECT, because gtest's ASSERT macros work only in functions that return void. Callers
  // therefore check the size of the result before they index it.
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  return r.Stdout;
}

// A float has 23 fraction bits and a normal half 10, so 13 bits are dropped. The value is an exact
// tie when those bits are 0x1000, half of their range of 0x2000. This holds only in the normal
// half range, as smaller values lose more bits.
bool IsTie(float AValue)
{
  uint32_t bits;
  std::memcpy(&bits, &AValue, 4);
  return (bits & 0x1FFFu) == 0x1000u;
}

struct TTieCase {
  const char* Name;
  float Value;
  uint16_t Ours;   // halves away from zero
  uint16_t Numpy;  // halves to even
};

// Exact ties between two halves: where the lower neighbour is even the two roundings part.
const TTieCase kTies[] = {
    {"OnePlusHalfStep", 1.0f + 0x1p-11f, 0x3C01, 0x3C00},
    {"MinusOnePlusHalfStep", -(1.0f + 0x1p-11f), 0xBC01, 0xBC00},
    {"OnePlusThreeHalfSteps", 1.0f + 3 * 0x1p-11f, 0x3C02, 0x3C02},
    {"SmallestNormalTie", 0x1p-14f + 0x1p-25f, 0x0401, 0x0400},
    {"LargeTie", 2049.0f, 0x6801, 0x6800},
};

class HalfTie : public testing::TestWithParam<TTieCase> {};

// 1 + 2^-11 lies midway between 0x3C00 and 0x3C01: numpy picks the even 0x3C00, OlFloatToHalf the
// one further from zero. For 1 + 3 * 2^-11 the even neighbour is also the outer one, so both give
// 0x3C02. Near 2049 the halves are 2 apart, which makes an odd integer a tie.
TEST_P(HalfTie, RoundsAwayFromZero)
{
  if (!HasPythonModule("numpy")) FV_TEST_MISSING("python3-numpy missing");
  ASSERT_TRUE(IsTie(GetParam().Value));
  EXPECT_EQ(OlFloatToHalf(GetParam().Value), GetParam().Ours);
  const QByteArray n = NumpyHalfs({GetParam().Value});
  ASSERT_EQ(n.size(), 2);
  // Joins the two bytes low byte first, matching the '<u2' in the script whatever the byte order
  // of this machine.
  EXPECT_EQ(uint16_t(uint8_t(n[0]) | uint8_t(n[1]) << 8), GetParam().Numpy);
}

INSTANTIATE_TEST_SUITE_P(Ties, HalfTie, testing::ValuesIn(kTies), [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Oracle, HalfMatchesNumpyOnAMillionValues)
{
  if (!HasPythonModule("numpy")) FV_TEST_MISSING("python3-numpy missing");
  // Random bit patterns across the normal half range (2^-14 .. just below 65504), plus ties.
  std::mt19937 rnd(16);
  std::vector<float> values;
  values.reserve(1000000);
  while (values.size() < 1000000) {
    // The mask keeps sign and fraction and leaves the exponent free for 113..142, which stands for
    // 2^-14 to 2^15. Smaller values would be subnormal halves, where IsTie does not apply.
    uint32_t bits = (rnd() & 0x807FFFFFu) | ((113u + rnd() % 30u) << 23);
    if (values.size() % 10 == 0) bits = (bits & ~0x1FFFu) | 0x1000u;  // an exact tie
    float v;
    std::memcpy(&v, &bits, 4);
    // The largest exponent reaches up to 65536. Values from 65504 on are left out because rounding
    // near the limit follows other rules, as the Saturates case of HalfTest shows.
    if (std::fabs(v) >= 65504.0f) continue;
    values.push_back(v);
  }
  const QByteArray n = NumpyHalfs(values);
  ASSERT_EQ(size_t(n.size()), values.size() * 2);
  size_t ties = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const uint16_t theirs = uint16_t(uint8_t(n[qsizetype(2 * i)]) | uint8_t(n[qsizetype(2 * i + 1)]) << 8);
    const uint16_t ours = OlFloatToHalf(values[i]);
    if (ours == theirs) continue;
    ASSERT_TRUE(IsTie(values[i])) << values[i];
    // Adding 1 to the pattern moves away from zero for both signs, since the sign is a separate
    // bit: 0xBC01 is further out than 0xBC00.
    ASSERT_EQ(ours, theirs + 1) << values[i];  // one step further from zero
    ++ties;
  }
  // Guards the test itself. Every tenth value is a made tie, 100000 in all, and about half of them
  // have an even lower neighbour and must differ. A count near zero would mean that ties were not
  // tested.
  EXPECT_GT(ties, 10000u);
}

// ------------------------------------------------------------------------------ delta in Python

const char* kDeltaScript = R"(
import base64, struct, sys, math
ix = base64.b64decode(sys.argv[1], validate=True)
vx = base64.b64decode(sys.argv[2], validate=True)
idx = struct.unpack('<%dI' % (len(ix) // 4), ix)
val = struct.unpack('<%de' % (len(vx) // 2), vx)
assert list(idx) == sorted(set(idx))
print(math.sqrt(sum(v * v for v in val)))
for i, v in zip(idx, val):
    print(i, repr(v))
)";

TEST(Oracle, ScaledDeltaDecodesInPython)
{
  if (!QFile::exists(kPython)) FV_TEST_MISSING("python3 missing");
  TolClassifier base(32, 0), model(32, 0);
  base.AddClass("a");
  base.AddClass("b");
  model.LoadFromJson(base.ToJson());
  std::mt19937 rnd(3);
  // The cast to int comes before the subtraction, since the generator's unsigned result would wrap
  // below 1000. The weights run from -20 to 19.98 in steps of 0.02, and 66 of them give a norm far
  // above 9.9, so scaling has to happen.
  for (double& w : model.Weights()) w = (int(rnd() % 2000) - 1000) / 50.0;
  QString ix, vx;
  int32_t count = 0;
  double norm = 0;
  ASSERT_TRUE(OlBuildDelta(base.ToJson(), model.ToJson(), 0, 9.9, ix, vx, count, norm));
  const TFvToolResult r = Python(kDeltaScript, {}, {ix, vx});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QList<QByteArray> lines = r.Stdout.trimmed().split('\n');
  // The script prints the norm first and then one line per entry, hence count + 1. It also asserts
  // that the indexes are ascending and distinct, so a delta in the wrong order ends with a
  // non-zero exit code.
  ASSERT_EQ(lines.size(), count + 1);
  // The tight tolerance holds because the reported norm is that of the values after rounding to
  // half precision, the same ones that Python decodes. Against the requested 9.9 that rounding
  // shows, so the next line allows 0.01.
  EXPECT_NEAR(lines[0].toDouble(), norm, 1e-12);
  EXPECT_NEAR(norm, 9.9, 0.01);
  // The scale is 9.9 / (unscaled norm); each decoded value is the scaled change to half precision.
  double unscaled = 0;
  // The base is a new linear model with all weights zero, so the model's weights are themselves
  // the changes.
  for (double w : model.Weights()) unscaled += w * w;
  const double scale = 9.9 / std::sqrt(unscaled);
  QString json, error;
  int32_t applied = 0;
  // The limit of 10 leaves a little room above 9.9, so that rounding to half precision cannot push
  // the delta over it.
  ASSERT_TRUE(OlApplyDelta(base.ToJson(), ix, vx, "", 10, json, applied, error));
  TolClassifier patched(16, 0);
  patched.LoadFromJson(json);
  for (qsizetype k = 1; k < lines.size(); ++k) {
    const QList<QByteArray> p = lines[k].split(' ');
    const size_t i = p[0].toULongLong();
    const double v = p[1].toDouble();
    EXPECT_NEAR(v, model.Weights()[i] * scale, std::fabs(model.Weights()[i] * scale) / 1024 + 1e-7);
    // Exact, because adding the decoded value to a base weight of zero changes no bit and the JSON
    // must keep it.
    EXPECT_EQ(patched.Weights()[i], v);
  }
}

// ------------------------------------------------------------------------------ real learning

struct TDataSet {
  std::vector<TolExample> Train, Test;
};

// Debian package descriptions as word features, labelled by their section (the ten largest).
TDataSet PackageDescriptions()
{
  TDataSet set;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("apt-cache"), {QStringLiteral("dumpavail")});
  // Returns an empty set when the tool fails; the size check in the test then reports it.
  if (r.ExitCode != 0) return set;
  // The map is ordered by name, so the examples come out in the same order however the tool lists
  // the packages. Of several entries with the same name the first one is kept.
  QMap<QString, QPair<QString, QString>> packages;  // name -> (section, description)
  QString name, section, description;
  bool inDescription = false;
  QList<QByteArray> lines = r.Stdout.split('\n');
  // A package is stored only when an empty line follows, so one is added in case the output ends
  // without it.
  lines.append(QByteArray());
  for (const QByteArray& raw : lines) {
    const QString line = QString::fromUtf8(raw);
    if (line.isEmpty()) {  // end of a package's paragraph
      if (!name.isEmpty() && !section.isEmpty() && !description.isEmpty() && !packages.contains(name))
        packages.insert(name, {section, description});
      name.clear();
      section.clear();
      description.clear();
      inDescription = false;
      continue;
    }
    // Continuation lines start with a space. That space stays in the text and separates the last
    // word of one line from the first of the next. Continuations of other fields fall through and
    // match nothing.
    if (inDescription && line.startsWith(QLatin1Char(' '))) {
      description += line;
      continue;
    }
    inDescription = false;
    // For the section only the part behind the last slash counts, so "contrib/net" and "net"
    // become the same class.
    if (line.startsWith(QLatin1String("Package: "))) name = line.mid(9);
    else if (line.startsWith(QLatin1String("Section: "))) section = line.mid(9).section(QLatin1Char('/'), -1);
    else if (line.startsWith(QLatin1String("Description: "))) {
      description = line.mid(13);
      inDescription = true;
    }
  }
  QMap<QString, int> counts;
  for (const auto& p : packages) ++counts[p.first];
  QList<QPair<int, QString>> ranked;
  // Counts are stored negated, so an ascending sort puts the largest section first and orders
  // equal ones by name. The choice of the ten is thus repeatable.
  for (auto it = counts.begin(); it != counts.end(); ++it) ranked.append({-it.value(), it.key()});
  std::sort(ranked.begin(), ranked.end());
  QStringList top;
  for (qsizetype i = 0; i < std::min<qsizetype>(10, ranked.size()); ++i) top.append(ranked[i].second);
  // Matches the separators, not the words: each run of characters that are neither letters nor
  // digits.
  static const QRegularExpression kWord(QStringLiteral("[^\\p{L}\\p{N}]+"));
  // Counts only the packages that are kept. Numbers 4, 9, 14 and so on go to the test set, so one
  // example in five is held back from training.
  int index = 0;
  for (auto it = packages.begin(); it != packages.end(); ++it) {
    if (!top.contains(it.value().first)) continue;
    auto features = std::make_shared<TolFeatureList>();
    // Each word counts once per description, so the features say which words occur and not how
    // often.
    QStringList seen;
    for (const QString& w : it.value().second.toLower().split(kWord, Qt::SkipEmptyParts)) {
      if (w.size() < 2 || seen.contains(w)) continue;
      seen.append(w);
      features->push_back(OlFeature(QStringLiteral("w:") + w, 1));
    }
    (index++ % 5 == 4 ? set.Test : set.Train).push_back(OlExample(features, it.value().first, 1, "apt"));
  }
  return set;
}

// The same hashed features as svmlight text, colliding positions summed.
QByteArray SvmLight(const std::vector<TolExample>& AExamples, const QStringList& AClasses, int32_t ADimension)
{
  QByteArray out;
  for (const TolExample& e : AExamples) {
    // The map adds up values that share a position and yields the positions in ascending order.
    // They are written from 1 on, as usual in svmlight files, so position 0 becomes 1.
    QMap<int32_t, double> row;
    for (const TolHashedFeature& h : OlHashFeatures(*e.Features, ADimension)) row[h.Index] += h.Value;
    out += QByteArray::number(AClasses.indexOf(e.ClassName));
    for (auto it = row.begin(); it != row.end(); ++it)
      out += ' ' + QByteArray::number(it.key() + 1) + ':' + QByteArray::number(it.value());
    out += '\n';
  }
  return out;
}

const char* kSklearnScript = R"(
import sys
from sklearn.datasets import load_svmlight_file
from sklearn.linear_model import SGDClassifier
n = int(sys.argv[3])
Xtr, ytr = load_svmlight_file(sys.argv[1], n_features=n)
Xte, yte = load_svmlight_file(sys.argv[2], n_features=n)
clf = SGDClassifier(loss="log_loss", max_iter=12, tol=None, random_state=7)
clf.fit(Xtr, ytr)
print(clf.score(Xte, yte))
)";

TEST(Oracle, LearnsPackageSectionsLikeSklearn)
{
  FV_REQUIRE_TOOL("apt-cache");
  if (!HasPythonModule("sklearn")) FV_TEST_MISSING("python3-sklearn missing");
  const TDataSet data = PackageDescriptions();
  // A thin or missing package list would make the accuracies below meaningless, so the test fails
  // here instead.
  ASSERT_GT(data.Train.size(), 2000u);
  const int32_t dimension = 32768;
  TolClassifier linear(dimension, 0);
  // Twelve passes and the number 7 match max_iter and random_state in the script. There tol=None
  // stops scikit-learn from ending early, so both sides see the data equally often.
  linear.Train(data.Train, 12, 7);
  const double ours = linear.Evaluate(data.Test);
  TolClassifier hidden(dimension, 32);
  hidden.Train(data.Train, 12, 7);
  const double oursHidden = hidden.Evaluate(data.Test);

  const QString dir = FvTestTempDir();
  // Both files take their class numbers from this one list; separate lists could give the same
  // section different numbers in training and test.
  const QStringList classes = linear.ClassNames();
  for (const auto& [file, examples] : {std::pair{QStringLiteral("/train.svm"), &data.Train},
                                       std::pair{QStringLiteral("/test.svm"), &data.Test}}) {
    // The file closes at the end of each round, which writes out buffered data before Python opens
    // it.
    QFile f(dir + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(SvmLight(*examples, classes, dimension));
  }
  const TFvToolResult r = Python(kSklearnScript, {}, {dir + "/train.svm", dir + "/test.svm", QString::number(dimension)});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const double theirs = r.Stdout.trimmed().toDouble();
  std::printf("package sections: %zu train, %zu test; accuracy ours linear %.4f, hidden %.4f, sklearn %.4f\n",
              data.Train.size(), data.Test.size(), ours, oursHidden, theirs);
  // The margin is one-sided: up to two percentage points worse than scikit-learn passes, and any
  // better result does too.
  EXPECT_GE(ours, theirs - 0.02);
  EXPECT_GE(oursHidden, theirs - 0.02);
  // A loaded stream predicts bit for bit as the trained model.
  TolClassifier loaded(16, 0);
  // The target starts as a small linear model, so the hidden layer and the dimension must both
  // come from the stream.
  loaded.LoadFromBytes(hidden.SaveToBytes());
  for (size_t i = 0; i < std::min<size_t>(500, data.Test.size()); ++i) {
    const TolPrediction a = hidden.Predict(*data.Test[i].Features), b = loaded.Predict(*data.Test[i].Features);
    ASSERT_EQ(a.Best, b.Best);
    ASSERT_EQ(a.Confidence, b.Confidence);
  }
}

}  // namespace
