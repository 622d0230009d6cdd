// Retrieval quality against a peer: the same test sections indexed by us and by npm minisearch
// (BM25 with fuzzy and prefix search), the questions of data/fragen.tsv asked of both; a question
// counts when an answering section is among the first three. Our rate must reach the peer's and
// the baseline kept here.
#include "ombHelp.TestProduct.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Any one of Keys in the first three results counts as an answer, so a question may have several
// right sections.
struct TQuestion {
  QStringList Keys;
  QString Text;
};

// Each line has three tab-separated fields: language, section keys joined by "|", and the
// question. Lines with another field count, such as the empty piece after a final line feed, are
// passed over.
std::vector<TQuestion> Questions(const QString& ALanguage)
{
  QFile f(QStringLiteral(FV_SOURCE_DIR "/app/help/tests/data/fragen.tsv"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  std::vector<TQuestion> out;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
    const QStringList parts = line.split(u'\t');
    if (parts.size() == 3 && parts[0] == ALanguage) out.push_back({parts[1].split(u'|'), parts[2]});
  }
  return out;
}

// With node -e there is no script name in argv, so argv[1] is already the input path. The output
// holds one list of ids per question, in the order asked, and Measure pairs the two by position.
const char* const kPeer = R"(
const MiniSearch = require('minisearch');
const fs = require('fs');
const input = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));
const ms = new MiniSearch({ fields: ['title', 'group', 'text'], idField: 'id' });
ms.addAll(input.docs);
const out = input.questions.map(q =>
  ms.search(q, { prefix: true, fuzzy: 0.2, boost: { title: 3, group: 2 } }).slice(0, 3).map(r => r.id));
process.stdout.write(JSON.stringify(out));
)";

// Rates measured when these tests were written; a change that lowers them is a regression.
constexpr double kBaselineDe = 0.929;
constexpr double kBaselineEn = 0.963;

struct TRates {
  double Ours = 0;
  double Peer = 0;
  int Count = 0;
};

TRates Measure(const QString& ALanguage)
{
  TTestChat t;
  // Set before the first call that builds the index, so that the sections handed to the peer are
  // those of this language.
  t.Product->Language = ALanguage;
  const std::vector<TQuestion> questions = Questions(ALanguage);
  QJsonArray docs, texts;
  for (int i = 0; i < t.Chat.SectionCount(); ++i) {
    const TOmbHelpSection s = t.Chat.GetSection(i);
    // The id is our section key, which lets both result lists be checked against the same Keys.
    docs.append(QJsonObject{{"id", s.Key}, {"title", s.SectionTitle}, {"group", s.TopicTitle}, {"text", StripHtml(s.BodyHtml)}});
  }
  for (const TQuestion& q : questions) texts.append(q.Text);
  QTemporaryDir dir;
  QFile in(dir.filePath(QStringLiteral("in.json")));
  in.open(QIODevice::WriteOnly);
  in.write(QJsonDocument(QJsonObject{{"docs", docs}, {"questions", texts}}).toJson());
  in.close();
  QProcess node;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The script comes from the command line and has no folder of its own to search, so require
  // finds minisearch through NODE_PATH.
  env.insert(QStringLiteral("NODE_PATH"), FvTestNpmRoot());
  node.setProcessEnvironment(env);
  node.start(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromUtf8(kPeer), in.fileName()});
  node.waitForFinished(-1);
  const QJsonArray peer = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
  // If node fails, the array is empty and every lookup below counts as a peer miss. The peer's
  // rate would then be 0 and easy to reach, so this size check is what reports the failure.
  EXPECT_EQ(peer.size(), qsizetype(questions.size()))
      << "node with npm minisearch is needed (scripts/install-deps.sh --test): " << node.readAllStandardError().toStdString();
  TRates r;
  r.Count = int(questions.size());
  int ours = 0, theirs = 0;
  for (size_t i = 0; i < questions.size(); ++i) {
    const TQuestion& q = questions[i];
    bool hit = false;
    // One match is enough: with Keys a and b, the results c, b, d are a hit.
    for (const TOmbHelpHit& h : t.Chat.Ask(q.Text, 3)) hit = hit || q.Keys.contains(h.Key);
    ours += hit;
    bool peerHit = false;
    for (const QJsonValue& id : peer.at(qsizetype(i)).toArray()) peerHit = peerHit || q.Keys.contains(id.toString());
    theirs += peerHit;
    if (!hit) std::printf("  %s miss: %s\n", qPrintable(ALanguage), qPrintable(q.Text));
  }
  // With no questions this is 0.0 / 0, which is NaN, and the comparisons with the rates then fail
  // as well.
  r.Ours = double(ours) / r.Count;
  r.Peer = double(theirs) / r.Count;
  std::printf("%s: top-3 hit rate ours %.3f, minisearch %.3f over %d questions\n", qPrintable(ALanguage), r.Ours, r.Peer, r.Count);
  return r;
}

TEST(RetrievalOracle, GermanTopThreeAtLeastAsGoodAsMinisearch)
{
  const TRates r = Measure(QStringLiteral("de"));
  // Keeps the rate from resting on a handful of questions. At 150 questions one answer moves it by
  // about 0.0067, and the baseline of 0.929 needs 140 hits.
  EXPECT_GE(r.Count, 150);
  EXPECT_GE(r.Ours, r.Peer);
  EXPECT_GE(r.Ours, kBaselineDe);
}

TEST(RetrievalOracle, EnglishTopThreeAtLeastAsGoodAsMinisearch)
{
  const TRates r = Measure(QStringLiteral("en"));
  EXPECT_GE(r.Count, 100);
  EXPECT_GE(r.Ours, r.Peer);
  EXPECT_GE(r.Ours, kBaselineEn);
}

}  // namespace
