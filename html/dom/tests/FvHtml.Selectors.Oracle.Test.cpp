// The selector matcher against npm css-select (on parse5's tree of the same page), against
// headless Chromium's querySelectorAll, and the specificity against npm specificity, for the
// supported subset. The intended differences are listed below and left out of the comparison.

#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Selectors.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Each entry is written to a file as one line and also placed in a double-quoted script string,
// and the results come back as tab-separated lines. An entry must therefore hold no line break,
// tab or backslash. Double quotes are fine, as they are escaped for the script.
const char* const kSelectors[] = {
    "li", "*", "#main", ".note", "div.x.note", "#main > ul > li", "ul li", "body p", "div > p",
    "li + li", "li ~ li", "h1 ~ p", "p + p", "[lang]", "[lang=en]", "[lang|=en]", "[lang^=en]",
    "[lang$=GB]", "[lang*=n-]", "[data-k~=b]", "a[href$='.pdf']", "[type=checkbox]",
    "li:first-child", "li:last-child", "td:only-child", "em:first-of-type", "em:last-of-type",
    "strong:only-of-type", "html:root", "li:nth-child(2)", "li:nth-child(odd)", "li:nth-child(even)",
    "li:nth-last-child(2)", "em:nth-of-type(2)", "em:nth-last-of-type(1)", "p:not(.a)", "li:not([lang])",
    ":is(h1,strong)", "p:is(.b,.x)", ":where(em,strong)", "section > a > b i", "a > b i", "a b > i",
    "section b + b i", "td.a", "tr:first-child td:last-child", "table td", "ul > li.item.odd",
    "#s em + em", "form input + input", "span:empty", "p a[title]",
    ":is(h1, strong)", "p:is(.b, .x)", ":where(em, strong) + em", "li:not([lang], .item)", "li:not(.odd, :first-child)",
    "[data-k='a b c']", "ul > li[data-k=\"a b c\"]", "li[lang='en-GB'] ~ li[data-k*='b c']",
    "[title=\"two  spaces\"]", "p  a[title='two  spaces']", "[title='two spaces']", "[title*='o  s']",
};

// Intended differences (see the engine's selector rules): values and classes compare with ASCII
// case folding; ":empty" ignores white-space-only text; ":link" holds for any element with an
// href; "an+b" arguments are not supported; an empty "=" value also matches an absent attribute.
const char* const kIntended[] = {".NOTE", "[lang=EN]", "p:empty", "a:link", "li:nth-child(2n+1)", "p[title='']"};

// Builds the path from the element upwards, putting each step in front. The index counts from 1
// over element siblings of every name and leaves text nodes out, so an li after one other element
// is "/li[2]". This must stay the same form as the browser script writes, since paths are compared
// as text. The walk stops at the first node that is not an element, and an element passed in must
// have a parent.
QString PathOf(const THtmlNode* N)
{
  QString Path;
  for (; N && N->Kind == hnElement; N = N->Parent) {
    int Index = 0;
    for (const auto& C : N->Parent->Children) {
      if (C->Kind == hnElement) ++Index;
      if (C.get() == N) break;
    }
    Path.prepend(QStringLiteral("/%1[%2]").arg(N->TagName).arg(Index));
  }
  return Path;
}

// Lists the matches in document order, which matters because the joined strings are compared
// whole. A stack of its own takes the place of recursion.
QString OurPaths(const THtmlNode& ARoot, const QString& ASelector)
{
  QStringList Out;
  std::vector<const THtmlNode*> Stack{&ARoot};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->Kind == hnElement && MatchesCssSelector(ASelector, N)) Out << PathOf(N);
    // Children are pushed last to first, so that the first child is popped next and the order
    // stays that of the document.
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  return Out.join(u' ');
}

// A file that cannot be opened gives an empty string, not a failure at this point.
QString Fixture()
{
  QFile F(QStringLiteral(FV_SOURCE_DIR "/html/dom/tests/data/selectors.html"));
  return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

bool NeedNpm(const QStringList& APackages, QString& ARoot)
{
  ARoot = FvTestNpmRoot();
  for (const QString& P : APackages)
    if (!QFile::exists(ARoot + u'/' + P + QStringLiteral("/package.json"))) return false;
  return true;
}

TEST(HtmlSelectorsOracle, CssSelectAndSpecificity)
{
  FV_REQUIRE_TOOL("node");
  QString Npm;
  if (!NeedNpm({QStringLiteral("parse5"), QStringLiteral("css-select"), QStringLiteral("parse5-htmlparser2-tree-adapter"),
                QStringLiteral("specificity")}, Npm)) {
    // Missing packages fail the test in strict mode and only skip it otherwise.
    if (FvTestStrict()) FAIL() << "needs npm css-select, parse5-htmlparser2-tree-adapter, specificity";
    GTEST_SKIP() << "needs npm css-select, parse5-htmlparser2-tree-adapter, specificity";
  }
  const QString List = FvTestTempDir() + QStringLiteral("/selectors.txt");
  QFile L(List);
  ASSERT_TRUE(L.open(QIODevice::WriteOnly));
  for (const char* S : kSelectors) L.write(QByteArray(S) + '\n');
  // Closing flushes the buffered lines to disk before node reads the file.
  L.close();
  QProcess Node;
  Node.start(QStringLiteral("node"), {QStringLiteral(FV_SOURCE_DIR "/html/dom/tests/data/selector-oracle.mjs"), Npm,
                                      QStringLiteral(FV_SOURCE_DIR "/html/dom/tests/data/selectors.html"), List});
  ASSERT_TRUE(Node.waitForFinished(120000));
  ASSERT_EQ(Node.exitCode(), 0) << Node.readAllStandardError().constData();
  const QStringList Lines = QString::fromUtf8(Node.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  // One line per selector is required, so a selector dropped by the script cannot pass unnoticed.
  ASSERT_EQ(Lines.size(), qsizetype(std::size(kSelectors)));
  const auto Root = ParseHtmlNodes(Fixture(), true);
  for (const QString& Line : Lines) {
    const QStringList Parts = Line.split(u'\t');
    // The fields are selector, specificity and paths. Empty parts are kept by this split, so a
    // selector without matches still gives three.
    ASSERT_EQ(Parts.size(), 3);
    EXPECT_EQ(OurPaths(*Root, Parts[0]), Parts[2]) << "css-select: " << qPrintable(Parts[0]);
    // Specificity is one number, with 10000 for an id, 100 for a class or attribute and 1 for a
    // type: "#main > ul > li" gives 10002.
    EXPECT_EQ(CalculateSelectorSpecificity(Parts[0]), Parts[1].toInt()) << "specificity: " << qPrintable(Parts[0]);
  }
  // These are only printed for reading; nothing is checked.
  for (const char* S : kIntended)
    std::printf("intended difference: %-22s ours: %s\n", S, qPrintable(OurPaths(*Root, QString::fromLatin1(S))));
}

TEST(HtmlSelectorsOracle, ChromiumQuerySelectorAll)
{
  FV_REQUIRE_TOOL("chromium");
  // The page with a script that writes each selector's matches into a pre element at its end.
  QString Script = QStringLiteral("<script>(function(){var s=[");
  // The selectors stand in double quotes, so their own are escaped. The comma after the last one
  // adds no element to a JavaScript array.
  for (const char* S : kSelectors) Script += u'"' + QString::fromLatin1(S).replace(u'"', QLatin1String("\\\"")) + QStringLiteral("\",");
  // The function p builds the same path as PathOf: "children" holds elements only, and the climb
  // ends at the document, whose nodeType is not 1. The pre element is added after all the queries
  // have run, so it is in none of the results.
  Script += QStringLiteral(
      "];function p(e){var r='';for(;e&&e.nodeType==1;e=e.parentNode){var i=0,c=e.parentNode.children;"
      "for(var k=0;k<c.length;k++){i++;if(c[k]===e)break;}r='/'+e.localName+'['+i+']'+r;}return r;}"
      "var out=[];s.forEach(function(x){out.push(x+'\\t'+Array.prototype.map.call(document.querySelectorAll(x),p).join(' '));});"
      "var pre=document.createElement('pre');pre.id='fv-results';pre.textContent=out.join('\\n');"
      "document.documentElement.appendChild(pre);})();</script>");
  QString Page = Fixture();
  // Placed just before the end of the body, the script runs when the rest of the page's content is
  // already in the tree.
  Page.replace(QStringLiteral("</body>"), Script + QStringLiteral("</body>"));
  const QString Path = FvTestTempDir() + QStringLiteral("/selectors-chromium.html");
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(Page.toUtf8());
  F.close();
  QProcess Chromium;
  Chromium.start(QStringLiteral("chromium"), {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                              QStringLiteral("--dump-dom"), QStringLiteral("file://") + Path});
  ASSERT_TRUE(Chromium.waitForFinished(120000));
  QString Dom = QString::fromUtf8(Chromium.readAllStandardOutput());
  // The dump also contains the script's source, but that never spells out this tag, so the first
  // hit is the real element. The tag is 21 characters long, hence the offsets below.
  const qsizetype A = Dom.indexOf(QStringLiteral("<pre id=\"fv-results\">"));
  const qsizetype B = Dom.indexOf(QStringLiteral("</pre>"), A);
  ASSERT_GE(A, 0) << "no results from chromium";
  QString Results = Dom.mid(A + 21, B - A - 21);
  // "&amp;" must be turned back last: done first, the text "&amp;gt;" would end as ">" instead of
  // "&gt;".
  Results.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  // Parses the page with the script in it, not the bare fixture, because the script element is
  // itself matched by "*" and counts among its siblings.
  const auto Root = ParseHtmlNodes(Page, true);
  int Compared = 0;
  for (const QString& Line : Results.split(u'\n')) {
    const qsizetype Tab = Line.indexOf(u'\t');
    ASSERT_GT(Tab, 0) << qPrintable(Line);
    EXPECT_EQ(OurPaths(*Root, Line.left(Tab)), Line.mid(Tab + 1)) << "chromium: " << qPrintable(Line.left(Tab));
    ++Compared;
  }
  // Guards against a result list that was cut short, whose remaining lines would all agree.
  EXPECT_EQ(Compared, qsizetype(std::size(kSelectors)));
}

}  // namespace
