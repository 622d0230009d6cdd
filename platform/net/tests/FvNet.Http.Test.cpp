/*
 * Runs the HTTP client against a loopback server that is started once per suite, and checks
 * bodies, redirects, cookies, cancelling and size limits. Client and cookie jar are new for each
 * test, while the server is reached through the static FServer. Get is the short way in, with the
 * jar attached; tests that need a callback, a method or a body fill a TfvNetRequest themselves and
 * run without a jar. The last group fetches the same URL with the curl program and with the
 * client, then compares final URL, status and body.
 */
#include "platform/net/FvNet.Http.h"

#include "platform/net/tests/FvNet.Loopback.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Repeats the byte values 0 to 255, so Pattern(300) ends with 299 % 256 = 43. A lost or doubled
// piece of a body changes the length or the sequence.
QByteArray Pattern(int64_t AN)
{
  QByteArray b;
  for (int64_t i = 0; i < AN; ++i) b.append(char(i % 256));
  return b;
}

class FvNetHttpTest : public TfvLoopbackSuite {
protected:
  // A fatal failure here makes GoogleTest skip the test body, so no request goes to port 0 when
  // the server never reported its port.
  void SetUp() override { ASSERT_TRUE(Server.Running()); }
  // ACap 0 sets no limit: the 70000-byte case passes with it. Cookies from an earlier call in the
  // same test are sent again because the jar outlives the call.
  TfvNetResponse Get(const QString& APath, int64_t ACap = 0)
  {
    TfvNetRequest r;
    r.Url = Server.Url(APath);
    r.MaxResponseBytes = ACap;
    r.Cookies = &Jar;
    return Client.Perform(r);
  }
  // Bound when the fixture object is built; GoogleTest does that after SetUpTestSuite, so FServer
  // is already set.
  TfvLoopbackServer& Server = *FServer;
  TfvNetClient Client;
  TfvNetCookieJar Jar;
};

struct TBodyCase {
  const char* Name;
  const char* Path;
  int64_t Cap;
  int64_t Bytes;  // expected body length; -1 when the cap stops it
};

// The cap is inclusive: 1000 bytes pass a cap of 1000, 1001 do not. A chunked body has no
// announced length, so there the excess shows only while reading.
const TBodyCase kBodyCases[] = {
    {"Plain", "/r?n=5000", 0, 5000},
    {"Chunked", "/r?n=70000&chunked=1", 0, 70000},
    {"AtCap", "/r?n=1000", 1000, 1000},
    {"AnnouncedOverCap", "/r?n=1001", 1000, -1},
    {"ChunkedOverCap", "/r?n=5000&chunked=1", 1000, -1},
    {"Endless", "/endless", 1 << 20, -1},
    {"Empty204", "/r?status=204", 0, 0},
};

// FvNetHttpTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class FvNetBodyTest : public FvNetHttpTest, public testing::WithParamInterface<TBodyCase> {};

TEST_P(FvNetBodyTest, BodyAndCap)
{
  const TBodyCase& c = GetParam();
  const TfvNetResponse r = Get(QString::fromLatin1(c.Path), c.Cap);
  // Hitting the cap is a flagged response, not an exception.
  if (c.Bytes < 0) {
    EXPECT_TRUE(r.TooLarge);
    EXPECT_LE(r.BodyBytes, c.Cap);
    return;
  }
  EXPECT_FALSE(r.TooLarge);
  EXPECT_EQ(r.Body, Pattern(c.Bytes).left(r.Status == 204 ? 0 : c.Bytes));
}

INSTANTIATE_TEST_SUITE_P(Net, FvNetBodyTest, testing::ValuesIn(kBodyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(FvNetHttpTest, RelativeRedirectChainIsRecorded)
{
  const TfvNetResponse r = Get(QStringLiteral("/chain?n=3"));
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body, "end");
  // The hops run from n=3 over 2 and 1 to 0, which makes the three recorded redirects.
  EXPECT_EQ(r.FinalUrl, Server.Url(QStringLiteral("/chain?n=0")));
  EXPECT_EQ(r.RedirectChain.size(), 3);
}

TEST_F(FvNetHttpTest, TooManyRedirectsRaise)
{
  EXPECT_THROW(Get(QStringLiteral("/chain?n=100")), EfvNetError);
}

TEST_F(FvNetHttpTest, RedirectCanBeRefusedOrLeftUnfollowed)
{
  TfvNetRequest r;
  // %3F and %3D keep the target's own ? and = inside the value of the to parameter.
  r.Url = Server.Url(QStringLiteral("/go?to=/r%3Fbody%3Dx"));
  r.OnRedirect = [](const QString&, const QString&, long) { return false; };
  TfvNetResponse a = Client.Perform(r);
  EXPECT_EQ(a.Status, 302);
  // Cleared so that the second request is stopped by FollowRedirects alone.
  r.OnRedirect = {};
  r.FollowRedirects = false;
  a = Client.Perform(r);
  EXPECT_EQ(a.Status, 302);
  EXPECT_EQ(a.RedirectUrl, Server.Url(QStringLiteral("/r?body=x")));
}

TEST_F(FvNetHttpTest, RedirectToAnotherSchemeIsRefused)
{
  EXPECT_THROW(Get(QStringLiteral("/go?to=file:///etc/passwd")), EfvNetError);
}

TEST_F(FvNetHttpTest, GzipBodiesStayEncoded)
{
  // The cap counts the encoded bytes: 100000000 bytes unpacked would be far above 1048576, yet
  // TooLarge stays false. The two bytes checked below are the gzip signature.
  const TfvNetResponse r = Get(QStringLiteral("/gzip?n=100000000"), 1 << 20);
  EXPECT_FALSE(r.TooLarge);
  ASSERT_GE(r.Body.size(), 2);
  EXPECT_EQ(uchar(r.Body[0]), 0x1f);
  EXPECT_EQ(uchar(r.Body[1]), 0x8b);
  EXPECT_LT(r.Body.size(), 1 << 20);
}

TEST_F(FvNetHttpTest, PostSendsBodyAndSeeOtherTurnsIntoGet)
{
  TfvNetRequest r;
  r.Url = Server.Url(QStringLiteral("/echo"));
  r.Method = "post";
  r.Body = "a=1&b=2";
  r.Headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
  const QJsonObject echo = QJsonDocument::fromJson(Client.Perform(r).Body).object();
  EXPECT_EQ(echo["method"].toString(), "POST");
  EXPECT_EQ(echo["body"].toString(), "a=1&b=2");
  EXPECT_EQ(echo["headers"].toObject()["content-type"].toString(), "application/x-www-form-urlencoded");
  // The request is still a POST with a body; the 303 answer has to turn the next hop into a GET.
  r.Url = Server.Url(QStringLiteral("/go?code=303&to=/echo"));
  const QJsonObject after = QJsonDocument::fromJson(Client.Perform(r).Body).object();
  EXPECT_EQ(after["method"].toString(), "GET");
}

TEST_F(FvNetHttpTest, CookiesAreStoredSentAndListed)
{
  const TfvNetResponse set = Get(QStringLiteral("/cookies?n=3"));
  EXPECT_TRUE(set.SetCookies);
  EXPECT_EQ(Jar.List().size(), 3u);
  const QJsonObject echo = QJsonDocument::fromJson(Get(QStringLiteral("/echo")).Body).object();
  const QString sent = echo["headers"].toObject()["cookie"].toString();
  // The jar's own answer must equal the header the server received, including the order of the
  // cookies.
  EXPECT_EQ(Jar.CookieHeaderFor(Server.Url(QStringLiteral("/echo")), 0), sent);
  Jar.Clear();
  EXPECT_TRUE(Jar.List().empty());
}

TEST_F(FvNetHttpTest, AddedCookieGoesToMatchingHostsOnly)
{
  TfvNetCookie c;
  c.Name = QStringLiteral("k");
  c.Value = QStringLiteral("v");
  c.Domain = QStringLiteral("127.0.0.1");
  c.Path = QStringLiteral("/echo");
  c.Expires = 4102444800;  // 2100
  Jar.Add(c);
  // Host and path must both match: the next two checks change first the path, then the host.
  EXPECT_EQ(Jar.CookieHeaderFor(Server.Url(QStringLiteral("/echo")), 0), "k=v");
  EXPECT_EQ(Jar.CookieHeaderFor(Server.Url(QStringLiteral("/other")), 0), "");
  EXPECT_EQ(Jar.CookieHeaderFor(QStringLiteral("http://example.org/echo"), 0), "");
  const QJsonObject echo = QJsonDocument::fromJson(Get(QStringLiteral("/echo")).Body).object();
  EXPECT_EQ(echo["headers"].toObject()["cookie"].toString(), "k=v");
}

TEST_F(FvNetHttpTest, CancelQueryStopsTheTransfer)
{
  TfvNetRequest r;
  r.Url = Server.Url(QStringLiteral("/endless"));
  int asked = 0;
  // Answers false three times and true from the fourth call on. The body has no end and no cap is
  // set, so this query is what ends the transfer.
  r.ShouldCancel = [&] { return ++asked > 3; };
  const TfvNetResponse a = Client.Perform(r);
  EXPECT_TRUE(a.Cancelled);
}

TEST_F(FvNetHttpTest, HugeHeadersRaise)
{
  // Get passes no body cap here, so the refusal comes from a limit on the headers.
  EXPECT_THROW(Get(QStringLiteral("/bigheaders?kb=1024")), EfvNetError);
}

TEST_F(FvNetHttpTest, SinkReceivesTheBody)
{
  TfvNetRequest r;
  r.Url = Server.Url(QStringLiteral("/r?n=300000"));
  QByteArray got;
  // The body may arrive in pieces, hence the append; the announced length is that of the whole
  // body on each call.
  r.Sink = [&](const char* AData, int64_t ALength, int64_t AAnnounced) {
    EXPECT_EQ(AAnnounced, 300000);
    got.append(AData, ALength);
    return true;
  };
  const TfvNetResponse a = Client.Perform(r);
  EXPECT_TRUE(a.Body.isEmpty());
  EXPECT_EQ(got, Pattern(300000));
}

}  // namespace

namespace {

// Debian curl as the judge: same URL, same bytes, final URL and status.
struct TCurlCase {
  const char* Name;
  const char* Path;  // %1 stands for the port
};

const TCurlCase kCurlCases[] = {
    {"RelativeChain", "/chain?n=4"},
    {"CrossHost", "/go?to=http://localhost:%1/r%3Fbody%3Dcross"},
    {"Permanent", "/go?code=301&to=/r%3Fn%3D100"},
    {"Chunked", "/r?n=100000&chunked=1"},
    {"Gzip", "/gzip?n=5000"},
    {"NotFound", "/r?status=404&body=missing"},
    {"ServerError", "/r?status=500&body=broken"},
    {"NotModifiedWithoutValidator", "/r?status=304"},
};

class FvNetCurlTest : public FvNetHttpTest, public testing::WithParamInterface<TCurlCase> {};

TEST_P(FvNetCurlTest, SameAsCurl)
{
  const QString url = Server.Url(QString::fromLatin1(GetParam().Path).arg(Server.Port()));
  QTemporaryDir dir;
  const QString out = dir.filePath("body");
  QProcess curl;
  // curl follows redirects (-L) but is not asked to decompress, so the gzip case compares encoded
  // bytes on both sides. Standard output carries just the final URL and the status, as the body
  // goes to the file.
  curl.start("curl", {"-sL", "-o", out, "-w", "%{url_effective} %{http_code}", url});
  ASSERT_TRUE(curl.waitForFinished(60000));
  const QStringList expected = QString::fromUtf8(curl.readAllStandardOutput()).split(u' ');
  ASSERT_EQ(expected.size(), 2);
  QFile f(out);
  // A body file that cannot be opened counts as an empty body, which suits answers without one,
  // such as 304.
  const QByteArray curlBody = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  TfvNetRequest r;
  r.Url = url;
  const TfvNetResponse a = Client.Perform(r);
  // Compared as QUrl, so that a mere difference in spelling which QUrl evens out does not fail the
  // test.
  EXPECT_EQ(QUrl(a.FinalUrl), QUrl(expected[0]));
  EXPECT_EQ(QString::number(a.Status), expected[1]);
  EXPECT_EQ(a.Body, curlBody);
}

INSTANTIATE_TEST_SUITE_P(Net, FvNetCurlTest, testing::ValuesIn(kCurlCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
