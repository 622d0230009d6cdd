#pragma once
// The control of one tab group: a tab strip along the top (widths from the captions, shrinking,
// an overflow button with a menu, a pin button) and below it the content area with the active
// panel's content. Mouse input becomes manager operations; the layout model is never changed
// here. The manager owns the group (as a child widget); the group borrows the manager and the
// panels' content controls. UI thread only.

#include "controls/dock/widgets/ombDockManager.Base.h"

#include <QMenu>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <vector>

// The content area; paints the theme's content background behind the panel.
class TombDockContentHost : public QWidget {
public:
  TombDockContentHost(QWidget* AParent, TombDockManagerBase* AManager);

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  TombDockManagerBase* FManager;
};

enum TombDockTabDragState : uint8_t { tdsNone, tdsPending, tdsReorder, tdsDock, tdsClose };

// The tab strip's geometry from the tabs' clamped widths; pure, so the rule can be tested alone.
struct TombDockTabStrip {
  std::vector<QRectF> TabRects;    // empty rectangle: tab not shown
  std::vector<QRectF> CloseRects;  // empty rectangle: no close button
  bool Overflow = false;
  QRectF OverflowRect;
  int FirstVisible = 0;
};
TombDockTabStrip DockLayoutTabStrip(const std::vector<float>& AWidths, const std::vector<bool>& ACanClose,
                                    float AControlWidth, float ATabHeight, float ATabMinWidth, float APinArea,
                                    int AActiveIndex, int AFirstVisible);
// Step two of the layout: a measured caption width plus padding, icon and close button, clamped.
float DockTabWidth(float ACaptionWidth, bool AHasIcon, bool ACanClose, float AMinWidth, float AMaxWidth);

class TombDockTabGroup : public QWidget {
public:
  TombDockTabGroup(QWidget* AParent, TombDockManagerBase* AManager);

  const QString& GroupId() const { return FGroupId; }
  const QStringList& PanelIds() const { return FPanelIds; }
  int ActiveIndex() const { return FActiveIndex; }
  TombDockContentHost* ContentHost() const { return FContentHost; }
  bool ShowPin() const { return FShowPin; }
  void SetShowPin(bool AValue);
  bool PinIsFlyout() const { return FPinIsFlyout; }
  void SetPinIsFlyout(bool AValue);
  TombDockTabDragState DragState() const { return FDragState; }
  int FirstVisible() { UpdateTabs(); return FFirstVisible; }
  bool Overflow() { UpdateTabs(); return FOverflow; }
  QRectF OverflowRect() { UpdateTabs(); return FOverflowRect; }
  int HoverIndex() const { return FHoverIndex; }

  // Takes the node's id, panels and active index, moves the content controls in and shows the
  // active one.
  void Sync(const TombDockTabNode& ANode);
  void ThemeChanged();
  void InvalidateTabs();
  bool HeaderShown();
  QRectF HeaderRect();
  QRectF PinRect();
  QRectF TabRectOf(const QString& APanelId);
  QRectF CloseRectOf(const QString& APanelId);
  int InsertIndexAt(QPointF ALocalPoint);
  QRectF InsertMarkRect(int AIndex);
  void CancelDrag();
  // Fills the overflow menu (one ticked entry per tab); the group owns the menu.
  QMenu* OverflowMenu();

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;

private:
  void LayoutContent();
  void UpdateTabs();
  int TabAt(QPointF APoint);
  bool CloseHit(int AIndex, QPointF APoint);
  TombDockPanel* PanelOf(int AIndex);
  QString CaptionOf(int AIndex);
  bool TabCanClose(int AIndex);
  float PinAreaWidth() const { return FShowPin ? 22 : 0; }
  float TH();
  void LeftPress(QPointF APos, bool ADouble);
  void StartDock(QPointF APos);
  void SetHover(int AIndex, bool AClose, bool AOverflow);
  void UpdateCursor(QPointF APoint);
  void PaintTab(class QPainter& ACanvas, int AIndex, bool AActiveGroup);

  TombDockManagerBase* FManager;
  QString FGroupId;
  QStringList FPanelIds;
  int FActiveIndex = -1;
  TombDockContentHost* FContentHost;
  std::vector<QRectF> FTabRects;
  std::vector<QRectF> FCloseRects;
  bool FOverflow = false;
  QRectF FOverflowRect;
  int FFirstVisible = 0;
  int FHoverIndex = -1;
  bool FHoverClose = false;
  bool FHoverOverflow = false;
  bool FShowPin = false;
  bool FPinIsFlyout = false;
  bool FHoverPin = false;
  int FPressIndex = -1;
  TombDockTabDragState FDragState = tdsNone;
  QPointF FDownPos;
  QMenu* FPopup = nullptr;
  bool FTabsValid = false;
  Qt::CursorShape FCursor = Qt::ArrowCursor;
};

// Width of a caption in bold at the theme's font, from a map of at most 2000 entries.
float DockCaptionWidth(const QString& AFamily, float AFontSize, const QString& ACaption);
int DockCaptionWidthCacheSize();
