// deps: fv_einvoice_recognize Qt6::Core
// Trains the linear hashed-feature classifier for 12 epochs on Debian package descriptions
// (apt-cache dumpavail output), labelled by section (the ten largest), then makes 100,000
// predictions on the held-out fifth. With --export DIR it also writes the same hashed
// features as DIR/train.svm and DIR/test.svm for the reference run.
#include "FvBench.h"
#include "platform/learn/ombLearn.Model.h"

#include <QMap>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Writes one line per example: the class's position in AClasses, then index:value pairs. A class
// missing from AClasses would get the label -1.
void WriteSvm(const QString& APath, const std::vector<TolExample>& AExamples, const QStringList& AClasses)
{
  QByteArray out;
  for (const TolExample& e : AExamples) {
    // Features that hash to the same index are summed, and the map's key order gives the ascending
    // indices the format requires. They are written plus one, so index 0 becomes 1. The 32768 must
    // match the model's size in main.
    QMap<int32_t, double> row;
    for (const TolHashedFeature& h : OlHashFeatures(*e.Features, 32768)) row[h.Index] += h.Value;
    out += QByteArray::number(AClasses.indexOf(e.ClassName));
    for (auto it = row.begin(); it != row.end(); ++it)
      out += ' ' + QByteArray::number(it.key() + 1) + ':' + QByteArray::number(it.value());
    out += '\n';
  }
  QFile f(APath);
  if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: LearnSections DUMPAVAIL [--export DIR]\n");
    return 2;
  }
  const QByteArray text = FvBenchReadFile(argv[1]);
  QMap<QString, QPair<QString, QString>> packages;
  QString name, section, description;
  bool inDescription = false;
  QList<QByteArray> lines = text.split('\n');
  // The extra empty line closes the last record when the text does not end with a blank one.
  lines.append(QByteArray());
  for (const QByteArray& raw : lines) {
    const QString line = QString::fromUtf8(raw);
    if (line.isEmpty()) {
      // A record counts only with all three fields, and the first one of a name wins.
      if (!name.isEmpty() && !section.isEmpty() && !description.isEmpty() && !packages.contains(name))
        packages.insert(name, {section, description});
      name.clear();
      section.clear();
      description.clear();
      inDescription = false;
    } else if (inDescription && line.startsWith(QLatin1Char(' '))) {
      // The leading space stays, so words on either side of the line break do not run together.
      description += line;
    } else {
      // Another field ends the description, so its own continuation lines are not collected.
      inDescription = false;
      if (line.startsWith(QLatin1String("Package: "))) name = line.mid(9);
      else if (line.startsWith(QLatin1String("Section: "))) section = line.mid(9).section(QLatin1Char('/'), -1);
      else if (line.startsWith(QLatin1String("Description: "))) {
        description = line.mid(13);
        inDescription = true;
      }
    }
  }
  QMap<QString, int> counts;
  for (const auto& p : packages) ++counts[p.first];
  QList<QPair<int, QString>> ranked;
  // Counts are negated so that the ascending sort puts the largest section first, with ties in
  // name order.
  for (auto it = counts.begin(); it != counts.end(); ++it) ranked.append({-it.value(), it.key()});
  std::sort(ranked.begin(), ranked.end());
  QStringList top;
  for (qsizetype i = 0; i < std::min<qsizetype>(10, ranked.size()); ++i) top.append(ranked[i].second);
  // Matches the separators, not the words: "foo-dev 2" splits into foo, dev and 2, and the loop
  // below drops the 2 as too short.
  static const QRegularExpression kWord(QStringLiteral("[^\\p{L}\\p{N}]+"));
  std::vector<TolExample> train, test;
  // Counts kept packages only, so numbers 4, 9, 14 and so on, in name order, are held out and the
  // split repeats for the same input.
  int index = 0;
  for (auto it = packages.begin(); it != packages.end(); ++it) {
    if (!top.contains(it.value().first)) continue;
    auto features = std::make_shared<TolFeatureList>();
    QStringList seen;
    for (const QString& w : it.value().second.toLower().split(kWord, Qt::SkipEmptyParts)) {
      if (w.size() < 2 || seen.contains(w)) continue;
      seen.append(w);
      features->push_back(OlFeature(QStringLiteral("w:") + w, 1));
    }
    (index++ % 5 == 4 ? test : train).push_back(OlExample(features, it.value().first, 1, "apt"));
  }
  // An empty test set would make the modulo below divide by zero.
  if (train.empty() || test.empty()) return 2;
  TolClassifier model(32768, 0);
  model.Train(train, 12, 7);
  if (argc >= 4 && QByteArray(argv[2]) == "--export") {
    WriteSvm(QString::fromLocal8Bit(argv[3]) + "/train.svm", train, model.ClassNames());
    WriteSvm(QString::fromLocal8Bit(argv[3]) + "/test.svm", test, model.ClassNames());
  }
  size_t right = 0;
  // Cycles through the test set: with 30,000 examples the first 10,000 count four times and the
  // others three.
  for (size_t i = 0; i < 100000; ++i) {
    const TolExample& e = test[i % test.size()];
    if (model.Predict(*e.Features).Best == e.ClassName) ++right;
  }
  std::fprintf(stderr, "accuracy %.4f\n", double(right) / 100000.0);
  return 0;
}
