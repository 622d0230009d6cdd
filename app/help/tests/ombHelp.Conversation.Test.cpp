// The conversation: greeting, the decision order of a question, follow-ups, more and other
// answers, the links, reset, escaping of user text and the bounds of a turn.
#include "ombHelp.TestProduct.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// xmllint's HTML parser reports every error on stderr; no output means well-formed.
QString HtmlErrors(const QString& AHtml)
{
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("turn.html"));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  // The charset line makes the parser read umlauts as UTF-8; without it they could be reported or
  // misread.
  f.write("<html><head><meta charset=\"utf-8\"></head><body>" + AHtml.toUtf8() + "</body></html>");
  f.close();
  QProcess p;
  p.start(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), path});
  // A tool that can't start or fails returns a text of its own, so it is never taken for a clean
  // page.
  if (!p.waitForFinished(-1) || p.exitCode() != 0 || p.error() == QProcess::FailedToStart)
    return QStringLiteral("xmllint failed: ") + QString::fromUtf8(p.readAllStandardError());
  return QString::fromUtf8(p.readAllStandardError());
}

TEST(Conversation, GreetingByTimeOfDayContextAndOnlyOnce)
{
  struct TCase {
    int Hour, Minute;
    const char* Greeting;
  };
  // The cases sit on the borders of the day: 4:59 is still night and 5:00 morning, 16:59 is day
  // and 17:00 evening.
  for (const TCase& c : {TCase{4, 59, "Gute Nacht"}, TCase{5, 0, "Guten Morgen"}, TCase{11, 0, "Guten Tag"},
                         TCase{16, 59, "Guten Tag"}, TCase{17, 0, "Guten Abend"}, TCase{23, 59, "Guten Abend"}}) {
    // A fresh chat per case, since a conversation greets only once.
    TTestChat t;
    t.Now = QDateTime(QDate(2026, 1, 1), QTime(c.Hour, c.Minute));
    t.Chat.Greet(QStringLiteral("drucken"));
    ASSERT_EQ(t.Chat.Turns().size(), 1);
    EXPECT_TRUE(t.Last().contains(QStringLiteral("<b>") + QString::fromUtf8(c.Greeting) + QStringLiteral(" Wie kann ich helfen?</b>")))
        << t.Last().toStdString();
    // The test product gives many texts as their own names, so this checks which text is used
    // where, not its wording.
    EXPECT_TRUE(t.Last().contains(QStringLiteral("ztContextHint <a href=\"hilfe:drucken\">Drucken</a>")));
    EXPECT_TRUE(t.Last().contains(QStringLiteral("<a href=\"hilfe:start\">ztOpenManual</a>")));
    t.Chat.Greet({});
    EXPECT_EQ(t.Chat.Turns().size(), 1);
  }
  TTestChat t;
  // The start page is no useful context, so opening the chat from there gives no hint.
  t.Chat.Greet(QStringLiteral("start"));
  EXPECT_FALSE(t.Last().contains(QStringLiteral("ztContextHint")));
}

TEST(Conversation, HelpAnswerWithCommandOkWholeChapterAndAlternatives)
{
  TTestChat t;
  t.Chat.Submit(QStringLiteral("Wie kann ich Dateien zusammenfügen?"));
  const QString turn = t.Last();
  // A turn is the question in one block followed by the answer in another; other tests rely on
  // this order too.
  EXPECT_TRUE(turn.startsWith(QStringLiteral("<div class=\"chat-q\"><p>Wie kann ich Dateien zusammenfügen?</p></div><div class=\"chat-a\">")));
  EXPECT_TRUE(turn.contains(QStringLiteral("PDFs zusammenfügen \u203A Dateien zusammenfügen"))) << turn.toStdString();
  EXPECT_TRUE(turn.contains(QStringLiteral("<a href=\"cmd:file.merge\">Dateien zusammenfügen ausführen</a> \u00B7 "
                                           "<a href=\"ok:zusammenfuegen#1\">ztHelped</a> \u00B7 "
                                           "<a href=\"hilfe:zusammenfuegen\">ztWholeChapter</a>")))
      << turn.toStdString();
  EXPECT_TRUE(turn.contains(QStringLiteral("<a href=\"alt:"))) << turn.toStdString();
  EXPECT_EQ(HtmlErrors(turn), QString());

  // HandleLink returns false for commands whether they ran or not, so only the record in Executed
  // tells the two apart.
  EXPECT_FALSE(t.Chat.HandleLink(QStringLiteral("cmd:file.print")));
  EXPECT_TRUE(t.Executed.isEmpty());
  // Blanks around the link and the case of the scheme don't matter; the command id arrives
  // trimmed.
  EXPECT_FALSE(t.Chat.HandleLink(QStringLiteral(" CMD:file.merge ")));
  EXPECT_EQ(t.Executed, QStringList{"file.merge"});
  t.Chat.Reset();
  // The very link that worked a moment ago is refused after Reset: permission to run a command
  // belongs to the running conversation, not to the command.
  EXPECT_FALSE(t.Chat.HandleLink(QStringLiteral("cmd:file.merge")));
  EXPECT_EQ(t.Executed.size(), 1);
}

TEST(Conversation, NotFoundOtherAndMoreRequests)
{
  TTestChat t;
  t.Chat.Submit(QStringLiteral("mehr"));  // no earlier hits: not a more request
  EXPECT_TRUE(t.Opened.isEmpty());
  t.Chat.Submit(QStringLiteral("Quantenchromodynamik Gluonen"));
  EXPECT_TRUE(t.Last().contains(QStringLiteral("ztNotFound"))) << t.Last().toStdString();

  t.Chat.Submit(QStringLiteral("Wie drucke ich ein Dokument?"));
  ASSERT_TRUE(t.Last().contains(QStringLiteral("Drucken \u203A"))) << t.Last().toStdString();
  int others = 0;
  // The limit of 6 keeps the loop finite should the closing text never come. Two wordings
  // alternate, and both must move on to another answer.
  while (!t.Last().contains(QStringLiteral("ztNoMoreSuggestions")) && others < 6) {
    t.Chat.Submit(others % 2 == 0 ? QStringLiteral("nein") : QStringLiteral("Etwas anderes!"));
    ++others;
  }
  EXPECT_TRUE(t.Last().contains(QStringLiteral("ztNoMoreSuggestions")));
  // At least one other answer has to come before the closing text, and the hits must run out by
  // the fifth request.
  EXPECT_GE(others, 2);
  EXPECT_LE(others, 5);
  // A fourth hit reached by other requests was never among the three shown: nothing to learn.
  const auto five = t.Chat.Ask(QStringLiteral("Wie drucke ich ein Dokument?"), 5);
  ASSERT_GE(five.size(), 4u);
  EXPECT_FALSE(t.Chat.HandleLink(QStringLiteral("ok:") + five[3].Key));
  t.Chat.Submit(QStringLiteral("noe"));  // the pack's own pattern
  EXPECT_TRUE(t.Last().contains(QStringLiteral("ztNoMoreSuggestions")));
  t.Chat.Submit(QStringLiteral("Mehr dazu!"));
  // The same kind of request that did nothing at the start now opens the chapter, because there
  // are earlier hits to refer to.
  EXPECT_FALSE(t.Opened.isEmpty());
  EXPECT_TRUE(t.Last().contains(QStringLiteral("Ich habe das Kapitel")));
}

TEST(Conversation, FollowUpJoinsThePreviousQuestionAndRetriesPlainWhenNothingFits)
{
  TTestChat t;
  t.Chat.Submit(QStringLiteral("Wie setze ich ein Kennwort?"));
  ASSERT_TRUE(t.Last().contains(QStringLiteral("Kennwortschutz")));
  // FollowUp sets this flag in both directions; the later calls check that it goes back to false.
  bool f = false;
  EXPECT_EQ(t.Chat.FollowUp(QStringLiteral("und entfernen?"), QStringLiteral("kennwort"), f), QStringLiteral("und entfernen? kennwort"));
  EXPECT_TRUE(f);
  // With nothing but blanks as the previous question there is nothing to join, so the text comes
  // back unchanged.
  EXPECT_EQ(t.Chat.FollowUp(QStringLiteral("geht das auch?"), QStringLiteral(" "), f), QStringLiteral("geht das auch?"));
  EXPECT_FALSE(f);
  // This question has enough words of its own and is left alone, although a previous one is given.
  EXPECT_EQ(t.Chat.FollowUp(QStringLiteral("Seiten drucken beidseitig Broschüre"), QStringLiteral("x"), f),
            QStringLiteral("Seiten drucken beidseitig Broschüre"));
  EXPECT_FALSE(f);
  // "und entfernen?" doesn't say what to remove; only joined with the password question does it
  // reach the right section.
  t.Chat.Submit(QStringLiteral("und entfernen?"));
  EXPECT_TRUE(t.Last().contains(QStringLiteral("ztFollowUpHint")));
  EXPECT_TRUE(t.Last().contains(QStringLiteral("Kennwort entfernen"))) << t.Last().toStdString();
}

TEST(Conversation, LinksOkAltHilfeFrageAndWeb)
{
  auto learner = std::make_shared<TTestLearner>();
  TTestChat t;
  t.Product->TheLearner = learner;
  t.Chat.Submit(QStringLiteral("Dokument aufteilen"));
  ASSERT_FALSE(t.Last().contains(QStringLiteral("ztNotFound")));
  const int turns = int(t.Chat.Turns().size());
  // True goes with a turn that was added, as for "frage:" below; the links that open, run or
  // refuse something return false here.
  EXPECT_TRUE(t.Chat.HandleLink(QStringLiteral("ok:aufteilen#1")));
  ASSERT_EQ(learner->Calls.size(), 1u);
  EXPECT_EQ(learner->Calls[0].ClassName, QStringLiteral("aufteilen#1"));
  // The click teaches the shown section's key with weight 2 and the source "hilfe".
  EXPECT_EQ(learner->Calls[0].Weight, 2.0);
  EXPECT_EQ(learner->Calls[0].Source, QStringLiteral("hilfe"));
  EXPECT_EQ(t.Last(), QStringLiteral("<div class=\"chat-meta\">ztLearned</div>"));
  EXPECT_FALSE(t.Chat.HandleLink(QStringLiteral("ok:gibtsnicht#3")));
  EXPECT_FALSE(t.Chat.HandleLink(QStringLiteral("alt:gibtsnicht#3")));
  // Only the accepted click added a turn; the two unknown keys left no trace in the talk.
  EXPECT_EQ(int(t.Chat.Turns().size()), turns + 1);

  struct TCase {
    const char* Href;
    bool Opens;
  };
  // The scheme may be written in either case. A name with blanks, one with a slash and a
  // well-formed but unknown topic all open nothing.
  for (const TCase& c : {TCase{"hilfe:start", true}, TCase{"hilfe:drucken", true}, TCase{"Hilfe:wissen", true},
                         TCase{"hilfe:erechnung", true}, TCase{"hilfe:gibt es nicht", false}, TCase{"hilfe:a/b", false},
                         TCase{"hilfe:unbekannt", false}}) {
    t.Opened.clear();
    EXPECT_FALSE(t.Chat.HandleLink(QString::fromUtf8(c.Href)));
    EXPECT_EQ(!t.Opened.isEmpty(), c.Opens) << c.Href;
  }
  EXPECT_FALSE(t.Chat.HandleLink(QStringLiteral("https://example.org/x")));
  EXPECT_FALSE(t.Chat.HandleLink(QStringLiteral("javascript:alert(1)")));
  // The web link is handed on, while the script link reaches no handler.
  EXPECT_EQ(t.Urls, QStringList{"https://example.org/x"});
  EXPECT_TRUE(t.Chat.HandleLink(QStringLiteral("frage: wie drucke ich ")));
  // The blanks around the question are cut before it is shown; a question of blanks alone adds
  // nothing.
  EXPECT_TRUE(t.Last().startsWith(QStringLiteral("<div class=\"chat-q\"><p>wie drucke ich</p>")));
  EXPECT_FALSE(t.Chat.HandleLink(QStringLiteral("frage:   ")));
}

TEST(Conversation, UserTextIsAlwaysEscaped)
{
  TTestChat t;
  for (const char* q : {"<script>alert('x')</script> Kennwort & \"Drucken\"", "</div><b>fett</b> zusammenfügen",
                        "Wie funktioniert <img src=x onerror=alert(1)> Xylophonieren?"}) {
    t.Chat.Submit(QString::fromUtf8(q));
    const QString turn = t.Last();
    EXPECT_FALSE(turn.contains(QStringLiteral("<script>")));
    EXPECT_FALSE(turn.contains(QStringLiteral("<img")));
    // The echo has to equal the whole escaped question, so neither a raw tag nor a silently
    // dropped character passes.
    EXPECT_TRUE(turn.startsWith(QStringLiteral("<div class=\"chat-q\"><p>") + HtmlEscape(QString::fromUtf8(q)) + QStringLiteral("</p></div>")));
    EXPECT_EQ(HtmlErrors(turn), QString()) << turn.toStdString();
  }
  t.Chat.Submit(QStringLiteral("Wie drucke ich mit dem <b>Xylophonierungsgerät</b> & \"Quarkspeise\"?"));
  // Unknown words are shown in their normalised form, lower case and with "ae" for the umlaut, and
  // without the tags around them.
  EXPECT_TRUE(t.Last().contains(QStringLiteral("<p>Diese Wörter kenne ich nicht: \u201Exylophonierungsgeraet\u201C"))) << t.Last().toStdString();
  EXPECT_EQ(HtmlErrors(t.Last()), QString());
  // An open tag, an ampersand and a lone quote in what may be taken as a name.
  t.Chat.Submit(QStringLiteral("ich heiße <b>Ann&Bo\"b"));
  EXPECT_FALSE(t.Last().contains(QStringLiteral("<b>Ann")));
  EXPECT_EQ(HtmlErrors(t.Last()), QString());
  t.Chat.Submit(QStringLiteral("Ich heiße Zoë"));
  t.Chat.Submit(QStringLiteral("wie geht es dir"));
  EXPECT_TRUE(t.Last().contains(QStringLiteral("Gut, danke, Zoë!"))) << t.Last().toStdString();
}

TEST(Conversation, NameFromThePackPatternIsEscapedWhereverItShows)
{
  TTestChat t;
  QByteArray pack = TestChatPackDe();
  // Puts a pattern of its own in front of the small-talk entries, so that a name with markup gets
  // through and the escaping on output is put to the test.
  pack.replace(R"("smalltalk": {)", R"("smalltalk": {"name": "^ nenne mich ", )");
  t.Product->Packs.insert(QStringLiteral("de"), pack);
  t.Chat.Submit(QStringLiteral("nenne mich <script>x</script>&\"Bo</div>"));
  // The name is stored as typed and escaped only when shown. Escaping it on storing as well would
  // show the entities themselves.
  EXPECT_EQ(t.Chat.UserName(), QStringLiteral("<script>x</script>&\"Bo</div>"));
  EXPECT_FALSE(t.Last().contains(QStringLiteral("<script>")));
  EXPECT_TRUE(t.Last().contains(QStringLiteral("<p>Freut mich, &lt;script&gt;x&lt;/script&gt;&amp;&quot;Bo&lt;/div&gt;!</p>")))
      << t.Last().toStdString();
  EXPECT_EQ(HtmlErrors(t.Last()), QString());
  // A second way to the screen: the greeting uses the stored name in a later turn.
  t.Chat.Submit(QStringLiteral("hallo"));
  EXPECT_TRUE(t.Last().contains(QStringLiteral("Guten Morgen, &lt;script&gt;x&lt;/script&gt;&amp;&quot;Bo&lt;/div&gt;! Wie kann ich helfen?")))
      << t.Last().toStdString();
  EXPECT_EQ(HtmlErrors(t.Last()), QString());
}

TEST(Conversation, TurnCapKeepsTheGreetingAndOneTurnIsBounded)
{
  TTestChat t;
  t.Chat.Greet({});
  const QString greeting = t.Chat.Turns().first();
  // Greeting and 45 questions make 46 turns. The cap of 40 drops six, "danke 0" to "danke 5", so
  // "danke 6" follows the greeting. The numbers make the turns distinguishable.
  for (int i = 0; i < 45; ++i) t.Chat.Submit(QStringLiteral("danke %1").arg(i));
  EXPECT_EQ(t.Chat.Turns().size(), 40);
  EXPECT_EQ(t.Chat.Turns().first(), greeting);
  EXPECT_TRUE(t.Chat.Turns()[1].contains(QStringLiteral("danke 6")));
  t.Chat.SetMaxTurns(0);
  t.Chat.Submit(QStringLiteral("danke"));
  // A cap of 0 still leaves the greeting and the newest turn, so the answer just given is never
  // lost.
  EXPECT_EQ(t.Chat.Turns().size(), 2);

  t.Chat.SetMaxTurns(40);
  const QString huge = QString(1000000, u'a');
  t.Chat.Submit(huge);
  // A million characters go in, so the echoed question must be shortened; the same holds for 50000
  // characters of repeated "mehr".
  EXPECT_LT(t.Last().size(), 6000);
  QString mehr;
  for (int i = 0; i < 10000; ++i) mehr += QStringLiteral("mehr ");
  t.Chat.Submit(mehr);
  EXPECT_LT(t.Last().size(), 6000);
  // Stopwords alone leave no term to search for, which must end in the not-found answer like a
  // blank line.
  t.Chat.Submit(QStringLiteral("der die das und oder"));
  EXPECT_TRUE(t.Last().contains(QStringLiteral("ztNotFound")));
  t.Chat.Submit(QStringLiteral("   "));
  EXPECT_TRUE(t.Last().contains(QStringLiteral("ztNotFound")));
}

TEST(Conversation, SpecialAnswerComesBeforeSmallTalk)
{
  TTestChat t;
  // The hook claims a question by returning true with the answer in html; false passes it on to
  // the usual order.
  t.Chat.OnSpecialAnswer = [](const QString& q, QString& html) {
    if (!q.contains(QStringLiteral("version"))) return false;
    html = QStringLiteral("<p>Neu in 3.1</p>");
    return true;
  };
  // "danke" at the start would suit small talk, but the hook is asked first. The answer holds its
  // text alone.
  t.Chat.Submit(QStringLiteral("danke, was ist neu in version 3.1"));
  EXPECT_TRUE(t.Last().endsWith(QStringLiteral("<div class=\"chat-a\"><p>Neu in 3.1</p></div>")));
}

TEST(Conversation, MissingTextsAndProductlessConversation)
{
  TTestChat t;
  EXPECT_EQ(t.Chat.MissingTexts(), QString());
  t.Product->TextOverrides.insert(int(TOmbHelpText::ztOkay), {});
  // A list whose only text is empty counts as missing, just like the empty list above.
  t.Product->TextOverrides.insert(int(TOmbHelpText::ztInputPrompt), {QString()});
  EXPECT_EQ(t.Chat.MissingTexts(), QStringLiteral("ztOkay, ztInputPrompt"));

  // A conversation without a product must still take a greeting and a question, each giving one
  // turn, and simply has no sections to search.
  TOmbHelpConversation bare(nullptr);
  bare.Greet({});
  bare.Submit(QStringLiteral("Wie drucke ich?"));
  EXPECT_EQ(bare.Turns().size(), 2);
  EXPECT_EQ(bare.SectionCount(), 0);
  // Here every text is missing: 45 separators stand between 46 names, so a text added to the
  // enumeration changes this number.
  EXPECT_EQ(bare.MissingTexts().count(QStringLiteral(", ")), 45);
}

}  // namespace
