#pragma once
// TfvPageView: the control that shows one application document in a tab. It stacks the pages
// vertically (one or two per row, optionally with a cover page), zooms (custom factor, fit
// width, fit page), rotates, scrolls with its scroll bars, the wheel and the keys, and paints
// the page bitmaps of its cache: a bitmap of another scale is stretched until its
// replacement arrives. Page bitmaps are rendered on a worker thread with its own copy of the
// document, one page per tick of a 10 ms timer, the visible page nearest the middle first;
// painting never waits for a render.
//
// On the pages the pointer works by tool (FolvaneApp.PageTools.h): the select tool selects text,
// follows links, starts media, toggles and edits form fields and selects, moves and resizes
// annotations; the hand tool pans; every other tool collects a gesture that OnGesture hands to
// the window. The view never changes the PDF itself: moves, resizes, field values, media and
// text edits are reported through its events and the window changes the document. It also keeps
// the hits of a text search and an in-place text editor for content and free-text editing.
//
// Ownership: the view borrows its document (which must outlive it or be unset first); it owns
// its scroll bars, timer, page cache, render worker and its editors. Errors: a page that cannot be rendered
// is cached as a null bitmap and painted as a white sheet. Threads: UI thread only.

#include "app/document/FolvaneApp.PageLayout.h"
#include "app/document/FolvaneApp.PageRender.h"
#include "app/document/FolvaneApp.PageTools.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.Theme.h"

#include <QTimer>
#include <QWidget>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>

class QLineEdit;
class QScrollBar;
class QTextEdit;
class QToolButton;
class TfvDocument;
class TpdfRenderer;

class TfvPageView : public QWidget, public IfvThemeClient {
public:
  using TNotifyEvent = std::function<void()>;
  using TfvGestureEvent = std::function<void(const TfvToolGesture& AGesture)>;
  using TfvAnnotEvent = std::function<void(int32_t APageIndex, int32_t ANum)>;
  using TfvAnnotMoveEvent = std::function<void(int32_t APageIndex, int32_t ANum, double ADX, double ADY)>;
  using TfvAnnotResizeEvent = std::function<void(int32_t APageIndex, int32_t ANum, const TpdfRect& ARect)>;
  // AUri is empty for a destination inside the document.
  using TfvLinkEvent = std::function<void(const TpdfDestination& ADest, const QString& AUri)>;
  using TfvMediaEvent = std::function<void(int32_t APage, int32_t AAnnotNum)>;
  using TfvFieldEvent = std::function<void(const QString& AFieldName, const QString& AValue, bool AToggle)>;
  using TfvNoteEvent = std::function<void(const QString& AText)>;
  using TfvTextEditEvent = std::function<void(int32_t APage, const TpdfPoint& AAt, const QString& AText, float ASize,
                                              TpdfTextAlign AAlign)>;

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
  // GoToPage of the destination's page and top; a destination without a page does nothing.
  void GoToDestination(const TpdfDestination& ADest);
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

  // A document whose page list is not built yet is laid out at once from the first pages'
  // sizes (FolvaneApp.PageLayout.h); a timer reads its page tree in slices of a few
  // milliseconds on this thread, builds the list and lays out again, keeping the point in the
  // middle of the view where it was; OnPageChange then fires. The walk timer's handler; tests
  // call it directly.
  void PageWalkTick();
  // The layout still holds estimated pages.
  bool PageWalkPending() const { return FLayout.Estimated(); }
  // Holds the walk where it is (tests look at the view before it ends); releasing goes on.
  void HoldPageWalk(bool AHold);

  // Milliseconds for the render hold; tests give their own clock.
  void SetClock(TfvClock AClock) { FClock = std::move(AClock); }
  // Whether a busy operation runs (rendering pauses meanwhile); FvBusyActive by default.
  void SetBusyQuery(std::function<bool()> AQuery) { FBusyQuery = std::move(AQuery); }

  const TfvPageCache& Cache() const { return FCache; }
  const TfvPageLayout& Layout() const { return FLayout; }
  std::vector<int32_t> VisiblePages();
  // Pixels per point of the page bitmaps: Zoom x 4/3 x the display scale.
  double RenderScale() const;

  // --- Tools -------------------------------------------------------------------------------
  TfvTool Tool() const { return FTool; }
  // Drops ink input, sets the cursor of the tool and redraws; selections stay.
  void SetTool(TfvTool AValue);
  // Ctrl (or Command) plus a drag pans with every tool.
  bool CtrlPans() const { return FCtrlPans; }
  void SetCtrlPans(bool AValue) { FCtrlPans = AValue; }
  // Drives the pointer handlers at view point (X, Y): 0 press, 1 move and 2 release of the left
  // button, 3 press and 4 move with Ctrl held; other values do nothing.
  void TestPointer(int32_t AAction, double X, double Y);

  // --- Text selection and search ------------------------------------------------------------------
  bool HasSelection() const { return FSel.PageIndex >= 0; }
  int32_t SelectionPage() const { return FSel.PageIndex; }
  const TfvTextSel& Selection() const { return FSel; }
  // One rectangle per line, PDF coordinates of the selection's page.
  std::vector<TpdfRect> SelectionLines();
  QString SelectedText();
  // Every character of the current page, when it has any; fires OnSelectionChange.
  void SelectAllOnPage();
  // Always fires OnSelectionChange.
  void ClearSelection();
  // All matches in all pages; the first on the current page or later becomes current. Returns
  // the number of hits.
  int32_t Search(const QString& AText, bool ACaseSensitive);
  void SearchNext(bool ABack);
  // Replaces all hits by the one given (or, with no quads, by none and goes to the page).
  void ShowHit(int32_t APageIndex, const std::vector<TpdfQuad>& AQuads);
  void ClearSearch();
  int32_t HitCount() const { return int32_t(FHits.size()); }
  int32_t HitIndex() const { return FHitIndex; }
  const std::vector<TfvSearchHit>& Hits() const { return FHits; }

  // --- Annotations ----------------------------------------------------------------------------
  int32_t SelectedAnnotPage() const { return FSelAnnotPage; }
  int32_t SelectedAnnotNum() const { return FSelAnnotNum; }
  TpdfRect SelectedAnnotPdfRect() const { return FSelAnnotRect; }
  bool SelectedAnnotSizable() const { return FSelAnnotSizable; }
  void ClearAnnotSelection();
  // A ghost image shows a dragged annotation or one dropped whose page is not rendered anew.
  bool DragImageActive() const;

  // --- Form fields and the in-place text editor ---------------------------------------------------
  // The field editor (null before first use) and the full name of the field it edits.
  QLineEdit* TestFieldEditor() const { return FEditor; }
  const QString& EditField() const { return FEditField; }
  const std::vector<TpdfField>& TestFields() { return PageFields(); }
  // Opens an editor over a text block of a page (PDF box ABox, editing began at AAt).
  void BeginTextEdit(int32_t APage, const TpdfRect& ABox, const TpdfPoint& AAt, const QString& AText,
                     const QString& AFamily, float ASize, uint32_t AColor, bool ABold, bool AItalic);
  // Closes it; with ACommit a change is reported through OnTextEdit. OnTextEditEnd fires once.
  void EndTextEdit(bool ACommit);
  bool TextEditActive() const;
  QTextEdit* TestTextEditor() const { return FTextEdit; }
  // The format bar's buttons: 0 smaller, 1 larger, 2..5 left, centred, right, justified.
  void TestTextBar(int32_t AButton);
  bool TestTextBarVisible() const;
  QWidget* TestTextBarWidget() const { return FTextBar; }
  float TextEditSize() const { return FTextSize; }
  TpdfTextAlign TextEditAlign() const { return FTextAlign; }

  // A page was drawn below the view's resolution (too large for the surface limits): the
  // note for the status bar.
  TfvNoteEvent OnRenderNote;
  TNotifyEvent OnPageChange;
  TNotifyEvent OnZoomChange;
  TNotifyEvent OnSelectionChange;
  TfvGestureEvent OnGesture;
  TfvAnnotEvent OnAnnotEdit;
  TfvAnnotMoveEvent OnAnnotMove;
  TfvAnnotResizeEvent OnAnnotResize;
  TfvLinkEvent OnLink;
  TfvMediaEvent OnMedia;
  TfvFieldEvent OnField;
  TfvTextEditEvent OnTextEdit;
  TNotifyEvent OnTextEditEnd;

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  // Pointer handlers (view coordinates).
  void PointerDown(const QPointF& APos, Qt::MouseButton AButton, Qt::KeyboardModifiers AMods);
  void PointerMove(const QPointF& APos, Qt::MouseButtons AButtons, Qt::KeyboardModifiers AMods);
  void PointerUp(Qt::MouseButton AButton, Qt::KeyboardModifiers AMods);
  void UpdateHoverCursor(const QPointF& APos, Qt::KeyboardModifiers AMods);
  void ToolCursor();
  void FinishGesture();
  TpdfPoint ToPdf(int32_t APage, const QPointF& AContent) const { return FLayout.ContentToPdf(APage, AContent); }

  // Selection and search.
  TpdfPageText* PageTextOf(int32_t APage);
  int32_t CharIndexAt(int32_t APage, const TpdfPoint& APoint);
  void SelectionPress(int32_t APage, const TpdfPoint& APoint, bool AShift);
  void SelectionDrag(const TpdfPoint& APoint);
  void ShowCurrentHit();

  // Annotations.
  const std::vector<TpdfAnnotation>& PageAnnotations(int32_t APage);
  bool AnnotationAt(int32_t APage, const TpdfPoint& APoint, TpdfAnnotation& AAnnot);
  bool IsMovableAnnotationAt(int32_t APage, const TpdfPoint& APoint, TpdfAnnotation& AAnnot);
  void SelectAnnotation(int32_t APage, const TpdfAnnotation& AAnnot);
  QRectF SelectedAnnotRect();
  int32_t HandleAt(const QPointF& AContent);
  void StartResize(int32_t AHandle);
  void AnnotDragMove(const QPointF& AContent);
  void AnnotDrop();
  void ResizeMove(const QPointF& AContent, bool AKeepAspect);
  void ResizeEnd();
  void ReleaseGhost();

  // Fields, links and media.
  const std::vector<TpdfField>& PageFields();
  // The writable field whose widget lies under the point.
  bool FieldAt(int32_t APage, const TpdfPoint& APoint, TpdfField& AField, TpdfWidget& AWidget);
  // True when the press was taken by a field, a link or media.
  bool SelectToolPress(int32_t APage, const TpdfPoint& APoint);
  void BeginFieldEdit(int32_t APage, const TpdfField& AField, const TpdfWidget& AWidget);
  void EndFieldEdit(bool AReport);
  // Ends the field being edited and edits the next (previous) one in tab order, round.
  void EditNextField(bool ABack);

  // The text editor.
  void PositionTextEditor();
  void CreateTextBar();
  void SetTextAlign(TpdfTextAlign AAlign);

  // Overlays of selection, hits, annotations, tool feedback and ink.
  void PaintOverlays(QPainter& APainter);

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
  // The output preview of a page at AScale on this thread; null when it fails.
  QImage RenderPreview(int32_t APage, double AScale);
  // A busy worker has this document: nothing here may read it until the worker ends.
  bool DocumentInUse() const;
  void OnRendered(const TfvRenderResult& AResult);
  // Tells OnRenderNote when the page is drawn at less than AScale.
  void NoteLoweredResolution(int32_t APage, double AScale);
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
  QTimer FWalkTimer;
  bool FWalkHeld = false;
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

  // Pointer state; positions in content coordinates unless said otherwise.
  TfvTool FTool = ntSelect;
  bool FCtrlPans = false;
  bool FDown = false;
  QPointF FDownPos;
  QPointF FCurPos;
  int32_t FDownPage = -1;
  QPointF FPanStart;  // view coordinates
  bool FPanning = false;
  std::vector<TpdfPoint> FInk;  // stroke in progress, content coordinates
  std::vector<std::vector<TpdfPoint>> FInkStrokes;
  int32_t FInkPage = -1;

  // Text selection and search.
  TfvTextSel FSel;
  int32_t FSelAnchor = -1;
  std::vector<TfvSearchHit> FHits;
  int32_t FHitIndex = -1;

  // Annotation selection, drag and resize.
  int32_t FSelAnnotPage = -1;
  int32_t FSelAnnotNum = -1;
  TpdfRect FSelAnnotRect;
  bool FSelAnnotSizable = false;
  bool FAnnotDrag = false;
  QPointF FAnnotDragDelta;
  bool FAnnotResize = false;
  int32_t FResizeHandle = 0;
  QRectF FResizeRect;
  QImage FDragImage;
  QRectF FDragRect;
  int32_t FDragPage = -1;
  QPointF FDropDelta;
  bool FDropPending = false;
  std::map<int32_t, std::vector<TpdfAnnotation>> FAnnotCache;
  std::unique_ptr<TpdfPageMap> FAnnotPages;  // of the pages in FAnnotCache: one name tree walk for all

  // Form fields.
  std::vector<TpdfField> FFields;
  int32_t FFieldsVersion = -1;
  QLineEdit* FEditor = nullptr;
  QString FEditField;
  int32_t FEditPage = -1;
  TpdfRect FEditRect;
  bool FFieldClosing = false;

  // The in-place text editor.
  QTextEdit* FTextEdit = nullptr;
  int32_t FTextPage = -1;
  TpdfRect FTextBox;
  TpdfPoint FTextAt;
  QString FTextOriginal;
  float FTextSize = 12;
  float FTextSize0 = 12;
  TpdfTextAlign FTextAlign = taLeft;
  QWidget* FTextBar = nullptr;
  QToolButton* FTextButtons[6] = {};
  bool FTextClosing = false;
};

// The measuring font that text layout may change: the application font stands in for it.
// Remember saves a copy once; Reset puts the copy back when the font differs; IsDefault is true
// without a copy or when the font equals it.
void FvRememberMeasureFont();
void FvResetMeasureFont();
bool FvMeasureFontIsDefault();
