// Retrieval of the shipped help against a peer: npm minisearch (BM25 with fuzzy and prefix
// search) indexes the same pages; the self-check's samples and data/hilfe-fragen.tsv are asked
// of both, and a question counts when one of the first three answers is of its topic.
#include "app/help/FolvaneApp.HelpChat.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Topic must equal a topic id exactly, since it is compared with the topics of our hits and with
// the document ids the peer returns.
struct TQuestion {
  QString Topic;
  QString Text;
};

// German gets the built-in samples plus the rows of the table, another language only its rows. A
// table that can't be opened fails the test but doesn't end it; the samples are still returned.
std::vector<TQuestion> Questions(const QString& ALanguage)
{
  std::vector<TQuestion> out;
  if (ALanguage == u"de")
    for (const TfvHelpSample& s : FvHelpChatSamples()) out.push_back({QString::fromUtf8(s.Topic), QString::fromUtf8(s.Question)});
  QFile f(QStringLiteral(FV_SOURCE_DIR "/app/help/tests/data/hilfe-fragen.tsv"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
    const QStringList parts = line.split(u'\t');
    // A row is language, topic and question, parted by tabs. The empty piece after a final line
    // break has one field and drops out here.
    if (parts.size() == 3 && parts[0] == ALanguage) out.push_back({parts[1], parts[2]});
  }
  return out;
}

// Under "node -e" the first extra argument is process.argv[1], here the input file. The output is
// one array of at most three ids per question, in the order asked, so answers are matched by
// index.
const char* const kPeer = R"(
const MiniSearch = require('minisearch');
const fs = require('fs');
const input = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));
const ms = new MiniSearch({ fields: ['title', 'text'], idField: 'id' });
ms.addAll(input.docs);
const out = input.questions.map(q =>
  ms.search(q, { prefix: true, fuzzy: 0.2, boost: { title: 3 } }).slice(0, 3).map(r => r.id));
process.stdout.write(JSON.stringify(out));
)";

class HelpRetrievalOracle : public ::testing::TestWithParam<const char*> {
protected:
  static TfvLibraryBinder& Binder()
  {
    static TfvLibraryBinder binder{QStringLiteral(FV_BINARY_DIR)};
    return binder;
  }
  QString Language;
  void SetUp() override
  {
    Language = QString::fromLatin1(GetParam());
    FvHelpConversationFree();
    FvLanguageResetForTests(&Binder(), Language);
    // The closure reads the fixture's member through this, so TearDown has to take it out before
    // the fixture is destroyed.
    FvHelpSetLanguageSource([this] { return Language; });
    FvHelpSetLibraryReader([](TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes) {
      return Binder().Read(AKind, AName, ABytes);
    });
  }
  void TearDown() override
  {
    FvHelpConversationFree();
    FvHelpSetLibraryReader({});
    FvHelpSetLanguageSource({});
    FvLanguageResetForTests(nullptr, QStringLiteral("de"));
  }
};

TEST_P(HelpRetrievalOracle, TopThreeAtLeastAsOftenAsMinisearch)
{
  const std::vector<TQuestion> questions = Questions(Language);
  // With fewer than a hundred questions a single hit would move the rate by more than a point.
  ASSERT_GE(questions.size(), 100u);
  QJsonArray docs, texts;
  for (const TfvHelpTopic& t : FvHelpTopics())
    docs.append(QJsonObject{{"id", t.Id}, {"title", t.Titel}, {"text", FvHelpFindSearchText(t.Id)}});
  for (const TQuestion& q : questions) texts.append(q.Text);
  QTemporaryDir dir;
  QFile in(dir.filePath(QStringLiteral("in.json")));
  ASSERT_TRUE(in.open(QIODevice::WriteOnly));
  in.write(QJsonDocument(QJsonObject{{"docs", docs}, {"questions", texts}}).toJson());
  // Closing flushes the JSON to disk before node opens the file by name.
  in.close();
  QProcess node;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("NODE_PATH"), FvTestNpmRoot());
  node.setProcessEnvironment(env);
  node.start(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromUtf8(kPeer), in.fileName()});
  node.waitForFinished(-1);
  const QJsonArray peer = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
  // If node can't start or the module isn't found, the output is no JSON array, the size is 0 and
  // the test stops here with node's own message.
  ASSERT_EQ(peer.size(), qsizetype(questions.size()))
    << "node with npm minisearch is needed (scripts/install-deps.sh --test): " << node.readAllStandardError().toStdString();
  int ours = 0, theirs = 0;
  for (size_t i = 0; i < questions.size(); ++i) {
    const TQuestion& q = questions[i];
    bool hit = false;
    // Several hits of the same topic count once, so a question adds at most 1 to either side.
    for (const TOmbHelpHit& h : FvHelpAsk(q.Text, 3)) hit = hit || h.Topic == q.Topic;
    bool peerHit = false;
    for (const QJsonValue& id : peer.at(qsizetype(i)).toArray()) peerHit = peerHit || id.toString() == q.Topic;
    ours += hit;
    theirs += peerHit;
    if (!hit) std::printf("  %s miss: %s (%s)\n", qPrintable(Language), qPrintable(q.Text), qPrintable(q.Topic));
  }
  const double n = double(questions.size());
  std::printf("%s: top-3 topic rate ours %.3f, minisearch %.3f over %zu questions\n", qPrintable(Language), ours / n,
              theirs / n, questions.size());
  // Both counts are over the same questions, so they compare without dividing; a tie passes.
  EXPECT_GE(ours, theirs);
}

INSTANTIATE_TEST_SUITE_P(Languages, HelpRetrievalOracle, ::testing::Values("de", "en"));

}  // namespace
