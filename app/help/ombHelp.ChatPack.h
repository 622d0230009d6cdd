#pragma once
// A chat pack: one language's knowledge entries, extra questions, vocabulary rules and small
// talk, read from JSON, and the per-language cache that falls back to English, then German.
// Parse raises EOmbHelpChatPack; the cache never raises for a bad pack. One thread at a time.

#include "platform/rtl/FvRtl.Exception.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

FV_DECLARE_EXCEPTION(EOmbHelpChatPack, Exception);

struct TOmbHelpKnowledge {
  QString Questions;  // each question followed by ";"
  QString Title;
  QString Answer;     // HTML
  QString Topic;
  QString Source;
};

struct TOmbHelpTalk {
  QString Id;
  QStringList Questions;
  QStringList Answers;
  QString After;
  QStringList Next;
};

class TOmbHelpChatPack {
public:
  static constexpr const char* kFormat = "ombHelp/chat-pack/1";

  // Raises EOmbHelpChatPack for text that is no JSON object or names another format.
  static std::unique_ptr<TOmbHelpChatPack> Parse(const QString& AJson, const QString& ALanguageTag);

  QString Language;
  std::vector<TOmbHelpKnowledge> Knowledge;
  std::vector<std::pair<QString, QString>> Questions;
  QStringList Synonyms;
  std::vector<std::pair<QString, QString>> Compounds;
  QString Stopwords;
  QString DefinePattern;
  QString BasicWords;
  QMap<QString, QString> Smalltalk;
  std::vector<TOmbHelpTalk> Talk;
};

// The bytes of a language's pack, empty when there is none.
using TOmbHelpPackReader = std::function<QByteArray(const QString& ALanguageTag)>;

class TOmbHelpChatPacks {
public:
  explicit TOmbHelpChatPacks(TOmbHelpPackReader AReader = {});

  // None without reader or bytes; parse errors pass on.
  std::unique_ptr<TOmbHelpChatPack> Load(const QString& ALanguageTag) const;
  // Never null; owned by the cache and kept under the asked tag.
  TOmbHelpChatPack* Get(const QString& ALanguageTag);
  void Clear() { FPacks.clear(); }

private:
  std::map<QString, std::unique_ptr<TOmbHelpChatPack>> FPacks;
  TOmbHelpPackReader FReader;
};
