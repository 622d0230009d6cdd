#pragma once
// A titled section of a ribbon page: large buttons as full-height columns, small buttons and
// other controls in columns of up to three rows, separators as thin strips, and a caption band
// with an optional option button below. When the page is too narrow it folds groups by
// priority: large buttons become small, then a group becomes one drop-down button whose menu
// holds its controls; only when even that does not fit are whole groups hidden.
//
// Ownership: children by Qt parent; image lists are borrowed; the options dialog is watched
// (forgotten when destroyed). UI thread only; nothing raises.

#include "controls/ribbon/ombRibbon.DialogTemplate.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"

#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <vector>

enum TOmbRibbonGroupCaptionAlignment : uint8_t { gcaLeft, gcaCenter, gcaRight };
// How far a narrow page has folded a group: as built, large buttons shown small, or one
// drop-down button that lists the group's controls.
enum TOmbRibbonGroupSize : uint8_t { gsLarge, gsSmall, gsPopup };


class TOmbRibbonGroup : public QWidget {
public:
  using TNotifyEvent = std::function<void(TOmbRibbonGroup*)>;

  explicit TOmbRibbonGroup(QWidget* AParent = nullptr);
  ~TOmbRibbonGroup() override;

  const QString& Caption() const noexcept { return FCaption; }
  void SetCaption(const QString& AValue);
  TOmbRibbonGroupCaptionAlignment CaptionAlignment() const noexcept { return FCaptionAlignment; }
  void SetCaptionAlignment(TOmbRibbonGroupCaptionAlignment AValue);
  bool Compact() const noexcept { return FCompact; }
  void SetCompact(bool AValue);
  // Left, top, right, bottom extra inner margins of the content area.
  const QMarginsF& ContentPadding() const noexcept { return FContentPadding; }
  void SetContentPadding(const QMarginsF& AValue);
  IOmbRibbonImageList* Images() const noexcept { return FImages; }
  void SetImages(IOmbRibbonImageList* AValue);
  IOmbRibbonImageList* LargeImages() const noexcept { return FLargeImages; }
  void SetLargeImages(IOmbRibbonImageList* AValue);
  TOmbRibbonDialogTemplate* OptionsDialog() const noexcept { return FOptionsDialog; }
  void SetOptionsDialog(TOmbRibbonDialogTemplate* AValue) { FOptionsDialog = AValue; }
  bool OptionButtonVisible() const noexcept { return FOptionButtonVisible; }
  void SetOptionButtonVisible(bool AValue);
  bool OverflowHidden() const noexcept { return FOverflowHidden; }
  void SetOverflowHidden(bool AValue) { FOverflowHidden = AValue; }
  int PriorityID() const noexcept { return FPriorityID; }
  void SetPriorityID(int AValue);
  TNotifyEvent OnOptionClick;

  TOmbRibbonGroupSize Size() const noexcept { return FSize; }
  // Set by the page's layout; kept while the group's drop-down is open.
  void SetSize(TOmbRibbonGroupSize AValue);
  // The drop-down button of gsPopup and its menu (null before the group first folded).
  TOmbRibbonButton* FoldButton() const noexcept { return FFoldButton; }
  TOmbRibbonPopupMenu* FoldMenu() const noexcept { return FFoldMenu.data(); }

  int EffectivePriority(int AOrderIndex) const noexcept { return FPriorityID > 0 ? FPriorityID : AOrderIndex; }
  virtual float PreferredWidth() const;
  virtual void UpdateLayout();
  void RequestLayout();
  QRectF ContentRect() const;
  QRectF OptionButtonRect() const;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void childEvent(QChildEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  QString FCaption;
  TOmbRibbonGroupCaptionAlignment FCaptionAlignment = gcaCenter;
  bool FCompact = false;
  QMarginsF FContentPadding;
  IOmbRibbonImageList* FImages = nullptr;
  IOmbRibbonImageList* FLargeImages = nullptr;
  QPointer<TOmbRibbonDialogTemplate> FOptionsDialog;
  bool FOptionButtonVisible = false;
  bool FOverflowHidden = false;
  int FPriorityID = 0;
  bool FInLayout = false;

  void Unfold();
  void FillFoldMenu();
  void ReturnFromFoldMenu();
  TOmbRibbonGroupSize FSize = gsLarge;
  std::vector<QPointer<QWidget>> FFolded;  // controls the folding changed, in child order
  std::vector<QPointer<QWidget>> FChildOrder;  // every child widget when the group folded
  TOmbRibbonButton* FFoldButton = nullptr;
  QPointer<TOmbRibbonPopupMenu> FFoldMenu;  // lives on the window once it has opened
  bool FInFoldMenu = false;
};

// A thin vertical divider between the controls of a group.
class TOmbRibbonSeparator : public QWidget {
public:
  explicit TOmbRibbonSeparator(QWidget* AParent = nullptr);

protected:
  void paintEvent(QPaintEvent* AEvent) override;
};
