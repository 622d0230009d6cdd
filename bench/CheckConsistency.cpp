// deps: fv_einvoice_pdf fv_einvoice_xml fv_pdf_core
// The consistency check of hybrid invoices: each file loaded, its embedded invoice read and its
// visible pages compared with the invoice (layout, recognition, the printed forms of every
// value). Prints the files checked and the items per state.
#include "einvoice/pdf/ombEInvoice.Consistency.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "pdf/core/Folvane.Document.h"

#include <cstdio>

int main(int argc, char** argv)
{
  EiRegisterCiiFormats();
  EiRegisterUblFormat();
  long files = 0, same = 0, other = 0;
  for (int i = 1; i < argc; ++i) {
    try {
      auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[i]));
      TeiHybridInfo info;
      const auto invoice = EiInvoiceFromPdf(*doc, info);
      const TeiConsistencyReport r = EiCheckConsistency(*doc, invoice.get());
      same += r.Count(csSame);
      other += r.Differences() + r.NotShown();
      ++files;
    } catch (const std::exception&) {
      // a sample that is no readable hybrid is left out, as in the reference run
    }
  }
  std::printf("%ld files, %ld values shown, %ld not\n", files, same, other);
  return 0;
}
