/*
 * Changes a tree of sites, splits and tab groups and brings the widgets into line with it. The
 * usual path is: find the panel, note its old place, change FLayout, call Synchronize to create,
 * fill, arrange and drop widgets, then LayoutChanged to plan the automatic save and tell the
 * listener. FLayout is the authority; views, groups and strips follow it and are found again by
 * id. Discarded widgets pass through a graveyard emptied from the event loop, because the call
 * that discards them can come from their own handlers. Flyout, drag and splitter movement keep
 * short-lived state beside the tree.
 */
#include "controls/dock/widgets/ombDockManager.Manager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include "platform/rtl/FvRtl.Files.h"
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

bool SameCi(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

QRectF LocalRect(const QWidget* AWidget)
{
  return AWidget ? QRectF(0, 0, AWidget->width(), AWidget->height()) : QRectF();
}

// Keeps the top left corner and limits the size alone: 1000 x 100 with the limits 240 to 900 and
// 180 to 700 becomes 900 x 180.
QRectF ClampSize(QRectF ARect, float AMinW, float AMaxW, float AMinH, float AMaxH)
{
  ARect.setWidth(std::clamp<double>(ARect.width(), AMinW, AMaxW));
  ARect.setHeight(std::clamp<double>(ARect.height(), AMinH, AMaxH));
  return ARect;
}

// Relies on the four sides being the lowest values of the enumeration. The loops from dkLeft to
// dkBottom and the indexing of FStrips rest on the same order.
bool IsSide(TombDockPosition APosition) { return APosition <= dkBottom; }

constexpr double kStripSize = 30;

}  // namespace

TombDockManager::TombDockManager(QWidget* AParent, TombDockClock* AClock)
    : TombDockManagerBase(AParent), FClock(AClock ? AClock : &DefaultDockClock())
{
  FTheme.OnChange = [this](TombDockTheme&) { ThemeChanged(); };
  FArranger = std::make_unique<TombDockArranger>(FTheme.SplitterSize(),
                                                 [this](TombDockTabNode* ANode) { return GroupMinSize(ANode); });
  resize(400, 300);
  EnsureMainView();
  FAutoHideTimer = FClock->CreateTimer(40, [this] { AutoHideTimerTick(); });
  // The timer would go on ticking every 900 ms, so its own tick stops it. ScheduleAutoSave starts
  // it again with the next change.
  FAutoSaveTimer = FClock->CreateTimer(900, [this] {
    FAutoSaveTimer->Stop();
    SaveAutoLayout();
  });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* ANow) { FocusMoved(ANow); });
}

namespace {

// A static inside the function exists from the first call on, so the probe can be set before this
// file's own globals are initialised.
std::function<bool()>& BusyProbe()
{
  static std::function<bool()> probe;
  return probe;
}

}  // namespace

void OmbDockSetBusyProbe(std::function<bool()> AProbe) { BusyProbe() = std::move(AProbe); }

// Without a probe nothing counts as busy. The emptiness test comes first because calling an empty
// std::function throws.
bool OmbDockBusy() { return BusyProbe() && BusyProbe()(); }

// The order matters. A save still waiting on its timer runs first, since SaveAutoLayout refuses
// once FDestroying is set. Then the timers go, so no tick meets a half-dismantled manager, and the
// flag stops Synchronize and queued calls. Panels are detached while the widgets around them still
// exist, and the main view goes last because the inner windows live in its host.
TombDockManager::~TombDockManager()
{
  if (FAutoSaveTimer && FAutoSaveTimer->Active()) {
    FAutoSaveTimer->Stop();
    SaveAutoLayout();
  }
  FAutoSaveTimer.reset();
  FAutoHideTimer.reset();
  FDestroying = true;
  disconnect(qApp, nullptr, this, nullptr);
  for (auto& panel : FPanels) panel->Detach();
  for (auto& view : FFloatViews) {
    // The events are cut before the windows are deleted, because closing or losing activation
    // could call back into the manager.
    if (view->Inner) {
      view->Inner->OnCloseRequest = nullptr;
      view->Inner->OnDockRequest = nullptr;
      view->Inner->OnActivated = nullptr;
      view->Inner->OnBoundsChanged = nullptr;
    }
    if (view->Window) {
      view->Window->OnCloseRequest = nullptr;
      view->Window->OnActivated = nullptr;
      delete view->Window.data();
    }
  }
  delete FGhost.data();
  FPanels.clear();
  // With FDestroying set the flush no longer asks the busy probe and deletes what is waiting at
  // once.
  FlushGraveyard();
  FFloatViews.clear();
  FMainView.reset();
}

TombDockPanel& TombDockManager::Panels(int AIndex) const
{
  if (AIndex < 0 || AIndex >= PanelCount())
    throw EArgumentOutOfRangeException(QStringLiteral("Listenindex außerhalb des gültigen Bereichs (%1).").arg(AIndex));
  return *FPanels[AIndex];
}

// Updates nest, and only the call that brings the count to zero synchronizes, once for all
// requests made in between. A surplus call leaves the count at zero.
void TombDockManager::EndUpdate()
{
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0 && FSyncPending) Synchronize();
}

// ---- Look-ups ---------------------------------------------------------------------------------

TombDockPanel* TombDockManager::FindPanelConst(const QString& AId) const
{
  for (auto& panel : FPanels)
    if (SameCi(panel->Id(), AId)) return panel.get();
  return nullptr;
}

TombDockPanel* TombDockManager::FindPanel(const QString& AId) { return FindPanelConst(AId); }

TombDockPanel& TombDockManager::PanelById(const QString& AId) const
{
  TombDockPanel* panel = FindPanelConst(AId);
  if (!panel) throw EombDockError(QStringLiteral("Kein Panel mit der Id \"%1\" vorhanden.").arg(AId));
  return *panel;
}

// The id "autohide" belongs to the flyout's group, which has no node in the tree; it counts as
// active whenever it is asked for.
bool TombDockManager::IsActiveGroup(const QString& AGroupId)
{
  if (SameCi(AGroupId, QStringLiteral("autohide"))) return true;
  if (AGroupId.isEmpty()) return false;
  return SameCi(AGroupId, FLayout.ActiveGroupId());
}

// Null when the manager is itself the top-level window, so each caller needs a fallback.
QWidget* TombDockManager::OwnerWindow() const
{
  QWidget* w = window();
  return w == this ? nullptr : w;
}

TombDockSiteView* TombDockManager::FindView(const QString& ASiteId) const
{
  if (FMainView && SameCi(FMainView->SiteId, ASiteId)) return FMainView.get();
  for (auto& view : FFloatViews)
    if (SameCi(view->SiteId, ASiteId)) return view.get();
  return nullptr;
}

TombDockSiteView* TombDockManager::ViewOfNode(TombDockTabNode* ANode) const
{
  TombDockSite* site = ANode ? FLayout.SiteOf(ANode) : nullptr;
  return site ? FindView(site->Id()) : nullptr;
}

// A snapshot with the main view first. The views are held by unique_ptr, so the pointers survive a
// reordering of FFloatViews but not the removal of a view.
std::vector<TombDockSiteView*> TombDockManager::AllViews() const
{
  std::vector<TombDockSiteView*> views;
  if (FMainView) views.push_back(FMainView.get());
  for (auto& view : FFloatViews) views.push_back(view.get());
  return views;
}

// ---- Panels -----------------------------------------------------------------------------------

TombDockPanel* TombDockManager::AddPanel(const QString& AId, QWidget* AContent, const QString& ACaption,
                                         TombDockPosition APosition, const QString& ATargetId)
{
  CheckDockId(AId);
  if (FindPanelConst(AId)) throw EombDockError(QStringLiteral("Die Panel-Id \"%1\" ist bereits vergeben.").arg(AId));
  auto panel = std::make_unique<TombDockPanel>(AId, AContent, ACaption);
  TombDockPanel* raw = panel.get();
  // The panel is registered before it is docked, because Dock and the Synchronize it runs look it
  // up by id.
  FPanels.push_back(std::move(panel));
  raw->OnChange = [this](TombDockPanel& APanel) { PanelChanged(APanel); };
  Dock(AId, APosition, ATargetId, 0);
  return raw;
}

TombDockPanel* TombDockManager::AddFrame(const QString& AId, QWidget* AFrame, const QString& ACaption)
{
  return AddPanel(AId, AFrame, ACaption, dkCenter, {});
}

TombDockPanel* TombDockManager::AddForm(const QString& AId, QWidget* AForm, const QString& ACaption,
                                        TombDockPosition APosition, const QString& ATargetId)
{
  // The id is checked before CreateForForm gets the form, so a bad or duplicate id leaves the form
  // as it was. Without a form both checks are skipped.
  if (AForm) CheckDockId(AId);
  if (AForm && FindPanelConst(AId))
    throw EombDockError(QStringLiteral("Die Panel-Id \"%1\" ist bereits vergeben.").arg(AId));
  auto panel = TombDockPanel::CreateForForm(AId, AForm, ACaption);
  TombDockPanel* raw = panel.get();
  FPanels.push_back(std::move(panel));
  raw->OnChange = [this](TombDockPanel& APanel) { PanelChanged(APanel); };
  Dock(AId, APosition, ATargetId, 0);
  return raw;
}

void TombDockManager::RemovePanel(const QString& AId)
{
  TombDockPanel& panel = PanelById(AId);
  FLayout.RemovePanel(panel.Id());
  panel.Detach();
  const auto it = std::find_if(FPanels.begin(), FPanels.end(),
                               [&](const std::unique_ptr<TombDockPanel>& P) { return P.get() == &panel; });
  // Ownership is taken out of the list before the entry is erased, so BuryPanel can decide whether
  // to free the panel now or keep it for a busy operation. After that call the reference panel may
  // dangle, and nothing below uses it.
  std::unique_ptr<TombDockPanel> removed = std::move(*it);
  FPanels.erase(it);
  BuryPanel(std::move(removed));
  Synchronize();
  LayoutChanged();
}

void TombDockManager::Clear()
{
  // Must come first: HideFlyout looks its panel up in FPanels to take the content out of the
  // flyout.
  HideFlyout();
  FLayout.Clear();
  while (!FPanels.empty()) {
    FPanels.back()->Detach();
    std::unique_ptr<TombDockPanel> removed = std::move(FPanels.back());
    FPanels.pop_back();
    BuryPanel(std::move(removed));
  }
  Synchronize();
  LayoutChanged();
}

// dkFloat is handed to FloatPanel, which ignores target and fraction. An unknown target id throws,
// whereas a known panel that sits in no group gives a null target.
void TombDockManager::Dock(const QString& AId, TombDockPosition APosition, const QString& ATargetId, double AFraction)
{
  TombDockPanel& panel = PanelById(AId);
  if (APosition == dkFloat) {
    FloatPanel(AId);
    return;
  }
  TombDockTabNode* target = nullptr;
  if (!ATargetId.isEmpty()) target = FLayout.FindTabNode(PanelById(ATargetId).Id());
  FLayout.DockPanel(panel.Id(), APosition, target, nullptr, -1, AFraction);
  Synchronize();
  LayoutChanged();
}

// Compares the centres, scaled by the host's size. In a 1000 x 800 host a group at (0, 0) of 250 x
// 800 has its centre at (125, 400), so dx is -0.375 and dy is 0, which gives dkLeft. Less than
// 0.15 off on both axes means dkCenter, as does a host without size; a tie between the axes goes
// to left or right.
TombDockPosition TombDockManager::SideOfRect(const QRectF& AHost, const QRectF& ARect)
{
  if (AHost.width() <= 0 || AHost.height() <= 0) return dkCenter;
  const double dx = (ARect.center().x() - AHost.center().x()) / AHost.width();
  const double dy = (ARect.center().y() - AHost.center().y()) / AHost.height();
  if (std::abs(dx) < 0.15 && std::abs(dy) < 0.15) return dkCenter;
  if (std::abs(dx) < std::abs(dy)) return dy < 0 ? dkTop : dkBottom;
  return dx < 0 ? dkLeft : dkRight;
}

// Must run before the tree changes, because it reads the panel's present node, site and widget
// geometry. A floating panel updates its float bounds alone and keeps LastGroupId and
// LastPosition, so DockBack can still find the docked place it had before. A docked panel records
// its group and side, an auto-hidden one the side of its strip. A panel found in none of these
// places keeps what it had.
void TombDockManager::RememberPlace(TombDockPanel& APanel)
{
  TombDockTabNode* node = FLayout.FindTabNode(APanel.Id());
  TombDockSite* site = node ? FLayout.SiteOf(node) : nullptr;
  if (site && site->Floating()) {
    // LastFloatInner says how to read LastFloatBounds: relative to the main site's host for an
    // inner window, in screen coordinates otherwise.
    APanel.LastFloatInner = site->Inner();
    TombDockSiteView* view = FindView(site->Id());
    if (view && view->Window)
      APanel.LastFloatBounds = view->Window->ScreenBounds();
    else if (view && view->Inner)
      APanel.LastFloatBounds = QRectF(view->Inner->geometry());
    else
      APanel.LastFloatBounds = site->Bounds();
    return;
  }
  if (site) {
    APanel.LastGroupId = node->Id();
    TombDockSiteView* view = FMainView.get();
    auto it = view ? view->Groups.find(node->Id()) : decltype(view->Groups.end())();
    if (view && view->Host && it != view->Groups.end() && it->second)
      APanel.LastPosition = SideOfRect(LocalRect(view->Host), QRectF(it->second->geometry()));
    else
      APanel.LastPosition = dkCenter;
    return;
  }
  TombDockPosition side;
  if (FLayout.IsAutoHidden(APanel.Id(), side)) {
    APanel.LastGroupId.clear();
    APanel.LastPosition = side;
  }
}

// Picks a rectangle and passes it on. A panel with a group on screen floats 24 pixels right of and
// below it at a limited size; without one its last float bounds are used, and failing those a
// place near the owner window. When inner floating is switched on, FloatPanelInside takes over
// altogether.
void TombDockManager::FloatPanel(const QString& AId)
{
  if (FInnerFloating) {
    FloatPanelInside(AId);
    return;
  }
  TombDockPanel& panel = PanelById(AId);
  QRectF rect;
  TombDockTabGroup* group = FindGroupControl(panel.Id());
  if (group) {
    const QPoint topLeft = group->mapToGlobal(QPoint(0, 0));
    rect = QRectF(topLeft.x() + 24, topLeft.y() + 24, group->width(), group->height());
    rect = ClampSize(rect, 240, 900, 180, 700);
  } else if (panel.LastFloatBounds.isEmpty()) {
    if (QWidget* owner = OwnerWindow()) {
      const QRect g = owner->frameGeometry();
      rect = QRectF(QPointF(g.left() + 80, g.top() + 80), QPointF(g.left() + 500, g.top() + 400));
    } else {
      rect = QRectF(QPointF(100, 100), QPointF(520, 420));
    }
  } else {
    rect = panel.LastFloatBounds;
  }
  FloatPanel(AId, rect);
}

// A panel that may not float is passed over without an error. The place is noted before FloatPanel
// on the tree moves the node, or the way back would be lost.
void TombDockManager::FloatPanel(const QString& AId, const QRectF& AScreenRect)
{
  TombDockPanel& panel = PanelById(AId);
  if (!panel.CanFloat) return;
  RememberPlace(panel);
  FLayout.FloatPanel(panel.Id(), DockPlatform().ClampToDisplays(AScreenRect), false);
  Synchronize();
  LayoutChanged();
}

void TombDockManager::FloatPanelInside(const QString& AId)
{
  TombDockPanel& panel = PanelById(AId);
  EnsureMainView();
  QRectF rect;
  TombDockTabGroup* group = FindGroupControl(panel.Id());
  // Here the remembered bounds come before the group's place, but only if they were taken from an
  // inner window; screen coordinates would mean nothing inside the host.
  if (panel.LastFloatInner && !panel.LastFloatBounds.isEmpty()) {
    rect = panel.LastFloatBounds;
  } else if (group && group->parentWidget() && FMainView->Host) {
    const QPoint topLeft = group->mapTo(FMainView->Host->window(), QPoint(0, 0));
    const QPoint inHost = FMainView->Host->mapFrom(FMainView->Host->window(), topLeft);
    rect = ClampSize(QRectF(inHost.x(), inHost.y(), group->width(), group->height()), 240, 700, 180, 520);
    rect.translate(24, 24);
  } else {
    rect = QRectF(QPointF(40, 40), QPointF(460, 360));
  }
  FloatPanelInside(AId, rect);
}

// The rectangle is relative to the main site's host. FitRect moves it wholly inside, and without a
// host the empty area merely applies the minimum size.
void TombDockManager::FloatPanelInside(const QString& AId, const QRectF& ALocalRect)
{
  TombDockPanel& panel = PanelById(AId);
  if (!panel.CanFloat) return;
  RememberPlace(panel);
  const QRectF area = FMainView && FMainView->Host ? LocalRect(FMainView->Host) : QRectF();
  FLayout.FloatPanel(panel.Id(), TombDockInnerWindow::FitRect(ALocalRect, area), true);
  Synchronize();
  LayoutChanged();
}

// Changes the tree alone; the caller must synchronize afterwards, which lets DockBackSite move
// several panels with one pass. The remembered group is used if it still exists in the main site,
// otherwise the remembered side of the main site, otherwise its centre.
void TombDockManager::DockBack(const QString& APanelId)
{
  TombDockPanel& panel = PanelById(APanelId);
  TombDockTabNode* group = panel.LastGroupId.isEmpty() ? nullptr : FLayout.FindTabNodeById(panel.LastGroupId);
  if (group && FLayout.SiteOf(group) == FLayout.Main())
    FLayout.DockPanel(panel.Id(), dkCenter, group, nullptr, -1, 0);
  else if (IsSide(panel.LastPosition))
    FLayout.DockPanel(panel.Id(), panel.LastPosition, nullptr, FLayout.Main(), -1, 0);
  else
    FLayout.DockPanel(panel.Id(), dkCenter, nullptr, FLayout.Main(), -1, 0);
}

void TombDockManager::DockBackSite(const QString& ASiteId)
{
  TombDockSite* site = FLayout.FindSite(ASiteId);
  if (!site || !site->Floating()) return;
  for (const QString& id : site->PanelIds())
    if (FindPanelConst(id)) DockBack(id);
  Synchronize();
  LayoutChanged();
}

// Returns true for a panel that is already away and false if closing is refused. The panel's
// CanClose is the starting value, and whatever canClose holds after OnPanelClose decides. A closed
// panel stays registered and keeps its remembered place, so ShowPanel can bring it back.
bool TombDockManager::ClosePanel(const QString& AId)
{
  TombDockPanel& panel = PanelById(AId);
  if (!FLayout.ContainsPanel(panel.Id()) && !FLayout.IsAutoHidden(panel.Id())) return true;
  bool canClose = panel.CanClose();
  if (OnPanelClose) OnPanelClose(*this, panel, canClose);
  if (!canClose) return false;
  TombDockTabNode* node = FLayout.FindTabNode(panel.Id());
  TombDockSite* site = node ? FLayout.SiteOf(node) : nullptr;
  RememberPlace(panel);
  // RememberPlace leaves LastPosition alone for a floating panel. Setting dkFloat here tells
  // ShowPanel to reopen it as a window instead of docking it.
  if (site && site->Floating()) panel.LastPosition = dkFloat;
  // Done while the panel is still listed as auto-hidden, so the flyout gives the content back
  // before the entry and the panel's hold on it go.
  if (SameCi(FFlyoutPanel, panel.Id())) HideFlyout();
  FLayout.RemovePanel(panel.Id());
  panel.Detach();
  Synchronize();
  if (OnPanelClosed) OnPanelClosed(*this, panel);
  LayoutChanged();
  return true;
}

// A panel already in the layout is just activated. A closed one floats again if it was closed
// while floating and its bounds are known. Otherwise it returns to its remembered group, then to
// its remembered side, then to the centre of the main site. Unlike DockBack, this accepts a
// remembered group in any site.
void TombDockManager::ShowPanel(const QString& AId)
{
  TombDockPanel& panel = PanelById(AId);
  if (FLayout.ContainsPanel(panel.Id()) || FLayout.IsAutoHidden(panel.Id())) {
    ActivatePanel(AId);
    return;
  }
  // A panel marked dkFloat without usable bounds also takes the docking branch; dkFloat is no
  // side, so without a remembered group it ends in the centre.
  if (panel.LastPosition != dkFloat || panel.LastFloatBounds.isEmpty()) {
    TombDockTabNode* group = panel.LastGroupId.isEmpty() ? nullptr : FLayout.FindTabNodeById(panel.LastGroupId);
    if (group)
      FLayout.DockPanel(panel.Id(), dkCenter, group, nullptr, -1, 0);
    else if (IsSide(panel.LastPosition))
      FLayout.DockPanel(panel.Id(), panel.LastPosition, nullptr, FLayout.Main(), -1, 0);
    else
      FLayout.DockPanel(panel.Id(), dkCenter, nullptr, FLayout.Main(), -1, 0);
  } else if (panel.LastFloatInner) {
    EnsureMainView();
    const QRectF area = FMainView->Host ? LocalRect(FMainView->Host) : QRectF();
    FLayout.FloatPanel(panel.Id(), TombDockInnerWindow::FitRect(panel.LastFloatBounds, area), true);
  } else {
    FLayout.FloatPanel(panel.Id(), DockPlatform().ClampToDisplays(panel.LastFloatBounds), false);
  }
  Synchronize();
  LayoutChanged();
}

// Brings one panel to the front without a full Synchronize: it updates the single group concerned,
// raises its window and refreshes captions and highlights. An auto-hidden panel has no node and
// opens as a flyout at full size, without sliding. No LayoutChanged follows, so activation by
// itself plans no automatic save.
void TombDockManager::ActivatePanel(const QString& AId)
{
  TombDockPanel& panel = PanelById(AId);
  TombDockTabNode* node = FLayout.FindTabNode(panel.Id());
  if (!node) {
    if (FLayout.IsAutoHidden(panel.Id())) ShowFlyout(panel.Id(), false);
    return;
  }
  FLayout.ActivatePanel(panel.Id());
  TombDockSiteView* view = ViewOfNode(node);
  if (view) {
    auto it = view->Groups.find(node->Id());
    if (it != view->Groups.end() && it->second) it->second->Sync(*node);
    if (view->Window && view->Window->isVisible()) view->Window->raise();
    if (view->Inner) {
      view->Inner->raise();
      BringViewToEnd(view);
    }
  }
  UpdateInnerActive();
  RepaintGroups();
  UpdateWindowCaptions();
  NotifyActivePanel();
}

// Toggles between floating and docked. DockBack leaves synchronizing to its caller, whereas
// FloatPanel does it itself, hence the difference between the branches.
void TombDockManager::HandleTabDoubleClick(const QString& APanelId)
{
  TombDockPanel& panel = PanelById(APanelId);
  TombDockTabNode* node = FLayout.FindTabNode(panel.Id());
  TombDockSite* site = node ? FLayout.SiteOf(node) : nullptr;
  if (site && site->Floating()) {
    DockBack(panel.Id());
    Synchronize();
    LayoutChanged();
  } else {
    FloatPanel(APanelId);
  }
}

// The order of tabs changes no geometry, so syncing the one group is enough. A panel without a
// group in the tree is ignored.
void TombDockManager::HandleTabReorder(const QString& APanelId, int ANewIndex)
{
  TombDockPanel* panel = FindPanelConst(APanelId);
  TombDockTabNode* node = FLayout.FindTabNode(panel ? panel->Id() : APanelId);
  if (!node) return;
  node->Move(node->IndexOf(panel ? panel->Id() : APanelId), ANewIndex);
  if (TombDockSiteView* view = ViewOfNode(node)) {
    auto it = view->Groups.find(node->Id());
    if (it != view->Groups.end() && it->second) it->second->Sync(*node);
  }
  LayoutChanged();
}

// ---- Queries ----------------------------------------------------------------------------------

bool TombDockManager::IsPanelVisible(const QString& AId) const
{
  // Visible means present in the layout: a tab behind another one and an auto-hidden panel with
  // its flyout closed count too.
  return FLayout.ContainsPanel(AId) || FLayout.IsAutoHidden(AId);
}

bool TombDockManager::IsPanelFloating(const QString& AId) const
{
  TombDockTabNode* node = FLayout.FindTabNode(AId);
  TombDockSite* site = node ? FLayout.SiteOf(node) : nullptr;
  return site && site->Floating();
}

bool TombDockManager::IsPanelInner(const QString& AId) const
{
  TombDockTabNode* node = FLayout.FindTabNode(AId);
  TombDockSite* site = node ? FLayout.SiteOf(node) : nullptr;
  return site && site->Floating() && site->Inner();
}

// Null when no group is active, when the active group no longer exists or when it has no active
// tab.
TombDockPanel* TombDockManager::ActivePanel()
{
  TombDockTabNode* group = FLayout.ActiveGroupId().isEmpty() ? nullptr : FLayout.FindTabNodeById(FLayout.ActiveGroupId());
  return group && !group->ActivePanel().isEmpty() ? FindPanelConst(group->ActivePanel()) : nullptr;
}

// Null for a panel without a group and also for one whose group has no widget yet, as between a
// change of the tree and the next Synchronize.
TombDockTabGroup* TombDockManager::FindGroupControl(const QString& APanelId) const
{
  TombDockTabNode* node = FLayout.FindTabNode(APanelId);
  if (!node) return nullptr;
  for (TombDockSiteView* view : AllViews()) {
    auto it = view->Groups.find(node->Id());
    if (it != view->Groups.end() && it->second) return it->second;
  }
  return nullptr;
}

int TombDockManager::GroupCount() const
{
  int count = 0;
  for (TombDockSiteView* view : AllViews()) count += int(view->Groups.size());
  return count;
}

// ArrangeView hides surplus splitters and keeps them for reuse, so these are left out. isVisibleTo
// the parent counts correctly even while the whole window is hidden.
int TombDockManager::SplitterCount() const
{
  int count = 0;
  for (TombDockSiteView* view : AllViews())
    for (auto& splitter : view->Splitters)
      if (splitter && splitter->isVisibleTo(splitter->parentWidget())) ++count;
  return count;
}

int TombDockManager::FloatingWindowCount() const
{
  return int(std::count_if(FFloatViews.begin(), FFloatViews.end(), [](auto& V) { return !V->Inner; }));
}

int TombDockManager::InnerWindowCount() const
{
  return int(std::count_if(FFloatViews.begin(), FFloatViews.end(), [](auto& V) { return bool(V->Inner); }));
}

// The index counts outer windows in the order of FFloatViews. Activation moves a view to the end,
// so an index is good only until another window comes to the front.
TombDockFloatingWindow* TombDockManager::FloatingWindow(int AIndex) const
{
  int i = 0;
  for (auto& view : FFloatViews)
    if (!view->Inner && i++ == AIndex) return view->Window;
  throw EArgumentOutOfRangeException(QStringLiteral("Kein schwebendes Fenster mit diesem Index."));
}

TombDockInnerWindow* TombDockManager::InnerWindow(int AIndex) const
{
  int i = 0;
  for (auto& view : FFloatViews)
    if (view->Inner && i++ == AIndex) return view->Inner;
  throw EArgumentOutOfRangeException(QStringLiteral("Kein inneres Fenster mit diesem Index."));
}

TombDockSiteHost* TombDockManager::MainSiteHost()
{
  if (FDestroying) return nullptr;
  EnsureMainView();
  return FMainView->Host;
}

// Null for a position that is no side, and for a side where nothing has been auto-hidden yet.
TombDockAutoHideStrip* TombDockManager::AutoHideStrip(TombDockPosition ASide) const
{
  return IsSide(ASide) ? FStrips[ASide].data() : nullptr;
}

void TombDockManager::LayoutChanged()
{
  ScheduleAutoSave();
  if (OnLayoutChanged) OnLayoutChanged(*this);
}

// ---- Synchronisation --------------------------------------------------------------------------

QSizeF TombDockManager::GroupMinSize(TombDockTabNode* ANode)
{
  // A group must fit its most demanding panel, because its tabs share one content area. The height
  // of the tab row and 3 pixels come on top: with a tab height of 28, panels asking for 100 and 60
  // give 100 + 28 + 3 = 131.
  double w = std::max<double>(80, FTheme.TabMinWidth() + 24);
  double h = 40;
  if (ANode)
    for (const QString& id : ANode->PanelsArray())
      if (TombDockPanel* panel = FindPanelConst(id)) {
        w = std::max<double>(w, panel->MinWidth());
        h = std::max<double>(h, panel->MinHeight());
      }
  return QSizeF(w, h + FTheme.TabHeight() + 3);
}

// May be called repeatedly; the first call creates the view. Code that needs the main host calls
// this first instead of relying on an earlier Synchronize.
void TombDockManager::EnsureMainView()
{
  if (FMainView) return;
  FMainView = std::make_unique<TombDockSiteView>(QStringLiteral("main"));
  FMainView->Host = new TombDockSiteHost(this, this, QStringLiteral("main"));
  FMainView->Host->setGeometry(rect());
  FMainView->Host->show();
}

// Builds the window and its host and registers the view, but leaves out groups and does not show
// it. Synchronize does that later, so the window appears with its content in place.
TombDockSiteView* TombDockManager::CreateFloatView(TombDockSite& ASite)
{
  auto view = std::make_unique<TombDockSiteView>(ASite.Id());
  if (ASite.Inner()) {
    EnsureMainView();
    auto* inner = new TombDockInnerWindow(FMainView->Host, this, ASite.Id());
    inner->hide();
    inner->setGeometry(ASite.Bounds().toRect());
    inner->OnCloseRequest = [this](TombDockInnerWindow& W) { WindowCloseRequest(W.SiteId()); };
    inner->OnDockRequest = [this](TombDockInnerWindow& W) {
      // Docking back discards the very window whose handler is running, so it is put off to the
      // event loop. The site id is copied because the window may be gone by then.
      const QString siteId = W.SiteId();
      QMetaObject::invokeMethod(
        this, [this, siteId] { if (!FDestroying) DockBackSite(siteId); }, Qt::QueuedConnection);
    };
    inner->OnActivated = [this](TombDockInnerWindow& W) { InnerWindowActivated(W); };
    inner->OnBoundsChanged = [this](TombDockInnerWindow& W) { InnerWindowBoundsChanged(W); };
    view->Inner = inner;
    view->Host = inner->Host();
  } else {
    auto* window = new TombDockFloatingWindow(this, ASite.Id());
    DockPlatform().AttachFloatingWindow(window, OwnerWindow());
    window->OnCloseRequest = [this](TombDockFloatingWindow& W) { WindowCloseRequest(W.SiteId()); };
    window->OnActivated = [this](TombDockFloatingWindow& W) { FloatingWindowActivated(&W); };
    window->SetScreenBounds(ASite.Bounds());
    view->Window = window;
    view->Host = window->Host();
  }
  FFloatViews.push_back(std::move(view));
  return FFloatViews.back().get();
}

// Makes the widgets match the tree. Inside BeginUpdate and EndUpdate the request is only noted,
// and during destruction it is dropped. The order of the steps is fixed: create missing views,
// fill the groups, drop stale ones, detach panels that are no longer shown, dispose of lost views,
// update the strips, arrange, and finally show the new windows.
void TombDockManager::Synchronize()
{
  if (FDestroying) return;
  if (FUpdateCount > 0) {
    FSyncPending = true;
    return;
  }
  // Creating, resizing and showing widgets sends events that can lead back here. A nested call is
  // dropped; HandleSiteResized tests the same flag.
  if (FInSync) return;
  FInSync = true;
  FSyncPending = false;
  {
    // Clears the flag even if a step throws; otherwise each later call would return without doing
    // anything.
    auto done = qScopeGuard([this] { FInSync = false; });
    QStringList inUse;
    std::vector<TombDockSiteView*> lost, made;
    EnsureMainView();
    for (int i = 0; i < FLayout.FloatingCount(); ++i) {
      TombDockSite* site = FLayout.FloatingSites(i);
      if (!FindView(site->Id())) made.push_back(CreateFloatView(*site));
    }
    for (auto& view : FFloatViews)
      if (!FLayout.FindSite(view->SiteId)) lost.push_back(view.get());
    // The ids in use are gathered from every surviving view before any group is dropped, because
    // DropStaleGroups needs the complete list. A lost view contributes none.
    for (TombDockSiteView* view : AllViews())
      if (std::find(lost.begin(), lost.end(), view) == lost.end())
        SyncGroups(*view, FLayout.FindSite(view->SiteId), inUse);
    for (TombDockSiteView* view : AllViews()) DropStaleGroups(*view, inUse);
    // Catches panels that left the tree while their group stayed, such as one closed tab out of
    // three. The panel in the flyout is not in the tree either, but it is on show there and must
    // keep its parent.
    for (auto& panel : FPanels) {
      if (FLayout.ContainsPanel(panel->Id()) || SameCi(panel->Id(), FFlyoutPanel)) continue;
      QWidget* content = panel->Content();
      if (content && content->parentWidget() && dynamic_cast<TombDockContentHost*>(content->parentWidget()))
        panel->Detach();
    }
    // By now the groups of these views have been dropped with their contents taken out, so
    // deleting the windows takes no application widget along.
    for (TombDockSiteView* view : lost) {
      DisposeView(*view);
      std::erase_if(FFloatViews, [&](const std::unique_ptr<TombDockSiteView>& V) { return V.get() == view; });
    }
    // Runs before arranging, because ArrangeView positions the strips that exist and are visible.
    UpdateStrips();
    for (TombDockSiteView* view : AllViews()) ArrangeView(*view);
    for (TombDockSiteView* view : made) {
      TombDockSite* site = FLayout.FindSite(view->SiteId);
      if (!site) continue;
      if (view->Window) {
        view->Window->SetScreenBounds(site->Bounds());
        view->Window->show();
      } else if (view->Inner) {
        view->Inner->setGeometry(TombDockInnerWindow::ClampRect(site->Bounds(), LocalRect(FMainView->Host),
                                                                view->Inner->CaptionHeight())
                                   .toRect());
        view->Inner->show();
        view->Inner->raise();
        // The clamp may have changed the window's size after the first arrangement, and the resize
        // itself is ignored while FInSync is set, so this view is arranged again.
        ArrangeView(*view);
      }
    }
    UpdateWindowCaptions();
    UpdateInnerActive();
    RepaintGroups();
  }
  // Outside the block on purpose: FInSync is clear again, so a listener that changes the layout
  // gets a working Synchronize.
  NotifyActivePanel();
}

// Finds or creates the widget for each tab node by its id, so a group keeps its widget as long as
// its node lives. The slot also fills again if the widget was deleted elsewhere, since the
// QPointer is then null. A pin appears in the main site alone and only if the whole group may be
// auto-hidden.
void TombDockManager::SyncGroups(TombDockSiteView& AView, TombDockSite* ASite, QStringList& AInUse)
{
  if (!ASite || !AView.Host) return;
  std::vector<TombDockTabNode*> nodes;
  ASite->CollectTabNodes(nodes);
  for (TombDockTabNode* node : nodes) {
    QPointer<TombDockTabGroup>& slot = AView.Groups[node->Id()];
    if (!slot) {
      slot = new TombDockTabGroup(AView.Host, this);
      slot->show();
    }
    slot->Sync(*node);
    slot->SetShowPin(&AView == FMainView.get() && GroupCanAutoHide(node));
    slot->SetPinIsFlyout(false);
    AInUse << node->Id();
  }
}

void TombDockManager::DropStaleGroups(TombDockSiteView& AView, const QStringList& AInUse)
{
  // The ids are collected first, because erasing entries while walking the map would invalidate
  // the loop.
  QStringList stale;
  for (auto& [id, group] : AView.Groups)
    if (!AInUse.contains(id)) stale << id;
  for (const QString& id : stale) {
    QPointer<TombDockTabGroup> group = AView.Groups[id];
    AView.Groups.erase(id);
    if (!group) continue;
    // Qt deletes children with their parent, so content still inside must be taken out or the
    // application's widgets would die with the group. The list is a copy, since setParent changes
    // the original.
    const QObjectList children = group->ContentHost()->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (auto* w = qobject_cast<QWidget*>(*it)) {
        w->hide();
        w->setParent(nullptr);
      }
    Bury(group);
  }
}

// Events are cleared before the window closes, or closing would come back as a request to close
// its panels. The host belongs to the window and goes with it, so the view just forgets it.
void TombDockManager::DisposeView(TombDockSiteView& AView)
{
  for (auto& splitter : AView.Splitters) Bury(splitter);
  AView.Splitters.clear();
  if (AView.Window) {
    AView.Window->OnCloseRequest = nullptr;
    AView.Window->OnActivated = nullptr;
    AView.Window->ForceClose();
    AView.Window->close();
    // The window is added to the graveyard directly, because Bury would also hide it and take away
    // its parent. Bury(nullptr) then merely queues the flush.
    FGraveyard.push_back(AView.Window.data());
    Bury(nullptr);
    AView.Window = nullptr;
  }
  if (AView.Inner) {
    AView.Inner->OnCloseRequest = nullptr;
    AView.Inner->OnDockRequest = nullptr;
    AView.Inner->OnActivated = nullptr;
    AView.Inner->OnBoundsChanged = nullptr;
    Bury(AView.Inner);
    AView.Inner = nullptr;
  }
  Bury(AView.Overlay);
  AView.Overlay = nullptr;
  AView.Host = nullptr;
  // A splitter being dragged in this view loses its target, and HandleSplitterMove ignores further
  // moves.
  if (FSplitView == &AView) FSplitView = nullptr;
}

double TombDockManager::StripBand(TombDockPosition ASide) const
{
  return FLayout.AutoHideCount(ASide) > 0 ? kStripSize : 0;
}

// What is left for groups after each occupied strip has taken its 30 pixels. With strips on the
// left and at the bottom, an 800 x 600 host gives (30, 0, 770, 570).
QRectF TombDockManager::MainArrangeRect() const
{
  const QRectF r = LocalRect(FMainView ? FMainView->Host.data() : nullptr);
  return r.adjusted(StripBand(dkLeft), StripBand(dkTop), -StripBand(dkRight), -StripBand(dkBottom));
}

// A strip is created when its side first gets a panel and is later hidden, not deleted, when the
// side empties. A panel that is not registered shows its id as caption. At the end the flyout
// closes if its panel has left the strips.
void TombDockManager::UpdateStrips()
{
  for (int side = dkLeft; side <= dkBottom; ++side) {
    const auto pos = TombDockPosition(side);
    const int count = FLayout.AutoHideCount(pos);
    if (count == 0 && !FStrips[side]) continue;
    if (!FStrips[side]) FStrips[side] = new TombDockAutoHideStrip(FMainView->Host, this, pos);
    std::vector<TombDockAutoHideTab> tabs;
    for (int i = 0; i < count; ++i) {
      const TombDockAutoHideItem item = FLayout.AutoHideItem(pos, i);
      TombDockPanel* panel = FindPanelConst(item.PanelId);
      tabs.push_back({item.PanelId, panel ? panel->Caption() : item.PanelId, item.GroupKey, {}});
    }
    FStrips[side]->SetTabs(tabs);
    FStrips[side]->SetActivePanel(FFlyoutPanel);
    FStrips[side]->setVisible(count > 0);
  }
  if (!FFlyoutPanel.isEmpty() && !FLayout.IsAutoHidden(FFlyoutPanel)) HideFlyout();
}

// Computes the rectangles for the site's tree and hands them to groups and splitters. In the main
// view it also places strips and flyout. The order of raising sets the stacking: splitters over
// groups, then strips, then the flyout, and the drop overlay on top.
void TombDockManager::ArrangeView(TombDockSiteView& AView)
{
  if (!AView.Host) return;
  TombDockSite* site = FLayout.FindSite(AView.SiteId);
  if (!site) return;
  // Built anew each time so that a splitter size changed in the theme takes effect.
  FArranger = std::make_unique<TombDockArranger>(FTheme.SplitterSize(),
                                                 [this](TombDockTabNode* ANode) { return GroupMinSize(ANode); });
  const bool isMain = &AView == FMainView.get();
  const QRectF rect = isMain ? MainArrangeRect() : LocalRect(AView.Host);
  FArranger->Arrange(site->Root(), rect, AView.Arrangement);
  for (const TombDockArrangedGroup& g : AView.Arrangement.Groups()) {
    auto it = AView.Groups.find(g.Node->Id());
    if (it != AView.Groups.end() && it->second) it->second->setGeometry(g.Rect.toRect());
  }
  // Splitters are matched by position in the list and reused, so the one under the mouse survives
  // the rearranging its own drag causes. If five exist and three are needed, the last two are
  // hidden and unassigned, which leaves them no pointer to a split.
  size_t i = 0;
  for (const TombDockArrangedSplitter& s : AView.Arrangement.Splitters()) {
    if (i >= AView.Splitters.size()) AView.Splitters.push_back(new TombDockSplitter(AView.Host, this));
    TombDockSplitter* splitter = AView.Splitters[i++];
    splitter->Assign(s.Split, s.Index);
    splitter->setGeometry(s.Rect.toRect());
    splitter->show();
    splitter->raise();
  }
  for (; i < AView.Splitters.size(); ++i)
    if (AView.Splitters[i]) {
      AView.Splitters[i]->hide();
      AView.Splitters[i]->Assign(nullptr, -1);
    }
  if (isMain) {
    const double w = AView.Host->width(), h = AView.Host->height();
    const double l = StripBand(dkLeft), t = StripBand(dkTop), r = StripBand(dkRight), b = StripBand(dkBottom);
    // Strips leave the corners free where two of them meet: with left and top occupied in an 800 x
    // 600 host, the left one is (0, 30, 30, 570) and the top one (30, 0, 770, 30).
    const QRectF bounds[4] = {QRectF(0, t, kStripSize, h - t - b), QRectF(l, 0, w - l - r, kStripSize),
                              QRectF(w - kStripSize, t, kStripSize, h - t - b), QRectF(l, h - kStripSize, w - l - r, kStripSize)};
    for (int side = dkLeft; side <= dkBottom; ++side)
      if (FStrips[side] && FStrips[side]->isVisibleTo(AView.Host)) {
        FStrips[side]->setGeometry(bounds[side].toRect());
        FStrips[side]->raise();
      }
    PlaceFlyout();
  }
  if (AView.Overlay && AView.Overlay->isVisibleTo(AView.Host)) {
    AView.Overlay->setGeometry(0, 0, AView.Host->width(), AView.Host->height());
    AView.Overlay->raise();
  }
}

// Hides the widget, takes it from its parent and deletes it later from the event loop, because it
// may be the one whose handler led here. With null it only makes sure a flush is queued. One flush
// at a time is enough, as it empties the whole list.
void TombDockManager::Bury(QWidget* AControl)
{
  if (AControl) {
    AControl->hide();
    AControl->setParent(nullptr);
    FGraveyard.push_back(AControl);
  }
  if (FGraveyardQueued || (FGraveyard.empty() && FDeferredPanels.empty())) return;
  FGraveyardQueued = true;
  QMetaObject::invokeMethod(this, [this] { FlushGraveyard(); }, Qt::QueuedConnection);
}

// If nothing is busy, the panel is freed when this function returns, not from the event loop as
// widgets are. A panel that is kept goes in FDeferredPanels until a flush finds the operation
// finished.
void TombDockManager::BuryPanel(std::unique_ptr<TombDockPanel> APanel)
{
  // A worker of a busy operation may still use what the panel shows (a renderer): keep it.
  if (!FDestroying && OmbDockBusy()) {
    FDeferredPanels.push_back(std::move(APanel));
    Bury(nullptr);
  }
}

void TombDockManager::FlushGraveyard()
{
  FGraveyardQueued = false;
  if (!FDestroying && OmbDockBusy()) {
    // Try again later without spinning the event loop while the operation runs.
    FGraveyardQueued = true;
    QTimer::singleShot(100, this, [this] { FlushGraveyard(); });
    return;
  }
  // The list is swapped out first, so widgets buried while others are being deleted go into a
  // fresh list. An entry already deleted elsewhere is null by now, and deleting null does nothing.
  std::vector<QPointer<QWidget>> entries;
  entries.swap(FGraveyard);
  for (auto& entry : entries) delete entry.data();
  FDeferredPanels.clear();
}

// A window is named after the active panel of the active group if that group lives in it,
// otherwise after the active panel of its first group. If no such panel is registered, the old
// caption stays.
void TombDockManager::UpdateWindowCaptions()
{
  for (auto& view : FFloatViews) {
    if (!view->Window && !view->Inner) continue;
    TombDockSite* site = FLayout.FindSite(view->SiteId);
    if (!site) continue;
    TombDockTabNode* group = FLayout.ActiveGroupId().isEmpty() ? nullptr : FLayout.FindTabNodeById(FLayout.ActiveGroupId());
    if (!group || FLayout.SiteOf(group) != site) group = site->FirstTabNode();
    TombDockPanel* panel = group ? FindPanelConst(group->ActivePanel()) : nullptr;
    if (!panel) continue;
    if (view->Window) view->Window->setWindowTitle(panel->Caption());
    if (view->Inner) view->Inner->SetCaption(panel->Caption());
  }
}

void TombDockManager::UpdateInnerActive()
{
  TombDockTabNode* group = FLayout.ActiveGroupId().isEmpty() ? nullptr : FLayout.FindTabNodeById(FLayout.ActiveGroupId());
  TombDockSite* site = group ? FLayout.SiteOf(group) : nullptr;
  for (auto& view : FFloatViews)
    if (view->Inner) view->Inner->SetActive(site && SameCi(site->Id(), view->SiteId));
}

void TombDockManager::RepaintGroups()
{
  for (TombDockSiteView* view : AllViews())
    for (auto& [id, group] : view->Groups)
      if (group) group->update();
}

// Reports changes only. When no panel is active, the empty id is stored without an event, so
// activating the same panel again later is reported.
void TombDockManager::NotifyActivePanel()
{
  TombDockPanel* panel = ActivePanel();
  const QString id = panel ? panel->Id() : QString();
  if (id == FLastActivePanel) return;
  FLastActivePanel = id;
  if (panel && OnPanelActivated) OnPanelActivated(*this, *panel);
}

// Ignores the group that is already active and ids without a node. It refreshes highlights and
// captions but does not call LayoutChanged, so moving the focus plans no save.
void TombDockManager::SetActiveGroup(const QString& AGroupId)
{
  if (SameCi(AGroupId, FLayout.ActiveGroupId()) || !FLayout.FindTabNodeById(AGroupId)) return;
  FLayout.SetActiveGroupId(AGroupId);
  RepaintGroups();
  UpdateWindowCaptions();
  UpdateInnerActive();
  NotifyActivePanel();
}

// The theme sets sizes as well as colours, so each view is arranged again, not just repainted.
// Before the main view exists there is nothing to arrange.
void TombDockManager::ThemeChanged()
{
  if (!FMainView) {
    update();
    return;
  }
  for (TombDockSiteView* view : AllViews()) {
    for (auto& [id, group] : view->Groups)
      if (group) group->ThemeChanged();
    for (auto& splitter : view->Splitters)
      if (splitter) splitter->update();
    if (view->Window) view->Window->ApplyTheme();
    if (view->Inner) view->Inner->ApplyTheme();
    if (view->Host) view->Host->update();
    ArrangeView(*view);
  }
}

void TombDockManager::PanelChanged(TombDockPanel& APanel)
{
  if (TombDockTabGroup* group = FindGroupControl(APanel.Id())) group->ThemeChanged();
  UpdateWindowCaptions();
}

void TombDockManager::resizeEvent(QResizeEvent* AEvent)
{
  TombDockManagerBase::resizeEvent(AEvent);
  if (FMainView && FMainView->Host) FMainView->Host->setGeometry(rect());
}

// Resizes caused by Synchronize are skipped, as it arranges the views itself. When the main site
// changes size, its inner windows are moved back within reach too.
void TombDockManager::HandleSiteResized(const QString& ASiteId)
{
  if (FInSync) return;
  if (SameCi(ASiteId, QStringLiteral("main")) && FMainView && FMainView->Host && FMainView->Host->parentWidget() == this)
    FMainView->Host->setGeometry(rect());
  if (TombDockSiteView* view = FindView(ASiteId)) ArrangeView(*view);
  if (SameCi(ASiteId, QStringLiteral("main")))
    for (auto& view : FFloatViews)
      if (view->Inner) view->Inner->ClampToParent();
}

// ---- Windows and focus ------------------------------------------------------------------------

void TombDockManager::WindowCloseRequest(const QString& ASiteId)
{
  TombDockSite* site = FLayout.FindSite(ASiteId);
  if (!site) return;
  // A copy, because closing panels changes the site and can remove it.
  const QStringList ids = site->PanelIds();
  // One update around the loop makes the layout synchronize once, after the last panel. Panels may
  // refuse to close, and the window then stays open with those that are left. The guard ends the
  // update even if a handler throws.
  BeginUpdate();
  auto done = qScopeGuard([this] { EndUpdate(); });
  for (const QString& id : ids)
    if (FindPanelConst(id)) ClosePanel(id);
}

// The order of FFloatViews mirrors the stacking of the windows with the topmost last; SiteViewAt
// searches from the end. Only the owning pointer moves, so AView stays valid.
void TombDockManager::BringViewToEnd(TombDockSiteView* AView)
{
  auto it = std::find_if(FFloatViews.begin(), FFloatViews.end(), [&](auto& V) { return V.get() == AView; });
  if (it == FFloatViews.end()) return;
  std::unique_ptr<TombDockSiteView> moved = std::move(*it);
  FFloatViews.erase(it);
  FFloatViews.push_back(std::move(moved));
}

void TombDockManager::FloatingWindowActivated(QWidget* AWindow)
{
  for (auto& view : FFloatViews)
    if (view->Window == AWindow) {
      BringViewToEnd(view.get());
      return;
    }
}

// Raises the window and moves the active group into it, unless the active group is already there.
// Clicking the frame therefore does not switch between the window's own groups.
void TombDockManager::InnerWindowActivated(TombDockInnerWindow& AWindow)
{
  TombDockSiteView* found = nullptr;
  for (auto& view : FFloatViews)
    if (view->Inner == &AWindow) found = view.get();
  if (!found) return;
  AWindow.raise();
  const QString siteId = found->SiteId;
  BringViewToEnd(found);
  TombDockSite* site = FLayout.FindSite(siteId);
  TombDockTabNode* active = FLayout.ActiveGroupId().isEmpty() ? nullptr : FLayout.FindTabNodeById(FLayout.ActiveGroupId());
  if (site && (!active || FLayout.SiteOf(active) != site) && site->FirstTabNode())
    SetActiveGroup(site->FirstTabNode()->Id());
  UpdateInnerActive();
}

// Inner windows report the end of a drag, so their bounds go into the tree at once. Outer windows
// are read later, in CaptureFloatingBounds.
void TombDockManager::InnerWindowBoundsChanged(TombDockInnerWindow& AWindow)
{
  if (TombDockSite* site = FLayout.FindSite(AWindow.SiteId())) site->SetBounds(QRectF(AWindow.geometry()));
  LayoutChanged();
}

// Focus that lands outside the flyout closes it. Then the nearest tab group above the focused
// widget becomes active, provided it is one of this manager's site groups; the flyout's group and
// a group of another manager are passed over. A null focus, as when the application loses it,
// changes nothing.
void TombDockManager::FocusMoved(QWidget* AFocus)
{
  if (!AFocus || FDragging || FDestroying) return;
  if (FFlyout && FFlyout->isVisible() && !FFlyoutPanel.isEmpty() && !FFlyout->isAncestorOf(AFocus)) HideFlyout();
  for (QWidget* w = AFocus; w; w = w->parentWidget())
    if (auto* group = dynamic_cast<TombDockTabGroup*>(w)) {
      bool ours = false;
      for (TombDockSiteView* view : AllViews()) {
        auto it = view->Groups.find(group->GroupId());
        if (it != view->Groups.end() && it->second == group) ours = true;
      }
      if (ours) SetActiveGroup(group->GroupId());
      return;
    }
}

// ---- Splitters --------------------------------------------------------------------------------

TombDockSiteView* TombDockManager::ViewOfSplit(TombDockSplitNode* ASplit, QRectF* ARect) const
{
  // Searches the last computed arrangements, so a split is found only after ArrangeView has placed
  // it.
  if (!ASplit) return nullptr;
  for (TombDockSiteView* view : AllViews()) {
    QRectF r;
    if (view->Arrangement.TryGetNodeRect(ASplit, r)) {
      if (ARect) *ARect = r;
      return view;
    }
  }
  return nullptr;
}

// Starts a splitter movement: it notes the view and returns the children's lengths along the
// split, heights for doVertical and widths otherwise. An empty result means the split is not on
// show. Moves must follow with these lengths, and HandleSplitterEnd closes the sequence.
std::vector<float> TombDockManager::HandleSplitterBegin(TombDockSplitNode* ASplit)
{
  FSplitView = nullptr;
  QRectF r;
  TombDockSiteView* view = ViewOfSplit(ASplit, &r);
  if (!view) return {};
  FSplitView = view;
  return FArranger->ChildLengths(ASplit, float(ASplit->Orientation() == doVertical ? r.height() : r.width()));
}

// The lengths are those from the start and ADelta is the whole distance since then, so rounding
// and limits do not add up over many moves. If the split has gained or lost children meanwhile,
// the sizes no longer match and the move is ignored.
void TombDockManager::HandleSplitterMove(TombDockSplitNode* ASplit, int AIndex, const std::vector<float>& AStartLengths,
                                         float ADelta)
{
  if (!FSplitView || !ASplit || AStartLengths.size() != size_t(ASplit->Count())) return;
  FArranger->ResizeSplit(ASplit, AIndex, AStartLengths, ADelta);
  ArrangeView(*FSplitView);
}

void TombDockManager::HandleSplitterEnd(TombDockSplitNode*)
{
  FSplitView = nullptr;
  LayoutChanged();
}

// Shares the space of two neighbours evenly. Lengths of 300 and 100 give a delta of 200 - 300 =
// -100, which asks for 200 each. Without a view the lengths are empty, so any index fails the
// test.
void TombDockManager::HandleSplitterReset(TombDockSplitNode* ASplit, int AIndex)
{
  const std::vector<float> lengths = HandleSplitterBegin(ASplit);
  if (!FSplitView || AIndex < 0 || AIndex >= int(lengths.size()) - 1) {
    FSplitView = nullptr;
    return;
  }
  const float delta = (lengths[AIndex] + lengths[AIndex + 1]) / 2 - lengths[AIndex];
  FArranger->ResizeSplit(ASplit, AIndex, lengths, delta);
  ArrangeView(*FSplitView);
  FSplitView = nullptr;
  LayoutChanged();
}

// Moves the splitter beside the panel's group, going through the same begin, move and end as a
// drag. It works for a group placed directly in a side by side split. True means the width already
// fitted within half a pixel or the move was made; the width reached is not measured.
bool TombDockManager::SetDockedPanelWidth(const QString& AId, float AWidth)
{
  TombDockPanel& panel = PanelById(AId);
  if (AWidth <= 0 || IsPanelFloating(panel.Id()) || FLayout.IsAutoHidden(panel.Id())) return false;
  TombDockTabNode* node = FLayout.FindTabNode(panel.Id());
  TombDockSplitNode* split = node ? node->Parent() : nullptr;
  if (!split || split->Orientation() == doVertical) return false;
  const std::vector<float> lengths = HandleSplitterBegin(split);
  if (lengths.size() != size_t(split->Count())) {
    FSplitView = nullptr;
    return false;
  }
  const int index = split->IndexOf(node);
  const float current = lengths[index];
  if (std::abs(current - AWidth) < 0.5f) {
    FSplitView = nullptr;
    return true;
  }
  // The splitter after the group is used, or for the last child the one before it with the sign
  // reversed. With lengths of 200 and 600 and a wanted 250 for the second, the first splitter
  // moves by 600 - 250 = 350.
  if (index < split->Count() - 1) {
    HandleSplitterMove(split, index, lengths, AWidth - current);
  } else if (index > 0) {
    HandleSplitterMove(split, index - 1, lengths, current - AWidth);
  } else {
    FSplitView = nullptr;
    return false;
  }
  HandleSplitterEnd(split);
  return true;
}

// ---- Auto-hide --------------------------------------------------------------------------------

bool TombDockManager::GroupCanAutoHide(const TombDockTabNode* ANode) const
{
  // Every registered panel of the group must allow it, because the group is hidden as a whole. Ids
  // without a panel do not object, and an empty group cannot be hidden.
  if (!ANode) return false;
  for (const QString& id : ANode->PanelsArray())
    if (TombDockPanel* panel = FindPanelConst(id); panel && !panel->CanAutoHide) return false;
  return ANode->Count() > 0;
}

// Takes the side with the smallest gap to the arranged area. Only a strictly smaller gap replaces
// the current choice, so ties go to left, then right, top and bottom: a column at the left over
// the full height has a gap of 0 to the left, top and bottom and gives dkLeft. ASize is the width
// for left and right, the height otherwise.
TombDockPosition TombDockManager::NearestSide(const QRectF& ARect, float& ASize) const
{
  const QRectF a = MainArrangeRect();
  TombDockPosition side = dkLeft;
  double best = ARect.left() - a.left();
  const std::pair<TombDockPosition, double> others[] = {
    {dkRight, a.right() - ARect.right()}, {dkTop, ARect.top() - a.top()}, {dkBottom, a.bottom() - ARect.bottom()}};
  for (auto [pos, distance] : others)
    if (distance < best) {
      best = distance;
      side = pos;
    }
  ASize = float(side == dkLeft || side == dkRight ? ARect.width() : ARect.height());
  return side;
}

// Hides the whole group the panel belongs to. Nothing happens for a panel outside the main site or
// in a group where one panel refuses.
void TombDockManager::AutoHidePanel(const QString& AId)
{
  TombDockPanel& panel = PanelById(AId);
  TombDockTabNode* node = FLayout.FindTabNode(panel.Id());
  if (!node || FLayout.SiteOf(node) != FLayout.Main() || !GroupCanAutoHide(node)) return;
  TombDockPosition side = dkLeft;
  float size = 240;
  if (FMainView) {
    auto it = FMainView->Groups.find(node->Id());
    if (it != FMainView->Groups.end() && it->second) side = NearestSide(QRectF(it->second->geometry()), size);
  }
  // The flyout remembers this size; a group squeezed by a narrow window must not make it
  // unreadable: at least what the panel's content asks for.
  if (panel.Content()) {
    const QSize least = panel.Content()->minimumSizeHint().expandedTo(panel.Content()->minimumSize());
    size = std::max(size, float(side == dkLeft || side == dkRight ? least.width() : least.height()));
  }
  FLayout.AutoHideGroup(node, side, size);
  Synchronize();
  LayoutChanged();
}

// Takes the whole group out of its strip. The first panel is docked at that side and the rest join
// it as tabs, so the group stays together.
void TombDockManager::PinPanel(const QString& AId)
{
  TombDockPanel& panel = PanelById(AId);
  HideFlyout();
  TombDockAutoHideRestore restore;
  if (!FLayout.TakeAutoHideGroup(panel.Id(), restore) || restore.PanelIds.isEmpty()) return;
  // Measured after the group has left the strip, so the band of an emptied strip already counts as
  // free. A remembered 300 in an area of 1200 gives the fraction 0.25; the limits 0.1 and 0.6 keep
  // both sides usable.
  const QRectF area = MainArrangeRect();
  const double extent = restore.Side == dkLeft || restore.Side == dkRight ? area.width() : area.height();
  const double fraction = extent > 0 ? std::clamp(restore.Size / extent, 0.1, 0.6) : 0.25;
  TombDockTabNode* group =
    FLayout.DockPanel(restore.PanelIds.first(), restore.Side, nullptr, FLayout.Main(), -1, fraction);
  for (int i = 1; i < restore.PanelIds.size(); ++i)
    group = FLayout.DockPanel(restore.PanelIds[i], dkCenter, group, nullptr, -1, 0);
  FLayout.ActivatePanel(panel.Id());
  Synchronize();
  LayoutChanged();
}

// Shows an auto-hidden panel over the main site. A single flyout with one tab group serves all
// sides, so the previous panel is put away first. FFlyoutNode is a node outside the tree that
// holds just this panel, which lets the ordinary group widget display it.
void TombDockManager::ShowFlyout(const QString& APanelId, bool ASlide)
{
  TombDockPosition side;
  if (!FMainView || !FMainView->Host || !FLayout.IsAutoHidden(APanelId, side)) return;
  if (FFlyout && FFlyout->isVisible() && SameCi(FFlyoutPanel, APanelId)) return;
  HideFlyout();
  if (!FFlyout) {
    FFlyout = new TombDockFlyout(FMainView->Host, this);
    FFlyout->hide();
    FFlyoutGroup = new TombDockTabGroup(FFlyout, this);
  }
  FFlyoutSize = 240;
  for (int i = 0; i < FLayout.AutoHideCount(side); ++i)
    if (FLayout.AutoHideItem(side, i).PanelId == APanelId) FFlyoutSize = FLayout.AutoHideItem(side, i).Size;
  for (const QString& id : FFlyoutNode.PanelsArray()) FFlyoutNode.Remove(id);
  FFlyoutNode.Insert(-1, APanelId);
  FFlyoutNode.Activate(APanelId);
  FFlyoutPanel = APanelId;
  FFlyoutSide = side;
  FFlyout->SetSide(side);
  FFlyoutGroup->SetShowPin(true);
  FFlyoutGroup->SetPinIsFlyout(true);
  FFlyoutGroup->Sync(FFlyoutNode);
  // Sliding starts at 0 and depends on the timer; without one the flyout opens at full size, as it
  // would otherwise stay at nothing.
  FFlyoutShown = ASlide && FAutoHideTimer ? 0 : FFlyoutSize;
  FFlyout->show();
  PlaceFlyout();
  if (FStrips[side]) FStrips[side]->SetActivePanel(APanelId);
  FLeaveSince = 0;
  // Needed without sliding too: the tick also notices when the mouse has left and closes the
  // flyout.
  if (FAutoHideTimer) FAutoHideTimer->Start();
  if (FMainView->Overlay && FMainView->Overlay->isVisible()) FMainView->Overlay->raise();
}

// The content is detached only while it still sits in the flyout, since it may already have moved
// to a group. The id is cleared at the end and marks the flyout as closed; the timer stops itself
// at its next tick.
void TombDockManager::HideFlyout()
{
  if (!FFlyout || FFlyoutPanel.isEmpty()) return;
  TombDockPanel* panel = FindPanelConst(FFlyoutPanel);
  if (panel && panel->Content() && FFlyoutGroup && panel->Content()->parentWidget() == FFlyoutGroup->ContentHost())
    panel->Detach();
  for (const QString& id : FFlyoutNode.PanelsArray()) FFlyoutNode.Remove(id);
  if (FFlyoutGroup) FFlyoutGroup->Sync(FFlyoutNode);
  FFlyout->hide();
  FFlyoutPanel.clear();
  for (auto& strip : FStrips)
    if (strip) strip->SetActivePanel({});
}

// The size shown is limited to 90 percent of the area, while FFlyoutSize keeps the wanted value
// and applies again once the window grows.
void TombDockManager::PlaceFlyout()
{
  if (!FFlyout || !FFlyout->isVisible() || FFlyoutPanel.isEmpty()) return;
  const QRectF a = MainArrangeRect();
  const bool across = FFlyoutSide == dkLeft || FFlyoutSide == dkRight;
  const double s = std::min<double>(FFlyoutSize, 0.9 * (across ? a.width() : a.height()));
  const double d = std::min<double>(FFlyoutShown, s);
  QRectF bounds, group;
  // The frame grows while the group keeps its full size and slides in, so the content is not laid
  // out anew at each step. On the left with s = 240 and d = 48 the frame is 48 wide and the group
  // runs from -192 to 43. The 5 pixels at the inner edge stay with the flyout itself.
  switch (FFlyoutSide) {
  case dkLeft:
    bounds = QRectF(a.left(), a.top(), d, a.height());
    group = QRectF(QPointF(d - s, 0), QPointF(d - 5, a.height()));
    break;
  case dkTop:
    bounds = QRectF(a.left(), a.top(), a.width(), d);
    group = QRectF(QPointF(0, d - s), QPointF(a.width(), d - 5));
    break;
  case dkRight:
    bounds = QRectF(a.right() - d, a.top(), d, a.height());
    group = QRectF(QPointF(5, 0), QPointF(s, a.height()));
    break;
  default:
    bounds = QRectF(a.left(), a.bottom() - d, a.width(), d);
    group = QRectF(QPointF(0, 5), QPointF(a.width(), s));
    break;
  }
  FFlyout->setGeometry(bounds.toRect());
  if (FFlyoutGroup) FFlyoutGroup->setGeometry(group.toRect());
  FFlyout->raise();
}

bool TombDockManager::FocusInFlyout() const
{
  QWidget* focus = QApplication::focusWidget();
  return FFlyout && focus && (focus == FFlyout || FFlyout->isAncestorOf(focus));
}

// Does three jobs: it opens the flyout after a hover, slides it in and closes it once it is no
// longer used. Timing rests on the clock, so a late tick prolongs a wait but does not lose it.
void TombDockManager::AutoHideTimerTick()
{
  const uint32_t now = FClock->NowMs();
  // Opens after 350 ms of hovering. The unsigned subtraction stays right when the counter wraps:
  // from 4294967040 to 100 it gives 356.
  if (!FHoverPanel.isEmpty() && !SameCi(FHoverPanel, FFlyoutPanel) && now - FHoverSince > 349)
    ShowFlyout(FHoverPanel, true);
  if (!FFlyoutPanel.isEmpty()) {
    if (FFlyoutShown < FFlyoutSize) {
      // A step is a fifth of the size but at least 24 pixels: 240 opens in five ticks of 48, about
      // 200 ms.
      FFlyoutShown = std::min(FFlyoutSize, FFlyoutShown + std::max(24.0f, FFlyoutSize / 5));
      PlaceFlyout();
    }
    if (FDragging || (FFlyout && FFlyout->IsResizing())) {
      FLeaveSince = 0;
    } else {
      const QPointF mouse = DockPlatform().MouseScreenPos();
      auto screenRect = [](QWidget* W) { return QRectF(W->mapToGlobal(QPoint(0, 0)), QSizeF(W->size())); };
      bool inUse = FFlyout && FFlyout->isVisible() && screenRect(FFlyout).contains(mouse);
      TombDockAutoHideStrip* strip = FStrips[FFlyoutSide];
      if (strip && strip->isVisible() && screenRect(strip).contains(mouse)) inUse = true;
      if (FocusInFlyout()) inUse = true;
      // FLeaveSince is 0 while the flyout is in use. The first tick with mouse and focus elsewhere
      // stores the time, and 700 ms later the flyout closes, so briefly slipping off the edge does
      // no harm.
      if (inUse)
        FLeaveSince = 0;
      else if (FLeaveSince == 0)
        FLeaveSince = now;
      else if (now - FLeaveSince > 699)
        HideFlyout();
    }
  }
  // With no flyout and no hover there is nothing to watch. HandleAutoHideHover and ShowFlyout
  // start the timer again.
  if (FFlyoutPanel.isEmpty() && FHoverPanel.isEmpty() && FAutoHideTimer) FAutoHideTimer->Stop();
}

void TombDockManager::HandleAutoHideHover(const QString& APanelId)
{
  if (APanelId.isEmpty()) {
    FHoverPanel.clear();
    return;
  }
  // Moving within the same tab must not restart the waiting time, or the flyout would open only
  // once the mouse rests.
  if (SameCi(APanelId, FHoverPanel)) return;
  FHoverPanel = APanelId;
  FHoverSince = FClock->NowMs();
  if (FAutoHideTimer) FAutoHideTimer->Start();
}

void TombDockManager::HandleAutoHideClick(const QString& APanelId)
{
  // The hover is forgotten first; otherwise the next tick would reopen a flyout that this click
  // closes.
  FHoverPanel.clear();
  if (!SameCi(APanelId, FFlyoutPanel))
    ShowFlyout(APanelId, true);
  else
    HideFlyout();
}

void TombDockManager::HandlePinClick(const QString& AGroupId, const QString& APanelId)
{
  if (!SameCi(AGroupId, QStringLiteral("autohide"))) {
    if (!APanelId.isEmpty()) AutoHidePanel(APanelId);
  } else if (!FFlyoutPanel.isEmpty()) {
    PinPanel(FFlyoutPanel);
  }
}

void TombDockManager::HandleFlyoutResize(float ASize)
{
  if (FFlyoutPanel.isEmpty()) return;
  const QRectF a = MainArrangeRect();
  const double extent = FFlyoutSide == dkLeft || FFlyoutSide == dkRight ? a.width() : a.height();
  // The inner max keeps the limits in order, as std::clamp requires: an extent of 50 gives 45,
  // which is raised to 60. Setting FFlyoutShown as well ends a slide still under way.
  FFlyoutSize = float(std::clamp<double>(ASize, 60, std::max(60.0, 0.9 * extent)));
  FFlyoutShown = FFlyoutSize;
  FLayout.SetAutoHideSize(FFlyoutPanel, FFlyoutSize);
  PlaceFlyout();
}

// ---- Dragging ---------------------------------------------------------------------------------

TombDockIndicatorOverlay* TombDockManager::Overlay(const QString& ASiteId) const
{
  TombDockSiteView* view = FindView(ASiteId);
  return view ? view->Overlay.data() : nullptr;
}

// An unknown panel starts no drag. The size for a floating drop is taken now, within limits, while
// the panel still has its group on screen, and the first feedback appears without waiting for a
// move.
void TombDockManager::HandleDragBegin(const QString& APanelId, QPointF AScreenPos)
{
  TombDockPanel* panel = FindPanelConst(APanelId);
  if (!panel) return;
  FDragging = true;
  FDragPanelId = panel->Id();
  if (TombDockTabGroup* group = FindGroupControl(panel->Id()))
    FDragFloatSize = QSizeF(std::clamp(group->width(), 240, 900), std::clamp(group->height(), 180, 700));
  else
    FDragFloatSize = QSizeF(420, 320);
  HandleDragMove(AScreenPos);
}

void TombDockManager::HandleDragMove(QPointF AScreenPos)
{
  if (!FDragging) return;
  FDragTarget = ComputeDropTarget(AScreenPos);
  ShowDropFeedback(FDragTarget);
}

// Searches from front to back: outer windows, then inner windows, then the main site. A floating
// site that holds nothing but the dragged panel is skipped, so the user can drop on what lies
// behind it. Outer windows count with their host area alone, inner ones with caption and frame.
TombDockSiteView* TombDockManager::SiteViewAt(QPointF AScreenPos)
{
  TombDockTabNode* own = FLayout.FindTabNode(FDragPanelId);
  TombDockSite* ownSite = own ? FLayout.SiteOf(own) : nullptr;
  const bool skipOwn = ownSite && ownSite->PanelCount() == 1;
  auto screenRect = [](QWidget* W) { return QRectF(W->mapToGlobal(QPoint(0, 0)), QSizeF(W->size())); };
  for (auto it = FFloatViews.rbegin(); it != FFloatViews.rend(); ++it) {
    TombDockSiteView* view = it->get();
    if (!view->Window || !view->Window->isVisible() || view->Window->isMinimized() || !view->Host) continue;
    if (skipOwn && SameCi(view->SiteId, ownSite->Id())) continue;
    if (screenRect(view->Host).contains(AScreenPos)) return view;
  }
  QWidget* owner = OwnerWindow() ? OwnerWindow() : this;
  if (!FMainView || !owner->isVisible()) return nullptr;
  for (auto it = FFloatViews.rbegin(); it != FFloatViews.rend(); ++it) {
    TombDockSiteView* view = it->get();
    if (!view->Inner || !view->Inner->isVisible()) continue;
    if (skipOwn && SameCi(view->SiteId, ownSite->Id())) continue;
    if (screenRect(view->Inner).contains(AScreenPos)) return view;
  }
  if (FMainView->Host && screenRect(FMainView->Host).contains(AScreenPos)) return FMainView.get();
  return nullptr;
}

TombDockTabGroup* TombDockManager::GroupAt(TombDockSiteView& AView, QPointF ALocalPoint) const
{
  for (auto& [id, group] : AView.Groups)
    if (group && group->isVisibleTo(AView.Host) && QRectF(group->geometry()).contains(ALocalPoint)) return group;
  return nullptr;
}

// Each view gets its overlay at the first drag over it and keeps it. It starts hidden, because
// ShowDropFeedback sizes it before showing it.
TombDockIndicatorOverlay* TombDockManager::EnsureOverlay(TombDockSiteView& AView)
{
  if (!AView.Overlay && AView.Host) {
    AView.Overlay = new TombDockIndicatorOverlay(AView.Host, this);
    AView.Overlay->hide();
  }
  return AView.Overlay;
}

// Works out what a drop at this point would do, and configures the overlay on the way. Buttons
// come first, then the tab row of a group, and any other place means floating, which is valid only
// if the panel may float. Used for each move and once more at the end of the drag.
TombDockDropTarget TombDockManager::ComputeDropTarget(QPointF AScreenPos)
{
  TombDockDropTarget target;
  target.ScreenPos = AScreenPos;
  TombDockPanel* panel = FindPanelConst(FDragPanelId);
  target.Valid = panel != nullptr;
  target.Float = true;
  if (!panel) return target;
  TombDockSiteView* view = SiteViewAt(AScreenPos);
  if (!view || !view->Host) {
    target.Valid = panel->CanFloat;
    return target;
  }
  TombDockSite* site = FLayout.FindSite(view->SiteId);
  TombDockTabNode* own = FLayout.FindTabNode(panel->Id());
  TombDockSite* ownSite = own ? FLayout.SiteOf(own) : nullptr;
  const QPointF local = view->Host->mapFromGlobal(AScreenPos.toPoint());
  TombDockTabGroup* group = GroupAt(*view, local);
  TombDockIndicatorOverlay* overlay = EnsureOverlay(*view);
  // A panel that is alone in its site gains nothing from docking at that site's edges, so these
  // buttons are left out.
  const bool showSite = !(site && site == ownSite && site->PanelCount() == 1);
  if (group) {
    // Nor can a group be split with its only panel; its compass then shows the centre alone.
    const bool sides = !(own && group->GroupId() == own->Id() && own->Count() == 1);
    overlay->Configure(true, QRectF(group->geometry()), sides, showSite);
  } else if (site && site->Root()) {
    overlay->Configure(false, QRectF(), false, showSite);
  } else {
    // An empty site has no group to aim at, so the whole host acts as one, with just the centre
    // button.
    overlay->Configure(true, LocalRect(view->Host), false, false);
  }
  target.SiteId = view->SiteId;
  // Valid only after Configure, since the test covers the buttons that are currently shown.
  const TombDockIndicatorHit hit = overlay->HitTestAt(local);
  if (hit.Kind == ikSite) {
    target.Float = false;
    target.Position = hit.Position;
  } else if (hit.Kind == ikGroup) {
    target.Float = false;
    target.GroupId = group ? group->GroupId() : QString();
    target.Position = hit.Position;
  } else if (group && group->HeaderRect().contains(group->mapFrom(view->Host, local.toPoint()))) {
    target.Float = false;
    target.GroupId = group->GroupId();
    target.Position = dkCenter;
    target.Index = group->InsertIndexAt(group->mapFrom(view->Host, local.toPoint()));
    // The panel leaves its old tab before it is inserted, which moves later tabs up by one. With
    // the tabs A, B, C and A dropped before C, index 2 becomes 1 and the result is B, A, C.
    if (own && own->Id() == group->GroupId() && own->IndexOf(panel->Id()) < target.Index) --target.Index;
  } else {
    target.Float = true;
    target.Valid = panel->CanFloat;
  }
  return target;
}

// Puts the window so that the mouse is 40 pixels from its left and 14 from its top. A size that is
// unset or below 150 x 100 is replaced by 420 x 320.
QRectF TombDockManager::FloatRectAt(QPointF AScreenPos) const
{
  QSizeF size = FDragFloatSize;
  if (size.width() < 150 || size.height() < 100) size = QSizeF(420, 320);
  return QRectF(AScreenPos - QPointF(40, 14), size);
}

// Shows the target as a lit button with a preview, or as a bar in the tab row. Overlays of other
// views are hidden, and the ghost window appears only for a drop that would float.
void TombDockManager::ShowDropFeedback(const TombDockDropTarget& ATarget)
{
  TombDockSiteView* view = ATarget.SiteId.isEmpty() ? nullptr : FindView(ATarget.SiteId);
  for (TombDockSiteView* other : AllViews())
    if (other != view && other->Overlay && other->Overlay->isVisible()) other->Overlay->hide();
  if (view && view->Host) {
    TombDockIndicatorOverlay* overlay = EnsureOverlay(*view);
    TombDockIndicatorHit hot = TombDockIndicatorHit::None();
    QRectF preview, mark;
    if (ATarget.Valid && !ATarget.Float) {
      TombDockTabGroup* group = nullptr;
      if (!ATarget.GroupId.isEmpty()) {
        auto it = view->Groups.find(ATarget.GroupId);
        if (it != view->Groups.end()) group = it->second;
      }
      if (group) {
        preview = QRectF(group->geometry());
        // A negative index means a button was hit; otherwise the drop goes between tabs and the
        // bar marks the gap. The bar comes in the group's coordinates and is moved to the host's.
        if (ATarget.Index < 0)
          hot = TombDockIndicatorHit::Make(ikGroup, ATarget.Position);
        else
          mark = group->InsertMarkRect(ATarget.Index).translated(group->pos());
      } else {
        preview = LocalRect(view->Host);
        hot = ATarget.Position == dkCenter ? TombDockIndicatorHit::Make(ikGroup, dkCenter)
                                           : TombDockIndicatorHit::Make(ikSite, ATarget.Position);
      }
      if (group || ATarget.Position != dkCenter) {
        // A drop beside a group previews half of it, a drop at the site's edge a quarter: dkRight
        // in an 800 pixel host starts at 600.
        const double f = group ? 0.5 : 0.25;
        switch (ATarget.Position) {
        case dkLeft: preview.setWidth(preview.width() * f); break;
        case dkTop: preview.setHeight(preview.height() * f); break;
        case dkRight: preview.setLeft(preview.right() - preview.width() * f); break;
        case dkBottom: preview.setTop(preview.bottom() - preview.height() * f); break;
        default: break;
        }
      }
    }
    overlay->SetFeedback(hot, !preview.isEmpty(), preview, !mark.isEmpty(), mark);
    if (!overlay->isVisible()) {
      overlay->setGeometry(0, 0, view->Host->width(), view->Host->height());
      overlay->show();
    }
    overlay->raise();
  }
  if (ATarget.Valid && ATarget.Float && DockPlatform().SupportsGhostWindow()) {
    if (!FGhost) {
      FGhost = new TombDockGhostWindow(this);
      DockPlatform().AttachFloatingWindow(FGhost, OwnerWindow());
    }
    FGhost->ShowAt(FloatRectAt(ATarget.ScreenPos));
    return;
  }
  if (FGhost) FGhost->HideGhost();
}

void TombDockManager::HideDropFeedback()
{
  for (TombDockSiteView* view : AllViews())
    if (view->Overlay && view->Overlay->isVisible()) view->Overlay->hide();
  if (FGhost && FGhost->isVisible()) {
    FGhost->HideGhost();
    QWidget* owner = OwnerWindow();
    if (owner && owner->isVisible() && !owner->isActiveWindow()) owner->activateWindow();
  }
}

// The target is computed before FDragPanelId is cleared, because ComputeDropTarget needs it. A
// cancelled or invalid drop stops once the feedback is gone.
void TombDockManager::HandleDragEnd(QPointF AScreenPos, bool ACancel)
{
  if (!FDragging) return;
  TombDockDropTarget target;
  if (!ACancel) target = ComputeDropTarget(AScreenPos);
  HideDropFeedback();
  FDragging = false;
  FPendingDropPanel = FDragPanelId;
  FDragPanelId.clear();
  if (ACancel || !target.Valid) return;
  FPendingDrop = target;
  if (FDropQueued) return;
  FDropQueued = true;
  // The drop can discard the tab group whose mouse handler is still running, so it waits for the
  // event loop. A second drop before that replaces the pending one and queues no further call.
  QMetaObject::invokeMethod(this, [this] { ApplyPendingDrop(); }, Qt::QueuedConnection);
}

// Panel, site and group are looked up again by id, because the layout may have changed since the
// drag ended. If the group is gone, the panel is docked in the site itself; if the panel or site
// is gone, nothing happens.
void TombDockManager::ApplyPendingDrop()
{
  FDropQueued = false;
  TombDockPanel* panel = FindPanelConst(FPendingDropPanel);
  const TombDockDropTarget target = FPendingDrop;
  if (!panel || !target.Valid) return;
  if (target.Float) {
    QRectF rect = FloatRectAt(target.ScreenPos);
    TombDockSiteHost* host = FMainView ? FMainView->Host.data() : nullptr;
    const bool insideMain =
      host && QRectF(host->mapToGlobal(QPoint(0, 0)), QSizeF(host->size())).contains(target.ScreenPos);
    if (FInnerFloating && insideMain) {
      // An inner window is placed relative to the main host, so the screen position is converted
      // first.
      rect.moveTopLeft(host->mapFromGlobal(rect.topLeft().toPoint()));
      FloatPanelInside(panel->Id(), rect);
    } else {
      FloatPanel(panel->Id(), rect);
    }
    return;
  }
  TombDockSite* site = FLayout.FindSite(target.SiteId);
  if (!site) return;
  TombDockTabNode* group = target.GroupId.isEmpty() ? nullptr : FLayout.FindTabNodeById(target.GroupId);
  FLayout.DockPanel(panel->Id(), target.Position, group, site, target.Index, 0);
  Synchronize();
  LayoutChanged();
}

// ---- Layouts ----------------------------------------------------------------------------------

void TombDockManager::CaptureFloatingBounds()
{
  // Outer windows are moved by the user without the tree being told, so their bounds are collected
  // just before saving.
  for (auto& view : FFloatViews) {
    TombDockSite* site = FLayout.FindSite(view->SiteId);
    if (!site) continue;
    if (view->Window)
      site->SetBounds(view->Window->ScreenBounds());
    else if (view->Inner)
      site->SetBounds(QRectF(view->Inner->geometry()));
  }
}

QString TombDockManager::SaveLayoutToString()
{
  CaptureFloatingBounds();
  TFvJsonValue obj = FLayout.SaveToJSON();
  if (QWidget* owner = OwnerWindow()) {
    TFvJsonValue win = TFvJsonValue::Object();
    win.Add("x", TFvJsonValue::Number(int64_t(owner->x())));
    win.Add("y", TFvJsonValue::Number(int64_t(owner->y())));
    win.Add("width", TFvJsonValue::Number(int64_t(owner->width())));
    win.Add("height", TFvJsonValue::Number(int64_t(owner->height())));
    win.Add("maximized", TFvJsonValue::Bool(owner->isMaximized()));
    obj.Add("mainWindow", std::move(win));
  }
  TFvJsonWriteOptions options;
  options.Indent = 2;
  return QString::fromUtf8(FvJsonWrite(obj, options));
}

// Checks rules the layout data cannot know: a panel that may not float must not come back
// floating, and one that may not be closed must not be missing. It throws at the first breach and
// changes nothing.
void TombDockManager::ValidateLayout(const TombDockLayout* ALayout) const
{
  if (!ALayout) throw EombDockLayoutError(QStringLiteral("Kein Layoutmodell zum Prüfen vorhanden."));
  for (auto& panel : FPanels) {
    TombDockTabNode* node = ALayout->FindTabNode(panel->Id());
    TombDockSite* site = node ? ALayout->SiteOf(node) : nullptr;
    if (site && site->Floating() && !panel->CanFloat)
      throw EombDockLayoutError(
        QStringLiteral("Das feste Panel \"%1\" darf nicht schwebend wiederhergestellt werden.").arg(panel->Id()));
    if (!node && !panel->CanClose())
      throw EombDockLayoutError(QStringLiteral("Das feste Panel \"%1\" fehlt im gespeicherten Layout.").arg(panel->Id()));
  }
}

void TombDockManager::LoadLayoutFromString(const QString& AText)
{
  TFvJsonValue obj;
  try {
    // A parse error is swallowed because obj is then no object, and the check below reports both
    // cases with the same message.
    obj = FvJsonParse(AText.toUtf8());
  } catch (const EFvJsonError&) {
  }
  if (!obj.IsObject()) throw EombDockLayoutError(QStringLiteral("Layoutdaten sind kein gültiges JSON-Objekt."));
  QStringList known;
  for (auto& panel : FPanels) known << panel->Id();
  {
    // The text is loaded into a scratch layout first. If it is damaged or breaks a rule, the
    // exception leaves the current layout, the flyout and the windows as they were.
    TombDockLayout scratch;
    scratch.LoadFromJSON(&obj);
    scratch.RetainPanels(known);
    ValidateLayout(&scratch);
  }
  HideFlyout();
  FLayout.LoadFromJSON(&obj);
  FLayout.RetainPanels(known);
  QWidget* owner = OwnerWindow();
  const TFvJsonValue* win = obj.Find("mainWindow");
  int32_t x, y, w, h;
  // The chain reads all four numbers before any is used; if one is missing or no integer, the main
  // window keeps its place.
  if (FRestoreMainWindow && owner && win && win->IsObject() && win->Find("x") && win->Find("x")->TryAsInt32(x) &&
      win->Find("y") && win->Find("y")->TryAsInt32(y) && win->Find("width") && win->Find("width")->TryAsInt32(w) &&
      win->Find("height") && win->Find("height")->TryAsInt32(h)) {
    const TFvJsonValue* maxed = win->Find("maximized");
    const bool maximized = maxed && maxed->AsBool(false);
    // A maximised window is returned to normal first, so that the geometry becomes its normal one
    // and is what the user gets back when leaving the maximised state.
    owner->setWindowState(Qt::WindowNoState);
    const QRectF r = DockPlatform().ClampToDisplays(QRectF(x, y, std::max(w, 200), std::max(h, 150)));
    owner->setGeometry(qRound(r.left()), qRound(r.top()), qRound(r.width()), qRound(r.height()));
    if (maximized) owner->setWindowState(Qt::WindowMaximized);
  }
  // A string of one null character differs from the empty id as well, so NotifyActivePanel reports
  // the active panel after a load even if it is the same as before.
  FLastActivePanel = QString(QChar(0));
  Synchronize();
  LayoutChanged();
}

void TombDockManager::SaveLayout(const QString& AFileName)
{
  const QString folder = QFileInfo(AFileName).path();
  if (!folder.isEmpty() && !QDir(folder).exists() && !QDir().mkpath(folder))
    throw EombDockError(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(folder));
  FvWriteFileAtomic<EombDockError>(AFileName, SaveLayoutToString().toUtf8());
}

void TombDockManager::LoadLayout(const QString& AFileName)
{
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EombDockError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(AFileName, file.errorString()));
  // The size is checked before reading, so an oversized file is not pulled into memory.
  if (file.size() > TombDockLayout::kMaxTextBytes)
    throw EombDockLayoutError(QStringLiteral("Die Layoutdatei \"%1\" ist zu groß.").arg(AFileName));
  QByteArray data = file.readAll();
  // Editors may put a UTF-8 byte order mark in front, which is not part of the JSON text.
  if (data.size() > 2 && data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  LoadLayoutFromString(QString::fromUtf8(data));
}

QString TombDockManager::ProfileDirectoryPath() const
{
  if (!FProfileDirectory.isEmpty()) return FProfileDirectory;
  // The same maker folder as the settings file.
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/Ombrel Software GmbH/") + program + QStringLiteral("/Layouts"));
}

// Refuses blank names, control characters and characters that file systems reserve. Separators are
// among them, as "a/b" would point to another folder. Names kept in a layout store do not pass
// through here.
QString TombDockManager::ProfileFileName(const QString& AName) const
{
  bool bad = AName.trimmed().isEmpty();
  for (QChar c : AName)
    if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) bad = true;
  if (bad) throw EombDockError(QStringLiteral("Ungültiger Profilname \"%1\".").arg(AName));
  return QDir(ProfileDirectoryPath()).filePath(AName + QStringLiteral(".json"));
}

void TombDockManager::SaveProfile(const QString& AName)
{
  if (FLayoutStore) {
    if (AName.trimmed().isEmpty()) throw EombDockError(QStringLiteral("Layoutname fehlt."));
    FLayoutStore->Save(AName, SaveLayoutToString());
    return;
  }
  SaveLayout(ProfileFileName(AName));
}

void TombDockManager::LoadProfile(const QString& AName)
{
  if (!FLayoutStore) {
    LoadLayout(ProfileFileName(AName));
    return;
  }
  QString text;
  if (!FLayoutStore->TryLoad(AName, text) || text.trimmed().isEmpty())
    throw EombDockError(QStringLiteral("Layout \"%1\" ist nicht gespeichert.").arg(AName));
  // While the flag is set, ScheduleAutoSave does nothing, so loading does not plan a save of what
  // was just read. The guard clears it even if the text is rejected.
  FLoadingLayout = true;
  auto done = qScopeGuard([this] { FLoadingLayout = false; });
  LoadLayoutFromString(text);
}

bool TombDockManager::ProfileExists(const QString& AName) const
{
  if (FLayoutStore) {
    QString text;
    // Blank text counts as missing, just as LoadProfile treats it.
    return FLayoutStore->TryLoad(AName, text) && !text.trimmed().isEmpty();
  }
  return QFileInfo::exists(ProfileFileName(AName));
}

void TombDockManager::DeleteProfile(const QString& AName)
{
  if (FLayoutStore) {
    FLayoutStore->Delete(AName);
    return;
  }
  // Deleting a profile that does not exist is no error; only a failed removal throws.
  const QString fileName = ProfileFileName(AName);
  QFile file(fileName);
  if (file.exists() && !file.remove())
    throw EombDockError(QStringLiteral("Die Datei \"%1\" kann nicht gelöscht werden: %2").arg(fileName, file.errorString()));
}

QStringList TombDockManager::ProfileNames() const
{
  if (FLayoutStore) return FLayoutStore->Names();
  QDir dir(ProfileDirectoryPath());
  if (!dir.exists()) return {};
  QStringList names;
  // Cuts off the five characters of ".json", so the names fit LoadProfile again.
  for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files))
    names << info.fileName().chopped(5);
  std::sort(names.begin(), names.end(), [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseSensitive) < 0; });
  return names;
}

// Each change restarts the 900 ms, so a burst of changes ends in one save after the last of them.
void TombDockManager::ScheduleAutoSave()
{
  if (FAutoSaveName.isEmpty() || FLoadingLayout || !FAutoSaveTimer || FDestroying) return;
  FAutoSaveTimer->Stop();
  FAutoSaveTimer->Start();
}

void TombDockManager::SaveAutoLayout()
{
  if (FAutoSaveName.isEmpty() || FDestroying) return;
  try {
    SaveProfile(FAutoSaveName);
  } catch (const std::exception&) {
    // An automatic save never interrupts the user; the next change tries again.
  }
}

// False means that no saved layout was applied, whether there was none or it was rejected, so the
// caller can set up its own arrangement.
bool TombDockManager::LoadAutoLayout()
{
  if (FAutoSaveName.isEmpty() || !ProfileExists(FAutoSaveName)) return false;
  try {
    LoadProfile(FAutoSaveName);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
