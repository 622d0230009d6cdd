// The drop-down popup of selects (its state, row window, placement, keys while open, picking
// and closing) and the type-ahead of every select.
#include "html/dom/FvHtml.Text.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// ---- The popup surface ----

THtmlViewerSelectPopupSurface::THtmlViewerSelectPopupSurface(THtmlViewerFormControls* AOwner, QWidget* AParent)
    : QWidget(AParent, Qt::Popup | Qt::FramelessWindowHint), FOwner(AOwner)
{
  // Keys go to the widget with the focus, so the surface must be able to take it for keyPressEvent
  // to drive the popup.
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void THtmlViewerSelectPopupSurface::CloseQuietly()
{
  if (!isVisible()) return;
  // hide() runs hideEvent before it returns, and the flag tells it that the owner itself is
  // closing the popup. Without it the owner would be called back through FormSelectPopupClosed. It
  // is dropped right after, so that a later hide by Qt is reported again.
  FClosingQuietly = true;
  hide();
  FClosingQuietly = false;
}

void THtmlViewerSelectPopupSurface::paintEvent(QPaintEvent*)
{
  QPainter Painter(this);
  Painter.setRenderHint(QPainter::Antialiasing, true);
  Painter.setRenderHint(QPainter::TextAntialiasing, true);
  // The surface keeps no options of its own; the owner draws them from the form state at the
  // widget's current size.
  FOwner->PaintFormSelectPopup(&Painter, QSizeF(width(), height()));
}

void THtmlViewerSelectPopupSurface::keyPressEvent(QKeyEvent* AEvent)
{
  int Key = AEvent->key();
  Qt::KeyboardModifiers Shift = AEvent->modifiers();
  // Qt reports Shift+Tab as Backtab, while HandleOpenPopupKey tests for Tab and reads the
  // direction from Shift.
  if (Key == Qt::Key_Backtab) {
    Key = Qt::Key_Tab;
    Shift |= Qt::ShiftModifier;
  }
  // Keys without text, such as the arrows, give a null character; its code 0 is below 32, so it
  // cannot enter the type-ahead.
  QChar KeyChar = AEvent->text().isEmpty() ? QChar() : AEvent->text().front();
  if (FOwner->HandleFormControlKey(Key, KeyChar, Shift)) {
    AEvent->accept();
    return;
  }
  QWidget::keyPressEvent(AEvent);
}

void THtmlViewerSelectPopupSurface::mousePressEvent(QMouseEvent* AEvent)
{
  if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint())) {
    FOwner->FormSelectPopupMouseDown(AEvent->position());
    AEvent->accept();
    return;
  }
  // A press outside closes the popup (Qt::Popup hides itself).
  QWidget::mousePressEvent(AEvent);
}

void THtmlViewerSelectPopupSurface::hideEvent(QHideEvent* AEvent)
{
  QWidget::hideEvent(AEvent);
  // A hide the owner did not start, such as after a press outside, still has to reset the owner's
  // popup state.
  if (!FClosingQuietly) FOwner->FormSelectPopupClosed();
}

// ---- Popup state ----

bool THtmlViewerFormControls::IsFormSelectPopupOpen(uint64_t ANodeId) const
{
  // Node id 0 stands for no popup in the state and for any popup in the argument. With select 7
  // open, 0 and 7 give true and 9 gives false.
  return FOpenSelectNodeId != 0 && (ANodeId == 0 || ANodeId == FOpenSelectNodeId);
}

bool THtmlViewerFormControls::ActivateOpenFormSelectOption(int AOptionIndex)
{
  if (FOpenSelectNodeId == 0) return false;
  // A refused option leaves the popup open and the state as it was.
  if (!FFormState->SelectOption(FOpenSelectNodeId, AOptionIndex, false, false, false)) return false;
  CloseFormSelectPopup(true);
  return true;
}

// Opens the popup of a select, or closes it when it is already open. False means that the node has
// no drop-down to open: it is not a select, is shown as a list box, is disabled or has no options.
bool THtmlViewerFormControls::ToggleFormSelectPopup(uint64_t ANodeId)
{
  THtmlViewerFormControlSnapshot Control;
  if (!Snapshot(ANodeId, Control) || Control.Kind != hfckSelect || Control.ListBox || Control.Disabled ||
      Control.Options.empty())
    return false;
  if (FOpenSelectNodeId == ANodeId) {
    CloseFormSelectPopup(true);
    return true;
  }
  // The focus is not given back to the canvas here, since the new popup is about to take it.
  if (FOpenSelectNodeId != 0) CloseFormSelectPopup(false);
  // Set before the helpers below, which find their select through this id and not through an
  // argument.
  FOpenSelectNodeId = ANodeId;
  FOpenSelectTopOptionIndex = 0;
  const int Count = int(Control.Options.size());
  FOpenSelectVisibleOptionCount = std::min(Count, kFormPopupMaxRows);
  const int Active = Control.ActiveOptionIndex;
  // The popup opens with the highlight on an option that can be picked: a missing or disabled
  // active option gives way to the first enabled one. If every option is disabled, the highlight
  // stays where it was.
  if (Active < 0 || Active >= Count || Control.Options[size_t(Active)].Disabled) {
    for (int I = 0; I < Count; ++I)
      if (!Control.Options[size_t(I)].Disabled) {
        FFormState->MoveSelectActiveOption(ANodeId, I);
        break;
      }
  }
  // The row window comes before the placement, because the popup's size is worked out from the top
  // row and the row count. Both take a new snapshot and so see a highlight moved just above.
  UpdateFormSelectPopupWindow();
  PlaceFormSelectPopup();
  THtmlViewerCanvas* Canvas = FViewport.Canvas();
  // Only a canvas on a shown window gets a popup window; the state is kept either way.
  if (Canvas && Canvas->window() && Canvas->window()->isVisible() && FSelectPopupSurface) {
    FSelectPopupSurface->show();
    FSelectPopupSurface->setFocus(Qt::PopupFocusReason);
  }
  Repaint();
  return true;
}

// Scrolls by the least that brings the highlight into view. With 8 visible rows and top row 0, a
// highlight on option 10 gives 10 - 8 + 1 = 3, so rows 3 to 10 show.
void THtmlViewerFormControls::UpdateFormSelectPopupWindow()
{
  THtmlViewerFormControlSnapshot Control;
  if (!Snapshot(FOpenSelectNodeId, Control)) return;
  const int OptionCount = int(Control.Options.size());
  const int Count = std::min(OptionCount, kFormPopupMaxRows);
  FOpenSelectVisibleOptionCount = Count;
  if (Count <= 0) {
    FOpenSelectTopOptionIndex = 0;
    return;
  }
  const int Active = Control.ActiveOptionIndex;
  int Top = FOpenSelectTopOptionIndex;
  if (Active >= 0) {
    if (Active < Top) Top = Active;
    else if (Active >= Top + Count) Top = Active - Count + 1;
  }
  // Keeps the last page full: 20 options in 8 rows give a top row of at most 12.
  FOpenSelectTopOptionIndex = std::clamp(Top, 0, std::max(0, OptionCount - Count));
}

void THtmlViewerFormControls::PlaceFormSelectPopup()
{
  THtmlViewerFormControlSnapshot Control;
  const THtmlPaintItem* Item = TryGetFormControlPaintItem(FOpenSelectNodeId);
  THtmlViewerCanvas* Canvas = FViewport.Canvas();
  if (!Item || !Canvas || !Snapshot(FOpenSelectNodeId, Control)) return;
  const QSizeF Size =
      FormSelectPopupSize(float(Item->Rect.width()), Control, FOpenSelectTopOptionIndex, FOpenSelectVisibleOptionCount);
  // Created at the first placement and used again for later popups, so other code has to expect
  // null until then.
  if (!FSelectPopupSurface) FSelectPopupSurface = std::make_unique<THtmlViewerSelectPopupSurface>(this, Canvas);
  // Rounded up, so that a fractional size does not cut off the last pixel row or column.
  FSelectPopupSurface->resize(int(std::ceil(Size.width())), int(std::ceil(Size.height())));
  // Below the select's rectangle, left edges aligned.
  const QPoint Below(int(std::lround(Item->Rect.left())), int(std::lround(Item->Rect.bottom())));
  // The item's rectangle is in canvas coordinates, while a popup is a window of its own and is
  // moved in screen coordinates.
  FSelectPopupSurface->move(Canvas->mapToGlobal(Below));
  FSelectPopupSurface->update();
}

// Forgets the open select and the typed letters together, so a search does not carry over into the
// next popup. Hiding the surface and repainting are left to the callers.
void THtmlViewerFormControls::ResetPopupState()
{
  FOpenSelectNodeId = 0;
  FOpenSelectTopOptionIndex = 0;
  FOpenSelectVisibleOptionCount = 0;
  FSelectTypeAheadNodeId = 0;
  FSelectTypeAheadText.clear();
  FSelectTypeAheadTicks = 0;
  FSelectTypeAheadHasTicks = false;
}

void THtmlViewerFormControls::CloseFormSelectPopup(bool ARestoreFocus)
{
  THtmlViewerFormControlSnapshot Control;
  // Needs the id of the open select, so it runs before the reset. After a pick SelectOption has
  // already changed the selection and the highlight lands on the new option; after Escape it
  // returns to the old one.
  if (Snapshot(FOpenSelectNodeId, Control)) {
    // The highlight goes back to the selection.
    for (const THtmlViewerFormOptionSnapshot& Option : Control.Options)
      if (Option.Selected && !Option.Disabled) {
        FFormState->MoveSelectActiveOption(Control.NodeId, Option.Index);
        break;
      }
  }
  // The state is cleared before the surface is hidden, so code that runs during the hide finds no
  // open popup.
  ResetPopupState();
  if (FSelectPopupSurface) FSelectPopupSurface->CloseQuietly();
  THtmlViewerCanvas* Canvas = FViewport.Canvas();
  if (ARestoreFocus && Canvas && Canvas->window() && Canvas->window()->isVisible()) Canvas->setFocus(Qt::PopupFocusReason);
  Repaint();
}

// The counterpart of CloseFormSelectPopup for a popup that Qt has hidden. The surface is already
// gone from the screen, so this brings only the state and the canvas up to date and leaves the
// focus alone.
void THtmlViewerFormControls::FormSelectPopupClosed()
{
  THtmlViewerFormControlSnapshot Control;
  if (Snapshot(FOpenSelectNodeId, Control)) {
    for (const THtmlViewerFormOptionSnapshot& Option : Control.Options)
      if (Option.Selected && !Option.Disabled) {
        FFormState->MoveSelectActiveOption(Control.NodeId, Option.Index);
        break;
      }
  }
  ResetPopupState();
  if (!FViewport.IsBeingDestroyed()) Repaint();
}

bool THtmlViewerFormControls::FormSelectPopupMouseDown(const QPointF& APoint)
{
  THtmlViewerFormControlSnapshot Control;
  if (!Snapshot(FOpenSelectNodeId, Control)) return false;
  const float Width = FSelectPopupSurface ? float(FSelectPopupSurface->width()) : 0.0f;
  // Uses the same top row and row count as the placement, so a point maps to the option drawn
  // there.
  const int Index = FormSelectPopupOptionAt(Control, FOpenSelectTopOptionIndex, FOpenSelectVisibleOptionCount, Width, APoint);
  // A press that meets no option leaves the popup open.
  if (Index < 0) return false;
  if (!FFormState->SelectOption(FOpenSelectNodeId, Index, false, false, false)) return false;
  CloseFormSelectPopup(true);
  return true;
}

// The order of the tests matters: Alt+Up has to be taken as a pick before plain Up is read as
// navigation, and Space picks before it could reach the type-ahead. True means that the key was
// used.
bool THtmlViewerFormControls::HandleOpenPopupKey(int AKey, QChar AKeyChar, Qt::KeyboardModifiers AShift,
                                                 const THtmlViewerFormControlSnapshot& AControl)
{
  const uint64_t Node = AControl.NodeId;
  const bool Alt = AShift & Qt::AltModifier;
  if (AKey == Qt::Key_Escape) {
    CloseFormSelectPopup(true);
    return true;
  }
  if (AKey == Qt::Key_Tab) {
    // Tab picks the highlighted option and then moves on, so the popup closes without giving the
    // focus back to the canvas.
    FFormState->SelectOption(Node, AControl.ActiveOptionIndex, false, false, false);
    CloseFormSelectPopup(false);
    THtmlViewerFormControlSnapshot Next;
    if (FFormState->TryGetAdjacentControl(Node, AShift & Qt::ShiftModifier, Next)) SetActiveFormControl(Next.NodeId);
    return true;
  }
  if (AKey == Qt::Key_Return || AKey == Qt::Key_Enter || AKey == Qt::Key_Space || AKeyChar == u' ' ||
      (Alt && AKey == Qt::Key_Up)) {
    FFormState->SelectOption(Node, AControl.ActiveOptionIndex, false, false, false);
    CloseFormSelectPopup(true);
    return true;
  }
  THtmlViewerFormSelectNavigation Navigation = hfsnNext;
  bool IsNavigation = true;
  switch (AKey) {
    case Qt::Key_Up: Navigation = hfsnPrevious; break;
    case Qt::Key_Down: Navigation = hfsnNext; break;
    case Qt::Key_Home: Navigation = hfsnFirst; break;
    case Qt::Key_End: Navigation = hfsnLast; break;
    case Qt::Key_PageUp: Navigation = hfsnPagePrevious; break;
    case Qt::Key_PageDown: Navigation = hfsnPageNext; break;
    default: IsNavigation = false;
  }
  if (IsNavigation) {
    // Only the highlight moves while the popup is open.
    FFormState->NavigateSelect(Node, Navigation, false, true);
    // The highlight may have left the visible rows, so the window follows it before the popup is
    // placed and redrawn.
    UpdateFormSelectPopupWindow();
    PlaceFormSelectPopup();
    return true;
  }
  // Ctrl combinations and control characters are reported as unused and stay available to the
  // caller.
  if (AShift & Qt::ControlModifier) return false;
  if (AKeyChar.unicode() < 32) return false;
  FormSelectTypeAhead(AControl, AKeyChar);
  return true;
}

// ---- Type-ahead ----

namespace {

int FindTypeAheadOption(const THtmlViewerFormControlSnapshot& AControl, const QString& ASearch, int AStart)
{
  const int Count = int(AControl.Options.size());
  if (Count == 0) return -1;
  for (int Step = 0; Step < Count; ++Step) {
    // Visits each option once and wraps at the end: 5 options from start 4 give 4, 0, 1, 2, 3. The
    // second modulo brings a negative start into range.
    const int Index = ((AStart + Step) % Count + Count) % Count;
    const THtmlViewerFormOptionSnapshot& Option = AControl.Options[size_t(Index)];
    if (Option.Disabled) continue;
    QStringView Text(Option.Text);
    while (!Text.isEmpty() && Text.front().isSpace()) Text = Text.mid(1);
    if (FastStartsText(ASearch, Text)) return Index;
  }
  return -1;
}

}  // namespace

bool THtmlViewerFormControls::FormSelectTypeAhead(const THtmlViewerFormControlSnapshot& AControl, QChar AChar)
{
  if (AControl.Kind != hfckSelect || AChar.unicode() < 32 || AChar.unicode() == 127) return false;
  const int64_t Now = FViewport.Clock().NowMs();
  // Typed letters add up to one search text while they come quickly and for the same select;
  // otherwise the text starts again with this key.
  if (AControl.NodeId != FSelectTypeAheadNodeId || !FSelectTypeAheadHasTicks ||
      Now - FSelectTypeAheadTicks > kFormTypeAheadTimeoutMs)
    FSelectTypeAheadText.clear();
  FSelectTypeAheadNodeId = AControl.NodeId;
  FSelectTypeAheadTicks = Now;
  FSelectTypeAheadHasTicks = true;
  FSelectTypeAheadText.append(AChar);

  // One letter pressed repeatedly cycles through the options starting with it.
  QString Search = FSelectTypeAheadText;
  if (Search.size() >= 2 && std::all_of(Search.cbegin(), Search.cend(), [&](QChar C) { return C == Search.front(); }))
    Search = Search.left(1);
  const int Active = AControl.ActiveOptionIndex;
  // A single letter looks past the active option, so pressing it again moves on; a longer text may
  // stay on the active one. With Sa, So, Su and Sa active, S goes to So, and a following u
  // searches from So and finds Su.
  int Index = FindTypeAheadOption(AControl, Search, Search.size() == 1 ? Active + 1 : std::max(0, Active));
  // When the longer text fits nothing, the last character alone starts a new search.
  if (Index < 0 && Search.size() > 1) {
    FSelectTypeAheadText = QString(AChar);
    Index = FindTypeAheadOption(AControl, FSelectTypeAheadText, Active + 1);
  }
  if (Index >= 0) {
    // With the popup open the match is just highlighted and still has to be picked; with it closed
    // the match is selected at once.
    if (FOpenSelectNodeId == AControl.NodeId) {
      FFormState->MoveSelectActiveOption(AControl.NodeId, Index);
      UpdateFormSelectPopupWindow();
      PlaceFormSelectPopup();
    } else {
      FFormState->SelectOption(AControl.NodeId, Index, false, false, false);
    }
  }
  Repaint();
  // The character counts as used even when no option matches.
  return true;
}
