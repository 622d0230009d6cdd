// libFuzzer harness of opening a document: the bytes are opened (with an empty password), every
// object of the table is loaded and the usual look-ups run over them. Only EpdfError (and its
// descendants) may leave the document; whatever was handed out stays valid to the end.
#include "pdf/core/Folvane.Document.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));

  std::unique_ptr<TpdfDocument> doc;
  try {
    doc = TpdfDocument::LoadFromBytes(data);
  } catch (const EpdfError&) {
    return 0;
  }
  if (!doc->Catalog()) std::abort();

  // Objects handed out before a repair that one of the later look-ups may start.
  std::vector<TpdfObject*> held;
  for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) {
    try {
      if (TpdfObject* o = doc->GetObject(n)) {
        held.push_back(o);
        if (doc->ObjectNumber(o) != n) std::abort();
        if (TpdfDict* d = PdfResolveDict(*doc, o)) {
          for (int32_t i = 0; i < d->Count() && i < 16; ++i) doc->Resolve(d->GetValueAt(i));
        }
      }
    } catch (const EpdfError&) {
    }
  }
  for (TpdfObject* o : held) (void)o->ToPdfBytes();
  if (doc->Trailer() == nullptr || doc->ObjectCount() < 0) std::abort();
  return 0;
}
