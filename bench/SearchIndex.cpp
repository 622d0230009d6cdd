// deps: fv_pdf_navigate fv_pdf_annot fv_pdf_text fv_pdf_core
// The folder search index as the search panel uses it.
//   SearchIndex build <folder>           a new index of every PDF below the folder, saved there
//   SearchIndex query <folder> <words>   load the saved index, bring it up to date, search
// Prints the counts (files, words; or files and pages found).
#include "pdf/navigate/Folvane.SearchIndex.h"

#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  if (argc < 3 || (std::strcmp(argv[1], "build") != 0 && std::strcmp(argv[1], "query") != 0) ||
      (std::strcmp(argv[1], "query") == 0 && argc != 4)) {
    std::fprintf(stderr, "usage: SearchIndex build <folder> | SearchIndex query <folder> <words>\n");
    return 2;
  }
  try {
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString file = TpdfSearchIndex::DefaultFileName(folder);
    TpdfSearchIndex index(folder);
    if (std::strcmp(argv[1], "build") == 0) {
      QFile::remove(file);
      QStringList failed;
      const int32_t read = index.Update({}, &failed);
      index.SaveToFile(file);
      std::printf("%d files read, %d failed, %d words\n", read, int(failed.size()), index.WordCount());
      return 0;
    }
    index.LoadFromFile(file);
    const int32_t read = index.Update();
    index.SaveToFile(file);
    size_t pages = 0;
    const auto entries = index.Search(QString::fromLocal8Bit(argv[3]));
    for (const TpdfIndexEntry& e : entries) pages += e.Pages.size();
    std::printf("%d files read anew; %zu files, %zu pages found\n", read, entries.size(), pages);
    return 0;
  } catch (const EpdfError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
