/*
 * Runs THtmlBrowserResourceLoader against a loopback server whose answers are set by the request
 * URL. The fixture holds one loader and the outputs of the latest fetch, and its hit counter asks
 * the server how often a path was requested; this is how the tests tell a cached answer from a new
 * request. The first half covers plain resource fetches: redirects, caching, size limits, local
 * files, refused schemes, encoding, cancelling and client reuse. The second half covers
 * navigation, where one response becomes either an HTML document or a file in the download folder.
 */
#include "html/load/FvHtml.Downloads.h"

#include "platform/net/tests/FvNet.Loopback.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class HtmlFetchTest : public TfvLoopbackSuite {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(FServer->Running());
    ASSERT_TRUE(Dir.isValid());
  }
  QString Url(const QString& APath) const { return FServer->Url(APath); }
  // Asks with a client of its own, so the loader's cache and client pool stay untouched. The path
  // is percent-encoded because it contains ? and & itself and would otherwise fall apart into
  // parameters of /hits. Query strings count as part of the path.
  int Hits(const QString& APathAndQuery)
  {
    TfvNetClient client;
    TfvNetRequest r;
    r.Url = Url("/hits?path=" + QString::fromLatin1(QUrl::toPercentEncoding(APathAndQuery)));
    return client.Perform(r).Body.toInt();
  }
  // Overwrites Bytes, FinalUrl and Mime on the fixture, so check them before the next call. ABase
  // is the address of the document that asks; it decides whether local files may be read.
  bool Fetch(const QString& AUrl, THtmlBrowserResourceKind AKind = hbrkText, const QString& ABase = {})
  {
    return Loader.FetchBytes(AUrl, Bytes, FinalUrl, Mime, AKind, {}, {}, ABase);
  }
  THtmlBrowserResourceLoader Loader{256, 64 << 20};
  QTemporaryDir Dir;
  QByteArray Bytes;
  QString FinalUrl;
  QString Mime;
};

TEST_F(HtmlFetchTest, BytesWithTypeAndFinalUrl)
{
  ASSERT_TRUE(Fetch(Url("/chain?n=2")));
  EXPECT_EQ(Bytes, "end");
  // The chain counts down, so n=2 takes two redirects, and the final URL must be the last one and
  // not the one asked for.
  EXPECT_EQ(FinalUrl, Url("/chain?n=0"));
  EXPECT_EQ(Mime, "text/plain");
  QString text, final;
  // The redirect leads to the same server under another host name. The target's own ? and = are
  // encoded so that they stay inside the "to" parameter.
  ASSERT_TRUE(Loader.FetchDocument(Url("/go?to=http://localhost:" + QString::number(FServer->Port()) + "/r%3Fbody%3Ddoc"), text, final));
  EXPECT_EQ(text, "doc");
  EXPECT_EQ(final, FServer->OtherHostUrl("/r?body=doc"));
}

TEST_F(HtmlFetchTest, FreshEntriesSendNoRequest)
{
  const QString path = "/r?body=fresh&h=Cache-Control:max-age=60";
  ASSERT_TRUE(Fetch(Url(path)));
  ASSERT_TRUE(Fetch(Url(path)));
  EXPECT_EQ(Bytes, "fresh");
  // Two fetches, one request: max-age=60 lets the second come from the cache. After ClearCache the
  // same fetch must reach the server again.
  EXPECT_EQ(Hits(path), 1);
  Loader.ClearCache();
  ASSERT_TRUE(Fetch(Url(path)));
  EXPECT_EQ(Hits(path), 2);
}

TEST_F(HtmlFetchTest, StaleEntriesAreRevalidatedWithTheirETag)
{
  // no-cache allows storing but demands a check with the server before each reuse. So both fetches
  // are counted, and the second must still deliver the full body, even if the server only confirms
  // the stored copy. The /lm path repeats this for an entry without relying on the tag.
  const QString path = "/etag?tag=rev1&cc=no-cache";
  ASSERT_TRUE(Fetch(Url(path)));
  ASSERT_TRUE(Fetch(Url(path)));
  EXPECT_EQ(Bytes, "body \"rev1\"");
  EXPECT_EQ(Hits(path), 2);
  const QString lm = "/lm?cc=no-cache";
  ASSERT_TRUE(Fetch(Url(lm)));
  ASSERT_TRUE(Fetch(Url(lm)));
  EXPECT_EQ(Bytes, "modified body");
}

TEST_F(HtmlFetchTest, FailureLeavesTheCachedEntry)
{
  const QString url = Url("/r?status=404");
  THtmlBrowserBinaryResource e;
  e.Bytes = "old";
  e.MustRevalidate = true;
  // The entry must sit under the very key the fetch builds from URL, kind and Accept header; under
  // another key it would never be involved. MustRevalidate above forces the request that then
  // fails with 404.
  const QString key = BrowserResourceCacheKey(url, hbrkText, BrowserAcceptHeader(hbrkText));
  Loader.StoreCachedResource(key, e);
  EXPECT_FALSE(Fetch(url));
  THtmlBrowserBinaryResource got;
  EXPECT_TRUE(Loader.TryGetCachedResource(key, got));
}

TEST_F(HtmlFetchTest, BodiesAreCappedPerKind)
{
  // The limit for this kind is 8 MiB inclusive: 8388608 bytes pass and one more fails. Images may
  // be larger, as the last line shows, yet an endless image still has to be stopped.
  EXPECT_TRUE(Fetch(Url("/r?n=8388608"), hbrkBinary));
  EXPECT_FALSE(Fetch(Url("/r?n=8388609"), hbrkBinary));
  EXPECT_FALSE(Fetch(Url("/endless"), hbrkImage));
  EXPECT_TRUE(Fetch(Url("/r?n=8388609"), hbrkImage));
}

TEST_F(HtmlFetchTest, LocalFilesOnlyForLocalDocuments)
{
  const QString path = Dir.filePath("a b.css");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("p{}");
  }
  const QString fileUrl = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  // A page from the web must not read local files, whether it names them by plain path or by file
  // URL. A local document may, and so may a fetch without any base, as used further down.
  EXPECT_FALSE(Fetch(path, hbrkStylesheet, "http://example.org/page.html"));
  EXPECT_FALSE(Fetch(fileUrl, hbrkStylesheet, "https://example.org/"));
  ASSERT_TRUE(Fetch(fileUrl, hbrkStylesheet, QUrl::fromLocalFile(Dir.filePath("index.html")).toString()));
  EXPECT_EQ(Bytes, "p{}");
  EXPECT_EQ(Mime, "text/css");
  EXPECT_EQ(FinalUrl, fileUrl);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("changed");
  }
  ASSERT_TRUE(Fetch(fileUrl, hbrkStylesheet));
  EXPECT_EQ(Bytes, "p{}");  // read once, then served from the cache
  EXPECT_FALSE(Fetch(Dir.filePath("missing.css"), hbrkStylesheet));
  // A file URL that names another host is refused and not read as a local path.
  EXPECT_FALSE(Fetch("file://otherhost/etc/passwd", hbrkText));
}

struct TRefusedCase {
  const char* Name;
  const char* Url;
  THtmlBrowserResourceKind Kind;
};

// The data URL is refused for its kind and not its scheme: the same scheme is accepted for images
// in the test further down.
const TRefusedCase kRefused[] = {
    {"Mailto", "mailto:a@b.c", hbrkText},     {"Javascript", "javascript:alert(1)", hbrkText},
    {"Cid", "cid:part1", hbrkImage},          {"About", "about:blank", hbrkDocument},
    {"DataForText", "data:,x", hbrkText},     {"Ftp", "ftp://127.0.0.1/x", hbrkText},
};

class HtmlFetchRefusedTest : public testing::TestWithParam<TRefusedCase> {};

TEST_P(HtmlFetchRefusedTest, Refused)
{
  THtmlBrowserResourceLoader loader(10, 1000);
  QByteArray bytes;
  QString finalUrl, mime;
  EXPECT_FALSE(loader.FetchBytes(QString::fromLatin1(GetParam().Url), bytes, finalUrl, mime, GetParam().Kind));
}

INSTANTIATE_TEST_SUITE_P(Load, HtmlFetchRefusedTest, testing::ValuesIn(kRefused),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(HtmlFetchTest, DataImagesAreDecodedHere)
{
  // Eight Base64 characters give the six bytes "GIF89a".
  ASSERT_TRUE(Fetch("data:image/gif;base64,R0lGODlh", hbrkImage));
  EXPECT_EQ(Bytes, "GIF89a");
  EXPECT_EQ(Mime, "image/gif");
}

TEST_F(HtmlFetchTest, TextMustBeUtf8)
{
  QString text;
  // The bytes E9 74 E9 are "été" in Latin-1. In UTF-8, E9 must be followed by continuation bytes
  // and 74 is none, so the text is rejected with an exception instead of being guessed or patched.
  EXPECT_THROW(Loader.FetchText(Url("/r?hex=e974e9"), text, hbrkText), EhtmlEncodingError);
  EXPECT_TRUE(Loader.FetchText(Url("/r?body=%C3%A9t%C3%A9"), text, hbrkText));
  EXPECT_EQ(text, "été");
}

TEST_F(HtmlFetchTest, CancelledFetchReturnsFalse)
{
  int asked = 0;
  // The callback returns true from its third call on, in the middle of the redirect chain. The
  // counter is not reset, so the next fetch goes on from there and is stopped once the count
  // passes 6.
  EXPECT_FALSE(Loader.FetchBytes(Url("/chain?n=4"), Bytes, FinalUrl, Mime, hbrkText, {}, [&] { return ++asked > 2; }));
  EXPECT_FALSE(Loader.FetchBytes(Url("/trickle"), Bytes, FinalUrl, Mime, hbrkText, {}, [&] { return ++asked > 6; }));
}

TEST_F(HtmlFetchTest, ClientsReturnToThePool)
{
  ASSERT_TRUE(Fetch(Url("/r?body=1")));
  EXPECT_EQ(Loader.IdleClientCount(), 1);
  std::vector<std::unique_ptr<TfvNetClient>> clients;
  // Holding all 17 clients at once empties the pool and forces new ones; releasing them hands
  // ownership back, and the pool keeps 16 and drops the last.
  for (int i = 0; i < 17; ++i) clients.push_back(Loader.AcquireHttpClient());
  for (auto& c : clients) Loader.ReleaseHttpClient(std::move(c));
  EXPECT_EQ(Loader.IdleClientCount(), 16);
}

// ---- Navigation ----

struct TNavCase {
  const char* Name;
  const char* Path;
  THtmlBrowserNavigationResourceKind Kind;
  bool Ok;
  const char* Contains;  // in Html, or the download's file name
};

// Text and JSON are escaped and wrapped in a pre element, so "a<b" shows up as "a&lt;b". Without a
// type, a doctype is recognised even behind a UTF-8 mark and a blank. An attachment is saved even
// if it is HTML. A 204 counts as success with nothing to show. An image is refused if its URL ends
// in .png, but saved under the path's last part, "r", if the URL gives no such hint.
const TNavCase kNavCases[] = {
    {"Html", "/r?type=text/html&body=%3Cp%3Ehi%3C/p%3E", hbnrkDocument, true, "<p>hi</p>"},
    {"PlainText", "/r?type=text/plain&body=a%3Cb", hbnrkDocument, true, "<pre style=\"white-space:pre-wrap;overflow-wrap:anywhere\">a&lt;b</pre>"},
    {"Json", "/r?type=application/json&body=%7B%22a%22:1%7D", hbnrkDocument, true, "{&quot;a&quot;:1}"},
    {"SniffedDoctype", "/r?type=&body=%EF%BB%BF%20%3C!DOCTYPE%20html%3E%3Cp%3Ex", hbnrkDocument, true, "<!DOCTYPE html><p>x"},
    {"AttachmentHtml", "/r?type=text/html&body=x&h=Content-Disposition:attachment%3B%20filename%3Dpage.html", hbnrkDownload, true, "page.html"},
    {"PngByUrl", "/r/picture.png?type=image/png&n=10", hbnrkNone, false, ""},
    {"Png", "/r?type=image/png&n=10", hbnrkDownload, true, "r"},
    {"NoContent", "/r?status=204", hbnrkNone, true, ""},
    {"NotFound", "/r?status=404&type=text/html&body=x", hbnrkNone, false, ""},
    {"DocumentTooLarge", "/r?type=text/html&n=2000", hbnrkNone, false, ""},
};

class HtmlNavigationTest : public HtmlFetchTest, public testing::WithParamInterface<TNavCase> {};

TEST_P(HtmlNavigationTest, Kinds)
{
  const TNavCase& c = GetParam();
  THtmlBrowserNavigationResourceResult r;
  // The last two numbers are separate limits, 1000 for documents and 100000 for downloads;
  // DocumentTooLarge breaks the first with 2000 bytes.
  const bool ok = Loader.FetchNavigationOrDownload(Url(QString::fromLatin1(c.Path)), Dir.path(), r, 1000, 100000);
  EXPECT_EQ(ok, c.Ok);
  EXPECT_EQ(r.Kind, c.Kind);
  if (c.Kind == hbnrkDocument) {
    EXPECT_TRUE(r.Html.contains(QString::fromUtf8(c.Contains))) << r.Html.toStdString();
  }
  if (c.Kind == hbnrkDownload) {
    EXPECT_EQ(r.Download.FileName, QString::fromLatin1(c.Contains));
    EXPECT_TRUE(QFileInfo::exists(r.Download.FullPath));
  }
  // Nothing but placed downloads stays in the folder.
  const QStringList left = QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(left.size(), c.Kind == hbnrkDownload ? 1 : 0) << left.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Load, HtmlNavigationTest, testing::ValuesIn(kNavCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(HtmlFetchTest, NavigationRefusesWithoutRequest)
{
  THtmlBrowserNavigationResourceResult r;
  // Each call breaks one precondition: the method, the scheme, a document limit of 0 and an empty
  // folder. All must be caught before anything is sent, which the hit count of 0 confirms.
  EXPECT_FALSE(Loader.FetchNavigationRequest(Url("/echo"), Dir.path(), "HEAD", "", {}, r, 1000, 1000));
  EXPECT_FALSE(Loader.FetchNavigationRequest("ftp://127.0.0.1/", Dir.path(), "GET", "", {}, r, 1000, 1000));
  EXPECT_FALSE(Loader.FetchNavigationRequest(Url("/echo"), Dir.path(), "GET", "", {}, r, 0, 1000));
  EXPECT_FALSE(Loader.FetchNavigationRequest(Url("/echo"), "", "GET", "", {}, r, 1000, 1000));
  EXPECT_EQ(Hits("/echo"), 0);
}

TEST_F(HtmlFetchTest, NavigationUsesTheCacheForGetOnly)
{
  THtmlBrowserNavigationResourceResult r;
  const QString fresh = "/r?type=text/html&body=cached&h=Cache-Control:max-age=60";
  ASSERT_TRUE(Loader.FetchNavigationOrDownload(Url(fresh), Dir.path(), r, 1000, 1000));
  ASSERT_TRUE(Loader.FetchNavigationOrDownload(Url(fresh), Dir.path(), r, 1000, 1000));
  EXPECT_EQ(r.Html, "cached");
  EXPECT_EQ(Hits(fresh), 1);
  const QString stale = "/etag?tag=nav&cc=no-cache&type=text/html";
  ASSERT_TRUE(Loader.FetchNavigationOrDownload(Url(stale), Dir.path(), r, 1000, 1000));
  ASSERT_TRUE(Loader.FetchNavigationOrDownload(Url(stale), Dir.path(), r, 1000, 1000));
  // The second visit only revalidates the stored page, but the caller must see status 200 and the
  // full HTML, as if it had been loaded anew.
  EXPECT_EQ(r.StatusCode, 200);
  EXPECT_EQ(r.Html, "body \"nav\"");
  EXPECT_EQ(Hits(stale), 2);
  const int before = Loader.CacheEntryCount();
  const QString post = "/r?type=text/html&body=posted&h=Cache-Control:max-age=60";
  // The response allows caching for 60 seconds, yet a POST may neither be answered from the cache
  // nor add to it: both requests arrive and the entry count stays the same.
  ASSERT_TRUE(Loader.FetchNavigationRequest(Url(post), Dir.path(), "POST", "text/plain", "x", r, 1000, 1000));
  ASSERT_TRUE(Loader.FetchNavigationRequest(Url(post), Dir.path(), "POST", "text/plain", "x", r, 1000, 1000));
  EXPECT_EQ(Hits(post), 2);
  EXPECT_EQ(Loader.CacheEntryCount(), before);
}

TEST_F(HtmlFetchTest, LargeDocumentsSpillIntoTheFolderAndLeaveNothing)
{
  THtmlBrowserNavigationResourceResult r;
  // The document limit of 1000 does not apply, because this type becomes a download and is
  // measured against 4000000.
  ASSERT_TRUE(Loader.FetchNavigationOrDownload(Url("/r?type=application/octet-stream&n=3000000"), Dir.path(), r, 1000, 4000000));
  EXPECT_EQ(r.Kind, hbnrkDownload);
  EXPECT_EQ(r.Download.Size, 3000000);
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
  // The spilled and placed bytes equal what Debian curl fetches from the same URL.
  QTemporaryDir curlDir;
  QProcess curl;
  // curl takes a redirect to the same resource, which -L makes it follow, so both sides end at the
  // same body.
  curl.start("curl", {"-sL", "-o", curlDir.filePath("body"), Url("/go?to=/r%3Ftype%3Dapplication/octet-stream%26n%3D3000000")});
  ASSERT_TRUE(curl.waitForFinished(60000));
  QFile ours(r.Download.FullPath), theirs(curlDir.filePath("body"));
  ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
  ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
  // EXPECT_EQ would print both bodies on a mismatch, 3000000 bytes each.
  EXPECT_TRUE(ours.readAll() == theirs.readAll());
}

}  // namespace
