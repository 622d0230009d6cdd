/*
 * Lays out a row of 24-pixel buttons and paints the bar to match the ribbon around it. Adding or
 * removing a child, or resizing, leads to UpdateLayout, which sizes the bar from its visible
 * children and then places the buttons side by side. Layout and painting both climb the parent
 * chain afresh to find the ribbon, so no ribbon pointer is stored that could go stale after a move
 * to another parent.
 */
#include "controls/ribbon/ombRibbon.QuickAccessBar.h"

#include "controls/ribbon/ombRibbon.Button.h"

#include <QChildEvent>
#include <QPainter>

#include <algorithm>

namespace {
TOmbRibbon* RibbonAbove(const QWidget* AControl)
{
  for (QWidget* w = AControl->parentWidget(); w; w = w->parentWidget())
    if (auto* r = dynamic_cast<TOmbRibbon*>(w)) return r;
  return nullptr;
}
}  // namespace

TOmbRibbonQuickAccessBar::TOmbRibbonQuickAccessBar(QWidget* AParent) : QWidget(AParent)
{
  resize(90, 28);
  // The ribbon saw this child before it was a bar.
  if (auto* r = dynamic_cast<TOmbRibbon*>(parentWidget())) r->AttachQuickAccessBar(this);
}

bool TOmbRibbonQuickAccessBar::event(QEvent* AEvent)
{
  if (AEvent->type() == QEvent::ParentChange)
    if (auto* r = dynamic_cast<TOmbRibbon*>(parentWidget())) r->AttachQuickAccessBar(this);
  return QWidget::event(AEvent);
}

void TOmbRibbonQuickAccessBar::SetImages(IOmbRibbonImageList* AValue)
{
  if (FImages == AValue) return;
  FImages = AValue;
  UpdateLayout();
}

void TOmbRibbonQuickAccessBar::SetLargeImages(IOmbRibbonImageList* AValue)
{
  if (FLargeImages == AValue) return;
  FLargeImages = AValue;
  UpdateLayout();
}

float TOmbRibbonQuickAccessBar::PreferredWidth() const
{
  int n = 0;
  for (QObject* c : children())
    if (auto* w = qobject_cast<QWidget*>(c); w && !w->isHidden()) ++n;
  // A child that is not hidden counts 28 pixels, a 24-pixel button and a gap of 4: three give 6 +
  // 84 = 90, while one gives 34 and is raised to 42.
  return std::max(42.0f, 6.0f + 28.0f * float(n));
}

void TOmbRibbonQuickAccessBar::UpdateLayout()
{
  // The resize below can send a resizeEvent, which calls this method again; the flag ends that
  // inner call.
  if (FInLayout) return;
  FInLayout = true;
  resize(int(PreferredWidth()), height());
  const TOmbRibbon* r = RibbonAbove(this);
  // In the header the row is centred: a height of 28 gives (28 - 24) / 2 = 2, and max stops a
  // lower bar from pushing it above the top edge.
  const int y = r && !r->ShowQATBelow() ? std::max(0, (height() - 24) / 2) : 2;
  int x = 3;
  for (QObject* c : children()) {
    auto* b = dynamic_cast<TOmbRibbonButton*>(c);
    if (!b || b->isHidden()) continue;
    if (!b->Images() && FImages) b->SetImages(FImages);
    b->SetLayout(blSmall);
    b->SetShowCaption(false);
    b->setGeometry(x, y, 24, 24);
    x += 24 + 4;
  }
  FInLayout = false;
  update();
}

void TOmbRibbonQuickAccessBar::childEvent(QChildEvent* AEvent)
{
  QWidget::childEvent(AEvent);
  if (AEvent->type() == QEvent::ChildAdded || AEvent->type() == QEvent::ChildRemoved) UpdateLayout();
}

void TOmbRibbonQuickAccessBar::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  UpdateLayout();
}

void TOmbRibbonQuickAccessBar::paintEvent(QPaintEvent*)
{
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  const TOmbRibbon* r = RibbonAbove(this);
  const QRectF local(rect());
  if (r && !r->ShowQATBelow()) {
    P.fillRect(local, OmbColor(r->QATColor()));
    // A bar in the header's own colour gets no outline, so it merges with the header.
    if (r->QATColor() == r->HeaderColor()) return;
    P.setPen(QPen(OmbColor(r->QATBorderColor()), 1));
    P.drawRoundedRect(local.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    return;
  }
  P.setPen(QPen(OmbColor(r ? r->QATBorderColor() : 0xFFB7C1CC), 1));
  P.setBrush(OmbColor(r ? r->QATColor() : 0xFFF4F8FC));
  P.drawRoundedRect(local.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}
