// deps: fv_app_shell Qt6::Core
// The model exchange's delta between two 65,536-dimension models: the sparse difference of
// the learned model against its base (OlBuildDelta, as a share run sends it: at most 262,144
// entries, norm limit 9.9, indices and half-precision values in Base64) and its application
// to the base again (OlApplyDelta, as a fetched shared model is adopted). --export DIR makes
// the two models once: their JSON (DIR/base.json, DIR/model.json) for the timed run and their
// weights as raw little-endian float64 (DIR/base.f64, DIR/model.f64) for the reference run.
//
// Usage: ShareDelta --export DIR | ShareDelta DIR
#include "FvBench.h"
#include "platform/learn/ombLearn.Model.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

uint32_t gState = 4711;
uint32_t Next(uint32_t AMod)
{
  gState = gState * 1664525u + 1013904223u;
  return (gState >> 8) % AMod;
}

void Teach(TolClassifier& AModel, int ACount)
{
  static const char* const kClasses[] = {"verkaeufer", "kaeufer", "sonst", "nummer", "datum", "betrag", "iban", "ustid"};
  for (int i = 0; i < ACount; ++i) {
    TolFeatureList features;
    for (int f = 0; f < 30; ++f) features.push_back(OlFeature(QStringLiteral("m:%1").arg(Next(200000)), 1));
    AModel.Learn(features, QString::fromLatin1(kClasses[Next(8)]), 1);
  }
}

void Export(const QString& APath, const TolClassifier& AModel)
{
  QFile f(APath);
  if (!f.open(QIODevice::WriteOnly)) return;
  f.write(reinterpret_cast<const char*>(AModel.Weights().data()), qint64(AModel.Weights().size() * sizeof(double)));
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  if (argc > 2 && QByteArray(argv[1]) == "--export") {
    TolClassifier base(65536, 0);
    Teach(base, 400);
    TolClassifier model = base.Clone();
    Teach(model, 3000);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    Export(dir + "/base.f64", base);
    Export(dir + "/model.f64", model);
    QFile b(dir + "/base.json"), m(dir + "/model.json");
    return b.open(QIODevice::WriteOnly) && b.write(base.ToJson().toUtf8()) > 0 && m.open(QIODevice::WriteOnly) &&
                   m.write(model.ToJson().toUtf8()) > 0
               ? 0
               : 1;
  }
  if (argc < 2) return 2;
  const QString baseJson = QString::fromUtf8(FvBenchReadFile((QByteArray(argv[1]) + "/base.json").constData()));
  const QString modelJson = QString::fromUtf8(FvBenchReadFile((QByteArray(argv[1]) + "/model.json").constData()));
  QString indices, values, applied, error;
  int32_t count = 0, appliedCount = 0;
  double norm = 0;
  if (!OlBuildDelta(baseJson, modelJson, 262144, 9.9, indices, values, count, norm)) return 1;
  if (!OlApplyDelta(baseJson, indices, values, QStringLiteral("bench/1"), 10.0, applied, appliedCount, error)) return 1;
  std::printf("%d weights, norm %.4f, applied %d\n", count, norm, appliedCount);
  return appliedCount == count ? 0 : 1;
}
