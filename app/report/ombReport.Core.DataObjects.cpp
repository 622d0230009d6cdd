/*
 * Implements the report objects that refer to data or to another page: table, cross table, chart
 * and subreport. GetProperties publishes an object's state as typed rows under text keys, and
 * SetProperty takes the same keys back as text, so a key, its limits and its choice table must be
 * changed in both. A value is read and checked before it is stored; a refused one raises EzrError
 * and leaves before NotifyChanged. Keys unknown to an object go on to TzrObject. Source names and
 * expressions are only stored here, not evaluated.
 */
#include "app/report/ombReport.Core.DataObjects.h"

#include "app/report/ombReport.Core.Model.Report.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

// An entry's position is its enum value: SetProperty casts the index that ZrReadChoice finds to
// TzrAggregateKind. Reordering the entries without the enum would change what a stored key means.
const TzrChoice kZrAggregateKinds[5] = {
    {"sum", "Summe"}, {"count", "Anzahl"}, {"avg", "Durchschnitt"}, {"min", "Minimum"}, {"max", "Maximum"}};
// Kept in the order of TzrChartType for the same reason; DisplayText also indexes this array with
// ChartType.
const TzrChoice kZrChartTypes[6] = {{"column", "Säulen"}, {"bar", "Balken"}, {"line", "Linie"},
                                    {"area", "Fläche"},   {"pie", "Torte"},  {"doughnut", "Ring"}};

namespace {

// Lengths count thousandths of a millimetre, as the 1 mm minimum of 1000 shows: new columns are 30
// mm wide and new rows 6 mm high.
constexpr TzrLength kDefaultColWidth = 30000;
constexpr TzrLength kDefaultRowHeight = 6000;
constexpr TzrLength kMinCellSize = 1000;

int ReadWhole(const QString& AValue, const QString& ALabel, int AMin, int AMax)
{
  const double n = ZrReadNumber(AValue, ALabel);
  // A fraction is refused, not rounded: "2.5" raises where "2" passes. NaN fails the first
  // comparison as well, and the range test comes before the cast, so the conversion to int cannot
  // overflow.
  if (n != std::floor(n) || n < AMin || n > AMax) throw EzrError(FvFormat("%s: erlaubt sind %d bis %d.", {ALabel, AMin, AMax}));
  return int(n);
}

double ReadFontSize(const QString& AValue)
{
  // Fractions such as 10.5 are allowed here, unlike in ReadWhole. The limits repeat those of the
  // "fontSize" rows in GetProperties.
  const double size = ZrReadNumber(AValue, QStringLiteral("Schriftgröße"));
  if (size < 1 || size > 400) throw EzrError(FvFormat("Schriftgröße: erlaubt sind %d bis %d pt.", {1, 400}));
  return size;
}

QString ReadFontFamily(const QString& AValue)
{
  const QString family = AValue.trimmed();
  if (family.isEmpty()) throw EzrError(QStringLiteral("Schriftart: bitte eine Schrift angeben."));
  return family;
}

TzrLength ReadClamped(const QString& AValue, const QString& ALabel, TzrLength AMin, TzrLength AMax)
{
  // A length outside the limits is pulled to the nearest one instead of being refused: a border
  // width of 9000 is stored as 5000. Only text that is no length can raise.
  return std::clamp(ZrReadLength(AValue, ALabel), AMin, AMax);
}

// The "dataSource" row shared by table, cross table and chart.
TzrProperty DataSourceRow(const TzrObject& AObject, const QString& ACategory, const QString& AValue)
{
  // keys and captions run in parallel, one caption per key; the empty key stands for no data
  // source.
  QStringList keys{QString()};
  QStringList captions{QStringLiteral("(keine)")};
  // An object that belongs to no report has no names to offer; then only the empty entry and the
  // object's own value are listed.
  const TzrReport* report = AObject.Report();
  if (report) {
    for (const QString& name : report->DataSourceNames()) {
      keys << name;
      captions << name;
    }
  }
  // A stored name the report does not know gets an entry of its own, so the current value is still
  // among the choices and is marked as not available.
  if (!AValue.isEmpty() && (!report || !report->HasDataSource(AValue))) {
    keys << AValue;
    captions << AValue + QStringLiteral(" (nicht verfügbar)");
  }
  return TzrProperty::Enum(ACategory, QStringLiteral("dataSource"), QStringLiteral("Datenquelle"), AValue, keys, captions);
}

// The text form of a JSON entry read as a 64-bit integer.
bool JsonInteger(const QJsonValue& AValue, int64_t& AResult)
{
  if (AValue.isString()) {
    bool ok = false;
    // A failed read sets AResult to 0, so callers must not rely on a value they put there before
    // the call.
    AResult = AValue.toString().trimmed().toLongLong(&ok);
    return ok;
  }
  if (!AValue.isDouble()) return false;
  const double d = AValue.toDouble();
  // Refuses fractions, NaN and infinity. The bound lies just below 2^63 (about 9.223e18), so the
  // cast to int64_t stays in range.
  if (d != std::floor(d) || std::fabs(d) >= 9.2e18) return false;
  AResult = int64_t(d);
  return true;
}

TzrLength CellSize(const QJsonValue& AValue, TzrLength AFallback)
{
  int64_t n = 0;
  // The fallback is assigned after the call because a failed read may have overwritten n. So
  // "30000" as text and 30000 as a number both count, while true, null or 12.5 give the default
  // size.
  if (!JsonInteger(AValue, n)) n = AFallback;
  // At least 1 mm; never beyond the model's length limit, so sums of sizes stay in range.
  return std::clamp<int64_t>(n, kMinCellSize, kZrMaxModelLength);
}

// Used only to find an index by key, so the captions stay empty; the order must follow TzrHAlign,
// to which the index is cast.
const TzrChoice kAligns[4] = {{"left", nullptr}, {"center", nullptr}, {"right", nullptr}, {"justify", nullptr}};

}  // namespace

TzrTableCell TzrTableCell::Create(const QString& AText)
{
  TzrTableCell cell;
  cell.Text = AText;
  return cell;
}

// ---- Table ----

TzrTableObject::TzrTableObject()
    : FColWidths(3, kDefaultColWidth), FRowHeights(3, kDefaultRowHeight), FCells(3, std::vector<TzrTableCell>(3))
{
  // A new table has 3 × 3 cells, and its first row is set up as a heading: bold, filled and
  // labelled "Spalte 1" to "Spalte 3".
  for (int i = 0; i < 3; ++i) {
    TzrTableCell& head = FCells[0][size_t(i)];
    head.Text = FvFormat("Spalte %d", {i + 1});
    head.Bold = true;
    head.FillColor = 0xFFE8ECF1u;
  }
}

// Keeps the grid rectangular: there is one width per column, and each row of FCells has exactly as
// many cells. GetCell relies on this when it indexes after checking only the two counts.
void TzrTableObject::SetColCount(int ACount)
{
  // Counts outside the range are clamped here without a message; the message for typed values
  // comes from ReadWhole in SetProperty. Added columns copy the last width: widths 30000, 30000,
  // 20000 grown to five columns end in three times 20000.
  const size_t count = size_t(std::clamp(ACount, 1, kZrTableMaxColumns));
  while (FColWidths.size() < count) FColWidths.push_back(FColWidths.empty() ? kDefaultColWidth : FColWidths.back());
  // Only shrinking is left to do here, as the loop has already filled up the widths. Cells cut off
  // in the rows are lost and come back empty when the table grows again.
  FColWidths.resize(count);
  for (auto& row : FCells) row.resize(count);
}

void TzrTableObject::SetRowCount(int ACount)
{
  const size_t count = size_t(std::clamp(ACount, 1, kZrTableMaxRows));
  while (FRowHeights.size() < count) FRowHeights.push_back(FRowHeights.empty() ? kDefaultRowHeight : FRowHeights.back());
  FRowHeights.resize(count);
  // New rows must be given their full width here; without the second argument they would be empty
  // vectors and GetCell would index past their end.
  FCells.resize(count, std::vector<TzrTableCell>(FColWidths.size()));
  // DataRow counts from 1 and 0 means none, so a DataRow equal to the row count is still valid.
  // With DataRow 3, shrinking to two rows resets it to 0, while shrinking to three keeps it.
  if (int(count) < DataRow) DataRow = 0;
}

const TzrTableCell& TzrTableObject::GetCell(int ARow, int ACol) const
{
  if (ARow < 0 || ARow >= RowCount() || ACol < 0 || ACol >= ColCount())
    throw EzrError(FvFormat("Tabelle: Zelle %d/%d gibt es nicht.", {ARow, ACol}));
  return FCells[size_t(ARow)][size_t(ACol)];
}

void TzrTableObject::SetCell(int ARow, int ACol, const TzrTableCell& ACell)
{
  // Called only for its range check: it raises before the write below could leave the grid.
  GetCell(ARow, ACol);
  FCells[size_t(ARow)][size_t(ACol)] = ACell;
}

// Writes the grid as a JSON object with the arrays "cols", "rows" and "cells", the last holding
// one array per row. CellsFromText reads the same form back.
QString TzrTableObject::CellsToText() const
{
  TFvJsonValue cols = TFvJsonValue::Array();
  for (TzrLength w : FColWidths) cols.Append(TFvJsonValue::Number(int64_t(w)));
  TFvJsonValue rows = TFvJsonValue::Array();
  for (TzrLength h : FRowHeights) rows.Append(TFvJsonValue::Number(int64_t(h)));
  TFvJsonValue cells = TFvJsonValue::Array();
  for (const auto& row : FCells) {
    TFvJsonValue r = TFvJsonValue::Array();
    for (const TzrTableCell& c : row) {
      TFvJsonValue o = TFvJsonValue::Object();
      o.Add(QStringLiteral("text"), TFvJsonValue::String(c.Text));
      // Alignment, bold, fill and span are written only when they differ from left, off,
      // transparent and 1. CellsFromText leaves an absent entry at the new cell's default.
      if (c.Align != haLeft) o.Add(QStringLiteral("align"), TFvJsonValue::String(ZrHAlignKey(c.Align)));
      if (c.Bold) o.Add(QStringLiteral("bold"), TFvJsonValue::Bool(true));
      // The top byte is the opacity; a colour that has 0 there is invisible and is not written.
      if (c.FillColor >> 24) o.Add(QStringLiteral("fill"), TFvJsonValue::String(ZrColorToText(c.FillColor)));
      if (c.ColSpan > 1) o.Add(QStringLiteral("span"), TFvJsonValue::Number(int64_t(c.ColSpan)));
      r.Append(std::move(o));
    }
    cells.Append(std::move(r));
  }
  TFvJsonValue root = TFvJsonValue::Object();
  root.Add(QStringLiteral("cols"), std::move(cols));
  root.Add(QStringLiteral("rows"), std::move(rows));
  root.Add(QStringLiteral("cells"), std::move(cells));
  return QString::fromUtf8(FvJsonWrite(root));
}

// Everything is parsed into local vectors and moved into the members at the end, so text that is
// refused halfway leaves the table as it was.
void TzrTableObject::CellsFromText(const QString& AText)
{
  const QJsonDocument doc = QJsonDocument::fromJson(AText.toUtf8());
  // Text that is not JSON yields a null document, which fails this test too.
  if (!doc.isObject()) throw EzrError(QStringLiteral("Tabelle: ungültige Zellen (JSON-Objekt erwartet)."));
  const QJsonObject root = doc.object();
  if (!root.value(u"cols").isArray() || !root.value(u"rows").isArray())
    throw EzrError(QStringLiteral("Tabelle: \"cols\" und \"rows\" fehlen."));
  const QJsonArray cols = root.value(u"cols").toArray();
  const QJsonArray rows = root.value(u"rows").toArray();
  // Checked before the grid is allocated, so the text cannot demand a table beyond the limits.
  if (cols.size() < 1 || cols.size() > kZrTableMaxColumns || rows.size() < 1 || rows.size() > kZrTableMaxRows)
    throw EzrError(QStringLiteral("Tabelle: 1 bis 50 Spalten und 1 bis 200 Zeilen."));
  std::vector<TzrLength> widths, heights;
  for (const QJsonValue& v : cols) widths.push_back(CellSize(v, kDefaultColWidth));
  for (const QJsonValue& v : rows) heights.push_back(CellSize(v, kDefaultRowHeight));
  const int colCount = int(widths.size());
  // The size of the grid comes from "cols" and "rows" alone. Cells the text does not supply stay
  // at their defaults, so a missing "cells" gives an empty table and not an error.
  std::vector<std::vector<TzrTableCell>> grid(heights.size(), std::vector<TzrTableCell>(widths.size()));
  const QJsonArray cells = root.value(u"cells").toArray();
  // Surplus rows and cells are ignored, and entries of the wrong JSON type are skipped without
  // shifting the ones behind them.
  for (qsizetype j = 0; j < std::min<qsizetype>(cells.size(), qsizetype(grid.size())); ++j) {
    if (!cells[j].isArray()) continue;
    const QJsonArray row = cells[j].toArray();
    for (qsizetype i = 0; i < std::min<qsizetype>(row.size(), colCount); ++i) {
      if (!row[i].isObject()) continue;
      const QJsonObject o = row[i].toObject();
      TzrTableCell& c = grid[size_t(j)][size_t(i)];
      c.Text = o.value(u"text").toString();
      if (o.contains(u"align")) {
        const QString align = o.value(u"align").toString();
        // ZrReadChoice is given no label, so its error is replaced by one that names the table and
        // the unknown value.
        try {
          c.Align = TzrHAlign(ZrReadChoice(align, kAligns, QString()));
        } catch (const EzrError&) {
          throw EzrError(FvFormat("Tabelle: unbekannte Ausrichtung \"%s\".", {align}));
        }
      }
      if (o.value(u"bold").isBool()) c.Bold = o.value(u"bold").toBool();
      if (o.contains(u"fill")) c.FillColor = ZrReadColor(o.value(u"fill").toString(), QStringLiteral("Tabelle, Hintergrund"));
      int64_t span = 0;
      // Only a JSON number counts as a span, although JsonInteger would also take text. The span
      // is cut at the right edge: in a table of 4 columns a span of 5 in the third column (i = 2)
      // becomes 2.
      if (o.value(u"span").isDouble() && JsonInteger(o.value(u"span"), span))
        c.ColSpan = int32_t(std::clamp<int64_t>(span, 1, colCount - i));
    }
  }
  FColWidths = std::move(widths);
  FRowHeights = std::move(heights);
  FCells = std::move(grid);
  // The new grid may have fewer rows than before, so DataRow is brought back into range as in
  // SetRowCount.
  if (DataRow > RowCount()) DataRow = 0;
}

void TzrTableObject::GetProperties(TzrPropertyList& AList) const
{
  TzrObject::GetProperties(AList);
  const QString table = QStringLiteral("Tabelle");
  const QString data = QStringLiteral("Daten");
  const QString font = QStringLiteral("Schrift");
  AList.push_back(TzrProperty::Number(table, QStringLiteral("columnCount"), QStringLiteral("Spalten"), ColCount(), 1,
                                      kZrTableMaxColumns, {}));
  AList.push_back(
      TzrProperty::Number(table, QStringLiteral("rowCount"), QStringLiteral("Zeilen"), RowCount(), 1, kZrTableMaxRows, {}));
  // The cells travel as one JSON text; the last argument is only the short summary, rows before
  // columns.
  AList.push_back(TzrProperty::Dialog(table, QStringLiteral("cells"), QStringLiteral("Zellen"), CellsToText(),
                                      FvFormat("%d × %d Zellen", {RowCount(), ColCount()})));
  AList.push_back(TzrProperty::Bool(table, QStringLiteral("canGrow"), QStringLiteral("Zeilen wachsen mit"), CanGrow));
  AList.push_back(DataSourceRow(*this, data, DataSource));
  // The upper limit is the current row count, so this row depends on "rowCount" and "cells", which
  // come earlier in the list. Writing the values back in list order keeps that dependency
  // satisfied.
  AList.push_back(TzrProperty::Number(data, QStringLiteral("dataRow"), QStringLiteral("Zeile je Datensatz (0 = keine)"), DataRow,
                                      0, RowCount(), {}));
  AList.push_back(TzrProperty::Expression(data, QStringLiteral("filter"), QStringLiteral("Filter"), Filter));
  AList.push_back(TzrProperty::Expression(data, QStringLiteral("sort"), QStringLiteral("Sortierung"), Sort));
  AList.push_back(TzrProperty::Font(font, QStringLiteral("fontFamily"), QStringLiteral("Schriftart"), FontFamily));
  AList.push_back(TzrProperty::Number(font, QStringLiteral("fontSize"), QStringLiteral("Größe"), FontSize, 1, 400, QStringLiteral("pt")));
  AList.push_back(TzrProperty::Color(font, QStringLiteral("textColor"), QStringLiteral("Farbe"), TextColor));
  AList.push_back(TzrProperty::Color(QStringLiteral("Rahmen"), QStringLiteral("borderColor"), QStringLiteral("Farbe"), BorderColor));
  AList.push_back(
      TzrProperty::Length(QStringLiteral("Rahmen"), QStringLiteral("borderWidth"), QStringLiteral("Stärke"), BorderWidth, 0, 5000));
  AList.push_back(TzrProperty::Length(QStringLiteral("Innenabstand"), QStringLiteral("padding"), QStringLiteral("Innenabstand"),
                                      Padding, 0, 20000));
  AddBeforePrintProperty(AList);
}

bool TzrTableObject::SetProperty(const QString& AKey, const QString& AValue)
{
  // "dataRow" is checked against the current RowCount(), so the rows must be set first: "5" raises
  // in a table of three rows and passes once "rowCount" is 10. "cells" replaces widths, heights
  // and contents together.
  if (AKey == u"columnCount") SetColCount(ReadWhole(AValue, QStringLiteral("Spalten"), 1, kZrTableMaxColumns));
  else if (AKey == u"rowCount") SetRowCount(ReadWhole(AValue, QStringLiteral("Zeilen"), 1, kZrTableMaxRows));
  else if (AKey == u"cells") CellsFromText(AValue);
  else if (AKey == u"canGrow") CanGrow = ZrReadBool(AValue, QStringLiteral("Zeilen wachsen mit"));
  else if (AKey == u"dataSource") DataSource = AValue.trimmed();
  else if (AKey == u"filter") Filter = AValue.trimmed();
  else if (AKey == u"sort") Sort = AValue.trimmed();
  else if (AKey == u"dataRow") DataRow = ReadWhole(AValue, QStringLiteral("Zeile je Datensatz"), 0, RowCount());
  else if (AKey == u"fontFamily") FontFamily = ReadFontFamily(AValue);
  else if (AKey == u"fontSize") FontSize = ReadFontSize(AValue);
  else if (AKey == u"textColor") TextColor = ZrReadColor(AValue, QStringLiteral("Schriftfarbe"));
  else if (AKey == u"borderColor") BorderColor = ZrReadColor(AValue, QStringLiteral("Rahmenfarbe"));
  else if (AKey == u"borderWidth") BorderWidth = ReadClamped(AValue, QStringLiteral("Rahmenstärke"), 0, 5000);
  else if (AKey == u"padding") Padding = ReadClamped(AValue, QStringLiteral("Innenabstand"), 0, 20000);
  else return TzrObject::SetProperty(AKey, AValue);
  // Reached only by the table's own keys; the last branch returns the base class's answer
  // directly. It also runs when the new value equals the old one.
  NotifyChanged();
  return true;
}

QString TzrTableObject::DisplayText() const
{
  QString text = Name() + FvFormat(": %d × %d", {RowCount(), ColCount()});
  if (!DataSource.isEmpty()) text += QStringLiteral(" · ") + DataSource;
  return text;
}

// ---- Cross table ----

void TzrCrossTabObject::GetProperties(TzrPropertyList& AList) const
{
  TzrObject::GetProperties(AList);
  const QString c = QStringLiteral("Kreuztabelle");
  AList.push_back(DataSourceRow(*this, c, DataSource));
  AList.push_back(TzrProperty::Expression(c, QStringLiteral("rowExpr"), QStringLiteral("Zeilen nach"), RowExpr));
  AList.push_back(TzrProperty::Expression(c, QStringLiteral("columnExpr"), QStringLiteral("Spalten nach"), ColumnExpr));
  AList.push_back(TzrProperty::Expression(c, QStringLiteral("valueExpr"), QStringLiteral("Wert"), ValueExpr));
  AList.push_back(ZrChoiceRow(c, QStringLiteral("aggregate"), QStringLiteral("Zusammenfassen"), Aggregate, kZrAggregateKinds));
  AList.push_back(TzrProperty::Bool(c, QStringLiteral("rowTotals"), QStringLiteral("Zeilensummen"), RowTotals));
  AList.push_back(TzrProperty::Bool(c, QStringLiteral("columnTotals"), QStringLiteral("Spaltensummen"), ColumnTotals));
  AList.push_back(TzrProperty::Text(c, QStringLiteral("displayFormat"), QStringLiteral("Anzeigeformat"), DisplayFormat));
  AList.push_back(TzrProperty::Text(c, QStringLiteral("corner"), QStringLiteral("Text oben links"), Corner));
  // The limits are repeated in SetProperty, which clamps to them, so a change here has to be made
  // there as well.
  AList.push_back(
      TzrProperty::Length(c, QStringLiteral("headerWidth"), QStringLiteral("Breite Zeilenkopf"), HeaderWidth, 5000, 200000));
  AList.push_back(TzrProperty::Length(c, QStringLiteral("cellWidth"), QStringLiteral("Breite Wertspalte"), CellWidth, 5000, 200000));
  AList.push_back(TzrProperty::Length(c, QStringLiteral("rowHeight"), QStringLiteral("Zeilenhöhe"), RowHeight, 2000, 50000));
  const QString font = QStringLiteral("Schrift");
  AList.push_back(TzrProperty::Font(font, QStringLiteral("fontFamily"), QStringLiteral("Schriftart"), FontFamily));
  AList.push_back(TzrProperty::Number(font, QStringLiteral("fontSize"), QStringLiteral("Größe"), FontSize, 1, 400, QStringLiteral("pt")));
  AList.push_back(TzrProperty::Color(QStringLiteral("Füllung"), QStringLiteral("headerFill"), QStringLiteral("Kopfzeilen"), HeaderFill));
  AList.push_back(TzrProperty::Color(QStringLiteral("Rahmen"), QStringLiteral("borderColor"), QStringLiteral("Farbe"), BorderColor));
  AddBeforePrintProperty(AList);
}

bool TzrCrossTabObject::SetProperty(const QString& AKey, const QString& AValue)
{
  // Source name and expressions are trimmed, but "displayFormat" and "corner" are stored exactly
  // as typed, including outer blanks. The source name is not checked against the report, so it can
  // be set before that source is there.
  if (AKey == u"dataSource") DataSource = AValue.trimmed();
  else if (AKey == u"rowExpr") RowExpr = AValue.trimmed();
  else if (AKey == u"columnExpr") ColumnExpr = AValue.trimmed();
  else if (AKey == u"valueExpr") ValueExpr = AValue.trimmed();
  else if (AKey == u"aggregate") Aggregate = TzrAggregateKind(ZrReadChoice(AValue, kZrAggregateKinds, QStringLiteral("Zusammenfassen")));
  else if (AKey == u"rowTotals") RowTotals = ZrReadBool(AValue, QStringLiteral("Zeilensummen"));
  else if (AKey == u"columnTotals") ColumnTotals = ZrReadBool(AValue, QStringLiteral("Spaltensummen"));
  else if (AKey == u"displayFormat") DisplayFormat = AValue;
  else if (AKey == u"corner") Corner = AValue;
  else if (AKey == u"headerWidth") HeaderWidth = ReadClamped(AValue, QStringLiteral("Breite Zeilenkopf"), 5000, 200000);
  else if (AKey == u"cellWidth") CellWidth = ReadClamped(AValue, QStringLiteral("Breite Wertspalte"), 5000, 200000);
  else if (AKey == u"rowHeight") RowHeight = ReadClamped(AValue, QStringLiteral("Zeilenhöhe"), 2000, 50000);
  else if (AKey == u"fontFamily") FontFamily = ReadFontFamily(AValue);
  else if (AKey == u"fontSize") FontSize = ReadFontSize(AValue);
  else if (AKey == u"headerFill") HeaderFill = ZrReadColor(AValue, QStringLiteral("Kopfzeilen"));
  else if (AKey == u"borderColor") BorderColor = ZrReadColor(AValue, QStringLiteral("Rahmenfarbe"));
  else return TzrObject::SetProperty(AKey, AValue);
  // Not reached when a value was refused, because the read helpers raise before the assignment.
  NotifyChanged();
  return true;
}

QString TzrCrossTabObject::DisplayText() const
{
  return DataSource.isEmpty() ? Name() : Name() + QStringLiteral(": ") + DataSource;
}

// ---- Chart ----

int TzrChartObject::SeriesCount() const
{
  // Counts filled expressions, not positions: with series 1 and 3 set the result is 2, so it must
  // not be used as the upper bound of a loop over SeriesExpr.
  return int(std::count_if(SeriesExpr.begin(), SeriesExpr.end(), [](const QString& S) { return !S.trimmed().isEmpty(); }));
}

void TzrChartObject::GetProperties(TzrPropertyList& AList) const
{
  TzrObject::GetProperties(AList);
  const QString chart = QStringLiteral("Diagramm");
  const QString data = QStringLiteral("Daten");
  AList.push_back(ZrChoiceRow(chart, QStringLiteral("chartType"), QStringLiteral("Art"), ChartType, kZrChartTypes));
  AList.push_back(TzrProperty::Text(chart, QStringLiteral("title"), QStringLiteral("Titel"), Title));
  AList.push_back(TzrProperty::Bool(chart, QStringLiteral("showLegend"), QStringLiteral("Legende"), ShowLegend));
  AList.push_back(TzrProperty::Bool(chart, QStringLiteral("showValues"), QStringLiteral("Werte anzeigen"), ShowValues));
  AList.push_back(TzrProperty::Bool(chart, QStringLiteral("showGrid"), QStringLiteral("Gitterlinien"), ShowGrid));
  AList.push_back(DataSourceRow(*this, data, DataSource));
  AList.push_back(TzrProperty::Expression(data, QStringLiteral("filter"), QStringLiteral("Filter"), Filter));
  AList.push_back(TzrProperty::Expression(data, QStringLiteral("categoryExpr"), QStringLiteral("Kategorie"), CategoryExpr));
  AList.push_back(ZrChoiceRow(data, QStringLiteral("aggregate"), QStringLiteral("Zusammenfassen"), Aggregate, kZrAggregateKinds));
  for (int n = 1; n <= 3; ++n) {
    // Keys and captions count from 1, the arrays from 0: "series1" belongs to SeriesExpr[0].
    const size_t i = size_t(n - 1);
    AList.push_back(TzrProperty::Expression(data, FvFormat("series%d", {n}), FvFormat("Reihe %d: Wert", {n}), SeriesExpr[i]));
    AList.push_back(TzrProperty::Text(data, FvFormat("seriesName%d", {n}), FvFormat("Reihe %d: Name", {n}), SeriesName[i]));
    AList.push_back(TzrProperty::Color(data, FvFormat("seriesColor%d", {n}), FvFormat("Reihe %d: Farbe", {n}), SeriesColor[i]));
  }
  const QString font = QStringLiteral("Schrift");
  AList.push_back(TzrProperty::Font(font, QStringLiteral("fontFamily"), QStringLiteral("Schriftart"), FontFamily));
  AList.push_back(TzrProperty::Number(font, QStringLiteral("fontSize"), QStringLiteral("Größe"), FontSize, 1, 400, QStringLiteral("pt")));
  AddBeforePrintProperty(AList);
}

bool TzrChartObject::SetProperty(const QString& AKey, const QString& AValue)
{
  // The numbered keys are tried first. The final else skips to the next number, so the
  // notification and the return below run only after one of the three branches has stored a value;
  // a key that is none of these falls through to the chain after the loop.
  for (int n = 1; n <= 3; ++n) {
    const size_t i = size_t(n - 1);
    if (AKey == FvFormat("series%d", {n})) SeriesExpr[i] = AValue.trimmed();
    else if (AKey == FvFormat("seriesName%d", {n})) SeriesName[i] = AValue;
    else if (AKey == FvFormat("seriesColor%d", {n})) SeriesColor[i] = ZrReadColor(AValue, FvFormat("Reihe %d: Farbe", {n}));
    else continue;
    NotifyChanged();
    return true;
  }
  // "title" and the series names keep their blanks, while the source name and the expressions are
  // trimmed.
  if (AKey == u"chartType") ChartType = TzrChartType(ZrReadChoice(AValue, kZrChartTypes, QStringLiteral("Diagrammart")));
  else if (AKey == u"title") Title = AValue;
  else if (AKey == u"showLegend") ShowLegend = ZrReadBool(AValue, QStringLiteral("Legende"));
  else if (AKey == u"showValues") ShowValues = ZrReadBool(AValue, QStringLiteral("Werte anzeigen"));
  else if (AKey == u"showGrid") ShowGrid = ZrReadBool(AValue, QStringLiteral("Gitterlinien"));
  else if (AKey == u"dataSource") DataSource = AValue.trimmed();
  else if (AKey == u"filter") Filter = AValue.trimmed();
  else if (AKey == u"categoryExpr") CategoryExpr = AValue.trimmed();
  else if (AKey == u"aggregate") Aggregate = TzrAggregateKind(ZrReadChoice(AValue, kZrAggregateKinds, QStringLiteral("Zusammenfassen")));
  else if (AKey == u"fontFamily") FontFamily = ReadFontFamily(AValue);
  else if (AKey == u"fontSize") FontSize = ReadFontSize(AValue);
  else return TzrObject::SetProperty(AKey, AValue);
  NotifyChanged();
  return true;
}

QString TzrChartObject::DisplayText() const
{
  // ChartType indexes the table directly, so a new enum value needs its entry there. The caption
  // is decoded as UTF-8 because of umlauts, as in "Säulen".
  return Name() + QStringLiteral(": ") + QString::fromUtf8(kZrChartTypes[ChartType].Caption);
}

// ---- Subreport ----

void TzrSubreportObject::GetProperties(TzrPropertyList& AList) const
{
  TzrObject::GetProperties(AList);
  QStringList keys{QString()};
  QStringList captions{QStringLiteral("(keine)")};
  if (const TzrReport* report = Report()) {
    for (int i = 0; i < report->PageCount(); ++i) {
      const TzrPage* page = report->GetPage(i);
      // Only pages marked as subreports are offered. They are identified by name, so renaming a
      // page does not update the PageName stored here.
      if (!page->Subreport) continue;
      keys << page->Name();
      captions << page->DisplayText();
    }
  }
  // Keeps a name that is not among the offered pages selectable instead of dropping it. That
  // includes a page that exists but is not marked as a subreport, and any name while the object
  // has no report.
  if (!PageName.isEmpty() && !keys.contains(PageName)) {
    keys << PageName;
    captions << PageName + QStringLiteral(" (fehlt)");
  }
  AList.push_back(TzrProperty::Enum(QStringLiteral("Daten"), QStringLiteral("page"), QStringLiteral("Seite"), PageName, keys, captions));
  AddBeforePrintProperty(AList);
}

bool TzrSubreportObject::SetProperty(const QString& AKey, const QString& AValue)
{
  if (AKey != u"page") return TzrObject::SetProperty(AKey, AValue);
  // The name is not looked up, so it may be set before the page exists; an empty one means no
  // page.
  PageName = AValue.trimmed();
  NotifyChanged();
  return true;
}

QString TzrSubreportObject::DisplayText() const
{
  return PageName.isEmpty() ? Name() : Name() + QStringLiteral(": ") + PageName;
}

// Callers learn of the object types through this list, so a type added to this code must be
// entered here too.
std::vector<TzrObjectClass> ZrDataObjectClasses()
{
  return {ZrObjectClass<TzrTableObject>(), ZrObjectClass<TzrCrossTabObject>(), ZrObjectClass<TzrChartObject>(),
          ZrObjectClass<TzrSubreportObject>()};
}
