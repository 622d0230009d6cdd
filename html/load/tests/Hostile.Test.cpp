// Hostile servers and crowds of requests: the caps, limits and refusals hold.

#include "html/load/FvHtml.Downloads.h"

#include "platform/net/tests/FvNet.Loopback.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Points resource loaders at the fixture's loopback server and makes it misbehave: 32 threads at
// once, a 100-step redirect chain, bodies that do not end, oversized headers, a gzip bomb. Checks
// run on what comes back (false, an exception, a byte count) and on what the loader holds
// afterwards. Tests that count clients or cache entries build their own loader, so no other test
// adds to the numbers. A failed assertion in SetUp skips the test body.
class HtmlHostileTest : public TfvLoopbackSuite {
protected:
  void SetUp() override { ASSERT_TRUE(FServer->Running()); }
};

TEST_F(HtmlHostileTest, ManyRequestsAtOnce)
{
  THtmlBrowserResourceLoader loader(256, 64 << 20);
  std::atomic<int> next{0}, ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 32; ++t)
    threads.emplace_back([&] {
      for (int i = next++; i < 1024; i = next++) {
        QByteArray bytes;
        QString finalUrl, mime;
        // The id fixes n, since 50 divides 300: i = 50 and i = 350 both give n=100, id=50. That
        // makes 300 distinct URLs, more than the 256 entries allowed.
        const QString url = FServer->Url(QStringLiteral("/r?n=%1&id=%2&type=image/png").arg(100 + i % 50).arg(i % 300));
        if (loader.FetchBytes(url, bytes, finalUrl, mime, hbrkImage) && bytes.size() == 100 + i % 50) ++ok;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 1024);
  EXPECT_LE(loader.IdleClientCount(), 16);
  EXPECT_LE(loader.CacheEntryCount(), 256);
}

TEST_F(HtmlHostileTest, OneSharedLoader)
{
  THtmlBrowserResourceLoader* seen[2] = {};
  std::thread a([&] { seen[0] = &SharedBrowserResourceLoader(); });
  std::thread b([&] { seen[1] = &SharedBrowserResourceLoader(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(HtmlHostileTest, HundredRedirectsEndWithTheClientsError)
{
  THtmlBrowserResourceLoader loader(10, 1000);
  QByteArray bytes;
  QString finalUrl, mime;
  EXPECT_THROW(loader.FetchBytes(FServer->Url("/chain?n=100"), bytes, finalUrl, mime, hbrkText), EfvNetError);
  EXPECT_EQ(loader.IdleClientCount(), 1);  // the client went back despite the error
}

TEST_F(HtmlHostileTest, EndlessTrickledAndHugeAnswersStop)
{
  THtmlBrowserResourceLoader loader(10, 1000);
  QByteArray bytes;
  QString finalUrl, mime;
  EXPECT_FALSE(loader.FetchBytes(FServer->Url("/endless"), bytes, finalUrl, mime, hbrkStylesheet));
  int asked = 0;
  // The query turns true on its fifth call.
  EXPECT_FALSE(loader.FetchBytes(FServer->Url("/trickle"), bytes, finalUrl, mime, hbrkText, {}, [&] { return ++asked > 4; }));
  EXPECT_THROW(loader.FetchBytes(FServer->Url("/bigheaders?kb=1024"), bytes, finalUrl, mime, hbrkText), EfvNetError);
  QTemporaryDir dir;
  THtmlBrowserNavigationResourceResult r;
  EXPECT_FALSE(loader.FetchNavigationOrDownload(FServer->Url("/endless"), dir.path(), r, 1 << 20, 4 << 20));
  // Hidden entries count too, so a leftover partial file fails the check.
  EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(HtmlHostileTest, GzipBombStaysCompressed)
{
  THtmlBrowserResourceLoader loader(10, 1 << 20);
  QByteArray bytes;
  QString finalUrl, mime;
  ASSERT_TRUE(loader.FetchBytes(FServer->Url("/gzip?n=200000000"), bytes, finalUrl, mime, hbrkText));
  // The 200,000,000 unpacked bytes could not fit under 1 MiB.
  EXPECT_LT(bytes.size(), 1 << 20);
}

}  // namespace
