/*
 * Places a page's groups side by side and fits them to the width, shrinking them first and hiding
 * them last. Child changes, resizes and direct calls all end in UpdateLayout, which cancels a
 * pending deferred run, measures, folds, hides and then places. The width it records decides
 * whether the next resize waits or runs at once. Tab settings take another path: they leave the
 * groups alone and notify the parent ribbon through TabChanged.
 */
#include "controls/ribbon/ombRibbon.Page.h"

#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.Timer.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kDeferredLayoutMs = 32;
}

TOmbRibbonPage::TOmbRibbonPage(QWidget* AParent) : QWidget(AParent), FDeferredLayoutTimer(CreateOmbRibbonTimer())
{
  resize(600, 96);
  // The ribbon saw this child before it was a page; tell it now.
  if (TOmbRibbon* r = Ribbon()) r->RefreshPages();
}

TOmbRibbonPage::~TOmbRibbonPage() = default;

TOmbRibbon* TOmbRibbonPage::Ribbon() const { return dynamic_cast<TOmbRibbon*>(parentWidget()); }

bool TOmbRibbonPage::event(QEvent* AEvent)
{
  if (AEvent->type() == QEvent::ParentChange)
    if (TOmbRibbon* r = Ribbon()) r->RefreshPages();
  return QWidget::event(AEvent);
}

void TOmbRibbonPage::childEvent(QChildEvent* AEvent)
{
  QWidget::childEvent(AEvent);
  if (AEvent->type() != QEvent::ChildAdded && AEvent->type() != QEvent::ChildRemoved) return;
  if (FDeferredLayoutTimer) FDeferredLayoutTimer->Stop();
  // A group built with this page as its parent is announced before its own constructor has run, so
  // the casts in UpdateLayout do not see it yet; it takes a later layout to pick it up.
  UpdateLayout();
}

void TOmbRibbonPage::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  // Width changes wait for the timer (a running timer is not restarted); height changes and
  // the first layout run at once.
  if (FLastLaidOutWidth > 0 && std::fabs(float(width()) - FLastLaidOutWidth) > 0.5f) {
    // The callback reads width() when it fires, so one run covers all resizes that arrived
    // meanwhile. A height change that comes with a width change waits too.
    if (!FDeferredLayoutTimer->IsActive()) FDeferredLayoutTimer->Start(kDeferredLayoutMs, [this] { UpdateLayout(); });
    return;
  }
  UpdateLayout();
}

bool TOmbRibbonPage::DeferredLayoutPending() const { return FDeferredLayoutTimer && FDeferredLayoutTimer->IsActive(); }

void TOmbRibbonPage::EnsureLaidOut()
{
  // Runs a waiting width change now; UpdateLayout stops the timer, so the work is not done twice.
  if (width() > 0 && std::fabs(float(width()) - FLastLaidOutWidth) > 0.5f) UpdateLayout();
}

float TOmbRibbonPage::ContentWidth() const
{
  float w = 6;
  for (QObject* c : children())
    if (auto* g = dynamic_cast<TOmbRibbonGroup*>(c); g && !g->isHidden() && !g->OverflowHidden())
      w += g->PreferredWidth() + 2;
  return w;
}

void TOmbRibbonPage::UpdateLayout()
{
  // Sizing and showing groups below can lead back here; a nested call returns at once.
  if (FInLayout || !FDeferredLayoutTimer) return;
  FInLayout = true;
  FDeferredLayoutTimer->Stop();
  ++FLayoutCount;
  struct TEntry { TOmbRibbonGroup* Group; bool Shown; int Priority; float Width; };
  std::vector<TEntry> entries;
  for (QObject* c : children()) {
    auto* g = dynamic_cast<TOmbRibbonGroup*>(c);
    // A group hidden by an earlier layout carries OverflowHidden and competes again; one hidden
    // for another reason is left out.
    if (!g || (g->isHidden() && !g->OverflowHidden())) continue;
    entries.push_back({g, true, g->EffectivePriority(int(entries.size()) + 1), g->PreferredWidth()});
  }
  // The check starts from 6 while placing starts from 4.
  auto needed = [&] {
    // Widths of 100 and 150 need 6 + 102 + 152 = 260; once placed they span 4 to 256.
    float n = 6;
    for (const TEntry& e : entries)
      if (e.Shown) n += e.Width + 2;
    return n;
  };
  // Fold before hiding, the least important group first (the highest priority, the later on a
  // tie): large buttons become small, then groups become drop-down buttons; each command stays
  // reachable. A group whose drop-down is open keeps its size.
  for (TEntry& e : entries) {
    // Start from large on every run, or groups folded at a narrow width would never grow back. The
    // width is measured again because the first one belonged to the old size.
    e.Group->SetSize(gsLarge);
    e.Width = e.Group->PreferredWidth();
  }
  std::vector<TEntry*> byImportance;
  // Filling in reverse order makes the stable sort put the later group first among equal
  // priorities.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) byImportance.push_back(&*it);
  std::stable_sort(byImportance.begin(), byImportance.end(),
                   [](const TEntry* A, const TEntry* B) { return A->Priority > B->Priority; });
  for (TOmbRibbonGroupSize size : {gsSmall, gsPopup}) {
    for (TEntry* e : byImportance) {
      // Leaves only the inner loop, but the popup pass then stops at its first check as well. No
      // group becomes a drop-down button before all have been tried at the small size.
      if (needed() <= float(width())) break;
      const float before = e->Width;
      const TOmbRibbonGroupSize was = e->Group->Size();
      e->Group->SetSize(size);
      const float after = e->Group->PreferredWidth();
      // A smaller size that saves no width is undone, so a group does not lose its large buttons
      // for nothing.
      if (after >= before) {
        e->Group->SetSize(was);
        continue;
      }
      e->Width = after;
    }
  }
  // Runs at most one round fewer than there are groups, so one group stays shown even when it is
  // too wide. Writing it as round + 1 also avoids unsigned wrap-around when there are no groups.
  for (size_t round = 0; round + 1 < entries.size(); ++round) {
    if (needed() <= float(width())) break;
    TEntry* victim = nullptr;
    for (TEntry& e : entries)
      if (e.Shown && (!victim || e.Priority >= victim->Priority)) victim = &e;
    victim->Shown = false;
    victim->Group->SetOverflowHidden(true);
  }
  FScrollOffset = 0;
  int x = 4;
  for (const TEntry& e : entries) {
    TOmbRibbonGroup* g = e.Group;
    if (e.Shown) {
      g->SetOverflowHidden(false);
      g->setAttribute(Qt::WA_TransparentForMouseEvents, false);
      g->setGeometry(x, 0, int(std::ceil(e.Width)), height() - 1);
      g->setVisible(true);
      g->UpdateLayout();
      x += g->width() + 2;
    } else {
      g->SetOverflowHidden(true);
      g->setVisible(false);
      g->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
  }
  FLastLaidOutWidth = float(width());
  FLastLaidOutHeight = float(height());
  FInLayout = false;
  update();
}

void TOmbRibbonPage::paintEvent(QPaintEvent*)
{
  QPainter P(this);
  const TOmbRibbon* r = nullptr;
  // Searches all ancestors, unlike Ribbon(), which looks at the direct parent only.
  for (QWidget* w = parentWidget(); w && !r; w = w->parentWidget()) r = dynamic_cast<TOmbRibbon*>(w);
  P.fillRect(rect(), OmbColor(r ? r->EffectiveFaceColor() : 0xFFF5F7FA));
}

void TOmbRibbonPage::TabChanged(bool ARefresh)
{
  // A change of tab order or visibility makes the ribbon refresh its pages; the other tab settings
  // only need its layout.
  if (TOmbRibbon* r = Ribbon()) {
    if (ARefresh) r->RefreshPages();
    else r->UpdateLayout();
  }
}

void TOmbRibbonPage::SetCaption(const QString& AValue)
{
  if (FCaption == AValue) return;
  FCaption = AValue;
  TabChanged(false);
}

void TOmbRibbonPage::SetTabIndex(int AValue)
{
  if (FTabIndex == AValue) return;
  FTabIndex = AValue;
  TabChanged(true);
}

void TOmbRibbonPage::SetTabVisible(bool AValue)
{
  if (FTabVisible == AValue) return;
  FTabVisible = AValue;
  TabChanged(true);
}

void TOmbRibbonPage::SetTabEnabled(bool AValue)
{
  if (FTabEnabled == AValue) return;
  FTabEnabled = AValue;
  TabChanged(false);
}

void TOmbRibbonPage::SetImageIndex(int AValue)
{
  if (FImageIndex == AValue) return;
  FImageIndex = AValue;
  TabChanged(false);
}

void TOmbRibbonPage::SetGlyph(const QString& AValue)
{
  if (FGlyph == AValue) return;
  FGlyph = AValue;
  TabChanged(false);
}

void TOmbRibbonPage::SetShortCutHint(const QString& AValue)
{
  if (FShortCutHint == AValue) return;
  FShortCutHint = AValue;
  TabChanged(false);
}
