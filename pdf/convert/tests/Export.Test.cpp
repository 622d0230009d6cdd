/*
 * Checks the export of structure items and whole documents to plain text and HTML. Hand-made items
 * go straight into ExItemsText, ExGrid, ExEscape and ExItemsHtml, while the later tests load a PDF
 * and run PdfExportText over its pages. SpanTable feeds the text, grid and HTML tests alike, so a
 * change to its cells changes the expectations of all three. The last suite compares exported
 * words with those of pdftotext and allows a small share of misses.
 */
#include "pdf/convert/Folvane.Export.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/text/tests/TextTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace {

TExItem Item(TExKind AKind, const QString& AText = QString()) {
  TExItem i;
  i.Kind = AKind;
  i.Text = AText;
  i.Level = 1;
  return i;
}

// Cells list text, row, column, row span, column span and header flag. A claims columns 0 and 1 of
// row 0, but B also sits at column 1; C covers rows 1 and 2 of column 0, which leaves (2,1)
// without a cell.
TExItem SpanTable() {
  // (0,0) spans two columns and (0,1) also exists; (1,0) spans two rows below.
  TExItem t = Item(xkTable);
  t.Cells = {{QStringLiteral("A"), 0, 0, 1, 2, true}, {QStringLiteral("B"), 0, 1, 1, 1, true},
             {QStringLiteral("C\nD"), 1, 0, 2, 1, false}, {QStringLiteral("E"), 1, 1, 1, 1, false}};
  t.Rows = 3;
  t.Cols = 2;
  return t;
}

struct TTextCase {
  const char* Name;
  std::vector<TExItem> Items;
  QString Text;
};

class ExportText : public testing::TestWithParam<TTextCase> {};

TEST_P(ExportText, Writes) { EXPECT_EQ(ExItemsText(GetParam().Items), GetParam().Text); }

// An empty list still writes one line end. List items follow each other directly, a heading and a
// paragraph get a blank line between them, and each page break is a form feed on its own line. In
// the table, the line break inside "C\nD" becomes a space so that the row stays on one line, and
// row 2, which holds only the rest of C, adds no line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportText,
    testing::Values(
        TTextCase{"Nothing", {}, QStringLiteral("\r\n")},
        TTextCase{"TwoListItems",
                  {Item(xkListItem, QStringLiteral("eins")), Item(xkListItem, QStringLiteral("zwei"))},
                  QStringLiteral("\u2022 eins\r\n\u2022 zwei\r\n")},
        TTextCase{"HeadingThenPara",
                  {Item(xkHeading, QStringLiteral("Titel")), Item(xkPara, QStringLiteral("Text"))},
                  QStringLiteral("Titel\r\n\r\nText\r\n")},
        TTextCase{"PageBreakBetween",
                  {Item(xkPara, QStringLiteral("a")), Item(xkPageBreak), Item(xkPageBreak), Item(xkPara, QStringLiteral("b"))},
                  QStringLiteral("a\r\n\r\n\f\r\n\f\r\nb\r\n")},
        TTextCase{"TableLaterCellWins", {SpanTable()}, QStringLiteral("A\tB\r\nC D\tE\r\n")}),
    [](const testing::TestParamInfo<TTextCase>& I) { return std::string(I.param.Name); });

// Grid entries are indices into Cells, and -1 marks a slot that no cell covers. Slot (0,1) is
// first claimed by A's span and then taken by B, so row 0 reads 0, 1; C's index 2 appears in both
// rows it spans.
TEST(Export, GridLaterCellWinsAndSpansClip) {
  const auto g = ExGrid(SpanTable());
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0], (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(g[1], (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(g[2], (std::vector<int32_t>{2, -1}));
}

// The vertical tab is dropped because it is not allowed in markup, while the ordinary tab stays.
TEST(Export, EscapeKeepsApostropheDropsControls) {
  EXPECT_EQ(ExEscape(QStringLiteral("a'<&\"\x0B\tb>")), QStringLiteral("a'&lt;&amp;&quot;\tb&gt;"));
}

TEST(Export, HtmlListsTablesPicturesAndXmllint) {
  TExItem h = Item(xkHeading, QStringLiteral("Kopf"));
  h.Level = 3;
  TExItem bold = Item(xkPara, QStringLiteral("fett\r\nzeile"));
  bold.Bold = true;
  TExItem pic = Item(xkImage);
  // The explicit length gives exactly the four bytes that encode to "iVBORw==" below.
  pic.Png = QByteArray("\x89PNG", 4);
  pic.WidthPt = 144;
  const std::vector<TExItem> items = {h,
                                      Item(xkListItem, QStringLiteral("a")),
                                      Item(xkPageBreak),
                                      Item(xkListItem, QStringLiteral("b")),
                                      bold,
                                      SpanTable(),
                                      pic,
                                      Item(xkListItem, QStringLiteral("<c>"))};
  const QString html = ExItemsHtml(items, QString());
  EXPECT_TRUE(html.contains(QStringLiteral("<title></title>")));
  // The page break has to close the open list before the rule and start a new one after it, since
  // an hr may not stand directly inside a ul.
  EXPECT_TRUE(html.contains(QStringLiteral("<h3>Kopf</h3>\r\n<ul>\r\n<li>a</li>\r\n</ul>\r\n<hr class=\"page\">\r\n<ul>\r\n<li>b</li>\r\n</ul>\r\n")));
  EXPECT_TRUE(html.contains(QStringLiteral("<p><strong>fett\r<br>zeile</strong></p>")));
  // (0,1) is won by the later cell; the first keeps its anchor at (0,0).
  EXPECT_TRUE(html.contains(QStringLiteral("<tr><th colspan=\"2\">A</th><th>B</th></tr>")));
  // C's continuation writes no cell in the last row, but the uncovered slot does, as an empty td.
  EXPECT_TRUE(html.contains(QStringLiteral("<tr><td rowspan=\"2\">C<br>D</td><td>E</td></tr>\r\n<tr><td></td></tr>")));
  // Points become CSS pixels at 96 per 72: 144 * 96 / 72 = 192.
  EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"data:image/png;base64,iVBORw==\" width=\"192\" alt=\"\">")));
  EXPECT_TRUE(html.endsWith(QStringLiteral("<li>&lt;c&gt;</li>\r\n</ul>\r\n</body></html>\r\n")));
  FV_REQUIRE_TOOL("xmllint");
  const QString path = FvTestTempDir() + QStringLiteral("/e.html");
  ASSERT_TRUE(FvTestWriteFile(path, html.toUtf8()));
  const TFvToolResult r = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), path});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  // Parser messages count as failures too, even when the exit code is 0.
  EXPECT_TRUE(r.Stderr.isEmpty()) << r.Stderr.toStdString();
}

TEST(Export, PageOrderBreaksAndEmptyPages) {
  TTestPdf pdf;
  const QByteArray res = "<< /Font << /F1 " + TestHelvetica() + " >> >>";
  pdf.AddPage("BT /F1 12 Tf 72 700 Td (Seite eins) Tj ET", res);
  pdf.AddPage("", res);
  pdf.AddPage("BT /F1 12 Tf 72 700 Td (Seite drei) Tj ET", res);
  auto doc = pdf.Load();
  TpdfExportOptions o = TpdfExportOptions::Default();
  // The empty middle page adds no text but keeps its break, so two form feeds stand between the
  // texts.
  EXPECT_EQ(PdfExportText(*doc, o), QStringLiteral("Seite eins\r\n\r\n\f\r\n\f\r\nSeite drei\r\n"));
  // Page numbers count from 0 and are written in the order given, so the third page comes first.
  o.Pages = {2, 0};
  EXPECT_EQ(PdfExportText(*doc, o), QStringLiteral("Seite drei\r\n\r\n\f\r\nSeite eins\r\n"));
  o.Pages = {7};
  EXPECT_THROW(PdfExportText(*doc, o), EpdfError);
}

// Words of pdftotext -layout against the words of our plain text, in order. Lists what the
// longest common subsequence leaves out on either side.
struct TWordsCase {
  const char* Name;
  const char* File;  // '@' = a fixture of this tree
  // Largest allowed share of pdftotext's words that find no partner, such as 0.05 for 5 in 100.
  double MaxMiss;
  bool Layout = true;  // false: pdftotext's reading order (for pages set in columns)
};

class ExportWords : public testing::TestWithParam<TWordsCase> {};

QStringList Words(const QString& AText) {
  QString t = AText;
  // Bullets are removed before splitting, so a marker glued to its word and one standing apart
  // give the same list.
  t.remove(QChar(0x2022));
  return t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

TEST_P(ExportWords, MatchPdftotext) {
  const QString name = QString::fromUtf8(GetParam().File);
  const QString file = name.startsWith(u'@') ? QStringLiteral(FV_SOURCE_DIR "/pdf/structure/tests/data/") + name.mid(1)
                                             : FvTestCorpusDir() + u'/' + name;
  if (!QFile::exists(file)) FV_TEST_MISSING(file.toStdString() << " missing");
  FV_REQUIRE_TOOL("pdftotext");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), GetParam().Layout ? QStringList{QStringLiteral("-layout"), file, QStringLiteral("-")}
                                                                                     : QStringList{file, QStringLiteral("-")});
  ASSERT_EQ(r.ExitCode, 0);
  auto doc = TpdfDocument::LoadFromFile(file);
  const QStringList ours = Words(PdfExportText(*doc, TpdfExportOptions::Default()));
  const QStringList theirs = Words(QString::fromUtf8(r.Stdout));
  const qsizetype n = ours.size();
  const qsizetype m = theirs.size();
  // l[i][j] is the length of the longest common subsequence of ours from i and theirs from j. The
  // extra row and column stay 0 and stand for an exhausted list, which is why the loops fill from
  // the end.
  std::vector<std::vector<int32_t>> l(size_t(n + 1), std::vector<int32_t>(size_t(m + 1), 0));
  for (qsizetype i = n - 1; i >= 0; --i)
    for (qsizetype j = m - 1; j >= 0; --j)
      l[size_t(i)][size_t(j)] = ours[i] == theirs[j] ? l[size_t(i + 1)][size_t(j + 1)] + 1
                                                     : std::max(l[size_t(i + 1)][size_t(j)], l[size_t(i)][size_t(j + 1)]);
  QStringList diff;
  // Walks forward along a longest match and collects the words it skips. On a tie pdftotext's word
  // is reported first. The test for i == n comes before the table is read at i + 1, which would
  // lie outside it.
  for (qsizetype i = 0, j = 0; i < n || j < m;) {
    if (i < n && j < m && ours[i] == theirs[j]) {
      ++i;
      ++j;
    } else if (j < m && (i == n || l[size_t(i)][size_t(j + 1)] >= l[size_t(i + 1)][size_t(j)])) {
      diff << u'-' + theirs[j++];
    } else {
      diff << u'+' + ours[i++];
    }
  }
  // Only words of pdftotext count as missed; extra words of ours show up in the list alone. With
  // 96 of 100 matched, the result is 0.04.
  const double miss = m ? 1.0 - double(l[0][0]) / double(m) : 0;
  EXPECT_LE(miss, GetParam().MaxMiss) << "mismatches (- pdftotext only, + ours only): " << diff.join(u' ').toStdString();
  // With no words from pdftotext the miss is 0 and would pass, so a minimum amount of text is
  // demanded.
  EXPECT_GT(m, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExportWords,
    // The structure fixture's table rows are read by pdftotext across a cell's lines.
    testing::Values(TWordsCase{"LibreOfficeStructure", "@libreoffice/structure.pdf", 0.05},
                    TWordsCase{"UaGeneral1", "veraPDF-corpus/PDF_UA-1/7.1 General/7.1-t01-pass-a.pdf", 0.1}),
    [](const testing::TestParamInfo<TWordsCase>& I) { return std::string(I.param.Name); });

}  // namespace
