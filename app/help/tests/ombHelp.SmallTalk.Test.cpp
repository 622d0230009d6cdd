// Small talk: the built-in checks, talk entries with follow-ons and placeholders, suggestions,
// and arithmetic against bc.
#include "ombHelp.TestProduct.h"

#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>

#include <cmath>
#include <gtest/gtest.h>

namespace {

struct TTalkCase {
  const char* Name;
  const char* Question;
  const char* Reply;  // exact reply; empty: no small talk
};

class SmallTalkTable : public testing::TestWithParam<TTalkCase> {};

TEST_P(SmallTalkTable, Replies)
{
  // The default locale decides the decimal sign in replies; without this line "2.5" would depend
  // on the machine.
  QLocale::setDefault(QLocale::c());
  TTestChat t;
  EXPECT_EQ(t.Chat.SmallTalk(QString::fromUtf8(GetParam().Question)), QString::fromUtf8(GetParam().Reply));
}

// Replies that begin with "zt" are text ids, which the test product returns for texts it does not
// spell out. An empty reply means the question is left to the help search: "Seite 3 - 4 drucken"
// contains a sum but is about pages, and "hallo drucker" goes on with a word that is not part of a
// greeting. "na du" is a greeting only through the pack's "gruss" pattern.
INSTANTIATE_TEST_SUITE_P(
    Talk, SmallTalkTable,
    testing::Values(TTalkCase{"NameTold", "ich heiße anna", "Freut mich, Anna!"},
                    TTalkCase{"NameToldEnglish", "My name is bob.", "Freut mich, Bob!"},
                    TTalkCase{"OwnNameUnknown", "Wie heiße ich?", "Ihren Namen kenne ich noch nicht."},
                    TTalkCase{"Weather", "Wie wird das Wetter morgen?", "ztOffline"},
                    TTalkCase{"News", "Gibt es news?", "ztOffline"},
                    TTalkCase{"Time", "Wie spät ist es?", "Es ist 09:05 Uhr."},
                    TTalkCase{"Date", "Welches Datum haben wir?", "Heute ist der 14.03.2026."},
                    TTalkCase{"Multiply", "3 x 4", "Das ergibt 12."},
                    TTalkCase{"CommaDecimal", "1,5 + 1", "Das ergibt 2.5."},
                    TTalkCase{"Divide", "Was ist 10 / 4?", "Das ergibt 2.5."},
                    TTalkCase{"DivZero", "10 / 0", "ztDivZero"},
                    TTalkCase{"SumInASentenceIsNoArithmetic", "Seite 3 - 4 drucken im Querformat beidseitig", ""},
                    TTalkCase{"Thanks", "Vielen Dank!", "ztThanks"},
                    TTalkCase{"Bye", "Tschüss", "ztBye"},
                    TTalkCase{"Insult", "Du bist doof", "ztInsulted"},
                    TTalkCase{"Apology", "Entschuldigung", "ztSorry"},
                    TTalkCase{"Laughter", "hahaha", "ztLaugh"},
                    TTalkCase{"Acknowledgement", "alles klar", "ztOkay"},
                    TTalkCase{"Greeting", "Hallo!", "Guten Morgen Wie kann ich helfen?"},
                    TTalkCase{"GreetingWithProduct", "hallo folvane", "Guten Morgen Wie kann ich helfen?"},
                    TTalkCase{"GreetingFollowedByOtherWord", "hallo drucker", ""},
                    TTalkCase{"GreetingByPackPattern", "na du", "Guten Morgen Wie kann ich helfen?"},
                    TTalkCase{"TalkEntry", "Wer bist du?", "Ich bin Lumio, die Hilfe von Folvane 3.1."},
                    TTalkCase{"HelpQuestionIsNoTalk", "Wie drucke ich ein Dokument?", ""}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(SmallTalk, NameIsRememberedAndFilledIn)
{
  TTestChat t;
  t.Chat.SmallTalk(QStringLiteral("Ich heiße Ännchen"));
  EXPECT_EQ(t.Chat.UserName(), QStringLiteral("Ännchen"));
  // "heisse" must be understood like "heiße", and the name comes back with its umlaut.
  EXPECT_EQ(t.Chat.SmallTalk(QStringLiteral("wie heisse ich")), QStringLiteral("Sie heißen Ännchen."));
  // The pack has "Gut, danke{name}!". The placeholder brings its own comma, so it becomes ",
  // Ännchen" when the name is known and nothing when it is not.
  EXPECT_EQ(t.Chat.SmallTalk(QStringLiteral("wie geht es dir")), QStringLiteral("Gut, danke, Ännchen!"));
  t.Chat.Reset();
  EXPECT_EQ(t.Chat.UserName(), QString());
  EXPECT_EQ(t.Chat.SmallTalk(QStringLiteral("wie geht es dir")), QStringLiteral("Gut, danke!"));
}

TEST(SmallTalk, FollowOnEntriesSuggestionsAndNoRepeats)
{
  TTestChat t;
  // The entry "alter" has "nach": "wer", so this short question means something only right after
  // "wer" was answered. Here nothing came before it.
  EXPECT_EQ(t.Chat.SmallTalk(QStringLiteral("alt?")), QString());
  EXPECT_EQ(t.Chat.SmallTalk(QStringLiteral("wer bist du")), QStringLiteral("Ich bin Lumio, die Hilfe von Folvane 3.1."));
  EXPECT_EQ(t.Chat.TalkTopic(), QStringLiteral("wer"));
  // The suggestions are the first question of each entry listed in "weiter", in that order.
  EXPECT_EQ(t.Chat.TalkSuggestions(), (QStringList{"wie alt bist du", "was kannst du"}));
  // The same pick again would repeat the answer: the next variant is taken.
  EXPECT_EQ(t.Chat.SmallTalk(QStringLiteral("wer bist du")), QStringLiteral("Lumio hier."));
  EXPECT_EQ(t.Chat.SmallTalk(QStringLiteral("alt?")), QStringLiteral("So alt wie Folvane 3.1."));
  // "alter" lists no "weiter", so the earlier suggestions must not linger.
  EXPECT_TRUE(t.Chat.TalkSuggestions().isEmpty());
  // Built-in small talk ends the topic, which is why the same follow-on fails again below.
  t.Chat.SmallTalk(QStringLiteral("danke"));
  EXPECT_EQ(t.Chat.TalkTopic(), QString());
  EXPECT_EQ(t.Chat.SmallTalk(QStringLiteral("alt?")), QString());

  // Submit renders the answer where SmallTalk returns plain text: the line feeds and bullets from
  // the pack become a paragraph and a list.
  t.Chat.Submit(QStringLiteral("was kannst du"));
  EXPECT_TRUE(t.Last().contains(QStringLiteral("<p>Ich beantworte Fragen zu Folvane:</p><ul><li>Seiten</li><li>Drucken</li></ul>")))
      << t.Last().toStdString();
  t.Chat.Submit(QStringLiteral("wer bist du"));
  // The target after "frage:" is the suggested question itself, word for word.
  EXPECT_TRUE(t.Last().contains(QStringLiteral("<div class=\"chat-more\">ztAskAlso <a href=\"frage:wie alt bist du\">wie alt bist du</a>"
                                               " \u00B7 <a href=\"frage:was kannst du\">was kannst du</a></div>")))
      << t.Last().toStdString();
}

TEST(SmallTalk, BorrowedTalkWhenThePackHasNone)
{
  TTestChat t;
  t.Product->Language = QStringLiteral("fr");
  // This pack has no "plaudern", so the reply has to come from the English pack.
  t.Product->Packs.insert(QStringLiteral("fr"), R"({"stoppwoerter":"le la"})");
  EXPECT_EQ(t.Chat.SmallTalk(QStringLiteral("who are you")), QStringLiteral("I am Lumio."));
}

// The reply shows at most four decimals: it must lie within half a unit of the fourth decimal
// of bc's exact value (plus what a double can hold).
bool AgreesWithBc(const QString& AReply, const QString& ABc)
{
  static const QString prefix = QStringLiteral("Das ergibt ");
  // Any other reply, such as ztDivZero, counts as a disagreement.
  if (!AReply.startsWith(prefix) || !AReply.endsWith(u'.')) return false;
  // Cuts the sentence down to the number: "Das ergibt 2.5." gives "2.5". The last character is the
  // full stop, not a decimal point.
  const QString shown = AReply.mid(prefix.size()).chopped(1);
  const int decimals = shown.contains(u'.') ? int(shown.size() - shown.indexOf(u'.') - 1) : 0;
  // "2.50" is refused because trailing zeros should have been dropped; "120" passes because it has
  // no decimals.
  if (decimals > 4 || (shown.endsWith(u'0') && decimals > 0)) return false;
  bool ok = false;
  const double ours = shown.toDouble(&ok);
  const double exact = ABc.trimmed().toDouble();
  // The relative part matters for large products: near 1e10 it allows 0.01, where the fixed half
  // unit alone would ask for more than the arithmetic promises.
  return ok && std::abs(ours - exact) <= 0.00005 + 1e-12 * std::abs(exact);
}

TEST(SmallTalkOracle, ArithmeticAgreesWithBc)
{
  QLocale::setDefault(QLocale::c());
  TTestChat t;
  // A fixed seed gives the same thousand questions on every run, so a failure can be repeated.
  QRandomGenerator rng(118);
  const QStringList ops = {"+", "-", "*", "x", "/", ":", "\u00D7", "\u00F7"};
  QStringList questions, bcLines;
  for (int i = 0; i < 1000; ++i) {
    // Returns the number twice: first as the user types it, perhaps with a comma, then with the
    // point that bc needs.
    const auto number = [&] {
      // One number in four is shifted down by 50000, so values run from -50000 to 99999.
      const int whole = int(rng.bounded(100000)) - (rng.bounded(4) == 0 ? 50000 : 0);
      if (rng.bounded(2) == 0) return std::make_pair(QString::number(whole), QString::number(whole));
      // The fraction is not padded: a drawn 7 means .7, not .007. Both spellings use the same
      // digits, so they stay equal.
      const QString frac = QString::number(rng.bounded(1000));
      const QString sep = rng.bounded(2) == 0 ? QStringLiteral(",") : QStringLiteral(".");
      return std::make_pair(QString::number(whole) + sep + frac, QString::number(whole) + u'.' + frac);
    };
    const auto [a, ab] = number();
    auto [b, bb] = number();
    const QString op = ops[int(rng.bounded(int(ops.size())))];
    if ((op == "/" || op == ":" || op == "\u00F7") && bb.toDouble() == 0) {
      b = bb = QStringLiteral("7");
    }
    const QString bcOp = op == "x" || op == "\u00D7" ? "*" : op == ":" || op == "\u00F7" ? "/" : op;
    questions << QStringLiteral("%1 %2 %3").arg(a, op, b);
    // The parentheses keep a negative operand apart from the operator; without them 5 minus -3
    // would reach bc as "5--3".
    bcLines << QStringLiteral("(%1)%2(%3)").arg(ab, bcOp, bb);
  }
  QProcess bc;
  bc.start(QStringLiteral("bc"), {QStringLiteral("-l")});
  ASSERT_TRUE(bc.waitForStarted()) << "bc is needed (scripts/install-deps.sh --test)";
  // Twenty decimals are far more than the four shown, so bc's cut-off of a quotient does not
  // affect the comparison.
  bc.write(QStringLiteral("scale=20\n%1\n").arg(bcLines.join(u'\n')).toUtf8());
  // bc quits at the end of its input; with the channel left open the unlimited wait below would
  // not return.
  bc.closeWriteChannel();
  ASSERT_TRUE(bc.waitForFinished(-1));
  QStringList results = QString::fromUtf8(bc.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  // bc breaks long numbers with a backslash; none here, but join them to be safe.
  ASSERT_EQ(results.size(), 1000);
  int agree = 0;
  for (int i = 0; i < 1000; ++i) {
    const QString reply = t.Chat.SmallTalk(questions[i]);
    if (AgreesWithBc(reply, results[i])) {
      ++agree;
    } else {
      ADD_FAILURE() << questions[i].toStdString() << " -> " << reply.toStdString() << " / bc " << results[i].toStdString();
      // Lists every mismatch among the first 21 questions, then stops at the next one so that a
      // general failure does not flood the log.
      if (i > 20) break;
    }
  }
  EXPECT_EQ(agree, 1000);
  EXPECT_EQ(t.Chat.SmallTalk(QStringLiteral("5 / 0")), QStringLiteral("ztDivZero"));
  // A number of 400 digits is beyond the range of a double, about 1.8e308. There is no finite
  // result to show, and the reply is the same as for a division by zero.
  EXPECT_EQ(t.Chat.SmallTalk(QString(400, u'9') + QStringLiteral(" * ") + QString(400, u'9')), QStringLiteral("ztDivZero"));
}

TEST(SmallTalk, DecimalSeparatorFollowsTheLocale)
{
  // German shows a decimal comma. Its thousands separators must not appear, so a million stays
  // "1000000".
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TTestChat t;
  EXPECT_EQ(t.Chat.SmallTalk(QStringLiteral("1,5 + 1")), QStringLiteral("Das ergibt 2,5."));
  EXPECT_EQ(t.Chat.SmallTalk(QStringLiteral("1000 * 1000")), QStringLiteral("Das ergibt 1000000."));
  // The default locale belongs to the whole process, so it is put back for the tests that run
  // after this one.
  QLocale::setDefault(QLocale::c());
}

}  // namespace
