#pragma once
// The bottom bar of a frameless ribbon window: left, centre and right texts, an optional
// progress bar with its percentage, a top border, the size grip and a handle along the
// bottom edge that resizes the window. Colours come from the styler when one is linked, else
// from the ribbon, else from the bar's own properties.
//
// Ribbon and styler are watched (QPointer), not owned. UI thread only; nothing raises.

#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.Types.h"
#include "controls/ribbon/ombRibbon.WindowSupport.h"

#include <QPointer>
#include <QWidget>


// Where the paint puts each part; empty rectangles for parts not shown.
struct TOmbStatusBarLayout {
  QRectF LeftText, CenterText, RightText, ProgressText, Bar, Filled;
  QString ProgressLabel;
  float GripReserve = 0, Right = 0, Edge = 0;
};

class TOmbRibbonStatusBar : public QWidget, public IOmbRibbonStyleClient {
public:
  explicit TOmbRibbonStatusBar(QWidget* AParent = nullptr);
  ~TOmbRibbonStatusBar() override;

#define OMB_SB_COLOUR(Name)                                  \
  TAlphaColor Name() const noexcept { return F##Name; }      \
  void Set##Name(TAlphaColor AValue);
  OMB_SB_COLOUR(BarColor)
  OMB_SB_COLOUR(BorderColor)
  OMB_SB_COLOUR(MutedTextColor)
  OMB_SB_COLOUR(ProgressBackColor)
  OMB_SB_COLOUR(ProgressFillColor)
  OMB_SB_COLOUR(TextColor)
  OMB_SB_COLOUR(TopBorderColor)
  OMB_SB_COLOUR(GripColor)
  OMB_SB_COLOUR(AccentColor)
#undef OMB_SB_COLOUR
  const QString& LeftText() const noexcept { return FLeftText; }
  void SetLeftText(const QString& AValue);
  const QString& CenterText() const noexcept { return FCenterText; }
  void SetCenterText(const QString& AValue);
  const QString& RightText() const noexcept { return FRightText; }
  void SetRightText(const QString& AValue);
  const QString& ProgressText() const noexcept { return FProgressText; }
  void SetProgressText(const QString& AValue);
  bool LeftTextUsesMutedColor() const noexcept { return FLeftTextUsesMutedColor; }
  void SetLeftTextUsesMutedColor(bool AValue);
  bool ProgressVisible() const noexcept { return FProgressVisible; }
  void SetProgressVisible(bool AValue);
  bool EnableFormResize() const noexcept { return FEnableFormResize; }
  void SetEnableFormResize(bool AValue);
  bool ShowSizeGrip() const noexcept { return FShowSizeGrip; }
  void SetShowSizeGrip(bool AValue);
  float ProgressHeight() const noexcept { return FProgressHeight; }
  void SetProgressHeight(float AValue);
  float ProgressMax() const noexcept { return FProgressMax; }
  void SetProgressMax(float AValue);
  float ProgressValue() const noexcept { return FProgressValue; }
  void SetProgressValue(float AValue);
  float ResizeBorderThickness() const noexcept { return FResizeBorderThickness; }
  void SetResizeBorderThickness(float AValue);
  float TopBorderThickness() const noexcept { return FTopBorderThickness; }
  void SetTopBorderThickness(float AValue);
  TOmbRibbon* Ribbon() const noexcept { return FRibbon; }
  void SetRibbon(TOmbRibbon* AValue);
  QObject* StyleManager() const noexcept { return FStyleManager; }
  void SetStyleManager(QObject* AValue);

  void ApplyStyleManagerValues(QObject* AStyleManager) override;
  // Call after every size or window-state change of the window.
  void RefreshWindowState();

  TOmbRibbonResizeHandle* BottomResizeHandle() const noexcept { return FBottomResizeHandle; }
  TOmbRibbonSizeGripHandle* SizeGripHandle() const noexcept { return FSizeGripHandle; }
  // The layout the paint uses, texts measured at AFontSize pixels (0: the default size).
  TOmbStatusBarLayout ComputeLayout(float AFontSize = 0) const;

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void childEvent(QChildEvent* AEvent) override;
  bool event(QEvent* AEvent) override;

private:
  TOmbRibbon* EffectiveRibbon() const;
  void RegisterWithStyler();
  void UpdateResizeHandles();
  float LeftReserve() const;
  float RightReserve() const;

  TAlphaColor FAccentColor = 0xFF2D4B73;
  TAlphaColor FBarColor = 0xFFF7F9FB;
  TOmbRibbonResizeHandle* FBottomResizeHandle = nullptr;
  TAlphaColor FBorderColor = 0xFFB7C1CC;
  QString FCenterText;
  bool FEnableFormResize = true;
  TAlphaColor FGripColor = 0xFF6A7078;
  QString FLeftText = QStringLiteral("Bereit");
  bool FLeftTextUsesMutedColor = false;
  TAlphaColor FMutedTextColor = 0xFF6A7078;
  TAlphaColor FProgressBackColor = 0xFFE7EDF3;
  TAlphaColor FProgressFillColor = 0xFF2D4B73;
  float FProgressHeight = 8;
  float FProgressMax = 100;
  QString FProgressText;
  float FProgressValue = 0;
  bool FProgressVisible = false;
  float FResizeBorderThickness = 5;
  QPointer<TOmbRibbon> FRibbon;
  QString FRightText;
  bool FShowSizeGrip = true;
  TOmbRibbonSizeGripHandle* FSizeGripHandle = nullptr;
  QPointer<QObject> FStyleManager;
  TAlphaColor FTextColor = 0xFF1F2933;
  TAlphaColor FTopBorderColor = 0xFF2D4B73;
  float FTopBorderThickness = 1;
};
