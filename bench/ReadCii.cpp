// deps: fv_einvoice_xml
// Reads CII invoices into the invoice model (parse, detect, read), one file after the other,
// and prints how many invoices and lines it read. Compared against xmllint --noout.
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: ReadCii file.xml...\n");
    return 2;
  }
  EiRegisterCiiFormats();
  long invoices = 0, lines = 0;
  for (int i = 1; i < argc; ++i) {
    try {
      const auto doc = TeiXmlDocument::LoadFromFile(QString::fromLocal8Bit(argv[i]));
      const auto invoice = EiReadInvoice(*doc);
      ++invoices;
      lines += long(invoice->Lines().size());
    } catch (const Exception& e) {
      std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
      return 1;
    }
  }
  std::printf("%ld invoices, %ld lines\n", invoices, lines);
  return 0;
}
