/*
 * Trains and applies a softmax classifier over hashed features, either linear or with one hidden
 * layer when FHidden is above 0, and stores it as a binary stream or as JSON. Features become
 * indexes below FDimension; each class owns a row of RowLength weights in FWeights, with the bias
 * last. EnsureClass must create a class's row before a training step uses it. Loaders check the
 * sizes first, then set FDimension and FHidden, call InitHidden and add the classes. The delta
 * functions at the end compare or change models loaded from JSON, with all weights numbered in one
 * sequence.
 */
#include "platform/learn/ombLearn.Model.h"

#include "platform/rtl/FvRtl.Json.h"

#include <QBuffer>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <cstring>

namespace {

// Throws for every damaged part of a model, named by AWhat. Marked noreturn, so code after a
// failed check may rely on the checked value.
[[noreturn]] void Fail(const char* AWhat)
{
  throw EolError(QStringLiteral("ombLearn: Modelldatei beschädigt (%1).").arg(QLatin1String(AWhat)));
}

// The caps shared by every loader, checked before anything is allocated.
void CheckDimension(int64_t ADimension)
{
  if (ADimension < 16 || ADimension > kOlMaxDimension) Fail("Dimension");
}

void CheckHidden(int64_t ADimension, int64_t AHidden)
{
  // The bound on AHidden is tested before the product is formed, and the product is 64 bits wide,
  // so it cannot overflow. CheckDimension has to run first for the same reason.
  if (AHidden < 0 || AHidden > kOlMaxHidden || ADimension * AHidden > kOlMaxWeights) Fail("Neuronen");
}

void CheckClasses(int64_t AClasses, int64_t ARowLength)
{
  // ARowLength includes the bias: hidden size plus 1, or dimension plus 1 for a linear model. The
  // cap is on the whole weight matrix, not on one row.
  if (AClasses < 0 || AClasses > kOlMaxClasses || AClasses * ARowLength > kOlMaxWeights) Fail("Klassen");
}

// A sort key that keeps the order strict and weak: NaN goes last. Scores that differ by at most
// 1e-12 (relative) may come in either order, so a plain comparison serves.
double SortKey(double AValue) { return std::isnan(AValue) ? -HUGE_VAL : AValue; }

// ------------------------------------------------------------------------------ stream I/O

class TWriter {
public:
  explicit TWriter(QIODevice& AStream) : FStream(AStream) {}
  void Raw(const void* AData, qint64 ASize)
  {
    // A partial write counts as failure too, since everything after it would be shifted.
    if (FStream.write(static_cast<const char*>(AData), ASize) != ASize)
      throw EolError(QStringLiteral("ombLearn: Schreiben fehlgeschlagen: %1").arg(FStream.errorString()));
  }
  template <typename T>
  void Value(T AValue)
  {
    // Little-endian hosts only (x86-64, arm64); the bytes are the file's.
    Raw(&AValue, sizeof(T));
  }
  // Stored as a 32-bit byte count and UTF-8 without a terminator: "ä" becomes 02 00 00 00 C3 A4.
  void Text(const QString& AText)
  {
    const QByteArray u = AText.toUtf8();
    Value<int32_t>(int32_t(u.size()));
    Raw(u.constData(), u.size());
  }
  qint64 Pos() const { return FStream.pos(); }
  // Fills in a count that is known only once its entries are written. It needs a seekable device
  // and returns to the old position, so that the next write continues behind the entries.
  void PatchInt32(qint64 APos, int32_t AValue)
  {
    const qint64 end = FStream.pos();
    if (!FStream.seek(APos)) throw EolError(QStringLiteral("ombLearn: Datenstrom nicht positionierbar."));
    Value<int32_t>(AValue);
    FStream.seek(end);
  }

private:
  QIODevice& FStream;
};

class TReader {
public:
  explicit TReader(QIODevice& AStream) : FStream(AStream) {}
  void Raw(void* AData, qint64 ASize)
  {
    if (FStream.read(static_cast<char*>(AData), ASize) != ASize)
      throw EolError(QStringLiteral("ombLearn: Modelldatei zu kurz."));
  }
  template <typename T>
  T Value()
  {
    T v;
    Raw(&v, sizeof(T));
    return v;
  }
  QString Text()
  {
    const int32_t n = Value<int32_t>();
    // The length comes from the file, so it is bounded to 1 MiB before the buffer is allocated.
    if (n < 0 || n > 1048576) Fail("Text");
    QByteArray u(n, Qt::Uninitialized);
    Raw(u.data(), n);
    return QString::fromUtf8(u);
  }

private:
  QIODevice& FStream;
};

// ------------------------------------------------------------------------------ JSON numbers

// General notation, 15 significant digits, "E" exponent without "+" or leading zeros, and
// ".0" for a whole number, so every number reads back as a float.
TFvJsonValue JsonFloat(double AValue)
{
  // JSON has no NaN or infinity, so null takes their place. When read back, a null learning_rate
  // or l2 gives the default, a null in weights is skipped, and one in b1 or w1 is an error.
  if (!std::isfinite(AValue)) return TFvJsonValue::Null();
  // QString::number ignores the C locale, which a Qt program sets from the environment.
  QString t = QString::number(AValue, 'G', 15);
  // Rebuilds the exponent: 1E-06 becomes 1E-6 and 1E+20 becomes 1E20.
  const qsizetype e = t.indexOf(QLatin1Char('E'));
  if (e >= 0) {
    QString mant = t.left(e);
    QString exp = t.mid(e + 1);
    bool neg = exp.startsWith(QLatin1Char('-'));
    if (exp.startsWith(QLatin1Char('-')) || exp.startsWith(QLatin1Char('+'))) exp.remove(0, 1);
    while (exp.size() > 1 && exp.startsWith(QLatin1Char('0'))) exp.remove(0, 1);
    t = mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
  } else if (!t.contains(QLatin1Char('.'))) {
    // 3 becomes 3.0.
    t += QStringLiteral(".0");
  }
  return TFvJsonValue::NumberText(t);
}

// Five decimals, used for the hidden layer in the JSON. It makes that form lossy: 0.123456 is
// stored as 0.12346, and a value nearer to 0 than 0.000005 as 0.0.
double Round5(double AValue) { return std::nearbyint(AValue * 100000.0) / 100000.0; }

// The writer escapes with lower-case hex; the model JSON wants upper case.
QString UpperHexEscapes(const QByteArray& AJson)
{
  QByteArray out = AJson;
  bool inString = false;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (!inString) {
      if (c == '"') inString = true;
      continue;
    }
    if (c == '"') {
      inString = false;
    } else if (c == '\\') {
      if (i + 1 < out.size() && out[i + 1] == 'u') {
        for (qsizetype k = i + 2; k < i + 6 && k < out.size(); ++k)
          if (out[k] >= 'a' && out[k] <= 'f') out[k] = char(out[k] - 'a' + 'A');
        // From the backslash, five steps reach the last hex digit; the loop's own increment then
        // leaves the escape.
        i += 5;
      } else {
        ++i;
      }
    }
  }
  return QString::fromLatin1(out);
}

// Reads an object key as an index from 0 to ALimit - 1. Signs, spaces and other characters are
// refused, and at most 12 digits keep the sum far from overflowing. AResult is written only on
// success.
bool DecimalIndex(const QString& AText, int64_t ALimit, int64_t& AResult)
{
  if (AText.isEmpty() || AText.size() > 12) return false;
  int64_t v = 0;
  for (const QChar ch : AText) {
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    v = v * 10 + (ch.unicode() - '0');
  }
  if (v >= ALimit) return false;
  AResult = v;
  return true;
}

double JsonElementNumber(const TFvJsonValue& AValue)
{
  if (!AValue.IsNumber()) throw EolError(QStringLiteral("ombLearn: Modell-JSON ungültig (Typ)."));
  return AValue.AsDouble();
}

}  // namespace

// ------------------------------------------------------------------------------ classifier

TolClassifier::TolClassifier(int32_t ADimension, int32_t AHidden)
    : FDimension(ADimension > 15 ? ADimension : 65536),
      FHidden(std::clamp(AHidden, 0, kOlMaxHidden)),
      FLearningRate(FHidden == 0 ? 0.1 : 0.05),
      FVersion(QStringLiteral("ombLearn/1"))
{
  // Needs FDimension and FHidden to be set. The default learning rate reads FHidden as well, so
  // the class must declare FHidden ahead of FLearningRate: members are initialised in declaration
  // order.
  InitHidden();
}

// Sizes the hidden layer for the current FDimension and FHidden and discards what it held. Zero
// weights with a bias of 0.01 make every unit slightly active at the start, so each one receives a
// gradient; the differing output weights from InitialWeight then make the units diverge.
void TolClassifier::InitHidden()
{
  if (FHidden == 0) {
    FW1.clear();
    FB1.clear();
    return;
  }
  FW1.assign(size_t(FDimension) * size_t(FHidden), 0.0f);
  FB1.assign(size_t(FHidden), 0.01f);
}

double TolClassifier::InitialWeight(int32_t AClass, int32_t AUnit) const
{
  if (FHidden == 0) return 0;
  const int32_t k = ((AUnit + 1) * 7919 + (AClass + 1) * 104729) % 1000;
  return (k / 1000.0 - 0.5) * 0.2;
}

// Returns -1 for an unknown name; letter case counts.
int32_t TolClassifier::ClassIndex(const QString& AClassName) const
{
  return int32_t(FClasses.indexOf(AClassName));
}

// Adds a class once; empty and known names change nothing. The new row goes to the end, so the
// position in FClasses and the row number in FWeights stay equal and older rows keep their
// numbers. The resize may move the storage, so pointers into FWeights taken earlier become
// invalid. The new bias stays 0.
void TolClassifier::EnsureClass(const QString& AClassName)
{
  if (AClassName.isEmpty() || FClasses.contains(AClassName)) return;
  const int32_t c = int32_t(FClasses.size());
  FClasses.append(AClassName);
  const size_t s = size_t(RowLength());
  FWeights.resize(FWeights.size() + s, 0.0);
  for (int32_t j = 0; j < FHidden; ++j) FWeights[size_t(c) * s + size_t(j)] = InitialWeight(c, j);
}

// Starts from the biases and adds the weight rows of the features present, so the cost follows the
// length of the example and not FDimension.
std::vector<double> TolClassifier::HiddenActivations(const TolHashedFeatureList& AFeatures) const
{
  const size_t h = size_t(FHidden);
  std::vector<double> a(FB1.begin(), FB1.end());
  for (const TolHashedFeature& f : AFeatures) {
    // Hashed lists can come straight from a caller, so their indexes are checked here and wherever
    // else they address weights.
    if (f.Index < 0 || f.Index >= FDimension) continue;
    const float* row = FW1.data() + size_t(f.Index) * h;
    for (size_t j = 0; j < h; ++j) a[j] += double(row[j]) * f.Value;
  }
  // Rectifier. Written as a negated comparison so that NaN becomes 0 as well.
  for (double& v : a)
    if (!(v > 0)) v = 0;
  return a;
}

// Softmax over the class scores, in the order of FClasses; empty while there are no classes.
std::vector<double> TolClassifier::Probabilities(const TolHashedFeatureList& AFeatures) const
{
  const size_t n = size_t(FClasses.size());
  if (n == 0) return {};
  const size_t s = size_t(RowLength());
  std::vector<double> score(n);
  if (FHidden == 0) {
    for (size_t c = 0; c < n; ++c) {
      const double* row = FWeights.data() + c * s;
      double v = row[s - 1];
      for (const TolHashedFeature& f : AFeatures)
        if (f.Index >= 0 && f.Index < FDimension) v += row[f.Index] * f.Value;
      score[c] = v;
    }
  } else {
    const std::vector<double> h = HiddenActivations(AFeatures);
    for (size_t c = 0; c < n; ++c) {
      const double* row = FWeights.data() + c * s;
      double v = row[s - 1];
      for (size_t j = 0; j < size_t(FHidden); ++j) v += row[j] * h[j];
      score[c] = v;
    }
  }
  // The largest score is subtracted before exp, which would otherwise overflow for large scores.
  // Scores 1000 and 998 become 1 and 0.135, then 0.881 and 0.119.
  double m = -1e300;
  for (double v : score) m = std::max(m, v);
  double z = 0;
  for (double& v : score) {
    // The floor of -700 keeps exp above zero. std::max returns its first argument when the second
    // is NaN, so a NaN score also ends at the floor and does not spoil the sum.
    v = std::exp(std::max(-700.0, v - m));
    z += v;
  }
  if (z > 0)
    for (double& v : score) v /= z;
  return score;
}

TolPrediction TolClassifier::Predict(const TolFeatureList& AFeatures) const
{
  return PredictHashed(OlHashFeatures(AFeatures, FDimension));
}

TolPrediction TolClassifier::PredictHashed(const TolHashedFeatureList& AFeatures) const
{
  TolPrediction result;
  const std::vector<double> p = Probabilities(AFeatures);
  for (size_t c = 0; c < p.size(); ++c) result.Scores.push_back({FClasses[qsizetype(c)], p[c]});
  // Stable, so of equally probable classes the one added first wins. Without classes Best and
  // Confidence keep their defaults.
  std::stable_sort(result.Scores.begin(), result.Scores.end(), [](const TolClassScore& A, const TolClassScore& B) {
    return SortKey(A.Probability) > SortKey(B.Probability);
  });
  if (!result.Scores.empty()) {
    result.Best = result.Scores.front().ClassName;
    result.Confidence = result.Scores.front().Probability;
  }
  return result;
}

void TolClassifier::Learn(const TolFeatureList& AFeatures, const QString& AClassName, double AWeight)
{
  LearnHashed(OlHashFeatures(AFeatures, FDimension), AClassName, AWeight);
}

void TolClassifier::LearnHashed(const TolHashedFeatureList& AFeatures, const QString& AClassName, double AWeight)
{
  if (AClassName.isEmpty()) return;
  // Runs before the weight is looked at, so an example of weight 0 still adds its class.
  // ClassIndex below then cannot return -1.
  EnsureClass(AClassName);
  const int32_t t = ClassIndex(AClassName);
  const double r = FLearningRate * std::max(0.0, AWeight);
  // Ends here for zero, negative and NaN weights; std::max has turned the latter two into 0.
  if (!(r > 0)) return;
  if (FHidden == 0) {
    const std::vector<double> p = Probabilities(AFeatures);
    const size_t s = size_t(RowLength());
    // The L2 shrinkage touches only the weights of features present in the example, which spares a
    // pass over the whole row.
    const double decay = 1 - r * FL2;
    for (size_t c = 0; c < p.size(); ++c) {
      // Gradient of the cross-entropy loss. A target at probability 0.7 gives -0.3, so its weights
      // rise by r * 0.3 * value; another class at 0.2 gives 0.2 and falls.
      const double g = int32_t(c) == t ? p[c] - 1 : p[c];
      if (std::fabs(g) < 1e-9) continue;
      double* row = FWeights.data() + c * s;
      for (const TolHashedFeature& f : AFeatures)
        if (f.Index >= 0 && f.Index < FDimension) row[f.Index] = row[f.Index] * decay - r * g * f.Value;
      // The bias moves without shrinkage.
      row[s - 1] -= r * g;
    }
  } else {
    NetworkStep(AFeatures, t, r);
    // Each new example is followed by two steps on remembered ones, so that recent examples do not
    // push out what was learnt before. They run at the plain learning rate, without AWeight, and
    // before the new example enters the ring, so it cannot be drawn for its own replay.
    if (FMemCount > 0)
      for (int k = 0; k < 2; ++k) {
        // Linear congruential generator; unsigned arithmetic wraps by definition. The low 8 bits
        // are dropped below because they repeat after short periods.
        FRnd = FRnd * 1664525u + 1013904223u;
        const uint32_t slot = (FRnd >> 8) % uint32_t(FMemCount);
        NetworkStep(FMemFeatures[slot], FMemClass[slot], FLearningRate);
      }
    Remember(AFeatures, t);
  }
  ++FSteps;
}

// One step of backpropagation. Activations and probabilities are both computed before any weight
// changes, so the whole step uses the same state of the model.
void TolClassifier::NetworkStep(const TolHashedFeatureList& AFeatures, int32_t ATarget, double ARate)
{
  const std::vector<double> h = HiddenActivations(AFeatures);
  const std::vector<double> p = Probabilities(AFeatures);
  const size_t hs = size_t(FHidden);
  const size_t s = hs + 1;
  const double decay = 1 - ARate * FL2;
  std::vector<double> delta(hs, 0.0);
  for (size_t c = 0; c < p.size(); ++c) {
    const double g = int32_t(c) == ATarget ? p[c] - 1 : p[c];
    if (std::fabs(g) < 1e-9) continue;
    double* row = FWeights.data() + c * s;
    for (size_t j = 0; j < hs; ++j) {
      // Must read row[j] before the next line changes it. Inactive units pass no gradient back,
      // hence the test on h.
      if (h[j] > 0) delta[j] += row[j] * g;
      row[j] = row[j] * decay - ARate * g * h[j];
    }
    row[s - 1] -= ARate * g;
  }
  // A second loop, since delta[j] is complete only after every class has added its share.
  for (size_t j = 0; j < hs; ++j) {
    if (delta[j] == 0) continue;
    // Computed in double and narrowed once at the end, which loses less than float arithmetic
    // throughout.
    FB1[j] = float(double(FB1[j]) - ARate * delta[j]);
    for (const TolHashedFeature& f : AFeatures) {
      if (f.Index < 0 || f.Index >= FDimension) continue;
      float& w = FW1[size_t(f.Index) * hs + j];
      w = float(double(w) * decay - ARate * delta[j] * f.Value);
    }
  }
}

// Ring buffer, allocated on first use. Once kOlRingSize examples are held, the oldest is
// overwritten. FMemCount stops at the ring size, and LearnHashed draws slots below it.
void TolClassifier::Remember(const TolHashedFeatureList& AFeatures, int32_t ATarget)
{
  if (FMemFeatures.size() < size_t(kOlRingSize)) {
    FMemFeatures.resize(kOlRingSize);
    FMemClass.resize(kOlRingSize);
  }
  FMemFeatures[size_t(FMemNext)] = AFeatures;
  FMemClass[size_t(FMemNext)] = ATarget;
  FMemNext = (FMemNext + 1) % kOlRingSize;
  if (FMemCount < kOlRingSize) ++FMemCount;
}

// The same steps as LearnHashed, in the same order and with the same arithmetic, so the weights
// come out identical; only the memory layout differs. A class-major row is 32,769 weights long,
// so every feature of every class was a cache miss; here a feature's weights of all classes lie
// side by side, and only the columns the examples use are held.
void TolClassifier::TrainLinear(const std::vector<TolExample>& AExamples,
                                const std::vector<TolHashedFeatureList>& AHashed, int32_t AEpochs, uint32_t ASeed)
{
  const size_t classes = size_t(FClasses.size());
  const size_t s = size_t(RowLength());
  // Maps a feature index to a dense column, numbered by first appearance: indexes 900, 12, 900
  // give columns 0, 1, 0. The vector used is the way back from column to index.
  std::unordered_map<int32_t, size_t> column;
  std::vector<int32_t> used;
  struct TEntry {
    size_t Column;
    double Value;
  };
  std::vector<std::vector<TEntry>> entries(AHashed.size());
  for (size_t i = 0; i < AHashed.size(); ++i)
    for (const TolHashedFeature& f : AHashed[i]) {
      if (f.Index < 0 || f.Index >= FDimension) continue;
      // When the index is already known, emplace changes nothing and returns the existing column,
      // so only new ones extend used.
      const auto [it, added] = column.emplace(f.Index, used.size());
      if (added) used.push_back(f.Index);
      entries[i].push_back({it->second, f.Value});
    }
  std::vector<int32_t> target(AExamples.size(), -1);
  for (size_t i = 0; i < AExamples.size(); ++i) target[i] = ClassIndex(AExamples[i].ClassName);
  // Here w is ordered by column, then class; FWeights is ordered by class, then feature. The copy
  // in and the copy out must swap the two in the same way.
  std::vector<double> w(used.size() * classes), bias(classes);
  for (size_t c = 0; c < classes; ++c) {
    bias[c] = FWeights[c * s + s - 1];
    for (size_t k = 0; k < used.size(); ++k) w[k * classes + c] = FWeights[c * s + size_t(used[k])];
  }

  const size_t n = AExamples.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  uint32_t state = ASeed;
  double rate = FLearningRate;
  std::vector<double> p(classes), g(classes);
  const int32_t epochs = std::max(AEpochs, 1);
  for (int32_t epoch = 1; epoch <= epochs; ++epoch) {
    // Fisher-Yates shuffle, continuing from the order of the previous epoch; the same seed gives
    // the same sequence. n - 1 is unsigned and needs at least one example, which Train ensures by
    // returning early on an empty list.
    for (size_t k = n - 1; k >= 1; --k) {
      state = state * 1664525u + 1013904223u;
      const size_t j = size_t((state >> 8) % uint32_t(k + 1));
      std::swap(order[k], order[j]);
    }
    for (size_t i : order) {
      const int32_t t = target[i];
      // An example with an empty class name has no row and is passed over.
      if (t < 0) continue;
      const double r = rate * std::max(0.0, AExamples[i].Weight);
      if (!(r > 0)) continue;
      for (size_t c = 0; c < classes; ++c) p[c] = bias[c];
      for (const TEntry& e : entries[i]) {
        const double* col = w.data() + e.Column * classes;
        for (size_t c = 0; c < classes; ++c) p[c] += col[c] * e.Value;
      }
      double m = -1e300;
      for (double v : p) m = std::max(m, v);
      double z = 0;
      for (double& v : p) {
        v = std::exp(std::max(-700.0, v - m));
        z += v;
      }
      if (z > 0)
        for (double& v : p) v /= z;
      const double decay = 1 - r * FL2;
      // All gradients are fixed before the first weight changes, as in LearnHashed, where the
      // probabilities are computed once per step.
      for (size_t c = 0; c < classes; ++c) g[c] = int32_t(c) == t ? p[c] - 1 : p[c];
      for (const TEntry& e : entries[i]) {
        double* col = w.data() + e.Column * classes;
        for (size_t c = 0; c < classes; ++c)
          if (std::fabs(g[c]) >= 1e-9) col[c] = col[c] * decay - r * g[c] * e.Value;
      }
      for (size_t c = 0; c < classes; ++c)
        if (std::fabs(g[c]) >= 1e-9) bias[c] -= r * g[c];
      ++FSteps;
    }
    // Lowers a local copy: 0.1, 0.08, 0.064 and so on. FLearningRate itself is not changed.
    rate *= 0.8;
  }

  // Writes back just the columns held; weights of features that no example used never left
  // FWeights.
  for (size_t c = 0; c < classes; ++c) {
    FWeights[c * s + s - 1] = bias[c];
    for (size_t k = 0; k < used.size(); ++k) FWeights[c * s + size_t(used[k])] = w[k * classes + c];
  }
}

// Adds all classes, hashes every example once and then runs the epochs, in TrainLinear or in the
// loop below. The classes must come first, because TrainLinear fixes their number when it starts.
void TolClassifier::Train(const std::vector<TolExample>& AExamples, int32_t AEpochs, uint32_t ASeed)
{
  if (AExamples.empty()) return;
  // Room for the new classes at once: growing row by row copied every row again.
  QSet<QString> fresh;
  for (const TolExample& e : AExamples)
    if (!e.ClassName.isEmpty() && !FClasses.contains(e.ClassName)) fresh.insert(e.ClassName);
  FWeights.reserve(FWeights.size() + size_t(fresh.size()) * size_t(RowLength()));
  for (const TolExample& e : AExamples) EnsureClass(e.ClassName);
  std::vector<TolHashedFeatureList> hashed;
  hashed.reserve(AExamples.size());
  // An example without features gets an empty list, and still trains the biases.
  for (const TolExample& e : AExamples)
    hashed.push_back(e.Features ? OlHashFeatures(*e.Features, FDimension) : TolHashedFeatureList());
  if (FHidden == 0) {
    TrainLinear(AExamples, hashed, AEpochs, ASeed);
    return;
  }
  const size_t n = AExamples.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  uint32_t state = ASeed;
  const double saved = FLearningRate;
  // Puts the learning rate back on every way out, exceptions included, since the epochs lower
  // FLearningRate itself.
  struct TRestore {
    double& Rate;
    double Saved;
    ~TRestore() { Rate = Saved; }
  } restore{FLearningRate, saved};
  // Zero or a negative number of epochs still trains once.
  const int32_t epochs = std::max(AEpochs, 1);
  for (int32_t epoch = 1; epoch <= epochs; ++epoch) {
    for (size_t k = n - 1; k >= 1; --k) {
      state = state * 1664525u + 1013904223u;
      const size_t j = size_t((state >> 8) % uint32_t(k + 1));
      std::swap(order[k], order[j]);
    }
    for (size_t i : order) {
      const TolExample& e = AExamples[i];
      if (FHidden == 0) {
        LearnHashed(hashed[i], e.ClassName, e.Weight);
      } else {
        const int32_t t = ClassIndex(e.ClassName);
        if (t >= 0 && e.Weight > 0) {
          NetworkStep(hashed[i], t, FLearningRate * e.Weight);
          // First epoch only, so that one call stores an example once and repeats do not crowd the
          // ring.
          if (epoch == 1) Remember(hashed[i], t);
          ++FSteps;
        }
      }
    }
    FLearningRate *= 0.8;
  }
}

// Share of examples whose best class is the given one: 3 of 4 gives 0.75, and no examples give 0.
double TolClassifier::Evaluate(const std::vector<TolExample>& AExamples) const
{
  if (AExamples.empty()) return 0;
  size_t right = 0;
  for (const TolExample& e : AExamples)
    if (Predict(e.Features ? *e.Features : TolFeatureList()).Best == e.ClassName) ++right;
  return double(right) / double(AExamples.size());
}

// Works on the features as given, so each key gets its own entry; keys that hash to the same index
// show the same weight. The bias is left out, so the contributions do not add up to the score. An
// unknown class gives an empty list.
std::vector<TolContribution> TolClassifier::Explain(const TolFeatureList& AFeatures, const QString& AClassName) const
{
  const int32_t c = ClassIndex(AClassName);
  if (c < 0) return {};
  const size_t s = size_t(RowLength());
  const double* row = FWeights.data() + size_t(c) * s;
  std::vector<double> h;
  if (FHidden > 0) h = HiddenActivations(OlHashFeatures(AFeatures, FDimension));
  std::vector<TolContribution> result;
  for (const TolFeature& f : AFeatures) {
    const int32_t d = OlHashFeature(f.Key, FDimension);
    double w = 0;
    if (FHidden == 0) {
      w = row[d];
    } else {
      // With a hidden layer the weight is the sum over the active units of input weight times
      // output weight, which holds for this example only.
      for (size_t j = 0; j < size_t(FHidden); ++j)
        if (h[j] > 0) w += double(FW1[size_t(d) * size_t(FHidden) + j]) * row[j];
    }
    result.push_back({f.Key, f.Value, w, f.Value * w});
  }
  // Ordered by size without sign, so strong evidence against the class also stands near the top.
  std::stable_sort(result.begin(), result.end(), [](const TolContribution& A, const TolContribution& B) {
    return SortKey(std::fabs(A.Contribution)) > SortKey(std::fabs(B.Contribution));
  });
  return result;
}

// Returns the weights to their starting values but keeps the classes, names, learning rate and L2
// factor.
void TolClassifier::Reset()
{
  std::fill(FWeights.begin(), FWeights.end(), 0.0);
  if (FHidden > 0) {
    InitHidden();
    // InitHidden renews only the first layer. The output weights need their uneven start again, or
    // all hidden units would learn the same thing.
    const size_t s = size_t(RowLength());
    for (int32_t c = 0; c < ClassCount(); ++c)
      for (int32_t j = 0; j < FHidden; ++j) FWeights[size_t(c) * s + size_t(j)] = InitialWeight(c, j);
  }
  FSteps = 0;
}

// Copies by way of the binary format, so the clone gets what SaveToStream writes; the ring of
// remembered examples is not part of that.
TolClassifier TolClassifier::Clone() const
{
  TolClassifier copy(FDimension, FHidden);
  copy.LoadFromBytes(SaveToBytes());
  return copy;
}

// ------------------------------------------------------------------------------ model stream

void TolClassifier::SaveToStream(QIODevice& AStream) const
{
  TWriter w(AStream);
  // The tag tells the loader whether a hidden section follows the header. The order of all writes
  // below must match the reads in LoadFromStream.
  w.Raw(FHidden > 0 ? "OLM2" : "OLM1", 4);
  w.Value<int32_t>(FDimension);
  w.Value<int32_t>(ClassCount());
  w.Value<int64_t>(FSteps);
  w.Value<double>(FLearningRate);
  w.Value<double>(FL2);
  w.Text(FName);
  w.Text(FVersion);
  const size_t h = size_t(FHidden);
  if (FHidden > 0) {
    w.Value<int32_t>(FHidden);
    w.Raw(FB1.data(), qint64(h * sizeof(float)));
    // The number of rows is unknown until they are written, so a zero holds its place and
    // PatchInt32 replaces it.
    const qint64 countPos = w.Pos();
    w.Value<int32_t>(0);
    int32_t rows = 0;
    for (int32_t d = 0; d < FDimension; ++d) {
      const float* row = FW1.data() + size_t(d) * h;
      // Rows of features never trained are all zero and are left out; the loader starts from a
      // zeroed layer.
      if (std::all_of(row, row + h, [](float v) { return v == 0.0f; })) continue;
      w.Value<int32_t>(d);
      w.Raw(row, qint64(h * sizeof(float)));
      ++rows;
    }
    w.PatchInt32(countPos, rows);
  }
  const size_t s = size_t(RowLength());
  for (int32_t c = 0; c < ClassCount(); ++c) {
    w.Text(FClasses[c]);
    const qint64 countPos = w.Pos();
    w.Value<int32_t>(0);
    int32_t entries = 0;
    const double* row = FWeights.data() + size_t(c) * s;
    for (size_t j = 0; j < s; ++j) {
      if (row[j] == 0.0) continue;
      w.Value<int32_t>(int32_t(j));
      w.Value<double>(row[j]);
      ++entries;
    }
    w.PatchInt32(countPos, entries);
  }
}

void TolClassifier::LoadFromStream(QIODevice& AStream)
{
  TReader r(AStream);
  char magic[4];
  r.Raw(magic, 4);
  const bool hidden = std::memcmp(magic, "OLM2", 4) == 0;
  if (!hidden && std::memcmp(magic, "OLM1", 4) != 0)
    throw EolError(QStringLiteral("ombLearn: keine Modelldatei (Kennung)."));
  const int32_t d = r.Value<int32_t>();
  CheckDimension(d);
  FDimension = d;
  const int32_t c = r.Value<int32_t>();
  // Only the count is checked here. The size of the class matrix depends on the hidden size, which
  // comes later in the stream.
  if (c < 0 || c > kOlMaxClasses) Fail("Klassen");
  FSteps = r.Value<int64_t>();
  FLearningRate = r.Value<double>();
  FL2 = r.Value<double>();
  FName = r.Text();
  FVersion = r.Text();
  int32_t h = 0;
  if (hidden) {
    h = r.Value<int32_t>();
    // The hidden tag promises a hidden layer, so a size of 0 contradicts it.
    if (h <= 0) Fail("Neuronen");
    CheckHidden(d, h);
  }
  // The class rows are sized by the hidden size, known only now.
  CheckClasses(c, h > 0 ? h + 1 : int64_t(d) + 1);
  FHidden = h;
  // Sizes FB1 and FW1 for the raw reads below, and empties them for a linear model.
  InitHidden();
  if (hidden) {
    r.Raw(FB1.data(), qint64(size_t(h) * sizeof(float)));
    const int32_t rows = r.Value<int32_t>();
    if (rows < 0 || rows > d) Fail("Schicht 1");
    for (int32_t i = 0; i < rows; ++i) {
      const int32_t pos = r.Value<int32_t>();
      // The row number comes from the file and is used as an address, so it is checked before the
      // read into FW1.
      if (pos < 0 || pos >= d) Fail("Schicht 1, Zeile");
      r.Raw(FW1.data() + size_t(pos) * size_t(h), qint64(size_t(h) * sizeof(float)));
    }
  }
  FClasses.clear();
  FWeights.clear();
  const int32_t s = RowLength();
  for (int32_t k = 0; k < c; ++k) {
    const QString name = r.Text();
    // A repeated or empty name would leave later blocks without a row.
    if (name.isEmpty() || FClasses.contains(name)) Fail("Klassen");
    EnsureClass(name);
    const int32_t n = r.Value<int32_t>();
    if (n < 0 || n > s) Fail("Gewichte");
    // Taken after EnsureClass, which may have moved FWeights. Since the name was new, its row is
    // number k.
    double* row = FWeights.data() + size_t(k) * size_t(s);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t j = r.Value<int32_t>();
      const double v = r.Value<double>();
      // An entry outside the row is read, to keep the stream in step, but not stored.
      if (j >= 0 && j < s) row[j] = v;
    }
  }
}

QByteArray TolClassifier::SaveToBytes() const
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  SaveToStream(buffer);
  buffer.close();
  return bytes;
}

void TolClassifier::LoadFromBytes(const QByteArray& ABytes)
{
  // QBuffer takes a pointer to a byte array that is not const; the copy shares its data with
  // ABytes.
  QByteArray copy = ABytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  LoadFromStream(buffer);
}

// ------------------------------------------------------------------------------ model JSON

QString TolClassifier::ToJson() const
{
  // Hidden weights and biases are rounded to five decimals, output weights keep 15 digits. Like
  // the stream, it leaves out zero hidden rows and zero output weights, with indexes as object
  // keys.
  TFvJsonValue o = TFvJsonValue::Object();
  o.Add(QStringLiteral("format"), TFvJsonValue::String(QStringLiteral("ombLearn/1")));
  o.Add(QStringLiteral("name"), TFvJsonValue::String(FName));
  o.Add(QStringLiteral("version"), TFvJsonValue::String(FVersion));
  o.Add(QStringLiteral("dimension"), TFvJsonValue::Number(int64_t(FDimension)));
  o.Add(QStringLiteral("hidden"), TFvJsonValue::Number(int64_t(FHidden)));
  o.Add(QStringLiteral("steps"), TFvJsonValue::Number(FSteps));
  o.Add(QStringLiteral("learning_rate"), JsonFloat(FLearningRate));
  o.Add(QStringLiteral("l2"), JsonFloat(FL2));
  TFvJsonValue classes = TFvJsonValue::Array();
  for (const QString& c : FClasses) classes.Append(TFvJsonValue::String(c));
  o.Add(QStringLiteral("classes"), std::move(classes));
  const size_t h = size_t(FHidden);
  if (FHidden > 0) {
    TFvJsonValue b1 = TFvJsonValue::Array();
    for (float v : FB1) b1.Append(JsonFloat(Round5(v)));
    o.Add(QStringLiteral("b1"), std::move(b1));
    TFvJsonValue w1 = TFvJsonValue::Object();
    for (int32_t d = 0; d < FDimension; ++d) {
      const float* row = FW1.data() + size_t(d) * h;
      if (std::all_of(row, row + h, [](float v) { return v == 0.0f; })) continue;
      TFvJsonValue a = TFvJsonValue::Array();
      for (size_t j = 0; j < h; ++j) a.Append(JsonFloat(Round5(row[j])));
      w1.Add(QString::number(d), std::move(a));
    }
    o.Add(QStringLiteral("w1"), std::move(w1));
  }
  TFvJsonValue weights = TFvJsonValue::Object();
  const size_t s = size_t(RowLength());
  for (int32_t c = 0; c < ClassCount(); ++c) {
    TFvJsonValue row = TFvJsonValue::Object();
    const double* w = FWeights.data() + size_t(c) * s;
    for (size_t j = 0; j < s; ++j)
      if (w[j] != 0.0) row.Add(QString::number(j), JsonFloat(w[j]));
    weights.Add(FClasses[c], std::move(row));
  }
  o.Add(QStringLiteral("weights"), std::move(weights));
  TFvJsonWriteOptions options;
  // With all other characters escaped, the Latin-1 conversion in UpperHexEscapes loses nothing.
  options.AsciiOnly = true;
  return UpperHexEscapes(FvJsonWrite(o, options));
}

void TolClassifier::LoadFromJson(const QString& AJson)
{
  TFvJsonValue o;
  try {
    o = FvJsonParse(AJson.toUtf8());
  } catch (const EFvJsonError&) {
    throw EolError(QStringLiteral("ombLearn: Modell-JSON ungültig."));
  }
  if (!o.IsObject()) throw EolError(QStringLiteral("ombLearn: Modell-JSON ungültig."));
  const TFvJsonValue* format = o.Find(QStringLiteral("format"));
  // Any version after the slash is accepted.
  if (!format || !format->AsString().startsWith(QStringLiteral("ombLearn/")))
    throw EolError(QStringLiteral("ombLearn: Modell-JSON ohne Formatkennung."));
  auto member = [&](const char* AName) { return o.Find(QLatin1String(AName)); };
  // These helpers fall back to a default when a member is missing or has another type, so a sparse
  // file still loads.
  auto intOf = [&](const char* AName, int64_t ADefault) {
    int64_t v = ADefault;
    if (const TFvJsonValue* m = member(AName)) {
      if (!m->TryAsInt64(v)) v = ADefault;
    }
    return v;
  };
  auto floatOf = [&](const char* AName, double ADefault) {
    const TFvJsonValue* m = member(AName);
    return m && m->IsNumber() ? m->AsDouble() : ADefault;
  };
  auto textOf = [&](const char* AName) {
    const TFvJsonValue* m = member(AName);
    return m && m->IsString() ? m->AsString() : QString();
  };
  int64_t d = intOf("dimension", 65536);
  // A missing or too small dimension becomes 65536, while one above the maximum is an error: 8
  // loads as 65536.
  if (d < 16) d = 65536;
  CheckDimension(d);
  // Clamped and not refused, unlike in the stream loader.
  const int64_t h = std::clamp<int64_t>(intOf("hidden", 0), 0, kOlMaxHidden);
  CheckHidden(d, h);
  const TFvJsonValue* classes = member("classes");
  // The sizes are settled before the first member changes, so a model refused up to this point
  // leaves the object as it was.
  if (classes && classes->IsArray()) CheckClasses(classes->Count(), h > 0 ? h + 1 : d + 1);
  FDimension = int32_t(d);
  FName = textOf("name");
  FVersion = textOf("version");
  FSteps = intOf("steps", 0);
  FLearningRate = floatOf("learning_rate", 0.1);
  FL2 = floatOf("l2", 0.000001);
  FHidden = int32_t(h);
  InitHidden();
  FClasses.clear();
  FWeights.clear();
  // EnsureClass drops empty and repeated names, so there may be fewer classes than array elements.
  // The weights are looked up by name below and still reach the right rows.
  if (classes && classes->IsArray())
    for (int i = 0; i < classes->Count(); ++i) EnsureClass(classes->At(i).AsString());
  if (FHidden > 0) {
    // A shorter array leaves the remaining biases at 0.01; surplus elements are ignored.
    if (const TFvJsonValue* b1 = member("b1"); b1 && b1->IsArray())
      for (int j = 0; j < std::min(b1->Count(), FHidden); ++j) FB1[size_t(j)] = float(JsonElementNumber(b1->At(j)));
    if (const TFvJsonValue* w1 = member("w1"); w1 && w1->IsObject())
      for (const TFvJsonMember& m : w1->Members()) {
        int64_t row = 0;
        // A key that is no valid row number is skipped, but a non-numeric element inside a valid
        // row throws.
        if (!DecimalIndex(m.Key, FDimension, row) || !m.Value.IsArray()) continue;
        for (int j = 0; j < std::min(m.Value.Count(), FHidden); ++j)
          FW1[size_t(row) * size_t(FHidden) + size_t(j)] = float(JsonElementNumber(m.Value.At(j)));
      }
  }
  const int32_t s = RowLength();
  if (const TFvJsonValue* weights = member("weights"); weights && weights->IsObject())
    for (int32_t c = 0; c < ClassCount(); ++c) {
      const TFvJsonValue* row = weights->Find(FClasses[c]);
      if (!row || !row->IsObject()) continue;
      for (const TFvJsonMember& m : row->Members()) {
        int64_t j = 0;
        if (!DecimalIndex(m.Key, s, j) || !m.Value.IsNumber()) continue;
        FWeights[size_t(c) * size_t(s) + size_t(j)] = m.Value.AsDouble();
      }
    }
}

// ------------------------------------------------------------------------------ half precision

uint16_t OlFloatToHalf(float AValue)
{
  // Takes the float's bits apart and moves the exponent from bias 127 to 15: 1.0 has exponent 127,
  // which becomes 15 and gives 0x3C00.
  uint32_t bits;
  std::memcpy(&bits, &AValue, 4);
  const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
  const int32_t exp = int32_t((bits >> 23) & 0xFF);
  const uint32_t mant = bits & 0x7FFFFFu;
  // Zero and the subnormal floats, far below the range of a half, become zero with the sign kept.
  if (exp == 0) return sign;
  const int32_t e = exp - 127 + 15;
  // Magnitudes from 65536 up, and with them infinity and NaN, become 65504, the largest finite
  // half, with the sign kept.
  if (e >= 31) return uint16_t(sign | 0x7BFF);
  if (e <= 0) {
    if (e < -10) return sign;
    // Subnormal half: the implicit leading 1 is made explicit and shifted into place, and lower
    // bits are cut off. 2^-15 has e = 0, so 0x800000 >> 14 gives 512, which reads back as 512/1024
    // * 2^-14.
    return uint16_t(sign | (((mant | 0x800000u) >> (14 - e)) & 0x3FFu));
  }
  uint32_t result = sign | (uint32_t(e) << 10) | (mant >> 13);
  // Rounds by the highest bit cut off. A carry out of the mantissa runs into the exponent, which
  // is the right result: 0x3FFF plus 1 is 0x4000, the value 2.
  if (mant & 0x1000u) ++result;
  return uint16_t(result);
}

double OlHalfToDouble(uint16_t AHalf)
{
  const bool negative = AHalf & 0x8000u;
  const int e = (AHalf >> 10) & 0x1F;
  const int m = AHalf & 0x3FF;
  double v;
  // Infinity becomes NaN as well; the finite test in OlApplyDelta refuses either.
  if (e == 31) return std::nan("");
  if (e == 0)
    v = (m / 1024.0) * std::ldexp(1.0, -14);
  else
    v = (1 + m / 1024.0) * std::ldexp(1.0, e - 15);
  return negative ? -v : v;
}

// ------------------------------------------------------------------------------ model deltas

namespace {

TolClassifier LoadJsonModel(const QString& AJson)
{
  // The starting size does not matter, as LoadFromJson replaces it.
  TolClassifier model(65536, 0);
  model.LoadFromJson(AJson);
  return model;
}

}  // namespace

bool OlBuildDelta(const QString& ABaseJson, const QString& AModelJson, int32_t AMaxEntries,
                  double AMaxNorm, QString& AIndexes, QString& AValues, int32_t& ACount, double& ANorm)
{
  // Results are cleared first, so after a return of false they are empty. False means the models
  // differ in shape or no weight changed enough.
  AIndexes.clear();
  AValues.clear();
  ACount = 0;
  ANorm = 0;
  const TolClassifier base = LoadJsonModel(ABaseJson);
  const TolClassifier model = LoadJsonModel(AModelJson);
  if (base.Dimension() != model.Dimension() || base.Hidden() != model.Hidden()) return false;
  struct TEntry {
    uint32_t Index;
    double Value;
  };
  std::vector<TEntry> entries;
  auto take = [&](uint64_t AIndex, double AChange) {
    // Changes below 0.0001 are not worth sending. NaN fails every comparison and has to be asked
    // for separately.
    if (std::fabs(AChange) >= 0.0001 || std::isnan(AChange)) entries.push_back({uint32_t(AIndex), AChange});
  };
  if (base.Hidden() > 0) {
    for (size_t k = 0; k < base.W1().size(); ++k) take(k, double(model.W1()[k]) - double(base.W1()[k]));
    for (size_t k = 0; k < base.B1().size(); ++k)
      take(base.W1().size() + k, double(model.B1()[k]) - double(base.B1()[k]));
  }
  // Numbering: all of W1, then B1, then the class rows in the base model's order. With dimension
  // 16 and 2 hidden units, W1 takes 0 to 31 and B1 32 and 33; a row has 3 weights, so class 1
  // starts at 34 + 3 = 37.
  const uint64_t offset = base.W1().size() + base.B1().size();
  const size_t s = size_t(base.RowLength());
  const QStringList baseClasses = base.ClassNames();
  for (qsizetype c = 0; c < baseClasses.size(); ++c) {
    // Matched by name, because the two models may list their classes in different orders. A class
    // found in just one of them is left out, as it has no counterpart to compare.
    const int32_t m = model.ClassIndex(baseClasses[c]);
    if (m < 0) continue;
    for (size_t j = 0; j < s; ++j)
      take(offset + size_t(c) * s + j, model.Weights()[size_t(m) * s + j] - base.Weights()[size_t(c) * s + j]);
  }
  if (entries.empty()) return false;
  // Keeps the largest changes; a limit of 0 or less means no limit.
  if (AMaxEntries > 0 && size_t(AMaxEntries) < entries.size()) {
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& A, const TEntry& B) {
      return SortKey(std::fabs(A.Value)) > SortKey(std::fabs(B.Value));
    });
    entries.resize(size_t(AMaxEntries));
  }
  // OlApplyDelta demands strictly rising indexes, so the order by size must be undone.
  std::sort(entries.begin(), entries.end(), [](const TEntry& A, const TEntry& B) { return A.Index < B.Index; });
  double sum = 0;
  for (const TEntry& e : entries) sum += e.Value * e.Value;
  const double norm = std::sqrt(sum);
  // Shrinks the whole change evenly and keeps its direction: a norm of 5 with a limit of 2 scales
  // by 0.4.
  const double scale = AMaxNorm > 0 && norm > AMaxNorm ? AMaxNorm / norm : 1.0;
  QByteArray indexBytes, valueBytes;
  double sent = 0;
  for (const TEntry& e : entries) {
    const uint32_t i = e.Index;
    // Four bytes per index and two per value, low byte first, as OlApplyDelta reads them: 37
    // becomes 25 00 00 00.
    indexBytes.append(char(i & 0xFF)).append(char((i >> 8) & 0xFF)).append(char((i >> 16) & 0xFF)).append(char(i >> 24));
    const uint16_t half = OlFloatToHalf(float(e.Value * scale));
    valueBytes.append(char(half & 0xFF)).append(char(half >> 8));
    // Measures the value as the receiver will decode it, so ANorm describes the rounded halves and
    // not the exact changes.
    const double back = OlHalfToDouble(half);
    sent += back * back;
  }
  ANorm = std::sqrt(sent);
  AIndexes = QString::fromLatin1(indexBytes.toBase64());
  AValues = QString::fromLatin1(valueBytes.toBase64());
  ACount = int32_t(entries.size());
  return true;
}

bool OlApplyDelta(const QString& ABaseJson, const QString& AIndexes, const QString& AValues,
                  const QString& AVersion, double AMaxNorm, QString& AModelJson, int32_t& ACount,
                  QString& AError)
{
  AModelJson.clear();
  ACount = 0;
  AError.clear();
  // With this option a foreign character is an error; by default Qt would skip it and the bytes
  // after it would shift.
  const auto indexes = QByteArray::fromBase64Encoding(AIndexes.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const auto values = QByteArray::fromBase64Encoding(AValues.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!indexes || !values) {
    AError = QStringLiteral("Delta nicht lesbar (Base64)");
    return false;
  }
  const QByteArray& ib = *indexes;
  const QByteArray& vb = *values;
  // Both lists must hold the same number of entries, at least one: three entries need 12 index
  // bytes and 6 value bytes.
  if (ib.isEmpty() || ib.size() % 4 != 0 || vb.size() % 2 != 0 || ib.size() / 4 != vb.size() / 2) {
    AError = QStringLiteral("Delta unvollständig");
    return false;
  }
  TolClassifier model = LoadJsonModel(ABaseJson);
  const uint64_t a = model.W1().size(), b = model.B1().size();
  const uint64_t total = a + b + model.Weights().size();
  const qsizetype n = ib.size() / 4;
  std::vector<uint32_t> idx(static_cast<size_t>(n));
  std::vector<double> val(static_cast<size_t>(n));
  double sum = 0;
  for (qsizetype k = 0; k < n; ++k) {
    const auto* p = reinterpret_cast<const uint8_t*>(ib.constData() + 4 * k);
    const uint32_t i = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    const auto* q = reinterpret_cast<const uint8_t*>(vb.constData() + 2 * k);
    const double v = OlHalfToDouble(uint16_t(q[0] | q[1] << 8));
    // Strictly rising indexes rule out a position being changed twice, and comparing with the
    // previous one is enough to prove it. Everything is checked in this loop before the first
    // weight changes.
    if (i >= total || (k > 0 && i <= idx[size_t(k - 1)]) || !std::isfinite(v)) {
      AError = QStringLiteral("Delta passt nicht zum Grundmodell");
      return false;
    }
    idx[size_t(k)] = i;
    val[size_t(k)] = v;
    sum += v * v;
  }
  // The norm is taken over the decoded values. A limit of 0 or less turns the check off.
  if (AMaxNorm > 0 && std::sqrt(sum) > AMaxNorm) {
    AError = QStringLiteral("Delta zu groß");
    return false;
  }
  for (size_t k = 0; k < idx.size(); ++k) {
    const uint64_t i = idx[k];
    // The index is split by the numbering of OlBuildDelta: with a = 32 and b = 2, index 37 is
    // entry 3 of the class weights.
    if (i < a)
      model.W1()[i] = float(double(model.W1()[i]) + val[k]);
    else if (i < a + b)
      model.B1()[i - a] = float(double(model.B1()[i - a]) + val[k]);
    else
      model.Weights()[i - a - b] += val[k];
  }
  // An empty version keeps that of the base model.
  if (!AVersion.isEmpty()) model.SetVersion(AVersion);
  AModelJson = model.ToJson();
  ACount = int32_t(n);
  return true;
}
