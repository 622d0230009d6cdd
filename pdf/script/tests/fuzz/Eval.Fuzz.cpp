// libFuzzer harness of the evaluator: the bytes, read as UTF-8, are evaluated in a fresh engine
// with a small step budget, and the result converted to text. Only script errors may leave.
#include "pdf/script/Folvane.Script.Engine.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 16)) return 0;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  TjsEngine engine;
  engine.FMaxSteps = 200000;
  try {
    (void)engine.Eval(text).ToStr();
  } catch (const EjsThrow&) {
  }
  return 0;
}
