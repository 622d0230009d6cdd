#pragma once
// The document viewport of the HTML viewer: a vertical scroll area whose viewport widget holds
// one canvas sized to the laid-out document. It owns the current document (HTML, layout blocks,
// kernel result, paint items and the paint structures derived from them, in FScene), its
// timers and its canvas; the image tables, scene cache and live viewport list are process-wide.
//
// A load resets the viewport and runs the document lifecycle (style, layout, pre-paint, paint,
// composite; FvHtml.Viewer.ViewportLifecycle.cpp). A heavy document first shows the loading
// text, gets a fast pass with placeholders on a later turn of the event loop and the exact pass
// 75 ms after that, through the viewport's clock. Every load, clear and loading text counts a
// new document generation: queued work of an older generation does nothing.
//
// Events are std::function members with the viewport as sender, raised on the UI thread only
// when assigned. Everything here runs on the UI thread, except the IHtmlSceneViewport methods
// marked "any thread" there. A failed scene build shows the build error text instead of raising;
// only LoadHtml passes on what the layout builder raises (the viewport is then unchanged).
// Queued work goes through RunOnViewerUiThread; the viewport's timers run on its clock.

#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/layout/FvHtml.LayoutCellMemo.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.Viewport.h"
#include "html/viewer/images/FvHtml.Viewer.ImageQueue.h"
#include "html/viewer/control/FvHtml.Viewer.Caret.h"
#include "html/viewer/control/FvHtml.Viewer.Links.h"
#include "html/viewer/control/FvHtml.Viewer.PartialRelayout.h"
#include "html/viewer/control/FvHtml.Viewer.Selection.h"
#include "html/viewer/images/FvHtml.Viewer.LiveViewports.h"
#include "html/viewer/images/FvHtml.Viewer.RemoteImageTracker.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintHost.h"
#include "html/viewer/paint/FvHtml.Viewer.SceneState.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QMimeData;
class QPainter;
class THtmlDomDocument;
class THtmlViewerCanvas;
class THtmlViewerClock;
class THtmlViewerTimer;
class THtmlViewerFormControls;
struct THtmlTableSolveReuse;

// ---- Events (the sender is the viewport) ----
using THtmlViewerNotifyEvent = std::function<void(QObject* ASender)>;
using THtmlViewerLinkClickEvent = std::function<void(QObject* ASender, const QString& AHref)>;
using THtmlViewerRemoteImagesLoadCompleteEvent = std::function<void(QObject* ASender, bool ASuccess)>;

// The text shown while a heavy document waits for its first pass, and when its scene cannot be
// built.
inline constexpr const char* kHtmlViewerDeferredLoadingText = "Nachricht wird dargestellt ...";
inline constexpr const char* kHtmlViewerBuildErrorText = "HTML konnte nicht dargestellt werden.";
// The viewport's own padding on each side until SetContentPadding replaces it.
inline constexpr float kHtmlViewerPadding = 12;
inline constexpr float kHtmlViewerMinDocumentWidth = 120;
inline constexpr int kHtmlViewerResizeLayoutMs = 32;
inline constexpr int kHtmlViewerImageRefreshMs = 48;
inline constexpr int kHtmlViewerExactRefineMs = 75;
inline constexpr int kHtmlViewerCaretBlinkMs = 530;

class THtmlViewerViewport : public QAbstractScrollArea,
                            public IHtmlSceneViewport,
                            public IHtmlViewerPaintHost,
                            public IHtmlLiveViewport {
public:
  // AClock (borrowed, must outlive the viewport) drives the timers; null: the default clock.
  explicit THtmlViewerViewport(QWidget* AParent = nullptr, THtmlViewerClock* AClock = nullptr);
  ~THtmlViewerViewport() override;

  // ---- Geometry ----
  // The control's width less the left and right padding and the vertical bar's strip, at least
  // 120. Any thread.
  float DocumentViewportWidth() const override;
  // The columns left free for the vertical scroll bar: its width while the content is taller
  // than the visible area (0 for bars drawn over the content), else 0. A layout that makes the
  // bar come or go is followed by one more at the new width; content that is taller only at the
  // full width keeps the strip for its document and control size.
  int ScrollBarStrip() const { return FScrollBarStrip.load(std::memory_order_relaxed); }
  // The space between the control's edges and the document, each side at least 0 (12 each until
  // set). Setting it places the canvas and the scroll range again; the document is not laid out
  // anew here (RelayoutDocument does that).
  QMarginsF ContentPadding() const { return FContentPadding; }
  void SetContentPadding(const QMarginsF& APadding);
  // max(1, AHeight); an editable document is at least as high as the visible area.
  float EditableContentHeight(float AHeight) const;
  // A hidden scroll area places its viewport only when it is shown, so until then the viewport
  // keeps its first size; the scene and the scroll range read it, so it is placed here.
  void PlaceHiddenViewport();
  void EnsureCanvas();
  // The canvas height (the scroll content's without a canvas).
  float GetDocumentHeight() const;
  // The scroll position: the document y at the top of the visible area.
  float ScrollPositionY() const;
  void SetScrollPositionY(float AValue);
  THtmlViewerCanvas* Canvas() const { return FCanvas; }

  // ---- Switches ----
  void SetEditable(bool AValue);
  bool Editable() const override { return FEditable; }
  void SetPreferDeferredFirstPaint(bool AValue) { FPreferDeferredFirstPaint = AValue; }
  // On: the deferred first pass of a load is the exact one, for callers that never show a fast
  // pass (a headless render or dump would only pay for a second scene).
  void SetSkipFastFirstPass(bool AValue) { FSkipFastFirstPass = AValue; }
  void SetSuspendLiveCanvasRepaint(bool AValue) { FSuspendLiveCanvasRepaint = AValue; }
  bool SuspendLiveCanvasRepaint() const { return FSuspendLiveCanvasRepaint; }
  // On: the document is made final at once (no deferred passes, no pending image refresh).
  void SetCaptureSnapshotMode(bool AValue);
  bool CaptureSnapshotMode() const override { return FCaptureSnapshotMode; }
  void SetSuspendAsyncRefresh(bool AValue);
  bool SuspendAsyncRefresh() const override { return FSuspendAsyncRefresh; }

  // ---- Content ----
  // Lays AHtml out at DocumentViewportWidth (fresh when editable, else through the layout
  // cache) and loads it.
  void LoadHtml(const QString& AHtml);
  // Loads prepared HTML with its layout blocks; AScriptSourceHtml feeds the form state.
  void LoadPreparedHtml(const QString& AHtml, const QList<THtmlLayoutBlock>& ABlocks,
                        const QString& AScriptSourceHtml = QString());
  // Lays the current document out again at the current document width with a normal pass,
  // keeping the document, its generation, scroll position and selection; pending deferred
  // passes are dropped (this one is exact). Without a document only a repaint.
  void RelayoutDocument();
  void ShowLoading(const QString& AText);
  // Grey bars and image tiles instead of content while a document is prepared; the document
  // stays loaded but is not shown (and takes no pointer input) until the next load or clear.
  // The count is clamped to 0..4.
  void ShowDocumentSkeleton(int AImagePlaceholderCount);
  bool DocumentSkeletonShown() const { return FShowDocumentSkeleton; }
  int SkeletonImagePlaceholderCount() const { return FSkeletonImagePlaceholderCount; }
  // Paints the skeleton onto ACanvas in canvas coordinates (FvHtml.Viewer.Skeleton.cpp).
  void PaintDocumentSkeleton(QPainter* ACanvas) const;
  void Clear();
  // The resources the document will need (its images count in the scene key's image revision).
  void SetDocumentPreloadHints(std::vector<THtmlBrowserPreloadHint> AHints);

  // The base the document's relative image paths resolve against: a local file URL (or an
  // absolute path) makes them files beside the document, whatever the current folder; any other
  // base, or none, leaves them as they are. A base of any other kind marks a document from the
  // network, which may not read this machine's files: its local image keys are blocked. Takes
  // effect with the next load.
  void SetDocumentBaseUrl(const QString& AUrl);
  // Whether the current document's base is neither local nor empty.
  bool DocumentBaseIsRemote() const { return !FDocumentRemoteBase.isEmpty(); }
  // The base URL the document's links resolve against, local or remote; empty when it has none.
  const QString& LinkBaseUrl() const { return DocumentBaseIsRemote() ? FDocumentRemoteBase : FDocumentBaseUrl; }
  // The key an image of the document is loaded and cached under (a relative path resolved as
  // above, otherwise AUrl itself).
  QString ResolveImageKey(const QString& AUrl) const;

  // ---- Remote images ----
  void SetAllowRemoteImages(bool AValue);
  bool AllowRemoteImages() const override { return FAllowRemoteImages; }
  // Allows remote images and loads the document's as one batch; OnRemoteImagesLoadComplete
  // fires once when its last image was fetched and decoded or failed (true: any succeeded).
  void LoadRemoteImages();
  void CancelRemoteImagesLoad();
  const THtmlRemoteImageLoadTracker& RemoteImageLoadTracker() const { return FRemoteImageLoadTracker; }
  // The pending loads of the process-wide image loader (all viewports).
  int GetPendingImageLoadCount() const;

  // ---- Lifecycle (FvHtml.Viewer.ViewportLifecycle.cpp) ----
  // Runs the dirty phases; only the deferred first paint asks for a fast pass.
  void RunDocumentLifecycle(bool AFast);
  bool ShouldUseFastFirstPass(const QString& AHtml, const QList<THtmlLayoutBlock>& ABlocks) const;
  // The scene cache holds the exact scene of the current HTML at the current width, remote
  // switch and image revision.
  bool IsExactSceneCached() const;
  void ScheduleDeferredRefine();
  void FlushPendingImageLayoutRefresh();
  void InvalidateSelectionTokens();
  // Called before every scene build that misses the cache, with the fast flag; a hook that
  // raises makes the build fail (tests inject faults this way).
  void SetSceneBuildHook(std::function<void(bool AFast)> AHook) { FSceneBuildHook = std::move(AHook); }

  // ---- In-place editable updates (FvHtml.Viewer.EditableUpdates.cpp) ----
  // The host changed its document; these patch what the viewport shows and answer false, with
  // nothing changed, when the edit cannot be shown to be local (the host then loads in full).
  // Text typed or deleted inside one block or cell (AReplacement without CR or LF); the
  // selection is not moved.
  bool TryApplyEditableTextReplacement(const THtmlTextSourceRange& ARange, const QString& AReplacement,
                                       const QString& AUpdatedHtml, bool ANormalizeLeadingSplitSpace);
  // A block that became one or two blocks of its kind (a paragraph split by Enter), or a table
  // whose edited cell changed inside its rows (a line added in a cell) or that gained a row (Tab
  // in its last cell): AUpdatedHtml is the whole new document, ARange the collapsed edit
  // position in the old one, ACaretRange the caret in the new one. Only the edited blocks (or
  // the table) are built; the other items move. False also when applied but the caret cannot
  // be placed.
  bool TryApplyEditableStructuralUpdate(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaretRange,
                                        const QString& AUpdatedHtml);
  // The same with the HTML of the edited blocks as AFragmentHtml (for a table: the table), which
  // must lay out into the blocks the edit made. The fragment's own node ids and paths are not
  // the document's, so the whole document decides them: false without it. Unlike the update
  // above it also takes documents with style sheets whose rules do not depend on sibling order.
  bool TryApplyEditableStructuralFragment(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaretRange,
                                          const QString& AUpdatedHtml, const QString& AFragmentHtml);
  const THtmlViewerEditUpdateState& EditUpdateState() const { return FEditUpdate; }

  // ---- Repaint (FvHtml.Viewer.Repaint.cpp) ----
  // Schedules a canvas paint unless live repaint is suspended.
  void RepaintCanvas();
  // The same for a change of the caret alone: only its place on screen and its new place are
  // painted while nothing else of the selection shows; otherwise the whole canvas.
  void RepaintCaret();
  // Repaints every live viewport that shows a document and is on screen.
  static void RepaintLiveViewers();
  // The control and all its parents are visible, and so is its window.
  static bool IsControlShowing(const QWidget* AControl);
  static bool IsLiveViewport(const THtmlViewerViewport* AViewport);
  // A number no other viewport of the process ever had: results that outlive their viewport find
  // it by this, never by an address a new viewport may take. UI thread.
  uint64_t Serial() const { return FSerial; }
  static THtmlViewerViewport* LiveViewportBySerial(uint64_t ASerial);

  // ---- Painting ----
  // The current document at the current scroll position into any painter: ADestRect filled with
  // the document background, then the loading text or the layers (a band of ADestRect's height
  // plus 200 px above and below). Nothing for a null painter.
  void PaintSceneToCanvas(QPainter* ACanvas, const QRectF& ADestRect);
  // The whole document (DocumentViewportWidth x GetDocumentHeight) as one image, painted
  // through the layers; pending work is run first. A null image when the document is empty or
  // larger than the pixel cap (AMaxPixels, default 2^28).
  QImage RenderDocumentImage(int64_t AMaxPixels = int64_t(1) << 28);
  // The same pixels in horizontal bands, top to bottom, so that a page of any height needs one
  // band's memory: each band ABandRows rows high (the last what is left), handed to ASink with
  // the document row it starts at; the sink must not keep a reference to the band beyond the
  // call. (On a page whose layer bitmaps outgrow their budget, which layers keep a bitmap
  // depends on the bands painted before, as it does when scrolling; text antialiasing may then
  // differ from one whole paint.) Pending work is run first. False when there is nothing to paint (no canvas),
  // ABandRows is below 1 or the sink answers false (painting stops there).
  bool RenderDocumentBands(int ABandRows, const std::function<bool(const QImage& ABand, int ATop)>& ASink);
  // For offscreen rendering: queues the document's images (local ones too), paints once so that
  // the scene asks for what it draws, waits for the loads (no time-out), delivers their results
  // and lays the document out again, up to AMaxRounds times. True when nothing is pending at the
  // end. Blocks the UI thread; never in a live window.
  bool SettleDocumentImages(int AMaxRounds = 8);
  // What the canvas paints (used by its paintEvent): background band, loading text or layers.
  // ADamage is the part Qt asked for (empty: all of it); what lies outside is left alone.
  void PaintCanvas(QPainter& APainter, const QRectF& ACanvasRect, const QRegion& ADamage = QRegion());

  // ---- Read-only state for the scene dump and tests ----
  const THtmlViewerSceneState& Scene() const { return FScene; }
  const QString& LoadingText() const { return FLoadingText; }
  TAlphaColor DocumentBackgroundColor() const { return FDocumentBackgroundColor; }
  QString EmbeddedStylesText() const override { return FEmbeddedStylesText; }
  const QString& LastSceneKey() const { return FLastSceneKey; }
  const QString& LastLoadTrace() const { return FLastLoadTrace; }
  int32_t DocumentGeneration() const { return FDocumentGeneration; }
  int32_t ImageSceneWarmGeneration() const { return FImageSceneWarmGeneration; }
  // A warm-up runs or its completion is still queued. The timer's tick, a flush outside capture
  // mode and a stale completion start one; it builds the scene on its own thread and its
  // completion, queued to the UI thread, runs the lifecycle, which finds the scene cached.
  bool ImageSceneWarmRunning() const { return FImageSceneWarm != nullptr; }
  // Blocks until the running warm-up's thread ended (no time-out); its completion stays queued.
  void WaitForImageSceneWarm() const;
  // Waits for the warm-ups and runs their completions (a stale one starts the next), at most
  // eight rounds; true when none runs at the end. Blocks the UI thread: offscreen use and tests.
  bool SettleImageSceneWarm();
  bool SceneUsesDeferredContentPlaceholders() const { return FSceneUsesDeferredContentPlaceholders; }
  bool DeferredRefineQueued() const { return FDeferredRefineQueued; }
  bool DeferredExactRefineQueued() const { return FDeferredExactRefineQueued; }
  bool PendingImageLayoutRefresh() const { return FPendingImageLayoutRefresh; }
  bool LastLayoutUsedPartialUpdate() const { return FLastLayoutUsedPartialUpdate; }
  // Scenes built again because the scroll-bar strip came or went, and why the last one was.
  int32_t StripSceneBuilds() const { return FStripSceneBuilds; }
  const char* LastStripSceneBuildReason() const { return FLastStripSceneBuildReason; }
  const QString& LastPartialLayoutRejectReason() const { return FLastPartialLayoutRejectReason; }
  bool BuildSceneBusy() const { return FImageState.BuildSceneBusy; }
  int64_t LastBuiltImageGeneration() const { return FImageState.LastBuiltImageGeneration; }
  int64_t ActiveBuildImageGeneration() const { return FImageState.ActiveBuildImageGeneration; }
  int64_t LastBackgroundScanMs() const { return FLastBackgroundScanMs; }
  int64_t LastEmbeddedStyleScanMs() const { return FLastEmbeddedStyleScanMs; }
  int64_t LastSceneKernelMs() const { return FLastSceneKernelMs; }
  int64_t LastSceneItemsMs() const { return FLastSceneItemsMs; }
  int64_t LastPrePaintMs() const { return FLastPrePaintMs; }
  int64_t LastPrepareItemsMs() const { return FLastPrepareItemsMs; }
  int64_t LastBuildPaintLayersMs() const { return FLastBuildPaintLayersMs; }
  int64_t LastLivePaintElapsedUs() const { return FLastLivePaintElapsedUs; }
  int64_t LastLivePaintCompletedTicks() const { return FLastLivePaintCompletedTicks; }
  int32_t LivePaintCount() const { return FLivePaintCount; }
  int64_t LivePaintTotalUs() const { return FLivePaintTotalUs; }
  void ResetLivePaintMetrics();
  // Called by the canvas after each of its paints.
  void RecordLivePaint(int64_t AElapsedUs);
  const std::vector<THtmlBrowserPreloadHint>& DocumentPreloadHints() const { return FDocumentPreloadHints; }
  bool DocumentPreloadsQueued() const { return FDocumentPreloadsQueued; }
  bool DocumentPreloadsCompleted() const { return FDocumentPreloadsCompleted; }
  THtmlViewerClock& Clock() const { return *FClock; }
  // The form controls of the document and their form state (FvHtml.Viewer.FormControls.h).
  THtmlViewerFormControls& FormControls() const { return *FFormControls; }

  // ---- Links and fragment navigation (FvHtml.Viewer.Links.cpp); points in document coordinates ----
  // The trimmed link target under the point; empty when none or while no document is shown.
  QString LinkHrefAt(const QPointF& APoint) const;
  bool TryGetLinkActivationAt(const QPointF& APoint, THtmlViewerLinkActivation& ALink);
  bool TryGetFirstLinkActivation(THtmlViewerLinkActivation& ALink, QPointF& APoint);
  // OnLinkActivate, then OnLinkClick, for the link under the point; nothing without one.
  void ActivateLinkAt(const QPointF& APoint);
  // Scrolls the target of "#id" (or an "a name") to the top; a hidden target falls back to its
  // parent, then to the content after it. Empty and "top" (without such an element) scroll to
  // the top. False, without scrolling, when nothing matches.
  bool ScrollToHtmlFragment(const QString& AFragment);
  // The pointer's hint for a link: its anchor's title, else the target.
  QString LinkHintFor(const QString& AHref, uint64_t ANodeId);

  // ---- Pointer feedback, resize, drags and caret (FvHtml.Viewer.Pointer.cpp) ----
  // Cursor, hint and hovered link for a canvas point (document coordinates).
  void UpdatePointerFeedback(const QPointF& APoint);
  // Default cursors, no hint; a hovered link is cleared with OnLinkHover("").
  void ResetPointerFeedback();
  const QString& HoveredLink() const { return FHoveredLink; }
  // Caret restarted visible, then OnSelectionChanged.
  void NotifySelectionChanged();
  void RestartCaretBlink();
  void StopCaretBlink();
  bool CaretVisible() const { return FCaretVisible; }
  bool CaretWanted() const;
  // A valid collapsed selection: where the caret is.
  bool HasCollapsedCaretSelection() const;
  bool ResizeLayoutPending() const { return FResizeLayoutPending; }
  // Asks the canvas to paint, whatever the live-repaint switch says.
  void RequestLiveCanvasRepaint();
  // The drag is handed to the owning viewer's drag events (point in the viewer's coordinates).
  // The data is never read here. False when no viewer owns the viewport or it refuses.
  bool ForwardDragOver(const QMimeData* AData, const QPointF& APointInViewport);
  bool ForwardDragDrop(const QMimeData* AData, const QPointF& APointInViewport);

  // ---- Selection (FvHtml.Viewer.Selection.cpp, FvHtml.Viewer.SelectionQueries.cpp) ----
  // Points in document coordinates. The token list is built on demand, once per scene.
  void EnsureSelectionTokens();
  const THtmlSelectableTextTokens& SelectionTokens() const { return FSelectionState.Tokens; }
  bool SelectionTokensValid() const { return FSelectionTokensValid; }
  uint64_t SelectionTokenBuildCount() const { return FSelectionState.TokenBuildCount; }
  // Table splices that laid out only the cells that changed.
  uint64_t CellTokenSpliceCount() const { return FSelectionState.CellTokenSpliceCount; }
  const THtmlSelectionTokenIndex& SelectionTokenIndex() const { return FSelectionState.TokenIndex; }
  uint64_t SelectionTokenIndexPatchCount() const { return FSelectionState.TokenIndexPatchCount; }
  // Items the partial relayout built by laying out only their last line again.
  uint64_t PartialLineRelayoutCount() const { return FPartialLineRelayoutCount; }
  // Partial relayouts of a table that laid out only the edited row's cells.
  uint64_t TableRowRelayoutCount() const { return FTableRowRelayoutCount; }
  // Table-structure updates that laid out only the edited (and added) rows, the other rows'
  // heights, content widths and cells kept.
  uint64_t TableStructureRowReuseCount() const { return FTableStructureRowReuseCount; }
  // Table cells the structural updates took from the cells of the build before, unbuilt.
  int64_t ReusedLayoutCellCount() const { return FCellMemo.Reused(); }
  const THtmlTextSelection& Selection() const { return FSelectionState.Selection; }
  bool SelectionDragActive() const { return FSelectionState.Active; }
  bool TryGetLogicalTextNodeIds(std::vector<uint64_t>& AIds);
  bool IsWholeDocumentSelected();
  // Primary-button press, move and release.
  void BeginPointerSelection(const QPointF& APoint, bool AExtend);
  void ExtendPointerSelection(const QPointF& APoint);
  void EndPointerSelection(const QPointF& APoint);
  // Press at AFrom, move to ATo, release there: the selection a drag makes, without a window.
  void SelectDragBetween(const QPointF& AFrom, const QPointF& ATo);
  // Moves or (AExtend) extends the active point; the goal x is kept across vertical moves and
  // a page is the visible height. False when nothing moved.
  bool MoveSelection(THtmlCaretMovement AMovement, bool AExtend);
  // Highlight or caret after the scene, in canvas coordinates; only what lies in the vertical
  // span of ABand (null: everything) is highlighted.
  void PaintSelectionOverlay(QPainter& ACanvas, const QRectF& ABand = QRectF());
  void ClearSelection();
  void SelectAll();
  // No rebuild: empty while the token list waits for its rebuild.
  QString GetSelectedText() const;
  bool TryGetSelectionSourceRange(THtmlTextSourceRange& ARange) const;
  bool SetSelectionSourceRange(const THtmlTextSourceRange& ARange);  // takes the focus
  bool RestoreSelectionSourceRange(const THtmlTextSourceRange& ARange);
  bool TryGetSelectionLogicalTextRange(int32_t& AStartNodeIndex, int32_t& AStartTextOffset, int32_t& AEndNodeIndex,
                                       int32_t& AEndTextOffset);
  bool SetSelectionLogicalTextRange(int32_t AStartNodeIndex, int32_t AStartTextOffset, int32_t AEndNodeIndex,
                                    int32_t AEndTextOffset);
  bool RestoreSelectionLogicalTextRange(int32_t AStartNodeIndex, int32_t AStartTextOffset, int32_t AEndNodeIndex,
                                        int32_t AEndTextOffset);
  bool TryGetSelectedImage(uint64_t& ANodeId, QRectF& ABounds) const;
  // ---- Copy (FvHtml.Viewer.Clipboard.cpp) ----
  // Offers the copy to the owning viewer first; without one, or when it declines, plain text.
  void CopySelectionToClipboard();
  // The single selected, already decoded image as PNG (at most 16 MiB) and as a data URL.
  bool TryGetSelectedImageClipboardData(QString& ADataUrl, QByteArray& APngData);
  // The parse of the document's HTML behind links and copies, made on first use and kept until
  // the next load; borrowed, null for an empty document or one the parser refuses.
  THtmlDomDocument* LinkDocument();
  // ALayout (node ids of the layout) as the same positions in LinkDocument(); false when either
  // end is not there. The id map is built on first use and kept with that parse.
  bool TryMapToLinkDocument(const THtmlTextSourceRange& ALayout, THtmlTextSourceRange& ADocument);
  bool TryGetCaretBounds(QRectF& ABounds);
  bool TryGetCaretLinePosition(float& APosition);
  bool TryGetSelectedTableColumnLayout(int32_t& AColumnIndex, QList<float>& AColumnWidths);
  bool TryGetSelectionInlineFormatState(THtmlEditorInlineFormat AFormat, bool& AAnyFormatted, bool& AAllFormatted);
  bool TryGetSelectionFontFamilyState(QString& AFontFamily, bool& AMixed);
  bool TryGetSelectionFontSizeState(float& AFontSize, bool& AMixed);
  bool TryGetSelectionFontColorState(TAlphaColor& AFontColor, bool& AMixed);
  bool TryGetSelectionBackgroundColorState(TAlphaColor& ABackgroundColor, bool& AMixed);

  // ---- Editing (FvHtml.Viewer.Caret.cpp): all false unless editable, never touching the document ----
  // Focuses the canvas (created when missing).
  bool ActivateTextInput();
  // A key as the canvas takes it; true when consumed (AKey and AKeyChar are then 0).
  bool DispatchTextInput(int& AKey, char16_t& AKeyChar, Qt::KeyboardModifiers AShift);
  // The canvas's editing keys; true when the key was used.
  bool HandleEditingKey(int AKey, Qt::KeyboardModifiers AModifiers, const QString& AText);
  // Typed or committed text: into the active form control when one is active, else
  // heaReplaceText over the selection.
  bool InsertText(const QString& AText);
  // The host's acceptance of the action (OnEditCommand, else OnTextEdit for heaReplaceText).
  bool RaiseEditAction(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange, const QString& AReplacement);
  bool InsertParagraphOrLineBreak(bool ALineBreak);
  bool InsertTab(bool ABackward);
  bool UndoOrRedo(THtmlViewerEditAction AAction);
  bool ToggleInlineFormat(THtmlViewerEditAction AAction);
  // AMovement: a THtmlCaretMovement code; true also when nothing moved.
  bool MoveCaret(int AMovement, bool AExtend);
  void ScrollCaretIntoView();
  bool DeleteBackwardOrForward(bool ABackward);
  bool DeleteWord(bool ABackward);
  bool PasteFromClipboard();
  // Replaces the selection as the input methods set it (no goal x, no object, no drag).
  void SetTextSelection(const THtmlTextSelection& ASelection);

  // ---- Editable objects (FvHtml.Viewer.EditObjects.cpp); points in document coordinates ----
  bool TryResolveEditableObject(uint64_t ASourceNodeId, uint64_t& AObjectNodeId);
  bool TryGetSelectedObjectBounds(uint64_t& ANodeId, QRectF& ABounds);
  uint64_t SelectedObjectNodeId() const { return FSelectionState.SelectedObjectNodeId; }
  bool TrySelectEditableObjectAt(const QPointF& APoint, bool AAnywhere);
  bool TryBeginImageResize(const QPointF& APoint);
  void UpdateImageResize(const QPointF& APoint);
  void EndImageResize(const QPointF& APoint);
  bool TryBeginImageMove(const QPointF& APoint);
  void UpdateImageMove(const QPointF& APoint);
  void EndImageMove(const QPointF& APoint);
  bool TryNudgeSelectedImage(float ADeltaX, float ADeltaY);
  void ResetImageResizeState();
  void ResetImageMoveState();
  const THtmlViewerObjectDragState& ObjectDragState() const { return FObjectDrag; }
  // The canvas's primary press, move and release in an editable document: true when an object
  // resize, move or selection took the event.
  bool HandleObjectPointerPress(const QPointF& APoint, Qt::KeyboardModifiers AModifiers);
  bool HandleObjectPointerMove(const QPointF& APoint);
  bool HandleObjectPointerRelease(const QPointF& APoint);
  // Frame, handles, previews and the drop caret of the selected object (canvas coordinates).
  void PaintObjectOverlay(QPainter& ACanvas);
  // The resize cursor over a handle of the selected object; false elsewhere.
  bool TryGetObjectCursorAt(const QPointF& APoint, Qt::CursorShape& AShape);

  // ---- Events ----
  THtmlViewerEditCommandEvent OnEditCommand;
  THtmlViewerTextEditEvent OnTextEdit;
  THtmlViewerImageResizeEvent OnImageResize;
  THtmlViewerImageMoveEvent OnImageMove;
  THtmlViewerResolveEditableObjectEvent OnResolveEditableObject;
  THtmlViewerLinkClickEvent OnLinkClick;
  THtmlViewerLinkActivateEvent OnLinkActivate;
  THtmlViewerLinkClickEvent OnLinkHover;
  THtmlViewerNotifyEvent OnSelectionChanged;
  THtmlViewerRemoteImagesLoadCompleteEvent OnRemoteImagesLoadComplete;

  // ---- IHtmlSceneViewport ----
  bool IsPaintingLayerBitmap() const override { return FPaintingLayerBitmap; }
  QRectF PaintVisibleRect(float AMargin) const override;
  bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const override;
  void QueueImageLoad(const QString& AUrl, bool AForce) const override;
  bool IsImageBroken(const QString& AUrl) const override;
  bool IsImageBlocked(const QString& AUrl) const override;
  bool FastLayoutPassActive() const override { return FFastLayoutPassActive; }
  const THtmlViewportImageState* ImageState() const override { return &FImageState; }
  void DrawNestedHtml(QPainter& ACanvas, const QRectF& ARect, const QString& AHtml) const override;
  bool PaintFormControlItem(QPainter* ACanvas, const THtmlPaintItem& AItem) const override;
  float MeasureNestedHtmlHeight(const QString& AHtml, float AWidth) const override;
  void CollectNestedSceneProbes(const QString& AHtml, const QRectF& ARect, QList<THtmlSceneProbe>& ATextProbes,
                                QList<THtmlSceneProbe>& AImageProbes, int ADepth) const override;

  // ---- IHtmlViewerPaintHost ----
  float ViewportControlHeight() const override;
  const IHtmlSceneViewport* SceneViewport() const override { return this; }
  bool PaintingLayerBitmap() const override { return FPaintingLayerBitmap; }
  void SetPaintingLayerBitmap(bool AValue) override { FPaintingLayerBitmap = AValue; }
  bool HasPaintVisibleRectOverride() const override { return FHasPaintVisibleRectOverride; }
  QRectF PaintVisibleRectOverride() const override { return FPaintVisibleRectOverride; }
  void SetPaintVisibleRectOverride(bool AHas, const QRectF& ARect) override;
  void PaintSceneItem(QPainter* ACanvas, const THtmlPaintItem& AItem) override;

  // ---- IHtmlLiveViewport ----
  bool IsBeingDestroyed() const override { return FDestroying; }
  const QString& DocumentHtml() const override { return FScene.Html; }
  bool ShowsDocumentSkeleton() const override { return FShowDocumentSkeleton; }
  const QList<THtmlPaintItem>& SceneItems() const override { return FScene.Items; }
  bool IsControlShowing() const override { return IsControlShowing(this); }
  void RaiseImageSceneWarmGeneration() override { ++FImageSceneWarmGeneration; }
  void SetPendingImageLayoutRefresh() override { FPendingImageLayoutRefresh = true; }
  void InvalidateItemsForLoadedImages(const QStringList& AKeys) override;
  void AddDocumentDirtyFlags(THtmlDocumentDirtyFlags AFlags) override;
  bool HasImageLayoutRefreshTimer() const override { return FImageLayoutRefreshTimer != nullptr; }
  bool ImageLayoutRefreshTimerActive() const override;
  void StartImageLayoutRefreshTimer() override;
  void RunDocumentLifecycleNow() override { RunDocumentLifecycle(false); }
  void RepaintViewportControl() override;
  void HandleRemoteImageLoadResult(const QString& AKey, bool ASucceeded) override;
  QString DocumentImageKeyFor(const QString& ALoadedKey) const override;

  // Paints the layers (or, without layers, the items) of the visible rectangle (document
  // coordinates) at AOffset.
  void PaintLayersToCanvas(QPainter* ACanvas, const QRectF& AVisible, const QPointF& AOffset);

protected:
  void resizeEvent(QResizeEvent* AEvent) override;
  void scrollContentsBy(int ADx, int ADy) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;

private:
  // The document rows from ATop on, as many as ATarget is high, painted into ATarget.
  void PaintDocumentRows(QImage& ATarget, int ATop);
  // The partial relayout of the layout phase (FvHtml.Viewer.PartialRelayout.cpp); false: the
  // caller builds the whole scene.
  bool TryApplyPartialLayoutUpdate(bool AFast);
  // The structural updates land their new scene through this (FvHtml.Viewer.EditableUpdates.cpp):
  // the first AKeptItems items keep their signatures, what follows moved by ADy.
  // AGrows: the edit cannot make the document shorter at any width (a block split, text put
  // where a placeholder was), so a document too tall for the view at the full width stays so.
  // AFollowIdShift: what the node ids of the tokens after the edited table moved by.
  bool CommitEditableStructure(const QList<THtmlLayoutBlock>& ABlocks, const THtmlLayoutKernel& AKernel,
                               QList<THtmlPaintItem> AItems, int32_t AKeptItems, double ADy, const QString& AHtml,
                               const THtmlTextSourceRange& ACaretRange, const QString& ATrace, bool AGrows,
                               int32_t ATableItem = -1, const THtmlPaintItem* AOldTable = nullptr,
                               uint64_t AFollowIdShift = 0);
  // After a key in table item ATableItem (the items from AKeptItems on built again, the same
  // count as before): the paint structures patched in place from those built with AOldKernel and
  // AOldTable. False, the structures to be built whole, where the patch declines.
  bool PatchTableKeyPaintLayers(const THtmlLayoutKernel& AOldKernel, const THtmlPaintItem& AOldTable,
                                int32_t ATableItem, int32_t AKeptItems);
  // Text typed into an editor placeholder: the placeholder's run and the text that took its
  // place, to find the caret among the blocks laid out from the host's document.
  struct TPlaceholderText {
    int32_t Block = -1;
    int32_t Cell = -1;
    int32_t Run = -1;
    QString Text;
  };
  bool TryApplyEditableStructuralChange(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaretRange,
                                        const QString& AUpdatedHtml, const QString& AFragmentHtml, bool AFragmentMode,
                                        const TPlaceholderText* APlaceholder = nullptr);
  bool TryApplyEditableTableStructure(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaretRange,
                                      const QString& AUpdatedHtml, const QString& AFragmentHtml, bool AFragmentMode,
                                      const TPlaceholderText* APlaceholder = nullptr);
  bool EditableStylesAllowStructuralUpdate(bool AFragmentMode, const TPlaceholderText* APlaceholder = nullptr) const;
  // The table item of the ACount blocks from AFirst, built from ABlocks at ATop as the scene
  // flow builds it; false where the flow would place what follows otherwise. AReuse (or null)
  // offers the solve of the table before the edit, taken over where the images are the same.
  bool BuildEditableTableItem(const QList<THtmlLayoutBlock>& ABlocks, const THtmlLayoutKernel& AKernel, int32_t AFirst,
                              int32_t ACount, float ATop, THtmlPaintItem& AItem,
                              THtmlTableSolveReuse* AReuse = nullptr);
  // A table the edit did not touch, its rows now from ANewFirst, built again ADy lower; false
  // unless it keeps its rows and box.
  bool RebuildRetainedTable(const THtmlPaintItem& AOld, int32_t ANewFirst, double ADy,
                            const QList<THtmlLayoutBlock>& ABlocks, const THtmlLayoutKernel& AKernel,
                            THtmlPaintItem& AItem);
  // The selection tokens of AOldItems (the items AItems were before) replaced by those of the
  // new items in the list the tokens held before the update; false, leaving it to a rebuild,
  // when a run is not found exactly once (FvHtml.Viewer.PartialRelayout.cpp).
  // AFollowDy: the tokens after a table's moved by it (only tables may be given with one).
  bool PatchSelectionTokens(const QList<int32_t>& AItems, QList<THtmlPaintItem>& AOldItems, double AFollowDy = 0);
  // The tokens of a table's cells from the first changed one to the last (to the end where the
  // table grew or gained cells) replaced by the new build's, those after moved by AFollowDy;
  // AStart, ARemoved and AInserted describe the splice.
  bool SpliceTableSelectionTokens(int32_t AItem, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew,
                                  double AFollowDy, qsizetype& AStart, std::vector<QRectF>& ARemoved,
                                  qsizetype& AInserted);
  // The same for the table item AItem whose cells' token starts the selection state holds:
  // only the cells that changed are laid out again (those whose nodes were only renumbered
  // keep their tokens under the new ids); false, the list untouched, where the starts are not
  // known or do not fit the list.
  bool SpliceTableCellTokens(int32_t AItem, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew, double AFollowDy,
                             qsizetype& AStart, std::vector<QRectF>& ARemoved, qsizetype& AInserted);
  // The cell token starts of the tables (but AExcept) after the tokens AFrom..ATo, which now
  // take ADelta more places, moved with them; those of a table among them dropped.
  void ShiftCellTokenStarts(int32_t AExcept, qsizetype AFrom, qsizetype ATo, qsizetype ADelta);
  // The items after the grown or shrunk item AItem (AOld before, ANew now, AFlowBottom the
  // flow bottom its builder gave) placed again by the scene flow's steps and builders, into
  // AShifted; false, leaving the scene as it was, where they are not simply stacked below it.
  bool TryShiftFollowingItems(int32_t AItem, int32_t ABlock, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew,
                              float AFlowBottom, int32_t ACandidateCount, bool AHasFloats,
                              const THtmlLayoutKernel& AKernel, QList<int32_t>& AShifted);
  // Text typed at the end of a single-run paragraph: ANew is AOld with its last line laid out
  // again from where that line starts (the earlier lines keep their tokens). False when the
  // edit or the block is not of that shape; the caller then builds the whole item. AKeptTokens
  // gets how many leading tokens ANew holds exactly as AOld does.
  bool TryRelayoutPartialLine(const THtmlLayoutBlock& ABlock, const THtmlPaintItem& AOld, float AX, float AY,
                              float AWidth, THtmlPaintItem& ANew, size_t& AKeptTokens) const;

  // Loading.
  void CommonReset();
  void ResetRemoteImageLoad();
  void CompleteRemoteImagesLoad(bool ASuccess);
  void QueueDocumentImageLoads();
  THtmlImageRequestModes ImageRequestModes() const;
  void ResetLifecycle();
  void SetPhase(THtmlDocumentLifecyclePhase APhase);
  void SetCanvasSize(float AWidth, float AHeight);
  // The canvas height with the top and bottom padding: what the scroll range measures.
  int ScrollContentHeight() const;
  // The width Qt takes from the viewport for the vertical bar when it shows (0: off or overlaid).
  int VerticalScrollBarExtent() const;
  bool ScrollBarWanted() const;
  // After a layout: sets the strip the bar needs and lays out again at the new width.
  void SettleScrollBarStrip(bool AFast);
  void BuildSceneAfterStripChange(bool AFast, const char* AReason);
  // Whether the document of AGeneration was found too tall for the view at the full width (at
  // this size and with these images), and noting that the current one is.
  bool FullWidthKnownTall(int32_t AGeneration) const;
  void RememberFullWidthTall();
  // After a scene patched in place: when the bar comes or goes, the whole document again
  // (AGrows as for CommitEditableStructure).
  void SettleScrollBarStripAfterEdit(bool AGrows);
  // For the warm-up: the document width the strip will leave after a scene of the given height,
  // or 0 when the strip stays.
  std::function<float(float)> StripChangeWidth() const;
  // For canvases without a layout (skeleton): the strip for AHeight, set before the canvas is sized.
  void SetStripForHeight(float AHeight);
  void UpdateScrollRange();
  void PlaceCanvas();
  void StopRefreshTimers();
  void ResizeLayoutTimerFired();
  void CaretBlinkTimerFired();
  bool FindSceneLinkAt(const QPointF& APoint, QString& AHref, uint64_t& ANodeId) const;

  // Lifecycle.
  void RunPreloadScanPhase();
  void RunLayoutPhase(bool AFast);
  void RunPrePaintPhase();
  void RunPaintPhase();
  void RunCompositePhase();
  void QueueDocumentPreloads();
  void BuildScene(bool AFast);
  void ReleaseFastScene(const QString& AShownKey);
  void ShowSceneBuildError(const QString& AContext, const char* AClassName, const QString& AMessage);
  void DeferredRefineStep(int32_t AGeneration, bool AExactSceneCached);
  void DeferredExactRefineTimerFired();
  void ImageLayoutRefreshTimerTick();
  void StartImageSceneWarm();
  void FinishImageSceneWarm(const THtmlSceneWarmup* AWorker, int32_t AWarmGeneration, int32_t ADocumentGeneration,
                            bool AWarmed);
  // The image keys the scene key's image revision counts; AResolved gets (own key, loaded key)
  // of the images loaded under a key resolved against the document's base.
  std::vector<THtmlBrowserPreloadHint> ImageRevisionHints(QList<QPair<QString, QString>>& AResolved) const;
  int64_t CollectImageRevision(THtmlImageNaturalSizes* ASizes) const;
  QString SceneKeyFor(float AWidth, int64_t ARevision, bool AFast) const;

  THtmlViewerClock* FClock = nullptr;
  THtmlViewerSceneState FScene;
  THtmlViewerCanvas* FCanvas = nullptr;  // child of viewport(); Qt owns it
  // Written on the UI thread only; DocumentViewportWidth reads it like the control's width.
  QMarginsF FContentPadding{kHtmlViewerPadding, kHtmlViewerPadding, kHtmlViewerPadding, kHtmlViewerPadding};
  std::atomic<int> FScrollBarStrip{0};
  // The strip is kept although the content fits beside the bar, for this document and size.
  int32_t FScrollBarHeldGeneration = -1;
  QSize FScrollBarHeldSize;
  // The document of this generation, laid out at the full width for this size and image
  // revision, was too tall without the bar.
  int32_t FFullWidthTallGeneration = -1;
  QSize FFullWidthTallSize;
  int64_t FFullWidthTallImages = -1;
  int32_t FStripSceneBuilds = 0;
  // While the layout phase runs for a bar an edit brought from a scene at the full width.
  bool FBarCameAfterEdit = false;
  const char* FLastStripSceneBuildReason = "";
  bool FDestroying = false;

  // Editing (the editable caches stay empty until in-place editing exists).
  bool FEditable = false;
  bool FEditableSceneDetached = false;
  bool FLastLayoutUsedPartialUpdate = false;
  QString FLastPartialLayoutRejectReason;
  THtmlViewerEditUpdateState FEditUpdate;
  uint64_t FEditableTextCachedNodeId = 0;
  int32_t FEditableTextCachedBlockIndex = -1;
  int32_t FEditableTextCachedCellIndex = -1;
  int32_t FEditableTextCachedRunIndex = -1;
  // The content height of the last scene build before its extension (what the flow ended at).
  float FSceneContentHeight = 0;
  bool FSelectionTokensValid = false;
  THtmlViewerSelectionState FSelectionState;  // FvHtml.Viewer.Selection.cpp
  // The words the edits' relayouts and the selection token builds measured, kept until the next
  // load: after an edit the tokens of the cells it left alone are built without shaping again.
  THtmlLineLayoutMemo FTextMemo;
  THtmlViewerObjectDragState FObjectDrag;  // FvHtml.Viewer.EditObjects.cpp
  void ResetSelectionState();
  void AfterSelectionChange();
  void ScrollSelectionCaretIntoView();
  bool ApplySelectionSourceRange(const THtmlTextSourceRange& ARange, bool AFocus);
  bool ApplySelectionLogicalTextRange(int32_t AStartNodeIndex, int32_t AStartTextOffset, int32_t AEndNodeIndex,
                                      int32_t AEndTextOffset, bool AFocus);

  // Loading and diagnostics.
  QString FLastSceneKey;
  QString FLoadingText;
  TAlphaColor FDocumentBackgroundColor = TAlphaColor(0xFFFFFFFFu);
  QString FEmbeddedStylesText;
  uint64_t FPartialLineRelayoutCount = 0;
  uint64_t FTableRowRelayoutCount = 0;
  uint64_t FTableStructureRowReuseCount = 0;
  // The cells of the editable document's latest build, for the next structural update's.
  THtmlLayoutCellMemo FCellMemo;
  int64_t FLastBackgroundScanMs = 0;
  int64_t FLastEmbeddedStyleScanMs = 0;
  QString FLastLoadTrace;

  // Remote images and modes.
  bool FAllowRemoteImages = false;
  THtmlRemoteImageLoadTracker FRemoteImageLoadTracker;  // the batch of one LoadRemoteImages
  mutable THtmlRemoteImageDemandKeys FRemoteImageDemandKeys;
  bool FCaptureSnapshotMode = false;
  bool FSuspendAsyncRefresh = false;
  bool FSuspendLiveCanvasRepaint = false;

  // Scene building, deferred paint and lifecycle.
  THtmlViewportImageState FImageState;  // BuildSceneBusy, active and last built image revision
  bool FPendingImageLayoutRefresh = false;
  bool FBuildScenePending = false;
  bool FSuppressResizeRebuild = false;
  bool FResizeLayoutPending = false;
  std::unique_ptr<THtmlViewerTimer> FResizeLayoutTimer;
  std::unique_ptr<THtmlViewerTimer> FImageLayoutRefreshTimer;
  std::unique_ptr<THtmlViewerTimer> FDeferredExactRefineTimer;
  std::unique_ptr<THtmlViewerTimer> FCaretBlinkTimer;
  std::unique_ptr<THtmlViewerFormControls> FFormControls;  // null only while the viewport is destroyed
  int32_t FImageSceneWarmGeneration = 0;
  // The running warm-up, kept until its completion ran (at most one at a time).
  std::unique_ptr<THtmlSceneWarmup> FImageSceneWarm;
  bool FPreferDeferredFirstPaint = false;
  bool FSkipFastFirstPass = false;
  int32_t FDeferredExactRefineGeneration = 0;
  bool FFastLayoutPassActive = false;
  bool FPaintingLayerBitmap = false;
  bool FHasPaintVisibleRectOverride = false;
  QRectF FPaintVisibleRectOverride;
  bool FSceneUsesDeferredContentPlaceholders = false;
  bool FDeferredRefineQueued = false;
  bool FDeferredExactRefineQueued = false;
  int32_t FDocumentGeneration = 0;
  uint64_t FSerial = 0;
  std::vector<THtmlBrowserPreloadHint> FDocumentPreloadHints;
  // The images the document text names, as its items key them (no base applied): their natural
  // sizes decide the scene, so they count in its image revision.
  std::vector<THtmlBrowserPreloadHint> FDocumentImageKeys;
  // The local base of the next load, the one of the current document (file URL) and its
  // resolved relative image keys (resolved key -> the document's own key). Set on loads only.
  QString FPendingDocumentBaseUrl;
  QString FDocumentBaseUrl;
  // The base of a document from the network as given (empty for local documents and none).
  QString FPendingDocumentRemoteBase;
  QString FDocumentRemoteBase;
  QHash<QString, QString> FResolvedImageKeys;
  bool FDocumentPreloadsQueued = false;
  // Counts the times the preload hints were reset (a load, new hints, remote images switched).
  uint32_t FDocumentPreloadRound = 0;
  bool FDocumentPreloadsCompleted = true;
  std::function<void(bool)> FSceneBuildHook;

  // Skeleton, pointer feedback, caret and links.
  bool FShowDocumentSkeleton = false;
  int FSkeletonImagePlaceholderCount = 0;
  QString FHoveredLink;
  bool FCaretVisible = false;
  // What the paints left on screen of the selection: the caret's rectangle, and whether a
  // highlight or an object frame shows (a change of those repaints the whole canvas).
  QRectF FShownCaretRect;
  bool FShownSelectionMarks = false;
  // An in-place text edit gathers its repaint requests: the canvas then repaints the changed
  // items' old and new bounds only, or all of it when the scene was built anew.
  struct TEditDamage {
    bool Collecting = false;
    bool Requested = false;
    bool Full = false;
    bool Partial = false;  // a partial relayout named what it changed
    QRectF Rect;
  } FEditDamage;
  void AddEditDamage(const QRectF& ARect, bool AFull);
  void FlushEditDamage();
  QString FDocumentSourceHtml;  // the text the prepared document came from; empty: the document itself
  std::unique_ptr<THtmlDomDocument> FLinkDocument;
  int32_t FLinkDocumentGeneration = -1;
  qsizetype FLinkDocumentHtmlSize = -1;
  std::unordered_map<uint64_t, uint64_t> FLinkSourceIds;  // of FLinkDocument; empty: not built

  // Timings.
  int64_t FLastLivePaintElapsedUs = 0;
  int64_t FLastLivePaintCompletedTicks = 0;
  int64_t FLastSceneKernelMs = 0;
  int64_t FLastSceneItemsMs = 0;
  int64_t FLastPrePaintMs = 0;
  int64_t FLastPrepareItemsMs = 0;
  int64_t FLastBuildPaintLayersMs = 0;
  int32_t FLivePaintCount = 0;
  int64_t FLivePaintTotalUs = 0;
};
