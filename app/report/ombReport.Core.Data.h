#pragma once
// Data sources of reports: rows of typed fields read through a cursor. A memory source is
// filled in code; a CSV source reads a file or text and detects each column's type; SQL sources
// come from connections registered from outside (no connection belongs to this library).
// Sources are shared through std::shared_ptr; one source is used by one thread at a time.
// Failures raise EzrDataError with a German message; conversion errors of the values pass
// through as EzrExpressionError.

#include "app/report/ombReport.Core.Expressions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

FV_DECLARE_EXCEPTION(EzrDataError, Exception);

enum class TzrFieldType { zftText, zftInteger, zftDecimal, zftFloat, zftBoolean, zftDate };

struct TzrField {
  QString Name;
  TzrFieldType FieldType = TzrFieldType::zftText;
};

class IzrDataSource {
public:
  virtual ~IzrDataSource() = default;
  virtual QString GetName() const = 0;
  virtual int32_t FieldCount() const = 0;
  // An index outside the fields raises EzrDataError.
  virtual TzrField GetField(int32_t AIndex) const = 0;
  virtual void First() = 0;
  // True when the cursor stands behind the last row (at once without rows).
  virtual bool Eof() const = 0;
  virtual void Next() = 0;
  // The field of the current row; at Eof or for an index outside the fields, EzrDataError.
  virtual TzrValue GetValue(int32_t AFieldIndex) const = 0;
};

using TzrDataSourceRef = std::shared_ptr<IzrDataSource>;

// A loosely typed argument of AddRow: a number, a Boolean, a currency amount, a character or a
// text, a null pointer (Null); other pointers are refused.
class TzrConst {
public:
  TzrConst(int32_t AValue) : FValue(TzrValue::FromInt(AValue)) {}
  TzrConst(int64_t AValue) : FValue(TzrValue::FromInt(AValue)) {}
  TzrConst(bool AValue) : FValue(TzrValue::FromBool(AValue)) {}
  TzrConst(double AValue) : FValue(TzrValue::FromFloat(AValue)) {}
  TzrConst(TzrCurrency AValue) : FValue(TzrValue::FromDecimal(AValue)) {}
  TzrConst(QChar AValue) : FValue(TzrValue::FromString(QString(AValue))) {}
  TzrConst(const QString& AValue) : FValue(TzrValue::FromString(AValue)) {}
  TzrConst(const char* AText) : FValue(TzrValue::FromString(QString::fromUtf8(AText))) {}
  TzrConst(std::nullptr_t) : FNull(true) {}
  TzrConst(const void* APointer) : FNull(!APointer), FPointer(APointer != nullptr) {}
  // Objects and other typed pointers have no value.
  template <class T>
  TzrConst(T* APointer) : FNull(false), FUnsupported(true)
  {
    (void)APointer;
  }

  // The first step of the conversion: the argument as a value (raises for pointers).
  TzrValue Value() const;
  bool IsNullPointer() const { return FNull; }

private:
  TzrValue FValue;
  bool FNull = false;
  bool FPointer = false;
  bool FUnsupported = false;
};

// A value brought to a field's type (nulls stay; see the source's AddRow).
TzrValue ZrConvertToField(const TzrValue& AValue, TzrFieldType AType);

class TzrMemoryDataSource : public IzrDataSource {
public:
  explicit TzrMemoryDataSource(const QString& AName) : FName(AName) {}

  // Appends a field; fields come before rows. Returns the source for chained calls.
  TzrMemoryDataSource& AddField(const QString& AName, TzrFieldType AType);
  // One argument per field, each converted to its field's type.
  void AddRow(std::initializer_list<TzrConst> AValues);
  // A row as it is, without conversion.
  void AddValues(const std::vector<TzrValue>& AValues);
  int32_t RowCount() const { return int32_t(FRows.size()); }

  QString GetName() const override { return FName; }
  int32_t FieldCount() const override { return int32_t(FFields.size()); }
  TzrField GetField(int32_t AIndex) const override;
  void First() override { FIndex = 0; }
  bool Eof() const override { return FIndex >= int64_t(FRows.size()); }
  void Next() override { ++FIndex; }
  TzrValue GetValue(int32_t AFieldIndex) const override;

protected:
  QString FName;
  std::vector<TzrField> FFields;
  std::vector<std::vector<TzrValue>> FRows;
  int64_t FIndex = 0;
};

// Bounds of CSV input, beyond which it is refused rather than held in memory.
inline constexpr int64_t kZrCsvMaxFileBytes = int64_t(256) << 20;
inline constexpr int32_t kZrCsvMaxColumns = 10000;
inline constexpr int64_t kZrCsvMaxCells = 5'000'000;

class TzrCsvDataSource : public TzrMemoryDataSource {
public:
  // Reads the file (UTF-8); a missing file raises "CSV-Datei nicht gefunden: …".
  static std::shared_ptr<TzrCsvDataSource> CreateFromFile(const QString& ASourceName, const QString& AFileName);
  static std::shared_ptr<TzrCsvDataSource> FromText(const QString& ASourceName, const QString& AText);

  QString FileName() const { return FFileName; }

private:
  explicit TzrCsvDataSource(const QString& AName) : TzrMemoryDataSource(AName) {}
  // Fields and rows of the text, into this still empty source.
  void LoadText(const QString& AText);

  QString FFileName;
};

// The cells of one CSV line.
QStringList ZrSplitCsvLine(const QString& ALine, QChar ASeparator);
// A column's type from its cells.
TzrFieldType ZrDetectFieldType(const QStringList& ACells);
// A cell as a value of the column's type.
TzrValue ZrParseCsvCell(const QString& ACell, TzrFieldType AType);
// A date of a CSV cell: at least 8 characters, "dd.mm.yyyy" or ISO 8601.
bool ZrTryParseCsvDate(const QString& AText, double& AResult);

struct TzrSqlParam {
  QString Name;
  TzrValue Value;
};

// A database connection registered with a report from outside.
class IzrSqlConnection {
public:
  virtual ~IzrSqlConnection() = default;
  virtual QString GetName() const = 0;
  virtual bool Connected() const = 0;
  virtual void Disconnect() = 0;
  // The data source of a query with its parameters; raises with a message when it cannot.
  virtual TzrDataSourceRef OpenQuery(const QString& ASourceName, const QString& ASql,
                                     const std::vector<TzrSqlParam>& AParams) = 0;
};

using TzrSqlConnectionRef = std::shared_ptr<IzrSqlConnection>;

// The ":name" parameters of an SQL text, each once in order of first appearance. Nothing inside
// single-quoted strings, double-quoted identifiers or comments counts, nor a "::" cast.
QStringList ZrSqlParamNames(const QString& ASql);
