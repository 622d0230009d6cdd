// libFuzzer harness for the e-invoice XML parser: decoding, parsing, writing back and parsing
// our own output, and syntax detection. Any outcome but EeiXmlError or success is a finding.
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  try {
    const auto doc = TeiXmlDocument::Parse(QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize)));
    EiDetectSyntax(doc.get());
    const QByteArray written = doc->SaveToBytes(true);
    const auto again = TeiXmlDocument::Parse(written);
    EiDetectSyntax(again.get());
  } catch (const EeiXmlError&) {
  }
  return 0;
}
