#pragma once
// A titled section of a ribbon page: large buttons as full-height columns, small buttons and
// other controls in columns of up to three rows, separators as thin strips, and a caption band
// with an optional option button below. The page hides whole groups by priority when it is too
// narrow.
//
// Ownership: children by Qt parent; image lists are borrowed; the options dialog is watched
// (forgotten when destroyed). UI thread only; nothing raises.

#include "controls/ribbon/ombRibbon.DialogTemplate.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"

#include <QMarginsF>
#include <QWidget>

#include <functional>

enum TOmbRibbonGroupCaptionAlignment : uint8_t { gcaLeft, gcaCenter, gcaRight };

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

  int EffectivePriority(int AOrderIndex) const noexcept { return FPriorityID > 0 ? FPriorityID : AOrderIndex; }
  virtual float PreferredWidth() const;
  virtual void UpdateLayout();
  void RequestLayout();
  QRectF ContentRect() const;
  QRectF OptionButtonRect() const;

protected:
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
};

// A thin vertical divider between the controls of a group.
class TOmbRibbonSeparator : public QWidget {
public:
  explicit TOmbRibbonSeparator(QWidget* AParent = nullptr);

protected:
  void paintEvent(QPaintEvent* AEvent) override;
};
