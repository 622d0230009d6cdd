// deps: fv_pdf_structure fv_pdf_core
// Loads the logical structure tree of a tagged PDF and reads the text of every element, as the
// tags panel shows them. Prints the number of elements and characters.
// Usage: StructText <file.pdf>
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.StructTree.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: StructText <file.pdf>\n");
    return 2;
  }
  try {
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    TpdfStructTree tree(doc.get());
    int64_t chars = 0;
    const auto all = tree.AllElements();
    for (TpdfStructElement* e : all) chars += tree.ElementText(e).size();
    std::printf("%zu elements, %lld characters, %lld warnings\n", all.size(), static_cast<long long>(chars),
                static_cast<long long>(tree.Warnings().size()));
    return all.empty() ? 1 : 0;
  } catch (const EpdfError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
