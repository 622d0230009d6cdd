// The page view on the offscreen platform: what it shows against our own page images and
// pdftoppm, the render timer's path through the worker on a test clock, the setters, keys and
// a scroll through a long document within the cache's bounds.
#include "app/window/FolvaneApp.PageView.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/render/tests/PageCompare.h"
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const QString kPaper = QStringLiteral("/pdfjs-test-pdfs/tracemonkey.pdf");

std::unique_ptr<TfvDocument> OpenCorpus(const QString& AName)
{
  const QString path = FvTestCorpusDir() + AName;
  const QByteArray data = FvTestReadFile(path);
  if (data.isEmpty()) return nullptr;
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(path, data, QString());
  return doc;
}

std::unique_ptr<TfvDocument> BlankPages(int ACount)
{
  TpdfDocument pdf;
  for (int i = 0; i < ACount; ++i) pdf.InsertPage(i, TpdfRect::Create(0, 0, 612, 792));
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(QString(), pdf.SaveToBytes(), QString());
  return doc;
}

// Runs the render timer's handler on a test clock until every visible page is current,
// waiting for the worker's queued results in between.
void RenderByTimer(TfvPageView& AView, uint64_t& ANow)
{
  for (;;) {
    ANow += 10;
    AView.RenderTick();
    if (AView.RenderPending()) {
      while (AView.RenderPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      continue;
    }
    if (!AView.RenderTimerActive()) return;
  }
}

QString OutPng(const QString& AName)
{
  const QString dir = QStringLiteral(FV_BINARY_DIR "/test-output");
  QDir().mkpath(dir);
  return dir + u'/' + AName;
}

// At zoom 1 a letter page is shown 1:1 at 96 dpi; a view 830 px wide has less room than the
// page, so the page sits at the margin, on the pixel grid.
TEST(PageView, SnapshotEqualsOurPageImageAndIsCloseToPdftoppm)
{
  auto doc = OpenCorpus(kPaper);
  if (!doc) FV_TEST_MISSING("corpus missing");
  TfvPageView view;
  view.resize(830, 1100);
  view.SetDocument(doc.get());
  view.SetZoom(1);
  view.GoToPage(0);
  view.RenderVisibleNow();
  const QImage shot = view.grab().toImage();
  shot.save(OutPng(QStringLiteral("pageview-tracemonkey-p1.png")));
  const QRect page = view.PageRect(0).translated(-view.TestScrollOffset()).toRect();
  ASSERT_EQ(page.size(), QSize(816, 1056));

  // The program's own --render of the page at 96 dpi.
  const QString rendered = FvTestTempDir() + QStringLiteral("/render.png");
  const TFvToolResult cli = FvTestRunTool(QStringLiteral(FV_BINARY_DIR "/folvane"),
      {QStringLiteral("--render"), FvTestCorpusDir() + kPaper, QStringLiteral("1"), rendered, QStringLiteral("96")});
  ASSERT_EQ(cli.ExitCode, 0) << cli.Stderr.constData();
  const QImage ours = QImage(rendered).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(ours.size(), QSize(816, 1056));
  const QImage shown = shot.copy(page).convertToFormat(QImage::Format_RGB32);
  // Inside the one-pixel border the view draws around every sheet.
  const QRect inner = QRect(QPoint(0, 0), page.size()).adjusted(1, 1, -1, -1);
  EXPECT_EQ(shown.copy(inner), ours.copy(inner));

  FV_REQUIRE_TOOL("pdftoppm");
  const QString prefix = FvTestTempDir() + QStringLiteral("/ref");
  const TFvToolResult run = FvTestRunTool(QStringLiteral("pdftoppm"),
      {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
       QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"), FvTestCorpusDir() + kPaper, prefix});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr.constData();
  const QImage ref(prefix + QStringLiteral(".png"));
  ASSERT_FALSE(ref.isNull());
  EXPECT_GE(FvPsnr(FvShrink4(shown), FvShrink4(ref)), 30);
}

// Text at 200 % carries as much ink as poppler gives it at the same resolution: glyph coverage
// is neither gamma-lightened nor thinned (the total darkness of the text page within 2 %).
TEST(PageView, TextAtTwoHundredPercentIsAsDarkAsPdftoppm)
{
  FV_REQUIRE_TOOL("pdftoppm");
  auto doc = OpenCorpus(kPaper);
  if (!doc) FV_TEST_MISSING("corpus missing");
  TfvPageView view;
  view.resize(1700, 2200);
  view.SetDocument(doc.get());
  view.SetZoom(2);
  view.GoToPage(0);
  view.RenderVisibleNow();
  const TfvCacheEntry* e = view.Cache().Find(0);
  ASSERT_NE(e, nullptr);
  ASSERT_FALSE(e->Image.isNull());
  const QString prefix = FvTestTempDir() + QStringLiteral("/ref200");
  const TFvToolResult run = FvTestRunTool(QStringLiteral("pdftoppm"),
      {QStringLiteral("-r"), QString::number(e->Scale * 72), QStringLiteral("-f"), QStringLiteral("1"),
       QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
       FvTestCorpusDir() + kPaper, prefix});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr.constData();
  const QImage ref = QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
  const QImage ours = e->Image.convertToFormat(QImage::Format_Grayscale8);
  ASSERT_EQ(ours.size(), ref.size());
  auto ink = [](const QImage& AImage) {
    double sum = 0;
    for (int y = 0; y < AImage.height(); ++y) {
      const uchar* row = AImage.constScanLine(y);
      for (int x = 0; x < AImage.width(); ++x) sum += 255 - row[x];
    }
    return sum;
  };
  const double o = ink(ours), r = ink(ref);
  EXPECT_NEAR(o / r, 1.0, 0.02) << "ours " << o << ", pdftoppm " << r;
}

TEST(PageView, TimerRendersThroughTheWorkerLikeRenderVisibleNow)
{
  auto doc = OpenCorpus(kPaper);
  if (!doc) FV_TEST_MISSING("corpus missing");
  uint64_t now = 1000;
  TfvPageView timed, direct;
  for (TfvPageView* v : {&timed, &direct}) {
    v->SetClock([&now] { return now; });
    v->resize(600, 900);
    v->SetZoom(0.6);
    v->SetDocument(doc.get());
    v->SetTwoPage(true, true);
    v->GoToPage(2);
  }
  // The zoom step started a hold: nothing goes out before 180 ms of quiet.
  timed.RenderTick();
  EXPECT_FALSE(timed.RenderPending());
  now += 200;
  RenderByTimer(timed, now);
  direct.RenderVisibleNow();
  const int32_t visible = int32_t(timed.VisiblePages().size());
  ASSERT_GE(visible, 2);
  EXPECT_EQ(timed.RenderedCount(), visible);
  const QImage shot = timed.grab().toImage();
  shot.save(OutPng(QStringLiteral("pageview-tracemonkey-two-page.png")));
  EXPECT_EQ(shot, direct.grab().toImage());

  // Zooming in keeps the old bitmaps, stretched, until each is rendered again.
  timed.ZoomIn();
  EXPECT_EQ(timed.RenderedCount(), 0);
  for (const int32_t page : timed.VisiblePages()) {
    const TfvCacheEntry* e = timed.Cache().Find(page);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->Image.isNull());
  }
  // While a busy operation runs nothing renders; afterwards it resumes.
  bool busy = true;
  timed.SetBusyQuery([&busy] { return busy; });
  now += 1000;
  timed.RenderTick();
  EXPECT_FALSE(timed.RenderPending());
  EXPECT_EQ(timed.RenderedCount(), 0);
  busy = false;
  RenderByTimer(timed, now);
  EXPECT_EQ(timed.RenderedCount(), int32_t(timed.VisiblePages().size()));

  // A document change makes every page stale without clearing what is shown meanwhile.
  doc->Changed();
  EXPECT_EQ(timed.RenderedCount(), 0);
}

TEST(PageView, ScrollingThroughAThousandPagesKeepsTheCacheBounded)
{
  auto doc = BlankPages(1000);
  uint64_t now = 0;
  TfvPageView view;
  view.SetClock([&now] { return now; });
  view.resize(400, 300);
  view.SetDocument(doc.get());
  now += 1000;
  int64_t largest = 0;
  for (int32_t page = 0; page < 1000; page += 37) {
    view.GoToPage(page);
    RenderByTimer(view, now);
    const std::vector<int32_t> visible = view.VisiblePages();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(view.RenderedCount(), int32_t(visible.size()));
    EXPECT_GE(view.Cache().FirstPage(), visible.front() - 3) << page;
    EXPECT_LE(view.Cache().LastPage(), visible.back() + 3) << page;
    largest = std::max(largest, view.Cache().Bytes());
  }
  // At most the visible pages and three on either side, each one bitmap of the view's size.
  const QSizeF size = view.PageRect(0).size();
  const int64_t perPage = int64_t(std::ceil(size.width() * view.devicePixelRatioF()) + 1) *
                          int64_t(std::ceil(size.height() * view.devicePixelRatioF()) + 1) * 4;
  EXPECT_LE(largest, int64_t(view.VisiblePages().size() + 6) * perPage);
}

// A document opened without its page list (as the window opens one) shows its first page
// before the list is built: the view lays out the count the tree claims, renders, and only
// then reads the tree in slices on its walk timer; held here, the walk has not begun when the
// first page is current. The list built, the real sizes are laid out (a landscape page before
// the current one widens the fit), the point in the middle of the view stays where it was and
// one page change reports the new count.
TEST(PageView, FirstPageShownBeforeThePageWalk)
{
  TpdfDocument made;
  for (int i = 0; i < 300; ++i)
    made.InsertPage(i, i == 150 ? TpdfRect::Create(0, 0, 792, 612) : TpdfRect::Create(0, 0, 612, 792));
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(QString(), made.SaveToBytes(), QString(), false);
  uint64_t now = 0;
  TfvPageView view;
  view.SetClock([&now] { return now; });
  view.HoldPageWalk(true);
  view.resize(600, 800);
  view.SetDocument(doc.get());
  RenderByTimer(view, now);
  EXPECT_GE(view.RenderedCount(), 1);
  EXPECT_TRUE(view.PageWalkPending());
  EXPECT_FALSE(doc->Pdf()->PageListBuilt());
  EXPECT_EQ(view.Layout().Count(), 300);
  EXPECT_EQ(view.PageRect(150).size(), view.PageRect(0).size());

  view.GoToPage(200);
  view.ScrollBy(0, 100);
  int32_t before = -1;
  const TpdfPoint centre = view.VisibleCenter(before);
  EXPECT_EQ(before, 200);
  int changes = 0;
  view.OnPageChange = [&changes] { ++changes; };
  view.HoldPageWalk(false);
  // The test clock stands still, so one tick reads the whole tree.
  while (view.PageWalkPending()) view.PageWalkTick();
  EXPECT_TRUE(doc->Pdf()->PageListBuilt());
  EXPECT_EQ(changes, 1);
  EXPECT_GT(view.PageRect(150).width(), view.PageRect(0).width());
  int32_t after = -1;
  const TpdfPoint kept = view.VisibleCenter(after);
  EXPECT_EQ(after, 200);
  EXPECT_NEAR(kept.X, centre.X, 1);
  EXPECT_NEAR(kept.Y, centre.Y, 1);
  EXPECT_EQ(view.CurrentPage(), 200);
}

// A command that needs every page builds the list while the walk waits: the view's next tick
// only lays out the real sizes and reports the page change.
TEST(PageView, ListBuiltElsewhereEndsThePageWalk)
{
  TpdfDocument made;
  for (int i = 0; i < 20; ++i)
    made.InsertPage(i, i == 10 ? TpdfRect::Create(0, 0, 792, 612) : TpdfRect::Create(0, 0, 612, 792));
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(QString(), made.SaveToBytes(), QString(), false);
  TfvPageView view;
  view.HoldPageWalk(true);
  view.resize(600, 800);
  view.SetDocument(doc.get());
  ASSERT_TRUE(view.PageWalkPending());
  int changes = 0;
  view.OnPageChange = [&changes] { ++changes; };
  EXPECT_EQ(doc->Pdf()->PageCount(), 20);
  view.HoldPageWalk(false);
  view.PageWalkTick();
  EXPECT_FALSE(view.PageWalkPending());
  EXPECT_EQ(changes, 1);
  EXPECT_GT(view.PageRect(10).width(), view.PageRect(10).height());
}

// A strip longer than the largest bitmap edge at this zoom is drawn at a lower resolution, and
// the view says so for the status bar; at a zoom that fits it says nothing.
TEST(PageView, LoweredResolutionIsNoted)
{
  TpdfDocument pdf;
  pdf.InsertPage(0, TpdfRect::Create(0, 0, 10, 14400));
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(QString(), pdf.SaveToBytes(), QString());
  TfvPageView view;
  view.resize(400, 300);
  QStringList notes;
  view.OnRenderNote = [&notes](const QString& AText) { notes << AText; };
  view.SetDocument(doc.get());
  view.SetZoom(1);
  view.RenderVisibleNow();
  EXPECT_TRUE(notes.isEmpty()) << notes.join(u'\n').toStdString();
  view.SetZoom(4);
  view.RenderVisibleNow();
  ASSERT_FALSE(notes.isEmpty());
  EXPECT_TRUE(notes.back().startsWith(QStringLiteral("Hinweis: Seite 1 ist für diese Vergrößerung zu groß")))
      << notes.back().toStdString();
}

// Saving replaces the document's PDF on the busy worker while the window keeps pumping events.
// A page bitmap that arrives meanwhile must not make the view read the document (here: the page
// size for the resolution note), nor may a new zoom lay the pages out; both wait for its end.
TEST(PageView, NothingReadsTheDocumentWhileAWorkerSavesIt)
{
  TpdfDocument pdf;
  pdf.InsertPage(0, TpdfRect::Create(0, 0, 10, 14400));
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(QString(), pdf.SaveToBytes(), QString());
  uint64_t now = 0;
  TfvPageView view;
  view.SetClock([&now] { return now; });
  view.resize(400, 300);
  QStringList notes;
  int readWhileSaving = 0;
  view.OnRenderNote = [&](const QString& AText) {
    notes << AText;
    if (FvBusyDocumentInUse(doc.get())) ++readWhileSaving;
  };
  view.SetDocument(doc.get());
  view.SetZoom(4);
  now += 1000;
  view.RenderTick();
  ASSERT_TRUE(view.RenderPending());
  const int32_t oldVersion = doc->Version();
  int32_t renderedWhileSaving = -1;
  double zoomWhileSaving = 0;
  const QString target = FvTestTempDir() + QStringLiteral("/saved.pdf");
  FvBusy(
      QStringLiteral("Speichern"),
      [&] {
        // The window's turns, with the worker running: the bitmap comes in (between two turns,
        // through the busy loop itself), then the zoom changes.
        for (bool pending = true; pending;) {
          std::atomic<int> answer{-1};
          QMetaObject::invokeMethod(
              QCoreApplication::instance(),
              [&] {
                const bool still = view.RenderPending();
                if (!still) {
                  renderedWhileSaving = view.RenderedCount();
                  view.SetZoom(3);
                  zoomWhileSaving = view.Layout().Zoom();
                }
                answer = still ? 1 : 0;
              },
              Qt::QueuedConnection);
          while (answer < 0) std::this_thread::yield();
          pending = answer == 1;
        }
        doc->SaveTo(target, false);
      },
      false, {}, doc.get());
  EXPECT_EQ(readWhileSaving, 0);
  EXPECT_EQ(renderedWhileSaving, 0);
  EXPECT_EQ(zoomWhileSaving, 4);
  EXPECT_NE(doc->Version(), oldVersion);
  RenderByTimer(view, now);
  EXPECT_EQ(view.Layout().Zoom(), 3);
  EXPECT_EQ(view.RenderedCount(), 1);
  EXPECT_FALSE(notes.isEmpty());
  EXPECT_EQ(readWhileSaving, 0);
}

TEST(PageView, SettersNavigationAndKeys)
{
  auto doc = BlankPages(6);
  TfvPageView view;
  view.resize(500, 400);
  view.SetDocument(doc.get());
  int zoomChanges = 0, pageChanges = 0;
  view.OnZoomChange = [&] { ++zoomChanges; };
  view.OnPageChange = [&] { ++pageChanges; };

  view.SetZoom(20);
  EXPECT_EQ(view.Zoom(), 8);
  view.SetZoom(0.01);
  EXPECT_FLOAT_EQ(view.Zoom(), 0.1);
  view.SetZoom(0.75);
  const int before = zoomChanges;
  view.SetZoom(0.75);
  EXPECT_EQ(zoomChanges, before);  // the same custom zoom does not lay out again
  EXPECT_EQ(view.ZoomMode(), zmCustom);

  view.SetRotation(-90);
  EXPECT_EQ(view.Rotation(), 270);
  EXPECT_NEAR(view.PageRect(0).width(), 792 * 0.75 * 4 / 3, 0.01);

  pageChanges = 0;
  view.GoToPage(6);  // one past the end: nothing
  EXPECT_EQ(pageChanges, 0);
  view.GoToPage(3);
  EXPECT_EQ(view.CurrentPage(), 3);
  EXPECT_EQ(pageChanges, 1);

  // Scrolling so that a third of the view lies inside the next page makes it current, once.
  pageChanges = 0;
  // The horizontal bar is shown (the rotated page is wider than the view): the box is 390 high.
  const double before4 = view.PageRect(4).top() - 390.0 / 3 - 1;
  view.ScrollBy(0, std::floor(before4) - view.TestScrollOffset().y());
  EXPECT_EQ(view.CurrentPage(), 3);
  view.ScrollBy(0, 2);
  EXPECT_EQ(view.CurrentPage(), 4);
  EXPECT_EQ(pageChanges, 1);

  auto key = [&](int AKey, Qt::KeyboardModifiers AMods) {
    QKeyEvent e(QEvent::KeyPress, AKey, AMods);
    QCoreApplication::sendEvent(&view, &e);
    return e.isAccepted();
  };
  key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view.CurrentPage(), 5);
  const QPointF at = view.TestScrollOffset();
  key(Qt::Key_Home, Qt::NoModifier);  // Home alone does nothing
  EXPECT_EQ(view.TestScrollOffset(), at);
  key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(view.CurrentPage(), 0);
  EXPECT_EQ(view.TestScrollOffset().y(), 0);
  key(Qt::Key_Down, Qt::NoModifier);
  EXPECT_EQ(view.TestScrollOffset().y(), 40);

  // The theme's background: 8 % from the navigation colour towards the text colour.
  TfvPalette palette = kFvPaletteHell;
  palette.Navigation = 0xFFF0F0F0;
  palette.Text = 0xFF000000;
  view.ApplyTheme(palette);
  EXPECT_EQ(view.Background(), 0xFFDDDDDDu);

  // Fit width with one column: the page fills the box less the margins.
  view.SetRotation(0);
  view.SetZoomMode(zmFitWidth);
  EXPECT_NEAR(view.PageRect(0).width(), view.width() - 10 - 24, 0.01);
}

}  // namespace

namespace {

// One page 300 x 100 pt: cyan, black and a 400 % square side by side, each 100 pt wide.
std::unique_ptr<TfvDocument> InkPage()
{
  const QByteArray content = "1 0 0 0 k 0 0 100 100 re f 0 0 0 1 k 100 0 100 100 re f 1 1 1 1 k 200 0 100 100 re f";
  const QByteArray objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R >>",
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  QByteArray pdf = "%PDF-1.7\n";
  QList<qsizetype> offsets;
  for (int i = 0; i < 4; ++i) {
    offsets.append(pdf.size());
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(QString(), pdf, QString());
  return doc;
}

}  // namespace

// The switches of the output-preview panel live on the document; the view shows what they say.
TEST(PageView, OutputPreviewSwitchesReachThePage)
{
  auto doc = InkPage();
  uint64_t now = 1000;
  TfvPageView view;
  view.SetClock([&now] { return now; });
  view.resize(600, 300);
  view.SetDocument(doc.get());
  view.SetZoom(1);
  now += 1000;
  auto colourAt = [&](double AX) {
    RenderByTimer(view, now);
    const QRectF page = view.PageRect(0).translated(-view.TestScrollOffset());
    const QImage shot = view.grab().toImage();
    return shot.pixelColor(QPoint(int(page.left() + AX * 4 / 3), int(page.top() + 50 * 4 / 3)));
  };
  const QColor cyanPlain = colourAt(50);
  EXPECT_LT(cyanPlain.red(), 80);

  doc->SetPreview(true);
  EXPECT_EQ(view.RenderedCount(), 0);
  EXPECT_LT(colourAt(50).red(), 80);
  EXPECT_LT(colourAt(150).lightness(), 80);

  doc->SetInkVisible(QStringLiteral("Cyan"), false);
  EXPECT_EQ(colourAt(50), QColor(255, 255, 255));
  EXPECT_LT(colourAt(150).lightness(), 80);

  doc->SetInkLimit(300);
  EXPECT_EQ(colourAt(250), QColor(0, 220, 90));
  EXPECT_NE(colourAt(150), QColor(0, 220, 90));

  // RenderVisibleNow takes the same road; switching off shows the plain page again.
  view.RenderVisibleNow();
  doc->SetPreview(false);
  EXPECT_EQ(colourAt(50), cyanPlain);
}
