#pragma once
// The ribbon's own drop-down menu: placed on the opener's window, it stacks its child widgets
// as items and closes when the user clicks elsewhere on that window or chooses an item. The
// menu button is a ribbon button that opens such a menu and draws an arrow.
//
// Menus that were created with the same owner (the parent given to the constructor) know each
// other: opening one closes unrelated ones, closing one closes its sub-menus. The opener and the
// watched window are borrowed (QPointer). UI thread only; nothing raises.

#include "controls/ribbon/ombRibbon.Button.h"

#include <QPointer>
#include <QWidget>

class TOmbRibbonPopupMenu : public QWidget {
public:
  explicit TOmbRibbonPopupMenu(QWidget* AOwner = nullptr);
  ~TOmbRibbonPopupMenu() override;

  bool AutoClose() const noexcept { return FAutoClose; }
  void SetAutoClose(bool AValue) { FAutoClose = AValue; }
  bool CloseOnExecute() const noexcept { return FCloseOnExecute; }
  void SetCloseOnExecute(bool AValue) { FCloseOnExecute = AValue; }
  float ItemHeight() const noexcept { return FItemHeight; }
  void SetItemHeight(float AValue);
  QObject* Owner() const noexcept { return FOwner; }
  // Menus that belong to another object than their parent (a group's menus live on the page).
  void SetOwner(QObject* AValue) { FOwner = AValue; }
  QWidget* Opener() const noexcept { return FOpenerControl; }
  // The window whose clicks the open menu watches, or null.
  QWidget* HookedForm() const noexcept { return FHookedForm; }

  // Opens for an opener at a position in the coordinates of the menu's new parent.
  void OpenFromControl(QWidget* AOpener, float ALeft, float ATop);
  void OpenAt(float ALeft, float ATop);
  virtual void CloseMenu(bool ACloseParentChain);
  void UpdateLayout();

  // Whether AControl or one of its ancestors is this menu.
  bool Contains(const QWidget* AControl) const;
  TOmbRibbon* PaintRibbon() const;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void childEvent(QChildEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void hideEvent(QHideEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;

private:
  void CloseChildMenus();
  void CloseUnrelatedMenus();
  void Unhook();
  std::vector<TOmbRibbonPopupMenu*> Siblings() const;

  bool FAutoClose = true;
  bool FCloseOnExecute = true;
  QPointer<QWidget> FHookedForm;
  float FItemHeight = 28;
  QPointer<QWidget> FOpenerControl;
  QPointer<QObject> FOwner;
  bool FLayingOut = false;
};

class TOmbRibbonMenuButton : public TOmbRibbonButton {
public:
  explicit TOmbRibbonMenuButton(QWidget* AParent = nullptr) : TOmbRibbonButton(AParent) {}

  float LargeCaptionGap() const override { return 10; }
  float PaddingLeft() const override { return 9; }
  float PaddingRight() const override { return 9; }
  float PaddingBottom() const override { return 3; }
  float SmallPaddingRight() const override { return 10; }
  float PreferredWidth() const override;
  // Centre of the drop-down arrow, in local coordinates.
  QPointF ArrowCenter() const;

protected:
  void paintEvent(QPaintEvent* AEvent) override;
};
