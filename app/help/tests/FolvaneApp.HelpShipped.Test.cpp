// The shipped help and chat packs through the built libraries, and "--hilfefrage" of the
// built program: the self-check, version answers, small talk and the answer lines.
#include "app/help/FolvaneApp.HelpChat.h"

#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.I18n.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class ShippedPacks : public ::testing::Test {
protected:
  // Built on first use and shared by the tests of this fixture. The library reader below can reach
  // it without a capture because it is static.
  static TfvLibraryBinder& Binder()
  {
    static TfvLibraryBinder binder{QStringLiteral(FV_BINARY_DIR)};
    return binder;
  }
  // The language source returns this member's current value, so a test switches language by
  // assigning it. A conversation that already exists may hold state of the former language, which
  // is why the loops below also free it.
  QString Language = QStringLiteral("de");

  void SetUp() override
  {
    // State left by an earlier test goes first, before the language and the two sources are set
    // for this one.
    FvHelpConversationFree();
    FvLanguageResetForTests(&Binder(), Language);
    FvHelpSetLanguageSource([this] { return Language; });
    FvHelpSetLibraryReader([](TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes) {
      return Binder().Read(AKind, AName, ABytes);
    });
  }
  void TearDown() override
  {
    // The conversation is freed while its sources are still set; then the closure that points to
    // this fixture is removed.
    FvHelpConversationFree();
    FvHelpSetLibraryReader({});
    FvHelpSetLanguageSource({});
    FvLanguageResetForTests(nullptr, QStringLiteral("de"));
  }
};

TEST_F(ShippedPacks, SelfChecksAreClean)
{
  // Stops at once when the language library wasn't found, with the binder's probe as the reason;
  // the checks below read from that library.
  ASSERT_FALSE(Binder().File(lkLanguages).isEmpty()) << Binder().Probe(lkLanguages).toStdString();
  // The self-checks return their findings as text or a list, so comparing with an empty value
  // prints the findings on failure.
  EXPECT_EQ(FvHelpProblems(), QString());
  EXPECT_EQ(FvHelpChatProblems(), QString());
  EXPECT_EQ(FvHelpConversation().Problems(), QStringList());
  EXPECT_EQ(FvHelpConversation().MissingTexts(), QString());
  // Lower bounds, not exact counts: content may grow without touching the test, but a pack that
  // loads only in part is noticed.
  EXPECT_GT(FvHelpPages().size(), 29u);
  ASSERT_NE(FvChatPack(), nullptr);
  EXPECT_EQ(FvChatPack()->Language, QStringLiteral("de"));
  EXPECT_GT(FvKnowledge().size(), 99u);
  EXPECT_GE(FvChatPack()->Talk.size(), 80u);
  // In English the German samples are still asked of the German packs.
  Language = QStringLiteral("en");
  EXPECT_EQ(FvHelpChatProblems(), QString());
}

TEST_F(ShippedPacks, ResourceLibraryServesTheProjectsAssets)
{
  const QStringList names = Binder().Names(lkResources);
  for (const char* n : {"HELP_ASSETS", "LOGO_SVG", "NOTICES"}) EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;
  // Entries whose names start with STYLE_ must not turn up in this library.
  for (const QString& n : names) EXPECT_FALSE(n.startsWith(u"STYLE_")) << n.toStdString();
  QByteArray logo, notices;
  ASSERT_TRUE(Binder().Read(lkResources, QStringLiteral("LOGO_SVG"), logo));
  // The logo read from the library has to match the source the application itself uses, character
  // for character.
  EXPECT_EQ(QString::fromUtf8(logo), FvLogoSvgSource());
  ASSERT_TRUE(Binder().Read(lkResources, QStringLiteral("NOTICES"), notices));
  EXPECT_TRUE(notices.contains("Fluent UI System Icons") && notices.contains("# Libraries of the Debian system"));
}

TEST_F(ShippedPacks, ChatPacksLoseNoEntry)
{
  // The reader keeps every entry that jq counts in the built pack.
  for (const char* lang : {"de", "en"}) {
    Language = QString::fromLatin1(lang);
    // Without this the pack fetched next could still be the one of the previous language.
    FvHelpConversationFree();
    const TOmbHelpChatPack* pack = FvChatPack();
    ASSERT_NE(pack, nullptr);
    // The build leaves the pack as a plain file, CHAT_DE or CHAT_EN, which jq can count
    // independently of the reader under test.
    const QString file = QStringLiteral(FV_BINARY_DIR "/langpack/generated/entries/CHAT_") + Language.toUpper();
    // Output that is no number becomes 0, so a missing jq fails the comparison wherever the pack
    // has entries.
    const auto jq = [&](const char* AFilter) {
      QProcess p;
      p.start(QStringLiteral("jq"), {QString::fromLatin1(AFilter), file});
      p.waitForFinished(-1);
      return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt();
    };
    EXPECT_EQ(int(pack->Knowledge.size()), jq(".wissen | length")) << lang;
    EXPECT_EQ(int(pack->Questions.size()), jq(".fragen | length")) << lang;
    EXPECT_EQ(int(pack->Synonyms.size()), jq(".synonyme | length")) << lang;
    EXPECT_EQ(int(pack->Compounds.size()), jq(".fachbegriffe | length")) << lang;
    EXPECT_EQ(int(pack->Talk.size()), jq(".plaudern | length")) << lang;
    // The alternative operator of jq turns a missing small-talk object into an empty one, which
    // counts as 0.
    EXPECT_EQ(pack->Smalltalk.size(), jq(".smalltalk // {} | length")) << lang;
  }
}

TEST_F(ShippedPacks, BrokenSampleNamesItself)
{
  // The parentheses hold what was found instead: "seite drehen" led to "seiten", while the
  // nonsense words found nothing and give "-". The findings are joined, each ending in a semicolon
  // and a blank.
  EXPECT_EQ(FvHelpChatProblemsOf({{"seite drehen", "drucken"}, {"xyzzy quux", "seiten"}}),
            QStringLiteral("„seite drehen“ findet nicht „drucken“ (seiten); „xyzzy quux“ findet nicht „seiten“ (-); "));
}

TEST_F(ShippedPacks, VersionAnswersTable)
{
  const struct {
    const char* Name;
    const char* Question;
    const char* Contains;  // nullptr: no answer
  } rows[] = {
    {"named release", "Was ist neu in 1.1.1.5?", "Das hat sich in Folvane 1.1.1.5 geändert:"},
    {"bare number", "1.1.1.5 ?", "1.1.1.5"},
    {"two parts name the newest of them", "Was kam mit Version 1.1?", "Folvane 1.1.1.12 geändert"},
    {"unknown release", "Was ist neu in 9.9?", "Zu Version 9.9 habe ich keine Angaben. Ich kenne die Versionen von Folvane ab 1.0.0.0 bis 1.1.1.12."},
    {"since when", "Seit wann gibt es die Tastenbelegung?", "Das gibt es seit Folvane 1.1.0.46"},
    {"what is new", "Was ist neu?", "Du verwendest Folvane 1.1.1.12."},
    {"since made of fillers only", "Seit wann gibt es das?", nullptr},
    {"plain question", "Wie drucke ich?", nullptr},
    {"number without version word", "Seite 2.5 drucken", nullptr},
    {"a date is no version", "neue Rechnung vom 12.03.2024", nullptr},
  };
  for (const auto& r : rows) {
    const QString a = FvHelpVersionAnswer(QString::fromUtf8(r.Question));
    // A null expectation demands an empty answer, which leaves the question to the other kinds of
    // answer. "Seite 2.5 drucken" must end there although it holds a number with a point.
    if (r.Contains) {
      EXPECT_TRUE(a.contains(QString::fromUtf8(r.Contains))) << r.Name << ": " << a.toStdString();
      // Even the answer about an unknown release links to the chapter on versions.
      EXPECT_TRUE(a.contains(u"href=\"hilfe:versionen\"")) << r.Name;
    } else {
      EXPECT_EQ(a, QString()) << r.Name;
    }
  }
}

TEST_F(ShippedPacks, SmallTalkThread)
{
  FvHelpTalkReset();
  // The rows are one running talk and their order matters: "gut" is understood as a reply to "Wie
  // geht es dir?", and "noch einer" as a request for another joke.
  const struct {
    const char* Say;
    const char* Topic;  // "" for no small talk at all
  } rows[] = {
    {"Wie bist du eigentlich aufgebaut?", "aufbau"},
    {"Hilfst du bei neuen Erkennungen?", "neue-erkennung"},
    {"Bist du wirklich eine KI?", "ki-echt"},
    {"Wie geht es dir?", "wiegehts"},
    {"gut", "mir-gut"},
    {"Erzähl mir einen Witz", "witz"},
    {"noch einer", "witz-noch-1"},
    {"Wie exportiere ich eine XRechnung?", ""},
    {"Was ist eine XRechnung?", ""},
  };
  for (const auto& r : rows) {
    const QString answer = FvHelpSmallTalk(QString::fromUtf8(r.Say));
    // An empty topic in the row means that no answer may come. The topic must then be empty too,
    // so a factual question ends the thread.
    EXPECT_EQ(answer.isEmpty(), !*r.Topic) << r.Say << ": " << answer.toStdString();
    EXPECT_EQ(FvHelpTalkTopic(), QString::fromUtf8(r.Topic)) << r.Say;
  }
  // The last rows left no topic, so one is opened again before asking for suggestions.
  FvHelpSmallTalk(QStringLiteral("Wie bist du eigentlich aufgebaut?"));
  EXPECT_FALSE(FvHelpTalkSuggestions().isEmpty());
  // The name is given in one call and asked for in the next, so it has to survive between them.
  FvHelpSmallTalk(QStringLiteral("Ich heiße Testa"));
  EXPECT_TRUE(FvHelpSmallTalk(QStringLiteral("Wie heiße ich?")).contains(u"Testa"));
}

TEST_F(ShippedPacks, AnswersFromTheIndex)
{
  EXPECT_TRUE(FvHelpAsk(QStringLiteral("xyzzy quux"), 3).empty());
  // Five words come down to two terms; the fillers are dropped.
  EXPECT_EQ(FvHelpTerms(QStringLiteral("Wie kann ich Seiten drehen?")).size(), 2);
  const std::vector<TOmbHelpHit> hits = FvHelpAsk(QStringLiteral("Was ist eine XRechnung?"), 3);
  ASSERT_FALSE(hits.empty());
  // A question of the form "what is" must put a knowledge entry before the help sections; its key
  // starts with "wissen#".
  EXPECT_TRUE(hits.front().Key.startsWith(u"wissen#")) << hits.front().Key.toStdString();
  // Every knowledge entry offers a help topic that exists, in both languages.
  for (const char* lang : {"de", "en"}) {
    Language = QString::fromLatin1(lang);
    // Topics and knowledge are both read anew for the language just set.
    FvHelpConversationFree();
    QSet<QString> topics;
    for (const TfvHelpTopic& t : FvHelpTopics()) topics.insert(t.Id);
    for (const TOmbHelpKnowledge& k : FvKnowledge())
      EXPECT_TRUE(k.Topic.isEmpty() || topics.contains(k.Topic)) << lang << ": " << k.Title.toStdString();
  }
}

TEST_F(ShippedPacks, ProductBindsTheApplication)
{
  TfvHelpProduct product;
  EXPECT_EQ(product.ProductVersion(), QStringLiteral("1.1.1.12"));
  EXPECT_FALSE(product.ChatPackBytes(QStringLiteral("de")).isEmpty());
  // An empty language tag gives no bytes instead of some default pack.
  EXPECT_TRUE(product.ChatPackBytes(QString()).isEmpty());
  EXPECT_EQ(product.TopicTitle(QStringLiteral("start")), QStringLiteral("Willkommen bei Folvane"));
  EXPECT_EQ(product.TopicTitle(QStringLiteral("gibt-es-nicht")), QString());
  // The commands offered to the chat must leave out printing and anything that ends the program.
  for (const TOmbHelpCommand& c : product.Commands()) {
    EXPECT_NE(c.Id, QStringLiteral("file.print"));
    EXPECT_FALSE(c.Id.contains(u"quit") || c.Id.contains(u"exit")) << c.Id.toStdString();
  }
  // Walks the text enumeration by number, which relies on its values running from 0 to the count
  // without gaps.
  for (int i = 0; i < kOmbHelpTextCount; ++i)
    EXPECT_FALSE(product.Texts(TOmbHelpText(i)).isEmpty()) << OmbHelpTextName(TOmbHelpText(i)).toStdString();
  EXPECT_EQ(product.Texts(TOmbHelpText::ztNotFound).size(), 6);
  int required = 0;
  for (const TOmbHelpSection& s : product.Sections())
    if (s.TopicId == u"kommandozeile") required += s.Require.contains(QStringLiteral("konsole"));
  EXPECT_GT(required, 0);
  TOmbHelpConversation& first = FvHelpConversation();
  first.Greet(QString());
  FvHelpConversationFree();
  // The conversation is fetched again because the reference taken above must not be used after the
  // free. The new one has no turns, though the old one was greeted.
  EXPECT_TRUE(FvHelpConversation().Turns().isEmpty());
}

// The built program, as a user runs it.
struct TRun {
  // Stays -1 until a run has filled it in, so it can't be mistaken for success.
  int Code = -1;
  QStringList Lines;
};

// Waits without a time limit and drops empty lines, so the line counts below are about lines with
// content only.
TRun RunProgram(const QStringList& AArgs)
{
  QProcess p;
  p.start(QStringLiteral(FV_BINARY_DIR "/folvane"), AArgs);
  p.waitForFinished(-1);
  TRun r;
  r.Code = p.exitCode();
  r.Lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  return r;
}

TEST(HelpQuestionCommand, RowsOfTheCommand)
{
  const QString de = QStringLiteral("--sprache=de");
  // Without a question the command runs the self-check and prints one line when all samples find
  // their chapter.
  TRun r = RunProgram({QStringLiteral("--hilfefrage"), de});
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Lines, QStringList({QStringLiteral("Hilfe-Chat: alle Prüffragen finden ihr Kapitel.")}));

  r = RunProgram({QStringLiteral("--hilfefrage"), QStringLiteral("Was ist neu in 1.1.1.5?"), de});
  ASSERT_EQ(r.Lines.size(), 1);
  EXPECT_TRUE(r.Lines[0].startsWith(u"Version: ") && r.Lines[0].contains(u"1.1.1.5"));
  // "Version: " takes 9 characters, which leaves at most 300 for the answer; it is printed as
  // plain text without tags.
  EXPECT_LE(r.Lines[0].size(), 9 + 300);
  EXPECT_FALSE(r.Lines[0].contains(u'<'));

  r = RunProgram({QStringLiteral("--hilfefrage"), QStringLiteral("Seit wann gibt es die Tastenbelegung?"), de});
  ASSERT_EQ(r.Lines.size(), 1);
  EXPECT_TRUE(r.Lines[0].contains(u"1.1.0.46"));

  // Two bars separate the questions of one talk within a single argument, so the third can refer
  // to the second. A last line names the topic reached.
  r = RunProgram({QStringLiteral("--hilfefrage"), QStringLiteral("Wie bist du aufgebaut? || Erzähl mir einen Witz || noch einer"), de});
  EXPECT_EQ(r.Lines, QStringList({QStringLiteral("Wie bist du aufgebaut? -> aufbau"), QStringLiteral("Erzähl mir einen Witz -> witz"),
                                  QStringLiteral("noch einer -> witz-noch-1"), QStringLiteral("Thema: witz-noch-1")}));

  // A hit line is a score with two decimals, two blanks, chapter and section around the angle
  // sign, two blanks and the key in brackets, for instance "3.25  Drucken › Seiten  [drucken#1]".
  const QRegularExpression hitLine(QStringLiteral("^\\d+\\.\\d\\d  .* › .*  \\[[^\\]]+\\]"));
  // The last question is misspelt on purpose: "zusamenfügen" lacks an m and still has to give
  // hits.
  for (const char* q : {"Was ist eine XRechnung?", "seite drehen", "zwei pdf zusamenfügen"}) {
    r = RunProgram({QStringLiteral("--hilfefrage"), QString::fromUtf8(q), de});
    EXPECT_EQ(r.Code, 0);
    ASSERT_FALSE(r.Lines.isEmpty()) << q;
    EXPECT_LE(r.Lines.size(), 3) << q;
    for (const QString& l : r.Lines) EXPECT_TRUE(hitLine.match(l).hasMatch()) << l.toStdString();
  }
  r = RunProgram({QStringLiteral("--hilfefrage"), QStringLiteral("Was ist eine XRechnung?"), de});
  EXPECT_TRUE(r.Lines.value(0).contains(u"[wissen#")) << r.Lines.value(0).toStdString();

  // Linux passes one argument of at most 128 KiB; a question that long is answered like its
  // first part.
  r = RunProgram({QStringLiteral("--hilfefrage"), QStringLiteral("drucken ").repeated(16000), de});
  EXPECT_EQ(r.Code, 0);
  EXPECT_LE(r.Lines.size(), 3);

  r = RunProgram({QStringLiteral("--help")});
  ASSERT_EQ(r.Lines.size(), 1);
  EXPECT_TRUE(r.Lines[0].contains(u"--hilfefrage"));
}

}  // namespace
