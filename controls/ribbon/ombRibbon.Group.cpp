/*
 * Measures, places, folds and paints the controls of a ribbon group. PreferredWidth and
 * UpdateLayout walk the children in child order by the same column rules, so a change in one has
 * to be matched in the other. SetSize folds: it unfolds first, records the child order and the
 * affected controls, and for gsPopup hides them behind a drop-down button. Opening that drop-down
 * lends the controls to the menu through FillFoldMenu; when the menu hides, a queued call to
 * ReturnFromFoldMenu brings them back. FInFoldMenu marks the time between, in which SetSize
 * changes nothing.
 */
#include "controls/ribbon/ombRibbon.Group.h"

#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Caption.h"
#include "controls/ribbon/ombRibbon.DialogTemplate.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr TAlphaColor kBorder = 0xFFB7C1CC;
constexpr TAlphaColor kMutedText = 0xFF677482;

int Round(double AValue) { return int(std::lround(AValue)); }

// The ribbon above a control, by its parent chain.
TOmbRibbon* RibbonAbove(const QWidget* AControl)
{
  for (QWidget* w = AControl->parentWidget(); w; w = w->parentWidget())
    if (auto* r = dynamic_cast<TOmbRibbon*>(w)) return r;
  return nullptr;
}

// Uses isHidden and not isVisible, so children of a window that is not shown yet still count and
// the group can be measured early. Popup menus and windows parented to the group take no room in
// it.
bool IsLayoutChild(QObject* AChild)
{
  auto* w = qobject_cast<QWidget*>(AChild);
  return w && !w->isHidden() && !w->isWindow() && !dynamic_cast<TOmbRibbonPopupMenu*>(w);
}
}  // namespace

TOmbRibbonGroup::TOmbRibbonGroup(QWidget* AParent) : QWidget(AParent)
{
  resize(140, 92);
  // The page saw this child before it was a group.
  if (auto* page = dynamic_cast<TOmbRibbonPage*>(parentWidget())) page->UpdateLayout();
}

TOmbRibbonGroup::~TOmbRibbonGroup()
{
  // Controls lent to the open drop-down come home before the group goes, so they die with it.
  if (FFoldMenu) FFoldMenu->removeEventFilter(this);
  ReturnFromFoldMenu();
  // Once moved to the window, the menu is out of reach of Qt's deletion of the group's children,
  // so it is deleted here.
  if (FFoldMenu && FFoldMenu->parent() != this) delete FFoldMenu.data();
}

// A change between two folded sizes passes through gsLarge: Unfold undoes the old fold before the
// new one is recorded. While the controls are lent to the menu the call is ignored, so the caller
// may find Size() unchanged.
void TOmbRibbonGroup::SetSize(TOmbRibbonGroupSize AValue)
{
  if (FSize == AValue || FInFoldMenu) return;
  Unfold();
  if (AValue == gsLarge) return;
  FChildOrder.clear();
  for (QObject* child : children())
    if (auto* w = qobject_cast<QWidget*>(child); w && w != FFoldButton && w != FFoldMenu) FChildOrder.emplace_back(w);
  QString glyph;
  const QObjectList all = children();
  for (QObject* child : all) {
    if (!IsLayoutChild(child) || child == FFoldButton) continue;
    auto* w = static_cast<QWidget*>(child);
    auto* button = dynamic_cast<TOmbRibbonButton*>(w);
    if (AValue == gsSmall) {
      if (!button || button->Layout() != blLarge) continue;
      FFolded.emplace_back(w);
      button->SetFolded(true);
    } else {
      FFolded.emplace_back(w);
      if (glyph.isEmpty() && button) glyph = button->Glyph();
    }
  }
  FSize = AValue;
  if (AValue == gsPopup) {
    if (FFolded.empty()) {
      FSize = gsLarge;  // nothing to fold
      return;
    }
    for (const QPointer<QWidget>& w : FFolded) w->hide();
    if (!FFoldButton) {
      auto* menuButton = new TOmbRibbonMenuButton(this);
      menuButton->hide();
      menuButton->SetLayout(blLarge);
      FFoldMenu = new TOmbRibbonPopupMenu(this);
      FFoldMenu->hide();
      FFoldMenu->installEventFilter(this);
      menuButton->SetDropDownControl(FFoldMenu);
      menuButton->OnDropDownOpening = [this](TOmbRibbonButton*) { FillFoldMenu(); };
      FFoldButton = menuButton;
    }
    FFoldButton->SetCaption(FCaption);
    FFoldButton->SetHint(FCaption);
    FFoldButton->SetGlyph(glyph);
    FFoldButton->show();
  }
  UpdateLayout();
  update();
}

void TOmbRibbonGroup::Unfold()
{
  if (FFoldMenu && !FFoldMenu->isHidden()) FFoldMenu->CloseMenu(false);
  ReturnFromFoldMenu();
  // Read before FSize is reset: only gsPopup hid the controls, so only then are they shown again.
  const bool wasPopup = FSize == gsPopup;
  for (const QPointer<QWidget>& w : FFolded) {
    if (!w) continue;
    if (auto* b = dynamic_cast<TOmbRibbonButton*>(w.data())) b->SetFolded(false);
    if (wasPopup) w->show();
  }
  FFolded.clear();
  if (FFoldButton) FFoldButton->hide();
  FSize = gsLarge;
}

// Runs as the drop-down opens. Separators stay hidden in the group; the other folded controls move
// to the menu, buttons in their folded form. The menu becomes as wide as the widest control plus
// 12, but at least 160: a 200 wide control gives 212, a 100 wide one 160. The height is left as it
// is.
void TOmbRibbonGroup::FillFoldMenu()
{
  if (FInFoldMenu || !FFoldMenu) return;
  FInFoldMenu = true;
  float width = 160;
  for (const QPointer<QWidget>& w : FFolded) {
    if (!w || dynamic_cast<TOmbRibbonSeparator*>(w.data())) continue;
    w->setParent(FFoldMenu);
    if (auto* b = dynamic_cast<TOmbRibbonButton*>(w.data())) {
      b->SetFolded(true);
      width = std::max(width, b->PreferredWidth() + 12);
    } else {
      width = std::max(width, float(w->width() + 12));
    }
    w->show();
  }
  FFoldMenu->resize(int(std::ceil(width)), FFoldMenu->height());
}

// setParent puts a returning control at the end of the child list, and raise does the same, so
// raising all in the recorded order rebuilds it. With A, B, C where only A and C were lent, the
// list is B, A, C after the return and A, B, C after the raises.
void TOmbRibbonGroup::ReturnFromFoldMenu()
{
  if (!FInFoldMenu) return;
  FInFoldMenu = false;
  for (const QPointer<QWidget>& w : FFolded) {
    if (!w || w->parentWidget() == this) continue;
    w->hide();  // the group stays folded: hidden until it unfolds
    w->setParent(this);
  }
  // Back in their old order: the layout places children in child order.
  for (const QPointer<QWidget>& w : FChildOrder)
    if (w && w->parentWidget() == this) w->raise();
}

bool TOmbRibbonGroup::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  // The menu hides from inside a click of one of the lent controls: they come back afterwards.
  if (AWatched == FFoldMenu && AEvent->type() == QEvent::Hide) {
    // By the time the call runs the menu may be open again, in which case the controls stay lent.
    // The event itself goes on to the menu unconsumed.
    QPointer<TOmbRibbonGroup> self(this);
    QMetaObject::invokeMethod(
        this, [self] { if (self && self->FFoldMenu && self->FFoldMenu->isHidden()) self->ReturnFromFoldMenu(); },
        Qt::QueuedConnection);
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

void TOmbRibbonGroup::SetCaption(const QString& AValue)
{
  if (FCaption == AValue) return;
  FCaption = AValue;
  if (FFoldButton) FFoldButton->SetCaption(AValue);
  RequestLayout();
}

void TOmbRibbonGroup::SetCaptionAlignment(TOmbRibbonGroupCaptionAlignment AValue)
{
  if (FCaptionAlignment == AValue) return;
  FCaptionAlignment = AValue;
  update();
}

void TOmbRibbonGroup::SetCompact(bool AValue)
{
  if (FCompact == AValue) return;
  FCompact = AValue;
  RequestLayout();
}

void TOmbRibbonGroup::SetContentPadding(const QMarginsF& AValue)
{
  if (FContentPadding == AValue) return;
  FContentPadding = AValue;
  RequestLayout();
}

void TOmbRibbonGroup::SetImages(IOmbRibbonImageList* AValue)
{
  if (FImages == AValue) return;
  FImages = AValue;
  update();
}

void TOmbRibbonGroup::SetLargeImages(IOmbRibbonImageList* AValue)
{
  if (FLargeImages == AValue) return;
  FLargeImages = AValue;
  update();
}

void TOmbRibbonGroup::SetOptionButtonVisible(bool AValue)
{
  if (FOptionButtonVisible == AValue) return;
  FOptionButtonVisible = AValue;
  RequestLayout();
}

// 0, also the result of a negative value, means no priority of its own: EffectivePriority then
// takes the group's position.
void TOmbRibbonGroup::SetPriorityID(int AValue)
{
  AValue = std::max(0, AValue);
  if (FPriorityID == AValue) return;
  FPriorityID = AValue;
  if (auto* page = dynamic_cast<TOmbRibbonPage*>(parentWidget())) page->UpdateLayout();
  else update();
}

// Inside a page the page lays out, since a new width of this group can move its neighbours; alone,
// the group only places its own children.
void TOmbRibbonGroup::RequestLayout()
{
  if (auto* page = dynamic_cast<TOmbRibbonPage*>(parentWidget())) page->UpdateLayout();
  else UpdateLayout();
  update();
}

// The area above the 16 px caption band. With no padding, 140 by 92 gives left 2, top 2, right
// 134, bottom 73. Large padding cannot turn it inside out: width and height stay at least 1.
QRectF TOmbRibbonGroup::ContentRect() const
{
  const double W = width(), H = height();
  QRectF r = FCompact ? QRectF(QPointF(1, 2), QPointF(W - 4, H - 16 - 2)) : QRectF(QPointF(2, 2), QPointF(W - 6, H - 16 - 3));
  r.setLeft(r.left() + FContentPadding.left());
  r.setTop(r.top() + FContentPadding.top());
  r.setRight(std::max(r.right() - FContentPadding.right(), r.left() + 1));
  r.setBottom(std::max(r.bottom() - FContentPadding.bottom(), r.top() + 1));
  return r;
}

QRectF TOmbRibbonGroup::OptionButtonRect() const
{
  const double W = width(), H = height();
  return QRectF(QPointF(W - 14, H - 14), QPointF(W - 5, H - 2));
}

// Works without moving anything. Two small buttons of 50 and 60 followed by a large one of 44, not
// compact: 4 + 60 + 3 = 67, then + 44 + 3 = 114, and the last gap swapped for a margin of 4 gives
// 115. An option button adds 12; the caption and a minimum of 80 can raise the result.
float TOmbRibbonGroup::PreferredWidth() const
{
  const float gap = FCompact ? 0 : 3;
  float x = FCompact ? 2 : 4, c = 0;
  int n = 0;
  auto close = [&] {
    if (n == 0) return;
    x += c + gap;
    c = 0;
    n = 0;
  };
  for (QObject* child : children()) {
    if (!IsLayoutChild(child)) continue;
    auto* w = static_cast<QWidget*>(child);
    auto* button = dynamic_cast<TOmbRibbonButton*>(w);
    if (dynamic_cast<TOmbRibbonSeparator*>(w)) {
      close();
      x += (FCompact ? 3 : 5) + gap;
    } else if (button && button->Layout() == blLarge) {
      close();
      x += button->PreferredWidth() + gap;
    } else {
      c = std::max(c, button ? button->PreferredWidth() : std::max(34.0f, float(w->width())));
      if (++n == 3) close();
    }
  }
  close();
  if (x > 8) x = x - gap + 4;
  if (FOptionButtonVisible) x += 12;
  x += float(FContentPadding.left() + FContentPadding.right());
  const float caption = std::ceil(MultiLineTextWidth(FCaption, 0, -1, 8) + 10 + (FOptionButtonVisible ? 12 : 0));
  float result = std::max({80.0f, x, caption});
  if (FCompact) result = std::max(52.0f, result - 32);
  return result;
}

void TOmbRibbonGroup::UpdateLayout()
{
  if (FInLayout) return;
  FInLayout = true;
  const QRectF r = ContentRect();
  double x = FCompact ? r.left() : r.left() + 2;
  // Three rows share the height: at a content height of 71, (71 - 10) / 3 rounds down to 20, and
  // with the top at 2 the rows start at 10, 30 and 50.
  const double h = std::max(18.0, std::floor((r.height() - 10) / 3));
  const double gap = FCompact ? 0 : 3;
  std::vector<QWidget*> column;
  // Places the collected controls as one column, all as wide as the widest, and empties the
  // buffer. Called when three are collected, before a separator or large button, and once at the
  // end for the rest.
  auto place = [&] {
    if (column.empty()) return;
    double w = FCompact ? 26 : 34;
    for (QWidget* item : column) {
      auto* b = dynamic_cast<TOmbRibbonButton*>(item);
      w = std::max<double>(w, b ? b->PreferredWidth() : item->width());
    }
    for (size_t i = 0; i < column.size(); ++i)
      column[i]->setGeometry(Round(x), Round(r.top() + 8 + double(i) * h), Round(w), Round(h));
    x += w + gap;
    column.clear();
  };
  for (QObject* child : children()) {
    if (!IsLayoutChild(child)) continue;
    auto* w = static_cast<QWidget*>(child);
    auto* button = dynamic_cast<TOmbRibbonButton*>(w);
    if (dynamic_cast<TOmbRibbonSeparator*>(w)) {
      place();
      if (FCompact) {
        w->setGeometry(Round(x), Round(r.top() + 3), 3, Round(r.height() - 6));
        x += 3 + gap;
      } else {
        w->setGeometry(Round(x), Round(r.top() + 4), 8, Round(r.height() - 8));
        x += 8 + gap;
      }
    } else if (button && button->Layout() == blLarge) {
      place();
      button->setGeometry(Round(x), Round(r.top() + 2), Round(std::ceil(button->PreferredWidth())), Round(r.height()));
      x += button->width() + gap;
    } else {
      column.push_back(w);
      if (column.size() == 3) place();
    }
  }
  place();
  FInLayout = false;
}

// A child created with this group as its parent arrives here before its own constructor has run,
// so it is still a plain QWidget to dynamic_cast; a later pass places it by its real kind.
void TOmbRibbonGroup::childEvent(QChildEvent* AEvent)
{
  QWidget::childEvent(AEvent);
  if (AEvent->type() == QEvent::ChildAdded || AEvent->type() == QEvent::ChildRemoved) UpdateLayout();
}

void TOmbRibbonGroup::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  UpdateLayout();
}

// An options dialog takes precedence; OnOptionClick is called only when there is none, or when it
// has been destroyed.
void TOmbRibbonGroup::mouseReleaseEvent(QMouseEvent* AEvent)
{
  QWidget::mouseReleaseEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton || !FOptionButtonVisible) return;
  if (!OptionButtonRect().contains(AEvent->position())) return;
  if (FOptionsDialog) FOptionsDialog->Execute(this);
  else if (OnOptionClick) OnOptionClick(this);
}

void TOmbRibbonGroup::paintEvent(QPaintEvent*)
{
  QPainter P(this);
  const double W = width(), H = height();
  const TOmbRibbon* r = RibbonAbove(this);
  P.fillRect(QRectF(QPointF(0, H - 16), QPointF(W, H)), OmbColor(r ? r->EffectiveFaceColor() : 0xFFFFFFFF));
  // The border colour with its alpha replaced by 0x66, about 40 percent: 0xFFB7C1CC becomes
  // 0x66B7C1CC.
  const TAlphaColor divider = ((r ? r->BorderColor() : kBorder) & 0x00FFFFFF) | 0x66000000u;
  P.setPen(QPen(OmbColor(divider), 1));
  P.drawLine(QPointF(W - 0.5, 6), QPointF(W - 0.5, H - 2));
  const TAlphaColor muted = r ? r->MutedTextColor() : kMutedText;
  QRectF caption(QPointF(5, H - 16), QPointF(W - 5 - (FOptionButtonVisible ? 12 : 0), H - 0.5));
  const QFont saved = P.font();
  QFont f = saved;
  f.setPointSizeF(std::max(8.0, saved.pointSizeF() - 1));
  P.setFont(f);
  P.setPen(OmbColor(muted));
  const TOmbTextAlign align = FCaptionAlignment == gcaLeft ? TOmbTextAlign::taLeading : FCaptionAlignment == gcaRight ? TOmbTextAlign::taTrailing : TOmbTextAlign::taCenter;
  CachedDrawText(&P, caption, FCaption, false, 1, 0, align, TOmbTextAlign::taCenter);
  P.setFont(saved);
  if (FOptionButtonVisible) {
    const QRectF o = OptionButtonRect();
    const double L = o.left(), T = o.top(), R = o.right(), B = o.bottom();
    P.setPen(QPen(OmbColor(muted), 1));
    P.setBrush(Qt::NoBrush);
    P.drawRect(QRectF(QPointF(L + 1, T + 1), QPointF(R - 1, B - 1)));
    P.drawLine(QPointF(L + 3, B - 4), QPointF(R - 3, T + 4));
    P.drawLine(QPointF(R - 5, T + 4), QPointF(R - 3, T + 4));
    P.drawLine(QPointF(R - 3, T + 4), QPointF(R - 3, T + 6));
  }
}

// ---- separator ----

TOmbRibbonSeparator::TOmbRibbonSeparator(QWidget* AParent) : QWidget(AParent)
{
  setFocusPolicy(Qt::NoFocus);
  // Clicks on the divider go to the group below it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(10, 70);
}

void TOmbRibbonSeparator::paintEvent(QPaintEvent*)
{
  QPainter P(this);
  const TOmbRibbon* r = RibbonAbove(this);
  P.setPen(QPen(OmbColor(r ? r->BorderColor() : kBorder), 1));
  P.drawLine(QPointF(width() / 2.0, 6), QPointF(width() / 2.0, height() - 6));
}
