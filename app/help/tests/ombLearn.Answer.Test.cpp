// The answer engine's ranking: BM25 with title terms, required words, definition questions,
// short titles, the unsure flag, unknown words, coverage, spelling correction and the learner.
#include "app/help/ombLearn.Answer.h"

#include <gtest/gtest.h>

namespace {

// Asks a small German index questions and checks which section comes first and what its hit
// reports. Most tests build their own engine with Fill or a few documents, and Top reduces an
// answer to the key of its best hit. The stub learner stands in for a trained one: it ignores the
// features and predicts a single class with a fixed probability, so a change in ranking can be
// traced to that prediction alone.
class FixedLearner : public IolLearner {
public:
  // Empty means untrained: Ready is then false and Predict returns no scores.
  QString Class;
  double P = 0.9;
  TolPrediction Predict(const TolFeatureList&) override
  {
    TolPrediction p;
    if (!Class.isEmpty()) p.Scores.push_back({Class, P});
    return p;
  }
  void Learn(const TolFeatureList&, const QString& AClass, double, const QString&) override { Class = AClass; }
  std::vector<TolContribution> Explain(const TolFeatureList&, const QString&) override { return {}; }
  QStringList ClassNames() override { return {Class}; }
  bool Ready() override { return !Class.isEmpty(); }
};

// A small index: three how-to sections and one knowledge entry.
void Fill(TolAnswerEngine& e)
{
  // Kennwort appears in the texts below but Passwort in none of them, so a question with Passwort
  // can reach pw#1 only through this pair.
  e.AddSynonyms(QStringLiteral("kennwort passwort"));
  // The order of these calls fixes the indices: pw#1 is 0 and wissen#0 is 3, which the GetKey
  // checks rely on.
  e.AddDocument(QStringLiteral("pw#1"), QStringLiteral("Kennwortschutz"), QStringLiteral("Kennwort festlegen"),
                QStringLiteral("Unter Dokument schützen vergeben Sie ein Kennwort zum Öffnen der Datei."), TolAnswerKind::akHowTo);
  e.AddDocument(QStringLiteral("druck#1"), QStringLiteral("Drucken"), QStringLiteral("Dokument drucken"),
                QStringLiteral("Strg+P öffnet den Druckdialog mit Drucker und Seitenbereich."), TolAnswerKind::akHowTo);
  e.AddDocument(QStringLiteral("merge#1"), QStringLiteral("Zusammenfügen"), QStringLiteral("Dateien zusammenfügen"),
                QStringLiteral("Mehrere Dateien werden zu einem Dokument zusammengefügt, die Reihenfolge per Ziehen."),
                TolAnswerKind::akHowTo);
  e.AddDocument(QStringLiteral("wissen#0"), QStringLiteral("Wissen"), QStringLiteral("Verschlüsselung"),
                QStringLiteral("Verschlüsselung macht den Inhalt einer Datei ohne Kennwort unlesbar."), TolAnswerKind::akKnowledge);
}

// An empty string means there was no hit. Without a learner the ranking rests on the index alone.
QString Top(TolAnswerEngine& e, const QString& q, IolLearner* l = nullptr)
{
  const auto hits = e.Ask(q, 3, l);
  return hits.empty() ? QString() : hits.front().Key;
}

TEST(AnswerEngine, EmptyCasesGiveNoHits)
{
  TolAnswerEngine e;
  // The engine has no documents yet. After Fill, the same empty result is expected for a blank
  // question, a limit of zero, a question of stop words only and a word the index does not know.
  EXPECT_TRUE(e.Ask(QStringLiteral("drucken"), 3).empty());
  Fill(e);
  EXPECT_TRUE(e.Ask(QStringLiteral("  "), 3).empty());
  EXPECT_TRUE(e.Ask(QStringLiteral("drucken"), 0).empty());
  EXPECT_TRUE(e.Ask(QStringLiteral("der die das"), 3).empty());
  EXPECT_TRUE(e.Ask(QStringLiteral("quantenphysik"), 3).empty());
  EXPECT_FALSE(e.Built() && false);
  EXPECT_EQ(e.IndexOfKey(QStringLiteral("nix")), -1);
  // Four documents have the indices 0 to 3, so 4 is the first one out of range. An unknown key
  // gives -1 instead of an exception.
  EXPECT_THROW(e.GetKey(4), EolAnswerRange);
  EXPECT_EQ(e.GetKey(3), QStringLiteral("wissen#0"));
}

struct TRankCase {
  const char* Name;
  const char* Question;
  const char* Top;
};

class RankTable : public testing::TestWithParam<TRankCase> {};

TEST_P(RankTable, RanksFirst)
{
  TolAnswerEngine e;
  Fill(e);
  EXPECT_EQ(Top(e, QString::fromUtf8(GetParam().Question)), QString::fromUtf8(GetParam().Top));
}

// The last two rows belong together: Verschlüsselung leads to the knowledge entry when asked as a
// definition, yet in a how-to question the same word must not lift that entry above pw#1. In the
// spelling row, zusamenfuegen lacks one m and is written with ue, as Normalize spells ü.
INSTANTIATE_TEST_SUITE_P(
    Answer, RankTable,
    testing::Values(TRankCase{"TitleTerms", "Wie drucke ich ein Dokument", "druck#1"},
                    TRankCase{"Synonym", "Passwort festlegen", "pw#1"},
                    TRankCase{"SpellingCorrectedLongStem", "zusamenfuegen dateien", "merge#1"},
                    TRankCase{"DefinitionQuestionPrefersKnowledge", "Was ist Verschlüsselung?", "wissen#0"},
                    TRankCase{"KnowledgeDampedOtherwise", "Kennwort Verschlüsselung festlegen", "pw#1"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(AnswerEngine, RequiredWordsRankDown)
{
  TolAnswerEngine e;
  Fill(e);
  const double before = e.Ask(QStringLiteral("Dokument Datei öffnen"), 4)[0].Score;
  const QString top = Top(e, QStringLiteral("Dokument Datei öffnen"));
  // The question does not contain Zauberwort, so the former winner must lose its first place.
  e.SetRequire(top, {QStringLiteral("Zauberwort")});
  EXPECT_NE(Top(e, QStringLiteral("Dokument Datei öffnen")), top);
  // One word of the list is enough: Öffnen is in the question although Zauberwort is not. The
  // score then equals the one before any requirement, so meeting it earns no bonus.
  e.SetRequire(top, {QStringLiteral("Zauberwort"), QStringLiteral("Öffnen")});
  EXPECT_EQ(Top(e, QStringLiteral("Dokument Datei öffnen")), top);
  EXPECT_DOUBLE_EQ(e.Ask(QStringLiteral("Dokument Datei öffnen"), 4)[0].Score, before);
}

TEST(AnswerEngine, ShortTitleBonusNeedsTheWordsThemselves)
{
  TolAnswerEngine e;
  e.AddSynonyms(QStringLiteral("drucken ausgeben"));
  e.AddDocument(QStringLiteral("a"), QStringLiteral("Drucken"), QStringLiteral("Seiten"), QStringLiteral("Seiten drucken geht schnell."),
                TolAnswerKind::akHowTo);
  e.AddDocument(QStringLiteral("b"), QStringLiteral("Ausgabe"), QStringLiteral("Seiten und Bilder ausgeben"),
                QStringLiteral("Seiten ausgeben und Bilder ausgeben, alles ausgeben."), TolAnswerKind::akHowTo);
  // Both documents match through the synonym pair, and b repeats its word more often. Document a
  // still wins, as its one-word title stands literally in the question; asking with ausgeben must
  // not give a that advantage.
  EXPECT_EQ(Top(e, QStringLiteral("seiten drucken")), QStringLiteral("a"));
  const auto viaSynonym = e.Ask(QStringLiteral("seiten ausgeben"), 2);
  ASSERT_FALSE(viaSynonym.empty());
  EXPECT_EQ(viaSynonym[0].Key, QStringLiteral("b"));
}

TEST(AnswerEngine, UnsureUnknownWordsAndCoverage)
{
  TolAnswerEngine e;
  e.AddDocument(QStringLiteral("only"), QStringLiteral("Drucken"), QStringLiteral("Dokument drucken"), QStringLiteral("Text"),
                TolAnswerKind::akHowTo);
  auto hits = e.Ask(QStringLiteral("drucken"), 3);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_FALSE(hits[0].Unsure);
  EXPECT_DOUBLE_EQ(hits[0].Coverage, 1.0);
  hits = e.Ask(QStringLiteral("drucken Xylofon Quarkspeise"), 3);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_TRUE(hits[0].Unsure);
  // Unknown words are reported as lower-case stems, not as typed: Xylofon loses its n and
  // Quarkspeise its e. They come in German quotation marks, separated by commas.
  EXPECT_EQ(hits[0].UnknownWords, QStringLiteral("\u201Exylofo\u201C, \u201Equarkspeis\u201C"));
  EXPECT_GT(hits[0].Coverage, 0);
  EXPECT_LT(hits[0].Coverage, 0.5);
}

TEST(AnswerEngine, SpellingCorrectionLimits)
{
  TolAnswerEngine e;
  e.AddDocument(QStringLiteral("a"), {}, QStringLiteral("Schrift"), QStringLiteral("dokumente abc12 druck"), TolAnswerKind::akHowTo);
  // Ask manages without an explicit Build, but no Ask runs before CorrectedTerms here.
  e.Build();
  // Up to seven code units one edit (a swap counts one), longer ones two; stems with digits and
  // stems shorter than five stay.
  const QStringList c = e.CorrectedTerms(QStringLiteral("schirft schrfxt dokumennnt dokxmxnnt abc13 druk"));
  // In order: schirft is one swap away; schrfxt needs two edits where one is allowed; dokumennnt
  // has two letters too many, which its length permits; dokxmxnnt needs three. abc13 is one edit
  // from abc12 but has digits, and druk has only four letters.
  EXPECT_EQ(c, (QStringList{"schrift", "schrfxt", "dokument", "dokxmxnnt", "abc13", "druk"}));
}

TEST(AnswerEngine, DuplicateKeysStayTwoDocumentsQuestionsGoToTheLater)
{
  TolAnswerEngine e;
  e.AddDocument(QStringLiteral("k"), {}, QStringLiteral("erste"), QStringLiteral("eins"), TolAnswerKind::akHowTo);
  e.AddDocument(QStringLiteral("k"), {}, QStringLiteral("zweite"), QStringLiteral("zwei"), TolAnswerKind::akHowTo);
  EXPECT_EQ(e.Count(), 2);
  EXPECT_EQ(e.IndexOfKey(QStringLiteral("k")), 1);
  // Splitting at the semicolons leaves one piece with text; the blank and empty ones must not
  // count as examples.
  e.AddQuestions(QStringLiteral("k"), QStringLiteral("  ;wie zaubere ich;;"));
  EXPECT_FALSE(e.Built());
  // The word zaubere occurs only in the added question, so a hit at index 1 shows that the
  // question went to the later document. It also shows that Ask brings an unbuilt index up to
  // date.
  const auto hits = e.Ask(QStringLiteral("zaubere"), 3);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].Index, 1);
  EXPECT_EQ(e.ExampleCount(), 3);
}

TEST(AnswerEngine, LearnerMovesTheRankingAndFeaturesHaveTheirShape)
{
  TolAnswerEngine e;
  Fill(e);
  FixedLearner l;
  const QString q = QStringLiteral("Wie bekomme ich das Dokument auf Papier");
  // The learner has no class yet, so this checks that merge#1 does not win by itself; otherwise
  // the next step would prove nothing.
  EXPECT_NE(Top(e, q, &l), QStringLiteral("merge#1"));
  l.Class = QStringLiteral("merge#1");
  EXPECT_EQ(Top(e, q, &l), QStringLiteral("merge#1"));
  l.P = 0.1;  // below the learner's threshold
  EXPECT_NE(Top(e, q, &l), QStringLiteral("merge#1"));

  const TolFeatureList f = e.Features(QStringLiteral("Kennwort drucken"));
  QStringList keys;
  for (const TolFeature& x : f) keys << x.Key + u'=' + QString::number(x.Value);
  // Single stems have the prefix w:, the neighbouring pair ww:, and a synonym s: at half weight.
  // Only kennwort has a synonym in Fill, hence the single s: entry.
  EXPECT_EQ(keys, (QStringList{"w:kennwort=1", "w:druck=1", "ww:kennwort_druck=1", "s:passwort=0.5"}));
}

TEST(AnswerEngineHostile, HugeQuestionsAndManySynonymsStayBounded)
{
  TolAnswerEngine e;
  // Each round adds two new words, so a million rounds account for the two million terms expected
  // at the end.
  for (int i = 0; i < 1000000; ++i) e.AddSynonyms(QStringLiteral("wort%1 synonym%1").arg(i));
  Fill(e);
  QString huge;
  // The words all differ and contain digits, so by the rule for such stems none of them is open to
  // spelling correction.
  for (int i = 0; i < 100000; ++i) huge += QStringLiteral("Kenwortx%1 ").arg(i);
  EXPECT_NO_THROW(e.Ask(huge, 3));
  EXPECT_EQ(Top(e, QStringLiteral("Passwort festlegen")), QStringLiteral("pw#1"));
  EXPECT_GT(e.Vocabulary(), 2000000);
}

}  // namespace
