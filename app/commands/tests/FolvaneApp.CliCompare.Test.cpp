// --vergleichen on version pairs made here: the text changes the summary lists are the ones
// dwdiff finds between the pdftotext outputs; identical files exit 0 with the one line.
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Writes small one-page PDFs into the test directory, runs the built program on pairs of them and
// judges its exit code and output. Two parsers bring the program's summary and dwdiff's marked
// text into the same shape, a list of deleted and a list of inserted words, so that two
// differently formatted reports can be compared. The last test also has the program write a report
// PDF and examines it with outside tools.
const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

// The path comes from AName alone, so the two versions of a pair need different names. Lines go
// unescaped into PDF string literals: a backslash or an unpaired parenthesis in a test line would
// change the content. Text starts at y = 360 and T* drops it by 14, which puts a fourth line at
// 318.
QString WriteVersion(const QString& AName, const std::vector<QByteArray>& ALines)
{
  TpdfDocument doc;
  TpdfPage* page = doc.InsertPage(0, TpdfRect{0, 0, 420, 400});
  QByteArray content = "BT /F1 12 Tf 14 TL 30 360 Td\n";
  for (const QByteArray& l : ALines) content += "(" + l + ") Tj T*\n";
  page->SetContentData(content + "ET", true);
  auto fonts = std::make_unique<TpdfDict>();
  auto font = std::make_unique<TpdfDict>();
  font->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  font->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
  font->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
  // The key must match the /F1 that the content stream selects. The font is filled before the
  // move, since the pointer is empty afterwards.
  fonts->Put(QStringLiteral("F1"), std::move(font));
  page->ResourcesForWrite()->Put(QStringLiteral("Font"), std::move(fonts));
  const QString file = FvTestTempDir() + u'/' + AName;
  FvTestWriteFile(file, doc.SaveToBytes());
  return file;
}

// The words inside the marks of dwdiff's output: [-deleted-] and {+inserted+}.
void DwdiffWords(const QString& AText, QStringList& ADeleted, QStringList& AInserted)
{
  // The lazy group stops at the nearest closing mark: "[-a-] b [-c-]" gives a and c, not one long
  // match. A marked passage may run over a line end, so the dot must match line breaks too;
  // simplified() then turns them into single spaces before the split.
  static const QRegularExpression del(QStringLiteral("\\[-(.*?)-\\]"), QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression ins(QStringLiteral("\\{\\+(.*?)\\+\\}"), QRegularExpression::DotMatchesEverythingOption);
  for (auto it = del.globalMatch(AText); it.hasNext();) ADeleted << it.next().captured(1).simplified().split(u' ');
  for (auto it = ins.globalMatch(AText); it.hasNext();) AInserted << it.next().captured(1).simplified().split(u' ');
}

// The words our summary lists as removed and as added.
void SummaryWords(const QString& ASummary, QStringList& ADeleted, QStringList& AInserted)
{
  // Without the multiline option ^ and $ anchor to the whole subject, so the summary has to be
  // split into lines first. "S. 1 geändert: Montag. → Dienstag." gives Montag. as deleted and
  // Dienstag. as inserted; lines of no known form add nothing.
  static const QRegularExpression changed(QStringLiteral("^S\\. \\d+ geändert: (.*) → (.*)$"));
  static const QRegularExpression inserted(QStringLiteral("^S\\. \\d+ eingefügt: (.*)$"));
  static const QRegularExpression deleted(QStringLiteral("^S\\. \\d+ gelöscht: (.*)$"));
  for (const QString& line : ASummary.split(QRegularExpression(QStringLiteral("\r?\n")))) {
    if (auto m = changed.match(line); m.hasMatch()) {
      ADeleted << m.captured(1).split(u' ');
      AInserted << m.captured(2).split(u' ');
    } else if (auto m2 = inserted.match(line); m2.hasMatch()) {
      AInserted << m2.captured(1).split(u' ');
    } else if (auto m3 = deleted.match(line); m3.hasMatch()) {
      ADeleted << m3.captured(1).split(u' ');
    }
  }
}

// Name becomes part of the file names and of the test name, so it must be unique and hold only
// characters GoogleTest accepts there.
struct TVersionCase {
  const char* Name;
  std::vector<QByteArray> Old, New;
};
class FolvaneCompareTest : public testing::TestWithParam<TVersionCase> {};

TEST_P(FolvaneCompareTest, TextChangesEqualDwdiff)
{
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("dwdiff");
  const QString a = WriteVersion(QStringLiteral("alt-%1.pdf").arg(GetParam().Name), GetParam().Old);
  const QString b = WriteVersion(QStringLiteral("neu-%1.pdf").arg(GetParam().Name), GetParam().New);
  const TFvToolResult r = FvTestRunTool(kProgram, {"--vergleichen", a, b});
  EXPECT_EQ(r.ExitCode, 1) << r.Stdout.toStdString() << r.Stderr.toStdString();
  for (const QString& f : {a, b}) ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftotext"), {f, f + ".txt"}).ExitCode, 0);
  // The exit code is not checked here: dwdiff, like diff, returns 1 when the texts differ.
  const TFvToolResult dw = FvTestRunTool(QStringLiteral("dwdiff"), {a + ".txt", b + ".txt"});
  QStringList theirDel, theirIns, ourDel, ourIns;
  DwdiffWords(QString::fromUtf8(dw.Stdout), theirDel, theirIns);
  SummaryWords(QString::fromUtf8(r.Stdout), ourDel, ourIns);
  // Splitting an empty passage yields one empty string, which would put a stray space into the
  // joined text below.
  theirDel.removeAll(QString());
  theirIns.removeAll(QString());
  // Joining ignores how each side groups its changes but keeps their order: SeveralEdits must give
  // "100 zwei" as deleted on both sides.
  EXPECT_EQ(ourDel.join(u' ').toStdString(), theirDel.join(u' ').toStdString()) << dw.Stdout.toStdString();
  EXPECT_EQ(ourIns.join(u' ').toStdString(), theirIns.join(u' ').toStdString()) << dw.Stdout.toStdString();
}

// Punctuation counts as part of a word, so the first pair replaces "Montag." including its full
// stop.
const TVersionCase kVersions[] = {
    {"WordChanged", {"Die Lieferung erfolgt am Montag.", "Zahlung in 30 Tagen."},
     {"Die Lieferung erfolgt am Dienstag.", "Zahlung in 30 Tagen."}},
    {"LineAdded", {"Erste Zeile.", "Zweite Zeile."}, {"Erste Zeile.", "Eingeschoben hier.", "Zweite Zeile."}},
    {"WordsRemoved", {"Alpha Beta Gamma Delta Epsilon"}, {"Alpha Delta Epsilon"}},
    {"SeveralEdits", {"Preis 100 Euro netto", "Frist zwei Wochen", "Ort Berlin"},
     {"Preis 120 Euro netto", "Frist drei Wochen", "Ort Berlin", "Gerichtsstand Berlin"}},
};
INSTANTIATE_TEST_SUITE_P(Pairs, FolvaneCompareTest, testing::ValuesIn(kVersions),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FolvaneCompare, IdenticalFilesHaveNoDifferences)
{
  const QString a = WriteVersion(QStringLiteral("gleich-a.pdf"), {"Nichts hat sich geändert."});
  const QString b = WriteVersion(QStringLiteral("gleich-b.pdf"), {"Nichts hat sich geändert."});
  const TFvToolResult r = FvTestRunTool(kProgram, {"--vergleichen", a, b});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  // The whole output is compared, so an additional line would fail too.
  EXPECT_EQ(QString::fromUtf8(r.Stdout), QStringLiteral("Keine Unterschiede gefunden.\n"));
}

}  // namespace

namespace {

// The report: a summary page plus the new pages; its marks show in pdftoppm's rendering (the
// page differs from the same page rendered with annotations hidden).
TEST(FolvaneCompare, ReportAnnotationsAreVisible)
{
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("compare");
  FV_REQUIRE_TOOL("pdfinfo");
  const QString a = WriteVersion(QStringLiteral("bericht-alt.pdf"), {"Die Lieferung erfolgt am Montag."});
  const QString b = WriteVersion(QStringLiteral("bericht-neu.pdf"), {"Die Lieferung erfolgt am Dienstag."});
  const QString report = FvTestTempDir() + QStringLiteral("/bericht.pdf");
  const TFvToolResult r = FvTestRunTool(kProgram, {"--vergleichen", a, b, report});
  EXPECT_EQ(r.ExitCode, 1) << r.Stderr.toStdString();
  // Only the end is checked because the summary precedes this line.
  EXPECT_TRUE(r.Stdout.endsWith(("geschrieben: " + report + "\n").toUtf8())) << r.Stdout.toStdString();
  const TFvToolResult info = FvTestRunTool(QStringLiteral("pdfinfo"), {report});
  EXPECT_TRUE(info.Stdout.contains("Pages:           2")) << info.Stdout.toStdString();
  const QString shown = report + QStringLiteral("-mit"), hidden = report + QStringLiteral("-ohne");
  // -singlefile keeps the page number out of the output name, so the picture is exactly shown +
  // ".png", as the comparison expects.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"), {"-r", "50", "-f", "2", "-l", "2", "-png", "-singlefile", report, shown})
                .ExitCode,
            0);
  // Everything except -hide-annotations matches the first rendering, so differing pixels come from
  // the annotations.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"), {"-r", "50", "-f", "2", "-l", "2", "-png", "-singlefile",
                                                       "-hide-annotations", report, hidden})
                .ExitCode,
            0);
  const TFvToolResult diff =
      FvTestRunTool(QStringLiteral("compare"), {"-metric", "AE", shown + ".png", hidden + ".png", "null:"});
  // compare prints its metric to stderr, and AE counts differing pixels. Only the first field is
  // read, as a second value may follow in parentheses; text that is no number converts to 0 and
  // fails the check.
  EXPECT_GT(QString::fromUtf8(diff.Stderr).section(u' ', 0, 0).toDouble(), 20) << diff.Stderr.toStdString();
  const TFvToolResult text = FvTestRunTool(QStringLiteral("pdftotext"), {"-f", "1", "-l", "1", report, "-"});
  EXPECT_TRUE(text.Stdout.contains("Vergleich")) << text.Stdout.toStdString();
  EXPECT_TRUE(text.Stdout.contains("Montag. → Dienstag.")) << text.Stdout.toStdString();
}

}  // namespace
