// Small talk: the user's name, chat about the assistant from the pack's talk entries, what an
// offline assistant cannot know, time and date, arithmetic and the social phrases.
#include "app/help/ombHelp.Conversation.h"

#include "platform/regex/FvRegex.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace {

// The name starts with a letter and goes on with letters or hyphens, 2 to 31 characters in all, so
// it ends at the first blank or full stop. The pattern wants a blank before the phrase, which
// SmallTalk adds.
FV_REGEX(NameTold, u"(?i)\\s(?:ich hei(?:\u00DF|ss)e|mein name ist|nenn mich|my name is|call me)\\s+([\\p{L}][\\p{L}\\-]{1,30})")
FV_REGEX(OwnNameAsked, u"(wie heisse ich|weisst du (wie ich heisse|meinen namen)|kennst du meinen namen|what is my name)")
FV_REGEX(Addressed, u" (du|dich|dir|dein|deine|deinen|deinem|deiner|you|your|yourself|lumio) ")
FV_REGEX(HowTo, u" (wie|wo|womit|wann) (\\w+ )?(ich|man|wir) |^ (how|where) (do|can|should) (i|we) ")
FV_REGEX(Offline,
         u" (wetter|nachrichten|news|aktie|aktien|boerse|kurs von|bitcoin|fussball|bundesliga|lotto|google|wikipedia|internet|"
         u"online suchen|im netz|youtube|amazon|preis von|wer ist der (bundeskanzler|praesident|papst)|hauptstadt|rezept|kochen|"
         u"flug|bahn|stau|verkehr) ")
FV_REGEX(TimeAsked, u" (wie spaet|wieviel uhr|wie viel uhr|uhrzeit|what time) ")
FV_REGEX(DateAsked, u" (welcher tag|welches datum|datum heute|der wievielte|what day) ")
FV_REGEX(Arithmetic, u"(-?\\d+(?:[.,]\\d+)?)\\s*([+\\-*/x:\u00D7\u00F7])\\s*(-?\\d+(?:[.,]\\d+)?)")
FV_REGEX(ArithmeticChars, u"[\\d.,+\\-*/x:\u00D7\u00F7=?]")
FV_REGEX(Thanks, u" (danke|dankeschoen|vielen dank|merci|thanks|thank you|thx) ")
FV_REGEX(Goodbye, u" (tschuess|ciao|bye|auf wiedersehen|bis bald|servus und tschuess|ade) ")
FV_REGEX(Insult, u" (doof|bloed|dumm|schlecht|nutzlos|mist) ")
FV_REGEX(Apology, u"^ (sorry|entschuldigung|tut mir leid|verzeihung|my bad|oops|ups) $")
FV_REGEX(Laughter, u"^ (ha( ha)+|haha+|hahaha+|hihi+|hehe+|lol|xd|rofl|lach) $")
FV_REGEX(Acknowledgement, u"^ (ok|okay|alles klar|verstanden|passt|aha|achso|ach so|ok danke|fine|got it|cool danke) $")
FV_REGEX(GreetingWords,
         u"^ (hallo|hi|hey|huhu|moin|moin moin|servus|gruess gott|gruezi|guten (morgen|tag|abend)|hello|good (morning|evening)) "
         u"?(du|zusammen|folvane)? $")

// Locale-independent; a number too large for a double is infinite (the reply then refuses it),
// one too small or unreadable is 0.
double ReadNumber(QString AText)
{
  // from_chars reads only a decimal point, so 3,5 becomes 3.5 whatever the system language is.
  AText.replace(u',', u'.');
  const QByteArray latin = AText.toLatin1();
  double v = 0;
  const auto [end, error] = std::from_chars(latin.constData(), latin.constData() + latin.size(), v);
  if (error == std::errc::result_out_of_range) {
    const bool negative = latin.startsWith('-');
    const QByteArray digits = latin.mid(negative ? 1 : 0);
    // from_chars reports too large and too small with the same error. Digits that begin with "0."
    // can only be too small and give 0, while a whole number of 400 digits gives infinity.
    const bool large = digits.indexOf('.') != 1 || digits[0] != '0';
    return large ? (negative ? -HUGE_VAL : HUGE_VAL) : 0;
  }
  return error == std::errc() ? v : 0;
}

// "0.####" in the system's number format: at most four decimals, no trailing zeros, no grouping.
QString FormatResult(double AValue)
{
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  QString s = locale.toString(AValue, 'f', 4);
  const QString point = locale.decimalPoint();
  // Zeros go only while a decimal point is there, so 100.0000 ends as 100 and not as 1. 2.4000
  // becomes 2.4.
  if (s.contains(point)) {
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(point)) s.chop(point.size());
  }
  // A tiny negative result such as -0.00001 rounds to -0.0000 and is cut down to -0.
  if (s == QLatin1String("-0")) s = QStringLiteral("0");
  return s;
}

}  // namespace

void TOmbHelpConversation::BuildTalk()
{
  const QString tag = FProduct ? FProduct->LanguageTag() : QString();
  // FTalk is assigned at the very end, so an exception on the way leaves it null and the next call
  // builds again, although FTalkLang is already set.
  if (FTalk && FTalkLang == tag) return;
  FTalk.reset();
  FTalkTerms.clear();
  FTalkDf.clear();
  FTalkStop.clear();
  FTalkBasic.clear();
  FTalkLang = tag;
  TOmbHelpChatPack& pack = *Pack();
  FTalkEntries = pack.Talk;
  auto engine = std::make_unique<TolAnswerEngine>();
  // Questions put to the assistant consist largely of stopwords, so the engine must not drop them.
  // They are collected in FTalkStop instead, and TalkWeight merely lowers their weight.
  engine->ClearStopwords();
  for (const auto& [pattern, replacement] : pack.Compounds) engine->AddCompound(pattern, replacement);
  for (const QString& g : pack.Synonyms) engine->AddSynonyms(g);
  engine->AddKnownWords(pack.BasicWords);
  // Both word lists pass through Terms after compounds and synonyms are set, so their words take
  // the same form as the question terms they are compared with.
  for (const QString& t : engine->Terms(pack.Stopwords)) FTalkStop.insert(t);
  for (const QString& t : engine->Terms(pack.BasicWords)) FTalkBasic.insert(t);
  for (const TOmbHelpTalk& t : FTalkEntries) {
    // Title and text stay empty: only an entry's questions may attract the user's question, not
    // the wording of its answers.
    engine->AddDocument(t.Id, {}, {}, {}, TolAnswerKind::akHowTo);
    engine->AddQuestions(t.Id, t.Questions.join(u';'));
  }
  engine->Build();
  for (const TOmbHelpTalk& t : FTalkEntries) {
    std::vector<QStringList> perQuestion;
    // A set, because FTalkDf counts the entries that use a term. A word found in three questions
    // of one entry adds 1, not 3.
    QSet<QString> inEntry;
    for (const QString& q : t.Questions) {
      perQuestion.push_back(engine->Terms(q));
      for (const QString& term : perQuestion.back()) inEntry.insert(term);
    }
    for (const QString& term : inEntry) FTalkDf[term] += 1;
    // Pushed in the order of FTalkEntries, since TalkSimilarity and TalkAnswer use one index for
    // both.
    FTalkTerms.push_back(std::move(perQuestion));
  }
  FTalk = std::move(engine);
}

double TOmbHelpConversation::TalkWeight(const QString& ATerm, double AStop) const
{
  const double n = double(FTalkEntries.size());
  const bool stop = FTalkStop.contains(ATerm);
  const auto it = FTalkDf.constFind(ATerm);
  if (it != FTalkDf.cend()) {
    // The rarer a term is among the entries, the more it weighs. With 9 entries, a term in one of
    // them gets ln 10, about 2.30, and a term in all of them ln 2, about 0.69. A stopword is
    // capped at 1 and then scaled by AStop.
    const double w = std::log(n / double(*it) + 1);
    return stop ? std::min(w, 1.0) * AStop : w;
  }
  if (stop) return AStop;
  if (FTalkBasic.contains(ATerm)) return 0.8;
  // A word known neither to the entries nor to the word lists weighs more than any entry term:
  // with 9 entries ln 19, about 2.94. Such a word in the question pulls the similarity down and
  // leaves the question to the help index.
  return std::log(2 * n + 1);
}

// Weighted overlap from 0 to 1: twice the shared weight divided by the weight of both questions
// together. With 2.0 for the user's question, 3.0 for the entry's and 2.0 shared, the result is 4
// / 5 = 0.8. The entry's best question counts, not the average.
double TOmbHelpConversation::TalkSimilarity(const QSet<QString>& AQuestion, size_t AEntry, double AStop) const
{
  double q = 0;
  for (const QString& t : AQuestion) q += TalkWeight(t, AStop);
  double best = 0;
  for (const QStringList& terms : FTalkTerms[AEntry]) {
    // Repeated words count once, as they do in AQuestion.
    const QSet<QString> set(terms.begin(), terms.end());
    double t = 0, c = 0;
    for (const QString& term : set) {
      const double w = TalkWeight(term, AStop);
      t += w;
      if (AQuestion.contains(term)) c += w;
    }
    // Skips the division when neither side has any weight.
    if (q + t > 0) best = std::max(best, 2 * c / (q + t));
  }
  return best;
}

QString TOmbHelpConversation::FillPlaceholders(const QString& AText)
{
  QString s = AText;
  if (!FUserName.isEmpty()) {
    // The placeholder brings its own comma and blank, so a pack text puts it directly behind the
    // preceding word.
    s.replace(QStringLiteral("{name}"), QStringLiteral(", ") + FUserName);
  } else {
    // The longest form goes first. If the bare placeholder were removed before it, the comma and
    // blank would stay behind.
    s.remove(QStringLiteral(", {name}"));
    s.remove(QStringLiteral(" {name}"));
    s.remove(QStringLiteral("{name}"));
  }
  if (FProduct) {
    s.replace(QStringLiteral("{version}"), FProduct->ProductVersion());
    s.replace(QStringLiteral("{product}"), FProduct->ProductName());
  }
  return s;
}

QString TOmbHelpConversation::TalkAnswer(const QString& AQuestion, const QString& AP)
{
  BuildTalk();
  if (FTalkEntries.empty()) return {};
  const QStringList terms = FTalk->Terms(AQuestion).mid(0, TolAnswerEngine::kMaxQuestionTerms);
  if (terms.isEmpty()) return {};
  const bool addressed = Addressed().Contains(AP) || Named(QStringLiteral("anrede"), AP);
  const bool define = PackPattern(Pack()->DefinePattern, AP);
  EnsureIndex();
  // TalkAnswer runs before the help answer is given, so it asks the help index itself whether that
  // covers the question well. No learner is passed, so earlier confirmations play no part in this
  // test.
  const std::vector<TolAnswerHit> help = FEngine->Ask(AQuestion, 1, nullptr);
  const bool strongHelp = !help.empty() && help.front().Coverage >= 0.75;
  const bool howTo = HowTo().Contains(AP) || Named(QStringLiteral("anleitung"), AP);
  QHash<QString, double> talkScore;
  // The limit is the number of entries, so no hit is cut off. An entry without a hit later reads
  // as 0.
  for (const TolAnswerHit& h : FTalk->Ask(AQuestion, int(FTalkEntries.size()), nullptr)) talkScore.insert(h.Key, h.Score);
  const QSet<QString> question(terms.begin(), terms.end());
  int winner = -1;
  double best = 0;
  for (size_t i = 0; i < FTalkEntries.size(); ++i) {
    const TOmbHelpTalk& e = FTalkEntries[i];
    // When the assistant is addressed, stopwords weigh half as much, so that the lower threshold
    // below is not reached on filler words alone.
    const double s = TalkSimilarity(question, i, addressed ? 0.3 : 0.6);
    const bool continues = !e.After.isEmpty() && e.After == FLastTalk;
    // Entries with After are judged first: 0.4 right after the entry they follow, 0.8 otherwise.
    // For the others, 0.6 is enough when the assistant is addressed but misses the 0.7 of a
    // neutral question. How-to questions, well covered help and definitions need 0.9 or more, so
    // that small talk does not take them from the help pages.
    const double threshold = !e.After.isEmpty() ? (continues ? 0.4 : 0.8)
                             : addressed        ? 0.5
                             : howTo || strongHelp ? 0.92
                             : define            ? 0.9
                                                 : 0.7;
    if (s < threshold) continue;
    // The extras only rank entries that have passed their threshold. A follow-up at 0.45 counts as
    // 0.65 and beats another entry at 0.6 if the engine scores are equal. Equal values keep the
    // earlier entry.
    const double value = s + (continues ? 0.2 : 0) + 0.05 * talkScore.value(e.Id);
    if (value > best) {
      best = value;
      winner = int(i);
    }
  }
  if (winner < 0) return {};
  const TOmbHelpTalk& e = FTalkEntries[size_t(winner)];
  int pick = Pick(int(e.Answers.size()));
  // Moves on to the next answer, wrapping round, when the pick would repeat the last one. An entry
  // with a single answer may repeat.
  if (e.Answers.size() > 1 && e.Answers[pick] == FLastTalkAnswer) pick = (pick + 1) % int(e.Answers.size());
  // Stored with its placeholders unfilled, so the comparison above works against the pack text
  // even if the user's name has changed since.
  FLastTalkAnswer = e.Answers[pick];
  FLastTalk = e.Id;
  // Tells SmallTalk to keep FLastTalk for the next question.
  FTalkSet = true;
  FTalkNext = e.Next;
  return FillPlaceholders(FLastTalkAnswer);
}

// The branches run from special to general and the first match answers: name, pack talk, things an
// offline assistant cannot know, time and date, arithmetic, social phrases. An empty result means
// that none of them applied. FTalkNext is reset on each call, so suggestions belong to the latest
// question.
QString TOmbHelpConversation::SmallTalk(const QString& AQuestionIn)
{
  const QString question = AQuestionIn.size() > kMaxInputLength ? AQuestionIn.left(kMaxInputLength) : AQuestionIn;
  QString reply;
  FTalkNext.clear();
  FTalkSet = false;
  const QString p = Padded(question);
  // The built-in pattern and the pack's pattern of that name count alike, so a pack can add
  // phrases but not switch off built-in ones.
  auto check = [&](const TFvRegex& ABuiltIn, const char* AName) {
    return ABuiltIn.Contains(p) || Named(QLatin1String(AName), p);
  };

  TFvRegexMatch nameMatch;
  // Matched on the question itself, not on p, so the name keeps its letters as typed. The added
  // blanks let the pattern match at the very start.
  const bool toldBuiltIn = NameTold().Match(u' ' + question.trimmed() + u' ', &nameMatch);
  if (toldBuiltIn || Named(QStringLiteral("name"), p)) {
    QString name;
    if (toldBuiltIn) {
      name = nameMatch.Captured(1);
    } else {
      // A pack pattern only tells that a name was given, so the last word is taken as the name,
      // without a trailing full stop, exclamation mark or comma.
      const QStringList words = question.trimmed().split(u' ', Qt::SkipEmptyParts);
      name = words.isEmpty() ? QString() : words.last();
      while (!name.isEmpty() && (name.endsWith(u'.') || name.endsWith(u'!') || name.endsWith(u','))) name.chop(1);
    }
    if (!name.isEmpty()) name = QLocale::system().toUpper(name.left(1)) + name.mid(1);
    FUserName = name.left(kMaxInputLength);
    reply = TextFmt(TOmbHelpText::ztNameReply, {FUserName});
  } else if (check(OwnNameAsked(), "meinname")) {
    reply = FUserName.isEmpty() ? Text(TOmbHelpText::ztNameUnknown) : TextFmt(TOmbHelpText::ztNameKnown, {FUserName});
  } else if (const QString talk = TalkAnswer(question, p); !talk.isEmpty()) {
    reply = talk;
  } else if (check(Offline(), "internet")) {
    reply = Text(TOmbHelpText::ztOffline);
  } else if (check(TimeAsked(), "uhrzeit")) {
    // A missing clock gives an empty time instead of a call on an empty function, which would
    // throw.
    reply = TextFmt(TOmbHelpText::ztTime, {FClock ? FClock().time().toString(QStringLiteral("HH:mm")) : QString()});
  } else if (check(DateAsked(), "datum")) {
    reply = TextFmt(TOmbHelpText::ztDate, {FClock ? FClock().date().toString(QStringLiteral("dd.MM.yyyy")) : QString()});
  } else {
    TFvRegexMatch m;
    bool arithmetic = false;
    if (Arithmetic().Match(question, &m)) {
      const QString rest = RegexReplace(ArithmeticChars(), question, QStringLiteral(" "));
      // At most two terms may remain beside the numbers and signs. A short "was ist 12 : 5" is
      // calculated, while a longer sentence that happens to hold numbers goes on to the phrases
      // below.
      if (Terms(rest).size() <= 2) {
        arithmetic = true;
        const double a = ReadNumber(m.Captured(1));
        const double b = ReadNumber(m.Captured(3));
        const QChar op = m.Captured(2).isEmpty() ? QChar(u'/') : m.Captured(2)[0];
        double r = 0;
        bool divZero = false;
        if (op == u'*' || op == u'x' || op == QChar(0x00D7)) {
          r = a * b;
        } else if (op == u'+') {
          r = a + b;
        } else if (op == u'-') {
          r = a - b;
        } else if (b == 0) {
          // Colon, slash and the division sign all end up in the last two branches: 12 : 5 gives
          // 2.4, and a zero divisor is caught before dividing.
          divZero = true;
        } else {
          r = a / b;
        }
        // Operands of hundreds of digits overflow: no "inf" in a reply.
        reply = divZero || !std::isfinite(r) ? Text(TOmbHelpText::ztDivZero) : TextFmt(TOmbHelpText::ztCalc, {FormatResult(r)});
      }
    }
    // Thanks, goodbye and insults match anywhere in the question. The patterns after them must fit
    // the whole question, so "ok" is acknowledged but a longer sentence that starts with it is
    // not.
    if (!arithmetic) {
      if (check(Thanks(), "danke")) {
        reply = Text(TOmbHelpText::ztThanks);
      } else if (check(Goodbye(), "tschuess")) {
        reply = Text(TOmbHelpText::ztBye);
      } else if (check(Insult(), "boese")) {
        reply = Text(TOmbHelpText::ztInsulted);
      } else if (check(Apology(), "entschuldigung")) {
        reply = Text(TOmbHelpText::ztSorry);
      } else if (check(Laughter(), "lachen")) {
        reply = Text(TOmbHelpText::ztLaugh);
      } else if (check(Acknowledgement(), "okay")) {
        reply = Text(TOmbHelpText::ztOkay);
      } else if (check(GreetingWords(), "gruss")) {
        const QString greeting = this->Greeting();
        const QStringList candidates = {greeting + u' ' + Text(TOmbHelpText::ztHowCanIHelp),
                                        greeting + u' ' + Text(TOmbHelpText::ztWhatToDo),
                                        greeting + u' ' + Text(TOmbHelpText::ztGreetNice)};
        reply = candidates[Pick(3)];
      }
    }
  }
  // FLastTalk must survive until here because TalkAnswer compares After with it. When something
  // other than a talk entry handled the question, the thread is broken and follow-ups need the
  // higher threshold again.
  if (!FTalkSet) FLastTalk.clear();
  return reply;
}

QStringList TOmbHelpConversation::TalkSuggestions()
{
  QStringList out;
  // Suggestions keep the order of the entry's Next list and show the first question of each entry
  // named there. Ids without an entry are passed over.
  for (const QString& id : FTalkNext)
    for (const TOmbHelpTalk& t : FTalkEntries)
      if (t.Id == id && !t.Questions.isEmpty()) out << t.Questions.first();
  return out;
}

// Forgets the user and the thread of the talk but keeps the built talk engine, as that depends
// only on the language.
void TOmbHelpConversation::ResetTalk()
{
  FUserName.clear();
  FLastTalk.clear();
  FLastTalkAnswer.clear();
  FTalkNext.clear();
}
