// deps: fv_pdf_script
// Evaluates a script file with the form script engine (no step limit: the benchmark scripts run
// far longer than a form script may) and prints the completion value.
#include "bench/FvBench.h"
#include "pdf/script/Folvane.Script.Engine.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: RunScript FILE.js\n");
    return 2;
  }
  const QString code = QString::fromUtf8(FvBenchReadFile(argv[1]));
  TjsEngine engine;
  engine.FMaxSteps = int64_t(1) << 40;
  try {
    std::printf("%s\n", engine.Eval(code).ToStr().toUtf8().constData());
  } catch (const EjsThrow& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
