// libFuzzer harness of the text pipeline: normalised text holds only letters, digits and single
// blanks, and every term is at least two code units long and free of blanks.
#include "app/help/ombLearn.Answer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  static TolAnswerEngine* engine = [] {
    auto* e = new TolAnswerEngine;
    e->AddCompound(QStringLiteral("\\be[- ](rechnung|rechnungen|mail)\\b"), QStringLiteral("e$1"));
    e->AddCompound(QStringLiteral("(a+)+$"), QStringLiteral("a"));
    return e;
  }();
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  const QString n = engine->Normalize(text);
  if (n.contains(QStringLiteral("  "))) std::abort();
  for (const QString& t : engine->Terms(text))
    if (t.size() < 2 || t.contains(u' ')) std::abort();
  return 0;
}
