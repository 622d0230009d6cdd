// deps: fv_app_selftest
// Writes the large file of the self-test's busy-dialog case: N A4 pages (default 400), each
// with one line of Helvetica text.
// Usage: SelfTestLargePdf <file.pdf> [pages]
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: SelfTestLargePdf <file.pdf> [pages]\n");
    return 2;
  }
  const int pages = argc == 3 ? std::atoi(argv[2]) : 400;
  if (pages < 1 || pages > 100000) {
    std::fprintf(stderr, "pages: 1 to 100000\n");
    return 2;
  }
  FvWriteFileAtomic(QString::fromLocal8Bit(argv[1]), FvSelfTestLargePdf(pages));
  return 0;
}
