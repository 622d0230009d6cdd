// The util and AF functions of our form host against pdf.js's own implementation of them, run
// by node in a vm (one run for the whole table), both in the Berlin time zone.
#include "pdf/script/Folvane.Script.Form.h"
#include "pdf/script/tests/ScriptTestUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

// A form with the text fields a = 2 and b = 3.5, as the oracle's.
QByteArray TwoFieldPdf()
{
  return "%PDF-1.7\n"
         "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] >> >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R 5 0 R] >> endobj\n"
         "4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (a) /V (2) /Rect [10 150 110 170] >> endobj\n"
         "5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (b) /V (3.5) /Rect [10 120 110 140] >> endobj\n"
         "trailer << /Root 1 0 R >>\n%%EOF\n";
}

struct TOracleRow {
  const char* Name;
  const char* Code;
  // Where we differ on purpose: why, and our answer.
  const char* Why = nullptr;
  const char* Ours = nullptr;
};

#define EV(VALUE, CALL)                                                                              \
  "event = {value: " VALUE ", rc: true, willCommit: true, target: {}, targetName: 'a', change: ''}; " \
  CALL "; event.rc + '|' + event.value"

const TOracleRow kRows[] = {
    {"PrintfGrouped", "util.printf('%,0.2f', 1234567.891)"},
    {"PrintfDotComma", "util.printf('%,2.2f', 1234.5)"},
    {"PrintfNoGroup", "util.printf('%,1.2f', 1234.5)"},
    {"PrintfPlain", "util.printf('%.2f', 1234.5)", "without the comma part no digits are grouped", "string:1234.50"},
    {"PrintfInt", "util.printf('%d', 42.9)"},
    {"PrintfNegativeInt", "util.printf('%d', -42.9)"},
    {"PrintfPlus", "util.printf('%+d', 5)"},
    {"PrintfHex", "util.printf('%x', 255)", "hexadecimal digits are lower case", "string:ff"},
    {"PrintfString", "util.printf('%s und %s', 'a', 'b')"},
    {"PrintfPrecisionString", "util.printf('%.3s', 'abcdef')", "a precision cuts a text", "string:abc"},
    {"PrintfWidth", "util.printf('%5d', 42)"},
    {"PrintdDefault", "util.printd('mmmm d, yyyy', new Date(2024, 2, 5))"},
    {"PrintdShort", "util.printd('dd.mm.yy', new Date(2024, 2, 5))"},
    {"PrintdWeekday", "util.printd('dddd ddd', new Date(2024, 2, 5))"},
    {"PrintdClock", "util.printd('HH:MM:ss', new Date(2024, 2, 5, 14, 3, 9))"},
    {"PrintdTwelveHour", "util.printd('h:MM tt', new Date(2024, 2, 5, 14, 3, 9))"},
    {"PrintdNumber0", "util.printd(0, new Date(2024, 2, 5, 14, 3, 9))"},
    {"PrintdSummerTime", "util.printd('dd.mm.yyyy HH:MM', new Date(2024, 6, 1, 12, 30))"},
    {"ScandDots", "util.scand('dd.mm.yyyy', '05.03.2024').getTime() == new Date(2024, 2, 5).getTime()",
     "pdf.js reads a date without time at noon", "boolean:true"},
    {"ScandMonthName", "util.scand('mmmm d, yyyy', 'March 5, 2024').getMonth()"},
    {"PrintxPhone", "util.printx('(999) 999-9999', '555 123 4567')"},
    {"PrintxShortSource", "util.printx('(999) 999-9999', '12345')",
     "mask literals are still copied when the source is used up", "string:(123) 45-"},
    {"PrintxAny", "util.printx('?\?-*', 'abcdef')"},
    {"MakeNumberPlain", "AFMakeNumber('12.5')"},
    {"MakeNumberComma", "AFMakeNumber('12,5')"},
    {"MakeNumberNumber", "AFMakeNumber(7)"},
    {"MakeNumberEmpty", "AFMakeNumber('')"},
    {"MakeNumberThousands", "AFMakeNumber('1,234.50')", "the last comma or point decides the decimal separator", "number:1234.5"},
    {"MakeNumberParens", "AFMakeNumber('(1.234,50)')", "parentheses make a negative number", "number:-1234.5"},
    {"NumberFormatPlain", EV("1234.5", "AFNumber_Format(2, 0, 0, 0, '', true)")},
    {"NumberFormatGerman", EV("1234.5", "AFNumber_Format(2, 2, 0, 0, ' €', false)")},
    {"NumberFormatParens", EV("-1234.5", "AFNumber_Format(2, 2, 3, 0, ' €', false)")},
    {"NumberFormatMinus", EV("-3", "AFNumber_Format(1, 1, 0, 0, '$', true)")},
    {"NumberFormatText", EV("'abc'", "AFNumber_Format(2, 0, 0, 0, '', true)")},
    {"PercentFormat", EV("0.1234", "AFPercent_Format(1, 0)")},
    {"PercentFormatGerman", EV("0.5", "AFPercent_Format(2, 2)")},
    {"NumberKeystrokeAccepts", EV("'12.5'", "AFNumber_Keystroke(2, 0)")},
    {"NumberKeystrokeRejects", EV("'abc'", "AFNumber_Keystroke(2, 0)") " + '|' + (event.rc === false)"},
    {"NumberKeystrokeComma", EV("'12,5'", "AFNumber_Keystroke(2, 0)"), "the value is read with the comma rule and stored as its number", "string:true|12.5"},
    {"DateFormat", EV("'05.03.2024'", "AFDate_FormatEx('dd.mm.yyyy')")},
    {"DateFormatFromIso", EV("'2024-03-05'", "AFDate_FormatEx('dd.mm.yyyy')")},
    {"DateKeystrokeRejects", EV("'13/45/2024'", "AFDate_KeystrokeEx('mm/dd/yyyy')"),
     "a month or day out of range is refused, not guessed", "string:false|13/45/2024"},
    {"DateKeystrokeAccepts", EV("'03/05/2024'", "AFDate_KeystrokeEx('mm/dd/yyyy')")},
    {"TimeFormat", EV("'2:05 pm'", "AFTime_FormatEx('HH:MM')"), "am and pm anywhere in the text count", "string:true|14:05"},
    {"TimeFormat24", EV("'14:05'", "AFTime_Format(0)")},
    {"SpecialZip", EV("'12345'", "AFSpecial_Format(0)")},
    {"SpecialPhone", EV("'5551234567'", "AFSpecial_Format(2)")},
    {"SpecialSevenDigits", EV("'555 1234'", "AFSpecial_Format(2)")},
    {"SpecialZipKeystroke", EV("'12345'", "AFSpecial_Keystroke(0)")},
    {"SimpleSum", EV("''", "AFSimple_Calculate('SUM', 'a, b')")},
    {"SimpleProduct", EV("''", "AFSimple_Calculate('PRD', ['a', 'b'])")},
    {"SimpleAverage", EV("''", "AFSimple_Calculate('AVG', 'a,b')")},
    {"SimpleMinimum", EV("''", "AFSimple_Calculate('MIN', 'a,b')")},
    {"SimpleMaximum", EV("''", "AFSimple_Calculate('MAX', 'a,b')")},
    {"RangeInside", EV("50", "AFRange_Validate(true, 0, true, 100)")},
    {"RangeAbove", EV("150", "AFRange_Validate(true, 0, true, 100)")},
    {"RangeEmpty", EV("''", "AFRange_Validate(true, 0, true, 100)")},
};

TEST(FormOracle, AgreesWithPdfjs)
{
  FV_REQUIRE_TOOL("node");
  FV_REQUIRE_TOOL("npm");
  const TFvToolResult root = FvTestRunTool(QStringLiteral("npm"), {QStringLiteral("root"), QStringLiteral("-g")});
  const QString sandbox =
      QString::fromUtf8(root.Stdout).trimmed() + QStringLiteral("/pdfjs-dist/build/pdf.sandbox.mjs");
  if (!QFileInfo::exists(sandbox)) FV_TEST_MISSING("pdfjs-dist missing (npm install -g pdfjs-dist)");
  QByteArray input;
  for (const TOracleRow& row : kRows) input += QByteArray(row.Code) + '\n';
  const QString script = QDir(QStringLiteral(FV_SOURCE_DIR)).filePath(QStringLiteral("pdf/script/tests/PdfjsFormOracle.mjs"));
  const TFvToolResult run = FvTestRunTool(QStringLiteral("node"), {script, sandbox}, input);
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
  const QStringList answers = QString::fromUtf8(run.Stdout).split(u'\n');
  ASSERT_GE(answers.size(), qsizetype(std::size(kRows)));

  auto doc = TpdfDocument::LoadFromBytes(TwoFieldPdf());
  TpdfFormScript host(doc.get());
  int agreed = 0;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const TOracleRow& row = kRows[i];
    const std::string ours = FvScriptOutcome(host.Engine(), QString::fromUtf8(row.Code)).toStdString();
    const std::string theirs = answers[qsizetype(i)].toStdString();
    if (!row.Why) {
      EXPECT_EQ(ours, theirs) << row.Name;
      agreed += ours == theirs;
    } else {
      EXPECT_EQ(ours, row.Ours) << row.Name << ": " << row.Why;
      EXPECT_NE(ours, theirs) << row.Name << " now agrees: drop it from the differences";
    }
  }
  RecordProperty("agreed", agreed);
}

}  // namespace
