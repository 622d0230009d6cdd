// Help pages cut into sections, the index built once per language, retrieval with the offered
// command, pack questions and knowledge entries.
#include "ombHelp.TestProduct.h"

#include <gtest/gtest.h>

namespace {

// The topic id is always "t", so the keys expected below are "t#" and the number of the piece.
std::vector<TOmbHelpSection> Split(const char* AHtml)
{
  return TOmbHelpConversation::SplitPage(QStringLiteral("t"), QStringLiteral("Titel"), QString::fromUtf8(AHtml));
}

TEST(Sections, SplitPageCutsAtHeadingsAndCleansThePieces)
{
  // The cuts give six pieces: 0 the introduction, 1 "Erster Teil", 2 "Kurz", 3 "Siehe AUCH", 4
  // "Links" and 5 "Liste". Piece 2 is too short, 3 is a see-also list in whatever case, and 4
  // holds nothing but links, so three remain.
  const auto s = Split("<html><head><title>x</title></head><body class=\"b\"><h1>Gross</h1><p>Einleitung mit genug Text hier.</p>"
                       "<H2 id=\"a\">Erster <i>Teil</i> &amp; mehr</h2><p>Inhalt des ersten Teils, lang genug.</p>"
                       "<h2>Kurz</h2><p>zu kurz</p>"
                       "<h2>Siehe AUCH</h2><p>Lange Liste weiterer Themen zum Lesen und so.</p>"
                       "<h2>Links</h2><ul><li><a href=\"x\">Ein sehr langer Verweis auf etwas</a></li></ul>"
                       "<h2>Liste</h2><ul><li>Ein Punkt ohne Verweis, lang genug</li></ul></body></html><!-- Rest -->");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].Key, QStringLiteral("t#0"));
  // The h1 is taken out of the introduction, and as no h2 precedes it the section title stays
  // empty.
  EXPECT_EQ(s[0].BodyHtml, QStringLiteral("<p>Einleitung mit genug Text hier.</p>"));
  EXPECT_EQ(s[0].SectionTitle, QString());
  EXPECT_EQ(s[1].Key, QStringLiteral("t#1"));
  // The case-insensitive cut finds "<H2", the title pattern only lower case.
  EXPECT_EQ(s[1].SectionTitle, QString());
  EXPECT_TRUE(s[1].BodyHtml.startsWith(QStringLiteral("<H2 id=\"a\">"))) << s[1].BodyHtml.toStdString();
  // Dropped pieces still use up their number. Keys in a pack's "fragen" therefore depend on the
  // order of the headings in the page, not on which sections survive.
  EXPECT_EQ(s[2].Key, QStringLiteral("t#5"));
  EXPECT_EQ(s[2].SectionTitle, QStringLiteral("Liste"));
  // The closing body tag and what follows it do not end up in the last piece.
  EXPECT_EQ(s[2].BodyHtml, QStringLiteral("<h2>Liste</h2><ul><li>Ein Punkt ohne Verweis, lang genug</li></ul>"));
  EXPECT_EQ(s[2].TopicId, QStringLiteral("t"));
  EXPECT_EQ(s[2].Link, QStringLiteral("t"));
  EXPECT_EQ(s[2].TopicTitle, QStringLiteral("Titel"));
  EXPECT_EQ(s[2].Kind, TolAnswerKind::akHowTo);

  // The plain text counts the heading too: "T 12345678901234567" has 19 characters.
  EXPECT_TRUE(Split("<body><h2>T</h2><p>12345678901234567</p></body>").empty());
  // One character more than above: "T x 1234567890123456" has 20 and is kept. The empty piece
  // before the heading took number 0, so the key is t#1.
  const auto u = Split("<body><h2>T <b>x</b></h2><p>1234567890123456</p></body>");
  ASSERT_EQ(u.size(), 1u);
  EXPECT_EQ(u[0].Key, QStringLiteral("t#1"));
  EXPECT_EQ(u[0].SectionTitle, QStringLiteral("T x"));
  // Without a body tag or a heading the whole input is piece 0.
  const auto v = Split("Nur Text ohne jede Struktur, aber lang genug.");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].Key, QStringLiteral("t#0"));
}

TEST(Sections, IndexedOncePerLanguageAndAgainAfterAChange)
{
  TTestChat t;
  // A blank question is answered before any index is needed, which the call counter below
  // confirms.
  EXPECT_TRUE(t.Chat.Ask(QStringLiteral("   "), 3).empty());
  EXPECT_EQ(t.Product->SectionCalls, 0);
  const int count = t.Chat.SectionCount();
  EXPECT_GT(count, 15);
  t.Chat.Ask(QStringLiteral("drucken"), 3);
  t.Chat.Submit(QStringLiteral("Wie drucke ich?"));
  // SectionCount, Ask and Submit share one index, so the product was asked for its sections just
  // once.
  EXPECT_EQ(t.Product->SectionCalls, 1);
  t.Product->Language = QStringLiteral("en");
  const auto hits = t.Chat.Ask(QStringLiteral("How do I merge files?"), 3);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].Key, QStringLiteral("merge#1"));
  EXPECT_EQ(hits[0].Command, QStringLiteral("file.merge.en"));
  // Changing the language is enough for a rebuild; InvalidateIndex was not called.
  EXPECT_EQ(t.Product->SectionCalls, 2);
  // Here the language stays the same, so the third build can only come from the invalidation.
  t.Chat.InvalidateIndex();
  t.Chat.SectionCount();
  EXPECT_EQ(t.Product->SectionCalls, 3);
}

TEST(Sections, AskFillsHitsAndOffersTheBestCommand)
{
  TTestChat t;
  const auto hits = t.Chat.Ask(QStringLiteral("Wie kann ich ein Dokument aufteilen?"), 5);
  ASSERT_FALSE(hits.empty());
  // The page has only its h1 before the first h2, so piece 0 is dropped and the first section is
  // number 1.
  EXPECT_EQ(hits[0].Key, QStringLiteral("aufteilen#1"));
  EXPECT_EQ(hits[0].Topic, QStringLiteral("aufteilen"));
  EXPECT_EQ(hits[0].Link, QStringLiteral("aufteilen"));
  EXPECT_EQ(hits[0].TopicTitle, QStringLiteral("PDF aufteilen"));
  EXPECT_EQ(hits[0].Title, QStringLiteral("Dokument aufteilen"));
  EXPECT_TRUE(hits[0].Html.contains(QStringLiteral("<b>Dokument aufteilen</b>")));
  EXPECT_EQ(hits[0].Command, QStringLiteral("doc.split"));
  EXPECT_EQ(hits[0].CommandName, QStringLiteral("Dokument aufteilen"));
  EXPECT_LE(hits[0].Score, 1.0);
  // Only the best hit offers a command, and weak matches with a score of 0.05 or less are not
  // returned.
  for (size_t i = 1; i < hits.size(); ++i) {
    EXPECT_TRUE(hits[i].Command.isEmpty());
    EXPECT_GT(hits[i].Score, 0.05);
  }
  // "Strg+P" is named in plain text and "Drucken" in bold: the bold name wins.
  const auto print = t.Chat.Ask(QStringLiteral("Dokument drucken"), 1);
  ASSERT_FALSE(print.empty());
  EXPECT_EQ(print[0].Command, QStringLiteral("file.print"));
  // A command named only in plain text is not offered.
  const auto note = t.Chat.Ask(QStringLiteral("Notiz hinzufügen"), 1);
  ASSERT_FALSE(note.empty());
  EXPECT_TRUE(note[0].Command.isEmpty());
}

TEST(Sections, PackQuestionsKnowledgeAndCompounds)
{
  TTestChat t;
  // "drucken#9" does not exist: its question goes to the topic's first section.
  auto hits = t.Chat.Ask(QStringLiteral("wie drucke ich"), 1);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].Topic, QStringLiteral("drucken"));
  hits = t.Chat.Ask(QStringLiteral("Was ist eine XRechnung?"), 3);
  ASSERT_FALSE(hits.empty());
  // Knowledge entries are keyed "wissen#" and their place in the pack. Topic stays "wissen", while
  // Link comes from the entry's "hilfe" and leads to the help page.
  EXPECT_EQ(hits[0].Key, QStringLiteral("wissen#0"));
  EXPECT_EQ(hits[0].Topic, QStringLiteral("wissen"));
  EXPECT_EQ(hits[0].Link, QStringLiteral("erechnung"));
  EXPECT_EQ(hits[0].TopicTitle, QStringLiteral("ztKnowledgeTitle"));
  EXPECT_TRUE(hits[0].Html.endsWith(QStringLiteral("<p class=\"chat-source\">ztSource EN 16931</p>")));
  // Knowledge entries come after the page sections, so the last section is the pack's PDF/A entry.
  // It has neither "hilfe" nor "quelle", hence the empty Link and no source line.
  const TOmbHelpSection pdfa = t.Chat.GetSection(t.Chat.SectionCount() - 1);
  EXPECT_EQ(pdfa.Key, QStringLiteral("wissen#1"));
  EXPECT_TRUE(pdfa.Link.isEmpty());
  EXPECT_FALSE(pdfa.BodyHtml.contains(QStringLiteral("chat-source")));
  // SectionCount is one past the last valid index.
  EXPECT_THROW(t.Chat.GetSection(t.Chat.SectionCount()), EolAnswerRange);
  // The text is lowercased and the pack's patterns join the terms: "e-rechnung" becomes
  // "erechnung" and "pdf/a" becomes "pdfa".
  EXPECT_EQ(t.Chat.Normalize(QStringLiteral("Eine E-Rechnung als PDF/A")), QStringLiteral("eine erechnung als pdfa"));
  // "mal" and "denn" are stop words of the pack. In the rest the umlaut is spelled out and the
  // ending cut off: "prüfen" becomes "pruefen" and then "pruef".
  EXPECT_EQ(t.Chat.Terms(QStringLiteral("E-Rechnung mal denn prüfen")), (QStringList{"erechn", "pruef"}));
}

TEST(Sections, BadPatternsInAPackLeaveTheRestWorking)
{
  TTestChat t;
  QByteArray pack = TestChatPackDe();
  // "(kaputt" does not compile. "(a+)+$" does, but its nested repeats can take exponential time on
  // long runs of a. The replacement works on the exact text of the pack, including the space after
  // the colon.
  pack.replace(R"("fachbegriffe": [)", R"("fachbegriffe": [["(kaputt", "x"], ["(a+)+$", "y"], )");
  pack.replace(R"("stoppwoerter")", R"("wissensfragen": "[unclosed", "stoppwoerter")");
  t.Product->Packs.insert(QStringLiteral("de"), pack);
  const QStringList problems = t.Chat.Problems();
  EXPECT_EQ(problems.size(), 2) << problems.join(u'\n').toStdString();
  EXPECT_EQ(t.Chat.Normalize(QStringLiteral("E-Rechnung")), QStringLiteral("erechnung"));
  const auto hits = t.Chat.Ask(QStringLiteral("E-Rechnung erstellen ") + QString(40, u'a'), 1);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].Key, QStringLiteral("erechnung#1"));
  t.Chat.Submit(QStringLiteral("Was ist eine XRechnung?"));
  // The test product answers with the id itself for texts it does not spell out, so a not-found
  // reply would contain this name.
  EXPECT_FALSE(t.Last().contains(QStringLiteral("ztNotFound")));
}

TEST(Sections, LearnThroughOkMovesTheAnswerUpForAParaphrase)
{
  auto learner = std::make_shared<TTestLearner>();
  TTestChat t;
  t.Product->TheLearner = learner;
  const QString paraphrase = QStringLiteral("Seiten in eine neue Datei bringen");
  const auto before = t.Chat.Ask(paraphrase, 3);
  ASSERT_GE(before.size(), 2u);
  // The last hit is chosen because it is not the best one yet; only learning can then bring it to
  // the front.
  const QString wanted = before.back().Key;
  ASSERT_NE(before.front().Key, wanted);
  t.Chat.Submit(paraphrase);
  // The link carries only the section key. The question it belongs to is the one just submitted,
  // so Submit has to come first.
  EXPECT_TRUE(t.Chat.HandleLink(QStringLiteral("ok:") + wanted));
  ASSERT_EQ(learner->Calls.size(), 1u);
  EXPECT_EQ(learner->Calls[0].ClassName, wanted);
  const auto after = t.Chat.Ask(paraphrase, 3);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0].Key, wanted);
  // Nothing to learn from: no features, or no key.
  t.Chat.Learn(QStringLiteral("der die das"), wanted);
  t.Chat.Learn(paraphrase, QString());
  EXPECT_EQ(learner->Calls.size(), 1u);
}

}  // namespace
