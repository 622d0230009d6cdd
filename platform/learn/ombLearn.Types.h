#pragma once
// The shared vocabulary of the learners: the error class, the records that carry features,
// examples and predictions, the learner interface, and feature hashing (64-bit FNV-1a of the
// key's UTF-8 bytes, modulo the dimension), so no vocabulary is ever stored.

#include "platform/rtl/FvRtl.Exception.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

FV_DECLARE_EXCEPTION(EolError, Exception);

struct TolFeature {
  QString Key;
  double Value = 0;
};

struct TolHashedFeature {
  int32_t Index = 0;
  double Value = 0;
};

using TolFeatureList = std::vector<TolFeature>;
using TolHashedFeatureList = std::vector<TolHashedFeature>;

struct TolExample {
  std::shared_ptr<const TolFeatureList> Features;  // shared, not copied
  QString ClassName;
  double Weight = 1;
  QString Source;
};

struct TolClassScore {
  QString ClassName;
  double Probability = 0;
};

struct TolPrediction {
  QString Best;
  double Confidence = 0;
  std::vector<TolClassScore> Scores;
  // The probability of the first score of that class (exact match); 0 when there is none.
  double Probability(const QString& AClassName) const;
};

struct TolContribution {
  QString Key;
  double Value = 0;
  double Weight = 0;
  double Contribution = 0;
};

// What recognition and the help chat talk to; shared ownership through std::shared_ptr.
class IolLearner {
public:
  virtual ~IolLearner() = default;
  virtual TolPrediction Predict(const TolFeatureList& AFeatures) = 0;
  virtual void Learn(const TolFeatureList& AFeatures, const QString& AClassName, double AWeight,
                     const QString& ASource) = 0;
  virtual std::vector<TolContribution> Explain(const TolFeatureList& AFeatures,
                                               const QString& AClassName) = 0;
  virtual QStringList ClassNames() = 0;
  virtual bool Ready() = 0;
};

TolFeature OlFeature(const QString& AKey, double AValue);
TolExample OlExample(std::shared_ptr<const TolFeatureList> AFeatures, const QString& AClassName,
                     double AWeight, const QString& ASource);
// The full 64-bit FNV-1a hash of the key's UTF-8 bytes.
uint64_t OlFnv1a64(const QString& AKey);
// The key's position: hash modulo the dimension (0 or less counts as 65536).
int32_t OlHashFeature(const QString& AKey, int32_t ADimension);
TolHashedFeatureList OlHashFeatures(const TolFeatureList& AFeatures, int32_t ADimension);
// "name:bN" with N the position of the first threshold above the value, else the count.
QString OlBucketKey(const QString& AName, double AValue, std::span<const double> AThresholds);
