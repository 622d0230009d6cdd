#pragma once
// Binds the help conversation to Folvane: the product the conversation asks (language, help
// pages as sections, chat packs of the language library, key-table commands, translated
// interface texts, the learner "hilfe"), the one conversation that the chat window, the
// command line and the self-test share, the chat page style, and the answers to questions
// about versions from the version-history help page. UI thread only.

#include "app/help/FolvaneApp.Help.h"
#include "app/help/ombHelp.Conversation.h"

#include <functional>

class TfvHelpProduct : public IOmbHelpProduct {
public:
  // AFixedLanguage: a product that stays in that language (the German self-check); empty
  // follows the interface language.
  explicit TfvHelpProduct(QString AFixedLanguage = {}) : FFixedLanguage(std::move(AFixedLanguage)) {}
  QString LanguageTag() override;
  QString ProductName() override;
  QString ProductVersion() override;
  std::vector<TOmbHelpSection> Sections() override;
  QByteArray ChatPackBytes(const QString& ALanguageTag) override;
  QString TopicTitle(const QString& ATopicId) override;
  std::vector<TOmbHelpCommand> Commands() override;
  QStringList Texts(TOmbHelpText AId) override;
  std::shared_ptr<IolLearner> Learner() override;

private:
  QString FFixedLanguage;
  std::vector<TfvHelpPage> FPages;
  QString FPagesLang;
};

// The German source variants of one interface text (untranslated); empty outside the table.
QStringList FvHelpTextSource(TOmbHelpText AId);

TOmbHelpConversation& FvHelpConversation();
void FvHelpConversationFree();
QString FvHelpChatCss();
QString FvHelpChatHead();
QString FvHelpVersionAnswerHtml(const QString& AQuestion);

// Where "hilfe:" links of the shared conversation go; the help window sets it. Without one,
// opening a topic does nothing.
using TfvHelpOpenTopicProc = std::function<void(const QString& ATopicId)>;
void FvHelpSetOpenTopicHandler(TfvHelpOpenTopicProc AProc);
