/*
 * Paints the window's surface and border and keeps eight resize handles along the window's outer
 * edges. The constructor, the resize setters, the frame's own resize, a parent change and the
 * event filter on the window all end in UpdateResizeHandles, which moves the handles to the window
 * and sets their bounds. Colours arrive from a styler through ApplyStyleManagerValues; without a
 * styler paintEvent asks the ribbon as it paints.
 */
#include "controls/ribbon/ombRibbon.Layout.h"

#include "controls/ribbon/ombRibbon.Styler.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TOmbRibbonLayout::TOmbRibbonLayout(QWidget* AParent) : QWidget(AParent)
{
  // The order has to match the enum from zreLeft on, since Handle uses AEdge - zreLeft as the
  // index, and also the bounds table in UpdateResizeHandles.
  const TOmbRibbonResizeEdge edges[] = {zreLeft, zreTop, zreRight, zreBottom,
                                        zreTopLeft, zreTopRight, zreBottomLeft, zreBottomRight};
  for (size_t i = 0; i < FHandles.size(); ++i) {
    auto* h = new TOmbRibbonResizeHandle(this);
    h->SetResizeEdge(edges[i]);
    h->hide();
    FHandles[i] = h;
  }
  UpdateResizeHandles();
}

TOmbRibbonLayout::~TOmbRibbonLayout()
{
  // The styler goes first, so the RegisterWithStyler call inside SetRibbon finds none and does not
  // register the dying frame again.
  SetStyleManager(nullptr);
  SetRibbon(nullptr);
  if (FWatchedForm) FWatchedForm->removeEventFilter(this);
  for (auto& h : FHandles)
    if (h && h->parentWidget() != this) delete h.data();
}

TOmbRibbonResizeHandle* TOmbRibbonLayout::Handle(TOmbRibbonResizeEdge AEdge) const
{
  return AEdge >= zreLeft && AEdge <= zreBottomRight ? FHandles[AEdge - zreLeft].data() : nullptr;
}

void TOmbRibbonLayout::SetBorderColor(TAlphaColor AValue)
{
  if (FBorderColor == AValue) return;
  FBorderColor = AValue;
  update();
}

void TOmbRibbonLayout::SetSurfaceColor(TAlphaColor AValue)
{
  if (FSurfaceColor == AValue) return;
  FSurfaceColor = AValue;
  update();
}

void TOmbRibbonLayout::SetEnableFormResize(bool AValue)
{
  if (FEnableFormResize == AValue) return;
  FEnableFormResize = AValue;
  UpdateResizeHandles();
}

void TOmbRibbonLayout::SetResizeBorderThickness(float AValue)
{
  if (std::fabs(AValue - FResizeBorderThickness) < 0.01f) return;
  FResizeBorderThickness = std::max(3.0f, AValue);
  UpdateResizeHandles();
}

void TOmbRibbonLayout::SetRibbon(TOmbRibbon* AValue)
{
  if (FRibbon == AValue) return;
  FRibbon = AValue;
  // Takes over the ribbon's styler only when the frame has none yet.
  if (!FStyleManager && AValue && dynamic_cast<TOmbRibbonStyler*>(AValue->StyleManager()))
    FStyleManager = AValue->StyleManager();
  RegisterWithStyler();
  update();
}

void TOmbRibbonLayout::SetStyleManager(QObject* AValue)
{
  if (FStyleManager == AValue) return;
  if (auto* old = dynamic_cast<TOmbRibbonStyler*>(FStyleManager.data())) old->UnregisterClient(this);
  FStyleManager = AValue;
  if (!AValue) update();
  RegisterWithStyler();
}

void TOmbRibbonLayout::RegisterWithStyler()
{
  if (auto* s = dynamic_cast<TOmbRibbonStyler*>(FStyleManager.data())) s->RegisterClient(this);
}

TOmbRibbon* TOmbRibbonLayout::EffectiveRibbon() const
{
  if (FRibbon) return FRibbon;
  return FindRibbonChild<TOmbRibbon>(window());
}

void TOmbRibbonLayout::ApplyStyleManagerValues(QObject* AStyleManager)
{
  auto* s = dynamic_cast<TOmbRibbonStyler*>(AStyleManager);
  if (!s) return;
  FSurfaceColor = s->SurfaceColor();
  FBorderColor = s->BorderColor();
  update();
}

void TOmbRibbonLayout::RefreshWindowState() { UpdateResizeHandles(); }

void TOmbRibbonLayout::UpdateResizeHandles()
{
  // The constructor stores this handle last, so nothing happens until all eight exist.
  if (!FHandles.back()) return;
  QWidget* form = parentWidget() ? window() : nullptr;
  const bool resizable = FEnableFormResize && IsRibbonFormResizable(form);
  QWidget* target = form ? form : this;
  if (form && form != FWatchedForm) {
    if (FWatchedForm) FWatchedForm->removeEventFilter(this);
    FWatchedForm = form;
    form->installEventFilter(this);
  }
  const int W = target->width(), H = target->height();
  const int T = int(std::lround(FResizeBorderThickness));
  // Edge strips are T thick and corners C square. At the default thickness of 6, C is 10, so an
  // 800 by 600 window has its right strip at x = 794 and the bottom right corner at 790, 590.
  const int C = std::max(T + 3, 10);
  const QRect bounds[] = {{0, 0, T, H}, {0, 0, W, T}, {std::max(0, W - T), 0, T, H}, {0, std::max(0, H - T), W, T},
                          {0, 0, C, C}, {std::max(0, W - C), 0, C, C}, {0, std::max(0, H - C), C, C},
                          {std::max(0, W - C), std::max(0, H - C), C, C}};
  for (size_t i = 0; i < FHandles.size(); ++i) {
    TOmbRibbonResizeHandle* h = FHandles[i];
    // setParent hides the handle, so setVisible has to come after it.
    if (h->parentWidget() != target) h->setParent(target);
    h->setGeometry(bounds[i]);
    h->setVisible(resizable);
  }
  // Corners after edges, so they win where they overlap.
  for (auto& h : FHandles) h->raise();
}

bool TOmbRibbonLayout::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AWatched == FWatchedForm) {
    const QEvent::Type t = AEvent->type();
    if (t == QEvent::Resize || t == QEvent::WindowStateChange) UpdateResizeHandles();
    // Content added to the window later must not cover the handles.
    else if (t == QEvent::ChildAdded) for (auto& h : FHandles) if (h) h->raise();
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

bool TOmbRibbonLayout::event(QEvent* AEvent)
{
  const bool r = QWidget::event(AEvent);
  if (AEvent->type() == QEvent::ParentChange) {
    // The new window may hold a ribbon; its styler is adopted if the frame has none.
    if (!FStyleManager)
      if (TOmbRibbon* rb = EffectiveRibbon(); rb && dynamic_cast<TOmbRibbonStyler*>(rb->StyleManager()))
        SetStyleManager(rb->StyleManager());
    UpdateResizeHandles();
  }
  return r;
}

void TOmbRibbonLayout::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  UpdateResizeHandles();
}

void TOmbRibbonLayout::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  TAlphaColor surface = FSurfaceColor, border = FBorderColor;
  // A styler's colours are already in the fields; the ribbon's are read at paint time and not
  // stored.
  if (!FStyleManager)
    if (TOmbRibbon* r = EffectiveRibbon()) surface = r->SurfaceColor(), border = r->BorderColor();
  const float W = width(), H = height();
  p.fillRect(rect(), OmbColor(surface));
  p.setPen(QPen(OmbColor(border), 1));
  p.setBrush(Qt::NoBrush);
  // The half pixel inset puts the one pixel pen on whole pixels; the lower limit keeps the
  // rectangle from turning over at size 0.
  p.drawRect(QRectF(QPointF(0.5, 0.5), QPointF(std::max(0.5f, W - 0.5f), std::max(0.5f, H - 0.5f))));
}
