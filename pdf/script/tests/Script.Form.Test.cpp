// The form script host: util formatting, the prelude's form functions, field events, the
// calculation order, rejected values and the bounds on runaway scripts and name trees.
#include "pdf/script/Folvane.Script.Form.h"
#include "pdf/script/Folvane.Script.Util.h"
#include "pdf/script/tests/ScriptTestUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// A one-page form written as PDF text: the loader rebuilds the cross-reference table. Fields
// a and b have keystroke and range checks, sum calculates a + b and formats it as a sum in euro.
QByteArray FormPdf(const QByteArray& AExtraCatalog = {}, const QByteArray& AExtraObjects = {},
                   const QByteArray& ASumFormat = "AFNumber_Format(2, 2, 0, 0, \" EUR\", false);")
{
  // Objects 1 to 8 are fixed, so extra objects must be numbered from 9. The catalog text lands
  // inside the dictionary of object 1 and has to be bare key and value pairs. Scripts held in PDF
  // literal strings need their parentheses escaped as \( and \), doubled again for C++. Only
  // object 4 has /K and /V actions, and /CO names object 6 alone, so sum is the one field that a
  // calculation run can change.
  QByteArray pdf =
      "%PDF-1.7\n"
      "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] /CO [6 0 R] "
      "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >> " + AExtraCatalog + " >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R 5 0 R 6 0 R] >> endobj\n"
      "4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (a) /V (2) /F 4 /Rect [10 150 110 170] /P 3 0 R "
      "/DA (/Helv 10 Tf 0 g) /AA << /K << /S /JavaScript /JS (AFNumber_Keystroke\\(2, 2\\);) >> "
      "/V << /S /JavaScript /JS (AFRange_Validate\\(true, 0, true, 100\\);) >> >> >> endobj\n"
      "5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (b) /V (3.5) /F 4 /Rect [10 120 110 140] /P 3 0 R "
      "/DA (/Helv 10 Tf 0 g) >> endobj\n"
      "6 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (sum) /F 4 /Rect [10 90 210 110] /P 3 0 R "
      "/DA (/Helv 10 Tf 0 g) /AA << /C << /S /JavaScript /JS (AFSimple_Calculate\\(\"SUM\", \"a, b\"\\);) >> "
      "/F << /S /JavaScript /JS 8 0 R >> >> >> endobj\n"
      "7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n";
  // The format script is a stream and not a literal string, so a test can pass plain script text
  // without escaping its parentheses. /Length counts the script bytes alone, 43 for the default,
  // and leaves out the line break before endstream.
  pdf += "8 0 obj << /Length " + QByteArray::number(ASumFormat.size()) + " >> stream\n" + ASumFormat +
         "\nendstream endobj\n";
  // Each extra object brings its own "n 0 obj" and "endobj" and ends with a line break, or the
  // trailer keyword would run into it.
  pdf += AExtraObjects;
  // There is no xref table and no startxref, so byte offsets need no upkeep when the text above
  // changes; /Root must keep pointing at the catalog.
  pdf += "trailer << /Root 1 0 R >>\n%%EOF\n";
  return pdf;
}

// The host works on the raw pointer from doc.get(). Tests therefore declare the document before
// the host: locals are destroyed in reverse order, and the document has to outlive the host.
std::unique_ptr<TpdfDocument> Load(const QByteArray& APdf) { return TpdfDocument::LoadFromBytes(APdf); }

// Reads the value back from the document instead of asking the host, so a test sees what was
// really stored. That is the raw value, such as 5.5, and not the formatted text.
QString FieldText(TpdfDocument& ADoc, const QString& AName)
{
  for (const TpdfField& f : PdfReadFields(ADoc))
    if (f.FullName == AName) return f.Value;
  // A marker that no test expects, so a missing field can't be mistaken for one with an empty
  // value.
  return QStringLiteral("<none>");
}

// Script text run in a host on the form; the outcome as FvScriptOutcome gives it.
struct TCallCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique within its table.
  const char* Name;
  // Read as UTF-8. The value of the last statement is the result; earlier statements only prepare
  // it.
  const char* Code;
  // The typeof of the result, a colon and its text, so a null reads "object:null". For an error it
  // is "throw:" with the error's name and message. The comparison is exact, German wording
  // included.
  const char* Expected;
};

// Instantiated twice, for the ordinary calls and for the hostile ones, so a change to the shared
// test body affects both tables.
class FormCallTest : public testing::TestWithParam<TCallCase> {};

TEST_P(FormCallTest, Outcome)
{
  // The cases build and read dates in local time, as new Date(2024, 2, 5) and getHours() do, so
  // the zone is pinned before any script runs. The setting belongs to the whole process and stays
  // in place for tests that run after this one.
  qputenv("TZ", "Europe/Berlin");
  // Each case gets its own document and host, so a changed event, a global variable or a spent
  // step budget can't carry over into the next case.
  auto doc = Load(FormPdf());
  TpdfFormScript host(doc.get());
  // The final true asks for the error's message too. Without it, cases that differ only in which
  // bound was hit could not be told apart.
  EXPECT_EQ(FvScriptOutcome(host.Engine(), QString::fromUtf8(GetParam().Code), true).toStdString(),
            GetParam().Expected);
}

// Runs a format, keystroke or validate function on a value as the event of field a.
#define EV(VALUE, CALL)                                                                            \
  "event.value = " VALUE "; event.rc = true; event.willCommit = true; event.targetName = 'a'; "    \
  "event.target = getField('a'); " CALL "; event.rc + '|' + event.value"

// Adjacent string literals join, so text after EV(...) continues its last expression: " + '|' +
// color.equal" adds a third part, while "; event.target..." starts a new statement whose value
// replaces the result. Some results to keep in mind: '%05d' pads before the sign, so -42 gives
// 00-42. The average over a, b and the still empty sum counts the empty field as 0: (2 + 3.5 + 0)
// / 3 = 1.8333. The product skips the unknown name: 2 * 3.5 = 7.
const TCallCase kCalls[] = {
    {"PrintfGrouped", "util.printf('%,0.2f', 1234567.891)", "string:1,234,567.89"},
    {"PrintfDotComma", "util.printf('%,2.2f', 1234.5)", "string:1.234,50"},
    {"PrintfApostrophe", "util.printf('%,4.0f', 1234567)", "string:1'234'567"},
    {"PrintfDefaultStyle", "util.printf('%.2f', 1234.5)", "string:1234.50"},
    {"PrintfZeroPadSign", "util.printf('%05d', -42)", "string:00-42"},
    {"PrintfPlus", "util.printf('%+d', 5)", "string:+5"},
    {"PrintfHex", "util.printf('%x', 255) + util.printf('%x', -1)", "string:ffffffffff"},
    {"PrintfPrecisionString", "util.printf('%.3s|%5s', 'abcdef', 'ab')", "string:abc|   ab"},
    {"PrintfNotANumber", "util.printf('%d|%s|%%|%', 'abc')", "string:0|undefined|%|%"},
    {"PrintfHugeWidth", "util.printf('%999999999d', 1)", "throw:RangeError: printf: Breite oder Genauigkeit über 10000"},
    {"PrintfWidestAllowed", "util.printf('%10000d', 1).length", "number:10000"},
    {"PrintdNumberPicture", "util.printd(0, new Date(2024, 2, 5, 14, 3, 9))", "string:D:20240305140309"},
    {"PrintdNames", "util.printd('mmmm d, yyyy ddd', new Date(2024, 2, 5))", "string:March 5, 2024 Tue"},
    {"PrintdTwelveHour", "util.printd('h:MM tt', new Date(2024, 2, 5, 14, 3, 9))", "string:2:03 pm"},
    {"PrintdEscapes", "util.printd('\\\\d\\\\d dd', new Date(2024, 2, 5))", "string:dd 05"},
    {"PrintdNotADate", "util.printd('yyyy', '2024')", "string:"},
    {"ScandDots", "util.scand('dd.mm.yyyy', '05.03.2024').getTime() == new Date(2024, 2, 5).getTime()", "boolean:true"},
    {"ScandLeftOver", "util.scand('dd.mm.yyyy', '05.03.2024x')", "object:null"},
    {"ScandShortYear", "util.scand('d.m.yy', '5.3.24').getTime() == new Date(2024, 2, 5).getTime()", "boolean:true"},
    {"ScandImpossible", "util.scand('dd.mm.yyyy', '31.02.2024')", "object:null"},
    {"ScandMonthName", "util.scand('mmm d, yyyy', 'Sep 7, 2023').getTime() == new Date(2023, 8, 7).getTime()", "boolean:true"},
    {"ScandMonthTooShort", "util.scand('mmm d, yyyy', 'Se 7, 2023')", "object:null"},
    {"ScandMidnight", "util.scand('h:MM tt', '12:30 am').getHours()", "number:0"},
    {"PrintxPhone", "util.printx('(999) 999-9999', '555 123 4567')", "string:(555) 123-4567"},
    {"PrintxShortSource", "util.printx('(999) 999-9999', '12345')", "string:(123) 45-"},
    {"MakeNumberParens", "AFMakeNumber('(1.234,50)')", "number:-1234.5"},
    {"MakeNumberThousands", "AFMakeNumber('1,234.50')", "number:1234.5"},
    {"MakeNumberEuro", "AFMakeNumber('\\u20ac 12')", "number:12"},
    {"MakeNumberTwoCommas", "AFMakeNumber('1,234,567')", "object:null"},
    {"MakeNumberTwoPoints", "AFMakeNumber('1.234.567')", "object:null"},
    {"NumberFormatNegative", EV("-1234.5", "AFNumber_Format(2, 2, 3, 0, ' \\u20ac', false)") " + '|' + color.equal",
     "string:true|(1.234,50 €)|undefined"},
    // The colour a format asks for is kept on the field object; reading it still answers black.
    {"TextColorReadsBlack", EV("-1", "AFNumber_Format(2, 2, 3, 0, '', false)") "; event.target.textColor.join()",
     "string:G,0"},
    {"NumberFormatText", EV("'abc'", "AFNumber_Format(2, 0, 0, 0, '', true)"), "string:true|"},
    {"PercentFormat", EV("0.1234", "AFPercent_Format(1, 0)"), "string:true|12.3%"},
    {"NumberKeystrokeRejects", EV("'abc'", "AFNumber_Keystroke(2, 0)") " + '|' + (app.alert.length)", "string:false|abc|1"},
    {"NumberKeystrokeComma", EV("'12,5'", "AFNumber_Keystroke(2, 0)"), "string:true|12.5"},
    {"NumberKeystrokeDropsLetter", EV("'12a4'", "AFNumber_Keystroke(2, 0)"), "string:true|124"},
    {"DateDigitRuns", EV("'2024-03-05'", "AFDate_FormatEx('dd.mm.yyyy')"), "string:true|05.03.2024"},
    {"DateKeystrokeRejects", EV("'13/45/2024'", "AFDate_KeystrokeEx('mm/dd/yyyy')"), "string:false|13/45/2024"},
    {"TimeFormat", EV("'2:05 pm'", "AFTime_FormatEx('HH:MM')"), "string:true|14:05"},
    {"SpecialSevenDigits", EV("'555 1234'", "AFSpecial_Format(2)"), "string:true|555-1234"},
    {"SpecialZipRejects", EV("'1234'", "AFSpecial_Keystroke(0)"), "string:false|1234"},
    {"SpecialMask", EV("'ab12'", "AFSpecial_KeystrokeEx('AA-99')"), "string:true|ab-12"},
    {"RangeBoth", EV("150", "AFRange_Validate(true, 0, true, 100)"), "string:false|150"},
    {"RangeEmpty", EV("''", "AFRange_Validate(true, 0, true, 100)"), "string:true|"},
    {"SimpleSum", "AFSimple_Calculate('SUM', 'a, b'); event.value", "number:5.5"},
    {"SimpleAvgArray", "AFSimple_Calculate('AVG', ['a', 'b', 'sum']); event.value", "number:1.8333333333333333"},
    {"SimpleProduct", "AFSimple_Calculate('PRD', 'a,b,nothing'); event.value", "number:7"},
    {"FieldObjects", "var f = getField('b'); [f.value, typeof f.value, f.type, f === getField('b'), getField('x'), numFields].join()",
     "string:3.5,number,text,true,,3"},
    {"AppAlertObject", "app.alert({cMsg: 'Hallo'}) + '|' + app.response()", "string:1|null"},
};

// The generator puts the case's own name in place of an index, as in
// Calls/FormCallTest.Outcome/PrintfGrouped, so a filter keeps working when rows are inserted.
INSTANTIATE_TEST_SUITE_P(Calls, FormCallTest, testing::ValuesIn(kCalls),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The util functions and the prelude the host installs: names in order with arities, the
// prelude's tables, then inputs of hostile size that must end in a script error, not a hang.
const char* const kSignature =
    "function sig(o, from) { var k = Object.keys(o); if (from) k = k.slice(k.indexOf(from));"
    " return k.map(function (n) { var v = o[n]; return typeof v === 'function' ? n + '/' + v.length"
    " : v instanceof Array ? n + '[' + v.length + ']' : n }).join(' ') }\n"
    "function desc(a) { return a.map(function (v) { return typeof v === 'function' ? v.length"
    " : v instanceof Array ? '[' + v.length + ']' : typeof v }).join(' ') }\n";

// In these strings "name/2" is a function with two parameters, "name[4]" an array of four entries,
// and desc() gives the same without names. Adding, removing or reordering a util function, or
// changing an arity, therefore fails a row. Script months count from 0: scand of '0704' with
// 'mmdd' takes two digits for each part and yields month 6, day 4, which is 4 July. In
// FormatNumberStyles the unknown style 9 gives the same text as style 1.
const TCallCase kInstalled[] = {
    {"Util", "sig(util)", "string:printf/1 printd/2 scand/2 printx/2"},
    // The prelude's globals in their declared order (declarations are scope entries, not keys
    // of the global object, so the order is the one written here).
    {"Prelude",
     "desc([color, display, border, AFMakeNumber, AFFormatNumber, AFNumber_Format, AFNumber_Keystroke, "
     "AFPercent_Format, AFPercent_Keystroke, AFParseDate, AFDate_FormatEx, AFDate_KeystrokeEx, AFDateFormats, "
     "AFDate_Format, AFDate_Keystroke, AFTimeFormats, AFTime_FormatEx, AFTime_Format, AFTime_Keystroke, "
     "AFTime_KeystrokeEx, AFSpecialMasks, AFSpecial_Format, AFSpecial_Keystroke, AFSpecial_KeystrokeEx, "
     "AFSimple_Calculate, AFRange_Validate, AFMergeChange])",
     "string:object object object 1 3 6 2 3 2 2 1 1 [14] 1 1 [4] 1 1 1 1 [4] 1 1 1 2 4 1"},
    {"Colors", "sig(color) + '|' + [color.transparent, color.red, color.cyan, color.dkGray].join('|')",
     "string:transparent[1] black[2] white[2] red[4] green[4] blue[4] cyan[5] magenta[5] yellow[5] dkGray[2] gray[2] "
     "ltGray[2]|T|RGB,1,0,0|CMYK,1,0,0,0|G,0.25"},
    {"DisplayAndBorder", "JSON.stringify(display) + JSON.stringify(border)",
     "string:{\"visible\":0,\"hidden\":1,\"noPrint\":2,\"noView\":3}"
     "{\"s\":\"solid\",\"b\":\"beveled\",\"d\":\"dashed\",\"i\":\"inset\",\"u\":\"underline\"}"},
    {"DateFormats", "AFDateFormats.join('|')",
     "string:m/d|m/d/yy|mm/dd/yy|mm/yy|d-mmm|d-mmm-yy|dd-mmm-yy|yy-mm-dd|mmm-yy|mmmm-yy|mmm d, yyyy|"
     "mmmm d, yyyy|m/d/yy h:MM tt|m/d/yy HH:MM"},
    {"TimeFormatsAndMasks", "AFTimeFormats.join('|') + '|' + AFSpecialMasks.join('|')",
     "string:HH:MM|h:MM tt|HH:MM:ss|h:MM:ss tt|99999|99999-9999|(999) 999-9999|999-99-9999"},
    // More results per group beside the calls above.
    {"PrintdOtherNumbers", "util.printd(1, new Date(2024, 2, 5, 14, 3, 9)) + '|' + util.printd(7.9, new Date(2024, 2, 5, 14, 3, 9))",
     "string:2024.03.05 14:03:09|3/5/24 2:03:09 pm"},
    {"PrintfGroupStyles", "util.printf('%,1d|%,3.1f|%,0d|%+.1f', 1234567, 1234.56, -1234, 0.05)",
     "string:1234567|1234,6|-1,234|+0.1"},
    {"PrintxLettersAndRest", "util.printx('AA-?-*', 'x1y2z3') + '|' + util.printx('\\\\9<>=9') + '|' + util.printx('OX', '-a-1')",
     "string:xy-2-z3|9|a1"},
    {"ScandGreedyDigits", "var d = util.scand('mmdd', '0704'); d.getMonth() + '/' + d.getDate()", "string:6/4"},
    {"FormatNumberStyles", "[0, 1, 2, 3, 4, 9].map(function (s) { return AFFormatNumber(-1234.5, 2, s) }).join('|')",
     "string:-1,234.50|-1234.50|-1.234,50|-1234,50|-1'234.50|-1234.50"},
    {"ParseDateOrder", "var d = AFParseDate('5/3', 'dd/mm'); var e = AFParseDate('7', 'dd.mm'); d.getDate() + '.' + (d.getMonth() + 1) + '|' + e",
     "string:5.3|null"},
    {"MergeChange", "AFMergeChange({value: 'x', change: 'y'})", "string:x"},
    {"TimeKeystrokeAccepts", EV("'99:99'", "AFTime_Keystroke(0); AFTime_KeystrokeEx('HH:MM')"), "string:true|99:99"},
    {"SpecialUnknownRejects", EV("'12345'", "AFSpecial_Keystroke(7)"), "string:false|12345"},
    {"RangeLowerOnly", EV("-1", "AFRange_Validate(true, 0, false, 0)") " + '|' + app.alert.length", "string:false|-1|1"},
};

// A fixture of its own, because its cases need the helper functions placed ahead of their code.
class FormSignatureTest : public testing::TestWithParam<TCallCase> {};

TEST_P(FormSignatureTest, Installed)
{
  qputenv("TZ", "Europe/Berlin");
  auto doc = Load(FormPdf());
  TpdfFormScript host(doc.get());
  // sig and desc are declared in the same script as the case, so a case must not reuse these two
  // names. Declarations yield no value, which leaves the case's last expression as the outcome.
  const QString code = QString::fromUtf8(kSignature) + QString::fromUtf8(GetParam().Code);
  EXPECT_EQ(FvScriptOutcome(host.Engine(), code, true).toStdString(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Util, FormSignatureTest, testing::ValuesIn(kInstalled),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Hostile inputs to util and the prelude: a loop over a huge text ends by the step budget,
// however much work one call does.
#define FV_HUGE "var s = '1'.repeat(1 << 23); "
// Expected wherever a case loops with for (;;). Such a script can't finish by itself, so this text
// proves that the budget stopped it.
const char* const kStepsOut = "throw:RangeError: Skript abgebrochen (zu viele Schritte)";

// FV_HUGE makes a text of 1 << 23 = 8,388,608 digits. The time to the end stays bounded only if a
// call is charged for the text it walks through; at a flat price per call, every step could cost
// millions of characters of work. PrintdPictureGrows needs no loop: 4,194,304 times 'mmmm' becomes
// as many times 'September', 9 characters for 4, about 37.7 million in all, which passes the limit
// on string length.
const TCallCase kHostile[] = {
    {"PrintfHugeFormat", FV_HUGE "for (;;) util.printf(s)", kStepsOut},
    {"PrintfHugeText", FV_HUGE "for (;;) util.printf('%s', s)", kStepsOut},
    {"PrintfHugePrecision", "util.printf('%.999999999f', 1)", "throw:RangeError: printf: Breite oder Genauigkeit über 10000"},
    {"PrintdHugePicture", FV_HUGE "var d = new Date(); for (;;) util.printd(s, d)", kStepsOut},
    {"PrintdPictureGrows", "var p = 'mmmm'.repeat(1 << 22); util.printd(p, new Date(2024, 8, 1))",
     "throw:RangeError: Zeichenkette zu lang"},
    {"ScandHugeText", FV_HUGE "for (;;) util.scand('yyyy', s)", kStepsOut},
    {"ScandHugePicture", FV_HUGE "for (;;) util.scand(s, '1')", kStepsOut},
    {"PrintxHugeMask", FV_HUGE "for (;;) util.printx(s, '1')", kStepsOut},
    {"PrintxHugeSource", FV_HUGE "for (;;) util.printx('*', s)", kStepsOut},
    {"PrintxSkipsHugeSource", FV_HUGE "for (;;) util.printx('A', s)", kStepsOut},
    {"MakeNumberHugeText", FV_HUGE "for (;;) AFMakeNumber(s)", kStepsOut},
    {"FormatNumberHugeDecimals", "AFFormatNumber(1, 1e9, 0).length", "throw:Error: Zu viele Nachkommastellen: 1000000000"},
    {"ParseDateHugeText", FV_HUGE "for (;;) AFParseDate(s, 'dd.mm.yyyy')", kStepsOut},
    {"ParseDateManyRuns", "var s = '1.'.repeat(1 << 22); for (;;) AFParseDate(s, 'dmy')", kStepsOut},
    {"NumberFormatHugeValue", FV_HUGE "event.value = s; for (;;) AFNumber_Format(2, 0, 0, 0, '', false)", kStepsOut},
    // An hour of eight million digits makes no date: refused at once.
    {"TimeFormatHugeValue", FV_HUGE "event.value = s; for (;;) AFTime_FormatEx('HH:MM')", "throw:Error: Ungültiges Datum"},
    {"SpecialFormatHugeValue", FV_HUGE "event.value = s; for (;;) AFSpecial_Format(0)", kStepsOut},
    {"SpecialMaskHugeValue", FV_HUGE "event.value = s; event.willCommit = true; for (;;) AFSpecial_KeystrokeEx(s)", kStepsOut},
    {"CalculateHugeNameList", "var s = 'a,'.repeat(1 << 22); for (;;) AFSimple_Calculate('SUM', s)", kStepsOut},
};
#undef FV_HUGE

// Uses the same body as the ordinary calls; the prefix Hostile keeps the two sets of test names
// apart and lets them be run separately.
INSTANTIATE_TEST_SUITE_P(Hostile, FormCallTest, testing::ValuesIn(kHostile),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Follows one calculation from the stored values to the display text, then repeats it to show that
// it settles.
TEST(FormScript, CalculateSumsAndFormats)
{
  auto doc = Load(FormPdf());
  TpdfFormScript host(doc.get());
  // The return value counts changed fields: sum goes from empty to 2 + 3.5 = 5.5, so it is 1.
  EXPECT_EQ(host.Calculate(), 1);
  EXPECT_EQ(FieldText(*doc, QStringLiteral("sum")), QStringLiteral("5.5"));
  // The format script runs on the text passed in, not on the stored 5.5. Separator style 2 turns
  // 1234.5 into 1.234,50, and the false at the end of the script's arguments puts " EUR" behind
  // the number.
  EXPECT_EQ(host.FormatValue(QStringLiteral("sum"), QStringLiteral("1234.5")), QStringLiteral("1.234,50 EUR"));
  // Stable: a second run changes nothing.
  EXPECT_EQ(host.Calculate(), 0);
  // Script errors and alerts are collected here instead of being thrown, so a run counts as clean
  // only when this list is empty.
  EXPECT_TRUE(host.Messages().isEmpty()) << host.Messages().join(u'\n').toStdString();
}

// Takes one typed value through the whole chain: keystroke check, range check, storing, then
// recalculation of the dependent field.
TEST(FormScript, SetValueRecalculates)
{
  auto doc = Load(FormPdf());
  QString message;
  // The keystroke script uses the comma style, so it accepts "12,5" and rewrites it as 12.5, which
  // then lies within the range of 0 to 100.
  ASSERT_TRUE(PdfSetFieldValueScripted(*doc, QStringLiteral("a"), QStringLiteral("12,5"), message))
      << message.toStdString();
  EXPECT_EQ(FieldText(*doc, QStringLiteral("a")), QStringLiteral("12.5"));
  // The new a plus the unchanged b: 12.5 + 3.5 = 16, stored without a decimal part.
  EXPECT_EQ(FieldText(*doc, QStringLiteral("sum")), QStringLiteral("16"));
}

// One value that field a must refuse, with the reason the user is given.
struct TRejectCase {
  const char* Name;
  const char* Value;
  // Compared exactly with the text handed back through the message parameter, including the field
  // name in brackets.
  const char* Message;
};

class FormRejectTest : public testing::TestWithParam<TRejectCase> {};

// A refused value leaves the file as it was: qpdf sees the same objects before and after.
TEST_P(FormRejectTest, FileUnchanged)
{
  FV_REQUIRE_TOOL("qpdf");
  // The form is saved once before the test proper. The hand-written text has no cross-reference
  // table, so comparing against it would show differences made by the writer; this way both sides
  // are output of the same writer.
  const QByteArray original = Load(FormPdf())->SaveToBytes();
  auto doc = Load(original);
  QString message;
  EXPECT_FALSE(PdfSetFieldValueScripted(*doc, QStringLiteral("a"), QString::fromUtf8(GetParam().Value), message));
  EXPECT_EQ(message.toStdString(), GetParam().Message);
  QTemporaryDir dir;
  const QString before = dir.filePath(QStringLiteral("before.pdf")), after = dir.filePath(QStringLiteral("after.pdf"));
  QFile b(before), a(after);
  // The directory and its files vanish at the end of the test, so a failing case leaves nothing to
  // inspect on disk.
  ASSERT_TRUE(b.open(QIODevice::WriteOnly) && a.open(QIODevice::WriteOnly));
  b.write(original);
  a.write(doc->SaveToBytes());
  // Closing flushes the buffered bytes. qpdf opens the files by path in another process and could
  // otherwise read a truncated PDF.
  b.close();
  a.close();
  // The JSON layout is pinned to version 1 because the code below looks for a top-level key
  // "objects".
  const QStringList args{QStringLiteral("--json=1"), QStringLiteral("--json-key=objects")};
  // The shared arguments are copied first, since << appends to the list it is used on.
  const TFvToolResult one = FvTestRunTool(QStringLiteral("qpdf"), QStringList(args) << before);
  const TFvToolResult two = FvTestRunTool(QStringLiteral("qpdf"), QStringList(args) << after);
  ASSERT_EQ(one.ExitCode, 0) << one.Stderr.toStdString();
  // Each save draws a new file ID; every object but the trailer must be the same.
  auto objects = [](const QByteArray& AJson) {
    // QJsonObject keeps its keys sorted, so two equal sets of objects give the same text whatever
    // order they were printed in.
    QJsonObject o = QJsonDocument::fromJson(AJson).object().value(QStringLiteral("objects")).toObject();
    o.remove(QStringLiteral("trailer"));
    return QJsonDocument(o).toJson().toStdString();
  };
  EXPECT_FALSE(objects(one.Stdout).empty());
  EXPECT_EQ(objects(one.Stdout), objects(two.Stdout));
}

// The two rows fail at different stages. "abc" holds no number and is stopped by the keystroke
// script; "150" is a proper number, passes that stage and is stopped by the range script, whose
// upper limit is 100.
const TRejectCase kRejects[] = {
    {"Keystroke", "abc", "Der eingegebene Wert entspricht nicht dem Format des Feldes [a]."},
    {"Range", "150", "Der Wert muss größer oder gleich 0 und kleiner oder gleich 100 sein (Feld [a])."},
};

INSTANTIATE_TEST_SUITE_P(Rejects, FormRejectTest, testing::ValuesIn(kRejects),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Runaway scripts and trees end with a message.
TEST(FormScript, LoopingFormatEndsWithMessage)
{
  // Replaces the format script of sum with an endless loop that also writes to another field on
  // every pass, so the bound has to hold when the script keeps calling back into the form.
  auto doc = Load(FormPdf({}, {}, "while (true) { getField('b').value = 1; }"));
  TpdfFormScript host(doc.get());
  host.Calculate();
  // An assertion rather than an expectation: with no message at all, the text check below would
  // have nothing to say.
  ASSERT_FALSE(host.Messages().isEmpty());
  EXPECT_TRUE(host.Messages().join(u'\n').contains(QStringLiteral("zu viele Schritte")))
      << host.Messages().join(u'\n').toStdString();
}

TEST(FormScript, NameTreeCycleRunsEachNodeOnce)
{
  // Object 9 is the root of the name tree and lists 10 as its kid; 10 lists both 9 and itself. A
  // walk that doesn't remember visited nodes would never end here, or would run the same scripts
  // again.
  auto doc = Load(FormPdf("/Names << /JavaScript 9 0 R >>",
                          "9 0 obj << /Names [(x) << /S /JavaScript /JS (var runs = \\(this.runs || 0\\) + 1; "
                          "app.alert\\('root'\\);) >>] /Kids [10 0 R] >> endobj\n"
                          "10 0 obj << /Names [(y) << /S /JavaScript /JS (app.alert\\('kid'\\);) >>] "
                          "/Kids [9 0 R 10 0 R] >> endobj\n"));
  TpdfFormScript host(doc.get());
  // No method was called on the host, so the document's scripts have already run during its
  // construction. The order shows that a node's own names come before its kids, and that alert
  // texts land in the message list.
  EXPECT_EQ(host.Messages(), QStringList({QStringLiteral("root"), QStringLiteral("kid")}));
}

// The script reproducers of the third hostile sweep: each a script of a two-field form (and the
// same text alone), ending at the bound named, or finishing.
struct TSweepCase {
  // Also the stem of two corpus files, one ending in .js and one in .pdf, so it keeps the hyphen
  // used on disk.
  const char* Name;
  const char* Outcome;  // of the script alone, as FvScriptOutcome with the message
  const char* Message;  // of the form's calculation; empty: none
};

// Each case checks a script twice, first alone and then inside a form, because the same bound has
// to show up both as a thrown error and as a message.
class FormSweepTest : public testing::TestWithParam<TSweepCase> {};

TEST_P(FormSweepTest, EndsAtItsBound)
{
  const QString base = QStringLiteral(FV_CORPUS_DIR "/hostile-found/sweep3/") + QString::fromLatin1(GetParam().Name);
  QFile script(base + QStringLiteral(".js"));
  ASSERT_TRUE(script.open(QIODevice::ReadOnly)) << base.toStdString();
  // This call passes no engine of a form host, so the outcome comes from the script text alone.
  EXPECT_EQ(FvScriptOutcome(QString::fromUtf8(script.readAll()), true).toStdString(), GetParam().Outcome);

  QFile pdf(base + QStringLiteral(".pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  auto doc = Load(pdf.readAll());
  TpdfFormScript host(doc.get());
  QString message;
  // Setting f1 triggers the calculation of f2. The case judges the host's collected messages, so
  // neither the return value nor the message parameter is looked at.
  host.SetValue(QStringLiteral("f1"), QStringLiteral("5"), message);
  const QString expected = QString::fromUtf8(GetParam().Message);
  EXPECT_EQ(host.Messages().join(u'\n').toStdString(), expected.toStdString());
}

// A message names the field and the event when a field's script failed, as in "(f2, Calculate)";
// for a script of the document itself that part is missing. js-4 is the counterexample: a heavy
// script that stays within the bounds must finish with its value and leave no message.
INSTANTIATE_TEST_SUITE_P(
    Sweep3, FormSweepTest,
    testing::Values(
        TSweepCase{"js-1", "throw:RangeError: Skript abgebrochen (zu viele Schritte)",
                   "JavaScript (f2, Calculate): RangeError: Skript abgebrochen (zu viele Schritte)"},
        // js-2 and js-3 run as the document's own script, when the form opens.
        TSweepCase{"js-2", "throw:RangeError: Skript abgebrochen (zu tief verschachtelt)",
                   "JavaScript: RangeError: Skript abgebrochen (zu tief verschachtelt)"},
        TSweepCase{"js-3", "throw:RangeError: Skript abgebrochen (zu viele Schritte)",
                   "JavaScript: RangeError: Skript abgebrochen (zu viele Schritte)"},
        TSweepCase{"js-4", "number:524288", ""}),
    [](const auto& AInfo) {
      // Test names may not contain hyphens, so js-1 runs as js_1 while the case keeps the file
      // name.
      std::string name = AInfo.param.Name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(FormScript, CalculationErrorBecomesMessage)
{
  auto doc = Load(FormPdf());
  TpdfFormScript host(doc.get());
  // Overwrites the prelude's function in the host's own engine. The field's script looks the name
  // up when it runs, so the calculation of sum calls the throwing version. This has to happen
  // before Calculate().
  host.Engine().Eval(QStringLiteral("AFSimple_Calculate = function () { throw new Error('kaputt') }"));
  // A calculation that throws changes no field, so nothing is counted, and the error doesn't reach
  // the caller as an exception.
  EXPECT_EQ(host.Calculate(), 0);
  // Exactly one entry, made up of the field, the event, and the error's name and text.
  EXPECT_EQ(host.Messages(), QStringList{QStringLiteral("JavaScript (sum, Calculate): Error: kaputt")});
}

}  // namespace
