/*
 * Shows a ribbon page as one flat row of commands, with an overflow popup for what does not fit.
 * RefreshCommands rebuilds the entries from the page's groups, decides which overflow and places
 * the rest; painting, hit testing, mouse and keyboard then work on those entries. A timer repeats
 * the rebuild while the toolbar is visible, but with the popup open it just updates the popup's
 * copies. Hot, pressed and keyboard positions share one index convention: 0 and up is an entry, -1
 * is nothing, -2 is the overflow button. Empty background acts as a title bar that moves or
 * maximizes the window.
 */
#include "controls/ribbon/ombRibbon.MacToolbar.h"

#include "controls/icons/ombRibbon.Glyphs.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Caption.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.MacTheme.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.Timer.h"
#include "controls/ribbon/ombRibbon.WindowSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRefreshMs = 100;
constexpr float kOverflowButtonWidth = 38;
// Equals the 16 of margins in ContentWidth plus the 38 of the overflow button, so a row whose
// entries have all overflowed still counts as fitting.
constexpr float kMinWidth = 54;

float TextWidth(const QString& AText, float ASize) { return MeasureWidthCached(AText, ASize, 0, 0, 0); }

QFont FontOfSize(float ASize)
{
  QFont f = QGuiApplication::font();
  f.setPixelSize(int(ASize));
  return f;
}

// Looks at the widget's own hidden flag. isVisible() would also be false when an ancestor is
// hidden, and would empty the row for a page that is not on screen itself.
bool ShownFlag(const QWidget* AWidget) { return !AWidget->isHidden(); }

}  // namespace

TOmbRibbonMacToolbar::TOmbRibbonMacToolbar(QWidget* AParent) : QWidget(AParent)
{
  // Without tracking, move events arrive just while a button is held, and hover fill and tool tips
  // would not work.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  resize(width(), 52);
  FOverflowPopup = new TOmbRibbonPopupMenu(this);
  FOverflowPopup->resize(240, FOverflowPopup->height());
  FOverflowPopup->SetItemHeight(30);
  FOverflowPopup->hide();
  FRefreshTimer = CreateOmbRibbonTimer();
}

TOmbRibbonMacToolbar::~TOmbRibbonMacToolbar()
{
  // Set first, so that a destroyed signal or a refresh arriving during teardown returns at once
  // instead of touching entries.
  FDestroying = true;
  if (FRefreshTimer) FRefreshTimer->Stop();
  ClearObserved();
  // The open popup lives on the window, not on the toolbar.
  delete FOverflowPopup.data();
}

// ---- properties ----

void TOmbRibbonMacToolbar::SetSourcePage(TOmbRibbonPage* AValue)
{
  if (FSourcePage == AValue) return;
  // Closed before the page changes, because the popup's copies stand for commands of the old page.
  CloseOverflow();
  FSourcePage = AValue;
  RefreshCommands();
}

void TOmbRibbonMacToolbar::SetTheme(TOmbRibbonMacTheme AValue)
{
  if (FTheme == AValue) return;
  FTheme = AValue;
  update();
}

int TOmbRibbonMacToolbar::DirectCommandCount() const
{
  return int(std::count_if(FEntries.begin(), FEntries.end(), [](const auto& E) { return !E.Overflow; }));
}

int TOmbRibbonMacToolbar::OverflowCommandCount() const { return int(FEntries.size()) - DirectCommandCount(); }

bool TOmbRibbonMacToolbar::OverflowOpen() const { return FOverflowPopup && !FOverflowPopup->isHidden(); }

// ---- widths ----

QString TOmbRibbonMacToolbar::CleanToolbarCaption(const QString& ACaption)
{
  QString s = ExpandCaptionBreaks(ACaption);
  s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  s.replace(QChar(u'\r'), QChar(u' '));
  s.replace(QChar(u'\n'), QChar(u' '));
  return s.trimmed();
}

// Width of a button in the row; the parts must match what paintEvent draws. An image adds 23 (18
// icon, 5 gap), a drop-down arrow 11 (right inset 18 instead of 7), a badge its text plus 12 (8
// pill padding, 4 gap). A caption 40 wide with image and arrow gives 40 + 18 + 23 + 11 = 92.
// Without a shown caption the width is 36, otherwise at least 42.
float TOmbRibbonMacToolbar::CommandWidth(const TOmbRibbonButton* AButton)
{
  if (!AButton || !AButton->ShowCaption() || AButton->Caption().isEmpty()) return 36;
  float w = TextWidth(CleanToolbarCaption(AButton->Caption()), 12) + 18;
  if (AButton->HasImage()) w += 23;
  if (AButton->DropDownControl()) w += 11;
  if (!AButton->Badge().isEmpty()) w += std::ceil(TextWidth(AButton->Badge(), 8)) + 12;
  return std::max(42.0f, std::ceil(w));
}

QString TOmbRibbonMacToolbar::EntryCaption(const TOmbRibbonMacCommandEntry& AEntry) const
{
  if (AEntry.Command) return CleanToolbarCaption(AEntry.Command->Caption());
  if (AEntry.CompactCommand) return CleanToolbarCaption(AEntry.CompactCommand->CompactCommandCaption());
  return {};
}

float TOmbRibbonMacToolbar::EntryWidth(const TOmbRibbonMacCommandEntry& AEntry) const
{
  if (AEntry.Command) return CommandWidth(AEntry.Command);
  return std::max(58.0f, std::ceil(TextWidth(EntryCaption(AEntry), 12) + 32));
}

// Width the direct entries need, mirroring the placement in RefreshCommands: 8 margin on both
// sides, 3 after an entry, 9 more where the group changes. Entries of 60 and 80 in two groups need
// 16 + 63 + 9 + 83 = 171. Both places must change together, or the fit test no longer describes
// the real row.
float TOmbRibbonMacToolbar::ContentWidth() const
{
  float w = 16;
  const TOmbRibbonGroup* last = nullptr;
  bool any = false;
  for (const auto& e : FEntries) {
    if (e.Overflow) continue;
    if (any && e.Group != last) w += 9;
    w += EntryWidth(e) + 3;
    last = e.Group;
    any = true;
  }
  return w;
}

// Counts distinct groups that still have a direct entry; RefreshCommands uses it to stop moving
// whole groups out when one is left.
int TOmbRibbonMacToolbar::DirectGroupCount() const
{
  std::vector<const TOmbRibbonGroup*> groups;
  for (const auto& e : FEntries)
    if (!e.Overflow && std::find(groups.begin(), groups.end(), e.Group) == groups.end()) groups.push_back(e.Group);
  return int(groups.size());
}

// ---- building the row ----

void TOmbRibbonMacToolbar::Observe(QObject* AObject)
{
  // The connection is kept so that ClearObserved can cut it at the next rebuild; otherwise each
  // timer tick would add another one for the same object.
  FObserved.push_back(connect(AObject, &QObject::destroyed, this, [this] { ObservedDestroyed(); }));
}

void TOmbRibbonMacToolbar::ClearObserved()
{
  for (const auto& c : FObserved) disconnect(c);
  FObserved.clear();
}

// Runs when a button or compact group behind an entry dies. The whole row is dropped, since
// entries and popup copies may refer to the dead object; the next tick rebuilds it from what is
// left. Cutting the connections here keeps the destruction of further buttons of the same page
// from repeating the work.
void TOmbRibbonMacToolbar::ObservedDestroyed()
{
  if (FDestroying) return;
  CloseOverflow();
  ClearObserved();
  FEntries.clear();
  FOverflowRect = QRectF();
  FHotIndex = FMouseDownIndex = -1;
  update();
}

// Rebuilds the row in three passes: collect entries from the page, mark those that overflow, then
// place the others. Runs on show, on resize, on a page change and on timer ticks while the popup
// is closed. Without a page the row stays empty.
void TOmbRibbonMacToolbar::RefreshCommands()
{
  if (FDestroying) return;
  ClearObserved();
  FEntries.clear();
  FOverflowRect = QRectF();
  if (!FSourcePage) {
    update();
    return;
  }
  int groupOrder = 0;
  for (QObject* c : FSourcePage->children()) {
    auto* g = dynamic_cast<TOmbRibbonGroup*>(c);
    // A group the ribbon itself has hidden for lack of room still belongs in this row, so
    // OverflowHidden counts as shown.
    if (!g || !(ShownFlag(g) || g->OverflowHidden())) continue;
    // Numbers the accepted groups from 1; skipped groups leave no gap. The number feeds the
    // priority and breaks ties between equal priorities below.
    ++groupOrder;
    const int priority = g->EffectivePriority(groupOrder);
    bool added = false;
    for (QObject* gc : g->children()) {
      auto* b = dynamic_cast<TOmbRibbonButton*>(gc);
      if (!b || !ShownFlag(b)) continue;
      FEntries.push_back({b, nullptr, QRectF(), g, groupOrder, priority, false});
      Observe(b);
      added = true;
    }
    // A group without a shown button gets a single entry if it offers the compact interface;
    // otherwise it does not appear at all. The group is observed here because the entry has no
    // button to watch.
    if (!added)
      if (auto* compact = dynamic_cast<IOmbRibbonCompactCommand*>(g)) {
        FEntries.push_back({nullptr, compact, QRectF(), g, groupOrder, priority, false});
        Observe(g);
      }
  }
  const float available = std::max(kMinWidth, float(width()));
  // The overflow button takes room as soon as one entry overflows. At width 200 a row of 190 fits,
  // but once something has moved out the rest may take no more than 162.
  auto fits = [&] { return ContentWidth() + (HasOverflow() ? kOverflowButtonWidth : 0) <= available; };
  // Whole groups leave first: the highest priority number goes first, and among equals the later
  // group. The pass stops at one remaining group, so pick is not null here.
  while (!fits() && DirectGroupCount() > 1) {
    const TOmbRibbonMacCommandEntry* pick = nullptr;
    for (const auto& e : FEntries)
      if (!e.Overflow && (!pick || e.Priority > pick->Priority ||
                          (e.Priority == pick->Priority && e.GroupOrder > pick->GroupOrder)))
        pick = &e;
    const TOmbRibbonGroup* group = pick->Group;
    for (auto& e : FEntries)
      if (e.Group == group) e.Overflow = true;
  }
  // The last group is thinned out entry by entry from the right, so its leading commands stay
  // longest. Other groups are already marked and are skipped by the search.
  while (!fits()) {
    auto last = std::find_if(FEntries.rbegin(), FEntries.rend(), [](const auto& E) { return !E.Overflow; });
    if (last == FEntries.rend()) break;
    last->Overflow = true;
  }
  float x = 8;
  const TOmbRibbonGroup* lastGroup = nullptr;
  bool any = false;
  for (auto& e : FEntries) {
    if (e.Overflow) continue;
    if (any && e.Group != lastGroup) x += 9;
    e.CommandRect = QRectF(QPointF(x, 7), QPointF(x + EntryWidth(e), height() - 7));
    x = e.CommandRect.right() + 3;
    lastGroup = e.Group;
    any = true;
  }
  if (HasOverflow()) {
    const float w = width();
    // Right-aligned with a margin of 8: at width 400 it spans 354 to 392. The lower bound of 8
    // keeps the left edge inside a very narrow toolbar.
    FOverflowRect = QRectF(QPointF(std::max(8.0f, w - 8 - kOverflowButtonWidth), 7),
                           QPointF(std::max(8.0f, w - 8), height() - 7));
  }
  // The indexes survive a rebuild so that hover and focus do not flicker at every tick. Those past
  // the new end are dropped; -2 for the overflow button passes unchanged.
  if (FHotIndex >= int(FEntries.size())) FHotIndex = -1;
  if (FKeyboardIndex >= int(FEntries.size())) FKeyboardIndex = -1;
  update();
}

// Returns the shared index for a point: -2, an entry index or -1. Overflowed entries are skipped,
// as their rectangles are never placed.
int TOmbRibbonMacToolbar::EntryIndexAt(const QPointF& APoint) const
{
  if (HasOverflow() && FOverflowRect.contains(APoint)) return -2;
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (!FEntries[i].Overflow && FEntries[i].CommandRect.contains(APoint)) return int(i);
  return -1;
}

// ---- polling ----

void TOmbRibbonMacToolbar::ArmTimer()
{
  if (!FRefreshTimer) return;
  FRefreshTimer->Start(kRefreshMs, [this] {
    RefreshTick();
  });
}

// With the popup open the entries are left alone, because its copies were made from them. Rearming
// depends on visibility, so polling ends with a hidden toolbar until showEvent starts it again.
void TOmbRibbonMacToolbar::RefreshTick()
{
  if (OverflowOpen()) SyncOverflowPopup();
  else RefreshCommands();
  update();
  if (isVisible()) ArmTimer();
}

void TOmbRibbonMacToolbar::showEvent(QShowEvent* AEvent)
{
  QWidget::showEvent(AEvent);
  RefreshCommands();
  ArmTimer();
}

void TOmbRibbonMacToolbar::hideEvent(QHideEvent* AEvent)
{
  QWidget::hideEvent(AEvent);
  if (FRefreshTimer) FRefreshTimer->Stop();
  // The popup is closed explicitly, since an open one would otherwise stay on the window after the
  // toolbar is gone from view.
  CloseOverflow();
}

void TOmbRibbonMacToolbar::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  RefreshCommands();
}

// ---- overflow popup ----

float TOmbRibbonMacToolbar::PopupWidth() const
{
  float w = 240;
  for (QObject* c : FOverflowPopup->children())
    if (auto* b = dynamic_cast<TOmbRibbonButton*>(c)) {
      if (FPopupCompactCommands.contains(b)) w = std::max(w, TextWidth(b->Caption(), 12) + 44);
      else w = std::max(w, b->PreferredWidth() + 12);
    }
  return std::ceil(w);
}

// Fills the popup with a fresh copy of each overflowed entry and opens it under the overflow
// button; when it is already open, the call closes it instead. The source buttons stay where they
// are, and the two maps link copies to sources for SyncOverflowPopup.
void TOmbRibbonMacToolbar::ShowOverflowMenu()
{
  if (!HasOverflow() || !FOverflowPopup) return;
  if (OverflowOpen()) {
    FOverflowPopup->CloseMenu(false);
    return;
  }
  // Works on a copy of the list, because deleting a child removes it from the live one. Children
  // that are not widgets are kept.
  const QObjectList old = FOverflowPopup->children();
  for (auto it = old.rbegin(); it != old.rend(); ++it)
    if ((*it)->isWidgetType()) delete *it;
  FPopupCommands.clear();
  FPopupCompactCommands.clear();
  for (const auto& e : FEntries) {
    if (!e.Overflow) continue;
    auto* copy = new TOmbRibbonButton(FOverflowPopup);
    copy->SetShowCaption(true);
    if (TOmbRibbonButton* src = e.Command) {
      copy->SetCaption(CleanToolbarCaption(src->Caption()));
      copy->SetChecked(src->Checked());
      copy->setEnabled(src->isEnabled());
      copy->SetGlyph(src->Glyph());
      copy->SetGlyphColor(src->GlyphColor());
      copy->SetGlyphAccentColor(src->GlyphAccentColor());
      copy->SetHint(src->Hint());
      copy->SetImageIndex(src->ImageIndex());
      copy->SetImages(src->Images());
      copy->SetLargeImageIndex(src->LargeImageIndex());
      copy->SetLargeImages(src->LargeImages());
      FPopupCommands.insert(copy, src);
      if (src->DropDownControl()) {
        copy->SetDropDownControl(src->DropDownControl());
        copy->SetDropDownWidth(src->DropDownWidth());
        copy->SetSplitButton(src->SplitButton());
      } else {
        // The click handler watches the source, so it does nothing if the button was destroyed
        // while the popup was open.
        QPointer<TOmbRibbonButton> source = src;
        copy->OnClick = [source](TOmbRibbonButton*) {
          if (source) source->ExecuteCommand(false);
        };
      }
    } else {
      copy->SetCaption(EntryCaption(e));
      FPopupCompactCommands.insert(copy, e.CompactCommand);
      IOmbRibbonCompactCommand* compact = e.CompactCommand;
      // The interface pointer cannot tell whether its object still lives. It is part of the group,
      // so the watched group guards the call.
      QPointer<TOmbRibbonGroup> group = e.Group;
      copy->OnClick = [compact, group](TOmbRibbonButton* ACopy) {
        if (group) compact->ExecuteCompactCommand(ACopy);
      };
    }
    copy->show();
  }
  FOverflowPopup->resize(int(PopupWidth()), FOverflowPopup->height());
  FOverflowPopup->UpdateLayout();
  // Aligns the popup's right edge with the overflow button: a right edge of 392 and a popup of 240
  // give x = 152. It starts no further left than 4, and 2 below the toolbar.
  const QPointF at(std::max(4.0, FOverflowRect.right() - FOverflowPopup->width()), height() + 2);
  // The position is passed in window coordinates; if the toolbar is its own window, they are the
  // same as its local ones.
  const QPointF onForm = window() == this ? at : mapTo(window(), at);
  FOverflowPopup->OpenFromControl(this, float(onForm.x()), float(onForm.y()));
  update();
}

// Carries caption, checked, enabled and hint from the sources to the copies while the popup is
// open. It adds and removes no copies, so commands that appear or vanish meanwhile show after the
// popup has closed and the row is rebuilt.
void TOmbRibbonMacToolbar::SyncOverflowPopup()
{
  if (!FOverflowPopup) return;
  for (auto it = FPopupCommands.begin(); it != FPopupCommands.end(); ++it) {
    TOmbRibbonButton* src = it.value();
    if (!src) continue;
    it.key()->SetCaption(CleanToolbarCaption(src->Caption()));
    it.key()->SetChecked(src->Checked());
    it.key()->setEnabled(src->isEnabled());
    it.key()->SetHint(src->Hint());
  }
  for (auto it = FPopupCompactCommands.begin(); it != FPopupCompactCommands.end(); ++it)
    it.key()->SetCaption(CleanToolbarCaption(it.value()->CompactCommandCaption()));
  const float w = PopupWidth();
  // Avoids a resize and layout on ticks where the width has not really changed.
  if (std::fabs(w - FOverflowPopup->width()) > 0.5f) {
    FOverflowPopup->resize(int(w), FOverflowPopup->height());
    FOverflowPopup->UpdateLayout();
  }
}

void TOmbRibbonMacToolbar::CloseOverflow()
{
  if (OverflowOpen()) FOverflowPopup->CloseMenu(true);
}

// ---- mouse and keyboard ----

QWidget* TOmbRibbonMacToolbar::ContainingForm() const
{
  QWidget* w = window();
  return w == this ? nullptr : w;
}

void TOmbRibbonMacToolbar::Execute(int AIndex, bool AShowDropDown)
{
  if (AIndex == -2) {
    ShowOverflowMenu();
    return;
  }
  if (AIndex < 0 || AIndex >= int(FEntries.size())) return;
  // Taken by value, because the command can run code that rebuilds or clears FEntries while the
  // entry is still in use.
  const TOmbRibbonMacCommandEntry e = FEntries[size_t(AIndex)];
  if (e.Command) e.Command->ExecuteCommandAt(this, e.CommandRect, AShowDropDown);
  else if (e.CompactCommand) e.CompactCommand->ExecuteCompactCommand(this);
}

// Records what was pressed; commands run on release. A press on the background prepares a window
// move, which starts when the mouse has gone the drag distance.
void TOmbRibbonMacToolbar::mousePressEvent(QMouseEvent* AEvent)
{
  FBackgroundMouseDownPoint = AEvent->position();
  QWidget::mousePressEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  FKeyboardIndex = -1;
  FMouseDownIndex = EntryIndexAt(AEvent->position());
  if (FMouseDownIndex == -1) {
    if (QWidget* form = ContainingForm()) {
      FMovePending = true;
      FMoveStartScreen = AEvent->globalPosition();
      FMoveStartBounds = form->geometry();
    }
    return;
  }
  if (FMouseDownIndex >= 0) {
    const TOmbRibbonMacCommandEntry& e = FEntries[size_t(FMouseDownIndex)];
    // Cleared after the background test above, so pressing a disabled command neither runs it nor
    // starts dragging the window.
    if (e.Command && !e.Command->isEnabled()) FMouseDownIndex = -1;
  }
  update();
}

void TOmbRibbonMacToolbar::mouseMoveEvent(QMouseEvent* AEvent)
{
  QWidget::mouseMoveEvent(AEvent);
  if (FMovePending && (AEvent->buttons() & Qt::LeftButton) &&
      (AEvent->globalPosition() - FMoveStartScreen).manhattanLength() >= QApplication::startDragDistance()) {
    FMovePending = false;
    if (QWidget* form = ContainingForm()) {
      MoveRibbonFormBy(form, FMoveStartScreen, AEvent->globalPosition(), FMoveStartBounds);
      // FTrackingMove is set when StartRibbonFormMove reports false and the form is resizable;
      // later moves then position the form by hand. They use the press point and the bounds at the
      // press, so small steps do not add up to a drift.
      FTrackingMove = !StartRibbonFormMove(form) && IsRibbonFormResizable(form);
    }
  } else if (FTrackingMove) {
    if (QWidget* form = ContainingForm())
      MoveRibbonFormBy(form, FMoveStartScreen, AEvent->globalPosition(), FMoveStartBounds);
  }
  const int hot = EntryIndexAt(AEvent->position());
  if (hot == FHotIndex) return;
  FHotIndex = hot;
  QString hint;
  if (hot == -2) hint = QStringLiteral("More commands");
  else if (hot >= 0) {
    const auto& e = FEntries[size_t(hot)];
    hint = e.Command && !e.Command->Hint().isEmpty() ? e.Command->Hint() : EntryCaption(e);
  }
  setToolTip(hint);
  update();
}

void TOmbRibbonMacToolbar::mouseReleaseEvent(QMouseEvent* AEvent)
{
  QWidget::mouseReleaseEvent(AEvent);
  FMovePending = FTrackingMove = false;
  if (AEvent->button() != Qt::LeftButton) return;
  // Qt turns the second press of a double click into the double-click event, so the
  // handled double click ends with this release.
  if (FBackgroundDoubleClickHandled) {
    FBackgroundDoubleClickHandled = false;
    FMouseDownIndex = -1;
    update();
    return;
  }
  // The pressed state is cleared before the command runs, since the command may open other windows
  // or destroy the toolbar. That is also why self is checked before the final update.
  const int pressed = FMouseDownIndex;
  FMouseDownIndex = -1;
  QPointer<TOmbRibbonMacToolbar> self = this;
  if (pressed != -1 && EntryIndexAt(AEvent->position()) == pressed) {
    bool showDropDown = false;
    if (pressed >= 0)
      if (const TOmbRibbonButton* b = FEntries[size_t(pressed)].Command; b && b->DropDownControl())
        showDropDown = !b->SplitButton() || AEvent->position().x() >= FEntries[size_t(pressed)].CommandRect.right() - 15;
    Execute(pressed, showDropDown);
  }
  if (self) update();
}

void TOmbRibbonMacToolbar::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
  // Qt's base implementation forwards to mousePressEvent. The second press on a command therefore
  // counts as a normal press, while on the background it sets FMovePending, which is cleared again
  // below.
  QWidget::mouseDoubleClickEvent(AEvent);
  FBackgroundMouseDownPoint = AEvent->position();
  if (AEvent->button() != Qt::LeftButton || EntryIndexAt(FBackgroundMouseDownPoint) != -1) return;
  QWidget* form = ContainingForm();
  if (!form) return;
  FBackgroundDoubleClickHandled = true;
  FMouseDownIndex = -1;
  FMovePending = false;
  ToggleRibbonFormMaximized(form);
}

void TOmbRibbonMacToolbar::keyPressEvent(QKeyEvent* AEvent)
{
  const int n = int(FEntries.size());
  switch (AEvent->key()) {
  case Qt::Key_Left:
  case Qt::Key_Right: {
    if (n == 0) break;
    const int step = AEvent->key() == Qt::Key_Left ? -1 : 1;
    const int start = FKeyboardIndex;
    int i = start;
    // Steps over overflowed entries and the unused -1 and wraps at both ends, with the overflow
    // button as the last stop. With three entries of which the third has overflowed, Right goes
    // from 1 to -2 and then to 0; Left from -2 returns to 1. The guard bounds the search if
    // nothing can be selected.
    for (int guard = 0; guard < n + 4; ++guard) {
      i += step;
      if (i < -2) i = n - 1;
      if (i >= n) i = HasOverflow() ? -2 : 0;
      if (i == -2 && HasOverflow()) break;
      if (i >= 0 && !FEntries[size_t(i)].Overflow) break;
      if (i == start) break;
    }
    FKeyboardIndex = i;
    update();
    AEvent->accept();
    return;
  }
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Space: {
    bool showDropDown = false;
    if (FKeyboardIndex >= 0 && FKeyboardIndex < n)
      if (const TOmbRibbonButton* b = FEntries[size_t(FKeyboardIndex)].Command)
        showDropDown = b->DropDownControl() && !b->SplitButton();
    QPointer<TOmbRibbonMacToolbar> self = this;
    Execute(FKeyboardIndex, showDropDown);
    if (self) update();
    AEvent->accept();
    return;
  }
  case Qt::Key_Escape:
    CloseOverflow();
    AEvent->accept();
    return;
  default: break;
  }
  QWidget::keyPressEvent(AEvent);
}

void TOmbRibbonMacToolbar::leaveEvent(QEvent* AEvent)
{
  QWidget::leaveEvent(AEvent);
  if (FHotIndex == -1) return;
  FHotIndex = -1;
  setToolTip(QString());
  update();
}

// ---- painting ----

void TOmbRibbonMacToolbar::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TOmbRibbonMacPalette c = OmbRibbonMacPalette(FTheme);
  const float W = width(), H = height();
  p.fillRect(rect(), OmbColor(c.Surface));
  p.setPen(QPen(OmbColor(c.Border), 1));
  p.drawLine(QPointF(0, H - 0.5), QPointF(W, H - 0.5));
  auto roundFill = [&](const QRectF& R, TAlphaColor AColour) {
    QPainterPath path;
    path.addRoundedRect(R, 7, 7);
    p.fillPath(path, OmbColor(AColour));
  };
  auto focusRing = [&](const QRectF& R) {
    p.setPen(QPen(OmbColor(c.Accent), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(R, 7, 7);
  };
  const QFont font12 = FontOfSize(12), font8 = FontOfSize(8);
  const TOmbRibbonGroup* lastGroup = nullptr;
  bool any = false;
  for (size_t i = 0; i < FEntries.size(); ++i) {
    const TOmbRibbonMacCommandEntry& e = FEntries[i];
    if (e.Overflow) continue;
    const QRectF r = e.CommandRect;
    if (any && e.Group != lastGroup) {
      p.setPen(QPen(OmbColor(c.Border), 1));
      // Centres the line in the extra 9 that separates two groups.
      p.drawLine(QPointF(r.left() - 4.5, 11), QPointF(r.left() - 4.5, H - 11));
    }
    lastGroup = e.Group;
    any = true;
    const bool enabled = !e.Command || e.Command->isEnabled();
    const bool checked = e.Command && e.Command->Checked();
    // Zero means no background. Pressed wins over checked, and checked over hover, so a checked
    // command does not change its fill under the mouse.
    TAlphaColor fill = 0;
    if (int(i) == FMouseDownIndex) fill = c.PressedFill;
    else if (checked) fill = c.CheckedFill;
    else if (int(i) == FHotIndex) fill = c.HoverFill;
    if (fill) roundFill(r, fill);
    const TAlphaColor text = enabled ? c.Text : c.MutedText;
    float captionLeft = r.left() + 8;
    if (e.Command) {
      // The icon is requested in the normal text colour even for a disabled command; the lower
      // opacity does the dimming.
      const QImage icon = e.Command->CommandBitmap(18, c.Text, c.Accent);
      if (!icon.isNull()) {
        p.setOpacity(enabled ? 1.0 : 0.48);
        p.drawImage(QRectF(r.left() + 8, r.top() + 9, 18, 18), icon);
        p.setOpacity(1);
        captionLeft = r.left() + 26 + 5;
      }
    }
    // Compact commands have no button and are drawn with an arrow, as enabled and with their
    // caption shown.
    const bool arrow = !e.Command || e.Command->DropDownControl();
    QRectF caption(QPointF(captionLeft, r.top()), QPointF(r.right() - (arrow ? 18 : 7), r.bottom()));
    const bool showCaption = !e.Command || e.Command->ShowCaption();
    if (showCaption) {
      if (e.Command && !e.Command->Badge().isEmpty()) {
        // The pill is the badge text plus 8, and the caption ends 4 before it; together that is
        // the 12 CommandWidth reserves.
        const float bw = std::ceil(TextWidth(e.Command->Badge(), 8)) + 8;
        const QRectF pill(caption.right() - bw, caption.center().y() - 6.5, bw, 13);
        QPainterPath path;
        path.addRoundedRect(pill, 6.5, 6.5);
        p.fillPath(path, OmbColor(c.Accent));
        p.setFont(font8);
        p.setPen(OmbColor(0xFFFFFFFF));
        p.drawText(pill, Qt::AlignCenter, e.Command->Badge());
        caption.setRight(pill.left() - 4);
      }
      p.setFont(font12);
      p.setPen(OmbColor(text));
      p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, EntryCaption(e));
    }
    if (arrow) FillArrowTriangle(this, &p, QPointF(r.right() - 9, r.center().y() + 1), 6, 4, 1, text, 1);
    if (int(i) == FKeyboardIndex) focusRing(r);
  }
  if (HasOverflow()) {
    if (FMouseDownIndex == -2) roundFill(FOverflowRect, c.PressedFill);
    else if (FHotIndex == -2) roundFill(FOverflowRect, c.HoverFill);
    const QPointF m = FOverflowRect.center();
    for (double dx : {-6.5, 0.0, 6.5}) p.fillRect(QRectF(m.x() + dx - 1.5, m.y() - 1.5, 3, 3), OmbColor(c.Text));
    if (FKeyboardIndex == -2) focusRing(FOverflowRect);
  }
}
