// libFuzzer harness of the CSV reader and the SQL parameter scan: any text gives a source whose
// rows all have the header's width, or a data error; nothing else escapes.
#include "app/report/ombReport.Core.Data.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ACondition)
{
  if (!ACondition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  try {
    auto source = TzrCsvDataSource::FromText(QStringLiteral("F"), text);
    Check(source->FieldCount() >= 1);
    for (source->First(); !source->Eof(); source->Next())
      for (int32_t i = 0; i < source->FieldCount(); ++i) (void)source->GetValue(i).AsText();
  } catch (const EzrDataError&) {
  }
  for (const QString& name : ZrSqlParamNames(text)) Check(!name.isEmpty() && text.contains(u':' + name));
  return 0;
}
