// libFuzzer harness for the UBL reader and writer: a parsed UBL document is read, the model
// written, and the written document read again. Any outcome but EeiXmlError or success is a
// finding; so is a second read that differs in its line count from the first.
#include "einvoice/xml/ombEInvoice.Ubl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  try {
    const auto doc = TeiXmlDocument::Parse(QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize)));
    if (!EiIsUbl(doc.get())) return 0;
    const auto first = EiReadUbl(*doc);
    const auto written = EiWriteUbl(*first);
    const auto second = EiReadUbl(*TeiXmlDocument::Parse(written->SaveToBytes(true)));
    if (second->Lines().size() != first->Lines().size()) std::abort();
  } catch (const EeiXmlError&) {
  }
  return 0;
}
