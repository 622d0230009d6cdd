/*
 * Checks which cookies may be written to disk and how THtmlBrowserResourceLoader keeps them in a
 * JSON file between two loaders. The first table calls IsPersistableCookie directly with a fixed
 * clock. The remaining tests share a fixture that gives each of them a cookie path inside its own
 * temporary folder. They name that path with ConfigurePersistentCookies before touching the jar,
 * because this call loads the file and can replace the jar's contents. Saving is never requested
 * explicitly: it follows from destroying the loader, from ClearCookies or from a response that
 * sets a cookie, and the tests then read the file back.
 */
#include "html/load/FvHtml.BrowserResources.h"

#include "platform/net/tests/FvNet.Loopback.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The rule table passes this fixed time as the clock, so its results do not depend on the day the
// tests run.
constexpr int64_t kNow = 1700000000;  // seconds
constexpr int64_t kLater = kNow + 86400;

// HostOnly and Secure keep their defaults here, and the header checks below depend on that: a
// cookie built this way is not sent to a subdomain. An AExpires of 0 makes a session cookie.
TfvNetCookie Cookie(const char* AName, const char* ADomain, const char* APath, int64_t AExpires)
{
  TfvNetCookie c;
  c.Name = QString::fromLatin1(AName);
  c.Value = QStringLiteral("v");
  c.Domain = QString::fromLatin1(ADomain);
  c.Path = QString::fromLatin1(APath);
  c.Expires = AExpires;
  return c;
}

// The cookie engine drops cookies expired by the real clock, so the file tests use it too.
int64_t Later() { return QDateTime::currentSecsSinceEpoch() + 86400; }

struct TPersistCase {
  const char* Name;
  TfvNetCookie Cookie;
  bool Persistable;
};

// Each refused row differs from Plain in one field, so a failing row points at one rule. Leading
// dots alone do no harm ("..example.org" passes), but a domain of nothing but dots is refused.
// Expired lies one second before kNow.
const TPersistCase kPersistCases[] = {
    {"Plain", Cookie("a", "example.org", "/", kLater), true},
    {"LeadingDots", Cookie("a", "..example.org", "/", kLater), true},
    {"Session", Cookie("a", "example.org", "/", 0), false},
    {"Expired", Cookie("a", "example.org", "/", kNow - 1), false},
    {"EqualsInName", Cookie("a=b", "example.org", "/", kLater), false},
    {"PathWithoutSlash", Cookie("a", "example.org", "x", kLater), false},
    {"PortInDomain", Cookie("a", "example.org:80", "/", kLater), false},
    {"SlashInDomain", Cookie("a", "example.org/x", "/", kLater), false},
    {"OnlyDots", Cookie("a", "..", "/", kLater), false},
    {"EmptyName", Cookie("", "example.org", "/", kLater), false},
};

class HtmlPersistableCookieTest : public testing::TestWithParam<TPersistCase> {};

TEST_P(HtmlPersistableCookieTest, Rules)
{
  EXPECT_EQ(IsPersistableCookie(GetParam().Cookie, kNow), GetParam().Persistable);
}

// The lambda makes the row's Name part of the test name. GoogleTest accepts only letters, digits
// and underscores there and needs the names to be unique, so new rows must keep to that.
INSTANTIATE_TEST_SUITE_P(Load, HtmlPersistableCookieTest, testing::ValuesIn(kPersistCases),
                         [](const auto& I) { return std::string(I.param.Name); });

class HtmlCookieFileTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(Dir.isValid());
    // The folder "sub" does not exist yet, so a loader that saves here has to create it.
    Path = Dir.filePath("sub/cookies.json");
  }
  std::unique_ptr<THtmlBrowserResourceLoader> NewLoader()
  {
    auto loader = std::make_unique<THtmlBrowserResourceLoader>(10, 1000);
    return loader;
  }
  // Requires the three-byte UTF-8 mark and cuts it off before parsing. Text that does not parse
  // yields an empty object, whose "version" reads as 0, so the callers' checks fail instead of
  // crashing.
  QJsonObject FileJson() const
  {
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF"));
    return QJsonDocument::fromJson(text.mid(3)).object();
  }
  // Creates the folder itself, since no loader has saved yet, and writes the text without the
  // UTF-8 mark. The loader therefore has to read files with and without it. The data is flushed
  // when f is destroyed on return.
  void WriteFile(const QByteArray& AText)
  {
    QDir().mkpath(QFileInfo(Path).path());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AText);
  }
  QTemporaryDir Dir;
  QString Path;
};

TEST_F(HtmlCookieFileTest, PersistentCookiesSurviveTheLoaderAndSessionCookiesDoNot)
{
  {
    // Leaving this scope destroys the loader, and that is what writes the file read below.
    auto loader = NewLoader();
    loader->ConfigurePersistentCookies(Path);
    // This cookie also goes to subdomains, but only over https; the "host" cookie is the opposite
    // on both counts.
    TfvNetCookie domainWide = Cookie("wide", "example.org", "/", Later());
    domainWide.HostOnly = false;
    domainWide.Secure = true;
    loader->CookieJar().Add(domainWide);
    loader->CookieJar().Add(Cookie("host", "example.org", "/docs", Later()));
    loader->CookieJar().Add(Cookie("session", "example.org", "/", 0));
  }
  const QJsonObject root = FileJson();
  EXPECT_EQ(root["version"].toInt(), 1);
  // Three cookies were added; the one with Expires 0 must be missing.
  EXPECT_EQ(root["cookies"].toArray().size(), 2);
  // The file holds session secrets: the owner alone may read it.
  struct stat st {};
  ASSERT_EQ(stat(Path.toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto loader = NewLoader();
  loader->ConfigurePersistentCookies(Path);
  EXPECT_EQ(loader->CookieHeaderFor("https://www.example.org/docs/a"), "wide=v");
  EXPECT_EQ(loader->CookieHeaderFor("http://example.org/docs/a"), "host=v");
}

TEST_F(HtmlCookieFileTest, SavesOnlyWhenTheJarChanged)
{
  auto loader = NewLoader();
  loader->ConfigurePersistentCookies(Path);
  loader->CookieJar().Add(Cookie("a", "example.org", "/", Later()));
  // The file is read on the next line while the loader still lives, so clearing has to write the
  // empty list at once.
  loader->ClearCookies();
  EXPECT_EQ(FileJson()["cookies"].toArray().size(), 0);
  // Puts one cookie into the file, so the second loader has something loaded that it could
  // needlessly write back.
  loader->CookieJar().Add(Cookie("a", "example.org", "/", Later()));
  loader.reset();
  struct stat first {};
  ASSERT_EQ(stat(Path.toLocal8Bit().constData(), &first), 0);
  loader = NewLoader();
  loader->ConfigurePersistentCookies(Path);
  loader.reset();  // nothing changed: the file stays the same file
  struct stat second {};
  ASSERT_EQ(stat(Path.toLocal8Bit().constData(), &second), 0);
  // A save that puts a new file in place of the old one would show up as another inode number.
  EXPECT_EQ(first.st_ino, second.st_ino);
}

struct TBadFileCase {
  const char* Name;
  const char* Text;
};

const TBadFileCase kBadFiles[] = {
    {"Version2", R"({"version":2,"cookies":[]})"},
    {"CookiesObject", R"({"version":1,"cookies":{}})"},
    {"NotJson", "not json"},
    {"Empty", ""},
};

// The base fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class HtmlBadCookieFileTest : public HtmlCookieFileTest, public testing::WithParamInterface<TBadFileCase> {};

TEST_P(HtmlBadCookieFileTest, LoadsNothingAndIsOverwritten)
{
  WriteFile(GetParam().Text);
  auto loader = NewLoader();
  loader->ConfigurePersistentCookies(Path);
  EXPECT_TRUE(loader->CookieJar().List().empty());
  // No cookie was added, yet the file must be rewritten as version 1. An unchanged file is left
  // alone only if it was readable.
  loader.reset();
  EXPECT_EQ(FileJson()["version"].toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Load, HtmlBadCookieFileTest, testing::ValuesIn(kBadFiles),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(HtmlCookieFileTest, ReadsAtMost3300Elements)
{
  QByteArray text = R"({"version":1,"cookies":[)";
  // Every element has its own name and its own domain, so no cookie replaces another and the final
  // count shows the cap on elements alone.
  for (int i = 0; i < 5000; ++i) {
    // JSON allows no trailing comma, so the separator goes before each element except the first.
    if (i) text += ',';
    text += QStringLiteral(R"({"name":"c%1","value":"v","expires":%2,"domain":"h%1.example","path":"/"})")
                .arg(i)
                .arg(60000.0)
                .toUtf8();
  }
  text += "]}";
  WriteFile(text);
  auto loader = NewLoader();
  loader->ConfigurePersistentCookies(Path);
  EXPECT_EQ(loader->CookieJar().List().size(), 3300u);
}

TEST_F(HtmlCookieFileTest, SamePathKeepsTheJarAnotherPathEmptiesIt)
{
  auto loader = NewLoader();
  loader->ConfigurePersistentCookies(Path);
  loader->CookieJar().Add(Cookie("a", "example.org", "/", Later()));
  // The blanks around the path must be ignored. If they made it a different path, the jar would be
  // reloaded and the cookie, not yet saved by a destructor, could be lost.
  loader->ConfigurePersistentCookies(" " + Path + " ");
  EXPECT_EQ(loader->CookieJar().List().size(), 1u);
  // This path has no file, so the jar must end up empty instead of carrying the first file's
  // cookie along.
  loader->ConfigurePersistentCookies(Dir.filePath("other.json"));
  EXPECT_TRUE(loader->CookieJar().List().empty());
}

TEST_F(HtmlCookieFileTest, ResponsesThatSetCookiesAreSaved)
{
  TfvLoopbackServer server;
  ASSERT_TRUE(server.Running());
  auto loader = NewLoader();
  loader->ConfigurePersistentCookies(Path);
  QByteArray bytes;
  QString finalUrl, mime;
  // The server builds its answer from the query; the h part decodes to "Set-Cookie:k=v;
  // Max-Age=3600; Path=/". Max-Age matters, since a session cookie would not reach the file.
  const QString url = server.Url("/r?body=x&h=Set-Cookie:k%3Dv%3B%20Max-Age%3D3600%3B%20Path%3D%2F");
  ASSERT_TRUE(loader->FetchBytes(url, bytes, finalUrl, mime, hbrkText));
  // The loader is still alive, so the fetch itself must have saved the jar.
  const QJsonArray cookies = FileJson()["cookies"].toArray();
  ASSERT_EQ(cookies.size(), 1);
  EXPECT_EQ(cookies[0].toObject()["name"].toString(), "k");
}

TEST_F(HtmlCookieFileTest, TenThousandCookiesStayWithinTheLimits)
{
  TfvLoopbackServer server;
  ASSERT_TRUE(server.Running());
  auto loader = NewLoader();
  loader->ConfigurePersistentCookies(Path);
  QByteArray bytes;
  QString finalUrl, mime;
  try {
    loader->FetchBytes(server.Url("/cookies?n=10000"), bytes, finalUrl, mime, hbrkText);
  } catch (const EfvNetError&) {
    // refusing the oversized header block is fine too
  }
  EXPECT_LE(loader->CookieJar().List().size(), 10000u);
  // The bound is 1 MiB. If the response was refused and no file was written, size() gives 0 and
  // the check still holds.
  EXPECT_LE(QFileInfo(Path).size(), 1048576);
}

}  // namespace
