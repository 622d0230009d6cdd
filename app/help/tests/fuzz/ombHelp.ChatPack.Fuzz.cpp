// libFuzzer harness of the chat-pack reader: any bytes give a pack or the reader's own refusal.
#include "app/help/ombHelp.ChatPack.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  try {
    const auto pack = TOmbHelpChatPack::Parse(text, QStringLiteral("de"));
    for (const TOmbHelpTalk& t : pack->Talk)
      if (t.Id.isEmpty() || t.Questions.isEmpty() || t.Answers.isEmpty()) std::abort();
  } catch (const EOmbHelpChatPack&) {
  }
  return 0;
}
