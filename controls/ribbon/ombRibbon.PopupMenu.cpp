/*
 * Implements drop-down menus that are shown as child widgets inside the opener's window, and the
 * button that carries a drop-down arrow. A menu stacks its visible children in one column. Menus
 * of the same owner find each other through a shared list, and a menu whose opener lies inside
 * another menu counts as its submenu. Opening from a control closes submenus, then unrelated menus
 * if FAutoClose is set, and starts watching presses through an application-wide event filter.
 * Closing or hiding ends that watch and closes the submenus.
 */
#include "controls/ribbon/ombRibbon.PopupMenu.h"

#include "controls/icons/ombRibbon.Glyphs.h"
#include "controls/ribbon/ombRibbon.Caption.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.MacTheme.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Every live menu; menus with the same owner know each other through it.
std::vector<TOmbRibbonPopupMenu*>& AllMenus()
{
  static std::vector<TOmbRibbonPopupMenu*> menus;
  return menus;
}
}  // namespace

TOmbRibbonPopupMenu::TOmbRibbonPopupMenu(QWidget* AOwner) : QWidget(AOwner), FOwner(AOwner)
{
  AllMenus().push_back(this);
  hide();
  resize(200, 120);
}

TOmbRibbonPopupMenu::~TOmbRibbonPopupMenu()
{
  Unhook();
  // Siblings dereferences every entry of the list, so a destroyed menu must leave it.
  std::erase(AllMenus(), this);
}

void TOmbRibbonPopupMenu::SetItemHeight(float AValue)
{
  FItemHeight = std::max(22.0f, AValue);
  UpdateLayout();
}

bool TOmbRibbonPopupMenu::Contains(const QWidget* AControl) const
{
  // The walk starts at the control itself, so a menu contains itself; null gives false.
  for (const QWidget* w = AControl; w; w = w->parentWidget())
    if (w == this) return true;
  return false;
}

std::vector<TOmbRibbonPopupMenu*> TOmbRibbonPopupMenu::Siblings() const
{
  // The result is a copy, so callers can close menus while looping over it. Menus without an owner
  // count as siblings of each other.
  std::vector<TOmbRibbonPopupMenu*> result;
  for (TOmbRibbonPopupMenu* m : AllMenus())
    if (m != this && m->FOwner == FOwner && !m->isHidden()) result.push_back(m);
  return result;
}

void TOmbRibbonPopupMenu::CloseChildMenus()
{
  for (TOmbRibbonPopupMenu* m : Siblings())
    if (m->FOpenerControl && Contains(m->FOpenerControl)) m->CloseMenu(false);
}

void TOmbRibbonPopupMenu::CloseUnrelatedMenus()
{
  for (TOmbRibbonPopupMenu* m : Siblings()) {
    const bool parentMenu = FOpenerControl && m->Contains(FOpenerControl);
    const bool subMenu = m->FOpenerControl && Contains(m->FOpenerControl);
    if (!parentMenu && !subMenu) m->CloseMenu(false);
  }
}

void TOmbRibbonPopupMenu::Unhook()
{
  // FHookedForm tells whether the filter is installed, so a repeated call does nothing. qApp may
  // already be gone when a menu dies late in shutdown.
  if (FHookedForm && qApp) qApp->removeEventFilter(this);
  FHookedForm = nullptr;
}

void TOmbRibbonPopupMenu::UpdateLayout()
{
  // The resize at the end comes back through resizeEvent; the flag stops that recursion.
  if (FLayingOut) return;
  FLayingOut = true;
  int y = 6;
  const int h = int(std::lround(FItemHeight));
  for (QObject* c : children()) {
    auto* w = qobject_cast<QWidget*>(c);
    if (!w || w->isHidden()) continue;
    if (auto* b = dynamic_cast<TOmbRibbonButton*>(w)) b->SetFolded(true);
    w->setGeometry(6, y, width() - 12, h);
    y += h + 2;
  }
  // Two items of height 22 sit at y = 6 and 30, leave y at 54 and give a height of 58; an empty
  // menu gets 36.
  resize(width(), std::max(36, y + 4));
  FLayingOut = false;
  update();
}

void TOmbRibbonPopupMenu::OpenFromControl(QWidget* AOpener, float ALeft, float ATop)
{
  FOpenerControl = AOpener;
  QWidget* host = nullptr;
  if (AOpener) {
    host = AOpener->window();
    // An opener that is itself a window offers no host: the menu keeps its parent and no press
    // outside is watched.
    if (host == AOpener) host = nullptr;
  }
  // The menu must be a child of the host, because its position is given in host coordinates and
  // eventFilter looks for menus among the host's children.
  if (host && parentWidget() != host) {
    setParent(host);
    hide();
  }
  CloseChildMenus();
  if (FAutoClose) CloseUnrelatedMenus();
  // Drop the old watch first, since this opener may live in another window than the last one.
  Unhook();
  if (host) {
    // Watch the opener's window for clicks outside the menus.
    FHookedForm = host;
    qApp->installEventFilter(this);
  }
  UpdateLayout();
  move(int(std::lround(ALeft)), int(std::lround(ATop)));
  show();
  raise();
  if (AOpener) AOpener->update();
}

void TOmbRibbonPopupMenu::OpenAt(float ALeft, float ATop)
{
  FOpenerControl = nullptr;
  CloseChildMenus();
  // Without an opener there is no parent menu to spare, so the owner's other visible menus close
  // whatever FAutoClose says.
  CloseUnrelatedMenus();
  UpdateLayout();
  move(int(std::lround(ALeft)), int(std::lround(ATop)));
  show();
  raise();
}

void TOmbRibbonPopupMenu::CloseMenu(bool ACloseParentChain)
{
  CloseChildMenus();
  Unhook();
  // Keep the opener before hiding, because hideEvent clears FOpenerControl and the parent chain
  // could not be followed afterwards.
  QPointer<QWidget> opener = FOpenerControl;
  hide();
  FOpenerControl = nullptr;
  // Climbs one level per call, as long as the opener is a direct child of a menu.
  if (ACloseParentChain && opener)
    if (auto* parentMenu = dynamic_cast<TOmbRibbonPopupMenu*>(opener->parentWidget())) parentMenu->CloseMenu(true);
}

void TOmbRibbonPopupMenu::hideEvent(QHideEvent* AEvent)
{
  QWidget::hideEvent(AEvent);
  // Repeats the cleanup of CloseMenu for hides that do not go through it, such as the window being
  // hidden.
  Unhook();
  CloseChildMenus();
  QPointer<QWidget> opener = FOpenerControl;
  FOpenerControl = nullptr;
  if (opener) opener->update();
}

bool TOmbRibbonPopupMenu::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  // A press goes to the widget under the pointer, not to the window: every press is seen here
  // and those inside the watched window count. A press on the opener is left to the opener,
  // whose click toggles the menu.
  auto* target = qobject_cast<QWidget*>(AWatched);
  if (FHookedForm && target && AEvent->type() == QEvent::MouseButtonPress && target->window() == FHookedForm &&
      !(FOpenerControl && (target == FOpenerControl || FOpenerControl->isAncestorOf(target)))) {
    auto* e = static_cast<QMouseEvent*>(AEvent);
    if (e->button() == Qt::LeftButton) {
      // The press position is relative to the pressed widget; menu geometry is relative to the
      // window.
      const QPoint p = target->mapTo(FHookedForm.data(), e->position().toPoint());
      bool inside = false;
      // Any visible menu of the window counts as inside, so a press in a submenu does not close
      // its parent.
      for (QObject* c : FHookedForm->children())
        if (auto* m = dynamic_cast<TOmbRibbonPopupMenu*>(c); m && !m->isHidden() && m->geometry().contains(p)) inside = true;
      if (!inside) CloseMenu(true);
    }
  }
  // The press is not swallowed: the same click that closes the menu still reaches the widget under
  // it.
  return false;
}

void TOmbRibbonPopupMenu::childEvent(QChildEvent* AEvent)
{
  QWidget::childEvent(AEvent);
  if (AEvent->type() == QEvent::ChildAdded || AEvent->type() == QEvent::ChildRemoved) UpdateLayout();
}

void TOmbRibbonPopupMenu::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  UpdateLayout();
}

TOmbRibbon* TOmbRibbonPopupMenu::PaintRibbon() const
{
  // The opener's ribbon comes first; the search from the owner, or from the menu itself, is the
  // fallback.
  if (FOpenerControl)
    if (TOmbRibbon* r = RibbonOf(FOpenerControl)) return r;
  return FindRibbonInOwners(FOwner ? static_cast<const QObject*>(FOwner) : this);
}

void TOmbRibbonPopupMenu::paintEvent(QPaintEvent*)
{
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  const TOmbRibbon* r = PaintRibbon();
  TAlphaColor fill = 0xFFFFFFFF, border = 0xFFB7C1CC;
  if (r && r->EffectivePresentationMode() == rpmMacToolbar) {
    const TOmbRibbonMacPalette pal = OmbRibbonMacPalette(r->MacTheme());
    fill = pal.Surface;
    border = pal.Border;
  } else if (r) {
    const TAlphaColor face = r->EffectiveFaceColor();
    const float luma = float(0.299 * ((face >> 16) & 0xFF) + 0.587 * ((face >> 8) & 0xFF) + 0.114 * (face & 0xFF));
    // A dark face colour fills the menu, a light one gives white: 0xFF2B2B2B has luma 43 and is
    // used, 0xFFF5F7FA has about 247 and is replaced.
    fill = luma < 145 ? face : 0xFFFFFFFF;
    border = r->BorderColor();
  }
  P.setPen(Qt::NoPen);
  P.setBrush(OmbColor(fill));
  P.drawRoundedRect(QRectF(rect()), 6, 6);
  P.setPen(QPen(OmbColor(border), 1));
  P.setBrush(Qt::NoBrush);
  // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside the
  // widget.
  P.drawRoundedRect(QRectF(QPointF(0.5, 0.5), QPointF(width() - 0.5, height() - 0.5)), 6, 6);
}

// ---- menu button ----

float TOmbRibbonMenuButton::PreferredWidth() const
{
  const float B = TOmbRibbonButton::PreferredWidth();
  if (Layout() == blSmall) return std::max(B + 3, ShowCaption() ? 42.0f : 26.0f);
  // A width set by hand is taken as it is, with no extra room for the arrow.
  if (LargeWidthMode() == bwmManual && LargeWidth() > 0) return B;
  const float P = PaddingLeft() + PaddingRight() + 10;
  const float Q = std::max(PaddingLeft() + PaddingRight(), ParentGroupIsCompact(this) ? 6.0f : 8.0f);
  // Adds only the padding that P asks for beyond Q. With paddings of 3 + 3 in a group that is not
  // compact, P is 16, Q is 8 and the button grows by 8.
  float w = B + std::max(0.0f, P - Q);
  if (ShowCaption()) {
    // A caption with fixed breaks, or with no place to break, cannot be wrapped further, so its
    // widest line must fit. Other captions widen the button only when they would need more than
    // two lines.
    if (CaptionHasLineBreak(Caption()) || !CaptionHasBreakOrSpace(Caption()))
      w = std::max(w, std::ceil(MultiLineTextWidth(Caption(), 0, -1, 9) + P + 6));
    else if (CountWrappedLines(Caption(), std::max(1.0f, w - P), 0, -1, 9) > 2)
      w = MinWidthForLines(Caption(), std::max(1.0f, w - P), std::max(1.0f, MultiLineTextWidth(Caption(), 0, -1, 9)), 2, 0, -1, 9) + P + 6;
  }
  return std::max(std::ceil(w), 60.0f);
}

QPointF TOmbRibbonMenuButton::ArrowCenter() const
{
  const double W = width(), H = height();
  if (Layout() == blSmall) return {W - 6, H / 2};
  const QRectF area(QPointF(1, 0), QPointF(W - 1, ParentGroupIsCompact(this) ? 41 : 44));
  // Measuring text needs a painter, and this method also has to work outside a paint event, so a
  // one-pixel image serves as the device.
  QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter P(&probe);
  P.setFont(font());
  const QRectF caption = LargeCaptionRect(&P, HasImage(), area);
  QFont f = P.font();
  f.setPointSizeF(std::max(9.0, f.pointSizeF() - 1));
  P.setFont(f);
  if (ShowCaption() && !caption.isEmpty()) {
    const QStringList lines = WrapCaptionLines(&P, Caption(), float(caption.width()));
    if (lines.size() > 1) {
      const double w = std::min<double>(CachedTextWidth(&P, lines.last()), caption.width());
      const double h = CachedTextHeight(&P, QStringLiteral("Ag"));
      const double g = std::max(1.0, h * CaptionLineSpacing());
      const double top = caption.top() + std::max(0.0, (caption.height() - (h + g)) / 2);
      // A wrapped caption has the arrow 5 to the right of its last line, held at least 4 from the
      // right and bottom edges; otherwise it sits centred at the bottom.
      return {std::min(W - 4, caption.center().x() + w / 2 + 5), std::min(H - 4, top + h + g / 2 + 0.5)};
    }
  }
  return {W / 2, H - 3.75};
}

void TOmbRibbonMenuButton::paintEvent(QPaintEvent* AEvent)
{
  // The base class paints first, so the divider and the arrow end up on top of it.
  TOmbRibbonButton::paintEvent(AEvent);
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  const TOmbRibbon* r = RibbonOf(this);
  const TAlphaColor arrow = r ? r->MutedTextColor() : 0xFF546273;
  if (Layout() == blSmall) {
    P.setOpacity(0.5);
    P.setPen(QPen(OmbColor(arrow), 1));
    P.drawLine(QPointF(width() - 10, 4), QPointF(width() - 10, height() - 4));
    // Back to full opacity, or the arrow would be drawn half transparent like the divider.
    P.setOpacity(1);
  }
  FillArrowTriangle(this, &P, ArrowCenter(), 7, 4, 1, arrow, 1);
}
