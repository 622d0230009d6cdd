// The viewport: construction, destruction, geometry, the document entry points and the mode and
// remote-image switches. The lifecycle is in FvHtml.Viewer.ViewportLifecycle.cpp, the repaint
// requests in FvHtml.Viewer.Repaint.cpp.
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/load/FvHtml.PreloadHints.h"
#include "html/scene/FvHtml.Scene.MailBackground.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.SceneDump.h"
#include "html/viewer/images/FvHtml.Viewer.DocumentPreloads.h"
#include "html/viewer/images/FvHtml.Viewer.SharedState.h"
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"
#include "html/viewer/paint/FvHtml.Viewer.ItemPainter.h"
#include "html/viewer/paint/FvHtml.Viewer.LayerPainter.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// A new document starts from its styles. A relayout of the same one, below, leaves the style flag
// out.
constexpr THtmlDocumentDirtyFlags kFreshLoadDirty = THtmlDocumentDirtyFlags(
    HtmlDirtyFlag(hddfStyle) | HtmlDirtyFlag(hddfLayout) | HtmlDirtyFlag(hddfPrePaint) | HtmlDirtyFlag(hddfPaint));
constexpr THtmlDocumentDirtyFlags kRelayoutDirty =
    THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfLayout) | HtmlDirtyFlag(hddfPrePaint) | HtmlDirtyFlag(hddfPaint));

// Raised before it is handed out, so the first viewport gets 1 and 0 names none.
uint64_t GLastViewportSerial = 0;  // UI thread

QHash<uint64_t, THtmlViewerViewport*>& ViewportsBySerial()
{
  static QHash<uint64_t, THtmlViewerViewport*> table;
  return table;
}

}  // namespace

// Null for a serial that was not given out or whose viewport is gone. Work that finishes later can
// keep the number instead of a pointer that might dangle.
THtmlViewerViewport* THtmlViewerViewport::LiveViewportBySerial(uint64_t ASerial) { return ViewportsBySerial().value(ASerial); }

// ---- Construction and destruction ----

THtmlViewerViewport::THtmlViewerViewport(QWidget* AParent, THtmlViewerClock* AClock)
    : QAbstractScrollArea(AParent), FClock(AClock ? AClock : &DefaultHtmlViewerClock())
{
  EnsureSharedViewerState();
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  // The callbacks hold a bare this, so the timers must not fire once the viewport is going; the
  // destructor stops them.
  FResizeLayoutTimer = FClock->CreateTimer(kHtmlViewerResizeLayoutMs, [this] { ResizeLayoutTimerFired(); });
  FImageLayoutRefreshTimer = FClock->CreateTimer(kHtmlViewerImageRefreshMs, [this] { ImageLayoutRefreshTimerTick(); });
  FDeferredExactRefineTimer = FClock->CreateTimer(kHtmlViewerExactRefineMs, [this] { DeferredExactRefineTimerFired(); });
  FCaretBlinkTimer = FClock->CreateTimer(kHtmlViewerCaretBlinkMs, [this] { CaretBlinkTimerFired(); });
  // Drops on the document reach the owning viewer's drag events.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);

  EnsureCanvas();
  // After the canvas: the form controls watch its pointer and key events.
  FFormControls = std::make_unique<THtmlViewerFormControls>(*this);
  RegisterLiveViewport(this);
  // Entered into the tables last, when the timers, the canvas and the form controls exist for
  // whoever finds the viewport there.
  FSerial = ++GLastViewportSerial;
  ViewportsBySerial().insert(FSerial, this);
}

THtmlViewerViewport::~THtmlViewerViewport()
{
  // Off the live list first: image results and queued work arriving from now on skip it.
  FDestroying = true;
  ViewportsBySerial().remove(FSerial);
  UnregisterLiveViewport(this);
  CancelDocumentPreloads(FSerial);
  FCaretBlinkTimer->Stop();
  ResetRemoteImageLoad();
  // The warm-up's completion compares generations; raising this one before the warm-up is let go
  // marks its result as stale.
  ++FImageSceneWarmGeneration;
  FImageSceneWarm.reset();  // stops at its next block and is waited for; its completion is dropped
  FResizeLayoutPending = false;
  StopRefreshTimers();
  FResizeLayoutTimer->Stop();
  ClearPaintStructures(FScene);
  FFormControls.reset();
  // The canvas is a child widget and is deleted by Qt only after this body and the members have
  // gone. Until then it must no longer reach back into the viewport.
  if (FCanvas) FCanvas->DetachViewport();
  FRemoteImageDemandKeys.ReleaseAllRemoteImageDemands();
}

// ---- Geometry ----

float THtmlViewerViewport::DocumentViewportWidth() const
{
  return std::max(kHtmlViewerMinDocumentWidth,
                  float(width() - FContentPadding.left() - FContentPadding.right() - ScrollBarStrip()));
}

int THtmlViewerViewport::ScrollContentHeight() const
{
  return (FCanvas ? FCanvas->height() : 0) + int(std::lround(FContentPadding.top() + FContentPadding.bottom()));
}

int THtmlViewerViewport::VerticalScrollBarExtent() const
{
  // As Qt lays the area out: the bar's size hint beside the viewport, nothing for a bar that lies
  // over it.
  if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) return 0;
  const QScrollBar* Bar = verticalScrollBar();
  QStyleOptionSlider Option;
  Option.initFrom(Bar);
  if (Bar->style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, &Option, Bar) != 0) return 0;
  return std::max(0, Bar->sizeHint().width());
}

// Whether the present canvas needs the bar. Content exactly as high as the viewport does not.
bool THtmlViewerViewport::ScrollBarWanted() const
{
  const Qt::ScrollBarPolicy Policy = verticalScrollBarPolicy();
  return Policy == Qt::ScrollBarAlwaysOn || (Policy == Qt::ScrollBarAsNeeded && ScrollContentHeight() > viewport()->height());
}

// Decides the strip for a height the canvas does not have yet, so it must run before
// DocumentViewportWidth() is read for that layout. With a height of 500.2 and padding of 10 above
// and below, the content is 501 + 20 = 521: a viewport of 520 gets the bar, one of 521 does not.
void THtmlViewerViewport::SetStripForHeight(float AHeight)
{
  const int Content = std::max(1, int(std::ceil(AHeight))) + int(std::lround(FContentPadding.top() + FContentPadding.bottom()));
  const Qt::ScrollBarPolicy Policy = verticalScrollBarPolicy();
  const bool Wanted = Policy == Qt::ScrollBarAlwaysOn || (Policy == Qt::ScrollBarAsNeeded && Content > viewport()->height());
  // An atomic with relaxed order: the number stands for itself, and no other data is published
  // through it.
  FScrollBarStrip.store(Wanted ? VerticalScrollBarExtent() : 0, std::memory_order_relaxed);
}

void THtmlViewerViewport::PlaceHiddenViewport()
{
  // Setting the margins lays the bars and the viewport out from the area's own rectangle.
  if (!isVisible()) setViewportMargins(viewportMargins());
}

// An editable document reaches at least to the bottom of the viewport, less the padding; another
// keeps its own height, at least 1.
float THtmlViewerViewport::EditableContentHeight(float AHeight) const
{
  float Result = std::max(1.0f, AHeight);
  if (FEditable)
    Result = std::max(Result, std::max(1.0f, float(viewport()->height() - FContentPadding.top() - FContentPadding.bottom())));
  return Result;
}

// Makes the canvas on the first call and does nothing afterwards, so callers use it freely before
// they touch FCanvas. The height of 40 holds until the first content sets its own.
void THtmlViewerViewport::EnsureCanvas()
{
  if (FCanvas) return;
  FCanvas = new THtmlViewerCanvas(this, viewport());
  FCanvas->resize(int(std::ceil(std::max(kHtmlViewerMinDocumentWidth, DocumentViewportWidth()))), 40);
  PlaceCanvas();
  UpdateScrollRange();
  // A child made after its parent is already on screen stays hidden until it is shown explicitly.
  FCanvas->show();
}

float THtmlViewerViewport::GetDocumentHeight() const { return FCanvas ? float(FCanvas->height()) : 0.0f; }

float THtmlViewerViewport::ScrollPositionY() const { return float(verticalScrollBar()->value()); }

void THtmlViewerViewport::SetScrollPositionY(float AValue) { verticalScrollBar()->setValue(int(std::lround(AValue))); }

float THtmlViewerViewport::ViewportControlHeight() const { return float(viewport()->height()); }

void THtmlViewerViewport::SetCanvasSize(float AWidth, float AHeight)
{
  EnsureCanvas();
  // The old value is put back instead of false, so a call made while an outer one suppresses
  // rebuilds does not lift that suppression.
  const bool Suppress = FSuppressResizeRebuild;
  FSuppressResizeRebuild = true;
  // A height summed in another order (a scene patched in place, one built anew) differs by
  // float noise: it must not cost a pixel row.
  FCanvas->resize(std::max(1, int(std::ceil(AWidth))), std::max(1, int(std::ceil(AHeight - 0.01f))));
  FSuppressResizeRebuild = Suppress;
  UpdateScrollRange();
  // A shorter range may have pulled the scroll value back, so the canvas is placed after the range
  // is set.
  PlaceCanvas();
}

void THtmlViewerViewport::UpdateScrollRange()
{
  QScrollBar* Bar = verticalScrollBar();
  // The scroll value counts pixels over canvas and padding together. A canvas of 1000 with 20 of
  // padding in a viewport of 600 scrolls from 0 to 420; content that fits gives an empty range.
  Bar->setRange(0, std::max(0, ScrollContentHeight() - viewport()->height()));
  Bar->setPageStep(std::max(1, viewport()->height()));
  Bar->setSingleStep(20);
}

// Scrolling moves the canvas widget itself, so canvas coordinates stay document coordinates
// whatever the scroll position.
void THtmlViewerViewport::PlaceCanvas()
{
  if (FCanvas)
    FCanvas->move(int(std::lround(FContentPadding.left())),
                  int(std::lround(FContentPadding.top())) - verticalScrollBar()->value());
}

void THtmlViewerViewport::SetContentPadding(const QMarginsF& APadding)
{
  // Negative margins count as 0 and are clamped before the comparison, so a second call with the
  // same negative value changes nothing.
  const QMarginsF Value(std::max<qreal>(0, APadding.left()), std::max<qreal>(0, APadding.top()),
                        std::max<qreal>(0, APadding.right()), std::max<qreal>(0, APadding.bottom()));
  if (Value == FContentPadding) return;
  FContentPadding = Value;
  // Renews the range, the canvas position and its pixels, without a layout.
  // DocumentViewportWidth() takes the new side margins into account when it is next asked.
  UpdateScrollRange();
  PlaceCanvas();
  RepaintCanvas();
}

// Range and position are brought up to date in each case. What follows depends on the content: the
// skeleton is resized at once, an empty scene just gets the new width, and a laid-out document is
// marked dirty and left to the resize timer.
void THtmlViewerViewport::resizeEvent(QResizeEvent* AEvent)
{
  QAbstractScrollArea::resizeEvent(AEvent);
  // The canvas is made before the form controls in the constructor, so a resize may come while
  // they are still null.
  if (FFormControls && FFormControls->IsFormSelectPopupOpen()) FFormControls->CloseFormSelectPopup(false);
  UpdateScrollRange();
  PlaceCanvas();
  // A resize that SetCanvasSize itself causes under the flag must not start another layout.
  if (FSuppressResizeRebuild || FDestroying) return;
  if (FEditable && FCanvas) {
    const float Height = EditableContentHeight(float(FCanvas->height()));
    // Here the canvas of an editable document is only made taller. If the control shrinks, the
    // layout that follows settles the height.
    if (Height > float(FCanvas->height())) SetCanvasSize(float(FCanvas->width()), Height);
  }
  if (FShowDocumentSkeleton) {
    EnsureCanvas();
    // The strip comes before the width: DocumentViewportWidth() subtracts it, and in the other
    // order the skeleton would be sized for the previous strip.
    SetStripForHeight(std::max(480.0f, float(viewport()->height())));
    SetCanvasSize(std::max(1.0f, DocumentViewportWidth()), std::max(480.0f, float(viewport()->height())));
    RepaintCanvas();
    return;
  }
  if (FScene.Blocks.isEmpty()) {
    // Nothing to lay out: the loading text or the empty canvas still spans the control.
    if (FCanvas && FCanvas->width() != int(std::ceil(DocumentViewportWidth())))
      SetCanvasSize(DocumentViewportWidth(), float(FCanvas->height()));
    return;
  }
  AddDocumentDirtyFlags(kRelayoutDirty);
  if (FCaptureSnapshotMode) {
    // A capture must not find the old layout waiting for a timer, so the relayout runs within the
    // event.
    RunDocumentLifecycle(false);
    return;
  }
  // One relayout per series of resizes: a running timer is not restarted.
  FResizeLayoutPending = true;
  if (!FResizeLayoutTimer->Active()) FResizeLayoutTimer->Start();
  RepaintCanvas();
}

void THtmlViewerViewport::keyPressEvent(QKeyEvent* AEvent)
{
  // The scroll area holds the focus after window activation or Tab until the canvas is
  // clicked: select-all and copy are the canvas's keys wherever the focus is.
  const bool Command = AEvent->modifiers() & Qt::ControlModifier;
  if (FCanvas && Command && (AEvent->key() == Qt::Key_A || AEvent->key() == Qt::Key_C)) {
    QCoreApplication::sendEvent(FCanvas, AEvent);
    return;
  }
  QAbstractScrollArea::keyPressEvent(AEvent);
}

void THtmlViewerViewport::scrollContentsBy(int, int)
{
  // The position is taken from the bar's value, not from the deltas, so no rounding or missed step
  // can add up.
  PlaceCanvas();
}

// The part of the canvas in view, in canvas coordinates. At scroll 0 with a top padding of 10 it
// begins at -10, as the first ten rows show padding. An override is returned as it is, without
// AMargin, so whoever sets one includes the margin it needs.
QRectF THtmlViewerViewport::PaintVisibleRect(float AMargin) const
{
  if (FHasPaintVisibleRectOverride) return FPaintVisibleRectOverride;
  const float Top = ScrollPositionY() - float(FContentPadding.top());
  const float Width = FCanvas ? float(FCanvas->width()) : DocumentViewportWidth();
  return QRectF(0, Top, Width, float(viewport()->height())).adjusted(-AMargin, -AMargin, AMargin, AMargin);
}

void THtmlViewerViewport::SetPaintVisibleRectOverride(bool AHas, const QRectF& ARect)
{
  FHasPaintVisibleRectOverride = AHas;
  FPaintVisibleRectOverride = AHas ? ARect : QRectF();
}

// ---- Switches ----

void THtmlViewerViewport::SetEditable(bool AValue)
{
  if (FEditable == AValue) return;
  FEditable = AValue;
  // Switching on stretches the canvas to fill the viewport at once. Switching off leaves the
  // present height standing until the next layout.
  if (AValue && FCanvas) {
    SetCanvasSize(float(FCanvas->width()), EditableContentHeight(float(FCanvas->height())));
    RepaintCanvas();
  }
}

// Switching on finishes what is outstanding before it returns, so that a capture sees the exact
// scene; switching off changes nothing but the flag.
void THtmlViewerViewport::SetCaptureSnapshotMode(bool AValue)
{
  if (FCaptureSnapshotMode == AValue) return;
  FCaptureSnapshotMode = AValue;
  if (!AValue || FScene.Html.isEmpty()) return;
  // Placeholders or a waiting image refresh mean that the layout itself is out of date, so they
  // need the relayout flags. Otherwise the flags already set say what is left to run.
  const bool Pending = FSceneUsesDeferredContentPlaceholders || FPendingImageLayoutRefresh;
  if (!Pending && FScene.DocumentDirtyFlags == 0) return;
  // This run does the work the timers and queued passes were waiting for; left alone, they would
  // do it a second time.
  FDeferredExactRefineTimer->Stop();
  FImageLayoutRefreshTimer->Stop();
  FDeferredRefineQueued = false;
  FDeferredExactRefineQueued = false;
  if (Pending) AddDocumentDirtyFlags(kRelayoutDirty);
  RunDocumentLifecycle(false);
}

void THtmlViewerViewport::SetSuspendAsyncRefresh(bool AValue)
{
  if (FSuspendAsyncRefresh == AValue) return;
  FSuspendAsyncRefresh = AValue;
  // While suspended, image results leave their mark in FPendingImageLayoutRefresh or the dirty
  // flags. Resuming makes up for them in one run, and does nothing if neither is set.
  if (AValue || FScene.Html.isEmpty()) return;
  if (FPendingImageLayoutRefresh) {
    AddDocumentDirtyFlags(kRelayoutDirty);
    RunDocumentLifecycle(false);
  } else if (FScene.DocumentDirtyFlags != 0) {
    RunDocumentLifecycle(false);
  }
}

// ---- Content ----

void THtmlViewerViewport::StopRefreshTimers()
{
  FResizeLayoutTimer->Stop();
  FDeferredExactRefineTimer->Stop();
  FImageLayoutRefreshTimer->Stop();
}

// What the four ways of replacing the content share: loads, timers, pointer, form, selection and
// resize state of the document before. The scene, the generations and the canvas size are left to
// the caller. It also clears the skeleton flag and the source text, so callers set those after it.
void THtmlViewerViewport::CommonReset()
{
  ResetRemoteImageLoad();
  FShowDocumentSkeleton = false;
  FSkeletonImagePlaceholderCount = 0;
  FDocumentSourceHtml.clear();
  FResizeLayoutPending = false;
  StopRefreshTimers();
  ResetPointerFeedback();
  FLinkDocument.reset();
  if (FFormControls) FFormControls->ClearDocument();
  ResetSelectionState();
  FTextMemo.Clear();
  ResetImageResizeState();
  InvalidateSelectionTokens();
  NotifySelectionChanged();
}

void THtmlViewerViewport::ShowDocumentSkeleton(int AImagePlaceholderCount)
{
  CommonReset();
  FLoadingText.clear();
  FDocumentBackgroundColor = TAlphaColor(0xFFFFFFFFu);
  // Set after CommonReset(), which has just cleared both. The scene's HTML is not emptied here, so
  // painting, resizing and relayout test this flag before they look at the scene.
  FShowDocumentSkeleton = true;
  FSkeletonImagePlaceholderCount = std::clamp(AImagePlaceholderCount, 0, 4);
  FSceneUsesDeferredContentPlaceholders = false;
  FDeferredRefineQueued = false;
  FDeferredExactRefineQueued = false;
  FPendingImageLayoutRefresh = false;
  // Emptied before ResetLifecycle(), which reads the list: with no hints the preloads count as
  // completed at once.
  FDocumentPreloadHints.clear();
  ResetLifecycle();
  ++FDocumentGeneration;
  ++FImageSceneWarmGeneration;
  SetScrollPositionY(0);
  EnsureCanvas();
  SetStripForHeight(std::max(480.0f, float(viewport()->height())));
  SetCanvasSize(std::max(1.0f, DocumentViewportWidth()), std::max(480.0f, float(viewport()->height())));
  RepaintCanvas();
}

void THtmlViewerViewport::ResetLifecycle()
{
  ::ResetDocumentLifecycle(FScene);
  // The preloads and the scene warm-up of the document before end here: nothing more is fetched
  // or built for it (the warm-up's completion still comes, finds it stale and starts over).
  CancelDocumentPreloads(FSerial);
  if (FImageSceneWarm) FImageSceneWarm->Cancel();
  FDocumentPreloadsQueued = false;
  ++FDocumentPreloadRound;
  FDocumentPreloadsCompleted = FDocumentPreloadHints.empty();
}

void THtmlViewerViewport::AddDocumentDirtyFlags(THtmlDocumentDirtyFlags AFlags) { ::AddDocumentDirtyFlags(FScene, AFlags); }

void THtmlViewerViewport::SetPhase(THtmlDocumentLifecyclePhase APhase) { SetDocumentLifecyclePhase(FScene, APhase); }

// Replaces the document with a line of text. The scene is emptied, and PaintCanvas stops after the
// text for as long as FLoadingText is set, so later content must clear it to become visible.
void THtmlViewerViewport::ShowLoading(const QString& AText)
{
  CommonReset();
  ++FDocumentGeneration;
  ++FImageSceneWarmGeneration;
  SetScrollPositionY(0);
  FScene.Html.clear();
  FDocumentImageKeys.clear();
  FResolvedImageKeys.clear();
  FScene.Blocks.clear();
  FDocumentBackgroundColor = TAlphaColor(0xFFFFFFFFu);
  FEmbeddedStylesText.clear();
  FDocumentPreloadHints.clear();
  ResetLifecycle();
  ClearPaintStructures(FScene);
  EnsureCanvas();
  FLoadingText = AText;
  FScene.Items.clear();
  FSceneUsesDeferredContentPlaceholders = false;
  FDeferredRefineQueued = false;
  FDeferredExactRefineQueued = false;
  FPendingImageLayoutRefresh = false;
  FScene.LayoutKernel = THtmlLayoutKernel();
  SetCanvasSize(float(FCanvas->width()), EditableContentHeight(80));
  RepaintCanvas();
}

// Like ShowLoading, but with no text and a height of 40 instead of 80; an editable viewport is
// filled to its full height in both cases.
void THtmlViewerViewport::Clear()
{
  CommonReset();
  ++FDocumentGeneration;
  ++FImageSceneWarmGeneration;
  SetScrollPositionY(0);
  FScene.Html.clear();
  FDocumentImageKeys.clear();
  FResolvedImageKeys.clear();
  FScene.Blocks.clear();
  FScene.LayoutKernel = THtmlLayoutKernel();
  FScene.Items.clear();
  ClearPaintStructures(FScene);
  FLoadingText.clear();
  FDocumentBackgroundColor = TAlphaColor(0xFFFFFFFFu);
  FEmbeddedStylesText.clear();
  FSceneUsesDeferredContentPlaceholders = false;
  FDeferredRefineQueued = false;
  FDeferredExactRefineQueued = false;
  FPendingImageLayoutRefresh = false;
  FDocumentPreloadHints.clear();
  ResetLifecycle();
  EnsureCanvas();
  SetCanvasSize(float(FCanvas->width()), EditableContentHeight(40));
  RepaintCanvas();
}

// To be called before LoadPreparedHtml, which keeps the hints it finds and, through
// ResetLifecycle(), counts them as not yet queued. Without this call the new document would go on
// with the hints of the one before.
void THtmlViewerViewport::SetDocumentPreloadHints(std::vector<THtmlBrowserPreloadHint> AHints)
{
  FDocumentPreloadHints = std::move(AHints);
  FDocumentPreloadsQueued = false;
  ++FDocumentPreloadRound;
  FDocumentPreloadsCompleted = FDocumentPreloadHints.empty();
}

void THtmlViewerViewport::LoadHtml(const QString& AHtml)
{
  // Found first but handed over after the layout, directly before the load, so the hints and the
  // document change together.
  std::vector<THtmlBrowserPreloadHint> Hints = DiscoverPreloadHints(AHtml, QString());
  const float Width = DocumentViewportWidth();
  QList<THtmlLayoutBlock> Blocks;
  if (FEditable) {
    // Edits always lay out fresh, never from the cache. The cells are recorded for the
    // structural updates that follow.
    const THtmlLayoutCellMemoScope Memo(&FCellMemo, false);
    Blocks = BuildHtmlLayout(AHtml, Width, 0, QString());
  } else if (const THtmlLayoutBlocksPtr Cached = BuildCachedHtmlLayout(AHtml, Width, 0, QString())) {
    Blocks = *Cached;
  }
  SetDocumentPreloadHints(std::move(Hints));
  LoadPreparedHtml(AHtml, Blocks, QString());
}

// Makes the prepared blocks the current document. The order matters: old state is dropped, the new
// HTML, base and blocks are stored, the lifecycle is reset, and only then are the phase and the
// dirty flags set. Then either the whole lifecycle runs now, or a loading text is shown and the
// layout is queued.
void THtmlViewerViewport::LoadPreparedHtml(const QString& AHtml, const QList<THtmlLayoutBlock>& ABlocks,
                                           const QString& AScriptSourceHtml)
{
  CommonReset();
  // The form state parses the same HTML, so its controls carry the node ids of the scene's items.
  FFormControls->LoadDocument(AHtml, AScriptSourceHtml);
  // The source keeps what the preparation dropped (hidden elements a fragment may name).
  FDocumentSourceHtml = AScriptSourceHtml.trimmed().isEmpty() ? QString() : AScriptSourceHtml;
  QElapsedTimer Watch;
  Watch.start();
  SetScrollPositionY(0);
  const int64_t Origin = Watch.elapsed();

  FLoadingText.clear();
  FScene.Html = AHtml;
  FDocumentImageKeys.clear();
  // The base set by SetDocumentBaseUrl takes effect here, so the document on screen keeps its own
  // until it is replaced. This must come before the loop below, whose ResolveImageKey() reads it.
  FDocumentBaseUrl = FPendingDocumentBaseUrl;
  FDocumentRemoteBase = FPendingDocumentRemoteBase;
  FResolvedImageKeys.clear();
  for (THtmlBrowserPreloadHint& Hint : DiscoverPreloadHints(AHtml, QString())) {
    if (Hint.Kind != hbpkImage) continue;
    const QString Resolved = ResolveImageKey(Hint.Url);
    // The way back from a resolved image to the name the document uses, for DocumentImageKeyFor().
    // Names that resolve to themselves need no entry.
    if (Resolved != Hint.Url) FResolvedImageKeys.insert(ImageCacheKey(Resolved), Hint.Url);
    FDocumentImageKeys.push_back(std::move(Hint));
  }
  FEditableSceneDetached = false;
  FEditableTextCachedNodeId = 0;
  // The cached positions point into the old block list and would pick the wrong run in the new
  // one; -1 stands for none.
  FEditableTextCachedBlockIndex = FEditableTextCachedCellIndex = FEditableTextCachedRunIndex = -1;
  FScene.Blocks = ABlocks;
  const int64_t Assign = Watch.elapsed();

  QElapsedTimer Scan;
  Scan.start();
  FDocumentBackgroundColor = DetectDocumentBackgroundColor(AHtml);
  // Reads the first scan's time and restarts the watch, so the next reading covers the style scan
  // alone.
  FLastBackgroundScanMs = Scan.restart();
  FEmbeddedStylesText = ExtractEmbeddedStyleBlock(AHtml);
  FLastEmbeddedStyleScanMs = Scan.elapsed();
  ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("load-prepared preflight background=%1ms styles=%2ms html=%3 blocks=%4")
                                               .arg(FLastBackgroundScanMs)
                                               .arg(FLastEmbeddedStyleScanMs)
                                               .arg(AHtml.size())
                                               .arg(ABlocks.size()));

  ++FDocumentGeneration;
  ++FImageSceneWarmGeneration;
  FDeferredRefineQueued = false;
  FDeferredExactRefineQueued = false;
  FPendingImageLayoutRefresh = false;
  FLastLayoutUsedPartialUpdate = false;
  ResetLifecycle();
  SetPhase(hdlpDomReady);
  AddDocumentDirtyFlags(kFreshLoadDirty);

  // The two-step load pays off only when the exact layout is expensive: with the exact scene
  // already in the cache the document is shown in one step.
  const bool Deferred = ShouldUseFastFirstPass(AHtml, ABlocks) && !IsExactSceneCached();
  const int64_t Reset = Watch.elapsed();

  if (!Deferred) {
    RunDocumentLifecycle(false);
    // Queued after the lifecycle, when the scene that will ask for the images is in place.
    if (FAllowRemoteImages) QueueDocumentImageLoads();
    // The load's line replaces the whole trace, the phases the run appended included.
    FLastLoadTrace = QStringLiteral("origin=%1 assign=%2 reset=%3 lifecycle=%4 deferred=False")
                         .arg(Origin)
                         .arg(Assign)
                         .arg(Reset)
                         .arg(Watch.elapsed());
    return;
  }

  ClearPaintStructures(FScene);
  EnsureCanvas();
  const int64_t Cleared = Watch.elapsed();
  FLoadingText = QString::fromUtf8(kHtmlViewerDeferredLoadingText);
  FScene.Items.clear();
  FScene.LayoutKernel = THtmlLayoutKernel();
  // Tells the other methods that the scene is not the real one yet: switching to capture mode or
  // settling the images then forces a relayout, and allowing remote images does not queue the
  // loads.
  FSceneUsesDeferredContentPlaceholders = true;
  SetCanvasSize(std::max(1.0f, DocumentViewportWidth()), EditableContentHeight(80));
  const int64_t Sized = Watch.elapsed();
  RepaintCanvas();
  const int64_t Repainted = Watch.elapsed();
  // Last, when the loading text has its canvas size and its repaint has been requested.
  ScheduleDeferredRefine();
  FLastLoadTrace = QStringLiteral("origin=%1 assign=%2 reset=%3 clear=%4 size=%5 repaint=%6 schedule=%7 deferred=True")
                       .arg(Origin)
                       .arg(Assign)
                       .arg(Reset)
                       .arg(Cleared)
                       .arg(Sized)
                       .arg(Repainted)
                       .arg(Watch.elapsed());
}

void THtmlViewerViewport::RelayoutDocument()
{
  // The skeleton and an empty document have nothing to lay out. The skeleton must be asked about
  // first, since the HTML of the document before may still be in the scene.
  if (FShowDocumentSkeleton || FScene.Html.trimmed().isEmpty()) {
    RepaintCanvas();
    return;
  }
  const float Scroll = ScrollPositionY();
  // This pass is exact: queued fast or exact passes of the same document have nothing left to do.
  FDeferredRefineQueued = false;
  FDeferredExactRefineQueued = false;
  FDeferredExactRefineTimer->Stop();
  AddDocumentDirtyFlags(kRelayoutDirty);
  RunDocumentLifecycle(false);
  // The run may set new canvas sizes, and a shorter range on the way pulls the scroll value back.
  // The old position is restored afterwards, as far as the new height allows.
  SetScrollPositionY(Scroll);
  PlaceCanvas();
}

// ---- Document base ----

void THtmlViewerViewport::SetDocumentBaseUrl(const QString& AUrl)
{
  const QString Trimmed = AUrl.trimmed();
  const QUrl Url(Trimmed);
  FPendingDocumentRemoteBase.clear();
  if (Url.isLocalFile()) {
    FPendingDocumentBaseUrl = Url.toString(QUrl::FullyEncoded);
  } else if (QDir::isAbsolutePath(Trimmed) && Url.scheme().isEmpty()) {
    FPendingDocumentBaseUrl = QUrl::fromLocalFile(Trimmed).toString(QUrl::FullyEncoded);
  } else {
    FPendingDocumentBaseUrl.clear();
    FPendingDocumentRemoteBase = Trimmed;
  }
}

namespace {

// A relative path: no scheme, not rooted, not a fragment or query of the document itself.
bool IsRelativeImagePath(const QString& AKey)
{
  if (AKey.isEmpty() || AKey.startsWith(u'/') || AKey.startsWith(u'\\') || AKey.startsWith(u'#') || AKey.startsWith(u'?'))
    return false;
  // A colon ends a scheme only if a letter and then letters, digits, "+", "." or "-" come before
  // it. "cid:1" therefore has a scheme, while "a/b:c.png" (a slash before the colon) and "1a:b" (a
  // digit in front) are relative paths.
  const qsizetype Colon = AKey.indexOf(u':');
  if (Colon <= 0) return true;
  if (!AKey[0].isLetter()) return true;
  for (qsizetype I = 1; I < Colon; ++I) {
    const QChar C = AKey[I];
    if (!(C.isLetterOrNumber() || C == u'+' || C == u'.' || C == u'-')) return true;
  }
  return false;  // a scheme
}

}  // namespace

// Just relative paths in a document with a local base are changed. In other cases, and when the
// resolution throws, the caller gets its own text back, untrimmed, so comparing the two tells
// whether anything was resolved.
QString THtmlViewerViewport::ResolveImageKey(const QString& AUrl) const
{
  if (FDocumentBaseUrl.isEmpty()) return AUrl;
  const QString Key = AUrl.trimmed();
  if (!IsRelativeImagePath(Key)) return AUrl;
  try {
    // The same resolution the document's preload hints get, so both name one cache entry.
    return ResolveBrowserUrl(FDocumentBaseUrl, Key);
  } catch (const Exception&) {
    return AUrl;
  }
}

// Empty when the loaded image was not named by a relative path that the load resolved.
QString THtmlViewerViewport::DocumentImageKeyFor(const QString& ALoadedKey) const
{
  return FResolvedImageKeys.value(ImageCacheKey(ALoadedKey));
}

// ---- Remote images ----

void THtmlViewerViewport::ResetRemoteImageLoad()
{
  FRemoteImageDemandKeys.ReleaseAllRemoteImageDemands();
  FRemoteImageLoadTracker.Cancel();
}

void THtmlViewerViewport::CompleteRemoteImagesLoad(bool ASuccess)
{
  // The batch is ended before the handler is called, so a handler that starts a new one does not
  // have it cancelled on return.
  FRemoteImageLoadTracker.Cancel();
  if (OnRemoteImagesLoadComplete) OnRemoteImagesLoadComplete(this, ASuccess);
}

THtmlImageRequestModes THtmlViewerViewport::ImageRequestModes() const
{
  THtmlImageRequestModes Modes;
  Modes.CaptureSnapshotMode = FCaptureSnapshotMode;
  Modes.SuspendAsyncRefresh = FSuspendAsyncRefresh;
  // A document whose base is remote must not read files of this computer; the flag goes along with
  // the requests made through these modes.
  Modes.AllowLocalImages = !DocumentBaseIsRemote();
  return Modes;
}

void THtmlViewerViewport::QueueDocumentImageLoads()
{
  // While a batch runs, every remote image the document names joins it and loads tracked.
  THtmlTrackImageProc Track;
  if (FRemoteImageLoadTracker.Active())
    Track = [this](const QString& AKey) {
      // Asked again when the key arrives: the batch may have ended since the function was made,
      // and a key added then would be waited for without a batch.
      if (!FRemoteImageLoadTracker.Active()) return false;
      FRemoteImageLoadTracker.AddExpected(AKey);
      return true;
    };
  ::QueueDocumentImageLoads(FRemoteImageDemandKeys, FScene.Blocks, FDocumentPreloadHints, FAllowRemoteImages,
                            ImageRequestModes(), Track, [this](const QString& AUrl) { return ResolveImageKey(AUrl); });
}

void THtmlViewerViewport::SetAllowRemoteImages(bool AValue)
{
  // Comes before the comparison, so forbidding remote images once more still drops the loads and
  // demands in progress.
  if (!AValue) ResetRemoteImageLoad();
  if (FAllowRemoteImages == AValue) return;
  ++FImageSceneWarmGeneration;
  FAllowRemoteImages = AValue;
  if (FScene.Html.isEmpty()) {
    RepaintCanvas();
    return;
  }
  // What may be fetched has changed, so the preloads start over: not queued, a new round, and
  // completed only if there are none.
  FDocumentPreloadsQueued = false;
  ++FDocumentPreloadRound;
  FDocumentPreloadsCompleted = FDocumentPreloadHints.empty();
  AddDocumentDirtyFlags(kRelayoutDirty);
  // Allowing waits for the timer, so images arriving close together share one relayout. Forbidding
  // fetches nothing, so the layout runs at once.
  if (AValue) {
    FPendingImageLayoutRefresh = true;
    if (!FSceneUsesDeferredContentPlaceholders) QueueDocumentImageLoads();
    FImageLayoutRefreshTimer->Start();
  } else {
    FPendingImageLayoutRefresh = false;
    RunDocumentLifecycle(false);
  }
}

void THtmlViewerViewport::LoadRemoteImages()
{
  ResetRemoteImageLoad();
  if (FScene.Html.trimmed().isEmpty()) return;
  // The batch must be open before anything is queued, or the keys would load without being
  // counted. If remote images were forbidden, allowing them does the queueing.
  FRemoteImageLoadTracker.BeginLoad();
  if (FAllowRemoteImages)
    QueueDocumentImageLoads();
  else
    SetAllowRemoteImages(true);
  // Nothing to wait for, for example in a document without remote images: the batch ends as a
  // success at once, since no result would come to end it. The first test covers a batch already
  // finished while queueing.
  if (FRemoteImageLoadTracker.Active() && FRemoteImageLoadTracker.PendingCount() == 0) CompleteRemoteImagesLoad(true);
}

void THtmlViewerViewport::CancelRemoteImagesLoad() { ResetRemoteImageLoad(); }

int THtmlViewerViewport::GetPendingImageLoadCount() const { return ::GetPendingImageLoadCount(); }

void THtmlViewerViewport::HandleRemoteImageLoadResult(const QString& AKey, bool ASucceeded)
{
  FRemoteImageDemandKeys.ReleaseRemoteImageDemand(AKey);
  // The demand is released whether or not the key belongs to a batch. The tracker answers
  // hriloNone while there is nothing to report; other outcomes end the batch and reach the handler
  // once.
  const THtmlRemoteImageLoadOutcome Outcome = FRemoteImageLoadTracker.ApplyResult(AKey, ASucceeded);
  if (Outcome != hriloNone) CompleteRemoteImagesLoad(Outcome == hriloSucceeded);
}

// ---- IHtmlSceneViewport ----

bool THtmlViewerViewport::TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const
{
  const QString Key = ImageCacheKey(ResolveImageKey(AUrl));
  // Another document may have loaded the same file: the cache is shared, the permission is not.
  if (DocumentBaseIsRemote() && IsLocalImageUrl(Key)) {
    ABitmap = QImage();
    return false;
  }
  return ::TryGetCachedBitmap(Key, ABitmap);
}

bool THtmlViewerViewport::IsImageBlocked(const QString& AUrl) const
{
  // No base resolution: a local base makes relative keys local files, a remote one (kept apart)
  // leaves them as they are, so neither changes the answer. Painting asks this for every image.
  const QString Key = ImageCacheKey(AUrl);
  // Remote images depend on the switch alone. Local ones are blocked under a remote base, and what
  // is neither, such as data held in the document, is not blocked.
  if (IsRemoteImageUrl(Key)) return !FAllowRemoteImages;
  return DocumentBaseIsRemote() && IsLocalImageUrl(Key);
}

void THtmlViewerViewport::QueueImageLoad(const QString& AUrl, bool AForce) const
{
  // Only an explicit request to load the remote images tracks its loads (a forced one then also
  // loads a cached remote key again).
  ::QueueImageLoad(FRemoteImageDemandKeys, ResolveImageKey(AUrl), AForce && FRemoteImageLoadTracker.Active(), ImageRequestModes());
}

bool THtmlViewerViewport::IsImageBroken(const QString& AUrl) const
{
  // The key is worked out before the lock is taken, so the lock covers just the look at the shared
  // retry state.
  const QString key = ImageCacheKey(ResolveImageKey(AUrl));
  std::scoped_lock lock(HtmlImageCacheLock());
  return !key.isEmpty() && IsImageRetryDeferred(key);
}

void THtmlViewerViewport::DrawNestedHtml(QPainter& ACanvas, const QRectF& ARect, const QString& AHtml) const
{
  THtmlViewerNestedDrawFlags Flags;
  Flags.SceneUsesDeferredContentPlaceholders = FSceneUsesDeferredContentPlaceholders;
  Flags.CaptureSnapshotMode = FCaptureSnapshotMode;
  Flags.EmbeddedStylesText = FEmbeddedStylesText;
  DrawViewerNestedHtml(this, Flags, &ACanvas, ARect, AHtml);
}

bool THtmlViewerViewport::PaintFormControlItem(QPainter* ACanvas, const THtmlPaintItem& AItem) const
{
  // The result says whether the item was drawn here. An item without a node id, one the form state
  // does not know, or one of another kind than the control with that id is declined with nothing
  // painted.
  THtmlViewerFormControlSnapshot Control;
  if (!FFormControls || AItem.SourceNodeId == 0 || !FFormControls->FormState().TryGetControl(AItem.SourceNodeId, Control) || Control.Kind != AItem.FormControlKind)
    return false;
  FFormControls->PaintFormControlItem(ACanvas, AItem);
  return true;
}

float THtmlViewerViewport::MeasureNestedHtmlHeight(const QString& AHtml, float AWidth) const
{
  return MeasureNestedHtmlHeightInViewport(*this, AHtml, AWidth);
}

void THtmlViewerViewport::CollectNestedSceneProbes(const QString& AHtml, const QRectF& ARect,
                                                   QList<THtmlSceneProbe>& ATextProbes,
                                                   QList<THtmlSceneProbe>& AImageProbes, int ADepth) const
{
  // HTML nested in nested HTML comes back here with a greater depth, and the limit ends that. The
  // width test is written as a negation so that it turns away NaN as well as 0 and negative
  // widths.
  if (ADepth > kHtmlSceneProbeMaxDepth || AHtml.trimmed().isEmpty() || !(ARect.width() > 0)) return;
  // Must live until the scene is resolved: the nested HTML takes its styles and its viewport width
  // from this context.
  THtmlNestingContextScope Context(FEmbeddedStylesText, DocumentViewportWidth(), this);
  const THtmlSceneCacheEntry Nested = ResolveNestedScene(AHtml, float(ARect.width()), this);
  CollectSceneProbes(this, Nested.Items, ARect.topLeft(), ATextProbes, AImageProbes, ADepth);
}

// ---- IHtmlLiveViewport ----

void THtmlViewerViewport::InvalidateItemsForLoadedImages(const QStringList& AKeys)
{
  QList<QString> Keys(AKeys.begin(), AKeys.end());
  // The loader reports resolved keys, while the items carry the names written in the document, so
  // both spellings are looked for.
  for (const QString& Key : AKeys) {
    const QString Own = DocumentImageKeyFor(Key);
    if (!Own.isEmpty()) Keys.append(Own);
  }
  ::InvalidateItemsForLoadedImages(FScene, Keys);
}

bool THtmlViewerViewport::ImageLayoutRefreshTimerActive() const { return FImageLayoutRefreshTimer->Active(); }

void THtmlViewerViewport::StartImageLayoutRefreshTimer()
{
  // A running timer is left alone; restarted by each image, it might not fire while images keep
  // coming.
  if (!FImageLayoutRefreshTimer->Active()) FImageLayoutRefreshTimer->Start();
}

void THtmlViewerViewport::RepaintViewportControl()
{
  // The canvas is a child of the viewport widget: its paint comes with the viewport's.
  viewport()->update();
}

// ---- Painting ----

void THtmlViewerViewport::PaintSceneItem(QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  // Form controls are drawn from the form state (nothing for a control it does not know).
  if (AItem.FormControlKind != hfckNone && FFormControls) {
    FFormControls->PaintFormControlItem(ACanvas, AItem);
    return;
  }
  ::PaintSceneItem(this, ACanvas, AItem);
}

void THtmlViewerViewport::PaintLayersToCanvas(QPainter* ACanvas, const QRectF& AVisible, const QPointF& AOffset)
{
  if (!ACanvas) return;
  THtmlNestingContextScope Context(FEmbeddedStylesText, DocumentViewportWidth(), this);
  THtmlLayerPainter Painter(FScene, *this);
  Painter.PaintLayersToCanvas(ACanvas, AVisible, AOffset);
}

namespace {

// Both types hold 0xAARRGGBB, so the number is taken over unchanged.
QColor AlphaColorToQColor(TAlphaColor AColor) { return QColor::fromRgba(QRgb(AColor)); }

constexpr TAlphaColor kLoadingTextColor = 0xFF5C6670u;

// Around a damaged part of an editable document: how far the items' content may reach beyond its
// box (the items looked at lie within kDamageItemReach of it).
constexpr float kDamageInkReach = 32.0f;
constexpr float kDamageItemReach = 200.0f;

// How far outside ADirty the tokens must be drawn whose glyphs may reach into it: the largest ink
// room of those tokens (HtmlTokenInkRoom), kDamageInkReach where an item near it draws content
// other than its own tokens or the index does not match the items.
float DamageTokenReach(const THtmlViewerSceneState& AScene, const QRectF& ADirty)
{
  const THtmlPaintItemIndex& Index = AScene.PaintItemIndex;
  if (!PaintItemIndexMatches(Index, AScene.Items, AScene.PaintLayers)) return kDamageInkReach;
  // The least reach, also where no nearby token needs more.
  float Reach = 4.0f;
  const QRectF Near = ADirty.adjusted(-kDamageItemReach, -kDamageItemReach, kDamageItemReach, kDamageItemReach);
  ForEachPaintIndexCandidate(Index.AllItems, Near.top(), Near.bottom(), [&](qsizetype APosition) {
    if (APosition < 0 || APosition >= AScene.Items.size()) return;
    const QRectF& B = Index.Bounds[size_t(APosition)];
    // Compared by hand with the edges included: QRectF::intersects() would turn away an item of no
    // width or height whose tokens can still draw.
    if (!(B.right() >= Near.left() && Near.right() >= B.left() && B.bottom() >= Near.top() && Near.bottom() >= B.top()))
      return;
    const THtmlPaintItem& Item = AScene.Items[APosition];
    if (Item.HasTransform || (Item.Kind != mpiText && Item.Kind != mpiImage && Item.Kind != mpiRule)) {
      Reach = std::max(Reach, kDamageInkReach);
      return;
    }
    for (const THtmlTextLayoutToken& T : Item.TextTokens) {
      const qreal Room = HtmlTokenInkRoom(T);
      // The reach grows only for a token that, with its ink room added, touches the damaged part;
      // a large one further off does not widen the repaint.
      if (Room > Reach && T.Rect.adjusted(-Room, -Room, Room, Room).intersects(ADirty)) Reach = float(Room);
    }
  });
  return Reach;
}

}  // namespace

// Paints background, layers, selection, object marks, caret and message in that order, or just the
// skeleton or loading text in their place. Vertically it is limited to the view plus a margin: at
// scroll 100, with 10 of top padding, a viewport of 600 and a margin of 32, the band runs from 58
// to 722.
void THtmlViewerViewport::PaintCanvas(QPainter& APainter, const QRectF& ACanvasRect, const QRegion& ADamage)
{
  const float Margin = FEditable ? kDamageInkReach : 200.0f;
  const float Top = ScrollPositionY() - float(FContentPadding.top());
  float BandTop = Top - Margin;
  float BandBottom = Top + float(viewport()->height()) + Margin;
  // A damaged part of an editable document alone (whose layers are painted directly): the items
  // around it are painted clipped to it (the painter is), so its pixels are those of a whole paint.
  const bool Whole = !FEditable || FCaptureSnapshotMode || ADamage.isEmpty() || !FCanvas ||
                     (FCanvas->visibleRegion() - ADamage).isEmpty();
  if (!Whole) {
    const QRect Dirty = ADamage.boundingRect();
    BandTop = std::max(BandTop, float(Dirty.top()) - Margin);
    // QRect::bottom() is the last row inside, so 1 is added for the edge: damage in rows 100 to
    // 119 ends at 120, and the band at 152.
    BandBottom = std::min(BandBottom, float(Dirty.bottom() + 1) + Margin);
    // The remembered caret is dropped only when the damage covers it whole; a part outside is
    // still on screen and has to be known to be erased later.
    if ((QRegion(FShownCaretRect.toAlignedRect()) - ADamage).isEmpty()) FShownCaretRect = QRectF();
  } else {
    FShownCaretRect = QRectF();
    FShownSelectionMarks = false;
  }
  // Noted in partial paints too, and cleared only by a whole one: marks drawn earlier may remain
  // outside the damaged part.
  if (FObjectDrag.ResizeActive || FObjectDrag.MoveActive ||
      (FSelectionTokensValid && !IsSelectionCollapsed(FSelectionState.Selection)))
    FShownSelectionMarks = true;
  const QRectF Fill(QPointF(0, std::max(0.0f, BandTop)),
                    QPointF(ACanvasRect.width(), std::min(float(ACanvasRect.height()), BandBottom)));
  if (Fill.width() > 0 && Fill.height() > 0) APainter.fillRect(Fill, AlphaColorToQColor(FDocumentBackgroundColor));
  if (FShowDocumentSkeleton) {
    PaintDocumentSkeleton(&APainter);
    return;
  }
  if (!FLoadingText.isEmpty()) {
    const QRectF TextRect(QPointF(16, 16),
                          QPointF(std::max<qreal>(ACanvasRect.width(), viewport()->width()) - 16,
                                  std::max<qreal>(ACanvasRect.height(), viewport()->height()) - 16));
    APainter.setPen(AlphaColorToQColor(kLoadingTextColor));
    APainter.drawText(TextRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FLoadingText);
    return;
  }
  const QRectF Band(QPointF(-100000, BandTop), QPointF(100000, BandBottom));
  // Tokens too are drawn only where their glyphs may reach into the damaged part.
  const bool HadOverride = FHasPaintVisibleRectOverride;
  const QRectF OldOverride = FPaintVisibleRectOverride;
  // An override set by a caller has priority and is not narrowed.
  if (!Whole && !HadOverride) {
    const QRectF Dirty = QRectF(ADamage.boundingRect());
    const float Reach = DamageTokenReach(FScene, Dirty);
    SetPaintVisibleRectOverride(true, Dirty.adjusted(-Reach, -Reach, Reach, Reach));
  }
  // Puts the visible rectangle back on leaving, also when painting throws; a narrowed one left
  // behind would cut later paints down to this damage.
  struct TRestore {
    THtmlViewerViewport* V;
    bool Had;
    QRectF Old;
    ~TRestore() { V->SetPaintVisibleRectOverride(Had, Old); }
  } Restore{this, HadOverride, OldOverride};
  PaintLayersToCanvas(&APainter, Band, QPointF(0, 0));
  PaintSelectionOverlay(APainter, Band);
  PaintObjectOverlay(APainter);
  // The validation message lies on top of everything.
  FFormControls->PaintFormControlCaret(&APainter);
  FFormControls->PaintFormValidationBubble(&APainter);
}

// Paints what is scrolled into view onto a foreign painter, with neither selection nor caret. The
// offset brings the scroll position to the top of ADestRect: with scroll 300 and a top of 50 it is
// -250, so document row 300 lands on 50.
void THtmlViewerViewport::PaintSceneToCanvas(QPainter* ACanvas, const QRectF& ADestRect)
{
  if (!ACanvas) return;
  FlushPendingImageLayoutRefresh();
  ACanvas->fillRect(ADestRect, AlphaColorToQColor(FDocumentBackgroundColor));
  if (!FLoadingText.isEmpty()) {
    ACanvas->save();
    ACanvas->setPen(AlphaColorToQColor(kLoadingTextColor));
    ACanvas->drawText(ADestRect, Qt::AlignLeft | Qt::AlignTop, FLoadingText);
    ACanvas->restore();
    return;
  }
  const float Y = ScrollPositionY();
  const QRectF Band(QPointF(-100000, Y - 200), QPointF(100000, Y + ADestRect.height() + 200));
  const QPointF Offset(ADestRect.left(), ADestRect.top() - Y);
  ACanvas->save();
  struct TRestore {
    QPainter* P;
    ~TRestore() { P->restore(); }
  } Restore{ACanvas};
  // Intersected, so a clip the caller has already set stays in force; restore() brings the old one
  // back.
  ACanvas->setClipRect(ADestRect, Qt::IntersectClip);
  PaintLayersToCanvas(ACanvas, Band, Offset);
}

// Finishes waiting layout work first, then paints the canvas size in one image. The image is null
// for an empty canvas, for more than AMaxPixels pixels, or if the memory for it is not granted.
QImage THtmlViewerViewport::RenderDocumentImage(int64_t AMaxPixels)
{
  FlushPendingImageLayoutRefresh();
  if (FScene.DocumentDirtyFlags != 0 && !FScene.Html.trimmed().isEmpty()) RunDocumentLifecycle(false);
  const int W = FCanvas ? FCanvas->width() : 0;
  const int H = FCanvas ? FCanvas->height() : 0;
  // Multiplied in 64 bits: 100000 by 100000 would overflow an int and could slip under the limit.
  if (W <= 0 || H <= 0 || int64_t(W) * int64_t(H) > AMaxPixels) return QImage();
  QImage Image(W, H, QImage::Format_ARGB32_Premultiplied);
  if (Image.isNull()) return QImage();
  PaintDocumentRows(Image, 0);
  return Image;
}

// Hands the document over in strips from top to bottom, so its height is not bound by the size of
// one image. True means that the sink took the last strip too; after false it may already have had
// some of them.
bool THtmlViewerViewport::RenderDocumentBands(int ABandRows, const std::function<bool(const QImage&, int)>& ASink)
{
  if (ABandRows < 1 || !ASink) return false;
  FlushPendingImageLayoutRefresh();
  if (FScene.DocumentDirtyFlags != 0 && !FScene.Html.trimmed().isEmpty()) RunDocumentLifecycle(false);
  const int W = FCanvas ? FCanvas->width() : 0;
  const int H = FCanvas ? FCanvas->height() : 0;
  if (W <= 0 || H <= 0) return false;
  QImage Band;
  for (int Top = 0; Top < H; Top += ABandRows) {
    const int Rows = std::min(ABandRows, H - Top);
    // One image serves strips of equal height: 1000 rows in bands of 300 give three of 300, then a
    // new image for the last 100. A sink that keeps a strip must copy the QImage, as the next pass
    // paints into this one.
    if (Band.height() != Rows) Band = QImage(W, Rows, QImage::Format_ARGB32_Premultiplied);
    if (Band.isNull()) return false;
    PaintDocumentRows(Band, Top);
    if (!ASink(Band, Top)) return false;
  }
  return true;
}

// Fills ATarget with the document rows starting at ATop. Caret, selection and other overlays are
// left out, unlike in PaintCanvas.
void THtmlViewerViewport::PaintDocumentRows(QImage& ATarget, int ATop)
{
  const int W = ATarget.width(), Rows = ATarget.height();
  const int H = FCanvas ? FCanvas->height() : Rows;
  ATarget.fill(AlphaColorToQColor(FDocumentBackgroundColor));
  QPainter Painter(&ATarget);
  Painter.setRenderHint(QPainter::Antialiasing, true);
  Painter.setRenderHint(QPainter::TextAntialiasing, true);
  if (!FLoadingText.isEmpty()) {
    Painter.translate(0, -ATop);
    Painter.setPen(AlphaColorToQColor(kLoadingTextColor));
    Painter.drawText(QRectF(16, 16, std::max(1, W - 32), std::max(1, H - 32)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     FLoadingText);
    return;
  }
  // The rows are the visible area of this paint, in the painter's coordinates; what overhangs
  // a band from the rows around it (shadows, tall glyphs) is painted too and clipped.
  constexpr int kBandMargin = 200;
  // At most 200 rows each side, and no more than the document has: none above the first strip, 100
  // above a strip starting at 100. The override is given in the painter's rows (from -Above), the
  // band passed to the layers in document rows (from ATop - Above).
  const int Above = std::min(ATop, kBandMargin);
  const int Below = std::min(std::max(0, H - ATop - Rows), kBandMargin);
  const bool HadOverride = FHasPaintVisibleRectOverride;
  const QRectF OldOverride = FPaintVisibleRectOverride;
  SetPaintVisibleRectOverride(true, QRectF(0, -Above, W, Above + Rows + Below));
  struct TRestore {
    THtmlViewerViewport* V;
    bool Had;
    QRectF Old;
    ~TRestore() { V->SetPaintVisibleRectOverride(Had, Old); }
  } Restore{this, HadOverride, OldOverride};
  PaintLayersToCanvas(&Painter, QRectF(QPointF(-100000, ATop - Above), QPointF(100000, ATop + Rows + Below)),
                      QPointF(0, -ATop));
  Painter.end();
}

// Repeats load, wait and relayout until a round finds neither loads nor layout work, since a new
// layout may ask for further images. A settled document therefore takes one quiet round to confirm
// it. Must run on the UI thread, as it handles events on the way.
bool THtmlViewerViewport::SettleDocumentImages(int AMaxRounds)
{
  if (FScene.Html.trimmed().isEmpty()) return true;
  for (int Round = 0; Round < AMaxRounds; ++Round) {
    QueueDocumentImageLoads();
    // A paint asks for what the scene draws (cell and nested images the blocks do not name).
    QImage Probe(std::max(1, FCanvas ? FCanvas->width() : 1), 1, QImage::Format_ARGB32_Premultiplied);
    {
      QPainter Painter(&Probe);
      const int H = FCanvas ? FCanvas->height() : 1;
      const bool HadOverride = FHasPaintVisibleRectOverride;
      const QRectF OldOverride = FPaintVisibleRectOverride;
      // One row of pixels is enough, because the painting is done for its requests and not for its
      // picture; the visible rectangle still spans the full height, so items far down are not
      // skipped.
      SetPaintVisibleRectOverride(true, QRectF(0, 0, Probe.width(), H));
      PaintLayersToCanvas(&Painter, QRectF(QPointF(-100000, 0), QPointF(100000, H)), QPointF(0, 0));
      SetPaintVisibleRectOverride(HadOverride, OldOverride);
    }
    // Read before the wait, after which the count no longer tells whether this round had loads.
    const bool Loading = ::GetPendingImageLoadCount() > 0;
    WaitForImageLoadsIdle();
    // The document's preloads settle too, so a capture reports them finished.
    WaitForDocumentPreloadsIdle();
    // Results posted by the loaders reach the viewport here; without this the refresh flags below
    // would still show the state before them.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // A warm-up the image timer started ends first: its scene is adopted, not built twice.
    SettleImageSceneWarm();
    const bool Refresh = FPendingImageLayoutRefresh || FScene.DocumentDirtyFlags != 0 || FDeferredRefineQueued ||
                         FDeferredExactRefineQueued || FSceneUsesDeferredContentPlaceholders;
    if (Refresh) {
      // The relayout below replaces what the timers and queued passes would do, so they are called
      // off first.
      FImageLayoutRefreshTimer->Stop();
      FDeferredExactRefineTimer->Stop();
      FDeferredRefineQueued = false;
      FDeferredExactRefineQueued = false;
      FLoadingText.clear();
      AddDocumentDirtyFlags(kRelayoutDirty);
      RunDocumentLifecycle(false);
    }
    if (!Loading && !Refresh) return true;
  }
  // The rounds ran out: true is still possible if the last one left no load and no image refresh
  // waiting.
  return ::GetPendingImageLoadCount() == 0 && !FPendingImageLayoutRefresh;
}
