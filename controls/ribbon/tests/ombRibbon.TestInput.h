#pragma once
// Synthetic input for the ribbon control tests: mouse events sent straight to a widget, so no
// window system and no waiting is involved.
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

inline void SendMouse(QWidget* AWidget, QEvent::Type AType, const QPointF& APoint, Qt::MouseButton AButton = Qt::LeftButton)
{
  const Qt::MouseButtons buttons = AType == QEvent::MouseButtonPress ? Qt::MouseButtons(AButton) : Qt::MouseButtons(Qt::NoButton);
  QMouseEvent e(AType, APoint, AWidget->mapToGlobal(APoint), AType == QEvent::MouseMove ? Qt::NoButton : AButton, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(AWidget, &e);
}

inline void ClickAt(QWidget* AWidget, const QPointF& APoint, Qt::MouseButton AButton = Qt::LeftButton)
{
  SendMouse(AWidget, QEvent::MouseButtonPress, APoint, AButton);
  SendMouse(AWidget, QEvent::MouseButtonRelease, APoint, AButton);
}

inline void Click(QWidget* AWidget) { ClickAt(AWidget, QPointF(AWidget->width() / 2.0, AWidget->height() / 2.0)); }

inline void Enter(QWidget* AWidget, const QPointF& APoint = {2, 2})
{
  QEnterEvent e(APoint, AWidget->mapTo(AWidget->window(), APoint), AWidget->mapToGlobal(APoint));
  QApplication::sendEvent(AWidget, &e);
}

inline void Leave(QWidget* AWidget)
{
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(AWidget, &e);
}

// Direct children of type T. The controls carry no meta-object, so findChildren cannot tell
// them apart from other widgets.
template <class T>
QList<T*> ChildrenOf(const QObject* AParent)
{
  QList<T*> result;
  for (QObject* c : AParent->children())
    if (auto* t = dynamic_cast<T*>(c)) result << t;
  return result;
}
