// The layout blocks judged by headless Chromium on hand-made pages: the blocks' text in order
// equals the body's innerText (white space normalised, list markers aside), linked words keep
// their targets, and the numbers of ordered lists equal the markers Chromium prints.
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "platform/testing/FvTestUtil.h"

#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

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
    {"DefinitionLists", R"HTML(<dl><dt>Term</dt><dd>Definition</dd><dt>Other</dt><dd>More</dd></dl>)HTML"},
    {"QuotesPreBreaks", R"HTML(<blockquote>Quoted words</blockquote><blockquote><p>Para in quote</p></blockquote>
      <pre>line one
	tabbed	line</pre><p>a<br>b<br><br>c</p><hr><p>after rule</p>)HTML"},
    {"TransformsAndWhiteSpace", R"HTML(<p style="text-transform: uppercase">shout this</p>
      <p style="text-transform: lowercase">WHISPER THIS</p><p style="text-transform: capitalize">each word here</p>
      <p style="white-space: pre-line">kept
      lines   here</p><p style="white-space: nowrap">no   wrap</p>
      <div style="white-space: pre-wrap">wrap   kept</div>)HTML"},
    {"SpacesBetweenInlineElements", R"HTML(<p><code><span>x</span> <span>y</span></code> and <em><b>p</b> <i>q</i></em></p>)HTML"},
    {"Tables", R"HTML(<p>before</p><table border="1"><caption>Cap</caption><thead><tr><th>H1</th><th colspan="2">H2</th></tr></thead>
      <tbody><tr><td rowspan="2">a1</td><td>b1</td><td>c1</td></tr><tr><td colspan="2">bc2</td></tr>
      <tr><td><p>p one</p><p>p two</p></td><td>b3</td><td><div>in <b>cell</b></div> tail</td></tr></tbody></table><p>after</p>)HTML"},
    {"ImagesAndHidden", R"HTML(<p>before</p><div><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="20" height="20"></div>
      <p>text <img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="20" height="20"> more</p>
      <div style="display:none">hidden</div><p>end</p>)HTML"},
    {"ParagraphsInListItems", R"HTML(<ul><li><p>first para</p><p>second para</p></li><li>loose text<p>then para</p></li></ul>
      <ol><li><p>one</p>
      <p>two</p></li></ol>)HTML"},
    {"VisibilityHidden", R"HTML(<style>a.headerlink { visibility: hidden }</style>
      <h2>Title<a class="headerlink" href="#t">&para;</a></h2>
      <p>a <span style="visibility:hidden">secret <b style="visibility:visible">shown</b></span> b</p>
      <ul><li style="visibility:hidden">gone</li><li>kept</li></ul>)HTML"},
    // Alt text is no part of innerText, shown or not: a picture that loads, one that fails and
    // one alone in its block.
    {"ImageAltText", R"HTML(<p>before <img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" alt="loaded alt" width="20" height="20"> after</p>
      <p>broken <img src="missing.png" alt="broken alt"> picture</p><div><img src="missing.png" alt="block alt"></div>
      <p><a href="/i"><img src="missing.png" alt="linked alt"></a> end</p>)HTML"},
    // Inline elements broken by the blocks inside them: each side of the block keeps its text.
    {"InlineAroundBlocks", R"HTML(<b>x<p>y</p>z</b><p>next</p><a href="/t">link <div>in div</div> tail</a>
      <i>one <b>two<p>three</p>four</b> five</i><span>s1<blockquote>q</blockquote>s2</span>)HTML"},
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
    // An item's first block may carry its marker.
    if (!b.ListMarkerText.isEmpty() && t.startsWith(b.ListMarkerText)) t.remove(0, b.ListMarkerText.size());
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

// Each shown word inside a link carries the link's target, in page order, also where the link
// is broken by the blocks inside it.
TEST(LayoutChromium, LinkedWordsKeepTheirHrefs)
{
  const QString script = QStringLiteral(
      "const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
      "for (let n; (n = walker.nextNode());) { const el = n.parentElement;"
      " if (!el || !el.getClientRects().length || getComputedStyle(el).visibility !== 'visible') continue;"
      " const a = el.closest('a[href]'); if (!a) continue;"
      " for (const w of n.textContent.split(/\\s+/)) if (w) fvOut.push(a.getAttribute('href') + ' ' + w); }");
  static const QRegularExpression space(QStringLiteral("\\s+"));
  int linked = 0;
  for (const TPage& page : kPages) {
    const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(page.Body), script, 800);
    const QString html = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>" + QString::fromUtf8(page.Body) + "</body></html>";
    QStringList ours;
    auto collect = [&](const QList<THtmlLayoutRun>& ARuns) {
      for (const THtmlLayoutRun& r : ARuns)
        if (r.Kind == mlrText && !r.IsGenerated && !r.LinkHref.isEmpty())
          for (const QString& w : r.Text.split(space, Qt::SkipEmptyParts)) ours << r.LinkHref + u' ' + w;
    };
    for (const THtmlLayoutBlock& b : BuildHtmlLayout(html, 800, 0, QString())) {
      collect(b.Runs);
      for (const THtmlLayoutCell& c : b.CellItems) collect(c.Runs);
    }
    EXPECT_EQ(ours.join(u" | ").toStdString(), chromium.join(u" | ").toStdString()) << page.Name;
    linked += int(chromium.size());
  }
  // Chromium may give no lines for a page without links, but not for all of them.
  if (linked == 0) FV_TEST_MISSING("chromium gave no answer");
  EXPECT_EQ(linked, 7);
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
    if (b.Kind != mlbListItem && b.ListMarkerText.isEmpty()) continue;
    const QString word = HtmlLayoutBlockText(b).mid(b.ListMarkerText.size()).trimmed().section(u' ', 0, 0);
    ASSERT_TRUE(theirs.contains(word)) << word.toStdString() << " not in Chromium's print:\n" << text.Stdout.toStdString();
    EXPECT_EQ(b.ListMarkerText.trimmed().toStdString(), theirs.value(word).toStdString()) << word.toStdString();
    ++compared;
  }
  EXPECT_EQ(compared, 32);
}

// Every cell's grid column equals the column Chromium places it in: the rank of its left edge
// among the distinct left edges of its table's cells (each column has a cell starting in it);
// and its place among its row's cells is its cellIndex, hidden cells (which make no cell here)
// left out, with the row's grid slot naming it as the cell that starts there. Tables with
// spans, spacing, columns and column groups, and aligned tables, rows and cells.
const char* const kGrids = R"HTML(
  <table border="1" cellspacing="3"><tr><td>g1a</td><td colspan="2">g1b</td><td rowspan="3">g1c</td></tr>
    <tr><td rowspan="2">g1d</td><td>g1e</td><td>g1f</td></tr><tr><td colspan="2">g1g</td></tr>
    <tr><td>g1h</td><td>g1i</td><td>g1j</td><td>g1k</td></tr></table>
  <table border="1"><thead><tr><th>g2a</th><th rowspan="2">g2b</th><th>g2c</th></tr><tr><th>g2d</th><th>g2e</th></tr></thead>
    <tbody><tr><td colspan="3">g2f</td></tr><tr><td>g2g</td><td>g2h</td><td>g2i</td></tr></tbody></table>
  <table border="1"><tr><td>g3a</td><td rowspan="0">g3b</td><td>g3c</td></tr><tr><td>g3d</td><td>g3e</td></tr>
    <tr><td style="display:none">g3x</td><td>g3f</td><td>g3g</td></tr></table>
  <table border="1"><colgroup><col width="50"><col span="2" width="80"></colgroup><col width="120">
    <tr><td>g4a</td><td colspan="2">g4b</td><td>g4c</td></tr><tr><td colspan="3">g4d</td><td>g4e</td></tr>
    <tr><td>g4f</td><td>g4g</td><td>g4h</td><td>g4i</td></tr></table>
  <table border="1" align="center" cellspacing="5" width="400"><tr align="right" valign="top"><td>g5a</td>
    <td rowspan="2" valign="bottom">g5b</td><td align="left">g5c</td></tr><tr><td align="center">g5d</td><td valign="middle">g5e</td></tr></table>
  <table border="1" align="right"><colgroup span="2" width="60"></colgroup><tr><td colspan="2">g6a</td><td>g6b</td></tr>
    <tr valign="bottom"><td>g6c</td><td rowspan="2">g6d</td><td>g6e</td></tr><tr><td>g6f</td><td>g6g</td></tr></table>)HTML";

TEST(LayoutChromium, CellColumnsEqualChromium)
{
  const QString script = QStringLiteral(
      "for (const t of document.querySelectorAll('table')) { const cells = [...t.querySelectorAll('td,th')].filter(c => c.offsetParent);"
      " const lefts = [...new Set(cells.map(c => Math.round(c.getBoundingClientRect().left)))].sort((a, b) => a - b);"
      " for (const c of cells) { const hidden = [...c.parentElement.cells].slice(0, c.cellIndex).filter(h => !h.offsetParent).length;"
      "  fvOut.push([c.textContent.trim(), lefts.indexOf(Math.round(c.getBoundingClientRect().left)), c.cellIndex, hidden].join('|')); } }");
  const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(kGrids), script, 800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  struct TPlace {
    int Column = 0, CellIndex = 0, HiddenBefore = 0;
  };
  QHash<QString, TPlace> theirs;
  for (const QString& line : chromium) {
    const QStringList f = line.split(u'|');
    ASSERT_EQ(f.size(), 4) << line.toStdString();
    theirs.insert(f[0], {f[1].toInt(), f[2].toInt(), f[3].toInt()});
  }
  const QString html = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>" + QString::fromUtf8(kGrids) + "</body></html>";
  int compared = 0, afterHidden = 0;
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(html, 800, 0, QString())) {
    int ordinal = 0;
    for (qsizetype k = 0; k < b.CellItems.size(); ++k) {
      const THtmlLayoutCell& c = b.CellItems[k];
      if (c.IsSpanContinuation) continue;
      ASSERT_TRUE(theirs.contains(c.Text)) << c.Text.toStdString();
      const TPlace place = theirs.value(c.Text);
      EXPECT_EQ(c.ColumnIndex, place.Column) << c.Text.toStdString();
      EXPECT_EQ(ordinal, place.CellIndex - place.HiddenBefore) << c.Text.toStdString() << ": cellIndex " << place.CellIndex;
      ASSERT_GT(b.TableGridSlots.size(), c.ColumnIndex) << c.Text.toStdString();
      const THtmlLayoutTableGridSlot& slot = b.TableGridSlots[c.ColumnIndex];
      EXPECT_TRUE(slot.Occupied && slot.IsOrigin && slot.OriginCellIndex == k && slot.OriginColumnIndex == c.ColumnIndex)
          << c.Text.toStdString();
      afterHidden += place.HiddenBefore > 0;
      ++ordinal;
      ++compared;
    }
  }
  EXPECT_EQ(compared, int(theirs.size()));
  EXPECT_EQ(compared, 48);
  EXPECT_EQ(afterHidden, 2);
}

// The style of each run equals Chromium's computed style of the element around its text: size,
// weight, slant, colour, decoration (the line kinds of the element and its ancestors, as
// decorations propagate) and the link. Every word is unique, so each is looked up on both sides.
const char* const kRunStyles = R"HTML(
  <p>w01 <b>w02</b> <i>w03</i> <span style="color:#c00">w04</span> <a href="/l">w05</a> <u>w06</u> <s>w07</s></p>
  <p style="font-size:20px">w08 <small>w09</small> <big>w10</big> <span style="font-size:150%">w11</span> <span style="font-size:0.5em">w12</span></p>
  <p><strong><em>w13</em></strong> <span style="font-weight:600">w14</span> <span style="font-weight:300">w15</span> <em style="font-style:normal">w16</em></p>
  <h1>w17</h1><h3>w18 <i>w19</i></h3>
  <p><code>w20</code> <tt>w21</tt> <kbd>w22</kbd> <span style="font-family:Arial, sans-serif">w23</span></p>
  <p style="color:rgb(10,120,30)">w24 <a href="/x" style="color:inherit;text-decoration:none">w25</a> <del>w26</del> <ins>w27</ins></p>
  <p><a href="/y"><span>w28</span></a> <span style="text-decoration:underline line-through">w29</span></p>
  <blockquote>w30 <font color="#0000ff" size="5">w31</font> <font face="Courier New">w32</font></blockquote>
  <table><tr><td>w33 <b>w34</b></td><th>w35</th></tr></table>
  <ul><li>w36 <a href="/z">w37</a></li></ul>
  <p style="font: italic bold 13px serif">w38 <span style="font-weight:normal">w39</span></p>
  <table><tr><td style="font-size:0"><div><a href="/m" style="display:inline-block;font-size:13px;color:#f0a030;padding:15px 10px">w40</a>
    <a href="/n" style="display:inline-block;font-size:15px;color:#222;padding:4px 8px">w41</a></div></td></tr></table>
  <p><span style="text-decoration:overline">w42 <b>w43</b></span> <span style="text-decoration-line:overline underline">w44</span></p>)HTML";

// Words whose style differs on purpose (the viewer's built-in look for mail) or by a known fault
// of the style engine; a difference that goes away fails until its reason is dropped.
const std::pair<const char*, const char*> kRunStyleDifferences[] = {
    {"w05", "links are royal blue (#4169E1) in the built-in look, Chromium's #0000EE"},
    {"w28", "links are royal blue in the built-in look"},
    {"w37", "links are royal blue in the built-in look"},
    {"w09", "the built-in look gives small no size of its own"},
    {"w10", "the built-in look gives big no size of its own"},
    {"w27", "the built-in look does not underline ins"},
};

struct TRunStyle {
  float Size = 0;
  bool Bold = false, Italic = false, Underline = false, Overline = false, Strike = false;
  TAlphaColor Color = 0;
  QString Href;
};

QString RunStyleText(const TRunStyle& S)
{
  return QStringLiteral("size %1 bold %2 italic %3 colour %4 underline %5 overline %8 strike %6 href '%7'")
      .arg(S.Size, 0, 'f', 1)
      .arg(S.Bold)
      .arg(S.Italic)
      .arg(S.Color & 0xFFFFFFu, 6, 16, QChar(u'0'))
      .arg(S.Underline)
      .arg(S.Strike)
      .arg(S.Href)
      .arg(S.Overline);
}

TEST(LayoutChromium, RunStylesEqualComputedStyles)
{
  const QString script = QStringLiteral(
      "const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
      "for (let n; (n = walker.nextNode());) { const el = n.parentElement; if (!el || el.closest('script')) continue;"
      " for (const w of n.textContent.split(/\\s+/)) { if (!/^w\\d+$/.test(w)) continue; const cs = getComputedStyle(el);"
      "  let deco = ''; for (let e = el; e && e !== document.documentElement; e = e.parentElement) deco += ' ' + getComputedStyle(e).textDecorationLine;"
      "  const a = el.closest('a[href]');"
      "  fvOut.push([w, cs.fontSize, cs.fontWeight, cs.fontStyle, cs.color, deco, a ? a.getAttribute('href') : ''].join('|')); } }");
  const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(kRunStyles), script, 800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  QHash<QString, TRunStyle> theirs;
  static const QRegularExpression rgb(QStringLiteral("rgba?\\((\\d+), (\\d+), (\\d+)"));
  for (const QString& line : chromium) {
    const QStringList f = line.split(u'|');
    ASSERT_EQ(f.size(), 7) << line.toStdString();
    TRunStyle s;
    s.Size = f[1].chopped(2).toFloat();
    s.Bold = f[2].toInt() >= 600;
    s.Italic = f[3] != u"normal";
    const QRegularExpressionMatch m = rgb.match(f[4]);
    s.Color = 0xFF000000u | (m.captured(1).toUInt() << 16) | (m.captured(2).toUInt() << 8) | m.captured(3).toUInt();
    s.Underline = f[5].contains(u"underline");
    s.Overline = f[5].contains(u"overline");
    s.Strike = f[5].contains(u"line-through");
    s.Href = f[6];
    theirs.insert(f[0], s);
  }
  const QString html = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>" + QString::fromUtf8(kRunStyles) + "</body></html>";
  int compared = 0;
  // A cell's own weight (header cells) applies to its runs.
  auto compare = [&](const QList<THtmlLayoutRun>& ARuns, bool ACellBold) {
    for (const THtmlLayoutRun& r : ARuns) {
      if (r.Kind != mlrText) continue;
      for (const QString& w : r.Text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (!theirs.contains(w)) continue;
        TRunStyle ours;
        ours.Size = r.FontSize;
        ours.Bold = r.Bold || ACellBold;
        ours.Italic = r.Italic;
        ours.Color = r.FontColor | 0xFF000000u;
        ours.Underline = r.Underline;
        ours.Overline = r.Overline;
        ours.Strike = r.StrikeThrough;
        ours.Href = r.LinkHref;
        const std::string a = RunStyleText(ours).toStdString(), b = RunStyleText(theirs.value(w)).toStdString();
        const char* reason = nullptr;
        for (const auto& [word, why] : kRunStyleDifferences)
          if (w == QLatin1String(word)) reason = why;
        if (!reason) EXPECT_EQ(a, b) << w.toStdString();
        else if (a == b) ADD_FAILURE() << w.toStdString() << " now agrees with Chromium: drop its reason";
        else std::printf("intended or known difference, %s (%s):\n  ours     %s\n  chromium %s\n", qPrintable(w), reason, a.c_str(), b.c_str());
        ++compared;
      }
    }
  };
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(html, 800, 0, QString())) {
    compare(b.Runs, false);
    for (const THtmlLayoutCell& c : b.CellItems) compare(c.Runs, c.Bold);
  }
  EXPECT_EQ(compared, int(theirs.size()));
}

// Block boxes: the words Chromium puts in one block box (an element's box, or the anonymous box
// between two of its block children) are the words of one of our blocks or cells, and the
// other way round; the kind follows the element; a box that is the element's own has its left
// and right edges where our block's margins (list items: with the marker column) put it,
// within 1 px, with the body's margin, border and padding folded in (for the body's children;
// nested blocks are placed by the kernel). Rules and block images, which hold no words, are
// found by their element's id: kind and edges (an image's right edge by its width).
const char* const kBoxes = R"HTML(
  <h1>w01 <em>w02</em></h1><p>w03 <b>w04</b> w05</p>
  <div>w06 <span>w07</span><p>w08</p>w09</div>
  <blockquote>w10<p>w11</p></blockquote>
  <pre>w12
w13</pre><hr id="r1"><img id="m1" src="missing.png" alt="" width="40" height="30" style="display:block">
  <hr id="r2" style="margin-left:40px">
  <ul><li>w14 <i>w15</i></li><li>w16<p>w17</p></li></ul>
  <table><tr><td>w18 <b>w19</b></td><td>w20</td></tr></table>
  <p style="margin-left:25px;margin-right:15px">w21</p><h3>w22</h3>)HTML";

struct TBodyCase {
  const char* Name;
  const char* Style;  // the body's style rule
};
const TBodyCase kBodies[] = {
    {"DefaultBody", ""},
    {"MarginBorderPadding", "body { margin: 12px 30px; padding: 4px 6px; border: 2px solid }"},
    {"FixedWidthCentred", "body { width: 500px; margin: 0 auto; padding: 10px }"},
};

// Words that share a box in Chromium but not a block here, on purpose (none at present).
const std::vector<std::pair<const char*, const char*>> kBoxDifferences = {};

TEST(LayoutChromium, BlocksAreChromiumsBlockBoxes)
{
  const QString script = QStringLiteral(
      "const inl = d => d === 'inline' || d === 'inline-block' || d === 'contents';"
      "const all = [...document.body.querySelectorAll('*')];"
      "const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
      "for (let n; (n = walker.nextNode());) { if (!n.parentElement || n.parentElement.closest('script')) continue;"
      " let b = n.parentElement, child = n; while (b !== document.body && inl(getComputedStyle(b).display)) { child = b; b = b.parentElement; }"
      " while (child.parentElement && child.parentElement !== b) child = child.parentElement;"
      " let seg = 0; for (let s = child.previousElementSibling; s; s = s.previousElementSibling) if (!inl(getComputedStyle(s).display)) ++seg;"
      " const r = b.getBoundingClientRect(), own = seg === 0 && b.parentElement === document.body;"
      " for (const w of n.textContent.split(/\\s+/)) if (/^w\\d+$/.test(w))"
      "  fvOut.push([w, all.indexOf(b) + '.' + seg, b.tagName.toLowerCase(), own ? r.left : '', own ? innerWidth - r.right : ''].join('|')); }"
      "for (const e of document.body.querySelectorAll('[id]')) { const r = e.getBoundingClientRect();"
      " fvOut.push(['#' + e.id, getComputedStyle(e).display, e.tagName.toLowerCase(), r.left, innerWidth - r.right].join('|')); }");
  auto kindOf = [](const QString& ATag) -> QString {
    if (ATag.size() == 2 && ATag[0] == u'h' && ATag[1].isDigit()) return QStringLiteral("heading");
    if (ATag == u"blockquote") return QStringLiteral("quote");
    if (ATag == u"pre") return QStringLiteral("preformatted");
    if (ATag == u"li") return QStringLiteral("listItem");
    if (ATag == u"td" || ATag == u"th") return QStringLiteral("cell");
    if (ATag == u"hr") return QStringLiteral("rule");
    if (ATag == u"img") return QStringLiteral("image");
    return QStringLiteral("paragraph");
  };
  for (const TBodyCase& body : kBodies) {
    const QString content = QStringLiteral("<style>%1</style>").arg(QString::fromUtf8(body.Style)) + QString::fromUtf8(kBoxes);
    const QStringList chromium = FvTestChromiumRun(content, script, 800);
    if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
    struct TTheirs {
      QString Box, Kind, Left, Right;  // Box: for an element by id, its display
    };
    QHash<QString, TTheirs> theirs, byId;
    for (const QString& line : chromium) {
      const QStringList f = line.split(u'|');
      ASSERT_EQ(f.size(), 5) << line.toStdString();
      if (f[0].startsWith(u'#')) byId.insert(f[0].mid(1), {f[1], kindOf(f[2]), f[3], f[4]});
      else theirs.insert(f[0], {f[1], kindOf(f[2]), f[3], f[4]});
    }
    struct TOurs {
      QString Unit, Kind;
      float Left = 0, Right = 0;
    };
    QHash<QString, TOurs> ours;
    const QString html = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>" + content + "</body></html>";
    const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(html, 800, 0, QString());
    // The elements with an id: each the one block of its source node, a block box in Chromium.
    const auto tree = ParseHtmlTree(html);
    ASSERT_EQ(byId.size(), 3) << body.Name;
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
      const THtmlNode* element = nullptr;
      std::function<void(const THtmlNode*)> find = [&](const THtmlNode* n) {
        if (n->Kind == hnElement && n->Attr(u"id") == it.key()) element = n;
        for (const auto& c : n->Children) find(c.get());
      };
      find(tree.get());
      ASSERT_TRUE(element) << it.key().toStdString();
      EXPECT_EQ(it->Box.toStdString(), "block") << body.Name << " #" << it.key().toStdString();
      const THtmlLayoutBlock* b = nullptr;
      for (const THtmlLayoutBlock& x : blocks)
        if (x.SourceNodeId == NodeSourceId(element)) b = &x;
      ASSERT_TRUE(b) << body.Name << " #" << it.key().toStdString() << " has no block";
      EXPECT_EQ(std::string(HtmlLayoutBlockKindName(b->Kind)), it->Kind.toStdString()) << body.Name << " #" << it.key().toStdString();
      EXPECT_NEAR(b->MarginLeft, it->Left.toFloat(), 1.0f) << body.Name << " left edge of #" << it.key().toStdString();
      const float right = b->Kind == mlbImage ? 800 - b->MarginLeft - b->MetaWidth : b->MarginRight;
      EXPECT_NEAR(right, it->Right.toFloat(), 1.0f) << body.Name << " right edge of #" << it.key().toStdString();
    }
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (qsizetype i = 0; i < blocks.size(); ++i) {
      const THtmlLayoutBlock& b = blocks[i];
      const float left = b.MarginLeft + (b.Kind == mlbListItem ? b.ListContentInset : 0);
      for (const QString& w : HtmlLayoutBlockText(b).split(space, Qt::SkipEmptyParts))
        ours.insert(w, {QString::number(i), QString::fromLatin1(HtmlLayoutBlockKindName(b.Kind)), left, b.MarginRight});
      for (qsizetype k = 0; k < b.CellItems.size(); ++k)
        for (const QString& w : b.CellItems[k].Text.split(space, Qt::SkipEmptyParts))
          ours.insert(w, {QStringLiteral("%1.%2").arg(i).arg(k), QStringLiteral("cell"), b.MarginLeft, b.MarginRight});
    }
    // One box, one unit: the first word seen of each side's box names the other side's.
    QHash<QString, QString> unitOfBox, boxOfUnit;
    QStringList words = theirs.keys();
    words.sort();  // in page order, so each box is named by its first word
    for (const QString& w : words) {
      const TTheirs* it = &theirs.constFind(w).value();
      const char* reason = nullptr;
      for (const auto& [word, why] : kBoxDifferences)
        if (w == QLatin1String(word)) reason = why;
      if (reason) {
        // Run together with the word before it, or in another block than Chromium's box.
        const bool agrees = ours.contains(w) && unitOfBox.value(it->Box, ours.value(w).Unit) == ours.value(w).Unit &&
                            boxOfUnit.value(ours.value(w).Unit, it->Box) == it->Box;
        EXPECT_FALSE(agrees) << w.toStdString() << " now sits where Chromium puts it: drop its reason";
        if (ours.contains(w)) std::printf("intended difference, %s: %s\n", qPrintable(w), reason);
        continue;
      }
      ASSERT_TRUE(ours.contains(w)) << body.Name << " " << w.toStdString();
      const TOurs& o = ours.value(w);
      const bool sameBox = unitOfBox.value(it->Box, o.Unit) == o.Unit && boxOfUnit.value(o.Unit, it->Box) == it->Box;
      unitOfBox.insert(it->Box, o.Unit);
      boxOfUnit.insert(o.Unit, it->Box);
      EXPECT_TRUE(sameBox) << body.Name << " " << w.toStdString() << ": Chromium's box " << it->Box.toStdString() << ", our unit "
                           << o.Unit.toStdString();
      EXPECT_EQ(o.Kind.toStdString(), it->Kind.toStdString()) << body.Name << " " << w.toStdString();
      if (!it->Left.isEmpty()) {
        EXPECT_NEAR(o.Left, it->Left.toFloat(), 1.0f) << body.Name << " left edge of " << w.toStdString();
        EXPECT_NEAR(o.Right, it->Right.toFloat(), 1.0f) << body.Name << " right edge of " << w.toStdString();
      }
    }
  }
}

// Blocks inside elements that hold blocks only (boxes with sides, quotes, definitions, a
// fixed width, a list inside a box): each block's left and right edges equal Chromium's.
TEST(LayoutChromium, NestedBlockEdgesEqualChromium)
{
  // Asides for the padded boxes: a padded div is a newsletter container, and a bordered box one
  // of its own, laid out from its HTML.
  const QString content = QStringLiteral(
      "<aside style=\"margin:0 20px;padding:4px 10px\"><p id=\"a1\">a1</p><p id=\"a2\">a2</p></aside>"
      "<blockquote><p id=\"q1\">q1</p><blockquote><p id=\"q2\">q2</p></blockquote></blockquote>"
      "<dl><dt id=\"t1\">t1</dt><dd><p id=\"d1\">d1</p><p id=\"d2\">d2</p></dd></dl>"
      "<div style=\"width:300px\"><p id=\"w1\">w1</p><aside style=\"padding-left:30px\"><p id=\"w2\">w2</p></aside></div>"
      "<div style=\"margin-left:50px\"><ul><li id=\"l1\">l1</li></ul></div>"
      "<div style=\"margin-left:25px\"><p id=\"m1\" style=\"margin-left:5px\">m1</p></div>");
  const QStringList chromium = FvTestChromiumRun(
      content,
      QStringLiteral("for (const e of document.querySelectorAll('[id]')) { const r = e.getBoundingClientRect();"
                     " fvOut.push([e.id, r.left, innerWidth - r.right].join('|')); }"),
      800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  const QList<THtmlLayoutBlock> blocks =
      BuildHtmlLayout("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>" + content + "</body></html>", 800, 0, QString());
  int compared = 0;
  for (const QString& line : chromium) {
    const QStringList f = line.split(u'|');
    ASSERT_EQ(f.size(), 3) << line.toStdString();
    const THtmlLayoutBlock* b = nullptr;
    for (const THtmlLayoutBlock& x : blocks) {
      QString t = HtmlLayoutBlockText(x);
      if (x.Kind == mlbListItem || !x.ListMarkerText.isEmpty()) t.remove(0, x.ListMarkerText.size());
      if (t.trimmed() == f[0]) b = &x;
    }
    ASSERT_NE(b, nullptr) << f[0].toStdString();
    // A container block around it (a box that paints) holds it in its content box.
    float outerLeft = 0, outerRight = 0;
    for (const THtmlLayoutBlock& x : blocks)
      if (x.Kind == mlbContainer && !x.SourceNodePath.isEmpty() && b->SourceNodePath.startsWith(x.SourceNodePath + u'/')) {
        outerLeft += x.MarginLeft + x.BorderWidth + x.PaddingLeft;
        outerRight += x.MarginRight + x.BorderWidth + x.PaddingRight;
      }
    const float left = outerLeft + b->MarginLeft + (b->Kind == mlbListItem ? b->ListContentInset : 0);
    float width = 800 - outerLeft - outerRight - b->MarginLeft - b->MarginRight;
    if (b->MaxWidthPx > 0) width = std::min(width, b->MaxWidthPx);
    EXPECT_NEAR(left, f[1].toFloat(), 1.0f) << "left edge of " << f[0].toStdString();
    EXPECT_NEAR(800 - outerLeft - b->MarginLeft - width, f[2].toFloat(), 1.0f) << "right edge of " << f[0].toStdString();
    ++compared;
  }
  EXPECT_EQ(compared, 11);
}

}  // namespace
