// libFuzzer harness of the XFA tree: the bytes are parsed as a packet, written back and
// walked; the written text must parse to the same text again.
#include "pdf/forms/Folvane.Xfa.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  std::unique_ptr<TXNode> tree = XfaParseXml(text);
  const QString written = XfaXmlText(*tree);
  (void)XfaDataRoot(tree.get());
  for (TXNode* e : tree->ElementChildren()) (void)e->InnerText();
  if (XfaXmlText(*XfaParseXml(written)) != written) std::abort();
  return 0;
}
