#pragma once
// The window's ribbon: a header with the window title, a row of tabs with an application
// button, a help and a collapse button, and below them the active page. A second, macOS-style
// presentation shows a plain title bar instead. Colours come from the ribbon's own presets or,
// with a styler as style manager, from the styler.
//
// Ownership: pages, backstage and style manager are not owned (they are watched and forgotten
// when destroyed); the image list is borrowed and must outlive the ribbon or be unset first;
// the macOS-style window component is owned. Events are
// std::function callbacks with the ribbon as sender. UI thread only; nothing raises except
// PageByIndex with an index out of range.

#include "controls/ribbon/ombRibbon.MacWindow.h"
#include "controls/ribbon/ombRibbon.WindowSupport.h"
#include "controls/ribbon/ombRibbon.Types.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>

#include <functional>
#include <memory>
#include <vector>

class TOmbRibbonMacMenu;
class TOmbRibbonMacToolbar;
class TOmbRibbonPage;
class TOmbRibbonStyler;

// A source of tab images by index (the ribbon's image list); an image of another size is
// scaled into 16 x 16.
class IOmbRibbonImageList {
public:
  virtual ~IOmbRibbonImageList() = default;
  virtual QImage Bitmap(int AIndex) const = 0;
};

class TOmbRibbon : public QWidget, public IOmbRibbonStyleClient {
public:
  using TNotifyEvent = std::function<void(TOmbRibbon*)>;

  explicit TOmbRibbon(QWidget* AParent = nullptr);
  ~TOmbRibbon() override;

  // ---- pages ----
  int ActivePageIndex() const noexcept { return FActivePageIndex; }
  void SetActivePageIndex(int AValue);
  TOmbRibbonPage* ActivePage() const;
  int PageCount() const noexcept { return int(FVisiblePages.size()); }
  TOmbRibbonPage* PageByIndex(int AIndex) const;  // raises std::out_of_range outside 0..count-1
  QString Pages() const;                          // "(%d pages)"
  void RefreshPages();
  void UpdateLayout() { DoUpdateLayout(true); }

  // ---- expansion and presentation ----
  bool Expanded() const noexcept { return FExpanded; }
  void SetExpanded(bool AValue);
  void Expand() { SetExpanded(true); }
  void Collapse() { SetExpanded(false); }
  TOmbRibbonPresentationMode PresentationMode() const noexcept { return FPresentationMode; }
  void SetPresentationMode(TOmbRibbonPresentationMode AValue);
  TOmbRibbonPresentationMode EffectivePresentationMode() const noexcept { return ResolvePresentationMode(FPresentationMode); }
  TOmbRibbonMacTheme MacTheme() const noexcept { return FMacTheme; }
  void SetMacTheme(TOmbRibbonMacTheme AValue);
  TOmbRibbonMacWindow* MacWindow() const noexcept { return FMacWindow.get(); }
  // The unified toolbar of the macOS-style presentation (a hidden child otherwise).
  TOmbRibbonMacToolbar* MacToolbar() const;
  // The menu bar of the macOS-style presentation; it builds menus once the window attaches a
  // menu bar to it.
  TOmbRibbonMacMenu* MacMenu() const noexcept { return FMacMenu.get(); }

  // ---- texts and switches ----
  const QString& Caption() const noexcept { return FCaption; }
  void SetCaption(const QString& AValue);
  const QString& AppButtonCaption() const noexcept { return FAppButtonCaption; }
  void SetAppButtonCaption(const QString& AValue);
  bool AppButtonVisible() const noexcept { return FAppButtonVisible; }
  void SetAppButtonVisible(bool AValue);
  bool HelpButtonVisible() const noexcept { return FHelpButtonVisible; }
  void SetHelpButtonVisible(bool AValue);
  bool ShowTabImages() const noexcept { return FShowTabImages; }
  void SetShowTabImages(bool AValue);
  bool ShowTabShortCutHints() const noexcept { return FShowTabShortCutHints; }
  void SetShowTabShortCutHints(bool AValue);
  bool UseStyleGlyphColors() const noexcept { return FUseStyleGlyphColors; }
  void SetUseStyleGlyphColors(bool AValue);
  bool ShowQATBelow() const noexcept { return FShowQATBelow; }
  void SetShowQATBelow(bool AValue);

  // ---- sizes ----
  float CaptionHeight() const noexcept { return FCaptionHeight; }
  void SetCaptionHeight(float AValue);
  float TabHeight() const noexcept { return FTabHeight; }
  void SetTabHeight(float AValue);
  float PageLeftMargin() const noexcept { return FPageLeftMargin; }
  void SetPageLeftMargin(float AValue);
  float PageRightMargin() const noexcept { return FPageRightMargin; }
  void SetPageRightMargin(float AValue);

  // ---- window caption (the gestures and resize handles build on these) ----
  bool ShowWindowButtons() const noexcept { return FShowWindowButtons; }
  void SetShowWindowButtons(bool AValue);
  TOmbRibbonWindowButtons WindowButtons() const noexcept { return FWindowButtons; }
  void SetWindowButtons(TOmbRibbonWindowButtons AValue);
  bool EnableFormResize() const noexcept { return FEnableFormResize; }
  void SetEnableFormResize(bool AValue);
  bool UseAsFormCaption() const noexcept { return FUseAsFormCaption; }
  void SetUseAsFormCaption(bool AValue);
  float ResizeBorderThickness() const noexcept { return FResizeBorderThickness; }
  void SetResizeBorderThickness(float AValue);
  QRectF WindowButtonRect(TOmbRibbonWindowButton AButton) const;
  // Header as the window's caption: a point the window may be dragged by.
  bool IsCaptionDragPoint(const QPointF& APoint) const;
  void ToggleFormMaximize();
  // The handles on the left, right and top edges and the two top corners, or null.
  TOmbRibbonResizeHandle* ResizeHandle(TOmbRibbonResizeEdge AEdge) const;
  TOmbRibbonWindowButton WindowButtonAt(const QPointF& APoint) const;
  float WindowButtonsEdge() const;

  // ---- linked objects ----
  // The backstage is shown and hidden by the application button; after showing it gets a
  // LayoutRequest event.
  QWidget* Backstage() const noexcept { return FBackstage; }
  void SetBackstage(QWidget* AValue);
  void ToggleBackstage();
  // The quick access bar among the ribbon's children (it announces itself); not owned.
  QWidget* QuickAccessBar() const noexcept { return FQuickAccessBar; }
  void AttachQuickAccessBar(QWidget* ABar);
  IOmbRibbonImageList* Images() const noexcept { return FImages; }
  void SetImages(IOmbRibbonImageList* AValue);
  QObject* StyleManager() const noexcept { return FStyleManager; }
  void SetStyleManager(QObject* AValue);

  // ---- colours ----
  TOmbRibbonStyle Style() const noexcept { return FStyle; }
  void SetStyle(TOmbRibbonStyle AValue);
  void ApplyStylePreset(TOmbRibbonStyle AStyle);
  void ApplyStyleManagerValues(QObject* AStyleManager) override;

#define OMB_RIBBON_COLOUR(Name)                                 \
  TAlphaColor Name() const noexcept { return F##Name; }         \
  void Set##Name(TAlphaColor AValue);
  OMB_RIBBON_COLOUR(ButtonAccentColor)
  OMB_RIBBON_COLOUR(BorderColor)
  OMB_RIBBON_COLOUR(ButtonCheckedColor)
  OMB_RIBBON_COLOUR(ButtonColor)
  OMB_RIBBON_COLOUR(ButtonHotColor)
  OMB_RIBBON_COLOUR(ButtonPressedColor)
  OMB_RIBBON_COLOUR(GlyphBaseColor)
  OMB_RIBBON_COLOUR(HeaderColor)
  OMB_RIBBON_COLOUR(MutedTextColor)
  OMB_RIBBON_COLOUR(QATColor)
  OMB_RIBBON_COLOUR(QATButtonAccentColor)
  OMB_RIBBON_COLOUR(QATButtonColor)
  OMB_RIBBON_COLOUR(QATButtonCheckedColor)
  OMB_RIBBON_COLOUR(QATButtonHotColor)
  OMB_RIBBON_COLOUR(QATButtonPressedColor)
  OMB_RIBBON_COLOUR(QATBorderColor)
  OMB_RIBBON_COLOUR(SurfaceColor)
  OMB_RIBBON_COLOUR(FaceColor)
  OMB_RIBBON_COLOUR(TextColor)
#undef OMB_RIBBON_COLOUR
  TAlphaColor GlyphColor() const noexcept { return FGlyphBaseColor; }
  void SetGlyphColor(TAlphaColor AValue) { SetGlyphBaseColor(AValue); }
  TAlphaColor HeaderTextColor() const noexcept { return FHeaderTextColor; }
  void SetHeaderTextColor(TAlphaColor AValue);

  // Colour rules of painting.
  TAlphaColor EffectiveFaceColor() const noexcept { return FFaceColor ? FFaceColor : FSurfaceColor; }
  TAlphaColor EffectiveHeaderTextColor() const noexcept;
  bool HeaderStandsOut() const noexcept;
  TAlphaColor ActiveTabTextColor() const noexcept;

  // ---- geometry ----
  float TabWidth(const TOmbRibbonPage* APage) const;
  float ShortCutHintWidth(const QString& AHint) const;
  QRectF TabRect(int AIndex) const;
  QRectF AppButtonRect() const;
  QRectF HelpButtonRect() const;
  QRectF CollapseButtonRect() const;
  QRectF CaptionTextRect() const;
  QRectF PageAreaRect() const;
  QRectF QATRect() const;
  // 1 while a shown quick access bar sits in the header, else 0.
  float QATHeaderOffset() const;
  int HotTab() const noexcept { return FHotTab; }
  void SelectTabAt(const QPointF& APoint);

  // ---- events ----
  TNotifyEvent OnAppButtonClick;
  TNotifyEvent OnHelpButtonClick;
  // Forwarded to the macOS-style menu bar; the ribbon never raises them itself.
  TNotifyEvent OnAboutClick;
  std::function<void(TOmbRibbon*, int)> OnMacSectionClick;

  // Paint passes so far; lets tests see whether a change repainted.
  int RepaintRequests() const noexcept { return FRepaintRequests; }

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void childEvent(QChildEvent* AEvent) override;

private:
  friend class TOmbRibbonStyler;
  void Repaint();
  void DoUpdateLayout(bool ARelayout);
  void CreateResizeHandles();
  void UpdateResizeHandles();
  bool HeaderMouseMove(QMouseEvent* AEvent);
  bool HeaderMouseRelease(QMouseEvent* AEvent);
  void WindowButtonAction(TOmbRibbonWindowButton AButton);
  void ApplyPresentationHeight();
  void ConnectStyleManager();
  float ClassicBase() const;
  void SetRibbonHeight(float AHeight);
  void SetColour(TAlphaColor TOmbRibbon::*AField, void (TOmbRibbonStyler::*ASetter)(TAlphaColor), TAlphaColor AValue);
  TOmbRibbonStyler* Styler() const;
  bool TabShowsImage(const TOmbRibbonPage* APage) const;
  QImage TabImage(const TOmbRibbonPage* APage, bool AHot) const;
  void PaintClassic(QPainter& P);
  void PaintMac(QPainter& P);
  void PaintWindowButtons(QPainter& P);
  bool IsMac() const noexcept { return EffectivePresentationMode() == rpmMacToolbar; }

  TAlphaColor FButtonAccentColor = 0;
  int FActivePageIndex = 0;
  QString FAppButtonCaption = QStringLiteral("File");
  bool FAppButtonVisible = true;
  QPointer<QWidget> FBackstage;
  TAlphaColor FBorderColor = 0, FButtonCheckedColor = 0, FButtonColor = 0, FButtonHotColor = 0,
              FButtonPressedColor = 0;
  QString FCaption = QStringLiteral("ombRibbon");
  float FCaptionHeight = 30;
  float FExpandedHeight = 166;
  bool FEnableFormResize = true;
  bool FExpanded = true;
  TAlphaColor FGlyphBaseColor = 0, FHeaderColor = 0, FHeaderTextColor = 0;
  bool FHelpButtonVisible = true;
  int FHotTab = -1;
  TOmbRibbonWindowButton FHotWindowButton = rwbNone, FPressedWindowButton = rwbNone;
  QPointF FHeaderDownPoint, FLastHeaderClickPoint;
  int64_t FLastHeaderClickTime = 0;  // ms on a monotonic clock; 0: no first click
  bool FDoubleClickHandled = false;
  // A move handed to the window manager, or tracked by the ribbon where it refused.
  bool FNativeMoveRunning = false, FTrackingMove = false, FMovePending = false;
  QRect FMoveStartBounds;
  QPointF FMoveStartScreen;
  std::array<TOmbRibbonResizeHandle*, 5> FResizeHandles{};
  IOmbRibbonImageList* FImages = nullptr;
  bool FMacApplied = false;
  TOmbRibbonMacTheme FMacTheme = rmtSystem;
  std::unique_ptr<TOmbRibbonMacWindow> FMacWindow;
  QPointer<QWidget> FMacToolbar;
  std::unique_ptr<TOmbRibbonMacMenu> FMacMenu;
  TAlphaColor FMutedTextColor = 0;
  float FPageLeftMargin = 8, FPageRightMargin = 8;
  TAlphaColor FQATColor = 0, FQATButtonAccentColor = 0, FQATButtonColor = 0, FQATButtonCheckedColor = 0,
              FQATButtonHotColor = 0, FQATButtonPressedColor = 0, FQATBorderColor = 0;
  TOmbRibbonPresentationMode FPresentationMode = rpmAuto;
  bool FPresentationUpdate = false;
  bool FConstructing = true;
  bool FDestroying = false;
  float FResizeBorderThickness = 7;
  bool FShowQATBelow = false;
  bool FShowTabImages = true;
  bool FShowTabShortCutHints = true;
  bool FShowWindowButtons = false;
  TOmbRibbonStyle FStyle = zrsStyle2026White;
  QPointer<QObject> FStyleManager;
  TAlphaColor FSurfaceColor = 0, FFaceColor = 0;
  float FTabHeight = 28;
  TAlphaColor FTextColor = 0;
  bool FUseStyleGlyphColors = false;
  bool FUseAsFormCaption = false;
  std::vector<QPointer<TOmbRibbonPage>> FVisiblePages;
  QPointer<QWidget> FQuickAccessBar;
  TOmbRibbonWindowButtons FWindowButtons;
  int FRepaintRequests = 0;
};
