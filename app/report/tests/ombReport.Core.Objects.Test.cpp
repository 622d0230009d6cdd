/*
 * Feeds property texts into the report's data objects through SetProperty and reads them back as
 * property rows, checking stored values, display texts and German error messages. kRoundTrips
 * holds input that is accepted, sometimes normalized or clamped, while kRefusals holds input that
 * must throw EzrError and leave the object as it was. Both parameterized tests build a fresh
 * TFixture for each row and compare whole sheets, so a side effect on another property is noticed
 * too. The plain tests after them cover the class registry, defaults, the JSON cell grid of
 * tables, option lists and the render copy. The registry is shared by the whole process, and
 * several tests lean on its seven classes and their order.
 */
#include "app/report/ombReport.Core.DataObjects.h"
#include "app/report/ombReport.Core.Model.Report.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Switches the process-wide default locale for one scope and puts the old one back on destruction,
// so a failed ASSERT that leaves the test early cannot leak German formatting into later tests.
// Create it before anything formats numbers: "20,0 mm" in the tables below needs the decimal
// comma.
class GermanLocale {
public:
  // FOld is initialized before the body runs, so it holds the previous default and not the German
  // one.
  GermanLocale() : FOld(QLocale()) { QLocale::setDefault(QLocale(QLocale::German)); }
  ~GermanLocale() { QLocale::setDefault(FOld); }

private:
  QLocale FOld;
};

// Turns a throw into text that can be compared. Only EzrError is caught; another exception type
// passes through and fails the test by itself. The marker "(no error)" is compared literally in
// ObjectRefusal, so both places must change together.
QString ErrorOf(const std::function<void()>& AWork)
{
  try {
    AWork();
  } catch (const EzrError& e) {
    return e.Message();
  }
  return QStringLiteral("(no error)");
}

// Flattens the rows to key=value|display lines, so that one string comparison covers the object's
// whole visible state. Captions and option lists are not part of it; tests that care about those
// read them through RowOf.
QString Sheet(const TzrElement& AElement)
{
  TzrPropertyList rows;
  AElement.GetProperties(rows);
  QString text;
  for (const TzrProperty& r : rows) text += r.Key + u'=' + r.Value + u'|' + r.Display + u'\n';
  return text;
}

// Returns the first row with the key, by value because the list is local. An unknown key gives a
// default-constructed row instead of a crash, and the comparison in the caller then has to expose
// it.
TzrProperty RowOf(const TzrElement& AElement, const QString& AKey)
{
  TzrPropertyList rows;
  AElement.GetProperties(rows);
  for (const TzrProperty& r : rows) {
    if (r.Key == AKey) return r;
  }
  return {};
}

// A report with a page, a band, and one object of the class asked for.
struct TFixture {
  TzrReport Report;
  TzrBand* Band = nullptr;
  int Changes = 0;
  TFixture()
  {
    Band = Report.AddPage()->AddBand(bkMasterData, 10000);
    // Attached after the page and band exist, so building the fixture does not count. The lambda
    // captures this; a copied or moved fixture would still count into the original object.
    Report.OnChange = [this](TzrReport*) { ++Changes; };
  }
  // The key must match the registry exactly, as lookup is case-sensitive ("Shape" finds nothing).
  // Objects land in the band in call order, which GetObject(i) relies on later.
  TzrObject* Add(const char* AKey) { return Band->AddObject(TzrObjectRegistry::FindByKey(QString::fromLatin1(AKey))); }
};

struct TRoundTrip {
  // Becomes the last part of the gtest name, so it must be unique in its table and use only
  // letters, digits and underscores.
  const char* Name;
  const char* Type;
  const char* Key;
  const char* Value;
  const char* Stored;   // the row's value afterwards
  const char* Display;  // null: not checked
};

// Lengths are in thousandths of a millimetre: a strokeWidth of 30000 is clamped to 20000 and shown
// as "20,0 mm". Choice values are trimmed and matched without regard to case (" STAR " is stored
// as "star"), and expressions are trimmed, but free text such as a chart title or barcode text
// keeps its spaces. Rules differ by class: a barcode accepts a blank font and clamps its font size
// (0.5 to 1, 500 to 400), whereas tables refuse both a blank font and a size of 500. "kunden"
// shows as unavailable because TFixture registers no data source.
const TRoundTrip kRoundTrips[] = {
    {"ShapeStarCapitals", "shape", "shape", " STAR ", "star", "Stern"},
    {"ShapeFill", "shape", "fillColor", "#FF00FF00", "#FF00FF00", nullptr},
    {"ShapeStroke", "shape", "strokeColor", "#FF0000FF", "#FF0000FF", nullptr},
    {"ShapeStrokeWidthClamped", "shape", "strokeWidth", "30000", "20000", "20,0 mm"},
    {"ShapeStrokeWidthNegative", "shape", "strokeWidth", "-5", "0", nullptr},
    {"ShapeStrokeStyle", "shape", "strokeStyle", "Dot", "dot", "Gepunktet"},
    {"ShapeLeft", "shape", "left", "1000", "1000", nullptr},
    {"CheckValue", "checkbox", "value", " [bezahlt] ", " [bezahlt] ", nullptr},
    {"CheckStyle", "checkbox", "checkStyle", "cross", "cross", "Kreuz"},
    {"CheckMark", "checkbox", "markColor", "#FFFF0000", "#FFFF0000", nullptr},
    {"CheckFill", "checkbox", "fillColor", "#FFFFFFFF", "#FFFFFFFF", nullptr},
    {"CheckBorder", "checkbox", "borderColor", "#FF111111", "#FF111111", nullptr},
    {"CheckBorderWidthClamped", "checkbox", "borderWidth", "6000", "5000", nullptr},
    {"BarcodeType", "barcode", "barcodeType", "GS1-128", "gs1-128", "GS1-128"},
    {"BarcodeText", "barcode", "text", " 123 ", " 123 ", nullptr},
    {"BarcodeQr", "barcode", "qrLevel", "h", "H", "H (30 %)"},
    {"BarcodeShowText", "barcode", "showText", "false", "false", nullptr},
    {"BarcodeQuietZone", "barcode", "quietZone", "false", "false", nullptr},
    {"BarcodeBarColor", "barcode", "barColor", "#FF000080", "#FF000080", nullptr},
    {"BarcodeFill", "barcode", "fillColor", "#FFFFFF00", "#FFFFFF00", nullptr},
    {"BarcodeFontEmpty", "barcode", "fontFamily", "  ", "", nullptr},
    {"BarcodeFontSizeLow", "barcode", "fontSize", "0.5", "1", nullptr},
    {"BarcodeFontSizeHigh", "barcode", "fontSize", "500", "400", "400 pt"},
    {"TableColumns", "table", "columnCount", "5", "5", nullptr},
    {"TableRows", "table", "rowCount", "1", "1", nullptr},
    {"TableCanGrow", "table", "canGrow", "false", "false", nullptr},
    {"TableDataSource", "table", "dataSource", " kunden ", "kunden", "kunden (nicht verfügbar)"},
    {"TableDataRowMax", "table", "dataRow", "3", "3", nullptr},
    {"TableFilter", "table", "filter", " [a] ", "[a]", nullptr},
    {"TableSort", "table", "sort", "name", "name", nullptr},
    {"TableFont", "table", "fontFamily", " Arial ", "Arial", nullptr},
    {"TableFontSize", "table", "fontSize", "400", "400", nullptr},
    {"TableTextColor", "table", "textColor", "#FF222222", "#FF222222", nullptr},
    {"TableBorderColor", "table", "borderColor", "#FF333333", "#FF333333", nullptr},
    {"TableBorderWidthClamped", "table", "borderWidth", "9000", "5000", nullptr},
    {"TablePaddingClamped", "table", "padding", "25000", "20000", nullptr},
    {"CrossDataSource", "crosstab", "dataSource", "umsatz", "umsatz", nullptr},
    {"CrossRow", "crosstab", "rowExpr", " [land] ", "[land]", nullptr},
    {"CrossColumn", "crosstab", "columnExpr", "[jahr]", "[jahr]", nullptr},
    {"CrossValue", "crosstab", "valueExpr", "[betrag]", "[betrag]", nullptr},
    {"CrossAggregate", "crosstab", "aggregate", "AVG", "avg", "Durchschnitt"},
    {"CrossRowTotals", "crosstab", "rowTotals", "false", "false", nullptr},
    {"CrossColumnTotals", "crosstab", "columnTotals", "false", "false", nullptr},
    {"CrossFormat", "crosstab", "displayFormat", " 0.00 ", " 0.00 ", nullptr},
    {"CrossCorner", "crosstab", "corner", "Land/Jahr", "Land/Jahr", nullptr},
    {"CrossHeaderWidthLow", "crosstab", "headerWidth", "100", "5000", nullptr},
    {"CrossCellWidthHigh", "crosstab", "cellWidth", "900000", "200000", nullptr},
    {"CrossRowHeight", "crosstab", "rowHeight", "60000", "50000", nullptr},
    {"CrossFont", "crosstab", "fontFamily", "Arial", "Arial", nullptr},
    {"CrossFontSize", "crosstab", "fontSize", "1", "1", nullptr},
    {"CrossHeaderFill", "crosstab", "headerFill", "#FFABCDEF", "#FFABCDEF", nullptr},
    {"CrossBorder", "crosstab", "borderColor", "#FF000000", "#FF000000", nullptr},
    {"ChartType", "chart", "chartType", "Doughnut", "doughnut", "Ring"},
    {"ChartTitle", "chart", "title", " Umsatz ", " Umsatz ", nullptr},
    {"ChartLegend", "chart", "showLegend", "false", "false", nullptr},
    {"ChartValues", "chart", "showValues", "true", "true", nullptr},
    {"ChartGrid", "chart", "showGrid", "false", "false", nullptr},
    {"ChartDataSource", "chart", "dataSource", "umsatz", "umsatz", nullptr},
    {"ChartFilter", "chart", "filter", "[a]>0", "[a]>0", nullptr},
    {"ChartCategory", "chart", "categoryExpr", " [monat] ", "[monat]", nullptr},
    {"ChartAggregate", "chart", "aggregate", "max", "max", "Maximum"},
    {"ChartSeries2", "chart", "series2", " [b] ", "[b]", nullptr},
    {"ChartSeriesName3", "chart", "seriesName3", " Plan ", " Plan ", nullptr},
    {"ChartSeriesColor1", "chart", "seriesColor1", "#FF010203", "#FF010203", nullptr},
    {"ChartFont", "chart", "fontFamily", "Arial", "Arial", nullptr},
    {"ChartFontSize", "chart", "fontSize", "12", "12", "12 pt"},
    {"SubreportPage", "subreport", "page", " details ", "details", "details (fehlt)"},
};

class ObjectRoundTrip : public testing::TestWithParam<TRoundTrip> {};

TEST_P(ObjectRoundTrip, ValueReadsBack)
{
  GermanLocale german;
  const TRoundTrip& c = GetParam();
  TFixture f;
  TzrObject* o = f.Add(c.Type);
  ASSERT_NE(o, nullptr);
  // Taken after the object was added, since adding may itself report changes; only the difference
  // caused by SetProperty counts.
  const int changes = f.Changes;
  ASSERT_TRUE(o->SetProperty(c.Key, QString::fromUtf8(c.Value)));
  // One accepted value means exactly one notification, even when the value was clamped on the way
  // in.
  EXPECT_EQ(f.Changes, changes + 1);
  const TzrProperty row = RowOf(*o, c.Key);
  EXPECT_EQ(row.Value, QString::fromUtf8(c.Stored));
  if (c.Display) {
    EXPECT_EQ(row.Display, QString::fromUtf8(c.Display));
  }
  // What an object writes it must also accept: setting the stored text again may not alter any
  // row. Without this, saving and loading could shift a value a little each time. SetProperty
  // returns true here as well, so its result is no sign that something changed.
  const QString before = Sheet(*o);
  ASSERT_TRUE(o->SetProperty(c.Key, row.Value));
  EXPECT_EQ(Sheet(*o), before);
}

// Names each case after its row, for example Model/ObjectRoundTrip.ValueReadsBack/ShapeFill, so a
// single row can be picked with a gtest filter.
INSTANTIATE_TEST_SUITE_P(Model, ObjectRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TRefusal {
  const char* Name;
  const char* Type;
  const char* Key;
  // A std::string, unlike the other fields, because some rows build their input at start-up, such
  // as 10000 nested brackets or a million columns.
  std::string Value;
  const char* Message;  // null: any message
};

// Messages start with the property's caption and quote the input untrimmed, as in " wavy ".
// Numbers outside the range and fractions share one message: columnCount "5.5" reports the range 1
// to 50, not a bad number. A dataRow of 4 is refused because a new table has three rows, so its
// limit moves with the table. The generated rows probe the edges: 51 columns is one above the
// limit, and the million-column text must end in the same range message.
const TRefusal kRefusals[] = {
    {"ShapeCaption", "shape", "shape", "Stern", "Form: unbekannter Wert \"Stern\"."},
    {"ShapeStrokeWidthText", "shape", "strokeWidth", "1mm", "Rahmenstärke: \"1mm\" ist keine gültige Länge."},
    {"ShapeStrokeStyle", "shape", "strokeStyle", " wavy ", "Rahmenstil: unbekannter Wert \" wavy \"."},
    {"ShapeFill", "shape", "fillColor", "blau", "Füllfarbe: \"blau\" ist keine gültige Farbe (#AARRGGBB)."},
    {"CheckStyle", "checkbox", "checkStyle", "tick", "Zeichen: unbekannter Wert \"tick\"."},
    {"CheckBorder", "checkbox", "borderColor", "#1", "Rahmenfarbe: \"#1\" ist keine gültige Farbe (#AARRGGBB)."},
    {"BarcodeType", "barcode", "barcodeType", "ean-13", "Codeart: unbekannter Wert \"ean-13\"."},
    {"BarcodeQr", "barcode", "qrLevel", "X", "Fehlerkorrektur: unbekannter Wert \"X\"."},
    {"BarcodeFontSize", "barcode", "fontSize", "groß", "Schriftgröße: \"groß\" ist keine gültige Zahl."},
    {"BarcodeShowText", "barcode", "showText", "ja", "Klarschrift: \"ja\" ist kein Ja/Nein-Wert."},
    {"TableColumnsFraction", "table", "columnCount", "5.5", "Spalten: erlaubt sind 1 bis 50."},
    {"TableColumnsAbove", "table", "columnCount", "51", "Spalten: erlaubt sind 1 bis 50."},
    {"TableRowsZero", "table", "rowCount", "0", "Zeilen: erlaubt sind 1 bis 200."},
    {"TableDataRowAbove", "table", "dataRow", "4", "Zeile je Datensatz: erlaubt sind 0 bis 3."},
    {"TableFontSize", "table", "fontSize", "500", "Schriftgröße: erlaubt sind 1 bis 400 pt."},
    {"TableFontBlank", "table", "fontFamily", " ", "Schriftart: bitte eine Schrift angeben."},
    {"TableCellsNotObject", "table", "cells", "[1,2]", "Tabelle: ungültige Zellen (JSON-Objekt erwartet)."},
    {"TableCellsNoJson", "table", "cells", "Spalte", "Tabelle: ungültige Zellen (JSON-Objekt erwartet)."},
    {"TableCellsNoRows", "table", "cells", R"({"cols":[1000]})", "Tabelle: \"cols\" und \"rows\" fehlen."},
    {"TableCells51Columns", "table", "cells",
     "{\"cols\":[" + [] { std::string s; for (int i = 0; i < 51; ++i) s += i ? ",1000" : "1000"; return s; }() + "],\"rows\":[1000]}",
     "Tabelle: 1 bis 50 Spalten und 1 bis 200 Zeilen."},
    {"TableCellsNoColumns", "table", "cells", R"({"cols":[],"rows":[1000]})", "Tabelle: 1 bis 50 Spalten und 1 bis 200 Zeilen."},
    {"TableCellsAlign", "table", "cells", R"({"cols":[1000],"rows":[1000],"cells":[[{"align":"mitte"}]]})",
     "Tabelle: unbekannte Ausrichtung \"mitte\"."},
    {"TableCellsFill", "table", "cells", R"({"cols":[1000],"rows":[1000],"cells":[[{"fill":"rot"}]]})",
     "Tabelle, Hintergrund: \"rot\" ist keine gültige Farbe (#AARRGGBB)."},
    {"TableCellsDeep", "table", "cells", std::string(10000, '[') + std::string(10000, ']'), nullptr},
    {"TableCellsHuge", "table", "cells",
     "{\"cols\":[" + [] { std::string s; for (int i = 0; i < 1000000; ++i) s += i ? ",1" : "1"; return s; }() + "],\"rows\":[1]}",
     "Tabelle: 1 bis 50 Spalten und 1 bis 200 Zeilen."},
    {"CrossAggregate", "crosstab", "aggregate", "median", "Zusammenfassen: unbekannter Wert \"median\"."},
    {"CrossHeaderWidth", "crosstab", "headerWidth", "", "Breite Zeilenkopf: \"\" ist keine gültige Länge."},
    {"CrossFont", "crosstab", "fontFamily", "", "Schriftart: bitte eine Schrift angeben."},
    {"ChartType", "chart", "chartType", "radar", "Diagrammart: unbekannter Wert \"radar\"."},
    {"ChartSeriesColor", "chart", "seriesColor2", "grün", "Reihe 2: Farbe: \"grün\" ist keine gültige Farbe (#AARRGGBB)."},
    {"ChartFontSize", "chart", "fontSize", "0", "Schriftgröße: erlaubt sind 1 bis 400 pt."},
    {"ChartLegend", "chart", "showLegend", "1", "Legende: \"1\" ist kein Ja/Nein-Wert."},
    {"SubreportWidth", "subreport", "width", "-1", "Breite: erlaubt sind 0,0 mm bis 5000,0 mm."},
};

class ObjectRefusal : public testing::TestWithParam<TRefusal> {};

// Refusal must be all or nothing. A bad alignment such as "mitte" sits inside a cell, behind valid
// "cols" and "rows", so a setter that applied values while still reading would leave a resized
// grid behind.
TEST_P(ObjectRefusal, MessageAndNothingChanged)
{
  GermanLocale german;
  const TRefusal& c = GetParam();
  TFixture f;
  TzrObject* o = f.Add(c.Type);
  const QString before = Sheet(*o);
  const int changes = f.Changes;
  // The return value is dropped on purpose of the check: if SetProperty came back without
  // throwing, whatever it returned, the message would be "(no error)" and the case would fail.
  const QString message = ErrorOf([&] { o->SetProperty(c.Key, QString::fromStdString(c.Value)); });
  if (c.Message) {
    EXPECT_EQ(message, QString::fromUtf8(c.Message));
  } else {
    EXPECT_NE(message, "(no error)");
  }
  EXPECT_EQ(Sheet(*o), before);
  // A refused value must not notify either, or listeners would treat an untouched report as
  // changed.
  EXPECT_EQ(f.Changes, changes);
}

INSTANTIATE_TEST_SUITE_P(Model, ObjectRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- Registry ----

TEST(ObjectRegistry, GroupsAndOrder)
{
  const std::vector<TzrObjectClass> classes = TzrObjectRegistry::Classes();
  QStringList listed;
  for (TzrObjectClass c : classes) listed << c->TypeKey + u'/' + c->TypeCaption + u'/' + TzrObjectRegistry::GroupOf(c);
  // Pins both order and grouping. RenderCopyCarriesDataObjects addresses objects by their position
  // in this list, so inserting a class in the middle breaks its indexes as well.
  EXPECT_EQ(listed, (QStringList{"shape/Form/Formen", "checkbox/Kontrollkästchen/Formular", "barcode/Strichcode/Strichcodes",
                                 "table/Tabelle/Daten", "crosstab/Kreuztabelle/Daten", "chart/Diagramm/Daten",
                                 "subreport/Unterbericht/Daten"}));
  for (TzrObjectClass c : classes) {
    EXPECT_EQ(TzrObjectRegistry::FindByKey(c->TypeKey), c);
    EXPECT_TRUE(TzrObjectRegistry::IsRegistered(c));
    EXPECT_EQ(c->Create()->TypeKey(), c->TypeKey);
  }
  EXPECT_EQ(TzrObjectRegistry::FindByKey("table"), ZrObjectClass<TzrTableObject>());
  // TzrTextObject exists as a class but is not in this registry, so its key finds nothing and its
  // group is empty.
  EXPECT_EQ(TzrObjectRegistry::FindByKey("text"), nullptr);
  EXPECT_EQ(TzrObjectRegistry::FindByKey("Shape"), nullptr);
  EXPECT_FALSE(TzrObjectRegistry::IsRegistered(ZrObjectClass<TzrTextObject>()));
  EXPECT_EQ(TzrObjectRegistry::GroupOf(ZrObjectClass<TzrTextObject>()), "");
  // Registering a class a second time has no effect: the first group wins and the count stays at
  // seven. That also keeps this call from disturbing other tests in the same process.
  TzrObjectRegistry::RegisterClass(ZrObjectClass<TzrShapeObject>(), "Andere");
  EXPECT_EQ(TzrObjectRegistry::GroupOf(ZrObjectClass<TzrShapeObject>()), "Formen");
  EXPECT_EQ(TzrObjectRegistry::Classes().size(), 7u);
}

TEST(ObjectDefaults, NewObjectsAndDisplayTexts)
{
  // No GermanLocale here, so the expected words come from the objects' own captions and must not
  // depend on the default locale.
  TFixture f;
  auto* shape = static_cast<TzrShapeObject*>(f.Add("shape"));
  // A new object is named from its type key plus a number, and the display text appends a short
  // summary after the colon when there is one.
  EXPECT_EQ(shape->DisplayText(), "shape_1: Ellipse");
  EXPECT_EQ(shape->GetPropertyValue("fillColor"), "#00FFFFFF");
  EXPECT_EQ(shape->GetPropertyValue("strokeWidth"), "300");
  auto* check = static_cast<TzrCheckBoxObject*>(f.Add("checkbox"));
  EXPECT_EQ(check->DisplayText(), "checkbox_1: Ja");
  auto* barcode = static_cast<TzrBarcodeObject*>(f.Add("barcode"));
  EXPECT_EQ(barcode->DisplayText(), "barcode_1: EAN-13 4006381333931");
  // The sheet caption carries "(QR)", while the refusal message for the same property starts with
  // plain "Fehlerkorrektur".
  EXPECT_EQ(RowOf(*barcode, "qrLevel").Caption, "Fehlerkorrektur (QR)");
  EXPECT_EQ(barcode->GetPropertyValue("qrLevel"), "M");
  auto* table = static_cast<TzrTableObject*>(f.Add("table"));
  EXPECT_EQ(table->DisplayText(), "table_1: 3 × 3");
  // Writes the field directly, bypassing SetProperty and its trimming and checks; the display text
  // is still built from the current field.
  table->DataSource = "kunden";
  EXPECT_EQ(table->DisplayText(), "table_1: 3 × 3 · kunden");
  EXPECT_EQ(RowOf(*table, "cells").Display, "3 × 3 Zellen");
  auto* cross = static_cast<TzrCrossTabObject*>(f.Add("crosstab"));
  EXPECT_EQ(cross->DisplayText(), "crosstab_1");
  auto* chart = static_cast<TzrChartObject*>(f.Add("chart"));
  EXPECT_EQ(chart->DisplayText(), "chart_1: Säulen");
  EXPECT_EQ(chart->SeriesCount(), 0);
  // The count covers expressions that are not blank, not the highest used slot: series2 alone
  // gives 1 although the first series is empty. Writing two spaces directly into slot 0 skips the
  // setter's trimming, and the count has to ignore them by itself.
  ASSERT_TRUE(chart->SetProperty("series2", "[b]"));
  EXPECT_EQ(chart->SeriesCount(), 1);
  chart->SeriesExpr[0] = "  ";
  EXPECT_EQ(chart->SeriesCount(), 1);
  EXPECT_EQ(chart->GetPropertyValue("seriesColor3"), "#FF3A9E4F");
  auto* sub = static_cast<TzrSubreportObject*>(f.Add("subreport"));
  EXPECT_EQ(sub->DisplayText(), "subreport_1");
  sub->PageName = "details";
  EXPECT_EQ(sub->DisplayText(), "subreport_1: details");
  // Every object ends its sheet with the event row.
  for (TzrObjectClass c : TzrObjectRegistry::Classes()) {
    TzrPropertyList rows;
    f.Band->AddObject(c)->GetProperties(rows);
    // The sheet has a fixed frame: the name comes first, the height sits at index 6 and the event
    // row is last. Rows specific to a class belong between those two.
    EXPECT_EQ(rows.back().Key, "onBeforePrint") << c->TypeKey.toStdString();
    EXPECT_EQ(rows[0].Key, "name");
    EXPECT_EQ(rows[6].Key, "height");
  }
}

// ---- Tables ----

TEST(TableCells, DefaultGridText)
{
  // Compared as exact text, so compact spacing and the key order cols, rows, cells are part of the
  // format; a QJsonObject would sort its keys instead. Only settings that differ from the default
  // are written, which is why body cells are just {"text":""} while header cells add bold and
  // fill.
  TzrTableObject t;
  EXPECT_EQ(t.CellsToText(),
            R"({"cols":[30000,30000,30000],"rows":[6000,6000,6000],"cells":[[{"text":"Spalte 1","bold":true,"fill":"#FFE8ECF1"},)"
            R"({"text":"Spalte 2","bold":true,"fill":"#FFE8ECF1"},{"text":"Spalte 3","bold":true,"fill":"#FFE8ECF1"}],)"
            R"([{"text":""},{"text":""},{"text":""}],[{"text":""},{"text":""},{"text":""}]]})");
}

TEST(TableCells, ReadingFillsAndClamps)
{
  // Reading is lenient about single values. Width 500 rises to the minimum of 1000, the string
  // "12000" is taken as a number, and 2.5 and null fall back to 30000. With four columns, a span
  // of 9 starting in column 1 is cut to 4 - 1 = 3, and a span of 0 becomes 1. "x" is no object and
  // gives a default cell; the fifth cell and the second row lie outside the grid and are dropped.
  TzrTableObject t;
  t.CellsFromText(R"({"cols":[500,"12000",2.5,null],"rows":[7000],)"
                  R"("cells":[[{"text":"a","align":"RIGHT","bold":true,"fill":"#80FF0000","span":1},)"
                  R"({"text":"b","span":9},{"text":"c","span":0},"x",{"ignored":1}],[{"text":"surplus"}]]})");
  EXPECT_EQ(t.ColWidths(), (std::vector<TzrLength>{1000, 12000, 30000, 30000}));
  EXPECT_EQ(t.RowHeights(), (std::vector<TzrLength>{7000}));
  EXPECT_EQ(t.GetCell(0, 0).Align, haRight);
  EXPECT_TRUE(t.GetCell(0, 0).Bold);
  EXPECT_EQ(t.GetCell(0, 0).FillColor, 0x80FF0000u);
  EXPECT_EQ(t.GetCell(0, 1).ColSpan, 3);
  EXPECT_EQ(t.GetCell(0, 2).ColSpan, 1);
  EXPECT_EQ(t.GetCell(0, 3), TzrTableCell());
  // Reading a cell outside the grid throws, whereas surplus cells in the text are skipped
  // silently.
  EXPECT_THROW(t.GetCell(1, 0), EzrError);
  // Writing and reading again gives the same grid.
  const QString text = t.CellsToText();
  TzrTableObject u;
  u.CellsFromText(text);
  EXPECT_EQ(u.CellsToText(), text);
  // An independent JSON parser confirms the output where jq is installed; elsewhere this part is
  // left out without failing the test.
  if (FvTestHaveTool("jq")) {
    const TFvToolResult r = FvTestRunTool("jq", {"-c", ".cells[0][1]"}, text.toUtf8());
    EXPECT_EQ(r.Stdout.trimmed(), R"({"text":"b","span":3})");
  }
}

TEST(TableCells, ResizingAndDataRow)
{
  TFixture f;
  auto* t = static_cast<TzrTableObject*>(f.Add("table"));
  t->SetCell(0, 2, TzrTableCell::Create("x"));
  t->CellsFromText(R"({"cols":[30000,30000,45000],"rows":[6000,6000,8000]})");
  ASSERT_TRUE(t->SetProperty("columnCount", "5"));
  // Added columns copy the width of the last one, here 45000, and added rows likewise take the
  // last height of 8000.
  EXPECT_EQ(t->ColWidths(), (std::vector<TzrLength>{30000, 30000, 45000, 45000, 45000}));
  ASSERT_TRUE(t->SetProperty("rowCount", "4"));
  EXPECT_EQ(t->RowHeights().back(), 8000);
  EXPECT_EQ(t->GetCell(3, 4), TzrTableCell());
  // Row 4 is valid only because the table has just grown to four rows. Shrinking to three does not
  // move it to the new last row but resets it to 0.
  ASSERT_TRUE(t->SetProperty("dataRow", "4"));
  ASSERT_TRUE(t->SetProperty("rowCount", "3"));
  EXPECT_EQ(t->DataRow, 0);
  // The direct setters clamp (0 columns to 1, 1000 rows to 200), while SetProperty refuses the
  // same kind of value with a message.
  t->SetColCount(0);
  EXPECT_EQ(t->ColCount(), 1);
  t->SetRowCount(1000);
  EXPECT_EQ(t->RowCount(), 200);
  // Valid for the 200 rows set above. Loading a grid of two rows must apply the same reset as
  // shrinking by hand.
  t->DataRow = 200;
  t->CellsFromText(R"({"cols":[1000],"rows":[1000,1000]})");
  EXPECT_EQ(t->DataRow, 0);
}

// ---- Choices ----

TEST(DataObjectChoices, SourcesAndSubreportPages)
{
  TFixture f;
  f.Report.AddCsvSource("kunden", "/nicht/da.csv");
  f.Report.RegisterDataSource(std::make_shared<TzrMemoryDataSource>("Speicher"));
  auto* t = static_cast<TzrTableObject*>(f.Add("table"));
  t->DataSource = "kunden";
  TzrProperty row = RowOf(*t, "dataSource");
  // The empty choice comes first, then the sources in the order they were added. The selected CSV
  // name then appears a second time, marked as unavailable; the selected memory source further
  // down is not repeated and leaves three entries.
  EXPECT_EQ(row.Options, (QStringList{"", "kunden", "Speicher", "kunden"}));
  EXPECT_EQ(row.OptionCaptions, (QStringList{"(keine)", "kunden", "Speicher", "kunden (nicht verfügbar)"}));
  t->DataSource = "Speicher";
  EXPECT_EQ(RowOf(*t, "dataSource").Options.size(), 3);
  // A table outside any report has no sources to offer, yet its current value stays in the list so
  // that an editor can still show it.
  TzrTableObject free;
  free.DataSource = "x";
  EXPECT_EQ(RowOf(free, "dataSource").OptionCaptions, (QStringList{"(keine)", "x (nicht verfügbar)"}));

  TzrPage* details = f.Report.AddPage("details");
  // Only pages with this flag are offered; "normal" therefore never shows up among the options.
  details->Subreport = true;
  f.Report.AddPage("normal");
  auto* sub = static_cast<TzrSubreportObject*>(f.Add("subreport"));
  ASSERT_TRUE(sub->SetProperty("page", "details"));
  row = RowOf(*sub, "page");
  EXPECT_EQ(row.Options, (QStringList{"", "details"}));
  EXPECT_EQ(row.OptionCaptions, (QStringList{"(keine)", "Unterbericht (details)"}));
  // Renaming does not follow into the subreport: it still refers to "details", which is now listed
  // last as missing beside the renamed page.
  f.Report.RenameElement(details, "anders");
  row = RowOf(*sub, "page");
  EXPECT_EQ(row.Options, (QStringList{"", "anders", "details"}));
  EXPECT_EQ(row.OptionCaptions.last(), "details (fehlt)");
}

// The data objects travel into the render copy with every setting.
TEST(DataObjectChoices, RenderCopyCarriesDataObjects)
{
  TFixture f;
  for (TzrObjectClass c : TzrObjectRegistry::Classes()) f.Band->AddObject(c);
  // The indexes follow registry order (2 barcode, 3 table, 5 chart), and static_cast does not
  // check the type. A changed order would make these casts invalid.
  auto* t = static_cast<TzrTableObject*>(f.Band->GetObject(3));
  t->CellsFromText(R"({"cols":[20000,25000],"rows":[5000],"cells":[[{"text":"Summe","align":"right","span":2}]]})");
  static_cast<TzrChartObject*>(f.Band->GetObject(5))->SetProperty("series3", "[c]");
  static_cast<TzrBarcodeObject*>(f.Band->GetObject(2))->SetProperty("barcodeType", "qr");
  const std::unique_ptr<TzrReport> copy = f.Report.CreateRenderCopy();
  const TzrBand* band = copy->GetPage(0)->GetBand(0);
  // Must stop the test on failure, because the loop uses one index for both bands.
  ASSERT_EQ(band->Count(), f.Band->Count());
  for (int i = 0; i < band->Count(); ++i) {
    EXPECT_EQ(Sheet(*band->GetObject(i)), Sheet(*f.Band->GetObject(i))) << i;
    // The sheet does not name the class, so equal rows alone would not prove that the copy has the
    // same type.
    EXPECT_EQ(band->GetObject(i)->ClassRef(), f.Band->GetObject(i)->ClassRef());
  }
}

}  // namespace
