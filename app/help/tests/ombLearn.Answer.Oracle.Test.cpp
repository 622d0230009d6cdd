// The bounded edit distance against python3-jellyfish on generated pairs: between the full
// Damerau-Levenshtein and the Levenshtein distance, equal to the former where the edits do not
// overlap, and limit + 1 whenever the distance exceeds the limit.
#include "app/help/ombLearn.Answer.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Generates 100,000 word pairs from a fixed seed, has one Python process score them, and compares
// each score with BoundedEditDistance. Even pairs come from SeparatedEdits, where the distance
// must match exactly; odd pairs are unrelated words, where only the bounds hold. The pairs travel
// through a temporary file and the answers return in the same order, so line i belongs to pair i.
const QString kAlphabet = QStringLiteral("abcde\u00E4\u20AC");

// The length runs from 0 to AMax inclusive, because bounded excludes its upper end; empty words
// are therefore part of the run.
QString RandomWord(QRandomGenerator& ARng, int AMax)
{
  QString s;
  const int n = int(ARng.bounded(AMax + 1));
  for (int i = 0; i < n; ++i) s += kAlphabet[int(ARng.bounded(int(kAlphabet.size())))];
  return s;
}

// Edits at positions at least three apart, so no swap touches another edit.
QString SeparatedEdits(QRandomGenerator& ARng, const QString& AWord)
{
  // Each edit also copies the next two letters unchanged, which keeps the spacing; mid returns
  // fewer near the end of the word. Values 4 to 7, and a swap that cannot apply, copy one letter.
  QString out;
  qsizetype i = 0;
  while (i < AWord.size()) {
    const int what = int(ARng.bounded(8));
    if (what == 0) {  // substitute with a different letter
      QChar c;
      do c = kAlphabet[int(ARng.bounded(int(kAlphabet.size())))];
      while (c == AWord[i]);
      out += c;
      out += AWord.mid(i + 1, 2);
      i += 3;
    } else if (what == 1) {  // delete
      out += AWord.mid(i + 1, 2);
      i += 3;
    } else if (what == 2) {  // insert
      out += QStringLiteral("x") + AWord.mid(i, 3);
      i += 3;
    } else if (what == 3 && i + 1 < AWord.size() && AWord[i] != AWord[i + 1]) {  // swap
      out += AWord[i + 1];
      out += AWord[i];
      out += AWord.mid(i + 2, 2);
      i += 4;
    } else {
      out += AWord[i];
      ++i;
    }
  }
  return out;
}

TEST(AnswerOracle, BoundedEditDistanceAgainstJellyfish)
{
  QRandomGenerator rng(1180);
  QStringList a, b;
  std::vector<bool> separated;
  for (int i = 0; i < 100000; ++i) {
    const QString w = RandomWord(rng, 12);
    const bool sep = i % 2 == 0;
    a << w;
    b << (sep ? SeparatedEdits(rng, w) : RandomWord(rng, 12));
    separated.push_back(sep);
  }
  QTemporaryDir dir;
  QFile in(dir.filePath(QStringLiteral("pairs.txt")));
  ASSERT_TRUE(in.open(QIODevice::WriteOnly));
  for (int i = 0; i < a.size(); ++i) in.write((a[i] + u'\t' + b[i] + u'\n').toUtf8());
  in.close();
  QProcess py;
  py.start(QStringLiteral("/usr/bin/python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import sys, jellyfish\n"
                           "for line in open(sys.argv[1], encoding='utf-8'):\n"
                           "    x, y = line.rstrip('\\n').split('\\t')\n"
                           "    print(jellyfish.damerau_levenshtein_distance(x, y), jellyfish.levenshtein_distance(x, y))\n"),
            in.fileName()});
  ASSERT_TRUE(py.waitForFinished(-1));
  ASSERT_EQ(py.exitCode(), 0) << "python3-jellyfish is needed (scripts/install-deps.sh --test): "
                              << py.readAllStandardError().toStdString();
  // The output ends in a newline, so split yields one empty element more than there are pairs.
  const QList<QByteArray> lines = py.readAllStandardOutput().split('\n');
  ASSERT_GE(lines.size(), a.size());
  int faults = 0;
  for (int i = 0; i < a.size() && faults < 10; ++i) {
    const QList<QByteArray> v = lines[i].split(' ');
    const int dl = v[0].toInt(), lev = v[1].toInt();
    // A limit of 100 never cuts off here: words have at most 12 letters and the edits add only a
    // few.
    const int ours = BoundedEditDistance(a[i], b[i], 100);
    bool ok = dl <= ours && ours <= lev;
    if (separated[size_t(i)]) ok = ok && ours == dl;
    for (int limit : {0, 1, 2, 3}) {
      const int bounded = BoundedEditDistance(a[i], b[i], limit);
      // With a distance of 5, limit 2 must give 3; with a distance of 2 it must give 2.
      ok = ok && bounded == std::min(ours, limit + 1);
    }
    if (!ok) {
      ++faults;
      ADD_FAILURE() << a[i].toStdString() << " / " << b[i].toStdString() << ": ours " << ours << ", dl " << dl << ", lev " << lev;
    }
  }
  EXPECT_EQ(faults, 0);
}

}  // namespace
