#pragma once
// TolClassifier: multi-class softmax regression over hashed features, optionally with one layer
// of rectified linear units; online learning with L2 decay and (hidden model) a replay ring.
// Two persistent forms: the exact binary model stream ("OLM1"/"OLM2") and the readable model
// JSON ("ombLearn/1", hidden layer rounded). OlBuildDelta/OlApplyDelta exchange sparse weight
// changes between two models of one shape as Base64 of indexes and half-precision values.
//
// Loading never trusts sizes: dimension × hidden size and classes × row length are capped at
// kOlMaxWeights before anything is allocated, for the stream, the JSON and the deltas alike.
// A classifier is used by one thread at a time.

#include "platform/learn/ombLearn.Types.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// The most weights one layer of a loaded model may hold (input-to-hidden, or all class rows).
inline constexpr int64_t kOlMaxWeights = int64_t(1) << 25;
inline constexpr int32_t kOlMaxDimension = 16777216;
inline constexpr int32_t kOlMaxHidden = 1024;
inline constexpr int32_t kOlMaxClasses = 10000;
inline constexpr int32_t kOlRingSize = 4096;

class TolClassifier {
public:
  TolClassifier(int32_t ADimension, int32_t AHidden);

  int32_t Dimension() const noexcept { return FDimension; }
  int32_t Hidden() const noexcept { return FHidden; }
  int64_t Steps() const noexcept { return FSteps; }
  double LearningRate() const noexcept { return FLearningRate; }
  void SetLearningRate(double AValue) noexcept { FLearningRate = AValue; }
  double L2() const noexcept { return FL2; }
  void SetL2(double AValue) noexcept { FL2 = AValue; }
  const QString& Name() const noexcept { return FName; }
  void SetName(const QString& AValue) { FName = AValue; }
  const QString& Version() const noexcept { return FVersion; }
  void SetVersion(const QString& AValue) { FVersion = AValue; }

  int32_t ClassIndex(const QString& AClassName) const;
  QStringList ClassNames() const { return FClasses; }
  int32_t ClassCount() const { return int32_t(FClasses.size()); }
  void AddClass(const QString& AClassName) { EnsureClass(AClassName); }

  TolPrediction Predict(const TolFeatureList& AFeatures) const;
  TolPrediction PredictHashed(const TolHashedFeatureList& AFeatures) const;
  void Learn(const TolFeatureList& AFeatures, const QString& AClassName, double AWeight);
  void LearnHashed(const TolHashedFeatureList& AFeatures, const QString& AClassName, double AWeight);
  void Train(const std::vector<TolExample>& AExamples, int32_t AEpochs, uint32_t ASeed);
  double Evaluate(const std::vector<TolExample>& AExamples) const;
  std::vector<TolContribution> Explain(const TolFeatureList& AFeatures, const QString& AClassName) const;

  void SaveToStream(QIODevice& AStream) const;
  void LoadFromStream(QIODevice& AStream);
  QByteArray SaveToBytes() const;
  void LoadFromBytes(const QByteArray& ABytes);
  QString ToJson() const;
  void LoadFromJson(const QString& AJson);

  TolClassifier Clone() const;
  void Reset();

  // Raw weights, for the delta routines and tests.
  const std::vector<float>& W1() const noexcept { return FW1; }
  const std::vector<float>& B1() const noexcept { return FB1; }
  const std::vector<double>& Weights() const noexcept { return FWeights; }
  std::vector<float>& W1() noexcept { return FW1; }
  std::vector<float>& B1() noexcept { return FB1; }
  std::vector<double>& Weights() noexcept { return FWeights; }
  int32_t RowLength() const noexcept { return FHidden > 0 ? FHidden + 1 : FDimension + 1; }

private:
  // Train for a linear model on the columns the examples use, laid out by feature.
  void TrainLinear(const std::vector<TolExample>& AExamples, const std::vector<TolHashedFeatureList>& AHashed,
                   int32_t AEpochs, uint32_t ASeed);
  void InitHidden();
  double InitialWeight(int32_t AClass, int32_t AUnit) const;
  void EnsureClass(const QString& AClassName);
  std::vector<double> HiddenActivations(const TolHashedFeatureList& AFeatures) const;
  std::vector<double> Probabilities(const TolHashedFeatureList& AFeatures) const;
  void NetworkStep(const TolHashedFeatureList& AFeatures, int32_t ATarget, double ARate);
  void Remember(const TolHashedFeatureList& AFeatures, int32_t ATarget);

  int32_t FDimension = 65536;
  int32_t FHidden = 0;
  std::vector<float> FW1;
  std::vector<float> FB1;
  QStringList FClasses;
  std::vector<double> FWeights;
  int64_t FSteps = 0;
  std::vector<TolHashedFeatureList> FMemFeatures;
  std::vector<int32_t> FMemClass;
  int32_t FMemCount = 0;
  int32_t FMemNext = 0;
  uint32_t FRnd = 0;
  double FLearningRate = 0.1;
  double FL2 = 0.000001;
  QString FName;
  QString FVersion;
};

// Half precision as the deltas carry it: rounds halves away from zero, saturates at 65504.
uint16_t OlFloatToHalf(float AValue);
double OlHalfToDouble(uint16_t AHalf);

bool OlBuildDelta(const QString& ABaseJson, const QString& AModelJson, int32_t AMaxEntries,
                  double AMaxNorm, QString& AIndexes, QString& AValues, int32_t& ACount,
                  double& ANorm);
bool OlApplyDelta(const QString& ABaseJson, const QString& AIndexes, const QString& AValues,
                  const QString& AVersion, double AMaxNorm, QString& AModelJson, int32_t& ACount,
                  QString& AError);
