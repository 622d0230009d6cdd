// deps: fv_app_report Qt6::Sql
// Resolves a report's SQL source through a SQLite connection into report values (every cell
// read as a value) and prints the row count. Compared against sqlite3 writing the same query
// as JSON.
#include "app/report/ombReport.Core.Model.Report.h"
#include "app/report/tests/ombReport.SqliteConnection.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: ResolveSql file.db query\n");
    return 2;
  }
  QCoreApplication app(argc, argv);  // Qt's SQL drivers are plugins
  TzrReport report;
  report.RegisterConnection(std::make_shared<TzrTestSqliteConnection>(QStringLiteral("daten"), QString::fromLocal8Bit(argv[1])));
  try {
    report.AddSqlSource(QStringLiteral("abfrage"), QStringLiteral("daten"), QString::fromUtf8(argv[2]));
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  QString error;
  const TzrDataSourceRef source = report.TryFindDataSource(QStringLiteral("abfrage"), error);
  if (!source) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  int64_t rows = 0;
  int64_t filled = 0;
  for (source->First(); !source->Eof(); source->Next()) {
    ++rows;
    for (int32_t i = 0; i < source->FieldCount(); ++i) filled += source->GetValue(i).IsNull() ? 0 : 1;
  }
  std::printf("%lld rows, %lld values\n", static_cast<long long>(rows), static_cast<long long>(filled));
  return 0;
}
