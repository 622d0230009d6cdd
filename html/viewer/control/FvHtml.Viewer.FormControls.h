#pragma once
// The live form controls of the document a viewport shows: keyboard focus among the controls,
// pointer clicks and keys, the drop-down popup of selects with type-ahead, in-place editing of
// single-line text fields, submission and the report of invalid controls, and the host events
// OnFormSubmit, OnFormFileRequest and OnFormInvalid (the viewport is their sender).
//
// All form data lives in the form state, which this object owns (one per viewport, cleared and
// loaded with each document); everything here reads its snapshots and changes it only through
// its operations. The controls are painted by the form painters (FvHtml.Viewer.FormPaint.h) from
// the state kept here.
//
// Owned by its viewport, which it borrows for its whole life. It installs an event filter on the
// viewport's canvas that takes the pointer presses, releases and moves on controls and the keys
// of a focused control before the canvas sees them. Split by topic: FvHtml.Viewer.FormControls.cpp
// (focus, keys, activation, submission, validation), FvHtml.Viewer.SelectPopup.cpp (popup and
// type-ahead), FvHtml.Viewer.TextField.cpp (text field editing). UI thread only; nothing raises.
// Operations that take a node id return false, with no effect, without form state or for an id
// that names no fitting control.
#include "html/binding/FvHtml.FormState.h"
#include "html/scene/FvHtml.Scene.Model.h"
#include "html/viewer/paint/FvHtml.Viewer.FormPaint.h"

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class THtmlViewerViewport;
class THtmlViewerFormControls;

using THtmlViewerFormSubmitEvent = std::function<void(QObject* ASender, const THtmlViewerFormSubmission& ASubmission)>;
using THtmlViewerFormFileRequestEvent = std::function<void(QObject* ASender, const THtmlViewerFormControlSnapshot& AControl)>;
using THtmlViewerFormInvalidEvent =
    std::function<void(QObject* ASender, const THtmlViewerFormControlSnapshot& AControl, bool& APreventDefault)>;

// After a validation failure the control's top lies this far below the top of the view.
inline constexpr float kFormInvalidScrollMargin = 12;
inline constexpr int64_t kFormTypeAheadTimeoutMs = 1000;

// The one popup window of all drop-down selects: a Qt::Popup surface placed below the select,
// painting the option list and taking the keys and presses while open. Closing itself (a press
// outside) tells the form controls. Owned by the form controls.
class THtmlViewerSelectPopupSurface : public QWidget {
public:
  THtmlViewerSelectPopupSurface(THtmlViewerFormControls* AOwner, QWidget* AParent);
  // Hides without reporting a self-close.
  void CloseQuietly();

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void hideEvent(QHideEvent* AEvent) override;

private:
  THtmlViewerFormControls* FOwner;
  bool FClosingQuietly = false;
};

class THtmlViewerFormControls : public QObject {
public:
  explicit THtmlViewerFormControls(THtmlViewerViewport& AViewport);
  ~THtmlViewerFormControls() override;

  THtmlViewerFormState& FormState() { return *FFormState; }
  const THtmlViewerFormState& FormState() const { return *FFormState; }
  // The document changed: focus, report, popup and field state are forgotten; LoadDocument then
  // loads the form state, ClearDocument empties it.
  void LoadDocument(const QString& AHtml, const QString& AScriptSourceHtml);
  void ClearDocument();
  // True when the document has form controls (every layer is repainted with them).
  bool HasControls() const { return FFormState->ControlCount() > 0; }

  // ---- Public form API (points in document coordinates) ----
  bool TryGetFormControlAt(const QPointF& APoint, THtmlViewerFormControlSnapshot& AControl) const;
  bool TryGetFirstFormControl(const THtmlViewerFormControlKinds& AKinds, THtmlViewerFormControlSnapshot& AControl,
                              QPointF& APoint) const;
  bool SetFormControlValue(uint64_t ANodeId, const QString& AValue);
  bool SetFormControlCustomValidity(uint64_t ANodeId, const QString& AMessage);
  bool SelectFormControlOption(uint64_t ANodeId, int AOptionIndex, bool AToggle, bool AExtend, bool AAdditive);
  bool SetFormControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles);
  bool SetFormControlFile(uint64_t ANodeId, const QString& AFileName, const QString& AContentType, const QByteArray& AData);
  bool ActivateFormControlAt(const QPointF& APoint) { return ActivateFormControlAtPoint(APoint, Qt::NoModifier); }
  int ScriptStartupDispatchCount() const { return FFormState->ScriptStartupDispatchCount(); }
  bool TryGetScriptStartupDispatch(int AIndex, THtmlViewerDomEventResult& AResult) const;
  bool TryGetFormValidationMessage(THtmlViewerFormControlSnapshot& AControl, QRectF& ABounds) const;
  // HandleFormControlKey; when it consumes the key, AKey and AKeyChar become 0.
  bool DispatchFormControlKeyInput(int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift);
  bool IsFormSelectPopupOpen(uint64_t ANodeId = 0) const;
  bool ActivateOpenFormSelectOption(int AOptionIndex);

  // ---- Used by the canvas, the popup and the painters ----
  // AKey is a Qt::Key, AKeyChar the typed character (0 for none).
  bool HandleFormControlKey(int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift);
  bool ActivateFormControlAtPoint(const QPointF& APoint, Qt::KeyboardModifiers AShift);
  void SetActiveFormControl(uint64_t ANodeId);
  bool TryGetFormControlNodeAt(const QPointF& APoint, const QList<THtmlPaintItem>& AItems, uint64_t& ANodeId) const;
  // The last control item of that node that is not hidden; null when none.
  const THtmlPaintItem* TryGetFormControlPaintItem(uint64_t ANodeId) const;
  bool ActiveFormControlAcceptsText() const;
  // Typed or committed text while a control is active: a text field or text area that may be
  // edited takes it. True when the active control is known (the document is then left alone);
  // ATaken says whether the control took the text.
  bool TryInsertActiveControlText(const QString& AText, bool& ATaken);
  uint64_t ActiveFormControlNodeId() const { return FActiveFormControlNodeId; }
  uint64_t ReportedFormControlNodeId() const { return FReportedFormControlNodeId; }
  void ClearReportedFormControl();
  void ReportInvalidForm(uint64_t ANodeId);
  bool SubmitFormFromControl(uint64_t ASubmitterNodeId, int AImageX, int AImageY);
  bool SubmitFormImplicitly(uint64_t AFieldNodeId);
  void RequestFormControlFile(uint64_t ANodeId);
  bool FormValidationBubbleBounds(uint64_t ANodeId, const QString& AMessage, QRectF& ABounds) const;

  // Painting (items and canvas coordinates as the painters get them).
  void PaintFormControlItem(QPainter* ACanvas, const THtmlPaintItem& AItem);
  void PaintFormControlCaret(QPainter* ACanvas);
  void PaintFormValidationBubble(QPainter* ACanvas);
  void PaintFormSelectPopup(QPainter* ACanvas, const QSizeF& ASize);

  // ---- Select popup and type-ahead (FvHtml.Viewer.SelectPopup.cpp) ----
  bool ToggleFormSelectPopup(uint64_t ANodeId);
  void CloseFormSelectPopup(bool ARestoreFocus);
  bool FormSelectPopupMouseDown(const QPointF& APoint);
  void FormSelectPopupClosed();
  bool FormSelectTypeAhead(const THtmlViewerFormControlSnapshot& AControl, QChar AChar);
  uint64_t OpenSelectNodeId() const { return FOpenSelectNodeId; }
  int OpenSelectTopOptionIndex() const { return FOpenSelectTopOptionIndex; }
  int OpenSelectVisibleOptionCount() const { return FOpenSelectVisibleOptionCount; }
  const QString& SelectTypeAheadText() const { return FSelectTypeAheadText; }
  // The popup window (null until a popup first opens).
  THtmlViewerSelectPopupSurface* SelectPopupSurface() const { return FSelectPopupSurface.get(); }

  // ---- Text field editing (FvHtml.Viewer.TextField.cpp) ----
  bool TryGetEditedTextField(THtmlViewerFormControlSnapshot& ASnapshot);
  void SetTextFieldCaret(int AIndex, bool AExtend);
  QString GetTextFieldSelectedText();
  bool ReplaceTextFieldSelection(const QString& AText);
  bool DeleteTextFieldText(bool AForward, bool AByWord);
  int TextFieldCaretIndexAt(const QPointF& APoint);
  void TextFieldMouseDown(const QPointF& APoint, Qt::KeyboardModifiers AShift, bool ADoubleClick);
  void TextFieldMouseMove(const QPointF& APoint);
  void EndTextFieldDrag() { FFieldDragging = false; }
  bool HandleTextFieldKey(int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift, const THtmlViewerFormControlSnapshot& ASnapshot);
  uint64_t FieldNodeId() const { return FFieldNodeId; }
  int FieldCaret() const { return FFieldCaret; }
  int FieldAnchor() const { return FFieldAnchor; }
  float FieldScroll() const { return FFieldScroll; }
  bool FieldDragging() const { return FFieldDragging; }

  // ---- Events ----
  THtmlViewerFormSubmitEvent OnFormSubmit;
  THtmlViewerFormFileRequestEvent OnFormFileRequest;
  THtmlViewerFormInvalidEvent OnFormInvalid;

protected:
  // The canvas's pointer and key events on controls.
  bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
  bool FilterCanvasEvent(QObject* AObject, QEvent* AEvent);
  bool Snapshot(uint64_t ANodeId, THtmlViewerFormControlSnapshot& ASnapshot) const;
  THtmlViewerFormPaintState PaintState() const;
  void Repaint();
  bool DispatchSubmit(uint64_t ASubmitterNodeId, bool ABuilt, const THtmlViewerFormSubmission& ASubmission);
  bool ApplyFormControlKey(int AKey, QChar AKeyChar, Qt::KeyboardModifiers AShift, const THtmlViewerFormControlSnapshot& AControl);
  bool HandleOpenPopupKey(int AKey, QChar AKeyChar, Qt::KeyboardModifiers AShift, const THtmlViewerFormControlSnapshot& AControl);
  void UpdateFormSelectPopupWindow();
  void PlaceFormSelectPopup();
  void ResetPopupState();
  void SyncTextFieldEditState(const THtmlViewerFormControlSnapshot& ASnapshot);
  bool PasteIntoFormControl(uint64_t ANodeId);

  THtmlViewerViewport& FViewport;
  std::unique_ptr<THtmlViewerFormState> FFormState;
  uint64_t FActiveFormControlNodeId = 0;
  uint64_t FReportedFormControlNodeId = 0;
  // Popup and type-ahead.
  std::unique_ptr<THtmlViewerSelectPopupSurface> FSelectPopupSurface;
  uint64_t FOpenSelectNodeId = 0;
  int FOpenSelectTopOptionIndex = 0;
  int FOpenSelectVisibleOptionCount = 0;
  uint64_t FSelectTypeAheadNodeId = 0;
  QString FSelectTypeAheadText;
  int64_t FSelectTypeAheadTicks = 0;
  bool FSelectTypeAheadHasTicks = false;
  // Text field editing.
  uint64_t FFieldNodeId = 0;
  int FFieldCaret = 0;
  int FFieldAnchor = 0;
  float FFieldScroll = 0;
  bool FFieldDragging = false;
  // The canvas press on a control, for the click on release.
  uint64_t FPressedControlNodeId = 0;
  bool FPressOnControl = false;
};

// ---- Text field editing helpers (pure; FvHtml.Viewer.TextField.cpp) ----
// Letters, decimal digits, "_" and surrogate code units.
bool IsTextFieldWordChar(QChar AChar);
// One caret step; a surrogate pair is one step.
int TextFieldNextCaretIndex(const QString& AText, int AIndex, bool AForward);
// Forward: the end of the next word; backward: the start of the word before AIndex.
int TextFieldWordBoundary(const QString& AText, int AIndex, bool AForward);
// The text to insert: CR LF and single CR or LF become spaces, cut so that the value stays within
// AMaxLength (< 0: no limit) after replacing ASelectionLength of AValueLength code units.
QString PrepareTextFieldInsertion(const QString& AText, int AValueLength, int ASelectionLength, int AMaxLength);
