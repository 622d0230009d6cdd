// The per-thread pool of compiled patterns and the log hook.

#include "html/dom/FvHtml.RegexPool.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(HtmlRegexPool, KeysAndRings)
{
  EXPECT_EQ(RegexPoolKey(QStringLiteral("a+"), roIgnoreCase), QStringLiteral("1|a+"));
  EXPECT_EQ(RegexPoolKey(QStringLiteral("a+"), roNotEmpty), QStringLiteral("64|a+"));
  const int Before = CachedRegExPoolCount();
  AcquireCachedRegEx(QStringLiteral("k[0-9]"), roIgnoreCase);
  AcquireCachedRegEx(QStringLiteral("k[0-9]"));
  EXPECT_EQ(CachedRegExPoolCount(), Before + 2);
  TRegExRing Ring(QStringLiteral("x"), roNone);
  const auto First = Ring.Take();
  for (int I = 1; I < kRegexRingSlots; ++I) EXPECT_NE(Ring.Take(), First);
  EXPECT_EQ(Ring.Take(), First);  // the seventh is the first again
}

TEST(HtmlRegexPool, BoundedLeastRecentlyUsed)
{
  std::thread([] {
    const auto Kept = AcquireCachedRegEx(QStringLiteral("kept"));
    for (int I = 0; I < kRegexPoolSize - 1; ++I) AcquireCachedRegEx(QStringLiteral("p%1").arg(I));
    EXPECT_EQ(CachedRegExPoolCount(), kRegexPoolSize);
    AcquireCachedRegEx(QStringLiteral("kept"));  // served from the pool, now most recent
    EXPECT_EQ(CachedRegExPoolCount(), kRegexPoolSize);
    AcquireCachedRegEx(QStringLiteral("new one"));  // forgets the least recently used (p0) only
    EXPECT_EQ(CachedRegExPoolCount(), kRegexPoolSize);
    const auto Again = AcquireCachedRegEx(QStringLiteral("kept"));
    EXPECT_TRUE(Again);
    // Kept instances stay valid after their ring is forgotten.
    for (int I = 0; I < 3 * kRegexPoolSize; ++I) AcquireCachedRegEx(QStringLiteral("q%1").arg(I));
    EXPECT_TRUE(Kept->Contains(u"is kept"));
  }).join();
}

TEST(HtmlRegexPool, Routines)
{
  EXPECT_TRUE(CachedRegExIsMatch(QStringLiteral("Width: 10px"), QStringLiteral("width"), roIgnoreCase));
  EXPECT_FALSE(CachedRegExIsMatch(QStringLiteral("Width"), QStringLiteral("width")));
  EXPECT_EQ(CachedRegExMatch(QStringLiteral("a12b"), QStringLiteral("[0-9]+")).Start, 1);
  EXPECT_EQ(CachedRegExMatch(QStringLiteral("ab"), QStringLiteral("[0-9]+")).Start, -1);
  EXPECT_EQ(CachedRegExMatches(QStringLiteral("1 22 333"), QStringLiteral("[0-9]+")).size(), 3u);
  EXPECT_EQ(CachedRegExReplace(QStringLiteral("width=10 height=20"), QStringLiteral("(\\w+)=(\\d+)"), QStringLiteral("$2:${1}$$")),
            QStringLiteral("10:width$ 20:height$"));
  EXPECT_EQ(CachedRegExReplace(QStringLiteral("<!-- x --><p>"), QStringLiteral("<!--.*?-->"), QString(), roSingleLine),
            QStringLiteral("<p>"));
  EXPECT_EQ(CachedRegExSplit(QStringLiteral("a, b,c"), QStringLiteral(",\\s*")), QStringList({"a", "b", "c"}));
  EXPECT_THROW(AcquireCachedRegEx(QStringLiteral("(")), EFvRegexError);
}

TEST(HtmlRegexPool, CatastrophicBacktrackingEndsAsNoMatch)
{
  const QString Input = QString(30, u'a') + u'!';
  EXPECT_FALSE(CachedRegExIsMatch(Input, QStringLiteral("^(a+)+$")));
  EXPECT_EQ(CachedRegExReplace(Input, QStringLiteral("^(a|aa)+$"), QStringLiteral("x")), Input);
}

TEST(HtmlLogHook, WritesOnlyWhenInstalledAndEnabled)
{
  QStringList Lines;
  ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("none"));
  SetComponentLogHook([&](const QString& C, const QString& T) { Lines << C + u':' + T; }, nullptr);
  ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("one"));
  SetComponentLogHook([&](const QString& C, const QString& T) { Lines << C + u':' + T; }, [] { return false; });
  ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("off"));
  SetComponentLogHook([&](const QString& C, const QString& T) { Lines << C + u':' + T; },
                      []() -> bool { throw std::runtime_error("x"); });
  ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("raises"));
  SetComponentLogHook(nullptr, nullptr);
  EXPECT_EQ(Lines, QStringList({QStringLiteral("MAILHTML:one")}));
}

}  // namespace
