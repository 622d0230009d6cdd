// The form controls of a viewport: focus, the key map, pointer activation, submission, the report
// of invalid controls, the public form API and the painting entry points. The popup and
// type-ahead are in FvHtml.Viewer.SelectPopup.cpp, text field editing in FvHtml.Viewer.TextField.cpp.
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"

#include "html/binding/FvHtml.FormEvents.h"
#include "html/binding/FvHtml.ScriptHost.h"

#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// The three kinds that hold typed text. Focus, clipboard keys, Backspace and character input all
// branch on this test, so a new text kind has to be added here.
bool IsTextKind(THtmlViewerFormControlKind AKind)
{
  return AKind == hfckText || AKind == hfckPassword || AKind == hfckTextarea;
}

// A select shown as a list box has its rows in the page and never uses the popup. The two forms
// take different paths for clicks and for Enter and Space.
bool IsDropDownSelect(const THtmlViewerFormControlSnapshot& AControl)
{
  return AControl.Kind == hfckSelect && !AControl.ListBox;
}

bool IsEnterKey(int AKey) { return AKey == Qt::Key_Return || AKey == Qt::Key_Enter; }

// Space counts by key code or by character, so a caller that supplies only one of the two is still
// understood.
bool IsSpaceKey(int AKey, QChar AKeyChar) { return AKey == Qt::Key_Space || AKeyChar == u' '; }

// Returns false for a key that does not navigate, and then leaves ANavigation as the caller set
// it.
bool TryNavigationOf(int AKey, THtmlViewerFormSelectNavigation& ANavigation)
{
  switch (AKey) {
    case Qt::Key_Up: ANavigation = hfsnPrevious; return true;
    case Qt::Key_Down: ANavigation = hfsnNext; return true;
    case Qt::Key_Home: ANavigation = hfsnFirst; return true;
    case Qt::Key_End: ANavigation = hfsnLast; return true;
    case Qt::Key_PageUp: ANavigation = hfsnPagePrevious; return true;
    case Qt::Key_PageDown: ANavigation = hfsnPageNext; return true;
    default: return false;
  }
}

// With half-open edges a point on a shared border belongs to one control only. For two boxes
// spanning x 0 to 10 and 10 to 20, x = 10 hits the second.
bool Contains(const QRectF& ARect, const QPointF& APoint)
{
  // Left and top edges inside, right and bottom outside.
  return APoint.x() >= ARect.left() && APoint.x() < ARect.right() && APoint.y() >= ARect.top() && APoint.y() < ARect.bottom();
}

}  // namespace

THtmlViewerFormControls::THtmlViewerFormControls(THtmlViewerViewport& AViewport)
    : FViewport(AViewport), FFormState(std::make_unique<THtmlViewerFormState>())
{
  // Listeners run on the page-script engine once a host switches script events on.
  FFormState->SetEventDispatcher(std::make_unique<THtmlViewerFormRuntimeDispatcher>(&HtmlPageScriptHost()));
  // The filter lets eventFilter see the canvas's events before the canvas does. It is installed
  // only here, so a canvas must already exist at construction for pointer and key handling to
  // work.
  if (THtmlViewerCanvas* Canvas = FViewport.Canvas()) Canvas->installEventFilter(this);
}

THtmlViewerFormControls::~THtmlViewerFormControls()
{
  if (FSelectPopupSurface) FSelectPopupSurface->CloseQuietly();
}

void THtmlViewerFormControls::LoadDocument(const QString& AHtml, const QString& AScriptSourceHtml)
{
  // Clear first: the node ids held for focus, press, popup and report belong to the old document
  // and must not be applied to the new one.
  ClearDocument();
  FFormState->LoadHtml(AHtml, AScriptSourceHtml);
}

// Drops every node id and caret position kept here before the form state itself is emptied. The
// popup is closed first, while its control can still be looked up. The active id is set to 0
// directly rather than through SetActiveFormControl, so clearing a document commits no pending
// change.
void THtmlViewerFormControls::ClearDocument()
{
  if (FOpenSelectNodeId != 0 || (FSelectPopupSurface && FSelectPopupSurface->isVisible())) CloseFormSelectPopup(false);
  FActiveFormControlNodeId = 0;
  FReportedFormControlNodeId = 0;
  FFieldNodeId = 0;
  FFieldCaret = FFieldAnchor = 0;
  FFieldScroll = 0;
  FFieldDragging = false;
  FPressedControlNodeId = 0;
  FPressOnControl = false;
  FFormState->Clear();
}

// Id 0 means "no control" throughout this class. It yields an empty snapshot and false, so callers
// can pass an id such as FActiveFormControlNodeId without testing it first.
bool THtmlViewerFormControls::Snapshot(uint64_t ANodeId, THtmlViewerFormControlSnapshot& ASnapshot) const
{
  if (ANodeId == 0) {
    ASnapshot = THtmlViewerFormControlSnapshot();
    return false;
  }
  return FFormState->TryGetControl(ANodeId, ASnapshot);
}

void THtmlViewerFormControls::Repaint() { FViewport.RepaintCanvas(); }

// Gathers the focus, caret and popup fields into one value, so the free painting functions need no
// access to this object. The result is a copy: a change to it has no effect here unless it is
// written back, as PaintFormControlItem does for the scroll.
THtmlViewerFormPaintState THtmlViewerFormControls::PaintState() const
{
  THtmlViewerFormPaintState State;
  State.ActiveNodeId = FActiveFormControlNodeId;
  State.FieldNodeId = FFieldNodeId;
  State.FieldCaret = FFieldCaret;
  State.FieldAnchor = FFieldAnchor;
  State.FieldScroll = FFieldScroll;
  State.OpenSelectNodeId = FOpenSelectNodeId;
  State.CanvasFocused = FViewport.Canvas() && FViewport.Canvas()->hasFocus();
  return State;
}

// ---- Hit tests ----

bool THtmlViewerFormControls::TryGetFormControlNodeAt(const QPointF& APoint, const QList<THtmlPaintItem>& AItems,
                                                      uint64_t& ANodeId) const
{
  ANodeId = 0;
  // The search runs backwards, so where control boxes overlap the later item in the list wins.
  // Hidden items and items without a source node can't be hit.
  for (qsizetype I = AItems.size() - 1; I >= 0; --I) {
    const THtmlPaintItem& Item = AItems[I];
    if (Item.FormControlKind == hfckNone || Item.SourceNodeId == 0 || Item.VisibilityHidden) continue;
    if (!Contains(Item.Rect, APoint)) continue;
    ANodeId = Item.SourceNodeId;
    return true;
  }
  return false;
}

// Finds the last visible item of a control, or null when it has none in the scene. The pointer
// refers into the scene's own list, so use it at once and don't keep it across anything that may
// rebuild the scene.
const THtmlPaintItem* THtmlViewerFormControls::TryGetFormControlPaintItem(uint64_t ANodeId) const
{
  if (ANodeId == 0) return nullptr;
  const QList<THtmlPaintItem>& Items = FViewport.Scene().Items;
  for (qsizetype I = Items.size() - 1; I >= 0; --I) {
    const THtmlPaintItem& Item = Items[I];
    if (Item.SourceNodeId == ANodeId && Item.FormControlKind != hfckNone && !Item.VisibilityHidden) return &Item;
  }
  return nullptr;
}

bool THtmlViewerFormControls::TryGetFormControlAt(const QPointF& APoint, THtmlViewerFormControlSnapshot& AControl) const
{
  AControl = THtmlViewerFormControlSnapshot();
  uint64_t Node = 0;
  if (!TryGetFormControlNodeAt(APoint, FViewport.Scene().Items, Node)) return false;
  return Snapshot(Node, AControl);
}

bool THtmlViewerFormControls::TryGetFirstFormControl(const THtmlViewerFormControlKinds& AKinds,
                                                     THtmlViewerFormControlSnapshot& AControl, QPointF& APoint) const
{
  AControl = THtmlViewerFormControlSnapshot();
  APoint = QPointF();
  // Unlike the hit tests this runs forwards, to give the first match in scene order. An empty
  // AKinds accepts every kind, and disabled controls are passed over. The point returned is the
  // centre of the item's box, in the same coordinates that ActivateFormControlAtPoint takes.
  for (const THtmlPaintItem& Item : FViewport.Scene().Items) {
    if (Item.FormControlKind == hfckNone || Item.SourceNodeId == 0 || Item.VisibilityHidden) continue;
    if (!AKinds.isEmpty() && !AKinds.contains(Item.FormControlKind)) continue;
    THtmlViewerFormControlSnapshot Control;
    if (!Snapshot(Item.SourceNodeId, Control) || Control.Disabled) continue;
    AControl = Control;
    APoint = Item.Rect.center();
    return true;
  }
  return false;
}

// ---- Public API ----

bool THtmlViewerFormControls::SetFormControlValue(uint64_t ANodeId, const QString& AValue)
{
  // The setters share this pattern: when the form state refuses the change, nothing is repainted
  // and a validation bubble on show stays. When it accepts, the bubble is withdrawn, since the
  // message may no longer fit the new value.
  if (!FFormState->SetControlValue(ANodeId, AValue)) return false;
  ClearReportedFormControl();
  Repaint();
  return true;
}

bool THtmlViewerFormControls::SetFormControlCustomValidity(uint64_t ANodeId, const QString& AMessage)
{
  if (!FFormState->SetCustomValidity(ANodeId, AMessage)) return false;
  // Only emptying the message of the reported control withdraws the bubble.
  // ClearReportedFormControl repaints by itself in that case. A new message text keeps the report
  // and needs just the repaint.
  if (ANodeId == FReportedFormControlNodeId && AMessage.isEmpty()) ClearReportedFormControl();
  else Repaint();
  return true;
}

bool THtmlViewerFormControls::SelectFormControlOption(uint64_t ANodeId, int AOptionIndex, bool AToggle, bool AExtend,
                                                      bool AAdditive)
{
  if (!FFormState->SelectOption(ANodeId, AOptionIndex, AToggle, AExtend, AAdditive)) return false;
  ClearReportedFormControl();
  Repaint();
  return true;
}

bool THtmlViewerFormControls::SetFormControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles)
{
  if (!FFormState->SetControlFiles(ANodeId, AFiles)) return false;
  ClearReportedFormControl();
  Repaint();
  return true;
}

bool THtmlViewerFormControls::SetFormControlFile(uint64_t ANodeId, const QString& AFileName, const QString& AContentType,
                                                 const QByteArray& AData)
{
  if (!FFormState->SetControlFile(ANodeId, AFileName, AContentType, AData)) return false;
  ClearReportedFormControl();
  Repaint();
  return true;
}

bool THtmlViewerFormControls::TryGetScriptStartupDispatch(int AIndex, THtmlViewerDomEventResult& AResult) const
{
  AResult = THtmlViewerDomEventResult();
  return FFormState->TryGetScriptStartupDispatch(AIndex, AResult);
}

// Entry for hosts that pass keys by hand. A used key is zeroed, together with its character, so
// that the caller's later handling finds nothing left to act on.
bool THtmlViewerFormControls::DispatchFormControlKeyInput(int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift)
{
  if (!HandleFormControlKey(AKey, AKeyChar, AShift)) return false;
  AKey = 0;
  AKeyChar = QChar();
  return true;
}

// ---- Focus ----

void THtmlViewerFormControls::SetActiveFormControl(uint64_t ANodeId)
{
  // Focusing the same control again must change nothing: going on would drop the field's caret and
  // selection and commit its value too early.
  if (ANodeId == FActiveFormControlNodeId) return;
  // Leaving a text control fires its "change" when the value moved since the last commit.
  if (FActiveFormControlNodeId != 0) FFormState->CommitControlChange(FActiveFormControlNodeId);
  // The id moves only after the commit above, which still needs the old one. Clearing FFieldNodeId
  // detaches the caret and selection from the control just left. Passing 0 removes the focus
  // altogether.
  FActiveFormControlNodeId = ANodeId;
  FFieldNodeId = 0;
  FFieldDragging = false;
  FViewport.RestartCaretBlink();
}

// True only when typing would really change the control: the viewport itself is not in edit mode,
// the canvas has the focus, and the active control is an enabled, writable text kind.
// PaintFormControlCaret relies on this to decide whether a caret is drawn.
bool THtmlViewerFormControls::ActiveFormControlAcceptsText() const
{
  if (FViewport.Editable() || FActiveFormControlNodeId == 0) return false;
  const THtmlViewerCanvas* Canvas = FViewport.Canvas();
  if (!Canvas || !Canvas->hasFocus()) return false;
  THtmlViewerFormControlSnapshot Control;
  if (!Snapshot(FActiveFormControlNodeId, Control)) return false;
  return IsTextKind(Control.Kind) && !Control.Disabled && !Control.ReadOnly;
}

// Gives two answers. The return value says that a form control has the focus, so the text is not
// meant for anything else. ATaken says that the text was handed to the control. A read-only field
// or a checkbox gives true with ATaken false: the text is dropped.
bool THtmlViewerFormControls::TryInsertActiveControlText(const QString& AText, bool& ATaken)
{
  ATaken = false;
  THtmlViewerFormControlSnapshot Control;
  if (FActiveFormControlNodeId == 0 || !Snapshot(FActiveFormControlNodeId, Control)) return false;
  if (!IsTextKind(Control.Kind) || Control.Disabled || Control.ReadOnly) return true;
  // A text area takes new text at its end, while a single-line field has a caret and selection and
  // replaces the selected part.
  if (Control.Kind == hfckTextarea) FFormState->AppendControlText(Control.NodeId, AText);
  else ReplaceTextFieldSelection(AText);
  Repaint();
  ATaken = true;
  return true;
}

// ---- Pointer activation ----

bool THtmlViewerFormControls::ActivateFormControlAtPoint(const QPointF& APoint, Qt::KeyboardModifiers AShift)
{
  uint64_t Node = 0;
  THtmlViewerFormControlSnapshot Control;
  // A point off every control returns false before focus, popup or report are touched.
  if (!TryGetFormControlNodeAt(APoint, FViewport.Scene().Items, Node) || !Snapshot(Node, Control)) return false;
  ClearReportedFormControl();
  // Only another control's popup is closed here. If this control's own popup is open it is left
  // alone, because ToggleFormSelectPopup below has to see it open.
  if (FOpenSelectNodeId != 0 && FOpenSelectNodeId != Node) CloseFormSelectPopup(false);
  SetActiveFormControl(Node);
  if (IsDropDownSelect(Control)) return ToggleFormSelectPopup(Node);
  if (Control.Kind == hfckSelect) {
    const QList<THtmlPaintItem>& Items = FViewport.Scene().Items;
    const THtmlPaintItem* Item = nullptr;
    // Looks for the select's item under the point. TryGetFormControlPaintItem would give the
    // node's last item, which need not be the one clicked.
    for (qsizetype I = Items.size() - 1; I >= 0 && !Item; --I)
      if (Items[I].SourceNodeId == Node && Items[I].FormControlKind == hfckSelect && Contains(Items[I].Rect, APoint))
        Item = &Items[I];
    if (Item) {
      const float H = FormListBoxRowHeight(*Item, Control.VisibleOptionCount);
      // The rows start 2 units below the top of the box, and the scrolled-off options are added
      // back. With the box at 100, a click at 147, rows of 20 and top option 3: floor(45 / 20) =
      // 2, plus 3 gives option 5. Rounding down makes a point above the first row of an unscrolled
      // list -1 rather than 0, which the range test rejects.
      const int Index = int(std::floor((APoint.y() - Item->Rect.top() - 2) / H)) + Control.TopOptionIndex;
      const bool Command = AShift & Qt::ControlModifier;
      // Ctrl sets both the toggle and the additive argument, Shift the extend argument. A click
      // below the last option selects nothing but still counts as handled.
      if (Index >= 0 && Index < int(Control.Options.size()))
        FFormState->SelectOption(Node, Index, Command, AShift & Qt::ShiftModifier, Command);
    }
    Repaint();
    return true;
  }
  THtmlViewerFormActivation Activation = hfaNone;
  if (!FFormState->ActivateControl(Node, Activation)) return false;
  if (Activation == hfaSubmit) {
    int X = 0, Y = 0;
    // An image button submits the position of the click within its box, rounded down and not below
    // 0. With the box's left edge at 10, a click at 34.7 sends x = 24. Other submit buttons send
    // 0, 0.
    if (Control.Kind == hfckImageSubmit) {
      if (const THtmlPaintItem* Item = TryGetFormControlPaintItem(Node)) {
        X = int(std::floor(std::max(0.0, APoint.x() - Item->Rect.left())));
        Y = int(std::floor(std::max(0.0, APoint.y() - Item->Rect.top())));
      }
    }
    SubmitFormFromControl(Node, X, Y);
  } else if (Activation == hfaRequestFile) {
    RequestFormControlFile(Node);
  }
  Repaint();
  return true;
}

// ---- Keys ----

bool THtmlViewerFormControls::HandleFormControlKey(int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift)
{
  // Without an active control, or when its node is no longer found, the key is left to the caller
  // and a reported message stays.
  if (FActiveFormControlNodeId == 0) return false;
  THtmlViewerFormControlSnapshot Control;
  if (!Snapshot(FActiveFormControlNodeId, Control)) return false;
  // Withdraws the bubble on any key that reaches an active control, even one that turns out to be
  // unused.
  ClearReportedFormControl();
  if (FOpenSelectNodeId != 0 && FOpenSelectNodeId != Control.NodeId) CloseFormSelectPopup(false);
  // While the control's own popup is open the popup has the keys. Otherwise they go through the
  // closed-control map.
  const bool Result = FOpenSelectNodeId == Control.NodeId ? HandleOpenPopupKey(AKey, AKeyChar, AShift, Control)
                                                         : ApplyFormControlKey(AKey, AKeyChar, AShift, Control);
  if (Result) Repaint();
  return Result;
}

// The order of the tests matters. Select keys that may carry Ctrl come first, then the text
// field's own keys, then a general refusal of Ctrl combinations, and last the plain keys and
// characters. False means the key was not used and may be handled elsewhere.
bool THtmlViewerFormControls::ApplyFormControlKey(int AKey, QChar AKeyChar, Qt::KeyboardModifiers AShift,
                                                  const THtmlViewerFormControlSnapshot& AControl)
{
  const uint64_t Node = AControl.NodeId;
  const bool Shortcut = AShift & Qt::ControlModifier;
  const bool Shift = AShift & Qt::ShiftModifier;
  const bool Alt = AShift & Qt::AltModifier;
  const bool Select = AControl.Kind == hfckSelect;
  const bool Editable = !AControl.Disabled && !AControl.ReadOnly;
  const ushort Code = AKeyChar.unicode();
  THtmlViewerFormSelectNavigation Navigation = hfsnNext;

  // Tested before navigation, because Alt+Down would otherwise match the plain Down key and move
  // the selection instead of toggling the popup.
  if (IsDropDownSelect(AControl) && (IsEnterKey(AKey) || IsSpaceKey(AKey, AKeyChar) || (Alt && AKey == Qt::Key_Down)))
    return ToggleFormSelectPopup(Node);
  if (Select && AControl.Multiple && Shortcut && (AKey == Qt::Key_A || AKeyChar == u'a' || AKeyChar == u'A'))
    return FFormState->SelectAllOptions(Node);
  if (Select && TryNavigationOf(AKey, Navigation)) return FFormState->NavigateSelect(Node, Navigation, Shift, Shortcut);
  // Space acts on the list's active option: it toggles it in a multiple select and selects it in a
  // single one. As the drop-down case took Space above, a space never starts a type-ahead.
  if (Select && AControl.ListBox && IsSpaceKey(AKey, AKeyChar)) {
    if (AControl.Multiple) return FFormState->ToggleActiveSelectOption(Node);
    return FFormState->SelectOption(Node, AControl.ActiveOptionIndex, false, false, false);
  }
  if ((AControl.Kind == hfckText || AControl.Kind == hfckPassword) && Editable) {
    // The field handler gets copies, so the tests below still see the original key whatever it
    // does with its arguments.
    int Key = AKey;
    QChar KeyChar = AKeyChar;
    if (HandleTextFieldKey(Key, KeyChar, AShift, AControl)) return true;
  }
  if (AControl.Kind == hfckTextarea && Shortcut && AKey == Qt::Key_V && Editable) {
    // The key is used up even if the clipboard holds no text.
    PasteIntoFormControl(Node);
    return true;
  }
  // Below this line keys are taken as typed characters or plain commands. Without this stop, a
  // Ctrl combination that carries a printable character would be inserted as text.
  if (Shortcut) return false;
  if (Select && Code >= 32) return FormSelectTypeAhead(AControl, AKeyChar);
  if (AKey == Qt::Key_Tab) {
    THtmlViewerFormControlSnapshot Next;
    if (FFormState->TryGetAdjacentControl(Node, Shift, Next)) SetActiveFormControl(Next.NodeId);
    // Tab never leaves the controls.
    return true;
  }
  if (AKey == Qt::Key_Backspace) {
    FFormState->DeleteLastControlCharacter(Node);
    return IsTextKind(AControl.Kind);
  }
  // Used up without any change, so that Delete in a text control does not act on something outside
  // it.
  if (AKey == Qt::Key_Delete) return IsTextKind(AControl.Kind);
  if (IsEnterKey(AKey)) {
    switch (AControl.Kind) {
      case hfckTextarea: FFormState->AppendControlText(Node, QStringLiteral("\n")); return true;
      case hfckSubmit:
      case hfckImageSubmit: {
        THtmlViewerFormActivation Activation = hfaNone;
        if (FFormState->ActivateControl(Node, Activation) && Activation == hfaSubmit) SubmitFormFromControl(Node, 0, 0);
        return true;
      }
      case hfckText:
      // Enter in a single-line field submits the form without a button. In a text area it is text.
      case hfckPassword: SubmitFormImplicitly(Node); return true;
      case hfckFile: RequestFormControlFile(Node); return true;
      default: return false;
    }
  }
  if (IsSpaceKey(AKey, AKeyChar)) {
    switch (AControl.Kind) {
      case hfckCheckbox:
      case hfckRadio:
      case hfckSubmit:
      case hfckImageSubmit:
      case hfckFile: {
        THtmlViewerFormActivation Activation = hfaNone;
        if (FFormState->ActivateControl(Node, Activation)) {
          if (Activation == hfaSubmit) SubmitFormFromControl(Node, 0, 0);
          else if (Activation == hfaRequestFile) RequestFormControlFile(Node);
        }
        return true;
      }
      default: break;
    }
    // In a text control the space goes on to be appended as a character below. For any other kind
    // the key is unused.
    if (!IsTextKind(AControl.Kind)) return false;
  }
  if (Code >= 32 && IsTextKind(AControl.Kind)) {
    FFormState->AppendControlText(Node, QString(AKeyChar));
    return true;
  }
  return false;
}

bool THtmlViewerFormControls::PasteIntoFormControl(uint64_t ANodeId)
{
  const QClipboard* Clipboard = QGuiApplication::clipboard();
  if (!Clipboard) return false;
  const QString Text = Clipboard->text();
  if (Text.isEmpty()) return false;
  return FFormState->AppendControlText(ANodeId, Text);
}

// ---- Submission and validation ----

bool THtmlViewerFormControls::DispatchSubmit(uint64_t ASubmitterNodeId, bool ABuilt,
                                             const THtmlViewerFormSubmission& ASubmission)
{
  // A submission that could not be built is not sent. The controls in the way are reported
  // instead, starting from the same node.
  if (!ABuilt) {
    ReportInvalidForm(ASubmitterNodeId);
    return false;
  }
  ClearReportedFormControl();
  THtmlViewerDomEventResult Result;
  const bool Dispatched = FFormState->DispatchScriptEvent(QStringLiteral("submit"), ASubmission.FormNodeId, true, true, Result);
  // The host gets the submission unless a script cancelled the event. If the event was not
  // dispatched at all, there is nobody to cancel it and the host is called. The return value says
  // only that the form could be submitted, so it is true after a cancelled event too.
  if ((!Dispatched || !Result.DefaultPrevented) && OnFormSubmit) OnFormSubmit(&FViewport, ASubmission);
  return true;
}

bool THtmlViewerFormControls::SubmitFormFromControl(uint64_t ASubmitterNodeId, int AImageX, int AImageY)
{
  THtmlViewerFormSubmission Submission;
  const bool Built = FFormState->BuildSubmission(ASubmitterNodeId, QString(), Submission, AImageX, AImageY);
  return DispatchSubmit(ASubmitterNodeId, Built, Submission);
}

bool THtmlViewerFormControls::SubmitFormImplicitly(uint64_t AFieldNodeId)
{
  // Enter leaves the focus in the field, so the commit that normally comes with losing focus has
  // to be made here. It comes before the build, so that "change" listeners have run by the time
  // the values are collected.
  FFormState->CommitControlChange(AFieldNodeId);
  THtmlViewerFormSubmission Submission;
  const bool Built = FFormState->BuildImplicitSubmission(AFieldNodeId, QString(), Submission);
  return DispatchSubmit(AFieldNodeId, Built, Submission);
}

void THtmlViewerFormControls::ReportInvalidForm(uint64_t ANodeId)
{
  FReportedFormControlNodeId = 0;
  uint64_t Chosen = 0;
  // Every invalid control gets its script event and its host callback, even after one has been
  // chosen. The first that neither side suppresses gets the bubble and the focus. With A, B and C
  // invalid and A suppressed by a script, B is shown and C is still announced.
  for (const THtmlViewerFormControlSnapshot& Invalid : FFormState->GetInvalidControls(ANodeId)) {
    THtmlViewerDomEventResult Result;
    const bool Prevented =
        FFormState->DispatchScriptEvent(QStringLiteral("invalid"), Invalid.NodeId, false, true, Result) && Result.DefaultPrevented;
    // Scripts may have changed the control: the host sees it as it is now.
    THtmlViewerFormControlSnapshot Fresh;
    if (!Snapshot(Invalid.NodeId, Fresh)) Fresh = Invalid;
    bool PreventDefault = false;
    if (OnFormInvalid) OnFormInvalid(&FViewport, Fresh, PreventDefault);
    if (Chosen == 0 && !Prevented && !PreventDefault) Chosen = Invalid.NodeId;
  }
  if (Chosen != 0) {
    FReportedFormControlNodeId = Chosen;
    SetActiveFormControl(Chosen);
    THtmlViewerFormControlSnapshot Control;
    QRectF Bounds;
    const THtmlPaintItem* Item = TryGetFormControlPaintItem(Chosen);
    // The control is looked up again because the events above may have altered it. Without a
    // message or a painted box there is no bubble, so there is nothing to scroll to.
    if (Item && Snapshot(Chosen, Control) && FormValidationBubbleBounds(Chosen, Control.ValidationMessage, Bounds)) {
      const float Top = FViewport.ScrollPositionY();
      const float Height = FViewport.ViewportControlHeight();
      // Scrolls only when the bubble is not wholly in view. With the view at 500 and 300 high, a
      // bubble from 780 to 820 ends below 800, so the view moves to the control's top less the
      // margin, and never above 0.
      if (Bounds.top() < Top || Bounds.bottom() > Top + Height)
        FViewport.SetScrollPositionY(std::max(0.0f, float(Item->Rect.top()) - kFormInvalidScrollMargin));
    }
  }
  Repaint();
}

void THtmlViewerFormControls::ClearReportedFormControl()
{
  // Called on nearly every input path, so it returns without a repaint when nothing is reported.
  if (FReportedFormControlNodeId == 0) return;
  FReportedFormControlNodeId = 0;
  Repaint();
}

bool THtmlViewerFormControls::FormValidationBubbleBounds(uint64_t ANodeId, const QString& AMessage, QRectF& ABounds) const
{
  ABounds = QRectF();
  if (ANodeId == 0 || AMessage.isEmpty()) return false;
  const THtmlPaintItem* Item = TryGetFormControlPaintItem(ANodeId);
  if (!Item) return false;
  const THtmlViewerCanvas* Canvas = FViewport.Canvas();
  // A height of -1 is passed when there is no canvas to measure.
  return ::FormValidationBubbleBounds(Item->Rect, AMessage, FViewport.DocumentViewportWidth(),
                                      Canvas ? float(Canvas->height()) : -1.0f, ABounds);
}

bool THtmlViewerFormControls::TryGetFormValidationMessage(THtmlViewerFormControlSnapshot& AControl, QRectF& ABounds) const
{
  AControl = THtmlViewerFormControlSnapshot();
  ABounds = QRectF();
  THtmlViewerFormControlSnapshot Control;
  if (FReportedFormControlNodeId == 0 || !Snapshot(FReportedFormControlNodeId, Control)) return false;
  // Validity is read afresh at each call, so the bubble disappears once the control becomes valid,
  // even if its id is still held as reported.
  if (Control.Valid || Control.ValidationMessage.isEmpty()) return false;
  QRectF Bounds;
  if (!FormValidationBubbleBounds(Control.NodeId, Control.ValidationMessage, Bounds)) return false;
  AControl = Control;
  ABounds = Bounds;
  return true;
}

// This only asks the host. The chosen files come in separately, through SetFormControlFiles or
// SetFormControlFile. Without a handler, or for a disabled control, the request does nothing.
void THtmlViewerFormControls::RequestFormControlFile(uint64_t ANodeId)
{
  if (!OnFormFileRequest) return;
  THtmlViewerFormControlSnapshot Control;
  if (!Snapshot(ANodeId, Control) || Control.Kind != hfckFile || Control.Disabled) return;
  OnFormFileRequest(&FViewport, Control);
}

// ---- Painting ----

void THtmlViewerFormControls::PaintFormControlItem(QPainter* ACanvas, const THtmlPaintItem& AItem)
{
  THtmlViewerFormControlSnapshot Control;
  if (!ACanvas || !Snapshot(AItem.SourceNodeId, Control)) return;
  THtmlViewerFormPaintState State = PaintState();
  ::PaintFormControlItem(ACanvas, AItem, Control, State);
  // The scroll offset left in the state after painting is kept for the next paint and for pointer
  // handling, but only while it belongs to the field being edited.
  if (State.FieldNodeId == FFieldNodeId) FFieldScroll = State.FieldScroll;
}

void THtmlViewerFormControls::PaintFormControlCaret(QPainter* ACanvas)
{
  // The caret is drawn only in the visible phase of its blink, and only if typing would go into
  // the control.
  if (!ACanvas || !FViewport.CaretVisible() || !ActiveFormControlAcceptsText()) return;
  THtmlViewerFormControlSnapshot Control;
  const THtmlPaintItem* Item = TryGetFormControlPaintItem(FActiveFormControlNodeId);
  if (!Item || !Snapshot(FActiveFormControlNodeId, Control)) return;
  ::PaintFormControlCaret(ACanvas, *Item, Control, PaintState());
}

void THtmlViewerFormControls::PaintFormValidationBubble(QPainter* ACanvas)
{
  THtmlViewerFormControlSnapshot Control;
  QRectF Bounds;
  if (ACanvas && TryGetFormValidationMessage(Control, Bounds)) ::PaintFormValidationBubble(ACanvas, Bounds, Control.ValidationMessage);
}

void THtmlViewerFormControls::PaintFormSelectPopup(QPainter* ACanvas, const QSizeF& ASize)
{
  THtmlViewerFormControlSnapshot Control;
  // The control is read afresh, while the scroll position and row count are those kept for the
  // open popup.
  if (!ACanvas || FOpenSelectNodeId == 0 || !Snapshot(FOpenSelectNodeId, Control)) return;
  ::PaintFormSelectPopup(ACanvas, ASize, Control, FOpenSelectTopOptionIndex, FOpenSelectVisibleOptionCount);
}

// ---- Canvas events ----

bool THtmlViewerFormControls::eventFilter(QObject* AObject, QEvent* AEvent)
{
  // A taken event is accepted, so that nothing further acts on it.
  if (FilterCanvasEvent(AObject, AEvent)) {
    AEvent->accept();
    return true;
  }
  return QObject::eventFilter(AObject, AEvent);
}

// Returns true when a control has used the event, which keeps it from the canvas. A "break" leads
// to false and lets the canvas handle it. While the document skeleton is shown no event is taken,
// whatever the scene holds.
bool THtmlViewerFormControls::FilterCanvasEvent(QObject* AObject, QEvent* AEvent)
{
  THtmlViewerCanvas* Canvas = FViewport.Canvas();
  if (AObject != Canvas || !Canvas || FViewport.DocumentSkeletonShown()) return false;
  switch (AEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* Mouse = static_cast<QMouseEvent*>(AEvent);
      if (Mouse->button() != Qt::LeftButton) break;
      FFieldDragging = false;
      const QPointF P = Mouse->position();
      uint64_t Node = 0;
      // A press beside the controls removes their focus, which commits a pending change, and
      // closes an open popup. The event itself goes on to the canvas.
      if (!TryGetFormControlNodeAt(P, FViewport.Scene().Items, Node)) {
        FPressOnControl = false;
        SetActiveFormControl(0);
        if (FOpenSelectNodeId != 0) CloseFormSelectPopup(false);
        break;
      }
      Canvas->setFocus(Qt::MouseFocusReason);
      SetActiveFormControl(Node);
      // The press sets focus and, in a text field, the caret. Activation waits for the release, so
      // the pressed node is remembered for comparison.
      TextFieldMouseDown(P, Mouse->modifiers(), AEvent->type() == QEvent::MouseButtonDblClick);
      FPressOnControl = true;
      FPressedControlNodeId = Node;
      return true;
    }
    case QEvent::MouseMove: {
      auto* Mouse = static_cast<QMouseEvent*>(AEvent);
      if (FFieldDragging && (Mouse->buttons() & Qt::LeftButton)) {
        TextFieldMouseMove(Mouse->position());
        return true;
      }
      // A drag that began on a control is kept from the canvas, even after the pointer has left
      // the control.
      if (FPressOnControl && (Mouse->buttons() & Qt::LeftButton)) return true;
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* Mouse = static_cast<QMouseEvent*>(AEvent);
      if (Mouse->button() != Qt::LeftButton) break;
      FFieldDragging = false;
      if (!FPressOnControl) break;
      FPressOnControl = false;
      uint64_t Node = 0;
      // Activates only if the button is let go over the control it was pressed on, so sliding off
      // cancels the click. The release is used up either way, because its press was.
      if (TryGetFormControlNodeAt(Mouse->position(), FViewport.Scene().Items, Node) && Node == FPressedControlNodeId)
        ActivateFormControlAtPoint(Mouse->position(), Mouse->modifiers());
      return true;
    }
    case QEvent::ShortcutOverride: {
      // The editing keys of a focused text control are its own, not the window's shortcuts.
      auto* KeyEvent = static_cast<QKeyEvent*>(AEvent);
      const int Key = KeyEvent->key();
      const bool Clipboard = (KeyEvent->modifiers() & Qt::ControlModifier) &&
                             (Key == Qt::Key_A || Key == Qt::Key_C || Key == Qt::Key_X || Key == Qt::Key_V);
      THtmlViewerFormControlSnapshot Control;
      // Accepting this event makes Qt deliver the combination as an ordinary key press, which the
      // KeyPress case then handles.
      if (Clipboard && Snapshot(FActiveFormControlNodeId, Control) && IsTextKind(Control.Kind)) return true;
      break;
    }
    case QEvent::KeyPress: {
      if (FActiveFormControlNodeId == 0) break;
      auto* KeyEvent = static_cast<QKeyEvent*>(AEvent);
      int Key = KeyEvent->key();
      Qt::KeyboardModifiers Shift = KeyEvent->modifiers();
      // Qt reports Shift+Tab as a key of its own. It is turned back into Tab with Shift, the form
      // in which the key map expects a backward step.
      if (Key == Qt::Key_Backtab) {
        Key = Qt::Key_Tab;
        Shift |= Qt::ShiftModifier;
      }
      const QString Text = KeyEvent->text();
      // Text of more than one code unit (a character outside the BMP, a composed sequence) is
      // committed text: it replaces the field's selection or is appended to a text area.
      if (Text.size() > 1 && !(Shift & Qt::ControlModifier) && Text.front().unicode() >= 32) {
        THtmlViewerFormControlSnapshot Control;
        if (TryGetEditedTextField(Control)) {
          ClearReportedFormControl();
          ReplaceTextFieldSelection(Text);
          // This path bypasses the field's key handler, so the scroll has to follow the caret
          // here. It needs a new snapshot, because Control still holds the text from before the
          // insertion.
          if (const THtmlPaintItem* Item = TryGetFormControlPaintItem(Control.NodeId)) {
            THtmlViewerFormControlSnapshot Fresh;
            if (Snapshot(Control.NodeId, Fresh)) UpdateTextFieldScroll(*Item, Fresh.DisplayText, FFieldCaret, FFieldScroll);
          }
          FViewport.RestartCaretBlink();
          Repaint();
          return true;
        }
        if (Snapshot(FActiveFormControlNodeId, Control) && Control.Kind == hfckTextarea) {
          ClearReportedFormControl();
          FFormState->AppendControlText(Control.NodeId, Text);
          Repaint();
          return true;
        }
      }
      // One code unit at most is passed on. A key without text, such as an arrow, gives a null
      // character, which fails every test for printable input.
      QChar KeyChar = Text.isEmpty() ? QChar() : Text.front();
      if (HandleFormControlKey(Key, KeyChar, Shift)) {
        FViewport.RestartCaretBlink();
        return true;
      }
      break;
    }
    default: break;
  }
  return false;
}
