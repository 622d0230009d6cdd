// deps: fv_pdf_navigate fv_pdf_annot fv_pdf_text fv_pdf_core
// Finds a word in the page text of a PDF file as the search panel does (case and diacritics
// folded, every match with its quads and excerpt), without a hit limit, and prints the number of
// hits and of pages with hits.
// Usage: SearchDocument <file.pdf> <word>
#include "pdf/navigate/Folvane.Search.h"

#include <cstdio>
#include <set>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: SearchDocument <file.pdf> <word>\n");
    return 2;
  }
  try {
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    TpdfSearchOptions options;
    options.MaxHits = 0;
    options.InComments = options.InBookmarks = options.InAttachments = options.InProperties = false;
    const auto hits = PdfSearchDocument(*doc, QString::fromLocal8Bit(argv[2]), options, QString());
    std::set<int32_t> pages;
    for (const TpdfSearchHit& h : hits) pages.insert(h.PageIndex);
    std::printf("%zu hits on %zu pages\n", hits.size(), pages.size());
    return 0;
  } catch (const EpdfError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
