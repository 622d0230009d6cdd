// The loader's HTTP decisions judged by npm peers: http-cache-semantics (freshness, storing,
// Vary), tough-cookie (the cookies each request carries) and content-disposition (file names).

#include "html/load/FvHtml.Downloads.h"

#include "platform/net/tests/FvNet.Loopback.h"
#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Runs a node script with the npm root on its module path; its standard output as JSON.
QJsonValue Node(const char* AScript, const QJsonValue& AInput)
{
  // Without node the result is a null value. Its toArray() is empty, so the size assertions in the
  // callers stop the test before any comparison.
  if (!FvTestHaveTool("node")) return {};
  qputenv("NODE_PATH", FvTestNpmRoot().toLocal8Bit());
  // A QJsonDocument has an array or an object at its root, so a bare value could not travel alone.
  // The input goes under "in" and each script prints its answer under "out".
  const QByteArray input = QJsonDocument(QJsonObject{{"in", AInput}}).toJson(QJsonDocument::Compact);
  const TFvToolResult r = FvTestRunTool("node", {"-e", QString::fromUtf8(AScript)}, input);
  EXPECT_EQ(r.ExitCode, 0) << "npm oracle missing (scripts/install-deps.sh --test): " << r.Stderr.toStdString();
  return QJsonDocument::fromJson(r.Stdout).object().value("out");
}

// Builds the response a case describes. A JSON object holds a name once, so a case cannot express
// a repeated header.
TfvNetResponse Response(const QJsonObject& AHeaders, int AStatus)
{
  TfvNetResponse r;
  r.Status = AStatus;
  for (auto it = AHeaders.begin(); it != AHeaders.end(); ++it)
    r.Headers.append(qMakePair(it.key().toUtf8(), it.value().toString().toUtf8()));
  return r;
}

// Asks the peer four things per case: whether the response may be stored, its remaining lifetime
// in whole seconds, and whether it may be reused for the same request and for one whose cookie
// changed to a=2. With shared set to false the peer acts as a private cache, which ignores
// s-maxage and may keep "private" responses.
const char* const kCacheScript = R"(
const CachePolicy = require('http-cache-semantics');
const input = JSON.parse(require('fs').readFileSync(0, 'utf8')).in;
const out = input.map(c => {
  const req = {method: 'GET', url: '/x', headers: {cookie: 'a=1', accept: 'text/css'}};
  const p = new CachePolicy(req, {status: c.status, headers: c.headers}, {shared: false});
  const same = p.satisfiesWithoutRevalidation({method: 'GET', url: '/x', headers: {cookie: 'a=1', accept: 'text/css'}});
  const changed = p.satisfiesWithoutRevalidation({method: 'GET', url: '/x', headers: {cookie: 'a=2', accept: 'text/css'}});
  return {storable: p.storable(), ttl: Math.round(p.timeToLive() / 1000), same, changed};
});
console.log(JSON.stringify({out}));
)";

TEST(HtmlLoadOracle, CacheDecisionsEqualHttpCacheSemantics)
{
  // Some lifetimes to expect: MaxAgeAge leaves 600 - 100 = 500 s, and AgeBeyond is 60 - 100, held
  // at 0. Expires lies one hour after Date, so 3600 s. Heuristic has ten days between
  // Last-Modified and Date, and a tenth of that is 86400 s; HeuristicWithAge takes 3600 s off,
  // leaving 82800.
  const QJsonArray cases{
      QJsonObject{{"name", "MaxAge"}, {"status", 200}, {"headers", QJsonObject{{"cache-control", "max-age=600"}}}},
      QJsonObject{{"name", "MaxAgeAge"}, {"status", 200}, {"headers", QJsonObject{{"cache-control", "max-age=600"}, {"age", "100"}}}},
      QJsonObject{{"name", "AgeBeyond"}, {"status", 200}, {"headers", QJsonObject{{"cache-control", "max-age=60"}, {"age", "100"}}}},
      QJsonObject{{"name", "NoCache"}, {"status", 200}, {"headers", QJsonObject{{"cache-control", "no-cache, max-age=600"}}}},
      QJsonObject{{"name", "NoStore"}, {"status", 200}, {"headers", QJsonObject{{"cache-control", "no-store"}}}},
      QJsonObject{{"name", "Pragma"}, {"status", 200}, {"headers", QJsonObject{{"pragma", "no-cache"}}}},
      QJsonObject{{"name", "Expires"}, {"status", 200},
                  {"headers", QJsonObject{{"date", "Sun, 06 Nov 2044 08:49:37 GMT"}, {"expires", "Sun, 06 Nov 2044 09:49:37 GMT"}}}},
      QJsonObject{{"name", "Heuristic"}, {"status", 200},
                  {"headers", QJsonObject{{"date", "Wed, 16 Nov 2044 08:49:37 GMT"}, {"last-modified", "Sun, 06 Nov 2044 08:49:37 GMT"}}}},
      QJsonObject{{"name", "VaryCookie"}, {"status", 200}, {"headers", QJsonObject{{"cache-control", "max-age=600"}, {"vary", "Cookie"}}}},
      QJsonObject{{"name", "VaryAccept"}, {"status", 200}, {"headers", QJsonObject{{"cache-control", "max-age=600"}, {"vary", "Accept, Accept-Encoding"}}}},
      QJsonObject{{"name", "VaryStar"}, {"status", 200}, {"headers", QJsonObject{{"cache-control", "max-age=600"}, {"vary", "*"}}}},
      QJsonObject{{"name", "QuotedMaxAge"}, {"status", 200}, {"headers", QJsonObject{{"cache-control", "max-age=\"600\""}}}},
      QJsonObject{{"name", "MaxAgeBeatsExpires"}, {"status", 200},
                  {"headers", QJsonObject{{"cache-control", "max-age=60"}, {"date", "Sun, 06 Nov 2044 08:49:37 GMT"},
                                          {"expires", "Sun, 06 Nov 2044 09:49:37 GMT"}}}},
      QJsonObject{{"name", "ExpiresInPast"}, {"status", 200},
                  {"headers", QJsonObject{{"date", "Sun, 06 Nov 2044 08:49:37 GMT"}, {"expires", "Sun, 06 Nov 2044 07:49:37 GMT"}}}},
      QJsonObject{{"name", "HeuristicWithAge"}, {"status", 200},
                  {"headers", QJsonObject{{"date", "Wed, 16 Nov 2044 08:49:37 GMT"}, {"last-modified", "Sun, 06 Nov 2044 08:49:37 GMT"},
                                          {"age", "3600"}}}},
      QJsonObject{{"name", "Heuristic203"}, {"status", 203},
                  {"headers", QJsonObject{{"date", "Wed, 16 Nov 2044 08:49:37 GMT"}, {"last-modified", "Sun, 06 Nov 2044 08:49:37 GMT"}}}},
      QJsonObject{{"name", "SharedMaxAgeIgnored"}, {"status", 200}, {"headers", QJsonObject{{"cache-control", "s-maxage=600"}}}},
      QJsonObject{{"name", "NoCacheFieldList"}, {"status", 200},
                  {"headers", QJsonObject{{"cache-control", "no-cache=\"Set-Cookie\", max-age=600"}}}},
      QJsonObject{{"name", "PrivateMaxAge"}, {"status", 200}, {"headers", QJsonObject{{"cache-control", "private, max-age=600"}}}},
      QJsonObject{{"name", "VaryUserAgent"}, {"status", 200}, {"headers", QJsonObject{{"cache-control", "max-age=600"}, {"vary", "User-Agent"}}}},
      QJsonObject{{"name", "VaryUnknownHeader"}, {"status", 200}, {"headers", QJsonObject{{"cache-control", "max-age=600"}, {"vary", "X-Other"}}}},
      QJsonObject{{"name", "VaryCookieAndAccept"}, {"status", 200},
                  {"headers", QJsonObject{{"cache-control", "max-age=600"}, {"vary", "accept, COOKIE"}}}},
  };
  const QJsonArray peer = Node(kCacheScript, cases).toArray();
  // The loop reads both arrays with one index, so a short or empty peer answer has to end the test
  // here.
  ASSERT_EQ(peer.size(), cases.size());
  for (qsizetype i = 0; i < cases.size(); ++i) {
    const QJsonObject c = cases[i].toObject();
    const QJsonObject p = peer[i].toObject();
    SCOPED_TRACE(c["name"].toString().toStdString());
    // The response's own Date places the clock, as the peer takes "now" from it.
    THtmlBrowserResourceLoader loader(10, 1000);
    int64_t now = 0;
    // Cases without a Date take one reading of the system time, kept in now for the whole case.
    if (!ParseHttpDate(c["headers"].toObject()["date"].toString(), now, 2044)) now = QDateTime::currentMSecsSinceEpoch();
    // The clock returns the captured value and stands still, so the lifetime computed below is
    // exact: max-age=600 gives 600, however long the calls take.
    loader.SetClock([now] { return now; });
    // The jar starts with the same a=1 that the peer's script puts in its request, so the Vary:
    // Cookie cases begin from equal requests on both sides.
    TfvNetCookie cookie;
    cookie.Name = "a";
    cookie.Value = "1";
    cookie.Domain = "127.0.0.1";
    cookie.Path = "/";
    loader.CookieJar().Add(cookie);
    // No request is made. The resource gets just the status and the URL, and the cache decision is
    // taken from the headers handed over below.
    THtmlBrowserBinaryResource e;
    e.StatusCode = c["status"].toInt();
    e.FinalUrl = "http://127.0.0.1/x";
    // The accept value and the cookie header describe the request that fetched the resource. They
    // equal those in the script, so a later Vary comparison has the same starting point.
    const bool storable = loader.UpdateCacheMetadata(e, Response(c["headers"].toObject(), e.StatusCode), false, "text/css",
                                                     loader.CookieHeaderFor(e.FinalUrl));
    // The peer keeps Vary: * but never serves it: both never reuse it.
    const bool peerUsable = p["storable"].toBool() && c["headers"].toObject()["vary"].toString() != "*";
    EXPECT_EQ(storable, peerUsable);
    // A response that may not be stored has no lifetime and no reuse to compare.
    if (!storable) continue;
    // The loader keeps no-cache as a flag beside the expiry time, while the peer reports it as a
    // lifetime of 0, so the flag is turned into 0 here. The times are in milliseconds, and an
    // expiry already past counts as 0, not as a negative number.
    const int64_t ttl = e.MustRevalidate ? 0 : std::max<int64_t>(0, (e.FreshUntilUtc - now) / 1000);
    EXPECT_EQ(ttl, p["ttl"].toInteger());
    const bool fresh = loader.IsCachedResourceFresh(e);
    // The loader answers freshness and Vary in two calls and the peer in one, so the two are
    // joined before comparing. Freshness alone would wrongly pass for a resource whose Vary no
    // longer matches.
    EXPECT_EQ(fresh && loader.CachedResourceVaryMatches(e, e.FinalUrl, "text/css"), p["same"].toBool());
    cookie.Value = "2";
    // Same name, domain and path, so a=2 takes the place of a=1. The Vary check gets no cookie
    // argument and has to see the change through the jar: VaryCookie now turns false, while
    // VaryAccept and MaxAge stay true.
    loader.CookieJar().Add(cookie);
    EXPECT_EQ(fresh && loader.CachedResourceVaryMatches(e, e.FinalUrl, "text/css"), p["changed"].toBool());
  }
}

// Replays the Set-Cookie lines in order, each with the URL that sent it, then prints the cookie
// header for each asked URL. With ignoreError a refused cookie, such as one for a foreign domain,
// is skipped and does not end the script.
const char* const kCookieScript = R"(
const {CookieJar} = require('tough-cookie');
const input = JSON.parse(require('fs').readFileSync(0, 'utf8')).in;
const jar = new CookieJar();
for (const s of input.set) jar.setCookieSync(s.cookie, s.url, {ignoreError: true});
console.log(JSON.stringify({out: input.ask.map(u => jar.getCookieStringSync(u))}));
)";

// Makes two cookie headers comparable whatever the order of their cookies: "b=2; a=1" and "a=1;
// b=2" give the same list. An empty header gives an empty list, not a list with one empty string.
QStringList SortedCookies(const QString& AHeader)
{
  QStringList list = AHeader.split(QStringLiteral("; "), Qt::SkipEmptyParts);
  list.sort();
  return list;
}

// Each cookie arrives through a real response, and the same lines with the same URLs go to the
// peer. Then both are asked what they would send to six URLs.
TEST(HtmlLoadOracle, CookiesSentEqualToughCookie)
{
  TfvLoopbackServer server;
  ASSERT_TRUE(server.Running());
  // Secure cookies are left out: the cookie engine treats loopback hosts as a secure context
  // over http, as browsers do, and the peer does not (checked on its own below).
  const QStringList setCookies{
      "plain=1",
      "docs=2; Path=/docs",
      "gone=3; Max-Age=0",
      "later=5; Max-Age=3600; Path=/",
      "plain=6",
      "deep=7; Path=/docs/a",
      "old=8; Expires=Thu, 01 Jan 1970 00:00:01 GMT",
      "http=9; HttpOnly",
      "rel=10; Path=docs",
      "neg=11; Max-Age=-5",
      "future=12; Expires=Fri, 01 Jan 2100 00:00:00 GMT",
      "plain=13; Path=/docs",
      "ip=14; Domain=127.0.0.1",
      "foreign=15; Domain=example.org",
      "spaced = 16 ; Path = /docs ",
      "slash=17; Path=/docs/",
  };
  // Cookies of the other loopback name stay with it.
  const QStringList otherHostCookies{"other=20", "otherdom=21; Domain=localhost", "stolen=22; Domain=127.0.0.1"};
  // One loader serves the whole list, since later lines act on cookies set by earlier ones. All of
  // them come from /r, whose default path is "/", so plain=6 replaces plain=1. But plain=13 has
  // the path /docs and is a cookie of its own: a request below /docs carries both.
  THtmlBrowserResourceLoader loader(0, 0);
  QJsonArray set;
  for (const QString& c : setCookies + otherHostCookies) {
    // Encoding keeps the semicolons, spaces and equals signs of the cookie inside the h parameter:
    // "a=1; Path=/" becomes "a%3D1%3B%20Path%3D%2F". The result is plain ASCII, so reading it as
    // Latin-1 loses nothing.
    const QString query = "/r?body=x&h=Set-Cookie:" + QString::fromLatin1(QUrl::toPercentEncoding(c));
    const QString url = otherHostCookies.contains(c) ? server.OtherHostUrl(query) : server.Url(query);
    QByteArray bytes;
    QString finalUrl, mime;
    ASSERT_TRUE(loader.FetchBytes(url, bytes, finalUrl, mime, hbrkText));
    // The URL is kept with the cookie because the host and default path of a cookie come from it;
    // the peer would otherwise judge another case.
    set.append(QJsonObject{{"cookie", c}, {"url", url}});
  }
  // /docsx/echo checks that a cookie path matches whole segments: Path=/docs covers /docs/echo but
  // not /docsx/echo, although the text begins alike.
  const QStringList ask{server.Url("/echo"), server.Url("/docs/echo"), server.Url("/docs/a/echo"), server.Url("/docsx/echo"),
                       server.OtherHostUrl("/echo"), server.OtherHostUrl("/docs/echo")};
  const QJsonArray expected = Node(kCookieScript, QJsonObject{{"set", set}, {"ask", QJsonArray::fromStringList(ask)}}).toArray();
  ASSERT_EQ(expected.size(), ask.size());
  for (qsizetype i = 0; i < ask.size(); ++i) {
    SCOPED_TRACE(ask[i].toStdString());
    // What the request really carried, as the server saw it.
    TfvNetClient client;
    // The request is built by the loader but sent by a separate client, so the cookies the server
    // reports are those the loader put into it. A request without cookies has no such header and
    // reads as an empty string.
    const QByteArray body = client.Perform(loader.NewRequest(ask[i])).Body;
    const QString sent = QJsonDocument::fromJson(body).object()["headers"].toObject()["cookie"].toString();
    EXPECT_EQ(SortedCookies(sent), SortedCookies(expected[i].toString()));
    // The header computed without a request has to agree with the one on the wire.
    EXPECT_EQ(SortedCookies(loader.CookieHeaderFor(ask[i])), SortedCookies(expected[i].toString()));
  }
}

// The peer would judge loopback hosts differently, so fixed values are expected here. Nothing is
// fetched; the loader is just asked for the header it would send.
TEST(HtmlLoadOracle, SecureCookiesFollowTheEngineOnLoopback)
{
  THtmlBrowserResourceLoader loader(0, 0);
  TfvNetCookie c;
  c.Name = "s";
  c.Value = "1";
  c.Domain = "example.org";
  c.Path = "/";
  c.Secure = true;
  loader.CookieJar().Add(c);
  // The object is used again with another domain, which makes a second cookie and leaves the first
  // in the jar.
  c.Domain = "127.0.0.1";
  loader.CookieJar().Add(c);
  EXPECT_EQ(loader.CookieHeaderFor("http://example.org/"), "");
  EXPECT_EQ(loader.CookieHeaderFor("https://example.org/"), "s=1");
  EXPECT_EQ(loader.CookieHeaderFor("http://127.0.0.1/"), "s=1");
}

// A header that does not parse and one without a file name both give null, which reads as an empty
// string on the C++ side. When both forms are given the peer prefers filename*, so the fourth
// header below yields the decoded name and not fallback.pdf.
const char* const kDispositionScript = R"(
const cd = require('content-disposition');
const input = JSON.parse(require('fs').readFileSync(0, 'utf8')).in;
console.log(JSON.stringify({out: input.map(h => {
  try { const f = cd.parse(h).parameters.filename; return f === undefined ? null : f; } catch (e) { return null; }
})}));
)";

TEST(HtmlLoadOracle, DispositionNamesStartFromContentDispositionParse)
{
  const QStringList headers{
      "attachment; filename=\"plain.pdf\"",
      "attachment; filename=token.pdf",
      "attachment; filename*=UTF-8''%E2%82%AC%20rates.pdf",
      "attachment; filename=\"fallback.pdf\"; filename*=UTF-8''%C3%A4rger.pdf",
      "attachment; filename=\"a \\\"quoted\\\" name.pdf\"",
      "attachment; filename=\"../../.bashrc\"",
      "attachment; filename=\"con.txt\"",
      "inline; filename=\"report.\"",
      "attachment; filename=\"..\"",
  };
  const QJsonArray peer = Node(kDispositionScript, QJsonArray::fromStringList(headers)).toArray();
  ASSERT_EQ(peer.size(), headers.size());
  for (qsizetype i = 0; i < headers.size(); ++i) {
    SCOPED_TRACE(headers[i].toStdString());
    QString ours;
    // Each header in the list carries a name, so a failed parse ends the test.
    ASSERT_TRUE(ContentDispositionFileName(headers[i], ours));
    EXPECT_EQ(ours, peer[i].toString());
    // Then the safe-name rules: never a path, never hidden, never reserved.
    const QString safe = ChooseDownloadFileName(ours, "from-url.bin");
    EXPECT_FALSE(safe.contains(u'/'));
    EXPECT_FALSE(safe.startsWith(u'.'));
    // A device name stays reserved on Windows whatever follows the first dot, so the part before
    // it is compared: "con.txt" gives CON.
    EXPECT_NE(safe.section(u'.', 0, 0).toUpper(), "CON");
  }
}

// A Content-Disposition served by the loopback server, downloaded: the parse against the peer's,
// then the placed name. Divergent rows are the safe-name rules refusing what the peer accepts.
struct TDownloadNameCase {
  // Also becomes the last part of the test's name, so it must be unique and made of ASCII letters,
  // digits or underscores.
  const char* Name;
  const char* Header;  // UTF-8; the server sends it as Latin-1 bytes
  // Speaks of the parsed name alone, before it is made fit for the disk. False demands a
  // difference, so a row fails too when the two parsers come to agree.
  bool PeerAgrees;
  const char* Expected;  // the saved file's name, UTF-8
};

// Expected is the name after all rules. In QuotedTraversal the last segment is ".bashrc", and its
// leading dot becomes "_". COM10 is kept because the reserved numbers have one digit. Where the
// header leaves no usable name, as in OnlyDots and BadUtf8Alone, the file is named after the last
// segment of the URL path, which is "r" here.
const TDownloadNameCase kDownloadNameCases[] = {
    {"QuotedTraversal", "attachment; filename=\"../../.bashrc\"", true, "_bashrc"},
    {"ExtendedTraversal", "attachment; filename*=UTF-8''..%2F..%2Fetc%2Fpasswd", true, "passwd"},
    // The peer refuses a backslash in a token; the name is still reduced to its last segment.
    {"BackslashToken", "attachment; filename=..\\..\\win.ini", false, "win.ini"},
    // An escaped backslash is a path separator to the safe-name rules.
    {"EscapesInQuotes", "attachment; filename=\"a\\\\b\\\".txt\"", true, "b_.txt"},
    {"ReservedDevice", "attachment; filename=\"NUL.txt\"", true, "_NUL.txt"},
    {"ReservedBare", "attachment; filename=com1", true, "_com1"},
    {"ReservedMultiDot", "attachment; filename=\"aux.tar.gz\"", true, "_aux.tar.gz"},
    {"NotReserved", "attachment; filename=\"COM10.txt\"", true, "COM10.txt"},
    {"BidiOverride", "attachment; filename*=UTF-8''invoice%E2%80%AEfdp.exe", true, "invoice_fdp.exe"},
    {"LineBreak", "attachment; filename*=UTF-8''a%0Ab.txt", true, "a_b.txt"},
    {"OnlyDots", "attachment; filename=\"...\"", true, "r"},
    // Malformed UTF-8 in the extended form: the peer keeps U+FFFD, we take the plain form.
    {"BadUtf8FallsBackToPlain", "attachment; filename*=UTF-8''%FF%FE.pdf; filename=\"plain.pdf\"", false, "plain.pdf"},
    {"BadUtf8Alone", "attachment; filename*=UTF-8''caf%E9.pdf", false, "r"},
    {"Latin1Charset", "attachment; filename*=ISO-8859-1''%A3.pdf; filename=\"pound.pdf\"", false, "pound.pdf"},
    // The same text parses alike, but on the wire its Latin-1 bytes are not UTF-8: each becomes
    // U+FFFD, never a raw byte on disk.
    {"RawLatin1Bytes", "attachment; filename=\"\xC3\xA9t\xC3\xA9.pdf\"", true, "\xEF\xBF\xBDt\xEF\xBF\xBD.pdf"},
};

class HtmlDownloadNameOracleTest : public TfvLoopbackSuiteOf<testing::TestWithParam<TDownloadNameCase>> {};

TEST_P(HtmlDownloadNameOracleTest, PlacedNameIsSafe)
{
  const TDownloadNameCase& c = GetParam();
  const QString header = QString::fromUtf8(c.Header);
  const QJsonArray peer = Node(kDispositionScript, QJsonArray{header}).toArray();
  ASSERT_EQ(peer.size(), 1);
  QString ours;
  // The result is not checked, because a row may have no acceptable name; ours is then compared as
  // it stands.
  ContentDispositionFileName(header, ours);
  if (c.PeerAgrees)
    EXPECT_EQ(ours, peer[0].toString());
  else
    EXPECT_NE(ours, peer[0].toString());

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(FServer->Running());
  THtmlBrowserResourceLoader loader(0, 0);
  THtmlBrowserDownloadResult r;
  // The header is percent-encoded whole, so its quotes, semicolons and own percent signs reach the
  // server as part of one query value.
  const QString url = FServer->Url("/r?body=payload&h=" + QString::fromLatin1(QUrl::toPercentEncoding("Content-Disposition:" + header)));
  // The target is a folder inside the temporary one, so a name that climbed one level up would
  // still land where the search below finds it.
  ASSERT_TRUE(loader.DownloadToDirectory(url, dir.filePath("dl"), r, 1000, "", {}));
  EXPECT_EQ(r.FileName, QString::fromUtf8(c.Expected));
  // Exactly one file, directly in the folder, nothing beside or above it.
  QStringList files;
  // The search starts above the target folder and includes hidden files and subfolders, so a stray
  // partial file or a second copy shows up as an extra entry.
  QDirIterator it(dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(dir.path()).relativeFilePath(it.next());
  EXPECT_EQ(files, QStringList{"dl/" + QString::fromUtf8(c.Expected)});
}

INSTANTIATE_TEST_SUITE_P(Load, HtmlDownloadNameOracleTest, testing::ValuesIn(kDownloadNameCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
