// libFuzzer harness of the comment exchange reader: the bytes are parsed as XML and the tree is
// walked, then imported as XFDF into a new two-page document. Only "XFDF: keine Kommentare
// gefunden." and the document layer's EpdfError may leave the import.
#include "pdf/annot/Folvane.Xfdf.h"
#include "pdf/annot/Folvane.XfdfXml.h"

#include <cstdint>

namespace {

size_t Walk(const TXNode& ANode)
{
  // Iterative on purpose: the reader bounds the depth, the harness does not rely on it.
  size_t total = 0;
  std::vector<const TXNode*> todo{&ANode};
  while (!todo.empty()) {
    const TXNode* n = todo.back();
    todo.pop_back();
    total += static_cast<size_t>(n->Text.size() + n->Attrs.size());
    for (const auto& c : n->Children) todo.push_back(c.get());
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  const auto root = XfdfParseXml(QString::fromUtf8(data));
  (void)Walk(*root);
  try {
    TpdfDocument doc;
    doc.InsertPage(0, TpdfRect{0, 0, 300, 300});
    doc.InsertPage(1, TpdfRect{0, 0, 300, 300});
    (void)PdfImportXfdf(doc, data);
    (void)PdfExportXfdf(doc, QStringLiteral("fuzz.pdf"));
  } catch (const EpdfError&) {
  }
  return 0;
}
