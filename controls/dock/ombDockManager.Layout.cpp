/*
 * Keeps the docking trees consistent while panels are docked, floated, removed and auto-hidden. A
 * panel is found by walking the groups of all sites, taken out of its old group and inserted anew;
 * NormalizeTree then drops emptied groups and floating sites and rebalances the shares through
 * Collapse. Ownership of nodes travels in unique_ptr from Extract or TakeRoot to Insert or
 * SetRoot, with the parent link cleared and set on the way. Docking or floating a panel first
 * deletes its auto-hide entry, so that it does not sit in both places. Tree changes are reported
 * through Changed, which stays quiet while an update is open.
 */
#include "controls/dock/ombDockManager.Layout.h"

#include <algorithm>
#include <cmath>

namespace {

// Ids that differ only in case count as the same here, so "G1" and "g1" name one group.
bool SameIdCi(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// Collapses a detached subtree: empty groups vanish, splits with one child give way to it,
// splits of the orientation of their parent dissolve into it. Returns what takes its place.
std::unique_ptr<TombDockNode> Collapse(std::unique_ptr<TombDockNode> ANode)
{
  if (auto* tab = dynamic_cast<TombDockTabNode*>(ANode.get()))
    return tab->Count() > 0 ? std::move(ANode) : nullptr;
  // A node that is not a tab group must be a split; a third node class would need its own branch
  // before this cast.
  auto* split = static_cast<TombDockSplitNode*>(ANode.get());
  // The children are taken out first and added back one by one, so this same split object is
  // refilled and pointers to surviving nodes stay valid.
  for (auto& child : split->ExtractAll()) {
    std::unique_ptr<TombDockNode> r = Collapse(std::move(child));
    if (!r) continue;
    auto* inner = dynamic_cast<TombDockSplitNode*>(r.get());
    // The test looks at the collapsed result, not at the original child: a vertical split with a
    // single horizontal child comes back as that horizontal split and can then dissolve into a
    // horizontal parent.
    if (inner && inner->Orientation() == split->Orientation()) {
      const double share = inner->Size();
      double w = 0;
      for (int i = 0; i < inner->Count(); ++i) w += std::max(inner->Children(i)->Size(), 0.0);
      const int n = inner->Count();
      for (auto& grand : inner->ExtractAll()) {
        // The grandchildren divide the share of the split that held them. With share 0.6 and sizes
        // 0.5 and 0.5 each gets 0.3, so the siblings keep their proportions. If no size is
        // positive, the share is divided evenly.
        grand->SetSize(w > 0 ? share * std::max(grand->Size(), 0.0) / w : share / n);
        split->Add(std::move(grand));
      }
      continue;
    }
    split->Add(std::move(r));
  }
  if (split->Count() == 0) return nullptr;
  if (split->Count() == 1) {
    std::unique_ptr<TombDockNode> only = split->Extract(split->Children(0));
    // The survivor fills the place of the split, so it needs the split's share among its new
    // siblings and not its own share inside the split.
    only->SetSize(split->Size());
    return only;
  }
  split->NormalizeSizes();
  return ANode;
}

}  // namespace

// ---- Nodes ------------------------------------------------------------------------------------

TombDockNode* TombDockNode::TopNode()
{
  TombDockNode* n = this;
  while (n->FParent) n = n->FParent;
  return n;
}

void TombDockTabNode::SetActiveIndex(int AIndex)
{
  // The empty list is handled apart because std::clamp requires an upper bound that is not below
  // the lower one, and Count() - 1 would be -1.
  FActiveIndex = FPanels.isEmpty() ? -1 : std::clamp(AIndex, 0, Count() - 1);
}

QString TombDockTabNode::ActivePanel() const
{
  return FActiveIndex >= 0 && FActiveIndex < Count() ? FPanels[FActiveIndex] : QString();
}

void TombDockTabNode::Insert(int AIndex, const QString& APanelId)
{
  if (Contains(APanelId)) return;
  if (AIndex < 0 || AIndex > Count()) AIndex = Count();
  FPanels.insert(AIndex, APanelId);
  // The first panel of an empty group becomes active. Otherwise an insertion at or before the
  // active tab shifts the index: with tab 1 active, inserting at 0 makes it 2, which is still the
  // same panel.
  if (FActiveIndex < 0)
    FActiveIndex = AIndex;
  else if (FActiveIndex >= AIndex)
    ++FActiveIndex;
}

void TombDockTabNode::Remove(const QString& APanelId)
{
  const int i = IndexOf(APanelId);
  if (i < 0) return;
  FPanels.removeAt(i);
  // Removing a tab left of the active one shifts the index along. Removing the active tab itself
  // keeps the index, so its right neighbour takes over, or the new last tab: of A, B, C with C
  // active, removing C activates B. An emptied group ends at -1.
  if (i < FActiveIndex) --FActiveIndex;
  SetActiveIndex(FActiveIndex);
}

void TombDockTabNode::Move(int ACurIndex, int ANewIndex)
{
  if (ACurIndex < 0 || ACurIndex >= Count()) return;
  ANewIndex = std::clamp(ANewIndex, 0, Count() - 1);
  // The active panel is remembered by id, because the move can shift its index whichever tab is
  // moved.
  const QString active = ActivePanel();
  FPanels.move(ACurIndex, ANewIndex);
  if (!active.isEmpty()) FActiveIndex = IndexOf(active);
}

bool TombDockTabNode::Activate(const QString& APanelId)
{
  const int i = IndexOf(APanelId);
  if (i < 0) return false;
  FActiveIndex = i;
  return true;
}

int TombDockSplitNode::IndexOf(const TombDockNode* ANode) const
{
  for (int i = 0; i < Count(); ++i)
    if (FChildren[i].get() == ANode) return i;
  return -1;
}

void TombDockSplitNode::Insert(int AIndex, std::unique_ptr<TombDockNode> ANode)
{
  // The pointer is released before the throw; otherwise unwinding would delete a node that its
  // parent still holds and will delete again.
  if (ANode->FParent) {
    (void)ANode.release();  // its parent owns it
    throw EInternalError(QStringLiteral("Knoten hängt bereits in einem Splitter."));
  }
  if (AIndex < 0 || AIndex > Count()) AIndex = Count();
  ANode->FParent = this;
  FChildren.insert(FChildren.begin() + AIndex, std::move(ANode));
}

std::unique_ptr<TombDockNode> TombDockSplitNode::Extract(TombDockNode* ANode)
{
  const int i = IndexOf(ANode);
  if (i < 0) return nullptr;
  std::unique_ptr<TombDockNode> n = std::move(FChildren[i]);
  FChildren.erase(FChildren.begin() + i);
  // Without clearing the link, Insert would refuse the node at its next place and TopNode would
  // still climb into the old tree.
  n->FParent = nullptr;
  return n;
}

std::vector<std::unique_ptr<TombDockNode>> TombDockSplitNode::ExtractAll()
{
  std::vector<std::unique_ptr<TombDockNode>> all = std::move(FChildren);
  FChildren.clear();
  // Each node becomes a root of its own, which is what Insert demands before it accepts it again.
  for (auto& n : all) n->FParent = nullptr;
  return all;
}

void TombDockSplitNode::NormalizeSizes()
{
  if (FChildren.empty()) return;
  const double n = double(FChildren.size());
  double largest = 0;
  for (auto& c : FChildren) {
    // A bad size gets an even share before scaling: sizes 0 and 0.5 become 0.5 and 0.5. It also
    // keeps the largest size above zero for the divisions below.
    if (!std::isfinite(c->FSize) || c->FSize <= 0) c->FSize = 1.0 / n;
    largest = std::max(largest, c->FSize);
  }
  // Scaled by the largest first, so that huge loaded sizes cannot overflow the sum.
  double sum = 0;
  for (auto& c : FChildren) sum += c->FSize / largest;
  // Sizes 2, 1, 1 are first scaled to 1, 0.5, 0.5 with sum 2 and end as 0.5, 0.25, 0.25.
  for (auto& c : FChildren) c->FSize = c->FSize / largest / sum;
}

// ---- Sites ------------------------------------------------------------------------------------

bool TombDockSite::ContainsNode(TombDockNode* ANode) const
{
  return ANode && FRoot && ANode->TopNode() == FRoot.get();
}

namespace {

void CollectTabs(TombDockNode* ANode, std::vector<TombDockTabNode*>& AList)
{
  if (!ANode) return;
  if (auto* tab = dynamic_cast<TombDockTabNode*>(ANode)) {
    AList.push_back(tab);
    return;
  }
  auto* split = static_cast<TombDockSplitNode*>(ANode);
  for (int i = 0; i < split->Count(); ++i) CollectTabs(split->Children(i), AList);
}

}  // namespace

void TombDockSite::CollectTabNodes(std::vector<TombDockTabNode*>& AList) const { CollectTabs(FRoot.get(), AList); }

TombDockTabNode* TombDockSite::FirstTabNode() const
{
  // The first group in depth-first order is the one reached by following child 0 down from the
  // root, provided that no split is empty.
  std::vector<TombDockTabNode*> tabs;
  CollectTabNodes(tabs);
  return tabs.empty() ? nullptr : tabs.front();
}

QStringList TombDockSite::PanelIds() const
{
  std::vector<TombDockTabNode*> tabs;
  CollectTabNodes(tabs);
  QStringList ids;
  for (auto* t : tabs) ids += t->PanelsArray();
  return ids;
}

int TombDockSite::PanelCount() const { return int(PanelIds().size()); }

// ---- Layout -----------------------------------------------------------------------------------

TombDockLayout::TombDockLayout() : FMain(std::make_unique<TombDockSite>(QStringLiteral("main"), false)) {}

TombDockLayout::~TombDockLayout() = default;

void TombDockLayout::Changed()
{
  // Calls made between BeginUpdate and EndUpdate are dropped here and not queued; the closing
  // EndUpdate makes up for them with one notification.
  if (FUpdateCount == 0 && FOnChange) FOnChange(this);
}

void TombDockLayout::EndUpdate()
{
  // A surplus EndUpdate is ignored, so the counter cannot go negative and block later
  // notifications. Closing the outermost update notifies even when nothing was changed.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Changed();
}

void TombDockLayout::Clear()
{
  FMain->SetRoot(nullptr);
  FFloating.clear();
  for (auto& list : FAutoHide) list.clear();
  FActiveGroupId.clear();
  // The id counters restart too, so the next new group is "g1" again; ids kept from before the
  // call may then name other groups.
  FNextGroup = 1;
  FNextFloat = 1;
  Changed();
}

TombDockSite* TombDockLayout::SiteOf(TombDockNode* ANode) const
{
  if (!ANode) return nullptr;
  // A node has no link to its site, so the site is found by comparing the top of its tree with
  // each root. A detached node matches none and yields null.
  TombDockNode* top = ANode->TopNode();
  if (FMain->Root() == top) return FMain.get();
  for (auto& s : FFloating)
    if (s->Root() == top) return s.get();
  return nullptr;
}

TombDockSite* TombDockLayout::FindSite(const QString& ASiteId) const
{
  if (SameIdCi(FMain->Id(), ASiteId)) return FMain.get();
  for (auto& s : FFloating)
    if (SameIdCi(s->Id(), ASiteId)) return s.get();
  return nullptr;
}

void TombDockLayout::CollectTabNodes(std::vector<TombDockTabNode*>& AList) const
{
  FMain->CollectTabNodes(AList);
  for (auto& s : FFloating) s->CollectTabNodes(AList);
}

TombDockTabNode* TombDockLayout::FindTabNode(const QString& APanelId) const
{
  std::vector<TombDockTabNode*> tabs;
  CollectTabNodes(tabs);
  for (auto* t : tabs)
    if (t->Contains(APanelId)) return t;
  return nullptr;
}

TombDockTabNode* TombDockLayout::FindTabNodeById(const QString& AGroupId) const
{
  // Groups may carry an empty id, which is their default, so an empty search text must not match
  // one of them.
  if (AGroupId.isEmpty()) return nullptr;
  std::vector<TombDockTabNode*> tabs;
  CollectTabNodes(tabs);
  for (auto* t : tabs)
    if (SameIdCi(t->Id(), AGroupId)) return t;
  return nullptr;
}

QStringList TombDockLayout::PanelIds() const
{
  QStringList ids = FMain->PanelIds();
  for (auto& s : FFloating) ids += s->PanelIds();
  return ids;
}

QString TombDockLayout::NewGroupId()
{
  for (;;) {
    // The counter advances on a collision as well, so the loop ends. If a group "G1" exists while
    // the counter is 1, "g1" is skipped, "g2" is returned and the counter stands at 3.
    const QString id = QStringLiteral("g") + QString::number(FNextGroup++);
    if (!FindTabNodeById(id)) return id;
  }
}

QString TombDockLayout::NewFloatId()
{
  for (;;) {
    const QString id = QStringLiteral("f") + QString::number(FNextFloat++);
    if (!FindSite(id)) return id;
  }
}

void TombDockLayout::InsertBeside(TombDockNode* ATarget, std::unique_ptr<TombDockNode> ANew,
                                  TombDockPosition APosition, double AFraction)
{
  // The limits leave both the target and the new node at least a twentieth of the divided space.
  const double f = std::clamp(AFraction, 0.05, 0.95);
  const TombDockOrientation o = IsTopOrBottom(APosition) ? doVertical : doHorizontal;
  const bool before = IsLeftOrTop(APosition);
  TombDockSplitNode* parent = ATarget->Parent();
  if (parent && parent->Orientation() == o) {
    // A parent that already runs in the right direction needs no new split; the target gives up
    // part of its share and the sum stays the same. A target of 0.4 with fraction 0.25 leaves 0.3
    // and gives the new node 0.1.
    const double share = ATarget->Size() * f;
    ANew->SetSize(share);
    ATarget->SetSize(ATarget->Size() - share);
    const int at = parent->IndexOf(ATarget);
    parent->Insert(before ? at : at + 1, std::move(ANew));
    return;
  }
  auto split = std::make_unique<TombDockSplitNode>(o);
  // The new split takes over the target's position and share, so the siblings around it do not
  // move. Inside it the two nodes start again from 1 - f and f.
  split->SetSize(ATarget->Size());
  // The raw pointer is needed for adding the children below, after ownership of the split has
  // moved into the tree.
  TombDockSplitNode* s = split.get();
  std::unique_ptr<TombDockNode> target;
  if (parent) {
    const int at = parent->IndexOf(ATarget);
    target = parent->Extract(ATarget);
    parent->Insert(at, std::move(split));
  } else {
    // The site must be looked up while the target is still its root; after TakeRoot the comparison
    // in SiteOf would find nothing.
    TombDockSite* site = SiteOf(ATarget);
    if (!site) throw EombDockError(QStringLiteral("Knoten gehört zu keiner Dockfläche."));
    target = site->TakeRoot();
    site->SetRoot(std::move(split));
  }
  target->SetSize(1 - f);
  ANew->SetSize(f);
  if (before) {
    s->Add(std::move(ANew));
    s->Add(std::move(target));
  } else {
    s->Add(std::move(target));
    s->Add(std::move(ANew));
  }
}

TombDockTabNode* TombDockLayout::DockPanel(const QString& APanelId, TombDockPosition APosition,
                                           TombDockTabNode* ATarget, TombDockSite* ASite, int AIndex,
                                           double AFraction)
{
  CheckDockId(APanelId);
  if (APosition == dkFloat) throw EombDockError(QStringLiteral("dkFloat bitte über FloatPanel ausführen."));
  RemoveAutoHide(APanelId);

  TombDockSite* site = nullptr;
  if (ATarget) {
    site = SiteOf(ATarget);
    if (!site) throw EombDockError(QStringLiteral("Die Zielgruppe gehört nicht zu diesem Layout."));
  } else {
    site = ASite ? ASite : FMain.get();
  }
  TombDockTabNode* target = ATarget;
  // Centre docking without a target joins the first group of the site. In an empty site the target
  // stays null and the panel founds a new group further down.
  if (APosition == dkCenter && !target) target = site->FirstTabNode();

  if (TombDockTabNode* g = FindTabNode(APanelId)) {
    if (g == target && APosition == dkCenter) {
      // The panel is already in this group, so only its tab moves. The last valid index is Count()
      // - 1 here, as nothing is added; a negative index leaves the tab where it is.
      if (AIndex >= 0) g->Move(g->IndexOf(APanelId), std::min(AIndex, g->Count() - 1));
      g->Activate(APanelId);
      FActiveGroupId = g->Id();
      Changed();
      return g;
    }
    // Splitting a group beside itself with its only panel would give the same picture. The next
    // test covers the same case for a whole site. Both return without a notification.
    if (g == target && g->Count() == 1) return g;
    if (!target && SiteOf(g) == site && site->PanelCount() == 1) return g;
    g->Remove(APanelId);
    // A target that still holds a panel survives this, because Collapse moves such groups without
    // recreating them. The site may be destroyed, so its pointer is only compared by address until
    // it is known to exist.
    NormalizeTree();
    // A floating site emptied by the removal is gone; its panel goes to the main site.
    if (site != FMain.get() && std::none_of(FFloating.begin(), FFloating.end(),
                                            [&](const auto& s) { return s.get() == site; }))
      site = FMain.get();
    // After a switch to the main site, the group chosen earlier belongs to the wrong place, so it
    // is chosen again.
    if (APosition == dkCenter && !ATarget) target = site->FirstTabNode();
  }

  TombDockTabNode* group = nullptr;
  if (APosition == dkCenter && target) {
    target->Insert(AIndex, APanelId);
    group = target;
  } else {
    auto fresh = std::make_unique<TombDockTabNode>(NewGroupId());
    fresh->Insert(-1, APanelId);
    group = fresh.get();
    if (APosition == dkCenter || !site->Root()) {
      site->SetRoot(std::move(fresh));
    } else {
      // Without a given fraction, a new group takes half of a target group but only a quarter when
      // docked at the edge of a whole site.
      const double f = AFraction > 0 ? AFraction : (target ? 0.5 : 0.25);
      InsertBeside(target ? static_cast<TombDockNode*>(target) : site->Root(), std::move(fresh), APosition, f);
    }
  }
  group->Activate(APanelId);
  FActiveGroupId = group->Id();
  // Docking at the edge of a root that already runs in that direction wraps it in a second split
  // of the same direction, which dissolves here. Two halves with a new right group of 0.25 become
  // 0.375, 0.375 and 0.25. The active id is set after the group is in the tree, since an id
  // without a group is cleared.
  NormalizeTree();
  Changed();
  return group;
}

TombDockSite* TombDockLayout::FloatPanel(const QString& APanelId, const QRectF& ABounds, bool AInner)
{
  CheckDockId(APanelId);
  RemoveAutoHide(APanelId);
  if (TombDockTabNode* g = FindTabNode(APanelId)) {
    TombDockSite* site = SiteOf(g);
    // A panel already alone in a floating site of the wanted kind keeps that site and its id; only
    // the bounds change.
    if (site->Floating() && site->Inner() == AInner && site->PanelCount() == 1) {
      site->SetBounds(ABounds);
      Changed();
      return site;
    }
    g->Remove(APanelId);
    NormalizeTree();
  }
  auto site = std::make_unique<TombDockSite>(NewFloatId(), true);
  site->SetInner(AInner);
  site->SetBounds(ABounds);
  auto group = std::make_unique<TombDockTabNode>(NewGroupId());
  group->Insert(-1, APanelId);
  FActiveGroupId = group->Id();
  site->SetRoot(std::move(group));
  TombDockSite* result = site.get();
  FFloating.push_back(std::move(site));
  Changed();
  return result;
}

bool TombDockLayout::RemovePanel(const QString& APanelId)
{
  if (TombDockTabNode* g = FindTabNode(APanelId)) {
    g->Remove(APanelId);
    NormalizeTree();
    Changed();
    return true;
  }
  // RemoveAutoHide does not notify by itself, so the change is reported here, and only if an entry
  // was found.
  const bool found = RemoveAutoHide(APanelId);
  if (found) Changed();
  return found;
}

bool TombDockLayout::ActivatePanel(const QString& APanelId)
{
  TombDockTabNode* g = FindTabNode(APanelId);
  if (!g) return false;
  g->Activate(APanelId);
  FActiveGroupId = g->Id();
  return true;
}

void TombDockLayout::RetainPanels(const QStringList& AKnownPanels)
{
  std::vector<TombDockTabNode*> tabs;
  CollectTabNodes(tabs);
  // PanelsArray returns a copy, so removing while iterating is fine. Emptied groups stay in the
  // tree until NormalizeTree, which keeps the collected pointers valid throughout the loop.
  for (auto* t : tabs)
    for (const QString& id : t->PanelsArray())
      if (!AKnownPanels.contains(id)) t->Remove(id);
  for (auto& list : FAutoHide)
    std::erase_if(list, [&](const TombDockAutoHideItem& I) { return !AKnownPanels.contains(I.PanelId); });
  NormalizeTree();
  Changed();
}

// Leaves the notification to its callers. The main site stays even without a root, while a
// floating site without one is deleted, so pointers to floating sites and emptied groups can
// become invalid here.
void TombDockLayout::NormalizeTree()
{
  if (FMain->Root()) {
    FMain->SetRoot(Collapse(FMain->TakeRoot()));
    if (FMain->Root()) FMain->Root()->SetSize(1.0);
  }
  // Running backwards lets an erase shift only sites that have already been handled.
  for (int i = FloatingCount() - 1; i >= 0; --i) {
    TombDockSite* s = FFloating[i].get();
    if (s->Root()) s->SetRoot(Collapse(s->TakeRoot()));
    if (s->Root())
      s->Root()->SetSize(1.0);
    else
      FFloating.erase(FFloating.begin() + i);
  }
  if (!FindTabNodeById(FActiveGroupId)) FActiveGroupId.clear();
}

void TombDockLayout::Normalize()
{
  NormalizeTree();
  Changed();
}

// ---- Auto-hide --------------------------------------------------------------------------------

namespace {
// The values double as indexes 0 to 3 into FAutoHide. Its remaining two slots belong to dkCenter
// and dkFloat and are not searched.
constexpr TombDockPosition kSides[] = {dkLeft, dkTop, dkRight, dkBottom};
}

bool TombDockLayout::IsAutoHidden(const QString& APanelId) const
{
  TombDockPosition side;
  return IsAutoHidden(APanelId, side);
}

bool TombDockLayout::IsAutoHidden(const QString& APanelId, TombDockPosition& ASide) const
{
  for (TombDockPosition side : kSides)
    for (const auto& item : FAutoHide[side])
      if (SameIdCi(item.PanelId, APanelId)) {
        // The side is written only on a hit; when the result is false the caller's variable keeps
        // its old value.
        ASide = side;
        return true;
      }
  return false;
}

void TombDockLayout::AutoHideGroup(TombDockTabNode* AGroup, TombDockPosition ASide, float ASize)
{
  // Relies on the enum order: the four sides come first, so anything above dkBottom is dkCenter,
  // dkFloat or out of range.
  if (!AGroup || ASide > dkBottom)
    throw EombDockError(QStringLiteral("Automatisch ausblenden braucht eine Gruppe und einen Rand."));
  if (SiteOf(AGroup) != FMain.get())
    throw EombDockError(QStringLiteral("Automatisch ausblenden ist nur in der Hauptfläche möglich."));
  // The tabs are stored in their order under the group's id, which lets TakeAutoHideGroup return
  // them together. The group ends up empty and is destroyed by NormalizeTree, so the caller's
  // pointer must not be used afterwards.
  for (const QString& id : AGroup->PanelsArray()) {
    FAutoHide[ASide].push_back({id, std::max(40.0f, ASize), AGroup->Id()});
    AGroup->Remove(id);
  }
  NormalizeTree();
  Changed();
}

bool TombDockLayout::TakeAutoHideGroup(const QString& APanelId, TombDockAutoHideRestore& ARestore)
{
  ARestore = {};
  for (TombDockPosition side : kSides) {
    auto& list = FAutoHide[side];
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& I) { return SameIdCi(I.PanelId, APanelId); });
    if (it == list.end()) continue;
    ARestore.Side = side;
    ARestore.Size = it->Size;
    // The key is copied because erase_if below moves and destroys the items it would otherwise
    // refer to.
    const QString key = it->GroupKey;
    // Only panels on the same side are gathered, and the size is that of the requested panel. They
    // are then in no list and no tree until the caller docks them.
    for (const auto& item : list)
      if (item.GroupKey == key) ARestore.PanelIds.append(item.PanelId);
    std::erase_if(list, [&](const auto& I) { return I.GroupKey == key; });
    Changed();
    return true;
  }
  return false;
}

void TombDockLayout::SetAutoHideSize(const QString& APanelId, float ASize)
{
  for (TombDockPosition side : kSides)
    for (auto& item : FAutoHide[side])
      if (SameIdCi(item.PanelId, APanelId)) {
        // Keeps the lower limit of 40 that AutoHideGroup applies; a request for 10 is stored as
        // 40. No change is notified.
        item.Size = std::max(40.0f, ASize);
        return;
      }
}

bool TombDockLayout::RemoveAutoHide(const QString& APanelId)
{
  bool removed = false;
  // Uses |= and not ||, so every side is cleared even after a first hit.
  for (TombDockPosition side : kSides)
    removed |= std::erase_if(FAutoHide[side], [&](const auto& I) { return SameIdCi(I.PanelId, APanelId); }) > 0;
  return removed;
}
