// The browser's document loader: the text rewrites on tables of cases, the inlining of linked
// sheets and imports from a small site served on loopback, and the loaded page against the
// served one in headless Chromium (the same computed styles).

#include "html/load/FvHtml.BrowserDocument.h"

#include "platform/net/tests/FvNet.Loopback.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Gives gtest a std::string, which it can print readably on a failure and compare with the const
// char* texts of the tables.
std::string U(const QString& AText) { return AText.toStdString(); }

// The page lies in a folder on purpose: "i.png" must resolve to /dir/i.png, "/r.png" to /r.png,
// and "#top" to page.html itself.
const char* const kBase = "http://example.org/dir/page.html";

// Run is a plain function pointer, so a case's lambda can capture nothing; kBase is reachable from
// there because it has static storage.
struct TRewriteCase {
  const char* Name;
  QString (*Run)(const QString&);
  const char* Input;
  const char* Expected;
};

// The same reference can come out differently by rewrite: in a style sheet "url(#f)" stays, while
// an href of "#top" becomes the page's full URL. Data and mailto URLs stay in both. Blanks are
// part of what is expected too: "url( 'i.png' )" loses the inner ones but keeps its quotes, and
// srcset candidates come back with single blanks between them.
const TRewriteCase kRewrites[] = {
    {"BaseIntoHead", [](const QString& A) { return InjectBaseHref(A, kBase); }, "<html><head><title>t</title></head></html>",
     "<html><head><base href=\"http://example.org/dir/page.html\"><title>t</title></head></html>"},
    {"BaseKeptWhenPresent", [](const QString& A) { return InjectBaseHref(A, kBase); },
     "<head><base href=\"/x/\"></head>", "<head><base href=\"/x/\"></head>"},
    {"FragmentGetsSkeleton", [](const QString& A) { return InjectBaseHref(A, kBase); }, "<p>hi</p>",
     "<html><head><base href=\"http://example.org/dir/page.html\"></head><body><p>hi</p></body></html>"},
    {"QuoteInBaseCannotEndTheAttribute",
     [](const QString& A) { return InjectBaseHref(A, QStringLiteral("http://h/\"><script>x()</script>")); }, "<p>a</p>",
     "<html><head><base href=\"http://h/&quot;><script>x()</script>\"></head><body><p>a</p></body></html>"},
    {"BlankBaseChangesNothing", [](const QString& A) { return InjectBaseHref(A, QStringLiteral("  ")); }, "<p>a</p>",
     "<p>a</p>"},
    {"CssUrlsAbsolute", [](const QString& A) { return AbsolutizeCssUrls(A, kBase); },
     "a{background:url( 'i.png' )} b{background:url(data:image/png;base64,AA)} c{x:url(#f)} d{y:url(/r.png)}",
     "a{background:url('http://example.org/dir/i.png')} b{background:url(data:image/png;base64,AA)} c{x:url(#f)} "
     "d{y:url(http://example.org/r.png)}"},
    {"ResourceAttributes", [](const QString& A) { return AbsolutizeResourceUrls(A, kBase); },
     "<img src='a.png'><a href=\"#top\">t</a><a href=\"mailto:x@y\">m</a><video poster=\"p.jpg\"></video>"
     "<img data-src=\"l.png\">",
     "<img src=\"http://example.org/dir/a.png\"><a href=\"http://example.org/dir/page.html#top\">t</a>"
     "<a href=\"mailto:x@y\">m</a><video poster=\"http://example.org/dir/p.jpg\"></video>"
     "<img data-src=\"http://example.org/dir/l.png\">"},
    {"SrcsetCandidates", [](const QString& A) { return AbsolutizeResourceUrls(A, kBase); },
     "<img srcset=\"a.png 1x,  b.png   2x\">", "<img srcset=\"http://example.org/dir/a.png 1x, http://example.org/dir/b.png 2x\">"},
    {"SameTextTwiceEachRewritten", [](const QString& A) { return AbsolutizeCssUrls(A, kBase); },
     "a{b:url(i.png)} c{d:url(i.png)}", "a{b:url(http://example.org/dir/i.png)} c{d:url(http://example.org/dir/i.png)}"},
};

// Empty, but TEST_P needs a fixture class that carries the parameter type.
class BrowserDocumentRewrite : public testing::TestWithParam<TRewriteCase> {};

TEST_P(BrowserDocumentRewrite, Gives)
{
  const TRewriteCase& c = GetParam();
  EXPECT_EQ(U(c.Run(QString::fromUtf8(c.Input))), c.Expected);
}

// Each case runs under its Name, which gtest requires to be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Load, BrowserDocumentRewrite, testing::ValuesIn(kRewrites),
                         [](const testing::TestParamInfo<TRewriteCase>& I) { return std::string(I.param.Name); });

// A URL of blanks counts as none: nothing is inlined or made absolute. The preload hints are
// gathered all the same, their URLs as written since there is no base to resolve them with.
TEST(BrowserDocument, WithoutUrlTheTextStaysAsItCame)
{
  const QString html = QStringLiteral("<link rel=stylesheet href=\"s.css\"><img src=\"a.png\">");
  const THtmlBrowserDocumentLoadResult r = LoadBrowserDocumentHtml(html, QStringLiteral("  "));
  EXPECT_EQ(r.Html, html);
  EXPECT_TRUE(r.FinalUrl.isEmpty());
  // Fatal, because front() on an empty list is undefined.
  ASSERT_FALSE(r.PreloadHints.empty());
  EXPECT_EQ(U(r.PreloadHints.front().Url), "s.css");
}

// A small site on loopback, served by Python's own server from a folder of files.
class BrowserDocumentSite : public testing::Test {
protected:
  // Runs once for the whole suite, so the tests share the server and these files. A test that
  // needs more files writes them under names of its own and leaves these as they are.
  static void SetUpTestSuite()
  {
    FDir = new QString(FvTestTempDir() + QStringLiteral("/browser-site"));
    QDir().mkpath(*FDir + QStringLiteral("/css"));
    const auto write = [](const char* AName, const QByteArray& AText) {
      FvTestWriteFile(*FDir + u'/' + QString::fromLatin1(AName), AText);
    };
    write("css/print.css", "p { color: red }");
    // One @charset at the very start and one further down: LinkedSheetsInlinedByMedia expects the
    // first to go and the second to stay.
    write("css/all.css", "@charset \"utf-8\";\nh1 { color: blue }\n@charset \"x\";");
    // a.css and b.css import each other, the way back with a media condition, for
    // ImportCycleStopsAtThreeLevels.
    write("css/a.css", "@import url(\"b.css\");\n.a { margin: 1px }");
    write("css/b.css", "@import 'a.css' screen;\n.b { background: url(img/b.png) }");
    write("css/alt.css", ".alt { color: green }");
    // No real font is needed: the tests check only whether the bytes are fetched and what the
    // registrar is handed.
    write("f.woff2", "not really a font");
    write("g.ttf", "font bytes");
    FServer = new QProcess;
    FServer->setWorkingDirectory(*FDir);
    // Port 0 lets the system choose a free port, so the number has to be read from the server's
    // start line. With -u that line is not held back in Python's output buffer, which it otherwise
    // would be when writing to a pipe.
    FServer->start(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                                              QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
    // Returning here leaves FPort at 0, which SetUp turns into a failure of each test instead of
    // requests to a server that is not there.
    if (!FServer->waitForStarted()) return;
    QString banner;
    // The line may arrive in pieces, so output is gathered until "port " shows up. The loop also
    // ends when 30 seconds pass without output or the process stops.
    while (!banner.contains(QLatin1String("port ")) && FServer->waitForReadyRead(30000))
      banner += QString::fromUtf8(FServer->readAllStandardOutput());
    FPort = banner.section(QLatin1String("port "), 1).section(u' ', 0, 0).toInt();
  }
  static void TearDownTestSuite()
  {
    // Asked to stop first and given up to ten seconds, so that the QProcess is not deleted while
    // its process still runs.
    FServer->terminate();
    FServer->waitForFinished(10000);
    delete FServer;
    delete FDir;
  }
  void SetUp() override
  {
    FV_REQUIRE_TOOL("python3");
    // A fatal failure in SetUp keeps gtest from running the test's body.
    ASSERT_NE(FPort, 0);
    // The loader is shared by the tests, so its cache is emptied to make each one load from the
    // site and not from what an earlier test fetched.
    SharedBrowserResourceLoader().ClearCache();
  }
  // APath comes without a leading slash; the pattern supplies it.
  static QString Url(const QString& APath) { return QStringLiteral("http://127.0.0.1:%1/%2").arg(FPort).arg(APath); }

  static inline QString* FDir = nullptr;
  static inline QProcess* FServer = nullptr;
  static inline int FPort = 0;
};

TEST_F(BrowserDocumentSite, LinkedSheetsInlinedByMedia)
{
  // The blanks around "print" must not reach the @media rule, and media=all must give no @media
  // wrapper.
  const QString html = InlineLinkedStylesheets(
      QStringLiteral("<head><link rel=stylesheet href=\"css/print.css\" media=\" print \"><link rel=\"stylesheet\" "
                     "href=\"css/all.css\" media=all></head>"),
      Url(QStringLiteral("index.html")));
  // Only the leading @charset rule is removed; the line break behind it stays, hence the "\n"
  // right after the second <style>.
  EXPECT_EQ(U(html), "<head><style>@media print {\r\np { color: red }\r\n}</style><style>\nh1 { color: blue }\n"
                     "@charset \"x\";</style></head>");
}

TEST_F(BrowserDocumentSite, ImportCycleStopsAtThreeLevels)
{
  const QString html =
      InlineLinkedStylesheets(QStringLiteral("<link rel=stylesheet href=\"css/a.css\">"), Url(QStringLiteral("index.html")));
  // a -> b -> a -> b: the sheet linked, then three levels of imports; the fourth stays.
  EXPECT_EQ(html.count(QStringLiteral(".a { margin: 1px }")), 2) << U(html);
  EXPECT_EQ(html.count(QStringLiteral(".b {")), 2) << U(html);
  // The one left is the import of a.css in the innermost copy of b.css.
  EXPECT_EQ(html.count(QStringLiteral("@import")), 1) << U(html);
  // The condition on b's import of a.css survives as a block around the inlined text.
  EXPECT_TRUE(html.contains(QStringLiteral("@media screen {"))) << U(html);
  // The image resolves against b.css, giving css/img/b.png; against the page it would have been
  // img/b.png.
  EXPECT_TRUE(html.contains(Url(QStringLiteral("css/img/b.png")))) << U(html);
}

TEST_F(BrowserDocumentSite, SelfImportsStayBounded)
{
  // Fifty imports of itself per copy: 50 + 2,500 + 125,000 over three levels.
  QByteArray sheet;
  for (int i = 0; i < 50; ++i) sheet += "@import url(self.css);\n";
  sheet += ".s { color: red }";
  FvTestWriteFile(*FDir + QStringLiteral("/css/self.css"), sheet);
  // Three levels of fifty imports would inline 127,550 sheets; the budget stops at 256.
  const QString html =
      InlineLinkedStylesheets(QStringLiteral("<link rel=stylesheet href=\"css/self.css\">"), Url(QStringLiteral("index.html")));
  const qsizetype copies = html.count(QStringLiteral(".s { color: red }"));
  // At least one import was really followed; the upper bound is the linked sheet itself plus the
  // 256 of the budget.
  EXPECT_GE(copies, 2);
  EXPECT_LE(copies, 257);
  EXPECT_TRUE(html.contains(QStringLiteral("@import url(")));  // the rules past the budget stay
}

TEST_F(BrowserDocumentSite, WhichLinksAreInlined)
{
  const QString base = Url(QStringLiteral("index.html"));
  // The file exists on the server, so the link stays because of what it names and not because the
  // load failed.
  const QString font = QStringLiteral("<link rel=stylesheet href=\"f.woff2\">");
  EXPECT_EQ(InlineLinkedStylesheets(font, base), font);
  const QString missing = QStringLiteral("<link rel=stylesheet href=\"css/none.css\">");
  // A sheet that cannot be loaded leaves its link element untouched.
  EXPECT_EQ(InlineLinkedStylesheets(missing, base), missing);
  const QString icon = QStringLiteral("<link rel=icon href=\"css/alt.css\">");
  EXPECT_EQ(InlineLinkedStylesheets(icon, base), icon);
  // "stylesheet" need only be one of the words in rel, and "alternate" does not hold the sheet
  // back.
  EXPECT_EQ(U(InlineLinkedStylesheets(QStringLiteral("<link rel=\"alternate stylesheet\" href=\"css/alt.css\">"), base)),
            "<style>.alt { color: green }</style>");
}

TEST_F(BrowserDocumentSite, NetworkPageGetsNoLocalSheet)
{
  // A file URL to a sheet that exists, so the base alone decides: the http page below keeps its
  // link, the file page gets the sheet.
  const QString local = QUrl::fromLocalFile(*FDir + QStringLiteral("/css/alt.css")).toString();
  const QString html = QStringLiteral("<link rel=stylesheet href=\"") + local + QStringLiteral("\">");
  EXPECT_EQ(InlineLinkedStylesheets(html, Url(QStringLiteral("index.html"))), html);
  // A local document may use its own folder.
  const QString localBase = QUrl::fromLocalFile(*FDir + QStringLiteral("/index.html")).toString();
  EXPECT_TRUE(InlineLinkedStylesheets(html, localBase).contains(QStringLiteral(".alt { color: green }")));
}

TEST_F(BrowserDocumentSite, CancelledLoadsLeaveNothingHalfDone)
{
  const QString html = QStringLiteral("<link rel=stylesheet href=\"css/alt.css\"><link rel=stylesheet href=\"css/print.css\">");
  int asked = 0;
  // Says no to the first query and yes from the second on, so the cancel comes after the work has
  // begun. The result must then be the whole input, not a text with one sheet inlined.
  const THtmlBrowserCancelQuery afterOne = [&asked] { return ++asked > 1; };
  EXPECT_EQ(InlineLinkedStylesheets(html, Url(QStringLiteral("index.html")), afterOne), html);
  // Cancelled from the start, the loader gives an empty result instead of handing back its input
  // as the inliner does.
  const THtmlBrowserDocumentLoadResult r =
      LoadBrowserDocumentHtml(html, Url(QStringLiteral("index.html")), [] { return true; });
  EXPECT_TRUE(r.Html.isEmpty());
  EXPECT_TRUE(r.FinalUrl.isEmpty());
  THtmlBrowserDocumentLoadResult fetched;
  EXPECT_FALSE(LoadBrowserDocumentUrl(Url(QStringLiteral("css/alt.css")), fetched, [] { return true; }));
}

TEST_F(BrowserDocumentSite, FontFacesGoToTheDocumentsRegistrar)
{
  QStringList taken;
  // Records each call in order; the return value tells the caller whether the font was taken.
  const THtmlWebFontRegistrar registrar = [&taken](const QString& AFamily, const QByteArray& ABytes) {
    taken << AFamily + u'=' + QString::fromLatin1(ABytes);
    return ABytes == "font bytes";  // the first source is refused, the second taken
  };
  const QString html = InlineStyleBlockResources(
      QStringLiteral("<style>@font-face { font-family: 'Site Sans'; src: url(f.woff2), url(missing.ttf), url(g.ttf) }"
                     " @font-face { src: url(g.ttf) } body { background: url(bg.png) }</style>"),
      Url(QStringLiteral("index.html")), {}, registrar);
  // Exactly two calls: missing.ttf cannot be fetched and so never reaches the registrar, and the
  // second @font-face has no family to register under. The family arrives without its quotes.
  EXPECT_EQ(taken, QStringList({QStringLiteral("Site Sans=not really a font"), QStringLiteral("Site Sans=font bytes")}));
  EXPECT_TRUE(html.contains(Url(QStringLiteral("bg.png")))) << U(html);
}

TEST_F(BrowserDocumentSite, BrowseCommandPrintsTheLoadedPage)
{
  const QString tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(tool)) FV_TEST_MISSING("fvhtml not built at " << tool.toStdString());
  FvTestWriteFile(*FDir + QStringLiteral("/browse.html"),
                  "<html><head><link rel=stylesheet href=css/alt.css></head><body><img src=i.png></body></html>");
  const TFvToolResult r = FvTestRunTool(tool, {QStringLiteral("browse"), Url(QStringLiteral("browse.html"))});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  EXPECT_EQ(U(QString::fromUtf8(r.Stdout)),
            // An unquoted value stays as written; the base element resolves it.
            U(QStringLiteral("<html><head><base href=\"%1\"><style>.alt { color: green }</style></head><body><img src=i.png>"
                             "</body></html>")
                  .arg(Url(QStringLiteral("browse.html")))));
  // A page that cannot be loaded must show in the exit code.
  EXPECT_EQ(FvTestRunTool(tool, {QStringLiteral("browse"), Url(QStringLiteral("none.html"))}).ExitCode, 1);
}

// The loaded page, written to a file and opened there, must style like the page served: the
// sheets and imports it inlined, its absolute URLs and its base element stand in for the site.
TEST_F(BrowserDocumentSite, LoadedPageStylesLikeTheServedOneOracle)
{
  FV_REQUIRE_TOOL("chromium");
  // Both references are relative to css/, not to the page: the import means css/parts/type.css and
  // the image img/x.png.
  FvTestWriteFile(*FDir + QStringLiteral("/css/site.css"),
                  "@import url(\"parts/type.css\") screen;\nbody { margin: 7px } .box { background: url(../img/x.png) }");
  QDir().mkpath(*FDir + QStringLiteral("/css/parts"));
  FvTestWriteFile(*FDir + QStringLiteral("/css/parts/type.css"), "h1 { font-size: 31px; letter-spacing: 2px }");
  // This colour would appear on the heading if inlining lost the link's media=print.
  FvTestWriteFile(*FDir + QStringLiteral("/css/print2.css"), "h1 { color: rgb(1, 2, 3) }");
  // The script writes the computed values of three elements, with the body's margin, as JSON into
  // the pre element. Image URLs are cut down to what follows /img/, so the comparison does not
  // hang on the part in front.
  FvTestWriteFile(*FDir + QStringLiteral("/page.html"),
                  "<!doctype html><html><head><meta charset=utf-8>"
                  "<link rel=stylesheet href=\"css/site.css\"><link rel=stylesheet href=\"css/print2.css\" media=print>"
                  "<style>@import url(css/alt.css); p { padding: 3px }</style></head><body>"
                  "<h1 id=h>Title</h1><p id=p class=alt>Text</p><div id=d class=box>x</div>"
                  "<pre id=out></pre><script>"
                  "var o={};for(const id of ['h','p','d']){const s=getComputedStyle(document.getElementById(id));"
                  "o[id]=[s.fontSize,s.letterSpacing,s.color,s.padding,s.backgroundImage.replace(/^url\\(\"?[^\"]*\\/img\\//,'url(img/'),"
                  "getComputedStyle(document.body).margin].join('|')}"
                  "document.getElementById('out').textContent=JSON.stringify(o);</script></body></html>");
  THtmlBrowserDocumentLoadResult loaded;
  ASSERT_TRUE(LoadBrowserDocumentUrl(Url(QStringLiteral("page.html")), loaded));
  EXPECT_EQ(U(loaded.FinalUrl), U(Url(QStringLiteral("page.html"))));
  EXPECT_FALSE(loaded.Html.contains(QStringLiteral("<link"))) << U(loaded.Html);
  // Outside the site's folder, so a relative URL that was neither rewritten nor covered by the
  // base element would find nothing beside the copy.
  const QString copy = FvTestTempDir() + QStringLiteral("/browser-loaded.html");
  FvTestWriteFile(copy, loaded.Html.toUtf8());

  // --dump-dom prints the document after its scripts have run, so the JSON is in it. Each run gets
  // its own profile folder and shares no browser state with the other.
  const auto styles = [](const QString& AUrl, const char* AProfile) {
    const TFvToolResult r = FvTestRunTool(
        QStringLiteral("chromium"), {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                     QStringLiteral("--allow-file-access-from-files"),
                                     QStringLiteral("--user-data-dir=") + FvTestTempDir() + QLatin1String(AProfile),
                                     QStringLiteral("--dump-dom"), AUrl});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    const QString dom = QString::fromUtf8(r.Stdout);
    // The page writes id=out without quotes; Chromium's serialiser adds them.
    const qsizetype at = dom.indexOf(QStringLiteral("<pre id=\"out\">"));
    const qsizetype end = dom.indexOf(QStringLiteral("</pre>"), at);
    // 14 is the length of <pre id="out">. A missing element gives an empty text.
    return at < 0 || end < 0 ? QString() : dom.mid(at + 14, end - at - 14).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  };
  const QString served = styles(Url(QStringLiteral("page.html")), "/browser-served");
  const QString local = styles(QUrl::fromLocalFile(copy).toString(), "/browser-local");
  // Without this, two runs that both failed to produce the element would compare as equal.
  ASSERT_FALSE(served.isEmpty());
  // 31px comes only from the imported type.css, so the served page really applied its nested
  // import and the comparison is not one of default styles.
  EXPECT_TRUE(served.contains(QStringLiteral("31px"))) << U(served);
  EXPECT_EQ(U(local), U(served));
}

// `fvhtml fetch` against curl -sL on the same loopback answers: the same body, final URL and
// status; a failure status gives exit 1 and no body.
struct TFetchCase {
  const char* Name;
  // The text PORT stands for the server's port, known only at run time.
  const char* Path;
  // Whether the final status is a success; it selects which half of SameAsCurl applies.
  bool Ok;
};

// In CrossHost the inner "?" and "=" are percent-encoded, so that they belong to the redirect's
// target and not to the query of the first request.
const TFetchCase kFetches[] = {
    {"Plain", "/r?body=hello&type=text/html", true},
    {"Chunked", "/r?n=70000&chunked=1&type=text/plain", true},
    {"RelativeChain", "/chain?n=3", true},
    {"CrossHost", "/go?to=http://localhost:PORT/r%3Fbody%3Dmoved", true},
    {"NotFound", "/r?status=404&body=missing", false},
    {"ServerError", "/r?status=500&body=broken", false},
};

// FServer here is the loopback suite's own server, not the Python process of BrowserDocumentSite.
class BrowserFetchCommand : public TfvLoopbackSuiteOf<testing::TestWithParam<TFetchCase>> {};

TEST_P(BrowserFetchCommand, SameAsCurl)
{
  FV_REQUIRE_TOOL("curl");
  const QString tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(tool)) FV_TEST_MISSING("fvhtml not built at " << tool.toStdString());
  ASSERT_TRUE(FServer->Running());
  const TFetchCase& c = GetParam();
  const QString url = FServer->Url(QString::fromLatin1(c.Path).replace(QStringLiteral("PORT"), QString::number(FServer->Port())));
  // Curl writes the body, then a line break, the final URL and the status. Without its -f option
  // an HTTP error still exits with 0, so the check below holds for the 404 and 500 cases too.
  const TFvToolResult curl =
      FvTestRunTool(QStringLiteral("curl"), {QStringLiteral("-sL"), QStringLiteral("-o"), QStringLiteral("-"),
                                             QStringLiteral("-w"), QStringLiteral("\n%{url_effective} %{http_code}"), url});
  ASSERT_EQ(curl.ExitCode, 0);
  // The last line break is the one -w added; any earlier ones belong to the body.
  const qsizetype cut = curl.Stdout.lastIndexOf('\n');
  const QByteArray curlBody = curl.Stdout.left(cut);
  const QList<QByteArray> curlInfo = curl.Stdout.mid(cut + 1).split(' ');
  ASSERT_EQ(curlInfo.size(), 2);

  const TFvToolResult ours = FvTestRunTool(tool, {QStringLiteral("fetch"), url});
  // The last line of standard error; Qt may warn above it.
  const QByteArray err = ours.Stderr.trimmed();
  // With a single line lastIndexOf gives -1, so mid(0) takes all of it.
  const QJsonObject info = QJsonDocument::fromJson(err.mid(err.lastIndexOf('\n') + 1)).object();
  // Compared for failures as well: the command reports the status even when it prints no body.
  EXPECT_EQ(info.value(QStringLiteral("status")).toInt(), curlInfo[1].toInt()) << ours.Stderr.toStdString();
  if (c.Ok) {
    EXPECT_EQ(ours.ExitCode, 0) << ours.Stderr.toStdString();
    EXPECT_EQ(ours.Stdout, curlBody);
    EXPECT_EQ(info.value(QStringLiteral("finalUrl")).toString().toUtf8(), curlInfo[0]);
  } else {
    EXPECT_EQ(ours.ExitCode, 1);
    // Here the two differ by design: curl prints the error page's body, the command must not.
    EXPECT_TRUE(ours.Stdout.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Load, BrowserFetchCommand, testing::ValuesIn(kFetches),
                         [](const testing::TestParamInfo<TFetchCase>& I) { return std::string(I.param.Name); });

}  // namespace
