// The widget-free half of the page view: layout, fit zoom, rotation, geometry, the page cache's
// eviction rule, the render hold on a test clock and the render worker.
#include "app/document/FolvaneApp.PageLayout.h"
#include "app/document/FolvaneApp.PageRender.h"
#include "app/document/FolvaneApp.Document.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <future>

namespace {

std::unique_ptr<TpdfDocument> PagesOf(int ACount, double AWidth, double AHeight)
{
  auto doc = std::make_unique<TpdfDocument>();
  for (int i = 0; i < ACount; ++i) doc->InsertPage(i, TpdfRect::Create(0, 0, AWidth, AHeight));
  return doc;
}

TfvLayoutParams Params(TfvZoomMode AMode, double AZoom, double ABoxW, double ABoxH)
{
  TfvLayoutParams p;
  p.Mode = AMode;
  p.Zoom = AZoom;
  p.BoxWidth = ABoxW;
  p.BoxHeight = ABoxH;
  return p;
}

struct TLayoutCase {
  const char* Name;
  int Pages;
  double PageW, PageH;
  TfvZoomMode Mode;
  double Zoom;
  int32_t Rotation;
  bool TwoPage;
  double ExpZoom;
  QRectF ExpRect0;  // first page in content coordinates
};

class PageLayoutTest : public testing::TestWithParam<TLayoutCase> {};

TEST_P(PageLayoutTest, ZoomAndFirstPage)
{
  const TLayoutCase& c = GetParam();
  auto doc = PagesOf(c.Pages, c.PageW, c.PageH);
  TfvLayoutParams p = Params(c.Mode, c.Zoom, 1024, 700);
  p.Rotation = c.Rotation;
  p.TwoPage = c.TwoPage;
  TfvPageLayout layout;
  ASSERT_TRUE(layout.Update(doc.get(), p));
  EXPECT_NEAR(layout.Zoom(), c.ExpZoom, 1e-4);
  const QRectF r = layout.PageRect(0);
  EXPECT_NEAR(r.left(), c.ExpRect0.left(), 0.01);
  EXPECT_NEAR(r.top(), c.ExpRect0.top(), 0.01);
  EXPECT_NEAR(r.width(), c.ExpRect0.width(), 0.01);
  EXPECT_NEAR(r.height(), c.ExpRect0.height(), 0.01);
}

const double kFitW = 1000.0 / 816;  // 612 pt at 4/3 px per pt into 1000 px
const double kTwoFitW = 1000.0 / ((2 * 612 + 9) * 4.0 / 3);
const TLayoutCase kLayoutCases[] = {
    {"FitWidth", 1, 612, 792, zmFitWidth, 1, 0, false, kFitW, QRectF(12, 12, 1000, 792 * 4.0 / 3 * kFitW)},
    {"FitPage", 1, 612, 792, zmFitPage, 1, 0, false, 676.0 / 1056,
     QRectF(12 + (1000 - 816 * 676.0 / 1056) / 2, 12, 816 * 676.0 / 1056, 676)},
    {"TwoPageSinglePageFitsTwo", 1, 612, 792, zmFitWidth, 1, 0, true, kTwoFitW,
     QRectF(12 + (1000 - 816 * kTwoFitW) / 2, 12, 816 * kTwoFitW, 1056 * kTwoFitW)},
    {"CustomRotated90", 2, 612, 792, zmCustom, 1, 90, false, 1, QRectF(12, 12, 1056, 816)},
    {"CustomClampedHigh", 1, 100, 100, zmCustom, 20, 0, false, 8, QRectF(12, 12, 800 * 4.0 / 3, 800 * 4.0 / 3)},
    {"CustomClampedLow", 1, 612, 792, zmCustom, 0.01, 0, false, 0.1, QRectF(12 + (1000 - 81.6) / 2, 12, 81.6, 105.6)},
};
INSTANTIATE_TEST_SUITE_P(Document, PageLayoutTest, testing::ValuesIn(kLayoutCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PageLayout, TwoPagesWithCoverFormRows)
{
  auto doc = PagesOf(4, 612, 792);
  TfvLayoutParams p = Params(zmCustom, 0.5, 1024, 700);
  p.TwoPage = true;
  p.Cover = true;
  TfvPageLayout layout;
  layout.Update(doc.get(), p);
  const QRectF r0 = layout.PageRect(0), r1 = layout.PageRect(1), r2 = layout.PageRect(2), r3 = layout.PageRect(3);
  const double mid = layout.ContentSize().width() / 2;
  EXPECT_NEAR(r0.center().x(), mid, 0.01);  // the cover stands alone, centred
  EXPECT_EQ(r1.top(), r2.top());
  EXPECT_NEAR(r2.left(), r1.right() + 12, 0.01);
  EXPECT_NEAR((r1.left() + r2.right()) / 2, mid, 0.01);
  EXPECT_NEAR(r3.center().x(), mid, 0.01);
  EXPECT_NEAR(r3.top(), r1.bottom() + 12, 0.01);
  EXPECT_NEAR(layout.ContentSize().height(), r3.bottom() + 12, 0.01);
  // The right-hand page of a row is the current one; the visible scan finds both.
  EXPECT_EQ(layout.CurrentPageAt(r1.top(), 30), 2);
  EXPECT_EQ(layout.VisiblePages(QRectF(0, r1.top() + 1, 2000, 5)), (std::vector<int32_t>{1, 2}));
}

// Pages 0..AOdd-1 portrait letter, page AOdd landscape, the rest portrait; read back from
// bytes, so the page list is not built.
std::unique_ptr<TpdfDocument> UnlistedWithLandscape(int ACount, int AOdd)
{
  TpdfDocument made;
  for (int i = 0; i < ACount; ++i)
    made.InsertPage(i, i == AOdd ? TpdfRect::Create(0, 0, 792, 612) : TpdfRect::Create(0, 0, 612, 792));
  return TpdfDocument::LoadFromBytes(made.SaveToBytes());
}

// An estimate lays out the claimed count without the walk: the first pages at their own
// sizes, the rest at the first page's; once the list is built the layout is computed anew
// with the real sizes (a later landscape page widens the fit).
TEST(PageLayout, EstimateUntilTheListIsBuilt)
{
  auto doc = UnlistedWithLandscape(40, 30);
  auto known = UnlistedWithLandscape(40, 2);  // the odd page among the pages read
  TfvLayoutParams p = Params(zmFitWidth, 1, 1024, 700);
  p.Estimate = true;
  TfvPageLayout layout, layoutKnown;
  ASSERT_TRUE(layout.Update(doc.get(), p));
  EXPECT_TRUE(layout.Estimated());
  EXPECT_FALSE(doc->PageListBuilt());
  EXPECT_EQ(layout.Count(), 40);
  EXPECT_NEAR(layout.Zoom(), kFitW, 1e-4);
  EXPECT_EQ(layout.PageRect(30).size(), layout.PageRect(0).size());
  EXPECT_NEAR(layout.PageRect(39).top(), 12 + 39 * (layout.PageRect(0).height() + 12), 0.01);
  ASSERT_TRUE(layoutKnown.Update(known.get(), p));
  EXPECT_GT(layoutKnown.PageRect(2).width(), layoutKnown.PageRect(2).height());
  EXPECT_FALSE(layout.Update(doc.get(), p));

  EXPECT_EQ(doc->PageCount(), 40);
  ASSERT_TRUE(layout.Update(doc.get(), p));
  EXPECT_FALSE(layout.Estimated());
  EXPECT_NEAR(layout.Zoom(), 1000.0 / (792 * 4.0 / 3), 1e-4);
  EXPECT_GT(layout.PageRect(30).width(), layout.PageRect(30).height());
  EXPECT_GT(layout.PageRect(30).width(), layout.PageRect(0).width());

  // Without the request the list is built, as before.
  auto plain = UnlistedWithLandscape(5, 4);
  p.Estimate = false;
  TfvPageLayout plainLayout;
  ASSERT_TRUE(plainLayout.Update(plain.get(), p));
  EXPECT_TRUE(plain->PageListBuilt());
  EXPECT_FALSE(plainLayout.Estimated());
}

TEST(PageLayout, RelayoutOnlyWhenKeyOrVersionChanges)
{
  auto doc = PagesOf(2, 612, 792);
  TfvPageLayout layout;
  TfvLayoutParams p = Params(zmCustom, 1, 800, 600);
  EXPECT_TRUE(layout.Update(doc.get(), p));
  EXPECT_FALSE(layout.Update(doc.get(), p));
  p.Version = 1;
  EXPECT_TRUE(layout.Update(doc.get(), p));
  p.BoxWidth = 800.04;  // below the key's precision
  EXPECT_FALSE(layout.Update(doc.get(), p));
  layout.Invalidate();
  EXPECT_TRUE(layout.Update(doc.get(), p));
}

TEST(PageLayout, GeometryBetweenContentAndPdf)
{
  auto doc = PagesOf(3, 612, 792);
  doc->GetPage(1)->SetRotate(90);
  TfvPageLayout layout;
  layout.Update(doc.get(), Params(zmCustom, 1.5, 800, 600));
  // Page 1 is shown landscape; PDF (0, 0) lies at its top-left after the page's own rotation.
  const QRectF r1 = layout.PageRect(1);
  EXPECT_NEAR(r1.width(), 792 * 2, 0.01);
  EXPECT_NEAR(r1.height(), 612 * 2, 0.01);
  const QPointF c = layout.PdfToContent(1, TpdfPoint{100, 200});
  const TpdfPoint back = layout.ContentToPdf(1, c);
  EXPECT_NEAR(back.X, 100, 1e-9);
  EXPECT_NEAR(back.Y, 200, 1e-9);
  const TpdfRect pr = layout.ContentRectToPdf(1, layout.PdfRectToContent(1, TpdfRect::Create(10, 20, 30, 50)));
  EXPECT_NEAR(pr.Left, 10, 1e-9);
  EXPECT_NEAR(pr.Top, 50, 1e-9);
  // Between pages the nearest one answers; without the flag none.
  const QPointF gap(400, layout.PageRect(0).bottom() + 3);
  EXPECT_EQ(layout.PageAt(gap, false), -1);
  EXPECT_EQ(layout.PageAt(gap, true), 0);
  EXPECT_EQ(layout.PageRect(3), QRectF(0, 0, 0, 0));
  EXPECT_NEAR(layout.GoToY(2, std::nan("")), layout.PageRect(2).top() - 12, 1e-9);
  EXPECT_NEAR(layout.GoToY(0, 792), layout.PageRect(0).top() - 8, 1e-9);
  // A third of the view inside page 1 makes it current.
  const double third = 300.0 / 3;
  EXPECT_EQ(layout.CurrentPageAt(r1.top() - third - 1, 300), 0);
  EXPECT_EQ(layout.CurrentPageAt(r1.top() - third, 300), 1);
}

TEST(PageLayout, RotationAndZoomNormalise)
{
  EXPECT_EQ(FvNormalRotation(-90), 270);
  EXPECT_EQ(FvNormalRotation(720 + 90), 90);
  EXPECT_EQ(FvClampZoom(20), 8);
  EXPECT_EQ(FvClampZoom(0.01), 0.1);
  EXPECT_EQ(FvClampZoom(std::nan("")), 1);
  const TpdfRect r = FvPdfRectOf(TpdfPoint{5, 1}, TpdfPoint{2, 9});
  EXPECT_EQ(r.Left, 2);
  EXPECT_EQ(r.Bottom, 1);
  EXPECT_EQ(r.Right, 5);
  EXPECT_EQ(r.Top, 9);
  // A zoom chosen before there is a document is kept.
  TfvPageLayout empty;
  empty.Update(nullptr, Params(zmCustom, 0.6, 800, 600));
  EXPECT_DOUBLE_EQ(empty.Zoom(), 0.6);
}

TEST(PageCache, CurrentOnlyAtSameVersionAndScale)
{
  TfvPageCache cache;
  cache.Put(4, TfvCacheEntry{QImage(), 1.5, 7});
  EXPECT_FALSE(cache.NeedsRender(4, 1.5009, 7));
  EXPECT_TRUE(cache.NeedsRender(4, 1.502, 7));
  EXPECT_TRUE(cache.NeedsRender(4, 1.5, 8));
  EXPECT_TRUE(cache.NeedsRender(5, 1.5, 7));
}

TEST(PageCache, EvictionKeepsThreePagesAroundTheVisibleOnes)
{
  TfvPageCache cache;
  for (int i = 0; i < 100; ++i) cache.Put(i, TfvCacheEntry{QImage(8, 8, QImage::Format_ARGB32_Premultiplied), 1, 0});
  cache.Evict({10, 11, 12});
  EXPECT_EQ(cache.FirstPage(), 7);
  EXPECT_EQ(cache.LastPage(), 15);
  EXPECT_EQ(cache.Count(), 9);
  EXPECT_EQ(cache.Bytes(), 9 * 8 * 8 * 4);
  cache.Evict({});
  EXPECT_EQ(cache.Count(), 0);
}

TEST(PageCache, ChoosesTheVisiblePageNearestTheMiddle)
{
  auto doc = PagesOf(5, 612, 792);
  TfvPageLayout layout;
  layout.Update(doc.get(), Params(zmCustom, 0.5, 800, 600));
  const std::vector<int32_t> visible{1, 2, 3};
  auto all = [](int32_t) { return true; };
  EXPECT_EQ(FvChooseRenderPage(layout, visible, all, layout.PageRect(2).center().y() + 1), 2);
  EXPECT_EQ(FvChooseRenderPage(layout, visible, [](int32_t P) { return P != 2; },
                               layout.PageRect(2).center().y()),
            1);  // a tie goes to the first in page order
  EXPECT_EQ(FvChooseRenderPage(layout, visible, [](int32_t) { return false; }, 0), -1);
}

TEST(RenderHold, QuietPeriodAndLongestWait)
{
  TfvRenderHold hold;
  EXPECT_FALSE(hold.Waiting(0));
  hold.Start(1000);
  EXPECT_TRUE(hold.Waiting(1179));
  EXPECT_FALSE(hold.Waiting(1180));
  // Zoom steps every 100 ms keep extending the quiet period, but never past 600 ms in all.
  TfvRenderHold steps;
  for (uint64_t t = 5000; t <= 5700; t += 100) steps.Start(t);
  EXPECT_FALSE(steps.Waiting(5600));
  // A hold that has ended starts afresh.
  steps.Start(9000);
  EXPECT_TRUE(steps.Waiting(9100));
}

TEST(PageRenderWorker, RendersFromItsOwnCopy)
{
  const QByteArray bytes = FvTestReadFile(FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs/tracemonkey.pdf"));
  if (bytes.isEmpty()) FV_TEST_MISSING("corpus missing");
  std::promise<TfvRenderResult> done;
  std::atomic<int> calls{0};
  TfvPageRenderWorker worker([&](TfvRenderResult R) {
    if (calls++ == 0) done.set_value(std::move(R));
  });
  worker.SetSource(3, [bytes] { return TpdfDocument::LoadFromBytes(bytes); });
  worker.Request(TfvRenderRequest{1, 0.5, 0, 3});
  const TfvRenderResult r = done.get_future().get();
  EXPECT_EQ(r.Request.Page, 1);
  auto own = TpdfDocument::LoadFromBytes(bytes);
  const QImage expected = PdfSkiaPageImage(*own, 1, 0.5);
  ASSERT_FALSE(r.Image.isNull());
  EXPECT_EQ(r.Image.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
  // A copy that cannot be opened gives a null image instead of an error.
  std::promise<TfvRenderResult> broken;
  TfvPageRenderWorker second([&](TfvRenderResult R) { broken.set_value(std::move(R)); });
  second.SetSource(1, [] { return TpdfDocument::LoadFromBytes(QByteArray("not a pdf")); });
  second.Request(TfvRenderRequest{0, 1, 0, 1});
  EXPECT_TRUE(broken.get_future().get().Image.isNull());
}

// The worker draws the layers the document's view shows, also from a copy saved anew (whose
// objects are numbered differently).
TEST(PageRenderWorker, DrawsTheViewsLayersFromARenumberedCopy)
{
  const QString path = FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs/issue15716.pdf");
  const QByteArray bytes = FvTestReadFile(path);
  if (bytes.isEmpty()) FV_TEST_MISSING("corpus missing");
  TfvDocument doc;
  doc.LoadPdf(path, bytes, QString());
  doc.BeginChange();
  doc.Pdf()->InsertPage(doc.Pdf()->PageCount(), TpdfRect::Create(0, 0, 200, 200));
  doc.EndChange();
  ASSERT_GT(doc.Pdf()->EditCount(), 0);
  const auto render = [&](TfvDocument& ADoc) {
    std::promise<TfvRenderResult> done;
    std::atomic<int> calls{0};
    TfvPageRenderWorker worker([&](TfvRenderResult R) {
      if (calls++ == 0) done.set_value(std::move(R));
    });
    worker.SetSource(ADoc.Version(), FvDocumentOpener(ADoc), ADoc.LayerView());
    worker.Request(TfvRenderRequest{0, 0.5, 0, ADoc.Version()});
    return done.get_future().get().Image.convertToFormat(QImage::Format_RGB32);
  };
  const auto own = [&] {
    TpdfRenderOptions options = TpdfRenderOptions::Default();
    options.Scale = 0.5;
    return PdfSkiaRenderPage(*doc.NewRenderer(), 0, options).convertToFormat(QImage::Format_RGB32);
  };
  const QImage shown = render(doc);
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown, own());
  doc.SetLayerVisible(1001, false);
  const QImage hidden = render(doc);
  EXPECT_NE(hidden, shown);
  EXPECT_EQ(hidden, own());
}

}  // namespace
