// The table cells of mail-style pages judged by headless Chromium: every cell the builder emits
// shows the text and the images Chromium renders in that cell (whatever carries it: runs, one
// image, button chrome or nested HTML), and over the whole page no word and no image is lost
// or doubled (pictures by their src). Over the committed newsletters also every link Chromium
// shows is carried exactly once, and every call to action it paints is a button of its label,
// target and background. Hand-made mail tables and the committed generated newsletters.
#include "html/dom/FvHtml.Parser.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutText.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

#define FV_GIF "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw=="

const char* const kMailTables = R"HTML(
  <table role="presentation" width="100%"><tr><td align="center" bgcolor="#0a66c2" style="border-radius:4px;padding:12px 24px">
    <a href="https://example.com/buy" style="color:#ffffff;text-decoration:none">Buy now</a></td></tr></table>
  <table role="presentation"><tr><td><a href="https://example.com/"><img src=")HTML" FV_GIF R"HTML(" width="120" height="40" alt="Logo"></a></td>
    <td style="font-size:20px">Headline of the issue</td></tr></table>
  <table role="presentation" width="600"><tr><td class="rio-spacer"><div style="height:20px">&nbsp;</div></td></tr>
    <tr><td>After the spacer</td></tr></table>
  <table role="presentation"><tr><td><table><tr><td>inner one</td><td>inner two</td></tr></table></td><td>outer cell</td></tr></table>
  <table role="presentation"><tr><td><img src=")HTML" FV_GIF R"HTML(" width="80" height="80" alt=""> Caption text <b>bold part</b></td>
    <td><p>First paragraph</p><p>Second <a href="https://example.com/more">paragraph</a></p></td></tr></table>
  <table><tr><th><p style="font-weight:normal">Price</p></th><th>Amount</th></tr><tr><td>Widget</td><td>3</td></tr>
    <tr><td colspan="2" style="border-top:1px solid #cccccc"></td></tr></table>
  <table role="presentation"><tr><td style="padding:8px"><ul><li>list one</li><li>list two</li></ul></td>
    <td><div style="text-align:center"><img src=")HTML" FV_GIF R"HTML(" width="60" height="60" alt="Icon"></div></td></tr></table>
  <table role="presentation"><tr><td><span style="display:none">preheader hidden</span>Visible words</td></tr></table>
  <table role="presentation"><tr><td><span>Going?</span>
    <a href="https://example.com/yes" style="display:inline-block;margin-left:8px;padding:6px 14px;border:1px solid #dadce0;border-radius:16px">Yes</a>
    <a href="https://example.com/no" style="display:inline-block;margin-left:4px;padding:6px 14px;border:1px solid #dadce0;border-radius:16px">No</a></td></tr></table>
  <p>Thanks for reading <img src=")HTML" FV_GIF R"HTML(" width="1" height="1" alt=""></p>
  <img src=")HTML" FV_GIF R"HTML(" width="1" height="1" alt="" style="display:block;width:1px;height:1px;border:0">
)HTML";

QString Normalised(const QString& AText)
{
  QString out;
  for (const QChar c : AText) {
    if (c.isSpace() || c.unicode() == 0xA0) {
      if (!out.isEmpty() && !out.endsWith(u' ')) out += u' ';
    } else {
      out += c;
    }
  }
  return out.trimmed();
}

QStringList SortedWords(const QString& AText)
{
  QStringList words = Normalised(AText).split(u' ', Qt::SkipEmptyParts);
  std::sort(words.begin(), words.end());
  return words;
}

// The pictures (src) and link targets (href) of HTML below the depth limit, read from its tree.
void AddParsedHtmlFacts(const THtmlNode* ANode, QStringList& AImages, QStringList& ALinks)
{
  if (ANode->IsElement(u"img") && !ANode->Attr(u"src").isEmpty()) AImages << ANode->Attr(u"src");
  if (ANode->IsElement(u"a") && !ANode->Attr(u"href").isEmpty()) ALinks << ANode->Attr(u"href");
  for (const auto& c : ANode->Children) AddParsedHtmlFacts(c.get(), AImages, ALinks);
}

QString TextOfHtml(const QString& AHtml)
{
  QString t = AHtml;
  t.remove(QRegularExpression(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption));
  // Inline elements join their text to what follows ("calendar</a>." reads "calendar."), unless
  // a style makes them a box of their own.
  static const QRegularExpression kInlineTag(
      QStringLiteral("</?(?:a|abbr|b|bdi|bdo|cite|code|del|dfn|em|font|i|ins|kbd|mark|q|s|samp|small|span|strike|strong|sub|sup|time|u|var)"
                     "(?:\\s(?:(?!display)[^>])*)?>"),
      QRegularExpression::CaseInsensitiveOption);
  t.remove(kInlineTag);
  t.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
  return DecodeHtmlTwice(t);
}

// A colour as the Chromium scripts write it: "#rrggbbaa", "none" for a transparent one.
QString ColourKey(TAlphaColor C)
{
  if ((C >> 24) == 0) return QStringLiteral("none");
  return QStringLiteral("#%1").arg(QString::number((C << 8) | (C >> 24), 16).rightJustified(8, u'0'));
}

struct TPageFacts {
  QString Text;
  QStringList Images;   // the src of each picture shown
  QStringList Links;    // the href of each link shown
  // "text|href|background|padding left|top|right|bottom|text colour|radius" of each button block
  // and button cell
  QStringList Buttons;
  QStringList PaintedLinks;  // "text|href|background" of each link in runs drawn in a painted inline box
  QList<QString> Cells;
};

void Absorb(TPageFacts& AInto, const TPageFacts& AFrom)
{
  AInto.Text += AFrom.Text + u' ';
  AInto.Images += AFrom.Images;
  AInto.Links += AFrom.Links;
  AInto.Buttons += AFrom.Buttons;
  AInto.PaintedLinks += AFrom.PaintedLinks;
}

QString ButtonKey(const QString& AText, const QString& AHref, TAlphaColor ABackground)
{
  return Normalised(AText) + u'|' + AHref.trimmed() + u'|' + ColourKey(ABackground);
}

// The rest of a button's entry: its paddings, text colour and corner radius, in whole px.
QString ButtonBoxKey(const std::array<float, 4>& APaddings, TAlphaColor ATextColour, float ARadius)
{
  QString key;
  for (const float p : APaddings) key += u'|' + QString::number(qRound(p));
  return key + u'|' + ColourKey(ATextColour) + u'|' + QString::number(qRound(ARadius));
}

// The outermost inline box of a run that paints a background or a border all round, or null.
const THtmlInlineBoxChrome* PaintedInlineBox(const THtmlLayoutRun& ARun)
{
  for (const THtmlInlineBoxChrome& box : ARun.InlineBoxes)
    if (box.BackgroundColor != 0 || std::all_of(box.BorderWidths.begin(), box.BorderWidths.end(), [](float w) { return w > 0; })) return &box;
  return nullptr;
}

// The pictures and links of runs. The runs of one link follow each other, however its text is
// cut into pieces; a run of another target or of none ends it.
void AddRunFacts(const QList<THtmlLayoutRun>& ARuns, TPageFacts& f)
{
  QString open, label;
  const THtmlInlineBoxChrome* painted = nullptr;
  const auto close = [&] {
    if (painted) f.PaintedLinks << ButtonKey(label, open, painted->BackgroundColor);
    painted = nullptr;
    label.clear();
  };
  for (const THtmlLayoutRun& r : ARuns) {
    if (r.Kind == mlrImage && !r.ImageUrl.isEmpty()) f.Images << r.ImageUrl;
    const QString href = r.LinkHref.trimmed();
    if (href != open) close();
    if (!href.isEmpty() && href != open) f.Links << href;
    open = href;
    if (href.isEmpty()) continue;
    if (!painted) painted = PaintedInlineBox(r);
    if (r.Kind == mlrText) label += r.Text;
  }
  close();
}

// A link of the block or cell as a whole (a linked picture, a button) unless its runs carry it.
void AddOwnLink(const QString& AHref, qsizetype ALinksBefore, TPageFacts& f)
{
  const QString href = AHref.trimmed();
  if (!href.isEmpty() && !f.Links.mid(ALinksBefore).contains(href)) f.Links << href;
}

void CollectOurFacts(const QString& AHtml, const QString& AStyles, int ADepth, TPageFacts& f);

// The facts of a cell's HTML as the viewer shows it: laid out again with the page's style
// elements, so a class's rules (text-transform, display:none) apply.
void AddHtmlFacts(const QString& AHtml, const QString& AStyles, int ADepth, TPageFacts& f)
{
  if (ADepth >= 8) {
    f.Text += TextOfHtml(AHtml) + u' ';
    if (const std::unique_ptr<THtmlNode> tree = ParseHtmlTree(AHtml)) AddParsedHtmlFacts(tree.get(), f.Images, f.Links);
    return;
  }
  TPageFacts sub;
  CollectOurFacts(AHtml, AStyles, ADepth + 1, sub);
  Absorb(f, sub);
}

// What the cell shows: its images, links and text, from whichever field carries it. HTML that
// carries the cell stands for its runs, and the cell's own image is drawn once when that HTML
// holds it too.
TPageFacts CellFacts(const THtmlLayoutCell& ACell, const QString& AStyles, int ADepth)
{
  TPageFacts f;
  QString html;
  if (!ACell.HasInlineChrome) html = !ACell.ContentHtml.isEmpty() ? ACell.ContentHtml : ACell.Runs.isEmpty() ? ACell.NestedHtml : QString();
  if (!ACell.ImageUrl.isEmpty() && !html.contains(ACell.ImageUrl)) f.Images << ACell.ImageUrl;
  if (ACell.HasInlineChrome) {
    f.Text = ACell.Text;
    AddRunFacts(ACell.Runs, f);
    f.Buttons << ButtonKey(ACell.Text, ACell.LinkHref, ACell.BackgroundColor) +
                     ButtonBoxKey({ACell.InlineChromePaddingLeft, ACell.InlineChromePaddingTop, ACell.InlineChromePaddingRight,
                                   ACell.InlineChromePaddingBottom},
                                  ACell.FontColor, ACell.BorderRadius);
  } else if (!html.isEmpty()) {
    AddHtmlFacts(html, AStyles, ADepth, f);
  } else {
    AddRunFacts(ACell.Runs, f);
    // List markers are the builder's own text; innerText leaves them out.
    static const QRegularExpression kMarker(QStringLiteral("^\\s*(?:[\u2022\u25e6\u25aa]|\\d+\\.|[a-zA-Z]{1,4}\\.)\\s*$"));
    for (const THtmlLayoutRun& r : ACell.Runs)
      if (r.Kind == mlrText && !(r.SourceNodeId == 0 && kMarker.match(r.Text).hasMatch())) f.Text += r.Text;
  }
  AddOwnLink(ACell.LinkHref, 0, f);
  return f;
}

QString PicturesKey(QStringList AImages)
{
  for (QString& i : AImages) i = i.trimmed();
  std::sort(AImages.begin(), AImages.end());
  return AImages.join(u' ');
}

// The page as the viewer shows it: the nested HTML of a container block is laid out again by
// the same entry with the page's style elements, as the scene does.
void CollectOurFacts(const QString& AHtml, const QString& AStyles, int ADepth, TPageFacts& f)
{
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(AHtml, 800, 0, ADepth == 0 ? QString() : AStyles)) {
    QString t = HtmlLayoutBlockText(b);
    if (!b.ListMarkerText.isEmpty() && t.startsWith(b.ListMarkerText)) t.remove(0, b.ListMarkerText.size());
    // A button block shows its label.
    if (b.Kind == mlbButton && t.trimmed().isEmpty()) t = b.MetaText;
    f.Text += t + u' ';
    const qsizetype linksBefore = f.Links.size();
    AddRunFacts(b.Runs, f);
    if (b.Kind == mlbImage && !b.MetaUrl.isEmpty()) f.Images << b.MetaUrl;
    if (b.Kind == mlbButton) {
      const QString href = b.MetaUrl.isEmpty() ? b.LinkHref : b.MetaUrl;
      AddOwnLink(href, linksBefore, f);
      f.Buttons << ButtonKey(b.MetaText, href, b.BackgroundColor) +
                       ButtonBoxKey({b.PaddingLeft, b.PaddingTop, b.PaddingRight, b.PaddingBottom}, b.FontColor, b.BorderRadius);
    } else {
      AddOwnLink(b.LinkHref, linksBefore, f);
    }
    if (!b.NestedHtml.isEmpty()) {
      if (ADepth < 8) {
        CollectOurFacts(b.NestedHtml, AStyles, ADepth + 1, f);
      } else {
        f.Text += TextOfHtml(b.NestedHtml) + u' ';
        if (const std::unique_ptr<THtmlNode> tree = ParseHtmlTree(b.NestedHtml)) AddParsedHtmlFacts(tree.get(), f.Images, f.Links);
      }
    }
    for (const THtmlLayoutCell& c : b.CellItems) {
      if (c.IsSpanContinuation) continue;
      const TPageFacts cell = CellFacts(c, AStyles, ADepth);
      f.Cells << PicturesKey(cell.Images) + u'|' + Normalised(cell.Text);
      Absorb(f, cell);
    }
  }
}

TPageFacts OurFacts(const QString& AHtml)
{
  static const QRegularExpression styleElement(QStringLiteral("<style\\b[^>]*>.*?</style>"),
                                               QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  QString styles;
  for (auto it = styleElement.globalMatch(AHtml); it.hasNext();) styles += it.next().captured(0);
  TPageFacts f;
  CollectOurFacts(AHtml, styles, 0, f);
  return f;
}

// What Chromium shows: an element is shown when it has a box and is not hidden; a picture of
// 1 x 1 or less is a tracking pixel; a link is shown when it or a descendant has a box of some size.
#define FV_SHOWN_JS                                                                                                              \
  "const shown = e => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';\n"                         \
  "const sized = e => shown(e) && [e, ...e.querySelectorAll('*')].some(x => [...x.getClientRects()].some(r => r.width > 0 && " \
  "r.height > 0));\n"                                                                                                            \
  "const pictures = r => [...r.querySelectorAll('img')].filter(i => { const b = i.getBoundingClientRect(); return shown(i) && "   \
  "b.width > 1 && b.height > 1; }).map(i => (i.getAttribute('src') || '').trim()).sort().join(' ');\n"

const char* const kChromiumScript = FV_SHOWN_JS R"JS(
  for (const c of document.querySelectorAll('td,th')) if (shown(c)) fvOut.push('CELL|' + pictures(c) + '|' + c.innerText);
  fvOut.push('BODY|' + pictures(document.body) + '|' + document.body.innerText);
)JS";

// The entries of AOurs and ATheirs that the other list lacks (as multisets), each shortened.
QStringList MultisetDifferences(const char* AWhat, QStringList AOurs, QStringList ATheirs)
{
  QStringList onlyOurs;
  for (const QString& o : AOurs) {
    const qsizetype i = ATheirs.indexOf(o);
    if (i >= 0) ATheirs.removeAt(i);
    else onlyOurs << o.left(120);
  }
  for (QString& t : ATheirs) t = t.left(120);
  QStringList out;
  if (!onlyOurs.isEmpty()) out << QStringLiteral("%1 only ours: %2").arg(QLatin1String(AWhat), onlyOurs.join(QStringLiteral(", ")));
  if (!ATheirs.isEmpty()) out << QStringLiteral("%1 only Chromium's: %2").arg(QLatin1String(AWhat), ATheirs.join(QStringLiteral(", ")));
  return out;
}

// The differences between our cells and page and Chromium's, one line each.
// AAnswered: false when Chromium gave no answer (then there is no list).
QStringList DifferencesFromChromium(const QString& ABody, const QString& AHtml, bool& AAnswered)
{
  const QStringList chromium = FvTestChromiumRun(ABody, QString::fromUtf8(kChromiumScript), 800);
  AAnswered = !chromium.isEmpty();
  if (!AAnswered) return {};
  QSet<QString> theirCells;
  QString theirText, theirPictures;
  for (const QString& line : chromium) {
    const QString kind = line.section(u'|', 0, 0);
    const QString pictures = line.section(u'|', 1, 1);
    const QString text = Normalised(line.section(u'|', 2));
    if (kind == u"CELL") theirCells.insert(pictures + u'|' + text);
    else {
      theirPictures = pictures;
      theirText = text;
    }
  }
  const TPageFacts ours = OurFacts(AHtml);
  QStringList out;
  if (ours.Cells.isEmpty() && !theirCells.isEmpty()) out << QStringLiteral("no cells of ours");
  for (const QString& cell : ours.Cells)
    if (!theirCells.contains(cell)) out << QStringLiteral("our cell \"%1\" is no cell Chromium shows").arg(cell);
  const QString ourWords = SortedWords(ours.Text).join(u' '), theirWords = SortedWords(theirText).join(u' ');
  if (ourWords != theirWords) out << QStringLiteral("words: ours \"%1\", Chromium's \"%2\"").arg(ourWords, theirWords);
  out << MultisetDifferences("images", ours.Images, theirPictures.split(u' ', Qt::SkipEmptyParts));
  return out;
}
void CompareWithChromium(const char* AName, const QString& ABody, const QString& AHtml)
{
  bool answered = false;
  const QStringList differences = DifferencesFromChromium(ABody, AHtml, answered);
  if (!answered) FV_TEST_MISSING("chromium gave no answer");
  for (const QString& d : differences) ADD_FAILURE() << AName << ": " << d.toStdString();
}

TEST(LayoutCellsOracle, MailTableCellsShowWhatChromiumShows)
{
  const QString body = QString::fromUtf8(kMailTables);
  CompareWithChromium("mail tables", body,
                      QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + body + QStringLiteral("</body></html>"));
}

// Cells made plain blocks by CSS: Chromium stacks a row's consecutive ones in one anonymous
// cell. Its columns (cells of one left edge, top to bottom, a line apart) must be our cells.
struct TBlockRowCase {
  const char* Name;
  const char* Body;
};
const TBlockRowCase kBlockRows[] = {
    {"VerticalMenu", "<style>table.menu.vertical th.menu-item{display:block;padding:10px 0}</style><table class='menu vertical'><tr><td>"
                     "<table><tr><th class=menu-item><a href='#'>Suche</a></th><th class=menu-item><a href='#'>Formulare</a></th>"
                     "<th class=menu-item><a href='#'>Rechnungen</a></th></tr></table></td></tr></table>"},
    {"BetweenTableCells", "<table><tr><td>left</td><td style='display:block'>one</td><td style='display:block'>two</td>"
                          "<td>right</td></tr></table>"},
    {"PlainRow", "<table><tr><td>left</td><td>middle</td><td>right</td></tr></table>"},
    {"ListItems", "<style>td.li{display:list-item}</style><table><tr><td class=li>First point</td><td class=li>Second point</td>"
                  "<td class=li>Third</td></tr></table>"},
};

TEST(LayoutCellsOracle, BlockCellsStackLikeChromium)
{
  const char* script = R"JS(
    const rows = document.querySelectorAll('tr');
    const row = rows[rows.length - 1];
    for (const c of row.children) { const b = c.getBoundingClientRect(); fvOut.push(Math.round(b.left) + '|' + Math.round(b.top) + '|' + c.innerText.trim()); }
  )JS";
  for (const TBlockRowCase& k : kBlockRows) {
    const QString body = QString::fromUtf8(k.Body);
    const QStringList lines = FvTestChromiumRun(body, QString::fromUtf8(script), 600);
    if (lines.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
    QStringList theirs;
    int left = -1, top = -1;
    for (const QString& l : lines) {
      const int x = l.section(u'|', 0, 0).toInt(), y = l.section(u'|', 1, 1).toInt();
      const QString text = l.section(u'|', 2);
      if (!theirs.isEmpty() && std::abs(x - left) <= 1 && y > top) theirs.last() += QStringLiteral("\r\n") + text;
      else theirs << text;
      left = x;
      top = y;
    }
    QStringList ours;
    // The innermost row, laid out again with the page's styles as the scene does.
    QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + body + QStringLiteral("</body></html>");
    const qsizetype styleEnd = body.indexOf(QStringLiteral("</style>"));
    const QString styles = styleEnd < 0 ? QString() : body.left(styleEnd + 8);
    for (int depth = 0; depth < 6; ++depth) {
      ours.clear();
      QString next;
      for (const THtmlLayoutBlock& b : BuildHtmlLayout(html, 600, 0, depth == 0 ? QString() : styles))
        for (const THtmlLayoutCell& c : b.CellItems) {
          ours << c.Text;
          if (next.isEmpty()) next = !c.ContentHtml.isEmpty() ? c.ContentHtml : c.NestedHtml;
        }
      if (next.isEmpty() || ours.size() > 1) break;
      html = next;
    }
    EXPECT_EQ(ours.join(u'|').toStdString(), theirs.join(u'|').toStdString()) << k.Name;
  }
}

// Cells drawn from runs: the space between the cell's content box and its first (last) line,
// which the blocks' margins, padding and borders make. Chromium's is the first word's top (the
// last word's bottom) against the cell's content box, less that of a cell holding a bare word.
const char* const kEdgeSpaceCells[] = {
    "<table cellpadding=0><tr><td><p>a</p></td></tr></table>",
    "<table cellpadding=0><tr><th><h1>a b</h1></th></tr></table>",
    "<table cellpadding=0><tr><td><div style='margin-top:4px'><p style='margin:12px 0 0'>a</p></div></td></tr></table>",
    "<table cellpadding=0><tr><td><div style='margin-top:3px;padding-top:5px'><p>a</p></div></td></tr></table>",
    "<table cellpadding=0><tr><td><div style='padding:2px 0;border-top:1px solid red'><div style='margin:6px 0'><p>a</p></div></div></td></tr></table>",
    "<table cellpadding=0><tr><td><div style='border-bottom:2px solid red'><p>a</p></div></td></tr></table>",
    "<table cellpadding=0><tr><td>a<p>b</p></td><td></td></tr></table>",
    "<table cellpadding=0><tr><td><span>a</span><p>b</p>c</td><td></td></tr></table>",
    "<table cellpadding=0><tr><td><p style='display:none'>h</p><p style='margin:5px 0'>a</p></td></tr></table>",
    "<table cellpadding=0><tr><td><center><p style='margin:0 0 10px'>a</p></center></td></tr></table>",
    "<table cellpadding=0><tr><th><span>a</span><p style='margin:0 0 12px'>b c</p></th></tr></table>",
};

TEST(LayoutCellsOracle, RunCellEdgeSpaceLikeChromium)
{
  const QString styles = QStringLiteral("<style>body{font:16px/20px sans-serif}h1{font-size:16px;margin:0 0 10px}</style>");
  QString body = styles + QStringLiteral("<table cellpadding=0><tr><td>a</td></tr></table>");
  for (const char* c : kEdgeSpaceCells) body += QString::fromUtf8(c);
  const char* script = R"JS(
    for (const td of document.querySelectorAll('td,th')) {
      const cs = getComputedStyle(td), b = td.getBoundingClientRect();
      const top = b.top + parseFloat(cs.paddingTop) + parseFloat(cs.borderTopWidth);
      const bottom = b.bottom - parseFloat(cs.paddingBottom) - parseFloat(cs.borderBottomWidth);
      const texts = [];
      const w = document.createTreeWalker(td, NodeFilter.SHOW_TEXT);
      for (let n; (n = w.nextNode());) if (n.nodeValue.trim() && n.parentElement.offsetParent !== null) texts.push(n);
      if (!texts.length) continue;
      const r = document.createRange();
      r.selectNodeContents(texts[0]);
      const first = r.getClientRects()[0].top;
      r.selectNodeContents(texts[texts.length - 1]);
      const rects = r.getClientRects();
      fvOut.push((first - top).toFixed(1) + '|' + (bottom - rects[rects.length - 1].bottom).toFixed(1));
    }
  )JS";
  const QStringList lines = FvTestChromiumRun(body, QString::fromUtf8(script), 600);
  if (lines.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  ASSERT_EQ(lines.size(), qsizetype(std::size(kEdgeSpaceCells)) + 1);
  const double baseTop = lines[0].section(u'|', 0, 0).toDouble(), baseBottom = lines[0].section(u'|', 1, 1).toDouble();
  for (size_t i = 0; i < std::size(kEdgeSpaceCells); ++i) {
    const QString page = QStringLiteral("<!doctype html><html><head></head><body>") + styles + QString::fromUtf8(kEdgeSpaceCells[i]) +
                         QStringLiteral("</body></html>");
    THtmlLayoutCell cell;
    for (const THtmlLayoutBlock& b : BuildHtmlLayout(page, 600, 0, QString()))
      if (b.Kind == mlbTableRow && !b.CellItems.isEmpty()) cell = b.CellItems.first();
    ASSERT_FALSE(cell.Runs.isEmpty()) << kEdgeSpaceCells[i];
    const QString& l = lines[qsizetype(i) + 1];
    EXPECT_NEAR(cell.PaddingTop, l.section(u'|', 0, 0).toDouble() - baseTop, 1) << kEdgeSpaceCells[i];
    EXPECT_NEAR(cell.PaddingBottom, l.section(u'|', 1, 1).toDouble() - baseBottom, 1) << kEdgeSpaceCells[i];
  }
}

// Newsletters whose layout still differs from Chromium's, with the fault that makes it differ.
// Their differences are printed; one that matches now fails until it leaves the list.
const std::map<QString, const char*> kKnownNewsletterDifferences = {
    {QStringLiteral("hand-flex-cards.html"), "display:table-cell divs are cells of ours that Chromium has no td for"},
    {QStringLiteral("hand-percent-columns.html"), "the inline-block row rewrite makes cells that Chromium has no td for"},
};

TEST(LayoutCellsOracle, NewsletterCellsShowWhatChromiumShows)
{
  const QDir dir(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/"));
  const QStringList files = dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
  ASSERT_GE(files.size(), 2);
  int matching = 0;
  for (const QString& file : files) {
    const QString html = QString::fromUtf8(FvTestReadFile(dir.filePath(file)));
    ASSERT_FALSE(html.isEmpty()) << file.toStdString();
    bool answered = false;
    const QStringList differences = DifferencesFromChromium(html, html, answered);
    if (!answered) FV_TEST_MISSING("chromium gave no answer");
    const auto known = kKnownNewsletterDifferences.find(file);
    if (known == kKnownNewsletterDifferences.end()) {
      for (const QString& d : differences) ADD_FAILURE() << file.toStdString() << ": " << d.left(600).toStdString();
    } else if (differences.isEmpty()) {
      ADD_FAILURE() << file.toStdString() << " matches Chromium now: take it off the known differences";
    } else {
      std::printf("%s (known: %s): %s\n", qPrintable(file), known->second, qPrintable(differences.join(QStringLiteral("; ")).left(400)));
    }
    matching += differences.isEmpty();
  }
  std::printf("newsletters matching Chromium: %d of %d\n", matching, int(files.size()));
}

const char* const kLinksScript = FV_SHOWN_JS R"JS(
  for (const a of document.querySelectorAll('a[href]')) if (sized(a) && a.getAttribute('href').trim()) fvOut.push(a.getAttribute('href').trim());
)JS";

// Calls to action: a shown link of a short text (at most 64 characters) that Chromium paints
// with a background or a border all round, on itself or on the one cell of its table (which holds
// nothing but the link's text). The button's box is the first of link, cell and table with a
// background (else the first painted one): its background and corner radius, the paddings of
// the link and of each box out to it, the link's colour, and last the link's own radius.
const char* const kCallsToActionScript = FV_SHOWN_JS R"JS(
  const colour = c => { const m = (c.match(/[\d.]+/g) || [0, 0, 0, 0]).map(Number); const a = m.length > 3 ? Math.round(m[3] * 255) : 255;
    return a === 0 ? 'none' : '#' + [m[0], m[1], m[2], a].map(v => v.toString(16).padStart(2, '0')).join(''); };
  const background = e => colour(getComputedStyle(e).backgroundColor);
  const bordered = e => { const s = getComputedStyle(e);
    return ['Top', 'Right', 'Bottom', 'Left'].every(d => parseFloat(s['border' + d + 'Width']) > 0 && s['border' + d + 'Style'] !== 'none'); };
  const painted = e => background(e) !== 'none' || bordered(e);
  const text = e => e.innerText.replace(/\s+/g, ' ').trim();
  for (const a of document.querySelectorAll('a[href]')) {
    const label = text(a);
    if (!sized(a) || a.querySelector('img') || !label || label.length > 64) continue;
    const boxes = [a];
    const cell = a.closest('td,th'), table = cell && cell.closest('table');
    if (table && table.querySelectorAll('td,th').length === 1 && text(cell) === label) boxes.push(cell, table);
    if (!boxes.some(painted)) continue;
    const box = boxes.find(b => background(b) !== 'none') || boxes.find(painted);
    const padding = side => boxes.slice(0, boxes.indexOf(box) + 1).reduce((t, b) => t + parseFloat(getComputedStyle(b)['padding' + side]), 0);
    const radius = e => Math.round(parseFloat(getComputedStyle(e).borderTopLeftRadius));
    fvOut.push([label, a.getAttribute('href').trim(), background(box), ...['Left', 'Top', 'Right', 'Bottom'].map(padding).map(Math.round),
                colour(getComputedStyle(a).color), radius(box), radius(a)].join('|'));
  }
)JS";

// The newsletters the checks below hold to: each agrees with Chromium unless its check names
// the reason it does not.
const char* const kCheckedNewsletters[] = {
    "hand-abandoned-cart.html", "hand-aligned-tables.html", "hand-bgcolor-font-tags.html", "hand-bulletproof-buttons.html",
    "hand-calendar-reminder.html", "hand-coupon-card.html", "hand-dark-mode.html", "hand-digest.html", "hand-event-invite.html",
    "hand-flex-cards.html", "hand-foundation-like.html", "hand-hybrid-ghost.html", "hand-invoice-mail.html", "hand-long-changelog.html",
    "hand-mjml-like.html", "hand-old-school-font.html", "hand-outlook-conditional.html", "hand-password-reset.html",
    "hand-percent-columns.html", "hand-plain-text-like.html", "hand-podcast-episodes.html", "hand-product-grid.html", "hand-receipt.html",
    "hand-shipping-notice.html", "hand-social-footer.html", "hand-survey-scale.html", "inky-buttons.html", "inky-callout.html",
    "inky-center.html", "inky-juiced-digest.html", "inky-juiced-order.html", "inky-menu-horizontal.html", "inky-menu-vertical.html",
    "inky-newsletter.html", "inky-rows-columns.html", "inky-spacer-wrapper.html", "inky-visibility.html", "mjml-breakpoint.html",
    "mjml-buttons.html", "mjml-divider-spacer.html", "mjml-four-columns.html", "mjml-full-width.html", "mjml-hero-bg.html",
    "mjml-hero.html", "mjml-navbar.html", "mjml-newsletter.html", "mjml-social.html", "mjml-table.html", "mjml-three-columns.html",
    "mjml-wrapper-border.html",
};

struct TNewsletterCheck {
  const char* Script;
  // What of ours the script's lines are compared with.
  QStringList (*Ours)(const TPageFacts&);
  const char* What;
  // Checked newsletters that differ from Chromium, with the reason; their differences are printed.
  std::map<QString, const char*> Reasons;
  // Where such a newsletter's entries of Chromium that we lack must be instead, there whole or
  // their leading fields (null: nowhere).
  QStringList (*Instead)(const TPageFacts&) = nullptr;
  // Chromium's lines hold this many fields of ours, and more for Intended (0: all are ours).
  int Fields = 0;
  // The note on an entry of ours that differs from one of Chromium's as intended, else empty.
  QString (*Intended)(const QString& AOurs, const QString& ATheirs) = nullptr;
};

// Runs ACheck over the newsletters: the checked ones without a reason must agree, the others
// print their differences (and a listed one fails once it agrees, to leave the reasons).
void CheckNewsletters(const TNewsletterCheck& ACheck)
{
  const QDir dir(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/"));
  const QStringList files = dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
  for (const char* name : kCheckedNewsletters) EXPECT_TRUE(files.contains(QLatin1String(name))) << name << " is missing";
  int agreeing = 0, entries = 0;
  for (const QString& file : files) {
    const QString html = QString::fromUtf8(FvTestReadFile(dir.filePath(file)));
    ASSERT_FALSE(html.isEmpty()) << file.toStdString();
    // The first line tells an answer without entries from none.
    QStringList theirs = FvTestChromiumRun(html, QStringLiteral("fvOut.push('answer');\n") + QString::fromUtf8(ACheck.Script), 800);
    if (theirs.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
    theirs.removeFirst();
    entries += int(theirs.size());
    const QStringList full = theirs;
    if (ACheck.Fields > 0)
      for (QString& t : theirs) t = t.section(u'|', 0, ACheck.Fields - 1);
    const TPageFacts ours = OurFacts(html);
    const QStringList ourEntries = ACheck.Ours(ours);
    // An entry of ours that differs only as intended stands for Chromium's; the note is printed.
    if (ACheck.Intended) {
      QStringList unmatched = theirs;
      for (const QString& o : ourEntries) unmatched.removeOne(o);
      for (const QString& o : ourEntries) {
        if (theirs.contains(o)) continue;
        for (qsizetype i = 0; i < theirs.size(); ++i) {
          const QString note = unmatched.contains(theirs[i]) ? ACheck.Intended(o, full[i]) : QString();
          if (note.isEmpty()) continue;
          std::printf("intended: %s: %s\n", qPrintable(file), qPrintable(note));
          unmatched.removeOne(theirs[i]);
          theirs[i] = o;
          break;
        }
      }
    }
    const QStringList differences = MultisetDifferences(ACheck.What, ourEntries, theirs);
    const auto reason = ACheck.Reasons.find(file);
    const bool checked = std::any_of(std::begin(kCheckedNewsletters), std::end(kCheckedNewsletters),
                                     [&](const char* AName) { return file == QLatin1String(AName); });
    if (checked && reason == ACheck.Reasons.end()) {
      for (const QString& d : differences) ADD_FAILURE() << file.toStdString() << ": " << d.toStdString();
    } else if (differences.isEmpty()) {
      if (checked) ADD_FAILURE() << file.toStdString() << " agrees with Chromium now: take it off the reasons";
    } else {
      std::printf("%s (%s): %s\n", qPrintable(file), reason == ACheck.Reasons.end() ? "not checked" : reason->second,
                  qPrintable(differences.join(QStringLiteral("; ")).left(600)));
      if (checked && ACheck.Instead) {
        QStringList missing = theirs;
        for (const QString& o : ourEntries) missing.removeOne(o);
        const QStringList instead = ACheck.Instead(ours);
        for (const QString& m : missing)
          EXPECT_TRUE(std::any_of(instead.begin(), instead.end(), [&](const QString& i) { return m == i || m.startsWith(i + u'|'); }))
              << file.toStdString() << ": \"" << m.toStdString() << "\" is not where its reason puts it";
      }
    }
    agreeing += differences.isEmpty();
  }
  std::printf("newsletters whose %s agree with Chromium: %d of %d (%d %s in Chromium)\n", ACheck.What, agreeing, int(files.size()), entries,
              ACheck.What);
}

// Every link Chromium shows, exactly once in runs, cells, buttons or nested HTML.
TEST(LayoutCellsOracle, NewsletterLinksAreWhatChromiumShows)
{
  CheckNewsletters({kLinksScript, [](const TPageFacts& f) { return f.Links; }, "links", {}});
}

// Every call to action Chromium paints: one button block or button cell of its text, target,
// background, paddings, text colour and corner radius.
TEST(LayoutCellsOracle, NewsletterCallsToActionAreButtons)
{
  // A row of painted links among text is drawn as painted inline boxes of the line's runs: the
  // builder makes a button only of a link alone in its block or cell.
  CheckNewsletters({kCallsToActionScript, [](const TPageFacts& f) { return f.Buttons; }, "calls to action",
                    {{QStringLiteral("hand-calendar-reminder.html"), "three RSVP pills share a line with text: painted inline boxes, no buttons"},
                     {QStringLiteral("hand-survey-scale.html"), "five score links share one line: painted inline boxes, no buttons"}},
                    [](const TPageFacts& f) { return f.PaintedLinks; }, 9,
                    // A cell painted around a link that has a radius of its own and no paint takes the
                    // link's radius: Chromium's corners are the cell's.
                    [](const QString& AOurs, const QString& ATheirs) {
                      const QStringList o = AOurs.split(u'|'), t = ATheirs.split(u'|');
                      if (o.size() != 9 || t.size() != 10 || o.mid(0, 8) != t.mid(0, 8) || o[8] != t[9]) return QString();
                      return QStringLiteral("\"%1\" has the link's corner radius %2 px, Chromium's corners are %3 px").arg(o[0], o[8], t[8]);
                    }});
}

// Columns made inline blocks by a rule through their cell (".cols .col", the hybrid columns):
// the cell's HTML, laid out by Chromium in a bare cell with the page's styles (as the nested
// document is), puts every column where Chromium puts it in the page: side by side where two
// fit, centred one a line where they do not.
struct THybridCase {
  const char* Name;
  const char* ColumnRule;
};
const THybridCase kHybridCases[] = {
    {"CappedFullWidthPair", "width:100%;max-width:280px"},
    {"CappedFullWidthStacked", "width:100%;max-width:300px"},
    {"PercentPair", "width:48%"},
    {"PixelPair", "width:250px"},
};

TEST(LayoutCellsOracle, HybridColumnsKeepTheirPlaceInTheCellsHtml)
{
  const char* script = R"JS(
    const cell = document.querySelector('td').getBoundingClientRect();
    for (const c of document.querySelectorAll('.col')) { const b = c.getBoundingClientRect();
      fvOut.push([b.left - cell.left, b.top - cell.top, b.width].map(v => v.toFixed(1)).join(' ')); }
  )JS";
  for (const THybridCase& k : kHybridCases) {
    SCOPED_TRACE(k.Name);
    const QString styles = QStringLiteral("<style>body{margin:0}.cols{text-align:center;font-size:0}.cols .col{display:inline-block;"
                                          "vertical-align:top;%1}.cols p{font:15px/22px 'Liberation Sans';margin:0;text-align:left}</style>")
                               .arg(QString::fromLatin1(k.ColumnRule));
    const QString cells = QStringLiteral("\n<div class=\"col\"><table role=\"presentation\" width=\"100%\"><tr><td><p>Left column text that is long "
                                         "enough to wrap in its box.</p></td></tr></table></div>\n<div class=\"col\"><table role=\"presentation\" "
                                         "width=\"100%\"><tr><td><p>Right column.</p></td></tr></table></div>\n");
    const QString body = styles + QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td class=\"cols\">") + cells +
                         QStringLiteral("</td></tr></table>");
    const QStringList theirs = FvTestChromiumRun(body, QString::fromUtf8(script), 600);
    if (theirs.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
    ASSERT_EQ(theirs.size(), 2);
    // The HTML of the cell that holds the columns, however deep the builder nests it.
    QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + body + QStringLiteral("</body></html>");
    QString fragment;
    for (int depth = 0; depth < 6 && fragment.isEmpty(); ++depth) {
      QString next;
      for (const THtmlLayoutBlock& b : BuildHtmlLayout(html, 600, 0, depth == 0 ? QString() : styles)) {
        if (next.isEmpty() && b.NestedHtml.contains(QLatin1String("class=\"col\""))) next = b.NestedHtml;
        for (const THtmlLayoutCell& c : b.CellItems) {
          const QString& h = !c.ContentHtml.isEmpty() ? c.ContentHtml : c.NestedHtml;
          if (h.contains(QLatin1String("class=\"col\""))) fragment = h;
        }
      }
      if (fragment.isEmpty() && next.isEmpty()) break;
      html = next;
    }
    ASSERT_FALSE(fragment.isEmpty());
    const QStringList ours = FvTestChromiumRun(
        styles + QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td style=\"text-align:center;font-size:0\">") +
            fragment + QStringLiteral("</td></tr></table>"),
        QString::fromUtf8(script), 600);
    ASSERT_EQ(ours.size(), 2) << fragment.toStdString();
    for (qsizetype i = 0; i < 2; ++i) {
      const QStringList t = theirs[i].split(u' '), o = ours[i].split(u' ');
      for (qsizetype j = 0; j < 3; ++j) EXPECT_NEAR(o[j].toDouble(), t[j].toDouble(), 1.0) << "column " << i << ": " << fragment.toStdString();
    }
  }
}

}  // namespace
