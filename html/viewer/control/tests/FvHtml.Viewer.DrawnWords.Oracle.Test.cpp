// The words the viewer draws on the newsletter fixtures (the text probes of `fvhtml dump
// --width 600`, nested scenes of cells and containers included) against Chromium's innerText
// of the same file: each word drawn as often as Chromium shows it, none lost and none twice
// (a cell drawn from its runs and again from its HTML doubles its words).
#include "html/viewer/control/tests/FvHtml.Viewer.Oracle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <vector>

namespace {

using TWordCounts = QMap<QString, int>;

// Split at every kind of space (no-break and the typographic ones too).
QStringList Words(const QString& AText)
{
  QStringList out;
  QString word;
  for (const QChar c : AText) {
    if (!c.isSpace()) {
      word += c;
    } else if (!word.isEmpty()) {
      out << word;
      word.clear();
    }
  }
  if (!word.isEmpty()) out << word;
  return out;
}

// A probe is one run piece: punctuation touching the piece before it on its line ("calendar"
// then "." after a link) belongs to that word, and list markers are the viewer's own text. A
// piece ending in a space ("1,84 " before "€") measures that space, so the next does not touch it.
TWordCounts DrawnWords(const QJsonArray& AProbes)
{
  QStringList words;
  QJsonObject prev;
  bool prevEndsInSpace = false;
  for (const QJsonValue v : AProbes) {
    const QJsonObject p = v.toObject();
    const QString raw = p.value(QLatin1String("text")).toString();
    const QString text = raw.trimmed();
    const QJsonObject r = p.value(QLatin1String("rect")).toObject();
    if (text == u"\u2022" || text == u"\u25e6" || text == u"\u25aa") continue;
    const bool touches = !prev.isEmpty() && !prevEndsInSpace && !words.isEmpty() && !text.isEmpty() && !raw[0].isSpace() &&
                         !text[0].isLetterOrNumber() &&
                         std::abs(r.value(QLatin1String("top")).toDouble() - prev.value(QLatin1String("top")).toDouble()) < 1 &&
                         std::abs(r.value(QLatin1String("left")).toDouble() - prev.value(QLatin1String("right")).toDouble()) < 1;
    QStringList parts = Words(text);
    if (touches && !parts.isEmpty()) words.last() += parts.takeFirst();
    words << parts;
    prev = r;
    prevEndsInSpace = !raw.isEmpty() && raw.back().isSpace();
  }
  TWordCounts out;
  for (const QString& w : words) ++out[w];
  return out;
}

// "word ×n" for each word counted more often in A than in B.
QString Excess(const TWordCounts& A, const TWordCounts& B)
{
  QStringList out;
  for (auto it = A.cbegin(); it != A.cend(); ++it)
    if (const int more = it.value() - B.value(it.key()); more > 0) out << QStringLiteral("%1 x%2").arg(it.key()).arg(more);
  return out.join(QStringLiteral(", "));
}

// Newsletters whose drawn words still differ from Chromium's, with the fault; their differences
// are printed, and one that matches now fails until it leaves the list.
const std::map<QString, const char*> kKnownWordDifferences = {};

// innerText runs the texts of inline blocks side by side into one word ("12345" for a row of
// score buttons), though each is drawn in a box of its own: a space beside each box keeps them
// apart, as they are drawn.
const char* const kDrawnTextScript =
    "for(const e of document.body.querySelectorAll('*')){if(e.closest('script'))continue;"
    "if(getComputedStyle(e).display.startsWith('inline-')){e.before(' ');e.after(' ');}}"
    "fvOut.push(document.body.innerText);";

TEST(ViewerDrawnWordsOracle, NewsletterWordsDrawnOnceLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const QDir dir(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/"));
  const QStringList files = dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
  ASSERT_GE(files.size(), 2);
  int matching = 0;
  for (const QString& file : files) {
    const QString path = dir.filePath(file);
    const QString html = QString::fromUtf8(FvTestReadFile(path));
    const QStringList theirs = FvTestChromiumRun(html, QString::fromLatin1(kDrawnTextScript), 600);
    if (theirs.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
    const TFvToolResult r =
        FvTestRunTool(FvViewerOracleTool(), {QStringLiteral("dump"), QStringLiteral("--mail"), QStringLiteral("--width"), QStringLiteral("600"), path});
    ASSERT_EQ(r.ExitCode, 0) << file.toStdString() << ": " << r.Stderr.left(400).toStdString();
    const QJsonObject dump = QJsonDocument::fromJson(r.Stdout).object();
    const TWordCounts ours = DrawnWords(dump.value(QLatin1String("textProbes")).toArray());
    TWordCounts chromium;
    for (const QString& t : theirs)
      for (const QString& w : Words(t)) ++chromium[w];
    ASSERT_FALSE(chromium.isEmpty()) << file.toStdString();
    const QString twice = Excess(ours, chromium), lost = Excess(chromium, ours);
    const bool same = twice.isEmpty() && lost.isEmpty();
    if (const auto known = kKnownWordDifferences.find(file); known != kKnownWordDifferences.end()) {
      EXPECT_FALSE(same) << file.toStdString() << " draws Chromium's words now: take it off the known differences";
      if (!same) std::printf("%s (known: %s): twice %s; lost %s\n", qPrintable(file), known->second, qPrintable(twice), qPrintable(lost));
    } else {
      EXPECT_TRUE(twice.isEmpty()) << file.toStdString() << " draws more often than Chromium shows: " << twice.toStdString();
      EXPECT_TRUE(lost.isEmpty()) << file.toStdString() << " does not draw: " << lost.toStdString();
    }
    matching += same;
  }
  std::printf("newsletters drawing Chromium's words once: %d of %d\n", matching, int(files.size()));
}

// Every word's left edge as Chromium lays the newsletter out at 600 px ("word|left|top" a line,
// from the first rectangle of its range), matched to the nearest drawn probe of the same text.
// A word is named as Chromium paints it: upper- or lower-cased where its text-transform says so.
// A range's rectangle is the font's glyph area; a probe starts at the top of its line, so the
// half-leading a set line height adds above the glyphs is taken off Chromium's top.
const char* const kWordEdgesScript =
    "const w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT);let n;"
    "while((n=w.nextNode())){if(n.parentElement&&n.parentElement.closest('script,pre#fvout'))continue;"
    "const cs=n.parentElement?getComputedStyle(n.parentElement):null;const tt=cs?cs.textTransform:'';"
    "const lh=cs?parseFloat(cs.lineHeight):NaN;"
    "const re=/\\S+/g;let m;while((m=re.exec(n.data))){const r=document.createRange();"
    "r.setStart(n,m.index);r.setEnd(n,m.index+m[0].length);const b=r.getClientRects()[0];"
    "const t=tt==='uppercase'?m[0].toUpperCase():tt==='lowercase'?m[0].toLowerCase():m[0];"
    "if(b&&b.width>0)fvOut.push(t+'|'+(b.left+scrollX)+'|'+(b.top+scrollY-(lh>0?(lh-b.height)/2:0)));}}";

// Newsletters whose words all start where Chromium starts them (a header cell of a nested table
// under a left-aligned column was centred when its page lost its standards mode; a rule under a
// cell widened its column by the borders it has not got at its sides; a centred inline-block
// link was drawn at the start of its line; padded inline-block links sharing a cell's line were
// drawn as the cell's plain text; a builder column's cell kept its width and auto margins inside
// a wider row; a column's pixel width did not bound its widest; sized inline-block links were
// drawn as the cell's plain text; plain percent columns lost their class rules and their row's
// padding; a menu's items lost the padding and the full-width table their ancestors' rules gave
// them, and short cells had a floor; a button's label was one piece, its words all at its
// start; a box of width 100% lost its padding inside that width; the words of a piece that may
// not wrap all stood at its start). The later ones matched when
// they came.
const char* const kEdgeFixed[] = {"hand-aligned-tables.html",  "hand-bulletproof-buttons.html", "hand-digest.html",
                                  "hand-foundation-like.html", "hand-long-changelog.html",      "hand-old-school-font.html",
                                  "hand-podcast-episodes.html", "hand-invoice-mail.html",       "hand-plain-text-like.html",
                                  "inky-callout.html",         "inky-rows-columns.html",        "mjml-breakpoint.html",
                                  "mjml-divider-spacer.html",  "mjml-four-columns.html",        "mjml-table.html",
                                  "mjml-three-columns.html",   "mjml-wrapper-border.html",      "hand-calendar-reminder.html",
                                  "mjml-navbar.html",          "inky-visibility.html",          "hand-survey-scale.html",
                                  "inky-menu-vertical.html",   "inky-spacer-wrapper.html",      "hand-percent-columns.html",
                                  "inky-menu-horizontal.html", "mjml-full-width.html",        "hand-bgcolor-font-tags.html",
                                  "hand-abandoned-cart.html", "hand-coupon-card.html", "hand-dark-mode.html",
                                  "hand-event-invite.html", "hand-hybrid-ghost.html", "hand-mjml-like.html",
                                  "hand-outlook-conditional.html", "hand-password-reset.html",
                                  "hand-shipping-notice.html", "hand-social-footer.html", "inky-buttons.html",
                                  "inky-center.html", "inky-juiced-digest.html", "inky-juiced-order.html",
                                  "inky-newsletter.html", "mjml-buttons.html", "mjml-hero-bg.html", "mjml-hero.html",
                                  "mjml-newsletter.html", "mjml-social.html", "hand-receipt.html", "hand-product-grid.html",
                                  "hand-flex-cards.html"};
// Newsletters whose words all stand where Chromium puts them, tops too (a promoted wrapper table
// lost its spacing and cell padding, and headings and paragraphs a sheet spaces lost that space;
// padded inline-block links after text left their line as short as the text; a column's rules
// no longer reached the text of a padded box inside it; paragraphs beside a cell's loose text
// lost their margins; a vertical menu's stacked items held their padding in their lines'
// height, so each word's line reached over it; a paragraph alone in a cell had the cell's line
// height, not its own). The later ones matched when they came, or when
// Chromium's tops were taken at the line as ours are, or when a "|" was read as a word.
const char* const kBothFixed[] = {"hand-digest.html",       "hand-foundation-like.html", "hand-invoice-mail.html",
                                  "inky-rows-columns.html", "mjml-breakpoint.html",      "mjml-four-columns.html",
                                  "mjml-table.html",        "mjml-three-columns.html",   "mjml-wrapper-border.html",
                                  "mjml-navbar.html",       "hand-calendar-reminder.html", "inky-visibility.html",
                                  "inky-spacer-wrapper.html", "hand-percent-columns.html", "inky-menu-horizontal.html",
                                  "hand-aligned-tables.html", "hand-long-changelog.html", "hand-old-school-font.html",
                                  "hand-plain-text-like.html", "hand-podcast-episodes.html", "hand-survey-scale.html",
                                  "inky-callout.html",      "mjml-divider-spacer.html", "mjml-full-width.html",
                                  "hand-bgcolor-font-tags.html",
                                  "hand-abandoned-cart.html", "hand-coupon-card.html", "hand-dark-mode.html",
                                  "hand-event-invite.html", "hand-hybrid-ghost.html", "hand-mjml-like.html",
                                  "hand-outlook-conditional.html", "hand-password-reset.html",
                                  "hand-shipping-notice.html", "hand-social-footer.html", "inky-buttons.html",
                                  "inky-center.html", "inky-juiced-digest.html", "inky-juiced-order.html",
                                  "mjml-buttons.html", "mjml-hero-bg.html", "mjml-hero.html", "mjml-newsletter.html",
                                  "mjml-social.html", "hand-receipt.html", "hand-product-grid.html", "inky-menu-vertical.html",
                                  "inky-newsletter.html", "hand-bulletproof-buttons.html", "hand-flex-cards.html"};
// Words of all newsletters within 4 px of Chromium: left edges, and left edges with tops.
constexpr int kEdgeFloor = 4042, kBothFloor = 4042;

TEST(ViewerDrawnWordsOracle, NewsletterWordsStartWhereChromiumStarts)
{
  FV_REQUIRE_TOOL("chromium");
  const QDir dir(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/"));
  int words = 0, matched = 0, both = 0;
  for (const QString& file : dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
    const QString path = dir.filePath(file);
    const QStringList theirs =
        FvTestChromiumRun(QString::fromUtf8(FvTestReadFile(path)), QString::fromLatin1(kWordEdgesScript), 600, true);
    if (theirs.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
    const TFvToolResult r =
        FvTestRunTool(FvViewerOracleTool(), {QStringLiteral("dump"), QStringLiteral("--mail"), QStringLiteral("--width"), QStringLiteral("600"), path});
    ASSERT_EQ(r.ExitCode, 0) << file.toStdString() << ": " << r.Stderr.left(400).toStdString();
    struct TWord {
      QString Text;
      double Left, Top;
      bool Used;
    };
    std::vector<TWord> ours;
    for (const QJsonValue v : QJsonDocument::fromJson(r.Stdout).object().value(QLatin1String("textProbes")).toArray()) {
      const QJsonObject p = v.toObject(), rect = p.value(QLatin1String("rect")).toObject();
      for (const QString& w : Words(p.value(QLatin1String("text")).toString()))
        ours.push_back({w, rect.value(QLatin1String("left")).toDouble(), rect.value(QLatin1String("top")).toDouble(), false});
    }
    int fileWords = 0, fileMatched = 0, fileBoth = 0;
    QStringList misses, highOrLow;
    for (const QString& t : theirs) {
      // The word may be "|" itself: the place is the last two fields.
      const QString text = t.section(u'|', 0, -3);
      const double left = t.section(u'|', -2, -2).toDouble(), top = t.section(u'|', -1, -1).toDouble();
      TWord* best = nullptr;
      for (TWord& o : ours)
        if (!o.Used && o.Text == text &&
            (!best || std::abs(o.Left - left) + std::abs(o.Top - top) < std::abs(best->Left - left) + std::abs(best->Top - top)))
          best = &o;
      ++fileWords;
      if (best) best->Used = true;
      if (best && std::abs(best->Left - left) <= 4) {
        ++fileMatched;
        if (std::abs(best->Top - top) <= 4) ++fileBoth;
        else if (highOrLow.size() < 6) highOrLow << QStringLiteral("%1 at top %2 (ours %3)").arg(text).arg(top).arg(best->Top);
      } else if (misses.size() < 6) {
        misses << QStringLiteral("%1 at %2 (ours %3)").arg(text).arg(left).arg(best ? best->Left : -1);
      }
    }
    words += fileWords;
    matched += fileMatched;
    both += fileBoth;
    if (std::find(std::begin(kEdgeFixed), std::end(kEdgeFixed), file.toStdString()) != std::end(kEdgeFixed)) {
      EXPECT_EQ(fileMatched, fileWords) << file.toStdString() << ": " << misses.join(QStringLiteral(", ")).toStdString();
    }
    if (std::find(std::begin(kBothFixed), std::end(kBothFixed), file.toStdString()) != std::end(kBothFixed)) {
      EXPECT_EQ(fileBoth, fileWords) << file.toStdString() << ": " << (misses + highOrLow).join(QStringLiteral(", ")).toStdString();
    }
    std::printf("%-32s %d of %d words start within 4 px, %d with their tops too%s%s\n", qPrintable(file), fileMatched, fileWords, fileBoth,
                fileBoth < fileWords ? ": " : "", qPrintable((misses + highOrLow).join(QStringLiteral(", "))));
  }
  std::printf("newsletter words starting where Chromium starts them: %d of %d, tops too: %d\n", matched, words, both);
  EXPECT_GE(matched, kEdgeFloor);
  EXPECT_GE(both, kBothFloor);
}

// Small mail cells in a standards page, each judged by Chromium word by word: the left edge of
// every word within 4 px, and the top too where the row says so. Blocks a sheet spaces apart
// lose that space when the cell is drawn from runs; a table promoted to a container keeps its
// spacing and its cell's padding; a cell's CSS centre is inherited by a table
// inside (which stays at the start edge), an align attribute centres the table and the text after
// it while the table's own text starts over; paragraphs keep their default space between them.
struct TCellEdgeCase {
  const char* Name;
  const char* Body;
  bool Tops;
};
const TCellEdgeCase kCellEdgeCases[] = {
    {"SheetSpacedBlocksInCell",
     "<style>h2{font-size:24px;margin:16px 0 10px}p{margin:0 0 10px}</style><table width=600><tr><td><h2>Studio update</h2>"
     "<p>We moved in</p></td></tr></table><p>Below</p>",
     true},
    {"SheetSpacedBlocksInHeaderColumn",
     "<style>h2{font-size:24px;margin:16px 0 10px}p{margin:0 0 10px}</style><table width=600><tr><th style='text-align:left'>"
     "<h2>Studio update</h2><p>We moved in</p></th></tr></table><p>Below</p>",
     true},
    {"PromotedCellTableInsets",
     "<table width=600><tr><td><table><tr><td>Inner</td></tr></table><p style='margin:0'>After</p></td></tr></table>", true},
    {"PromotedWrapperTableInsets",
     "<table width=600><tr><td><table width='100%'><tr><td>Inner</td></tr></table></td></tr></table><p>Below</p>", true},
    {"CssCentreAroundTable",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td style='text-align:center'><table width='100%'><tr><td>Inner cell</td>"
     "</tr></table><p>After para</p></td><td width=100>Side</td></tr></table>",
     false},
    {"AttributeCentreAroundTable",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td align=center><table width='100%'><tr><td>Inner cell</td></tr></table>"
     "<p>After para</p></td><td width=100>Side</td></tr></table>",
     false},
    // Divisions whose padding parts their lines (a hero's subtitle padded down from its title, a
    // painted padded box) keep that padding in a cell: runs would lose it.
    {"PaddedDivisionsInCell",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td><div>Route title</div><div style='padding-top:8px'>Fourteen problems</div>"
     "<div>Set this week</div></td></tr></table><table width=600 cellpadding=0 cellspacing=0><tr><td><div style='background:#eee;"
     "padding:10px'><div>Boxed line</div><div style='padding-top:8px'>Boxed subtitle</div></div><div>Under the box</div></td></tr>"
     "</table><p>Below</p>",
     true},
    // Cells made blocks stack in one cell, each with its own vertical padding, equal or not,
    // around lines of their own height (a vertical menu; a block whose words wrap).
    {"StackedBlockCellsKeepTheirPadding",
     "<style>table.menu th{display:block;padding:10px 0;font-family:Arial;font-size:16px;line-height:20.8px;font-weight:normal;text-align:left}</style><table width=600 "
     "class=menu><tr><th><a href='https://example.com/1'>Chapter one</a></th><th style='padding:4px 0 14px'>Chapter two</th>"
     "<th>A longer item of the menu, with words enough to wrap onto a second line of the stacked cell at this width of the "
     "page</th><th>Index</th></tr></table><p>Below</p>",
     true},
    // A cell's text all in a paragraph of a smaller font has the paragraph's lines: their
    // height is the paragraph's, the cell's factor applied to its font, not the cell's.
    {"SmallerParagraphAloneInCell",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td style='font-family:Arial;font-size:16px;line-height:1.625'>"
     "<p style='font-size:13px'>If the buttons do not work, copy this address into your browser, with words enough to wrap: "
     "https://example.com/billing</p></td></tr></table><p>Below</p>",
     true},
    // Text that may not wrap is laid out as one piece; each of its words is still where it is
    // drawn (a flex row of stat boxes rewritten as a table of nowrap cells).
    {"NoWrapWordsInCells",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td style='white-space:nowrap;text-align:center;width:50%'>"
     "<div><b style='display:block'>7.4 h</b><span style='font-size:12px'>average sleep</span></div></td><td "
     "style='white-space:nowrap'>Nine days in a row</td></tr></table><p>Below</p>",
     true},
    {"DefaultSpacedParagraphsInCell", "<table width=600><tr><td><p>One para</p><p>Two para</p></td></tr></table><p>Below</p>", true},
    {"DefaultSpacedParagraphsInStyledCell",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td style='font-family:Arial;font-size:14px'><p>One para</p>"
     "<p>Two para</p></td></tr></table><p>Below</p>",
     true},
    // A header cell's blocks stand apart with inline margins only (Foundation's sheet inlined):
    // they are not one line of text.
    {"InlineSpacedBlocksInHeaderCell",
     "<table width=600><tr><th style='text-align:left'><h4 style='margin:0;margin-bottom:10px'>Order shipped</h4>"
     "<p style='margin:0;margin-bottom:10px'>Hello Ada</p></th></tr></table><p>Below</p>",
     true},
    // A line of smaller text keeps the block's line: in a factor line height as tall, in a fixed
    // one taller, the small text's own line reaching below the block's baseline.
    {"SmallerTextKeepsTheLine",
     "<style>body{font-family:Helvetica,Arial,sans-serif;line-height:1.3}p{margin:0}small{font-size:80%}</style>"
     "<table width=600><tr><td><p><small>Abmelden</small></p><p>Next</p><p style='line-height:20.8px'><small>Abmelden</small>"
     "</p><p>After</p></td></tr></table><p>Below</p>",
     true},
    // A normal line height keeps the block's line too: smaller text alone, or after a break, in
    // a block or a cell; a cell of font-size 0 holds its text's line and no taller one.
    {"SmallerTextKeepsTheNormalLine",
     "<div><span style='font-size:12px'>Small line</span></div><div>Bats<br><span style='font-size:12px'>38 min</span></div>"
     "<table width=600><tr><td>Bats<br><span style='font-size:12px'>38 min</span></td></tr></table><table width=600 "
     "cellpadding=0 cellspacing=0><tr><td style='font-size:0'><div style='font-size:14px;line-height:20px'>Zero cell</div>"
     "</td></tr></table><p>Below</p>",
     true},
    // A cell that nothing aligns sits in the middle of a taller row; a valign, a cell's own
    // vertical-align or its row's (top, bottom, baseline) wins; a table's height stretches its one
    // row around the cell; a cell beside empty ones is its row's height and stays where it is.
    {"CellsCentredUnlessAligned",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td width=100>Middle</td><td width=100 valign=top>Topped</td>"
     "<td width=100 style='vertical-align:bottom'>Bottomed</td><td>A taller cell whose words wrap onto a second line and a third "
     "line in its narrow column of the table.</td></tr><tr style='vertical-align:top'><td>Rowtop</td><td colspan=3>Line one<br>"
     "Line two</td></tr><tr style='vertical-align:baseline'><td>Baseword</td><td colspan=3>Line three<br>Line four</td></tr>"
     "</table><table width=600 style='height:120px'><tr><td>Stretched</td></tr></table><table cellpadding=0 cellspacing=0><tr>"
     "<td>Alone</td><td></td><td width=20></td></tr></table><p>Below</p>",
     true},
    // The columns take the share of the width their col elements ask for, wide text or not.
    {"ColPercentsShareTheWidth",
     "<table style='width:600px;border-collapse:collapse'><colgroup><col style='width:30%'><col style='width:70%'></colgroup>"
     "<tr><td style='padding:4px 8px'>Short</td><td style='padding:4px 8px'>Run a blocking function in an executor, with enough "
     "words to wrap onto a second line and a third line in this column of the table.</td></tr></table><p>Below</p>",
     true},
    // A rule under the cells takes no width across: the second column starts where Chromium
    // starts it and its long line does not wrap a word sooner.
    {"RuleUnderCellsKeepsColumns",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td width=110 valign=top style='padding:8px 12px 8px 0;font-size:12px;"
     "text-transform:uppercase;border-bottom:1px solid #ccc'>Sync</td><td valign=top style='padding:8px 0;font-size:14px;"
     "line-height:20px;border-bottom:1px solid #ccc'>Conflicts show both versions side by side instead of a copy of the file. "
     "Details</td></tr></table><p>Below</p>",
     true},
    // An inline-block link alone in a centred paragraph is centred; a wrapper table's margin
    // stays above the button drawn in its place.
    {"CentredInlineBlockLink",
     "<p style='text-align:center'><a href='https://example.com/e' style='display:inline-block;padding:10px 20px;"
     "border:2px solid #36d;border-radius:22px;text-decoration:none;font-size:14px'>Export my data</a></p>",
     true},
    {"WrapperTableMarginAboveButton",
     "<p>Your trial ends.</p><table align=center width='100%' cellpadding=0 cellspacing=0 style='margin:30px auto'><tr>"
     "<td align=center><table border=0 cellspacing=0 cellpadding=0><tr><td style='border-radius:6px' bgcolor='#22bc66'>"
     "<a href='https://example.com/b' style='font-size:16px;color:#fff;text-decoration:none;border-radius:6px;padding:12px 24px;"
     "border:1px solid #22bc66;display:inline-block;font-weight:bold'>Choose a plan</a></td></tr></table></td></tr></table>",
     true},
    // Padded inline-block links in a cell of no font size (a mail navigation bar) keep their own
    // size, case and padding on one centred line, and the row is as tall as their boxes.
    {"PaddedInlineBlockLinksInTinyCell",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td align=center style='font-size:0px'><div><a href='https://example.com/t' "
     "style='display:inline-block;color:#333;font-family:Arial,sans-serif;font-size:13px;line-height:22px;text-decoration:none;"
     "text-transform:uppercase;padding:15px 10px'>\n  Tents\n</a>\n <a href='https://example.com/s' style='display:inline-block;"
     "color:#f0a030;font-family:Arial,sans-serif;font-size:13px;line-height:22px;text-decoration:none;text-transform:uppercase;"
     "padding:15px 10px'>\n  Sale\n</a></div></td></tr></table><p>Below</p>",
     true},
    // Padded inline-block links after a span (a calendar's "Going? Yes No") are boxes on the
    // span's line: their margins, padding and borders make it taller and all share its baseline.
    {"InlineBlockLinksGrowTheLine",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td style='padding:0 20px 20px'><span style='font-size:13px'>Going?</span> "
     "<a href='https://example.com/y' style='display:inline-block;margin-left:8px;padding:6px 14px;border:1px solid #ccc;"
     "border-radius:16px;text-decoration:none;font-size:13px'>Yes</a> <a href='https://example.com/n' style='display:inline-block;"
     "margin-left:4px;padding:6px 14px;border:1px solid #ccc;border-radius:16px;text-decoration:none;font-size:13px'>No</a>"
     "</td></tr></table><p>Below</p>",
     true},
    {"InlineBlockLinkMarginsAndSizes",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td style='padding:4px 20px'><span style='font-size:13px'>Going?</span> "
     "<a href='https://example.com/y' style='display:inline-block;margin:10px 0 0 8px;padding:6px 14px;border:1px solid #ccc;"
     "text-decoration:none;font-size:13px'>Yes</a> <a href='https://example.com/n' style='display:inline-block;margin-left:4px;"
     "padding:2px 14px 12px;border:2px solid #ccc;text-decoration:none;font-size:15px'>No</a></td></tr></table><p>Below</p>",
     true},
    // A padded inline-block link that does not fit after the text goes to the next line whole;
    // its words do not wrap as the cell's plain text would.
    {"InlineBlockLinkWrapsWhole",
     "<table width=300 cellpadding=0 cellspacing=0><tr><td style='font-size:14px'>Please confirm your address today "
     "<a href='https://example.com/c' style='display:inline-block;padding:4px 10px;border:1px solid #36d;text-decoration:none'>"
     "Confirm my address</a> thanks</td></tr></table>",
     true},
    // A padded box of a picture and text under a classed column: the rules that reach the text
    // through the column (".col p") keep their line height and margins in the box's own document.
    {"ColumnRulesReachPaddedBox",
     "<style>.col{font-size:14px}.col .in{padding:10px}.col h3{margin:8px 0 4px;font-size:16px}.col p{margin:0;line-height:20px}"
     "</style><table width=300 cellpadding=0 cellspacing=0><tr><td><div class=col><div class=in><img src='data:image/gif;base64,"
     "R0lGODlhAQABAIAAAOCQUAAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==' width=180 height=120 style='display:block'><h3>Roast squash "
     "soup</h3><p>Roast, blend, add a spoon of miso. Twenty minutes of work, then another twenty to cool.</p></div></div></td></tr>"
     "</table><p>Below</p>",
     true},
    // A short header cell drawn from its runs keeps its heading's own size.
    {"HeadingInShortHeaderCell",
     "<table width=600 cellpadding=0 cellspacing=0><tr><th style='font-size:16px;text-align:left'><h3 style='margin:0 0 10px;"
     "font-size:28px;font-weight:normal'>Weekly digest from Tallowmere</h3></th></tr></table><p>Below</p>",
     true},
    // Boxes painted round headings and paragraphs (a hero, a centred column, a plain coloured
    // box) bound and centre their lines and keep the blocks' margins inside their padding.
    {"HeroBoxOfTextBlocks",
     "<p>Intro text before.</p><div style='background-color:#eef;padding:12px 16px;border:2px solid #336;max-width:400px'>"
     "<h2 style='margin:0 0 8px;font-size:24px'>Box title</h2><p style='margin:0'>Inside the box, a line of text with <a href='https://x.test/'>"
     "a link</a> that wraps onto a second line at this width.</p></div><p>After the box.</p>",
     true},
    {"CentredColumnOfTextBlocks",
     "<div style='max-width:320px;margin:0 auto;padding:10px;background:#fafafa'><h3 style='margin:0;font-size:18px'>"
     "Centred column</h3><p style='margin:4px 0;padding-left:20px'>first item</p><p style='margin:0'>second item</p></div><p>Tail paragraph.</p>",
     true},
    // Padded boxes painting nothing stand as far apart as their collapsed margins; unpainted
    // boxes bound and centre their lines.
    {"PaddedBoxesCollapseTheirMargins",
     "<p style='margin:0'>Top</p><div style='margin:20px 0;padding:4px'><p style='margin:0'>first box</p></div>"
     "<div style='margin:20px 0 10px;padding:4px'><p style='margin:0'>second box</p></div><div style='margin:12px 0;padding:4px'>"
     "<table><tr><td>table box</td></tr></table></div><div style='margin:12px 0;padding:4px'><table><tr><td>last box</td></tr></table>"
     "</div><p style='margin:0'>End</p>",
     true},
    {"UnpaintedBoundedAndCentredColumns",
     "<p>Before.</p><div style='max-width:300px'><p>A bounded column of text that wraps onto more lines at its own width.</p>"
     "<p>Second paragraph.</p></div><div style='max-width:320px;margin:0 auto'><h3 style='margin:0;font-size:18px'>Centred column</h3><p>A centred "
     "column of text that wraps at its own width.</p></div><div style='width:280px;margin:0 auto;padding:8px 0'><p>Sized and centred."
     "</p></div><p>After.</p>",
     true},
    {"ColouredBoxOfDefaultSpacedBlocks",
     "<p>Before.</p><div style='background-color:#ffe;padding:20px 8px'><h4 style='font-size:16px;margin:20px 0'>Second</h4><p>box text</p><p>more text</p></div>"
     "<p>After.</p>",
     true},
    // Inline margins take their exact width, not that of spaces: the words after three of them
    // start where Chromium starts them, and a line that just fits keeps its last word.
    {"InlineMarginsExactWidth",
     "<p><b style='margin-right:10px'>Note:</b> <span style='margin:0 10px'>one</span> two</p><div style='width:164px'>"
     "<b style='margin-right:10px'>Note:</b> <span style='margin:0 10px'>one two</span> end</div><p>Below</p>",
     true},
    // Paragraphs bounded to a percent of their cell wrap at that share, alone or beside others,
    // and a centred one stands in the cell's middle.
    {"PercentBoundParagraphsInCell",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td style='font-size:16px'><p style='max-width:50%;margin:0'>A paragraph "
     "whose width is bounded to half the cell by a percent maximum, so it wraps sooner.</p><p style='margin:0'>After that a plain "
     "paragraph that runs across the whole cell width at once.</p></td></tr></table><table width=600 cellpadding=0 cellspacing=0>"
     "<tr><td style='font-size:16px;padding:20px'><p style='max-width:80%;margin:0 auto;text-align:center'>A centred paragraph "
     "whose width is bounded by a percent maximum, so it wraps sooner than the cell.</p></td></tr></table><p>Below</p>",
     true},
    // A box's width takes the borders at its left and right sides, not its widest border twice.
    {"BoxWidthTakesItsSideBorders",
     "<p>Before</p><div style='border-top:12px solid #c00;border-left:2px solid #c00;max-width:300px'><p style='margin:10px 0 0'>"
     "Box with a thick top border and a thin left border, text inside wraps at its width here.</p></div><div style='border-right:"
     "14px solid #00c;border-left:3px solid #00c;padding:0 6px;width:280px'><p style='margin:0'>A second box, thick at its right "
     "side only, wraps its words within its own width.</p></div><p>Below</p>",
     true},
    // A division padded at its sides insets its lines in a cell, alone as it is; columns capped
    // below their percent width stand side by side at the cap, centred in their row by the
    // cell's edge though their text starts at the left.
    {"SidePaddedDivisionInCell",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td style='font-size:14px'><div style='padding:0 10px'>Tuesdays from six, "
     "<b>shoes</b> included.</div></td></tr></table><p>Below</p>",
     true},
    {"CappedColumnsCentredInRow",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td style='padding:20px 5px;text-align:center;font-size:0'><div style="
     "'display:inline-block;width:100%;max-width:290px;vertical-align:top'><div style='padding:0 10px;text-align:left;font-size:14px;"
     "line-height:21px'><b>Beginners' evening</b><br>Tuesdays from six.</div></div>\n<div style='display:inline-block;width:100%;"
     "max-width:290px;vertical-align:top'><div style='padding:0 10px;text-align:left;font-size:14px;line-height:21px'><b>Members' "
     "league</b><br>Log your tops.</div></div></td></tr></table><p>Below</p>",
     true},
    // Cells a media rule makes blocks stack in one anonymous cell, tables and paragraphs in them
    // too, each block as wide as the row and padded as its rule says.
    {"StackedBlockCellsWithTables",
     "<style>@media (max-width:600px){.s td.c{display:block !important;width:100% !important}}</style><table class=s width=600 "
     "cellpadding=0 cellspacing=0><tr><td class=c width='50%' style='padding:8px'><table width='100%' cellpadding=0 cellspacing=0>"
     "<tr><td>First column text</td></tr></table><p style='margin:6px 0'>Para one under</p></td><td class=c width='50%' "
     "style='padding:8px'><table width='100%' cellpadding=0 cellspacing=0><tr><td>Second column text</td></tr></table>"
     "<p style='margin:6px 0'>Para two under</p></td></tr></table><p>Below</p>",
     true},
    // A stacked block keeps its own width: its words wrap at it, the others' at the row's.
    {"StackedBlockCellKeepsItsWidth",
     "<style>@media (max-width:600px){.s td.c{display:block !important}}</style><table class=s width=600 cellpadding=0 "
     "cellspacing=0><tr><td class=c style='padding:4px 0'>Lead block runs across the whole row width without a bound</td>"
     "<td class=c style='width:120px;padding:4px 0'>A narrow block of set width wraps its words</td><td class=c>Tail block under "
     "them wraps at the full row again</td></tr></table><p>Below</p>",
     true},
    // An inline block alone in its parent sits on that parent's line, centred or pushed right by
    // its text-align; a box shrunk to its text is placed by the same rule.
    {"LoneInlineBlocksFollowTextAlign",
     "<div style='text-align:center'><div style='display:inline-block;width:300px'>Centred box</div></div><div style='text-align:"
     "right'><div style='display:inline-block;width:200px;text-align:left'>Right box</div></div><div style='text-align:center'>"
     "<div style='display:inline-block;padding:6px 10px;background:#eee'>Shrunk chip</div></div><p>Below</p>",
     true},
    // Text and pictures beside a paragraph in a cell stand in blocks of their own: the margins
    // a page sets on the paragraph part it from them. A picture of auto height takes the loaded
    // picture's proportions, and its row grows to them.
    {"ParagraphMarginsBesideLooseContent",
     "<style>.x{margin:12px 0}</style><table width=300><tr><td><p style='margin:10px 0'>Lead para.</p>Tail <b>text</b></td></tr>"
     "</table><table width=300><tr><td><p class=x>Plain para.</p>More text</td></tr></table><p>Below</p>",
     true},
    {"AutoHeightPictureAboveParagraph",
     "<table width=300><tr><td><img src='data:image/gif;base64,R0lGODlhAQABAIAAAMzd5gAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==' "
     "width=260 height=150 style='display:block;width:100%;max-width:260px;height:auto'><p style='margin:10px 0 0'>"
     "<strong>New ferry.</strong> Boats leave.</p></td></tr></table><p>Below</p>",
     true},
    // A paragraph beside a cell's loose text keeps its default margins, in the cell or in a
    // division of it: the text stands in an anonymous block of its own.
    {"ParagraphBesideLooseText",
     "<table width=600><tr><td><p>Para words</p>Tail words</td></tr></table><table width=600><tr><td><div>Div loose"
     "<p>Inner para</p></div></td></tr></table><p>Below</p>",
     true},
    // Aligned spacer tables float, each right under the one before it, and the table too wide
    // to stand beside them starts right under the last: no gap below a float.
    {"AlignedSpacersStackWithoutGaps",
     "<table width=600 cellpadding=0 cellspacing=0><tr><td><table align=left width='100%' cellpadding=0 cellspacing=0><tr>"
     "<td height=16 style='font-size:16px;line-height:16px'>&nbsp;</td></tr></table> <table align=left width='100%' "
     "cellpadding=0 cellspacing=0><tr><td height=16 style='font-size:16px;line-height:16px'>&nbsp;</td></tr></table> <table "
     "align=left width='100%' cellpadding=0 cellspacing=0><tr><td height=16 style='font-size:16px;line-height:16px'>&nbsp;</td>"
     "</tr></table> <table width='100%' cellpadding=0 cellspacing=0><tr><td>Under the spacers</td></tr></table></td></tr>"
     "</table><p>Below</p>",
     true},
    // A button drawn in its one-cell table's place keeps the unpainted cell's padding above and
    // below it, added to the margins around the table (the paragraph's before it).
    {"UnpaintedButtonCellKeepsItsPadding",
     "<p style='margin:0 0 16px;text-align:center'><a href='https://example.org/export' style='display:inline-block;padding:"
     "10px 20px;border:1px solid #36c;text-decoration:none;font-size:14px'>Export data</a></p><table width='100%' cellpadding=0 "
     "cellspacing=0><tr><td align=center style='padding:10px 0'><a href='https://example.org/demo' style='background-color:"
     "#3869d4;color:#fff;display:inline-block;font-size:14px;line-height:40px;text-align:center;text-decoration:none;width:200px'>"
     "Book a demo</a></td></tr></table><p>Thanks words</p>",
     true},
    // A box with a background picture is as tall as its content, no placeholder floor and no
    // room of its own below it.
    {"BackgroundBoxIsItsContentsHeight",
     "<div style=\"background:#3b2a4f url('data:image/gif;base64,R0lGODlhAQABAIAAADsqTwAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==') "
     "center top / cover no-repeat;max-width:600px\"><table width='100%' cellpadding=0 cellspacing=0><tr><td style='padding:10px "
     "25px;text-align:center;color:#fff'>Hero words</td></tr></table></div><p>Doors open</p>",
     true},
    // Em and thin spaces are as wide as the font makes them, not collapsed to plain spaces.
    {"TypographicSpacesKeepTheirWidths", "<p>Total\xe2\x80\x83one\xe2\x80\x83two\xe2\x80\x89" "1\xe2\x80\x89" "000 km</p><p>Below</p>", true},
};

TEST(ViewerDrawnWordsOracle, CellEdgesLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  for (const TCellEdgeCase& c : kCellEdgeCases) {
    const QString body = QString::fromUtf8(c.Body);
    const QStringList theirs = FvTestChromiumRun(body, QString::fromLatin1(kWordEdgesScript), 600);
    if (theirs.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
    const QString path = FvTestTempDir() + QStringLiteral("/cell-edges-%1.html").arg(QString::fromLatin1(c.Name));
    FvTestWriteFile(path, (QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + body +
                           QStringLiteral("</body></html>"))
                              .toUtf8());
    const TFvToolResult r =
        FvTestRunTool(FvViewerOracleTool(), {QStringLiteral("dump"), QStringLiteral("--mail"), QStringLiteral("--width"), QStringLiteral("600"), path});
    ASSERT_EQ(r.ExitCode, 0) << c.Name << ": " << r.Stderr.left(400).toStdString();
    // Our probes in order, one per word; Chromium's words in document order match them one to one.
    QStringList ours;
    std::vector<std::pair<double, double>> at;
    for (const QJsonValue v : QJsonDocument::fromJson(r.Stdout).object().value(QLatin1String("textProbes")).toArray()) {
      const QJsonObject p = v.toObject(), rect = p.value(QLatin1String("rect")).toObject();
      for (const QString& w : Words(p.value(QLatin1String("text")).toString())) {
        ours << w;
        at.emplace_back(rect.value(QLatin1String("left")).toDouble(), rect.value(QLatin1String("top")).toDouble());
      }
    }
    QStringList text;
    for (const QString& t : theirs) text << t.section(u'|', 0, -3);
    ASSERT_EQ(ours, text) << c.Name;
    for (qsizetype i = 0; i < theirs.size(); ++i) {
      const double left = theirs[i].section(u'|', -2, -2).toDouble(), top = theirs[i].section(u'|', -1, -1).toDouble();
      EXPECT_NEAR(at[size_t(i)].first, left, 4) << c.Name << ": " << text[i].toStdString();
      if (c.Tops) {
        EXPECT_NEAR(at[size_t(i)].second, top, 4) << c.Name << ": " << text[i].toStdString();
      }
    }
  }
}

}  // namespace
