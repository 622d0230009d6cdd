/*
 * Supplies the help conversation with what it needs from the application and answers version
 * questions itself. TfvHelpProduct hands over the language, the help pages cut into sections, the
 * chat pack, the commands and the translated phrases. FvHelpConversation creates the shared
 * conversation on first use and attaches the handlers for topics, web addresses and special
 * answers. The special answer handler leads to FvHelpVersionAnswerHtml, which reads the sections
 * of the "versionen" topic back out of that same conversation. The conversation and the topic
 * handler are process-wide state without locking.
 */
#include "app/help/FolvaneApp.HelpProvider.h"

#include "app/help/ombLearn.Answer.h"
#include "app/shell/FolvaneApp.ExternalUrl.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Keys.h"
#include "app/shell/FolvaneApp.Learn.h"
#include "app/shell/FolvaneApp.WhatsNew.h"
#include "platform/regex/FvRegex.h"

namespace {

// Null until FvHelpConversation is first called and again after FvHelpConversationFree.
std::unique_ptr<TOmbHelpConversation> GConversation;
// Kept apart from the conversation, so it can be set before one exists and survives its release.
TfvHelpOpenTopicProc GOpenTopic;

FV_REGEX(VersionAsked, u"\\b\\d+\\.\\d+(\\.\\d+){0,2}\\b")
FV_REGEX(SectionVersion, u"\\d+\\.\\d+\\.\\d+\\.\\d+")

const char16_t* const kSincePhrases[] = {
  u"seit wann", u"seit welcher version", u"in welcher version", u"ab welcher version", u"wann kam",
  u"wann gab es", u"wann wurde", u"since when", u"since which version", u"in which version",
  u"which version added", u"when was", u"when did", u"welche version hat"};
// Some of these are contained in since phrases: "in which version" includes "which version". The
// since test therefore has to run first, or such a question would get the news answer straight
// away.
const char16_t* const kNewsPhrases[] = {
  u"was ist neu", u"neuerungen", u"was hat sich geändert", u"welche version", u"aktuelle version",
  u"meine version", u"installierte version", u"neueste version", u"letzte version", u"versionshinweise",
  u"whats new", u"what is new", u"which version", u"current version", u"changelog", u"release notes"};
// Question words that say nothing about the feature asked for. Left in, they would score against
// nearly any release text. Words under three characters need no entry, since they are dropped by
// length.
const char16_t* const kSinceFillers[] = {
  u"seit", u"wann", u"welcher", u"welche", u"version", u"versionen", u"gibt", u"gab", u"kam", u"wurde",
  u"folvane", u"dazu", u"eingeführt", u"since", u"when", u"which", u"version", u"added", u"there",
  u"introduced", u"den", u"die", u"das", u"der", u"dem", u"des", u"ein", u"eine", u"einen", u"the",
  u"was", u"did", u"come"};

QString ProductVersionText()
{
  return QString::fromLatin1(kFvProductVersion);
}

// A three-part number whose last part has four digits is a date (12.03.2024), not a version.
bool LooksLikeDate(const QString& AMatch)
{
  const QStringList parts = AMatch.split(u'.');
  return parts.size() == 3 && parts[2].size() == 4;
}

// Index is the section's number in the conversation, to be used with GetSection on that same
// conversation; Version is the four-part number found in its title.
struct TVersionSection {
  int Index = 0;
  QString Version;
};

// Keeps the order of the page. FvHelpVersionAnswerHtml relies on the newest release coming first,
// so the version page has to be written that way. Sections whose title has no four-part number,
// such as an introduction, are left out.
std::vector<TVersionSection> VersionSections(TOmbHelpConversation& AChat)
{
  std::vector<TVersionSection> out;
  // Must come before SectionCount, so that the loop runs over a built index.
  AChat.EnsureIndex();
  for (int i = 0; i < AChat.SectionCount(); ++i) {
    const TOmbHelpSection s = AChat.GetSection(i);
    if (s.TopicId != u"versionen") continue;
    TFvRegexMatch m;
    if (SectionVersion().Match(QStringView(s.SectionTitle), &m)) out.push_back({i, m.Captured(0)});
  }
  return out;
}

QString AllVersionsLink()
{
  return QStringLiteral("<p class=\"chat-hint\"><a href=\"hilfe:versionen\">") +
         HtmlEscape(FvTr(QStringLiteral("Ganze Versionsgeschichte"))) + QStringLiteral("</a></p>");
}

// The introduction is plain text and gets escaped; the section body is already HTML and goes in as
// it is, since escaping would show its tags to the user.
QString SectionAnswer(TOmbHelpConversation& AChat, int AIndex, const QString& AIntro)
{
  return QStringLiteral("<p>") + HtmlEscape(AIntro) + QStringLiteral("</p>") + AChat.GetSection(AIndex).BodyHtml +
         AllVersionsLink();
}

// AN must already be normalised by the same conversation, because the phrases are normalised here
// before comparing. The test is for a substring, not for whole words.
bool AnyPhrase(TOmbHelpConversation& AChat, const QString& AN, const char16_t* const* ABegin, const char16_t* const* AEnd)
{
  for (auto p = ABegin; p != AEnd; ++p) {
    const QString phrase = AChat.Normalize(QString::fromUtf16(*p)).trimmed();
    // A phrase that normalises to nothing would be contained in every question, so it is skipped.
    if (!phrase.isEmpty() && AN.contains(phrase)) return true;
  }
  return false;
}

}  // namespace

// A fixed language wins, which keeps the self-check's "de" conversation German; without one the
// tag is asked for anew at each call and follows the interface.
QString TfvHelpProduct::LanguageTag()
{
  return FFixedLanguage.isEmpty() ? FvHelpLanguage() : FFixedLanguage;
}

QString TfvHelpProduct::ProductName()
{
  return QStringLiteral("Folvane");
}

QString TfvHelpProduct::ProductVersion()
{
  return ProductVersionText();
}

std::vector<TOmbHelpSection> TfvHelpProduct::Sections()
{
  // Drops the pages cached for TopicTitle, so that titles are read again after the sections were
  // rebuilt.
  FPages.clear();
  FPagesLang.clear();
  static const QStringList kCommandLineWords{QStringLiteral("kommandozeile"), QStringLiteral("cli"),
                                             QStringLiteral("schalter"), QStringLiteral("parameter"),
                                             QStringLiteral("konsole")};
  // Built once per process with the words of many languages together, so the list does not depend
  // on the current language.
  static const QStringList kVersionWords = [] {
    QStringList words;
    for (const char16_t* w :
         {u"version", u"versionen", u"versión", u"versione", u"versão", u"versie", u"versja", u"verze", u"verzia",
          u"verzija", u"versio", u"versioon", u"versija", u"verzió", u"versiune", u"sürüm", u"версия", u"версія",
          u"верзија", u"έκδοση", u"neu", u"neuerung", u"neuerungen", u"new", u"changelog", u"update", u"updates",
          u"seit", u"since", u"geändert", u"änderungen"})
      words << QString::fromUtf16(w);
    return words;
  }();
  std::vector<TOmbHelpSection> out;
  for (const TfvHelpPage& page : FvHelpPagesOf(LanguageTag())) {
    for (TOmbHelpSection& s : TOmbHelpConversation::SplitPage(page.Id, page.Title, page.Html)) {
      // Only sections of the command line and version pages get a word list here; the others keep
      // what SplitPage gave them.
      if (page.Id == u"kommandozeile") s.Require = kCommandLineWords;
      if (page.Id == u"versionen") s.Require = kVersionWords;
      out.push_back(std::move(s));
    }
  }
  return out;
}

// The tag "de" reads the entry CHAT_DE. An empty tag is refused, as it would ask for the bare name
// "CHAT_", and a failed read gives an empty array whatever the reader left in the buffer.
QByteArray TfvHelpProduct::ChatPackBytes(const QString& ALanguageTag)
{
  if (ALanguageTag.isEmpty()) return {};
  QByteArray bytes;
  if (!FvHelpReadEntry(lkLanguages, QStringLiteral("CHAT_") + ALanguageTag.toUpper(), bytes)) return {};
  return bytes;
}

QString TfvHelpProduct::TopicTitle(const QString& ATopicId)
{
  const QString lang = LanguageTag();
  // The cache belongs to one language and is refilled when the tag changes. When no pages could be
  // read it stays empty, so the next call tries again.
  if (FPages.empty() || FPagesLang != lang) {
    FPages = FvHelpPagesOf(lang);
    FPagesLang = lang;
  }
  for (const TfvHelpPage& p : FPages)
    if (p.Id == ATopicId) return p.Title;
  // An unknown topic id gives an empty title.
  return {};
}

std::vector<TOmbHelpCommand> TfvHelpProduct::Commands()
{
  std::vector<TOmbHelpCommand> out;
  // The print action is matched by its exact id, while "quit" and "exit" are looked for anywhere
  // in the id, so an action that merely contains one of them is left out too.
  for (const TfvKeyAction& a : FvKeyActions()) {
    // Printing and leaving the program are never offered as a chat button.
    if (a.Id == u"file.print" || a.Id.contains(u"quit") || a.Id.contains(u"exit")) continue;
    out.push_back({a.Id, a.Name});
  }
  return out;
}

QStringList TfvHelpProduct::Texts(TOmbHelpText AId)
{
  QStringList out;
  // Each German text is the translation key, so the result has as many variants as the source
  // list, in the same order.
  for (const QString& t : FvHelpTextSource(AId)) out << FvTr(t);
  return out;
}

std::shared_ptr<IolLearner> TfvHelpProduct::Learner()
{
  // A learner that cannot be opened becomes a null pointer instead of an error that would leave
  // the chat. The name "hilfe" is also the learn source set in FvHelpConversation.
  try {
    return FvLearner(QStringLiteral("hilfe"));
  } catch (const Exception&) {
    return nullptr;
  }
}

// Several texts under one id are alternatives with the same meaning. A changed text is a changed
// translation key, so the language packs have to change with it.
QStringList FvHelpTextSource(TOmbHelpText AId)
{
  // Each text is a German source text of the language packs, one to a line.
  using T = TOmbHelpText;
  switch (AId) {
  case T::ztGreetNight:
    return {
      QStringLiteral("Hallo, Nachteule!"),  // fvtr
    };
  case T::ztGreetMorning:
    return {
      QStringLiteral("Guten Morgen!"),  // fvtr
    };
  case T::ztGreetDay:
    return {
      QStringLiteral("Hallo!"),  // fvtr
    };
  case T::ztGreetEvening:
    return {
      QStringLiteral("Guten Abend!"),  // fvtr
    };
  case T::ztHowCanIHelp:
    return {
      QStringLiteral("Wie kann ich dir helfen?"),  // fvtr
    };
  case T::ztWhatToDo:
    return {
      QStringLiteral("Was möchtest du in Folvane erledigen?"),  // fvtr
    };
  case T::ztGreetHi:
    return {
      QStringLiteral("Hi! Frag mich einfach, wie etwas geht."),  // fvtr
    };
  case T::ztGreetIntro:
    return {
      QStringLiteral("Ich bin die Lumio. Frag mich zu Folvane, E-Rechnung oder PDF."),  // fvtr
    };
  case T::ztGreetMoin:
    return {
      QStringLiteral("Moin! Frag mich einfach, wie etwas geht."),  // fvtr
    };
  case T::ztGreetNice:
    return {
      QStringLiteral("Schön, dass du da bist. Wobei darf ich helfen?"),  // fvtr
    };
  case T::ztGreetExamples:
    return {
      QStringLiteral("Frag in deinen eigenen Worten – zum Beispiel „Seiten drehen“, „PDF mit Kennwort schützen“ oder „E-Rechnung aus einer PDF erzeugen“."),  // fvtr
    };
  case T::ztContextHint:
    return {
      QStringLiteral("Passend zur aktuellen Ansicht:"),  // fvtr
    };
  case T::ztOpenManual:
    return {
      QStringLiteral("Ganze Hilfe öffnen"),  // fvtr
    };
  case T::ztNameReply:
    // Alternatives of one id must agree in their placeholders: each of these takes exactly one
    // "%s", so a single value fits whichever is used.
    return {
      QStringLiteral("Freut mich, %s! Wie kann ich dir helfen?"),  // fvtr
      QStringLiteral("Hallo %s! Ich merke mir deinen Namen, bis du den Chat schließt."),  // fvtr
      QStringLiteral("Schöner Name, %s! Was steht heute auf dem Plan?"),  // fvtr
    };
  case T::ztNameKnown:
    return {
      QStringLiteral("Du heißt %s – das habe ich mir gemerkt."),  // fvtr
    };
  case T::ztNameUnknown:
    return {
      QStringLiteral("Das hast du mir noch nicht verraten. Sag einfach „Ich heiße …“."),  // fvtr
    };
  case T::ztOffline:
    return {
      QStringLiteral("Da muss ich passen: Ich bin die Lumio von Ombrel und arbeite nur lokal, ohne Internet. Dafür bleiben deine Daten garantiert auf deinem Rechner. Zu Folvane weiß ich dafür fast alles!"),  // fvtr
      QStringLiteral("Ins Internet darf ich nicht – ich wohne ganz lokal in Folvane. Frag mich lieber, wie man PDFs bändigt."),  // fvtr
    };
  case T::ztTime:
    return {
      QStringLiteral("Es ist %s Uhr – laut deinem Rechner. Zeit für ein PDF?"),  // fvtr
    };
  case T::ztDate:
    return {
      QStringLiteral("Heute ist der %s."),  // fvtr
    };
  case T::ztDivZero:
    return {
      QStringLiteral("Durch null teile ich nicht – da würde selbst mein Taschenrechner rot."),  // fvtr
    };
  case T::ztCalc:
    return {
      QStringLiteral("Das ergibt %s. Rechnen kann ich also auch – ein bisschen."),  // fvtr
    };
  case T::ztThanks:
    return {
      QStringLiteral("Gern geschehen!"),  // fvtr
      QStringLiteral("Immer wieder gern."),  // fvtr
      QStringLiteral("Dafür bin ich da!"),  // fvtr
      QStringLiteral("Bitte schön – und viel Erfolg mit deinem PDF!"),  // fvtr
      QStringLiteral("Keine Ursache. Ich helfe gern wieder."),  // fvtr
    };
  case T::ztBye:
    return {
      QStringLiteral("Tschüss! Bis zum nächsten PDF."),  // fvtr
      QStringLiteral("Bis bald – und immer schön speichern!"),  // fvtr
      QStringLiteral("Mach’s gut! Ich bleibe hier und bewache die Seiten."),  // fvtr
    };
  case T::ztInsulted:
    return {
      QStringLiteral("Autsch. Ich lerne noch – sag mir mit anderen Wörtern, was du suchst, dann klappt es besser."),  // fvtr
      QStringLiteral("Das tat weh – in Bytes gemessen. Versuch es mit anderen Worten, dann finde ich es bestimmt."),  // fvtr
      QStringLiteral("Ich gebe mein Bestes, ehrlich. Beschreib mir kurz, was du vorhast."),  // fvtr
    };
  case T::ztSorry:
    return {
      QStringLiteral("Kein Problem!"),  // fvtr
      QStringLiteral("Alles gut – frag einfach weiter."),  // fvtr
    };
  case T::ztLaugh:
    return {
      QStringLiteral("Freut mich, dass du lachst! Noch ein Witz? Frag einfach."),  // fvtr
      QStringLiteral("Hehe – Humor ist auch nur gut komprimierter Text."),  // fvtr
    };
  case T::ztOkay:
    return {
      QStringLiteral("Prima! Sag Bescheid, wenn du noch etwas brauchst."),  // fvtr
      QStringLiteral("Gut. Ich bin da, wenn du mich brauchst."),  // fvtr
    };
  case T::ztChapterOpened:
    return {
      QStringLiteral("Ich habe dir das ganze Kapitel „%s“ in der Hilfe geöffnet."),  // fvtr
    };
  case T::ztNoMore:
    return {
      QStringLiteral("Mehr weiß ich dazu leider nicht – das war schon alles aus meinem Wissen."),  // fvtr
    };
  case T::ztMaybeThis:
    return {
      QStringLiteral("Dann vielleicht das hier:"),  // fvtr
    };
  case T::ztHelped:
    return {
      QStringLiteral("Hat geholfen"),  // fvtr
    };
  case T::ztNoMoreSuggestions:
    return {
      QStringLiteral("Mehr Vorschläge habe ich dazu nicht. Versuch es mit anderen Wörtern – oder öffne die ganze Hilfe."),  // fvtr
    };
  case T::ztAskAlso:
    return {
      QStringLiteral("Frag mich auch:"),  // fvtr
    };
  case T::ztNotFound:
    return {
      QStringLiteral("Da blättere ich und blättere – aber diese Seite fehlt in meinem Handbuch."),  // fvtr
      QStringLiteral("Das steht nicht in meinem schlauen Buch. Probier es mit anderen Wörtern?"),  // fvtr
      QStringLiteral("Ich bin ein PDF-Programm, kein Hellseher. Frag mich etwas über PDFs!"),  // fvtr
      QStringLiteral("Gute Frage – nächste Frage. Im Ernst: dazu finde ich nichts in der Hilfe."),  // fvtr
      QStringLiteral("Da qualmt mein kleines neuronales Netz. Versuch es bitte anders zu formulieren."),  // fvtr
      QStringLiteral("Leider nein. Aber Seiten drehen kann ich dir erklären – das kann ich richtig gut."),  // fvtr
    };
  case T::ztFollowUpHint:
    return {
      QStringLiteral("(bezogen auf deine vorige Frage)"),  // fvtr
    };
  case T::ztNotUnderstood:
    return {
      QStringLiteral("Ehrlich gesagt verstehe ich %s nicht. Ich zeige dir, was am ehesten passt:"),  // fvtr
    };
  case T::ztUnsure:
    return {
      QStringLiteral("Ich bin mir nicht ganz sicher, ob ich dich richtig verstehe – meinst du das hier?"),  // fvtr
      QStringLiteral("Hm, das könnte mehreres sein. Am ehesten passt wohl das:"),  // fvtr
      QStringLiteral("Sicher bin ich mir nicht. Wenn das nicht passt, schau dir die anderen Vorschläge unten an."),  // fvtr
    };
  case T::ztRunCommand:
    return {
      QStringLiteral("Jetzt ausführen: %s"),  // fvtr
    };
  case T::ztMoreInHelp:
    return {
      QStringLiteral("Mehr dazu in der Hilfe"),  // fvtr
    };
  case T::ztWholeChapter:
    return {
      QStringLiteral("Ganzes Kapitel"),  // fvtr
    };
  case T::ztRather:
    return {
      QStringLiteral("Eher:"),  // fvtr
    };
  case T::ztLearned:
    return {
      QStringLiteral("Danke – das merke ich mir für ähnliche Fragen."),  // fvtr
    };
  case T::ztKnowledgeTitle:
    return {
      QStringLiteral("Wissen"),  // fvtr
    };
  case T::ztSource:
    return {
      QStringLiteral("Quelle:"),  // fvtr
    };
  case T::ztAskButton:
    return {
      QStringLiteral("Fragen"),  // fvtr
    };
  case T::ztInputPrompt:
    return {
      QStringLiteral("Wie mache ich …? z. B. „zwei PDFs zusammenfügen“"),  // fvtr
    };
  }
  // Reached only for an id without a case above; the result is then an empty list, and Texts
  // returns an empty one as well.
  return {};
}

// The returned reference is valid until FvHelpConversationFree; fetch it again rather than keeping
// it.
TOmbHelpConversation& FvHelpConversation()
{
  if (!GConversation) {
    // Assigned before the handlers are attached, so a handler that calls FvHelpConversation later
    // finds this object and does not create a second one.
    GConversation = std::make_unique<TOmbHelpConversation>(std::make_shared<TfvHelpProduct>());
    GConversation->SetLearnSource(QStringLiteral("hilfe"));
    // Reads GOpenTopic when a topic is opened, not now, so a handler set or replaced later takes
    // effect. Without a handler the request does nothing.
    GConversation->OnOpenTopic = [](const QString& ATopic) {
      if (GOpenTopic) GOpenTopic(ATopic);
    };
    GConversation->OnOpenUrl = [](const QString& AUrl) {
      try {
        FvOpenExternalUrl(AUrl);
      } catch (const Exception&) {
        // Only web and mail addresses are handed on; anything else is not opened.
      }
    };
    // An empty answer is reported as false, meaning that this was not a version question.
    GConversation->OnSpecialAnswer = [](const QString& AQuestion, QString& AHtml) {
      AHtml = FvHelpVersionAnswerHtml(AQuestion);
      return !AHtml.isEmpty();
    };
  }
  return *GConversation;
}

// Ends the talk state along with the object; the next FvHelpConversation call starts a new one. It
// must not run from inside one of the conversation's own handlers, which would be destroyed while
// executing.
void FvHelpConversationFree()
{
  GConversation.reset();
}

// The class chat-hint is also written by AllVersionsLink, so the two have to be renamed together.
QString FvHelpChatCss()
{
  return QStringLiteral(
    ".chat-q{background:#E3EDFA;border-radius:12px;padding:7px 12px;margin:14px 0 6px 96px}.chat-q p{margin:0}"
    ".chat-a{background:#F5F7FA;border:1px solid #E3E8EE;border-radius:12px;padding:8px 12px 2px 12px;margin:0 64px 4px 0}"
    ".chat-meta{font-size:12px;color:#666;margin:2px 64px 10px 12px}.chat-meta a{margin-right:14px}"
    ".chat-hint{color:#666;font-size:13px}.chat-source{color:#777;font-size:12px;font-style:italic;margin-top:6px}"
    ".chat-more{font-size:12px;color:#666;margin:2px 64px 10px 12px}");
}

QString FvHelpChatHead()
{
  return QStringLiteral("<!--HILFE-CSS-->");
}

// Passing an empty function detaches the current handler.
void FvHelpSetOpenTopicHandler(TfvHelpOpenTopicProc AProc)
{
  GOpenTopic = std::move(AProc);
}

// Tries three readings in order: a version number in the question, since when a feature exists,
// and what is new. The first one that yields an answer returns; a step that finds nothing falls
// through to the next.
QString FvHelpVersionAnswerHtml(const QString& AQuestion)
{
  TOmbHelpConversation& chat = FvHelpConversation();
  const QString current = ProductVersionText();
  const QString n = chat.Normalize(AQuestion);
  std::vector<TVersionSection> sections;
  // A separate flag, because an empty list is a valid result and should not be read again by a
  // later step.
  bool sectionsRead = false;
  auto versions = [&]() -> const std::vector<TVersionSection>& {
    if (!sectionsRead) {
      sections = VersionSections(chat);
      sectionsRead = true;
    }
    return sections;
  };

  // 1. A version number named in the question.
  QString asked;
  // The first number that is not a date counts: in "am 12.03.2024 kam 2.1" the date is passed over
  // and 2.1 is taken.
  for (const TFvRegexMatch& m : VersionAsked().MatchAll(AQuestion)) {
    const QString v = AQuestion.mid(m.Start, m.Length);
    if (!LooksLikeDate(v)) {
      asked = v;
      break;
    }
  }
  if (!asked.isEmpty()) {
    for (const TVersionSection& s : versions())
      if (s.Version == asked || s.Version.startsWith(asked + u'.'))
        return SectionAnswer(chat, s.Index, FvTrFmt(QStringLiteral("Das hat sich in Folvane %s geändert:"), {s.Version}));
    // A number without a section is often no version of the program, as in "PDF 1.7 speichern".
    // Only a question that also speaks of versions or news is told that nothing is known; others
    // go on to the next steps.
    const QString lower = AQuestion.toLower();
    if (lower.contains(u"version") || lower.contains(u"neu") || lower.contains(u"new") || lower.contains(u"update"))
      return QStringLiteral("<p>") +
             HtmlEscape(FvTrFmt(QStringLiteral("Zu Version %s habe ich keine Angaben. Ich kenne die Versionen von "
                                               "Folvane ab 1.0.0.0 bis %s."),
                                {asked, current})) +
             QStringLiteral("</p>") + AllVersionsLink();
  }

  // 2. Since when does a feature exist.
  if (AnyPhrase(chat, n, std::begin(kSincePhrases), std::end(kSincePhrases))) {
    QSet<QString> fillers;
    // Normalised like the question, so "eingeführt" meets "eingefuehrt".
    for (const char16_t* f : kSinceFillers) fillers.insert(chat.Normalize(QString::fromUtf16(f)).trimmed());
    // Words split at every run of characters that are neither letters nor digits.
    QStringList words;
    {
      // "seit wann gibt es stempel" leaves just "stempel": "seit", "wann" and "gibt" are fillers
      // and "es" is too short.
      QString word;
      auto flush = [&] {
        if (word.size() >= 3 && !fillers.contains(word)) words << word;
        word.clear();
      };
      for (QChar c : n) {
        if (c.isLetterOrNumber())
          word += c;
        else
          flush();
      }
      // The last word has no separator behind it and would be lost without this call.
      flush();
    }
    // A question made up of fillers alone names no feature and is not searched for.
    if (!words.isEmpty()) {
      const std::vector<TVersionSection>& vs = versions();
      std::vector<int> scores;
      int best = -1, bestScore = 0;
      for (size_t i = 0; i < vs.size(); ++i) {
        // The text is normalised like the words, otherwise umlauts would not meet. Words are found
        // inside longer ones too, so "stempel" also scores on "stempeln".
        const QString text = chat.Normalize(StripHtml(chat.GetSection(vs[i].Index).BodyHtml));
        int score = 0;
        for (const QString& w : words)
          if (text.contains(w)) ++score;
        scores.push_back(score);
        // Among equal scores the later, older release wins: it first mentioned the feature.
        if (score >= 1 && score >= bestScore) {
          best = int(i);
          bestScore = score;
        }
      }
      if (best >= 0) {
        // Releases listed before the chosen one with the same score are named as later changes.
        // Scores of 1, 2, 0, 2 choose index 3, and only index 1 is listed here.
        QStringList newer;
        for (int i = 0; i < best; ++i)
          if (scores[size_t(i)] == bestScore) newer << vs[size_t(i)].Version;
        const QString intro =
          newer.isEmpty()
            ? FvTrFmt(QStringLiteral("Das gibt es seit Folvane %s:"), {vs[size_t(best)].Version})
            : FvTrFmt(QStringLiteral("Das gibt es seit Folvane %s; geändert oder erweitert in %s. Hier die erste Version:"),
                      {vs[size_t(best)].Version, newer.join(QStringLiteral(", "))});
        return SectionAnswer(chat, vs[size_t(best)].Index, intro);
      }
    }
  }

  // 3. What is new.
  if (AnyPhrase(chat, n, std::begin(kNewsPhrases), std::end(kNewsPhrases))) {
    const std::vector<TVersionSection>& vs = versions();
    if (!vs.empty()) {
      // The first section of the page serves when none carries exactly the running version.
      int chosen = vs.front().Index;
      for (const TVersionSection& s : vs)
        if (s.Version == current) {
          chosen = s.Index;
          break;
        }
      return SectionAnswer(chat, chosen,
                           FvTrFmt(QStringLiteral("Du verwendest Folvane %s. Das ist neu in dieser Version:"), {current}));
    }
  }
  // Empty tells the caller that this was no version question, or that the version page offered
  // nothing for it.
  return {};
}
