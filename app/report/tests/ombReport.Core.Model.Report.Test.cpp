/*
 * Checks the report model as a whole: naming, change notifications, the report's property sheet,
 * identity, parameters, base reports, render copies, data sources and embedded fonts. Most tests
 * build a report in memory, count calls of OnChange and compare refusals by their message text.
 * Sheets flattened to text serve as snapshots, which shows that a refused change left the rows
 * alone or that a copy equals its original. Where an outside tool can give the right answer, such
 * as date, uuidgen or sqlite3, its output is the measure. The SQL tests share one database file,
 * created on first use.
 */
#include "app/report/ombReport.Core.Model.Report.h"

#include "app/report/ombReport.Core.FontInfo.h"
#include "app/report/tests/ombReport.SqliteConnection.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/testing/FvTestUtil.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Turns a refusal into text that can be compared. Exception and types derived from it are caught;
// anything else escapes and fails the test. The fallback "(no error)" is what tests compare
// against when the exact message does not matter.
QString ErrorOf(const std::function<void()>& AWork)
{
  try {
    AWork();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("(no error)");
}

// Flattens the rows to lines of key=value|display, so one string comparison covers stored values,
// shown texts and row order at once.
QString Sheet(const TzrElement& AElement)
{
  TzrPropertyList rows;
  AElement.GetProperties(rows);
  QString text;
  for (const TzrProperty& r : rows) text += r.Key + u'=' + r.Value + u'|' + r.Display + u'\n';
  return text;
}

// The same text form for the report's own rows. Taken before and after a refused change, equal
// texts mean that no row was altered.
QString ReportSheet(const TzrReport& AReport)
{
  TzrPropertyList rows;
  AReport.GetProperties(rows);
  QString text;
  for (const TzrProperty& r : rows) text += r.Key + u'=' + r.Value + u'|' + r.Display + u'\n';
  return text;
}

// Every element's sheet, depth first, one block each.
QStringList AllSheets(const TzrReport& AReport)
{
  // Each page is followed by its bands and each band by its objects, so a missing or reordered
  // element shifts the list and shows up in a comparison.
  QStringList sheets;
  for (int p = 0; p < AReport.PageCount(); ++p) {
    const TzrPage* page = AReport.GetPage(p);
    sheets << Sheet(*page);
    for (int b = 0; b < page->Count(); ++b) {
      const TzrBand* band = page->GetBand(b);
      sheets << Sheet(*band);
      for (int o = 0; o < band->Count(); ++o) sheets << Sheet(*band->GetObject(o));
    }
  }
  return sheets;
}

// ---- Names ----

TEST(ReportNames, GeneratedNamesNeverRepeat)
{
  TzrReport r;
  EXPECT_EQ(r.AddPage()->Name(), "page_1");
  EXPECT_EQ(r.AddPage()->Name(), "page_2");
  EXPECT_EQ(r.AddPage()->Name(), "page_3");
  // A given name with a number lifts the counter of its stem: after page_7 comes page_8, and 4 to
  // 6 stay unused.
  r.AddPage("page_7");
  EXPECT_EQ(r.AddPage()->Name(), "page_8");
  TzrBand* band = r.GetPage(0)->AddBand(bkMasterData, 5000);
  TzrObject* t1 = band->AddObject<TzrTextObject>();
  TzrObject* t2 = band->AddObject<TzrTextObject>();
  EXPECT_EQ(t1->Name(), "text_1");
  // Removing text_2 does not give its number back, so the next text object becomes text_3.
  band->RemoveObject(t2);
  EXPECT_EQ(band->AddObject<TzrTextObject>()->Name(), "text_3");
  // Renaming text_1 away frees the name but not the number; the next one is text_4.
  r.RenameElement(t1, "summe");
  EXPECT_EQ(band->AddObject<TzrTextObject>()->Name(), "text_4");
  // A name read in (as from a base report) raises the counter.
  band->AddObject<TzrTextObject>("text_20");
  EXPECT_EQ(band->AddObject<TzrTextObject>()->Name(), "text_21");
  // A rename raises the counter just as an added name does: text_30 leads to text_31. Lines count
  // on their own stem and start at line_1.
  r.RenameElement(t1, "text_30");
  EXPECT_EQ(band->AddObject<TzrLineObject>()->Name(), "line_1");
  EXPECT_EQ(band->AddObject<TzrTextObject>()->Name(), "text_31");
  // NewName uses up the number it returns, even if no element takes the name, so a second call
  // gives foo_2.
  EXPECT_EQ(r.NewName("foo"), "foo_1");
  EXPECT_EQ(r.NewName("foo"), "foo_2");
  // A trailing "_" notes nothing; a stem with underscores counts as a whole.
  r.AddPage("seite_");
  r.AddPage("kopf_a_5");
  // "seite_" has no digits after the underscore, so this stem still starts at 1. "kopf_a_5" is
  // split at its last underscore into "kopf_a" and 5, which makes 6 the next number.
  EXPECT_EQ(r.NewName("seite"), "seite_1");
  EXPECT_EQ(r.NewName("kopf_a"), "kopf_a_6");
  EXPECT_EQ(r.FindElement("kopf_a_5"), r.GetPage(r.PageCount() - 1));
  EXPECT_EQ(r.FindElement("text_3")->TypeKey(), "text");
  EXPECT_EQ(r.FindElement("nirgends"), nullptr);
}

TEST(ReportNames, RenameAndAdoptChecks)
{
  TzrReport r;
  int changes = 0;
  r.OnChange = [&](TzrReport*) { ++changes; };
  TzrPage* page = r.AddPage();
  EXPECT_EQ(changes, 1);
  // Renaming an element to the name it already has is accepted and does not notify; the uniqueness
  // check must not trip over the element itself.
  r.RenameElement(page, "page_1");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ErrorOf([&] { r.RenameElement(page, "Seite"); }),
            "Ungültiger Name \"Seite\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.");
  r.AddPage("zwei");
  // The same rules hold for a rename and for a key passed to AddPage, but the messages differ: one
  // speaks of "Name", the other of "Schlüssel".
  EXPECT_EQ(ErrorOf([&] { r.RenameElement(page, "zwei"); }), "Der Name \"zwei\" ist im Report bereits vergeben.");
  EXPECT_EQ(ErrorOf([&] { r.AddPage("zwei"); }), "Der Schlüssel \"zwei\" ist im Report bereits vergeben.");
  EXPECT_EQ(ErrorOf([&] { r.AddPage("1a"); }),
            "Ungültiger Schlüssel \"1a\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.");
  // A key of 65 characters is refused. Only the first 18 characters are compared, enough to tell
  // this message from the one about duplicates.
  EXPECT_EQ(ErrorOf([&] { r.AddPage(QString(65, u'a')); }).left(18), "Ungültiger Schlüss");
  // page_1 and zwei remain: none of the refused AddPage calls left a page behind.
  EXPECT_EQ(r.PageCount(), 2);
  changes = 0;
  r.RenameElement(page, "eins");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(page->Name(), "eins");
}

TEST(ReportNames, PagesMoveAndRemove)
{
  TzrReport r;
  TzrPage* a = r.AddPage();
  TzrPage* b = r.AddPage();
  int changes = 0;
  r.OnChange = [&](TzrReport*) { ++changes; };
  // The second argument is an offset, not a target index. Page b is last, so +1 would leave the
  // list, as -1 would for the first page a. Offset 0 stays in range, so it returns true and
  // notifies although nothing moves.
  EXPECT_FALSE(r.MovePage(b, 1));
  EXPECT_FALSE(r.MovePage(a, -1));
  EXPECT_TRUE(r.MovePage(a, 0));
  EXPECT_TRUE(r.MovePage(a, 1));
  EXPECT_EQ(r.GetPage(0), b);
  EXPECT_EQ(changes, 2);
  TzrReport other;
  TzrPage* foreign = other.AddPage();
  // A page that belongs to another report is ignored without an exception or a notification.
  r.RemovePage(foreign);
  EXPECT_EQ(changes, 2);
  r.RemovePage(a);
  EXPECT_EQ(r.PageCount(), 1);
  EXPECT_EQ(changes, 3);
  // An index past the end throws instead of returning null; b has moved up to index 0.
  EXPECT_THROW(r.GetPage(1), EzrError);
  EXPECT_EQ(r.IndexOf(b), 0);
  b->SetMargins(10000, 11000, 12000, 13000);
  b->SetPaperSize("a5", orLandscape);
  changes = 0;
  // Takes over paper, orientation, size and margins, yet notifies once, not once per value.
  TzrPage* like = r.AddPageLike(b);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(like->Paper(), "a5");
  EXPECT_EQ(like->Orientation(), orLandscape);
  EXPECT_EQ(like->Width(), b->Width());
  EXPECT_EQ(like->MarginBottom(), 13000);
  // Clear also resets the name counters, which is why the next page is page_1 again.
  r.Clear();
  EXPECT_EQ(r.PageCount(), 0);
  EXPECT_EQ(r.AddPage()->Name(), "page_1");
}

// ---- Update brackets ----

TEST(ReportUpdates, OneNotificationPerOuterBracket)
{
  TzrReport r;
  int changes = 0;
  r.OnChange = [&](TzrReport* ASender) {
    EXPECT_EQ(ASender, &r);
    ++changes;
  };
  // An EndUpdate without a BeginUpdate must do nothing. If it pushed the nesting depth below zero,
  // the brackets that follow would no longer balance.
  r.EndUpdate();
  EXPECT_EQ(changes, 0);
  r.BeginUpdate();
  r.BeginUpdate();
  TzrPage* page = r.AddPage();
  page->AddBand(bkMasterData, 5000)->AddObject<TzrTextObject>()->SetText("x");
  r.SetTitle("Bericht");
  // Closes only the inner bracket, depth 2 to 1. The page, band, object, text and title changes
  // stay pending until the outer EndUpdate reports them as one.
  r.EndUpdate();
  EXPECT_EQ(changes, 0);
  r.EndUpdate();
  EXPECT_EQ(changes, 1);
  r.EndUpdate();
  EXPECT_EQ(changes, 1);
  // Plain fields and run values do not notify.
  r.Author = "A";
  // Has to precede SetParameterValue, which refuses a name that is not declared.
  r.Parameters = {{"von", "Von", ptInteger, "1", {}, false}};
  r.SetParameterValue("von", "3");
  r.SetIdentity(r.Id(), "", "");
  r.Touch();
  r.NewIdentity();
  r.MarkAllInherited("basis.json");
  EXPECT_EQ(changes, 1);
}

// ---- Default report ----

TEST(ReportDefault, FourBandsAndThreeObjects)
{
  int changes = 0;
  const std::unique_ptr<TzrReport> r = TzrReport::CreateDefault();
  r->OnChange = [&](TzrReport*) { ++changes; };
  ASSERT_EQ(r->PageCount(), 1);
  const TzrPage* page = r->GetPage(0);
  EXPECT_EQ(page->Name(), "page_1");
  ASSERT_EQ(page->Count(), 4);
  // One band with its only object. Height belongs to the band, Height2 to the object, both in
  // thousandths of a millimetre, so 22000 is 22 mm. A null Text skips the text check: the line is
  // no TzrTextObject, and the static_cast below would be invalid for it.
  struct TWant {
    TzrBandKind Kind;
    TzrLength Height;
    const char* Type;
    TzrLength Left, Top, Width, Height2;
    const char* Text;
  };
  // The footer text starts at 120000 and is 60000 wide, so it ends at 180000, flush with the right
  // end of the header line. Its right alignment puts the page number on that edge.
  const TWant want[] = {{bkReportTitle, 22000, "text", 0, 4000, 120000, 10000, "Neuer Bericht"},
                        {bkPageHeader, 10000, "line", 0, 9000, 180000, 0, nullptr},
                        {bkMasterData, 7000, "text", 0, 1000, 80000, 5000, "Datenzeile"},
                        {bkPageFooter, 10000, "text", 120000, 3000, 60000, 5000, "Seite [Page] von [TotalPages]"}};
  for (int i = 0; i < 4; ++i) {
    const TzrBand* band = page->GetBand(i);
    EXPECT_EQ(band->Kind(), want[i].Kind) << i;
    EXPECT_EQ(band->Height(), want[i].Height) << i;
    // Must be an ASSERT, as the object at index 0 is dereferenced right after it.
    ASSERT_EQ(band->Count(), 1);
    const TzrObject* o = band->GetObject(0);
    EXPECT_EQ(o->TypeKey(), want[i].Type);
    EXPECT_EQ(o->Left(), want[i].Left) << i;
    EXPECT_EQ(o->Top(), want[i].Top) << i;
    EXPECT_EQ(o->Width(), want[i].Width) << i;
    EXPECT_EQ(o->Height(), want[i].Height2) << i;
    if (want[i].Text) {
      EXPECT_EQ(static_cast<const TzrTextObject*>(o)->Text(), want[i].Text);
    }
  }
  const auto* title = static_cast<const TzrTextObject*>(page->GetBand(0)->GetObject(0));
  EXPECT_EQ(title->FontSize, 18);
  EXPECT_TRUE(title->Bold);
  EXPECT_EQ(static_cast<const TzrTextObject*>(page->GetBand(3)->GetObject(0))->Align, haRight);
  EXPECT_EQ(r->Title(), "Neuer Bericht");
  EXPECT_EQ(r->PrintDuplex, "none");
  EXPECT_EQ(r->PrintCopies, 1);
  // The handler was attached after the report was built, so this shows that reading the report
  // notifies nobody and that no pending change was left over.
  EXPECT_EQ(changes, 0);
}

// ---- The report's sheet ----

struct TSheetCase {
  // Used as the suffix of the test name, so it has to be unique and free of blanks and
  // punctuation.
  const char* Name;
  const char* Key;
  const char* Value;
  const char* Stored;   // null: the value itself
  const char* Display;  // null: not checked
};

// The table fixes how each row normalises its input. Title and author keep their outer blanks,
// printer and paper sources lose them. Duplex is matched without regard to case and stored in its
// own spelling, LONGEDGE as longEdge. A whole number written with decimals is accepted for the
// copies, 2.0 as 2, and an empty parameter text stands for no parameters.
const TSheetCase kSheetCases[] = {
    {"Title", "title", " Umsatz ", nullptr, nullptr},
    {"Author", "author", " Anna ", nullptr, nullptr},
    {"Description", "description", "Zeile 1\nZeile 2", nullptr, nullptr},
    {"Printer", "printerName", "  Büro  ", "Büro", nullptr},
    {"TrayFirst", "paperSourceFirst", " Fach 1 ", "Fach 1", nullptr},
    {"TrayOther", "paperSourceOther", "Fach 2", nullptr, nullptr},
    {"DuplexCapitals", "duplex", "LONGEDGE", "longEdge", "Beidseitig, lange Kante"},
    {"DuplexShort", "duplex", "shortEdge", nullptr, "Beidseitig, kurze Kante"},
    {"CopiesMax", "copies", "999", nullptr, "999"},
    {"CopiesWholeDecimal", "copies", "2.0", "2", nullptr},
    {"ParametersOne", "parameters", R"([{"name":"von","caption":"Von","type":"integer","defaultValue":"1"}])", nullptr, "von"},
    {"ParametersNone", "parameters", "", nullptr, "(keine)"},
};

class ReportSheetRoundTrip : public testing::TestWithParam<TSheetCase> {};

TEST_P(ReportSheetRoundTrip, ValueReadsBack)
{
  const TSheetCase& c = GetParam();
  TzrReport r;
  int changes = 0;
  r.OnChange = [&](TzrReport*) { ++changes; };
  ASSERT_TRUE(r.SetProperty(c.Key, QString::fromUtf8(c.Value)));
  EXPECT_EQ(changes, 1);
  TzrPropertyList rows;
  r.GetProperties(rows);
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const TzrProperty& p) { return p.Key == c.Key; });
  // The iterator is dereferenced below, so a missing row has to end the test here.
  ASSERT_NE(row, rows.end());
  const QString stored = QString::fromUtf8(c.Stored ? c.Stored : c.Value);
  // The JSON of the parameters is not compared literally; the round trip below covers it. The
  // string_view matters: comparing two const char* would compare addresses, not text.
  if (c.Key != std::string_view("parameters")) {
    EXPECT_EQ(row->Value, stored);
  }
  if (c.Display) {
    EXPECT_EQ(row->Display, QString::fromUtf8(c.Display));
  }
  // Writing back the value that a row shows must leave the whole sheet as it was. This catches
  // rows that give out a form their own setter refuses or changes.
  const QString before = ReportSheet(r);
  ASSERT_TRUE(r.SetProperty(c.Key, row->Value));
  EXPECT_EQ(ReportSheet(r), before);
}

INSTANTIATE_TEST_SUITE_P(Model, ReportSheetRoundTrip, testing::ValuesIn(kSheetCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ReportSheet, RefusalsChangeNothing)
{
  TzrReport r;
  // Gives the refused parameter texts something to destroy: if a setter cleared the list before it
  // parsed, the lost row would show in the sheet.
  r.SetProperty("parameters", R"([{"name":"von","type":"integer"}])");
  // Value is a std::string because the last case is built at run time: 10000 nested brackets,
  // which must end in an exception and not in a stack overflow. A null Message accepts any error
  // text, since the wording for broken JSON is not fixed here.
  const struct {
    const char* Key;
    std::string Value;
    const char* Message;
  } cases[] = {
      {"duplex", "both", "Duplex: unbekannter Wert \"both\"."},
      {"copies", "2.5", "Kopien: ganze Zahl von 1 bis 999 erwartet."},
      {"copies", "0", "Kopien: ganze Zahl von 1 bis 999 erwartet."},
      {"copies", "1000", "Kopien: ganze Zahl von 1 bis 999 erwartet."},
      {"copies", "zwei", "Kopien: \"zwei\" ist keine gültige Zahl."},
      {"parameters", "[{", nullptr},
      {"parameters", std::string(10000, '[') + std::string(10000, ']'), nullptr},
  };
  int changes = 0;
  r.OnChange = [&](TzrReport*) { ++changes; };
  const QString before = ReportSheet(r);
  for (const auto& c : cases) {
    const QString message = ErrorOf([&] { r.SetProperty(c.Key, QString::fromStdString(c.Value)); });
    if (c.Message) EXPECT_EQ(message, QString::fromUtf8(c.Message)) << c.Key;
    else EXPECT_NE(message, "(no error)") << c.Key;
    EXPECT_EQ(ReportSheet(r), before) << c.Key;
  }
  // False means that the key names no writable row, while a bad value throws. The id cannot be set
  // this way, and "Title" fails because keys respect case.
  EXPECT_FALSE(r.SetProperty("id", "{00000000-0000-0000-0000-000000000000}"));
  EXPECT_FALSE(r.SetProperty("Title", "x"));
  EXPECT_EQ(changes, 0);
}

TEST(ReportSheet, ScriptFontsAndBaseRows)
{
  TzrReport r;
  EXPECT_EQ(r.GetPropertyValue("script"), "(keines – Fenster „Skript“)");
  ASSERT_TRUE(r.SetProperty("script", "begin end;"));
  EXPECT_EQ(r.GetPropertyValue("script"), "1 Zeilen – Fenster „Skript“");
  // The count is the number of line breaks plus one, so a trailing newline turns one line into
  // two.
  ASSERT_TRUE(r.SetProperty("script", "begin end;\n"));
  EXPECT_EQ(r.GetPropertyValue("script"), "2 Zeilen – Fenster „Skript“");
  EXPECT_EQ(r.GetPropertyValue("baseReport"), "(keiner)");
  EXPECT_EQ(r.GetPropertyValue("embeddedFonts"), "(keine)");
  // The row shows only the file name, without its folder.
  r.SetBaseFile("/berichte/basis.frx");
  EXPECT_EQ(r.GetPropertyValue("baseReport"), "basis.frx");
  r.Parameters = {{"a", "", ptText, "", {}, false}, {"b", "", ptText, "", {}, false}};
  TzrPropertyList rows;
  r.GetProperties(rows);
  // Rows are addressed by position here, so a row inserted before index 14 breaks this check. Two
  // parameters show as a count, whereas a single one shows its name, as the case ParametersOne
  // expects.
  EXPECT_EQ(rows[14].Display, "2 Parameter");
  // The script was set as well, yet only the parameters are listed.
  EXPECT_EQ(r.StoredExtKeys(), QStringList{"parameters"});
}

// ---- Identity ----

TEST(ReportIdentity, BracedGuidsAndUtcTimes)
{
  TzrReport r;
  // Form of an id: braces around uppercase hex digits in groups of 8, 4, 4, 4 and 12.
  static const QRegularExpression upper(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"));
  EXPECT_TRUE(upper.match(r.Id()).hasMatch()) << r.Id().toStdString();
  EXPECT_EQ(r.CreatedUtc(), r.ModifiedUtc());
  EXPECT_TRUE(ZrIsIsoUtc(r.CreatedUtc()));
  if (FvTestHaveTool("date")) {
    // The date tool parses the timestamp on its own and prints it back in UTC. Only the first 19
    // characters are compared, which covers the text up to the seconds and drops the fraction and
    // the Z.
    const TFvToolResult d = FvTestRunTool("date", {"-u", "-d", r.CreatedUtc(), "+%Y-%m-%dT%H:%M:%S"});
    EXPECT_EQ(d.ExitCode, 0);
    EXPECT_EQ(QString::fromLatin1(d.Stdout.trimmed()), r.CreatedUtc().left(19));
  }
  if (FvTestHaveTool("uuidgen")) {
    for (int i = 0; i < 5; ++i) {
      const QString guid = QString::fromLatin1(FvTestRunTool("uuidgen", {}).Stdout.trimmed());
      // Lowercase input is accepted and stored in uppercase. The braces are required: the same
      // GUID without them is refused just below.
      r.SetIdentity("{" + guid + "}", "", "");
      EXPECT_EQ(r.Id(), "{" + guid.toUpper() + "}");
      EXPECT_EQ(ErrorOf([&] { r.SetIdentity(guid, "", ""); }), "Ungültige Report-Id \"" + guid + "\" (GUID erwartet).");
    }
  }
  const QString id = r.Id();
  // Too short, a digit that is not hexadecimal, no closing brace, and over a million characters.
  // Each must raise EzrFormatError and leave the current id in place.
  for (const QString& bad : {QStringLiteral("{1234}"), QStringLiteral("{G2345678-1234-1234-1234-123456789012}"),
                             QStringLiteral("{12345678-1234-1234-1234-123456789012"), QString(1 << 20, u'{')}) {
    try {
      r.SetIdentity(bad, "", "");
      ADD_FAILURE() << "accepted";
    } catch (const EzrFormatError&) {
    }
    EXPECT_EQ(r.Id(), id);
  }
  const QString created = r.CreatedUtc();
  // The two times are judged separately. The first lacks the closing Z and is ignored, so the old
  // creation time stays, while the valid second one is taken.
  r.SetIdentity(id, "2024-05-01T10:00:00.000", "2024-05-01T10:00:00.000Z");
  EXPECT_EQ(r.CreatedUtc(), created);
  EXPECT_EQ(r.ModifiedUtc(), "2024-05-01T10:00:00.000Z");
  // Month 13 has the right shape but is no date, and ending in Z is not enough either; both old
  // times stay.
  r.SetIdentity(id, "2024-13-01T10:00:00.000Z", "kein Datum Z");
  EXPECT_EQ(r.ModifiedUtc(), "2024-05-01T10:00:00.000Z");
  // Sets the modification time to the present, so it must differ from the fixed value of 2024.
  r.Touch();
  EXPECT_NE(r.ModifiedUtc(), "2024-05-01T10:00:00.000Z");
  r.NewIdentity();
  EXPECT_NE(r.Id(), id);
  EXPECT_EQ(r.CreatedUtc(), r.ModifiedUtc());
}

// ---- Parameters ----

TEST(ReportParameters, RunValuesAndDefaults)
{
  TzrReport r;
  r.Parameters = {{"Von", "Von", ptInteger, "1", {}, false}, {"ab", "Ab", ptDate, "", {}, false}};
  EXPECT_EQ(r.ParameterText("von"), "1");
  // Tells a value set for the run from a default: the text "1" is there, but it comes from the
  // declaration.
  EXPECT_FALSE(r.HasParameterValue("von"));
  // Parameter names are found without regard to case, here "VON" for the declared "Von".
  r.SetParameterValue("VON", "42");
  EXPECT_TRUE(r.HasParameterValue("von"));
  EXPECT_EQ(r.ParameterText("Von"), "42");
  EXPECT_EQ(ErrorOf([&] { r.SetParameterValue("bis", "1"); }), "Unbekannter Parameter \"bis\".");
  // The text is checked against the parameter's type before it is stored, so after the refusal the
  // earlier 42 is still there.
  EXPECT_NE(ErrorOf([&] { r.SetParameterValue("von", "zwölf"); }), "(no error)");
  EXPECT_EQ(r.ParameterText("von"), "42");
  // Reading an unknown parameter gives an empty text, while setting one throws.
  EXPECT_EQ(r.ParameterText("bis"), "");
  TzrReportParameter p;
  EXPECT_TRUE(r.FindParameter("AB", p));
  EXPECT_EQ(p.Name, "ab");
  EXPECT_FALSE(r.FindParameter("x", p));
  // Drops the run values only; the declarations stay, so the default "1" shows through again.
  r.ClearParameterValues();
  EXPECT_EQ(r.ParameterText("von"), "1");
}

// Parameters of a query take the report's values by type.
TEST(ReportParameters, SqlParametersByType)
{
  TzrReport r;
  r.Parameters = {{"n", "", ptInteger, "7", {}, false},     {"bad", "", ptInteger, "x", {}, false},
                  {"f", "", ptNumber, "2.5", {}, false},    {"d", "", ptDate, "2024-03-01", {}, false},
                  {"dx", "", ptDate, "März", {}, false},    {"b", "", ptBoolean, "TRUE", {}, false},
                  {"t", "", ptText, "Kunde 1", {}, false}, {"e", "", ptText, "", {}, false}};
  // Names are listed once, in the order of first use. The scan must skip ':q' inside the quoted
  // text, the second :n, :c in the comment and the cast y::int. The undeclared :fehlt is still
  // listed, so that the query gets a value for it.
  const std::vector<TzrSqlParam> params =
      r.SqlParamsFor("select :n, :bad, :f, :d, :dx, :b, :t, :e, :fehlt, ':q', :n -- :c\n from x where y::int = 1");
  QStringList names;
  for (const TzrSqlParam& p : params) names << p.Name;
  EXPECT_EQ(names, (QStringList{"n", "bad", "f", "d", "dx", "b", "t", "e", "fehlt"}));
  ASSERT_EQ(params.size(), 9u);
  EXPECT_EQ(params[0].Value.Kind, TzrValueKind::vkInt);
  EXPECT_EQ(params[0].Value.I, 7);
  // Unreadable integer text leaves 0 in I, but an unreadable date, an empty text and an undeclared
  // name each arrive as null.
  EXPECT_EQ(params[1].Value.I, 0);
  EXPECT_EQ(params[2].Value.Kind, TzrValueKind::vkFloat);
  EXPECT_EQ(params[2].Value.F, 2.5);
  EXPECT_EQ(params[3].Value.Kind, TzrValueKind::vkDate);
  EXPECT_EQ(FvDateOf(params[3].Value.AsDate()), QDate(2024, 3, 1));
  EXPECT_TRUE(params[4].Value.IsNull());
  EXPECT_EQ(params[5].Value.Kind, TzrValueKind::vkBool);
  // The text "TRUE" counts as true in capitals too.
  EXPECT_TRUE(params[5].Value.B);
  EXPECT_EQ(params[6].Value.AsText(), "Kunde 1");
  EXPECT_TRUE(params[7].Value.IsNull());
  EXPECT_TRUE(params[8].Value.IsNull());
}

// ---- Base report ----

TEST(ReportBase, SnapshotsAndDetach)
{
  const std::unique_ptr<TzrReport> r = TzrReport::CreateDefault();
  r->AddCsvSource("kunden", "/daten/kunden.csv");
  r->MarkAllInherited("/berichte/basis.frx");
  EXPECT_EQ(r->BaseFile(), "/berichte/basis.frx");
  TzrPage* page = r->GetPage(0);
  EXPECT_TRUE(page->IsInherited());
  EXPECT_TRUE(page->GetBand(2)->IsInherited());
  auto* text = static_cast<TzrTextObject*>(page->GetBand(2)->GetObject(0));
  EXPECT_TRUE(text->IsInherited());
  EXPECT_TRUE(r->IsBaseCsvSource("KUNDEN"));
  // Giving an inherited source another file makes it the report's own entry, so it no longer
  // counts as coming from the base.
  r->AddCsvSource("kunden", "/daten/neu.csv");
  EXPECT_FALSE(r->IsBaseCsvSource("kunden"));
  text->SetProperty("text", "Anders");
  // A property changed on an inherited element is recorded as overridden. The name is the
  // exception: it cannot be changed as long as the element is inherited.
  EXPECT_TRUE(text->IsOverridden("text"));
  EXPECT_THROW(text->SetProperty("name", "umbenannt"), EzrError);
  int changes = 0;
  r->OnChange = [&](TzrReport*) { ++changes; };
  // Clears the base file and the inherited marks of pages, objects and sources with a single
  // notification. The rename that threw above then succeeds.
  r->DetachBase();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(r->BaseFile(), "");
  EXPECT_FALSE(text->IsInherited());
  EXPECT_FALSE(page->IsInherited());
  EXPECT_FALSE(r->IsBaseCsvSource("kunden"));
  EXPECT_TRUE(text->SetProperty("name", "umbenannt"));
}

// ---- Render copy ----

TEST(ReportRenderCopy, EqualButIndependent)
{
  const std::unique_ptr<TzrReport> r = TzrReport::CreateDefault();
  r->Author = "Anna";
  r->Script = "begin end;";
  r->PrintCopies = 3;
  r->Parameters = {{"von", "Von", ptInteger, "1", {}, false}};
  r->SetParameterValue("von", "5");
  r->AddCsvSource("kunden", "/daten/kunden.csv");
  r->AddSqlSource("artikel", "db", "select 1");
  // Registered as an object, so the copy can only refer to it; the check below expects the same
  // pointer from both reports.
  auto memory = std::make_shared<TzrMemoryDataSource>("Speicher");
  r->RegisterDataSource(memory);
  TzrPage* page = r->GetPage(0);
  page->SetMargins(20000, 20000, 20000, 20000);
  page->WatermarkText = "ENTWURF";
  page->WatermarkImage = QByteArray("GIF89a") + QByteArray(20, '\0');
  page->Subreport = true;
  TzrBand* data = page->GetBand(2);
  ASSERT_TRUE(data->SetProperty("dataSource", "kunden"));
  ASSERT_TRUE(data->SetProperty("columns", "2"));
  ASSERT_TRUE(data->SetProperty("sort", "name"));
  auto* row = static_cast<TzrTextObject*>(data->GetObject(0));
  ASSERT_TRUE(row->SetProperty("highlights", R"([{"condition":"[betrag] < 0","color":"#FFFF0000"}])"));
  ASSERT_TRUE(row->SetProperty("borderTop", "true"));
  TzrPage* square = r->AddPage("quadrat");
  // With equal width and height the orientation cannot be derived from the size, so the copy has
  // to carry it as a value of its own.
  square->SetSize(200000, 200000);
  ASSERT_TRUE(square->SetProperty("orientation", "landscape"));
  square->AddBand(bkDetailData, 4000, "details")->SetProperty("parentBand", "band_3");
  // Comes after the edits, so the original now has base marks and a base file that must not reach
  // the copy.
  r->MarkAllInherited("basis.frx");
  r->OnChange = [](TzrReport*) {};

  const std::unique_ptr<TzrReport> copy = r->CreateRenderCopy();
  EXPECT_EQ(AllSheets(*copy), AllSheets(*r));
  // The base file row is the one permitted difference: the copy has no base, so "basis.frx" is
  // replaced by the text shown for none before the comparison.
  EXPECT_EQ(ReportSheet(*copy).toStdString(), ReportSheet(*r).replace("basis.frx", "(keiner)").toStdString());
  EXPECT_EQ(copy->Id(), r->Id());
  EXPECT_EQ(copy->ParameterText("von"), "5");
  EXPECT_EQ(copy->CsvSourceNames(), r->CsvSourceNames());
  EXPECT_EQ(copy->SqlSourceNames(), r->SqlSourceNames());
  EXPECT_EQ(copy->FindDataSource("speicher"), memory);
  EXPECT_EQ(copy->BaseFile(), "");
  EXPECT_FALSE(copy->GetPage(0)->IsInherited());
  // If the handler came along, a change in the copy would call the listener of the original.
  EXPECT_FALSE(copy->OnChange);
  // No element is shared, and later changes of the original stay out of the copy.
  EXPECT_NE(copy->GetPage(0), page);
  EXPECT_NE(copy->GetPage(0)->GetBand(2)->GetObject(0), row);
  // A snapshot of the copy, after which the original is altered through an object, a page field, a
  // band property and a page removal. An element shared by both reports would show up as a
  // difference.
  const QStringList copied = AllSheets(*copy);
  row->SetText("geändert");
  page->WatermarkText = "anders";
  data->SetProperty("columns", "5");
  r->RemovePage(square);
  EXPECT_EQ(AllSheets(*copy), copied);
  // The way back from an object to its report must lead to the copy; a pointer kept from the
  // original would mix the two reports.
  EXPECT_EQ(copy->GetPage(0)->GetBand(2)->GetObject(0)->Report(), copy.get());
}

// ---- Data sources ----

TEST(ReportSources, CsvAndSqlEntries)
{
  TzrReport r;
  int changes = 0;
  r.OnChange = [&](TzrReport*) { ++changes; };
  r.AddCsvSource("kunden", "a.csv");
  r.AddCsvSource("artikel", "b.csv");
  r.AddCsvSource("KUNDEN", "c.csv");
  // Names ignore case: the third call replaces the file of the first entry and also takes over its
  // spelling. The list is sorted without regard to case, otherwise "KUNDEN" would come before
  // "artikel".
  EXPECT_EQ(r.CsvSourceNames(), (QStringList{"artikel", "KUNDEN"}));
  EXPECT_EQ(r.CsvSourceFile("kunden"), "c.csv");
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(ErrorOf([&] { r.AddCsvSource("kunden.alt", "x.csv"); }),
            "Name der Datenquelle \"kunden.alt\" darf keinen Punkt enthalten.");
  EXPECT_EQ(ErrorOf([&] { r.AddCsvSource("  ", "x.csv"); }), "Datenquelle ohne Namen.");
  // Removing an unknown name is no error and does not notify.
  r.RemoveCsvSource("nichts");
  EXPECT_EQ(changes, 3);
  r.RemoveCsvSource("artikel");
  EXPECT_EQ(changes, 4);

  // SQL sources have stricter names than CSV sources: letters, digits and underscore with no digit
  // in front. Umlauts count as letters, as "größe" below shows.
  EXPECT_EQ(ErrorOf([&] { r.AddSqlSource("1abc", "db", "select 1"); }),
            "Name der Datenquelle \"1abc\": nur Buchstaben, Ziffern und _.");
  EXPECT_EQ(ErrorOf([&] { r.AddSqlSource("", "db", "select 1"); }), "Datenquelle ohne Namen.");
  EXPECT_EQ(ErrorOf([&] { r.AddSqlSource("umsatz", "db", "  \n"); }), "Bitte eine Abfrage angeben.");
  // The name is trimmed, which is why "UMSATZ" two lines below replaces this entry instead of
  // adding a third.
  r.AddSqlSource(" umsatz ", " db ", "select 1");
  r.AddSqlSource("größe", "", "select 2");
  r.AddSqlSource("UMSATZ", "db2", "select 3");
  EXPECT_EQ(r.SqlSourceNames(), (QStringList{"UMSATZ", "größe"}));
  TzrSqlSource s;
  ASSERT_TRUE(r.FindSqlSource("umsatz", s));
  EXPECT_EQ(s.Connection, "db2");
  EXPECT_EQ(s.Sql, "select 3");
  EXPECT_FALSE(r.FindSqlSource("x", s));
  // A failed search empties the record, so the data of the entry found before cannot be mistaken
  // for a result.
  EXPECT_EQ(s.Name, "");

  auto memory = std::make_shared<TzrMemoryDataSource>("Kunden");
  r.RegisterDataSource(memory);
  EXPECT_EQ(ErrorOf([&] { r.RegisterDataSource(std::make_shared<TzrMemoryDataSource>(" ")); }), "Datenquelle ohne Namen.");
  EXPECT_EQ(ErrorOf([&] { r.RegisterDataSource(nullptr); }), "Datenquelle ohne Namen.");
  // Registered sources, CSV and SQL entries appear in one sorted list. The CSV entry and the
  // registered source share a name without regard to case, so they show once, in the spelling of
  // the registered one.
  EXPECT_EQ(r.DataSourceNames(), (QStringList{"größe", "Kunden", "UMSATZ"}));
  EXPECT_TRUE(r.HasDataSource("KUNDEN"));
  r.UnregisterDataSource("kunden");
  EXPECT_FALSE(r.HasDataSource("kunden"));  // the CSV file c.csv is not there
  // Preset so that the check below proves that the call itself clears the text. A missing CSV file
  // gives null without a message, unlike the unregistered connection further down.
  QString error = "x";
  EXPECT_EQ(r.TryFindDataSource("kunden", error), nullptr);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(r.HasDataSource("umsatz"));
  EXPECT_EQ(r.TryFindDataSource("umsatz", error), nullptr);
  EXPECT_EQ(error, "Verbindung \"db2\" ist nicht angemeldet.");
  EXPECT_EQ(r.TryFindDataSource("nirgends", error), nullptr);
  EXPECT_EQ(error, "");

  const QString csv = FvTestTempDir() + "/kunden.csv";
  ASSERT_TRUE(FvTestWriteFile(csv, "Name;Betrag\nA;1,50\n"));
  r.AddCsvSource("kunden", csv);
  EXPECT_TRUE(r.HasDataSource("Kunden"));
  const TzrDataSourceRef found = r.FindDataSource("kunden");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->FieldCount(), 2);
  // The second line has three fields under a header of two, so loading fails, again without a
  // message. It also shows that the lookup reads the file anew and does not hand out the source
  // found before.
  ASSERT_TRUE(FvTestWriteFile(csv, "a;b\n1;2;3\n"));
  EXPECT_EQ(r.TryFindDataSource("kunden", error), nullptr);
  EXPECT_EQ(error, "");
  r.RemoveSqlSource("Umsatz");
  EXPECT_EQ(r.SqlSourceNames(), QStringList{"größe"});
}

// The rows of a source as JSON text, the way sqlite3 -json writes them (numbers, texts, null).
QJsonArray RowsAsJson(IzrDataSource& ASource)
{
  QJsonArray rows;
  for (ASource.First(); !ASource.Eof(); ASource.Next()) {
    // A QJsonObject does not keep the insertion order of its keys, so the order of the columns is
    // not compared.
    QJsonObject row;
    for (int32_t i = 0; i < ASource.FieldCount(); ++i) {
      const TzrValue v = ASource.GetValue(i);
      const QString name = ASource.GetField(i).Name;
      switch (v.Kind) {
      case TzrValueKind::vkNull: row.insert(name, QJsonValue::Null); break;
      // JSON numbers compare as doubles; whole numbers stay exact up to 2 to the power of 53, far
      // beyond the test data.
      case TzrValueKind::vkInt: row.insert(name, double(v.I)); break;
      case TzrValueKind::vkFloat: row.insert(name, v.F); break;
      default: row.insert(name, v.AsText()); break;
      }
    }
    rows.append(row);
  }
  return rows;
}

// Creates the file on the first call and afterwards returns its path. Tests that share the folder
// share the data, so their queries must only read.
QString MakeDatabase()
{
  const QString file = FvTestTempDir() + "/kunden.db";
  if (QFile::exists(file)) return file;
  {
    // The inner block destroys the database handle and the query before removeDatabase runs; Qt
    // requires that no object still uses the connection then.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "report-test-make");
    db.setDatabaseName(file);
    EXPECT_TRUE(db.open());
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec("create table kunden (id integer, name text, betrag real, aktiv integer, seit text, notiz text)"));
    // The rows cover umlauts, an ampersand, an apostrophe, a negative amount, and both null and an
    // empty text in notiz, which must stay distinct. Dates are ISO texts, so comparing them as
    // text gives the order in time.
    EXPECT_TRUE(q.exec("insert into kunden values (1, 'Kunde 1', 12.5, 1, '2023-06-01', null),"
                       "(2, 'Müller & Söhne', 0.25, 0, '2024-01-15', 'Rabatt'),"
                       "(3, 'O''Brien', -3.75, 1, '2024-02-29', ''),"
                       "(4, 'Kunde 4', 1000000, 1, '2025-12-31', 'neu')"));
    db.close();
  }
  QSqlDatabase::removeDatabase("report-test-make");
  return file;
}

struct TSqlCase {
  const char* Name;
  const char* Sql;
  const char* Params;  // sqlite3 ".param set" lines for the oracle
};

// The values set for sqlite3 must match the parameters declared in the test, or the two sides
// answer different questions. For texts the outer double quotes are for the shell, while the inner
// single quotes make an SQL literal. The quoted ':von' must stay plain text. NoRows works because
// the largest amount, 1000000, is below 1e9.
const TSqlCase kSqlCases[] = {
    {"AllRows", "select * from kunden order by id", ""},
    {"IntegerAndBoolean", "select id, name, betrag from kunden where id >= :von and aktiv = :aktiv order by id",
     ".param set :von 2\n.param set :aktiv 1\n"},
    {"TextAndDate", "select name, seit from kunden where name = :name or seit >= :ab order by id",
     ".param set :name \"'Kunde 1'\"\n.param set :ab \"'2024-02-01'\"\n"},
    {"RepeatedAndQuoted", "select count(*) as n, ':von' as t from kunden where id >= :von or id = :von",
     ".param set :von 2\n"},
    {"UndefinedIsNull", "select count(*) as n from kunden where :fehlt is null", ""},
    {"NoRows", "select id from kunden where betrag > :betrag", ".param set :betrag 1e9\n"},
};

class ReportSqlSource : public testing::TestWithParam<TSqlCase> {};

TEST_P(ReportSqlSource, RowsEqualSqlite3)
{
  FV_REQUIRE_TOOL("sqlite3");
  const TSqlCase& c = GetParam();
  const QString db = MakeDatabase();
  TzrReport r;
  // "ab" has no default and gets a run value below, so the queries bind both kinds. The true of
  // "aktiv" has to match the 1 stored in an integer column.
  r.Parameters = {{"von", "", ptInteger, "2", {}, false},
                  {"aktiv", "", ptBoolean, "true", {}, false},
                  {"name", "", ptText, "Kunde 1", {}, false},
                  {"ab", "", ptDate, "", {}, false},
                  {"betrag", "", ptNumber, "1000000000", {}, false}};
  r.SetParameterValue("ab", "2024-02-01");
  // Registered as "Daten" but referred to as "daten": connections are found without regard to
  // case.
  r.RegisterConnection(std::make_shared<TzrTestSqliteConnection>("Daten", db));
  r.AddSqlSource("abfrage", "daten", QString::fromUtf8(c.Sql));
  QString error;
  const TzrDataSourceRef source = r.TryFindDataSource("abfrage", error);
  ASSERT_NE(source, nullptr) << error.toStdString();
  EXPECT_EQ(source->GetName(), "abfrage");
  const QByteArray ours = QJsonDocument(RowsAsJson(*source)).toJson(QJsonDocument::Compact);

  // The parameters have to be set before the query runs, and the closing semicolon makes the shell
  // execute it.
  const QByteArray script = QByteArray(".mode json\n") + c.Params + c.Sql + ";\n";
  const TFvToolResult oracle = FvTestRunTool("sqlite3", {db}, script);
  ASSERT_EQ(oracle.ExitCode, 0) << oracle.Stderr.constData();
  // sqlite3 writes nothing for an empty result.
  const QByteArray expected =
      oracle.Stdout.trimmed().isEmpty() ? QByteArray("[]") : QJsonDocument::fromJson(oracle.Stdout).toJson(QJsonDocument::Compact);
  // Both sides are compared as parsed JSON, so the spelling of a number, such as 1000000 or
  // 1000000.0, and the order of keys play no part.
  EXPECT_EQ(QJsonDocument::fromJson(ours), QJsonDocument::fromJson(expected)) << ours.constData() << "\n" << expected.constData();
}

INSTANTIATE_TEST_SUITE_P(Model, ReportSqlSource, testing::ValuesIn(kSqlCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ReportSqlSourceErrors, FailingQueryGivesItsMessage)
{
  const QString db = MakeDatabase();
  TzrReport r;
  auto connection = std::make_shared<TzrTestSqliteConnection>("daten", db);
  r.RegisterConnection(connection);
  // A null connection is ignored without an exception; the list below still holds one name.
  r.RegisterConnection(nullptr);
  EXPECT_EQ(r.ConnectionNames(), QStringList{"daten"});
  EXPECT_EQ(r.FindConnection("DATEN"), connection);
  // The table does not exist, but adding the source does not run the query. The error surfaces
  // when the source is looked up, and its wording comes from the driver, so only the table name is
  // checked.
  r.AddSqlSource("kaputt", "daten", "select * from fehlt");
  QString error;
  EXPECT_EQ(r.TryFindDataSource("kaputt", error), nullptr);
  EXPECT_TRUE(error.contains("fehlt")) << error.toStdString();
  // Asks only whether the connection is registered, not whether the query works, so it is true
  // here and turns false once the connection is gone.
  EXPECT_TRUE(r.HasDataSource("kaputt"));
  r.UnregisterConnection("Daten");
  EXPECT_FALSE(r.HasDataSource("kaputt"));
  EXPECT_EQ(r.FindConnection("daten"), nullptr);
}

// ---- Embedded fonts ----

QByteArray SystemFont()
{
  // Without this font on the machine the result is empty, which the font test takes as its reason
  // to skip.
  return FvTestReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

// The font with its OS/2 fsType replaced.
QByteArray WithFsType(QByteArray AFont, uint16_t AFsType)
{
  // Follows the layout of a TrueType file: the number of tables is a big-endian 16-bit value at
  // byte 4, and records of 16 bytes start at byte 12. The font is passed by value, so the caller's
  // bytes stay unchanged.
  const int tables = qFromBigEndian<uint16_t>(AFont.constData() + 4);
  for (int i = 0; i < tables; ++i) {
    const char* record = AFont.constData() + 12 + 16 * i;
    // The table tag has no terminating zero, so its length of 4 must be given.
    if (QByteArray(record, 4) != "OS/2") continue;
    const uint32_t offset = qFromBigEndian<uint32_t>(record + 8);
    // fsType lies 8 bytes into the OS/2 table. data() may detach the array and move its buffer;
    // the offset has been read by then, and record is fetched again on the next pass.
    qToBigEndian<uint16_t>(AFsType, AFont.data() + offset + 8);
  }
  return AFont;
}

TEST(ReportFonts, EmbedReplaceRemoveAndCopy)
{
  const QByteArray font = SystemFont();
  if (font.isEmpty()) GTEST_SKIP() << "DejaVuSans.ttf missing";
  TzrReport r;
  int changes = 0;
  r.OnChange = [&](TzrReport*) { ++changes; };
  const TzrEmbeddedFont* f = r.EmbedFont("/usr/share/fonts/DejaVuSans.ttf", font);
  EXPECT_EQ(f->FileName, "DejaVuSans.ttf");
  EXPECT_EQ(f->Family, "DejaVu Sans");
  // The same file name in other capitals replaces the first font: the count stays 1, the new
  // spelling is kept, and the change still notifies.
  r.EmbedFont("/anderswo/dejavusans.TTF", font);
  EXPECT_EQ(r.EmbeddedFontCount(), 1);
  EXPECT_EQ(r.GetPropertyValue("embeddedFonts"), "DejaVu Sans");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(ErrorOf([&] { r.EmbedFont("/tmp/kaputt.ttf", "keine Schrift"); }),
            "\"kaputt.ttf\" ist keine lesbare TrueType/OpenType-Schrift.");
  // In OpenType, fsType 2 marks a font whose licence forbids embedding. The file stays readable,
  // so this refusal comes from the licence check and not from the parser.
  const QString restricted = ErrorOf([&] { r.EmbedFont("gesperrt.ttf", WithFsType(font, 0x0002)); });
  TzrFontInfo info;
  QString message;
  ASSERT_TRUE(ZrReadFontInfo(WithFsType(font, 0x0002), info));
  EXPECT_FALSE(ZrCheckFontEmbedding(info, message));
  // Compares with the text of the check itself, so its wording is not repeated here.
  EXPECT_EQ(restricted, message);
  EXPECT_EQ(r.EmbeddedFontCount(), 1);

  r.MarkAllInherited("basis.frx");
  EXPECT_TRUE(r.IsBaseFont("DEJAVUSANS.ttf"));
  const std::unique_ptr<TzrReport> copy = r.CreateRenderCopy();
  ASSERT_EQ(copy->EmbeddedFontCount(), 1);
  // The copy has font records of its own with equal data, so removing a font from the original
  // cannot leave the copy with a dangling pointer.
  EXPECT_NE(copy->EmbeddedFont(0), r.EmbeddedFont(0));
  EXPECT_EQ(copy->EmbeddedFont(0)->Data, font);
  EXPECT_EQ(copy->EmbeddedFont(0)->FileName, "dejavusans.TTF");
  EXPECT_THROW(r.EmbeddedFont(1), EzrError);

  // Accepts the family name here and the file name below, both without regard to case.
  r.RemoveEmbeddedFont("dejavu sans");
  EXPECT_EQ(r.EmbeddedFontCount(), 0);
  r.EmbedFont("DejaVuSans.ttf", font);
  r.RemoveEmbeddedFont("DEJAVUSANS.TTF");
  EXPECT_EQ(r.EmbeddedFontCount(), 0);
  EXPECT_EQ(copy->EmbeddedFontCount(), 1);
}

}  // namespace
