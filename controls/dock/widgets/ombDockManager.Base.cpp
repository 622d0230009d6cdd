/*
 * Supplies the default windowing behaviour: pointer position, parenting of floating windows and
 * bringing lost windows back into view, with a replaceable instance behind DockPlatform.
 */
#include "controls/dock/widgets/ombDockManager.Base.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {
// Not owned: whoever sets it must reset it before destroying the object.
TombDockPlatform* GPlatform = nullptr;
}

QPointF TombDockPlatform::MouseScreenPos()
{
  return QCursor::pos();
}

void TombDockPlatform::AttachFloatingWindow(QWidget* AWindow, QWidget* AOwnerForm)
{
  if (!AWindow || !AOwnerForm) return;
  const Qt::WindowFlags flags = AWindow->windowFlags();
  // The flags are passed along because setParent without them would make the window a plain child.
  // Qt hides a widget on this call, so it has to be shown afterwards.
  AWindow->setParent(AOwnerForm->window(), flags | Qt::Tool);
}

QRectF TombDockPlatform::ClampToDisplays(const QRectF& ARect)
{
  QList<QRectF> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.append(QRectF(screen->availableGeometry()));
  return ClampRectToWorkAreas(ARect, areas);
}

QRectF ClampRectToWorkAreas(const QRectF& ARect, const QList<QRectF>& AWorkAreas)
{
  if (AWorkAreas.isEmpty()) return ARect;
  const QRectF band(ARect.left(), ARect.top(), ARect.width(), 30);
  // Strict overlap: a band that only touches an edge cannot be grabbed there.
  for (const QRectF& area : AWorkAreas) {
    if (band.intersects(area)) return ARect;
  }
  const QRectF& w = AWorkAreas.first();
  const double width = std::min(ARect.width(), w.width());
  const double height = std::min(ARect.height(), w.height());
  // Centred and shrunk if needed: 400 by 300 on an area of 1920 by 1040 at (0, 0) lands at (760,
  // 370).
  return QRectF(w.left() + (w.width() - width) / 2, w.top() + (w.height() - height) / 2, width, height);
}

TombDockPlatform& DockPlatform()
{
  static TombDockPlatform standard;
  return GPlatform ? *GPlatform : standard;
}

void SetDockPlatform(TombDockPlatform* APlatform)
{
  GPlatform = APlatform;
}
