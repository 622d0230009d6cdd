// Preload hints and URL resolution: the hint scan on fixtures of every source (links, src
// attributes, srcset, style blocks, fonts, style attributes), and ResolveBrowserUrl against npm
// whatwg-url on a table of bases and references.

#include "html/load/FvHtml.PreloadHints.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QUrl>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Failed comparisons of std::string print as readable text in gtest, so the tests below pass both
// sides through here.
std::string U(const QString& AText) { return AText.toStdString(); }

// Gives one text line per hint, kind number then URL, so a single comparison checks kind, URL and
// order together. The expected tables hold the enum's integer values (1 for a style sheet, 2
// image, 3 script, 4 font), so renumbering THtmlBrowserPreloadHint's kinds breaks them. Media and
// MIME type are left out and need checks of their own.
QStringList Listed(const std::vector<THtmlBrowserPreloadHint>& AHints)
{
  QStringList Out;
  // The URL has to be filled in last: it may hold escapes such as %20, which a further arg() call
  // would take for a place marker.
  for (const THtmlBrowserPreloadHint& H : AHints) Out << QStringLiteral("%1 %2").arg(int(H.Kind)).arg(H.Url);
  return Out;
}

}  // namespace

TEST(PreloadHints, ResolveBrowserUrlCases)
{
  // Path, query and fragment are all present, so each row shows which parts survive. "#part"
  // replaces only "#top" and keeps "?x=1"; "?y=2" replaces the query and loses the fragment;
  // "../img/a.png" first drops page.html, then climbs from /docs/guide/ to /docs/.
  const QString base = QStringLiteral("http://example.com/docs/guide/page.html?x=1#top");
  struct {
    const char* Name;
    QString Ref, Out;
  } rows[] = {
      {"fragment keeps the query", "#part", "http://example.com/docs/guide/page.html?x=1#part"},
      {"network path takes the scheme", "//cdn.example.org/a.css", "http://cdn.example.org/a.css"},
      {"query drops the fragment", "?y=2", "http://example.com/docs/guide/page.html?y=2"},
      {"parent folder", "../img/a.png", "http://example.com/docs/img/a.png"},
      {"absolute path", "/root.css", "http://example.com/root.css"},
      {"mailto stays", "  mailto:a@b.de ", "mailto:a@b.de"},
      {"data stays", "data:image/png;base64,AAAA", "data:image/png;base64,AAAA"},
      {"scheme stays", "ftp://x/y", "ftp://x/y"},
      {"empty", "  ", ""},
  };
  // A failing row does not stop the loop, so its name in the message is what identifies it. The
  // blank row expects an empty string, not the base.
  for (const auto& r : rows) EXPECT_EQ(U(ResolveBrowserUrl(base, r.Ref)), U(r.Out)) << r.Name;
  // With an empty base nothing is resolved: the reference comes back trimmed and still relative.
  EXPECT_EQ(U(ResolveBrowserUrl(QString(), QStringLiteral(" a.png "))), "a.png");
  // A base that is given but has no scheme cannot carry a relative reference, which is an error
  // and not a silent fallback. DocumentBaseUrl meets the same situation below and must not let the
  // exception out.
  EXPECT_THROW(ResolveBrowserUrl(QStringLiteral("no scheme here"), QStringLiteral("a.png")), EHtmlUriError);
}

// The first base element with an href decides, resolved against the page's own address.
TEST(PreloadHints, DocumentBaseUrlCases)
{
  // The relative rows resolve from the folder /srv/copy/, so "../orig/" becomes /srv/orig/ and
  // "a/" becomes /srv/copy/a/. In the row with three base elements the first has only a target and
  // is passed over, the second decides and the third is ignored.
  const QString page = QStringLiteral("file:///srv/copy/page.html");
  struct {
    const char* Name;
    QString Html, Out;
  } rows[] = {
      {"no base element", "<p>x</p>", "file:///srv/copy/page.html"},
      {"absolute base", "<head><base href=\"file:///usr/doc/html/tutorial/\"></head>", "file:///usr/doc/html/tutorial/"},
      {"relative base", "<BASE HREF='../orig/'>", "file:///srv/orig/"},
      {"first with an href wins", "<base target=_blank><base href=\"a/\"><base href=\"b/\">", "file:///srv/copy/a/"},
      {"basefont is no base", "<basefont href=\"x/\">", "file:///srv/copy/page.html"},
      {"remote base", "<base href=\"https://example.org/d/\">", "https://example.org/d/"},
  };
  for (const auto& r : rows) EXPECT_EQ(U(DocumentBaseUrl(r.Html, page)), U(r.Out)) << r.Name;
  // A base that cannot resolve a relative href leaves the page's address.
  EXPECT_EQ(U(DocumentBaseUrl(QStringLiteral("<base href=\"x/\">"), QStringLiteral("no scheme here"))), "no scheme here");
}

TEST(PreloadHints, ResolveBrowserUrlAgreesWithWhatwgUrl)
{
  FV_REQUIRE_TOOL("node");
  const QStringList bases = {
      QStringLiteral("http://example.com/docs/guide/page.html?x=1#top"),
      QStringLiteral("https://Example.COM:443/a/b/"),
      QStringLiteral("http://example.com"),
      QStringLiteral("http://example.com:8080/dir/file?q"),
      QStringLiteral("file:///usr/share/doc/index.html"),
  };
  const QStringList refs = {
      QStringLiteral("#frag"), QStringLiteral("?q=2"), QStringLiteral("//other.org/x"), QStringLiteral("../up.png"),
      QStringLiteral("./same.css"), QStringLiteral("/abs/path.js"), QStringLiteral("sub/dir/f.woff2"),
      QStringLiteral("a%20b.png"), QStringLiteral("../../../../too/high.png"), QStringLiteral("img.png?v=3#x"),
      QStringLiteral("https://elsewhere.net/z"), QStringLiteral("."), QStringLiteral(".."),
  };
  // The arrays cases and ours must grow in step, because entry i of one is later matched with
  // entry i of the other and of node's answer. The two loops add 9 + 5 * 13 = 74 pairs.
  QJsonArray cases;
  QStringList ours;
  // The references of ResolveBrowserUrlCases first, against its base with a path, a query and a
  // fragment.
  for (const char* r : {"#part", "//cdn.example.org/a.css", "?y=2", "../img/a.png", "/root.css", "  mailto:a@b.de ",
                        "data:image/png;base64,AAAA", "ftp://x/y", " javascript:void(0) "}) {
    // Index 0 has to remain the base of ResolveBrowserUrlCases. That table's blank reference is
    // not in this list and would not compare equal: whatwg-url resolves it to the base, while the
    // table expects an empty string.
    cases.append(QJsonArray{bases[0], QString::fromLatin1(r)});
    ours << ResolveBrowserUrl(bases[0], QString::fromLatin1(r));
  }
  for (const QString& b : bases)
    for (const QString& r : refs) {
      cases.append(QJsonArray{b, r});
      ours << ResolveBrowserUrl(b, r);
    }
  // Node searches NODE_PATH for modules that require() does not find near the script. It has to be
  // set before node starts, or whatwg-url may not be found.
  qputenv("NODE_PATH", FvTestNpmRoot().toLocal8Bit());
  // The pairs travel as JSON on standard input. The script collects chunks until the end event,
  // since input may arrive in pieces, then answers with one array of URLs in the same order. A
  // pair that whatwg-url rejects throws there and ends node with an error code, so every base and
  // reference above must be valid.
  const TFvToolResult res = FvTestRunTool(
      QStringLiteral("node"),
      {QStringLiteral("-e"), QStringLiteral("const {URL} = require('whatwg-url'); let s = '';"
                                            "process.stdin.on('data', d => s += d).on('end', () => {"
                                            "const out = JSON.parse(s).map(([b, r]) => new URL(r, b).href);"
                                            "process.stdout.write(JSON.stringify(out)); });")},
      QJsonDocument(cases).toJson(QJsonDocument::Compact));
  ASSERT_EQ(res.ExitCode, 0) << "npm whatwg-url missing (scripts/install-deps.sh --test): " << res.Stderr.toStdString();
  const QJsonArray theirs = QJsonDocument::fromJson(res.Stdout).array();
  // Output that is not a JSON array parses to an empty array and stops here, before the loop
  // indexes theirs.
  ASSERT_EQ(theirs.size(), ours.size());
  for (int i = 0; i < ours.size(); ++i)
    EXPECT_EQ(U(ours[i]), U(theirs[i].toString())) << U(cases[i].toArray()[0].toString()) << " + "
                                                   << U(cases[i].toArray()[1].toString());
}

TEST(PreloadHints, SameDocumentUrls)
{
  // Scheme and host are compared without regard to case, path and query with it. A missing port
  // equals the scheme's default, so :80 on http changes nothing while :8443 on https does.
  // Fragments are ignored, even for text that is no URL: "no scheme#a" and "no scheme#b" agree up
  // to the "#". A blank address does not match the site root.
  struct {
    const char* Name;
    QString A, B;
    bool Same;
  } rows[] = {
      {"scheme and host case", "HTTP://Example.com/a?b", "http://example.COM/a?b", true},
      {"default port", "http://example.com:80/a", "http://example.com/a", true},
      {"fragments differ", "http://x.org/p#one", "http://x.org/p#two", true},
      {"path case", "http://x.org/A", "http://x.org/a", false},
      {"query case", "http://x.org/p?Q", "http://x.org/p?q", false},
      {"other port", "https://x.org:8443/p", "https://x.org/p", false},
      {"blank", " ", "http://x.org/", false},
      {"unparsable compared as text", "no scheme#a", "no scheme#b", true},
  };
  for (const auto& r : rows) EXPECT_EQ(IsSameDocumentUrl(r.A, r.B), r.Same) << r.Name;
}

TEST(PreloadHints, KindsFromAsAndUrl)
{
  // The value is trimmed and matched without regard to case, as attribute text comes in as the
  // page wrote it.
  EXPECT_EQ(PreloadKindFromAs(QStringLiteral(" Style ")), hbpkStylesheet);
  EXPECT_EQ(PreloadKindFromAs(QStringLiteral("imagesrcset")), hbpkImage);
  // A value without a kind of its own gives hbpkUnknown, not an error.
  EXPECT_EQ(PreloadKindFromAs(QStringLiteral("fetch")), hbpkUnknown);
  EXPECT_EQ(PreloadKindFromUrl(QStringLiteral("A.CSS")), hbpkStylesheet);
  EXPECT_EQ(PreloadKindFromUrl(QStringLiteral("f.woff2")), hbpkFont);
  // A data URL has no file ending; its kind comes from the media type at its start.
  EXPECT_EQ(PreloadKindFromUrl(QStringLiteral("data:image/gif;base64,R0")), hbpkImage);
  // The ending is judged with the query still attached, so "a.png?v=1" has no known kind although
  // "a.png" would be an image.
  EXPECT_EQ(PreloadKindFromUrl(QStringLiteral("a.png?v=1")), hbpkUnknown);
  // The name matches at a word boundary, and the hyphen in data-rel is one, so data-rel answers
  // for rel. Discovery relies on the same rule to pick up lazy-loading attributes such as
  // data-src.
  EXPECT_EQ(U(GetTagAttributeValue(QStringLiteral("<link data-rel='x' href=a.css>"), QStringLiteral("rel"))), "x");
  EXPECT_EQ(U(GetTagAttributeValue(QStringLiteral("<link href=a.css>"), QStringLiteral("href"))), "a.css");
}

TEST(PreloadHints, DiscoveryOverEverySource)
{
  // Two URLs appear twice on purpose. HERO-1X.JPG repeats the preloaded hero-1x.jpg in other
  // letter case, and /f/b.woff stands both in @font-face and in a background. Each yields one
  // hint, and the one found first keeps its spelling and kind, so /f/b.woff stays a font. The
  // "#top" link yields none.
  const QString html = QStringLiteral(
      "<html><head>"
      "<link rel=\"stylesheet\" href=\" main.css \" media=\"screen\" type=\"text/css\">"
      "<link rel=preload as=font href=\"/f/a.woff2\">"
      "<link rel=\"preload\" as=\"image\" imagesrcset=\"hero-1x.jpg 1x, hero-2x.jpg 2x\">"
      "<style>@import url('print.css'); @font-face { font-family: X; src: url(\"/f/b.woff\") }"
      " body { background: url(bg.png) } .i { background-image: url(/f/b.woff) }</style>"
      "<script src=\"app.js?v=1&amp;x=2\"></script></head><body>"
      "<img src=\"HERO-1X.JPG\" srcset=\"s.png 1x, m.png 2x\"><iframe src=\"frame.html\"></iframe>"
      "<div style=\"background:url('tile.gif')\" data-src=lazy.webp></div>"
      "<a href=\"#top\">top</a></body></html>");
  const auto hints = DiscoverPreloadHints(html, QStringLiteral("http://example.com/site/"));
  // The order follows the passes of the scan, not the page: link elements, src attributes, srcset,
  // style blocks, then style attributes. That is why lazy.webp, which stands after the srcset in
  // the page, is listed before s.png.
  const QStringList expected = {
      "1 http://example.com/site/main.css",
      "4 http://example.com/f/a.woff2",
      "2 http://example.com/site/hero-1x.jpg",
      "2 http://example.com/site/hero-2x.jpg",
      // Every src attribute is an image hint, script and iframe too.
      "2 http://example.com/site/app.js?v=1&x=2",
      "2 http://example.com/site/frame.html",
      "2 http://example.com/site/lazy.webp",
      "2 http://example.com/site/s.png",
      "2 http://example.com/site/m.png",
      "1 http://example.com/site/print.css",
      "4 http://example.com/f/b.woff",
      "2 http://example.com/site/bg.png",
      "2 http://example.com/site/tile.gif",
  };
  // Joined by newlines, the lists are compared as one text, and gtest shows a mismatch as a
  // line-by-line difference.
  EXPECT_EQ(U(Listed(hints).join(u'\n')), U(expected.join(u'\n')));
  // Stops the test before hints[0] is read from an empty result.
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(U(hints[0].Media), "screen");
  EXPECT_EQ(U(hints[0].MimeType), "text/css");
  EXPECT_TRUE(DiscoverPreloadHints(QStringLiteral("  "), QString()).empty());
  // Without a base the URLs stay as written (decoded and trimmed).
  EXPECT_EQ(U(DiscoverPreloadHints(QStringLiteral("<img src=' a&amp;b.png '>"), QString()).at(0).Url), "a&b.png");
}

// The scan tries its patterns only where a match can start; these are the places where a
// shortcut could wrongly pass one by: other letter cases (long s and the Kelvin sign match "s"
// and "k" caselessly, though neither is a word character for \b), entities, unquoted and
// single-quoted values, spaces around "=", comments, names inside other values.
TEST(PreloadHints, DiscoveryWhereAShortcutCouldSkip)
{
  struct {
    const char* Name;
    // Scanned as plain text, with no parsing into elements, so tags in comments and names inside
    // other values count. "srcset=" inside the alt value is read as an unquoted value, and the
    // hint keeps alt's closing quote. In the boundary row, xsrc and _src have a word character
    // before src and are passed by, while -src and data-src-retina match.
    QString Html;
    // Entities are decoded in values but not in names: "e&#46;css" becomes e.css, "s&#x72;c" is
    // not src, and "&copy=3" without a semicolon stays as it is. Tabs and newlines may surround
    // "=", a no-break space may not, and an empty src gives no hint. Within a style block, imports
    // come first, then fonts, then the other url() values, whatever their order in the text.
    QStringList Hints;
  } rows[] = {
      {"upper case", u"<LINK REL=\"STYLESHEET\" HREF=\"http://x/A.css\" MEDIA=print><IMG SRC=\"http://x/B.PNG\">"_s,
       {"1 http://x/A.css", "2 http://x/B.PNG"}},
      // After a Kelvin sign "<link" has no word boundary; before "ACKGROUND" it is a "k".
      {"kelvin sign", u"<lin\u212A rel=stylesheet href=http://x/k.css><td BAC\u212AGROUND='http://x/bg.gif'>"_s,
       {"2 http://x/bg.gif"}},
      {"long s", u"<img \u017Frc=\"http://x/no.png\"><img x\u017Frc=\"http://x/l.png\"><\u017Ftyle>@import 'http://x/s.css';</style>"_s,
       {"2 http://x/l.png", "1 http://x/s.css"}},
      {"entities",
       u"<img src=\"http://x/a.png?x=1&amp;y=2&copy=3\"><img s&#x72;c=\"http://x/no.png\"><link rel=\"stylesheet\" href=\"http://x/e&#46;css\">"_s,
       {"1 http://x/e.css", "2 http://x/a.png?x=1&y=2&copy=3"}},
      {"quotes and spaces",
       u"<img SRC = 'http://x/q.png'><video poster=http://x/p.jpg></video><img data-srcset = \"http://x/1.png 1x, http://x/2.png 2x\">"
       u"<img src\t=\n\"http://x/t.png\"><img src\u00A0=\"http://x/nbsp.png\"><img src=>"_s,
       {"2 http://x/q.png", "2 http://x/p.jpg", "2 http://x/t.png", "2 http://x/1.png", "2 http://x/2.png"}},
      {"comments", u"<!-- <img src=\"http://x/c.png\"> --><!--<link rel=stylesheet href=http://x/c.css>-->"_s,
       {"1 http://x/c.css", "2 http://x/c.png"}},
      // Every src hint comes before every srcset hint, whichever stands first.
      {"names inside values", u"<img alt=\"srcset=http://x/in.png\" src=http://x/o.png><img title='src=\"http://x/t2.png\"'>"_s,
       {"2 http://x/o.png", "2 http://x/t2.png", "2 http://x/in.png\""}},
      {"word boundaries",
       u"<img xsrc=http://x/no1.png _src=http://x/no2.png -src=http://x/yes.png data-src-retina=\"http://x/r.png\" "
       u"data-lazy-src='http://x/z.png'>"_s,
       {"2 http://x/yes.png", "2 http://x/r.png", "2 http://x/z.png"}},
      {"style rules",
       u"<STYLE type=text/css>@IMPORT \"http://x/i.css\"; .a{background:URL( 'http://x/u.png' )} @FONT-FACE{src:url(http://x/f.woff)}</STYLE>"
       u"<p style=\"background:uRl(http://x/s.gif)\">"_s,
       {"1 http://x/i.css", "4 http://x/f.woff", "2 http://x/u.png", "2 http://x/s.gif"}},
      {"preloads", u"<link rel=PRELOAD AS=IMAGE imagesrcset=\"http://x/h1.jpg 1x, http://x/h2.jpg 2x\"><link rel=prefetch as=script href=http://x/p.js>"_s,
       {"2 http://x/h1.jpg", "2 http://x/h2.jpg", "3 http://x/p.js"}},
  };
  for (const auto& r : rows) EXPECT_EQ(U(Listed(DiscoverPreloadHints(r.Html, QString())).join(u'\n')), U(r.Hints.join(u'\n'))) << r.Name;
  // An attribute the tag lacks, in any case the pattern would take.
  EXPECT_EQ(U(GetTagAttributeValue(u"<link rel=a MEDIA='print'>"_s, u"media"_s)), "print");
  // A missing attribute gives an empty string, so callers cannot tell it from one that is present
  // but empty.
  EXPECT_EQ(U(GetTagAttributeValue(u"<link rel=a>"_s, u"media"_s)), "");
  EXPECT_EQ(U(GetTagAttributeValue(u"<link SIZE\u017F=16x16>"_s, u"sizes"_s)), "16x16");
}

// Every URL that Chromium requests when it loads a fixture page from a loopback server (the log
// of Python's http.server) is among the hints: style sheets, @import, fonts, backgrounds, scripts,
// the srcset candidates it picks, frames and media. The scan reads only the attributes and rules
// it is defined by; what Chromium fetches through others (an icon link, an object's data, an SVG
// image's href) is listed per page as not hinted on purpose, and printed.
namespace {

// One page for the comparison with Chromium. The same Html is served to the browser and given to
// the scan, so the two cannot drift apart.
struct THintPage {
  const char* Name;
  const char* Html;
  // Paths relative to the page's folder, without a leading slash. The test creates each of them,
  // so the server has something to answer with.
  std::vector<const char*> Files;
  // Request paths with a leading slash, unlike Files, because they are compared with paths cut
  // from the server log: "/img/icon.png" here, "img/icon.png" there.
  std::vector<const char*> NotHinted;
};

// A page's index is also its folder on the server, /0 and /1. Browsers load a web font only when
// text on the page uses it, so both pages set the declared font-family on visible text; without
// that the font would never show up in the log.
const THintPage kHintPages[] = {
    {"styles, fonts and images",
     "<!doctype html><html><head><meta charset=utf-8>"
     "<link rel=stylesheet href=\"main.css\">"
     "<style>@import url('imported.css'); @font-face { font-family: F; src: url(f.woff2) format('woff2') }"
     " body { font-family: F; background: url(img/bg.png) }</style>"
     "<script src=\"app.js\"></script></head><body><p>Text</p>"
     "<img src=\"img/a.png\" width=10 height=10>"
     "<img srcset=\"img/c1.png 1x, img/c2.png 2x\" src=\"img/b.png\">"
     "<div style=\"background-image:url('img/poster.png');width:5px;height:5px\"></div>"
     "</body></html>",
     {"main.css", "imported.css", "app.js", "f.woff2", "img/a.png", "img/b.png", "img/c1.png", "img/c2.png", "img/bg.png",
      "img/poster.png"},
     {}},
    {"mail and media",
     "<!doctype html><html><head><meta charset=utf-8><link rel=icon href=\"img/icon.png\">"
     "<link rel=preload as=font href=\"fonts/a.woff2\" type=\"font/woff2\" crossorigin>"
     "<link rel=stylesheet href=\"print.css\" media=print>"
     "<style>@font-face{font-family:B;src:local(Nothing),url(\"fonts/b.woff\") format(\"woff\")} h1{font-family:B}"
     ".hero{background-image:image-set(url(img/set1.png) 1x, url(img/set2.png) 2x);width:9px;height:9px}</style>"
     "<script type=module src=\"mod.js\"></script></head><body background=\"img/bg.gif\"><h1>Titel</h1>"
     "<table background=\"img/t.gif\"><tr><td>Zelle</td></tr></table>"
     "<picture><source srcset=\"img/p1.png 1x, img/p2.png 2x\" media=\"(min-width: 1px)\"><img src=\"img/s1.png\" "
     "width=5 height=5></picture><img srcset=\"img/s2.png 100w\" sizes=\"50px\" width=5 height=5 alt=\"\">"
     "<video poster=\"img/poster.png\" width=10 height=10></video><input type=image src=\"img/btn.png\" alt=\"Los\">"
     "<iframe src=\"frame.html\" width=20 height=20></iframe><audio src=\"audio.mp3\" preload=auto></audio>"
     "<svg width=5 height=5><image href=\"img/svg.png\" width=5 height=5></image></svg>"
     "<object data=\"img/obj.png\" type=\"image/png\" width=5 height=5></object><div class=hero></div></body></html>",
     {"img/icon.png", "fonts/a.woff2", "print.css", "fonts/b.woff", "img/set1.png", "img/set2.png", "mod.js", "img/bg.gif",
      "img/t.gif", "img/p1.png", "img/p2.png", "img/s1.png", "img/s2.png", "img/poster.png", "img/btn.png", "frame.html",
      "audio.mp3", "img/svg.png", "img/obj.png"},
     {"/img/icon.png", "/img/svg.png", "/img/obj.png"}},
};

}  // namespace

TEST(PreloadHints, HintsCoverWhatChromiumRequests)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("python3");
  const QString dir = FvTestTempDir() + QStringLiteral("/hint-site");
  const QByteArray png = QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
  for (size_t p = 0; p < std::size(kHintPages); ++p) {
    const QString site = dir + QStringLiteral("/%1").arg(p);
    for (const char* f : kHintPages[p].Files) {
      const QString path = site + u'/' + QString::fromLatin1(f);
      QDir().mkpath(QFileInfo(path).path());
      // Only the request matters, not whether the content can be used, so everything but the .png
      // files, fonts and .gif images included, holds the same small CSS rule.
      FvTestWriteFile(path, path.endsWith(u".png") ? png : QByteArray("p { margin: 0 }"));
    }
    FvTestWriteFile(site + QStringLiteral("/index.html"), kHintPages[p].Html);
  }

  // If an ASSERT below leaves the test early, QProcess's destructor kills the server.
  QProcess server;
  server.setWorkingDirectory(dir);
  // Port 0 lets the system choose a free port, which is then known only from the start message. -u
  // turns off Python's output buffering; without it the message could sit in the buffer and the
  // loop below would wait in vain.
  server.start(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                                          QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
  ASSERT_TRUE(server.waitForStarted());
  QString banner;
  while (!banner.contains(QLatin1String("port ")) && server.waitForReadyRead(30000)) banner += QString::fromUtf8(server.readAllStandardOutput());
  const QString port = banner.section(QLatin1String("port "), 1).section(u' ', 0, 0);
  ASSERT_FALSE(port.isEmpty()) << U(banner);

  // Each page in a profile of its own, so no page is answered from another's cache.
  for (size_t p = 0; p < std::size(kHintPages); ++p) {
    // With --dump-dom the browser loads the page, prints its DOM and exits by itself, which leaves
    // the requests in the server's log.
    const TFvToolResult chrome = FvTestRunTool(
        QStringLiteral("chromium"),
        {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
         QStringLiteral("--user-data-dir=") + FvTestTempDir() + QStringLiteral("/hint-profile-%1").arg(p),
         QStringLiteral("--dump-dom"), QStringLiteral("http://127.0.0.1:%1/%2/index.html").arg(port).arg(p)});
    // Does not stop the test, so the remaining pages are still loaded and the server is still shut
    // down.
    EXPECT_EQ(chrome.ExitCode, 0) << kHintPages[p].Name << ": " << chrome.Stderr.toStdString();
  }
  server.terminate();
  server.waitForFinished(10000);
  // http.server writes its request log to standard error. It is read after the process has ended,
  // so that the last requests are in it.
  const QString log = QString::fromUtf8(server.readAllStandardError());

  for (size_t p = 0; p < std::size(kHintPages); ++p) {
    // The address Chromium loaded, so relative references resolve to the same paths on both sides.
    const QString base = QStringLiteral("http://127.0.0.1:%1/%2/index.html").arg(port).arg(p);
    const QString prefix = QStringLiteral("/%1").arg(p);
    QSet<QString> requested;
    // The log line "GET /0/img/a.png HTTP/1.1" gives /0/img/a.png, and cutting the prefix /0
    // leaves /img/a.png. Requests outside the page's folder, such as /favicon.ico, are dropped;
    // the added slash keeps /1 from also matching /10.
    for (const TFvRegexMatch& m : CachedRegExMatches(log, QStringLiteral("\"GET (\\S+) HTTP")))
      if (m.Texts.size() > 1 && m.Texts[1].startsWith(prefix + u'/')) requested.insert(m.Texts[1].mid(prefix.size()));
    requested.remove(QStringLiteral("/index.html"));
    // The loop below checks nothing for an empty set, so without this minimum a page that failed
    // to load would pass.
    EXPECT_GE(requested.size(), 6) << kHintPages[p].Name << ": Chromium fetched too little for the comparison to mean anything";

    QSet<QString> hinted;
    for (const THtmlBrowserPreloadHint& h : DiscoverPreloadHints(QString::fromUtf8(kHintPages[p].Html), base))
      hinted.insert(QUrl(h.Url).path().mid(prefix.size()));
    QStringList intended;
    int covered = 0;
    // The comparison runs one way only. A hint that Chromium never requests, such as a 2x image on
    // a 1x screen, is no failure.
    for (const QString& r : requested) {
      covered += hinted.contains(r);
      const bool notHinted = std::any_of(kHintPages[p].NotHinted.begin(), kHintPages[p].NotHinted.end(),
                                         [&](const char* n) { return r == QLatin1String(n); });
      // Checked in both directions: a listed path that gains a hint fails too, which keeps
      // NotHinted true to what the scan does. A listed path that was not requested is not looked
      // at.
      if (notHinted) {
        EXPECT_FALSE(hinted.contains(r)) << kHintPages[p].Name << ": " << U(r) << " is hinted now; take it off the list";
        intended << r;
      } else {
        EXPECT_TRUE(hinted.contains(r)) << kHintPages[p].Name << ": " << U(r) << " requested but not hinted";
      }
    }
    // QSet has no fixed iteration order; sorting keeps the printed line the same from run to run.
    intended.sort();
    std::printf("hints on %s: %d of %lld URLs Chromium requests are hinted%s%s\n", kHintPages[p].Name,
                covered, static_cast<long long>(requested.size()),
                intended.isEmpty() ? "" : "; not hinted on purpose: ", qPrintable(intended.join(u", ")));
  }
}
