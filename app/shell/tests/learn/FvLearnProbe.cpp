// A second program on the same learning store, for the tests: opens the learning of the
// given settings folder with the given library, tries to learn one confirmed capture and to
// store one template, stops, and prints what happened (one "key=value" per line).
//
// Usage: fv_learn_probe SETTINGS_DIR LIBRARY
#include "app/shell/FolvaneApp.Learn.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: fv_learn_probe SETTINGS_DIR LIBRARY\n");
    return 2;
  }
  OlSetLibraryPath(QString::fromLocal8Bit(argv[2]));
  TfvLearning learning({QString::fromLocal8Bit(argv[1]), nullptr, nullptr});
  auto print = [](const char* AKey, const QString& AValue) {
    std::printf("%s=%s\n", AKey, AValue.toUtf8().constData());
  };
  auto features = std::make_shared<TolFeatureList>(TolFeatureList{OlFeature(QStringLiteral("probe"), 1)});
  learning.LearnFromSamples({OlExample(features, QStringLiteral("verkaeufer"), 1, QString())}, {}, {});
  const std::shared_ptr<IeiTemplateStorage> templates = learning.TemplateStorage();
  if (templates) templates->Write(QStringLiteral("probe"), QStringLiteral("{}"));
  print("learner", learning.Learner(QStringLiteral("parteien")) ? QStringLiteral("ja") : QStringLiteral("nein"));
  print("vorlagen", templates ? QStringLiteral("ja") : QStringLiteral("nein"));
  print("beispiele", QString::number(learning.ExampleCount(QStringLiteral("parteien"))));
  learning.Shutdown();
  print("fehler", learning.LastError());
  return 0;
}
