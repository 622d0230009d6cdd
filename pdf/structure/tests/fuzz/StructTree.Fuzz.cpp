// libFuzzer harness of the structure tree: the bytes are opened as a document, its tree is
// loaded, every element's text and bounds are read, and the tree is saved back. Only errors
// of the document layer may leave the engine.
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.StructTree.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    auto doc = TpdfDocument::LoadFromBytes(data);
    TpdfStructTree tree(doc.get());
    for (TpdfStructElement* e : tree.AllElements()) {
      (void)tree.ElementText(e, 0);
      (void)e->StandardType();
      for (int32_t page : e->Pages()) (void)tree.ElementBounds(e, page);
    }
    tree.Save();
    (void)doc->SaveToBytes();
  } catch (const EpdfError&) {
  }
  return 0;
}
