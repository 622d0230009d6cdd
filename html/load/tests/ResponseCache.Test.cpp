/*
 * Checks how response headers become cache metadata and how the loader's in-memory cache behaves.
 * Two tables drive the parsing of HTTP dates and the freshness rules; single tests then cover
 * merging of headers, eviction, size limits, cache keys and the Vary signature. No request is
 * sent: headers are built by hand, and the freshness cases run on a fixed clock, so their expected
 * times are exact.
 */
#include "html/load/FvHtml.BrowserResources.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Milliseconds since the epoch, too large for 32 bits.
constexpr int64_t kT = 1700000000000;  // the injected clock
constexpr int64_t kS = 1000;

// The status is fixed at 200 here; a case that needs another one sets it on the cache entry
// instead.
TfvNetResponse Response(std::initializer_list<std::pair<const char*, const char*>> AHeaders)
{
  TfvNetResponse r;
  r.Status = 200;
  for (const auto& [n, v] : AHeaders) r.Headers.append(qMakePair(QByteArray(n), QByteArray(v)));
  return r;
}

int64_t Utc(int AY, int AM, int AD, int AH, int AMi, int AS)
{
  return QDateTime(QDate(AY, AM, AD), QTime(AH, AMi, AS), Qt::UTC).toMSecsSinceEpoch();
}

struct TDateCase {
  const char* Name;
  const char* Text;
  // Only two-digit years depend on it: 94 read in 2043 would lie 51 years ahead as 2094 and so
  // becomes 1994, while in 2044 it lies exactly 50 years ahead and stays 2094.
  int CurrentYear;
  int64_t Expected;  // -1: fails
};

const TDateCase kDateCases[] = {
    {"Rfc1123", "Sun, 06 Nov 1994 08:49:37 GMT", 2026, Utc(1994, 11, 6, 8, 49, 37)},
    {"Asctime", "Sun Nov  6 08:49:37 1994", 2026, Utc(1994, 11, 6, 8, 49, 37)},
    {"Rfc850", "Sunday, 06-Nov-94 08:49:37 GMT", 2043, Utc(1994, 11, 6, 8, 49, 37)},
    {"Rfc850NextCentury", "Sunday, 06-Nov-94 08:49:37 GMT", 2044, Utc(2094, 11, 6, 8, 49, 37)},
    {"LowerCase", "sun, 06 nov 1994 08:49:37 gmt", 2026, Utc(1994, 11, 6, 8, 49, 37)},
    {"February31", "Sun, 31 Feb 1994 08:49:37 GMT", 2026, -1},
    {"Hour24", "Sun, 06 Nov 1994 24:00:00 GMT", 2026, -1},
    {"NoZone", "Sun, 06 Nov 1994 08:49:37", 2026, -1},
    {"Empty", "", 2026, -1},
};

class HtmlHttpDateTest : public testing::TestWithParam<TDateCase> {};

TEST_P(HtmlHttpDateTest, Parses)
{
  const TDateCase& c = GetParam();
  int64_t v = 0;
  const bool ok = ParseHttpDate(QString::fromLatin1(c.Text), v, c.CurrentYear);
  EXPECT_EQ(ok, c.Expected >= 0);
  // The output value is compared only after success; what a failed parse leaves in it is not part
  // of the contract tested here.
  if (ok) {
    EXPECT_EQ(v, c.Expected);
  }
}

// The case's name becomes part of the test's name, so googletest needs it unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Load, HtmlHttpDateTest, testing::ValuesIn(kDateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TFreshCase {
  const char* Name;
  // Copies of a case share the list's backing array, which lives as long as the static table; a
  // case built as a temporary would leave the list dangling.
  std::initializer_list<std::pair<const char*, const char*>> Headers;
  int32_t Status;
  bool Storable;
  bool MustRevalidate;
  int64_t FreshFor;  // ms after T, when MustRevalidate is false
};

// Worked values: max-age 60 with Age 100 is floored at 0 rather than going negative. Expires minus
// Date gives 60 s, but without a Date the Expires time itself is the limit, so FreshFor is
// negative there. With only Last-Modified, ten days before Date, a tenth of that span counts: one
// day. Storable and MustRevalidate are independent: "Vary: *" forbids storing yet still yields a
// fresh time.
const TFreshCase kFreshCases[] = {
    {"MaxAge", {{"Cache-Control", "max-age=60"}}, 200, true, false, 60 * kS},
    {"MaxAgeMinusAge", {{"Cache-Control", "max-age=60"}, {"Age", "100"}}, 200, true, false, 0},
    {"QuotedMaxAge", {{"Cache-Control", "max-age=\"30\""}}, 200, true, false, 30 * kS},
    {"HugeMaxAgeClamped", {{"Cache-Control", "max-age=99999999999"}}, 200, true, false, 315360000 * kS},
    {"NegativeMaxAgeFallsToExpires",
     {{"Cache-Control", "max-age=-1"}, {"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Expires", "Sun, 06 Nov 1994 08:50:37 GMT"}},
     200, true, false, 60 * kS},
    {"ExpiresWithoutDate", {{"Expires", "Sun, 06 Nov 1994 08:49:37 GMT"}}, 200, true, false, Utc(1994, 11, 6, 8, 49, 37) - kT},
    {"NoCache", {{"Cache-Control", "no-cache, max-age=60"}}, 200, true, true, 0},
    {"NoCacheWithFields", {{"Cache-Control", "no-cache=\"set-cookie\""}}, 200, true, true, 0},
    {"NoStore", {{"Cache-Control", "no-store"}}, 200, false, true, 0},
    {"VaryStar", {{"Cache-Control", "max-age=60"}, {"Vary", "Accept, *"}}, 200, false, false, 60 * kS},
    {"PragmaNoCache", {{"Pragma", "no-cache"}, {"Expires", "Sun, 06 Nov 2094 08:49:37 GMT"}}, 200, true, true, 0},
    {"PragmaIgnoredWithCacheControl", {{"Pragma", "no-cache"}, {"Cache-Control", "max-age=5"}}, 200, true, false, 5 * kS},
    {"LastModifiedHeuristic",
     {{"Date", "Wed, 16 Nov 1994 08:49:37 GMT"}, {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}}, 200, true, false,
     86400 * kS},
    {"LastModifiedStatus202",
     {{"Date", "Wed, 16 Nov 1994 08:49:37 GMT"}, {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}}, 202, true, true, 0},
    {"LastModifiedMustRevalidate",
     {{"Cache-Control", "must-revalidate"}, {"Date", "Wed, 16 Nov 1994 08:49:37 GMT"},
      {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}},
     200, true, true, 0},
    {"Nothing", {}, 200, true, true, 0},
};

class HtmlFreshnessTest : public testing::TestWithParam<TFreshCase> {};

TEST_P(HtmlFreshnessTest, Metadata)
{
  const TFreshCase& c = GetParam();
  THtmlBrowserResourceLoader loader(10, 1000);
  // Must come before the metadata update, which stamps StoredAtUtc from this clock.
  loader.SetClock([] { return kT; });
  THtmlBrowserBinaryResource e;
  // The heuristic from Last-Modified goes by the entry's status, not the response's: with 202 here
  // and 200 in the response the entry must be revalidated.
  e.StatusCode = c.Status;
  EXPECT_EQ(loader.UpdateCacheMetadata(e, Response(c.Headers), false, "a", ""), c.Storable);
  EXPECT_EQ(e.MustRevalidate, c.MustRevalidate);
  EXPECT_EQ(e.StoredAtUtc, kT);
  if (!c.MustRevalidate) {
    EXPECT_EQ(e.FreshUntilUtc, kT + c.FreshFor);
  }
}

INSTANTIATE_TEST_SUITE_P(Load, HtmlFreshnessTest, testing::ValuesIn(kFreshCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The third argument selects merging: when true, a header absent from the new response keeps its
// stored value, as the ETag does; when false, absent headers are cleared.
TEST(HtmlResponseCache, MergeKeepsMissingHeadersAndTakesNewOnes)
{
  THtmlBrowserResourceLoader loader(10, 1000);
  THtmlBrowserBinaryResource e;
  e.StatusCode = 200;
  loader.UpdateCacheMetadata(e, Response({{"ETag", "\"a\""}, {"Cache-Control", "no-cache"}}), false, "", "");
  loader.UpdateCacheMetadata(e, Response({{"Cache-Control", "max-age=9"}}), true, "", "");
  EXPECT_EQ(e.ETag, "\"a\"");
  EXPECT_EQ(e.CacheControl, "max-age=9");
  loader.UpdateCacheMetadata(e, Response({}), false, "", "");
  EXPECT_EQ(e.ETag, "");
}

TEST(HtmlResponseCache, EvictsLeastRecentlyUsed)
{
  THtmlBrowserResourceLoader loader(2, 1000);
  THtmlBrowserBinaryResource e;
  e.Bytes = "x";
  loader.StoreCachedResource("A", e);
  loader.StoreCachedResource("B", e);
  THtmlBrowserBinaryResource got;
  // This read counts as a use: it makes B the oldest entry, so storing C evicts B and not A.
  ASSERT_TRUE(loader.TryGetCachedResource("A", got));
  loader.StoreCachedResource("C", e);
  EXPECT_TRUE(loader.TryGetCachedResource("A", got));
  EXPECT_FALSE(loader.TryGetCachedResource("B", got));
  EXPECT_TRUE(loader.TryGetCachedResource("C", got));
  // Two bodies of one byte each; the keys do not count.
  EXPECT_EQ(loader.CacheByteCount(), 2);
}

TEST(HtmlResponseCache, OversizedEntryRemovesTheOldOne)
{
  THtmlBrowserResourceLoader loader(10, 4);
  THtmlBrowserBinaryResource e;
  e.Bytes = "abc";
  loader.StoreCachedResource("K", e);
  // Five bytes exceed the limit of four. The new body is not stored, and the old one under the
  // same key must go too, or a stale body would be served.
  e.Bytes = "abcde";
  loader.StoreCachedResource("K", e);
  THtmlBrowserBinaryResource got;
  EXPECT_FALSE(loader.TryGetCachedResource("K", got));
  EXPECT_EQ(loader.CacheByteCount(), 0);
}

TEST(HtmlResponseCache, NegativeLimitsSwitchCachingOff)
{
  THtmlBrowserResourceLoader loader(-1, -1);
  THtmlBrowserBinaryResource e;
  e.Bytes = "x";
  loader.StoreCachedResource("K", e);
  EXPECT_EQ(loader.CacheEntryCount(), 0);
}

TEST(HtmlResponseCache, KeysAndAcceptValues)
{
  // The URL is trimmed but keeps its case, the accept value is trimmed and lower-cased, and a
  // blank one leaves its part out. The kind appears as its enum number, so renumbering the enum
  // changes the keys.
  EXPECT_EQ(BrowserResourceCacheKey("  http://h/A.png \t", hbrkImage, "  IMAGE/PNG "), "http://h/A.png|kind=3|accept=image/png");
  EXPECT_EQ(BrowserResourceCacheKey("http://h/", hbrkImage, "  "), "http://h/|kind=3");
  EXPECT_EQ(BrowserResourceCacheKey("u", hbrkStylesheet, BrowserAcceptHeader(hbrkStylesheet)), "u|kind=1|accept=text/css,*/*;q=0.3");
}

TEST(HtmlResponseCache, VarySignatureFollowsTheCookieJar)
{
  THtmlBrowserResourceLoader loader(10, 1000);
  THtmlBrowserBinaryResource e;
  e.FinalUrl = "http://127.0.0.1/x";
  loader.UpdateCacheMetadata(e, Response({{"Vary", "Accept-Encoding, User-Agent, X-Other"}}), false, "a", "");
  EXPECT_TRUE(loader.CachedResourceVaryMatches(e, e.FinalUrl, "a"));
  // The signature is taken while the jar holds no cookie yet; adding one that applies to the URL
  // changes the Cookie value, and the stored entry no longer matches.
  loader.UpdateCacheMetadata(e, Response({{"Vary", "Cookie"}}), false, "a", loader.CookieHeaderFor(e.FinalUrl));
  EXPECT_TRUE(loader.CachedResourceVaryMatches(e, e.FinalUrl, "a"));
  TfvNetCookie c;
  c.Name = "s";
  c.Value = "1";
  c.Domain = "127.0.0.1";
  c.Path = "/";
  loader.CookieJar().Add(c);
  EXPECT_FALSE(loader.CachedResourceVaryMatches(e, e.FinalUrl, "a"));
  // Each name and value is preceded by its length, so the "=" inside "a=b" cannot be mistaken for
  // the separator.
  EXPECT_EQ(BuildVaryRequestSignature("Accept, Cookie", "t/x", "a=b"), "6:accept=3:t/x\n6:cookie=3:a=b\n");
}

}  // namespace
