// Chat packs: the format's rules, the refusals, the cache's fallback and borrowed small talk.
#include "app/help/ombHelp.ChatPack.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// A refusal isn't caught here, so it fails the calling test as an exception.
std::unique_ptr<TOmbHelpChatPack> ParseOk(const char* AJson)
{
  return TOmbHelpChatPack::Parse(QString::fromUtf8(AJson), QStringLiteral("de"));
}

// Gives the reader's message, or an empty string when the pack was accepted. Exceptions of another
// type pass through and fail the test.
QString Refusal(const QString& AJson, const QString& ATag = QStringLiteral("fr"))
{
  try {
    TOmbHelpChatPack::Parse(AJson, ATag);
  } catch (const EOmbHelpChatPack& e) {
    return e.Message();
  }
  return {};
}

TEST(ChatPack, FormatAndTopLevel)
{
  EXPECT_TRUE(ParseOk("{}"));
  EXPECT_TRUE(ParseOk(R"({"format":"ombHelp/chat-pack/1"})"));
  // A null format counts like a missing one; only a different name is refused.
  EXPECT_TRUE(ParseOk(R"({"format":null})"));
  EXPECT_EQ(Refusal(QStringLiteral(R"({"format":"ombHelp/chat-pack/2"})")),
            QStringLiteral("Chat-Sprachpaket fr: unbekanntes Format \u201EombHelp/chat-pack/2\u201C"));
  EXPECT_EQ(Refusal(QStringLiteral("[1,2]")), QStringLiteral("Chat-Sprachpaket fr: kein JSON-Objekt"));
  // An array at the top, cut-off JSON and empty input share one message, so callers can't tell
  // them apart by it.
  EXPECT_EQ(Refusal(QStringLiteral("{\"a\":")), QStringLiteral("Chat-Sprachpaket fr: kein JSON-Objekt"));
  EXPECT_EQ(Refusal(QString()), QStringLiteral("Chat-Sprachpaket fr: kein JSON-Objekt"));
}

TEST(ChatPack, EveryKeyOfTheFormat)
{
  const auto p = ParseOk(R"({
    "sprache": "de", "stand": "2026-01-01",
    "wissen": [
      {"titel": "XRechnung", "antwort": "<p>Ein Standard.</p>", "hilfe": "einvoice", "quelle": "EN 16931",
       "fragen": ["was ist xrechnung", "xrechnung erklaert"]},
      {"antwort": "ohne Titel", "fragen": ["verloren"]},
      {"titel": "ohne Antwort"},
      "kein Objekt"
    ],
    "fragen": {"merge#1": ["a", "b", "c"], "merge#2": "kein Array", "split#0": []},
    "synonyme": ["zusammenfuegen verbinden", "drucken ausdrucken"],
    "fachbegriffe": [["\\be[- ]rechnung\\b", "erechnung"], ["eins"], ["a", "b", "c"], "x"],
    "stoppwoerter": "bitte mal",
    "wissensfragen": " (was ist) ",
    "grundwortschatz": "datei seite",
    "smalltalk": {"name": "a", "gruss": "b", "name": "c"},
    "plaudern": [
      {"id": "wer", "fragen": ["wer bist du"], "antworten": ["Ich bin Lumio{name}."], "weiter": ["alt"]},
      {"id": "alt", "nach": "wer", "fragen": ["wie alt"], "antworten": ["Jung.", "Neu."]},
      {"id": "", "fragen": ["x"], "antworten": ["y"]},
      {"id": "leer", "fragen": [], "antworten": ["y"]},
      {"id": "stumm", "fragen": ["x"]}
    ]})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Language, QStringLiteral("de"));
  // Of four entries only the first has both a title and an answer. The others are dropped singly
  // and don't spoil the pack.
  ASSERT_EQ(p->Knowledge.size(), 1u);
  EXPECT_EQ(p->Knowledge[0].Title, QStringLiteral("XRechnung"));
  // Questions are joined into one string with a semicolon after each, the last included.
  EXPECT_EQ(p->Knowledge[0].Questions, QStringLiteral("was ist xrechnung;xrechnung erklaert;"));
  EXPECT_EQ(p->Knowledge[0].Topic, QStringLiteral("einvoice"));
  EXPECT_EQ(p->Knowledge[0].Source, QStringLiteral("EN 16931"));
  // "merge#2" holds no array and is dropped, while the empty array of "split#0" stays as a key
  // with empty text.
  ASSERT_EQ(p->Questions.size(), 2u);
  EXPECT_EQ(p->Questions[0], std::make_pair(QStringLiteral("merge#1"), QStringLiteral("a;b;c;")));
  EXPECT_EQ(p->Questions[1], std::make_pair(QStringLiteral("split#0"), QString()));
  EXPECT_EQ(p->Synonyms, (QStringList{"zusammenfuegen verbinden", "drucken ausdrucken"}));
  // Only arrays of exactly two elements count as compounds: those with one or three and the bare
  // string fall out.
  ASSERT_EQ(p->Compounds.size(), 1u);
  EXPECT_EQ(p->Compounds[0].second, QStringLiteral("erechnung"));
  EXPECT_EQ(p->Stopwords, QStringLiteral("bitte mal"));
  // The blanks at both ends belong to the pattern and must not be trimmed.
  EXPECT_EQ(p->DefinePattern, QStringLiteral(" (was ist) "));
  EXPECT_EQ(p->BasicWords, QStringLiteral("datei seite"));
  // "name" appears twice in the object; the later value wins.
  EXPECT_EQ(p->Smalltalk.value(QStringLiteral("name")), QStringLiteral("c"));
  EXPECT_EQ(p->Smalltalk.value(QStringLiteral("gruss")), QStringLiteral("b"));
  // Five entries shrink to two: an empty id, an empty question list or missing answers rule an
  // entry out.
  ASSERT_EQ(p->Talk.size(), 2u);
  EXPECT_EQ(p->Talk[0].Next, QStringList{"alt"});
  EXPECT_EQ(p->Talk[1].After, QStringLiteral("wer"));
  EXPECT_EQ(p->Talk[1].Answers.size(), 2);
}

TEST(ChatPack, WrongTypesAreSkipped)
{
  const auto p = ParseOk(R"({"wissen": {}, "fragen": [], "synonyme": "x", "fachbegriffe": {},
                             "stoppwoerter": 5, "smalltalk": [], "plaudern": null})");
  EXPECT_TRUE(p->Knowledge.empty());
  EXPECT_TRUE(p->Questions.empty());
  EXPECT_TRUE(p->Synonyms.isEmpty());
  EXPECT_TRUE(p->Compounds.empty());
  // The number 5 isn't turned into the text "5"; a value of the wrong type reads as absent.
  EXPECT_TRUE(p->Stopwords.isEmpty());
  EXPECT_TRUE(p->Smalltalk.isEmpty());
  EXPECT_TRUE(p->Talk.empty());
}

// Stands in for the pack source and records which tags are asked, in order, so that fallback and
// caching become visible.
struct TReader {
  QMap<QString, QByteArray> Bytes;
  QStringList Calls;
  TOmbHelpPackReader Func()
  {
    // The closure points to this object, which therefore must outlive the packs using it.
    return [this](const QString& ATag) {
      Calls << ATag;
      // An unknown tag is recorded too and gives empty bytes, the sign of a missing pack.
      return Bytes.value(ATag);
    };
  }
};

// The stopword tells which pack was loaded and the talk id from where the small talk came.
const QByteArray kEn = R"({"stoppwoerter":"en","plaudern":[{"id":"hi","fragen":["who are you"],"antworten":["Lumio"]}]})";
const QByteArray kDe = R"({"stoppwoerter":"de","plaudern":[{"id":"hallo","fragen":["wer bist du"],"antworten":["Lumio"]}]})";

TEST(ChatPacks, BrokenPackFallsBackToEnglishCachedUnderTheAskedTag)
{
  TReader r;
  r.Bytes = {{"fr", "{broken"}, {"en", kEn}, {"de", kDe}};
  TOmbHelpChatPacks packs(r.Func());
  TOmbHelpChatPack* p = packs.Get(QStringLiteral("fr"));
  EXPECT_EQ(p->Stopwords, QStringLiteral("en"));
  EXPECT_EQ(p->Language, QStringLiteral("en"));
  EXPECT_EQ(r.Calls, (QStringList{"fr", "en"}));
  // The same pointer and no further read show that the English pack is kept under "fr". A broken
  // pack thus isn't parsed again on each question.
  EXPECT_EQ(packs.Get(QStringLiteral("fr")), p);
  EXPECT_EQ(r.Calls.size(), 2);
  packs.Clear();
  packs.Get(QStringLiteral("fr"));
  // Clear forgets the fallback as well: "fr" and "en" are both read again, two calls plus two.
  EXPECT_EQ(r.Calls.size(), 4);
}

TEST(ChatPacks, GermanWhenEnglishIsMissingAndEmptyWhenNothingLoads)
{
  TReader r;
  r.Bytes = {{"de", kDe}};
  TOmbHelpChatPacks packs(r.Func());
  EXPECT_EQ(packs.Get(QStringLiteral("it"))->Stopwords, QStringLiteral("de"));
  TOmbHelpChatPacks none;
  // Even with no reader at all the result is a valid pointer to an empty pack, so callers need no
  // null check.
  TOmbHelpChatPack* empty = none.Get(QStringLiteral("de"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Language.isEmpty());
  EXPECT_TRUE(empty->Talk.empty());
}

TEST(ChatPacks, SmallTalkIsBorrowedFromEnglishThenGermanNeverFromItself)
{
  TReader r;
  r.Bytes = {{"fr", R"({"stoppwoerter":"fr"})"}, {"en", kEn}, {"de", kDe}};
  TOmbHelpChatPacks packs(r.Func());
  TOmbHelpChatPack* fr = packs.Get(QStringLiteral("fr"));
  // The French pack loads with its own stopword but has no talk, so the single entry must come
  // from the English one.
  ASSERT_EQ(fr->Talk.size(), 1u);
  EXPECT_EQ(fr->Talk[0].Id, QStringLiteral("hi"));

  r.Bytes = {{"en", R"({"stoppwoerter":"en"})"}, {"de", kDe}};
  r.Calls.clear();
  // A second cache is needed because the first still holds the packs read from the old bytes.
  TOmbHelpChatPacks packs2(r.Func());
  TOmbHelpChatPack* en = packs2.Get(QStringLiteral("en"));
  ASSERT_EQ(en->Talk.size(), 1u);
  EXPECT_EQ(en->Talk[0].Id, QStringLiteral("hallo"));
  // English doesn't ask itself for the missing talk but goes straight on to German; each pack is
  // read once.
  EXPECT_EQ(r.Calls, (QStringList{"en", "de"}));
}

TEST(ChatPackHostile, DeepNestingHugeAndInvalidUtf8GiveAnswersOrRefusals)
{
  // The brackets are balanced, so the text is valid JSON and depth alone is the reason for the
  // refusal.
  const QString deep = QString(10000, u'[') + QString(10000, u']');
  EXPECT_EQ(Refusal(QStringLiteral("{\"a\":") + deep + u'}'), QStringLiteral("Chat-Sprachpaket fr: kein JSON-Objekt"));

  // About 20 MB: a million synonym groups.
  QByteArray big = "{\"synonyme\":[";
  for (int i = 0; i < 1000000; ++i) big += "\"wort" + QByteArray::number(i) + " synonym\",";
  // The loop leaves a trailing comma, which this last group makes valid; hence one more than a
  // million.
  big += "\"ende schluss\"]}";
  ASSERT_GT(big.size(), 20 * 1000 * 1000);
  const auto p = TOmbHelpChatPack::Parse(QString::fromUtf8(big), QStringLiteral("de"));
  EXPECT_EQ(p->Synonyms.size(), 1000001);

  // The blank before "b" also ends the hex escape, which would otherwise take the letter as a
  // further digit. Decoding replaces the two invalid bytes, so the reader gets proper text.
  const QByteArray bad = "{\"stoppwoerter\":\"a\xff\xfe b\"}";
  EXPECT_TRUE(TOmbHelpChatPack::Parse(QString::fromUtf8(bad), QStringLiteral("de")));
}

}  // namespace
