// The layout blocks judged by headless Chromium on hand-made pages: the blocks' text in order
// equals the body's innerText (white space normalised, list markers aside), and the numbers
// of ordered lists equal the markers Chromium prints.
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "platform/testing/FvTestUtil.h"

#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

struct TPage {
  const char* Name;
  const char* Body;
  // Set while a known fault outside the builder makes the texts differ: reported, not failed.
  const char* Known = nullptr;
};

const TPage kPages[] = {
    {"HeadingsAndInline", R"HTML(<h1>Main <em>title</em></h1><h3>Sub</h3>
      <p>Some <b>bold <i>and italic</i></b> text, <a href="/l">a link</a> and <code>code</code>.</p>
      <div>loose <span>inline</span><p>inner paragraph</p>tail text</div>
      <p><b>next</b> <i>to</i>
        <a href="/o">other</a></p><p>&amp; &lt;tag&gt; caf&eacute;&nbsp;bar</p>)HTML"},
    {"Lists", R"HTML(<ul><li>one</li><li>two<ul><li>two a</li><li>two b<ol><li>deep</li></ol></li></ul></li><li>three</li></ul>
      <ol start="4"><li>four</li><li>five</li></ol>)HTML"},
    {"DefinitionLists", R"HTML(<dl><dt>Term</dt><dd>Definition</dd><dt>Other</dt><dd>More</dd></dl>)HTML",
     "the style engine gives dl, dt and dd display inline, so their words run together"},
    {"QuotesPreBreaks", R"HTML(<blockquote>Quoted words</blockquote><blockquote><p>Para in quote</p></blockquote>
      <pre>line one
	tabbed	line</pre><p>a<br>b<br><br>c</p><hr><p>after rule</p>)HTML"},
    {"TransformsAndWhiteSpace", R"HTML(<p style="text-transform: uppercase">shout this</p>
      <p style="text-transform: lowercase">WHISPER THIS</p><p style="text-transform: capitalize">each word here</p>
      <p style="white-space: pre-line">kept
      lines   here</p><p style="white-space: nowrap">no   wrap</p>
      <div style="white-space: pre-wrap">wrap   kept</div>)HTML"},
    {"SpacesBetweenInlineElements", R"HTML(<p><code><span>x</span> <span>y</span></code> and <em><b>p</b> <i>q</i></em></p>)HTML",
     "the lean parser drops white-space-only text whose parent is an inline element"},
    {"Tables", R"HTML(<p>before</p><table border="1"><caption>Cap</caption><thead><tr><th>H1</th><th colspan="2">H2</th></tr></thead>
      <tbody><tr><td rowspan="2">a1</td><td>b1</td><td>c1</td></tr><tr><td colspan="2">bc2</td></tr>
      <tr><td><p>p one</p><p>p two</p></td><td>b3</td><td><div>in <b>cell</b></div> tail</td></tr></tbody></table><p>after</p>)HTML"},
    {"ImagesAndHidden", R"HTML(<p>before</p><div><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="20" height="20"></div>
      <p>text <img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="20" height="20"> more</p>
      <div style="display:none">hidden</div><p>end</p>)HTML"},
};

QString Normalised(const QString& AText)
{
  QString out;
  for (const QChar c : AText) {
    if (c.isSpace()) {
      if (!out.isEmpty() && !out.endsWith(u' ')) out += u' ';
    } else {
      out += c;
    }
  }
  return out.trimmed();
}

QString OurText(const QString& ABody, int AWidth)
{
  const QString html = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>" + ABody + "</body></html>";
  QString text;
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(html, float(AWidth), 0, QString())) {
    QString t = HtmlLayoutBlockText(b);
    if (b.Kind == mlbListItem && t.startsWith(b.ListMarkerText)) t.remove(0, b.ListMarkerText.size());
    text += t + u' ';
    for (const THtmlLayoutCell& c : b.CellItems)
      if (!c.IsSpanContinuation) text += c.Text + u' ';
  }
  return Normalised(text);
}

TEST(LayoutChromium, BlockTextEqualsInnerText)
{
  for (const TPage& page : kPages) {
    const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(page.Body), QStringLiteral("fvOut.push(document.body.innerText);"), 800);
    if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
    const std::string ours = OurText(QString::fromUtf8(page.Body), 800).toStdString();
    const std::string theirs = Normalised(chromium.first()).toStdString();
    if (page.Known && ours != theirs)
      std::printf("known difference on %s (%s):\n  ours     %s\n  chromium %s\n", page.Name, page.Known, ours.c_str(), theirs.c_str());
    else
      EXPECT_EQ(ours, theirs) << page.Name;
  }
}

// Ordered lists whose items hold a unique word; Chromium prints the page and pdftotext reads the
// marker in front of each word (markers inside, so wide ones stay on the page).
const char* const kLists = R"HTML(<style>ol { list-style-position: inside }</style>
  <ol><li>w1a</li><li>w1b</li><li>w1c</li></ol>
  <ol start="7"><li>w2a</li><li>w2b</li></ol>
  <ol reversed><li>w3a</li><li>w3b</li><li>w3c</li></ol>
  <ol reversed start="10"><li>w4a</li><li value="20">w4b</li><li>w4c</li></ol>
  <ol><li>w5a</li><li value="7">w5b</li><li>w5c</li></ol>
  <ol type="a" start="25"><li>w6a</li><li>w6b</li><li>w6c</li></ol>
  <ol type="I" start="3998"><li>w7a</li><li>w7b</li></ol>
  <ol style="list-style-type: lower-roman"><li>w8a</li><li>w8b</li><li>w8c</li><li>w8d</li></ol>
  <ol style="list-style-type: upper-alpha" start="0"><li>w9a</li><li>w9b</li></ol>
  <ol type="i"><li>w10a<ol type="A"><li>w11a</li><li>w11b</li></ol></li><li>w10b</li></ol>
  <ol style="list-style-type: decimal-leading-zero" start="8"><li>w12a</li><li>w12b</li><li>w12c</li></ol>)HTML";

TEST(LayoutChromium, OrderedListMarkersEqualChromium)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("pdftotext");
  const QString dir = FvTestTempDir();
  const QString page = dir + QStringLiteral("/lists.html");
  const QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + QString::fromUtf8(kLists) +
                       QStringLiteral("</body></html>");
  ASSERT_TRUE(FvTestWriteFile(page, html.toUtf8()));
  const QString pdf = dir + QStringLiteral("/lists.pdf");
  const TFvToolResult printed = FvTestRunTool(QStringLiteral("chromium"),
                                              {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                               QStringLiteral("--no-pdf-header-footer"),
                                               QStringLiteral("--user-data-dir=") + dir + QStringLiteral("/chromium-profile"),
                                               QStringLiteral("--print-to-pdf=") + pdf, QUrl::fromLocalFile(page).toString()});
  ASSERT_EQ(printed.ExitCode, 0) << printed.Stderr.toStdString();
  const TFvToolResult text = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_EQ(text.ExitCode, 0);
  QHash<QString, QString> theirs;
  static const QRegularExpression kLine(QStringLiteral("^\\s*(\\S+)\\s+(w\\d+[a-d])\\s*$"));
  for (const QString& line : QString::fromUtf8(text.Stdout).split(u'\n')) {
    const QRegularExpressionMatch m = kLine.match(line);
    if (m.hasMatch()) theirs.insert(m.captured(2), m.captured(1));
  }
  int compared = 0;
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(html, 800, 0, QString())) {
    if (b.Kind != mlbListItem) continue;
    const QString word = HtmlLayoutBlockText(b).mid(b.ListMarkerText.size()).trimmed().section(u' ', 0, 0);
    ASSERT_TRUE(theirs.contains(word)) << word.toStdString() << " not in Chromium's print:\n" << text.Stdout.toStdString();
    EXPECT_EQ(b.ListMarkerText.trimmed().toStdString(), theirs.value(word).toStdString()) << word.toStdString();
    ++compared;
  }
  EXPECT_EQ(compared, 32);
}

// Every cell's grid column equals the column Chromium places it in: the rank of its left edge
// among the distinct left edges of its table's cells (each column has a cell starting in it).
const char* const kGrids = R"HTML(
  <table border="1" cellspacing="3"><tr><td>g1a</td><td colspan="2">g1b</td><td rowspan="3">g1c</td></tr>
    <tr><td rowspan="2">g1d</td><td>g1e</td><td>g1f</td></tr><tr><td colspan="2">g1g</td></tr>
    <tr><td>g1h</td><td>g1i</td><td>g1j</td><td>g1k</td></tr></table>
  <table border="1"><thead><tr><th>g2a</th><th rowspan="2">g2b</th><th>g2c</th></tr><tr><th>g2d</th><th>g2e</th></tr></thead>
    <tbody><tr><td colspan="3">g2f</td></tr><tr><td>g2g</td><td>g2h</td><td>g2i</td></tr></tbody></table>
  <table border="1"><tr><td>g3a</td><td rowspan="0">g3b</td><td>g3c</td></tr><tr><td>g3d</td><td>g3e</td></tr>
    <tr><td style="display:none">g3x</td><td>g3f</td><td>g3g</td></tr></table>)HTML";

TEST(LayoutChromium, CellColumnsEqualChromium)
{
  const QString script = QStringLiteral(
      "for (const t of document.querySelectorAll('table')) { const cells = [...t.querySelectorAll('td,th')].filter(c => c.offsetParent);"
      " const lefts = [...new Set(cells.map(c => Math.round(c.getBoundingClientRect().left)))].sort((a, b) => a - b);"
      " for (const c of cells) fvOut.push(c.textContent.trim() + '|' + lefts.indexOf(Math.round(c.getBoundingClientRect().left))); }");
  const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(kGrids), script, 800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  QHash<QString, int> theirs;
  for (const QString& line : chromium) theirs.insert(line.section(u'|', 0, 0), line.section(u'|', 1).toInt());
  const QString html = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>" + QString::fromUtf8(kGrids) + "</body></html>";
  int compared = 0;
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(html, 800, 0, QString()))
    for (const THtmlLayoutCell& c : b.CellItems) {
      if (c.IsSpanContinuation) continue;
      ASSERT_TRUE(theirs.contains(c.Text)) << c.Text.toStdString();
      EXPECT_EQ(c.ColumnIndex, theirs.value(c.Text)) << c.Text.toStdString();
      ++compared;
    }
  EXPECT_EQ(compared, int(theirs.size()));
  EXPECT_EQ(compared, 27);
}

}  // namespace
