// deps: fv_pdf_text fv_pdf_core
// Extracts the text of every page of a PDF file with character positions, the way search and
// the text layer read a document, and writes the page texts (UTF-8, lines ended by LF, pages by
// a form feed) to a file as pdftotext does. Prints the number of pages and characters.
// Usage: ExtractText <file.pdf> [out.txt]
#include "pdf/core/Folvane.Document.h"
#include "pdf/text/Folvane.Text.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: ExtractText <file.pdf> [out.txt]\n");
    return 2;
  }
  try {
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    QFile out;
    if (argc == 3) {
      out.setFileName(QString::fromLocal8Bit(argv[2]));
      if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
      }
    }
    TpdfTextExtractor extractor(doc.get());
    int64_t chars = 0;
    const int32_t pages = doc->PageCount();
    for (int32_t i = 0; i < pages; ++i) {
      std::unique_ptr<TpdfPageText> text = extractor.Extract(doc->GetPage(i));
      chars += int64_t(text->Chars().size());
      if (out.isOpen()) {
        QString page = text->Text();
        page.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        page.append(u'\n');
        page.append(QChar(0x0C));
        out.write(page.toUtf8());
      }
    }
    std::printf("%d pages, %lld characters\n", pages, static_cast<long long>(chars));
    return 0;
  } catch (const EpdfError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
