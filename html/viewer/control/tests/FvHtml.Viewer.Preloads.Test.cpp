// The document preloads of a viewport against the loopback server: what is fetched, once per
// document, and completions that reach only the viewport and document they were started for.
#include "html/load/FvHtml.BrowserResources.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/images/FvHtml.Viewer.DocumentPreloads.h"
#include "platform/net/tests/FvNet.Loopback.h"

#include <QCoreApplication>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class PreloadsTest : public TfvLoopbackSuite {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(FServer->Running());
    ClearSceneCaches();
    SharedBrowserResourceLoader().ClearCache();
  }
  // Ends the preloads left running (a trickling answer) before the next test.
  void TearDown() override { StopDocumentPreloads(); }
  QString Url(const QString& AName, const QString& AType, const QString& AExtra = {}) const
  {
    return FServer->Url("/r?id=" + QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                        AName + "&type=" + AType + "&body=x&h=Cache-Control:max-age=600" + AExtra);
  }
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
  std::unique_ptr<THtmlViewerViewport> Make()
  {
    auto V = std::make_unique<THtmlViewerViewport>(nullptr, &Clock);
    V->resize(400, 300);
    V->SetAllowRemoteImages(Allow);
    return V;
  }
  static QString Page(const QString& AHead) { return "<html><head>" + AHead + "</head><body><p>Text</p></body></html>"; }
  // The preloads started so far have finished and their completions were delivered.
  static void Settle(int AFinished)
  {
    WaitForFinishedDocumentPreloads(AFinished);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  THtmlViewerManualClock Clock;
  bool Allow = false;  // remote content of the viewports Make builds
};

// Remote sheets and fonts of a mail track its reader as remote images do: while remote content is
// blocked nothing is fetched, and the preloads still complete.
TEST_F(PreloadsTest, HintsAreFetchedOnceAndRemoteOnesOnlyWhenAllowed)
{
  const QString sheet = Url("sheet", "text/css"), font = Url("font", "font/woff2"), image = Url("image", "image/png");
  const QString html = Page("<link rel=\"stylesheet\" href=\"" + sheet + "\"><link rel=\"preload\" as=\"font\" href=\"" + font +
                            "\"><link rel=\"preload\" as=\"image\" href=\"" + image +
                            "\"><link rel=\"preload\" as=\"image\" href=\"data:image/png;base64,AAAA\">");
  auto V = Make();
  const int before = FinishedDocumentPreloadCount();
  V->LoadHtml(html);
  ASSERT_EQ(V->DocumentPreloadHints().size(), 4u);
  EXPECT_TRUE(V->DocumentPreloadsQueued());
  EXPECT_FALSE(V->DocumentPreloadsCompleted());
  Settle(before + 1);
  EXPECT_FALSE(V->DocumentPreloadsQueued());
  EXPECT_TRUE(V->DocumentPreloadsCompleted());
  EXPECT_EQ(Hits(sheet), 0);
  EXPECT_EQ(Hits(font), 0);
  EXPECT_EQ(Hits(image), 0);
  // Once per document: another lifecycle run starts nothing.
  V->RunDocumentLifecycle(false);
  EXPECT_FALSE(V->DocumentPreloadsQueued());
  EXPECT_EQ(FinishedDocumentPreloadCount(), before + 1);

  V->SetAllowRemoteImages(true);
  V->LoadHtml(html + " ");
  Settle(before + 2);
  EXPECT_EQ(Hits(sheet), 1);
  EXPECT_EQ(Hits(font), 1);
  // Now allowed (the image workers may fetch it as well, at the same moment).
  EXPECT_GE(Hits(image), 1);
  // The warmed cache answers the layout's own fetch of the sheet.
  QString text;
  EXPECT_TRUE(SharedBrowserResourceLoader().FetchText(sheet, text, hbrkStylesheet));
  EXPECT_EQ(Hits(sheet), 1);
}

TEST_F(PreloadsTest, NoHintsOrCaptureModeStartNothing)
{
  auto V = Make();
  const int before = FinishedDocumentPreloadCount();
  V->LoadHtml(Page(""));
  EXPECT_TRUE(V->DocumentPreloadsCompleted());
  EXPECT_FALSE(V->DocumentPreloadsQueued());
  V->SetCaptureSnapshotMode(true);
  V->LoadHtml(Page("<link rel=\"stylesheet\" href=\"" + Url("sheet", "text/css") + "\">"));
  EXPECT_FALSE(V->DocumentPreloadsQueued());
  EXPECT_FALSE(V->DocumentPreloadsCompleted());
  EXPECT_EQ(FinishedDocumentPreloadCount(), before);
  EXPECT_EQ(Hits(Url("sheet", "text/css")), 0);
}

TEST_F(PreloadsTest, ACompletionReachesOnlyItsOwnViewportAndDocument)
{
  Allow = true;
  const int before = FinishedDocumentPreloadCount();
  const QString slow = Page("<link rel=\"stylesheet\" href=\"" + Url("slow", "text/css", "&delay_ms=200") + "\">");
  const QString endless = Page("<link rel=\"stylesheet\" href=\"" + FServer->Url("/trickle?id=endless") + "\">");
  // The next document of the same viewport: the old completion finds another generation.
  auto V = Make();
  V->LoadHtml(slow);
  V->LoadHtml(endless);
  Settle(before + 1);
  EXPECT_TRUE(V->DocumentPreloadsQueued());
  EXPECT_FALSE(V->DocumentPreloadsCompleted());
  // A viewport gone before its completion: a new one (perhaps at the same address, with the same
  // document generation) is left alone.
  auto Old = Make();
  Old->LoadHtml(slow + " ");
  const int32_t generation = Old->DocumentGeneration();
  Old.reset();
  auto New = Make();
  New->LoadHtml(endless + " ");
  EXPECT_EQ(New->DocumentGeneration(), generation);
  Settle(before + 2);
  EXPECT_TRUE(New->DocumentPreloadsQueued());
  EXPECT_FALSE(New->DocumentPreloadsCompleted());
}

// The next document, a cleared viewport or a destroyed one ends the preloads still running: what
// is left is not fetched, and the old completion never runs. The first hint trickles a byte a
// second: without the cancel the job would wait until the loader gave up on it, then fetch the
// second.
TEST_F(PreloadsTest, TheNextDocumentCancelsThePreloadsOfThePreviousOne)
{
  Allow = true;
  const QString endless =
      FServer->Url("/trickle?id=" + QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()));
  const auto Doc = [&](const QString& AName) {
    return Page("<link rel=\"stylesheet\" href=\"" + endless + "-" + AName + "\"><link rel=\"stylesheet\" href=\"" +
                Url(AName, "text/css") + "\">");
  };
  const std::function<void(THtmlViewerViewport&)> next[] = {
      [](THtmlViewerViewport& V) { V.LoadHtml(Page("<style>p{color:red}</style>")); },
      [](THtmlViewerViewport& V) { V.Clear(); },
      [](THtmlViewerViewport& V) { V.ShowLoading(QStringLiteral("...")); },
  };
  int finished = FinishedDocumentPreloadCount();
  int round = 0;
  for (const auto& step : next) {
    const QString name = QStringLiteral("round%1").arg(round++);
    auto V = Make();
    V->LoadHtml(Doc(name));
    ASSERT_TRUE(V->DocumentPreloadsQueued());
    step(*V);
    Settle(++finished);
    EXPECT_EQ(Hits(Url(name, "text/css")), 0) << name.toStdString();
    EXPECT_FALSE(V->DocumentPreloadsQueued()) << name.toStdString();
  }
  // A destroyed viewport: its job ends too, and a new viewport's flags stay as they are.
  auto Old = Make();
  Old->LoadHtml(Doc("gone"));
  Old.reset();
  auto New = Make();
  New->LoadHtml(Page("<link rel=\"stylesheet\" href=\"" + endless + "-new\">"));
  Settle(++finished);
  EXPECT_EQ(Hits(Url("gone", "text/css")), 0);
  EXPECT_TRUE(New->DocumentPreloadsQueued());
  EXPECT_FALSE(New->DocumentPreloadsCompleted());
}

}  // namespace
