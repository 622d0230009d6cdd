/*
 * Runs a small window inside the main one: geometry, hit areas, dragging, resizing and painting.
 * HitAt turns a point into an area; a press on the caption or frame starts a drag, while a press
 * on a button is only noted and acts on release. Each move computes the new bounds from those at
 * the start of the drag, so limits met on the way leave no error behind. What the user asked for
 * goes out through the events, which may be unset; the manager behind them changes the layout.
 */
#include "controls/dock/widgets/ombDockManager.InnerWindow.h"

#include "controls/dock/widgets/ombDockManager.Site.h"
#include "controls/dock/widgets/ombDockManager.Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kEdge = 4;
constexpr double kCorner = 12;
constexpr double kMinWidth = 160;
constexpr double kMinHeight = 100;
constexpr double kKeepInside = 80;
}  // namespace

TombDockInnerWindow::TombDockInnerWindow(QWidget* AParent, TombDockManagerBase* AManager, const QString& ASiteId)
    : QWidget(AParent), FManager(AManager), FSiteId(ASiteId)
{
  // Without tracking, moves would arrive only while a button is held, and FHot, which the hover
  // drawing and the double click depend on, would go stale.
  setMouseTracking(true);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  FHost = new TombDockSiteHost(this, AManager, ASiteId);
  layout->addWidget(FHost);
  ApplyTheme();
}

void TombDockInnerWindow::SetCaption(const QString& AValue)
{
  if (FCaption == AValue) return;
  FCaption = AValue;
  update();
}

void TombDockInnerWindow::SetActive(bool AValue)
{
  if (FActive == AValue) return;
  FActive = AValue;
  update();
}

void TombDockInnerWindow::ApplyTheme()
{
  // The margins keep the host off the caption and the 4 pixel frame, so mouse events there reach
  // this widget. They must be set again when the theme changes the caption height.
  layout()->setContentsMargins(4, int(std::ceil(CaptionHeight())), 4, 4);
  update();
  FHost->update();
}

// Counts from the window's top edge and includes the 4 pixels of frame above the caption: a tab
// height of 30 gives 28 + 4 = 32, and small tabs stop at 26.
float TombDockInnerWindow::CaptionHeight() const
{
  return std::max(22.0f, FManager->GetTheme().TabHeight() - 2) + 4;
}

QRectF TombDockInnerWindow::CaptionRect() const
{
  return QRectF(QPointF(4, 4), QPointF(width() - 4, CaptionHeight()));
}

QRectF TombDockInnerWindow::CloseButtonRect() const
{
  const QRectF c = CaptionRect();
  const double s = c.height() - 4;
  return QRectF(c.right() - 2 - (s + 2), c.top() + 2, s, s);
}

// The buttons are squares counted from the right. With a width of 300 and a caption height of 26
// the side is 18: close covers 274 to 292, dock 254 to 272.
QRectF TombDockInnerWindow::DockButtonRect() const
{
  const QRectF c = CaptionRect();
  const double s = c.height() - 4;
  return QRectF(c.right() - 2 - 2 * (s + 2), c.top() + 2, s, s);
}

// The order settles overlaps: buttons first, then corners, edges and caption. A corner needs a
// point in the 4 pixel frame and within 12 pixels of the corner, so (10, 2) is ihTopLeft but (10,
// 6) is already ihCaption.
TombDockInnerHit TombDockInnerWindow::HitAt(QPointF P) const
{
  const double x = P.x(), y = P.y(), w = width(), h = height();
  if (x < 0 || y < 0 || x >= w || y >= h) return ihNone;
  if (CloseButtonRect().contains(P)) return ihClose;
  if (DockButtonRect().contains(P)) return ihDock;
  if ((y < kEdge || x < kEdge) && x < kCorner && y < kCorner) return ihTopLeft;
  if ((y < kEdge || x >= w - kEdge) && x >= w - kCorner && y < kCorner) return ihTopRight;
  if ((y >= h - kEdge || x < kEdge) && x < kCorner && y >= h - kCorner) return ihBottomLeft;
  if ((y >= h - kEdge || x >= w - kEdge) && x >= w - kCorner && y >= h - kCorner) return ihBottomRight;
  if (x < kEdge) return ihLeft;
  if (x >= w - kEdge) return ihRight;
  if (y < kEdge) return ihTop;
  if (y >= h - kEdge) return ihBottom;
  return y < CaptionHeight() ? ihCaption : ihNone;
}

Qt::CursorShape TombDockInnerWindow::CursorFor(TombDockInnerHit AHit)
{
  switch (AHit) {
    case ihDock:
    case ihClose: return Qt::PointingHandCursor;
    case ihLeft:
    case ihRight: return Qt::SizeHorCursor;
    case ihTop:
    case ihBottom: return Qt::SizeVerCursor;
    case ihTopLeft:
    case ihBottomRight: return Qt::SizeFDiagCursor;
    case ihTopRight:
    case ihBottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
  }
}

// Sizes first, then moves. In a 300 x 200 area a window at left 290 goes back to 220, which leaves
// 80 pixels to grab. The top is checked against the bottom of the area first and against its top
// last, so the caption stays below the upper edge even when the area is lower than the caption.
QRectF TombDockInnerWindow::ClampRect(const QRectF& ARect, const QRectF& AArea, float ACaptionHeight)
{
  double w = std::max(kMinWidth, ARect.width()), h = std::max(kMinHeight, ARect.height());
  if (AArea.width() > 0) w = std::min(w, std::max(kMinWidth, AArea.width()));
  if (AArea.height() > 0) h = std::min(h, std::max(kMinHeight, AArea.height()));
  QRectF r(ARect.left(), ARect.top(), w, h);
  if (AArea.width() <= 0 || AArea.height() <= 0) return r;
  if (r.top() > AArea.bottom() - ACaptionHeight) r.moveTop(AArea.bottom() - ACaptionHeight);
  if (r.top() < AArea.top()) r.moveTop(AArea.top());
  if (r.left() > AArea.right() - kKeepInside) r.moveLeft(AArea.right() - kKeepInside);
  if (r.right() < AArea.left() + kKeepInside) r.moveRight(AArea.left() + kKeepInside);
  return r;
}

// The second pass uses the size ClampRect has settled. In a 300 x 200 area a 200 x 150 window at
// (250, -10) first becomes (220, 0) and then (100, 0).
QRectF TombDockInnerWindow::FitRect(const QRectF& ARect, const QRectF& AArea)
{
  QRectF r = ClampRect(ARect, AArea, 0);
  if (AArea.isEmpty()) return r;
  if (r.right() > AArea.right()) r.moveRight(AArea.right());
  if (r.left() < AArea.left()) r.moveLeft(AArea.left());
  if (r.bottom() > AArea.bottom()) r.moveBottom(AArea.bottom());
  if (r.top() < AArea.top()) r.moveTop(AArea.top());
  return r;
}

void TombDockInnerWindow::SetBounds(const QRectF& ARect)
{
  const QRect r(int(std::lround(ARect.left())), int(std::lround(ARect.top())), int(std::lround(ARect.width())),
                int(std::lround(ARect.height())));
  if (r != geometry()) setGeometry(r);
}

// Left alone during a drag, since mouseMoveEvent limits the bounds itself and still counts from
// FStartBounds.
void TombDockInnerWindow::ClampToParent()
{
  if (!parentWidget() || FDragging) return;
  const QRectF clamped = ClampRect(Bounds(), QRectF(parentWidget()->rect()), CaptionHeight());
  if (clamped != Bounds()) SetBounds(clamped);
}

// Drags are measured in the parent's coordinates because the window's own move along with it and
// would distort the distance.
QPointF TombDockInnerWindow::ToParent(QPointF AGlobal) const
{
  return parentWidget() ? QPointF(parentWidget()->mapFromGlobal(AGlobal)) : AGlobal;
}

// A press with any button raises and activates the window; the left button alone goes on to drag
// or to arm a title button.
void TombDockInnerWindow::mousePressEvent(QMouseEvent* AEvent)
{
  QWidget::mousePressEvent(AEvent);
  raise();
  if (OnActivated) OnActivated(*this);
  if (AEvent->button() != Qt::LeftButton) return;
  FPressed = HitAt(AEvent->position());
  if (FPressed == ihNone || FPressed == ihDock || FPressed == ihClose) return;
  FDragging = true;
  FDragStart = ToParent(AEvent->globalPosition());
  FStartBounds = Bounds();
  if (FPressed == ihCaption) setCursor(Qt::SizeAllCursor);
}

void TombDockInnerWindow::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
  // Not the base handling, which would press again: the second click starts no drag.
  AEvent->accept();
  raise();
  if (OnActivated) OnActivated(*this);
  // The first click's release has reset FPressed, so the release after this double click fires no
  // second request.
  if (FHot == ihCaption && OnDockRequest) OnDockRequest(*this);
}

void TombDockInnerWindow::mouseMoveEvent(QMouseEvent* AEvent)
{
  QWidget::mouseMoveEvent(AEvent);
  if (!FDragging) {
    const TombDockInnerHit hit = HitAt(AEvent->position());
    if (hit != FHot) {
      FHot = hit;
      update();
    }
    setCursor(CursorFor(hit));
    return;
  }
  const QPointF d = ToParent(AEvent->globalPosition()) - FDragStart;
  const QRectF area = parentWidget() ? QRectF(parentWidget()->rect()) : QRectF();
  const QRectF& S = FStartBounds;
  QRectF R = S;
  if (FPressed == ihCaption) {
    R = ClampRect(S.translated(d), area, CaptionHeight());
  } else {
    // A dragged edge stops at the parent's edge, or where it started if that was already outside,
    // and the minimum size wins over both. With the left edge at 50 and the right one at 250, a
    // pull of -120 on the right gives 210, not 130.
    if (FPressed == ihLeft || FPressed == ihTopLeft || FPressed == ihBottomLeft)
      R.setLeft(std::min(std::max(S.left() + d.x(), std::min(area.left(), S.left())), S.right() - kMinWidth));
    if (FPressed == ihRight || FPressed == ihTopRight || FPressed == ihBottomRight)
      R.setRight(std::max(std::min(S.right() + d.x(), std::max(area.right(), S.right())), S.left() + kMinWidth));
    if (FPressed == ihTop || FPressed == ihTopLeft || FPressed == ihTopRight)
      R.setTop(std::min(std::max(S.top() + d.y(), std::min(area.top(), S.top())), S.bottom() - kMinHeight));
    if (FPressed == ihBottom || FPressed == ihBottomLeft || FPressed == ihBottomRight)
      R.setBottom(std::max(std::min(S.bottom() + d.y(), std::max(area.bottom(), S.bottom())), S.top() + kMinHeight));
  }
  SetBounds(R);
}

void TombDockInnerWindow::mouseReleaseEvent(QMouseEvent* AEvent)
{
  QWidget::mouseReleaseEvent(AEvent);
  // The state is copied and cleared before an event is sent, so a handler sees IsDragging() false.
  // A drag that ends where it began reports nothing, and a title button counts only if press and
  // release hit the same one.
  const TombDockInnerHit pressed = FPressed;
  const bool dragged = FDragging;
  FPressed = ihNone;
  FDragging = false;
  const TombDockInnerHit at = HitAt(AEvent->position());
  setCursor(CursorFor(at));
  if (dragged && Bounds() != FStartBounds) {
    if (OnBoundsChanged) OnBoundsChanged(*this);
  } else if (pressed == ihClose && at == ihClose) {
    if (OnCloseRequest) OnCloseRequest(*this);
  } else if (pressed == ihDock && at == ihDock) {
    if (OnDockRequest) OnDockRequest(*this);
  }
}

void TombDockInnerWindow::leaveEvent(QEvent* AEvent)
{
  QWidget::leaveEvent(AEvent);
  if (FDragging || FHot == ihNone) return;
  FHot = ihNone;
  update();
}

void TombDockInnerWindow::paintEvent(QPaintEvent*)
{
  const TombDockTheme& theme = FManager->GetTheme();
  QPainter canvas(this);
  canvas.setRenderHint(QPainter::Antialiasing);
  const double w = width(), h = height(), ch = CaptionHeight();
  canvas.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(theme.HeaderBackground()));
  canvas.fillRect(QRectF(0, 0, w, ch), QColor::fromRgba(FActive ? theme.Accent() : theme.HeaderBackground()));
  const QColor text = QColor::fromRgba(FActive ? theme.AccentText() : theme.TabText());

  const QRectF caption = CaptionRect();
  const QRectF dock = DockButtonRect(), close = CloseButtonRect();
  const QRectF textBox(QPointF(caption.left() + 6, caption.top()), QPointF(dock.left() - 4, caption.bottom()));
  QFont font;
  if (!theme.FontFamily().isEmpty()) font.setFamily(theme.FontFamily());
  font.setPixelSize(std::max(1, qRound(theme.FontSize())));
  font.setBold(true);
  canvas.save();
  canvas.setClipRect(textBox);
  canvas.setFont(font);
  canvas.setPen(text);
  canvas.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FCaption);
  canvas.restore();

  QColor hotFill = text;
  hotFill.setAlpha(56);
  for (const auto& [button, hit] : {std::pair{dock, ihDock}, std::pair{close, ihClose}}) {
    if (FHot != hit) continue;
    QPainterPath path;
    path.addRoundedRect(button, 3, 3);
    canvas.fillPath(path, hotFill);
  }
  const QRectF glyph = dock.adjusted(5, 5, -5, -5);
  canvas.setPen(QPen(text, 1));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawRect(glyph);
  // The filled upper third makes the square look like a window with a title bar.
  canvas.fillRect(QRectF(glyph.left(), glyph.top(), glyph.width(), glyph.height() / 3), text);
  const QRectF cross = close.adjusted(6, 6, -6, -6);
  canvas.setPen(QPen(text, 1.5));
  canvas.drawLine(cross.topLeft(), cross.bottomRight());
  canvas.drawLine(cross.topRight(), cross.bottomLeft());

  // The half pixel offset puts the one pixel pen on whole pixels; otherwise antialiasing would
  // smear it over two.
  canvas.setPen(QPen(QColor::fromRgba(FActive ? theme.Accent() : theme.Border()), 1));
  canvas.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
}
