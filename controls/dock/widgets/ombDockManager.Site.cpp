/*
 * Provides the surfaces that docked, floating and dragged content is placed on. A floating window
 * wraps one site host in a layout without margins, so resizing the window resizes the host, which
 * passes its site id to the manager. A user's close request is turned into a callback unless
 * ForceClose was called before. The ghost window wraps a view that paints a mock panel from the
 * theme. Colours are fetched from the manager at paint time, except the window palette, which
 * ApplyTheme has to renew.
 */
#include "controls/dock/widgets/ombDockManager.Site.h"

#include "controls/dock/widgets/ombDockManager.Theme.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// Each of the four values is rounded on its own, halves to even: a left of 10.5 becomes 10 and a
// width of 11.5 becomes 12.
QRect RoundedRect(const QRectF& R)
{
  return QRect(int(FvRoundHalfEven(R.left())), int(FvRoundHalfEven(R.top())), int(FvRoundHalfEven(R.width())),
               int(FvRoundHalfEven(R.height())));
}

void FillWhole(QWidget* AWidget)
{
  auto* layout = new QVBoxLayout(AWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}
}  // namespace

TombDockSiteHost::TombDockSiteHost(QWidget* AParent, TombDockManagerBase* AManager, const QString& ASiteId)
    : QWidget(AParent), FManager(AManager), FSiteId(ASiteId)
{
}

void TombDockSiteHost::paintEvent(QPaintEvent*)
{
  QPainter canvas(this);
  canvas.fillRect(rect(), QColor::fromRgba(FManager->GetTheme().Background()));
}

void TombDockSiteHost::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  FManager->HandleSiteResized(FSiteId);
}

TombDockFloatingWindow::TombDockFloatingWindow(TombDockManagerBase* AManager, const QString& ASiteId)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FManager(AManager), FSiteId(ASiteId)
{
  // The layout must exist before layout()->addWidget below, and FHost must exist before
  // ApplyTheme, which repaints it.
  FillWhole(this);
  FHost = new TombDockSiteHost(this, AManager, ASiteId);
  layout()->addWidget(FHost);
  ApplyTheme();
}

void TombDockFloatingWindow::ApplyTheme()
{
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(FManager->GetTheme().Background()));
  setPalette(palette);
  setAutoFillBackground(true);
  FHost->update();
}

void TombDockFloatingWindow::SetScreenBounds(const QRectF& ARect)
{
  setGeometry(RoundedRect(ARect));
}

QRectF TombDockFloatingWindow::ScreenBounds() const
{
  const QRect g = geometry();
  return QRectF(g.x(), g.y(), g.width(), g.height());
}

void TombDockFloatingWindow::ForceClose()
{
  // hide() sends no close event, so the flag serves a close() that comes later; it is not reset
  // here.
  FAllowClose = true;
  hide();
}

void TombDockFloatingWindow::closeEvent(QCloseEvent* AEvent)
{
  if (FAllowClose) {
    AEvent->accept();
    return;
  }
  // What closing means (hide the panels, dock them back) is the manager's decision.
  AEvent->ignore();
  if (OnCloseRequest) OnCloseRequest(*this);
}

bool TombDockFloatingWindow::event(QEvent* AEvent)
{
  // Activation is only observed; the event still goes on to QWidget for its normal handling.
  if (AEvent->type() == QEvent::WindowActivate && OnActivated) OnActivated(*this);
  return QWidget::event(AEvent);
}

TombDockGhostView::TombDockGhostView(QWidget* AParent, TombDockManagerBase* AManager)
    : QWidget(AParent), FManager(AManager)
{
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TombDockGhostView::paintEvent(QPaintEvent*)
{
  const TombDockTheme& theme = FManager->GetTheme();
  QPainter canvas(this);
  canvas.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  QPainterPath body;
  body.addRoundedRect(r, 4, 4);
  canvas.fillPath(body, QColor::fromRgba(theme.PreviewFill()));
  // Title band with rounded top corners only.
  const QRectF band(r.left(), r.top(), r.width(), theme.TabHeight());
  QPainterPath top;
  top.addRoundedRect(band, 4, 4);
  QPainterPath square;
  // The square part starts 4 pixels lower, so the union keeps the rounded top corners and fills
  // the bottom ones.
  square.addRect(band.adjusted(0, 4, 0, 0));
  canvas.fillPath(top.united(square), QColor::fromRgba(ColorWithAlpha(theme.Accent(), 176)));
  canvas.setPen(QPen(QColor::fromRgba(theme.Accent()), 2));
  canvas.setBrush(Qt::NoBrush);
  // The inset of one pixel keeps the 2 pixel wide pen inside the widget.
  canvas.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
}

// A tool tip, not a pop-up: a pop-up would grab the mouse from the drag.
TombDockGhostWindow::TombDockGhostWindow(TombDockManagerBase* AManager)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput)
{
  setAttribute(Qt::WA_TranslucentBackground);
  // Showing the ghost must not take the activation away from the window where the drag began.
  setAttribute(Qt::WA_ShowWithoutActivating);
  FillWhole(this);
  FView = new TombDockGhostView(this, AManager);
  layout()->addWidget(FView);
}

void TombDockGhostWindow::ShowAt(const QRectF& AScreenRect)
{
  setGeometry(RoundedRect(AScreenRect));
  // During a drag this runs again and again; an already shown ghost is just moved and repainted.
  if (isHidden()) show();
  FView->update();
}

void TombDockGhostWindow::HideGhost()
{
  if (!isHidden()) hide();
}
