#pragma once
// Spreadsheets (XLSX/XLSM) as PDF pages: each visible sheet becomes one table of a flow document
// that the typesetter lays out. Numbers show through their number format in an injected locale.
//
// Errors: ZIP errors propagate (EzipError); a package without a workbook, a sheet past the cell
// cap, a workbook past the text cap and malformed XML raise EpdfError. A sheet listed more than
// once is read once. Threads: the functions share no state.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class TpdfDocument;
class TpdfFlowDocument;

// The locale settings cells are rendered with; the product fills it from QLocale.
struct TxlsxLocale {
  QChar DecimalSeparator = u',';
  QChar ThousandSeparator = u'.';
  QString CurrencySymbol = QStringLiteral("€");
  QChar DateSeparator = u'.';
  QChar TimeSeparator = u':';
  QStringList ShortMonthNames;  // 12 entries
  QStringList LongMonthNames;
  QStringList ShortDayNames;  // 7 entries, Sunday first
  QStringList LongDayNames;
  QString ShortDatePattern = QStringLiteral("dd/mm/yyyy");  // '/' stands for DateSeparator
  QString LongTimePattern = QStringLiteral("hh:nn:ss");
  QString TimeAmString = QStringLiteral("AM");
  QString TimePmString = QStringLiteral("PM");

  static TxlsxLocale German();
  static TxlsxLocale English();
  static TxlsxLocale FromSystem();
};

// Work caps for file-driven sizes.
constexpr int32_t XlsxMaxColumns = 16384;
constexpr int32_t XlsxMaxRows = 1048576;
constexpr int64_t XlsxMaxTableCells = int64_t(4) * 1024 * 1024;
// Characters of cell text in one workbook (a shared string counts once per cell showing it).
constexpr int64_t XlsxMaxText = int64_t(8) * 1024 * 1024;

QString FormatGeneral(double AValue, const TxlsxLocale& ALocale);
QString BuiltinNumFmt(int32_t ANumFmtId, const TxlsxLocale& ALocale);
QStringList SplitSections(const QString& ACode);
QString FormatCellValue(double AValue, int32_t ANumFmtId, const QString& AFormatCode, bool ADate1904,
                        const TxlsxLocale& ALocale);

// 0-based row and column of a reference such as "B7", clamped to the sheet's limits.
void ParseCellRef(const QString& ARef, int32_t& ARow, int32_t& ACol);

bool PdfIsXlsx(const QByteArray& AData);
std::unique_ptr<TpdfFlowDocument> PdfXlsxToFlow(const QByteArray& AData, const TxlsxLocale& ALocale);
void PdfImportXlsx(TpdfDocument& ADocument, const QByteArray& AData, const TxlsxLocale& ALocale);
