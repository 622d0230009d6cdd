// deps: fv_pdf_core
// Opens a PDF and saves it in full (every reachable object loaded, renumbered and written;
// unfiltered streams compressed), optionally with object streams. Prints the output's size.
// Usage: OpenSave [--object-streams] IN OUT
#include "pdf/core/Folvane.Document.h"

#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  bool objectStreams = false;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--object-streams") == 0) {
    objectStreams = true;
    ++arg;
  }
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: OpenSave [--object-streams] IN OUT\n");
    return 2;
  }
  try {
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[arg]));
    TpdfSaveOptions options;
    options.ObjectStreams = objectStreams;
    doc->SaveToFile(QString::fromLocal8Bit(argv[arg + 1]), options);
    std::printf("%lld bytes\n", static_cast<long long>(QFileInfo(QString::fromLocal8Bit(argv[arg + 1])).size()));
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
