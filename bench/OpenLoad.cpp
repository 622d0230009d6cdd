// deps: fv_pdf_core
// Opens a PDF file as a document and loads every object of its cross-reference table (object
// streams decoded, fingerprints taken), the way a viewer reaches all of a file. Prints the
// number of objects loaded. Usage: OpenLoad <file.pdf> [password]
#include "pdf/core/Folvane.Document.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: OpenLoad <file.pdf> [password]\n");
    return 2;
  }
  try {
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]),
                                          argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString());
    int64_t loaded = 0, missing = 0;
    for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) {
      const TpdfXrefKind kind = doc->Slots()[n].Kind;
      if (kind != xkInUse && kind != xkCompressed) continue;
      if (doc->GetObject(n))
        ++loaded;
      else
        ++missing;
    }
    std::printf("%lld objects loaded, %lld unreadable, %lld warnings\n", static_cast<long long>(loaded),
                static_cast<long long>(missing), static_cast<long long>(doc->Warnings().size()));
    return 0;
  } catch (const EpdfError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
