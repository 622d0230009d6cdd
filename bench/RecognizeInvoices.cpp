// deps: fv_einvoice_recognize fv_einvoice_pdf fv_pdf_core
// The invoice recognizer over PDF files: each file loaded, its page text layout built and every
// recognition step run. Prints the number of files, of fields, of line items and of tax lines
// found. Compared against
// pdftotext -layout, which reads and lays out the same text, on the same files.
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
  long files = 0, fields = 0, lines = 0, taxes = 0;
  for (int i = 1; i < argc; ++i) {
    try {
      auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[i]));
      const auto layout = EiLayoutOfDocument(doc.get());
      const auto found = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
      for (const TeiField& f : found->Fields) fields += f.IsSet() ? 1 : 0;
      lines += long(found->Lines().size());
      taxes += long(found->Taxes().size());
      ++files;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
      return 1;
    }
  }
  std::printf("%ld files, %ld fields, %ld line items, %ld tax lines\n", files, fields, lines, taxes);
  return 0;
}
