// The viewport visibility filter: its decisions on a table of small documents, and at widths 320
// and 1024 the judgement of Chromium: every element it computes as display none (media queries
// included) is gone from our output, every other element is still there, and the text it shows
// of input and output is the same.

#include "html/load/FvHtml.VisibilityFilter.h"

#include "html/css/FvHtml.CssSheet.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/load/FvHtml.Pipeline.h"
#include "html/load/FvHtml.PrepareCore.h"
#include "html/load/tests/FvHtml.TreeDifference.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

std::string U(const QString& AText) { return AText.toStdString(); }

// The output without the source-id comments in front of text runs.
QString WithoutMarkers(const QString& AHtml)
{
  return CachedRegExReplace(AHtml, QStringLiteral("<!--ombmail-layout-text-source-id=\\d+-->"), QString());
}

}  // namespace

TEST(VisibilityFilter, Decisions)
{
  const QString head = QStringLiteral("<head><meta charset=\"utf-8\"></head>");
  const QString narrowOnly = QStringLiteral("<style>@media (max-width:500px){.w{display:none}}</style>");
  // Long enough for the sheet to be read on the pool while the page is parsed.
  const QString longComment = "<!--" + QString(16384, u'c') + "-->";
  struct {
    const char* Name;
    QString In;
    float Width;
    QString Out;
  } rows[] = {
      {"blank comes back unparsed", "  \r\n", 800, "  \r\n"},
      {"no body element: unchanged", "<html><frameset><frame src=a></frameset></html>", 800,
       "<html><frameset><frame src=a></frameset></html>"},
      {"hidden body gives an empty one", "<html><head><style>body{display:none}</style></head><body class=b><p>x</p></body></html>",
       800, "<html><head><style>body{display:none}</style></head><body class=\"b\"></body></html>"},
      {"no html element: plain frame, built head", "<body><p>x</p></body>", 800, "<html>" + head + "<body><p>x</p></body></html>"},
      {"narrow rule removes at 320", "<html>" + narrowOnly + "<body><p class=w>a</p><p>b</p></body></html>", 320,
       "<html><head><meta charset=\"utf-8\">" + narrowOnly + "\r\n</head><body><p>b</p></body></html>"},
      {"and keeps at 1024", "<html>" + narrowOnly + "<body><p class=w>a</p><p>b</p></body></html>", 1024,
       "<html><head><meta charset=\"utf-8\">" + narrowOnly + "\r\n</head><body><p class=\"w\">a</p><p>b</p></body></html>"},
      {"a long page's sheet removes at 320", "<html>" + narrowOnly + "<body>" + longComment + "<p class=w>a</p><p>b</p></body></html>", 320,
       "<html><head><meta charset=\"utf-8\">" + narrowOnly + "\r\n</head><body><p>b</p></body></html>"},
      {"and keeps at 1024", "<html>" + narrowOnly + "<body><p class=w>a</p>" + longComment + "<p>b</p></body></html>", 1024,
       "<html><head><meta charset=\"utf-8\">" + narrowOnly + "\r\n</head><body><p class=\"w\">a</p><p>b</p></body></html>"},
      // The whole body keeps its context: no display is written for a rule that shows over one that hides.
      {"shown over a hiding rule, written as it was",
       "<html><head><style>.h{display:none}.c .h{display:block}</style></head><body><div class=c><p class=h>x</p></div></body></html>",
       800,
       "<html><head><style>.h{display:none}.c .h{display:block}</style></head><body><div class=\"c\"><p class=\"h\">x</p></div>"
       "</body></html>"},
      {"inline display none with its subtree", "<body><div style=\"display:none\"><p>x</p></div>y</body>", 800,
       "<html>" + head + "<body>y</body></html>"},
      {"first body of two", "<html><body id=a>one</body><body id=b>two</body></html>", 800,
       "<html>" + head + "<body id=\"a\">onetwo</body></html>"},
      {"comments dropped, the doctype kept as the mode, attributes escaped, voids unclosed",
       "<!DOCTYPE html><html lang=de><!--c--><body><img src=\"a&amp;b\" alt='&quot;'><br>x</body></html>", 800,
       "<!doctype html><html lang=\"de\">" + head + "<body><img src=\"a&b\" alt=\"&quot;\"><br>x</body></html>"},
      // A doctype that the parser reads as quirks goes; limited quirks lays tables out as no quirks.
      {"quirks doctype dropped", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><body>x</body>", 800,
       "<html>" + head + "<body>x</body></html>"},
      // Equal images under parents that differ: each resolves against its own parent's style.
      {"an image under a hidden parent goes, its twin under a shown one stays",
       "<body><p style=\"visibility:hidden\"><img src=a.png>x</p><p><img src=a.png>y</p>"
       "<p style=\"visibility:hidden\"><img src=a.png>z</p><p><img src=a.png>w</p></body>",
       800,
       "<html>" + head +
           "<body><p style=\"visibility:hidden\">x</p><p><img src=\"a.png\">y</p><p style=\"visibility:hidden\">z</p>"
           "<p><img src=\"a.png\">w</p></body></html>"},
      // Only the element a sibling rule reaches a later sibling from stays, without its content:
      // one that matches no rule's left side, or has no sibling after it that the rule's right
      // side matches ("+": the very next one), goes.
      {"a hidden element that anchors a sibling rule stays, empty",
       "<html><head><style>.t{display:none}.c~.m{display:none}.d+.m{color:red}</style></head><body><div class=\"t c\">x</div>"
       "<p>n</p><p class=m>m</p><div class=t>y</div><div class=\"t d\">v</div><p>z</p><p class=m>w</p><div class=\"t c\">u</div>"
       "</body></html>",
       800,
       "<html><head><style>.t{display:none}.c~.m{display:none}.d+.m{color:red}</style></head><body><div class=\"t c\"></div>"
       "<p>n</p><p>z</p></body></html>"},
      // Left out, a hidden element would make its neighbours adjacent for a "+" rule.
      {"a hidden element between the two sides of a \"+\" rule stays, empty",
       "<html><head><style>.t{display:none}h1+p{color:red}</style></head><body><h1>a</h1><div class=t>x</div><p>b</p>"
       "<h2>c</h2><div class=t>y</div><p>d</p><h1>e</h1><div class=t>z</div><div>f</div></body></html>",
       800,
       "<html><head><style>.t{display:none}h1+p{color:red}</style></head><body><h1>a</h1><div class=\"t\"></div><p>b</p>"
       "<h2>c</h2><p>d</p><h1>e</h1><div>f</div></body></html>"},
      {"limited-quirks doctype kept as the mode",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><body>x</body>",
       800, "<!doctype html><html>" + head + "<body>x</body></html>"},
  };
  for (const auto& r : rows) {
    const QString out = ApplyViewportVisibilityFilter(r.In, r.Width);
    EXPECT_EQ(U(CachedRegExReplace(WithoutMarkers(out), QStringLiteral(" data-omb-layout-source-id=\"\\d+\""), QString())), U(r.Out))
        << r.Name << "\n" << U(out);
  }
}

TEST(VisibilityFilter, SourceIdsAndTagSearch)
{
  const QString in = QStringLiteral("<body><p>eins</p><img src=x></body>");
  const QString out = ApplyViewportVisibilityFilter(in, 800);
  // Text runs and atomic elements keep the position they had in the filtered document.
  const TFvRegexMatch text = CachedRegExMatch(out, QStringLiteral("<!--ombmail-layout-text-source-id=(\\d+)-->eins"));
  const TFvRegexMatch img = CachedRegExMatch(out, QStringLiteral("<img src=\"x\" data-omb-layout-source-id=\"(\\d+)\">"));
  ASSERT_GE(text.Start, 0) << U(out);
  ASSERT_GE(img.Start, 0) << U(out);
  const std::unique_ptr<THtmlNode> root = ParseHtmlTree(in);
  const THtmlNode* p = FindElementByTag(root.get(), u"P");
  ASSERT_TRUE(p && !p->Children.empty());
  EXPECT_EQ(text.Group(out, 1).toULongLong(), p->Children[0]->NodeId);
  EXPECT_EQ(img.Group(out, 1).toULongLong(), FindElementByTag(root.get(), u"img")->NodeId);
  // A second filtering keeps the ids the first one wrote.
  EXPECT_EQ(U(ApplyViewportVisibilityFilter(out, 800)), U(out));
  EXPECT_EQ(FindElementByTag(nullptr, u"p"), nullptr);
  EXPECT_EQ(FindElementByTag(root.get(), u"table"), nullptr);
  // The parser reads a textarea's contents as plain text: a marker there would be shown.
  const QString area = ApplyViewportVisibilityFilter(QStringLiteral("<body><textarea>a  b\nline</textarea><p>after</p></body>"), 800);
  EXPECT_TRUE(area.contains(u">a  b\nline</textarea>")) << U(area);
  EXPECT_TRUE(area.contains(u"-->after")) << U(area);
  EXPECT_EQ(U(ApplyViewportVisibilityFilter(area, 800)), U(area));
}

namespace {

// Documents whose elements all carry an id, with rules for narrow and wide viewports.
const char* const kPages[] = {
    "<html><head><style>"
    ".mobile{display:none} @media (max-width:480px){.mobile{display:block}.desktop{display:none}}"
    "@media screen and (min-width:800px){#s3{display:none}} @media print{#s4{display:none}}"
    "#s5 > span{display:none} .gone{display:none !important}"
    "</style></head><body id=b>"
    "<div id=s1 class=desktop>Breite Ansicht <b id=s1b>fett</b></div>"
    "<div id=s2 class=mobile>Schmale Ansicht</div>"
    "<p id=s3>Nur unter 800</p><p id=s4>Nicht gedruckt</p>"
    "<p id=s5>Sichtbar <span id=s5a>versteckt</span> ja</p>"
    "<p id=s6 class=gone style=\"display:block\">wichtig weg</p>"
    "<table id=t1><tr id=t2><td id=t3>Zelle</td><td id=t4 style=\"display:none\">weg</td></tr></table>"
    "<ul id=l1><li id=l2>eins</li><li id=l3 hidden>zwei</li></ul>"
    "</body></html>",
    "<html><head><style>@media (min-width:321px) and (max-width:1023px){#m1{display:none}}"
    "@media (max-width:320px){#m2{display:none}} @media not all and (min-width:600px){#m3{display:none}}"
    "div.box{display:none} div.box.show{display:block}</style></head>"
    "<body id=b2><div id=m1>Mitte</div><div id=m2>Nicht schmal</div><div id=m3>Breit</div>"
    "<div id=m4 class=box>Kasten</div><div id=m5 class=\"box show\">Gezeigt <i id=m5a>innen</i></div>"
    "<p id=m6 style=\"DISPLAY: NONE\">gross geschrieben</p><p id=m7>Ende</p>"
    "<p id=m8><b id=m8a>zwei</b> <i id=m8b>Wörter</i>&nbsp;&amp; <span id=m8c>mehr</span></p></body></html>",
};

// Per document at one width: Chromium's innerText of input and output, the ids of the input's
// elements whose computed display is none, and of those that or one of whose ancestors is.
struct TShown {
  QString InText, OutText;
  QSet<QString> Hidden, Gone;
};

std::vector<TShown> ChromiumAtWidth(const QStringList& AInputs, const QStringList& AOutputs, int AWidth)
{
  QString body;
  for (int i = 0; i < AInputs.size(); ++i)
    body += QStringLiteral("<iframe style=\"width:%1px;height:400px;border:0\" srcdoc=\"%2\"></iframe>"
                           "<iframe style=\"width:%1px;height:400px;border:0\" srcdoc=\"%3\"></iframe>")
                .arg(AWidth)
                .arg(AInputs[i].toHtmlEscaped(), AOutputs[i].toHtmlEscaped());
  const QStringList raw = FvTestChromiumRun(
      body, QStringLiteral("addEventListener('load', () => {"
                           " for (const f of document.querySelectorAll('iframe')) {"
                           "  const d = f.contentDocument;"
                           "  const none = e => d.defaultView.getComputedStyle(e).display === 'none';"
                           "  const all = [...d.querySelectorAll('[id]')];"
                           "  const hidden = all.filter(none).map(e => e.id);"
                           "  const gone = all.filter(e => { for (; e; e = e.parentElement) if (none(e)) return true;"
                           "    return false; }).map(e => e.id);"
                           "  fvOut.push(JSON.stringify({text: d.body.innerText, hidden, gone})); }"
                           " document.getElementById('fvout').textContent = JSON.stringify(fvOut); });"),
      AWidth + 100);
  std::vector<TShown> out;
  for (int i = 0; i + 1 < raw.size(); i += 2) {
    const QJsonObject in = QJsonDocument::fromJson(raw[i].toUtf8()).object();
    const QJsonObject o = QJsonDocument::fromJson(raw[i + 1].toUtf8()).object();
    TShown s{in["text"].toString(), o["text"].toString(), {}, {}};
    for (const QJsonValue v : in["hidden"].toArray()) s.Hidden << v.toString();
    for (const QJsonValue v : in["gone"].toArray()) s.Gone << v.toString();
    out.push_back(s);
  }
  return out;
}

QSet<QString> Ids(const QString& AHtml)
{
  QSet<QString> ids;
  for (const TFvRegexMatch& m : CachedRegExMatches(AHtml, QStringLiteral("<[a-z0-9]+\\b[^>]*?\\sid=(?:\"([^\"]+)\"|([^\\s>\"]+))")))
    ids << m.Group(AHtml, 1) + m.Group(AHtml, 2);
  return ids;
}

}  // namespace

TEST(VisibilityFilter, RemovesWhatChromiumDoesNotDisplay)
{
  FV_REQUIRE_TOOL("chromium");
  for (const int width : {320, 1024}) {
    QStringList ins, outs;
    for (const char* p : kPages) {
      ins << QString::fromUtf8(p);
      outs << ApplyViewportVisibilityFilter(ins.back(), float(width));
    }
    const std::vector<TShown> shown = ChromiumAtWidth(ins, outs, width);
    ASSERT_EQ(shown.size(), std::size(kPages)) << width;
    for (size_t i = 0; i < shown.size(); ++i) {
      const QSet<QString> all = Ids(ins[int(i)]), kept = Ids(outs[int(i)]);
      EXPECT_FALSE(shown[i].Hidden.isEmpty()) << "page " << i << " at " << width << " hides something";
      EXPECT_GE(all.size(), 10) << "page " << i;
      for (const QString& id : all) {
        // The cascade gives the hidden attribute no style of its own; the element stays, and
        // Chromium, which hides it by its user-agent sheet, shows the output the same.
        if (id == QLatin1String("l3")) {
          if (shown[i].Hidden.contains(id))
            std::printf("intended: page %zu at %d px keeps %s, hidden by its attribute alone\n", i, width, qPrintable(id));
          continue;
        }
        if (shown[i].Hidden.contains(id)) {
          EXPECT_FALSE(kept.contains(id)) << "page " << i << " at " << width << ": " << U(id) << " is not displayed";
        }
      }
      // Nothing Chromium displays is lost.
      for (const QString& id : all) {
        if (!shown[i].Gone.contains(id) && !kept.contains(id)) {
          ADD_FAILURE() << "page " << i << " at " << width << ": " << U(id) << " displayed but removed\n" << U(outs[int(i)]);
        }
      }
      EXPECT_EQ(U(shown[i].OutText.simplified()), U(shown[i].InText.simplified())) << "page " << i << " at " << width;
    }
  }
}

// The newsletters at both widths: Chromium shows the same text of each and of our output.
TEST(VisibilityFilterOracle, NewslettersShowTheSameTextInChromium)
{
  FV_REQUIRE_TOOL("chromium");
  QStringList paths;
  QDirIterator it(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters"), {QStringLiteral("*.html")}, QDir::Files);
  while (it.hasNext()) paths << it.next();
  paths.sort();
  ASSERT_GE(paths.size(), 40);
  for (const int width : {320, 1024}) {
    QString body;
    for (const QString& p : paths) {
      const QString in = QString::fromUtf8(FvTestReadFile(p));
      for (const QString& d : {in, ApplyViewportVisibilityFilter(in, float(width))})
        body += QStringLiteral("<iframe style=\"width:%1px;height:400px;border:0\" srcdoc=\"%2\"></iframe>").arg(width).arg(d.toHtmlEscaped());
    }
    const QStringList shown = FvTestChromiumRun(
        body, QStringLiteral("addEventListener('load', () => {"
                             " for (const f of document.querySelectorAll('iframe'))"
                             "  fvOut.push(f.contentDocument.body ? f.contentDocument.body.innerText : '');"
                             " document.getElementById('fvout').textContent = JSON.stringify(fvOut); });"),
        width + 100);
    ASSERT_EQ(shown.size(), 2 * paths.size()) << width;
    int same = 0;
    for (int i = 0; i < paths.size(); ++i) {
      const QString name = QStringLiteral("%1 %2").arg(width).arg(QFileInfo(paths[i]).fileName());
      const QString in = shown[2 * i].simplified(), out = shown[2 * i + 1].simplified();
      same += in == out;
      EXPECT_FALSE(in.isEmpty()) << U(name);
      EXPECT_EQ(U(out), U(in)) << U(name);
    }
    std::printf("visibility filter at %d px: Chromium shows the same text for %d of %lld newsletters\n", width, same,
                static_cast<long long>(paths.size()));
  }
}

// The MJML menu at 320 px after the whole preparation, mail and generic: its hidden checkbox
// anchors the sibling rules that show the menu trigger and hide the links, so Chromium shows
// the prepared page as the original (trigger, no links), and so does our own cascade.
TEST(VisibilityFilterOracle, MenuCheckboxKeepsItsSiblingRules)
{
  FV_REQUIRE_TOOL("chromium");
  const QString in = QString::fromUtf8(FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/mjml-navbar.html")));
  QStringList docs = {in};
  for (const THtmlViewerContentProfile profile : {hvcpEmail, hvcpGeneric}) {
    THtmlViewerPrepareOptions o = DefaultHtmlViewerPrepareOptions(320);
    o.ContentProfile = profile;
    const THtmlPreparedDocument p = PrepareHtmlDocument(in, o);
    docs << p.PreparedHtml;
    // Our cascade over the prepared page: what it shows survives a second filter.
    const QString again = ApplyViewportVisibilityFilter(p.PreparedHtml, 320);
    EXPECT_TRUE(again.contains(QLatin1String("mj-menu-label"))) << "profile " << int(profile) << ": our cascade shows the trigger";
    EXPECT_FALSE(again.contains(QLatin1String("Tents"))) << "profile " << int(profile) << ": and no link";
  }
  QString body;
  for (const QString& d : docs)
    body += QStringLiteral("<iframe style=\"width:320px;height:400px;border:0\" srcdoc=\"%1\"></iframe>").arg(d.toHtmlEscaped());
  const QStringList shown = FvTestChromiumRun(
      body, QStringLiteral("addEventListener('load', () => {"
                           " for (const f of document.querySelectorAll('iframe')) {"
                           "  const d = f.contentDocument, seen = e => e.getClientRects().length > 0;"
                           "  fvOut.push(JSON.stringify({text: d.body.innerText,"
                           "   links: [...d.querySelectorAll('a.mj-link')].map(a => a.textContent.trim() + ':' + seen(a)),"
                           "   trigger: [...d.querySelectorAll('.mj-menu-label')].map(seen)})); }"
                           " document.getElementById('fvout').textContent = JSON.stringify(fvOut); });"),
      420);
  ASSERT_EQ(shown.size(), docs.size());
  const QJsonObject original = QJsonDocument::fromJson(shown[0].toUtf8()).object();
  ASSERT_EQ(original["trigger"].toArray(), QJsonArray{true}) << "Chromium shows the trigger of the original at 320 px";
  ASSERT_EQ(original["links"].toArray().size(), 4);
  for (const QJsonValue l : original["links"].toArray()) EXPECT_TRUE(l.toString().endsWith(QLatin1String(":false"))) << U(l.toString());
  for (qsizetype i = 1; i < shown.size(); ++i) {
    const QJsonObject o = QJsonDocument::fromJson(shown[i].toUtf8()).object();
    EXPECT_EQ(U(o["text"].toString().simplified()), U(original["text"].toString().simplified())) << "prepared " << i;
    EXPECT_EQ(o["trigger"].toArray(), original["trigger"].toArray()) << "prepared " << i;
    // The filter leaves the hidden links out; none of them shows.
    for (const QJsonValue l : o["links"].toArray()) EXPECT_TRUE(l.toString().endsWith(QLatin1String(":false"))) << U(l.toString());
  }
}

// A hidden element between the two sides of a "+" rule: Chromium styles the paragraphs of the
// filtered page as those of the original, where leaving it out would colour the first.
TEST(VisibilityFilterOracle, HiddenElementBetweenAdjacentSiblingsKeepsTheirStyle)
{
  FV_REQUIRE_TOOL("chromium");
  const QString in = QStringLiteral("<html><head><style>.t{display:none}h1+p{color:rgb(255,0,0)}</style></head><body>"
                                    "<h1>a</h1><div class=t>x</div><p>b</p><h1>c</h1><p>d</p></body></html>");
  const QStringList docs = {in, ApplyViewportVisibilityFilter(in, 800)};
  QString body;
  for (const QString& d : docs) body += QStringLiteral("<iframe srcdoc=\"%1\"></iframe>").arg(d.toHtmlEscaped());
  const QStringList shown = FvTestChromiumRun(
      body, QStringLiteral("addEventListener('load', () => {"
                           " for (const f of document.querySelectorAll('iframe'))"
                           "  fvOut.push([...f.contentDocument.querySelectorAll('p')].map(p => getComputedStyle(p).color).join(';'));"
                           " document.getElementById('fvout').textContent = JSON.stringify(fvOut); });"),
      800);
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(U(shown[0]), "rgb(0, 0, 0);rgb(255, 0, 0)");
  EXPECT_EQ(U(shown[1]), U(shown[0]));
}

// The filter's tree in place of a second parse: for every document it hands one over, the tree
// is node for node (kind, name, namespace, text, attributes, id, mode) what a lean parse of its
// text gives, and the layout built from it is the layout of the text; where the written text
// would not read back as built, it hands none.

namespace {

// Beside the blocks' JSON (kinds and texts), what a block's style gives it: the sheet behind it.
QString BlockStyles(const QList<THtmlLayoutBlock>& ABlocks)
{
  QString S;
  for (const THtmlLayoutBlock& b : ABlocks)
    S += QString::asprintf("%g %g %g %g|%g %g %g %g|%g %g %g %g|%08x %08x %08x\n", b.MarginTop, b.MarginRight, b.MarginBottom, b.MarginLeft,
                           b.PaddingTop, b.PaddingRight, b.PaddingBottom, b.PaddingLeft, b.FontSize, b.LineHeight, b.BorderWidth, b.WidthPx,
                           uint(b.FontColor), uint(b.BackgroundColor), uint(b.BorderColor));
  return S;
}

// Whether the filter handed a tree for AHtml; checks it against the parse and the layout, the
// layout from the tree alone and from the tree with the filter's warm sheet, as the pipeline
// takes them.
bool CheckFilteredTree(const QString& AName, const QString& AHtml, float AWidth)
{
  THtmlFilteredDocument F = ApplyViewportVisibilityFilterWithTree(AHtml, AWidth);
  EXPECT_EQ(U(F.Html), U(ApplyViewportVisibilityFilter(AHtml, AWidth))) << U(AName);
  EXPECT_EQ(F.Sheet != nullptr, F.Tree != nullptr) << U(AName);
  if (!F.Tree) return false;
  const std::unique_ptr<THtmlNode> Parsed = ParseHtmlTree(F.Html);
  const QString D = HtmlTreeDifference(*F.Tree, *Parsed);
  EXPECT_TRUE(D.isEmpty()) << U(AName) << ": " << U(D);
  if (D.isEmpty()) {
    const QList<THtmlLayoutBlock> Plain = BuildHtmlLayout(F.Html, AWidth, 0, QString());
    EXPECT_EQ(U(HtmlLayoutBlocksJson(BuildHtmlLayout(F.Html, AWidth, 0, QString(), std::move(F.Tree)))), U(HtmlLayoutBlocksJson(Plain)))
        << U(AName);
    THtmlFilteredDocument Warm = ApplyViewportVisibilityFilterWithTree(AHtml, AWidth);
    const QList<THtmlLayoutBlock> FromWarm = BuildHtmlLayout(Warm.Html, AWidth, 0, QString(), std::move(Warm.Tree), std::move(Warm.Sheet));
    EXPECT_EQ(U(HtmlLayoutBlocksJson(FromWarm) + BlockStyles(FromWarm)), U(HtmlLayoutBlocksJson(Plain) + BlockStyles(Plain)))
        << U(AName) << " (warm sheet)";
  }
  return true;
}

}  // namespace

TEST(VisibilityFilter, TreeStandsForTheParse)
{
  const QString deep = QStringLiteral("<div>").repeated(600) + QStringLiteral("x");
  struct {
    const char* Name;
    QString In;
    bool Handed;
  } rows[] = {
      {"plain page, hidden parts gone", "<!doctype html><html lang=de><head><title>t</title><style>.h{display:none}</style></head>"
                                        "<body class=b><p>a <b>b</b><span class=h>c</span> d</p>\n<div hidden>e</div></body></html>", true},
      {"blank end trimmed into the last text", "<body><p>x</p>\n\n  </body>", true},
      // The marker in front of it makes the lean pass drop a blank kept between inline elements.
      {"blank between inline elements", "<body><p><b>a</b> <i>b</i></p></body>", true},
      {"last text only blanks", "<body><p>x</p><span>y</span>\n</body>", true},
      // A parent that keeps no white space of its own: the blank stays only between inline
      // content, which a hidden neighbour no longer is once the filter has left it out.
      {"blanks beside hidden neighbours", "<style>.h{display:none}</style><body><nav><a>x</a> <span class=h>h</span></nav>"
                                          "<nav><span class=h>h</span> <b>y</b> <div>z</div> <i>w</i></nav>"
                                          "<nav><b>u</b>&nbsp;<span class=h>h</span>\u3000<i>v</i></nav></body>", true},
      {"last text cut by the end trim", "<body><nav>x</nav>tail \n\n</body>", true},
      {"leading newline of pre kept by the marker", "<body><pre>\n\nx\n</pre></body>", true},
      {"implied table parts, blank text and comments", "<body><table> <!--c--> <tr><td>a</td>\n<td>b</td></tr></table></body>", true},
      {"misnested formatting and blocks", "<body><b><i>x</b>y</i><a href=u><div>z</a>w</div><p>1<p>2</body>", true},
      {"quirks: a table inside a paragraph", "<body><p>x<table><tr><td>y</td></tr></table></p></body>", true},
      {"standards: the table closes it", "<!DOCTYPE html><body><p>x<table><tr><td>y</td></tr></table></p></body>", true},
      {"limited quirks written as standards", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                                              "\"http://www.w3.org/TR/html4/loose.dtd\"><body><p>x<table><tr><td>y</td></tr></table>", true},
      {"foreign content", "<body><svg viewBox=\"0 0 4 4\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><use xlink:href=\"#a\"/>"
                          "<path d=\"M0 0\"/><foreignObject><p>in</p></foreignObject></svg><math><mi>x</mi></math></body>", true},
      {"cells made blocks by rules get inline style", "<style>table.m td{display:block;padding:3px}</style>"
                                                      "<body><table class=m><tr><td>a</td><td style=\"color:red\">b</td></tr></table>", true},
      {"atomic elements get ids", "<body><p>a<br>b<img src=x alt=y><hr><picture><img src=z></picture></p></body>", true},
      {"references in text, quotes in values, carriage returns", "<body title='a\"b'><p>a &amp; b &lt;c&gt;\r\nd&nbsp;e</p></body>", true},
      {"select, form and lists", "<body><form><select><option>1<option>2</select></form><ul><li>a<li>b</ul><dl><dt>t<dd>d</dl>", true},
      {"body attributes and a second body", "<html><body id=a style=\"margin:0\">one</body><body id=b>two</body></html>", true},
      {"no head, styles in the body", "<body><style>p{color:red}</style><p>x</p></body>", true},
      // The filter's sheet holds the body's rule, the written text (the head as it was) does not:
      // the layout keeps its own sheet.
      {"a head, and styles in the body", "<head><title>t</title></head><body><style>p{margin:30px}</style><p>x</p></body>", true},
      // A name that "=" follows is never decoded in a value; an "&" before anything else is itself.
      {"ampersands of query strings in values", "<body><p><a href=\"?a=1&amp;b=2&amp=3&copy=4\">x</a>"
                                                "<a title=\"a & b && c &\" href=\"&amp;\">y</a></p></body>", true},
      // Not handed: the text would not read back as built, or the parse would nest otherwise.
      {"visible text area", "<body><textarea>a</textarea></body>", false},
      {"visible template", "<style>template{display:block}</style><body><template><p>x</p></template></body>", false},
      {"value that reads as a reference", "<body><p title=\"&amp;lt;\">x</p></body>", false},
      {"value with a name that may be a reference", "<body><p title=\"&amp;copy x\">x</p></body>", false},
      {"value with a number reference", "<body><p title=\"&amp;#38x\">x</p></body>", false},
      // The names before it read back: each name is judged for itself, not by an earlier one.
      {"a name the tokenizer reads otherwise after plain ones", "<body><p class=a id=b>x</p><p class=c a\"b=1>y</p></body>", false},
      {"void-named foreign element", "<body><svg><source></source><g></g></svg></body>", false},
      {"content fostered out of a table", "<body><p>a<table><div>z</div><tr><td>t</td></tr></table></p></body>", false},
      {"head text that swallows the body", "<html><head><script>var a = \"</head>\";</script></head><body><p>x</p></body></html>", false},
      {"past the depth cap", deep, false},
  };
  for (const auto& r : rows) EXPECT_EQ(CheckFilteredTree(QString::fromUtf8(r.Name), r.In, 1024), r.Handed) << r.Name;
  // The repository's page fixtures and kept fuzz inputs (tag soup, a page past the depth cap), at
  // both widths.
  int handed = 0, total = 0;
  for (const char* dir : {"/html/viewer/control/tests/fixtures", "/html/css/tests/data/newsletters", "/html/dom/tests/fuzz/kept-html",
                          "/html/layout/tests/fuzz/kept-layout", "/html/load/tests/fuzz/kept-prepare",
                          "/html/load/tests/fuzz/kept-prepare-mail"}) {
    QDirIterator it(QStringLiteral(FV_SOURCE_DIR) + QLatin1String(dir), {QStringLiteral("*.html")}, QDir::Files);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString html = QString::fromUtf8(FvTestReadFile(path));
      for (const float width : {320.0f, 1024.0f}) {
        ++total;
        handed += CheckFilteredTree(path, html, width);
      }
    }
  }
  std::printf("filter tree handed for %d of %d fixture pages and widths\n", handed, total);
  EXPECT_GT(total, 40);
  EXPECT_GE(handed, total * 9 / 10) << handed << " of " << total;
}

// On every sixteenth page of the Python documentation, raw and as the pipeline prepares it: the
// pipeline's blocks (built from the handed tree) are those of its prepared text.
TEST(VisibilityFilter, TreeStandsForTheParseOnPythonDocs)
{
  const QString root = QStringLiteral("/usr/share/doc/python3.11/html");
  if (!QDir(root).exists()) FV_TEST_MISSING("python3.11-doc missing (scripts/install-deps.sh)");
  QStringList paths;
  QDirIterator it(root, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) paths << it.next();
  paths.sort();
  int handed = 0, total = 0;
  for (qsizetype i = 0; i < paths.size(); i += 16) {
    const QString html = QString::fromUtf8(FvTestReadFile(paths[i]));
    ++total;
    handed += CheckFilteredTree(paths[i], html, 1024);
    for (const THtmlViewerContentProfile profile : {hvcpEmail, hvcpGeneric}) {
      THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(1024);
      options.ContentProfile = profile;
      ClearPreparedDocumentCache();
      ClearHtmlLayoutCache();
      const THtmlPreparedDocument d = PrepareHtmlDocument(html, options);
      EXPECT_EQ(U(HtmlLayoutBlocksJson(d.Blocks)), U(HtmlLayoutBlocksJson(BuildHtmlLayout(d.PreparedHtml, 1024, 0, QString()))))
          << U(paths[i]) << " profile " << int(profile);
    }
  }
  std::printf("filter tree handed for %d of %d Python pages\n", handed, total);
  // A query string's "&" keeps none of them from it.
  EXPECT_EQ(handed, total);
}

// Many hidden siblings under a sibling rule that reaches past them all: each is looked at over
// the next few siblings only, so the work stays linear; one within reach of its target stays.
TEST(VisibilityFilterHostile, ManyHiddenSiblingAnchorsLookOnlySoFar)
{
  const int n = 20000;
  QString body;
  for (int i = 0; i < n; ++i) body += QStringLiteral("<i class=h>x</i>");
  const QString page = QStringLiteral("<html><head><style>.h{display:none}.h~.m{color:red}</style></head><body>") + body +
                       QStringLiteral("<p class=m>m</p></body></html>");
  const QString out = ApplyViewportVisibilityFilter(page, 800);
  // Only the hidden elements within reach of the target stay, empty.
  EXPECT_EQ(out.count(QStringLiteral("<i class=\"h\"")), THtmlCssStylesheet::kSiblingAnchorReach);
  EXPECT_TRUE(out.contains(QStringLiteral(">m</p>")));
}
