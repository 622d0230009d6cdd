// Lays arbitrary bytes out as an XFA template (with themselves as data); only crashes, hangs
// and errors other than EpdfError count.
#include "pdf/core/Folvane.Document.h"
#include "pdf/forms/Folvane.XfaLayout.h"
#include "pdf/xml/Folvane.MiniXml.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize > 200000) return 0;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
  try {
    const auto root = PdfXmlParse(text, false);
    TpdfDocument doc;
    doc.InsertPage(0, TpdfRect::Create(0, 0, 612, 792));
    TXfaLayouter layouter(&doc, root.get(), root.get());
    layouter.Run();
  } catch (const EpdfError&) {
  }
  return 0;
}
