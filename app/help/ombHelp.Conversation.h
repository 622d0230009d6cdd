#pragma once
// One conversation of the help assistant Lumio over a product: greeting, questions answered by
// small talk or from the help index, follow-ups, requests for more or another answer, and the
// links inside the turns. It knows nothing of the application; everything comes through
// IOmbHelpProduct, everything it makes happen goes through its four events. Used on the UI
// thread only; exceptions of the product and of the event handlers pass through to the caller.

#include "app/help/ombHelp.ChatPack.h"
#include "app/help/ombHelp.Types.h"
#include "app/help/ombLearn.Answer.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TFvRegex;

using TOmbHelpRandomFunc = std::function<int(int ARange)>;
using TOmbHelpClockFunc = std::function<QDateTime()>;

class TOmbHelpConversation {
public:
  // Questions and remembered texts longer than this are cut: one turn stays small.
  static constexpr int kMaxInputLength = 4000;

  explicit TOmbHelpConversation(std::shared_ptr<IOmbHelpProduct> AProduct);
  ~TOmbHelpConversation();
  TOmbHelpConversation(const TOmbHelpConversation&) = delete;
  TOmbHelpConversation& operator=(const TOmbHelpConversation&) = delete;

  QString Text(TOmbHelpText AId);
  // "%s" (and "%d") in the text take the arguments in order.
  QString TextFmt(TOmbHelpText AId, const QStringList& AArgs);
  QString MissingTexts();

  void Greet(const QString& AContextTopic);
  void Submit(const QString& AQuestion);
  // True when the turn list changed.
  bool HandleLink(const QString& AHref);
  QString FollowUp(const QString& AQuestion, const QString& APrevious, bool& AIsFollowUp);
  bool IsMoreRequest(const QString& AQuestion);
  bool IsOtherRequest(const QString& AQuestion);
  void Reset();
  void InvalidateIndex();

  // The help index.
  static std::vector<TOmbHelpSection> SplitPage(const QString& ATopicId, const QString& ATopicTitle, const QString& AHtml);
  void EnsureIndex();
  TOmbHelpChatPack* Pack();
  QString Normalize(const QString& AText);
  QStringList Terms(const QString& AText);
  std::vector<TOmbHelpHit> Ask(const QString& AQuestion, int AMax);
  void Learn(const QString& AQuestion, const QString& AKey);
  TOmbHelpSection GetSection(int AIndex);
  int SectionCount();
  // Rules of the current pack that were refused (bad regular expressions).
  QStringList Problems();

  // Small talk.
  QString SmallTalk(const QString& AQuestion);
  QStringList TalkSuggestions();
  void ResetTalk();

  QString TalkTopic() const { return FLastTalk; }
  QString UserName() const { return FUserName; }
  const QStringList& Turns() const { return FTurns; }
  int MaxTurns() const { return FMaxTurns; }
  void SetMaxTurns(int AValue) { FMaxTurns = AValue; }
  IOmbHelpProduct* Product() const { return FProduct.get(); }
  QString LearnSource() const { return FLearnSource; }
  void SetLearnSource(const QString& AValue) { FLearnSource = AValue; }
  void SetRandomFunc(TOmbHelpRandomFunc AFunc) { FRandom = std::move(AFunc); }
  void SetClockFunc(TOmbHelpClockFunc AFunc) { FClock = std::move(AFunc); }
  TOmbHelpOpenTopicEvent OnOpenTopic;
  TOmbHelpExecuteCommandEvent OnExecuteCommand;
  TOmbHelpOpenUrlEvent OnOpenUrl;
  TOmbHelpSpecialAnswerEvent OnSpecialAnswer;

private:
  int Pick(int ACount);
  QString Greeting();
  void AddTurn(const QString& AHtml);
  static QString HitCaption(const TOmbHelpHit& AHit);
  QString Padded(const QString& AQuestion);
  bool Named(const QString& AName, const QString& AText);
  // A pattern of the pack, compiled once; one that does not compile never matches.
  bool PackPattern(const QString& APattern, const QString& AText);
  std::unique_ptr<TolAnswerEngine> NewEngine(TOmbHelpChatPack& APack);
  void MatchCommand(const std::map<QString, double>& ATerms, const QString& AHtml, TOmbHelpHit& AHit);
  void BuildTalk();
  double TalkWeight(const QString& ATerm, double AStop) const;
  double TalkSimilarity(const QSet<QString>& AQuestion, size_t AEntry, double AStop) const;
  QString TalkAnswer(const QString& AQuestion, const QString& AP);
  QString FillPlaceholders(const QString& AText);

  std::shared_ptr<IOmbHelpProduct> FProduct;
  std::unique_ptr<TOmbHelpChatPacks> FPacks;
  std::unique_ptr<TolAnswerEngine> FEngine;
  std::vector<TOmbHelpSection> FSections;
  QString FLang;
  std::unique_ptr<TolAnswerEngine> FTalk;
  std::vector<TOmbHelpTalk> FTalkEntries;
  std::vector<std::vector<QStringList>> FTalkTerms;
  QHash<QString, int> FTalkDf;
  QSet<QString> FTalkStop;
  QSet<QString> FTalkBasic;
  QString FTalkLang;
  QString FLastTalk;
  QString FLastTalkAnswer;
  QStringList FTalkNext;
  bool FTalkSet = false;
  QString FUserName;
  QStringList FTurns;
  QHash<QString, TOmbHelpHit> FHits;
  QHash<QString, QString> FQuestions;
  QSet<QString> FOffered;
  QString FLastQuestion;
  std::vector<TOmbHelpHit> FLastHits;
  int FLastShown = 0;
  int FMaxTurns = 40;
  QString FLearnSource = QStringLiteral("hilfe");
  TOmbHelpRandomFunc FRandom;
  TOmbHelpClockFunc FClock;
  // Compiled named patterns of the packs by their text; null for one that does not compile.
  QHash<QString, std::shared_ptr<TFvRegex>> FNamedRegex;
};
