// deps: fv_app_report
// Loads a CSV file into a report data source (column types detected, every cell converted) and
// prints the row count and the column types. Compared against miller converting it to JSON.
#include "app/report/ombReport.Core.Data.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: LoadCsv file.csv\n");
    return 2;
  }
  try {
    const auto source = TzrCsvDataSource::CreateFromFile(QStringLiteral("Daten"), QString::fromLocal8Bit(argv[1]));
    std::printf("%d rows:", source->RowCount());
    for (int32_t i = 0; i < source->FieldCount(); ++i) std::printf(" %d", int(source->GetField(i).FieldType));
    std::printf("\n");
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
