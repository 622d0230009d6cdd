// libFuzzer harness for the national readers and writers: a parsed document goes through the
// format registry's detection and reader, the model is written in the same format and read
// again. Any outcome but EeiXmlError, EeiDecimalError (amounts beyond the decimal's range) or
// success is a finding; so is a second read that differs in its line count from the first.
#include "einvoice/national/ombEInvoice.National.h"
#include "einvoice/xml/ombEInvoice.Formats.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  static const bool registered = [] {
    EiRegisterNationalFormats();
    return true;
  }();
  (void)registered;
  try {
    const auto doc = TeiXmlDocument::Parse(QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize)));
    const TeiSyntax syntax = EiDetectSyntax(doc.get());
    TeiProfile profile;
    switch (syntax) {
      case esFatturaPA: profile = epFatturaPA; break;
      case esFacturae: profile = epFacturae; break;
      case esIsdoc: profile = epIsdoc; break;
      case esFinvoice: profile = epFinvoice; break;
      case esOioubl: profile = epOioubl21; break;
      case esEbInterface: profile = epEbInterface; break;
      case esKSeF: profile = epKSeF; break;
      default: return 0;
    }
    const auto first = EiReadInvoice(*doc);
    const auto written = EiWriteInvoice(*first, profile, nullptr, false);
    const auto second = EiReadInvoice(*TeiXmlDocument::Parse(written->SaveToBytes(true)));
    if (second->Lines().size() != first->Lines().size()) std::abort();
  } catch (const EeiXmlError&) {
  } catch (const EeiDecimalError&) {
  }
  return 0;
}
