// deps: fv_einvoice_xml
// Reads UBL invoices and credit notes into the invoice model (parse and map, what opening an
// e-invoice does) and prints how many lines they hold. The files come one path per line from
// the list file given on the command line. Compared against xmllint --noout on the same files.
#include "bench/FvBench.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: ReadUbl list-of-files.txt\n");
    return 2;
  }
  const QList<QByteArray> paths = FvBenchReadFile(argv[1]).split('\n');
  long invoices = 0, lines = 0;
  for (const QByteArray& path : paths) {
    if (path.isEmpty()) continue;
    try {
      const auto doc = TeiXmlDocument::Parse(FvBenchReadFile(path.constData()));
      lines += long(EiReadUbl(*doc)->Lines().size());
      ++invoices;
    } catch (const Exception& e) {
      std::fprintf(stderr, "%s: %s\n", path.constData(), e.what());
      return 1;
    }
  }
  std::printf("%ld invoices, %ld lines\n", invoices, lines);
  return 0;
}
