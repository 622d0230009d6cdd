#pragma once
// What a dock control may ask of the manager and every user action it reports. Dock controls
// never change the layout themselves; they hold the manager as this base, so that their units
// stay independent of the manager's. TombDockPlatform gathers the windowing-dependent bits.
// UI thread only.

#include "controls/dock/ombDockManager.Layout.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <vector>

class TombDockTheme;
class TombDockPanel;

class TombDockManagerBase : public QWidget {
public:
  using QWidget::QWidget;

  TombDockTheme& Theme() { return GetTheme(); }

  virtual TombDockTheme& GetTheme() = 0;
  virtual TombDockPanel* FindPanel(const QString& AId) = 0;
  virtual bool IsActiveGroup(const QString& AGroupId) = 0;
  virtual bool IsDragging() = 0;
  virtual void HandleGroupActivate(const QString& AGroupId) = 0;
  virtual void HandleTabActivate(const QString& APanelId) = 0;
  virtual void HandleTabClose(const QString& APanelId) = 0;
  virtual void HandleTabDoubleClick(const QString& APanelId) = 0;
  virtual void HandleTabReorder(const QString& APanelId, int ANewIndex) = 0;
  virtual void HandleDragBegin(const QString& APanelId, QPointF AScreenPos) = 0;
  virtual void HandleDragMove(QPointF AScreenPos) = 0;
  // ACancel true with (0, 0) when Escape ended the drag.
  virtual void HandleDragEnd(QPointF AScreenPos, bool ACancel) = 0;
  // The lengths of the split's children at the press.
  virtual std::vector<float> HandleSplitterBegin(TombDockSplitNode* ASplit) = 0;
  virtual void HandleSplitterMove(TombDockSplitNode* ASplit, int AIndex, const std::vector<float>& AStartLengths,
                                  float ADelta) = 0;
  virtual void HandleSplitterEnd(TombDockSplitNode* ASplit) = 0;
  virtual void HandleSplitterReset(TombDockSplitNode* ASplit, int AIndex) = 0;
  virtual void HandleSiteResized(const QString& ASiteId) = 0;
  // APanelId is the group's active panel, empty when none.
  virtual void HandlePinClick(const QString& AGroupId, const QString& APanelId) = 0;
  virtual void HandleAutoHideHover(const QString& APanelId) = 0;
  virtual void HandleAutoHideClick(const QString& APanelId) = 0;
  virtual void HandleFlyoutResize(float ASize) = 0;
};

class TombDockPlatform {
public:
  virtual ~TombDockPlatform() = default;
  virtual QPointF MouseScreenPos();
  // AOwnerForm becomes the parent window of AWindow, so it stays with and above it.
  virtual void AttachFloatingWindow(QWidget* AWindow, QWidget* AOwnerForm);
  virtual bool SupportsGhostWindow() { return true; }
  // Moves a window whose caption band is on no display onto the first work area.
  virtual QRectF ClampToDisplays(const QRectF& ARect);
};

// The rule of ClampToDisplays over given work areas, in the platform's display order.
QRectF ClampRectToWorkAreas(const QRectF& ARect, const QList<QRectF>& AWorkAreas);

// The process-wide platform; never null. Another platform (or a test) may put its own in place;
// the caller keeps ownership of what it sets, nullptr restores the default.
TombDockPlatform& DockPlatform();
void SetDockPlatform(TombDockPlatform* APlatform);
