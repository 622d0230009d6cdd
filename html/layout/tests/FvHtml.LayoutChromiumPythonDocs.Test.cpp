// The layout blocks on real pages judged by headless Chromium: for every page of Debian's
// python3.11-doc, the blocks' text in order against the body's innerText, white space
// normalised, list markers aside. The builder reads a document's style elements only, so the
// linked sheets (and their @import chains) are put inline into both sides' page first.
// Known cause of difference: text is decoded twice. The number of agreeing pages is printed
// and may only rise; the differing pages are listed with their first difference. The links
// shown (a[href] with text on screen) are, in page order, the targets of our linked runs.
#include "html/css/FvHtml.CssDefaults.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <vector>

namespace {

const char* const kDocs = "/usr/share/doc/python3.11/html";

// Pages whose texts agree in full and the share of words both sides have, as measured; may
// only rise. What is left is references written escaped ("&amp;gt;"), which are decoded twice.
const int kAgreeingPagesFloor = 523;
// The pages that show such references: the only ones whose text may differ, and only where
// Chromium shows a reference ("&") that ours decoded.
const char* const kDecodedTwice[] = {"howto/unicode.html",     "library/codecs.html", "library/html.html",
                                     "library/html.parser.html", "library/pyexpat.html", "library/xml.sax.utils.html",
                                     "whatsnew/3.2.html"};
const double kSharedWordsFloor = 99.99;
// The only pages whose shown links may differ from ours (none at present). A link to the page
// itself (href="", the index pages' "Index") is a linked run whose target is kHtmlSelfLinkHref.
const std::vector<const char*> kLinksDiffer = {};

struct TRealPage {
  QString Name;
  QString Html;  // linked sheets inline
};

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
  QStringList files;
  QDirIterator it(QString::fromLatin1(kDocs), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  std::vector<TRealPage> out;
  for (const QString& f : files)
    out.push_back({QDir(QString::fromLatin1(kDocs)).relativeFilePath(f), InlineSheets(QString::fromUtf8(FvTestReadFile(f)), QFileInfo(f).path())});
  return out;
}

QString Normalised(const QString& AText)
{
  QString out;
  out.reserve(AText.size());
  for (const QChar c : AText) {
    if (c.isSpace()) {
      if (!out.isEmpty() && !out.endsWith(u' ')) out += u' ';
    } else {
      out += c;
    }
  }
  return out.trimmed();
}

// A cell's text with the markers of the list items inside it set aside: a marker is synthetic
// text (no source node) that opens a line of the cell.
QString CellTextWithoutMarkers(const THtmlLayoutCell& ACell)
{
  static const QRegularExpression marker(QStringLiteral("^(?:[\u2022\u25E6\u25AA]|\\d+\\.) "));
  QString text;
  bool lineStart = true;
  for (const THtmlLayoutRun& r : ACell.Runs) {
    // Generated text (::before, ::after) is shown but is no part of innerText.
    if (r.Kind != mlrText || r.IsGenerated) continue;
    QString t = r.Text;
    if (lineStart && r.SourceNodeId == 0 && !r.IsStructuralBreak) t.remove(marker);
    text += t;
    lineStart = r.IsStructuralBreak;
  }
  return ACell.Runs.isEmpty() ? ACell.Text : text;
}

void AddLink(const QString& AHref, QStringList& AOut)
{
  if (AOut.isEmpty() || AOut.back() != AHref) AOut << AHref;
}

// The targets of the linked words, in order, a link's run of words once.
void CollectLinks(const QList<THtmlLayoutRun>& ARuns, QStringList& AOut)
{
  for (const THtmlLayoutRun& r : ARuns)
    if (r.Kind == mlrText && !r.IsGenerated && !r.LinkHref.isEmpty() && !r.Text.trimmed().isEmpty()) AddLink(r.LinkHref, AOut);
}

// A cell drawn from its text alone is one link when it has one.
void CollectCellLinks(const THtmlLayoutCell& ACell, QStringList& AOut)
{
  if (!ACell.Runs.isEmpty()) CollectLinks(ACell.Runs, AOut);
  else if (!ACell.LinkHref.isEmpty() && !ACell.Text.trimmed().isEmpty()) AddLink(ACell.LinkHref, AOut);
}

struct TOurPage {
  QString Text;  // white space normalised
  QStringList Links;
};

// The text and links of our blocks. A container block's (and a nested-HTML cell's) are those
// of its nested HTML, laid out with the page's style elements as the scene lays it out.
void WalkOurBlocks(const QString& AHtml, const QString& AStyles, int ADepth, QString& AText, QStringList& ALinks)
{
  QString styles = AStyles;
  if (ADepth == 0) {
    static const QRegularExpression kStyle(QStringLiteral("<style\\b.*?</style\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    for (auto it = kStyle.globalMatch(AHtml); it.hasNext();) styles += it.next().captured(0);
  }
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(AHtml, 1024, 0, ADepth == 0 ? QString() : styles)) {
    if (b.Kind == mlbContainer && !b.NestedHtml.isEmpty() && ADepth < 8) {
      WalkOurBlocks(b.NestedHtml, styles, ADepth + 1, AText, ALinks);
      AText += u' ';
      continue;
    }
    QString t = HtmlLayoutBlockText(b);
    if (!b.ListMarkerText.isEmpty() && t.startsWith(b.ListMarkerText)) t.remove(0, b.ListMarkerText.size());
    AText += t + u' ';
    CollectLinks(b.Runs, ALinks);
    for (const THtmlLayoutCell& c : b.CellItems) {
      if (c.IsSpanContinuation) continue;
      // A cell that lays its content out as a nested document shows that document's text.
      if (c.Runs.isEmpty() && c.Text.isEmpty() && !c.ContentHtml.isEmpty() && ADepth < 8) {
        WalkOurBlocks(c.ContentHtml, styles, ADepth + 1, AText, ALinks);
      } else {
        AText += CellTextWithoutMarkers(c);
        CollectCellLinks(c, ALinks);
      }
      AText += u' ';
    }
  }
}

TOurPage OurPage(const QString& AHtml)
{
  TOurPage page;
  WalkOurBlocks(AHtml, QString(), 0, page.Text, page.Links);
  page.Text = Normalised(page.Text);
  return page;
}

struct TChromiumPage {
  QString Text;
  QStringList Links;
};

// innerText of each page's body and its shown links' targets (a link's text on screen, the
// same target twice in a row once), one browser for the whole batch: the pages load as
// sandboxed srcdoc frames (no scripts run in them, as in the builder).
std::vector<TChromiumPage> ChromiumPages(std::vector<const TRealPage*> APages, int ASlot)
{
  QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body style=\"margin:0\">");
  for (const TRealPage* p : APages)
    html += QStringLiteral("<iframe sandbox=\"allow-same-origin\" style=\"display:block;border:0;width:1024px;height:900px\" srcdoc=\"%1\"></iframe>")
                .arg(p->Html.toHtmlEscaped());
  html += QStringLiteral("<script>window.onload = () => { const out = [];"
                         " for (const f of document.querySelectorAll('iframe')) { const b = f.contentDocument.body; if (!b) { out.push(['', []]); continue; }"
                         "  const links = [];"
                         "  for (const a of b.querySelectorAll('a[href]')) { const h = a.getAttribute('href').trim();"
                         "   if (a.getClientRects().length && a.innerText.trim() && links[links.length - 1] !== h) links.push(h); }"
                         "  out.push([b.innerText, links]); }"
                         " const pre = document.createElement('pre'); pre.id = 'fvout'; pre.textContent = JSON.stringify(out);"
                         " document.body.appendChild(pre); };</script></body></html>");
  const QString dir = FvTestTempDir();
  const QString file = dir + QStringLiteral("/layout-pages-%1.html").arg(ASlot);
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
  std::vector<TChromiumPage> out;
  if (open < 0 || close < 0) return out;
  QString json = dom.mid(open + 16, close - open - 16);
  json.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"))
      .replace(QLatin1String("&nbsp;"), QString(QChar(0xA0))).replace(QLatin1String("&amp;"), QLatin1String("&"));
  for (const QJsonValue v : QJsonDocument::fromJson(json.toUtf8()).array()) {
    TChromiumPage page{v.toArray().at(0).toString(), {}};
    for (const QJsonValue l : v.toArray().at(1).toArray()) page.Links << l.toString();
    out.push_back(std::move(page));
  }
  return out;
}

// Words of A also in B, counted with multiplicity.
long SharedWords(const QStringList& A, const QStringList& B)
{
  std::map<QString, long> count;
  for (const QString& w : B) ++count[w];
  long shared = 0;
  for (const QString& w : A) {
    long& c = count[w];
    if (c > 0) {
      --c;
      ++shared;
    }
  }
  return shared;
}

TEST(LayoutChromiumOracle, PythonDocsBlockTextEqualsInnerText)
{
  if (!QDir(QString::fromLatin1(kDocs)).exists()) {
    if (FvTestStrict()) FAIL() << "needs Debian python3.11-doc";
    GTEST_SKIP() << "needs Debian python3.11-doc";
  }
  FV_REQUIRE_TOOL("chromium");
  const std::vector<TRealPage> pages = RealPages();
  ASSERT_GT(pages.size(), 300u);
  // Four browsers at a time, each with a batch of pages and a profile of its own.
  const size_t batch = 30;
  std::vector<std::vector<const TRealPage*>> groups;
  for (size_t from = 0; from < pages.size(); from += batch) {
    groups.emplace_back();
    for (size_t i = from; i < std::min(pages.size(), from + batch); ++i) groups.back().push_back(&pages[i]);
  }
  std::vector<std::future<std::vector<TChromiumPage>>> answers(groups.size());
  for (size_t g = 0; g < groups.size() && g < 4; ++g) answers[g] = std::async(std::launch::async, ChromiumPages, groups[g], int(g));
  int agreeing = 0, compared = 0;
  long sharedWords = 0, allWords = 0;
  QStringList differing, linksDiffering;
  int linkPagesAgreeing = 0;
  long links = 0, emptyLinks = 0;
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const std::vector<const TRealPage*>& group = groups[gi];
    const std::vector<TChromiumPage> theirs = answers[gi].get();
    if (gi + 4 < groups.size()) answers[gi + 4] = std::async(std::launch::async, ChromiumPages, groups[gi + 4], int((gi + 4) % 4));
    ASSERT_EQ(theirs.size(), group.size()) << "chromium gave no answer for pages from " << group.front()->Name.toStdString();
    for (size_t g = 0; g < group.size(); ++g) {
      const TOurPage ourPage = OurPage(group[g]->Html);
      const QStringList& ourLinks = ourPage.Links;
      // An empty target links to the page itself: counted apart as well.
      QStringList theirLinks;
      for (const QString& h : theirs[g].Links) {
        if (h.isEmpty()) ++emptyLinks;
        AddLink(h.isEmpty() ? kHtmlSelfLinkHref.toString() : h, theirLinks);
      }
      links += theirLinks.size();
      if (ourLinks == theirLinks) {
        ++linkPagesAgreeing;
      } else {
        qsizetype at = 0;
        while (at < ourLinks.size() && at < theirLinks.size() && ourLinks[at] == theirLinks[at]) ++at;
        linksDiffering << QStringLiteral("  %1: %2 links here, %3 in Chromium; from link %4: ours %5, chromium %6")
                              .arg(group[g]->Name)
                              .arg(ourLinks.size())
                              .arg(theirLinks.size())
                              .arg(at)
                              .arg(ourLinks.mid(at, 3).join(u' '), theirLinks.mid(at, 3).join(u' '));
        EXPECT_TRUE(std::find(kLinksDiffer.begin(), kLinksDiffer.end(), group[g]->Name) != kLinksDiffer.end())
            << group[g]->Name.toStdString() << "'s links differ: " << linksDiffering.back().toStdString();
      }
      const QString& ours = ourPage.Text;
      const QString chromium = Normalised(theirs[g].Text);
      ASSERT_FALSE(chromium.isEmpty()) << group[g]->Name.toStdString();
      ++compared;
      const QStringList a = ours.split(u' ', Qt::SkipEmptyParts), b = chromium.split(u' ', Qt::SkipEmptyParts);
      sharedWords += SharedWords(a, b);
      allWords += std::max(a.size(), b.size());
      if (ours == chromium) {
        ++agreeing;
        continue;
      }
      qsizetype at = 0;
      while (at < ours.size() && at < chromium.size() && ours[at] == chromium[at]) ++at;
      EXPECT_TRUE(std::find(std::begin(kDecodedTwice), std::end(kDecodedTwice), group[g]->Name) != std::end(kDecodedTwice))
          << group[g]->Name.toStdString() << " differs, and shows no reference written escaped";
      // At the difference, or just after an "&" both sides share ("&amp;" against "&").
      EXPECT_TRUE(chromium.mid(std::max<qsizetype>(0, at - 1), 2).contains(u'&'))
          << group[g]->Name.toStdString() << ": the first difference is no reference";
      const qsizetype from = std::max<qsizetype>(0, at - 30);
      differing << QStringLiteral("  %1 at %2:\n    ours     …%3\n    chromium …%4")
                       .arg(group[g]->Name)
                       .arg(at)
                       .arg(ours.mid(from, 80), chromium.mid(from, 80));
    }
  }
  const double shared = 100.0 * double(sharedWords) / double(std::max(1L, allWords));
  std::printf("layout text against chromium innerText over %d python3.11-doc pages: %d agree in full (%.1f%%), words shared %.2f%%\n",
              compared, agreeing, 100.0 * agreeing / std::max(1, compared), shared);
  std::printf("pages that differ (%lld), first difference:\n%s\n", static_cast<long long>(differing.size()), qPrintable(differing.join(u'\n')));
  std::printf("links against chromium's shown a[href] over %d pages (%ld links, %ld of them with an empty href): %d pages agree in order\n",
              compared, links, emptyLinks, linkPagesAgreeing);
  std::printf("pages whose links differ (%lld):\n%s\n", static_cast<long long>(linksDiffering.size()), qPrintable(linksDiffering.join(u'\n')));
  EXPECT_EQ(compared, int(pages.size()));
  EXPECT_EQ(linkPagesAgreeing + linksDiffering.size(), compared);
  EXPECT_GT(emptyLinks, 0) << "no page links to itself: the empty href went unchecked";
  EXPECT_GE(agreeing, kAgreeingPagesFloor);
  EXPECT_GE(shared, kSharedWordsFloor);
}

}  // namespace
