// Remote images in the viewer against the loopback server: blocked until allowed, batches of
// LoadRemoteImages with their outcome, the back-off after a failure, the refresh of every live
// viewer and the disk cache serving a second run.
#include "html/load/FvHtml.BrowserResources.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/images/FvHtml.Viewer.PersistentImageCache.h"
#include "platform/net/tests/FvNet.Loopback.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// These tests drive real viewports against a loopback server and judge them from three sides: the
// outcomes the viewer reports, the bitmaps found in the cache, and the requests the server
// counted. The URL carries the whole answer, with the picture bytes as hex, so a case needs no
// fixture files. The fixture empties the shared caches before each test and supplies the image
// cache's clock, so tests start cold and can step time by hand. Completion callbacks append to one
// shared list, and tests pump loads and events until it is long enough. The last test runs the
// command-line program instead.
QString PngHex(int AWidth, int AHeight)
{
  QImage image(AWidth, AHeight, QImage::Format_ARGB32);
  image.fill(QColor(200, 30, 30));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(png.toHex());
}

class RemoteImagesTest : public TfvLoopbackSuite {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(FServer->Running());
    // These caches outlive a single test, so all are emptied here; a leftover picture would make
    // the hit counts and the blocked checks meaningless.
    ClearSceneCaches();
    ResetImageCacheForTests();
    SharedBrowserResourceLoader().ClearCache();
    SetImageCacheClock([this] { return FNow; });
  }
  // The clock's lambda captures this fixture, so it has to be replaced before the fixture is
  // destroyed.
  void TearDown() override
  {
    SetPersistentImageCacheFolder({});
    SetImageCacheClock({});
    ResetImageCacheForTests();
  }
  // A URL of the server unique to this test: AName picks the answer.
  QString Image(const QString& AName) const
  {
    // For parameterised tests the name includes the case, so "missing" in two batches gives two
    // URLs and their hits are counted apart.
    const QString id = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + AName;
    const QString png = "/r?type=image/png&id=" + id + "&hex=" + PngHex(24, 12);
    if (AName.startsWith("png")) return FServer->Url(png);
    if (AName.startsWith("slow")) return FServer->Url(png + "&delay_ms=300");
    // The target is percent-encoded because its own & signs would otherwise end the "to" parameter
    // early. The redirecting URL is what the page, the hit count and the cache lookup use.
    if (AName.startsWith("moved")) return FServer->Url("/go?id=" + id + "&to=" + QString::fromLatin1(QUrl::toPercentEncoding(png)));
    if (AName.startsWith("missing")) return FServer->Url("/r?status=404&type=image/png&id=" + id + "&body=no");
    return FServer->Url("/r?type=text/html&id=" + id + "&body=%3Cp%3Enot%20an%20image");  // "html"
  }
  // Asks the server how often it saw this path and query. The probe is a loader of its own, apart
  // from the shared one. An answer that is not a number reads as 0.
  int Hits(const QString& AUrl) const
  {
    const QUrl url(AUrl);
    QByteArray bytes;
    QString finalUrl, mime;
    THtmlBrowserResourceLoader probe(0, 0);
    probe.FetchBytes(FServer->Url("/hits?path=" + QString::fromLatin1(QUrl::toPercentEncoding(url.path() + "?" + url.query(QUrl::FullyEncoded)))),
                     bytes, finalUrl, mime, hbrkText);
    return bytes.toInt();
  }
  static QString Page(const QStringList& AUrls)
  {
    QString html = "<p>Bilder:</p>";
    for (const QString& url : AUrls) html += "<p><img src=\"" + url + "\"></p>";
    return html;
  }
  // Every viewport made here reports into the same Outcomes list, in order of completion, so with
  // several viewers the list doesn't tell which one reported.
  std::unique_ptr<THtmlViewerViewport> Make()
  {
    auto V = std::make_unique<THtmlViewerViewport>(nullptr, &Clock);
    V->resize(400, 300);
    V->OnRemoteImagesLoadComplete = [this](QObject*, bool AOk) { Outcomes.append(AOk); };
    return V;
  }
  // Runs loads and the UI thread's queue until the batches so far have ended.
  void WaitForOutcomes(int ACount)
  {
    // ACount is the total since the test began, not the number still to come: a second batch waits
    // for 2. There is no time limit, so ask only for outcomes that are due.
    while (Outcomes.size() < ACount) {
      WaitForImageLoadsIdle();
      QCoreApplication::processEvents();
    }
  }
  static bool Cached(const QString& AUrl)
  {
    QImage bitmap;
    // The width of 24 is that of the PNG which Image() puts in its URLs, so a bitmap of another
    // size doesn't count.
    return TryGetCachedBitmap(ImageCacheKey(AUrl), bitmap) && bitmap.width() == 24;
  }

  THtmlViewerManualClock Clock;
  int64_t FNow = 5000000;
  QList<bool> Outcomes;
};

struct TBatchCase {
  const char* Name;
  const char* Images;  // names for Image(), comma-separated
  bool Succeeded;
};

// A batch succeeds as soon as one of its images loads and fails when none does:
// "missing,png2,html" is true, "missing,html" is false.
const TBatchCase kBatches[] = {
    {"OnePng", "png", true},
    {"Redirected", "moved", true},
    {"Delayed", "slow", true},
    {"MissingAndNotAnImage", "missing,html", false},
    {"OneGoodIsEnough", "missing,png2,html", true},
};

class RemoteImageBatchTest : public RemoteImagesTest, public testing::WithParamInterface<TBatchCase> {};

TEST_P(RemoteImageBatchTest, BlockedUntilAskedThenOneOutcome)
{
  QStringList urls;
  for (const QString& name : QString::fromLatin1(GetParam().Images).split(u',')) urls << Image(name);
  auto V = Make();
  V->LoadHtml(Page(urls));
  // Loads and queued events are run to the end first, so that a wrongly started fetch would show
  // up in the hits below.
  WaitForImageLoadsIdle();
  QCoreApplication::processEvents();
  for (const QString& url : urls) {
    EXPECT_EQ(Hits(url), 0) << "fetched while blocked: " << url.toStdString();
    EXPECT_FALSE(Cached(url));
  }
  V->LoadRemoteImages();
  EXPECT_TRUE(V->AllowRemoteImages());
  // The whole batch is expected; a quick answer (the 404) may already be in when this looks, and
  // each image is asked for once (the hits below).
  EXPECT_LE(V->RemoteImageLoadTracker().PendingCount(), urls.size());
  WaitForOutcomes(1);
  EXPECT_EQ(Outcomes, QList<bool>{GetParam().Succeeded});
  EXPECT_FALSE(V->RemoteImageLoadTracker().Active());
  for (const QString& url : urls) {
    // Read from the URL itself: the 404 and the HTML answer must leave no bitmap, while the
    // redirected URL contains neither mark and must be cached under its own address.
    const bool good = !url.contains("status=404") && !url.contains("text/html");
    EXPECT_EQ(Cached(url), good) << url.toStdString();
    EXPECT_EQ(Hits(url), 1) << url.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, RemoteImageBatchTest, testing::ValuesIn(kBatches),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(RemoteImagesTest, FailuresBackOffFifteenSeconds)
{
  const QString url = Image("missing");
  auto V = Make();
  V->LoadHtml(Page({url}));
  V->LoadRemoteImages();
  WaitForOutcomes(1);
  // Backed off: the batch fails at once, without a request.
  V->LoadRemoteImages();
  EXPECT_EQ(Outcomes, (QList<bool>{false, false}));
  EXPECT_EQ(Hits(url), 1);
  // The failure was recorded at 5000000, so at 5014999 the URL is still held back and the third
  // outcome arrives without waiting.
  FNow += 14999;
  V->LoadRemoteImages();
  EXPECT_EQ(Outcomes.size(), 3);
  EXPECT_EQ(Hits(url), 1);
  // At 5015000, exactly 15000 after the failure, a request goes out again; its outcome has to be
  // waited for and the hits rise to 2.
  FNow += 1;
  V->LoadRemoteImages();
  WaitForOutcomes(4);
  EXPECT_EQ(Outcomes, (QList<bool>{false, false, false, false}));
  EXPECT_EQ(Hits(url), 2);
}

TEST_F(RemoteImagesTest, ALoadedImageRefreshesEveryViewerShowingIt)
{
  const QString url = Image("png");
  auto A = Make();
  auto B = Make();
  auto C = Make();
  // B may show remote images but never asks for a batch, so the single outcome is A's. C shows no
  // image and is the control.
  B->SetAllowRemoteImages(true);
  B->LoadHtml(Page({url}));
  C->LoadHtml("<p>Ohne Bild</p>");
  A->LoadHtml(Page({url}));
  EXPECT_FALSE(B->PendingImageLayoutRefresh());
  A->LoadRemoteImages();
  WaitForOutcomes(1);
  EXPECT_EQ(Outcomes, QList<bool>{true});
  // Its natural size lays out again every viewer showing the image.
  EXPECT_TRUE(A->PendingImageLayoutRefresh());
  EXPECT_TRUE(B->PendingImageLayoutRefresh());
  EXPECT_FALSE(C->PendingImageLayoutRefresh());
}

TEST_F(RemoteImagesTest, CancelEndsTheBatchSilently)
{
  auto V = Make();
  V->LoadHtml(Page({Image("slow")}));
  V->LoadRemoteImages();
  // The answer is delayed by 300 ms, so the cancel comes while the load is under way. Waiting for
  // idle and pumping events then gives a late outcome its chance to appear.
  V->CancelRemoteImagesLoad();
  WaitForImageLoadsIdle();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Outcomes.isEmpty());
  // A document without remote images ends its batch at once.
  V->LoadHtml("<p>Nur Text</p>");
  V->LoadRemoteImages();
  EXPECT_EQ(Outcomes, QList<bool>{true});
}

TEST_F(RemoteImagesTest, WithADiskCacheTheSecondRunNeedsNoNetwork)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SetPersistentImageCacheFolder(dir.filePath("images"));
  const QString url = Image("png");
  {
    auto V = Make();
    V->LoadHtml(Page({url}));
    V->LoadRemoteImages();
    WaitForOutcomes(1);
  }
  // The document's preloads may have fetched it too; the second run adds nothing.
  const int hits = Hits(url);
  EXPECT_GE(hits, 1);
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("images/" + PersistentImageCacheKey(ImageCacheKey(url)) + ".data")));
  // A new run: nothing in memory.
  ResetImageCacheForTests();
  SharedBrowserResourceLoader().ClearCache();
  ClearSceneCaches();
  auto V = Make();
  V->LoadHtml(Page({url}));
  V->LoadRemoteImages();
  WaitForOutcomes(2);
  EXPECT_EQ(Outcomes, (QList<bool>{true, true}));
  EXPECT_TRUE(Cached(url));
  EXPECT_EQ(Hits(url), hits);
}

// The developer command: remote images only when asked, and a second run from the disk cache.
TEST_F(RemoteImagesTest, RenderCommandServesTheSecondRunFromItsDiskCache)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString url = Image("png");
  QFile page(dir.filePath("page.html"));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write(("<p>Bild:</p><p><img src=\"" + url + "\"></p>").toUtf8());
  page.close();
  // Each call is a separate process, so two runs share nothing but the cache folder passed to
  // them. Both pictures are brought to one pixel format before they are compared.
  const auto render = [&](const QStringList& AOptions, const QString& AOut) {
    QProcess p;
    p.start(QStringLiteral(FV_BINARY_DIR "/fvhtml"), QStringList{"render"} + AOptions +
                                                      QStringList{"--width", "200", page.fileName(), dir.filePath(AOut)});
    EXPECT_TRUE(p.waitForFinished(-1));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QImage(dir.filePath(AOut)).convertToFormat(QImage::Format_ARGB32);
  };
  const QImage blocked = render({}, "blocked.png");
  EXPECT_EQ(Hits(url), 0);
  const QStringList cached{"--remote-images", "--image-cache", dir.filePath("cache")};
  const QImage first = render(cached, "first.png");
  const int hits = Hits(url);
  EXPECT_GE(hits, 1);
  const QImage second = render(cached, "second.png");
  EXPECT_EQ(Hits(url), hits);
  // Two null images compare equal, so a failed read must be ruled out before the comparison.
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first, second);
  // Shows that the picture was really drawn; two runs that both left it out would also be equal.
  EXPECT_NE(first, blocked);
}

}  // namespace
