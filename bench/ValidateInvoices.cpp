// deps: fv_einvoice_xml
// Reads every invoice file of a folder and validates it with the rule sets of its
// specification identifier; prints the number of invoices and findings. Compared against Saxon
// running the official EN 16931 validation XSLT over the same folder.
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "einvoice/xml/ombEInvoice.Validation.h"

#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: ValidateInvoices folder\n");
    return 2;
  }
  EiRegisterCiiFormats();
  EiRegisterUblFormat();
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  long invoices = 0, findings = 0;
  try {
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
      QFile file(dir.filePath(name));
      if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
        return 2;
      }
      const auto invoice = EiReadInvoiceBytes(file.readAll());
      findings += long(EiValidateInvoice(*invoice)->Findings().size());
      ++invoices;
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("%ld invoices, %ld findings\n", invoices, findings);
  return 0;
}
