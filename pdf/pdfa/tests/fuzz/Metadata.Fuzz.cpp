// libFuzzer harness of the metadata and tree readers: the bytes are opened as a document whose
// metadata is loaded and written back and whose name and number trees are read, and, as text,
// searched for XMP properties and read as dates. Only EpdfError may leave the engine.
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/pdfa/Folvane.NameTree.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Trees(TpdfDocument& ADoc)
{
  TpdfDict* catalog = ADoc.Catalog();
  if (TpdfDict* names = PdfDictDict(ADoc, catalog, u"Names")) {
    for (int32_t i = 0; i < names->Count() && i < 16; ++i) {
      TpdfDict* root = PdfResolveDict(ADoc, names->GetValueAt(i));
      const std::vector<TpdfNameEntry> entries = PdfNameTreeEntries(ADoc, root);
      if (!entries.empty()) (void)PdfNameTreeLookup(ADoc, root, entries.back().Key);
      for (size_t k = 0; k < entries.size() && k < 64; ++k) (void)entries[k].KeyText();
    }
  }
  TpdfDict* structRoot = PdfDictDict(ADoc, catalog, u"StructTreeRoot");
  (void)PdfNameTreeEntries(ADoc, PdfDictDict(ADoc, structRoot, u"IDTree"));
  for (const TpdfNumberEntry& e : PdfReadNumberTree(ADoc, PdfDictDict(ADoc, structRoot, u"ParentTree")))
    (void)ADoc.Resolve(e.second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));

  const QString text = QString::fromUtf8(data.left(4096));
  double v = 0;
  (void)PdfDateToDateTime(text, v);
  (void)XmpDateToDateTime(text, v);
  (void)XmpUnescape(text);
  (void)PdfUAExtensionSchema(text);
  for (const char* name : {"dc:title", "pdfaid:part", "rdf:li", "x"})
    (void)TpdfMetadata::XmpValue(text, QString::fromLatin1(name));

  std::unique_ptr<TpdfDocument> doc;
  try {
    doc = TpdfDocument::LoadFromBytes(data);
  } catch (const EpdfError&) {
    return 0;
  }
  try {
    TpdfMetadata meta;
    meta.Load(*doc);
    (void)meta.BuildXmp();
    Trees(*doc);
    meta.Save(*doc, false);
    if (!doc->Catalog()) std::abort();  // saving never loses the catalog
    (void)doc->SaveToBytes();
  } catch (const EpdfError&) {
  }
  return 0;
}
