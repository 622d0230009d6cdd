#pragma once
// The quick-steps group: a small gallery of named quick steps (up to six, in up to two columns
// of three) with a drop-down arrow that opens a menu listing every step, a new-step entry with
// three templates and a manage entry that runs the group's options dialog. Quick steps are
// plain data; choosing one runs no action of its own. The group is also one compact command.
//
// Ownership: the group owns its steps and both menus (built on demand, dropped on any change).
// UI thread only; nothing raises.

#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"

#include <QPointer>

#include <memory>
#include <vector>

class TOmbRibbonQuickStepItems;

class TOmbRibbonQuickStepItem {
public:
  explicit TOmbRibbonQuickStepItem(TOmbRibbonQuickStepItems* ACollection = nullptr) : FCollection(ACollection) {}

#define OMB_QUICK_STEP_TEXT(Name)                           \
  const QString& Name() const noexcept { return F##Name; } \
  void Set##Name(const QString& AValue)                    \
  {                                                        \
    F##Name = AValue;                                      \
    Changed();                                             \
  }
  OMB_QUICK_STEP_TEXT(Caption)
  OMB_QUICK_STEP_TEXT(Description)
  OMB_QUICK_STEP_TEXT(Glyph)
  OMB_QUICK_STEP_TEXT(PrimaryAction)
  OMB_QUICK_STEP_TEXT(SecondaryAction)
  OMB_QUICK_STEP_TEXT(ShortcutText)
  OMB_QUICK_STEP_TEXT(QuickInfo)
#undef OMB_QUICK_STEP_TEXT

  // Copies all seven texts and reports one change.
  void Assign(const TOmbRibbonQuickStepItem& ASource);

private:
  friend class TOmbRibbonQuickStepItems;
  void Changed();
  TOmbRibbonQuickStepItems* FCollection;
  QString FCaption, FDescription, FGlyph, FPrimaryAction, FQuickInfo, FSecondaryAction, FShortcutText;
};

// The steps of a group; every added, removed or changed step notifies the owner.
class TOmbRibbonQuickStepItems {
public:
  explicit TOmbRibbonQuickStepItems(std::function<void()> AOnChange = {}) : FOnChange(std::move(AOnChange)) {}

  int Count() const noexcept { return int(FItems.size()); }
  TOmbRibbonQuickStepItem* Item(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
  TOmbRibbonQuickStepItem* Add();
  void Delete(int AIndex);
  void Clear();
  // Replaces every step by a copy of ASource's, with one notification.
  void Assign(const TOmbRibbonQuickStepItems& ASource);
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

private:
  friend class TOmbRibbonQuickStepItem;
  void Changed();
  std::vector<std::unique_ptr<TOmbRibbonQuickStepItem>> FItems;
  std::function<void()> FOnChange;
  int FUpdateCount = 0;
  bool FPending = false;
};

class TOmbRibbonQuickStepsGroup : public TOmbRibbonGroup, public IOmbRibbonCompactCommand {
public:
  explicit TOmbRibbonQuickStepsGroup(QWidget* AParent = nullptr);
  ~TOmbRibbonQuickStepsGroup() override;

  TOmbRibbonQuickStepItems& QuickSteps() noexcept { return FItems; }
  const TOmbRibbonQuickStepItems& QuickSteps() const noexcept { return FItems; }
  void SetQuickSteps(const TOmbRibbonQuickStepItems& AValue) { FItems.Assign(AValue); }
  const QString& ManageQuickStepsCaption() const noexcept { return FManageQuickStepsCaption; }
  void SetManageQuickStepsCaption(const QString& AValue);
  const QString& NewQuickStepCaption() const noexcept { return FNewQuickStepCaption; }
  void SetNewQuickStepCaption(const QString& AValue);
  float PopupWidth() const noexcept { return FPopupWidth; }
  void SetPopupWidth(float AValue);

  // Drops the built menus, repaints and lays out the page.
  void QuickStepsChanged();
  float PreferredWidth() const override;
  void UpdateLayout() override { update(); }

  QString CompactCommandCaption() const override;
  void ExecuteCompactCommand(QWidget* AOpener) override;

  // ---- geometry and state, for painting and tests ----
  int ShownCount() const noexcept { return std::min(FItems.Count(), 6); }
  int ColumnCount() const noexcept { return ShownCount() <= 3 ? 1 : 2; }
  float QuickStepItemWidth(int AIndex) const;
  float QuickStepColumnWidth(int AColumn) const;
  QRectF QuickStepItemRect(int AIndex) const;
  QRectF QuickStepArrowRect() const;
  int HoverItemIndex() const noexcept { return FHoverItemIndex; }
  int PressedItemIndex() const noexcept { return FPressedItemIndex; }
  bool HoverArrow() const noexcept { return FHoverArrow; }
  bool PressedArrow() const noexcept { return FPressedArrow; }
  // The menus once built (null before the first use and after a change).
  TOmbRibbonPopupMenu* PopupMenu() const noexcept { return FPopupMenu; }
  TOmbRibbonPopupMenu* NewPopupMenu() const noexcept { return FNewPopupMenu; }
  void EnsureQuickStepMenus();
  float QuickStepMenuWidth() const;
  float NewQuickStepMenuWidth() const;
  // The manage entry: closes the menus, then runs the options dialog with the group.
  void ManageQuickSteps();

protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;

private:
  void HitTest(const QPointF& APoint, bool& AArrow, int& AIndex) const;
  void FreeMenus();

  bool FHoverArrow = false;
  int FHoverItemIndex = -1;
  TOmbRibbonQuickStepItems FItems;
  QString FManageQuickStepsCaption = QStringLiteral("QuickSteps verwalten...");
  QPointer<TOmbRibbonPopupMenu> FNewPopupMenu;
  QString FNewQuickStepCaption = QStringLiteral("Neuer QuickStep");
  QPointer<TOmbRibbonPopupMenu> FPopupMenu;
  float FPopupWidth = 0;
  bool FPressedArrow = false;
  int FPressedItemIndex = -1;
};

// The three templates of the new-step menu.
QStringList OmbQuickStepTemplates();
