#pragma once
// The help chat's shared vocabulary: the records of an indexed section, an offerable command and
// a ranked answer, the ids of the chat's interface texts, the callbacks through which a
// conversation reaches its host, the product interface and the one HTML-escaping pair that
// every piece of the chat uses for user text, captions and links.

#include "platform/learn/ombLearn.Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

enum class TolAnswerKind { akHowTo = 0, akKnowledge = 1 };

struct TOmbHelpSection {
  QString Key;
  QString TopicId;
  QString Link;
  QString TopicTitle;
  QString SectionTitle;
  QString BodyHtml;
  QString Questions;
  TolAnswerKind Kind = TolAnswerKind::akHowTo;
  QStringList Require;
};

struct TOmbHelpCommand {
  QString Id;
  QString Name;
};

struct TOmbHelpHit {
  QString Key;
  QString Topic;
  QString Link;
  QString TopicTitle;
  QString Title;
  QString Html;
  double Score = 0;
  QString Command;
  QString CommandName;
  bool Unsure = false;
  QString UnknownWords;
};

enum class TOmbHelpText {
  ztGreetNight, ztGreetMorning, ztGreetDay, ztGreetEvening,
  ztHowCanIHelp, ztWhatToDo, ztGreetHi, ztGreetIntro, ztGreetMoin, ztGreetNice, ztGreetExamples,
  ztContextHint, ztOpenManual,
  ztNameReply, ztNameKnown, ztNameUnknown,
  ztOffline, ztTime, ztDate, ztDivZero, ztCalc, ztThanks, ztBye, ztInsulted, ztSorry, ztLaugh, ztOkay,
  ztChapterOpened, ztNoMore, ztMaybeThis, ztHelped, ztNoMoreSuggestions, ztAskAlso, ztNotFound,
  ztFollowUpHint, ztNotUnderstood, ztUnsure, ztRunCommand, ztMoreInHelp, ztWholeChapter, ztRather,
  ztLearned, ztKnowledgeTitle, ztSource,
  ztAskButton, ztInputPrompt
};
inline constexpr int kOmbHelpTextCount = 46;
// The identifier's name, for the list of missing texts.
QString OmbHelpTextName(TOmbHelpText AId);

using TOmbHelpOpenTopicEvent = std::function<void(const QString& ATopicId)>;
using TOmbHelpExecuteCommandEvent = std::function<void(const QString& ACommandId)>;
using TOmbHelpOpenUrlEvent = std::function<void(const QString& AUrl)>;
// True with a non-empty AHtml when the host answered the question.
using TOmbHelpSpecialAnswerEvent = std::function<bool(const QString& AQuestion, QString& AHtml)>;

// What a conversation asks of its host; the operations in the order the host supplies them.
class IOmbHelpProduct {
public:
  virtual ~IOmbHelpProduct() = default;
  virtual QString LanguageTag() = 0;
  virtual QString ProductName() = 0;
  virtual QString ProductVersion() = 0;
  virtual std::vector<TOmbHelpSection> Sections() = 0;
  virtual QByteArray ChatPackBytes(const QString& ALanguageTag) = 0;
  virtual QString TopicTitle(const QString& ATopicId) = 0;
  virtual std::vector<TOmbHelpCommand> Commands() = 0;
  virtual QStringList Texts(TOmbHelpText AId) = 0;
  virtual std::shared_ptr<IolLearner> Learner() = 0;
};

// "&", "<", ">" and the double quote; the apostrophe stays.
QString HtmlEscape(const QString& AText);
// The reverse, "&amp;" last so an escaped entity stays an entity.
QString HtmlUnescape(const QString& AText);
