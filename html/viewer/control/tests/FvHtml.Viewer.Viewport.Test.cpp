// The viewport's construction, geometry, content states, remote-image switches and painting
// into another canvas, and its scene against the developer command's road (`fvhtml scene`).
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.Json.h"
#include "html/scene/FvHtml.Scene.Lifecycle.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "platform/rtl/FvRtl.Json.h"
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Delivers the window-system and posted events (exposes, update requests) a show or an update
// left; no waiting.
void DeliverPaints()
{
  // One round may not be enough, because handling an event can post further ones, such as the
  // update request that follows a layout change. Four rounds let such chains run out, and the
  // fixed count keeps a widget that keeps posting from hanging the test.
  for (int I = 0; I < 4; ++I) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

class ViewportTest : public testing::Test {
protected:
  // The scene caches outlive a single viewport, so a scene left by an earlier test could answer a
  // load here. Clearing them first makes each test lay out its own document.
  void SetUp() override { ClearSceneCaches(); }
  std::unique_ptr<THtmlViewerViewport> Make(int AWidth, int AHeight)
  {
    // The viewport keeps a pointer to the fixture's clock. Tests hold the result in a local, which
    // is destroyed before the fixture and its clock.
    auto V = std::make_unique<THtmlViewerViewport>(nullptr, &Clock);
    V->resize(AWidth, AHeight);
    return V;
  }
  // Time stands still until a test calls Advance, so delayed work stays pending and can be
  // inspected before it runs.
  THtmlViewerManualClock Clock;
};

TEST_F(ViewportTest, NewViewportDefaults)
{
  THtmlViewerViewport V(nullptr, &Clock);
  EXPECT_FALSE(V.AllowRemoteImages());
  EXPECT_EQ(V.DocumentBackgroundColor(), 0xFFFFFFFFu);
  ASSERT_NE(V.Canvas(), nullptr);
  // 40 is the height of a canvas without a document; Clear() has to return to the same value.
  EXPECT_EQ(V.Canvas()->height(), 40);
  EXPECT_GE(V.Canvas()->width(), 120);
  EXPECT_EQ(V.GetDocumentHeight(), 40);
  EXPECT_EQ(V.Scene().LifecyclePhase, hdlpIdle);
  EXPECT_EQ(V.Scene().DocumentDirtyFlags, 0);
  EXPECT_EQ(V.DocumentGeneration(), 0);
  EXPECT_TRUE(THtmlViewerViewport::IsLiveViewport(&V));
  // The four timers exist and none runs.
  EXPECT_EQ(Clock.ActiveTimerCount(), 0);
}

TEST_F(ViewportTest, DocumentWidthIsControlWidthLessPaddingAtLeast120)
{
  struct TCase {
    int Width;
    float Expected;
  };
  // The default padding takes 24 off the width, and the result never goes below 120. So 500 gives
  // 476, 144 lands exactly on the limit, 100 would give 76 and is raised to 120, and an unsized
  // control is raised too.
  for (const TCase C : {TCase{500, 476}, TCase{144, 120}, TCase{100, 120}, TCase{0, 120}}) {
    auto V = Make(C.Width, 300);
    EXPECT_FLOAT_EQ(V->DocumentViewportWidth(), C.Expected) << C.Width;
  }
}

// The padding decides the document width, where the canvas sits and how far it scrolls.
struct TViewportPaddingCase {
  const char* Name;
  // Set is what the test passes in and Expected what ContentPadding() must report back; they
  // differ only where a side is negative.
  QMarginsF Set, Expected;
  // For a control 400 wide: 400 less the left and right padding, but at least 120.
  float DocumentWidth;
};
// Uneven leaves 400 - 10 - 30 = 360. NegativeIsZero treats the left -4 as 0 and leaves 400 - 8 =
// 392. In the last case the padding uses up the whole width, so the lower limit of 120 applies
// while the padding itself is kept unchanged.
const TViewportPaddingCase kViewportPaddingCases[] = {
    {"Zero", QMarginsF(0, 0, 0, 0), QMarginsF(0, 0, 0, 0), 400},
    {"Uneven", QMarginsF(10, 5, 30, 25), QMarginsF(10, 5, 30, 25), 360},
    {"NegativeIsZero", QMarginsF(-4, -1, 8, -9), QMarginsF(0, 0, 8, 0), 392},
    {"WiderThanTheControl", QMarginsF(200, 0, 200, 0), QMarginsF(200, 0, 200, 0), 120},
};
class ViewportPaddingTest : public testing::TestWithParam<TViewportPaddingCase> {};
TEST_P(ViewportPaddingTest, PlacesCanvasAndScrollRange)
{
  // Declared before the viewport so that it is destroyed after it; the viewport holds its address.
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(400, 200);
  V.SetCaptureSnapshotMode(true);
  V.SetContentPadding(GetParam().Set);
  EXPECT_EQ(V.ContentPadding(), GetParam().Expected);
  EXPECT_FLOAT_EQ(V.DocumentViewportWidth(), GetParam().DocumentWidth);
  QString Long;
  // Thirty paragraphs make the page much taller than the 200 pixel control. Without a real scroll
  // range the position 30 set below would be clamped and the checks after it would fail.
  for (int I = 0; I < 30; ++I) Long += QStringLiteral("<p>Zeile %1</p>").arg(I);
  V.LoadHtml(Long);
  const QMarginsF P = GetParam().Expected;
  EXPECT_EQ(V.Canvas()->pos(), QPoint(int(P.left()), int(P.top())));
  // Top and bottom padding scroll along with the page, so they count towards the range: in the
  // Uneven case the canvas height plus 30 less the visible height. A page that fits gives 0, not a
  // negative maximum.
  EXPECT_EQ(V.verticalScrollBar()->maximum(),
            std::max(0, V.Canvas()->height() + int(P.top() + P.bottom()) - V.viewport()->height()));
  V.SetScrollPositionY(30);
  // Scrolling moves the canvas widget up by the full amount from its padded place. With a top
  // padding of 5 it goes from y 5 to y -25.
  EXPECT_EQ(V.Canvas()->pos(), QPoint(int(P.left()), int(P.top()) - 30));
  // The visible rectangle in document coordinates starts above the canvas by the top padding.
  EXPECT_FLOAT_EQ(float(V.PaintVisibleRect(0).top()), 30 - float(P.top()));
}
INSTANTIATE_TEST_SUITE_P(Viewer, ViewportPaddingTest, testing::ValuesIn(kViewportPaddingCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(ViewportTest, EditableCanvasFillsTheVisibleAreaReadOnlyMayBeOnePixel)
{
  auto V = Make(400, 300);
  V->show();
  // The visible area less the default padding above and below, 24 together. It must exceed 1, or
  // the read-only and the editable answers below could not be told apart.
  const float Visible = float(V->viewport()->height()) - 24;
  ASSERT_GT(Visible, 1);
  // A read-only page without content still gets one pixel of height, never zero.
  EXPECT_FLOAT_EQ(V->EditableContentHeight(0), 1);
  V->SetEditable(true);
  EXPECT_FLOAT_EQ(V->EditableContentHeight(0), Visible);
  // The visible area is only a minimum: content taller than it keeps its own height.
  EXPECT_FLOAT_EQ(V->EditableContentHeight(Visible + 50), Visible + 50);
  EXPECT_GE(V->GetDocumentHeight(), Visible);
}

// Never shown (an offscreen render, a second viewport built to compare): the canvas of a short
// editable page fills the area the control was resized to, as it does once shown.
TEST_F(ViewportTest, HiddenEditableCanvasFillsTheAreaItWasResizedTo)
{
  // Qt holds back the resize event of a hidden widget until it is shown, so the inner viewport
  // widget could still have its initial size when the document is laid out. Comparing with a shown
  // twin of the same size proves that the hidden one does not depend on that event.
  auto Hidden = Make(424, 300);
  Hidden->SetEditable(true);
  Hidden->LoadHtml("<p>Kurz</p>");
  auto Shown = Make(424, 300);
  Shown->show();
  Shown->SetEditable(true);
  Shown->LoadHtml("<p>Kurz</p>");
  EXPECT_LE(Hidden->viewport()->height(), 300);
  EXPECT_EQ(Hidden->viewport()->height(), Shown->viewport()->height());
  EXPECT_FLOAT_EQ(Hidden->GetDocumentHeight(), Shown->GetDocumentHeight());
}

TEST_F(ViewportTest, ContentStatesCountGenerationsAndSizeTheCanvas)
{
  auto V = Make(400, 300);
  V->LoadHtml(QStringLiteral("<p>Hallo Welt</p>"));
  // LoadHtml, ShowLoading and Clear each raise the generation by one, whether or not a document
  // results: 1, 2 and 3 in this test.
  EXPECT_EQ(V->DocumentGeneration(), 1);
  EXPECT_EQ(V->Scene().LifecyclePhase, hdlpComplete);
  EXPECT_FALSE(V->Scene().Items.isEmpty());
  // The load was laid out inside the call, which is why the phase and the items can be checked
  // without advancing the clock.
  EXPECT_TRUE(V->LastLoadTrace().endsWith(QStringLiteral("deferred=False"))) << V->LastLoadTrace().toStdString();

  V->ShowLoading(QStringLiteral("Bitte warten"));
  EXPECT_EQ(V->DocumentGeneration(), 2);
  EXPECT_EQ(V->LoadingText(), QStringLiteral("Bitte warten"));
  // The loading state drops the previous document altogether instead of drawing over it. Its
  // canvas is 80 high, against 40 for the cleared state below.
  EXPECT_TRUE(V->Scene().Html.isEmpty());
  EXPECT_TRUE(V->Scene().Items.isEmpty());
  EXPECT_EQ(V->GetDocumentHeight(), 80);

  V->Clear();
  EXPECT_EQ(V->DocumentGeneration(), 3);
  EXPECT_TRUE(V->LoadingText().isEmpty());
  EXPECT_EQ(V->GetDocumentHeight(), 40);
  EXPECT_EQ(V->Scene().LifecyclePhase, hdlpIdle);
}

TEST_F(ViewportTest, DocumentBackgroundComesFromThePage)
{
  auto V = Make(400, 300);
  V->LoadHtml(QStringLiteral("<body bgcolor=\"#336699\"><p>x</p></body>"));
  // Colours are ARGB with full alpha, so #336699 becomes 0xFF336699. Clear() must go back to
  // white, or the old page's colour would stay behind the next content.
  EXPECT_EQ(V->DocumentBackgroundColor(), 0xFF336699u);
  V->Clear();
  EXPECT_EQ(V->DocumentBackgroundColor(), 0xFFFFFFFFu);
}

TEST_F(ViewportTest, LoadRemoteImagesCompletesAtOnceWithoutRemoteImages)
{
  auto V = Make(400, 300);
  int Calls = 0;
  bool Success = false;
  V->OnRemoteImagesLoadComplete = [&](QObject* ASender, bool AOk) {
    EXPECT_EQ(ASender, V.get());
    ++Calls;
    Success = AOk;
  };
  V->LoadRemoteImages();  // empty document: nothing
  EXPECT_EQ(Calls, 0);
  EXPECT_FALSE(V->AllowRemoteImages());

  V->LoadHtml(QStringLiteral("<p>Nur Text</p>"));
  // With no remote image to wait for, the callback runs before the call returns and reports
  // success; the clock is never advanced here.
  V->LoadRemoteImages();
  EXPECT_EQ(Calls, 1);
  EXPECT_TRUE(Success);
  EXPECT_TRUE(V->AllowRemoteImages());
  // Blocking relays the document out at once.
  V->SetAllowRemoteImages(false);
  EXPECT_FALSE(V->AllowRemoteImages());
  EXPECT_EQ(V->Scene().LifecyclePhase, hdlpComplete);
  // The scene key records whether remote images are allowed, and the scene cache is looked up by
  // that key. A blocked layout must therefore not carry the marker of an allowed one.
  EXPECT_FALSE(V->LastSceneKey().contains(QStringLiteral("|1|img=")));
}

TEST_F(ViewportTest, AllowingRemoteImagesRelaysOutOnTheImageTimer)
{
  auto V = Make(400, 300);
  V->LoadHtml(QStringLiteral("<p>Text mit Bild</p>"));
  // Kept to show that allowing images changes nothing at first: the old scene stays until the
  // timer has fired and the warm-up has finished. Blocking, in contrast, takes effect within the
  // call.
  const QString Blocked = V->LastSceneKey();
  V->SetAllowRemoteImages(true);
  EXPECT_TRUE(V->PendingImageLayoutRefresh());
  EXPECT_EQ(V->LastSceneKey(), Blocked);
  Clock.Advance(kHtmlViewerImageRefreshMs);
  // The tick started the warm-up; its completion lays the document out.
  EXPECT_TRUE(V->ImageSceneWarmRunning());
  EXPECT_TRUE(V->SettleImageSceneWarm());
  EXPECT_FALSE(V->PendingImageLayoutRefresh());
  EXPECT_NE(V->LastSceneKey(), Blocked);
  EXPECT_TRUE(V->LastSceneKey().contains(QStringLiteral("|1|img=")));
}

// The document point (0, scroll) lands at the destination's top left; nothing outside it.
TEST_F(ViewportTest, PaintSceneToCanvasMapsTheScrollPositionToTheDestination)
{
  auto V = Make(300, 200);
  V->show();
  // Red covers document rows 0 to 299 and blue rows 300 to 899. Scrolling to 300 puts the colour
  // change exactly at the top edge of the destination, so a small offset in the mapping shows as
  // red.
  V->LoadHtml(QStringLiteral("<body style=\"margin:0\"><div style=\"height:300px;background:#ff0000\"></div>"
                             "<div style=\"height:600px;background:#0000ff\"></div></body>"));
  ASSERT_GT(V->GetDocumentHeight(), 800);
  V->SetScrollPositionY(300);
  ASSERT_EQ(V->ScrollPositionY(), 300);
  QImage Image(400, 300, QImage::Format_ARGB32_Premultiplied);
  // Starting from transparent lets an alpha of 0 prove that a pixel was never painted.
  Image.fill(Qt::transparent);
  {
    QPainter P(&Image);
    V->PaintSceneToCanvas(&P, QRectF(100, 50, 200, 100));
    // A null painter must be accepted and ignored.
    V->PaintSceneToCanvas(nullptr, QRectF(0, 0, 10, 10));
  }
  // Row 52 is two rows into the destination and shows document row 302, which is blue. If the 12
  // pixels of top padding were counted in, it would be row 290 and red. The three probes after it
  // lie just above, left of and below the destination.
  EXPECT_EQ(QColor(Image.pixel(110, 52)), QColor(0, 0, 255));
  EXPECT_EQ(qAlpha(Image.pixel(110, 48)), 0);
  EXPECT_EQ(qAlpha(Image.pixel(90, 60)), 0);
  EXPECT_EQ(qAlpha(Image.pixel(110, 151)), 0);
}

TEST_F(ViewportTest, RenderDocumentImagePaintsTheWholeDocument)
{
  auto V = Make(224, 200);
  V->LoadHtml(QStringLiteral("<body style=\"margin:0\"><div style=\"height:500px;background:#00ff00\"></div>"
                             "<div style=\"height:500px;background:#ff00ff\"></div></body>"));
  const QImage Image = V->RenderDocumentImage();
  ASSERT_FALSE(Image.isNull());
  // As wide as the document: the control less its padding and the scroll bar's strip.
  EXPECT_GT(V->ScrollBarStrip(), 0);
  // The control is 224 wide and the padding takes 24, which leaves 200 before the scroll bar's
  // strip comes off.
  EXPECT_EQ(Image.width(), 200 - V->ScrollBarStrip());
  EXPECT_GE(Image.height(), 1000);
  EXPECT_EQ(QColor(Image.pixel(100, 10)), QColor(0, 255, 0));
  EXPECT_EQ(QColor(Image.pixel(100, 990)), QColor(255, 0, 255));
  // With this argument the same document yields a null image, not a cropped or smaller one, so
  // callers have to test for null.
  EXPECT_TRUE(V->RenderDocumentImage(1000).isNull());
}

// Bands stitched together are the whole image pixel for pixel, wherever the band edges fall:
// through text, table cells, shadows, layer bitmaps with opacity, filters and clips. Rotated
// edges are rasterised from coordinates moved by the band's top, so float rounding may shift
// their coverage by a few steps.
TEST_F(ViewportTest, RenderDocumentBandsStitchToTheWholeImage)
{
  struct TPage {
    const char* Name;
    QString Html;
    // Zero demands identical pixels; only the pages with rotated content are given 4.
    int Tolerance = 0;  // largest difference per channel
  };
  const auto Fixture = [](const char* AName) {
    return QString::fromUtf8(FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/fixtures/%1.html")
                                                .arg(QString::fromLatin1(AName))));
  };
  const TPage kPages[] = {
      {"help-text", Fixture("help-text")},
      {"help-table", Fixture("help-table")},
      {"help-images", Fixture("help-images")},
      {"help-transforms", Fixture("help-transforms"), 4},
      {"stack-filters", Fixture("stack-filters")},
      {"stack-clip-radius", Fixture("stack-clip-radius")},
      {"stack-zindex", Fixture("stack-zindex")},
      {"tall-layer-and-shadows",
       QStringLiteral("<body style='margin:8px'><div style='opacity:0.6;background:#36c;height:700px;color:#fff'>"
                      "<p>oben</p><p style='margin-top:600px'>unten</p></div>"
                      "<div style='margin:30px;height:50px;box-shadow:0 0 24px #000;border-radius:12px'>Schatten</div>"
                      "<div style='transform:rotate(8deg);background:#c63;height:90px;width:300px'>gedreht</div>"
                      "</body>"),
       4},
      {"text-and-shadows",
       QStringLiteral("<body><h1>Titel</h1><p>Absatz mit <b>fett</b> und <i>kursiv</i>.</p>"
                      "<div style='margin:30px;height:50px;box-shadow:0 4px 20px #000;border-radius:12px'>"
                      "Schatten</div><table border=1><tr><td>eins</td><td>zwei</td></tr>"
                      "<tr><td>drei</td><td>vier</td></tr></table></body>")},
  };
  // One row per band puts an edge at every row, 7 and 64 cut through text and boxes at changing
  // places, and 100000 covers the page in a single band. A page of 150 rows in bands of 64 would
  // arrive as 64, 64 and 22.
  const int kBandRows[] = {1, 7, 64, 100000};
  for (const TPage& Page : kPages) {
    // An empty page would stitch together without any difference and pass without testing
    // anything.
    ASSERT_FALSE(Page.Html.isEmpty()) << Page.Name;
    ClearSceneCaches();
    auto V = Make(800, 600);
    V->LoadHtml(Page.Html);
    // Images have to be settled before the reference is rendered; one arriving later could change
    // the layout between the whole image and the bands.
    V->SettleDocumentImages(16);
    V->SetCaptureSnapshotMode(true);
    const QImage Whole = V->RenderDocumentImage();
    ASSERT_FALSE(Whole.isNull()) << Page.Name;
    for (const int Rows : kBandRows) {
      QImage Stitched(Whole.size(), Whole.format());
      // A new QImage holds undefined pixels. Filled with zero, rows that no band delivers show up
      // as differences.
      Stitched.fill(0);
      int Next = 0;
      bool Ordered = true;
      const bool Done = V->RenderDocumentBands(Rows, [&](const QImage& ABand, int ATop) {
        // Bands must come from top to bottom without gap or overlap, with only the last one
        // shorter. Returning false at the first violation ends the rendering and also keeps the
        // row copy below from running with a band that does not fit the stitched image.
        Ordered = Ordered && ATop == Next && ABand.width() == Whole.width() &&
                  ABand.height() == std::min(Rows, Whole.height() - ATop) && ABand.format() == Whole.format();
        if (!Ordered) return false;
        for (int Y = 0; Y < ABand.height(); ++Y)
          std::memcpy(Stitched.scanLine(ATop + Y), ABand.constScanLine(Y), size_t(ABand.bytesPerLine()));
        Next = ATop + ABand.height();
        return true;
      });
      EXPECT_TRUE(Done && Ordered) << Page.Name << " rows " << Rows;
      // The order check only looks at where each band starts. This one proves that the last band
      // reached the bottom of the page.
      EXPECT_EQ(Next, Whole.height()) << Page.Name << " rows " << Rows;
      // -1 means that no pixel differed. The first differing row goes into the failure message,
      // where it can be compared with the band edges.
      int FirstY = -1, Largest = 0;
      for (int Y = 0; Y < Whole.height(); ++Y)
        for (int X = 0; X < Whole.width(); ++X) {
          const QRgb A = Stitched.pixel(X, Y), B = Whole.pixel(X, Y);
          if (A == B) continue;
          if (FirstY < 0) FirstY = Y;
          Largest = std::max({Largest, std::abs(qRed(A) - qRed(B)), std::abs(qGreen(A) - qGreen(B)),
                              std::abs(qBlue(A) - qBlue(B)), std::abs(qAlpha(A) - qAlpha(B))});
        }
      EXPECT_LE(Largest, Page.Tolerance) << Page.Name << " rows " << Rows << ": first differing row " << FirstY;
    }
  }
}

TEST_F(ViewportTest, RenderDocumentBandsStopsWhenTheSinkSaysSo)
{
  auto V = Make(224, 200);
  V->LoadHtml(QStringLiteral("<body style=\"margin:0\"><div style=\"height:1000px;background:#0f0\"></div></body>"));
  int Calls = 0;
  // The sink agrees to the first two bands and refuses the third. A page of 1000 rows would need
  // at least ten bands, so a count of exactly 3 shows that none follows the refusal and that the
  // refusal becomes the result.
  EXPECT_FALSE(V->RenderDocumentBands(100, [&](const QImage&, int) { return ++Calls < 3; }));
  EXPECT_EQ(Calls, 3);
  // A band height of 0 could never get through the page; the call returns false even though the
  // sink would accept everything.
  EXPECT_FALSE(V->RenderDocumentBands(0, [](const QImage&, int) { return true; }));
}

// Reading the items while building the paint structures and painting must not detach them from
// the cached scene: a detach copies every item, a second scene's worth of memory on a large page.
TEST_F(ViewportTest, PaintingKeepsTheItemsSharedWithTheCachedScene)
{
  auto V = Make(324, 200);
  QString Html = QStringLiteral("<body>");
  for (int I = 0; I < 40; ++I) Html += QStringLiteral("<p>Absatz %1 mit etwas Text.</p>").arg(I);
  V->LoadHtml(Html);
  ASSERT_FALSE(V->RenderDocumentImage().isNull());
  const THtmlSceneCacheEntryRef Cached = FindDocumentScene(V->LastSceneKey(), false);
  ASSERT_TRUE(Cached);
  // Two empty lists would count as shared, so the check below needs real items.
  ASSERT_FALSE(V->Scene().Items.isEmpty());
  // QList is implicitly shared and copies itself on the first non-const access, even one that only
  // reads. A plain loop or index on a non-const list in the paint code is enough to make this
  // fail.
  EXPECT_TRUE(V->Scene().Items.isSharedWith(Cached->Items));
}

// Only a viewport that shows a document and is on screen repaints, each once.
TEST_F(ViewportTest, RepaintLiveViewersSkipsEmptyHiddenAndUnshownViewports)
{
  auto Shown = Make(300, 200);
  auto Empty = Make(300, 200);
  // Declared before its child viewport so that the child is destroyed first. In the other order
  // the parent would delete the child and the unique_ptr would then delete it again. The same
  // holds for HiddenWindow.
  QWidget HiddenParent;
  auto InHidden = std::make_unique<THtmlViewerViewport>(&HiddenParent, &Clock);
  QWidget HiddenWindow;
  auto InHiddenWindow = std::make_unique<THtmlViewerViewport>(&HiddenWindow, &Clock);
  for (THtmlViewerViewport* V : {Shown.get(), InHidden.get(), InHiddenWindow.get()})
    V->LoadHtml(QStringLiteral("<p>sichtbar?</p>"));
  Shown->show();
  Empty->show();
  HiddenParent.show();
  InHidden->show();
  // The child was shown explicitly and is off screen only through its parent, so looking at the
  // child's own hidden flag would not be enough.
  HiddenParent.hide();
  InHiddenWindow->show();  // its window is never shown
  // The first paints caused by showing must be over before counting, or they would be taken for
  // repaints.
  DeliverPaints();
  std::vector<int> Before;
  for (THtmlViewerViewport* V : {Shown.get(), Empty.get(), InHidden.get(), InHiddenWindow.get()})
    Before.push_back(V->LivePaintCount());
  EXPECT_TRUE(THtmlViewerViewport::IsControlShowing(Shown.get()));
  EXPECT_FALSE(THtmlViewerViewport::IsControlShowing(InHidden.get()));
  EXPECT_FALSE(THtmlViewerViewport::IsControlShowing(InHiddenWindow.get()));

  THtmlViewerViewport::RepaintLiveViewers();
  DeliverPaints();
  EXPECT_GT(Shown->LivePaintCount(), Before[0]);
  EXPECT_EQ(Empty->LivePaintCount(), Before[1]);
  EXPECT_EQ(InHidden->LivePaintCount(), Before[2]);
  EXPECT_EQ(InHiddenWindow->LivePaintCount(), Before[3]);
}

// An image whose size decides its box: the scene is laid out again once it has arrived.
TEST_F(ViewportTest, ArrivingImageRelaysOutTheViewport)
{
  // The image cache is shared between tests. With the bitmap already in it the size would be known
  // from the start and nothing would arrive; the reset at the end keeps this image away from later
  // tests.
  ResetImageCacheForTests();
  auto V = Make(424, 300);
  const QString Url = QStringLiteral(
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAACgAAAAeCAIAAADRv8uKAAAAK0lEQVR42u3NMQ0AAAgDsElBKtKQhgw4mvRvqudE"
      "xGKxWCwWi8VisVj8N14LnHJb0DLSlQAAAABJRU5ErkJggg==");
  V->LoadHtml(QStringLiteral("<body style=\"margin:0\"><img src=\"%1\"></body>").arg(Url));
  // Reads the current scene on every call, because a new layout replaces the items. Without an
  // image item the rectangle is empty and the size check fails.
  const auto ImageRect = [&] {
    for (const THtmlPaintItem& Item : V->Scene().Items)
      if (Item.Kind == mpiImage) return Item.Rect;
    return QRectF();
  };
  EXPECT_TRUE(V->SettleDocumentImages());
  QImage Bitmap;
  ASSERT_TRUE(V->TryGetCachedBitmap(Url, Bitmap));
  EXPECT_EQ(Bitmap.size(), QSize(40, 30));
  // The tag gives no size, so a box of 40 by 30 can only come from the decoded bitmap, through a
  // layout made after it arrived.
  EXPECT_EQ(ImageRect().size(), QSizeF(40, 30));
  EXPECT_FALSE(V->PendingImageLayoutRefresh());
  EXPECT_EQ(V->Scene().LifecyclePhase, hdlpComplete);
  ResetImageCacheForTests();
}

// The viewport's scene and the developer command's scene of the same page are the same items.
struct TScenePage {
  // Becomes part of the test's name, so it must be unique in the table and consist of letters,
  // digits and underscores, as GoogleTest requires.
  const char* Name;
  const char* Html;
};

// None of the pages contains an image, so the scene is final as soon as LoadHtml returns.
const TScenePage kScenePages[] = {
    {"Paragraphs", "<h1>Titel</h1><p>Ein <b>fetter</b> und <i>kursiver</i> Absatz mit etwas mehr Text, der umbricht, "
                   "weil er lang genug ist, um mehrere Zeilen zu füllen.</p><p>Zweiter Absatz.</p>"},
    {"ListAndQuote", "<ul><li>eins</li><li>zwei</li></ul><blockquote>Zitat</blockquote><pre>code  block</pre>"},
    {"Table", "<table border=\"1\"><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>zwei drei</td></tr></table>"},
    {"StyledBoxes", "<style>.box{border:2px solid #333;border-radius:6px;padding:8px;background:#eef}</style>"
                    "<div class=\"box\">Kasten</div><div style=\"float:right;width:80px\">rechts</div><p>Fluss</p>"},
};

class ViewportScenePageTest : public testing::TestWithParam<TScenePage> {};

TEST_P(ViewportScenePageTest, ItemsEqualTheCommandScene)
{
  // This suite does not derive from ViewportTest, so it has to clear the caches itself.
  ClearSceneCaches();
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  const QString Html = QString::fromUtf8(GetParam().Html);
  V.LoadHtml(Html);
  ASSERT_TRUE(V.LoadingText().isEmpty());
  ASSERT_FALSE(V.Scene().Items.isEmpty());
  THtmlPaintScene Mine;
  Mine.Items = V.Scene().Items;
  Mine.Kernel = V.Scene().LayoutKernel;
  // Both roads must use the same width, or lines would wrap differently. It is taken from the
  // viewport, so a change to the default padding does not break the comparison.
  const THtmlPaintScene Theirs = BuildHtmlPaintScene(Html, V.DocumentViewportWidth());
  // The table solver's trace names which row-height solver ran (the viewer's or the measured
  // one); the geometry must be the same either way.
  const auto Lines = [](const THtmlPaintScene& AScene) {
    // The filter works on whole lines of the JSON text, so the line number in a failure message
    // counts the filtered lines.
    QList<QByteArray> Out;
    for (const QByteArray& Line : PaintSceneJsonText(AScene).split('\n'))
      if (!Line.contains("\"usedMeasuredHeights\"")) Out.append(Line);
    return Out;
  };
  const QList<QByteArray> A = Lines(Mine), B = Lines(Theirs);
  // Equal lengths are asserted first because the loop indexes both lists by the length of the
  // first.
  ASSERT_EQ(A.size(), B.size());
  for (qsizetype I = 0; I < A.size(); ++I) ASSERT_EQ(A[I].toStdString(), B[I].toStdString()) << "line " << I;
}

TEST_F(ViewportTest, SuspendedLiveRepaintSchedulesNoPaint)
{
  auto V = Make(300, 200);
  V->show();
  V->LoadHtml(QStringLiteral("<p>Malen</p>"));
  DeliverPaints();
  // Taken after the paints of showing and loading; it must be above zero, or a viewport that never
  // paints would pass the suspended half.
  const int Before = V->LivePaintCount();
  ASSERT_GT(Before, 0);
  V->SetSuspendLiveCanvasRepaint(true);
  V->RepaintCanvas();
  DeliverPaints();
  EXPECT_EQ(V->LivePaintCount(), Before);
  V->SetSuspendLiveCanvasRepaint(false);
  V->RepaintCanvas();
  DeliverPaints();
  // Exactly one more paint: the request made while suspended is dropped and does not add a second
  // one after the repaint is allowed again.
  EXPECT_EQ(V->LivePaintCount(), Before + 1);
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewportScenePageTest, testing::ValuesIn(kScenePages),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
