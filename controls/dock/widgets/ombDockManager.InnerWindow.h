#pragma once
// A floating site shown inside the main window: a caption bar with the site's caption and the
// dock-back and close buttons, a thin frame and a site host filling the rest. Moved by its
// caption, resized by its edges and corners, kept within its parent. It reports activation,
// close, dock and bounds changes through its events and changes nothing in the layout.
// The parent widget owns it. UI thread only.

#include "controls/dock/widgets/ombDockManager.Base.h"

#include <functional>

class TombDockSiteHost;

enum TombDockInnerHit : uint8_t {
  ihNone, ihCaption, ihDock, ihClose, ihLeft, ihTop, ihRight, ihBottom, ihTopLeft, ihTopRight, ihBottomLeft,
  ihBottomRight
};

class TombDockInnerWindow : public QWidget {
public:
  TombDockInnerWindow(QWidget* AParent, TombDockManagerBase* AManager, const QString& ASiteId);

  TombDockSiteHost* Host() const { return FHost; }
  const QString& SiteId() const { return FSiteId; }
  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& AValue);
  bool Active() const { return FActive; }
  void SetActive(bool AValue);
  bool IsDragging() const { return FDragging; }
  TombDockInnerHit Hot() const { return FHot; }

  void ApplyTheme();
  float CaptionHeight() const;
  QRectF CaptionRect() const;
  QRectF CloseButtonRect() const;
  QRectF DockButtonRect() const;
  TombDockInnerHit HitAt(QPointF APoint) const;
  static Qt::CursorShape CursorFor(TombDockInnerHit AHit);
  // At least 160 x 100, no larger than the area (but never below those), the caption reachable
  // and 80 pixels inside horizontally. An area without width or height only sizes.
  static QRectF ClampRect(const QRectF& ARect, const QRectF& AArea, float ACaptionHeight);
  // ClampRect without caption band, then moved wholly inside; left and top win when too large.
  static QRectF FitRect(const QRectF& ARect, const QRectF& AArea);
  void ClampToParent();

  std::function<void(TombDockInnerWindow&)> OnCloseRequest;
  std::function<void(TombDockInnerWindow&)> OnDockRequest;
  std::function<void(TombDockInnerWindow&)> OnActivated;
  std::function<void(TombDockInnerWindow&)> OnBoundsChanged;

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;

private:
  QPointF ToParent(QPointF AGlobal) const;
  QRectF Bounds() const { return QRectF(geometry()); }
  void SetBounds(const QRectF& ARect);

  TombDockManagerBase* FManager;
  TombDockSiteHost* FHost;
  QString FSiteId;
  QString FCaption;
  bool FActive = false;
  TombDockInnerHit FHot = ihNone;
  TombDockInnerHit FPressed = ihNone;
  bool FDragging = false;
  QPointF FDragStart;
  QRectF FStartBounds;
};
