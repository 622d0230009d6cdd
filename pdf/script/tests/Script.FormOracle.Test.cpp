// The util and AF functions of our form host against pdf.js's own implementation of them, run
// by node in a vm (one run for the whole table), both in the Berlin time zone.
#include "pdf/script/Folvane.Script.Form.h"
#include "pdf/script/tests/ScriptTestUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// A form with the text fields a = 2 and b = 3.5, as the oracle's.
QByteArray TwoFieldPdf()
{
  // The bytes hold no cross-reference table and no startxref, so the loader has to find the
  // objects itself. Objects 4 and 5 are field and widget in one and are therefore listed both
  // under /Fields and under /Annots. Their /V values feed the AFSimple_Calculate rows: with 2 and
  // 3.5 the sum is 5.5, the product 7 and the average 2.75.
  return "%PDF-1.7\n"
         "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] >> >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R 5 0 R] >> endobj\n"
         "4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (a) /V (2) /Rect [10 150 110 170] >> endobj\n"
         "5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (b) /V (3.5) /Rect [10 120 110 140] >> endobj\n"
         "trailer << /Root 1 0 R >>\n%%EOF\n";
}

// Why also selects the check: null means our outcome must equal that of pdf.js, while a text means
// it must equal Ours and differ from pdf.js. Ours has to be set whenever Why is, because it is
// then compared as a C string.
struct TOracleRow {
  const char* Name;
  // One script without line breaks: the rows travel to node separated by '\n' and the answers are
  // matched to them by position, so a break inside a row would shift all later pairs.
  const char* Code;
  // Where we differ on purpose: why, and our answer.
  const char* Why = nullptr;
  // In the form "type:value" that FvScriptOutcome gives, for example "number:1234.5".
  const char* Ours = nullptr;
};

// Both arguments must be string literals, since the script is put together by literal
// concatenation. VALUE brings its own quotes: 1234.5 is passed as a number, 'abc' as a text. A
// fresh event object per row keeps a refused rc from reaching the next one. The last expression
// joins rc and value, so a keystroke accepted as 12.5 reads "true|12.5". More script text may
// follow the macro, as in NumberKeystrokeRejects.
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

// Node answers the whole table first, then our host evaluates the same rows in the same order in a
// single engine, so a global set by one row is still there for the next.
TEST(FormOracle, AgreesWithPdfjs)
{
  FV_REQUIRE_TOOL("node");
  FV_REQUIRE_TOOL("npm");
  // npm prints the global module folder followed by a line break, which has to be trimmed before
  // the path is extended.
  const TFvToolResult root = FvTestRunTool(QStringLiteral("npm"), {QStringLiteral("root"), QStringLiteral("-g")});
  const QString sandbox =
      QString::fromUtf8(root.Stdout).trimmed() + QStringLiteral("/pdfjs-dist/build/pdf.sandbox.mjs");
  // Checked before node starts, so that an absent package is reported as such and not as a failed
  // run.
  if (!QFileInfo::exists(sandbox)) FV_TEST_MISSING("pdfjs-dist missing (npm install -g pdfjs-dist)");
  QByteArray input;
  for (const TOracleRow& row : kRows) input += QByteArray(row.Code) + '\n';
  const QString script = QDir(QStringLiteral(FV_SOURCE_DIR)).filePath(QStringLiteral("pdf/script/tests/PdfjsFormOracle.mjs"));
  const TFvToolResult run = FvTestRunTool(QStringLiteral("node"), {script, sandbox}, input);
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
  const QStringList answers = QString::fromUtf8(run.Stdout).split(u'\n');
  // At least as many, not exactly: the text after the last line break is one more, empty element.
  // With fewer answers the test ends here, before the loop would index past the list.
  ASSERT_GE(answers.size(), qsizetype(std::size(kRows)));

  // Declared before the host, the document is destroyed after it, so the pointer given to the host
  // is valid for the host's whole life.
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
      // This keeps the list of differences true: when pdf.js comes to give our answer, the row
      // fails until its Why and Ours are removed.
      EXPECT_NE(ours, theirs) << row.Name << " now agrees: drop it from the differences";
    }
  }
  // The count goes into the test report as a property and has no influence on the result.
  RecordProperty("agreed", agreed);
}

}  // namespace

namespace {

// Gives the path of the pdf.js sandbox module, or a null string when the file does not exist,
// which callers test with isEmpty.
QString PdfjsSandbox()
{
  const TFvToolResult root = FvTestRunTool(QStringLiteral("npm"), {QStringLiteral("root"), QStringLiteral("-g")});
  const QString sandbox =
      QString::fromUtf8(root.Stdout).trimmed() + QStringLiteral("/pdfjs-dist/build/pdf.sandbox.mjs");
  return QFileInfo::exists(sandbox) ? sandbox : QString();
}

// A hyperref form: two inputs, a sum calculated from them and shown as an amount in euro.
const char* const kHyperrefForm = R"(\documentclass{article}
\usepackage{hyperref}
\begin{document}
\begin{Form}
\TextField[name=a,value=2,width=3cm]{A}\par
\TextField[name=b,value=3.5,width=3cm]{B}\par
\TextField[name=sum,width=5cm,calculate={AFSimple_Calculate("SUM", new Array("a", "b"));},format={AFNumber_Format(2, 2, 0, 0, " EUR", false);}]{Summe}
\end{Form}
\end{document}
)";

// Follows one value through the whole chain: pdflatex writes the form, setting a recalculates sum,
// pdf.js confirms the value and its format, and pdftotext shows that the saved page carries the
// formatted text.
TEST(FormOracle, HyperrefCalculationShowsPdfjsValues)
{
  FV_REQUIRE_TOOL("pdflatex");
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("node");
  FV_REQUIRE_TOOL("npm");
  const QString sandbox = PdfjsSandbox();
  if (sandbox.isEmpty()) FV_TEST_MISSING("pdfjs-dist missing (npm install -g pdfjs-dist)");
  // Removes the folder with the TeX source, the logs and both PDF files when the test ends.
  QTemporaryDir dir;
  QFile tex(dir.filePath(QStringLiteral("form.tex")));
  ASSERT_TRUE(tex.open(QIODevice::WriteOnly));
  tex.write(kHyperrefForm);
  // Closing writes out buffered text; pdflatex opens the file by name right after.
  tex.close();
  // Run inside the temporary folder: pdflatex leaves logs in its working directory.
  const TFvToolResult latex = FvTestRunTool(
      QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd \"$1\" && pdflatex -interaction=nonstopmode form.tex"),
                             QStringLiteral("sh"), dir.path()});
  // Without the ZapfDingbats metrics (texlive-fonts-recommended, whose Type 1 fonts would change
  // what other tests' renderers substitute) pdflatex reports an error but writes the form.
  ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("form.pdf")))) << latex.Stdout.toStdString();

  auto doc = TpdfDocument::LoadFromFile(dir.filePath(QStringLiteral("form.pdf")));
  QString message;
  // Only a is set; b keeps the 3.5 from the TeX source. The sum must then become 10.25 + 3.5 =
  // 13.75 through the field's own calculate script.
  ASSERT_TRUE(PdfSetFieldValueScripted(*doc, QStringLiteral("a"), QStringLiteral("10.25"), message)) << message.toStdString();
  // Stays empty if the form has no field of that name, which the comparison with pdf.js then
  // reports.
  QString sum;
  TpdfRect rect;
  for (const TpdfField& f : PdfReadFields(*doc))
    if (f.FullName == u"sum") {
      sum = f.Value;
      rect = f.Widgets.at(0).Rect;
    }

  // pdf.js on the same inputs: the calculated value, and its formatted text.
  const QByteArray input =
      "event = {value: '', rc: true, willCommit: true, target: {}}; AFSimple_Calculate('SUM', new Array('a', 'b')); String(event.value)\n"
      "event = {value: 13.75, rc: true, willCommit: true, target: {}}; AFNumber_Format(2, 2, 0, 0, ' EUR', false); event.value\n";
  const QString script = QDir(QStringLiteral(FV_SOURCE_DIR)).filePath(QStringLiteral("pdf/script/tests/PdfjsFormOracle.mjs"));
  // The JSON argument repeats the two inputs as they stand in the document now, so a change to
  // either value has to be made in both places.
  const TFvToolResult run = FvTestRunTool(QStringLiteral("node"), {script, sandbox, QStringLiteral(R"({"a": "10.25", "b": "3.5"})")}, input);
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
  const QStringList answers = QString::fromUtf8(run.Stdout).split(u'\n');
  ASSERT_GE(answers.size(), 2);
  // The field's value is the plain 13.75; the format script changes what is shown, not what is
  // stored.
  EXPECT_EQ((QStringLiteral("string:") + sum).toStdString(), answers[0].toStdString());
  const QString shown = answers[1].mid(int(strlen("string:")));
  // Pins the answer of pdf.js itself, so that the page is not compared with an empty or unexpected
  // text below. Separator style 2 writes a decimal comma, hence 13,75.
  EXPECT_EQ(shown.toStdString(), "13,75 EUR");

  // The formatted text stands inside the sum's widget.
  const QString out = dir.filePath(QStringLiteral("out.pdf"));
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(doc->SaveToBytes());
  file.close();
  // With -bbox the tool writes each word with its box as HTML, and the final dash sends that to
  // standard output.
  const TFvToolResult text = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), out, QStringLiteral("-")});
  ASSERT_EQ(text.ExitCode, 0) << text.Stderr.toStdString();
  const QString html = QString::fromUtf8(text.Stdout);
  const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
  // Needed to turn the boxes over: pdftotext measures y from the top of the page, the widget's
  // rectangle from the bottom.
  const double height = page.match(html).captured(2).toDouble();
  const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
  QStringList inside;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    // The lower edge comes from yMax and the upper from yMin. On a page 800 high a word from yMin
    // 100 to yMax 110 spans 690 to 700 in PDF coordinates.
    const double x0 = m.captured(1).toDouble(), y0 = height - m.captured(4).toDouble();
    const double x1 = m.captured(3).toDouble(), y1 = height - m.captured(2).toDouble();
    // A word counts only if its whole box lies in the widget, with one point of tolerance on each
    // side for rounding and font metrics.
    if (x0 >= rect.Left - 1 && x1 <= rect.Right + 1 && y0 >= rect.Bottom - 1 && y1 <= rect.Top + 1)
      inside.append(m.captured(5));
  }
  // pdftotext splits at the space, so "13,75" and "EUR" arrive as two words and are joined again.
  // A widget without drawn text leaves the list empty and fails here.
  EXPECT_EQ(inside.join(u' ').toStdString(), shown.toStdString());
}

}  // namespace
