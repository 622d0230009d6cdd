// libFuzzer harness of the content-stream parser and the text walker: any data parses without
// raising, every operator moves forward within the data, operands stay within their cap, and
// the text of a page with that content (one standard font, one form that draws itself) is
// extracted within the page's work budget and keeps its text and index map in step.
#include "pdf/core/Folvane.Document.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Text.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));

  TpdfContentParser parser(data);
  int32_t previousEnd = 0;
  while (parser.Next()) {
    if (parser.OpStart() < previousEnd || parser.OpEnd() <= parser.OpStart() || parser.OpEnd() > data.size())
      std::abort();
    if (parser.OperandCount() > PdfMaxContentOperands || parser.Operator().empty()) std::abort();
    previousEnd = parser.OpEnd();
  }

  TpdfDocument doc;
  TpdfPage* page = doc.InsertPage(0, TpdfRect{0, 0, 612, 792});
  page->SetContentData(data, false);
  TpdfDict* resources = page->ResourcesForWrite();
  auto fonts = std::make_unique<TpdfDict>();
  auto font = std::make_unique<TpdfDict>();
  font->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  font->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
  font->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
  fonts->Put(QStringLiteral("F1"), std::move(font));
  resources->Put(QStringLiteral("Font"), std::move(fonts));
  auto form = std::make_unique<TpdfStream>(nullptr, data);
  form->Dict()->PutName(QStringLiteral("Subtype"), QStringLiteral("Form"));
  const int32_t formNum = doc.AddObject(std::move(form));
  auto xobjects = std::make_unique<TpdfDict>();
  xobjects->PutRef(QStringLiteral("X"), formNum, 0);
  resources->Put(QStringLiteral("XObject"), std::move(xobjects));

  try {
    TpdfTextExtractor extractor(&doc);
    std::unique_ptr<TpdfPageText> text = extractor.Extract(doc.GetPage(0));
    if (size_t(text->Text().size()) != text->CharIndex().size()) std::abort();
    if (int64_t(text->Chars().size()) > PdfMaxPageChars) std::abort();
    for (int32_t index : text->CharIndex())
      if (index < -1 || index >= int32_t(text->Chars().size())) std::abort();
    if (!text->Text().isEmpty()) text->Find(text->Text().left(3), false);
  } catch (const EpdfError&) {
  }
  return 0;
}
