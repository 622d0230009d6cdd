// deps: fv_pdf_script fv_pdf_forms fv_pdf_write fv_pdf_core
// Sets the first field of a chain of calculated text fields (each the sum of the one before,
// through AFSimple_Calculate) and recalculates the whole chain once.
// Usage: RecalculateForm IN.pdf VALUE     (prints the last field's value)
//        RecalculateForm --make N OUT.pdf
#include "pdf/forms/Folvane.Fields.h"
#include "pdf/script/Folvane.Script.Form.h"
#include "pdf/write/Folvane.Writer.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds the input for the other mode: fields f1 to fN, all starting at "1", where f1 takes the
// typed value and each later one copies its predecessor through a one-term sum. The result becomes
// the exit code of the process.
int Make(int ACount, const QString& APdf)
{
  TpdfDocument doc;
  auto form = std::make_unique<TpdfDict>();
  // Put hands back a plain pointer while the dictionary keeps ownership, so fields and order can
  // still be filled after form has moved into the catalog.
  TpdfArray* fields = form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
  TpdfArray* order = form->Put(QStringLiteral("CO"), std::make_unique<TpdfArray>());
  // The font name here has to match the Helv key in the DR font dictionary below; size 0 means
  // automatic sizing.
  form->PutText(QStringLiteral("DA"), QStringLiteral("/Helv 0 Tf 0 g"));
  auto helv = std::make_unique<TpdfDict>();
  helv->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  helv->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
  helv->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
  auto fonts = std::make_unique<TpdfDict>();
  fonts->Put(QStringLiteral("Helv"), PdfAddRef(doc, std::move(helv)));
  form->Put(QStringLiteral("DR"), std::make_unique<TpdfDict>())->Put(QStringLiteral("Font"), std::move(fonts));
  doc.Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
  const int perPage = 25;
  for (int i = 0; i < ACount; ++i) {
    // A page is added just before its first field needs it: i = 25 inserts page 1.
    if (i % perPage == 0) doc.InsertPage(i / perPage, TpdfRect{0, 0, 612, 792});
    // Rows run downwards from 750 to 750 - 24 * 28 = 78, each 20 high with a gap of 8.
    const double y = 750 - (i % perPage) * 28;
    auto w = std::make_unique<TpdfDict>();
    w->PutName(QStringLiteral("Type"), QStringLiteral("Annot"));
    w->PutName(QStringLiteral("Subtype"), QStringLiteral("Widget"));
    w->PutName(QStringLiteral("FT"), QStringLiteral("Tx"));
    w->PutText(QStringLiteral("T"), QStringLiteral("f%1").arg(i + 1));
    w->PutText(QStringLiteral("V"), QStringLiteral("1"));
    w->PutInt(QStringLiteral("F"), 4);
    w->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({72, y, 400, y + 20}));
    if (i > 0) {
      auto calc = std::make_unique<TpdfDict>();
      calc->PutName(QStringLiteral("S"), QStringLiteral("JavaScript"));
      // Names count from 1 but i from 0, so i is the predecessor's number: i = 1 creates f2, which
      // sums f1.
      calc->PutText(QStringLiteral("JS"), QStringLiteral("AFSimple_Calculate(\"SUM\", \"f%1\");").arg(i));
      w->Put(QStringLiteral("AA"), std::make_unique<TpdfDict>())->Put(QStringLiteral("C"), std::move(calc));
    }
    // One object serves as both field and widget, so the page, Fields and CO refer to the same
    // number.
    const int32_t num = doc.AddObject(std::move(w));
    doc.GetPage(i / perPage)->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
    fields->Add(std::make_unique<TpdfRef>(num, 0));
    // CO follows the chain, so each sum reads a predecessor that is already up to date.
    if (i > 0) order->Add(std::make_unique<TpdfRef>(num, 0));
  }
  doc.SaveToFile(APdf);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  try {
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0)
      return Make(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc != 3) {
      std::fprintf(stderr, "usage: RecalculateForm IN.pdf VALUE | RecalculateForm --make N OUT.pdf\n");
      return 2;
    }
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    QString message;
    if (!PdfSetFieldValueScripted(*doc, QStringLiteral("f1"), QString::fromLocal8Bit(argv[2]), message)) {
      std::fprintf(stderr, "%s\n", qPrintable(message));
      return 1;
    }
    // Read after the recalculation; in a file from --make the last entry is the chain's end, so
    // entering 5 should print 5.
    const std::vector<TpdfField> fields = PdfReadFields(*doc);
    std::printf("%s\n", qPrintable(fields.back().Value));
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
