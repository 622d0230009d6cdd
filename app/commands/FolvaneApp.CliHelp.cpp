/*
 * Answers one help question on standard output, or checks the help chat's samples when the
 * question is empty. The forms are tried in a fixed order (self-check, a chain of turns, version
 * answer, small talk, search), and the first that applies prints and returns, so a later form sees
 * only what the earlier ones left. Only a failed self-check gives exit code 1; a search without
 * hits still ends with 0.
 */
#include "app/commands/FolvaneApp.CliHelp.h"

#include "app/commands/FolvaneApp.Cli.h"
#include "app/help/FolvaneApp.HelpChat.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "platform/regex/FvRegex.h"
#include "platform/rtl/FvRtl.Format.h"

namespace {

FV_REGEX(Tag, u"<[^>]+>")

// A question longer than one chat turn is cut like the chat cuts it, so a huge argument
// costs no more than a long question.
QString Cut(const QString& AText)
{
  return AText.left(TOmbHelpConversation::kMaxInputLength);
}

}  // namespace

int FvCliHelpQuestion()
{
  FvLanguageInit();
  // The cut comes before the split below, so a chain of turns shares one length limit.
  const QString question = Cut(FvCliArg(1));
  if (question.isEmpty()) {
    const QString problems = FvHelpChatProblems();
    if (!problems.isEmpty()) {
      FvCliOut(QStringLiteral("Hilfe-Chat: ") + problems);
      return 1;
    }
    FvCliOut(QStringLiteral("Hilfe-Chat: alle Prüffragen finden ihr Kapitel."));
    return 0;
  }
  if (question.contains(QStringLiteral(" || "))) {
    for (const QString& part : question.split(QStringLiteral(" || "))) {
      // FvHelpTalkTopic is read after this call, so the order matters. A topic is printed in
      // preference to "(Smalltalk)", and "-" means neither.
      const bool answered = !FvHelpSmallTalk(part).isEmpty();
      const QString topic = FvHelpTalkTopic();
      FvCliOut(FvFormat("%s -> %s",
                        {part, !topic.isEmpty() ? topic : answered ? QStringLiteral("(Smalltalk)") : QStringLiteral("-")}));
    }
    if (!FvHelpTalkTopic().isEmpty()) FvCliOut(QStringLiteral("Thema: ") + FvHelpTalkTopic());
    return 0;
  }
  const QString version = FvHelpVersionAnswer(question);
  if (!version.isEmpty()) {
    QString plain;
    qsizetype from = 0;
    for (const TFvRegexMatch& m : Tag().MatchAll(version)) {
      // Each tag becomes one blank so that words on both sides stay apart: "Version<br>2" gives
      // "Version 2".
      plain += version.mid(from, m.Start - from) + u' ';
      from = m.Start + m.Length;
    }
    plain += version.mid(from);
    // Pages are written with any line ending; every one becomes a blank.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // CR LF pairs are already single blanks here; replacing lone characters first would leave two.
    plain.replace(u'\n', u' ');
    plain.replace(u'\r', u' ');
    FvCliOut(QStringLiteral("Version: ") + plain.left(300));
    return 0;
  }
  const QString talk = FvHelpSmallTalk(question);
  if (!talk.isEmpty()) {
    FvCliOut(talk);
    if (!FvHelpTalkTopic().isEmpty()) FvCliOut(QStringLiteral("Thema: ") + FvHelpTalkTopic());
    return 0;
  }
  bool followUp = false;
  const QString asked = FvHelpFollowUp(question, Cut(FvCliArg(2)), followUp);
  if (followUp) FvCliOut(QStringLiteral("Anschlussfrage: ") + asked);
  for (const TOmbHelpHit& hit : FvHelpAsk(asked, 3)) {
    QString tail;
    if (!hit.Command.isEmpty()) tail += QStringLiteral("  Befehl: ") + hit.Command;
    if (hit.Unsure) tail += QStringLiteral("  (unsicher)");
    if (!hit.UnknownWords.isEmpty()) tail += QStringLiteral("  unbekannt: ") + hit.UnknownWords;
    FvCliOut(FvFormat("%.2f  %s › %s  [%s]%s", {hit.Score, hit.TopicTitle, hit.Title, hit.Key, tail}));
  }
  return 0;
}
