// deps: fv_einvoice_recognize fv_einvoice_pdf fv_pdf_core
// The line-item table of PDF invoices: each file named is loaded, its page text layout built
// and the recognizer's table step run on it. Prints the files, table lines found and line
// items. Compared against pdftotext -layout, which lays out the same files' text in columns.
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "pdf/core/Folvane.Document.h"

#include <cstdio>

namespace {

class TTableStep : public TRecognizer {
public:
  explicit TTableStep(const TeiDocumentLayout* ALayout) : TRecognizer(ALayout, nullptr, nullptr, nullptr) {}
  size_t Run() {
    FInv = std::make_unique<TeiExtractedInvoice>();
    DetectLanguage();
    RecognizeTable();
    return FInv->Lines().size();
  }
  size_t TableLines() const { return FHeaderLines.size() + FRowLines.size(); }
};

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: RecognizeTable file.pdf...\n");
    return 2;
  }
  long files = 0, items = 0, tableLines = 0;
  for (int i = 1; i < argc; ++i) {
    try {
      auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[i]));
      const auto layout = EiLayoutOfDocument(doc.get());
      TTableStep step(layout.get());
      items += long(step.Run());
      tableLines += long(step.TableLines());
      ++files;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
      return 1;
    }
  }
  std::printf("%ld files, %ld table lines, %ld line items\n", files, tableLines, items);
  return 0;
}
