// deps: fv_pdf_tools
// Opens a PDF and writes it linearised (fast web view). Prints the output's size.
// Usage: Linearize IN OUT
#include "pdf/tools/Folvane.Linearize.h"

#include "platform/rtl/FvRtl.Files.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: Linearize IN OUT\n");
    return 2;
  }
  try {
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    const QByteArray bytes = PdfLinearize(*doc);
    FvWriteFileAtomic(QString::fromLocal8Bit(argv[2]), bytes);
    std::printf("%lld bytes\n", static_cast<long long>(bytes.size()));
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
