/*
 * Opens a database under a key of its own, runs a query to its end and copies the rows into a
 * memory data source, so the result no longer depends on the query or the connection. Column types
 * are derived from the values fetched. A failed open only shows in Connected(), while a failed
 * prepare or execution throws EzrDataError with the driver's text.
 */
#pragma once
// A database connection over SQLite through Qt's driver, standing in for one a host would
// register with a report. For tests and benchmarks only; the program registers no connection.
// Values come back as integers, floats, texts or nulls, as SQLite stores them.

#include "app/report/ombReport.Core.Data.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>

class TzrTestSqliteConnection : public IzrSqlConnection {
public:
  TzrTestSqliteConnection(const QString& AName, const QString& AFile) : FName(AName), FKey(NextKey())
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FKey);
    db.setDatabaseName(AFile);
    FOpen = db.open();
  }
  ~TzrTestSqliteConnection() override
  {
    // Passing false keeps Qt from reopening the connection just to close it. The temporary handle
    // is gone at the end of the statement, as removeDatabase needs: Qt warns when a connection is
    // removed while still in use.
    QSqlDatabase::database(FKey, false).close();
    QSqlDatabase::removeDatabase(FKey);
  }
  QString GetName() const override { return FName; }
  bool Connected() const override { return FOpen; }
  void Disconnect() override
  {
    QSqlDatabase::database(FKey, false).close();
    FOpen = false;
  }
  TzrDataSourceRef OpenQuery(const QString& ASourceName, const QString& ASql,
                             const std::vector<TzrSqlParam>& AParams) override
  {
    // After Disconnect the connection is not reopened here, so prepare fails and the call throws.
    QSqlQuery query(QSqlDatabase::database(FKey, false));
    query.setForwardOnly(true);
    if (!query.prepare(ASql)) throw EzrDataError(query.lastError().text());
    // Parameter names come without the colon that the SQL text puts before its placeholders.
    // Binding has to follow prepare, which sets up the placeholders.
    for (const TzrSqlParam& p : AParams) query.bindValue(u':' + p.Name, ToVariant(p.Value));
    if (!query.exec()) throw EzrDataError(query.lastError().text());
    auto source = std::make_shared<TzrMemoryDataSource>(ASourceName);
    const QSqlRecord record = query.record();
    std::vector<std::vector<TzrValue>> rows;
    // A column starts as integer, a float widens it to float, and a text makes it text for good.
    // The values 1, 2.5, "x", 3.5 thus give a text column. A column of nulls, or a result without
    // rows, stays integer.
    std::vector<TzrFieldType> types(size_t(record.count()), TzrFieldType::zftInteger);
    while (query.next()) {
      std::vector<TzrValue> row;
      for (int i = 0; i < record.count(); ++i) {
        const QVariant v = query.value(i);
        TzrValue value;
        if (v.isNull()) {
          value = TzrValue::Null();
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
          value = TzrValue::FromInt(v.toLongLong());
        } else if (v.typeId() == QMetaType::Double) {
          value = TzrValue::FromFloat(v.toDouble());
          if (types[size_t(i)] == TzrFieldType::zftInteger) types[size_t(i)] = TzrFieldType::zftFloat;
        } else {
          value = TzrValue::FromString(v.toString());
          types[size_t(i)] = TzrFieldType::zftText;
        }
        row.push_back(value);
      }
      rows.push_back(std::move(row));
    }
    // The fields can be added only now, because the last row may still change a type.
    for (int i = 0; i < record.count(); ++i) source->AddField(record.fieldName(i), types[size_t(i)]);
    for (const auto& row : rows) source->AddValues(row);
    return source;
  }

private:
  static QString NextKey()
  {
    // Qt replaces a connection when its name is added again, so instances must not share a key.
    // The atomic counter keeps keys distinct across threads; the first is "report-test-1".
    static std::atomic<int> n{0};
    return QStringLiteral("report-test-%1").arg(++n);
  }
  static QVariant ToVariant(const TzrValue& AValue)
  {
    switch (AValue.Kind) {
    case TzrValueKind::vkNull: return QVariant();
    case TzrValueKind::vkBool: return QVariant(qlonglong(AValue.B ? 1 : 0));
    case TzrValueKind::vkInt: return QVariant(qlonglong(AValue.I));
    case TzrValueKind::vkFloat: return QVariant(AValue.F);
    // Dates are bound as ISO text, which sorts in date order when SQLite compares it as text.
    case TzrValueKind::vkDate: return QVariant(FvDateOf(AValue.AsDate()).toString(Qt::ISODate));
    default: return QVariant(AValue.AsText());
    }
  }

  QString FName;
  QString FKey;
  bool FOpen = false;
};
