#pragma once
// The bar between two neighbouring children of a split node. It paints itself and reports
// presses, drags and double clicks to the manager; the layout is never changed here. The manager
// owns the control; the split node is the manager's and must outlive the binding. UI thread only.

#include "controls/dock/widgets/ombDockManager.Base.h"

#include <vector>

class TombDockSplitter : public QWidget {
public:
  TombDockSplitter(QWidget* AParent, TombDockManagerBase* AManager);

  // The bar lies between child AIndex and AIndex + 1 of ASplit.
  void Assign(TombDockSplitNode* ASplit, int AIndex);
  TombDockSplitNode* Split() const { return FSplit; }
  int Index() const { return FIndex; }
  bool Dragging() const { return FDragging; }
  bool Hover() const { return FHover; }
  TombDockOrientation Orientation() const { return FSplit ? FSplit->Orientation() : doHorizontal; }

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void enterEvent(QEnterEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;

private:
  TombDockManagerBase* FManager;
  TombDockSplitNode* FSplit = nullptr;
  int FIndex = 0;
  bool FHover = false;
  bool FDragging = false;
  QPointF FStartAbsolute;
  std::vector<float> FStartLengths;
};
