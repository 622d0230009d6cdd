/*
 * Lays out a group's tabs and contents and turns mouse and key input into calls to the manager.
 * Sync copies ids and active index from the tab node and takes over the content widgets. Changes
 * only mark the tab rectangles as stale; UpdateTabs recomputes them when painting or hit testing
 * next needs them. A left press on a tab sets a drag state, later moves turn it into a reorder or
 * a docking drag, and the release finishes it. Order and membership of the tabs are the manager's
 * business and come back through Sync.
 */
#include "controls/dock/widgets/ombDockManager.TabGroup.h"

#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "controls/dock/widgets/ombDockManager.Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

TombDockContentHost::TombDockContentHost(QWidget* AParent, TombDockManagerBase* AManager)
    : QWidget(AParent), FManager(AManager)
{
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void TombDockContentHost::paintEvent(QPaintEvent*)
{
  QPainter canvas(this);
  canvas.fillRect(rect(), QColor::fromRgba(FManager->GetTheme().ContentBackground()));
}

// Adds 20 for the margins, 22 for an icon and 20 for a close button to the caption: a caption of
// 60 with both needs 122, before the limits apply.
float DockTabWidth(float ACaptionWidth, bool AHasIcon, bool ACanClose, float AMinWidth, float AMaxWidth)
{
  float w = ACaptionWidth + 20;
  if (AHasIcon) w += 22;
  if (ACanClose) w += 20;
  w = std::ceil(w);
  // In this order, so a maximum below the minimum caps the wider tabs at the maximum.
  if (w < AMinWidth) w = AMinWidth;
  else if (w > AMaxWidth) w = AMaxWidth;
  return w;
}

// Works on its arguments alone. Tabs are squeezed in proportion first; if the minimum width stops
// that, the strip scrolls. Example: width 201, no pin, three tabs of 120, minimum 80, the last one
// active. The squeeze ends at 80 each, 240 in all against 197, so 24 go to the overflow button and
// 173 remain. Two tabs fit, so the first scrolls away and the others grow to 86, ending at 174,
// just before the button at 175.
TombDockTabStrip DockLayoutTabStrip(const std::vector<float>& AWidths, const std::vector<bool>& ACanClose,
                                    float AControlWidth, float ATabHeight, float ATabMinWidth, float APinArea,
                                    int AActiveIndex, int AFirstVisible)
{
  TombDockTabStrip r;
  const int n = int(AWidths.size());
  r.TabRects.assign(n, QRectF());
  r.CloseRects.assign(n, QRectF());
  if (n == 0) return r;
  std::vector<float> widths = AWidths;
  float sum = 0;
  for (float w : widths) sum += w;
  // The 4 pixels are a margin of 2 on either side; the tabs start at x 2.
  float avail = AControlWidth - 4 - APinArea;
  if (sum > avail) {
    const float f = avail / sum;
    sum = 0;
    for (float& w : widths) {
      // Rounding down keeps the squeezed tabs from exceeding the room by fractions.
      w = std::max(ATabMinWidth, std::floor(w * f));
      sum += w;
    }
    if (sum > avail) {
      r.Overflow = true;
      avail -= 24;
      r.OverflowRect = QRectF(QPointF(AControlWidth - APinArea - 26, 2), QPointF(AControlWidth - APinArea - 2, ATabHeight));
    }
  }
  int first = 0;
  if (r.Overflow) {
    first = std::clamp(AFirstVisible, 0, n - 1);
    // An active tab left of the scroll position pulls the strip back to itself.
    if (AActiveIndex >= 0 && AActiveIndex < first) first = AActiveIndex;
    // Scrolls on one tab at a time until the active one fits. It stops at the latest when the
    // active tab is the first, even if that tab alone is wider than the room.
    for (;;) {
      float used = 0;
      int last = first - 1;
      for (int i = first; i < n && used + widths[i] <= avail; ++i) {
        used += widths[i];
        last = i;
      }
      if (AActiveIndex > last && first < AActiveIndex) ++first;
      else break;
    }
  }
  r.FirstVisible = first;
  if (r.Overflow) {
    // The tabs left visible take back the room of those that scrolled away, up to their own width.
    float used = 0, natural = 0;
    int last = first - 1;
    for (int i = first; i < n && used + widths[i] <= avail + 2.5f; ++i) {
      used += widths[i];
      natural += AWidths[i];
      last = i;
    }
    if (last >= first && natural > used) {
      // The factor is at most 1, and max() keeps each tab at no less than its squeezed width.
      const float g = std::min(1.0f, avail / natural);
      for (int i = first; i <= last; ++i) widths[i] = std::max(widths[i], std::floor(AWidths[i] * g));
    }
  }
  float x = 2;
  bool hidden = false;
  for (int i = 0; i < n; ++i) {
    if (i < first) continue;
    // As x begins at 2, the limit of avail + 2.5 allows half a pixel for rounding. After the first
    // tab that does not fit the rest stay hidden as well, even narrower ones, so the visible tabs
    // form one unbroken run.
    if (hidden || x + widths[i] > avail + 2.5f) {
      hidden = true;
      continue;
    }
    const QRectF tab(QPointF(x, 3), QPointF(x + widths[i], ATabHeight));
    r.TabRects[i] = tab;
    if (i < int(ACanClose.size()) && ACanClose[i]) {
      // A box of 16 by 16 pixels, centred in height and 5 pixels from the tab's right edge. The
      // unfilled entries stay empty, which means no close button.
      r.CloseRects[i] = QRectF(QPointF(tab.right() - 21, tab.top() + (tab.height() - 16) / 2),
                               QPointF(tab.right() - 5, tab.top() + (tab.height() + 16) / 2));
    }
    x += widths[i];
  }
  return r;
}

TombDockTabGroup::TombDockTabGroup(QWidget* AParent, TombDockManagerBase* AManager)
    : QWidget(AParent), FManager(AManager), FContentHost(new TombDockContentHost(this, AManager))
{
  // Tracking delivers moves without a pressed button, which the hover effects need. The focus
  // policy lets the group receive Escape during a drag.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_Hover);
}

float TombDockTabGroup::TH()
{
  return FManager->GetTheme().TabHeight();
}

// Yields null for an index out of range, so callers can pass an active or pressed index of -1
// unchecked.
TombDockPanel* TombDockTabGroup::PanelOf(int AIndex)
{
  if (AIndex < 0 || AIndex >= FPanelIds.size()) return nullptr;
  return FManager->FindPanel(FPanelIds[AIndex]);
}

// Falls back to the id when there is no panel, and to an empty string for an index out of range.
QString TombDockTabGroup::CaptionOf(int AIndex)
{
  if (const TombDockPanel* panel = PanelOf(AIndex)) return panel->Caption();
  return FPanelIds.value(AIndex);
}

bool TombDockTabGroup::TabCanClose(int AIndex)
{
  const TombDockPanel* panel = PanelOf(AIndex);
  return panel && panel->CanClose();
}

// The header disappears just for a single known panel that asks for it; with several panels the
// tabs are needed to switch between them.
bool TombDockTabGroup::HeaderShown()
{
  if (FPanelIds.size() != 1) return true;
  const TombDockPanel* panel = PanelOf(0);
  return !(panel && !panel->ShowHeader());
}

void TombDockTabGroup::SetShowPin(bool AValue)
{
  if (FShowPin == AValue) return;
  FShowPin = AValue;
  // The pin takes room from the tabs, so they must be laid out again; the flyout flag below merely
  // changes the glyph.
  InvalidateTabs();
}

void TombDockTabGroup::SetPinIsFlyout(bool AValue)
{
  if (FPinIsFlyout == AValue) return;
  FPinIsFlyout = AValue;
  update();
}

// Takes over the state of the node. Contents are moved in before LayoutContent, which sizes
// whatever children the content host has by then.
void TombDockTabGroup::Sync(const TombDockTabNode& ANode)
{
  FGroupId = ANode.Id();
  FPanelIds = ANode.PanelsArray();
  FActiveIndex = ANode.ActiveIndex();
  for (int i = 0; i < FPanelIds.size(); ++i) {
    TombDockPanel* panel = PanelOf(i);
    QWidget* content = panel ? panel->Content() : nullptr;
    // The panel may be unknown or its content destroyed; the tab stays, without content.
    if (!content) continue;
    if (content->parentWidget() != FContentHost) {
      content->setParent(FContentHost);
      content->setGeometry(FContentHost->rect());
    }
    // Needed even for the active panel, because setParent above leaves a widget hidden.
    content->setVisible(i == FActiveIndex);
  }
  // The list may have become shorter during a press; a stale index would point past its end.
  if (FPressIndex >= FPanelIds.size()) FPressIndex = -1;
  LayoutContent();
  InvalidateTabs();
}

void TombDockTabGroup::ThemeChanged()
{
  LayoutContent();
  InvalidateTabs();
  FContentHost->update();
}

void TombDockTabGroup::InvalidateTabs()
{
  FTabsValid = false;
  update();
}

// Leaves one pixel for the border at the sides and the bottom. With 300 by 200 and a tab height of
// 28 the host starts at (1, 30) and measures 298 by 169, ending one row above the lower edge.
void TombDockTabGroup::LayoutContent()
{
  const int w = width(), h = height();
  if (HeaderShown()) {
    const int th = int(TH());
    FContentHost->setGeometry(1, th + 2, std::max(0, w - 2), std::max(0, h - th - 3));
  } else {
    FContentHost->setGeometry(0, 0, std::max(0, w), std::max(0, h));
  }
  // Content controls fill the host, as an alignment would.
  for (QObject* child : FContentHost->children()) {
    if (auto* control = qobject_cast<QWidget*>(child)) control->setGeometry(FContentHost->rect());
  }
}

void TombDockTabGroup::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  LayoutContent();
  FTabsValid = false;
}

void TombDockTabGroup::UpdateTabs()
{
  if (FTabsValid) return;
  // The rectangles are emptied before the early return, so a group without a header has no tab
  // that could be hit.
  FTabsValid = true;
  const int n = int(FPanelIds.size());
  FTabRects.assign(n, QRectF());
  FCloseRects.assign(n, QRectF());
  FOverflow = false;
  FOverflowRect = QRectF();
  if (!HeaderShown() || n == 0) return;
  const TombDockTheme& theme = FManager->GetTheme();
  std::vector<float> widths;
  std::vector<bool> closable;
  // Squeezed tabs keep room for a few letters of their caption around the ellipsis (measured in
  // the tab font, icon and close button added); tabs that still do not fit scroll.
  float minWidth = theme.TabMinWidth();
  for (int i = 0; i < n; ++i) {
    const TombDockPanel* panel = PanelOf(i);
    const QString text = CaptionOf(i);
    const bool icon = panel && !panel->Icon().isNull();
    const float caption = DockCaptionWidth(theme.FontFamily(), theme.FontSize(), text);
    widths.push_back(DockTabWidth(caption, icon, TabCanClose(i), theme.TabMinWidth(), theme.TabMaxWidth()));
    closable.push_back(TabCanClose(i));
    // "Properties" is measured as "Pro…ies"; captions of up to seven characters count in full.
    const QString shortest = text.size() <= 7 ? text : text.left(3) + QChar(0x2026) + text.right(3);
    const float least = DockCaptionWidth(theme.FontFamily(), theme.FontSize(), shortest);
    // A tab's demand is capped at its own full width, and the largest demand becomes the common
    // minimum for all tabs of the group.
    minWidth = std::max(minWidth, std::min(widths.back(), DockTabWidth(least, icon, TabCanClose(i), 0, theme.TabMaxWidth())));
  }
  TombDockTabStrip strip = DockLayoutTabStrip(widths, closable, float(width()), theme.TabHeight(), minWidth,
                                              PinAreaWidth(), FActiveIndex, FFirstVisible);
  FTabRects = std::move(strip.TabRects);
  FCloseRects = std::move(strip.CloseRects);
  FOverflow = strip.Overflow;
  FOverflowRect = strip.OverflowRect;
  // The layout may have scrolled to reach the active tab; storing the result makes the next layout
  // start from there.
  FFirstVisible = strip.FirstVisible;
}

QRectF TombDockTabGroup::HeaderRect()
{
  if (!HeaderShown()) return {};
  return QRectF(0, 0, width(), TH());
}

QRectF TombDockTabGroup::PinRect()
{
  if (!FShowPin) return {};
  return QRectF(QPointF(width() - 22, 3), QPointF(width() - 2, TH()));
}

// Ids are compared without regard to case. An unknown id and a tab that is scrolled out of view
// both give an empty rectangle.
QRectF TombDockTabGroup::TabRectOf(const QString& APanelId)
{
  UpdateTabs();
  for (int i = 0; i < FPanelIds.size(); ++i) {
    if (FPanelIds[i].compare(APanelId, Qt::CaseInsensitive) == 0) return FTabRects[i];
  }
  return {};
}

QRectF TombDockTabGroup::CloseRectOf(const QString& APanelId)
{
  UpdateTabs();
  for (int i = 0; i < FPanelIds.size(); ++i) {
    if (FPanelIds[i].compare(APanelId, Qt::CaseInsensitive) == 0) return FCloseRects[i];
  }
  return {};
}

// The middle of a tab decides: with tabs at 2 to 100 and 100 to 198, x 60 gives 1 and x 160 gives
// 2. Hidden tabs are skipped, so a point right of the last visible one means the end of the whole
// list.
int TombDockTabGroup::InsertIndexAt(QPointF ALocalPoint)
{
  UpdateTabs();
  for (int i = 0; i < int(FTabRects.size()); ++i) {
    if (!FTabRects[i].isEmpty() && FTabRects[i].center().x() > ALocalPoint.x()) return i;
  }
  return int(FPanelIds.size());
}

QRectF TombDockTabGroup::InsertMarkRect(int AIndex)
{
  UpdateTabs();
  double x = 2;
  if (AIndex >= 0 && AIndex < int(FTabRects.size()) && !FTabRects[AIndex].isEmpty()) {
    x = FTabRects[AIndex].left();
  } else {
    // For an index past the end or a hidden tab the mark goes behind the last visible tab, or to
    // the left margin if there is none.
    for (const QRectF& tab : FTabRects) {
      if (!tab.isEmpty()) x = tab.right();
    }
  }
  return QRectF(QPointF(x - 1.5, 3), QPointF(x + 1.5, TH()));
}

int TombDockTabGroup::TabAt(QPointF APoint)
{
  UpdateTabs();
  for (int i = 0; i < int(FTabRects.size()); ++i) {
    if (!FTabRects[i].isEmpty() && FTabRects[i].contains(APoint)) return i;
  }
  return -1;
}

bool TombDockTabGroup::CloseHit(int AIndex, QPointF APoint)
{
  return AIndex >= 0 && AIndex < int(FCloseRects.size()) && !FCloseRects[AIndex].isEmpty() &&
         FCloseRects[AIndex].contains(APoint);
}

void TombDockTabGroup::CancelDrag()
{
  if (FDragState != tdsDock) return;
  // The state is cleared before the manager is called, so the mouse release that still follows
  // finds no drag to finish.
  FDragState = tdsNone;
  FPressIndex = -1;
  FManager->HandleDragEnd(QPointF(0, 0), true);
}

QMenu* TombDockTabGroup::OverflowMenu()
{
  if (!FPopup) FPopup = new QMenu(this);
  FPopup->clear();
  for (int i = 0; i < FPanelIds.size(); ++i) {
    QAction* item = FPopup->addAction(CaptionOf(i));
    item->setCheckable(true);
    item->setChecked(i == FActiveIndex);
    // The list may change while the menu is open, so the index is checked again and the id is
    // looked up when the item is chosen.
    connect(item, &QAction::triggered, this, [this, i] {
      if (i < FPanelIds.size()) FManager->HandleTabActivate(FPanelIds[i]);
    });
  }
  return FPopup;
}

void TombDockTabGroup::mousePressEvent(QMouseEvent* AEvent)
{
  QWidget::mousePressEvent(AEvent);
  const QPointF pos = AEvent->position();
  if (AEvent->button() == Qt::MiddleButton) {
    const int i = TabAt(pos);
    if (i >= 0 && TabCanClose(i)) FManager->HandleTabClose(FPanelIds[i]);
    return;
  }
  if (AEvent->button() == Qt::LeftButton) LeftPress(pos, false);
}

void TombDockTabGroup::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
  // The base class is not called, as it would pass the event to mousePressEvent and handle the
  // click twice.
  if (AEvent->button() == Qt::LeftButton) LeftPress(AEvent->position(), true);
}

// Tests the pin and the overflow button before the tabs, and the close box before the rest of its
// tab. A press beside all of them merely activates the group.
void TombDockTabGroup::LeftPress(QPointF APos, bool ADouble)
{
  const int i = TabAt(APos);
  if (FShowPin && PinRect().contains(APos)) {
    const QString active = FActiveIndex >= 0 && FActiveIndex < FPanelIds.size() ? FPanelIds[FActiveIndex] : QString();
    FManager->HandlePinClick(FGroupId, active);
    return;
  }
  if (FOverflow && FOverflowRect.contains(APos)) {
    OverflowMenu()->popup(mapToGlobal(FOverflowRect.bottomLeft().toPoint()));
    return;
  }
  if (i < 0) {
    FManager->HandleGroupActivate(FGroupId);
    return;
  }
  if (CloseHit(i, APos)) {
    FPressIndex = i;
    // The press only arms the close button; the panel is closed if the release also hits the box.
    FDragState = tdsClose;
    return;
  }
  if (ADouble) {
    FDragState = tdsNone;
    FManager->HandleTabDoubleClick(FPanelIds[i]);
    return;
  }
  FPressIndex = i;
  FDownPos = APos;
  // Activation happens at once on the press, while the drag waits for the mouse to move far
  // enough. The state is set before the call, so a Sync during it can still correct FPressIndex.
  FDragState = tdsPending;
  FManager->HandleTabActivate(FPanelIds[i]);
}

void TombDockTabGroup::StartDock(QPointF)
{
  FDragState = tdsDock;
  UpdateCursor({});
  // With the focus here, keyPressEvent gets the Escape that cancels the drag.
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  FManager->HandleDragBegin(FPanelIds.value(FPressIndex), DockPlatform().MouseScreenPos());
}

void TombDockTabGroup::mouseMoveEvent(QMouseEvent* AEvent)
{
  QWidget::mouseMoveEvent(AEvent);
  const QPointF pos = AEvent->position();
  const float th = TH();
  switch (FDragState) {
    case tdsPending: {
      const QPointF d = pos - FDownPos;
      // A drag begins at 5 pixels of distance, for example 3 across and 4 down, so a slightly
      // shaky click stays a click.
      if (std::hypot(d.x(), d.y()) < 5 || FPressIndex < 0 || FPressIndex >= FPanelIds.size()) return;
      const TombDockPanel* panel = PanelOf(FPressIndex);
      if (panel && !panel->CanMove) {
        FDragState = tdsNone;
        return;
      }
      // Leaving more or less sideways reorders the tabs; 18 pixels up or down, or a lone tab,
      // starts docking directly.
      if (FPanelIds.size() > 1 && std::abs(pos.y() - FDownPos.y()) < 18) {
        FDragState = tdsReorder;
        UpdateCursor(pos);
      } else {
        StartDock(pos);
      }
      return;
    }
    case tdsReorder: {
      // The reorder goes on within 18 pixels above and below the header; beyond that it becomes a
      // docking drag and does not turn back.
      if (pos.y() >= -18 && pos.y() <= th + 18) {
        // Probes at half the tab height, so only the horizontal position picks the tab.
        const int i = TabAt(QPointF(pos.x(), th / 2));
        if (i >= 0 && i != FPressIndex) {
          const QString id = FPanelIds[FPressIndex];
          FManager->HandleTabReorder(id, i);
          // The manager decides the new order, so the dragged tab is found again by its id instead
          // of being assumed at i.
          const int now = int(FPanelIds.indexOf(id));
          FPressIndex = now >= 0 ? now : int(FPanelIds.size()) - 1;
        }
      } else {
        StartDock(pos);
      }
      return;
    }
    case tdsDock:
      FManager->HandleDragMove(DockPlatform().MouseScreenPos());
      return;
    case tdsClose:
      // While the button is held, the highlight shows whether a release would close the tab.
      SetHover(FPressIndex, CloseHit(FPressIndex, pos), false);
      return;
    case tdsNone: {
      const int i = TabAt(pos);
      SetHover(i, CloseHit(i, pos), FOverflow && FOverflowRect.contains(pos));
      if (FShowPin) {
        const bool pin = PinRect().contains(pos);
        if (pin != FHoverPin) {
          FHoverPin = pin;
          update();
        }
      }
      UpdateCursor(pos);
      return;
    }
  }
}

void TombDockTabGroup::mouseReleaseEvent(QMouseEvent* AEvent)
{
  QWidget::mouseReleaseEvent(AEvent);
  // State and index are copied and reset first, so the group is already idle when the manager is
  // called.
  const TombDockTabDragState state = FDragState;
  const int pressed = FPressIndex;
  FDragState = tdsNone;
  FPressIndex = -1;
  if (state == tdsReorder || state == tdsDock) UpdateCursor(AEvent->position());
  if (state == tdsDock) {
    FManager->HandleDragEnd(DockPlatform().MouseScreenPos(), false);
  } else if (state == tdsClose && CloseHit(pressed, AEvent->position()) && pressed < FPanelIds.size()) {
    FManager->HandleTabClose(FPanelIds[pressed]);
  }
}

void TombDockTabGroup::keyPressEvent(QKeyEvent* AEvent)
{
  if (FDragState == tdsDock && AEvent->key() == Qt::Key_Escape) {
    AEvent->accept();
    CancelDrag();
    return;
  }
  QWidget::keyPressEvent(AEvent);
}

void TombDockTabGroup::leaveEvent(QEvent* AEvent)
{
  QWidget::leaveEvent(AEvent);
  // During a press or drag the mouse may leave the group; the hover state is kept until that ends.
  if (FDragState != tdsNone) return;
  SetHover(-1, false, false);
  if (FHoverPin) {
    FHoverPin = false;
    update();
  }
}

void TombDockTabGroup::SetHover(int AIndex, bool AClose, bool AOverflow)
{
  // Runs on each mouse move, so an unchanged state must not cause a repaint.
  if (AIndex == FHoverIndex && AClose == FHoverClose && AOverflow == FHoverOverflow) return;
  FHoverIndex = AIndex;
  FHoverClose = AClose;
  FHoverOverflow = AOverflow;
  // The whole caption on hover: a squeezed tab shows only its ends.
  setToolTip(AIndex >= 0 && AIndex < int(FPanelIds.size()) ? CaptionOf(AIndex) : QString());
  update();
}

void TombDockTabGroup::UpdateCursor(QPointF APoint)
{
  Qt::CursorShape shape = Qt::ArrowCursor;
  // In these two states the point is not looked at, which is why StartDock can pass an empty one.
  if (FDragState == tdsReorder || FDragState == tdsDock) {
    shape = Qt::SizeAllCursor;
  } else if (CloseHit(TabAt(APoint), APoint) || (FShowPin && PinRect().contains(APoint)) ||
             (FOverflow && FOverflowRect.contains(APoint))) {
    shape = Qt::PointingHandCursor;
  }
  if (shape == FCursor) return;
  FCursor = shape;
  setCursor(shape);
}
