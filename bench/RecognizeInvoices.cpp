// deps: fv_einvoice_recognize fv_einvoice_pdf fv_pdf_core
// Recognition of invoice PDFs: page text layout and the recognizer's run (no template, no
// learners) for every file. Prints the number of files and of fields found. Compared against
// pdftotext -layout on the same files, the text every text-based recognition has to read first.
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "pdf/core/Folvane.Document.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: RecognizeInvoices file.pdf...\n");
    return 2;
  }
  long files = 0, fields = 0, failed = 0;
  for (int i = 1; i < argc; ++i) {
    try {
      auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[i]));
      const auto layout = EiLayoutOfDocument(doc.get());
      const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
      for (const TeiField& f : inv->Fields) fields += f.IsSet() ? 1 : 0;
      ++files;
    } catch (const std::exception& e) {
      ++failed;
      std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
    }
  }
  std::printf("%ld files recognised, %ld fields found, %ld files unreadable\n", files, fields, failed);
  return 0;
}
