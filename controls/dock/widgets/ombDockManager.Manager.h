#pragma once
// The docking manager control: registers the panels, owns the layout model and turns every
// change of the model into tab groups, splitters, floating and inner windows. Operations change
// the model first and then rebuild the controls (Synchronize), reusing controls by group id,
// splitters by position and views by site id. Removed controls are freed on a later turn of the
// event loop, so that a handler running inside one of them never sees it vanish.
// UI thread only.

#include "controls/dock/widgets/ombDockManager.AutoHide.h"
#include "controls/dock/widgets/ombDockManager.Base.h"
#include "controls/dock/widgets/ombDockManager.Clock.h"
#include "controls/dock/widgets/ombDockManager.Indicators.h"
#include "controls/dock/widgets/ombDockManager.InnerWindow.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "controls/dock/widgets/ombDockManager.Site.h"
#include "controls/dock/widgets/ombDockManager.Splitter.h"
#include "controls/dock/widgets/ombDockManager.TabGroup.h"
#include "controls/dock/widgets/ombDockManager.Theme.h"

#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// Whether a busy operation is running (a worker may be using what a panel shows). While it
// answers true, removed panels and controls are kept and freed once it answers false. The
// application installs it; without one nothing is ever busy. UI thread only.
void OmbDockSetBusyProbe(std::function<bool()> AProbe);
bool OmbDockBusy();

// An index outside the range of a list of the manager.
FV_DECLARE_EXCEPTION(EArgumentOutOfRangeException, Exception);

// The controls of one dock area.
class TombDockSiteView {
public:
  explicit TombDockSiteView(QString ASiteId) : SiteId(std::move(ASiteId)) {}

  QString SiteId;
  QPointer<TombDockSiteHost> Host;
  QPointer<TombDockFloatingWindow> Window;
  QPointer<TombDockInnerWindow> Inner;
  std::map<QString, QPointer<TombDockTabGroup>> Groups;
  std::vector<QPointer<TombDockSplitter>> Splitters;
  TombDockArrangement Arrangement;
  QPointer<TombDockIndicatorOverlay> Overlay;
};

// What a drop at one pointer position would do.
struct TombDockDropTarget {
  bool Valid = false;
  bool Float = false;
  QString SiteId;
  QString GroupId;  // empty: relative to the whole area
  TombDockPosition Position = dkCenter;
  int Index = -1;   // tab index of an insertion in the group's strip
  QPointF ScreenPos;
};

class TombDockManager : public TombDockManagerBase {
public:
  using TPanelEvent = std::function<void(TombDockManager&, TombDockPanel&)>;
  using TPanelCloseEvent = std::function<void(TombDockManager&, TombDockPanel&, bool& ACanClose)>;
  using TNotifyEvent = std::function<void(TombDockManager&)>;

  // AClock: the timers' time source, borrowed; null takes the default clock.
  explicit TombDockManager(QWidget* AParent = nullptr, TombDockClock* AClock = nullptr);
  ~TombDockManager() override;

  // Reading gives the manager's own theme; SetTheme copies the values in.
  void SetTheme(const TombDockTheme& ATheme) { FTheme.Assign(ATheme); }
  bool InnerFloating() const { return FInnerFloating; }
  void SetInnerFloating(bool AValue) { FInnerFloating = AValue; }
  TombDockLayout& Layout() { return FLayout; }
  bool RestoreMainWindow() const { return FRestoreMainWindow; }
  void SetRestoreMainWindow(bool AValue) { FRestoreMainWindow = AValue; }
  const QString& ProfileDirectory() const { return FProfileDirectory; }
  void SetProfileDirectory(const QString& AValue) { FProfileDirectory = AValue; }
  const QString& AutoSaveName() const { return FAutoSaveName; }
  void SetAutoSaveName(const QString& AValue) { FAutoSaveName = AValue.trimmed(); }
  // Borrowed; null keeps named layouts in files.
  IombDockLayoutStore* LayoutStore() const { return FLayoutStore; }
  void SetLayoutStore(IombDockLayoutStore* AValue) { FLayoutStore = AValue; }
  int PanelCount() const { return int(FPanels.size()); }
  // Raises EArgumentOutOfRangeException outside 0..PanelCount - 1.
  TombDockPanel& Panels(int AIndex) const;

  TPanelEvent OnPanelActivated;
  TPanelCloseEvent OnPanelClose;
  TPanelEvent OnPanelClosed;
  TNotifyEvent OnLayoutChanged;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  TombDockPanel* AddPanel(const QString& AId, QWidget* AContent, const QString& ACaption,
                          TombDockPosition APosition = dkCenter, const QString& ATargetId = {});
  TombDockPanel* AddFrame(const QString& AId, QWidget* AFrame, const QString& ACaption);
  TombDockPanel* AddForm(const QString& AId, QWidget* AForm, const QString& ACaption,
                         TombDockPosition APosition = dkCenter, const QString& ATargetId = {});
  void RemovePanel(const QString& AId);
  void Clear();
  void Dock(const QString& AId, TombDockPosition APosition, const QString& ATargetId = {}, double AFraction = 0);
  void FloatPanel(const QString& AId);
  void FloatPanel(const QString& AId, const QRectF& AScreenRect);
  void FloatPanelInside(const QString& AId);
  void FloatPanelInside(const QString& AId, const QRectF& ALocalRect);
  void DockBackSite(const QString& ASiteId);
  bool ClosePanel(const QString& AId);
  void ShowPanel(const QString& AId);
  void ActivatePanel(const QString& AId);

  bool IsPanelVisible(const QString& AId) const;
  bool IsPanelFloating(const QString& AId) const;
  bool IsPanelInner(const QString& AId) const;
  bool IsPanelAutoHidden(const QString& AId) const { return FLayout.IsAutoHidden(AId); }
  TombDockPanel* ActivePanel();
  int GroupCount() const;
  int SplitterCount() const;
  int FloatingWindowCount() const;
  int InnerWindowCount() const;
  TombDockFloatingWindow* FloatingWindow(int AIndex) const;
  TombDockInnerWindow* InnerWindow(int AIndex) const;
  TombDockSiteHost* MainSiteHost();
  TombDockTabGroup* FindGroupControl(const QString& APanelId) const;
  TombDockAutoHideStrip* AutoHideStrip(TombDockPosition ASide) const;

  // Splitters and auto-hide.
  bool SetDockedPanelWidth(const QString& AId, float AWidth);
  void AutoHidePanel(const QString& AId);
  void PinPanel(const QString& AId);
  void ShowAutoHidePanel(const QString& AId) { ShowFlyout(AId, false); }
  void HideAutoHidePanel() { HideFlyout(); }
  const QString& FlyoutPanelId() const { return FFlyoutPanel; }
  TombDockFlyout* FlyoutControl() const { return FFlyout; }
  TombDockTabGroup* FlyoutGroup() const { return FFlyoutGroup; }
  // The main host's rectangle less the strips.
  QRectF MainArrangeRect() const;
  bool GroupCanAutoHide(const TombDockTabNode* ANode) const;
  bool AutoHideTimerActive() const { return FAutoHideTimer && FAutoHideTimer->Active(); }

  void Synchronize();

  // Layout text: the model's JSON plus the owner window's bounds. Loading tries the text on a
  // scratch model first; any error leaves layout, controls and window as they were.
  QString SaveLayoutToString();
  void LoadLayoutFromString(const QString& AText);
  // Written atomically: a failed save leaves the old file.
  void SaveLayout(const QString& AFileName);
  void LoadLayout(const QString& AFileName);
  QString ProfileDirectoryPath() const;
  void SaveProfile(const QString& AName);
  void LoadProfile(const QString& AName);
  bool ProfileExists(const QString& AName) const;
  void DeleteProfile(const QString& AName);
  QStringList ProfileNames() const;
  void SaveAutoLayout();
  bool LoadAutoLayout();
  bool AutoSavePending() const { return FAutoSaveTimer && FAutoSaveTimer->Active(); }
  // Raises EombDockLayoutError when a panel that may not float floats or one that may not
  // close is missing.
  void ValidateLayout(const TombDockLayout* ALayout) const;
  // Meaningful only during a drag: evaluates the panel being dragged.
  TombDockDropTarget DropTargetAt(QPointF AScreenPos) { return ComputeDropTarget(AScreenPos); }
  TombDockGhostWindow* GhostWindow() const { return FGhost; }
  TombDockIndicatorOverlay* Overlay(const QString& ASiteId) const;
  // Frees the buried controls now instead of on a later loop turn.
  void FlushGraveyard();
  int GraveyardCount() const { return int(FGraveyard.size() + FDeferredPanels.size()); }

  // Which side of the view's host a rectangle (in host coordinates) lies on.
  static TombDockPosition SideOfRect(const QRectF& AHost, const QRectF& ARect);

  // Event sink.
  TombDockTheme& GetTheme() override { return FTheme; }
  TombDockPanel* FindPanel(const QString& AId) override;
  bool IsActiveGroup(const QString& AGroupId) override;
  bool IsDragging() override { return FDragging; }
  void HandleGroupActivate(const QString& AGroupId) override { SetActiveGroup(AGroupId); }
  void HandleTabActivate(const QString& APanelId) override { ActivatePanel(APanelId); }
  void HandleTabClose(const QString& APanelId) override { ClosePanel(APanelId); }
  void HandleTabDoubleClick(const QString& APanelId) override;
  void HandleTabReorder(const QString& APanelId, int ANewIndex) override;
  void HandleDragBegin(const QString& APanelId, QPointF AScreenPos) override;
  void HandleDragMove(QPointF AScreenPos) override;
  void HandleDragEnd(QPointF AScreenPos, bool ACancel) override;
  std::vector<float> HandleSplitterBegin(TombDockSplitNode* ASplit) override;
  void HandleSplitterMove(TombDockSplitNode* ASplit, int AIndex, const std::vector<float>& AStartLengths,
                          float ADelta) override;
  void HandleSplitterEnd(TombDockSplitNode* ASplit) override;
  void HandleSplitterReset(TombDockSplitNode* ASplit, int AIndex) override;
  void HandleSiteResized(const QString& ASiteId) override;
  void HandlePinClick(const QString& AGroupId, const QString& APanelId) override;
  void HandleAutoHideHover(const QString& APanelId) override;
  void HandleAutoHideClick(const QString& APanelId) override;
  void HandleFlyoutResize(float ASize) override;

  QSizeF GroupMinSize(TombDockTabNode* ANode);
  void SetActiveGroup(const QString& AGroupId);

protected:
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  TombDockPanel& PanelById(const QString& AId) const;
  TombDockPanel* FindPanelConst(const QString& AId) const;
  void LayoutChanged();
  void RememberPlace(TombDockPanel& APanel);
  void DockBack(const QString& APanelId);
  QWidget* OwnerWindow() const;
  TombDockSiteView* FindView(const QString& ASiteId) const;
  TombDockSiteView* ViewOfNode(TombDockTabNode* ANode) const;
  std::vector<TombDockSiteView*> AllViews() const;
  void EnsureMainView();
  TombDockSiteView* CreateFloatView(TombDockSite& ASite);
  void SyncGroups(TombDockSiteView& AView, TombDockSite* ASite, QStringList& AInUse);
  void DropStaleGroups(TombDockSiteView& AView, const QStringList& AInUse);
  void DisposeView(TombDockSiteView& AView);
  void ArrangeView(TombDockSiteView& AView);
  double StripBand(TombDockPosition ASide) const;
  void UpdateStrips();
  void Bury(QWidget* AControl);
  void UpdateWindowCaptions();
  void UpdateInnerActive();
  void RepaintGroups();
  void NotifyActivePanel();
  void ThemeChanged();
  void PanelChanged(TombDockPanel& APanel);
  void WindowCloseRequest(const QString& ASiteId);
  void FloatingWindowActivated(QWidget* AWindow);
  void InnerWindowActivated(TombDockInnerWindow& AWindow);
  void InnerWindowBoundsChanged(TombDockInnerWindow& AWindow);
  void FocusMoved(QWidget* AFocus);
  void BringViewToEnd(TombDockSiteView* AView);
  TombDockDropTarget ComputeDropTarget(QPointF AScreenPos);
  TombDockSiteView* SiteViewAt(QPointF AScreenPos);
  TombDockTabGroup* GroupAt(TombDockSiteView& AView, QPointF ALocalPoint) const;
  TombDockIndicatorOverlay* EnsureOverlay(TombDockSiteView& AView);
  void ShowDropFeedback(const TombDockDropTarget& ATarget);
  void HideDropFeedback();
  QRectF FloatRectAt(QPointF AScreenPos) const;
  void ApplyPendingDrop();
  void CaptureFloatingBounds();
  QString ProfileFileName(const QString& AName) const;
  void ScheduleAutoSave();
  TombDockSiteView* ViewOfSplit(TombDockSplitNode* ASplit, QRectF* ARect = nullptr) const;
  TombDockPosition NearestSide(const QRectF& ARect, float& ASize) const;
  void ShowFlyout(const QString& APanelId, bool ASlide);
  void HideFlyout();
  void PlaceFlyout();
  void AutoHideTimerTick();
  bool FocusInFlyout() const;

  TombDockLayout FLayout;
  std::vector<std::unique_ptr<TombDockPanel>> FPanels;
  TombDockTheme FTheme;
  std::unique_ptr<TombDockArranger> FArranger;
  std::unique_ptr<TombDockSiteView> FMainView;
  std::vector<std::unique_ptr<TombDockSiteView>> FFloatViews;
  std::vector<QPointer<QWidget>> FGraveyard;
  bool FGraveyardQueued = false;
  // Panels removed while a busy operation ran; freed with the graveyard.
  std::vector<std::unique_ptr<TombDockPanel>> FDeferredPanels;
  void BuryPanel(std::unique_ptr<TombDockPanel> APanel);
  bool FSyncPending = false;
  bool FInSync = false;
  bool FDestroying = false;
  bool FDragging = false;
  QString FDragPanelId;
  QSizeF FDragFloatSize;
  TombDockDropTarget FDragTarget;
  TombDockDropTarget FPendingDrop;
  QString FPendingDropPanel;
  bool FDropQueued = false;
  QPointer<TombDockGhostWindow> FGhost;
  int FUpdateCount = 0;
  std::array<QPointer<TombDockAutoHideStrip>, 4> FStrips;
  bool FInnerFloating = false;
  QString FLastActivePanel;
  TombDockClock* FClock;
  std::unique_ptr<TombDockTimer> FAutoSaveTimer;
  bool FRestoreMainWindow = false;
  QString FProfileDirectory;
  IombDockLayoutStore* FLayoutStore = nullptr;
  QString FAutoSaveName;
  bool FLoadingLayout = false;
  TombDockSiteView* FSplitView = nullptr;
  QPointer<TombDockFlyout> FFlyout;
  QPointer<TombDockTabGroup> FFlyoutGroup;
  TombDockTabNode FFlyoutNode{QStringLiteral("autohide")};
  QString FFlyoutPanel;
  TombDockPosition FFlyoutSide = dkLeft;
  float FFlyoutSize = 240;
  float FFlyoutShown = 0;
  std::unique_ptr<TombDockTimer> FAutoHideTimer;
  QString FHoverPanel;
  uint32_t FHoverSince = 0;
  uint32_t FLeaveSince = 0;
};
