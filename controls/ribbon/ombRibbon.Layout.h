#pragma once
// The frame of a frameless ribbon window: paints a surface with a one-pixel border and owns
// the eight edge and corner handles, which it places on the window itself so they lie at its
// outer edges above everything else. Colours: styler, else ribbon, else its own.
//
// The handles are deleted with the frame even while parented to the window. Ribbon and
// styler are watched (QPointer). UI thread only; nothing raises.

#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.WindowSupport.h"

#include <QPointer>
#include <QWidget>

#include <array>

class TOmbRibbonLayout : public QWidget, public IOmbRibbonStyleClient {
public:
  explicit TOmbRibbonLayout(QWidget* AParent = nullptr);
  ~TOmbRibbonLayout() override;

  TAlphaColor BorderColor() const noexcept { return FBorderColor; }
  void SetBorderColor(TAlphaColor AValue);
  TAlphaColor SurfaceColor() const noexcept { return FSurfaceColor; }
  void SetSurfaceColor(TAlphaColor AValue);
  bool EnableFormResize() const noexcept { return FEnableFormResize; }
  void SetEnableFormResize(bool AValue);
  float ResizeBorderThickness() const noexcept { return FResizeBorderThickness; }
  void SetResizeBorderThickness(float AValue);
  TOmbRibbon* Ribbon() const noexcept { return FRibbon; }
  void SetRibbon(TOmbRibbon* AValue);
  QObject* StyleManager() const noexcept { return FStyleManager; }
  void SetStyleManager(QObject* AValue);

  void ApplyStyleManagerValues(QObject* AStyleManager) override;
  // Call after every size or window-state change of the window.
  void RefreshWindowState();
  // The handle of an edge (zreLeft .. zreBottomRight), or null.
  TOmbRibbonResizeHandle* Handle(TOmbRibbonResizeEdge AEdge) const;

protected:
  bool event(QEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  TOmbRibbon* EffectiveRibbon() const;
  void RegisterWithStyler();
  void UpdateResizeHandles();

  TAlphaColor FBorderColor = 0xFFD5DDE7;
  bool FEnableFormResize = true;
  QPointer<TOmbRibbon> FRibbon;
  float FResizeBorderThickness = 6;
  QPointer<QObject> FStyleManager;
  TAlphaColor FSurfaceColor = 0xFFFFFFFF;
  // Left, top, right, bottom, top-left, top-right, bottom-left, bottom-right.
  std::array<QPointer<TOmbRibbonResizeHandle>, 8> FHandles;
  QPointer<QWidget> FWatchedForm;
};
