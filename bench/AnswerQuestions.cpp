// deps: fv_app_help Qt6::Core
// Indexes 300 help-like sections (Debian package descriptions from apt-cache dumpavail: the
// short description as title, the section as group, the long description as text) and answers
// 1,000 questions made from the short descriptions with misspelt long words. With --export DIR
// it also writes DIR/sections.json and DIR/questions.json for the reference run.
#include "FvBench.h"
#include "app/help/ombLearn.Answer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One package record; Text holds the long description joined into a single line.
struct TDoc {
  QString Id, Title, Group, Text;
};

void Write(const QString& APath, const QJsonDocument& ADoc)
{
  QFile f(APath);
  if (!f.open(QIODevice::WriteOnly)) std::exit(2);
  f.write(ADoc.toJson(QJsonDocument::Compact));
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: AnswerQuestions DUMPAVAIL [--export DIR]\n");
    return 2;
  }
  std::vector<TDoc> docs;
  TDoc cur;
  bool inDescription = false;
  QList<QByteArray> lines = FvBenchReadFile(argv[1]).split('\n');
  // A record is stored only when a blank line ends it, so this extra one closes the last record of
  // a file without a trailing blank line.
  lines.append(QByteArray());
  for (const QByteArray& raw : lines) {
    const QString line = QString::fromUtf8(raw);
    if (line.isEmpty()) {
      // Records without a name or title, or with 80 characters of text or fewer, are dropped.
      if (!cur.Id.isEmpty() && !cur.Title.isEmpty() && cur.Text.size() > 80) docs.push_back(cur);
      cur = TDoc();
      inDescription = false;
      if (docs.size() == 300) break;
      continue;
    }
    if (line.startsWith(QLatin1String("Package: "))) cur.Id = line.mid(9);
    else if (line.startsWith(QLatin1String("Section: "))) cur.Group = line.mid(9);
    else if (line.startsWith(QLatin1String("Description: "))) {
      cur.Title = line.mid(13);
      // Indented lines count as text only while this is set; the next unindented field clears it,
      // which keeps the continuation lines of other fields out.
      inDescription = true;
    } else if (inDescription && line.startsWith(u' ')) cur.Text += line.trimmed() + u' ';
    else inDescription = false;
  }
  QStringList questions;
  for (int i = 0; i < 1000; ++i) {
    // With 300 sections, question 300 is made from section 0 again, so the first 100 sections are
    // asked four times and the others three times.
    QStringList words = docs[size_t(i % int(docs.size()))].Title.split(u' ', Qt::SkipEmptyParts);
    for (QString& w : words)
      if (w.size() > 6) w.remove(int(w.size()) / 2, 1);
    questions << words.join(u' ');
  }
  // Exporting ends the program before the engine is filled, so such a run prints no score.
  if (argc >= 4 && QByteArray(argv[2]) == "--export") {
    QJsonArray d, q;
    for (const TDoc& x : docs) d.append(QJsonObject{{"id", x.Id}, {"title", x.Title}, {"group", x.Group}, {"text", x.Text}});
    for (const QString& s : questions) q.append(s);
    Write(QString::fromLocal8Bit(argv[3]) + QStringLiteral("/sections.json"), QJsonDocument(d));
    Write(QString::fromLocal8Bit(argv[3]) + QStringLiteral("/questions.json"), QJsonDocument(q));
    return 0;
  }
  TolAnswerEngine engine;
  for (const TDoc& x : docs) engine.AddDocument(x.Id, x.Group, x.Title, x.Text, TolAnswerKind::akHowTo);
  int found = 0;
  for (int i = 0; i < questions.size(); ++i) {
    const auto hits = engine.Ask(questions[i], 3);
    // The same modulo as in the question loop leads back to the section the question came from,
    // whose Id is the expected key.
    for (const TolAnswerHit& h : hits) found += h.Key == docs[size_t(i % int(docs.size()))].Id;
  }
  std::printf("%d of %lld questions found their section in the first three\n", found, qlonglong(questions.size()));
  return 0;
}
