#pragma once
// The public HTML control: a thin widget that owns one document viewport, fills itself with it
// (the content padding is the viewport's padding), keeps the script settings documents are prepared with, and
// forwards the document API to the viewport. Two viewers can exchange their viewports, so a
// document prepared off screen becomes visible in one step: documents, scenes and image state
// travel with the viewports, handlers and the editable flag stay with the viewers.
//
// Events are the viewport's (std::function members, the viewport as sender); the viewer's event
// accessors read and write them, so a handler set on the viewer is the one the viewport fires.
// The remote-images completion is stored in the viewer itself and reaches its handler through
// the overridable DoRemoteImagesLoadComplete, with the viewer as sender; the image resize, move
// and object resolution have no viewer event and reach the overridable DoImageResize,
// DoImageMove and DoResolveEditableObject. The viewer points those four viewport fields at
// itself at construction and again after an exchange.
//
// Also the viewer's start-up trace and its unit start-up and shutdown. UI thread only; nothing
// raises (preparation falls back to a plain document by itself).
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/load/FvHtml.PrepareCore.h"
#include "html/load/FvHtml.PreloadHints.h"
#include "html/viewer/control/FvHtml.Viewer.Clipboard.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QList>
#include <QMenu>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QMimeData;

// Drags over the document, in the viewer's coordinates; the data is borrowed for the call.
using THtmlViewerDragOverEvent =
    std::function<void(QObject* ASender, const QMimeData* AData, const QPointF& APoint, bool& AAccept)>;
using THtmlViewerDragDropEvent = std::function<void(QObject* ASender, const QMimeData* AData, const QPointF& APoint)>;

class THtmlViewer : public QWidget {
public:
  explicit THtmlViewer(QWidget* AParent = nullptr);
  ~THtmlViewer() override;

  // The viewport shown now (after an exchange possibly one another viewer created). Borrowed.
  THtmlViewerViewport* Viewport() const { return FViewport; }
  // The form controls of the shown document: the public form API and the form events (which
  // stay with the viewer in an exchange). Borrowed from the viewport.
  THtmlViewerFormControls& FormControls() const { return FViewport->FormControls(); }

  // ---- Loading ----
  // Prepares AHtml (the viewer's default options, the document width, the script settings and
  // the base URL) and shows it; an editable viewer hands the text to the viewport unprepared.
  void LoadHtml(const QString& AHtml);
  // An already laid-out document; its preload hints are discovered here.
  void LoadPreparedHtml(const QString& AHtml, const QList<THtmlLayoutBlock>& ABlocks);
  // An already prepared document with the hints and the script source its preparation gave.
  void LoadPreparedHtml(const QString& AHtml, const QList<THtmlLayoutBlock>& ABlocks,
                        const std::vector<THtmlBrowserPreloadHint>& APreloadHints, const QString& AScriptSourceHtml);
  void ShowLoading(const QString& AText);
  void ShowDocumentSkeleton(int AImagePlaceholderCount);
  void Clear();
  // Nothing for null, for this viewer, or when a viewer has no viewport.
  void ExchangeViewportWith(THtmlViewer* AOther);

  // ---- Properties ----
  QString Html() const;
  bool AllowRemoteImages() const;
  void SetAllowRemoteImages(bool AValue);
  void LoadRemoteImages();
  void CancelRemoteImagesLoad();
  int GetPendingImageLoadCount() const;
  int PendingImageLoadCount() const { return GetPendingImageLoadCount(); }
  bool Editable() const;
  void SetEditable(bool AValue);
  // The viewport's in-place text update of an edit the host applied (false: load in full).
  bool TryApplyEditableTextReplacement(const THtmlTextSourceRange& ARange, const QString& AReplacement,
                                       const QString& AUpdatedHtml, bool ANormalizeLeadingSplitSpace)
  {
    return FViewport->TryApplyEditableTextReplacement(ARange, AReplacement, AUpdatedHtml, ANormalizeLeadingSplitSpace);
  }
  bool PreferDeferredFirstPaint() const { return FPreferDeferredFirstPaint; }
  void SetPreferDeferredFirstPaint(bool AValue);
  bool EnableJavaScriptEngine() const { return FEnableJavaScriptEngine; }
  void SetEnableJavaScriptEngine(bool AValue) { FEnableJavaScriptEngine = AValue; }
  THtmlViewerJavaScriptEngine JavaScriptEngine() const { return FJavaScriptEngine; }
  void SetJavaScriptEngine(THtmlViewerJavaScriptEngine AValue) { FJavaScriptEngine = AValue; }
  int JavaScriptDelayMs() const { return FJavaScriptDelayMs; }
  void SetJavaScriptDelayMs(int AValue) { FJavaScriptDelayMs = AValue; }
  const QString& JavaScriptBaseUrl() const { return FJavaScriptBaseUrl; }
  void SetJavaScriptBaseUrl(const QString& AValue) { FJavaScriptBaseUrl = AValue; }
  // How LoadHtml prepares a document: a mail (its forms become text) unless told it is a page.
  THtmlViewerContentProfile ContentProfile() const { return FContentProfile; }
  void SetContentProfile(THtmlViewerContentProfile AValue) { FContentProfile = AValue; }
  // Padding on all four sides of the viewport; at least 0, changes below 0.01 are ignored.
  float ContentPadding() const { return FContentPadding; }
  void SetContentPadding(float AValue);
  // Whether a load switches the viewport's script events on: not editable, the engine enabled
  // and internal.
  bool ScriptEventsWanted() const;

  // Selects the whole document (the canvas's Ctrl+A).
  virtual void SelectAll();
  // Copies the selection (the canvas's Ctrl+C); forwarded to the viewport.
  void CopySelectionToClipboard();
  // What a copy of the current selection would put on the clipboard, without touching it: a
  // selected decoded image, else the whole body, else the selected range's fragment. False
  // without a non-empty selection.
  bool TryGetSelectionClipboardContent(THtmlClipboardContent& AContent);

  // ---- Links (document coordinates) ----
  bool TryGetLinkActivationAt(const QPointF& APoint, THtmlViewerLinkActivation& ALink);
  bool TryGetFirstLinkActivation(THtmlViewerLinkActivation& ALink, QPointF& APoint);
  bool ScrollToHtmlFragment(const QString& AFragment);

  // The menu the canvas opens on a context-menu request; borrowed (null: none).
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* AMenu) { FPopupMenu = AMenu; }

  // Drags over the document arrive here from the viewport (the sender is the viewer). Without a
  // handler a drag is refused.
  virtual void DragOver(const QMimeData* AData, const QPointF& APoint, bool& AAccept);
  virtual void DragDrop(const QMimeData* AData, const QPointF& APoint);
  THtmlViewerDragOverEvent OnDragOver;
  THtmlViewerDragDropEvent OnDragDrop;

  // ---- Editing (forwarded to the viewport) ----
  bool ActivateTextInput() { return FViewport && FViewport->ActivateTextInput(); }
  bool DispatchTextInput(int& AKey, char16_t& AKeyChar, Qt::KeyboardModifiers AShift)
  {
    return FViewport && FViewport->DispatchTextInput(AKey, AKeyChar, AShift);
  }

  // The scene dump of the viewport (a new value, owned by the caller).
  TFvJsonValue BuildSceneDumpJson();

  // ---- Events (stored in the viewport) ----
  THtmlViewerLinkClickEvent OnLinkClick() const;
  void SetOnLinkClick(THtmlViewerLinkClickEvent AHandler);
  THtmlViewerLinkActivateEvent OnLinkActivate() const;
  void SetOnLinkActivate(THtmlViewerLinkActivateEvent AHandler);
  THtmlViewerLinkClickEvent OnLinkHover() const;
  void SetOnLinkHover(THtmlViewerLinkClickEvent AHandler);
  THtmlViewerNotifyEvent OnSelectionChanged() const;
  void SetOnSelectionChanged(THtmlViewerNotifyEvent AHandler);
  // Edit actions of an editable document; the sender is the viewer.
  THtmlViewerEditCommandEvent OnEditCommand() const;
  void SetOnEditCommand(THtmlViewerEditCommandEvent AHandler);
  THtmlViewerTextEditEvent OnTextEdit() const;
  void SetOnTextEdit(THtmlViewerTextEditEvent AHandler);
  // Stored in the viewer; the sender is the viewer.
  const THtmlViewerRemoteImagesLoadCompleteEvent& OnRemoteImagesLoadComplete() const { return FOnRemoteImagesLoadComplete; }
  void SetOnRemoteImagesLoadComplete(THtmlViewerRemoteImagesLoadCompleteEvent AHandler)
  {
    FOnRemoteImagesLoadComplete = std::move(AHandler);
  }

protected:
  // Extension points the viewport reaches through its owner. Copy, paste and the editing
  // decisions come with selection and editing; until then the viewer leaves them to the viewport.
  // The rich copy: image, whole document or range (BuildClipboardContent); AHandled stays
  // False when the clipboard refuses, so the viewport copies plain text.
  virtual void DoCopySelectionToClipboard(const THtmlTextSourceRange& ARange, const QString& ASelectedText,
                                          bool& AHandled);
  // Fires OnEditCommand (sender: the viewer) when assigned; else a text replacement goes to
  // DoTextEdit. AAccepted stays False unless a handler sets it.
  virtual void DoEditCommand(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
                             const QString& AReplacement, bool& AAccepted);
  virtual void DoTextEdit(const THtmlTextSourceRange& ARange, const QString& AReplacement, bool& AAccepted);
  virtual void DoPasteFromClipboard(bool& AHandled);
  // The viewport's OnImageResize, OnImageMove and OnResolveEditableObject point here, so an
  // override is what the viewport calls; the viewer itself does nothing and resolves no object.
  virtual void DoImageResize(uint64_t ANodeId, int AWidthPx, int AHeightPx);
  virtual void DoImageMove(uint64_t ANodeId, const THtmlTextSourceRange& ATargetRange, float ADeltaX, float ADeltaY,
                           bool ATargetValid);
  virtual void DoResolveEditableObject(uint64_t ASourceNodeId, uint64_t& AObjectNodeId);
  // Fires OnRemoteImagesLoadComplete with the viewer as sender when assigned.
  virtual void DoRemoteImagesLoadComplete(bool ASucceeded);

  void resizeEvent(QResizeEvent* AEvent) override;

private:
  friend class THtmlViewerViewport;  // reaches the extension points above
  bool BuildClipboardContent(const THtmlTextSourceRange& ARange, const QString& ASelectedText,
                             THtmlClipboardContent& AContent);
  void ApplyScriptSwitch();
  void WireViewport(THtmlViewerViewport* AViewport);
  void PlaceViewport();
  void RelayoutViewport(THtmlViewerViewport* AViewport);

  float FContentPadding = 0;
  THtmlViewerViewport* FViewport = nullptr;  // shown now; a Qt child, destroyed with the viewer
  bool FEnableJavaScriptEngine = false;
  QString FJavaScriptBaseUrl;
  int FJavaScriptDelayMs = 1200;
  THtmlViewerJavaScriptEngine FJavaScriptEngine = hjseInternal;
  THtmlViewerContentProfile FContentProfile = hvcpEmail;
  bool FPreferDeferredFirstPaint = false;
  THtmlViewerRemoteImagesLoadCompleteEvent FOnRemoteImagesLoadComplete;
  QPointer<QMenu> FPopupMenu;
};

// ---- Start-up trace and unit start-up ----
// Appends "yyyy-MM-dd hh:mm:ss.zzz  uHtmlViewer  TEXT" CR LF (UTF-8) when OMBBROWSER_BOOTSTRAP_TRACE
// is set and not blank: to "ombbrowser-unit-bootstrap.log" in the per-user runtime folder, opened
// without following a link. Every failure is swallowed.
void WriteViewerBootstrapTrace(const QString& AText);
// Counted: the first call traces "initialization-start" and "initialization-done"; the call
// that brings the count back to 0 empties the table-group metrics cache. The first viewer
// starts the unit; the shared viewer state (workers, caches) belongs to the viewport class.
void InitializeHtmlViewerUnit();
void FinalizeHtmlViewerUnit();
int HtmlViewerUnitNesting();
