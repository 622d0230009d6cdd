#pragma once
// A small product for the conversation's tests: a few German and English help pages cut into
// sections, chat packs written for the tests, every interface text, fixed commands and an
// optional learner that records what it is taught.

#include "app/help/ombHelp.Conversation.h"

#include "platform/learn/ombLearn.Model.h"

#include <QMap>

#include <memory>

// Help pages as a new user meets them: German first, English second.
struct TTestPage {
  const char* Topic;
  const char* Title;
  const char* Html;
};

const std::vector<TTestPage>& TestPagesDe();
const std::vector<TTestPage>& TestPagesEn();
QByteArray TestChatPackDe();
QByteArray TestChatPackEn();

// A learner over the project's classifier that also records every Learn call.
class TTestLearner : public IolLearner {
public:
  TolClassifier Model{4096, 0};
  struct TCall {
    TolFeatureList Features;
    QString ClassName;
    double Weight = 0;
    QString Source;
  };
  std::vector<TCall> Calls;

  TolPrediction Predict(const TolFeatureList& AFeatures) override { return Model.Predict(AFeatures); }
  void Learn(const TolFeatureList& AFeatures, const QString& AClassName, double AWeight, const QString& ASource) override;
  std::vector<TolContribution> Explain(const TolFeatureList&, const QString&) override { return {}; }
  QStringList ClassNames() override { return Model.ClassNames(); }
  bool Ready() override { return Model.ClassCount() > 0; }
};

class TTestProduct : public IOmbHelpProduct {
public:
  TTestProduct();
  QString Language = QStringLiteral("de");
  QMap<QString, QByteArray> Packs;
  std::vector<TOmbHelpCommand> CommandList;
  std::shared_ptr<TTestLearner> TheLearner;
  QMap<int, QStringList> TextOverrides;
  int SectionCalls = 0;
  QStringList PackCalls;

  QString LanguageTag() override { return Language; }
  QString ProductName() override { return QStringLiteral("Folvane"); }
  QString ProductVersion() override { return QStringLiteral("3.1"); }
  std::vector<TOmbHelpSection> Sections() override;
  QByteArray ChatPackBytes(const QString& ALanguageTag) override;
  QString TopicTitle(const QString& ATopicId) override;
  std::vector<TOmbHelpCommand> Commands() override { return CommandList; }
  QStringList Texts(TOmbHelpText AId) override;
  std::shared_ptr<IolLearner> Learner() override { return TheLearner; }
};

// A conversation over a fresh test product, with the first variant always picked and the clock
// at the given time.
struct TTestChat {
  std::shared_ptr<TTestProduct> Product = std::make_shared<TTestProduct>();
  TOmbHelpConversation Chat{Product};
  QDateTime Now = QDateTime(QDate(2026, 3, 14), QTime(9, 5));
  QStringList Opened, Executed, Urls;
  TTestChat();
  QString Last() const { return Chat.Turns().isEmpty() ? QString() : Chat.Turns().last(); }
};
