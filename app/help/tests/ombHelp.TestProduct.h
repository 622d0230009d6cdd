#pragma once
// A small product for the conversation's tests: a few German and English help pages cut into
// sections, chat packs written for the tests, every interface text, fixed commands and an
// optional learner that records what it is taught.

#include "app/help/ombHelp.Conversation.h"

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

// Records every Learn call and predicts the class taught last with the given probability.
class TTestLearner : public IolLearner {
public:
  struct TCall {
    TolFeatureList Features;
    QString ClassName;
    double Weight = 0;
    QString Source;
  };
  std::vector<TCall> Calls;
  QString Predicted;
  double Probability = 0.9;

  TolPrediction Predict(const TolFeatureList&) override;
  void Learn(const TolFeatureList& AFeatures, const QString& AClassName, double AWeight, const QString& ASource) override;
  std::vector<TolContribution> Explain(const TolFeatureList&, const QString&) override { return {}; }
  QStringList ClassNames() override { return Predicted.isEmpty() ? QStringList() : QStringList{Predicted}; }
  bool Ready() override { return !Predicted.isEmpty(); }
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
