// The thumbnail column: layout, painting, selection and the render timer with its byte budget.
#include "app/panels/FolvaneApp.Panels.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.PageView.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Decoded images the thumbnails' renderer keeps between pages.
constexpr int64_t kRendererImageBytes = int64_t(16) << 20;

}  // namespace

// The drawing surface beside the scroll bar. It keeps no state of its own and hands painting,
// clicks, wheel turns and size changes to the panel.
class TfvThumbPanel::TBox : public QWidget {
public:
  TBox(TfvThumbPanel* AOwner) : QWidget(AOwner), FOwner(AOwner) {}

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter p(this);
    FOwner->Paint(p);
  }
  void mousePressEvent(QMouseEvent* AEvent) override
  {
    FOwner->MouseDown(AEvent->position(), AEvent->modifiers().testFlag(Qt::ControlModifier));
  }
  void wheelEvent(QWheelEvent* AEvent) override
  {
    // Accepting keeps the wheel from also scrolling a widget further out.
    AEvent->accept();
    FOwner->Wheel(AEvent->angleDelta().y());
  }
  void resizeEvent(QResizeEvent*) override
  {
    // The thumbnails' width follows the box's width, so a new size means new places for all pages.
    FOwner->LayoutPages();
    update();
  }

private:
  TfvThumbPanel* FOwner;
};

TfvThumbPanel::TfvThumbPanel(QWidget* AParent, TfvHost* AHost) : TfvPanel(AParent, AHost)
{
  // One worker renderer per document version, so fonts and images are parsed once for all
  // pages; its results come back through this thread's event queue, and one still queued when
  // the panel goes is dropped with it.
  FWorker = std::make_unique<TfvPageRenderWorker>([this](TfvRenderResult AResult) {
    QMetaObject::invokeMethod(
        this, [this, r = std::move(AResult)] { OnRendered(r); }, Qt::QueuedConnection);
  });
  FWorker->SetImageCacheLimit(kRendererImageBytes);
  FBusyQuery = &FvBusyActive;
  AddToolButton(QStringLiteral("arrow_rotate_counterclockwise"), FvTr("Seiten nach links drehen"),
                QStringLiteral("page.rotateleft"));
  AddToolButton(QStringLiteral("arrow_rotate_clockwise"), FvTr("Seiten nach rechts drehen"),
                QStringLiteral("page.rotateright"));
  AddToolButton(QStringLiteral("arrow_up"), FvTr("Seite nach vorn"), QStringLiteral("page.moveup"));
  AddToolButton(QStringLiteral("arrow_down"), FvTr("Seite nach hinten"), QStringLiteral("page.movedown"));
  AddToolButton(QStringLiteral("document_add"), FvTr("Leere Seite einfügen"), QStringLiteral("page.insertblank"));
  AddToolButton(QStringLiteral("dismiss"), FvTr("Seiten löschen"), QStringLiteral("page.delete"));

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  FBox = new TBox(this);
  FScroll = new QScrollBar(Qt::Vertical, this);
  FScroll->setFixedWidth(10);
  FScroll->hide();
  row->addWidget(FBox, 1);
  row->addWidget(FScroll);
  Column()->addLayout(row, 1);
  // Scrolling can uncover pages that have no image yet, so the timer is started along with the
  // repaint.
  connect(FScroll, &QScrollBar::valueChanged, this, [this] {
    FBox->update();
    FTimer.start();
  });
  FTimer.setInterval(20);
  connect(&FTimer, &QTimer::timeout, this, [this] { RenderTick(); });
  ApplyTheme(FvPalette());
}

TfvThumbPanel::~TfvThumbPanel()
{
  // Stopped first, so no tick can ask the worker for a page while it is being taken down.
  FTimer.stop();
  FWorker.reset();  // joins before the members it reports to go
}

double TfvThumbPanel::BoxWidth() const { return FBox->width(); }
double TfvThumbPanel::BoxHeight() const { return FBox->height(); }
double TfvThumbPanel::ScrollPos() const { return FScroll->value(); }
double TfvThumbPanel::ScrollMax() const { return std::max(0, FScroll->maximum()); }

void TfvThumbPanel::SetScrollPos(double AValue)
{
  FScroll->setValue(int(std::lround(std::clamp(AValue, 0.0, ScrollMax()))));
}

// Leaves 16 on each side and stays between 40 and 160: a box of 120 gives 88, one of 300 gives 160
// and one of 50 gives 40.
double TfvThumbPanel::ThumbWidth(double ABoxWidth) { return std::max(40.0, std::min(160.0, ABoxWidth - 32)); }

// Fits the page to width T and limits the height to 1.6 T. At T 100 a page of 100 x 1000 would be
// 1000 high, so it becomes 16 x 160. A width of 0 falls back to an upright page of 1.41 T.
QSizeF TfvThumbPanel::ThumbSize(double T, double W, double H)
{
  double h = W > 0 ? T * H / W : T * 1.41;
  double w = T;
  if (h > T * 1.6) {
    h = T * 1.6;
    w = h * W / std::max(1.0, H);
  }
  return {w, h};
}

bool TfvThumbPanel::Stale(const TfvDocument* ADoc) const
{
  // Both the document and its version are compared: another document may carry the same version
  // number, and an edit keeps the document but changes the version.
  return ADoc != FImagesDoc || (ADoc && ADoc->Version() != FImagesVersion);
}

void TfvThumbPanel::ClearCache()
{
  FImages.clear();
  FBytes = 0;
}

void TfvThumbPanel::NewSource(TfvDocument* ADoc)
{
  ClearCache();
  FImagesDoc = ADoc;
  if (ADoc) FImagesVersion = ADoc->Version();
  FRequested = -1;
  // A new number for each source lets OnRendered reject results that were still under way for the
  // old one.
  ++FSource;
  // With FRenderer set, RenderTick draws the pages itself and the worker gets no source.
  if (!FRenderer && ADoc && ADoc->Pdf()) {
    try {
      FWorker->SetSource(FSource, FvDocumentOpener(*ADoc), ADoc->LayerView());
    } catch (const Exception&) {
      // A version that cannot be saved for the worker keeps white thumbnails.
      FWorker->SetSource(FSource, [] { return std::unique_ptr<TpdfDocument>(); });
    }
  } else {
    FWorker->Abort();
  }
}

void TfvThumbPanel::Store(int32_t APage, QImage AImage)
{
  ++FRenders;
  // A null image has 0 bytes, so pages that failed cost nothing in the budget.
  FBytes += AImage.sizeInBytes();
  // emplace keeps an existing entry, yet its bytes would be counted again; callers therefore check
  // that the page is not stored yet.
  FImages.emplace(APage, std::move(AImage));
  // Taken before Evict, so the peak includes the moment above the budget.
  FPeakBytes = std::max(FPeakBytes, FBytes);
  Evict();
  FBox->update();
}

void TfvThumbPanel::OnRendered(const TfvRenderResult& AResult)
{
  // Version here carries the source number from the request, not the document's version. A result
  // for an old source or a page no longer awaited is dropped.
  if (AResult.Request.Version != FSource || AResult.Request.Page != FRequested) return;
  FRequested = -1;
  if (AResult.Request.Page < int32_t(FRects.size()) && !FImages.count(AResult.Request.Page))
    Store(AResult.Request.Page, AResult.Image);  // a null image stays a white page for this version
  // The next page goes to the worker at once; the timer retries while an operation is busy.
  FTimer.start();
  RenderTick();
}

void TfvThumbPanel::LayoutPages()
{
  TfvDocument* doc = FHost->ActiveDocument();
  // A busy worker may be replacing the PDF: the old places stay until the timer's next turn.
  if (doc && FvBusyDocumentInUse(doc)) {
    FLayoutPending = true;
    FTimer.start();
    return;
  }
  FLayoutPending = false;
  FRects.clear();
  TpdfDocument* pdf = doc ? doc->Pdf() : nullptr;
  if (!pdf) {
    FScroll->hide();
    return;
  }
  const double bw = BoxWidth();
  const double T = ThumbWidth(bw);
  double y = 10;
  // Until the page view has built the page list it shows an estimate (the count the tree
  // claims, the first page's size after the first few); the thumbnails follow it and lay out
  // again when the view reports the list built (CurrentPageChanged).
  const int32_t claimed = pdf->PageListBuilt() ? -1 : pdf->ClaimedPageCount();
  // A built list gives -1 and so no estimate; a claimed count of 0 is not trusted either and
  // PageCount() is used.
  FEstimated = claimed > 0;
  const int32_t count = FEstimated ? claimed : pdf->PageCount();
  FRects.reserve(count);
  double firstW = 0, firstH = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Starts from the first page's size, used for pages not measured and for those that cannot be
    // read. If the first page itself fails, the size is 0 x 0 and ThumbSize falls back to its
    // default proportions.
    double W = firstW, H = firstH;
    if (!FEstimated || i < kFvEstimateKnownPages) {
      try {
        TpdfPage* page = pdf->GetPage(i);
        W = page->ViewWidth();
        H = page->ViewHeight();
      } catch (const Exception&) {
        // an unreadable page keeps the default proportions
      }
    }
    if (i == 0) {
      firstW = W;
      firstH = H;
    }
    const QSizeF s = ThumbSize(T, W, H);
    FRects.emplace_back(QPointF((bw - s.width()) / 2, y), QPointF((bw + s.width()) / 2, y + s.height()));
    // The 26 between pages hold the page number, which is drawn 15 below the thumbnail.
    y += s.height() + 26;
  }
  const double bh = BoxHeight();
  // A smaller range can move the scroll value; blocking the signal keeps that from triggering a
  // repaint and a timer start in the middle of the layout.
  const QSignalBlocker block(FScroll);
  const double maximum = std::max(y, bh);
  // The range is what does not fit: pages of 2000 in a box of 600 scroll up to 1400, and shorter
  // content gives 0.
  FScroll->setRange(0, int(std::ceil(std::max(0.0, maximum - bh))));
  FScroll->setPageStep(int(bh));
  FScroll->setVisible(y > bh);
}

bool TfvThumbPanel::OnScreen(int32_t APage) const
{
  // FRects holds places in the whole column, so the scroll position is taken off first. APage must
  // be a valid index.
  const QRectF r = FRects[APage].translated(0, -ScrollPos());
  return r.bottom() >= 0 && r.top() < BoxHeight();
}

void TfvThumbPanel::Paint(QPainter& P)
{
  P.fillRect(FBox->rect(), QColor::fromRgba(FPalette.Sekundaer));
  TfvDocument* doc = FHost->ActiveDocument();
  if (!doc) return;
  QFont font = P.font();
  font.setPixelSize(11);
  P.setFont(font);
  TfvPageView* view = FHost->ActiveView();
  const int32_t current = view ? view->CurrentPage() : -1;
  const double top = ScrollPos();
  const double bottom = BoxHeight();
  P.setRenderHint(QPainter::SmoothPixmapTransform, true);
  for (int32_t i = 0; i < int32_t(FRects.size()); ++i) {
    const QRectF r = FRects[i].translated(0, -top);
    // The margin of 30 keeps the page number and the selection frame, which lie outside the
    // thumbnail, from vanishing while still in view.
    if (r.bottom() < -30 || r.top() > bottom + 30) continue;
    const bool selected = std::find(FSelected.begin(), FSelected.end(), i) != FSelected.end();
    if (selected || i == current) {
      QColor c = QColor::fromRgba(FPalette.Akzent);
      // A selected page gets the full accent colour, the page merely shown in the view a fainter
      // one.
      c.setAlpha(selected ? 255 : 0x70);
      P.fillRect(r.adjusted(-4, -4, 4, 4), c);
    }
    P.fillRect(r, Qt::white);
    const auto it = FImages.find(i);
    // An entry with a null image is a page that failed: it stays white and does not start the
    // timer, unlike a page without an entry.
    if (it != FImages.end()) {
      if (!it->second.isNull()) P.drawImage(r, it->second);
    } else if (!FTimer.isActive()) {
      FTimer.start();
    }
    P.setPen(QColor::fromRgba(FPalette.Rahmen));
    P.setBrush(Qt::NoBrush);
    P.drawRect(r);
    P.setPen(QColor::fromRgba(FPalette.Text));
    const QString number = QString::number(i + 1);
    const double w = P.fontMetrics().horizontalAdvance(number);
    P.drawText(QPointF(r.center().x() - w / 2, r.bottom() + 15), number);
  }
}

void TfvThumbPanel::Evict()
{
  // Farthest from the visible band first; what is on screen stays even above the budget.
  while (FBytes > FBudget) {
    const double mid = ScrollPos() + BoxHeight() / 2;
    int32_t victim = -1;
    double distance = -1;
    for (const auto& [page, image] : FImages) {
      // Null images free nothing, and removing one would make the page be tried again.
      if (image.isNull() || OnScreen(page)) continue;
      const double d = std::abs(FRects[page].center().y() - mid);
      if (d > distance) {
        distance = d;
        victim = page;
      }
    }
    // Nothing left to remove: the rest is on screen, so the excess is accepted and the loop ends.
    if (victim < 0) return;
    FBytes -= FImages[victim].sizeInBytes();
    FImages.erase(victim);
  }
}

void TfvThumbPanel::RenderTick()
{
  // The timer keeps running here and in the check below, so the work resumes by itself once the
  // operation is over.
  if (FBusyQuery && FBusyQuery()) return;
  TfvDocument* doc = FHost->ActiveDocument();
  if (doc && FvBusyDocumentInUse(doc)) return;
  if (FLayoutPending) {
    LayoutPages();
    FBox->update();
  }
  if (!doc || !doc->Pdf() || !isVisible()) {
    FTimer.stop();
    return;
  }
  if (Stale(doc)) {
    // The source comes before the layout, so images of the old version are gone before the new
    // places apply.
    NewSource(doc);
    LayoutPages();
  }
  if (Waiting()) {
    FTimer.stop();  // the result starts it again
    return;
  }
  for (int32_t i = 0; i < int32_t(FRects.size()); ++i) {
    // Takes the first visible page without an entry; pages outside the visible band are not
    // rendered ahead.
    if (!OnScreen(i) || FImages.count(i)) continue;
    double scale = 1;
    try {
      const double W = doc->Pdf()->GetPage(i)->ViewWidth();
      // Renders at the device's own resolution: a thumbnail of 160 at a pixel ratio of 2 for a
      // page 595 wide gives 320 / 595, about 0.54.
      scale = FRects[i].width() * devicePixelRatioF() / std::max(1.0, W);
    } catch (...) {
      Store(i, QImage());  // shown as a white page, not tried again for this version
      return;
    }
    if (!FRenderer) {
      // Only one page is with the worker at a time. The timer rests until OnRendered clears the
      // request and starts it again.
      FRequested = i;
      FWorker->Request(TfvRenderRequest{i, scale, 0, FSource});
      FTimer.stop();
      return;
    }
    QImage image;
    try {
      image = FRenderer(*doc, i, scale);
    } catch (...) {
      image = QImage();  // shown as a white page, not tried again for this version
    }
    Store(i, std::move(image));
    // One page per tick, so the window can handle its events between two renderings.
    return;
  }
  FTimer.stop();
}

void TfvThumbPanel::SelectPage(int32_t AIndex, bool AAdd)
{
  // After clearing, the search finds nothing and the page is added, so a plain click always leaves
  // exactly this page. With AAdd a second click takes the page out again.
  if (!AAdd) FSelected.clear();
  const auto it = std::find(FSelected.begin(), FSelected.end(), AIndex);
  if (AAdd && it != FSelected.end())
    FSelected.erase(it);
  else if (it == FSelected.end())
    FSelected.push_back(AIndex);
  FBox->update();
}

// Sorted in page order, while FSelected keeps the order of the clicks. Without a selection the
// view's current page stands in, so the result is empty only when there is no view either.
std::vector<int32_t> TfvThumbPanel::SelectedPages() const
{
  std::vector<int32_t> pages = FSelected;
  std::sort(pages.begin(), pages.end());
  if (pages.empty())
    if (TfvPageView* view = FHost->ActiveView()) pages.push_back(view->CurrentPage());
  return pages;
}

void TfvThumbPanel::CurrentPageChanged(int32_t AIndex)
{
  if (FEstimated) {
    const TfvDocument* doc = FHost->ActiveDocument();
    if (!doc || !doc->Pdf() || doc->Pdf()->PageListBuilt()) LayoutPages();
  }
  if (AIndex < 0 || AIndex >= int32_t(FRects.size())) return;
  const QRectF& r = FRects[AIndex];
  // Scrolls only when the thumbnail is not fully visible, and leaves 10 above it.
  if (r.top() < ScrollPos() || r.bottom() > ScrollPos() + BoxHeight()) SetScrollPos(r.top() - 10);
  FBox->update();
  FTimer.start();
}

void TfvThumbPanel::MouseDown(const QPointF& APos, bool ACtrl)
{
  for (int32_t i = 0; i < int32_t(FRects.size()); ++i) {
    // The clickable area includes the frame of 4 that Paint draws around a selected page.
    if (!FRects[i].translated(0, -ScrollPos()).adjusted(-4, -4, 4, 4).contains(APos)) continue;
    SelectPage(i, ACtrl);
    if (TfvPageView* view = FHost->ActiveView()) view->GoToPage(i);
    return;
  }
}

// A usual wheel notch reports 120 and moves 60; a positive delta goes up. SetScrollPos keeps the
// result within the range.
void TfvThumbPanel::Wheel(int ADelta) { SetScrollPos(ScrollPos() - ADelta / 2.0); }

void TfvThumbPanel::DoRefresh()
{
  TfvDocument* doc = FHost->ActiveDocument();
  // An unchanged version keeps its images, so a plain refresh renders nothing twice.
  if (!doc || Stale(doc)) NewSource(doc);
  // The selection is stored as page indexes, which may mean other pages after a change.
  FSelected.clear();
  LayoutPages();
  FBox->update();
  if (doc)
    FTimer.start();
  else
    FTimer.stop();
}

void TfvThumbPanel::resizeEvent(QResizeEvent* AEvent)
{
  TfvPanel::resizeEvent(AEvent);
  // A resize can arrive before the constructor has created the box.
  if (FBox) {
    LayoutPages();
    FBox->update();
  }
}
