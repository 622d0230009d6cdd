// libFuzzer harness for the CII and ZUGFeRD 1.0 readers and the CII writer: parse, read, write
// in every scope, read our own output again. Any outcome but EeiXmlError or success is a finding.
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Zugferd1.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  try {
    const auto doc = TeiXmlDocument::Parse(QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize)));
    std::unique_ptr<TeiInvoice> invoice;
    if (EiIsCii(doc.get()))
      invoice = EiReadCii(*doc);
    else if (EiIsZugferd1(doc.get()))
      invoice = EiReadZugferd1(*doc);
    else
      return 0;
    for (const TeiCiiScope scope : {csFull, csMinimum, csBasicWL, csBasic, csEN16931, csExtended}) {
      QStringList notes;
      const QByteArray written = EiWriteCii(*invoice, scope, &notes)->SaveToBytes(false);
      EiReadCii(*TeiXmlDocument::Parse(written));
    }
  } catch (const EeiXmlError&) {
  }
  return 0;
}
