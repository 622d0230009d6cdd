#pragma once
// Auto-hidden panels: a strip of tabs along one side of the main site, and the flyout that
// slides a panel out next to it with a grip on its inner edge. The strip only reports hover and
// clicks, the flyout only the wanted depth; opening, closing, timing and clamping belong to the
// manager. The manager owns both. UI thread only.

#include "controls/dock/widgets/ombDockManager.Base.h"

#include <vector>

struct TombDockAutoHideTab {
  QString PanelId;
  QString Caption;   // the panel's caption, or its id when not registered
  QString GroupKey;  // tabs of one former group stay together
  QRectF Rect;       // filled by the strip
};

class TombDockAutoHideStrip : public QWidget {
public:
  TombDockAutoHideStrip(QWidget* AParent, TombDockManagerBase* AManager, TombDockPosition ASide);

  TombDockPosition Side() const { return FSide; }
  bool Vertical() const { return FSide == dkLeft || FSide == dkRight; }
  void SetTabs(const std::vector<TombDockAutoHideTab>& ATabs);
  const std::vector<TombDockAutoHideTab>& Tabs() const { return FTabs; }
  void SetActivePanel(const QString& APanelId);
  int TabAt(QPointF APoint) const;
  QRectF TabRectOf(const QString& APanelId) const;
  int HoverIndex() const { return FHoverIndex; }

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;

private:
  void LayoutTabs();

  TombDockManagerBase* FManager;
  TombDockPosition FSide;
  std::vector<TombDockAutoHideTab> FTabs;
  int FHoverIndex = -1;
  QString FActivePanel;
};

class TombDockFlyout : public QWidget {
public:
  TombDockFlyout(QWidget* AParent, TombDockManagerBase* AManager);

  TombDockPosition Side() const { return FSide; }
  void SetSide(TombDockPosition ASide) { FSide = ASide; update(); }
  // The local rectangle without the grip band; the manager places the panel's group there.
  QRectF ContentRect() const;
  QRectF GripRect() const;
  bool IsResizing() const { return FResizing; }

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
  float Depth() const { return float(FSide == dkLeft || FSide == dkRight ? width() : height()); }

  TombDockManagerBase* FManager;
  TombDockPosition FSide = dkLeft;
  bool FResizing = false;
  QPointF FResizeStart;
  float FResizeStartSize = 0;
};

// Width of a strip caption in the theme's family, regular, size max(11, font size); at most
// 1000 entries are kept.
float DockAutoHideCaptionWidth(const QString& AFamily, float AFontSize, const QString& ACaption);
