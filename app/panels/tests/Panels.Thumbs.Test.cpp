// The thumbnail column: sizes, selection, scrolling, failed pages, and memory kept within the
// byte budget while a long document is scrolled from top to bottom.
#include "PanelTestUtil.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Ticks until nothing on screen is missing, taking the worker's results from the event queue.
void RenderAll(TfvThumbPanel& APanel)
{
  // Calling the tick directly avoids depending on the timer's interval. The blocking wait is
  // entered only while a request is out, because otherwise no result is due that would end it.
  // Both conditions are needed: the timer may be idle while the worker still owes an image, and
  // the reverse.
  while (APanel.TimerActive() || APanel.Waiting()) {
    APanel.RenderTick();
    if (APanel.Waiting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

// The first three numbers are passed to ThumbSize in this order, and the last two are the size it
// must return.
struct TSizeCase {
  const char* Name;
  double T, W, H;
  double Width, Height;
};

class ThumbSize : public testing::TestWithParam<TSizeCase> {};

TEST_P(ThumbSize, FollowsThePageShape)
{
  const TSizeCase& c = GetParam();
  const QSizeF s = TfvThumbPanel::ThumbSize(c.T, c.W, c.H);
  // The expected sizes are rounded to one decimal, hence the tolerance: 160 * 842 / 595 is 226.42,
  // listed as 226.4.
  EXPECT_NEAR(s.width(), c.Width, 0.05);
  EXPECT_NEAR(s.height(), c.Height, 0.05);
}

// Normally the width is kept and the height follows the page: 160 * 595 / 842 = 113.1. A very tall
// page is limited in height to 1.6 * 160 = 256 and narrowed instead, 256 * 100 / 1000 = 25.6. A
// page without a width cannot give a ratio, so it gets 1.41 * 160 = 225.6.
INSTANTIATE_TEST_SUITE_P(Pages, ThumbSize,
                         testing::Values(TSizeCase{"A4Portrait", 160, 595, 842, 160, 226.4},
                                         TSizeCase{"A4Landscape", 160, 842, 595, 160, 113.1},
                                         TSizeCase{"TenTimesTall", 160, 100, 1000, 25.6, 256},
                                         TSizeCase{"NoWidth", 160, 0, 500, 160, 225.6}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(ThumbPanel, WidthFollowsTheBoxWithinFortyAndOneSixty)
{
  // The box loses 32 and the rest is clamped to 40 to 160: 100 gives 68, 250 would give 218 and
  // stops at 160, 60 would give 28 and is raised to 40.
  EXPECT_EQ(TfvThumbPanel::ThumbWidth(100), 68);
  EXPECT_EQ(TfvThumbPanel::ThumbWidth(250), 160);
  EXPECT_EQ(TfvThumbPanel::ThumbWidth(60), 40);
}

// Gives each test 20 blank pages, a view on the same document and a shown panel. The host must
// know the document and the view before Refresh, as the panel reaches both through it.
class ThumbFixture : public testing::Test {
protected:
  void SetUp() override
  {
    doc = BlankPages(20);
    host.Doc = doc.get();
    view.resize(600, 800);
    view.SetDocument(doc.get());
    host.View = &view;
    panel.resize(200, 600);
    panel.show();
    panel.Refresh(false);
  }
  // Sends a mouse press to the thumbnail's centre. Rects() holds positions in the whole column, so
  // the scroll position is subtracted to get the place in the box. The child at height 40 is taken
  // as that box whatever the page. A failed ASSERT leaves only this helper, not the calling test.
  void Click(int32_t APage, bool ACtrl)
  {
    const QRectF r = panel.Rects()[APage].translated(0, -panel.ScrollPos());
    QWidget* box = panel.childAt(QPoint(int(r.center().x()), 40));
    ASSERT_NE(box, nullptr);
    const QPointF at = r.center();
    QMouseEvent e(QEvent::MouseButtonPress, at, box->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  ACtrl ? Qt::ControlModifier : Qt::NoModifier);
    QApplication::sendEvent(box, &e);
  }
  void RenderAll() { ::RenderAll(panel); }

  // Members are destroyed in reverse order, so the panel and the view go before the document and
  // the host they point to. Keep this order.
  TTestHost host;
  std::unique_ptr<TfvDocument> doc;
  TfvPageView view;
  TfvThumbPanel panel{nullptr, &host};
};

TEST_F(ThumbFixture, CtrlClickTogglesAndPlainClickSelectsOneAndJumps)
{
  EXPECT_EQ(panel.SelectedPages(), std::vector<int32_t>{view.CurrentPage()});  // nothing selected: the view's page
  Click(1, false);
  EXPECT_EQ(panel.SelectedPages(), std::vector<int32_t>{1});
  Click(0, true);
  // The pages come back in ascending order, although page 0 was added after page 1.
  EXPECT_EQ(panel.SelectedPages(), (std::vector<int32_t>{0, 1}));
  Click(1, true);
  EXPECT_EQ(panel.SelectedPages(), std::vector<int32_t>{0});
  Click(1, false);
  EXPECT_EQ(panel.SelectedPages(), std::vector<int32_t>{1});
  view.RenderVisibleNow();
  EXPECT_EQ(view.CurrentPage(), 1);
}

TEST_F(ThumbFixture, WheelAndCurrentPageScrollWithinRange)
{
  // An angle delta of -120 is one wheel notch towards the user, and the column moves 60 for it.
  QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(panel.childAt(50, 50), &wheel);
  EXPECT_EQ(panel.ScrollPos(), 60);
  panel.SetScrollPos(-5);
  EXPECT_EQ(panel.ScrollPos(), 0);
  panel.SetScrollPos(1e9);
  EXPECT_EQ(panel.ScrollPos(), panel.ScrollMax());
  panel.CurrentPageChanged(0);
  EXPECT_EQ(panel.ScrollPos(), 0);  // top - 10 clamped
  const double before = panel.ScrollPos();
  panel.CurrentPageChanged(1);  // already fully visible
  EXPECT_EQ(panel.ScrollPos(), before);
  // A page that is out of sight is scrolled to 10 below the top edge. Page 15 of 20 is far enough
  // from the end for this not to be cut off at ScrollMax.
  panel.CurrentPageChanged(15);
  EXPECT_NEAR(panel.ScrollPos(), panel.Rects()[15].top() - 10, 0.5);
}

TEST_F(ThumbFixture, FailedPageStaysWhiteAndIsRenderedAgainOnlyAfterAChange)
{
  int calls = 0;
  panel.SetRenderer([&](TfvDocument&, int32_t APage, double) -> QImage {
    ++calls;
    // The exception stands for a page that cannot be rendered. It must end up as an entry without
    // an image, because a page lacking an entry would be requested again and again.
    if (APage == 0) throw std::runtime_error("bad page");
    return QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
  });
  RenderAll();
  const int first = calls;
  EXPECT_TRUE(panel.HasEntry(0));
  EXPECT_GE(panel.RenderedCount(), 2);
  panel.update();
  QApplication::processEvents();
  RenderAll();
  // Neither a repaint nor further ticks may call the renderer again, not even for the failed page.
  EXPECT_EQ(calls, first);
  Click(0, false);
  doc->Changed();  // as after an undo
  panel.Refresh(false);
  EXPECT_EQ(panel.RenderedCount(), 0);
  EXPECT_EQ(panel.SelectedPages(), std::vector<int32_t>{view.CurrentPage()});
  RenderAll();
  // The same pages are rendered once more, the failing one included, so the count exactly doubles.
  EXPECT_EQ(calls, 2 * first);
}

TEST_F(ThumbFixture, BusyOperationPausesRendering)
{
  bool busy = true;
  // The query captures the flag by reference, so changing the flag below changes the panel's next
  // answer.
  panel.SetBusyQuery([&] { return busy; });
  panel.RenderTick();
  EXPECT_EQ(panel.RenderedCount(), 0);
  // The timer must keep running while rendering is held back, or nothing would resume it later.
  EXPECT_TRUE(panel.TimerActive());
  busy = false;
  // The tick hands the page to the worker and returns; the image comes through the event queue.
  panel.RenderTick();
  EXPECT_TRUE(panel.Waiting());
  EXPECT_EQ(panel.RenderedCount(), 0);
  while (panel.RenderedCount() == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_FALSE(panel.Images().at(0).isNull());
}

TEST_F(ThumbFixture, ARefreshDropsTheWorkersResultForTheOldVersion)
{
  panel.RenderTick();
  ASSERT_TRUE(panel.Waiting());
  doc->Changed();
  panel.Refresh(false);
  // Refresh gives up the outstanding request at once, without waiting for the worker to finish it.
  EXPECT_FALSE(panel.Waiting());
  RenderAll();
  int32_t onScreen = 0;
  // Each comparison adds 0 or 1. Only the lower edge is checked, as this test never scrolls and no
  // page can lie above the box.
  for (const QRectF& r : panel.Rects()) onScreen += r.top() - panel.ScrollPos() < panel.BoxHeight();
  // Only the new version's pages were stored: the first request's result was dropped.
  EXPECT_EQ(panel.RenderCount(), onScreen);
  EXPECT_EQ(panel.RenderedCount(), onScreen);
}

// 500 pages scrolled top to bottom with real rendering: what is kept never exceeds the budget
// by more than one thumbnail, and what is on screen is always there.
TEST(ThumbPanel, FiveHundredPagesStayWithinTheByteBudget)
{
  TTestHost host;
  auto doc = BlankPages(500);
  host.Doc = doc.get();
  TfvThumbPanel panel(nullptr, &host);
  const int64_t budget = int64_t(2) << 20;
  panel.SetByteBudget(budget);
  panel.resize(200, 800);
  panel.show();
  panel.Refresh(false);
  int64_t largest = 0;
  // The loop has no end condition of its own: SetScrollPos clamps to ScrollMax, and reaching that
  // ends it after the last pages were checked. A step of 400 is less than the box height, so
  // successive views overlap and no page is passed over.
  for (double pos = 0;; pos += 400) {
    panel.SetScrollPos(pos);
    RenderAll(panel);
    for (int32_t i = 0; i < int32_t(panel.Rects().size()); ++i) {
      const QRectF r = panel.Rects()[i].translated(0, -panel.ScrollPos());
      if (r.bottom() >= 0 && r.top() < panel.BoxHeight()) {
        ASSERT_TRUE(panel.HasEntry(i)) << "page " << i << " on screen without thumbnail";
      }
    }
    largest = std::max<int64_t>(largest, panel.CacheBytes());
    if (panel.ScrollPos() >= panel.ScrollMax()) break;
  }
  EXPECT_EQ(panel.RenderCount(), 500);  // each page once on the way down
  // Four bytes per pixel on sides rounded up; a thumbnail of 160 by 226.4 would count 160 * 227 *
  // 4 = 145280 bytes.
  const int64_t oneThumb = int64_t(std::ceil(panel.Rects()[0].width())) * int64_t(std::ceil(panel.Rects()[0].height())) * 4;
  // The peak may pass the budget by one image for a moment, but once a step has settled the cache
  // must be within it.
  EXPECT_LE(panel.PeakBytes(), budget + oneThumb);
  EXPECT_LE(largest, budget);
  std::printf("500 pages: %lld renders, peak %lld bytes, budget %lld, one thumbnail about %lld bytes\n",
              static_cast<long long>(panel.RenderCount()), static_cast<long long>(panel.PeakBytes()),
              static_cast<long long>(budget), static_cast<long long>(oneThumb));
}

TEST(ThumbPanel, PictureOfARealDocument)
{
  TTestHost host;
  auto doc = OpenPdf(CorpusPath(QStringLiteral("pdfjs-test-pdfs/tracemonkey.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  host.Doc = doc.get();
  TfvPageView view;
  view.resize(600, 800);
  view.SetDocument(doc.get());
  host.View = &view;
  TfvThumbPanel panel(nullptr, &host);
  panel.resize(220, 700);
  panel.show();
  panel.Refresh(false);
  panel.SelectPage(1, false);
  RenderAll(panel);
  EXPECT_GE(panel.RenderedCount(), 2);
  const QImage shot = Shot(panel, QStringLiteral("thumbs-tracemonkey"));
  // The first thumbnail shows the page's text: dark pixels inside its rectangle.
  const QRect r = panel.Rects()[0].toRect().translated(panel.childAt(50, 100)->pos());
  // The rectangle was moved by the box's position because the picture is of the whole panel. No
  // scroll position is subtracted, so this works only with the column at its top. The inset of 2
  // keeps the frame out of the count.
  int dark = 0;
  for (int y = r.top() + 2; y < r.bottom() - 2; ++y)
    for (int x = r.left() + 2; x < r.right() - 2; ++x) dark += qGray(shot.pixel(x, y)) < 128;
  EXPECT_GT(dark, 50);
}

}  // namespace
