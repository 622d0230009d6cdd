// libFuzzer harness of the form data import: the bytes are read as FDF or XFDF into a small
// designed form (nested field, radio group, check box, sum); errors of the FDF reader are fine,
// anything else that escapes is a fault. The form's data is exported again afterwards.
#include "pdf/forms/Folvane.FormData.h"
#include "pdf/forms/Folvane.FormDesign.h"

#include <cstdint>
#include <cstdlib>

namespace {

std::unique_ptr<TpdfDocument> Form()
{
  auto doc = std::make_unique<TpdfDocument>();
  doc->InsertPage(0, TpdfRect{0, 0, 612, 792});
  auto add = [&](TpdfFieldType AType, const char* AName, double ATop, const char* AState = "") {
    TpdfNewField f = TpdfNewField::Create(AType, QString::fromLatin1(AName), 0, TpdfRect::Create(50, ATop - 20, 250, ATop));
    f.ExportValue = QString::fromLatin1(AState);
    return f;
  };
  PdfAddFormField(*doc, add(ftText, "a", 760));
  PdfAddFormField(*doc, add(ftCheckBox, "c", 730));
  PdfAddFormField(*doc, add(ftRadio, "r", 700, "x"));
  PdfAddFormField(*doc, add(ftRadio, "r", 670, "y"));
  TpdfNewField sum = add(ftText, "s", 640);
  sum.Calc = fcSum;
  sum.CalcFields = {QStringLiteral("a"), QStringLiteral("r")};
  sum.Decimals = 2;
  PdfAddFormField(*doc, sum);
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  auto doc = Form();
  QStringList skipped;
  try {
    PdfImportFormData(*doc, QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)), &skipped);
  } catch (const EpdfError&) {
    return 0;  // damaged FDF
  }
  (void)PdfExportFormData(*doc, fdXfdf, QString());
  (void)PdfExportFormData(*doc, fdFdf, QString());
  return 0;
}
