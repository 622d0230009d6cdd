/*
 * Exercises the elements of a report (pages, bands, text and line objects) mainly through their
 * property sheet, where SetProperty takes texts and GetProperties returns rows with key, value and
 * display. TFixture builds a small report for each test and counts its change notifications. Two
 * tables drive most cases: accepted values must read back in normal form, and refused ones must
 * raise a message and leave the sheet as it was. The remaining tests cover inheritance, band and
 * page rules, watermark images and very large input. Lengths are in thousandths of a millimetre,
 * so 1500 shows as "1,5 mm".
 */
#include "app/report/ombReport.Core.Model.Report.h"

#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// Switches the process-wide default locale for the lifetime of the object and puts the old one
// back at scope end, also when an assertion leaves the test early. Create it before the sheet is
// read, since displays and messages with decimals are compared in German form.
class GermanLocale {
public:
  GermanLocale() : FOld(QLocale()) { QLocale::setDefault(QLocale(QLocale::German)); }
  ~GermanLocale() { QLocale::setDefault(FOld); }

private:
  QLocale FOld;
};

// A report with one page and a band of each kind, holding a text and a line object.
struct TFixture {
  // Page, Master, Text and Line below are plain pointers to elements created through this report
  // and are of use only while it lives.
  TzrReport Report;
  TzrPage* Page = nullptr;
  TzrBand* Master = nullptr;
  TzrTextObject* Text = nullptr;
  TzrLineObject* Line = nullptr;
  // Counts OnChange calls. Tests compare it before and after a step to see whether the step
  // notified.
  int Changes = 0;

  TFixture()
  {
    Page = Report.AddPage();
    Master = Page->AddBand(bkMasterData, 7000);
    Text = Master->AddObject<TzrTextObject>();
    Line = Master->AddObject<TzrLineObject>();
    // Set last, so that building the fixture is not counted. The lambda holds this, so a fixture
    // must not be copied or moved.
    Report.OnChange = [this](TzrReport*) { ++Changes; };
  }
  // Adds a new band on each call and so counts as a change itself. The page places it by kind, not
  // at the end.
  TzrBand* Band(TzrBandKind AKind) { return Page->AddBand(AKind, 5000); }
};

using TPick = std::function<TzrElement*(TFixture&)>;

// The tables hold functions instead of elements because the elements exist only once a test has
// built its fixture. Several of them add the band they return, so call them once per test.
TzrElement* PickText(TFixture& F) { return F.Text; }
TzrElement* PickLine(TFixture& F) { return F.Line; }
TzrElement* PickPage(TFixture& F) { return F.Page; }
TzrElement* PickMaster(TFixture& F) { return F.Master; }
TzrElement* PickGroup(TFixture& F) { return F.Band(bkGroupHeader); }
TzrElement* PickDetail(TFixture& F) { return F.Band(bkDetailData); }
TzrElement* PickDetailHeader(TFixture& F) { return F.Band(bkDetailHeader); }
TzrElement* PickTitle(TFixture& F) { return F.Band(bkReportTitle); }

// A snapshot for before-and-after comparisons. It holds keys and values in row order but leaves
// out the displays.
QString Sheet(const TzrElement& AElement)
{
  TzrPropertyList rows;
  AElement.GetProperties(rows);
  QString text;
  for (const TzrProperty& r : rows) text += r.Key + u'=' + r.Value + u'\n';
  return text;
}

// Returns the message of an EzrError, or a marker if nothing was thrown. Other exceptions pass
// through and fail the test.
QString ErrorOf(const std::function<void()>& AWork)
{
  try {
    AWork();
  } catch (const EzrError& e) {
    return e.Message();
  }
  return QStringLiteral("(no error)");
}

// ---- Round trips ----

struct TRoundTrip {
  const char* Name;
  TPick Pick;
  const char* Key;
  const char* Value;
  // The normal form of the value, which may differ from the input: " 1500 " is stored as "1500"
  // and "RTL" as "rtl".
  const char* Stored;   // the row's value afterwards; null: not checked
  const char* Display;  // the row's display afterwards; null: not checked
};

// Names, links, font families and conditions lose outer blanks, while free text such as text and
// watermarkText keeps them. Several rows sit exactly on a limit: a bottom margin of 272000 on an
// A4 page leaves 297000 - 15000 - 272000 = 10000, the least allowed printable height. A parentBand
// that does not exist is accepted and shown as missing. "7.0" is fine for columns since it is a
// whole number.
const TRoundTrip kRoundTrips[] = {
    {"TextVisible", PickText, "visible", "FALSE", "false", "Nein"},
    {"TextLeftNegative", PickText, "left", "-5000000", "-5000000", nullptr},
    {"TextTopPadded", PickText, "top", " 1500 ", "1500", "1,5 mm"},
    {"TextWidth", PickText, "width", "5000000", "5000000", nullptr},
    {"TextHeight", PickText, "height", "0", "0", nullptr},
    {"TextEvent", PickText, "onBeforePrint", "  Summe_1 ", "Summe_1", nullptr},
    {"TextText", PickText, "text", " Summe ", " Summe ", nullptr},
    {"TextHtml", PickText, "html", "true", "true", "Ja"},
    {"TextWordWrap", PickText, "wordWrap", "false", "false", nullptr},
    {"TextDisplayFormat", PickText, "displayFormat", "#,##0.00", "#,##0.00", nullptr},
    {"TextCanGrow", PickText, "canGrow", "true", "true", nullptr},
    {"TextCanShrink", PickText, "canShrink", "True", "true", nullptr},
    {"TextDirectionUpper", PickText, "textDirection", "RTL", "rtl", "Rechts nach links"},
    {"TextHyperlink", PickText, "hyperlink", " https://example.org ", "https://example.org", nullptr},
    {"TextAnchor", PickText, "anchor", " ziel ", "ziel", nullptr},
    {"TextFontFamily", PickText, "fontFamily", " Arial ", "Arial", nullptr},
    {"TextFontSizeMax", PickText, "fontSize", "400", "400", "400 pt"},
    {"TextFontSizeFraction", PickText, "fontSize", "12.5", "12.5", "12,5 pt"},
    {"TextBold", PickText, "bold", "true", "true", nullptr},
    {"TextItalic", PickText, "italic", "true", "true", nullptr},
    {"TextUnderline", PickText, "underline", "true", "true", nullptr},
    {"TextColorLower", PickText, "color", " #ff112233 ", "#FF112233", nullptr},
    {"TextAlign", PickText, "align", "Justify", "justify", "Blocksatz"},
    {"TextVAlign", PickText, "vAlign", "bottom", "bottom", "Unten"},
    {"TextFill", PickText, "fillColor", "#80FFFF00", "#80FFFF00", nullptr},
    {"TextBorderLeft", PickText, "borderLeft", "true", "true", "Ja"},
    {"TextBorderTop", PickText, "borderTop", "true", "true", "Ja"},
    {"TextBorderRight", PickText, "borderRight", "true", "true", nullptr},
    {"TextBorderBottom", PickText, "borderBottom", "true", "true", nullptr},
    {"TextBorderColor", PickText, "borderColor", "#FF0000FF", "#FF0000FF", nullptr},
    {"TextBorderWidth", PickText, "borderWidth", "10000", "10000", nullptr},
    {"TextBorderStyle", PickText, "borderStyle", "dash", "dash", "Gestrichelt"},
    {"TextPaddingLeft", PickText, "paddingLeft", "100000", "100000", nullptr},
    {"TextPaddingTop", PickText, "paddingTop", "1", "1", nullptr},
    {"TextPaddingRight", PickText, "paddingRight", "2", "2", nullptr},
    {"TextPaddingBottom", PickText, "paddingBottom", "3", "3", nullptr},
    {"TextHighlightsOne", PickText, "highlights", R"([{"condition":"[x] > 1","hide":true}])", nullptr, "1 Regel"},
    {"TextHighlightsNone", PickText, "highlights", "", "", "(keine)"},
    {"LineThickness", PickLine, "thickness", "20000", "20000", nullptr},
    {"LineColor", PickLine, "color", "#FF00FF00", "#FF00FF00", nullptr},
    {"LineStyle", PickLine, "style", "DashDot", "dashDot", "Strich-Punkt"},
    {"LineWidth", PickLine, "width", "12000", "12000", nullptr},
    {"MasterVisible", PickMaster, "visible", "false", "false", nullptr},
    {"MasterHeight", PickMaster, "height", "2000", "2000", "2,0 mm"},
    {"MasterDataSource", PickMaster, "dataSource", " kunden ", "kunden", "kunden (nicht verfügbar)"},
    {"MasterFilter", PickMaster, "filter", " [a] > 1 ", "[a] > 1", nullptr},
    {"MasterSort", PickMaster, "sort", "name", "name", nullptr},
    {"MasterColumnsOne", PickMaster, "columns", "1", "1", "1"},
    {"MasterColumnsFifty", PickMaster, "columns", "50", "50", nullptr},
    {"MasterColumnsWholeDecimal", PickMaster, "columns", "7.0", "7", nullptr},
    {"MasterColumnWidth", PickMaster, "columnWidth", "60000", "60000", nullptr},
    {"MasterColumnGap", PickMaster, "columnGap", "5000", "5000", nullptr},
    {"MasterStartNewPage", PickMaster, "startNewPage", "true", "true", nullptr},
    {"MasterAllowSplit", PickMaster, "allowSplit", "true", "true", nullptr},
    {"MasterBeforePrint", PickMaster, "onBeforePrint", "Vorher", "Vorher", nullptr},
    {"MasterAfterPrint", PickMaster, "onAfterPrint", "Nachher", "Nachher", nullptr},
    {"DetailParent", PickDetail, "parentBand", " band_1 ", "band_1", "Daten (band_1)"},
    {"DetailParentMissing", PickDetail, "parentBand", "weg", "weg", "weg (fehlt)"},
    {"DetailFilter", PickDetail, "filter", "[id] = [kunde]", "[id] = [kunde]", nullptr},
    {"GroupKeepTogether", PickGroup, "keepTogether", "true", "true", nullptr},
    {"GroupKeepWithData", PickGroup, "keepWithData", "false", "false", nullptr},
    {"GroupCondition", PickGroup, "condition", " [land] ", "[land]", nullptr},
    {"DetailHeaderKeepWithData", PickDetailHeader, "keepWithData", "false", "false", nullptr},
    {"BandKindCaseInsensitive", PickTitle, "kind", "REPORTSUMMARY", "reportSummary", nullptr},
    {"PagePaperUpper", PickPage, "paper", "LETTER", "letter", nullptr},
    {"PageCustom", PickPage, "paper", "Custom", "custom", "Benutzerdefiniert"},
    {"PageOrientation", PickPage, "orientation", "landscape", "landscape", "Querformat"},
    {"PageWidth", PickPage, "width", "200000", "200000", nullptr},
    {"PageHeight", PickPage, "height", "250000", "250000", nullptr},
    {"PageMarginLeft", PickPage, "marginLeft", "0", "0", nullptr},
    {"PageMarginTop", PickPage, "marginTop", "20000", "20000", nullptr},
    {"PageMarginRight", PickPage, "marginRight", "100000", "100000", nullptr},
    {"PageMarginBottom", PickPage, "marginBottom", "272000", "272000", nullptr},
    {"PageSubreport", PickPage, "subreport", "true", "true", nullptr},
    {"PageWatermarkText", PickPage, "watermarkText", " ENTWURF ", " ENTWURF ", nullptr},
    {"PageWatermarkFontSize", PickPage, "watermarkFontSize", "4", "4", "4 pt"},
    {"PageWatermarkColor", PickPage, "watermarkColor", "#40000000", "#40000000", nullptr},
    {"PageWatermarkAngle", PickPage, "watermarkAngle", "-90", "-90", "-90 °"},
    {"PageWatermarkOpacity", PickPage, "watermarkOpacity", "100", "100", "100 %"},
    {"PageWatermarkFront", PickPage, "watermarkFront", "true", "true", nullptr},
    {"PageWatermarkNoImage", PickPage, "watermarkImage", "   ", "", "(keines)"},
};

class ElementRoundTrip : public testing::TestWithParam<TRoundTrip> {};

TEST_P(ElementRoundTrip, ValueReadsBack)
{
  GermanLocale german;
  const TRoundTrip& c = GetParam();
  TFixture f;
  TzrElement* e = c.Pick(f);
  ASSERT_TRUE(e->SetProperty(c.Key, QString::fromUtf8(c.Value)));
  TzrPropertyList rows;
  e->GetProperties(rows);
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const TzrProperty& r) { return r.Key == c.Key; });
  // Stops the test if the key has no row, because row is dereferenced below.
  ASSERT_NE(row, rows.end());
  if (c.Stored) {
    EXPECT_EQ(row->Value, QString::fromUtf8(c.Stored));
  }
  if (c.Display) {
    EXPECT_EQ(row->Display, QString::fromUtf8(c.Display));
  }
  // Setting what the sheet shows again changes nothing.
  const QString before = Sheet(*e);
  // The value a row shows must itself be valid input and already in normal form. For rows without
  // a Stored text, such as the highlights rule, this is the check on the value.
  ASSERT_TRUE(e->SetProperty(c.Key, row->Value));
  EXPECT_EQ(Sheet(*e), before);
}

INSTANTIATE_TEST_SUITE_P(Model, ElementRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- Refusals ----

struct TRefusal {
  const char* Name;
  TPick Pick;
  const char* Key;
  // A std::string and not a literal pointer, because some rows build their value, such as 10000
  // nested brackets or a megabyte of letters.
  std::string Value;
  // Null means that some EzrError is expected but its wording is not fixed.
  const char* Message;
};

// Limits are tried one step outside. A right margin of 185001 leaves 210000 - 15000 - 185001 =
// 9999, one below the minimum. The largest int64 as top margin would overflow if simply added to
// the bottom margin, yet must give the ordinary message. "page_1" is refused as an object name
// since names are unique across the whole report, pages included. The font size of the watermark
// has no row here: its refusal does change the value, see WatermarkFontSizeIsClampedWhenRefused.
const TRefusal kRefusals[] = {
    {"TextWidthNegative", PickText, "width", "-1", "Breite: erlaubt sind 0,0 mm bis 5000,0 mm."},
    {"TextLeftBeyond", PickText, "left", "-5000001", "Links: erlaubt sind -5000,0 mm bis 5000,0 mm."},
    {"TextTopDecimal", PickText, "top", "1500.0", "Oben: \"1500.0\" ist keine gültige Länge."},
    {"TextVisibleJa", PickText, "visible", "Ja", "Sichtbar: \"Ja\" ist kein Ja/Nein-Wert."},
    {"TextEvent", PickText, "onBeforePrint", "1abc", "Vor der Ausgabe: \"1abc\" ist kein gültiger Routinenname."},
    {"TextFontSizeAbove", PickText, "fontSize", "400.5", "Schriftgröße: erlaubt sind 1 bis 400 pt."},
    {"TextFontSizeBelow", PickText, "fontSize", "0.5", "Schriftgröße: erlaubt sind 1 bis 400 pt."},
    {"TextFontSizeComma", PickText, "fontSize", "12,5", "Schriftgröße: \"12,5\" ist keine gültige Zahl."},
    {"TextDirection", PickText, "textDirection", "auto", "Textrichtung: unbekannter Wert \"auto\"."},
    {"TextBorderTopJa", PickText, "borderTop", "ja", "Rahmen Oben: \"ja\" ist kein Ja/Nein-Wert."},
    {"TextFontBlank", PickText, "fontFamily", "   ", "Schriftart: bitte eine Schrift angeben."},
    {"TextColor", PickText, "color", "red", "Schriftfarbe: \"red\" ist keine gültige Farbe (#AARRGGBB)."},
    {"TextAlign", PickText, "align", "middle", "Ausrichtung: unbekannter Wert \"middle\"."},
    {"TextVAlign", PickText, "vAlign", "middle", "Senkrechte Ausrichtung: unbekannter Wert \"middle\"."},
    {"TextFill", PickText, "fillColor", "#12", "Hintergrund: \"#12\" ist keine gültige Farbe (#AARRGGBB)."},
    {"TextBorderColor", PickText, "borderColor", "x", "Rahmenfarbe: \"x\" ist keine gültige Farbe (#AARRGGBB)."},
    {"TextBorderWidth", PickText, "borderWidth", "10001", "Rahmenstärke: erlaubt sind 0,0 mm bis 10,0 mm."},
    {"TextBorderStyle", PickText, "borderStyle", "wavy", "Rahmenstil: unbekannter Linienstil \"wavy\"."},
    {"TextPadding", PickText, "paddingLeft", "100001", "Innenabstand links: erlaubt sind 0,0 mm bis 100,0 mm."},
    {"TextPaddingBottom", PickText, "paddingBottom", "-1", "Innenabstand unten: erlaubt sind 0,0 mm bis 100,0 mm."},
    {"TextHighlightsBad", PickText, "highlights", "{", nullptr},
    {"TextHighlightsDeep", PickText, "highlights", std::string(10000, '[') + std::string(10000, ']'), nullptr},
    {"TextHugeName", PickText, "name", std::string(1 << 20, 'a'), nullptr},
    {"LineThickness", PickLine, "thickness", "20001", "Linienstärke: erlaubt sind 0,0 mm bis 20,0 mm."},
    {"LineColor", PickLine, "color", "#GG000000", "Linienfarbe: \"#GG000000\" ist keine gültige Farbe (#AARRGGBB)."},
    {"LineStyle", PickLine, "style", "zigzag", "Linienstil: unbekannter Linienstil \"zigzag\"."},
    {"BandKind", PickMaster, "kind", "footer", "Bandart: unbekannter Wert \"footer\"."},
    {"BandHeight", PickMaster, "height", "1999", "Bandhöhe: erlaubt sind 2,0 mm bis 5000,0 mm."},
    {"BandColumnsZero", PickMaster, "columns", "0", "Spalten: erlaubt sind 1 bis 50."},
    {"BandColumnsAbove", PickMaster, "columns", "51", "Spalten: erlaubt sind 1 bis 50."},
    {"BandColumnsFraction", PickMaster, "columns", "2.5", "Spalten: erlaubt sind 1 bis 50."},
    {"BandColumnWidth", PickMaster, "columnWidth", "-1", "Spaltenbreite: erlaubt sind 0,0 mm bis 5000,0 mm."},
    {"BandColumnGap", PickMaster, "columnGap", "5000001", "Spaltenabstand: erlaubt sind 0,0 mm bis 5000,0 mm."},
    {"BandStartNewPage", PickMaster, "startNewPage", "1", "Neue Seite davor: \"1\" ist kein Ja/Nein-Wert."},
    {"BandAfterPrint", PickMaster, "onAfterPrint", "a-b", "Nach der Ausgabe: \"a-b\" ist kein gültiger Routinenname."},
    {"GroupKeepTogether", PickGroup, "keepTogether", "yes", "Gruppe zusammenhalten: \"yes\" ist kein Ja/Nein-Wert."},
    {"PagePaper", PickPage, "paper", "b7", "Unbekanntes Papierformat \"b7\"."},
    {"PageOrientation", PickPage, "orientation", "upright", "Ausrichtung: unbekannter Wert \"upright\"."},
    {"PageWidthSmall", PickPage, "width", "9999", "Seitengröße: erlaubt sind 10,0 mm bis 5000,0 mm."},
    {"PageWidthMargins", PickPage, "width", "30000", "Seitengröße zu klein für die eingestellten Ränder."},
    {"PageHeightText", PickPage, "height", "A4", "Seitenhöhe: \"A4\" ist keine gültige Länge."},
    {"PageMarginNegative", PickPage, "marginLeft", "-1", "Ränder dürfen nicht negativ sein."},
    {"PageMarginsNoArea", PickPage, "marginRight", "185001",
     "Ränder zu groß: der Druckbereich muss mindestens 10 mm breit und hoch bleiben."},
    {"PageMarginHuge", PickPage, "marginTop", "9223372036854775807",
     "Ränder zu groß: der Druckbereich muss mindestens 10 mm breit und hoch bleiben."},
    {"PageSubreport", PickPage, "subreport", "ja", "Unterbericht: \"ja\" ist kein Ja/Nein-Wert."},
    {"PageAngle", PickPage, "watermarkAngle", "91", "Wasserzeichen, Winkel: erlaubt sind -90 bis 90 Grad."},
    {"PageOpacity", PickPage, "watermarkOpacity", "-0.5", "Wasserzeichen, Deckkraft: erlaubt sind 0 bis 100 %."},
    {"PageWatermarkColor", PickPage, "watermarkColor", "#1", "Wasserzeichen, Farbe: \"#1\" ist keine gültige Farbe (#AARRGGBB)."},
    {"PageWatermarkFront", PickPage, "watermarkFront", "x", "Wasserzeichen vor dem Inhalt: \"x\" ist kein Ja/Nein-Wert."},
    {"PageWatermarkPlainText", PickPage, "watermarkImage", "SGFsbG8gV2VsdCwgZGFzIGlzdCBUZXh0",
     "Wasserzeichen: unbekanntes Bildformat (PNG, JPEG, GIF, BMP, WebP, SVG)."},
    {"PageWatermarkNotBase64", PickPage, "watermarkImage", "***", "Wasserzeichen: das Bild ist kein gültiges Base64."},
    {"ElementNameUpper", PickText, "name", "Text", nullptr},
    {"ElementNameTaken", PickText, "name", "page_1", "Der Name \"page_1\" ist im Report bereits vergeben."},
};

class ElementRefusal : public testing::TestWithParam<TRefusal> {};

TEST_P(ElementRefusal, MessageAndNothingChanged)
{
  GermanLocale german;
  const TRefusal& c = GetParam();
  TFixture f;
  TzrElement* e = c.Pick(f);
  const QString before = Sheet(*e);
  // Taken after Pick, because picking a group band adds it and raises the counter.
  const int changes = f.Changes;
  const QString message = ErrorOf([&] { e->SetProperty(c.Key, QString::fromStdString(c.Value)); });
  if (c.Message) {
    EXPECT_EQ(message, QString::fromUtf8(c.Message));
  } else {
    EXPECT_NE(message, "(no error)");
  }
  EXPECT_EQ(Sheet(*e), before);
  // A refused value must not notify either, or listeners would treat the report as modified.
  EXPECT_EQ(f.Changes, changes);
}

INSTANTIATE_TEST_SUITE_P(Model, ElementRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- Elements and inheritance ----

TEST(ReportElements, RowsOfANewTextObjectInOrder)
{
  GermanLocale german;
  TFixture f;
  TzrPropertyList rows;
  f.Text->GetProperties(rows);
  QStringList keys;
  for (const TzrProperty& r : rows) keys << r.Key;
  // The order of the rows is fixed here, so a new property has to be entered at its place in this
  // list.
  EXPECT_EQ(keys.join(u','),
            "name,type,visible,left,top,width,height,text,html,wordWrap,displayFormat,canGrow,canShrink,textDirection,"
            "hyperlink,anchor,fontFamily,fontSize,bold,italic,underline,color,align,vAlign,fillColor,borderLeft,borderTop,"
            "borderRight,borderBottom,borderColor,borderWidth,borderStyle,paddingLeft,paddingTop,paddingRight,paddingBottom,"
            "highlights,onBeforePrint");
  EXPECT_EQ(f.Text->GetPropertyValue("type"), "Textfeld");
  EXPECT_EQ(f.Text->GetPropertyValue("fontFamily"), "Roboto");
  EXPECT_EQ(f.Text->GetPropertyValue("fontSize"), "10");
  EXPECT_EQ(f.Text->GetPropertyValue("color"), "#FF000000");
  // Alpha 00 makes the default background fully transparent; the white behind it does not show.
  EXPECT_EQ(f.Text->GetPropertyValue("fillColor"), "#00FFFFFF");
  EXPECT_EQ(f.Text->GetPropertyValue("vAlign"), "center");
  EXPECT_EQ(f.Text->GetPropertyValue("borderWidth"), "200");
  EXPECT_EQ(f.Text->GetPropertyValue("highlights"), "");
  EXPECT_EQ(f.Text->GetPropertyValue("width"), "40000");
  EXPECT_EQ(f.Text->GetPropertyValue("height"), "6000");
  EXPECT_EQ(f.Line->GetPropertyValue("thickness"), "300");
  EXPECT_EQ(f.Line->GetPropertyValue("type"), "Linie");
  // The display text is the name alone until the object has a text, which is then appended after a
  // colon.
  EXPECT_EQ(f.Text->DisplayText(), "text_1");
  f.Text->SetText("Summe");
  EXPECT_EQ(f.Text->DisplayText(), "text_1: Summe");
  EXPECT_EQ(f.Text->StoredExtKeys(), QStringList{"highlights"});
  EXPECT_TRUE(f.Line->StoredExtKeys().isEmpty());
}

TEST(ReportElements, InheritanceListsAndResetsOverrides)
{
  TFixture f;
  TzrKeyValueList overrides;
  // Preset so that the check below proves that a failed lookup empties the result instead of
  // leaving it untouched.
  QString base = "x";
  EXPECT_FALSE(f.Text->IsInherited());
  EXPECT_FALSE(f.Text->BaseValue("fontSize", base));
  EXPECT_EQ(base, "");
  EXPECT_FALSE(f.Text->IsOverridden("fontSize"));
  EXPECT_FALSE(f.Text->ResetToBase("fontSize"));
  f.Text->GetOverrides(overrides);
  EXPECT_TRUE(overrides.empty());

  // Takes the present property values as the base, here fontSize 10. Later changes are measured
  // against it. Name and type are not part of the base and cannot be reset.
  f.Text->MarkInherited();
  EXPECT_TRUE(f.Text->IsInherited());
  EXPECT_FALSE(f.Text->BaseValue("name", base));
  EXPECT_FALSE(f.Text->BaseValue("type", base));
  ASSERT_TRUE(f.Text->SetProperty("fontSize", "12"));
  EXPECT_TRUE(f.Text->IsOverridden("fontSize"));
  f.Text->GetOverrides(overrides);
  ASSERT_EQ(overrides.size(), 1u);
  EXPECT_EQ(overrides[0], std::make_pair(QString("fontSize"), QString("12")));
  // Writes the base value back, so the size returns from 12 to 10 and the override is gone.
  EXPECT_TRUE(f.Text->ResetToBase("fontSize"));
  EXPECT_EQ(f.Text->FontSize, 10);
  EXPECT_FALSE(f.Text->IsOverridden("fontSize"));
  EXPECT_FALSE(f.Text->ResetToBase("name"));

  // A row that appears after the snapshot counts as an override, but is not "overridden".
  f.Master->SetKind(bkPageFooter);
  f.Master->MarkInherited();
  f.Master->SetKind(bkMasterData);
  f.Master->GetOverrides(overrides);
  QStringList keys;
  for (const auto& [k, v] : overrides) keys << k;
  EXPECT_TRUE(keys.contains("dataSource"));
  EXPECT_TRUE(keys.contains("kind"));
  EXPECT_FALSE(f.Master->IsOverridden("dataSource"));

  f.Text->ClearInheritance();
  EXPECT_FALSE(f.Text->IsInherited());
}

TEST(ReportElements, NamesOfInheritedAndFreeElements)
{
  TFixture f;
  f.Text->MarkInherited();
  const int before = f.Changes;
  // The blanks are trimmed before the comparison, so this counts as the present name. It is
  // accepted although the element is inherited, and nothing is notified.
  EXPECT_TRUE(f.Text->SetProperty("name", "  text_1  "));
  EXPECT_EQ(f.Changes, before);  // the same name
  EXPECT_EQ(ErrorOf([&] { f.Text->SetProperty("name", "summe"); }),
            "\"text_1\" ist aus dem Basisbericht geerbt: der Name verbindet es mit dem Basisbericht und kann nicht "
            "geändert werden.");
  EXPECT_TRUE(f.Line->SetProperty("name", " trenner "));
  EXPECT_EQ(f.Line->Name(), "trenner");
  // A key that cannot be set gives false, not an exception. That goes for the read-only type as
  // well as for "Name", since keys are case-sensitive.
  EXPECT_FALSE(f.Line->SetProperty("type", "Textfeld"));
  EXPECT_FALSE(f.Line->SetProperty("Name", "x"));
  // An element outside a report has no place where the uniqueness of its name could be checked, so
  // renaming it is an error.
  TzrLineObject free;
  EXPECT_EQ(ErrorOf([&] { free.SetProperty("name", "x"); }), "Das Element gehört zu keinem Report.");
  // SetBounds raises negative sizes to 0, whereas SetProperty refuses them with a message.
  free.SetBounds(1, 2, -1, -5);
  EXPECT_EQ(free.Width(), 0);
  EXPECT_EQ(free.Height(), 0);
  // A key without a row on this kind of band reads as an empty text.
  EXPECT_EQ(f.Master->GetPropertyValue("condition"), "");
}

TEST(ReportElements, AssignPropertiesTakesWhatTheTargetKnows)
{
  TFixture f;
  f.Line->SetBounds(1000, 2000, 3000, 4000);
  ASSERT_TRUE(f.Line->SetProperty("visible", "false"));
  ASSERT_TRUE(f.Line->SetProperty("onBeforePrint", "Vorher"));
  ASSERT_TRUE(f.Line->SetProperty("color", "#FF123456"));
  ASSERT_TRUE(f.Line->SetProperty("thickness", "900"));
  // Copies by key from a line to a text: bounds, visibility, event and colour exist on both and
  // are taken over, while the thickness has no counterpart and is dropped. The name stays, as it
  // must be unique in the report.
  f.Text->AssignProperties(*f.Line);
  EXPECT_EQ(f.Text->Left(), 1000);
  EXPECT_EQ(f.Text->Top(), 2000);
  EXPECT_EQ(f.Text->Width(), 3000);
  EXPECT_EQ(f.Text->Height(), 4000);
  EXPECT_FALSE(f.Text->Visible());
  EXPECT_EQ(f.Text->OnBeforePrint(), "Vorher");
  EXPECT_EQ(f.Text->Color, 0xFF123456u);
  EXPECT_EQ(f.Text->Name(), "text_1");
}

// ---- Bands ----

TEST(ReportBands, KindChangeResetsOptionsAndMovesTheBand)
{
  TFixture f;
  // Added before the title on purpose. The order checked below comes from the kinds and not from
  // the order of adding.
  TzrBand* summary = f.Band(bkReportSummary);
  TzrBand* title = f.Band(bkReportTitle);
  // Only the first entry spells out std::pair, from which the element type of the list is deduced.
  // The loop gives all options a non-default value, so that the reset below can be seen.
  for (const auto& [k, v] : {std::pair{"dataSource", "kunden"}, {"filter", "[a]>1"}, {"sort", "name"}, {"columns", "3"},
                             {"columnWidth", "50000"}, {"columnGap", "2000"}, {"startNewPage", "true"}, {"allowSplit", "true"}})
    ASSERT_TRUE(f.Master->SetProperty(k, v));
  EXPECT_EQ(f.Master->DisplayText(), "Daten (band_1) · kunden");
  // A page footer has no rows for these options. They are set back to their defaults, since values
  // left behind would be invisible in the sheet but still stored.
  ASSERT_TRUE(f.Master->SetProperty("kind", "pageFooter"));
  EXPECT_EQ(f.Master->DataSource, "");
  EXPECT_EQ(f.Master->Filter, "");
  EXPECT_EQ(f.Master->Sort, "");
  EXPECT_EQ(f.Master->Columns, 1);
  EXPECT_EQ(f.Master->ColumnWidth, 0);
  EXPECT_EQ(f.Master->ColumnGap, 0);
  EXPECT_FALSE(f.Master->StartNewPage);
  EXPECT_FALSE(f.Master->AllowSplit);
  ASSERT_EQ(f.Page->Count(), 3);
  EXPECT_EQ(f.Page->GetBand(0), title);
  EXPECT_EQ(f.Page->GetBand(1), f.Master);
  EXPECT_EQ(f.Page->GetBand(2), summary);
  const int changes = f.Changes;
  // Setting the kind the band already has returns without a notification.
  f.Master->SetKind(bkPageFooter);
  EXPECT_EQ(f.Changes, changes);
  EXPECT_FALSE(f.Master->SetProperty("dataSource", "x"));
  EXPECT_EQ(f.Master->GetPropertyValue("dataSource"), "");
}

TEST(ReportBands, SheetDependsOnTheKind)
{
  TFixture f;
  const auto keys = [](const TzrBand* B) {
    TzrPropertyList rows;
    B->GetProperties(rows);
    QStringList k;
    for (const TzrProperty& r : rows) k << r.Key;
    return k.join(u',');
  };
  // Each kind has its own rows: the group header alone shows condition and keepTogether, the data
  // band the source and column rows, and the page header not even the page break options. A key
  // missing from the list is refused by SetProperty with false.
  TzrBand* group = f.Band(bkGroupHeader);
  EXPECT_EQ(keys(group),
            "name,type,kind,visible,height,keepTogether,keepWithData,condition,startNewPage,allowSplit,onBeforePrint,"
            "onAfterPrint,objects");
  EXPECT_EQ(keys(f.Master),
            "name,type,kind,visible,height,dataSource,filter,sort,columns,columnWidth,columnGap,startNewPage,allowSplit,"
            "onBeforePrint,onAfterPrint,objects");
  EXPECT_EQ(keys(f.Band(bkPageHeader)), "name,type,kind,visible,height,onBeforePrint,onAfterPrint,objects");
  EXPECT_EQ(keys(f.Band(bkDetailFooter)),
            "name,type,kind,visible,height,parentBand,startNewPage,allowSplit,onBeforePrint,onAfterPrint,objects");
  EXPECT_FALSE(group->SetProperty("dataSource", "kunden"));
  EXPECT_EQ(f.Master->GetPropertyValue("objects"), "2");
}

TEST(ReportBands, DataSourceAndParentOptions)
{
  TFixture f;
  f.Report.AddCsvSource("kunden", "/nicht/da.csv");
  f.Report.AddSqlSource("Artikel", "db", "select 1");
  TzrPropertyList rows;
  f.Master->DataSource = "alt";
  f.Master->GetProperties(rows);
  // Index 5 follows from the row order of a data band: name, type, kind, visible, height,
  // dataSource. The check on the key guards against a shift.
  const TzrProperty& ds = rows[5];
  ASSERT_EQ(ds.Key, "dataSource");
  // The sources appear sorted by name, not in the order of adding. The current value "alt" names
  // no source but is appended and marked, so that the choice list can still show what is set. The
  // CSV path does not have to exist for this.
  EXPECT_EQ(ds.Options, (QStringList{"", "Artikel", "kunden", "alt"}));
  EXPECT_EQ(ds.OptionCaptions, (QStringList{"(keine – einmal ausgeben)", "Artikel", "kunden", "alt (nicht verfügbar)"}));

  TzrBand* detail = f.Band(bkDetailData);
  TzrBand* detail2 = f.Band(bkDetailData);
  TzrBand* header = f.Band(bkDetailHeader);
  f.Band(bkGroupHeader);
  // Returns the choices of the parentBand row and, if asked, their captions. "(none)" means that
  // the band has no such row.
  const auto options = [](TzrBand* B, QStringList* ACaptions = nullptr) {
    TzrPropertyList r;
    B->GetProperties(r);
    for (const TzrProperty& p : r) {
      if (p.Key != u"parentBand") continue;
      if (ACaptions) *ACaptions = p.OptionCaptions;
      return p.Options;
    }
    return QStringList{"(none)"};
  };
  QStringList captions;
  // A detail band may hang on the data band or on another detail band but never on itself, so its
  // own name is absent.
  EXPECT_EQ(options(detail, &captions), (QStringList{"", "band_1", detail2->Name()}));
  EXPECT_EQ(captions[0], "(treibendes Datenband)");
  // A detail header belongs to detail bands only, so band_1 is not offered. The empty choice has a
  // different meaning here too, as its caption shows.
  EXPECT_EQ(options(header, &captions), (QStringList{"", detail->Name(), detail2->Name()}));
  EXPECT_EQ(captions[0], "(erstes Detailband)");
  EXPECT_EQ(captions[1], "Detaildaten (" + detail->Name() + ")");
}

TEST(ReportBands, ObjectsAddMoveDuplicateRemove)
{
  TFixture f;
  TzrBand* other = f.Band(bkReportSummary);
  // The text is already first. A move past either end returns false and leaves the order alone.
  EXPECT_FALSE(f.Master->MoveObject(f.Text, -1));
  EXPECT_TRUE(f.Master->MoveObject(f.Text, 1));
  EXPECT_EQ(f.Master->GetObject(1), f.Text);
  EXPECT_FALSE(f.Master->MoveObject(f.Text, 1));
  f.Text->SetBounds(5000, 6000, 30000, 7000);
  ASSERT_TRUE(f.Text->SetProperty("fontSize", "14"));
  const int changes = f.Changes;
  // The second argument shifts the copy to the right and down: 5000 becomes 7000 and 6000 becomes
  // 8000, with the size unchanged. The copy has the type of its source, on which the cast relies,
  // and gets the next free name.
  auto* copy = static_cast<TzrTextObject*>(f.Master->DuplicateObject(f.Text, 2000));
  // Duplicating notifies exactly twice, so listeners must cope with more than one call per action.
  EXPECT_EQ(f.Changes, changes + 2);
  EXPECT_EQ(copy->Name(), "text_2");
  EXPECT_EQ(copy->Left(), 7000);
  EXPECT_EQ(copy->Top(), 8000);
  EXPECT_EQ(copy->Width(), 30000);
  EXPECT_EQ(copy->Height(), 7000);
  EXPECT_EQ(copy->FontSize, 14);
  EXPECT_EQ(f.Master->Count(), 3);
  // The text belongs to another band, so the call has no effect.
  other->RemoveObject(f.Text);
  EXPECT_EQ(f.Master->Count(), 3);
  // Do not use copy after this line; the band has let go of the object.
  f.Master->RemoveObject(copy);
  EXPECT_EQ(f.Master->Count(), 2);
  EXPECT_THROW(f.Master->GetObject(2), EzrError);
  EXPECT_THROW(f.Master->GetObject(-1), EzrError);
  // The name breaks the naming rule. The count below proves that no half-made object stays behind
  // in the band.
  EXPECT_THROW(f.Master->AddObject<TzrTextObject>("Kaputt"), EzrError);
  EXPECT_EQ(f.Master->Count(), 2);
  TzrBand free;
  EXPECT_EQ(ErrorOf([&] { free.AddObject<TzrTextObject>(); }), "Das Band gehört zu keinem Report.");
  // SetHeight raises a value below the minimum to 2000, while the same 1999 given as a property
  // text is refused.
  f.Master->SetHeight(1999);
  EXPECT_EQ(f.Master->Height(), 2000);
}

// ---- Pages ----

TEST(ReportPages, PaperOrientationAndSize)
{
  GermanLocale german;
  TFixture f;
  TzrPage* p = f.Page;
  // A4 is 210000 wide, less 15000 on either side.
  EXPECT_EQ(p->ContentWidth(), 180000);
  EXPECT_EQ(p->DisplayText(), "Seite (page_1, A4 Hochformat)");
  ASSERT_TRUE(p->SetProperty("orientation", "landscape"));
  EXPECT_EQ(p->Width(), 297000);
  EXPECT_EQ(p->Height(), 210000);
  EXPECT_EQ(p->Paper(), "a4");
  ASSERT_TRUE(p->SetProperty("orientation", "portrait"));
  EXPECT_EQ(p->Width(), 210000);
  // Both sides are 400 off A4. The page still counts as a4, so small deviations in size do not
  // turn it into a custom format.
  p->SetSize(297400, 209600);
  EXPECT_EQ(p->Paper(), "a4");
  EXPECT_EQ(p->Orientation(), orLandscape);
  // A square gives no hint of its orientation, so the landscape set before remains.
  p->SetSize(200000, 200000);
  EXPECT_EQ(p->Paper(), "custom");
  EXPECT_EQ(p->Orientation(), orLandscape);
  EXPECT_EQ(p->DisplayText(), "Seite (page_1, 200 × 200 mm Querformat)");
  EXPECT_EQ(p->GetPropertyValue("contentSize"), "170 × 170 mm");
  // Choosing a paper keeps the orientation, which is why the longer side of Letter becomes the
  // width.
  ASSERT_TRUE(p->SetProperty("paper", "LETTER"));
  EXPECT_EQ(p->Width(), 279400);
  EXPECT_EQ(p->Height(), 215900);
  ASSERT_TRUE(p->SetProperty("orientation", "portrait"));
  EXPECT_EQ(p->Paper(), "letter");
  EXPECT_EQ(p->Width(), 215900);
  p->Subreport = true;
  EXPECT_EQ(p->DisplayText(), "Unterbericht (page_1)");
}

TEST(ReportPages, MarginsLeaveAPrintableArea)
{
  TFixture f;
  TzrPage* p = f.Page;
  // 210000 - 2 * 100000 leaves exactly the smallest printable width of 10000. One more on the left
  // is refused.
  p->SetMargins(100000, 15000, 100000, 15000);
  EXPECT_EQ(p->ContentWidth(), 10000);
  EXPECT_THROW(p->SetMargins(100001, 15000, 100000, 15000), EzrError);
  EXPECT_EQ(ErrorOf([&] { p->SetMargins(-1, 0, 0, 0); }), "Ränder dürfen nicht negativ sein.");
  p->SetMargins(15000, 15000, 15000, 15000);
  // A width of 30000 would be used up by the two margins of 15000. The old size must survive the
  // refusal.
  EXPECT_EQ(ErrorOf([&] { p->SetSize(30000, 297000); }), "Seitengröße zu klein für die eingestellten Ränder.");
  EXPECT_EQ(p->Width(), 210000);
}

TEST(ReportPages, WatermarkFontSizeIsClampedWhenRefused)
{
  TFixture f;
  EXPECT_EQ(ErrorOf([&] { f.Page->SetProperty("watermarkFontSize", "500"); }),
            "Wasserzeichen, Schriftgröße: erlaubt sind 4 bis 400 pt.");
  // Despite the error the size has changed, to the nearest limit. Code that catches the error has
  // to read the value again. The angle below behaves like other properties and keeps its old
  // value.
  EXPECT_EQ(f.Page->WatermarkFontSize, 400);
  EXPECT_THROW(f.Page->SetProperty("watermarkAngle", "91"), EzrError);
  EXPECT_EQ(f.Page->WatermarkAngle, 45);
}

TEST(ReportPages, WatermarkImages)
{
  TFixture f;
  TzrPage* p = f.Page;
  const QString dir = FvTestTempDir();
  // The explicit length fixes the data to the eight signature bytes. The 2000 letters after them
  // are no image data, so recognition here rests on the signature. The total of 2008 bytes shows
  // as 2 KB.
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  png += QByteArray(2000, 'x');
  ASSERT_TRUE(p->SetProperty("watermarkImage", QString::fromLatin1(png.toBase64())));
  EXPECT_EQ(p->WatermarkImage, png);
  TzrPropertyList rows;
  p->GetProperties(rows);
  const auto row = std::find_if(rows.begin(), rows.end(), [](const TzrProperty& r) { return r.Key == u"watermarkImage"; });
  EXPECT_EQ(row->Display, "PNG, 2 KB");
  EXPECT_EQ(row->Value, QString::fromLatin1(png.toBase64()));
  if (FvTestHaveTool("base64")) {
    // Decodes the row with an independent tool, so that an error shared by our own encoding and
    // decoding would be noticed.
    const TFvToolResult r = FvTestRunTool("base64", {"-d"}, row->Value.toLatin1());
    EXPECT_EQ(r.Stdout, png);
  }
  EXPECT_TRUE(p->HasWatermark());
  // A blank value removes the image. Likewise, a text of blanks does not count as a watermark.
  ASSERT_TRUE(p->SetProperty("watermarkImage", " "));
  EXPECT_FALSE(p->HasWatermark());
  p->WatermarkText = "  ";
  EXPECT_FALSE(p->HasWatermark());
  p->WatermarkText = "ENTWURF";
  EXPECT_TRUE(p->HasWatermark());

  const QString file = dir + "/mark.png";
  ASSERT_TRUE(FvTestWriteFile(file, png));
  // With the prefix "file:" the value is a path whose content is loaded into the property, instead
  // of Base64 text.
  ASSERT_TRUE(p->SetProperty("watermarkImage", "file:" + file));
  EXPECT_EQ(p->WatermarkImage, png);

  // Nothing but a regular file within the cap is read; a FIFO would block a plain read.
  const QString fifo = dir + "/mark.fifo";
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  const QString big = dir + "/big.png";
  {
    QFile out(big);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(png);
    // Brings the file to one byte over the cap without writing that much. It starts with a valid
    // signature, so the size is what must cause the refusal.
    ASSERT_TRUE(out.resize(kZrMaxImageFileBytes + 1));
  }
  // The directory and /dev/zero can be opened but are not regular files, and the latter would
  // never end. After each failure the image loaded before must still be there.
  for (const QString& bad : {fifo, dir, big, dir + "/missing.png", QStringLiteral("/dev/zero")}) {
    EXPECT_THROW(p->SetProperty("watermarkImage", "file:" + bad), EzrError) << bad.toStdString();
    EXPECT_EQ(p->WatermarkImage, png);
  }
}

TEST(ReportPages, BandsKeepKindOrder)
{
  TFixture f;
  TzrPage* p = f.Page;
  TzrBand* title = p->AddBand(bkReportTitle, 1000, "titel");
  // AddBand raises the height of 1000 to the minimum of 2000 instead of failing.
  EXPECT_EQ(title->Height(), 2000);
  TzrBand* header = p->AddBand(bkPageHeader, 5000);
  ASSERT_EQ(p->Count(), 3);
  EXPECT_EQ(p->IndexOf(title), 0);
  EXPECT_EQ(p->IndexOf(header), 1);
  EXPECT_EQ(p->IndexOf(f.Master), 2);
  TzrBand* detail = p->AddBand(bkDetailData, 5000);
  // A band moves only among bands of its own kind. The one before it is a data band, so the move
  // is refused.
  EXPECT_FALSE(p->MoveBand(detail, -1));
  TzrBand* master2 = p->AddBand(bkMasterData, 5000);
  // The new band goes behind the existing data band and before the detail band, although that was
  // added earlier.
  EXPECT_EQ(p->IndexOf(master2), 3);
  EXPECT_TRUE(p->MoveBand(master2, -1));
  EXPECT_EQ(p->IndexOf(master2), 2);
  // A step that leads too far is refused as a whole, not shortened to the possible distance.
  EXPECT_FALSE(p->MoveBand(master2, -5));
  p->RemoveBand(master2);
  EXPECT_EQ(p->Count(), 4);
  EXPECT_THROW(p->GetBand(4), EzrError);
  // The name is taken by the title band. The failed call must not leave a band on the page.
  EXPECT_THROW(p->AddBand(bkMasterData, 5000, "titel"), EzrError);
  EXPECT_EQ(p->Count(), 4);
  TzrPage free;
  EXPECT_EQ(ErrorOf([&] { free.AddBand(bkMasterData, 5000); }), "Die Seite gehört zu keinem Report.");
}

// The landscape rule and each paper key's size against libpaper, where it knows the name.
TEST(ReportPages, PaperKeysAgreeWithPaperconf)
{
  FV_REQUIRE_TOOL("paperconf");
  const TFvToolResult r = FvTestRunTool("paperconf", {"-a", "-n", "-s"});
  ASSERT_EQ(r.ExitCode, 0);
  std::map<QString, std::pair<double, double>> known;
  for (const QByteArray& line : r.Stdout.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // Lines with another number of fields are passed over. The names are put in lower case to
    // match the paper keys, and the sizes are in points.
    if (fields.size() == 3) known[QString::fromLatin1(fields[0]).toLower()] = {fields[1].toDouble(), fields[2].toDouble()};
  }
  TFixture f;
  int compared = 0;
  for (int i = 0; i < ZrPaperSizeCount(); ++i) {
    const TzrPaperSize paper = ZrPaperSizeByIndex(i);
    const auto hit = known.find(paper.Key);
    if (hit == known.end()) continue;
    for (TzrOrientation o : {orPortrait, orLandscape}) {
      f.Page->SetPaperSize(paper.Key, o);
      // The tool's sizes are taken as portrait, so width and height change places for landscape.
      const double w = o == orPortrait ? hit->second.first : hit->second.second;
      const double h = o == orPortrait ? hit->second.second : hit->second.first;
      EXPECT_NEAR(ZrLengthToPt(f.Page->Width()), w, 1.0) << paper.Key.toStdString();
      EXPECT_NEAR(ZrLengthToPt(f.Page->Height()), h, 1.0) << paper.Key.toStdString();
      EXPECT_EQ(f.Page->Paper(), paper.Key);
      EXPECT_EQ(f.Page->Orientation(), o);
    }
    ++compared;
  }
  // Papers unknown to the tool are skipped. Without a lower bound the test would pass even if no
  // name matched at all.
  EXPECT_GE(compared, 15);
}

}  // namespace

namespace {

// Texts of a megabyte are kept whole where a row takes free text, and refused with the row's
// message (nothing changed) where the row reads a value.
TEST(ReportHostile, MegabyteTexts)
{
  TFixture f;
  const QString big(1 << 20, u'x');
  for (const char* key : {"text", "displayFormat", "hyperlink", "anchor", "fontFamily"}) {
    ASSERT_TRUE(f.Text->SetProperty(key, big)) << key;
    EXPECT_EQ(f.Text->GetPropertyValue(key), big) << key;
  }
  ASSERT_TRUE(f.Page->SetProperty("watermarkText", big));
  ASSERT_TRUE(f.Master->SetProperty("filter", big));
  // The script row does not show the text but counts its lines, and one line break between the two
  // blocks makes two.
  ASSERT_TRUE(f.Report.SetProperty("script", big + u'\n' + big));
  EXPECT_EQ(f.Report.GetPropertyValue("script"), "2 Zeilen – Fenster „Skript“");
  for (const char* key : {"fontSize", "left", "color", "bold", "align", "onBeforePrint", "highlights", "name"}) {
    const QString before = Sheet(*f.Text);
    // The appended hyphen makes the text invalid for onBeforePrint and name as well, since a long
    // run of letters alone could pass as an identifier.
    EXPECT_THROW(f.Text->SetProperty(key, big + u'-'), EzrError) << key;
    EXPECT_EQ(Sheet(*f.Text), before) << key;
  }
  EXPECT_THROW(f.Page->SetProperty("watermarkImage", big), EzrError);
  EXPECT_THROW(f.Report.SetIdentity(big, "", ""), EzrFormatError);
  // The copy for rendering must carry the long text in full, not shortened. Object 0 of the first
  // band is the text object, on which the cast relies.
  const std::unique_ptr<TzrReport> copy = f.Report.CreateRenderCopy();
  EXPECT_EQ(static_cast<TzrTextObject*>(copy->GetPage(0)->GetBand(0)->GetObject(0))->Text(), big);
}

}  // namespace

namespace {

// Lists of a million entries are read in linear time: all taken, or refused at the duplicate.
TEST(ReportHostile, MillionEntryLists)
{
  TFixture f;
  // Large enough that comparing each entry with all earlier ones would make the test run extremely
  // long, even though no time is measured.
  constexpr int kCount = 1'000'000;
  QString params = QStringLiteral("[");
  QString rules = QStringLiteral("[");
  for (int i = 0; i < kCount; ++i) {
    if (i) {
      params += u',';
      rules += u',';
    }
    params += QStringLiteral("{\"name\":\"p%1\"}").arg(i);
    rules += QStringLiteral("{\"condition\":\"[a]>%1\"}").arg(i);
  }
  ASSERT_TRUE(f.Report.SetProperty("parameters", params + u']'));
  EXPECT_EQ(f.Report.Parameters.size(), size_t(kCount));
  ASSERT_TRUE(f.Text->SetProperty("highlights", rules + u']'));
  EXPECT_EQ(f.Text->Highlights.size(), size_t(kCount));
  // "P5" collides with "p5" because parameter names ignore case. The duplicate is the very last
  // entry, so the whole list is read before it fails, and the million parameters set before must
  // remain.
  EXPECT_THROW(f.Report.SetProperty("parameters", params + QStringLiteral(",{\"name\":\"P5\"}]")), EzrError);
  EXPECT_EQ(f.Report.Parameters.size(), size_t(kCount));
}

}  // namespace
