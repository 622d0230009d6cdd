// Image URL normal forms and the shared image tables: natural sizes, the bitmap cache's limits
// and eviction order, downscaling, retry deferral, thread snapshots, and 16 threads at once.

#include "html/scene/FvHtml.Scene.ImageCache.h"

#include <QColor>
#include <QPainter>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Runs a table of raw image URLs through NormalizeImageUrl, checks the URL predicates, and then
// drives the shared image tables through a fixture. Those tables are process-wide, so the fixture
// empties them before and after each test. Sizes, bitmaps, retry marks and the clock are all
// reached through free functions, and some calls are made while the test holds HtmlImageCacheLock.
// The last test stores, reads and trims from many threads and judges the limits and pixels after
// joining them.
struct TUrlCase {
  const char* Name;
  const char* Input;
  const char* Expected;
};

// Only a pair of quotes is taken off: a lone quote stays, while two quotes around nothing leave an
// empty string. The data URL loses its outer blanks and its line break, and nothing else.
const TUrlCase kUrls[] = {
    {"QuotedWithBlanks", "  \"http://a.example/x.png\"  ", "http://a.example/x.png"},
    {"SlashBackslash", "http:/\\host/x.png", "http://host/x.png"},
    {"BackslashSlash", "http:\\/host/x.png", "http:///host/x.png"},
    {"SchemeCaseKept", "HTTPS:host/x.png", "HTTPS://host/x.png"},
    {"ProtocolRelative", "//cdn.example/a.png", "https://cdn.example/a.png"},
    {"LineBreaksRemoved", "http://h/a\r\n.png\t", "http://h/a.png"},
    {"RelativeStays", "img/a.png", "img/a.png"},
    {"DataUrlUnchanged", " data:image/png;base64,AA\nBB ", "data:image/png;base64,AABB"},
    {"LoneQuote", "'", "'"},
    {"TwoQuotes", "\"\"", ""},
};

class ImageUrl : public testing::TestWithParam<TUrlCase> {};

TEST_P(ImageUrl, NormalForm) { EXPECT_EQ(NormalizeImageUrl(QString::fromLatin1(GetParam().Input)).toStdString(), GetParam().Expected); }

INSTANTIATE_TEST_SUITE_P(Scene, ImageUrl, testing::ValuesIn(kUrls),
                         [](const testing::TestParamInfo<TUrlCase>& I) { return std::string(I.param.Name); });

TEST(ImageUrlPredicates, SameRemoteMentions)
{
  // Case is ignored over the whole URL, the path included.
  EXPECT_TRUE(SameImageUrl(QStringLiteral("HTTP://H/A.png"), QStringLiteral("http://h/a.PNG")));
  EXPECT_TRUE(IsRemoteImageUrl(QStringLiteral(" //x/y")));
  EXPECT_FALSE(IsRemoteImageUrl(QStringLiteral("cid:abc")));
  EXPECT_TRUE(TextMentionsImageUrl(QStringLiteral("<img SRC=A.png>"), QStringLiteral("a.png")));
  // Blank text mentions no URL.
  EXPECT_FALSE(TextMentionsImageUrl(QStringLiteral("  "), QStringLiteral("a.png")));
}

class ImageTables : public testing::Test {
protected:
  void SetUp() override { ResetImageCacheForTests(); }
  void TearDown() override
  {
    // The retry test's clock refers to a local variable of its body, which is gone by the time
    // TearDown runs, so that clock has to be replaced here.
    SetImageCacheClock({});
    ResetImageCacheForTests();
  }
  // One opaque colour, so a scaled draw of the bitmap still gives exactly this colour; the thread
  // test relies on it.
  static QImage Bitmap(int AW, int AH)
  {
    QImage i(AW, AH, QImage::Format_ARGB32_Premultiplied);
    i.fill(QColor(10, 20, 30));
    return i;
  }
  static QString Url(int I) { return QStringLiteral("http://h/%1.png").arg(I); }
};

TEST_F(ImageTables, NaturalSizesChangeOnlyBeyondAHundredth)
{
  std::scoped_lock lock(HtmlImageCacheLock());
  bool changed = false;
  RegisterImageNaturalSize(QStringLiteral("a.png"), QSizeF(300, 200), changed);
  EXPECT_TRUE(changed);
  // The flag is still true from the first call, so the callee has to clear it as well as set it.
  // The width differs by 0.004, below a hundredth; 300.02 below is past it.
  RegisterImageNaturalSize(QStringLiteral("a.png"), QSizeF(300.004, 200), changed);
  EXPECT_FALSE(changed);
  RegisterImageNaturalSize(QStringLiteral("a.png"), QSizeF(300.02, 200), changed);
  EXPECT_TRUE(changed);
  // A size with a zero side is not stored, which the failed lookup of b.png confirms.
  RegisterImageNaturalSize(QStringLiteral("b.png"), QSizeF(0, 100), changed);
  EXPECT_FALSE(changed);
  QSizeF size;
  EXPECT_TRUE(TryGetImageNaturalSize(QStringLiteral(" a.png "), size));
  EXPECT_DOUBLE_EQ(size.width(), 300.02);
  EXPECT_FALSE(TryGetImageNaturalSize(QStringLiteral("b.png"), size));

  // Only a.png has a known size, so the stylesheet hint adds no entry to the snapshot.
  std::vector<THtmlBrowserPreloadHint> hints{{QStringLiteral("a.png"), hbpkImage, {}, {}},
                                             {QStringLiteral("s.css"), hbpkStylesheet, {}, {}}};
  THtmlImageNaturalSizes snapshot;
  EXPECT_EQ(CollectPreloadImageSizes(hints, false, snapshot), 2);
  EXPECT_EQ(snapshot.size(), 1);
}

TEST_F(ImageTables, ABuildReadsItsSnapshotOnly)
{
  {
    std::scoped_lock lock(HtmlImageCacheLock());
    bool changed = false;
    RegisterImageNaturalSize(QStringLiteral("known.png"), QSizeF(10, 10), changed);
  }
  const THtmlImageNaturalSizes empty;
  const THtmlViewportImageState viewport{true, 7, 3};
  QSizeF size;
  {
    // While the scope lives, this thread looks sizes up in the empty snapshot, so known.png is not
    // found although the shared table holds it. When the scope ends, the shared table and
    // generation apply again.
    THtmlThreadImageScope scope(&empty, true, 5, nullptr);
    EXPECT_FALSE(TryGetImageNaturalSize(QStringLiteral("known.png"), size));
    EXPECT_EQ(ThreadImageGeneration(), 5);
    // A viewport's own generation, 7, takes precedence over the 5 of the scope.
    EXPECT_EQ(CurrentImageGeneration(&viewport), 7);
  }
  EXPECT_TRUE(TryGetImageNaturalSize(QStringLiteral("known.png"), size));
  EXPECT_EQ(ThreadImageGeneration(), GlobalImageGeneration());
}

TEST_F(ImageTables, LeastRecentlyUsedGoesFirst)
{
  // One more than the 256 allowed, so storing number 256 drops number 0.
  for (int i = 0; i < 257; ++i) StoreDecodedImage(Url(i), Bitmap(4, 4), false);
  EXPECT_EQ(CachedBitmapCount(), 256);
  QImage b;
  EXPECT_FALSE(TryGetCachedBitmap(Url(0), b));
  EXPECT_TRUE(TryGetCachedBitmap(Url(1), b));  // now the most recent
  // Reading number 1 moved it to the recent end, so this store drops number 2 instead.
  StoreDecodedImage(Url(500), Bitmap(4, 4), false);
  EXPECT_TRUE(TryGetCachedBitmap(Url(1), b));
  EXPECT_FALSE(TryGetCachedBitmap(Url(2), b));
}

TEST_F(ImageTables, ByteLimitAfterDownscaling)
{
  // 4096 x 4096 becomes 2048 x 2048, 16 MiB: twelve fit in 192 MiB, the thirteenth pushes one out.
  for (int i = 0; i < 12; ++i) StoreDecodedImage(Url(i), Bitmap(4096, 4096), false);
  EXPECT_EQ(CachedBitmapCount(), 12);
  QImage b;
  // Number 11 is already the newest, so this read leaves number 0 as the next to go.
  ASSERT_TRUE(TryGetCachedBitmap(Url(11), b));
  EXPECT_EQ(b.size(), QSize(2048, 2048));
  QSizeF source;
  // The original size is found from the cached bitmap itself, although its pixels were reduced.
  EXPECT_TRUE(TryGetBitmapSourceSize(b, source));
  EXPECT_EQ(source, QSizeF(4096, 4096));
  StoreDecodedImage(Url(12), Bitmap(4096, 4096), false);
  EXPECT_EQ(CachedBitmapCount(), 12);
  EXPECT_FALSE(TryGetCachedBitmap(Url(0), b));
  EXPECT_LE(CachedBitmapBytes(), kHtmlBitmapCacheMaxBytes);
}

TEST_F(ImageTables, DownscaleSizes)
{
  // The longer side becomes 2048 and the other is rounded: 1000 * 2048 / 5000 = 409.6 gives 410,
  // and 2048 * 2048 / 2049 is just above 2047. A bitmap of exactly 2048 is left alone.
  for (const auto& [in, out] : {std::pair{QSize(5000, 1000), QSize(2048, 410)}, std::pair{QSize(2048, 2049), QSize(2047, 2048)},
                                std::pair{QSize(2048, 2048), QSize(2048, 2048)}}) {
    QImage i = Bitmap(in.width(), in.height());
    DownscaleLargeBitmap(i);
    EXPECT_EQ(i.size(), out);
  }
}

TEST_F(ImageTables, RetriesWaitFifteenSeconds)
{
  int64_t now = 1000;
  // The clock reads the variable by reference, so changing it below moves time without setting the
  // clock again.
  SetImageCacheClock([&now] { return now; });
  DeferImageRetry(QStringLiteral("k"));
  std::scoped_lock lock(HtmlImageCacheLock());
  EXPECT_TRUE(IsImageRetryDeferred(QStringLiteral("k")));
  // Deferred at 1000, the key is free again at exactly 16000: the end of the wait does not count
  // as waiting.
  now += 15000;
  EXPECT_FALSE(IsImageRetryDeferred(QStringLiteral("k")));
  // Back at 0 the old entry would still be running, so a false answer shows it is gone.
  now = 0;
  EXPECT_FALSE(IsImageRetryDeferred(QStringLiteral("k")));  // the expired entry was removed
}

TEST_F(ImageTables, SixteenThreadsStayWithinTheLimits)
{
  // 16 x 60 keys of up to 1024 x 1024 px (4 MiB): far more than 256 bitmaps and 192 MiB, so both
  // limits evict all the time while every thread draws the copies it was handed.
  std::atomic<int64_t> drawn{0};
  std::atomic<bool> overLimit{false}, wrong{false};  // a wrong pixel or size
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&, t] {
      QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
      for (int i = 0; i < 240; ++i) {
        // The side depends only on i % 60, so each key is stored with the same size all four
        // times. Every fifth is 1024 px, the others 68 to 180 px.
        const int side = (i % 5 == 0) ? 1024 : 64 + 4 * (i % 30);
        StoreDecodedImage(Url(t * 1000 + i % 60), Bitmap(side, side), (i % 7) == 0);
        // Each thread reads its own keys and those of two others. As 13 and 60 share no factor, i
        // * 13 % 60 visits all 60 keys in another order than they were stored. A miss is normal:
        // the key may be evicted or not stored yet.
        for (int other : {t, (t + 1) % 16, (t + 7) % 16}) {
          QImage b;
          if (!TryGetCachedBitmap(Url(other * 1000 + (i * 13) % 60), b)) continue;
          // Trimming after the copy was taken may drop its entry, and the copy must still draw
          // correctly.
          if ((i + other) % 3 == 0) {
            std::scoped_lock lock(HtmlImageCacheLock());
            TrimBitmapCache();
          }
          QSizeF source;
          if (TryGetBitmapSourceSize(b, source) && source.width() < b.width()) wrong = true;
          // Clearing the canvas keeps an earlier draw from hiding one that painted nothing.
          canvas.fill(Qt::transparent);
          QPainter painter(&canvas);
          painter.drawImage(QRectF(0, 0, 16, 16), b);
          painter.end();
          if (canvas.pixel(8, 8) != QColor(10, 20, 30).rgba()) wrong = true;
          ++drawn;
        }
        // Checked while other threads store, so the limits must hold during the run and not just
        // at its end.
        if (CachedBitmapCount() > kHtmlBitmapCacheMaxCount || CachedBitmapBytes() > kHtmlBitmapCacheMaxBytes) overLimit = true;
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_FALSE(overLimit);
  EXPECT_FALSE(wrong);
  // If every read had missed, no pixel would have been compared.
  EXPECT_GT(drawn.load(), 0);
  EXPECT_LE(CachedBitmapCount(), kHtmlBitmapCacheMaxCount);
  EXPECT_LE(CachedBitmapBytes(), kHtmlBitmapCacheMaxBytes);
  EXPECT_GT(CachedBitmapBytes(), kHtmlBitmapCacheMaxBytes / 2);  // the limits were really reached
}

}  // namespace
