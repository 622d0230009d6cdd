// The cascade on real pages judged by headless Chromium: every element of every page of
// Debian's python3.11-doc and of the two generated newsletters (mjml, inky with
// foundation-emails). The engine reads a document's style elements only, so the linked sheets
// (and their @import chains) are put inline into both sides' page first. Agreement per property
// is printed over all pages; the pages of kFull must agree in full, apart from the listed rows
// where the engine differs on purpose.
#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssComputed.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

const char* const kDocs = "/usr/share/doc/python3.11/html";

struct TRealPage {
  QString Name;
  QString Html;  // linked sheets inline
  int Width;
};

// A sheet file with its @import rules replaced by the imported text.
QString SheetText(const QString& APath, int ADepth = 0)
{
  QString text = QString::fromUtf8(FvTestReadFile(APath));
  if (ADepth > 8) return text;
  static const QRegularExpression importRule(QStringLiteral(R"(@import\s+url\(["']?([^"')]+)["']?\)\s*;)"));
  QRegularExpressionMatch m;
  while ((m = importRule.match(text)).hasMatch())
    text.replace(m.capturedStart(), m.capturedLength(), SheetText(QFileInfo(APath).dir().filePath(m.captured(1)), ADepth + 1));
  return text;
}

QString InlineSheets(const QString& AHtml, const QString& AFolder)
{
  static const QRegularExpression link(QStringLiteral(R"(<link rel="stylesheet"[^>]*href="([^"?]+)[^"]*"[^>]*>)"));
  QString out = AHtml;
  QRegularExpressionMatch m;
  while ((m = link.match(out)).hasMatch())
    out.replace(m.capturedStart(), m.capturedLength(),
                QStringLiteral("<style>") + SheetText(QDir(AFolder).filePath(m.captured(1))) + QStringLiteral("</style>"));
  return out;
}

std::vector<TRealPage> RealPages()
{
  std::vector<TRealPage> out;
  QStringList files;
  QDirIterator it(QString::fromLatin1(kDocs), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  for (const QString& f : files)
    out.push_back({QDir(QString::fromLatin1(kDocs)).relativeFilePath(f),
                   InlineSheets(QString::fromUtf8(FvTestReadFile(f)), QFileInfo(f).path()), 1024});
  const QString news = QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/");
  for (const char* n : {"mjml-newsletter.html", "inky-newsletter.html"})
    for (const int w : {320, 600, 1024, 1920})
      out.push_back({QString::fromLatin1(n), QString::fromUtf8(FvTestReadFile(news + QString::fromLatin1(n))), w});
  return out;
}

// The fixed pages (name@width) with the number of values, outside the intended rows, that may
// differ from Chromium: every one agrees in full. A page given a count above 0 names faults yet
// to be mended (printed below it), and its count may only fall.
const std::map<QString, int> kFull = {
    {"index.html@1024", 0},           {"glossary.html@1024", 0},         {"library/index.html@1024", 0},
    {"bugs.html@1024", 0},            {"tutorial/introduction.html@1024", 0}, {"library/os.path.html@1024", 0},
    {"library/json.html@1024", 0},    {"mjml-newsletter.html@320", 0},   {"mjml-newsletter.html@600", 0},
    {"mjml-newsletter.html@1024", 0}, {"mjml-newsletter.html@1920", 0},  {"inky-newsletter.html@320", 0},
    {"inky-newsletter.html@600", 0},  {"inky-newsletter.html@1024", 0},  {"inky-newsletter.html@1920", 0},
};

// Properties that agree on every page, outside the intended rows.
const char* const kFullProperties[] = {"border-top-width", "border-right-width", "border-bottom-width", "border-left-width",
                                       "float", "visibility", "font-style", "font-weight", "position"};

// Rows where the engine differs on purpose: (tag or "*", property or "*") → reason.
const std::map<std::pair<QString, QString>, const char*> kIntended = [] {
  std::map<std::pair<QString, QString>, const char*> rows;
  const char* const cell = "table cells have no user-agent padding of their own";
  for (const char* tag : {"td", "th"})
    for (const char* side : {"padding-top", "padding-right", "padding-bottom", "padding-left"}) rows[{tag, side}] = cell;
  rows[{"*", "margin-left"}] = rows[{"*", "margin-right"}] = "auto margins stay \"auto\" in the style; the layout resolves them";
  const char* const groups = "the display model has no row groups: rows sit in the table itself";
  for (const char* tag : {"tbody", "thead", "tfoot"}) rows[{tag, "display"}] = groups;
  rows[{"col", "display"}] = rows[{"colgroup", "display"}] = "the display model has no column kinds: the table reads its columns itself";
  // A rule's side margins are auto; beside a float the browser's used value makes room for it.
  rows[{"hr", "margin-right"}] = "a rule beside a float: the float's room is the layout's, not a margin";
  const char* const controls = "form controls take the engine's own control defaults, not a browser's theme";
  for (const char* tag : {"input", "button", "select", "textarea"}) rows[{tag, "*"}] = controls;
  rows[{"a", "color"}] = "the engine's own link colour (royal blue)";
  // CSS gives a row no padding; the style holds what the layout uses.
  for (const char* side : {"padding-top", "padding-right", "padding-bottom", "padding-left"})
    rows[{"tr", side}] = "a row has no padding box: its paddings are 0, as CSS lays rows out";
  for (const char* side : {"margin-top", "margin-right", "margin-bottom", "margin-left"})
    rows[{"tr", side}] = "a row has no margins: its margins are 0, as CSS lays rows out";
  return rows;
}();

// Differences by value wherever they occur: (property, ours, chromium) → reason.
const std::map<std::tuple<QString, QString, QString>, const char*> kIntendedValues = [] {
  std::map<std::tuple<QString, QString, QString>, const char*> rows;
  rows[{"font-size", "1px", "0px"}] = "font sizes are clamped to 1..144 px";
  rows[{"display", "flex", "inline-flex"}] = rows[{"display", "grid", "inline-grid"}] = "inline-flex and inline-grid read as flex and grid";
  rows[{"position", "static", "sticky"}] = "sticky reads as static";
  rows[{"display", "table-cell", "block"}] = rows[{"display", "table-cell", "inline-block"}] =
      "a table's cells keep their table display, whatever display a rule gives them";
  rows[{"font-weight", "700", "900"}] = rows[{"font-weight", "400", "300"}] = "a weight is bold or normal";
  return rows;
}();

const char* Reason(const std::pair<QString, QString>& ARow)
{
  for (const auto& key : {ARow, std::pair<QString, QString>(ARow.first, "*"), std::pair<QString, QString>("*", ARow.second)})
    if (kIntended.contains(key)) return kIntended.at(key);
  return "";
}

bool SameValue(const QString& AOurs, const QString& ATheirs)
{
  if (AOurs == ATheirs) return true;
  if (AOurs.endsWith(u"px") && ATheirs.endsWith(u"px")) {
    bool a = false, b = false;
    const double x = AOurs.chopped(2).toDouble(&a), y = ATheirs.chopped(2).toDouble(&b);
    return a && b && std::abs(x - y) <= 0.5;
  }
  return false;
}

// Chromium's answer per page: one "tag|value|value…" line per element in document order. The
// pages load as sandboxed srcdoc frames of the given width (no scripts run in them, as here).
std::vector<QStringList> ChromiumValues(std::vector<const TRealPage*> APages, QStringList AProperties, int ASlot)
{
  QString list;
  for (const QString& p : AProperties) list += "'" + p + "',";
  QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body style=\"margin:0\">");
  for (const TRealPage* p : APages)
    html += QStringLiteral("<iframe sandbox=\"allow-same-origin\" style=\"display:block;border:0;width:%1px;height:900px\" srcdoc=\"%2\"></iframe>")
                .arg(p->Width).arg(p->Html.toHtmlEscaped());
  html += QStringLiteral("<script>window.onload = () => { const out = [];"
                         " for (const f of document.querySelectorAll('iframe')) { const lines = [];"
                         "  for (const e of f.contentDocument.getElementsByTagName('*')) { const c = getComputedStyle(e);"
                         "   lines.push([e.localName, ...[%1].map(p => c.getPropertyValue(p))].join('|')); }"
                         "  out.push(lines); }"
                         " const pre = document.createElement('pre'); pre.id = 'fvout'; pre.textContent = JSON.stringify(out);"
                         " document.body.appendChild(pre); };</script></body></html>").arg(list);
  const QString dir = FvTestTempDir();
  const QString file = dir + QStringLiteral("/real-pages-%1.html").arg(ASlot);
  FvTestWriteFile(file, html.toUtf8());
  const TFvToolResult r = FvTestRunTool(
      QStringLiteral("chromium"),
      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"), QStringLiteral("--hide-scrollbars"),
       QStringLiteral("--user-data-dir=") + dir + QStringLiteral("/chromium-profile-%1").arg(ASlot), QStringLiteral("--virtual-time-budget=60000"),
       QStringLiteral("--dump-dom"), QUrl::fromLocalFile(file).toString()},
      {}, 600000);
  const QString dom = QString::fromUtf8(r.Stdout);
  const qsizetype open = dom.indexOf(QLatin1String("<pre id=\"fvout\">"));
  const qsizetype close = dom.indexOf(QLatin1String("</pre>"), open);
  std::vector<QStringList> out;
  if (open < 0 || close < 0) return out;
  QString json = dom.mid(open + 16, close - open - 16);
  json.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"))
      .replace(QLatin1String("&nbsp;"), QString(QChar(0xA0))).replace(QLatin1String("&amp;"), QLatin1String("&"));
  for (const QJsonValue page : QJsonDocument::fromJson(json.toUtf8()).array()) {
    QStringList lines;
    for (const QJsonValue v : page.toArray()) lines << v.toString();
    out.push_back(lines);
  }
  return out;
}

// Ours in the same shape.
QStringList OurValues(const TRealPage& APage)
{
  const std::unique_ptr<THtmlDomDocument> doc = ParseHtmlDocument(APage.Html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(APage.Html, float(APage.Width));
  THtmlResolvedStyle base;
  base.WidthPx = float(APage.Width);
  THtmlComputedStyleMap map;
  map.Build(doc->Root(), base, sheet.get());
  QStringList out;
  std::vector<const THtmlNode*> stack{doc->Root()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement) {
      THtmlResolvedStyle s;
      map.TryGetStyle(n, base, s);
      // A last field, past the compared ones, marks what the mail rule hides by its class.
      const QString classText = n->Attr(u"class").toLower();
      const bool classHidden = classText.contains(u"expander") || classText.contains(u"hidden_module") || classText.contains(u"hiddenimg");
      out << (QStringList{n->TagName} + HtmlComputedStyleValues(n, s) + QStringList{classHidden ? QStringLiteral("class-hidden") : QString()})
                 .join(u'|');
    }
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
  return out;
}

TEST(CssRealPages, CascadeEqualsChromiumOnPythonDocsAndNewsletters)
{
  if (!QDir(QString::fromLatin1(kDocs)).exists()) {
    if (FvTestStrict()) FAIL() << "needs Debian python3.11-doc";
    GTEST_SKIP() << "needs Debian python3.11-doc";
  }
  FV_REQUIRE_TOOL("chromium");
  const QStringList properties = HtmlComputedStyleProperties();
  const std::vector<TRealPage> pages = RealPages();
  std::map<QString, std::pair<long, long>> agreement;           // property → (same, all)
  std::map<QString, std::map<QString, int>> differences;        // property → "tag: ours / chromium" → count
  std::map<std::pair<QString, QString>, int> intendedSeen;
  std::map<std::tuple<QString, QString, QString>, int> intendedValuesSeen;
  int percentMargins = 0, classHidden = 0;
  std::map<QString, int> propertyFaults;  // property → differences outside the intended rows
  std::map<QString, int> faultValues;     // "tag property ours / chromium" → count, outside them
  std::map<QString, int> differing;
  std::map<QString, QStringList> faultsOf;
  int compared = 0, fullSeen = 0;
  // Chromium runs four batches at a time, each in a profile of its own.
  const size_t batch = 30;
  std::vector<std::vector<const TRealPage*>> groups;
  for (size_t from = 0; from < pages.size(); from += batch) {
    groups.emplace_back();
    for (size_t i = from; i < std::min(pages.size(), from + batch); ++i) groups.back().push_back(&pages[i]);
  }
  std::vector<std::future<std::vector<QStringList>>> answers(groups.size());
  for (size_t g = 0; g < groups.size() && g < 4; ++g) answers[g] = std::async(std::launch::async, ChromiumValues, groups[g], properties, int(g));
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const std::vector<const TRealPage*>& group = groups[gi];
    const std::vector<QStringList> theirs = answers[gi].get();
    if (gi + 4 < groups.size()) answers[gi + 4] = std::async(std::launch::async, ChromiumValues, groups[gi + 4], properties, int((gi + 4) % 4));
    ASSERT_EQ(theirs.size(), group.size()) << "chromium gave no answer for pages from " << group.front()->Name.toStdString();
    for (size_t g = 0; g < group.size(); ++g) {
      const TRealPage& page = *group[g];
      const QStringList ours = OurValues(page);
      ASSERT_EQ(ours.size(), theirs[g].size()) << page.Name.toStdString() << ": element counts differ";
      ++compared;
      const QString key = page.Name + u'@' + QString::number(page.Width);
      const bool full = kFull.contains(key);
      if (full) ++fullSeen;
      for (qsizetype e = 0; e < ours.size(); ++e) {
        const QStringList a = ours[e].split(u'|'), b = theirs[g][e].split(u'|');
        ASSERT_EQ(a.value(0), b.value(0)) << page.Name.toStdString() << ": element " << e;
        for (qsizetype i = 0; i < properties.size(); ++i) {
          const bool same = SameValue(a.value(i + 1), b.value(i + 1));
          auto& count = agreement[properties[i]];
          ++count.second;
          if (same) {
            ++count.first;
            continue;
          }
          ++differences[properties[i]][a.value(0) + ": " + a.value(i + 1) + " / " + b.value(i + 1)];
          auto intended = kIntended.find({a.value(0), properties[i]});
          if (intended == kIntended.end()) intended = kIntended.find({a.value(0), QStringLiteral("*")});
          if (intended == kIntended.end() && a.value(i + 1) == u"auto") intended = kIntended.find({QStringLiteral("*"), properties[i]});
          if (intended != kIntended.end()) {
            ++intendedSeen[{a.value(0), properties[i]}];
            continue;
          }
          if (properties[i] == u"display" && a.value(i + 1) == u"none" && a.value(properties.size() + 1) == u"class-hidden") {
            ++classHidden;
            continue;
          }
          if (const auto byValue = kIntendedValues.find({properties[i], a.value(i + 1), b.value(i + 1)}); byValue != kIntendedValues.end()) {
            ++intendedValuesSeen[byValue->first];
            continue;
          }
          if (properties[i].startsWith(u"margin-") && a.value(i + 1).endsWith(u'%')) {
            ++percentMargins;
            continue;
          }
          if (full) {
            ++differing[key];
            faultsOf[key] << a.value(0) + u' ' + properties[i] + u' ' + a.value(i + 1) + QStringLiteral(" / ") + b.value(i + 1);
          }
          ++propertyFaults[properties[i]];
          ++faultValues[a.value(0) + u' ' + properties[i] + u' ' + a.value(i + 1) + QStringLiteral(" / ") + b.value(i + 1)];
        }
      }
    }
  }
  EXPECT_EQ(fullSeen, int(kFull.size()));
  for (const auto& [key, most] : kFull) {
    EXPECT_LE(differing[key], most) << key.toStdString();
    std::printf("  %s: %d values differ (at most %d)\n", qPrintable(key), differing[key], most);
    // What is left to mend, ours / Chromium's (the first few of each page).
    for (const QString& fault : faultsOf[key].mid(0, 8)) std::printf("      %s\n", qPrintable(fault));
  }
  for (const char* property : kFullProperties) EXPECT_EQ(propertyFaults[QString::fromLatin1(property)], 0) << property;
  long same = 0, all = 0;
  for (const auto& [name, a] : agreement) same += a.first, all += a.second;
  std::printf("cascade against chromium over %d page renderings: %.2f %% of all values agree (%ld/%ld)\n", compared,
              100.0 * double(same) / double(std::max(1L, all)), same, all);
  for (const auto& [name, a] : agreement) {
    std::printf("  %-22s %6.2f %% (%ld/%ld)", qPrintable(name), 100.0 * double(a.first) / double(std::max(1L, a.second)), a.first, a.second);
    // The most frequent differences, to read the rest by.
    std::vector<std::pair<int, QString>> top;
    for (const auto& [what, n] : differences[name]) top.push_back({n, what});
    std::sort(top.rbegin(), top.rend());
    for (size_t i = 0; i < std::min<size_t>(3, top.size()); ++i) std::printf("  [%d× %s]", top[i].first, qPrintable(top[i].second));
    std::printf("\n");
  }
  for (const auto& [row, n] : intendedSeen)
    std::printf("  intended: <%s> %s, %d× (%s)\n", qPrintable(row.first), qPrintable(row.second), n, Reason(row));
  std::printf("  intended: percentage margins, %d× (they wait for the containing block's width, which the layout knows)\n", percentMargins);
  std::printf("  intended: display none by class, %d× (mail layouts' expander, hidden-module and hidden-picture classes are hidden)\n",
              classHidden);
  // What differs outside every intended row, on any page: faults yet to be mended.
  for (const auto& [what, n] : faultValues) std::printf("  still differs (%s) %d×\n", qPrintable(what), n);
  for (const auto& [row, n] : intendedValuesSeen)
    std::printf("  intended: %s %s / %s, %d× (%s)\n", qPrintable(std::get<0>(row)), qPrintable(std::get<1>(row)), qPrintable(std::get<2>(row)), n,
                kIntendedValues.at(row));
}

}  // namespace
