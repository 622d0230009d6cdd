/*
 * Turns mouse input on a splitter bar into calls to the manager. A press fetches the children's
 * lengths, moves send those same lengths with the total offset since the press, and the release
 * ends the drag. Assign must bind a split node first, as presses and double clicks do nothing
 * without one.
 */
#include "controls/dock/widgets/ombDockManager.Splitter.h"

#include "controls/dock/widgets/ombDockManager.Theme.h"

#include <QMouseEvent>
#include <QPainter>

TombDockSplitter::TombDockSplitter(QWidget* AParent, TombDockManagerBase* AManager)
    : QWidget(AParent), FManager(AManager)
{
  setAttribute(Qt::WA_Hover);
}

void TombDockSplitter::Assign(TombDockSplitNode* ASplit, int AIndex)
{
  FSplit = ASplit;
  FIndex = AIndex;
  // Children of a vertical split lie one above the other, so the bar moves up and down.
  setCursor(ASplit && ASplit->Orientation() == doVertical ? Qt::SplitVCursor : Qt::SplitHCursor);
}

void TombDockSplitter::paintEvent(QPaintEvent*)
{
  const TombDockTheme& theme = FManager->GetTheme();
  const bool lit = FHover || FDragging;
  QPainter canvas(this);
  canvas.fillRect(rect(), QColor::fromRgba(lit ? theme.SplitterHover() : theme.Splitter()));
  // A bar 2 pixels thick or less has no room for the grip dots.
  if (!lit || width() <= 2 || height() <= 2) return;
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(QColor::fromRgba(theme.AccentText()));
  const QPointF c = QRectF(rect()).center();
  // The three dots run along the bar, 5 pixels apart around its centre.
  const QPointF step = Orientation() == doVertical ? QPointF(5, 0) : QPointF(0, 5);
  for (int i = -1; i <= 1; ++i) canvas.drawEllipse(c + step * i, 1.0, 1.0);
}

void TombDockSplitter::mousePressEvent(QMouseEvent* AEvent)
{
  if (AEvent->button() != Qt::LeftButton || !FSplit) return;
  FStartAbsolute = AEvent->globalPosition();
  FStartLengths = FManager->HandleSplitterBegin(FSplit);
  // A length per child or no drag: the moves that follow then do nothing.
  FDragging = int(FStartLengths.size()) == FSplit->Count();
  update();
}

void TombDockSplitter::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
  if (AEvent->button() != Qt::LeftButton || !FSplit) return;
  // Ends a drag begun by a press, so the release that follows reports no end to the manager.
  FDragging = false;
  FManager->HandleSplitterReset(FSplit, FIndex);
  update();
}

void TombDockSplitter::mouseMoveEvent(QMouseEvent* AEvent)
{
  if (!FDragging || !FSplit) return;
  // Global positions are used because the bar itself moves under the mouse. The offset counts from
  // the press, so nothing adds up between moves: pressed at y 100 and now at 130 gives 30,
  // whatever came before.
  const QPointF d = AEvent->globalPosition() - FStartAbsolute;
  FManager->HandleSplitterMove(FSplit, FIndex, FStartLengths, float(Orientation() == doVertical ? d.y() : d.x()));
}

void TombDockSplitter::mouseReleaseEvent(QMouseEvent*)
{
  if (!FDragging) return;
  FDragging = false;
  if (FSplit) FManager->HandleSplitterEnd(FSplit);
  update();
}

void TombDockSplitter::enterEvent(QEnterEvent* AEvent)
{
  QWidget::enterEvent(AEvent);
  FHover = true;
  update();
}

void TombDockSplitter::leaveEvent(QEvent* AEvent)
{
  QWidget::leaveEvent(AEvent);
  FHover = false;
  update();
}
