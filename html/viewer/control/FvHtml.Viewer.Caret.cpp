// The editable viewport's text commands: the edit-action dispatch to the host, typing, paragraph
// and line breaks, tabs, inline formats, undo and redo, caret movement and scrolling, deleting
// (characters, words, selections) and paste, and the canvas keys that reach them.
#include "html/viewer/control/FvHtml.Viewer.Caret.h"

#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Composition.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

// Expects a viewport that is not null; the result is null when its parent is not a viewer.
THtmlViewer* OwningViewer(const THtmlViewerViewport* AViewport)
{
  return dynamic_cast<THtmlViewer*>(AViewport->parentWidget());
}

// Compares positions only: a default range, with both ends zero, counts as empty too.
bool RangeIsEmpty(const THtmlTextSourceRange& R)
{
  return R.StartNodeId == R.EndNodeId && R.StartTextOffset == R.EndTextOffset;
}

}  // namespace

int HtmlViewerResizedSidePx(double ASide)
{
  // The test below is written as a negation so that a NaN also ends as 1. Examples: 0.4 gives 1,
  // 2.5 gives 2, 3.5 gives 4 and 40000 gives 32767.
  const double R = FvRoundHalfEven(ASide);
  if (!(R >= 1)) return 1;
  return R > 32767 ? 32767 : int(R);
}

bool THtmlViewerViewport::ActivateTextInput()
{
  EnsureCanvas();
  if (!FEditable || !FCanvas) return false;
  FCanvas->setFocus(Qt::OtherFocusReason);
  return true;
}

// The key and character are zeroed only when the key was handled, which tells the caller that
// nothing is left to process. On false both keep their values.
bool THtmlViewerViewport::DispatchTextInput(int& AKey, char16_t& AKeyChar, Qt::KeyboardModifiers AShift)
{
  EnsureCanvas();
  if (!FEditable || !FCanvas) return false;
  const QString Text = AKeyChar ? QString(QChar(AKeyChar)) : QString();
  if (!HandleEditingKey(AKey, AShift, Text)) return false;
  AKey = 0;
  AKeyChar = 0;
  return true;
}

bool THtmlViewerViewport::HandleEditingKey(int AKey, Qt::KeyboardModifiers AModifiers, const QString& AText)
{
  if (!FEditable) return false;
  const bool Ctrl = AModifiers & Qt::ControlModifier;
  // Meta counts as Alt here, so neither nudges an object nor reaches the Ctrl shortcuts below.
  const bool Alt = AModifiers & (Qt::AltModifier | Qt::MetaModifier);
  const bool Shift = AModifiers & Qt::ShiftModifier;
  if (!Ctrl && !Alt) {
    // Arrows nudge a selected object before they move the caret.
    const float Step = Shift ? 10.0f : 1.0f;
    float Dx = 0, Dy = 0;
    if (AKey == Qt::Key_Left) Dx = -Step;
    else if (AKey == Qt::Key_Right) Dx = Step;
    else if (AKey == Qt::Key_Up) Dy = -Step;
    else if (AKey == Qt::Key_Down) Dy = Step;
    // When no object takes the nudge, the same arrow key falls through to the caret movement
    // below.
    if ((Dx != 0 || Dy != 0) && TryNudgeSelectedImage(Dx, Dy)) return true;
  }
  switch (AKey) {
    case Qt::Key_Left: return MoveCaret(Ctrl ? hcmWordLeft : hcmCharacterLeft, Shift);
    case Qt::Key_Right: return MoveCaret(Ctrl ? hcmWordRight : hcmCharacterRight, Shift);
    case Qt::Key_Home: return MoveCaret(Ctrl ? hcmDocumentStart : hcmLineStart, Shift);
    case Qt::Key_End: return MoveCaret(Ctrl ? hcmDocumentEnd : hcmLineEnd, Shift);
    case Qt::Key_Up: return MoveCaret(hcmLineUp, Shift);
    case Qt::Key_Down: return MoveCaret(hcmLineDown, Shift);
    case Qt::Key_PageUp: return MoveCaret(hcmPageUp, Shift);
    case Qt::Key_PageDown: return MoveCaret(hcmPageDown, Shift);
    case Qt::Key_Backspace: return Ctrl ? DeleteWord(true) : DeleteBackwardOrForward(true);
    case Qt::Key_Delete: return Ctrl ? DeleteWord(false) : DeleteBackwardOrForward(false);
    case Qt::Key_Return:
    case Qt::Key_Enter: return InsertParagraphOrLineBreak(Shift);
    case Qt::Key_Tab: return InsertTab(Shift);
    // Qt reports Shift+Tab as its own key, so this one goes backward whatever the modifiers say.
    case Qt::Key_Backtab: return InsertTab(true);
    default: break;
  }
  if (Ctrl && !Alt) {
    switch (AKey) {
      case Qt::Key_Z: return UndoOrRedo(Shift ? heaRedo : heaUndo);
      case Qt::Key_Y: return UndoOrRedo(heaRedo);
      case Qt::Key_B: return ToggleInlineFormat(heaToggleBold);
      case Qt::Key_I: return ToggleInlineFormat(heaToggleItalic);
      case Qt::Key_U: return ToggleInlineFormat(heaToggleUnderline);
      case Qt::Key_V: return PasteFromClipboard();
      default: return false;
    }
  }
  // Ctrl with Alt is let through because AltGr arrives that way on some keyboards, and its text,
  // such as an at sign, is real typing. Ctrl without Alt never types.
  if (AText.isEmpty() || (Ctrl && !(AModifiers & Qt::AltModifier))) return false;
  // Control characters are keys, not text.
  for (const QChar C : AText)
    if (C.unicode() < 0x20 || C.unicode() == 0x7F) return false;
  if (!FCanvas || !FCanvas->TextInput()) return InsertText(AText);
  bool Handled = false;
  // The call stands left of the OR so that every character is passed on even after an earlier one
  // was handled. The result is true when at least one was taken.
  for (const QChar C : AText) Handled = FCanvas->TextInput()->InsertTypedChar(C.unicode()) || Handled;
  return Handled;
}

bool THtmlViewerViewport::RaiseEditAction(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
                                          const QString& AReplacement)
{
  THtmlViewer* Viewer = OwningViewer(this);
  if (!FEditable || !(OnEditCommand || OnTextEdit || Viewer)) return false;
  // Stays false until the host sets it, so an action nobody answers counts as refused. Without a
  // viewer, OnEditCommand takes precedence over OnTextEdit, which is asked for heaReplaceText
  // only: with OnTextEdit alone an undo returns false.
  bool Accepted = false;
  // An owning viewer decides (its overridable hook raises the events with it as sender).
  if (Viewer) Viewer->DoEditCommand(AAction, ARange, AReplacement, Accepted);
  else if (OnEditCommand) OnEditCommand(this, AAction, ARange, AReplacement, Accepted);
  else if (AAction == heaReplaceText && OnTextEdit) OnTextEdit(this, ARange, AReplacement, Accepted);
  return Accepted;
}

bool THtmlViewerViewport::InsertText(const QString& AText)
{
  // An active form control takes the text through its own editing, never the document.
  bool Taken = false;
  // Tested before FEditable, so a form control in a read-only document can still take the text.
  if (FFormControls && FFormControls->TryInsertActiveControlText(AText, Taken)) return Taken;
  if (!FEditable) return false;
  EnsureSelectionTokens();
  THtmlTextSourceRange Range;
  // A selection that has no position in the source raises nothing; the host could not tell where
  // to put the text.
  if (!TryGetSelectionSourceRange(Range)) return false;
  return RaiseEditAction(heaReplaceText, Range, AText);
}

bool THtmlViewerViewport::InsertParagraphOrLineBreak(bool ALineBreak)
{
  if (!FEditable) return false;
  EnsureSelectionTokens();
  THtmlTextSourceRange Range;
  if (!TryGetSelectionSourceRange(Range)) return false;
  return RaiseEditAction(ALineBreak ? heaInsertLineBreak : heaInsertParagraph, Range, QString());
}

bool THtmlViewerViewport::InsertTab(bool ABackward)
{
  if (!FEditable) return false;
  EnsureSelectionTokens();
  THtmlTextSourceRange Range;
  if (!TryGetSelectionSourceRange(Range)) return false;
  return RaiseEditAction(ABackward ? heaTabBackward : heaTabForward, Range, QString());
}

bool THtmlViewerViewport::UndoOrRedo(THtmlViewerEditAction AAction)
{
  if (!FEditable || (AAction != heaUndo && AAction != heaRedo)) return false;
  // Undo and redo concern no position, so the host receives a default range and no text.
  return RaiseEditAction(AAction, THtmlTextSourceRange{}, QString());
}

bool THtmlViewerViewport::ToggleInlineFormat(THtmlViewerEditAction AAction)
{
  // Relies on the enum keeping the four toggle actions next to each other, from bold to
  // strike-through; a new inline format has to go between these two.
  if (!FEditable || AAction < heaToggleBold || AAction > heaToggleStrikeThrough) return false;
  EnsureSelectionTokens();
  THtmlTextSourceRange Range;
  if (!TryGetSelectionSourceRange(Range)) return false;
  return RaiseEditAction(AAction, Range, QString());
}

bool THtmlViewerViewport::MoveCaret(int AMovement, bool AExtend)
{
  // The range test comes before the cast to THtmlCaretMovement further down, which would accept
  // any number.
  if (!FEditable || AMovement < 0 || AMovement >= kHtmlViewerCaretMovementCount) return false;
  EnsureSelectionTokens();
  if (!IsSelectionValid(FSelectionState.Selection, qsizetype(FSelectionState.Tokens.size()))) return false;
  FSelectionState.SelectedObjectNodeId = 0;
  // True even though the caret stayed where it was, for example with Left at the start of the
  // text: the key is used up and does not go on to scroll the page.
  if (!MoveSelection(THtmlCaretMovement(AMovement), AExtend)) return true;
  // A vertical move can land on a list marker, text without a source position where nothing
  // can be typed: the caret goes on to the start of the item's text on that line.
  const bool Vertical = AMovement >= hcmLineUp && AMovement <= hcmPageDown;
  const THtmlSelectableTextTokens& T = FSelectionState.Tokens;
  THtmlTextSelection& S = FSelectionState.Selection;
  const int32_t A = S.Active.TokenIndex;
  // The token after this one is read below, so the last token is left out; objects also stay put,
  // as the caret may stand on them.
  if (Vertical && A >= 0 && size_t(A) + 1 < T.size() && T[size_t(A)].SourceNodeId == 0 && !T[size_t(A)].IsObject) {
    const THtmlSelectableTextToken& Next = T[size_t(A) + 1];
    // Tops at most 0.5 apart count as the same line. A next token further down belongs to another
    // line, and the caret then stays on the marker.
    if (Next.SourceNodeId != 0 && std::abs(Next.Rect.top() - T[size_t(A)].Rect.top()) <= 0.5) {
      S.Active = THtmlTextSelectionPoint{A + 1, 0};
      // Without extending, the anchor follows so that the selection stays collapsed.
      if (!AExtend) S.Anchor = S.Active;
      // The selection was changed here directly, after MoveSelection had finished, so the
      // follow-up work is needed for the new position.
      AfterSelectionChange();
    }
  }
  ScrollCaretIntoView();
  return true;
}

void THtmlViewerViewport::ScrollCaretIntoView()
{
  const float H = float(viewport()->height());
  QRectF Caret;
  if (!(H > 0) || !TryGetCaretRect(FSelectionState.Tokens, FSelectionState.Selection, Caret)) return;
  // Scroll positions count from the canvas's top padding; the caret is in canvas coordinates.
  const float Pad = float(FContentPadding.top());
  const float Y = ScrollPositionY() - Pad;
  // Keeps 4 px between the caret and the edge. With padding 8, height 300 and scroll position 100,
  // Y is 92; a caret bottom at 416 lies below 388, so New becomes 120 and the position is set to
  // 128.
  float New = Y;
  if (Y + 4 > Caret.top()) New = float(Caret.top()) - 4;
  else if (Caret.bottom() > Y + H - 4) New = float(Caret.bottom()) - H + 4;
  // The limit applies to the scroll position, padding included, and not to the canvas coordinate:
  // with padding 8, New may go down to -8.
  New = std::max(0.0f, New + Pad) - Pad;
  if (std::abs(New - Y) > 0.5f) SetScrollPositionY(New + Pad);
}

bool THtmlViewerViewport::DeleteBackwardOrForward(bool ABackward)
{
  if (!FEditable) return false;
  EnsureSelectionTokens();
  const THtmlTextSelection& S = FSelectionState.Selection;
  THtmlTextSourceRange Range;
  // A visible selection without any source range is still reported, as the fallback action with a
  // default range, so that the host can decide. A bare caret in such a place has nothing to
  // delete.
  if (!TryGetSelectionSourceRange(Range)) {
    if (IsSelectionValid(S, qsizetype(FSelectionState.Tokens.size())) && !IsSelectionCollapsed(S))
      return RaiseEditAction(heaDeleteSelectionFallback, THtmlTextSourceRange{}, QString());
    return false;
  }
  // For a bare caret the host receives only the position and the direction, and works out itself
  // what to remove.
  if (IsSelectionCollapsed(S)) return RaiseEditAction(ABackward ? heaDeleteBackward : heaDeleteForward, Range, QString());
  // Replacing with an empty string is the deletion. The fallback below is for a selection that
  // covers something on screen while both its source ends coincide.
  if (!RangeIsEmpty(Range)) return RaiseEditAction(heaReplaceText, Range, QString());
  return RaiseEditAction(heaDeleteSelectionFallback, Range, QString());
}

bool THtmlViewerViewport::DeleteWord(bool ABackward)
{
  if (!FEditable) return false;
  EnsureSelectionTokens();
  const THtmlSelectableTextTokens& T = FSelectionState.Tokens;
  // A copy: the word is measured into Extended, and the viewport's own selection is not moved by a
  // deletion the host may refuse.
  const THtmlTextSelection S = FSelectionState.Selection;
  if (!IsSelectionValid(S, qsizetype(T.size()))) return false;
  if (!IsSelectionCollapsed(S)) return DeleteBackwardOrForward(ABackward);
  // Backward deletes towards the start of the text in both directions of writing.
  const bool Rtl = T[size_t(S.Active.TokenIndex)].Direction == mtdRtl;
  THtmlTextSelection Extended;
  THtmlTextSourceRange Range;
  // The comparison chooses left for backward in left-to-right text and for forward in
  // right-to-left text, and right for the other two. Backspace in right-to-left text gives true
  // against true, hence a word to the right.
  if (MoveTextSelection(T, S, ABackward != Rtl ? hcmWordLeft : hcmWordRight, true, -1, 0, Extended) &&
      TrySelectionToSourceRange(T, Extended, Range))
    return RaiseEditAction(heaReplaceText, Range, QString());
  // Nothing to delete still counts as handled, so Ctrl+Backspace at the start of the text is used
  // up here.
  return true;
}

bool THtmlViewerViewport::PasteFromClipboard()
{
  // The viewer is asked before the editable test and may take the paste whole; otherwise only the
  // clipboard's plain text is inserted, in one piece.
  if (THtmlViewer* Viewer = OwningViewer(this)) {
    bool Handled = false;
    Viewer->DoPasteFromClipboard(Handled);
    if (Handled) return true;
  }
  if (!FEditable) return false;
  const QClipboard* Clipboard = QGuiApplication::clipboard();
  const QString Text = Clipboard ? Clipboard->text() : QString();
  if (Text.isEmpty()) return false;
  return InsertText(Text);
}

void THtmlViewerViewport::SetTextSelection(const THtmlTextSelection& ASelection)
{
  THtmlViewerSelectionState& S = FSelectionState;
  S.Selection = ASelection;
  S.Active = false;
  // The remembered horizontal goal belongs to the former caret position; if it were kept, the next
  // vertical move would aim at the old column.
  S.NavigationGoalXValid = false;
  S.SelectedObjectNodeId = 0;
  ResetImageResizeState();
  // Comes last, when the selection, the object state and the resize state already agree with each
  // other.
  AfterSelectionChange();
}
