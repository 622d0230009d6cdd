/*
 * Turns named features into array positions and numbers into bucket names, next to small helpers
 * for the records. OlHashFeatures sends each key through OlHashFeature, which reduces OlFnv1a64 to
 * the dimension. Two keys can therefore share a position, and the list keeps both entries in input
 * order.
 */
#include "platform/learn/ombLearn.Types.h"

double TolPrediction::Probability(const QString& AClassName) const
{
  for (const TolClassScore& s : Scores)
    if (s.ClassName == AClassName) return s.Probability;
  return 0;
}

TolFeature OlFeature(const QString& AKey, double AValue) { return TolFeature{AKey, AValue}; }

TolExample OlExample(std::shared_ptr<const TolFeatureList> AFeatures, const QString& AClassName,
                     double AWeight, const QString& ASource)
{
  return TolExample{std::move(AFeatures), AClassName, AWeight, ASource};
}

uint64_t OlFnv1a64(const QString& AKey)
{
  const QByteArray bytes = AKey.toUtf8();
  uint64_t h = 14695981039346656037ULL;
  for (const char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

int32_t OlHashFeature(const QString& AKey, int32_t ADimension)
{
  const uint64_t d = ADimension <= 0 ? 65536u : static_cast<uint64_t>(ADimension);
  return static_cast<int32_t>(OlFnv1a64(AKey) % d);
}

TolHashedFeatureList OlHashFeatures(const TolFeatureList& AFeatures, int32_t ADimension)
{
  TolHashedFeatureList result;
  result.reserve(AFeatures.size());
  for (const TolFeature& f : AFeatures) result.push_back({OlHashFeature(f.Key, ADimension), f.Value});
  return result;
}

QString OlBucketKey(const QString& AName, double AValue, std::span<const double> AThresholds)
{
  // Starting from the count puts a value that is below no threshold, NaN included, in the last
  // bucket: with {10, 20, 40}, 10 gives b1 and 40 gives b3.
  size_t bucket = AThresholds.size();
  for (size_t i = 0; i < AThresholds.size(); ++i)
    if (AValue < AThresholds[i]) {
      bucket = i;
      break;
    }
  return AName + QStringLiteral(":b") + QString::number(bucket);
}
