#include "app/window/FolvaneApp.PageView.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBarThickness = 10;
constexpr int kSmallChange = 40;
// The page walk reads this many objects between looks at the clock, for at most this long a
// turn of the event loop, and looks again this often while a busy operation holds the document.
constexpr int32_t kWalkObjects = 16;
constexpr uint64_t kWalkSliceMs = 8;
constexpr int kWalkBusyRetryMs = 20;

}  // namespace

TfvPageView::TfvPageView(QWidget* AParent) : QWidget(AParent)
{
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setCursor(Qt::IBeamCursor);
  FVScroll = new QScrollBar(Qt::Vertical, this);
  FHScroll = new QScrollBar(Qt::Horizontal, this);
  for (QScrollBar* bar : {FVScroll, FHScroll}) {
    bar->setSingleStep(kSmallChange);
    bar->hide();
    connect(bar, &QScrollBar::valueChanged, this, [this] { OnScroll(); });
  }
  FTimer.setInterval(10);
  connect(&FTimer, &QTimer::timeout, this, [this] { RenderTick(); });
  FWalkTimer.setInterval(0);
  connect(&FWalkTimer, &QTimer::timeout, this, [this] { PageWalkTick(); });
  // The worker's results come back through this thread's event queue; a result still queued
  // when the view goes is dropped with it.
  FWorker = std::make_unique<TfvPageRenderWorker>([this](TfvRenderResult AResult) {
    QMetaObject::invokeMethod(
        this, [this, r = std::move(AResult)] { OnRendered(r); }, Qt::QueuedConnection);
  });
  ApplyTheme(FvPalette());
}

TfvPageView::~TfvPageView()
{
  // The editors go first: losing the focus while they are destroyed would run their handlers
  // on members already gone.
  QWidget* const editors[3] = {FEditor, FTextEdit, FTextBar};
  for (QWidget* w : editors) {
    if (!w) continue;
    w->removeEventFilter(this);
    // Only the view's own connections: Qt's style sheets learn of the widget's end through
    // its destroyed() signal, and a cache entry left behind crashes the next style sheet.
    QObject::disconnect(w, nullptr, this, nullptr);
    delete w;
  }
  FEditor = nullptr;
  FTextEdit = nullptr;
  FTextBar = nullptr;
  FTimer.stop();
  FWalkTimer.stop();
  FWorker.reset();  // joins before the members it reports to go
}

// --- Document ------------------------------------------------------------------------------------

void TfvPageView::SetDocument(TfvDocument* ADocument)
{
  if (ADocument == FDoc) return;
  FDoc = ADocument;
  DocumentChanged();
}

void TfvPageView::DocumentChanged()
{
  EndFieldEdit(false);
  EndTextEdit(false);
  FAnnotCache.clear();
  FAnnotPages.reset();
  FFieldsVersion = -1;
  FCache.Clear();
  FLayout.Invalidate();
  FWorker->Abort();
  FInFlight.reset();
  FWorkerVersion = -1;
  FOwnRenderer.reset();
  UpdateLayout();
  if (FSel.PageIndex >= 0 && (!FDoc || FSel.PageIndex >= FLayout.Count())) {
    FSel = TfvTextSel{};
    FSelAnchor = -1;
  }
  FSelAnnotPage = FSelAnnotNum = -1;
  FAnnotDrag = FAnnotResize = false;
  // A press in progress refers to the old pages: it ends here.
  FDown = FPanning = false;
  FInk.clear();
  // A dropped ghost bridges the time until the changed page is rendered again.
  if (!FDropPending) ReleaseGhost();
  update();
  StartRendering();
}

// --- Geometry ------------------------------------------------------------------------------------

double TfvPageView::BoxWidth() const
{
  return width() - (!FVScroll->isHidden() ? kBarThickness : 0);
}

double TfvPageView::BoxHeight() const
{
  return height() - (!FHScroll->isHidden() ? kBarThickness : 0);
}

QPointF TfvPageView::ScrollOffset() const
{
  return QPointF(FHScroll->value(), FVScroll->value());
}

QPointF TfvPageView::TestScrollOffset() const
{
  return ScrollOffset();
}

double TfvPageView::RenderScale() const
{
  const double display = devicePixelRatioF();
  return FZoom * 4.0 / 3.0 * (display > 0 ? display : 1);
}

bool TfvPageView::DocumentInUse() const { return FDoc && FvBusyDocumentInUse(FDoc); }

void TfvPageView::UpdateLayout()
{
  // A busy worker may be replacing the PDF right now; the render timer lays out once it ends.
  if (DocumentInUse()) return;
  TpdfDocument* pdf = FDoc ? FDoc->Pdf() : nullptr;
  // A scroll bar that appears or vanishes changes the box, and so a fit zoom: one more pass.
  for (int pass = 0; pass < 2; ++pass) {
    TfvLayoutParams p;
    p.Version = FDoc ? FDoc->Version() : 0;
    p.Mode = FZoomMode;
    p.Zoom = FZoom;
    p.Rotation = FRotation;
    p.BoxWidth = BoxWidth();
    p.BoxHeight = BoxHeight();
    p.TwoPage = FTwoPage;
    p.Cover = FCover;
    p.CurrentPage = FCurrentPage;
    p.Estimate = true;
    bool fresh = false;
    try {
      fresh = FLayout.Update(pdf, p);
    } catch (const std::exception&) {
      // A page tree that cannot be read shows no pages.
      FLayout.Update(nullptr, p);
      fresh = true;
    }
    if (!fresh) return;
    if (FLayout.Estimated() && !FWalkHeld && !FWalkTimer.isActive()) FWalkTimer.start();
    FZoom = FLayout.Zoom();
    const bool boxChanged = UpdateScrollBars();
    if (pdf && OnZoomChange) OnZoomChange();
    if (!boxChanged) return;
  }
}

void TfvPageView::PageWalkTick()
{
  if (FWalkHeld || !FDoc) {
    FWalkTimer.stop();
    return;
  }
  if ((FBusyQuery && FBusyQuery()) || DocumentInUse()) {
    FWalkTimer.setInterval(kWalkBusyRetryMs);
    return;
  }
  TpdfDocument* pdf = FDoc->Pdf();
  if (!pdf) {
    FWalkTimer.stop();
    return;
  }
  FWalkTimer.setInterval(0);
  // A command that needed every page may have built the list meanwhile: then only the
  // ending below is left.
  if (!pdf->PageListBuilt()) {
    const uint64_t start = FClock();
    bool done = false;
    try {
      do
        done = pdf->ReadPageTreeAhead(kWalkObjects);
      while (!done && FClock() - start < kWalkSliceMs);
    } catch (const std::exception&) {
      done = true;  // building the list meets the same fault and reports it as it does
    }
    if (!done) return;
  }
  FWalkTimer.stop();
  int32_t page = -1;
  const TpdfPoint center = VisibleCenter(page);
  const bool scrolled = FVScroll->value() > 0 || FHScroll->value() > 0;
  try {
    pdf->PageCount();
  } catch (const std::exception&) {
    // The layout below meets it again and shows no pages.
  }
  UpdateLayout();
  if (scrolled && page >= 0 && page < FLayout.Count()) {
    const QPointF c = FLayout.PdfToContent(page, center);
    FUpdating = true;
    SetScrollClamped(FHScroll, c.x() - BoxWidth() / 2);
    SetScrollClamped(FVScroll, c.y() - BoxHeight() / 2);
    FUpdating = false;
  }
  const int32_t current = FCurrentPage;
  UpdateCurrentPage();
  // What shows the page count or the pages beside the view lays out again.
  if (current == FCurrentPage && OnPageChange) OnPageChange();
  PositionTextEditor();
  update();
  StartRendering();
}

void TfvPageView::HoldPageWalk(bool AHold)
{
  FWalkHeld = AHold;
  if (AHold)
    FWalkTimer.stop();
  else if (FLayout.Estimated())
    FWalkTimer.start();
}

bool TfvPageView::UpdateScrollBars()
{
  const bool vWas = !FVScroll->isHidden(), hWas = !FHScroll->isHidden();
  const QSizeF content = FLayout.ContentSize();
  const bool v = content.height() - (height() - (hWas ? kBarThickness : 0)) > 1;
  const bool h = content.width() - (width() - (v ? kBarThickness : 0)) > 1;
  FUpdating = true;
  FVScroll->setVisible(v);
  FHScroll->setVisible(h);
  PlaceScrollBars();
  const double boxW = BoxWidth(), boxH = BoxHeight();
  FVScroll->setRange(0, int(std::ceil(std::max(0.0, content.height() - boxH))));
  FVScroll->setPageStep(std::max(1, int(boxH)));
  FHScroll->setRange(0, int(std::ceil(std::max(0.0, content.width() - boxW))));
  FHScroll->setPageStep(std::max(1, int(boxW)));
  FUpdating = false;
  return v != vWas || h != hWas;
}

void TfvPageView::PlaceScrollBars()
{
  const int w = width(), h = height();
  const int vw = !FVScroll->isHidden() ? kBarThickness : 0;
  const int hh = !FHScroll->isHidden() ? kBarThickness : 0;
  FVScroll->setGeometry(w - kBarThickness, 0, kBarThickness, h - hh);
  FHScroll->setGeometry(0, h - kBarThickness, w - vw, kBarThickness);
}

void TfvPageView::SetScrollClamped(QScrollBar* ABar, double AValue)
{
  ABar->setValue(int(std::lround(std::clamp(AValue, 0.0, double(ABar->maximum())))));
}

std::vector<int32_t> TfvPageView::VisiblePages()
{
  UpdateLayout();
  return FLayout.VisiblePages(QRectF(ScrollOffset(), QSizeF(BoxWidth(), BoxHeight())));
}

QRectF TfvPageView::PageRect(int32_t AIndex)
{
  UpdateLayout();
  return FLayout.PageRect(AIndex);
}

QPointF TfvPageView::PdfToView(int32_t APage, const TpdfPoint& APoint)
{
  UpdateLayout();
  return FLayout.PdfToContent(APage, APoint) - ScrollOffset();
}

TpdfPoint TfvPageView::VisibleCenter(int32_t& APage)
{
  UpdateLayout();
  const QPointF center = ScrollOffset() + QPointF(BoxWidth() / 2, BoxHeight() / 2);
  APage = FLayout.PageAt(center, true);
  if (APage < 0) return TpdfPoint{0, 0};
  return FLayout.ContentToPdf(APage, center);
}

void TfvPageView::UpdateCurrentPage()
{
  const int32_t page = FLayout.CurrentPageAt(FVScroll->value(), BoxHeight());
  if (page == FCurrentPage) return;
  FCurrentPage = page;
  if (OnPageChange) OnPageChange();
}

void TfvPageView::OnScroll()
{
  if (FUpdating) return;
  // The field editor does not follow scrolling; the text editor does.
  EndFieldEdit(true);
  PositionTextEditor();
  UpdateCurrentPage();
  update();
  StartRendering();
}

// --- Navigation and zoom ---------------------------------------------------------------------------

void TfvPageView::GoToPage(int32_t AIndex, double ATop)
{
  UpdateLayout();
  if (AIndex < 0 || AIndex >= FLayout.Count()) return;
  FUpdating = true;
  SetScrollClamped(FVScroll, FLayout.GoToY(AIndex, ATop));
  FUpdating = false;
  FCurrentPage = AIndex;
  if (OnPageChange) OnPageChange();
  update();
  StartRendering();
}

void TfvPageView::GoToDestination(const TpdfDestination& ADest)
{
  if (ADest.PageIndex >= 0) GoToPage(ADest.PageIndex, ADest.Top);
}

void TfvPageView::ScrollBy(double ADX, double ADY)
{
  SetScrollClamped(FHScroll, FHScroll->value() + ADX);
  SetScrollClamped(FVScroll, FVScroll->value() + ADY);
}

void TfvPageView::SetZoom(double AValue)
{
  const double zoom = FvClampZoom(AValue);
  if (FZoomMode == zmCustom && std::abs(zoom - FZoom) <= 0.0001) return;
  HoldRendering();
  int32_t page = -1;
  const TpdfPoint center = VisibleCenter(page);
  FZoomMode = zmCustom;
  FZoom = zoom;
  UpdateLayout();
  if (page >= 0) {
    // The point that was in the middle stays there.
    const QPointF c = FLayout.PdfToContent(page, center);
    FUpdating = true;
    SetScrollClamped(FHScroll, c.x() - BoxWidth() / 2);
    SetScrollClamped(FVScroll, c.y() - BoxHeight() / 2);
    FUpdating = false;
    UpdateCurrentPage();
  }
  PositionTextEditor();
  update();
  StartRendering();
}

void TfvPageView::SetZoomMode(TfvZoomMode AValue)
{
  const int32_t page = FCurrentPage;
  FZoomMode = AValue;
  FLayout.Invalidate();
  UpdateLayout();
  GoToPage(page);
}

void TfvPageView::SetRotation(int32_t AValue)
{
  const int32_t rotation = FvNormalRotation(AValue);
  if (rotation == FRotation) return;
  const int32_t page = FCurrentPage;
  FRotation = rotation;
  FCache.Clear();
  FLayout.Invalidate();
  UpdateLayout();
  GoToPage(page);
}

void TfvPageView::SetTwoPage(bool ATwoPage, bool ACover)
{
  FTwoPage = ATwoPage;
  FCover = ACover;
  FLayout.Invalidate();
  UpdateLayout();
  update();
  StartRendering();
}

void TfvPageView::ApplyTheme(const TfvPalette& APalette)
{
  FPalette = APalette;
  FBackground = FvBlend(APalette.Navigation, APalette.Text, 0.08);
  update();
}

// --- Rendering -------------------------------------------------------------------------------------

void TfvPageView::StartRendering()
{
  if (!FTimer.isActive()) FTimer.start();
  // Choosing a page and handing it to the worker is cheap: the first one goes out now, not a
  // tick later (a hold or a busy operation still makes the tick wait).
  if (!FInFlight && FDoc) RenderTick();
}

void TfvPageView::HoldRendering()
{
  FHold.Start(FClock());
  StartRendering();
}

void TfvPageView::EnsureWorkerSource()
{
  if (FWorkerVersion == FDoc->Version() && FWorkerPdf == FDoc->Pdf()) return;
  TfvDocumentOpener opener;
  try {
    opener = FvDocumentOpener(*FDoc);
  } catch (const std::exception&) {
    opener = [] { return std::unique_ptr<TpdfDocument>(); };
  }
  FWorker->SetSource(FDoc->Version(), std::move(opener), FDoc->LayerView());
  FInFlight.reset();
  FWorkerVersion = FDoc->Version();
  FWorkerPdf = FDoc->Pdf();
}

void TfvPageView::RenderTick()
{
  if ((FBusyQuery && FBusyQuery()) || DocumentInUse()) return;
  UpdateLayout();
  if (!FDoc || !FDoc->Pdf() || FLayout.Count() == 0) {
    FTimer.stop();
    return;
  }
  if (FHold.Waiting(FClock())) return;
  if (FInFlight) return;  // one page at a time; its result restarts the choice
  const std::vector<int32_t> visible = VisiblePages();
  const double scale = RenderScale();
  const int32_t version = FDoc->Version();
  const int32_t page = FvChooseRenderPage(
      FLayout, visible, [&](int32_t P) { return FCache.NeedsRender(P, scale, version); },
      FVScroll->value() + BoxHeight() / 2);
  if (page >= 0 && FDoc->Preview()) {
    // Plate mode belongs to the thread that renders: the preview is made here, a page a tick.
    FCache.Put(page, TfvCacheEntry{RenderPreview(page, scale), scale, version});
    update();
    return;
  }
  if (page >= 0) {
    EnsureWorkerSource();
    FInFlight = TfvRenderRequest{page, scale, FRotation, version};
    FWorker->Request(*FInFlight);
    return;
  }
  FTimer.stop();
  FCache.Evict(visible);
}

void TfvPageView::OnRendered(const TfvRenderResult& AResult)
{
  const TfvRenderRequest& r = AResult.Request;
  if (FInFlight && FInFlight->Page == r.Page && FInFlight->Version == r.Version && FInFlight->Scale == r.Scale &&
      FInFlight->Rotation == r.Rotation)
    FInFlight.reset();
  // Neither the version nor the page may be read while a worker changes the document: the
  // page is rendered again once it has ended.
  if (DocumentInUse()) {
    if (!FTimer.isActive()) FTimer.start();
    return;
  }
  // A bitmap of an older version or rotation is of no use; one of another scale still is.
  if (!FDoc || r.Version != FDoc->Version() || r.Rotation != FRotation) return;
  FCache.Put(r.Page, TfvCacheEntry{AResult.Image, r.Scale, r.Version});
  NoteLoweredResolution(r.Page, r.Scale);
  update();
  StartRendering();
}

void TfvPageView::NoteLoweredResolution(int32_t APage, double AScale)
{
  if (!OnRenderNote || !FDoc || !FDoc->Pdf()) return;
  try {
    TpdfRenderOptions options = TpdfRenderOptions::Default();
    options.Scale = AScale;
    const double used = TpdfRenderer::RenderScale(FDoc->Pdf()->GetPage(APage), options);
    if (used < AScale * (1 - 1e-9))
      OnRenderNote(FvTrFmt("Hinweis: Seite %d ist für diese Vergrößerung zu groß und wird mit %d dpi gezeigt.",
                           {APage + 1, int(std::floor(used * 72))}));
  } catch (const std::exception&) {
    // A page that cannot be read has no size to compare; its render reports the error.
  }
}

void TfvPageView::RenderVisibleNow()
{
  const std::vector<int32_t> visible = VisiblePages();
  if (!FDoc || !FDoc->Pdf()) return;
  const double scale = RenderScale();
  const int32_t version = FDoc->Version();
  if (!FOwnRenderer || FOwnRendererPdf != FDoc->Pdf() || FOwnRendererVersion != version) {
    PdfSkiaInstall();
    FOwnRenderer = FDoc->NewRenderer();
    FOwnRenderer->SetImageDecoder(&PdfImageToBitmapReduced, &PdfImageToBitmapHalved);
    FOwnRendererPdf = FDoc->Pdf();
    FOwnRendererVersion = version;
  }
  for (const int32_t page : visible) {
    if (!FCache.NeedsRender(page, scale, version)) continue;
    QImage image;
    if (FDoc->Preview()) {
      image = RenderPreview(page, scale);
    } else {
      try {
        TpdfRenderOptions options = TpdfRenderOptions::Default();
        options.Scale = scale;
        options.Rotation = FRotation;
        image = PdfSkiaRenderPage(*FOwnRenderer, page, options);
      } catch (const std::exception&) {
        image = QImage();
      }
      NoteLoweredResolution(page, scale);
    }
    FCache.Put(page, TfvCacheEntry{image, scale, version});
  }
  update();
}

QImage TfvPageView::RenderPreview(int32_t APage, double AScale)
{
  try {
    TpdfRenderOptions options = TpdfRenderOptions::Default();
    options.Scale = AScale;
    options.Rotation = FRotation;
    return FvRenderOutputPreview(*FDoc, APage, options);
  } catch (const std::exception&) {
    return {};
  }
}

int32_t TfvPageView::RenderedCount()
{
  if (!FDoc) return 0;
  const double scale = RenderScale();
  int32_t n = 0;
  for (const int32_t page : VisiblePages())
    if (!FCache.NeedsRender(page, scale, FDoc->Version())) ++n;
  return n;
}

// --- Painting and input ------------------------------------------------------------------------------

void TfvPageView::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  const QRectF box(0, 0, BoxWidth(), BoxHeight());
  // The whole widget, not only the box: it paints opaquely, and the square between the two
  // scroll bars belongs to no child.
  painter.fillRect(rect(), QColor::fromRgba(FBackground));
  if (!FDoc) return;
  painter.setClipRect(box);
  const QPointF offset = ScrollOffset();
  for (const int32_t page : VisiblePages()) PaintPage(painter, page, FLayout.PageRect(page).translated(-offset));
  // Selections and annotation frames read the document's text and annotations.
  if (!DocumentInUse()) PaintOverlays(painter);
  if (TextEditActive()) {
    // Under the transparent editor, so that the block reads on any page background.
    const QRectF r = FTextEdit->geometry();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(r, Qt::white);
    painter.setPen(QPen(QColor::fromRgba(0xFF2F6FD6), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

void TfvPageView::PaintPage(QPainter& APainter, int32_t APage, const QRectF& ARect) const
{
  APainter.fillRect(ARect.translated(2, 3), QColor::fromRgba(0x30000000));
  APainter.fillRect(ARect, Qt::white);
  if (const TfvCacheEntry* e = FCache.Find(APage); e && !e->Image.isNull()) {
    // Linear filtering: a bitmap of another scale is stretched until its replacement comes.
    APainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    APainter.drawImage(ARect, e->Image);
  }
  APainter.setPen(QPen(QColor::fromRgba(0x40000000), 1));
  APainter.setBrush(Qt::NoBrush);
  APainter.drawRect(ARect.adjusted(0.5, 0.5, -0.5, -0.5));
}

void TfvPageView::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  PlaceScrollBars();
  const QSizeF size = this->size();
  // The hold spares renders while a size is dragged, stretching the bitmaps there are; with
  // none yet (a view just placed) the first page renders at once.
  if ((std::abs(size.width() - FLastSize.width()) > 0.5 || std::abs(size.height() - FLastSize.height()) > 0.5) &&
      FCache.Count() > 0)
    HoldRendering();
  FLastSize = size;
  UpdateLayout();
  update();
  StartRendering();
}

void TfvPageView::wheelEvent(QWheelEvent* AEvent)
{
  AEvent->accept();
  EndFieldEdit(true);
  const int delta = AEvent->angleDelta().y() != 0 ? AEvent->angleDelta().y() : AEvent->angleDelta().x();
  if (AEvent->modifiers() & Qt::ControlModifier) {
    if (delta > 0)
      ZoomIn();
    else
      ZoomOut();
  } else if (AEvent->modifiers() & Qt::ShiftModifier) {
    ScrollBy(-delta / 2.0, 0);
  } else {
    ScrollBy(0, -delta / 2.0);
  }
}

void TfvPageView::keyPressEvent(QKeyEvent* AEvent)
{
  const bool ctrl = AEvent->modifiers() & Qt::ControlModifier;
  switch (AEvent->key()) {
    case Qt::Key_Escape:
      ClearSelection();
      ClearAnnotSelection();
      FInkStrokes.clear();
      update();
      break;
    case Qt::Key_PageUp: ScrollBy(0, -0.9 * BoxHeight()); break;
    case Qt::Key_PageDown: ScrollBy(0, 0.9 * BoxHeight()); break;
    case Qt::Key_Home:
    case Qt::Key_End:
      // Without Ctrl neither handled nor passed on.
      if (ctrl) GoToPage(AEvent->key() == Qt::Key_Home ? 0 : FLayout.Count() - 1);
      break;
    case Qt::Key_Left: ScrollBy(-kSmallChange, 0); break;
    case Qt::Key_Right: ScrollBy(kSmallChange, 0); break;
    case Qt::Key_Up: ScrollBy(0, -kSmallChange); break;
    case Qt::Key_Down: ScrollBy(0, kSmallChange); break;
    default: QWidget::keyPressEvent(AEvent); return;
  }
  AEvent->accept();
}
