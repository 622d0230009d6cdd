#pragma once
// The application's headless door to the help chat: every request goes to the shared
// conversation (FvHelpConversation), so the command line, the self-test and the chat window
// talk to the same conversation state. UI thread only.

#include "app/help/FolvaneApp.HelpProvider.h"

#include <vector>

std::vector<TOmbHelpHit> FvHelpAsk(const QString& AQuestion, int32_t AMax);
void FvHelpLearn(const QString& AQuestion, const QString& AAnswerKey);
QStringList FvHelpTerms(const QString& AText);
QString FvHelpVersionAnswer(const QString& AQuestion);
QString FvHelpSmallTalk(const QString& AText);
QString FvHelpTalkTopic();
QStringList FvHelpTalkSuggestions();
void FvHelpTalkReset();
QString FvHelpFollowUp(const QString& AQuestion, const QString& APrevious, bool& AIsFollowUp);

struct TfvHelpSample {
  const char* Question;
  const char* Topic;
};
// The questions the self-check asks, each with the topic expected among its first three hits.
const std::vector<TfvHelpSample>& FvHelpChatSamples();
// Empty when every sample finds its topic; else one "„question“ findet nicht „topic“ (first); "
// part per failing sample. The samples are German and always asked of the German packs.
QString FvHelpChatProblems();
// Tests: the self-check over another sample table.
QString FvHelpChatProblemsOf(const std::vector<TfvHelpSample>& ASamples);

TOmbHelpChatPack* FvChatPack();
std::vector<TOmbHelpKnowledge> FvKnowledge();
