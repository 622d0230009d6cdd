#pragma once
// TfvPageView: the control that shows one application document in a tab. It stacks the pages
// vertically (one or two per row, optionally with a cover page), zooms (custom factor, fit
// width, fit page), rotates, scrolls with its scroll bars, the wheel and the keys, and paints
// the page bitmaps of its cache: a bitmap of another scale is stretched until its
// replacement arrives. Page bitmaps are rendered on a worker thread with its own copy of the
// document, one page per tick of a 10 ms timer, the visible page nearest the middle first;
// painting never waits for a render.
//
// Ownership: the view borrows its document (which must outlive it or be unset first); it owns
// its scroll bars, timer, page cache and render worker. Errors: a page that cannot be rendered
// is cached as a null bitmap and painted as a white sheet. Threads: UI thread only.

#include "app/document/FolvaneApp.PageLayout.h"
#include "app/document/FolvaneApp.PageRender.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.Theme.h"

#include <QTimer>
#include <QWidget>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QScrollBar;
class TfvDocument;
class TpdfRenderer;

class TfvPageView : public QWidget, public IfvThemeClient {
public:
  using TNotifyEvent = std::function<void()>;

  explicit TfvPageView(QWidget* AParent = nullptr);
  ~TfvPageView() override;

  TfvDocument* Document() const { return FDoc; }
  void SetDocument(TfvDocument* ADocument);
  // Called whenever the shown document reports a change: clears the page cache, lays out
  // anew, redraws and starts rendering.
  void DocumentChanged();

  double Zoom() const { return FZoom; }
  void SetZoom(double AValue);
  TfvZoomMode ZoomMode() const { return FZoomMode; }
  void SetZoomMode(TfvZoomMode AValue);
  int32_t Rotation() const { return FRotation; }
  void SetRotation(int32_t AValue);
  void ZoomIn() { SetZoom(FZoom * kFvZoomStep); }
  void ZoomOut() { SetZoom(FZoom / kFvZoomStep); }
  bool TwoPage() const { return FTwoPage; }
  bool CoverPage() const { return FCover; }
  void SetTwoPage(bool ATwoPage, bool ACover);
  int32_t CurrentPage() const { return FCurrentPage; }

  // Page rectangle in content coordinates; empty out of range.
  QRectF PageRect(int32_t AIndex);
  QPointF PdfToView(int32_t APage, const TpdfPoint& APoint);
  // The PDF point at the centre of the view and its page (nearest page); -1 and (0, 0) without
  // pages.
  TpdfPoint VisibleCenter(int32_t& APage);
  // Scrolls to the top of a page, or 8 px above the PDF height ATop when that is a number; an
  // index out of range does nothing.
  void GoToPage(int32_t AIndex, double ATop = std::numeric_limits<double>::quiet_NaN());
  void ScrollBy(double ADX, double ADY);
  QPointF TestScrollOffset() const;

  // Background = the navigation colour moved 8 % towards the text colour; redraws.
  void ApplyTheme(const TfvPalette& APalette) override;
  const TfvPalette& Palette() const { return FPalette; }
  uint32_t Background() const { return FBackground; }

  // Renders every visible page that needs it at once, on this thread, and redraws: for the
  // self-test and screenshots, which need a complete picture without waiting.
  void RenderVisibleNow();
  // Visible pages whose bitmap is current.
  int32_t RenderedCount();
  // The render timer's handler; tests call it directly with their own clock.
  void RenderTick();
  // A render request is out on the worker.
  bool RenderPending() const { return FInFlight.has_value(); }
  bool RenderTimerActive() const { return FTimer.isActive(); }

  // Milliseconds for the render hold; tests give their own clock.
  void SetClock(TfvClock AClock) { FClock = std::move(AClock); }
  // Whether a busy operation runs (rendering pauses meanwhile); FvBusyActive by default.
  void SetBusyQuery(std::function<bool()> AQuery) { FBusyQuery = std::move(AQuery); }

  const TfvPageCache& Cache() const { return FCache; }
  const TfvPageLayout& Layout() const { return FLayout; }
  std::vector<int32_t> VisiblePages();
  // Pixels per point of the page bitmaps: Zoom x 4/3 x the display scale.
  double RenderScale() const;

  TNotifyEvent OnPageChange;
  TNotifyEvent OnZoomChange;

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  double BoxWidth() const;
  double BoxHeight() const;
  QPointF ScrollOffset() const;
  void UpdateLayout();
  // Sets ranges and visibility; true when a bar appeared or vanished (the box changed).
  bool UpdateScrollBars();
  void PlaceScrollBars();
  void UpdateCurrentPage();
  void OnScroll();
  void StartRendering();
  void HoldRendering();
  void EnsureWorkerSource();
  void OnRendered(const TfvRenderResult& AResult);
  void PaintPage(QPainter& APainter, int32_t APage, const QRectF& ARect) const;
  void SetScrollClamped(QScrollBar* ABar, double AValue);

  TfvDocument* FDoc = nullptr;
  TfvPageLayout FLayout;
  TfvPageCache FCache;
  TfvRenderHold FHold;
  TfvClock FClock = &FvTickCount;
  std::function<bool()> FBusyQuery = &FvBusyActive;
  QScrollBar* FVScroll = nullptr;
  QScrollBar* FHScroll = nullptr;
  QTimer FTimer;
  double FZoom = 1;
  TfvZoomMode FZoomMode = zmFitWidth;
  bool FTwoPage = false;
  bool FCover = false;
  int32_t FRotation = 0;
  int32_t FCurrentPage = 0;
  bool FUpdating = false;
  QSizeF FLastSize;
  TfvPalette FPalette{};
  uint32_t FBackground = 0xFFE4E6EA;
  std::unique_ptr<TfvPageRenderWorker> FWorker;
  std::optional<TfvRenderRequest> FInFlight;
  int32_t FWorkerVersion = -1;
  const void* FWorkerPdf = nullptr;
  std::unique_ptr<TpdfRenderer> FOwnRenderer;  // RenderVisibleNow's, over the view's document
  const void* FOwnRendererPdf = nullptr;
  int32_t FOwnRendererVersion = -1;
};
