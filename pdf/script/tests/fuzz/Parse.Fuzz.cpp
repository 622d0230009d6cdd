// libFuzzer harness of the script parser: the bytes, read as UTF-8, are parsed as a program.
// Only script errors (SyntaxError, RangeError) may leave the parser.
#include "pdf/script/Folvane.Script.Engine.h"
#include "pdf/script/Folvane.Script.Parser.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  TjsEngine engine;
  try {
    TjsParser parser(&engine, text);
    (void)parser.Program_();
  } catch (const EjsThrow&) {
  }
  return 0;
}
