#pragma once
// A row of icon-only ribbon buttons for frequent commands, in the ribbon's header or below the
// ribbon. Buttons without image lists of their own fall back to the bar's.
//
// Ownership: buttons by Qt parent; image lists are borrowed. UI thread only; nothing raises.

#include "controls/ribbon/ombRibbon.Ribbon.h"

#include <QWidget>

class TOmbRibbonQuickAccessBar : public QWidget {
public:
  explicit TOmbRibbonQuickAccessBar(QWidget* AParent = nullptr);

  IOmbRibbonImageList* Images() const noexcept { return FImages; }
  void SetImages(IOmbRibbonImageList* AValue);
  IOmbRibbonImageList* LargeImages() const noexcept { return FLargeImages; }
  void SetLargeImages(IOmbRibbonImageList* AValue);

  float PreferredWidth() const;
  void UpdateLayout();

protected:
  bool event(QEvent* AEvent) override;
  void childEvent(QChildEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  IOmbRibbonImageList* FImages = nullptr;
  IOmbRibbonImageList* FLargeImages = nullptr;
  bool FInLayout = false;
};
