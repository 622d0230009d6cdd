#pragma once
// The macOS-style toolbar: one row with every visible button of every group of the ribbon's
// active page, groups parted by thin lines. Commands that do not fit move, whole groups first
// (highest priority first, then the later group), into a popup behind a "More commands" button.
// The empty strip acts as a title bar: dragging moves the window, a double click maximises or
// restores it. The row follows the page by polling while the toolbar is visible.
//
// Ownership: the page, its buttons and groups are watched, never owned; a destroyed one empties
// the row until the next poll and closes the popup. The popup and its copies of buttons are
// owned. UI thread only; nothing raises.

#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.Types.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class IOmbRibbonTimer;
class TOmbRibbonButton;
class TOmbRibbonGroup;

struct TOmbRibbonMacCommandEntry {
  TOmbRibbonButton* Command = nullptr;                 // null for a compact entry
  IOmbRibbonCompactCommand* CompactCommand = nullptr;  // set when the group shows no button
  QRectF CommandRect;                                  // empty for overflow entries
  TOmbRibbonGroup* Group = nullptr;
  int GroupOrder = 0;  // 1-based among the page's shown groups
  int Priority = 0;    // higher overflows first
  bool Overflow = false;
};

class TOmbRibbonMacToolbar : public QWidget {
public:
  explicit TOmbRibbonMacToolbar(QWidget* AParent = nullptr);
  ~TOmbRibbonMacToolbar() override;

  TOmbRibbonPage* SourcePage() const noexcept { return FSourcePage; }
  void SetSourcePage(TOmbRibbonPage* AValue);
  TOmbRibbonMacTheme Theme() const noexcept { return FTheme; }
  void SetTheme(TOmbRibbonMacTheme AValue);
  QRectF OverflowRect() const noexcept { return FOverflowRect; }

  int DirectCommandCount() const;
  int OverflowCommandCount() const;
  void RefreshCommands();
  const std::vector<TOmbRibbonMacCommandEntry>& Entries() const noexcept { return FEntries; }
  // -1 none, -2 the "More commands" button.
  int HotIndex() const noexcept { return FHotIndex; }
  int KeyboardIndex() const noexcept { return FKeyboardIndex; }
  TOmbRibbonPopupMenu* OverflowPopup() const noexcept { return FOverflowPopup; }
  bool OverflowOpen() const;
  void ShowOverflowMenu();
  void CloseOverflow();
  // One tick of the polling timer (tests call it instead of waiting).
  void RefreshTick();

  // "|" breaks and line ends become blanks; trimmed.
  static QString CleanToolbarCaption(const QString& ACaption);
  static float CommandWidth(const TOmbRibbonButton* AButton);
  QString EntryCaption(const TOmbRibbonMacCommandEntry& AEntry) const;
  float EntryWidth(const TOmbRibbonMacCommandEntry& AEntry) const;
  float ContentWidth() const;
  int EntryIndexAt(const QPointF& APoint) const;

protected:
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  void hideEvent(QHideEvent* AEvent) override;

private:
  int DirectGroupCount() const;
  bool HasOverflow() const { return OverflowCommandCount() > 0; }
  void Observe(QObject* AObject);
  void ClearObserved();
  void ObservedDestroyed();
  void SyncOverflowPopup();
  float PopupWidth() const;
  void ArmTimer();
  void Execute(int AIndex, bool AShowDropDown);
  QWidget* ContainingForm() const;

  bool FBackgroundDoubleClickHandled = false;
  QPointF FBackgroundMouseDownPoint;
  std::vector<TOmbRibbonMacCommandEntry> FEntries;
  int FHotIndex = -1, FKeyboardIndex = -1, FMouseDownIndex = -1;
  std::vector<QMetaObject::Connection> FObserved;
  QPointer<TOmbRibbonPopupMenu> FOverflowPopup;
  QRectF FOverflowRect;
  QHash<TOmbRibbonButton*, QPointer<TOmbRibbonButton>> FPopupCommands;
  QHash<TOmbRibbonButton*, IOmbRibbonCompactCommand*> FPopupCompactCommands;
  std::unique_ptr<IOmbRibbonTimer> FRefreshTimer;
  QPointer<TOmbRibbonPage> FSourcePage;
  TOmbRibbonMacTheme FTheme = rmtSystem;
  // A background press waits for the first motion before the window moves, so a double click
  // still reaches the toolbar.
  bool FMovePending = false, FTrackingMove = false;
  QPointF FMoveStartScreen;
  QRect FMoveStartBounds;
  bool FDestroying = false;
};
