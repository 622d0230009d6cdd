// deps: fv_app_shell Qt6::Core
// One learning run of a confirmed capture through the learning store: a fresh settings
// folder, the store opened (secret, key, four models), then the three sample lists of one
// invoice learned on the background thread (party blocks weight 2, field values and columns
// weight 3, "sonst" weight 1), every example stored and each model saved, and the stop.
// The lists are synthetic but of an invoice's size: 8 party blocks, 60 line segments and
// 9 columns with 20 to 40 features each. With --export DIR the same samples are written as
// hashed features (DIR/{parteien,felder,spalten}.svm, weight before the label) for the
// reference run.
//
// Usage: LearnConfirmed LIBRARY WORKDIR [--export DIR]
#include "FvBench.h"
#include "app/shell/FolvaneApp.Learn.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>

namespace {

uint32_t gState = 12345;
uint32_t Next(uint32_t AMod)
{
  gState = gState * 1664525u + 1013904223u;
  return (gState >> 8) % AMod;
}

TolExample Sample(const QString& AClass, const QStringList& AFamilies, int ACount)
{
  auto features = std::make_shared<TolFeatureList>();
  for (int i = 0; i < ACount; ++i) {
    const QString& family = AFamilies[qsizetype(Next(uint32_t(AFamilies.size())))];
    features->push_back(OlFeature(family + u':' + QString::number(Next(40)), i % 5 == 0 ? 0.5 : 1.0));
  }
  // Features that tell the class, as real blocks and labels do.
  features->push_back(OlFeature(QStringLiteral("hinweis:") + AClass, 1));
  features->push_back(OlFeature(QStringLiteral("hinweis:") + AClass + QStringLiteral("&pos:b") + QString::number(Next(4)), 1));
  return OlExample(std::move(features), AClass, 1, QString());
}

TfvLearnSamples Make(const QStringList& AClasses, const QStringList& AFamilies, int ACount, int AMin, int AMax)
{
  TfvLearnSamples list;
  for (int i = 0; i < ACount; ++i)
    list.push_back(Sample(AClasses[qsizetype(Next(uint32_t(AClasses.size())))], AFamilies,
                          AMin + int(Next(uint32_t(AMax - AMin + 1)))));
  return list;
}

void Export(const QString& APath, const TfvLearnSamples& ASamples, double AWeight)
{
  QByteArray out;
  for (const TolExample& e : ASamples) {
    QMap<int32_t, double> row;
    for (const TolHashedFeature& h : OlHashFeatures(*e.Features, 65536)) row[h.Index] += h.Value;
    out += QByteArray::number(e.ClassName == QStringLiteral("sonst") ? 1.0 : AWeight) + ' ' + e.ClassName.toUtf8();
    for (auto it = row.begin(); it != row.end(); ++it)
      out += ' ' + QByteArray::number(it.key()) + ':' + QByteArray::number(it.value());
    out += '\n';
  }
  QFile f(APath);
  if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  if (argc != 3 && !(argc == 5 && QByteArray(argv[3]) == "--export")) {
    std::fprintf(stderr, "usage: LearnConfirmed LIBRARY WORKDIR [--export DIR]\n");
    return 2;
  }
  const QStringList party = {QStringLiteral("wort"), QStringLiteral("zeile"), QStringLiteral("pos"), QStringLiteral("form"),
                             QStringLiteral("nachbar")};
  const QStringList field = {QStringLiteral("label"), QStringLiteral("wert"), QStringLiteral("pos"),
                             QStringLiteral("links"), QStringLiteral("oben"), QStringLiteral("muster")};
  TfvLearnSamples parties = Make({QStringLiteral("verkaeufer"), QStringLiteral("kaeufer"), QStringLiteral("sonst")}, party, 8, 20, 35);
  TfvLearnSamples fields = Make({QStringLiteral("nummer"), QStringLiteral("datum"), QStringLiteral("faellig"),
                                 QStringLiteral("brutto"), QStringLiteral("netto"), QStringLiteral("iban"),
                                 QStringLiteral("sonst")},
                                field, 60, 25, 40);
  TfvLearnSamples columns = Make({QStringLiteral("menge"), QStringLiteral("einheit"), QStringLiteral("preis"),
                                  QStringLiteral("betrag"), QStringLiteral("text"), QStringLiteral("ust")},
                                 field, 9, 20, 30);
  if (argc == 5) {
    const QString dir = QString::fromLocal8Bit(argv[4]);
    Export(dir + QStringLiteral("/parteien.svm"), parties, 2);
    Export(dir + QStringLiteral("/felder.svm"), fields, 3);
    Export(dir + QStringLiteral("/spalten.svm"), columns, 3);
    return 0;
  }
  OlSetLibraryPath(QString::fromLocal8Bit(argv[1]));
  const QString work = QString::fromLocal8Bit(argv[2]);
  QDir(work).removeRecursively();
  TfvLearning learning({work, nullptr, nullptr});
  learning.LearnFromSamples(std::move(parties), std::move(fields), std::move(columns));
  learning.Shutdown();
  const QString error = learning.LastError();
  if (!error.isEmpty()) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  TfvLearning check({work, nullptr, nullptr});
  const int32_t n = check.ExampleCount(QStringLiteral("felder"));
  if (n != 60) {
    std::fprintf(stderr, "expected 60 field examples, got %d (%s)\n", n, check.LastError().toUtf8().constData());
    return 1;
  }
  return 0;
}
