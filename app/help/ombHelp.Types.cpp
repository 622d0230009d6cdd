/*
 * Gives text ids their printable names and converts the HTML special characters in both
 * directions.
 */
#include "app/help/ombHelp.Types.h"

QString OmbHelpTextName(TOmbHelpText AId)
{
  // The entries must stand in the order of the enum, because the id's number is the index.
  static const char* const names[kOmbHelpTextCount] = {
    "ztGreetNight", "ztGreetMorning", "ztGreetDay", "ztGreetEvening",
    "ztHowCanIHelp", "ztWhatToDo", "ztGreetHi", "ztGreetIntro", "ztGreetMoin", "ztGreetNice", "ztGreetExamples",
    "ztContextHint", "ztOpenManual",
    "ztNameReply", "ztNameKnown", "ztNameUnknown",
    "ztOffline", "ztTime", "ztDate", "ztDivZero", "ztCalc", "ztThanks", "ztBye", "ztInsulted", "ztSorry", "ztLaugh", "ztOkay",
    "ztChapterOpened", "ztNoMore", "ztMaybeThis", "ztHelped", "ztNoMoreSuggestions", "ztAskAlso", "ztNotFound",
    "ztFollowUpHint", "ztNotUnderstood", "ztUnsure", "ztRunCommand", "ztMoreInHelp", "ztWholeChapter", "ztRather",
    "ztLearned", "ztKnowledgeTitle", "ztSource",
    "ztAskButton", "ztInputPrompt"};
  const int i = int(AId);
  // An id cast from a number out of range gives an empty name.
  return i >= 0 && i < kOmbHelpTextCount ? QString::fromLatin1(names[i]) : QString();
}

QString HtmlEscape(const QString& AText)
{
  QString s = AText;
  // The ampersand must go first; otherwise the "&lt;" made from "<" would turn into "&amp;lt;".
  s.replace(QChar(u'&'), QStringLiteral("&amp;"));
  s.replace(QChar(u'<'), QStringLiteral("&lt;"));
  s.replace(QChar(u'>'), QStringLiteral("&gt;"));
  s.replace(QChar(u'"'), QStringLiteral("&quot;"));
  return s;
}

QString HtmlUnescape(const QString& AText)
{
  QString s = AText;
  // With the ampersand last, "&amp;lt;" becomes "&lt;" and not "<".
  s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return s;
}
