/*
 * Passes help chat requests on to the one conversation that FvHelpConversation keeps, so talk
 * state left by one call is there for the next. Nothing is stored here except the constant sample
 * table. The self-check sends those samples through the same question path and collects the
 * failures as text.
 */
#include "app/help/FolvaneApp.HelpChat.h"

std::vector<TOmbHelpHit> FvHelpAsk(const QString& AQuestion, int32_t AMax)
{
  return FvHelpConversation().Ask(AQuestion, AMax);
}

void FvHelpLearn(const QString& AQuestion, const QString& AAnswerKey)
{
  FvHelpConversation().Learn(AQuestion, AAnswerKey);
}

QStringList FvHelpTerms(const QString& AText)
{
  return FvHelpConversation().Terms(AText);
}

// Goes past the conversation's own Ask straight to the version answers; empty when the question
// gets none.
QString FvHelpVersionAnswer(const QString& AQuestion)
{
  return FvHelpVersionAnswerHtml(AQuestion);
}

QString FvHelpSmallTalk(const QString& AText)
{
  return FvHelpConversation().SmallTalk(AText);
}

QString FvHelpTalkTopic()
{
  return FvHelpConversation().TalkTopic();
}

QStringList FvHelpTalkSuggestions()
{
  return FvHelpConversation().TalkSuggestions();
}

void FvHelpTalkReset()
{
  FvHelpConversation().ResetTalk();
}

QString FvHelpFollowUp(const QString& AQuestion, const QString& APrevious, bool& AIsFollowUp)
{
  return FvHelpConversation().FollowUp(AQuestion, APrevious, AIsFollowUp);
}

const std::vector<TfvHelpSample>& FvHelpChatSamples()
{
  static const std::vector<TfvHelpSample> samples{
    {"zwei pdf zusamenfügen", "seiten"},
    {"pasword setzen", "kennwort"},
    {"die datei ist zu groß zum mailen", "optimieren"},
    {"wie kann ich zwei pdf zusammenfügen", "seiten"},
    {"seite drehen", "seiten"},
    {"pdf mit passwort schützen", "kennwort"},
    {"text in gescanntem dokument erkennen", "texterkennung"},
    {"dokument unterschreiben", "signaturen"},
    {"e-rechnung aus pdf erzeugen", "erechnung-erstellen"},
    {"alle seiten auf ein blatt drucken", "drucken"},
    {"mehrere seiten pro blatt drucken", "drucken"},
    {"seite beim drucken einpassen", "drucken"},
    {"poster drucken", "drucken"},
    {"broschüre drucken", "drucken"},
    {"nur ungerade seiten drucken", "drucken"},
    {"in originalgröße drucken", "drucken"},
  };
  return samples;
}

QString FvHelpChatProblemsOf(const std::vector<TfvHelpSample>& ASamples)
{
  // The samples are German questions: in another interface language they are asked of a
  // German conversation of their own, so the check says something about the German packs
  // instead of failing on the language.
  std::unique_ptr<TOmbHelpConversation> german;
  // This conversation lives only for the check and has none of the handlers that
  // FvHelpConversation installs. With a German interface the pointer stays null and the shared
  // conversation is asked instead.
  if (FvHelpLanguage() != u"de") german = std::make_unique<TOmbHelpConversation>(std::make_shared<TfvHelpProduct>(QStringLiteral("de")));
  QString out;
  for (const TfvHelpSample& s : ASamples) {
    const QString question = QString::fromUtf8(s.Question);
    const QString topic = QString::fromUtf8(s.Topic);
    const std::vector<TOmbHelpHit> hits = german ? german->Ask(question, 3) : FvHelpAsk(question, 3);
    bool found = false;
    // The expected topic may stand at any place among the hits, not just the first.
    for (const TOmbHelpHit& h : hits) found = found || h.Topic == topic;
    // If "pasword setzen" brought only "seiten", the part would read „pasword setzen“ findet nicht
    // „kennwort“ (seiten). The dash stands for no hits at all, where front() must not be called.
    // All three texts go into one arg call, so a percent sign in a question is not taken for a
    // placeholder.
    if (!found)
      out += QStringLiteral("„%1“ findet nicht „%2“ (%3); ")
               .arg(question, topic, hits.empty() ? QStringLiteral("-") : hits.front().Topic);
  }
  return out;
}

QString FvHelpChatProblems()
{
  return FvHelpChatProblemsOf(FvHelpChatSamples());
}

TOmbHelpChatPack* FvChatPack()
{
  return FvHelpConversation().Pack();
}

// Returns a copy of the list, and an empty one when there is no chat pack.
std::vector<TOmbHelpKnowledge> FvKnowledge()
{
  const TOmbHelpChatPack* pack = FvChatPack();
  return pack ? pack->Knowledge : std::vector<TOmbHelpKnowledge>();
}
