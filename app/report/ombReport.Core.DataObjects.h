#pragma once
// Data-bound report objects: tables (a grid of cells that may repeat a row per record), cross
// tables, charts with up to three series, and subreport references. Settings only: no engine
// here evaluates their expressions or draws them. One thread at a time.

#include "app/report/ombReport.Core.Objects.h"

#include <array>

struct TzrTableCell {
  QString Text;
  TzrHAlign Align = haLeft;
  bool Bold = false;
  TzrColor FillColor = 0x00FFFFFFu;
  int32_t ColSpan = 1;

  static TzrTableCell Create(const QString& AText);
  bool operator==(const TzrTableCell&) const = default;
};

enum TzrAggregateKind { akSum, akCount, akAvg, akMin, akMax };
enum TzrChartType { ctColumn, ctBar, ctLine, ctArea, ctPie, ctDoughnut };

extern const TzrChoice kZrAggregateKinds[5];
extern const TzrChoice kZrChartTypes[6];

inline constexpr int kZrTableMaxColumns = 50;
inline constexpr int kZrTableMaxRows = 200;

class TzrTableObject : public TzrObject {
public:
  TzrTableObject();
  static QString ClassTypeKey() { return QStringLiteral("table"); }
  static QString ClassTypeCaption() { return QStringLiteral("Tabelle"); }
  TzrObjectClass ClassRef() const override { return ZrObjectClass<TzrTableObject>(); }

  const std::vector<TzrLength>& ColWidths() const { return FColWidths; }
  const std::vector<TzrLength>& RowHeights() const { return FRowHeights; }
  int ColCount() const { return int(FColWidths.size()); }
  int RowCount() const { return int(FRowHeights.size()); }
  // Clamped to 1..50 columns and 1..200 rows; added ones copy the size of the one before.
  void SetColCount(int ACount);
  void SetRowCount(int ACount);
  // EzrError outside the grid.
  const TzrTableCell& GetCell(int ARow, int ACol) const;
  void SetCell(int ARow, int ACol, const TzrTableCell& ACell);
  // The grid as its compact JSON text; reading replaces the whole grid or raises EzrError and
  // changes nothing.
  QString CellsToText() const;
  void CellsFromText(const QString& AText);

  QString DataSource;
  int32_t DataRow = 0;
  QString Filter;
  QString Sort;
  QString FontFamily = QStringLiteral("Roboto");
  double FontSize = 9;
  TzrColor TextColor = kZrOpaqueBlack;
  TzrColor BorderColor = 0xFF808080u;
  TzrLength BorderWidth = 200;
  TzrLength Padding = 1000;
  bool CanGrow = true;

  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(const QString& AKey, const QString& AValue) override;
  QString DisplayText() const override;

private:
  std::vector<TzrLength> FColWidths;
  std::vector<TzrLength> FRowHeights;
  std::vector<std::vector<TzrTableCell>> FCells;
};

class TzrCrossTabObject : public TzrObject {
public:
  static QString ClassTypeKey() { return QStringLiteral("crosstab"); }
  static QString ClassTypeCaption() { return QStringLiteral("Kreuztabelle"); }
  TzrObjectClass ClassRef() const override { return ZrObjectClass<TzrCrossTabObject>(); }

  QString DataSource, RowExpr, ColumnExpr, ValueExpr;
  TzrAggregateKind Aggregate = akSum;
  bool RowTotals = true;
  bool ColumnTotals = true;
  QString DisplayFormat;
  TzrLength HeaderWidth = 35000;
  TzrLength CellWidth = 25000;
  TzrLength RowHeight = 6000;
  QString FontFamily = QStringLiteral("Roboto");
  double FontSize = 9;
  TzrColor HeaderFill = 0xFFE8ECF1u;
  TzrColor BorderColor = 0xFF808080u;
  QString Corner;

  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(const QString& AKey, const QString& AValue) override;
  QString DisplayText() const override;
};

class TzrChartObject : public TzrObject {
public:
  static QString ClassTypeKey() { return QStringLiteral("chart"); }
  static QString ClassTypeCaption() { return QStringLiteral("Diagramm"); }
  TzrObjectClass ClassRef() const override { return ZrObjectClass<TzrChartObject>(); }

  TzrChartType ChartType = ctColumn;
  QString DataSource, CategoryExpr;
  std::array<QString, 3> SeriesExpr;
  std::array<QString, 3> SeriesName;
  std::array<TzrColor, 3> SeriesColor = {0xFF1F6FB2u, 0xFFE07B24u, 0xFF3A9E4Fu};
  TzrAggregateKind Aggregate = akSum;
  QString Title;
  bool ShowLegend = true;
  bool ShowValues = false;
  bool ShowGrid = true;
  QString FontFamily = QStringLiteral("Roboto");
  double FontSize = 8;
  QString Filter;

  // Series whose expression is not blank.
  int SeriesCount() const;

  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(const QString& AKey, const QString& AValue) override;
  QString DisplayText() const override;
};

class TzrSubreportObject : public TzrObject {
public:
  static QString ClassTypeKey() { return QStringLiteral("subreport"); }
  static QString ClassTypeCaption() { return QStringLiteral("Unterbericht"); }
  TzrObjectClass ClassRef() const override { return ZrObjectClass<TzrSubreportObject>(); }

  QString PageName;

  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(const QString& AKey, const QString& AValue) override;
  QString DisplayText() const override;
};

// The four data object classes in registration order.
std::vector<TzrObjectClass> ZrDataObjectClasses();
